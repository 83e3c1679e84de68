/*
 * Holds the state behind the contact window and carries out its commands without touching a
 * widget. The input lives in FTexts by control name, the record in FContact, and FOpened with
 * FOpenedTexts keep the version that was opened, for detecting changes and for merging. BeginEdit
 * fills all of these; ApplyFields moves the texts into the record, and StoreContact merges and
 * saves it. OnLoaded tells the window to refill its fields, OnChanged to redraw what is derived
 * from them. A command that finishes the window sets FResult to cdrOk.
 */
#include "UI/Dialogs/Contact/ContactEditor.h"

#include "UI/Dialogs/ItemClose.h"

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Dialogs/PromptDialog.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>

#include <nlohmann/json.hpp>

namespace Velmora::UI {

using Domain::TContact;

// Pairs each text control with its member of TContact. Loading, applying and merging all run over
// this list, so a new text field needs one row here and a widget of the same name. The last value
// marks multi-line texts, which are stored as typed while the others are trimmed. The two dates
// are missing because they need converting.
const std::vector<TContactFieldSpec>& ContactFieldSpecs()
{
    static const std::vector<TContactFieldSpec> specs {
        { "DisplayNameEdit", &TContact::DisplayName, false },
        { "FirstNameEdit", &TContact::GivenName, false },
        { "SurnameEdit", &TContact::Surname, false },
        { "CompanyEdit", &TContact::Company, false },
        { "JobEdit", &TContact::JobTitle, false },
        { "EmailEdit", &TContact::Email1, false },
        { "Email2Edit", &TContact::Email2, false },
        { "Email3Edit", &TContact::Email3, false },
        { "PhoneEdit", &TContact::PhoneBusiness, false },
        { "MobileEdit", &TContact::PhoneMobile, false },
        { "MiddleNameEdit", &TContact::MiddleName, false },
        { "NickNameEdit", &TContact::NickName, false },
        { "FileAsEdit", &TContact::FileAs, false },
        { "DepartmentEdit", &TContact::Department, false },
        { "OfficeEdit", &TContact::OfficeLocation, false },
        { "Phone2Edit", &TContact::PhoneBusiness2, false },
        { "HomePhoneEdit", &TContact::PhoneHome, false },
        { "OtherPhoneEdit", &TContact::PhoneOther, false },
        { "FaxEdit", &TContact::FaxBusiness, false },
        { "PagerEdit", &TContact::Pager, false },
        { "SpouseEdit", &TContact::SpouseName, false },
        { "ManagerEdit", &TContact::ManagerName, false },
        { "AssistantEdit", &TContact::AssistantName, false },
        { "WebEdit", &TContact::WebPage, false },
        { "ImEdit", &TContact::InstantMessagingAddress, false },
        { "PhotoPathEdit", &TContact::PhotoPath, false },
        { "AddressMemo", &TContact::PostalAddress, true },
        { "NotesMemo", &TContact::Notes, true },
        { "HomeAddressMemo", &TContact::HomeAddress, true },
        { "OtherAddressMemo", &TContact::OtherAddress, true },
    };
    return specs;
}

// The date as the field shows it, in the same format ContactDateOf reads: 5 March 1980 gives
// "05.03.1980" with dd.MM.yyyy. An unset date gives an empty text.
std::string ContactDateText(Core::TDateTime ADate)
{
    if (!ADate)
        return {};
    const Core::TDateTimeParts parts = ADate.Decode();
    return QLocale().toString(QDate(parts.Year, parts.Month, parts.Day), PimPromptDateFormat()).toStdString();
}

// The way back from ContactDateText. Blank text and text that is no valid date both give the unset
// date.
Core::TDateTime ContactDateOf(std::string_view AText)
{
    const std::string text = Core::TrimCopy(AText);
    if (text.empty())
        return {};
    const QDate date = ParsePimPromptDate(QString::fromStdString(text));
    if (!date.isValid())
        return {};
    return Core::TDateTime::Encode(date.year(), date.month(), date.day());
}

void TVelContactEditor::Unbind()
{
    // Without a repository Save does nothing, while Email and Meeting skip the storing and still
    // finish.
    FRepository.reset();
    OnEmail = nullptr;
    OnMeeting = nullptr;
}

void TVelContactEditor::BeginNew(const Core::TEntityId& AAccountId)
{
    TContact contact;
    // The id is given out at once. The store does not know it yet, so StoreContact finds no copy
    // to merge with and saves the contact as it is.
    contact.Id = Core::NewEntityId();
    contact.AccountId = AAccountId;
    contact.Kind = Domain::ckPerson;
    BeginEdit(contact);
}

// Starts a contact and drops all that belonged to the last one. The texts and their opened copy
// are complete before OnLoaded runs, because the window fills its fields from them right there.
void TVelContactEditor::BeginEdit(const TContact& AContact)
{
    FContact = AContact;
    // The untouched copy: Modified compares with it, and StoreContact uses it to tell the user's
    // changes from those made in the store meanwhile.
    FOpened = AContact;
    FResult = cdrNone;
    FFocusRequest.clear();
    // The last contact's command result is not this one's.
    FStatusText.clear();
    FTexts.clear();
    for (const TContactFieldSpec& spec : ContactFieldSpecs())
        FTexts[spec.Control] = FContact.*spec.Field;
    FTexts["BirthdayEdit"] = ContactDateText(FContact.Birthday);
    FTexts["AnniversaryEdit"] = ContactDateText(FContact.Anniversary);
    FOpenedTexts = FTexts;
    BuildPreviewTitle(Core::TrimCopy(FContact.DisplayName));
    if (OnLoaded)
        OnLoaded();
    Changed();
}

std::string TVelContactEditor::RibbonCaption() const
{
    // The live text comes first, so the caption follows the typing. Before the first BeginEdit
    // there are no texts, and the record's name is used.
    auto found = FTexts.find("DisplayNameEdit");
    const std::string name = Core::TrimCopy(found == FTexts.end() ? FContact.DisplayName : found->second);
    if (name.empty())
        return LocalizedDesignText("Unbenannt – Kontakt");
    return LocalizedFormat("contactDialog.caption", "%s – Kontakt", { name });
}

// Prepares the parts of the preview card. The lines come from the record, not from the live texts,
// so typing does not change them. Blank values are left out: with the job "Lektorin" and neither
// company nor address, the lines are "\r\nLektorin".
void TVelContactEditor::BuildPreviewTitle(const std::string& AName)
{
    FPreviewName = AName;
    FPreviewLines.clear();
    for (const std::string* line : { &FContact.JobTitle, &FContact.Company, &FContact.Email1 }) {
        const std::string text = Core::TrimCopy(*line);
        if (!text.empty())
            FPreviewLines += "\r\n" + text;
    }
}

// Built when asked, so a change of the program's language reaches a contact without a name.
std::string TVelContactEditor::PreviewTitle() const
{
    return (FPreviewName.empty() ? LocalizedText("contact.card.newContact", "Neuer Kontakt") : FPreviewName) + FPreviewLines;
}

std::string TVelContactEditor::CertificatesSummary() const
{
    // Exceptions are switched off, so empty or broken JSON gives a discarded value and is reported
    // as no certificates. "[{},{}]" counts as two; valid JSON that is not an array counts as none.
    const nlohmann::json parsed = nlohmann::json::parse(FContact.CertificatesJson, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_array() && !parsed.empty())
        return LocalizedFormat("contact.certificates.count", "%d Zertifikat(e)", { static_cast<int64_t>(parsed.size()) });
    return LocalizedText("contact.certificates.none", "Keine Zertifikate");
}

std::string TVelContactEditor::BusinessCardSummary() const
{
    // The layout is not parsed; any text that is not blank counts as one from the server.
    return Core::TrimCopy(FContact.BusinessCardLayoutJson).empty()
        ? LocalizedText("contact.card.defaultLayout", "Standardlayout")
        : LocalizedText("contact.card.serverLayout", "Synchronisiertes Serverlayout");
}

bool TVelContactEditor::CategoriesOn() const
{
    return !Core::TrimCopy(FContact.Categories).empty();
}

// Moves the live texts into the record. It has to run before RequireName and StoreContact, which
// look at the record alone.
void TVelContactEditor::ApplyFields()
{
    for (const TContactFieldSpec& spec : ContactFieldSpecs()) {
        const std::string& text = FTexts[spec.Control];
        FContact.*spec.Field = spec.Multiline ? text : Core::TrimCopy(text);
    }
    // A missing display name is put together from first name and surname. The outer trim removes
    // the joining space when one is blank: "" and "Berg" give "Berg", and two blanks leave the
    // name empty.
    if (FContact.DisplayName.empty())
        FContact.DisplayName = Core::TrimCopy(FContact.GivenName + " " + FContact.Surname);
    FContact.Birthday = ContactDateOf(FTexts["BirthdayEdit"]);
    FContact.Anniversary = ContactDateOf(FTexts["AnniversaryEdit"]);
    // A picture removed here goes from the server too, as a chosen one goes up.
    if (FContact.PhotoPath.empty() && !Core::Trim(FOpened.PhotoPath).empty())
        FContact.PhotoETag = "pending-upload";
}

// The first address that is not blank, in the order of the three fields. It reads the live texts,
// so it is right even before ApplyFields.
std::string TVelContactEditor::PreferredEmail() const
{
    for (const char* control : { "EmailEdit", "Email2Edit", "Email3Edit" }) {
        auto found = FTexts.find(control);
        const std::string address = found == FTexts.end() ? std::string() : Core::TrimCopy(found->second);
        if (!address.empty())
            return address;
    }
    return {};
}

namespace {

// The fields the user changed against the opened version, laid over the store's copy.
TContact MergeContactEdit(const TContact& AOpened, const TContact& AEdited, const TContact& ACurrent)
{
    // Starting from the store's copy keeps what was changed there in the meantime. If the phone
    // was opened as "1" and left alone while the store now has "2", "2" stays; if the user made it
    // "3", "3" wins. Members not taken below always keep the store's value.
    TContact merged = ACurrent;
    auto take = [&](auto TContact::*AField) {
        if (!(AEdited.*AField == AOpened.*AField))
            merged.*AField = AEdited.*AField;
    };
    for (const TContactFieldSpec& spec : ContactFieldSpecs())
        take(spec.Field);
    // These have no row in the field list and are named one by one. A member that a command
    // changes directly must be added here, or its change is lost whenever the store's copy has
    // moved on.
    take(&TContact::Kind);
    take(&TContact::Birthday);
    take(&TContact::Anniversary);
    take(&TContact::PhotoServerId);
    take(&TContact::PhotoETag);
    take(&TContact::CertificatesJson);
    take(&TContact::BusinessCardLayoutJson);
    take(&TContact::Categories);
    take(&TContact::FollowUpUtc);
    take(&TContact::IsPrivate);
    take(&TContact::PhoneHome2);
    take(&TContact::FaxHome);
    return merged;
}

}

// Requires a repository; the callers check for one.
void TVelContactEditor::StoreContact()
{
    TContact current;
    // Merging is needed when the store has the contact and its copy differs from the opened one.
    // If they are equal, nobody else has changed it and the edited record can be saved directly.
    if (!FContact.Id.empty() && FRepository->TryGetContact(FContact.Id, current) && !(current == FOpened))
        FContact = MergeContactEdit(FOpened, FContact, current);
    FRepository->SaveContact(FContact);
    // What was saved becomes the new basis for later comparisons.
    FOpened = FContact;
}

bool TVelContactEditor::Modified() const
{
    // A contact already saved has nothing left to lose, and a read-only one is not asked about.
    if (FResult == cdrOk || FContact.IsReadOnly)
        return false;
    // Compares the texts, not the record, which may not have received them yet. A control without
    // an opened text counts as having been empty.
    for (const auto& [control, text] : FTexts) {
        const auto opened = FOpenedTexts.find(control);
        if (ComparableItemText(text) != ComparableItemText(opened == FOpenedTexts.end() ? std::string() : opened->second))
            return true;
    }
    // Categories, follow-up and the private mark are set in the record by their commands and have
    // no text control, so the loop above cannot see them.
    return FContact.Categories != FOpened.Categories || FContact.FollowUpUtc != FOpened.FollowUpUtc
        || FContact.IsPrivate != FOpened.IsPrivate;
}

// Checks the record, so it follows ApplyFields, which has already tried first name and surname. A
// company alone is enough. On failure it sets message and focus, and the caller stops without a
// result.
bool TVelContactEditor::RequireName()
{
    if (!FContact.DisplayName.empty() || !FContact.Company.empty())
        return true;
    // A contact without any name could be found nowhere again.
    FStatusText = LocalizedText("contactDialog.nameRequired", "Bitte geben Sie einen Namen oder eine Firma ein.");
    FFocusRequest = "DisplayNameEdit";
    Changed();
    return false;
}

void TVelContactEditor::Save()
{
    if (!FRepository)
        return;
    ApplyFields();
    if (!RequireName())
        return;
    StoreContact();
    // Set after the storing, so an exception from the repository leaves the window open with the
    // input in it.
    FResult = cdrOk;
    Changed();
}

// Saves the contact and then hands its address on for a message. Address and name are both checked
// before anything is stored, and either one missing leaves the window open.
void TVelContactEditor::Email()
{
    ApplyFields();
    const std::string address = PreferredEmail();
    if (address.empty()) {
        FStatusText = LocalizedText("contactDialog.emailRequired", "Bitte zuerst eine E-Mail-Adresse eintragen.");
        FFocusRequest = "EmailEdit";
        Changed();
        return;
    }
    if (!RequireName())
        return;
    if (FRepository)
        StoreContact();
    FResult = cdrOk;
    Changed();
    // Called last, when the contact is stored and the result is set. The address was picked above
    // and is not empty here.
    if (OnEmail)
        OnEmail(FContact.DisplayName, address);
}

void TVelContactEditor::Meeting()
{
    ApplyFields();
    if (!RequireName())
        return;
    if (FRepository)
        StoreContact();
    FResult = cdrOk;
    Changed();
    // Unlike in Email, the address may be empty here; the name or the company is all that is
    // required.
    if (OnMeeting)
        OnMeeting(FContact.DisplayName, PreferredEmail());
}

// Settles the name in the live texts: the display name, else first name and surname, else the
// company. With just the first name "Ada" filled in, the inner trims and the outer one give "Ada".
// The record is left alone until ApplyFields.
void TVelContactEditor::CheckNames()
{
    std::string name = Core::TrimCopy(FTexts["DisplayNameEdit"]);
    if (name.empty())
        name = Core::TrimCopy(Core::TrimCopy(FTexts["FirstNameEdit"]) + " " + Core::TrimCopy(FTexts["SurnameEdit"]));
    if (name.empty())
        name = Core::TrimCopy(FTexts["CompanyEdit"]);
    FTexts["DisplayNameEdit"] = name;
    BuildPreviewTitle(name);
    FFocusRequest.clear();
    if (!name.empty()) {
        FStatusText = LocalizedFormat("contactDialog.nameChecked", "Name überprüft: %s", { name });
    } else {
        FStatusText = LocalizedText("contactDialog.noName", "Kein Name erkannt.");
        FFocusRequest = "FirstNameEdit";
    }
    // The name was changed in the texts, so the window has to refill its fields to show it.
    if (OnLoaded)
        OnLoaded();
    Changed();
}

void TVelContactEditor::Categorize()
{
    std::string value = FContact.Categories;
    // A prompt that has been set takes the place of the normal input dialog.
    const TPromptText prompt = FPromptText ? FPromptText : TPromptText(&PromptText);
    // The prompt edits the local copy; if it is cancelled, the categories and the status stay as
    // they are.
    if (!prompt(LocalizedDesignText("Kategorisieren"),
            LocalizedText("taskDialog.categoriesPrompt", "Kategorien (durch Semikolon getrennt):"), value, false))
        return;
    FContact.Categories = Core::TrimCopy(value);
    FStatusText = FContact.Categories.empty()
        ? LocalizedText("taskDialog.noCategory", "Keine Kategorie.")
        : LocalizedFormat("taskDialog.categories", "Kategorien: %s", { FContact.Categories });
    Changed();
}

void TVelContactEditor::ToggleFollowUp()
{
    if (FContact.FollowUpUtc) {
        FContact.FollowUpUtc = {};
        FStatusText = LocalizedText("contactDialog.followUpRemoved", "Nachverfolgung entfernt.");
    } else {
        const Core::TDateTime now = FNowLocal ? FNowLocal() : CalendarDates::LocalNow();
        // The time is cut off before the day is added: 14 May 15:30 gives 15 May 0:00.
        FContact.FollowUpUtc = now.DateOnly().AddDays(1);
        FStatusText = LocalizedText("contactDialog.followUpSet", "Nachverfolgung für morgen gesetzt.");
    }
    Changed();
}

void TVelContactEditor::TogglePrivate()
{
    FContact.IsPrivate = !FContact.IsPrivate;
    FStatusText = FContact.IsPrivate ? LocalizedText("contactDialog.private", "Der Kontakt ist privat.")
                                     : LocalizedText("contactDialog.notPrivate", "Der Kontakt ist nicht privat.");
    Changed();
}

// The path goes into the live text and reaches the record with ApplyFields, whereas the upload
// mark is set in the record at once. OnLoaded then refills the fields and with them the preview. A
// load error changes just the status; the path is kept.
void TVelContactEditor::PictureChosen(const std::string& APath, const std::string& ALoadError)
{
    FContact.PhotoETag = "pending-upload";
    FTexts["PhotoPathEdit"] = APath;
    FStatusText = ALoadError.empty()
        ? LocalizedText("contactDialog.pictureChosen", "Kontaktbild wurde ausgewählt.")
        : LocalizedFormat("contactDialog.pictureFailed", "Kontaktbild konnte nicht geladen werden: %s", { ALoadError });
    if (OnLoaded)
        OnLoaded();
    Changed();
}

void TVelContactEditor::AddressBookChosen(const std::string& AToAddresses)
{
    // Replaces the first address. CheckNames then refills the window's fields, which is what
    // brings the new text into view, and leaves its own message in the status.
    FTexts["EmailEdit"] = AToAddresses;
    CheckNames();
}

void TVelContactEditor::Changed()
{
    if (OnChanged)
        OnChanged();
}

}
