// The DAV synchronizer over the real PIM and account store against Radicale and Xandikos
// (DavPeers.h), with user "max" whose collections only these tests touch. The account is
// an IMAP account with CalDAV and CardDAV URLs, as in use.

#include "Infrastructure/Dav/DavSynchronizer.h"

#include "Core/Base64.h"

#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Dav/DavClient.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarWriter.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "../Net/MemoryVault.h"
#include "../Pim/PimTestStore.h"
#include "DavPeers.h"

#include <gmock/gmock.h>
#include <filesystem>
#include <unistd.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using DavTesting::DavSyncPassword;
using DavTesting::DavSyncUserName;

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

const char* const AllDayText = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VEVENT\r\nUID:allday-1\r\n"
                               "DTSTAMP:20240101T000000Z\r\nDTSTART;VALUE=DATE:20240701\r\nDTEND;VALUE=DATE:20240702\r\n"
                               "SUMMARY:Sommerfest\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const char* const FriendText = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:friend-1\r\nFN:Freund\r\nN:;Freund;;;\r\nEND:VCARD\r\n";

class DavSynchronizerTest : public ::testing::TestWithParam<DavTesting::TDavServer> {
protected:
    void SetUp() override
    {
        Peer = &DavTesting::SharedDavPeer(GetParam());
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
        settings.CardDavUrl = settings.CalDavUrl;
        settings.DavUser = DavSyncUserName;
        settings.CredentialKey = "dav-key";
        Accounts->SaveAccount(Account, settings);
        Vault = std::make_shared<Testing::TMemoryVault>();
        Vault->StoreSecret("dav-key", DavSyncPassword);
        Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
        Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
        Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
        Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar, Contacts, Tasks, Operations);
        // The server starts with a series, two more events, a task and a contact.
        Put("work", "series.ics", SeriesText, "text/calendar");
        Put("work", "broken.ics", BrokenText, "text/calendar");
        Put("work", "allday.ics", AllDayText, "text/calendar");
        Put("plain", "task.ics", TodoText, "text/calendar");
        Put("people", "card.vcf", CardText, "text/vcard");
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            for (const char* collection : {"work", "plain", "people", "friends"})
                Peer->Clear(DavSyncUserName, DavSyncPassword, collection);
    }
    std::string Path(const std::string& ACollection, const std::string& AName = {}) const
    {
        return Peer->CollectionPath(DavSyncUserName, ACollection) + AName;
    }
    void Put(const std::string& ACollection, const std::string& AName, const std::string& AText, const std::string& AType)
    {
        const THttpResponse response
            = Peer->Send(DavSyncUserName, DavSyncPassword, "PUT", Path(ACollection, AName), AText, AType);
        ASSERT_TRUE(response.IsSuccess()) << response.StatusCode << " " << response.Body;
    }
    std::string Get(const std::string& ACollection, const std::string& AName)
    {
        const THttpResponse response = Peer->Send(DavSyncUserName, DavSyncPassword, "GET", Path(ACollection, AName));
        EXPECT_EQ(response.StatusCode, 200) << Path(ACollection, AName);
        return response.Body;
    }
    std::string Url(const std::string& ACollection, const std::string& AName = {}) const
    {
        return Peer->Base() + Path(ACollection, AName);
    }
    void Run()
    {
        Sync->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Sync->LastError(), "");
    }
    Domain::TMailAccountSettings Settings()
    {
        Domain::TMailAccountSettings settings;
        EXPECT_TRUE(Accounts->TryGetSettings(Account.Id, settings));
        return settings;
    }
    nlohmann::json State() { return nlohmann::json::parse(Settings().DavSyncState); }
    void SetState(const nlohmann::json& AState)
    {
        Domain::TMailAccountSettings settings = Settings();
        settings.DavSyncState = AState.dump();
        Accounts->SaveAccount(Account, settings);
    }
    std::vector<Domain::TAppointment> Stored()
    {
        std::vector<Domain::TAppointment> result;
        for (const Domain::TAppointment& a : Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1),
                 Core::TDateTime::Encode(2025, 1, 1)))
            if (!a.IsOccurrence)
                result.push_back(a);
        return result;
    }
    Domain::TContact StoredContact(const std::string& AUrl)
    {
        for (const Domain::TContact& c : Contacts->GetContacts(""))
            if (c.ServerId == AUrl)
                return c;
        ADD_FAILURE() << "no contact " << AUrl;
        return {};
    }
    std::vector<std::string> ContactNames()
    {
        std::vector<std::string> names;
        for (const Domain::TContact& c : Contacts->GetContacts(""))
            names.push_back(c.DisplayName);
        std::sort(names.begin(), names.end());
        return names;
    }
    // A weekly series made here in the calendar "work" (read by a first run): Thursdays at
    // 10:00 in Berlin from 7 January 2027, stored with its change queued.
    Domain::TAppointment SaveWeeklyBerlinSeries(const std::string& ASubject,
        const std::function<void(Domain::TAppointment&)>& AChange = {})
    {
        Domain::TMailCalendar work;
        for (const Domain::TMailCalendar& each : Calendar->GetCalendars())
            if (Core::AsciiStartsWithIgnoreCase(each.ServerId, Url("work")))
                work = each;
        EXPECT_FALSE(work.Id.empty());
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = work.Id;
        a.SeriesMasterId = a.Id;
        a.Subject = ASubject;
        // Thursday 7 January 2027, 10:00 CET.
        a.StartUtc = Core::TDateTime::Encode(2027, 1, 7, 9, 0, 0);
        a.EndUtc = Core::TDateTime::Encode(2027, 1, 7, 10, 0, 0);
        a.StartTimeZone = "W. Europe Standard Time";
        a.EndTimeZone = a.StartTimeZone;
        a.Recurrence = Domain::rkWeekly;
        a.RecurrenceDaysOfWeek = "Thursday";
        if (AChange)
            AChange(a);
        Calendar->SaveAppointment(a);
        return a;
    }
    // A sync token in the server's own form that it never gave out.
    std::string UnknownToken() const
    {
        return GetParam() == DavTesting::dsRadicale ? "http://radicale.org/ns/sync/" + std::string(64, '0')
                                                    : std::string(40, '0');
    }

    DavTesting::TDavPeer* Peer = nullptr;
    PimTesting::TPimTestStore Store;
    Domain::TMailAccount Account;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<Testing::TMemoryVault> Vault;
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::shared_ptr<TSqliteContactRepository> Contacts;
    std::shared_ptr<TSqliteTaskRepository> Tasks;
    std::unique_ptr<TDavSynchronizer> Sync;
};

// A card's photo is written to the profile up to the cap; a larger one is left out
// with a warning, and the contact itself is kept.
TEST_P(DavSynchronizerTest, ContactPhotosBeyondTheCapAreNotWritten)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path()
        / ("velmora-dav-photos-" + std::to_string(::getpid()) + "-" + std::to_string(static_cast<int>(GetParam())));
    std::filesystem::remove_all(root);
    TDavSynchronizer sync(Accounts, Vault, Calendar, Contacts, Tasks, Operations, [&](const Core::TEntityId&) { return root.string(); });
    const auto card = [](const std::string& AUid, const std::string& APicture) {
        return "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + AUid + "\r\nFN:" + AUid + "\r\nN:;" + AUid + ";;;\r\nPHOTO;ENCODING=b;TYPE=PNG:"
            + Core::Base64Encode(APicture) + "\r\nEND:VCARD\r\n";
    };
    const std::string png = "\x89PNG\r\n\x1A\n";
    Put("people", "small.vcf", card("klein", png + std::string(1000, 'x')), "text/vcard");
    Put("people", "large.vcf", card("gross", png + std::string(DavMaxContactPhotoBytes, 'x')), "text/vcard");
    sync.SynchronizeAccount(Account.Id);
    EXPECT_EQ(sync.LastError(), "");
    const Domain::TContact small = StoredContact(Url("people", "small.vcf"));
    EXPECT_FALSE(small.PhotoPath.empty());
    const Domain::TContact large = StoredContact(Url("people", "large.vcf"));
    EXPECT_EQ(large.DisplayName, "gross");
    EXPECT_EQ(large.PhotoPath, "");
    bool warned = false;
    for (const std::string& warning : sync.LastWarnings())
        warned = warned || (warning.find("large.vcf") != std::string::npos && warning.find("Kontaktfoto") != std::string::npos);
    EXPECT_TRUE(warned);
    std::filesystem::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Servers, DavSynchronizerTest,
    ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

