/*
 * Sets up the pieces a module frame is built from and passes module choices, layout changes and
 * context commands to the owner's callbacks with the frame as sender. CreateModuleNavigation comes
 * before StartWorkspace, which hands FModuleNavigation on to the workspace. SidebarWidth and
 * RestoreSidebarWidth use FWorkspace directly, so they need StartWorkspace first.
 */
#include "UI/Modules/ModuleFrame.h"

#include "UI/Modules/PimContextMenus.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QAction>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace Velmora::UI {

TVelModuleFrame::TVelModuleFrame(QWidget* AParent, const char* AObjectName, const char* ADesignClassName)
    : QWidget(AParent)
{
    setObjectName(QString::fromLatin1(AObjectName));
    SetDesignClassName(this, ADesignClassName);
    MarkAsFrame(this);
    auto* frameLayout = new QVBoxLayout(this);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    FRootLayout = new QWidget(this);
    FRootLayout->setObjectName(QStringLiteral("RootLayout"));
    auto* rootLayout = new QVBoxLayout(FRootLayout);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(FRootLayout);
}

// When a derived destructor has already called EndWorkspace, BeginDestroy is called a second time
// here.
TVelModuleFrame::~TVelModuleFrame() { EndWorkspace(); }

// Works depth first and only ever switches entries off. An entry without a command, or with one in
// AHandledHere, keeps its state.
void TVelModuleFrame::DisableUntakenContextCommands(QMenu* AMenu, std::initializer_list<TVelOutlookContextCommand> AHandledHere)
{
    if (AMenu == nullptr)
        return;
    for (QAction* action : AMenu->actions()) {
        if (QMenu* submenu = action->menu()) {
            DisableUntakenContextCommands(submenu, AHandledHere);
            const QList<QAction*> entries = submenu->actions();
            // Checked after the recursion, so it sees the final states; an empty submenu counts as
            // all off too.
            if (std::none_of(entries.begin(), entries.end(), [](const QAction* AEntry) { return AEntry->isEnabled(); }))
                action->setEnabled(false);
            continue;
        }
        TVelOutlookContextCommand command = occOpenWindow;
        if (!TryGetContextCommand(action, command)
            || std::find(AHandledHere.begin(), AHandledHere.end(), command) != AHandledHere.end())
            continue;
        if (!OnContextCommand || (CanTakeContextCommand && !CanTakeContextCommand(command)))
            action->setEnabled(false);
    }
}

void TVelModuleFrame::PreparePimFolderContextMenu(QMenu* AMenu)
{
    // The disabling pass comes last so that an entry enabled by the update cannot stay on when
    // nobody takes its command.
    UpdatePimFolderContextMenu(AMenu);
    DisableUntakenContextCommands(AMenu);
}

void TVelModuleFrame::PassOnContextCommand(QObject* ASender)
{
    TVelOutlookContextCommand command = occOpenWindow;
    if (TryGetContextCommand(ASender, command) && OnContextCommand)
        OnContextCommand(this, command);
}

TVelModuleNavigationFrame* TVelModuleFrame::CreateModuleNavigation(QWidget* ASidebar, TVelmoraModule AModule)
{
    FModuleNavigation = new TVelModuleNavigationFrame(ASidebar);
    FModuleNavigation->SetActiveModule(AModule);
    // Reads OnModuleSelected at the time of the click, so the owner may bind it later.
    FModuleNavigation->OnModuleSelected = [this](QObject*, TVelmoraModule ASelected) {
        if (OnModuleSelected)
            OnModuleSelected(this, ASelected);
    };
    // Without a box layout the switcher is still a child of ASidebar, but nothing here positions
    // it.
    if (auto* layout = qobject_cast<QBoxLayout*>(ASidebar->layout()))
        layout->addWidget(FModuleNavigation);
    return FModuleNavigation;
}

void TVelModuleFrame::StartWorkspace(QWidget* ASidebar, TVelWorkspaceConfig AConfig, std::function<void()> AArrange)
{
    // The callbacks are set before ConfigureDockWorkspace, so a layout change raised during it
    // already reaches the owner.
    FWorkspace = std::make_unique<TVelModuleWorkspace>(FRootLayout, ASidebar, FModuleNavigation, std::move(AConfig));
    FWorkspace->OnLayoutChanged = [this] {
        if (OnLayoutChanged)
            OnLayoutChanged(this);
    };
    FWorkspace->ArrangeSidebarLists = std::move(AArrange);
    FWorkspace->ConfigureDockWorkspace();
    FWorkspace->PlaceModuleNavigation();
    RegisterForm(this);
}

void TVelModuleFrame::EndWorkspace()
{
    // Set first, so that a SaveDockLayout or ResetDockLayout call arriving during BeginDestroy
    // does nothing. FWorkspace is null if StartWorkspace never ran.
    FDestroying = true;
    if (FWorkspace)
        FWorkspace->BeginDestroy();
}

void TVelModuleFrame::SaveDockLayout()
{
    if (!FDestroying)
        FWorkspace->SaveDockLayout();
}

void TVelModuleFrame::ResetDockLayout()
{
    if (!FDestroying)
        FWorkspace->ResetDockLayout();
}

float TVelModuleFrame::SidebarWidth() const { return FWorkspace->SidebarWidth(); }

void TVelModuleFrame::RestoreSidebarWidth(int AWidth) { FWorkspace->RestoreSidebarWidth(AWidth); }

}
