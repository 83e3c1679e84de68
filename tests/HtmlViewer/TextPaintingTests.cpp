#include "HtmlViewer/Text/EmojiAssets.h"
#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextPainting.h"

#include "RecordingCanvas.h"
#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace HtmlViewer;
using HtmlViewerTests::TCanvasCall;
using HtmlViewerTests::TRecordingCanvas;
using HtmlViewerTests::U8;

namespace {

// The fake back end: every cluster advances half the font size; a line is 1.25 em.
class TextPainting : public HtmlViewerTests::FakeTextBackendTest {
protected:
    static THtmlTextLayoutToken TextToken(std::string text, TRectF rect, float size = 20)
    {
        THtmlTextLayoutToken token;
        token.Text = std::move(text);
        token.Rect = rect;
        token.FontSize = size;
        token.FontFamily = "Arial";
        token.FontColor = 0xFF112233;
        return token;
    }
    TRecordingCanvas Canvas;
};

}

TEST_F(TextPainting, LetterSpacingDrawsClusterByCluster)
{
    // One cluster: one piece, whatever the spacing.
    DrawStyledText(Canvas, { 0, 0, 100, 25 }, "A", 20, 0, "Arial", 2, 0xFF000000, false, mtdLtr);
    ASSERT_EQ(Canvas.Of("text").size(), 1u);
    Canvas.Calls.clear();
    // Two clusters: each in pen .. pen + advance + 2; the cumulative advances are 10
    // and 10 + 2 spacing + 10.
    DrawStyledText(Canvas, { 0, 0, 100, 25 }, "AB", 20, 0, "Arial", 2, 0xFF000000, true, mtdLtr);
    const std::vector<TCanvasCall> pieces = Canvas.Of("text");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].Text, "A");
    EXPECT_EQ(pieces[0].Rect, (TRectF { 0, 0, 12, 25 }));
    EXPECT_EQ(pieces[1].Text, "B");
    EXPECT_EQ(pieces[1].Rect, (TRectF { 10, 0, 24, 25 }));
    // The strike spans the pieces drawn, not the rectangle.
    const std::vector<TCanvasCall> strike = Canvas.Of("line");
    ASSERT_EQ(strike.size(), 1u);
    EXPECT_EQ(strike[0].Rect.Left, 0);
    EXPECT_EQ(strike[0].Rect.Right, 24);
}

TEST_F(TextPainting, RightToLeftLetterSpacingStartsWithTheFirstClusterAtTheRight)
{
    const std::string text = U8({ 0x5D0, 0x5D1 });
    DrawStyledText(Canvas, { 0, 0, 100, 25 }, text, 20, 0, "Arial", 2, 0xFF000000, false, mtdRtl);
    const std::vector<TCanvasCall> pieces = Canvas.Of("text");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].Text, U8({ 0x5D0 })); // reading order: alef is rightmost
    EXPECT_EQ(pieces[0].Rect, (TRectF { 88, 0, 100, 25 }));
    EXPECT_EQ(pieces[1].Text, U8({ 0x5D1 }));
    EXPECT_EQ(pieces[1].Rect, (TRectF { 76, 0, 90, 25 }));
    EXPECT_EQ(pieces[0].Align, hctaTrailing);
    // Drawing stops once the pen passes the left edge.
    Canvas.Calls.clear();
    DrawStyledText(Canvas, { 90, 0, 100, 25 }, U8({ 0x5D0, 0x5D1, 0x5D2 }), 20, 0, "Arial", 2, 0xFF000000, false,
        mtdRtl);
    EXPECT_EQ(Canvas.Of("text").size(), 1u);
}

