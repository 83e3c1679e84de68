#pragma once

// Plain text and preview text of mail bodies. Messages, appointments, notes and group
// posts often arrive with an HTML body only; the store keeps a plain-text body beside
// it and a short one-line preview for the message list. Both are pure functions over
// UTF-8 text (malformed bytes read as U+FFFD).

#include <string>
#include <string_view>

namespace Velmora::Domain {

// The text of an HTML body with CR LF line breaks and no empty lines: comments,
// head, style, script and similar elements and elements hidden from screen readers
// are dropped, line-breaking tags become line breaks, table cells are separated by
// blanks, character references (all named ones of HTML) are decoded. Linear in the
// length of the text, whatever markup it holds.
std::string HtmlToPlainText(std::string_view html);

// A one-line preview of at most `maximumLength` characters, counted in UTF-16 code
// units as the message list and the store count them (a character outside the Basic
// Multilingual Plane counts two and is never split). White space runs fold to one
// blank, control and format characters are dropped, no ellipsis is added.
std::string MakePreviewText(std::string_view text, int maximumLength);

// Decodes "&amp;", "&apos;", "&gt;", "&lt;", "&quot;" and numeric references ("&#228;",
// "&#xE4;", "&#$E4;", "&#0xE4;") in one pass; other named references and references
// whose number cannot be read stay as written.
std::string DecodeCharacterReferences(std::string_view text);

// The same numeric references, and every named reference of the HTML table ("&nbsp;",
// "&eacute;", "&rsquo;", and the legacy names that count without ";") as an HTML
// text run decodes it. HtmlToPlainText decodes with this.
std::string DecodeHtmlCharacterReferences(std::string_view text);

// Text for HTML content or a double-quoted attribute: & < > and " as "&amp;", "&lt;",
// "&gt;" and "&quot;"; every other character as it is.
std::string EncodeHtmlText(std::string_view text);

}
