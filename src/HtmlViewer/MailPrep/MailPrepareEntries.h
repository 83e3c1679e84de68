#pragma once

// The three operations that turn mail (or page) HTML into the document the engine lays
// out: the normal preparation, the lenient preparation taken after a failed text
// conversion (the primary content of the mail in place of its whole body), and the
// viewport visibility filter that runs after either and drops what the styles hide at
// the actual width.
//
// For the e-mail profile nothing that could run code leaves these operations: script
// and embedding elements, event-handler attributes and script URLs are removed from
// the repaired body, from the body attributes taken over from the input and from the
// filtered document, and script URLs and expressions in the style elements are
// neutralised.

#include <string>
#include <string_view>

#include "HtmlViewer/MailPrep/PrepareOptions.h"

namespace HtmlViewer {

std::string PrepareViewerHtml(const std::string& AHtml, const THtmlViewerPrepareOptions& AOptions,
    THtmlViewerJavaScriptResult& AScriptResult);
// AGenericProfile: true for generic content (form controls kept), false for e-mail.
std::string PrepareViewerHtmlLenient(const std::string& AHtml, bool AGenericProfile);
// Never fails: the input comes back unchanged when the filter cannot run.
std::string ApplyViewportVisibilityFilter(const std::string& AHtml, float AViewportWidth);

// The e-mail profile's last word on a prepared document: RemoveActiveContent over the
// markup and script URLs and expressions in style elements neutralised.
std::string SanitizeEmailDocument(std::string_view AHtml);

}
