#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/LayoutTokens.h"
#include "HtmlViewer/Text/Paragraphs.h"

#include "TextTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace HtmlViewer;
using HtmlViewerTests::U8;

namespace {

THtmlLayoutRun ParagraphTokenTextRun(std::string text, uint64_t node = 7, int32_t offset = 0, bool preserveBreaks = false)
{
    THtmlLayoutRun run;
    run.Text = std::move(text);
    run.SourceNodeId = node;
    run.SourceTextOffset = offset;
    run.SourceTextLength = 0;
    run.PreserveLineBreaks = preserveBreaks;
    run.FontSize = 13;
    run.FontFamily = "Arial";
    return run;
}

std::vector<std::string> Tokens(const std::string& text, THtmlParagraphFragment fragment = {})
{
    std::vector<std::string> tokens;
    std::string_view rest = text;
    while (!rest.empty())
        tokens.push_back(TakeNextLayoutToken(rest, fragment));
    return tokens;
}

}

TEST(Paragraphs, MergingSplittingAndDirection)
{
    // Contiguous pieces of one node merge; two nodes give two fragments.
    std::vector<THtmlParagraph> ps = BuildParagraphsFromRuns({ ParagraphTokenTextRun("a", 7, 0), ParagraphTokenTextRun("b", 7, 1) });
    ASSERT_EQ(ps.size(), 1u);
    ASSERT_EQ(ps[0].Fragments.size(), 1u);
    EXPECT_EQ(ps[0].Fragments[0].Text, "ab");
    EXPECT_EQ(ps[0].Fragments[0].SourceTextLength, 2);
    EXPECT_EQ(BuildParagraphsFromRuns({ ParagraphTokenTextRun("a", 7, 0), ParagraphTokenTextRun("b", 8, 0) })[0].Fragments.size(), 2u);

    // x CR LF y with kept breaks at offset 10.
    ps = BuildParagraphsFromRun(ParagraphTokenTextRun("x\r\ny", 7, 10, true));
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].BreakKind, mpbLineBreak);
    EXPECT_EQ(ps[0].Fragments[0].SourceTextOffset, 10);
    EXPECT_EQ(ps[0].Fragments[0].SourceTextLength, 1);
    EXPECT_EQ(ps[1].Fragments[0].SourceTextOffset, 13);
    EXPECT_EQ(ps[1].BreakKind, mpbParagraph);
    // Without kept breaks: one unmapped paragraph "x y".
    ps = BuildParagraphsFromRun(ParagraphTokenTextRun("x\r\ny", 7, 10, false));
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].Fragments[0].Text, "x y");
    EXPECT_EQ(ps[0].Fragments[0].SourceNodeId, 0u);
    EXPECT_EQ(ps[0].Fragments[0].SourceTextLength, 0);
    // U+2028 always breaks; U+2029 becomes a space where breaks are not kept.
    ps = BuildParagraphsFromRun(ParagraphTokenTextRun("a" + U8({ 0x2028 }) + "b"));
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_EQ(ps[0].BreakKind, mpbLineBreak);
    ps = BuildParagraphsFromRun(ParagraphTokenTextRun("a" + U8({ 0x2029 }) + "b"));
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].Fragments[0].Text, "a b");
    // A run ending in a break: no trailing empty paragraph; a lone LF: one empty paragraph.
    EXPECT_EQ(BuildParagraphsFromRun(ParagraphTokenTextRun("a\n", 7, 0, true)).size(), 1u);
    ps = BuildParagraphsFromRun(ParagraphTokenTextRun("\n", 7, 0, true));
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_TRUE(ps[0].Fragments.empty());
    EXPECT_EQ(ps[0].BreakKind, mpbLineBreak);
    // A structural break closes with its node, length and style.
    THtmlLayoutRun br = ParagraphTokenTextRun("\n", 42, 0, true);
    br.IsStructuralBreak = true;
    br.SourceTextLength = 1;
    br.Bold = true;
    ps = BuildParagraphsFromRuns({ ParagraphTokenTextRun("a", 7, 0), br });
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(ps[0].BreakSourceNodeId, 42u);
    EXPECT_EQ(ps[0].BreakSourceTextLength, 1);
    EXPECT_EQ(ps[0].BreakStyle.FontStyles, hfsBold);
    br.PreserveLineBreaks = false;
    EXPECT_EQ(BuildParagraphsFromRuns({ ParagraphTokenTextRun("a", 7, 0), br })[0].BreakSourceNodeId, 0u);
    // Images without a URL and hidden controls add nothing.
    THtmlLayoutRun image;
    image.Kind = mlrImage;
    image.MutableObject().ImageUrl = "   ";
    THtmlLayoutRun hidden;
    hidden.Kind = mlrFormControl;
    hidden.FormControlKind = hfckHidden;
    EXPECT_TRUE(BuildParagraphsFromRuns({ image, hidden }).empty());
    // Directions; line heights merge below 0.01 difference.
    EXPECT_EQ(BuildParagraphsFromRun(ParagraphTokenTextRun(U8({ 0x05D0 }) + "a"))[0].Direction, mtdRtl);
    EXPECT_EQ(BuildParagraphsFromRun(ParagraphTokenTextRun("12 ab"))[0].Direction, mtdLtr);
    EXPECT_EQ(BuildParagraphsFromRun(ParagraphTokenTextRun("12"))[0].Direction, mtdAuto);
    THtmlLayoutRun a = ParagraphTokenTextRun("a", 7, 0), b = ParagraphTokenTextRun("b", 7, 1);
    a.LineHeight = 20;
    b.LineHeight = 20.005f;
    EXPECT_EQ(BuildParagraphsFromRuns({ a, b })[0].Fragments.size(), 1u);
    b.LineHeight = 20.02f;
    EXPECT_EQ(BuildParagraphsFromRuns({ a, b })[0].Fragments.size(), 2u);
}

