// The kernel's column layout of table cells: hints, cell demands from markup, free space
// and over-subscription.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelTableColumns.h"
#include "HtmlViewer/Layout/LayoutEntry.h"

using namespace HtmlViewer;

namespace {

struct TColumns {
    std::vector<float> Widths;
    std::vector<float> Offsets;
};

TColumns Solve(const THtmlLayoutBlock& ARow, float AWidth)
{
    TColumns columns;
    SolveKernelTableColumns(ARow, AWidth, columns.Widths, columns.Offsets);
    return columns;
}

THtmlLayoutCell Cell(int AColumn, int ASpan = 1)
{
    THtmlLayoutCell cell;
    cell.ColumnIndex = AColumn;
    cell.ColSpan = ASpan;
    return cell;
}

TEST(KernelTableColumns, SectionNames)
{
    EXPECT_STREQ(TableSectionTagName(mtsHead), "thead");
    EXPECT_STREQ(TableSectionTagName(mtsFoot), "tfoot");
    EXPECT_STREQ(TableSectionTagName(mtsBody), "tbody");
}

TEST(KernelTableColumns, CellMarkupDemands)
{
    struct TCase {
        const char* Name;
        const char* Nested;
        const char* Text;
        float FontSize;
        float TableWidth;
        float Expected;
    };
    // Every cell has 4 px padding on each side and a 1 px border: 10 px of chrome. The
    // text "ab" at 16 px alone demands 2 x 8.64 + 10 = 27.28.
    const TCase cases[] = {
        { "a width attribute in pixels", "<table width=\"600\"><tr><td></td></tr></table>", "ab", 16, 800, 610 },
        { "the table width caps a nested width", "<table width=600>", "ab", 16, 400, 400 },
        { "a percent width demands nothing", "<table width=\"100%\">", "ab", 16, 800, 27.28f },
        { "the widest nested table counts", "<table width=200><table WIDTH='300.5'>", "ab", 16, 800, 310.5f },
        { "a declaration after a semicolon", "<table style=\"border:0;width:600px\">", "ab", 16, 800, 610 },
        { "a declaration that opens the style attribute", "<table style=\"width:600px\">", "ab", 16, 800, 610 },
        { "a declaration after white space", "<table style=\"color:red; width: 450px !important\">", "ab", 16, 800,
            460 },
        { "max-width is not width", "<table style=\"max-width:600px\">", "ab", 16, 800, 27.28f },
        { "an upper-case tag", "<TABLE Width=500>", "ab", 16, 800, 510 },
        { "a longer tag name is no table", "<tablex width=900><table_x width=900>", "ab", 16, 800, 27.28f },
        { "a table after a longer tag name", "<tables width=900><table width=300>", "ab", 16, 800, 310 },
        { "white space before the attribute", "<table\n\twidth=320>", "ab", 16, 800, 330 },
        { "an unterminated tag", "<table width=500", "ab", 16, 800, 27.28f },
        { "other text in the tag", "<table title=\"caf\xc3\xa9\" width=\"250\">", "ab", 16, 800, 260 },
        { "invalid UTF-8 in the tag", "<table title=\"\xff\" width=\"250\"><table width=\"200\">", "ab", 16, 800, 210 },
        { "a five-letter word", "", "hello", 16, 800, 5 * 8.64f + 10 },
        { "the character width is at least 4", "", "hello", 0, 800, 5 * 4 + 10 },
    };
    for (const TCase& test : cases) {
        THtmlLayoutCell cell;
        cell.NestedHtml = test.Nested;
        cell.Text = test.Text;
        cell.FontSize = test.FontSize;
        cell.PaddingLeft = cell.PaddingRight = 4;
        cell.BorderWidth = 1;
        cell.BorderEdges = AllBorderEdges;
        EXPECT_NEAR(EstimateCellMarkupMinWidth(cell, test.TableWidth), test.Expected, 1e-3) << test.Name;
    }
}

TEST(KernelTableColumns, NestedWidthsWithoutText)
{
    // With a text of its own the cell's demand is the nested width (the text is short).
    THtmlLayoutCell cell;
    cell.Text = "ab";
    cell.FontSize = 10;
    cell.NestedHtml = "<table style=\"width:600px\"><tr><td>ab</td></tr></table>";
    EXPECT_FLOAT_EQ(EstimateCellMarkupMinWidth(cell, 800), 600);
    cell.NestedHtml = "<table style=\"max-width:600px\"><tr><td>ab</td></tr></table>";
    EXPECT_FLOAT_EQ(EstimateCellMarkupMinWidth(cell, 800), 2 * 5.4f);
    cell.NestedHtml = "<table width=\"100%\">";
    EXPECT_FLOAT_EQ(EstimateCellMarkupMinWidth(cell, 800), 2 * 5.4f);
    // Without text, the words the markup shows count; tags are no words.
    THtmlLayoutCell markup;
    markup.ContentHtml = "<b>abc</b>";
    markup.FontSize = 10;
    EXPECT_NEAR(EstimateCellMarkupMinWidth(markup, 800), 3 * 5.4f, 1e-4);
    // Explicit sizes and images.
    THtmlLayoutCell sized;
    sized.MinWidthPx = 30;
    sized.WidthPx = 50;
    sized.ImageWidth = 40;
    EXPECT_FLOAT_EQ(EstimateCellMarkupMinWidth(sized, 800), 50);
}

TEST(KernelTableColumns, WordsOfCellMarkup)
{
    // A cell without text of its own demands its markup's longest shown word at
    // 0.54 x 10 px a character; tags, attributes, comments and style sheets are no words.
    struct TCase {
        const char* Name;
        const char* Content;
        const char* Nested;
        float Expected;
    };
    const TCase cases[] = {
        { "attributes are no words", "<a href=\"https://example.com/shop?item=17&amp;ref=mail\" style=\"color:#0066cc\">Shop</a>",
            "", 4 * 5.4f },
        { "a phrasing tag joins a word", "a<b>bc</b>d e", "", 4 * 5.4f },
        { "an upper-case phrasing tag joins a word", "a<STRONG>bc</Strong>d e", "", 4 * 5.4f },
        { "a longer tag name is no phrasing tag", "ab<strongest>cd</strongest>", "", 2 * 5.4f },
        { "a block tag ends a word", "<p>abc</p><p>de</p>", "", 3 * 5.4f },
        { "a character reference is one character", "ab&nbsp;cd&euro;", "", 6 * 5.4f },
        { "comments and style sheets", "<!-- a-very-long-comment --><style>.x{color:red}</style>ab", "", 2 * 5.4f },
        { "a less-than sign before a digit is text", "x<3y", "", 4 * 5.4f },
        { "nested markup when there is no content markup", "",
            "<td class=\"col\" width=\"50%\"><img src=\"https://example.com/a.png\" alt=\"Garden chair\"></td>", 0 },
        { "markup without words", "<img src=\"x.png\">", "", 0 },
    };
    for (const TCase& test : cases) {
        THtmlLayoutCell cell;
        cell.ContentHtml = test.Content;
        cell.NestedHtml = test.Nested;
        cell.FontSize = 10;
        EXPECT_NEAR(EstimateCellMarkupMinWidth(cell, 800), test.Expected, 1e-4) << test.Name;
    }
}

TEST(KernelTableColumns, ColumnLayouts)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    TColumns columns = Solve(row, 300);
    ASSERT_EQ(columns.Widths.size(), 1u);
    EXPECT_FLOAT_EQ(columns.Widths[0], 300);
    EXPECT_FLOAT_EQ(columns.Offsets[0], 0);

