/*
 * Runs the switcher's reads on worker threads and hands each result back through a callback.
 * Starting a job builds a job object, whose worker body opens its own context, fills the job's
 * snapshot or error text and ends; the completion then passes both to the switcher by reference.
 * The runner owns the job objects until Release or its own destructor, and both wait for the
 * thread before the memory goes.
 */
#include "UI/Shell/ModuleSwitcher.h"

#include "Infrastructure/Context/Context.h"
#include "UI/Mail/WorkerJob.h"

#include <algorithm>

namespace Velmora::UI {

namespace {

// The pointers are borrowed from the context, so the context must outlive every read made through
// them; both job bodies keep it in a local variable for that reason.
TVelPimReaders ReadersOf(Infrastructure::TVelmoraContext& AContext)
{
    return { AContext.FCalendarRepository.get(), AContext.FContactRepository.get(), AContext.FTaskRepository.get(),
        AContext.FNoteRepository.get() };
}

std::unique_ptr<Infrastructure::TVelmoraContext> OpenJobContext(const std::string& AFile)
{
    return std::make_unique<Infrastructure::TVelmoraContext>(AFile, false, Infrastructure::vwpAutomatic, nullptr);
}

// One job: the thread, and what its body leaves for the completion (written on the
// worker before the completion is queued, read on the main thread after).
class TContextModuleJob : public IVelModuleJob {
public:
    // False both before a worker is attached and after it has finished.
    bool Running() const override { return FWorker && !FWorker->Finished(); }
    void Terminate() override
    {
        if (FWorker)
            FWorker->Terminate();
    }

    std::unique_ptr<TVelWorkerJob> FWorker;
    TVelmoraModuleSnapshot FSnapshot;
    std::string FErrorText;
    // Cleared only by a preload body that was told to stop; a module load leaves it true and its
    // completion does not look at it.
    bool FReport = true;
};

class TContextModuleJobRunner : public IVelModuleJobRunner {
public:
    explicit TContextModuleJobRunner(QObject* AReceiver)
        : FReceiver(AReceiver)
    {
    }
    // Queued completions are dropped first, so none can call back into a switcher that is going
    // away. The wait comes last because a body still writes into its job object.
    ~TContextModuleJobRunner() override
    {
        for (auto& job : FJobs) {
            job->FWorker->DropQueuedCalls();
            job->FWorker->Terminate();
            job->FWorker->Wait();
        }
    }

    IVelModuleJob* StartModuleLoad(const TVelModuleLoadJob& AJob, TVelModuleLoadFinished AFinished) override
    {
        auto job = std::make_unique<TContextModuleJob>();
        TContextModuleJob* raw = job.get();
        // The bare pointer stays good when the vector grows, since only the owning pointers move.
        // AJob is captured by value because the caller's job is a local variable.
        raw->FWorker = std::make_unique<TVelWorkerJob>(FReceiver,
            [raw, AJob](TVelWorkerJob&) {
                // This body does not look at its terminated flag: a load is short and
                // its result is dropped by generation when it comes late.
                try {
                    auto context = OpenJobContext(AJob.DatabaseFile);
                    raw->FSnapshot = ReadModuleLoadSnapshot(ReadersOf(*context), AJob);
                } catch (const std::exception& failure) {
                    // An exception becomes text here, and the switcher tells failure from success
                    // by whether that text is empty.
                    raw->FErrorText = failure.what();
                }
            },
            [raw, AJob, AFinished](TVelWorkerJob*) { AFinished(raw, AJob.Module, AJob.Generation, raw->FSnapshot, raw->FErrorText); });
        FJobs.push_back(std::move(job));
        raw->FWorker->Start(QThread::LowPriority);
        return raw;
    }

    IVelModuleJob* StartPimPreload(const TVelPimPreloadJob& AJob, TVelPimPreloadFinished AFinished) override
    {
        auto job = std::make_unique<TContextModuleJob>();
        TContextModuleJob* raw = job.get();
        raw->FWorker = std::make_unique<TVelWorkerJob>(FReceiver,
            [raw, AJob](TVelWorkerJob& AWorker) {
                // A stop that came before the body began saves opening the database.
                if (AWorker.Terminated()) {
                    raw->FReport = false;
                    return;
                }
                try {
                    auto context = OpenJobContext(AJob.DatabaseFile);
                    bool complete = ReadPimPreloadSnapshot(
                        ReadersOf(*context), AJob, [&AWorker] { return AWorker.Terminated(); }, raw->FSnapshot);
                    if (!complete)
                        raw->FReport = false;
                } catch (const std::exception& failure) {
                    raw->FErrorText = failure.what();
                }
                // Catches a stop during the last read, after which the snapshot reader no longer
                // tests, or one that coincided with a failure.
                if (AWorker.Terminated())
                    raw->FReport = false;
            },
            [raw, AJob, AFinished](TVelWorkerJob*) {
                // A preload told to stop reports nothing; the shutdown frees it.
                if (raw->FReport)
                    AFinished(raw, AJob.Generation, raw->FSnapshot, raw->FErrorText);
            });
        FJobs.push_back(std::move(job));
        raw->FWorker->Start(QThread::LowPriority);
        return raw;
    }

    // An unknown pointer is ignored. Otherwise the job's snapshot and error text die here, so a
    // caller holding references to them must take what it needs first.
    void Release(IVelModuleJob* AJob) override
    {
        auto found = std::find_if(FJobs.begin(), FJobs.end(), [AJob](const auto& A) { return A.get() == AJob; });
        if (found == FJobs.end())
            return;
        (*found)->FWorker->DropQueuedCalls();
        (*found)->FWorker->Wait();
        FJobs.erase(found);
    }

private:
    QObject* FReceiver;
    std::vector<std::unique_ptr<TContextModuleJob>> FJobs;
};

}

std::unique_ptr<IVelModuleJobRunner> MakeContextModuleJobRunner(QObject* AReceiver)
{
    return std::make_unique<TContextModuleJobRunner>(AReceiver);
}

}
