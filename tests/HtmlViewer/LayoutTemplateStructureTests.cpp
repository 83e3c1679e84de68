// Template structure predicates: bounded counters, marker classes at word boundaries,
// row heights and dividers, the styled-rows early stop, layout tables by attributes,
// compact multi-column tables, and trees far deeper than the parser builds.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTables.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

// The counters take a limit as their last argument and report the smaller of the real count and
// that limit, so a caller that only asks whether there are enough can pass a small number. With 30
// nested tables a limit of 10 gives 10, while a limit of 40 gives the full 30.
TEST(LayoutTemplateStructure, BoundedCounters)
{
    // No cell or table is closed, so each table after the first opens inside the cell before it
    // and the 30 tables form one chain below the div. Seen from the outermost table, 29 others
    // remain.
    std::string html = "<div id=root>";
    for (int i = 0; i < 30; ++i)
        html += "<table><tr><td>";
    auto root = ParseHtmlTreeLight(html);
    const THtmlNode* div = HtmlViewerTests::FindElementById(root.get(), "root");
    EXPECT_EQ(CountDescendantTags(div, "table", 10), 10);
    EXPECT_EQ(CountDescendantTags(div, "table", 40), 30);
    const THtmlNode* outer = FindElement(root.get(), "table");
    EXPECT_EQ(CountDescendantTags(outer, "table", 40), 29) << "the node itself is never counted";

    // The blank in a marker stands for a word boundary. A trailing blank is also met by the end of
    // the class value, so "u-row " matches in class=u-row but not in u-row-container. A leading
    // blank needs another class in front: " u-col" finds u-col-6 in "u-col u-col-6", by its
    // beginning, and nothing in a lone u-col.
    struct TMarker {
        const char* Html;
        const char* Marker;
        int Expected;
    } markers[] = {
        { "<div><p class=u-row>a</p></div>", "u-row ", 1 },
        { "<div><p class=\"x u-row\">a</p></div>", "u-row ", 1 },
        { "<div><p class=u-row-container>a</p></div>", "u-row ", 0 },
        { "<div><p class=\"u-col u-col-6\">a</p></div>", " u-col", 1 },
        { "<div><p class=u-col>a</p></div>", " u-col", 0 },
    };
    for (const auto& test : markers) {
        auto tree = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(CountDescendantMarkerClasses(FindElement(tree.get(), "div"), test.Marker, 5), test.Expected)
            << test.Html << " / \"" << test.Marker << "\"";
    }
    // A class or an id identifies an element, a style attribute alone does not. With room for
    // five, the div's class and the first paragraph's id make 2. Leaving out the div itself gives
    // 1, and the second paragraph is the one styled descendant.
    auto identified = ParseHtmlTreeLight("<div class=a><p id=b>x</p><p style=\"color:red\">y</p></div>");
    const THtmlNode* top = FindElement(identified.get(), "div");
    EXPECT_EQ(CountIdentifiedElements(top, 1), 1) << "the node's own class answers at once";
    EXPECT_EQ(CountIdentifiedElements(top, 5), 2);
    EXPECT_EQ(CountIdentifiedDescendants(top, 5), 1);
    EXPECT_EQ(CountStyledDescendants(top, 5), 1);
    // A null node is accepted and counts as having no descendants.
    EXPECT_EQ(CountDescendantElements(nullptr, 5), 0);
}

