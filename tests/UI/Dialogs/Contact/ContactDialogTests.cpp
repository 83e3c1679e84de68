// The contact dialog over a temporary store: every field to the store and back, the display
// name built from the names, the dates, the e-mail and meeting commands and what they hand
// over, the name check, follow-up, the certificate summary, a picture that cannot be
// loaded, and the window's texts in English.

#include "UI/Dialogs/Contact/ContactDialog.h"

#include "../../../Infrastructure/Pim/PimTestStore.h"
#include "../../ViewsTestSupport.h"

#include "Core/Ids.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtCore/QDate>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// Joins a contact dialog to a real repository on a temporary database. The clock is fixed and the
// two outgoing commands are recorded as text, so a case can fill fields, press a button and
// compare the stored contact and the recorded calls.
class ContactDialogStore : public ::testing::Test {
protected:
    ContactDialogStore()
    {
        ViewsTest::EnsureWidgetApplication();
        Dialog.Bind(Contacts);
        // With the clock at 16 December 2026, 11:00, "tomorrow" is a fixed date that the follow-up
        // case can name.
        Dialog.Editor().FNowLocal = [] { return TDateTime::Encode(2026, 12, 16, 11, 0); };
        // Each call is written down as one line with name and address. The cases compare the
        // complete list, so a second or a missing call shows as well as a wrong address.
        Dialog.Editor().OnEmail = [this](const std::string& AName, const std::string& AAddress) {
            Fired.push_back("email " + AName + " <" + AAddress + ">");
        };
        Dialog.Editor().OnMeeting = [this](const std::string& AName, const std::string& AAddress) {
            Fired.push_back("meeting " + AName + " <" + AAddress + ">");
        };
    }
    // The control is found by name. The cast gives null if it is not a single-line field, and
    // callers use the result unchecked, so the name has to be that of a line edit here and of a
    // memo in the next helper.
    QLineEdit* Line(const char* AName) { return qobject_cast<QLineEdit*>(Dialog.Field(AName)); }
    QPlainTextEdit* Memo(const char* AName) { return qobject_cast<QPlainTextEdit*>(Dialog.Field(AName)); }
    // Calls the handler directly, without a mouse event. It would run for a disabled button too,
    // so a case about availability has to look at isEnabled() itself.
    void Click(const char* AButton) { Dialog.Button(AButton)->OnClick(Dialog.Button(AButton)); }
    // Uses EXPECT because the ASSERT macros return without a value and do not fit in a function
    // that returns one. A missing contact is reported with its id, and the caller goes on with a
    // default one.
    Domain::TContact Stored(const Core::TEntityId& AId)
    {
        Domain::TContact contact;
        EXPECT_TRUE(Contacts->TryGetContact(AId, contact)) << AId;
        return contact;
    }
    // Formats the expected date with the dialog's own function, so the case does not depend on the
    // regional settings of the machine.
    static std::string DateText(int AYear, int AMonth, int ADay)
    {
        return ContactDateText(TDateTime::Encode(AYear, AMonth, ADay));
    }

    // The members are built in this order: the account and the repository both need the store.
    // They go in reverse, so the dialog is destroyed before the repository and the database under
    // it.
    Infrastructure::PimTesting::TPimTestStore Store;
    const std::string Account = Store.AddAccount("imap");
    std::shared_ptr<Infrastructure::TSqliteContactRepository> Contacts
        = Infrastructure::TSqliteContactRepository::Create(Store.ConnectionPtr(), nullptr);
    std::vector<std::string> Fired;
    TVelContactDialog Dialog;
};

}

