// Access checks of shared folders, shared mailboxes and special stores against the
// scripted EWS server: what the server withdrew is purged locally once, and only for the
// share that was withdrawn.

#include "ExchangeSyncFixture.h"

#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include <algorithm>

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using namespace Velmora::Domain;
using nlohmann::json;

// The tests cache another person's items, folders and resource rows, change what the scripted
// server grants, run one of the synchronizer's checks and look at what survived. A resource row
// records the outcome: its enabled flag, server id and last error. That flag also keeps a purge
// from being repeated, since disabled resources are not asked again. TExchangeSyncRun carries the
// list of shared mailboxes from the collecting calls to the check that thins it out. The
// synchronizer's purge count runs on across several checks, so a second check that finds nothing
// leaves it unchanged.
const std::string Boss = "boss@example.test";

class ExchangeSharedAccessTest : public TExchangeSyncFixture {
protected:
    // The base set-up has to come first, as the mailbox and the synchronizer rely on the fixture.
    // The synchronizer is built here with repositories that share Operations, so purges and queued
    // changes are seen together.
    void SetUp() override
    {
        TExchangeSyncFixture::SetUp();
        json folders = StandardTree();
        for (const char* name : {"calendar", "contacts", "tasks", "notes"})
            folders.push_back({{"id", std::string(name) + "-id"}, {"distinguished", name}, {"parent", "root-id"}, {"name", name}});
        // The Modify right is what later makes the recorded archive writable.
        folders.push_back({{"id", "archive-id"}, {"distinguished", "archivemsgfolderroot"}, {"name", "Archiv"}, {"rights", {{"Modify", true}}}});
        SetMailbox({{"folders", folders}, {"messages", json::array()}});
        // This member hides the fixture's function of the same name; in this class Synchronizer is
        // a pointer to one instance that keeps its counters for the whole test.
        Synchronizer = std::make_unique<TExchangePimSynchronizer>(Accounts, Vault, Mails, Calendar, Contacts, Tasks, Notes, Root.Path(), Operations);
        Synchronizer->SetOutlookFeatureRepository(Features);
        // The texts alone are recorded, which lets a test prove both that a purge was announced
        // and that a repeated check stays silent.
        Synchronizer->Progress = [this](const std::string& AText, int32_t, int32_t) { Progress.push_back(AText); };
    }
    // The row is saved and a copy returned. That copy keeps the state from before a check and does
    // not follow later changes; Stored reads the current row by its id.
    TOutlookResource Resource(const std::string& AName, TOutlookResourceKind AKind, const std::string& AServerId = {})
    {
        TOutlookResource resource;
        resource.Id = Core::StableEntityId("test-resource", AName);
        resource.AccountId = AccountId;
        resource.Kind = AKind;
        resource.OwnerAddress = Boss;
        resource.DisplayName = AName;
        resource.ServerId = AServerId;
        Features->SaveResource(resource);
        return resource;
    }
    TOutlookResource Stored(const TOutlookResource& AResource)
    {
        TOutlookResource stored;
        EXPECT_TRUE(Features->TryGetResource(AResource.Id, stored));
        return stored;
    }
    // A shared contact and a shared calendar of the boss with one appointment, each with a
    // queued local change.
    void CacheBossItems()
    {
        TContact contact;
        contact.Id = Core::StableEntityId("test-contact", "boss");
        contact.AccountId = AccountId;
        contact.ServerId = "boss-contact";
        contact.OwnerAddress = Boss;
        contact.IsShared = true;
        contact.DisplayName = "Kundin";
        // The first save stores the contact as the server's version and queues nothing. The second
        // save, with the changed job title, queues the operation. With the calls swapped the
        // cached contact would end up in the synchronized state.
        Contacts->SaveSynchronizedContact(contact);
        contact.JobTitle = "neu";
        Contacts->SaveContact(contact);
        TMailCalendar calendar;
        calendar.Id = Core::StableEntityId("test-calendar", "boss");
        calendar.AccountId = AccountId;
        calendar.DisplayName = "Chef";
        calendar.ServerId = "boss-calendar";
        calendar.OwnerAddress = Boss;
        calendar.IsShared = true;
        // Saving the calendar queues no operation, which is why tests find exactly two pending
        // kinds: contact and appointment.
        Calendar->SaveCalendar(calendar);
        TAppointment appointment;
        appointment.Id = Core::StableEntityId("test-appointment", "boss");
        appointment.CalendarId = calendar.Id;
        appointment.ServerId = "boss-appointment";
        appointment.Subject = "Jour fixe";
        appointment.StartUtc = Core::TDateTime::Now().AddDays(1);
        appointment.EndUtc = appointment.StartUtc.AddHours(1);
        // Same pattern as for the contact: first the synchronized version, then a local edit that
        // leaves one queued change.
        Calendar->SaveSynchronizedAppointment(appointment);
        appointment.Subject = "Jour fixe neu";
        Calendar->SaveAppointment(appointment);
    }
    // The kinds of the pending operations in the order of the kinds: two operations queued
    // within one millisecond come back in the order of their (random) ids.
    std::vector<TPimEntityKind> PendingKinds()
    {
        std::vector<TPimEntityKind> kinds;
        for (const TPimOperation& operation : Operations->GetPending(AccountId))
            kinds.push_back(operation.EntityKind);
        std::sort(kinds.begin(), kinds.end());
        return kinds;
    }
    // The id is derived from the same text as in CacheBossItems; the two must be changed together,
    // or the check would report a purge that did not happen.
    bool HasBossContact()
    {
        TContact contact;
        return Contacts->TryGetContact(Core::StableEntityId("test-contact", "boss"), contact);
    }
    bool HasBossCalendar()
    {
        TMailCalendar calendar;
        return Calendar->TryGetCalendar(Core::StableEntityId("test-calendar", "boss"), calendar);
    }

