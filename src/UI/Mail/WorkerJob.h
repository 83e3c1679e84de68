#pragma once

// A worker thread of a window with a result that comes back to the main thread.
//
// The body runs on its own QThread and works only on what it captured; when it ends, its
// completion is queued to the main thread (never called synchronously). The owner frees
// a job on the main thread after Wait(): DropQueuedCalls() first makes every completion
// still in the queue a no-op, so a job that is freed early never calls back.

#include <QtCore/QThread>

#include <atomic>
#include <functional>
#include <memory>

class QObject;

namespace Velmora::UI {

class TVelWorkerJob {
public:
    // ABody runs on the worker with the job (for Terminated()); ACompletion runs on the
    // thread of AReceiver once ABody returned, unless the calls were dropped or AReceiver
    // is gone.
    TVelWorkerJob(QObject* AReceiver, std::function<void(TVelWorkerJob&)> ABody, std::function<void(TVelWorkerJob*)> ACompletion);
    ~TVelWorkerJob();
    TVelWorkerJob(const TVelWorkerJob&) = delete;
    TVelWorkerJob& operator=(const TVelWorkerJob&) = delete;

    void Start(QThread::Priority APriority = QThread::NormalPriority);
    // Asks the body to stop early; the body polls Terminated().
    void Terminate() { FTerminated.store(true); }
    bool Terminated() const { return FTerminated.load(); }
    // Lowers the thread's priority; a platform that refuses is ignored.
    void SetPriority(QThread::Priority APriority);
    bool Finished() const;
    void Wait();
    void DropQueuedCalls() { FDropped->store(true); }

private:
    QObject* FReceiver;
    std::function<void(TVelWorkerJob&)> FBody;
    std::function<void(TVelWorkerJob*)> FCompletion;
    std::unique_ptr<QThread> FThread;
    std::atomic<bool> FTerminated { false };
    std::shared_ptr<std::atomic<bool>> FDropped = std::make_shared<std::atomic<bool>>(false);
};

}
