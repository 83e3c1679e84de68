/*
 * Keeps a table model with one selected cell and applies the dialog's input to it. The constructor
 * reads the cells text into FTable, the methods change only that copy, and ResultJson() writes it
 * out again. FRow and FCol are the target of the format, size, insert and delete methods, so the
 * selection has to be right before those run; StoreText() names its own cell. Number texts that do
 * not parse leave the stored value as it was.
 */
#include "velReport/Designer/TableCellsEditor.h"

#include "velReport/Designer/DesignerTexts.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velReport {

std::string VrFormatDialogNumber(double AValue) { return VrNumberToDisplay(AValue); }

bool VrTryParseDialogNumber(const std::string& AText, double& AValue)
{
    std::string text(Velmora::Core::Trim(AText));
    std::replace(text.begin(), text.end(), ',', '.');
    if (text.empty())
        return false;
    const char* begin = text.data();
    // from_chars() accepts a minus sign but no plus, so a leading plus is skipped by hand.
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto result = std::from_chars(begin, text.data() + text.size(), value);
    // The whole text must be used up: "12,5" gives 12.5, but "1.234,5" has become "1.234.5" and
    // stops at the second point. isfinite() turns away "inf" and "nan", which from_chars() reads.
    // AValue is written only on success.
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(value))
        return false;
    AValue = value;
    return true;
}

