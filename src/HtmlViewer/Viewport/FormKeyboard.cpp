// Keys for the active form control, and the editing model of single-line text and
// password fields: caret and anchor in UTF-16 code units of the edit value, horizontal
// scroll, word and character steps, clipboard keys and mouse selection. A textarea is
// edited at the end of its value only. Values change only through the form state.

#include "HtmlViewer/Viewport/FormControls.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QChar>
#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

using Velmora::Core::Utf16ToUtf8;
using Velmora::Core::Utf8ToUtf16;

namespace {

// Stands in for half of a surrogate pair that arrives without its partner, so text handed to the
// form state holds no lone half from the keyboard.
constexpr char16_t ReplacementChar = 0xFFFD;

bool IsHigh(char16_t AUnit) { return AUnit >= 0xD800 && AUnit <= 0xDBFF; }
bool IsLow(char16_t AUnit) { return AUnit >= 0xDC00 && AUnit <= 0xDFFF; }

bool IsTextKind(THtmlViewerFormControlKind AKind)
{
    return AKind == hfckText || AKind == hfckPassword || AKind == hfckTextarea;
}

bool IsFieldKind(THtmlViewerFormControlKind AKind) { return AKind == hfckText || AKind == hfckPassword; }

int32_t Length(const std::u16string& AText) { return static_cast<int32_t>(AText.size()); }

std::string Prefix(const std::u16string& AText, int32_t AUnits)
{
    // The clamp matters because callers pass the caret, which counts units of the edit value,
    // while the text here is often the display text. If the display text is shorter, the whole of
    // it comes back instead of substr throwing.
    return Utf16ToUtf8(std::u16string_view(AText).substr(0, static_cast<size_t>(std::clamp(AUnits, 0, Length(AText)))));
}

std::string ClipboardText()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().toStdString() : std::string();
}

void RepaintAfterKey(THtmlViewerViewport& AViewport) { AViewport.RepaintCanvas(); }

// Maps the six movement keys to a select navigation. On false ANavigation is left unset, so
// callers read it only after true.
bool NavigationOf(uint16_t AKey, THtmlViewerFormSelectNavigation& ANavigation)
{
    switch (AKey) {
    case vkUp:
        ANavigation = hfsnPrevious;
        return true;
    case vkDown:
        ANavigation = hfsnNext;
        return true;
    case vkHome:
        ANavigation = hfsnFirst;
        return true;
    case vkEnd:
        ANavigation = hfsnLast;
        return true;
    case vkPrior:
        ANavigation = hfsnPagePrevious;
        return true;
    case vkNext:
        ANavigation = hfsnPageNext;
        return true;
    default:
        return false;
    }
}

// Moves the focus in tab order. Without a neighbour the active control simply stays.
void MoveToAdjacentControl(THtmlViewerViewport& AViewport, uint64_t AFrom, bool ABackwards)
{
    THtmlViewerFormControlSnapshot next;
    if (AViewport.FFormState->TryGetAdjacentControl(AFrom, ABackwards, next))
        SetActiveFormControl(AViewport, next.NodeId);
}

// Keys while the pop-up of the active select is open.
bool HandleOpenPopupKey(THtmlViewerViewport& AViewport, const THtmlViewerFormControlSnapshot& AControl, uint16_t AKey,
    char16_t AChar, THtmlShiftState AShift)
{
    THtmlViewerFormState& forms = *AViewport.FFormState;
    const uint64_t node = AControl.NodeId;
    const bool alt = (AShift & ssAlt) != 0;
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    // Works from the snapshot taken before this key. A negative index means no option is active,
    // and then closing the pop-up leaves the selection as it was.
    const auto selectActive = [&] {
        if (AControl.ActiveOptionIndex >= 0)
            forms.SelectOption(node, AControl.ActiveOptionIndex, false, false, false);
    };
    bool handled = true;
    THtmlViewerFormSelectNavigation navigation;
    // Escape closes without calling selectActive, so the highlighted option is not committed; Tab,
    // Return, Space and Alt+Up commit it first.
    if (AKey == vkEscape) {
        CloseSelectPopup(AViewport, true);
    } else if (AKey == vkTab) {
        selectActive();
        CloseSelectPopup(AViewport, false);
        MoveToAdjacentControl(AViewport, node, (AShift & ssShift) != 0);
    } else if (AKey == vkReturn || AKey == vkSpace || (alt && AKey == vkUp)) {
        // This branch must come before the navigation test: Up with Alt commits and closes, while
        // NavigationOf would treat the same key as a move.
        selectActive();
        CloseSelectPopup(AViewport, true);
    } else if (NavigationOf(AKey, navigation)) {
        // Shift and Ctrl have no effect on the move here, as both flags are fixed; ClosedSelectKey
        // passes the real modifiers. The option is scrolled into view before the pop-up is placed.
        forms.NavigateSelect(node, navigation, false, true);
        EnsureSelectPopupOptionVisible(AViewport);
        PositionSelectPopup(AViewport);
    } else if (AChar >= 32 && !ctrl) {
        SelectTypeAhead(AViewport, AControl, AChar);
    } else {
        // The caller returns this result directly, so a key refused here does not reach the
        // general rules either.
        handled = false;
    }
    if (handled)
        RepaintAfterKey(AViewport);
    return handled;
}

