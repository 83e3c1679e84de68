/*
 * Builds the form model from HTML, keeps it and copies it out as snapshots. Loading starts empty,
 * parses a temporary document and collects the forms before the controls, because a control looks
 * up its owner at once; then come hidden inputs from the script source, radio groups and scripts.
 * Two vectors own forms and controls, while the lookup maps, the forms' control lists and the
 * radio groups hold plain pointers into them. Nothing of the document is kept, so what is needed
 * later is copied. A revision counter tells when cached radio group answers are stale.
 */
#include "HtmlViewer/Forms/FormModel.h"

#include <algorithm>

#include "Core/Utf8.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Forms/FormValues.h"
#include "HtmlViewer/Forms/ScriptEventRuntime.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

// Whether AHtml holds "<input", "<button", "<select" or "<textarea", ignoring ASCII case:
// one pass over the document's "<" instead of a search of the whole document per name
// (a long mail's load made four of them on the window's thread).
bool MayHoldFormControl(std::string_view AHtml)
{
    static constexpr std::string_view Names[] = { "input", "button", "select", "textarea" };
    for (size_t at = AHtml.find('<'); at != std::string_view::npos; at = AHtml.find('<', at + 1)) {
        // Most tags begin with another letter than the names do (bit 0x20 folds only a
        // letter's case onto these four).
        const char first = at + 1 < AHtml.size() ? static_cast<char>(AHtml[at + 1] | 0x20) : '\0';
        // A "<" at the very end has given '\0' and is passed over here.
        if (first != 'i' && first != 'b' && first != 's' && first != 't')
            continue;
        const std::string_view rest = AHtml.substr(at + 1);
        // Only the beginning is compared, so "<inputs" matches as well; that costs a parse but
        // cannot lose a control.
        for (std::string_view name : Names)
            if (Velmora::Core::AsciiStartsWithIgnoreCase(rest, name))
                return true;
    }
    return false;
}

// An attribute as a non-negative integer, else -1.
int32_t ReadLengthAttribute(const THtmlNode* ANode, std::string_view AName)
{
    int value = 0;
    // "0" is a real limit and returns 0, while a missing attribute, "abc" and "-5" all give -1.
    if (!ANode->Attributes.Has(AName) || !TryStrToIntInvariant(ANode->Attr(AName), value) || value < 0)
        return -1;
    return value;
}

// Fills the list in document order. An option's position in it is the index that the selection
// methods and the snapshots use.
void CollectSelectOptions(const THtmlNode* ASelect, std::vector<THtmlViewerFormState::TOptionState>& AOptions)
{
    struct TPending {
        const THtmlNode* Node;
        bool Disabled;
        std::string GroupLabel;
    };
    std::vector<TPending> pending;
    // Pushed in reverse, as the stack hands out its last entry first.
    for (int i = ASelect->Children.Count() - 1; i >= 0; --i)
        pending.push_back({ ASelect->Children[i], false, {} });
    while (!pending.empty()) {
        TPending entry = std::move(pending.back());
        pending.pop_back();
        const THtmlNode* node = entry.Node;
        bool disabled = entry.Disabled;
        std::string label = std::move(entry.GroupLabel);
        if (node->IsTag("option")) {
            THtmlViewerFormState::TOptionState option;
            option.Text = std::string(CssTrim(GetNodeTextContent(node)));
            // An explicit empty value stays empty; only a missing attribute falls back to the
            // text. An option reading "Red" without a value gets "Red".
            option.Value = node->Attributes.Has("value") ? node->Attr("value") : option.Text;
            option.GroupLabel = label;
            option.Disabled = disabled || node->Attributes.Has("disabled");
            // The default is kept apart so that Reset can restore it after the user has changed
            // the selection.
            option.Selected = option.DefaultSelected = node->Attributes.Has("selected");
            // Tested before the option is added, so an empty list means this is the first one. An
            // option inside an optgroup fails the parent test.
            option.PlaceholderLabel = AOptions.empty() && option.Value.empty() && node->Parent == ASelect;
            AOptions.push_back(std::move(option));
            continue;
        }
        if (node->IsTag("optgroup")) {
            // The disabled state adds up on the way down, whereas the label of an inner group
            // replaces that of the outer one.
            disabled = disabled || node->Attributes.Has("disabled");
            label = node->Attr("label");
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.push_back({ node->Children[i], disabled, label });
    }
}

// "action", U+0001, "method": how a displayed form finds its script-source twin.
std::string SourceFormKey(std::string_view AAction, std::string_view AMethod)
{
    // The separator keeps the two parts apart, so "a" with "bc" differs from "ab" with "c". "
    // /Login " with "POST" gives "/login", U+0001, "post".
    return AsciiLower(CssTrim(AAction)) + '\x01' + AsciiLower(CssTrim(AMethod));
}

}

