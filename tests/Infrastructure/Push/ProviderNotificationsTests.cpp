// Push notifications: the throttle on an injected clock, the choice of accounts, the
// silent retry of a failing cycle, IMAP IDLE against a real Dovecot over TLS (one
// Dovecot with IDLE and one whose capability list lacks it, each started once for the
// program) with mail delivered by doveadm, and the EWS pull cycle against the fake EWS.

#include "Infrastructure/Push/ProviderNotifications.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Infrastructure/Net/OAuth2.h"
#include "Infrastructure/Net/Tls.h"

#include "../Ews/FakeEws.h"
#include "../Imap/DovecotPeer.h"
#include "../Net/MemoryVault.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include "TestDeadline.h"

namespace Velmora::Infrastructure {
namespace {

using namespace std::chrono_literals;
using Testing::TDovecotPeer;
using TClock = std::chrono::steady_clock;

// Accounts and settings in memory, in the order added.
class TAccountList final : public Application::IAccountRepository {
public:
    // Adds an account together with settings that lead nowhere: a closed port and a credential key
    // without a secret behind it. Both go in under one lock, so a reader that finds the account
    // also finds its settings. The returned reference points into the vector, and a later Add may
    // move the elements; callers finish with it, or copy the id, before they add another account.
    Domain::TMailAccount& Add(const std::string& AProvider, const std::string& ASecurity = "tls", bool AEnabled = true)
    {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = AProvider + " " + ASecurity;
        account.EmailAddress = "testuser@example.test";
        account.Provider = AProvider;
        account.IsEnabled = AEnabled;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.IncomingHost = "127.0.0.1";
        settings.IncomingPort = Closed;
        settings.IncomingSecurity = ASecurity;
        settings.IncomingUser = TDovecotPeer::User;
        settings.CredentialKey = "velmora-account:" + account.Id;
        std::lock_guard lock(Lock);
        Accounts.push_back(account);
        Settings[account.Id] = settings;
        return Accounts.back();
    }
    std::vector<Domain::TMailAccount> GetAccounts() override
    {
        std::lock_guard lock(Lock);
        return Accounts;
    }
    // An unknown id gives false and leaves ASettings as it was. The manager test uses this for an
    // account that has no settings.
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override
    {
        std::lock_guard lock(Lock);
        auto found = Settings.find(AAccountId);
        if (found == Settings.end())
            return false;
        ASettings = found->second;
        return true;
    }
    void SaveAccount(const Domain::TMailAccount&, const Domain::TMailAccountSettings&) override {}
    void EnsureStandardFolders(const Core::TEntityId&) override {}
    void EnsureDefaultCalendar(const Core::TEntityId&) override {}
    void DeleteAccount(const Core::TEntityId&) override {}
    bool MoveAccount(const Core::TEntityId&, int32_t) override { return false; }

