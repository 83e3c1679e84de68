// The table cells dialog's logic without a window: the panel of the selected cell, sizes,
// formats, spans, and rows and columns inserted and deleted with their sizes.

#include "velReport/Designer/TableCellsEditor.h"

#include <gtest/gtest.h>

using namespace velReport;

namespace {

// Three rows of 6, 9 and 12 mm, three columns of 20, 30 and 40 mm, each cell named by its
// place ("r1c2").
std::string TableCellsSample()
{
    TvrTableObject table;
    table.SetRowCount(3);
    table.SetColCount(3);
    table.RowHeights = {6000, 9000, 12000};
    table.ColWidths = {20000, 30000, 40000};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            table.SetCell(r, c, TvrTableCell::Create("r" + std::to_string(r) + "c" + std::to_string(c)));
    return table.CellsToText();
}

std::vector<std::string> TableColumnTexts(const TvrTableObject& ATable, int ACol)
{
    std::vector<std::string> texts;
    for (int r = 0; r < ATable.RowCount(); ++r)
        texts.push_back(ATable.GetCell(r, ACol).Text);
    return texts;
}

std::vector<std::string> TableRowTexts(const TvrTableObject& ATable, int ARow)
{
    std::vector<std::string> texts;
    for (int c = 0; c < ATable.ColCount(); ++c)
        texts.push_back(ATable.GetCell(ARow, c).Text);
    return texts;
}

// Each test gets a fresh Editor over the sample. It is constructed with the fixture, before SetUp
// sets the number settings.
class TableCellsLogic : public ::testing::Test {
protected:
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
    TvrTableCellsEditor Editor {TableCellsSample()};
};

} // namespace

TEST_F(TableCellsLogic, ANewRowTakesTheSelectedRowsHeightAndTheRowsBelowKeepTheirs)
{
    Editor.SelectCell(0, 1);
    Editor.InsertRow();
    // Refers to the editor's own table, so it also shows the second insertion below.
    const TvrTableObject& table = Editor.Table();
    EXPECT_EQ(TableColumnTexts(table, 0), (std::vector<std::string> {"r0c0", "", "r1c0", "r2c0"}));
    // Each row keeps its height where its content went; the new one has the selected row's.
    EXPECT_EQ(table.RowHeights, (std::vector<TvrLength> {6000, 6000, 9000, 12000}));
    // The selection moves to the new row and keeps its column.
    EXPECT_EQ(Editor.Row(), 1);
    EXPECT_EQ(Editor.Col(), 1);
    // On the last row it appends.
    Editor.SelectCell(3, 0);
    Editor.InsertRow();
    EXPECT_EQ(TableColumnTexts(table, 0), (std::vector<std::string> {"r0c0", "", "r1c0", "r2c0", ""}));
    // Row 3 now holds "r2c0" with 12000, and the appended row copies that height.
    EXPECT_EQ(table.RowHeights.back(), 12000);
    EXPECT_EQ(Editor.Row(), 4);
}

TEST_F(TableCellsLogic, ANewColumnTakesTheSelectedColumnsWidthAndTheColumnsRightKeepTheirs)
{
    Editor.SelectCell(2, 0);
    Editor.InsertColumn();
    const TvrTableObject& table = Editor.Table();
    EXPECT_EQ(TableRowTexts(table, 0), (std::vector<std::string> {"r0c0", "", "r0c1", "r0c2"}));
    // Column 0 is selected, so its 20000 appears twice and the 30000 and 40000 move right with
    // their texts.
    EXPECT_EQ(table.ColWidths, (std::vector<TvrLength> {20000, 20000, 30000, 40000}));
    EXPECT_EQ(Editor.Col(), 1);
    EXPECT_EQ(Editor.Row(), 2);
}

