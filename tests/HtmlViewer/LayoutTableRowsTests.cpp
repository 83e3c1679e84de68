// Table-row blocks through the layout entry: cells in their grid columns, continuations
// of row spans kept per row group, the 96-column cap, hidden cells, the table's margins,
// box, background and column hints on its rows; the table structure queries; tracking
// pixels kept out of every block; and the grid placement against Chromium.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "ChromiumProbe.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;
using HtmlViewerTests::FindElementById;

namespace {

// The pointers point into ABlocks, so they last only as long as that container keeps its elements.
// Pass a named variable, not the direct result of a layout call, and collect again after the
// variable is assigned a new layout.
std::vector<const THtmlLayoutBlock*> Rows(const THtmlLayoutBlocks& ABlocks)
{
    std::vector<const THtmlLayoutBlock*> rows;
    for (const THtmlLayoutBlock& block : ABlocks)
        if (block.Kind == mlbTableRow)
            rows.push_back(&block);
    return rows;
}

// The first cell covers columns 0 and 1 of both rows, so "b" lands in column 2. In the second row
// a continuation stands in for columns 0 and 1, which pushes "c" to column 2 as well, although it
// is the first cell written in its tr. Both rows therefore have three columns.
TEST(LayoutTableRows, RowSpanContinuesInTheNextRowOfItsGroup)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<table><tbody><tr><td colspan=2 rowspan=2 style=\"background:#ff0000\">a</td><td>b</td></tr>"
        "<tr><td>c</td></tr></tbody></table>",
        800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 2u) << DumpLayoutBlocks(blocks);
    ASSERT_EQ(rows[1]->Table().CellItems.size(), 2u);
    // Real cells and continuations share one list in column order, so an index into CellItems is
    // neither a column number nor the position of a td in its tr.
    const THtmlLayoutCell& continuation = rows[1]->Table().CellItems[0];
    EXPECT_TRUE(continuation.IsSpanContinuation);
    EXPECT_EQ(continuation.ColumnIndex, 0);
    EXPECT_EQ(continuation.ColSpan, 2);
    EXPECT_EQ(continuation.RowSpan, 1);
    EXPECT_EQ(continuation.Text, "");
    // Colours are held with alpha in the top byte, so the opaque #ff0000 of the markup reads as
    // 0xFFFF0000.
    EXPECT_EQ(continuation.BackgroundColor, 0xFFFF0000u) << "the box travels, the content does not";
    EXPECT_EQ(rows[1]->Table().CellItems[1].ColumnIndex, 2);
    EXPECT_EQ(rows[1]->Table().CellItems[1].Text, "c");
    EXPECT_EQ(rows[0]->Table().TableColumnCount, 3);
    // The grid pass: row 1 sees the spanning cell of row 0 in columns 0 and 1.
    ASSERT_EQ(rows[1]->Table().TableGridSlots.size(), 3u);
    // A slot names the cell that covers it, wherever that cell starts. Slots 0 and 1 point back to
    // row 0 and are no origins, while slot 2 is the place where "c" itself begins.
    EXPECT_FALSE(rows[1]->Table().TableGridSlots[0].IsOrigin);
    EXPECT_EQ(rows[1]->Table().TableGridSlots[1].OriginRowIndex, 0);
    EXPECT_TRUE(rows[1]->Table().TableGridSlots[2].IsOrigin);
}

