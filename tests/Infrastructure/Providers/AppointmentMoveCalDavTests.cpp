// An appointment moved to another calendar, of the same account or of another one, on
// Radicale and Xandikos (DavPeers.h): the resource moves to the target collection and
// leaves the source, every request carries the credentials of the account that owns the
// collection it names, and a move whose requests never went (a kill, a server without
// answer) is finished by the runs of the two accounts in any order.
//
// The random sequences of appointment changes over the two accounts: a fixed set of seeds
// per server, or VELMORA_PIM_SEEDS=<count> seeds from VELMORA_PIM_FIRST_SEED=<n> (default
// 1), with drawn server answers unless VELMORA_PIM_ANSWERS=0; a failure names its seed
// and the user's actions of its sequence.

#include "Application/Appointments/AppointmentService.h"

#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ContactRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Providers/ProviderClients.h"
#include "../Dav/DavPeers.h"
#include "../Net/MemoryVault.h"
#include "../Pim/PimTestStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <tuple>

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;
using namespace DavTesting;

// Every DAV request of the service: the user it signed in as and the URL it named.
struct TSignedRequest {
    std::string User;
    std::string Method;
    std::string Url;
};

// How the server answers the program's requests: as it should; not at all (nothing
// reaches it: no connection, or the program killed before its requests); it carries a
// write out and its answer is lost; it holds a write until told, the user cancels the
// save meanwhile, and it carries the write out later (or refuses it then, by its tag).
enum TServerAnswer { saAnswered, saNone, saLost, saHeld };

// A write the server holds, carried out when the test lets it land.
struct THeldWrite {
    std::string User;
    std::string Password;
    std::string Url;
    std::string Text;
    std::string Tag;
};

struct TAnswerState {
    TServerAnswer Answer = saAnswered;
    std::vector<THeldWrite> Held;
};

class TRecordingDavClient : public Application::IDavResourceClient {
public:
    TRecordingDavClient(std::unique_ptr<Application::IDavResourceClient> AInner, std::string AUser, std::string APassword,
        std::vector<TSignedRequest>& ALog, TAnswerState& AState)
        : FInner(std::move(AInner))
        , FUser(std::move(AUser))
        , FPassword(std::move(APassword))
        , FLog(ALog)
        , FState(AState)
    {
    }
    Application::TDavResourceText GetCalendarResource(const std::string& AUrl) override
    {
        FLog.push_back({ FUser, "GET", AUrl });
        if (FState.Answer == saNone)
            throw Application::EDavServerUnreachable("Zeitüberschreitung");
        return FInner->GetCalendarResource(AUrl);
    }
    std::string PutCalendarResource(const std::string& AUrl, const std::string& AText, const std::string& ATag) override
    {
        FLog.push_back({ FUser, "PUT", AUrl });
        switch (FState.Answer) {
        case saAnswered:
            break;
        case saNone:
            throw Application::EDavServerUnreachable("Zeitüberschreitung");
        case saLost:
            try {
                FInner->PutCalendarResource(AUrl, AText, ATag);
            } catch (const std::exception&) {
            }
            throw Application::EDavServerUnreachable("Zeitüberschreitung");
        case saHeld:
            FState.Held.push_back({ FUser, FPassword, AUrl, AText, ATag });
            throw Application::EDavWriteMayHaveArrived("Die DAV-Anfrage wurde abgebrochen.");
        }
        return FInner->PutCalendarResource(AUrl, AText, ATag);
    }
    void DeleteResource(const std::string& AUrl, const std::string& ATag) override
    {
        FLog.push_back({ FUser, "DELETE", AUrl });
        FInner->DeleteResource(AUrl, ATag);
    }
    void CancelRequests() override { FInner->CancelRequests(); }

private:
    std::unique_ptr<Application::IDavResourceClient> FInner;
    std::string FUser;
    std::string FPassword;
    std::vector<TSignedRequest>& FLog;
    TAnswerState& FState;
};

class TRecordingProviderClients : public Application::IProviderClients {
public:
    std::string GetAccessToken(const std::shared_ptr<Application::ICredentialVault>& ACredentials,
        const Domain::TMailAccountSettings& ASettings) override
    {
        return FInner->GetAccessToken(ACredentials, ASettings);
    }
    std::unique_ptr<Application::IDavResourceClient> CreateDavClient(
        const std::string& AUser, const std::string& APassword, const std::string& AToken) override
    {
        return std::make_unique<TRecordingDavClient>(
            FInner->CreateDavClient(AUser, APassword, AToken), AUser, APassword, Requests, Answers);
    }
    std::string BuildICalendarAppointment(const Domain::TAppointment& A) override { return FInner->BuildICalendarAppointment(A); }
    std::string MergeICalendarAppointment(const std::string& AText, const Domain::TAppointment& A) override
    {
        return FInner->MergeICalendarAppointment(AText, A);
    }
    std::string RemoveICalendarOccurrence(const std::string& AText, const std::string& AId) override
    {
        return FInner->RemoveICalendarOccurrence(AText, AId);
    }
    std::optional<Domain::TAppointment> ReadICalendarAppointment(const std::string& AText, const Core::TEntityId& AAccountId,
        const Core::TEntityId& ACalendarId, const std::string& AServerId) override
    {
        return FInner->ReadICalendarAppointment(AText, AAccountId, ACalendarId, AServerId);
    }
    std::string ICalendarUidDomain() override { return FInner->ICalendarUidDomain(); }
    std::unique_ptr<Application::IGraphServiceClient> CreateGraphClient(const std::string& AToken) override
    {
        return FInner->CreateGraphClient(AToken);
    }
    std::unique_ptr<Application::IExchangeServiceClient> CreateEwsClient(const Domain::TMailAccount& AAccount,
        const Domain::TMailAccountSettings& ASettings, const std::shared_ptr<Application::ICredentialVault>& ACredentials,
        bool AForSending) override
    {
        return FInner->CreateEwsClient(AAccount, ASettings, ACredentials, AForSending);
    }

    // The server carries out the writes it held, each with the tag it was sent with.
    void LandHeldWrites()
    {
        for (const THeldWrite& each : Answers.Held)
            try {
                FInner->CreateDavClient(each.User, each.Password, "")->PutCalendarResource(each.Url, each.Text, each.Tag);
            } catch (const std::exception&) {
                // Refused: the tag no longer names the server's version.
            }
        Answers.Held.clear();
    }

    std::vector<TSignedRequest> Requests;
    TAnswerState Answers;

private:
    std::shared_ptr<Application::IProviderClients> FInner = CreateProviderClients();
};

// One account of the test on the server: its user, its calendars "work" and "plain".
struct TMoveAccount {
    Domain::TMailAccount Account;
    std::string User;
    std::string Password;
};

// The server's text of a due time (local, as the task store keeps it) that the program wrote.
std::string WrittenDue(Core::TDateTime ALocal)
{
    return ":" + FormatICalUtc(Domain::TTimeZone::Host().LocalToUtc(ALocal));
}

// A property line of an unfolded chunk after its name (parameters and value), and whether
// it is there at all.
std::optional<std::string> LineAfter(const std::string& AChunk, const std::string& AName)
{
    for (size_t at = AChunk.find("\n" + AName); at != std::string::npos; at = AChunk.find("\n" + AName, at + 1)) {
        const size_t from = at + 1 + AName.size();
        if (from < AChunk.size() && (AChunk[from] == ':' || AChunk[from] == ';'))
            return AChunk.substr(from, AChunk.find_first_of("\r\n<", from) - from);
    }
    return std::nullopt;
}

std::string ValueOfLine(const std::optional<std::string>& ALine)
{
    return ALine ? ALine->substr(ALine->find(':') + 1) : std::string("(none)");
}