TEST_F(TextPainting, RightToLeftTokenPlacesItsRunsRightToLeftUnderOneStrike)
{
    // Hebrew then Arabic: two right-to-left shaping runs of 3 clusters (30 px) each.
    THtmlTextLayoutToken token = TextToken(U8({ 0x5D0, 0x5D1, 0x5D2, 0x627, 0x628, 0x62A }), { 0, 0, 200, 25 });
    token.TextDirection = mtdRtl;
    token.ShapingRunCount = 2;
    token.NeedsComplexShaping = true;
    token.StrikeThrough = true;
    DrawLayoutTokenText(Canvas, token);
    const std::vector<TCanvasCall> pieces = Canvas.Of("text");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].Text, U8({ 0x5D0, 0x5D1, 0x5D2 }));
    EXPECT_EQ(pieces[0].Rect.Right, 200);
    EXPECT_EQ(pieces[0].Rect.Left, 168);
    EXPECT_EQ(pieces[1].Text, U8({ 0x627, 0x628, 0x62A }));
    EXPECT_EQ(pieces[1].Rect.Right, 170); // contiguous: the pen moved by the run's width
    EXPECT_EQ(pieces[1].Rect.Left, 138);
    const std::vector<TCanvasCall> strike = Canvas.Of("line");
    ASSERT_EQ(strike.size(), 1u);
    EXPECT_EQ(strike[0].Rect.Left, 138);
    EXPECT_EQ(strike[0].Rect.Right, 200);
    EXPECT_FLOAT_EQ(strike[0].Thickness, 20.0f / 14);
    EXPECT_FLOAT_EQ(strike[0].Rect.Top, 0.55f * 25);
}

TEST_F(TextPainting, NothingForWhiteSpaceTabsAndEmptyText)
{
    THtmlTextLayoutToken space = TextToken(" ", { 0, 0, 10, 25 });
    space.IsCollapsibleWhitespace = true;
    THtmlTextLayoutToken tab = TextToken("\t", { 0, 0, 10, 25 });
    tab.IsTabStop = true;
    for (const THtmlTextLayoutToken& token : { space, tab, TextToken("", { 0, 0, 10, 25 }) })
        DrawLayoutTokenText(Canvas, token);
    EXPECT_TRUE(Canvas.Calls.empty());
    DrawStrikeThroughLine(Canvas, { 0, 0, 0, 10 }, 0xFF000000, 12);
    EXPECT_TRUE(Canvas.Calls.empty());
    EXPECT_EQ(Canvas.Depth, 0);
}

TEST_F(TextPainting, TokenTextBoundsCentreOnTheTextHeightAndWidenItalics)
{
    struct Case {
        float Size;
        THtmlFontStyles Styles;
        THtmlTextDirectionKind Direction;
        TRectF Expected;
    };
    // Rect 0..100 x 0..40; the text is 1.25 em high.
    const Case cases[] = {
        { 16, 0, mtdLtr, { 0, 10, 100, 30 } }, // 20 high: moves in by 10
        { 40, 0, mtdLtr, { 0, -5, 100, 45 } }, // 50 high: moves out by 5
        { 20, hfsItalic, mtdLtr, { 0, 7.5f, 103.6f, 32.5f } }, // 20 x 0.18
        { 8, hfsItalic, mtdLtr, { 0, 15, 102, 25 } }, // at least 2
        { 20, hfsItalic, mtdRtl, { -3.6f, 7.5f, 100, 32.5f } }, // the trailing side is the left
    };
    for (const Case& c : cases) {
        THtmlTextLayoutToken token = TextToken("abc", { 0, 0, 100, 40 }, c.Size);
        token.FontStyles = c.Styles;
        token.TextDirection = c.Direction;
        const TRectF bounds = ComputeTokenTextBounds(token);
        EXPECT_NEAR(bounds.Left, c.Expected.Left, 1e-4) << c.Size;
        EXPECT_NEAR(bounds.Top, c.Expected.Top, 1e-4) << c.Size;
        EXPECT_NEAR(bounds.Right, c.Expected.Right, 1e-4) << c.Size;
        EXPECT_NEAR(bounds.Bottom, c.Expected.Bottom, 1e-4) << c.Size;
    }
    THtmlTextLayoutToken image = TextToken("x", { 0, 0, 10, 40 });
    image.Kind = mlrImage;
    EXPECT_EQ(ComputeTokenTextBounds(image), image.Rect);
}

