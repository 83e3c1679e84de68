#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Forms/FormModel.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/Selection.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/DocumentBackground.h"
#include "HtmlViewer/Viewport/DocumentImages.h"
#include "HtmlViewer/Viewport/DocumentPreloads.h"
#include "HtmlViewer/Viewport/FormControls.h"
#include "HtmlViewer/Viewport/LiveViewers.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneDump.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <QPainter>
#include <QRegion>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <QCoreApplication>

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

}

// ---------------------------------------------------------------------------------------
// Viewport

const THtmlViewerViewportState& ViewportState(const THtmlViewerViewport& AViewport) { return AViewport; }
THtmlViewerViewportState& ViewportState(THtmlViewerViewport& AViewport) { return AViewport; }
float ViewportDocumentWidth(const THtmlViewerViewport& AViewport) { return AViewport.GetDocumentViewportWidth(); }

THtmlViewerViewport::THtmlViewerViewport(QWidget* AOwner)
    : QScrollArea(AOwner)
{
    EnsureHtmlViewerUnitInitialized();
    // 1. The scroll box: padding 12 on every side; it scrolls sideways only when a scene
    // is wider than the document (SizeCanvas).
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
    FDeferredExactRefineTimer = MakeTimer(this, 75);
    connect(FDeferredExactRefineTimer, &QTimer::timeout, this, [this] { HandleDeferredExactRefineTimer(); });
    FFarLayerRefreshTimer = MakeTimer(this, 0);
    connect(FFarLayerRefreshTimer, &QTimer::timeout, this, [this] { HandleFarLayerRefreshTimer(); });
    connect(FImageLayoutRefreshTimer, &QTimer::timeout, this, [this] { HandleImageLayoutRefreshTimer(); });
    connect(FResizeLayoutTimer, &QTimer::timeout, this, [this] { HandleResizeLayoutTimer(); });
    // 5-8. Lifecycle, selection, preloads and form state start empty (field defaults).
    // 9. Caret blink.
    FCaretBlinkTimer = MakeTimer(this, 530);
    FCaretBlinkTimer->setSingleShot(false);
    connect(FCaretBlinkTimer, &QTimer::timeout, this, [this] { CaretBlinkTimerTick(); });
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
    // 3. Warm-ups in flight become stale; the preload fetch stops and its thread ends
    // before anything it fills can go.
    ++FImageSceneWarmGeneration;
    StopImageSceneWarm();
    StopDocumentPreload(FDocumentPreload);
    // 4. Timers.
    FResizeLayoutPending = false;
    FResizeLayoutTimer->stop();
    FDeferredExactRefineTimer->stop();
    FImageLayoutRefreshTimer->stop();
    FFarLayerRefreshTimer->stop();
    FFarLayerRefreshNext = -1;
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
    // 8. The canvas goes while this is still a viewport: left to Qt, it would go after this
    // object's destructors had run, and the focus it loses on the way calls back into it.
    delete FCanvas;
    FCanvas = nullptr;
    // 9. The tracker goes with its owner; Qt frees the other child widgets and timers.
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
    return std::max(MinDocumentViewportWidth, static_cast<float>(width()) - FPaddingLeft - FPaddingRight);
}

float THtmlViewerViewport::GetCanvasContentHeight(float AHeight) const
{
    float result = std::max(1.0f, AHeight);
    if (FEditable)
        result = std::max(result, std::max(1.0f, static_cast<float>(height()) - FPaddingTop - FPaddingBottom));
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
    if (FSuspendLiveCanvasRepaint)
        return;
    // Form controls are drawn into cached layer bitmaps: those are painted again.
    if (FFormState && FFormState->ControlCount() > 0)
        InvalidatePaintLayers(*this);
    if (FRepaintGatherDepth > 0) {
        FRepaintGathered = true;
        return;
    }
    if (FCanvas)
        FCanvas->update();
}

namespace {

// The rows the selection shows in (the caret's box, or from one end's line to the other's),
// over collected tokens.
bool TryGetGatherCaret(THtmlViewerViewport& v, TRectF& ACaret)
{
    if (!v.FSelectionTokensValid || v.FSelection.Active.TokenIndex < 0 || v.FSelection.Anchor.TokenIndex < 0)
        return false;
    TRectF anchor;
    if (!TryGetCaretRect(v.FSelectionTokens, { v.FSelection.Active, v.FSelection.Active }, ACaret)
        || !TryGetCaretRect(v.FSelectionTokens, { v.FSelection.Anchor, v.FSelection.Anchor }, anchor))
        return false;
    ACaret.Top = std::min(ACaret.Top, anchor.Top);
    ACaret.Bottom = std::max(ACaret.Bottom, anchor.Bottom);
    return true;
}

}

void THtmlViewerViewport::BeginGatheredRepaint()
{
    if (FRepaintGatherDepth++ > 0)
        return;
    FRepaintGathered = false;
    FEditDamageKnown = false;
    FGatherGeneration = FDocumentGeneration;
    FGatherCaretKnown = TryGetGatherCaret(*this, FGatherCaret);
}

