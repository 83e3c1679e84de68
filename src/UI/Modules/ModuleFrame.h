#pragma once

// What the PIM module frames share: the root layout under which their panes stand, the
// docking workspace built from them, the module switcher's event passed on with the frame
// as sender, and the workspace operations the main window calls.

#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Modules/OutlookContextCommands.h"

#include <QtWidgets/QWidget>

class QMenu;

#include <functional>
#include <initializer_list>
#include <memory>

namespace Velmora::UI {

class TVelModuleFrame : public QWidget {
public:
    ~TVelModuleFrame() override;

    void SaveDockLayout();
    void ResetDockLayout();
    float SidebarWidth() const;
    void RestoreSidebarWidth(int AWidth);
    TVelModuleWorkspace& Workspace() const { return *FWorkspace; }
    TVelModuleNavigationFrame* ModuleNavigation() const { return FModuleNavigation; }

    std::function<void(QObject*)> OnLayoutChanged;
    TVelmoraModuleSelectedEvent OnModuleSelected;
    TVelOutlookContextCommandEvent OnContextCommand;
    // Whether OnContextCommand takes a command now; unset, it takes every one while bound.
    std::function<bool(TVelOutlookContextCommand)> CanTakeContextCommand;

protected:
    TVelModuleFrame(QWidget* AParent, const char* AObjectName, const char* ADesignClassName);

    QWidget* RootLayout() const { return FRootLayout; }
    // Last thing before AMenu shows: an entry whose command goes to OnContextCommand is off
    // while nobody takes it (OnContextCommand unbound, or CanTakeContextCommand says no),
    // whatever the selection allows; AHandledHere are the commands
    // the frame runs itself. A submenu all of whose entries are off is off too.
    void DisableUntakenContextCommands(QMenu* AMenu, std::initializer_list<TVelOutlookContextCommand> AHandledHere = {});
    // Before a mailbox folder menu shows: the entries a mailbox takes (UpdatePimFolderContextMenu),
    // then those nobody takes now off.
    void PreparePimFolderContextMenu(QMenu* AMenu);
    // A context menu entry chosen: its command goes to OnContextCommand with the frame as
    // sender.
    void PassOnContextCommand(QObject* ASender);
    // The switcher at the bottom of ASidebar, showing AModule.
    TVelModuleNavigationFrame* CreateModuleNavigation(QWidget* ASidebar, TVelmoraModule AModule);
    // Hands the panes to the docking workspace; AArrange lays the sidebar lists out again.
    void StartWorkspace(QWidget* ASidebar, TVelWorkspaceConfig AConfig, std::function<void()> AArrange);
    // First thing in a frame's destructor: saves the profile and frees the panes while the
    // frame's handlers still exist.
    void EndWorkspace();
    bool Destroying() const { return FDestroying; }

private:
    QWidget* FRootLayout = nullptr;
    TVelModuleNavigationFrame* FModuleNavigation = nullptr;
    std::unique_ptr<TVelModuleWorkspace> FWorkspace;
    bool FDestroying = false;
};

}
