#pragma once

// Which of a table cell's forms of content the viewer lays it out from. A cell carries
// runs, its inner HTML as written (ContentHtml) and the HTML prepared for a nested scene
// (NestedHtml); newsletters built with column builders, inline-block fallbacks or nested
// layout tables come out far better from one than from another. ResolveCellStructuredHtml
// picks the structured HTML, ShouldPreferStructuredCellOnly decides whether the cell is
// laid out from that HTML alone. Also the tests for small call-to-action cells (a short
// linked label on a coloured or bordered pill) that keep their compact width, and the
// marker counting all these decisions use (counts never exceed their limit).
//
// Lengths are in UTF-16 code units, as the thresholds were tuned on.

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

// Texts at least this long are treated as unusable nested HTML.
inline constexpr size_t MaxStructuredHtmlLength = 2097152;

std::string ResolveCellStructuredHtml(const THtmlLayoutCell& ACell);
bool ShouldPreferStructuredCellOnly(const THtmlLayoutCell& ACell, const std::string& AStructuredHtml);

// Non-overlapping occurrences of the marker (ASCII case folded), at most ALimit; 0 for
// an empty text or marker or a limit below 1.
int32_t CountHtmlMarker(std::string_view AHtml, std::string_view AMarker, int32_t ALimit);
// 1-based position of the lower-case needle at or after AStart (1-based), else 0.
size_t FindTextAsciiNoCase(std::string_view ALowerNeedle, std::string_view AText, size_t AStart);
// Visible characters once style and script elements, tags, no-break spaces, zero-width
// non-joiners and text placeholders are gone.
int32_t CountMeaningfulTextChars(std::string_view AHtml);
// A has at least four visible characters more than B.
bool HasMoreMeaningfulText(std::string_view A, std::string_view B);
bool IsUsableNestedHtml(std::string_view AHtml);
std::string JoinRunTexts(const std::vector<THtmlLayoutRun>& ARuns);
THtmlLayoutRun BuildPlainCellTextRun(const THtmlLayoutCell& ACell, const std::string& AText);
float GetCellHorizontalChrome(const THtmlLayoutCell& ACell);

bool IsCompactActionCell(const THtmlLayoutCell& ACell);
bool HasCompactActionLinkChrome(const THtmlLayoutCell& ACell);
bool IsSingleLinkLabelHtml(const THtmlLayoutCell& ACell, const std::string& ALabel, const std::string& AHtml);
bool ShouldPreserveCompactPreferredWidth(const THtmlLayoutCell& ACell, const std::string& AHtml);

}
