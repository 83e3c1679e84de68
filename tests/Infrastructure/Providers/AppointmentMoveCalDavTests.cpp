// An appointment moved to another calendar, of the same account or of another one, on
// Radicale and Xandikos (DavPeers.h): the resource moves to the target collection and
// leaves the source, every request carries the credentials of the account that owns the
// collection it names, and a move whose requests never went (a kill, a server without
// answer) is finished by the runs of the two accounts in any order.

#include "Application/Appointments/AppointmentService.h"

#include "Core/Ids.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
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

#include <mutex>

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

class TRecordingDavClient : public Application::IDavResourceClient {
public:
    TRecordingDavClient(std::unique_ptr<Application::IDavResourceClient> AInner, std::string AUser,
        std::vector<TSignedRequest>& ALog)
        : FInner(std::move(AInner))
        , FUser(std::move(AUser))
        , FLog(ALog)
    {
    }
    Application::TDavResourceText GetCalendarResource(const std::string& AUrl) override
    {
        FLog.push_back({ FUser, "GET", AUrl });
        return FInner->GetCalendarResource(AUrl);
    }
    std::string PutCalendarResource(const std::string& AUrl, const std::string& AText, const std::string& ATag) override
    {
        FLog.push_back({ FUser, "PUT", AUrl });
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
    std::vector<TSignedRequest>& FLog;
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
        return std::make_unique<TRecordingDavClient>(FInner->CreateDavClient(AUser, APassword, AToken), AUser, Requests);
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

    std::vector<TSignedRequest> Requests;

private:
    std::shared_ptr<Application::IProviderClients> FInner = CreateProviderClients();
};

// One account of the test on the server: its user, its calendars "work" and "plain".
struct TMoveAccount {
    Domain::TMailAccount Account;
    std::string User;
    std::string Password;
};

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
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar,
            TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations),
            TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations), Operations);
        Synchronize(Erika);
        Synchronize(Max);
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            ClearAll();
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

    PimTesting::TPimTestStore Store;
    TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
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

}
}
