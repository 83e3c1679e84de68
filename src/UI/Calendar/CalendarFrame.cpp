#include "UI/Calendar/CalendarFrame.h"

#include "UI/Calendar/CompactCalendar.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Views/UiLocalization.h"

#include <QtWidgets/QVBoxLayout>

namespace Velmora::UI {

TVelCalendarFrame::TVelCalendarFrame(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("CalendarFrame"));
    SetDesignClassName(this, "TVelCalendarFrame");
    MarkAsFrame(this);
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    FRootLayout = new QWidget(this);
    FRootLayout->setObjectName(QStringLiteral("RootLayout"));
    auto* rootLayout = new QVBoxLayout(FRootLayout);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(FRootLayout);

    FCalendarSidebar = new QWidget(FRootLayout);
    FCalendarSidebar->setObjectName(QStringLiteral("CalendarSidebar"));
    auto* sidebarLayout = new QVBoxLayout(FCalendarSidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    FMiniCalendar = new TVelCompactCalendar(FCalendarSidebar);
    FMiniCalendar->setObjectName(QStringLiteral("MiniCalendar"));
    sidebarLayout->addWidget(FMiniCalendar);
    FOwnCalendarList = new TVelCalendarListBox(FCalendarSidebar);
    FOwnCalendarList->setObjectName(QStringLiteral("OwnCalendarList"));
    sidebarLayout->addWidget(FOwnCalendarList, 1);
    FModuleNavigation = new TVelModuleNavigationFrame(FCalendarSidebar);
    FModuleNavigation->SetActiveModule(vmmCalendar);
    FModuleNavigation->OnModuleSelected = [this](QObject*, TVelmoraModule AModule) {
        if (OnModuleSelected)
            OnModuleSelected(this, AModule);
    };
    sidebarLayout->addWidget(FModuleNavigation);

    FCalendarContent = new QWidget(FRootLayout);
    FCalendarContent->setObjectName(QStringLiteral("CalendarContent"));
    auto* contentLayout = new QVBoxLayout(FCalendarContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    FCalendarSurface = new TVelCalendarBoard(FCalendarContent);
    FCalendarSurface->setObjectName(QStringLiteral("CalendarSurface"));
    contentLayout->addWidget(FCalendarSurface);

    TVelWorkspaceConfig config;
    config.NavigationPanelId = "calendar-navigation";
    config.ProfileName = ".calendar-workspace-v3";
    config.DefaultLayout = CalendarWorkspaceDefaultLayout();
    config.DockNavigationWithoutProfile = true;
    config.Panels = {
        { "calendar-navigation", FCalendarSidebar, "calendarFrame.dock.navigation", "Kalender", false, true, wphDefault, 240,
            260 },
        { "calendar-view", FCalendarContent, "calendarFrame.dock.view", "Kalenderansicht", false, false, wphHidden, 480, 320 },
    };
    FWorkspace = std::make_unique<TVelModuleWorkspace>(FRootLayout, FCalendarSidebar, FModuleNavigation, std::move(config));
    FWorkspace->OnLayoutChanged = [this] {
        if (OnLayoutChanged)
            OnLayoutChanged(this);
    };
    FWorkspace->ConfigureDockWorkspace();
    FWorkspace->PlaceModuleNavigation();
}

TVelCalendarFrame::~TVelCalendarFrame()
{
    FDestroying = true;
    FWorkspace->BeginDestroy();
}

void TVelCalendarFrame::Bind(const std::string& ADatabaseFile)
{
    FWorkspace->LoadDockProfile(ADatabaseFile);
}

void TVelCalendarFrame::SaveDockLayout()
{
    if (!FDestroying)
        FWorkspace->SaveDockLayout();
}

void TVelCalendarFrame::ResetDockLayout()
{
    if (!FDestroying)
        FWorkspace->ResetDockLayout();
}

float TVelCalendarFrame::SidebarWidth() const { return FWorkspace->SidebarWidth(); }

void TVelCalendarFrame::RestoreSidebarWidth(int AWidth) { FWorkspace->RestoreSidebarWidth(AWidth); }

}
