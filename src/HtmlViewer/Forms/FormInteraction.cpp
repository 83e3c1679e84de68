// What the user does to one control: activating it, choosing options of a select,
// typing and deleting text, committing an edit, choosing files, resetting a form; and
// the text painted inside a control. Operations that may change a control compare its
// change signature before and after and tell the scripts ("input", then "change") only
// when it differs.

#include "HtmlViewer/Forms/FormModel.h"

#include <algorithm>
#include <string>

#include "HtmlViewer/Forms/FormValues.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

using TControlState = THtmlViewerFormState::TControlState;

// Checked state for checkboxes and radios, the selected positions for a select, the
// value for everything else.
struct TChangeSignature {
    // TakeSignature fills just the field that matters for the kind and leaves the others at their
    // defaults, so comparing whole signatures compares that one field.
    bool Checked = false;
    std::vector<int32_t> Selected;
    std::string Value;

    bool operator==(const TChangeSignature&) const = default;
};

TChangeSignature TakeSignature(const TControlState& AControl)
{
    TChangeSignature signature;
    if (AControl.Kind == hfckCheckbox || AControl.Kind == hfckRadio) {
        signature.Checked = AControl.Checked;
    } else if (AControl.Kind == hfckSelect) {
        // Positions are added in ascending order, so two lists are equal exactly when the same
        // options are selected.
        for (size_t i = 0; i < AControl.Options.size(); ++i)
            if (AControl.Options[i].Selected)
                signature.Selected.push_back(static_cast<int32_t>(i));
    } else {
        signature.Value = AControl.Value;
    }
    return signature;
}

bool IsTextEditable(const TControlState* AControl)
{
    // The null test comes first, so callers may pass the result of FindControl unchecked.
    return AControl != nullptr && !AControl->Disabled && !AControl->ReadOnly
        && (AControl->Kind == hfckText || AControl->Kind == hfckPassword || AControl->Kind == hfckTextarea);
}

bool NamesOption(const TControlState& AControl, int32_t AIndex)
{
    // Has to hold before an index is used on Options. It also refuses -1, the value of an active
    // or anchor index that names no option.
    return AIndex >= 0 && AIndex < static_cast<int32_t>(AControl.Options.size());
}

std::string Bullets(size_t ACount)
{
    std::string text;
    // U+2022 takes three bytes in UTF-8.
    text.reserve(ACount * 3);
    for (size_t i = 0; i < ACount; ++i)
        text += "\u2022";
    return text;
}

// The byte length of the last UTF-8 sequence of a non-empty text (one byte for a
// malformed tail). A character outside the Basic Multilingual Plane is one sequence, so
// this removes both UTF-16 halves of it at once.
size_t LastSequenceLength(std::string_view AText)
{
    size_t start = AText.size() - 1;
    size_t continuation = 0;
    // Steps back over at most three continuation bytes, since a sequence is no longer than four.
    // For a text ending in C3 A9 it stops at C3 with one continuation byte counted.
    while (start > 0 && continuation < 3 && (static_cast<unsigned char>(AText[start]) & 0xC0) == 0x80) {
        --start;
        ++continuation;
    }
    const unsigned char lead = static_cast<unsigned char>(AText[start]);
    const size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // The lead must promise exactly the bytes found. C3 expects 2 and has 2, so both go; a cut-off
    // tail E2 82 expects 3 but has 2, so only its last byte goes.
    return expected == continuation + 1 ? continuation + 1 : 1;
}

// The file's name without line breaks and without any folder part.
std::string SanitizeUploadFileName(std::string_view AFileName)
{
    std::string name = StripLineBreaks(AFileName);
    // Both separators count, whatever the platform: "C:\docs\a.txt" becomes "a.txt". A name that
    // ends in a separator becomes empty.
    size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}

