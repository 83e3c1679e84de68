// Constraint validation of form controls: which controls take part, the validity flags
// of a control's current state, the English message of the first flag, custom messages
// set by scripts, and the invalid controls of a form. Nothing is cached: validity
// follows the control state at the moment of the call (every snapshot computes it).

#include "HtmlViewer/Forms/FormValidation.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>

#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Forms/FormValues.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

using TControlState = THtmlViewerFormState::TControlState;

// One compiled pattern with its match state; Code is null for a pattern that did not
// compile (remembered so that painting does not compile it again and again).
struct TCompiledFormPattern {
    pcre2_code* Code = nullptr;
    pcre2_match_data* Data = nullptr;
    pcre2_match_context* Context = nullptr;
    // The last value tested and its answer: every snapshot (every paint) asks again for
    // unchanged values, and a value that runs into the limits should cost that once.
    bool HasLast = false;
    std::string LastValue;
    bool LastMatches = false;

    TCompiledFormPattern() = default;
    TCompiledFormPattern(const TCompiledFormPattern&) = delete;
    TCompiledFormPattern& operator=(const TCompiledFormPattern&) = delete;
    ~TCompiledFormPattern()
    {
        pcre2_match_data_free(Data);
        pcre2_match_context_free(Context);
        pcre2_code_free(Code);
    }
};

std::unique_ptr<TCompiledFormPattern> CompileFormPattern(std::string_view APattern)
{
    auto compiled = std::make_unique<TCompiledFormPattern>();
    if (APattern.size() > MaxFormPatternLength)
        return compiled;
    const std::string anchored = "^(?:" + std::string(APattern) + ")$";
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    compiled->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(anchored.data()), anchored.size(),
        PCRE2_UTF | PCRE2_DOTALL, &errorCode, &errorOffset, nullptr);
    if (compiled->Code == nullptr)
        return compiled;
    pcre2_jit_compile(compiled->Code, PCRE2_JIT_COMPLETE);
    compiled->Data = pcre2_match_data_create_from_pattern(compiled->Code, nullptr);
    compiled->Context = pcre2_match_context_create(nullptr);
    // The engine's limits for every expression that runs on mail.
    pcre2_set_match_limit(compiled->Context, RegExMatchLimit);
    pcre2_set_depth_limit(compiled->Context, RegExDepthLimit);
    pcre2_set_heap_limit(compiled->Context, RegExHeapLimitKiB);
    return compiled;
}

// The calling thread's compiled patterns, emptied when it holds this many.
constexpr size_t FormPatternCacheMaxKeys = 256;

TCompiledFormPattern& CachedFormPattern(std::string_view APattern)
{
    thread_local std::unordered_map<std::string, std::unique_ptr<TCompiledFormPattern>> cache;
    auto found = cache.find(std::string(APattern));
    if (found != cache.end())
        return *found->second;
    if (cache.size() >= FormPatternCacheMaxKeys)
        cache.clear();
    return *cache.emplace(std::string(APattern), CompileFormPattern(APattern)).first->second;
}

// Step base of a week control without a valid minimum: Monday 29 December 1969.
constexpr double DefaultWeekStepBase = -259200000.0;

}

bool MatchesFormPattern(std::string_view AValue, std::string_view APattern)
{
    TCompiledFormPattern& pattern = CachedFormPattern(APattern);
    if (pattern.Code == nullptr)
        return true;
    if (pattern.HasLast && pattern.LastValue == AValue)
        return pattern.LastMatches;
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(AValue.data());
    int rc = pcre2_match(pattern.Code, subject, AValue.size(), 0, 0, pattern.Data, pattern.Context);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
        rc = pcre2_match(pattern.Code, subject, AValue.size(), 0, PCRE2_NO_JIT, pattern.Data, pattern.Context);
    // A match, or an error (limits, invalid UTF-8 in the value): matching. Only a clean
    // "no match" fails.
    pattern.HasLast = true;
    pattern.LastValue.assign(AValue);
    pattern.LastMatches = rc != PCRE2_ERROR_NOMATCH;
    return pattern.LastMatches;
}

bool HasStepMismatch(std::string_view AType, std::string_view AStepText, double AValue, double AStepBase)
{
    // 1.
    const std::string_view stepText = CssTrim(AStepText);
    if (FastSameText(stepText, "any"))
        return false;
    // 2.
    double step = 1;
    double scale = 1;
    if (AType == "date") {
        scale = 86400000.0;
    } else if (AType == "week") {
        scale = 604800000.0;
    } else if (AType == "time" || AType == "datetime-local") {
        step = 60;
        scale = 1000;
    }
    // 3.
    double parsed = 0;
    if (!stepText.empty() && TryParseFormNumber(stepText, parsed) && parsed > 0)
        step = parsed;
    const double allowed = step * scale;
    // 4. A tolerance absorbs the rounding of binary fractions (0.3 - 0.1 is not 0.2).
    const double q = std::fabs((AValue - AStepBase) / allowed);
    const double fraction = q - std::floor(q);
    const double distance = fraction <= 0.5 ? fraction : 1 - fraction;
    return distance > std::max(0.0000001, q * 0.000000000001);
}

