/*
 * Scrolls the design surface so that an element chosen elsewhere comes into view. EnsureVisible
 * hands the element's rectangle and the current view to VrEnsureVisiblePosition, plain arithmetic
 * without widgets, and moves the scroll bars only when that returns true. Both rectangles are in
 * surface pixels, because the surface widget is the scroll area's content and is not stretched to
 * the viewport.
 */
#include "velReport/Designer/SurfaceFrame.h"

#include "velReport/Designer/SurfaceWidget.h"

#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace velReport {

bool VrEnsureVisiblePosition(const TvrSurfaceRect& AElement, const TvrSurfaceRect& AView, double& AX, double& AY)
{
    AX = AView.Left;
    AY = AView.Top;
    // A deleted element has no rectangle; a zero-width line of some height still counts.
    if (AElement.IsEmpty() && AElement.Height() <= 0)
        return false;
    const double viewHeight = AView.Height();
    // Visible: the top inside, the bottom (or one view's height of a taller element)
    // inside, and the left edge inside.
    const bool visible = AElement.Top >= AView.Top && std::min(AElement.Bottom, AElement.Top + viewHeight) <= AView.Bottom
        && AElement.Left >= AView.Left && AElement.Left < AView.Right;
    if (visible)
        return false;
    // In a view from 0 to 400, an element from 390 to 410 fails the test above and gives 390 - 16
    // = 374.
    if (AElement.Top < AView.Top || AElement.Top > AView.Bottom - 20 || AElement.Bottom > AView.Bottom)
        AY = std::max(0.0, AElement.Top - 16);
    if (AElement.Left < AView.Left || AElement.Left > AView.Right - 20)
        AX = std::max(0.0, AElement.Left - 16);
    // A taller element that already starts 16 px below the view's top gives the same position
    // again, so nothing scrolls.
    return AX != AView.Left || AY != AView.Top;
}

TvrSurfaceFrame::TvrSurfaceFrame(QWidget* AParent)
    : QScrollArea(AParent)
{
    resize(800, 600);
    setWidgetResizable(false);
    setFrameShape(QFrame::NoFrame);
    FSurface = new TvrDesignSurfaceWidget;
    FSurface->resize(842, 1170);
    // The scroll area takes ownership of the widget here.
    setWidget(FSurface);
}

TvrDesignSurface& TvrSurfaceFrame::Surface() { return FSurface->Surface(); }

TvrSurfaceRect TvrSurfaceFrame::ViewRect() const
{
    const double x = horizontalScrollBar()->value();
    const double y = verticalScrollBar()->value();
    return {x, y, x + viewport()->width(), y + viewport()->height()};
}

void TvrSurfaceFrame::EnsureVisible(const TvrElement* AElement)
{
    const TvrSurfaceRect view = ViewRect();
    double x = 0, y = 0;
    if (!VrEnsureVisiblePosition(FSurface->Surface().ElementBounds(AElement), view, x, y))
        return;
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(x)));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(y)));
}

} // namespace velReport