// Opening a full contact and saving it untouched must change nothing, including values that the
// dialog merely displays as a summary or a button state.
TEST_F(ContactDialogStore, EveryFieldGoesToTheStoreAndBackUnchanged)
{
    Domain::TContact contact;
    contact.Id = Core::NewEntityId();
    contact.AccountId = Account;
    contact.Kind = Domain::ckPerson;
    // The counter runs across both kinds of field, giving texts such as "Wert 1" or "Zeile 2" with
    // a second line. The memo texts end in a blank on purpose: it has to survive, so trimming a
    // memo on save would fail the final comparison.
    int n = 0;
    // A distinct text per field, so a field read into another's place shows.
    for (const TContactFieldSpec& spec : ContactFieldSpecs())
        contact.*spec.Field = spec.Multiline ? "Zeile " + std::to_string(++n) + "\nweiter " : "Wert " + std::to_string(++n);
    // A leap day, which exists in 1980; a date conversion that loses a day would show here.
    contact.Birthday = TDateTime::Encode(1980, 2, 29);
    contact.Anniversary = TDateTime::Encode(2010, 6, 12);
    // These values are set by hand, apart from the field table. The save has to start from the
    // loaded contact, because one assembled from the table's fields alone could lose them.
    contact.PhoneHome2 = "kept home 2";
    contact.FaxHome = "kept fax";
    contact.PhotoServerId = "photo-1";
    contact.PhotoETag = "etag-1";
    // An array with two elements, which the certificate label counts as "2 Zertifikat(e)".
    contact.CertificatesJson = "[{\"a\":1},{\"b\":2}]";
    contact.BusinessCardLayoutJson = "{\"layout\":1}";
    contact.Categories = "Kunde";
    contact.FollowUpUtc = TDateTime::Encode(2026, 12, 20);
    contact.IsPrivate = true;
    // The photo path names no file: the path stays, the preview shows the glyph.
    Contacts->SaveContact(contact);
    // The stored copy is the reference, not the local object, so the comparison at the end covers
    // what the dialog does and not what the repository may do on the first save.
    const Domain::TContact before = Stored(contact.Id);

    Dialog.BeginEdit(before);
    for (const TContactFieldSpec& spec : ContactFieldSpecs()) {
        SCOPED_TRACE(spec.Control);
        QWidget* field = Dialog.Field(spec.Control);
        ASSERT_NE(field, nullptr);
        // The table entry tells which type of control to expect; a memo listed as a single line
        // would give a null cast here.
        const QString shown = spec.Multiline ? qobject_cast<QPlainTextEdit*>(field)->toPlainText() : qobject_cast<QLineEdit*>(field)->text();
        EXPECT_EQ(shown.toStdString(), before.*spec.Field);
    }
    EXPECT_EQ(Line("BirthdayEdit")->text().toStdString(), DateText(1980, 2, 29));
    EXPECT_EQ(Dialog.CertificateValueLabel()->text(), QStringLiteral("2 Zertifikat(e)"));
    EXPECT_EQ(Dialog.BusinessCardValueLabel()->text(), QStringLiteral("Synchronisiertes Serverlayout"));
    // The three buttons are shown pressed because the contact has a category, a follow-up date and
    // the private mark.
    EXPECT_TRUE(Dialog.Button("CategoriesButton")->Checked());
    EXPECT_TRUE(Dialog.Button("FollowUpButton")->Checked());
    EXPECT_TRUE(Dialog.Button("PrivateButton")->Checked());
    // The dialog has not been shown, so isVisible() would be false for both widgets. isVisibleTo()
    // asks whether they would appear if it were.
    EXPECT_TRUE(Dialog.PreviewGlyph()->isVisibleTo(&Dialog));
    EXPECT_FALSE(Dialog.PreviewPicture()->isVisibleTo(&Dialog));

    Click("SaveButton");
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    // Compares the complete contact. The picture path was not touched, so its tag must still be
    // "etag-1" and not the mark that a newly chosen picture gets.
    EXPECT_EQ(Stored(contact.Id), before);
}