// Keys on a focused closed select; -1 when the key goes on to the general rules.
int ClosedSelectKey(THtmlViewerViewport& AViewport, const THtmlViewerFormControlSnapshot& AControl, uint16_t AKey,
    char16_t AChar, THtmlShiftState AShift)
{
    THtmlViewerFormState& forms = *AViewport.FFormState;
    const uint64_t node = AControl.NodeId;
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    THtmlViewerFormSelectNavigation navigation;
    // A drop-down opens on Return, Space or Alt+Down. The test precedes NavigationOf, which would
    // otherwise take Alt+Down as a step to the next option. A list box has no pop-up, so it skips
    // this.
    if (!AControl.ListBox && (AKey == vkReturn || AKey == vkSpace || ((AShift & ssAlt) && AKey == vkDown)))
        return OpenSelectPopup(AViewport, node) ? 1 : 0;
    // Either the key code or the character is enough, since a key event may carry just one of the
    // two.
    if (AControl.Multiple && ctrl && (AKey == vkA || AChar == u'a' || AChar == u'A')) {
        forms.SelectAllOptions(node);
        return 1;
    }
    if (NavigationOf(AKey, navigation)) {
        forms.NavigateSelect(node, navigation, (AShift & ssShift) != 0, ctrl);
        return 1;
    }
    // Space toggles the active option in a multiple list, keeping the others selectable one by
    // one, and selects it outright in a single one. It has to be caught before type-ahead, which
    // accepts characters from 32 up.
    if (AControl.ListBox && AKey == vkSpace) {
        if (AControl.Multiple)
            forms.ToggleActiveSelectOption(node);
        else if (AControl.ActiveOptionIndex >= 0)
            forms.SelectOption(node, AControl.ActiveOptionIndex, false, false, false);
        return 1;
    }
    if (ctrl)
        return 0;
    // Returning 0 rather than -1 when nothing matches ends the handling, so the character is not
    // tried against the general rules.
    if (AChar >= 32)
        return SelectTypeAhead(AViewport, AControl, AChar) ? 1 : 0;
    // Reached by keys such as Tab, which the general rules use to leave the control.
    return -1;
}

