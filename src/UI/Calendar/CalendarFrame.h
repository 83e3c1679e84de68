#pragma once

// The calendar module's frame: a sidebar (month picker, calendar lists, module switcher)
// and the calendar board, arranged by the shared module workspace. The main window binds
// it to the profile database, whose folder holds the frame's dock layout profile.

#include "UI/Calendar/CalendarBoard.h"
#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Modules/OutlookContextCommands.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <string>

namespace Velmora::UI {

class TVelCalendarListBox;
class TVelCompactCalendar;
class TVelModuleWorkspace;

class TVelCalendarFrame final : public QWidget {
public:
    explicit TVelCalendarFrame(QWidget* AParent = nullptr);
    ~TVelCalendarFrame() override;

    // Loads the dock layout profile beside ADatabaseFile.
    void Bind(const std::string& ADatabaseFile);
    void SaveDockLayout();
    void ResetDockLayout();
    float SidebarWidth() const;
    void RestoreSidebarWidth(int AWidth);

    TVelCalendarBoard* CalendarSurface() const { return FCalendarSurface; }
    TVelModuleNavigationFrame* ModuleNavigation() const { return FModuleNavigation; }
    TVelCompactCalendar* MiniCalendar() const { return FMiniCalendar; }
    TVelCalendarListBox* OwnCalendarList() const { return FOwnCalendarList; }
    TVelModuleWorkspace& Workspace() const { return *FWorkspace; }

    std::function<void(QObject*)> OnLayoutChanged;
    TVelmoraModuleSelectedEvent OnModuleSelected;
    TVelOutlookContextCommandEvent OnContextCommand;

private:
    QWidget* FRootLayout = nullptr;
    QWidget* FCalendarSidebar = nullptr;
    QWidget* FCalendarContent = nullptr;
    TVelCompactCalendar* FMiniCalendar = nullptr;
    TVelCalendarListBox* FOwnCalendarList = nullptr;
    TVelCalendarBoard* FCalendarSurface = nullptr;
    TVelModuleNavigationFrame* FModuleNavigation = nullptr;
    std::unique_ptr<TVelModuleWorkspace> FWorkspace;
    bool FDestroying = false;
};

}
