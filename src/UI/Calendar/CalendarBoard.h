#pragma once

// The calendar board: the calendars the host hands it, in one or more panes side by side.
// Each pane is a calendar surface showing the appointments of all its calendars overlaid;
// a pane of two or more calendars shows a strip of tab headers, one per calendar. By
// default every calendar has a pane of its own; calendars are overlaid and separated
// again by OverlayCalendar, SeparateCalendar and by dragging tab headers.
//
// The panes are dock panels of a docking manager the board owns. Nothing of the docking
// layout is saved: every change of the calendars rebuilds it from the board's own pane
// layout (one list of calendar ids per pane, left to right, in tab order; no id twice, no
// pane empty). The panes keep in step: same base date, view and selected date, and
// scrolling one scrolls all others.

#include "UI/Calendar/CalendarSurface.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMimeData;
class QToolButton;

namespace velDockManager {
class TvelDockManager;
class TvelDockPanel;
}

namespace Velmora::UI {

using TVelCalendarPaneLayout = std::vector<std::vector<Core::TEntityId>>;

// The pane layout operations, without panes. Each returns false and leaves ALayout alone
// when the calendar is not in it or the change would change nothing.
namespace CalendarPaneLayout {
bool Locate(const TVelCalendarPaneLayout& ALayout, const Core::TEntityId& AId, int& APane, int& ATab);
// Keeps the panes (and overlays) of calendars still given, drops the others, and appends a
// pane for every new calendar in the given order.
TVelCalendarPaneLayout Rebuild(const TVelCalendarPaneLayout& ACurrent, const std::vector<Domain::TMailCalendar>& ACalendars);
bool Overlay(TVelCalendarPaneLayout& ALayout, const Core::TEntityId& AId, const Core::TEntityId& ATargetId);
bool Separate(TVelCalendarPaneLayout& ALayout, const Core::TEntityId& AId);
bool MoveToNewPane(TVelCalendarPaneLayout& ALayout, const Core::TEntityId& AId, const Core::TEntityId& ATargetId, bool AInsertAfter);
}

// The MIME type of a dragged tab header: the board's address and the calendar id.
inline constexpr const char* CalendarTabMimeType = "application/x-velmora-calendar-tab";

class TVelCalendarBoard;

class TVelCalendarPaneSurface final : public TVelCalendarSurface {
public:
    explicit TVelCalendarPaneSurface(TVelCalendarBoard* ABoard, QWidget* AParent);

protected:
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    TVelCalendarBoard* FBoard;
};

class TVelCalendarTabHeader final : public QWidget {
public:
    TVelCalendarTabHeader(TVelCalendarBoard* ABoard, QWidget* AParent);
    void SetColors(uint32_t AFill, uint32_t AStroke);
    uint32_t FillColor() const { return FFill; }

protected:
    void paintEvent(QPaintEvent* AEvent) override;
    void mousePressEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void dragEnterEvent(QDragEnterEvent* AEvent) override;
    void dragMoveEvent(QDragMoveEvent* AEvent) override;
    void dropEvent(QDropEvent* AEvent) override;

private:
    TVelCalendarBoard* FBoard;
    bool FDragCandidate = false;
    QPointF FDragOrigin;
    bool FPressed = false;
    uint32_t FFill = 0xFFF7F9FC;
    uint32_t FStroke = 0xFFE1E1E1;
};

using TVelCalendarCloseEvent = std::function<void(QObject* ASender, const Core::TEntityId& ACalendarId)>;
using TVelCalendarDetachEvent = std::function<void(QObject* ASender, const Core::TEntityId& ACalendarId, QPointF AScreenPoint)>;

class TVelCalendarBoard final : public QWidget, public IVelLocalizedView {
public:
    struct TCalendarTab {
        Domain::TMailCalendar Calendar;
        TVelCalendarTabHeader* Header = nullptr;
        QWidget* Accent = nullptr;
        QLabel* CaptionLabel = nullptr;
        QToolButton* CloseButton = nullptr;
    };
    struct TCalendarPane {
        std::string DockPanelId;
        QPointer<QWidget> Container;
        QWidget* HeaderStrip = nullptr;
        std::vector<std::unique_ptr<TCalendarTab>> Tabs;
        TVelCalendarPaneSurface* Surface = nullptr;
        ~TCalendarPane();
    };

    explicit TVelCalendarBoard(QWidget* AParent = nullptr);
    ~TVelCalendarBoard() override;