// Handles a key for an editable text or password field. False means the key is not an editing key,
// for example Tab or Return, and HandleFormControlKeyDown then tries its general rules.
bool HandleFieldKeyDown(THtmlViewerViewport& AViewport, uint16_t AKey, const std::u16string& ATyped,
    THtmlShiftState AShift, const THtmlViewerFormControlSnapshot& AControl)
{
    // Has to come first: it moves the caret to the end on a newly entered field and clamps it
    // after an outside change, so the positions used below fit the text.
    SyncFieldEditState(AViewport, AControl);
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    const bool alt = (AShift & ssAlt) != 0;
    const bool shift = (AShift & ssShift) != 0;
    const char16_t first = ATyped.empty() ? 0 : ATyped.front();
    // AltGr comes as Ctrl and Alt with a character: typed, not a command.
    const bool command = ctrl && !(ctrl && alt && first >= 32);
    // Ctrl, Command and Alt each turn a character step or deletion into a word step.
    const bool byWord = ctrl || alt;
    const std::u16string text = Utf8ToUtf16(AControl.EditValue);
    const int32_t length = Length(text);
    // References, not copies: SetFieldCaret and ReplaceFieldSelection change the same two fields.
    // The local text and length are not refreshed after an edit, so they serve only decisions made
    // before it.
    int32_t& caret = AViewport.FFieldCaret;
    int32_t& anchor = AViewport.FFieldAnchor;
    bool handled = true;
    // The caret ends up at the end and the anchor at 0, so a following Shift+Left shortens the
    // selection from the right.
    if (command && AKey == vkA) {
        anchor = 0;
        caret = length;
    } else if (command && (AKey == vkC || AKey == vkX)) {
        // A password never leaves the field.
        if (AControl.Kind != hfckPassword && caret != anchor) {
            // The copy must precede the replacement, which deletes the selected text and collapses
            // the selection. With nothing selected, or in a password field, the key still counts
            // as handled and the clipboard keeps its content.
            if (QClipboard* clipboard = QGuiApplication::clipboard()) {
                clipboard->setText(QString::fromStdString(GetFieldSelectedText(AViewport)));
                if (AKey == vkX)
                    ReplaceFieldSelection(AViewport, {});
            }
        }
    } else if (command && AKey == vkV) {
        // An empty clipboard is skipped, because replacing with an empty string would delete the
        // current selection.
        const std::string pasted = ClipboardText();
        if (!pasted.empty())
            ReplaceFieldSelection(AViewport, Utf8ToUtf16(pasted));
    } else if (AKey == vkHome || AKey == vkEnd) {
        SetFieldCaret(AViewport, AKey == vkHome ? 0 : length, shift);
    } else if (AKey == vkLeft || AKey == vkRight) {
        const bool forward = AKey == vkRight;
        // Without Shift an arrow first collapses a selection to its edge and goes no further, even
        // by word. With anchor 2 and caret 5, Left gives 2 and Right gives 5.
        if (!shift && caret != anchor) {
            const int32_t edge = forward ? std::max(caret, anchor) : std::min(caret, anchor);
            SetFieldCaret(AViewport, edge, false);
        } else {
            // The step starts at the caret, not at the selection's edge, so with Shift the
            // selection grows or shrinks at the caret end while the anchor stays.
            const int32_t target
                = byWord ? FindFieldWordBoundary(text, caret, forward) : StepFieldCaret(text, caret, forward);
            SetFieldCaret(AViewport, target, shift);
        }
    } else if (AKey == vkBack || AKey == vkDelete) {
        DeleteFieldText(AViewport, AKey == vkDelete, byWord);
    } else if (!command && first >= 32 && first != 127) {
        // Passes the whole typed string, which can be two units: a surrogate pair, or a
        // replacement character followed by a normal one. Control characters below 32 and 127 are
        // kept out by the test.
        ReplaceFieldSelection(AViewport, ATyped);
    } else {
        handled = false;
    }
    if (!handled)
        return false;
    // The snapshot passed in predates the edit, so the display text is read again before
    // scrolling. If no paint item exists the scroll offset is left alone, and PaintFormFieldText
    // adjusts it when it draws.
    THtmlPaintItem item;
    THtmlViewerFormControlSnapshot control;
    if (TryGetFormControlPaintItem(AViewport, AControl.NodeId, item)
        && AViewport.FFormState->TryGetControl(AControl.NodeId, control))
        EnsureFieldCaretVisible(AViewport, item, control.DisplayText);
    // Shows the caret at once and restarts its blink, so it does not vanish in the middle of
    // typing or moving.
    AViewport.FCaretVisible = true;
    AViewport.RestartCaretBlink();
    return true;
}

}

