// The PIM part of Microsoft Graph account runs against the fake Graph, into a real store
// file: working hours, calendars with appointments, contacts with photos, tasks and notes
// with their attachment files; the attachment upload and clean-up routine; contact
// photos; and the upload of queued PIM operations.

#include "GraphSyncFixture.h"

#include "Infrastructure/Graph/GraphJson.h"

#include <filesystem>

#include <sys/stat.h>

namespace Velmora::Infrastructure {
namespace {

using namespace GraphSyncTesting;
using Domain::TOutlookItemAttachment;

// Runs the synchroniser against scripted Graph answers and then checks three places: the
// repositories, the files in the item folders and the requests the fake server recorded. A test
// first seeds local records, then scripts the mail part and the PIM part of the account, and then
// starts a run or calls a single routine. Resetting the fake drops both its script and its
// recorded requests, so a test that resets before another run has to script again whatever that
// run needs. Much of the checking concerns identity: server items must land on the local records
// that already stand for them, with their ids, files and colours intact.
class GraphPimSyncTest : public GraphPimSyncFixture {
protected:
    // The own mailbox's PIM data: one default calendar with an event carrying an
    // attachment, a contact with and one without photo, a task with an attachment, a note.
    void ScriptPim()
    {
        // Each attachment takes a listing and a separate $value request for its bytes, and the
        // listed sizes match those bytes (7 for "AGENDA!", 5 for "hallo"). Contact k2 has no photo
        // entry, so no photo request is scripted for it.
        Script(json::array({Get("me/mailboxSettings",
                                {{"workingHours", {{"daysOfWeek", {"monday", "tuesday"}}, {"startTime", "09:00:00.0000000"},
                                                      {"endTime", "17:30:00.0000000"}, {"timeZone", {{"name", "W. Europe Standard Time"}}}}}}),
            Get("me/calendars", {{"value", json::array({{{"id", "cal-def"}, {"name", "Kalender"}, {"color", "lightBlue"}, {"isDefaultCalendar", true}}})}}),
            Get("me/calendars/cal-def/calendarView", {{"value", json::array({Event("e1", Core::TDateTime::Now().AddHours(2), true)})}}),
            Get("me/events/e1/attachments", {{"value", json::array({{{"id", "ea1"}, {"name", "Agenda.PDF"}, {"contentType", "application/pdf"}, {"size", 7}}})}}),
            Bytes("me/events/e1/attachments/ea1/$value", "AGENDA!"),
            Get("me/contacts", {{"value", json::array({{{"id", "k1"}, {"displayName", "Ana"}, {"photo", {{"id", "1"}, {"@odata.mediaEtag", "E1"}}}},
                                   {{"id", "k2"}, {"displayName", "Ben"}}})}}),
            Bytes("me/contacts/k1/photo/$value", "JPEG-ANA"),
            Get("me/todo/lists", {{"value", json::array({{{"id", "L1"}}})}}),
            Get("me/todo/lists/L1/tasks", {{"value", json::array({{{"id", "t1"}, {"title", "Bericht"}, {"hasAttachments", true}}})}}),
            Get("me/todo/lists/L1/tasks/t1/attachments", {{"value", json::array({{{"id", "ta1"}, {"name", "liste.txt"}, {"size", 5}}})}}),
            Bytes("me/todo/lists/L1/tasks/t1/attachments/ta1/$value", "hallo"),
            Get("me/notes", {{"value", json::array({{{"id", "n1"}, {"subject", "Idee"}, {"body", {{"contentType", "text"}, {"content", "x"}}}}})}})}));
    }
};

// ---- Synchronisation into the store ------------------------------------------------------

TEST_F(GraphPimSyncTest, FullRunStoresPimDataWithAttachmentsAndPhotos)
{
    // The local default calendar has no server id yet: the server's default takes it over.
    const Domain::TMailCalendar local = AddCalendar("", true, 0xFF112233);
    // Synchronised appointments the server no longer returns: inside the window (the
    // last day, SyncDays 0) one goes, an older one stays.
    const Core::TEntityId vanished = AddAppointment(local.Id, "gone", Core::TDateTime::Now().AddHours(-3)).Id;
    const Core::TEntityId older = AddAppointment(local.Id, "old", Core::TDateTime::Now().AddDays(-10)).Id;
    // A note stored with its own colour and id keeps both.
    Domain::TNote note;
    // A random id, not one derived from the server id. The run can only find this note by its
    // server id n1, and a second note under a derived id would leave this one with its old
    // subject.
    note.Id = Core::NewEntityId();
    note.AccountId = Account.Id;
    note.ServerId = "n1";
    note.OwnerAddress = "kim@contoso.test";
    note.Subject = "alt";
    note.Color = 0xFF00AA00;
    Notes->SaveSynchronizedNote(note);

    ScriptAccount(json::array());
    ScriptPim();
    std::vector<std::string> progress;
    Sync->SetProgress([&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); });
    // With this umask a plainly created directory would get mode 0755. The check for owner-only
    // folders below can therefore pass only if the permissions are restricted explicitly.
    const mode_t previous = ::umask(022);
    Sync->SynchronizeAccount(Account.Id);
    ::umask(previous);
    EXPECT_EQ(Sync->LastErrorCount(), 0) << Sync->LastErrorText();
    EXPECT_EQ(Sync->LastImportedCount(), 5);  // one appointment, two contacts, one task, one note
    for (const char* text : {"Kalender werden synchronisiert ...", "Kontakte werden synchronisiert ...", "Aufgaben werden synchronisiert ...",
             "Notizen werden synchronisiert ..."})
        EXPECT_NE(std::find(progress.begin(), progress.end(), text), progress.end()) << text;

