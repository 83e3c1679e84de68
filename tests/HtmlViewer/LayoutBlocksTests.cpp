// Block emission and block start: list numbering and markers, formatting-context roots,
// the centring idiom, margin-collapse permission, width fall-backs, form-control
// heights and the style fields a begun block takes or leaves.

#include <gtest/gtest.h>

#include <climits>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

// Numbers the direct li children of the first ol, each by its own call without a memo. The node
// pointers belong to the tree held by root, so only the numbers leave the function. The markup
// must contain an ol, since the list is used unchecked.
std::vector<int64_t> Ordinals(const std::string& AList)
{
    auto root = ParseHtmlTreeLight(AList);
    THtmlNode* list = FindElement(root.get(), "ol");
    std::vector<int64_t> ordinals;
    for (int i = 0; i < list->Children.Count(); ++i)
        if (list->Children[i]->IsTag("li"))
            ordinals.push_back(ComputeListItemOrdinal(list, list->Children[i]));
    return ordinals;
}

TEST(LayoutListOrdinals, StartReversedAndValue)
{
    // Without a start, a reversed list begins at its number of items, so three items give 3, 2, 1.
    // A value attribute sets the count for the items after it too: 1, 5, 6. Spaces around a start
    // are accepted, text that is no number falls back to 1, and children other than li do not
    // count.
    struct TCase {
        const char* Html;
        std::vector<int64_t> Expected;
    } cases[] = {
        { "<ol><li>a<li>b<li>c</ol>", { 1, 2, 3 } },
        { "<ol reversed><li>a<li>b<li>c</ol>", { 3, 2, 1 } },
        { "<ol reversed start=\"10\"><li>a<li>b<li>c</ol>", { 10, 9, 8 } },
        { "<ol><li>a<li value=\"5\">b<li>c</ol>", { 1, 5, 6 } },
        { "<ol start=\" 7 \"><li>a<li>b</ol>", { 7, 8 } },
        { "<ol start=\"x\"><li>a<li>b</ol>", { 1, 2 } },
        { "<ol><li>a<p>not an item</p><li>b</ol>", { 1, 2 } },
        // 64-bit counting: no wrap to INT_MIN after the largest 32-bit start.
        { "<ol start=\"2147483647\"><li>a<li>b<li>c</ol>", { 2147483647LL, 2147483648LL, 2147483649LL } },
        { "<ol reversed start=\"-2147483648\"><li>a<li>b</ol>", { -2147483648LL, -2147483649LL } },
        // A start beyond the 32-bit range is not an integer attribute: the default.
        { "<ol start=\"99999999999\"><li>a</ol>", { 1 } },
    };
    for (const auto& test : cases)
        EXPECT_EQ(Ordinals(test.Html), test.Expected) << test.Html;
    // Without a list or an item the ordinal is 1.
    EXPECT_EQ(ComputeListItemOrdinal(nullptr, nullptr), 1);
}

TEST(LayoutListOrdinals, ALongListIsNumberedInOnePass)
{
    // Numbering item by item would walk the list once per item (12.5 million visits).
    std::string html = "<ol>";
    for (int i = 0; i < 5000; ++i)
        html += "<li>item</li>";
    html += "</ol>";
    // The counter keeps running across layouts in the same process, so only the difference belongs
    // to this build.
    uint64_t before = NumberedListItemCount();
    THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 800);
    // Exactly 5000 means that each item was numbered once; a second walk over the list would
    // already raise the difference.
    EXPECT_EQ(NumberedListItemCount() - before, 5000u);
    ASSERT_EQ(blocks.size(), 5000u);
    // The last marker shows that the single pass also hands the right number to the right item.
    EXPECT_EQ(blocks.back().ListMarkerText, "5000. ");
}