// Runs a table of typed names and dates through a new contact and compares what the store returns.
TEST_F(ContactDialogStore, DisplayNameAndDatesAsReadBack)
{
    struct TCase {
        const char* Display;
        const char* Given;
        const char* Surname;
        const char* Birthday;
        std::string ExpectedName;
        TDateTime ExpectedBirthday;
    };
    // A display name that is empty or blank is built from first name and surname, without stray
    // blanks: "  " with " Berg " becomes "Berg". A typed name wins and is trimmed. "31.02.1980"
    // and "kein Datum" are not dates; they store an empty birthday and do not stop the save.
    const TCase cases[] = {
        { "", "Anna", "Berg", "", "Anna Berg", {} },
        { "  ", "", " Berg ", "", "Berg", {} },
        { " Dr. A. Berg ", "Anna", "Berg", "", "Dr. A. Berg", {} },
        { "", "Anna", "", "", "Anna", {} },
        { "X", "", "", "31.02.1980", "X", {} },
        { "X", "", "", "kein Datum", "X", {} },
        { "X", "", "", "", "X", {} },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(std::string(each.Display) + "|" + each.Given + "|" + each.Surname + "|" + each.Birthday);
        Dialog.BeginNew();
        Line("DisplayNameEdit")->setText(QString::fromUtf8(each.Display));
        Line("FirstNameEdit")->setText(QString::fromUtf8(each.Given));
        Line("SurnameEdit")->setText(QString::fromUtf8(each.Surname));
        Line("BirthdayEdit")->setText(QString::fromUtf8(each.Birthday));
        Click("SaveButton");
        // The new contact has its id from BeginNew on, so the record can be looked up without
        // searching by name. Each pass stores a contact of its own.
        const Domain::TContact stored = Stored(Dialog.Editor().Contact().Id);
        EXPECT_EQ(stored.DisplayName, each.ExpectedName);
        EXPECT_EQ(stored.Birthday, each.ExpectedBirthday);
        EXPECT_EQ(stored.Kind, Domain::ckPerson);
    }
    // A valid date in the short format.
    Dialog.BeginNew();
    // The text is made in the format the field reads, and the blanks around it have to be ignored.
    Line("DisplayNameEdit")->setText(QStringLiteral("Anna Berg"));
    Line("BirthdayEdit")->setText(QString::fromStdString(" " + DateText(1975, 7, 4) + " "));
    Click("SaveButton");
    EXPECT_EQ(Stored(Dialog.Editor().Contact().Id).Birthday, TDateTime::Encode(1975, 7, 4));
}

// E-mail saves the contact, closes the dialog and hands over an address, so without an address
// none of the three may happen.
TEST_F(ContactDialogStore, EmailTakesTheFirstAddressThereIsAndNeedsOne)
{
    Dialog.BeginNew();
    Line("DisplayNameEdit")->setText(QStringLiteral("Ohne Adresse"));
    Click("EmailButton");
    EXPECT_NE(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QStringLiteral("Bitte zuerst eine E-Mail-Adresse eintragen."));
    Domain::TContact none;
    // The id exists in the editor but must not exist in the store: the missing address was noticed
    // before the save.
    EXPECT_FALSE(Contacts->TryGetContact(Dialog.Editor().Contact().Id, none));
    EXPECT_TRUE(Fired.empty());

    // The first address field stays empty, so the second is the first one with content. It is
    // handed over and stored without its blanks, and the third is ignored.
    Line("Email2Edit")->setText(QStringLiteral(" zwei@example.org "));
    Line("Email3Edit")->setText(QStringLiteral("drei@example.org"));
    Click("EmailButton");
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Fired, std::vector<std::string> { "email Ohne Adresse <zwei@example.org>" });
    EXPECT_EQ(Stored(Dialog.Editor().Contact().Id).Email2, "zwei@example.org");
}

// Unlike e-mail, a meeting can be started without an address. The handler then gets an empty one,
// giving "meeting Jo <>", and the name it gets is the one built from the first name alone.
TEST_F(ContactDialogStore, MeetingClosesAndFiresAlsoWithoutAddress)
{
    Dialog.BeginNew();
    Line("FirstNameEdit")->setText(QStringLiteral("Jo"));
    Click("MeetingButton");
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Fired, std::vector<std::string> { "meeting Jo <>" });
    EXPECT_EQ(Stored(Dialog.Editor().Contact().Id).DisplayName, "Jo");
}

// The button depends on whether a handler is set, which the dialog looks at anew for the next
// contact.
TEST_F(ContactDialogStore, MeetingIsOfferedOnlyWithAnAppointmentWindowBound)
{
    Dialog.BeginNew();
    Dialog.show();
    EXPECT_TRUE(Dialog.Button("MeetingButton")->isEnabled());
    // Nothing has been typed, so the dialog closes without asking about changes.
    Dialog.reject();
    // The fixture has set a handler; clearing it stands for a program without an appointment
    // window. E-mail has its own handler and must stay available.
    Dialog.Editor().OnMeeting = nullptr;
    Dialog.BeginNew();
    Dialog.show();
    EXPECT_FALSE(Dialog.Button("MeetingButton")->isEnabled());
    EXPECT_TRUE(Dialog.Button("EmailButton")->isEnabled());
    Dialog.reject();
}