TEST_F(TextPainting, ShapingRunVisualOrderFollowsRuleL2)
{
    struct Case {
        std::vector<THtmlTextDirectionKind> Runs;
        THtmlTextDirectionKind Base;
        std::vector<int> Order;
    };
    const Case cases[] = {
        { { mtdLtr, mtdLtr, mtdLtr }, mtdLtr, { 0, 1, 2 } },
        { { mtdLtr, mtdRtl, mtdRtl, mtdLtr }, mtdLtr, { 0, 2, 1, 3 } },
        { { mtdRtl, mtdRtl }, mtdRtl, { 1, 0 } },
        { { mtdLtr, mtdLtr }, mtdRtl, { 0, 1 } }, // level 2 reversed, then level 1
        { { mtdRtl, mtdLtr, mtdRtl }, mtdRtl, { 2, 1, 0 } },
        { { mtdRtl, mtdAuto, mtdRtl }, mtdAuto, { 2, 1, 0 } }, // base from the first run
        { { mtdAuto, mtdRtl }, mtdAuto, { 0, 1 } }, // an auto first run: a left-to-right base
    };
    for (const Case& c : cases) {
        std::vector<THtmlTextShapingRun> runs;
        for (THtmlTextDirectionKind direction : c.Runs) {
            THtmlTextShapingRun run;
            run.TextDirection = direction;
            runs.push_back(run);
        }
        EXPECT_EQ(ShapingRunVisualOrder(runs, c.Base), c.Order);
    }
    EXPECT_TRUE(ShapingRunVisualOrder({}, mtdLtr).empty());
}

TEST_F(TextPainting, TableCellTokens)
{
    THtmlLayoutCell cell;
    float height = 99;
    EXPECT_TRUE(BuildTableCellParagraphTokens(nullptr, cell, { 0, 0, 200, 100 }, height).empty());
    EXPECT_EQ(height, 0);
    THtmlLayoutRun run;
    run.Text = "Cell text";
    run.FontFamily = "Arial";
    run.FontColor = 0xFF000000;
    cell.Runs = { run };
    const std::vector<THtmlTextLayoutToken> tokens = BuildTableCellParagraphTokens(nullptr, cell, { 0, 0, 200, 100 }, height);
    ASSERT_FALSE(tokens.empty());
    EXPECT_FLOAT_EQ(tokens[0].FontSize, 13); // the cell's unset size
    EXPECT_GT(height, 0);
    // Overflow hidden: the rectangle's height limits the lines.
    cell.Runs[0].Text = "one two three four five six seven eight nine ten";
    cell.OverflowHidden = true;
    EXPECT_EQ(GetCellOverflowClipHeight(cell, 20), 20);
    EXPECT_EQ(GetCellOverflowClipHeight(cell, 0), 0);
    float clipped = 0;
    const std::vector<THtmlTextLayoutToken> cut = BuildTableCellParagraphTokens(nullptr, cell, { 0, 0, 40, 20 }, clipped);
    cell.OverflowHidden = false;
    EXPECT_EQ(GetCellOverflowClipHeight(cell, 20), 0);
    float full = 0;
    const std::vector<THtmlTextLayoutToken> all = BuildTableCellParagraphTokens(nullptr, cell, { 0, 0, 40, 20 }, full);
    EXPECT_LT(cut.size(), all.size());
    EXPECT_LE(clipped, 20);
}

