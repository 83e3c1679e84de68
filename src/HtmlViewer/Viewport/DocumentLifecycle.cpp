// What a viewport shows and how a document reaches the screen: loading a prepared
// document (at once, or as a deferred first paint for heavy mail), the loading text, the
// skeleton, clearing, the remote-image switch, capture and batch modes, the phase driver
// of the document lifecycle, the background preloads of a document's hints, and the
// scene warm-up after images arrived.
//
// Every change of what is shown raises the document generation; deferred work (refines,
// preload completions, warm-up results) remembers the generation it was started for and
// drops itself when that has moved on.
//
// Remote content: the preloads fetch nothing without the user's consent for remote
// content, whatever kind the hint is (a stylesheet or a font reaches a tracker as surely
// as an image), and never read local files for a document.

#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Resources/ResourceLoader.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/BackgroundRelease.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/DocumentBackground.h"
#include "HtmlViewer/Viewport/DocumentImages.h"
#include "HtmlViewer/Viewport/DocumentPreloads.h"
#include "HtmlViewer/Viewport/LayerPainting.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/PartialLayout.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <typeinfo>

namespace HtmlViewer {

namespace {

using TClock = std::chrono::steady_clock;

inline constexpr const char* DeferredLoadingText = "Nachricht wird dargestellt ...";
inline constexpr size_t HeavyDocumentLength = 4096;
// The main thread's time for one idle slice of far layer bitmaps: short enough that input
// between slices is answered at once.
inline constexpr double FarLayerRefreshSliceMs = 8;
inline constexpr THtmlDocumentDirtyFlags LoadDirtyFlags
    = (1u << hddfStyle) | (1u << hddfLayout) | (1u << hddfPrePaint) | (1u << hddfPaint);

bool HasFlag(THtmlDocumentDirtyFlags AFlags, THtmlDocumentDirtyFlag AFlag) { return (AFlags & (1u << AFlag)) != 0; }

int64_t ElapsedMs(TClock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - AStart).count();
}

bool IsBlankLifecycleText(std::string_view AText) { return Velmora::Core::Trim(AText).empty(); }

std::string Cut180(std::string_view AText) { return std::string(Velmora::Core::LeftCodePoints(AText, 180)); }

// Sets a flag for the life of the scope; cleared on every way out.
class TFlagScope {
public:
    explicit TFlagScope(bool& AFlag)
        : FFlag(AFlag)
    {
        FFlag = true;
    }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

// Runs AFunction on the main thread on a later turn of its queue; dropped when AContext
// is gone by then.
template <typename F> void PostToMainThread(QObject* AContext, F&& AFunction)
{
    QMetaObject::invokeMethod(AContext, std::forward<F>(AFunction), Qt::QueuedConnection);
}

}

// The scene warm-up thread of one viewport and what it works on: copies only (the blocks
// shared, which an edit of the viewport's copies first), so the thread never touches the
// viewport.
struct THtmlViewerViewport::TImageSceneWarm {
    THtmlSharedText Html;
    THtmlLayoutBlockArray Blocks;
    // The width the blocks were laid out at from Html (LoadedBlocksLayoutWidth), or 0.
    float BlocksLayoutWidth = 0;
    std::vector<THtmlBrowserPreloadHint> Hints;
    float Width = 0;
    bool AllowRemoteImages = false;
    int32_t WarmGeneration = 0;
    int32_t DocumentGeneration = 0;
    TSceneWarmPurpose Purpose = TSceneWarmPurpose::Images;
    std::atomic<bool> Cancelled { false };
    std::thread Thread;
};

// ---------------------------------------------------------------------------------------
// Lifecycle state

// The lifecycle bookkeeping, the scene model and paint layers, and the document's image
// walk live in their own units; the viewport's operations forward to them.
void THtmlViewerViewport::SetDocumentLifecyclePhase(THtmlDocumentLifecyclePhase APhase)
{
    HtmlViewer::SetDocumentLifecyclePhase(*this, APhase);
}

void THtmlViewerViewport::AddDocumentDirtyFlags(THtmlDocumentDirtyFlags AFlags)
{
    HtmlViewer::AddDocumentDirtyFlags(*this, AFlags);
}

void THtmlViewerViewport::ResetDocumentLifecycle() { HtmlViewer::ResetDocumentLifecycle(*this); }

void THtmlViewerViewport::SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints)
{
    HtmlViewer::SetDocumentPreloadHints(*this, AHints);
}

void THtmlViewerViewport::ClearPaintStructures() { ClearSceneModel(*this); }

void THtmlViewerViewport::BuildPaintLayers(bool AStructuralFragment)
{
    HtmlViewer::BuildPaintLayers(*this, AStructuralFragment);
}

void THtmlViewerViewport::StopRemoteImageLoads() { CancelImageWork(); }

// Remote images only with consent; each remote key requested counts for an active "load
// remote images" request.
void THtmlViewerViewport::RequestDocumentImages()
{
    if (FCaptureSnapshotMode)
        return;
    HtmlViewer::RequestDocumentImages(*this);
}

void THtmlViewerViewport::DoRemoteImagesLoadComplete(bool ASucceeded)
{
    if (FOnRemoteImagesLoadComplete)
        FOnRemoteImagesLoadComplete(this, ASucceeded);
}

