// Whole account runs of the Exchange synchronizer against the scripted EWS server, into a
// real store: phases, progress texts, error stages, counters, cancellation, the PIM
// passes of the own mailbox and the working-hours refresh.

#include "ExchangeSyncFixture.h"

#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using namespace Velmora::Domain;
using nlohmann::json;

// Builds one entry for the mailbox's "pim" array. The change key is derived from the id, so "t1"
// carries "ck-t1". The folder must be the id of a folder in the same mailbox description, since
// that is how an item and its folder are tied together.
json Pim(const std::string& AId, const std::string& AFolder, const std::string& AKind, const std::string& AXml)
{
    return {{"id", AId}, {"folder", AFolder}, {"kind", AKind}, {"changeKey", "ck-" + AId}, {"xml", AXml}};
}

// Counts from today's midnight, so the appointments stay near the current date whenever the test
// runs. The first 19 characters of the ISO text reach to the seconds; the rest is replaced by "Z",
// which marks the time as UTC. Day(1, 9) is tomorrow at 09:00:00Z.
std::string Day(int AOffset, int AHour)
{
    return Core::TDateTime::Now().DateOnly().AddDays(AOffset).AddHours(AHour).ToIso8601().substr(0, 19) + "Z";
}

// The subject repeats the id ("Termin a1") and the appointment lasts from 9 to 10 on the given
// day. Offsets have to stay within 30 days, or Appointments() below does not count the item.
json Appointment(const std::string& AId, const std::string& AFolder, int ADay)
{
    return Pim(AId, AFolder, "CalendarItem",
        "<t:Subject>Termin " + AId + "</t:Subject><t:Start>" + Day(ADay, 9) + "</t:Start><t:End>" + Day(ADay, 10) + "</t:End>");
}

json Contact(const std::string& AId, const std::string& AName)
{
    return Pim(AId, "contacts-id", "Contact", "<t:DisplayName>" + AName + "</t:DisplayName>");
}

// An item answer without changes that names the next state. The range flag says that nothing
// follows, so the caller has no further page to ask for.
std::string ItemSync(const std::string& AState)
{
    return "<m:SyncState>" + AState + "</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes/>";
}

