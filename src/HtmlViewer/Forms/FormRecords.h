#pragma once

// The value records of the form model: the enumerations and sets it answers with, a
// copy of one control's state (snapshot), the entries of a submission and the built
// submission. Byte arrays are held in std::string, as everywhere in the engine.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "HtmlViewer/Forms/FormControlQueries.h"

namespace HtmlViewer {

// A set of control kinds: bit n for the kind of ordinal n. The empty set admits all.
using THtmlViewerFormControlKinds = uint16_t;

constexpr THtmlViewerFormControlKinds FormControlKinds(std::initializer_list<THtmlViewerFormControlKind> AKinds)
{
    THtmlViewerFormControlKinds result = 0;
    for (THtmlViewerFormControlKind kind : AKinds)
        result = static_cast<THtmlViewerFormControlKinds>(result | (1u << kind));
    return result;
}

enum THtmlViewerFormMethod : uint8_t { hfmGet, hfmPost, hfmDialog };
enum THtmlViewerFormEncoding : uint8_t { hfeUrlEncoded, hfeMultipart, hfeTextPlain };

// What activating a control asks of the viewer.
enum THtmlViewerFormActivation : uint8_t { hfaNone, hfaFocus, hfaChanged, hfaSubmit, hfaReset, hfaRequestFile };

enum THtmlViewerFormSelectNavigation : uint8_t {
    hfsnPrevious,
    hfsnNext,
    hfsnFirst,
    hfsnLast,
    hfsnPagePrevious,
    hfsnPageNext,
};

enum THtmlViewerFormValidityFlag : uint8_t {
    hfvValueMissing,
    hfvTypeMismatch,
    hfvPatternMismatch,
    hfvTooLong,
    hfvTooShort,
    hfvRangeUnderflow,
    hfvRangeOverflow,
    hfvStepMismatch,
    hfvBadInput,
    hfvCustomError,
};
// A set of validity flags: bit n for the flag of ordinal n. Empty means valid.
using THtmlViewerFormValidity = uint16_t;

constexpr bool HasValidityFlag(THtmlViewerFormValidity AValidity, THtmlViewerFormValidityFlag AFlag)
{
    return (AValidity & (1u << AFlag)) != 0;
}

constexpr THtmlViewerFormValidity WithValidityFlag(THtmlViewerFormValidity AValidity, THtmlViewerFormValidityFlag AFlag)
{
    return static_cast<THtmlViewerFormValidity>(AValidity | (1u << AFlag));
}

// A file chosen for a file control.
struct THtmlViewerFormFile {
    std::string FileName;
    std::string ContentType;
    std::string Data;
};

// One name/value pair of a submission; a file entry also carries the file.
struct THtmlViewerFormEntry {
    std::string Name;
    std::string Value;
    bool IsFile = false;
    std::string FileName;
    std::string ContentType;
    std::string Data;
};

struct THtmlViewerFormOptionSnapshot {
    int32_t Index = 0;
    std::string Value;
    std::string Text;
    std::string GroupLabel;
    bool Selected = false;
    bool Disabled = false;
};

// An empty snapshot (as given for a node id that names no control) is all zero.
struct THtmlViewerFormControlSnapshot {
    uint64_t NodeId = 0;
    uint64_t FormNodeId = 0;
    THtmlViewerFormControlKind Kind = hfckNone;
    std::string InputType;
    std::string Name;
    std::string Value;
    std::string EditValue;
    std::string DisplayText;
    std::string Placeholder;
    bool Checked = false;
    bool Disabled = false;
    bool ReadOnly = false;
    bool Multiple = false;
    bool Required = false;
    bool WillValidate = false;
    bool Valid = false;
    THtmlViewerFormValidity Validity = 0;
    std::string ValidationMessage;
    std::string Pattern;
    std::string MinValue;
    std::string MaxValue;
    std::string Step;
    int32_t MinLength = 0; // -1 when not set
    int32_t MaxLength = 0; // -1 when not set
    std::string Accept;
    int32_t FileCount = 0;
    bool ListBox = false;
    bool Switch = false;
    int32_t VisibleOptionCount = 0;
    int32_t TopOptionIndex = 0;
    int32_t ActiveOptionIndex = 0; // -1: none
    std::vector<THtmlViewerFormOptionSnapshot> Options;
};

struct THtmlViewerFormSubmission {
    uint64_t FormNodeId = 0;
    uint64_t SubmitterNodeId = 0;
    std::string Action;
    THtmlViewerFormMethod Method = hfmGet;
    THtmlViewerFormEncoding Encoding = hfeUrlEncoded;
    std::string Target;
    std::string QueryString; // GET only
    std::string ContentType; // POST only
    std::string Body;        // POST only
    std::vector<THtmlViewerFormEntry> Entries;
};

}