    // Members are initialized in the order of their declaration. The repositories below take
    // Operations in their initializers, so it must stay above them.
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteCalendarRepository> Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteContactRepository> Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteTaskRepository> Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteNoteRepository> Notes = TSqliteNoteRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteOutlookFeatureRepository> Features = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
    std::unique_ptr<TExchangePimSynchronizer> Synchronizer;
    std::vector<std::string> Progress;
};

TEST_F(ExchangeSharedAccessTest, RevokedShareIsPurgedOnceAndOnlyForItsResource)
{
    CacheBossItems();
    // Makes sure that both changes are queued beforehand; otherwise the later check for the
    // remaining appointment would prove little about the purge.
    ASSERT_EQ(PendingKinds(), (std::vector<TPimEntityKind> {pekContact, pekAppointment}));
    // The boss withdrew the contacts folder (the server no longer has it for us); the
    // calendar share stands.
    TOutlookResource contacts = Resource("Chef Kontakte", orkSharedContacts, "AAMkGoneContacts=");
    // Saved without a server id on purpose: the check has to find the folder through the owner's
    // address and write the id back.
    TOutlookResource calendar = Resource("Chef Kalender", orkSharedCalendar);
    TOutlookResource disabled = Resource("Alt", orkSharedTasks);
    // Resource has already saved the row as enabled, so switching it off needs a second save.
    disabled.IsEnabled = false;
    Features->SaveResource(disabled);
    TExchangeSyncRun run = NewRun();
    Synchronizer->CheckSharedResourceAccess(run);
    // A withdrawn share is an expected outcome and does not count as an error.
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_EQ(Synchronizer->LastPimPurgedCount(), 1);
    EXPECT_EQ(Progress, (std::vector<std::string> {"Entzogene Freigabe Chef Kontakte wird lokal entfernt ..."}));
    EXPECT_FALSE(HasBossContact());
    EXPECT_TRUE(HasBossCalendar());
    // The queued contact change goes with the contact, since it could no longer be sent; the
    // appointment's change belongs to the share that still stands.
    EXPECT_EQ(PendingKinds(), (std::vector<TPimEntityKind> {pekAppointment}));
    EXPECT_FALSE(Stored(contacts).IsEnabled);
    EXPECT_EQ(Stored(contacts).LastError, "Exchange access was removed; cached data was purged.");
    EXPECT_TRUE(Stored(calendar).IsEnabled);
    EXPECT_EQ(Stored(calendar).ServerId, "calendar-id");
    // The calendar resource without server id asks for the owner's distinguished calendar;
    // the disabled resource is not asked.
    std::vector<std::string> bodies = Fake->Bodies("GetFolder");
    // Three resources exist and two requests are made: one for the contacts folder by its id, one
    // for the calendar.
    ASSERT_EQ(bodies.size(), 2u);
    // Both texts must occur in the same request body, as the distinguished name without the owner
    // would mean the user's own calendar.
    EXPECT_EQ(std::count_if(bodies.begin(), bodies.end(), [](const std::string& ABody) {
        return ABody.find("DistinguishedFolderId Id=\"calendar\"") != std::string::npos && ABody.find(Boss) != std::string::npos;
    }), 1);

    // The next check finds the withdrawn share disabled: no second purge.
    Progress.clear();
    TExchangeSyncRun again = NewRun();
    Synchronizer->CheckSharedResourceAccess(again);
    // The count is a running total: still 1 after the second check means that nothing was added.
    EXPECT_EQ(Synchronizer->LastPimPurgedCount(), 1);
    EXPECT_TRUE(Progress.empty());
    // Two requests from the first check plus one for the calendar, the one resource still enabled.
    EXPECT_EQ(Fake->Bodies("GetFolder").size(), 3u);
}