// Runs the synchronizer against a scripted mailbox and looks at the result through the same
// repositories it writes to. They share the connection of the base class's store, so a test sees
// what a run stored without reopening anything.
class ExchangeAccountRunTest : public TExchangeSyncFixture {
protected:
    // The standard mail folders with empty item states, the PIM folders, a second calendar
    // and a default calendar that the calendar hierarchy below the message root misses.
    json Mailbox()
    {
        json folders = StandardTree();
        folders.push_back({{"id", "calendar-id"}, {"distinguished", "calendar"}, {"parent", "root-id"}, {"name", "Kalender"}, {"kind", "CalendarFolder"},
            {"class", "IPF.Appointment"}});
        folders.push_back({{"id", "projekte-id"}, {"parent", "msg-id"}, {"name", "Projekte"}, {"kind", "CalendarFolder"}, {"class", "IPF.Appointment"}});
        // The ids come from the names, for example "contacts-id". Contact() and the task and note
        // items further down use these ids literally, so the two have to be changed together.
        for (const char* name : {"contacts", "tasks", "notes"})
            folders.push_back({{"id", std::string(name) + "-id"}, {"distinguished", name}, {"parent", "root-id"}, {"name", name}});
        json itemSync = json::object();
        // The inner key is the state the client sends. An empty state leads to "s1", and "s1"
        // leads to itself, so a first run and each later run get an answer without message
        // changes.
        for (const char* name : {"inbox", "drafts", "sentitems", "deleteditems", "junkemail"})
            itemSync[name] = {{"", ItemSync("s1")}, {"s1", ItemSync("s1")}};
        // Three appointments, two contacts, one task and one note make the 7 items the PIM runs
        // count. The note is a plain message that its item class turns into a sticky note.
        json pim = {Appointment("a1", "calendar-id", 1), Appointment("a2", "calendar-id", 2), Appointment("p1", "projekte-id", 3),
            Contact("c1", "Bert Berg"), Contact("c2", "Carla Christ"),
            Pim("t1", "tasks-id", "Task", "<t:Subject>Aufgabe</t:Subject>"),
            Pim("n1", "notes-id", "Message", "<t:ItemClass>IPM.StickyNote</t:ItemClass><t:Subject>Notiz</t:Subject>")};
        return {{"folders", folders}, {"messages", json::array()}, {"sync", {{"", SyncAnswer("h1", true, true)}, {"h1", SyncAnswer("h1", true, false)}}},
            {"itemSync", itemSync}, {"pim", pim}};
    }
    // The callback holds the fixture's this pointer, so the synchronizer must not outlive the
    // test. It appends to Progress without a lock: while a run is going on in another thread, a
    // test must leave the vector alone until that thread is joined.
    std::unique_ptr<TExchangePimSynchronizer> Make()
    {
        auto synchronizer = std::make_unique<TExchangePimSynchronizer>(Accounts, Vault, Mails, Calendar, Contacts, Tasks, Notes, Root.Path(), Operations);
        synchronizer->SetOutlookFeatureRepository(Features);
        synchronizer->Progress = [this](const std::string& AText, int32_t APosition, int32_t ATotal) {
            Progress.push_back(AText + " " + std::to_string(APosition) + "/" + std::to_string(ATotal));
        };
        return synchronizer;
    }
    // Compares the whole entry, position and total included. "Postfach ist aktuell. 5/9" is
    // therefore not found when the run reported 5/5.
    bool Reported(const std::string& AEntry) const { return std::find(Progress.begin(), Progress.end(), AEntry) != Progress.end(); }
    // Sorted, so that the comparisons don't depend on the order in which the store returns the
    // contacts.
    std::vector<std::string> ContactNames()
    {
        std::vector<std::string> names;
        for (const TContact& contact : Contacts->GetContacts(""))
            names.push_back(contact.DisplayName);
        std::sort(names.begin(), names.end());
        return names;
    }
    // Counts within 30 days on either side of now. The sample appointments lie one to three days
    // ahead and so fall well inside the window.
    int Appointments(const Core::TEntityId& ACalendarId)
    {
        Core::TDateTime now = Core::TDateTime::Now();
        return static_cast<int>(Calendar->GetAppointmentsForCalendar(ACalendarId, now.AddDays(-30), now.AddDays(30)).size());
    }
    // Reads the stored account with its settings, lets the caller change both and saves them
    // together, so fields the caller leaves alone keep their values. AccountId has to exist in the
    // store, because the account is found by going through the known ones.
    void SetAccount(const std::function<void(TMailAccount&, TMailAccountSettings&)>& AChange)
    {
        TMailAccount account;
        TSqliteAccountRepository* accounts = Accounts.get();
        for (const TMailAccount& known : accounts->GetAccounts())
            if (known.Id == AccountId)
                account = known;
        TMailAccountSettings settings;
        accounts->TryGetSettings(AccountId, settings);
        AChange(account, settings);
        accounts->SaveAccount(account, settings);
    }

    // Must stay ahead of the four PIM repositories: members are initialised in the order of their
    // declaration, and each of those receives this object in its own initialiser.
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteCalendarRepository> Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteContactRepository> Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteTaskRepository> Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteNoteRepository> Notes = TSqliteNoteRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteOutlookFeatureRepository> Features = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
    std::vector<std::string> Progress;
};