    Domain::TWorkingHoursProfile hours;
    ASSERT_TRUE(Outlook->GetWorkingHours(Account.Id, hours));
    // Minutes since midnight: 09:00 is 9 * 60 = 540, and 17:30 is 17 * 60 + 30 = 1050.
    EXPECT_EQ(hours.StartMinutes, 540);
    EXPECT_EQ(hours.EndMinutes, 1050);

    // The calendar window starts one day back.
    bool viewRead = false;
    for (const auto& r : Requests())
        if (r["path"] == "/v1.0/me/calendars/cal-def/calendarView") {
            std::string query = r["query"].get<std::string>();
            // 14 is the length of "startDateTime=". If no further parameter follows, find returns
            // npos and substr simply runs to the end of the query.
            size_t at = query.find("startDateTime=") + 14;
            std::string start = query.substr(at, query.find('&', at) - at);
            // The colons of the time arrive percent-encoded in the query and are put back before
            // the value is parsed.
            for (size_t colon; (colon = start.find("%3A")) != std::string::npos;)
                start.replace(colon, 3, ":");
            // The window start depends on the moment of the run, so the comparison with one day
            // ago allows 600,000 ms, that is ten minutes, either way.
            const int64_t offset = Core::TDateTime::Now().AddDays(-1).MillisecondsSince(ParseGraphDateTime(start));
            EXPECT_LT(std::llabs(offset), 600000) << query;
            viewRead = true;
        }
    // Without this the loop would also pass if the calendar view had never been requested.
    EXPECT_TRUE(viewRead);
    Domain::TMailCalendar calendar;
    ASSERT_TRUE(Calendar->TryGetCalendar(local.Id, calendar));
    // The local calendar keeps its id and colour and only gains the server id; the server's
    // lightBlue does not replace the colour chosen here.
    EXPECT_EQ(calendar.ServerId, "cal-def");
    EXPECT_EQ(calendar.Color, 0xFF112233u);
    Domain::TAppointment appointment;
    // Appointment ids are derived from the account, the local calendar id and the server id. The
    // lookup therefore also shows that the event was filed under the adopted local calendar.
    const Core::TEntityId e1 = Core::StableEntityId("microsoft-graph-appointment:" + Account.Id + ":" + local.Id, "e1");
    ASSERT_TRUE(Calendar->TryGetAppointment(e1, appointment));
    EXPECT_EQ(appointment.CalendarId, local.Id);
    EXPECT_FALSE(Calendar->TryGetAppointment(vanished, appointment));
    EXPECT_TRUE(Calendar->TryGetAppointment(older, appointment));
    auto eventFiles = Outlook->GetItemAttachments(e1, "appointment");
    ASSERT_EQ(eventFiles.size(), 1u);
    // The file is named after the attachment's id, with the extension of "Agenda.PDF" in lower
    // case. The server's file name does not otherwise reach the path.
    EXPECT_EQ(eventFiles[0].LocalPath, ItemFolder("appointment", e1) + "/" + eventFiles[0].Id + ".pdf");
    EXPECT_EQ(Content(eventFiles[0].LocalPath), "AGENDA!");
    EXPECT_EQ(eventFiles[0].SyncState, Domain::oassSynchronized);

