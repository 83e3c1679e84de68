#pragma once

// The surface of one dock site, and the bar between two neighbouring children of a split.
// Neither changes the model: both report to the manager.

#include "velDockManager/ManagerBase.h"

#include <QtWidgets/QWidget>

#include <string>
#include <vector>

namespace velDockManager {

// Carries a site's tab groups and splitters; paints the theme's background and reports its
// size changes so that the manager arranges the site again.
class TvelDockSiteHost : public QWidget {
public:
    TvelDockSiteHost(QWidget* AParent, TvelDockManagerBase* AManager, std::string ASiteId);
    const std::string& SiteId() const { return FSiteId; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TvelDockManagerBase* FManager;
    std::string FSiteId;
};

class TvelDockSplitter : public QWidget {
public:
    TvelDockSplitter(QWidget* AParent, TvelDockManagerBase* AManager);

    // Binds the bar to the gap after child AIndex of ASplit (none: unbound).
    void Assign(TvelDockSplitNode* ASplit, int AIndex);
    TvelDockSplitNode* Split() const { return FSplit; }
    int Index() const { return FIndex; }
    bool Dragging() const { return FDragging; }
    bool Hover() const { return FHover; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void enterEvent(QEnterEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    bool Vertical() const { return FSplit && FSplit->Orientation() == doVertical; }

    TvelDockManagerBase* FManager;
    TvelDockSplitNode* FSplit = nullptr;
    int FIndex = -1;
    bool FHover = false;
    bool FDragging = false;
    QPointF FStartAbsolute;
    std::vector<float> FStartLengths;
};

}