// Letters count without a zero digit: z is 26, aa is 27, and 26 x 26 + 26 = 702 is the last pair,
// so 703 needs three letters. Numbers the system cannot write come out in decimal: below 1 for
// letters, outside 1 to 3999 for Roman numerals. The last case lies one above the 32-bit range and
// would turn negative if the ordinal were narrowed.
TEST(LayoutListMarkers, NumberingSystems)
{
    EXPECT_EQ(FormatAlphaListOrdinal(1, false), "a");
    EXPECT_EQ(FormatAlphaListOrdinal(26, false), "z");
    EXPECT_EQ(FormatAlphaListOrdinal(27, false), "aa");
    EXPECT_EQ(FormatAlphaListOrdinal(702, true), "ZZ");
    EXPECT_EQ(FormatAlphaListOrdinal(703, false), "aaa");
    EXPECT_EQ(FormatAlphaListOrdinal(0, false), "0");
    EXPECT_EQ(FormatAlphaListOrdinal(-3, false), "-3");
    EXPECT_EQ(FormatRomanListOrdinal(1994, true), "MCMXCIV");
    EXPECT_EQ(FormatRomanListOrdinal(3999, false), "mmmcmxcix");
    EXPECT_EQ(FormatRomanListOrdinal(4000, true), "4000");
    EXPECT_EQ(FormatRomanListOrdinal(0, false), "0");
    EXPECT_EQ(FormatAlphaListOrdinal(2147483648LL, false), "fxshrxx");
}

TEST(LayoutListMarkers, MarkerTextPerStyle)
{
    auto root = ParseHtmlTreeLight("<ol><li>a</li><li>b</li><li>c</li><li>d</li><li>e</li></ol>");
    THtmlNode* list = FindElement(root.get(), "ol");
    // Index 4 is the fifth item only because the markup has no white space between the items that
    // could become text nodes.
    THtmlNode* fifth = list->Children[4];
    // The list style is set by hand on one style object, so the same item goes through every
    // marker type without a style sheet.
    THtmlResolvedStyle style = DefaultResolvedStyle();
    struct TCase {
        THtmlListStyleType Type;
        const char* Expected;
    } cases[] = { { mlstDisc, "\u2022 " }, { mlstCircle, "\u25E6 " }, { mlstSquare, "\u25AA " }, { mlstNone, "" },
        { mlstDecimal, "5. " }, { mlstDecimalLeadingZero, "05. " }, { mlstLowerAlpha, "e. " },
        { mlstUpperAlpha, "E. " }, { mlstLowerRoman, "v. " }, { mlstUpperRoman, "V. " } };
    for (const auto& test : cases) {
        style.ListStyleType = test.Type;
        EXPECT_EQ(BuildListMarkerText(fifth, style), test.Expected) << int(test.Type);
    }
    // Leading zero below zero and above nine.
    auto negative = ParseHtmlTreeLight("<ol start=\"-5\"><li>a</li></ol><ol start=\"10\"><li>b</li></ol>");
    style.ListStyleType = mlstDecimalLeadingZero;
    // The padding applies to the digits and not to the whole text: -5 becomes -05, with the zero
    // after the sign, while 10 already has two digits.
    EXPECT_EQ(BuildListMarkerText(FindElement(negative.get(), "li", 0), style), "-05. ");
    EXPECT_EQ(BuildListMarkerText(FindElement(negative.get(), "li", 1), style), "10. ");
    // An item without a parent has no marker whatever its style.
    THtmlNode loose(hnElement);
    loose.TagName = "li";
    style.ListStyleType = mlstDisc;
    EXPECT_EQ(BuildListMarkerText(&loose, style), "");
    // The build's memo numbers the same as the plain routine.
    THtmlLayoutBuildContext context;
    style.ListStyleType = mlstDecimal;
    // The fifth item is asked for before the second with the same context. The memo must therefore
    // look up the number by item and cannot simply count calls.
    EXPECT_EQ(BuildListMarkerText(fifth, style, &context), "5. ");
    EXPECT_EQ(BuildListMarkerText(list->Children[1], style, &context), "2. ");
}

