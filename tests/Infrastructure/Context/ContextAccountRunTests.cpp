// Whole accounts through the application context, as the program runs them: one account
// of each kind (Microsoft 365 against the fake Graph, Exchange against the fake EWS with
// its scripted account, IMAP with CalDAV and CardDAV against Dovecot and Radicale) is
// made through the context, synchronised by the context's own synchronizers into a split
// profile, and checked file by file: mail and folders in the account's mailbox file,
// calendars, appointments, contacts, tasks, notes, working hours and shared resources in
// the profile file, the Outlook state of a message beside the message. Then a local
// change of each kind goes up on the next run.

#include "Infrastructure/Context/Context.h"

#include "Application/Appointments/AppointmentService.h"
#include "Application/Outlook/OutlookFeatureService.h"
#include "Core/Exceptions.h"
#include "Domain/Outlook.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Ews/ExchangeSynchronizer.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Net/Tls.h"

#include "ContextTestSupport.h"
#include "../Dav/DavPeers.h"
#include "../Ews/FakeEws.h"
#include "../Graph/GraphSyncFixture.h"
#include "../Imap/DovecotPeer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

namespace Velmora::Infrastructure {
namespace {

using namespace ContextTesting;
using nlohmann::json;

// AText goes between the quotes as it is, with nothing escaped, so it must hold no single quote of
// its own. The ids, server ids and addresses the tests pass meet this. The account id abc, for
// example, becomes 'abc' and can be appended straight to a WHERE clause.
std::string Quoted(const std::string& AText) { return "'" + AText + "'"; }

// The first stored item of a list whose server id is AServerId.
template <typename TItem>
TItem ByServerId(const std::vector<TItem>& AItems, const std::string& AServerId)
{
    // The list is searched in its given order and compared exactly. Items not yet uploaded are
    // expected to have an empty server id, so an empty AServerId would match the first of those
    // and is no useful argument.
    for (const TItem& item : AItems)
        if (item.ServerId == AServerId)
            return item;
    // ADD_FAILURE marks the test as failed but lets it go on. The ASSERT macros return without a
    // value and so cannot stand in a function that returns an item. The caller therefore gets a
    // default-constructed item, and later failures in the same test may merely follow from this
    // one.
    ADD_FAILURE() << "nothing stored with server id " << AServerId;
    return {};
}

// Builds the resource without storing it. The caller has to save it before the run that is to read
// it. Each call makes a new id, so several resources of one owner, such as Bert's contacts, tasks
// and notes, are separate entries that differ in AKind.
Domain::TOutlookResource SharedResource(const Core::TEntityId& AAccountId, Domain::TOutlookResourceKind AKind, const std::string& AOwner,
    const std::string& AName)
{
    Domain::TOutlookResource resource;
    resource.Id = Core::NewEntityId();
    resource.AccountId = AAccountId;
    resource.Kind = AKind;
    resource.OwnerAddress = AOwner;
    resource.DisplayName = AName;
    resource.IsReadOnly = true;
    return resource;
}

// A local change of each PIM kind, made as the user makes them through the context: a
// new appointment in ACalendarId through the appointment service, AEdited with the
// company "Neu GmbH", a new contact, a new task and a new note of the account.
struct TLocalPimChanges {
    Domain::TAppointment Appointment;
    Domain::TContact Person;
    Domain::TMailTask Task;
    Domain::TNote Note;
};

// Leaves five pending PIM operations behind: the appointment, the edited contact, the new contact,
// the task and the note. The tests assert that number before their second run. AEdited comes by
// value, so the caller's copy keeps its old company. It must be a contact already stored from the
// server, or its change would go up as a new contact and not as an update.
TLocalPimChanges MakeLocalPimChanges(TVelmoraContext& AContext, const Core::TEntityId& AAccountId, const Core::TEntityId& ACalendarId,
    Core::TDateTime AStart, Domain::TContact AEdited)
{
    TLocalPimChanges changes;
    // The ids of new items are set here, before saving, and returned in the result. The tests look
    // the same rows up by these ids after the upload and see that the server id was filled in on
    // them.
    changes.Appointment.Id = Core::NewEntityId();
    changes.Appointment.CalendarId = ACalendarId;
    changes.Appointment.Subject = "Abstimmung";
    changes.Appointment.StartUtc = AStart;
    changes.Appointment.EndUtc = AStart.AddHours(1);
    // The appointment goes through the service while the other kinds are saved in their
    // repositories. Both ways have to queue an upload, since the tests count five operations
    // afterwards.
    AContext.FAppointmentService->SaveAppointment(changes.Appointment);
    // This is the one change to an existing item. It is not part of the result, so the tests look
    // for "Neu GmbH" on the server's side under the contact's known server id.
    AEdited.Company = "Neu GmbH";
    AContext.FContactRepository->SaveContact(AEdited);
    changes.Person.Id = Core::NewEntityId();
    changes.Person.AccountId = AAccountId;
    changes.Person.DisplayName = "Neue Person";
    AContext.FContactRepository->SaveContact(changes.Person);
    changes.Task.Id = Core::NewEntityId();
    changes.Task.AccountId = AAccountId;
    changes.Task.Subject = "Neue Aufgabe";
    AContext.FTaskRepository->SaveTask(changes.Task);
    changes.Note.Id = Core::NewEntityId();
    changes.Note.AccountId = AAccountId;
    changes.Note.Subject = "Neue Notiz";
    changes.Note.Body = "y";
    AContext.FNoteRepository->SaveNote(changes.Note);
    return changes;
}

// Has no SetUp of its own and needs no server: the test builds its contexts itself from
// ProfileFile() and Vault, where the run fixtures below call Open() and work with Context.
class ContextStoreTest : public ::testing::Test, protected TSplitProfile {};

// The rows of a message's Outlook state refer to the messages of the file that holds
// the message: in a split profile that is the account's mailbox file, and the message
// lists of that file hide a snoozed message.
TEST_F(ContextStoreTest, TheOutlookStateOfAMessageLivesInItsAccountsMailboxFile)
{
    TVelmoraContext context(ProfileFile(), true, vwpInteractive, Vault);
    const Domain::TMailAccount account = AddAccount(context, "exchange");
    const Domain::TMailFolder inbox = FolderOfKind(context, account.Id, Domain::mfkInbox);
    // Stores a message in the inbox and gives back its id. Each message gets a conversation id of
    // its own, so the two messages of the test do not belong to one thread and count separately in
    // the list.
    auto message = [&](const std::string& ASubject) {
        Domain::TMailMessage m;
        m.Id = Core::NewEntityId();
        m.AccountId = account.Id;
        m.FolderId = inbox.Id;
        m.ConversationId = Core::NewEntityId();
        m.Subject = ASubject;
        m.ReceivedUtc = Core::TDateTime::Now();
        context.FMailRepository->SaveMessage(m);
        return m.Id;
    };
    const Core::TEntityId later = message("Später");
    message("Jetzt");

    Domain::TOutlookMessageState state;
    state.MessageId = later;
    // A date this far ahead keeps the message snoozed whenever the test is run. With a date that
    // could pass, the message would return to the list and the page below would hold two entries.
    state.SnoozedUntilUtc = Core::TDateTime::Encode(2999, 1, 1);
    state.Classification = Domain::mcOther;
    context.FOutlookFeatureRepository->SaveMessageState(state);
    // The two counts belong together: one row in the mailbox file and none in the profile file
    // show that the state was written to the right place and not to both.
    EXPECT_EQ(MailboxCount(context, account.Id, "SELECT COUNT(*) FROM outlook_message_state WHERE message_id = " + Quoted(later)), 1);
    EXPECT_EQ(ProfileCount(context, "SELECT COUNT(*) FROM outlook_message_state"), 0);
    Domain::TOutlookMessageState read;
    ASSERT_TRUE(context.FOutlookFeatureRepository->TryGetMessageState(later, read));
    EXPECT_EQ(read, state);
    int32_t total = 0;
    const std::vector<Domain::TMailMessage> page
        = context.FMailRepository->GetMessageSummaryPage(inbox.Id, "", 0, 50, total, false, Domain::mmsReceived, true);
    // Two messages are in the inbox and one is snoozed, so one is left. This is an ASSERT because
    // page[0] on the next line would be out of range for an empty page.
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].Subject, "Jetzt");

