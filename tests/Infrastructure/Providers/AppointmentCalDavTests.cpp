// The appointment service's CalDAV road against Radicale and Xandikos (DavPeers.h), over the real
// account, calendar and operation store and the provider clients of this layer: the
// calendar comes from a DAV synchronisation, as in use, and a synchronisation after the
// service's write finds the row the service stored.

#include "Application/Appointments/AppointmentService.h"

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

namespace Velmora::Infrastructure {
namespace {

using ::testing::HasSubstr;
using DavTesting::DavPassword;
using DavTesting::DavUserName;

class AppointmentCalDavTest : public ::testing::TestWithParam<DavTesting::TDavServer> {
protected:
    void SetUp() override
    {
        Peer = &DavTesting::SharedDavPeer(GetParam());
        ASSERT_TRUE(Peer->Started) << Peer->Log();
        Peer->Clear(DavUserName, DavPassword, "plain");
        Accounts = TSqliteAccountRepository::Create(Store.ConnectionPtr());
        Account.Id = Core::NewEntityId();
        Account.DisplayName = "Erika";
        Account.EmailAddress = "erika@example.test";
        Account.Provider = "imap";
        Account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = Account.Id;
        settings.CalDavUrl = Peer->Base() + Peer->RootPath(DavUserName);
        settings.DavUser = DavUserName;
        settings.CredentialKey = "dav-key";
        Accounts->SaveAccount(Account, settings);
        Vault->StoreSecret("dav-key", DavPassword);
        Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
        Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
        Sync = std::make_unique<TDavSynchronizer>(Accounts, Vault, Calendar,
            TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations),
            TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations), Operations);
        Synchronize();
        for (const Domain::TMailCalendar& calendar : Calendar->GetCalendars())
            if (calendar.ServerId == Collection())
                CalendarId = calendar.Id;
        ASSERT_FALSE(CalendarId.empty()) << "the synchronisation did not list " << Collection();
    }
    void TearDown() override
    {
        if (Peer && Peer->Started)
            Peer->Clear(DavUserName, DavPassword, "plain");
    }
    void Synchronize()
    {
        Sync->SynchronizeAccount(Account.Id);
        ASSERT_EQ(Sync->LastError(), "");
    }
    std::string Collection() const { return Peer->Base() + Peer->CollectionPath(DavUserName, "plain"); }
    THttpResponse Get(const std::string& AUrl) const
    {
        return Peer->Send(DavUserName, DavPassword, "GET", AUrl.substr(Peer->Base().size()));
    }
    Domain::TAppointment NewAppointment(const std::string& ASubject)
    {
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.SeriesMasterId = a.Id;
        a.CalendarId = CalendarId;
        a.Subject = ASubject;
        a.StartUtc = Core::TDateTime::Encode(2024, 6, 3, 9);
        a.EndUtc = Core::TDateTime::Encode(2024, 6, 3, 10);
        return a;
    }
    std::vector<Domain::TAppointment> Stored()
    {
        return Calendar->GetAppointmentsForCalendar(
            CalendarId, Core::TDateTime::Encode(2024, 1, 1), Core::TDateTime::Encode(2025, 1, 1));
    }

    PimTesting::TPimTestStore Store;
    DavTesting::TDavPeer* Peer = nullptr;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    std::shared_ptr<TSqlitePimOperationRepository> Operations;
    std::shared_ptr<TSqliteCalendarRepository> Calendar;
    std::unique_ptr<TDavSynchronizer> Sync;
    Domain::TMailAccount Account;
    Core::TEntityId CalendarId;
};

INSTANTIATE_TEST_SUITE_P(Servers, AppointmentCalDavTest, ::testing::Values(DavTesting::dsRadicale, DavTesting::dsXandikos),
    [](const auto& AInfo) { return DavTesting::DavServerName(AInfo.param); });