// ---- Control state ----------------------------------------------------------------------

void THtmlViewerFormState::TControlState::NormalizeSelection()
{
    // A multiple select may hold any number of selected options, so there is nothing to settle.
    if (Multiple)
        return;
    int32_t keep = -1;
    // Runs backwards, so the last enabled selected option wins: with options 1 and 2 both marked,
    // 2 is kept.
    for (int32_t i = static_cast<int32_t>(Options.size()) - 1; i >= 0 && keep < 0; --i)
        if (Options[i].Selected && !Options[i].Disabled)
            keep = i;
    // A single select without a usable selected option takes its first enabled one. If there is
    // none, this stays -1 and the loop below deselects everything.
    if (keep < 0)
        keep = FindEnabledOption(0, +1);
    for (int32_t i = 0; i < static_cast<int32_t>(Options.size()); ++i)
        Options[i].Selected = i == keep;
}

void THtmlViewerFormState::TControlState::ResetActiveOption()
{
    TopOptionIndex = 0;
    int32_t active = -1;
    // Searches forwards, so a multiple select starts at its topmost selection.
    for (int32_t i = 0; i < static_cast<int32_t>(Options.size()) && active < 0; ++i)
        if (Options[i].Selected && !Options[i].Disabled)
            active = i;
    if (active < 0)
        active = FindEnabledOption(0, +1);
    // Both are -1 when the list is empty or no option is enabled; code that indexes with them has
    // to test for that.
    ActiveOptionIndex = SelectionAnchorIndex = active;
}

int32_t THtmlViewerFormState::TControlState::FindEnabledOption(int32_t AStart, int ADirection) const
{
    const int32_t count = static_cast<int32_t>(Options.size());
    // Without options the upper bound below would be -1, and std::clamp requires the lower bound
    // not to exceed the upper.
    if (count == 0)
        return -1;
    // Searches one way only and does not wrap. With 5 options, a start of 7 becomes 4; if option 4
    // is disabled and the direction is +1, the result is -1.
    for (int32_t i = std::clamp(AStart, 0, count - 1); i >= 0 && i < count; i += ADirection)
        if (!Options[i].Disabled)
            return i;
    return -1;
}

void THtmlViewerFormState::TControlState::ScrollActiveOptionIntoView()
{
    if (ActiveOptionIndex == -1)
        return;
    // Scrolls no further than needed. With 4 visible rows, top 0 and active option 5, the top
    // becomes 5 - 4 + 1 = 2, so rows 2 to 5 show.
    if (ActiveOptionIndex < TopOptionIndex)
        TopOptionIndex = ActiveOptionIndex;
    else if (ActiveOptionIndex >= TopOptionIndex + VisibleOptionCount)
        TopOptionIndex = ActiveOptionIndex - VisibleOptionCount + 1;
    // Keeps the last page full: 10 options in 4 rows allow a top of at most 6. With fewer options
    // than rows the top is 0.
    TopOptionIndex = std::clamp(TopOptionIndex, 0, std::max(0, static_cast<int32_t>(Options.size()) - VisibleOptionCount));
}

