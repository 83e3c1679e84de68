/*
 * Turns the canvas's pointer, key, focus and input-method events into calls on the operations
 * interface, and runs the passes of a paint in order. A press records the link, form control and
 * starting point that moves and the release are judged by, so the three handlers depend on each
 * other's state. Typed characters go straight into the document unless a composition is active or
 * has just ended empty; then they are gathered and inserted together. The selection lives in the
 * shared viewport state as token and offset pairs, which the last part converts to and from linear
 * text offsets. Those offsets count either from the document's start or from a range of tokens
 * around the caret, and the two must not be mixed.
 */
#include "HtmlViewer/Viewport/CanvasInput.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace HtmlViewer {

namespace {

// The distance from the press at which a move counts as a drag, so that a slightly shaky click
// still opens a link.
constexpr float DragThreshold = 6;
constexpr TAlphaColor LoadingTextColor = 0xFF5C6670;
constexpr TAlphaColor CompositionColor = 0xFF1B1B1B;

// Relies on the key codes for left, up, right and down being consecutive.
bool IsArrow(uint16_t AKey) { return AKey >= vkLeft && AKey <= vkDown; }

bool SameLinkIgnoringAsciiCase(const std::string& A, const std::string& B)
{
    // The sizes are compared first because this form of std::equal reads as many characters from B
    // as A has.
    return A.size() == B.size()
        && std::equal(A.begin(), A.end(), B.begin(), [](char a, char b) {
               return Velmora::Core::AsciiToLower(a) == Velmora::Core::AsciiToLower(b);
           });
}

// Written with negated comparisons so that a NaN width or height also counts as empty.
bool IsEmptyRect(const TRectF& ARect) { return !(ARect.Width() > 0) || !(ARect.Height() > 0); }

// Records the paint's duration whatever path the paint takes, also when a pass raises.
class TLivePaintStopwatch {
public:
    explicit TLivePaintStopwatch(THtmlViewerCanvasOperations* AOps)
        : FOps(AOps)
        , FStart(std::chrono::steady_clock::now())
    {
    }
    ~TLivePaintStopwatch()
    {
        if (FOps)
            // Nanoseconds: the ticks of the viewport's live paint stopwatch.
            FOps->RecordLivePaint(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - FStart).count());
    }

private:
    THtmlViewerCanvasOperations* FOps;
    std::chrono::steady_clock::time_point FStart;
};

}

// The pointers are stored as given, and the methods test them before use. Without a surface, a
// composition flush runs at once instead of being queued.
THtmlViewerCanvasInput::THtmlViewerCanvasInput(THtmlViewerViewportState* AState,
    THtmlViewerCanvasOperations* AOperations, IHtmlViewerCanvasSurface* ASurface)
    : FState(AState)
    , FOps(AOperations)
    , FSurface(ASurface)
{
}

// ---------------------------------------------------------------------------------------
// Paint passes

void THtmlViewerCanvasInput::Paint(IHtmlCanvas& ACanvas, const THtmlCanvasPaintFrame& AFrame)
{
    if (!FState || !FOps)
        return;
    // The stopwatch needs a name: an unnamed temporary would be destroyed at the end of this line
    // and record almost nothing.
    const TLivePaintStopwatch stopwatch(FOps);
    // 2. The visible part with a margin: small while editing, where every keystroke repaints.
    const float margin = FState->FEditable ? 32.0f : 200.0f;
    // Horizontally the clip is practically open; only the vertical part limits the work. Scrolled
    // to 500 with a viewport 600 high, an editable view paints from 468 to 1132.
    const TRectF clip { -100000, AFrame.ScrollY - margin, 100000, AFrame.ScrollY + AFrame.ViewportHeight + margin };
    // 3. Background.
    const TRectF background { 0, std::max(0.0f, AFrame.ScrollY - margin), AFrame.CanvasWidth,
        std::min(AFrame.CanvasHeight, AFrame.ScrollY + AFrame.ViewportHeight + margin) };
    // The background is limited to the canvas, so it can turn out empty: with a canvas height of
    // 300 and a scroll position of 600, its top lies below its bottom.
    if (!IsEmptyRect(background))
        ACanvas.FillRect(background, 0, FState->FDocumentBackgroundColor, 1);
    // 4. The skeleton and nothing else.
    if (FState->FShowDocumentSkeleton) {
        FOps->PaintDocumentSkeleton(ACanvas);
        return;
    }
    // 5. The loading text and nothing else.
    if (!FState->FLoadingText.empty()) {
        ACanvas.SetFillColor(LoadingTextColor);
        // The text area uses the larger of canvas and viewport, so a canvas that has no size yet
        // still leaves room for the text.
        const TRectF area { 16, 16, std::max(AFrame.CanvasWidth, AFrame.ViewportWidth) - 16,
            std::max(AFrame.CanvasHeight, AFrame.ViewportHeight) - 16 };
        FillWrappedText(ACanvas, area, FState->FLoadingText);
        return;
    }
    // 6. The document, then what lies on top of it.
    FOps->PaintLayers(ACanvas, clip);
    // Each pass draws over the ones before it, so the composition covers the caret and the
    // validation bubble lies on top of everything.
    FOps->PaintSelectionAndCaret(ACanvas);
    PaintComposition(ACanvas);
    FOps->PaintFormFieldCaret(ACanvas);
    FOps->PaintFormValidationBubble(ACanvas);
}

