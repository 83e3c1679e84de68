// Flex containers and CSS tables as presentation tables: item limits, fit test and
// nowrap cells, fillers by justification, gaps, margin spacers, a centred image, the
// CSS-table rewrite and its cells, byte-exact output under a comma locale, and the walk
// laying out a display:table element as the table it was rewritten to.

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/FlexTables.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElementById;

namespace {

// Turns small flex and display:table fragments into table markup and checks the returned strings,
// mainly by finding or counting exact pieces of HTML. Two helpers parse a fragment, take the
// element with id "c", resolve its style and pass both to a builder. An empty string is the
// builders' answer for content they do not convert, so the refusal cases test for exactly that.
// The last test goes through the layout entry instead and inspects the resulting blocks.
const std::string Filler = "<td style=\"width:100%;font-size:0;line-height:0;\">&nbsp;</td>";
// The spacer cell without a width. Its text does not occur inside Filler, whose style begins with
// width:100%, so finding or counting one never picks up the other.
const std::string Rest = "<td style=\"font-size:0;line-height:0;\">&nbsp;</td>";

// Counts matches by resuming the search one character after the start of the last one. Overlapping
// matches would therefore be counted too, but the pieces searched for here cannot overlap
// themselves.
int CountOf(const std::string& AText, const std::string& APart)
{
    int count = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1))
        ++count;
    return count;
}

// AHtml must hold an element with id "c", because the lookup result is used unchecked. The tree
// stays in a local variable until the builder has returned, as the container pointer leads into
// it.
std::string Flex(const std::string& AHtml, float AWidth = 600)
{
    auto tree = ParseHtmlTreeLight(AHtml);
    const THtmlNode* container = FindElementById(tree.get(), "c");
    // The parent style is a default one, so nothing is inherited from around the fragment.
    THtmlResolvedStyle style = ResolveElementStyle(container, THtmlResolvedStyle(), nullptr);
    return BuildFlexContainerTableHtml(container, style, nullptr, AWidth);
}

// Works like Flex, but this builder takes no available width.
std::string CssTable(const std::string& AHtml)
{
    auto tree = ParseHtmlTreeLight(AHtml);
    const THtmlNode* element = FindElementById(tree.get(), "c");
    THtmlResolvedStyle style = ResolveElementStyle(element, THtmlResolvedStyle(), nullptr);
    return BuildCssTableFallbackHtml(element, style, nullptr);
}

// Together the boxes need 100 + 100 = 200 pixels, well within the 600 that Flex passes by default,
// so they count as fitting on one line.
const std::string TwoBoxes = "<div style=\"width:100px\">a</div><div style=\"width:100px\">b</div>";

TEST(LayoutFlexTables, RowsFillersGapsAndMargins)
{
    // Style and script children are not items, so this container has nothing to lay out.
    EXPECT_TRUE(Flex("<div id=c style=\"display:flex\"><style>p{}</style><script>x</script></div>").empty());
    std::string seven;
    // Seven items are over the limit, and the whole container is refused rather than cut short.
    for (int i = 0; i < 7; ++i)
        seven += "<div>x</div>";
    EXPECT_TRUE(Flex("<div id=c style=\"display:flex\">" + seven + "</div>").empty());
    EXPECT_TRUE(Flex("<div id=c style=\"display:flex\"><div style=\"display:none\">x</div></div>").empty())
        << "one item with blank HTML gives nothing";

    // With the default justification, 200 of 600 pixels are used: both cells get nowrap, and the
    // free space goes into a single Rest cell that closes the row.
    std::string start = Flex("<div id=c style=\"display:flex\">" + TwoBoxes + "</div>");
    EXPECT_EQ(CountOf(start, "white-space:nowrap;"), 2) << start;
    EXPECT_NE(start.find(Rest + "</tr></table>"), std::string::npos) << start;
    // Centring puts one full-width filler on each side of the items, hence two of them and no Rest
    // cell.
    std::string centred = Flex("<div id=c style=\"display:flex;justify-content:center\">" + TwoBoxes + "</div>");
    EXPECT_EQ(CountOf(centred, Filler), 2) << centred;
    EXPECT_EQ(centred.find(Rest), std::string::npos);
    // Two items have one gap between them, and 10.4px is written as a whole 10px.
    std::string gaps = Flex("<div id=c style=\"display:flex;gap:10.4px\">" + TwoBoxes + "</div>");
    EXPECT_EQ(CountOf(gaps, "<td style=\"width:10px;font-size:0;line-height:0;\">&nbsp;</td>"), 1) << gaps;
    // A container that may wrap gets no nowrap cells, even though the same boxes would fit.
    std::string wrapping = Flex("<div id=c style=\"display:flex;flex-wrap:wrap\">" + TwoBoxes + "</div>");
    EXPECT_EQ(CountOf(wrapping, "white-space:nowrap;"), 0) << wrapping;
    // With an available width of 0 the boxes do not count as fitting, so nowrap is left out.
    EXPECT_EQ(CountOf(Flex("<div id=c style=\"display:flex\">" + TwoBoxes + "</div>", 0), "white-space:nowrap;"), 0);

    // The left margin becomes a 12px spacer cell directly before the item's cell.
    std::string margins = Flex("<div id=c style=\"display:flex\"><div style=\"margin-left:12px\">a</div><div>b</div></div>");
    EXPECT_NE(margins.find("<td style=\"width:12px;font-size:0;line-height:0;\">&nbsp;</td><td"), std::string::npos)
        << margins;
    // The item's own side margins are reset, otherwise the 12px would apply a second time beside
    // the spacer.
    EXPECT_NE(margins.find("margin-left:0;margin-right:0;"), std::string::npos);

    // The image's 200px style width must reappear as the width attribute of a centred inner table.
    std::string image = Flex("<div id=c style=\"display:flex;justify-content:center\"><img src=\"a.png\" "
                             "style=\"width:200px\"></div>");
    EXPECT_NE(image.find("text-align:center;\"><table role=\"presentation\" align=\"center\" width=\"200\""),
        std::string::npos)
        << image;
}