// ---- Form state -------------------------------------------------------------------------

THtmlViewerFormState::THtmlViewerFormState()
    : FScriptEventRuntime(std::make_unique<THtmlViewerJavaScriptEventRuntime>())
{
}

// Defined in this file, where ScriptEventRuntime.h is included, because destroying the runtime
// through its unique_ptr needs the complete type.
THtmlViewerFormState::~THtmlViewerFormState() = default;

THtmlViewerFormState::TControlState* THtmlViewerFormState::FindControl(uint64_t ANodeId) const
{
    // Id 0 stands for "no node" and never finds a control; snapshots use the same value for a
    // control without a form.
    if (ANodeId == 0)
        return nullptr;
    auto found = FControlsByNodeId.find(ANodeId);
    return found == FControlsByNodeId.end() ? nullptr : found->second;
}

THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::FindForm(uint64_t ANodeId) const
{
    auto found = FFormsByNodeId.find(ANodeId);
    return ANodeId == 0 || found == FFormsByNodeId.end() ? nullptr : found->second;
}

void THtmlViewerFormState::Clear()
{
    FScriptEventRuntime->Clear();
    // The maps and groups point into the two owning vectors, so they are emptied before the
    // controls and forms are destroyed.
    FControlsByNodeId.clear();
    FFormsByNodeId.clear();
    FFormsById.clear();
    FRadioGroups.clear();
    FControls.clear();
    FForms.clear();
    ++FRadioRevision;
}

void THtmlViewerFormState::SetScriptEventsEnabled(bool AValue)
{
    FScriptEventsEnabled = AValue;
    // Switching off drops the loaded scripts. Switching on only sets the flag; scripts are loaded
    // by the next LoadHtml.
    if (!AValue)
        FScriptEventRuntime->Clear();
}

void THtmlViewerFormState::LoadHtml(std::string_view AHtml, std::string_view AScriptSourceHtml)
{
    // 1-2. Start empty; documents that cannot hold a control are not parsed unless their
    // scripts are to be loaded.
    Clear();
    if (CssTrim(AHtml).empty())
        return;
    if (!FScriptEventsEnabled && !MayHoldFormControl(AHtml))
        return;
    // 3.
    std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(AHtml);
    if (!document || document->Root() == nullptr)
        return;
    // 4-6.
    CollectForms(document->Root());
    // Has to follow CollectForms: a control's form attribute may name a form that stands later in
    // the document.
    CollectControls(document->Root());
    if (!AScriptSourceHtml.empty() && AScriptSourceHtml != AHtml)
        MergeHiddenControlsFromSource(AScriptSourceHtml);
    // Comes after each control has its owner, because the owner is part of a radio group's key.
    BuildRadioGroups();
    // 7. The scripts, and the custom validity messages they set while loading.
    if (FScriptEventsEnabled) {
        // The scripts come from the source text when one is given, but run against the displayed
        // document. This has to happen while that document is still alive.
        FScriptEventRuntime->LoadDocument(AScriptSourceHtml.empty() ? AHtml : AScriptSourceHtml, document->Root());
        const int64_t count = FScriptEventRuntime->StartupDispatchCount();
        // The 64-bit counter lets the limit be tested before the index is narrowed to 32 bits.
        for (int64_t i = 0; i < count && i <= INT32_MAX; ++i) {
            THtmlViewerDomEventResult result;
            if (FScriptEventRuntime->TryGetStartupDispatch(static_cast<int32_t>(i), result))
                ApplyCustomValidityChanges(result);
        }
    }
    // 8. The parsed document goes with `document`.
}

