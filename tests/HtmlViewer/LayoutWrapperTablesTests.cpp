// Wrapper tables: the merged style of a wrapper and its cell, one-cell wrappers that
// unwrap or collapse (and the ones that never do), one-column section wrappers,
// transparent wrapper divs and the distance of a table from body.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;
using HtmlViewerTests::FindElementById;

namespace {

// The element's style resolved from the top of its tree.
THtmlResolvedStyle WrapperStyleOf(const THtmlNode* ANode)
{
    // The walk goes from the element up to the top and puts each element in front, so the chain
    // ends up with the outermost first. Nodes that are not elements, such as the document, are
    // left out.
    std::vector<const THtmlNode*> chain;
    for (const THtmlNode* at = ANode; at != nullptr; at = at->Parent)
        if (at->Kind == hnElement)
            chain.insert(chain.begin(), at);
    THtmlResolvedStyle style;
    // The style of one element is handed on as the parent style of the next, so the order of the
    // chain matters: inherited values can only come down from an ancestor that is already
    // resolved. A null node would leave the default style.
    for (const THtmlNode* at : chain)
        style = ResolveElementStyle(at, style, nullptr);
    return style;
}

TEST(LayoutWrapperTables, MergedStyles)
{
    // The properties merge by different rules. The margins 5 and 7 add up to 12, a padding of 0 in
    // the cell counts as not set and gives way to the wrapper's 12, and the width of 600 is taken
    // over because the cell has none. A background colour in the cell wins over the wrapper's.
    THtmlResolvedStyle outer, inner;
    outer.PaddingLeft = 12;
    outer.MarginTop = 5;
    outer.BackgroundColor = 0xFF112233;
    outer.WidthPx = 600;
    outer.Opacity = 0.5f;
    outer.BorderRadius = 3;
    inner.MarginTop = 7;
    inner.PaddingLeft = 0;
    inner.Opacity = 0.5f;
    inner.BorderRadius = 6;
    inner.BackgroundColor = 0xFF445566;
    THtmlResolvedStyle merged = MergeWrapperStyle(outer, inner);
    EXPECT_EQ(merged.PaddingLeft, 12) << "the cell had none";
    EXPECT_EQ(merged.MarginTop, 12) << "margins add up";
    EXPECT_EQ(merged.BackgroundColor, 0xFF445566u) << "the cell's own colour stays";
    EXPECT_EQ(merged.WidthPx, 600);
    EXPECT_EQ(merged.BoxSizingKind, mbxBorderBox) << "a width taken from the wrapper is its border box";
    // Opacities multiply, 0.5 times 0.5, as two half-transparent boxes inside one another would
    // show. Taking either value alone would make the merged box too solid.
    EXPECT_FLOAT_EQ(merged.Opacity, 0.25f);
    EXPECT_EQ(merged.BorderRadius, 6);
}

TEST(LayoutWrapperTables, SingleCellWrappersAndCollapses)
{
    // Both tables have the same marker class and one cell. The second differs in the added button
    // class and the missing padding.
    auto tree = ParseHtmlTreeLight("<body><table id=w class=stylingblock-content-wrapper style=\"padding:10px\"><tr><td>x"
                                   "</td></tr></table><table id=b class=\"button stylingblock-content-wrapper\"><tr><td>x"
                                   "</td></tr></table></body>");
    const THtmlNode* cell = nullptr;
    THtmlResolvedStyle cellStyle;
    THtmlNode* wrapper = FindElementById(tree.get(), "w");
    EXPECT_TRUE(IsSingleCellWrapperTable(wrapper, WrapperStyleOf(wrapper), nullptr, cell, cellStyle));
    EXPECT_EQ(cell, FindElement(wrapper, "td"));
    THtmlNode* button = FindElementById(tree.get(), "b");
    EXPECT_FALSE(IsSingleCellWrapperTable(button, WrapperStyleOf(button), nullptr, cell, cellStyle)) << "never a button";

    // The cases after the first change one thing about a table that collapses. A grey background
    // or a border would be lost with the table and prevents it, while a white background does not.
    // The button class prevents it as well.
    struct TCase {
        const char* Html;
        bool Collapses;
    } cases[] = {
        { "<body><table id=t role=presentation width=\"100%\"><tr><td align=center><img src=a.png></td></tr></table></body>",
            true },
        { "<body><table id=t role=presentation width=\"100%\" style=\"background-color:#eeeeee\"><tr><td align=center>"
          "<img src=a.png></td></tr></table></body>",
            false },
        { "<body><table id=t role=presentation width=\"100%\" style=\"background-color:#ffffff\"><tr><td align=center>"
          "<img src=a.png></td></tr></table></body>",
            true },
        { "<body><table id=t role=presentation width=\"100%\" style=\"border:1px solid #000\"><tr><td align=center>"
          "<img src=a.png></td></tr></table></body>",
            false },
        { "<body><table id=t role=presentation width=\"100%\" class=button><tr><td align=center><img src=a.png></td></tr>"
          "</table></body>",
            false },
    };
    for (const TCase& test : cases) {
        auto parsed = ParseHtmlTreeLight(test.Html);
        THtmlNode* table = FindElementById(parsed.get(), "t");
        THtmlResolvedStyle merged;
        // The merged style is read only after a true answer, since a refused table gives no reason
        // to expect anything in it.
        bool collapses = TryCollapseSingleCellTable(table, WrapperStyleOf(table), nullptr, cell, merged);
        EXPECT_EQ(collapses, test.Collapses) << test.Html;
        if (collapses) {
            EXPECT_EQ(merged.TextAlign, mtaCenter) << "an image keeps the cell's alignment";
        }
    }
}

TEST(LayoutWrapperTables, ColumnsTransparencyAndDistanceFromBody)
{
    std::string rows;
    for (int i = 0; i < 26; ++i)
        rows += "<tr><td>r</td></tr>";
    // The two container tables share class and column count and differ in their rows, 26 against
    // 3, so the length alone decides between them. Of the two divs, the one with a background
    // paints something and is not transparent, while centring its content does not count against
    // the other.
    auto tree = ParseHtmlTreeLight("<table id=long class=container>" + rows
        + "</table><table id=short class=container><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>"
          "<div id=bg style=\"background-color:#eee\"><table><tr><td>x</td></tr></table></div>"
          "<div id=centred style=\"text-align:center\"><table><tr><td>x</td></tr></table></div>");
    THtmlNode* longTable = FindElementById(tree.get(), "long");
    THtmlNode* shortTable = FindElementById(tree.get(), "short");
    EXPECT_FALSE(IsSingleColumnWrapperTable(longTable, WrapperStyleOf(longTable), nullptr));
    EXPECT_TRUE(IsSingleColumnWrapperTable(shortTable, WrapperStyleOf(shortTable), nullptr));
    THtmlNode* bg = FindElementById(tree.get(), "bg");
    THtmlNode* centred = FindElementById(tree.get(), "centred");
    EXPECT_FALSE(IsTransparentWrapper(bg, WrapperStyleOf(bg)));
    EXPECT_TRUE(IsTransparentWrapper(centred, WrapperStyleOf(centred)));

    // Four divs between body and the table are still near, five are not. The divs stay open, which
    // is enough here because the table has already been placed inside them.
    for (int depth : { 4, 5 }) {
        std::string html = "<body>";
        for (int i = 0; i < depth; ++i)
            html += "<div>";
        html += "<table id=t><tr><td>x</td></tr></table>";
        auto nested = ParseHtmlTreeLight(html);
        EXPECT_EQ(IsNearBodyTable(FindElementById(nested.get(), "t")), depth == 4) << depth;
    }
}

// Through the layout entry: the image of a collapsed wrapper table is laid out as the
// image itself, with no table row around it. (The image has no size: a sized one would
// make the table a section that is promoted to a container first.)
TEST(LayoutWrapperTables, TheWalkLaysOutACollapsedTablesCell)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><body><table role=presentation width=\"100%\"><tr>"
                                               "<td align=center><img src=\"https://x/logo.png\"></td></tr>"
                                               "</table></body>",
        800);
    // The count has to be asserted before blocks[0] is read, as an empty result would otherwise be
    // indexed. One block of the image kind shows that neither the table nor its row left a block
    // of its own.
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Kind, mlbImage) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].MetaUrl, "https://x/logo.png");
}

}
