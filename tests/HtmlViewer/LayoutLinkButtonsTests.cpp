// Link buttons: decorated links, links by class, button tables and their text limit,
// shrinking to the caption, button cells (one target, nothing beside it) and the
// chrome a button cell gets, through the layout entry.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LinkButtons.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElementById;

namespace {

// Gets the style of a node from its ancestors: the elements are collected from the node upwards,
// then resolved from the outermost down, so that each one is given the finished style of its
// parent. A null node, or one with no element at or above it, gets the default style.
THtmlResolvedStyle StyleOf(const THtmlNode* ANode)
{
    std::vector<const THtmlNode*> chain;
    // Inserting at the front turns the child-to-root order of the walk into root-to-child. Nodes
    // that are not elements are passed over but do not end the walk.
    for (const THtmlNode* at = ANode; at != nullptr; at = at->Parent)
        if (at->Kind == hnElement)
            chain.insert(chain.begin(), at);
    THtmlResolvedStyle style;
    for (const THtmlNode* at : chain)
        style = ResolveElementStyle(at, style, nullptr);
    return style;
}

// The button found in the element with id "e", its parent style resolved from the top.
bool ButtonIn(const std::string& AHtml, THtmlLayoutButton& AButton)
{
    // The element points into this tree, so the button has to be built before the tree goes out of
    // scope at the return.
    auto tree = ParseHtmlTreeLight(AHtml);
    const THtmlNode* element = FindElementById(tree.get(), "e");
    // ASSERT_NE would not compile in a function that returns bool, because gtest's fatal checks
    // return void. The markup passed in must therefore hold an element with id "e", which the next
    // statement dereferences.
    EXPECT_NE(element, nullptr) << AHtml;
    THtmlResolvedStyle parent = element->Parent != nullptr && element->Parent->Kind == hnElement ? StyleOf(element->Parent)
                                                                                                 : THtmlResolvedStyle();
    return BuildButtonFromElement(element, parent, nullptr, AButton);
}

TEST(LayoutLinkButtons, WhatLooksLikeAButton)
{
    THtmlLayoutButton button;
    // The words "Read: " beside the link do not stop it from being found, and they stay out of the
    // caption.
    EXPECT_TRUE(ButtonIn("<p id=e>Read: <a href=\"https://x/read\" style=\"background-color:#1a73e8;padding:10px 20px\">"
                         "Read more</a></p>",
        button));
    EXPECT_EQ(button.Caption, "Read more");
    EXPECT_EQ(button.Target, "https://x/read");
    // The colour is stored with its opacity in the top byte, so #1a73e8 becomes FF followed by
    // 1A73E8.
    EXPECT_EQ(button.Style.BackgroundColor, 0xFF1A73E8u);
    EXPECT_FALSE(ButtonIn("<p id=e>Read: <a href=\"https://x/read\">Read more</a></p>", button));
    EXPECT_TRUE(ButtonIn("<p id=e><a href=\"https://x/go\" class=\"big-CTA\">Go</a></p>", button)) << "by its class";

    // A decorated one-cell table frames its single link as a button while the cell's
    // text fits a button (64 characters).
    for (int length : { 20, 70 }) {
        // The decoration sits on the cell and the link has none. The lengths 20 and 70 lie on
        // either side of the limit, so the expected results are true and then false.
        auto tree = ParseHtmlTreeLight("<table><tr><td style=\"border-radius:6px;background-color:#222\"><a id=l "
                                       "href=\"https://x\">"
            + std::string(length, 'b') + "</a></td></tr></table>");
        const THtmlNode* table = nullptr;
        const THtmlNode* cell = nullptr;
        THtmlResolvedStyle tableStyle, cellStyle;
        EXPECT_EQ(FindButtonTableAncestor(FindElementById(tree.get(), "l"), nullptr, table, cell, tableStyle, cellStyle),
            length <= 64)
            << length;
    }
}

TEST(LayoutLinkButtons, ShrinkingToTheCaption)
{
    // Each style has a background, which makes the link a button in all four rows, so that just
    // the width and display values decide the outcome. Having no width at all counts like a fixed
    // one: the button does not shrink.
    struct TCase {
        const char* Style;
        bool Shrinks;
    } cases[] = {
        { "background-color:#000;width:auto", true },
        { "background-color:#000;width:200px", false },
        { "background-color:#000;display:inline-block", true },
        { "background-color:#000", false },
    };
    for (const TCase& test : cases) {
        THtmlLayoutButton button;
        // A failed build ends the test here, as AutoSized says nothing about a button that was not
        // built.
        ASSERT_TRUE(ButtonIn(std::string("<p id=e><a href=\"https://x\" style=\"") + test.Style + "\">Buy</a></p>", button))
            << test.Style;
        EXPECT_EQ(button.AutoSized, test.Shrinks) << test.Style;
    }
}

// Returns a pointer into ABlocks, so the caller must keep the blocks in a variable for as long as
// it uses the cell. The result is null when no table row has cells, which the tests check before
// reading it.
const THtmlLayoutCell* FirstCell(const THtmlLayoutBlocks& ABlocks)
{
    // The kind is tested first, so Table() is called just on table rows.
    for (const THtmlLayoutBlock& block : ABlocks)
        if (block.Kind == mlbTableRow && !block.Table().CellItems.empty())
            return &block.Table().CellItems[0];
    return nullptr;
}

TEST(LayoutLinkButtons, ButtonCellsThroughTheLayout)
{
    const std::string link = "<a href=\"https://x/offer\" style=\"background-color:#e91e63;padding:12px 24px;"
                             "display:inline-block;color:#ffffff\">Get the offer</a>";
    // The second cell makes this a row of two. The one-cell table in the last test of this file
    // comes out as a button block instead of a table row.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><body><table width=\"100%\"><tr>"
                                               "<td style=\"padding:8px;background-color:#e91e63\"><p style=\"line-height:20px;"
                                               "margin:0\">&nbsp;</p>"
            + link + "</td><td>other cell</td></tr></table></body>",
        800);
    const THtmlLayoutCell* cell = FirstCell(blocks);
    ASSERT_NE(cell, nullptr) << DumpLayoutBlocks(blocks);
    EXPECT_TRUE(cell->HasInlineChrome) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(cell->Text, "Get the offer");
    EXPECT_EQ(cell->LinkHref, "https://x/offer");
    EXPECT_EQ(cell->SectionKind, mlsCta);
    // The inset adds the cell's own padding of 8 to the 20 pixel line of the blank paragraph, 28
    // in all. The paragraph has margin:0, so no margin enters the sum.
    EXPECT_EQ(cell->InlineChromeOuterInsetTop, 8 + 20) << "the no-break line above the link";
    // This is the horizontal part of the link's "12px 24px", not the cell's padding of 8.
    EXPECT_EQ(cell->InlineChromePaddingLeft, 24);
    EXPECT_TRUE(cell->InlineChromeWidthAuto) << "an inline-block link shrinks to its caption";
    EXPECT_TRUE(cell->InlineChromeUsesCellSurface)
        << "a 100 % table whose cell has the button's colour keeps the cell's surface, also when the button shrinks";
    // The caption is held in Text, and no runs may repeat it.
    EXPECT_TRUE(cell->Runs.empty());

