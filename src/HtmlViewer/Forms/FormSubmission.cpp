// Building a form submission: action, method, encoding and target from the form and
// its submitter, the entry list, and the request body or query string. Nothing here
// sends a request or resolves a URL; the host decides what to do with the result.

#include "HtmlViewer/Forms/FormSubmission.h"

#include <algorithm>

#include "Core/Guid.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

using TControlState = THtmlViewerFormState::TControlState;

constexpr std::string_view MultipartBoundaryPrefix = "----velHtmlViewerForm";

// "----velHtmlViewerForm" and 32 upper-case hexadecimal digits of a random GUID.
std::string NewMultipartBoundary()
{
    Velmora::Core::TGuid guid;
    std::string digits;
    if (Velmora::Core::TryCreateRandomGuid(guid)) {
        for (char c : guid.ToBracedUpperString())
            if (c != '{' && c != '}' && c != '-')
                digits += c;
    }
    if (digits.size() != 32)
        digits.assign(32, '0'); // only when the kernel refuses random bytes
    return std::string(MultipartBoundaryPrefix) + digits;
}

bool BlocksImplicitSubmission(const TControlState& AControl)
{
    return (AControl.Kind == hfckText || AControl.Kind == hfckPassword)
        && FastMatchText(AControl.InputType,
            { "text", "search", "tel", "url", "email", "password", "date", "month", "week", "time", "datetime-local",
                "number" });
}

THtmlViewerFormEntry Entry(std::string AName, std::string AValue)
{
    THtmlViewerFormEntry entry;
    entry.Name = std::move(AName);
    entry.Value = std::move(AValue);
    return entry;
}

THtmlViewerFormEntry FileEntry(const std::string& AName, const THtmlViewerFormFile& AFile)
{
    THtmlViewerFormEntry entry;
    entry.Name = AName;
    entry.Value = entry.FileName = AFile.FileName;
    entry.IsFile = true;
    entry.ContentType = AFile.ContentType;
    entry.Data = AFile.Data;
    return entry;
}

}

THtmlViewerFormMethod ParseFormMethod(std::string_view AText)
{
    const std::string_view text = CssTrim(AText);
    if (FastSameText(text, "post"))
        return hfmPost;
    if (FastSameText(text, "dialog"))
        return hfmDialog;
    return hfmGet;
}

THtmlViewerFormEncoding ParseFormEncoding(std::string_view AText)
{
    const std::string_view text = CssTrim(AText);
    if (FastSameText(text, "multipart/form-data"))
        return hfeMultipart;
    if (FastSameText(text, "text/plain"))
        return hfeTextPlain;
    return hfeUrlEncoded;
}

std::string NormalizeFormNewlines(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '\r') {
            result += "\r\n";
            if (i + 1 < AText.size() && AText[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            result += "\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

std::string UrlEncodeFormComponent(std::string_view AText)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    const std::string text = NormalizeFormNewlines(AText);
    std::string result;
    result.reserve(text.size());
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
            result += static_cast<char>(c);
        } else if (c == ' ') {
            result += '+';
        } else {
            result += '%';
            result += Hex[c >> 4];
            result += Hex[c & 15];
        }
    }
    return result;
}

std::string EncodeFormUrlEncoded(const std::vector<THtmlViewerFormEntry>& AEntries)
{
    std::string result;
    bool first = true;
    for (const THtmlViewerFormEntry& entry : AEntries) {
        if (!first)
            result += '&';
        first = false;
        result += UrlEncodeFormComponent(entry.Name);
        result += '=';
        result += UrlEncodeFormComponent(entry.IsFile ? entry.FileName : entry.Value);
    }
    return result;
}

std::string EncodeFormTextPlain(const std::vector<THtmlViewerFormEntry>& AEntries)
{
    std::string result;
    for (const THtmlViewerFormEntry& entry : AEntries) {
        result += NormalizeFormNewlines(entry.Name);
        result += '=';
        result += NormalizeFormNewlines(entry.IsFile ? entry.FileName : entry.Value);
        result += "\r\n";
    }
    return result;
}