class AppointmentMoveCalDavTest : public ::testing::TestWithParam<TDavServer> {
protected:
    void SetUp() override
    {
        Peer = &SharedDavPeer(GetParam());
        ASSERT_TRUE(Peer->Started) << Peer->Log();
        Accounts = TSqliteAccountRepository::Create(Store.ConnectionPtr());
        Erika = AddAccount("Erika", DavUserName, DavPassword);
        Max = AddAccount("Max", DavSyncUserName, DavSyncPassword);
        ClearAll();
        Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
        Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
        Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
        Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar, Contacts, Tasks, Operations);
        Synchronize(Erika);
        Synchronize(Max);
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            ClearAll();
        if (Peer && Peer->Started && UsedAddressBooks) {
            for (const TMoveAccount* each : { &Erika, &Max })
                Peer->Clear(each->User, each->Password, "people");
            Peer->Clear(Max.User, Max.Password, "friends");
        }
    }
    void ClearAll()
    {
        for (const TMoveAccount* each : { &Erika, &Max })
            for (const char* collection : { "work", "plain" })
                Peer->Clear(each->User, each->Password, collection);
    }
    TMoveAccount AddAccount(const std::string& AName, const std::string& AUser, const std::string& APassword)
    {
        TMoveAccount result;
        result.Account.Id = Core::NewEntityId();
        result.Account.DisplayName = AName;
        result.Account.EmailAddress = AUser + "@example.test";
        result.Account.Provider = "imap";
        result.Account.IsEnabled = true;
        result.User = AUser;
        result.Password = APassword;
        Domain::TMailAccountSettings settings;
        settings.AccountId = result.Account.Id;
        settings.CalDavUrl = Peer->Base() + Peer->RootPath(AUser);
        settings.DavUser = AUser;
        settings.CredentialKey = "dav-" + AUser;
        Accounts->SaveAccount(result.Account, settings);
        Vault->StoreSecret("dav-" + AUser, APassword);
        return result;
    }
    // The accounts' runs read and write their address books too (by default they leave
    // them alone, which keeps the appointment cases' runs short).
    void UseAddressBooks(bool AUse)
    {
        for (const TMoveAccount* each : { &Erika, &Max }) {
            Domain::TMailAccountSettings settings;
            ASSERT_TRUE(Accounts->TryGetSettings(each->Account.Id, settings));
            settings.CardDavUrl = AUse ? settings.CalDavUrl : std::string();
            Accounts->SaveAccount(each->Account, settings);
        }
        UsedAddressBooks = UsedAddressBooks || AUse;
    }
    bool UsedAddressBooks = false;
    void Synchronize(const TMoveAccount& AAccount)
    {
        Sync->SynchronizeAccount(AAccount.Account.Id);
        ASSERT_EQ(Sync->LastError(), "");
        EXPECT_TRUE(Sync->LastConflictTexts().empty()) << Sync->LastConflictTexts().front();
    }
    std::string CollectionUrl(const TMoveAccount& AAccount, const std::string& ACollection) const
    {
        return Peer->Base() + Peer->CollectionPath(AAccount.User, ACollection);
    }
    Core::TEntityId CalendarOf(const TMoveAccount& AAccount, const std::string& ACollection)
    {
        for (const Domain::TMailCalendar& calendar : Calendar->GetCalendars())
            if (calendar.ServerId == CollectionUrl(AAccount, ACollection))
                return calendar.Id;
        ADD_FAILURE() << "no calendar " << ACollection << " of " << AAccount.User;
        return {};
    }
    // The resources of a collection that hold the summary, as the server lists them.
    size_t ServerCount(const TMoveAccount& AAccount, const std::string& ACollection, const std::string& ASummary)
    {
        const THttpResponse listing = Peer->Send(AAccount.User, AAccount.Password, "REPORT",
            Peer->CollectionPath(AAccount.User, ACollection),
            "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
            "<d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter></c:calendar-query>");
        size_t count = 0;
        for (size_t at = listing.Body.find("SUMMARY:" + ASummary + "\r"); at != std::string::npos;
            at = listing.Body.find("SUMMARY:" + ASummary + "\r", at + 1))
            ++count;
        for (size_t at = listing.Body.find("SUMMARY:" + ASummary + "\n"); at != std::string::npos;
            at = listing.Body.find("SUMMARY:" + ASummary + "\n", at + 1))
            ++count;
        return count;
    }
    // The stored rows with the summary: their calendars.
    std::vector<Core::TEntityId> StoredCalendars(const std::string& ASummary)
    {
        std::vector<Core::TEntityId> result;
        for (const Domain::TAppointment& each :
            Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
            if (each.Subject == ASummary)
                result.push_back(each.CalendarId);
        return result;
    }
    Domain::TAppointment NewAppointment(const std::string& ASubject, const Core::TEntityId& ACalendarId)
    {
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.SeriesMasterId = a.Id;
        a.CalendarId = ACalendarId;
        a.Subject = ASubject;
        a.StartUtc = Core::TDateTime::Encode(2024, 6, 3, 9);
        a.EndUtc = Core::TDateTime::Encode(2024, 6, 3, 10);
        return a;
    }
    // No request named a collection of another account than the one it signed in as.
    void ExpectOwnCredentials(const std::vector<TSignedRequest>& ARequests)
    {
        for (const TSignedRequest& each : ARequests) {
            SCOPED_TRACE(each.Method + " " + each.Url);
            const std::string own = each.User == Erika.User ? Erika.User : Max.User;
            const std::string other = each.User == Erika.User ? Max.User : Erika.User;
            EXPECT_EQ(each.Url.find("/" + other + "/"), std::string::npos) << "signed in as " << each.User;
            EXPECT_NE(each.Url.find("/" + own + "/"), std::string::npos) << "signed in as " << each.User;
        }
    }

    // Runs of both accounts, AFirst's first, twice (a move's two halves, in either order).
    void RunBoth(const TMoveAccount& AFirst, const TMoveAccount& ASecond)
    {
        for (int run = 0; run < 2; ++run) {
            Synchronize(AFirst);
            Synchronize(ASecond);
        }
    }
    // Empty collections and store again, for the next case of a table.
    void StartAgain()
    {
        ClearAll();
        Synchronize(Erika);
        Synchronize(Max);
    }
    // Another client replaces the place of the resource at APath.
    void ChangePlaceElsewhere(const TMoveAccount& AAccount, const std::string& APath, const std::string& AFrom,
        const std::string& ATo)
    {
        std::string text = Peer->Send(AAccount.User, AAccount.Password, "GET", APath).Body;
        const size_t at = text.find("LOCATION:" + AFrom);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, 9 + AFrom.size(), "LOCATION:" + ATo);
        ASSERT_TRUE(Peer->Send(AAccount.User, AAccount.Password, "PUT", APath, text, "text/calendar").IsSuccess());
    }
    // A save the server holds while the user cancels it and discards the change
    // ("Cancel saving", Close, Discard); the server carries it out when the test lets it.
    void SaveHeldAndDiscard(
        Application::TAppointmentService& AService, TRecordingProviderClients& AClients, Domain::TAppointment AItem)
    {
        AClients.Answers.Answer = saHeld;
        EXPECT_THROW(AService.SaveAppointment(AItem), Core::EAbort);
        AClients.Answers.Answer = saAnswered;
        AService.DiscardUncertainWrite(AItem, AService.LastUncertainResourceUrl(), AService.LastUncertainRestore());
    }
    // Every resource of a collection, as the server lists them.
    std::string CollectionText(const TMoveAccount& AAccount, const std::string& ACollection)
    {
        return Peer
            ->Send(AAccount.User, AAccount.Password, "REPORT", Peer->CollectionPath(AAccount.User, ACollection),
                "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                "<d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter></c:calendar-query>")
            .Body;
    }

    PimTesting::TPimTestStore Store;
    TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::shared_ptr<TSqliteContactRepository> Contacts;
    std::shared_ptr<TSqliteTaskRepository> Tasks;
    std::unique_ptr<TDavSynchronizer> Sync;
    TMoveAccount Erika;
    TMoveAccount Max;
};

INSTANTIATE_TEST_SUITE_P(Servers, AppointmentMoveCalDavTest, ::testing::Values(dsRadicale, dsXandikos),
    [](const auto& AInfo) { return DavServerName(AInfo.param); });

// Within one account and across accounts: the item stands once, in the chosen calendar,
// on the server and in the store, after the save and after runs of both accounts; a delete
// of the moved item goes to the chosen calendar's server.
TEST_P(AppointmentMoveCalDavTest, AMovedAppointmentLeavesItsSourceAndStaysWhereItWasPut)
{
    struct TCase {
        const char* Name;
        bool OtherAccount;
    };
    for (const TCase& each : { TCase { "Umzug im Konto", false }, TCase { "Umzug zu Max", true } }) {
        SCOPED_TRACE(each.Name);
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        Domain::TAppointment a = NewAppointment(each.Name, CalendarOf(Erika, "plain"));
        service.SaveAppointment(a);
        ASSERT_EQ(ServerCount(Erika, "plain", each.Name), 1u);

        const TMoveAccount& owner = each.OtherAccount ? Max : Erika;
        const Core::TEntityId target = CalendarOf(owner, "work");
        a.CalendarId = target;
        service.SaveAppointment(a);
        EXPECT_EQ(ServerCount(Erika, "plain", each.Name), 0u);
        EXPECT_EQ(ServerCount(owner, "work", each.Name), 1u);
        EXPECT_THAT(a.ServerId, ::testing::StartsWith(CollectionUrl(owner, "work")));
        EXPECT_EQ(StoredCalendars(each.Name), std::vector<Core::TEntityId> { target });
        ExpectOwnCredentials(clients->Requests);

        // The runs of both accounts neither undo the move nor make a second row.
        for (int run = 0; run < 2; ++run) {
            Synchronize(Erika);
            Synchronize(Max);
        }
        EXPECT_EQ(StoredCalendars(each.Name), std::vector<Core::TEntityId> { target });
        EXPECT_EQ(ServerCount(Erika, "plain", each.Name), 0u);
        EXPECT_EQ(ServerCount(owner, "work", each.Name), 1u);
        EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
        EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());

        // Deleting what the chosen calendar shows deletes it there, and nothing else.
        Domain::TAppointment shown;
        for (const Domain::TAppointment& row :
            Calendar->GetAppointmentsForCalendar(target, Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
            if (row.Subject == each.Name)
                shown = row;
        ASSERT_FALSE(shown.Id.empty());
        clients->Requests.clear();
        service.DeleteAppointment(shown);
        EXPECT_EQ(ServerCount(owner, "work", each.Name), 0u);
        ExpectOwnCredentials(clients->Requests);
        EXPECT_TRUE(StoredCalendars(each.Name).empty());
    }
}

// A move stored but never sent (the program killed after queueing it, or no answer): the
// source account's run leaves the source alone and out of the store until the target holds
// the copy; the target account's run creates it; the source's next run removes the source.
TEST_P(AppointmentMoveCalDavTest, AMoveThatNeverWentIsFinishedByTheRunsOfBothAccounts)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Umzug nach Absturz", CalendarOf(Erika, "plain"));
    service.SaveAppointment(a);
    Domain::TAppointment source;
    ASSERT_TRUE(Calendar->TryGetAppointment(a.Id, source));
    const Core::TEntityId target = CalendarOf(Max, "work");

    // What the service queues before its first request.
    Domain::TAppointment moved = source;
    moved.Id = Core::NewEntityId();
    moved.SeriesMasterId = moved.Id;
    moved.CalendarId = target;
    moved.ServerId.clear();
    moved.ChangeKey.clear();
    Calendar->MoveAppointment(moved, source);

    Synchronize(Erika);
    EXPECT_EQ(ServerCount(Erika, "plain", "Umzug nach Absturz"), 1u) << "the source went before the copy was made";
    EXPECT_EQ(StoredCalendars("Umzug nach Absturz"), std::vector<Core::TEntityId> { target });
    Synchronize(Max);
    EXPECT_EQ(ServerCount(Max, "work", "Umzug nach Absturz"), 1u);
    Synchronize(Erika);
    EXPECT_EQ(ServerCount(Erika, "plain", "Umzug nach Absturz"), 0u);
    for (int run = 0; run < 2; ++run) {
        Synchronize(Max);
        Synchronize(Erika);
    }
    EXPECT_EQ(StoredCalendars("Umzug nach Absturz"), std::vector<Core::TEntityId> { target });
    EXPECT_EQ(ServerCount(Max, "work", "Umzug nach Absturz"), 1u);
    EXPECT_EQ(ServerCount(Erika, "plain", "Umzug nach Absturz"), 0u);
    EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
    EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
}