std::string TControlState::DisplayText() const
{
    switch (Kind) {
    case hfckFile:
        // Without a file the caption taken at load is shown, one file shows its name, and three
        // show "3 files".
        if (Files.size() == 1)
            return Files.front().FileName;
        if (Files.size() > 1)
            return std::to_string(Files.size()) + " files";
        return Caption;
    case hfckSubmit:
    case hfckReset:
    case hfckButton:
    case hfckImageSubmit:
        return Caption;
    case hfckPassword:
        // One bullet per UTF-16 unit of the edited text, so a character outside the Basic
        // Multilingual Plane shows as two.
        return EditValue.empty() ? Placeholder : Bullets(Utf16Length(EditValue));
    case hfckSelect: {
        std::string text;
        bool first = true;
        for (const TOptionState& option : Options) {
            if (!option.Selected)
                continue;
            if (!first)
                text += ", ";
            text += option.Text;
            first = false;
            // A single select shows one option at most; a multiple one joins its selected texts,
            // as in "Red, Blue".
            if (!Multiple)
                break;
        }
        return text;
    }
    case hfckText:
    case hfckTextarea:
        // Uses the edited text and not Value, so input that was refused as a number or date stays
        // visible while Value is empty.
        return EditValue.empty() ? Placeholder : EditValue;
    default:
        return EditValue;
    }
}

void TControlState::Reset()
{
    // The committed text is set along with the others, so CommitControlChange finds nothing
    // pending after a reset.
    Value = EditValue = CommittedEditValue = DefaultValue;
    DirtyValue = false;
    BadInput = false;
    Checked = DefaultChecked;
    // The value of a file control is the name of its first file and has to go together with the
    // list.
    if (Kind == hfckFile) {
        Files.clear();
        Value.clear();
        EditValue.clear();
    }
    // Has to come before the normalising below: the markup may mark several options of a single
    // select as selected, and this restores all of them.
    for (TOptionState& option : Options)
        option.Selected = option.DefaultSelected;
    if (Kind == hfckSelect) {
        // A single select keeps exactly its normalised option; a multiple one starts at
        // its first enabled selected option. Both are what ResetActiveOption picks.
        NormalizeSelection();
        ResetActiveOption();
    }
}

bool THtmlViewerFormState::ActivateControl(uint64_t ANodeId, THtmlViewerFormActivation& AActivation)
{
    // Set before the lookup, so the caller gets a defined activation even when the call returns
    // false.
    AActivation = hfaNone;
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr || control->Disabled)
        return false;
    const TChangeSignature before = TakeSignature(*control);
    switch (control->Kind) {
    case hfckText:
    case hfckPassword:
    case hfckTextarea:
    case hfckButton:
        AActivation = hfaFocus;
        break;
    case hfckCheckbox:
        control->Checked = !control->Checked;
        AActivation = hfaChanged;
        break;
    case hfckRadio:
        // Activating a checked radio changes nothing. It still reports hfaChanged, but the
        // signatures are equal and no event is sent.
        if (!control->Checked) {
            // The other radios of its group, disabled ones included.
            if (control->RadioGroup != nullptr)
                for (TControlState* other : control->RadioGroup->Members)
                    other->Checked = false;
            control->Checked = true;
            // Makes the cached answer of RadioGroupHasEnabledChecked out of date.
            ++FRadioRevision;
        }
        AActivation = hfaChanged;
        break;
    case hfckSubmit:
    case hfckImageSubmit:
        AActivation = hfaSubmit;
        break;
    case hfckReset:
        // The members are reset without "input" or "change" events; hfaReset is reported even when
        // the control has no form to reset.
        ResetFormForControl(ANodeId);
        AActivation = hfaReset;
        break;
    case hfckFile:
        AActivation = hfaRequestFile;
        break;
    case hfckSelect:
        if (control->IsListBox()) {
            AActivation = hfaFocus;
            break;
        }
        {
            // A drop-down steps to the next enabled option, wrapping around.
            const int32_t count = static_cast<int32_t>(control->Options.size());
            // With nothing selected this stays -1, so the first step below tries option 0.
            int32_t selected = -1;
            for (int32_t i = 0; i < count && selected < 0; ++i)
                if (control->Options[i].Selected)
                    selected = i;
            // With 3 options and the last one selected, step 1 gives (2 + 1) % 3 = 0. The final
            // step comes back to the selected option itself, so a sole enabled option stays
            // chosen. An empty list skips the loop, which keeps the modulo from dividing by zero.
            for (int32_t step = 1; step <= count; ++step) {
                const int32_t candidate = ((selected + step) % count + count) % count;
                if (control->Options[candidate].Disabled)
                    continue;
                // The old option is cleared before the new one is set; in the other order, a
                // candidate equal to the old option would end up unselected.
                if (selected >= 0)
                    control->Options[selected].Selected = false;
                control->Options[candidate].Selected = true;
                control->ActiveOptionIndex = control->SelectionAnchorIndex = candidate;
                break;
            }
        }
        AActivation = hfaChanged;
        break;
    default:
        break;
    }
    if (AActivation == hfaChanged && !(TakeSignature(*control) == before))
        DispatchInputAndChange(*control);
    return true;
}