// The first tbody has a single row, so its rowspan of 3 is cut to 1 and nothing is left pending
// when the second tbody starts. If the span leaked, "c" would move to column 1 behind a
// continuation.
TEST(LayoutTableRows, SpansStayInTheirRowGroup)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<table><tbody><tr><td rowspan=3>a</td><td>b</td></tr></tbody>"
                                               "<tbody><tr><td>c</td><td>d</td></tr></tbody></table>",
        800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 2u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(rows[0]->Table().CellItems[0].RowSpan, 1) << "limited to the rows left in its tbody";
    ASSERT_EQ(rows[1]->Table().CellItems.size(), 2u);
    EXPECT_FALSE(rows[1]->Table().CellItems[0].IsSpanContinuation);
    EXPECT_EQ(rows[1]->Table().CellItems[0].Text, "c");
    EXPECT_EQ(rows[1]->Table().CellItems[0].ColumnIndex, 0);

    // Two tables after each other never share pending spans either.
    blocks = BuildHtmlLayout("<table><tr><td rowspan=0>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
                             "<table><tr><td>x</td><td>y</td></tr></table>",
        800);
    // Assigning to blocks replaced the elements that the old pointers referred to, so the rows
    // have to be collected again before use.
    rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 3u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(rows[0]->Table().CellItems[0].RowSpan, 2) << "rowspan 0 reaches the end of the section";
    EXPECT_TRUE(rows[1]->Table().CellItems[0].IsSpanContinuation);
    ASSERT_EQ(rows[2]->Table().CellItems.size(), 2u);
    EXPECT_EQ(rows[2]->Table().CellItems[0].Text, "x");
}

// Each cell's text is its own index, so finding "95" in the last kept cell shows that the cap
// keeps the first 96 cells and drops those numbered 96 to 99.
TEST(LayoutTableRows, AHundredCellsKeepNinetySix)
{
    std::string html = "<table><tr>";
    for (int i = 0; i < 100; ++i)
        html += "<td>" + std::to_string(i) + "</td>";
    html += "</tr></table>";
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]->Table().CellItems.size(), 96u);
    // Cells and CellItems run in parallel, so the cap has to shorten both by the same amount.
    EXPECT_EQ(rows[0]->Table().Cells.size(), 96u);
    EXPECT_EQ(rows[0]->Table().CellItems.back().Text, "95");
    EXPECT_EQ(rows[0]->Table().TableColumnCount, 96);
    // A span that reaches past the last column ends the row there; colspan 0 counts 1,
    // 500 counts 96.
    blocks = BuildHtmlLayout("<table><tr><td colspan=0>a</td><td colspan=500>b</td><td>c</td></tr></table>", 800);
    rows = Rows(blocks);
    // "a" takes column 0 and "b" starts at column 1. The span of "b" reaches the last column, so
    // no column remains for "c" and it gets no item.
    ASSERT_EQ(rows[0]->Table().CellItems.size(), 2u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(rows[0]->Table().CellItems[0].ColSpan, 1);
    // The stored span is limited to 96 on its own, not to the columns left after its start. From
    // column 1 only 95 columns remain, so code that needs the covered width must also limit it by
    // the column count, as RunLayoutGrid does.
    EXPECT_EQ(rows[0]->Table().CellItems[1].ColSpan, 96);
}

// The middle tr has only a display:none cell and yields no row block. The third tr therefore
// becomes row 1 of 2, and a row index can't be used to look up a tr by its position in the table.
TEST(LayoutTableRows, HiddenCellsAndRowIndexes)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<table><tr><td>a</td><td>b</td></tr><tr><td style=\"display:none\">gone</td></tr>"
                                               "<tr><td>c</td></tr></table>",
        800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 2u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(rows[1]->Table().TableRowIndex, 1) << "indexes count row blocks, not tr elements";
    EXPECT_EQ(rows[1]->Table().TableRowCount, 2);
}

