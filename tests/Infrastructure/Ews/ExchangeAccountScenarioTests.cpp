// One scripted Exchange account (tests/Infrastructure/peers/ews_account_scenario.py: the own
// mailbox with its archive, public folders and recoverable items, two shared mailboxes, a
// shared calendar and shared PIM folders) synchronised end to end through the account run's
// phases into an encrypted store file.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Infrastructure/Ews/ExchangeSyncRun.h"

#include "Core/Ids.h"
#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/NoteRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Sqlite.h"
#include "../Net/MemoryVault.h"
#include "FakeEws.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using namespace Velmora::Domain;
using nlohmann::json;

// Its own name: the test files of a folder are compiled together in batches.
const std::string ScenarioAccountId = "0a000000-0000-4000-8000-0000000000e2";
// Used for each opening of a test's store. The first scenario test closes the store and opens it
// again, which works only under the same key.
const std::string StoreKey = "scenario-store-key";

// The repositories of one open store file.
struct TScenarioStore {
    // Opens the file first, because the repositories take a pointer to the open connection.
    // Operations has to exist before the four PIM repositories that receive it.
    explicit TScenarioStore(const std::string& AFile)
    {
        Database.Open(AFile, true, vwpBackground, StoreKey);
        TSqliteConnection* connection = &Database.Connection();
        Accounts = TSqliteAccountRepository::Create(connection);
        Mails = TSqliteMailRepository::Create(connection);
        Operations = TSqlitePimOperationRepository::Create(connection);
        Calendar = TSqliteCalendarRepository::Create(connection, Operations);
        Contacts = TSqliteContactRepository::Create(connection, Operations);
        Tasks = TSqliteTaskRepository::Create(connection, Operations);
        Notes = TSqliteNoteRepository::Create(connection, Operations);
        Features = TSqliteOutlookFeatureRepository::Create(connection);
    }
    // Declared first and so destroyed last: the repositories below work on a pointer to its
    // connection.
    TVelmoraDatabase Database;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<TSqliteMailRepository> Mails;
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::shared_ptr<TSqliteContactRepository> Contacts;
    std::shared_ptr<TSqliteTaskRepository> Tasks;
    std::shared_ptr<TSqliteNoteRepository> Notes;
    std::shared_ptr<TSqliteOutlookFeatureRepository> Features;
};

// The id is computed from AName, so StoredResource() finds the same entry again after a run under
// that short name.
TOutlookResource Resource(const std::string& AName, TOutlookResourceKind AKind, const std::string& AOwner, const std::string& ADisplayName)
{
    TOutlookResource resource;
    resource.Id = Core::StableEntityId("scenario-resource", AName);
    resource.AccountId = ScenarioAccountId;
    resource.Kind = AKind;
    resource.OwnerAddress = AOwner;
    resource.DisplayName = ADisplayName;
    return resource;
}

