// Text input and edit actions: keys, typed and pasted text become edit actions with a
// source range for the receiver (the control's DoEditCommand, else the viewport's
// OnEditCommand, else OnTextEdit for replacements); caret keys move the selection over
// the selectable tokens; text typed while a form field has the keyboard goes to the field.

#include "HtmlViewer/Viewport/ViewportEditing.h"

#include "HtmlViewer/Text/CaretMovement.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace HtmlViewer {

namespace {

// DispatchEditAction relies on this check for its last branch: once it has passed and the first
// two receivers are absent, FOnTextEdit must be set, so it can be called without another test.
bool HasReceiver(const THtmlViewerViewport& AViewport)
{
    return AViewport.FOnEditCommand || AViewport.FOnTextEdit || AViewport.ControlHooks();
}

// An index outside the current tokens counts as left-to-right, so a caller can pass a selection's
// token index without checking it first.
bool IsRightToLeftToken(const THtmlViewerViewport& AViewport, int32_t AIndex)
{
    return AIndex >= 0 && AIndex < static_cast<int32_t>(AViewport.FSelectionTokens.size())
        && AViewport.FSelectionTokens[static_cast<size_t>(AIndex)].Direction == mtdRtl;
}

// Tells whether a mapped range covers any source text. Node 7 offset 3 to node 7 offset 3 gives
// false; node 7 offset 3 to node 8 offset 3 gives true, because equal offsets in different nodes
// are different places.
bool RangeSpansText(const THtmlTextSourceRange& ARange)
{
    return ARange.StartNodeId != ARange.EndNodeId || ARange.StartTextOffset != ARange.EndTextOffset;
}

}

// Turns each line break into one space and copies the rest unchanged. A CR LF pair is taken
// together, so "a\r\nb\nc" becomes "a b c" with no doubled space. Testing single bytes does not
// split UTF-8 characters, whose multi-byte sequences contain neither CR nor LF.
std::string SingleLineFieldText(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r') {
            result += ' ';
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else if (AText[i] == '\n') {
            result += ' ';
        } else {
            result += AText[i];
        }
    }
    return result;
}

// The tokens must be brought up to date before the mapping, which reads them. Callers also rely on
// that side effect: DeleteAtCaret counts FSelectionTokens right after this call. On failure the
// range is not to be used as a position.
bool TryGetCurrentSelectionSourceRange(THtmlViewerViewport& AViewport, THtmlTextSourceRange& ARange)
{
    ARange = {};
    EnsureEditingSelectionTokens(AViewport);
    return TryGetSelectionSourceRange(AViewport.FSelectionTokens, AViewport.FSelection, ARange);
}

// Hands the action to exactly one receiver and returns its verdict. The flag starts as false, so a
// receiver that leaves it alone has refused the action. When FOnTextEdit is the sole receiver, any
// action except heaReplaceText is refused here without a call.
bool DispatchEditAction(THtmlViewerViewport& AViewport, THtmlViewerEditAction AAction,
    const THtmlTextSourceRange& ARange, const std::string& AReplacement)
{
    if (!AViewport.FEditable || !HasReceiver(AViewport))
        return false;
    bool accepted = false;
    if (IHtmlViewerControlHooks* hooks = AViewport.ControlHooks())
        hooks->DoEditCommand(AAction, ARange, AReplacement, accepted);
    else if (AViewport.FOnEditCommand)
        AViewport.FOnEditCommand(&AViewport, AAction, ARange, AReplacement, accepted);
    else if (AAction == heaReplaceText)
        AViewport.FOnTextEdit(&AViewport, ARange, AReplacement, accepted);
    return accepted;
}

bool ReplaceSourceRange(THtmlViewerViewport& AViewport, const THtmlTextSourceRange& ARange, const std::string& AText)
{
    return DispatchEditAction(AViewport, heaReplaceText, ARange, AText);
}

bool InsertText(THtmlViewerViewport& AViewport, const std::string& AText)
{
    // 1. A form control with the keyboard takes the text, or nobody does.
    THtmlFormTextControl control;
    // Node id 0 stands for no active control. If an id is set but the control can no longer be
    // looked up, the text falls through to the document path below.
    if (AViewport.FActiveFormControlNodeId != 0 && AViewport.FFormTextInput
        && AViewport.FFormTextInput->TryGetControl(AViewport.FActiveFormControlNodeId, control)) {
        if (control.Kind == hftkOther || control.Disabled || control.ReadOnly)
            return false;
        // A textarea gets the text with its line breaks; the remaining kinds are single-line, so
        // theirs are flattened to spaces first.
        if (control.Kind == hftkTextarea)
            AViewport.FFormTextInput->AppendControlText(AViewport.FActiveFormControlNodeId, AText);
        else
            AViewport.FFormTextInput->InsertTextIntoActiveField(SingleLineFieldText(AText));
        AViewport.RepaintCanvas();
        return true;
    }
    // 2. The text replaces the selection, or goes in at the caret.
    THtmlTextSourceRange range;
    if (AViewport.FEditable && TryGetCurrentSelectionSourceRange(AViewport, range))
        return ReplaceSourceRange(AViewport, range, AText);
    return false;
}