TEST(LayoutTokens, Cutting)
{
    THtmlParagraphFragment preserve;
    preserve.PreserveWhitespace = true;
    THtmlParagraphFragment nowrap;
    nowrap.NoWrapText = true;
    THtmlParagraphFragment keepAll;
    keepAll.WordBreakKind = mwbKeepAll;
    const std::string cjk = U8({ 0x4E2D, 0x6587, 0xD55C });
    const std::string hebrew = U8({ 0x05D0, 0x05D1 });
    struct Case {
        std::string Text;
        THtmlParagraphFragment Fragment;
        std::vector<std::string> Want;
    };
    const Case cases[] = {
        { "one, two", {}, { "one,", " ", "two" } },
        { "a  b", {}, { "a", " ", " ", "b" } },
        { "a  b", preserve, { "a", "  ", "b" } },
        { cjk, keepAll, { U8({ 0x4E2D }), U8({ 0x6587 }), U8({ 0xD55C }) } },
        { "ab" + hebrew, {}, { "ab", hebrew } },
        { "x-ray", {}, { "x-", "ray" } },
        { "x-1", {}, { "x-1" } },
        { " one two three", nowrap, { " ", "one two three" } },
        { "e-mail", {}, { "e-", "mail" } },
        // Runs of printable ASCII are taken in one scan: it stops at each hyphen (cut
        // only between letters), before a character that a combining mark extends, and
        // a word that started right to left still ends at its first ASCII letter.
        { "a-b-c", {}, { "a-", "b-", "c" } },
        { "ab--cd -ab ab-", {}, { "ab--cd", " ", "-ab", " ", "ab-" } },
        { "ab" + U8({ 0x0301 }) + "c-d", {}, { "ab" + U8({ 0x0301 }) + "c-", "d" } },
        { "caf" + U8({ 0xE9 }) + "-au", {}, { "caf" + U8({ 0xE9 }) + "-", "au" } },
        { "w12345 54321w", {}, { "w12345", " ", "54321w" } },
        { hebrew + "ab", {}, { hebrew, "ab" } },
        { hebrew + "12", {}, { hebrew + "12" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.Text, c.Fragment), c.Want) << c.Text;

    // Letters, a hyphen and digits: one word, cut before the hyphen.
    std::string token = "abc-123", tail;
    int32_t length = 7;
    ASSERT_TRUE(SplitTokenAtDirectionChange("abc-123", token, tail, length));
    EXPECT_EQ(token, "abc");
    EXPECT_EQ(tail, "-123");
    EXPECT_EQ(length, 3);
    // Not applied when embedding controls were removed from the token.
    token = "abc-123";
    EXPECT_FALSE(SplitTokenAtDirectionChange(U8({ 0x202A }) + "abc-123", token, tail, length));
    EXPECT_TRUE(IsWhitespaceGrapheme(" "));
    EXPECT_FALSE(IsWhitespaceGrapheme(U8({ 0xA0 })));
}

// The image and form-control fields live in a side record that plain text never makes:
// a long mail's runs, fragments and tokens carry none, an image's and a control's carry
// theirs through every stage, and copies share a record until one of them changes it.
TEST(LayoutRecords, OnlyImagesAndControlsCarryTheirSideRecord)
{
    const THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<p>one<br>two <img src=\"cid:logo\" alt=\"Logo\" width=\"20\" height=\"10\"> <input id=\"q\" value=\"x\"></p>",
        600, 0, {});
    std::vector<THtmlLayoutRun> runs;
    for (const THtmlLayoutBlock& block : blocks)
        runs.insert(runs.end(), block.Runs.begin(), block.Runs.end());
    int images = 0, controls = 0, texts = 0;
    for (const THtmlLayoutRun& run : runs) {
        SCOPED_TRACE(run.Text);
        if (run.Kind == mlrImage) {
            ++images;
            ASSERT_TRUE(run.HasObject());
            EXPECT_EQ(run.Object().ImageUrl, "cid:logo");
            EXPECT_EQ(run.Object().ImageAlt, "Logo");
            EXPECT_EQ(run.Object().ImageWidth, 20);
        } else if (run.Kind == mlrFormControl) {
            ++controls;
            ASSERT_TRUE(run.HasObject());
            EXPECT_EQ(run.Object().FormControlKey, "q");
        } else {
            ++texts;
            EXPECT_FALSE(run.HasObject());
        }
    }
    EXPECT_EQ(images, 1);
    EXPECT_EQ(controls, 1);
    EXPECT_GT(texts, 0);

    int imageFragments = 0, controlFragments = 0;
    for (const THtmlParagraph& paragraph : BuildParagraphsFromRuns(runs)) {
        EXPECT_FALSE(paragraph.BreakStyle.HasObject());
        for (const THtmlParagraphFragment& fragment : paragraph.Fragments) {
            SCOPED_TRACE(fragment.Text);
            if (fragment.Kind == mlrImage) {
                ++imageFragments;
                EXPECT_EQ(fragment.Object().ImageKey, "cid:logo");
                EXPECT_EQ(fragment.Object().ImageHeight, 10);
            } else if (fragment.Kind == mlrFormControl) {
                ++controlFragments;
                EXPECT_EQ(fragment.Object().FormControlKey, "q");
            } else {
                EXPECT_FALSE(fragment.HasObject());
            }
        }
    }
    EXPECT_EQ(imageFragments, 1);
    EXPECT_EQ(controlFragments, 1);

    // A changed copy leaves the record it shared alone, in each of the three records.
    THtmlLayoutRun imageRun = *std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.Kind == mlrImage; });
    THtmlLayoutRun runCopy = imageRun;
    runCopy.MutableObject().ImageUrl = "cid:other";
    EXPECT_EQ(imageRun.Object().ImageUrl, "cid:logo");
    EXPECT_EQ(runCopy.Object().ImageAlt, "Logo");

    THtmlParagraphFragment fragment;
    fragment.MutableObject().ImageKey = "cid:logo";
    THtmlParagraphFragment fragmentCopy = fragment;
    fragmentCopy.MutableObject().ImageKey.clear();
    EXPECT_EQ(fragment.Object().ImageKey, "cid:logo");

    THtmlTextLayoutToken token;
    EXPECT_FALSE(token.HasObject());
    EXPECT_TRUE(token.Object().ImageKey.empty());
    token.MutableObject().ImageOffsetX = 4;
    THtmlTextLayoutToken tokenCopy = token;
    tokenCopy.MutableObject().ImageOffsetX = 9;
    EXPECT_EQ(token.Object().ImageOffsetX, 4);
    EXPECT_EQ(tokenCopy.Object().ImageOffsetX, 9);
    // The shared empty record stays empty whatever a token does with its own.
    EXPECT_EQ(THtmlTextLayoutToken().Object().ImageOffsetX, 0);
}