TEST(LayoutTemplateStructure, DividersAndStyledRows)
{
    // A divider needs both a small height and something visible. Height 4 with a background passes
    // and 5 does not, a border serves as well as a background, and height 2 with neither fails.
    // The fourth case has only a line-height, which must not be mistaken for a height although the
    // word ends in one.
    struct TDivider {
        const char* Html;
        bool Expected;
    } dividers[] = {
        { "<table><tr><td height=\"4\" bgcolor=\"#ccc\"></td></tr></table>", true },
        { "<table><tr><td height=\"5\" bgcolor=\"#ccc\"></td></tr></table>", false },
        { "<table><tr><td style=\"height:3px;border-top:1px solid #000\"></td></tr></table>", true },
        { "<table><tr><td style=\"line-height:3px;border-top:1px solid\"></td></tr></table>", false },
        { "<table><tr><td height=\"2\"></td></tr></table>", false },
    };
    for (const auto& test : dividers) {
        auto tree = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(IsThinDividerRow(FindElement(tree.get(), "td")), test.Expected) << test.Html;
    }

    // The rows come without end tags, since the parser closes an open row when the next one
    // starts. The caller has to keep the returned tree while it uses a table found in it, because
    // FindElement gives a pointer into that tree.
    auto rows = [](std::initializer_list<const char*> ARows) {
        std::string html = "<table>";
        for (const char* row : ARows)
            html += row;
        return ParseHtmlTreeLight(html + "</table>");
    };
    // This table and the next both have two coloured and three plain rows, so only their order can
    // make the answers differ. Here the second coloured row is the fourth row of the table, far
    // enough down for the minimum of three rows to be met.
    auto late = rows({ "<tr><td>1", "<tr><td>2", "<tr bgcolor=#eee><td>3", "<tr bgcolor=#eee><td>4", "<tr><td>5" });
    EXPECT_TRUE(HasStyledRows(FindElement(late.get(), "table")));
    auto early = rows({ "<tr bgcolor=#eee><td>1", "<tr bgcolor=#eee><td>2", "<tr><td>3", "<tr><td>4", "<tr><td>5" });
    EXPECT_FALSE(HasStyledRows(FindElement(early.get(), "table"))) << "the walk stops after two rows";
    // The second row is a thin coloured divider, yet two rows are too few whatever they look like.
    auto shortTable = rows({ "<tr><td>1", "<tr><td height=2 bgcolor=#000>" });
    EXPECT_FALSE(HasStyledRows(FindElement(shortTable.get(), "table"))) << "fewer than three rows";
}

TEST(LayoutTemplateStructure, LayoutAndCompactTables)
{
    // A width makes a layout table unless a visible border speaks against it, and a missing border
    // attribute counts like border=0. A presentation role, in any letter case, or cellpadding=0
    // outweighs border=1. The last case shows that border=0 alone is no evidence.
    struct TLayout {
        const char* Html;
        bool Expected;
    } layouts[] = {
        { "<table width=600 border=1>", false },
        { "<table width=600 border=0>", true },
        { "<table width=600>", true },
        { "<table width=600 border=1 role=PRESENTATION>", true },
        { "<table cellpadding=0 border=1>", true },
        { "<table border=0>", false },
    };
    for (const auto& test : layouts) {
        auto tree = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(IsLayoutTableByAttributes(FindElement(tree.get(), "table")), test.Expected) << test.Html;
    }
    // The keyword is compared without surrounding blanks and without regard to case, and "middle"
    // is accepted as a centring word. The British spelling is not an HTML value and is refused.
    EXPECT_TRUE(IsCentreKeyword(" Middle "));
    EXPECT_FALSE(IsCentreKeyword("centre"));

    // Two columns are enough and five are too many, a width of 650 passes and 700 does not, and a
    // table with a single cell fails even at width 300. In the third case the outer table has five
    // cells in its row, so the answer comes from the two-column table nested in the last of them.
    struct TCompact {
        const char* Html;
        bool Expected;
    } compact[] = {
        { "<table><tr><td><a href=#><img src=a.png></a><td>b<tr><td>c<td>d<tr><td>e<td>f</table>", true },
        { "<table><tr><td>1<td>2<td>3<td>4<td>5</table>", false },
        { "<table><tr><td>1<td>2<td>3<td>4<td><table width=300><tr><td>a<td>b</table></table>", true },
        { "<table width=700><tr><td>a<td>b</table>", false },
        { "<table width=650><tr><td>a<td>b</table>", true },
        { "<table style=\"margin-left: auto\"><tr><td>a<td>b</table>", true },
        { "<table width=300><tr><td>only</table>", false },
    };
    for (const auto& test : compact) {
        auto tree = ParseHtmlTreeLight(test.Html);
        // The question is put to the document node, not to a table, so the predicate has to search
        // the tables below the node it is given.
        EXPECT_EQ(IsCompactMultiColumnTable(tree.get()), test.Expected) << test.Html;
    }
    THtmlTableGridProfile profile;
    // The three rows hold three cells, one header cell and none. The header cell counts like a
    // data cell, which is why the second row is included in the total of 2, and the widest row
    // gives 3.
    auto grid = ParseHtmlTreeLight("<table><tr><td>a<td>b<td>c<tr><th>d<tr></table>");
    ASSERT_TRUE(ProfileTableGrid(FindElement(grid.get(), "table"), profile));
    EXPECT_EQ(profile.Rows, 2) << "a row without cells does not count";
    EXPECT_EQ(profile.MaxCells, 3);
}