TEST(LayoutBlocks, FormattingContextRoots)
{
    auto root = ParseHtmlTreeLight("<table><tr><td><span>x</span></td></tr></table>");
    THtmlResolvedStyle cell = DefaultResolvedStyle();
    cell.Display = mdTableCell;
    EXPECT_TRUE(IsFormattingContextRoot(FindElement(root.get(), "td"), cell)) << "the td tag counts";
    THtmlResolvedStyle inlineStyle = DefaultResolvedStyle();
    EXPECT_FALSE(IsFormattingContextRoot(FindElement(root.get(), "span"), inlineStyle));
    // Clipped overflow is enough to make a root, even for a span with the default display.
    inlineStyle.OverflowHidden = true;
    EXPECT_TRUE(IsFormattingContextRoot(FindElement(root.get(), "span"), inlineStyle));
    // A missing node is never a root, even with a style that says table cell.
    EXPECT_FALSE(IsFormattingContextRoot(nullptr, cell));
}

// Each axis needs its own offset: left at 50% centres X, top at 50% centres Y, and the element
// must be absolutely positioned. The offset is compared as a number, so 50.00% matches and 50.5%
// does not. In the last case the position is inline but the offset and transform come from a style
// sheet, so nothing is centred.
TEST(LayoutBlocks, TranslateCentringFromTheInlineStyleOnly)
{
    struct TCase {
        const char* Html;
        bool CenterX;
        bool CenterY;
    } cases[] = {
        { "<div style=\"position:absolute;left:50%;transform:translate(-50%,-50%)\">x</div>", true, false },
        { "<div style=\"position:absolute;left:50%;top:50%;transform:translate(-50%,-50%)\">x</div>", true, true },
        { "<div style=\"position:absolute;left:50.00%;transform:translateX(-50%)\">x</div>", true, false },
        { "<div style=\"position:absolute;left:50.5%;transform:translate(-50%,-50%)\">x</div>", false, false },
        { "<div style=\"left:50%;top:50%;transform:translate(-50%,-50%)\">x</div>", false, false },
        { "<style>div{position:absolute;left:50%;transform:translate(-50%,0)}</style><div style=\"position:absolute\">x</div>",
            false, false },
    };
    for (const auto& test : cases) {
        THtmlLayoutBlocks blocks = BuildHtmlLayout(test.Html, 800);
        ASSERT_EQ(blocks.size(), 1u) << test.Html;
        EXPECT_EQ(blocks[0].PositionCenterX, test.CenterX) << test.Html;
        EXPECT_EQ(blocks[0].PositionCenterY, test.CenterY) << test.Html;
    }
}

// Paragraphs and links shown as blocks may collapse adjacent margins. A MsoNormal class or an mso-
// property in the inline style takes the permission away, and a div does not have it.
TEST(LayoutBlocks, AdjacentMarginCollapsePermission)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<p>plain</p><p class=\"MsoNormal\">word</p>"
                                               "<p style=\"mso-line-height-rule:exactly\">mso</p>"
                                               "<a href=\"#\" style=\"display:block\">block link</a><div>div</div>",
        800);
    ASSERT_EQ(blocks.size(), 5u) << DumpLayoutBlocks(blocks);
    EXPECT_TRUE(blocks[0].AllowAdjacentParagraphMarginCollapse);
    EXPECT_FALSE(blocks[1].AllowAdjacentParagraphMarginCollapse);
    EXPECT_FALSE(blocks[2].AllowAdjacentParagraphMarginCollapse);
    EXPECT_TRUE(blocks[3].AllowAdjacentParagraphMarginCollapse);
    EXPECT_FALSE(blocks[4].AllowAdjacentParagraphMarginCollapse);
}

