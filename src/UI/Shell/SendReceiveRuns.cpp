/*
 * Sends the outbox and synchronises the accounts on a worker thread, and brings progress,
 * refreshes and the summary back as queued calls. TSendReceiveRuns starts a run; the run functions
 * open a context through a factory, publish its pointer, send first and then work through the
 * accounts by priority. That pointer is guarded by FContextLock, so another thread can cancel work
 * in progress. Queued steps carry their run's number and are dropped once that run is no longer
 * active. Requests that arrive during a run are kept as flags, which MailFinished turns into the
 * next run.
 */
#include "UI/Shell/SendReceiveRuns.h"

#include <algorithm>
#include <vector>

#include "Application/Accounts/AccountService.h"
#include "Core/Utf8.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Dav/DavSynchronizer.h"
#include "Infrastructure/Ews/ExchangeSynchronizer.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapSynchronizer.h"
#include "UI/Views/RaisedTexts.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <sys/resource.h>
#include <unistd.h>

namespace Velmora::UI {

using Core::TEntityId;
using Core::TVelmoraSyncPhase;

namespace {

// The context of the profile file, its synchronizers dispatched by provider.
class TProfileSendReceiveContext final : public ISendReceiveContext {
public:
    explicit TProfileSendReceiveContext(const std::string& AProfileFile)
        : FContext(AProfileFile, false, Infrastructure::vwpAutomatic, nullptr)
    {
    }
    Application::TOutboxResult SendPending(const Application::TMailProgressCallback& AProgress) override
    {
        return FContext.FOutboxService->SendPending(AProgress);
    }
    // RunSendReceive calls this once, after the outbox and before the first account. A
    // synchronizer that does not exist is passed over.
    void SetProgress(const Application::TMailProgressCallback& AProgress) override
    {
        if (FContext.FMailSynchronizer)
            FContext.FMailSynchronizer->SetProgress(AProgress);
        if (FContext.FExchangeSynchronizer)
            FContext.FExchangeSynchronizer->Progress = AProgress;
        if (FContext.FGraphSynchronizer)
            FContext.FGraphSynchronizer->SetProgress(AProgress);
        if (FContext.FDavSynchronizer)
            FContext.FDavSynchronizer->Progress = AProgress;
    }
    std::vector<Domain::TMailAccount> GetAccounts() override { return FContext.FAccountService->GetAccounts(); }
    bool TryGetSettings(const TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override
    {
        return FContext.FAccountService->TryGetSettings(AAccountId, ASettings);
    }
    TAccountPhaseResult SynchronizeExchange(const TEntityId& AAccountId, bool AIncludePim, const TEntityId& APreferredFolderId,
        bool AFullMail, TVelmoraSyncPhase APhase, const std::function<void()>& AInboxCheckpoint) override
    {
        auto& sync = *FContext.FExchangeSynchronizer;
        sync.InboxCheckpoint = AInboxCheckpoint;
        // Clears the checkpoint on every way out, including an exception. The callback refers to
        // local variables of the caller's phase, so it must not stay in the synchronizer after
        // this call.
        struct TClear {
            Infrastructure::TExchangePimSynchronizer& Sync;
            ~TClear() { Sync.InboxCheckpoint = nullptr; }
        } clear { sync };
        sync.SynchronizeAccount(AAccountId, AIncludePim, APreferredFolderId, AFullMail, APhase);
        // The results are read before the guard's destructor runs. A purge count above zero
        // becomes the flag that makes MailFinished announce changed PIM data.
        return { sync.LastMailImportedCount(), sync.LastPimImportedCount(), sync.LastErrorCount(), sync.LastErrorText(),
            sync.LastPimPurgedCount() > 0 };
    }
    TAccountPhaseResult SynchronizeGraph(const TEntityId& AAccountId, const TEntityId& APreferredFolderId, bool AFullMail,
        TVelmoraSyncPhase APhase) override
    {
        auto& sync = *FContext.FGraphSynchronizer;
        sync.SynchronizeAccount(AAccountId, APreferredFolderId, AFullMail, APhase);
        return { sync.LastImportedCount(), 0, sync.LastErrorCount(), sync.LastErrorText(), false };
    }
    int32_t SynchronizeImap(const TEntityId& AAccountId, const TEntityId& APreferredFolderId, bool AFullMail,
        TVelmoraSyncPhase APhase) override
    {
        // Turns the IMAP refusal into the run's own exception type, so RunSendReceive can note the
        // account for a password prompt without knowing the protocol. Other exceptions pass
        // through unchanged.
        try {
            FContext.FMailSynchronizer->SynchronizeAccount(AAccountId, APreferredFolderId, AFullMail, APhase);
        } catch (const Infrastructure::EImapSignInRefused& AError) {
            throw ESignInRefused(AError.what());
        }
        return FContext.FMailSynchronizer->LastImportedCount();
    }
    TAccountPhaseResult SynchronizeDav(const TEntityId& AAccountId) override
    {
        auto& sync = *FContext.FDavSynchronizer;
        TAccountPhaseResult result;
        // An exception goes no further than this block. The result is built from what the
        // synchronizer holds in its Last... values, so items imported before a failure still
        // count.
        try {
            sync.SynchronizeAccount(AAccountId);
        } catch (...) {
        }
        result.OtherItems = sync.LastImportedCount();
        result.SignInRefused = sync.LastSignInRefused();
        // Each failure and each change the server's newer version replaced counts; the
        // first is told, whole, so that it reads in the interface language.
        const std::vector<std::string> failures
            = DavRunFailures(sync.LastError(), sync.LastCollectionErrors(), sync.LastConflictTexts());
        result.Errors = static_cast<int32_t>(failures.size());
        if (!failures.empty())
            result.ErrorText = failures.front();
        return result;
    }
    // Called from a different thread than the one running the synchronizers, while the caller
    // holds FContextLock.
    void CancelBackgroundWork() override { FContext.CancelBackgroundWork(); }

private:
    Infrastructure::TVelmoraContext FContext;
};

// On Linux the nice value belongs to a single thread, so passing gettid() lowers only the caller.
// It therefore has to be called inside the thread that should yield, not by the one that starts
// it.
void LowerThreadPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); }

}