    // A worker's context over the same root finds it in the same place.
    TVelmoraContext worker(ProfileFile(), false, vwpBackground, Vault);
    // The first context is still open at this point, so the row has to be visible to a second
    // context while the first one holds the same profile. read is reused and overwritten by this
    // call.
    ASSERT_TRUE(worker.FOutlookFeatureRepository->TryGetMessageState(later, read));
    EXPECT_EQ(read.SnoozedUntilUtc, state.SnoozedUntilUtc);
}

// ---- Microsoft 365 -------------------------------------------------------------------------

class ContextGraphRunTest : public Testing::GraphFakeTest, protected TSplitProfile {
protected:
    void SetUp() override
    {
        // A skip in the base class ends just the base SetUp, not this one. Without the check
        // below, the account would be set up although the base class had already given up on the
        // test.
        GraphFakeTest::SetUp();
        if (IsSkipped())
            return;
        // Open comes before AddAccount because Context is dereferenced there. The token is stored
        // under "graph-key" in Vault first, and the settings that come back with it are the ones
        // the account is made with.
        Open();
        Domain::TMailAccountSettings settings = Testing::StoreGraphToken(Vault, "graph-key", "tok-1");
        settings.SyncDays = 0;
        Account = AddAccount(*Context, "office365", settings, "kim@contoso.test");
    }

    // The server as it stands: the six well-known folders, the custom folder "Projekte"
    // under the inbox, the mail of both (AFirst: the first delta pages with one message
    // each, else empty pages), working hours, the default calendar with one event, a
    // contact, a task list with a task, a note, and the contacts Bert shares. AUploaded
    // lists the items the second run created as well.
    void ScriptServer(bool AFirst, bool AUploaded)
    {
        using namespace GraphSyncTesting;
        // The time is taken once, so start and end of an event stem from the same moment and lie
        // exactly one hour apart, at two and three hours from now. That keeps them close to the
        // present whenever the test runs.
        const Core::TDateTime now = Core::TDateTime::Now();
        auto get = [](const std::string& APath, json AAnswer) { return json {{"path", "/v1.0/" + APath}, {"json", AAnswer}, {"times", 0}}; };
        auto event = [&](const std::string& AId, const std::string& ASubject) {
            return json {{"id", AId}, {"subject", ASubject}, {"start", {{"dateTime", now.AddHours(2).ToIso8601()}, {"timeZone", "UTC"}}},
                {"end", {{"dateTime", now.AddHours(3).ToIso8601()}, {"timeZone", "UTC"}}}};
        };
        json entries = json::array();
        // A well-known folder gets the id "wk-" plus its name, so the inbox becomes "wk-inbox".
        // The custom folder below names that id as its parent, and both spellings have to stay the
        // same for it to hang under the inbox.
        for (const char* name : WellKnown)
            entries.push_back(Entry(std::string("mailFolders/") + name, Summary(std::string("wk-") + name, name), "", 0));
        entries.push_back(
            Entry("mailFolders", {{"value", json::array({{{"id", "p1"}, {"parentFolderId", "wk-inbox"}, {"displayName", "Projekte"}}})}}, "$select", 0));
        for (const char* name : WellKnown) {
            json items = json::array();
            // name is a plain character pointer. It is turned into a string first, because
            // comparing it with "inbox" directly would compare addresses and not text.
            if (AFirst && std::string(name) == "inbox")
                items.push_back(Message("m1", {{"subject", "Rechnung 9"}, {"conversationId", "c-1"}}));
            // Every well-known folder gets a delta answer, even with no items in it. On the first
            // run the inbox page holds m1 and the other pages are empty. On the second run they
            // are all empty, which tells the synchronizer that no mail has changed.
            entries.push_back(Entry(std::string("mailFolders/") + name + "/messages/delta", DeltaPage(items, name, "t"), "", 0));
        }
        // m2 arrives unread on purpose: the test later marks it read, and that has to be a real
        // change for the second run to send.
        entries.push_back(Entry("mailFolders/p1/messages/delta",
            DeltaPage(AFirst ? json::array({Message("m2", {{"subject", "Plan"}, {"isRead", false}})}) : json::array(), "p1", "t"), "", 0));

        json events = json::array({event("e1", "Planung")});
        json contacts = json::array({{{"id", "k1"}, {"displayName", "Ana Alt"}, {"companyName", "Alt AG"}}});
        json tasks = json::array({{{"id", "t1"}, {"title", "Bericht"}}});
        json notes = json::array({{{"id", "n1"}, {"subject", "Idee"}, {"body", {{"contentType", "text"}, {"content", "x"}}}}});
        // The ids added here must equal those the scripted POST answers give for the uploads:
        // e-new, k-new, t-new and n-new. The read-back then matches the rows just uploaded. With
        // other ids the items would look new and the counts at the end of the test would be too
        // high.
        if (AUploaded) {
            events.push_back(event("e-new", "Abstimmung"));
            contacts.push_back({{"id", "k-new"}, {"displayName", "Neue Person"}});
            tasks.push_back({{"id", "t-new"}, {"title", "Neue Aufgabe"}});
            notes.push_back({{"id", "n-new"}, {"subject", "Neue Notiz"}, {"body", {{"contentType", "text"}, {"content", "y"}}}});
        }
        // The answers share the arrays built above, so what AUploaded adds shows up in the event,
        // contact, task and note lists. Bert's contacts are under his own address, which has to
        // match the owner address of the resource the test saves.
        for (json entry : {get("me/mailboxSettings",
                               {{"workingHours", {{"daysOfWeek", {"monday", "tuesday", "wednesday"}}, {"startTime", "08:00:00.0000000"},
                                                     {"endTime", "16:30:00.0000000"}, {"timeZone", {{"name", "UTC"}}}}}}),
                 get("me/calendars", {{"value", json::array({{{"id", "cal-def"}, {"name", "Kalender"}, {"isDefaultCalendar", true}}})}}),
                 get("me/calendars/cal-def/calendarView", {{"value", events}}), get("me/contacts", {{"value", contacts}}),
                 get("me/todo/lists", {{"value", json::array({{{"id", "L1"}, {"wellknownListName", "defaultList"}}})}}),
                 get("me/todo/lists/L1/tasks", {{"value", tasks}}), get("me/notes", {{"value", notes}}),
                 get("users/bert@contoso.test/contacts", {{"value", json::array({{{"id", "bk1"}, {"displayName", "Kollegin"}}})}})})
            entries.push_back(entry);
        Script(entries);
    }
    void Run()
    {
        // The error count is checked with EXPECT, so the test goes on after a failed run and the
        // later checks show which data is missing. The error text is printed with the failure.
        Context->FGraphSynchronizer->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Context->FGraphSynchronizer->LastErrorCount(), 0) << Context->FGraphSynchronizer->LastErrorText();
    }
    // The first recorded request of that method and path; null when none was sent.
    json Sent(const std::string& AMethod, const std::string& APath)
    {
        // Requests are searched in the order they were recorded, and later ones with the same
        // method and path are not seen. A test that expects a second such request has to clear the
        // record first.
        for (const json& request : Requests())
            if (request["method"] == AMethod && request["path"] == "/v1.0/" + APath)
                return request;
        // The null pointer becomes a JSON null. Asking that for "body" gives null again, so a
        // comparison with a text fails as an ordinary expectation, while get<std::string>() on it
        // throws and ends the test as failed.
        return nullptr;
    }
};

