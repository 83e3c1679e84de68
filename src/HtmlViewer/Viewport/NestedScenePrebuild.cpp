#include "HtmlViewer/Viewport/NestedScenePrebuild.h"

#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/WorkerPool.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <sched.h>

namespace HtmlViewer {

namespace {

// How many containers the helpers may go ahead of the pass: enough to keep them busy,
// few enough that the nested-scene cache and its request map hold every scene until the
// pass takes it.
constexpr size_t LookaheadContainers = 32;

// The helper threads, started on first use and kept (their thread-local memos of styles
// and text stay warm from one document to the next); joined when the process ends.
TWorkerPool& PrebuildPool()
{
    static TWorkerPool pool(static_cast<unsigned>(NestedScenePrebuildHelpers()));
    return pool;
}

int32_t ProcessorsOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

enum TContainerState : uint8_t { cstOpen, cstTaken, cstDone };

}

// What the pass and its helpers share; the helpers hold it too, so it outlives neither.
struct TNestedScenePrebuild::TShared {
    const THtmlLayoutBlocks* Blocks = nullptr;
    float Width = 0;
    THtmlViewerViewport* Viewport = nullptr;
    THtmlSceneBuildContext Context;
    std::vector<int32_t> Containers; // block indexes, increasing
    std::mutex Monitor;
    std::condition_variable Changed;
    std::vector<TContainerState> States;
    size_t Next = 0; // the first container no one has taken
    size_t Limit = 0; // helpers take containers before this one
    bool Stopping = false;
    int32_t Running = 0; // helpers inside Help
    int32_t BuiltAhead = 0;

    // A helper: takes the next open container within the limit, builds its scene, until
    // there is none left or the pass stops it.
    // A helper that starts after the pass ended (the pool was busy) returns at once: the
    // blocks may be gone.
    void Help()
    {
        {
            std::lock_guard lock(Monitor);
            if (Stopping)
                return;
            ++Running;
        }
        HelpRunning();
        std::lock_guard lock(Monitor);
        --Running;
        Changed.notify_all();
    }

    void HelpRunning()
    {
        TSceneBuildContextScope scope;
        scope.Context() = Context;
        scope.Context().TextWidths = CreateTextWidthMemo();
        std::unique_lock lock(Monitor);
        while (true) {
            Changed.wait(lock, [this] { return Stopping || Next >= Containers.size() || Next < Limit; });
            if (Stopping || Next >= Containers.size())
                return;
            if (!BuildNext(lock))
                return;
        }
    }

    // Takes the next open container (the caller holds the lock and has made sure there is
    // one within the limit), builds its scene with the lock released, and marks it done;
    // false when the build failed (the helpers then take no more: the pass builds that
    // scene itself and meets what stopped it here).
    bool BuildNext(std::unique_lock<std::mutex>& ALock)
    {
        const size_t taken = Next++;
        States[taken] = cstTaken;
        ALock.unlock();
        bool built = false;
        bool failed = false;
        try {
            THtmlLayoutBlock block = (*Blocks)[static_cast<size_t>(Containers[taken])];
            ResolveBlockPercentPadding(block, std::max(0.0f, Width));
            std::string nested;
            float width = 0;
            if (NestedLeadingMarginRequest(block, Width, Viewport, nested, width)) {
                BuildNestedHtmlScene(nested, width, Viewport);
                built = true;
            }
        } catch (...) {
            failed = true;
        }
        ALock.lock();
        States[taken] = cstDone;
        BuiltAhead += built ? 1 : 0;
        if (failed)
            Stopping = true;
        Changed.notify_all();
        return !failed;
    }
};

int32_t NestedScenePrebuildHelpers()
{
    static const int32_t helpers = std::clamp(ProcessorsOfProcess() - 1, 0, 3);
    return helpers;
}

TNestedScenePrebuild::TNestedScenePrebuild(const THtmlLayoutBlocks& ABlocks, float AWidth, THtmlViewerViewport* AViewport)
    : FShared(std::make_shared<TShared>())
{
    TShared& shared = *FShared;
    for (size_t i = 0; i < ABlocks.size(); ++i)
        if (ABlocks[i].Kind == mlbContainer)
            shared.Containers.push_back(static_cast<int32_t>(i));
    const int32_t helpers = NestedScenePrebuildHelpers();
    if (helpers <= 0 || shared.Containers.size() < 2)
        return;
    shared.Blocks = &ABlocks;
    shared.Width = AWidth;
    shared.Viewport = AViewport;
    shared.Context = CurrentSceneBuildContext();
    shared.States.assign(shared.Containers.size(), cstOpen);
    shared.Limit = std::min(shared.Containers.size(), LookaheadContainers);
    FHelping = true;
    for (int32_t h = 0; h < std::min<int32_t>(helpers, static_cast<int32_t>(shared.Containers.size()) - 1); ++h)
        PrebuildPool().Post([shared = FShared] { shared->Help(); });
}

TNestedScenePrebuild::~TNestedScenePrebuild()
{
    if (!FHelping)
        return;
    std::unique_lock lock(FShared->Monitor);
    FShared->Stopping = true;
    FShared->Changed.notify_all();
    FShared->Changed.wait(lock, [this] { return FShared->Running == 0; });
}

void TNestedScenePrebuild::Reach(int32_t AIndex)
{
    if (!FHelping)
        return;
    TShared& shared = *FShared;
    const std::vector<int32_t>& containers = shared.Containers;
    while (FPosition < containers.size() && containers[FPosition] < AIndex)
        ++FPosition;
    std::unique_lock lock(shared.Monitor);
    // Containers the pass went past unreached are no one's.
    shared.Next = std::max(shared.Next, FPosition);
    shared.Limit = std::min(containers.size(), FPosition + LookaheadContainers);
    if (FPosition < containers.size() && containers[FPosition] == AIndex) {
        if (shared.Next == FPosition) {
            // No helper took it: the pass builds it, as it would without helpers.
            shared.States[FPosition] = cstDone;
            ++shared.Next;
            ++FKeptByPass;
        } else {
            // A helper builds it: until it is done the pass builds the next open one
            // ahead itself rather than wait.
            shared.Changed.notify_all();
            while (shared.States[FPosition] != cstDone) {
                if (!shared.Stopping && shared.Next < shared.Limit) {
                    shared.BuildNext(lock);
                } else {
                    shared.Changed.wait(lock, [&] {
                        return shared.States[FPosition] == cstDone || (!shared.Stopping && shared.Next < shared.Limit);
                    });
                }
            }
        }
    }
    shared.Changed.notify_all();
}

int32_t TNestedScenePrebuild::BuiltAhead() const
{
    std::lock_guard lock(FShared->Monitor);
    return FShared->BuiltAhead;
}

}