void THtmlViewerViewport::SetPadding(float ALeft, float ATop, float ARight, float ABottom)
{
    FPaddingLeft = std::max(0.0f, ALeft);
    FPaddingTop = std::max(0.0f, ATop);
    FPaddingRight = std::max(0.0f, ARight);
    FPaddingBottom = std::max(0.0f, ABottom);
    setViewportMargins(static_cast<int>(FPaddingLeft), static_cast<int>(FPaddingTop), static_cast<int>(FPaddingRight),
        static_cast<int>(FPaddingBottom));
}

// ---------------------------------------------------------------------------------------
// Resets shared by the loads

void THtmlViewerViewport::CommonDocumentReset(bool AKeepSkeleton)
{
    // 1. This viewport's remote demands and its tracker.
    StopRemoteImageLoads();
    // 2.
    if (!AKeepSkeleton) {
        FShowDocumentSkeleton = false;
        FSkeletonImagePlaceholderCount = 0;
    }
    // 3.
    FResizeLayoutPending = false;
    FResizeLayoutTimer->stop();
    FDeferredExactRefineTimer->stop();
    FImageLayoutRefreshTimer->stop();
    // 4. Hovered link.
    if (!FHoveredLink.empty()) {
        FHoveredLink.clear();
        if (FCanvas) {
            FCanvas->unsetCursor();
            FCanvas->setToolTip({});
        }
        if (FOnLinkHover)
            FOnLinkHover(this, {});
    }
    // 5.
    FSelection.Anchor = NoTextSelectionPoint();
    FSelection.Active = NoTextSelectionPoint();
    FSelectionActive = false;
    // 6. An image gesture in progress, and the selected object, are dropped.
    ResetImageEditState(*this);
    FSelectedObjectNodeId = 0;
    // 7-9.
    DropLogicalTextNodeIds();
    InvalidateSelectionTokens();
    DoSelectionChanged();
}

void THtmlViewerViewport::ResetDocumentState()
{
    ++FDocumentGeneration;
    ++FImageSceneWarmGeneration;
    if (FSelectPopup)
        FSelectPopup->hide();
    FOpenSelectNodeId = 0;
    FOpenSelectTopOptionIndex = 0;
    FOpenSelectVisibleOptionCount = 0;
    FSelectTypeAheadNodeId = 0;
    FSelectTypeAheadText.clear();
    FActiveFormControlNodeId = 0;
    FReportedFormControlNodeId = 0;
}

// ---------------------------------------------------------------------------------------
// Loads

void THtmlViewerViewport::LoadPreparedHtml(const THtmlSharedText& AHtml, const THtmlLayoutBlockArray& ABlocks,
    const std::string& AScriptSourceHtml, float ABlocksLayoutWidth)
{
    // 1.
    CommonDocumentReset(false);
    // 2.
    const auto started = TClock::now();
    verticalScrollBar()->setValue(0);
    const int64_t origin = ElapsedMs(started);
    // 3.
    FLoadingText.clear();
    FHtml = AHtml;
    // The form controls of the document, with the hidden inputs its script source adds.
    if (FFormState)
        FFormState->LoadHtml(AHtml, AScriptSourceHtml);
    FEditableSceneDetached = false;
    FEditableTextCachedNodeId = 0;
    FEditableTextCachedBlockIndex = -1;
    FEditableTextCachedCellIndex = -1;
    FEditableTextCachedRunIndex = -1;
    // 4.
    if (FSelectPopup)
        FSelectPopup->hide();
    FOpenSelectNodeId = 0;
    FActiveFormControlNodeId = 0;
    FReportedFormControlNodeId = 0;
    FFieldNodeId = 0;
    FFieldDragging = false;
    FFormPendingHighSurrogate = 0;
    // 6.
    FBlocks = ABlocks;
    FLoadedBlocksLayoutWidth = ABlocksLayoutWidth > 0 ? ABlocksLayoutWidth : 0;
    FLoadedBlocksRevision = FBlocks.Revision();
    const int64_t assign = ElapsedMs(started);
    // 7.
    const auto backgroundStarted = TClock::now();
    FDocumentBackgroundColor = TryExtractDocumentBackgroundColor(AHtml);
    FLastBackgroundScanMs = ElapsedMs(backgroundStarted);
    // 8.
    const auto stylesStarted = TClock::now();
    FEmbeddedStylesText = ExtractEmbeddedStyleElements(AHtml);
    {
        const TDoctypelessModeScope doctypeless(FDoctypelessMode);
        FDocumentMode = LayoutDocumentMode(AHtml);
    }
    FLastEmbeddedStyleScanMs = ElapsedMs(stylesStarted);
    // 9.
    WriteComponentLog(MailHtmlLogChannel,
        "load-prepared preflight background=" + std::to_string(FLastBackgroundScanMs) + "ms styles="
            + std::to_string(FLastEmbeddedStyleScanMs) + "ms html=" + std::to_string(AHtml.size())
            + " blocks=" + std::to_string(ABlocks.size()));
    // 10.
    ++FDocumentGeneration;
    ++FImageSceneWarmGeneration;
    FDeferredRefineQueued = false;
    FDeferredExactRefineQueued = false;
    FPendingImageLayoutRefresh = false;
    FLastLayoutUsedPartialUpdate = false;
    // 11.
    ResetDocumentLifecycle();
    SetDocumentLifecyclePhase(hdlpDomReady);
    AddDocumentDirtyFlags(LoadDirtyFlags);
    // 12.
    const bool deferred = ShouldUseFastLayoutPass(AHtml, FBlocks) && !IsCurrentSceneCached();
    const int64_t reset = ElapsedMs(started);
    // 13.
    if (!deferred) {
        RunDocumentLifecycle(false);
        if (FAllowRemoteImages)
            RequestDocumentImages();
        FLastLoadTrace = "origin=" + std::to_string(origin) + " assign=" + std::to_string(assign) + " reset="
            + std::to_string(reset) + " lifecycle=" + std::to_string(ElapsedMs(started)) + " deferred=False";
        return;
    }
    // 14. Deferred first paint: the placeholder text now, the scene on a later turn.
    ClearPaintStructures();
    EnsureCanvas();
    const int64_t clear = ElapsedMs(started);
    FLoadingText = DeferredLoadingText;
    FItems.clear();
    FKeptItemVisualBounds.clear();
    FLayoutKernel = {};
    FSceneUsesDeferredContentPlaceholders = true;
    {
        const TFlagScope suppress(FSuppressResizeRebuild);
        SizeCanvas(GetDocumentViewportWidth(), 80);
    }
    const int64_t size = ElapsedMs(started);
    RepaintCanvas();
    const int64_t repaint = ElapsedMs(started);
    ScheduleDeferredRefine();
    const int64_t schedule = ElapsedMs(started);
    FLastLoadTrace = "origin=" + std::to_string(origin) + " assign=" + std::to_string(assign) + " reset="
        + std::to_string(reset) + " clear=" + std::to_string(clear) + " size=" + std::to_string(size) + " repaint="
        + std::to_string(repaint) + " schedule=" + std::to_string(schedule) + " deferred=True";
}

