#pragma once

// The cells of a table-row block: one THtmlLayoutCell per td or th with what it shows
// (runs and text, or nested HTML the viewer lays out on its own, or an image), its box,
// typography and borders from its style, its grid position and spans, and the
// alignment, background and sizes completed from the row and the table where the cell
// leaves them open.

#include "HtmlViewer/Layout/TableRows.h"

namespace HtmlViewer {

// Builds the cell at AColumn and appends it to the current row; a cell at column 96 or
// beyond is dropped. A row span above 1 leaves a continuation in ASpans. True when
// the cell was appended.
bool BuildTableCell(THtmlLayoutBuildContext& AContext, const THtmlNode* ACell, const THtmlResolvedStyle& ACellStyle,
    int32_t AColumn, std::vector<TPendingRowSpan>& ASpans, const THtmlTableCellContext& ATable);

// A td or th holding one image wrapper followed by a table (nothing else shown).
bool IsImageAboveTableCell(const THtmlNode* ACell);

// Appends the cell's text to the row's cell texts and the cell to its cell items.
void AppendRowCell(THtmlLayoutBuildContext& AContext, THtmlLayoutCell ACell);

}