void THtmlViewerFormState::CollectForms(THtmlNode* ARoot)
{
    WalkPreOrder(ARoot, [&](THtmlNode* ANode) {
        if (!ANode->IsTag("form"))
            return true;
        auto form = std::make_unique<TFormDefinition>();
        form->NodeId = ANode->NodeId;
        form->Id = ANode->Attr("id");
        form->Action = ANode->Attr("action");
        form->Method = AsciiLower(ANode->Attr("method"));
        form->Encoding = AsciiLower(ANode->Attr("enctype"));
        form->Target = ANode->Attr("target");
        form->NoValidate = ANode->Attributes.Has("novalidate");
        // The form object stays where it is when its unique_ptr moves into FForms or that vector
        // grows, so this pointer remains valid until Clear.
        FFormsByNodeId[form->NodeId] = form.get();
        // emplace does not overwrite, so of several forms with the same id the first one is found.
        if (!form->Id.empty())
            FFormsById.emplace(AsciiLower(form->Id), form.get());
        FForms.push_back(std::move(form));
        return true;
    });
}

THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::ResolveFormOwner(const THtmlNode* AControl) const
{
    std::string formId = AsciiLower(AControl->Attr("form"));
    if (!formId.empty()) {
        auto found = FFormsById.find(formId);
        // An id that matches no form leaves the control without an owner, even if it stands inside
        // another form.
        return found == FFormsById.end() ? nullptr : found->second;
    }
    // Climbs from the parent, so the nearest enclosing form wins.
    for (const THtmlNode* node = AControl->Parent; node != nullptr; node = node->Parent)
        if (node->IsTag("form"))
            if (TFormDefinition* form = FindForm(node->NodeId))
                return form;
    return nullptr;
}

void THtmlViewerFormState::AddControl(std::unique_ptr<TControlState> AControl)
{
    // Taken before the move below, which leaves AControl empty.
    TControlState* control = AControl.get();
    FControlsByNodeId[control->NodeId] = control;
    if (control->Form != nullptr)
        control->Form->Controls.push_back(control);
    FControls.push_back(std::move(AControl));
}

void THtmlViewerFormState::CollectControls(THtmlNode* ARoot)
{
    // The walk adds controls in tree order, and that is the order in which the first and the
    // adjacent control are looked for.
    WalkPreOrder(ARoot, [&](THtmlNode* ANode) {
        const THtmlViewerFormControlKind kind = GetFormControlKind(ANode);
        if (kind == hfckNone)
            return true;
        auto control = std::make_unique<TControlState>();
        // 1.
        control->NodeId = ANode->NodeId;
        control->Form = ResolveFormOwner(ANode);
        control->Kind = kind;
        control->InputType = GetFormControlTypeName(ANode);
        control->Name = ANode->Attr("name");
        // The display text at load time. Buttons go on showing it, and a file control does while
        // no file is chosen.
        control->Caption = GetFormControlDisplayText(ANode);
        control->Placeholder = ANode->Attr("placeholder");
        control->Accept = ANode->Attr("accept");
        control->DirName = ANode->Attr("dirname");
        // 2-4.
        control->Disabled = IsFormControlDisabled(ANode);
        control->ReadOnly = ANode->Attributes.Has("readonly") && IsFormEditableType(control->InputType);
        control->Multiple = ANode->Attributes.Has("multiple");
        if (kind == hfckSelect)
            control->VisibleOptionCount = GetSelectVisibleRowCount(ANode);
        // 5-7.
        control->Required = ANode->Attributes.Has("required");
        control->Pattern = ANode->Attr("pattern");
        // Records presence separately, since an attribute that is there but empty reads the same
        // as a missing one. The formaction, formmethod, formenctype and formtarget flags below do
        // likewise.
        control->PatternSpecified = ANode->Attributes.Has("pattern");
        control->MinValue = ANode->Attr("min");
        control->MaxValue = ANode->Attr("max");
        control->Step = ANode->Attr("step");
        control->MinLength = ReadLengthAttribute(ANode, "minlength");
        control->MaxLength = ReadLengthAttribute(ANode, "maxlength");
        control->FormAction = ANode->Attr("formaction");
        control->FormActionSpecified = ANode->Attributes.Has("formaction");
        control->FormMethod = AsciiLower(ANode->Attr("formmethod"));
        control->FormMethodSpecified = ANode->Attributes.Has("formmethod");
        control->FormEncoding = AsciiLower(ANode->Attr("formenctype"));
        control->FormEncodingSpecified = ANode->Attributes.Has("formenctype");
        control->FormTarget = ANode->Attr("formtarget");
        control->FormTargetSpecified = ANode->Attributes.Has("formtarget");
        control->FormNoValidate = ANode->Attributes.Has("formnovalidate");
        // 8-9.
        control->Checked = control->DefaultChecked = ANode->Attributes.Has("checked");
        control->Switch = kind == hfckCheckbox
            && (ANode->Attributes.Has("switch") || FastSameText(ANode->Attr("role"), "switch"));
        // 10-11.
        switch (kind) {
        // A file control takes no default from the markup, so its value attribute is ignored.
        case hfckFile:
            break;
        case hfckTextarea:
            control->DefaultValue = GetNodeTextContent(ANode);
            break;
        case hfckSelect:
            CollectSelectOptions(ANode, control->Options);
            // The selection has to be settled first, because the active option is picked from it.
            control->NormalizeSelection();
            control->ResetActiveOption();
            break;
        case hfckCheckbox:
        case hfckRadio:
            // Without a value attribute the value is "on"; an explicit empty one stays empty.
            control->DefaultValue = ANode->Attributes.Has("value") ? ANode->Attr("value") : "on";
            break;
        default:
            control->DefaultValue = ANode->Attr("value");
            break;
        }
        // Depends on the type, limits and multiple flag read above. Being applied to the default,
        // it also holds for what Reset restores.
        if (kind == hfckText || kind == hfckPassword)
            control->DefaultValue = SanitizeFormValue(control->InputType, control->DefaultValue, control->MinValue,
                control->MaxValue, control->Multiple);
        // 12-13.
        control->Value = control->EditValue = control->CommittedEditValue = control->DefaultValue;
        // Gives up ownership, so the control must be complete by now.
        AddControl(std::move(control));
        return true;
    });
}

