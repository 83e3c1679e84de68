#pragma once

// The table model: the run of table-row blocks of one table turned into one
// self-contained grid. Rows, the origin cells (full copies), a row-major slot grid in
// which every slot knows the cell covering it (row and column spans resolved), and the
// maximal runs of rows of one section kind. A plain value; nothing refers back to the
// blocks. The column-width solver reads it and the scene builder keeps it per table.

#include <cstdint>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// The width code never works with more columns than this.
inline constexpr int32_t MaxTableSolverColumns = 96;
// A model never holds more grid columns than this, whatever column indexes and spans
// the blocks carry (the layout keeps to 96; hostile or hand-made blocks may not).
inline constexpr int32_t MaxTableModelColumns = 128;
// Row spans are read at most this long.
inline constexpr int32_t MaxTableModelRowSpan = 128;

struct THtmlTableModelRow {
    int32_t SourceRowIndex = 0;
    int32_t RowIndex = 0;
    THtmlLayoutTableSectionKind SectionKind = mtsBody;
    int32_t ColumnCount = 0;
};

struct THtmlTableModelSlot {
    bool Occupied = false;
    bool IsOrigin = false;
    int32_t RowIndex = 0;
    int32_t ColumnIndex = 0;
    int32_t CellIndex = 0;
    int32_t OriginCellIndex = 0;
    int32_t ModelCellIndex = 0;
};

struct THtmlTableModelSectionRange {
    THtmlLayoutTableSectionKind SectionKind = mtsBody;
    int32_t StartRowIndex = 0;
    int32_t EndRowIndex = 0;
};

struct THtmlTableModelCell {
    int32_t RowIndex = 0;
    int32_t LastRowIndex = 0;
    int32_t ColumnIndex = 0;
    int32_t CellIndex = 0;
    THtmlLayoutCell Cell;
    std::string CellText;
};

struct THtmlTableModel {
    std::string TableKey;
    int32_t ColumnCount = 0;
    std::vector<float> ColumnMinHints;
    std::vector<float> ColumnMinPercentHints;
    std::vector<float> ColumnHints;
    std::vector<float> ColumnPercentHints;
    float CellSpacing = 0;
    bool BorderCollapse = false;
    bool LayoutFixed = false;
    std::vector<THtmlTableModelRow> Rows;
    std::vector<THtmlTableModelCell> Cells;
    std::vector<int32_t> RowOffsets;
    std::vector<THtmlTableModelSlot> Slots;
    std::vector<THtmlTableModelSectionRange> SectionRanges;
};

// The model of one table's row blocks in document order; empty input gives an empty
// model with ColumnCount 0. Column spans are read as 1..96, row spans as 1..128, and
// the grid never exceeds MaxTableModelColumns columns.
THtmlTableModel BuildTableModel(const std::vector<THtmlLayoutBlock>& ARowBlocks);

// False (and a cleared slot) outside the grid; else the slot and its Occupied flag.
bool TryGetTableModelSlot(const THtmlTableModel& AModel, int32_t ARowIndex, int32_t AColumnIndex,
    THtmlTableModelSlot& ASlot);

// Model cell indexes of the occupied origin slots of the row, in column order.
std::vector<int32_t> GetRowOriginCellIndexes(const THtmlTableModel& AModel, int32_t ARowIndex);

// max(requested, ColumnCount) clamped to 1..96.
int32_t GetEffectiveColumnCount(const THtmlTableModel& AModel, int32_t ARequested);

// The first head row, else the first body row, else row 0; -1 without rows.
int32_t GetTableReferenceRowIndex(const THtmlTableModel& AModel);

// The table-row blocks of the table whose first row is at AFirstBlock: the maximal run
// of consecutive mlbTableRow blocks with that block's TableKey.
std::vector<THtmlLayoutBlock> CollectTableRowBlocks(const THtmlLayoutBlocks& ABlocks, size_t AFirstBlock);

}
