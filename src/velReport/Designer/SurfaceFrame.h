#pragma once

// The designer's design panel: the design surface in a scroll area that is not resizable,
// so the surface's own size (set by its Rebuild) is the scrolled extent and surface
// coordinates are the area's content coordinates. EnsureVisible scrolls an element into
// view when it is selected elsewhere (tree, inspector, undo).
//
// Main thread only.

#include "velReport/Designer/Surface.h"

#include <QScrollArea>

namespace velReport {

class TvrDesignSurfaceWidget;
class TvrElement;

// Where the view's top-left corner goes so that the element's rectangle shows: false when
// the element is not laid out or already visible (nothing to scroll). A position that moves
// is put 16 px before the element's top or left edge, never below 0.
bool VrEnsureVisiblePosition(const TvrSurfaceRect& AElement, const TvrSurfaceRect& AView, double& AX, double& AY);

class TvrSurfaceFrame : public QScrollArea {
public:
    explicit TvrSurfaceFrame(QWidget* AParent = nullptr);

    TvrDesignSurfaceWidget* SurfaceWidget() const { return FSurface; }
    TvrDesignSurface& Surface();

    // The view in surface coordinates: the scroll position and the viewport's size.
    TvrSurfaceRect ViewRect() const;
    void EnsureVisible(const TvrElement* AElement);

private:
    TvrDesignSurfaceWidget* FSurface = nullptr;
};

} // namespace velReport
