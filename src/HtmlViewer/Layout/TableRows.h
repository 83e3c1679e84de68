#pragma once

// Table-row blocks: one mlbTableRow block per row of a table, carrying the row's box,
// the table's box, alignment, float, background and sizes where the row has none, the
// column hints of col and colgroup, the cell spacing and the cells in their grid
// columns. A cell spanning rows leaves a continuation for the following rows of its row
// group (thead, tbody, tfoot, or the table itself), so spans never cross into another
// group or table. A row reaches at most 96 columns.

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// What the cells of one row need to know about their table.
struct THtmlTableCellContext {
    const THtmlNode* Table = nullptr;
    bool IsPresentation = false;
    bool IsLayoutFixed = false;
    float MinWidthPercent = 0;
    float WidthPercent = 0;
    float MaxWidthPercent = 0;
};

// Appends the row's block (through the flush) unless none of its cells is shown and it
// continues no span; always true, the row never falls back to its children.
bool BuildTableRowBlock(THtmlLayoutBuildContext& AContext, const THtmlNode* ARow, const THtmlResolvedStyle& ARowStyle,
    const THtmlResolvedStyle& AParentStyle, THtmlLayoutSectionKind ASectionKind, const THtmlNode* ATable,
    THtmlTextAlign AHint);

// Places the continuation cells of spans from rows above that start at AColumn, then
// at the columns those reach, until none fits; counts each placed span down and keeps
// the live ones in their order. Nothing is placed at column 96 or beyond.
void PlacePendingRowSpans(THtmlLayoutBuildContext& AContext, std::vector<TPendingRowSpan>& ASpans, int32_t& AColumn);

// The box of the nearest self-or-ancestor table applied to the current block, as a row
// takes it but without the alignment; a block with chrome and no size of its own is
// left alone.
void ApplyEnclosingTableBox(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle);

}