std::string EscapeMultipartHeaderValue(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (char c : AText) {
        if (c == '\r' || c == '\n')
            continue;
        if (c == '"')
            result += "%22";
        else
            result += c;
    }
    return result;
}

std::string EncodeFormMultipart(const std::vector<THtmlViewerFormEntry>& AEntries, std::string& AContentType)
{
    const std::string boundary = NewMultipartBoundary();
    AContentType = "multipart/form-data; boundary=" + boundary;
    std::string body;
    for (const THtmlViewerFormEntry& entry : AEntries) {
        body += "--" + boundary + "\r\n";
        body += "Content-Disposition: form-data; name=\"" + EscapeMultipartHeaderValue(entry.Name) + "\"";
        if (entry.IsFile) {
            body += "; filename=\"" + EscapeMultipartHeaderValue(entry.FileName) + "\"\r\n";
            std::string contentType;
            for (char c : entry.ContentType)
                if (c != '\r' && c != '\n')
                    contentType += c;
            if (CssTrim(contentType).empty())
                contentType = "application/octet-stream";
            body += "Content-Type: " + contentType + "\r\n\r\n";
            body += entry.Data;
        } else {
            body += "\r\n\r\n";
            body += NormalizeFormNewlines(entry.Value);
        }
        body += "\r\n";
    }
    body += "--" + boundary + "--\r\n";
    return body;
}

std::string BuildFormGetUrl(std::string_view AAction, std::string_view AQueryString)
{
    std::string_view action = CssTrim(AAction);
    std::string_view fragment;
    if (size_t hash = action.find('#'); hash != std::string_view::npos) {
        fragment = action.substr(hash);
        action = action.substr(0, hash);
    }
    if (size_t question = action.find('?'); question != std::string_view::npos)
        action = action.substr(0, question);
    return std::string(action) + "?" + std::string(AQueryString) + std::string(fragment);
}

// ---- Submissions of the form state ------------------------------------------------------

std::vector<THtmlViewerFormEntry> THtmlViewerFormState::BuildEntryList(const TFormDefinition& AForm,
    const TControlState* ASubmitter, int32_t AImageX, int32_t AImageY) const
{
    std::vector<THtmlViewerFormEntry> entries;
    for (const TControlState* control : AForm.Controls) {
        const std::string& name = control->Name;
        // 1-3.
        if (control->Disabled)
            continue;
        if (control->Kind == hfckImageSubmit) {
            if (control != ASubmitter)
                continue;
            const std::string x = std::to_string(std::max(AImageX, 0));
            const std::string y = std::to_string(std::max(AImageY, 0));
            entries.push_back(Entry(name.empty() ? "x" : name + ".x", x));
            entries.push_back(Entry(name.empty() ? "y" : name + ".y", y));
            continue;
        }
        if (name.empty())
            continue;
        // 4-9.
        switch (control->Kind) {
        case hfckCheckbox:
        case hfckRadio:
            if (control->Checked)
                entries.push_back(Entry(name, control->Value));
            break;
        case hfckSubmit:
            if (control == ASubmitter)
                entries.push_back(Entry(name, control->Value));
            break;
        case hfckFile:
            if (control->Files.empty())
                entries.push_back(FileEntry(name, { {}, "application/octet-stream", {} }));
            for (const THtmlViewerFormFile& file : control->Files)
                entries.push_back(FileEntry(name, file));
            break;
        case hfckSelect:
            for (const TOptionState& option : control->Options)
                if (option.Selected && !option.Disabled)
                    entries.push_back(Entry(name, option.Value));
            break;
        case hfckHidden:
            entries.push_back(Entry(name, FastSameText(name, "_charset_") ? std::string("UTF-8") : control->Value));
            break;
        case hfckText:
        case hfckPassword:
        case hfckTextarea:
            entries.push_back(Entry(name, control->Value));
            // 10. Text in this viewer runs left to right.
            if (!control->DirName.empty())
                entries.push_back(Entry(control->DirName, "ltr"));
            break;
        default:
            break;
        }
    }
    return entries;
}