TEST(LayoutTableRows, TableMarginsBoxAndBackground)
{
    // A one-row table gives both margins to its row; the table's colour and hints reach
    // the row; a cell without colour takes the table's.
    THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<table style=\"margin-top:12px;margin-bottom:7px;background-color:#00ff00;float:right\" cellspacing=\"5px\" "
        "width=\"600\"><col width=\"200\"><col span=\"2\" style=\"width:25%\"><tr><td>a</td><td>b</td></tr></table>",
        800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 1u) << DumpLayoutBlocks(blocks);
    const THtmlLayoutBlock& row = *rows[0];
    EXPECT_EQ(row.MarginTop, 12);
    EXPECT_EQ(row.MarginBottom, 7);
    EXPECT_EQ(row.BackgroundColor, 0xFF00FF00u);
    EXPECT_EQ(row.Table().TableBackgroundColor, 0xFF00FF00u);
    EXPECT_EQ(row.TableCellSpacing, 5);
    EXPECT_EQ(row.WidthPx, 600);
    EXPECT_EQ(row.FloatKind, mfRight);
    // The two hint lists have one entry per column and 0 where that kind of hint is absent. The
    // first col gives 200 pixels to column 0, and the second, with its span of 2, gives 25 percent
    // to columns 1 and 2.
    EXPECT_EQ(row.Table().TableColumnHints, (std::vector<float> { 200, 0, 0 }));
    EXPECT_EQ(row.Table().TableColumnPercentHints, (std::vector<float> { 0, 25, 25 }));
    // The key depends on where the table sits in the tree and not on its attributes or content, so
    // a bare table parsed alone yields the same path. The temporary tree lives until the end of
    // the full expression, which keeps the element valid while its path is built.
    EXPECT_EQ(row.TableKey, BuildNodePath(FindElement(ParseHtmlTreeLight("<table></table>").get(), "table")))
        << "the table's node path";
    EXPECT_EQ(row.Table().CellItems[0].BackgroundColor, 0xFF00FF00u);

    // Centred by its wrapper (the viewer's nested-document mark): both auto margins and
    // no float, whatever the table says.
    blocks = BuildHtmlLayout("<div data-htmlviewer-inherit=\"1\" data-htmlviewer-box-align=\"center\">"
                             "<table style=\"float:left\"><tr><td>a</td><td>b</td></tr></table></div>",
        800);
    // Collected again because the new layout replaced the blocks that the earlier rows, and the
    // reference row above, pointed to.
    rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_TRUE(rows[0]->MarginLeftAuto);
    EXPECT_TRUE(rows[0]->MarginRightAuto);
    EXPECT_EQ(rows[0]->FloatKind, mfNone);
}

// The nearest declaration decides the horizontal alignment: "a" has none of its own and takes
// right from its tr, while the text-align on "b" overrides that same tr. The table's own
// align=center shows up as automatic margins on the row block, so it places the box.
TEST(LayoutTableRows, CellAlignmentFromRowAndTable)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<table align=center valign=bottom><tr align=right><td>a</td>"
                                               "<td style=\"text-align:left\">b</td><th>c</th></tr></table>",
        800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(rows[0]->Table().CellItems[0].Align, mtaRight) << "the row's align attribute";
    EXPECT_EQ(rows[0]->Table().CellItems[1].Align, mtaLeft) << "the cell's own text-align wins";
    EXPECT_EQ(rows[0]->Table().CellItems[0].VerticalAlign, mvaMiddle) << "a table's valign aligns none of its cells: centred";
    EXPECT_TRUE(rows[0]->Table().CellItems[2].Bold);
    EXPECT_TRUE(rows[0]->MarginLeftAuto && rows[0]->MarginRightAuto) << "align=center on the table";
}

