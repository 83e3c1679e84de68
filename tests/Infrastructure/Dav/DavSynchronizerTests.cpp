// The DAV synchronizer over the real PIM store against Radicale (RadicalePeer.h), with
// user "max" whose collections only these tests touch.

#include "Infrastructure/Dav/DavSynchronizer.h"

#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "../Net/MemoryVault.h"
#include "../Pim/PimTestStore.h"
#include "RadicalePeer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;
using DavTesting::DavSyncPassword;
using DavTesting::DavSyncUserName;

class TOneAccount final : public Application::IAccountRepository {
public:
    std::vector<Domain::TMailAccount> GetAccounts() override { return {Account}; }
    bool TryGetSettings(const Core::TEntityId& AId, Domain::TMailAccountSettings& ASettings) override
    {
        if (AId != Account.Id)
            return false;
        ASettings = Settings;
        return true;
    }
    void SaveAccount(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) override
    {
        Account = AAccount;
        Settings = ASettings;
    }
    void EnsureStandardFolders(const Core::TEntityId&) override {}
    void EnsureDefaultCalendar(const Core::TEntityId&) override {}
    void DeleteAccount(const Core::TEntityId&) override {}
    bool MoveAccount(const Core::TEntityId&, int32_t) override { return false; }

    Domain::TMailAccount Account;
    Domain::TMailAccountSettings Settings;
};

const char* const SeriesText = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n"
                               "BEGIN:VEVENT\r\nUID:series-1\r\nDTSTAMP:20240101T000000Z\r\n"
                               "DTSTART;TZID=Europe/Berlin:20240311T090000\r\nDTEND;TZID=Europe/Berlin:20240311T100000\r\n"
                               "RRULE:FREQ=WEEKLY;COUNT=5\r\nSUMMARY:Jour fixe\r\nEND:VEVENT\r\n"
                               "BEGIN:VEVENT\r\nUID:series-1\r\nDTSTAMP:20240101T000000Z\r\n"
                               "RECURRENCE-ID;TZID=Europe/Berlin:20240318T090000\r\n"
                               "DTSTART;TZID=Europe/Berlin:20240318T110000\r\nDTEND;TZID=Europe/Berlin:20240318T120000\r\n"
                               "SUMMARY:Verschoben\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const char* const BrokenText = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:broken-1\r\n"
                               "DTSTAMP:20240101T000000Z\r\nDTSTART:20240311T090000Z\r\nDURATION:PT30M\r\nSUMMARY:Kaputt\r\nEND:VEVENT\r\n"
                               "END:VCALENDAR\r\n";
const char* const CardText = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:card-1\r\nFN:Erika Mustermann\r\nN:Mustermann;Erika;;;\r\n"
                             "TEL;TYPE=HOME:+49 30 3\r\nTEL;TYPE=WORK:+49 30 2\r\nBDAY:1980-05-17\r\n"
                             "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Germany\r\nORG:Alt AG\r\nEND:VCARD\r\n";
const char* const TodoText = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:their-task\r\n"
                             "DTSTAMP:20240101T000000Z\r\nSUMMARY:Aufgabe\r\nPRIORITY:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";

class DavSynchronizerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Radicale = &DavTesting::SharedRadicale();
        ASSERT_TRUE(Radicale->Started) << Radicale->Log();
        Accounts = std::make_shared<TOneAccount>();
        // The store queues local changes only for accounts of a server-synchronised
        // provider; the account row is one of those so that uploads can be tested.
        Accounts->Account.Id = Store.AddAccount("exchange");
        Accounts->Account.EmailAddress = "max@example.test";
        Accounts->Settings.AccountId = Accounts->Account.Id;
        Accounts->Settings.CalDavUrl = Radicale->Base() + "/";
        Accounts->Settings.CardDavUrl = Radicale->Base() + "/";
        Accounts->Settings.DavUser = DavSyncUserName;
        Accounts->Settings.CredentialKey = "dav-key";
        Vault = std::make_shared<Testing::TMemoryVault>();
        Vault->StoreSecret("dav-key", DavSyncPassword);
        Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
        Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
        Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
        Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar, Contacts, Tasks, Operations);
        // The server starts with a series, a contact and a task.
        Put("/max/work/series.ics", SeriesText, "text/calendar");
        Put("/max/work/broken.ics", BrokenText, "text/calendar");
        Put("/max/plain/task.ics", TodoText, "text/calendar");
        Put("/max/people/card.vcf", CardText, "text/vcard");
    }
    void TearDown() override
    {
        for (const char* path : {"/max/work/series.ics", "/max/work/broken.ics", "/max/plain/task.ics", "/max/people/card.vcf"})
            Radicale->Send(DavSyncUserName, DavSyncPassword, "DELETE", path);
    }
    void Put(const std::string& APath, const std::string& AText, const std::string& AType)
    {
        const THttpResponse response = Radicale->Send(DavSyncUserName, DavSyncPassword, "PUT", APath, AText, AType);
        ASSERT_TRUE(response.IsSuccess()) << response.StatusCode << " " << response.Body;
    }
    std::string Url(const std::string& APath) const { return Radicale->Base() + APath; }
    nlohmann::json State() const { return nlohmann::json::parse(Accounts->Settings.DavSyncState); }
    std::vector<Domain::TAppointment> Stored()
    {
        std::vector<Domain::TAppointment> result;
        for (const Domain::TAppointment& a : Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1),
                 Core::TDateTime::Encode(2025, 1, 1)))
            if (!a.IsOccurrence)
                result.push_back(a);
        return result;
    }

    DavTesting::TRadicale* Radicale = nullptr;
    PimTesting::TPimTestStore Store;
    std::shared_ptr<TOneAccount> Accounts;
    std::shared_ptr<Testing::TMemoryVault> Vault;
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::shared_ptr<TSqliteContactRepository> Contacts;
    std::shared_ptr<TSqliteTaskRepository> Tasks;
    std::unique_ptr<TDavSynchronizer> Sync;
};