// The check fills in the display name and reports it, without saving.
TEST_F(ContactDialogStore, NameCheckFallsBackToTheCompany)
{
    struct TCase {
        const char* Display;
        const char* Given;
        const char* Surname;
        const char* Company;
        const char* Name;
        const char* Status;
    };
    // The rows show the order of sources: first name and surname come before the company, and the
    // company counts when both are empty. With nothing to go by, the field stays empty and the
    // status says so.
    const TCase cases[] = {
        { "", "Anna", "Berg", "Muster AG", "Anna Berg", "Name überprüft: Anna Berg" },
        { "", "", "", " Muster AG ", "Muster AG", "Name überprüft: Muster AG" },
        { "", "", "", "", "", "Kein Name erkannt." },
    };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Status);
        Dialog.BeginNew();
        Line("DisplayNameEdit")->setText(QString::fromUtf8(each.Display));
        Line("FirstNameEdit")->setText(QString::fromUtf8(each.Given));
        Line("SurnameEdit")->setText(QString::fromUtf8(each.Surname));
        Line("CompanyEdit")->setText(QString::fromUtf8(each.Company));
        Click("CheckNamesButton");
        EXPECT_EQ(Line("DisplayNameEdit")->text(), QString::fromUtf8(each.Name));
        EXPECT_EQ(Dialog.StatusBar()->LeftText(), QString::fromUtf8(each.Status));
        // An empty expected name means the card shows its default title. Just the beginning is
        // compared, so the title may go on after the name.
        EXPECT_TRUE(Dialog.PreviewTitle()->text().startsWith(QString::fromUtf8(*each.Name ? each.Name : "Neuer Kontakt")));
    }
}

// Covers the follow-up button as a switch and the text that sums up the certificate data.
TEST_F(ContactDialogStore, FollowUpTwiceAndCertificateSummaries)
{
    Dialog.BeginNew();
    Line("DisplayNameEdit")->setText(QStringLiteral("Anna Berg"));
    Click("FollowUpButton");
    // From 16 December, 11:00, the result is 17 December at midnight: the time of day is dropped,
    // not carried over.
    EXPECT_EQ(Dialog.Editor().Contact().FollowUpUtc, TDateTime::Encode(2026, 12, 17));
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QStringLiteral("Nachverfolgung für morgen gesetzt."));
    // The second press takes the date back and releases the button, and the save below has to
    // store the contact without one.
    Click("FollowUpButton");
    EXPECT_TRUE(Dialog.Editor().Contact().FollowUpUtc.IsNone());
    EXPECT_FALSE(Dialog.Button("FollowUpButton")->Checked());
    Click("SaveButton");
    EXPECT_TRUE(Stored(Dialog.Editor().Contact().Id).FollowUpUtc.IsNone());

    // The summary counts the elements of a top-level array. An object with an array inside, an
    // empty array, empty text and text that is not JSON all read as no certificates. "[1]" counts
    // as one, so the kind of element does not matter.
    const std::pair<const char*, const char*> cases[] = { { "{\"a\":[1,2]}", "Keine Zertifikate" }, { "[]", "Keine Zertifikate" },
        { "", "Keine Zertifikate" }, { "kein json", "Keine Zertifikate" }, { "[1]", "1 Zertifikat(e)" } };
    for (const auto& [json, summary] : cases) {
        Domain::TContact contact;
        contact.Id = Core::NewEntityId();
        contact.CertificatesJson = json;
        // The contact is passed in directly and does not have to be in the store for its summary
        // to be shown.
        Dialog.BeginEdit(contact);
        EXPECT_EQ(Dialog.CertificateValueLabel()->text(), QString::fromUtf8(summary)) << json;
    }
}

