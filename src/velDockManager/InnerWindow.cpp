/*
 * Implements a framed child window that holds a site host: it draws its own caption, buttons and
 * border, and is moved and resized with the mouse within limits set by its parent. HitAt turns a
 * point into a part of the window, and hover, cursor, press and release all rest on it. Press
 * records the part and the starting bounds, mouseMoveEvent derives new bounds from them, and
 * mouseReleaseEvent reports changed bounds or a button click. Docking and closing are only
 * requested through callbacks.
 */
#include "velDockManager/InnerWindow.h"

#include "velDockManager/ControlHelpers.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/Theme.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace velDockManager {

namespace {

constexpr double KMinWidth = 160;
constexpr double KMinHeight = 100;
constexpr double KFrame = 4;
constexpr double KCornerGrip = 12;
constexpr double KVisibleWidth = 80;

}

TvelDockInnerWindow::TvelDockInnerWindow(TvelDockManagerBase* AManager, const std::string& ASiteId)
    : QWidget(nullptr)
    , FManager(AManager)
    , FSiteId(ASiteId)
{
    // Without tracking, moves arrive only while a button is down, and neither hover nor the resize
    // cursors would work.
    setMouseTracking(true);
    FHost = new TvelDockSiteHost(this, AManager, ASiteId);
    ApplyTheme();
}

void TvelDockInnerWindow::SetCaption(const QString& AValue)
{
    if (AValue == FCaption)
        return;
    FCaption = AValue;
    update();
}

void TvelDockInnerWindow::SetActive(bool AValue)
{
    if (AValue == FActive)
        return;
    FActive = AValue;
    update();
}

// Measured from the window's top edge, so it includes the 4 px frame. A tab height of 28 gives 26
// + 4 = 30; one of 20 falls back on the minimum and gives 22 + 4 = 26.
float TvelDockInnerWindow::CaptionHeight() const
{
    return std::max(22.0f, FManager->GetTheme().TabHeight() - 2) + 4;
}

QRectF TvelDockInnerWindow::CaptionRect() const
{
    return QRectF(QPointF(4, 4), QPointF(width() - 4, CaptionHeight()));
}

// Index 0 is the rightmost button and higher indexes go left with 2 px between them. With a width
// of 300 and a caption height of 30 the side is 22: index 0 spans x 270 to 292, index 1 spans 246
// to 268.
QRectF TvelDockInnerWindow::CaptionButtonRect(int AIndex) const
{
    const QRectF caption = CaptionRect();
    const double s = CaptionHeight() - 8;
    const double left = caption.right() - 2 - (AIndex + 1) * (s + 2);
    return QRectF(left, caption.top() + 2, s, s);
}

void TvelDockInnerWindow::ApplyTheme()
{
    const int c = qRound(CaptionHeight());
    setContentsMargins(4, c, 4, 4);
    // New margins alone send no resize event, so the host is placed here as well as in
    // resizeEvent.
    FHost->setGeometry(contentsRect());
    update();
    FHost->update();
}

TvelDockInnerHit TvelDockInnerWindow::HitAt(QPointF APoint) const
{
    const double x = APoint.x();
    const double y = APoint.y();
    const double w = width();
    const double h = height();
    if (x < 0 || y < 0 || x >= w || y >= h)
        return ihNone;
    if (CloseButtonRect().contains(APoint))
        return ihClose;
    if (DockButtonRect().contains(APoint))
        return ihDock;
    // A corner needs the point to be in the 4 px frame and within 12 px of both edges, so each
    // grip is L-shaped; corners are tested before sides, which would otherwise claim them. In a
    // 300 x 200 window (2, 10) is ihTopLeft, (2, 50) is ihLeft and (8, 8) is ihCaption.
    const bool l = x < KFrame, r = x >= w - KFrame, t = y < KFrame, b = y >= h - KFrame;
    if ((t || l) && x < KCornerGrip && y < KCornerGrip)
        return ihTopLeft;
    if ((t || r) && x >= w - KCornerGrip && y < KCornerGrip)
        return ihTopRight;
    if ((b || l) && x < KCornerGrip && y >= h - KCornerGrip)
        return ihBottomLeft;
    if ((b || r) && x >= w - KCornerGrip && y >= h - KCornerGrip)
        return ihBottomRight;
    if (l)
        return ihLeft;
    if (r)
        return ihRight;
    if (t)
        return ihTop;
    if (b)
        return ihBottom;
    return y < CaptionHeight() ? ihCaption : ihNone;
}

