/*
 * Turns runs of table-row blocks into tables and records for each row which cell occupies each
 * column. AssignTableGridSlots finds the runs and AssignGroup handles one at a time: it first
 * settles the column count over all rows, then walks the rows downwards and carries row spans
 * along. That walk has to go from top to bottom, because a row learns about cells reaching into it
 * only from the state left by the rows above. The row span functions work on the node tree instead
 * and limit a span to the rows its section still has.
 */
#include "HtmlViewer/Layout/TableGridSlots.h"

#include <algorithm>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssValues.h"

namespace HtmlViewer {

namespace {

    // A cell still reaching down in one column. Remaining counts the rows below that it has yet to
    // cover; Row, Column and Cell name its origin, Cell being an index into that row's CellItems.
    struct TActiveSpan {
        bool Active = false;
        int Remaining = 0;
        int Row = 0;
        int Column = 0;
        int Cell = 0;
    };

    bool StartsTable(const THtmlLayoutBlock& ABlock)
    {
        return ABlock.Kind == mlbTableRow && !Velmora::Core::Trim(ABlock.TableKey).empty();
    }

    // The rows from AFirst up to, not including, AEnd form one table. A cell at column 2 with a
    // span of 3 makes it at least 5 columns wide.
    void AssignGroup(THtmlLayoutBlocks& ABlocks, size_t AFirst, size_t AEnd)
    {
        int columns = 0;
        for (size_t b = AFirst; b < AEnd; ++b) {
            columns = ClampColumnCount(std::max(columns, ABlocks[b].Table().TableColumnCount));
            for (const THtmlLayoutCell& cell : ABlocks[b].Table().CellItems) {
                int span = ClampColumnSpan(cell.ColSpan);
                int end = cell.ColumnIndex < 0 ? span : std::min(MaxLayoutTableColumns, cell.ColumnIndex + span);
                columns = ClampColumnCount(std::max(columns, end));
            }
        }
        columns = ClampColumnCount(columns);

        std::vector<TActiveSpan> spans(columns);
        int rowCount = static_cast<int>(AEnd - AFirst);
        for (int r = 0; r < rowCount; ++r) {
            THtmlLayoutBlock& row = ABlocks[AFirst + r];
            std::vector<THtmlLayoutTableGridSlot> slots(columns);
            std::vector<bool> covered(columns, false);
            // New spans are kept apart until the row is done, since the countdown below would
            // otherwise charge them for the row they start in.
            std::vector<TActiveSpan> started(columns);
            for (int c = 0; c < columns; ++c)
                if (spans[c].Active && spans[c].Remaining > 0) {
                    slots[c] = { true, false, spans[c].Row, spans[c].Column, spans[c].Cell };
                    covered[c] = true;
                }
            for (int i = 0; i < static_cast<int>(row.Table().CellItems.size()); ++i) {
                const THtmlLayoutCell& cell = row.Table().CellItems[i];
                // A continuation entry is no cell of its own; its slot comes from the span carried
                // down.
                if (cell.IsSpanContinuation)
                    continue;
                int start = std::clamp(cell.ColumnIndex, 0, columns - 1);
                int span = ClampColumnSpan(cell.ColSpan);
                for (int k = 0; k < span && start + k < columns; ++k) {
                    // Overwrites a slot carried from above, so the row's own cell wins an overlap.
                    // The second flag marks only the column where the cell starts.
                    slots[start + k] = { true, k == 0, r, start, i };
                    if (cell.RowSpan > 1)
                        started[start + k] = { true, cell.RowSpan - 1, r, start, i };
                }
            }
            row.MutableTable().TableRowIndex = r;
            row.MutableTable().TableRowCount = rowCount;
            row.MutableTable().TableColumnCount = ClampColumnCount(std::max(columns, row.Table().TableColumnCount));
            row.MutableTable().TableGridSlots = std::move(slots);
            for (int c = 0; c < columns; ++c) {
                // A row span of 3 starts with 2 remaining, covers the next two rows and is then
                // switched off. The countdown must come before the new span is stored.
                if (covered[c] && --spans[c].Remaining < 1)
                    spans[c].Active = false;
                if (started[c].Active)
                    spans[c] = started[c];
            }
        }
    }

}

// The lower bound of 1 keeps the slot vectors non-empty and the clamp to columns - 1 in
// AssignGroup valid.
int ClampColumnCount(int AValue)
{
    return std::clamp(AValue, 1, MaxLayoutTableColumns);
}

int ClampColumnSpan(int AValue)
{
    return std::clamp(AValue, 1, MaxLayoutTableColumns);
}

int ClampRowSpan(int AValue)
{
    return std::clamp(AValue, 1, MaxLayoutRowSpan);
}

// Counts the cell's own row too, and only rows that are direct children of the same section. A
// cell outside such a structure gets 1.
int CountRemainingSectionRows(const THtmlNode* ACell)
{
    if (ACell == nullptr || ACell->Parent == nullptr || !ACell->Parent->IsTag("tr") || ACell->Parent->Parent == nullptr)
        return 1;
    const THtmlNode* row = ACell->Parent;
    const THtmlNode* section = row->Parent;
    int count = 0;
    bool counting = false;
    for (int i = 0; i < section->Children.Count() && count < MaxLayoutRowSpan; ++i) {
        const THtmlNode* child = section->Children[i];
        if (child == row)
            counting = true;
        if (counting && child->IsTag("tr"))
            ++count;
    }
    return ClampRowSpan(count);
}

// A missing, unreadable or negative value gives 1. With three rows left, 5 gives 3 and 0 also
// gives 3.
int GetCellRowSpan(const THtmlNode* ACell)
{
    if (ACell == nullptr)
        return 1;
    int value = 0;
    if (!TryStrToIntInvariant(ACell->Attr("rowspan"), value) || value < 0)
        return 1;
    int remaining = CountRemainingSectionRows(ACell);
    return value == 0 ? remaining : std::min(ClampRowSpan(value), remaining);
}

void AssignTableGridSlots(THtmlLayoutBlocks& ABlocks)
{
    size_t b = 0;
    while (b < ABlocks.size()) {
        if (!StartsTable(ABlocks[b])) {
            ++b;
            continue;
        }
        size_t end = b + 1;
        while (end < ABlocks.size() && ABlocks[end].Kind == mlbTableRow
            && Velmora::Core::AsciiEqualsIgnoreCase(ABlocks[end].TableKey, ABlocks[b].TableKey))
            ++end;
        AssignGroup(ABlocks, b, end);
        b = end;
    }
}

}