// Choosing a file and displaying it are separate steps: a failure to display it must not lose the
// choice.
TEST_F(ContactDialogStore, APictureThatCannotBeLoadedKeepsItsPath)
{
    QTemporaryDir folder;
    const std::string broken = folder.filePath(QStringLiteral("kaputt.png")).toStdString();
    // The file exists and has a picture's name but no picture data. The unnamed stream is closed
    // at the end of this statement, so the text is on disk before the dialog reads it.
    std::ofstream(broken) << "no picture";
    Dialog.BeginNew();
    Line("DisplayNameEdit")->setText(QStringLiteral("Anna Berg"));
    // Takes the place of the file selection window and returns the path at once.
    Dialog.ChoosePicture = [&] { return broken; };
    Click("PictureButton");
    EXPECT_EQ(Line("PhotoPathEdit")->text().toStdString(), broken);
    // Just the start is compared, because the reason that follows it may differ between systems.
    EXPECT_TRUE(Dialog.StatusBar()->LeftText().startsWith(QStringLiteral("Kontaktbild konnte nicht geladen werden: ")));
    EXPECT_TRUE(Dialog.PreviewGlyph()->isVisibleTo(&Dialog));
    EXPECT_FALSE(Dialog.PreviewPicture()->isVisibleTo(&Dialog));
    Click("SaveButton");
    const Domain::TContact stored = Stored(Dialog.Editor().Contact().Id);
    EXPECT_EQ(stored.PhotoPath, broken);
    // The new path marks the picture as waiting for upload, even though it could not be shown.
    // Compare the untouched contact above, whose tag stays as it was.
    EXPECT_EQ(stored.PhotoETag, "pending-upload");

    // A real picture shows in place of the glyph.
    const std::string good = folder.filePath(QStringLiteral("gut.png")).toStdString();
    QImage image(8, 8, QImage::Format_ARGB32);
    // A new QImage has undefined pixels, so it is filled before it is written.
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(good)));
    Dialog.ChoosePicture = [&] { return good; };
    Click("PictureButton");
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QStringLiteral("Kontaktbild wurde ausgewählt."));
    EXPECT_TRUE(Dialog.PreviewPicture()->isVisibleTo(&Dialog));
    EXPECT_FALSE(Dialog.PreviewGlyph()->isVisibleTo(&Dialog));
}

// Collects the dialog's texts once in each language and compares them control by control, so a
// text without a translation shows up under its object name.
TEST(ContactDialogInEnglish, NoTextStaysGerman)
{
    ViewsTest::EnsureWidgetApplication();
    // Loads a language, builds a dialog in it and returns its texts by object name. The dialog's
    // scope ends before the catalogue is dropped. Controls without a text or prompt are left out,
    // so they cannot count as untranslated.
    auto texts = [](const char* ALanguage) {
        InitializeLocalization("Languages", ALanguage);
        std::map<QString, QString> result;
        {
            TVelContactDialog dialog;
            for (QWidget* each : dialog.findChildren<QWidget*>()) {
                if (auto* label = qobject_cast<QLabel*>(each); label && !label->text().isEmpty())
                    result[each->objectName()] = label->text();
                else if (auto* line = qobject_cast<QLineEdit*>(each); line && !line->placeholderText().isEmpty())
                    result[each->objectName()] = line->placeholderText();
                else if (auto* memo = qobject_cast<QPlainTextEdit*>(each); memo && !memo->placeholderText().isEmpty())
                    result[each->objectName()] = memo->placeholderText();
                else if (auto* ribbonButton = dynamic_cast<velRibbon::TVelRibbonButton*>(each))
                    result[each->objectName()] = ribbonButton->Caption();
            }
            // Caption and status are read from the ribbon and the status bar directly, under keys
            // of their own, because the loop above does not ask those two for their text.
            result[QStringLiteral("caption")] = dialog.Ribbon()->Caption();
            result[QStringLiteral("status")] = dialog.StatusBar()->LeftText();
        }
        FinalizeLocalization();
        return result;
    };
    const auto german = texts("de");
    const auto english = texts("en");
    // The loop below looks up each English entry in the German map with at(), which throws for a
    // missing name, so differing sizes end the test first.
    ASSERT_EQ(german.size(), english.size());
    // Words both languages share.
    const std::set<QString> shared { "Position", "Fax", "Pager", "Name ..." };
    // These exceptions go by control name, the ones above by text. Exempting a text covers
    // whichever control shows it, so a prompt that belongs to one field is listed here.
    const std::set<QString> keptGerman { "PagerEdit" };
    for (const auto& [name, text] : english)
        if (!shared.count(text) && !keptGerman.count(name)) {
            EXPECT_NE(text, german.at(name)) << name.toStdString() << ": " << text.toStdString();
        }
    // The loop proves that the texts differ, not that they are right, so a few are pinned to their
    // exact wording.
    EXPECT_EQ(german.at("caption"), QStringLiteral("Unbenannt – Kontakt"));
    EXPECT_EQ(german.at("PreviewTitle"), QStringLiteral("Neuer Kontakt"));
    EXPECT_EQ(german.at("NotesMemo"), QStringLiteral("Notizen zum Kontakt eingeben"));
    EXPECT_EQ(english.at("NotesMemo"), QStringLiteral("Enter notes on the contact"));
    EXPECT_EQ(english.at("Email3Label"), QStringLiteral("Email 3 ..."));
}

