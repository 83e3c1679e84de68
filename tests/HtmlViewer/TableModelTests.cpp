// The table model: grid, spans, section ranges and the queries, on hand-made row blocks
// and on random tables laid out by the engine.

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableModel.h"

namespace {

using namespace HtmlViewer;

// Makes one cell for a hand-built row. The defaults describe a plain one-by-one cell that is no
// continuation of a span. The numbers go in unchecked, so tests can pass negative or huge values
// and see how the model treats them.
THtmlLayoutCell Cell(int32_t AColumn, int32_t AColSpan = 1, int32_t ARowSpan = 1, bool AContinuation = false)
{
    THtmlLayoutCell cell;
    cell.ColumnIndex = AColumn;
    cell.ColSpan = AColSpan;
    cell.RowSpan = ARowSpan;
    cell.IsSpanContinuation = AContinuation;
    return cell;
}

// Makes one table row block. Rows share the key "t1", so a list of them stands for a single table.
// With the default of 0 declared columns, the count has to come from the cells, as the test with
// 120 cells shows.
THtmlLayoutBlock Row(std::vector<THtmlLayoutCell> ACells, int32_t ADeclaredColumns = 0,
    THtmlLayoutTableSectionKind ASection = mtsBody)
{
    THtmlLayoutBlock block;
    block.Kind = mlbTableRow;
    block.TableKey = "t1";
    block.MutableTable().TableColumnCount = ADeclaredColumns;
    block.MutableTable().TableSectionKind = ASection;
    block.MutableTable().CellItems = std::move(ACells);
    // The loop reads the block's own list because ACells has been moved from by now. Texts restart
    // at "c0" in each row and run parallel to CellItems, so a text tells the cell's position
    // within its row.
    for (size_t i = 0; i < block.Table().CellItems.size(); ++i)
        block.MutableTable().Cells.push_back("c" + std::to_string(i));
    return block;
}

TEST(TableModel, EmptyInputGivesAnEmptyModel)
{
    THtmlTableModel model = BuildTableModel({});
    EXPECT_EQ(model.ColumnCount, 0);
    EXPECT_TRUE(model.Rows.empty());
    EXPECT_TRUE(model.Slots.empty());
    // -1 stands for "no row", so a caller has to check it before using it as an index.
    EXPECT_EQ(GetTableReferenceRowIndex(model), -1);
    // The effective count is 1 here although ColumnCount is 0.
    EXPECT_EQ(GetEffectiveColumnCount(model, 0), 1);
}

TEST(TableModel, FullWidthBannerTakesTheBodyColumnCountAndIsCut)
{
    // A banner (one cell, colspan 3, its block declaring 3 columns) over rows of two
    // cells: the body rows decide 2 columns, the banner's slots stop at column 1.
    THtmlTableModel model = BuildTableModel({ Row({ Cell(0, 3) }, 3), Row({ Cell(0), Cell(1) }, 2), Row({ Cell(0), Cell(1) }, 2) });
    ASSERT_EQ(model.ColumnCount, 2);
    THtmlTableModelSlot slot;
    EXPECT_TRUE(TryGetTableModelSlot(model, 0, 1, slot));
    // The slot at column 1 is covered by the banner, so it names model cell 0, but it is no origin
    // because the banner starts at column 0.
    EXPECT_EQ(slot.ModelCellIndex, 0);
    EXPECT_FALSE(slot.IsOrigin);
    EXPECT_FALSE(TryGetTableModelSlot(model, 0, 2, slot));
}

TEST(TableModel, OnlyBannersKeepTheDeclaredColumnCount)
{
    // No row here has separate cells that could decide a smaller count, so the declared 4 stands.
    THtmlTableModel model = BuildTableModel({ Row({ Cell(0, 4) }, 4), Row({ Cell(0, 4) }, 4) });
    EXPECT_EQ(model.ColumnCount, 4);
}

TEST(TableModel, RowSpanIsCutAtTheLastRow)
{
    // Model cells are numbered across rows: row 0 holds cells 0 and 1, row 1 holds 2 and 3, row 2
    // holds 4. The spanning cell is therefore cell 2. Five rows from row 1 would end at row 5, but
    // the last row is 2.
    THtmlTableModel model = BuildTableModel({ Row({ Cell(0), Cell(1) }), Row({ Cell(0, 1, 5), Cell(1) }), Row({ Cell(1) }) });
    ASSERT_EQ(model.Cells.size(), 5u);
    EXPECT_EQ(model.Cells[2].RowIndex, 1);
    EXPECT_EQ(model.Cells[2].LastRowIndex, 2);
    THtmlTableModelSlot slot;
    ASSERT_TRUE(TryGetTableModelSlot(model, 2, 0, slot));
    EXPECT_EQ(slot.ModelCellIndex, 2);
    // The slot carries its own row, not the row where its cell starts.
    EXPECT_EQ(slot.RowIndex, 2);
    EXPECT_FALSE(slot.IsOrigin);
}

TEST(TableModel, GridSlotsNameTheCellsOfTheirOwnRowOnly)
{
    THtmlLayoutBlock first = Row({ Cell(0, 1, 2), Cell(1) });
    first.MutableTable().TableGridSlots = { { true, true, 0, 0, 0 }, { true, true, 0, 1, 1 } };
    THtmlLayoutBlock second = Row({ Cell(0, 1, 1, true), Cell(1) });
    second.MutableTable().TableGridSlots = { { true, false, 0, 0, 0 }, { true, true, 1, 1, 1 } };
    THtmlTableModel model = BuildTableModel({ first, second });
    // The rows list four cell items, but the continuation in the second row gets no model cell of
    // its own, which leaves three.
    ASSERT_EQ(model.Cells.size(), 3u);
    EXPECT_EQ(model.Cells[2].RowIndex, 1);
    // CellIndex counts positions in the row's item list with the continuation included, so the
    // row's only own cell has index 1 and the text "c1".
    EXPECT_EQ(model.Cells[2].CellIndex, 1);
    EXPECT_EQ(model.Cells[2].CellText, "c1");
    // The result holds indexes into the model's Cells, not positions within the row. Row 1 gives
    // 2, although the cell is item 1 there.
    EXPECT_EQ(GetRowOriginCellIndexes(model, 1), std::vector<int32_t>({ 2 }));
    EXPECT_EQ(GetRowOriginCellIndexes(model, 0), std::vector<int32_t>({ 0, 1 }));
}

TEST(TableModel, SectionRangesAreMaximalRuns)
{
    THtmlTableModel model = BuildTableModel({ Row({ Cell(0) }, 1, mtsHead), Row({ Cell(0) }), Row({ Cell(0) }),
        Row({ Cell(0) }, 1, mtsFoot), Row({ Cell(0) }) });
    // Ranges follow row order and are not merged by kind: the foot row splits the body rows into
    // two ranges. The assert also guards the indexing in the loop below.
    ASSERT_EQ(model.SectionRanges.size(), 4u);
    const int32_t expected[4][3] = { { mtsHead, 0, 0 }, { mtsBody, 1, 2 }, { mtsFoot, 3, 3 }, { mtsBody, 4, 4 } };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(model.SectionRanges[i].SectionKind, expected[i][0]);
        EXPECT_EQ(model.SectionRanges[i].StartRowIndex, expected[i][1]);
        EXPECT_EQ(model.SectionRanges[i].EndRowIndex, expected[i][2]);
    }
    EXPECT_EQ(GetTableReferenceRowIndex(model), 0);
}