    THtmlLayoutBlock many = row;
    many.MutableTable().TableColumnHints.assign(120, 5);
    EXPECT_EQ(Solve(many, 800).Widths.size(), 96u);

    // W = 10: the usable width is the floor 24; the empty columns first get 24 each and
    // then shrink back to fit it, and the offsets still step over the spacing.
    THtmlLayoutBlock narrow = row;
    narrow.MutableTable().TableColumnCount = 3;
    narrow.TableCellSpacing = 2;
    columns = Solve(narrow, 10);
    ASSERT_EQ(columns.Widths.size(), 3u);
    EXPECT_EQ(columns.Widths, (std::vector<float> { 8, 8, 8 }));
    EXPECT_EQ(columns.Offsets, (std::vector<float> { 0, 10, 20 }));
    narrow.TableBorderCollapse = true;
    EXPECT_EQ(Solve(narrow, 90).Offsets, (std::vector<float> { 0, 30, 60 }));

    // Hints above the usable width shrink in proportion but not below their minimums;
    // what is still too much comes off the leftmost columns above their minimums.
    THtmlLayoutBlock over = row;
    over.MutableTable().TableColumnHints = { 300, 300 };
    over.MutableTable().TableColumnMinHints = { 0, 250 };
    columns = Solve(over, 400);
    EXPECT_EQ(columns.Widths, (std::vector<float> { 150, 250 }));

    // Free space goes to every column when none is empty.
    THtmlLayoutBlock free = row;
    free.MutableTable().TableColumnHints = { 100, 100 };
    columns = Solve(free, 400);
    EXPECT_EQ(columns.Widths, (std::vector<float> { 200, 200 }));
    // Percent hints of the usable width.
    THtmlLayoutBlock percent = row;
    percent.MutableTable().TableColumnPercentHints = { 25, 0 };
    columns = Solve(percent, 400);
    EXPECT_EQ(columns.Widths, (std::vector<float> { 100, 300 }));
}