    // A loopback port nobody listens on: cycles fail at once.
    uint16_t Closed = Testing::FreeLoopbackPort();
    // Guards the two containers in the methods above. Tests also change the containers directly,
    // without the lock, and do so before Refresh starts any worker.
    std::mutex Lock;
    std::vector<Domain::TMailAccount> Accounts;
    std::map<Core::TEntityId, Domain::TMailAccountSettings> Settings;
};

// The callbacks a manager delivered, from any thread.
struct TDeliveries {
    // Runs on worker threads while the test thread counts, hence the lock in each method. The
    // mutex makes the type non-copyable, so tests pass it with std::ref; the manager then writes
    // into the test's own object, which must outlive it.
    void operator()(const Core::TEntityId& AAccountId)
    {
        std::lock_guard lock(Lock);
        Ids.push_back(AAccountId);
    }
    size_t Count()
    {
        std::lock_guard lock(Lock);
        return Ids.size();
    }
    // Returns a copy, so the test can compare or sort the ids without holding the lock.
    std::vector<Core::TEntityId> Snapshot()
    {
        std::lock_guard lock(Lock);
        return Ids;
    }
    std::mutex Lock;
    std::vector<Core::TEntityId> Ids;
};

// Polls the condition with a 20 ms sleep between tries. The conditions read counters that worker
// threads change, so a test waits for a state and not for a guessed length of time.
template <typename TCondition>
bool WaitUntil(TCondition ACondition)
{
    return Velmora::TestWait::WaitUntil("the notification workers", ACondition, [] { std::this_thread::sleep_for(20ms); });
}

// Short waits, so that no test sleeps through a product-length pause.
TProviderNotificationTimings QuickTimings()
{
    // ThrottleMs, EwsRenewalMs and Ticks keep their defaults here. A test that depends on one of
    // them sets it itself, and one that delivers several changes in a row must reckon with the
    // default throttle.
    TProviderNotificationTimings timings;
    timings.RetryPauseMs = 100;
    timings.NoIdlePauseMs = 100;
    timings.EwsPollPauseMs = 100;
    timings.ConnectTimeoutMs = 5'000;
    timings.ReadTimeoutMs = 10'000;
    return timings;
}

// ---- Throttle, eligibility, failing cycles ------------------------------------------------

TEST(ProviderNotificationWorker, ChangesCloserThanTheThrottleAreDroppedForGood)
{
    // The worker is not started; NotifyChange is called straight from the test thread, so a plain
    // vector and a plain counter are enough. The gap is measured from the last delivery, not from
    // the last change: the call at 12,000 is 2,000 ms after the delivery at 10,000 and passes,
    // although the dropped one at 11,000 was just 1,000 ms earlier. Next, 13,499 is dropped and
    // 13,500 delivered, so the limit itself is enough.
    uint64_t now = 10'000;
    TProviderNotificationTimings timings;
    timings.Ticks = [&] { return now; };
    std::vector<Core::TEntityId> delivered;
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    TProviderNotificationWorker worker(account, {}, std::make_shared<Testing::TMemoryVault>(),
        [&](const Core::TEntityId& AId) { delivered.push_back(AId); }, timings);

    worker.NotifyChange();            // t = 0 s: delivered
    now += 1'000;
    worker.NotifyChange();            // t = 1 s: dropped
    now += 1'000;
    worker.NotifyChange();            // t = 2 s: 2 s after the first delivery
    now += 1'499;
    worker.NotifyChange();            // 1499 ms after that: dropped
    now += 1;
    worker.NotifyChange();            // exactly 1500 ms: delivered
    EXPECT_EQ(delivered, (std::vector<Core::TEntityId> {account.Id, account.Id, account.Id}));

    // A clock that starts at 0 still counts its first change as delivered.
    now = 0;
    // A last delivery at tick 0 must differ from "nothing delivered yet". Were 0 taken for the
    // latter, the change at 500 would pass as well and the count would be 5; were the gap simply
    // reckoned from 0, the first change would be dropped. With 3 deliveries from above, 4 is the
    // one right total.
    TProviderNotificationWorker early(account, {}, std::make_shared<Testing::TMemoryVault>(),
        [&](const Core::TEntityId& AId) { delivered.push_back(AId); }, timings);
    early.NotifyChange();
    now = 500;
    early.NotifyChange();
    EXPECT_EQ(delivered.size(), 4u);
}

TEST(ProviderNotificationManager, MissingDependenciesAreRefused)
{
    auto accounts = std::make_shared<TAccountList>();
    auto vault = std::make_shared<Testing::TMemoryVault>();
    // Tries each dependency as null with the other one present. The first pair spells out its type
    // and the second takes it over. The empty callback is not what is refused: other tests build
    // working managers with one.
    for (auto [repository, credentials] : {std::pair<std::shared_ptr<TAccountList>, std::shared_ptr<Testing::TMemoryVault>> {nullptr, vault},
             {accounts, nullptr}}) {
        try {
            TProviderNotificationManager manager(repository, credentials, {});
            // Reached just when the constructor does not throw; without it a missing check would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const Core::EArgumentNilException& error) {
            EXPECT_STREQ(error.what(), "Provider notification dependencies must not be nil.");
        }
    }
}

TEST(ProviderNotificationManager, OneWorkerPerEligibleAccountAndRefreshReplacesThem)
{
    auto accounts = std::make_shared<TAccountList>();
    auto vault = std::make_shared<Testing::TMemoryVault>();
    // Of the eleven accounts four get a worker. Provider and security are compared without regard
    // to case or surrounding blanks, so " IMAP " is in and " None " is out. Left without a worker
    // are IMAP without encryption, disabled accounts, local and Office 365 accounts, and an
    // account whose settings cannot be found.
    std::set<Core::TEntityId> eligible;
    eligible.insert(accounts->Add("exchange").Id);
    eligible.insert(accounts->Add(" IMAP ", "tls").Id);
    eligible.insert(accounts->Add("imap", "starttls").Id);
    eligible.insert(accounts->Add("Exchange", "none").Id);  // "none" rules out IMAP accounts only
    accounts->Add("imap", " None ");
    accounts->Add("imap", "tls", false);
    accounts->Add("local");
    accounts->Add("LOCAL");
    accounts->Add("office365");
    accounts->Add("Office365");
    // Pushed into the list directly because Add stores settings for every account it makes.
    // TryGetSettings answers false for this one.
    Domain::TMailAccount withoutSettings;
    withoutSettings.Id = Core::NewEntityId();
    withoutSettings.Provider = "imap";
    withoutSettings.IsEnabled = true;
    accounts->Accounts.push_back(withoutSettings);

    TProviderNotificationManager manager(accounts, vault, {});
    EXPECT_TRUE(manager.IsStopped());  // never started
    // Set before Refresh, as in the other tests, since Refresh is what creates the workers that
    // run with these timings.
    manager.SetTimings(QuickTimings());
    // The second round must end with four workers again, not eight. The set of ids would swallow a
    // duplicate, so the length of the worker list is compared separately.
    for (int round = 0; round < 2; ++round) {
        manager.Refresh();
        std::set<Core::TEntityId> running;
        for (const auto& worker : manager.Workers())
            running.insert(worker->Account().Id);
        EXPECT_EQ(running, eligible) << "round " << round;
        EXPECT_EQ(manager.Workers().size(), eligible.size());
    }
    manager.Stop();
    EXPECT_TRUE(manager.IsStopped());
    EXPECT_TRUE(manager.Workers().empty());
}

// The vault is empty, so each cycle fails for want of the password. Three cycles mean that at
// least two retry pauses have passed and that the failure did not end the worker. The error is
// kept in LastError, and the callback hears nothing of it.
TEST(ProviderNotificationManager, AMissingPasswordIsRetriedSilentlyUntilStopped)
{
    auto accounts = std::make_shared<TAccountList>();
    accounts->Add("imap", "tls");
    TDeliveries deliveries;
    TProviderNotificationManager manager(accounts, std::make_shared<Testing::TMemoryVault>(), std::ref(deliveries));
    manager.SetTimings(QuickTimings());
    manager.Refresh();
    ASSERT_EQ(manager.Workers().size(), 1u);
    // Taken from the manager's list and used just while the manager still holds the worker; Stop
    // empties that list.
    const TProviderNotificationWorker& worker = *manager.Workers().front();
    EXPECT_TRUE(WaitUntil([&] { return worker.CycleCount() >= 3; }));
    EXPECT_EQ(worker.LastError(), "Das IMAP-Kennwort fehlt.");
    EXPECT_FALSE(manager.IsStopped());
    // BeginStop asks the workers to end without waiting for them, so IsStopped has to be polled.
    // The Stop that follows must cope with workers that have already ended.
    manager.BeginStop();
    EXPECT_TRUE(WaitUntil([&] { return manager.IsStopped(); }));
    manager.Stop();
    EXPECT_EQ(deliveries.Count(), 0u);
}

TEST(ProviderNotificationManager, StopEndsTheFullRetryPauseAtOnce)
{
    auto accounts = std::make_shared<TAccountList>();
    accounts->Add("imap", "tls");
    TProviderNotificationManager manager(accounts, std::make_shared<Testing::TMemoryVault>(), {});
    manager.Refresh();  // product timings: a 15 s pause after the first failed cycle
    const TProviderNotificationWorker& worker = *manager.Workers().front();
    // The error is set once the first cycle has failed, so from here the worker is in its retry
    // pause or about to enter it. Stopping earlier could catch it before the pause and prove
    // nothing.
    ASSERT_TRUE(WaitUntil([&] { return !worker.LastError().empty(); }));
    const auto start = TClock::now();
    manager.Stop();
    // Before the pause could have ended by itself.
    EXPECT_LT(TClock::now() - start, 15s);
}

// ---- IMAP IDLE against Dovecot -----------------------------------------------------------

// Two Dovecot instances for the whole program: Dovecot's own capabilities (with IDLE),
// and, started when a test first asks for it, a list without IDLE.
struct TDovecotPair {
    // Starts the second server on first use, so a run that needs no such peer does not pay for it.
    // Later calls return the same instance, which the pair owns.
    TDovecotPeer& WithoutIdle()
    {
        if (!FWithoutIdle)
            FWithoutIdle = std::make_unique<TDovecotPeer>("IMAP4rev1 LITERAL+ SASL-IR ENABLE UIDPLUS");
        return *FWithoutIdle;
    }
    std::unique_ptr<TDovecotPeer> WithIdle = std::make_unique<TDovecotPeer>();

private:
    std::unique_ptr<TDovecotPeer> FWithoutIdle;
};

class ProviderNotificationsDovecot : public ::testing::Test {
protected:
    // Created once for the suite, because starting Dovecot for each test would be slow. The raw
    // pointer is deleted at the end of the suite, which destroys both peers at a known time and
    // not during static destruction.
    static void SetUpTestSuite() { Peers = new TDovecotPair; }
    static void TearDownTestSuite()
    {
        delete Peers;
        Peers = nullptr;
    }
    void SetUp() override
    {
        // Without a working Dovecot the tests are skipped and not failed. Just the peer with IDLE
        // is looked at here; the test that uses the other one asserts its state itself.
        if (!Peers->WithIdle->Problem().empty())
            GTEST_SKIP() << Peers->WithIdle->Problem();
    }
    // The folder is a setting of the whole program, so it is cleared after each test, even one
    // that ended early at an ASSERT.
    void TearDown() override { SetTlsProgramFolder({}); }

