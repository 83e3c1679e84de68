// The Outlook feature service over a real store file (accounts, mail, PIM queue and the
// Outlook-feature repository all in it) with a mock provider session.

#include "Application/Outlook/OutlookFeatureService.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/PimOperationRepository.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include "../../Application/Mocks/MockCalendarRepository.h"
#include "../../Application/Mocks/MockContactRepository.h"
#include "../../Application/Mocks/MockCredentialVault.h"
#include "../../Application/Mocks/MockMailRepository.h"
#include "../../Application/Mocks/MockNoteRepository.h"
#include "../../Application/Mocks/MockOutlookProviderSession.h"
#include "../../Application/Mocks/MockPimOperationRepository.h"
#include "../../Application/Mocks/MockTaskRepository.h"
#include "../Mail/MailStoreFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include <sys/stat.h>

using namespace Velmora;
using namespace Velmora::Domain;
using namespace Velmora::Infrastructure;
using Velmora::Application::TOutlookFeatureService;
using Velmora::Application::Testing::MockOutlookProviderSession;
using ::testing::_;
using ::testing::NiceMock;
using ::testing::Return;
using ::testing::Throw;
namespace fs = std::filesystem;

namespace {

// The call raises exactly this error type with exactly this message.
template <typename TError>
void ExpectError(const std::function<void()>& ACall, const std::string& AMessage)
{
    // ADD_FAILURE does not throw or return, so a call that raises nothing ends the try block
    // normally with one recorded failure. The TError handler has to come before the std::exception
    // one, or the general handler would take the expected error too. It catches by reference, so a
    // type derived from TError also lands there.
    try {
        ACall();
        ADD_FAILURE() << "no error, expected: " << AMessage;
    } catch (const TError& error) {
        EXPECT_EQ(error.what(), AMessage);
    } catch (const std::exception& error) {
        ADD_FAILURE() << "other error: " << error.what();
    }
}

// Common base of the tests: repositories and service work on one connection, so a test can seed a
// row through SQL or a repository and see the service react to it. GoogleTest builds a new fixture
// object for each test, so no row, counter or expectation carries over.
class OutlookFeatureService : public ::testing::Test {
protected:
    // The provider texts differ in letter case on purpose, because the account checks must not
    // depend on it. The store brings an account of its own as well, Store.AccountId, which is
    // neither Exchange nor Microsoft 365 until a test changes its provider.
    OutlookFeatureService()
    {
        Exchange = Store.AddAccount("Firma", "EXCHANGE", 20);
        Office = Store.AddAccount("Cloud", "office365", 30);
        for (const auto& id : { Exchange, Office })
            Store.Connection().Execute("INSERT INTO account_settings(account_id) VALUES ('" + id + "')");
        Feature = TSqliteOutlookFeatureRepository::Create(&Store.Connection());
        Accounts = TSqliteAccountRepository::Create(&Store.Connection());
        PimOperations = TSqlitePimOperationRepository::Create(&Store.Connection());
        // Has to stay last: MakeService copies the shared pointers as they are at that moment, and
        // before the lines above have run they are still null.
        Service = MakeService();
    }

    // The four null arguments in a row are the calendar, contact, task and note repositories.
    // Tests that need one of them build their own service instead. Without arguments there is
    // neither an attachment root resolver nor a set of file operations.
    std::unique_ptr<TOutlookFeatureService> MakeService(Application::TAttachmentRootResolver ARoots = {},
        Application::TItemAttachmentFileOperations AFiles = {})
    {
        return std::make_unique<TOutlookFeatureService>(Accounts, std::make_shared<Application::Testing::MockCredentialVault>(),
            Feature, Store.Repository, nullptr, nullptr, nullptr, nullptr, PimOperations, nullptr, std::move(ARoots),
            [this](const TMailAccount& AAccount, const TMailAccountSettings&) {
                // Counts each run of the factory. Tests that forbid server access check this
                // counter, because the nice mock would answer a stray session call without
                // complaint.
                ++SessionsOpened;
                SessionAccount = AAccount.Id;
                return Session;
            },
            std::move(AFiles));
    }

    // Declared before the repositories, which hold a pointer to its connection. Members are
    // destroyed in reverse order, so the service goes first, then the repositories, and the store
    // last.
    MailStoreTesting::TMailStore Store;
    Core::TEntityId Exchange;
    Core::TEntityId Office;
    std::shared_ptr<TSqliteOutlookFeatureRepository> Feature;
    std::shared_ptr<TSqliteAccountRepository> Accounts;
    std::shared_ptr<TSqlitePimOperationRepository> PimOperations;
    // A nice mock returns default values, such as empty lists, for methods without an expectation.
    // A test therefore sets expectations just for the calls it is about.
    std::shared_ptr<NiceMock<MockOutlookProviderSession>> Session = std::make_shared<NiceMock<MockOutlookProviderSession>>();
    int SessionsOpened = 0;
    // The account the factory was last asked for, which shows that the service opened the session
    // for the right one.
    Core::TEntityId SessionAccount;
    std::unique_ptr<TOutlookFeatureService> Service;
};

}

TEST_F(OutlookFeatureService, OnlyExchangeAndMicrosoft365AccountsOpenSessions)
{
    const auto imap = Store.AccountId;
    // The provider would qualify, so being disabled is the one reason for this account to be
    // missing from the list.
    const auto disabled = Store.AddAccount("Alt", "Exchange", 40);
    Store.Connection().Execute("UPDATE accounts SET is_enabled=0 WHERE id='" + disabled + "'");
    std::vector<std::string> listed;
    for (const auto& account : Service->Accounts())
        listed.push_back(account.Id);
    // The vectors are compared with their order: Exchange first, then Office. The store's own
    // account is absent because of its provider, the added one because it is disabled.
    EXPECT_EQ(listed, (std::vector<std::string> { Exchange, Office }));

    // The account gets its settings row first, so the refusal below concerns the provider and not
    // absent settings.
    Store.Connection().Execute("INSERT INTO account_settings(account_id) VALUES ('" + imap + "')");
    ExpectError<Core::ENotSupportedException>(
        [&] { Service->GetMailTips(imap, "a@example.org"); }, "Advanced Outlook features require Exchange or Microsoft 365.");
    // An id without an account is a different error type from an account with the wrong provider,
    // so callers can tell the two cases apart.
    ExpectError<Core::EInvalidOperation>(
        [&] { Service->GetMailTips(Core::NewEntityId(), "a"); }, "The selected account no longer exists.");
    // Both refusals have to come before the session factory runs.
    EXPECT_EQ(SessionsOpened, 0);

    // The provider in other letter case counts.
    EXPECT_CALL(*Session, GetMailTips("a@example.org")).WillOnce(Return(std::vector<TMailTip>(1)));
    // The account is stored with the provider "EXCHANGE", so this passes only if the comparison
    // ignores case. The one default tip from the mock comes back as a list of size 1.
    EXPECT_EQ(Service->GetMailTips(Exchange, "a@example.org").size(), 1u);
    EXPECT_EQ(SessionAccount, Exchange);
}

