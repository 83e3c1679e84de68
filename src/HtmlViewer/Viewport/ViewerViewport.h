#pragma once

// The viewport of the HTML viewer control: a vertical scroll area whose one child, the
// canvas, is as wide as the document viewport width and as tall as the document. It
// carries the engine state of the displayed document (ViewportState.h), owns the canvas,
// the timers that drive deferred work and the select pop-up, and registers itself in the
// process-wide list of live viewers for its whole life.
//
// All operations run on the main thread; only the live-viewer list is shared.

#include "HtmlViewer/Viewport/ViewerEvents.h"
#include "HtmlViewer/Viewport/ViewportState.h"

#include <QScrollArea>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace HtmlViewer {

class IHtmlCanvas;

class THtmlRemoteImageLoadTracker;
class THtmlViewerViewport;
class IHtmlViewerFormTextInput;

// The surface the scene is painted on; receives input for the viewport (ViewerCanvas.h).
class THtmlViewerCanvas;
class TDocumentPreloadWork;

class THtmlViewerViewport : public QScrollArea, public THtmlViewerViewportState {
public:
    explicit THtmlViewerViewport(QWidget* AOwner = nullptr);
    ~THtmlViewerViewport() override;

    void EnsureCanvas();
    float GetDocumentViewportWidth() const;
    float GetCanvasContentHeight(float AHeight) const;
    void SetEditable(bool AValue);
    bool IsLiveViewer() const;
    void CancelImageWork();
    // Shows a prepared document: at once, or for a heavy document first a placeholder text
    // and the scene on a later turn of the main thread (DocumentLifecycle.cpp).
    // The blocks are shared with their other holders (the layout and prepared-document
    // caches) until an edit changes them, and so is the text. ABlocksLayoutWidth is the
    // width the blocks were laid out at from AHtml alone (BuildHtmlLayout without a CSS
    // viewport width or extra CSS), 0 when not known: a cached scene whose kernel was built
    // from the blocks of the same HTML at the same width is then taken as this viewer's own
    // for its edits (ViewportSceneBuild.cpp).
    void LoadPreparedHtml(const THtmlSharedText& AHtml, const THtmlLayoutBlockArray& ABlocks,
        const std::string& AScriptSourceHtml = {}, float ABlocksLayoutWidth = 0);
    // The width the blocks held were laid out at from FHtml, while they are the loaded ones
    // (no edit changed them); else 0.
    float LoadedBlocksLayoutWidth() const;
    void RepaintCanvas();
    // Between these two (a key's handling, nested calls counted), RepaintCanvas is gathered
    // and the end repaints what changed (see FRepaintGatherDepth).
    void BeginGatheredRepaint();
    void EndGatheredRepaint();
    // An edit's road: the scene changed over the canvas rows ATop to ABottom, and below them
    // too when AToEnd (the blocks behind moved).
    void NoteEditDamage(float ATop, float ABottom, bool AToEnd);
    // Creates the canvas when missing and asks it to repaint, also while live repaints
    // are suspended.
    void RequestLiveCanvasRepaint();
    // The document at the current scroll position into ADestRect of a caller's canvas
    // (background, then the loading text or the scene); no selection, caret or skeleton.
    void PaintSceneToCanvas(IHtmlCanvas* ACanvas, const TRectF& ADestRect);
    // Live paint metrics: one canvas paint of AElapsedTicks stopwatch ticks.
    void RecordLivePaint(int64_t AElapsedTicks);
    void ResetLivePaintMetrics();
    // Asks every live viewport that shows a document and is on screen to repaint.
    static void RepaintLiveViewers();
    // The stopwatch of the live paint metrics: ticks now, and ticks per second.
    static int64_t LivePaintStopwatchTicks();
    static int64_t LivePaintStopwatchFrequency();

