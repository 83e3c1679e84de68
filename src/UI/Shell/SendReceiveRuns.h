#pragma once

// Send-and-receive and send-all runs of the main window. One run at a time works on a
// worker thread with a context of its own: a send-and-receive run sends the outbox and
// then synchronises the accounts in phases (the selected folder or the inbox first, the
// slow full passes last); a send-all run only sends the outbox. Progress reaches the main
// thread throttled to one queued update at a time and one per 0.15 s; the end of a run is
// one step on the main thread that refreshes the views and starts the run that became due
// meanwhile. Errors never abort a run; a run with synchronisation errors tells about them
// at most once per text in 15 minutes: with a support service configured it opens an error
// report, otherwise it shows a notification and, when a server refused an account's
// sign-in, offers that account's password.
//
// TSendReceiveRuns is a controller without widgets: the window gives it the context
// factory, a clock and its views as functions; tests give fakes.

#include "Application/Contracts.h"
#include "Application/Outbox/OutboxService.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/SyncSchedule.h"
#include "Domain/MailEntities.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QObject;

namespace Velmora::UI {

// What one provider's synchronizer did for one account in one phase.
struct TAccountPhaseResult {
    int32_t Imported = 0;
    int32_t OtherItems = 0;
    int32_t Errors = 0;
    std::string ErrorText;
    bool SharedDataPurged = false;
    // The server refused the account's credentials: the password is asked for.
    bool SignInRefused = false;
};

// What one DAV run tells, one text each, so that each is counted and reads in the
// interface language: every collection that could not be read (else the run's failure),
// then every change the server's version replaced or that did not go up.
std::vector<std::string> DavRunFailures(
    const std::string& ALastError, const std::vector<std::string>& ACollectionErrors, const std::vector<std::string>& AConflicts);

// The run's view of its context: built and used on the run's thread, but
// CancelBackgroundWork, which any thread may call.
class ISendReceiveContext {
public:
    virtual ~ISendReceiveContext() = default;
    virtual Application::TOutboxResult SendPending(const Application::TMailProgressCallback& AProgress) = 0;
    // Hands the progress callback to the synchronizers.
    virtual void SetProgress(const Application::TMailProgressCallback& AProgress) = 0;
    virtual std::vector<Domain::TMailAccount> GetAccounts() = 0;
    virtual bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) = 0;
    virtual TAccountPhaseResult SynchronizeExchange(const Core::TEntityId& AAccountId, bool AIncludePim,
        const Core::TEntityId& APreferredFolderId, bool AFullMail, Core::TVelmoraSyncPhase APhase,
        const std::function<void()>& AInboxCheckpoint) = 0;
    virtual TAccountPhaseResult SynchronizeGraph(const Core::TEntityId& AAccountId, const Core::TEntityId& APreferredFolderId,
        bool AFullMail, Core::TVelmoraSyncPhase APhase) = 0;
    // The imported count.
    virtual int32_t SynchronizeImap(const Core::TEntityId& AAccountId, const Core::TEntityId& APreferredFolderId, bool AFullMail,
        Core::TVelmoraSyncPhase APhase) = 0;
    // OtherItems and ErrorText (the last error) of one CalDAV/CardDAV run.
    virtual TAccountPhaseResult SynchronizeDav(const Core::TEntityId& AAccountId) = 0;
    virtual void CancelBackgroundWork() = 0;
};
using TSendReceiveContextFactory = std::function<std::unique_ptr<ISendReceiveContext>()>;
// The context of the program's profile file (Infrastructure/Context) as a run sees it.
std::unique_ptr<ISendReceiveContext> OpenProfileSendReceiveContext(const std::string& AProfileFile);

// Captured on the main thread when a send-and-receive run starts.
struct TSendReceiveStart {
    Core::TEntityId PreferredAccountId;
    Core::TEntityId PreferredFolderId;
    bool UnifiedInbox = false;
    bool InboxSelected = false;
    bool PreferredOnly = false;
    bool FullMailDue = false;
    bool PimDue = false;
};

// A synchronizer's server refused the account's credentials (a wrong or changed
// password): the run goes on, and the account is named at its end.
class ESignInRefused : public Core::EInvalidOperation {
public:
    using Core::EInvalidOperation::EInvalidOperation;
};

// The first account of a run whose sign-in was refused.
struct TRefusedSignIn {
    Core::TEntityId AccountId;
    std::string AccountName;
    std::string ErrorText;
};

