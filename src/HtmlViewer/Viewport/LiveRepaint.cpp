// Live repaint requests of a viewport, painting its scene into a caller's canvas, the
// repaint of every live viewer, and the live paint metrics that time canvas paints.

#include "HtmlViewer/Viewport/ViewerViewport.h"

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"

#include <QScrollBar>

#include <chrono>
#include <cmath>

namespace HtmlViewer {

namespace {

// The widget and every parent visible, and the window it sits in shown.
bool IsShownOnScreen(const QWidget* AWidget)
{
    for (const QWidget* widget = AWidget; widget != nullptr; widget = widget->parentWidget()) {
        if (!widget->isVisible())
            return false;
    }
    return AWidget != nullptr;
}

class TCanvasStateGuard {
public:
    explicit TCanvasStateGuard(IHtmlCanvas& ACanvas)
        : FCanvas(ACanvas)
    {
        FCanvas.SaveState();
    }
    ~TCanvasStateGuard() { FCanvas.RestoreState(); }
    TCanvasStateGuard(const TCanvasStateGuard&) = delete;
    TCanvasStateGuard& operator=(const TCanvasStateGuard&) = delete;

private:
    IHtmlCanvas& FCanvas;
};

}

void THtmlViewerViewport::RequestLiveCanvasRepaint()
{
    EnsureCanvas();
    if (FCanvas)
        FCanvas->update();
    else
        update();
}

void THtmlViewerViewport::PaintSceneToCanvas(IHtmlCanvas* ACanvas, const TRectF& ADestRect)
{
    if (ACanvas == nullptr)
        return;
    ACanvas->FillRect(ADestRect, 0, FDocumentBackgroundColor, 1);
    if (!FLoadingText.empty()) {
        ACanvas->SetFillColor(0xFF5C6670);
        ACanvas->FillText(ADestRect, FLoadingText, hctaLeading, hctaLeading, mtdLtr, 1);
        return;
    }
    // The part of the document at the current scroll position, with 200 px to spare
    // above and below.
    const float scrollY = static_cast<float>(verticalScrollBar()->value());
    const TRectF clip { -100000, scrollY - 200, 100000, scrollY + ADestRect.Height() + 200 };
    const TPointF offset { ADestRect.Left, ADestRect.Top - scrollY };
    TCanvasStateGuard state(*ACanvas);
    ACanvas->IntersectClipRect(ADestRect);
    PaintLayersToCanvas(*this, *ACanvas, clip, offset);
}

int64_t THtmlViewerViewport::LivePaintStopwatchTicks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

int64_t THtmlViewerViewport::LivePaintStopwatchFrequency() { return 1000000000; }

void THtmlViewerViewport::RecordLivePaint(int64_t AElapsedTicks)
{
    FLastLivePaintElapsedUs = std::llround(static_cast<double>(AElapsedTicks) * 1000000.0
        / static_cast<double>(LivePaintStopwatchFrequency()));
    ++FLivePaintCount;
    FLivePaintTotalUs += FLastLivePaintElapsedUs;
    FLastLivePaintCompletedTicks = LivePaintStopwatchTicks();
}

void THtmlViewerViewport::ResetLivePaintMetrics()
{
    FLastLivePaintElapsedUs = 0;
    FLastLivePaintCompletedTicks = 0;
    FLivePaintCount = 0;
    FLivePaintTotalUs = 0;
}

void THtmlViewerViewport::RepaintLiveViewers()
{
    // The list is copied under its monitor; the repaints run outside it.
    for (THtmlViewerViewport* viewer : LiveViewers()) {
        if (viewer == nullptr || viewer->FHtml.empty() || !IsShownOnScreen(viewer))
            continue;
        if (viewer->FCanvas)
            viewer->FCanvas->update();
        else
            viewer->update();
    }
}

}
