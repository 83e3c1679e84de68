// The scene build of a viewport: the kernel and the paint items of the displayed
// document at the document viewport width, taken from the process-wide document scene
// cache when a scene of the same HTML, width, remote-image setting, image generation and
// pass kind is there, built and stored otherwise.
//
// A build asked for while one runs only marks a further pass; the running build then
// makes exactly one more. A fast pass (only on the road of a deferred first paint)
// estimates nested HTML and marks the scene as showing placeholders; the exact pass that
// follows replaces it. A build that fails shows the failure text instead of the mail and
// leaves the lifecycle idle; the cache never sees the failed pass.

#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/SpareCapacity.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <typeinfo>

namespace HtmlViewer {

namespace {

inline constexpr float SceneBottomMargin = 8;
// Prepared texts at least this long have the memory their layout freed handed back to the
// system before the scene items are laid out and before the scene model is built (see
// BuildScene).
inline constexpr size_t ReturnFreedMemoryMinHtmlBytes = size_t(1) << 20;
inline constexpr const char* SceneFailureText = "HTML konnte nicht dargestellt werden.";

// Hands the pages of memory freed so far back to the system: the C library's allocator
// keeps them in its arenas, and jemalloc (which the program links, see the top
// CMakeLists.txt) keeps them for seconds before it purges them itself, long after a long
// mail's scene is built. Its control entry is looked up, not linked: a program that
// allocates through the C library alone has none. "arena.4096" names all its arenas.
void ReturnFreedMemory()
{
    using TMallctl = int (*)(const char*, void*, size_t*, void*, size_t);
    static const auto mallctl = reinterpret_cast<TMallctl>(dlsym(RTLD_DEFAULT, "mallctl"));
    malloc_trim(0);
    if (mallctl != nullptr)
        mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
}

std::mutex ProbeMonitor;
TViewportSceneBuildProbe& Probe()
{
    static TViewportSceneBuildProbe probe;
    return probe;
}

void RunProbe(THtmlViewerViewport& AViewport)
{
    TViewportSceneBuildProbe probe;
    {
        std::lock_guard lock(ProbeMonitor);
        probe = Probe();
    }
    if (probe)
        probe(AViewport);
}

// The item list of an editor emptied into memory with that room: a longer list's memory
// goes (the build would trim it to the items' size).
void MakeRoomForEditableItems(std::vector<THtmlPaintItem>& AItems, size_t ACount)
{
    ReleaseStorage(AItems);
    AItems.reserve(EditableItemCapacity(ACount));
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

std::string FormatFloat(float AValue)
{
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(AValue));
    return buffer;
}

}

void SetViewportSceneBuildProbe(TViewportSceneBuildProbe AProbe)
{
    std::lock_guard lock(ProbeMonitor);
    Probe() = std::move(AProbe);
}

void BuildSceneForViewport(THtmlViewerViewport& AViewport, bool AFast) { AViewport.BuildScene(AFast); }

void THtmlViewerViewport::RebuildLayoutKernel(float AWidth)
{
    // The old kernel goes before the new one is built: a long mail's are tens of megabytes
    // each.
    FLayoutKernel = {};
    if (!FBlocks.empty()) {
        BuildLayoutKernel(FLayoutKernel, FBlocks, AWidth);
        FLayoutKernel.BlocksRevision = FBlocks.Revision();
    }
}

void THtmlViewerViewport::SizeCanvas(float AWidth, float AHeight)
{
    EnsureCanvas();
    const float height = GetCanvasContentHeight(AHeight);
    // Content wider than the document (a table of fixed width) widens the canvas, and the
    // horizontal scroll bar shows; otherwise the canvas has the document's width and
    // there is nothing to scroll sideways.
    const float width = SceneContentWidth(FItems, AWidth);
    const bool wide = width > AWidth + 0.5f;
    FCanvas->resize(static_cast<int>(std::ceil(std::max(1.0f, wide ? width : AWidth))), static_cast<int>(std::ceil(height)));
    const Qt::ScrollBarPolicy policy = wide ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (horizontalScrollBarPolicy() != policy)
        setHorizontalScrollBarPolicy(policy);
}

void THtmlViewerViewport::BuildScene(bool AAllowFast)
{
    // 1. Re-entry only asks for one more pass.
    if (FBuildSceneBusy) {
        FBuildScenePending = true;
        return;
    }
    // 2.
    if (!AAllowFast)
        FLoadingText.clear();
    // 3. Busy until the end, whatever happens.
    FBuildSceneBusy = true;
    struct TBusyReset {
        THtmlViewerViewport& Viewport;
        ~TBusyReset()
        {
            Viewport.FFastLayoutPassActive = false;
            Viewport.FBuildSceneBusy = false;
        }
    } busyReset { *this };
    EnsureCanvas();
    // 4. Passes.
    do {
        FBuildScenePending = false;
        InvalidateSelectionTokens();
        FKeptItemVisualBounds.clear();
        const float width = GetDocumentViewportWidth();
        FSceneWidth = width;
        const bool fast = AAllowFast && ShouldUseFastLayoutPass(FHtml, FBlocks);
        FFastLayoutPassActive = fast;
        // The scope puts the thread's previous context (natural-size snapshot, style text,
        // building viewport) back on every way out of the pass.
        TSceneBuildContextScope scope;
        THtmlSceneBuildContext& context = scope.Context();
        try {
            int64_t generation = 0;
            context.NaturalSizeSnapshot = SnapshotImageNaturalSizes(FDocumentPreloadHints, FAllowRemoteImages, generation);
            context.BuildImageGeneration = generation;
            context.HasBuildImageGeneration = true;
            FActiveBuildImageGeneration = generation;
            const std::string key = BuildSceneCacheKey(FHtml, width, FAllowRemoteImages, generation, fast, FDocumentMode);
            FLastSceneKey = key;
            float height = 0;
            // After an editable update the blocks no longer come from FHtml (typing leaves it
            // behind), so the scene of FHtml's key is not theirs: such a scene is neither
            // taken from nor stored in the cache.
            const bool detached = FEditableSceneDetached;
            if (THtmlSharedSceneEntry hit = detached ? nullptr : LookupDocumentScene(key)) {
                height = hit->Height;
                if (!fast)
                    height = ExtendContentHeightToItems(height, hit->Items, this, SceneBottomMargin);
                // The viewport works on its own copies; the stored entry stays as built. An
                // entry the cache handed over (one too large to keep) has no other holder
                // and was made writable: its scene is moved, not copied.
                if (FPreparedSceneModel && FPreparedSceneModelKey == key && FPreparedSceneModel->FEditable == FEditable
                    && FPreparedSceneModel->FItems.size() == hit->Items.size()) {
                    // A scene model built apart for this scene brings its own copies of the
                    // entry's items (in paint order, with an editor's room) and kernel. An
                    // entry no one else holds goes with the model's rest to the releasing
                    // thread once the model is taken.
                    FLayoutKernel = std::move(FPreparedSceneModel->FLayoutKernel);
                    FItems = std::move(FPreparedSceneModel->FItems);
                    if (FEditable)
                        FItems.reserve(EditableItemCapacity(FItems.size()));
                    if (hit.use_count() == 1 && !HasDocumentScene(key)) {
                        auto& owned = const_cast<THtmlSceneCacheEntry&>(*hit);
                        FPreparedSceneModel->FItems = std::move(owned.Items);
                        FPreparedSceneModel->FLayoutKernel = std::move(owned.LayoutKernel);
                    }
                } else if (hit.use_count() == 1 && !HasDocumentScene(key)) {
                    auto& owned = const_cast<THtmlSceneCacheEntry&>(*hit);
                    FLayoutKernel = std::move(owned.LayoutKernel);
                    FItems = std::move(owned.Items);
                    if (FEditable)
                        FItems.reserve(EditableItemCapacity(FItems.size()));
                } else {
                    FLayoutKernel = hit->LayoutKernel;
                    // A copy into memory with room (the assignment keeps memory that fits).
                    if (FEditable)
                        MakeRoomForEditableItems(FItems, hit->Items.size());
                    FItems = hit->Items;
                }
                // The kernel vouches for the blocks of the viewer that laid the scene out (by
                // their array's revision): this viewer's own when it laid it out from the
                // blocks it holds. Where this viewer's blocks are those by content, the
                // blocks of the key's HTML laid out at the same width, it vouches for them
                // instead, and the first edit takes over what it found for the blocks the
                // edit leaves alone; otherwise it vouches for none, and that edit places
                // every block.
                const float blocksWidth = LoadedBlocksLayoutWidth();
                if (FLayoutKernel.BlocksRevision != FBlocks.Revision())
                    FLayoutKernel.BlocksRevision = blocksWidth > 0 && hit->BlocksLayoutWidth == blocksWidth
                            && CachedKernelDescribesBlocks(FLayoutKernel, FBlocks)
                        ? FBlocks.Revision()
                        : 0;
                FFastSceneExactBlocks = hit->FastPassExactBlocks;
                FFastSceneExactBottom = hit->FastPassExactBottom;
                SizeCanvas(width, height);
                WriteComponentLog(MailHtmlLogChannel,
                    "scene-cache hit key=" + key.substr(0, 18) + " items=" + std::to_string(FItems.size()));
            } else {
                context.EmbeddedStylesText = FEmbeddedStylesText;
                context.ActiveViewport = this;
                context.CssViewportWidth = width;
                const auto started = std::chrono::steady_clock::now();
                WriteComponentLog(MailHtmlLogChannel,
                    "scene-build kernel start width=" + FormatFloat(width) + " blocks=" + std::to_string(FBlocks.size())
                        + " fast=" + (AAllowFast ? "True" : "False"));
                const auto kernelStarted = std::chrono::steady_clock::now();
                RebuildLayoutKernel(width);
                FLastSceneKernelMs = ElapsedMs(kernelStarted);
                WriteComponentLog(MailHtmlLogChannel,
                    "scene-build kernel done fragments=" + std::to_string(FLayoutKernel.Fragments.size()));
                WriteComponentLog(MailHtmlLogChannel, "scene-build items start");
                const auto itemsStarted = std::chrono::steady_clock::now();
                FItems.clear();
                // The box tree's build freed the records of the DOM walk; the items' line
                // tokens would otherwise come on top of those pages. An editor's old list
                // goes back with them; its new one has room for its edits.
                if (FEditable)
                    ReleaseStorage(FItems);
                if (FHtml.size() >= ReturnFreedMemoryMinHtmlBytes)
                    ReturnFreedMemory();
                if (FEditable)
                    FItems.reserve(EditableItemCapacity(FBlocks.size()));
                height = BuildSceneItems(FBlocks, width, true, this, FLayoutKernel, FItems);
                if (!fast) {
                    FFastSceneExactBlocks = static_cast<int32_t>(FBlocks.size());
                    FFastSceneExactBottom = height;
                }
                RunProbe(*this);
                // The items of a long mail's huge blocks were laid out from paragraph
                // records of hundreds of megabytes in small pieces, all freed by now; the
                // allocator keeps such pages, and the scene model's fragment list that
                // comes next is mapped afresh. Handing the free pages back first keeps
                // them from adding to the peak (a few milliseconds for a long mail).
                if (FHtml.size() >= ReturnFreedMemoryMinHtmlBytes)
                    ReturnFreedMemory();
                FLastSceneItemsMs = ElapsedMs(itemsStarted);
                WriteComponentLog(MailHtmlLogChannel,
                    "scene-build items done items=" + std::to_string(FItems.size()) + " height=" + FormatFloat(height));
                const int64_t renderMs = ElapsedMs(started);
                height = fast ? height : ExtendContentHeightToItems(height, FItems, this, SceneBottomMargin);
                // Stores only when absent, and keeps the cache at its bounds; a scene the
                // cache would refuse is not copied for it (a long mail's scene is hundreds
                // of megabytes).
                if (!detached && !HasDocumentScene(key)
                    && DocumentSceneBytes(FItems, FLayoutKernel) <= MaxDocumentSceneCacheBytes) {
                    auto entry = std::make_shared<THtmlSceneCacheEntry>();
                    entry->Items = FItems;
                    entry->LayoutKernel = FLayoutKernel;
                    entry->Height = height;
                    entry->FastPassExactBlocks = FFastSceneExactBlocks;
                    entry->FastPassExactBottom = FFastSceneExactBottom;
                    entry->BlocksLayoutWidth = LoadedBlocksLayoutWidth();
                    StoreDocumentScene(key, std::move(entry));
                }
                SizeCanvas(width, height);
                WriteComponentLog(MailHtmlLogChannel,
                    "scene-cache miss key=" + key.substr(0, 18) + " items=" + std::to_string(FItems.size())
                        + " render_ms=" + std::to_string(renderMs));
            }
            FLastBuiltImageGeneration = generation;
            FPendingImageLayoutRefresh = false;
            FSceneUsesDeferredContentPlaceholders = fast;
        } catch (const Velmora::Core::Exception& error) {
            ReportSceneFailure("BuildScene", error);
        }
        FFastLayoutPassActive = false;
    } while (FBuildScenePending && !FDestroying);
}

void THtmlViewerViewport::ReportSceneFailure(const std::string& AContext, const std::exception& AError)
{
    // 1.
    WriteComponentLog(MailHtmlLogChannel,
        AContext + " exception: " + typeid(AError).name() + ": " + AError.what());
    // 2-4.
    FLoadingText = SceneFailureText;
    InvalidateSelectionTokens();
    FItems.clear();
    FLayoutKernel = {};
    ClearPaintStructures();
    FSceneUsesDeferredContentPlaceholders = false;
    FPendingImageLayoutRefresh = false;
    // 5. No further phase runs for the failed document.
    ResetDocumentLifecycle();
    // 6.
    FDocumentPreloadHints.clear();
    // 7-8.
    SizeCanvas(GetDocumentViewportWidth(), 80);
    RepaintCanvas();
}

void THtmlViewerViewport::ApplyPendingImageLayoutRefresh()
{
    // 1.
    if (FShowDocumentSkeleton || FHtml.empty() || FBuildSceneBusy || !FPendingImageLayoutRefresh)
        return;
    // 2.
    AddDocumentDirtyFlags(DocumentRelayoutFlags);
    // 3. A capture paints what it asked for now; otherwise the scene is built off the
    // main thread and the lifecycle run afterwards finds it in the cache.
    if (FCaptureSnapshotMode)
        RunDocumentLifecycle(false);
    else
        StartImageSceneWarm();
}

}