    THtmlViewerCanvas* Canvas() const { return FCanvas; }
    QTimer* ResizeLayoutTimer() const { return FResizeLayoutTimer; }
    QTimer* ImageLayoutRefreshTimer() const { return FImageLayoutRefreshTimer; }
    QTimer* DeferredExactRefineTimer() const { return FDeferredExactRefineTimer; }
    QTimer* FarLayerRefreshTimer() const { return FFarLayerRefreshTimer; }
    QTimer* CaretBlinkTimer() const { return FCaretBlinkTimer; }
    QWidget* SelectPopup() const { return FSelectPopup; }
    THtmlRemoteImageLoadTracker* RemoteImageLoadTracker() const { return FRemoteImageLoadTracker.get(); }

    // The viewports alive now (registered at creation, removed at destruction).
    static std::vector<THtmlViewerViewport*> LiveViewers();
    static bool IsLiveViewer(const THtmlViewerViewport* AViewport);
    // Every cached scene dropped and every live viewer laid out again.
    static void RebuildLiveViewers();
    // Images that just became available (their keys): each live viewer that uses one
    // repaints, or lays out again when its layout follows the image's size.
    static void RefreshLiveViewersForLoadedImages(const std::vector<std::string>& AUrls);


    // Selection (ViewerSelection.cpp): the token list of the scene, the mouse selection,
    // select all, copy, source ranges, caret and highlight painting, the caret blink.
    void InvalidateSelectionTokens();
    void DoSelectionChanged();
    void EnsureSelectionTokens();
    void BeginSelectionAt(TPointF APoint, bool AExtend);
    void ExtendSelectionTo(TPointF APoint);
    void EndSelectionAt(TPointF APoint);
    void ClearSelection();
    void SelectAll();
    std::string GetSelectedText() const;
    void CopySelectionToClipboard();
    bool IsEntireTextSelected();
    bool TryGetSelectionSourceRange(THtmlTextSourceRange& ARange) const;
    bool SetSelectionSourceRange(const THtmlTextSourceRange& ARange);
    bool RestoreSelectionSourceRange(const THtmlTextSourceRange& ARange);
    bool TryGetCaretBounds(TRectF& ABounds);
    bool TryGetCaretLinePosition(float& APosition);
    bool TryGetSelectedTableColumnLayout(int32_t& AColumnIndex, std::vector<float>& AColumnWidths);
    // Logical ranges: positions in the list of the document's text nodes plus offsets.
    bool GetLogicalTextNodeIds(std::vector<uint64_t>& AIds);
    bool TryGetSelectionLogicalTextRange(int32_t& AStartNodeIndex, int32_t& AStartTextOffset, int32_t& AEndNodeIndex,
        int32_t& AEndTextOffset);
    bool SelectLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset, int32_t AEndNodeIndex,
        int32_t AEndTextOffset, bool AFocus);
    bool SetSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset, int32_t AEndNodeIndex,
        int32_t AEndTextOffset);
    bool RestoreSelectionLogicalTextRange(int32_t AStartNodeIndex, int32_t AStartTextOffset, int32_t AEndNodeIndex,
        int32_t AEndTextOffset);
    // Format states of the selection; AFormat 0 bold, 1 italic, 2 underline, 3 strike-through.
    bool TryGetSelectionInlineFormatState(int AFormat, bool& AAnyFormatted, bool& AAllFormatted);
    bool TryGetSelectionFontFamilyState(std::string& AFontFamily, bool& AMixed);
    bool TryGetSelectionFontSizeState(float& AFontSize, bool& AMixed);
    bool TryGetSelectionFontColorState(TAlphaColor& AFontColor, bool& AMixed);
    bool TryGetSelectionBackgroundColorState(TAlphaColor& ABackgroundColor, bool& AMixed);
    void ScrollCaretIntoView();
    void PaintSelectionAndCaret(IHtmlCanvas& ACanvas);
    void RestartCaretBlink();
    void StopCaretBlink();
    void CaretBlinkTimerTick();
    uint64_t SelectionTokenBuildCount() const { return FSelectionTokenBuildCount; }
    // Takes the tokens a worker collected from the scene of ASceneKey
    // (TryCollectSelectableTokensApart); false, and nothing changed, unless that is the scene
    // shown and its tokens are not collected yet.
    bool AdoptSelectionTokens(THtmlSelectableTextTokens&& ATokens, const std::string& ASceneKey);

    // Links, hover and scene queries (ViewerLinks.cpp).
    std::string GetLinkUrlAt(TPointF APoint, const std::vector<THtmlPaintItem>& AItems);
    bool TryGetLinkUrlAtPoint(TPointF APoint, const std::vector<THtmlPaintItem>& AItems, std::string& AHref,
        uint64_t& ASourceNodeId);
    void UpdateHoverCursor(TPointF APoint);
    void ClearHoveredLink();
    bool TryGetLinkActivationAt(TPointF APoint, THtmlViewerLinkActivation& ALink);
    bool TryGetFirstLinkActivation(THtmlViewerLinkActivation& ALink, TPointF& APoint);
    void ActivateLinkAt(TPointF APoint);
    bool ScrollToHtmlFragment(const std::string& AFragment);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    // A resize that came before the first paint is laid out at once, not after the timer:
    // a document loaded while hidden is never painted at the width it had then.
    void showEvent(QShowEvent* AEvent) override;
    // Shift with the ordinary wheel scrolls sideways where the content is wider.
    void wheelEvent(QWheelEvent* AEvent) override;