// Draws the input method's unfinished text over the document at the caret. The document itself
// does not change and nothing is laid out again; without a caret rectangle nothing is drawn.
void THtmlViewerCanvasInput::PaintComposition(IHtmlCanvas& ACanvas)
{
    if (!FState || FCompositionText.empty())
        return;
    TRectF caret;
    if (!TryGetCaretRect(FState->FSelectionTokens, FState->FSelection, caret))
        return;
    ACanvas.SaveState();
    // The font size follows the caret: a caret 20 high gives 15, and small ones stop at 10.
    ACanvas.SetFont(std::max(10.0f, caret.Height() * 0.75f), ACanvas.FontStyles(), {});
    const float w = std::max(2.0f, ACanvas.TextWidth(FCompositionText));
    const float cx = (caret.Left + caret.Right) * 0.5f;
    const int32_t token = FState->FSelection.Active.TokenIndex;
    // The token index is checked because the selection may be unset or refer to tokens that no
    // longer exist. In right-to-left text the composition extends to the left: with the caret at
    // 100 and a width of 40 it covers 60 to 100.
    const bool rtl = token >= 0 && token < static_cast<int32_t>(FState->FSelectionTokens.size())
        && FState->FSelectionTokens[static_cast<size_t>(token)].Direction == mtdRtl;
    const TRectF rect { rtl ? cx - w : cx, caret.Top, rtl ? cx : cx + w, caret.Bottom };
    ACanvas.SetFillColor(CompositionColor);
    ACanvas.FillText(rect, FCompositionText, hctaLeading, hctaCenter, mtdAuto, 1);
    ACanvas.DrawLine({ rect.Left, rect.Bottom - 1 }, { rect.Right, rect.Bottom - 1 }, CompositionColor, 1, false, 1);
    // Pairs with SaveState above, so the font and fill colour set here do not reach the passes
    // that follow.
    ACanvas.RestoreState();
}

// Breaks text greedily at spaces and always at newlines. A word wider than AWidth is not split but
// gets a line to itself, and an empty text gives one empty line.
std::vector<std::string> WrapCanvasText(IHtmlCanvas& ACanvas, std::string_view AText, float AWidth, bool ASkipEmptyWords)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The comparison includes the end position, so a text ending in a newline gets its last empty
    // line: "a\n" gives "a" and "".
    while (start <= AText.size()) {
        size_t end = AText.find('\n', start);
        if (end == std::string_view::npos)
            end = AText.size();
        const std::string_view paragraph = AText.substr(start, end - start);
        start = end + 1;
        std::string line;
        size_t at = 0;
        while (at < paragraph.size()) {
            const size_t space = paragraph.find(' ', at);
            const size_t wordEnd = space == std::string_view::npos ? paragraph.size() : space;
            const std::string_view word = paragraph.substr(at, wordEnd - at);
            at = wordEnd + 1;
            // Two spaces in a row produce an empty word. Skipping it joins "a  b" with a single
            // space; keeping it preserves both.
            if (word.empty() && ASkipEmptyWords)
                continue;
            std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
            // The width is tested only when the line already has a word, otherwise an overlong
            // first word would push an empty line ahead of itself.
            if (!line.empty() && ACanvas.TextWidth(candidate) > AWidth) {
                lines.push_back(line);
                line = std::string(word);
            } else {
                line = std::move(candidate);
            }
        }
        lines.push_back(line);
    }
    return lines;
}

// Draws from the top of the rectangle downwards in the canvas's current font and fill colour,
// which the caller has to set. A font size of 16 advances 20 per line.
void FillWrappedText(IHtmlCanvas& ACanvas, const TRectF& ARect, std::string_view AText)
{
    // The canvas has no line metrics of its own; 1.25 em is the usual line of its fonts.
    const float lineHeight = std::max(1.0f, ACanvas.FontSize() * 1.25f);
    float top = ARect.Top;
    for (const std::string& line : WrapCanvasText(ACanvas, AText, std::max(0.0f, ARect.Width()), true)) {
        // An empty line draws nothing but still moves the position down, which keeps blank lines
        // in the text visible.
        if (!line.empty())
            ACanvas.FillText(TRectF { ARect.Left, top, ARect.Right, top + lineHeight }, line, hctaLeading,
                hctaLeading, mtdAuto, 1);
        top += lineHeight;
    }
}

// ---------------------------------------------------------------------------------------
// Pointer