void THtmlViewerFormState::BuildRadioGroups()
{
    std::unordered_map<const TFormDefinition*, std::unordered_map<std::string, TRadioGroup*>> groups;
    for (const std::unique_ptr<TControlState>& control : FControls) {
        if (control->Kind != hfckRadio)
            continue;
        // A reference into the map: a new key starts as null, and the group created below is
        // stored in the map through it. Names are compared without ASCII case, and radios outside
        // any form share the null owner.
        TRadioGroup*& group = groups[control->Form][AsciiLower(control->Name)];
        if (group == nullptr) {
            FRadioGroups.push_back(std::make_unique<TRadioGroup>());
            group = FRadioGroups.back().get();
        }
        group->Members.push_back(control.get());
        group->AnyEnabledRequired = group->AnyEnabledRequired || (control->Required && !control->Disabled);
        control->RadioGroup = group;
    }
}

bool THtmlViewerFormState::RadioGroupHasEnabledChecked(const TRadioGroup& AGroup) const
{
    // The answer is worked out once per revision and then reused. Code that changes the Checked
    // state of a radio has to advance FRadioRevision, or the old answer would be returned.
    if (AGroup.CheckedRevision != FRadioRevision) {
        AGroup.AnyEnabledChecked = false;
        for (const TControlState* member : AGroup.Members)
            AGroup.AnyEnabledChecked = AGroup.AnyEnabledChecked || (member->Checked && !member->Disabled);
        AGroup.CheckedRevision = FRadioRevision;
    }
    return AGroup.AnyEnabledChecked;
}

