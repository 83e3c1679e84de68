// The contact and task dialogs on an account with CardDAV and CalDAV at Radicale: an item
// the server holds, changed in its dialog and synchronised, goes back up under the same
// resource with the change and with what the dialog did not touch.

#undef VELMORA_TEST_DATA_DIR
// Must stay above the includes, so that the peer headers expand the macro to the infrastructure
// tests' folder.
#define VELMORA_TEST_DATA_DIR VELMORA_INFRASTRUCTURE_TEST_DATA_DIR

#include "UI/Dialogs/Appointment/AppointmentEditor.h"
#include "UI/Dialogs/Contact/ContactDialog.h"
#include "UI/Dialogs/Task/TaskDialog.h"

#include "../../Infrastructure/Dav/DavPeers.h"
#include "../../Infrastructure/Net/MemoryVault.h"
#include "../../Infrastructure/Pim/PimTestStore.h"
#include "../ViewsTestSupport.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"
#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "velRibbon/Button/RibbonButton.h"

#include <QtCore/QBuffer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::UI;
using DavTesting::DavSyncPassword;
using DavTesting::DavSyncUserName;

namespace {

// Dates east of UTC: an all-day date read as a UTC instant shows a day early here.
[[maybe_unused]] const bool PimDialogsBerlinTime = [] {
    // The 1 overwrites a TZ that is already set, and tzset makes the C library take it over. As
    // the initialiser of a namespace constant this runs before the tests do, and it holds for the
    // whole process. In Berlin, midnight of 15 January is 23:00 UTC on the 14th, so a wrong
    // conversion changes the day.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// The tests look for these values again after a save: the company is the one they change, while
// mail address and birthday have to survive.
const char* const DialogCardText = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:dialog-card-1\r\nFN:Erika Mustermann\r\n"
                                   "N:Mustermann;Erika;;;\r\nEMAIL;TYPE=INTERNET:erika@example.org\r\nTEL;TYPE=WORK:+49 30 2\r\n"
                                   "BDAY:1980-05-17\r\nORG:Alt AG\r\nEND:VCARD\r\n";
// PRIORITY is here as a value the dialog test leaves alone and expects back from the server.
const char* const DialogTodoText = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:dialog-task-1\r\n"
                                   "DTSTAMP:20240101T000000Z\r\nSUMMARY:Bericht abgeben\r\nPRIORITY:1\r\nEND:VTODO\r\n"
                                   "END:VCALENDAR\r\n";

// The server's text as its unfolded lines, each ended by CR LF and the whole led by one.
std::string UnfoldedText(const std::string& AText)
{
    // The leading line feed lets a search such as "\nORG:" match at the start of a line, the first
    // line included. Ending a search with CR LF proves that the value stops there. Unfolding
    // matters for long values, which a server may break over several lines.
    std::string out = "\n";
    for (const std::string& line : UnfoldICalLines(AText))
        out += line + "\r\n";
    return out;
}

// A small picture of one colour as PNG bytes.
std::string PngOf(Qt::GlobalColor AColor)
{
    // The tests compare these bytes one for one, so a different colour is enough to tell one
    // card's picture from another's.
    QImage image(6, 6, QImage::Format_ARGB32);
    image.fill(AColor);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage writes into an open device; the buffer puts the PNG into bytes.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Reads in binary mode so that picture bytes arrive unchanged. A file that cannot be opened gives
// an empty string, not an error.
std::string FileText(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The unfolded line of a property ("\nPHOTO"), without its line break; empty without one.
std::string LineOf(const std::string& AUnfolded, const std::string& AStart)
{
    // Finds the first match only. AStart has to begin with the line feed, since the result starts
    // one character after the match.
    const size_t at = AUnfolded.find(AStart);
    if (at == std::string::npos)
        return {};
    // For "\nPHOTO:abc\r\n" the match is at 0 and the CR at 10, so 10 - 0 - 1 = 9 characters are
    // taken: "PHOTO:abc".
    return AUnfolded.substr(at + 1, AUnfolded.find("\r\n", at) - at - 1);
}

// Connects the dialogs to a real DAV server through a local store. The usual path of a test is:
// Put places a resource, RunSync brings it into the repositories, a dialog edits and saves it
// there, a second RunSync sends it up, and GetByUrl reads what the server now holds.
class PimDialogsDav : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs its application object before the first widget is made, and the dialogs are
        // widgets.
        ViewsTest::EnsureWidgetApplication();
        Peer = &DavTesting::SharedDavPeer(DavTesting::dsRadicale);
        ASSERT_TRUE(Peer->Started) << Peer->Log();
        Accounts = TSqliteAccountRepository::Create(Store.ConnectionPtr());
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Max";
        Account.EmailAddress = "max@example.test";
        Account.Provider = "imap";
        Account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = Account.Id;
        settings.CalDavUrl = Peer->Base() + Peer->RootPath(DavSyncUserName);
        // Calendars, tasks and contacts are all reached from the same root path of the user.
        settings.CardDavUrl = settings.CalDavUrl;
        settings.DavUser = DavSyncUserName;
        // Has to be the key under which the password is put into the vault below.
        settings.CredentialKey = "dav-key";
        Accounts->SaveAccount(Account, settings);
        Vault->StoreSecret("dav-key", DavSyncPassword);
        ASSERT_TRUE(Files.isValid());
        // The callback gives the synchroniser its folder for files, the same for every account id.
        // It captures this, so Files must outlive Sync; the order of the members sees to that.
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar, Contacts, Tasks, Operations,
            [this](const Core::TEntityId&) { return Files.filePath(QStringLiteral("attachments")).toStdString(); });
        // Every test thus begins with one contact and one task on the server. Tests that add more
        // have to pick theirs by name or subject.
        Put("people", "dialog-card.vcf", DialogCardText, "text/vcard");
        Put("plain", "dialog-task.ics", DialogTodoText, "text/calendar");
    }
    void TearDown() override
    {
        // The server is shared, so what stays behind would be found by the next test, and counts
        // such as "one contact" would fail. Peer is checked because TearDown also runs when SetUp
        // stopped at an assertion.
        if (Peer && Peer->Started)
            for (const char* collection : { "work", "plain", "people", "friends" })
                Peer->Clear(DavSyncUserName, DavSyncPassword, collection);
    }
    // A PUT to an existing name replaces that resource, which is how the tests play another
    // client's change. A failed assertion leaves only this helper; the calling test goes on.
    void Put(const std::string& ACollection, const std::string& AName, const std::string& AText, const std::string& AType)
    {
        const THttpResponse response = Peer->Send(
            DavSyncUserName, DavSyncPassword, "PUT", Peer->CollectionPath(DavSyncUserName, ACollection) + AName, AText, AType);
        ASSERT_TRUE(response.IsSuccess()) << response.StatusCode << " " << response.Body;
    }
    // Takes a ServerId, which is a full URL, and cuts off the server's base because Send wants a
    // path. AUrl must therefore begin with Peer->Base(); an empty one would make substr throw.
    std::string GetByUrl(const std::string& AUrl)
    {
        const THttpResponse response = Peer->Send(DavSyncUserName, DavSyncPassword, "GET", AUrl.substr(Peer->Base().size()));
        EXPECT_EQ(response.StatusCode, 200) << AUrl;
        return response.Body;
    }
    // The resources of a collection, as PROPFIND lists them below the collection's path.
    size_t ResourceCount(const std::string& ACollection)
    {
        // Counts the places where the path occurs and is followed by something other than "<". In
        // an answer with "/u/people/</href>" and "/u/people/a.vcf</href>" the first is the
        // collection itself and is passed over, so the result is 1.
        const std::string path = Peer->CollectionPath(DavSyncUserName, ACollection);
        const THttpResponse response = Peer->Send(DavSyncUserName, DavSyncPassword, "PROPFIND", path,
            "<?xml version=\"1.0\"?><propfind xmlns=\"DAV:\"><prop><getetag/></prop></propfind>");
        size_t count = 0;
        for (size_t at = response.Body.find(path); at != std::string::npos; at = response.Body.find(path, at + 1))
            if (response.Body.compare(at + path.size(), 1, "<") != 0)
                ++count;
        return count;
    }
    // An error is recorded but does not end the test, so the later checks still show what reached
    // the server.
    void RunSync()
    {
        Sync->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Sync->LastError(), "");
    }