void THtmlViewerCanvasInput::MouseDown(THtmlMouseButton AButton, THtmlShiftState AShift, TPointF APoint)
{
    // 1.
    const bool hadFocus = FSurface && FSurface->HasFocus();
    // 2.
    if (FOps)
        FOps->AdoptOwnerPopupMenu();
    // 3.
    if (!FState || !FOps || FState->FShowDocumentSkeleton)
        return;
    // 4.
    if (FSurface)
        FSurface->TakeFocus();
    FOps->RestartCaretBlink();
    // MouseMove measures the drag distance from this point.
    FMouseDownPoint = APoint;
    // 5. A right click inside the selection keeps it for the context menu.
    if (AButton == hmbRight) {
        FOps->EnsureSelectionTokens();
        if (!IsTextSelectionCollapsed(FState->FSelection)
            && SelectionContainsPoint(FState->FSelectionTokens, FState->FSelection, APoint))
            FState->FSelectionActive = false;
        else
            FOps->BeginSelectionAt(APoint, false);
        return;
    }
    // 6.
    if (AButton != hmbLeft)
        return;
    // 7.
    FMouseDownLink.clear();
    // What an earlier press left behind is cleared before any of the returns below, so a release
    // is never matched with an old link or control.
    FMouseDownFormControlNodeId = 0;
    FSelectionMoved = false;
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    // Resizing is tried before moving, so a resize handle wins over the image beneath it. Marking
    // the gesture as moved keeps the release from opening a link around the image.
    if (FOps->TryBeginImageResize(APoint) || FOps->TryBeginImageMove(APoint)) {
        FSelectionMoved = true;
        return;
    }
    // A press that selects an object may also start moving it, so one gesture is enough to select
    // and drag.
    if (FOps->TrySelectObjectAt(APoint, ctrl)) {
        FOps->TryBeginImageMove(APoint);
        FSelectionMoved = true;
        return;
    }
    if (FState->FEditable) {
        FOps->EnsureSelectionTokens();
        THtmlTextSelectionPoint hit;
        if (TryHitTestTextPoint(FState->FSelectionTokens, APoint, hit) && hit.TokenIndex >= 0
            && hit.TokenIndex < static_cast<int32_t>(FState->FSelectionTokens.size())
            && FState->FSelectionTokens[static_cast<size_t>(hit.TokenIndex)].IsImage) {
            FOps->BeginSelectionAt(APoint, false);
            if (FOps->TryBeginImageMove(APoint)) {
                FSelectionMoved = true;
                return;
            }
        }
    }
    uint64_t control = 0;
    if (FOps->TryGetFormControlNodeAt(APoint, control)) {
        // The control is remembered so that MouseUp can require the release over the same one. The
        // press never reaches the text selection below.
        FMouseDownFormControlNodeId = control;
        FOps->SetActiveFormControl(control);
        FOps->HandleFieldMouseDown(APoint, AShift);
        FOps->RepaintCanvas();
        return;
    }
    FOps->SetActiveFormControl(0);
    if (FState->FOpenSelectNodeId != 0)
        FOps->CloseSelectPopup();
    // Taken at the press for the comparison in MouseUp, since the pointer may be over another link
    // by then.
    FMouseDownLink = FOps->GetLinkUrlAt(APoint);
    FOps->EnsureSelectionTokens();
    THtmlTextSelectionPoint onLine;
    if (!FState->FEditable || TryHitTestTextPointOnLine(FState->FSelectionTokens, APoint, onLine)) {
        FOps->BeginSelectionAt(APoint, (AShift & ssShift) != 0);
        return;
    }
    // Editable, a click under the last line: the caret goes to the end of that line.
    const THtmlSelectableTextTokens& tokens = FState->FSelectionTokens;
    // The lowest edge is searched over all tokens, because the last token in order need not be the
    // lowest on the page.
    if (!tokens.empty()) {
        float bottom = tokens.front().Rect.Bottom;
        for (const THtmlSelectableTextToken& token : tokens)
            bottom = std::max(bottom, token.Rect.Bottom);
        if (APoint.Y >= bottom) {
            const THtmlSelectableTextToken& last = tokens.back();
            // The point is placed just behind the line's full width. With a token ending at 180
            // and a line from 20 that is 400 wide, the selection begins at x = 421, halfway up the
            // last token.
            const float lineEnd = std::max(last.Rect.Right, last.LineOriginX + last.LineAvailableWidth);
            FOps->BeginSelectionAt({ lineEnd + 1, (last.Rect.Top + last.Rect.Bottom) / 2 }, (AShift & ssShift) != 0);
            return;
        }
    }
    // Editable, no text there: a first click into an unfocused editor still places the caret.
    if (hadFocus || IsTextSelectionValid(FState->FSelection, static_cast<int32_t>(FState->FSelectionTokens.size())))
        return;
    // hadFocus was read before TakeFocus; read afterwards, it could not tell the click that brings
    // the focus from later ones.
    FOps->BeginSelectionAt(APoint, false);
}