// ---- Validation of the form state -------------------------------------------------------

bool THtmlViewerFormState::WillValidate(const TControlState* AControl) const
{
    if (AControl == nullptr || AControl->Disabled)
        return false;
    switch (AControl->Kind) {
    case hfckHidden:
    case hfckSubmit:
    case hfckReset:
    case hfckButton:
    case hfckImageSubmit:
        return false;
    default:
        return !(AControl->ReadOnly && IsFormEditableType(AControl->InputType));
    }
}

THtmlViewerFormValidity THtmlViewerFormState::ComputeValidity(const TControlState& AControl) const
{
    THtmlViewerFormValidity validity = 0;
    if (!WillValidate(&AControl))
        return validity;
    const std::string& type = AControl.InputType;
    const std::string& value = AControl.Value;
    // 1.
    if (!AControl.CustomValidityMessage.empty())
        validity = WithValidityFlag(validity, hfvCustomError);
    // 2. A radio group is missing its value when one of its enabled members is required
    // and none is checked.
    bool missing = false;
    if (AControl.Kind == hfckRadio) {
        missing = AControl.RadioGroup != nullptr && AControl.RadioGroup->AnyEnabledRequired
            && !RadioGroupHasEnabledChecked(*AControl.RadioGroup);
    } else if (AControl.Required && !IsFormRequiredExemptType(type)) {
        switch (AControl.Kind) {
        case hfckText:
        case hfckPassword:
        case hfckTextarea:
            missing = value.empty();
            break;
        case hfckCheckbox:
            missing = !AControl.Checked;
            break;
        case hfckFile:
            missing = AControl.Files.empty();
            break;
        case hfckSelect: {
            bool chosen = false;
            bool placeholder = false;
            for (const TOptionState& option : AControl.Options)
                if (option.Selected && !option.Disabled) {
                    chosen = true;
                    placeholder = placeholder || option.PlaceholderLabel;
                }
            missing = !chosen || (!AControl.Multiple && AControl.VisibleOptionCount == 1 && placeholder);
            break;
        }
        default:
            break;
        }
    }
    if (missing)
        validity = WithValidityFlag(validity, hfvValueMissing);
    // 3.
    if (!value.empty()
        && ((type == "email" && !IsValidEmailValue(value, AControl.Multiple))
            || (type == "url" && !IsValidAbsoluteUrl(value))))
        validity = WithValidityFlag(validity, hfvTypeMismatch);
    // 4. The pattern applies to the whole value, a multiple e-mail value included.
    if (!value.empty() && AControl.PatternSpecified && IsFormTextType(type) && !MatchesFormPattern(value, AControl.Pattern))
        validity = WithValidityFlag(validity, hfvPatternMismatch);
    // 5. Lengths constrain only what the user typed.
    if (AControl.DirtyValue && !value.empty() && IsFormLengthType(type)) {
        const size_t length = Utf16Length(value);
        if (AControl.MinLength >= 0 && length < static_cast<size_t>(AControl.MinLength))
            validity = WithValidityFlag(validity, hfvTooShort);
        if (AControl.MaxLength >= 0 && length > static_cast<size_t>(AControl.MaxLength))
            validity = WithValidityFlag(validity, hfvTooLong);
    }
    // 6-7.
    if (AControl.BadInput || (type == "color" && !IsValidColorValue(value)))
        validity = WithValidityFlag(validity, hfvBadInput);
    // 8.
    if (IsFormNumericType(type) && (!value.empty() || type == "range")) {
        double number = 0;
        if (!TryParseFormValue(type, value, number))
            return WithValidityFlag(validity, hfvBadInput);
        double minimum = 0;
        double stepBase = 0;
        if (TryParseFormValue(type, AControl.MinValue, minimum)) {
            if (minimum > number)
                validity = WithValidityFlag(validity, hfvRangeUnderflow);
            stepBase = minimum;
        } else {
            if (type == "range" && number < 0)
                validity = WithValidityFlag(validity, hfvRangeUnderflow);
            if (!TryParseFormValue(type, AControl.DefaultValue, stepBase))
                stepBase = type == "week" ? DefaultWeekStepBase : 0;
        }
        double maximum = 0;
        if (TryParseFormValue(type, AControl.MaxValue, maximum)) {
            if (number > maximum)
                validity = WithValidityFlag(validity, hfvRangeOverflow);
        } else if (type == "range" && number > 100) {
            validity = WithValidityFlag(validity, hfvRangeOverflow);
        }
        if (HasStepMismatch(type, AControl.Step, number, stepBase))
            validity = WithValidityFlag(validity, hfvStepMismatch);
    }
    return validity;
}