// A cell's width in an automatic layout is what its column asks for: widths that add up
// to more than the table shrink towards what the content needs (they were minimums, so
// the cells stood wider than their table). In a fixed layout they stay.
TEST(KernelTableColumns, CellWidthsAreNoMinimumsInAnAutomaticLayout)
{
    struct TCase {
        const char* Name;
        float First;
        float Second;
        const char* SecondText;
        bool Fixed;
        std::vector<float> Expected;
    };
    const TCase cases[] = {
        { "both too wide", 400, 400, "ab", false, { 300, 300 } },
        { "in proportion", 500, 300, "ab", false, { 375, 225 } },
        { "a long word holds its column", 500, 100, "abcdefghijklmnopqrstuvwxyz", false,
            { 600 - 26 * 8.64f, 26 * 8.64f } },
        { "fitting widths grow alike", 100, 100, "ab", false, { 300, 300 } },
        { "fixed layout keeps them", 400, 400, "ab", true, { 400, 400 } },
    };
    for (const TCase& test : cases) {
        THtmlLayoutBlock row;
        row.Kind = mlbTableRow;
        row.TableLayoutFixed = test.Fixed;
        row.MutableTable().TableColumnCount = 2;
        THtmlLayoutCell first = Cell(0);
        first.WidthPx = test.First;
        first.Text = "ab";
        first.FontSize = 16;
        THtmlLayoutCell second = Cell(1);
        second.WidthPx = test.Second;
        second.Text = test.SecondText;
        second.FontSize = 16;
        row.MutableTable().CellItems = { first, second };
        const TColumns columns = Solve(row, 600);
        ASSERT_EQ(columns.Widths.size(), 2u) << test.Name;
        EXPECT_NEAR(columns.Widths[0], test.Expected[0], 0.01) << test.Name;
        EXPECT_NEAR(columns.Widths[1], test.Expected[1], 0.01) << test.Name;
    }
}

TEST(KernelTableColumns, SpanningDemands)
{
    // Both spanned columns have widths: the extra need is shared by the span.
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.MutableTable().TableColumnHints = { 50, 50, 0 };
    THtmlLayoutCell wide = Cell(0, 2);
    wide.MinWidthPx = 200;
    row.MutableTable().CellItems = { wide };
    TColumns columns = Solve(row, 1000);
    // min 100 each (need 200 / span 2), widths max(50, 100); the empty column takes
    // the rest of 1000.
    EXPECT_EQ(columns.Widths, (std::vector<float> { 100, 100, 800 }));

    // One spanned column without width: it alone receives the whole need.
    row.MutableTable().TableColumnHints = { 50, 0, 0 };
    columns = Solve(row, 1000);
    EXPECT_FLOAT_EQ(columns.Widths[0], 50);
    EXPECT_FLOAT_EQ(columns.Widths[1], 200);

    // A span of 3 starting in the last column counts only that column; continuation
    // cells make no demand.
    THtmlLayoutBlock last;
    last.Kind = mlbTableRow;
    last.MutableTable().TableColumnCount = 2;
    THtmlLayoutCell tail = Cell(1, 3);
    tail.MinWidthPx = 300;
    THtmlLayoutCell continuation = Cell(0);
    continuation.MinWidthPx = 900;
    continuation.IsSpanContinuation = true;
    last.MutableTable().CellItems = { tail, continuation };
    columns = Solve(last, 400);
    EXPECT_EQ(columns.Widths, (std::vector<float> { 100, 300 }));
}

}

// Every table's columns are solved once per build, though the pass after the walk asks
// for them again, after the rows of every other table.
TEST(KernelTableColumns, EachTableSolvedOncePerBuild)
{
    std::string html;
    for (int i = 0; i < 3; ++i)
        html += "<p>before table " + std::to_string(i) + "</p><table width=\"600\"><tr><td>first</td><td>row</td></tr>"
            "<tr><td>second</td><td>row</td></tr></table>";
    const THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(html, 800);
    std::set<std::string> tables;
    for (const THtmlLayoutBlock& block : *blocks)
        if (block.Kind == mlbTableRow && !block.TableKey.empty())
            tables.insert(block.TableKey);
    ASSERT_EQ(tables.size(), 3u);
    const uint64_t before = LayoutKernelWorkCounters().TableColumnSolves;
    const THtmlLayoutKernel kernel = BuildLayoutKernel(*blocks, 800);
    EXPECT_EQ(LayoutKernelWorkCounters().TableColumnSolves - before, tables.size());
    EXPECT_GT(kernel.Fragments.size(), blocks->size());
}
