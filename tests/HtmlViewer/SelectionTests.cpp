#include "HtmlViewer/Text/CaretMovement.h"
#include "HtmlViewer/Text/Selection.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;
using HtmlViewerTests::U8;

namespace {

THtmlSelectableTextToken Tok(std::string text, float left, float top, float right, float bottom, uint64_t node = 0,
    int32_t offset = 0, int32_t length = -1)
{
    THtmlSelectableTextToken token;
    token.Text = std::move(text);
    token.Rect = { left, top, right, bottom };
    token.SourceNodeId = node;
    token.SourceTextOffset = offset;
    token.SourceTextLength = length < 0 ? TextUnitLength(token.Text) : length;
    return token;
}

THtmlTextSelection Sel(int32_t anchorToken, int32_t anchorOffset, int32_t activeToken, int32_t activeOffset)
{
    return { { anchorToken, anchorOffset }, { activeToken, activeOffset } };
}

// Two lines of 10 px per character: "Hello " "world" on line 1 (0..10), "again" on
// line 2 (10..20); node 1 holds "Hello world", node 2 "again".
THtmlSelectableTextTokens TwoLines()
{
    return { Tok("Hello ", 0, 0, 60, 10, 1, 0), Tok("world", 60, 0, 110, 10, 1, 6), Tok("again", 0, 10, 50, 20, 2, 0) };
}

}

TEST(Selection, EmptyTokenArrayAnswersNothing)
{
    const THtmlSelectableTextTokens none;
    THtmlTextSelectionPoint point { 3, 3 };
    EXPECT_FALSE(TryHitTestTextPoint(none, { 1, 1 }, point));
    EXPECT_EQ(point, NoTextSelectionPoint());
    EXPECT_FALSE(TryHitTestTextPointOnLine(none, { 1, 1 }, point));
    const THtmlTextSelection selection = Sel(0, 0, 0, 1);
    EXPECT_FALSE(IsTextSelectionValid(selection, 0));
    EXPECT_EQ(GetSelectionText(none, selection), "");
    EXPECT_TRUE(GetTextSelectionRects(none, selection).empty());
    TRectF rect;
    EXPECT_FALSE(TryGetCaretRect(none, selection, rect));
    THtmlTextSourceRange range;
    EXPECT_FALSE(TryGetSelectionSourceRange(none, selection, range));
    THtmlTextSelection out;
    EXPECT_FALSE(MoveTextSelection(none, selection, hcmGraphemeRight, false, -1, 100, out));
}

TEST(Selection, HitTestingPicksTheContainingOrNearestToken)
{
    const THtmlSelectableTextTokens tokens = TwoLines();
    struct Case {
        TPointF Point;
        THtmlTextSelectionPoint Expected;
    };
    const Case cases[] = {
        { { 25, 5 }, { 0, 2 } }, // inside "Hello ": 25/60 x 6 = 2.5, halves to even
        { { 60, 5 }, { 1, 0 } }, // a left edge is inside, a right edge outside
        { { 200, 5 }, { 1, 5 } }, // right of the first line: its nearest token's end
        { { 20, 500 }, { 2, 2 } }, // below all text: the nearest token of the last line
        // y 10 lies on the bottom edge of "world" (distance 0, x inside) and the top
        // edge of "again" (distance 0, 30 px away): "world" wins.
        { { 80, 10 }, { 1, 2 } },
    };
    for (const Case& c : cases) {
        THtmlTextSelectionPoint point;
        ASSERT_TRUE(TryHitTestTextPoint(tokens, c.Point, point)) << c.Point.X << "," << c.Point.Y;
        EXPECT_EQ(point, c.Expected) << c.Point.X << "," << c.Point.Y;
    }
    // Exactly between two lines (a gap of 10 px): the horizontally nearer token wins,
    // the earlier on a tie.
    const THtmlSelectableTextTokens gapped = { Tok("ab", 0, 0, 20, 10), Tok("cd", 30, 20, 50, 30) };
    THtmlTextSelectionPoint point;
    ASSERT_TRUE(TryHitTestTextPoint(gapped, { 40, 15 }, point));
    EXPECT_EQ(point.TokenIndex, 1);
    ASSERT_TRUE(TryHitTestTextPoint(gapped, { 25, 15 }, point));
    EXPECT_EQ(point.TokenIndex, 0);
    // Only tokens with text count.
    EXPECT_FALSE(TryHitTestTextPoint({ Tok("", 0, 0, 10, 10) }, { 5, 5 }, point));
    // On a line: both edges inclusive, the nearest horizontally.
    ASSERT_TRUE(TryHitTestTextPointOnLine(tokens, { 500, 10 }, point));
    EXPECT_EQ(point, (THtmlTextSelectionPoint { 1, 5 }));
    EXPECT_FALSE(TryHitTestTextPointOnLine(tokens, { 5, 25 }, point));
}

