#pragma once

// The preview view: the pages of a rendered report stacked vertically with gaps, each
// centred, inside a QScrollArea its owner provides (not resizable: the view sizes itself so
// the area scrolls over all pages). It paints only the pages in view from a cache of page
// images made at the display's pixel ratio, knows the current page, zooms by a factor or to
// the page width or the whole page, and pans with the mouse.

#include "velReport/Rendering/DisplayList.h"

#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QImage;
class QScrollArea;

namespace velReport {

enum TvrPreviewZoomMode : uint8_t { pzmFactor, pzmPageWidth, pzmWholePage };

// A page painted at ADpi with its white background.
QImage VrRenderPageBitmap(const TvrRenderedPage& APage, double ADpi);

class TvrPreviewView : public QWidget {
public:
    explicit TvrPreviewView(QWidget* AParent = nullptr);
    ~TvrPreviewView() override;

    // Keeps the current page in view when the new report still has it.
    void SetPages(TvrRenderedReport* APages, bool AOwns);
    void Clear();
    TvrRenderedReport* Pages() const { return FPages; }
    int PageCount() const;
    // 1-based; 0 without pages; 1 outside a scroll area.
    int CurrentPage() const;
    void GoToPage(int APage);
    float Zoom() const { return FZoom; }
    // Limited to 0.1..8; switches to pzmFactor.
    void SetZoom(float AZoom);
    TvrPreviewZoomMode ZoomMode() const { return FZoomMode; }
    void SetZoomMode(TvrPreviewZoomMode AMode);
    float EffectiveZoom() const;
    void UpdateSize();
    TvrColor Background() const { return FBackground; }
    void SetBackground(TvrColor AColor);
    std::function<void()> OnPageChanged;

    // The rectangle of page AIndex (0-based) in view units.
    QRectF PageRect(int AIndex) const;
    QSize ViewportSize() const;
    bool CanPan() const;
    // Page images made so far, and the pages that have one now.
    int RenderCount() const { return FRenderCount; }
    std::vector<int> CachedPages() const;
    // The pixel size of page AIndex's cached image; empty when it has none.
    QSize CachedBitmapSize(int AIndex) const;

protected:
    bool event(QEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    QScrollArea* ScrollBox() const;
    double PixelsPerMicrometre() const;
    const QImage& PageBitmap(int AIndex);
    void ViewportChanged();
    void ScrollToPage(int APage);
    void ConnectScrollBox();

    TvrRenderedReport* FPages = nullptr;
    bool FOwnsPages = false;
    float FZoom = 1;
    TvrPreviewZoomMode FZoomMode = pzmPageWidth;
    std::map<int, std::unique_ptr<QImage>> FCache;
    double FCacheScale = 0;
    float FPageGap = 16;
    TvrColor FBackground = 0xFF808890u;
    int FLastPage = -1;
    bool FUpdatingSize = false;
    bool FPanning = false;
    QPointF FPanStart;
    QPoint FPanOrigin;
    // Guarded: the box and its bars may be going away before the view (the box deletes its
    // children from its QWidget destructor, when it is no scroll area any more).
    QPointer<QScrollArea> FConnectedBox;
    QPointer<QScrollBar> FConnectedHorizontal;
    QPointer<QScrollBar> FConnectedVertical;
    bool FScreenConnected = false;
    int FRenderCount = 0;
};

} // namespace velReport