// Entry point for keys when a form control is active. The order is fixed: character assembly, the
// select, the single-line field editor, then general rules for what those decline. True means the
// key is used up; with no active control it returns false and changes nothing.
bool HandleFormControlKeyDown(THtmlViewerViewport& AViewport, uint16_t AKey, char16_t AKeyChar, THtmlShiftState AShift)
{
    // 1.
    THtmlViewerFormControlSnapshot control;
    if (AViewport.FActiveFormControlNodeId == 0 || !AViewport.FFormState
        || !AViewport.FFormState->TryGetControl(AViewport.FActiveFormControlNodeId, control))
        return false;
    THtmlViewerFormState& forms = *AViewport.FFormState;
    const uint64_t node = control.NodeId;
    const bool editableText = IsTextKind(control.Kind) && !control.Disabled && !control.ReadOnly;
    // A character outside the Basic Multilingual Plane comes as two units: the high half
    // waits for the low one, so that a field never holds half a character.
    std::u16string typed;
    if (AKeyChar != 0) {
        // Kept in the viewport because the two halves arrive in separate calls. U+1F600 comes as
        // D83D, which is stored, then DE00, which makes typed the complete pair.
        char16_t& pending = AViewport.FFormPendingHighSurrogate;
        if (IsHigh(AKeyChar)) {
            if (editableText) {
                pending = AKeyChar;
                // Returns before validation messages are cleared or pop-ups closed: half a
                // character has no effect yet.
                return true;
            }
            // A control that takes no typing does not wait for the second half, so nothing stays
            // pending that could join a later character elsewhere.
            pending = 0;
            typed = std::u16string(1, ReplacementChar);
        } else if (IsLow(AKeyChar)) {
            // A low half with nothing waiting becomes the replacement character.
            typed = pending != 0 ? std::u16string { pending, AKeyChar } : std::u16string(1, ReplacementChar);
            pending = 0;
        } else {
            // The waiting half never got its partner. It becomes a replacement character in front
            // of the new one, so typed then has two units.
            if (pending != 0)
                typed.push_back(ReplacementChar);
            pending = 0;
            typed.push_back(AKeyChar);
        }
    }
    // Decisions below look at the first unit only; the text that gets inserted is the whole of
    // typed.
    const char16_t first = typed.empty() ? 0 : typed.front();
    const bool ctrl = (AShift & (ssCtrl | ssCommand)) != 0;
    // 2.
    ClearReportedFormValidation(AViewport);
    // A pop-up belonging to another control is closed before this key acts, so at most the active
    // select can have one open below.
    if (AViewport.FOpenSelectNodeId != 0 && AViewport.FOpenSelectNodeId != node)
        CloseSelectPopup(AViewport, false);
    // 3.
    if (control.Kind == hfckSelect) {
        // While the pop-up is open its handler decides alone and does its own repaint.
        if (AViewport.FOpenSelectNodeId == node)
            return HandleOpenPopupKey(AViewport, control, AKey, first, AShift);
        const int result = ClosedSelectKey(AViewport, control, AKey, first, AShift);
        // 1 is handled, 0 is refused for good, and -1 falls through to the general rules.
        if (result >= 0) {
            if (result > 0)
                RepaintAfterKey(AViewport);
            return result > 0;
        }
    }
    // 4.
    if (IsFieldKind(control.Kind) && editableText && HandleFieldKeyDown(AViewport, AKey, typed, AShift, control)) {
        // Keys refused by the field editor, and those for read-only or disabled fields, carry on
        // below.
        RepaintAfterKey(AViewport);
        return true;
    }
    // 5.
    if (ctrl && AKey == vkV && control.Kind == hfckTextarea && editableText) {
        PasteIntoFormControl(AViewport);
        RepaintAfterKey(AViewport);
        return true;
    }
    // 6.
    if (ctrl)
        return false;
    // From here on neither Ctrl nor Command is held, so the branches below deal with plain, Shift
    // and Alt keys.
    bool handled = false;
    THtmlViewerFormActivation activation = hfaNone;
    if (AKey == vkTab) {
        // 8.
        MoveToAdjacentControl(AViewport, node, (AShift & ssShift) != 0);
        // Set even when there is no neighbour to move to, so Tab does not pass on to the caller.
        handled = true;
    } else if (AKey == vkBack) {
        // 9.
        forms.DeleteLastControlCharacter(node);
        // Editable single-line fields normally finish at step 4, so this serves mainly the
        // textarea, where deletion works from the end of the value.
        handled = IsTextKind(control.Kind);
    } else if (AKey == vkDelete) {
        // 10.
        handled = IsTextKind(control.Kind);
    } else if (AKey == vkReturn || first == 13 || first == 10) {
        // 11.
        switch (control.Kind) {
        case hfckTextarea:
            forms.AppendControlText(node, "\n");
            handled = true;
            break;
        case hfckSubmit:
        case hfckImageSubmit:
            // Submitting needs both a successful activation and hfaSubmit as its outcome; the key
            // is used up either way.
            if (forms.ActivateControl(node, activation) && activation == hfaSubmit)
                SubmitFormFromControl(AViewport, node, 0, 0);
            handled = true;
            break;
        // Return gets here because the field editor declines characters below 32. The field itself
        // has no line breaks, so the key submits the form.
        case hfckText:
        case hfckPassword:
            SubmitFormImplicitly(AViewport, node);
            handled = true;
            break;
        case hfckFile:
            RequestFormControlFile(AViewport, node);
            handled = true;
            break;
        // Checkboxes, radios and selects do not use Return; handled stays false and the caller may
        // act on it.
        default:
            break;
        }
    } else if (AKey == vkSpace
        && (control.Kind == hfckCheckbox || control.Kind == hfckRadio || control.Kind == hfckSubmit
            || control.Kind == hfckImageSubmit || control.Kind == hfckFile)) {
        // 12.
        if (forms.ActivateControl(node, activation)) {
            // The activation result picks the follow-up: a submit button sends the form and a file
            // control asks for a file. A checkbox or radio needs nothing beyond ActivateControl
            // and the repaint.
            if (activation == hfaSubmit)
                SubmitFormFromControl(AViewport, node, 0, 0);
            else if (activation == hfaRequestFile)
                RequestFormControlFile(AViewport, node);
        }
        handled = true;
    } else if (first >= 32 && IsTextKind(control.Kind)) {
        // 13.
        forms.AppendControlText(node, Utf16ToUtf8(typed));
        handled = true;
    }
    // 14.
    if (handled)
        RepaintAfterKey(AViewport);
    return handled;
}