void THtmlViewerViewport::LoadHtml(const std::string& AHtml)
{
    SetDocumentPreloadHints(DiscoverPreloadHints(AHtml, {}));
    const float width = GetDocumentViewportWidth();
    THtmlLayoutBlocks blocks;
    THtmlSharedLayoutBlocks shared;
    {
        const TDoctypelessModeScope doctypeless(FDoctypelessMode);
        if (FEditable)
            blocks = BuildHtmlLayout(AHtml, width, 0, {});
        else
            shared = BuildHtmlLayoutCached(AHtml, width, 0, {});
    }
    if (FEditable)
        LoadPreparedHtml(AHtml, std::move(blocks), {}, width);
    else
        LoadPreparedHtml(AHtml, shared, {}, width);
}

float THtmlViewerViewport::LoadedBlocksLayoutWidth() const
{
    return FLoadedBlocksRevision != 0 && FBlocks.Revision() == FLoadedBlocksRevision ? FLoadedBlocksLayoutWidth : 0;
}

void THtmlViewerViewport::ShowLoading(const std::string& AText)
{
    // AD-HOC: the tokens, blocks, scene and paint items of the document given way to go to
    // the releasing thread as one: a long mail's take tens of milliseconds to destroy, which
    // the turn that shows the loading text (a reply opened in a reused window) paid. The
    // selection goes with the document (1-2), so its tokens carry nothing over: as
    // InvalidateSelectionTokens leaves it for no selection.
    TBackgroundReleaseBatch released;
    if (FSelectionTokensValid) {
        FSelectionSourceAcrossRebuildValid = false;
        FSelectionSourceAcrossRebuild = {};
    }
    released.AddValue(std::move(FSelectionTokens));
    FSelectionTokens = {};
    FSelectionTokensValid = false;
    // 1-2.
    CommonDocumentReset(false);
    ResetDocumentState();
    // 3.
    verticalScrollBar()->setValue(0);
    FHtml.clear();
    released.AddValue(THtmlLayoutBlockArray(FBlocks));
    FBlocks.clear();
    FDocumentBackgroundColor = DefaultDocumentBackgroundColor;
    FEmbeddedStylesText.clear();
    // 4.
    ResetDocumentLifecycle();
    FDocumentPreloadHints.clear();
    FDocumentPreloadsCompleted = true;
    ClearSceneModel(*this, &released);
    EnsureCanvas();
    // 5.
    FLoadingText = AText;
    released.Add(FItems);
    FKeptItemVisualBounds.clear();
    FSceneUsesDeferredContentPlaceholders = false;
    FDeferredRefineQueued = false;
    FDeferredExactRefineQueued = false;
    FPendingImageLayoutRefresh = false;
    released.AddValue(std::move(FLayoutKernel));
    FLayoutKernel = {};
    released.Release(DocumentReleaser());
    // 6. The width stays.
    FCanvas->resize(FCanvas->width(), static_cast<int>(std::ceil(GetCanvasContentHeight(80))));
    RepaintCanvas();
}