// Two runs of one synchronizer with a changed server in between. The first fills an empty store;
// the second has to take over a rename and two deletions without losing what was set locally.
TEST_F(ExchangeAccountRunTest, PimRunFillsTheStoreAndLaterRunsFollowTheServer)
{
    json mailbox = Mailbox();
    SetMailbox(mailbox);
    auto synchronizer = Make();
    // The second argument asks for the PIM data, the third names a preferred folder (none here)
    // and the fourth asks for a full run.
    synchronizer->SynchronizeAccount(AccountId, true, {}, true, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 7);
    EXPECT_EQ(synchronizer->LastImportedCount(), synchronizer->LastMailImportedCount() + 7);
    // The five standard folders take positions 0 to 4 out of 8. From the end of the mail part on
    // the total is 9: the four PIM stages start at 5, 6, 7 and 8, and the closing text stands at
    // 9.
    for (const char* entry : {"inbox wird synchronisiert ... 0/8", "junkemail wird synchronisiert ... 4/8", "Postfach ist aktuell. 5/9",
             "Kalender wird synchronisiert ... 5/9", "Kontakte werden synchronisiert ... 6/9", "Aufgaben werden synchronisiert ... 7/9",
             "Notizen werden synchronisiert ... 8/9"})
        EXPECT_TRUE(Reported(entry)) << entry;
    EXPECT_EQ(Progress.back(), "Postfach und PIM-Daten sind aktuell. 9/9");

    // The server's default calendar lands in the account's default calendar, first.
    const Core::TEntityId defaultId = Calendar->GetDefaultCalendarIdForAccount(AccountId);
    // Stable ids are computed from a namespace and the server's id. The test can therefore name
    // the calendar without searching for it, and a renamed calendar keeps its id.
    const Core::TEntityId projectsId = Core::StableEntityId("exchange-calendar-folder:" + AccountId, "projekte-id");
    TMailCalendar main, projects;
    ASSERT_TRUE(Calendar->TryGetCalendar(defaultId, main));
    ASSERT_TRUE(Calendar->TryGetCalendar(projectsId, projects));
    EXPECT_TRUE(main.IsDefault);
    EXPECT_EQ(main.ServerId, "calendar-id");
    EXPECT_EQ(main.DisplayName, "Anna");
    EXPECT_EQ(main.OwnerAddress, "anna@example.test");
    EXPECT_EQ(projects.DisplayName, "Anna — Projekte");
    EXPECT_EQ(projects.Color, 0xFF3A8D5Du);
    EXPECT_FALSE(projects.IsDefault || projects.IsShared || projects.IsReadOnly);
    EXPECT_EQ(Appointments(defaultId), 2);
    EXPECT_EQ(Appointments(projectsId), 1);
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Bert Berg", "Carla Christ"}));
    EXPECT_EQ(Tasks->GetTasks(true).size(), 1u);
    EXPECT_EQ(Notes->GetNotes("").size(), 1u);

    // The server renames a calendar and deletes an appointment and a contact: the calendar
    // keeps its id and colour, the complete reads remove what the server no longer has.
    projects.Color = 0xFF112233;
    // Stores a colour that differs from the one the first run assigned. The check after the second
    // run passes only if the run leaves the colour of a calendar it already knows alone.
    Calendar->SaveCalendar(projects);
    for (json& folder : mailbox["folders"])
        if (folder["id"] == "projekte-id")
            folder["name"] = "Planung";
    // Leaves out a2 and c2, so 5 of the 7 items remain on the server.
    json pim = json::array();
    for (const json& item : mailbox["pim"])
        if (item["id"] != "a2" && item["id"] != "c2")
            pim.push_back(item);
    mailbox["pim"] = pim;
    SetMailbox(mailbox);
    Progress.clear();
    // This run is not a full one, and it still has to remove the deleted items.
    synchronizer->SynchronizeAccount(AccountId, true, {}, false, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    // The 5 items left were all stored by the first run and are counted again: the counter tells
    // how many items a run took over from the server, not how many were new.
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 5);
    ASSERT_TRUE(Calendar->TryGetCalendar(projectsId, projects));
    EXPECT_EQ(projects.DisplayName, "Anna — Planung");
    EXPECT_EQ(projects.Color, 0xFF112233u);
    EXPECT_EQ(Appointments(defaultId), 1);
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Bert Berg"}));
}

