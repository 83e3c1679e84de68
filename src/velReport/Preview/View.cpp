/*
 * Lays out the pages of a rendered report in one tall widget, paints those in sight from cached
 * images and scrolls through the bars of the surrounding scroll area. PageRect() is the single
 * source of page positions: painting, the current page and scrolling to a page all use it, and it
 * depends on EffectiveZoom(). Changes of pages or zoom go through UpdateSize(), which also returns
 * the view to the top, so the callers note the current page first and scroll back to it
 * afterwards. Movements of the scroll bars arrive in ViewportChanged(), which reports a new
 * current page and repaints.
 */
#include "velReport/Preview/View.h"

#include "velReport/Rendering/Painting.h"

#include <QEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

// At zoom 1 the view shows 96 pixels to the inch, so an A4 page of 210000 µm is about 794 pixels
// wide.
constexpr double PreviewPixelsPerMicrometreAtOne = 96.0 / 25400.0;
constexpr int PreviewScrollBarRoom = 18;

} // namespace

QImage VrRenderPageBitmap(const TvrRenderedPage& APage, double ADpi)
{
    // The page image is cleared to white, which is the page's background.
    return VrRenderPageImage(APage, ADpi / 25400.0);
}

TvrPreviewView::TvrPreviewView(QWidget* AParent)
    : QWidget(AParent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Moves then arrive without a pressed button too, which mouseMoveEvent() needs to keep the
    // cursor shape current.
    setMouseTracking(true);
}

TvrPreviewView::~TvrPreviewView()
{
    // Cut first, so that a bar changing its value during the teardown no longer reaches
    // ViewportChanged() of a half-destroyed view.
    if (FConnectedHorizontal != nullptr)
        disconnect(FConnectedHorizontal, nullptr, this, nullptr);
    if (FConnectedVertical != nullptr)
        disconnect(FConnectedVertical, nullptr, this, nullptr);
    OnPageChanged = nullptr;
    Clear();
}

void TvrPreviewView::SetPages(TvrRenderedReport* APages, bool AOwns)
{
    // Has to come before Clear(), since CurrentPage() works from the old pages.
    const int remembered = CurrentPage();
    Clear();
    FPages = APages;
    FOwnsPages = AOwns;
    UpdateSize();
    if (remembered > 1 && remembered <= PageCount())
        ScrollToPage(remembered);
    // No page number is -1, so ViewportChanged() calls OnPageChanged for the new report even when
    // the number is the same as before.
    FLastPage = -1;
    ViewportChanged();
}

void TvrPreviewView::Clear()
{
    FCache.clear();
    if (FOwnsPages)
        delete FPages;
    FPages = nullptr;
    FOwnsPages = false;
    update();
}

int TvrPreviewView::PageCount() const
{
    return FPages != nullptr ? FPages->Count() : 0;
}

QScrollArea* TvrPreviewView::ScrollBox() const
{
    for (QWidget* parent = parentWidget(); parent != nullptr; parent = parent->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(parent))
            return box;
    return nullptr;
}

QSize TvrPreviewView::ViewportSize() const
{
    const QScrollArea* box = ScrollBox();
    // maximumViewportSize() is the area as if no scroll bars were shown, so a fitted zoom does not
    // flip as the bars come and go; room for a bar is subtracted by the callers.
    const QSize size = box != nullptr ? box->maximumViewportSize() : this->size();
    return QSize(std::max(50, size.width()), std::max(50, size.height()));
}

float TvrPreviewView::EffectiveZoom() const
{
    if (FZoomMode == pzmFactor || PageCount() == 0)
        return FZoom;
    // The widest and the highest page decide, so one zoom fits all pages, and starting at 1 avoids
    // a division by zero. For A4 in a viewport of 1000 by 800, page width gives (1000 - 18 - 32) /
    // 793.7 = 1.20 and whole page the smaller (800 - 32) / 1122.5 = 0.68.
    TvrLength widest = 1, highest = 1;
    for (const auto& page : FPages->Pages) {
        widest = std::max(widest, page->Width);
        highest = std::max(highest, page->Height);
    }
    const QSize viewport = ViewportSize();
    double zoom = (viewport.width() - PreviewScrollBarRoom - 2.0 * FPageGap) / (widest * PreviewPixelsPerMicrometreAtOne);
    if (FZoomMode == pzmWholePage)
        zoom = std::min(zoom, (viewport.height() - 2.0 * FPageGap) / (highest * PreviewPixelsPerMicrometreAtOne));
    return static_cast<float>(std::clamp(zoom, 0.1, 8.0));
}

double TvrPreviewView::PixelsPerMicrometre() const
{
    return EffectiveZoom() * PreviewPixelsPerMicrometreAtOne;
}