// The server is shared between the tests, while each test has a store file of its own. SetUp puts
// the server back to the start of the scenario and saves the account; a test then runs the
// synchronizer and reads the result from the store.
class ExchangeAccountScenarioTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Fake = &SharedFakeEws();
        // If the server did not start, the test ends here and shows its log, instead of failing
        // later with connection errors.
        ASSERT_TRUE(Fake->Started) << ReadFile(Fake->Folder.File("ews.log"));
        SetTlsProgramFolder(Fake->Folder.Path());
        // The reset comes before the scenario is loaded, so that requests, queued answers or
        // settings of an earlier test don't reach into this one.
        Fake->Control("/__reset");
        Fake->Control("/__scenario", {{"name", "account"}});
        // The four parts are the host and port asked for and the host and port really used.
        // Requests to autodiscover.example.test on port 443 thus go to the local server without a
        // name lookup.
        SetHttpConnectTo({"autodiscover.example.test:443:127.0.0.1:" + std::to_string(Fake->Port)});
        // The name of the secret has to equal the CredentialKey in the settings below, which is
        // how the run finds the password.
        Vault->StoreSecret("velmora-account:scenario", "geheim");
        TMailAccount account;
        account.Id = ScenarioAccountId;
        account.DisplayName = "Anna";
        account.EmailAddress = "anna@example.test";
        account.Provider = "exchange";
        account.IsEnabled = true;
        TMailAccountSettings settings;
        settings.AccountId = ScenarioAccountId;
        settings.IncomingHost = Fake->Url();
        settings.CredentialKey = "velmora-account:scenario";
        Store->Accounts->SaveAccount(account, settings);
        // What the user added by hand: a second shared mailbox and Bert's contacts, tasks
        // and notes; and one roaming search folder. Clara Chef's calendar is found through
        // Outlook's navigation shortcut on the server.
        Store->Features->SaveResource(Resource("empfang", orkSharedMailbox, "empfang@example.test", "Empfang"));
        Store->Features->SaveResource(Resource("bert-contacts", orkSharedContacts, "bert@example.test", "Bert Berg"));
        Store->Features->SaveResource(Resource("bert-tasks", orkSharedTasks, "bert@example.test", "Bert Berg"));
        Store->Features->SaveResource(Resource("bert-notes", orkSharedNotes, "bert@example.test", "Bert Berg"));
        // The folder is saved without a ServerId. The first run that handles search folders has to
        // create it on the server and store the id it gets.
        TOutlookSearchFolder search;
        search.Id = Core::StableEntityId("scenario-search", "rechnungen");
        search.AccountId = ScenarioAccountId;
        search.Name = "Rechnungen";
        search.QueryText = "Rechnung";
        search.Scope = sfsCurrentMailbox;
        search.IsRoaming = true;
        Store->Features->SaveSearchFolder(search);
    }
    // Both settings are made through free functions, outside the fixture, so they would otherwise
    // still apply to tests that run later in the same program.
    void TearDown() override
    {
        SetHttpConnectTo({});
        SetTlsProgramFolder({});
    }

    // The synchronizer shares the repositories of Store. A test that replaces Store has to drop
    // the synchronizer first, or it would go on holding repositories of a closed database.
    std::unique_ptr<TExchangePimSynchronizer> Make()
    {
        auto synchronizer = std::make_unique<TExchangePimSynchronizer>(Store->Accounts, Vault, Store->Mails, Store->Calendar, Store->Contacts,
            Store->Tasks, Store->Notes, Root.Path(), Store->Operations);
        synchronizer->SetOutlookFeatureRepository(Store->Features);
        synchronizer->Progress = [this](const std::string& AText, int32_t APosition, int32_t ATotal) {
            std::lock_guard lock(ProgressLock);
            Progress.push_back(AText + " " + std::to_string(APosition) + "/" + std::to_string(ATotal));
            // The hook is called with ProgressLock held and in the thread of the run. It must not
            // call Reported(), which takes the same lock and would wait for itself.
            if (OnProgress)
                OnProgress(Progress.back());
        };
        return synchronizer;
    }
    // Takes the lock, unlike ExpectInOrder() and Joined(), which read the list directly and are
    // meant for the time when no run is writing.
    bool Reported(const std::string& AEntry)
    {
        std::lock_guard lock(ProgressLock);
        return std::find(Progress.begin(), Progress.end(), AEntry) != Progress.end();
    }
    // The entries of AWanted appear in the progress in this order (others may stand between).
    void ExpectInOrder(const std::vector<std::string>& AWanted)
    {
        // Counts how many wanted entries were found so far, in one pass. With A and B wanted, the
        // list B, A, C, B gives 2: the first B is passed over because A is still awaited.
        size_t at = 0;
        for (const std::string& entry : Progress)
            if (at < AWanted.size() && entry == AWanted[at])
                ++at;
        // When all entries were found, at equals the size and there is no element left to print;
        // the condition keeps the message from reading past the end.
        EXPECT_EQ(at, AWanted.size()) << "missing in order: " << (at < AWanted.size() ? AWanted[at] : "") << "\n" << Joined();
    }
    std::string Joined()
    {
        std::string text;
        for (const std::string& entry : Progress)
            text += entry + "\n";
        return text;
    }
    // The position in the request log of the first request of AOperation whose body holds AText.
    long FirstRequest(const json& ALog, const std::string& AOperation, const std::string& AText, size_t AFrom = 0)
    {
        // Starts at AFrom and returns an index into the whole log, not a distance from AFrom.
        for (size_t i = AFrom; i < ALog.size(); ++i)
            if (ALog[i]["operation"] == AOperation && ALog[i]["body"].get<std::string>().find(AText) != std::string::npos)
                return static_cast<long>(i);
        // The failure is recorded here because the -1 alone could go unnoticed: it sorts before
        // all real positions and would not disturb a check for ascending order at the front of the
        // list.
        ADD_FAILURE() << "no " << AOperation << " with " << AText;
        return -1;
    }
    // Covers the log since the last reset, over all runs of the test. Checks on a single run
    // remember the log's length beforehand instead.
    int Count(const std::string& AOperation)
    {
        int count = 0;
        for (const std::string& operation : Fake->Operations())
            count += operation == AOperation;
        return count;
    }
    // A copy of the account's folders at this moment, keyed by the server's id. After another run
    // it has to be fetched again.
    std::map<std::string, TMailFolder> Folders()
    {
        std::map<std::string, TMailFolder> folders;
        for (const TMailFolder& folder : Store->Mails->GetFolders(ScenarioAccountId))
            folders[folder.ServerId] = folder;
        return folders;
    }
    // A folder that is not in the store makes at() throw and the test fail. A result of 0 thus
    // means that the folder is known but holds no messages.
    size_t Messages(const std::string& AServerId) { return Store->Mails->GetMessages(Folders().at(AServerId).Id, "").size(); }
    // A missing calendar is recorded as a failure and an empty one is returned, so the test goes
    // on. A check that a calendar must not exist has to call TryGetCalendar() itself.
    TMailCalendar CalendarOf(const Core::TEntityId& AId)
    {
        TMailCalendar calendar;
        EXPECT_TRUE(Store->Calendar->TryGetCalendar(AId, calendar)) << AId;
        return calendar;
    }
    // The same id rule as the run's own. AOwner has to be in lower case, as all addresses in this
    // scenario are.
    Core::TEntityId SharedCalendarId(const std::string& AOwner) { return Core::StableEntityId("exchange-shared-calendar:" + ScenarioAccountId, AOwner); }
    // Covers 60 days on either side of now, and sorts the subjects so that the order in the store
    // doesn't matter.
    std::vector<std::string> Subjects(const Core::TEntityId& ACalendarId)
    {
        std::vector<std::string> subjects;
        const Core::TDateTime now = Core::TDateTime::Now();
        for (const TAppointment& appointment : Store->Calendar->GetAppointmentsForCalendar(ACalendarId, now.AddDays(-60), now.AddDays(60)))
            subjects.push_back(appointment.Subject);
        std::sort(subjects.begin(), subjects.end());
        return subjects;
    }
    // Names from the own folder and from shared folders come together in one list; the checks tell
    // them apart by the names.
    std::vector<std::string> ContactNames()
    {
        std::vector<std::string> names;
        for (const TContact& contact : Store->Contacts->GetContacts(""))
            names.push_back(contact.DisplayName);
        std::sort(names.begin(), names.end());
        return names;
    }
    TOutlookResource StoredResource(const std::string& AName)
    {
        TOutlookResource resource;
        EXPECT_TRUE(Store->Features->TryGetResource(Core::StableEntityId("scenario-resource", AName), resource)) << AName;
        return resource;
    }

    TFakeEws* Fake = nullptr;
    TTempFolder Root;
    TTempFolder StoreFolder;
    // The order of these members matters: the folder must exist before the file name, and the name
    // before the store that opens it. On the way out the store is closed before its folder goes.
    std::string StoreFile = StoreFolder.File("mailbox.db");
    std::unique_ptr<TScenarioStore> Store = std::make_unique<TScenarioStore>(StoreFile);
    std::shared_ptr<TMemoryVault> Vault = std::make_shared<TMemoryVault>();
    // Guards Progress, because in the cancel test the run reports from a thread of its own while
    // the test's thread may ask.
    std::mutex ProgressLock;
    std::vector<std::string> Progress;
    // Lets a test act at a certain point of the run, for example to queue an answer once a stage
    // is done. It is left empty by default.
    std::function<void(const std::string&)> OnProgress;
};

