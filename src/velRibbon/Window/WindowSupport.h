#pragma once

// What the system frame would do for a borderless ribbon window: resize handles and a size grip
// that hand a drag to the window manager's sizing loop, moving by the title bar, maximising into
// the work area, the normal bounds across maximise and restore, the system menu and the
// double-click metrics.
//
// On X11 and Wayland the window manager's move and sizing loops run asynchronously
// (QWindow::startSystemMove/startSystemResize return at once). Where no window manager takes
// the drag (no window manager, the offscreen platform), the drag is done here by following the
// pointer until the button is released. A border drag counts as running until the next pointer
// event reaches the program, or 150 ms pass without a resize of the window.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>

namespace velRibbon {

enum TVelRibbonResizeEdge : uint8_t {
    vreNone,
    vreLeft,
    vreTop,
    vreRight,
    vreBottom,
    vreTopLeft,
    vreTopRight,
    vreBottomLeft,
    vreBottomRight
};

enum TVelFormWindowState : uint8_t { fwsNormal, fwsMinimized, fwsMaximized };

Qt::CursorShape ResizeEdgeCursor(TVelRibbonResizeEdge AEdge);
// The window-system edges of a resize edge (none for vreNone).
Qt::Edges ResizeEdgeSides(TVelRibbonResizeEdge AEdge);
bool ResizeEdgeHasHorizontalPart(TVelRibbonResizeEdge AEdge);

// A control that re-lays itself out when its window changed size (the ribbon).
class IVelRibbonLayoutClient {
public:
    virtual ~IVelRibbonLayoutClient() = default;
    virtual void UpdateLayout() = 0;
};

// Window queries. A form is a top-level widget; borderless means a frameless window.
QWidget* ParentFormOf(const QWidget* AControl);
bool IsFormMaximized(const QWidget* AForm);
bool CanResizeBorderlessForm(const QWidget* AForm);
bool CanMoveBorderlessForm(const QWidget* AForm);
bool IsFormEdgeResizing(const QWidget* AForm);
bool IsFormResizingHorizontally(const QWidget* AForm);
QPoint GetDoubleClickArea();
int GetDoubleClickInterval();

// Window actions. The move and resize take the pointer's screen position where the drag began.
void StartNativeFormMove(QWidget* AForm, const QPointF& AScreenPos);
void StartNativeFormMove(QWidget* AForm);
void StartNativeFormResize(QWidget* AForm, TVelRibbonResizeEdge AEdge, const QPointF& AScreenPos);
void StartNativeFormResize(QWidget* AForm, TVelRibbonResizeEdge AEdge);
void ApplyFormWindowState(QWidget* AForm, TVelFormWindowState AState);
void ToggleFormMaximized(QWidget* AForm);
void FitMaximizedFormToWorkArea(QWidget* AForm);
void ShowFormSystemMenu(QWidget* AForm, const QPointF& AScreenPoint);
void UpdateOwnedRibbons(QWidget* AForm);

// The texts of the system menu, by command (0 restore, 1 move, 2 size, 3 minimise, 4 maximise,
// 5 close); the program sets them from its catalogue.
void SetSystemMenuTextProvider(std::function<QString(int)> AProvider);

// The normal bounds of a form, kept across maximise and restore.
class TVelRibbonWindowRestoreState : public QObject {
public:
    explicit TVelRibbonWindowRestoreState(QObject* AOwner) : QObject(AOwner) {}
    QRectF Bounds;
    bool HasBounds = false;
};

TVelRibbonWindowRestoreState* FindWindowRestoreState(QObject* AOwner, bool ACreate);
void RememberNormalWindowBounds(QWidget* AForm);
bool TryGetRestoreBounds(QWidget* AForm, QRectF& ARect);
void ApplyWindowBounds(QWidget* AForm, const QRectF& ARect);

// An invisible strip or square along a window edge that starts the window manager's sizing.
class TVelRibbonResizeHandle : public QWidget {
public:
    explicit TVelRibbonResizeHandle(QWidget* AParent = nullptr);
    TVelRibbonResizeEdge ResizeEdge() const { return FResizeEdge; }
    void SetResizeEdge(TVelRibbonResizeEdge AValue);
    virtual bool CanResizeForm() const;

protected:
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;

private:
    void UpdateCursor();
    TVelRibbonResizeEdge FResizeEdge = vreNone;
};

class TVelRibbonSizeGripHandle : public TVelRibbonResizeHandle {
public:
    explicit TVelRibbonSizeGripHandle(QWidget* AParent = nullptr);
    TAlphaColor GripColor() const { return FGripColor; }
    void SetGripColor(TAlphaColor AValue);

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    TAlphaColor FGripColor = 0xFF6A7078;
};

}
