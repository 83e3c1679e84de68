#pragma once

// What the docking controls (tab groups, splitters, site hosts, drop indicators, floating,
// ghost and inner windows) know of their manager: they read the theme and look up panels
// through it and report every user action to it. The controls never change the layout
// themselves; the manager does and brings them back in step. The split lets the controls
// be built and tested against any implementation.

#include "velDockManager/Layout.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velDockManager {

class TvelDockPanel;
class TvelDockTheme;

class TvelDockManagerBase : public QWidget {
public:
    using QWidget::QWidget;

    virtual TvelDockTheme& GetTheme() = 0;
    // Ids compare ignoring ASCII case; none for an id the manager does not know.
    virtual TvelDockPanel* FindPanel(const std::string& AId) = 0;
    virtual bool IsActiveGroup(const std::string& AGroupId) = 0;
    virtual bool IsDragging() = 0;
    virtual void HandleGroupActivate(const std::string& AGroupId) = 0;
    virtual void HandleTabActivate(const std::string& APanelId) = 0;
    virtual void HandleTabClose(const std::string& APanelId) = 0;
    virtual void HandleTabDoubleClick(const std::string& APanelId) = 0;
    virtual void HandleTabReorder(const std::string& APanelId, int ANewIndex) = 0;
    // Positions in screen coordinates.
    virtual void HandleDragBegin(const std::string& APanelId, QPointF AScreenPos) = 0;
    virtual void HandleDragMove(QPointF AScreenPos) = 0;
    virtual void HandleDragEnd(QPointF AScreenPos, bool ACancel) = 0;
    // The children's current lengths along the split's axis; empty when it is not shown.
    virtual std::vector<float> HandleSplitterBegin(TvelDockSplitNode* ASplit) = 0;
    virtual void HandleSplitterMove(
        TvelDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths, float ADelta) = 0;
    virtual void HandleSplitterEnd(TvelDockSplitNode* ASplit) = 0;
    virtual void HandleSplitterReset(TvelDockSplitNode* ASplit, int AIndex) = 0;
    virtual void HandleSiteResized(const std::string& ASiteId) = 0;
    virtual void HandlePinClick(const std::string& AGroupId, const std::string& APanelId) = 0;
    virtual void HandleAutoHideHover(const std::string& APanelId) = 0;
    virtual void HandleAutoHideClick(const std::string& APanelId) = 0;
    virtual void HandleFlyoutResize(float ASize) = 0;
};

// A one-shot timer of the docking component; Start while running starts it again.
class TvelDockTimer {
public:
    virtual ~TvelDockTimer() = default;
    virtual void Start(int AMilliseconds) = 0;
    virtual void Stop() = 0;
    virtual bool Active() const = 0;
};

// The operations that depend on the windowing system, in one replaceable place.
class TvelDockPlatform {
public:
    virtual ~TvelDockPlatform() = default;

    // The pointer in screen coordinates.
    virtual QPointF MouseScreenPos();
    // Makes AWindow a tool window of AOwner's window when both are given.
    virtual void AttachFloatingWindow(QWidget* AWindow, QWidget* AOwner);
    virtual bool SupportsGhostWindow();
    // Keeps a floating window reachable: unchanged when its 30 px caption strip overlaps a
    // work area, else its size (at most the first work area's) centred on the first one.
    virtual QRectF ClampToDisplays(const QRectF& ARect);
    // The work areas of the displays, first the primary one.
    virtual std::vector<QRectF> WorkAreas();
    // A millisecond tick counter; differences are taken as unsigned 32-bit values.
    virtual uint32_t TickCount();
    // A timer that calls AOnTimeout on the user-interface thread; the caller owns it.
    virtual std::unique_ptr<TvelDockTimer> CreateTimer(std::function<void()> AOnTimeout);
};

QRectF ClampToWorkAreas(const QRectF& ARect, const std::vector<QRectF>& AWorkAreas);

// The platform the docking controls use; a program or a test may install its own (the
// previous one is returned; nullptr restores the built-in one).
TvelDockPlatform& DockPlatform();
TvelDockPlatform* SetDockPlatform(TvelDockPlatform* APlatform);

}