std::string THtmlViewerFormState::GetValidationMessage(const TControlState& AControl,
    THtmlViewerFormValidity AValidity) const
{
    // AValidity is ComputeValidity of the control, computed once by the caller.
    const THtmlViewerFormValidity validity = AValidity;
    if (validity == 0)
        return {};
    const std::string& type = AControl.InputType;
    if (HasValidityFlag(validity, hfvCustomError))
        return AControl.CustomValidityMessage;
    if (HasValidityFlag(validity, hfvValueMissing)) {
        switch (AControl.Kind) {
        case hfckSelect:
            return "Please select an item in the list.";
        case hfckFile:
            return "Please select a file.";
        case hfckCheckbox:
        case hfckRadio:
            return "Please select this option.";
        default:
            return "Please fill out this field.";
        }
    }
    if (HasValidityFlag(validity, hfvTypeMismatch))
        return type == "email" ? "Please enter an email address."
            : type == "url"    ? "Please enter a URL."
                               : "Please enter a valid value.";
    if (HasValidityFlag(validity, hfvPatternMismatch))
        return "Please match the requested format.";
    if (HasValidityFlag(validity, hfvTooLong))
        return "Please shorten this text to " + std::to_string(AControl.MaxLength) + " characters or less.";
    if (HasValidityFlag(validity, hfvTooShort))
        return "Please lengthen this text to " + std::to_string(AControl.MinLength) + " characters or more.";
    // The limits are quoted as written. A range without a valid min or max quotes the
    // default it was held to (0 or 100).
    double ignored = 0;
    if (HasValidityFlag(validity, hfvRangeUnderflow))
        return "Value must be greater than or equal to "
            + (type == "range" && !TryParseFormValue(type, AControl.MinValue, ignored) ? std::string("0")
                                                                                        : AControl.MinValue)
            + ".";
    if (HasValidityFlag(validity, hfvRangeOverflow))
        return "Value must be less than or equal to "
            + (type == "range" && !TryParseFormValue(type, AControl.MaxValue, ignored) ? std::string("100")
                                                                                        : AControl.MaxValue)
            + ".";
    if (HasValidityFlag(validity, hfvStepMismatch))
        return "Please enter a valid value.";
    return "Please enter a number.";
}

bool THtmlViewerFormState::SetCustomValidity(uint64_t ANodeId, std::string_view AMessage)
{
    TControlState* control = FindControl(ANodeId);
    if (control == nullptr)
        return false;
    control->CustomValidityMessage = std::string(AMessage);
    return true;
}

THtmlViewerFormState::TFormDefinition* THtmlViewerFormState::ResolveValidationForm(uint64_t AControlNodeId) const
{
    if (const TControlState* control = FindControl(AControlNodeId))
        return control->Form;
    return FindForm(AControlNodeId);
}

const TControlState* THtmlViewerFormState::FirstInvalidControl(const TFormDefinition& AForm) const
{
    for (const TControlState* control : AForm.Controls)
        if (!IsControlValid(*control))
            return control;
    return nullptr;
}

bool THtmlViewerFormState::TryGetFirstInvalidControl(uint64_t AControlNodeId,
    THtmlViewerFormControlSnapshot& ASnapshot) const
{
    ASnapshot = {};
    const TFormDefinition* form = ResolveValidationForm(AControlNodeId);
    const TControlState* invalid = form != nullptr ? FirstInvalidControl(*form) : nullptr;
    if (invalid == nullptr)
        return false;
    FillSnapshot(*invalid, ASnapshot);
    return true;
}

std::vector<THtmlViewerFormControlSnapshot> THtmlViewerFormState::GetInvalidControls(uint64_t AControlNodeId) const
{
    std::vector<THtmlViewerFormControlSnapshot> result;
    const TFormDefinition* form = ResolveValidationForm(AControlNodeId);
    if (form == nullptr)
        return result;
    for (const TControlState* control : form->Controls)
        if (!IsControlValid(*control)) {
            THtmlViewerFormControlSnapshot snapshot;
            FillSnapshot(*control, snapshot);
            result.push_back(std::move(snapshot));
        }
    return result;
}

}