// A single select ignores all three flags. On a multiple one AExtend selects a range and wins over
// AToggle, and AAdditive matters only together with AExtend.
bool THtmlViewerFormState::SelectOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend,
    bool AAdditive)
{
    TControlState* control = FindControl(ANodeId);
    // The range test has to come before the last one, which indexes Options.
    if (control == nullptr || control->Disabled || control->Kind != hfckSelect || !NamesOption(*control, AOptionIndex)
        || control->Options[AOptionIndex].Disabled)
        return false;
    const TChangeSignature before = TakeSignature(*control);
    std::vector<TOptionState>& options = control->Options;
    auto selectOnly = [&]() {
        for (int32_t i = 0; i < static_cast<int32_t>(options.size()); ++i)
            options[i].Selected = i == AOptionIndex;
        control->SelectionAnchorIndex = AOptionIndex;
    };
    if (!control->Multiple) {
        selectOnly();
    } else if (AExtend) {
        // The range starts at the anchor, else at the active option, else at the clicked one. With
        // anchor 1, target 4 and option 3 disabled, options 1, 2 and 4 are selected. The anchor is
        // not moved here, so the next extension turns on the same option.
        int32_t anchor = NamesOption(*control, control->SelectionAnchorIndex) ? control->SelectionAnchorIndex
            : NamesOption(*control, control->ActiveOptionIndex)               ? control->ActiveOptionIndex
                                                                              : AOptionIndex;
        if (!AAdditive)
            for (TOptionState& option : options)
                option.Selected = false;
        for (int32_t i = std::min(anchor, AOptionIndex); i <= std::max(anchor, AOptionIndex); ++i)
            if (!options[i].Disabled)
                options[i].Selected = true;
    } else if (AToggle) {
        options[AOptionIndex].Selected = !options[AOptionIndex].Selected;
        control->SelectionAnchorIndex = AOptionIndex;
    } else {
        selectOnly();
    }
    control->ActiveOptionIndex = AOptionIndex;
    control->ScrollActiveOptionIntoView();
    // Choosing what is already selected still returns true but sends no event.
    if (!(TakeSignature(*control) == before))
        DispatchInputAndChange(*control);
    return true;
}

bool THtmlViewerFormState::NavigateSelect(uint64_t ANodeId, THtmlViewerFormSelectNavigation ANavigation, bool AExtend,
    bool APreserveSelection)
{
    TControlState* control = FindControl(ANodeId);
    // An empty list is refused here because the code below takes count - 1 as a valid index.
    if (control == nullptr || control->Disabled || control->Kind != hfckSelect || control->Options.empty())
        return false;
    const int32_t count = static_cast<int32_t>(control->Options.size());
    const int32_t active = NamesOption(*control, control->ActiveOptionIndex) ? control->ActiveOptionIndex : 0;
    // One row less than is visible, so a page step keeps a row in common: 4 visible rows move by
    // 3. A single row moves by 1.
    const int32_t page = control->VisibleOptionCount >= 2 ? control->VisibleOptionCount - 1 : 1;
    int32_t target = 0;
    // Says which way to go on when the target is disabled: Last looks back from the end, First
    // looks forward from the start.
    int direction = +1;
    switch (ANavigation) {
    // At option 0 this gives -1, which FindEnabledOption clamps back to 0, so the target needs no
    // bounds check here.
    case hfsnPrevious:
        target = active - 1;
        direction = -1;
        break;
    case hfsnNext:
        target = active + 1;
        break;
    case hfsnFirst:
        target = 0;
        break;
    case hfsnLast:
        target = count - 1;
        direction = -1;
        break;
    case hfsnPagePrevious:
        target = std::max(0, active - page);
        direction = -1;
        break;
    case hfsnPageNext:
        target = std::min(count - 1, active + page);
        break;
    }
    const int32_t found = control->FindEnabledOption(target, direction);
    // No enabled option lies that way. The request still counts as handled, and nothing moves.
    if (found < 0)
        return true;
    // Moves only the active row; the selection and the anchor stay, and no event is sent.
    // ToggleActiveSelectOption can then act on that row.
    if (APreserveSelection) {
        control->ActiveOptionIndex = found;
        control->ScrollActiveOptionIntoView();
        return true;
    }
    SelectOption(ANodeId, found, false, AExtend, false);
    return true;
}

