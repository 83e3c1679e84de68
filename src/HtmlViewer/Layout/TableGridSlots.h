#pragma once

// The slot grid of each table: one slot per column and row that says which cell
// occupies it, cells reaching down from rows above included, so that the kernel and
// the scene read spans instead of recomputing them. Tables have 1..96 columns, spans
// 1..96 columns and 1..128 rows.

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

inline constexpr int MaxLayoutRowSpan = 128;

int ClampColumnCount(int AValue);
int ClampColumnSpan(int AValue);
int ClampRowSpan(int AValue);

// Rows from the cell's row to the end of its section (1..128).
int CountRemainingSectionRows(const THtmlNode* ACell);
// The rowspan attribute limited to the rows left in the section; 0 spans to its end.
int GetCellRowSpan(const THtmlNode* ACell);

// Every maximal run of table-row blocks with one non-blank TableKey (ASCII case folded)
// is one table: its rows get their index, the row count, the table's column count and
// their slots. Other blocks stay as they are.
void AssignTableGridSlots(THtmlLayoutBlocks& ABlocks);

}
