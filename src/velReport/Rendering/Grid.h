#pragma once

// Grids of text cells turned into draw items: the table object's fixed cells and the
// result of a cross table. A grid is a plain value; column widths, row heights and cells
// are set by the builders below or by the caller, and Emit writes the fills, texts and
// frames of every cell.

#include "velReport/Rendering/DisplayList.h"

#include <string>
#include <vector>

namespace velReport {

class TvrTableObject;
class TvrCrossTabObject;

struct TvrGridCell {
    std::string Text;
    TvrHAlign Align = haLeft;
    TvrVAlign VAlign = vaCenter;
    bool Bold = false;
    TvrColor FillColor = VrColorTransparentWhite;  // drawn only when its alpha is not 0
    int ColSpan = 1;                                // columns covered, 1 = none spanned
};

struct TvrGridStyle {
    std::string FontFamily = "Roboto";
    double FontSize = 9;
    TvrColor TextColor = VrColorBlack;
    TvrColor BorderColor = 0;
    TvrLength BorderWidth = 0;  // 0: no cell frames
    TvrLength Padding = 0;      // on all four sides of the text
};

TvrGridCell VrNewGridCell(const std::string& AText, TvrHAlign AAlign, bool ABold, TvrColor AFillColor);

// A cell under a spanning cell keeps its place in its row and is passed over when drawing;
// a row may hold fewer cells than there are columns and then ends at its last cell.
class TvrGrid {
public:
    TvrLength TotalHeight() const;
    // The widths of the columns the cell covers, clipped to the last column; 0 beyond it.
    TvrLength SpanWidth(int ARow, int ACol) const;
    void AddRow(std::vector<TvrGridCell> ACells, TvrLength AHeight);
    // The cell's text item at (0, 0), inside the padding, for measuring.
    TvrDrawItem CellItem(int ARow, int ACol) const;
    // Per cell: its fill, its text, its frame; the grid's top-left corner at (ALeft, ATop).
    void Emit(TvrLength ALeft, TvrLength ATop, const std::string& ASource, std::vector<TvrDrawItem>& AItems) const;

    std::vector<TvrLength> ColWidths;
    std::vector<TvrLength> RowHeights;
    std::vector<std::vector<TvrGridCell>> Cells;
    TvrGridStyle Style;
};

// Lengths in proportion to ASizes (a size that is not positive counts as 1) that add up to
// ATotal: each entry rounded to the nearest, a half to even, the last one the rest (never
// below 0).
std::vector<TvrLength> VrScaleSizes(const std::vector<TvrLength>& ASizes, TvrLength ATotal);

TvrGridStyle VrTableGridStyle(const TvrTableObject& ATable);
// The table's cells with its columns scaled to its width and its rows to AHeight.
TvrGrid VrBuildTableGrid(const TvrTableObject& ATable, TvrLength AHeight);
// A cross table from ready texts: the header row, one row per row key (ACellTexts
// [row][column]) and the totals the object asks for; the totals column is labelled "Summe"
// and is at least 16 mm wide.
TvrGrid VrBuildCrossTabGrid(const TvrCrossTabObject& ACrossTab, const std::vector<std::string>& ARowKeys,
    const std::vector<std::string>& AColumnKeys, const std::vector<std::vector<std::string>>& ACellTexts,
    const std::vector<std::string>& ARowTotals, const std::vector<std::string>& AColumnTotals, const std::string& AGrandTotal);

} // namespace velReport