// A cell that nothing aligns vertically is centred in its row, as the browser's row
// groups centre theirs; the cell's or the row's own valign or vertical-align (top
// included, from a style sheet too) and the row group's keep theirs.
TEST(LayoutTableRows, CellsAreCentredUnlessSomethingAlignsThem)
{
    // Expected applies to the first cell of the row only. The second cell holds two lines, which
    // makes the row taller than the first cell's single line. The last case sets both levels: the
    // row says middle, the cell's own style says top, and the cell wins.
    struct TCase {
        const char* Html;
        THtmlVerticalAlign Expected;
    } cases[] = {
        { "<table><tr><td>a</td><td>b<br>c</td></tr></table>", mvaMiddle },
        { "<table><tr><td valign=top>a</td><td>b<br>c</td></tr></table>", mvaTop },
        { "<table><tr valign=top><td>a</td><td>b<br>c</td></tr></table>", mvaTop },
        { "<style>td{vertical-align:top}</style><table><tr><td>a</td><td>b<br>c</td></tr></table>", mvaTop },
        { "<table><tr style=\"vertical-align:bottom\"><td>a</td><td>b<br>c</td></tr></table>", mvaBottom },
        { "<table><tbody valign=bottom><tr><td>a</td><td>b<br>c</td></tr></tbody></table>", mvaBottom },
        { "<table><tr valign=middle><td style=\"vertical-align:top\">a</td><td>b<br>c</td></tr></table>", mvaTop },
    };
    for (const TCase& test : cases) {
        THtmlLayoutBlocks blocks = BuildHtmlLayout(test.Html, 800);
        auto rows = Rows(blocks);
        ASSERT_EQ(rows.size(), 1u) << DumpLayoutBlocks(blocks);
        ASSERT_FALSE(rows[0]->Table().CellItems.empty()) << test.Html;
        EXPECT_EQ(rows[0]->Table().CellItems[0].VerticalAlign, test.Expected) << test.Html;
    }
}

// Ids make a round trip here: the layout writes the inner table out as HTML with source ids, that
// HTML is parsed again, and each copied node must still report the id of the node in the first
// document. A second layout of the nested HTML then has to carry the same id into its runs.
TEST(LayoutTableRows, NestedTablesLeaveTheCellAsMarkedHtml)
{
    // The cell's nested table (framed by its cellpadding, so no plain data table the
    // cell's runs could show) goes to the viewer as HTML of its own; its text and
    // atomic elements still name the nodes they came from.
    const std::string html
        = "<table><tr><td><table cellpadding=\"4\"><tr><td>inner <b>text</b><br>more</td><td>c</td></tr></table></td>"
          "<td>b</td></tr>"
          "</table>";
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
    auto rows = Rows(blocks);
    ASSERT_EQ(rows.size(), 1u) << DumpLayoutBlocks(blocks);
    const std::string& content = rows[0]->Table().CellItems.at(0).NestedHtml;
    // The content travels by one route only. With NestedHtml filled, ContentHtml and the runs stay
    // empty, otherwise the same text would be held twice.
    EXPECT_TRUE(rows[0]->Table().CellItems.at(0).ContentHtml.empty());
    EXPECT_TRUE(rows[0]->Table().CellItems.at(0).Runs.empty()) << "the nested table carries the text";
    ASSERT_FALSE(content.empty());
    auto original = ParseHtmlTreeLight(html);
    auto nested = ParseHtmlTreeLight(content);
    // The copy numbers its own nodes, so the two trees can't be matched by NodeId. The texts are
    // unique in the document and serve as the link between a node and its copy.
    for (const char* text : { "inner ", "text", "more" }) {
        const THtmlNode* source = HtmlViewerTests::FindText(original.get(), text);
        const THtmlNode* copy = HtmlViewerTests::FindText(nested.get(), text);
        ASSERT_NE(copy, nullptr) << content;
        EXPECT_EQ(ReadLayoutSourceId(copy), source->NodeId) << text;
    }
    // A br has no text to put a marker before. It is an atomic element, so its id travels in an
    // attribute on the tag instead.
    EXPECT_EQ(ReadLayoutSourceId(FindElement(nested.get(), "br")), FindElement(original.get(), "br")->NodeId);
    // Laid out on its own, the nested HTML keeps the ids in its runs.
    THtmlLayoutBlocks inner = BuildHtmlLayout(content, 800);
    auto innerRows = Rows(inner);
    ASSERT_EQ(innerRows.size(), 1u) << DumpLayoutBlocks(inner);
    ASSERT_FALSE(innerRows[0]->Table().CellItems[0].Runs.empty());
    EXPECT_EQ(innerRows[0]->Table().CellItems[0].Runs[0].SourceNodeId, HtmlViewerTests::FindText(original.get(), "inner ")->NodeId);
}

