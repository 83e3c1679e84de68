#pragma once

// The controls of auto-hidden panels: a 30 px strip along one edge of the main site with a
// tab per hidden panel, and the flyout frame that slides a panel out beside it with a 5 px
// grip to resize it. Both only report to the manager, which places them and runs the timers.

#include "velDockManager/ManagerBase.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <string>
#include <vector>

namespace velDockManager {

struct TvelDockAutoHideTab {
    std::string PanelId;
    std::string Caption;
    std::string GroupKey; // panels hidden together share it
    QRectF Rect;          // local to the strip; filled by the strip
};

class TvelDockAutoHideStrip : public QWidget {
public:
    TvelDockAutoHideStrip(QWidget* AParent, TvelDockManagerBase* AManager, TvelDockPosition ASide);

    TvelDockPosition Side() const { return FSide; }
    // Left and right strips run top to bottom with turned captions.
    bool Vertical() const { return FSide == dkLeft || FSide == dkRight; }
    void SetTabs(std::vector<TvelDockAutoHideTab> ATabs);
    const std::vector<TvelDockAutoHideTab>& Tabs() const { return FTabs; }
    const std::string& ActivePanel() const { return FActivePanel; }
    void SetActivePanel(const std::string& APanelId);
    int TabAt(QPointF APoint) const;
    // Empty when no tab shows the panel.
    QRectF TabRectOf(const std::string& APanelId) const;
    int HoverIndex() const { return FHoverIndex; }
    // The caption width at the theme's strip font (at least 11 px).
    float MeasureCaption(const std::string& ACaption) const;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void paintEvent(QPaintEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    void LayoutTabs();
    void SetHover(int AIndex);
    QFont CaptionFont() const;

    TvelDockManagerBase* FManager;
    TvelDockPosition FSide;
    std::vector<TvelDockAutoHideTab> FTabs;
    int FHoverIndex = -1;
    std::string FActivePanel;
};

class TvelDockFlyout : public QWidget {
public:
    TvelDockFlyout(QWidget* AParent, TvelDockManagerBase* AManager);

    TvelDockPosition Side() const { return FSide; }
    void SetSide(TvelDockPosition ASide) { FSide = ASide; }
    // The 5 px band on the side facing the main content.
    QRectF GripRect() const;
    // The local rectangle less the grip.
    QRectF ContentRect() const;
    // Width for left and right flyouts, height for top and bottom ones.
    float Extent() const;
    bool IsResizing() const { return FResizing; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;

private:
    TvelDockManagerBase* FManager;
    TvelDockPosition FSide = dkLeft;
    bool FResizing = false;
    QPointF FResizeStart;
    float FResizeStartSize = 0;
};

}
