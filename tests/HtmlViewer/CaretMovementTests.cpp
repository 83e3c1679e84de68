#include "HtmlViewer/Text/CaretMovement.h"

#include "TextTestSupport.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;
using HtmlViewerTests::U8;

namespace {

THtmlSelectableTextToken Tok(std::string text, float left, float top, float right, float bottom)
{
    THtmlSelectableTextToken token;
    token.Text = std::move(text);
    token.Rect = { left, top, right, bottom };
    return token;
}

THtmlTextSelection Caret(int32_t token, int32_t offset)
{
    return { { token, offset }, { token, offset } };
}

// Line 1 (y 0..10): "hello," " " "world"; line 2 (y 10..20): "again" "end". 10 px per
// character.
THtmlSelectableTextTokens Text()
{
    return { Tok("hello,", 0, 0, 60, 10), Tok(" ", 60, 0, 70, 10), Tok("world", 70, 0, 120, 10),
        Tok("again", 0, 10, 50, 20), Tok("end", 60, 10, 90, 20) };
}

THtmlTextSelectionPoint Move(const THtmlSelectableTextTokens& tokens, THtmlTextSelection selection, int kind,
    float goalX = -1, float page = 100)
{
    THtmlTextSelection result;
    EXPECT_TRUE(MoveTextSelection(tokens, selection, kind, false, goalX, page, result)) << kind;
    EXPECT_EQ(result.Anchor, result.Active);
    return result.Active;
}

}