// One account goes through the four phases on the same store: inbox first, then a normal run, the
// selected folder and the background run. Each step builds on what the step before stored, so the
// counts below depend on their order.
TEST_F(ExchangeAccountScenarioTest, TheAccountRunsThroughItsFourPhasesIntoTheEncryptedStore)
{
    auto synchronizer = Make();

    // The inbox first: only its summary and newest messages, no PIM data, no hierarchy.
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, false, Core::vmspInboxPriority);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    // Compares the whole list, so a second stage or a closing text in this phase would also fail.
    EXPECT_EQ(Progress, std::vector<std::string> {"Posteingang wird synchronisiert ... 0/1"});
    EXPECT_EQ(synchronizer->LastMailImportedCount(), 3);
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 0);
    EXPECT_EQ(synchronizer->LastImportedCount(), 3);
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    EXPECT_EQ(Count("FindFolder"), 0);
    const Core::TEntityId ownCalendar = Store->Calendar->GetDefaultCalendarIdForAccount(ScenarioAccountId);
    EXPECT_TRUE(Subjects(ownCalendar).empty());

    // A full normal run with PIM data: every stage, in the run's order.
    Progress.clear();
    // The log goes on growing over all phases. Its present length marks where the requests of the
    // next run begin.
    const size_t before = Fake->Log().size();
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    ExpectInOrder({"Posteingang wird synchronisiert ... 0/8", "Entwürfe wird synchronisiert ... 1/8", "Gesendete Elemente wird synchronisiert ... 2/8",
        "Gelöschte Elemente wird synchronisiert ... 3/8", "Junk-E-Mail wird synchronisiert ... 4/8", "Postfach ist aktuell. 5/9",
        "Kalender wird synchronisiert ... 5/9", "Kontakte werden synchronisiert ... 6/9", "Aufgaben werden synchronisiert ... 7/9",
        "Notizen werden synchronisiert ... 8/9", "Postfach und PIM-Daten sind aktuell. 9/9"});
    EXPECT_EQ(Progress.back(), "Postfach und PIM-Daten sind aktuell. 9/9");
    // Sent items, the custom folder and the shared mailboxes' 3 + 1; own PIM 8, shared
    // calendars 3 + 1 + 2, the team mailbox's contacts, tasks and notes 3, Bert's folders 4.
    EXPECT_EQ(synchronizer->LastMailImportedCount(), 7);
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 21);
    // The 7 mails are 1 sent item, 2 of the folder "Projekte" and 3 + 1 of the shared mailboxes.
    // The inbox adds none, since the first phase already stored its three. 7 + 21 makes 28.
    EXPECT_EQ(synchronizer->LastImportedCount(), 28);
    json log = Fake->Log();
    // After this the indexes count from the first request of the normal run.
    log.erase(log.begin(), log.begin() + static_cast<long>(before));
    // The first request of each step, listed in the order the steps must run: archive check,
    // search folder, delegate mailbox, own hierarchy, shared mail, shared calendars, shared PIM
    // folders, archive tree, working hours and finally the own calendar.
    const std::vector<long> order = {FirstRequest(log, "GetFolder", "archivemsgfolderroot"), FirstRequest(log, "CreateFolder", "Rechnungen"),
        FirstRequest(log, "GetFolder", "team@example.test"), FirstRequest(log, "SyncFolderHierarchy", ""),
        FirstRequest(log, "FindItem", "AAMkTeamAuftraege="), FirstRequest(log, "FindItem", "empfang@example.test"),
        FirstRequest(log, "FindItem", "AAMkTeamCalendar="), FirstRequest(log, "FindItem", "AAMkBertContacts="),
        FirstRequest(log, "FindFolder", "AAMkArchiveRoot="), FirstRequest(log, "GetUserAvailabilityRequest", ""),
        FirstRequest(log, "FindItem", "AAMkAnnaCalendar=")};
    // Ascending positions mean that no step started before the one listed ahead of it.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << ::testing::PrintToString(order);

    EXPECT_EQ(Messages("AAMkAnnasentitems="), 1u);
    EXPECT_EQ(Messages("AAMkAnnaProjekte="), 2u);
    EXPECT_EQ(Subjects(ownCalendar), (std::vector<std::string> {"Planung", "Review", "Rückblick"}));
    EXPECT_EQ(Subjects(Core::StableEntityId("exchange-calendar-folder:" + ScenarioAccountId, "AAMkAnnaUrlaub=")), std::vector<std::string> {"Ferien"});
    // The delegate mailbox and the added shared mailbox give their whole calendar tree; the
    // calendar-only share gives its default calendar alone, read-only.
    const TMailCalendar team = CalendarOf(SharedCalendarId("team@example.test"));
    EXPECT_EQ(team.DisplayName, "Team Postfach");
    EXPECT_TRUE(team.IsShared);
    // The palette entries follow one another within a mailbox: its default calendar has entry 2,
    // and its further calendar below has entry 3.
    EXPECT_EQ(team.Color, ExchangeCalendarPalette[2]);
    EXPECT_EQ(Subjects(team.Id), (std::vector<std::string> {"Sprint", "Teamrunde"}));
    // The namespace holds the account and the owner as well as the folder's id, so folders of
    // different shared mailboxes get different ids even if the server's ids were the same.
    const TMailCalendar teamDates
        = CalendarOf(Core::StableEntityId("exchange-shared-calendar-folder:" + ScenarioAccountId + ":team@example.test", "AAMkTeamTermine="));
    EXPECT_EQ(teamDates.DisplayName, "Team Postfach — Team-Termine");
    EXPECT_EQ(teamDates.Color, ExchangeCalendarPalette[3]);
    EXPECT_EQ(Subjects(teamDates.Id), std::vector<std::string> {"Betriebsausflug"});
    EXPECT_EQ(Subjects(SharedCalendarId("empfang@example.test")), std::vector<std::string> {"Lieferung"});
    const TMailCalendar chef = CalendarOf(SharedCalendarId("chef@example.test"));
    EXPECT_TRUE(chef.IsReadOnly);
    EXPECT_EQ(Subjects(chef.Id), (std::vector<std::string> {"Kundentermin", "Vorstand"}));
    TMailCalendar privat;
    // Looked up directly, because CalendarOf() would report the missing calendar as a failure, and
    // here it has to be missing.
    EXPECT_FALSE(Store->Calendar->TryGetCalendar(
        Core::StableEntityId("exchange-shared-calendar-folder:" + ScenarioAccountId + ":chef@example.test", "AAMkChefPrivat="), privat));
    // Two contacts of the account itself (Dora and Emil), one of the team mailbox (Fritz) and two
    // of Bert's folder (Gerda and Hans).
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Dora Dach", "Emil Eck", "Fritz Feld", "Gerda Gold", "Hans Hof"}));
    // One task each from the account, the team mailbox and Bert's folder; the notes in the next
    // line are spread the same way.
    EXPECT_EQ(Store->Tasks->GetTasks(true).size(), 3u);
    EXPECT_EQ(Store->Notes->GetNotes("").size(), 3u);
    // The two shared mailboxes as folder trees of their own, with their mail.
    std::map<std::string, TMailFolder> shared = Folders();
    // The root of a shared mailbox is kept under a made-up server id with the owner's address. Its
    // standard folders are "ews-shared:" plus owner and folder name, while its custom folders keep
    // the id the server gave them.
    const TMailFolder teamRoot = shared.at("ews-shared-mailbox:team@example.test");
    EXPECT_EQ(teamRoot.DisplayName, "Team Postfach");
    EXPECT_EQ(teamRoot.Id, Core::StableEntityId("exchange-shared-mailbox:" + ScenarioAccountId, "team@example.test"));
    EXPECT_EQ(shared.at("ews-shared:team@example.test|inbox").ParentId, teamRoot.Id);
    EXPECT_EQ(Messages("ews-shared:team@example.test|inbox"), 2u);
    EXPECT_EQ(shared.at("AAMkTeamAuftraege=").ParentId, teamRoot.Id);
    // Only the beginning is compared, as the token goes on with content that this test doesn't
    // fix. rfind with position 0 tests for a prefix.
    EXPECT_EQ(shared.at("AAMkTeamAuftraege=").SyncToken.rfind("ews-shared-folder:3|ews-content:", 0), 0u);
    EXPECT_EQ(Messages("AAMkTeamAuftraege="), 1u);
    EXPECT_EQ(shared.at("ews-shared-mailbox:empfang@example.test").DisplayName, "Empfang");
    EXPECT_EQ(Messages("ews-shared:empfang@example.test|inbox"), 1u);
    EXPECT_TRUE(Reported("Freigabe Team Postfach/Aufträge wird synchronisiert ... 6/6")) << Joined();
    const TOutlookResource contacts = StoredResource("bert-contacts");
    EXPECT_EQ(contacts.ServerId, "AAMkBertContacts=");
    EXPECT_EQ(contacts.LastError, "");
    EXPECT_GT(contacts.LastSynchronizedUtc, Core::TDateTime::Now().AddHours(-1));
    TWorkingHoursProfile hours;
    ASSERT_TRUE(Store->Features->GetWorkingHours(ScenarioAccountId, hours));
    EXPECT_EQ(hours.Source, "exchange");
    EXPECT_EQ(hours.DaysOfWeek, "monday,tuesday,wednesday,thursday");
    // 450 and 990 minutes are 7:30 and 16:30.
    EXPECT_EQ(hours.StartMinutes, 450);
    EXPECT_EQ(hours.EndMinutes, 990);

    // The special stores became resources and folder trees; the recoverable items stay
    // out of the navigation. A normal run reads none of their messages.
    int specialResources = 0;
    // Adds one for each matching resource. IsEnabled is part of the condition because a withdrawn
    // resource stays in the store and is merely switched off.
    for (const TOutlookResource& resource : Store->Features->GetResources(ScenarioAccountId))
        specialResources += resource.IsEnabled && (resource.Kind == orkOnlineArchive || resource.Kind == orkPublicFolders || resource.Kind == orkRecoverableItems);
    EXPECT_EQ(specialResources, 6);
    std::map<std::string, TMailFolder> folders = Folders();
    EXPECT_EQ(folders.at("AAMkArchiveRoot=").DisplayName, "Online-Archiv");
    EXPECT_EQ(folders.at("AAMkArchiveRoot=").SortOrder, 960);
    // The parent is given by the local id, not by the server's. "2025" hangs below the archive's
    // inbox, and that one below the archive's root.
    EXPECT_EQ(folders.at("AAMkArchive2025=").ParentId, folders.at("AAMkArchiveInbox=").Id);
    EXPECT_EQ(folders.at("AAMkArchiveInbox=").ParentId, folders.at("AAMkArchiveRoot=").Id);
    EXPECT_EQ(folders.at("AAMkPublicNews=").ParentId, folders.at("AAMkPublicFirma=").Id);
    // The token marks a folder as part of a special store. Those of the recoverable items below
    // carry a second mark that keeps them out of the navigation.
    EXPECT_EQ(folders.at("AAMkPublicRoot=").SyncToken, "ews-special-store:1");
    for (const char* id : {"AAMkRecoverableRoot=", "AAMkRecoverableDeletions=", "AAMkRecoverableVersions=", "AAMkRecoverablePurges="})
        EXPECT_EQ(folders.at(id).SyncToken, "ews-special-store:1|navigation-hidden:1") << id;
    // The folder is known, otherwise Messages() would throw; it just has no messages in the store
    // yet.
    EXPECT_EQ(Messages("AAMkArchiveInbox="), 0u);
    EXPECT_EQ(Messages("AAMkPublicNews="), 0u);
    EXPECT_EQ(Messages("AAMkRecoverableRoot="), 0u);
    // The roaming search folder now lives on the server.
    const std::vector<TOutlookSearchFolder> searches = Store->Features->GetSearchFolders(ScenarioAccountId);
    ASSERT_EQ(searches.size(), 1u);
    EXPECT_FALSE(searches[0].ServerId.empty());
    EXPECT_EQ(searches[0].Provider, "exchange-ews");
    // The count covers both runs so far: the inbox phase created nothing on the server, and the
    // normal run created the folder once.
    EXPECT_EQ(Count("CreateFolder"), 1);

    // The selected custom folder: only it is checked, nothing of the PIM data or the stores.
    Progress.clear();
    const size_t selectedFrom = Fake->Log().size();
    // The third argument is the local id of the folder, so the folder must already be in the store
    // from an earlier run.
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, folders.at("AAMkAnnaProjekte=").Id, false, Core::vmspSelectedPriority);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(Progress, std::vector<std::string> {"Projekte wird auf neue Nachrichten geprüft ... 0/1"});
    // Equal counters mean that no PIM item was counted in this phase.
    EXPECT_EQ(synchronizer->LastImportedCount(), synchronizer->LastMailImportedCount());
    log = Fake->Log();
    for (size_t i = selectedFrom; i < log.size(); ++i)
        EXPECT_EQ(log[i]["operation"], "SyncFolderItems") << log[i]["body"];

    // A full background run reads the special stores' messages: the archive and public
    // folders that hold items and the recoverable items. The user changed the search
    // folder's query meanwhile: it reaches the server.
    TOutlookSearchFolder changed = searches[0];
    changed.QueryText = "Mahnung";
    changed.LastError = "pending-update";
    // The new query is saved together with the mark "pending-update" in LastError. The run has to
    // send the change to the server and clear the mark, which is checked at the end of this phase.
    Store->Features->SaveSearchFolder(changed);
    Progress.clear();
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, {}, true, Core::vmspBackground);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(Progress.back(), "Postfach ist aktuell. 5/5");
    // 2 of the archive's inbox, 1 of "2025", 1 of the public folder and 1 of the recoverable
    // items, as the following lines show one by one.
    EXPECT_EQ(synchronizer->LastMailImportedCount(), 5);
    EXPECT_EQ(synchronizer->LastImportedCount(), 5);
    EXPECT_EQ(Messages("AAMkArchiveInbox="), 2u);
    EXPECT_EQ(Messages("AAMkArchive2025="), 1u);
    EXPECT_EQ(Messages("AAMkPublicNews="), 1u);
    EXPECT_EQ(Messages("AAMkRecoverableRoot="), 1u);
    const std::vector<std::string> creations = Fake->Bodies("CreateFolder");
    // The first request is from the normal run, the second carries the new query. Together with
    // the one DeleteFolder below, this shows that a changed search folder is replaced on the
    // server by a new one.
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_NE(creations[1].find("Mahnung"), std::string::npos);
    EXPECT_EQ(Fake->Bodies("DeleteFolder").size(), 1u);
    EXPECT_EQ(Store->Features->GetSearchFolders(ScenarioAccountId).at(0).LastError, "");

    // All of it is in the encrypted file and comes back under its key.
    synchronizer.reset();
    // Closes the database, so that the file itself can be examined and opened a second time. The
    // synchronizer was dropped before, as it shares the repositories.
    Store.reset();
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(StoreFile));
    // Opening and reading both stand inside the check, so it passes no matter which of the two
    // rejects the wrong key.
    EXPECT_ANY_THROW({
        TVelmoraDatabase wrong;
        wrong.Open(StoreFile, false, vwpBackground, "wrong-key");
        wrong.Connection().Execute("SELECT count(*) FROM mail_folders");
    });
    // Opens the file anew. No run follows, so whatever the checks below find must have come from
    // the file.
    Store = std::make_unique<TScenarioStore>(StoreFile);
    EXPECT_EQ(Messages("AAMkArchiveInbox="), 2u);
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    EXPECT_EQ(Subjects(SharedCalendarId("chef@example.test")), (std::vector<std::string> {"Kundentermin", "Vorstand"}));
    EXPECT_EQ(ContactNames().size(), 5u);
    EXPECT_EQ(Messages("ews-shared:team@example.test|inbox"), 2u);
}