TEST_F(DavSynchronizerTest, FullThenIncrementalReadAndWriteBackThatKeepsServerData)
{
    Sync->SynchronizeAccount(Accounts->Account.Id);
    EXPECT_EQ(Sync->LastError(), "");
    // Series master, its changed occurrence, the second event, the task and the contact.
    EXPECT_EQ(Sync->LastImportedCount(), 5);

    const nlohmann::json state = State();
    for (const char* collection : {"/max/work/", "/max/plain/", "/max/people/"})
        EXPECT_TRUE(state.contains(Url(collection)) && !state[Url(collection)].get<std::string>().empty()) << collection;

    const std::vector<Domain::TAppointment> stored = Stored();
    Domain::TAppointment master;
    ASSERT_TRUE(Calendar->TryGetAppointment(
        Core::StableEntityId("caldav-event:" + Accounts->Account.Id, Url("/max/work/series.ics")), master));
    EXPECT_EQ(master.Subject, "Jour fixe");
    EXPECT_EQ(master.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(master.StartTimeZone, "W. Europe Standard Time");
    EXPECT_FALSE(master.ChangeKey.empty());
    EXPECT_TRUE(std::any_of(stored.begin(), stored.end(), [](auto& a) { return a.Subject == "Verschoben"; }));

    std::vector<Domain::TContact> contacts = Contacts->GetContacts("");
    ASSERT_EQ(contacts.size(), 1u);
    Domain::TContact contact = contacts[0];
    EXPECT_EQ(contact.Company, "Alt AG");
    contact.Company = "Neu GmbH";
    Contacts->SaveContact(contact);
    std::vector<Domain::TMailTask> tasks = Tasks->GetTasks(true);
    ASSERT_EQ(tasks.size(), 1u);
    Domain::TMailTask task = tasks[0];
    task.Subject = "Erledigen";
    Tasks->SaveTask(task);
    ASSERT_EQ(Operations->GetPending(Accounts->Account.Id).size(), 2u);

    // The server deletes one event meanwhile; the second run reads only the change.
    Radicale->Send(DavSyncUserName, DavSyncPassword, "DELETE", "/max/work/broken.ics");
    Sync->SynchronizeAccount(Accounts->Account.Id);
    EXPECT_EQ(Sync->LastImportedCount(), 0);
    EXPECT_TRUE(Operations->GetPending(Accounts->Account.Id).empty());
    for (const Domain::TAppointment& a : Stored())
        EXPECT_NE(a.Subject, "Kaputt");

    // The server's texts keep what this program does not map.
    const THttpResponse card = Radicale->Send(DavSyncUserName, DavSyncPassword, "GET", "/max/people/card.vcf");
    for (const char* kept : {"UID:card-1", "TEL;TYPE=HOME:+49 30 3", "BDAY:1980-05-17", "ADR;TYPE=HOME:", "ORG:Neu GmbH"})
        EXPECT_THAT(card.Body, HasSubstr(kept)) << card.Body;
    const THttpResponse todo = Radicale->Send(DavSyncUserName, DavSyncPassword, "GET", "/max/plain/task.ics");
    for (const char* kept : {"UID:their-task", "PRIORITY:1", "SUMMARY:Erledigen"})
        EXPECT_THAT(todo.Body, HasSubstr(kept)) << todo.Body;
}

TEST_F(DavSynchronizerTest, RefusedTokenGivesAFullReadAndStaleTagsAConflict)
{
    Sync->SynchronizeAccount(Accounts->Account.Id);
    // A local contact of another collection and one of this address book the server lacks.
    Domain::TContact elsewhere;
    elsewhere.Id = Core::NewEntityId();
    elsewhere.AccountId = Accounts->Account.Id;
    elsewhere.DisplayName = "Anderswo";
    elsewhere.ServerId = Url("/max/other-book/x.vcf");
    Contacts->SaveSynchronizedContact(elsewhere);
    Domain::TContact gone = elsewhere;
    gone.Id = Core::NewEntityId();
    gone.DisplayName = "Weg";
    gone.ServerId = Url("/max/people/gone.vcf");
    Contacts->SaveSynchronizedContact(gone);

    nlohmann::json state = State();
    state[Url("/max/people/")] = "http://radicale.org/ns/sync/0000000000000000000000000000000000000000000000000000000000000000";
    Accounts->Settings.DavSyncState = state.dump();
    Sync->SynchronizeAccount(Accounts->Account.Id);
    EXPECT_EQ(Sync->LastError(), "");
    // The full read removed only the missing contact of the address book it read.
    std::vector<std::string> names;
    for (const Domain::TContact& c : Contacts->GetContacts(""))
        names.push_back(c.DisplayName);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string> {"Anderswo", "Erika Mustermann"}));
    EXPECT_NE(State()[Url("/max/people/")], state[Url("/max/people/")]);

    // A stale entity tag: the upload must not overwrite the server's copy.
    state = State();
    state["resources"][Url("/max/people/card.vcf")]["etag"] = "\"stale\"";
    Accounts->Settings.DavSyncState = state.dump();
    Domain::TContact contact;
    ASSERT_TRUE(Contacts->TryGetContact(ParseDavContact(Accounts->Account.Id, Url("/max/people/card.vcf"), CardText).Id, contact));
    contact.Company = "Lokal geändert";
    Contacts->SaveContact(contact);
    ASSERT_EQ(Operations->GetPending(Accounts->Account.Id).size(), 1u);
    Sync->SynchronizeAccount(Accounts->Account.Id);
    EXPECT_EQ(Sync->LastError(), "");
    ASSERT_EQ(Sync->LastConflicts().size(), 1u);
    EXPECT_EQ(Sync->LastConflicts()[0], Url("/max/people/card.vcf"));
    const std::vector<Domain::TPimOperation> pending = Operations->GetPending(Accounts->Account.Id);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_THAT(pending[0].LastError, HasSubstr("Konflikt"));
    const THttpResponse card = Radicale->Send(DavSyncUserName, DavSyncPassword, "GET", "/max/people/card.vcf");
    EXPECT_THAT(card.Body, HasSubstr("ORG:Alt AG"));
}

TEST_F(DavSynchronizerTest, AMissingPasswordFailsTheRunAndCancelIsFinal)
{
    Vault->DeleteSecret("dav-key");
    EXPECT_THROW(Sync->SynchronizeAccount(Accounts->Account.Id), Core::EInvalidOperation);
    EXPECT_EQ(Sync->LastError(), "Das DAV-Kennwort fehlt.");
    Vault->StoreSecret("dav-key", DavSyncPassword);
    Sync->Cancel();
    EXPECT_THROW(Sync->SynchronizeAccount(Accounts->Account.Id), Core::EAbort);
    EXPECT_EQ(Sync->LastError(), "Die DAV-Anfrage wurde abgebrochen.");
}

}
}
