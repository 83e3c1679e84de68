// Send-and-receive and send-all runs: which account goes through which phase in which
// order, the provider rules, the throttled progress, the error report gate, and the
// controller's follow-ups (a folder change cancels a full run, the folder goes first and
// the full run comes back).

#include "UI/Shell/SendReceiveRuns.h"

#include "ProgramRun.h"

#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using Core::TVelmoraSyncPhase;

namespace {

std::string AccountId(int ANumber)
{
    char text[40];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", ANumber);
    return text;
}

Domain::TMailAccount Account(int ANumber, const char* AProvider, bool AEnabled = true)
{
    Domain::TMailAccount account;
    account.Id = AccountId(ANumber);
    account.Provider = AProvider;
    account.IsEnabled = AEnabled;
    return account;
}

const char* PhaseName(TVelmoraSyncPhase APhase)
{
    switch (APhase) {
    case Core::vmspInboxPriority:
        return "inbox";
    case Core::vmspSelectedPriority:
        return "selected";
    case Core::vmspBackground:
        return "background";
    default:
        return "normal";
    }
}

// Records every synchronizer call as "<account number> <provider> <phase>[ full][ pim]".
struct TRecord {
    std::mutex Lock;
    std::vector<std::string> Calls;
    int Runs = 0;
    void Add(const std::string& ACall)
    {
        std::lock_guard<std::mutex> lock(Lock);
        Calls.push_back(ACall);
    }
    std::vector<std::string> Snapshot()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return Calls;
    }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Lock);
        return std::exchange(Calls, {});
    }
};

class TFakeContext final : public ISendReceiveContext {
public:
    TFakeContext(TRecord& ARecord, std::vector<Domain::TMailAccount> AAccounts) : FRecord(ARecord), FAccounts(std::move(AAccounts)) {}
    // The background pass waits until the run is cancelled (a long full pass).
    bool BlockBackground = false;
    std::string ImapError;
    // The IMAP server refuses the sign-in of this account with SignInRefused.
    Core::TEntityId SignInRefusedAccount;
    std::string SignInRefused;

    Application::TOutboxResult SendPending(const Application::TMailProgressCallback&) override
    {
        FRecord.Add("outbox");
        return { 1, 0, {}, 0 };
    }
    void SetProgress(const Application::TMailProgressCallback&) override {}
    std::vector<Domain::TMailAccount> GetAccounts() override { return FAccounts; }
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override
    {
        ASettings = {};
        // Account 5 has an address book.
        if (AAccountId == AccountId(5))
            ASettings.CardDavUrl = "https://dav.example/addressbooks/";
        return true;
    }
    TAccountPhaseResult SynchronizeExchange(const Core::TEntityId& AAccountId, bool AIncludePim, const Core::TEntityId&, bool AFullMail,
        TVelmoraSyncPhase APhase, const std::function<void()>&) override
    {
        Note(AAccountId, "exchange", APhase, AFullMail, AIncludePim);
        return { 2, AIncludePim ? 3 : 0, 0, {}, false };
    }
    TAccountPhaseResult SynchronizeGraph(const Core::TEntityId& AAccountId, const Core::TEntityId&, bool AFullMail,
        TVelmoraSyncPhase APhase) override
    {
        Note(AAccountId, "graph", APhase, AFullMail, false);
        return { 1, 0, 0, {}, false };
    }
    int32_t SynchronizeImap(const Core::TEntityId& AAccountId, const Core::TEntityId&, bool AFullMail, TVelmoraSyncPhase APhase) override
    {
        Note(AAccountId, "imap", APhase, AFullMail, false);
        if (APhase == Core::vmspBackground && BlockBackground) {
            std::unique_lock<std::mutex> lock(FLock);
            FCancelled.wait(lock, [this] { return FCancel; });
            throw std::runtime_error("Abgebrochen");
        }
        if (!ImapError.empty())
            throw std::runtime_error(ImapError);
        if (!SignInRefused.empty() && AAccountId == SignInRefusedAccount)
            throw ESignInRefused(SignInRefused);
        return 4;
    }
    TAccountPhaseResult SynchronizeDav(const Core::TEntityId& AAccountId) override
    {
        FRecord.Add(std::to_string(std::stoi(AAccountId.substr(24))) + " dav");
        if (DavSignInRefused)
            return { 0, 0, 2, "Der DAV-Server hat die Anmeldung abgelehnt.", false, true };
        return { 0, 5, 0, {}, false };
    }
    // The DAV server refuses the password (its run names two failures).
    bool DavSignInRefused = false;
    void CancelBackgroundWork() override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FCancel = true;
        FCancelled.notify_all();
    }