// The first run stores everything, then the server withdraws the archive, Bert's folders and one
// shared mailbox. The next run has to remove their local copies and leave the rest, and the one
// after that must find nothing more to do.
TEST_F(ExchangeAccountScenarioTest, WithdrawnResourcesArePurgedOnceAndNoLongerRead)
{
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspBackground);
    ASSERT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    ASSERT_EQ(Messages("AAMkArchiveInbox="), 2u);
    ASSERT_EQ(ContactNames().size(), 5u);
    ASSERT_EQ(Messages("ews-shared:empfang@example.test|inbox"), 1u);

    // The archive, Bert's folders and the mailbox "Empfang" are no longer granted.
    Fake->Control("/__config", {{"failFolders", {{{"operation", "GetFolder"}, {"folder", "archivemsgfolderroot"}, {"code", "ErrorAccessDenied"}}}},
                                   {"deniedMailboxes", {"bert@example.test", "empfang@example.test"}}});
    Progress.clear();
    const size_t before = Fake->Log().size();
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspBackground);
    // A withdrawn access is an expected outcome and does not count as an error of the run.
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(synchronizer->LastPimPurgedCount(), 4);
    EXPECT_TRUE(Reported("Entzogene Freigabe Bert Berg wird lokal entfernt ... 0/1")) << Joined();
    EXPECT_TRUE(Reported("Entzogene Freigabe Empfang wird lokal entfernt ... 0/1")) << Joined();
    std::map<std::string, TMailFolder> folders = Folders();
    for (const char* id : {"AAMkArchiveRoot=", "AAMkArchiveInbox=", "AAMkArchive2025=", "AAMkArchiveEmpty="})
        EXPECT_EQ(folders.count(id), 0u) << id;
    EXPECT_EQ(folders.count("AAMkPublicRoot="), 1u);
    EXPECT_EQ(folders.count("AAMkRecoverableRoot="), 1u);
    // Bert's two contacts are gone, while the account's own two and the team mailbox's one stay.
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Dora Dach", "Emil Eck", "Fritz Feld"}));
    EXPECT_EQ(Store->Tasks->GetTasks(true).size(), 2u);
    EXPECT_EQ(Store->Notes->GetNotes("").size(), 2u);
    EXPECT_EQ(folders.count("ews-shared-mailbox:empfang@example.test"), 0u);
    EXPECT_EQ(folders.count("ews-shared:empfang@example.test|inbox"), 0u);
    EXPECT_EQ(Messages("ews-shared:team@example.test|inbox"), 2u);
    TMailCalendar empfang;
    EXPECT_FALSE(Store->Calendar->TryGetCalendar(SharedCalendarId("empfang@example.test"), empfang));
    EXPECT_EQ(Subjects(SharedCalendarId("team@example.test")).size(), 2u);
    // After the access checks nothing of the withdrawn resources is asked for.
    json log = Fake->Log();
    // Goes through the requests of the second run only. The archive's ids must not appear at all,
    // because its access check names the folder "archivemsgfolderroot" instead of an id.
    for (size_t i = before; i < log.size(); ++i) {
        const std::string body = log[i]["body"];
        EXPECT_EQ(body.find("AAMkArchive"), std::string::npos) << body;
        // GetFolder is left out because the access check itself has to name the mailbox or folder
        // to learn that it is denied.
        if (log[i]["operation"] != "GetFolder") {
            EXPECT_EQ(body.find("empfang@example.test"), std::string::npos) << body;
            EXPECT_EQ(body.find("AAMkBert"), std::string::npos) << body;
        }
    }
    for (const TOutlookResource& resource : Store->Features->GetResources(ScenarioAccountId))
        if (resource.Kind == orkOnlineArchive || resource.OwnerAddress == "bert@example.test" || resource.OwnerAddress == "empfang@example.test") {
            // The resources are kept but switched off, with the reason in LastError. The purge can
            // thus be told from a resource that was never there.
            EXPECT_FALSE(resource.IsEnabled) << resource.DisplayName;
            EXPECT_EQ(resource.LastError, "Exchange access was removed; cached data was purged.");
        }

    // The purge happens once: the next run finds nothing more to remove.
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspBackground);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    // The server still denies the access, but the resources are already switched off, so nothing
    // is purged a second time.
    EXPECT_EQ(synchronizer->LastPimPurgedCount(), 0);
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Dora Dach", "Emil Eck", "Fritz Feld"}));
}