void THtmlViewerFormState::MergeHiddenControlsFromSource(std::string_view AScriptSourceHtml)
{
    if (FForms.empty())
        return;
    std::unique_ptr<THtmlDomDocument> source = THtmlDomDocument::Parse(AScriptSourceHtml);
    if (!source || source->Root() == nullptr)
        return;
    struct TSourceHidden {
        std::string Name;
        std::string Value;
    };
    struct TSourceForm {
        std::string Key;
        std::vector<TSourceHidden> Hidden;
    };
    std::vector<TSourceForm> sourceForms;
    // Both maps hold positions and not pointers, because sourceForms may move its elements while
    // it grows.
    std::unordered_map<const THtmlNode*, size_t> formByNode;
    std::unordered_map<std::string, size_t> formById;
    WalkPreOrder(source->Root(), [&](THtmlNode* ANode) {
        if (ANode->IsTag("form")) {
            formByNode[ANode] = sourceForms.size();
            std::string id = AsciiLower(ANode->Attr("id"));
            if (!id.empty())
                formById.emplace(std::move(id), sourceForms.size());
            sourceForms.push_back({ SourceFormKey(ANode->Attr("action"), ANode->Attr("method")), {} });
        }
        return true;
    });
    // A second walk, after all source forms are known, so that an input may name a form further
    // down.
    WalkPreOrder(source->Root(), [&](THtmlNode* ANode) {
        if (GetFormControlKind(ANode) != hfckHidden || ANode->Attr("name").empty())
            return true;
        // SIZE_MAX means no owner. It remains so for an unknown form id, without trying the
        // ancestors, and such an input is left out.
        size_t owner = SIZE_MAX;
        std::string formId = AsciiLower(ANode->Attr("form"));
        if (!formId.empty()) {
            auto found = formById.find(formId);
            if (found != formById.end())
                owner = found->second;
        } else {
            for (const THtmlNode* node = ANode->Parent; node != nullptr && owner == SIZE_MAX; node = node->Parent) {
                auto found = formByNode.find(node);
                if (found != formByNode.end())
                    owner = found->second;
            }
        }
        if (owner != SIZE_MAX)
            sourceForms[owner].Hidden.push_back({ ANode->Attr("name"), ANode->Attr("value") });
        return true;
    });
    // The n-th displayed form with a key takes the hidden inputs of the n-th source form
    // with that key.
    std::unordered_map<std::string, size_t> seenKeys;
    uint64_t nextId = MergedHiddenControlNodeIdBase;
    for (const std::unique_ptr<TFormDefinition>& form : FForms) {
        std::string key = SourceFormKey(form->Action, form->Method);
        // Holds how many displayed forms with this key came before this one, and counts this one
        // for the next.
        size_t earlier = seenKeys[key]++;
        const TSourceForm* match = nullptr;
        // The count goes down only when the key matches. For the second displayed form it starts
        // at 1: the first match lowers it to 0, and the second one is taken.
        for (const TSourceForm& candidate : sourceForms)
            if (candidate.Key == key && earlier-- == 0) {
                match = &candidate;
                break;
            }
        if (match == nullptr)
            continue;
        for (const TSourceHidden& hidden : match->Hidden) {
            // A displayed hidden input keeps its own value. Inputs added by this loop are found
            // here too, so a name repeated in the source form is added once.
            bool present = std::any_of(form->Controls.begin(), form->Controls.end(), [&](const TControlState* AControl) {
                return AControl->Kind == hfckHidden && AControl->Name == hidden.Name;
            });
            if (present)
                continue;
            // Node ids have to be unique for the lookup, so ids already in use are passed over,
            // including the one given out last.
            while (FControlsByNodeId.contains(nextId))
                ++nextId;
            auto control = std::make_unique<TControlState>();
            control->NodeId = nextId;
            control->Form = form.get();
            control->Kind = hfckHidden;
            control->InputType = "hidden";
            control->Name = hidden.Name;
            // All four texts start equal, so Reset restores the merged value.
            control->DefaultValue = control->Value = control->EditValue = control->CommittedEditValue = hidden.Value;
            AddControl(std::move(control));
        }
    }
}

// ---- Snapshots --------------------------------------------------------------------------

