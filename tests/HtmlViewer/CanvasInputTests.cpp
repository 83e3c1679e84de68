// The canvas's input rules and paint passes without a window: presses, drags and
// releases, the key rules, typed surrogates, IME composition, the linear text offsets of
// the input method, and which passes a paint runs. The viewport operations are recorded.

#include "HtmlViewer/Viewport/CanvasInput.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include "CanvasTestOperations.h"
#include "RecordingCanvas.h"

#include <gtest/gtest.h>

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvas;
using HtmlViewerTests::TRecordingCanvasOperations;

namespace {

// Stands in for the window and mostly counts. QueueCompositionFlush never runs anything later, so
// a test that expects a queued flush has to call FlushPendingCompositionText itself.
class TFakeSurface final : public IHtmlViewerCanvasSurface {
public:
    bool Focused = false;
    int Queued = 0;
    int Cancelled = 0;
    int Updates = 0;
    bool HasFocus() const override { return Focused; }
    void TakeFocus() override { Focused = true; }
    void QueueCompositionFlush() override { ++Queued; }
    void CancelQueuedCompositionFlush() override { ++Cancelled; }
    void InputMethodStateChanged() override { ++Updates; }
};

// Gives each byte 10 px of width and each token 16 px of height. Offsets then turn into x
// positions by hand, as long as the text is ASCII: offset 2 in a token at 60 lies at x = 80.
THtmlSelectableTextToken Token(std::string AText, float ALeft, float ATop = 0)
{
    THtmlSelectableTextToken token;
    token.Text = std::move(AText);
    token.Rect = { ALeft, ATop, ALeft + 10.0f * static_cast<float>(token.Text.size()), ATop + 16 };
    return token;
}

class CanvasInput : public ::testing::Test {
protected:
    // "Hello" covers x 0 to 50 and "World" 60 to 110 on the first line; "Again" is alone on a
    // second line from y 20 to 36.
    CanvasInput() { State.FSelectionTokens = { Token("Hello", 0), Token("World", 60), Token("Again", 0, 20) }; }

    // Writes the selection straight into the state, so no operation is recorded and Ops.Calls
    // stays as it was.
    void Select(int32_t AAnchorToken, int32_t AAnchorOffset, int32_t AActiveToken, int32_t AActiveOffset)
    {
        State.FSelection = { { AAnchorToken, AAnchorOffset }, { AActiveToken, AActiveOffset } };
    }
    // Passes copies because KeyDown takes both values by reference. A consumed key must come back
    // with code and character zeroed; for a declined one nothing further is checked.
    bool Key(uint16_t AKey, char16_t AChar, THtmlShiftState AShift)
    {
        uint16_t key = AKey;
        char16_t ch = AChar;
        const bool consumed = Input.KeyDown(key, ch, AShift);
        if (consumed) {
            EXPECT_EQ(key, 0);
            EXPECT_EQ(ch, 0);
        }
        return consumed;
    }