Qt::CursorShape TvelDockInnerWindow::CursorFor(TvelDockInnerHit AHit)
{
    switch (AHit) {
    case ihDock:
    case ihClose: return Qt::PointingHandCursor;
    case ihLeft:
    case ihRight: return Qt::SizeHorCursor;
    case ihTop:
    case ihBottom: return Qt::SizeVerCursor;
    case ihTopLeft:
    case ihBottomRight: return Qt::SizeFDiagCursor;
    case ihTopRight:
    case ihBottomLeft: return Qt::SizeBDiagCursor;
    default: return Qt::ArrowCursor;
    }
}

// Raises the size to the minimum, which wins over a smaller area, then moves the window so that
// its caption and 80 px of its width stay within reach; an empty area leaves the position alone.
// With an 800 x 600 area at the origin and a caption of 30, a 300 x 200 window at (790, 590) goes
// to (720, 570).
QRectF TvelDockInnerWindow::ClampRect(const QRectF& ARect, const QRectF& AArea, float ACaptionHeight)
{
    double w = std::max(KMinWidth, ARect.width());
    double h = std::max(KMinHeight, ARect.height());
    if (AArea.width() > 0)
        w = std::min(w, std::max(KMinWidth, AArea.width()));
    if (AArea.height() > 0)
        h = std::min(h, std::max(KMinHeight, AArea.height()));
    QRectF r(ARect.left(), ARect.top(), w, h);
    if (AArea.width() <= 0 || AArea.height() <= 0)
        return r;
    if (r.top() > AArea.bottom() - ACaptionHeight)
        r.moveTop(AArea.bottom() - ACaptionHeight);
    if (r.top() < AArea.top())
        r.moveTop(AArea.top());
    if (r.left() > AArea.right() - KVisibleWidth)
        r.moveLeft(AArea.right() - KVisibleWidth);
    if (r.right() < AArea.left() + KVisibleWidth)
        r.moveRight(AArea.left() + KVisibleWidth);
    return r;
}

// Stricter than ClampRect, which here supplies the size: the whole window is moved inside. Left
// and top are corrected last, so a window larger than the area keeps its top left corner in view.
QRectF TvelDockInnerWindow::FitRect(const QRectF& ARect, const QRectF& AArea)
{
    QRectF r = ClampRect(ARect, AArea, 0);
    if (AArea.width() <= 0 || AArea.height() <= 0)
        return r;
    if (r.right() > AArea.right())
        r.moveRight(AArea.right());
    if (r.left() < AArea.left())
        r.moveLeft(AArea.left());
    if (r.bottom() > AArea.bottom())
        r.moveBottom(AArea.bottom());
    if (r.top() < AArea.top())
        r.moveTop(AArea.top());
    return r;
}

QRectF TvelDockInnerWindow::ParentArea() const
{
    return parentWidget() ? QRectF(parentWidget()->rect()) : QRectF();
}

void TvelDockInnerWindow::ClampToParent()
{
    // A drag applies its own limits; clamping in the middle of it would work against the pointer.
    if (!parentWidget() || FDragging)
        return;
    const QRectF clamped = ClampRect(ToRectF(geometry()), ParentArea(), CaptionHeight());
    if (clamped != ToRectF(geometry()))
        setGeometry(ToRect(clamped));
}

void TvelDockInnerWindow::SetHot(TvelDockInnerHit AHit)
{
    if (AHit == FHot)
        return;
    FHot = AHit;
    update();
}

void TvelDockInnerWindow::mousePressEvent(QMouseEvent* AEvent)
{
    Press(AEvent, false);
}

// Qt delivers the second press of a double click here instead of in mousePressEvent. Press still
// records the part, so a fast second click on a button counts at its release, but no drag begins.
void TvelDockInnerWindow::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    Press(AEvent, true);
    if (FHot == ihCaption && OnDockRequest)
        OnDockRequest(this);
}

void TvelDockInnerWindow::Press(QMouseEvent* AEvent, bool ADouble)
{
    raise();
    if (OnActivated)
        OnActivated(this);
    if (AEvent->button() != Qt::LeftButton)
        return;
    FPressed = HitAt(AEvent->position());
    if (FPressed == ihNone || FPressed == ihDock || FPressed == ihClose || ADouble)
        return;
    FDragging = true;
    // Global, because local coordinates shift as the window moves under the pointer.
    FDragStart = AEvent->globalPosition();
    FStartBounds = ToRectF(geometry());
    if (FPressed == ihCaption)
        setCursor(Qt::SizeAllCursor);
}