// The last error is used only when no collection reported one. Collection errors {"a", " "}, last
// error "x" and conflict "c" give {"a", "c"}; without collection errors the result is {"x", "c"}.
// The order matters, because the caller shows the first entry.
std::vector<std::string> DavRunFailures(
    const std::string& ALastError, const std::vector<std::string>& ACollectionErrors, const std::vector<std::string>& AConflicts)
{
    std::vector<std::string> failures;
    for (const std::string& each : ACollectionErrors)
        if (!Core::Trim(each).empty())
            failures.push_back(each);
    if (failures.empty() && !Core::Trim(ALastError).empty())
        failures.push_back(ALastError);
    for (const std::string& conflict : AConflicts)
        failures.push_back(conflict);
    return failures;
}

std::unique_ptr<ISendReceiveContext> OpenProfileSendReceiveContext(const std::string& AProfileFile)
{
    return std::make_unique<TProfileSendReceiveContext>(AProfileFile);
}

// Runs on the worker thread and calls the hooks there. False means the application is shutting
// down and the summary stays empty; a failed or cancelled run still returns true with a summary.
// Standard exceptions are turned into counted errors, because one that left the thread function
// would end the program.
bool RunSendReceive(const TSendReceiveContextFactory& AFactory, const TSendReceiveStart& AStart, const TSendReceiveHooks& AHooks,
    TSendReceiveSummary& ASummary)
{
    ASummary = {};
    Application::TOutboxResult outbox;
    int32_t messages = 0, otherItems = 0, errors = 0;
    std::string firstError;
    TRefusedSignIn refusedSignIn;
    bool purged = false;
    // Counts every error but keeps the first text that is not empty.
    auto noteError = [&](const std::string& AText) {
        ++errors;
        if (firstError.empty())
            firstError = AText;
    };
    // Asked between steps only. Work already inside a synchronizer is interrupted through the
    // published context instead.
    auto stopping = [&] { return AHooks.ShuttingDown() || AHooks.Cancelled(); };
    std::unique_ptr<ISendReceiveContext> context;
    try {
        context = AFactory();
        // Published before the shutdown test on purpose: a shutdown that came earlier found no
        // context to cancel and is caught by the test, and one that comes later can reach the
        // context through the pointer.
        AHooks.Publish(context.get());
        if (AHooks.ShuttingDown()) {
            // The context dies on return, so its pointer has to be withdrawn first.
            AHooks.Publish(nullptr);
            return false;
        }
        outbox = context->SendPending(AHooks.Progress);
        // From here on CancelSynchronization no longer just leaves a request; it also cancels the
        // context's work.
        if (AHooks.SendDone)
            AHooks.SendDone();
        context->SetProgress(AHooks.Progress);
        const std::vector<Domain::TMailAccount> accounts = context->GetAccounts();

        // One account in one phase; an error is counted and the run goes on.
        auto SynchronizePhase = [&](const Domain::TMailAccount& AAccount, TVelmoraSyncPhase APhase, bool AFullMail, bool APim) {
            // Skipped accounts return before the Refresh at the end, so the view is not refreshed
            // for them.
            if (stopping() || !AAccount.IsEnabled || Core::AsciiEqualsIgnoreCase(AAccount.Provider, "local"))
                return;
            Domain::TMailAccountSettings settings;
            if (!context->TryGetSettings(AAccount.Id, settings))
                return;
            // A background pass exists only for full mail or PIM data; with neither due there is
            // nothing to do.
            if (APhase == Core::vmspBackground && !AFullMail && !APim)
                return;
            int32_t imported = 0;
            try {
                if (Core::AsciiEqualsIgnoreCase(AAccount.Provider, "exchange")) {
                    // The checkpoint refreshes the view while the call is still running. It passes
                    // 0 because the imported count follows once, in the Refresh at the end of the
                    // phase.
                    const TAccountPhaseResult result = context->SynchronizeExchange(AAccount.Id, APim, AStart.PreferredFolderId,
                        AFullMail, APhase, [&] { AHooks.Refresh(AAccount.Id, AStart.PreferredFolderId, Core::vmspInboxPriority, 0); });
                    imported = result.Imported;
                    messages += result.Imported;
                    otherItems += result.OtherItems;
                    purged = purged || result.SharedDataPurged;
                    // The provider returns its own number of errors, so it is added directly;
                    // noteError would count the whole result as one.
                    errors += result.Errors;
                    if (firstError.empty())
                        firstError = result.ErrorText;
                } else if (Core::AsciiEqualsIgnoreCase(AAccount.Provider, "office365")) {
                    const TAccountPhaseResult result
                        = context->SynchronizeGraph(AAccount.Id, AStart.PreferredFolderId, AFullMail, APhase);
                    imported = result.Imported;
                    messages += result.Imported;
                    errors += result.Errors;
                    if (firstError.empty())
                        firstError = result.ErrorText;
                } else {
                    // When only PIM data is due, the background pass leaves IMAP alone and goes
                    // straight to the DAV part.
                    if (APhase != Core::vmspBackground || AFullMail) {
                        imported = context->SynchronizeImap(AAccount.Id, AStart.PreferredFolderId, AFullMail, APhase);
                        messages += imported;
                    }
                    // APim is set only in background passes, so DAV runs at most once per account
                    // in a run, and only with a calendar or contacts address configured.
                    if (APim && (!Core::Trim(settings.CalDavUrl).empty() || !Core::Trim(settings.CardDavUrl).empty())) {
                        const TAccountPhaseResult dav = context->SynchronizeDav(AAccount.Id);
                        otherItems += dav.OtherItems;
                        if (!Core::Trim(dav.ErrorText).empty()) {
                            noteError(dav.ErrorText);
                            // noteError has already counted one. With 3 DAV errors this adds the
                            // other 2; the lower bound keeps an Errors of 0 from taking one away.
                            errors += std::max(dav.Errors - 1, 0);
                        }
                        // A valid account id marks the slot as taken, so the first refused sign-in
                        // of the run is the one offered to the user.
                        if (dav.SignInRefused && !stopping() && !Core::IsEntityId(refusedSignIn.AccountId))
                            refusedSignIn = {AAccount.Id, AAccount.DisplayName.empty() ? AAccount.EmailAddress : AAccount.DisplayName,
                                dav.ErrorText};
                    }
                }
            } catch (const ESignInRefused& AError) {
                // An exception that arrives after a stop request is dropped, so breaking off the
                // work does not show up as an error of the account. This handler has to stand
                // before the general one, which would lose the refused sign-in.
                if (!stopping()) {
                    noteError(AError.what());
                    if (!Core::IsEntityId(refusedSignIn.AccountId))
                        refusedSignIn = {AAccount.Id, AAccount.DisplayName.empty() ? AAccount.EmailAddress : AAccount.DisplayName,
                            AError.what()};
                }
            } catch (const std::exception& AError) {
                if (!stopping())
                    noteError(AError.what());
            }
            // Reached after a failure too, since earlier steps may have changed the folder. Only
            // the inbox phase passes its count on: 5 messages imported into a selected folder are
            // reported as 0.
            AHooks.Refresh(AAccount.Id, AStart.PreferredFolderId, APhase, APhase == Core::vmspInboxPriority ? imported : 0);
        };
        // Null when the preferred account is no longer in the list; the callers then skip their
        // pass. The pointer leads into accounts, which is not changed during the run.
        auto preferred = [&]() -> const Domain::TMailAccount* {
            for (const Domain::TMailAccount& account : accounts)
                if (account.Id == AStart.PreferredAccountId)
                    return &account;
            return nullptr;
        };

        if (AStart.PreferredOnly) {
            for (const Domain::TMailAccount& account : accounts) {
                // The unified inbox shows every account, so each one's inbox is fetched. Otherwise
                // a single account gets one phase and the loop ends.
                if (AStart.InboxSelected && AStart.UnifiedInbox) {
                    SynchronizePhase(account, Core::vmspInboxPriority, false, false);
                } else if (account.Id == AStart.PreferredAccountId) {
                    SynchronizePhase(account, AStart.InboxSelected ? Core::vmspInboxPriority : Core::vmspSelectedPriority, false, false);
                    break;
                }
            }
        } else {
            // With accounts A, B, C, B preferred and a folder other than the inbox selected, the
            // order is B's folder, the inboxes of A, B, C, then the background passes of B, A, C.
            // With B's own inbox selected it is B's inbox, then those of A and C.
            const bool hasPreferred = Core::IsEntityId(AStart.PreferredAccountId);
            // What the user looks at first: the selected folder, or its account's inbox.
            if (hasPreferred && !AStart.InboxSelected)
                if (const Domain::TMailAccount* account = preferred())
                    SynchronizePhase(*account, Core::vmspSelectedPriority, false, false);
            if (hasPreferred && AStart.InboxSelected && !AStart.UnifiedInbox)
                if (const Domain::TMailAccount* account = preferred())
                    SynchronizePhase(*account, Core::vmspInboxPriority, false, false);
            // Every inbox; the one just done is not repeated.
            for (const Domain::TMailAccount& account : accounts)
                if (AStart.UnifiedInbox || !AStart.InboxSelected || account.Id != AStart.PreferredAccountId)
                    SynchronizePhase(account, Core::vmspInboxPriority, false, false);
            // The slow full passes last, the preferred account's first.
            if (AStart.FullMailDue || AStart.PimDue) {
                if (hasPreferred)
                    if (const Domain::TMailAccount* account = preferred())
                        SynchronizePhase(*account, Core::vmspBackground, AStart.FullMailDue, AStart.PimDue);
                for (const Domain::TMailAccount& account : accounts)
                    if (!hasPreferred || account.Id != AStart.PreferredAccountId)
                        SynchronizePhase(account, Core::vmspBackground, AStart.FullMailDue, AStart.PimDue);
            }
        }
    } catch (const std::exception& AError) {
        // Errors outside a single account end here: opening the context, sending, reading the
        // account list. An exception from SendPending therefore skips the synchronisation
        // altogether.
        noteError(AError.what());
    }
    // The pointer is withdrawn before the context is destroyed. The cancel thread holds
    // FContextLock during its call, so this waits until that call has returned and the context
    // cannot vanish beneath it.
    AHooks.Publish(nullptr);
    context.reset();
    if (AHooks.ShuttingDown())
        return false;
    ASummary.Sent = outbox.SentCount;
    ASummary.Messages = messages;
    ASummary.OtherItems = otherItems;
    ASummary.SharedDataPurged = purged;
    // The message and item counts above still stand for a cancelled run. FullMailDone and PimDone
    // stay at their cleared values, so MailFinished leaves both last-run times alone.
    if (AHooks.Cancelled()) {
        // A cancelled run counts only the outbox's failures and moves no last-run time.
        ASummary.Errors = outbox.FailedCount + outbox.PossiblySentCount;
        ASummary.ErrorText = outbox.ErrorText;
        return true;
    }
    // A possibly sent message is no success: it waits for the user's answer.
    ASummary.Errors = outbox.FailedCount + outbox.PossiblySentCount + errors;
    // A synchronisation error is shown in preference to one from the outbox; the count covers
    // both.
    ASummary.ErrorText = firstError.empty() ? outbox.ErrorText : firstError;
    ASummary.RefusedSignIn = refusedSignIn;
    // Taken from what was due, not from how it went, so the last-run time moves even when an
    // account failed.
    ASummary.FullMailDone = AStart.FullMailDue;
    ASummary.PimDone = AStart.PimDue;
    return true;
}