private:
    void Note(const Core::TEntityId& AAccountId, const char* AProvider, TVelmoraSyncPhase APhase, bool AFull, bool APim)
    {
        std::string call = std::to_string(std::stoi(AAccountId.substr(24))) + " " + AProvider + " " + PhaseName(APhase);
        if (AFull)
            call += " full";
        if (APim)
            call += " pim";
        FRecord.Add(call);
    }
    TRecord& FRecord;
    std::vector<Domain::TMailAccount> FAccounts;
    std::mutex FLock;
    std::condition_variable FCancelled;
    bool FCancel = false;
};

// 1 IMAP (the preferred one), 2 Exchange, 3 local, 4 disabled IMAP, 5 IMAP with CardDAV, 6 Graph.
std::vector<Domain::TMailAccount> Accounts()
{
    return { Account(1, "imap"), Account(2, "Exchange"), Account(3, "LOCAL"), Account(4, "imap", false), Account(5, "imap"),
        Account(6, "office365") };
}

TSendReceiveHooks Hooks(std::vector<std::string>* ARefreshes = nullptr)
{
    TSendReceiveHooks hooks;
    hooks.ShuttingDown = [] { return false; };
    hooks.Cancelled = [] { return false; };
    hooks.Progress = [](const std::string&, int32_t, int32_t) {};
    hooks.Refresh = [ARefreshes](const Core::TEntityId& AAccount, const Core::TEntityId&, TVelmoraSyncPhase APhase, int32_t ACount) {
        if (ARefreshes)
            ARefreshes->push_back(std::to_string(std::stoi(AAccount.substr(24))) + " " + PhaseName(APhase) + " "
                + std::to_string(ACount));
    };
    hooks.Publish = [](ISendReceiveContext*) {};
    return hooks;
}

}

// The phases of a run, by what the user looks at and what is due.
TEST(SendReceivePlan, PhasesComeInTheirOrderAndSkipWhatCannotSync)
{
    struct TCase {
        const char* Name;
        TSendReceiveStart Start;
        std::vector<std::string> Calls;
    };
    TSendReceiveStart selected;
    selected.PreferredAccountId = AccountId(1);
    selected.PreferredFolderId = AccountId(99);
    TSendReceiveStart selectedDue = selected;
    selectedDue.FullMailDue = true;
    selectedDue.PimDue = true;
    TSendReceiveStart inbox = selected;
    inbox.InboxSelected = true;
    TSendReceiveStart preferredOnly = selected;
    preferredOnly.PreferredOnly = true;
    TSendReceiveStart unifiedOnly = inbox;
    unifiedOnly.UnifiedInbox = true;
    unifiedOnly.PreferredOnly = true;
    TSendReceiveStart noPreferredPim;
    noPreferredPim.PimDue = true;
    const TCase cases[] = {
        { "a folder selected, nothing due", selected,
            { "outbox", "1 imap selected", "1 imap inbox", "2 exchange inbox", "5 imap inbox", "6 graph inbox" } },
        { "a folder selected, full mail and PIM due", selectedDue,
            { "outbox", "1 imap selected", "1 imap inbox", "2 exchange inbox", "5 imap inbox", "6 graph inbox",
                "1 imap background full", "2 exchange background full pim", "5 imap background full", "5 dav",
                "6 graph background full" } },
        { "the inbox selected: its inbox first and not again", inbox,
            { "outbox", "1 imap inbox", "2 exchange inbox", "5 imap inbox", "6 graph inbox" } },
        { "preferred folder only", preferredOnly, { "outbox", "1 imap selected" } },
        { "unified inbox, preferred only: every inbox", unifiedOnly,
            { "outbox", "1 imap inbox", "2 exchange inbox", "5 imap inbox", "6 graph inbox" } },
        // PIM alone: IMAP has no background pass without full mail, only its address book.
        { "no preferred account, PIM due", noPreferredPim,
            { "outbox", "1 imap inbox", "2 exchange inbox", "5 imap inbox", "6 graph inbox", "2 exchange background pim",
                "5 dav", "6 graph background" } },
    };
    for (const TCase& c : cases) {
        TRecord record;
        TSendReceiveSummary summary;
        auto factory = [&record] { return std::make_unique<TFakeContext>(record, Accounts()); };
        ASSERT_TRUE(RunSendReceive(factory, c.Start, Hooks(), summary)) << c.Name;
        EXPECT_EQ(record.Take(), c.Calls) << c.Name;
        EXPECT_EQ(summary.Sent, 1) << c.Name;
        EXPECT_EQ(summary.FullMailDone, c.Start.FullMailDue) << c.Name;
        EXPECT_EQ(summary.PimDone, c.Start.PimDue) << c.Name;
    }
}