TEST(LayoutBlocks, MetaWidthFallBack)
{
    THtmlLayoutBuildContext context;
    // The append calls below flush the pending paragraph first. It starts empty here, so the flush
    // adds nothing and the two blocks keep the indexes 0 and 1.
    ResetPendingParagraph(context);
    THtmlResolvedStyle style = DefaultResolvedStyle();
    // The last two arguments are the fall-back width and height. The style has no width of its
    // own, so 300 is used; the spaces around the text and the address are there to be trimmed.
    AppendStyledBlock(context, mlbImage, " alt ", " url ", style, mlsNone, nullptr, 300, 40);
    AppendStyledBlock(context, mlbButton, "go", "", style, mlsCta, nullptr, 300, 0);
    ASSERT_EQ(context.Blocks.size(), 2u);
    EXPECT_EQ(context.Blocks[0].WidthPx, 300);
    EXPECT_EQ(context.Blocks[0].MaxWidthPx, 0) << "images keep no max width";
    EXPECT_EQ(context.Blocks[0].MetaText, "alt");
    EXPECT_EQ(context.Blocks[0].MetaUrl, "url");
    EXPECT_EQ(context.Blocks[1].WidthPx, 300);
    // For kinds other than images the fall-back width also becomes the limit, as the button shows.
    EXPECT_EQ(context.Blocks[1].MaxWidthPx, 300);
}

TEST(LayoutBlocks, BorderBoxFormControlHeightLosesItsChrome)
{
    // 40 - (8 + 8 + 2 x 1) = 22; a content-box control keeps its height.
    auto root = ParseHtmlTreeLight("<input type=\"text\" value=\"abc\">");
    THtmlNode* input = FindElement(root.get(), "input");
    THtmlResolvedStyle style = DefaultResolvedStyle();
    style.Display = mdBlock;
    style.HeightPx = 40;
    style.PaddingTop = style.PaddingBottom = 8;
    style.BorderWidth = 1;
    style.BorderEdges = AllBorderEdges;
    style.BoxSizingKind = mbxBorderBox;
    THtmlLayoutBuildContext context;
    ResetPendingParagraph(context);
    // The same style object is used for both controls and only the box sizing changes in between,
    // so the difference of 18 px comes from padding and border alone.
    AppendFormControlBlock(context, input, style);
    style.BoxSizingKind = mbxContentBox;
    AppendFormControlBlock(context, input, style);
    ASSERT_EQ(context.Blocks.size(), 2u);
    EXPECT_EQ(context.Blocks[0].Kind, mlbButton);
    EXPECT_EQ(context.Blocks[0].FormControlKind, hfckText);
    // The value attribute becomes the text of the control.
    EXPECT_EQ(context.Blocks[0].MetaText, "abc");
    EXPECT_EQ(context.Blocks[0].HeightPx, 22);
    EXPECT_EQ(context.Blocks[1].HeightPx, 40);
    // Hidden inputs make no block.
    auto hidden = ParseHtmlTreeLight("<input type=\"hidden\" value=\"x\">");
    AppendFormControlBlock(context, FindElement(hidden.get(), "input"), style);
    // The count stays at the two blocks from above, so the hidden input left nothing behind.
    EXPECT_EQ(context.Blocks.size(), 2u);
}

// Widths are kept as border-box sizes: padding is added for a content box only. Of the paragraph's
// style, vertical-align and text-transform do not reach the block. The transform has already
// changed the letters of the run, so code that reads the block must not expect to find it there.
TEST(LayoutBlocks, BegunBlockStyleFields)
{
    // Content box: 200 + 10 + 10 = 220; border box stays 200.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<div style=\"width:200px;padding:10px\">a</div>"
                                               "<div style=\"width:200px;padding:10px;box-sizing:border-box\">b</div>"
                                               "<p style=\"vertical-align:middle;text-transform:uppercase\">c</p>",
        800);
    ASSERT_EQ(blocks.size(), 3u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].WidthPx, 220);
    EXPECT_EQ(blocks[1].WidthPx, 200);
    EXPECT_EQ(blocks[2].VerticalAlign, mvaTop);
    EXPECT_EQ(blocks[2].TextTransform, mttNone);
    EXPECT_EQ(blocks[2].Runs.at(0).Text, "C") << "the run is transformed";
}

