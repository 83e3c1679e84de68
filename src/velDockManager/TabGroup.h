#pragma once

// The control that shows one tab group of the layout: a header strip with one tab per panel
// and below it a content host holding the panels' widgets, of which only the active one is
// visible. It keeps no layout state of its own: every user action on a tab goes to the
// manager, which changes the model and calls Sync again.

#include "velDockManager/ManagerBase.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QMenu;

namespace velDockManager {

class TvelDockTheme;

// Paints its area in the theme's content colour and keeps its children filling it.
class TvelDockContentHost : public QWidget {
public:
    TvelDockContentHost(QWidget* AParent, TvelDockManagerBase* AManager);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    TvelDockManagerBase* FManager;
};

enum TvelDockTabDragState : uint8_t {
    tdsNone,
    tdsPending,
    tdsReorder,
    tdsDock,
    tdsClose,
};

class TvelDockTabGroup : public QWidget {
public:
    TvelDockTabGroup(QWidget* AParent, TvelDockManagerBase* AManager);
    ~TvelDockTabGroup() override;

    // Takes the node's id, panels and active index and puts the panels' widgets into the
    // content host, showing only the active one.
    void Sync(const TvelDockTabNode& ANode);
    void ThemeChanged();
    void InvalidateTabs();

    const std::string& GroupId() const { return FGroupId; }
    TvelDockContentHost* ContentHost() const { return FContentHost; }
    const std::vector<std::string>& PanelIds() const { return FPanelIds; }
    int ActiveIndex() const { return FActiveIndex; }
    bool ShowPin() const { return FShowPin; }
    void SetShowPin(bool AValue);
    bool PinIsFlyout() const { return FPinIsFlyout; }
    void SetPinIsFlyout(bool AValue);

    bool HasHeader() const;
    QRectF HeaderRect() const;
    // The first visible tab whose centre lies right of the point; the panel count for none.
    int InsertIndexAt(QPointF APoint);
    QRectF InsertMarkRect(int AIndex);
    QRectF PinRect() const;
    // Panel ids compare ignoring ASCII case here; empty rectangles when none matches.
    QRectF TabRectOf(const std::string& APanelId);
    QRectF CloseRectOf(const std::string& APanelId);
    bool TabCaptionFits(const std::string& APanelId);
    // Ends a dock drag (only then) as cancelled, at the point (0, 0).
    void CancelDrag();

    // The state of the tab row, for the manager and for tests.
    bool Overflow();
    QRectF OverflowRect();
    int FirstVisible();
    TvelDockTabDragState DragState() const { return FDragState; }
    QMenu* OverflowMenu() const { return FPopup; }
    void ShowOverflowMenu();

    // Caption widths come from the font unless a measurer is installed (tests); installing
    // one empties the width cache.
    using TCaptionMeasurer = std::function<double(const QString& ACaption, const QFont& AFont)>;
    static void SetCaptionMeasurer(TCaptionMeasurer AMeasurer);

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;

private:
    TvelDockTheme& Theme() const;
    TvelDockPanel* PanelAt(int AIndex) const;
    QString CaptionAt(int AIndex) const;
    bool CanCloseAt(int AIndex) const;
    bool HasIconAt(int AIndex) const;
    QFont CaptionFont(bool ABold) const;
    double MeasureCaption(const QString& ACaption) const;
    float PinAreaWidth() const { return FShowPin ? 22.0f : 0.0f; }
    void EnsureTabs();
    void LayoutTabs();
    void LayoutContentHost();
    int TabAt(QPointF APoint);
    int FindTab(const std::string& APanelId) const;
    void HandlePress(QPointF APoint, Qt::MouseButton AButton, bool ADouble);
    void SetHover(int AIndex, bool AClose, bool AOverflow);
    void UpdateCursor(QPointF APoint);
    void SetCursorShape(Qt::CursorShape AShape);
    void DrawTab(class QPainter& APainter, int AIndex, bool AActiveGroup);
    void DrawPin(QPainter& APainter);
    void OverflowItemClick(int AIndex);

    TvelDockManagerBase* FManager;
    std::string FGroupId;
    std::vector<std::string> FPanelIds;
    int FActiveIndex = -1;
    TvelDockContentHost* FContentHost;
    std::vector<QRectF> FTabRects;
    std::vector<QRectF> FCloseRects;
    bool FOverflow = false;
    QRectF FOverflowRect;
    int FFirstVisible = 0;
    int FHoverIndex = -1;
    bool FHoverClose = false;
    bool FHoverOverflow = false;
    bool FShowPin = false;
    bool FPinIsFlyout = false;
    bool FHoverPin = false;
    int FPressIndex = -1;
    TvelDockTabDragState FDragState = tdsNone;
    QPointF FDownPos;
    QMenu* FPopup = nullptr;
    bool FTabsValid = false;
};

}