TEST(SendReceivePlan, ErrorsAreCountedAndTheRunGoesOn)
{
    TRecord record;
    TSendReceiveStart start;
    start.PreferredAccountId = AccountId(1);
    std::vector<std::string> refreshes;
    TSendReceiveSummary summary;
    auto factory = [&record] {
        auto context = std::make_unique<TFakeContext>(record, Accounts());
        context->ImapError = "Server antwortet nicht";
        return context;
    };
    ASSERT_TRUE(RunSendReceive(factory, start, Hooks(&refreshes), summary));
    // The IMAP passes fail (the selected folder and two inboxes); the others still run.
    EXPECT_EQ(summary.Errors, 3);
    EXPECT_EQ(summary.ErrorText, "Server antwortet nicht");
    EXPECT_EQ(summary.Messages, 2 + 1);
    // Every phase of every account refreshes, an inbox pass with its own count.
    EXPECT_EQ(refreshes, (std::vector<std::string> { "1 selected 0", "1 inbox 0", "2 inbox 2", "5 inbox 0", "6 inbox 1" }));

    // A cancelled run counts only the outbox.
    TSendReceiveHooks cancelled = Hooks();
    cancelled.Cancelled = [] { return true; };
    ASSERT_TRUE(RunSendReceive(factory, start, cancelled, summary));
    EXPECT_EQ(summary.Errors, 0);
    EXPECT_FALSE(summary.FullMailDone);
    // A run during the shutdown ends without a report.
    TSendReceiveHooks stopping = Hooks();
    stopping.ShuttingDown = [] { return true; };
    EXPECT_FALSE(RunSendReceive(factory, start, stopping, summary));
    EXPECT_FALSE(RunSendAll(factory, stopping, summary));
}

// A burst of 100 updates within 0.15 s: the first and, once nothing is queued, the last.
TEST(SendReceiveProgress, ABurstShowsTheFirstAndTheLastUpdate)
{
    int64_t now = 1000;
    TMailProgressThrottle throttle([&now] { return now; });
    int admitted = 0;
    bool queued = false;
    for (int i = 1; i <= 100; ++i) {
        now = 1000 + i;  // all within 0.15 s
        if (throttle.Admit(i, 100)) {
            ++admitted;
            queued = true;
        }
        // The main thread runs the queued step after the tenth update.
        if (i == 10 && queued) {
            throttle.Delivered();
            queued = false;
        }
    }
    EXPECT_EQ(admitted, 2);
    // An update 0.15 s later goes through again.
    throttle.Delivered();
    now += 150;
    EXPECT_TRUE(throttle.Admit(1, 0));
}