    // Contacts, like tasks below, use the owner's address in the derived id where appointments use
    // the calendar.
    const Core::TEntityId k1 = Core::StableEntityId("microsoft-graph-contact:" + Account.Id + ":kim@contoso.test", "k1");
    Domain::TContact contact;
    ASSERT_TRUE(Contacts->TryGetContact(k1, contact));
    EXPECT_EQ(contact.PhotoPath, ItemFolder("contact", k1) + "/graph-contact-photo.jpg");
    EXPECT_EQ(Content(contact.PhotoPath), "JPEG-ANA");
    // The tag is stored beside the photo because the next run compares it to decide whether to
    // download again.
    EXPECT_EQ(contact.PhotoETag, "E1");
    // The item folders are private like the rest of the data root (the umask is 022).
    for (const std::string& folder : { Root + "/pim", ItemFolder("appointment", e1), ItemFolder("contact", k1) })
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all, std::filesystem::perms::owner_all)
            << folder;

    const Core::TEntityId t1 = Core::StableEntityId("microsoft-graph-task:" + Account.Id + ":kim@contoso.test", "t1");
    Domain::TMailTask task;
    ASSERT_TRUE(Tasks->TryGetTask(t1, task));
    // The list id has to be stored with the task, since Graph addresses a task and its attachments
    // through the list.
    EXPECT_EQ(task.TaskListServerId, "L1");
    auto taskFiles = Outlook->GetItemAttachments(t1, "task");
    ASSERT_EQ(taskFiles.size(), 1u);
    EXPECT_EQ(Content(taskFiles[0].LocalPath), "hallo");

    Domain::TNote stored;
    ASSERT_TRUE(Notes->TryGetNote(note.Id, stored));
    EXPECT_EQ(stored.Subject, "Idee");
    EXPECT_EQ(stored.Color, 0xFF00AA00u);

    // Second run: unchanged photo and files present are not fetched again; a file removed
    // by hand is.
    std::filesystem::remove(taskFiles[0].LocalPath);
    // The reset also empties the request log, so the counts below cover the second run alone. The
    // attachment record of the removed file is still in the store; only the missing file makes the
    // run fetch it again.
    FGraph->Reset();
    ScriptAccount(json::array());
    ScriptPim();
    Sync->SynchronizeAccount(Account.Id);
    EXPECT_EQ(Sync->LastErrorCount(), 0) << Sync->LastErrorText();
    EXPECT_EQ(CountRequests("GET /v1.0/me/contacts/k1/photo"), 0u);
    EXPECT_EQ(CountRequests("GET /v1.0/me/events/e1/attachments/ea1/$value"), 0u);
    EXPECT_EQ(CountRequests("GET /v1.0/me/todo/lists/L1/tasks/t1/attachments/ta1/$value"), 1u);
    EXPECT_EQ(Content(Outlook->GetItemAttachments(t1, "task")[0].LocalPath), "hallo");
}

TEST_F(GraphPimSyncTest, AFailingPartIsRecordedAndTheOthersStillRun)
{
    ScriptAccount(json::array());
    // This comes before ScriptPim, which scripts an answer for the same path; the failing one has
    // to be the one that is found.
    Script(json::array({{{"path", "/v1.0/me/calendars"}, {"status", 500}, {"times", 0}, {"json", {{"error", {{"code", "x"}, {"message", "kaputt"}}}}}}}));
    ScriptPim();
    std::vector<std::string> progress;
    Sync->SetProgress([&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); });
    Sync->SynchronizeAccount(Account.Id);
    EXPECT_EQ(Sync->LastErrorCount(), 1);
    // rfind with position 0 is a starts-with test: the error text opens with the name of the part
    // that failed.
    EXPECT_EQ(Sync->LastErrorText().rfind("Kalender: ", 0), 0u) << Sync->LastErrorText();
    EXPECT_NE(Sync->LastErrorText().find("HTTP 500"), std::string::npos);
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(),
                  [](const std::string& p) { return p.rfind("Kalender konnten nicht vollständig synchronisiert werden: ", 0) == 0; }),
        1);
    Domain::TContact contact;
    // Contacts are read after the calendars, so a stored k2 shows that the run went on past the
    // failure.
    EXPECT_TRUE(Contacts->TryGetContact(Core::StableEntityId("microsoft-graph-contact:" + Account.Id + ":kim@contoso.test", "k2"), contact));

    // Without a task repository nothing of the PIM data is read.
    FGraph->Reset();
    // The null pointer stands in the place of the task repository; all the others are given. One
    // missing repository is enough to switch off every PIM part, not just the tasks.
    Sync = std::make_unique<TMicrosoftGraphSynchronizer>(
        Accounts, Vault, Mails, Root, TGraphPimRepositories {Contacts, nullptr, Operations, Calendar, Outlook, Notes});
    ScriptAccount(json::array());
    Sync->SynchronizeAccount(Account.Id);
    // Each remaining request has to concern mail folders; a calendar, contact, task or note
    // request would fail here.
    for (const std::string& target : RequestTargets())
        EXPECT_NE(target.find("mailFolders"), std::string::npos) << target;
}