TEST_P(DavSynchronizerTest, FullThenIncrementalReadAndWriteBackThatKeepsServerData)
{
    Run();
    // Series master, its changed occurrence, two more events, the task and the contact.
    EXPECT_EQ(Sync->LastImportedCount(), 6);
    const nlohmann::json state = State();
    for (const char* collection : {"work", "plain", "people"})
        EXPECT_TRUE(state.contains(Url(collection)) && !state[Url(collection)].get<std::string>().empty()) << collection;
    // Only entity tags are kept per resource, never the texts.
    ASSERT_TRUE(state["resources"].is_object());
    EXPECT_EQ(state["resources"].size(), 5u);
    for (const auto& [url, tag] : state["resources"].items())
        EXPECT_TRUE(tag.is_string() && !tag.get<std::string>().empty()) << url;

    const std::vector<Domain::TAppointment> stored = Stored();
    Domain::TAppointment master;
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::StableEntityId("caldav-event:" + Account.Id, Url("work", "series.ics")), master));
    EXPECT_EQ(master.Subject, "Jour fixe");
    EXPECT_EQ(master.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(master.StartTimeZone, "W. Europe Standard Time");
    EXPECT_EQ(master.StartUtc, Core::TDateTime::Encode(2024, 3, 11, 8, 0, 0));
    EXPECT_FALSE(master.ChangeKey.empty());
    const auto moved = std::find_if(stored.begin(), stored.end(), [](auto& a) { return a.Subject == "Verschoben"; });
    ASSERT_NE(moved, stored.end());
    // The changed occurrence is an exception of the series.
    EXPECT_THAT(master.RecurrenceExceptions, HasSubstr("2024-03-18T08:00:00.000Z"));
    EXPECT_EQ(moved->StartUtc, Core::TDateTime::Encode(2024, 3, 18, 10, 0, 0));
    const auto allDay = std::find_if(stored.begin(), stored.end(), [](auto& a) { return a.Subject == "Sommerfest"; });
    ASSERT_NE(allDay, stored.end());
    EXPECT_TRUE(allDay->IsAllDay);
    EXPECT_EQ(allDay->StartUtc, Core::TDateTime::Encode(2024, 7, 1));

    // Local changes: the contact and the task change, a contact and a task are new.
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
    Domain::TContact fresh;
    fresh.Id = Core::NewEntityId();
    fresh.AccountId = Account.Id;
    fresh.DisplayName = "Neue Person";
    fresh.GivenName = "Neue";
    fresh.Surname = "Person";
    fresh.Email1 = "neu@example.test";
    fresh.Notes = "Zeile 1\nZeile 2, mit Komma; und Semikolon";
    Contacts->SaveContact(fresh);
    Domain::TMailTask newTask;
    newTask.Id = Core::NewEntityId();
    newTask.AccountId = Account.Id;
    newTask.Subject = "Neue Aufgabe";
    newTask.DueUtc = Core::TDateTime::Encode(2024, 5, 2, 12, 0, 0);
    Tasks->SaveTask(newTask);
    ASSERT_EQ(Operations->GetPending(Account.Id).size(), 4u);

    // The server deletes one event meanwhile; the second run reads only the change.
    Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path("work", "broken.ics"));
    Run();
    EXPECT_EQ(Sync->LastImportedCount(), 0);
    EXPECT_TRUE(Sync->LastConflicts().empty());
    for (const Domain::TPimOperation& operation : Operations->GetPending(Account.Id))
        ADD_FAILURE() << operation.ServerId << ": " << operation.LastError;
    for (const Domain::TAppointment& a : Stored())
        EXPECT_NE(a.Subject, "Kaputt");
    EXPECT_FALSE(State()["resources"].contains(Url("work", "broken.ics")));

    // The server's texts keep what this program does not map; the new objects were accepted.
    const std::string card = Get("people", "card.vcf");
    for (const char* kept : {"UID:card-1", "TEL;TYPE=HOME:+49 30 3", "BDAY:1980-05-17", "ADR;TYPE=HOME:", "ORG:Neu GmbH"})
        EXPECT_THAT(card, HasSubstr(kept)) << card;
    const std::string todo = Get("plain", "task.ics");
    for (const char* kept : {"UID:their-task", "PRIORITY:1", "SUMMARY:Erledigen"})
        EXPECT_THAT(todo, HasSubstr(kept)) << todo;
    // New items go to the first collection the server lists, under their own ids.
    Domain::TContact freshStored;
    ASSERT_TRUE(Contacts->TryGetContact(fresh.Id, freshStored));
    EXPECT_TRUE(freshStored.ServerId.ends_with("/" + fresh.Id + ".vcf")) << freshStored.ServerId;
    Domain::TMailTask newStored;
    ASSERT_TRUE(Tasks->TryGetTask(newTask.Id, newStored));
    EXPECT_TRUE(newStored.ServerId.ends_with("/" + newTask.Id + ".ics")) << newStored.ServerId;
    auto getUrl = [&](const std::string& AUrl) {
        const THttpResponse response
            = Peer->Send(DavSyncUserName, DavSyncPassword, "GET", AUrl.substr(Peer->Base().size()));
        EXPECT_EQ(response.StatusCode, 200) << AUrl;
        return response.Body;
    };
    const Domain::TContact uploaded = ParseDavContact(Account.Id, "x", getUrl(freshStored.ServerId));
    EXPECT_EQ(uploaded.DisplayName, "Neue Person");
    EXPECT_EQ(uploaded.Email1, "neu@example.test");
    EXPECT_EQ(uploaded.Notes, "Zeile 1\r\nZeile 2, mit Komma; und Semikolon");
    EXPECT_THAT(getUrl(newStored.ServerId), HasSubstr("SUMMARY:Neue Aufgabe"));

    // The third run reads the uploads back into the same local items.
    Run();
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Erika Mustermann", "Neue Person"}));
    EXPECT_EQ(Tasks->GetTasks(true).size(), 2u);
    Domain::TMailTask readBack;
    ASSERT_TRUE(Tasks->TryGetTask(newTask.Id, readBack));
    EXPECT_EQ(readBack.DueUtc, newTask.DueUtc);
    EXPECT_EQ(readBack.ServerId, newStored.ServerId);
}

TEST_P(DavSynchronizerTest, RefusedTokenGivesAFullReadAndChangesOnBothSidesAConflict)
{
    Put("friends", "friend.vcf", FriendText, "text/vcard");
    Run();
    // Local contacts the server does not have: one in another address book, one in the
    // address book read in full below, one in a book the server does not list; and a
    // calendar the server does not list, with an appointment.
    auto local = [&](const std::string& AName, const std::string& AUrl) {
        Domain::TContact c;
        c.Id = Core::NewEntityId();
        c.AccountId = Account.Id;
        c.DisplayName = AName;
        c.ServerId = AUrl;
        Contacts->SaveSynchronizedContact(c);
    };
    local("Anderswo", Url("friends", "x.vcf"));
    local("Weg", Url("people", "gone.vcf"));
    auto sibling = [&](const std::string& ACollection, const std::string& AName) {
        std::string url = Url(ACollection);
        return url.replace(url.rfind(ACollection + "/"), ACollection.size(), AName);
    };
    local("Verschwunden", sibling("people", "old-book") + "y.vcf");
    Domain::TMailCalendar old;
    old.AccountId = Account.Id;
    old.ServerId = sibling("work", "old-calendar");
    old.Id = Core::StableEntityId("caldav-calendar:" + Account.Id, old.ServerId);
    old.DisplayName = "Alt";
    Calendar->SaveCalendar(old);
    Domain::TAppointment oldEvent;
    oldEvent.Id = Core::NewEntityId();
    oldEvent.CalendarId = old.Id;
    oldEvent.ServerId = old.ServerId + "e.ics";
    oldEvent.Subject = "Altlast";
    oldEvent.StartUtc = Core::TDateTime::Encode(2024, 3, 1, 9, 0, 0);
    oldEvent.EndUtc = Core::TDateTime::Encode(2024, 3, 1, 10, 0, 0);
    Calendar->SaveSynchronizedAppointment(oldEvent);
    nlohmann::json state = State();
    state[old.ServerId] = "token-of-a-gone-calendar";
    state[Url("people")] = UnknownToken();
    SetState(state);

    Run();
    // The full read removed only the missing contact of the address book it read. The
    // book and the calendar the server does not list stay with their items, token and
    // tags: a listing that leaves them out is no proof that they are gone.
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Anderswo", "Erika Mustermann", "Freund", "Verschwunden"}));
    Domain::TMailCalendar found;
    EXPECT_TRUE(Calendar->TryGetCalendar(old.Id, found));
    const std::vector<Domain::TAppointment> kept = Stored();
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](auto& a) { return a.Subject == "Altlast"; }), 1);
    state = State();
    EXPECT_EQ(state.value(old.ServerId, ""), "token-of-a-gone-calendar");
    ASSERT_TRUE(state.contains(Url("people")));
    EXPECT_NE(state[Url("people")], UnknownToken());

    // The contact changes on the server and locally: the read keeps the local copy, the
    // upload meets the server's change, nothing is overwritten, the conflict is recorded
    // and the server's version read back.
    const std::string cardUrl = Url("people", "card.vcf");
    std::string changed = CardText;
    changed.replace(changed.find("ORG:Alt AG"), 10, "ORG:Server AG");
    Put("people", "card.vcf", changed, "text/vcard");
    Domain::TContact contact = StoredContact(cardUrl);
    contact.Company = "Lokal geändert";
    Contacts->SaveContact(contact);
    ASSERT_EQ(Operations->GetPending(Account.Id).size(), 1u);
    Run();
    ASSERT_EQ(Sync->LastConflicts().size(), 1u);
    EXPECT_EQ(Sync->LastConflicts()[0], cardUrl);
    const std::vector<Domain::TPimOperation> pending = Operations->GetPending(Account.Id);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_THAT(pending[0].LastError, HasSubstr("Konflikt"));
    // The user learns which change of which item was not taken, with its value.
    ASSERT_EQ(Sync->LastConflictTexts().size(), 1u);
    // By the contact's name, not its resource URL.
    EXPECT_THAT(Sync->LastConflictTexts()[0], HasSubstr("Konflikt: „Erika Mustermann“ wurde auf dem Server geändert"));
    EXPECT_THAT(Sync->LastConflictTexts()[0], Not(HasSubstr(cardUrl)));
    EXPECT_THAT(Sync->LastConflictTexts()[0], HasSubstr("Nicht übernommen: Firma „Lokal geändert“."));
    EXPECT_EQ(pending[0].LastError, Sync->LastConflictTexts()[0]);
    EXPECT_THAT(Get("people", "card.vcf"), HasSubstr("ORG:Server AG"));
    EXPECT_EQ(StoredContact(cardUrl).Company, "Server AG");
}