// The first run fills the store so that there is something to lose. The second one runs into two
// missing folders, and its stages have to fail independently of each other.
TEST_F(ExchangeAccountRunTest, FailingStagesAreRecordedAndRemoveNothing)
{
    json mailbox = Mailbox();
    SetMailbox(mailbox);
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(AccountId, true);
    ASSERT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();

    // Without a default calendar and a contacts folder the two stages fail; the tasks and
    // notes stages still run, and no local contact or appointment is removed.
    json folders = json::array();
    for (const json& folder : mailbox["folders"])
        if (folder["id"] != "calendar-id" && folder["id"] != "contacts-id")
            folders.push_back(folder);
    mailbox["folders"] = folders;
    // A new task shows that the tasks stage really ran after the two failures: the store then
    // holds two tasks instead of one.
    mailbox["pim"].push_back(Pim("t2", "tasks-id", "Task", "<t:Subject>Neu</t:Subject>"));
    SetMailbox(mailbox);
    Progress.clear();
    synchronizer->SynchronizeAccount(AccountId, true);
    EXPECT_EQ(synchronizer->LastErrorCount(), 2);
    // LastErrorText keeps the first error of the run. The contacts error that follows is therefore
    // looked for in the progress texts.
    EXPECT_EQ(synchronizer->LastErrorText(), "Exchange-Kalender: Der Exchange-Standardkalender wurde nicht gefunden.");
    EXPECT_TRUE(std::any_of(Progress.begin(), Progress.end(), [](const std::string& AText) { return AText.rfind("Exchange-Kontakte: ", 0) == 0; }));
    EXPECT_EQ(Progress.back(), "Postfachabgleich wurde mit Teilfehlern beendet. 9/9");
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Bert Berg", "Carla Christ"}));
    EXPECT_EQ(Appointments(Calendar->GetDefaultCalendarIdForAccount(AccountId)), 2);
    EXPECT_EQ(Tasks->GetTasks(true).size(), 2u);
    // t1, t2 and n1. The appointment p1 is missing from the sum although its calendar still
    // exists, because the missing default calendar ends the whole calendar stage.
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 3);
}

// The same account is run first without and then with PIM data. The shared calendar may appear
// only after the second run.
TEST_F(ExchangeAccountRunTest, SharedCalendarResourcesAreReadInAPimRun)
{
    SetMailbox(Mailbox());
    TOutlookResource resource;
    resource.Id = Core::StableEntityId("test-resource", "boss-calendar");
    resource.AccountId = AccountId;
    resource.Kind = orkSharedCalendar;
    resource.OwnerAddress = "Boss@Example.test";
    resource.DisplayName = "Chef";
    Features->SaveResource(resource);
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(AccountId, false);
    TMailCalendar shared;
    const Core::TEntityId id = Core::StableEntityId("exchange-shared-calendar:" + AccountId, "boss@example.test");
    EXPECT_FALSE(Calendar->TryGetCalendar(id, shared));
    synchronizer->SynchronizeAccount(AccountId, true);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    ASSERT_TRUE(Calendar->TryGetCalendar(id, shared));
    EXPECT_TRUE(shared.IsShared);
    EXPECT_EQ(shared.DisplayName, "Chef");
    EXPECT_EQ(Appointments(id), 2);
    // The mailbox's own 7 items and the 2 of the shared calendar.
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 9);
}