// Losing a whole mailbox removes its folders and the owner's contact, but items covered by a
// separately recorded share are spared. The two resource rows below, one for the calendar and one
// for the mailbox, set up this overlap.
TEST_F(ExchangeSharedAccessTest, RevokedMailboxIsPurgedOnceAndKeepsSeparateShares)
{
    CacheBossItems();
    TOutlookResource calendar = Resource("Chef Kalender", orkSharedCalendar);
    TOutlookResource mailbox = Resource("Chef", orkSharedMailbox);
    Domain::TMailFolder root;
    root.Id = Core::StableEntityId("test-folder", "boss-root");
    root.AccountId = AccountId;
    root.DisplayName = "Chef";
    root.Kind = Domain::mfkCustom;
    // This prefixed address marks the root folder of a shared mailbox; the purge has to remove it
    // although it carries no folder id of the server.
    root.ServerId = "ews-shared-mailbox:" + Boss;
    Accounts->EnsureStandardFolders(AccountId);
    Mails->SaveFolder(root);
    Fake->Control("/__config", {{"deniedMailboxes", {Boss}}});

    TExchangeSyncRun run = NewRun();
    // Blanks and capitals differ from the spelling in the resource and in the denied list, so the
    // match depends on normalizing the address.
    Synchronizer->AddMailSharedMailbox(run, " BOSS@example.test ", "Chef");
    // No name is given, so the address serves as the name too. This mailbox is not denied and must
    // remain in the run's list.
    Synchronizer->AddMailSharedMailbox(run, "other@example.test", "");
    Synchronizer->CheckSharedMailboxAccess(run);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_EQ(Synchronizer->LastPimPurgedCount(), 1);
    EXPECT_EQ(run.MailSharedMailboxes, (std::vector<TEwsSharedMailbox> {{"other@example.test", "other@example.test"}}));
    EXPECT_EQ(Progress, (std::vector<std::string> {"Entzogene Freigabe Chef wird lokal entfernt ..."}));
    // ByName looks at the mail folders, so this shows that the cached root folder went together
    // with the contact.
    EXPECT_FALSE(ByName().count("Chef"));
    EXPECT_FALSE(HasBossContact());
    EXPECT_FALSE(Stored(mailbox).IsEnabled);
    // The calendar the boss shares on its own is checked by its own query and stays.
    EXPECT_TRUE(HasBossCalendar());
    EXPECT_TRUE(Stored(calendar).IsEnabled);
    EXPECT_EQ(PendingKinds(), (std::vector<TPimEntityKind> {pekAppointment}));

    // Autodiscover still names the mailbox: nothing is left of it, so it is dropped quietly.
    Progress.clear();
    // A fresh run starts with an empty list, so the mailbox has to be added again before the check
    // can remove it.
    TExchangeSyncRun again = NewRun();
    Synchronizer->AddMailSharedMailbox(again, Boss, "Chef");
    Synchronizer->CheckSharedMailboxAccess(again);
    // The total stays at 1 even though the server denies the mailbox again: its resource is
    // disabled and no cached data is left to purge.
    EXPECT_EQ(Synchronizer->LastPimPurgedCount(), 1);
    EXPECT_TRUE(again.MailSharedMailboxes.empty());
    EXPECT_TRUE(Progress.empty());
}