TEST_F(ContextGraphRunTest, AMicrosoft365AccountLandsInTheSplitProfileAndItsLocalChangesGoUp)
{
    TVelmoraContext& context = *Context;
    // The rule and the shared resource are stored before the first run, since that run has to
    // apply the one to m1 as it arrives and fetch the contacts for the other.
    SaveInvoiceRule(context);
    context.FOutlookFeatureRepository->SaveResource(SharedResource(Account.Id, Domain::orkSharedContacts, "bert@contoso.test", "Bert"));
    ScriptServer(true, false);
    Run();

    // Mail and folders in the account's mailbox file, nothing of them in the profile.
    const std::string account = Quoted(Account.Id);
    // The two messages are m1 from the inbox and m2 from "Projekte". The counts of zero in the
    // profile below are the other half of the check: the rows must have moved, not been copied.
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM messages WHERE account_id = " + account), 2);
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM folders WHERE server_id = 'p1' AND account_id = " + account), 1);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM folders"), 0);
    // The local id of a Graph message is computed from the account id and the server id, so the
    // test can work it out without a query. The same holds for the folder p1 below with its own
    // prefix. A changed prefix in the synchronizer would make these lookups fail.
    const Core::TEntityId m1 = Core::StableEntityId("microsoft-graph-message:" + Account.Id, "m1");
    const Core::TEntityId m2 = Core::StableEntityId("microsoft-graph-message:" + Account.Id, "m2");
    Domain::TMailMessage stored;
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(m1, stored));
    EXPECT_TRUE(stored.IsFlagged);  // through the rules
    ASSERT_TRUE(context.FMailRepository->TryGetMessage(m2, stored));
    EXPECT_EQ(stored.FolderId, Core::StableEntityId("microsoft-graph-folder:" + Account.Id, "p1"));

    // The PIM data, the working hours and the shared contacts in the profile file.
    for (const char* sql : {"SELECT COUNT(*) FROM calendars WHERE server_id = 'cal-def'", "SELECT COUNT(*) FROM appointments WHERE server_id = 'e1'",
             "SELECT COUNT(*) FROM contacts WHERE server_id = 'k1'", "SELECT COUNT(*) FROM contacts WHERE server_id = 'bk1' AND is_shared = 1",
             "SELECT COUNT(*) FROM tasks WHERE server_id = 't1'", "SELECT COUNT(*) FROM notes WHERE server_id = 'n1'"})
        EXPECT_EQ(InProfile(sql), 1) << sql;
    Domain::TWorkingHoursProfile hours;
    ASSERT_TRUE(context.FOutlookFeatureRepository->GetWorkingHours(Account.Id, hours));
    // The times are kept as minutes since midnight: the scripted 08:00 gives 8 * 60 = 480, and
    // 16:30 gives 16 * 60 + 30 = 990. The time zone of the script is UTC, so nothing is shifted.
    EXPECT_EQ(hours.StartMinutes, 480);
    EXPECT_EQ(hours.EndMinutes, 990);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM outlook_working_hours WHERE account_id = " + account), 1);
    const std::vector<Domain::TOutlookResource> resources = context.FOutlookFeatureRepository->GetResources(Account.Id);
    ASSERT_EQ(resources.size(), 1u);
    // An empty error and a set time together show that Bert's contacts were really read. An empty
    // error alone would also be found on a resource that no run had touched.
    EXPECT_EQ(resources[0].LastError, "");
    EXPECT_FALSE(resources[0].LastSynchronizedUtc.IsNone());

    // The Focused Inbox classification goes to the server and is kept beside the message.
    Script(json::array({{{"method", "PATCH"}, {"path", "/v1.0/me/messages/m1"}, {"json", json::object()}}}));
    // The call needs the local id for the stored state and the server's id "m1" for the request.
    // The request goes out within the call, as the check below finds it without another run.
    context.FOutlookFeatureService->SetFocusedClassification(Account.Id, m1, "m1", Domain::mcOther);
    // The body is compared as recorded text, not as parsed JSON, so the order of keys and the
    // spacing count too.
    EXPECT_EQ(Sent("PATCH", "me/messages/m1")["body"], R"({"inferenceClassification":"other"})");
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM outlook_message_state WHERE message_id = " + Quoted(m1)), 1);
    Domain::TOutlookMessageState state;
    ASSERT_TRUE(context.FOutlookFeatureRepository->TryGetMessageState(m1, state));
    EXPECT_EQ(state.Classification, Domain::mcOther);

    // A local change of each kind.
    context.FMailRepository->SetReadState(m2, true);
    // The calendar is looked up for its local id, which the new appointment needs. The upload then
    // goes to the server's cal-def, the path the POST is scripted for.
    const Domain::TMailCalendar calendar = ByServerId(context.FCalendarRepository->GetCalendars(), "cal-def");
    const TLocalPimChanges changes = MakeLocalPimChanges(
        context, Account.Id, calendar.Id, Core::TDateTime::Now().AddHours(2), ByServerId(context.FContactRepository->GetContacts(""), "k1"));
    const Domain::TAppointment& appointment = changes.Appointment;
    const Domain::TContact& person = changes.Person;
    const Domain::TMailTask& task = changes.Task;
    const Domain::TNote& note = changes.Note;
    // Five operations from the helper: one appointment, two contacts (one edited, one new), one
    // task and one note.
    ASSERT_EQ(context.FPimOperationRepository->GetPending(Account.Id).size(), 5u);
    // The flag the rule set waits as well.
    ASSERT_EQ(context.FMailRepository->GetPendingOperations(Account.Id).size(), 2u);

    // Clears what the fake has recorded and scripted so far. Sent returns the first match, so
    // without this the earlier PATCH of m1 with the classification would be found in place of the
    // one with the flag.
    FGraph->Reset();
    // These are the answers to the uploads. ScriptServer then adds the answers for reading, and
    // the second run needs both sets. The id in each POST answer is what the local item must end
    // up with as its server id.
    Script(json::array({{{"method", "PATCH"}, {"path", "/v1.0/me/messages/m1"}, {"json", json::object()}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/messages/m2"}, {"json", json::object()}},
        {{"method", "POST"}, {"path", "/v1.0/me/calendars/cal-def/events"}, {"status", 201}, {"json", {{"id", "e-new"}}}},
        {{"path", "/v1.0/me/contacts/k1"}, {"json", {{"id", "k1"}}}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/contacts/k1"}, {"json", {{"id", "k1"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/contacts"}, {"status", 201}, {"json", {{"id", "k-new"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/todo/lists/L1/tasks"}, {"status", 201}, {"json", {{"id", "t-new"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/notes"}, {"status", 201}, {"json", {{"id", "n-new"}}}}}));
    ScriptServer(false, true);
    Run();
    // The classification and the flag are separate changes of the same message, so this body must
    // hold the flag alone.
    EXPECT_EQ(Sent("PATCH", "me/messages/m1")["body"], R"({"flag":{"flagStatus":"flagged"}})");
    EXPECT_EQ(Sent("PATCH", "me/messages/m2")["body"], R"({"isRead":true})");
    // Here just a part of the body is looked for, so the test does not depend on the other fields
    // the synchronizer sends along with the subject.
    EXPECT_NE(Sent("POST", "me/calendars/cal-def/events")["body"].get<std::string>().find("Abstimmung"), std::string::npos);
    EXPECT_NE(Sent("PATCH", "me/contacts/k1")["body"].get<std::string>().find("Neu GmbH"), std::string::npos);
    EXPECT_NE(Sent("POST", "me/todo/lists/L1/tasks")["body"].get<std::string>().find("Neue Aufgabe"), std::string::npos);
    EXPECT_NE(Sent("POST", "me/notes")["body"].get<std::string>().find("Neue Notiz"), std::string::npos);
    // An operation leaves its queue once it has been sent. Empty queues therefore show that
    // nothing was left over and nothing would go up twice on a further run.
    EXPECT_TRUE(context.FPimOperationRepository->GetPending(Account.Id).empty());
    EXPECT_TRUE(context.FMailRepository->GetPendingOperations(Account.Id).empty());
    // The new items keep their ids under the server's ids, and the read-back finds them
    // instead of storing second copies.
    Domain::TContact uploadedPerson;
    // The lookup uses the local id from before the upload. It fails if the read-back replaced the
    // row with one under a new id, even when the counts below are right.
    ASSERT_TRUE(context.FContactRepository->TryGetContact(person.Id, uploadedPerson));
    EXPECT_EQ(uploadedPerson.ServerId, "k-new");
    Domain::TAppointment uploaded;
    ASSERT_TRUE(context.FCalendarRepository->TryGetAppointment(appointment.Id, uploaded));
    EXPECT_EQ(uploaded.ServerId, "e-new");
    Domain::TMailTask uploadedTask;
    ASSERT_TRUE(context.FTaskRepository->TryGetTask(task.Id, uploadedTask));
    EXPECT_EQ(uploadedTask.ServerId, "t-new");
    Domain::TNote uploadedNote;
    ASSERT_TRUE(context.FNoteRepository->TryGetNote(note.Id, uploadedNote));
    EXPECT_EQ(uploadedNote.ServerId, "n-new");
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM appointments WHERE server_id = 'e-new'"), 1);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM tasks WHERE server_id = 't-new'"), 1);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM notes WHERE server_id = 'n-new'"), 1);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM contacts WHERE server_id = 'k-new'"), 1);
    // The two notes are n1 and n-new. The three contacts on the next line are k1, k-new and bk1.
    // The edit of k1 adds no row.
    EXPECT_EQ(context.FNoteRepository->GetNotes("").size(), 2u);
    EXPECT_EQ(context.FContactRepository->GetContacts("").size(), 3u);  // with Bert's shared one
}