// A contact or task changed here while the server changed it too: the upload meets the
// server's change as a conflict and goes by what the local change was based on. What only
// the server changed is taken without a word, what only the user changed reaches the
// server, and where both changed one field the server's value holds and the notice names
// that field alone.
TEST_P(DavSynchronizerTest, AChangeOnBothSidesTakesTheServersFieldsAndKeepsTheUsers)
{
    const std::string cardUrl = Url("people", "card.vcf");
    const std::string taskUrl = Url("plain", "task.ics");
    auto storedTask = [&]() {
        for (const Domain::TMailTask& t : Tasks->GetTasks(true))
            if (t.ServerId == taskUrl)
                return t;
        ADD_FAILURE() << "no task " << taskUrl;
        return Domain::TMailTask {};
    };
    struct TCase {
        const char* Name;
        bool Contact;
        // The server's change: a line of the resource replaced.
        const char* ServerLine;
        const char* ServerChanged;
        std::function<void(Domain::TContact&, Domain::TMailTask&)> Edit;
        // What the server holds afterwards.
        std::vector<std::string> OnServer;
        // The values the notice names as not taken; empty: no conflict at all.
        std::string NotTaken;
    };
    const std::vector<TCase> cases = {
        {"contact, another field", true, "ORG:Alt AG", "ORG:Server AG",
            [](Domain::TContact& C, Domain::TMailTask&) { C.JobTitle = "Einkauf"; },
            {"ORG:Server AG", "TITLE:Einkauf", "FN:Erika Mustermann"}, ""},
        {"task, another field", false, "SUMMARY:Aufgabe", "SUMMARY:Aufgabe vom Server",
            [](Domain::TContact&, Domain::TMailTask& T) { T.Body = "Lokale Notiz"; },
            {"SUMMARY:Aufgabe vom Server", "DESCRIPTION:Lokale Notiz"}, ""},
        {"contact, the same field and another", true, "ORG:Alt AG", "ORG:Server AG",
            [](Domain::TContact& C, Domain::TMailTask&) {
                C.Company = "Lokal AG";
                C.JobTitle = "Einkauf";
            },
            {"ORG:Server AG", "TITLE:Einkauf"}, "Firma „Lokal AG“"},
        {"task, the same field and another", false, "SUMMARY:Aufgabe", "SUMMARY:Aufgabe vom Server",
            [](Domain::TContact&, Domain::TMailTask& T) {
                T.Subject = "Aufgabe lokal";
                T.Body = "Lokale Notiz";
            },
            {"SUMMARY:Aufgabe vom Server", "DESCRIPTION:Lokale Notiz"}, "Betreff „Aufgabe lokal“"},
    };
    for (const TCase& row : cases) {
        SCOPED_TRACE(row.Name);
        // Both items as the server first had them, read here; what an earlier row left
        // pending goes.
        for (const Domain::TPimOperation& each : Operations->GetPending(Account.Id))
            Operations->Complete(each.Id);
        Put("people", "card.vcf", CardText, "text/vcard");
        Put("plain", "task.ics", TodoText, "text/calendar");
        Run();
        ASSERT_TRUE(Sync->LastConflictTexts().empty());

        std::string text = row.Contact ? CardText : TodoText;
        text.replace(text.find(row.ServerLine), std::string(row.ServerLine).size(), row.ServerChanged);
        if (row.Contact)
            Put("people", "card.vcf", text, "text/vcard");
        else
            Put("plain", "task.ics", text, "text/calendar");
        Domain::TContact contact = StoredContact(cardUrl);
        Domain::TMailTask task = storedTask();
        row.Edit(contact, task);
        if (row.Contact)
            Contacts->SaveContact(contact);
        else
            Tasks->SaveTask(task);
        Run();

        const std::string onServer = row.Contact ? Get("people", "card.vcf") : Get("plain", "task.ics");
        for (const std::string& each : row.OnServer)
            EXPECT_THAT(onServer, HasSubstr(each)) << onServer;
        // The store holds what the server holds.
        if (row.Contact) {
            EXPECT_EQ(StoredContact(cardUrl).Company, "Server AG");
            EXPECT_EQ(StoredContact(cardUrl).JobTitle, "Einkauf");
        } else {
            EXPECT_EQ(storedTask().Subject, "Aufgabe vom Server");
            EXPECT_EQ(storedTask().Body, "Lokale Notiz");
        }
        if (row.NotTaken.empty()) {
            EXPECT_TRUE(Sync->LastConflicts().empty());
            EXPECT_TRUE(Sync->LastConflictTexts().empty()) << Sync->LastConflictTexts()[0];
            EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
        } else {
            ASSERT_EQ(Sync->LastConflictTexts().size(), 1u);
            EXPECT_THAT(Sync->LastConflictTexts()[0],
                ::testing::EndsWith("wurde auf dem Server geändert und nicht überschrieben. Nicht übernommen: " + row.NotTaken + "."));
            // What stays pending is based on what the store holds now: the server's next
            // change (back to the first version) is taken, not overwritten.
            if (row.Contact)
                Put("people", "card.vcf", CardText, "text/vcard");
            else
                Put("plain", "task.ics", TodoText, "text/calendar");
            Run();
            EXPECT_TRUE(Sync->LastConflictTexts().empty());
            EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
            if (row.Contact)
                EXPECT_EQ(StoredContact(cardUrl).Company, "Alt AG");
            else
                EXPECT_EQ(storedTask().Subject, "Aufgabe");
        }
    }
}

TEST_P(DavSynchronizerTest, AppointmentWriteBackKeepsSeriesZonesAndAllDayDates)
{
    Run();
    TDavClient client(DavSyncUserName, DavSyncPassword, "");
    Domain::TAppointment master;
    ASSERT_TRUE(Calendar->TryGetAppointment(Core::StableEntityId("caldav-event:" + Account.Id, Url("work", "series.ics")), master));
    master.Subject = "Jour fixe, neu";
    const TDavResource current = client.GetResource(master.ServerId);
    client.PutResource(master.ServerId, MergeDavAppointment(current.Data, master), current.ETag, dkCalendar);
    const std::string written = Get("work", "series.ics");
    EXPECT_THAT(written, HasSubstr("SUMMARY:Jour fixe\\, neu"));
    EXPECT_THAT(written, HasSubstr("DTSTART;TZID=Europe/Berlin:20240311T090000"));
    EXPECT_THAT(written, HasSubstr("RRULE:FREQ=WEEKLY;COUNT=5"));
    const TDavCalendarData back = ParseDavCalendarResource(Account.Id, master.CalendarId, master.ServerId, written);
    ASSERT_EQ(back.Appointments.size(), 2u);
    EXPECT_EQ(back.Appointments[0].StartUtc, master.StartUtc);
    EXPECT_EQ(back.Appointments[0].Recurrence, Domain::rkWeekly);
    EXPECT_EQ(back.Appointments[1].Subject, "Verschoben");

    // A new all-day appointment keeps its date on the server and when read back.
    Domain::TAppointment day;
    day.Id = Core::NewEntityId();
    day.Subject = "Betriebsausflug";
    day.IsAllDay = true;
    day.StartUtc = Core::TDateTime::Encode(2024, 9, 6);
    day.EndUtc = Core::TDateTime::Encode(2024, 9, 7);
    client.PutResource(Url("work", "day.ics"), BuildICalendarAppointment(day), "", dkCalendar);
    const std::string dayText = Get("work", "day.ics");
    EXPECT_THAT(dayText, HasSubstr("DTSTART;VALUE=DATE:20240906"));
    const TDavCalendarData dayBack = ParseDavCalendarResource(Account.Id, "cal", Url("work", "day.ics"), dayText);
    ASSERT_EQ(dayBack.Appointments.size(), 1u);
    EXPECT_TRUE(dayBack.Appointments[0].IsAllDay);
    EXPECT_EQ(dayBack.Appointments[0].StartUtc, day.StartUtc);
}

TEST_P(DavSynchronizerTest, AMissingPasswordFailsTheRunAndCancelIsFinal)
{
    Vault->DeleteSecret("dav-key");
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EInvalidOperation);
    EXPECT_EQ(Sync->LastError(), "Das DAV-Kennwort fehlt.");
    Vault->StoreSecret("dav-key", DavSyncPassword);
    Sync->Cancel();
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EAbort);
    EXPECT_EQ(Sync->LastError(), "Die DAV-Anfrage wurde abgebrochen.");
}

}
}

