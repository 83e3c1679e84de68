#pragma once

// The text operations between the compose editor's HTML and the HTML that is sent: body
// and style extraction by comment markers, removal of active content, the fixed transport
// document, and the marked quote of a reply or forward that passes the editor unchanged.
// Pure functions of their arguments; none raises on ordinary input. Positions are 0-based
// byte offsets, std::string::npos for "none".

#include <string>
#include <string_view>

namespace Velmora::Application {

inline constexpr std::string_view TransportBodyStartMarker = "<!--velmora-transport-body-start-->";
inline constexpr std::string_view TransportBodyEndMarker = "<!--velmora-transport-body-end-->";
inline constexpr std::string_view QuotedOriginalStartMarker = "<!--velmora-quoted-original-start-->";
inline constexpr std::string_view QuotedOriginalEndMarker = "<!--velmora-quoted-original-end-->";
inline constexpr std::string_view QuotedBodyStartMarker = "<!--velmora-quoted-body-start-->";
inline constexpr std::string_view QuotedBodyEndMarker = "<!--velmora-quoted-body-end-->";

// The ">" that closes the tag begun at or after AStart, skipping quoted values.
size_t FindTagEnd(std::string_view AText, size_t AStart);
bool TryExtractBetween(std::string_view AText, std::string_view AStartMarker, std::string_view AEndMarker, std::string& AContent);
size_t LastPos(std::string_view APart, std::string_view AText);
// The content of the first element of that name (tag names compared ignoring case); an
// unclosed element runs to the end of the text.
bool TryExtractElementContent(std::string_view AHtml, std::string_view ATagName, std::string& AContent);
std::string StripDocumentShell(const std::string& AHtml);
std::string RemoveBaseStyle(const std::string& AHtml);
// The body's own style blocks (base style excluded), one per line, and the body without
// any style block.
std::string ExtractBodyStyleBlocks(std::string& ABody);
// The html without scripts, embedded objects, meta/base/title/link elements, event-handler
// attributes and javascript: links.
std::string SanitizeComposeHtml(const std::string& AHtml);
std::string WrapQuotedOriginal(std::string_view AHtml);
bool TrySplitQuotedOriginal(std::string_view AHtml, std::string& ABefore, std::string& AQuote);
bool ReplaceQuotedBlock(std::string& AHtml, std::string_view ANewQuote);
std::string ReplaceQuotedOriginal(const std::string& AExported, const std::string& AEditing, const std::string& ABaseline, const std::string& APreserved);
std::string NormalizeQuotedPlainText(const std::string& AText);
std::string ExtractTransportBody(const std::string& AHtml);
std::string ExtractHeadStyles(const std::string& AHtml);
std::string BuildTransportHtmlDocument(const std::string& AHtml);

}
