/*
 * Lays out text cells in rows and columns and turns them into positioned draw items. The two
 * builders fill a grid from a table object, scaling its sizes to the space given, or from the
 * finished texts of a cross table with fixed sizes. Emit then walks the rows, taking each cell's
 * width from SpanWidth and its text item from CellItem. Lengths are micrometres, as in the display
 * list.
 */
#include "velReport/Rendering/Grid.h"

#include "velReport/Objects/DataObjects.h"

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

// The fill given to ordinary value cells of a cross table; headers and the totals row use the
// header fill instead.
constexpr TvrColor kGridNoFill = VrColorTransparentWhite;

bool GridColorShows(TvrColor AColor)
{
    // The top byte holds the alpha: 0x00FFFFFF shows nothing, 0x01FFFFFF counts as visible.
    return (AColor >> 24) != 0;
}

// A list shorter than its keys yields blank cells instead of a read past the end. The empty string
// is static because a reference to it is returned.
const std::string& GridCellTextAt(const std::vector<std::string>& ATexts, size_t AIndex)
{
    static const std::string empty;
    return AIndex < ATexts.size() ? ATexts[AIndex] : empty;
}

} // namespace

TvrGridCell VrNewGridCell(const std::string& AText, TvrHAlign AAlign, bool ABold, TvrColor AFillColor)
{
    // VAlign and ColSpan keep their defaults, centred and one column; a caller that needs others
    // sets them afterwards.
    TvrGridCell cell;
    cell.Text = AText;
    cell.Align = AAlign;
    cell.Bold = ABold;
    cell.FillColor = AFillColor;
    return cell;
}

TvrLength TvrGrid::TotalHeight() const
{
    TvrLength total = 0;
    for (TvrLength height : RowHeights)
        total += height;
    return total;
}

// A missing row or cell counts as one column wide, so a width can be asked for before the cells
// exist. With columns of 10, 20 and 30, a cell in column 1 spanning 5 is clipped to columns 1 and
// 2 and gives 50.
TvrLength TvrGrid::SpanWidth(int ARow, int ACol) const
{
    const int columns = static_cast<int>(ColWidths.size());
    if (ACol < 0 || ACol >= columns)
        return 0;
    int span = 1;
    if (ARow >= 0 && ARow < static_cast<int>(Cells.size()) && ACol < static_cast<int>(Cells[ARow].size()))
        span = std::max(1, Cells[ARow][ACol].ColSpan);
    // Added in 64 bits because a very large ColSpan would overflow an int before the clipping
    // takes effect.
    const int last = static_cast<int>(std::min<int64_t>(columns - 1, int64_t(ACol) + span - 1));
    TvrLength width = 0;
    for (int col = ACol; col <= last; ++col)
        width += ColWidths[col];
    return width;
}

void TvrGrid::AddRow(std::vector<TvrGridCell> ACells, TvrLength AHeight)
{
    // Both lists grow together, so index n means the same row in each; Emit and CellItem depend on
    // that pairing.
    Cells.push_back(std::move(ACells));
    RowHeights.push_back(AHeight);
}

TvrDrawItem TvrGrid::CellItem(int ARow, int ACol) const
{
    // at() throws std::out_of_range for a cell that does not exist, unlike SpanWidth, which
    // accepts one.
    const TvrGridCell& cell = Cells.at(ARow).at(ACol);
    TvrDrawItem item;
    item.Kind = vdkText;
    item.Text = cell.Text;
    item.FontFamily = Style.FontFamily;
    item.FontSize = Style.FontSize;
    item.TextColor = Style.TextColor;
    item.Bold = cell.Bold;
    item.Align = cell.Align;
    item.VAlign = cell.VAlign;
    item.WordWrap = true;
    // Padding is taken off both sides, and the result stops at 0: a cell 1500 wide with 1000
    // padding would otherwise get a width of -500.
    item.Width = std::max<TvrLength>(0, SpanWidth(ARow, ACol) - 2 * Style.Padding);
    item.Height = std::max<TvrLength>(0, RowHeights.at(ARow) - 2 * Style.Padding);
    return item;
}