namespace Velmora::Infrastructure {
namespace {

// An upload the server refuses (a card in another user's address book) is reported by
// the run and stays pending; it is not taken for done.
TEST_P(DavSynchronizerTest, ARefusedUploadIsReportedAndStaysPending)
{
    Run();
    Domain::TContact fresh;
    fresh.Id = Core::NewEntityId();
    fresh.AccountId = Account.Id;
    fresh.DisplayName = "Nicht meins";
    fresh.ServerId = Peer->Base() + Peer->CollectionPath(DavTesting::DavUserName, "people") + "fremd.vcf";
    Contacts->SaveContact(fresh);
    ASSERT_EQ(Operations->GetPending(Account.Id).size(), 1u);
    Run();
    const std::vector<Domain::TPimOperation> pending = Operations->GetPending(Account.Id);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_FALSE(pending[0].LastError.empty());
    ASSERT_EQ(Sync->LastConflictTexts().size(), 1u);
    EXPECT_THAT(Sync->LastConflictTexts()[0], HasSubstr("„Nicht meins“ konnte nicht hochgeladen werden: "));
    EXPECT_THAT(Sync->LastConflictTexts()[0], HasSubstr(pending[0].LastError));
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A calendar the server no longer lists when the run reads it (here it goes just before
// its turn) fails that collection only: the other calendar's task and the address book's
// contact arrive, and the run reports the calendar's failure instead of success.
TEST_P(DavSynchronizerTest, OneCollectionThatFailsLeavesTheOthersToBeRead)
{
    bool removed = false;
    Sync->Progress = [&](const std::string& AText, int64_t, int64_t) {
        if (!removed && AText.starts_with("„Arbeit“ ")) {
            removed = true;
            Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path("work"));
        }
    };
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EInvalidOperation);
    ASSERT_TRUE(removed);
    const std::string error = Sync->LastError();
    // The calendar comes back for the tests after this one.
    Peer->Send(DavSyncUserName, DavSyncPassword, "MKCALENDAR", Path("work"),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>Arbeit"
        "</d:displayname></d:prop></d:set></c:mkcalendar>");
    EXPECT_TRUE(error.starts_with("„Arbeit“: ")) << error;
    bool task = false;
    for (const Domain::TMailTask& each : Tasks->GetTasks(true))
        task = task || each.ServerId == Url("plain", "task.ics");
    EXPECT_TRUE(task);
    bool contact = false;
    for (const Domain::TContact& each : Contacts->GetContacts(""))
        contact = contact || each.ServerId == Url("people", "card.vcf");
    EXPECT_TRUE(contact);
}


// A new account has a default calendar of its own before the server is read (the account
// dialog makes it). The first run gives that calendar, under the same id, to the first
// collection the server lists, so the sidebar shows and selects a calendar on the server;
// later runs keep it, and no second default appears.
TEST_P(DavSynchronizerTest, TheServersCalendarBecomesTheAccountsDefaultCalendar)
{
    Accounts->EnsureDefaultCalendar(Account.Id);
    const Core::TEntityId placeholder = Calendar->GetDefaultCalendarIdForAccount(Account.Id);
    ASSERT_FALSE(placeholder.empty());
    auto defaults = [&] {
        std::vector<Domain::TMailCalendar> result;
        for (const Domain::TMailCalendar& each : Calendar->GetCalendars())
            if (each.AccountId == Account.Id && each.IsDefault)
                result.push_back(each);
        return result;
    };
    for (int run = 0; run < 2; ++run) {
        Run();
        const std::vector<Domain::TMailCalendar> found = defaults();
        ASSERT_EQ(found.size(), 1u) << "run " << run;
        EXPECT_EQ(found[0].Id, placeholder) << "run " << run;
        EXPECT_TRUE(found[0].ServerId == Url("work") || found[0].ServerId == Url("plain")) << found[0].ServerId;
        EXPECT_EQ(Calendar->GetDefaultCalendarIdForAccount(Account.Id), placeholder);
    }
    // The collections that are not the default stay ordinary calendars of the account.
    size_t servers = 0;
    for (const Domain::TMailCalendar& each : Calendar->GetCalendars())
        if (each.AccountId == Account.Id) {
            EXPECT_FALSE(each.ServerId.empty()) << each.DisplayName;
            ++servers;
        }
    EXPECT_EQ(servers, 2u);
}

// Without a calendar of its own (an account stored without the dialog) the first
// collection is the default all the same.
TEST_P(DavSynchronizerTest, WithoutALocalCalendarTheFirstCollectionIsTheDefault)
{
    Run();
    Run();
    std::vector<std::string> defaults;
    for (const Domain::TMailCalendar& each : Calendar->GetCalendars())
        if (each.AccountId == Account.Id && each.IsDefault)
            defaults.push_back(each.ServerId);
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_TRUE(defaults[0] == Url("work") || defaults[0] == Url("plain")) << defaults[0];
}


// The account test reads each configured URL on its own: a wrong one is reported with the
// server's answer while the other still lists its collections; a refused password fails
// both, each with its own line.
TEST_P(DavSynchronizerTest, TheAccountTestListsTheCollectionsOfEachUrl)
{
    const std::string root = Peer->Base() + Peer->RootPath(DavSyncUserName);
    const struct {
        const char* Name;
        std::string CalDav;
        std::string CardDav;
        std::string Password;
        bool CalendarsOk;
        bool BooksOk;
    } cases[] = {
        { "both right", root, root, DavSyncPassword, true, true },
        { "a calendar URL that is not there", Peer->Base() + "/nobody-here/", root, DavSyncPassword, false, true },
        { "a refused password", root, root, "falsch", false, false },
    };
    for (const auto& each : cases) {
        Domain::TMailAccountSettings settings = Settings();
        settings.CalDavUrl = each.CalDav;
        settings.CardDavUrl = each.CardDav;
        Accounts->SaveAccount(Account, settings);
        Vault->StoreSecret("dav-key", each.Password);
        const std::vector<TDavUrlCheck> checks = Sync->TestConnection(Account.Id);
        ASSERT_EQ(checks.size(), 2u) << each.Name;
        EXPECT_TRUE(checks[0].Calendars) << each.Name;
        EXPECT_EQ(checks[0].Url, each.CalDav) << each.Name;
        EXPECT_FALSE(checks[1].Calendars) << each.Name;
        EXPECT_EQ(checks[0].Error.empty(), each.CalendarsOk) << each.Name << ": " << checks[0].Error;
        EXPECT_EQ(checks[1].Error.empty(), each.BooksOk) << each.Name << ": " << checks[1].Error;
        EXPECT_EQ(checks[0].CollectionCount, each.CalendarsOk ? 2 : 0) << each.Name;
        EXPECT_EQ(checks[1].CollectionCount, each.BooksOk ? 2 : 0) << each.Name;
    }
    // Only a CardDAV URL: one line.
    Domain::TMailAccountSettings settings = Settings();
    settings.CalDavUrl.clear();
    Accounts->SaveAccount(Account, settings);
    Vault->StoreSecret("dav-key", DavSyncPassword);
    const std::vector<TDavUrlCheck> checks = Sync->TestConnection(Account.Id);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_FALSE(checks[0].Calendars);
    EXPECT_EQ(checks[0].Error, "");
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A new task whose upload reached the server while its answer never came (the run was
// cancelled or broke off mid-request) has no server id yet, and its change stays queued.
// The next run reads the server's copy: that is the same task, never a second record,
// and its upload is no conflict; a change made since goes up as a change of that copy.
TEST_P(DavSynchronizerTest, ATaskWhoseUploadAnswerNeverCameStaysOneTaskWithoutConflict)
{
    struct TCase {
        const char* Name;
        const char* LaterSubject;
    };
    for (const TCase& c : {TCase {"unchanged", nullptr}, TCase {"changed since", "Steuerbescheid prüfen"}}) {
        SCOPED_TRACE(c.Name);
        Run();
        Domain::TMailTask task;
        task.Id = Core::NewEntityId();
        task.AccountId = Account.Id;
        task.Subject = "Steuerbescheid";
        task.Body = "Zeile 1\nZeile 2";
        Tasks->SaveTask(task);
        Run();
        Domain::TMailTask stored;
        ASSERT_TRUE(Tasks->TryGetTask(task.Id, stored));
        const std::string url = stored.ServerId;
        ASSERT_FALSE(url.empty());
        const size_t before = Tasks->GetTasks(true).size();

        // As though the answer to that upload had been lost.
        stored.ServerId.clear();
        if (c.LaterSubject)
            stored.Subject = c.LaterSubject;
        Tasks->SaveTask(stored);
        nlohmann::json state = State();
        state["resources"].erase(url);
        SetState(state);
        ASSERT_EQ(Operations->GetPending(Account.Id).size(), 1u);

        Run();
        EXPECT_TRUE(Sync->LastConflictTexts().empty()) << Sync->LastConflictTexts()[0];
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
        EXPECT_EQ(Tasks->GetTasks(true).size(), before);
        Domain::TMailTask after;
        ASSERT_TRUE(Tasks->TryGetTask(task.Id, after));
        EXPECT_EQ(after.ServerId, url);
        const std::string subject = c.LaterSubject ? c.LaterSubject : "Steuerbescheid";
        EXPECT_EQ(after.Subject, subject);
        const THttpResponse server = Peer->Send(DavSyncUserName, DavSyncPassword, "GET", url.substr(Peer->Base().size()));
        ASSERT_EQ(server.StatusCode, 200);
        EXPECT_EQ(ParseDavCalendarResource(Account.Id, "x", url, server.Body).Tasks.at(0).Subject, subject) << server.Body;

        // The next run reads it into the same record again.
        Run();
        EXPECT_EQ(Tasks->GetTasks(true).size(), before);
        EXPECT_TRUE(Sync->LastConflictTexts().empty());
        Tasks->DeleteSynchronizedTask(task.Id);
        Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", url.substr(Peer->Base().size()));
    }
}

// Another run uploads the same new task while this one has read the server and not yet
// uploaded: this run's create meets the server's copy (412), which holds the task's own
// values under its UID. That is no conflict, and the task stays one record.
TEST_P(DavSynchronizerTest, ANewTaskThatAnotherRunUploadedMeanwhileIsNoConflict)
{
    Run();
    Domain::TMailTask first;
    first.Id = Core::NewEntityId();
    first.AccountId = Account.Id;
    first.Subject = "Erste";
    Tasks->SaveTask(first);
    Run();
    Domain::TMailTask firstStored;
    ASSERT_TRUE(Tasks->TryGetTask(first.Id, firstStored));
    for (const Domain::TPimOperation& operation : Operations->GetPending(Account.Id))
        ADD_FAILURE() << operation.ServerId << ": " << operation.LastError;
    for (const std::string& text : Sync->LastConflictTexts())
        ADD_FAILURE() << text;
    ASSERT_FALSE(firstStored.ServerId.empty());
    const std::string folder = firstStored.ServerId.substr(0, firstStored.ServerId.rfind('/') + 1);

    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.AccountId = Account.Id;
    task.Subject = "Steuerbescheid";
    task.Body = "Bis Freitag, bitte";
    task.DueUtc = Core::TDateTime::Encode(2027, 1, 15);
    Tasks->SaveTask(task);
    const std::string url = folder + task.Id + ".ics";
    bool uploaded = false;
    // The address books are read after the calendars and before the uploads.
    Sync->Progress = [&](const std::string& AText, int32_t, int32_t) {
        if (uploaded || AText.find("CardDAV") == std::string::npos)
            return;
        uploaded = true;
        const THttpResponse put = Peer->Send(DavSyncUserName, DavSyncPassword, "PUT", url.substr(Peer->Base().size()),
            BuildDavTask(task), "text/calendar");
        EXPECT_TRUE(put.IsSuccess()) << put.StatusCode << " " << put.Body;
    };
    Run();
    ASSERT_TRUE(uploaded);
    EXPECT_TRUE(Sync->LastConflicts().empty());
    for (const std::string& text : Sync->LastConflictTexts())
        ADD_FAILURE() << text;
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    Domain::TMailTask stored;
    ASSERT_TRUE(Tasks->TryGetTask(task.Id, stored));
    EXPECT_EQ(stored.ServerId, url);
    Sync->Progress = nullptr;
    Run();
    EXPECT_EQ(Tasks->GetTasks(true).size(), 3u);
    EXPECT_TRUE(Sync->LastConflictTexts().empty());
}

}
}

namespace Velmora::Infrastructure {
namespace {

// The same for an appointment queued for upload: the server holds it under its UID,
// either from an upload whose answer never came (before the run) or from another run
// that uploaded it while this one had read the server (during the run). It stays one
// appointment, without a conflict; a change made since goes up to that resource.
TEST_P(DavSynchronizerTest, AnAppointmentTheServerAlreadyHoldsUnderItsUidStaysOne)
{
    struct TCase {
        const char* Name;
        const char* LaterSubject;
        bool DuringRun;
    };
    for (const TCase& c : {TCase {"before the run", nullptr, false}, TCase {"changed since", "Steuerberater später", false},
             TCase {"during the run", nullptr, true}}) {
        SCOPED_TRACE(c.Name);
        Run();
        Domain::TMailCalendar work;
        for (const Domain::TMailCalendar& each : Calendar->GetCalendars())
            if (Core::AsciiStartsWithIgnoreCase(each.ServerId, Url("work")))
                work = each;
        ASSERT_FALSE(work.Id.empty());
        const size_t before = Stored().size();
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = work.Id;
        a.SeriesMasterId = a.Id;
        a.Subject = "Steuerberater";
        a.StartUtc = Core::TDateTime::Encode(2024, 6, 3, 9, 0, 0);
        a.EndUtc = Core::TDateTime::Encode(2024, 6, 3, 10, 0, 0);
        a.ICalUid = a.Id + "@velmora.invalid";
        const std::string text = BuildICalendarAppointment(a);
        const std::string name = a.Id + ".ics";
        if (c.LaterSubject)
            a.Subject = c.LaterSubject;
        Calendar->SaveAppointment(a);
        ASSERT_EQ(Operations->GetPending(Account.Id).size(), 1u);
        bool put = false;
        if (c.DuringRun)
            Sync->Progress = [&](const std::string& AText, int32_t, int32_t) {
                if (!put && AText.find("CardDAV") != std::string::npos) {
                    put = true;
                    Put("work", name, text, "text/calendar");
                }
            };
        else
            Put("work", name, text, "text/calendar");

        Run();
        Sync->Progress = nullptr;
        EXPECT_EQ(put, c.DuringRun);
        for (const std::string& conflict : Sync->LastConflictTexts())
            ADD_FAILURE() << conflict;
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
        const std::string subject = c.LaterSubject ? c.LaterSubject : "Steuerberater";
        std::vector<std::string> mine;
        for (const Domain::TAppointment& each : Stored())
            if (each.Subject.starts_with("Steuerberater"))
                mine.push_back(each.ServerId + " " + each.Subject);
        EXPECT_EQ(mine, (std::vector<std::string> {Url("work", name) + " " + subject}));
        EXPECT_EQ(Stored().size(), before + 1);
        EXPECT_THAT(Get("work", name), HasSubstr("SUMMARY:" + subject));

        Run();
        EXPECT_EQ(Stored().size(), before + 1);
        for (const Domain::TAppointment& each : Stored())
            if (each.Subject.starts_with("Steuerberater"))
                Calendar->DeleteSynchronizedAppointment(each.Id);
        Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path("work", name));
    }
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A new contact whose upload reached the server unanswered is the same contact on the
// next run: one record, no conflict, a change made since goes up to that card.
TEST_P(DavSynchronizerTest, AContactWhoseUploadAnswerNeverCameStaysOne)
{
    for (const char* later : {"", "Steuerbüro Nord"}) {
        SCOPED_TRACE(later);
        Run();
        Domain::TContact c;
        c.Id = Core::NewEntityId();
        c.AccountId = Account.Id;
        c.DisplayName = "Steuerbüro";
        c.Email1 = "buero@example.test";
        c.Notes = "Zeile 1\nZeile 2";
        const std::string name = c.Id + ".vcf";
        Put("people", name, BuildDavContact(c), "text/vcard");
        if (*later)
            c.DisplayName = later;
        Contacts->SaveContact(c);
        const std::vector<std::string> names = ContactNames();
        Run();
        for (const std::string& conflict : Sync->LastConflictTexts())
            ADD_FAILURE() << conflict;
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
        EXPECT_EQ(ContactNames(), names);
        Domain::TContact stored;
        ASSERT_TRUE(Contacts->TryGetContact(c.Id, stored));
        EXPECT_EQ(stored.ServerId, Url("people", name));
        EXPECT_EQ(ParseDavContact(Account.Id, "x", Get("people", name)).DisplayName, c.DisplayName);
        Contacts->DeleteSynchronizedContact(c.Id);
        Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path("people", name));
    }
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A weekly series made here at 10:00 in Berlin, in January, goes to the server in its zone
// (TZID and VTIMEZONE) and comes back in it: after the change to summer time its
// occurrences are still at 10:00 local time, in the store and for any other reader of the
// server's text.
TEST_P(DavSynchronizerTest, ASeriesMadeHereKeepsItsLocalTimeAcrossSummerTime)
{
    Run();
    const Domain::TAppointment a = SaveWeeklyBerlinSeries("Wochenrunde");
    Run();
    for (const std::string& conflict : Sync->LastConflictTexts())
        ADD_FAILURE() << conflict;
    ASSERT_TRUE(Operations->GetPending(Account.Id).empty());
    auto master = [&] {
        std::set<Core::TEntityId> ids;
        for (const Domain::TAppointment& each :
            Calendar->GetAppointments(Core::TDateTime::Encode(2027, 1, 1), Core::TDateTime::Encode(2027, 2, 1)))
            if (each.Subject == "Wochenrunde")
                ids.insert(each.SeriesMasterId.empty() ? each.Id : each.SeriesMasterId);
        EXPECT_EQ(ids.size(), 1u);
        Domain::TAppointment found;
        EXPECT_TRUE(!ids.empty() && Calendar->TryGetAppointment(*ids.begin(), found));
        return found;
    };
    Domain::TAppointment stored = master();
    ASSERT_TRUE(stored.ServerId.starts_with(Url("work"))) << stored.ServerId;
    const std::string text = Get("work", stored.ServerId.substr(Url("work").size()));
    EXPECT_THAT(text, HasSubstr("DTSTART;TZID=Europe/Berlin:20270107T100000"));
    EXPECT_THAT(text, HasSubstr("BEGIN:VTIMEZONE"));
    EXPECT_THAT(text, HasSubstr("TZID:Europe/Berlin"));
    EXPECT_THAT(text, HasSubstr("RRULE:FREQ=WEEKLY;BYDAY=TH"));
    EXPECT_THAT(text, Not(HasSubstr("\nDTSTART:20270107")));
    // Another reader in another zone sees 10:00 Berlin time after the change too.
    const auto tokyo = Domain::TTimeZone::Find("Asia/Tokyo");
    const TDavCalendarData other = ParseDavCalendarResource("other", "cal", stored.ServerId, text, &*tokyo);
    ASSERT_EQ(other.Appointments.size(), 1u);
    EXPECT_EQ(other.Appointments[0].StartUtc, a.StartUtc);
    EXPECT_EQ(other.Appointments[0].StartTimeZone, "W. Europe Standard Time");

    // A full read again: the store's series stays in the local zone.
    SetState(nlohmann::json::object());
    Run();
    stored = master();
    EXPECT_EQ(stored.StartTimeZone, "W. Europe Standard Time");
    EXPECT_EQ(stored.StartUtc, a.StartUtc);
    std::vector<Core::TDateTime> starts;
    for (const Domain::TAppointment& each :
        Calendar->GetAppointments(Core::TDateTime::Encode(2027, 3, 20), Core::TDateTime::Encode(2027, 4, 5)))
        if (each.Subject == "Wochenrunde")
            starts.push_back(each.StartUtc);
    // 25 March is still winter time (09:00 UTC), 1 April summer time (08:00 UTC).
    EXPECT_EQ(starts, (std::vector<Core::TDateTime> {Core::TDateTime::Encode(2027, 3, 25, 9, 0, 0),
                          Core::TDateTime::Encode(2027, 4, 1, 8, 0, 0)}));
}

}
}

namespace Velmora::Infrastructure {
namespace {

// Cards whose PHOTO refers to a picture by a URI the program does not fetch (another
// scheme) arrive without a picture; they never stop the run: the other cards arrive and a
// pending upload still goes to the server.
TEST_P(DavSynchronizerTest, ACardWithAPhotoUriOfAnotherSchemeStopsNothing)
{
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("vel-dav-photos-" + Core::NewEntityId());
    Sync = std::make_unique<TDavSynchronizer>(
        Accounts, Vault, Calendar, Contacts, Tasks, Operations, [root](const Core::TEntityId&) { return root.string(); });
    struct TRemove {
        std::filesystem::path Path;
        ~TRemove() { std::filesystem::remove_all(Path); }
    } remove {root};
    const char* uris[] = {"http://example.test/p.jpg", "file:///etc/passwd", "cid:photo@example.test"};
    for (size_t i = 0; i < std::size(uris); ++i)
        Put("people", "photo" + std::to_string(i) + ".vcf",
            "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:photo-" + std::to_string(i) + "\r\nFN:Foto " + std::to_string(i)
                + "\r\nN:" + std::to_string(i) + ";Foto;;;\r\nPHOTO;VALUE=uri:" + uris[i] + "\r\nEND:VCARD\r\n",
            "text/vcard");
    Domain::TContact fresh;
    fresh.Id = Core::NewEntityId();
    fresh.AccountId = Account.Id;
    fresh.DisplayName = "Neu hier";
    Contacts->SaveContact(fresh);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Run();
        EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Erika Mustermann", "Foto 0", "Foto 1", "Foto 2", "Neu hier"}));
        for (size_t i = 0; i < std::size(uris); ++i)
            EXPECT_EQ(StoredContact(Url("people", "photo" + std::to_string(i) + ".vcf")).PhotoPath, "");
        EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
    }
    Domain::TContact uploaded;
    ASSERT_TRUE(Contacts->TryGetContact(fresh.Id, uploaded));
    EXPECT_TRUE(uploaded.ServerId.starts_with(Peer->Base())) << uploaded.ServerId;
}

}
}

namespace Velmora::Infrastructure {
namespace {

// What the user entered in fields the card does not carry (nickname, home number, pager,
// anniversary, relations, chat address) stays when another client changes the card: the
// server's card is read over the fields it holds only.
TEST_P(DavSynchronizerTest, FieldsTheCardDoesNotCarryOutliveAChangeOnTheServer)
{
    Run();
    std::optional<Domain::TContact> contact;
    for (const Domain::TContact& each : Contacts->GetContacts(""))
        if (each.ServerId == Url("people", "card.vcf"))
            contact = each;
    ASSERT_TRUE(contact);
    contact->NickName = "Eri";
    contact->PhoneHome = "+49 30 9";
    contact->Pager = "+49 30 8";
    contact->SpouseName = "Max";
    contact->InstantMessagingAddress = "xmpp:erika@example.org";
    contact->Anniversary = Core::TDateTime::Encode(2005, 7, 9);
    Contacts->SaveContact(*contact);
    Run();
    std::string changed = CardText;
    changed.insert(changed.find("END:VCARD"), "NOTE:Von woanders\r\n");
    Put("people", "card.vcf", changed, "text/vcard");
    Run();
    Domain::TContact after;
    ASSERT_TRUE(Contacts->TryGetContact(contact->Id, after));
    EXPECT_EQ(after.Notes, "Von woanders");
    EXPECT_EQ(after.NickName, "Eri");
    EXPECT_EQ(after.PhoneHome, "+49 30 9");
    EXPECT_EQ(after.Pager, "+49 30 8");
    EXPECT_EQ(after.SpouseName, "Max");
    EXPECT_EQ(after.InstantMessagingAddress, "xmpp:erika@example.org");
    EXPECT_EQ(after.Anniversary, Core::TDateTime::Encode(2005, 7, 9));
}

// A collection of the synchronizer's user that takes tasks only (RFC 4791 §5.2.3), removed
// again at the end of the test.
struct TTaskList {
    TTaskList(DavTesting::TDavPeer& APeer, std::string APath, const std::string& AName)
        : Peer(APeer)
        , Path(std::move(APath))
    {
        Made = Peer.Send(DavSyncUserName, DavSyncPassword, "MKCALENDAR", Path,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>"
                + AName
                + "</d:displayname><c:supported-calendar-component-set><c:comp name=\"VTODO\"/>"
                  "</c:supported-calendar-component-set></d:prop></d:set></c:mkcalendar>");
    }
    ~TTaskList() { Peer.Send(DavSyncUserName, DavSyncPassword, "DELETE", Path); }
    DavTesting::TDavPeer& Peer;
    std::string Path;
    THttpResponse Made;
};

// A collection that takes only VTODO is a task list: its tasks arrive, but it is no
// calendar of the account and never its default, even when the server lists it first and
// an earlier run made it the default; the default is a collection that takes VEVENT.
TEST_P(DavSynchronizerTest, ATaskOnlyCollectionIsNeverACalendarNorTheDefault)
{
    if (GetParam() == DavTesting::dsXandikos)
        GTEST_SKIP() << "Xandikos 0.2.8 makes every calendar take every component (it ignores the set of MKCALENDAR)";
    const TTaskList list(*Peer, Path("aaa-todo"), "Erledigen");
    ASSERT_TRUE(list.Made.IsSuccess()) << list.Made.StatusCode << " " << list.Made.Body;
    Put("aaa-todo", "todo.ics",
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:todo-only\r\n"
        "DTSTAMP:20240101T000000Z\r\nSUMMARY:Nur Aufgabe\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
        "text/calendar");
    // What an earlier run left: the task list as the account's default calendar.
    Domain::TMailCalendar old;
    old.Id = Core::StableEntityId("caldav-calendar:" + Account.Id, Url("aaa-todo"));
    old.AccountId = Account.Id;
    old.DisplayName = "Erledigen";
    old.IsDefault = true;
    old.ServerId = Url("aaa-todo");
    Calendar->SaveCalendar(old);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Run();
        std::vector<std::string> calendars;
        std::vector<std::string> defaults;
        for (const Domain::TMailCalendar& each : Calendar->GetCalendars())
            if (each.AccountId == Account.Id) {
                calendars.push_back(each.DisplayName);
                if (each.IsDefault)
                    defaults.push_back(each.ServerId);
            }
        std::sort(calendars.begin(), calendars.end());
        EXPECT_EQ(calendars.size(), 2u);
        EXPECT_EQ(std::count(calendars.begin(), calendars.end(), "Erledigen"), 0);
        ASSERT_EQ(defaults.size(), 1u);
        EXPECT_TRUE(defaults[0] == Url("work") || defaults[0] == Url("plain")) << defaults[0];
        bool task = false;
        for (const Domain::TMailTask& each : Tasks->GetTasks(true))
            task = task || (each.ServerId == Url("aaa-todo", "todo.ics") && each.Subject == "Nur Aufgabe");
        EXPECT_TRUE(task);
    }
}

// A new task of the account goes to its task list, not to the first calendar the server
// lists that also takes tasks; the task lists the account names are those that take tasks
// only and the calendars that also take them and hold some, task lists first.
TEST_P(DavSynchronizerTest, ANewTaskGoesToTheTaskListAndAMixedCalendarWithTasksCountsAsOne)
{
    if (GetParam() == DavTesting::dsXandikos)
        GTEST_SKIP() << "Xandikos 0.2.8 makes every calendar take every component (it ignores the set of MKCALENDAR)";
    const TTaskList list(*Peer, Path("zzz-todo"), "Aufgaben");
    ASSERT_TRUE(list.Made.IsSuccess()) << list.Made.StatusCode << " " << list.Made.Body;
    // The mixed calendar "plain" holds the fixture's task; "work" takes tasks too but holds none.
    Run();
    EXPECT_EQ(Settings().DavTaskListNames, "Aufgaben\nplain");
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.AccountId = Account.Id;
    task.Subject = "Neue Aufgabe";
    Tasks->SaveTask(task);
    Run();
    EXPECT_EQ(Peer->Send(DavSyncUserName, DavSyncPassword, "GET", Path("zzz-todo", task.Id + ".ics")).StatusCode, 200);
    Domain::TMailTask stored;
    ASSERT_TRUE(Tasks->TryGetTask(task.Id, stored));
    EXPECT_EQ(stored.ServerId, Url("zzz-todo", task.Id + ".ics"));
    EXPECT_EQ(stored.TaskListServerId, Core::StableEntityId("caldav-calendar:" + Account.Id, Url("zzz-todo")));
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A password the server refuses fails the run with a text that says so, and the run
// tells that the sign-in was refused (the program offers the account's settings).
TEST_P(DavSynchronizerTest, ARefusedPasswordSaysSo)
{
    Vault->StoreSecret("dav-key", "falsch");
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EInvalidOperation);
    EXPECT_TRUE(Sync->LastSignInRefused());
    EXPECT_EQ(Sync->LastError(), "Der DAV-Server hat die Anmeldung abgelehnt. Bitte prüfen Sie Benutzername und Kennwort.");
    Vault->StoreSecret("dav-key", DavSyncPassword);
    Run();
    EXPECT_FALSE(Sync->LastSignInRefused());
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A calendar whose REPORT answer is no readable XML fails that collection only, with a
// text that says so; the address book is read all the same.
TEST_P(DavSynchronizerTest, ABrokenCalendarReportLeavesTheAddressBookToBeRead)
{
    if (GetParam() != DavTesting::dsXandikos)
        GTEST_SKIP() << "the broken answer comes from the nginx in front of Xandikos";
    struct TRemove {
        DavTesting::TDavPeer* Peer;
        std::string Path;
        ~TRemove() { Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path); }
    } remove {Peer, Path(DavTesting::BrokenReportCollection)};
    const THttpResponse made = Peer->Send(DavSyncUserName, DavSyncPassword, "MKCALENDAR", Path(DavTesting::BrokenReportCollection),
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
        "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>Kaputt</d:displayname>"
        "</d:prop></d:set></c:mkcalendar>");
    ASSERT_TRUE(made.IsSuccess()) << made.StatusCode << " " << made.Body;
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EInvalidOperation);
    EXPECT_EQ(Sync->LastError(), "„Kaputt“: Die Antwort des Servers war kein lesbares XML.");
    EXPECT_EQ(ContactNames(), (std::vector<std::string> {"Erika Mustermann"}));
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A new account's first run brings every item of every collection, whatever order the
// server lists them in: a task list listed before the calendars gives its tasks as one
// listed after them does. The account has the default calendar of its own that the
// account dialog makes, which one collection of the server takes over.
TEST_P(DavSynchronizerTest, ATaskListsTasksArriveOnTheFirstRunWhereverTheServerListsIt)
{
    const struct {
        const char* Name;
        const char* Collection;
    } cases[] = {
        { "a task list whose name sorts first", "aaa-todo" },
        { "a task list whose name sorts last", "zzz-todo" },
    };
    std::set<bool> listedFirst;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.Name);
        struct TRemove {
            DavTesting::TDavPeer* Peer;
            std::string Path;
            ~TRemove() { Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path); }
        } remove {Peer, Path(each.Collection)};
        const THttpResponse made = Peer->Send(DavSyncUserName, DavSyncPassword, "MKCALENDAR", Path(each.Collection),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>Erledigen</d:displayname>"
            "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/></c:supported-calendar-component-set>"
            "</d:prop></d:set></c:mkcalendar>");
        ASSERT_TRUE(made.IsSuccess()) << made.StatusCode << " " << made.Body;
        Put(each.Collection, "todo.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\nBEGIN:VTODO\r\nUID:todo-" + std::string(each.Collection)
                + "\r\nDTSTAMP:20240101T000000Z\r\nSUMMARY:Steuer\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            "text/calendar");
        // Where the server lists the task list among the calendars.
        TDavClient client(DavSyncUserName, DavSyncPassword, "");
        const std::vector<TDavCollection> listed = client.DiscoverCollections(
            ResolveDavEndpoint(Peer->Base() + Peer->RootPath(DavSyncUserName), Account.EmailAddress, dkCalendar), dkCalendar);
        const auto list = std::find_if(listed.begin(), listed.end(), [&](const TDavCollection& C) {
            return C.Url.find(each.Collection) != std::string::npos;
        });
        ASSERT_NE(list, listed.end());
        listedFirst.insert(list == listed.begin());

        // A new account of that server, with its default calendar made by the dialog.
        Domain::TMailAccount account = Account;
        account.Id = Core::NewEntityId();
        Domain::TMailAccountSettings settings = Settings();
        settings.AccountId = account.Id;
        settings.DavSyncState.clear();
        Accounts->SaveAccount(account, settings);
        Accounts->EnsureDefaultCalendar(account.Id);
        // The account test names the task list apart from the calendars (Xandikos makes
        // every calendar take events, so there it is one more calendar).
        const std::vector<TDavUrlCheck> checks = Sync->TestConnection(account.Id);
        ASSERT_FALSE(checks.empty());
        EXPECT_EQ(checks[0].CollectionCount, GetParam() == DavTesting::dsRadicale ? 2 : 3);
        EXPECT_EQ(checks[0].TaskListCount, GetParam() == DavTesting::dsRadicale ? 1 : 0);
        Sync->SynchronizeAccount(account.Id);
        EXPECT_EQ(Sync->LastError(), "");

        std::set<std::string> tasks;
        for (const Domain::TMailTask& task : Tasks->GetTasks(true))
            if (task.AccountId == account.Id)
                tasks.insert(task.ServerId);
        EXPECT_EQ(tasks, (std::set<std::string> {Url(each.Collection, "todo.ics"), Url("plain", "task.ics")}));
        std::set<Core::TEntityId> calendars;
        for (const Domain::TMailCalendar& calendar : Calendar->GetCalendars())
            if (calendar.AccountId == account.Id)
                calendars.insert(calendar.Id);
        std::set<std::string> events;
        for (const Domain::TAppointment& a : Stored())
            if (calendars.contains(a.CalendarId))
                events.insert(a.ServerId.substr(0, a.ServerId.find('#')));
        EXPECT_EQ(events, (std::set<std::string> {Url("work", "series.ics"), Url("work", "broken.ics"), Url("work", "allday.ics")}));
    }
    // Radicale lists its collections by name: the table has the task list before the
    // calendars and after them.
    if (GetParam() == DavTesting::dsRadicale) {
        EXPECT_EQ(listedFirst, (std::set<bool> {true, false}));
    }
}

}
}

