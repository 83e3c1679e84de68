#pragma once

// The calendar module's frame: a sidebar with the month picker and three check lists of
// calendars (own, of shared mailboxes, shared personally with the user), and the content
// with a header (navigation, views, search), the calendar board and a line describing
// the selection. The shared module workspace arranges sidebar and content.
//
// Times: the frame keeps appointments with their stored UTC times and hands the board
// copies in local time (all-day appointments unchanged); a move on the board comes back
// in local time and leaves the frame in UTC.
//
// The frame reads the store itself only when no host takes over loading (OnLoadRequest).

#include "UI/Calendar/CalendarBoard.h"
#include "UI/Modules/ModuleFrame.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QAction;
class QLineEdit;
class QMenu;
class QListWidgetItem;
class QPushButton;
class QTimer;

namespace Velmora::Application {
class IAccountRepository;
class ICalendarRepository;
class IMailRepository;
}

namespace Velmora::UI {

class TVelCalendarListBox;
class TVelCompactCalendar;
class TVelModuleWorkspace;

enum TCalendarListGroup : uint8_t { clgOwn, clgSharedMailbox, clgPersonalShared };

// Heights of the sidebar's calendar lists for the room AAvailable (month picker and lists
// together): the picker between 128 and 200, rows between 12 and 24 px.
struct TCalendarListArrangement {
    float MiniCalendarHeight = 200;
    float RowHeight = 0;
};
TCalendarListArrangement ArrangeCalendarListHeights(int AVisibleGroups, int ACalendars, float AAvailable);

class TVelCalendarFrame final : public TVelModuleFrame, public IVelLocalizationRefresh {
public:
    explicit TVelCalendarFrame(QWidget* AParent = nullptr);
    ~TVelCalendarFrame() override;

    void Bind(std::shared_ptr<Application::ICalendarRepository> ARepository,
        std::shared_ptr<Application::IAccountRepository> AAccountRepository,
        std::shared_ptr<Application::IMailRepository> AMailRepository, bool ALoadImmediately, const std::string& ADatabaseFile);
    void RestoreCalendarState(TVelCalendarViewMode AViewMode, bool ASelectionStored, const std::string& AVisibleCalendarIds);
    std::string VisibleCalendarIds() const;
    void Refresh();
    void GetQueryRange(Core::TDateTime& AFromUtc, Core::TDateTime& AToUtc) const;
    void ApplyCalendarSnapshot(const std::vector<Domain::TMailCalendar>& ACalendars,
        const std::vector<Domain::TAppointment>& AAppointments);
    void ApplyAppointments(const std::vector<Domain::TAppointment>& AAppointments);

    void GoToToday();
    void GoToDate(Core::TDateTime ADate);
    void ShowNextSevenDays();
    void ShowPrevious();
    void ShowNext();
    void SwitchViewMode(TVelCalendarViewMode AView);

    Core::TDateTime SelectedDate() const;
    Core::TEntityId PreferredCalendarId() const;
    bool TryGetSelectedAppointment(Domain::TAppointment& AAppointment) const;
    bool CanModifySelectedAppointment() const;
    bool TryGetSelectedCalendar(Domain::TMailCalendar& ACalendar) const;
    bool TryGetCalendar(const Core::TEntityId& ACalendarId, Domain::TMailCalendar& ACalendar) const;
    bool SetCalendarVisible(const Core::TEntityId& ACalendarId, bool AVisible);
    void RefreshLocalization() override;
    // The theme's colours: content, sidebar and details fills, label and list texts.
    void ApplyPalette(uint32_t AContentColor, uint32_t ANavigationColor, uint32_t ASecondaryColor, uint32_t ATextColor,
        uint32_t AMutedTextColor, uint32_t ALineColor, uint32_t AAccentColor, uint32_t ANavigationTextColor,
        uint32_t ANavigationMutedTextColor, uint32_t ANavigationLineColor);

    TVelCalendarViewMode ViewMode() const { return FViewMode; }
    bool CalendarSelectionReady() const { return FCalendarSelectionReady; }
    Core::TDateTime AnchorDate() const { return FAnchorDate; }
    Core::TDateTime RangeStart() const;
    int RangeHours() const;
    TVelCalendarBoard* CalendarSurface() const { return FCalendarSurface; }
    TVelCompactCalendar* MiniCalendar() const { return FMiniCalendar; }
    TVelCalendarListBox* CalendarList(TCalendarListGroup AGroup) const { return FLists[AGroup]; }
    TVelCalendarListBox* OwnCalendarList() const { return FLists[clgOwn]; }
    QLabel* MonthLabel() const { return FMonthLabel; }
    QLabel* SelectionDateLabel() const { return FSelectionDateLabel; }
    QLabel* SelectionDetailsLabel() const { return FSelectionDetailsLabel; }
    QLineEdit* SearchEdit() const { return FSearchEdit; }
    // Local "now" and the conversions between UTC and local time; tests fix them.
    void SetClock(std::function<Core::TDateTime()> AClock);
    void SetTimeConversion(std::function<Core::TDateTime(Core::TDateTime)> AUtcToLocal,
        std::function<Core::TDateTime(Core::TDateTime)> ALocalToUtc);