TEST(SendReceiveErrors, OneReportPerTextWithinFifteenMinutes)
{
    TSyncErrorReportGate gate;
    EXPECT_TRUE(gate.ShouldReport("Anmeldung fehlgeschlagen", 1'000));
    EXPECT_FALSE(gate.ShouldReport("ANMELDUNG fehlgeschlagen", 1'000 + 600'000));
    EXPECT_TRUE(gate.ShouldReport("Zeitüberschreitung", 1'000 + 600'000));
    EXPECT_TRUE(gate.ShouldReport("Anmeldung fehlgeschlagen", 1'000 + 600'000));
    EXPECT_FALSE(gate.ShouldReport("Anmeldung fehlgeschlagen", 1'000 + 600'000 + 899'999));
    EXPECT_TRUE(gate.ShouldReport("Anmeldung fehlgeschlagen", 1'000 + 600'000 + 900'000));

    // Through the runs: two failing runs ten minutes apart with the same text, one report.
    ShellTesting::EnsureApplication();
    TRecord record;
    int64_t now = 5'000;
    int reports = 0;
    std::string description;
    TSendReceiveRuns runs;
    runs.ContextFactory = [&record] {
        auto context = std::make_unique<TFakeContext>(record, std::vector<Domain::TMailAccount> { Account(1, "imap") });
        context->ImapError = "Server antwortet nicht";
        return context;
    };
    runs.ClockMs = [&now] { return now; };
    runs.SetStatusText = [](const std::string&) {};
    runs.SetCancelEnabled = [](bool) {};
    runs.ReportError = [&](const std::string&, const std::string& ADescription, const std::string&) {
        ++reports;
        description = ADescription;
    };
    for (int run = 0; run < 2; ++run) {
        runs.SendReceiveAll(false);
        ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!runs.Busy()", [&] { return !runs.Busy(); }));
        now += 600'000;
    }
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(description,
        LocalizedFormat("sync.error.description",
            "Bei der Synchronisierung wurden %d Fehler festgestellt.\r\nBereich: %s\r\n\r\nTechnische Meldung:\r\n%s\r\n\r\n"
            "Bitte ergänzen Sie bei Bedarf kurz, was unmittelbar davor passiert ist.",
            { 2, LocalizedText("sync.error.scopePim", "E-Mail sowie Kalender, Kontakte, Aufgaben und Notizen"),
                std::string("Server antwortet nicht") }));
}

// Where errors of a run go: with a support service the prefilled report as before; without
// one (the default) the notification, and for a refused sign-in the offer of that account's
// password. A server that is down offers nothing.
TEST(SendReceiveErrors, WithoutASupportServiceTheErrorIsNotifiedAndARefusedSignInOffersThePassword)
{
    ShellTesting::EnsureApplication();
    struct TCase {
        const char* Name;
        bool Configured;
        bool Refused;
        int Reports;
        int Notices;
        int Offers;
    };
    const TCase cases[] {
        { "service, refused sign-in", true, true, 1, 0, 0 },
        { "service, server down", true, false, 1, 0, 0 },
        { "no service, refused sign-in", false, true, 0, 1, 1 },
        { "no service, server down", false, false, 0, 1, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TRecord record;
        int reports = 0;
        std::vector<std::string> notices;
        std::vector<TRefusedSignIn> offers;
        TSendReceiveRuns runs;
        runs.ContextFactory = [&record, &c] {
            Domain::TMailAccount refusing = Account(2, "imap");
            refusing.DisplayName = "Büro";
            auto context = std::make_unique<TFakeContext>(record, std::vector<Domain::TMailAccount> { Account(1, "imap"), refusing });
            if (c.Refused) {
                context->SignInRefusedAccount = refusing.Id;
                context->SignInRefused = "Die IMAP-Anmeldung ist fehlgeschlagen: [AUTHENTICATIONFAILED] Authentication failed.";
            }
            else
                context->ImapError = "Die Verbindung zu localhost:993 ist fehlgeschlagen: Connection refused";
            return context;
        };
        runs.ClockMs = [] { return int64_t(5'000); };
        runs.SetStatusText = [](const std::string&) {};
        runs.SetCancelEnabled = [](bool) {};
        runs.ReportError = [&](const std::string&, const std::string&, const std::string&) { ++reports; };
        runs.SupportServiceConfigured = [&c] { return c.Configured; };
        runs.NotifyError = [&](const std::string& AText) { notices.push_back(AText); };
        runs.OfferPassword = [&](const TRefusedSignIn& ASignIn) { offers.push_back(ASignIn); };
        runs.SendReceiveAll(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !runs.Busy(); }, 30000));
        EXPECT_EQ(reports, c.Reports);
        ASSERT_EQ(static_cast<int>(notices.size()), c.Notices);
        ASSERT_EQ(static_cast<int>(offers.size()), c.Offers);
        if (c.Notices > 0) {
            EXPECT_NE(notices[0].find(c.Refused ? "AUTHENTICATIONFAILED" : "Connection refused"), std::string::npos) << notices[0];
        }
        if (c.Offers > 0) {
            // The first refusing account of the run, not the first account.
            EXPECT_EQ(offers[0].AccountId, AccountId(2));
            EXPECT_EQ(offers[0].AccountName, "Büro");
        }
    }
}

// A folder change during a full run cancels it; the folder's run goes first, then the full
// run again.
TEST(SendReceiveRunsController, AFolderChangeCancelsTheFullRunAndResumesItAfterTheFolder)
{
    ShellTesting::EnsureApplication();
    TRecord record;
    std::atomic<int> contexts { 0 };
    TSendReceiveRuns runs;
    runs.ContextFactory = [&record, &contexts] {
        auto context = std::make_unique<TFakeContext>(record, std::vector<Domain::TMailAccount> { Account(1, "imap") });
        // The first run's full pass is long: it ends only when cancelled.
        context->BlockBackground = contexts.fetch_add(1) == 0;
        return context;
    };
    int64_t now = 1;
    runs.ClockMs = [&now] { return now; };
    std::vector<std::string> statuses;
    runs.SetStatusText = [&statuses](const std::string& AText) { statuses.push_back(AText); };
    runs.SetCancelEnabled = [](bool) {};
    runs.CaptureFolder = [](TSendReceiveStart& AStart) {
        AStart.PreferredAccountId = AccountId(1);
        AStart.PreferredFolderId = AccountId(77);
    };
    runs.SendReceiveAll(false);
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("the background full synchronization to be called", [&] {
        auto calls = record.Snapshot();
        return std::find(calls.begin(), calls.end(), "1 imap background full") != calls.end();
    }));
    runs.RequestPreferredFolderSync(true);
    EXPECT_TRUE(runs.FFolderSyncPending);
    EXPECT_TRUE(runs.FBackgroundSyncResumePending);
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("contexts.load() == 3 && !runs.Busy()", [&] { return contexts.load() == 3 && !runs.Busy(); }));
    EXPECT_EQ(record.Take(), (std::vector<std::string> { "outbox", "1 imap selected", "1 imap inbox", "1 imap background full",
                                   "outbox", "1 imap selected", "outbox", "1 imap selected", "1 imap inbox",
                                   "1 imap background full" }));
    // The cancelled run moved no last-run time, so the resumed run still does the full pass.
    EXPECT_FALSE(runs.FFolderSyncPending);
    EXPECT_FALSE(runs.FBackgroundSyncResumePending);
    // The cancelled run reported without its synchronisation error.
    const std::string cancelled
        = LocalizedFormat("sync.completed", "%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert.", { 1, 8, 0 });
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), cancelled), statuses.end());
}

// A message queued while a run is busy waits for it: the send-all run follows the run's end,
// and the folder run asked for meanwhile comes after that.
TEST(SendReceiveRunsController, AQueuedSendWaitsForTheRunningSyncAndTheFolderRunFollows)
{
    ShellTesting::EnsureApplication();
    TRecord record;
    std::atomic<int> contexts { 0 };
    TSendReceiveRuns runs;
    runs.ContextFactory = [&record, &contexts] {
        auto context = std::make_unique<TFakeContext>(record, std::vector<Domain::TMailAccount> { Account(1, "imap") });
        context->BlockBackground = contexts.fetch_add(1) == 0;
        return context;
    };
    runs.ClockMs = [] { return int64_t { 1 }; };
    runs.SetStatusText = [](const std::string&) {};
    runs.SetCancelEnabled = [](bool) {};
    runs.CaptureFolder = [](TSendReceiveStart& AStart) {
        AStart.PreferredAccountId = AccountId(1);
        AStart.PreferredFolderId = AccountId(77);
    };
    runs.SendReceiveAll(false);
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("the background full synchronization to be called", [&] {
        auto calls = record.Snapshot();
        return std::find(calls.begin(), calls.end(), "1 imap background full") != calls.end();
    }));
    runs.FOutboxSendPending = true;
    runs.TrySendPendingOutbox();
    EXPECT_TRUE(runs.FOutboxSendPending);
    // A local change asks for the folder without cancelling.
    runs.RequestPreferredFolderSync(false);
    EXPECT_TRUE(runs.FFolderSyncPending);
    EXPECT_FALSE(runs.FBackgroundSyncResumePending);
    ASSERT_TRUE(runs.CancelBackgroundSynchronization());
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("contexts.load() == 3 && !runs.Busy()", [&] { return contexts.load() == 3 && !runs.Busy(); }));
    EXPECT_FALSE(runs.FOutboxSendPending);
    EXPECT_FALSE(runs.FFolderSyncPending);
    // The send-all run only sends; the folder's run comes after it.
    EXPECT_EQ(record.Take(), (std::vector<std::string> { "outbox", "1 imap selected", "1 imap inbox", "1 imap background full",
                                   "outbox", "outbox", "1 imap selected" }));
}