QRectF TvrPreviewView::PageRect(int AIndex) const
{
    const double p = PixelsPerMicrometre();
    // Sums all pages above, as their heights may differ. With A4 at zoom 1 the first page starts
    // at 16 and the second at 16 + 1122.5 + 16 = 1154.5. AIndex must be a valid page.
    double top = FPageGap;
    for (int i = 0; i < AIndex; ++i)
        top += FPages->GetPage(i).Height * p + FPageGap;
    const TvrRenderedPage& page = FPages->GetPage(AIndex);
    const double width = page.Width * p, height = page.Height * p;
    return QRectF(std::max<double>(FPageGap, (this->width() - width) / 2), top, width, height);
}

void TvrPreviewView::UpdateSize()
{
    // Resizing can lead back here through the surrounding layout; a nested call returns at once.
    if (FUpdatingSize)
        return;
    FUpdatingSize = true;
    FCache.clear();
    QSize viewport = ViewportSize();
    const double p = PixelsPerMicrometre();
    double total = FPageGap, widest = 0;
    for (int i = 0; i < PageCount(); ++i) {
        total += FPages->GetPage(i).Height * p + FPageGap;
        widest = std::max(widest, FPages->GetPage(i).Width * p);
    }
    int w = viewport.width();
    if (total > viewport.height())
        w -= PreviewScrollBarRoom;
    move(0, 0);
    resize(static_cast<int>(std::ceil(std::max<double>(w, widest + 2 * FPageGap))), static_cast<int>(std::ceil(std::max<double>(viewport.height(), total))));
    update();
    FUpdatingSize = false;
}

void TvrPreviewView::SetZoom(float AZoom)
{
    const int remembered = CurrentPage();
    FZoom = std::clamp(AZoom, 0.1f, 8.0f);
    FZoomMode = pzmFactor;
    UpdateSize();
    ScrollToPage(remembered);
}

void TvrPreviewView::SetZoomMode(TvrPreviewZoomMode AMode)
{
    const int remembered = CurrentPage();
    FZoomMode = AMode;
    // Keeps the fitted factor, so a later change to pzmFactor carries on from this size.
    if (AMode != pzmFactor)
        FZoom = EffectiveZoom();
    UpdateSize();
    ScrollToPage(remembered);
}

void TvrPreviewView::SetBackground(TvrColor AColor)
{
    FBackground = AColor;
    update();
}

int TvrPreviewView::CurrentPage() const
{
    if (PageCount() == 0)
        return 0;
    const QScrollArea* box = ScrollBox();
    if (box == nullptr)
        return 1;
    // A page becomes current once its top passes a third of the viewport's height. With the second
    // page at 1154.5 and a viewport 900 high, a scroll value of 800 probes at 1100 and gives page
    // 1, while 900 probes at 1200 and gives page 2.
    const double probe = box->verticalScrollBar()->value() + box->viewport()->height() / 3.0;
    int current = 1;
    for (int i = 0; i < PageCount(); ++i)
        if (PageRect(i).top() <= probe)
            current = i + 1;
    return current;
}

void TvrPreviewView::ScrollToPage(int APage)
{
    QScrollArea* box = ScrollBox();
    if (PageCount() == 0 || box == nullptr || APage < 1)
        return;
    const int page = std::clamp(APage, 1, PageCount());
    // Leaves the gap visible above the page, so page 1 scrolls to 0.
    box->verticalScrollBar()->setValue(static_cast<int>(std::lround(PageRect(page - 1).top() - FPageGap)));
}

void TvrPreviewView::GoToPage(int APage)
{
    if (PageCount() == 0 || ScrollBox() == nullptr)
        return;
    ScrollToPage(std::clamp(APage, 1, PageCount()));
}

bool TvrPreviewView::CanPan() const
{
    const QScrollArea* box = ScrollBox();
    if (box == nullptr || PageCount() == 0)
        return false;
    // UpdateSize() rounds the size up, so an excess of a single unit does not count as room to
    // pan.
    return width() > box->viewport()->width() + 1 || height() > box->viewport()->height() + 1;
}

std::vector<int> TvrPreviewView::CachedPages() const
{
    std::vector<int> pages;
    for (const auto& [index, image] : FCache)
        pages.push_back(index);
    return pages;
}

QSize TvrPreviewView::CachedBitmapSize(int AIndex) const
{
    const auto found = FCache.find(AIndex);
    return found != FCache.end() ? found->second->size() : QSize();
}

const QImage& TvrPreviewView::PageBitmap(int AIndex)
{
    // Image pixels per micrometre: the view's scale times the display's pixel ratio, so zoom 1 at
    // ratio 2 renders at 192 dpi. A changed scale makes all cached images useless, hence the
    // clearing.
    const double scale = PixelsPerMicrometre() * devicePixelRatioF();
    if (std::abs(scale - FCacheScale) > 1e-9) {
        FCache.clear();
        FCacheScale = scale;
    }
    auto found = FCache.find(AIndex);
    if (found == FCache.end()) {
        auto image = std::make_unique<QImage>(VrRenderPageBitmap(FPages->GetPage(AIndex), scale * 25400.0));
        image->setDevicePixelRatio(devicePixelRatioF());
        ++FRenderCount;
        found = FCache.emplace(AIndex, std::move(image)).first;
    }
    // The reference holds only until the page's cache entry is dropped, so it is for immediate
    // use.
    return *found->second;
}

