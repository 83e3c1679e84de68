/*
 * Turns the consecutive row blocks of one table into a grid that can be asked which cell covers a
 * given row and column. CollectTableRowBlocks gathers the blocks, and BuildTableModel goes over
 * them twice: first to fix the rows and the column count, then to place the cells through
 * AppendModelCell. The placing step relies on the rows, row offsets and slots already having their
 * final size. The remaining functions only read a finished model, and row lookups go through
 * TryGetTableModelSlot, which does the bounds checks.
 */
#include "HtmlViewer/Layout/TableModel.h"

#include <algorithm>

#include "HtmlViewer/Layout/TableGridSlots.h"

namespace HtmlViewer {

namespace {

int32_t CellColumnSpan(const THtmlLayoutCell& ACell)
{
    // A span of zero or less is raised to 1 before the shared clamp sees it.
    return ClampColumnSpan(std::max(1, ACell.ColSpan));
}

int32_t CellRowSpan(const THtmlLayoutCell& ACell)
{
    return std::clamp(ACell.RowSpan, 1, MaxTableModelRowSpan);
}

// Must run after Rows, ColumnCount, RowOffsets and Slots are set, because the spans are cut to
// them and the slots are written in place. Where two cells overlap, the one appended later takes
// the shared slots.
void AppendModelCell(THtmlTableModel& AModel, const THtmlLayoutBlock& ABlock, int32_t ARow, int32_t AColumn,
    int32_t ACellIndex)
{
    const THtmlLayoutCell& cell = ABlock.Table().CellItems[static_cast<size_t>(ACellIndex)];
    const int32_t rows = static_cast<int32_t>(AModel.Rows.size());
    THtmlTableModelCell model;
    model.RowIndex = ARow;
    // The last row is inclusive and kept inside the table: in a table of 4 rows, a cell at row 2
    // with a row span of 5 gives min(3, 6) = 3.
    model.LastRowIndex = std::min(rows - 1, ARow + CellRowSpan(cell) - 1);
    model.ColumnIndex = AColumn;
    model.CellIndex = ACellIndex;
    model.Cell = cell;
    if (static_cast<size_t>(ACellIndex) < ABlock.Table().Cells.size())
        model.CellText = ABlock.Table().Cells[static_cast<size_t>(ACellIndex)];
    // Taken before the push, so it is the position the cell is about to get in Cells.
    const int32_t modelIndex = static_cast<int32_t>(AModel.Cells.size());
    // The cell is stored even when its column lies outside the grid; it then has an entry in Cells
    // but no slot pointing to it.
    AModel.Cells.push_back(std::move(model));

    // A negative column writes nothing: the grid starts at column 0.
    if (AColumn < 0 || AColumn >= AModel.ColumnCount)
        return;
    const int32_t lastColumn
        = static_cast<int32_t>(std::min<int64_t>(AModel.ColumnCount - 1, int64_t(AColumn) + CellColumnSpan(cell) - 1));
    const int32_t lastRow = AModel.Cells.back().LastRowIndex;
    for (int32_t r = ARow; r <= lastRow; ++r) {
        for (int32_t c = AColumn; c <= lastColumn; ++c) {
            THtmlTableModelSlot& slot = AModel.Slots[static_cast<size_t>(AModel.RowOffsets[static_cast<size_t>(r)] + c)];
            slot.Occupied = true;
            slot.IsOrigin = r == ARow && c == AColumn;
            slot.RowIndex = r;
            slot.ColumnIndex = c;
            // This index counts within the CellItems of the row where the cell starts, not of row
            // r; ModelCellIndex is the one that counts within the model's Cells.
            slot.CellIndex = ACellIndex;
            slot.OriginCellIndex = ACellIndex;
            slot.ModelCellIndex = modelIndex;
        }
    }
}

}

THtmlTableModel BuildTableModel(const std::vector<THtmlLayoutBlock>& ARowBlocks)
{
    THtmlTableModel model;
    if (ARowBlocks.empty())
        return model;
    // Settings of the whole table are read from the first row alone; the values that later rows
    // carry are not looked at.
    const THtmlLayoutBlock& first = ARowBlocks.front();
    model.TableKey = first.TableKey;
    model.ColumnMinHints = first.Table().TableColumnMinHints;
    model.ColumnMinPercentHints = first.Table().TableColumnMinPercentHints;
    model.ColumnHints = first.Table().TableColumnHints;
    model.ColumnPercentHints = first.Table().TableColumnPercentHints;
    model.CellSpacing = first.TableCellSpacing;
    model.BorderCollapse = first.TableBorderCollapse;
    model.LayoutFixed = first.TableLayoutFixed;

    // Rows and the column count: every row but a single full-width banner raises the
    // count to its widest cell end.
    int64_t columnCount = 0;
    int32_t largestDeclared = 0;
    model.Rows.reserve(ARowBlocks.size());
    for (size_t i = 0; i < ARowBlocks.size(); ++i) {
        const THtmlLayoutBlock& block = ARowBlocks[i];
        const int32_t index = static_cast<int32_t>(i);
        model.Rows.push_back({ index, index, block.Table().TableSectionKind, block.Table().TableColumnCount });
        largestDeclared = std::max(largestDeclared, block.Table().TableColumnCount);
        int64_t largestEnd = 0;
        int32_t cellCount = 0;
        const THtmlLayoutCell* last = nullptr;
        for (const THtmlLayoutCell& cell : block.Table().CellItems) {
            if (cell.IsSpanContinuation)
                continue;
            // The sum is made in 64 bits, so a huge column index cannot overflow before the count
            // is clamped below.
            largestEnd = std::max<int64_t>(largestEnd, int64_t(std::max(0, cell.ColumnIndex)) + CellColumnSpan(cell));
            ++cellCount;
            last = &cell;
        }
        // Such a row would otherwise widen the grid by its span alone. With a banner spanning 6 of
        // 6 declared columns above rows that end at column 3, the grid gets 3 columns and the
        // banner is cut to them.
        const bool fullWidthBanner = cellCount == 1 && last->ColumnIndex == 0 && last->ColSpan >= block.Table().TableColumnCount;
        if (!fullWidthBanner)
            columnCount = std::max(columnCount, largestEnd);
    }
    // Reached when every row is empty or a banner, so that no row raised the count; the largest
    // declared count then decides, and the clamp makes it at least 1.
    if (columnCount <= 0)
        columnCount = largestDeclared;
    model.ColumnCount = static_cast<int32_t>(std::clamp<int64_t>(columnCount, 1, MaxTableModelColumns));

    const size_t rows = model.Rows.size();
    model.RowOffsets.resize(rows);
    for (size_t r = 0; r < rows; ++r)
        model.RowOffsets[r] = static_cast<int32_t>(r) * model.ColumnCount;
    model.Slots.assign(rows * static_cast<size_t>(model.ColumnCount), THtmlTableModelSlot {});

    for (size_t i = 0; i < rows; ++i) {
        const THtmlLayoutBlock& block = ARowBlocks[i];
        const int32_t row = static_cast<int32_t>(i);
        const int32_t cellCount = static_cast<int32_t>(block.Table().CellItems.size());
        if (!block.Table().TableGridSlots.empty()) {
            for (const THtmlLayoutTableGridSlot& slot : block.Table().TableGridSlots) {
                // Slots that a row span from above covers name another origin row and are skipped,
                // so a cell enters the model only from the row where it starts.
                if (slot.Occupied && slot.IsOrigin && slot.OriginRowIndex == row && slot.OriginCellIndex >= 0
                    && slot.OriginCellIndex < cellCount)
                    AppendModelCell(model, block, row, slot.OriginColumnIndex, slot.OriginCellIndex);
            }
        } else {
            for (int32_t j = 0; j < cellCount; ++j) {
                if (!block.Table().CellItems[static_cast<size_t>(j)].IsSpanContinuation)
                    AppendModelCell(model, block, row, block.Table().CellItems[static_cast<size_t>(j)].ColumnIndex, j);
            }
        }
    }

    // Rows[0] exists because empty input returned early. Both ends of a range are inclusive: head,
    // body, body, head gives 0..0, 1..2 and 3..3, so one kind can have several ranges.
    THtmlTableModelSectionRange range { model.Rows[0].SectionKind, 0, 0 };
    for (size_t r = 1; r < rows; ++r) {
        if (model.Rows[r].SectionKind != range.SectionKind) {
            range.EndRowIndex = static_cast<int32_t>(r) - 1;
            model.SectionRanges.push_back(range);
            range = { model.Rows[r].SectionKind, static_cast<int32_t>(r), static_cast<int32_t>(r) };
        }
    }
    // The loop stores a range only when the kind changes, so the last one is still open here.
    range.EndRowIndex = static_cast<int32_t>(rows) - 1;
    model.SectionRanges.push_back(range);
    return model;
}

bool TryGetTableModelSlot(const THtmlTableModel& AModel, int32_t ARowIndex, int32_t AColumnIndex,
    THtmlTableModelSlot& ASlot)
{
    ASlot = {};
    if (ARowIndex < 0 || static_cast<size_t>(ARowIndex) >= AModel.RowOffsets.size())
        return false;
    if (AColumnIndex < 0 || AColumnIndex >= AModel.ColumnCount)
        return false;
    const int64_t index = int64_t(AModel.RowOffsets[static_cast<size_t>(ARowIndex)]) + AColumnIndex;
    if (index < 0 || static_cast<size_t>(index) >= AModel.Slots.size())
        return false;
    ASlot = AModel.Slots[static_cast<size_t>(index)];
    // A free slot inside the grid also gives false, and its indexes are then the defaults of 0,
    // not its position.
    return ASlot.Occupied;
}

std::vector<int32_t> GetRowOriginCellIndexes(const THtmlTableModel& AModel, int32_t ARowIndex)
{
    std::vector<int32_t> result;
    if (ARowIndex < 0 || static_cast<size_t>(ARowIndex) >= AModel.RowOffsets.size())
        return result;
    THtmlTableModelSlot slot;
    for (int32_t c = 0; c < AModel.ColumnCount; ++c) {
        // A cell spanning several columns or rows is listed once, since only its top left slot is
        // an origin.
        if (TryGetTableModelSlot(AModel, ARowIndex, c, slot) && slot.IsOrigin)
            result.push_back(slot.ModelCellIndex);
    }
    return result;
}

int32_t GetEffectiveColumnCount(const THtmlTableModel& AModel, int32_t ARequested)
{
    // The maximum comes first, so a request can widen the count but not narrow it: 2 requested for
    // 5 columns gives 5, and a model of 128 columns gives 96.
    return std::clamp(std::max(ARequested, AModel.ColumnCount), 1, MaxTableSolverColumns);
}

int32_t GetTableReferenceRowIndex(const THtmlTableModel& AModel)
{
    if (AModel.Rows.empty())
        return -1;
    for (const THtmlTableModelRow& row : AModel.Rows)
        if (row.SectionKind == mtsHead)
            return row.RowIndex;
    for (const THtmlTableModelRow& row : AModel.Rows)
        if (row.SectionKind == mtsBody)
            return row.RowIndex;
    return AModel.Rows[0].RowIndex;
}

std::vector<THtmlLayoutBlock> CollectTableRowBlocks(const THtmlLayoutBlocks& ABlocks, size_t AFirstBlock)
{
    std::vector<THtmlLayoutBlock> rows;
    if (AFirstBlock >= ABlocks.size() || ABlocks[AFirstBlock].Kind != mlbTableRow)
        return rows;
    const std::string& key = ABlocks[AFirstBlock].TableKey;
    // The run ends at the first block of another kind or key, so later rows with the same key are
    // left out once something stands between.
    for (size_t i = AFirstBlock; i < ABlocks.size() && ABlocks[i].Kind == mlbTableRow && ABlocks[i].TableKey == key; ++i)
        rows.push_back(ABlocks[i]);
    return rows;
}

}
