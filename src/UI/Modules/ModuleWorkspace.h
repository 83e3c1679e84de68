#pragma once

// The docking workspace every module frame (calendar, contacts, tasks, notes) shares:
// the frame's sidebar and content panes become dock panels of its own docking manager,
// so the user can resize, float, move and auto-hide the sidebar. The arrangement is saved
// as a named profile in "Layouts" beside the profile database, and a built-in default can
// be restored. The module switcher sits at the bottom of the sidebar, or stacked in the
// auto-hide strip while the sidebar is auto-hidden.

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace velDockManager {
class TvelDockManager;
}

namespace Velmora::UI {

class TVelModuleNavigationFrame;

enum TVelWorkspaceHeader : uint8_t { wphDefault, wphShown, wphHidden };

struct TVelWorkspacePanel {
    std::string Id;
    QWidget* Content = nullptr;
    std::string CaptionKey;
    std::string CaptionFallback;
    bool CanClose = false;
    // Float, move and auto-hide together.
    bool CanRearrange = true;
    TVelWorkspaceHeader Header = wphDefault;
    float MinWidth = 0;
    float MinHeight = 0;
};

struct TVelWorkspaceConfig {
    std::string NavigationPanelId;
    // The profile's name; the file is this name with ".json" appended.
    std::string ProfileName;
    std::string DefaultLayout;
    // Without a stored profile: dock the navigation panel on the left again (the calendar)
    // instead of loading the default layout.
    bool DockNavigationWithoutProfile = false;
    std::vector<TVelWorkspacePanel> Panels;
    // Docks after the navigation panel's (the contacts' details panel).
    std::function<void(velDockManager::TvelDockManager&)> ExtraDocks;
};

// The built-in default layouts of the four module frames.
const std::string& CalendarWorkspaceDefaultLayout();
const std::string& ContactsWorkspaceDefaultLayout();
const std::string& TasksWorkspaceDefaultLayout();
const std::string& NotesWorkspaceDefaultLayout();

// The sidebar width a frame without docking keeps: [180, min(520, max(180, frame − 480))].
float ClampedSidebarWidth(float AWidth, float AFrameWidth);

class TVelModuleWorkspace {
public:
    // The docking manager fills ARoot; ANavigation is the frame's module switcher, placed
    // in the sidebar (which must have a vertical box layout) or in an auto-hide strip.
    TVelModuleWorkspace(QWidget* ARoot, QWidget* ASidebar, TVelModuleNavigationFrame* ANavigation, TVelWorkspaceConfig AConfig);
    ~TVelModuleWorkspace();
    TVelModuleWorkspace(const TVelModuleWorkspace&) = delete;
    TVelModuleWorkspace& operator=(const TVelModuleWorkspace&) = delete;

    void ConfigureDockWorkspace();
    void LoadDockProfile(const std::string& ADatabaseFile);
    void SaveDockLayout();
    void ResetDockLayout();
    float SidebarWidth() const;
    void RestoreSidebarWidth(int AWidth);
    void PlaceModuleNavigation();
    // The panels' captions in the current language (after a language change).
    void RefreshCaptions();
    // The frame is going away: save the profile once more and put the switcher back.
    void BeginDestroy();

    velDockManager::TvelDockManager* DockManager() const { return FDockManager; }
    const TVelWorkspaceConfig& Config() const { return FConfig; }
    bool ConfiguringDock() const { return FConfiguringDock; }

    // Something the host persists changed (not raised for the frame's own changes).
    std::function<void()> OnLayoutChanged;
    // Arrange the sidebar lists again (after layout changes while the frame is visible).
    std::function<void()> ArrangeSidebarLists;

private:
    void DockLayoutChanged();
    // The docking manager was shown (and laid out at the size it shows at): a width given
    // while it stood hidden is set now.
    void DockManagerShown();

    QWidget* FRoot;
    QWidget* FSidebar;
    TVelModuleNavigationFrame* FNavigation;
    TVelWorkspaceConfig FConfig;
    velDockManager::TvelDockManager* FDockManager = nullptr;
    bool FConfiguringDock = false;
    bool FDestroying = false;
    float FLegacySidebarWidth = 240;
    // A width was given while the frame stood hidden. A hidden frame is not laid out (its
    // docking manager keeps the size it had, or a first one of no meaning), and the split
    // keeps shares of the width: set there, the sidebar would open wider or narrower by as
    // much as the frame is shown wider or narrower. The width waits for the frame's show.
    bool FSidebarWidthPending = false;
    bool FApplyingSidebarWidth = false;
};

}