    void SetCalendars(const std::vector<Domain::TMailCalendar>& ACalendars);
    void SetAppointments(const std::vector<Domain::TAppointment>& AAppointments);
    void ApplyPalette(uint32_t ASurfaceColor, uint32_t ASecondaryColor, uint32_t ATextColor, uint32_t AMutedTextColor,
        uint32_t ALineColor, uint32_t ASelectedColor, uint32_t AHoverColor, uint32_t AAccentColor);
    uint32_t SecondaryColor() const { return FSecondaryColor; }
    // The active style's overrides for every pane's surface, the ones built later included.
    void SetStyle(const TVelCalendarStyle& AStyle);
    // The form walk hands the board its catalogue, and the board every surface.
    void ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog) override;
    bool OverlayCalendar(const Core::TEntityId& ACalendarId, const Core::TEntityId& ATargetCalendarId);
    bool SeparateCalendar(const Core::TEntityId& ACalendarId);
    bool MoveCalendarToNewPane(const Core::TEntityId& ASourceId, const Core::TEntityId& ATargetId, bool AInsertAfter);
    void RefreshCurrentTime();
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) const;
    void SetBaseDate(Core::TDateTime AValue);
    void SetViewMode(TVelCalendarViewMode AValue);
    void SetSelectedDateTime(Core::TDateTime AValue);
    // The clock of every pane surface.
    void SetClock(std::function<Core::TDateTime()> AClock);

    Core::TDateTime BaseDate() const { return FBaseDate; }
    TVelCalendarViewMode ViewMode() const { return FViewMode; }
    Core::TDateTime SelectedDateTime() const;
    Core::TEntityId ActiveCalendarId() const;
    int CalendarCount() const;
    int PaneCount() const { return static_cast<int>(FPanes.size()); }
    TVelCalendarPaneLayout CurrentPaneLayout() const;
    const TCalendarPane& Pane(int AIndex) const { return *FPanes.at(static_cast<size_t>(AIndex)); }
    std::string PaneCaption(int AIndex) const;
    velDockManager::TvelDockManager* DockManager() const { return FDockManager; }
    // Scroll notifications passed on to the other panes (a probe for the echo guard).
    int ScrollSynchronizations() const { return FScrollSynchronizations; }

    TVelCalendarCloseEvent OnCalendarClose;
    TVelCalendarDetachEvent OnCalendarDetach;
    std::function<void(QObject*)> OnOpenItem;
    std::function<void(QObject*)> OnSelectionChanged;
    TVelAppointmentMoveEvent OnAppointmentMove;

    // Tab dragging, called by the tab headers and pane surfaces.
    void TabDragStarted(TVelCalendarTabHeader* AHeader);
    bool BeginTabDrag(TVelCalendarTabHeader* AHeader);
    bool HeaderDragOver(const QMimeData* AData, TVelCalendarTabHeader* ATarget) const;
    void HeaderDragDrop(const QMimeData* AData, TVelCalendarTabHeader* ATarget);
    bool SurfaceDragOver(const QMimeData* AData, TVelCalendarPaneSurface* ATarget) const;
    void SurfaceDragDrop(const QMimeData* AData, TVelCalendarPaneSurface* ATarget, QPointF APoint);
    void HeaderDragEnd();
    void TabHeaderClick(TVelCalendarTabHeader* AHeader);
    // The drag data of a tab (what a drop on this board understands).
    QMimeData* TabDragData(const Core::TEntityId& ACalendarId) const;

protected:
    void resizeEvent(QResizeEvent* AEvent) override;

private:
    std::string BoardCalendarCaption(const Domain::TMailCalendar& ACalendar) const;
    std::string PaneDockId(const TCalendarPane& APane) const;
    bool TryGetCalendar(const Core::TEntityId& AId, Domain::TMailCalendar& ACalendar) const;
    int PaneIndexOfControl(const QObject* AControl) const;
    bool TryLocateCalendar(const Core::TEntityId& AId, int& APane, int& ATab) const;
    bool TryLocateTabControl(const QObject* AControl, int& APane, int& ATab) const;
    bool TryLocateDragSource(const QMimeData* AData, int& APane, int& ATab) const;
    TVelCalendarSurface* ActiveSurface() const;
    void BuildPanes(const TVelCalendarPaneLayout& ALayout, const Core::TEntityId& AActiveId);
    void RebuildPanes();
    void AssignPaneCalendars(TCalendarPane& APane);
    void LayoutPaneTabs(TCalendarPane& APane);
    void LayoutAllTabs();
    void DistributeAppointments();
    void ApplyPanePalette(TCalendarPane& APane);
    void UpdateTabHighlight();
    uint32_t CalendarColor(const Domain::TMailCalendar& ACalendar) const;
    std::string CloseHint() const;
    void SurfaceSelectionChanged(QObject* ASender);
    void SurfaceOpenItem(QObject* ASender);
    void SurfaceScrollChanged(QObject* ASender);
    void TabCloseClick(QObject* ASender);
    void DockPanelClose(velDockManager::TvelDockPanel* APanel, bool& ACanClose);
    // Runs AJob after the current event, unless the board is gone by then.
    void Queue(std::function<void(TVelCalendarBoard*)> AJob);

    std::vector<Domain::TAppointment> FAppointments;
    Core::TDateTime FBaseDate;
    std::vector<Domain::TMailCalendar> FCalendars;
    const Core::TVelmoraLocalizationCatalog* FLocalizationCatalog = nullptr;
    velDockManager::TvelDockManager* FDockManager = nullptr;
    std::vector<std::unique_ptr<TCalendarPane>> FPanes;
    int FActivePane = 0;
    int FActiveTab = 0;
    Core::TDateTime FSelectedDateTime;
    TVelCalendarViewMode FViewMode = vcvmMonth;
    bool FSynchronizingScroll = false;
    uint32_t FSurfaceColor = 0xFFFFFFFF;
    uint32_t FSecondaryColor = 0xFFF7F9FC;
    uint32_t FTextColor = 0xFF1F1F1F;
    uint32_t FMutedTextColor = 0xFF666666;
    uint32_t FLineColor = 0xFFE1E1E1;
    uint32_t FSelectedColor = 0xFFCFE8F6;
    uint32_t FHoverColor = 0xFFE5F3FB;
    uint32_t FAccentColor = 0xFF2B579A;
    TVelCalendarStyle FStyle;
    Core::TEntityId FDragCalendarId;
    bool FInternalDragHandled = false;
    bool FDestroying = false;
    std::function<Core::TDateTime()> FClock;
    int FScrollSynchronizations = 0;
};

}