void THtmlViewerFormState::FillSnapshot(const TControlState& AControl, THtmlViewerFormControlSnapshot& ASnapshot) const
{
    ASnapshot.NodeId = AControl.NodeId;
    ASnapshot.FormNodeId = AControl.Form != nullptr ? AControl.Form->NodeId : 0;
    ASnapshot.Kind = AControl.Kind;
    ASnapshot.InputType = AControl.InputType;
    ASnapshot.Name = AControl.Name;
    ASnapshot.Value = AControl.Value;
    // Selection methods do not write the value of a select, so it is derived here: the first
    // selected option's value, or empty if none is selected.
    if (AControl.Kind == hfckSelect) {
        ASnapshot.Value.clear();
        for (const TOptionState& option : AControl.Options)
            if (option.Selected) {
                ASnapshot.Value = option.Value;
                break;
            }
    }
    ASnapshot.DisplayText = AControl.DisplayText();
    ASnapshot.EditValue = AControl.EditValue;
    ASnapshot.Placeholder = AControl.Placeholder;
    ASnapshot.Checked = AControl.Checked;
    ASnapshot.Switch = AControl.Switch;
    ASnapshot.Disabled = AControl.Disabled;
    ASnapshot.ReadOnly = AControl.ReadOnly;
    ASnapshot.Multiple = AControl.Multiple;
    ASnapshot.Required = AControl.Required;
    ASnapshot.WillValidate = WillValidate(&AControl);
    // Worked out once; the valid flag and the message are both derived from this result and so
    // cannot disagree.
    ASnapshot.Validity = ComputeValidity(AControl);
    ASnapshot.Valid = ASnapshot.Validity == 0;
    ASnapshot.ValidationMessage = GetValidationMessage(AControl, ASnapshot.Validity);
    ASnapshot.Pattern = AControl.Pattern;
    ASnapshot.MinValue = AControl.MinValue;
    ASnapshot.MaxValue = AControl.MaxValue;
    ASnapshot.Step = AControl.Step;
    ASnapshot.MinLength = AControl.MinLength;
    ASnapshot.MaxLength = AControl.MaxLength;
    ASnapshot.Accept = AControl.Accept;
    ASnapshot.FileCount = static_cast<int32_t>(AControl.Files.size());
    ASnapshot.ListBox = AControl.IsListBox();
    ASnapshot.VisibleOptionCount = AControl.VisibleOptionCount;
    ASnapshot.TopOptionIndex = AControl.TopOptionIndex;
    ASnapshot.ActiveOptionIndex = AControl.ActiveOptionIndex;
    ASnapshot.Options.reserve(AControl.Options.size());
    // The stored position is the index that SelectOption and MoveSelectActiveOption expect.
    for (size_t i = 0; i < AControl.Options.size(); ++i) {
        const TOptionState& option = AControl.Options[i];
        ASnapshot.Options.push_back({ static_cast<int32_t>(i), option.Value, option.Text, option.GroupLabel,
            option.Selected, option.Disabled });
    }
}

bool THtmlViewerFormState::TryGetControl(uint64_t ANodeId, THtmlViewerFormControlSnapshot& ASnapshot) const
{
    // FillSnapshot appends options, so a reused snapshot has to be emptied first. On failure the
    // caller is left with an empty one.
    ASnapshot = {};
    const TControlState* control = FindControl(ANodeId);
    if (control == nullptr)
        return false;
    FillSnapshot(*control, ASnapshot);
    return true;
}

bool THtmlViewerFormState::IsEligibleForFocus(const TControlState& AControl) const
{
    // A read-only control remains eligible.
    return AControl.Kind != hfckHidden && !AControl.Disabled;
}

