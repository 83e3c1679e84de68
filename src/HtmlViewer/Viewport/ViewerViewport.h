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
    // Stores a prepared document and builds its scene at the document viewport width.
    void LoadPreparedHtml(const std::string& AHtml, const THtmlLayoutBlocks& ABlocks);
    void RepaintCanvas();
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
    QTimer* CaretBlinkTimer() const { return FCaretBlinkTimer; }
    QWidget* SelectPopup() const { return FSelectPopup; }
    THtmlRemoteImageLoadTracker* RemoteImageLoadTracker() const { return FRemoteImageLoadTracker.get(); }

    // Fired once when a tracked load of the remote images ends (with whether any loaded).
    std::function<void(THtmlViewerViewport& ASender, bool ASucceeded)> OnRemoteImagesLoadComplete;

    // The viewports alive now (registered at creation, removed at destruction).
    static std::vector<THtmlViewerViewport*> LiveViewers();
    static bool IsLiveViewer(const THtmlViewerViewport* AViewport);
    // Every cached scene dropped and every live viewer laid out again.
    static void RebuildLiveViewers();
    // Images that just became available (their keys): each live viewer that uses one
    // repaints, or lays out again when its layout follows the image's size.
    static void RefreshLiveViewersForLoadedImages(const std::vector<std::string>& AUrls);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    THtmlViewerCanvas* FCanvas = nullptr;
    std::unique_ptr<THtmlRemoteImageLoadTracker> FRemoteImageLoadTracker;
    QTimer* FResizeLayoutTimer = nullptr;
    QTimer* FImageLayoutRefreshTimer = nullptr;
    QTimer* FDeferredExactRefineTimer = nullptr;
    QTimer* FCaretBlinkTimer = nullptr;
    QWidget* FSelectPopup = nullptr;
    QWidget* FSelectPopupSurface = nullptr;
    bool FDestroying = false;

public:
    // The control that shows this viewport now; null for a viewport on its own.
    IHtmlViewerControlHooks* ControlHooks() const { return FControlHooks; }
    void SetControlHooks(IHtmlViewerControlHooks* AHooks) { FControlHooks = AHooks; }

    // Events, fired with the viewport as sender (ViewerEvents.h).
    THtmlViewerEditCommandEvent FOnEditCommand;
    THtmlViewerNotifyEvent FOnSelectionChanged;
    THtmlViewerTextEditEvent FOnTextEdit;
    THtmlViewerImageResizeEvent FOnImageResize;
    THtmlViewerImageMoveEvent FOnImageMove;
    THtmlViewerResolveEditableObjectEvent FOnResolveEditableObject;

    // The form fields that take typed text while a form control has the keyboard; null
    // while the document has no form state.
    IHtmlViewerFormTextInput* FFormTextInput = nullptr;

private:
    IHtmlViewerControlHooks* FControlHooks = nullptr;
};

// The full scene build of a viewport at its document viewport width (scene cache first).
void BuildSceneForViewport(THtmlViewerViewport& AViewport, bool AFast);

}