    THtmlViewerViewportState State;
    TRecordingCanvasOperations Ops;
    TFakeSurface Surface;
    // Declared last, so it is destroyed before the three objects it points to.
    THtmlViewerCanvasInput Input { &State, &Ops, &Surface };
};

TEST_F(CanvasInput, RightClickKeepsASelectionItLandsInAndMovesTheCaretElsewhere)
{
    Select(0, 1, 1, 3); // "ello" and "Wor"
    State.FSelectionActive = true;
    // x = 20 on the first line lies within "ello" (10 to 50). The selection is kept, and only the
    // running mouse selection ends.
    Input.MouseDown(hmbRight, ssRight, { 20, 8 });
    EXPECT_FALSE(State.FSelectionActive);
    EXPECT_EQ(Ops.Count("BeginSelectionAt"), 0u);

    // y = 28 is on the line of "Again", which is not selected, so this press starts a new
    // selection there.
    Input.MouseDown(hmbRight, ssRight, { 30, 28 });
    EXPECT_EQ(Ops.Calls.back(), "BeginSelectionAt (30,28)");
    EXPECT_TRUE(Surface.Focused);
}

TEST_F(CanvasInput, LinkOpensOnlyOnAMatchingReleaseWithoutADrag)
{
    // ReleaseLink is the link found under the release point; a DragTo of 0 means that no move is
    // sent.
    struct TCase {
        const char* Name;
        float DragTo;
        const char* ReleaseLink;
        bool Activated;
    };
    const TCase cases[] = {
        { "5 px is a click", 5, "https://example.com/A", true },
        { "6 px is a drag", 6, "https://example.com/A", false },
        { "ASCII case differs", 0, "HTTPS://EXAMPLE.COM/a", true },
        { "another link", 0, "https://example.com/B", false },
        { "no link at the release", 0, "", false },
    };
    for (const TCase& c : cases) {
        TRecordingCanvasOperations ops;
        // The key is x / 100: the press at x = 10 reads stripe 0 and the release at x = 310 reads
        // stripe 3. This lets a case put a different link under the release.
        ops.LinksByX[0] = "https://example.com/A";
        ops.LinksByX[3] = c.ReleaseLink;
        THtmlViewerViewportState state;
        // Runs without a surface, so presses and releases must work with a null one.
        THtmlViewerCanvasInput input(&state, &ops, nullptr);
        input.MouseDown(hmbLeft, ssLeft, { 10, 10 });
        EXPECT_EQ(input.MouseDownLink(), "https://example.com/A") << c.Name;
        // The recording operation does not touch the state, so the flag is set by hand.
        state.FSelectionActive = true; // BeginSelectionAt started a mouse selection
        // The move goes straight down, which makes DragTo the whole distance from the press.
        if (c.DragTo > 0)
            input.MouseMove(ssLeft, { 10, 10 + c.DragTo });
        // The release is 300 px to the right of the press, yet the first case still activates the
        // link. Only MouseMove decides whether there was a drag, not the distance at the release.
        input.MouseUp(hmbLeft, 0, { 310, 10 + c.DragTo });
        EXPECT_EQ(ops.Count("ActivateLinkAt"), c.Activated ? 1u : 0u) << c.Name;
        // The remembered link is dropped whether or not it was opened, so it cannot leak into the
        // next click.
        EXPECT_TRUE(input.MouseDownLink().empty()) << c.Name;
    }
}

TEST_F(CanvasInput, SkeletonIgnoresPressesAndMoves)
{
    State.FShowDocumentSkeleton = true;
    // With a link under the pointer, a press that got through would have something to remember and
    // open on the release. The empty call list rules out selection, hover and link operations
    // alike.
    Ops.LinksByX[0] = "https://example.com/";
    Input.MouseDown(hmbLeft, ssLeft, { 10, 10 });
    Input.MouseMove(ssLeft, { 50, 10 });
    Input.MouseUp(hmbLeft, 0, { 10, 10 });
    EXPECT_TRUE(Ops.Calls.empty());
}

TEST_F(CanvasInput, KeyRulesInOrder)
{
    // Calls is the complete list in order, so a case also pins which operations were asked before
    // the one that accepted, and that none followed it.
    struct TCase {
        const char* Name;
        uint16_t Key;
        char16_t Char;
        THtmlShiftState Shift;
        const char* AnswerTrue; // the operation that accepts, or ""
        bool Consumed;
        std::vector<std::string> Calls;
    };
    // Declined operations show the fallbacks. Ctrl+Backspace asks for a word first and then for
    // one step, and an arrow offers itself to a selected image before it moves the caret. Ctrl+X
    // has an accepting answer ready, yet the canvas must not ask for it. The read-only cases set
    // no answer: every operation declines, and the key must be left unconsumed.
    const std::vector<TCase> cases = {
        { "Ctrl+Shift+X strikes through", vkX, 0, ssCtrl | ssShift, "TryDispatchFormatToggle", true,
            { "TryDispatchFormatToggle " + std::to_string(heaToggleStrikeThrough) } },
        { "Ctrl+X is no rule of the canvas", vkX, 0, ssCtrl, "TryDispatchFormatToggle", false, {} },
        { "Shift+arrow nudges a selected image 10 px", vkRight, 0, ssShift, "NudgeSelectedImage", true,
            { "NudgeSelectedImage 10,0" } },
        { "an arrow nudges 1 px", vkUp, 0, 0, "NudgeSelectedImage", true, { "NudgeSelectedImage 0,-1" } },
        { "Ctrl+PageDown still pages", vkNext, 0, ssCtrl, "MoveCaret", true, { "MoveCaret 9" } },
        { "Ctrl+Left moves a word", vkLeft, 0, ssCtrl, "MoveCaret", true, { "MoveCaret 2" } },
        { "Shift+End extends to the line end", vkEnd, 0, ssShift, "MoveCaret", true,
            { "MoveCaret 5 extend" } },
        { "Ctrl+A selects all in every mode", vkA, 0, ssCtrl, "", true, { "SelectAll" } },
        { "Ctrl+C copies in every mode", vkC, 0, ssCtrl, "", true, { "CopySelectionToClipboard" } },
        { "Ctrl+Z undoes", vkZ, 0, ssCtrl, "TryDispatchUndoRedo", true,
            { "TryDispatchUndoRedo " + std::to_string(heaUndo) } },
        { "Ctrl+V pastes", vkV, 0, ssCtrl, "Paste", true, { "Paste" } },
        { "Ctrl+Backspace falls back to one step", vkBack, 0, ssCtrl, "DeleteAtCaret", true,
            { "DeleteWordAtCaret back", "DeleteAtCaret back" } },
        { "Shift+Enter", vkReturn, 13, ssShift, "TryDispatchEnterKey", true, { "TryDispatchEnterKey shift" } },
        { "Tab", vkTab, 9, 0, "TryDispatchTabKey", true, { "TryDispatchTabKey" } },
        { "Space without a character types a space", vkSpace, 0, 0, "InsertText", true, { "InsertText  " } },
        { "a typed letter", vkA, u'a', 0, "InsertText", true, { "InsertText a" } },
        { "read-only: caret keys decline", vkLeft, 0, 0, "", false, { "NudgeSelectedImage -1,0", "MoveCaret 0" } },
        { "read-only: Backspace declines", vkBack, 0, 0, "", false, { "DeleteAtCaret back" } },
        { "read-only: Enter declines", vkReturn, 13, 0, "", false, { "TryDispatchEnterKey" } },
        { "read-only: typing declines", vkA, u'a', 0, "", false, { "InsertText a" } },
        { "Ctrl+B declined leaves the key", vkB, 0, ssCtrl, "", false,
            { "TryDispatchFormatToggle " + std::to_string(heaToggleBold) } },
    };
    for (const TCase& c : cases) {
        // Fresh operations, state and input for each case keep calls and pending text from
        // carrying over.
        TRecordingCanvasOperations ops;
        if (*c.AnswerTrue)
            ops.Answers[c.AnswerTrue] = true;
        THtmlViewerViewportState state;
        THtmlViewerCanvasInput input(&state, &ops, nullptr);
        // KeyDown may clear both values, so it gets copies and the table stays unchanged.
        uint16_t key = c.Key;
        char16_t ch = c.Char;
        EXPECT_EQ(input.KeyDown(key, ch, c.Shift), c.Consumed) << c.Name;
        EXPECT_EQ(ops.Calls, c.Calls) << c.Name;
    }
}

TEST_F(CanvasInput, ActiveFormControlTakesKeysFirst)
{
    // InsertText would accept as well, so only the order of the rules keeps the letter out of the
    // document. The recording control handler leaves key and character alone, which means KeyDown
    // itself must zero them for the checks in Key to hold.
    Ops.Answers["HandleFormControlKeyDown"] = true;
    Ops.Answers["InsertText"] = true;
    EXPECT_TRUE(Key(vkA, u'a', 0));
    EXPECT_TRUE(Ops.Inserted.empty());
}

TEST_F(CanvasInput, TypedSurrogatesJoinAndLoneOnesBecomeReplacementCharacters)
{
    Ops.Answers["InsertText"] = true;
    // The first half counts as consumed although nothing is inserted yet.
    EXPECT_TRUE(Input.InsertTypedChar(0xD83D)); // held back
    EXPECT_TRUE(Ops.Inserted.empty());
    EXPECT_TRUE(Input.InsertTypedChar(0xDE00));
    ASSERT_EQ(Ops.Inserted.size(), 1u);
    // 0xD83D - 0xD800 = 0x3D and 0xDE00 - 0xDC00 = 0x200, so the pair is 0x10000 + 0x3D x 0x400 +
    // 0x200 = 0x1F600, inserted as one UTF-8 text.
    EXPECT_EQ(Ops.Inserted[0], "\xF0\x9F\x98\x80"); // U+1F600

    // A low surrogate with no high one before it cannot be completed, so it is replaced at once
    // instead of being held.
    EXPECT_TRUE(Input.InsertTypedChar(0xDC00));
    EXPECT_EQ(Ops.Inserted.back(), "\xEF\xBF\xBD");

    // A high surrogate still pending when a composition ends becomes U+FFFD.
    Ops.Inserted.clear();
    Input.StartIMEInput();
    Input.InsertTypedChar(0xD83D);
    Input.EndIMEInput();
    EXPECT_EQ(Ops.Inserted, std::vector<std::string> { "\xEF\xBF\xBD" });
}

TEST_F(CanvasInput, CompositionInsertsItsCommittedTextOnce)
{
    Ops.Answers["InsertText"] = true;
    Input.StartIMEInput();
    EXPECT_TRUE(Input.CompositionActive());
    // The marked text is only the preview. It shows in CompositionText but never reaches
    // InsertText.
    Input.TextService().MarkedText = u"にほ";
    Input.IMEStateUpdated();
    EXPECT_EQ(Input.CompositionText(), "にほ");
    // Characters typed while the composition runs are collected and reach the document as one
    // insertion when it ends, so they form a single edit.
    Input.InsertTypedChar(u'日');
    Input.InsertTypedChar(u'本');
    EXPECT_TRUE(Ops.Inserted.empty());
    Input.EndIMEInput();
    EXPECT_EQ(Ops.Inserted, std::vector<std::string> { "日本" });
    EXPECT_TRUE(Input.CompositionText().empty());
}

TEST_F(CanvasInput, CharactersAfterAnEmptyCompositionEndAreInsertedInOneStep)
{
    Ops.Answers["InsertText"] = true;
    Input.StartIMEInput();
    // Nothing was collected, so the end inserts nothing and the input now waits for characters
    // that arrive late.
    Input.EndIMEInput();
    EXPECT_TRUE(Ops.Inserted.empty());
    for (const char16_t unit : std::u16string(u"xyz"))
        EXPECT_TRUE(Input.InsertTypedChar(unit));
    EXPECT_EQ(Surface.Queued, 1); // one queued flush for all three
    EXPECT_TRUE(Ops.Inserted.empty());
    // The fake surface only counted the request, so the test plays the part of the message that
    // would run the flush.
    Input.FlushPendingCompositionText();
    EXPECT_EQ(Ops.Inserted, std::vector<std::string> { "xyz" });
    // Later typing goes straight in again.
    Input.InsertTypedChar(u'!');
    EXPECT_EQ(Ops.Inserted.back(), "!");
}

TEST_F(CanvasInput, NewCompositionRunsAQueuedFlushFirst)
{
    Ops.Answers["InsertText"] = true;
    Input.StartIMEInput();
    Input.EndIMEInput();
    // This character is waiting for the queued flush when the next composition begins.
    Input.InsertTypedChar(u'a');
    ASSERT_TRUE(Input.CompositionFlushQueued());
    Input.StartIMEInput();
    // Starting again cancels the queued flush and inserts its text right away. The "a" is neither
    // lost, nor mixed into the new composition, nor inserted twice.
    EXPECT_EQ(Surface.Cancelled, 1);
    EXPECT_EQ(Ops.Inserted, std::vector<std::string> { "a" });
}

TEST_F(CanvasInput, NewCompositionEndsTheWaitForTextOfAnEmptyOne)
{
    Ops.Answers["InsertText"] = true;
    Input.StartIMEInput();
    Input.EndIMEInput(); // waits for the characters the platform sends after the end
    Input.StartIMEInput(); // none came: the wait is over
    Input.InsertTypedChar(u'a');
    // This composition did collect text, so its end inserts it and does not start another wait.
    Input.EndIMEInput();
    EXPECT_EQ(Ops.Inserted, std::vector<std::string> { "a" });
    Input.InsertTypedChar(u'b');
    // Neither character went through a queued flush; a wait left over from the empty composition
    // would have queued one for "b".
    EXPECT_EQ(Surface.Queued, 0);
    EXPECT_EQ(Ops.Inserted.back(), "b");
}

TEST_F(CanvasInput, FocusLossEndsACompositionAndReleasesTheFormControl)
{
    Ops.Answers["InsertText"] = true;
    Input.StartIMEInput();
    Input.InsertTypedChar(u'k');
    // Losing the focus commits what was composed so far instead of discarding it, then clears the
    // active form control with id 0 and stops the caret.
    Input.FocusLost();
    EXPECT_FALSE(Input.CompositionActive());
    EXPECT_EQ(Ops.Inserted, std::vector<std::string> { "k" });
    EXPECT_EQ(Ops.Count("SetActiveFormControl 0"), 1u);
    EXPECT_EQ(Ops.Count("StopCaretBlink"), 1u);
}

TEST_F(CanvasInput, LinearOffsetsAndSelectionPoints)
{
    // "Hello" 0..5, "World" 5..10, "Again" 10..15.
    EXPECT_EQ(Input.LinearText(), u"HelloWorldAgain");
    // A token before the first maps to 0 and one after the last to the full length, 15. Within a
    // token the offset is limited to its text: { 1, 2 } is 5 + 2 = 7, and { 1, 99 } is 5 + 5 = 10.
    EXPECT_EQ(Input.SelectionPointToTextOffset({ -1, 3 }), 0);
    EXPECT_EQ(Input.SelectionPointToTextOffset({ 1, 2 }), 7);
    EXPECT_EQ(Input.SelectionPointToTextOffset({ 1, 99 }), 10);
    EXPECT_EQ(Input.SelectionPointToTextOffset({ 7, 0 }), 15);
    // PreferNext matters only where two tokens meet. Offset 5 is both the end of "Hello" and the
    // start of "World", and the flag picks the token. At 15 there is no next token, so the end of
    // the last one is used.
    struct TCase {
        int32_t Offset;
        bool PreferNext;
        THtmlTextSelectionPoint Point;
    };
    for (const TCase& c : { TCase { 0, false, { 0, 0 } }, TCase { 3, true, { 0, 3 } }, TCase { 5, false, { 0, 5 } },
             TCase { 5, true, { 1, 0 } }, TCase { 15, true, { 2, 5 } }, TCase { 40, false, { 2, 5 } },
             TCase { -4, false, { 0, 0 } } })
        EXPECT_EQ(Input.TextOffsetToSelectionPoint(c.Offset, c.PreferNext), c.Point) << c.Offset << c.PreferNext;
    // Without tokens there is no valid point to clamp to, hence the explicit "no point" value.
    State.FSelectionTokens.clear();
    EXPECT_EQ(Input.TextOffsetToSelectionPoint(3, true), NoTextSelectionPoint());
}

TEST_F(CanvasInput, SelectTextRangeClampsAndOrders)
{
    State.FSelectionActive = true;
    State.FNavigationGoalXValid = true;
    // A negative length runs backwards from the start, 5 - 3 = 2, and the ends are then put in
    // order. The end at 5 stays in "Hello" as { 0, 5 } and does not move to { 1, 0 }.
    Input.SelectTextRange(5, -3);
    EXPECT_EQ(State.FSelection.Anchor, (THtmlTextSelectionPoint { 0, 2 }));
    EXPECT_EQ(State.FSelection.Active, (THtmlTextSelectionPoint { 0, 5 }));
    EXPECT_FALSE(State.FSelectionActive);
    // The goal x belongs to the old caret position, so a new selection must invalidate it.
    EXPECT_FALSE(State.FNavigationGoalXValid);
    EXPECT_EQ(Ops.Count("DoSelectionChanged"), 1u);
    int32_t left = 0;
    int32_t right = 0;
    Input.GetSelectionBounds(left, right);
    EXPECT_EQ(left, 2);
    EXPECT_EQ(right, 5);

    // Start and end both clamp to 15, which leaves a collapsed selection at the end of the text.
    Input.SelectTextRange(100, 4);
    EXPECT_EQ(State.FSelection.Anchor, (THtmlTextSelectionPoint { 2, 5 }));
    EXPECT_EQ(State.FSelection.Active, State.FSelection.Anchor);

    State.FSelectionTokens.clear();
    Input.SelectTextRange(0, 1);
    EXPECT_EQ(Ops.Calls.back(), "ClearSelection");
}

TEST_F(CanvasInput, SelectionRectAndPointSize)
{
    // With no selection the size still has a usable default, while the rectangle is empty.
    const TSizeF none = Input.GetSelectionPointSize();
    EXPECT_FLOAT_EQ(none.Width, 1);
    EXPECT_FLOAT_EQ(none.Height, 16);
    EXPECT_EQ(Input.GetSelectionRect(), TRectF {});

    Select(1, 2, 1, 2);
    const TRectF caret = Input.GetSelectionRect();
    EXPECT_FLOAT_EQ(caret.Height(), 16);
    EXPECT_FLOAT_EQ(Input.GetSelectionPointSize().Height, 16);

    // The range runs from "Hello" into "Again", so its rectangle spans both lines: top 0, bottom
    // 20 + 16 = 36.
    Select(0, 4, 2, 1); // across two lines
    const TRectF range = Input.GetSelectionRect();
    EXPECT_FLOAT_EQ(range.Top, 0);
    EXPECT_FLOAT_EQ(range.Bottom, 36);
}

TEST_F(CanvasInput, PaintMarginIs32WhileEditingAnd200Else)
{
    // The view is 400 px high and scrolled to 1000. The clip is 1000 - 200 to 1400 + 200 normally,
    // and 1000 - 32 to 1400 + 32 while editing.
    const THtmlCanvasPaintFrame frame { 600, 5000, 600, 400, 1000 };
    TRecordingCanvas canvas;
    Input.Paint(canvas, frame);
    State.FEditable = true;
    Input.Paint(canvas, frame);
    const std::vector<std::string> expected = { "PaintLayers 800..1600", "PaintSelectionAndCaret", "PaintFormFieldCaret",
        "PaintFormValidationBubble", "RecordLivePaint", "PaintLayers 968..1432", "PaintSelectionAndCaret",
        "PaintFormFieldCaret", "PaintFormValidationBubble", "RecordLivePaint" };
    EXPECT_EQ(Ops.Calls, expected);
    // The background fill covers just the clip, not the 5000 px of the whole document.
    const auto fills = canvas.Of("rect");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].Rect, (TRectF { 0, 800, 600, 1600 }));
    EXPECT_EQ(fills[1].Rect, (TRectF { 0, 968, 600, 1432 }));
    EXPECT_EQ(fills[0].Color, 0xFFFFFFFFu);
}