TEST(Selection, OffsetsSnapToGraphemeBoundaries)
{
    // e + combining acute (2 units), then a family emoji of 4 code points joined by
    // ZWJ (11 units), then x.
    const std::string text = U8({ 'e', 0x301, 0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467, 'x' });
    ASSERT_EQ(TextUnitLength(text), 2 + 8 + 1);
    EXPECT_EQ(NearestGraphemeOffset(text, 1), 0); // a tie goes to the earlier boundary
    EXPECT_EQ(NearestGraphemeOffset(text, 4), 2);
    EXPECT_EQ(NearestGraphemeOffset(text, 7), 10);
    EXPECT_EQ(NextGraphemeOffset(text, 2), 10);
    EXPECT_EQ(NextGraphemeOffset(text, 11), 11);
    EXPECT_EQ(PreviousGraphemeOffset(text, 10), 2);
    EXPECT_EQ(PreviousGraphemeOffset(text, 0), 0);
    // Hit testing lands on a boundary, never inside the emoji sequence.
    const THtmlSelectableTextToken token = Tok(text, 0, 0, 110, 10);
    EXPECT_EQ(TokenOffsetAtX(token, 45), 2);
    EXPECT_EQ(TokenOffsetAtX(token, 65), 2); // 6.5 rounds to 6, equally far from 2 and 10
    EXPECT_EQ(TokenOffsetAtX(token, 75), 10);
    // A right-to-left token mirrors x.
    THtmlSelectableTextToken rtl = Tok(U8({ 0x5D0, 0x5D1, 0x5D2, 0x5D3 }), 0, 0, 40, 10);
    rtl.Direction = mtdRtl;
    EXPECT_EQ(TokenOffsetAtX(rtl, 10), 3);
    EXPECT_FLOAT_EQ(SelectionPointCaretX({ rtl }, { 0, 1 }), 30);
}

TEST(Selection, SelectedTextJoinsLinesAndBlocksWithOneCrLf)
{
    THtmlSelectableTextTokens tokens = TwoLines();
    EXPECT_EQ(GetSelectionText(tokens, Sel(0, 2, 2, 3)), "llo world\r\naga");
    EXPECT_EQ(GetSelectionText(tokens, Sel(2, 3, 0, 2)), "llo world\r\naga"); // backwards
    EXPECT_EQ(GetSelectionText(tokens, Sel(1, 2, 1, 2)), ""); // collapsed
    // A new block on a new line: still one CR LF.
    tokens[2].StartsTextBlock = true;
    EXPECT_EQ(GetSelectionText(tokens, Sel(0, 0, 2, 5)), "Hello world\r\nagain");
    // A line-break token meeting a new block: one CR LF; two breaks in a row: two.
    THtmlSelectableTextToken lineBreak = Tok("\n", 50, 10, 55, 20);
    lineBreak.IsLineBreak = true;
    THtmlSelectableTextToken block = Tok("next", 0, 20, 40, 30);
    block.StartsTextBlock = true;
    THtmlSelectableTextTokens paragraphs = { Tok("again", 0, 10, 50, 20), lineBreak, block };
    EXPECT_EQ(GetSelectionText(paragraphs, Sel(0, 0, 2, 4)), "again\r\nnext");
    THtmlSelectableTextTokens breaks = { Tok("a", 0, 0, 10, 10), lineBreak, lineBreak, Tok("b", 0, 30, 10, 40) };
    breaks[1].Rect = { 10, 0, 15, 10 };
    breaks[2].Rect = { 0, 10, 5, 20 };
    EXPECT_EQ(GetSelectionText(breaks, Sel(0, 0, 3, 1)), "a\r\n\r\nb");
    // Editor placeholder text is highlighted but not copied.
    THtmlSelectableTextTokens placeholder = { Tok("ab", 0, 0, 20, 10), Tok("Type here", 20, 0, 110, 10) };
    placeholder[1].IsEditorPlaceholder = true;
    EXPECT_EQ(GetSelectionText(placeholder, Sel(0, 0, 1, 9)), "ab");
    EXPECT_EQ(GetTextSelectionRects(placeholder, Sel(0, 0, 1, 9)).size(), 2u);
}