TEST_P(AppointmentCalDavTest, NewAppointmentIsCreatedOnceAndKeepsTheIdTheReaderGivesIt)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    const Core::TEntityId randomId = a.Id;
    Calendar->SaveAppointment(a); // the dialog's earlier local copy
    service.SaveAppointment(a);

    // The collection address ends with "/": exactly one between it and the name.
    const std::string url = Collection() + randomId + ".ics";
    EXPECT_EQ(a.ServerId, url);
    EXPECT_EQ(a.Id, Core::StableEntityId("caldav-event:" + Account.Id, url));
    EXPECT_EQ(a.SeriesMasterId, a.Id);
    EXPECT_FALSE(a.ChangeKey.empty());
    const THttpResponse onServer = Get(url);
    ASSERT_EQ(onServer.StatusCode, 200);
    EXPECT_THAT(onServer.Body, HasSubstr("SUMMARY:Planung"));
    EXPECT_THAT(onServer.Body, HasSubstr("UID:" + randomId + "@"));
    EXPECT_THAT(onServer.Body, ::testing::Not(HasSubstr("METHOD:")));

    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, a.Id);
    Domain::TAppointment old;
    EXPECT_FALSE(Calendar->TryGetAppointment(randomId, old));

    // The synchronizer reads the resource into the same row.
    Synchronize();
    stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Id, a.Id);
    EXPECT_EQ(stored[0].Subject, "Planung");
}

TEST_P(AppointmentCalDavTest, CreatingIsRefusedWhenTheResourceExistsAndTheStoreStaysAsItWas)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment first = NewAppointment("Erster");
    const Core::TEntityId randomId = first.Id;
    service.SaveAppointment(first);

    // Another new appointment under the same name: If-None-Match: * makes the server refuse.
    Domain::TAppointment second = NewAppointment("Zweiter");
    second.Id = randomId;
    second.SeriesMasterId = randomId;
    EXPECT_THROW(service.SaveAppointment(second), Core::EInvalidOperation);
    EXPECT_EQ(second.Id, randomId);
    EXPECT_EQ(second.ServerId, "");
    EXPECT_THAT(Get(first.ServerId).Body, HasSubstr("SUMMARY:Erster"));
    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Subject, "Erster");
}

TEST_P(AppointmentCalDavTest, ChangedAppointmentReplacesTheServersVersionAndNothingIsQueued)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    service.SaveAppointment(a);
    const Core::TEntityId id = a.Id;
    a.Subject = "Planung verschoben";
    a.StartUtc = a.StartUtc.AddHours(2);
    a.EndUtc = a.EndUtc.AddHours(2);
    service.RescheduleAppointment(a);
    EXPECT_EQ(a.Id, id);
    EXPECT_THAT(Get(a.ServerId).Body, HasSubstr("SUMMARY:Planung verschoben"));
    std::vector<Domain::TAppointment> stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].Subject, "Planung verschoben");
    // The server holds it already: no pending operation would write it again.
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());

    // If-Match: * on a resource the server no longer has is refused.
    Domain::TAppointment gone = a;
    gone.ServerId = Collection() + "vanished.ics";
    gone.Subject = "Weg";
    EXPECT_THROW(service.SaveAppointment(gone), Core::EInvalidOperation);
    EXPECT_EQ(Get(gone.ServerId).StatusCode, 404);
    EXPECT_EQ(Stored().at(0).Subject, "Planung verschoben");
}

TEST_P(AppointmentCalDavTest, DeleteRemovesTheResourceThenTheRow)
{
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    service.SaveAppointment(a);
    service.DeleteAppointment(a);
    EXPECT_EQ(Get(a.ServerId).StatusCode, 404);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());

    // A resource already gone: the server's refusal keeps the local row.
    Domain::TAppointment b = NewAppointment("Zweiter");
    service.SaveAppointment(b);
    ASSERT_EQ(Peer->Send(DavUserName, DavPassword, "DELETE", b.ServerId.substr(Peer->Base().size())).StatusCode / 100, 2);
    EXPECT_THROW(service.DeleteAppointment(b), Core::EInvalidOperation);
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_P(AppointmentCalDavTest, WrongPasswordIsTheServersRefusal)
{
    Vault->StoreSecret("dav-key", "falsch");
    Application::TAppointmentService service(Accounts, Vault, Calendar, CreateProviderClients());
    Domain::TAppointment a = NewAppointment("Planung");
    EXPECT_THROW(service.SaveAppointment(a), Core::EInvalidOperation);
    EXPECT_TRUE(Stored().empty());
}

}
}
