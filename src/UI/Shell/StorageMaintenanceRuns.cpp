/*
 * Runs one storage maintenance job at a time on its own thread and brings the result back to the
 * main thread. TimerTick and the user's request both end in Start, whose thread opens a context,
 * executes the job and queues Finished through FGuard. FJobNumber tells a current result from a
 * stale one, and the shared flags FFinished and FTerminated link the thread with the shutdown.
 * FContextLock lets another thread cancel the context without meeting its destruction.
 */
#include "UI/Shell/StorageMaintenanceRuns.h"

#include "Infrastructure/Context/Context.h"
#include "UI/Shell/ShellText.h"

#include <QtCore/QLocale>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <exception>

#include <sys/resource.h>
#include <unistd.h>

namespace Velmora::UI {

using Application::TStorageMaintenanceResult;

namespace {

// Owns the whole context, so the job's database objects live and die with this adapter on the
// job's thread.
class TProfileStorageMaintenanceContext : public IStorageMaintenanceContext {
public:
    explicit TProfileStorageMaintenanceContext(const std::string& AFile)
        : FContext(AFile, false, Infrastructure::vwpBackground, nullptr)
    {
    }
    TStorageMaintenanceResult Execute(Application::TStorageMaintenanceMode AMode) override
    {
        return FContext.FStorageMaintenance->Execute(AMode);
    }
    void CancelBackgroundWork() override { FContext.CancelBackgroundWork(); }

private:
    Infrastructure::TVelmoraContext FContext;
};

// Lowered as every worker first, then to the lowest priority there is.
void LowerMaintenanceThreadPriority()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

std::string MaintenanceText(std::string_view AKey, std::string_view AFallback)
{
    return ShellText(AKey, AFallback).toStdString();
}

}

std::unique_ptr<IStorageMaintenanceContext> OpenStorageMaintenanceContext(const std::string& ADatabaseFile)
{
    return std::make_unique<TProfileStorageMaintenanceContext>(ADatabaseFile);
}

// Divides the bytes by 1048576, so 1572864 reclaimed bytes show as 1.5, written with the system's
// separator.
std::string StorageMaintenanceResultText(const TStorageMaintenanceResult& AResult)
{
    // The system's decimal separator, no digit grouping.
    QLocale locale = QLocale::system();
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const QString megabytes = locale.toString(static_cast<double>(AResult.ReclaimedBytes) / 1048576.0, 'f', 1);
    return ShellText("maintenance.result", "%1 Datenbank(en) optimiert, %2 Datei(en) entfernt, %3 MB freigegeben.")
        .arg(AResult.OptimizedDatabaseCount)
        .arg(AResult.RemovedFileCount)
        .arg(megabytes)
        .toStdString();
}

TStorageMaintenanceRuns::TStorageMaintenanceRuns()
    : FGuard(std::make_unique<QObject>())
{
}

// The flag is set before the context is cancelled: a job that has not registered its context yet
// finds the flag afterwards, and a registered one is cancelled directly. The join then keeps the
// members alive until the thread has stopped using them.
TStorageMaintenanceRuns::~TStorageMaintenanceRuns()
{
    FShutdownSeen.store(true);
    FTerminated->store(true);
    CancelContext();
    JoinAll();
}

void TStorageMaintenanceRuns::TimerTick()
{
    if (IsShuttingDown() || (ServiceAvailable && !ServiceAvailable()))
        return;
    bool due = false;
    try {
        // An unset check counts as not due, which stops the timer below.
        due = AutomaticMaintenanceDue && AutomaticMaintenanceDue();
    } catch (const std::exception&) {
        // Checked again, but less often.
        if (SetTimerInterval)
            SetTimerInterval(RetryIntervalMs);
        return;
    }
    if (!due) {
        if (StopTimer)
            StopTimer();
        return;
    }
    // The timer keeps running here, so a due job is tried again at the next tick.
    if ((WorkPending && WorkPending()) || FThread)
        return;
    Start(true);
}

// Must run on the main thread, as FThread and FJobNumber have no lock. A request that meets
// pending work tells the user; an automatic one gives up silently.
void TStorageMaintenanceRuns::Start(bool AAutomatic)
{
    if (IsShuttingDown() || FThread)
        return;
    if (WorkPending && WorkPending()) {
        if (!AAutomatic && Information)
            Information(MaintenanceText("maintenance.busy.title", "Speicheroptimierung"),
                MaintenanceText("maintenance.busy.message",
                    "Bitte warten Sie, bis Senden, Empfangen und offene E-Mail-Änderungen abgeschlossen sind."));
        return;
    }
    if (StopTimer)
        StopTimer();
    if (SetActionEnabled)
        SetActionEnabled(false);
    if (SetStatusText)
        SetStatusText(AAutomatic ? MaintenanceText("maintenance.auto.running", "Lokaler Speicher wird optimiert …")
                                 : MaintenanceText("maintenance.full.running", "Lokaler Speicher wird geprüft und optimiert …"));
    // Finished compares this number with FJobNumber. Job 1 freed early raises the counter to 2, so
    // its queued step is ignored.
    const uint64_t job = ++FJobNumber;
    // Fresh flags for each job, shared with the thread, so a flag left set by an earlier job
    // cannot stop this one.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto terminated = std::make_shared<std::atomic<bool>>(false);
    FFinished = finished;
    FTerminated = terminated;
    // Copies, so the thread does not read the public members while the main thread may change
    // them.
    TStorageMaintenanceContextFactory factory = ContextFactory;
    std::function<int32_t()> cleanup = CleanupImageCache;
    const std::string file = DatabaseFile;
    FThread = std::make_unique<std::thread>([this, job, AAutomatic, factory, cleanup, file, finished, terminated] {
        LowerMaintenanceThreadPriority();
        TStorageMaintenanceResult result;
        std::string errorText;
        std::unique_ptr<IStorageMaintenanceContext> context;
        try {
            if (!factory)
                throw std::runtime_error("no storage context");
            context = factory(file);
            {
                // Registered before the flag is read. In the other order a shutdown between the
                // two steps could miss both the context and the check.
                std::lock_guard<std::mutex> lock(FContextLock);
                FStorageMaintenanceContext = context.get();
            }
            if (!terminated->load()) {
                if (AAutomatic) {
                    result = context->Execute(Application::smmLightweight);
                } else {
                    // The image cache is cleaned only after a full job, and its files are added to
                    // the count of the result.
                    result = context->Execute(Application::smmFull);
                    if (cleanup)
                        result.RemovedFileCount += cleanup();
                }
            }
        } catch (const std::exception& AError) {
            errorText = AError.what();
            if (errorText.empty())
                errorText = "unknown error";
        } catch (...) {
            errorText = "unknown error";
        }
        {
            // Unregistered under the lock before the context is destroyed, so CancelContext never
            // calls a dead object.
            std::lock_guard<std::mutex> lock(FContextLock);
            FStorageMaintenanceContext = nullptr;
        }
        context.reset();
        // Queued to the thread FGuard lives in. Destroying FGuard discards a step that has not
        // run.
        QMetaObject::invokeMethod(
            FGuard.get(), [this, job, AAutomatic, result, errorText] { Finished(job, AAutomatic, result, errorText); },
            Qt::QueuedConnection);
        // Set after the step is queued, so a thread seen as finished has nothing left to post.
        finished->store(true);
    });
}

void TStorageMaintenanceRuns::Finished(uint64_t AJob, bool AAutomatic, const TStorageMaintenanceResult& AResult,
    const std::string& AErrorText)
{
    if (IsShuttingDown() || AJob != FJobNumber)
        return;
    // Joins at once or after a moment, since the thread has only its last flag to set. It also
    // frees the slot for the next Start.
    FreeThread();
    if (SetActionEnabled)
        SetActionEnabled(true);
    if (!AErrorText.empty()) {
        // A text with %s is turned into the %1 form that arg can fill.
        const std::string status = ShellText("maintenance.failed", "Speicheroptimierung fehlgeschlagen: %1")
                                       .replace(QStringLiteral("%s"), QStringLiteral("%1"))
                                       .arg(QString::fromStdString(AErrorText))
                                       .toStdString();
        if (SetStatusText)
            SetStatusText(status);
        // Start stopped the timer; a failed automatic job starts it again with the retry interval,
        // while a failed request reports to the user instead.
        if (AAutomatic) {
            if (StartTimer)
                StartTimer(RetryIntervalMs);
        } else if (Error) {
            Error(MaintenanceText("common.error", "Fehler"), status);
        }
        return;
    }
    const std::string text = StorageMaintenanceResultText(AResult);
    if (SetStatusText)
        SetStatusText(text);
    if (!AAutomatic && Information)
        Information(MaintenanceText("maintenance.complete.title", "Speicher optimiert"), text);
}

void TStorageMaintenanceRuns::CancelContext()
{
    // Held during the call as well, so the job cannot destroy its context before the cancel
    // returns.
    std::lock_guard<std::mutex> lock(FContextLock);
    if (FStorageMaintenanceContext)
        FStorageMaintenanceContext->CancelBackgroundWork();
}

void TStorageMaintenanceRuns::BeginShutdown()
{
    FShutdownSeen.store(true);
    if (FThread)
        FTerminated->store(true);
    // Cancelled once while the job still works; a finished job only waits to be freed.
    if (ThreadRunning() && !FShutdownCancelSent) {
        // Remembered, so repeated shutdown calls do not cancel again.
        FShutdownCancelSent = true;
        CancelContext();
    }
}

// Never waits for a working job: it frees the thread only once the job has set its finished flag.
void TStorageMaintenanceRuns::ReleaseFinishedThread()
{
    if (FThread && FFinished->load())
        FreeThread();
}

void TStorageMaintenanceRuns::FreeThread()
{
    // A step it queued and that has not run names a job that is gone.
    ++FJobNumber;
    if (FThread) {
        if (FThread->joinable())
            FThread->join();
        FThread.reset();
    }
}

void TStorageMaintenanceRuns::JoinAll() { FreeThread(); }

}