// ---------------------------------------------------------------------------------------
// Field edit state

bool TryGetActiveTextField(THtmlViewerViewport& AViewport, THtmlViewerFormControlSnapshot& AControl)
{
    // Cleared first, so a false result leaves an empty snapshot rather than data from an earlier
    // call.
    AControl = {};
    THtmlViewerFormControlSnapshot control;
    if (AViewport.FActiveFormControlNodeId == 0 || !AViewport.FFormState
        || !AViewport.FFormState->TryGetControl(AViewport.FActiveFormControlNodeId, control)
        || !IsFieldKind(control.Kind) || control.Disabled || control.ReadOnly)
        return false;
    // Every caller relies on this: after true, caret and anchor lie within the edit value, so they
    // can be used for substr without another check.
    SyncFieldEditState(AViewport, control);
    AControl = control;
    return true;
}

// Ties the one shared caret, anchor and scroll to a control. A different node starts with the
// caret at the end, no selection and no scroll. The same node keeps its positions, clamped in case
// the value was shortened elsewhere: caret 8 in a value now 5 units long becomes 5.
void SyncFieldEditState(THtmlViewerViewport& AViewport, const THtmlViewerFormControlSnapshot& AControl)
{
    const int32_t length = static_cast<int32_t>(Utf8ToUtf16(AControl.EditValue).size());
    if (AViewport.FFieldNodeId != AControl.NodeId) {
        AViewport.FFieldNodeId = AControl.NodeId;
        AViewport.FFieldCaret = length;
        AViewport.FFieldAnchor = length;
        AViewport.FFieldScroll = 0;
    }
    AViewport.FFieldCaret = std::clamp(AViewport.FFieldCaret, 0, length);
    AViewport.FFieldAnchor = std::clamp(AViewport.FFieldAnchor, 0, length);
}

// The common path for typing, pasting, cutting and deleting. An empty selection makes it an
// insertion, and an empty AText makes it a deletion. The result is what SetControlValue reports,
// or false when no editable field is active.
bool ReplaceFieldSelection(THtmlViewerViewport& AViewport, std::u16string_view AText)
{
    // 1.
    THtmlViewerFormControlSnapshot control;
    if (!TryGetActiveTextField(AViewport, control))
        return false;
    // 2. One line: CR LF, CR and LF each become a space.
    std::u16string text;
    text.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        // Looking ahead keeps a CR LF pair from giving two spaces: "a", CR, LF, "b" becomes "a b".
        if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') {
            text.push_back(u' ');
            ++i;
        } else if (AText[i] == u'\r' || AText[i] == u'\n') {
            text.push_back(u' ');
        } else {
            text.push_back(AText[i]);
        }
    }
    // 3. Within the maximum length; a cut never ends between the halves of a pair.
    const std::u16string value = Utf8ToUtf16(control.EditValue);
    // The caret may stand before or after the anchor, depending on the direction of selection, so
    // the range is put in order first.
    const int32_t s = std::min(AViewport.FFieldCaret, AViewport.FFieldAnchor);
    const int32_t e = std::max(AViewport.FFieldCaret, AViewport.FFieldAnchor);
    const int32_t kept = Length(value) - (e - s);
    // A negative maximum means no limit. With maximum 5, value "abcd" and "bc" selected, kept is
    // 2; inserting "wxyz" would make 6, so cut is 3 and the value becomes "awxyd".
    if (control.MaxLength >= 0 && kept + Length(text) > control.MaxLength) {
        // When the kept text alone already exceeds the maximum, the difference is negative; 0 then
        // drops the new text, while the selection is still removed.
        size_t cut = static_cast<size_t>(std::max(0, control.MaxLength - kept));
        if (cut > 0 && cut < text.size() && IsHigh(text[cut - 1]) && IsLow(text[cut]))
            --cut;
        text.resize(cut);
    }
    // 4.
    const std::u16string updated
        = value.substr(0, static_cast<size_t>(s)) + text + value.substr(static_cast<size_t>(e));
    const bool stored = AViewport.FFormState->SetControlValue(control.NodeId, Utf16ToUtf8(updated));
    // 5.
    THtmlViewerFormControlSnapshot after;
    if (AViewport.FFormState->TryGetControl(control.NodeId, after)) {
        // The value is read back because the form state decides what is stored. The caret goes
        // behind the inserted text, but not beyond the end of the stored value.
        const int32_t position = std::min(s + Length(text), static_cast<int32_t>(Utf8ToUtf16(after.EditValue).size()));
        AViewport.FFieldCaret = position;
        AViewport.FFieldAnchor = position;
    }
    return stored;
}

