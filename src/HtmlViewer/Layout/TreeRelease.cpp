#include "HtmlViewer/Layout/TreeRelease.h"

#include <condition_variable>
#include <mutex>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/WorkerPool.h"

namespace HtmlViewer {

namespace {

    struct TReleaseState {
        std::mutex Monitor;
        std::condition_variable Idle;
        int Waiting = 0;
        int64_t Handed = 0;
    };

    TReleaseState& ReleaseState()
    {
        static TReleaseState state;
        return state;
    }

    // Declared after the state it reports to, so that at exit it is joined (and frees
    // what is still queued) before the state goes.
    TWorkerPool& ReleasePool()
    {
        ReleaseState();
        static TWorkerPool pool(1);
        return pool;
    }

    bool MayRunOnSeveralProcessors()
    {
        static const bool several = ProcessorsOfProcess() > 1;
        return several;
    }

    bool StandsInAnIndex(const THtmlNode* ARoot)
    {
        // Parses enter every node of a tree in the same index or none, so the root tells.
        return ARoot->Index != nullptr;
    }

}

void ReleaseTreeAside(std::unique_ptr<THtmlNode> ATree)
{
    if (!ATree || !MayRunOnSeveralProcessors() || StandsInAnIndex(ATree.get()))
        return;
    TReleaseState& state = ReleaseState();
    {
        std::lock_guard lock(state.Monitor);
        if (state.Waiting >= MaxTreesAwaitingRelease)
            return; // ATree goes here: the release thread is behind
        ++state.Waiting;
        ++state.Handed;
    }
    // A std::function must be copyable, so the tree travels as a shared pointer.
    std::shared_ptr<THtmlNode> tree(std::move(ATree));
    ReleasePool().Post([tree = std::move(tree)]() mutable {
        tree.reset();
        TReleaseState& done = ReleaseState();
        std::lock_guard lock(done.Monitor);
        if (--done.Waiting == 0)
            done.Idle.notify_all();
    });
}

TTreeReleaseCounts TreeReleaseCounts()
{
    TReleaseState& state = ReleaseState();
    std::lock_guard lock(state.Monitor);
    return { state.Handed, state.Waiting };
}

void WaitForTreeReleases()
{
    TReleaseState& state = ReleaseState();
    std::unique_lock lock(state.Monitor);
    state.Idle.wait(lock, [&] { return state.Waiting == 0; });
}

}