// Six rules make single requests fail in stages all over the run. Each failure has to be reported
// under its stage, in the run's order, while the stages after it go on. A second run then shows
// that the gaps close again.
TEST_F(ExchangeAccountScenarioTest, FailingStagesAreReportedWhileTheOtherStagesRun)
{
    // A rule matches an operation on a folder. The empty mailbox confines the rule for "sentitems"
    // to the account's own folder; the rule for "tasks" has no such limit and so also hits the
    // team mailbox.
    const json failures = {{{"operation", "FindItem"}, {"folder", "AAMkAnnaCommonViews="}}, {{"operation", "FindItem"}, {"folder", "sentitems"}, {"mailbox", ""}},
        {{"operation", "FindItem"}, {"folder", "AAMkTeamCalendar="}},
        {{"operation", "FindItem"}, {"folder", "AAMkBertContacts="}}, {{"operation", "FindFolder"}, {"folder", "AAMkPublicRoot="}},
        {{"operation", "FindItem"}, {"folder", "tasks"}}};
    Fake->Control("/__config", {{"failFolders", failures}});
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspNormal);
    // In the run's order: the calendar shortcuts, a standard folder (its stage names it as
    // the server does), the shared mailbox's tasks (their folder is "tasks" too), shared
    // calendars, shared PIM folders, special stores, own PIM.
    const std::vector<std::string> stages = {"Exchange-Kalenderfreigaben: ", "Exchange-Gesendete Elemente: ", "Freigabe Team Postfach – Aufgaben: ",
        "Freigabe Team Postfach – Kalender: ", "Freigabe Bert Berg: ", "Exchange special store Öffentliche Ordner: ", "Exchange-Aufgaben: "};
    // Six rules but seven errors, because the rule for "tasks" takes effect twice.
    EXPECT_EQ(synchronizer->LastErrorCount(), 7) << Joined();
    // The error text is that of the first failure. The later ones are found in the progress list,
    // which the loop below goes through.
    EXPECT_EQ(synchronizer->LastErrorText().rfind(stages[0], 0), 0u) << synchronizer->LastErrorText();
    size_t at = 0;
    // Moves on by one stage when an entry begins with its name and holds the server's error code.
    // Stages that fail in another order leave at below 7.
    for (const std::string& entry : Progress)
        if (at < stages.size() && entry.rfind(stages[at], 0) == 0 && entry.find("ErrorInternalServerError") != std::string::npos)
            ++at;
    EXPECT_EQ(at, stages.size()) << Joined();
    EXPECT_EQ(Progress.back(), "Postfachabgleich wurde mit Teilfehlern beendet. 9/9");

    // The failed calls stopped where they failed; everything else landed.
    EXPECT_TRUE(Subjects(SharedCalendarId("team@example.test")).empty());
    // The other shared mailbox's calendar comes after the failed one and is still read.
    EXPECT_EQ(Subjects(SharedCalendarId("empfang@example.test")), std::vector<std::string> {"Lieferung"});
    TMailCalendar chef;
    // This calendar is known through the shortcut alone. Since the shortcuts could not be read,
    // the run had no way to learn of it, and no calendar was created.
    EXPECT_FALSE(Store->Calendar->TryGetCalendar(SharedCalendarId("chef@example.test"), chef));
    // The error is also kept at the resource it belongs to. Bert's tasks were read in the same
    // run, and their resource stays without an error.
    EXPECT_NE(StoredResource("bert-contacts").LastError.find("ErrorInternalServerError"), std::string::npos);
    EXPECT_EQ(StoredResource("bert-tasks").LastError, "");
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Dora Dach", "Emil Eck", "Fritz Feld"}));
    // Only Bert's task: the requests for the account's own tasks and for those of the team mailbox
    // both failed.
    EXPECT_EQ(Store->Tasks->GetTasks(true).size(), 1u);
    EXPECT_EQ(Store->Notes->GetNotes("").size(), 3u);
    EXPECT_EQ(Messages("ews-shared:team@example.test|inbox"), 2u);
    std::map<std::string, TMailFolder> folders = Folders();
    EXPECT_EQ(folders.count("AAMkArchive2025="), 1u);
    // The hierarchy request for the public folders failed, so nothing below their root was stored.
    // The recoverable items are still there, as the next line checks.
    EXPECT_EQ(folders.count("AAMkPublicFirma="), 0u);
    EXPECT_EQ(folders.at("AAMkRecoverableRoot=").SyncToken, "ews-special-store:1|navigation-hidden:1");
    EXPECT_EQ(Subjects(Store->Calendar->GetDefaultCalendarIdForAccount(ScenarioAccountId)).size(), 3u);
    EXPECT_EQ(Messages("AAMkAnnaProjekte="), 2u);
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    EXPECT_EQ(Messages("AAMkAnnasentitems="), 0u);

    // Autodiscover of an https account fails: recorded, and the run goes on with the stored
    // URL; the delegate mailbox it would have named is still known by its cached folders.
    Fake->Control("/__config", {{"failFolders", json::array()}});
    // Only one Autodiscover request is made to fail. The rules from before are already cleared, so
    // it is the one cause of an error in the next run.
    Fake->Control("/__queue", {{"operation", "Autodiscover"}, {"status", 500}, {"body", "kaputt"}});
    Progress.clear();
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 1) << Joined();
    EXPECT_EQ(synchronizer->LastErrorText().rfind("Exchange-Autodiscover: ", 0), 0u) << synchronizer->LastErrorText();
    EXPECT_EQ(Progress.back(), "Postfachabgleich wurde mit Teilfehlern beendet. 9/9");
    EXPECT_EQ(Subjects(SharedCalendarId("team@example.test")).size(), 2u);
    // All three tasks are there now: the stages that failed before were simply read again by the
    // next run.
    EXPECT_EQ(Store->Tasks->GetTasks(true).size(), 3u);
    EXPECT_EQ(Subjects(SharedCalendarId("chef@example.test")).size(), 2u);
}