// Without a selection it makes one, by moving the anchor to the step or word target, and then
// deletes it like any other selection.
bool DeleteFieldText(THtmlViewerViewport& AViewport, bool AForward, bool AByWord)
{
    THtmlViewerFormControlSnapshot control;
    if (!TryGetActiveTextField(AViewport, control))
        return false;
    if (AViewport.FFieldCaret == AViewport.FFieldAnchor) {
        const std::u16string text = Utf8ToUtf16(control.EditValue);
        AViewport.FFieldAnchor = AByWord ? FindFieldWordBoundary(text, AViewport.FFieldCaret, AForward)
                                         : StepFieldCaret(text, AViewport.FFieldCaret, AForward);
    }
    // Still equal means there was nothing on that side, such as Backspace at position 0. The value
    // is then not touched.
    if (AViewport.FFieldCaret == AViewport.FFieldAnchor)
        return false;
    return ReplaceFieldSelection(AViewport, {});
}

// Does not clamp; callers here pass positions already inside the value. With AExtend the anchor
// stays and the selection runs from it to the new caret.
void SetFieldCaret(THtmlViewerViewport& AViewport, int32_t APosition, bool AExtend)
{
    AViewport.FFieldCaret = APosition;
    if (!AExtend)
        AViewport.FFieldAnchor = APosition;
}

// Empty when no editable field is active or nothing is selected. It makes no distinction for
// passwords, so the copy branch tests the kind before calling.
std::string GetFieldSelectedText(THtmlViewerViewport& AViewport)
{
    THtmlViewerFormControlSnapshot control;
    if (!TryGetActiveTextField(AViewport, control))
        return {};
    const std::u16string text = Utf8ToUtf16(control.EditValue);
    const int32_t s = std::min(AViewport.FFieldCaret, AViewport.FFieldAnchor);
    const int32_t e = std::max(AViewport.FFieldCaret, AViewport.FFieldAnchor);
    return Utf16ToUtf8(std::u16string_view(text).substr(static_cast<size_t>(s), static_cast<size_t>(e - s)));
}

// ---------------------------------------------------------------------------------------
// Measuring and steps

float MeasureFormFieldText(const THtmlPaintItem& AItem, std::string_view AText)
{
    if (AText.empty())
        return 0;
    // Without a text backend the width is 0, which puts each caret position at the left edge.
    const std::shared_ptr<IHtmlTextBackend> backend = GetTextBackend();
    if (!backend)
        return 0;
    // The same minimum of 11 is used for the selection band in PaintFormFieldText; the two must
    // agree or the band no longer fits the text.
    const float size = std::max(11.0f, AItem.FontSize);
    const std::string family = Velmora::Core::Trim(AItem.FontFamily).empty() ? std::string() : AItem.FontFamily;
    const auto width = [&](std::string_view AValue) {
        return backend->MeasureRunWidth(AValue, size, AItem.FontStyles, family, mtdLtr);
    };
    const unsigned char last = static_cast<unsigned char>(AText.back());
    // A trailing blank may be left out of a measured width, which would keep the caret still after
    // typing a space. The bar makes it an inner blank: if "ab |" measures 30 and "|" measures 4,
    // "ab " is 26.
    if (last == ' ' || last == '\t' || last == '\n' || last == '\r')
        return std::max(0.0f, width(std::string(AText) + "|") - width("|"));
    return width(AText);
}

// The area inside border and padding, with at least 2 at the sides and 1 above and below. Left 10,
// padding 4 and stroke 1 give 15; with no padding the minimum gives 12.
TRectF GetFormFieldTextRect(const THtmlPaintItem& AItem)
{
    const float stroke = AItem.StrokeThickness;
    return { AItem.Rect.Left + std::max(2.0f, AItem.PaddingLeft + stroke),
        AItem.Rect.Top + std::max(1.0f, AItem.PaddingTop + stroke),
        AItem.Rect.Right - std::max(2.0f, AItem.PaddingRight + stroke),
        AItem.Rect.Bottom - std::max(1.0f, AItem.PaddingBottom + stroke) };
}

bool IsFieldWordChar(char16_t AChar)
{
    // Surrogates count as word characters, so a word scan cannot stop between the halves of a
    // pair.
    if (AChar == u'_' || (AChar >= 0xD800 && AChar <= 0xDFFF))
        return true;
    const QChar c(AChar);
    return c.isLetter() || c.category() == QChar::Number_DecimalDigit;
}