TEST(LayoutFlexTables, ChildrenWithFlexTablesKeepEveryOtherChildInPlace)
{
    // A cell's children with each flex container as its table: hidden children left out,
    // every other child (also a flex container that does not convert) serialised in its
    // place; no result without a converted child. The reference composes the children
    // one by one.
    const std::string converting = "<div style=\"display:flex\">" + TwoBoxes + "</div>";
    // Builds a flex container with too many items, which stays unconverted and must be serialised
    // as it is.
    std::string seven;
    for (int i = 0; i < 7; ++i)
        seven += "<div>x</div>";
    const std::string failing = "<div style=\"display:flex\">" + seven + "</div>";
    // The order matters: the first two cells have no child that converts, and the check at the end
    // of the loop relies on their position.
    const std::string cells[] = {
        "<td id=c>plain <b>text</b></td>",
        "<td id=c>" + failing + "</td>",
        "<td id=c>" + converting + "</td>",
        "<td id=c> before <!-- note -->" + converting + "<span style=\"display:none\">hidden</span><p>after</p>"
            + failing + " &amp; end </td>",
        "<td id=c><p>first</p>" + converting + converting + "</td>",
    };
    for (const std::string& cell : cells) {
        auto tree = ParseHtmlTreeLight("<table><tr>" + cell + "</tr></table>");
        const THtmlNode* node = FindElementById(tree.get(), "c");
        ASSERT_NE(node, nullptr);
        const THtmlResolvedStyle style = ResolveElementStyle(node, THtmlResolvedStyle(), nullptr);
        bool converted = false;
        std::string expected;
        // Composes the reference result child by child, with the cell's style as parent for each
        // child, as the function under test is given it.
        for (int i = 0; i < node->Children.Count(); ++i) {
            const THtmlNode* child = node->Children[i];
            std::string text;
            if (child->Kind == hnElement) {
                const THtmlResolvedStyle childStyle = ResolveElementStyle(child, style, nullptr);
                // A hidden child is skipped before any conversion, so it adds neither text nor a
                // converted table.
                if (childStyle.Display == mdHidden)
                    continue;
                if (childStyle.IsFlexContainer)
                    text = BuildFlexContainerTableHtml(child, childStyle, nullptr, 600);
                converted = converted || !text.empty();
            }
            // An empty text covers three cases: a node that is no element, an element that is no
            // flex container, and a flex container that was refused. All are serialised in place.
            expected += !text.empty() ? text : SerializeNodeWithInlineBlockFallback(child, style, nullptr, 600);
        }
        // Blanks are trimmed only at the outer ends. For "  ab " first is 2 and last is 3, so two
        // characters remain; if all is blank, first is npos and the result becomes empty.
        const size_t first = expected.find_first_not_of(" \t\r\n");
        const size_t last = expected.find_last_not_of(" \t\r\n");
        expected = converted && first != std::string::npos ? expected.substr(first, last - first + 1) : std::string();
        EXPECT_EQ(BuildChildrenHtmlWithFlexTables(node, style, nullptr, 600), expected) << cell;
        // The loop variable is a reference into the array, so its address tells the index. Just
        // the first two cells must give an empty result.
        EXPECT_EQ(expected.empty(), &cell < cells + 2) << cell;
    }
    // Checks the order directly, without the composed reference: text before, then the table, then
    // the paragraph after it.
    auto tree = ParseHtmlTreeLight("<table><tr><td id=c> before " + converting + "<p>after</p></td></tr></table>");
    const THtmlNode* node = FindElementById(tree.get(), "c");
    const std::string mixed = BuildChildrenHtmlWithFlexTables(node, ResolveElementStyle(node, {}, nullptr), nullptr, 600);
    // Has to stop the test on failure: npos is the largest value, so the comparison with "before"
    // would pass without a table.
    ASSERT_NE(mixed.find("<table"), std::string::npos) << mixed;
    EXPECT_LT(mixed.find("before"), mixed.find("<table")) << mixed;
    EXPECT_GT(mixed.find("after"), mixed.find("<table")) << mixed;
}