bool THtmlViewerFormState::ToggleActiveSelectOption(uint64_t ANodeId)
{
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr || control->Kind != hfckSelect || !control->Multiple)
        return false;
    // SelectOption does the remaining checks: a disabled control, a disabled option, and an active
    // index of -1.
    return SelectOption(ANodeId, control->ActiveOptionIndex, true, false, false);
}

bool THtmlViewerFormState::MoveSelectActiveOption(uint64_t ANodeId, int32_t AOptionIndex)
{
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr || control->Disabled || control->Kind != hfckSelect || !NamesOption(*control, AOptionIndex)
        || control->Options[AOptionIndex].Disabled)
        return false;
    // Neither the selection nor the anchor is touched, so there is no signature to compare and
    // nothing to dispatch.
    control->ActiveOptionIndex = AOptionIndex;
    control->ScrollActiveOptionIntoView();
    return true;
}

bool THtmlViewerFormState::SelectAllOptions(uint64_t ANodeId)
{
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr || control->Disabled || control->Kind != hfckSelect || !control->Multiple)
        return false;
    const TChangeSignature before = TakeSignature(*control);
    // Disabled options keep whatever state they had, selected or not.
    for (TOptionState& option : control->Options)
        if (!option.Disabled)
            option.Selected = true;
    // An active option that exists is kept. If each option is disabled the index becomes -1, which
    // the scrolling below accepts.
    if (!NamesOption(*control, control->ActiveOptionIndex))
        control->ActiveOptionIndex = control->FindEnabledOption(0, +1);
    if (!NamesOption(*control, control->SelectionAnchorIndex))
        control->SelectionAnchorIndex = control->ActiveOptionIndex;
    control->ScrollActiveOptionIntoView();
    if (!(TakeSignature(*control) == before))
        DispatchInputAndChange(*control);
    return true;
}

bool THtmlViewerFormState::SetControlValue(uint64_t ANodeId, std::string_view AValue)
{
    // 1.
    TControlState* control = FindControl(ANodeId);
    if (!IsTextEditable(control))
        return false;
    // 2-4.
    const std::string oldEditValue = control->EditValue;
    const std::string oldValue = control->Value;
    // The copy is needed: DeleteLastControlCharacter passes a view into this control's own
    // EditValue, which is overwritten further down.
    std::string value(AValue);
    // A textarea keeps its line breaks.
    if (control->Kind == hfckText || control->Kind == hfckPassword)
        value = StripLineBreaks(value);
    if (control->InputType == "email")
        value = NormalizeEmailValue(value, control->Multiple);
    else if (control->InputType == "url")
        value = TrimHtmlWhitespace(value);
    // 5. Lengths count UTF-16 code units; a cut that would split a surrogate pair cuts
    // before the whole character.
    if (IsFormLengthType(control->InputType) && control->MaxLength >= 0
        && Utf16Length(value) > static_cast<size_t>(control->MaxLength))
        value.resize(Utf16UnitsToBytes(value, static_cast<size_t>(control->MaxLength)));
    // 6.
    control->BadInput = false;
    double parsed = 0;
    // These two types store the sanitised text as both value and edited text, so the two agree and
    // BadInput stays false.
    if (control->InputType == "range" || control->InputType == "color") {
        value = SanitizeFormValue(control->InputType, value, control->MinValue, control->MaxValue, control->Multiple);
        control->Value = value;
    } else if (IsFormNumericType(control->InputType) && !value.empty()
        && !TryParseFormValue(control->InputType, value, parsed)) {
        // The rejected text remains in EditValue while Value is emptied, so the user can go on
        // editing it. An empty field does not count as bad input.
        control->Value.clear();
        control->BadInput = true;
    } else {
        control->Value = value;
    }
    // 7-9. "change" waits for the commit.
    control->EditValue = std::move(value);
    control->DirtyValue = true;
    // With a maximum length of 3, typing "d" after "abc" is cut back to "abc" for a type with a
    // length limit; nothing differs, so no event is sent and the result is false.
    if (control->EditValue == oldEditValue && control->Value == oldValue)
        return false;
    DispatchControlEvent(*control, "input");
    return true;
}