TEST_F(ExchangeSharedAccessTest, SpecialStoresAreRecordedAndAWithdrawnOnePurgedOnce)
{
    TExchangeSyncRun run = NewRun();
    Synchronizer->CheckSpecialResourceAccess(run);
    // Six special stores are asked for with a request each, but the mailbox holds just the
    // archive. The other five leave no resource row.
    EXPECT_EQ(Fake->Bodies("GetFolder").size(), 6u);
    std::vector<TOutlookResource> resources = Features->GetResources(AccountId);
    ASSERT_EQ(resources.size(), 1u);
    // The id is built from the account and the distinguished name, not from the server's folder
    // id, so later checks meet the same row.
    EXPECT_EQ(resources[0].Id, Core::StableEntityId("outlook-special-resource:" + AccountId, "archivemsgfolderroot"));
    EXPECT_EQ(resources[0].DisplayName, "Archiv");
    EXPECT_EQ(resources[0].ServerId, "archive-id");
    EXPECT_EQ(resources[0].OwnerAddress, "anna@example.test");
    EXPECT_FALSE(resources[0].IsReadOnly);
    EXPECT_TRUE(resources[0].IsEnabled);

    // The archive goes away: its cached tree is purged and the resource disabled, once.
    Domain::TMailFolder archive;
    // The root of the cached tree takes its id from the account and the resource's id. With a
    // different id the purge would not be able to tie this folder to the archive resource.
    archive.Id = Core::StableEntityId("exchange-special-store:" + AccountId, resources[0].Id);
    archive.AccountId = AccountId;
    archive.DisplayName = "Online-Archiv";
    archive.Kind = Domain::mfkCustom;
    archive.ServerId = "archive-id";
    Accounts->EnsureStandardFolders(AccountId);
    Mails->SaveFolder(archive);
    // Proves that the folder exists before the check, so that its absence afterwards can be put
    // down to the purge.
    ASSERT_TRUE(ByName().count("Online-Archiv"));
    // The new mailbox has the standard tree without the archive, which is how the withdrawal is
    // simulated.
    SetMailbox({{"folders", StandardTree()}, {"messages", json::array()}});
    Synchronizer->CheckSpecialResourceAccess(run);
    ASSERT_TRUE(ByName().count("Archiv"));  // the local archive folder stays
    EXPECT_FALSE(ByName().count("Online-Archiv"));
    TOutlookResource stored;
    ASSERT_TRUE(Features->TryGetResource(resources[0].Id, stored));
    EXPECT_FALSE(stored.IsEnabled);
    EXPECT_EQ(stored.LastError, "Exchange access was removed; cached data was purged.");
    // The withdrawn store keeps its disabled row; no second row appears and the first is not
    // deleted.
    EXPECT_EQ(Features->GetResources(AccountId).size(), 1u);
}

TEST_F(ExchangeSharedAccessTest, SharedMailboxListsKeepOneEntryPerAddress)
{
    // A bare run is enough, because collecting mailboxes needs just the account's address and the
    // list itself.
    TExchangeSyncRun run;
    run.Account.EmailAddress = "Anna@Example.test";
    // The name here is merely the address again, which counts as a placeholder, so the next call
    // may replace it with "Chef Berg". The third call finds a real name and leaves it alone.
    Synchronizer->AddMailSharedMailbox(run, "  Boss@Example.TEST ", "boss@example.test");
    Synchronizer->AddMailSharedMailbox(run, "boss@example.test", "Chef Berg");
    Synchronizer->AddMailSharedMailbox(run, "boss@example.test", "Jemand anders");
    // The account's own address is no shared mailbox and is skipped, whatever its capitals or
    // blanks.
    Synchronizer->AddMailSharedMailbox(run, " anna@example.test", "Ich");
    // "Posteingang" is the name of a folder and would not tell mailboxes apart, so the address is
    // shown instead.
    Synchronizer->AddMailSharedMailbox(run, "team@example.test", "Posteingang");
    Synchronizer->AddMailSharedMailbox(run, "  ", "Leer");
    EXPECT_EQ(run.MailSharedMailboxes,
        (std::vector<TEwsSharedMailbox> {{"Chef Berg", "boss@example.test"}, {"team@example.test", "team@example.test"}}));
    // Lookups trim the address and ignore its case just as adding does.
    EXPECT_TRUE(Synchronizer->IsMailSharedMailbox(run, " BOSS@example.test"));
    EXPECT_FALSE(Synchronizer->IsMailSharedMailbox(run, "anna@example.test"));
    // Mailboxes collected for mail do not spill over into the separate list for PIM data.
    EXPECT_TRUE(run.PimSharedMailboxes.empty());
}

