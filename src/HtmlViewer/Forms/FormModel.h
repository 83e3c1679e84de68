#pragma once

// The forms of one displayed document: which forms exist, which controls belong to
// which form, what each control holds (value, text being edited, checked state, chosen
// options and files) and how it is constrained. The viewer's viewport owns one form
// state for its whole life, loads it for every shown document and asks it for snapshots
// to paint, focus and edit controls.
//
// The state keeps no document tree: LoadHtml parses the HTML, builds records keyed by
// node id and frees the parse. Node ids are stable when the same HTML is parsed again,
// so the ids that the viewer's document, the layout and the scene carry name the same
// controls here.
//
// Areas: loading and snapshots (FormModel.cpp), interaction (FormInteraction.cpp),
// validation (FormValidation.cpp), submissions (FormSubmission.cpp). Only the viewer's
// thread uses a form state; nothing is locked. No operation raises on bad input.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Forms/FormRecords.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlViewerJavaScriptEventRuntime;
struct THtmlViewerDomEventResult;

class THtmlViewerFormState {
public:
    struct TControlState;

    // One form element.
    struct TFormDefinition {
        uint64_t NodeId = 0;
        std::string Id;
        std::string Action;
        std::string Method;   // trimmed, lower-cased
        std::string Encoding; // trimmed, lower-cased
        std::string Target;
        bool NoValidate = false;
        // In document order; the state's FControls owns them.
        std::vector<TControlState*> Controls;
    };

    // One option of a select.
    struct TOptionState {
        std::string Value;
        std::string Text;
        std::string GroupLabel;
        bool Selected = false;
        bool DefaultSelected = false;
        bool Disabled = false;
        // The first option, with an empty value, directly below the select.
        bool PlaceholderLabel = false;
    };

    // The radios of one form whose names are equal under ASCII case folding (no form
    // counts as one form), built at load time so that a group is walked, not every
    // control. Whether an enabled member is checked is remembered until a radio's
    // checked state changes anywhere (FRadioRevision).
    struct TRadioGroup {
        std::vector<TControlState*> Members;
        bool AnyEnabledRequired = false;
        mutable uint64_t CheckedRevision = UINT64_MAX;
        mutable bool AnyEnabledChecked = false;
    };

    // One control.
    struct TControlState {
        uint64_t NodeId = 0;
        TFormDefinition* Form = nullptr;
        THtmlViewerFormControlKind Kind = hfckNone;
        std::string InputType;
        std::string Name;
        // The control's text as loaded: shown by buttons and by a file control without files.
        std::string Caption;
        std::string CommittedEditValue;
        std::string Value;
        std::string EditValue;
        std::string DefaultValue;
        std::string Placeholder;
        std::string Accept;
        std::string DirName;
        bool Checked = false;
        bool DefaultChecked = false;
        bool Switch = false;
        bool Disabled = false;
        bool ReadOnly = false;
        bool Multiple = false;
        int32_t VisibleOptionCount = 1;
        int32_t TopOptionIndex = 0;
        int32_t ActiveOptionIndex = -1;
        int32_t SelectionAnchorIndex = -1;
        bool Required = false;
        std::string Pattern;
        bool PatternSpecified = false;
        std::string MinValue;
        std::string MaxValue;
        std::string Step;
        int32_t MinLength = -1;
        int32_t MaxLength = -1;
        bool DirtyValue = false;
        bool BadInput = false;
        std::string CustomValidityMessage;
        std::string FormAction;
        bool FormActionSpecified = false;
        std::string FormMethod;
        bool FormMethodSpecified = false;
        std::string FormEncoding;
        bool FormEncodingSpecified = false;
        std::string FormTarget;
        bool FormTargetSpecified = false;
        bool FormNoValidate = false;
        std::vector<THtmlViewerFormFile> Files;
        std::vector<TOptionState> Options;
        // Radios only.
        TRadioGroup* RadioGroup = nullptr;

