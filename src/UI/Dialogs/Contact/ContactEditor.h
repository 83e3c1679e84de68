#pragma once

// The contact dialog's rules without a window: a person contact's fields as the edits hold
// them, read back into the record (display name built from the names when empty, dates in
// the short date format or none), the preferred address, the commands (save, e-mail,
// meeting, name check, categories, follow-up, privacy, picture) and the summaries of the
// certificates and the business card.

#include "Core/DateTime.h"
#include "Domain/PimEntities.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {
class IContactRepository;
}

namespace Velmora::UI {

// One edit of the dialog and the contact field it holds.
struct TContactFieldSpec {
    const char* Control;
    std::string Domain::TContact::*Field;
    // Addresses and notes are taken as typed; single lines are trimmed.
    bool Multiline;
};
// The text fields in form order (the two dates are apart: BirthdayEdit, AnniversaryEdit).
const std::vector<TContactFieldSpec>& ContactFieldSpecs();

enum TContactDialogResult : uint8_t { cdrNone, cdrOk, cdrCancel };

class TVelContactEditor {
public:
    using TPromptText = std::function<bool(const std::string& ATitle, const std::string& APrompt, std::string& AValue,
        bool ARequireValue)>;
    using TContactCommand = std::function<void(const std::string& ADisplayName, const std::string& AEmailAddress)>;

    void Bind(std::shared_ptr<Application::IContactRepository> ARepository) { FRepository = std::move(ARepository); }
    void Unbind();
    // A new person; with an account it goes into that account's address book (and is
    // uploaded by the account's next run), else into the local one.
    void BeginNew(const Core::TEntityId& AAccountId = {});
    void BeginEdit(const Domain::TContact& AContact);

    // The edit texts by control name (every name of ContactFieldSpecs, BirthdayEdit and
    // AnniversaryEdit).
    std::string& Text(const std::string& AControl) { return FTexts[AControl]; }
    const std::map<std::string, std::string>& Texts() const { return FTexts; }
    const Domain::TContact& Contact() const { return FContact; }
    TContactDialogResult Result() const { return FResult; }
    const std::string& StatusText() const { return FStatusText; }
    std::string RibbonCaption() const;
    std::string PreviewTitle() const;
    std::string CertificatesSummary() const;
    std::string BusinessCardSummary() const;
    bool CategoriesOn() const;
    bool FollowUpOn() const { return static_cast<bool>(FContact.FollowUpUtc); }
    bool PrivateOn() const { return FContact.IsPrivate; }
    // The control that should get the focus after the last command (empty for none).
    const std::string& FocusRequest() const { return FFocusRequest; }

    void ApplyFields();
    std::string PreferredEmail() const;
    // The edits or the contact's tags and picture differ from what the editor began with:
    // closing the window asks first.
    bool Modified() const;
    // What Modified compares with from now on (the window calls it once its edits show the
    // contact).
    void MarkUnchanged() { FOpenedTexts = FTexts; }

    void Save();
    void Cancel() { FResult = cdrCancel; }
    void Email();
    void Meeting();
    void CheckNames();
    void Categorize();
    void ToggleFollowUp();
    void TogglePrivate();
    // A picture was chosen: its path is kept whether or not the preview could load it.
    void PictureChosen(const std::string& APath, const std::string& ALoadError);
    // The address book's To addresses, then the name check.
    void AddressBookChosen(const std::string& AToAddresses);

    std::function<Core::TDateTime()> FNowLocal;
    TPromptText FPromptText;
    TContactCommand OnEmail;
    TContactCommand OnMeeting;
    // The edit texts were set anew.
    std::function<void()> OnLoaded;
    std::function<void()> OnChanged;

private:
    void Changed();
    void BuildPreviewTitle(const std::string& AName);
    void StoreContact();
    // True when the contact has a name or a company; else the status asks for one.
    bool RequireName();

    std::shared_ptr<Application::IContactRepository> FRepository;
    Domain::TContact FContact;
    // The contact as the dialog opened it: a save lays only what differs from it over the
    // store's current copy, so a change a run brought in meanwhile stays.
    Domain::TContact FOpened;
    std::map<std::string, std::string> FTexts;
    std::map<std::string, std::string> FOpenedTexts;
    std::string FStatusText;
    std::string FPreviewName;
    std::string FPreviewLines;
    std::string FFocusRequest;
    TContactDialogResult FResult = cdrNone;
};

// A date in the program's short date format (with a four-digit year), or empty for none.
std::string ContactDateText(Core::TDateTime ADate);
// The date of such a text, or none when it is empty or no valid date.
Core::TDateTime ContactDateOf(std::string_view AText);

}