void THtmlViewerViewport::ShowDocumentSkeleton(int32_t AImagePlaceholderCount)
{
    // 1-2. The document stays underneath.
    CommonDocumentReset(true);
    ResetDocumentState();
    verticalScrollBar()->setValue(0);
    // 3.
    FLoadingText.clear();
    FDocumentBackgroundColor = DefaultDocumentBackgroundColor;
    FShowDocumentSkeleton = true;
    FSkeletonImagePlaceholderCount = std::clamp(AImagePlaceholderCount, 0, 4);
    // 4.
    FSceneUsesDeferredContentPlaceholders = false;
    FDeferredRefineQueued = false;
    FDeferredExactRefineQueued = false;
    FPendingImageLayoutRefresh = false;
    // 5.
    ResetDocumentLifecycle();
    FDocumentPreloadHints.clear();
    FDocumentPreloadsQueued = false;
    FDocumentPreloadsCompleted = true;
    // 6.
    EnsureCanvas();
    {
        const TFlagScope suppress(FSuppressResizeRebuild);
        FCanvas->resize(static_cast<int>(std::max(1.0f, GetDocumentViewportWidth())), std::max(480, height()));
    }
    // 7.
    RepaintCanvas();
}

void THtmlViewerViewport::Clear()
{
    // 1-2.
    CommonDocumentReset(false);
    ResetDocumentState();
    verticalScrollBar()->setValue(0);
    // 3.
    FHtml.clear();
    FBlocks.clear();
    FLayoutKernel = {};
    FItems.clear();
    FKeptItemVisualBounds.clear();
    ClearPaintStructures();
    // 4.
    FLoadingText.clear();
    FDocumentBackgroundColor = DefaultDocumentBackgroundColor;
    FEmbeddedStylesText.clear();
    FSceneUsesDeferredContentPlaceholders = false;
    FDeferredRefineQueued = false;
    FDeferredExactRefineQueued = false;
    FPendingImageLayoutRefresh = false;
    // 5.
    ResetDocumentLifecycle();
    FDocumentPreloadHints.clear();
    FDocumentPreloadsCompleted = true;
    // 6.
    EnsureCanvas();
    FCanvas->resize(FCanvas->width(), static_cast<int>(std::ceil(GetCanvasContentHeight(40))));
    RepaintCanvas();
}

// ---------------------------------------------------------------------------------------
// Remote images

void THtmlViewerViewport::SetAllowRemoteImages(bool AValue)
{
    // 1. Switching off always stops this viewport's remote loads.
    if (!AValue)
        StopRemoteImageLoads();
    // 2.
    if (AValue == FAllowRemoteImages)
        return;
    // 3.
    ++FImageSceneWarmGeneration;
    FAllowRemoteImages = AValue;
    // 4.
    if (FShowDocumentSkeleton || FHtml.empty()) {
        RepaintCanvas();
        return;
    }
    // 5. The preloads run again under the new setting.
    FDocumentPreloadsQueued = false;
    FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
    AddDocumentDirtyFlags(DocumentRelayoutFlags);
    if (AValue) {
        // The stylesheets and fonts of a document already shown are fetched now: its
        // preload scan has run without consent and does not run again until a new load.
        QueueDocumentPreloads();
        // 6.
        FPendingImageLayoutRefresh = true;
        if (!FSceneUsesDeferredContentPlaceholders)
            RequestDocumentImages();
        if (FImageLayoutRefreshTimer) {
            if (!FImageLayoutRefreshTimer->isActive())
                FImageLayoutRefreshTimer->start();
        } else {
            StartImageSceneWarm();
        }
    } else {
        // 7. Remote images disappear at once.
        FPendingImageLayoutRefresh = false;
        RunDocumentLifecycle(false);
    }
}

void THtmlViewerViewport::LoadRemoteImages()
{
    // 1-2.
    StopRemoteImageLoads();
    if (IsBlankLifecycleText(FHtml))
        return;
    // 3. Active with nothing pending; the document walk adds what it requests.
    FRemoteImageLoadTracker->BeginLoad({});
    // 4.
    if (FAllowRemoteImages)
        RequestDocumentImages();
    else
        SetAllowRemoteImages(true);
    // 5. Nothing had to be fetched: done at once.
    if (FRemoteImageLoadTracker->Active() && FRemoteImageLoadTracker->PendingCount() == 0)
        DoRemoteImagesLoadComplete(true);
}

void THtmlViewerViewport::CancelRemoteImagesLoad() { StopRemoteImageLoads(); }

int32_t THtmlViewerViewport::GetPendingImageLoadCount() const { return HtmlViewer::GetPendingImageLoadCount(); }

float THtmlViewerViewport::GetDocumentHeight() const
{
    if (FCanvas)
        return static_cast<float>(FCanvas->height());
    return widget() ? static_cast<float>(widget()->height()) : 0;
}

std::string THtmlViewerViewport::GetDocumentText()
{
    // The selectable tokens of the scene; none until they are collected.
    if (FSelectionTokens.empty())
        return {};
    THtmlTextSelection all;
    all.Anchor.TokenIndex = 0;
    all.Anchor.TextOffset = 0;
    all.Active.TokenIndex = static_cast<int32_t>(FSelectionTokens.size()) - 1;
    all.Active.TextOffset = static_cast<int32_t>(FSelectionTokens.back().Text.size());
    return GetSelectionText(FSelectionTokens, all);
}

// ---------------------------------------------------------------------------------------
// Modes