namespace Velmora::Infrastructure {
namespace {

// "Weekly on Thursday at 10:00 until 25 February" made here ends on 25 February for the
// server too: its own expansion (a time-range query, RFC 4791 §9.9) finds the series on
// that day and on the Thursday before, and not on the Thursday after.
TEST_P(DavSynchronizerTest, ASeriesEndedOnOneOfItsDaysEndsThereOnTheServer)
{
    Run();
    const Domain::TAppointment a = SaveWeeklyBerlinSeries("Bis Ende Februar", [](Domain::TAppointment& A) {
        A.RecurrenceRange = Domain::rrkEndDate;
        A.RecurrenceEndUtc = Core::TDateTime::Encode(2027, 2, 25);
    });
    Run();
    ASSERT_TRUE(Operations->GetPending(Account.Id).empty());
    const std::string resource = a.Id + ".ics";
    const struct {
        const char* Day;
        bool Found;
    } days[] = {
        { "20270107", true },
        { "20270218", true },
        { "20270225", true },
        { "20270304", false },
    };
    // Xandikos 0.2.8 matches a series in a time-range query by its first occurrence
    // only (it expands no rule there), so only Radicale's expansion can tell.
    for (const auto& day : days) {
        SCOPED_TRACE(day.Day);
        if (GetParam() == DavTesting::dsXandikos)
            break;
        const THttpResponse answer = Peer->Send(DavSyncUserName, DavSyncPassword, "REPORT", Path("work"),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:calendar-query xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:prop><d:getetag/></d:prop><c:filter>"
            "<c:comp-filter name=\"VCALENDAR\"><c:comp-filter name=\"VEVENT\"><c:time-range start=\""
                + std::string(day.Day) + "T000000Z\" end=\"" + std::string(day.Day)
                + "T235959Z\"/></c:comp-filter></c:comp-filter></c:filter></c:calendar-query>");
        ASSERT_EQ(answer.StatusCode, 207) << answer.Body;
        EXPECT_EQ(answer.Body.find(resource) != std::string::npos, day.Found) << answer.Body;
    }
    // The program's own view ends there as well, read back from the server.
    SetState(nlohmann::json::object());
    Run();
    size_t last = 0;
    for (const Domain::TAppointment& each :
        Calendar->GetAppointments(Core::TDateTime::Encode(2027, 2, 24), Core::TDateTime::Encode(2027, 3, 6)))
        if (each.Subject == "Bis Ende Februar")
            ++last;
    EXPECT_EQ(last, 1u);
}

}
}