    std::function<void(QObject*)> OnLoadRequest;
    std::function<void(QObject*)> OnSelectionChanged;
    std::function<void(QObject*)> OnOpenItem;
    TVelAppointmentMoveEvent OnAppointmentMove;
    TVelCalendarDetachEvent OnCalendarDetach;

    bool CanManageSelectedCalendarPermissions() const;
    // The context menus, their pop-up rules and the path of a chosen item.
    QMenu* CalendarFolderContextMenu() const { return FCalendarFolderContextMenu; }
    QMenu* CalendarSurfaceContextMenu() const { return FCalendarSurfaceContextMenu; }
    QAction* MenuItem(const char* AName) const;
    void CalendarFolderContextMenuPopup();
    void CalendarSurfaceContextMenuPopup();
    void OutlookContextCommandClick(QObject* ASender);

    // The sidebar lists' handlers (also reached by tests).
    void CalendarListChange(TVelCalendarListBox* AList);
    void CalendarListChangeCheck(TVelCalendarListBox* AList);

protected:
    void resizeEvent(QResizeEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;

private:
    Core::TDateTime Today() const;
    void UpdateHeaderText();
    void UpdateSelectionDetails();
    void UpdateViewButtons();
    void ArrangeCalendarLists();
    void LoadSharedMailboxOwners();
    std::string CalendarListCaption(const Domain::TMailCalendar& ACalendar) const;
    int SelectedCalendarIndex() const;
    bool TakeListSelection(TVelCalendarListBox* AList);
    bool IsChecked(const Core::TEntityId& ACalendarId) const;
    QListWidgetItem* ItemOf(const Core::TEntityId& ACalendarId, TVelCalendarListBox** AList = nullptr) const;
    const Domain::TMailCalendar* CalendarOfItem(const TVelCalendarListBox* AList, int ARow) const;
    void SelectCalendarInLists(const Core::TEntityId& ACalendarId);
    void SurfaceSelectionChanged();
    void SurfaceAppointmentMove(const Domain::TAppointment& AAppointment, Core::TDateTime ANewStart, Core::TDateTime ANewEnd);
    void SurfaceCalendarClose(const Core::TEntityId& ACalendarId);
    void BuildContextMenus();
    void AssignMenuGlyphs();

    std::shared_ptr<Application::ICalendarRepository> FRepository;
    std::shared_ptr<Application::IAccountRepository> FAccountRepository;
    std::shared_ptr<Application::IMailRepository> FMailRepository;
    std::vector<Domain::TMailAccount> FAccounts;
    Core::TDateTime FAnchorDate;
    TVelCalendarViewMode FViewMode = vcvmMonth;
    std::vector<Domain::TMailCalendar> FCalendars;
    std::array<std::vector<int>, 3> FCalendarIndexes;
    // The sidebar's caption of each calendar of FCalendars.
    std::vector<std::string> FCalendarCaptions;
    std::vector<std::string> FSharedMailboxOwners;
    bool FMailboxMetadataLoaded = false;
    std::vector<Domain::TAppointment> FAppointments;
    bool FUpdatingMiniCalendar = false;
    bool FUpdatingCalendarList = false;
    bool FCalendarSelectionReady = false;
    Core::TEntityId FSelectedCalendarId;
    bool FRestoreCalendarSelectionPending = false;
    std::string FRestoredVisibleCalendarIds;
    std::function<Core::TDateTime()> FClock;
    std::function<Core::TDateTime(Core::TDateTime)> FUtcToLocal;
    std::function<Core::TDateTime(Core::TDateTime)> FLocalToUtc;

    QWidget* FCalendarSidebar = nullptr;
    QWidget* FCalendarContent = nullptr;
    QWidget* FCalendarGroupsLayout = nullptr;
    TVelCompactCalendar* FMiniCalendar = nullptr;
    std::array<QWidget*, 3> FGroupLayouts {};
    std::array<QLabel*, 3> FGroupTitles {};
    std::array<TVelCalendarListBox*, 3> FLists {};
    QLabel* FMonthLabel = nullptr;
    std::array<QPushButton*, 5> FViewButtons {};
    QLineEdit* FSearchEdit = nullptr;
    QLabel* FSelectionDateLabel = nullptr;
    QLabel* FSelectionDetailsLabel = nullptr;
    TVelCalendarBoard* FCalendarSurface = nullptr;
    QTimer* FCurrentTimeTimer = nullptr;
    QMenu* FCalendarFolderContextMenu = nullptr;
    QMenu* FCalendarSurfaceContextMenu = nullptr;
    std::vector<std::pair<QAction*, std::string>> FMenuGlyphs;
};

}