void THtmlViewerViewport::SetCaptureSnapshotMode(bool AValue)
{
    if (AValue == FCaptureSnapshotMode)
        return;
    FCaptureSnapshotMode = AValue;
    if (!AValue || FHtml.empty())
        return;
    if (!FSceneUsesDeferredContentPlaceholders && !FPendingImageLayoutRefresh && FDocumentDirtyFlags == 0)
        return;
    // The capture gets the complete, exact scene now.
    FDeferredExactRefineTimer->stop();
    FImageLayoutRefreshTimer->stop();
    FDeferredRefineQueued = false;
    FDeferredExactRefineQueued = false;
    if (FSceneUsesDeferredContentPlaceholders || FPendingImageLayoutRefresh)
        AddDocumentDirtyFlags(DocumentRelayoutFlags);
    RunDocumentLifecycle(false);
}

void THtmlViewerViewport::SetSuspendAsyncRefresh(bool AValue)
{
    if (AValue == FSuspendAsyncRefresh)
        return;
    FSuspendAsyncRefresh = AValue;
    if (AValue || FHtml.empty())
        return;
    if (FPendingImageLayoutRefresh) {
        AddDocumentDirtyFlags(DocumentRelayoutFlags);
        RunDocumentLifecycle(false);
    } else if (FDocumentDirtyFlags != 0) {
        RunDocumentLifecycle(false);
    }
}

void THtmlViewerViewport::SetSuspendLiveCanvasRepaint(bool AValue) { FSuspendLiveCanvasRepaint = AValue; }

void THtmlViewerViewport::SetPreferDeferredFirstPaint(bool AValue) { FPreferDeferredFirstPaint = AValue; }

void THtmlViewerViewport::SetScriptEventsEnabled(bool AValue)
{
    FScriptEventsEnabled = AValue;
    // The form state dispatches the submit, invalid, input and change events.
    if (FFormState)
        FFormState->SetScriptEventsEnabled(AValue);
}

// ---------------------------------------------------------------------------------------
// The phase driver

void THtmlViewerViewport::RunDocumentLifecycle(bool AAllowFast)
{
    // 1.
    if (FDestroying || IsBlankLifecycleText(FHtml))
        return;
    int64_t layoutMs = 0, prePaintMs = 0, paintMs = 0, compositeMs = 0;
    // 2.
    if ((FDocumentLifecyclePhase == hdlpIdle || FDocumentLifecyclePhase == hdlpDomReady) && !FDocumentPreloadsCompleted)
        RunPreloadScanPhase();
    // 3.
    if (HasFlag(FDocumentDirtyFlags, hddfStyle)) {
        SetDocumentLifecyclePhase(hdlpStyle);
        FDocumentDirtyFlags &= ~(1u << hddfStyle);
    }
    // 4-6. Each step adds the flags of the steps after it, so a layout always goes on
    // through pre-paint, paint and composite in the same run. The layout's memo of cell
    // keys, text widths and word facts serves the paint of the same run: painting keys
    // every cell again (its flow is looked up by its key) at every nesting level, and
    // nothing those answers depend on changes between the two.
    const TTextWidthMemoScope textMemo;
    if (HasFlag(FDocumentDirtyFlags, hddfLayout)) {
        const auto started = TClock::now();
        RunLayoutPhase(AAllowFast);
        layoutMs = ElapsedMs(started);
    }
    if (HasFlag(FDocumentDirtyFlags, hddfPrePaint)) {
        const auto started = TClock::now();
        RunPrePaintPhase();
        prePaintMs = ElapsedMs(started);
    }
    if (HasFlag(FDocumentDirtyFlags, hddfPaint)) {
        const auto started = TClock::now();
        RunPaintPhase();
        paintMs = ElapsedMs(started);
    }
    // 7.
    if (HasFlag(FDocumentDirtyFlags, hddfComposite)) {
        const auto started = TClock::now();
        RunCompositePhase();
        compositeMs = ElapsedMs(started);
    } else if (FDocumentLifecyclePhase != hdlpIdle && FDocumentLifecyclePhase != hdlpComplete) {
        SetDocumentLifecyclePhase(hdlpComplete);
    }
    // 8.
    FLastLoadTrace += " phases(layout=" + std::to_string(layoutMs) + "ms prepaint=" + std::to_string(prePaintMs)
        + "ms paint=" + std::to_string(paintMs) + "ms composite=" + std::to_string(compositeMs) + "ms)";
}

void THtmlViewerViewport::RunPreloadScanPhase()
{
    SetDocumentLifecyclePhase(hdlpPreloadScan);
    QueueDocumentPreloads();
}

