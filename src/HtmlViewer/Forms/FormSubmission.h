#pragma once

// The encodings of a form submission (HTML §4.10.21.7 and §4.10.21.8): method and
// encoding from their attribute texts, line-break normalisation, URL encoding, the
// plain-text and multipart bodies, and the URL of a GET submission.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Forms/FormRecords.h"

namespace HtmlViewer {

// "post" and "dialog" (ASCII case-insensitive, trimmed); anything else is GET.
THtmlViewerFormMethod ParseFormMethod(std::string_view AText);
// "multipart/form-data" and "text/plain"; anything else is URL encoding.
THtmlViewerFormEncoding ParseFormEncoding(std::string_view AText);
// Every line break (CR LF, lone CR, lone LF) becomes CR LF.
std::string NormalizeFormNewlines(std::string_view AText);
// application/x-www-form-urlencoded of one name or value: ASCII letters, digits and
// "*-._" stay, a space becomes "+", every other UTF-8 byte "%XX".
std::string UrlEncodeFormComponent(std::string_view AText);
// name=value pairs joined by "&"; a file entry contributes its file name.
std::string EncodeFormUrlEncoded(const std::vector<THtmlViewerFormEntry>& AEntries);
// name=value lines ending in CR LF, nothing escaped.
std::string EncodeFormTextPlain(const std::vector<THtmlViewerFormEntry>& AEntries);
// Names and file names in a multipart header: CR and LF dropped, '"' as "%22".
std::string EscapeMultipartHeaderValue(std::string_view AText);
// A multipart/form-data body with a new random boundary; AContentType gets
// "multipart/form-data; boundary=...".
std::string EncodeFormMultipart(const std::vector<THtmlViewerFormEntry>& AEntries, std::string& AContentType);
// The action without its query, "?", the query string, and the action's fragment.
std::string BuildFormGetUrl(std::string_view AAction, std::string_view AQueryString);

}