// ---- Exchange ------------------------------------------------------------------------------

class ContextExchangeRunTest : public TFakeEwsTest, protected TSplitProfile {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base class leaves just the base SetUp. The check stops this one
        // as well, because the lines below use Fake.
        TFakeEwsTest::SetUp();
        if (HasFatalFailure())
            return;
        // The account scenario is chosen before anything connects, so the first run already finds
        // the scripted mailboxes, calendars and shared stores.
        Fake->Control("/__scenario", {{"name", "account"}});
        // Connections to the autodiscover host on port 443 are led to the fake on this machine.
        // The account can so use an address under example.test without any name lookup outside.
        // The setting is not tied to the fixture, which is why TearDown takes it back.
        SetHttpConnectTo({"autodiscover.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
        Open();
        Vault->StoreSecret("ews-key", "geheim");
        Domain::TMailAccountSettings settings;
        settings.IncomingHost = Fake->Url();
        settings.CredentialKey = "ews-key";
        Account = AddAccount(*Context, "exchange", settings, "anna@example.test");
        // What the user added: the mailbox "Empfang" and Bert's contacts, tasks and notes,
        // and a roaming search folder.
        for (const Domain::TOutlookResource& resource :
            {SharedResource(Account.Id, Domain::orkSharedMailbox, "empfang@example.test", "Empfang"),
                SharedResource(Account.Id, Domain::orkSharedContacts, "bert@example.test", "Bert Berg"),
                SharedResource(Account.Id, Domain::orkSharedTasks, "bert@example.test", "Bert Berg"),
                SharedResource(Account.Id, Domain::orkSharedNotes, "bert@example.test", "Bert Berg")})
            Context->FOutlookFeatureRepository->SaveResource(resource);
        Domain::TOutlookSearchFolder search;
        search.Id = Core::NewEntityId();
        search.AccountId = Account.Id;
        search.Name = "Rechnungen";
        search.QueryText = "Rechnung";
        search.Scope = Domain::sfsCurrentMailbox;
        // The folder is stored without a server id. As a roaming one it has to be created on the
        // server by the run, and the test checks this by the id it then has and by one
        // CreateFolder request.
        search.IsRoaming = true;
        Context->FOutlookFeatureRepository->SaveSearchFolder(search);
    }
    void TearDown() override
    {
        // The context goes first, while the redirect and the fake it works against still stand.
        // The redirect is then emptied so that it does not reach into the next test.
        Context.reset();
        SetHttpConnectTo({});
        TFakeEwsTest::TearDown();
    }
    void Run()
    {
        Context->FExchangeSynchronizer->SynchronizeAccount(Account.Id, true, {}, true, Core::vmspNormal);
        EXPECT_EQ(Context->FExchangeSynchronizer->LastErrorCount(), 0) << Context->FExchangeSynchronizer->LastErrorText();
    }
    Domain::TMailFolder FolderByServerId(const std::string& AServerId) { return ByServerId(Context->FMailRepository->GetFolders(Account.Id), AServerId); }
    // Gives the subjects from 60 days before now to 60 days after it, so an appointment further
    // away would be missing. Duplicates are kept, so a second copy of an appointment would make
    // the comparison fail.
    std::vector<std::string> Subjects(const Core::TEntityId& ACalendarId)
    {
        std::vector<std::string> subjects;
        const Core::TDateTime now = Core::TDateTime::Now();
        for (const Domain::TAppointment& appointment : Context->FCalendarRepository->GetAppointmentsForCalendar(ACalendarId, now.AddDays(-60), now.AddDays(60)))
            subjects.push_back(appointment.Subject);
        // Sorting is by bytes, and expected lists must be written in that order. "Review" stands
        // before "Rückblick" because the first byte of ü in UTF-8 is greater than that of e.
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }
    // The server's copy of a PIM item whose properties hold AText; null when none does.
    json ServerPimItemWith(const std::string& AText)
    {
        // The state is held in a variable because the loop goes over a part of it. A temporary
        // indexed in the loop header would not stay alive for the loop before C++23.
        const json state = Fake->State();
        // An item without an "xml" entry counts as having empty text and is passed over. The first
        // match wins, so AText should occur in one item alone.
        for (const json& item : state["pim"])
            if (item.value("xml", std::string()).find(AText) != std::string::npos)
                return item;
        return nullptr;
    }
};

TEST_F(ContextExchangeRunTest, AnExchangeAccountLandsInTheSplitProfileAndItsLocalChangesGoUp)
{
    TVelmoraContext& context = *Context;
    Run();

    // Mail and folders (the own mailbox, a shared mailbox, the online archive) in the
    // account's mailbox file.
    const std::string account = Quoted(Account.Id);
    const Domain::TMailFolder inbox = FolderOfKind(context, Account.Id, Domain::mfkInbox);
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM messages WHERE folder_id = " + Quoted(inbox.Id)), 3);
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM messages WHERE folder_id = " + Quoted(FolderByServerId("AAMkAnnaProjekte=").Id)), 2);
    // Shared mailboxes are stored with a folder whose server id is a prefix plus the mailbox
    // address. SetUp adds "empfang" as a resource but not "team", so the folder for "team" shows
    // that the run finds shared mailboxes on its own.
    for (const char* folder : {"AAMkAnnaProjekte=", "ews-shared-mailbox:team@example.test", "ews-shared-mailbox:empfang@example.test", "AAMkArchive2025="})
        EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM folders WHERE server_id = " + Quoted(folder)), 1) << folder;
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM folders"), 0);

    // Calendars, appointments, contacts, tasks and notes, own and shared, in the profile.
    const Core::TEntityId ownCalendar = context.FCalendarRepository->GetDefaultCalendarIdForAccount(Account.Id);
    EXPECT_EQ(Subjects(ownCalendar), (std::vector<std::string> {"Planung", "Review", "Rückblick"}));
    // The local id of a shared calendar is derived from the account and the owner's address. The
    // calendar can so be checked without looking it up by name.
    const Core::TEntityId chef = Core::StableEntityId("exchange-shared-calendar:" + Account.Id, "chef@example.test");
    EXPECT_EQ(Subjects(chef), (std::vector<std::string> {"Kundentermin", "Vorstand"}));
    // These checks ask for at least one row, since an account may have more than one shared
    // calendar. The exact totals for contacts, tasks and notes follow below.
    for (const char* sql : {"SELECT COUNT(*) FROM appointments WHERE server_id = 'AAMkApptAnna1='",
             "SELECT COUNT(*) FROM calendars WHERE is_shared = 1 AND is_read_only = 1", "SELECT COUNT(*) FROM contacts WHERE server_id = 'AAMkContactBert1='",
             "SELECT COUNT(*) FROM tasks WHERE server_id = 'AAMkTaskAnna1='", "SELECT COUNT(*) FROM notes WHERE server_id = 'AAMkNoteBert1='"})
        EXPECT_GE(InProfile(sql), 1) << sql;
    // These totals, 5 contacts, 3 tasks and 3 notes, are the starting point for the end of the
    // test. The second run has to raise each by exactly one.
    EXPECT_EQ(context.FContactRepository->GetContacts("").size(), 5u);
    EXPECT_EQ(context.FTaskRepository->GetTasks(true).size(), 3u);
    EXPECT_EQ(context.FNoteRepository->GetNotes("").size(), 3u);

    // Working hours, the special stores and shared resources, the roaming search folder.
    Domain::TWorkingHoursProfile hours;
    ASSERT_TRUE(context.FOutlookFeatureRepository->GetWorkingHours(Account.Id, hours));
    EXPECT_EQ(hours.Source, "exchange");
    // The working day starts at 7:30, which is 7 * 60 + 30 = 450 minutes, and ends at 16:30, which
    // is 990.
    EXPECT_EQ(hours.StartMinutes, 450);
    EXPECT_EQ(hours.EndMinutes, 990);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM outlook_working_hours WHERE account_id = " + account), 1);
    int special = 0;
    for (const Domain::TOutlookResource& resource : context.FOutlookFeatureRepository->GetResources(Account.Id)) {
        // The condition counts as one or zero, so special ends up as the number of enabled
        // resources of these three kinds. SetUp saves none of them, so they all come from the run.
        special += resource.IsEnabled
            && (resource.Kind == Domain::orkOnlineArchive || resource.Kind == Domain::orkPublicFolders || resource.Kind == Domain::orkRecoverableItems);
        if (resource.OwnerAddress == "bert@example.test") {
            EXPECT_EQ(resource.LastError, "") << resource.Kind;
            EXPECT_FALSE(resource.LastSynchronizedUtc.IsNone()) << resource.Kind;
        }
    }
    EXPECT_EQ(special, 6);
    const std::vector<Domain::TOutlookSearchFolder> searches = context.FOutlookFeatureRepository->GetSearchFolders(Account.Id);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_FALSE(searches[0].ServerId.empty());
    // One request after the first run. A second one would mean that the same search folder was
    // created twice.
    EXPECT_EQ(Fake->Bodies("CreateFolder").size(), 1u);

    // A message's Outlook state beside the message.
    const Domain::TMailMessage welcome = ByServerId(context.FMailRepository->GetMessages(inbox.Id, ""), "AAMkMsgInbox1=");
    Domain::TOutlookMessageState state;
    state.MessageId = welcome.Id;
    state.SnoozedUntilUtc = Core::TDateTime::Now().AddDays(1);
    context.FOutlookFeatureRepository->SaveMessageState(state);
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM outlook_message_state WHERE message_id = " + Quoted(welcome.Id)), 1);

    // A local change of each kind.
    context.FMailRepository->SetReadState(welcome.Id, true);
    // A start one day from now lies within the 60 days that Subjects covers, so the new
    // appointment appears in the last check of the test.
    const TLocalPimChanges changes = MakeLocalPimChanges(context, Account.Id, ownCalendar, Core::TDateTime::Now().AddDays(1),
        ByServerId(context.FContactRepository->GetContacts(""), "AAMkContactAnna1="));
    const Domain::TAppointment& appointment = changes.Appointment;
    const Domain::TContact& person = changes.Person;
    const Domain::TMailTask& task = changes.Task;
    ASSERT_EQ(context.FPimOperationRepository->GetPending(Account.Id).size(), 5u);

    // One run does both directions: it sends the waiting changes and reads the account again, so
    // the totals below already include the read-back.
    Run();
    EXPECT_TRUE(context.FPimOperationRepository->GetPending(Account.Id).empty());
    EXPECT_TRUE(context.FMailRepository->GetPendingOperations(Account.Id).empty());
    // The edit of the contact can also appear as an UpdateItem, so all bodies are looked through.
    // The message id and the read flag must stand in the same body, or two unrelated requests
    // could satisfy the check together.
    bool readSent = false;
    for (const std::string& body : Fake->Bodies("UpdateItem"))
        readSent |= body.find("AAMkMsgInbox1=") != std::string::npos && body.find("<t:IsRead>true</t:IsRead>") != std::string::npos;
    EXPECT_TRUE(readSent);
    const json serverDora = Fake->PimItem("AAMkContactAnna1=");
    EXPECT_NE(serverDora.value("xml", std::string()).find("Neu GmbH"), std::string::npos) << serverDora.dump();
    for (const char* created : {"Abstimmung", "Neue Person", "Neue Aufgabe", "Neue Notiz"})
        EXPECT_FALSE(ServerPimItemWith(created).is_null()) << created;
    Domain::TAppointment uploaded;
    ASSERT_TRUE(context.FCalendarRepository->TryGetAppointment(appointment.Id, uploaded));
    // If the server had no such item, the helper would give null, and value() on null throws. The
    // test would then end here as failed, since the EXPECT in the loop above does not stop it.
    EXPECT_EQ(uploaded.ServerId, ServerPimItemWith("Abstimmung").value("id", std::string()));
    Domain::TMailTask uploadedTask;
    ASSERT_TRUE(context.FTaskRepository->TryGetTask(task.Id, uploadedTask));
    EXPECT_EQ(uploadedTask.ServerId, ServerPimItemWith("Neue Aufgabe").value("id", std::string()));
    // Read back by the same run without second copies.
    EXPECT_EQ(context.FTaskRepository->GetTasks(true).size(), 4u);
    // Together with the lines around it: tasks and notes go from 3 to 4, contacts from 5 to 6. The
    // edited contact is updated in place and does not count.
    EXPECT_EQ(context.FNoteRepository->GetNotes("").size(), 4u);
    EXPECT_EQ(context.FContactRepository->GetContacts("").size(), 6u);
    Domain::TContact uploadedPerson;
    ASSERT_TRUE(context.FContactRepository->TryGetContact(person.Id, uploadedPerson));
    EXPECT_EQ(uploadedPerson.ServerId, ServerPimItemWith("Neue Person").value("id", std::string()));
    EXPECT_EQ(Subjects(ownCalendar), (std::vector<std::string> {"Abstimmung", "Planung", "Review", "Rückblick"}));
}

// ---- IMAP with CalDAV and CardDAV ------------------------------------------------------------

// Dovecot of the suite's own, with the DAV user as a mail user too (one password serves
// both, as in use), and Radicale.
class ContextImapDavRunTest : public ::testing::Test, protected TSplitProfile {
protected:
    static void SetUpTestSuite()
    {
        // One Dovecot serves the whole suite and is started once. The user is added just when it
        // came up, and a problem is kept for SetUp to report, where a test can be skipped.
        Imap = new Testing::TDovecotPeer;
        if (Imap->Problem().empty())
            Imap->AddUser(DavTesting::DavSyncUserName, DavTesting::DavSyncPassword);
    }
    static void TearDownTestSuite()
    {
        delete Imap;
        Imap = nullptr;
    }
    void SetUp() override
    {
        // The skip leaves Dav null. TearDown still runs after a skipped SetUp, which is why it
        // tests Dav before using it.
        if (!Imap->Problem().empty())
            GTEST_SKIP() << Imap->Problem();
        Dav = &DavTesting::SharedDavPeer(DavTesting::dsRadicale);
        // A missing Dovecot skips the test, but a Radicale that did not start is a failure,
        // reported with its log.
        ASSERT_TRUE(Dav->Started) << Dav->Log();
        // One trust file for both test authorities.
        Testing::WriteFile(Trust.File("cacert.pem"),
            Testing::ReadFile(TlsProgramFolder() + "/cacert.pem") + Testing::ReadFile(Imap->CaFolder() + "/cacert.pem"));
        // The folder is switched after the current cacert.pem has been read, since
        // TlsProgramFolder() names where that file lies. PEM files can simply be joined, so the
        // new file trusts the authorities of both.
        SetTlsProgramFolder(Trust.Path());

        Put("work", "termin.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:termin-1\r\n"
                                  "DTSTAMP:20240101T000000Z\r\nDTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\nSUMMARY:Jour fixe\r\n"
                                  "END:VEVENT\r\nEND:VCALENDAR\r\n", "text/calendar");
        Put("plain", "aufgabe.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:aufgabe-1\r\n"
                                    "DTSTAMP:20240101T000000Z\r\nSUMMARY:Aufgabe\r\nEND:VTODO\r\nEND:VCALENDAR\r\n", "text/calendar");
        Put("people", "karte.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:karte-1\r\nFN:Erika Mustermann\r\nN:Mustermann;Erika;;;\r\n"
                                   "ORG:Alt AG\r\nEND:VCARD\r\n", "text/vcard");
        // The subject has to fit the invoice rule saved below, as the test expects this message to
        // arrive flagged.
        Save("INBOX", "Rechnung 7");
        // The mailbox has to exist before the next line saves a message into it.
        Doveadm({"mailbox", "create", "-u", DavTesting::DavSyncUserName, "Projekte"});
        Save("Projekte", "Plan");

        Open();
        SaveInvoiceRule(*Context);
        Vault->StoreSecret("max-key", DavTesting::DavSyncPassword);
        Domain::TMailAccountSettings settings;
        settings.IncomingHost = "localhost";
        settings.IncomingPort = Imap->ImapsPort();
        settings.IncomingSecurity = "tls";
        settings.IncomingUser = DavTesting::DavSyncUserName;
        settings.CredentialKey = "max-key";
        settings.SyncDays = 0;
        // Both addresses are the user's root and not a collection. The synchronizer has to find
        // the calendar, task and address book collections beneath it by itself.
        settings.CalDavUrl = Dav->Base() + Dav->RootPath(DavTesting::DavSyncUserName);
        settings.CardDavUrl = settings.CalDavUrl;
        settings.DavUser = DavTesting::DavSyncUserName;
        Account = AddAccount(*Context, "imap", settings, "max@example.test");
    }
    void TearDown() override
    {
        // The context is let go before the data and the trust file it works with are taken away.
        Context.reset();
        // The DAV server is shared beyond this fixture, so what a test put or uploaded there is
        // removed. Otherwise the next test would count it as its own.
        if (Dav && Dav->Started)
            for (const char* collection : {"work", "plain", "people", "friends"})
                Dav->Clear(DavTesting::DavSyncUserName, DavTesting::DavSyncPassword, collection);
        // Set back while the folder of Trust still exists, as that member is destroyed after
        // TearDown.
        SetTlsProgramFolder({});
    }