TEST(TableModel, ReferenceRowAndEffectiveColumnCount)
{
    THtmlTableModel feet = BuildTableModel({ Row({ Cell(0) }, 1, mtsFoot), Row({ Cell(0) }, 1, mtsFoot) });
    // With only foot rows to choose from, the first row serves as the reference. When a body row
    // exists, as in the next model, the foot row before it is passed over.
    EXPECT_EQ(GetTableReferenceRowIndex(feet), 0);
    THtmlTableModel bodyFirst = BuildTableModel({ Row({ Cell(0) }, 1, mtsFoot), Row({ Cell(0) }, 1, mtsBody) });
    EXPECT_EQ(GetTableReferenceRowIndex(bodyFirst), 1);
    std::vector<THtmlLayoutCell> cells;
    for (int32_t c = 0; c < 120; ++c)
        cells.push_back(Cell(c));
    THtmlTableModel wide = BuildTableModel({ Row(cells) });
    EXPECT_EQ(wide.ColumnCount, 120);
    // The effective count is capped at 96 while ColumnCount keeps the full 120. The next check
    // shows that a row index past the end gives the same answer.
    EXPECT_EQ(GetEffectiveColumnCount(wide, 0), 96);
    EXPECT_EQ(GetEffectiveColumnCount(wide, 200), 96);
}

TEST(TableModel, OutOfRangeQueriesAnswerFalseOrEmpty)
{
    THtmlTableModel model = BuildTableModel({ Row({ Cell(0), Cell(1) }) });
    THtmlTableModelSlot slot;
    // Set beforehand so that the check after the failed query proves the query resets its output
    // instead of leaving old values in it.
    slot.Occupied = true;
    EXPECT_FALSE(TryGetTableModelSlot(model, -1, 0, slot));
    EXPECT_FALSE(slot.Occupied);
    EXPECT_FALSE(TryGetTableModelSlot(model, 1, 0, slot));
    EXPECT_FALSE(TryGetTableModelSlot(model, 0, 2, slot));
    EXPECT_TRUE(GetRowOriginCellIndexes(model, 5).empty());
}

