/*
 * Builds a docking manager inside a frame's root widget, fills it with the panels of the given
 * config and keeps the module switcher in the sidebar or in an auto-hide strip. The expected
 * sequence is construction, ConfigureDockWorkspace to add the panels, then LoadDockProfile to
 * arrange them from a stored profile or a fallback. Layout changes come back through
 * DockLayoutChanged, which moves the switcher and then tells the host, unless flags mark the
 * change as the workspace's own. BeginDestroy ends all this: it sets FDestroying, which most later
 * calls test because the manager is gone by then.
 */
#include "UI/Modules/ModuleWorkspace.h"

#include "UI/Modules/ModuleNavigationFrame.h"
#include "UI/Views/UiLocalization.h"
#include "velDockManager/AutoHide.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QEvent>
#include <QtWidgets/QBoxLayout>

#include <algorithm>
#include <filesystem>

namespace Velmora::UI {

// The navigation takes 0.16 of the width and the view 0.84. The string is built on the first call
// and lives until the program ends, so callers may keep the reference.
const std::string& CalendarWorkspaceDefaultLayout()
{
    static const std::string layout
        = R"({"format":"velDockManager.Layout","version":3,"activeGroup":"g1","main":{"id":"main","root":{"type":"split","orientation":"horizontal","size":1.0,"children":[{"type":"tabs","id":"g29","size":0.16,"active":"calendar-navigation","panels":["calendar-navigation"]},{"type":"tabs","id":"g1","size":0.84,"active":"calendar-view","panels":["calendar-view"]}]}},"floating":[],"autoHide":{"left":[],"top":[],"right":[],"bottom":[]}})";
    return layout;
}

// Three columns whose shares add up to the whole width: navigation 0.16, list 0.54 and details
// 0.30.
const std::string& ContactsWorkspaceDefaultLayout()
{
    static const std::string layout
        = R"({"format":"velDockManager.Layout","version":3,"activeGroup":"g1","main":{"id":"main","root":{"type":"split","orientation":"horizontal","size":1.0,"children":[{"type":"tabs","id":"g29","size":0.16,"active":"contacts-navigation","panels":["contacts-navigation"]},{"type":"tabs","id":"g1","size":0.54,"active":"contacts-list","panels":["contacts-list"]},{"type":"tabs","id":"g30","size":0.30,"active":"contacts-details","panels":["contacts-details"]}]}},"floating":[],"autoHide":{"left":[],"top":[],"right":[],"bottom":[]}})";
    return layout;
}

const std::string& TasksWorkspaceDefaultLayout()
{
    static const std::string layout
        = R"({"format":"velDockManager.Layout","version":3,"activeGroup":"g1","main":{"id":"main","root":{"type":"split","orientation":"horizontal","size":1.0,"children":[{"type":"tabs","id":"g29","size":0.16,"active":"tasks-navigation","panels":["tasks-navigation"]},{"type":"tabs","id":"g1","size":0.84,"active":"tasks-view","panels":["tasks-view"]}]}},"floating":[],"autoHide":{"left":[],"top":[],"right":[],"bottom":[]}})";
    return layout;
}

const std::string& NotesWorkspaceDefaultLayout()
{
    static const std::string layout
        = R"({"format":"velDockManager.Layout","version":3,"activeGroup":"g1","main":{"id":"main","root":{"type":"split","orientation":"horizontal","size":1.0,"children":[{"type":"tabs","id":"g29","size":0.16,"active":"notes-navigation","panels":["notes-navigation"]},{"type":"tabs","id":"g1","size":0.84,"active":"notes-view","panels":["notes-view"]}]}},"floating":[],"autoHide":{"left":[],"top":[],"right":[],"bottom":[]}})";
    return layout;
}

namespace {

// Calls AAfter once the watched widget has handled its show.
class TAfterShow final : public QObject {
public:
    TAfterShow(QWidget* AWatched, std::function<void()> AAfter)
        : QObject(AWatched)
        , FAfter(std::move(AAfter))
    {
        AWatched->installEventFilter(this);
    }

protected:
    // An event filter runs before the widget's own handler, so the show is passed to the widget by
    // hand first and FAfter then finds it already handled. Returning true stops Qt from delivering
    // the same event a second time. The filter stays installed and fires on later shows too.
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override
    {
        if (AEvent->type() != QEvent::Show)
            return false;
        AWatched->event(AEvent);
        FAfter();
        return true;
    }

private:
    std::function<void()> FAfter;
};

}

float ClampedSidebarWidth(float AWidth, float AFrameWidth)
{
    // The inner max keeps the upper bound from falling below 180, as std::clamp needs a lower
    // bound that is not above the upper one. A frame of 800 allows up to 320, one of 1200 stops at
    // 520, and one of 500 leaves exactly 180.
    return std::clamp(AWidth, 180.0f, std::min(520.0f, std::max(180.0f, AFrameWidth - 480.0f)));
}

TVelModuleWorkspace::TVelModuleWorkspace(QWidget* ARoot, QWidget* ASidebar, TVelModuleNavigationFrame* ANavigation,
    TVelWorkspaceConfig AConfig)
    : FRoot(ARoot)
    , FSidebar(ASidebar)
    , FNavigation(ANavigation)
    , FConfig(std::move(AConfig))
{
    FDockManager = new velDockManager::TvelDockManager(FRoot);
    FDockManager->SetRestoreMainWindow(false);
    FDockManager->SetInnerFloating(true);
    // The callback captures this, so BeginDestroy clears it before the manager is deleted.
    FDockManager->OnLayoutChanged = [this](velDockManager::TvelDockManager*) { DockLayoutChanged(); };
    if (auto* layout = qobject_cast<QBoxLayout*>(FRoot->layout()))
        layout->addWidget(FDockManager);
    // The manager is the filter's parent and deletes it, so no pointer is kept here.
    new TAfterShow(FDockManager, [this] { DockManagerShown(); });
}

TVelModuleWorkspace::~TVelModuleWorkspace()
{
    // The host may have called BeginDestroy already; the teardown must run once only.
    if (!FDestroying)
        BeginDestroy();
}

void TVelModuleWorkspace::BeginDestroy()
{
    if (FDestroying)
        return;
    // The arrangement is saved first, while the panels are still docked in it.
    FDockManager->SaveAutoLayout();
    // The switcher back into the sidebar before the docking manager goes.
    PlaceModuleNavigation();
    // Set only after PlaceModuleNavigation, which returns at once when the flag is up.
    FDestroying = true;
    FDockManager->OnLayoutChanged = nullptr;
    // The panels hand their contents back without a parent; the frame is going away, so
    // the contents go with it (putting them back into a window being destroyed would
    // walk its half-freed focus chain).
    delete FDockManager;
    FDockManager = nullptr;
    // A content that has a parent is left to that parent; only those without one are deleted here.
    for (const auto& panel : FConfig.Panels)
        if (panel.Content != nullptr && panel.Content->parent() == nullptr)
            delete panel.Content;
}

void TVelModuleWorkspace::RefreshCaptions()
{
    // Entries whose panel the manager does not know are skipped, so this also works before
    // ConfigureDockWorkspace.
    for (const auto& entry : FConfig.Panels)
        if (velDockManager::TvelDockPanel* panel = FDockManager->FindPanel(entry.Id))
            panel->SetCaption(LocalizedText(entry.CaptionKey, entry.CaptionFallback));
}

void TVelModuleWorkspace::ConfigureDockWorkspace()
{
    // The navigation panel doubles as the mark of a finished setup, so a second call adds nothing
    // twice.
    if (FDestroying || FDockManager->FindPanel(FConfig.NavigationPanelId) != nullptr)
        return;
    FConfiguringDock = true;
    FDockManager->BeginUpdate();
    // Closes the update on every way out, an exception included. EndUpdate comes first, while
    // FConfiguringDock is still set, so that a layout change it reports is not passed to the host
    // as the user's.
    struct TEnd {
        TVelModuleWorkspace* Workspace;
        ~TEnd()
        {
            Workspace->FDockManager->EndUpdate();
            Workspace->FConfiguringDock = false;
        }
    } end { this };
    for (const auto& entry : FConfig.Panels) {
        velDockManager::TvelDockPanel* panel
            = FDockManager->AddFrame(entry.Id, entry.Content, LocalizedText(entry.CaptionKey, entry.CaptionFallback));
        panel->SetCanClose(entry.CanClose);
        panel->SetCanFloat(entry.CanRearrange);
        panel->SetCanMove(entry.CanRearrange);
        panel->SetCanAutoHide(entry.CanRearrange);
        // wphDefault leaves the header as the manager set it up; the other two values force it on
        // or off.
        if (entry.Header != wphDefault)
            panel->SetShowHeader(entry.Header == wphShown);
        panel->SetMinWidth(entry.MinWidth);
        panel->SetMinHeight(entry.MinHeight);
    }
    // The same share of the width that the built-in layouts give the navigation.
    FDockManager->Dock(FConfig.NavigationPanelId, velDockManager::dkLeft, std::string(), 0.16);
    if (FConfig.ExtraDocks)
        FConfig.ExtraDocks(*FDockManager);
}

void TVelModuleWorkspace::LoadDockProfile(const std::string& ADatabaseFile)
{
    std::string file = ADatabaseFile;
    // Strips leading blanks only. For a text of nothing but blanks the search returns npos, which
    // erases everything, and the check below then returns.
    file.erase(0, file.find_first_not_of(" \t\r\n"));
    if (file.empty() || FDestroying)
        return;
    // For "/data/mail.db" the profiles go to "/data/Layouts". Directory and name must both be set
    // before LoadAutoLayout looks for the file.
    FDockManager->SetProfileDirectory((std::filesystem::path(file).parent_path() / "Layouts").string());
    FDockManager->SetAutoSaveName(FConfig.ProfileName);
    if (!FDockManager->LoadAutoLayout()) {
        // Only the fallback runs under the flag. A layout change reported while a stored profile
        // loads does reach OnLayoutChanged.
        FConfiguringDock = true;
        struct TEnd {
            bool& Flag;
            ~TEnd() { Flag = false; }
        } end { FConfiguringDock };
        if (FConfig.DockNavigationWithoutProfile)
            FDockManager->Dock(FConfig.NavigationPanelId, velDockManager::dkLeft, std::string(), 0.16);
        else
            FDockManager->LoadLayoutFromString(FConfig.DefaultLayout);
    }
    // Called directly so that the switcher's place does not depend on the manager having reported
    // a change.
    PlaceModuleNavigation();
}

void TVelModuleWorkspace::SaveDockLayout()
{
    if (!FDestroying)
        FDockManager->SaveAutoLayout();
}

void TVelModuleWorkspace::ResetDockLayout()
{
    if (FDestroying)
        return;
    {
        // The flag holds back the changes reported while the default loads. It drops at the end of
        // this block, before the host is called, so OnLayoutChanged is raised once below and
        // ConfiguringDock() reads false in it.
        FConfiguringDock = true;
        struct TEnd {
            bool& Flag;
            ~TEnd() { Flag = false; }
        } end { FConfiguringDock };
        FDockManager->LoadLayoutFromString(FConfig.DefaultLayout);
        // The default replaces the stored profile at once, so it survives a restart.
        FDockManager->SaveAutoLayout();
    }
    PlaceModuleNavigation();
    if (ArrangeSidebarLists)
        ArrangeSidebarLists();
    if (OnLayoutChanged)
        OnLayoutChanged();
}

float TVelModuleWorkspace::SidebarWidth() const
{
    // After BeginDestroy there is no manager to ask, so the sidebar widget itself is measured.
    if (FDestroying)
        return static_cast<float>(FSidebar->width());
    // Not yet set: the sidebar opens with it.
    if (FSidebarWidthPending)
        return FLegacySidebarWidth;
    // The tab group's width is what the split gives the sidebar. The widget's own width serves
    // when the panel is unknown or sits in no group.
    if (FDockManager->FindPanel(FConfig.NavigationPanelId) != nullptr)
        if (velDockManager::TvelDockTabGroup* group = FDockManager->FindGroupControl(FConfig.NavigationPanelId))
            return static_cast<float>(group->width());
    return static_cast<float>(FSidebar->width());
}

void TVelModuleWorkspace::RestoreSidebarWidth(int AWidth)
{
    // Zero or a negative width keeps the earlier value, 240 at first, and that value is still
    // applied below.
    if (AWidth > 0)
        FLegacySidebarWidth = static_cast<float>(AWidth);
    if (FDestroying)
        return;
    if (!FDockManager->isVisible()) {
        FSidebarWidthPending = true;
        return;
    }
    FSidebarWidthPending = false;
    // FApplyingSidebarWidth is not set here, unlike in DockManagerShown, so a layout change this
    // causes is reported to the host.
    FDockManager->SetDockedPanelWidth(FConfig.NavigationPanelId, FLegacySidebarWidth);
    if (FRoot->isVisible() && ArrangeSidebarLists)
        ArrangeSidebarLists();
}

void TVelModuleWorkspace::DockManagerShown()
{
    if (!FSidebarWidthPending || FDestroying)
        return;
    // Cleared before the width is applied, so that a callback asking SidebarWidth during the
    // change gets the real width and not the stored one.
    FSidebarWidthPending = false;
    // The frame's own arrangement, nothing the host has to take as the user's.
    FApplyingSidebarWidth = true;
    FDockManager->SetDockedPanelWidth(FConfig.NavigationPanelId, FLegacySidebarWidth);
    FApplyingSidebarWidth = false;
    if (ArrangeSidebarLists)
        ArrangeSidebarLists();
}

void TVelModuleWorkspace::DockLayoutChanged()
{
    if (FDestroying)
        return;
    // The switcher follows even during setup; only the notices to the host are held back by the
    // flags below.
    PlaceModuleNavigation();
    if (FConfiguringDock)
        return;
    if (FRoot->isVisible() && ArrangeSidebarLists)
        ArrangeSidebarLists();
    if (OnLayoutChanged && !FApplyingSidebarWidth)
        OnLayoutChanged();
}

void TVelModuleWorkspace::PlaceModuleNavigation()
{
    if (FNavigation == nullptr || FDestroying)
        return;
    velDockManager::TvelDockAutoHideStrip* strip = nullptr;
    // Only the left and right strips are searched, and a non-empty tab rectangle tells which one
    // holds the panel. If neither does, strip stays null and the switcher goes to the sidebar.
    if (FDockManager->Layout().IsAutoHidden(FConfig.NavigationPanelId))
        for (const auto side : { velDockManager::dkLeft, velDockManager::dkRight }) {
            velDockManager::TvelDockAutoHideStrip* candidate = FDockManager->AutoHideStrip(side);
            if (candidate != nullptr && !candidate->TabRectOf(FConfig.NavigationPanelId).isEmpty()) {
                strip = candidate;
                break;
            }
        }
    if (strip != nullptr) {
        if (auto* layout = FSidebar->layout())
            layout->removeWidget(FNavigation);
        FNavigation->setParent(strip);
        FNavigation->SetCompactVertical(true);
        FNavigation->setFixedHeight(160);
        // Sits at the bottom of the strip: a height of 600 gives a top of 440, and one below 160
        // gives 0 instead of a negative top. No layout keeps it there, so the place is computed
        // again on each call.
        FNavigation->setGeometry(0, std::max(0, strip->height() - 160), strip->width(), 160);
        // Changing the parent hides a widget in Qt, so it has to be shown again.
        FNavigation->show();
        FNavigation->raise();
        return;
    }
    // Moved only when it is elsewhere, so repeated calls do not reorder the sidebar; addWidget
    // appends it below the other entries.
    if (FNavigation->parentWidget() != FSidebar) {
        FNavigation->setParent(FSidebar);
        if (auto* layout = qobject_cast<QBoxLayout*>(FSidebar->layout()))
            layout->addWidget(FNavigation);
    }
    FNavigation->SetCompactVertical(false);
    FNavigation->setFixedHeight(38);
    FNavigation->show();
    FNavigation->raise();
}

}
