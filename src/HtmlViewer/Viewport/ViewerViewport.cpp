#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/DocumentBackground.h"
#include "HtmlViewer/Viewport/DocumentImages.h"
#include "HtmlViewer/Viewport/LiveViewers.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <typeinfo>

namespace HtmlViewer {

namespace {

struct TLiveViewers {
    std::mutex Monitor;
    std::vector<THtmlViewerViewport*> List;
};

TLiveViewers& LiveViewerList()
{
    static TLiveViewers viewers;
    return viewers;
}

QTimer* MakeTimer(QObject* AOwner, int AInterval)
{
    auto* timer = new QTimer(AOwner);
    timer->setInterval(AInterval);
    timer->setSingleShot(true);
    return timer;
}

int64_t ElapsedMs(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

}

// ---------------------------------------------------------------------------------------
// Viewport

const THtmlViewerViewportState& ViewportState(const THtmlViewerViewport& AViewport) { return AViewport; }
THtmlViewerViewportState& ViewportState(THtmlViewerViewport& AViewport) { return AViewport; }
float ViewportDocumentWidth(const THtmlViewerViewport& AViewport) { return AViewport.GetDocumentViewportWidth(); }

THtmlViewerViewport::THtmlViewerViewport(QWidget* AOwner)
    : QScrollArea(AOwner)
{
    // 1. The scroll box: vertical scrolling only, padding 12 on every side.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(0, 0, 0, 0);
    setWidgetResizable(false);
    // 2. Image state.
    FAllowRemoteImages = false;
    FRemoteImageLoadTracker = std::make_unique<THtmlRemoteImageLoadTracker>();
    FDocumentBackgroundColor = DefaultDocumentBackgroundColor;
    // 3-4. Timers, all stopped.
    FResizeLayoutTimer = MakeTimer(this, 32);
    FImageLayoutRefreshTimer = MakeTimer(this, 48);
    connect(FImageLayoutRefreshTimer, &QTimer::timeout, this, [this] { ImageLayoutRefreshTimerTick(*this); });
    FDeferredExactRefineTimer = MakeTimer(this, 75);
    // 5-8. Lifecycle, selection, preloads and form state start empty (field defaults).
    // 9. Caret blink.
    FCaretBlinkTimer = MakeTimer(this, 530);
    FCaretBlinkTimer->setSingleShot(false);
    // 10. Canvas.
    EnsureCanvas();
    // 11. The select pop-up and its surface, closed.
    FSelectPopup = new QWidget(this, Qt::Popup);
    FSelectPopup->hide();
    FSelectPopupSurface = new THtmlViewerSelectPopupSurface(this, FSelectPopup);
    // 12. Live from now on.
    TLiveViewers& viewers = LiveViewerList();
    std::lock_guard lock(viewers.Monitor);
    viewers.List.push_back(this);
}

THtmlViewerViewport::~THtmlViewerViewport()
{
    FDestroying = true;
    // 1. Caret.
    FCaretBlinkTimer->stop();
    // 2. Image work.
    CancelImageWork();
    // 3. Warm-ups in flight become stale.
    ++FImageSceneWarmGeneration;
    // 4. Timers.
    FResizeLayoutPending = false;
    FResizeLayoutTimer->stop();
    FDeferredExactRefineTimer->stop();
    FImageLayoutRefreshTimer->stop();
    // 5. Pop-up.
    FSelectPopup->hide();
    // 6. Scene.
    FItems.clear();
    FLayoutKernel = {};
    ClearSceneModel(*this);
    // 7. No longer live.
    {
        TLiveViewers& viewers = LiveViewerList();
        std::lock_guard lock(viewers.Monitor);
        std::erase(viewers.List, this);
    }
    // 8. The tracker goes with its owner; Qt frees the child widgets and timers.
}

void THtmlViewerViewport::EnsureCanvas()
{
    if (FCanvas)
        return;
    FCanvas = new THtmlViewerCanvas(this, nullptr);
    FCanvas->setGeometry(0, 0, static_cast<int>(std::max(MinDocumentViewportWidth, GetDocumentViewportWidth())), 40);
    setWidget(FCanvas);
}

float THtmlViewerViewport::GetDocumentViewportWidth() const
{
    return std::max(MinDocumentViewportWidth, static_cast<float>(width()) - 2 * ViewportPadding);
}

float THtmlViewerViewport::GetCanvasContentHeight(float AHeight) const
{
    float result = std::max(1.0f, AHeight);
    if (FEditable)
        result = std::max(result, std::max(1.0f, static_cast<float>(height()) - 2 * ViewportPadding));
    return result;
}

void THtmlViewerViewport::SetEditable(bool AValue)
{
    if (FEditable == AValue)
        return;
    FEditable = AValue;
    if (AValue && FCanvas) {
        FCanvas->resize(FCanvas->width(), static_cast<int>(GetCanvasContentHeight(static_cast<float>(FCanvas->height()))));
        RepaintCanvas();
    }
}

bool THtmlViewerViewport::IsLiveViewer() const { return IsLiveViewer(this); }

bool THtmlViewerViewport::IsLiveViewer(const THtmlViewerViewport* AViewport)
{
    if (!AViewport)
        return false;
    TLiveViewers& viewers = LiveViewerList();
    std::lock_guard lock(viewers.Monitor);
    return std::find(viewers.List.begin(), viewers.List.end(), AViewport) != viewers.List.end();
}

std::vector<THtmlViewerViewport*> THtmlViewerViewport::LiveViewers()
{
    TLiveViewers& viewers = LiveViewerList();
    std::lock_guard lock(viewers.Monitor);
    std::vector<THtmlViewerViewport*> result;
    for (auto* viewer : viewers.List) {
        if (!viewer->FDestroying)
            result.push_back(viewer);
    }
    return result;
}

void THtmlViewerViewport::CancelImageWork()
{
    for (const auto& [key, flag] : FRemoteImageDemandKeys)
        ReleaseRemoteImageDemand(key);
    FRemoteImageDemandKeys.clear();
    if (FRemoteImageLoadTracker)
        FRemoteImageLoadTracker->Cancel();
}

void THtmlViewerViewport::RepaintCanvas()
{
    if (FCanvas && !FSuspendLiveCanvasRepaint)
        FCanvas->update();
}

void THtmlViewerViewport::LoadPreparedHtml(const std::string& AHtml, const THtmlLayoutBlocks& ABlocks)
{
    CancelImageWork();
    FResizeLayoutTimer->stop();
    FDeferredExactRefineTimer->stop();
    FImageLayoutRefreshTimer->stop();
    FSelection = {};
    FSelectionTokens.clear();
    FSelectionTokensValid = false;
    FSelectedObjectNodeId = 0;
    ResetImageEditState(*this);
    verticalScrollBar()->setValue(0);
    FHtml = AHtml;
    FBlocks = ABlocks;
    const auto backgroundStarted = std::chrono::steady_clock::now();
    FDocumentBackgroundColor = TryExtractDocumentBackgroundColor(AHtml);
    FLastBackgroundScanMs = ElapsedMs(backgroundStarted);
    FEmbeddedStylesText = ExtractEmbeddedStyleElements(AHtml);
    FEditableSceneDetached = false;
    FEditableTextCachedNodeId = 0;
    FEditableTextCachedBlockIndex = -1;
    FEditableTextCachedCellIndex = -1;
    FEditableTextCachedRunIndex = -1;
    ++FDocumentGeneration;
    ++FImageSceneWarmGeneration;
    FPendingImageLayoutRefresh = false;
    FDocumentLifecyclePhase = hdlpDomReady;
    FDocumentDirtyFlags = static_cast<THtmlDocumentDirtyFlags>((1u << hddfStyle) | (1u << hddfLayout)
        | (1u << hddfPrePaint) | (1u << hddfPaint));
    BuildSceneForViewport(*this, false);
    FDocumentLifecyclePhase = hdlpComplete;
    FDocumentDirtyFlags = 0;
    if (FAllowRemoteImages)
        RequestDocumentImages(*this);
}

void THtmlViewerViewport::resizeEvent(QResizeEvent* AEvent)
{
    QScrollArea::resizeEvent(AEvent);
    if (FSuppressResizeRebuild || !FCanvas)
        return;
    if (FShowDocumentSkeleton) {
        FCanvas->resize(static_cast<int>(std::max(1.0f, GetDocumentViewportWidth())), std::max(480, FCanvas->height()));
        RepaintCanvas();
        return;
    }
    if (FEditable)
        FCanvas->resize(FCanvas->width(), static_cast<int>(GetCanvasContentHeight(static_cast<float>(FCanvas->height()))));
}

// ---------------------------------------------------------------------------------------
// Scene build

void BuildSceneForViewport(THtmlViewerViewport& AViewport, bool AFast)
{
    if (AViewport.FBuildSceneBusy) {
        AViewport.FBuildScenePending = true;
        return;
    }
    do {
        AViewport.FBuildScenePending = false;
        if (!AFast)
            AViewport.FLoadingText.clear();
        AViewport.FBuildSceneBusy = true;
        AViewport.EnsureCanvas();
        AViewport.FSelectionTokensValid = false;
        AViewport.FSelectionTokens.clear();
        const float width = AViewport.GetDocumentViewportWidth();
        try {
            float contentHeight = 0;
            if (width <= 1) {
                AViewport.FLayoutKernel = {};
                AViewport.FItems.clear();
            } else {
                // The fast pass needs the deferred first paint, which this build does not offer.
                AViewport.FFastLayoutPassActive = false;
                int64_t generation = 0;
                const auto snapshot = SnapshotImageNaturalSizes(
                    AViewport.FDocumentPreloadHints, AViewport.FAllowRemoteImages, generation);
                AViewport.FActiveBuildImageGeneration = generation;
                const std::string key = BuildSceneCacheKey(
                    AViewport.FHtml, width, AViewport.FAllowRemoteImages, generation, AViewport.FFastLayoutPassActive);
                AViewport.FLastSceneKey = key;
                TSceneBuildContextScope scope;
                THtmlSceneBuildContext& context = scope.Context();
                context.NaturalSizeSnapshot = snapshot;
                context.BuildImageGeneration = generation;
                context.HasBuildImageGeneration = true;
                // After an editable update the blocks no longer come from FHtml (typing
                // leaves it behind), so the scene of FHtml's key is not theirs: such a
                // scene is neither taken from nor stored in the cache.
                const bool detached = AViewport.FEditableSceneDetached;
                if (const THtmlSharedSceneEntry hit = detached ? nullptr : LookupDocumentScene(key)) {
                    // The viewport edits its own copies; the cached entry stays as stored.
                    AViewport.FLayoutKernel = hit->LayoutKernel;
                    AViewport.FItems = hit->Items;
                    contentHeight = hit->Height;
                    WriteComponentLog(MailHtmlLogChannel,
                        "scene-cache hit key=" + key.substr(0, 18) + " items=" + std::to_string(hit->Items.size()));
                } else {
                    context.ActiveViewport = &AViewport;
                    context.EmbeddedStylesText = AViewport.FEmbeddedStylesText;
                    context.CssViewportWidth = width;
                    const auto started = std::chrono::steady_clock::now();
                    auto entry = std::make_shared<THtmlSceneCacheEntry>();
                    entry->LayoutKernel = BuildLayoutKernel(AViewport.FBlocks, width);
                    AViewport.FLastSceneKernelMs = ElapsedMs(started);
                    const auto itemsStarted = std::chrono::steady_clock::now();
                    entry->Height
                        = BuildSceneItems(AViewport.FBlocks, width, true, &AViewport, entry->LayoutKernel, entry->Items);
                    AViewport.FLastSceneItemsMs = ElapsedMs(itemsStarted);
                    for (const auto& item : entry->Items)
                        entry->ItemVisualBounds.push_back(item.Rect);
                    AViewport.FLayoutKernel = entry->LayoutKernel;
                    AViewport.FItems = entry->Items;
                    contentHeight = entry->Height;
                    if (!detached)
                        StoreDocumentScene(key, entry);
                    WriteComponentLog(MailHtmlLogChannel,
                        "scene-cache miss key=" + key.substr(0, 18) + " items=" + std::to_string(entry->Items.size())
                            + " render_ms=" + std::to_string(ElapsedMs(started)));
                }
                // The viewport keeps its items in paint order; the cached entry stays as built.
                SortItemsIntoPaintOrder(AViewport.FItems);
                contentHeight = ExtendContentHeightToItems(contentHeight, AViewport.FItems, &AViewport, 0);
            }
            // The scene model and paint layers of the new items.
            const auto layersStarted = std::chrono::steady_clock::now();
            BuildPaintLayers(AViewport, false);
            AViewport.FLastBuildPaintLayersMs = ElapsedMs(layersStarted);
            AViewport.FLastBuiltImageGeneration = AViewport.FActiveBuildImageGeneration;
            AViewport.FPendingImageLayoutRefresh = false;
            AViewport.FSceneUsesDeferredContentPlaceholders = AViewport.FFastLayoutPassActive;
            const float height = AViewport.GetCanvasContentHeight(width <= 1 ? 80 : contentHeight);
            AViewport.Canvas()->resize(static_cast<int>(width <= 1 ? 1 : width), static_cast<int>(std::ceil(height)));
        } catch (const Velmora::Core::Exception& error) {
            WriteComponentLog(MailHtmlLogChannel,
                std::string("BuildScene exception: ") + typeid(error).name() + ": " + error.what());
            AViewport.FLoadingText = "HTML konnte nicht dargestellt werden.";
            AViewport.FItems.clear();
            AViewport.FLayoutKernel = {};
            ClearSceneModel(AViewport);
            AViewport.FDocumentPreloadHints.clear();
            ResetDocumentLifecycle(AViewport);
            AViewport.Canvas()->resize(AViewport.Canvas()->width(), static_cast<int>(AViewport.GetCanvasContentHeight(80)));
        }
        AViewport.FBuildSceneBusy = false;
        AViewport.FFastLayoutPassActive = false;
        AViewport.RepaintCanvas();
    } while (AViewport.FBuildScenePending);
}

}