// Blocks that do not come from the layout may carry any numbers: spans and columns are
// clamped and the grid stays bounded.
TEST(TableModel, HostileSpansAndColumnsAreClamped)
{
    // The three cells of the first row become model cells 0, 1 and 2; the checks below use these
    // numbers. Cell 2 is the one with the negative column and negative row span.
    THtmlTableModel model = BuildTableModel({ Row({ Cell(0, INT_MAX, INT_MAX), Cell(INT_MAX - 1, INT_MAX), Cell(-7, 3, -4) }),
        Row({ Cell(0, 2000000000) }), Row({ Cell(5) }) });
    EXPECT_EQ(model.ColumnCount, MaxTableModelColumns);
    EXPECT_EQ(model.Slots.size(), 3u * static_cast<size_t>(MaxTableModelColumns));
    ASSERT_EQ(model.Cells.size(), 5u);
    EXPECT_EQ(model.Cells[0].LastRowIndex, 2);
    EXPECT_EQ(model.Cells[2].LastRowIndex, 0); // a negative row span reads as 1
    // the first cell covers 96 columns at most
    THtmlTableModelSlot slot;
    ASSERT_TRUE(TryGetTableModelSlot(model, 0, 95, slot));
    EXPECT_EQ(slot.ModelCellIndex, 0);
    // Fails only if cell 0 owns column 96. A free slot passes, and so does a slot held by another
    // cell.
    EXPECT_FALSE(TryGetTableModelSlot(model, 0, 96, slot) && slot.ModelCellIndex == 0);
    // a negative column writes nothing
    for (const THtmlTableModelSlot& each : model.Slots)
        EXPECT_NE(each.Occupied ? each.ModelCellIndex : -1, 2);
}

// --- Random tables laid out by the engine ----------------------------------------------

std::string RandomTable(std::mt19937& ARandom)
{
    auto pick = [&](int ALow, int AHigh) { return std::uniform_int_distribution<int>(ALow, AHigh)(ARandom); };
    std::string html = "<table>";
    const int sections = pick(1, 3);
    int label = 0;
    for (int s = 0; s < sections; ++s) {
        // The second draw happens only if the first one misses, so a section is a head in 20% of
        // cases, a foot in 16% and a body in 64%. Order is free, so a foot may precede a body.
        const char* tag = pick(0, 4) == 0 ? "thead" : pick(0, 4) == 0 ? "tfoot" : "tbody";
        html += std::string("<") + tag + ">";
        const int rows = pick(1, 6);
        for (int r = 0; r < rows; ++r) {
            html += "<tr>";
            const int cells = pick(1, 5);
            for (int c = 0; c < cells; ++c) {
                html += "<td";
                // About one cell in four gets the attribute. The range starts at 0, so zero spans
                // reach the engine as well.
                if (pick(0, 3) == 0)
                    html += " colspan=" + std::to_string(pick(0, 5));
                if (pick(0, 3) == 0)
                    html += " rowspan=" + std::to_string(pick(0, 5));
                html += ">x" + std::to_string(label++) + "</td>";
            }
            html += "</tr>";
        }
        html += std::string("</") + tag + ">";
    }
    return html + "</table>";
}

