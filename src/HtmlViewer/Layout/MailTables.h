#pragma once

// Tables of mail templates met inside cells and containers: the small plain data
// tables that can be laid out as text (two variants with their own limits), the
// collectors that pull the outermost tables of a subtree out as HTML, and the rewrite of
// two or three sibling tables placed side by side by their align attributes into one
// full-width presentation table with a cell per table. (IsPlainDataTable,
// IsSingleColumnPlainTable, the collectors and BuildAlignedTablePairHtml are declared
// with the walk's rules.)

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

// The node serialized as if it were 100 % wide: its width attribute and width
// declaration replaced for the call and restored afterwards, also when serializing
// throws.
std::string SerializeNodeAtFullWidth(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
// A number followed by "%"; never below 0.
bool TryParsePercentText(std::string_view AText, float& AValue);
// A positive number, optionally followed by "px".
bool TryParsePixelText(std::string_view AText, float& AValue);
bool TryGetTableWidthPx(const THtmlNode* ATable, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet,
    float& AValue);
// "#RRGGBB", alpha ignored.
std::string FormatHexColor(TAlphaColor AColor);
// Blank text, br, and p, div or span elements without text.
bool IsEmptyLayoutFiller(const THtmlNode* ANode);

}