// Two ways to a shared calendar meet here: Bob's comes from a navigation shortcut on the server,
// Carla's from a locally saved resource without a name. Both calendars have to end up under the
// names in the directory.
TEST_F(ExchangeAccountRunTest, CalendarsAddedInOutlookAreReadInAPimRunUnderTheirOwnersNames)
{
    json mailbox = Mailbox();
    // The shortcut gives no mail address, just the owner's directory name. It equals the legacyDn
    // of Bob's directory entry below, and that entry supplies the address his calendar's id is
    // built from.
    json link = {{"id", "link-bob"}, {"itemClass", "IPM.Microsoft.WunderBar.Link"}, {"subject", "Bob Berger"}, {"section", 3},
        {"ownerDn", "/o=Example/cn=bob"}};
    mailbox["folders"].push_back({{"id", "AAMkCommonViews="}, {"parent", "root-id"}, {"name", "Common Views"}, {"associated", {link}}});
    mailbox["directory"] = {{{"name", "Bob Berger"}, {"email", "bob@example.test"}, {"legacyDn", "/o=Example/cn=bob"}},
        {{"name", "Carla Chef"}, {"email", "carla@example.test"}}};
    // Builds a small mailbox of a root, a default calendar and one appointment for tomorrow. The
    // prefix keeps the ids of the mailboxes apart: "bob" gives "bob-root=" and "bob-calendar=".
    auto otherMailbox = [](const std::string& APrefix, const std::string& AAppointment) {
        json folders = {{{"id", APrefix + "-root="}, {"distinguished", "root"}, {"name", "Root"}},
            {{"id", APrefix + "-calendar="}, {"distinguished", "calendar"}, {"parent", APrefix + "-root="}, {"name", "Kalender"},
                {"kind", "CalendarFolder"}}};
        return json {{"folders", folders}, {"pim", {Appointment(AAppointment, APrefix + "-calendar=", 1)}}};
    };
    mailbox["mailboxes"] = {{"bob@example.test", otherMailbox("bob", "b1")}, {"carla@example.test", otherMailbox("carla", "c9")}};
    SetMailbox(mailbox);
    // A calendar shared as a resource without a name is named by the directory.
    TOutlookResource resource;
    resource.Id = Core::StableEntityId("test-resource", "carla-calendar");
    resource.AccountId = AccountId;
    resource.Kind = orkSharedCalendar;
    resource.OwnerAddress = "carla@example.test";
    Features->SaveResource(resource);
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(AccountId, false);
    // Without PIM data no name is looked up in the directory; that work belongs to the PIM run
    // that follows.
    EXPECT_EQ(Count("ResolveNames"), 0);
    synchronizer->SynchronizeAccount(AccountId, true);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    for (const auto& [address, name] : {std::pair {"bob@example.test", "Bob Berger"}, std::pair {"carla@example.test", "Carla Chef"}}) {
        TMailCalendar shared;
        const Core::TEntityId id = Core::StableEntityId("exchange-shared-calendar:" + AccountId, address);
        ASSERT_TRUE(Calendar->TryGetCalendar(id, shared)) << address;
        EXPECT_EQ(shared.DisplayName, name);
        EXPECT_EQ(Appointments(id), 1) << address;
    }

    // A navigation the server refuses is recorded, and the run goes on.
    const std::string denied = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:R xmlns:m='urn:m'>"
                               "<m:MessageText>kein Zugriff</m:MessageText><m:ResponseCode>ErrorAccessDenied</m:ResponseCode></m:R></s:Body></s:Envelope>";
    // Meant for the run's first FindFolder request, which looks for the system folder with the
    // shortcuts. The later stages get their normal answers, so exactly one error remains.
    Fake->Control("/__queue", {{"operation", "FindFolder"}, {"body", denied}});
    Progress.clear();
    synchronizer->SynchronizeAccount(AccountId, true);
    EXPECT_EQ(synchronizer->LastErrorCount(), 1);
    EXPECT_EQ(synchronizer->LastErrorText(),
        "Exchange-Kalenderfreigaben: Exchange: Exchange-Systemordner ermitteln fehlgeschlagen (ErrorAccessDenied): kein Zugriff");
    EXPECT_EQ(Progress.back(), "Postfachabgleich wurde mit Teilfehlern beendet. 9/9");
}

// One row of the table: the age of the stored profile and the server's behaviour go in, and
// whether the server is asked and where the saved profile comes from are expected.
struct TWorkingHoursCase {
    const char* Name;
    int StoredHoursAgo;  // -1: nothing stored
    bool ServerAnswers;
    bool Asked;
    const char* Source;  // of the saved profile
};