// Does not ask the Cancelled hook: a send-all run is stopped only through its published context or
// by shutdown.
bool RunSendAll(const TSendReceiveContextFactory& AFactory, const TSendReceiveHooks& AHooks, TSendReceiveSummary& ASummary)
{
    ASummary = {};
    Application::TOutboxResult outbox;
    std::string failure;
    std::unique_ptr<ISendReceiveContext> context;
    try {
        context = AFactory();
        AHooks.Publish(context.get());
        if (!AHooks.ShuttingDown())
            outbox = context->SendPending(AHooks.Progress);
    } catch (const std::exception& AError) {
        // SendPending's result was not assigned when it threw, so outbox still has its initial
        // values and the run reports this one failure with its text.
        ++outbox.FailedCount;
        failure = AError.what();
    }
    AHooks.Publish(nullptr);
    context.reset();
    if (AHooks.ShuttingDown())
        return false;
    ASummary.Sent = outbox.SentCount;
    ASummary.Errors = outbox.FailedCount + outbox.PossiblySentCount;
    ASummary.ErrorText = failure.empty() ? outbox.ErrorText : failure;
    return true;
}

// Called on the worker thread. FQueued admits one progress step at a time: a true result keeps the
// slot taken until the queued step calls Delivered, so a slow receiver does not pile up messages.
bool TMailProgressThrottle::Admit(int32_t APosition, int32_t ATotal)
{
    int32_t idle = 0;
    if (!FQueued.compare_exchange_strong(idle, 1))
        return false;
    const int64_t now = FClockMs ? FClockMs() : 0;
    const int64_t last = FLastMs.load();
    // The last position passes the time limit so that the end of a count is not swallowed; it
    // still needs the free slot. A total of 0 means the length is unknown and is not final.
    const bool final = ATotal > 0 && APosition >= ATotal;
    // After a step at 1000 ms, one at 1100 is refused and one at 1150 admitted. The refusal has to
    // give the slot back, or no later step would get through.
    if (last > 0 && !final && now - last < 150) {
        FQueued.store(0);
        return false;
    }
    // 0 stands for "nothing admitted yet", so a clock reading of 0 is stored as 1.
    FLastMs.store(now > 0 ? now : 1);
    return true;
}

