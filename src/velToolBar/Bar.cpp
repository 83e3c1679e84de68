/*
 * Lays out tool buttons and other widgets in a strip, paints the strip and turns mouse gestures on
 * its grip into drag calls on the parent. Child events, a child's show or hide, a resize and the
 * setters that affect layout end in ArrangeContent, which places the children and, in band style,
 * fits the width and tells the host. The host, found by casting the parent, may answer with a new
 * geometry, which returns as a resize; FArranging stops one pass from starting inside another.
 */
#include "velToolBar/Bar.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>

#include <cmath>

namespace velToolBar {

TvelToolBar::TvelToolBar(QWidget* AParent)
    : QWidget(AParent)
{
    FTheme.OnChange = [this](TvelToolBarTheme*) {
        ArrangeContent();
        update();
    };
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    resize(120, 28);
    // Created straight into a control bar: the bar could not see the band while it was built.
    if (IVelToolBarHost* host = Host())
        host->BandChanged(this);
}

TvelToolBar::~TvelToolBar()
{
    // The QWidget base deletes the children after this class's members are gone, so the filters
    // come off here and the flag turns ArrangeContent into a no-op.
    FDestroying = true;
    for (QObject* child : children())
        child->removeEventFilter(this);
}

TvelToolBarTheme& TvelToolBar::ToolBarTheme()
{
    if (auto* source = dynamic_cast<IVelToolBarThemeSource*>(parentWidget()))
        return source->ToolBarTheme();
    return FTheme;
}

IVelToolBarHost* TvelToolBar::Host() const
{
    return dynamic_cast<IVelToolBarHost*>(parentWidget());
}

bool TvelToolBar::GripVisible() const
{
    if (!FShowGrip || FBarStyle != tbbBand)
        return false;
    IVelToolBarHost* host = Host();
    return !host || !host->IsLocked();
}

// An empty rectangle contains no point, so a locked host, a menu bar or a hidden grip also rules
// out starting a drag in mousePressEvent.
QRectF TvelToolBar::GripRect()
{
    if (!GripVisible())
        return {};
    return QRectF(0, 0, ToolBarTheme().GripWidth(), height());
}

float TvelToolBar::ContentStart()
{
    return GripVisible() ? ToolBarTheme().GripWidth() + 1 : 3;
}

float TvelToolBar::ItemWidth(QWidget* AChild) const
{
    if (auto* button = dynamic_cast<TvelToolButton*>(AChild))
        return button->PreferredWidth();
    return static_cast<float>(AChild->width());
}

// Must add up the same steps as ArrangeContent: without a grip, two visible 24 wide buttons stand
// at 3 and 28, and the width is 3 + 25 + 25 + 3 = 56.
float TvelToolBar::ContentWidth()
{
    float result = ContentStart();
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isHidden())
            result += ItemWidth(w) + 1;
    }
    return std::ceil(result + 3);
}

void TvelToolBar::ArrangeContent()
{
    if (FArranging || FDestroying)
        return;
    FArranging = true;
    const float bandHeight = static_cast<float>(height());
    const float h = std::min(ToolBarTheme().ButtonSize(), bandHeight - 2);
    float x = ContentStart();
    for (QObject* child : children()) {
        // isHidden is the child's own state, unlike isVisible, so the layout is also right while
        // the band itself is not on screen yet.
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isHidden())
            continue;
        const float width = ItemWidth(w);
        // Buttons take the theme's size, other controls keep their own height; both leave at least
        // one pixel above and below. A control 20 high in a band of 28 gets top 4.
        const float height = dynamic_cast<TvelToolButton*>(w) ? h : std::min<float>(w->height(), bandHeight - 2);
        w->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround((bandHeight - height) / 2)),
            static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height)));
        x += width + 1;
    }
    bool changed = false;
    if (FBarStyle == tbbBand) {
        const float wanted = ContentWidth();
        // A pass that finds the width already fitting leaves changed false and tells the host
        // nothing, which ends the exchange of resizes between the two.
        if (std::fabs(width() - wanted) > 0.5f) {
            resize(static_cast<int>(wanted), height());
            changed = true;
        }
    }
    // Cleared before the host is told, since the host's Arrange may resize this band and that
    // resize has to lay out the children again.
    FArranging = false;
    if (changed)
        if (IVelToolBarHost* host = Host())
            host->BandChanged(this);
}