// Checks a model against the rows it was built from. A failed ASSERT leaves only this function, so
// the caller goes on to the next table.
void ExpectModelInvariants(const std::vector<THtmlLayoutBlock>& ARows, const THtmlTableModel& AModel, const std::string& AHtml)
{
    // Adds the table's markup to each failure message, which is how a failing random table can be
    // found again.
    SCOPED_TRACE(AHtml);
    const size_t rows = ARows.size();
    ASSERT_EQ(AModel.Rows.size(), rows);
    ASSERT_EQ(AModel.RowOffsets.size(), rows);
    ASSERT_GE(AModel.ColumnCount, 1);
    ASSERT_EQ(AModel.Slots.size(), rows * static_cast<size_t>(AModel.ColumnCount));
    // Slots lie row after row: with 3 columns, row 2 starts at slot 6.
    for (size_t r = 0; r < rows; ++r)
        EXPECT_EQ(AModel.RowOffsets[r], static_cast<int32_t>(r) * AModel.ColumnCount);
    size_t ownCells = 0;
    for (const THtmlLayoutBlock& row : ARows)
        for (const THtmlLayoutCell& cell : row.Table().CellItems)
            ownCells += cell.IsSpanContinuation ? 0 : 1;
    EXPECT_EQ(AModel.Cells.size(), ownCells);
    for (size_t i = 0; i < AModel.Slots.size(); ++i) {
        const THtmlTableModelSlot& slot = AModel.Slots[i];
        if (!slot.Occupied)
            continue;
        ASSERT_GE(slot.ModelCellIndex, 0);
        ASSERT_LT(static_cast<size_t>(slot.ModelCellIndex), AModel.Cells.size());
        const THtmlTableModelCell& cell = AModel.Cells[static_cast<size_t>(slot.ModelCellIndex)];
        // With 3 columns, slot 7 is row 2, column 1. The division relies on the earlier assert
        // that there is at least one column.
        EXPECT_EQ(slot.RowIndex, static_cast<int32_t>(i) / AModel.ColumnCount);
        EXPECT_EQ(slot.ColumnIndex, static_cast<int32_t>(i) % AModel.ColumnCount);
        EXPECT_GE(slot.RowIndex, cell.RowIndex);
        EXPECT_LE(slot.RowIndex, cell.LastRowIndex);
        EXPECT_GE(slot.ColumnIndex, cell.ColumnIndex);
        // The column end is exclusive, whereas LastRowIndex above is inclusive. A column span
        // below 1 counts as 1.
        EXPECT_LT(slot.ColumnIndex, cell.ColumnIndex + std::max(1, cell.Cell.ColSpan));
        EXPECT_EQ(slot.CellIndex, cell.CellIndex);
    }
    for (size_t m = 0; m < AModel.Cells.size(); ++m) {
        const THtmlTableModelCell& cell = AModel.Cells[m];
        EXPECT_GE(cell.LastRowIndex, cell.RowIndex);
        EXPECT_LT(cell.LastRowIndex, static_cast<int32_t>(rows));
        EXPECT_FALSE(cell.Cell.IsSpanContinuation);
        THtmlTableModelSlot slot;
        // A cell that starts outside the grid has no origin slot to look up.
        if (cell.ColumnIndex >= 0 && cell.ColumnIndex < AModel.ColumnCount) {
            ASSERT_TRUE(TryGetTableModelSlot(AModel, cell.RowIndex, cell.ColumnIndex, slot));
            EXPECT_TRUE(slot.IsOrigin);
            EXPECT_EQ(slot.ModelCellIndex, static_cast<int32_t>(m));
        }
    }
    // Calling front or back on an empty vector is undefined, so this has to stop the function.
    ASSERT_FALSE(AModel.SectionRanges.empty());
    EXPECT_EQ(AModel.SectionRanges.front().StartRowIndex, 0);
    EXPECT_EQ(AModel.SectionRanges.back().EndRowIndex, static_cast<int32_t>(rows) - 1);
    for (size_t i = 0; i < AModel.SectionRanges.size(); ++i) {
        const THtmlTableModelSectionRange& range = AModel.SectionRanges[i];
        for (int32_t r = range.StartRowIndex; r <= range.EndRowIndex; ++r)
            EXPECT_EQ(AModel.Rows[static_cast<size_t>(r)].SectionKind, range.SectionKind);
        // Ranges that touch and differ in kind, together with the first and last row checked
        // above, cover each row exactly once in runs that can't be extended.
        if (i > 0) {
            EXPECT_EQ(range.StartRowIndex, AModel.SectionRanges[i - 1].EndRowIndex + 1);
            EXPECT_NE(range.SectionKind, AModel.SectionRanges[i - 1].SectionKind);
        }
    }
}

TEST(TableModel, InvariantsHoldOnRandomTables)
{
    // The fixed seed repeats the same tables on each run. The distribution's algorithm is left to
    // the standard library, so another library may produce different ones.
    std::mt19937 random(20261216);
    int tables = 0;
    // A few tables of one column come out as template sections (containers, no rows);
    // more rounds than checked tables leave enough tables with rows.
    for (int round = 0; round < 165; ++round) {
        const std::string html = RandomTable(random);
        const THtmlLayoutBlocks blocks = BuildHtmlLayout("<html><body>" + html + "</body></html>", 800);
        for (size_t i = 0; i < blocks.size(); ++i) {
            // Goes on only at the first row block of a run with the same key, so a table is
            // checked once and not again from each later row. The test for i > 0 protects the look
            // back.
            if (blocks[i].Kind != mlbTableRow || (i > 0 && blocks[i - 1].Kind == mlbTableRow && blocks[i - 1].TableKey == blocks[i].TableKey))
                continue;
            const std::vector<THtmlLayoutBlock> rows = CollectTableRowBlocks(blocks, i);
            ExpectModelInvariants(rows, BuildTableModel(rows), html);
            ++tables;
        }
    }
    // Keeps the test from passing with few or no tables checked. The 165 rounds leave room for 15
    // that yield no rows.
    EXPECT_GE(tables, 150);
}

}