// The first active gesture takes the move, in the order resize, image move, field drag, selection.
// The hover cursor is updated only when none of them does.
void THtmlViewerCanvasInput::MouseMove(THtmlShiftState AShift, TPointF APoint)
{
    if (!FState || !FOps || FState->FShowDocumentSkeleton)
        return;
    const bool left = (AShift & ssLeft) != 0;
    // A resize or image move keeps hold of the pointer even when the button is not reported as
    // down; it just stops following until MouseUp ends it.
    if (FState->FImageResizeActive) {
        if (left)
            FOps->UpdateImageResize(APoint);
        return;
    }
    if (FState->FImageMoveActive) {
        if (left)
            FOps->UpdateImageMove(APoint);
        return;
    }
    if (FState->FFieldDragging && left) {
        FOps->HandleFieldMouseMove(APoint);
        return;
    }
    if (FState->FSelectionActive && left) {
        // Once set, this stays set until the next press, so dragging away and back is not a click.
        // A move of 4 by 5 is about 6.4 and counts, while 4 by 4 is about 5.7 and does not. The
        // selection is extended either way.
        if (!FSelectionMoved) {
            const double dx = APoint.X - FMouseDownPoint.X;
            const double dy = APoint.Y - FMouseDownPoint.Y;
            FSelectionMoved = std::sqrt(dx * dx + dy * dy) >= DragThreshold;
        }
        FOps->ExtendSelectionTo(APoint);
        return;
    }
    FOps->UpdateHoverCursor(APoint);
}

// Finishes whatever the press began, in the same precedence: image gestures, then a form control,
// then the selection and its link. A release of another button leaves the gesture running.
void THtmlViewerCanvasInput::MouseUp(THtmlMouseButton AButton, THtmlShiftState AShift, TPointF APoint)
{
    if (AButton != hmbLeft || !FState || !FOps)
        return;
    // 1.
    FState->FFieldDragging = false;
    // Used on the paths that end early, so that no link or control is left for a later release.
    const auto forget = [&] {
        FMouseDownLink.clear();
        FMouseDownFormControlNodeId = 0;
    };
    // 2.
    if (FState->FShowDocumentSkeleton) {
        forget();
        return;
    }
    // 3.
    if (FState->FImageResizeActive) {
        FOps->EndImageResize(APoint);
        forget();
        return;
    }
    if (FState->FImageMoveActive) {
        FOps->EndImageMove(APoint);
        forget();
        return;
    }
    // 4.
    if (FMouseDownFormControlNodeId != 0) {
        uint64_t control = 0;
        // A control is clicked only if press and release hit the same one; sliding off it before
        // the release cancels the click.
        if (FOps->TryGetFormControlNodeAt(APoint, control) && control == FMouseDownFormControlNodeId)
            FOps->HandleFormControlClick(APoint, AShift);
        forget();
        return;
    }
    // 5. A link opens only on a release over the same link, and not after a drag.
    FOps->EndSelectionAt(APoint);
    const std::string releaseLink = FOps->GetLinkUrlAt(APoint);
    if (!FSelectionMoved && !FMouseDownLink.empty() && SameLinkIgnoringAsciiCase(FMouseDownLink, releaseLink))
        FOps->ActivateLinkAt(APoint);
    // The form control id is already 0 on this path, so the link alone is left to forget.
    FMouseDownLink.clear();
    FOps->UpdateHoverCursor(APoint);
}

void THtmlViewerCanvasInput::FocusReceived()
{
    if (FOps)
        FOps->RestartCaretBlink();
}

// Brings unfinished input to an end while the old target is still active. Composed text is
// inserted first, and only then is the form control deactivated and the caret blink stopped.
void THtmlViewerCanvasInput::FocusLost()
{
    if (FCompositionActive)
        EndIMEInput();
    // EndIMEInput may itself have begun waiting for late text. The queued flush is cancelled and
    // the flush done directly, so nothing is inserted after the focus has gone.
    if (FCompositionFlushQueued && FSurface)
        FSurface->CancelQueuedCompositionFlush();
    FlushPendingCompositionText();
    // Half of a character cannot be completed after the focus is lost, and it must not join with
    // the first character typed later.
    FPendingHighSurrogate = 0;
    if (FOps) {
        FOps->SetActiveFormControl(0);
        FOps->StopCaretBlink();
    }
}

void THtmlViewerCanvasInput::PointerLeft()
{
    // During a selection drag or a resize the pointer may leave the canvas and come back, so the
    // hover state is left alone.
    if (!FState || !FOps || FState->FSelectionActive || FState->FImageResizeActive)
        return;
    FOps->ClearHoveredLink();
}

// ---------------------------------------------------------------------------------------
// Keys

