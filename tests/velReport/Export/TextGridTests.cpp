// The text grid rebuilt from rendered pages, and its CSV and sheet forms.

#include "velReport/Export/RtfExport.h"
#include "velReport/Export/TextGrid.h"

#include "ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

using TGridRows = std::vector<std::vector<std::string>>;

// Puts the items on a single page and passes -1 for both ends of the page range, which takes in
// the whole report.
TvrTextGrid GridOf(const std::vector<TvrDrawItem>& AItems)
{
    return VrTextGrid(ExportReport({AItems}), -1, -1);
}

} // namespace

TEST(ReportTextGrid, ColumnsStartWhereTextsAreMoreThanTwoMillimetresApart)
{
    // Widths follow from the column starts: a column reaches to the start of the next one, so
    // starts at 0 and 2100 give 2100. The last column has no successor and comes out as 30000 in
    // these cases.
    struct Case {
        const char* Name;
        std::vector<TvrLength> Lefts;
        std::vector<TvrLength> Widths;
        TGridRows Rows;
    };
    const Case cases[] = {
        {"1.9 mm share", {0, 1900}, {30000}, {{"a b"}}},
        {"2.0 mm share", {0, 2000}, {30000}, {{"a b"}}},
        {"2.1 mm apart", {0, 2100}, {2100, 30000}, {{"a", "b"}}},
        // 1.5 mm is within reach of both columns and goes to the first.
        {"0, 1.5 and 2.5 mm", {0, 1500, 2500}, {2500, 30000}, {{"a b", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TvrDrawItem> items;
        const char* texts[] = {"a", "b", "c"};
        // The texts share one top, so they fall into one row and their left edges alone decide the
        // columns.
        for (size_t i = 0; i < c.Lefts.size(); ++i)
            items.push_back(ExportText(texts[i], c.Lefts[i], 10000));
        const TvrTextGrid grid = GridOf(items);
        EXPECT_EQ(grid.ColumnWidths, c.Widths);
        EXPECT_EQ(grid.Rows, c.Rows);
    }
}

TEST(ReportTextGrid, RowsTakeTextsWithinAThirdOfTheirHeightAtLeastOneMillimetre)
{
    // The reach downwards is a third of the height, but at least 1000. At 6000 high it is 2000, so
    // a top of 12000 still joins the row at 10000 and 12100 does not. At 2900 high a third would
    // be 966, so the minimum applies: 11000 joins, 11100 does not.
    struct Case {
        const char* Name;
        TvrLength Height;
        TvrLength SecondTop;
        size_t Rows;
    };
    const Case cases[] = {
        {"6 mm high, 2 mm lower", 6000, 12000, 1},
        {"6 mm high, 2.1 mm lower", 6000, 12100, 2},
        {"2.9 mm high, 1 mm lower", 2900, 11000, 1},
        {"2.9 mm high, 1.1 mm lower", 2900, 11100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TvrTextGrid grid = GridOf({ExportText("a", 0, 10000, c.Height), ExportText("b", 50000, c.SecondTop, c.Height)});
        EXPECT_EQ(grid.Rows.size(), c.Rows);
    }
}

TEST(ReportTextGrid, CellsJoinTopThenLeftAndAreBoldWhenAnyTextIs)
{
    // The items are handed over out of reading order. Sorted by top, then left, the first cell
    // takes links (10000, 0), rechts (10000, 1000) and unten (10500, 0). The one bold text among
    // them makes the whole cell bold.
    const TvrTextGrid grid = GridOf({ExportText("rechts", 1000, 10000), ExportText("unten", 0, 10500, 5000, true),
        ExportText("links", 0, 10000), ExportText("andere", 40000, 10000)});
    EXPECT_EQ(grid.Rows, (TGridRows {{"links rechts unten", "andere"}}));
    EXPECT_EQ(grid.Bold, (std::vector<std::vector<bool>> {{true, false}}));
}

TEST(ReportTextGrid, LineBreaksBecomeBlanksEmptyTextsAndTheWatermarkAreLeftOut)
{
    // The watermark is told by its Source, not by its text. At a top of 50000 it would otherwise
    // add a row of its own.
    TvrDrawItem watermark = ExportText("ENTWURF", 0, 50000);
    watermark.Source = "#watermark";
    TvrDrawItem line = ExportText("", 0, 0);
    line.Kind = vdkLine;
    // A CR LF pair becomes one blank, not two. Texts that are blank after trimming add no row, so
    // the tops 20000 and 30000 leave no gap between the two rows expected.
    const TvrTextGrid grid = GridOf({ExportText("eins\r\nzwei\ndrei\rvier", 0, 10000), ExportText("   ", 0, 20000),
        ExportText(" \r\n ", 0, 30000), watermark, line, ExportText("  fünf ", 0, 40000)});
    EXPECT_EQ(grid.Rows, (TGridRows {{"eins zwei drei vier"}, {"fünf"}}));
    EXPECT_TRUE(GridOf({}).Rows.empty());
    EXPECT_TRUE(GridOf({}).ColumnWidths.empty());
}

TEST(ReportTextGrid, PagesFormOneStripAndTheRangeIsClamped)
{
    // All texts have the same top, yet the pages must not merge into one row. The column at 50000
    // comes from the first page alone and still gives the later pages an empty second cell.
    const TvrRenderedReport report
        = ExportReport({{ExportText("1a", 0, 10000), ExportText("1b", 50000, 10000)}, {ExportText("2a", 0, 10000)},
            {ExportText("3a", 0, 10000)}});
    EXPECT_EQ(VrTextGrid(report, -1, -1).Rows, (TGridRows {{"1a", "1b"}, {"2a", ""}, {"3a", ""}}));
    // Page indexes count from 0 and the end is included. Columns come from the chosen pages only,
    // so page 1 by itself has one column and no empty cell.
    EXPECT_EQ(VrTextGrid(report, 1, 1).Rows, (TGridRows {{"2a"}}));
    // A start below 0 becomes the first page and an end beyond the last becomes the last page, so
    // -5 to 7 covers all three.
    EXPECT_EQ(VrTextGrid(report, -5, 7).Rows.size(), 3u);
    EXPECT_EQ(VrTextGrid(report, 2, -1).Rows, (TGridRows {{"3a"}}));
}

TEST(ReportTextGrid, CsvQuotesWhatNeedsItAndDropsTrailingEmptyCells)
{
    struct Case {
        std::string Cell;
        std::string Quoted;
    };
    // A cell is quoted when it holds the separator, a quote or a line break, and quotes inside are
    // doubled. The comma stays bare because the separator passed in is a semicolon.
    const Case cases[] = {
        {"plain", "plain"}, {"a;b", "\"a;b\""}, {"sagt \"ja\"", "\"sagt \"\"ja\"\"\""}, {"a\nb", "\"a\nb\""}, {"a,b", "a,b"}, {"", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(VrCsvQuote(c.Cell, ';'), c.Quoted) << c.Cell;
    const TvrRenderedReport report = ExportReport({{ExportText("x", 0, 10000), ExportText("y", 50000, 10000),
        ExportText("z", 100000, 20000), ExportText("w", 150000, 30000), ExportText("a;b", 0, 40000)}});
    // Columns at 0, 50, 100 and 150 mm; each row ends at its last text.
    EXPECT_EQ(VrExportCsvText(report, ';'), "x;y\r\n;;z\r\n;;;w\r\n\"a;b\"\r\n");
    // The row x, empty, y, empty, empty (five columns set by the row below).
    const TvrRenderedReport gaps = ExportReport({{ExportText("x", 0, 10000), ExportText("y", 100000, 10000),
        ExportText("-", 50000, 20000), ExportText("-", 150000, 20000), ExportText("-", 200000, 20000)}});
    // The empty cell between x and y must stay to keep y in its column, while the two empty cells
    // after y are dropped. The six characters compared are x;;y and the line end.
    EXPECT_EQ(VrExportCsvText(gaps, ';').substr(0, 6), "x;;y\r\n");
    EXPECT_EQ(VrExportCsvText(ExportReport({{}}), ';'), "");
}

TEST(ReportTextGrid, CellNumbersReadTheGermanForm)
{
    struct Case {
        const char* Text;
        bool Number;
        double Value;
    };
    // A point only groups thousands and must be followed by exactly three digits, so 3.5 and
    // 1.2345 are refused while -1.000 is minus one thousand. A percent sign is dropped without
    // dividing: 50 % is 50. One euro sign may stand before the percent sign, not after it.
    const Case cases[] = {
        {"1.234,56 €", true, 1234.56}, {"3.5", false, 0}, {"12,5 %", true, 12.5}, {"+7", true, 7}, {"1.2345", false, 0},
        {"-1.000", true, -1000}, {".500", false, 0}, {"1,2,3", false, 0}, {"50 %", true, 50}, {" 42 ", true, 42},
        {"1 000", false, 0}, {"1e5", false, 0}, {"", false, 0}, {"€", false, 0}, {"-", false, 0}, {"12.345.678,9", true, 12345678.9},
        {"1234,5", true, 1234.5}, {"12 € %", true, 12}, {"7 % €", false, 0}, {"++7", false, 0},
    };
    for (const Case& c : cases) {
        // None of the expected values is -1, so a call that reports a number without storing it
        // fails the comparison below.
        double value = -1;
        EXPECT_EQ(VrTryParseCellNumber(c.Text, value), c.Number) << c.Text;
        if (c.Number) {
            EXPECT_DOUBLE_EQ(value, c.Value) << c.Text;
        }
    }
}

TEST(ReportTextGrid, ColumnLettersAndCellEscapes)
{
    // The letters are no plain base 26, as there is no zero digit: after Z (25) comes AA (26). Two
    // letters end at 26 + 26 * 26 - 1 = 701, and 702 is the first with three.
    const std::pair<int, const char*> letters[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {701, "ZZ"}, {702, "AAA"}};
    for (const auto& [index, text] : letters)
        EXPECT_EQ(VrColumnLetters(index), text) << index;
    struct Case {
        std::string Text;
        std::string Escaped;
    };
    // Tab, line feed and carriage return stay; the other control characters shown are dropped, as
    // XML 1.0 does not allow them. Some literals are split because a hex escape would swallow a
    // following b as another digit. A genuine U+FFFD must survive, so it cannot serve as a mark
    // for broken bytes.
    const Case cases[] = {
        {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
        {"a\x01" "b\x0B\x0C\x1F" "c\t\n\r", "abc\t\n\r"},
        {"\xEF\xBF\xBE" "x\xEF\xBF\xBF", "x"},          // U+FFFE, U+FFFF
        {"a\xED\xA0\x80" "b", "ab"},                      // an encoded surrogate
        {"a\xFF\xC3" "b\xE2\x82", "ab"},                  // bytes that are no UTF-8
        {"\xEF\xBF\xBD\xE2\x82\xAC\xF0\x9F\x98\x80", "\xEF\xBF\xBD\xE2\x82\xAC\xF0\x9F\x98\x80"},  // U+FFFD, €, an emoji
    };
    for (const Case& c : cases)
        EXPECT_EQ(VrXmlEscapeCell(c.Text), c.Escaped);
}

TEST(ReportTextGrid, SheetXmlHoldsWidthsNumbersStringsAndBold)
{
    TvrTextGrid grid;
    // Sheet widths are the lengths divided by 2000, held between 4 and 80 and written with at most
    // two decimals: 200000 gives 100 and is cut to 80, 5000 gives 2.5 and is raised to 4, 12345
    // gives 6.17.
    grid.ColumnWidths = {200000, 5000, 30000, 12345};
    // The first cell reads as a German number and goes out as a value, while 3.5 does not and
    // stays a string. Empty cells are left out, but an empty row keeps its element.
    grid.Rows = {{"1.234,56 €", "Text <1>", "", "3.5"}, {"", "", "", ""}, {"", "", "", "x\x01"}};
    grid.Bold = {{true, false, false, false}, {false, false, false, false}, {false, false, false, false}};
    grid.Rows[0].resize(4);
    EXPECT_EQ(VrSheetXml(grid),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cols>"
        "<col min=\"1\" max=\"1\" width=\"80\" customWidth=\"1\"/>"
        "<col min=\"2\" max=\"2\" width=\"4\" customWidth=\"1\"/>"
        "<col min=\"3\" max=\"3\" width=\"15\" customWidth=\"1\"/>"
        "<col min=\"4\" max=\"4\" width=\"6.17\" customWidth=\"1\"/></cols><sheetData>"
        "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1234.56</v></c>"
        "<c r=\"B1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">Text &lt;1&gt;</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t xml:space=\"preserve\">3.5</t></is></c></row>"
        "<row r=\"2\"></row>"
        "<row r=\"3\"><c r=\"D3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">x</t></is></c></row>"
        "</sheetData></worksheet>");
    // Without columns the cols element is missing altogether, since the sheet format does not
    // allow an empty one.
    EXPECT_EQ(VrSheetXml({}),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData></sheetData></worksheet>");
}

// A rich text's cell, and its RTF paragraph, hold what it reads as: no markup as characters.
TEST(ReportTextGrid, RichTextGoesAsTheTextItReadsAs)
{
    TvrDrawItem rich = ExportText("<b>fett</b> und <font color=\"#FF0000\">rot</font> &amp; mehr", 0, 10000);
    // The flag alone decides whether tags are read as markup. The second item has tags too but no
    // flag, so its characters come through unchanged.
    rich.RichText = true;
    const TvrDrawItem plain = ExportText("<b>bleibt</b>", 0, 20000);
    const TvrRenderedReport report = ExportReport({{rich, plain}});
    EXPECT_EQ(VrExportCsvText(report, ';'), "fett und rot & mehr\r\n<b>bleibt</b>\r\n");
    const std::string rtf = VrExportRtfText(report);
    // The blank in front belongs to the RTF: it ends the control word before the text.
    EXPECT_NE(rtf.find(" fett und rot & mehr\\par}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("<b>fett"), std::string::npos) << rtf;
}
