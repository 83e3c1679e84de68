#include "HtmlViewer/Viewport/NestedScenePrebuild.h"

#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace HtmlViewer {

namespace {

// Containers per window: enough to share among the threads, few enough that the
// nested-scene cache and its request map hold every scene until the pass takes it.
constexpr int32_t WindowContainers = 24;

// The helper threads, started on first use and kept (their thread-local memos of styles
// and text stay warm from one window and one document to the next); joined when the
// process ends.
class TPrebuildPool {
public:
    static TPrebuildPool& Instance()
    {
        static TPrebuildPool pool;
        return pool;
    }

    std::future<void> Run(std::function<void()> ATask)
    {
        auto task = std::make_shared<std::packaged_task<void()>>(std::move(ATask));
        std::future<void> result = task->get_future();
        {
            std::lock_guard lock(FMutex);
            if (FWorkers.empty())
                for (int32_t i = 0; i < NestedScenePrebuildHelpers(); ++i)
                    FWorkers.emplace_back([this] { Work(); });
            FQueue.push_back([task] { (*task)(); });
        }
        FWake.notify_one();
        return result;
    }

    ~TPrebuildPool()
    {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
        }
        FWake.notify_all();
        for (auto& worker : FWorkers)
            worker.join();
    }

private:
    void Work()
    {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(FMutex);
                FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                task = std::move(FQueue.front());
                FQueue.pop_front();
            }
            task();
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FQueue;
    std::vector<std::thread> FWorkers;
    bool FStopping = false;
};

int32_t ProcessorsOfProcess()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
}

}

int32_t NestedScenePrebuildHelpers()
{
    static const int32_t helpers = std::clamp(ProcessorsOfProcess() - 1, 0, 3);
    return helpers;
}

TNestedScenePrebuild::TNestedScenePrebuild(const THtmlLayoutBlocks& ABlocks, float AWidth, THtmlViewerViewport* AViewport)
    : FBlocks(ABlocks)
    , FWidth(AWidth)
    , FViewport(AViewport)
    , FHelpers(NestedScenePrebuildHelpers())
{
    if (FHelpers > 0)
        FMemos = std::make_unique<std::shared_ptr<THtmlTextWidthMemo>[]>(static_cast<size_t>(FHelpers));
}

TNestedScenePrebuild::~TNestedScenePrebuild() = default;

void TNestedScenePrebuild::Reach(int32_t AIndex)
{
    if (FHelpers <= 0 || FStopped || AIndex < FNext)
        return;
    // 1. The window: the containers from AIndex on (the request itself is made by the
    //    thread that builds it).
    std::vector<int32_t> containers;
    const int32_t count = static_cast<int32_t>(FBlocks.size());
    int32_t at = AIndex;
    for (; at < count && static_cast<int32_t>(containers.size()) < WindowContainers; ++at)
        if (FBlocks[static_cast<size_t>(at)].Kind == mlbContainer)
            containers.push_back(at);
    FNext = at;
    if (containers.size() < 2)
        return;
    // 2. Every thread claims the next container of the window until none is left. A
    //    helper works in a copy of the caller's build context with its own text-width memo.
    const THtmlSceneBuildContext caller = CurrentSceneBuildContext();
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };
    std::atomic<int32_t> built { 0 };
    const auto work = [&] {
        while (!failed.load(std::memory_order_relaxed)) {
            const size_t claimed = next.fetch_add(1);
            if (claimed >= containers.size())
                return;
            try {
                THtmlLayoutBlock block = FBlocks[static_cast<size_t>(containers[claimed])];
                ResolveBlockPercentPadding(block, std::max(0.0f, FWidth));
                std::string nested;
                float width = 0;
                if (NestedLeadingMarginRequest(block, FWidth, FViewport, nested, width)) {
                    BuildNestedHtmlScene(nested, width, FViewport);
                    built.fetch_add(1, std::memory_order_relaxed);
                }
            } catch (...) {
                // The pass builds this scene itself and meets what stopped it here.
                failed = true;
            }
        }
    };
    std::vector<std::future<void>> helpers;
    const int32_t helperCount = std::min<int32_t>(FHelpers, static_cast<int32_t>(containers.size()) - 1);
    for (int32_t h = 0; h < helperCount; ++h) {
        std::shared_ptr<THtmlTextWidthMemo>& memo = FMemos[static_cast<size_t>(h)];
        if (!memo)
            memo = CreateTextWidthMemo();
        helpers.push_back(TPrebuildPool::Instance().Run([&caller, &memo, &work] {
            TSceneBuildContextScope scope;
            scope.Context() = caller;
            scope.Context().TextWidths = memo;
            work();
        }));
    }
    work();
    for (auto& helper : helpers)
        helper.wait();
    FBuiltAhead += built.load();
    if (failed.load())
        FStopped = true;
}

}
