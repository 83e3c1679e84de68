#pragma once

// The skeleton the main window's two mail queue workers share: a long-lived thread of
// raised priority that takes requests from a first-in-first-out queue one at a time,
// works on a context of its own (opened lazily, reopened after a failure) and reports
// every request back to the main thread.
//
// One lock guards the queue, the "executing" flag and the stop flag; nothing else is
// taken while it is held, and the wake event (auto-reset) is signalled after it has been
// left. A completion is a step queued to the thread that created the worker (the main
// thread), even when the caller is that thread, and runs after every step queued before
// it. Destroying the worker stops and joins the thread first and then drops the steps it
// queued that have not run, so a completion never runs after the worker is gone.
//
// The two workers differ in what a stop does: the submission worker discards what waits
// and stops taking requests (qsmDiscardWaiting), the mutation worker still carries out
// everything queued and only refuses new requests (qsmDrainWaiting).

#include "Core/Exceptions.h"
#include "Core/Threading.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Velmora::Infrastructure {
class TVelmoraContext;
}

namespace Velmora::UI {

// Opens the context a queue worker works on (tests replace it).
using TVelWorkerContextOpener = std::function<std::unique_ptr<Infrastructure::TVelmoraContext>(const std::string& ADatabaseFile)>;

// A context on the profile file without initialising the database, with interactive
// write priority (ahead of synchronisation writers) and the vault the context chooses.
std::unique_ptr<Infrastructure::TVelmoraContext> OpenInteractiveWorkerContext(const std::string& ADatabaseFile);

// The text of a request cut short by a stop.
inline constexpr const char* QueueWorkerAbortText = "Operation abgebrochen";

enum TVelQueueStopMode : uint8_t { qsmDiscardWaiting, qsmDrainWaiting };

template <typename TRequest>
class TVelMailQueueWorker {
public:
    using TCompleted = std::function<void(const TRequest& ARequest, const std::string& AErrorText)>;
    // Works on one request on the worker thread; returns the error text (empty: done).
    // AContext is the thread's context slot: opened by the function (OpenContext) when
    // empty, freed by it after a failure.
    using TProcess = std::function<std::string(
        TVelMailQueueWorker& AWorker, TRequest& ARequest, std::unique_ptr<Infrastructure::TVelmoraContext>& AContext)>;
    // Runs on the worker thread after the completion has been posted, with the thread's
    // context slot.
    using TAfterPosted = std::function<void(TVelMailQueueWorker& AWorker, const TRequest& ARequest,
        const std::string& AErrorText, std::unique_ptr<Infrastructure::TVelmoraContext>& AContext)>;

    TVelMailQueueWorker(std::string ADatabaseFile, TVelQueueStopMode AStopMode, TVelWorkerContextOpener AOpener,
        TProcess AProcess, TAfterPosted AAfterPosted = {})
        : FDatabaseFile(std::move(ADatabaseFile))
        , FStopMode(AStopMode)
        , FOpener(AOpener ? std::move(AOpener) : TVelWorkerContextOpener(OpenInteractiveWorkerContext))
        , FProcess(std::move(AProcess))
        , FAfterPosted(std::move(AAfterPosted))
        , FToken(std::make_unique<QObject>())
    {
        FThread = std::make_unique<Core::TVelmoraThread>([this] { Execute(); });
        FThread->SetPriority(Core::tpHigher);
        FThread->Start();
    }

    ~TVelMailQueueWorker()
    {
        RequestStop();
        FThread->WaitFor();
        // Deleting the token removes every completion it still has in the queue.
        FToken.reset();
        FOnCompleted = nullptr;
    }

    TVelMailQueueWorker(const TVelMailQueueWorker&) = delete;
    TVelMailQueueWorker& operator=(const TVelMailQueueWorker&) = delete;

    // Appends a copy of the request; false once a stop has been requested.
    bool Enqueue(const TRequest& ARequest)
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FStopping)
                return false;
            FQueue.push_back(ARequest);
        }
        SignalWake();
        return true;
    }

    void RequestStop()
    {
        {
            std::lock_guard<std::mutex> lock(FLock);
            if (FStopping)
                return;
            FStopping = true;
            if (FStopMode == qsmDiscardWaiting)
                FQueue.clear();
        }
        SignalWake();
    }

    // Queued requests plus the one being processed.
    int32_t PendingCount()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return static_cast<int32_t>(FQueue.size()) + (FExecuting ? 1 : 0);
    }

    bool IsStopped() const { return !FThread || FFinished.load(); }

    bool IsStopping()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return FStopping;
    }

    // Raises the abort that ends a request cut short by a stop.
    void CheckStop()
    {
        if (IsStopping())
            throw Core::EAbort(QueueWorkerAbortText);
    }

    // Worker thread: a fresh context on the worker's database file.
    std::unique_ptr<Infrastructure::TVelmoraContext> OpenContext() { return FOpener(FDatabaseFile); }

    // Main thread only; set right after creation.
    TCompleted FOnCompleted;

private:
    bool TryDequeue(TRequest& ARequest)
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FQueue.empty() || (FStopping && FStopMode == qsmDiscardWaiting))
            return false;
        ARequest = std::move(FQueue.front());
        FQueue.pop_front();
        FExecuting = true;
        return true;
    }

    void SignalWake()
    {
        {
            std::lock_guard<std::mutex> lock(FWakeLock);
            FWakeSignalled = true;
        }
        FWakeEvent.notify_one();
    }

    void WaitWake()
    {
        std::unique_lock<std::mutex> lock(FWakeLock);
        FWakeEvent.wait(lock, [this] { return FWakeSignalled; });
        FWakeSignalled = false;
    }

    void PostCompleted(const TRequest& ARequest, const std::string& AErrorText)
    {
        QMetaObject::invokeMethod(FToken.get(), [this, ARequest, AErrorText] {
            if (FOnCompleted)
                FOnCompleted(ARequest, AErrorText);
        }, Qt::QueuedConnection);
    }

    void Execute()
    {
        std::unique_ptr<Infrastructure::TVelmoraContext> context;
        for (;;) {
            TRequest request;
            if (!TryDequeue(request)) {
                if (IsStopping())
                    break;
                WaitWake();
                continue;
            }
            std::string errorText = FProcess(*this, request, context);
            // Pending until its completion is on its way to the main thread: whoever waits
            // for no pending work then finds the completion queued, never in between.
            PostCompleted(request, errorText);
            {
                std::lock_guard<std::mutex> lock(FLock);
                FExecuting = false;
            }
            if (FAfterPosted)
                FAfterPosted(*this, request, errorText, context);
        }
        context.reset();
        FFinished.store(true);
    }

    std::string FDatabaseFile;
    TVelQueueStopMode FStopMode;
    bool FExecuting = false;
    std::mutex FLock;
    std::deque<TRequest> FQueue;
    bool FStopping = false;
    std::mutex FWakeLock;
    std::condition_variable FWakeEvent;
    bool FWakeSignalled = false;
    std::atomic<bool> FFinished { false };
    TVelWorkerContextOpener FOpener;
    TProcess FProcess;
    TAfterPosted FAfterPosted;
    std::unique_ptr<QObject> FToken;
    std::unique_ptr<Core::TVelmoraThread> FThread;

public:
    const std::string& DatabaseFile() const { return FDatabaseFile; }
};

}