private:
    THtmlViewerCanvas* FCanvas = nullptr;
    std::unique_ptr<THtmlRemoteImageLoadTracker> FRemoteImageLoadTracker;
    QTimer* FResizeLayoutTimer = nullptr;
    QTimer* FImageLayoutRefreshTimer = nullptr;
    QTimer* FDeferredExactRefineTimer = nullptr;
    // Idle turns that make the bitmaps of layers far from the screen, a slice each.
    QTimer* FFarLayerRefreshTimer = nullptr;
    QTimer* FCaretBlinkTimer = nullptr;
    QWidget* FSelectPopup = nullptr;
    QWidget* FSelectPopupSurface = nullptr;
    bool FDestroying = false;
    // The document viewport width of the last scene build.
    float FSceneWidth = -1;

public:
    // Document lifecycle (DocumentLifecycle.cpp): what the viewport shows and how a
    // document reaches the screen.
    void LoadHtml(const std::string& AHtml);
    void ShowLoading(const std::string& AText);
    void ShowDocumentSkeleton(int32_t AImagePlaceholderCount);
    void Clear();
    void SetAllowRemoteImages(bool AValue);
    void LoadRemoteImages();
    void CancelRemoteImagesLoad();
    void SetCaptureSnapshotMode(bool AValue);
    void SetSuspendAsyncRefresh(bool AValue);
    void SetSuspendLiveCanvasRepaint(bool AValue);
    void SetPreferDeferredFirstPaint(bool AValue);
    void SetScriptEventsEnabled(bool AValue);
    bool ScriptEventsEnabled() const { return FScriptEventsEnabled; }
    int32_t GetPendingImageLoadCount() const;
    float GetDocumentHeight() const;
    std::string GetDocumentText();
    // Runs the owed phases (preload scan, style, layout, pre-paint, paint, composite).
    void RunDocumentLifecycle(bool AAllowFast);
    bool ShouldUseFastLayoutPass(const std::string& AHtml, const THtmlLayoutBlocks& ABlocks) const;
    // True when the scene cache holds the exact scene of the current document now.
    bool IsCurrentSceneCached() const;
    void ScheduleDeferredRefine();
    void StartImageSceneWarm();
    void ApplyPendingImageLayoutRefresh();
    // The full scene build of the viewport (ViewportSceneBuild.cpp).
    void BuildScene(bool AAllowFast);
    void RebuildLayoutKernel(float AWidth);
    bool IsDestroying() const { return FDestroying; }
    bool HasImageSceneWarmThread() const { return FImageSceneWarm != nullptr; }

    // Padding between the viewport's edges and the document (12 on every side by default).
    void SetPadding(float ALeft, float ATop, float ARight, float ABottom);
    float PaddingLeft() const { return FPaddingLeft; }
    float PaddingTop() const { return FPaddingTop; }
    float PaddingRight() const { return FPaddingRight; }
    float PaddingBottom() const { return FPaddingBottom; }

    // The control that shows this viewport now; null for a viewport on its own.
    IHtmlViewerControlHooks* ControlHooks() const { return FControlHooks; }
    void SetControlHooks(IHtmlViewerControlHooks* AHooks) { FControlHooks = AHooks; }

    // Lifecycle state operations the phases share.
    void SetDocumentLifecyclePhase(THtmlDocumentLifecyclePhase APhase);
    void AddDocumentDirtyFlags(THtmlDocumentDirtyFlags AFlags);
    void ResetDocumentLifecycle();
    void SetDocumentPreloadHints(const std::vector<THtmlBrowserPreloadHint>& AHints);
    void ClearPaintStructures();
    void BuildPaintLayers(bool AFragmentsOnly);
    void StopRemoteImageLoads();
    void RequestDocumentImages();
    void DoRemoteImagesLoadComplete(bool ASucceeded);

    // Events, fired with the viewport as sender (ViewerEvents.h).
    THtmlViewerLinkClickEvent FOnLinkClick;
    THtmlViewerLinkActivateEvent FOnLinkActivate;
    THtmlViewerLinkClickEvent FOnLinkHover;
    THtmlViewerEditCommandEvent FOnEditCommand;
    THtmlViewerNotifyEvent FOnSelectionChanged;
    THtmlViewerTextEditEvent FOnTextEdit;
    THtmlViewerImageResizeEvent FOnImageResize;
    THtmlViewerImageMoveEvent FOnImageMove;
    THtmlViewerResolveEditableObjectEvent FOnResolveEditableObject;
    THtmlViewerRemoteImagesLoadCompleteEvent FOnRemoteImagesLoadComplete;
    THtmlViewerFormSubmitEvent FOnFormSubmit;
    THtmlViewerFormFileRequestEvent FOnFormFileRequest;
    THtmlViewerFormInvalidEvent FOnFormInvalid;

    // The form fields that take typed text while a form control has the keyboard; null
    // while the document has no form state.
    IHtmlViewerFormTextInput* FFormTextInput = nullptr;