TEST_F(ExchangeAccountRunTest, WorkingHoursAreAskedOnceADay)
{
    // The rows at 23 and 25 hours stand on either side of the one-day limit. The last two differ
    // only in the server's answer, which decides whether the stored hours are kept or replaced.
    const TWorkingHoursCase cases[] = {
        {"nothing stored, server fails", -1, false, true, "exchange-default"},
        {"23 hours old", 23, false, false, "stored"},
        {"25 hours old, server fails", 25, false, true, "stored"},
        {"25 hours old, server answers", 25, true, true, "exchange"},
    };
    for (const TWorkingHoursCase& test : cases) {
        SCOPED_TRACE(test.Name);
        Fake->Control("/__reset");
        json mailbox = Mailbox();
        // 540 and 900 minutes are 9:00 and 15:00. The days, too, differ from those of the stored
        // profile, so the origin of the saved hours can be told from their values.
        mailbox["workingPeriod"] = "<t:DayOfWeek>Monday Tuesday</t:DayOfWeek><t:StartTimeInMinutes>540</t:StartTimeInMinutes>"
                                   "<t:EndTimeInMinutes>900</t:EndTimeInMinutes>";
        SetMailbox(mailbox);
        if (!test.ServerAnswers)
            Fake->Control("/__queue", {{"operation", "GetUserAvailabilityRequest"}, {"status", 500}, {"body", "kaputt"}});
        TWorkingHoursProfile stored;
        stored.AccountId = AccountId;
        stored.TimeZone = "Europe/Berlin";
        stored.DaysOfWeek = "saturday";
        stored.StartMinutes = 60;
        stored.EndMinutes = 120;
        stored.Source = "stored";
        // The row without a stored profile has -1 here. It is raised to 0 to keep the time out of
        // the future; the profile is not saved in that row anyway.
        stored.LastSynchronizedUtc = Core::TDateTime::Now().AddHours(-std::max(test.StoredHoursAgo, 0));
        // All rows use the same account, so the profile saved by the row before has to go first.
        Store.Connection.Execute("DELETE FROM outlook_working_hours");
        if (test.StoredHoursAgo >= 0)
            Features->SaveWorkingHours(stored);
        auto synchronizer = Make();
        Progress.clear();
        TExchangeSyncRun run = NewRun();
        // One second of slack, so that a stored time coarser than the clock does not fall before
        // the start of the test.
        const Core::TDateTime before = Core::TDateTime::Now().AddSeconds(-1);
        synchronizer->SynchronizeWorkingHours(run);
        EXPECT_EQ(Count("GetUserAvailabilityRequest"), test.Asked ? 1 : 0);
        // A server that gives no working hours is not an error of the run. It shows in a progress
        // text instead.
        EXPECT_EQ(synchronizer->LastErrorCount(), 0);
        TWorkingHoursProfile saved;
        ASSERT_TRUE(Features->GetWorkingHours(AccountId, saved));
        EXPECT_EQ(saved.Source, test.Source);
        EXPECT_EQ(Reported("Exchange stellt keine Arbeitszeiten bereit; Velmora verwendet gespeicherte beziehungsweise lokale Standardzeiten. 0/0"),
            test.Asked && !test.ServerAnswers);
        // The time is renewed even when the server failed. A failed request therefore also counts
        // as the day's request and is not repeated by the next run.
        if (test.Asked) {
            EXPECT_GE(saved.LastSynchronizedUtc, before);
        }
        // Everything except the time must be as it was stored. The copy takes over the saved time
        // so that the whole profile can be compared at once.
        if (std::string(test.Source) == "stored") {
            TWorkingHoursProfile expected = stored;
            expected.LastSynchronizedUtc = saved.LastSynchronizedUtc;
            EXPECT_EQ(saved, expected);
        } else if (std::string(test.Source) == "exchange-default") {
            // The built-in hours run from 480 to 1020 minutes, which is 8:00 to 17:00, from Monday
            // to Friday in the local time zone.
            EXPECT_EQ(saved.DaysOfWeek, "monday,tuesday,wednesday,thursday,friday");
            EXPECT_EQ(saved.StartMinutes, 480);
            EXPECT_EQ(saved.EndMinutes, 1020);
            EXPECT_EQ(saved.TimeZone, LocalTimeZoneId());
        } else {
            EXPECT_EQ(saved.DaysOfWeek, "monday,tuesday");
        }
    }
}