// Appends to AItems without clearing it, so several grids can share one list. Items for a cell
// come in the order fill, text, frame, and a part with nothing to show adds no item.
void TvrGrid::Emit(TvrLength ALeft, TvrLength ATop, const std::string& ASource, std::vector<TvrDrawItem>& AItems) const
{
    TvrLength y = ATop;
    // Cells and RowHeights are public and may be set separately, so only rows present in both are
    // drawn.
    const size_t rows = std::min(Cells.size(), RowHeights.size());
    for (size_t row = 0; row < rows; ++row) {
        const std::vector<TvrGridCell>& line = Cells[row];
        const TvrLength height = RowHeights[row];
        TvrLength x = ALeft;
        int skip = 0;
        for (size_t col = 0; col < ColWidths.size() && col < line.size(); ++col) {
            // A covered cell is passed over without moving x, because the spanning cell has
            // already advanced it by the full width. With columns of 10 and 20, a cell spanning
            // both moves x by 30 and sets skip to 1.
            if (skip > 0) {
                --skip;
                continue;
            }
            const TvrGridCell& cell = line[col];
            // Taken once for fill, frame and advance, so the three always agree.
            const TvrLength width = SpanWidth(static_cast<int>(row), static_cast<int>(col));
            if (GridColorShows(cell.FillColor)) {
                TvrDrawItem fill;
                fill.Kind = vdkRect;
                fill.Source = ASource;
                fill.Left = x;
                fill.Top = y;
                fill.Width = width;
                fill.Height = height;
                fill.FillColor = cell.FillColor;
                AItems.push_back(std::move(fill));
            }
            if (!cell.Text.empty()) {
                TvrDrawItem text = CellItem(static_cast<int>(row), static_cast<int>(col));
                text.Source = ASource;
                // CellItem leaves its item at (0, 0) with the padding already taken off its size;
                // only the position is missing.
                text.Left = x + Style.Padding;
                text.Top = y + Style.Padding;
                AItems.push_back(std::move(text));
            }
            if (Style.BorderWidth > 0) {
                TvrDrawItem frame;
                frame.Kind = vdkRect;
                frame.Source = ASource;
                frame.Left = x;
                frame.Top = y;
                frame.Width = width;
                frame.Height = height;
                frame.StrokeColor = Style.BorderColor;
                frame.StrokeWidth = Style.BorderWidth;
                AItems.push_back(std::move(frame));
            }
            x += width;
            // A span of 0 or less is treated as 1 here, matching SpanWidth.
            skip = std::max(0, cell.ColSpan - 1);
        }
        y += height;
    }
}

std::vector<TvrLength> VrScaleSizes(const std::vector<TvrLength>& ASizes, TvrLength ATotal)
{
    std::vector<TvrLength> result;
    if (ASizes.empty())
        return result;
    double sum = 0;
    // Counting sizes that are not positive as 1 keeps the sum above 0, so the division below is
    // always defined.
    for (TvrLength size : ASizes)
        sum += static_cast<double>(size > 0 ? size : 1);
    result.reserve(ASizes.size());
    TvrLength used = 0;
    // Stops before the last entry, which takes up the rounding differences. Three equal sizes over
    // 100 give 33, 33 and 34; two equal sizes over 5 give 2, since 2.5 goes to the even number,
    // and then 3.
    for (size_t i = 0; i + 1 < ASizes.size(); ++i) {
        const double size = static_cast<double>(ASizes[i] > 0 ? ASizes[i] : 1);
        // Multiplying first keeps exact quotients exact, so halves round to even as meant.
        const TvrLength entry = static_cast<TvrLength>(std::nearbyint(size * static_cast<double>(ATotal) / sum));
        result.push_back(entry);
        used += entry;
    }
    // Rounding up can use more than the total: six equal sizes over 9 give five entries of 2, so
    // the rest would be -1 and becomes 0.
    result.push_back(std::max<TvrLength>(0, ATotal - used));
    return result;
}

TvrGridStyle VrTableGridStyle(const TvrTableObject& ATable)
{
    TvrGridStyle style;
    style.FontFamily = ATable.FontFamily;
    style.FontSize = ATable.FontSize;
    style.TextColor = ATable.TextColor;
    style.BorderColor = ATable.BorderColor;
    style.BorderWidth = ATable.BorderWidth;
    style.Padding = ATable.Padding;
    return style;
}