TEST(LayoutTemplateStructure, DeepTreesAreMeasuredWithoutRecursion)
{
    // Editing and scripts can build trees deeper than the parser's cap; 100,000 levels
    // of nested tables and divs must not exhaust the stack.
    auto root = THtmlNode::Create(hnDocument);
    // AppendChild takes ownership of the child and returns a pointer to it, so node moves one
    // level down on each pass and the result is a single chain. Even steps are tables, which makes
    // 50,000 of them. Every thousandth step from 0 carries a style, which makes 100.
    THtmlNode* node = root.get();
    for (int i = 0; i < 100000; ++i) {
        auto child = THtmlNode::Create(hnElement);
        child->TagName = i % 2 == 0 ? "table" : "div";
        if (i % 1000 == 0)
            child->Attributes.Add("style", "padding:1px");
        node = node->AppendChild(std::move(child));
    }
    auto image = THtmlNode::Create(hnElement);
    image->TagName = "img";
    node->AppendChild(std::move(image));
    // The limit of a million lies above any count in this tree, so the counter cannot stop early
    // and has to go through all levels.
    EXPECT_EQ(CountDescendantTags(root.get(), "table", 1000000), 50000);
    EXPECT_EQ(CountStyledDescendants(root.get(), 1000000), 100);
    EXPECT_TRUE(HasImageDescendant(root.get()));
    EXPECT_TRUE(ContainsTable(root.get()));
    EXPECT_NE(FindFirstDescendantTable(root.get()), nullptr);
    EXPECT_FALSE(HasStyledRows(root.get()));
    THtmlTableGridProfile profile;
    // The outer table has a div as its child and no row, so there is no grid and the answer is
    // false. The image and nested table flags are filled in all the same, so a false result does
    // not mean an empty profile.
    EXPECT_FALSE(ProfileTableGrid(root->Children[0], profile));
    EXPECT_TRUE(profile.HasImage && profile.HasNestedTable);
    // A build's memo makes the profiles of the nested tables first, on a stack of its own.
    TLayoutPredicateMemoScope memo;
    // The profile is cleared so that the flags checked next must come from the run under the memo
    // and cannot be left over from the run before it.
    profile = {};
    EXPECT_FALSE(ProfileTableGrid(root->Children[0], profile));
    EXPECT_TRUE(profile.HasImage && profile.HasNestedTable);
    EXPECT_FALSE(IsCompactMultiColumnTable(root.get()));
}

TEST(LayoutTemplateTables, SingleRowsAndCells)
{
    // A table may have one row without being a single cell: colspan=2 keeps the first answer true
    // and makes the second false. A span that is not a number, as in rowspan=x, is read as no
    // span. An empty thead beside a good body makes both answers false.
    struct TCase {
        const char* Html;
        bool SingleRow;
        bool SingleCell;
    } cases[] = {
        { "<table><tr><td>a</td></tr></table>", true, true },
        { "<table><thead><tr><th>a</th></tr></thead></table>", true, true },
        { "<table><tr><td>a</td></tr><tr><td>b</td></tr></table>", false, false },
        { "<table><tr><td>a</td><td>b</td></tr></table>", true, false },
        { "<table><tr><td colspan=2>a</td></tr></table>", true, false },
        { "<table><tr><td rowspan=x>a</td></tr></table>", true, true },
        { "<table><thead></thead><tbody><tr><td>a</td></tr></tbody></table>", false, false },
    };
    for (const auto& test : cases) {
        auto tree = ParseHtmlTreeLight(test.Html);
        const THtmlNode* table = FindElement(tree.get(), "table");
        const THtmlNode* row = nullptr;
        // The cell starts as null for each case, so the last check proves that it is set on
        // success and left null on failure.
        const THtmlNode* cell = nullptr;
        EXPECT_EQ(FindSingleTableRow(table, row), test.SingleRow) << test.Html;
        EXPECT_EQ(IsSingleCellTable(table, cell), test.SingleCell) << test.Html;
        EXPECT_EQ(cell != nullptr, test.SingleCell) << test.Html;
    }
    // Stray text beside the cell: built by hand, as the parser moves it out of the row.
    auto tree = ParseHtmlTreeLight("<table><tr><td>a</td></tr></table>");
    THtmlNode* row = FindElement(tree.get(), "tr");
    auto text = THtmlNode::Create(hnText);
    text->Text = " stray ";
    row->AppendChild(std::move(text));
    const THtmlNode* cell = nullptr;
    EXPECT_FALSE(IsSingleCellTable(FindElement(tree.get(), "table"), cell));
}

TEST(LayoutTemplateTables, ACentredSingleCellTableTakesItsCellWidth)
{
    // The table itself has no width, so the 320 can only come from the cell, and it replaces the
    // 800 available. The align attribute turns into automatic margins on both sides.
    THtmlLayoutBlocks blocks
        = BuildHtmlLayout("<table align=center><tr><td style=\"width:320px\">a</td></tr></table>", 800);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].WidthPx, 320) << DumpLayoutBlocks(blocks);
    EXPECT_TRUE(blocks[0].MarginLeftAuto && blocks[0].MarginRightAuto);
}

}