// A local change to a contact waits in the operation queue. The priority run has to leave it there
// although PIM data is asked for, and the normal run after it has to upload it.
TEST_F(ExchangeAccountRunTest, PriorityPhasesUploadMailOnlyAndPimChangesWaitForANormalRun)
{
    SetMailbox(Mailbox());
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(AccountId, true);
    ASSERT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    std::vector<TContact> found = Contacts->GetContacts("Bert");
    ASSERT_EQ(found.size(), 1u);
    TContact bert = found[0];
    bert.JobTitle = "Leitung";
    Contacts->SaveContact(bert);
    ASSERT_EQ(Operations->GetPending(AccountId).size(), 1u);

    // Clears the request log, so that the counts below cover just the runs that follow, and then
    // loads the mailbox again.
    Fake->Control("/__reset");
    SetMailbox(Mailbox());
    Progress.clear();
    synchronizer->SynchronizeAccount(AccountId, true, {}, false, Core::vmspInboxPriority);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(Operations->GetPending(AccountId).size(), 1u);
    EXPECT_EQ(Count("UpdateItem"), 0);
    EXPECT_EQ(Count("FindFolder"), 0);
    EXPECT_FALSE(Reported("Kontakte werden synchronisiert ... 6/9"));

    synchronizer->SynchronizeAccount(AccountId, true, {}, false, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_TRUE(Operations->GetPending(AccountId).empty());
    EXPECT_GE(Count("UpdateItem"), 1);
}

// Goes through the conditions a run checks before it reads mail: the account must exist, its
// provider must be Exchange, and an EWS URL must be set or found.
TEST_F(ExchangeAccountRunTest, ProviderAccountAndUrlRules)
{
    SetMailbox(Mailbox());
    auto synchronizer = Make();
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { synchronizer->SynchronizeAccount("0a000000-0000-4000-8000-0000000000ff"); }),
        "Das Exchange-Konto wurde nicht gefunden.");

    // An account of another provider is not an error: the run returns without a request and
    // without a progress text.
    SetAccount([](TMailAccount& AAccount, TMailAccountSettings&) { AAccount.Provider = "imap"; });
    synchronizer->SynchronizeAccount(AccountId, true, {}, true);
    EXPECT_TRUE(Fake->Log().empty());
    EXPECT_TRUE(Progress.empty());

    // Another casing of the provider and of the scheme; a junk folder the server lacks.
    json mailbox = Mailbox();
    json folders = json::array();
    for (const json& folder : mailbox["folders"])
        if (folder.value("distinguished", "") != "junkemail")
            folders.push_back(folder);
    mailbox["folders"] = folders;
    SetMailbox(mailbox);
    SetAccount([&](TMailAccount& AAccount, TMailAccountSettings& ASettings) {
        AAccount.Provider = "EXCHANGE";
        ASettings.IncomingHost = "HTTPS://" + Fake->Url().substr(8);
    });
    synchronizer->SynchronizeAccount(AccountId, false, {}, true);
    EXPECT_EQ(synchronizer->LastErrorCount(), 1);
    EXPECT_EQ(synchronizer->LastErrorText(), "Exchange-junkemail: Der Ordner konnte nicht gelesen werden.");
    EXPECT_FALSE(Reported("junkemail wird synchronisiert ... 4/8"));
    // Without PIM data the total is 5, and the closing text stays the same although a folder was
    // missing; the error shows in the counter and in the error text.
    EXPECT_EQ(Progress.back(), "Postfach ist aktuell. 5/5");
    EXPECT_EQ(Count("Autodiscover"), 1);

    // Without an https URL the EWS URL comes from autodiscover; its failure ends the run.
    SetAccount([](TMailAccount&, TMailAccountSettings& ASettings) { ASettings.IncomingHost = ""; });
    Fake->Control("/__reset");
    SetMailbox(Mailbox());
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(Fake->Operations().front(), "Autodiscover");
    json noAutodiscover = Mailbox();
    noAutodiscover["autodiscover"] = "";
    Fake->Control("/__mailbox", noAutodiscover);
    // With no stored URL to fall back on, the failure leaves the run as an exception instead of
    // being recorded.
    EXPECT_THROW(synchronizer->SynchronizeAccount(AccountId), Core::Exception);
}