// The cases vary both the path and the way the size is given: width and height attributes in a
// block, an inline image and a cell, and a CSS size on an image with no wrapper. The check
// searches the dump for the host name, so it sees an address only where the dump prints one.
TEST(LayoutTableRows, TrackingPixelsLeaveNoAddressToFetch)
{
    // Whatever path an image takes (a block, an inline run, a cell image), a tracking
    // pixel must not appear: the viewer fetches what the blocks name.
    const char* cases[] = {
        "<div><img src=\"https://t.example/open/abc.gif\" width=\"1\" height=\"1\"></div>",
        "<p>Hello <img src=\"https://t.example/track?u=1\" width=\"1\" height=\"1\" style=\"display:inline\"> you</p>",
        "<img src=\"https://t.example/q/xyz\" style=\"width:1px;height:1px\">",
        "<table><tr><td><img src=\"https://t.example/open/cell.gif\" width=\"1\" height=\"1\"></td></tr></table>",
    };
    for (const char* html : cases) {
        THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
        EXPECT_EQ(DumpLayoutBlocks(blocks).find("t.example"), std::string::npos) << html << "\n" << DumpLayoutBlocks(blocks);
    }
    // An ordinary image with "open" in its address and no size is kept.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<div><img src=\"https://cdn.example/opening.png\"></div>", 800);
    // This also proves that the dump does print image addresses. Without it, the searches above
    // would pass even if the dump left every address out.
    EXPECT_NE(DumpLayoutBlocks(blocks).find("opening.png"), std::string::npos);
}

// Edge rows are the table's own rows: the nested row lies between the two outer rows in document
// order and must not be returned for the outer table. The index passed to FindElement counts from
// 0, so 1 picks the inner table.
TEST(LayoutTableStructure, OwningTableAndEdgeRows)
{
    auto root = ParseHtmlTreeLight("<table id=outer><tr id=first><td><table><tr id=nested><td>x</td></tr></table>"
                                   "</td></tr><tr id=last><td>y</td></tr></table>");
    const THtmlNode* outer = FindElementById(root.get(), "outer");
    EXPECT_EQ(FindTableRow(outer, htreFirst), FindElementById(root.get(), "first"));
    EXPECT_EQ(FindTableRow(outer, htreLast), FindElementById(root.get(), "last"));
    EXPECT_EQ(FindOwningTable(FindElementById(root.get(), "nested")), FindElement(root.get(), "table", 1));
    // A row built by hand inside a cell, without a table of its own, has no owner.
    THtmlNode* cell = FindElement(root.get(), "td");
    // The tree takes ownership of the new node, and AppendChild hands back a plain pointer for
    // further setup. The cell itself belongs to a table, yet the stray row gets no owner: the
    // search upward ends at the cell and does not go on to the table around it.
    THtmlNode* stray = cell->AppendChild(THtmlNode::Create(hnElement));
    stray->TagName = "tr";
    EXPECT_EQ(FindOwningTable(stray), nullptr);
}