TEST_F(OutlookFeatureService, WorkOfflineAnswersFromTheStoreWithoutAnySession)
{
    // The cached answers are seeded straight through the repository: one delegate, one permission
    // and one tracking entry. Each refresh below must then return exactly one element.
    TOutlookDelegate delegate;
    delegate.Id = Core::NewEntityId();
    delegate.UserAddress = "d@example.org";
    Feature->ReplaceDelegates(Exchange, { delegate });
    TOutlookResource resource = Service->AddSharedResource(Exchange, orkSharedCalendar, "Owner@Example.org", "", "cal", true);
    TOutlookFolderPermission permission;
    permission.Id = Core::NewEntityId();
    permission.UserAddress = "p@example.org";
    Feature->ReplacePermissions(resource.Id, { permission });
    const Core::TEntityId calendar = Core::NewEntityId();
    const Core::TEntityId appointment = Core::NewEntityId();
    // The fixture's service has no calendar repository, so the calendar and the appointment that
    // the tracking entry belongs to are written with SQL.
    Store.Connection().Execute("INSERT INTO calendars(id, account_id, display_name) VALUES ('" + calendar + "', '" + Exchange
        + "', 'K'); INSERT INTO appointments(id, calendar_id, subject, start_utc, end_utc, created_utc, updated_utc) VALUES ('"
        + appointment + "', '" + calendar + "', 'Termin', '2026-01-01T10:00:00.000Z', '2026-01-01T11:00:00.000Z', '', '')");
    TMeetingTrackingEntry entry;
    entry.Id = Core::NewEntityId();
    entry.Address = "t@example.org";
    Feature->ReplaceMeetingTracking(appointment, { entry });
    // The switch is saved through the repository that the service also holds, so the existing
    // service sees it without being rebuilt.
    Feature->SetWorkOffline(true);

    EXPECT_EQ(Service->RefreshDelegates(Exchange).size(), 1u);
    EXPECT_EQ(Service->RefreshFolderPermissions(resource.Id).size(), 1u);
    // No account lookup: an unknown account still gets the cached list.
    EXPECT_EQ(Service->RefreshMeetingTracking(Core::NewEntityId(), appointment, "srv").size(), 1u);
    // Mail tips are not seeded and have no list to fall back on, so offline the answer is an empty
    // list rather than an error.
    EXPECT_TRUE(Service->GetMailTips(Exchange, "x@example.org").empty());

    const std::string offline = "Work Offline is active.";
    // Each pair holds a call and the exact text it must raise. SaveFolderPermissions appears twice
    // because the overload taking an id and the one taking a resource use different texts. The
    // German literal is split after \xB6 because a hex escape takes in all hex digits that follow,
    // and the "f" of the next word is one.
    const std::pair<std::function<void()>, std::string> refused[] = {
        { [&] { Service->RefreshAccount(Exchange); }, "Work Offline is active. Server capabilities cannot be refreshed." },
        { [&] { Service->SaveDelegates(Exchange, {}); }, offline },
        { [&] { Service->SaveFolderPermissions(resource.Id, {}); }, offline },
        { [&] { Service->SaveFolderPermissions(resource, {}); },
            "Im Offlinemodus k\xC3\xB6nnen Berechtigungen nicht ver\xC3\xB6" "ffentlicht werden." },
        { [&] { Service->SaveServerRules(Exchange, {}); }, offline },
        { [&] { Service->GetVotingInformation(Exchange, "m"); }, offline },
        { [&] { Service->SetFocusedClassification(Exchange, Core::NewEntityId(), "m", mcFocused); }, offline },
        { [&] { Service->CreateMicrosoft365GroupConversation(Office, "g", "t", "b"); },
            "Work Offline is active. Group conversations cannot be created." },
        { [&] { Service->GetMicrosoft365GroupConversations(Office, "g"); },
            "Work Offline is active. Group conversations cannot be loaded." },
        { [&] { Service->GetMicrosoft365GroupPosts(Office, "g", "c"); }, "Work Offline is active. Group posts cannot be loaded." },
        { [&] { Service->ReplyMicrosoft365GroupPost(Office, "g", "t", "p", "b"); },
            "Work Offline is active. Group replies cannot be sent." },
        { [&] { Service->GetMicrosoft365GroupEvents(Office, "g"); }, "Work Offline is active. Group events cannot be loaded." },
        { [&] { Service->CreateMicrosoft365GroupEvent(Office, "g", "s", "b", "l", {}, {}, false); },
            "Work Offline is active. Group events cannot be created." },
        { [&] { Service->DeleteMicrosoft365GroupEvent(Office, "g", "e"); },
            "Work Offline is active. Group events cannot be deleted." },
        { [&] { Service->GetMicrosoft365GroupDriveItems(Office, "g", ""); },
            "Work Offline is active. Group files cannot be loaded." },
        { [&] { Service->CreateMicrosoft365GroupDriveFolder(Office, "g", "", "n"); },
            "Work Offline is active. Group folders cannot be created." },
        { [&] { Service->UploadMicrosoft365GroupFile(Office, "g", "", "f", "/tmp/f"); },
            "Work Offline is active. Group files cannot be uploaded." },
        { [&] { Service->DeleteMicrosoft365GroupDriveItem(Office, "g", "i"); },
            "Work Offline is active. Group files cannot be deleted." },
    };
    // The lambdas capture by reference and run here, while the service and the resource are still
    // alive. Each must throw EInvalidOperation; another error type is reported together with its
    // own text.
    for (const auto& [call, message] : refused)
        ExpectError<Core::EInvalidOperation>(call, message);
    // Checked after the loop, so it covers the cached reads above as well as all the refused
    // calls.
    EXPECT_EQ(SessionsOpened, 0);
    // Saving kept nothing but the resource record itself.
    EXPECT_EQ(Feature->GetPermissions(resource.Id).size(), 1u);
}