TEST(CaretMovement, EveryKindFromACaret)
{
    const THtmlSelectableTextTokens tokens = Text();
    struct Case {
        THtmlTextSelectionPoint From;
        int Kind;
        float GoalX;
        THtmlTextSelectionPoint To;
    };
    const Case cases[] = {
        { { 0, 2 }, hcmGraphemeLeft, -1, { 0, 1 } },
        { { 0, 2 }, hcmGraphemeRight, -1, { 0, 3 } },
        // At a token boundary the caret first passes to the neighbour at the same x.
        { { 0, 6 }, hcmGraphemeRight, -1, { 1, 0 } },
        { { 1, 0 }, hcmGraphemeLeft, -1, { 0, 6 } },
        // The end of a line continues at the visual left edge of the next line.
        { { 2, 5 }, hcmGraphemeRight, -1, { 3, 0 } },
        { { 3, 0 }, hcmGraphemeLeft, -1, { 2, 5 } },
        // Word right from inside "hello" lands before "world"; word left from there
        // before "hello".
        { { 0, 2 }, hcmWordRight, -1, { 2, 0 } },
        { { 2, 0 }, hcmWordLeft, -1, { 0, 0 } },
        // The texts are joined without separators: "worldagainend" is one word.
        { { 2, 2 }, hcmWordRight, -1, { 4, 3 } },
        { { 2, 2 }, hcmLineStart, -1, { 0, 0 } },
        { { 0, 2 }, hcmLineEnd, -1, { 2, 5 } },
        // Vertical moves keep the goal x (or start from the caret's x).
        { { 3, 2 }, hcmLineUp, -1, { 0, 2 } },
        { { 3, 2 }, hcmLineUp, 100, { 2, 3 } },
        { { 0, 4 }, hcmLineDown, -1, { 3, 4 } },
        { { 2, 4 }, hcmLineDown, -1, { 4, 3 } }, // x 110 is nearest "end"
        { { 3, 1 }, hcmPageUp, -1, { 0, 1 } },
        { { 0, 1 }, hcmPageDown, -1, { 3, 1 } },
        { { 2, 2 }, hcmDocumentStart, -1, { 0, 0 } },
        { { 0, 0 }, hcmDocumentEnd, -1, { 4, 3 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Move(tokens, Caret(c.From.TokenIndex, c.From.TextOffset), c.Kind, c.GoalX), c.To)
            << "kind " << c.Kind << " from " << c.From.TokenIndex << ":" << c.From.TextOffset;
}

TEST(CaretMovement, MovesThatCannotHappenLeaveTheSelection)
{
    const THtmlSelectableTextTokens tokens = Text();
    struct Case {
        THtmlTextSelectionPoint From;
        int Kind;
    };
    const Case cases[] = {
        { { 0, 0 }, hcmGraphemeLeft },
        { { 4, 3 }, hcmGraphemeRight },
        { { 0, 0 }, hcmWordLeft },
        { { 4, 3 }, hcmWordRight },
        { { 0, 0 }, hcmLineStart },
        { { 2, 5 }, hcmLineEnd },
        { { 0, 3 }, hcmLineUp },
        { { 3, 3 }, hcmLineDown },
        { { 0, 3 }, hcmPageUp },
        { { 4, 1 }, hcmPageDown }, // page down on the last line
        { { 0, 0 }, hcmDocumentStart },
        { { 4, 3 }, hcmDocumentEnd },
        { { 0, 0 }, 12 },
    };
    for (const Case& c : cases) {
        THtmlTextSelection result;
        const THtmlTextSelection from = Caret(c.From.TokenIndex, c.From.TextOffset);
        EXPECT_FALSE(MoveTextSelection(tokens, from, c.Kind, false, -1, 100, result)) << c.Kind;
        EXPECT_EQ(result, from) << c.Kind;
    }
    THtmlTextSelection result;
    EXPECT_FALSE(MoveTextSelection(tokens, Caret(5, 0), hcmGraphemeLeft, false, -1, 100, result));
}

TEST(CaretMovement, ARangeCollapsesOrExtends)
{
    const THtmlSelectableTextTokens tokens = Text();
    // Anchor after the active end: a is (0, 1), b is (2, 3).
    const THtmlTextSelection range { { 2, 3 }, { 0, 1 } };
    EXPECT_EQ(Move(tokens, range, hcmGraphemeLeft), (THtmlTextSelectionPoint { 0, 1 }));
    for (int kind : { hcmGraphemeRight, hcmWordLeft, hcmWordRight })
        EXPECT_EQ(Move(tokens, range, kind), (THtmlTextSelectionPoint { 2, 3 })) << kind;
    // Other kinds move from the active end.
    EXPECT_EQ(Move(tokens, range, hcmLineDown), (THtmlTextSelectionPoint { 3, 1 }));
    // With extend the anchor stays.
    THtmlTextSelection result;
    ASSERT_TRUE(MoveTextSelection(tokens, range, hcmGraphemeRight, true, -1, 100, result));
    EXPECT_EQ(result, (THtmlTextSelection { { 2, 3 }, { 0, 2 } }));
    ASSERT_TRUE(MoveTextSelection(tokens, Caret(0, 1), hcmDocumentEnd, true, -1, 100, result));
    EXPECT_EQ(result, (THtmlTextSelection { { 0, 1 }, { 4, 3 } }));
}

TEST(CaretMovement, ARangeWhoseCaretCannotMoveCollapsesThereUnlessExtended)
{
    const THtmlSelectableTextTokens tokens = Text();
    struct Case {
        const char* Name;
        THtmlTextSelection Range;
        int Kind;
    };
    const Case cases[] = {
        { "End after Shift+End", { { 0, 2 }, { 2, 5 } }, hcmLineEnd },
        { "Home after Shift+Home", { { 2, 5 }, { 0, 0 } }, hcmLineStart },
        { "Up on the first line", { { 3, 2 }, { 0, 3 } }, hcmLineUp },
        { "Page down on the last line", { { 0, 2 }, { 4, 1 } }, hcmPageDown },
        { "Ctrl+End at the end", { { 0, 2 }, { 4, 3 } }, hcmDocumentEnd },
        { "Ctrl+Home at the start", { { 4, 1 }, { 0, 0 } }, hcmDocumentStart },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Move(tokens, c.Range, c.Kind), c.Range.Active) << c.Name;
        // Extended, there is nothing to do: the range stays as it is.
        THtmlTextSelection result;
        EXPECT_FALSE(MoveTextSelection(tokens, c.Range, c.Kind, true, -1, 100, result)) << c.Name;
        EXPECT_EQ(result, c.Range) << c.Name;
    }
}

TEST(CaretMovement, RightToLeftTokensMoveVisually)
{
    THtmlSelectableTextToken hebrew = Tok(U8({ 0x5D0, 0x5D1, 0x5D2 }), 0, 0, 30, 10);
    hebrew.Direction = mtdRtl;
    const THtmlSelectableTextTokens tokens = { hebrew, Tok("ab", 30, 0, 50, 10) };
    // Right in a right-to-left token goes back in the text.
    EXPECT_EQ(Move(tokens, Caret(0, 2), hcmGraphemeRight), (THtmlTextSelectionPoint { 0, 1 }));
    EXPECT_EQ(Move(tokens, Caret(0, 2), hcmGraphemeLeft), (THtmlTextSelectionPoint { 0, 3 }));
    // Its visual right edge is offset 0: from there right passes to "ab".
    EXPECT_EQ(Move(tokens, Caret(0, 0), hcmGraphemeRight), (THtmlTextSelectionPoint { 1, 0 }));
    // Left from "ab" lands on the Hebrew token's right edge, offset 0.
    EXPECT_EQ(Move(tokens, Caret(1, 0), hcmGraphemeLeft), (THtmlTextSelectionPoint { 0, 0 }));
    // The line's leftmost position is the Hebrew token's visual left edge: its end.
    EXPECT_EQ(Move(tokens, Caret(1, 1), hcmLineStart), (THtmlTextSelectionPoint { 0, 3 }));
}

TEST(CaretMovement, PagesAndDocumentEnd)
{
    // Ten lines of 10 px, one token each.
    THtmlSelectableTextTokens tokens;
    for (int line = 0; line < 10; ++line)
        tokens.push_back(Tok("line", 0, line * 10.0f, 40, line * 10.0f + 10));
    // From centre 5 a page of 35 aims at 40: centres 35 and 45 tie, the first wins.
    EXPECT_EQ(Move(tokens, Caret(0, 2), hcmPageDown, -1, 35), (THtmlTextSelectionPoint { 3, 2 }));
    EXPECT_EQ(Move(tokens, Caret(9, 2), hcmPageUp, -1, 1000), (THtmlTextSelectionPoint { 0, 2 }));
    // A page height below 1 counts as 1: the nearest line past the current one.
    EXPECT_EQ(Move(tokens, Caret(4, 2), hcmPageDown, -1, 0), (THtmlTextSelectionPoint { 5, 2 }));
    // Document end is the last token of the array, even when it is not the last line
    // on screen.
    THtmlSelectableTextTokens shuffled = { Tok("below", 0, 20, 50, 30), Tok("above", 0, 0, 50, 10) };
    EXPECT_EQ(Move(shuffled, Caret(0, 0), hcmDocumentEnd), (THtmlTextSelectionPoint { 1, 5 }));
}

TEST(CaretMovement, WordBoundariesOverTheJoinedText)
{
    struct Case {
        const char* Text;
        int32_t From;
        int32_t Next;
        int32_t Previous;
    };
    const Case cases[] = {
        { "hello, world", 2, 7, 0 },
        { "hello, world", 7, 12, 0 },
        { "hello, world", 12, 12, 7 },
        { "a_b c", 0, 4, 0 }, // connector punctuation belongs to the word
        { "x  \t y", 1, 5, 0 },
        { "42.5 kg", 0, 3, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextWordOffset(c.Text, c.From), c.Next) << c.Text << " @" << c.From;
        EXPECT_EQ(PreviousWordOffset(c.Text, c.From), c.Previous) << c.Text << " @" << c.From;
    }
    EXPECT_EQ(ClassifyWordCluster(U8({ 0xA0 })), 0);
    EXPECT_EQ(ClassifyWordCluster(U8({ 0x2028 })), 0);
    EXPECT_EQ(ClassifyWordCluster(U8({ 0x5D0 })), 1);
    EXPECT_EQ(ClassifyWordCluster(U8({ 0x1F600 })), 2);
    EXPECT_EQ(ClassifyWordCluster(""), 2);
    // Flat offsets: an end shared by two tokens belongs to the next one moving forward.
    const THtmlSelectableTextTokens tokens = Text();
    EXPECT_EQ(FlatOffsetToSelectionPoint(tokens, 6, true), (THtmlTextSelectionPoint { 1, 0 }));
    EXPECT_EQ(FlatOffsetToSelectionPoint(tokens, 6, false), (THtmlTextSelectionPoint { 0, 6 }));
    EXPECT_EQ(FlatOffsetToSelectionPoint(tokens, 999, true), (THtmlTextSelectionPoint { 4, 3 }));
    EXPECT_EQ(SelectionPointToFlatOffset(tokens, { 3, 99 }), 12 + 5);
}