// A special-store check that the server answers with something unreadable ends that check
// (the stores after it wait for the next run); the stores checked before it and the rest of
// the run go on.
TEST_F(ExchangeAccountScenarioTest, AFailingSpecialStoreCheckEndsOnlyThatStep)
{
    // The answer is broken XML and not an error code. A refusal such as ErrorAccessDenied would
    // count as a withdrawn store; an unreadable answer says nothing about the access and is
    // recorded as an error.
    Fake->Control("/__config", {{"failFolders", {{{"operation", "GetFolder"}, {"folder", "publicfoldersroot"}, {"body", "<kaputt"}}}}});
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, {}, true, Core::vmspNormal);
    EXPECT_EQ(synchronizer->LastErrorCount(), 1) << Joined();
    EXPECT_EQ(synchronizer->LastErrorText().rfind("Exchange-Sonderspeicher: ", 0), 0u) << synchronizer->LastErrorText();
    // Without PIM data the closing text is the usual one even after an error.
    EXPECT_EQ(Progress.back(), "Postfach ist aktuell. 5/5");
    std::map<std::string, TMailFolder> folders = Folders();
    // The stores are checked in the order archive, public folders, recoverable items. The check
    // broke off at the second, so the first is complete and the other two are missing.
    EXPECT_EQ(folders.count("AAMkArchive2025="), 1u);
    EXPECT_EQ(folders.count("AAMkPublicRoot="), 0u);
    EXPECT_EQ(folders.count("AAMkRecoverableRoot="), 0u);
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    EXPECT_EQ(Messages("ews-shared:team@example.test|inbox"), 2u);
    // The search folder was created on the server all the same, as the id it now has shows.
    EXPECT_FALSE(Store->Features->GetSearchFolders(ScenarioAccountId).at(0).ServerId.empty());
}

