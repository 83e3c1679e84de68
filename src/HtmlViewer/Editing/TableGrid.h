#pragma once

// The logical grid of a table element and the column definitions (col, colgroup) that
// carry column widths. Every table command of the editor builds the grid first and
// leaves tables alone whose grid is not regular: every slot covered by exactly one
// cell, spans within limits, no cell reaching across a row group (thead, tbody, tfoot,
// or the table itself for rows standing directly in it).

#include <memory>
#include <string_view>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"

namespace HtmlViewer {

struct TTableLogicalCell {
    THtmlNode* Node = nullptr; // the td or th, not owned
    int OriginRow = 0; // index in Rows of the row the cell stands in
    int OriginColumn = 0; // logical column of its left edge
    int RowSpan = 1;
    // rowspan="0": the cell covers the rest of its row group, RowSpan is that count.
    bool RowSpanToEnd = false;
    int ColumnSpan = 1;
};

struct TTableLogicalGrid {
    std::vector<THtmlNode*> Rows; // the tr elements in document order
    std::vector<TTableLogicalCell> Cells; // row by row, within a row in child order
    // Slots[r][c]: 1-based index into Cells of the cell covering (r, c).
    std::vector<std::vector<int>> Slots;
    int ColumnCount = 0;
};

enum class TTableColumnDefinitionKind { None, ColElement, SpanningColgroup };

struct TTableColumnDefinition {
    TTableColumnDefinitionKind Kind = TTableColumnDefinitionKind::None;
    THtmlNode* Node = nullptr; // the col or colgroup, nil for none
    int Span = 0;
    int FirstColumn = 0;
    int DefinedColumns = 0; // columns all definitions of the table cover together
};

inline constexpr int TableSpanLimit = 1000;

// The tr elements of the table, not those of nested tables.
std::vector<THtmlNode*> CollectTableRows(THtmlNode* ATable);
// The td and th children of a row.
std::vector<THtmlNode*> GetRowCells(THtmlNode* ARow);
// ASpan = 1 first; valid when the trimmed value is empty or an integer 1 .. 1000.
bool TryReadSpanAttribute(const THtmlNode* ANode, std::string_view AName, int& ASpan);
bool BuildTableLogicalGrid(THtmlNode* ATable, TTableLogicalGrid& AGrid);
// The nearest cell at or above ANode, the nearest table above it, its grid and the
// cell's index in Cells.
bool LocateTableCell(THtmlNode* ANode, THtmlNode*& ATable, TTableLogicalGrid& AGrid, int& ACellIndex);
// A row without cells of its own whose every slot is covered by cells from above.
bool IsSpannedEmptyTableRow(THtmlNode* ARow);
// The definition covering AColumn; false when the definitions are invalid or cover
// more columns than AColumnCount.
bool FindColumnDefinition(THtmlNode* ATable, int AColumn, int AColumnCount, TTableColumnDefinition& ADefinition);
// Makes one col element stand for exactly AColumn (splitting a spanning col or
// colgroup, or adding a colgroup) and returns it.
bool EnsureColumnElement(THtmlNode* ATable, const TTableColumnDefinition& ADefinition, int AColumn,
    THtmlNode*& ACol);
// A shallow copy without the id attribute.
std::unique_ptr<THtmlNode> CloneElementWithoutId(const THtmlNode* AElement);
// A value above 1 is written as its decimal text, anything else removes the entry.
void WriteSpanAttribute(THtmlNode* ANode, std::string_view AName, int AValue);
// The child index in row ARow at which a cell for logical column AColumn goes.
int CellInsertionIndex(const TTableLogicalGrid& AGrid, int ARow, int AColumn);

}
