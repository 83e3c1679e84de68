#pragma once

// A floating site shown inside the manager's own area: a caption bar with a dock and a close
// button, a 4 px frame that resizes the window, and a site host inside. It moves and resizes
// itself under the mouse, keeps itself reachable inside its parent, and reports activation,
// close, dock-back and bound changes to the manager.

#include "velDockManager/ManagerBase.h"

#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>

namespace velDockManager {

class TvelDockSiteHost;

enum TvelDockInnerHit : uint8_t {
    ihNone,
    ihCaption,
    ihDock,
    ihClose,
    ihLeft,
    ihTop,
    ihRight,
    ihBottom,
    ihTopLeft,
    ihTopRight,
    ihBottomLeft,
    ihBottomRight,
};

class TvelDockInnerWindow : public QWidget {
public:
    TvelDockInnerWindow(TvelDockManagerBase* AManager, const std::string& ASiteId);

    TvelDockSiteHost* Host() const { return FHost; }
    const std::string& SiteId() const { return FSiteId; }
    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    bool Active() const { return FActive; }
    void SetActive(bool AValue);
    bool IsDragging() const { return FDragging; }

    std::function<void(TvelDockInnerWindow*)> OnCloseRequest;
    std::function<void(TvelDockInnerWindow*)> OnDockRequest;
    std::function<void(TvelDockInnerWindow*)> OnActivated;
    std::function<void(TvelDockInnerWindow*)> OnBoundsChanged;

    void ApplyTheme();
    float CaptionHeight() const;
    QRectF CaptionRect() const;
    QRectF CloseButtonRect() const { return CaptionButtonRect(0); }
    QRectF DockButtonRect() const { return CaptionButtonRect(1); }
    TvelDockInnerHit HitAt(QPointF APoint) const;
    static Qt::CursorShape CursorFor(TvelDockInnerHit AHit);
    // At least 160 x 100 and at most the area's size; the caption stays inside the area
    // vertically and at least 80 px of the window horizontally.
    static QRectF ClampRect(const QRectF& ARect, const QRectF& AArea, float ACaptionHeight);
    // ClampRect without caption, then moved wholly inside a non-empty area.
    static QRectF FitRect(const QRectF& ARect, const QRectF& AArea);
    void ClampToParent();

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    QRectF CaptionButtonRect(int AIndex) const;
    QRectF ParentArea() const;
    void SetHot(TvelDockInnerHit AHit);
    void Press(QMouseEvent* AEvent, bool ADouble);

    TvelDockManagerBase* FManager;
    TvelDockSiteHost* FHost;
    std::string FSiteId;
    QString FCaption;
    bool FActive = false;
    TvelDockInnerHit FHot = ihNone;
    TvelDockInnerHit FPressed = ihNone;
    bool FDragging = false;
    QPointF FDragStart;
    QRectF FStartBounds;
};

}