TvelToolButton* TvelToolBar::AddButton(const std::string& AGlyphPath, const std::string& AHint,
    std::function<void()> AOnClick, TvelToolButtonStyle AStyle, const std::string& ACaption)
{
    // Built without a parent, so that the band sees a whole button when it arrives.
    auto* button = new TvelToolButton();
    button->SetStyle(AStyle);
    button->SetGlyphPath(AGlyphPath);
    button->SetHint(AHint);
    button->SetCaption(ACaption);
    button->OnClick = std::move(AOnClick);
    button->SetShowCaption(FShowCaptions);
    // setParent fires childEvent while the button is still hidden, so that pass skips it; it gets
    // its place once show has run.
    button->setParent(this);
    button->show();
    ArrangeContent();
    return button;
}

TvelToolButton* TvelToolBar::AddSeparator()
{
    auto* button = new TvelToolButton();
    button->SetStyle(tbsSeparator);
    button->setParent(this);
    button->show();
    ArrangeContent();
    return button;
}

void TvelToolBar::AddControl(QWidget* AControl, int AWidth)
{
    AControl->resize(AWidth, AControl->height());
    AControl->setParent(this);
    AControl->show();
    ArrangeContent();
}

void TvelToolBar::SetShowGrip(bool AValue)
{
    if (AValue == FShowGrip)
        return;
    FShowGrip = AValue;
    ArrangeContent();
    update();
}

void TvelToolBar::SetBarStyle(TvelToolBarStyle AValue)
{
    if (AValue == FBarStyle)
        return;
    FBarStyle = AValue;
    ArrangeContent();
    update();
}

void TvelToolBar::SetShowCaptions(bool AValue)
{
    if (AValue == FShowCaptions)
        return;
    FShowCaptions = AValue;
    FArranging = true; // one layout at the end, not one per button
    for (QObject* child : children())
        if (auto* button = dynamic_cast<TvelToolButton*>(child))
            button->SetShowCaption(AValue);
    FArranging = false;
    ArrangeContent();
}

void TvelToolBar::setVisible(bool AVisible)
{
    // Taken before the base call, so the host hears only of real changes and not of a repeated
    // show or hide.
    const bool was = !isHidden();
    QWidget::setVisible(AVisible);
    if (was != AVisible)
        if (IVelToolBarHost* host = Host())
            host->BandChanged(this);
}

void TvelToolBar::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    // A child may arrive while its own constructor runs, so only isWidgetType is asked here and
    // its concrete class is left to the later passes.
    if (AEvent->added() && AEvent->child()->isWidgetType()) {
        AEvent->child()->installEventFilter(this);
        ArrangeContent();
    } else if (AEvent->removed() && !FDestroying) {
        AEvent->child()->removeEventFilter(this);
        ArrangeContent();
    }
}

bool TvelToolBar::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Catches a child shown or hidden directly by other code; the event is passed on, not
    // consumed.
    if ((AEvent->type() == QEvent::ShowToParent || AEvent->type() == QEvent::HideToParent) && AWatched->parent() == this)
        ArrangeContent();
    return QWidget::eventFilter(AWatched, AEvent);
}

void TvelToolBar::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    ArrangeContent();
}