    // An IMAP account over implicit TLS to APeer, with its password in the vault.
    Domain::TMailAccount& AddAccount(TDovecotPeer& APeer)
    {
        // Each peer has a self-signed certificate of its own.
        SetTlsProgramFolder(APeer.CaFolder());
        // Turns the dead-end account from Add into one that can sign in: real host and port, and
        // the password under the account's own credential key. The folder set above holds one
        // peer's certificate at a time, so the last AddAccount decides which peer can be verified.
        Domain::TMailAccount& account = Accounts->Add("imap", "tls");
        Domain::TMailAccountSettings& settings = Accounts->Settings[account.Id];
        settings.IncomingHost = "localhost";
        settings.IncomingPort = APeer.ImapsPort();
        Vault->StoreSecret(settings.CredentialKey, TDovecotPeer::Password);
        return account;
    }
    // doveadm stores the mail from its standard input straight into the mailbox, so to the worker
    // it is a change made by somebody else. ASSERT needs a function that returns void and leaves
    // just this one; after a failed delivery the caller goes on and runs into its own wait.
    static void Deliver(TDovecotPeer& APeer, const std::string& ASubject)
    {
        std::string output;
        ASSERT_EQ(APeer.Doveadm({"save", "-u", TDovecotPeer::User, "-m", "INBOX"}, &output,
                      "From: a@example.test\r\nTo: testuser@example.test\r\nSubject: " + ASubject + "\r\n\r\nHallo\r\n"),
            0)
            << output;
    }