// The last argument of SynchronizeSharedCalendars decides the reach: false handles the default
// calendar, true walks the folder hierarchy as well. The default calendar must come out as one
// calendar although both calls handle it.
TEST_F(ExchangeSharedAccessTest, SharedCalendarsFollowTheAccessToTheMailbox)
{
    json folders = StandardTree();
    folders.push_back({{"id", "calendar-id"}, {"distinguished", "calendar"}, {"parent", "msg-id"}, {"name", "Kalender"}, {"kind", "CalendarFolder"},
        {"rights", {{"Read", true}, {"CreateContents", true}, {"Modify", true}}}});
    // Two kinds of restriction are compared: Team denies reading outright, while Urlaub states no
    // rights at all and is still read, though treated as read-only.
    folders.push_back({{"id", "team-id"}, {"parent", "msg-id"}, {"name", "Team"}, {"kind", "CalendarFolder"}, {"rights", {{"Read", false}}}});
    folders.push_back({{"id", "urlaub-id"}, {"parent", "msg-id"}, {"name", "Urlaub"}, {"kind", "CalendarFolder"}});
    auto appointment = [](const std::string& AId, const std::string& AFolder) {
        // The first 19 characters, as in 2030-05-04T09:00:00, cover date and time to the second;
        // fractions and zone are cut off and Z is added. The start lies two days ahead, well
        // inside the run's window.
        std::string start = Core::TDateTime::Now().DateOnly().AddDays(2).AddHours(9).ToIso8601().substr(0, 19) + "Z";
        std::string end = Core::TDateTime::Now().DateOnly().AddDays(2).AddHours(10).ToIso8601().substr(0, 19) + "Z";
        return json {{"id", AId}, {"folder", AFolder}, {"kind", "CalendarItem"},
            {"xml", "<t:Subject>" + AId + "</t:Subject><t:Start>" + start + "</t:Start><t:End>" + end + "</t:End>"}};
    };
    SetMailbox({{"folders", folders}, {"messages", json::array()},
        {"pim", {appointment("b1", "calendar-id"), appointment("t1", "team-id"), appointment("u1", "urlaub-id")}}});
    TExchangeSyncRun run = NewRun();
    run.IncludePim = true;
    run.PimWindowStart = Core::TDateTime::Now().AddDays(-30);
    run.PimWindowEnd = Core::TDateTime::Now().AddDays(60);
    const TEwsSharedMailbox boss {"Chef", Boss};

    // A calendar-only share: the default calendar alone.
    Synchronizer->SynchronizeSharedCalendars(run, boss, false);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    // The mailbox holds three appointments, but just b1 in the default calendar is imported.
    EXPECT_EQ(Synchronizer->LastPimImportedCount(), 1);
    TMailCalendar main;
    ASSERT_TRUE(Calendar->TryGetCalendar(Core::StableEntityId("exchange-shared-calendar:" + AccountId, Boss), main));
    EXPECT_TRUE(main.IsShared);
    // The granted rights to create and modify make the calendar writable, and a shared calendar
    // must not become the user's default.
    EXPECT_FALSE(main.IsDefault || main.IsReadOnly);
    EXPECT_EQ(main.OwnerAddress, Boss);
    EXPECT_EQ(main.ServerId, "calendar-id");
    EXPECT_EQ(main.Color, 0xFF8E67B1u);
    EXPECT_EQ(Calendar->GetAppointmentsForCalendar(main.Id, run.PimWindowStart, run.PimWindowEnd).size(), 1u);
    // The lookup's result is ignored: if the calendar is missing, the object comes back with an
    // empty id, which the callers test for. The id combines account, owner and the server's folder
    // id, so equal folder ids of two owners do not collide.
    auto folderCalendar = [&](const std::string& AServerId) {
        TMailCalendar calendar;
        Calendar->TryGetCalendar(Core::StableEntityId("exchange-shared-calendar-folder:" + AccountId + ":" + Boss, AServerId), calendar);
        return calendar;
    };
    EXPECT_TRUE(folderCalendar("team-id").Id.empty());

    // Full access: the hierarchy, the default calendar once; the unreadable one is kept
    // read-only without appointments; new calendars take the palette from entry 2 on.
    Synchronizer->SynchronizeSharedCalendars(run, boss, true);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    TMailCalendar team = folderCalendar("team-id"), holidays = folderCalendar("urlaub-id");
    ASSERT_FALSE(team.Id.empty());
    ASSERT_FALSE(holidays.Id.empty());
    EXPECT_TRUE(team.IsReadOnly && holidays.IsReadOnly);
    EXPECT_EQ(team.Color, 0xFFC55A11u);
    EXPECT_EQ(holidays.Color, 0xFF0078D4u);
    EXPECT_EQ(team.DisplayName, "Chef — Team");
    // The server does hold t1 in this folder, so an empty result means that the denied read right
    // was respected.
    EXPECT_TRUE(Calendar->GetAppointmentsForCalendar(team.Id, run.PimWindowStart, run.PimWindowEnd).empty());
    EXPECT_EQ(Calendar->GetAppointmentsForCalendar(holidays.Id, run.PimWindowStart, run.PimWindowEnd).size(), 1u);
    // Each shared calendar adds 1. The total of 3 stands for the default calendar, Team and
    // Urlaub; a fourth would mean that the hierarchy had added the default calendar again.
    int shared = 0;
    for (const TMailCalendar& calendar : Calendar->GetCalendars())
        shared += calendar.IsShared;
    EXPECT_EQ(shared, 3);
}