TEST(Selection, RectanglesAndCaret)
{
    THtmlSelectableTextTokens tokens = TwoLines();
    const std::vector<TRectF> rects = GetTextSelectionRects(tokens, Sel(0, 2, 2, 3));
    ASSERT_EQ(rects.size(), 3u);
    EXPECT_EQ(rects[0], (TRectF { 20, 0, 60, 10 }));
    EXPECT_EQ(rects[1], (TRectF { 60, 0, 110, 10 }));
    EXPECT_NEAR(rects[2].Right, 30, 1e-4);
    EXPECT_TRUE(SelectionContainsPoint(tokens, Sel(0, 2, 2, 3), { 25, 15 }));
    EXPECT_FALSE(SelectionContainsPoint(tokens, Sel(0, 2, 2, 3), { 35, 15 }));
    // Right to left: offsets 1..3 of a 4-unit token of 40 px cover x 10..30.
    THtmlSelectableTextToken rtl = Tok(U8({ 0x5D0, 0x5D1, 0x5D2, 0x5D3 }), 0, 0, 40, 10);
    rtl.Direction = mtdRtl;
    EXPECT_EQ(GetTextSelectionRects({ rtl }, Sel(0, 1, 0, 2)), (std::vector<TRectF> { { 20, 0, 30, 10 } }));

    TRectF caret;
    ASSERT_TRUE(TryGetCaretRect(tokens, Sel(1, 2, 1, 2), caret));
    EXPECT_EQ(caret, (TRectF { 79.25f, 0, 80.75f, 10 }));
    EXPECT_FALSE(TryGetCaretRect(tokens, Sel(1, 2, 1, 3), caret)); // not collapsed
    // After collapsed trailing spaces the caret moves past them.
    tokens[1].SourceTextLength = 7;
    tokens[1].CollapsedTrailingWidth = 4;
    ASSERT_TRUE(TryGetCaretRect(tokens, Sel(1, 5, 1, 5), caret));
    EXPECT_FLOAT_EQ(caret.Left, 113.25f);
    tokens[1].Rect.Bottom = tokens[1].Rect.Top;
    EXPECT_FALSE(TryGetCaretRect(tokens, Sel(1, 5, 1, 5), caret)); // no height
}

TEST(Selection, SourceRangesMapBothWays)
{
    // "a  b" collapsed to "a b": the middle token covers 2 source units with 1 of text.
    THtmlSelectableTextTokens tokens
        = { Tok("a", 0, 0, 10, 10, 7, 0), Tok(" ", 10, 0, 20, 10, 7, 1, 2), Tok("b", 20, 0, 30, 10, 7, 3) };
    THtmlTextSourceRange range;
    ASSERT_TRUE(TryGetSelectionSourceRange(tokens, Sel(0, 0, 2, 1), range));
    EXPECT_EQ(range, (THtmlTextSourceRange { 7, 0, 7, 4 }));
    // Only the two ends of the collapsed token map.
    int32_t source = 0;
    EXPECT_TRUE(TryMapTokenOffsetToSource(tokens[1], 1, source));
    EXPECT_EQ(source, 3);
    EXPECT_TRUE(TryMapTokenOffsetToSource(tokens[1], 0, source));
    EXPECT_EQ(source, 1);
    EXPECT_FALSE(TryMapTokenOffsetToSource(tokens[1], 2, source));

    // A selection ending inside a token that does not map moves back to the end of the
    // previous mappable token; one starting in an unmapped token moves forward.
    THtmlSelectableTextTokens collapsed
        = { Tok("ab", 0, 0, 20, 10, 5, 0), Tok("cd", 20, 0, 40, 10, 5, 2, 5), Tok("ef", 40, 0, 60, 10, 0, 0) };
    ASSERT_TRUE(TryGetSelectionSourceRange(collapsed, Sel(0, 1, 1, 1), range));
    EXPECT_EQ(range, (THtmlTextSourceRange { 5, 1, 5, 2 }));
    ASSERT_TRUE(TryGetSelectionSourceRange(collapsed, Sel(2, 1, 0, 1), range));
    EXPECT_EQ(range, (THtmlTextSourceRange { 5, 1, 5, 7 }));
    EXPECT_FALSE(TryGetSelectionSourceRange(collapsed, Sel(2, 0, 2, 2), range));
    EXPECT_EQ(range, THtmlTextSourceRange {});

    // Back: the start prefers the token that begins at a shared offset.
    const THtmlSelectableTextTokens line = TwoLines();
    THtmlTextSelection selection;
    ASSERT_TRUE(TrySelectionFromSourceRange(line, { 1, 6, 2, 3 }, selection));
    EXPECT_EQ(selection, Sel(1, 0, 2, 3));
    ASSERT_TRUE(TrySelectionFromSourceRange(line, { 1, 6, 1, 6 }, selection));
    EXPECT_EQ(selection, Sel(1, 0, 1, 0));
    // The end does not: offset 6 of node 1 ends "Hello ".
    ASSERT_TRUE(TrySelectionFromSourceRange(line, { 1, 2, 1, 6 }, selection));
    EXPECT_EQ(selection, Sel(0, 2, 0, 6));
    EXPECT_FALSE(TrySelectionFromSourceRange(line, { 9, 0, 9, 1 }, selection));
    EXPECT_EQ(selection.Anchor, NoTextSelectionPoint());
    THtmlTextSelectionPoint point;
    EXPECT_FALSE(TryFindSelectionPointForSource(line, 0, 0, false, point));
    EXPECT_FALSE(TryFindSelectionPointForSource(line, 1, -1, false, point));
    // An interior offset of a collapsed token has no point.
    EXPECT_FALSE(TryFindSelectionPointForSource(collapsed, 5, 4, false, point));
}