TEST_F(OutlookFeatureService, RefreshKeepsWhatItReadAndClassifiesEachFailure)
{
    // Message is the text GetDelegates fails with, and Expected is the availability the service
    // must derive from that text alone, since the error type is the same in each round.
    struct Case {
        std::string Message;
        TFeatureAvailability Expected;
    };
    // Status codes, an error name and German wording are all recognised. "HTTP 401 and then 403"
    // holds both codes and must count as an authentication failure, so the order in which the
    // texts are tested matters. A text that matches nothing becomes fvaUnavailable.
    const Case cases[] = {
        { "Request failed with HTTP 403", fvaAccessDenied },
        { "Zugriff verweigert", fvaAccessDenied },
        { "ErrorAccessDenied", fvaAccessDenied },
        { "HTTP 401 and then 403", fvaAuthenticationFailed },
        { "oauth token expired", fvaAuthenticationFailed },
        { "Anmeldung fehlgeschlagen", fvaAuthenticationFailed },
        { "The server does not offer delegates.", fvaUnavailable },
    };
    // One id for all rounds, so every refresh finds the same archive again and the stored resource
    // count stays at 1.
    const Core::TEntityId archiveId = Core::NewEntityId();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message);
        // The server claims that delegates are available. The failing GetDelegates call has to
        // override that availability and still keep the provider text given here.
        TOutlookCapability delegates;
        delegates.AccountId = Exchange;
        delegates.Feature = ofDelegates;
        delegates.Availability = fvaAvailable;
        delegates.Provider = "exchange-ews";
        TOutlookResource archive;
        archive.Id = archiveId;
        archive.AccountId = Exchange;
        archive.Kind = orkOnlineArchive;
        archive.DisplayName = "Archiv";
        // Rule and label get a new id in each round, yet the counts below stay at 1: a refresh
        // must not pile up entries from earlier rounds.
        TOutlookServerRule rule;
        rule.Id = Core::NewEntityId();
        rule.AccountId = Exchange;
        rule.ServerId = "r1";
        TComplianceLabel label;
        label.Id = Core::NewEntityId();
        label.AccountId = Exchange;
        label.Name = "Keep";
        EXPECT_CALL(*Session, Capabilities()).WillOnce(Return(std::vector { delegates }));
        EXPECT_CALL(*Session, DiscoverSpecialResources()).WillOnce(Return(std::vector { archive }));
        // This failure must not end the refresh. Rules, groups and both label kinds are still
        // expected once each, and what they return has to be stored.
        EXPECT_CALL(*Session, GetDelegates()).WillOnce(Throw(std::runtime_error(c.Message)));
        EXPECT_CALL(*Session, GetServerRules()).WillOnce(Return(std::vector { rule }));
        EXPECT_CALL(*Session, GetMicrosoft365Groups()).WillOnce(Return(std::vector<TMicrosoft365Group> {}));
        EXPECT_CALL(*Session, GetComplianceLabels(clkRetention)).WillOnce(Return(std::vector { label }));
        // The text names neither a status code nor a login problem, so the sensitivity label
        // feature ends up as fvaUnavailable, whatever the outcome for the delegates.
        EXPECT_CALL(*Session, GetComplianceLabels(clkSensitivity)).WillOnce(Throw(Core::EInvalidOperation("timed out")));
        Service->RefreshAccount(Exchange);

        // Indexed by feature for the checks below. Looking up a feature that was not stored
        // creates a default entry with empty texts, so the comparison of Detail and Provider would
        // then fail.
        std::map<TOutlookFeature, TOutlookCapability> stored;
        for (const auto& capability : Feature->GetCapabilities(Exchange))
            stored[capability.Feature] = capability;
        EXPECT_EQ(stored[ofDelegates].Availability, c.Expected);
        EXPECT_EQ(stored[ofDelegates].Detail, c.Message);
        EXPECT_EQ(stored[ofDelegates].Provider, "exchange-ews");
        // The capability above was built without a check time, so the refresh itself must have
        // stamped it.
        EXPECT_FALSE(stored[ofDelegates].CheckedUtc.IsNone());
        EXPECT_EQ(stored[ofSensitivityLabels].Availability, fvaUnavailable);
        EXPECT_EQ(Feature->GetResources(Exchange).size(), 1u);
        EXPECT_EQ(Feature->GetServerRules(Exchange).size(), 1u);
        EXPECT_EQ(Feature->GetLabels(Exchange, clkRetention).size(), 1u);
        ::testing::Mock::VerifyAndClearExpectations(Session.get());
    }

    // Without any capability the failure is recorded under the provider text "provider".
    EXPECT_CALL(*Session, Capabilities()).WillOnce(Return(std::vector<TOutlookCapability> {}));
    // Calls without an expectation return empty lists here, and this is the one that fails.
    EXPECT_CALL(*Session, GetDelegates()).WillOnce(Throw(std::runtime_error("nope")));
    Service->RefreshAccount(Office);
    const auto capabilities = Feature->GetCapabilities(Office);
    // Needed before the loop, which would pass without checking anything if the list were empty.
    ASSERT_FALSE(capabilities.empty());
    for (const auto& capability : capabilities)
        EXPECT_EQ(capability.Provider, "provider");
}