    static TDovecotPair* Peers;
    std::shared_ptr<TAccountList> Accounts = std::make_shared<TAccountList>();
    std::shared_ptr<Testing::TMemoryVault> Vault = std::make_shared<Testing::TMemoryVault>();
    TDeliveries Deliveries;
};

TDovecotPair* ProviderNotificationsDovecot::Peers = nullptr;

// A change ends the current IDLE and the worker then starts another, so the n-th delivery belongs
// to the n-th IDLE. Two deliveries must give two callbacks, and the third IDLE is the one that
// Stop has to break off.
TEST_F(ProviderNotificationsDovecot, EachDeliveryDuringIdleGivesOneCallbackAndStopIsPrompt)
{
    const Domain::TMailAccount account = AddAccount(*Peers->WithIdle);
    TProviderNotificationManager manager(Accounts, Vault, std::ref(Deliveries));
    TProviderNotificationTimings timings = QuickTimings();
    timings.ThrottleMs = 0;  // each delivery counts here; the throttle has its own test
    manager.SetTimings(timings);
    manager.Refresh();
    ASSERT_EQ(manager.Workers().size(), 1u);
    const TProviderNotificationWorker& worker = *manager.Workers().front();

    for (int delivery = 1; delivery <= 2; ++delivery) {
        // Wait for the worker's IDLE of this round before delivering.
        ASSERT_TRUE(WaitUntil([&] { return worker.IdleWaitCount() >= delivery; })) << worker.LastError();
        // The counter tells that the wait has begun on the worker's side; the short sleep gives
        // the server time to have IDLE in force before the mail arrives.
        std::this_thread::sleep_for(300ms);
        Deliver(*Peers->WithIdle, "Push " + std::to_string(delivery));
        ASSERT_TRUE(WaitUntil([&] { return Deliveries.Count() >= static_cast<size_t>(delivery); })) << worker.LastError();
        // Leaves time for a second callback for the same mail to show up; the exact count after it
        // would catch one.
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(Deliveries.Count(), static_cast<size_t>(delivery));
    }
    EXPECT_EQ(Deliveries.Snapshot(), (std::vector<Core::TEntityId> {account.Id, account.Id}));

    // Stop while the worker sits in a (25-minute) IDLE wait.
    ASSERT_TRUE(WaitUntil([&] { return worker.IdleWaitCount() >= 3; }));
    std::this_thread::sleep_for(300ms);
    const auto start = TClock::now();
    manager.Stop();
    // Long before the IDLE wait could have ended by itself.
    EXPECT_LT(TClock::now() - start, Velmora::TestWait::WaitDeadline());
    EXPECT_TRUE(manager.IsStopped());
    EXPECT_EQ(Deliveries.Count(), 2u);
}

// One mail must reach three workers that connect and sign in differently, one callback each. All
// of them have to be in IDLE before the delivery, so the test waits for every worker first.
TEST_F(ProviderNotificationsDovecot, EveryWayOfConnectingAndSigningInWatchesTheInbox)
{
    // Implicit TLS with a password, STARTTLS with a password, and XOAUTH2 with a current
    // access token; all three watch the same inbox.
    std::vector<Core::TEntityId> ids;
    ids.push_back(AddAccount(*Peers->WithIdle).Id);
    // This reference is finished with before the next AddAccount, which may move the vector's
    // elements.
    Domain::TMailAccount& startTls = AddAccount(*Peers->WithIdle);
    // Written in capitals on purpose of the comparison: the security mode is matched without
    // regard to case. STARTTLS begins unencrypted and so needs the plain IMAP port.
    Accounts->Settings[startTls.Id].IncomingSecurity = "STARTTLS";
    Accounts->Settings[startTls.Id].IncomingPort = Peers->WithIdle->ImapPort();
    ids.push_back(startTls.Id);
    Domain::TMailAccount& oauth = AddAccount(*Peers->WithIdle);
    Domain::TMailAccountSettings& oauthSettings = Accounts->Settings[oauth.Id];
    oauthSettings.AuthMode = "OAuth2";
    oauthSettings.OAuthProvider = "microsoft";
    oauthSettings.OAuthClientId = "client";
    // AddAccount has stored the password under the old key. With the new key the settings lead to
    // the token alone, so a successful sign-in cannot be owed to the password. The key must be set
    // before SaveToken, which is handed these settings.
    oauthSettings.CredentialKey = "oauth-key";
    TOAuth2Token token;
    token.AccessToken = TDovecotPeer::Token;
    token.RefreshToken = "refresh";
    // Valid for another day, so the token can be used as it is. The refresh token and client id
    // are placeholders that no server would accept.
    token.ExpiresUtc = Core::TDateTime::Now().AddDays(1);
    TOAuth2TokenService(Vault).SaveToken(oauthSettings, token);
    ids.push_back(oauth.Id);

    TProviderNotificationManager manager(Accounts, Vault, std::ref(Deliveries));
    manager.SetTimings(QuickTimings());
    manager.Refresh();
    ASSERT_EQ(manager.Workers().size(), 3u);
    for (const auto& worker : manager.Workers())
        ASSERT_TRUE(WaitUntil([&] { return worker->IdleWaitCount() >= 1; })) << worker->LastError();
    std::this_thread::sleep_for(300ms);
    Deliver(*Peers->WithIdle, "For everyone");
    ASSERT_TRUE(WaitUntil([&] { return Deliveries.Count() >= 3; }));
    std::this_thread::sleep_for(500ms);
    std::vector<Core::TEntityId> delivered = Deliveries.Snapshot();
    // The order in which three threads report is not fixed. Sorting both lists makes the
    // comparison independent of it, yet still catches an account that reported twice while another
    // stayed silent.
    std::sort(delivered.begin(), delivered.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(delivered, ids);
    manager.Stop();
}

// Runs the throttle through real IDLE changes. With the clock at 50,000 the first is delivered, at
// 51,000 the second is dropped, and at 52,000 the third is 2,000 ms after the last delivery and
// passes.
TEST_F(ProviderNotificationsDovecot, AChangeWithinTheThrottleIsDroppedAndALaterOneDelivered)
{
    AddAccount(*Peers->WithIdle);
    // The worker's clock stands still unless the test moves it.
    std::atomic<uint64_t> now {50'000};
    TProviderNotificationTimings timings = QuickTimings();
    timings.Ticks = [&] { return now.load(); };
    TProviderNotificationManager manager(Accounts, Vault, std::ref(Deliveries));
    manager.SetTimings(timings);
    manager.Refresh();
    const TProviderNotificationWorker& worker = *manager.Workers().front();
    // A worker in its n-th IDLE has ended the one before it, here always by a change.
    auto deliverDuringIdle = [&](int AIdle, const std::string& ASubject) {
        ASSERT_TRUE(WaitUntil([&] { return worker.IdleWaitCount() >= AIdle; })) << worker.LastError();
        std::this_thread::sleep_for(300ms);
        Deliver(*Peers->WithIdle, ASubject);
        ASSERT_TRUE(WaitUntil([&] { return worker.IdleWaitCount() >= AIdle + 1; })) << worker.LastError();
    };
    deliverDuringIdle(1, "Throttle 1");
    EXPECT_EQ(Deliveries.Count(), 1u);
    now += 1'000;
    deliverDuringIdle(2, "Throttle 2");  // seen 1 s after the first: dropped
    EXPECT_EQ(Deliveries.Count(), 1u);
    now += 1'000;
    deliverDuringIdle(3, "Throttle 3");  // 2 s after the first
    EXPECT_EQ(Deliveries.Count(), 2u);
    manager.Stop();
    EXPECT_EQ(Deliveries.Count(), 2u);
}

TEST_F(ProviderNotificationsDovecot, WithoutIdleTheWorkerReconnectsAfterEachPauseAndReportsNothing)
{
    // This call starts the second server. A problem fails the test here, as SetUp has already
    // shown that Dovecot runs on this machine.
    ASSERT_EQ(Peers->WithoutIdle().Problem(), "");
    AddAccount(Peers->WithoutIdle());
    TProviderNotificationManager manager(Accounts, Vault, std::ref(Deliveries));
    manager.SetTimings(QuickTimings());  // a 100 ms pause in place of 60 s
    manager.Refresh();
    const TProviderNotificationWorker& worker = *manager.Workers().front();
    // The mail is there to be seen on any of the sign-ins that follow; still no callback may come,
    // since changes are reported from IDLE and this peer offers none.
    Deliver(Peers->WithoutIdle(), "No idle");
    // Four cycles mean at least three pauses with a new connection after each. A missing IDLE is a
    // normal end of a cycle, not an error, which the empty LastError confirms.
    ASSERT_TRUE(WaitUntil([&] { return worker.CycleCount() >= 4; })) << worker.LastError();
    EXPECT_EQ(worker.IdleWaitCount(), 0);
    EXPECT_EQ(worker.LastError(), "");  // every cycle signed in and ended normally
    manager.Stop();
    EXPECT_EQ(Deliveries.Count(), 0u);

    // With the product's 60 s pause, Stop still returns at once.
    TProviderNotificationManager slow(Accounts, Vault, std::ref(Deliveries));
    // No SetTimings here, so the defaults apply. The first manager has been stopped, which leaves
    // one worker on the account.
    slow.Refresh();
    const TProviderNotificationWorker& waiting = *slow.Workers().front();
    ASSERT_TRUE(WaitUntil([&] { return waiting.CycleCount() >= 1; }));
    // Gives the worker time to sign in, find IDLE missing and enter the long pause, so that Stop
    // has a pause to break off.
    std::this_thread::sleep_for(1s);
    const auto start = TClock::now();
    slow.Stop();
    // Before the pause could have ended by itself.
    EXPECT_LT(TClock::now() - start, 60s);
}

// ---- EWS pull subscription against the fake EWS -----------------------------------------

TEST(ProviderNotificationsEws, PullEventsReportANewMailOnceAndTheSubscriptionEndsOnStop)
{
    // The fake is shared between tests, so its state is reset before use; operations logged by an
    // earlier test would spoil the counts below.
    TFakeEws& fake = SharedFakeEws();
    ASSERT_TRUE(fake.Started);
    SetTlsProgramFolder(fake.Folder.Path());
    fake.Control("/__reset");
    // Events are filed under the watermark a fetch sends. A fetch with "wm-0" gets one new mail
    // and the next watermark "wm-1"; nothing is filed under "wm-1", so a worker that moves on
    // finds no more.
    fake.Control("/__mailbox", {{"folders", nlohmann::json::array()}, {"messages", nlohmann::json::array()},
                                   {"events", {{"wm-0", nlohmann::json::array({nlohmann::json::array({"NewMailEvent", "wm-1"})})}}}});

    auto accounts = std::make_shared<TAccountList>();
    auto vault = std::make_shared<Testing::TMemoryVault>();
    Domain::TMailAccount& account = accounts->Add("exchange");
    Domain::TMailAccountSettings& settings = accounts->Settings[account.Id];
    // For Exchange the host field may hold a whole URL; the blanks around it must be trimmed
    // before it is used.
    settings.IncomingHost = " " + fake.Url() + " ";
    settings.IncomingUser = "anna";
    vault->StoreSecret(settings.CredentialKey, "geheim");

    TDeliveries deliveries;
    TProviderNotificationManager manager(accounts, vault, std::ref(deliveries));
    manager.SetTimings(QuickTimings());
    manager.Refresh();
    ASSERT_TRUE(WaitUntil([&] { return deliveries.Count() >= 1; })) << manager.Workers().front()->LastError();
    // Later fetches carry the new watermark and find nothing more.
    ASSERT_TRUE(WaitUntil([&] {
        auto operations = fake.Operations();
        return std::count(operations.begin(), operations.end(), "GetEvents") >= 3;
    }));
    // Stop comes before the log is read: the worker unsubscribes on its way out, and just after
    // Stop is "Unsubscribe" sure to be the last operation.
    manager.Stop();
    EXPECT_EQ(deliveries.Snapshot(), (std::vector<Core::TEntityId> {account.Id}));

    std::vector<std::string> operations = fake.Operations();
    ASSERT_FALSE(operations.empty());
    EXPECT_EQ(operations.front(), "Subscribe");
    EXPECT_EQ(operations.back(), "Unsubscribe");
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "Subscribe"), 1);
    // A single callback does not yet prove that the watermark moved on: a repeat of the same event
    // 100 ms later would be dropped by the default throttle. The request bodies show it, as at
    // least one GetEvents must carry "wm-1".
    bool movedOn = false;
    for (const nlohmann::json& entry : fake.Log())
        if (entry["operation"] == "GetEvents" && entry["body"].get<std::string>().find("wm-1") != std::string::npos)
            movedOn = true;
    EXPECT_TRUE(movedOn);
    SetTlsProgramFolder({});
}

TEST(ProviderNotificationsEws, TheSubscriptionIsRenewedWhenItGrowsOld)
{
    TFakeEws& fake = SharedFakeEws();
    ASSERT_TRUE(fake.Started);
    SetTlsProgramFolder(fake.Folder.Path());
    fake.Control("/__reset");
    auto accounts = std::make_shared<TAccountList>();
    auto vault = std::make_shared<Testing::TMemoryVault>();
    Domain::TMailAccount& account = accounts->Add("exchange");
    accounts->Settings[account.Id].IncomingHost = fake.Url();
    vault->StoreSecret(accounts->Settings[account.Id].CredentialKey, "geheim");

    TProviderNotificationManager manager(accounts, vault, {});
    TProviderNotificationTimings timings = QuickTimings();
    // With a 100 ms pause between fetches, a subscription passes this age after a few of them. The
    // default is long enough that the test above sees a single Subscribe.
    timings.EwsRenewalMs = 250;  // two or three fetches per subscription
    manager.SetTimings(timings);
    manager.Refresh();
    // The third Subscribe means that two renewals are complete. The last subscription is still
    // open at this point and is ended by Stop.
    ASSERT_TRUE(WaitUntil([&] {
        auto operations = fake.Operations();
        return std::count(operations.begin(), operations.end(), "Subscribe") >= 3;
    })) << manager.Workers().front()->LastError();
    manager.Stop();
    std::vector<std::string> operations = fake.Operations();
    // Every subscription is ended before the next one is made.
    int open = 0;
    // Counts open subscriptions along the log; other operations are passed over. Subscribe,
    // Unsubscribe, Subscribe gives 1, 0, 1 and is accepted, while two Subscribes in a row fail at
    // the second, where the count is already 1. The final 0 shows that the last one was ended as
    // well.
    for (const std::string& operation : operations) {
        if (operation == "Subscribe")
            EXPECT_EQ(open++, 0);
        else if (operation == "Unsubscribe")
            --open;
    }
    EXPECT_EQ(open, 0);
    // No fixture clears the program-wide folder here, so the test does it for those that follow.
    SetTlsProgramFolder({});
}

}
}