TEST_F(GraphPimSyncTest, ItemsCreatedHereKeepTheirIdsSoTheirAttachmentsAndPhotosStayWithThem)
{
    // An appointment and a contact created locally and uploaded since (server ids set,
    // local ids of their own); the appointment has an attachment waiting for upload, the
    // contact a photo the server reports unchanged.
    const Domain::TMailCalendar calendar = AddCalendar("cal-1");
    // The id was given locally and does not follow from the server id. A run that only looked for
    // the derived id would miss this record and store the event a second time.
    const Domain::TAppointment appointment = AddAppointment(calendar.Id, "e-local", Core::TDateTime::Now().AddHours(5));
    TOutlookItemAttachment file;
    file.Id = Core::NewEntityId();
    file.ItemId = appointment.Id;
    file.ItemKind = "appointment";
    file.FileName = "plan.txt";
    // The file lies outside the item folder, as a file picked by the user may; the upload reads it
    // from wherever LocalPath points.
    file.LocalPath = WriteFile(FTemp.File("plan.txt"), "PLAN");
    file.SyncState = Domain::oassPendingUpload;
    Outlook->ReplaceItemAttachments(appointment.Id, "appointment", {file});
    Domain::TContact contact = NewContact("k-local", "Hier");
    // The photo id is a fixed prefix plus the contact's server id. Together with tag E9, which the
    // server reports again below, and the file on disk it marks the photo as up to date.
    contact.PhotoServerId = "graph-contact-photo:k-local";
    contact.PhotoETag = "E9";
    contact.PhotoPath = WriteFile(ItemFolder("contact", contact.Id) + "/graph-contact-photo.jpg", "FACE");
    Contacts->SaveSynchronizedContact(contact);

    ScriptAccount(json::array());
    // The mailbox settings are an empty object: missing working hours must not count as an error.
    // The attachment path is scripted twice, as POST for the upload and as GET for the listing
    // read after it.
    Script(json::array({Get("me/mailboxSettings", json::object()), Get("me/calendars", {{"value", json::array({{{"id", "cal-1"}, {"name", "K"}}})}}),
        Get("me/calendars/cal-1/calendarView", {{"value", json::array({Event("e-local", appointment.StartUtc, false)})}}),
        {{"method", "POST"}, {"path", "/v1.0/me/events/e-local/attachments"}, {"status", 201}, {"json", {{"id", "srv-a"}}}},
        Get("me/events/e-local/attachments", {{"value", json::array({{{"id", "srv-a"}, {"name", "plan.txt"}, {"size", 4}}})}}),
        Get("me/contacts", {{"value", json::array({{{"id", "k-local"}, {"displayName", "Hier"}, {"photo", {{"@odata.mediaEtag", "E9"}}}}})}}),
        Get("me/todo/lists", {{"value", json::array({{{"id", "L1"}}})}}), Get("me/todo/lists/L1/tasks", {{"value", json::array()}}),
        Get("me/notes", {{"value", json::array()}})}));
    Sync->SynchronizeAccount(Account.Id);
    EXPECT_EQ(Sync->LastErrorCount(), 0) << Sync->LastErrorText();

    EXPECT_EQ(CountRequests("POST /v1.0/me/events/e-local/attachments"), 1u);
    auto files = Outlook->GetItemAttachments(appointment.Id, "appointment");
    // The listing returns the file just uploaded. Its server id srv-a ties it to the existing
    // record, so there is no second entry and no download.
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].ServerId, "srv-a");
    EXPECT_EQ(files[0].SyncState, Domain::oassSynchronized);
    // The start lies five hours ahead and thus inside this range; a duplicate under a derived id
    // would make the count 2.
    EXPECT_EQ(Calendar->GetAppointmentsForCalendar(calendar.Id, Core::TDateTime::Now(), Core::TDateTime::Now().AddDays(1)).size(), 1u);

    EXPECT_EQ(CountRequests("GET /v1.0/me/contacts/k-local/photo"), 0u);
    Domain::TContact stored;
    ASSERT_TRUE(Contacts->TryGetContact(contact.Id, stored));
    EXPECT_EQ(stored.PhotoPath, contact.PhotoPath);
    // Counts all contacts, so a second copy of k-local would show here.
    EXPECT_EQ(Contacts->GetContacts({}).size(), 1u);
}