bool THtmlViewerFormState::BuildSubmission(uint64_t AControlNodeId, std::string_view ACurrentUrl,
    THtmlViewerFormSubmission& ASubmission, int32_t AImageX, int32_t AImageY) const
{
    // 1-3.
    ASubmission = {};
    const TFormDefinition* form = nullptr;
    const TControlState* submitter = nullptr;
    if (const TControlState* control = FindControl(AControlNodeId)) {
        form = control->Form;
        if (control->Kind == hfckSubmit || control->Kind == hfckImageSubmit)
            submitter = control;
    } else {
        form = FindForm(AControlNodeId);
    }
    if (form == nullptr)
        return false;
    // 4-7. A submitter's form* attributes win when present, even when empty.
    std::string action = form->Action;
    std::string method = form->Method;
    std::string encoding = form->Encoding;
    std::string target = form->Target;
    if (submitter != nullptr) {
        if (submitter->FormActionSpecified)
            action = submitter->FormAction;
        if (submitter->FormMethodSpecified)
            method = submitter->FormMethod;
        if (submitter->FormEncodingSpecified)
            encoding = submitter->FormEncoding;
        if (submitter->FormTargetSpecified)
            target = submitter->FormTarget;
    }
    // 8. An invalid form builds nothing: the viewer reports its invalid controls.
    if (!form->NoValidate && !(submitter != nullptr && submitter->FormNoValidate) && FirstInvalidControl(*form) != nullptr)
        return false;
    THtmlViewerFormSubmission submission;
    submission.FormNodeId = form->NodeId;
    submission.SubmitterNodeId = submitter != nullptr ? submitter->NodeId : 0;
    submission.Action = action.empty() ? std::string(ACurrentUrl) : action;
    submission.Method = ParseFormMethod(method);
    submission.Encoding = ParseFormEncoding(encoding);
    submission.Target = target;
    // 9-10.
    submission.Entries = BuildEntryList(*form, submitter, AImageX, AImageY);
    if (submission.Method == hfmGet) {
        submission.QueryString = EncodeFormUrlEncoded(submission.Entries);
    } else if (submission.Method == hfmPost) {
        switch (submission.Encoding) {
        case hfeMultipart:
            submission.Body = EncodeFormMultipart(submission.Entries, submission.ContentType);
            break;
        case hfeTextPlain:
            submission.Body = EncodeFormTextPlain(submission.Entries);
            submission.ContentType = "text/plain";
            break;
        case hfeUrlEncoded:
            submission.Body = EncodeFormUrlEncoded(submission.Entries);
            submission.ContentType = "application/x-www-form-urlencoded";
            break;
        }
    }
    ASubmission = std::move(submission);
    return true;
}

bool THtmlViewerFormState::BuildImplicitSubmission(uint64_t AControlNodeId, std::string_view ACurrentUrl,
    THtmlViewerFormSubmission& ASubmission) const
{
    ASubmission = {};
    const TControlState* control = FindControl(AControlNodeId);
    if (control == nullptr || control->Form == nullptr || !BlocksImplicitSubmission(*control))
        return false;
    const TFormDefinition& form = *control->Form;
    // The default button is the form's first submit or image button, disabled or not.
    for (const TControlState* member : form.Controls)
        if (member->Kind == hfckSubmit || member->Kind == hfckImageSubmit) {
            if (member->Disabled)
                return false;
            return BuildSubmission(member->NodeId, ACurrentUrl, ASubmission, 0, 0);
        }
    size_t blocking = 0;
    for (const TControlState* member : form.Controls)
        if (BlocksImplicitSubmission(*member))
            ++blocking;
    if (blocking > 1)
        return false;
    return BuildSubmission(form.NodeId, ACurrentUrl, ASubmission, 0, 0);
}

}
