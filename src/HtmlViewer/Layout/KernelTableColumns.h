#pragma once

// The layout kernel's own small column layout for the cells of a table: the column hints
// the layout stored on the table's first row block, widened where a cell's markup needs
// more room (explicit sizes, widths written on tables nested in the cell, the longest
// word of its text), then fitted to the table width. Also the section names of
// fragment paths.

#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// "thead", "tfoot" or "tbody".
const char* TableSectionTagName(THtmlLayoutTableSectionKind AKind);

// The minimum width the cell's content needs; 0 or less is no demand. Widths written on
// nested tables count up to the table width.
float EstimateCellMarkupMinWidth(const THtmlLayoutCell& ACell, float ATableWidth);
// The same without the cell's own width: what its content needs (its minimum width, its
// image, nested table widths and its longest word).
float EstimateCellContentMinWidth(const THtmlLayoutCell& ACell, float ATableWidth);

// Widths and left offsets (from the table content's left edge) of the columns of the
// table whose hints ARow carries, for a table content width AWidth (at least 1).
void SolveKernelTableColumns(const THtmlLayoutBlock& ARow, float AWidth, std::vector<float>& AWidths,
    std::vector<float>& AOffsets);

// A column or row span limited to 1..96.
int32_t ClampTableSpan(int32_t ASpan);

}