void THtmlViewerViewport::NoteEditDamage(float ATop, float ABottom, bool AToEnd)
{
    if (FRepaintGatherDepth <= 0)
        return;
    if (!FEditDamageKnown) {
        FEditDamageTop = ATop;
        FEditDamageBottom = ABottom;
        FEditDamageToEnd = AToEnd;
    } else {
        FEditDamageTop = std::min(FEditDamageTop, ATop);
        FEditDamageBottom = std::max(FEditDamageBottom, ABottom);
        FEditDamageToEnd = FEditDamageToEnd || AToEnd;
    }
    FEditDamageKnown = true;
    FEditDamageGeneration = FDocumentGeneration;
}

void THtmlViewerViewport::EndGatheredRepaint()
{
    if (FRepaintGatherDepth <= 0 || --FRepaintGatherDepth > 0 || !FRepaintGathered || !FCanvas)
        return;
    FRepaintGathered = false;
    const int width = FCanvas->width();
    const int height = FCanvas->height();
    // The scene changed where a road said, and nothing changed it after; or not at all.
    const bool sceneKnown = FDocumentGeneration == FGatherGeneration
        || (FEditDamageKnown && FEditDamageGeneration == FDocumentGeneration);
    TRectF caret;
    const bool caretKnown = FGatherCaretKnown && TryGetGatherCaret(*this, caret);
    if (!sceneKnown || !caretKnown || width <= 0 || height <= 0) {
        FCanvas->update();
        return;
    }
    // Rows of the canvas, its whole width: glyphs and outsets may reach past an item's box
    // sideways, and a few pixels above and below it.
    constexpr float Margin = 4;
    QRegion region;
    const auto rows = [&](float ATop, float ABottom) {
        const int top = std::max(0, static_cast<int>(std::floor(ATop - Margin)));
        const int bottom = std::min(height, static_cast<int>(std::ceil(ABottom + Margin)));
        if (bottom > top)
            region += QRect(0, top, width, bottom - top);
    };
    if (FEditDamageKnown && FEditDamageGeneration == FDocumentGeneration)
        rows(FEditDamageTop, FEditDamageToEnd ? static_cast<float>(height) : FEditDamageBottom);
    rows(FGatherCaret.Top, FGatherCaret.Bottom);
    rows(caret.Top, caret.Bottom);
    FCanvas->update(region);
}

void THtmlViewerViewport::wheelEvent(QWheelEvent* AEvent)
{
    QScrollBar* bar = horizontalScrollBar();
    const QPoint delta = AEvent->angleDelta();
    if ((AEvent->modifiers() & Qt::ShiftModifier) && delta.x() == 0 && delta.y() != 0 && bar->maximum() > bar->minimum()) {
        QWheelEvent sideways(AEvent->position(), AEvent->globalPosition(), QPoint(AEvent->pixelDelta().y(), 0),
            QPoint(delta.y(), 0), AEvent->buttons(), AEvent->modifiers() & ~Qt::ShiftModifier, AEvent->phase(),
            AEvent->inverted(), AEvent->source());
        QCoreApplication::sendEvent(bar, &sideways);
        AEvent->setAccepted(sideways.isAccepted());
        return;
    }
    QScrollArea::wheelEvent(AEvent);
}

void THtmlViewerViewport::showEvent(QShowEvent* AEvent)
{
    QScrollArea::showEvent(AEvent);
    if (FResizeLayoutPending && !FSuppressResizeRebuild && !FDestroying)
        HandleResizeLayoutTimer();
}

void THtmlViewerViewport::resizeEvent(QResizeEvent* AEvent)
{
    QScrollArea::resizeEvent(AEvent);
    // The open select's pop-up would no longer sit below its control.
    if (FOpenSelectNodeId != 0)
        CloseSelectPopup(*this, false);
    if (FSuppressResizeRebuild || !FCanvas)
        return;
    if (FShowDocumentSkeleton) {
        FCanvas->resize(static_cast<int>(std::max(1.0f, GetDocumentViewportWidth())), std::max(480, FCanvas->height()));
        RepaintCanvas();
        return;
    }
    if (FEditable)
        FCanvas->resize(FCanvas->width(), static_cast<int>(GetCanvasContentHeight(static_cast<float>(FCanvas->height()))));
    // Without a document the canvas only carries a loading text: it follows the width.
    if (FBlocks.empty()) {
        FCanvas->resize(static_cast<int>(GetDocumentViewportWidth()), FCanvas->height());
        return;
    }
    // The scroll area reports its inner viewport's resizes here too (a vertical scroll bar
    // that comes with a long document): the document's width, and so its layout, stays.
    if (std::fabs(GetDocumentViewportWidth() - FSceneWidth) < 0.5f && !FResizeLayoutPending) {
        RepaintCanvas();
        return;
    }
    // A document is laid out again at the new width, at most once per timer interval
    // during a continuous resize; the old scene shows meanwhile.
    AddDocumentDirtyFlags(DocumentRelayoutFlags);
    if (FCaptureSnapshotMode) {
        RunDocumentLifecycle(false);
        return;
    }
    FResizeLayoutPending = true;
    if (!FResizeLayoutTimer->isActive())
        FResizeLayoutTimer->start();
    RepaintCanvas();
}

}
