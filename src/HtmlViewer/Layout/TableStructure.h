#pragma once

// What a table row needs to know about its table: which table owns it, its first and
// last rows, the table box (width, maximum width, alignment and auto margins merged
// from the table, the tables around it, wrapper elements and the enclosing cell), its
// float, the columns declared by col and colgroup, its cell spacing and fixed layout.
// Mail tables mix presentational attributes (align, cellspacing, width on col) with CSS,
// so most answers merge both. Nothing here changes the tree.

#include <functional>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

class THtmlNode;

struct THtmlTableBoxConstraints {
    float WidthPx = 0;
    float WidthPercent = 0;
    float MaxWidthPx = 0;
    float MaxWidthPercent = 0;
    THtmlTextAlign Align = mtaAuto;
    bool MarginLeftAuto = false;
    bool MarginRightAuto = false;
};

struct THtmlTableColumnHints {
    std::vector<float> MinWidthPx;
    std::vector<float> MinWidthPercent;
    std::vector<float> WidthPx;
    std::vector<float> WidthPercent;
};

// The first table element above the row; none when a td or th comes first.
const THtmlNode* FindOwningTable(const THtmlNode* ARow);
// The node itself or its nearest ancestor that is a table (a td or th) element.
const THtmlNode* FindNearestTable(const THtmlNode* ANode);
const THtmlNode* FindNearestCell(const THtmlNode* ANode);
// The only element child, none for zero or several.
const THtmlNode* SingleElementChild(const THtmlNode* ANode);
// Visits the table's own tr elements in document order, not looking into its cells (nor so
// into nested tables), until AVisit returns false.
void VisitTableRows(const THtmlNode* ATable, const std::function<bool(const THtmlNode*)>& AVisit);
// The first or last tr of the table in document order, not looking into nested tables.
enum THtmlTableRowEnd : uint8_t { htreFirst, htreLast };
const THtmlNode* FindTableRow(const THtmlNode* ATable, THtmlTableRowEnd AEnd);

// The box of the table that is ANode or holds it; false when nothing was found.
bool ComputeTableBoxConstraints(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, THtmlTableBoxConstraints& AConstraints);
// The alignment of the nearest enclosing cell (its align attribute, else its own
// text-align); auto when a table or the top comes first.
THtmlTextAlign GetEnclosingCellAlign(const THtmlNode* ANode);
// Whether the HTML alignment of the elements around a table centres it: the nearest of a
// center element and an align attribute of a div, p or cell, up to that cell, says centre.
bool IsCentredByEnclosingAlignment(const THtmlNode* ATable);
// The float of the nearest self-or-ancestor table: its style's, else its align.
THtmlFloatKind GetTableFloatKind(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);
// One entry per declared column (at most 96); empty arrays when none are declared.
THtmlTableColumnHints BuildColumnHints(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle,
    THtmlCssStylesheet* AStylesheet);
// 0 for collapsed borders; else border-spacing, the cellspacing attribute or 2 px.
float GetTableCellSpacing(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle);
bool IsTableLayoutFixed(const THtmlNode* ATable, const THtmlResolvedStyle& ATableStyle);

// The colour of the bgcolor attribute, else of the inline style's last
// background-color declaration, else of its last background declaration; 0 for none.
TAlphaColor ReadPresentationalBackground(const THtmlNode* AElement);

// The background colour of the nearest ancestor (body, center, section, article, div,
// table parts) that has one, styles resolved from the top down; 0 when that ancestor
// has rounded corners or none has a colour. The element itself is not looked at.
TAlphaColor NearestAncestorBackground(const THtmlNode* AElement, THtmlCssStylesheet* AStylesheet);

}