// A move stored and killed before its requests, of an appointment another client changed
// on the server (after the program last read it, or after the move): the copy takes the
// place the other client gave it and keeps the title the user gave it, and the source
// goes, whichever account runs first.
TEST_P(AppointmentMoveCalDavTest, AKilledMoveKeepsWhatAnotherClientChangedInTheSource)
{
    struct TCase {
        const char* Name;
        bool ChangedBeforeTheMove;
        bool TargetRunsFirst;
    };
    for (const TCase& each : { TCase { "Vorher Ziel zuerst", true, true }, TCase { "Vorher Quelle zuerst", true, false },
             TCase { "Danach Ziel zuerst", false, true }, TCase { "Danach Quelle zuerst", false, false } }) {
        SCOPED_TRACE(each.Name);
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        Domain::TAppointment a = NewAppointment(each.Name, CalendarOf(Erika, "plain"));
        a.Location = "Raum 1";
        service.SaveAppointment(a);
        const auto otherClient = [&] {
            const std::string path = a.ServerId.substr(Peer->Base().size());
            std::string text = Peer->Send(Erika.User, Erika.Password, "GET", path).Body;
            const size_t at = text.find("LOCATION:Raum 1");
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, 15, "LOCATION:Raum 2");
            ASSERT_TRUE(Peer->Send(Erika.User, Erika.Password, "PUT", path, text, "text/calendar").IsSuccess());
        };
        if (each.ChangedBeforeTheMove)
            otherClient();
        Domain::TAppointment moved = a;
        moved.CalendarId = CalendarOf(Max, "work");
        moved.Subject = std::string(each.Name) + " neu";
        clients->Answers.Answer = saNone;
        service.SaveAppointment(moved);
        clients->Answers.Answer = saAnswered;
        if (!each.ChangedBeforeTheMove)
            otherClient();
        for (int run = 0; run < 2; ++run) {
            Synchronize(each.TargetRunsFirst ? Max : Erika);
            Synchronize(each.TargetRunsFirst ? Erika : Max);
        }
        EXPECT_EQ(ServerCount(Erika, "plain", each.Name), 0u);
        EXPECT_EQ(ServerCount(Max, "work", moved.Subject), 1u);
        const THttpResponse listing = Peer->Send(Max.User, Max.Password, "REPORT", Peer->CollectionPath(Max.User, "work"),
            "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
            "<d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter></c:calendar-query>");
        EXPECT_THAT(listing.Body, HasSubstr("LOCATION:Raum 2"));
        const std::vector<Domain::TAppointment> rows
            = Calendar->GetAppointmentsForCalendar(CalendarOf(Max, "work"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Subject, moved.Subject);
        EXPECT_EQ(rows[0].Location, "Raum 2");
        EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
        EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
        ExpectOwnCredentials(clients->Requests);
        ClearAll();
        Synchronize(Erika);
        Synchronize(Max);
    }
}

// The same for a weekly series: the other client's place reaches the moved series, which
// keeps its rule and its occurrences.
TEST_P(AppointmentMoveCalDavTest, AKilledMoveOfASeriesKeepsWhatAnotherClientChangedInTheSource)
{
    auto clients = std::make_shared<TRecordingProviderClients>();
    Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
    Domain::TAppointment a = NewAppointment("Jour fixe", CalendarOf(Erika, "plain"));
    a.Location = "Raum 1";
    a.Recurrence = Domain::rkWeekly;
    a.RecurrenceRange = Domain::rrkNumbered;
    a.RecurrenceCount = 3;
    service.SaveAppointment(a);
    ChangePlaceElsewhere(Erika, a.ServerId.substr(Peer->Base().size()), "Raum 1", "Raum 2");
    Domain::TAppointment moved = a;
    moved.CalendarId = CalendarOf(Max, "work");
    moved.Subject = "Jour fixe neu";
    clients->Answers.Answer = saNone;
    service.SaveAppointment(moved);
    clients->Answers.Answer = saAnswered;
    RunBoth(Erika, Max);
    EXPECT_EQ(ServerCount(Erika, "plain", "Jour fixe"), 0u);
    EXPECT_EQ(ServerCount(Max, "work", "Jour fixe neu"), 1u);
    const std::string text = CollectionText(Max, "work");
    EXPECT_THAT(text, HasSubstr("LOCATION:Raum 2"));
    EXPECT_THAT(text, HasSubstr("COUNT=3"));
    size_t occurrences = 0;
    for (const Domain::TAppointment& each : Calendar->GetAppointmentsForCalendar(
             CalendarOf(Max, "work"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1))) {
        EXPECT_EQ(each.Subject, "Jour fixe neu");
        EXPECT_EQ(each.Location, "Raum 2");
        ++occurrences;
    }
    EXPECT_EQ(occurrences, 3u);
    EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
    EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
    ExpectOwnCredentials(clients->Requests);
}

// Moved to the other account and back with the program killed each time, then on again
// with the server answering: the copy the first move made, whose removal waits, is the
// item's resource again, instead of a new one beside it with the same UID (RFC 4791
// §5.3.2.1, which the server refuses).
TEST_P(AppointmentMoveCalDavTest, AnItemMovedBackAndOnAgainStandsOnce)
{
    auto clients = std::make_shared<TRecordingProviderClients>();
    Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
    Domain::TAppointment a = NewAppointment("Hin und her", CalendarOf(Erika, "plain"));
    service.SaveAppointment(a);
    const auto killedMove = [&](const Core::TEntityId& ATarget) {
        a.CalendarId = ATarget;
        clients->Answers.Answer = saNone;
        service.SaveAppointment(a);
        clients->Answers.Answer = saAnswered;
    };
    killedMove(CalendarOf(Max, "work"));
    a.Location = "Raum 3";
    service.SaveAppointment(a); // the copy goes up in Max's calendar
    ASSERT_EQ(ServerCount(Max, "work", "Hin und her"), 1u);
    killedMove(CalendarOf(Erika, "plain"));
    a.CalendarId = CalendarOf(Max, "work");
    ASSERT_NO_THROW(service.SaveAppointment(a));
    for (int run = 0; run < 2; ++run) {
        Synchronize(Erika);
        Synchronize(Max);
    }
    EXPECT_EQ(ServerCount(Erika, "plain", "Hin und her"), 0u);
    EXPECT_EQ(ServerCount(Max, "work", "Hin und her"), 1u);
    EXPECT_EQ(StoredCalendars("Hin und her"), std::vector<Core::TEntityId> { CalendarOf(Max, "work") });
    EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
    EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
    ExpectOwnCredentials(clients->Requests);
}