    // Must stay the first member: the repositories below take its connection in their
    // initialisers, and members are initialised in the order of their declaration.
    Infrastructure::PimTesting::TPimTestStore Store;
    QTemporaryDir Files;
    DavTesting::TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    Domain::TMailAccount Account;
    std::shared_ptr<Infrastructure::Testing::TMemoryVault> Vault = std::make_shared<Infrastructure::Testing::TMemoryVault>();
    // Declared before the three repositories that receive it. They and the synchroniser share this
    // one object, so GetPending shows whether a run left any of the dialogs' changes unsent.
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteCalendarRepository> Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteContactRepository> Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteTaskRepository> Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
    // Declared last and so destroyed first, while the repositories, the vault and Files still
    // exist.
    std::unique_ptr<TDavSynchronizer> Sync;
};

}

TEST_F(PimDialogsDav, AContactChangedInItsDialogGoesBackUpUnderItsResource)
{
    RunSync();
    std::vector<Domain::TContact> contacts = Contacts->GetContacts("");
    ASSERT_EQ(contacts.size(), 1u);
    // A copy from before the edit, so that the resource's URL can be compared after the second
    // run.
    const Domain::TContact synced = contacts[0];
    // Without a server id there would be nothing for GetByUrl to ask for.
    ASSERT_FALSE(synced.ServerId.empty());

    TVelContactDialog dialog;
    dialog.Bind(Contacts);
    dialog.BeginEdit(synced);
    auto* company = qobject_cast<QLineEdit*>(dialog.Field("CompanyEdit"));
    // The cast gives null for an unknown name or another kind of widget; the assertion stops the
    // test before the pointer is used.
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->text(), QStringLiteral("Alt AG"));
    company->setText(QStringLiteral("Neu GmbH"));
    // The card came without a mobile number, so this covers a value that is added, beside the
    // company that is replaced.
    qobject_cast<QLineEdit*>(dialog.Field("MobileEdit"))->setText(QStringLiteral("+49 170 5"));
    // The handler is called directly with the button as its sender. No shown window or event loop
    // is needed, and the result can be read on the next line.
    dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    RunSync();
    // An empty list means that the run has dealt with every change the dialog queued.
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    Domain::TContact stored;
    ASSERT_TRUE(Contacts->TryGetContact(synced.Id, stored));
    // Together with the count of one resource at the end, this rules out that the change went up
    // as a second card or as a new one replacing the old.
    EXPECT_EQ(stored.ServerId, synced.ServerId);
    const std::string card = GetByUrl(synced.ServerId);
    EXPECT_NE(card.find("ORG:Neu GmbH"), std::string::npos) << card;
    EXPECT_NE(card.find("+49 170 5"), std::string::npos) << card;
    // What the dialog showed but did not change went back as it was.
    EXPECT_NE(card.find("erika@example.org"), std::string::npos) << card;
    EXPECT_NE(card.find("1980"), std::string::npos) << card;
    EXPECT_NE(card.find("+49 30 2"), std::string::npos) << card;
    EXPECT_EQ(ResourceCount("people"), 1u);
}

