// The table grid pass: slots per row and column, spans from rows above, the column and
// row clamps, and the row span read from a cell element.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/TableGridSlots.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

THtmlLayoutCell Cell(int AColumn, int AColSpan = 1, int ARowSpan = 1)
{
    THtmlLayoutCell cell;
    cell.ColumnIndex = AColumn;
    cell.ColSpan = AColSpan;
    cell.RowSpan = ARowSpan;
    return cell;
}

THtmlLayoutBlock GridRow(const std::string& AKey, std::vector<THtmlLayoutCell> ACells, int AColumns = 0)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.TableKey = AKey;
    row.MutableTable().TableColumnCount = AColumns;
    row.MutableTable().CellItems = std::move(ACells);
    row.MutableTable().Cells.resize(row.Table().CellItems.size());
    return row;
}

void ExpectSlot(const THtmlLayoutTableGridSlot& ASlot, bool AOrigin, int ARow, int AColumn, int ACell)
{
    EXPECT_TRUE(ASlot.Occupied);
    EXPECT_EQ(ASlot.IsOrigin, AOrigin);
    EXPECT_EQ(ASlot.OriginRowIndex, ARow);
    EXPECT_EQ(ASlot.OriginColumnIndex, AColumn);
    EXPECT_EQ(ASlot.OriginCellIndex, ACell);
}

TEST(LayoutTableGrid, RowSpanFromAboveAndOwnCell)
{
    THtmlLayoutBlocks blocks { GridRow("t", { Cell(0, 1, 2) }), GridRow("t", { Cell(1) }) };
    AssignTableGridSlots(blocks);
    for (const auto& row : blocks) {
        EXPECT_EQ(row.Table().TableRowCount, 2);
        EXPECT_EQ(row.Table().TableColumnCount, 2);
        ASSERT_EQ(row.Table().TableGridSlots.size(), 2u);
    }
    ExpectSlot(blocks[0].Table().TableGridSlots[0], true, 0, 0, 0);
    EXPECT_FALSE(blocks[0].Table().TableGridSlots[1].Occupied);
    ExpectSlot(blocks[1].Table().TableGridSlots[0], false, 0, 0, 0);
    ExpectSlot(blocks[1].Table().TableGridSlots[1], true, 1, 1, 0);
    EXPECT_EQ(blocks[1].Table().TableRowIndex, 1);
}

TEST(LayoutTableGrid, ColumnClamps)
{
    // A span of 3 at column 95 of 96 covers only column 95; 120 columns count as 96.
    THtmlLayoutBlocks blocks { GridRow("t", { Cell(95, 3) }, 120) };
    AssignTableGridSlots(blocks);
    EXPECT_EQ(blocks[0].Table().TableColumnCount, 96);
    ASSERT_EQ(blocks[0].Table().TableGridSlots.size(), 96u);
    ExpectSlot(blocks[0].Table().TableGridSlots[95], true, 0, 95, 0);
    EXPECT_FALSE(blocks[0].Table().TableGridSlots[94].Occupied);
    // Colspan 200 spans all 96 columns.
    THtmlLayoutBlocks wide { GridRow("w", { Cell(0, 200) }) };
    AssignTableGridSlots(wide);
    EXPECT_EQ(wide[0].Table().TableColumnCount, 96);
    ExpectSlot(wide[0].Table().TableGridSlots[95], false, 0, 0, 0);
}

TEST(LayoutTableGrid, GroupsAndContinuations)
{
    THtmlLayoutCell continuation = Cell(0);
    continuation.IsSpanContinuation = true;
    THtmlLayoutBlock paragraph;
    THtmlLayoutBlocks blocks { GridRow("a", { Cell(0, 1, 5) }), GridRow("A", { Cell(1) }), GridRow("a", { continuation, Cell(1) }),
        paragraph, GridRow(" ", { Cell(0) }), GridRow("b", { Cell(0), Cell(1), Cell(2) }), GridRow("b", { Cell(0) }) };
    AssignTableGridSlots(blocks);
    // Keys equal up to case form one table of three rows; the span of 5 ends with it.
    EXPECT_EQ(blocks[0].Table().TableRowCount, 3);
    EXPECT_EQ(blocks[2].Table().TableRowIndex, 2);
    ExpectSlot(blocks[2].Table().TableGridSlots[0], false, 0, 0, 0);
    // A blank key is no table: the row keeps its fields.
    EXPECT_TRUE(blocks[4].Table().TableGridSlots.empty());
    EXPECT_EQ(blocks[4].Table().TableRowCount, 0);
    // A short row takes the table's widest column count; slots past its cell are free.
    EXPECT_EQ(blocks[6].Table().TableColumnCount, 3);
    ASSERT_EQ(blocks[6].Table().TableGridSlots.size(), 3u);
    EXPECT_FALSE(blocks[6].Table().TableGridSlots[1].Occupied);
    EXPECT_FALSE(blocks[6].Table().TableGridSlots[2].Occupied);
}

TEST(LayoutTableGrid, RowSpanOfACellElement)
{
    auto root = ParseHtmlTreeLight("<table><tbody><tr><td>a</td></tr><tr><td id=\"zero\" rowspan=\"0\">b</td>"
                                   "<td id=\"big\" rowspan=\"500\">c</td><td id=\"neg\" rowspan=\"-2\">d</td>"
                                   "<td id=\"text\" rowspan=\"x\">e</td><td id=\"two\" rowspan=\"2\">f</td></tr>"
                                   "<tr><td>g</td></tr><tr><td>h</td></tr><tr><td>i</td></tr></tbody>"
                                   "<tbody><tr><td>next section</td></tr></tbody></table>");
    auto cell = [&](const char* AId) { return HtmlViewerTests::FindElementById(root.get(), AId); };
    // The second of five rows: four rows to the end of the section.
    EXPECT_EQ(GetCellRowSpan(cell("zero")), 4);
    EXPECT_EQ(GetCellRowSpan(cell("big")), 4);
    EXPECT_EQ(GetCellRowSpan(cell("neg")), 1);
    EXPECT_EQ(GetCellRowSpan(cell("text")), 1);
    EXPECT_EQ(GetCellRowSpan(cell("two")), 2);
    EXPECT_EQ(GetCellRowSpan(nullptr), 1);
    THtmlNode stray(hnElement);
    stray.TagName = "td";
    EXPECT_EQ(GetCellRowSpan(&stray), 1);
    EXPECT_EQ(ClampRowSpan(500), 128);
    EXPECT_EQ(ClampColumnSpan(0), 1);
}

}