TEST_F(TextPainting, CoalescingJoinsNeighboursOfOneStyle)
{
    THtmlTextLayoutToken a = TextToken("Hello", { 0, 0, 50, 20 }, 12);
    a.SourceNodeId = 3;
    a.SourceTextLength = 5;
    a.ClusterCount = 5;
    a.ShapingRunCount = 1;
    const std::string sig = "0123456789abcdef0123456789abcdef";
    a.ShapingRunSignature = THtmlShapingRunSignature::FromHex(sig);
    ASSERT_FALSE(a.ShapingRunSignature.Empty());
    THtmlTextLayoutToken b = a;
    b.Text = "World";
    b.Rect = { 52, 0, 100, 20 };
    b.SourceTextOffset = 5;
    b.BackgroundColor = 0xFFFF0000; // not compared
    const std::vector<THtmlTextLayoutToken> merged = CoalesceTextTokens({ a, b });
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].Text, "HelloWorld");
    EXPECT_EQ(merged[0].SourceTextLength, 10);
    EXPECT_EQ(merged[0].ClusterCount, 10);
    EXPECT_EQ(merged[0].ShapingRunCount, 2);
    EXPECT_EQ(merged[0].Rect, (TRectF { 0, 0, 100, 20 }));
    EXPECT_EQ(merged[0].ShapingRunSignature.Hex(), Md5Hex(sig + "|" + sig));
    // The new signature keeps a third token of the old one apart.
    THtmlTextLayoutToken c = b;
    c.Rect = { 100, 0, 120, 20 };
    c.SourceTextOffset = 10;
    EXPECT_EQ(CoalesceTextTokens({ a, b, c }).size(), 2u);

    struct Case {
        const char* Name;
        void (*Change)(THtmlTextLayoutToken&);
    };
    const Case apart[] = {
        { "colour", [](THtmlTextLayoutToken& t) { t.FontColor = 0xFF000001; } },
        { "bold", [](THtmlTextLayoutToken& t) { t.FontStyles = hfsBold; } },
        { "size", [](THtmlTextLayoutToken& t) { t.FontSize = 12.1f; } },
        { "node", [](THtmlTextLayoutToken& t) { t.SourceNodeId = 4; } },
        { "source gap", [](THtmlTextLayoutToken& t) { t.SourceTextOffset = 6; } },
        { "gap of 10 > max(6, 9)", [](THtmlTextLayoutToken& t) { t.Rect = { 60, 0, 100, 20 }; } },
        { "overlap past 0.5", [](THtmlTextLayoutToken& t) { t.Rect = { 49, 0, 100, 20 }; } },
        { "other line", [](THtmlTextLayoutToken& t) { t.Rect = { 52, 1, 100, 21 }; } },
        { "link", [](THtmlTextLayoutToken& t) { t.LinkHref = "https://example.org"; } },
        { "white space", [](THtmlTextLayoutToken& t) { t.IsCollapsibleWhitespace = true; } },
        { "image", [](THtmlTextLayoutToken& t) { t.Kind = mlrImage; } },
    };
    for (const Case& c : apart) {
        THtmlTextLayoutToken next = b;
        c.Change(next);
        EXPECT_FALSE(CanCoalesceTextTokens(a, next)) << c.Name;
    }
    THtmlTextLayoutToken caseOnly = b;
    caseOnly.FontFamily = "ARIAL";
    caseOnly.ShapingRunSignature = THtmlShapingRunSignature::FromHex("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_TRUE(CanCoalesceTextTokens(a, caseOnly));
}

namespace {

// Emoji need the image set: the fixtures rendered at build time.
class EmojiPainting : public TextPainting {
protected:
    void SetUp() override
    {
        TextPainting::SetUp();
        UsePinnedFontConfiguration();
        EnsureOffscreenGuiApplication();
        setenv(EmojiAssetsEnvironmentVariable, std::string(VELMORA_EMOJI_FIXTURES "/72x72").c_str(), 1);
        ResetEmojiAssets();
    }
    void TearDown() override
    {
        unsetenv(EmojiAssetsEnvironmentVariable);
        ResetEmojiAssets();
        TextPainting::TearDown();
    }
};

}