bool THtmlViewerCanvasInput::KeyDown(uint16_t& AKey, char16_t& AChar, THtmlShiftState AShift)
{
    if (!FState || !FOps)
        return false;
    FOps->RestartCaretBlink();
    // Clearing both the key and the character tells the caller that nothing is left to handle, so
    // a consumed key is not typed as well.
    const auto consume = [&] {
        AKey = 0;
        AChar = 0;
        return true;
    };
    // An active form control gets the key first; otherwise its arrows, shortcuts and typed
    // characters would act on the document.
    if (FOps->HandleFormControlKeyDown(AKey, AChar, AShift))
        return consume();
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    const bool alt = (AShift & ssAlt) != 0;
    const bool shift = (AShift & ssShift) != 0;
    const uint16_t key = AKey;
    // 1. Arrows nudge a selected image.
    if (!ctrl && !alt && IsArrow(key)) {
        const float step = shift ? 10.0f : 1.0f;
        const float dx = key == vkLeft ? -step : key == vkRight ? step : 0.0f;
        const float dy = key == vkUp ? -step : key == vkDown ? step : 0.0f;
        // When no image takes the nudge, the arrow goes on to the caret rules below.
        if (FOps->NudgeSelectedImage(dx, dy))
            return consume();
    }
    // 2. Ctrl shortcuts; a consumed one leaves nothing for the later rules.
    if (ctrl) {
        // A case that breaks was not taken and continues below. Ctrl+X without Shift, for example,
        // matches no later rule and ends in the return for Ctrl keys, which leaves it to the
        // caller.
        switch (key) {
        case vkA:
            FOps->SelectAll();
            return consume();
        case vkC:
            FOps->CopySelectionToClipboard();
            return consume();
        case vkB:
            if (FOps->TryDispatchFormatToggle(heaToggleBold))
                return consume();
            break;
        case vkI:
            if (FOps->TryDispatchFormatToggle(heaToggleItalic))
                return consume();
            break;
        case vkU:
            if (FOps->TryDispatchFormatToggle(heaToggleUnderline))
                return consume();
            break;
        case vkX:
            if (shift && FOps->TryDispatchFormatToggle(heaToggleStrikeThrough))
                return consume();
            break;
        case vkZ:
            if (FOps->TryDispatchUndoRedo(heaUndo))
                return consume();
            break;
        case vkY:
            if (FOps->TryDispatchUndoRedo(heaRedo))
                return consume();
            break;
        default:
            break;
        }
    }
    // 3. Caret movement.
    int kind = -1;
    // Ctrl turns steps into words and line ends into document ends. Up and Down have no Ctrl form
    // here and give -1, which means no movement.
    if (ctrl) {
        kind = key == vkLeft ? hcmkWordLeft
            : key == vkRight ? hcmkWordRight
            : key == vkHome  ? hcmkDocumentStart
            : key == vkEnd   ? hcmkDocumentEnd
                             : -1;
    } else {
        kind = key == vkLeft ? hcmkLeft
            : key == vkRight ? hcmkRight
            : key == vkUp    ? hcmkUp
            : key == vkDown  ? hcmkDown
            : key == vkHome  ? hcmkLineStart
            : key == vkEnd   ? hcmkLineEnd
                             : -1;
    }
    // The page keys are set after both tables, so they act the same with and without Ctrl.
    if (key == vkPrior)
        kind = hcmkPageUp;
    else if (key == vkNext)
        kind = hcmkPageDown;
    // If the caret cannot be moved, the key stays unconsumed and the following rules still see it.
    if (kind >= 0 && FOps->MoveCaret(kind, shift))
        return consume();
    // 4.
    if (ctrl && key == vkV && FOps->Paste())
        return consume();
    // 5.
    if (ctrl && key == vkBack && FOps->DeleteWordAtCaret(true))
        return consume();
    if (ctrl && key == vkDelete && FOps->DeleteWordAtCaret(false))
        return consume();
    // This rule does not test Ctrl, so when deleting a word is refused, a plain deletion is tried
    // next.
    if ((key == vkBack || key == vkDelete) && FOps->DeleteAtCaret(key == vkBack))
        return consume();
    // Keeps Ctrl combinations away from the typing rules: a refused Ctrl+B must not insert a
    // letter.
    if (ctrl)
        return false;
    // 6.
    if ((key == vkReturn || AChar == 13 || AChar == 10) && FOps->TryDispatchEnterKey(shift))
        return consume();
    // 7.
    if (key == vkTab && FOps->TryDispatchTabKey(shift))
        return consume();
    // 8.
    if (key == vkSpace && AChar == 0 && InsertTypedChar(32))
        return consume();
    // 9.
    if (AChar >= 32 && InsertTypedChar(AChar))
        return consume();
    // The key and character are still intact here, so the caller can handle them in its own way.
    return false;
}

// Returns true when the unit was taken, even if nothing is in the document yet. U+1F600 arrives as
// 0xD83D and 0xDE00: the first call stores the half, and the second yields the whole character.
bool THtmlViewerCanvasInput::InsertTypedChar(char16_t AUnit)
{
    std::string text;
    if (!CombineUtf16InputChar(AUnit, FPendingHighSurrogate, text))
        return true; // a high surrogate waits for its low half
    // While composing, characters are only gathered; EndIMEInput inserts them in one step.
    if (FCompositionActive) {
        FCompositionCommitText += text;
        return true;
    }
    // The composition ended without text, so these characters may be its result arriving late.
    // They are collected until the queued flush instead of being inserted one by one.
    if (FCompositionAwaitingPostEndText) {
        FCompositionCommitText += text;
        QueueFlush();
        return true;
    }
    return FOps && FOps->InsertText(text);
}

