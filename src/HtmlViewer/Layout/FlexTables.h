#pragma once

// Columns that mail HTML builds with CSS flexbox, or with display:table on ordinary
// elements, rewritten before blocks are made from them as presentation tables, which
// the layout understands far better: a flex row or column of one to six items becomes
// a one-row or one-column table with the items' widths, gaps, alignment, backgrounds,
// borders and margins carried into cell styles and spacer cells; an element displayed
// as a table whose visible children are 2 to 32 table cells becomes a one-row table.
// Numbers are written with a full stop whatever the locale. (BuildFlexContainerTableHtml,
// BuildCssTableFallbackHtml and BuildChildrenHtmlWithFlexTables are declared with the
// walk's rules.)

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

// The outer width in px an item of a flex row is estimated to take.
float EstimateFlexItemWidth(const THtmlNode* AElement, const THtmlResolvedStyle& AStyle, THtmlCssStylesheet* AStylesheet);
// The declarations of an item's cell.
std::string BuildFlexCellStyle(const THtmlResolvedStyle& AItemStyle, bool ARow, THtmlFlexAlignItemsKind AAlign);
// A spacer cell of that width; empty for 0 or less.
std::string BuildMarginSpacerCell(float AWidth);
// The declarations added to the style attribute of the HTML's first tag.
std::string InsertStyleIntoFirstTag(const std::string& AHtml, const std::string& ACss);

}