        // The text painted inside the control.
        std::string DisplayText() const;
        // Back to the loaded state; a custom validity message stays.
        void Reset();
        // A single select keeps its last enabled selected option, else selects the first
        // enabled one; every other option is unselected.
        void NormalizeSelection();
        // Top row 0; active option and anchor on the first enabled selected option, else
        // the first enabled option, else none.
        void ResetActiveOption();
        // From AStart (clamped into the list) in ADirection (+1 or -1): the first
        // enabled option, or -1.
        int32_t FindEnabledOption(int32_t AStart, int ADirection) const;
        void ScrollActiveOptionIntoView();
        bool IsListBox() const { return Kind == hfckSelect && (Multiple || VisibleOptionCount > 1); }
    };

    THtmlViewerFormState();
    ~THtmlViewerFormState();
    THtmlViewerFormState(const THtmlViewerFormState&) = delete;
    THtmlViewerFormState& operator=(const THtmlViewerFormState&) = delete;

    // ---- Model ----
    // Drops all controls and forms and the script runtime's document.
    void Clear();
    // Switching script events off also clears the script runtime.
    void SetScriptEventsEnabled(bool AValue);
    bool ScriptEventsEnabled() const { return FScriptEventsEnabled; }
    // Rebuilds forms and controls from the displayed HTML. AScriptSourceHtml is the HTML
    // the document's scripts were written for (before display preparation), or empty;
    // hidden inputs it has and the displayed forms lack are merged in.
    void LoadHtml(std::string_view AHtml, std::string_view AScriptSourceHtml);
    // Controls, merged hidden ones included.
    int32_t ControlCount() const { return static_cast<int32_t>(FControls.size()); }
    bool TryGetControl(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
    // The first enabled, not hidden control whose kind is in AKinds (empty: any kind).
    bool TryGetFirstControl(THtmlViewerFormControlKinds AKinds, THtmlViewerFormControlSnapshot& ASnapshot) const;
    // The next (or previous) enabled, not hidden control, wrapping around; from a node id
    // that names no control, the first (or last) one.
    bool TryGetAdjacentControl(uint64_t ANodeId, bool ABackwards, THtmlViewerFormControlSnapshot& ASnapshot) const;
    bool DispatchScriptEvent(std::string_view AEventType, uint64_t ATargetNodeId, bool ABubbles, bool ACancelable,
        THtmlViewerDomEventResult& AResult);
    int32_t ScriptStartupDispatchCount() const;
    bool TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const;
    THtmlViewerJavaScriptEventRuntime& ScriptEventRuntime() { return *FScriptEventRuntime; }

    // ---- Interaction: true when the operation applied ----
    bool ActivateControl(uint64_t ANodeId, THtmlViewerFormActivation& AActivation);
    bool SelectOption(uint64_t ANodeId, int32_t AOptionIndex, bool AToggle, bool AExtend, bool AAdditive);
    bool NavigateSelect(uint64_t ANodeId, THtmlViewerFormSelectNavigation ANavigation, bool AExtend,
        bool APreserveSelection);
    bool ToggleActiveSelectOption(uint64_t ANodeId);
    bool MoveSelectActiveOption(uint64_t ANodeId, int32_t AOptionIndex);
    bool SelectAllOptions(uint64_t ANodeId);
    bool SetControlValue(uint64_t ANodeId, std::string_view AValue);
    bool AppendControlText(uint64_t ANodeId, std::string_view AText);
    bool DeleteLastControlCharacter(uint64_t ANodeId);
    bool CommitControlChange(uint64_t ANodeId);
    bool SetControlFiles(uint64_t ANodeId, const std::vector<THtmlViewerFormFile>& AFiles);
    bool SetControlFile(uint64_t ANodeId, std::string_view AFileName, std::string_view AContentType,
        std::string_view AData);
    bool ResetFormForControl(uint64_t ANodeId);

    // ---- Validation ----
    bool SetCustomValidity(uint64_t ANodeId, std::string_view AMessage);
    // The form is that of the control with the node id, else the form element with it.
    bool TryGetFirstInvalidControl(uint64_t AControlNodeId, THtmlViewerFormControlSnapshot& ASnapshot) const;
    std::vector<THtmlViewerFormControlSnapshot> GetInvalidControls(uint64_t AControlNodeId) const;

    // ---- Submission (built only; nothing is sent) ----
    // AControlNodeId names a control of the form (a submit or image button submits as
    // itself) or a form element. AImageX/AImageY: the pointer inside an image button.
    bool BuildSubmission(uint64_t AControlNodeId, std::string_view ACurrentUrl, THtmlViewerFormSubmission& ASubmission,
        int32_t AImageX = 0, int32_t AImageY = 0) const;
    // Enter pressed in the field AControlNodeId.
    bool BuildImplicitSubmission(uint64_t AControlNodeId, std::string_view ACurrentUrl,
        THtmlViewerFormSubmission& ASubmission) const;

private:
    TControlState* FindControl(uint64_t ANodeId) const;
    TFormDefinition* FindForm(uint64_t ANodeId) const;
    void CollectForms(THtmlNode* ARoot);
    void CollectControls(THtmlNode* ARoot);
    TFormDefinition* ResolveFormOwner(const THtmlNode* AControl) const;
    void MergeHiddenControlsFromSource(std::string_view AScriptSourceHtml);
    void AddControl(std::unique_ptr<TControlState> AControl);
    void BuildRadioGroups();
    bool RadioGroupHasEnabledChecked(const TRadioGroup& AGroup) const;
    void FillSnapshot(const TControlState& AControl, THtmlViewerFormControlSnapshot& ASnapshot) const;
    void ApplyCustomValidityChanges(const THtmlViewerDomEventResult& AResult);
    // "input" and "change" (or one of them) at the control, results unused.
    void DispatchControlEvent(const TControlState& AControl, std::string_view AEventType);
    void DispatchInputAndChange(const TControlState& AControl);
    bool IsEligibleForFocus(const TControlState& AControl) const;

    // Validation.
    bool WillValidate(const TControlState* AControl) const;
    THtmlViewerFormValidity ComputeValidity(const TControlState& AControl) const;
    std::string GetValidationMessage(const TControlState& AControl, THtmlViewerFormValidity AValidity) const;
    bool IsControlValid(const TControlState& AControl) const { return ComputeValidity(AControl) == 0; }
    TFormDefinition* ResolveValidationForm(uint64_t AControlNodeId) const;
    const TControlState* FirstInvalidControl(const TFormDefinition& AForm) const;

    // Submission.
    std::vector<THtmlViewerFormEntry> BuildEntryList(const TFormDefinition& AForm, const TControlState* ASubmitter,
        int32_t AImageX, int32_t AImageY) const;

    std::vector<std::unique_ptr<TControlState>> FControls;
    std::unordered_map<uint64_t, TControlState*> FControlsByNodeId;
    std::vector<std::unique_ptr<TFormDefinition>> FForms;
    // Lower-cased id: the first form in document order with it.
    std::unordered_map<std::string, TFormDefinition*> FFormsById;
    std::unordered_map<uint64_t, TFormDefinition*> FFormsByNodeId;
    bool FScriptEventsEnabled = false;
    std::unique_ptr<THtmlViewerJavaScriptEventRuntime> FScriptEventRuntime;
    std::vector<std::unique_ptr<TRadioGroup>> FRadioGroups;
    // Raised whenever a radio's checked state may have changed.
    uint64_t FRadioRevision = 0;
};

// Node ids of hidden controls merged from the script source start here.
inline constexpr uint64_t MergedHiddenControlNodeIdBase = 0x7F00000000000000ULL;

}
