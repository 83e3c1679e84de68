#pragma once

// Background optimisation of the local store for the main window. Automatically, once the
// store reports that its last optimisation is old enough, or on request from the
// backstage, one job at a time runs on a thread of the lowest priority with a context of
// its own; it never starts while a send-and-receive run or queued mail work is pending.
// Its result reaches the main thread as one queued step, which does nothing once the
// program shuts down (the shutdown frees the thread itself).
//
// TStorageMaintenanceRuns is a controller without widgets: the window gives it the
// context factory, the due check, its views and its timer as functions; tests give fakes.

#include "Application/StorageMaintenance.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class QObject;

namespace Velmora::UI {

// A maintenance job's view of its context: built and used on the job's thread, but
// CancelBackgroundWork, which any thread may call.
class IStorageMaintenanceContext {
public:
    virtual ~IStorageMaintenanceContext() = default;
    virtual Application::TStorageMaintenanceResult Execute(Application::TStorageMaintenanceMode AMode) = 0;
    virtual void CancelBackgroundWork() = 0;
};
using TStorageMaintenanceContextFactory = std::function<std::unique_ptr<IStorageMaintenanceContext>(const std::string& AFile)>;
// A context on the profile file without initialisation, background write priority and
// no credential vault.
std::unique_ptr<IStorageMaintenanceContext> OpenStorageMaintenanceContext(const std::string& ADatabaseFile);

// The status text of a successful job (not localised); the megabytes with one decimal in
// the system's number format.
std::string StorageMaintenanceResultText(const Application::TStorageMaintenanceResult& AResult);

class TStorageMaintenanceRuns {
public:
    static constexpr int RetryIntervalMs = 600000;

    TStorageMaintenanceRuns();
    ~TStorageMaintenanceRuns();

    // The window's side, set before the first tick.
    TStorageMaintenanceContextFactory ContextFactory;
    std::string DatabaseFile;
    // Nothing to check without a context or its maintenance service.
    std::function<bool()> ServiceAvailable;
    // The store's answer whether an automatic job is due; may raise.
    std::function<bool()> AutomaticMaintenanceDue;
    // A send-and-receive run is active or a queue worker holds requests.
    std::function<bool()> WorkPending;
    std::function<bool()> ShuttingDown;
    // The persistent image cache's clean-up after a full job; the files it removed.
    std::function<int32_t()> CleanupImageCache;
    std::function<void(const std::string&)> SetStatusText;
    std::function<void(const std::string& ATitle, const std::string& AText)> Information;
    std::function<void(const std::string& ATitle, const std::string& AText)> Error;
    std::function<void(bool)> SetActionEnabled;
    // The maintenance timer: started with an interval (ms) or stopped.
    std::function<void(int)> StartTimer;
    std::function<void()> StopTimer;
    std::function<void(int)> SetTimerInterval;

    // One tick of the maintenance timer.
    void TimerTick();
    // A job, automatic or on request.
    void Start(bool AAutomatic);

    bool ThreadHeld() const { return FThread != nullptr; }
    bool ThreadRunning() const { return FThread != nullptr && !FFinished->load(); }
    // Cancels the database work of a running job (any thread).
    void CancelContext();
    // The shutdown's stop signal: the job's terminated flag, and its context cancelled
    // once while it still runs.
    void BeginShutdown();
    // The shutdown's side: a finished job's queued step is dropped and its thread freed.
    void ReleaseFinishedThread();
    // Waits for a job and frees it; the destruction calls it.
    void JoinAll();

private:
    void Finished(uint64_t AJob, bool AAutomatic, const Application::TStorageMaintenanceResult& AResult,
        const std::string& AErrorText);
    void FreeThread();
    bool IsShuttingDown() const { return FShutdownSeen.load() || (ShuttingDown && ShuttingDown()); }

    std::unique_ptr<QObject> FGuard;  // queued main-thread steps go through it
    std::unique_ptr<std::thread> FThread;
    std::shared_ptr<std::atomic<bool>> FFinished = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<std::atomic<bool>> FTerminated = std::make_shared<std::atomic<bool>>(false);
    std::atomic<bool> FShutdownSeen { false };
    bool FShutdownCancelSent = false;
    uint64_t FJobNumber = 0;
    std::mutex FContextLock;  // guards FStorageMaintenanceContext
    IStorageMaintenanceContext* FStorageMaintenanceContext = nullptr;
};

}