// A new contact begun in German shows its card title in English after the program's
// language changes.
TEST(ContactDialogInEnglish, TheCardTitleFollowsALanguageChange)
{
    ViewsTest::EnsureWidgetApplication();
    InitializeLocalization("Languages", "de");
    {
        TVelContactDialog dialog;
        dialog.BeginNew();
        EXPECT_EQ(dialog.PreviewTitle()->text(), QStringLiteral("Neuer Kontakt"));
        // The tag changes in the loaded catalogue while the dialog stays open, and
        // RefreshLocalization then makes the dialog read its texts again. The card title depends
        // on the contact's state, so it has to be worked out anew and not just translated once
        // when the contact is begun.
        LocalizationCatalog().SetCurrentTag("en");
        dialog.RefreshLocalization();
        EXPECT_EQ(dialog.PreviewTitle()->text(), QStringLiteral("New contact"));
    }
    FinalizeLocalization();
}

// A date prompt spells the format the field reads, in the language's letters: on German
// regional settings "TT.MM.JJJJ"; on American ones with the English program a date typed
// as the prompt shows it is stored.
TEST(ContactDialogDates, ThePromptShowsTheFormatTheFieldReads)
{
    ViewsTest::EnsureWidgetApplication();
    // A default-constructed QLocale is the current default. It is kept here because the loop
    // changes that default for the whole process.
    const QLocale before;
    Infrastructure::PimTesting::TPimTestStore store;
    auto contacts = Infrastructure::TSqliteContactRepository::Create(store.ConnectionPtr(), nullptr);
    struct TDateCase {
        QLocale Locale;
        const char* Language;
        const char* Prompt;
        const char* Typed;
    };
    // Both typed texts mean 17 May 1980, one with the day first and one with the month first.
    // There is no month 17, so a reader that swapped the two would fail instead of storing another
    // valid date.
    const TDateCase cases[] = {
        { QLocale(QLocale::German, QLocale::Germany), "de", "TT.MM.JJJJ", "17.05.1980" },
        { QLocale(QLocale::English, QLocale::UnitedStates), "en", "M/D/YYYY", "5/17/1980" },
    };
    for (const TDateCase& each : cases) {
        // Locale and language are set before the dialog is built, as the prompt needs both: the
        // locale gives the order and the separators, the language gives the letters.
        QLocale::setDefault(each.Locale);
        InitializeLocalization("Languages", each.Language);
        {
            TVelContactDialog dialog;
            dialog.Bind(contacts);
            dialog.BeginNew();
            auto* birthday = qobject_cast<QLineEdit*>(dialog.Field("BirthdayEdit"));
            EXPECT_EQ(birthday->placeholderText().toStdString(), each.Prompt);
            EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Field("AnniversaryEdit"))->placeholderText().toStdString(), each.Prompt);
            // A contact without a name or company is refused, so the date would not reach the
            // store without this line.
            qobject_cast<QLineEdit*>(dialog.Field("FirstNameEdit"))->setText(QStringLiteral("Jo"));
            birthday->setText(QString::fromUtf8(each.Typed));
            dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
            Domain::TContact stored;
            ASSERT_TRUE(contacts->TryGetContact(dialog.Editor().Contact().Id, stored));
            EXPECT_EQ(stored.Birthday, TDateTime::Encode(1980, 5, 17)) << each.Language;
        }
        FinalizeLocalization();
    }
    // Puts the default locale back, so later cases format and read dates as before.
    QLocale::setDefault(before);
}