private:
    struct TImageSceneWarm;
    void CommonDocumentReset(bool AKeepSkeleton);
    void ResetDocumentState();
    void RunPreloadScanPhase();
    void RunLayoutPhase(bool AAllowFast);
    void RunPrePaintPhase();
    void RunPaintPhase();
    void RunCompositePhase();
    void QueueDocumentPreloads();
    void HandleDeferredExactRefineTimer();
    void HandleFarLayerRefreshTimer();
    void CompleteDeferredExactRefine();
    // What a warm-up of the exact scene is for: images that arrived, the exact pass after
    // the fast one, or a heavy mail laid out again at a new width.
    enum class TSceneWarmPurpose { Images, ExactRefine, Relayout };
    // Starts the warm-up thread on the exact scene of the document; false when it cannot
    // run now.
    bool StartSceneWarm(TSceneWarmPurpose APurpose);
    void HandleImageLayoutRefreshTimer();
    void HandleResizeLayoutTimer();
    void CompleteImageSceneWarm(const std::shared_ptr<TImageSceneWarm>& AWarm, bool AStored);
    void StopImageSceneWarm();
    void SizeCanvas(float AWidth, float AHeight);
    void ReportSceneFailure(const std::string& AContext, const std::exception& AError);

    IHtmlViewerControlHooks* FControlHooks = nullptr;
    std::shared_ptr<TImageSceneWarm> FImageSceneWarm;
    // The preload fetch of the current document while its thread has not been joined.
    std::shared_ptr<TDocumentPreloadWork> FDocumentPreload;
    bool FScriptEventsEnabled = false;
    float FPaddingLeft = ViewportPadding;
    float FPaddingTop = ViewportPadding;
    float FPaddingRight = ViewportPadding;
    float FPaddingBottom = ViewportPadding;
};

// The full scene build of a viewport at its document viewport width (scene cache first):
// THtmlViewerViewport::BuildScene.
void BuildSceneForViewport(THtmlViewerViewport& AViewport, bool AFast);

// A test seam called in the items pass of every scene build that misses the cache; it may
// raise to make the build fail, or ask for further builds. Null removes it.
using TViewportSceneBuildProbe = std::function<void(THtmlViewerViewport& AViewport)>;
void SetViewportSceneBuildProbe(TViewportSceneBuildProbe AProbe);

}