TEST(Selection, FormatQueries)
{
    THtmlSelectableTextTokens tokens = TwoLines();
    tokens[0].FontStyles = hfsBold;
    tokens[1].FontStyles = hfsBold | hfsItalic;
    tokens[2].StrikeThrough = true;
    tokens[0].FontFamily = "Arial";
    tokens[1].FontFamily = " arial ";
    tokens[2].FontFamily = "Georgia";
    tokens[0].FontSize = 12;
    tokens[1].FontSize = 12.005f;
    tokens[2].FontSize = 14;
    bool any = false;
    bool all = false;
    ASSERT_TRUE(QuerySelectionInlineFormat(tokens, Sel(0, 0, 1, 5), 0, any, all));
    EXPECT_TRUE(any && all);
    ASSERT_TRUE(QuerySelectionInlineFormat(tokens, Sel(0, 0, 1, 5), 1, any, all));
    EXPECT_TRUE(any && !all);
    // The end at offset 0 of the last token does not cover it.
    ASSERT_TRUE(QuerySelectionInlineFormat(tokens, Sel(0, 0, 2, 0), 3, any, all));
    EXPECT_FALSE(any);
    ASSERT_TRUE(QuerySelectionInlineFormat(tokens, Sel(2, 1, 2, 1), 3, any, all)); // caret
    EXPECT_TRUE(any && all);
    EXPECT_TRUE(QuerySelectionInlineFormat(tokens, Sel(0, 0, 0, 2), 9, any, all));
    EXPECT_FALSE(any || all);
    EXPECT_FALSE(QuerySelectionInlineFormat(tokens, Sel(0, 6, 1, 0), 0, any, all)); // covers nothing
    EXPECT_FALSE(all);

    std::string family;
    bool mixed = true;
    ASSERT_TRUE(QuerySelectionFontFamily(tokens, Sel(0, 0, 1, 5), family, mixed));
    EXPECT_EQ(family, "Arial");
    EXPECT_FALSE(mixed);
    ASSERT_TRUE(QuerySelectionFontFamily(tokens, Sel(0, 0, 2, 1), family, mixed));
    EXPECT_TRUE(mixed);
    float size = 0;
    ASSERT_TRUE(QuerySelectionFontSize(tokens, Sel(0, 0, 1, 5), size, mixed));
    EXPECT_FLOAT_EQ(size, 12);
    EXPECT_FALSE(mixed);
    ASSERT_TRUE(QuerySelectionFontSize(tokens, Sel(0, 0, 2, 1), size, mixed));
    EXPECT_TRUE(mixed);
    TAlphaColor color = 1;
    tokens[1].BackgroundColor = 0xFFFFFF00;
    ASSERT_TRUE(QuerySelectionBackgroundColor(tokens, Sel(0, 0, 1, 5), color, mixed));
    EXPECT_EQ(color, 0u);
    EXPECT_TRUE(mixed);
    ASSERT_TRUE(QuerySelectionFontColor(tokens, Sel(0, 0, 1, 5), color, mixed));
    EXPECT_FALSE(mixed);
}