    void Put(const std::string& ACollection, const std::string& AName, const std::string& AText, const std::string& AType)
    {
        // Sends the text as one resource of the collection under the user's path. A failed ASSERT
        // leaves Put but not the SetUp that called it.
        const THttpResponse response = Dav->Send(DavTesting::DavSyncUserName, DavTesting::DavSyncPassword, "PUT",
            Dav->CollectionPath(DavTesting::DavSyncUserName, ACollection) + AName, AText, AType);
        ASSERT_TRUE(response.IsSuccess()) << response.StatusCode << " " << response.Body;
    }
    // The server's text of a resource by its full URL.
    std::string Get(const std::string& AUrl)
    {
        // Send takes a path, so the length of the server's base is cut from the front. AUrl must
        // therefore begin with Dav->Base(). An empty one would make substr throw, which is why the
        // test asserts that a server id is set before it passes it on.
        const THttpResponse response
            = Dav->Send(DavTesting::DavSyncUserName, DavTesting::DavSyncPassword, "GET", AUrl.substr(Dav->Base().size()));
        EXPECT_EQ(response.StatusCode, 200) << AUrl;
        return response.Body;
    }
    void Save(const std::string& AMailbox, const std::string& ASubject)
    {
        std::string output;
        // The message is handed to doveadm as its input. The Message-ID is built from the mailbox
        // name alone, so a second message saved into the same mailbox would carry the same one.
        ASSERT_EQ(Imap->Doveadm({"save", "-u", DavTesting::DavSyncUserName, "-m", AMailbox}, &output,
                      "From: a@example.test\r\nTo: max@example.test\r\nSubject: " + ASubject + "\r\nMessage-ID: <" + AMailbox
                          + "@example.test>\r\n\r\nText\r\n"),
            0)
            << output;
    }
    void Doveadm(const std::vector<std::string>& AArguments)
    {
        std::string output;
        ASSERT_EQ(Imap->Doveadm(AArguments, &output), 0) << output;
    }
    // Gives what doveadm prints for every message of the mailbox, without telling them apart. That
    // is enough for INBOX, which holds one message here.
    std::string Flags(const std::string& AMailbox)
    {
        std::string output;
        Imap->Doveadm({"fetch", "-u", DavTesting::DavSyncUserName, "flags", "mailbox", AMailbox}, &output);
        return output;
    }
    void Run()
    {
        // Mail and DAV have separate synchronizers, and the account needs both. Each is checked
        // right after its own run, so a failure shows which side it came from.
        Context->FMailSynchronizer->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Context->FMailSynchronizer->LastError(), "");
        Context->FDavSynchronizer->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Context->FDavSynchronizer->LastError(), "");
    }

    static Testing::TDovecotPeer* Imap;
    DavTesting::TDavPeer* Dav = nullptr;
    // Holds the joined trust file. As a member it outlasts SetUp, so the file is there for the
    // connections made during the test.
    Testing::TTempFolder Trust;
};

