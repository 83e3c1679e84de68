#include "UI/Views/DeferredRelease.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "Core/HeapPolicy.h"

namespace Velmora::UI {

namespace {

// One thread, started on first use and joined at exit after it has drained its queue.
class TReleaseThread {
public:
    ~TReleaseThread()
    {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        if (FThread.joinable())
            FThread.join();
    }

    void Post(std::function<void()> AWork)
    {
        {
            std::lock_guard lock(FMutex);
            if (!FThread.joinable())
                FThread = std::thread([this] { Run(); });
            FQueue.push_back(std::move(AWork));
        }
        FWake.notify_one();
    }

    void Wait()
    {
        std::unique_lock lock(FMutex);
        FIdle.wait(lock, [this] { return FQueue.empty() && !FBusy; });
    }

private:
    void Run()
    {
        // Freeing is background work: woken by the user-interface thread, this thread must
        // not take that thread's processor away in the middle of its update (the scheduler
        // often wakes a thread on the processor of the thread that woke it). A batch thread
        // never preempts on wake-up; it runs on another processor or at the next tick.
        sched_param parameters {};
        parameters.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_BATCH, &parameters);
        std::unique_lock lock(FMutex);
        for (;;) {
            FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
            if (FQueue.empty()) {
                if (FStopping)
                    return;
                continue;
            }
            std::function<void()> work = std::move(FQueue.front());
            FQueue.pop_front();
            FBusy = true;
            lock.unlock();
            work();
            work = nullptr;
            // Under the C library's allocator the blocks just freed sit in its fast lists
            // until they are merged; the next large allocation of any thread would merge
            // them all. Merging them here keeps that work off the user-interface thread.
            // jemalloc has no such lists.
            lock.lock();
            if (FQueue.empty() && !Core::ProgramAllocatorIsJemalloc()) {
                lock.unlock();
                malloc_trim(0);
                lock.lock();
            }
            FBusy = false;
            if (FQueue.empty())
                FIdle.notify_all();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<std::function<void()>> FQueue;
    bool FBusy = false;
    bool FStopping = false;
    std::thread FThread;
};

TReleaseThread& ReleaseThread()
{
    static TReleaseThread thread;
    return thread;
}

}

void RunReleaseInBackground(std::function<void()> AWork) { ReleaseThread().Post(std::move(AWork)); }

void WaitForBackgroundReleases() { ReleaseThread().Wait(); }

}