TEST(LayoutTableStructure, BoxConstraints)
{
    struct TCase {
        const char* Name;
        const char* Html;
        // In these widths 0 stands for no constraint. A percent table inside a 640 pixel table
        // keeps its 100 percent and gets 640 as its maximum, while a table with a pixel width of
        // its own takes no maximum from its surroundings.
        float WidthPx, WidthPercent, MaxWidthPx;
        THtmlTextAlign Align;
        // The automatic margins say which side takes the free space: both sides centre the table,
        // and left alone pushes it to the right, as in the cell with text-align:right. They are
        // separate from Align, so a table can have Align right from outside and still keep both
        // automatic margins of its own.
        bool LeftAuto, RightAuto;
    } cases[] = {
        { "pixel table in a percent table", "<table width=\"100%\"><tr><td><table id=t width=\"600\"><tr><td>x",
            600, 0, 0, mtaAuto, false, false },
        { "percent table in a pixel table", "<table width=\"640\"><tr><td><table id=t width=\"100%\"><tr><td>x", 0,
            100, 640, mtaAuto, false, false },
        { "align center", "<table id=t align=center><tr><td>x", 0, 0, 0, mtaCenter, true, true },
        { "own align right clears outer centring", "<table align=center><tr><td><table id=t align=right><tr><td>x",
            0, 0, 0, mtaRight, false, false },
        { "outer align right keeps own centring",
            "<table align=right><tr><td><table id=t style=\"margin:0 auto\"><tr><td>x", 0, 0, 0, mtaRight, true, true },
        { "centred wrapper caps the table", "<div style=\"max-width:600px;margin:0 auto\"><table id=t><tr><td>x", 0,
            0, 600, mtaAuto, true, true },
        { "fixed width ignores the wrapper's cap",
            "<div style=\"max-width:600px;margin:0 auto\"><table id=t width=500><tr><td>x", 500, 0, 0, mtaAuto, true,
            true },
        { "cell align center", "<table><tr><td align=center><table id=t><tr><td>x", 0, 0, 0, mtaCenter, true, true },
        { "cell text-align right", "<table><tr><td style=\"text-align:right\"><table id=t><tr><td>x", 0, 0, 0,
            mtaRight, true, false },
    };
    for (const auto& test : cases) {
        auto root = ParseHtmlTreeLight(test.Html);
        // A fresh object for each case keeps values from an earlier case from passing as results
        // of this one.
        THtmlTableBoxConstraints box;
        bool found = ComputeTableBoxConstraints(FindElementById(root.get(), "t"), DefaultResolvedStyle(), nullptr, box);
        // The return value must agree with the output: true exactly when at least one field was
        // set. A caller may thus skip the box on false.
        EXPECT_EQ(found, box.WidthPx > 0 || box.WidthPercent > 0 || box.MaxWidthPx > 0 || box.Align != mtaAuto
                || box.MarginLeftAuto || box.MarginRightAuto)
            << test.Name;
        EXPECT_EQ(box.WidthPx, test.WidthPx) << test.Name;
        EXPECT_EQ(box.WidthPercent, test.WidthPercent) << test.Name;
        EXPECT_EQ(box.MaxWidthPx, test.MaxWidthPx) << test.Name;
        EXPECT_EQ(box.Align, test.Align) << test.Name;
        EXPECT_EQ(box.MarginLeftAuto, test.LeftAuto) << test.Name;
        EXPECT_EQ(box.MarginRightAuto, test.RightAuto) << test.Name;
    }
    THtmlTableBoxConstraints none;
    EXPECT_FALSE(ComputeTableBoxConstraints(FindElement(ParseHtmlTreeLight("<p>x</p>").get(), "p"),
        DefaultResolvedStyle(), nullptr, none));
}