TEST_F(TableCellsLogic, DeletingRemovesTheSizeAtItsPlaceAndTheLastOneStays)
{
    Editor.SelectCell(1, 2);
    Editor.DeleteRow();
    EXPECT_EQ(TableColumnTexts(Editor.Table(), 0), (std::vector<std::string> {"r0c0", "r2c0"}));
    EXPECT_EQ(Editor.Table().RowHeights, (std::vector<TvrLength> {6000, 12000}));
    // Column 2 is still selected and is the last one; once it is gone the selection falls back to
    // column 1.
    Editor.DeleteColumn();
    EXPECT_EQ(TableRowTexts(Editor.Table(), 0), (std::vector<std::string> {"r0c0", "r0c1"}));
    EXPECT_EQ(Editor.Table().ColWidths, (std::vector<TvrLength> {20000, 30000}));
    EXPECT_EQ(Editor.Col(), 1);
    // Two rows and two columns are left, so the second call of each pair meets the last one and
    // must change nothing. With the selection on index 1, it is "r0c0" that remains.
    Editor.DeleteRow();
    Editor.DeleteRow();
    Editor.DeleteColumn();
    Editor.DeleteColumn();
    EXPECT_EQ(Editor.Table().RowCount(), 1);
    EXPECT_EQ(Editor.Table().ColCount(), 1);
    EXPECT_EQ(Editor.Table().GetCell(0, 0).Text, "r0c0");
}

TEST_F(TableCellsLogic, WidthsAndHeightsInRangeAreTakenAndOthersKept)
{
    struct TSizeCase {
        std::string Width;
        std::string Height;
        TvrLength ExpectedWidth;
        TvrLength ExpectedHeight;
    };
    // The cases run in order on one cell, so a refused value is expected to leave the size of the
    // case before. Widths from 1 to 500 mm and heights from 1 to 200 mm are taken, limits
    // included: "0,5", "600" and "201" are refused, " 500 " and "200" are not. Width and height
    // are judged apart: in the last case "1e2" gives 100000 while "5x" leaves the height at 1000.
    const TSizeCase cases[] = {{"12,5", "7.25", 12500, 7250}, {"0,5", "0", 12500, 7250}, {"600", "201", 12500, 7250}, {"abc", "", 12500, 7250},
        {" 500 ", "200", 500000, 200000}, {"1", "1,0", 1000, 1000}, {"1e2", "5x", 100000, 1000}};
    Editor.SelectCell(1, 1);
    for (const TSizeCase& c : cases) {
        Editor.StoreSizes(c.Width, c.Height);
        EXPECT_EQ(Editor.Table().ColWidths[1], c.ExpectedWidth) << c.Width;
        EXPECT_EQ(Editor.Table().RowHeights[1], c.ExpectedHeight) << c.Height;
    }
    Editor.StoreSizes("12,5", "7,25");
    EXPECT_EQ(Editor.Panel().Width, "12,5");
    EXPECT_EQ(Editor.Panel().Height, "7,25");
}

TEST_F(TableCellsLogic, SpansAreLimitedToTheColumnsToTheRight)
{
    struct TSpanCase {
        int Col;
        std::string Span;
        int Expected;
    };
    // The limit is the column count less the cell's column: 3 - 2 = 1 for column 2 and 3 - 0 = 3
    // for column 0. Zero, a negative number and a word all end as 1.
    for (const TSpanCase& c : {TSpanCase {2, "99", 1}, TSpanCase {0, "99", 3}, TSpanCase {0, " 2 ", 2}, TSpanCase {1, "0", 1},
             TSpanCase {1, "zwei", 1}, TSpanCase {1, "-4", 1}}) {
        Editor.SelectCell(0, c.Col);
        Editor.StoreFormat(0, false, false, 0, c.Span);
        EXPECT_EQ(Editor.Table().GetCell(0, c.Col).ColSpan, c.Expected) << c.Col << " " << c.Span;
    }
}