// Takes a finished string rather than single key characters. It shares the pending high surrogate
// with InsertTypedChar, so a pair split between two calls still comes together. An active
// composition does not hold this text back.
bool THtmlViewerCanvasInput::InsertCommittedText(const std::u16string& AText)
{
    std::string text, one;
    for (const char16_t unit : AText)
        if (CombineUtf16InputChar(unit, FPendingHighSurrogate, one))
            text += one;
    if (text.empty())
        return true; // a high surrogate waits for its low half
    if (FCompositionAwaitingPostEndText) {
        FCompositionCommitText += text;
        QueueFlush();
        return true;
    }
    return FOps && FOps->InsertText(text);
}

// ---------------------------------------------------------------------------------------
// Input method

void THtmlViewerCanvasInput::QueueFlush()
{
    // One outstanding flush is enough, as later characters are added to the same gathered text.
    if (FCompositionFlushQueued)
        return;
    // Must be set before the direct call below, which resets it. Set afterwards, it would stay
    // true and block every later flush.
    FCompositionFlushQueued = true;
    if (FSurface)
        FSurface->QueueCompositionFlush();
    else
        FlushPendingCompositionText();
}

// An empty text still informs the input method and repaints, so the composition drawn over the
// document disappears when it is cancelled.
void THtmlViewerCanvasInput::InsertComposed(const std::string& AText)
{
    if (!AText.empty() && FOps)
        FOps->InsertText(AText);
    SyncTextService();
    if (FOps)
        FOps->RepaintCanvas();
}

void THtmlViewerCanvasInput::StartIMEInput()
{
    // The text gathered after the last composition goes in before this one starts (also
    // when no character came yet and nothing was queued, which ends the waiting).
    if (FCompositionFlushQueued && FSurface)
        FSurface->CancelQueuedCompositionFlush();
    FlushPendingCompositionText();
    // Has to come before FCompositionActive is set, because SyncTextService does nothing during a
    // composition.
    SyncTextService();
    FCompositionActive = true;
    FCompositionText.clear();
    FCompositionCommitText.clear();
    FPendingHighSurrogate = 0;
}

// Commits what was gathered during the composition. All composition state is cleared before
// InsertComposed, which lets SyncTextService run and keeps the old marked text from being painted
// again.
void THtmlViewerCanvasInput::EndIMEInput()
{
    std::string text = FCompositionCommitText;
    // A high surrogate whose second half never came is replaced by U+FFFD, so the inserted text
    // stays valid UTF-8.
    if (FPendingHighSurrogate != 0)
        text += "\xEF\xBF\xBD";
    const bool wasActive = FCompositionActive;
    FPendingHighSurrogate = 0;
    FCompositionActive = false;
    FCompositionText.clear();
    FCompositionCommitText.clear();
    FTextService.MarkedText.clear();
    // Some input ends the composition first and delivers its characters afterwards. Only an ending
    // without text starts this waiting, and the flush or the next composition ends it.
    if (wasActive && text.empty())
        FCompositionAwaitingPostEndText = true;
    InsertComposed(text);
}

// Keeps a UTF-8 copy of the marked text for PaintComposition; the document is not touched until
// the text is committed.
void THtmlViewerCanvasInput::IMEStateUpdated()
{
    FCompositionText = Velmora::Core::Utf16ToUtf8(FTextService.MarkedText);
    if (FOps)
        FOps->RepaintCanvas();
}

void THtmlViewerCanvasInput::FlushPendingCompositionText()
{
    // Reset even when nothing is waiting, or QueueFlush would take the flush for still pending.
    FCompositionFlushQueued = false;
    if (!FCompositionAwaitingPostEndText)
        return;
    // The text is copied and the waiting ended before the insertion, so a call that comes back in
    // meanwhile finds nothing to insert twice.
    const std::string text = FCompositionCommitText;
    FCompositionAwaitingPostEndText = false;
    FCompositionCommitText.clear();
    InsertComposed(text);
}

void THtmlViewerCanvasInput::SyncTextService()
{
    // The input method reads the text it needs (the surrounding text, the caret) when it
    // is told; no copy of the document is made for it.
    if (!FState || !FOps || FCompositionActive)
        return;
    if (FSurface)
        FSurface->InputMethodStateChanged();
}

// Selects a range given in offsets of the surrounding text, not of the whole document. Offsets
// outside that text are clamped, and with no tokens at all the selection is cleared.
void THtmlViewerCanvasInput::SelectTextRange(int32_t AStart, int32_t ALength)
{
    if (!FState || !FOps)
        return;
    FOps->EnsureSelectionTokens();
    if (FState->FSelectionTokens.empty()) {
        FOps->ClearSelection();
        return;
    }
    // Determined once, before the selection changes: the range depends on the caret, so asking
    // again after setting the anchor could give other tokens.
    const TTokenRange range = SurroundingTokens();
    int64_t total = 0;
    for (size_t i = range.First; i < range.End; ++i)
        total += TextUnitLength(FState->FSelectionTokens[i].Text);
    // The sums use 64 bits so that a large start and length cannot overflow. With 10 units in
    // range, start 8 and length 5 select 8 to 10; start 5 and length -3 select 2 to 5 after the
    // swap.
    int64_t start = std::clamp<int64_t>(AStart, 0, total);
    int64_t end = std::clamp<int64_t>(start + ALength, 0, total);
    if (end < start)
        std::swap(start, end);
    // The start prefers the following token and the end the preceding one. With tokens "ab" and
    // "cd", start 2 and length 2 select all of "cd" from its own offset 0. An empty range uses one
    // point for both ends, since the two preferences could name different tokens for the same
    // offset.
    const THtmlTextSelectionPoint anchor = PointInRange(range, static_cast<int32_t>(start), true);
    FState->FSelection.Anchor = anchor;
    FState->FSelection.Active
        = end == start ? anchor : PointInRange(range, static_cast<int32_t>(end), false);
    // Ends a running drag and drops the remembered column of vertical caret movement, which
    // belonged to the old position.
    FState->FSelectionActive = false;
    FState->FNavigationGoalXValid = false;
    FOps->RepaintCanvas();
    FOps->DoSelectionChanged();
    SyncTextService();
}