TEST(LayoutTableStructure, ColumnsSpacingAndFixedLayout)
{
    // The parsed tree is destroyed when the lambda returns, so the hints have to come back as
    // values that hold nothing from the nodes.
    auto hintsOf = [](const char* AHtml) {
        auto root = ParseHtmlTreeLight(AHtml);
        const THtmlNode* table = FindElement(root.get(), "table");
        return BuildColumnHints(table, DefaultResolvedStyle(), nullptr);
    };
    THtmlTableColumnHints hints = hintsOf("<table><colgroup span=3 width=40></colgroup><tr><td>x</table>");
    EXPECT_EQ(hints.WidthPx, (std::vector<float> { 40, 40, 40 }));
    EXPECT_EQ(hintsOf("<table><col span=200><tr><td>x</table>").WidthPx.size(), 96u);
    // The cols inside a colgroup each count for themselves: one with width 10, one whose
    // unreadable span counts as 1, then two from the col after the group. That makes four entries,
    // and columns without a width still take their place as 0.
    EXPECT_EQ(hintsOf("<table><colgroup><col width=10><col span=x></colgroup><col span=2><tr><td>x</table>").WidthPx,
        (std::vector<float> { 10, 0, 0, 0 }));
    // Without any col or colgroup the list is empty rather than filled with zeros, so code must
    // check its size before indexing by column.
    EXPECT_TRUE(hintsOf("<table><tr><td>x</table>").WidthPx.empty());

    // A missing attribute and an unusable one differ: no cellspacing gives the default of 2, while
    // a percentage or plain text gives 0. Collapsed borders override even a valid 8.
    struct TSpacing {
        const char* Html;
        float Expected;
    } spacings[] = {
        { "<table cellspacing=\"5px\">", 5 },
        { "<table cellspacing=\"10%\">", 0 },
        { "<table>", 2 },
        { "<table cellspacing=\"x\">", 0 },
        { "<table cellspacing=\"8\" style=\"border-collapse:collapse\">", 0 },
    };
    for (const auto& test : spacings) {
        auto root = ParseHtmlTreeLight(test.Html);
        const THtmlNode* table = FindElement(root.get(), "table");
        THtmlResolvedStyle style = DefaultResolvedStyle();
        // The style passed in is a default one and does not come from the markup, so the flag is
        // set by hand for the one case whose text mentions collapse.
        style.BorderCollapse = std::string(test.Html).find("collapse") != std::string::npos;
        EXPECT_EQ(GetTableCellSpacing(table, style), test.Expected) << test.Html;
    }
    // The style handed to the query is the default one in each case, so the answer comes from the
    // element's own style attribute. Property and value match in either letter case.
    struct TFixed {
        const char* Html;
        bool Expected;
    } fixed[] = {
        { "<table style=\"table-layout:fixed\">", true },
        { "<table style=\"TABLE-LAYOUT: FIXED\">", true },
        { "<table style=\"table-layout:  fixed\">", false },
        { "<table>", false },
    };
    for (const auto& test : fixed) {
        auto root = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(IsTableLayoutFixed(FindElement(root.get(), "table"), DefaultResolvedStyle()), test.Expected) << test.Html;
    }
}

// --- The grid placement against Chromium: every cell of these tables sits in a 10 px
// column and a 10 px row, so a cell's offset and size give its grid origin and spans.

const char* const GridFixtures[] = {
    "<tr><td colspan=2 rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td><td>e</td><td>f</td></tr>",
    "<tbody><tr><td rowspan=5>a</td><td>b</td></tr><tr><td>c</td></tr></tbody><tbody><tr><td>d</td><td>e</td></tr></tbody>",
    "<tr><td rowspan=0>a</td><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr>",
    "<tr><td>a</td><td rowspan=2>b</td><td>c</td></tr><tr><td>d</td><td>e</td></tr>",
    "<tr><td rowspan=3>a</td><td rowspan=2>b</td><td>c</td></tr><tr><td>d</td></tr><tr><td>e</td><td>f</td></tr>",
    "<thead><tr><th colspan=3>a</th></tr></thead><tbody><tr><td>b</td><td colspan=2 rowspan=2>c</td></tr>"
    "<tr><td>d</td></tr></tbody>",
};

// Both engines get this same page, so a difference in the results can come only from how they
// place cells. Padding and borders are removed because they would shift the cells off the 10 pixel
// raster that the probe divides by.
std::string GridPage()
{
    std::string page = "<html><head><style>table{border-collapse:collapse;table-layout:fixed;border:0}"
                       "td,th{padding:0;border:0;height:10px;font-size:1px;line-height:1px;overflow:hidden}"
                       "col{width:10px}</style></head><body>";
    for (const char* fixture : GridFixtures) {
        page += "<table data-grid>";
        // Eight columns are more than the widest fixture needs, which is three, so every cell sits
        // in a column with a declared width.
        for (int i = 0; i < 8; ++i)
            page += "<col>";
        page += fixture;
        page += "</table>";
    }
    return page + "</body></html>";
}