void TvelToolBar::paintEvent(QPaintEvent*)
{
    TvelToolBarTheme& theme = ToolBarTheme();
    QPainter p(this);
    const double w = width();
    const double h = height();
    if (FBarStyle == tbbMenuBar) {
        p.fillRect(QRectF(0, 0, w, h), QColor::fromRgba(theme.Header()));
        p.setPen(QPen(QColor::fromRgba(theme.Border()), 1));
        p.drawLine(QPointF(0, h - 0.5), QPointF(w, h - 0.5));
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const double r = theme.CornerRadius();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(theme.Header()));
    p.drawRoundedRect(QRectF(0, 0, w, h), r, r);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(theme.Border()), 1));
    // The half-pixel inset centres the one pixel pen on the outermost pixels, so the outline is
    // not cut off at the edge.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), r, r);
    if (GripVisible()) {
        const QColor dot = QColor::fromRgba(theme.TextMuted());
        const double x0 = theme.GripWidth() / 2 - 2;
        // Each step paints two dots, the second 3 to the right and 2 lower. At height 28 count is
        // 4 and y runs 5, 9, 13, 17, 21; at height 30 count is 5, but y = 25 exceeds 24 and the
        // loop stops.
        const int count = static_cast<int>((h - 10) / 4);
        for (int k = 0; k <= count; ++k) {
            const double y = 5 + 4 * k;
            if (y > h - 6)
                break;
            p.fillRect(QRectF(x0, y, 1.5, 1.5), dot);
            p.fillRect(QRectF(x0 + 3, y + 2, 1.5, 1.5), dot);
        }
    }
}

QPointF TvelToolBar::ToHost(QPointF ALocal) const
{
    // mapTo gets whole pixels, so the fraction lost in rounding is added back: 10.6 maps as 11 and
    // then has 0.4 taken off.
    return parentWidget() ? QPointF(mapTo(parentWidget(), ALocal.toPoint())) + (ALocal - ALocal.toPoint()) : ALocal;
}

void TvelToolBar::mousePressEvent(QMouseEvent* AEvent)
{
    IVelToolBarHost* host = Host();
    if (!host)
        return;
    if (AEvent->button() == Qt::RightButton) {
        // The event stays accepted, so it does not travel on to the control bar, whose own handler
        // would open the menu a second time.
        host->ShowBandMenu(AEvent->globalPosition().toPoint());
        return;
    }
    if (AEvent->button() == Qt::LeftButton && GripRect().contains(AEvent->position())) {
        FDragPending = true;
        FDownPoint = AEvent->position();
    }
}

void TvelToolBar::mouseMoveEvent(QMouseEvent* AEvent)
{
    IVelToolBarHost* host = Host();
    if (!host)
        return;
    const QPointF point = AEvent->position();
    setCursor(FDragging || GripRect().contains(point) ? Qt::SizeAllCursor : Qt::ArrowCursor);
    if (FDragPending) {
        const QPointF d = point - FDownPoint;
        // Below 4 pixels the press still counts as a click: a move by (2, 3) is about 3.6 and
        // waits, (3, 3) is about 4.2 and starts the drag.
        if (std::hypot(d.x(), d.y()) >= 4) {
            FDragPending = false;
            FDragging = true;
            setFocus(Qt::MouseFocusReason);
            // Passes the press point, not the current one, so the band keeps its offset to the
            // pointer; the DragBand call below then catches up with the distance already moved.
            host->BeginBandDrag(this, ToHost(FDownPoint));
        }
    }
    if (FDragging)
        host->DragBand(this, ToHost(point));
}

void TvelToolBar::mouseReleaseEvent(QMouseEvent*)
{
    FDragPending = false;
    if (!FDragging)
        return;
    FDragging = false;
    if (IVelToolBarHost* host = Host())
        host->EndBandDrag(this, false);
}

void TvelToolBar::keyPressEvent(QKeyEvent* AEvent)
{
    if (FDragging && AEvent->key() == Qt::Key_Escape) {
        AEvent->accept();
        CancelDrag();
        return;
    }
    QWidget::keyPressEvent(AEvent);
}

void TvelToolBar::CancelDrag()
{
    FDragPending = false;
    if (!FDragging)
        return;
    // Cleared before the mouse is released and the host called, so a release event arriving later
    // finds no drag and cannot end it a second time as a completed one.
    FDragging = false;
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    if (IVelToolBarHost* host = Host())
        host->EndBandDrag(this, true);
}

}