// The runs of a paragraph hold one shared copy of their family, and those of a link one
// of its address.
TEST(LayoutRecords, RunsShareTheirFamilyAndLinkNames)
{
    const THtmlLayoutBlocks blocks = BuildHtmlLayout("<p style=\"font-family:'Some Long Family Name', serif\">one "
                                                     "<a href=\"https://example.com/a/rather/long/address\">two "
                                                     "<b>three</b> four</a> five<br>six</p>",
        600, 0, {});
    std::vector<const THtmlLayoutRun*> runs, links;
    for (const THtmlLayoutBlock& block : blocks)
        for (const THtmlLayoutRun& run : block.Runs) {
            runs.push_back(&run);
            if (!run.LinkHref.empty())
                links.push_back(&run);
        }
    ASSERT_GE(runs.size(), 4u);
    ASSERT_GE(links.size(), 2u);
    EXPECT_NE(runs.front()->FontFamily.View().find("Some Long Family Name"), std::string::npos);
    for (const THtmlLayoutRun* run : runs)
        EXPECT_TRUE(run->FontFamily.SharesWith(runs.front()->FontFamily)) << run->Text;
    for (const THtmlLayoutRun* run : links) {
        EXPECT_EQ(run->LinkHref, "https://example.com/a/rather/long/address");
        EXPECT_TRUE(run->LinkHref.SharesWith(links.front()->LinkHref)) << run->Text;
    }
}

