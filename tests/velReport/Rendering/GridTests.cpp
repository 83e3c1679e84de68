// Grids of cells: span widths, scaled sizes, the items of each cell and the two builders.

#include "velReport/Rendering/Grid.h"

#include "velReport/Objects/DataObjects.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace velReport;

namespace {

// One line per item: kind, box, fill, stroke and (for texts) text and alignment.
std::string GridItemsDump(const std::vector<TvrDrawItem>& AItems)
{
    // The buffer holds only the kind, numbers and colours; the text is appended to the string
    // separately, so a long one can't be cut off. The casts match the lengths to the %lld in the
    // format.
    std::string out;
    char buffer[160];
    for (const TvrDrawItem& item : AItems) {
        std::snprintf(buffer, sizeof buffer, "%s %lld,%lld %lldx%lld fill %08X stroke %08X/%lld", VrDrawKindKey(item.Kind).c_str(),
            static_cast<long long>(item.Left), static_cast<long long>(item.Top), static_cast<long long>(item.Width),
            static_cast<long long>(item.Height), item.FillColor, item.StrokeColor, static_cast<long long>(item.StrokeWidth));
        out += buffer;
        if (item.Kind == vdkText)
            out += " \"" + item.Text + "\" " + VrHAlignKey(item.Align) + (item.Bold ? " bold" : "");
        out += "\n";
    }
    return out;
}

// Widths grow from 10000 to 40000, so a wrong set of covered columns changes the sum. Only the
// second cell gets the span. The row keeps its four cells even if "c" and "d" end up covered.
TvrGrid GridOfFourColumns(int ASpan)
{
    TvrGrid grid;
    grid.ColWidths = {10000, 20000, 30000, 40000};
    grid.Style.BorderWidth = 200;
    grid.Style.BorderColor = 0xFF808080u;
    grid.Style.Padding = 1000;
    std::vector<TvrGridCell> row;
    for (const char* text : {"a", "b", "c", "d"})
        row.push_back(VrNewGridCell(text, haLeft, false, VrColorTransparentWhite));
    row[1].ColSpan = ASpan;
    grid.AddRow(row, 6000);
    return grid;
}

} // namespace