bool TryDispatchEnterKey(THtmlViewerViewport& AViewport, bool AShift)
{
    THtmlTextSourceRange range;
    if (!AViewport.FEditable || !TryGetCurrentSelectionSourceRange(AViewport, range))
        return false;
    return DispatchEditAction(AViewport, AShift ? heaInsertLineBreak : heaInsertParagraph, range, {});
}

bool TryDispatchTabKey(THtmlViewerViewport& AViewport, bool AShift)
{
    THtmlTextSourceRange range;
    if (!AViewport.FEditable || !TryGetCurrentSelectionSourceRange(AViewport, range))
        return false;
    return DispatchEditAction(AViewport, AShift ? heaTabBackward : heaTabForward, range, {});
}

bool TryDispatchUndoRedo(THtmlViewerViewport& AViewport, THtmlViewerEditAction AAction)
{
    // Undo and redo do not depend on the selection, so an empty range is sent and the keys work
    // even when there is no caret.
    if (!AViewport.FEditable || (AAction != heaUndo && AAction != heaRedo))
        return false;
    return DispatchEditAction(AViewport, AAction, {}, {});
}

bool TryDispatchFormatToggle(THtmlViewerViewport& AViewport, THtmlViewerEditAction AAction)
{
    if (!AViewport.FEditable)
        return false;
    // Only these four toggles may pass; another action given by mistake is refused instead of
    // reaching the receiver with a selection range.
    if (AAction != heaToggleBold && AAction != heaToggleItalic && AAction != heaToggleUnderline
        && AAction != heaToggleStrikeThrough)
        return false;
    THtmlTextSourceRange range;
    if (!TryGetCurrentSelectionSourceRange(AViewport, range))
        return false;
    return DispatchEditAction(AViewport, AAction, range, {});
}

// Deletes the selection, or one step at a collapsed caret. ABackward matters only for the
// collapsed case; a real selection is removed the same way for either key.
bool DeleteAtCaret(THtmlViewerViewport& AViewport, bool ABackward)
{
    // 1.
    if (!AViewport.FEditable)
        return false;
    THtmlTextSourceRange range;
    const bool mapped = TryGetCurrentSelectionSourceRange(AViewport, range);
    const int32_t count = static_cast<int32_t>(AViewport.FSelectionTokens.size());
    const bool collapsed = IsTextSelectionCollapsed(AViewport.FSelection);
    // 2.
    if (!mapped) {
        // The selection is visible on screen but has no source range, so the receiver gets an
        // empty range and must work out itself what to delete. A collapsed or invalid selection
        // gives it nothing to act on.
        if (IsTextSelectionValid(AViewport.FSelection, count) && !collapsed)
            return DispatchEditAction(AViewport, heaDeleteSelectionFallback, {}, {});
        return false;
    }
    // 3. The receiver decides how much one step deletes.
    if (collapsed)
        return DispatchEditAction(AViewport, ABackward ? heaDeleteBackward : heaDeleteForward, range, {});
    // 4-5.
    if (RangeSpansText(range))
        return ReplaceSourceRange(AViewport, range, {});
    // Something is selected, yet both ends map to the same source position. Replacing that range
    // would remove nothing, so the receiver is told to delete the selection by its own means.
    return DispatchEditAction(AViewport, heaDeleteSelectionFallback, range, {});
}

bool DeleteWordAtCaret(THtmlViewerViewport& AViewport, bool ABackward)
{
    // 1.
    if (!AViewport.FEditable)
        return false;
    EnsureEditingSelectionTokens(AViewport);
    const THtmlSelectableTextTokens& tokens = AViewport.FSelectionTokens;
    if (!IsTextSelectionValid(AViewport.FSelection, static_cast<int32_t>(tokens.size())))
        return false;
    // 2.
    if (!IsTextSelectionCollapsed(AViewport.FSelection))
        return DeleteAtCaret(AViewport, ABackward);
    // 3. The word is found on screen: backward is left in left-to-right text.
    const bool rtl = IsRightToLeftToken(AViewport, AViewport.FSelection.Active.TokenIndex);
    // In left-to-right text backward gives word left and forward gives word right; in
    // right-to-left text the two are swapped, since the previous word then lies to the right.
    const int kind = ABackward != rtl ? hcmWordLeft : hcmWordRight;
    THtmlTextSelection word;
    // The extended selection goes into a local, so the viewport's own selection stays put while
    // the word is found. With no word to take, the key still counts as handled.
    if (!MoveTextSelection(tokens, AViewport.FSelection, kind, true, -1, 0, word))
        return true;
    THtmlTextSourceRange range;
    if (!TryGetSelectionSourceRange(tokens, word, range) || !RangeSpansText(range))
        return true;
    return ReplaceSourceRange(AViewport, range, {});
}