void TvrPreviewView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Qt does not clear the background of a widget with WA_OpaquePaintEvent, so the whole area has
    // to be filled here.
    painter.fillRect(rect(), QColor::fromRgba(FBackground));
    if (PageCount() == 0)
        return;
    // The scroll values are view coordinates. The whole viewport is tested rather than the event's
    // region, so a partial repaint does not throw away images of pages still in sight.
    QRectF visible = rect();
    if (const QScrollArea* box = ScrollBox())
        visible = QRectF(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value(), box->viewport()->width(), box->viewport()->height());
    for (int i = 0; i < PageCount(); ++i) {
        const QRectF page = PageRect(i);
        if (!page.intersects(visible)) {
            FCache.erase(i);
            continue;
        }
        painter.fillRect(page.translated(3, 3), QColor::fromRgba(0x50000000u));
        painter.drawImage(page, PageBitmap(i));
    }
}

void TvrPreviewView::ViewportChanged()
{
    const int current = CurrentPage();
    if (current != FLastPage) {
        FLastPage = current;
        if (OnPageChanged)
            OnPageChanged();
    }
    update();
}

void TvrPreviewView::ConnectScrollBox()
{
    QScrollArea* box = ScrollBox();
    // Both event() and showEvent() come here; without this test the same bars would be connected
    // twice.
    if (box == FConnectedBox)
        return;
    if (FConnectedHorizontal != nullptr)
        disconnect(FConnectedHorizontal, nullptr, this, nullptr);
    if (FConnectedVertical != nullptr)
        disconnect(FConnectedVertical, nullptr, this, nullptr);
    FConnectedBox = box;
    FConnectedHorizontal = box != nullptr ? box->horizontalScrollBar() : nullptr;
    FConnectedVertical = box != nullptr ? box->verticalScrollBar() : nullptr;
    if (box != nullptr) {
        connect(FConnectedHorizontal, &QScrollBar::valueChanged, this, [this] { ViewportChanged(); });
        connect(FConnectedVertical, &QScrollBar::valueChanged, this, [this] { ViewportChanged(); });
    }
}

bool TvrPreviewView::event(QEvent* AEvent)
{
    if (AEvent->type() == QEvent::ParentChange)
        ConnectScrollBox();
    return QWidget::event(AEvent);
}

void TvrPreviewView::showEvent(QShowEvent* AEvent)
{
    // ParentChange reports only a new direct parent, so a scroll area added further up is found
    // here at the latest.
    QWidget::showEvent(AEvent);
    ConnectScrollBox();
    // The native window may not exist before the first showing. The flag keeps later showings from
    // connecting again.
    if (!FScreenConnected && window()->windowHandle() != nullptr) {
        FScreenConnected = true;
        connect(window()->windowHandle(), &QWindow::screenChanged, this, [this] {
            FCache.clear();
            update();
        });
    }
}

void TvrPreviewView::mousePressEvent(QMouseEvent* AEvent)
{
    QScrollArea* box = ScrollBox();
    if (AEvent->button() == Qt::LeftButton && CanPan() && box != nullptr) {
        FPanning = true;
        FPanStart = AEvent->globalPosition();
        FPanOrigin = QPoint(box->horizontalScrollBar()->value(), box->verticalScrollBar()->value());
        AEvent->accept();
        return;
    }
    QWidget::mousePressEvent(AEvent);
}

void TvrPreviewView::mouseMoveEvent(QMouseEvent* AEvent)
{
    setCursor(CanPan() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QScrollArea* box = ScrollBox();
    if (FPanning && box != nullptr) {
        // Global positions: the view moves under the mouse as it scrolls.
        const QPointF moved = AEvent->globalPosition() - FPanStart;
        // Dragging moves the page with the mouse, so the scroll value runs the other way: from
        // 400, a drag 30 to the left gives 430.
        box->horizontalScrollBar()->setValue(std::max(0, static_cast<int>(std::lround(FPanOrigin.x() - moved.x()))));
        box->verticalScrollBar()->setValue(std::max(0, static_cast<int>(std::lround(FPanOrigin.y() - moved.y()))));
        AEvent->accept();
        return;
    }
    QWidget::mouseMoveEvent(AEvent);
}

void TvrPreviewView::mouseReleaseEvent(QMouseEvent* AEvent)
{
    FPanning = false;
    QWidget::mouseReleaseEvent(AEvent);
}

} // namespace velReport