TEST(LayoutFlexTables, CssTables)
{
    std::string three = CssTable("<div id=c style=\"display:table\"><div style=\"display:table-cell;color:red\">1</div>"
                                 "<div style=\"display:table-cell;width:25%\">2</div><div style=\"display:table-cell\">3</div>"
                                 "</div>");
    // Position 0 means the table is the outermost element, with nothing written before it.
    EXPECT_EQ(three.find("<table role=\"presentation\" data-htmlviewer-css-table-fallback=\"1\" style=\"width:100%;"
                         "border-spacing:0;border-collapse:separate;\"><tbody><tr>"),
        0u)
        << three;
    EXPECT_EQ(CountOf(three, "<td"), 3);
    // The cell's own declarations come first, closed by a ";", then the cell's.
    EXPECT_NE(three.find("style=\"display:table-cell;color:red;display:table-cell;vertical-align:top;\">"), std::string::npos)
        << three;
    // This matches the generated part, not the copied declarations, which are followed by another
    // display. It shows that the cell's width is repeated between display and vertical-align.
    EXPECT_NE(three.find("display:table-cell;width:25%;vertical-align:top;"), std::string::npos);
    // Loose text between the cells has no cell to go into, so the element is refused.
    EXPECT_TRUE(CssTable("<div id=c style=\"display:table\"><div style=\"display:table-cell\">1</div> text "
                         "<div style=\"display:table-cell\">2</div></div>")
                    .empty());
    // A single cell is not enough for a table.
    EXPECT_TRUE(CssTable("<div id=c style=\"display:table\"><div style=\"display:table-cell\">1</div></div>").empty());
    std::string many;
    // 33 cells are over the limit for one row.
    for (int i = 0; i < 33; ++i)
        many += "<div style=\"display:table-cell\">x</div>";
    EXPECT_TRUE(CssTable("<div id=c style=\"display:table\">" + many + "</div>").empty());
}

TEST(LayoutFlexTables, GeneratedTablesAreTheSameUnderACommaLocale)
{
    // The fractional numbers matter here, since a decimal comma can show up only where a fraction
    // is written.
    const std::string flex = "<div id=c style=\"display:flex;border:1.5px solid #123456\"><div style=\"width:33.3333%;"
                             "background-color:rgba(255,0,0,0.5)\">a</div><div style=\"width:66.6667%\">b</div></div>";
    const std::string css = "<div id=c style=\"display:table\"><div style=\"display:table-cell;width:33.3333%\">a</div>"
                            "<div style=\"display:table-cell;width:12.5px\">b</div></div>";
    std::string flexBefore = Flex(flex), cssBefore = CssTable(css);
    // Percentages are rounded to two decimals: 33.3333 becomes 33.33.
    EXPECT_NE(flexBefore.find("width:33.33%;"), std::string::npos) << flexBefore;
    EXPECT_NE(flexBefore.find("background-color:#FF0000;"), std::string::npos) << "alpha is dropped: " << flexBefore;
    EXPECT_NE(cssBefore.find("width:12.5px;"), std::string::npos) << cssBefore;
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The returned name lies in storage that a later setlocale call may overwrite, so it is copied
    // before the locale changes.
    std::string saved = previous != nullptr ? previous : "C";
    if (!HtmlViewerTests::SetDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    std::string flexUnder = Flex(flex), cssUnder = CssTable(css);
    // The locale belongs to the whole process, so it is put back before the comparisons.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(flexUnder, flexBefore);
    EXPECT_EQ(cssUnder, cssBefore);
}

// Through the layout entry: an element displayed as a table is laid out as the table it
// is rewritten to, one row of cells.
TEST(LayoutFlexTables, TheWalkLaysOutACssTableAsATable)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><body><div style=\"display:table;width:100%\">"
                                               "<div style=\"display:table-cell\">left text</div>"
                                               "<div style=\"display:table-cell\">right text</div></div></body>",
        800);
    // Asserted, because the lines below index into the blocks.
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Kind, mlbTableRow);
    ASSERT_EQ(blocks[0].Table().CellItems.size(), 2u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Table().CellItems[1].Text, "right text");
}

}