bool MoveCaret(THtmlViewerViewport& AViewport, int AKind, bool AExtend)
{
    // 1.
    if (!AViewport.FEditable || AKind < hcmGraphemeLeft || AKind > hcmDocumentEnd)
        return false;
    EnsureEditingSelectionTokens(AViewport);
    const THtmlSelectableTextTokens& tokens = AViewport.FSelectionTokens;
    if (!IsTextSelectionValid(AViewport.FSelection, static_cast<int32_t>(tokens.size())))
        return false;
    // 2. Vertical moves keep the column where the first of them began.
    if (AKind >= hcmLineUp && AKind <= hcmPageDown) {
        TRectF caret;
        // The goal is set once per run of vertical moves. From x 300 through a short line ending
        // at 80, the next line is still aimed at 300, not 80. Any other kind of move clears it.
        if (!AViewport.FNavigationGoalXValid && TryGetCaretRect(tokens, AViewport.FSelection, caret)) {
            AViewport.FNavigationGoalX = (caret.Left + caret.Right) / 2;
            AViewport.FNavigationGoalXValid = true;
        }
    } else {
        AViewport.FNavigationGoalXValid = false;
        AViewport.FNavigationGoalX = 0;
    }
    // 3.
    const float goalX = AViewport.FNavigationGoalXValid ? AViewport.FNavigationGoalX : -1;
    // The visible height is the length of a page move, kept at 1 or more so that a viewport
    // without height still gives a positive step.
    const float page = std::max(1.0f, static_cast<float>(AViewport.viewport()->height()));
    THtmlTextSelection moved;
    // 4. Nothing to move to still counts as handled.
    if (!MoveTextSelection(tokens, AViewport.FSelection, AKind, AExtend, goalX, page, moved))
        return true;
    // 5-6.
    AViewport.FSelection = moved;
    AViewport.FSelectionActive = false;
    TRectF caret;
    // Scrolls around the caret's centre with a margin of half its height plus 4. For a caret from
    // 100 to 120 that is 110 with a margin of 14, so 96 to 124 comes into view.
    if (TryGetCaretRect(tokens, AViewport.FSelection, caret))
        AViewport.ensureVisible(static_cast<int>((caret.Left + caret.Right) / 2),
            static_cast<int>((caret.Top + caret.Bottom) / 2), 4, static_cast<int>((caret.Bottom - caret.Top) / 2) + 4);
    NotifyEditingSelectionChanged(AViewport);
    return true;
}

// The control's own paste is asked first, but only when no form field is active; a field always
// gets plain text. A hook that leaves the flag false lets the plain text path run.
bool Paste(THtmlViewerViewport& AViewport)
{
    if (AViewport.FActiveFormControlNodeId == 0) {
        if (IHtmlViewerControlHooks* hooks = AViewport.ControlHooks()) {
            bool handled = false;
            hooks->DoPaste(handled);
            if (handled)
                return true;
        }
    }
    return PastePlainText(AViewport);
}

bool PastePlainText(THtmlViewerViewport& AViewport)
{
    if (!AViewport.FEditable)
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    const QString text = clipboard->text();
    if (text.isEmpty())
        return false;
    return InsertText(AViewport, text.toStdString());
}

// The canvas may not exist yet, so it is created before the focus is given to it. The result says
// whether input can be taken, not whether the focus really moved.
bool ActivateTextInput(THtmlViewerViewport& AViewport)
{
    AViewport.EnsureCanvas();
    if (AViewport.FEditable && AViewport.Canvas())
        AViewport.Canvas()->setFocus(Qt::OtherFocusReason);
    return AViewport.FEditable && AViewport.Canvas();
}

bool DispatchTextInput(THtmlViewerViewport& AViewport, uint16_t& AKey, char16_t& AKeyChar, uint16_t AShift)
{
    AViewport.EnsureCanvas();
    if (!AViewport.FEditable || !AViewport.Canvas())
        return false;
    AViewport.Canvas()->Input().KeyDown(AKey, AKeyChar, AShift);
    // KeyDown takes the key and character by reference, and both being zero afterwards is the sign
    // that the input was used up. Callers must therefore not reuse their values after this call.
    return AKey == 0 && AKeyChar == 0;
}

// Works for a viewport that is not editable too. The pointer refers to an object inside the
// canvas, so it must not be kept beyond the canvas or deleted.
bool TryGetTextInput(THtmlViewerViewport& AViewport, THtmlViewerCanvasInput*& ATextInput)
{
    ATextInput = nullptr;
    AViewport.EnsureCanvas();
    if (AViewport.Canvas())
        ATextInput = &AViewport.Canvas()->Input();
    return ATextInput != nullptr;
}

}