// A DAV server that refuses the password counts each failure of its run and names the
// account whose password is asked for, as a refused mail sign-in does.
TEST(SendReceivePlan, ARefusedDavPasswordIsARefusedSignIn)
{
    TRecord record;
    TSendReceiveStart start;
    start.PimDue = true;
    TSendReceiveSummary summary;
    auto factory = [&record] {
        auto context = std::make_unique<TFakeContext>(record, std::vector<Domain::TMailAccount> { Account(5, "imap") });
        context->DavSignInRefused = true;
        return context;
    };
    ASSERT_TRUE(RunSendReceive(factory, start, Hooks(), summary));
    EXPECT_EQ(summary.Errors, 2);
    EXPECT_EQ(summary.ErrorText, "Der DAV-Server hat die Anmeldung abgelehnt.");
    EXPECT_EQ(summary.RefusedSignIn.AccountId, AccountId(5));
}

// After a run with errors its status line stands: a view loaded later does not call itself
// up to date. A run without errors lifts it.
TEST(SendReceiveErrors, AFailedRunsStatusStandsUntilARunSucceeds)
{
    ShellTesting::EnsureApplication();
    for (const bool failing : { true, false }) {
        SCOPED_TRACE(failing);
        TRecord record;
        std::string status;
        TSendReceiveRuns runs;
        runs.ContextFactory = [&record, failing] {
            auto context = std::make_unique<TFakeContext>(record, std::vector<Domain::TMailAccount> { Account(5, "imap") });
            context->DavSignInRefused = failing;
            return context;
        };
        runs.ClockMs = [] { return int64_t(5'000); };
        runs.SetStatusText = [&](const std::string& AText) { status = AText; };
        runs.SetCancelEnabled = [](bool) {};
        runs.ReportError = [](const std::string&, const std::string&, const std::string&) {};
        runs.SupportServiceConfigured = [] { return false; };
        runs.NotifyError = [](const std::string&) {};
        runs.OfferPassword = [](const TRefusedSignIn&) {};
        runs.SendReceiveAll(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !runs.Busy(); }, 30000));
        if (failing) {
            EXPECT_EQ(runs.StandingFailure(), status);
            EXPECT_NE(status.find("Fehler"), std::string::npos) << status;
        } else {
            EXPECT_EQ(runs.StandingFailure(), "");
        }
    }
}

// The error count of a run's status agrees with its noun: "1 error", "2 errors"; in
// Macedonian "1 грешка", "2 грешки"; German "1 Fehler" and "2 Fehler" alike.
TEST(SendReceiveErrors, TheStatusCountsItsErrorsInTheLanguagesNumber)
{
    const struct {
        const char* Language;
        int Errors;
        const char* Ending;
    } cases[] = {
        { "en", 1, ", 1 error." },
        { "en", 2, ", 2 errors." },
        { "mk", 1, ", 1 грешка." },
        { "mk", 3, ", 3 грешки." },
        { "fr", 1, ", 1 erreur." },
        { "", 1, ", 1 Fehler." },
        { "", 4, ", 4 Fehler." },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.Language) + " " + std::to_string(each.Errors));
        if (*each.Language != 0)
            InitializeLocalization("Languages", each.Language);
        else
            FinalizeLocalization();
        TSendReceiveSummary summary;
        summary.Sent = 1;
        summary.Messages = 8;
        summary.Errors = each.Errors;
        const std::string status = SendReceiveStatusText(summary);
        EXPECT_TRUE(status.ends_with(each.Ending)) << status;
        FinalizeLocalization();
    }
}