// Holds back a repeat of the last reported text for just under 15 minutes: at 899,999 ms it is
// still refused, at 900,000 it is reported. Only the latest text is remembered, so A, B, A in
// quick succession are all reported. A refused call does not move the time, so a constant error
// comes back at intervals.
bool TSyncErrorReportGate::ShouldReport(const std::string& ADetail, int64_t ANowMs)
{
    if (FReported && Core::AsciiEqualsIgnoreCase(ADetail, FLastText) && ANowMs - FLastMs <= 899'999)
        return false;
    FReported = true;
    FLastText = ADetail;
    FLastMs = ANowMs;
    return true;
}

std::string LocalizeProgressText(const std::string& AText)
{
    // An unchanged text means no translation was found, and the suffix is tried next.
    if (std::string raised = LocalizedRaisedText(AText); raised != AText)
        return raised;
    static constexpr std::string_view Suffix = " wird synchronisiert ...";
    if (AText.size() >= Suffix.size()
        && Core::AsciiEqualsIgnoreCase(std::string_view(AText).substr(AText.size() - Suffix.size()), Suffix)) {
        // "Kontakte wird synchronisiert ..." yields the item "Kontakte", which goes into the
        // translated sentence. A text made of the suffix alone has no item and is returned as it
        // came.
        const std::string item = Core::TrimCopy(std::string_view(AText).substr(0, AText.size() - Suffix.size()));
        if (!item.empty())
            return LocalizedFormat("sync.item", "%s wird synchronisiert …", { item });
    }
    return AText;
}

std::string SyncErrorNoticeText(int32_t AErrors, const std::string& ADetail)
{
    // The singular text has its number written out, so only the detail is passed; the other one
    // takes the count first.
    return AErrors == 1 ? LocalizedFormat("sync.error.noticeOne", "Bei der Synchronisierung wurde 1 Fehler festgestellt: %s", { ADetail })
                        : LocalizedFormat("sync.error.notice", "Bei der Synchronisierung wurden %d Fehler festgestellt: %s", { AErrors, ADetail });
}

// FGuard is the receiver of all queued calls. They run on the thread that creates it here, and Qt
// discards those still waiting when it is destroyed.
TSendReceiveRuns::TSendReceiveRuns()
    : FGuard(std::make_unique<QObject>())
    , FThrottle([this] { return Now(); })
{
}

// The flags and the cancellation come before the joins, which would otherwise last as long as the
// whole synchronisation. Both threads use this object, so they have to end before its members go.
TSendReceiveRuns::~TSendReceiveRuns()
{
    FShutdownSeen.store(true);
    FSyncCancellationRequested.store(1);
    {
        std::lock_guard<std::mutex> lock(FContextLock);
        if (FBackgroundContext)
            FBackgroundContext->CancelBackgroundWork();
    }
    JoinAll();
}

void TSendReceiveRuns::SendReceiveAll(bool ATimer)
{
    if ((RibbonSelfTest && RibbonSelfTest()) || FMailOperationBusy)
        return;
    if (WorkOffline && WorkOffline()) {
        SetStatusText(LocalizedText("sendReceive.status.offline", "Offlinebetrieb ist aktiviert."));
        return;
    }
    // Set before the thread starts, so a second request is turned away or kept as a flag.
    // MailFinished clears it.
    FMailOperationBusy = true;
    FSynchronizationOperationActive = true;
    FThrottle.Reset();
    SetCancelEnabled(true);
    SetStatusText(LocalizedText("sync.running", "Senden/Empfangen wird ausgeführt …"));
    TSendReceiveStart start;
    if (CaptureFolder)
        CaptureFolder(start);
    // The member is a one-time request: it is moved into this run and cleared, so the next run is
    // a full one again.
    start.PreferredOnly = FPreferredFolderSyncOnly;
    FPreferredFolderSyncOnly = false;
    FCurrentSyncPreferredOnly = start.PreferredOnly;
    // A folder-only run makes no background pass in RunSendReceive, so it does not ask what is
    // due.
    if (!start.PreferredOnly) {
        const Core::TSyncDueScope due = Core::DueSyncScope(ATimer, Now(), FLastFullMailSyncTicks, FLastPimSyncTicks);
        start.FullMailDue = due.FullMailSyncDue;
        start.PimDue = due.PimSyncDue;
    }
    // Has to happen before the thread starts, or the cancellation of an earlier run would stop
    // this one at its first account.
    FSyncCancellationRequested.store(0);
    StartThread(true, start);
}

void TSendReceiveRuns::SendReceiveAllNowOrNext()
{
    // A request during a run is remembered and started by MailFinished, then as a timer run. In
    // the ribbon self-test nothing is remembered, and SendReceiveAll returns at once.
    if (FMailOperationBusy && !(RibbonSelfTest && RibbonSelfTest())) {
        FBackgroundSyncResumePending = true;
        return;
    }
    SendReceiveAll(false);
}

void TSendReceiveRuns::SendAll()
{
    if (FMailOperationBusy)
        return;
    if (WorkOffline && WorkOffline()) {
        SetStatusText(LocalizedText("sendReceive.status.offline", "Offlinebetrieb ist aktiviert."));
        return;
    }
    FMailOperationBusy = true;
    // Tells MailFinished not to open an error report; failures of a send-all run appear in the
    // status text only.
    FSynchronizationOperationActive = false;
    FThrottle.Reset();
    SetCancelEnabled(true);
    SetStatusText(LocalizedText("sync.outbox.sending", "Postausgang wird gesendet ..."));
    StartThread(false, {});
}

void TSendReceiveRuns::TrySendPendingOutbox()
{
    // The pending flag survives every refusal here, so a send requested while busy or offline is
    // kept for a later call. It is cleared only once SendAll's own conditions are met too.
    if (!FOutboxSendPending || FMailOperationBusy || FShutdownSeen.load() || (WorkOffline && WorkOffline()))
        return;
    FOutboxSendPending = false;
    SendAll();
}

// When idle, the folder run starts at once. When busy, it becomes a flag for MailFinished, and
// with ACancelRunning the current run is told to stop so that the folder's turn comes sooner.
void TSendReceiveRuns::RequestPreferredFolderSync(bool ACancelRunning)
{
    if ((RibbonSelfTest && RibbonSelfTest()) || FShutdownSeen.load() || (ShuttingDown && ShuttingDown())
        || (WorkOffline && WorkOffline()))
        return;
    if (!FMailOperationBusy) {
        FPreferredFolderSyncOnly = true;
        SendReceiveAll(true);
        return;
    }
    FFolderSyncPending = true;
    // Only a full run that was really asked to stop is resumed later; an interrupted folder run is
    // replaced by the new request. The test order matters, since CancelSynchronization acts as
    // well as answers.
    if (ACancelRunning && CancelSynchronization() && !FCurrentSyncPreferredOnly)
        FBackgroundSyncResumePending = true;
}

void TSendReceiveRuns::StartThread(bool ASendReceive, const TSendReceiveStart& AStart)
{
    // The worker's queued steps carry this number, so a late one from an earlier run is recognised
    // and ignored.
    const uint64_t run = ++FRunNumber;
    FActiveRun = run;
    // Shared by the thread and the object, and new for each run, so an old thread cannot mark a
    // later run as finished.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    FRunFinished = finished;
    TSendReceiveHooks hooks;
    hooks.ShuttingDown = [this] { return FShutdownSeen.load(); };
    hooks.Cancelled = [this] { return FSyncCancellationRequested.load() != 0; };
    hooks.Progress = [this, run](const std::string& AText, int32_t APosition, int32_t ATotal) {
        QueueMailProgress(run, AText, APosition, ATotal);
    };
    hooks.Refresh = [this, run](const TEntityId& AAccountId, const TEntityId& AFolderId, TVelmoraSyncPhase APhase,
                        int32_t ACount) { QueueSynchronizedMailRefresh(run, AAccountId, AFolderId, APhase, ACount); };
    hooks.Publish = [this](ISendReceiveContext* AContext) {
        std::lock_guard<std::mutex> lock(FContextLock);
        FBackgroundContext = AContext;
    };
    // A run begins with the outbox; a send-all run does nothing else.
    FRunSending.store(true);
    if (ASendReceive)
        hooks.SendDone = [this] { FRunSending.store(false); };
    TSendReceiveContextFactory factory = ContextFactory;
    // Everything the run needs is captured by value. FRunThread must be empty at this point,
    // because destroying a std::thread that has not been joined ends the program.
    FRunThread = std::make_unique<std::thread>([this, run, hooks, factory, finished, ASendReceive, AStart] {
        LowerThreadPriority();
        TSendReceiveSummary summary;
        const bool report = ASendReceive ? RunSendReceive(factory, AStart, hooks, summary) : RunSendAll(factory, hooks, summary);
        if (report)
            QueueMailFinished(run, summary);
        // Set after the summary is queued and also when there is none, so a run ended by shutdown
        // can still be freed by ReleaseFinishedThreads.
        finished->store(true);
    });
}

void TSendReceiveRuns::QueueMailProgress(uint64_t ARun, const std::string& AText, int32_t APosition, int32_t ATotal)
{
    if (!FThrottle.Admit(APosition, ATotal))
        return;
    QMetaObject::invokeMethod(FGuard.get(), [this, ARun, AText] {
        // Has to come before the tests below: a dropped step that kept the slot would silence all
        // later progress.
        FThrottle.Delivered();
        if (ARun != FActiveRun || FShutdownSeen.load() || (ShuttingDown && ShuttingDown()) || (ComposeVisible && ComposeVisible()))
            return;
        SetStatusText(LocalizeProgressText(AText));
    }, Qt::QueuedConnection);
}

void TSendReceiveRuns::QueueSynchronizedMailRefresh(uint64_t ARun, const TEntityId& AAccountId, const TEntityId& AFolderId,
    TVelmoraSyncPhase APhase, int32_t ACount)
{
    // Not throttled, unlike progress: a lost refresh would leave the list without its new
    // messages. A negative count is raised to 0 on arrival.
    QMetaObject::invokeMethod(FGuard.get(), [this, ARun, AAccountId, AFolderId, APhase, ACount] {
        if (ARun != FActiveRun || FShutdownSeen.load() || (ShuttingDown && ShuttingDown()))
            return;
        if (RefreshAfterPhase)
            RefreshAfterPhase(AAccountId, AFolderId, APhase, std::max(0, ACount));
    }, Qt::QueuedConnection);
}

std::string SendReceiveStatusText(const TSendReceiveSummary& ASummary)
{
    if (ASummary.Errors == 0)
        return LocalizedFormat("sync.completed", "%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert.",
            { ASummary.Sent, ASummary.Messages, ASummary.OtherItems });
    // One error has a text of its own: most languages write its noun in the singular.
    std::string status = LocalizedFormat(ASummary.Errors == 1 ? "sync.completedWithOneError" : "sync.completedWithErrors",
        "%d gesendet, %d Nachrichten und %d weitere Elemente synchronisiert, %d Fehler.",
        { ASummary.Sent, ASummary.Messages, ASummary.OtherItems, ASummary.Errors });
    // The error text is kept as raised until this point and translated only for display.
    if (!ASummary.ErrorText.empty())
        status += " " + LocalizedRaisedText(ASummary.ErrorText);
    return status;
}

void TSendReceiveRuns::QueueMailFinished(uint64_t ARun, const TSendReceiveSummary& ASummary)
{
    QMetaObject::invokeMethod(FGuard.get(), [this, ARun, ASummary] { MailFinished(ARun, ASummary); }, Qt::QueuedConnection);
}

// Runs on FGuard's thread as the last step of a run: it takes over the results, clears the busy
// state, frees the thread, reports errors and then starts whatever was waiting.
void TSendReceiveRuns::MailFinished(uint64_t ARun, const TSendReceiveSummary& ASummary)
{
    if (ARun != FActiveRun || FShutdownSeen.load() || (ShuttingDown && ShuttingDown()))
        return;
    // The time of completion is recorded, so the next interval counts from the end of the pass and
    // not from its start.
    if (ASummary.FullMailDone)
        FLastFullMailSyncTicks = Now();
    if (ASummary.PimDone)
        FLastPimSyncTicks = Now();
    if (MailModuleActive && MailModuleActive() && RefreshMailView)
        RefreshMailView();
    if ((ASummary.PimDone || ASummary.SharedDataPurged) && PimDataChanged)
        PimDataChanged();
    const std::string status = SendReceiveStatusText(ASummary);
    FStandingFailure = ASummary.Errors == 0 ? std::string() : status;
    SetStatusText(status);
    // Read before the reset below, because the error report still depends on the kind of run.
    const bool wasSynchronization = FSynchronizationOperationActive;
    FMailOperationBusy = false;
    FSynchronizationOperationActive = false;
    FCurrentSyncPreferredOnly = false;
    SetCancelEnabled(false);
    // The worker queued this call as nearly its last act, so the join is short. It has to precede
    // any follow-up run, since StartThread needs an empty FRunThread.
    FreeRunThread();
    if (wasSynchronization && ASummary.Errors > 0)
        ReportSyncErrors(ASummary.Errors, ASummary.ErrorText, ASummary.PimDone, ASummary.RefusedSignIn);
    // Looked at again because the callbacks above may have taken time or changed the state. The
    // pending flags stay set.
    if (FShutdownSeen.load() || (WorkOffline && WorkOffline()))
        return;
    // One follow-up per finished run: waiting mail first, then the requested folder, then the
    // interrupted or postponed full run. The other flags wait for the end of the run started here.
    if (FOutboxSendPending) {
        TrySendPendingOutbox();
    } else if (FFolderSyncPending) {
        FFolderSyncPending = false;
        FPreferredFolderSyncOnly = true;
        SendReceiveAll(true);
    } else if (FBackgroundSyncResumePending) {
        FBackgroundSyncResumePending = false;
        SendReceiveAll(true);
    }
}

void TSendReceiveRuns::ReportSyncErrors(int32_t AErrors, const std::string& AText, bool APimIncluded, const TRefusedSignIn& ASignIn)
{
    if ((RibbonSelfTest && RibbonSelfTest()) || FShutdownSeen.load() || AErrors == 0)
        return;
    const std::string technical = Core::TrimCopy(AText);
    // The user reads the message in the interface language; the report's context keeps it
    // as it was raised.
    std::string detail = LocalizedRaisedText(technical);
    if (detail.empty())
        detail = LocalizedText("sync.error.noDetails", "Der Anbieter hat keine weitere technische Meldung geliefert.");
    // Compared in the translated form, which is also what the user would see again.
    if (!FErrorReports.ShouldReport(detail, Now()))
        return;
    // Without a service that takes reports, a report form could never be sent: the error
    // is told where the user sees it, and a refused sign-in asks for the password.
    if (SupportServiceConfigured && !SupportServiceConfigured()) {
        if (NotifyError)
            NotifyError(SyncErrorNoticeText(AErrors, detail));
        if (Core::IsEntityId(ASignIn.AccountId) && OfferPassword)
            OfferPassword(ASignIn);
        return;
    }
    const std::string scope = APimIncluded
        ? LocalizedText("sync.error.scopePim", "E-Mail sowie Kalender, Kontakte, Aufgaben und Notizen")
        : LocalizedText("sync.error.scopeMail", "E-Mail-Synchronisierung");
    const std::string description = LocalizedFormat("sync.error.description",
        "Bei der Synchronisierung wurden %d Fehler festgestellt.\r\nBereich: %s\r\n\r\nTechnische Meldung:\r\n%s\r\n\r\n"
        "Bitte ergänzen Sie bei Bedarf kurz, was unmittelbar davor passiert ist.",
        { AErrors, scope, detail });
    // Prefers the untranslated message; the translated detail stands in only when the provider
    // gave none.
    const std::string context = std::string("operation=sync; pim_included=") + (APimIncluded ? "True" : "False")
        + "; error_count=" + std::to_string(AErrors) + "; error=" + (technical.empty() ? detail : technical);
    if (ReportError)
        ReportError(LocalizedText("sync.error.reportTitle", "Synchronisationsfehler in Velmora"), description, context);
}

// The cancel calls go to a thread of their own, so the caller does not wait for FContextLock or
// for a slow cancellation. The result says whether there is a run to cancel, not that it has
// stopped.
bool TSendReceiveRuns::CancelBackgroundSynchronization()
{
    if (FCancelThread && FCancelFinished->load())
        FreeCancelThread();
    // A cancellation is already under way; the request flag is raised, but no second thread is
    // started.
    if (FCancelThread) {
        FSyncCancellationRequested.store(1);
        return FRunThread != nullptr;
    }
    // Storage maintenance can be cancelled without a run. The thread is then started all the same,
    // while the result is false.
    const bool maintenanceHeld = StorageMaintenanceHeld && StorageMaintenanceHeld();
    if (!FRunThread && !maintenanceHeld)
        return false;
    if (FRunThread)
        FSyncCancellationRequested.store(1);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    FCancelFinished = finished;
    std::function<void()> cancelMaintenance = CancelStorageMaintenance;
    FCancelThread = std::make_unique<std::thread>([this, finished, cancelMaintenance] {
        LowerThreadPriority();
        {
            // The lock is held for the whole call. The run withdraws its pointer under the same
            // lock before destroying the context, so the context lives until the cancellation
            // returns.
            std::lock_guard<std::mutex> lock(FContextLock);
            if (FBackgroundContext)
                FBackgroundContext->CancelBackgroundWork();
        }
        if (cancelMaintenance)
            cancelMaintenance();
        finished->store(true);
    });
    return FRunThread != nullptr;
}

bool TSendReceiveRuns::CancelSynchronization()
{
    // The request first: a run that ends its send after this look sees it before it
    // synchronises anything.
    if (FRunThread && FRunSending.load()) {
        FSyncCancellationRequested.store(1);
        // The second look covers a send that ended in between: the request alone may then come too
        // late for an account already being synchronised, so the context is cancelled as well.
        // While the send lasts, only the request is left, and the outbox is not broken off.
        if (FRunSending.load())
            return true;
    }
    return CancelBackgroundSynchronization();
}

void TSendReceiveRuns::BeginShutdown()
{
    FShutdownSeen.store(true);
    // One cancellation for a run that still works; a run that finished only waits to be
    // freed, and asking it again would only start cancellation threads to wait for.
    if (RunThreadRunning() && !FShutdownCancelSent) {
        FShutdownCancelSent = true;
        CancelBackgroundSynchronization();
    }
}

// Joins only threads whose flag says they are done, so the caller is not held up. This also frees
// runs that queued no summary.
void TSendReceiveRuns::ReleaseFinishedThreads()
{
    if (FCancelThread && FCancelFinished->load())
        FreeCancelThread();
    if (FRunThread && FRunFinished->load())
        FreeRunThread();
}

void TSendReceiveRuns::FreeRunThread()
{
    // Its queued steps are dropped: they name a run that is no longer the active one.
    FActiveRun = 0;
    if (FRunThread) {
        if (FRunThread->joinable())
            FRunThread->join();
        FRunThread.reset();
    }
}

void TSendReceiveRuns::FreeCancelThread()
{
    if (FCancelThread) {
        if (FCancelThread->joinable())
            FCancelThread->join();
        FCancelThread.reset();
    }
}

void TSendReceiveRuns::JoinAll()
{
    // The cancel thread goes first: it may hold the lock the run needs to withdraw its context,
    // and its cancellation is what lets the run end early.
    FreeCancelThread();
    FreeRunThread();
}

}