// Moved to the other account with the program killed, then back into its source calendar
// with a new title while the server is out of reach, and another client changes the
// source's place meanwhile: the source's queued change is based on the source as the user
// last had it, so the run keeps both the user's title and the other client's place, and
// names no conflict. Either with the copy still only queued, or made on the server by a
// save between the moves.
TEST_P(AppointmentMoveCalDavTest, AnItemMovedBackWhileOutOfReachKeepsWhatAnotherClientChangedInItsSource)
{
    for (const bool copyMade : { false, true }) {
        SCOPED_TRACE(copyMade ? "copy made" : "copy queued");
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        Domain::TAppointment a = NewAppointment("Zurueck", CalendarOf(Max, "work"));
        a.Location = "Raum 1";
        service.SaveAppointment(a);
        const std::string path = a.ServerId.substr(Peer->Base().size());
        const auto killedSave = [&] {
            clients->Answers.Answer = saNone;
            service.SaveAppointment(a);
            clients->Answers.Answer = saAnswered;
        };
        a.CalendarId = CalendarOf(Erika, "plain");
        killedSave();
        if (copyMade) {
            a.Body = "Notiz";
            service.SaveAppointment(a);
            ASSERT_EQ(ServerCount(Erika, "plain", "Zurueck"), 1u);
        }
        ChangePlaceElsewhere(Max, path, "Raum 1", "Raum 2");
        a.CalendarId = CalendarOf(Max, "work");
        a.Subject = "Zurueck neu";
        killedSave();
        RunBoth(Max, Erika);
        EXPECT_EQ(ServerCount(Erika, "plain", "Zurueck"), 0u);
        const std::string body = Peer->Send(Max.User, Max.Password, "GET", path).Body;
        EXPECT_THAT(body, HasSubstr("SUMMARY:Zurueck neu"));
        EXPECT_THAT(body, HasSubstr("LOCATION:Raum 2"));
        const std::vector<Domain::TAppointment> rows = Calendar->GetAppointmentsForCalendar(
            CalendarOf(Max, "work"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Subject, "Zurueck neu");
        EXPECT_EQ(rows[0].Location, "Raum 2");
        EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
        EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
        ExpectOwnCredentials(clients->Requests);
        StartAgain();
    }
}

// A create whose answer was lost made the item's resource; the item moved on to another
// calendar of the account while out of reach (that resource's removal is queued), and
// back again with the server answering: the item takes its resource back instead of
// meeting its own UID there in a second one (RFC 4791 §5.3.2.1, which the server refuses).
TEST_P(AppointmentMoveCalDavTest, AnItemMovedBackOverTheResourceItsLostCreateMadeStandsOnce)
{
    // The save back with the server answering, or out of reach again (a run sends it).
    for (const TServerAnswer back : { saAnswered, saNone }) {
        SCOPED_TRACE(back == saAnswered ? "answered" : "queued");
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        Domain::TAppointment a = NewAppointment("Wieder da", CalendarOf(Max, "work"));
        const auto saveWith = [&](TServerAnswer AAnswer) {
            clients->Answers.Answer = AAnswer;
            service.SaveAppointment(a);
            clients->Answers.Answer = saAnswered;
        };
        saveWith(saLost);
        ASSERT_EQ(ServerCount(Max, "work", "Wieder da"), 1u);
        a.CalendarId = CalendarOf(Max, "plain");
        saveWith(saNone);
        a.CalendarId = CalendarOf(Max, "work");
        a.Location = "Raum 4";
        ASSERT_NO_THROW(saveWith(back));
        RunBoth(Max, Erika);
        EXPECT_EQ(ServerCount(Max, "work", "Wieder da"), 1u);
        EXPECT_EQ(ServerCount(Max, "plain", "Wieder da"), 0u);
        EXPECT_EQ(StoredCalendars("Wieder da"), std::vector<Core::TEntityId> { CalendarOf(Max, "work") });
        const std::vector<Domain::TAppointment> rows = Calendar->GetAppointmentsForCalendar(
            CalendarOf(Max, "work"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Location, "Raum 4");
        EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
        ExpectOwnCredentials(clients->Requests);
        StartAgain();
    }
}

// A move held by the server, cancelled and discarded by the user (its copy's removal
// waits until the server shows it), then made again with the server answering, before or
// after the held create lands: the item stands once, in the chosen calendar, with what the
// user saved last.
TEST_P(AppointmentMoveCalDavTest, AMoveMadeAgainAfterADiscardedOneStandsOnce)
{
    for (const bool landsFirst : { true, false }) {
        SCOPED_TRACE(landsFirst ? "lands first" : "lands later");
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        Domain::TAppointment a = NewAppointment("Nochmal", CalendarOf(Erika, "plain"));
        service.SaveAppointment(a);
        Domain::TAppointment moved = a;
        moved.CalendarId = CalendarOf(Erika, "work");
        SaveHeldAndDiscard(service, *clients, moved);
        if (landsFirst)
            clients->LandHeldWrites();
        Domain::TAppointment again = Calendar->GetAppointmentsForCalendar(
            CalendarOf(Erika, "plain"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1))
                                         .at(0);
        again.CalendarId = CalendarOf(Erika, "work");
        again.Location = "Raum 5";
        ASSERT_NO_THROW(service.SaveAppointment(again));
        clients->LandHeldWrites();
        RunBoth(Erika, Max);
        EXPECT_EQ(ServerCount(Erika, "plain", "Nochmal"), 0u);
        EXPECT_EQ(ServerCount(Erika, "work", "Nochmal"), 1u);
        const std::vector<Domain::TAppointment> rows = Calendar->GetAppointmentsForCalendar(
            CalendarOf(Erika, "work"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Location, "Raum 5");
        EXPECT_EQ(StoredCalendars("Nochmal"), std::vector<Core::TEntityId> { CalendarOf(Erika, "work") });
        EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
        ExpectOwnCredentials(clients->Requests);
        StartAgain();
    }
}

// A change held by the server, cancelled and discarded by the user, carried out later, and
// then changed by another client: the other client's version stands, on the server and
// in the store, and the run names no conflict.
TEST_P(AppointmentMoveCalDavTest, ADiscardedChangeCarriedOutAndChangedElsewhereLeavesTheOtherClientsVersion)
{
    auto clients = std::make_shared<TRecordingProviderClients>();
    Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
    Domain::TAppointment a = NewAppointment("Verworfen", CalendarOf(Max, "work"));
    a.Location = "Raum 1";
    service.SaveAppointment(a);
    Domain::TAppointment changed = a;
    changed.Location = "Raum 2";
    SaveHeldAndDiscard(service, *clients, changed);
    clients->LandHeldWrites();
    const std::string path = a.ServerId.substr(Peer->Base().size());
    ChangePlaceElsewhere(Max, path, "Raum 2", "Raum 3");
    RunBoth(Max, Erika);
    EXPECT_THAT(Peer->Send(Max.User, Max.Password, "GET", path).Body, HasSubstr("LOCATION:Raum 3"));
    const std::vector<Domain::TAppointment> rows = Calendar->GetAppointmentsForCalendar(
        CalendarOf(Max, "work"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Location, "Raum 3");
    EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
}

// A change held by the server, cancelled and discarded by the user, carried out later;
// then the user saves another change: the program's own landed write is no other client's
// change, so the save goes through, and it stands on the server and in the store.
TEST_P(AppointmentMoveCalDavTest, ASaveAfterADiscardedChangeLandedGoesThrough)
{
    auto clients = std::make_shared<TRecordingProviderClients>();
    Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
    Domain::TAppointment a = NewAppointment("Erster", CalendarOf(Erika, "plain"));
    service.SaveAppointment(a);
    Domain::TAppointment changed = a;
    changed.Subject = "Verworfener";
    SaveHeldAndDiscard(service, *clients, changed);
    clients->LandHeldWrites();
    Domain::TAppointment again = a;
    again.Subject = "Dritter";
    ASSERT_NO_THROW(service.SaveAppointment(again));
    RunBoth(Erika, Max);
    EXPECT_EQ(ServerCount(Erika, "plain", "Dritter"), 1u);
    EXPECT_EQ(ServerCount(Erika, "plain", "Verworfener"), 0u);
    EXPECT_EQ(StoredCalendars("Dritter"), std::vector<Core::TEntityId> { CalendarOf(Erika, "plain") });
    EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
}

// A change of the place that waits for a run (the server gave no answer), then a move to
// the other account, answered, with its answer lost, or killed: the moved copy keeps the
// place the user saved; the server's older place is no other client's change.
TEST_P(AppointmentMoveCalDavTest, AMoveKeepsAChangeThatWaitedForARun)
{
    for (const TServerAnswer answer : { saAnswered, saLost, saNone }) {
        SCOPED_TRACE(answer == saAnswered ? "answered" : answer == saLost ? "answer lost" : "killed");
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        Domain::TAppointment a = NewAppointment("Gewartet", CalendarOf(Max, "plain"));
        a.Location = "Raum 1";
        service.SaveAppointment(a);
        const auto saveWith = [&](TServerAnswer AAnswer) {
            clients->Answers.Answer = AAnswer;
            service.SaveAppointment(a);
            clients->Answers.Answer = saAnswered;
        };
        a.Location = "Raum 2";
        saveWith(saNone);
        a.CalendarId = CalendarOf(Erika, "plain");
        saveWith(answer);
        RunBoth(Erika, Max);
        EXPECT_EQ(ServerCount(Max, "plain", "Gewartet"), 0u);
        EXPECT_THAT(CollectionText(Erika, "plain"), HasSubstr("LOCATION:Raum 2"));
        const std::vector<Domain::TAppointment> rows = Calendar->GetAppointmentsForCalendar(
            CalendarOf(Erika, "plain"), Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Location, "Raum 2");
        EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
        EXPECT_TRUE(Operations->GetPending(Max.Account.Id).empty());
        ExpectOwnCredentials(clients->Requests);
        StartAgain();
    }
}

// A task goes where the user put it: a new one into the calendar the user chose (not the
// account's first that takes tasks; others made in the same run go to the other calendar),
// a moved one into the other calendar, once, out of its source; the due time another
// client wrote with its zone meanwhile and no start stay as written, the user's subject
// with them. A run broken off between the copy and the removal is finished by the next.
// The cases share their runs.
TEST_P(AppointmentMoveCalDavTest, ATaskStandsOnceInTheCalendarTheUserPutItIn)
{
    struct TCase {
        const char* Name;
        const char* MadeIn;
        const char* MovedTo; // none: only made
        bool ChangedElsewhere;
        bool CopyMadeBefore;
        Domain::TMailTask Task;
        std::string Due;
    };
    TCase cases[] = {
        { "made in work", "work", nullptr, false, false, {}, {} },
        { "made in plain", "plain", nullptr, false, false, {}, {} },
        { "moved from work to plain", "work", "plain", false, false, {}, {} },
        { "moved from plain to work", "plain", "work", false, false, {}, {} },
        { "moved while another client changed the due", "work", "plain", true, false, {}, {} },
        { "moved, the run broken off after the copy", "plain", "work", false, true, {}, {} },
    };
    for (TCase& each : cases) {
        each.Task.Id = Core::NewEntityId();
        each.Task.AccountId = Erika.Account.Id;
        each.Task.TaskListServerId = CalendarOf(Erika, each.MadeIn);
        each.Task.Subject = "Steuer";
        each.Task.DueUtc = Core::TDateTime::Encode(2024, 6, 5, 14, 30);
        each.Due = ":" + FormatICalUtc(Domain::TTimeZone::Host().LocalToUtc(each.Task.DueUtc));
        Tasks->SaveTask(each.Task);
    }
    Synchronize(Erika);
    for (TCase& each : cases) {
        if (!each.MovedTo)
            continue;
        SCOPED_TRACE(each.Name);
        Domain::TMailTask& task = each.Task;
        ASSERT_TRUE(Tasks->TryGetTask(Core::TEntityId(task.Id), task));
        const std::string source = Peer->CollectionPath(Erika.User, each.MadeIn) + task.Id + ".ics";
        const std::string target = Peer->CollectionPath(Erika.User, each.MovedTo) + task.Id + ".ics";
        if (each.ChangedElsewhere) {
            std::string text = Peer->Send(Erika.User, Erika.Password, "GET", source).Body;
            const size_t at = text.find("DUE:");
            ASSERT_NE(at, std::string::npos) << text;
            text.replace(at, text.find_first_of("\r\n", at) - at, "DUE;TZID=Europe/Berlin:20240605T120000");
            ASSERT_TRUE(Peer->Send(Erika.User, Erika.Password, "PUT", source, text, "text/calendar").IsSuccess());
            each.Due = ";TZID=Europe/Berlin:20240605T120000";
        }
        task.Subject = "Steuererklärung";
        task.TaskListServerId = CalendarOf(Erika, each.MovedTo);
        Tasks->SaveTask(task);
        if (each.CopyMadeBefore) {
            // What the move's first request made before the run broke off.
            const std::string text = MergeDavTask(Peer->Send(Erika.User, Erika.Password, "GET", source).Body, task);
            ASSERT_TRUE(Peer->Send(Erika.User, Erika.Password, "PUT", target, text, "text/calendar").IsSuccess());
        }
    }
    Synchronize(Erika);
    Synchronize(Erika);
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Name);
        const std::string resource = each.Task.Id + ".ics";
        const std::string where = each.MovedTo ? each.MovedTo : each.MadeIn;
        for (const char* collection : { "work", "plain" }) {
            const THttpResponse got
                = Peer->Send(Erika.User, Erika.Password, "GET", Peer->CollectionPath(Erika.User, collection) + resource);
            if (collection != where) {
                EXPECT_EQ(got.StatusCode, 404) << collection;
                continue;
            }
            ASSERT_EQ(got.StatusCode, 200) << collection;
            std::string text = got.Body;
            for (size_t at = text.find("\r\n "); at != std::string::npos; at = text.find("\r\n ", at))
                text.erase(at, 3);
            const std::string chunk = "\n" + text.substr(text.find("BEGIN:VTODO"));
            EXPECT_EQ(ValueOfLine(LineAfter(chunk, "SUMMARY")), each.MovedTo ? "Steuererklärung" : "Steuer");
            EXPECT_EQ(LineAfter(chunk, "DUE").value_or("(none)"), each.Due);
            EXPECT_FALSE(LineAfter(chunk, "DTSTART")) << text;
        }
        Domain::TMailTask stored;
        ASSERT_TRUE(Tasks->TryGetTask(each.Task.Id, stored));
        EXPECT_EQ(stored.TaskListServerId, CalendarOf(Erika, where));
        EXPECT_EQ(stored.ServerId, CollectionUrl(Erika, where) + resource);
        EXPECT_TRUE(stored.StartUtc.IsNone());
    }
    EXPECT_EQ(Tasks->GetTasks(true).size(), std::size(cases));
    EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
}

// A task or contact the user deleted while another client changed it on the server is
// gone after the next run, on the server and here, without a conflict and without
// coming back in between.
TEST_P(AppointmentMoveCalDavTest, ATaskOrContactDeletedWhileChangedElsewhereStaysDeleted)
{
    UseAddressBooks(true);
    const std::string taskId = Core::NewEntityId();
    Domain::TMailTask task;
    task.Id = taskId;
    task.AccountId = Erika.Account.Id;
    task.TaskListServerId = CalendarOf(Erika, "work");
    task.Subject = "Steuer";
    Tasks->SaveTask(task);
    const std::string contactId = Core::NewEntityId();
    Domain::TContact contact;
    contact.Id = contactId;
    contact.AccountId = Erika.Account.Id;
    contact.DisplayName = "Zoe Weber";
    contact.Email1 = "zoe@example.test";
    Contacts->SaveContact(contact);
    Synchronize(Erika);
    const std::string taskPath = Peer->CollectionPath(Erika.User, "work") + taskId + ".ics";
    const std::string contactPath = Peer->CollectionPath(Erika.User, "people") + contactId + ".vcf";
    for (const auto& [path, from, to, type] : { std::tuple { taskPath, "SUMMARY:Steuer", "SUMMARY:Steuererklärung", "text/calendar" },
             std::tuple { contactPath, "FN:Zoe Weber", "FN:Zoe Weber-Lang", "text/vcard" } }) {
        std::string text = Peer->Send(Erika.User, Erika.Password, "GET", path).Body;
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << text;
        text.replace(at, std::string(from).size(), to);
        ASSERT_TRUE(Peer->Send(Erika.User, Erika.Password, "PUT", path, text, type).IsSuccess());
    }
    Tasks->DeleteTask(taskId);
    Contacts->DeleteContact(contactId);
    Synchronize(Erika);
    EXPECT_EQ(Peer->Send(Erika.User, Erika.Password, "GET", taskPath).StatusCode, 404);
    EXPECT_EQ(Peer->Send(Erika.User, Erika.Password, "GET", contactPath).StatusCode, 404);
    EXPECT_TRUE(Tasks->GetTasks(true).empty());
    EXPECT_TRUE(Contacts->GetContacts("").empty());
    EXPECT_TRUE(Operations->GetPending(Erika.Account.Id).empty());
}

// ---- The random sequences --------------------------------------------------------------

// What the user kept of one appointment (the model holds them by the order they were made
// in, so that a seed gives the same actions whatever ids the store draws).
struct TModelItem {
    std::string Uid;
    const TMoveAccount* Owner = nullptr;
    std::string Collection;
    std::string Subject;
    std::string Location;
    // Another client changed the place since the store last read the item: a change of the
    // place that waits for a run meets it there, and the server's place holds.
    bool PlaceUnseen = false;
    // A place the user saved waits for a run (the server gave no answer, or lost it), with
    // the queued change based on the server's place before it: another client's place
    // then meets it there, both changed the place, the run names the item and the other
    // client's place holds.
    bool PlacePending = false;
    // The source a move that waits for its requests left, as the user last had it there
    // (another client's place included): a move back into it goes to that resource again,
    // and where both the user (on the copy) and another client (on the source) changed a
    // field, the save is refused and the source's version holds.
    std::string SourceWhere;
    std::string SourceSubject;
    std::string SourceLocation;
    // A single appointment, an all-day one or a weekly series of three (0, 1, 2), and the
    // occurrences of a series the user removed.
    int Shape = 0;
    int RemovedOccurrences = 0;
};

struct TServerItem {
    std::string Where; // "<user>/<collection>"
    std::string Subject;
    std::string Location;
    bool AllDay = false;
    std::string Rule;
    int ExceptionDates = 0;
};

// The user's actions of a sequence, one a line (the failure message names them all).
std::string ActionsText(const std::vector<std::string>& ALog)
{
    std::string text;
    for (const std::string& each : ALog)
        text += "  " + each + "\n";
    return text;
}

int PimSeedSetting(const char* AName, int ADefault)
{
    const char* value = std::getenv(AName);
    return value && *value ? std::atoi(value) : ADefault;
}

// The value of a property line of an unfolded text chunk, up to its line's end.
std::string ValueIn(const std::string& AChunk, const std::string& AName)
{
    const size_t at = AChunk.find("\n" + AName + ":");
    if (at == std::string::npos)
        return {};
    const size_t from = at + AName.size() + 2;
    return AChunk.substr(from, AChunk.find_first_of("\r\n<", from) - from);
}


// The kinds of item the change queue holds and the kinds of queued change, each with the
// user's action of the random sequences that makes it; a kind added to the queue without
// an action here fails to compile.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
const char* ModelActionOf(Domain::TPimEntityKind AKind)
{
    switch (AKind) {
    case Domain::pekAppointment:
        return "appointment: create (single, all-day or series), title, place, move, delete, cancelled save";
    case Domain::pekTask:
        return "task: create in a chosen calendar, subject, due time, move to another calendar, delete";
    case Domain::pekContact:
        return "contact: create, name, mail, phone, delete";
    case Domain::pekNote:
        return nullptr; // notes go to Exchange and Graph accounts only, never over DAV
    }
    return nullptr;
}
const char* ModelActionOf(Domain::TPimOperationKind AKind)
{
    switch (AKind) {
    case Domain::pokSave:
        return "a save of any kind";
    case Domain::pokDelete:
        return "a delete of any kind";
    case Domain::pokDeleteWhenMade:
        return "an appointment's save held, cancelled and discarded";
    case Domain::pokMoveAway:
        return "an appointment moved while the server gives no answer, or killed";
    case Domain::pokRestoreEarlier:
        return "an appointment's change held, cancelled and discarded";
    }
    return nullptr;
}
#pragma GCC diagnostic pop

// A task or contact of the random sequences: where the user put it and, by property,
// what the server's text holds of it (for DUE its parameters too, so that a due time
// another client wrote with its zone stays as written) and what the store holds.
struct TOtherModelItem {
    Domain::TPimEntityKind Kind = Domain::pekTask;
    std::string Id;
    const TMoveAccount* Owner = nullptr;
    // A calendar for a task; for a contact the address book the account's first run put
    // it in (the contact window offers none), empty until then.
    std::string Collection;
    std::map<std::string, std::string> Server;
    std::string Name; // the subject, the contact's name: what a conflict names
    Core::TDateTime Due;
    std::string Mail;
    std::string Phone;
    // Changed since the owner's last run, by the user and by another client: a property
    // both changed keeps the server's value, and the run names the item.
    std::set<std::string> UserChanged;
    std::set<std::string> ServerChanged;
    // Both changed a property: the owner's next run names the item (by the name it has
    // then).
    bool ConflictDue = false;
};

class AppointmentRandomModelTest : public AppointmentMoveCalDavTest {
protected:
    // Every appointment of the four collections, by UID; a UID twice is reported.
    std::map<std::string, TServerItem> ServerItems(std::vector<std::string>& ADoubles)
    {
        std::map<std::string, TServerItem> result;
        for (const TMoveAccount* owner : { &Erika, &Max })
            for (const char* collection : { "work", "plain" }) {
                const THttpResponse listing = Peer->Send(owner->User, owner->Password, "REPORT",
                    Peer->CollectionPath(owner->User, collection),
                    "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                    "<d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter>"
                    "</c:calendar-query>");
                EXPECT_EQ(listing.StatusCode, 207);
                std::string body = listing.Body;
                // Unfolded, so that a long line reads whole.
                for (size_t at = body.find("\r\n "); at != std::string::npos; at = body.find("\r\n ", at))
                    body.erase(at, 3);
                for (size_t at = body.find("BEGIN:VEVENT"); at != std::string::npos; at = body.find("BEGIN:VEVENT", at + 1)) {
                    const std::string chunk = "\n" + body.substr(at, body.find("END:VEVENT", at) - at);
                    const std::string uid = ValueIn(chunk, "UID");
                    TServerItem item { owner->User + "/" + collection, ValueIn(chunk, "SUMMARY"), ValueIn(chunk, "LOCATION") };
                    item.AllDay = LineAfter(chunk, "DTSTART").value_or("").starts_with(";VALUE=DATE:");
                    item.Rule = ValueIn(chunk, "RRULE");
                    for (size_t line = chunk.find("\nEXDATE"); line != std::string::npos; line = chunk.find("\nEXDATE", line + 1)) {
                        const std::string values = ValueOfLine(LineAfter(chunk.substr(line), "EXDATE"));
                        item.ExceptionDates += 1 + static_cast<int>(std::count(values.begin(), values.end(), ','));
                    }
                    if (result.contains(uid))
                        ADoubles.push_back(uid + " in " + result[uid].Where + " and " + item.Where);
                    result[uid] = item;
                }
            }
        return result;
    }
    std::string WhereOf(const Core::TEntityId& ACalendarId)
    {
        for (const TMoveAccount* owner : { &Erika, &Max })
            for (const char* collection : { "work", "plain" })
                if (CalendarOf(*owner, collection) == ACalendarId)
                    return owner->User + "/" + collection;
        return "?";
    }
    // The task and contact resources of the calendars and address books, by UID, as
    // TServerItem-like maps: "where" and the property lines the model compares.
    std::map<std::string, std::map<std::string, std::string>> OtherServerItems(std::vector<std::string>& ADoubles)
    {
        std::map<std::string, std::map<std::string, std::string>> result;
        const auto read = [&](const TMoveAccount& AOwner, const std::string& ACollection, bool ABook) {
            const THttpResponse listing = Peer->Send(AOwner.User, AOwner.Password, "REPORT",
                Peer->CollectionPath(AOwner.User, ACollection),
                ABook ? "<?xml version=\"1.0\"?><c:addressbook-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:carddav\">"
                        "<d:prop><d:getetag/><c:address-data/></d:prop></c:addressbook-query>"
                      : "<?xml version=\"1.0\"?><c:calendar-query xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                        "<d:prop><c:calendar-data/></d:prop><c:filter><c:comp-filter name=\"VCALENDAR\"/></c:filter>"
                        "</c:calendar-query>");
            EXPECT_EQ(listing.StatusCode, 207) << listing.Body;
            std::string body = listing.Body;
            for (size_t at = body.find("\r\n "); at != std::string::npos; at = body.find("\r\n ", at))
                body.erase(at, 3);
            const std::string begin = ABook ? "BEGIN:VCARD" : "BEGIN:VTODO";
            const std::string end = ABook ? "END:VCARD" : "END:VTODO";
            for (size_t at = body.find(begin); at != std::string::npos; at = body.find(begin, at + 1)) {
                const std::string chunk = "\n" + body.substr(at, body.find(end, at) - at);
                const std::string uid = ValueIn(chunk, "UID");
                std::map<std::string, std::string> item { { "where", AOwner.User + "/" + ACollection } };
                for (const char* name : ABook ? std::vector<const char*> { "FN", "EMAIL", "TEL" }
                                              : std::vector<const char*> { "SUMMARY", "DUE", "DTSTART" })
                    if (const std::optional<std::string> line = LineAfter(chunk, name))
                        item[name] = std::string(name) == "DUE" ? *line : ValueOfLine(line);
                if (result.contains(uid))
                    ADoubles.push_back(uid + " in " + result[uid]["where"] + " and " + item["where"]);
                result[uid] = item;
            }
        };
        for (const TMoveAccount* owner : { &Erika, &Max }) {
            for (const char* collection : { "work", "plain" })
                read(*owner, collection, false);
            read(*owner, "people", true);
            if (owner == &Max)
                read(*owner, "friends", true);
        }
        return result;
    }
    // The address book of a contact's resource ("<user>/<book>"), empty while it has none.
    std::string BookOf(const std::string& AServerId)
    {
        for (const TMoveAccount* owner : { &Erika, &Max })
            for (const char* book : { "people", "friends" })
                if (AServerId.starts_with(Peer->Base() + Peer->CollectionPath(owner->User, book)))
                    return owner->User + "/" + book;
        return {};
    }
    std::optional<Domain::TAppointment> RowOf(const std::string& AUid)
    {
        for (const Domain::TAppointment& each :
            Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
            if (each.ICalUid == AUid && !each.IsOccurrence)
                return each;
        // A series is listed as its occurrences: its own row is their master's.
        for (const Domain::TAppointment& each :
            Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
            if (Domain::TAppointment master; each.ICalUid == AUid && each.IsOccurrence
                && Calendar->TryGetAppointment(Core::TEntityId(each.SeriesMasterId), master))
                return master;
        return std::nullopt;
    }
};

INSTANTIATE_TEST_SUITE_P(Servers, AppointmentRandomModelTest, ::testing::Values(dsRadicale, dsXandikos),
    [](const auto& AInfo) { return DavServerName(AInfo.param); });

// From a seed, 20 to 60 actions of a user and of another client over the two accounts:
// create, change the title or the place, move to another calendar of the same or the other
// account, delete, a save cancelled before it went, another client changing the place on
// the server, a move stored and the program killed before its first request, a run of one
// account. Each save of the user (create, title, place, move) meets a server that answers,
// that does not answer, that carries it out and loses the answer, or that holds it while
// the user cancels and discards it and carries it out (or refuses it) later. Then runs of
// both, and each server collection and the store against the model:
// every appointment once, where the user put it, with what the user kept; nothing pending;
// no request of the program with another account's credentials.
TEST_P(AppointmentRandomModelTest, RandomChangesLeaveEveryAppointmentOnceWhereTheUserPutIt)
{
    // Without a count: a fixed set, of sequences whose server always answers (as they ran
    // before answers were drawn) and of sequences with answers drawn. By hand the answers
    // are drawn unless VELMORA_PIM_ANSWERS=0.
    // The sequences of appointments alone run as they did before tasks and contacts were
    // drawn among them; those with tasks and contacts (the default by hand, unless
    // VELMORA_PIM_WIDE=0) draw them from a stream of their own, so that their
    // appointments' actions stay those of the seed alone.
    struct TSeed {
        int Seed;
        bool Answers;
        bool Wide;
    };
    std::vector<TSeed> seeds { { 5, false, false }, { 15, false, false }, { 22, false, false }, { 23, false, false },
        { 4, true, false }, { 9, true, false }, { 13, true, false }, { 15, true, false }, { 16, true, false },
        { 43, true, false }, { 17, true, true } };
    if (const int count = PimSeedSetting("VELMORA_PIM_SEEDS", 0); count > 0) {
        const int first = PimSeedSetting("VELMORA_PIM_FIRST_SEED", 1);
        const bool answers = PimSeedSetting("VELMORA_PIM_ANSWERS", 1) != 0;
        const bool wide = PimSeedSetting("VELMORA_PIM_WIDE", 1) != 0;
        seeds.clear();
        for (int seed = first; seed < first + count; ++seed)
            seeds.push_back({ seed, answers, wide });
    }
    const std::vector<std::pair<const TMoveAccount*, std::string>> places
        = { { &Erika, "work" }, { &Erika, "plain" }, { &Max, "work" }, { &Max, "plain" } };
    // One sequence; an assertion ends it alone.
    const auto runSeed = [&](int seed, bool AAnswers, bool AWide) {
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VELMORA_PIM_FIRST_SEED=" + std::to_string(seed)
            + " VELMORA_PIM_SEEDS=1" + (AAnswers ? "" : " VELMORA_PIM_ANSWERS=0") + (AWide ? "" : " VELMORA_PIM_WIDE=0")
            + " repeats it)");
        // Nothing of an earlier sequence stays: no queued change, no row, no resource.
        for (const TMoveAccount* account : { &Erika, &Max })
            for (const Domain::TPimOperation& each : Operations->GetPending(account->Account.Id))
                Operations->Complete(each.Id);
        for (const Domain::TAppointment& each : Calendar->GetAppointments(Core::TDateTime::Encode(1900, 1, 1), Core::TDateTime::Encode(2100, 1, 1)))
            Calendar->DeleteSynchronizedAppointment(each.IsOccurrence ? each.SeriesMasterId : each.Id);
        for (const Domain::TMailTask& each : Tasks->GetTasks(true))
            Tasks->DeleteSynchronizedTask(each.Id);
        for (const Domain::TContact& each : Contacts->GetContacts(""))
            Contacts->DeleteSynchronizedContact(each.Id);
        ClearAll();
        UseAddressBooks(AWide);
        for (const TMoveAccount* each : { &Erika, &Max })
            Peer->Clear(each->User, each->Password, "people");
        Peer->Clear(Max.User, Max.Password, "friends");
        Synchronize(Erika);
        Synchronize(Max);
        std::mt19937 random(static_cast<uint32_t>(seed) * 2654435761u);
        const auto below = [&](int ALimit) { return std::uniform_int_distribution<int>(0, ALimit - 1)(random); };
        auto clients = std::make_shared<TRecordingProviderClients>();
        Application::TAppointmentService service(Accounts, Vault, Calendar, clients);
        std::map<std::string, TModelItem> model;
        std::vector<std::string> log;
        int made = 0;
        const auto pick = [&]() -> std::string {
            auto it = model.begin();
            std::advance(it, below(static_cast<int>(model.size())));
            return it->first;
        };
        // A save of the user, with the answer drawn for it: true when what the user saved
        // stands (the server answered; or it did not, and the save waits for a run; or it
        // carried the save out and its answer was lost); false when the server held it and
        // the user cancelled and discarded it ("Cancel saving", Close, Discard), which the
        // server then carries out later or refuses.
        TServerAnswer answer = saAnswered;
        std::map<std::string, TOtherModelItem> others;
        std::set<std::string> expectedConflicts;
        std::set<std::string> conflictingItems; // by key: a pending place met another client's
        const auto save = [&](Domain::TAppointment& AItem) {
            const int draw = AAnswers ? below(10) : 9;
            answer = draw == 0 ? saNone : draw == 1 ? saLost : draw == 2 ? saHeld : saAnswered;
            static const char* const names[] = { "", ", no answer", ", answer lost", ", held, cancelled and discarded" };
            log.back() += names[answer];
            clients->Answers.Answer = answer;
            if (answer != saHeld) {
                try {
                    service.SaveAppointment(AItem);
                } catch (...) {
                    clients->Answers.Answer = saAnswered;
                    throw;
                }
                clients->Answers.Answer = saAnswered;
                return true;
            }
            EXPECT_THROW(service.SaveAppointment(AItem), Core::EAbort) << ActionsText(log);
            clients->Answers.Answer = saAnswered;
            service.DiscardUncertainWrite(AItem, service.LastUncertainResourceUrl(), service.LastUncertainRestore());
            return false;
        };
        // A run of the account, which reports nothing to the user.
        // A change of the place that waited for it and met another client's is named.
        const auto run = [&](const TMoveAccount& AAccount) {
            Sync->SynchronizeAccount(AAccount.Account.Id);
            EXPECT_EQ(Sync->LastError(), "") << ActionsText(log);
            for (const std::string& each : Sync->LastConflictTexts()) {
                bool expected = false;
                for (const std::string& subject : expectedConflicts)
                    expected = expected || each.find("„" + subject + "“") != std::string::npos;
                for (const std::string& key : conflictingItems)
                    if (model.contains(key))
                        expected = expected || each.find("„" + model[key].Subject + "“") != std::string::npos;
                for (const auto& [key, item] : others)
                    expected = expected
                        || (item.Owner == &AAccount && item.ConflictDue && each.find("„" + item.Name + "“") != std::string::npos);
                if (!expected)
                    ADD_FAILURE() << AAccount.User << "'s run: " << each << "\n" << ActionsText(log);
            }
            for (auto& [key, item] : model)
                if (item.Owner == &AAccount) {
                    item.PlaceUnseen = false;
                    item.PlacePending = false;
                }
            for (auto& [key, item] : others)
                if (item.Owner == &AAccount) {
                    item.UserChanged.clear();
                    item.ServerChanged.clear();
                    item.ConflictDue = false;
                    Domain::TContact contact;
                    if (item.Kind == Domain::pekContact && item.Collection.empty() && Contacts->TryGetContact(item.Id, contact))
                        if (const std::string book = BookOf(contact.ServerId); !book.empty())
                            item.Collection = book.substr(book.find('/') + 1);
                }
        };

        // The tasks and contacts, drawn from their own stream: create (a task in a calendar
        // the user chose), change a field, move a task to the account's other calendar,
        // delete, another client changing a field on the server, a write of the program that
        // the server carries out while its answer is lost (the queued change stays and meets
        // it), a run of the owner.
        std::mt19937 otherRandom(static_cast<uint32_t>(seed) * 40503u + 7u);
        const auto belowOther = [&](int ALimit) { return std::uniform_int_distribution<int>(0, ALimit - 1)(otherRandom); };
        const auto storeTask = [&](const TOtherModelItem& AItem) {
            Domain::TMailTask task;
            EXPECT_TRUE(Tasks->TryGetTask(AItem.Id, task)) << "no row of " << AItem.Name << " after:\n" << ActionsText(log);
            return task;
        };
        const auto storeContact = [&](const TOtherModelItem& AItem) {
            Domain::TContact contact;
            EXPECT_TRUE(Contacts->TryGetContact(AItem.Id, contact)) << "no row of " << AItem.Name << " after:\n" << ActionsText(log);
            return contact;
        };
        // The user's change of one property, after the changes of another client since the
        // last run: a property both changed keeps the server's value and is named.
        const auto userChanges = [&](TOtherModelItem& AItem, const std::string& AProperty) {
            AItem.UserChanged.insert(AProperty);
            if (AItem.ServerChanged.contains(AProperty)) {
                AItem.ConflictDue = true;
                return false;
            }
            return true;
        };
        const auto otherStep = [&](int AStep) {
            const std::string tag = "s" + std::to_string(seed) + "o" + std::to_string(AStep);
            // One occurrence of a series removed (its second, then its third).
            if (belowOther(6) == 0) {
                for (auto& [key, item] : model) {
                    if (item.Shape != 2 || item.RemovedOccurrences >= 2)
                        continue;
                    const std::optional<Domain::TAppointment> master = RowOf(item.Uid);
                    if (!master)
                        continue;
                    std::vector<Domain::TAppointment> occurrences;
                    for (const Domain::TAppointment& each : Calendar->GetAppointments(
                             Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
                        if (each.IsOccurrence && each.ICalUid == item.Uid)
                            occurrences.push_back(each);
                    if (occurrences.size() < 2)
                        continue;
                    log.push_back("remove occurrence " + occurrences[1].StartUtc.ToIso8601() + " of " + item.Subject);
                    service.DeleteOccurrence(occurrences[1]);
                    ++item.RemovedOccurrences;
                    return;
                }
            }
            int action = belowOther(8);
            if (others.empty())
                action = belowOther(2);
            if (action <= 1) { // create
                const TMoveAccount* owner = belowOther(2) == 0 ? &Erika : &Max;
                TOtherModelItem item;
                item.Owner = owner;
                item.Id = Core::NewEntityId();
                if (action == 0) {
                    item.Kind = Domain::pekTask;
                    item.Collection = belowOther(2) == 0 ? "work" : "plain";
                    Domain::TMailTask task;
                    task.Id = item.Id;
                    task.AccountId = owner->Account.Id;
                    task.TaskListServerId = CalendarOf(*owner, item.Collection);
                    task.Subject = item.Name = "K" + tag;
                    task.DueUtc = item.Due = Core::TDateTime::Encode(2024, 6, 5, 8 + belowOther(8), 30);
                    item.Server = { { "SUMMARY", task.Subject }, { "DUE", WrittenDue(task.DueUtc) } };
                    log.push_back("create task " + task.Subject + " in " + owner->User + "/" + item.Collection);
                    Tasks->SaveTask(task);
                } else {
                    item.Kind = Domain::pekContact;
                    Domain::TContact contact;
                    contact.Id = item.Id;
                    contact.AccountId = owner->Account.Id;
                    contact.DisplayName = item.Name = "P" + tag;
                    contact.Email1 = item.Mail = "p" + tag + "@example.test";
                    contact.PhoneMobile = item.Phone = "+49 30 " + std::to_string(1000 + AStep);
                    item.Server = { { "FN", item.Name }, { "EMAIL", item.Mail }, { "TEL", item.Phone } };
                    log.push_back("create contact " + contact.DisplayName + " of " + owner->User);
                    Contacts->SaveContact(contact);
                }
                others[tag] = item;
                return;
            }
            auto it = others.begin();
            std::advance(it, belowOther(static_cast<int>(others.size())));
            TOtherModelItem& item = it->second;
            const bool isTask = item.Kind == Domain::pekTask;
            switch (action) {
            case 2:
            case 3: { // the user changes a field
                const int field = belowOther(isTask ? 2 : 3);
                if (isTask) {
                    Domain::TMailTask task = storeTask(item);
                    if (field == 0) {
                        task.Subject = "K" + tag;
                        log.push_back("task " + item.Name + " subject -> " + task.Subject);
                        if (userChanges(item, "SUMMARY"))
                            item.Server["SUMMARY"] = item.Name = task.Subject;
                    } else {
                        task.DueUtc = Core::TDateTime::Encode(2024, 6, 6 + belowOther(3), 7 + belowOther(9), 15);
                        log.push_back("task " + item.Name + " due -> " + task.DueUtc.ToIso8601());
                        if (userChanges(item, "DUE")) {
                            item.Due = task.DueUtc;
                            item.Server["DUE"] = WrittenDue(task.DueUtc);
                        }
                    }
                    Tasks->SaveTask(task);
                } else {
                    Domain::TContact contact = storeContact(item);
                    if (field == 0) {
                        contact.DisplayName = "P" + tag;
                        log.push_back("contact " + item.Name + " name -> " + contact.DisplayName);
                        if (userChanges(item, "FN"))
                            item.Server["FN"] = item.Name = contact.DisplayName;
                    } else if (field == 1) {
                        contact.Email1 = "m" + tag + "@example.test";
                        log.push_back("contact " + item.Name + " mail -> " + contact.Email1);
                        if (userChanges(item, "EMAIL"))
                            item.Server["EMAIL"] = item.Mail = contact.Email1;
                    } else {
                        contact.PhoneMobile = "+49 40 " + std::to_string(1000 + AStep);
                        log.push_back("contact " + item.Name + " phone -> " + contact.PhoneMobile);
                        if (userChanges(item, "TEL"))
                            item.Server["TEL"] = item.Phone = contact.PhoneMobile;
                    }
                    Contacts->SaveContact(contact);
                }
                break;
            }
            case 4: { // a task moved to the account's other calendar
                if (!isTask)
                    break;
                Domain::TMailTask task = storeTask(item);
                item.Collection = item.Collection == "work" ? "plain" : "work";
                task.TaskListServerId = CalendarOf(*item.Owner, item.Collection);
                log.push_back("move task " + item.Name + " to " + item.Owner->User + "/" + item.Collection);
                Tasks->SaveTask(task);
                break;
            }
            case 5: { // delete
                log.push_back("delete " + item.Name);
                if (isTask)
                    Tasks->DeleteTask(item.Id);
                else
                    Contacts->DeleteContact(item.Id);
                others.erase(it);
                break;
            }
            case 6:
            case 7: { // another client changes a field, or the program's write lands and its answer is lost
                const std::string serverId = isTask ? storeTask(item).ServerId : storeContact(item).ServerId;
                if (!serverId.starts_with(Peer->Base()))
                    break; // not on the server yet
                const std::string path = serverId.substr(Peer->Base().size());
                THttpResponse current = Peer->Send(item.Owner->User, item.Owner->Password, "GET", path);
                if (current.StatusCode != 200)
                    break;
                if (action == 7 && AAnswers && !item.UserChanged.empty() && item.ServerChanged.empty()) {
                    // What the next run would write, as the program writes it.
                    const std::string text = isTask ? MergeDavTask(current.Body, storeTask(item))
                                                    : MergeDavContact(current.Body, storeContact(item));
                    ASSERT_TRUE(Peer->Send(item.Owner->User, item.Owner->Password, "PUT", path, text,
                                    isTask ? "text/calendar" : "text/vcard").IsSuccess());
                    log.push_back("the program's write of " + item.Name + " lands, its answer lost");
                    break;
                }
                std::string property;
                std::string value;
                if (isTask && belowOther(2) == 0) {
                    property = "SUMMARY";
                    value = ":Y" + tag;
                } else if (isTask) {
                    // As another client writes it: in the zone of the task's place, no start.
                    const int hour = 9 + belowOther(8);
                    property = "DUE";
                    value = ";TZID=Europe/Berlin:20240605T" + std::string(hour < 10 ? "0" : "") + std::to_string(hour) + "0000";
                    const std::optional<Domain::TTimeZone> berlin = Domain::TTimeZone::Find("Europe/Berlin");
                    ASSERT_TRUE(berlin);
                    item.Due = Domain::TTimeZone::Host().UtcToLocal(berlin->LocalToUtc(Core::TDateTime::Encode(2024, 6, 5, hour)));
                } else {
                    const int field = belowOther(3);
                    property = field == 0 ? "FN" : field == 1 ? "EMAIL" : "TEL";
                    value = field == 0 ? ":Y" + tag : field == 1 ? ":y" + tag + "@example.test" : ":+49 89 " + std::to_string(1000 + AStep);
                }
                std::string text = current.Body;
                const size_t at = text.find("\n" + property);
                if (at == std::string::npos)
                    break;
                const size_t from = at + 1 + property.size();
                const size_t to = text.find_first_of("\r\n", from);
                const std::string head = property == "EMAIL" ? ";TYPE=INTERNET" : property == "TEL" ? ";TYPE=CELL" : "";
                text.replace(from, to - from, head + value);
                ASSERT_TRUE(Peer->Send(item.Owner->User, item.Owner->Password, "PUT", path, text,
                                isTask ? "text/calendar" : "text/vcard").IsSuccess());
                log.push_back("server " + property + " of " + item.Name + " -> " + value);
                item.ConflictDue = item.ConflictDue || item.UserChanged.contains(property);
                item.ServerChanged.insert(property);
                item.Server[property] = property == "DUE" ? value : value.substr(1);
                if (property == "SUMMARY" || property == "FN")
                    item.Name = value.substr(1);
                else if (property == "EMAIL")
                    item.Mail = value.substr(1);
                else if (property == "TEL")
                    item.Phone = value.substr(1);
                break;
            }
            }
        };
        const int actions = 20 + below(41);
        for (int step = 0; step < actions; ++step) {
            // The server carries out what it held, now or later.
            if (!clients->Answers.Held.empty() && below(3) == 0) {
                log.push_back("the server carries out what it held");
                clients->LandHeldWrites();
            }
            // Every queued change is of a kind the sequences make.
            for (const TMoveAccount* account : { &Erika, &Max })
                for (const Domain::TPimOperation& each : Operations->GetPending(account->Account.Id)) {
                    EXPECT_NE(ModelActionOf(each.EntityKind), nullptr) << each.EntityKind;
                    EXPECT_NE(ModelActionOf(each.OperationKind), nullptr) << each.OperationKind;
                }
            if (AWide && belowOther(2) == 0)
                otherStep(step);
            int action = below(9);
            if (model.empty())
                action = 0;
            const std::string tag = "s" + std::to_string(seed) + "n" + std::to_string(made);
            if (action == 0) {
                const auto& [owner, collection] = places[static_cast<size_t>(below(4))];
                Domain::TAppointment a = NewAppointment("T" + tag, CalendarOf(*owner, collection));
                a.Location = "L" + tag;
                ++made;
                const int shape = AWide ? belowOther(3) : 0;
                if (shape == 1) {
                    a.IsAllDay = true;
                    a.StartUtc = Core::TDateTime::Encode(2024, 6, 3);
                    a.EndUtc = Core::TDateTime::Encode(2024, 6, 4);
                } else if (shape == 2) {
                    a.Recurrence = Domain::rkWeekly;
                    a.RecurrenceRange = Domain::rrkNumbered;
                    a.RecurrenceCount = 3;
                }
                static const char* const shapes[] = { "", " (all day)", " (weekly, three times)" };
                log.push_back("create " + a.Subject + shapes[shape] + " in " + owner->User + "/" + collection);
                if (save(a)) {
                    model[std::to_string(1000000 + made)] = { a.ICalUid, owner, collection, a.Subject, a.Location };
                    model[std::to_string(1000000 + made)].Shape = shape;
                }
                continue;
            }
            const std::string key = pick();
            TModelItem& item = model[key];
            std::optional<Domain::TAppointment> row = RowOf(item.Uid);
            ASSERT_TRUE(row) << "no row of " << item.Subject << " after:\n" << ActionsText(log);
            ++made;
            try {
            switch (action) {
            case 1: { // the title
                row->Subject = "T" + tag;
                log.push_back("title " + item.Subject + " -> " + row->Subject);
                if (save(*row)) {
                    item.Subject = row->Subject;
                    item.PlaceUnseen = item.PlaceUnseen && answer != saAnswered;
                }
                break;
            }
            case 2: { // the place; a place another client changed too keeps the server's
                row->Location = "L" + tag;
                log.push_back("place " + item.Subject + " -> " + row->Location);
                try {
                    if (save(*row)) {
                        if (!item.PlaceUnseen || answer == saAnswered)
                            item.Location = row->Location;
                        else
                            expectedConflicts.insert(item.Subject);
                        item.PlaceUnseen = item.PlaceUnseen && answer != saAnswered;
                        item.PlacePending = item.PlacePending || answer == saNone || answer == saLost;
                    }
                } catch (const Application::EDavResourceConflict&) {
                    log.back() += " (conflict)";
                    item.PlaceUnseen = false;
                }
                break;
            }
            case 3:
            case 4: { // a move, within the account or to the other
                const auto& [owner, collection] = places[static_cast<size_t>(below(4))];
                if (owner == item.Owner && collection == item.Collection)
                    break;
                row->CalendarId = CalendarOf(*owner, collection);
                log.push_back("move " + item.Subject + " to " + owner->User + "/" + collection);
                try {
                    if (!save(*row))
                        break;
                } catch (const Application::EDavResourceConflict&) {
                    // Back into the source: the place both changed refuses the save.
                    if (item.SourceWhere != owner->User + "/" + collection)
                        throw;
                    log.back() += " (conflict)";
                    item.Owner = owner;
                    item.Collection = collection;
                    item.Subject = item.SourceSubject;
                    item.Location = item.SourceLocation;
                    item.PlaceUnseen = false;
                    item.PlacePending = false;
                    item.SourceWhere.clear();
                    break;
                }
                // A move on from a copy leaves the first source standing until its removal.
                if ((answer == saNone || answer == saLost) && item.SourceWhere.empty()) {
                    item.SourceWhere = item.Owner->User + "/" + item.Collection;
                    item.SourceSubject = item.Subject;
                    item.SourceLocation = item.Location;
                }
                // The move read the source, or its removal will, and the copy holds its place.
                item.PlaceUnseen = false;
                item.Owner = owner;
                item.Collection = collection;
                break;
            }
            case 5: { // delete
                log.push_back("delete " + item.Subject);
                service.DeleteAppointment(*row);
                model.erase(key);
                break;
            }
            case 6: { // a save cancelled before it went: nothing changes
                auto cancellation = std::make_shared<Application::TDavWriteCancellation>();
                cancellation->Cancel();
                service.SetCancellation(cancellation);
                row->Subject = "T" + tag + "cancelled";
                if (below(2) == 0) {
                    const auto& [owner, collection] = places[static_cast<size_t>(below(4))];
                    row->CalendarId = CalendarOf(*owner, collection);
                }
                log.push_back("cancelled save of " + item.Subject);
                EXPECT_THROW(service.SaveAppointment(*row), Core::EAbort);
                service.SetCancellation(nullptr);
                break;
            }
            case 7: { // another client changes the place on the server
                if (!row->ServerId.starts_with(Peer->Base()))
                    break; // not on the server yet (a move that waits for a run)
                const std::string path = row->ServerId.substr(Peer->Base().size());
                THttpResponse current = Peer->Send(item.Owner->User, item.Owner->Password, "GET", path);
                if (current.StatusCode != 200)
                    break; // not on the server yet (a move that waits for a run)
                const size_t at = current.Body.find("LOCATION:");
                if (at == std::string::npos)
                    break;
                const std::string location = "X" + tag;
                current.Body.replace(at, current.Body.find_first_of("\r\n", at) - at, "LOCATION:" + location);
                ASSERT_TRUE(Peer->Send(item.Owner->User, item.Owner->Password, "PUT", path, current.Body, "text/calendar").IsSuccess());
                item.Location = location;
                item.PlaceUnseen = true;
                if (item.PlacePending)
                    conflictingItems.insert(key);
                log.push_back("server place " + item.Subject + " -> " + location);
                break;
            }
            case 8: { // a run of one account, or a move stored and the program killed
                if (below(2) == 0) {
                    const TMoveAccount& account = below(2) == 0 ? Erika : Max;
                    log.push_back("run " + account.User);
                    run(account);
                    break;
                }
                const auto& [owner, collection] = places[static_cast<size_t>(below(4))];
                if ((owner == item.Owner && collection == item.Collection) || row->ServerId.empty())
                    break;
                // What the program stores before its first request, as the service does it.
                row->CalendarId = CalendarOf(*owner, collection);
                log.push_back("move " + item.Subject + " to " + owner->User + "/" + collection + ", killed");
                clients->Answers.Answer = saNone;
                service.SaveAppointment(*row);
                clients->Answers.Answer = saAnswered;
                if (item.SourceWhere.empty()) {
                    item.SourceWhere = item.Owner->User + "/" + item.Collection;
                    item.SourceSubject = item.Subject;
                    item.SourceLocation = item.Location;
                }
                item.Owner = owner;
                item.Collection = collection;
                break;
            }
            }
            } catch (const std::exception& AError) {
                FAIL() << AError.what() << " after:\n" << ActionsText(log);
            }
        }
        // Whatever the server still holds it carries out (or refuses) before the last runs:
        // a removal of what a discarded save may make waits until the server shows it.
        if (!clients->Answers.Held.empty()) {
            log.push_back("the server carries out what it held");
            clients->LandHeldWrites();
        }
        for (int round = 0; round < 3; ++round) {
            run(Erika);
            run(Max);
        }
        const std::string actionsText = ActionsText(log);
        std::vector<std::string> doubles;
        const std::map<std::string, TServerItem> server = ServerItems(doubles);
        EXPECT_TRUE(doubles.empty()) << ::testing::PrintToString(doubles) << "\n" << actionsText;
        std::set<std::string> kept;
        for (const auto& [key, item] : model) {
            SCOPED_TRACE(item.Subject);
            kept.insert(item.Uid);
            const std::string& uid = item.Uid;
            const auto it = server.find(uid);
            ASSERT_NE(it, server.end()) << "gone from the servers\n" << actionsText;
            EXPECT_EQ(it->second.Where, item.Owner->User + "/" + item.Collection) << actionsText;
            EXPECT_EQ(it->second.Subject, item.Subject) << actionsText;
            EXPECT_EQ(it->second.Location, item.Location) << actionsText;
            std::optional<Domain::TAppointment> row = RowOf(uid);
            ASSERT_TRUE(row) << "gone from the store\n" << actionsText;
            EXPECT_EQ(WhereOf(row->CalendarId), item.Owner->User + "/" + item.Collection) << actionsText;
            EXPECT_EQ(row->Subject, item.Subject) << actionsText;
            EXPECT_EQ(row->Location, item.Location) << actionsText;
            // What kind of appointment it is stays on both sides.
            EXPECT_EQ(it->second.AllDay, item.Shape == 1) << actionsText;
            EXPECT_EQ(row->IsAllDay, item.Shape == 1) << actionsText;
            if (item.Shape == 2) {
                EXPECT_THAT(it->second.Rule, HasSubstr("FREQ=WEEKLY")) << actionsText;
                EXPECT_THAT(it->second.Rule, HasSubstr("COUNT=3")) << actionsText;
                EXPECT_EQ(it->second.ExceptionDates, item.RemovedOccurrences) << actionsText;
                size_t occurrences = 0;
                for (const Domain::TAppointment& each :
                    Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
                    occurrences += each.IsOccurrence && each.ICalUid == uid ? 1 : 0;
                EXPECT_EQ(occurrences, static_cast<size_t>(3 - item.RemovedOccurrences)) << actionsText;
            } else {
                EXPECT_EQ(it->second.Rule, "") << actionsText;
                EXPECT_EQ(row->Recurrence, Domain::rkNone) << actionsText;
            }
        }
        for (const auto& [uid, item] : server)
            EXPECT_TRUE(kept.contains(uid)) << item.Subject << " in " << item.Where << " was not kept\n" << actionsText;
        // Every row once: a series by its master.
        size_t rows = 0;
        std::set<std::string> masters;
        for (const Domain::TAppointment& each :
            Calendar->GetAppointments(Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1)))
            rows += !each.IsOccurrence ? 1 : masters.insert(each.ICalUid).second ? 1 : 0;
        EXPECT_EQ(rows, model.size()) << actionsText;
        std::vector<std::string> otherDoubles;
        const std::map<std::string, std::map<std::string, std::string>> otherServer = OtherServerItems(otherDoubles);
        EXPECT_TRUE(otherDoubles.empty()) << ::testing::PrintToString(otherDoubles) << "\n" << actionsText;
        std::set<std::string> otherKept;
        size_t tasksKept = 0;
        for (const auto& [key, item] : others) {
            SCOPED_TRACE(item.Name);
            otherKept.insert(item.Id);
            const auto it = otherServer.find(item.Id);
            ASSERT_NE(it, otherServer.end()) << "gone from the servers\n" << actionsText;
            std::map<std::string, std::string> fields = it->second;
            if (item.Collection.empty())
                EXPECT_TRUE(fields["where"].starts_with(item.Owner->User + "/")) << fields["where"] << "\n" << actionsText;
            else
                EXPECT_EQ(fields["where"], item.Owner->User + "/" + item.Collection) << actionsText;
            fields.erase("where");
            EXPECT_EQ(fields, item.Server) << actionsText;
            if (item.Kind == Domain::pekTask) {
                ++tasksKept;
                const Domain::TMailTask task = storeTask(item);
                EXPECT_EQ(task.TaskListServerId, CalendarOf(*item.Owner, item.Collection)) << actionsText;
                EXPECT_EQ(task.Subject, item.Name) << actionsText;
                EXPECT_EQ(task.DueUtc, item.Due) << task.DueUtc.ToIso8601() << "\n" << actionsText;
                EXPECT_TRUE(task.StartUtc.IsNone()) << task.StartUtc.ToIso8601() << "\n" << actionsText;
            } else {
                const Domain::TContact contact = storeContact(item);
                EXPECT_EQ(BookOf(contact.ServerId), it->second.at("where")) << actionsText;
                EXPECT_EQ(contact.DisplayName, item.Name) << actionsText;
                EXPECT_EQ(contact.Email1, item.Mail) << actionsText;
                EXPECT_EQ(contact.PhoneMobile, item.Phone) << actionsText;
            }
        }
        for (const auto& [uid, fields] : otherServer)
            EXPECT_TRUE(otherKept.contains(uid)) << ::testing::PrintToString(fields) << " was not kept\n" << actionsText;
        EXPECT_EQ(Tasks->GetTasks(true).size(), tasksKept) << actionsText;
        EXPECT_EQ(Contacts->GetContacts("").size(), others.size() - tasksKept) << actionsText;
        for (const TMoveAccount* account : { &Erika, &Max })
            for (const Domain::TPimOperation& each : Operations->GetPending(account->Account.Id))
                ADD_FAILURE() << "pending for " << account->User << ": kind " << each.OperationKind << " of " << each.ServerId
                              << " (" << each.LastError << ")\n" << actionsText;
        ExpectOwnCredentials(clients->Requests);
    };
    for (const TSeed& each : seeds)
        runSeed(each.Seed, each.Answers, each.Wide);
}

}
}