// Four resources stand for four outcomes: a folder that is read, one whose request fails, one the
// server does not know and one that is switched off. An error must stay with its own resource and
// not stop the calls for the others.
TEST_F(ExchangeSharedAccessTest, SharedPimFolderKeepsTheOutcomeOnItsResource)
{
    json folders = StandardTree();
    folders.push_back({{"id", "contacts-id"}, {"distinguished", "contacts"}, {"parent", "msg-id"}, {"name", "Kontakte"},
        {"rights", {{"Read", true}, {"CreateContents", true}, {"Modify", true}}}});
    folders.push_back({{"id", "notes-id"}, {"distinguished", "notes"}, {"parent", "msg-id"}, {"name", "Notizen"}});
    SetMailbox({{"folders", folders}, {"messages", json::array()},
        {"pim", {{{"id", "k1"}, {"folder", "contacts-id"}, {"kind", "Contact"}, {"xml", "<t:DisplayName>Kundin Klein</t:DisplayName>"}}}}});
    TOutlookResource contacts = Resource("Chef Kontakte", orkSharedContacts);
    TOutlookResource notes = Resource("Chef Notizen", orkSharedNotes);
    // No folder with this id exists on the server, so the lookup comes back without a folder.
    TOutlookResource tasks = Resource("Chef Aufgaben", orkSharedTasks, "AAMkNirgends=");
    TOutlookResource off = Resource("Aus", orkSharedContacts, "AAMkAus=");
    off.IsEnabled = false;
    Features->SaveResource(off);
    TExchangeSyncRun run = NewRun();
    run.IncludePim = true;
    // The failure applies to a single FindItem request, whichever comes first. The notes therefore
    // have to be synchronized before the contacts, or the contacts would fail instead.
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"status", 500}, {"body", "kaputt"}, {"count", 1}});
    // The notes folder fails (its FindItem comes first only when asked first).
    Synchronizer->SynchronizeSharedPimResource(run, notes);
    Synchronizer->SynchronizeSharedPimResource(run, contacts);
    Synchronizer->SynchronizeSharedPimResource(run, tasks);
    // Taken after the three enabled resources; the disabled one must not add a request.
    const size_t requests = Fake->Log().size();
    Synchronizer->SynchronizeSharedPimResource(run, off);
    EXPECT_EQ(Fake->Log().size(), requests);

    TOutlookResource stored = Stored(contacts);
    // The resource was saved without a server id; the lookup by owner and kind filled it in.
    EXPECT_EQ(stored.ServerId, "contacts-id");
    EXPECT_FALSE(stored.IsReadOnly);
    EXPECT_TRUE(stored.LastError.empty());
    EXPECT_TRUE(stored.LastSynchronizedUtc);
    std::vector<TContact> read = Contacts->GetContacts("Kundin");
    ASSERT_EQ(read.size(), 1u);
    // The imported contact carries the shared mark and the owner's address, which tell it apart
    // from the user's own contacts.
    EXPECT_TRUE(read[0].IsShared);
    EXPECT_EQ(read[0].OwnerAddress, Boss);
    EXPECT_EQ(Synchronizer->LastPimImportedCount(), 1);
    // The failing folder keeps its error; the missing one is left alone without an error.
    EXPECT_FALSE(Stored(notes).LastError.empty());
    EXPECT_EQ(Synchronizer->LastErrorCount(), 1);
    // The message begins with the resource's display name, so the user can see which share failed.
    EXPECT_EQ(Synchronizer->LastErrorText().rfind("Freigabe Chef Notizen: ", 0), 0u) << Synchronizer->LastErrorText();
    // Compares the whole row with the copy from before the call: no error, no synchronization
    // time, still enabled. Unlike CheckSharedResourceAccess, this path does not treat a missing
    // folder as a withdrawn share.
    EXPECT_EQ(Stored(tasks), tasks);
}

}
}