// Closing: an unchanged contact closes at once; a typed one asks before the change goes.
TEST_F(ContactDialogStore, ClosingATypedContactAsksFirst)
{
    // Counts the questions, so a case can tell a dialog that closed without asking from one that
    // asked and then closed.
    int questions = 0;
    // The function below captures this by reference, so assigning to it changes the reply for the
    // next question.
    TVelmoraSaveDraftChoice answer = sdcCancel;
    Dialog.AskSaveChanges = [&](const std::string&, const std::string&) {
        ++questions;
        return answer;
    };
    Dialog.BeginNew(Account);
    Dialog.show();
    Dialog.reject();
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(Dialog.isVisible());

    Dialog.BeginNew(Account);
    Dialog.show();
    Line("DisplayNameEdit")->setText(QStringLiteral("Erika Muster"));
    // The reply is still to cancel: the question comes, the dialog stays open and the typed name
    // is kept for the next attempt.
    Dialog.reject();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(Dialog.isVisible());
    // With this reply the same reject() saves first and then closes, which the stored name
    // confirms.
    answer = sdcSave;
    Dialog.reject();
    EXPECT_EQ(questions, 2);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_EQ(Stored(Dialog.Editor().Contact().Id).DisplayName, "Erika Muster");
}

// A contact without any name (nor company) is not saved: the dialog asks for a name.
TEST_F(ContactDialogStore, AContactWithoutANameIsNotSaved)
{
    // Should the dialog ask about changes, it gets an answer here instead of waiting for a user.
    Dialog.AskSaveChanges = [](const std::string&, const std::string&) { return sdcDiscard; };
    Dialog.BeginNew(Account);
    Line("EmailEdit")->setText(QStringLiteral("ohne-name@example.test"));
    Click("SaveButton");
    // An e-mail address does not count as a name. The dialog stays open with its request, and
    // nothing is written.
    EXPECT_NE(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Dialog.Editor().StatusText(), "Bitte geben Sie einen Namen oder eine Firma ein.");
    Domain::TContact none;
    EXPECT_FALSE(Contacts->TryGetContact(Dialog.Editor().Contact().Id, none));
    // A company is enough. The refused contact is still in the editor, so the second attempt saves
    // it under the same id without starting again.
    Line("CompanyEdit")->setText(QStringLiteral("Nord AG"));
    Click("SaveButton");
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Stored(Dialog.Editor().Contact().Id).Company, "Nord AG");
}

// The one window serves every contact: the next one opens at the top of both columns and
// with the standing status, not with the last contact's place and command result.
TEST_F(ContactDialogStore, TheNextContactOpensAtTheTopWithAFreshStatus)
{
    Dialog.resize(1060, 680);
    Dialog.show();
    Dialog.BeginNew();
    // Leaves a command result in the status bar, so there is something that the next contact has
    // to clear.
    Click("FollowUpButton");
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QString::fromUtf8("Nachverfolgung für morgen gesetzt."));
    for (const char* name : { "IdentityScroll", "DetailsScroll" }) {
        auto* area = Dialog.findChild<QScrollArea*>(QString::fromLatin1(name));
        ASSERT_NE(area, nullptr) << name;
        // The window is shorter than the columns' fields.
        area->widget()->setMinimumHeight(area->viewport()->height() * 3);
        // The layout has to run before the scroll bar knows its new range; without this, its
        // maximum could still be the old one.
        QApplication::processEvents();
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        // Makes sure that both columns really were scrolled. If one were still at 0, the check for
        // 0 after BeginEdit would prove nothing.
        ASSERT_GT(area->verticalScrollBar()->value(), 0) << name;
    }
    Domain::TContact other;
    other.Id = Core::NewEntityId();
    other.DisplayName = "Bernd Krause";
    Dialog.BeginEdit(other);
    for (const char* name : { "IdentityScroll", "DetailsScroll" })
        EXPECT_EQ(Dialog.findChild<QScrollArea*>(QString::fromLatin1(name))->verticalScrollBar()->value(), 0) << name;
    // The editor's own status is empty again, and with no command result to show the bar falls
    // back to its standing text.
    EXPECT_EQ(Dialog.Editor().StatusText(), "");
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QStringLiteral("Kontakte"));
    Dialog.hide();
}
