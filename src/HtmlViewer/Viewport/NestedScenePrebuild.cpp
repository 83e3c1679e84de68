#include "HtmlViewer/Viewport/NestedScenePrebuild.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/ContainerSink.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/WorkerPool.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>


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

namespace {

std::atomic<int64_t> WarmupTaken { 0 };
std::atomic<int64_t> WarmupBuilt { 0 };
std::atomic<int64_t> WarmupFailed { 0 };
std::atomic<int32_t> WarmupsRunning { 0 };
std::atomic<TNestedLayoutWarmupFault> WarmupFault { nullptr };

// Lays out the nested HTML of the container ABlock of a document laid out at AWidth, as
// the container's nested scene does at the first nesting level (BuildNestedHtmlScene,
// then BuildNestedHtmlSceneCached with the document's styles and width in the context);
// false when the scene pass asks no nested scene of the block.
bool LayOutContainerAsNestedScene(THtmlLayoutBlock ABlock, float AWidth, const std::string& AStyles,
    const std::string& AStylesDigest, THtmlDocumentMode ADocumentMode)
{
    // The pass's working copy and its request.
    ResolveBlockPercentPadding(ABlock, std::max(0.0f, AWidth));
    std::string nested;
    float width = 0;
    if (!NestedLeadingMarginRequest(ABlock, AWidth, nullptr, nested, width))
        return false;
    if (Velmora::Core::Trim(nested).empty())
        return false;
    // The nested build's text and width at depth 1.
    width = std::max(24.0f, width);
    const std::string html = NestedSceneLayoutText(nested, !AStyles.empty(), 1, width, ADocumentMode);
    if (const TNestedLayoutWarmupFault fault = WarmupFault.load())
        fault(html);
    BuildHtmlLayoutCachedWithDigests(html, Md5Hex(html), width, AWidth, AStyles, AStylesDigest);
    return true;
}

class TNestedLayoutWarmup final : public IHtmlLayoutContainerSink {
public:
    // What the preparation's thread and the helper share; the helper holds it too.
    struct TShared {
        const std::string* PreparedHtml = nullptr; // read until the warm-up is stopped
        float Width = 0;
        std::mutex Monitor;
        std::condition_variable Changed;
        std::deque<THtmlLayoutBlock> Queue;
        bool Posted = false;
        bool Stopping = false;
        bool Running = false;

        // The helper: builds the containers handed over until stopped. One that starts
        // after the warm-up was stopped (the pool was busy) returns at once.
        void Help()
        {
            {
                std::lock_guard lock(Monitor);
                if (Stopping)
                    return;
                Running = true;
                ++WarmupsRunning;
            }
            try {
                HelpRunning();
            } catch (...) {
                ++WarmupFailed;
            }
            std::lock_guard lock(Monitor);
            Stopping = true;
            Running = false;
            --WarmupsRunning;
            Changed.notify_all();
        }

        void HelpRunning()
        {
            // The viewport takes the same text from the prepared document when it loads it.
            const std::string styles = ExtractEmbeddedStyleElements(*PreparedHtml);
            const std::string stylesDigest = Md5Hex(styles);
            // And the mode of the document (its blocks are told their mode when the walk is done).
            const THtmlDocumentMode mode = LayoutDocumentMode(*PreparedHtml);
            std::unique_lock lock(Monitor);
            while (true) {
                Changed.wait(lock, [this] { return Stopping || !Queue.empty(); });
                if (Stopping)
                    return;
                THtmlLayoutBlock block = std::move(Queue.front());
                Queue.pop_front();
                ++WarmupTaken;
                lock.unlock();
                if (LayOutContainerAsNestedScene(std::move(block), Width, styles, stylesDigest, mode))
                    ++WarmupBuilt;
                lock.lock();
            }
        }
    };

    TNestedLayoutWarmup(float AWidth, const std::string& APreparedHtml)
        : FShared(std::make_shared<TShared>())
    {
        FShared->PreparedHtml = &APreparedHtml;
        FShared->Width = AWidth;
    }

    // Stops the helper and waits for the build under way.
    ~TNestedLayoutWarmup() override
    {
        std::unique_lock lock(FShared->Monitor);
        FShared->Stopping = true;
        FShared->Queue.clear();
        FShared->Changed.notify_all();
        FShared->Changed.wait(lock, [this] { return !FShared->Running; });
    }

    TNestedLayoutWarmup(const TNestedLayoutWarmup&) = delete;
    TNestedLayoutWarmup& operator=(const TNestedLayoutWarmup&) = delete;

    void ContainerAppended(const THtmlLayoutBlock& ABlock) override
    {
        THtmlLayoutBlock copy = ABlock;
        std::lock_guard lock(FShared->Monitor);
        if (FShared->Stopping)
            return;
        FShared->Queue.push_back(std::move(copy));
        if (!FShared->Posted) {
            FShared->Posted = true;
            PrebuildPool().Post([shared = FShared] { shared->Help(); });
        }
        FShared->Changed.notify_all();
    }

private:
    std::shared_ptr<TShared> FShared;
};

std::unique_ptr<IHtmlLayoutContainerSink> CreateNestedLayoutWarmup(float AWidth, const std::string& APreparedHtml)
{
    if (APreparedHtml.size() < NestedLayoutWarmupMinBytes || NestedScenePrebuildHelpers() <= 0)
        return nullptr;
    return std::make_unique<TNestedLayoutWarmup>(AWidth, APreparedHtml);
}

const bool WarmupRegistered = [] {
    SetLayoutContainerWarmupFactory(&CreateNestedLayoutWarmup);
    return true;
}();

}

TNestedLayoutWarmupCounters NestedLayoutWarmupCounters()
{
    (void)WarmupRegistered;
    return { WarmupTaken.load(), WarmupBuilt.load(), WarmupFailed.load() };
}

int32_t NestedLayoutWarmupsRunning() { return WarmupsRunning.load(); }

void SetNestedLayoutWarmupFault(TNestedLayoutWarmupFault AFault) { WarmupFault.store(AFault); }

}