void THtmlViewerViewport::RunLayoutPhase(bool AAllowFast)
{
    SetDocumentLifecyclePhase(hdlpLayout);
    {
        // The build context of this thread carries the document's styles and this viewport
        // while the layout runs, and gets its previous values back on every way out.
        TSceneBuildContextScope scope;
        scope.Context().EmbeddedStylesText = FEmbeddedStylesText;
        scope.Context().ActiveViewport = this;
        if (!scope.Context().TextWidths)
            scope.Context().TextWidths = CreateTextWidthMemo();
        // Fragments flagged for layout are first laid out in place; anything the partial
        // update declines gets the full scene build.
        FLastLayoutUsedPartialUpdate = TryPartialLayoutUpdate(*this, AAllowFast);
        if (!FLastLayoutUsedPartialUpdate) {
            // The flags of the old scene's fragments mean nothing to the new scene, and
            // the pre-paint phase must rebuild the scene model from the new items.
            ClearFragmentDirtyFlags(*this);
            BuildScene(AAllowFast);
        }
    }
    // A failed build reset the lifecycle: no further phase for it.
    if (FDocumentLifecyclePhase == hdlpIdle)
        return;
    FDocumentDirtyFlags &= ~(1u << hddfLayout);
    AddDocumentDirtyFlags((1u << hddfPrePaint) | (1u << hddfPaint) | (1u << hddfComposite));
}

void THtmlViewerViewport::RunPrePaintPhase()
{
    SetDocumentLifecyclePhase(hdlpPrePaint);
    const auto started = TClock::now();
    if (CanUpdateSceneIncrementally(*this)) {
        // A partial layout update refreshed the scene model in place: only the flags of
        // the touched fragments travel up to their layers.
        PropagateFragmentDirtyFlags(*this);
    } else {
        const auto sortStarted = TClock::now();
        SortItemsIntoPaintOrder(FItems);
        FLastPrepareItemsMs = ElapsedMs(sortStarted);
        const auto layersStarted = TClock::now();
        // A scene model a worker built for this scene is taken as it is.
        if (!AdoptPreparedSceneModel(*this))
            BuildPaintLayers(false);
        FLastBuildPaintLayersMs = ElapsedMs(layersStarted);
    }
    FPreparedSceneModel.reset();
    FPreparedSceneModelKey.clear();
    FDocumentDirtyFlags &= ~(1u << hddfPrePaint);
    AddDocumentDirtyFlags((1u << hddfPaint) | (1u << hddfComposite));
    FLastPrePaintMs = ElapsedMs(started);
}

void THtmlViewerViewport::RunPaintPhase()
{
    SetDocumentLifecyclePhase(hdlpPaint);
    RefreshDirtyLayerBitmaps(*this);
    // The exact scene's layers far from the screen get their bitmaps in idle slices, so
    // that scrolling finds them ready; the fast scene's are replaced before long.
    FFarLayerRefreshNext = -1;
    if (!FCaptureSnapshotMode && !FSceneUsesDeferredContentPlaceholders && !FPaintLayers.empty()) {
        FFarLayerRefreshNext = 0;
        FFarLayerRefreshTimer->start();
    }
    FDocumentDirtyFlags &= ~(1u << hddfPaint);
    AddDocumentDirtyFlags(1u << hddfComposite);
}

void THtmlViewerViewport::RunCompositePhase()
{
    SetDocumentLifecyclePhase(hdlpComposite);
    RepaintCanvas();
    FDocumentDirtyFlags &= ~(1u << hddfComposite);
    SetDocumentLifecyclePhase(hdlpComplete);
}

// ---------------------------------------------------------------------------------------
// Document preloads

void THtmlViewerViewport::QueueDocumentPreloads()
{
    // 1.
    if (FDocumentPreloadsQueued || FDocumentPreloadsCompleted)
        return;
    // 2.
    if (FDocumentPreloadHints.empty() || FCaptureSnapshotMode || FSuspendAsyncRefresh) {
        FDocumentPreloadsQueued = false;
        FDocumentPreloadsCompleted = FDocumentPreloadHints.empty();
        return;
    }
    // 3. Without consent for remote content there is nothing a document may fetch: the
    // hints of a mail name remote resources (a tracking beacon may be any of them), and
    // local files are never read for a document.
    if (!FAllowRemoteImages) {
        FDocumentPreloadsQueued = false;
        FDocumentPreloadsCompleted = true;
        return;
    }
    FDocumentPreloadsQueued = true;
    const int32_t generation = FDocumentGeneration;
    THtmlViewerViewport* viewport = this;
    // The fetch of a document shown before stops at its next check; its thread is joined
    // once it has ended.
    CancelDocumentPreload(FDocumentPreload);
    FDocumentPreload = StartDocumentPreload([viewport, generation, hints = FDocumentPreloadHints](
                                                const THtmlBrowserCancelQuery& AShouldCancel,
                                                const TDocumentPreloadWork* AWork) {
        // 4. The fetched content is dropped; the fetches only fill the loader's cache.
        try {
            PreloadHintedResources(GetBrowserResourceLoader(), hints, hbrcAllowed, AShouldCancel,
                [](const THtmlBrowserPreloadHint& AHint, const std::exception& AError) {
                    WriteComponentLog(MailHtmlLogChannel,
                        "preload warmup failed kind=" + std::to_string(static_cast<int>(AHint.Kind)) + " url="
                            + Cut180(AHint.Url) + " err=" + typeid(AError).name() + ": " + AError.what());
                });
        } catch (...) {
            return;
        }
        // A stopped fetch reports nothing: its viewport is going or shows another document.
        if (AShouldCancel())
            return;
        // 5. The viewport waits for this thread before it goes, so it is alive here.
        if (QCoreApplication* application = QCoreApplication::instance()) {
            PostToMainThread(application, [viewport, generation, AWork] {
                // A fetch started again for the same document (consent given) reports
                // on its own.
                if (!THtmlViewerViewport::IsLiveViewer(viewport) || viewport->IsDestroying()
                    || viewport->FDocumentGeneration != generation || viewport->FDocumentPreload.get() != AWork)
                    return;
                viewport->FDocumentPreloadsQueued = false;
                viewport->FDocumentPreloadsCompleted = true;
                StopDocumentPreload(viewport->FDocumentPreload);
            });
        }
    });
}