TEST_F(PimDialogsDav, ATaskCompletedInItsDialogGoesBackUpUnderItsResource)
{
    RunSync();
    std::vector<Domain::TMailTask> tasks = Tasks->GetTasks(true);
    ASSERT_EQ(tasks.size(), 1u);
    // Copied before the dialog changes the task, for its id and its URL.
    const Domain::TMailTask synced = tasks[0];
    ASSERT_FALSE(synced.ServerId.empty());

    auto outlook = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
    TVelTaskDialog dialog;
    dialog.Bind(Tasks, outlook, nullptr);
    dialog.BeginEdit(synced);
    EXPECT_EQ(dialog.SubjectEdit()->text(), QStringLiteral("Bericht abgeben"));
    // Completing saves and closes by itself: the result is Accepted without a click on the save
    // button.
    dialog.Button("CompleteButton")->OnClick(dialog.Button("CompleteButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    Domain::TMailTask stored;
    ASSERT_TRUE(Tasks->TryGetTask(synced.Id, stored));
    EXPECT_EQ(stored.ServerId, synced.ServerId);
    const std::string todo = GetByUrl(synced.ServerId);
    // Completion has to show in both properties, since other clients may read either one.
    EXPECT_NE(todo.find("STATUS:COMPLETED"), std::string::npos) << todo;
    EXPECT_NE(todo.find("PERCENT-COMPLETE:100"), std::string::npos) << todo;
    EXPECT_NE(todo.find("SUMMARY:Bericht abgeben"), std::string::npos) << todo;
    // The dialog did not touch the priority, so it has to come back as the server had it.
    EXPECT_NE(todo.find("PRIORITY:1"), std::string::npos) << todo;
    EXPECT_EQ(ResourceCount("plain"), 1u);
}

// A dialog opened before a run brought another device's change saves only what the user
// changed in it: the server keeps the other change.
TEST_F(PimDialogsDav, AContactDialogOpenedBeforeARunKeepsTheServersNewerValues)
{
    RunSync();
    std::vector<Domain::TContact> contacts = Contacts->GetContacts("");
    ASSERT_EQ(contacts.size(), 1u);
    const Domain::TContact synced = contacts[0];

    TVelContactDialog dialog;
    dialog.Bind(Contacts);
    // The order is the point of this test: the dialog takes its values before the second run and
    // keeps showing the old phone number while the store moves on.
    dialog.BeginEdit(synced);
    // Another device changes the phone and the note; the next run brings that in.
    const std::string changed = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:dialog-card-1\r\nFN:Erika Mustermann\r\n"
                                "N:Mustermann;Erika;;;\r\nEMAIL;TYPE=INTERNET:erika@example.org\r\nTEL;TYPE=WORK:+49 30 9999\r\n"
                                "BDAY:1980-05-17\r\nORG:Alt AG\r\nNOTE:Vom Telefon\r\nEND:VCARD\r\n";
    // The same resource name, so this overwrites the card from SetUp.
    Put("people", "dialog-card.vcf", changed, "text/vcard");
    RunSync();
    Domain::TContact refreshed;
    ASSERT_TRUE(Contacts->TryGetContact(synced.Id, refreshed));
    // Makes sure that the newer values are in the store before the dialog saves; otherwise the
    // test would prove nothing.
    ASSERT_EQ(refreshed.Notes, "Vom Telefon");

    // Only the company is edited. The dialog still holds "+49 30 2" and no note, and saving must
    // not write these back over "+49 30 9999" and "Vom Telefon".
    qobject_cast<QLineEdit*>(dialog.Field("CompanyEdit"))->setText(QStringLiteral("Neu GmbH"));
    dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    const std::string card = UnfoldedText(GetByUrl(synced.ServerId));
    EXPECT_NE(card.find("\nORG:Neu GmbH"), std::string::npos) << card;
    EXPECT_NE(card.find("+49 30 9999"), std::string::npos) << card;
    // The CR ties the search to the end of the line, so it means the whole old number and not
    // merely the start of a longer one.
    EXPECT_EQ(card.find("+49 30 2\r"), std::string::npos) << card;
    EXPECT_NE(card.find("\nNOTE:Vom Telefon"), std::string::npos) << card;
}

// East of UTC, an all-day event and a date-only due are shown on their own days, and a
// task goes back up with a date-only due and without empty lines.
TEST_F(PimDialogsDav, DatesWithoutATimeStayOnTheirDayEastOfUtc)
{
    // The event spans the turn of the year, so a shift by a single day would show in the year as
    // well.
    Put("work", "silvester.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:silvester-1\r\n"
        "DTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:20261231\r\nDTEND;VALUE=DATE:20270102\r\n"
        "SUMMARY:Jahreswechsel\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
        "text/calendar");
    // DUE has a date and no time; the same form is expected when the task goes back up.
    Put("plain", "due.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:due-1\r\n"
        "DTSTAMP:20260101T000000Z\r\nSUMMARY:Steuer\r\nDUE;VALUE=DATE:20270115\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n",
        "text/calendar");
    RunSync();
    std::optional<Domain::TAppointment> event;
    // The range is wide enough that an event shifted by a day would still be found and then fail
    // at the date checks, not here.
    for (const Domain::TAppointment& a : Calendar->GetAppointments(Core::TDateTime::Encode(2026, 1, 1), Core::TDateTime::Encode(2028, 1, 1)))
        if (a.Subject == "Jahreswechsel")
            event = a;
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->IsAllDay);
    auto outlook = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
    TVelAppointmentEditor appointmentEditor;
    // Two of the services are left out because this editor is used for reading its fields; nothing
    // is saved through it.
    appointmentEditor.Bind(Calendar, nullptr, Accounts, nullptr, outlook);
    appointmentEditor.BeginEdit(*event);
    EXPECT_TRUE(appointmentEditor.Fields().AllDay);
    // Encode without a time means midnight, so a start shifted by the offset from UTC would fail
    // here even on the right day.
    EXPECT_EQ(appointmentEditor.Fields().StartLocal, Core::TDateTime::Encode(2026, 12, 31));
    // DTEND 2 January is exclusive: the event ends on 1 January.
    EXPECT_EQ(appointmentEditor.Fields().EndLocal, Core::TDateTime::Encode(2027, 1, 1));
    appointmentEditor.Unbind();

    // The task from SetUp is in the store too, so the right one is picked by its subject. Without
    // a match the optional stays empty and the assertion stops before it is dereferenced.
    std::optional<Domain::TMailTask> due;
    for (const Domain::TMailTask& t : Tasks->GetTasks(true))
        if (t.Subject == "Steuer")
            due = t;
    ASSERT_TRUE(due);
    TVelTaskDialog dialog;
    dialog.Bind(Tasks, outlook, nullptr);
    dialog.BeginEdit(*due);
    EXPECT_EQ(dialog.Editor().Fields().DueDate, Core::TDateTime::Encode(2027, 1, 15));
    // Completing makes the task go up again, which is what puts the date-only DUE to the test.
    dialog.Button("CompleteButton")->OnClick(dialog.Button("CompleteButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    // A new task of the account with a due date, made in the dialog.
    TVelTaskDialog fresh;
    fresh.Bind(Tasks, outlook, nullptr);
    // The account's id puts the new task under the account that the next run synchronises.
    fresh.BeginNew(Account.Id);
    fresh.SubjectEdit()->setText(QStringLiteral("Neu mit Termin"));
    fresh.Button("SaveButton")->OnClick(fresh.Button("SaveButton"));
    ASSERT_EQ(fresh.result(), QDialog::Accepted);
    // The task's id exists once the dialog has saved; it is the way back to the stored task after
    // the run.
    const Core::TEntityId freshId = fresh.Editor().Task().Id;
    const Core::TDateTime freshDue = fresh.Editor().Task().DueUtc;
    // The test enters no due date itself. It takes the one the dialog gave the task and requires
    // that there is one, because the expected server line is built from it.
    ASSERT_FALSE(freshDue.IsNone());

    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    const std::string todo = UnfoldedText(GetByUrl(due->ServerId));
    // The line break at the end shows that no time was added behind the date.
    EXPECT_NE(todo.find("\nDUE;VALUE=DATE:20270115\r\n"), std::string::npos) << todo;
    EXPECT_NE(todo.find("\nSTATUS:COMPLETED\r\n"), std::string::npos) << todo;
    // When it was done, in UTC (RFC 5545 §3.8.2.1).
    const size_t completed = todo.find("\nCOMPLETED:");
    ASSERT_NE(completed, std::string::npos) << todo;
    // "\nCOMPLETED:" has 11 characters, so the value starts at completed + 11. In a value such as
    // 20270115T093000Z the T is at index 8 and the Z at index 15.
    EXPECT_EQ(todo.substr(completed + 11 + 8, 1), "T") << todo;
    EXPECT_EQ(todo.substr(completed + 11 + 15, 1), "Z") << todo;
    Domain::TMailTask stored;
    ASSERT_TRUE(Tasks->TryGetTask(freshId, stored));
    ASSERT_FALSE(stored.ServerId.empty());
    const std::string made = UnfoldedText(GetByUrl(stored.ServerId));
    // The day is taken from DueUtc as it stands, without a conversion to local time; with one, the
    // expected date could differ from the stored day.
    const Core::TDateTimeParts day = freshDue.Decode();
    // The text needs 27 bytes with its terminating zero: 1 for the line feed, 15 for the name and
    // parameter, 8 for the date, 2 for CR LF and 1 for the zero.
    char expected[32];
    std::snprintf(expected, sizeof expected, "\nDUE;VALUE=DATE:%04d%02d%02d\r\n", day.Year, day.Month, day.Day);
    EXPECT_NE(made.find(expected), std::string::npos) << made;
    // The new task has neither categories nor a description, and these have to be left out instead
    // of going up as empty lines.
    EXPECT_EQ(made.find("\nCATEGORIES:\r\n"), std::string::npos) << made;
    EXPECT_EQ(made.find("\nDESCRIPTION:\r\n"), std::string::npos) << made;
    // The due date must also survive the run locally, not shifted by what came back from the
    // server.
    EXPECT_EQ(stored.DueUtc, freshDue);
}

// A vCard 4 card of another client: its organisation's unit is the department, its URI
// number the number, its birthday the date; a department and a number changed in the
// dialog go back into the same lines, in the card's own forms.
TEST_F(PimDialogsDav, TheDepartmentTheNumberAndTheBirthdayOfAVCard4AreReadAndWrittenBack)
{
    // The third part of ORG has no check of its own on the contact; it is there to show that a
    // part beyond company and department survives a save.
    Put("people", "v4.vcf",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:v4-card-1\r\nFN:Nora Nord\r\nN:Nord;Nora;;;\r\n"
        "ORG:Fjord AS;Salg;Oslo\r\nTEL;VALUE=uri;TYPE=work:tel:+47-22-00-00-00\r\nBDAY:19800517\r\nEND:VCARD\r\n",
        "text/vcard");
    RunSync();
    std::optional<Domain::TContact> synced;
    for (const Domain::TContact& each : Contacts->GetContacts(""))
        if (each.DisplayName == "Nora Nord")
            synced = each;
    ASSERT_TRUE(synced.has_value());
    EXPECT_EQ(synced->Company, "Fjord AS");
    EXPECT_EQ(synced->Department, "Salg");
    // The scheme "tel:" is not part of the number the user sees. It has to be put back when the
    // card is written.
    EXPECT_EQ(synced->PhoneBusiness, "+47-22-00-00-00");
    // BDAY comes without hyphens here, unlike the card from SetUp. The date is read the same, and
    // the check at the end expects the form without hyphens again.
    EXPECT_EQ(synced->Birthday, Core::TDateTime::Encode(1980, 5, 17));

    TVelContactDialog dialog;
    dialog.Bind(Contacts);
    dialog.BeginEdit(*synced);
    auto* department = qobject_cast<QLineEdit*>(dialog.Field("DepartmentEdit"));
    ASSERT_NE(department, nullptr);
    EXPECT_EQ(department->text(), QStringLiteral("Salg"));
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.Field("PhoneEdit"))->text(), QStringLiteral("+47-22-00-00-00"));
    // A letter outside ASCII, so the test also covers the way of UTF-8 text through the dialog,
    // the store and the server.
    department->setText(QStringLiteral("Innkjøp"));
    qobject_cast<QLineEdit*>(dialog.Field("PhoneEdit"))->setText(QStringLiteral("+47-22-11-11-11"));
    dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    const std::string card = UnfoldedText(GetByUrl(synced->ServerId));
    // Of "Fjord AS;Salg;Oslo" the middle part alone may differ.
    EXPECT_NE(card.find("\nORG:Fjord AS;Innkjøp;Oslo\r\n"), std::string::npos) << card;
    // The server may order the parameters as it likes; the number stays a URI.
    const size_t tel = card.find("\nTEL;");
    ASSERT_NE(tel, std::string::npos) << card;
    // From the character after the line feed up to the CR, so that the next two checks cannot
    // match in another line.
    const std::string telLine = card.substr(tel + 1, card.find("\r\n", tel) - tel - 1);
    EXPECT_NE(telLine.find("VALUE=uri"), std::string::npos) << telLine;
    // Checks the end of the line, which leaves the order of the parameters open while still fixing
    // the whole value.
    EXPECT_TRUE(telLine.ends_with(":tel:+47-22-11-11-11")) << telLine;
    EXPECT_NE(card.find("\nBDAY:19800517\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\nN:Nord;Nora;;;\r\n"), std::string::npos) << card;
}

// The postal addresses of a card: each ADR by its type, its parts one line each. A street
// changed in the dialog changes that part of the same line (the other parts and the
// line's parameters stay), a cleared address removes its line, and a new one is added.
TEST_F(PimDialogsDav, TheAddressesOfACardAreReadAndWrittenBackPartByPart)
{
    // ADR has seven parts: post box, extension, street, town, region, postal code and country.
    // Both cards' lines leave some of them empty, so the tests see what happens to gaps.
    Put("people", "addresses.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:adr-card-1\r\nFN:Paul Post\r\nN:Post;Paul;;;\r\n"
        "ADR;TYPE=WORK,POSTAL:;Haus B;Hafenstr. 5;Hamburg;;20457;Deutschland\r\n"
        "ADR;TYPE=HOME:;;Gartenweg 2;Lübeck;;23552;\r\nEND:VCARD\r\n",
        "text/vcard");
    RunSync();
    std::optional<Domain::TContact> synced;
    for (const Domain::TContact& each : Contacts->GetContacts(""))
        if (each.DisplayName == "Paul Post")
            synced = each;
    ASSERT_TRUE(synced.has_value());
    // Empty parts give no line: ";Haus B;Hafenstr. 5;Hamburg;;20457;Deutschland" has seven parts,
    // two of them empty, and becomes five lines.
    EXPECT_EQ(synced->PostalAddress, "Haus B\nHafenstr. 5\nHamburg\n20457\nDeutschland");
    EXPECT_EQ(synced->HomeAddress, "Gartenweg 2\nLübeck\n23552");
    // The card has no third ADR line, so this field starts empty and the address typed below is a
    // new one.
    EXPECT_EQ(synced->OtherAddress, "");

    TVelContactDialog dialog;
    dialog.Bind(Contacts);
    dialog.BeginEdit(*synced);
    auto memo = [&](const char* AName) { return qobject_cast<QPlainTextEdit*>(dialog.Field(AName)); };
    ASSERT_NE(memo("AddressMemo"), nullptr);
    EXPECT_EQ(memo("AddressMemo")->toPlainText(), QStringLiteral("Haus B\nHafenstr. 5\nHamburg\n20457\nDeutschland"));
    // The number of lines stays at five and only the street differs, so each line can still be
    // matched with the part it came from.
    memo("AddressMemo")->setPlainText(QStringLiteral("Haus B\nKaistr. 9\nHamburg\n20457\nDeutschland"));
    memo("HomeAddressMemo")->setPlainText(QString());
    memo("OtherAddressMemo")->setPlainText(QStringLiteral("Postfach 12, Kiel"));
    dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);

    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    const std::string card = UnfoldedText(GetByUrl(synced->ServerId));
    // The empty post box and region are back in their places, and both types are kept. Losing a
    // gap would move the town or the postal code into the wrong part.
    EXPECT_NE(card.find("\nADR;TYPE=WORK,POSTAL:;Haus B;Kaistr. 9;Hamburg;;20457;Deutschland\r\n"), std::string::npos) << card;
    EXPECT_EQ(card.find("Gartenweg"), std::string::npos) << card;
    // A single typed line goes into the street part, the third. Its comma is escaped with a
    // backslash, since a bare comma would separate values within the part.
    EXPECT_NE(card.find("\nADR:;;Postfach 12\\, Kiel;;;;\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("\nN:Post;Paul;;;\r\n"), std::string::npos) << card;
    Domain::TContact stored;
    ASSERT_TRUE(Contacts->TryGetContact(synced->Id, stored));
    // The store must hold the same addresses after the run, with the escape of the comma undone.
    EXPECT_EQ(stored.PostalAddress, "Haus B\nKaistr. 9\nHamburg\n20457\nDeutschland");
    EXPECT_EQ(stored.HomeAddress, "");
    EXPECT_EQ(stored.OtherAddress, "Postfach 12, Kiel");
}

// Photos of cards: vCard 3 holds the picture inline as base64, vCard 4 as a data: URI, and
// a card may refer to a picture elsewhere. The inline ones are read into picture files the
// contact window shows; a picture chosen in the window goes up in the card's own form, a
// removed one takes its PHOTO line along, and a picture by reference on another host is
// neither fetched nor touched when the card is saved.
TEST_F(PimDialogsDav, PhotosOfCardsAreShownAndWrittenBackInTheCardsForm)
{
    const std::string red = PngOf(Qt::red);
    const std::string blue = PngOf(Qt::blue);
    // The three cards cover the forms a PHOTO can take. Each has its own resource name and UID, so
    // the changes below can be followed card by card.
    Put("people", "photo3.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:photo-card-3\r\nFN:Pia Bild\r\nN:Bild;Pia;;;\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:" + Core::Base64Encode(red) + "\r\nEND:VCARD\r\n",
        "text/vcard");
    Put("people", "photo4.vcf",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:photo-card-4\r\nFN:Vera Vier\r\nN:Vier;Vera;;;\r\n"
        // As a server that keeps the value as text stores it (such as Radicale).
        "PHOTO:data:image/png\\;base64\\," + Core::Base64Encode(blue) + "\r\nEND:VCARD\r\n",
        "text/vcard");
    // The host ends in .invalid, a name reserved so that it does not resolve; the picture could
    // not be fetched.
    Put("people", "photo-uri.vcf",
        "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:photo-card-uri\r\nFN:Uwe Link\r\nN:Link;Uwe;;;\r\n"
        "PHOTO;MEDIATYPE=image/jpeg:https://pictures.example.invalid/uwe.jpg\r\nEND:VCARD\r\n",
        "text/vcard");
    RunSync();
    // Returns a copy, or nothing when no contact has the name. The copies keep the state of the
    // first run for the comparisons below.
    auto named = [&](const std::string& AName) {
        std::optional<Domain::TContact> found;
        for (const Domain::TContact& each : Contacts->GetContacts(""))
            if (each.DisplayName == AName)
                found = each;
        return found;
    };
    const std::optional<Domain::TContact> pia = named("Pia Bild");
    const std::optional<Domain::TContact> vera = named("Vera Vier");
    const std::optional<Domain::TContact> uwe = named("Uwe Link");
    ASSERT_TRUE(pia && vera && uwe);
    ASSERT_FALSE(pia->PhotoPath.empty());
    // Byte for byte: the picture is stored as it was sent, not decoded and saved again.
    EXPECT_EQ(FileText(pia->PhotoPath), red);
    ASSERT_FALSE(vera->PhotoPath.empty());
    EXPECT_EQ(FileText(vera->PhotoPath), blue);
    // A picture by reference leaves the file path empty, and its address is kept as the server id.
    // That is what allows the line to go back unchanged.
    EXPECT_EQ(uwe->PhotoPath, "");
    EXPECT_EQ(uwe->PhotoServerId, "https://pictures.example.invalid/uwe.jpg");

    // Pia's window shows her picture; a new one chosen there goes up inline.
    QTemporaryDir chosen;
    const std::string greenFile = chosen.filePath(QStringLiteral("gruen.png")).toStdString();
    const std::string green = PngOf(Qt::green);
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before the dialog reads it.
    std::ofstream(greenFile, std::ios::binary) << green;
    {
        TVelContactDialog dialog;
        dialog.Bind(Contacts);
        dialog.BeginEdit(*pia);
        // The dialog is not shown, so isVisible would be false for everything in it. isVisibleTo
        // asks whether the picture would be visible if the dialog were.
        EXPECT_TRUE(dialog.PreviewPicture()->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.PreviewPicture()->pixmap().isNull());
        // Supplies the path that the picture button would otherwise have to ask the user for; it
        // has to be set before the click.
        dialog.ChoosePicture = [&] { return greenFile; };
        dialog.Button("PictureButton")->OnClick(dialog.Button("PictureButton"));
        dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    // Vera's picture is removed; Uwe gets a note.
    {
        TVelContactDialog dialog;
        dialog.Bind(Contacts);
        dialog.BeginEdit(*vera);
        EXPECT_TRUE(dialog.PreviewPicture()->isVisibleTo(&dialog));
        // Clearing the path is how a picture is removed in the dialog; no picture button is
        // pressed.
        qobject_cast<QLineEdit*>(dialog.Field("PhotoPathEdit"))->setText(QString());
        dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    {
        TVelContactDialog dialog;
        dialog.Bind(Contacts);
        dialog.BeginEdit(*uwe);
        // A change to another field, so that the card is written again and its PHOTO line is put
        // to the test.
        qobject_cast<QPlainTextEdit*>(dialog.Field("NotesMemo"))->setPlainText(QStringLiteral("Bild liegt extern"));
        dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
    }
    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());

    const std::string piaCard = UnfoldedText(GetByUrl(pia->ServerId));
    const std::string piaPhoto = LineOf(piaCard, "\nPHOTO");
    // The line was unfolded first: base64 of a picture is long, and a fold inside it would break
    // the comparison.
    EXPECT_TRUE(piaPhoto.ends_with(":" + Core::Base64Encode(green))) << piaCard;
    // Compared in upper case because the letter case of the parameter is open.
    EXPECT_NE(Core::AsciiUpperCase(piaPhoto).find("ENCODING=B"), std::string::npos) << piaPhoto;
    EXPECT_NE(piaCard.find("\nFN:Pia Bild\r\n"), std::string::npos) << piaCard;
    const std::string veraCard = UnfoldedText(GetByUrl(vera->ServerId));
    // Searched without a line feed, so no trace of the property may be left anywhere in the card.
    EXPECT_EQ(veraCard.find("PHOTO"), std::string::npos) << veraCard;
    EXPECT_NE(veraCard.find("\nFN:Vera Vier\r\n"), std::string::npos) << veraCard;
    const std::string uweCard = UnfoldedText(GetByUrl(uwe->ServerId));
    EXPECT_TRUE(LineOf(uweCard, "\nPHOTO").ends_with(":https://pictures.example.invalid/uwe.jpg")) << uweCard;
    EXPECT_NE(uweCard.find("\nNOTE:Bild liegt extern\r\n"), std::string::npos) << uweCard;

    // A second save of Pia leaves the uploaded picture alone; the server's copy is read back
    // into the picture file when another client changes it.
    Domain::TContact stored;
    ASSERT_TRUE(Contacts->TryGetContact(pia->Id, stored));
    // After the run the picture may no longer carry the mark of one still waiting to go up.
    EXPECT_NE(stored.PhotoETag, "pending-upload");
    // Another client's change to the card whose picture was just uploaded, now blue instead of
    // green.
    Put("people", "photo3.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:photo-card-3\r\nFN:Pia Bild\r\nN:Bild;Pia;;;\r\n"
        "PHOTO;ENCODING=b;TYPE=PNG:" + Core::Base64Encode(blue) + "\r\nEND:VCARD\r\n",
        "text/vcard");
    RunSync();
    ASSERT_TRUE(Contacts->TryGetContact(pia->Id, stored));
    ASSERT_FALSE(stored.PhotoPath.empty());
    EXPECT_EQ(FileText(stored.PhotoPath), blue);
    // The file the user chose is still green: the newer picture was not written over it.
    EXPECT_EQ(FileText(greenFile), green);
    // A photo another client removed takes the picture file along.
    const std::string readFile = stored.PhotoPath;
    Put("people", "photo3.vcf",
        "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:photo-card-3\r\nFN:Pia Bild\r\nN:Bild;Pia;;;\r\nEND:VCARD\r\n", "text/vcard");
    RunSync();
    ASSERT_TRUE(Contacts->TryGetContact(pia->Id, stored));
    EXPECT_EQ(stored.PhotoPath, "");
    EXPECT_EQ(stored.PhotoETag, "");
    // The picture file itself must be gone, not just the contact's reference to it.
    EXPECT_FALSE(std::filesystem::exists(readFile)) << readFile;
    // Removing the picture must not delete the file the user picked it from.
    EXPECT_EQ(FileText(greenFile), green);
}

// A contact made in the program with a picture reaches the server with it.
TEST_F(PimDialogsDav, ANewContactsPictureGoesUpWithIt)
{
    RunSync();
    QTemporaryDir chosen;
    // The folder is declared in the test's own scope and so lasts beyond the run; QTemporaryDir
    // deletes it with its contents when it is destroyed.
    const std::string file = chosen.filePath(QStringLiteral("neu.png")).toStdString();
    const std::string picture = PngOf(Qt::darkCyan);
    std::ofstream(file, std::ios::binary) << picture;
    TVelContactDialog dialog;
    dialog.Bind(Contacts);
    // The account's id makes the contact one of the synchronised account, so that the run below
    // takes it up.
    dialog.BeginNew(Account.Id);
    qobject_cast<QLineEdit*>(dialog.Field("DisplayNameEdit"))->setText(QStringLiteral("Nils Neu"));
    dialog.ChoosePicture = [&] { return file; };
    dialog.Button("PictureButton")->OnClick(dialog.Button("PictureButton"));
    dialog.Button("SaveButton")->OnClick(dialog.Button("SaveButton"));
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    RunSync();
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    Domain::TContact stored;
    // The contact was not on the server before, so it is found by the id its editor holds after
    // saving.
    ASSERT_TRUE(Contacts->TryGetContact(dialog.Editor().Contact().Id, stored));
    // The run has to give the new contact a resource of its own; its URL is needed to read the
    // card back.
    ASSERT_FALSE(stored.ServerId.empty());
    const std::string card = UnfoldedText(GetByUrl(stored.ServerId));
    // The version of the new card is left open: the check holds for any form in which the base64
    // text follows a colon at the end of the line.
    EXPECT_TRUE(LineOf(card, "\nPHOTO").ends_with(":" + Core::Base64Encode(picture))) << card;
}
