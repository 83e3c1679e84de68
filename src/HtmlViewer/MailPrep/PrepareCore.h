#pragma once

// The first stage of the e-mail profile: repairs of damage that mail bodies carry after
// transport, decoding and storage, before the common preparation sees them. A second
// document glued behind a long run of line breaks is cut off, "cid:" references to
// attachments the message record carries are resolved, quoted-printable escapes that
// were never decoded are decoded, the store's placeholders for non-ASCII characters
// become their characters and conditional comments are removed. Every step maps a
// string to a string and none parses the document.

#include <string>
#include <string_view>

#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/MailPrep/ViewerMessageRecords.h"

namespace HtmlViewer {

std::string PrepareMailHtmlCore(std::string_view AHtml, const TMailViewerMessageDto& AMessage);
std::string PrepareMailHtmlDocument(std::string_view AHtml, const TMailViewerMessageDto& AMessage,
    const THtmlViewerPrepareOptions& AOptions, THtmlViewerJavaScriptResult& AScriptResult);
std::string PrepareMailHtmlDocumentLenient(std::string_view AHtml, const TMailViewerMessageDto& AMessage);

// Cuts a second document off when a run of at least 16 line breaks (white space between
// them allowed) stands directly before its doctype. Breaks elsewhere in the first
// document do not count: an inline forward that follows some text stays visible.
std::string TruncateAppendedDocument(std::string_view AHtml);
// References "cid:ID" and "cid:<ID>" (letter case ignored) that end at a terminator
// become a data URL of the attachment's content, or the file URL of its file. The id is
// compared whole, so an id never rewrites the start of a longer one; a content type
// that is not a type/subtype token pair becomes application/octet-stream.
std::string ReplaceCidReferences(std::string_view AHtml, const TMailViewerMessageDto& AMessage);
bool HasQuotedPrintableLeftovers(std::string_view AHtml);
// UTF-8 when the bytes are valid UTF-8 without U+FFFD, else Windows-1252 (its five
// undefined bytes give U+FFFD).
std::string DecodeQuotedPrintableBytes(std::string_view ABytes);
std::string RepairQuotedPrintableLeftovers(std::string_view AHtml);
std::string DecodeUtf32Placeholders(std::string_view AHtml);
std::string StripConditionalComments(std::string_view AHtml);

}