void TvelDockInnerWindow::mouseMoveEvent(QMouseEvent* AEvent)
{
    if (!FDragging) {
        SetHot(HitAt(AEvent->position()));
        if (cursor().shape() != CursorFor(FHot))
            setCursor(CursorFor(FHot));
        return;
    }
    const QPointF d = AEvent->globalPosition() - FDragStart;
    const QRectF a = ParentArea();
    const QRectF s = FStartBounds;
    QRectF r = s;
    if (FPressed == ihCaption) {
        r = ClampRect(s.translated(d), a, CaptionHeight());
    } else {
        // The dragged edge may go no further than the parent's edge, or than where it started if
        // that was already outside, and no closer to the opposite edge than the minimum size. With
        // the parent's left at 0 and a window from 100 to 400, a move by -150 stops at 0 and one
        // by 200 stops at 240.
        if (FPressed == ihLeft || FPressed == ihTopLeft || FPressed == ihBottomLeft)
            r.setLeft(std::min(std::max(s.left() + d.x(), std::min(a.left(), s.left())), s.right() - KMinWidth));
        if (FPressed == ihRight || FPressed == ihTopRight || FPressed == ihBottomRight)
            r.setRight(std::max(std::min(s.right() + d.x(), std::max(a.right(), s.right())), s.left() + KMinWidth));
        if (FPressed == ihTop || FPressed == ihTopLeft || FPressed == ihTopRight)
            r.setTop(std::min(std::max(s.top() + d.y(), std::min(a.top(), s.top())), s.bottom() - KMinHeight));
        if (FPressed == ihBottom || FPressed == ihBottomLeft || FPressed == ihBottomRight)
            r.setBottom(std::max(std::min(s.bottom() + d.y(), std::max(a.bottom(), s.bottom())), s.top() + KMinHeight));
    }
    if (ToRect(r) != geometry())
        setGeometry(ToRect(r));
}

void TvelDockInnerWindow::mouseReleaseEvent(QMouseEvent* AEvent)
{
    const TvelDockInnerHit pressed = FPressed;
    // The drag state is cleared before the callbacks run, so a handler that calls ClampToParent is
    // not turned away by FDragging.
    FPressed = ihNone;
    const bool moved = FDragging && ToRectF(geometry()) != FStartBounds;
    FDragging = false;
    const TvelDockInnerHit hit = HitAt(AEvent->position());
    setCursor(CursorFor(hit));
    if (moved) {
        if (OnBoundsChanged)
            OnBoundsChanged(this);
    } else if (pressed == ihClose && hit == ihClose) {
        if (OnCloseRequest)
            OnCloseRequest(this);
    } else if (pressed == ihDock && hit == ihDock) {
        if (OnDockRequest)
            OnDockRequest(this);
    }
}

void TvelDockInnerWindow::resizeEvent(QResizeEvent*)
{
    FHost->setGeometry(contentsRect());
}

void TvelDockInnerWindow::leaveEvent(QEvent*)
{
    if (!FDragging)
        SetHot(ihNone);
}

void TvelDockInnerWindow::paintEvent(QPaintEvent*)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    QPainter painter(this);
    const QRectF l = rect();
    painter.fillRect(l, QColor::fromRgba(theme.HeaderBackground()));
    const QRgb bar = FActive ? theme.Accent() : theme.HeaderBackground();
    const QRgb text = FActive ? theme.AccentText() : theme.TabText();
    const QRectF caption = CaptionRect();
    painter.fillRect(QRectF(QPointF(l.left(), l.top()), QPointF(l.right(), caption.bottom())), QColor::fromRgba(bar));

    const QRectF dock = DockButtonRect();
    const QRectF textBox(QPointF(caption.left() + 6, caption.top()), QPointF(dock.left() - 4, caption.bottom()));
    if (!FCaption.isEmpty() && textBox.width() > 0 && textBox.height() > 0) {
        const QFont f = ThemeFont(theme, font(), true);
        painter.save();
        painter.setFont(f);
        painter.setPen(QColor::fromRgba(text));
        // Keeps a long caption from running under the buttons; restore lifts the clip again before
        // the buttons are drawn.
        painter.setClipRect(textBox);
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FCaption);
        painter.restore();
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // The text colour at low alpha follows the active state, so the highlight contrasts with the
    // bar whenever the text does.
    auto hover = [&](const QRectF& AButton) {
        QPainterPath path;
        path.addRoundedRect(AButton, 3, 3);
        painter.fillPath(path, QColor::fromRgba(WithAlpha(text, 56)));
    };
    if (FHot == ihDock)
        hover(dock);
    const QRectF glyph = dock.adjusted(5, 5, -5, -5);
    painter.setPen(QPen(QColor::fromRgba(text), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(glyph);
    painter.fillRect(QRectF(glyph.left(), glyph.top(), glyph.width(), glyph.height() / 3), QColor::fromRgba(text));

    const QRectF close = CloseButtonRect();
    if (FHot == ihClose)
        hover(close);
    const QRectF cross = close.adjusted(6, 6, -6, -6);
    painter.setPen(QPen(QColor::fromRgba(text), 1.5));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgba(FActive ? theme.Accent() : theme.Border()), 1));
    painter.drawRect(l.adjusted(0.5, 0.5, -0.5, -0.5));
}

}
