#include "UI/Mail/WorkerJob.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace Velmora::UI {

TVelWorkerJob::TVelWorkerJob(
    QObject* AReceiver, std::function<void(TVelWorkerJob&)> ABody, std::function<void(TVelWorkerJob*)> ACompletion)
    : FReceiver(AReceiver)
    , FBody(std::move(ABody))
    , FCompletion(std::move(ACompletion))
{
}

TVelWorkerJob::~TVelWorkerJob()
{
    FDropped->store(true);
    if (FThread) {
        FTerminated.store(true);
        FThread->wait();
    }
}

void TVelWorkerJob::Start(QThread::Priority APriority)
{
    QPointer<QObject> receiver(FReceiver);
    std::shared_ptr<std::atomic<bool>> dropped = FDropped;
    FThread.reset(QThread::create([this, receiver, dropped] {
        FBody(*this);
        if (dropped->load() || receiver.isNull())
            return;
        // The completion is queued on the receiver; the job is alive until the owner ran
        // it or dropped the calls (the owner waits for the thread before freeing it).
        QMetaObject::invokeMethod(receiver.data(), [this, dropped] {
            if (dropped->load())
                return;
            // A copy: the completion usually frees the job, and with it FCompletion.
            std::function<void(TVelWorkerJob*)> completion = FCompletion;
            completion(this);
        }, Qt::QueuedConnection);
    }));
    FThread->start(APriority);
}

void TVelWorkerJob::SetPriority(QThread::Priority APriority)
{
    if (FThread && FThread->isRunning())
        FThread->setPriority(APriority);
}

bool TVelWorkerJob::Finished() const { return !FThread || FThread->isFinished(); }

void TVelWorkerJob::Wait()
{
    if (FThread)
        FThread->wait();
}

}