// AStart counts from the active end of the selection. With the caret at 7, a start of -3 and a
// length of 3, the range 4 to 7 is selected and replaced by ACommit.
bool THtmlViewerCanvasInput::ReplaceAroundCaret(int32_t AStart, int32_t ALength, const std::u16string& ACommit)
{
    if (!FState || !FOps)
        return false;
    FOps->EnsureSelectionTokens();
    if (FState->FSelectionTokens.empty())
        return false;
    const int64_t from = static_cast<int64_t>(SurroundingPosition(FState->FSelection.Active)) + AStart;
    SelectTextRange(static_cast<int32_t>(std::clamp<int64_t>(from, 0, INT32_MAX)), ALength);
    // An empty commit means deletion. An empty range then succeeds without any call, because
    // DeleteAtCaret would otherwise remove the character before the caret.
    if (ACommit.empty())
        return IsTextSelectionCollapsed(FState->FSelection) || FOps->DeleteAtCaret(true);
    return InsertCommittedText(ACommit);
}

std::string THtmlViewerCanvasInput::GetSelection() { return FOps ? FOps->GetSelectedText() : std::string(); }

// Gives the caret's rectangle if there is one, else the box around all non-empty selection
// rectangles, and an empty rectangle if there are none.
TRectF THtmlViewerCanvasInput::GetSelectionRect()
{
    if (!FState || !FOps)
        return {};
    FOps->EnsureSelectionTokens();
    TRectF caret;
    if (TryGetCaretRect(FState->FSelectionTokens, FState->FSelection, caret))
        return caret;
    TRectF result;
    bool any = false;
    for (const TRectF& rect : GetTextSelectionRects(FState->FSelectionTokens, FState->FSelection)) {
        if (IsEmptyRect(rect))
            continue;
        // The first rectangle is taken as it is; joining it with the initial empty one would
        // stretch the result to the origin.
        if (!any)
            result = rect;
        else
            result = TRectF { std::min(result.Left, rect.Left), std::min(result.Top, rect.Top),
                std::max(result.Right, rect.Right), std::max(result.Bottom, rect.Bottom) };
        any = true;
    }
    return result;
}

// Offsets count from the start of the document and are ordered whichever way the selection was
// made. Both are 0 when there is no valid selection, so that result alone does not tell it from a
// caret at the start.
void THtmlViewerCanvasInput::GetSelectionBounds(int32_t& ALeft, int32_t& ARight)
{
    ALeft = 0;
    ARight = 0;
    if (!FState
        || !IsTextSelectionValid(FState->FSelection, static_cast<int32_t>(FState->FSelectionTokens.size())))
        return;
    const int32_t a = SelectionPointToTextOffset(FState->FSelection.Anchor);
    const int32_t b = SelectionPointToTextOffset(FState->FSelection.Active);
    ALeft = std::min(a, b);
    ARight = std::max(a, b);
}

// Without a caret the size is 1 by 16, so the caller always gets a usable height.
TSizeF THtmlViewerCanvasInput::GetSelectionPointSize()
{
    TSizeF size { 1, 16 };
    TRectF caret;
    if (FState && TryGetCaretRect(FState->FSelectionTokens, FState->FSelection, caret))
        size.Height = std::max(1.0f, caret.Height());
    return size;
}

bool THtmlViewerCanvasInput::HasText()
{
    if (!FState || !FOps)
        return false;
    FOps->EnsureSelectionTokens();
    // Image tokens are in this list too, so a document holding just an image also counts.
    return !FState->FSelectionTokens.empty();
}

// Converts every token of the document, so its cost grows with the whole text; SurroundingText
// does the same for a limited range. The tokens are used as they stand, without being refreshed
// first.
std::u16string THtmlViewerCanvasInput::LinearText()
{
    std::u16string text;
    if (!FState)
        return text;
    ++FLinearTextBuilds;
    for (const THtmlSelectableTextToken& token : FState->FSelectionTokens)
        text += Velmora::Core::Utf8ToUtf16(token.Text);
    return text;
}