TEST_F(CanvasInput, LoadingTextPaintsOnlyBackgroundAndWrappedTextAndIsCounted)
{
    State.FLoadingText = "Nachricht wird dargestellt ...";
    State.FDocumentBackgroundColor = 0xFFF4F4F4;
    TRecordingCanvas canvas; // 5 px per byte
    Input.Paint(canvas, { 100, 80, 140, 300, 0 });
    // No layer, selection or caret pass runs while the loading text shows, but the paint is still
    // timed.
    EXPECT_EQ(Ops.Calls, std::vector<std::string> { "RecordLivePaint" });
    ASSERT_EQ(canvas.Of("rect").size(), 1u);
    EXPECT_EQ(canvas.Of("rect")[0].Color, 0xFFF4F4F4u);
    // 140 - 32 = 108 px a line: "Nachricht wird" (70 px) fits, "+ dargestellt" would not.
    const auto lines = canvas.Of("text");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Text, "Nachricht wird");
    EXPECT_EQ(lines[1].Text, "dargestellt ...");
    EXPECT_FLOAT_EQ(lines[0].Rect.Left, 16);
    EXPECT_FLOAT_EQ(lines[0].Rect.Top, 16);
    EXPECT_GT(lines[1].Rect.Top, lines[0].Rect.Top);
    EXPECT_EQ(lines[0].Color, 0xFF5C6670u);
}