    // The same link is used again, so the words in front of it, and the cell without its own
    // style, are what differs from the first layout.
    THtmlLayoutBlocks besides = BuildHtmlLayout(
        "<!DOCTYPE html><body><table width=\"100%\"><tr><td>Call now: " + link + "</td><td>other cell</td></tr></table></body>",
        800);
    const THtmlLayoutCell* mixed = FirstCell(besides);
    ASSERT_NE(mixed, nullptr) << DumpLayoutBlocks(besides);
    EXPECT_FALSE(mixed->HasInlineChrome) << "text beside the link";
}

}

namespace {

// Through the layout entry: a one-cell wrapper table around a single decorated link is
// one button block, centred by its cell's alignment.
TEST(LayoutLinkButtons, AWrapperTableAroundOneLinkIsAButtonBlock)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><body><table role=\"presentation\"><tr>"
                                               "<td align=\"center\" style=\"border-radius:4px;background-color:#1a73e8\">"
                                               "<a href=\"https://x/join\" style=\"color:#ffffff;padding:10px 18px\">"
                                               "<span>Join us</span></a></td></tr></table></body>",
        800);
    // One block in total also shows that no table row is left around the button. The check is
    // fatal because blocks[0] is read next.
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Kind, mlbButton) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].MetaText, "Join us");
    EXPECT_EQ(blocks[0].MetaUrl, "https://x/join");
    EXPECT_EQ(blocks[0].SectionKind, mlsCta);
}

}