TEST_F(TableCellsLogic, ThePanelShowsTheCellAndAJustifiedCellBecomesLeftAligned)
{
    TvrTableObject table;
    table.CellsFromText(TableCellsSample());
    // A cell with values the panel cannot show as they are: justified text, a colour with alpha 0
    // and a span of 0. They appear as alignment index 0, no fill and "1".
    TvrTableCell cell = TvrTableCell::Create("Summe");
    cell.Align = haJustify;
    cell.FillColor = 0x00FF0000u;
    cell.ColSpan = 0;
    table.SetCell(1, 2, cell);
    TvrTableCellsEditor editor(table.CellsToText());
    // Outside the 3 by 3 table, so the selection is held at the last cell, row 3 and column 3 as
    // shown.
    editor.SelectCell(7, 9);
    TvrTableCellPanel panel = editor.Panel();
    EXPECT_EQ(panel.Info, "Zelle Zeile 3, Spalte 3");
    editor.SelectCell(1, 2);
    panel = editor.Panel();
    EXPECT_EQ(panel.Info, "Zelle Zeile 2, Spalte 3");
    EXPECT_EQ(panel.Width, "40");
    EXPECT_EQ(panel.Height, "9");
    EXPECT_EQ(panel.AlignIndex, 0);
    // Alpha 0 is no fill: unticked, and the swatch shows the light grey.
    EXPECT_FALSE(panel.UseFill);
    EXPECT_EQ(panel.Fill, 0xFFE8ECF1u);
    EXPECT_EQ(panel.Span, "1");
    // Any format change stores the shown alignment; ticking the fill stores the grey.
    editor.StoreFormat(panel.AlignIndex, true, true, panel.Fill, panel.Span);
    const TvrTableCell stored = editor.Table().GetCell(1, 2);
    EXPECT_EQ(stored.Align, haLeft);
    EXPECT_TRUE(stored.Bold);
    EXPECT_EQ(stored.FillColor, 0xFFE8ECF1u);
    EXPECT_EQ(stored.ColSpan, 1);
    editor.StoreText(1, 2, "Summe [SUM(Kunden.Umsatz)]");
    EXPECT_EQ(editor.Table().GetCell(1, 2).Text, "Summe [SUM(Kunden.Umsatz)]");
    // The result reads back.
    TvrTableObject back;
    back.CellsFromText(editor.ResultJson());
    EXPECT_EQ(back.GetCell(1, 2).Text, "Summe [SUM(Kunden.Umsatz)]");
}

TEST(TableCellsNumbers, DialogNumbersReadCommasAndIgnoreTheLocale)
{
    VrSetNumberSettings(VrGermanNumberSettings());
    struct TNumberCase {
        const char* Text;
        bool Ok;
        double Value;
    };
    // A comma or a point serves as the decimal sign, but not both in one number, so "1.234,5" is
    // refused instead of being read as thousands. Blanks around the number are allowed, other text
    // after it is not. The value is compared only where reading succeeds.
    for (const TNumberCase& c : {TNumberCase {"12,5", true, 12.5}, TNumberCase {" 0.5 ", true, 0.5}, TNumberCase {"+3", true, 3},
             TNumberCase {"1.234,5", false, 0}, TNumberCase {"", false, 0}, TNumberCase {"nan", false, 0}, TNumberCase {"7 mm", false, 0}}) {
        double value = 0;
        EXPECT_EQ(VrTryParseDialogNumber(c.Text, value), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        }
    }
    EXPECT_EQ(VrFormatDialogNumber(0.5), "0,5");
    EXPECT_EQ(VrFormatDialogNumber(63.5), "63,5");
    EXPECT_EQ(VrFormatDialogNumber(70), "70");
    // Two decimals, with halves rounded up as typed: the double nearest to 1.005 lies slightly
    // below it, so plain rounding of the binary value would give "1,00". Trailing zeros are
    // dropped, as with "70" above.
    EXPECT_EQ(VrFormatDialogNumber(1.005), "1,01");
}