// Skips separators first, then the word behind them. In "foo bar", forward from 3 gives 7 and
// backward from 4 gives 0; forward from 0 stops at 3, the end of the word. At either end of the
// text the position stays.
int32_t FindFieldWordBoundary(std::u16string_view AText, int32_t APosition, bool AForward)
{
    const int32_t length = static_cast<int32_t>(AText.size());
    int32_t p = std::clamp(APosition, 0, length);
    if (AForward) {
        while (p < length && !IsFieldWordChar(AText[static_cast<size_t>(p)]))
            ++p;
        while (p < length && IsFieldWordChar(AText[static_cast<size_t>(p)]))
            ++p;
    } else {
        while (p > 0 && !IsFieldWordChar(AText[static_cast<size_t>(p - 1)]))
            --p;
        while (p > 0 && IsFieldWordChar(AText[static_cast<size_t>(p - 1)]))
            --p;
    }
    return p;
}

// Moves by one code point and stops at the ends. For one letter, a surrogate pair and another
// letter, forward from 1 gives 3 and backward from 3 gives 1. A separate combining mark is a step
// of its own.
int32_t StepFieldCaret(std::u16string_view AText, int32_t APosition, bool AForward)
{
    const int32_t length = static_cast<int32_t>(AText.size());
    if (AForward) {
        int32_t p = std::min(length, APosition + 1);
        // The step entered a pair: it goes past its low half too.
        if (p < length && p > 0 && IsHigh(AText[static_cast<size_t>(p - 1)]) && IsLow(AText[static_cast<size_t>(p)]))
            ++p;
        return p;
    }
    int32_t p = std::max(0, APosition - 1);
    if (p > 0 && p < length && IsLow(AText[static_cast<size_t>(p)]) && IsHigh(AText[static_cast<size_t>(p - 1)]))
        --p;
    return p;
}

void EnsureFieldCaretVisible(THtmlViewerViewport& AViewport, const THtmlPaintItem& AItem, const std::string& AText)
{
    const std::u16string text = Utf8ToUtf16(AText);
    // Two less than the text area, so a caret at the far right still falls inside the clip; at
    // least 1 for very narrow fields.
    const float inner = std::max(1.0f, GetFormFieldTextRect(AItem).Width() - 2);
    const float x = MeasureFormFieldText(AItem, Prefix(text, AViewport.FFieldCaret));
    float& scroll = AViewport.FFieldScroll;
    // Scrolls just far enough to bring the caret to the nearer edge. With inner 100, caret at 130
    // and scroll 0, the scroll becomes 30.
    if (x - scroll > inner)
        scroll = x - inner;
    if (x < scroll)
        scroll = x;
    // After a deletion the old offset can leave a gap at the right. With text 120 wide, inner 100
    // and scroll 50, this pulls it back to 20.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, MeasureFormFieldText(AItem, AText) - inner));
}