// Chooses the tokens around the caret within its text block. Each side stops at the block's edge
// or once SurroundingTextReach units are gathered. Tokens are taken whole: with a reach of 100 and
// tokens of 60 units, two are added on a side.
THtmlViewerCanvasInput::TTokenRange THtmlViewerCanvasInput::SurroundingTokens() const
{
    if (!FState || FState->FSelectionTokens.empty())
        return {};
    const auto& tokens = FState->FSelectionTokens;
    // An unset index of -1 leads to the first token and one past the end to the last, so the loops
    // start inside the list.
    const size_t caret = static_cast<size_t>(
        std::clamp<int64_t>(FState->FSelection.Active.TokenIndex, 0, static_cast<int64_t>(tokens.size()) - 1));
    size_t first = caret;
    // The token that starts the block is still included; the loop stops after reaching it.
    for (int32_t reach = 0; first > 0 && !tokens[first].StartsTextBlock && reach < SurroundingTextReach;)
        reach += TextUnitLength(tokens[--first].Text);
    size_t end = caret + 1;
    // Here a token that starts a block belongs to the next one and is left out.
    for (int32_t reach = 0; end < tokens.size() && !tokens[end].StartsTextBlock && reach < SurroundingTextReach; ++end)
        reach += TextUnitLength(tokens[end].Text);
    return { first, end };
}

// Uses the same range as SurroundingPosition, so positions index into this text as long as neither
// caret nor tokens change between the two calls.
std::u16string THtmlViewerCanvasInput::SurroundingText()
{
    std::u16string text;
    if (!FState || !FOps)
        return text;
    FOps->EnsureSelectionTokens();
    const TTokenRange range = SurroundingTokens();
    for (size_t i = range.First; i < range.End; ++i)
        text += Velmora::Core::Utf8ToUtf16(FState->FSelectionTokens[i].Text);
    return text;
}

int32_t THtmlViewerCanvasInput::SurroundingPosition(const THtmlTextSelectionPoint& APoint)
{
    if (!FState || !FOps)
        return 0;
    FOps->EnsureSelectionTokens();
    return OffsetInRange(SurroundingTokens(), APoint);
}

// Counts over all tokens, which makes it the counterpart of LinearText rather than of
// SurroundingText.
int32_t THtmlViewerCanvasInput::SelectionPointToTextOffset(const THtmlTextSelectionPoint& APoint) const
{
    return FState ? OffsetInRange({ 0, FState->FSelectionTokens.size() }, APoint) : 0;
}

THtmlTextSelectionPoint THtmlViewerCanvasInput::TextOffsetToSelectionPoint(int32_t AOffset, bool APreferNext) const
{
    return FState ? PointInRange({ 0, FState->FSelectionTokens.size() }, AOffset, APreferNext) : NoTextSelectionPoint();
}

// Adds up the tokens before the point and its offset within its own. With tokens of 3 and 4 units,
// offset 2 in the second gives 5. A point ahead of the range gives 0 and one behind it gives the
// range's full length.
int32_t THtmlViewerCanvasInput::OffsetInRange(const TTokenRange& ARange, const THtmlTextSelectionPoint& APoint) const
{
    if (!FState || APoint.TokenIndex < 0 || static_cast<size_t>(APoint.TokenIndex) < ARange.First)
        return 0;
    const auto& tokens = FState->FSelectionTokens;
    const size_t end = std::min(ARange.End, tokens.size());
    const size_t before = std::min(static_cast<size_t>(APoint.TokenIndex), end);
    int32_t offset = 0;
    for (size_t i = ARange.First; i < before; ++i)
        offset += TextUnitLength(tokens[i].Text);
    // The offset is clamped to the token, as the selection may have been made when the text was
    // longer.
    if (before < end)
        offset += std::clamp(APoint.TextOffset, 0, TextUnitLength(tokens[before].Text));
    return offset;
}

// The reverse of OffsetInRange. An offset on the border of two tokens has two answers: for "abc"
// and "de", offset 3 is the start of the second with APreferNext and the end of the first without.
THtmlTextSelectionPoint THtmlViewerCanvasInput::PointInRange(
    const TTokenRange& ARange, int32_t AOffset, bool APreferNext) const
{
    if (!FState)
        return NoTextSelectionPoint();
    const auto& tokens = FState->FSelectionTokens;
    const size_t end = std::min(ARange.End, tokens.size());
    if (ARange.First >= end)
        return NoTextSelectionPoint();
    int32_t offset = std::max(0, AOffset);
    for (size_t i = ARange.First; i < end; ++i) {
        const int32_t length = TextUnitLength(tokens[i].Text);
        // The second condition matters for an empty token: offset 0 stays on it instead of moving
        // on to the next.
        if (offset < length || (offset == 0 && APreferNext))
            return { static_cast<int32_t>(i), offset };
        if (offset == length) {
            if (APreferNext && i + 1 < end)
                return { static_cast<int32_t>(i + 1), 0 };
            return { static_cast<int32_t>(i), length };
        }
        offset -= length;
    }
    // An offset beyond the range ends up at the end of its last token.
    return { static_cast<int32_t>(end - 1), TextUnitLength(tokens[end - 1].Text) };
}

}