namespace Velmora::Infrastructure {
namespace {

std::vector<std::string> SortedLines(const std::string& AText)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= AText.size() && !AText.empty()) {
        const size_t end = std::min(AText.find('\n', start), AText.size());
        lines.push_back(AText.substr(start, end - start));
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Each run keeps the own names of the account's address books and task lists with its
// settings: a collection's display name, else its URL's last segment. Collections that
// take tasks only are task lists, and so is a calendar that also takes tasks and holds
// some ("plain" holds one); without a collection that takes tasks only, every calendar that
// also takes tasks.
TEST_P(DavSynchronizerTest, TheCollectionsOwnNamesArriveWithTheAccount)
{
    Run();
    EXPECT_EQ(SortedLines(Settings().DavAddressBookNames), (std::vector<std::string> {"Freunde", "Leute"}));
    EXPECT_EQ(SortedLines(Settings().DavTaskListNames), (std::vector<std::string> {"Arbeit", "plain"}));
    if (GetParam() == DavTesting::dsXandikos)
        return; // Xandikos 0.2.8 makes every calendar take every component (it ignores the set of MKCALENDAR)
    struct TRemove {
        DavTesting::TDavPeer* Peer;
        std::vector<std::string> Paths;
        ~TRemove()
        {
            for (const std::string& path : Paths)
                Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", path);
        }
    } remove {Peer, {Path("aaa-todo"), Path("Aufgaben%20Zwei")}};
    for (const auto& [collection, name] : {std::pair<std::string, std::string> {"aaa-todo", "<d:displayname>Erledigen</d:displayname>"},
             std::pair<std::string, std::string> {"Aufgaben%20Zwei", ""}}) {
        const THttpResponse made = Peer->Send(DavSyncUserName, DavSyncPassword, "MKCALENDAR", Path(collection),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
                + name
                + "<c:supported-calendar-component-set><c:comp name=\"VTODO\"/></c:supported-calendar-component-set>"
                  "</d:prop></d:set></c:mkcalendar>");
        ASSERT_TRUE(made.IsSuccess()) << made.StatusCode << " " << made.Body;
    }
    Run();
    EXPECT_EQ(SortedLines(Settings().DavTaskListNames), (std::vector<std::string> {"Aufgaben Zwei", "Erledigen", "plain"}));
    EXPECT_EQ(SortedLines(Settings().DavAddressBookNames), (std::vector<std::string> {"Freunde", "Leute"}));
}

}
}