TEST_F(CanvasInput, SkeletonPaintsAloneAndCompositionSitsAtTheCaret)
{
    State.FShowDocumentSkeleton = true;
    TRecordingCanvas canvas;
    Input.Paint(canvas, { 600, 600, 600, 400, 0 });
    // The skeleton replaces every other pass, but the paint is still recorded.
    EXPECT_EQ(Ops.Calls, (std::vector<std::string> { "PaintDocumentSkeleton", "RecordLivePaint" }));

    State.FShowDocumentSkeleton = false;
    // The composition has no position of its own; it is drawn at this caret, at x = 60 + 2 x 10 =
    // 80.
    Select(1, 2, 1, 2);
    Input.StartIMEInput();
    Input.TextService().MarkedText = u"ab";
    Input.IMEStateUpdated();
    TRecordingCanvas overlay;
    Input.PaintComposition(overlay);
    const auto texts = overlay.Of("text");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].Text, "ab");
    EXPECT_FLOAT_EQ(texts[0].FontSize, 12); // max(10, 16 x 0.75)
    EXPECT_FLOAT_EQ(texts[0].Rect.Left, 80); // the caret's centre
    // Two bytes at 5 px each: 80 + 10.
    EXPECT_FLOAT_EQ(texts[0].Rect.Right, 90);
    const auto lines = overlay.Of("line");
    ASSERT_EQ(lines.size(), 1u);
    // The underline lies 1 px above the caret's bottom edge at 16.
    EXPECT_FLOAT_EQ(lines[0].Rect.Top, 15);
}

}