// Positions are taken relative to the table, so its place on the page drops out, and rounding
// absorbs fractions of a pixel. In the first table "c" lies 10 pixels down and 20 across and
// measures 10 by 10, which gives the line "0|c|1|2|1|1".
const char* const GridProbe = R"(<script>
var out = [];
document.querySelectorAll('table[data-grid]').forEach(function (t, n) {
  var top = t.getBoundingClientRect().top, left = t.getBoundingClientRect().left;
  t.querySelectorAll('td,th').forEach(function (c) {
    var r = c.getBoundingClientRect();
    out.push([n, c.textContent, Math.round((r.top - top) / 10), Math.round((r.left - left) / 10),
              Math.round(r.width / 10), Math.round(r.height / 10)].join('|'));
  });
});
var pre = document.createElement('pre');
pre.id = 'velmora-out';
pre.textContent = out.join('\n');
document.body.appendChild(pre);
</script>)";

// "table|cell text" -> "row,column,colspan,rowspan".
using TGridPlacement = std::map<std::string, std::string>;

// The result is empty when the probe returns no usable line, and the caller takes that as a
// browser that did not run. Keys consist of table number and cell text, so the texts within one
// fixture must stay unique or a later cell would replace an earlier one.
TGridPlacement RunChromiumGrid()
{
    TGridPlacement result;
    std::istringstream lines(HtmlViewerTests::RunChromiumProbe(GridPage(), GridProbe, 800, "grid"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '|'))
            fields.push_back(field);
        // Lines that do not split into exactly six fields are skipped, so stray output can't enter
        // the map.
        if (fields.size() == 6)
            result[fields[0] + "|" + fields[1]] = fields[2] + "," + fields[3] + "," + fields[4] + "," + fields[5];
    }
    return result;
}

TGridPlacement RunLayoutGrid()
{
    TGridPlacement result;
    THtmlLayoutBlocks blocks = BuildHtmlLayout(GridPage(), 800);
    std::map<std::string, int> tables;
    for (const THtmlLayoutBlock& block : blocks) {
        if (block.Kind != mlbTableRow)
            continue;
        // The size is read before the insertion, so new table keys get 0, 1, 2 and so on, and a
        // known key returns the number it already has. Blocks must come in document order for
        // these numbers to match the table index of the probe.
        int table = tables.emplace(block.TableKey, static_cast<int>(tables.size())).first->second;
        for (const THtmlLayoutCell& cell : block.Table().CellItems) {
            // The browser reports a spanning cell once, at its origin. A continuation would add an
            // extra entry with empty text.
            if (cell.IsSpanContinuation)
                continue;
            // The browser's width covers only columns that exist, whereas ColSpan may reach past
            // the last one, so it is cut to the columns left. The row span needs no such step,
            // since the layout already limits it to the row group: the rowspan of 5 in the second
            // fixture comes out as 2.
            int colSpan = std::min(cell.ColSpan, block.Table().TableColumnCount - cell.ColumnIndex);
            // Rows are counted through the whole table and not per group. In the second fixture
            // "d" opens the second tbody after two rows, so its entry is "1|d" with the value
            // "2,0,1,1".
            result[std::to_string(table) + "|" + cell.Text] = std::to_string(block.Table().TableRowIndex) + ","
                + std::to_string(cell.ColumnIndex) + "," + std::to_string(colSpan) + "," + std::to_string(cell.RowSpan);
        }
    }
    return result;
}

// A skip macro returns from the test, so the layout runs only once the browser has delivered
// placements. The maps are compared whole: a cell that only one side reports fails the test just
// as a differing position or span does.
TEST(LayoutTableRows, GridPlacementAgreesWithChromium)
{
    if (!HtmlViewerTests::ChromiumHeadlessInstalled())
        GTEST_SKIP() << "chromium-headless-shell is not installed (scripts/install-deps.sh installs it)";
    TGridPlacement browser = RunChromiumGrid();
    if (browser.empty())
        GTEST_SKIP() << "chromium-headless-shell did not run on this machine";
    TGridPlacement ours = RunLayoutGrid();
    EXPECT_EQ(ours, browser);
}

}