// ---------------------------------------------------------------------------------------
// Deferred first paint

bool THtmlViewerViewport::ShouldUseFastLayoutPass(const std::string& AHtml, const THtmlLayoutBlocks& ABlocks) const
{
    if (FEditable || FCaptureSnapshotMode || FSuspendAsyncRefresh || IsBlankLifecycleText(AHtml) || ABlocks.empty())
        return false;
    if (FPreferDeferredFirstPaint)
        return true;
    int32_t nested = 0, rows = 0, containers = 0, visual = 0;
    for (const THtmlLayoutBlock& block : ABlocks) {
        if (!IsBlankLifecycleText(block.NestedHtml))
            ++nested;
        if (block.Kind == mlbTableRow)
            ++rows;
        if (block.Kind == mlbContainer)
            ++containers;
        if (block.Table().CellItems.size() >= 3)
            ++visual;
        if (!IsBlankLifecycleText(block.BackgroundImageUrl) || block.HasShadow || block.SectionKind == mlsHero
            || block.SectionKind == mlsCta || block.SectionKind == mlsCard)
            ++visual;
        if (nested >= 2 || rows >= 8 || containers >= 4 || visual >= 6)
            return true;
    }
    return Velmora::Core::CodePointCount(AHtml) >= HeavyDocumentLength;
}

bool THtmlViewerViewport::IsCurrentSceneCached() const
{
    int64_t generation = 0;
    SnapshotImageNaturalSizes(FDocumentPreloadHints, FAllowRemoteImages, generation);
    return HasDocumentScene(BuildSceneCacheKey(FHtml, GetDocumentViewportWidth(), FAllowRemoteImages, generation, false, FDocumentMode));
}

void THtmlViewerViewport::ScheduleDeferredRefine()
{
    if (FDeferredRefineQueued || !FSceneUsesDeferredContentPlaceholders)
        return;
    FDeferredRefineQueued = true;
    const int32_t generation = FDocumentGeneration;
    const bool exactCached = IsCurrentSceneCached();
    // Behind everything already waiting, so the placeholder is painted first; dropped with
    // the viewport.
    PostToMainThread(this, [this, generation, exactCached] {
        if (!IsLiveViewer() || FDestroying || FDocumentGeneration != generation)
            return;
        FDeferredRefineQueued = false;
        FLoadingText.clear();
        AddDocumentDirtyFlags(DocumentRelayoutFlags);
        if (exactCached) {
            RunDocumentLifecycle(false);
            if (FAllowRemoteImages)
                RequestDocumentImages();
            return;
        }
        RunDocumentLifecycle(true);
        if (FAllowRemoteImages)
            RequestDocumentImages();
        if (!FDeferredExactRefineQueued) {
            FDeferredExactRefineQueued = true;
            FDeferredExactRefineGeneration = FDocumentGeneration;
            FDeferredExactRefineTimer->start();
        }
    });
}

void THtmlViewerViewport::HandleDeferredExactRefineTimer()
{
    FDeferredExactRefineTimer->stop();
    if (!FDeferredExactRefineQueued)
        return;
    if (FDestroying || FDeferredExactRefineGeneration != FDocumentGeneration) {
        FDeferredExactRefineQueued = false;
        return;
    }
    // The exact scene of a long mail takes long: the warm-up thread builds it into the
    // scene cache and the lifecycle then runs on the main thread with it at hand. The
    // refine stays queued until then.
    if (StartSceneWarm(TSceneWarmPurpose::ExactRefine))
        return;
    CompleteDeferredExactRefine();
}

void THtmlViewerViewport::HandleFarLayerRefreshTimer()
{
    if (FDestroying || FFarLayerRefreshNext < 0)
        return;
    // A build in progress rebuilds the layers: its paint phase starts the refresh again.
    if (FBuildSceneBusy)
        return;
    FFarLayerRefreshNext = RefreshFarLayerBitmaps(*this, FFarLayerRefreshNext, FarLayerRefreshSliceMs);
    if (FFarLayerRefreshNext >= 0)
        FFarLayerRefreshTimer->start();
}

void THtmlViewerViewport::CompleteDeferredExactRefine()
{
    FDeferredExactRefineQueued = false;
    AddDocumentDirtyFlags(DocumentRelayoutFlags);
    RunDocumentLifecycle(false);
    if (FAllowRemoteImages)
        RequestDocumentImages();
}

void THtmlViewerViewport::HandleImageLayoutRefreshTimer()
{
    FImageLayoutRefreshTimer->stop();
    if (FDestroying || !FPendingImageLayoutRefresh)
        return;
    // While a build runs, try again one interval later.
    if (FBuildSceneBusy) {
        FImageLayoutRefreshTimer->start();
        return;
    }
    StartImageSceneWarm();
}