// Two rules over time: working hours are asked for again only after a day, and items missing from
// a calendar are removed locally only if the server's view was complete.
TEST_F(ExchangeAccountScenarioTest, WorkingHoursOnceADayAndCalendarsReconciledOnlyAfterCompleteReads)
{
    auto synchronizer = Make();
    // Each run has to end without an error, including the one whose calendar views are cut short.
    auto run = [&] {
        synchronizer->SynchronizeAccount(ScenarioAccountId, true);
        EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    };
    run();
    EXPECT_EQ(Count("GetUserAvailabilityRequest"), 1);
    run();
    EXPECT_EQ(Count("GetUserAvailabilityRequest"), 1);
    TWorkingHoursProfile hours;
    ASSERT_TRUE(Store->Features->GetWorkingHours(ScenarioAccountId, hours));
    // Moves the last request 25 hours into the past, which is beyond the limit of a day, so the
    // next run has to ask again.
    hours.LastSynchronizedUtc = Core::TDateTime::Now().AddHours(-25);
    Store->Features->SaveWorkingHours(hours);

    // A day later; meanwhile the server deleted items in own and shared calendars and
    // contact folders: complete reads remove them locally.
    const Core::TEntityId ownCalendar = Store->Calendar->GetDefaultCalendarIdForAccount(ScenarioAccountId);
    const Core::TEntityId teamDates = Core::StableEntityId("exchange-shared-calendar-folder:" + ScenarioAccountId + ":team@example.test", "AAMkTeamTermine=");
    // Deletes two appointments in shared calendars, one in the account's own, and one contact each
    // of the account and of Bert.
    Fake->Control("/__scenario/drop",
        {{"ids", {"AAMkApptAnna2=", "AAMkApptChef1=", "AAMkApptTeamTermine1=", "AAMkContactAnna2=", "AAMkContactBert2="}}});
    run();
    EXPECT_EQ(Count("GetUserAvailabilityRequest"), 2);
    // The 21 items of a complete run without the 5 deleted ones. Unchanged items are counted in
    // each run.
    EXPECT_EQ(synchronizer->LastPimImportedCount(), 16);
    EXPECT_EQ(Subjects(ownCalendar), (std::vector<std::string> {"Planung", "Rückblick"}));
    EXPECT_EQ(Subjects(SharedCalendarId("chef@example.test")), std::vector<std::string> {"Kundentermin"});
    EXPECT_TRUE(Subjects(teamDates).empty());
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Dora Dach", "Fritz Feld", "Gerda Gold"}));

    // Calendar views the server cuts short remove nothing.
    Fake->Control("/__config", {{"calendarLimit", 0}});
    Fake->Control("/__scenario/drop", {{"ids", {"AAMkApptAnna1="}}});
    run();
    // An own appointment was deleted on the server but is still here. A view that was cut short
    // may lack items that still exist, so the run must not take a missing item for a deleted one.
    EXPECT_EQ(Subjects(ownCalendar), (std::vector<std::string> {"Planung", "Rückblick"}));
    EXPECT_EQ(Subjects(SharedCalendarId("chef@example.test")), std::vector<std::string> {"Kundentermin"});
}

// The run is stopped in the middle of a request, at a fixed point between the mail part and the
// account's own PIM data. What was stored before that point stays, and a new run fills in the
// rest.
TEST_F(ExchangeAccountScenarioTest, CancelFromAnotherThreadKeepsWhatWasStoredAndANewRunCompletes)
{
    auto synchronizer = Make();
    std::atomic<bool> mailDone {false};
    // Once the mail side is done, the working-hours request hangs until the cancel: far
    // longer than a busy machine needs to end a cancelled run, so that a run the cancel did
    // not stop is told apart by its time alone.
    const double hang = 2.0 * Velmora::TestWait::WaitDeadlineSeconds();
    // Queues the hanging answer as soon as the mail part is reported as done. The hook runs in the
    // worker's thread and the run waits for it, so the answer is in place before the working hours
    // are asked for.
    OnProgress = [&](const std::string& AEntry) {
        if (AEntry == "Postfach ist aktuell. 5/9") {
            Fake->Control("/__queue", {{"operation", "GetUserAvailabilityRequest"}, {"delay", hang}, {"body", ""}});
            mailDone = true;
        }
    };
    // Takes an exception out of the worker, where it would otherwise end the test program; a
    // cancelled run is expected to leave it empty.
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspNormal);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    // Waits until the hanging request has reached the server. An earlier cancel would stop the run
    // between two requests and not test the request itself.
    Velmora::TestWait::WaitUntil("the working-hours request", [&] { return mailDone && Count("GetUserAvailabilityRequest") > 0; },
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); });
    const auto cancelled = std::chrono::steady_clock::now();
    synchronizer->Cancel();
    worker.join();
    // The hang lasts twice the deadline: with a deadline of 60 seconds it would be 120. A run that
    // waited for the answer would therefore miss this limit clearly.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, Velmora::TestWait::WaitDeadline());
    EXPECT_FALSE(failure);
    // A cancelled run reports a total of 0 although it stored mail, as the checks further down
    // show. The total must not be read as "nothing was changed".
    EXPECT_EQ(synchronizer->LastImportedCount(), 0);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_FALSE(Reported("Kalender wird synchronisiert ... 5/9"));
    EXPECT_FALSE(Reported("Postfach und PIM-Daten sind aktuell. 9/9"));
    // The mail, the shared calendars and the special stores were stored before the cancel.
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    // Shared calendars are read before the working hours, the account's own calendar after them.
    // So the first is complete here and the second is still empty.
    EXPECT_EQ(Subjects(SharedCalendarId("chef@example.test")).size(), 2u);
    EXPECT_EQ(Folders().count("AAMkArchive2025="), 1u);
    const Core::TEntityId ownCalendar = Store->Calendar->GetDefaultCalendarIdForAccount(ScenarioAccountId);
    EXPECT_TRUE(Subjects(ownCalendar).empty());
    // The cut-off working-hours request is no answer of the server: nothing is saved in its
    // place, so the next run asks again.
    TWorkingHoursProfile hours;
    EXPECT_FALSE(Store->Features->GetWorkingHours(ScenarioAccountId, hours)) << hours.Source;
    EXPECT_FALSE(Reported("Exchange stellt keine Arbeitszeiten bereit; Velmora verwendet gespeicherte beziehungsweise lokale Standardzeiten. 0/0"));

    // The hook refers to local variables of this test and would queue another hanging answer in
    // the next run, so it has to go first.
    OnProgress = nullptr;
    Progress.clear();
    // A cancelled synchronizer stays cancelled and would end the next run at once. Going on takes
    // a new object on the same store.
    auto next = Make();
    next->SynchronizeAccount(ScenarioAccountId, true, {}, true, Core::vmspNormal);
    EXPECT_EQ(next->LastErrorCount(), 0) << next->LastErrorText();
    EXPECT_EQ(Progress.back(), "Postfach und PIM-Daten sind aktuell. 9/9");
    EXPECT_EQ(Subjects(ownCalendar).size(), 3u);
    // Still three: the messages stored before the cancel are not added a second time.
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    ASSERT_TRUE(Store->Features->GetWorkingHours(ScenarioAccountId, hours));
    EXPECT_EQ(hours.Source, "exchange");
}

