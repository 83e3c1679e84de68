/*
 * Puts a site host into a top-level tool window and paints the ghost shown during a drag. A user's
 * close is refused and passed to OnCloseRequest; once ForceClose has set FAllowClose, a later
 * close event is accepted. The ghost is a click-through window whose view paints itself from the
 * manager's theme. In both windows a layout without margins stretches the one child over the whole
 * area.
 */
#include "velDockManager/FloatingWindow.h"

#include "velDockManager/ControlHelpers.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/Theme.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velDockManager {

namespace {

void FillLayout(QWidget* AOwner, QWidget* AChild)
{
    auto* layout = new QVBoxLayout(AOwner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(AChild);
}

}

TvelDockFloatingWindow::TvelDockFloatingWindow(TvelDockManagerBase* AManager, const std::string& ASiteId)
    : QWidget(nullptr, Qt::Tool)
    , FManager(AManager)
    , FSiteId(ASiteId)
{
    FHost = new TvelDockSiteHost(this, AManager, ASiteId);
    FillLayout(this, FHost);
    // Must come after FHost is created, because ApplyTheme calls update on it.
    ApplyTheme();
}

void TvelDockFloatingWindow::ApplyTheme()
{
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor::fromRgba(FManager->GetTheme().Background()));
    setPalette(p);
    setAutoFillBackground(true);
    FHost->update();
}

void TvelDockFloatingWindow::SetScreenBounds(const QRectF& ARect)
{
    setGeometry(ToRect(ARect));
}

QRectF TvelDockFloatingWindow::ScreenBounds() const
{
    const QRect g = geometry();
    return QRectF(g.left(), g.top(), g.width(), g.height());
}

// Hiding sends no close event; the flag stays set, so closeEvent accepts a later close instead of
// asking the manager again.
void TvelDockFloatingWindow::ForceClose()
{
    FAllowClose = true;
    hide();
}

void TvelDockFloatingWindow::closeEvent(QCloseEvent* AEvent)
{
    if (FAllowClose) {
        AEvent->accept();
        return;
    }
    // The manager decides: it closes the site's panels and removes the window later.
    AEvent->ignore();
    if (OnCloseRequest)
        OnCloseRequest(this);
}

void TvelDockFloatingWindow::changeEvent(QEvent* AEvent)
{
    QWidget::changeEvent(AEvent);
    // Qt sends ActivationChange on losing activation as well as on gaining it, so isActiveWindow
    // keeps only the gain.
    if (AEvent->type() == QEvent::ActivationChange && isActiveWindow() && OnActivated)
        OnActivated(this);
}

TvelDockGhostView::TvelDockGhostView(QWidget* AParent, TvelDockManagerBase* AManager)
    : QWidget(AParent)
    , FManager(AManager)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TvelDockGhostView::paintEvent(QPaintEvent*)
{
    const TvelDockTheme& theme = FManager->GetTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    QPainterPath body;
    body.addRoundedRect(r, 4, 4);
    painter.fillPath(body, QColor::fromRgba(theme.PreviewFill()));
    QPainterPath band;
    const double th = theme.TabHeight();
    band.moveTo(r.left(), r.top() + th);
    band.lineTo(r.left(), r.top() + 4);
    // Starts at the left of an 8 px circle (180 degrees) and turns clockwise to its top, which
    // gives the band the same 4 px corner radius as the body.
    band.arcTo(QRectF(r.left(), r.top(), 8, 8), 180, -90);
    band.lineTo(r.right() - 4, r.top());
    band.arcTo(QRectF(r.right() - 8, r.top(), 8, 8), 90, -90);
    band.lineTo(r.right(), r.top() + th);
    band.closeSubpath();
    painter.fillPath(band, QColor::fromRgba(WithAlpha(theme.Accent(), 176)));
    painter.setPen(QPen(QColor::fromRgba(theme.Accent()), 2));
    painter.setBrush(Qt::NoBrush);
    // Inset by 1 px because half of the 2 px pen falls outside the rectangle it follows and would
    // be cut off at the widget's edge.
    painter.drawRoundedRect(r.adjusted(1, 1, -1, -1), 4, 4);
}

TvelDockGhostWindow::TvelDockGhostWindow(TvelDockManagerBase* AManager)
    : QWidget(nullptr,
          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
              | Qt::WindowDoesNotAcceptFocus)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    FView = new TvelDockGhostView(this, AManager);
    FillLayout(this, FView);
}

void TvelDockGhostWindow::ShowAt(const QRectF& AScreenRect)
{
    // Placed before it is shown, so that it does not appear first at its previous position.
    setGeometry(ToRect(AScreenRect));
    if (isHidden())
        show();
    FView->update();
}

void TvelDockGhostWindow::HideGhost()
{
    if (isVisible())
        hide();
}

}