struct TSendReceiveSummary {
    int32_t Sent = 0;
    int32_t Messages = 0;
    int32_t OtherItems = 0;
    int32_t Errors = 0;
    std::string ErrorText;
    TRefusedSignIn RefusedSignIn;
    bool FullMailDone = false;
    bool PimDone = false;
    bool SharedDataPurged = false;
};

// The status line of a finished run: what it sent and synchronised, and how many errors it
// met, in the interface language.
std::string SendReceiveStatusText(const TSendReceiveSummary& ASummary);

// What the run's thread asks of the window while it works (all callable from that thread).
struct TSendReceiveHooks {
    std::function<bool()> ShuttingDown;
    std::function<bool()> Cancelled;
    Application::TMailProgressCallback Progress;
    std::function<void(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, Core::TVelmoraSyncPhase APhase,
        int32_t ACount)>
        Refresh;
    // The run's context while it exists (nullptr when it goes), for cancellation.
    std::function<void(ISendReceiveContext*)> Publish;
    // The outbox's send is over (may be null): from here on only synchronisation works.
    std::function<void()> SendDone;
};

// The body of a send-and-receive run; false when it ends without a finished report (the
// program shuts down).
bool RunSendReceive(const TSendReceiveContextFactory& AFactory, const TSendReceiveStart& AStart, const TSendReceiveHooks& AHooks,
    TSendReceiveSummary& ASummary);
// The body of a send-all run.
bool RunSendAll(const TSendReceiveContextFactory& AFactory, const TSendReceiveHooks& AHooks, TSendReceiveSummary& ASummary);

// At most one progress step queued, and no more than one per 0.15 s but the last one.
class TMailProgressThrottle {
public:
    explicit TMailProgressThrottle(std::function<int64_t()> AClockMs) : FClockMs(std::move(AClockMs)) {}
    void Reset() { FLastMs.store(0); }
    // True when the update goes to the main thread (then Delivered must follow there).
    bool Admit(int32_t APosition, int32_t ATotal);
    void Delivered() { FQueued.store(0); }

private:
    std::function<int64_t()> FClockMs;
    std::atomic<int32_t> FQueued { 0 };
    std::atomic<int64_t> FLastMs { 0 };
};

// One error report per detail text (letters compared without regard to case) within 15 minutes.
class TSyncErrorReportGate {
public:
    bool ShouldReport(const std::string& ADetail, int64_t ANowMs);

private:
    std::string FLastText;
    int64_t FLastMs = 0;
    bool FReported = false;
};

// "X wird synchronisiert ..." becomes "X wird synchronisiert …" through the catalogue.
std::string LocalizeProgressText(const std::string& AText);
// The notice of a run's errors (without a service that takes reports): their number and the
// first one's text, ADetail, already in the interface language.
std::string SyncErrorNoticeText(int32_t AErrors, const std::string& ADetail);

class TSendReceiveRuns {
public:
    TSendReceiveRuns();
    ~TSendReceiveRuns();

    // The window's side, set before the first run.
    TSendReceiveContextFactory ContextFactory;
    std::function<int64_t()> ClockMs;  // a monotonic tick count
    std::function<bool()> WorkOffline;
    std::function<bool()> ShuttingDown;
    std::function<bool()> RibbonSelfTest;
    std::function<bool()> ComposeVisible;
    std::function<bool()> MailModuleActive;
    // The mail frame's account, folder, unified inbox and whether the folder is an inbox.
    std::function<void(TSendReceiveStart& AStart)> CaptureFolder;
    std::function<void(const std::string&)> SetStatusText;
    std::function<void(bool)> SetCancelEnabled;
    std::function<void(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, Core::TVelmoraSyncPhase APhase,
        int32_t ACount)>
        RefreshAfterPhase;
    std::function<void()> RefreshMailView;
    std::function<void()> PimDataChanged;
    std::function<void(const std::string& ATitle, const std::string& ADescription, const std::string& AContext)> ReportError;
    // Whether a support service takes error reports; null counts as configured.
    std::function<bool()> SupportServiceConfigured;
    // The shell's notification of an error, where no report can be sent.
    std::function<void(const std::string& AText)> NotifyError;
    // The offer to open an account's settings at its password after a refused sign-in.
    std::function<void(const TRefusedSignIn& ASignIn)> OfferPassword;
    // The window's storage maintenance: whether its job is held, and the cancellation of
    // its database work (called on the cancellation thread).
    std::function<bool()> StorageMaintenanceHeld;
    std::function<void()> CancelStorageMaintenance;