TvrGrid VrBuildTableGrid(const TvrTableObject& ATable, TvrLength AHeight)
{
    TvrGrid grid;
    grid.Style = VrTableGridStyle(ATable);
    grid.ColWidths = VrScaleSizes(ATable.ColWidths, ATable.Width());
    grid.RowHeights = VrScaleSizes(ATable.RowHeights, AHeight);
    // One cell row per row height. The loop below indexes Cells by RowCount(), so that count must
    // not exceed the number of row heights.
    grid.Cells.resize(grid.RowHeights.size());
    for (int row = 0; row < ATable.RowCount(); ++row) {
        std::vector<TvrGridCell>& line = grid.Cells[row];
        line.reserve(ATable.ColCount());
        for (int col = 0; col < ATable.ColCount(); ++col) {
            const TvrTableCell source = ATable.GetCell(row, col);
            TvrGridCell cell = VrNewGridCell(source.Text, source.Align, source.Bold, source.FillColor);
            // The span is raised to at least 1; the cell's vertical alignment is not taken from
            // the table and stays centred.
            cell.ColSpan = std::max(1, source.ColSpan);
            line.push_back(std::move(cell));
        }
    }
    return grid;
}

// Each row is assembled in the column order row key, values, total, which must match the order of
// ColWidths. Two row keys and three column keys with both totals give five columns and four rows.
// Missing texts become blank cells, and texts beyond the keys are ignored.
TvrGrid VrBuildCrossTabGrid(const TvrCrossTabObject& ACrossTab, const std::vector<std::string>& ARowKeys,
    const std::vector<std::string>& AColumnKeys, const std::vector<std::vector<std::string>>& ACellTexts,
    const std::vector<std::string>& ARowTotals, const std::vector<std::string>& AColumnTotals, const std::string& AGrandTotal)
{
    static const std::string kTotalCaption = "Summe";
    const TvrColor header = ACrossTab.HeaderFill;
    TvrGrid grid;
    grid.Style.FontFamily = ACrossTab.FontFamily;
    grid.Style.FontSize = ACrossTab.FontSize;
    grid.Style.TextColor = VrColorBlack;
    grid.Style.BorderColor = ACrossTab.BorderColor;
    // Fixed values in micrometres: frames of 0.2 mm and padding of 1 mm.
    grid.Style.BorderWidth = 200;
    grid.Style.Padding = 1000;

    grid.ColWidths.push_back(ACrossTab.HeaderWidth);
    grid.ColWidths.insert(grid.ColWidths.end(), AColumnKeys.size(), ACrossTab.CellWidth);
    // A cell width of 12000 gives a totals column of 16000, while 20000 stays as it is. The same
    // RowTotals flag must guard the extra cell in every row below, or cells and columns no longer
    // line up.
    if (ACrossTab.RowTotals)
        grid.ColWidths.push_back(std::max<TvrLength>(ACrossTab.CellWidth, 16000));

    std::vector<TvrGridCell> line;
    line.push_back(VrNewGridCell(ACrossTab.Corner, haLeft, true, header));
    for (const std::string& key : AColumnKeys)
        line.push_back(VrNewGridCell(key, haCenter, true, header));
    if (ACrossTab.RowTotals)
        line.push_back(VrNewGridCell(kTotalCaption, haCenter, true, header));
    grid.AddRow(std::move(line), ACrossTab.RowHeight);

    static const std::vector<std::string> noTexts;
    for (size_t row = 0; row < ARowKeys.size(); ++row) {
        const std::vector<std::string>& texts = row < ACellTexts.size() ? ACellTexts[row] : noTexts;
        // The vector was moved into the grid, which leaves its content unspecified; clear() makes
        // it empty again for reuse.
        line.clear();
        line.push_back(VrNewGridCell(ARowKeys[row], haLeft, true, header));
        for (size_t col = 0; col < AColumnKeys.size(); ++col)
            line.push_back(VrNewGridCell(GridCellTextAt(texts, col), haRight, false, kGridNoFill));
        if (ACrossTab.RowTotals)
            line.push_back(VrNewGridCell(GridCellTextAt(ARowTotals, row), haRight, true, kGridNoFill));
        grid.AddRow(std::move(line), ACrossTab.RowHeight);
    }

    if (ACrossTab.ColumnTotals) {
        line.clear();
        line.push_back(VrNewGridCell(kTotalCaption, haLeft, true, header));
        for (size_t col = 0; col < AColumnKeys.size(); ++col)
            line.push_back(VrNewGridCell(GridCellTextAt(AColumnTotals, col), haRight, true, header));
        // The grand total belongs to both the totals row and the totals column, so it appears only
        // when both are switched on.
        if (ACrossTab.RowTotals)
            line.push_back(VrNewGridCell(AGrandTotal, haRight, true, header));
        grid.AddRow(std::move(line), ACrossTab.RowHeight);
    }
    return grid;
}

} // namespace velReport