bool THtmlViewerFormState::TryGetFirstControl(THtmlViewerFormControlKinds AKinds,
    THtmlViewerFormControlSnapshot& ASnapshot) const
{
    ASnapshot = {};
    // AKinds has one bit per kind, and 0 accepts all of them. For hfckSelect, which is 12, the bit
    // is 1 << 12 = 4096.
    for (const std::unique_ptr<TControlState>& control : FControls)
        if (IsEligibleForFocus(*control) && (AKinds == 0 || (AKinds & (1u << control->Kind)) != 0)) {
            FillSnapshot(*control, ASnapshot);
            return true;
        }
    return false;
}

bool THtmlViewerFormState::TryGetAdjacentControl(uint64_t ANodeId, bool ABackwards,
    THtmlViewerFormControlSnapshot& ASnapshot) const
{
    ASnapshot = {};
    const int64_t count = static_cast<int64_t>(FControls.size());
    if (count == 0)
        return false;
    // Without a control of that id the walk starts just before the first control
    // (forwards) or just after the last one (backwards).
    int64_t position = ABackwards ? 0 : count - 1;
    if (const TControlState* start = FindControl(ANodeId)) {
        for (int64_t i = 0; i < count; ++i)
            if (FControls[static_cast<size_t>(i)].get() == start)
                position = i;
    }
    // Takes up to count steps, so the last one lands on the starting control; if that is the only
    // eligible one, it is returned itself.
    for (int64_t step = 0; step < count; ++step) {
        // Adding count avoids a negative remainder: backwards from 0 of 3 gives (0 - 1 + 3) % 3 =
        // 2.
        position = ABackwards ? (position - 1 + count) % count : (position + 1) % count;
        const TControlState& control = *FControls[static_cast<size_t>(position)];
        if (IsEligibleForFocus(control)) {
            FillSnapshot(control, ASnapshot);
            return true;
        }
    }
    return false;
}

// ---- Script hooks -----------------------------------------------------------------------

void THtmlViewerFormState::ApplyCustomValidityChanges(const THtmlViewerDomEventResult& AResult)
{
    for (const THtmlViewerDomCustomValidityChange& change : AResult.CustomValidityChanges)
        SetCustomValidity(change.TargetNodeId, change.MessageText);
}

bool THtmlViewerFormState::DispatchScriptEvent(std::string_view AEventType, uint64_t ATargetNodeId, bool ABubbles,
    bool ACancelable, THtmlViewerDomEventResult& AResult)
{
    AResult = {};
    if (!FScriptEventsEnabled)
        return false;
    if (!FScriptEventRuntime->DispatchEvent(AEventType, ATargetNodeId, ABubbles, ACancelable, AResult))
        return false;
    // Messages that handlers set are stored before the caller sees the result.
    ApplyCustomValidityChanges(AResult);
    return true;
}

int32_t THtmlViewerFormState::ScriptStartupDispatchCount() const
{
    if (!FScriptEventsEnabled)
        return 0;
    // Limited before narrowing, as the runtime counts in 64 bits while callers index with 32.
    return static_cast<int32_t>(std::min<int64_t>(FScriptEventRuntime->StartupDispatchCount(), INT32_MAX));
}

bool THtmlViewerFormState::TryGetScriptStartupDispatch(int32_t AIndex, THtmlViewerDomEventResult& AResult) const
{
    AResult = {};
    // Only reads the stored result; its validity messages were already applied by LoadHtml.
    return FScriptEventsEnabled && FScriptEventRuntime->TryGetStartupDispatch(AIndex, AResult);
}

void THtmlViewerFormState::DispatchControlEvent(const TControlState& AControl, std::string_view AEventType)
{
    THtmlViewerDomEventResult ignored;
    // Sent as bubbling and not cancelable, so the result can be dropped; validity messages have
    // been applied by then.
    DispatchScriptEvent(AEventType, AControl.NodeId, true, false, ignored);
}

void THtmlViewerFormState::DispatchInputAndChange(const TControlState& AControl)
{
    // "input" goes first and "change" second, both after the control has its new state.
    DispatchControlEvent(AControl, "input");
    DispatchControlEvent(AControl, "change");
}

}