bool THtmlViewerFormState::AppendControlText(uint64_t ANodeId, std::string_view AText)
{
    const TControlState* control = FindControl(ANodeId);
    if (control == nullptr)
        return false;
    // Only null is checked here, because EditValue is read; the editing rules and the length limit
    // are applied by SetControlValue.
    return SetControlValue(ANodeId, control->EditValue + std::string(AText));
}

bool THtmlViewerFormState::DeleteLastControlCharacter(uint64_t ANodeId)
{
    const TControlState* control = FindControl(ANodeId);
    // The test for empty text also protects LastSequenceLength, which subtracts 1 from the size.
    if (!IsTextEditable(control) || control->EditValue.empty())
        return false;
    const std::string& text = control->EditValue;
    return SetControlValue(ANodeId, std::string_view(text).substr(0, text.size() - LastSequenceLength(text)));
}

bool THtmlViewerFormState::CommitControlChange(uint64_t ANodeId)
{
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr
        || (control->Kind != hfckText && control->Kind != hfckPassword && control->Kind != hfckTextarea)
        || control->CommittedEditValue == control->EditValue)
        return false;
    // Afterwards both texts are equal, so a second commit without further typing returns false and
    // sends no "change".
    control->CommittedEditValue = control->EditValue;
    DispatchControlEvent(*control, "change");
    return true;
}

bool THtmlViewerFormState::SetControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles)
{
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr || control->Disabled || control->Kind != hfckFile)
        return false;
    // A control without multiple takes the first file and drops the rest. An empty list is allowed
    // and clears the choice.
    const size_t taken = control->Multiple ? AFiles.size() : std::min<size_t>(AFiles.size(), 1);
    control->Files.clear();
    for (size_t i = 0; i < taken; ++i) {
        THtmlViewerFormFile file;
        file.FileName = SanitizeUploadFileName(AFiles[i].FileName);
        file.ContentType = std::string(CssTrim(AFiles[i].ContentType));
        if (file.ContentType.empty())
            file.ContentType = "application/octet-stream";
        file.Data = AFiles[i].Data;
        control->Files.push_back(std::move(file));
    }
    control->Value = control->Files.empty() ? std::string() : control->Files.front().FileName;
    control->EditValue = control->Value;
    // Both events go out without comparing signatures, so choosing the same file again, or
    // clearing the list, is reported too.
    DispatchInputAndChange(*control);
    return true;
}

bool THtmlViewerFormState::SetControlFile(uint64_t ANodeId, std::string_view AFileName, std::string_view AContentType,
    std::string_view AData)
{
    return SetControlFiles(
        ANodeId, { THtmlViewerFormFile { std::string(AFileName), std::string(AContentType), std::string(AData) } });
}

bool THtmlViewerFormState::ResetFormForControl(uint64_t ANodeId)
{
    const TControlState* control = FindControl(ANodeId);
    if (control == nullptr || control->Form == nullptr || control->Disabled)
        return false;
    // Each member is reset, disabled ones included; only the control that asks has to be enabled.
    for (TControlState* member : control->Form->Controls)
        member->Reset();
    // Reset writes Checked directly, so the cached radio group answers have to be recomputed.
    ++FRadioRevision;
    return true;
}

}