int32_t FieldCaretIndexAt(THtmlViewerViewport& AViewport, TPointF APoint)
{
    THtmlViewerFormControlSnapshot control;
    THtmlPaintItem item;
    if (!TryGetActiveTextField(AViewport, control) || !TryGetFormControlPaintItem(AViewport, control.NodeId, item))
        return 0;
    const std::u16string text = Utf8ToUtf16(control.DisplayText);
    // Reverses the painting offset: text is drawn at the left edge minus the scroll, so the scroll
    // is added to get a distance from the start of the text.
    const float target = APoint.X - GetFormFieldTextRect(item).Left + AViewport.FFieldScroll;
    int32_t best = 0;
    // Negative marks that no position has been tried yet, so the first one is taken whatever its
    // distance.
    float bestDistance = -1;
    for (int32_t p = 0; p <= Length(text); ++p) {
        // The position between the halves of a pair is no valid caret place.
        if (p > 0 && p < Length(text) && IsLow(text[static_cast<size_t>(p)])
            && IsHigh(text[static_cast<size_t>(p - 1)]))
            continue;
        const float distance = std::fabs(MeasureFormFieldText(item, Prefix(text, p)) - target);
        // The nearest position wins, and the left one on a tie. With prefix widths 0, 8 and 17 and
        // target 11, the distances are 11, 3 and 6, so the result is 1.
        if (bestDistance < 0 || distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

void HandleFieldMouseDown(THtmlViewerViewport& AViewport, TPointF APoint, THtmlShiftState AShift)
{
    // Reset before the checks, so a press without an active editable field also ends an earlier
    // drag.
    AViewport.FFieldDragging = false;
    THtmlViewerFormControlSnapshot control;
    if (!TryGetActiveTextField(AViewport, control))
        return;
    // Positions refer to the edit value; over a placeholder the caret stays at its end.
    const std::u16string text = Utf8ToUtf16(control.EditValue);
    const int32_t p = std::min(FieldCaretIndexAt(AViewport, APoint), Length(text));
    if (AShift & ssDouble) {
        // Selecting everything avoids showing where words begin and end in the hidden text.
        if (control.Kind == hfckPassword) {
            AViewport.FFieldAnchor = 0;
            AViewport.FFieldCaret = Length(text);
        } else {
            // Widens from the clicked position both ways: "foo bar" at 5 gives 4 to 7. Between two
            // separators it stays empty. Dragging remains off, so later mouse moves leave the word
            // selected.
            int32_t start = p;
            int32_t end = p;
            while (start > 0 && start <= Length(text) && IsFieldWordChar(text[static_cast<size_t>(start - 1)]))
                --start;
            while (end < Length(text) && IsFieldWordChar(text[static_cast<size_t>(end)]))
                ++end;
            AViewport.FFieldAnchor = start;
            AViewport.FFieldCaret = end;
        }
    } else {
        SetFieldCaret(AViewport, p, (AShift & ssShift) != 0);
        AViewport.FFieldDragging = true;
    }
    AViewport.FCaretVisible = true;
    AViewport.RestartCaretBlink();
    AViewport.RepaintCanvas();
}

void HandleFieldMouseMove(THtmlViewerViewport& AViewport, TPointF APoint)
{
    // Only a single press turns dragging on. The anchor stays where that press put it, so moving
    // the caret alone extends the selection.
    if (!AViewport.FFieldDragging)
        return;
    THtmlViewerFormControlSnapshot control;
    if (!TryGetActiveTextField(AViewport, control))
        return;
    const int32_t p
        = std::min(FieldCaretIndexAt(AViewport, APoint), static_cast<int32_t>(Utf8ToUtf16(control.EditValue).size()));
    // Repaints just when the position changes. Painting then scrolls the field if the caret has
    // gone past an edge.
    if (p != AViewport.FFieldCaret) {
        AViewport.FFieldCaret = p;
        AViewport.RepaintCanvas();
    }
}

void PaintFormFieldText(THtmlViewerViewport& AViewport, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    const THtmlViewerFormControlSnapshot& AControl, const TRectF& ATextRect, float AOpacity)
{
    // 1.
    const std::string& text = AControl.DisplayText;
    // Has to run before the scroll is read below, since it may change it; the text and the
    // selection then share one offset.
    EnsureFieldCaretVisible(AViewport, AItem, text);
    const std::u16string units = Utf8ToUtf16(text);
    const float scroll = AViewport.FFieldScroll;
    // 2.
    ACanvas.SaveState();
    // Scrolled text reaches past both sides of the field. The clip hides that, and RestoreState
    // removes it again for whatever is painted next.
    ACanvas.IntersectClipRect(ATextRect);
    // 3.
    if (AViewport.FFieldCaret != AViewport.FFieldAnchor) {
        const float x1 = ATextRect.Left - scroll
            + MeasureFormFieldText(AItem, Prefix(units, std::min(AViewport.FFieldCaret, AViewport.FFieldAnchor)));
        const float x2 = ATextRect.Left - scroll
            + MeasureFormFieldText(AItem, Prefix(units, std::max(AViewport.FFieldCaret, AViewport.FFieldAnchor)));
        // The band is centred on the line, 0.72 of the font size each way: size 20 gives 14.4
        // above and below. It is filled before the text, so the characters lie on top.
        const float cy = (ATextRect.Top + ATextRect.Bottom) / 2;
        const float f = std::max(11.0f, AItem.FontSize);
        const bool focused = AViewport.Canvas() && AViewport.Canvas()->hasFocus();
        ACanvas.FillRect({ x1, cy - 0.72f * f, x2, cy + 0.72f * f }, 0, focused ? 0xFFB3D4FC : 0xFFDCDFE4, AOpacity);
    }
    // 4.
    const float left = ATextRect.Left - scroll;
    // The extra 40 leaves room if the drawn text is slightly wider than measured; the clip cuts
    // off what is outside the field.
    ACanvas.FillText({ left, ATextRect.Top, left + MeasureFormFieldText(AItem, text) + 40, ATextRect.Bottom }, text,
        hctaLeading, hctaCenter, mtdLtr, AOpacity);
    // 5.
    ACanvas.RestoreState();
}

}