// ---- Attachments of one item and contact photos ------------------------------------------

TEST_F(GraphPimSyncTest, AttachmentChangesGoUpFirstAndFailedCallsAreRepeatedLater)
{
    // No appointment is stored under this id. The routine is called directly and works on the
    // attachments filed under the item id and kind.
    const Core::TEntityId item = Core::NewEntityId();
    const std::string folder = ItemFolder("appointment", item);
    // Builds one attachment together with its file in the item folder. The size is taken from the
    // content, so it agrees with the sizes the server list gives below.
    auto attachment = [&](const std::string& AName, Domain::TOutlookAttachmentSyncState AState, const std::string& AServerId,
                          const std::string& AContent, const std::string& AError = {}) {
        TOutlookItemAttachment a;
        a.Id = Core::NewEntityId();
        a.ItemId = item;
        a.ItemKind = "appointment";
        a.FileName = AName;
        a.ServerId = AServerId;
        a.SyncState = AState;
        a.LastError = AError;
        a.SizeBytes = static_cast<int64_t>(AContent.size());
        a.LocalPath = WriteFile(folder + "/" + AName, AContent);
        return a;
    };
    TOutlookItemAttachment upload = attachment("neu.pdf", Domain::oassPendingUpload, "", "0123456789");
    TOutlookItemAttachment removed = attachment("weg.txt", Domain::oassPendingDelete, "s-del", "weg");
    // A failed state alone does not tell which call failed; the "delete:" at the start of the
    // error text marks it as a deletion to be repeated.
    TOutlookItemAttachment retried = attachment("alt.txt", Domain::oassFailed, "s-bad", "alt", "delete:früher");
    TOutlookItemAttachment kept = attachment("keep.txt", Domain::oassSynchronized, "s-keep", "KEEP");
    Outlook->ReplaceItemAttachments(item, "appointment", {upload, removed, retried, kept});

    // s-bad is still listed because its deletion fails, while s-del is already absent. The order
    // matters: the entry at index 2 is taken out for the second run.
    json list = {{"value", json::array({{{"id", "s-keep"}, {"name", "keep.txt"}, {"size", 4}}, {{"id", "s-new"}, {"name", "neu.pdf"}, {"size", 10}},
                               {{"id", "s-bad"}, {"name", "alt.txt"}, {"size", 3}}})}};
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/events/e1/attachments"}, {"status", 201}, {"json", {{"id", "s-new"}}}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/events/e1/attachments/s-del"}, {"status", 204}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/events/e1/attachments/s-bad"}, {"status", 503}, {"times", 0}, {"json", {{"error", {{"code", "busy"}, {"message", "später"}}}}}},
        {{"path", "/v1.0/me/events/e1/attachments"}, {"json", list}}}));
    Testing::TRecordingGraphClient client("tok", "");
    // The item reports no attachments, but the upload makes the list read all the same.
    Sync->SynchronizeAppointmentAttachments(client, Account.Id, item, "e1", false);

    // The slash at the end leaves out the listing request itself, so only requests for a single
    // attachment could count.
    EXPECT_EQ(CountRequests("GET /v1.0/me/events/e1/attachments/"), 0u);  // every listed file is present
    std::map<std::string, TOutlookItemAttachment> byServer;
    for (auto& a : Outlook->GetItemAttachments(item, "appointment"))
        byServer[a.ServerId] = a;
    ASSERT_EQ(byServer.size(), 3u);
    EXPECT_EQ(byServer["s-new"].SyncState, Domain::oassSynchronized);
    // The uploaded file keeps its record and path: the new server id is attached to the pending
    // entry, and the file is not fetched back under another name.
    EXPECT_EQ(byServer["s-new"].LocalPath, upload.LocalPath);
    EXPECT_EQ(byServer["s-keep"].LocalPath, kept.LocalPath);
    EXPECT_EQ(byServer["s-bad"].SyncState, Domain::oassFailed);
    // The new error replaces the old text but keeps the "delete:" prefix; without it the next run
    // would not know that a deletion is due.
    EXPECT_EQ(byServer["s-bad"].LastError.rfind("delete:", 0), 0u) << byServer["s-bad"].LastError;
    EXPECT_NE(byServer["s-bad"].LastError.find("HTTP 503"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(removed.LocalPath));
    // As long as the server still holds the attachment, its local file stays; the file of the
    // deletion that succeeded is gone already.
    EXPECT_TRUE(std::filesystem::exists(retried.LocalPath));

    // The next run deletes again; the server no longer lists it and its file goes.
    FGraph->Reset();
    list["value"].erase(2);
    Script(json::array({{{"method", "DELETE"}, {"path", "/v1.0/me/events/e1/attachments/s-bad"}, {"status", 204}},
        {{"path", "/v1.0/me/events/e1/attachments"}, {"json", list}}}));
    Sync->SynchronizeAppointmentAttachments(client, Account.Id, item, "e1", true);
    // Emptied first, because leftovers of the first run would otherwise still be found under
    // s-bad.
    byServer.clear();
    for (auto& a : Outlook->GetItemAttachments(item, "appointment"))
        byServer[a.ServerId] = a;
    EXPECT_EQ(byServer.size(), 2u);
    // count is used because looking the key up with [] would insert an empty entry.
    EXPECT_FALSE(byServer.count("s-bad"));
    EXPECT_FALSE(std::filesystem::exists(retried.LocalPath));

    // A server item without attachments and nothing to upload loses the synchronised ones.
    FGraph->Reset();
    // All that is left is synchronised, so there is no upload to force a listing as in the first
    // call. With false passed, the routine clears the records and files without asking the server.
    Sync->SynchronizeAppointmentAttachments(client, Account.Id, item, "e1", false);
    EXPECT_TRUE(Requests().empty());
    EXPECT_TRUE(Outlook->GetItemAttachments(item, "appointment").empty());
    EXPECT_FALSE(std::filesystem::exists(kept.LocalPath));
}