    // Starts a send-and-receive run; ATimer: the synchronisation timer started it.
    void SendReceiveAll(bool ATimer);
    // A user's run of every account at once, or right after the run that is going (a new
    // account's first run).
    void SendReceiveAllNowOrNext();
    void SendAll();
    // Sends the outbox now when no run is busy and the user works online, else later.
    void TrySendPendingOutbox();
    void RequestPreferredFolderSync(bool ACancelRunning);
    // Asks the run and a storage maintenance job to stop; true when a run thread is held
    // (running or not yet handled). The user's cancel: a send in progress is cut too.
    bool CancelBackgroundSynchronization();
    // The same for what the window does on its own (a folder change): a run that still
    // sends the outbox sends to its end and then skips its synchronisation, since a cut
    // after the data went leaves the message possibly sent.
    bool CancelSynchronization();
    void ReportSyncErrors(int32_t AErrors, const std::string& AText, bool APimIncluded, const TRefusedSignIn& ASignIn = {});

    bool Busy() const { return FMailOperationBusy; }
    // The status line of the last finished run when it had errors (empty after one
    // without): a view that has loaded says that, not that it is up to date.
    const std::string& StandingFailure() const { return FStandingFailure; }
    bool SynchronizationActive() const { return FSynchronizationOperationActive; }
    bool RunThreadHeld() const { return FRunThread != nullptr; }
    bool RunThreadRunning() const { return FRunThread != nullptr && !FRunFinished->load(); }
    bool CancellationRunning() const { return FCancelThread != nullptr && !FCancelFinished->load(); }
    // The shutdown's stop signal (sent again on every tick of the shutdown): a run that
    // still works is asked once to stop; runs started later end at once.
    void BeginShutdown();
    // The shutdown's side: frees a finished cancellation thread and a finished run thread
    // (their queued steps are dropped).
    void ReleaseFinishedThreads();
    // Waits for both threads; the destruction calls it.
    void JoinAll();

    bool FOutboxSendPending = false;
    bool FFolderSyncPending = false;
    bool FBackgroundSyncResumePending = false;
    bool FPreferredFolderSyncOnly = false;
    int64_t FLastFullMailSyncTicks = 0;
    int64_t FLastPimSyncTicks = 0;
    int32_t FPendingNewMailNotificationCount = 0;
    TSyncErrorReportGate FErrorReports;

private:
    void StartThread(bool ASendReceive, const TSendReceiveStart& AStart);
    // Each queues one step to the main thread; a step of a run that is no longer the
    // active one, or that arrives during the shutdown, does nothing.
    void QueueMailProgress(uint64_t ARun, const std::string& AText, int32_t APosition, int32_t ATotal);
    void QueueSynchronizedMailRefresh(uint64_t ARun, const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId,
        Core::TVelmoraSyncPhase APhase, int32_t ACount);
    void QueueMailFinished(uint64_t ARun, const TSendReceiveSummary& ASummary);
    // The end of a run on the main thread (the step QueueMailFinished queues).
    void MailFinished(uint64_t ARun, const TSendReceiveSummary& ASummary);
    void FreeRunThread();
    void FreeCancelThread();
    int64_t Now() const { return ClockMs ? ClockMs() : 0; }

    std::unique_ptr<QObject> FGuard;  // queued main-thread steps go through it
    bool FMailOperationBusy = false;
    std::string FStandingFailure;
    bool FSynchronizationOperationActive = false;
    bool FCurrentSyncPreferredOnly = false;
    std::atomic<int32_t> FSyncCancellationRequested { 0 };
    std::atomic<bool> FShutdownSeen { false };
    // Set when a run starts, cleared when its outbox send is over.
    std::atomic<bool> FRunSending { false };
    bool FShutdownCancelSent = false;
    TMailProgressThrottle FThrottle;
    uint64_t FRunNumber = 0;
    uint64_t FActiveRun = 0;  // steps of another run are dropped
    std::unique_ptr<std::thread> FRunThread;
    std::shared_ptr<std::atomic<bool>> FRunFinished = std::make_shared<std::atomic<bool>>(true);
    std::unique_ptr<std::thread> FCancelThread;
    std::shared_ptr<std::atomic<bool>> FCancelFinished = std::make_shared<std::atomic<bool>>(true);
    std::mutex FContextLock;  // guards FBackgroundContext
    ISendReceiveContext* FBackgroundContext = nullptr;
};

}