TEST(Selection, SelectedImageAndResizeHandles)
{
    THtmlSelectableTextToken image = Tok("\xEF\xBF\xBC", 10, 10, 110, 60, 42, 0, 1);
    image.IsObject = true;
    image.IsImage = true;
    uint64_t node = 0;
    TRectF rect;
    ASSERT_TRUE(TryGetSelectedImageToken({ image }, Sel(0, 1, 0, 0), node, rect));
    EXPECT_EQ(node, 42u);
    EXPECT_EQ(rect, image.Rect);
    image.IsImage = false;
    EXPECT_FALSE(TryGetSelectedImageToken({ image }, Sel(0, 0, 0, 1), node, rect));
    EXPECT_EQ(node, 0u);

    THtmlImageResizeHandle handle = hirhNone;
    ASSERT_TRUE(HitTestResizeHandle({ 0, 0, 100, 50 }, { 104, 46 }, handle));
    EXPECT_EQ(handle, hirhBottomRight);
    ASSERT_TRUE(HitTestResizeHandle({ 0, 0, 100, 50 }, { 50, -5 }, handle));
    EXPECT_EQ(handle, hirhTop);
    EXPECT_FALSE(HitTestResizeHandle({ 0, 0, 100, 50 }, { 50, 25 }, handle));
    EXPECT_FALSE(HitTestResizeHandle({ 0, 0, 0, 50 }, { 0, 0 }, handle));

    struct Case {
        THtmlImageResizeHandle Handle;
        TPointF Point;
        TRectF Expected;
    };
    const Case cases[] = {
        // (10 x 100 + 10 x 50) / (100² + 50²) = 0.12, below the minimum 16 / 50 = 0.32.
        { hirhBottomRight, { 10, 10 }, { 0, 0, 32, 16 } },
        // Far away: 32767 px on the longer side.
        { hirhBottomRight, { 1e7f, 1e7f }, { 0, 0, 32767, 16383.5f } },
        // Top-left grows away from the fixed bottom-right corner: scale 2.
        { hirhTopLeft, { -100, -50 }, { -100, -50, 100, 50 } },
        // An edge keeps the opposite edge and stays centred on the other axis.
        { hirhRight, { 200, 0 }, { 0, -25, 200, 75 } },
        { hirhTop, { 0, -50 }, { -50, -50, 150, 50 } },
    };
    for (const Case& c : cases) {
        TRectF result;
        ASSERT_TRUE(ResizeRectByHandle({ 0, 0, 100, 50 }, c.Handle, c.Point, result));
        EXPECT_EQ(result, c.Expected) << int(c.Handle);
    }
    TRectF result;
    EXPECT_FALSE(ResizeRectByHandle({ 0, 0, 100, 50 }, hirhNone, { 0, 0 }, result));
}

TEST(Selection, TypedUtf16UnitsNeverLeaveALoneSurrogate)
{
    struct Case {
        std::vector<char16_t> Units;
        std::string Text; // everything produced, joined
        char16_t PendingAfter;
    };
    const Case cases[] = {
        { { u'a' }, "a", 0 },
        { { 0xD83D, 0xDE00 }, U8({ 0x1F600 }), 0 },
        { { 0xDE00 }, U8({ 0xFFFD }), 0 }, // a lone low surrogate
        { { 0xD83D, u'x' }, U8({ 0xFFFD, 'x' }), 0 },
        // Two high surrogates in a row: U+FFFD, and the second waits for its low half.
        { { 0xD83D, 0xD83D }, U8({ 0xFFFD }), 0xD83D },
        { { 0xD83D, 0xD83D, 0xDE00 }, U8({ 0xFFFD, 0x1F600 }), 0 },
    };
    for (const Case& c : cases) {
        char16_t pending = 0;
        std::string all;
        for (char16_t unit : c.Units) {
            std::string text;
            const bool produced = CombineUtf16InputChar(unit, pending, text);
            EXPECT_EQ(produced, !text.empty() || (pending == 0 && unit < 0xD800));
            all += text;
        }
        EXPECT_EQ(all, c.Text);
        EXPECT_EQ(pending, c.PendingAfter);
    }
    char16_t pending = 0;
    std::string text = "old";
    EXPECT_FALSE(CombineUtf16InputChar(0xD83D, pending, text));
    EXPECT_EQ(text, "");
}