void THtmlViewerViewport::HandleResizeLayoutTimer()
{
    FResizeLayoutTimer->stop();
    if (!FResizeLayoutPending || FDestroying)
        return;
    // The viewport is resizing its own children: try again one interval later.
    if (FSuppressResizeRebuild) {
        FResizeLayoutTimer->start();
        return;
    }
    FResizeLayoutPending = false;
    // The exact refine still to come lays the mail out at the width it finds.
    if (FBlocks.empty() || FDeferredExactRefineQueued)
        return;
    // A heavy mail is laid out at the new width on the warm-up thread; the lifecycle runs
    // when its scene is at hand, and until then the window shows the last one.
    if (!FSceneUsesDeferredContentPlaceholders && ShouldUseFastLayoutPass(FHtml, FBlocks) && !IsCurrentSceneCached()
        && StartSceneWarm(TSceneWarmPurpose::Relayout))
        return;
    RunDocumentLifecycle(false);
}

// ---------------------------------------------------------------------------------------
// Image scene warm-up

void THtmlViewerViewport::StartImageSceneWarm()
{
    if (FPendingImageLayoutRefresh)
        StartSceneWarm(TSceneWarmPurpose::Images);
}

bool THtmlViewerViewport::StartSceneWarm(TSceneWarmPurpose APurpose)
{
    // A warm-up of a document shown before gives way (it stops at its next check).
    if (FImageSceneWarm && FImageSceneWarm->DocumentGeneration != FDocumentGeneration)
        StopImageSceneWarm();
    if (FDestroying || FBuildSceneBusy || FShowDocumentSkeleton || FSuspendAsyncRefresh || FImageSceneWarm
        || IsBlankLifecycleText(FHtml) || FBlocks.empty())
        return false;
    auto warm = std::make_shared<TImageSceneWarm>();
    warm->Purpose = APurpose;
    warm->Html = FHtml;
    warm->Blocks = FBlocks;
    warm->BlocksLayoutWidth = LoadedBlocksLayoutWidth();
    warm->Hints = FDocumentPreloadHints;
    warm->Width = GetDocumentViewportWidth();
    warm->AllowRemoteImages = FAllowRemoteImages;
    warm->WarmGeneration = FImageSceneWarmGeneration;
    warm->DocumentGeneration = FDocumentGeneration;
    FImageSceneWarm = warm;
    TImageSceneWarm* state = warm.get();
    warm->Thread = std::thread([this, state, warmRef = std::weak_ptr<TImageSceneWarm>(warm),
                                   doctypeless = FDoctypelessMode] {
        bool stored = false;
        try {
            // In the viewer's mode for a document without a doctype, as its own build.
            const TDoctypelessModeScope mode(doctypeless);
            stored = WarmSceneCache(state->Html, state->Blocks, state->Hints, state->Width, state->AllowRemoteImages,
                [state] { return state->Cancelled.load(); }, {}, state->BlocksLayoutWidth);
        } catch (...) {
            stored = false;
        }
        if (state->Cancelled.load())
            return;
        // The viewport is alive here: its destructor cancels and waits for this thread.
        PostToMainThread(this, [this, warmRef, stored] {
            if (const auto finished = warmRef.lock())
                CompleteImageSceneWarm(finished, stored);
        });
    });
    return true;
}

void THtmlViewerViewport::CompleteImageSceneWarm(const std::shared_ptr<TImageSceneWarm>& AWarm, bool AStored)
{
    // 1. The destructor ends and frees the thread.
    if (FDestroying)
        return;
    // 2.
    if (AWarm == FImageSceneWarm)
        FImageSceneWarm.reset();
    if (AWarm->Thread.joinable())
        AWarm->Thread.join();
    // The exact refine or the relayout of this document runs now, from the cache when
    // the scene is there.
    if (AWarm->Purpose != TSceneWarmPurpose::Images) {
        // The width changed while the thread worked: it builds the scene at the new one.
        if (AWarm->DocumentGeneration == FDocumentGeneration && AWarm->Width != GetDocumentViewportWidth()
            && StartSceneWarm(AWarm->Purpose))
            return;
        if (AWarm->DocumentGeneration == FDocumentGeneration) {
            if (AWarm->Purpose == TSceneWarmPurpose::Relayout)
                RunDocumentLifecycle(false);
            else if (FDeferredExactRefineQueued && FDeferredExactRefineGeneration == FDocumentGeneration)
                CompleteDeferredExactRefine();
        }
        StartImageSceneWarm();
        return;
    }
    // 3-4.
    if (AWarm->WarmGeneration == FImageSceneWarmGeneration && AWarm->DocumentGeneration == FDocumentGeneration) {
        if (!AStored)
            WriteComponentLog(MailHtmlLogChannel, "image scene warmup missed; using lifecycle fallback");
        RunDocumentLifecycle(false);
    } else {
        StartImageSceneWarm();
    }
}

void THtmlViewerViewport::StopImageSceneWarm()
{
    if (!FImageSceneWarm)
        return;
    FImageSceneWarm->Cancelled = true;
    if (FImageSceneWarm->Thread.joinable())
        FImageSceneWarm->Thread.join();
    FImageSceneWarm.reset();
}

}