namespace Velmora::Infrastructure {
namespace {

// A contact and a task changed here while another client deleted them on the server: the
// change is kept, as a new resource of the same collection, and the run says so; a run
// after that neither loses nor doubles them. Once with the deletion in the next run's
// read (an incremental read names it removed), once with a run that reads in full.
TEST_P(DavSynchronizerTest, ALocalChangeOfAnItemDeletedOnTheServerIsKeptAndSaid)
{
    for (const bool fullRead : { false, true }) {
        SCOPED_TRACE(fullRead ? "full read" : "incremental read");
        Put("people", "kept.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:kept-card\r\nFN:Zoe Berg\r\nN:Berg;Zoe;;;\r\nEND:VCARD\r\n",
            "text/vcard");
        Put("plain", "kept.ics",
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other//EN\r\nBEGIN:VTODO\r\nUID:kept-task\r\nDTSTAMP:20240101T000000Z\r\n"
            "SUMMARY:Steuer\r\nEND:VTODO\r\nEND:VCALENDAR\r\n",
            "text/calendar");
        Run();
        Domain::TContact contact;
        for (const Domain::TContact& each : Contacts->GetContacts(""))
            if (each.DisplayName == "Zoe Berg")
                contact = each;
        Domain::TMailTask task;
        for (const Domain::TMailTask& each : Tasks->GetTasks(true))
            if (each.Subject == "Steuer")
                task = each;
        ASSERT_FALSE(contact.Id.empty());
        ASSERT_FALSE(task.Id.empty());
        contact.Company = "Berg & Co";
        Contacts->SaveContact(contact);
        task.Body = "Belege sammeln";
        Tasks->SaveTask(task);
        ASSERT_TRUE(Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path("people", "kept.vcf")).IsSuccess());
        ASSERT_TRUE(Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", Path("plain", "kept.ics")).IsSuccess());
        if (fullRead)
            SetState(nlohmann::json::object());

        Sync->SynchronizeAccount(Account.Id);
        EXPECT_EQ(Sync->LastError(), "");
        std::vector<std::string> said = Sync->LastConflictTexts();
        std::sort(said.begin(), said.end());
        EXPECT_EQ(said, (std::vector<std::string> {
                            "„Steuer“ wurde auf dem Server gelöscht, während Sie es geändert haben; Ihre Fassung wurde als neues Element gespeichert.",
                            "„Zoe Berg“ wurde auf dem Server gelöscht, während Sie es geändert haben; Ihre Fassung wurde als neues Element gespeichert.",
                        }));
        for (int run = 0; run < 2; ++run) {
            Run();
            EXPECT_TRUE(Operations->GetPending(Account.Id).empty());
            size_t contacts = 0;
            for (const Domain::TContact& each : Contacts->GetContacts(""))
                if (each.DisplayName == "Zoe Berg") {
                    ++contacts;
                    EXPECT_EQ(each.Company, "Berg & Co");
                    ASSERT_TRUE(each.ServerId.starts_with(Url("people"))) << each.ServerId;
                    EXPECT_NE(Get("people", each.ServerId.substr(Url("people").size())).find("Berg & Co"), std::string::npos);
                }
            EXPECT_EQ(contacts, 1u);
            size_t tasks = 0;
            for (const Domain::TMailTask& each : Tasks->GetTasks(true))
                if (each.Subject == "Steuer") {
                    ++tasks;
                    EXPECT_EQ(each.Body, "Belege sammeln");
                    ASSERT_TRUE(each.ServerId.starts_with(Url("plain"))) << each.ServerId;
                    EXPECT_NE(Get("plain", each.ServerId.substr(Url("plain").size())).find("Belege sammeln"), std::string::npos);
                }
            EXPECT_EQ(tasks, 1u);
        }
        Peer->Clear(DavSyncUserName, DavSyncPassword, "people");
        Peer->Clear(DavSyncUserName, DavSyncPassword, "plain");
        Run();
    }
}

}
}