TEST_F(ExchangeAccountRunTest, PimWindowFollowsTheSyncDays)
{
    // Each pair holds the account's sync days and the days the calendar window must reach back. 30
    // is raised to 90, 200 is used as it is, and 0 gives 3650 days.
    const std::pair<int, int> cases[] = {{30, 90}, {0, 3650}, {200, 200}};
    for (const auto& [syncDays, daysBack] : cases) {
        SCOPED_TRACE(syncDays);
        // The init capture is needed because a structured binding cannot be captured by its plain
        // name in C++17.
        SetAccount([&syncDays = syncDays](TMailAccount&, TMailAccountSettings& ASettings) { ASettings.SyncDays = syncDays; });
        Fake->Control("/__reset");
        SetMailbox(Mailbox());
        auto synchronizer = Make();
        synchronizer->SynchronizeAccount(AccountId, true);
        std::vector<std::string> views;
        // StartDate=" is 11 characters long, so the 10 characters after it are the date. Other
        // FindItem requests are skipped by looking for a calendar view.
        for (const std::string& body : Fake->Bodies("FindItem"))
            if (size_t at = body.find("StartDate=\""); at != std::string::npos && body.find("CalendarView") != std::string::npos)
                views.push_back(body.substr(at + 11, 10));
        ASSERT_FALSE(views.empty());
        const Core::TDateTime today = UtcToLocalTime(Core::TDateTime::Now()).DateOnly();
        // A run may send several views, so the earliest start is taken. ISO dates sort as text in
        // the order of time, which lets min_element compare the strings.
        EXPECT_EQ(*std::min_element(views.begin(), views.end()), today.AddDays(-daysBack).ToIso8601().substr(0, 10));
    }
}

TEST_F(ExchangeAccountRunTest, CancelFromAnotherThreadEndsTheRunQuietly)
{
    SetMailbox(Mailbox());
    // The first calendar view hangs until the cancel cuts it off.
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"delay", 5.0}, {"body", ""}});
    auto synchronizer = Make();
    std::atomic<bool> done {false};
    // An exception leaving the thread's function would end the whole test program. It is kept here
    // and checked after the join.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            synchronizer->SynchronizeAccount(AccountId, true);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
    });
    // The cancel has to hit a request under way. Without this wait it could come before the run
    // began, and the run would then end at its first check.
    Velmora::TestWait::WaitUntil("the run's FindItem request", [&] { return Count("FindItem") > 0; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); });
    synchronizer->Cancel();
    // The join comes before the checks because failure, Progress and the counters are written by
    // the worker without a lock.
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_FALSE(failure);
    EXPECT_EQ(synchronizer->LastImportedCount(), 0);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0);
    EXPECT_FALSE(Reported("Postfach ist aktuell. 5/9"));
    EXPECT_FALSE(Reported("Postfach und PIM-Daten sind aktuell. 9/9"));
    // Every later run of the object ends at its first check, without a request.
    Fake->Control("/__reset");
    SetMailbox(Mailbox());
    synchronizer->SynchronizeAccount(AccountId, true);
    EXPECT_TRUE(Fake->Log().empty());
}

}
}