namespace {

// Tables nested ADepth deep, every level a row of two cells (the first with a link and,
// every third level, an image) whose second cell holds the next level.
std::string NestedGridTables(int ADepth)
{
    // The second cell is left open, so the next table falls into it. The closing loop then ends
    // that cell and its row and adds a row of one cell, so a level has two rows and at most two
    // cells in a row. Widths appear on levels 0, 4, 8 and so on.
    std::string html = "<body>";
    for (int i = 0; i < ADepth; ++i)
        html += std::string("<table") + (i % 4 == 0 ? " width=400" : "") + "><tr><td><a href=#>l" + std::to_string(i) + "</a>"
            + (i % 3 == 0 ? "<img src=x.png>" : "") + "<td>";
    for (int i = 0; i < ADepth; ++i)
        html += "</td></tr><tr><td>r</td></tr></table>";
    return html + "</body>";
}

std::vector<const THtmlNode*> NestedGridElements(const THtmlNode* ARoot)
{
    // An explicit stack replaces recursion. Children are pushed from last to first so that the
    // first is taken next, which gives document order: an element stands before all elements
    // inside it. Reading the list backwards therefore meets inner tables before outer ones.
    std::vector<const THtmlNode*> elements;
    std::vector<const THtmlNode*> pending { ARoot };
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->Kind == hnElement)
            elements.push_back(node);
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back(node->Children[i]);
    }
    return elements;
}

}

// Within one build, asking every element of nested tables for its grid profile and for a
// compact table below it gives the answers of the walks without the memo, while the walks
// visit each node a bounded number of times: the work grows with the tables, not with
// their depth times their size.
TEST(LayoutTemplateStructure, NestedTablesAreProfiledInWorkLinearInTheirDepth)
{
    uint64_t previous = 0;
    for (const int depth : { 16, 32, 64 }) {
        auto root = ParseHtmlTreeLight(NestedGridTables(depth));
        const std::vector<const THtmlNode*> elements = NestedGridElements(root.get());
        // These reference answers must be collected before the memo scope opens, as inside it they
        // would no longer be independent of the memo.
        std::vector<THtmlTableGridProfile> plain;
        std::vector<bool> plainCompact;
        for (const THtmlNode* element : elements) {
            THtmlTableGridProfile profile;
            ProfileTableGrid(element, profile);
            plain.push_back(profile);
            plainCompact.push_back(IsCompactMultiColumnTable(element));
        }
        // The counter keeps running across calls, so only a difference is meaningful. It is read
        // after the reference walks, which keeps their visits out of the measured number.
        const uint64_t before = TableGridProfileVisitCount();
        {
            TLayoutPredicateMemoScope memo;
            // Outermost last, as the walk asks cells before the tables around them.
            for (size_t k = elements.size(); k-- > 0;) {
                THtmlTableGridProfile profile;
                const bool answer = ProfileTableGrid(elements[k], profile);
                // The return value says whether a grid was found: at least one row and one cell.
                // For elements that are not tables it is compared with the reference in the same
                // way.
                EXPECT_EQ(answer, plain[k].Rows > 0 && plain[k].MaxCells > 0);
                EXPECT_EQ(profile.Rows, plain[k].Rows) << depth << " " << k;
                EXPECT_EQ(profile.MaxCells, plain[k].MaxCells);
                EXPECT_EQ(profile.HasImage, plain[k].HasImage);
                EXPECT_EQ(profile.HasAnchor, plain[k].HasAnchor);
                EXPECT_EQ(profile.HasNestedTable, plain[k].HasNestedTable);
                EXPECT_EQ(IsCompactMultiColumnTable(elements[k]), plainCompact[k]) << depth << " " << k;
            }
        }
        const uint64_t visits = TableGridProfileVisitCount() - before;
        // The bound allows two visits for each element plus a fixed 64. Profiling every table
        // afresh from every level would pass it as the depth grows.
        EXPECT_LE(visits, 2 * elements.size() + 64) << depth << " levels";
        if (previous > 0) {
            // The depth doubles from one round to the next, so linear work about doubles and 2.2
            // leaves a little room. Work that grew with the square of the depth would come near a
            // factor of 4. The first round has nothing to compare with.
            EXPECT_LE(static_cast<double>(visits), 2.2 * static_cast<double>(previous)) << depth << " levels";
        }
        previous = visits;
    }
}