// An editor tab stop's position, alignment and leader live in the run's side record, made
// only for a stop that sets one of them, and reach the paragraph fragment from there.
TEST(LayoutRecords, TabStopsKeepTheirPlaceInTheRunsSideRecord)
{
    const THtmlLayoutBlocks blocks = BuildHtmlLayout("<p>a<span data-vel-editor-tab=1 data-vel-tab-position-px=120 "
                                                     "data-vel-tab-alignment=right data-vel-tab-leader=dots>t</span>b"
                                                     "<span data-vel-editor-tab=1>t</span>c</p>",
        600, 0, {});
    std::vector<THtmlLayoutRun> runs;
    for (const THtmlLayoutBlock& block : blocks)
        runs.insert(runs.end(), block.Runs.begin(), block.Runs.end());
    std::vector<const THtmlLayoutRun*> stops;
    for (const THtmlLayoutRun& run : runs) {
        if (run.IsTabStop)
            stops.push_back(&run);
        else
            EXPECT_FALSE(run.HasObject()) << run.Text;
    }
    ASSERT_EQ(stops.size(), 2u);
    ASSERT_TRUE(stops[0]->HasObject());
    EXPECT_EQ(stops[0]->Object().TabPositionPx, 120);
    EXPECT_EQ(stops[0]->Object().TabAlignment, hetaRight);
    EXPECT_EQ(stops[0]->Object().TabLeader, hetlDots);
    EXPECT_FALSE(stops[1]->HasObject());
    EXPECT_EQ(stops[1]->Object().TabPositionPx, 0);

    std::vector<const THtmlParagraphFragment*> fragments;
    const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(runs);
    for (const THtmlParagraph& paragraph : paragraphs)
        for (const THtmlParagraphFragment& fragment : paragraph.Fragments)
            if (fragment.IsTabStop)
                fragments.push_back(&fragment);
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0]->TabPositionPx, 120);
    EXPECT_EQ(fragments[0]->TabAlignment, hetaRight);
    EXPECT_EQ(fragments[0]->TabLeader, hetlDots);
    EXPECT_EQ(fragments[1]->TabPositionPx, 0);
    EXPECT_EQ(fragments[1]->TabAlignment, hetaLeft);
    EXPECT_EQ(fragments[1]->TabLeader, hetlNone);

    // A copy that moves its stop leaves the record it shared alone.
    THtmlLayoutRun moved = *stops[0];
    moved.SetTabStop(60, hetaCenter, hetlNone);
    EXPECT_EQ(stops[0]->Object().TabPositionPx, 120);
    EXPECT_EQ(moved.Object().TabPositionPx, 60);
    EXPECT_EQ(moved.Object().TabAlignment, hetaCenter);
}

