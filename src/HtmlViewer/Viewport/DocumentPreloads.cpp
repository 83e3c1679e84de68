/*
 * Runs preload bodies on threads of their own and tracks the work objects in one process-wide
 * list. Starting a fetch first reaps those that have ended; cancelling just raises a flag that the
 * body can poll; stopping raises the flag, joins the thread and drops the entry. Where both locks
 * are held, the list's Monitor is taken before a work's JoinLock, and joins happen with Monitor
 * released, so waiting for a slow fetch does not block other users of the list.
 */
#include "HtmlViewer/Viewport/DocumentPreloads.h"

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Resources/ResourceLoader.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace HtmlViewer {

class TDocumentPreloadWork {
public:
    std::atomic<bool> Cancelled { false };
    std::atomic<bool> Finished { false };
    std::mutex JoinLock;
    std::thread Thread;

    // Joins the thread once; a thread never joins itself.
    void Join()
    {
        // Two callers may stop the same work at once; the second waits here and then finds the
        // thread no longer joinable.
        std::lock_guard guard(JoinLock);
        if (Thread.joinable() && Thread.get_id() != std::this_thread::get_id())
            Thread.join();
    }
};

namespace {

struct TPreloadRegistry {
    TPreloadRegistry()
    {
        // The statics a fetch uses exist before this list, so they are destroyed after it
        // has waited for the fetches.
        GetBrowserResourceLoader();
        GetPendingImageLoadCount();
    }
    ~TPreloadRegistry() { StopAll(); }

    void StopAll()
    {
        std::vector<std::shared_ptr<TDocumentPreloadWork>> works;
        {
            std::lock_guard guard(Monitor);
            // Emptying the list under the lock lets the joins run without it; otherwise a body
            // asking for the running count could not end.
            works.swap(List);
        }
        // All flags go up before the first join, so the fetches wind down side by side rather than
        // one after another.
        for (const auto& work : works)
            work->Cancelled = true;
        for (const auto& work : works)
            work->Join();
    }

    std::mutex Monitor;
    std::vector<std::shared_ptr<TDocumentPreloadWork>> List;
};

TPreloadRegistry& Registry()
{
    static TPreloadRegistry registry;
    return registry;
}

void Forget(const std::shared_ptr<TDocumentPreloadWork>& AWork)
{
    TPreloadRegistry& registry = Registry();
    std::lock_guard guard(registry.Monitor);
    // Does nothing when StopAll has already taken the entry.
    std::erase(registry.List, AWork);
}

// Joins the threads that have ended on their own (their owners let go of them).
void JoinFinished()
{
    std::vector<std::shared_ptr<TDocumentPreloadWork>> finished;
    {
        TPreloadRegistry& registry = Registry();
        std::lock_guard guard(registry.Monitor);
        for (auto it = registry.List.begin(); it != registry.List.end();) {
            if ((*it)->Finished.load()) {
                finished.push_back(*it);
                it = registry.List.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const auto& work : finished)
        work->Join();
}

}

std::shared_ptr<TDocumentPreloadWork> StartDocumentPreload(TDocumentPreloadBody ABody)
{
    JoinFinished();
    auto work = std::make_shared<TDocumentPreloadWork>();
    // The thread gets a raw pointer: if it held the last shared reference, it would destroy its
    // own std::thread while still joinable, which terminates the process.
    TDocumentPreloadWork* state = work.get();
    {
        TPreloadRegistry& registry = Registry();
        std::lock_guard guard(registry.Monitor);
        registry.List.push_back(work);
        // The thread is started under the monitor, so a stop of all fetches finds it with
        // its thread in place.
        std::lock_guard join(state->JoinLock);
        state->Thread = std::thread([state, body = std::move(ABody)] {
            try {
                body([state] { return state->Cancelled.load(); }, state);
            } catch (...) {
            }
            // Reached after a throw too, so JoinFinished can reap a failed fetch.
            state->Finished = true;
        });
    }
    return work;
}

void CancelDocumentPreload(const std::shared_ptr<TDocumentPreloadWork>& AWork)
{
    if (AWork)
        AWork->Cancelled = true;
}

void StopDocumentPreload(std::shared_ptr<TDocumentPreloadWork>& AWork)
{
    if (!AWork)
        return;
    AWork->Cancelled = true;
    AWork->Join();
    Forget(AWork);
    AWork.reset();
}

void StopDocumentPreloads() { Registry().StopAll(); }

int32_t GetRunningDocumentPreloadCount()
{
    TPreloadRegistry& registry = Registry();
    std::lock_guard guard(registry.Monitor);
    return static_cast<int32_t>(registry.List.size());
}

}