TEST_F(EmojiPainting, EmojiBetweenTextPiecesAndInAShortRectangle)
{
    // "a😀b" at 20 px: a (10 px), the emoji (20 px square), b.
    ASSERT_TRUE(DrawTextWithEmoji(Canvas, { 0, 0, 100, 30 }, U8({ 'a', 0x1F600, 'b' }), 20, 0, "Arial", 0, 0xFF000000,
        mtdLtr));
    ASSERT_EQ(Canvas.Of("text").size(), 2u);
    EXPECT_EQ(Canvas.Of("text")[0].Rect, (TRectF { 0, 0, 10, 30 }));
    EXPECT_EQ(Canvas.Of("text")[1].Rect, (TRectF { 30, 0, 40, 30 }));
    ASSERT_EQ(Canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(Canvas.Of("bitmap")[0].Rect, (TRectF { 10, 5, 30, 25 }));
    // A rectangle shorter than the emoji: a square as tall as the rectangle, centred in
    // its 20 px slot.
    Canvas.Calls.clear();
    ASSERT_TRUE(DrawTextWithEmoji(Canvas, { 0, 0, 100, 10 }, U8({ 0x1F600 }), 20, 0, "Arial", 0, 0xFF000000, mtdLtr));
    ASSERT_EQ(Canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(Canvas.Of("bitmap")[0].Rect, (TRectF { 5, 0, 15, 10 }));
    // Right to left: the runs from the last, from the right edge.
    Canvas.Calls.clear();
    ASSERT_TRUE(DrawTextWithEmoji(Canvas, { 0, 0, 100, 30 }, U8({ 0x5D0, 0x1F600 }), 20, 0, "Arial", 0, 0xFF000000,
        mtdRtl));
    EXPECT_EQ(Canvas.Of("bitmap")[0].Rect, (TRectF { 80, 5, 100, 25 }));
    EXPECT_EQ(Canvas.Of("text")[0].Rect, (TRectF { 70, 0, 80, 30 }));
    // No emoji: nothing drawn, false.
    Canvas.Calls.clear();
    EXPECT_FALSE(DrawTextWithEmoji(Canvas, { 0, 0, 100, 30 }, "plain", 20, 0, "Arial", 0, 0xFF000000, mtdLtr));
    EXPECT_TRUE(Canvas.Calls.empty());
    // An emoji without an image is drawn as text in its slot.
    ASSERT_TRUE(DrawTextWithEmoji(Canvas, { 0, 0, 100, 30 }, U8({ 0x1F680 }), 20, 0, "Arial", 0, 0xFF000000, mtdLtr));
    ASSERT_EQ(Canvas.Of("text").size(), 1u);
    EXPECT_EQ(Canvas.Of("text")[0].Rect, (TRectF { 0, 0, 20, 30 }));
}

TEST_F(EmojiPainting, AnEmojiShapingRunOfATokenIsDrawnAsItsImage)
{
    // "ab" then the emoji: a Latin run and an emoji run; the emoji run is drawn with
    // its image in the 20 px square after the 20 px of "ab".
    THtmlTextLayoutToken token = TextToken(U8({ 'a', 'b', 0x1F44D }), { 0, 0, 100, 25 });
    token.ShapingRunCount = 2;
    DrawLayoutTokenText(Canvas, token);
    ASSERT_EQ(Canvas.Of("bitmap").size(), 1u);
    const TRectF emoji = Canvas.Of("bitmap")[0].Rect;
    EXPECT_FLOAT_EQ(emoji.Left, 20); // the pen moves by the run width; the slack is not kept
    EXPECT_FLOAT_EQ(emoji.Width(), 20);
    ASSERT_EQ(Canvas.Of("text").size(), 1u);
    EXPECT_EQ(Canvas.Of("text")[0].Text, "ab");
}