// The folder the user has open in a special store is read in every run that reaches the
// stores (the normal run) and in the quick check of the selected folder.
TEST_F(ExchangeAccountScenarioTest, ACancelledInboxPriorityRunReportsNothingImported)
{
    // The cancel comes from inside the run itself, so no second thread is needed and its moment is
    // fixed.
    auto synchronizer = Make();
    // The cancel comes once the inbox's first page is stored; the inbox pass ends quietly.
    synchronizer->InboxCheckpoint = [&] { synchronizer->Cancel(); };
    synchronizer->SynchronizeAccount(ScenarioAccountId, true, {}, false, Core::vmspInboxPriority);
    EXPECT_EQ(Messages("AAMkAnnainbox="), 3u);
    // The mail counter keeps the three stored messages, while the total in the next line stays 0
    // because the run did not reach its end.
    EXPECT_EQ(synchronizer->LastMailImportedCount(), 3);
    EXPECT_EQ(synchronizer->LastImportedCount(), 0);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
}

// Messages of special stores are normally left to the full background run. A folder named as the
// preferred one is read earlier, in the normal phase as well as in the quick check.
TEST_F(ExchangeAccountScenarioTest, APreferredSpecialStoreFolderIsReadOutsideFullRuns)
{
    struct TCase {
        const char* ServerId;
        Core::TVelmoraSyncPhase Phase;
        const char* Progress;
    };
    const TCase cases[] = {{"AAMkArchive2025=", Core::vmspNormal, "2025 wird synchronisiert ... 1/2"},
        {"AAMkRecoverableRoot=", Core::vmspSelectedPriority, "Wiederherstellbare Elemente wird auf neue Nachrichten geprüft ... 0/1"},
        {"AAMkPublicNews=", Core::vmspNormal, "Ankündigungen wird synchronisiert ... 1/2"}};
    auto synchronizer = Make();
    // Stores the folder trees, which the loop needs for the local ids. A normal run reads no
    // messages of the special stores even when it is a full one, so each folder starts out empty.
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, {}, true, Core::vmspNormal);
    ASSERT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.ServerId);
        // Checked first, so that the one message found afterwards can only come from this run.
        ASSERT_EQ(Messages(test.ServerId), 0u);
        Progress.clear();
        synchronizer->SynchronizeAccount(ScenarioAccountId, false, Folders().at(test.ServerId).Id, false, test.Phase);
        EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
        EXPECT_TRUE(Reported(test.Progress)) << Joined();
        EXPECT_EQ(Messages(test.ServerId), 1u);
        // The total is 1 as well, so the run brought in nothing besides the message of the
        // preferred folder.
        EXPECT_EQ(synchronizer->LastImportedCount(), 1);
    }
    // The archive's inbox is the parent of the "2025" folder read above. Naming a folder does not
    // bring in the messages of the folders around it.
    EXPECT_EQ(Messages("AAMkArchiveInbox="), 0u);
}

// The selected phase on a folder of a shared mailbox: a shared standard folder brings the
// mailbox's pass (here pruning what the server deleted), a shared custom folder the quick
// check; nothing else of the account is read.
TEST_F(ExchangeAccountScenarioTest, ASelectedSharedMailboxFolderIsSynchronisedInTheSelectedPhase)
{
    auto synchronizer = Make();
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, {}, true, Core::vmspNormal);
    ASSERT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    ASSERT_EQ(Messages("ews-shared:team@example.test|inbox"), 2u);
    // Deletes one message in the team mailbox's inbox and one in its custom folder, so the pass
    // over the inbox has something to remove.
    Fake->Control("/__scenario/drop", {{"ids", {"AAMkMsgTeam2=", "AAMkMsgTeamAuftrag1="}}});

    const size_t before = Fake->Log().size();
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, Folders().at("ews-shared:team@example.test|inbox").Id, false, Core::vmspSelectedPriority);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(Messages("ews-shared:team@example.test|inbox"), 1u);
    EXPECT_EQ(Folders().at("ews-shared-mailbox:team@example.test").DisplayName, "Team Postfach");
    json log = Fake->Log();
    // Looks only at the requests after the first run. Each must name the team mailbox by its
    // address or by one of its ids; a request for the account's own folders would have neither.
    for (size_t i = before; i < log.size(); ++i) {
        const std::string body = log[i]["body"];
        EXPECT_TRUE(body.find("team@example.test") != std::string::npos || body.find("AAMkTeam") != std::string::npos) << body;
    }

    Progress.clear();
    synchronizer->SynchronizeAccount(ScenarioAccountId, false, Folders().at("AAMkTeamAuftraege=").Id, false, Core::vmspSelectedPriority);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    EXPECT_EQ(Progress, std::vector<std::string> {"Aufträge wird auf neue Nachrichten geprüft ... 0/1"});
    // The two counters agree, so the quick check of the custom folder did not count any PIM item.
    EXPECT_EQ(synchronizer->LastImportedCount(), synchronizer->LastMailImportedCount());
}

}
}