Testing::TDovecotPeer* ContextImapDavRunTest::Imap = nullptr;

TEST_F(ContextImapDavRunTest, AnImapAccountWithDavLandsInTheSplitProfileAndItsLocalChangesGoUp)
{
    TVelmoraContext& context = *Context;
    Run();

    // Mail and folders in the account's mailbox file, through the rules.
    const Domain::TMailFolder inbox = FolderOfKind(context, Account.Id, Domain::mfkInbox);
    const std::vector<Domain::TMailMessage> messages = context.FMailRepository->GetMessages(inbox.Id, "");
    // The list is kept for the whole test, and messages[0] is used again below for the Outlook
    // state and the read state, so its size is asserted first.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].IsFlagged);
    // For IMAP the server id of a folder is its mailbox name, here the one SetUp created.
    const Domain::TMailFolder projects = ByServerId(context.FMailRepository->GetFolders(Account.Id), "Projekte");
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM messages WHERE folder_id = " + Quoted(projects.Id)), 1);
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM messages WHERE folder_id = " + Quoted(inbox.Id)), 1);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM folders"), 0);

    // Calendars, the appointment, the contact and the task in the profile file.
    const std::string calendars = Dav->Base() + Dav->CollectionPath(DavTesting::DavSyncUserName, "work");
    EXPECT_EQ(InProfile("SELECT COUNT(*) FROM calendars WHERE server_id = " + Quoted(calendars)), 1);
    for (const char* table : {"appointments", "contacts", "tasks"})
        EXPECT_EQ(InProfile(std::string("SELECT COUNT(*) FROM ") + table), 1) << table;
    // The appointment put on the server lies on 11 March 2024. The window covers that year with
    // fixed dates, so the result does not depend on the day the test is run.
    const std::vector<Domain::TAppointment> appointments
        = context.FCalendarRepository->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
    ASSERT_EQ(appointments.size(), 1u);
    EXPECT_EQ(appointments[0].Subject, "Jour fixe");

    // A message's Outlook state beside the message.
    Domain::TOutlookMessageState state;
    state.MessageId = messages[0].Id;
    state.SnoozedUntilUtc = Core::TDateTime::Now().AddDays(1);
    context.FOutlookFeatureRepository->SaveMessageState(state);
    EXPECT_EQ(InMailbox("SELECT COUNT(*) FROM outlook_message_state WHERE message_id = " + Quoted(messages[0].Id)), 1);

    // A local change of each kind.
    context.FMailRepository->SetReadState(messages[0].Id, true);
    std::vector<Domain::TContact> contacts = context.FContactRepository->GetContacts("");
    ASSERT_EQ(contacts.size(), 1u);
    // The change is made on a copy of the stored contact, so its id and server id stay and the
    // save counts as an edit.
    Domain::TContact contact = contacts[0];
    contact.Company = "Neu GmbH";
    context.FContactRepository->SaveContact(contact);
    // The changes are made here and not with MakeLocalPimChanges, because this test adds neither a
    // note nor a new contact.
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.AccountId = Account.Id;
    task.Subject = "Neue Aufgabe";
    context.FTaskRepository->SaveTask(task);
    Domain::TAppointment appointment;
    appointment.Id = Core::NewEntityId();
    // The calendar is taken from the stored appointment, so the new one goes into "work", a
    // collection that is known to take events.
    appointment.CalendarId = appointments[0].CalendarId;
    appointment.Subject = "Abstimmung";
    appointment.StartUtc = Core::TDateTime::Encode(2024, 3, 12, 9);
    appointment.EndUtc = Core::TDateTime::Encode(2024, 3, 12, 10);
    context.FAppointmentService->SaveAppointment(appointment);

    Run();
    // \Seen is the IMAP flag for a read message. It is asked of Dovecot directly, so the check
    // does not rest on what the client has stored.
    EXPECT_NE(Flags("INBOX").find("\\Seen"), std::string::npos) << Flags("INBOX");
    EXPECT_TRUE(context.FMailRepository->GetPendingOperations(Account.Id).empty());
    EXPECT_TRUE(context.FPimOperationRepository->GetPending(Account.Id).empty());
    // The server id read before the second run still holds, because an edit writes to the
    // resource's existing URL.
    EXPECT_NE(Get(contact.ServerId).find("ORG:Neu GmbH"), std::string::npos);
    Domain::TMailTask uploadedTask;
    ASSERT_TRUE(context.FTaskRepository->TryGetTask(task.Id, uploadedTask));
    // The new task had no server id until the upload gave it one. Get needs a full URL, so an
    // empty id has to stop the test here.
    ASSERT_FALSE(uploadedTask.ServerId.empty());
    EXPECT_NE(Get(uploadedTask.ServerId).find("SUMMARY:Neue Aufgabe"), std::string::npos);
    Domain::TAppointment uploaded;
    ASSERT_TRUE(context.FCalendarRepository->TryGetAppointment(appointment.Id, uploaded));
    ASSERT_FALSE(uploaded.ServerId.empty());
    EXPECT_NE(Get(uploaded.ServerId).find("SUMMARY:Abstimmung"), std::string::npos);
}

}
}