TEST(ReportGrid, SpanningCellDrawsOneFrameOverTheColumnsItCovers)
{
    struct Case {
        int Span;
        TvrLength Width;
        const char* Dump;
    };
    // From the second column, a span of 3 covers 20000 + 30000 + 40000 = 90000. The text loses the
    // padding of 1000 on both sides, which gives 88000 x 4000 at 11000,1000, while the frame keeps
    // the full 90000 x 6000. Covered cells give no items at all. A span of 0 counts as 1, so all
    // four cells are drawn.
    const Case cases[] = {
        {3, 90000,
            "text 1000,1000 8000x4000 fill 00000000 stroke 00000000/0 \"a\" left\n"
            "rect 0,0 10000x6000 fill 00000000 stroke FF808080/200\n"
            "text 11000,1000 88000x4000 fill 00000000 stroke 00000000/0 \"b\" left\n"
            "rect 10000,0 90000x6000 fill 00000000 stroke FF808080/200\n"},
        // Five columns from the second stop at the last one.
        {5, 90000,
            "text 1000,1000 8000x4000 fill 00000000 stroke 00000000/0 \"a\" left\n"
            "rect 0,0 10000x6000 fill 00000000 stroke FF808080/200\n"
            "text 11000,1000 88000x4000 fill 00000000 stroke 00000000/0 \"b\" left\n"
            "rect 10000,0 90000x6000 fill 00000000 stroke FF808080/200\n"},
        {0, 20000,
            "text 1000,1000 8000x4000 fill 00000000 stroke 00000000/0 \"a\" left\n"
            "rect 0,0 10000x6000 fill 00000000 stroke FF808080/200\n"
            "text 11000,1000 18000x4000 fill 00000000 stroke 00000000/0 \"b\" left\n"
            "rect 10000,0 20000x6000 fill 00000000 stroke FF808080/200\n"
            "text 31000,1000 28000x4000 fill 00000000 stroke 00000000/0 \"c\" left\n"
            "rect 30000,0 30000x6000 fill 00000000 stroke FF808080/200\n"
            "text 61000,1000 38000x4000 fill 00000000 stroke 00000000/0 \"d\" left\n"
            "rect 60000,0 40000x6000 fill 00000000 stroke FF808080/200\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Span);
        TvrGrid grid = GridOfFourColumns(c.Span);
        EXPECT_EQ(grid.SpanWidth(0, 1), c.Width);
        // Emit appends to the list the caller passes in, so every case needs an empty one.
        std::vector<TvrDrawItem> items;
        grid.Emit(0, 0, "Tabelle1", items);
        EXPECT_EQ(GridItemsDump(items), c.Dump);
        for (const TvrDrawItem& item : items)
            EXPECT_EQ(item.Source, "Tabelle1");
    }
    TvrGrid grid = GridOfFourColumns(1);
    // Column 4 is one past the last and -1 lies before the first; both give width 0 instead of
    // reading outside the widths.
    EXPECT_EQ(grid.SpanWidth(0, 4), 0);
    EXPECT_EQ(grid.SpanWidth(0, -1), 0);
}

// The order decides what covers what: the fill lies under the text and the frame is drawn last,
// over the edges of both. Fill and frame are separate rectangles, the first without a stroke, the
// second without a fill. For the fill colour it is the alpha that counts: 0x00FF0000 has full red
// but alpha 0, so no rectangle is made.
TEST(ReportGrid, ItemsComeInTheOrderFillTextFrameAndEmptyCellsGiveOnlyWhatShows)
{
    struct Case {
        const char* Name;
        std::string Text;
        TvrColor Fill;
        TvrLength Border;
        const char* Dump;
    };
    const Case cases[] = {
        {"filled text", "x", 0xFFE8ECF1u, 200,
            "rect 5000,7000 10000x6000 fill FFE8ECF1 stroke 00000000/0\n"
            "text 6000,8000 8000x4000 fill 00000000 stroke 00000000/0 \"x\" center bold\n"
            "rect 5000,7000 10000x6000 fill 00000000 stroke FF808080/200\n"},
        {"empty, transparent", "", VrColorTransparentWhite, 200, "rect 5000,7000 10000x6000 fill 00000000 stroke FF808080/200\n"},
        {"empty, no border", "", VrColorTransparentWhite, 0, ""},
        {"fill without alpha", "", 0x00FF0000u, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TvrGrid grid;
        grid.ColWidths = {10000};
        grid.Style.BorderWidth = c.Border;
        grid.Style.BorderColor = 0xFF808080u;
        grid.Style.Padding = 1000;
        grid.AddRow({VrNewGridCell(c.Text, haCenter, true, c.Fill)}, 6000);
        std::vector<TvrDrawItem> items;
        // The origin is added to every box: the frame starts at 5000,7000 and the text, moved in
        // by the padding, at 6000,8000.
        grid.Emit(5000, 7000, "T", items);
        EXPECT_EQ(GridItemsDump(items), c.Dump);
    }
}

// The second row has one cell for three columns, and the missing ones are not filled up with empty
// cells. Without border, fill or padding each cell gives just its text, so three items are
// expected, and the third starts exactly at the height of the first row.
TEST(ReportGrid, RowsStopAtTheirLastCellAndTheHeightIsTheSumOfRows)
{
    TvrGrid grid;
    grid.ColWidths = {10000, 10000, 10000};
    grid.AddRow({VrNewGridCell("a", haLeft, false, 0), VrNewGridCell("b", haLeft, false, 0)}, 5000);
    grid.AddRow({VrNewGridCell("c", haLeft, false, 0)}, 7000);
    std::vector<TvrDrawItem> items;
    grid.Emit(0, 0, "T", items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].Text, "c");
    EXPECT_EQ(items[2].Top, 5000);
    EXPECT_EQ(grid.TotalHeight(), 12000);
}

// In the narrow cell the padding is larger than the room: 1500 - 2 * 1000 = -500 and 1800 - 2 *
// 1000 = -200, both raised to 0. The wide one keeps 30000 - 2000 = 28000.
TEST(ReportGrid, CellItemIsAWrappingTextInsideThePaddingAndNeverNegative)
{
    TvrGrid grid;
    grid.ColWidths = {1500, 30000};
    grid.Style.Padding = 1000;
    grid.Style.FontFamily = "DejaVu Sans";
    grid.Style.FontSize = 11;
    grid.Style.TextColor = 0xFF112233u;
    TvrGridCell cell = VrNewGridCell("schmal", haRight, true, 0);
    cell.VAlign = vaBottom;
    grid.AddRow({cell, VrNewGridCell("breit", haLeft, false, 0)}, 1800);
    const TvrDrawItem narrow = grid.CellItem(0, 0);
    EXPECT_EQ(narrow.Kind, vdkText);
    EXPECT_EQ(narrow.Width, 0);
    EXPECT_EQ(narrow.Height, 0);
    // CellItem gives size and style only. Left and Top stay 0 in spite of the padding; Emit is
    // what puts the item in its place.
    EXPECT_EQ(narrow.Left, 0);
    EXPECT_EQ(narrow.Top, 0);
    EXPECT_TRUE(narrow.WordWrap);
    EXPECT_TRUE(narrow.Bold);
    EXPECT_EQ(narrow.Align, haRight);
    EXPECT_EQ(narrow.VAlign, vaBottom);
    EXPECT_EQ(narrow.FontFamily, "DejaVu Sans");
    EXPECT_EQ(narrow.FontSize, 11);
    EXPECT_EQ(narrow.TextColor, 0xFF112233u);
    EXPECT_EQ(grid.CellItem(0, 1).Width, 28000);
    // Defaults of a new cell, which callers rely on when they change only some of its fields.
    EXPECT_EQ(VrNewGridCell("", haLeft, false, 0).VAlign, vaCenter);
    EXPECT_EQ(VrNewGridCell("", haLeft, false, 0).ColSpan, 1);
}

// Every size but the last is its share of the total, rounded on its own, and the last takes what
// is left, so rounding errors gather there and the sum stays exact. Were the running sum rounded
// instead, four equal sizes on 10 would not give 2, 2, 2, 4.
TEST(ReportGrid, ScaledSizesAddUpExactlyAndRoundHalvesToEven)
{
    struct Case {
        std::vector<TvrLength> Sizes;
        TvrLength Total;
        std::vector<TvrLength> Expected;
    };
    // Sizes of 0 or less count as 1: {10, 0, 10} on 2100 has the sum 21, so a unit is 100 and the
    // middle entry still gets 100. In the same way {-5, 1} shares 10 equally.
    const Case cases[] = {
        {{10, 0, 10}, 2100, {1000, 100, 1000}},
        {{1, 1, 1}, 100, {33, 33, 34}},
        {{1, 3}, 2, {0, 2}},        // 0.5 goes to 0
        {{3, 1}, 2, {2, 0}},        // 1.5 goes to 2
        {{1, 1, 1, 1}, 10, {2, 2, 2, 4}},  // 2.5 goes to 2 three times
        {{-5, 1}, 10, {5, 5}},
        {{1, 1}, 0, {0, 0}},
        {{1}, 777, {777}},
        {{}, 500, {}},
    };
    for (const Case& c : cases) {
        const std::vector<TvrLength> got = VrScaleSizes(c.Sizes, c.Total);
        EXPECT_EQ(got, c.Expected) << c.Total;
        // An empty list stays empty and can't add up to its total of 500, so it is left out of the
        // sum check.
        if (!got.empty()) {
            EXPECT_EQ(std::accumulate(got.begin(), got.end(), TvrLength(0)), c.Total);
        }
    }
    // The last entry takes the rest but never goes below 0.
    EXPECT_EQ(VrScaleSizes({1, 1}, -3).back(), 0);
}

// The widths are ratios: 10 + 20 + 30 = 60 parts over 90000 make 1500 a part, hence 15000, 30000
// and 45000. The height comes from the argument and not from the object's bounds: 30000 over three
// equal rows is 10000 each, where 18000 would have given 6000.
TEST(ReportGrid, TableGridScalesTheObjectsColumnsAndRowsAndKeepsItsCells)
{
    TvrTableObject table;
    table.SetBounds(0, 0, 90000, 18000);
    table.FontFamily = "Liberation Sans";
    table.FontSize = 10;
    table.BorderWidth = 300;
    table.Padding = 500;
    table.ColWidths = {10, 20, 30};
    table.SetCell(0, 0, [] {
        TvrTableCell cell = TvrTableCell::Create("Kopf");
        cell.Bold = true;
        cell.Align = haCenter;
        cell.FillColor = 0xFFE8ECF1u;
        // A span of 0 in the table must arrive in the grid as 1.
        cell.ColSpan = 0;
        return cell;
    }());
    const TvrGrid grid = VrBuildTableGrid(table, 30000);
    EXPECT_EQ(grid.ColWidths, (std::vector<TvrLength> {15000, 30000, 45000}));
    EXPECT_EQ(grid.RowHeights, (std::vector<TvrLength> {10000, 10000, 10000}));
    ASSERT_EQ(grid.Cells.size(), 3u);
    ASSERT_EQ(grid.Cells[0].size(), 3u);
    EXPECT_EQ(grid.Cells[0][0].Text, "Kopf");
    EXPECT_TRUE(grid.Cells[0][0].Bold);
    EXPECT_EQ(grid.Cells[0][0].Align, haCenter);
    EXPECT_EQ(grid.Cells[0][0].VAlign, vaCenter);
    EXPECT_EQ(grid.Cells[0][0].FillColor, 0xFFE8ECF1u);
    EXPECT_EQ(grid.Cells[0][0].ColSpan, 1);
    EXPECT_EQ(grid.Style.FontFamily, "Liberation Sans");
    EXPECT_EQ(grid.Style.BorderWidth, 300);
    EXPECT_EQ(grid.Style.Padding, 500);
}

// RowTotals adds a column on the right and ColumnTotals adds a row at the bottom, each headed
// "Summe". The column for the row keys comes first and is there even without any keys.
TEST(ReportGrid, CrossTabGridLaysOutKeysTotalsAndTheSummeColumn)
{
    TvrCrossTabObject cross;
    cross.Corner = "Monat";
    cross.CellWidth = 12000;
    struct Case {
        const char* Name;
        std::vector<std::string> Rows;
        std::vector<std::string> Columns;
        bool RowTotals;
        bool ColumnTotals;
        std::vector<TvrLength> Widths;
        std::vector<std::string> Texts;  // row by row, "|" between rows
    };
    // The totals column is at least 16000 wide, so a cell width of 12000 gives 35000, 12000,
    // 12000, 16000 in the full case. Without row keys the header and the totals row remain;
    // without column keys only the key and its total stand side by side.
    const Case cases[] = {
        {"full", {"Jan", "Feb"}, {"Nord", "Süd"}, true, true, {35000, 12000, 12000, 16000},
            {"Monat", "Nord", "Süd", "Summe", "|", "Jan", "1", "", "1", "|", "Feb", "2", "3", "5", "|", "Summe", "3", "3", "6", "|"}},
        {"no row keys", {}, {"Nord"}, true, true, {35000, 12000, 16000},
            {"Monat", "Nord", "Summe", "|", "Summe", "3", "6", "|"}},
        {"no row keys, no column totals", {}, {"Nord"}, false, false, {35000, 12000}, {"Monat", "Nord", "|"}},
        {"no column keys", {"Jan"}, {}, true, false, {35000, 16000}, {"Monat", "Summe", "|", "Jan", "1", "|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        cross.RowTotals = c.RowTotals;
        cross.ColumnTotals = c.ColumnTotals;
        // All cases pass the same values and totals, so some get more than they have keys for; the
        // surplus is ignored. The totals are ready-made texts that the builder only places: with
        // no row keys the last row still reads 3 and 6.
        const TvrGrid grid = VrBuildCrossTabGrid(cross, c.Rows, c.Columns, {{"1", ""}, {"2", "3"}}, {"1", "5"}, {"3", "3"}, "6");
        EXPECT_EQ(grid.ColWidths, c.Widths);
        std::vector<std::string> texts;
        for (const auto& row : grid.Cells) {
            for (const TvrGridCell& cell : row)
                texts.push_back(cell.Text);
            // Marks the end of a row, so the flat list also shows where the rows break.
            texts.push_back("|");
        }
        EXPECT_EQ(texts, c.Texts);
        EXPECT_EQ(grid.RowHeights.size(), grid.Cells.size());
        for (TvrLength height : grid.RowHeights)
            EXPECT_EQ(height, cross.RowHeight);
    }
    cross.RowTotals = cross.ColumnTotals = true;
    // One key each way with both totals gives a grid of 3 x 3: row 0 is the header, [1][0] the row
    // key, [1][1] the value, [1][2] the row total and [2][2] the grand total.
    const TvrGrid grid = VrBuildCrossTabGrid(cross, {"Jan"}, {"Nord"}, {{"1"}}, {"1"}, {"1"}, "1");
    EXPECT_EQ(grid.Style.BorderWidth, 200);
    EXPECT_EQ(grid.Style.Padding, 1000);
    EXPECT_EQ(grid.Style.TextColor, VrColorBlack);
    // Header cells: bold, filled; data cells: right, plain, unfilled; totals bold.
    EXPECT_EQ(grid.Cells[0][1].Align, haCenter);
    EXPECT_EQ(grid.Cells[0][1].FillColor, cross.HeaderFill);
    EXPECT_EQ(grid.Cells[1][0].Align, haLeft);
    EXPECT_TRUE(grid.Cells[1][0].Bold);
    EXPECT_EQ(grid.Cells[1][1].Align, haRight);
    EXPECT_FALSE(grid.Cells[1][1].Bold);
    EXPECT_EQ(grid.Cells[1][1].FillColor, VrColorTransparentWhite);
    // A row total is bold but keeps the plain background of its data row; only the totals row at
    // the bottom takes the header fill, including the grand total in its last cell.
    EXPECT_TRUE(grid.Cells[1][2].Bold);
    EXPECT_EQ(grid.Cells[1][2].FillColor, VrColorTransparentWhite);
    EXPECT_EQ(grid.Cells[2][2].FillColor, cross.HeaderFill);
    // A cell width above 16 mm is kept for the totals column.
    cross.CellWidth = 20000;
    // Both totals are still switched on, so the last column is the totals column even without keys
    // or values. The larger of 20000 and 16000 wins.
    EXPECT_EQ(VrBuildCrossTabGrid(cross, {}, {}, {}, {}, {}, "").ColWidths.back(), 20000);
}