TEST_F(GraphPimSyncTest, ContactPhotosAreKeptDownloadedClearedOrRemoved)
{
    Domain::TContact contact = NewContact("k1", "Ana");
    // This is the id a run would derive for k1. It has to be set before the folder is worked out,
    // because the photo path contains it.
    contact.Id = Core::StableEntityId("microsoft-graph-contact:" + Account.Id + ":kim@contoso.test", "k1");
    contact.PhotoServerId = "graph-contact-photo:k1";
    contact.PhotoETag = "E1";
    const std::string photo = ItemFolder("contact", contact.Id) + "/graph-contact-photo.jpg";
    contact.PhotoPath = WriteFile(photo, "OLD");
    Contacts->SaveSynchronizedContact(contact);
    TMicrosoftGraphClient client("tok", "");

    // Same photo id and tag (letter case aside), file present: kept without a request.
    Domain::TContact fetched = contact;
    // A contact fresh from the server knows its photo's id and tag but no local path. The call has
    // to fill the path in from the stored contact.
    fetched.PhotoPath.clear();
    fetched.PhotoETag = "e1";
    Sync->PrepareContactPhoto(client, Account.Id, fetched);
    EXPECT_EQ(fetched.PhotoPath, photo);
    EXPECT_TRUE(Requests().empty());

    // A new tag: downloaded over the old file.
    Script(json::array({{{"path", "/v1.0/me/contacts/k1/photo/$value"}, {"body", "NEW"}}}));
    fetched.PhotoPath.clear();
    // The stored contact still has tag E1, so E2 means a changed photo.
    fetched.PhotoETag = "E2";
    Sync->PrepareContactPhoto(client, Account.Id, fetched);
    EXPECT_EQ(fetched.PhotoPath, photo);
    EXPECT_EQ(Content(photo), "NEW");

    // The server's photo is gone (404): the photo fields are cleared.
    fetched.PhotoETag = "E3";
    Sync->PrepareContactPhoto(client, Account.Id, fetched);
    EXPECT_EQ(fetched.PhotoPath, "");
    EXPECT_EQ(fetched.PhotoServerId, "");
    EXPECT_EQ(fetched.PhotoETag, "");

    // The server lists no photo any more: the stored contact's file is deleted.
    FGraph->Reset();
    // After the 404 the fetched contact has neither photo id nor tag, which is how a contact
    // without a photo looks. The file is found through the stored contact, which still names it.
    Sync->PrepareContactPhoto(client, Account.Id, fetched);
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(std::filesystem::exists(photo));
}