namespace Velmora::Infrastructure {
namespace {

// Two calendars whose REPORT answers are no readable XML: each is named on its own, so that
// the window can tell and count them one by one.
TEST_P(DavSynchronizerTest, EachCollectionThatFailsIsNamedOnItsOwn)
{
    if (GetParam() != DavTesting::dsXandikos)
        GTEST_SKIP() << "the broken answers come from the nginx in front of Xandikos";
    struct TRemove {
        DavTesting::TDavPeer* Peer;
        std::vector<std::string> Paths;
        ~TRemove()
        {
            for (const std::string& path : Paths)
                Peer->Send(DavSyncUserName, DavSyncPassword, "DELETE", path);
        }
    } remove { Peer, {} };
    for (const auto& [name, shown] : { std::pair<std::string, std::string> { DavTesting::BrokenReportCollection, "Kaputt" },
             std::pair<std::string, std::string> { std::string(DavTesting::BrokenReportCollection) + "2", "Auch kaputt" } }) {
        remove.Paths.push_back(Path(name));
        const THttpResponse made = Peer->Send(DavSyncUserName, DavSyncPassword, "MKCALENDAR", Path(name),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?><c:mkcalendar xmlns:d=\"DAV:\" "
            "xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop><d:displayname>" + shown
                + "</d:displayname></d:prop></d:set></c:mkcalendar>");
        ASSERT_TRUE(made.IsSuccess()) << made.StatusCode << " " << made.Body;
    }
    EXPECT_THROW(Sync->SynchronizeAccount(Account.Id), Core::EInvalidOperation);
    std::vector<std::string> named = Sync->LastCollectionErrors();
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (std::vector<std::string> { "„Auch kaputt“: Die Antwort des Servers war kein lesbares XML.",
                         "„Kaputt“: Die Antwort des Servers war kein lesbares XML." }));
}

}
}