TvrTableCellsEditor::TvrTableCellsEditor(const std::string& ACells, const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
    : FCatalog(ACatalog)
{
    FTable.CellsFromText(ACells);
}

void TvrTableCellsEditor::SelectCell(int ARow, int ACol)
{
    // The clamp needs at least one row and one column; DeleteRow() and DeleteColumn() keep the
    // last one for that reason.
    FRow = std::clamp(ARow, 0, FTable.RowCount() - 1);
    FCol = std::clamp(ACol, 0, FTable.ColCount() - 1);
}

TvrTableCellPanel TvrTableCellsEditor::Panel() const
{
    const TvrTableCell cell = FTable.GetCell(FRow, FCol);
    TvrTableCellPanel panel;
    panel.Info = VrDesignerFormat(FCatalog, "reportDialog.tableCells.cell", "Zelle Zeile %d, Spalte %d", {FRow + 1, FCol + 1});
    panel.Width = VrFormatDialogNumber(VrLengthToMm(FTable.ColWidths[FCol]));
    panel.Height = VrFormatDialogNumber(VrLengthToMm(FTable.RowHeights[FRow]));
    panel.AlignIndex = static_cast<int>(cell.Align) % 3;
    panel.Bold = cell.Bold;
    // A fill counts only if the top byte of the colour is not zero. Without one the panel offers a
    // light default, which is stored once the fill is switched on.
    panel.UseFill = cell.FillColor > 0x00FFFFFFu;
    panel.Fill = panel.UseFill ? cell.FillColor : 0xFFE8ECF1u;
    panel.Span = std::to_string(cell.ColSpan > 0 ? cell.ColSpan : 1);
    return panel;
}

void TvrTableCellsEditor::StoreText(int ARow, int ACol, const std::string& AText)
{
    if (ARow < 0 || ARow >= FTable.RowCount() || ACol < 0 || ACol >= FTable.ColCount())
        return;
    // The cell is read, changed and written back whole, so its format and span survive a change of
    // text.
    TvrTableCell cell = FTable.GetCell(ARow, ACol);
    cell.Text = AText;
    FTable.SetCell(ARow, ACol, cell);
}

void TvrTableCellsEditor::StoreFormat(int AAlignIndex, bool ABold, bool AUseFill, TvrColor AFill, const std::string& ASpan)
{
    TvrTableCell cell = FTable.GetCell(FRow, FCol);
    if (AAlignIndex >= 0 && AAlignIndex <= 2)
        cell.Align = static_cast<TvrHAlign>(AAlignIndex);
    cell.Bold = ABold;
    cell.FillColor = AUseFill ? AFill : VrColorTransparentWhite;
    int64_t span = 0;
    if (VrTryParseWholeNumber(Velmora::Core::Trim(ASpan), span))
        cell.ColSpan = static_cast<int>(std::clamp<int64_t>(span, 1, FTable.ColCount() - FCol));
    FTable.SetCell(FRow, FCol, cell);
}

void TvrTableCellsEditor::StoreSizes(const std::string& AWidth, const std::string& AHeight)
{
    // Both sizes are checked separately, so a bad width does not stop a good height.
    double width = 0;
    if (VrTryParseDialogNumber(AWidth, width) && width >= 1 && width <= 500)
        FTable.ColWidths[FCol] = VrMmToLength(width);
    double height = 0;
    if (VrTryParseDialogNumber(AHeight, height) && height >= 1 && height <= 200)
        FTable.RowHeights[FRow] = VrMmToLength(height);
}

void TvrTableCellsEditor::InsertRow()
{
    const int rows = FTable.RowCount();
    FTable.SetRowCount(rows + 1);
    // An unchanged count means the table refused to grow; shifting cells then would overwrite the
    // existing ones.
    if (FTable.RowCount() == rows)
        return;
    // From the bottom up, so each row is read before it is overwritten: with 3 rows and FRow 0,
    // row 2 goes to 3, then row 1 to 2.
    for (int r = rows; r > FRow + 1; --r)
        for (int c = 0; c < FTable.ColCount(); ++c)
            FTable.SetCell(r, c, FTable.GetCell(r - 1, c));
    for (int c = 0; c < FTable.ColCount(); ++c)
        FTable.SetCell(FRow + 1, c, TvrTableCell {});
    // The new row's height at its place, taken from the selected row.
    FTable.RowHeights.pop_back();
    FTable.RowHeights.insert(FTable.RowHeights.begin() + FRow + 1, FTable.RowHeights[FRow]);
    SelectCell(FRow + 1, FCol);
}

void TvrTableCellsEditor::InsertColumn()
{
    const int cols = FTable.ColCount();
    FTable.SetColCount(cols + 1);
    if (FTable.ColCount() == cols)
        return;
    for (int r = 0; r < FTable.RowCount(); ++r) {
        for (int c = cols; c > FCol + 1; --c)
            FTable.SetCell(r, c, FTable.GetCell(r, c - 1));
        FTable.SetCell(r, FCol + 1, TvrTableCell {});
    }
    // The last width is dropped and a copy of the selected one goes in behind it: 30, 40 with FCol
    // 0 becomes 30, 30, 40.
    FTable.ColWidths.pop_back();
    FTable.ColWidths.insert(FTable.ColWidths.begin() + FCol + 1, FTable.ColWidths[FCol]);
    SelectCell(FRow, FCol + 1);
}

void TvrTableCellsEditor::DeleteRow()
{
    const int rows = FTable.RowCount();
    if (rows <= 1)
        return;
    for (int r = FRow; r + 1 < rows; ++r)
        for (int c = 0; c < FTable.ColCount(); ++c)
            FTable.SetCell(r, c, FTable.GetCell(r + 1, c));
    // Taken out at its own place so the rows that moved up keep their heights: 10, 20, 30 with
    // FRow 1 leaves 10, 30.
    FTable.RowHeights.erase(FTable.RowHeights.begin() + FRow);
    FTable.SetRowCount(rows - 1);
    // The same index now names the row that moved up; after deleting the bottom row the clamp
    // selects the new last one.
    SelectCell(FRow, FCol);
}

void TvrTableCellsEditor::DeleteColumn()
{
    const int cols = FTable.ColCount();
    if (cols <= 1)
        return;
    for (int r = 0; r < FTable.RowCount(); ++r)
        for (int c = FCol; c + 1 < cols; ++c)
            FTable.SetCell(r, c, FTable.GetCell(r, c + 1));
    FTable.ColWidths.erase(FTable.ColWidths.begin() + FCol);
    FTable.SetColCount(cols - 1);
    SelectCell(FRow, FCol);
}

} // namespace velReport