// The table fields of a block live in a side record that only table rows make: a
// paragraph carries none, each row carries its own place in the table, and a changed copy
// of a row leaves the record it shared alone.
TEST(LayoutRecords, OnlyTableRowsCarryTheirTableRecord)
{
    const THtmlLayoutBlocks blocks = BuildHtmlLayout(
        "<p>plain words</p><table cellpadding=\"3\"><tr><td>a</td><td>b</td></tr><tr><td colspan=\"2\">c</td></tr></table>",
        600, 0, {});
    std::vector<const THtmlLayoutBlock*> rows;
    int paragraphs = 0;
    for (const THtmlLayoutBlock& block : blocks) {
        if (block.Kind == mlbTableRow) {
            rows.push_back(&block);
            EXPECT_TRUE(block.HasTable());
        } else if (block.Kind == mlbParagraph) {
            ++paragraphs;
            EXPECT_FALSE(block.HasTable());
            EXPECT_TRUE(block.Table().TableGridSlots.empty());
        }
    }
    EXPECT_EQ(paragraphs, 1);
    ASSERT_EQ(rows.size(), 2u);
    for (int32_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(rows[r]->Table().TableRowIndex, r);
        EXPECT_EQ(rows[r]->Table().TableRowCount, 2);
        EXPECT_EQ(rows[r]->Table().TableColumnCount, 2);
        ASSERT_EQ(rows[r]->Table().TableGridSlots.size(), 2u);
    }
    // The spanning cell's second slot points back at its origin in the second row.
    EXPECT_TRUE(rows[1]->Table().TableGridSlots[0].IsOrigin);
    EXPECT_FALSE(rows[1]->Table().TableGridSlots[1].IsOrigin);
    EXPECT_EQ(rows[1]->Table().TableGridSlots[1].OriginRowIndex, 1);

    THtmlLayoutBlock copy = *rows[0];
    copy.MutableTable().TableRowIndex = 7;
    copy.MutableTable().TableGridSlots.clear();
    EXPECT_EQ(rows[0]->Table().TableRowIndex, 0);
    EXPECT_EQ(rows[0]->Table().TableGridSlots.size(), 2u);
    // The shared empty record stays empty whatever a block does with its own.
    THtmlLayoutBlock fresh;
    fresh.MutableTable().TableRowCount = 3;
    EXPECT_EQ(THtmlLayoutBlock().Table().TableRowCount, 0);
    EXPECT_FALSE(THtmlLayoutBlock().HasTable());
}