// ---- Queued PIM operations ---------------------------------------------------------------

TEST_F(GraphPimSyncTest, QueuedPimOperationsGoUpAndFailuresStayQueued)
{
    // A new contact with a photo waiting for upload.
    Domain::TContact contact = NewContact("", "Neu");
    // The tag field doubles as a marker here: this fixed text in place of a server tag says that
    // the local photo still has to go up.
    contact.PhotoETag = "pending-upload";
    contact.PhotoPath = WriteFile(FTemp.File("me.jpg"), "MYFACE");
    Contacts->SaveSynchronizedContact(contact);
    // Waiting for upload, but without a file: the contact goes up alone.
    Domain::TContact noPhoto = contact;
    // The copy needs an id of its own, or saving it would overwrite the first contact. Its server
    // id makes the upload a PATCH, while the first contact, which has none, is created by POST.
    noPhoto.Id = Core::NewEntityId();
    noPhoto.DisplayName = "Ohne";
    noPhoto.PhotoPath.clear();
    noPhoto.ServerId = "k-nophoto";
    Contacts->SaveSynchronizedContact(noPhoto);
    // A task of a shared mailbox.
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.AccountId = Account.Id;
    task.OwnerAddress = "boss@contoso.test";
    task.ServerId = "bt1";
    task.TaskListServerId = "BL";
    task.Subject = "Freigegeben";
    Tasks->SaveSynchronizedTask(task);
    // An appointment whose server copy changed meanwhile (412).
    const Domain::TAppointment appointment = AddAppointment(AddCalendar("cal-1").Id, "ev-1", Core::TDateTime::Now().AddDays(1));

    // Queues only the entity's id and kind, not its content. The upload reads the current record
    // from the store, which is why the save of a note that no longer exists ends without a call.
    auto save = [&](const Core::TEntityId& AId, Domain::TPimEntityKind AKind, const std::string& AOwner = {}) {
        Operations->QueueSave(AId, Account.Id, AKind, "", AOwner, "", false);
    };
    // The entity id is random because the local record is already gone; a deletion needs only the
    // server id. The list id is passed for each kind but appears only in the path for tasks.
    auto remove = [&](Domain::TPimEntityKind AKind, const std::string& AServerId) {
        Operations->QueueDelete(Core::NewEntityId(), Account.Id, AKind, AServerId, "", "L1", false);
    };
    save(contact.Id, Domain::pekContact);
    save(noPhoto.Id, Domain::pekContact);
    // The address is queued in mixed case, while the request is expected with the lower-case one.
    save(task.Id, Domain::pekTask, "Boss@Contoso.test");
    save(Core::NewEntityId(), Domain::pekNote);  // deleted locally meanwhile: no call
    remove(Domain::pekAppointment, " ");       // never uploaded: no call
    remove(Domain::pekTask, "t-gone");         // the server no longer has it (404)
    remove(Domain::pekNote, "n-del");
    save(appointment.Id, Domain::pekAppointment);

    ScriptAccount(json::array());
    // k-new can be used in the photo paths only once the POST has returned it, so the contact has
    // to go up before its photo. SERVERFACE differs from the uploaded MYFACE to show that the
    // photo is read back afterwards.
    Script(json::array({Entry("mailFolders/inbox/messages", {{"value", json::array()}}, "", 0),
        {{"method", "POST"}, {"path", "/v1.0/me/contacts"}, {"status", 201}, {"json", {{"id", "k-new"}}}},
        {{"path", "/v1.0/me/contacts/k-nophoto"}, {"json", {{"id", "k-nophoto"}}}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/contacts/k-nophoto"}, {"json", json::object()}},
        {{"method", "PUT"}, {"path", "/v1.0/me/contacts/k-new/photo/$value"}, {"body", ""}},
        {{"path", "/v1.0/me/contacts/k-new/photo/$value"}, {"body", "SERVERFACE"}},
        {{"method", "PATCH"}, {"path", "/v1.0/users/boss@contoso.test/todo/lists/BL/tasks/bt1"}, {"json", json::object()}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/notes/n-del"}, {"status", 204}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/events/ev-1"}, {"status", 412}, {"times", 0},
            {"json", {{"error", {{"code", "ErrorIrresolvableConflict"}, {"message", "The change key is outdated."}}}}}}}));
    std::vector<std::string> progress;
    Sync->SetProgress([&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); });
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspNormal);  // no PIM data: only the uploads

    EXPECT_EQ(CountRequests("PUT /v1.0/me/contacts/k-new/photo/$value"), 1u);
    EXPECT_EQ(CountRequests("PATCH /v1.0/users/boss@contoso.test/todo/lists/BL/tasks/bt1"), 1u);
    // Sent once and answered with 404, which counts as done: what should be deleted is gone, so
    // the operation leaves the queue.
    EXPECT_EQ(CountRequests("DELETE /v1.0/me/todo/lists/L1/tasks/t-gone"), 1u);
    EXPECT_EQ(CountRequests("DELETE /v1.0/me/events"), 0u);
    EXPECT_EQ(CountRequests("POST /v1.0/me/notes"), 0u);
    EXPECT_EQ(CountRequests("PATCH /v1.0/me/contacts/k-nophoto"), 1u);
    EXPECT_EQ(CountRequests("PUT /v1.0/me/contacts/k-nophoto"), 0u);

    Domain::TContact stored;
    ASSERT_TRUE(Contacts->TryGetContact(contact.Id, stored));
    EXPECT_EQ(stored.ServerId, "k-new");
    // The photo id is built from the server id the POST returned, and the upload marker is gone
    // from the tag, so the photo does not go up again.
    EXPECT_EQ(stored.PhotoServerId, "graph-contact-photo:k-new");
    EXPECT_EQ(stored.PhotoETag, "");
    // The path now points into the contact's item folder and no longer to the user's own me.jpg.
    EXPECT_EQ(stored.PhotoPath, ItemFolder("contact", contact.Id) + "/graph-contact-photo.jpg");
    EXPECT_EQ(Content(stored.PhotoPath), "SERVERFACE");
    ASSERT_TRUE(Contacts->TryGetContact(noPhoto.Id, stored));
    EXPECT_EQ(stored.ServerId, "k-nophoto");
    // With no file to send, the marker stays, and the missing photo does not hold back the
    // contact's own data.
    EXPECT_EQ(stored.PhotoETag, "pending-upload");

    // Only the rejected appointment stays queued; it counts as a run error.
    auto pending = Operations->GetPending(Account.Id);
    // Of the eight queued operations seven are finished, including the two that needed no call and
    // the 404.
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].EntityId, appointment.Id);
    EXPECT_EQ(pending[0].AttemptCount, 1);
    EXPECT_NE(pending[0].LastError.find("HTTP 412"), std::string::npos);
    EXPECT_EQ(Sync->LastErrorCount(), 1);
    EXPECT_EQ(Sync->LastErrorText().rfind("PIM-Serveränderung: ", 0), 0u) << Sync->LastErrorText();
    EXPECT_EQ(std::count_if(progress.begin(), progress.end(), [](const std::string& p) { return p.rfind("Serveränderung fehlgeschlagen: ", 0) == 0; }), 1);

    // The next run tries again.
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspNormal);
    pending = Operations->GetPending(Account.Id);
    ASSERT_EQ(pending.size(), 1u);
    // The queue was not touched between the runs, so this is the same operation, counted once per
    // failed run.
    EXPECT_EQ(pending[0].AttemptCount, 2);

    // Priority runs leave PIM operations alone.
    FGraph->Reset();
    Script(json::array({Entry("mailFolders/inbox", Summary("wk-inbox", "P")), Entry("mailFolders/inbox/messages", {{"value", json::array()}})}));
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspInboxPriority);
    // The operation is still queued from the run before, so no request means that it was left out,
    // not that it was finished.
    EXPECT_EQ(CountRequests("PATCH /v1.0/me/events/ev-1"), 0u);
}

}
}