TEST(LayoutBlocks, LooseTextTakesTheStyleOfItsFirstText)
{
    // After the paragraph's flush the spans' text opens a block without an element.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<div><p>first</p><span style=\"color:#ff0000;text-transform:uppercase\">red</span>"
                                               "<span style=\"color:#0000ff\">blue</span></div>",
        800);
    // The paragraph is one block, and both spans share the second one because no block element
    // separates them.
    ASSERT_EQ(blocks.size(), 2u) << DumpLayoutBlocks(blocks);
    // The block takes its colour from the red span, which comes first; the blue of the second span
    // survives only on its own run. Unlike a block begun by an element, this one also keeps the
    // text-transform.
    EXPECT_EQ(blocks[1].FontColor, 0xFFFF0000u);
    EXPECT_EQ(blocks[1].TextTransform, mttUppercase);
    ASSERT_EQ(blocks[1].Runs.size(), 2u);
    EXPECT_EQ(blocks[1].Runs[0].Text, "RED");
    EXPECT_EQ(blocks[1].Runs[1].FontColor, 0xFF0000FFu);
}

TEST(LayoutBlocks, FlushKeepsTheListLevelAndResetsIt)
{
    THtmlLayoutBuildContext context;
    ResetPendingParagraph(context);
    THtmlResolvedStyle style = DefaultResolvedStyle();
    // Opens a list item at level 1 but emits nothing yet. The run is pushed by hand below, because
    // a paragraph without content would be dropped at the flush.
    BeginStyledBlock(context, mlbListItem, 1, style, mlsNone, nullptr);
    THtmlLayoutRun run;
    run.Text = "item";
    context.PendingRuns.push_back(run);
    // Appending a rule flushes the open item first, which keeps document order: the item is block
    // 0 with level 1. The flush then sets the level back to 0, otherwise the rule and all later
    // blocks would be indented as list content.
    AppendStyledBlock(context, mlbRule, "", "", style, mlsNone, nullptr, 0, 0);
    ASSERT_EQ(context.Blocks.size(), 2u);
    EXPECT_EQ(context.Blocks[0].Kind, mlbListItem);
    EXPECT_EQ(context.Blocks[0].Level, 1);
    EXPECT_EQ(context.Blocks[1].Level, 0);
    EXPECT_EQ(context.CurrentLevel, 0);
    // A paragraph without runs or cells is not emitted.
    FlushPendingParagraph(context);
    EXPECT_EQ(context.Blocks.size(), 2u);
}

TEST(LayoutBlocks, ListIndentAndParagraphInItem)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<ul style=\"border:1px solid #000;padding-left:40px\"><li>item<p style=\"margin:30px 0\">more</p></li></ul>", 800);
    // The paragraph inside the item does not open a block of its own, so the item and its text
    // stay together in one.
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    // The inset is the list's left padding plus its left border: 40 + 1 = 41.
    EXPECT_EQ(blocks[0].ListContentInset, 41);
    // The marker is stored twice, as the first run and as the marker text, so the item's own words
    // start at run 1.
    EXPECT_EQ(blocks[0].Runs.at(0).Text, "\u2022 ");
    EXPECT_EQ(blocks[0].ListMarkerText, "\u2022 ");
    // The margin comes from the inner paragraph, which passes its 30 px on to the item's block.
    EXPECT_EQ(blocks[0].MarginTop, 30);
}

TEST(LayoutBlocks, EmptyElements)
{
    // An empty p makes nothing, an empty div one line, a p holding a no-break space a
    // paragraph with that character.
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><p> <!--velmora-layout-text-source-id=5--> </p>"
                                               "<div></div><p>&nbsp;</p><div><p>child</p></div>",
        800);
    // The first paragraph holds only white space and a comment and disappears. The three blocks
    // are the empty div, the no-break space and the child paragraph; the div around the child adds
    // none.
    ASSERT_EQ(blocks.size(), 3u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Runs.at(0).Text, " ");
    // A no-break space must not be trimmed like ordinary white space, or this paragraph would
    // vanish like the first.
    EXPECT_EQ(blocks[1].Runs.at(0).Text, "\u00A0");
    EXPECT_EQ(blocks[2].Runs.size(), 1u) << "no empty-line run for a div with a block child";
}

}