TEST_F(OutlookFeatureService, SharedResourcesArePurgedByKind)
{
    // Each kind of resource has its own repository to clean up, so all of them are mocks here,
    // while accounts and resources stay in the real store.
    auto mails = std::make_shared<NiceMock<Application::Testing::MockMailRepository>>();
    auto calendar = std::make_shared<NiceMock<Application::Testing::MockCalendarRepository>>();
    auto contacts = std::make_shared<NiceMock<Application::Testing::MockContactRepository>>();
    auto tasks = std::make_shared<NiceMock<Application::Testing::MockTaskRepository>>();
    auto notes = std::make_shared<NiceMock<Application::Testing::MockNoteRepository>>();
    auto pim = std::make_shared<NiceMock<Application::Testing::MockPimOperationRepository>>();
    // The root resolver gives a made-up path that is merely compared as text, and the file
    // operations do nothing. The session factory returns null, so adding and removing shared
    // resources must work without a session.
    TOutlookFeatureService service(Accounts, std::make_shared<Application::Testing::MockCredentialVault>(), Feature,
        mails, calendar, contacts, tasks, notes, pim, nullptr,
        [](const Core::TEntityId& AAccount) { return "/data/" + AAccount; },
        [](const TMailAccount&, const TMailAccountSettings&) { return nullptr; },
        { [](const std::string&, const std::string&) {}, [](const std::string&, const std::string&, bool) {},
            [](const std::string&) {}, [](const std::string&) -> int64_t { return 0; } });
    const std::string owner = "chef@example.org";
    const std::string root = "/data/" + Exchange;

    // Expect is a function so that its expectation is set inside the loop, after both adds and
    // right before the removal it belongs to.
    struct Case {
        TOutlookResourceKind Kind;
        std::function<void()> Expect;
    };
    // A shared mailbox and a single shared mail folder lead to the same purge of the owner's
    // cached mail. The other kinds each go to their own repository, without a root path.
    const Case cases[] = {
        { orkSharedMailbox, [&] { EXPECT_CALL(*mails, PurgeSharedMailboxCache(Exchange, owner, root)); } },
        { orkSharedMailFolder, [&] { EXPECT_CALL(*mails, PurgeSharedMailboxCache(Exchange, owner, root)); } },
        { orkSharedCalendar, [&] { EXPECT_CALL(*calendar, PurgeSharedCalendars(Exchange, owner)); } },
        { orkSharedContacts, [&] { EXPECT_CALL(*contacts, PurgeSharedContacts(Exchange, owner)); } },
        { orkSharedTasks, [&] { EXPECT_CALL(*tasks, PurgeSharedTasks(Exchange, owner)); } },
        { orkSharedNotes, [&] { EXPECT_CALL(*notes, PurgeSharedNotes(Exchange, owner)); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        // Added twice with other letter case: one resource.
        service.AddSharedResource(Exchange, c.Kind, " CHEF@example.org ", "", " box ", true);
        const TOutlookResource resource = service.AddSharedResource(Exchange, c.Kind, owner, "Chef", "box", false);
        EXPECT_EQ(Feature->GetResources(Exchange).size(), 1u);
        EXPECT_EQ(resource.ServerId, "box");
        // The owner's queued PIM operations are purged for every kind in the table, including the
        // mail kinds.
        EXPECT_CALL(*pim, PurgeSharedOwner(Exchange, owner));
        // Without an argument list the expectation covers any arguments, so a purge for another
        // owner or root would fail too. The two mail kinds are left out because they require this
        // very call.
        if (c.Kind != orkSharedMailbox && c.Kind != orkSharedMailFolder)
            EXPECT_CALL(*mails, PurgeSharedMailboxCache).Times(0);
        // The calendar, contact, task and note expectations belong to one case each. They are not
        // verified at the end of the round but when the mocks are destroyed.
        c.Expect();
        service.RemoveSharedResource(resource.Id);
        EXPECT_TRUE(Feature->GetResources(Exchange).empty());
        ::testing::Mock::VerifyAndClearExpectations(mails.get());
        ::testing::Mock::VerifyAndClearExpectations(pim.get());
    }

    // Special stores drop their cached folder tree; groups purge nothing.
    for (TOutlookResourceKind kind : { orkOnlineArchive, orkPublicFolders, orkRecoverableItems, orkMicrosoft365Group }) {
        SCOPED_TRACE(kind);
        // Saved through the repository because the service refuses to add these kinds by hand, as
        // the check at the end of the loop shows.
        TOutlookResource special;
        special.Id = Core::NewEntityId();
        special.AccountId = Exchange;
        special.Kind = kind;
        special.OwnerAddress = owner;
        Feature->SaveResource(special);
        const bool special3 = kind != orkMicrosoft365Group;
        // The id of the folder tree is derived from the account and the resource id. The prefix
        // and the order of the parts have to match those in the service, or the cached tree would
        // not be found.
        EXPECT_CALL(*mails, PurgeCachedFolderTree(Core::StableEntityId("exchange-special-store:" + Exchange, special.Id), root))
            .Times(special3 ? 1 : 0);
        EXPECT_CALL(*mails, PurgeSharedMailboxCache).Times(0);
        service.RemoveSharedResource(special.Id);
        EXPECT_TRUE(Feature->GetResources(Exchange).empty());
        ::testing::Mock::VerifyAndClearExpectations(mails.get());
        ExpectError<Core::ENotSupportedException>([&] { service.AddSharedResource(Exchange, kind, owner, "", "", true); },
            "Special stores and Microsoft 365 groups are discovered by the server and cannot be added manually.");
    }
    // Three blanks count as no owner, so the address is trimmed before the check.
    ExpectError<Core::EArgumentException>([&] { service.AddSharedResource(Exchange, orkSharedCalendar, "   ", "", "", true); },
        "A shared resource requires an owner address.");
    // An unknown resource purges nothing.
    EXPECT_CALL(*pim, PurgeSharedOwner).Times(0);
    // Removing an id that is not stored must also return quietly, since an error would end the
    // test as failed.
    service.RemoveSharedResource(Core::NewEntityId());
}

TEST_F(OutlookFeatureService, SavedPermissionsAreTheOnesTheServerReturns)
{
    // The folder is passed to the service as a value and is not saved beforehand, so this overload
    // cannot rely on a stored resource.
    TOutlookResource folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = Exchange;
    folder.Kind = orkSharedMailFolder;
    folder.ServerId = "fld-1";
    TOutlookFolderPermission sent;
    // Not a valid entity id and without a resource id. The service has to fill in both before it
    // sends the entry.
    sent.Id = "not-an-id";
    sent.UserAddress = "u@example.org";
    TOutlookFolderPermission returned;
    returned.Id = Core::NewEntityId();
    returned.UserAddress = "server@example.org";
    returned.Level = oplReviewer;
    // The folder is matched by equality, so the service must hand it on unchanged. ASSERT_EQ
    // returns from the function it stands in, which works here because the lambda returns void; it
    // also guards the access to element 0.
    EXPECT_CALL(*Session, SetFolderPermissions(folder, _))
        .WillOnce([&](const TOutlookResource&, const std::vector<TOutlookFolderPermission>& APermissions) {
            ASSERT_EQ(APermissions.size(), 1u);
            EXPECT_TRUE(Core::IsEntityId(APermissions[0].Id));
            EXPECT_EQ(APermissions[0].ResourceId, folder.Id);
        });
    EXPECT_CALL(*Session, GetFolderPermissions(folder)).WillOnce(Return(std::vector { returned }));
    Service->SaveFolderPermissions(folder, { sent });
    const auto cached = Service->CachedFolderPermissions(folder);
    ASSERT_EQ(cached.size(), 1u);
    EXPECT_EQ(cached[0].UserAddress, "server@example.org");

    TOutlookResource unmapped = folder;
    // A server id of blanks counts as none. If the service called the session anyway, the mock
    // would report it, because the folder no longer matches the expectation set above.
    unmapped.ServerId = "  ";
    ExpectError<Core::EInvalidOperation>([&] { Service->SaveFolderPermissions(unmapped, {}); },
        "Der ausgew\xC3\xA4hlte Ordner besitzt keine g\xC3\xBCltige Serverzuordnung.");
    // This overload takes an id and has to find the resource in the store first, so an unknown id
    // fails there.
    ExpectError<Core::EInvalidOperation>([&] { Service->RefreshFolderPermissions(Core::NewEntityId()); },
        "The selected shared resource no longer exists.");
}

TEST_F(OutlookFeatureService, RenamingAndFocusedClassificationWriteAfterTheServer)
{
    // A real calendar repository, so the checks below read what was actually stored and not what a
    // mock was told.
    auto calendars = TSqliteCalendarRepository::Create(&Store.Connection(), PimOperations);
    TOutlookFeatureService service(Accounts, std::make_shared<Application::Testing::MockCredentialVault>(), Feature,
        Store.Repository, calendars, nullptr, nullptr, nullptr, nullptr, nullptr, {},
        [this](const TMailAccount&, const TMailAccountSettings&) { return Session; });
    TMailCalendar local;
    local.Id = Core::NewEntityId();
    local.AccountId = Exchange;
    local.DisplayName = "Alt";
    calendars->SaveCalendar(local);
    TMailCalendar remote = local;
    // The copy needs an id of its own, or saving it would address the first calendar again. Its
    // server id is what makes it a calendar the server knows.
    remote.Id = Core::NewEntityId();
    remote.ServerId = "cal-srv";
    calendars->SaveCalendar(remote);

    Feature->SetWorkOffline(true);
    // A calendar without a server id is renamed in the store alone, which works offline. The name
    // is trimmed, so "  Neu  " is stored as "Neu".
    service.RenameCalendar(local.Id, "  Neu  ");
    TMailCalendar read;
    ASSERT_TRUE(calendars->TryGetCalendar(local.Id, read));
    EXPECT_EQ(read.DisplayName, "Neu");
    // The same rename is refused for the calendar with a server id, because the server could not
    // be told about it.
    ExpectError<Core::EInvalidOperation>([&] { service.RenameCalendar(remote.Id, "Neu"); }, "Work Offline is active.");
    ExpectError<Core::EArgumentException>([&] { service.RenameCalendar(local.Id, "  "); }, "A calendar name is required.");

    Feature->SetWorkOffline(false);
    // The server is asked first, with the trimmed name. When it fails, the error reaches the
    // caller and the stored name must still be "Alt", as the read below shows.
    EXPECT_CALL(*Session, RenameCalendar("cal-srv", "", "Team", false)).WillOnce(Throw(std::runtime_error("denied")));
    EXPECT_THROW(service.RenameCalendar(remote.Id, " Team "), std::runtime_error);
    ASSERT_TRUE(calendars->TryGetCalendar(remote.Id, read));
    EXPECT_EQ(read.DisplayName, "Alt");

    // NewMessage just builds the message. It is saved before the classification, which is stored
    // for this message.
    TMailMessage message = Store.NewMessage(Store.InboxId);
    Store.Repository->SaveMessage(message);
    // The server is addressed by the message's server id, while the local state is kept under its
    // entity id. Mixing the two up would fail here or at the lookup below.
    EXPECT_CALL(*Session, SetFocusedClassification(message.ServerId, mcOther));
    service.SetFocusedClassification(Exchange, message.Id, message.ServerId, mcOther);
    TOutlookMessageState state;
    ASSERT_TRUE(Feature->TryGetMessageState(message.Id, state));
    EXPECT_EQ(state.Classification, mcOther);
}

TEST_F(OutlookFeatureService, SyncIssuesListConflictsFailedOperationsAndResources)
{
    // PIM operations are queued for server accounts only.
    Store.Connection().Execute("UPDATE accounts SET provider='exchange' WHERE id='" + Store.AccountId + "'");
    // Saves a conflict as pending and, for any other state, decides it through ResolveConflict
    // afterwards, the way a decision normally reaches the store. Returns the copy as it was saved,
    // so tests should use its id and not its state.
    auto conflict = [&](TConflictState AState, const std::string& AServerPayload) {
        TOutlookConflict c;
        c.Id = Core::NewEntityId();
        c.AccountId = Store.AccountId;
        c.EntityKind = "mail-operation";
        c.EntityId = Core::NewEntityId();
        c.LocalPayload = "local";
        c.ServerPayload = AServerPayload;
        c.DetectedUtc = Core::TDateTime::Encode(2026, 1, 2);
        Feature->SaveConflict(c);
        if (AState != ocsPending)
            Feature->ResolveConflict(c.Id, AState);
        return c;
    };
    // The server payload is blank, so the issue has to show the local payload as its detail. The
    // decided conflict has a server payload and must show that instead.
    const TOutlookConflict pending = conflict(ocsPending, "  ");
    const TOutlookConflict decided = conflict(ocsKeepLocal, "server");

    TMailMessage message = Store.NewMessage(Store.InboxId);
    Store.Repository->SaveMessage(message);
    // Three operations for three outcomes: the first fails with a text and becomes an issue, the
    // second fails with a blank text, and the third stays pending without an error. The last two
    // must not be listed.
    Store.AddPendingOperation(message.Id, mokSetRead, true);
    Store.AddPendingOperation(message.Id, mokSetFlag, true);
    Store.AddPendingOperation(message.Id, mokDelete, true);
    const auto operations = Store.Repository->GetPendingOperations(Store.AccountId);
    Store.Repository->FailOperation(operations[0].Id, "Server said no");
    Store.Repository->FailOperation(operations[1].Id, "   ");

    const Core::TEntityId item = Core::NewEntityId();
    // The PIM queue is separate from the mail queue and must add an issue of its own.
    PimOperations->QueueSave(item, Store.AccountId, pekTask, "srv", "", "", false);
    PimOperations->Fail(PimOperations->GetPending(Store.AccountId)[0].Id, "Task rejected");

    TOutlookResource resource;
    resource.Id = Core::NewEntityId();
    resource.AccountId = Store.AccountId;
    resource.DisplayName = "Shared box";
    // The error text is what turns a resource into an issue. The synchronisation time below
    // becomes the issue's detection time.
    resource.LastError = "Mailbox gone";
    resource.LastSynchronizedUtc = Core::TDateTime::Encode(2026, 1, 3);
    Feature->SaveResource(resource);

    auto issues = Service->GetSyncIssues(Store.AccountId, false);
    // One open conflict, one mail operation, one PIM operation and one resource make 4. The
    // indexes below rely on that order and on this check.
    ASSERT_EQ(issues.size(), 4u);
    EXPECT_EQ(issues[0].Id, pending.Id);
    EXPECT_EQ(issues[0].Kind, sikConflict);
    EXPECT_EQ(issues[0].Title, "mail-operation");
    EXPECT_EQ(issues[0].Detail, "local");
    EXPECT_TRUE(issues[0].CanResolve);
    EXPECT_FALSE(issues[0].IsResolved);
    EXPECT_EQ(issues[1].Kind, sikMailOperation);
    EXPECT_EQ(issues[1].Id, operations[0].Id);
    EXPECT_EQ(issues[1].EntityId, message.Id);
    EXPECT_EQ(issues[1].Detail, "Server said no");
    // The attempt count comes from the queue, where one call of FailOperation makes it 1.
    EXPECT_EQ(issues[1].AttemptCount, 1);
    EXPECT_EQ(issues[2].Kind, sikPimOperation);
    EXPECT_EQ(issues[2].EntityId, item);
    EXPECT_EQ(issues[2].Title, "PIM operation");
    EXPECT_EQ(issues[3].Kind, sikResource);
    EXPECT_EQ(issues[3].Title, "Shared box");
    EXPECT_EQ(issues[3].DetectedUtc, resource.LastSynchronizedUtc);
    // A resource issue is about the resource itself, so it names no entity.
    EXPECT_TRUE(issues[3].EntityId.empty());

    // With true the decided conflicts are listed too, which makes 4 + 1 = 5.
    issues = Service->GetSyncIssues(Store.AccountId, true);
    ASSERT_EQ(issues.size(), 5u);
    // Searched by id because the test does not fix where the decided conflict stands in the list.
    const auto found = std::find_if(issues.begin(), issues.end(), [&](const TSyncIssue& AIssue) { return AIssue.Id == decided.Id; });
    ASSERT_NE(found, issues.end());
    // A decided conflict is shown for information: it is marked as resolved and cannot be resolved
    // again from the list.
    EXPECT_TRUE(found->IsResolved);
    EXPECT_FALSE(found->CanResolve);
    EXPECT_EQ(found->Detail, "server");
}

TEST_F(OutlookFeatureService, ResolvingForTheServerCompletesTheMatchingMailOperations)
{
    TMailMessage first = Store.NewMessage(Store.InboxId);
    TMailMessage second = Store.NewMessage(Store.InboxId);
    TMailMessage other = Store.NewMessage(Store.InboxId);
    for (const auto& m : { first, second, other })
        Store.Repository->SaveMessage(m);
    // Two operations for the first message and one each for the others, 4 in all. The counts below
    // show exactly whose operations were completed.
    Store.AddPendingOperation(first.Id, mokSetRead, true);
    Store.AddPendingOperation(first.Id, mokSetFlag, true);
    Store.AddPendingOperation(second.Id, mokSetRead, true);
    Store.AddPendingOperation(other.Id, mokSetRead, true);
    // The server ids are set directly in the queue, because the later match by server id compares
    // with the operation and not with the message. The upper case here meets lower case in the
    // conflict.
    Store.Connection().Execute("UPDATE mail_operations SET message_server_id='UID-7' WHERE message_id='" + second.Id + "'");
    Store.Connection().Execute("UPDATE mail_operations SET message_server_id='uid-9' WHERE message_id='" + other.Id + "'");

    // The kind is written in mixed case, so the service must ignore case when it recognises a
    // conflict about mail operations. A new conflict is saved on every call.
    auto conflict = [&](const std::string& AEntityId, const std::string& AServerId) {
        TOutlookConflict c;
        c.Id = Core::NewEntityId();
        c.AccountId = Store.AccountId;
        c.EntityKind = "Mail-Operation";
        c.EntityId = AEntityId;
        c.ServerId = AServerId;
        c.DetectedUtc = Core::TDateTime::Encode(2026, 1, 2);
        Feature->SaveConflict(c);
        return c.Id;
    };
    // Reads the queue afresh on each call, so it reflects what the service has just completed. The
    // comparison yields 0 or 1 and is added up.
    auto pendingFor = [&](const std::string& AMessageId) {
        int n = 0;
        for (const auto& operation : Store.Repository->GetPendingOperations(Store.AccountId))
            n += operation.MessageId == AMessageId;
        return n;
    };

    // Keeping the local version leaves the queue as it is.
    const auto byMessage = conflict(first.Id, "");
    Service->ResolveConflict(byMessage, ocsKeepLocal);
    EXPECT_EQ(pendingFor(first.Id), 2);
    // A conflict whose entity is no id and whose server id is blank matches nothing.
    Service->ResolveConflict(conflict("not-an-id", "  "), ocsKeepServer);
    // Still 2 + 1 + 1. If a blank server id matched operations without one, the first message
    // would lose its two here.
    EXPECT_EQ(Store.Repository->GetPendingOperations(Store.AccountId).size(), 4u);
    // The server's version wins: every operation of the message goes, also on a
    // conflict that was decided before.
    Service->ResolveConflict(byMessage, ocsKeepServer);
    // The same conflict was decided for the local version before. Deciding it again must still
    // complete both operations of the message.
    EXPECT_EQ(pendingFor(first.Id), 0);
    // By server id, ignoring case.
    Service->ResolveConflict(conflict("", " uid-7 "), ocsMerged);
    // " uid-7 " is trimmed and matches "UID-7". A merged conflict completes the operations just as
    // the server's version does, while "uid-9" stays queued.
    EXPECT_EQ(pendingFor(second.Id), 0);
    EXPECT_EQ(pendingFor(other.Id), 1);
    bool resolved = false;
    // Here false means that decided conflicts are returned as well, unlike the flag of
    // GetSyncIssues, where false leaves them out. If the conflict were absent, resolved would stay
    // false and the test would fail.
    for (const auto& c : Feature->GetConflicts(Store.AccountId, false))
        if (c.Id == byMessage)
            resolved = c.State == ocsKeepServer && !c.ResolvedUtc.IsNone();
    EXPECT_TRUE(resolved);

    ExpectError<Core::EInvalidOperation>(
        [&] { Service->ResolveConflict(Core::NewEntityId(), ocsResolved); }, "The selected conflict no longer exists.");
}

namespace {

// Adds an attachment root in a temporary folder and the real file operations, so the tests can
// look at the files the service leaves behind.
class PimAttachmentPreparation : public OutlookFeatureService {
protected:
    PimAttachmentPreparation()
    {
        Imap = Store.AccountId;
        Root = (Temp.Path() / "attachments").string();
        EnableAttachmentProtection(Root, "attachment-root-secret-for-tests-0123456789");
        // The real functions for deleting, copying, protecting and measuring files, in place of
        // the empty set the base fixture passes.
        Files.DeleteFile = &DeleteAttachmentFile;
        Files.CopyFile = &CopyAttachmentFile;
        Files.ProtectFile = &ProtectAttachmentFile;
        Files.ContentSize = &AttachmentContentSize;
        // Replaces the service that the base constructor built without a root. The resolver
        // returns the same root for every account, so files of different accounts can share an
        // item folder here. Files is copied, so later changes to it do not reach the service.
        Service = MakeService([this](const Core::TEntityId&) { return Root; }, Files);
    }

    // Writes ASize bytes of filler and returns the path. The stream is a temporary, so the file is
    // closed and complete before the path is returned. The same name again overwrites the file.
    std::string Source(const std::string& AName, size_t ASize)
    {
        const std::string path = (Temp.Path() / AName).string();
        std::ofstream(path, std::ios::binary) << std::string(ASize, 'x');
        return path;
    }

    TOutlookItemAttachment Entry(const std::string& AFileName, const std::string& ALocalPath,
        TOutlookAttachmentSyncState AState = oassLocalOnly)
    {
        TOutlookItemAttachment a;
        a.Id = Core::NewEntityId();
        a.FileName = AFileName;
        a.LocalPath = ALocalPath;
        a.SyncState = AState;
        // Set on every entry so that tests can tell a prepared entry, whose error is cleared, from
        // one that was left alone.
        a.LastError = "old error";
        return a;
    }

    StoreTesting::TTempFolder Temp;
    std::string Root;
    Core::TEntityId Imap;
    Application::TItemAttachmentFileOperations Files;
    // One item per test, so repeated calls work in the same folder as long as the kind is the
    // same.
    const Core::TEntityId Item = Core::NewEntityId();
};

}

// The item's folders are private like the rest of the data root, whatever the umask.
TEST_F(PimAttachmentPreparation, ItemFoldersArePrivate)
{
    std::vector<TOutlookItemAttachment> list = { Entry("a.txt", Source("a.txt", 10)) };
    // With this mask a plainly created folder would get mode 755, so the check below shows that
    // the service sets the rights itself. The mask applies to the whole process and is put back
    // right after the call.
    const mode_t previous = ::umask(022);
    Service->PrepareItemAttachments(Exchange, Item, "Task ", list);
    ::umask(previous);
    // Every level below the root is checked, since one open folder in between would be enough to
    // list its content. The mask with perms::all keeps the nine access bits and drops the others.
    for (const std::string& folder : { Root + "/pim", Root + "/pim/task", Root + "/pim/task/" + Item })
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all) << folder;
}

TEST_F(PimAttachmentPreparation, NewFilesGoIntoTheItemFolderThroughTheEnvelope)
{
    // One entry has failed before and the other is new. Both must end up waiting for upload with
    // the old error cleared.
    std::vector<TOutlookItemAttachment> list = { Entry("Bericht.PDF", Source("a.pdf", 1000), oassFailed),
        Entry("noext", Source("b", 10)) };
    Service->PrepareItemAttachments(Exchange, Item, "Task ", list);
    const std::string folder = Root + "/pim/task/" + Item;
    // The stored name is the entry's id plus the extension of the original file name, in its
    // original case. The kind "Task " is trimmed and lowered to "task" for the folder.
    EXPECT_EQ(list[0].LocalPath, folder + "/" + list[0].Id + ".PDF");
    EXPECT_EQ(list[1].LocalPath, folder + "/" + list[1].Id);
    for (const auto& a : list) {
        EXPECT_TRUE(IsAttachmentEnvelope(a.LocalPath)) << a.LocalPath;
        EXPECT_EQ(a.SyncState, oassPendingUpload);
        EXPECT_TRUE(a.LastError.empty());
    }
    // The size is that of the content, 1000 and 10 bytes as written, even though the stored files
    // are envelopes.
    EXPECT_EQ(list[0].SizeBytes, 1000);
    EXPECT_EQ(list[1].SizeBytes, 10);

    // A file that already is the target is protected in place, not copied.
    const std::string inPlace = folder + "/" + Core::NewEntityId();
    auto again = Entry("c.txt", "");
    // The id must equal the file name without its extension. Only then is the target the service
    // computes the path where the file already lies. The folder exists because of the call above.
    again.Id = fs::path(inPlace).filename().string();
    std::ofstream(inPlace + ".txt", std::ios::binary) << "plain";
    again.LocalPath = inPlace + ".txt";
    std::vector<TOutlookItemAttachment> one = { again };
    // The store's own account cannot upload, so the entry stays local while its file is protected
    // all the same.
    Service->PrepareItemAttachments(Imap, Item, "task", one);
    EXPECT_EQ(one[0].LocalPath, inPlace + ".txt");
    EXPECT_TRUE(IsAttachmentEnvelope(inPlace + ".txt"));
    EXPECT_EQ(one[0].SyncState, oassLocalOnly);

    // The stored attachments that the list no longer holds lose their files.
    Feature->ReplaceItemAttachments(Item, "task", list);
    // The kept entry has a server id and so passes through untouched. Its presence in the list is
    // what must keep its file, while the file of list[0] goes.
    std::vector<TOutlookItemAttachment> kept = { list[1] };
    kept[0].SyncState = oassPendingUpload;
    kept[0].ServerId = "srv";
    Service->PrepareItemAttachments(Exchange, Item, "task", kept);
    EXPECT_FALSE(fs::exists(list[0].LocalPath));
    EXPECT_TRUE(fs::exists(list[1].LocalPath));
}

TEST_F(PimAttachmentPreparation, StatesLimitsAndSkippedEntries)
{
    // The provider decides whether new attachments wait for upload.
    struct Case {
        Core::TEntityId Account;
        std::string Kind;
        TOutlookAttachmentSyncState Expected;
    };
    // The kind matters as well as the provider: with Microsoft 365 an appointment waits for upload
    // but a contact stays local, while Exchange uploads the contact.
    for (const Case& c : { Case { Imap, "note", oassLocalOnly }, Case { Exchange, "contact", oassPendingUpload },
             Case { Office, "appointment", oassPendingUpload }, Case { Office, "contact", oassLocalOnly } }) {
        SCOPED_TRACE(c.Kind);
        std::vector<TOutlookItemAttachment> list = { Entry("f.txt", Source("f.txt", 3)) };
        Service->PrepareItemAttachments(c.Account, Item, c.Kind, list);
        EXPECT_EQ(list[0].SyncState, c.Expected);
    }

    // Microsoft 365 notes take images up to 3 MiB, and they become inline.
    std::vector<TOutlookItemAttachment> image = { Entry("i.png", Source("i.png", 3145728)) };
    // Blanks and upper case in the content type must not make the image unsupported.
    image[0].ContentType = "IMAGE/PNG ";
    Service->PrepareItemAttachments(Office, Item, "note", image);
    EXPECT_TRUE(image[0].IsInline);
    EXPECT_EQ(image[0].SizeBytes, 3145728);
    std::vector<TOutlookItemAttachment> large = { Entry("big.png", Source("big.png", 3145729)) };
    large[0].ContentType = "image/png";
    ExpectError<Core::EArgumentOutOfRangeException>([&] { Service->PrepareItemAttachments(Office, Item, "note", large); },
        "Die Notizbildanlage \"big.png\" \xC3\xBC" "berschreitet das Microsoft-365-Limit von 3 MB.");
    // Small enough, so the refusal is due to the content type alone.
    std::vector<TOutlookItemAttachment> pdf = { Entry("d.pdf", Source("d.pdf", 5)) };
    pdf[0].ContentType = "application/pdf";
    ExpectError<Core::EArgumentException>([&] { Service->PrepareItemAttachments(Office, Item, "note", pdf); },
        "Microsoft-365-Notizen unterst\xC3\xBCtzen nur PNG-, JPEG-, GIF- oder BMP-Bilder (\"d.pdf\").");

    // Entries on the server, synchronised or waiting for deletion stay exactly as they
    // were, even without a file.
    std::vector<TOutlookItemAttachment> untouched = { Entry("s.txt", "/missing/s", oassPendingUpload),
        Entry("t.txt", "/missing/t", oassSynchronized), Entry("u.txt", "/missing/u", oassPendingDelete) };
    untouched[0].ServerId = "on-server";
    const auto before = untouched;
    Service->PrepareItemAttachments(Exchange, Item, "task", untouched);
    // Compares whole entries, so the size, path, state and even "old error" must be as before.
    EXPECT_EQ(untouched, before);

    // A local entry without a server id does need its file, so the same kind of missing path is an
    // error here.
    std::vector<TOutlookItemAttachment> missing = { Entry("gone.txt", "/missing/gone.txt") };
    ExpectError<Core::EFileNotFoundException>([&] { Service->PrepareItemAttachments(Exchange, Item, "task", missing); },
        "The PIM attachment \"gone.txt\" is no longer available.");
    std::vector<TOutlookItemAttachment> none;
    // An empty list returns without an error despite the empty item id. The same id with one entry
    // is refused just below.
    Service->PrepareItemAttachments(Exchange, "", "task", none);
    std::vector<TOutlookItemAttachment> some = { Entry("x", Source("x", 1)) };
    ExpectError<Core::EArgumentException>([&] { Service->PrepareItemAttachments(Exchange, "", "task", some); },
        "The PIM attachment account or item ID is invalid.");
    ExpectError<Core::EArgumentException>(
        [&] { Service->PrepareItemAttachments(Exchange, Item, "  ", some); }, "The PIM attachment kind is missing.");
    // The item and kind are valid here, so the unknown account is the one thing left to refuse.
    ExpectError<Core::EInvalidOperation>([&] { Service->PrepareItemAttachments(Core::NewEntityId(), Item, "task", some); },
        "The PIM attachment account no longer exists.");
}

TEST_F(OutlookFeatureService, PimAttachmentsWithoutAnAttachmentRootKeepTheirPlace)
{
    StoreTesting::TTempFolder temp;
    const std::string path = temp.File("plain.txt");
    // The temporary stream closes at the end of the statement, so the 5 bytes are on disk before
    // the service measures the file.
    std::ofstream(path) << "12345";
    TOutlookItemAttachment entry;
    entry.Id = Core::NewEntityId();
    entry.FileName = "plain.txt";
    entry.LocalPath = path;
    entry.SyncState = oassLocalOnly;
    std::vector<TOutlookItemAttachment> list = { entry };
    Service->PrepareItemAttachments(Exchange, Core::NewEntityId(), "appointment", list);
    // The fixture's service has no root resolver, so there is no item folder to copy into and the
    // entry keeps pointing at the user's file.
    EXPECT_EQ(list[0].LocalPath, path);
    // Size and state are still filled in: 5 bytes are measured without the custom file operations,
    // and the Exchange appointment waits for upload.
    EXPECT_EQ(list[0].SizeBytes, 5);
    EXPECT_EQ(list[0].SyncState, oassPendingUpload);
}
