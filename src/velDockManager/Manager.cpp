/*
 * Changes the layout model on request and then brings the Qt controls in line with it. A typical
 * operation resolves the panel id, edits FLayout, calls Synchronize to create, fill, place and
 * remove controls, and ends with NotifyLayoutChanged. Views tie a site id to its host, group
 * controls and splitters, while panels stay registered in FPanels even when the layout does not
 * show them. Controls report back through callbacks and the Handle methods. Removed controls are
 * buried first and deleted later, so that one can be removed from within its own event.
 */
#include "velDockManager/Manager.h"

#include "velDockManager/AutoHide.h"
#include "velDockManager/ControlHelpers.h"
#include "velDockManager/FloatingWindow.h"
#include "velDockManager/InnerWindow.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>

#include <algorithm>
#include <cmath>

namespace velDockManager {

using Velmora::Core::FormatMessage;

namespace {

// The side of the host a rectangle lies towards; the middle 15 % either way is the centre.
TvelDockPosition RelativeSide(const QRectF& ARect, const QRectF& AHost)
{
    // An empty host would make the divisions below divide by zero.
    if (AHost.width() <= 0 || AHost.height() <= 0)
        return dkCenter;
    // Offsets of the centres as fractions of the host's size. In a host of 1000 x 600 at the
    // origin, a rectangle centred at (200, 300) gives fx = -0.3 and fy = 0, hence dkLeft.
    const double fx = (ARect.center().x() - AHost.center().x()) / AHost.width();
    const double fy = (ARect.center().y() - AHost.center().y()) / AHost.height();
    if (std::abs(fx) < 0.15 && std::abs(fy) < 0.15)
        return dkCenter;
    // The larger offset decides and a tie goes to the horizontal side: fx = 0.2 with fy = -0.2
    // gives dkRight.
    if (std::abs(fx) >= std::abs(fy))
        return fx < 0 ? dkLeft : dkRight;
    return fy < 0 ? dkTop : dkBottom;
}

}

TvelDockManager::TvelDockManager(QWidget* AParent)
    : TvelDockManagerBase(AParent)
{
    // The theme and the arranger call back into this object, so both are wired before the first
    // view exists; ApplyThemeChange copes with a missing main view.
    FTheme.OnChange = [this](TvelDockTheme*) { ApplyThemeChange(); };
    FArranger.SetSplitterSize(FTheme.SplitterSize());
    FArranger.SetMinSizeFunc([this](TvelDockTabNode* ANode) { return GroupMinSize(ANode); });
    resize(400, 300);
    EnsureMainView();
    // The timer is stopped before saving, so one scheduled save runs once and a later change has
    // to schedule the next.
    FAutoSaveTimer = DockPlatform().CreateTimer([this] {
        FAutoSaveTimer->Stop();
        SaveAutoLayout();
    });
    FAutoHideTimer = DockPlatform().CreateTimer([this] { AutoHideTick(); });
    // Passing this as the context ends the connection when the manager is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* ANow) { FocusChanged(ANow); });
}

TvelDockManager::~TvelDockManager()
{
    // Set before anything is freed: Synchronize, HandleSiteResized, FocusChanged and MainSiteHost
    // test it and return early, so events raised by dying controls change nothing.
    FDestroying = true;
    // A save still pending is dropped: callers save explicitly before they close.
    FAutoSaveTimer.reset();
    FAutoHideTimer.reset();
    delete FGhost.data();
    // The panels' contents belong to their panels (or their callers), never to the controls.
    for (auto& panel : FPanels)
        panel->Detach();
    // Callbacks are cleared before a window is deleted, so that its end cannot start a close
    // request. Inner windows are not deleted here: they are children of the main host and go with
    // it below.
    for (auto& view : FFloatViews) {
        if (view->Window) {
            view->Window->OnCloseRequest = nullptr;
            view->Window->OnActivated = nullptr;
            delete view->Window.data();
        }
        if (view->Inner) {
            view->Inner->OnCloseRequest = view->Inner->OnDockRequest = nullptr;
            view->Inner->OnActivated = view->Inner->OnBoundsChanged = nullptr;
        }
    }
    ReleaseGraveyard();
    FPanels.clear();
    // The controls call back into the manager: free them while it is still whole.
    if (FMainView && FMainView->Host)
        delete FMainView->Host.data();
    FFloatViews.clear();
    FMainView.reset();
}

// --- registry ----------------------------------------------------------------------------

TvelDockPanel* TvelDockManager::FindPanel(const std::string& AId)
{
    // Ids are matched through SameDockId, so the spelling passed in can differ from the registered
    // one. Callers therefore go on with panel->Id() instead of their argument.
    for (auto& panel : FPanels)
        if (SameDockId(panel->Id(), AId))
            return panel.get();
    return nullptr;
}

// Never returns null: an unknown id raises EvelDockError. Methods that tolerate unknown ids use
// FindPanel instead.
TvelDockPanel* TvelDockManager::RequirePanel(const std::string& AId)
{
    TvelDockPanel* panel = FindPanel(AId);
    if (!panel)
        throw EvelDockError(FormatMessage("Kein Panel mit der Id \"%s\" vorhanden.", {AId}));
    return panel;
}

// The index follows the order of registration, and removing a panel moves the later ones down by
// one.
TvelDockPanel* TvelDockManager::Panels(int AIndex) const
{
    if (AIndex < 0 || AIndex >= PanelCount())
        throw Velmora::Core::EArgumentOutOfRangeException(
            FormatMessage("Listenindex außerhalb des gültigen Bereichs (%s).", {std::to_string(AIndex)}));
    return FPanels[static_cast<size_t>(AIndex)].get();
}

// Takes ownership. The returned pointer stays valid while the list grows, because the vector moves
// only the unique_ptr and not the panel; it ends with RemovePanel, Clear or the manager.
TvelDockPanel* TvelDockManager::Register(std::unique_ptr<TvelDockPanel> APanel)
{
    APanel->OnChange = [this](TvelDockPanel* APanel) { PanelChanged(APanel); };
    FPanels.push_back(std::move(APanel));
    return FPanels.back().get();
}

// Both id checks come before Register, so a bad or duplicate id leaves the registry untouched. A
// non-empty ATargetId must name a registered panel, or Dock raises. The manager owns the returned
// panel.
TvelDockPanel* TvelDockManager::AddPanel(const std::string& AId, QWidget* AContent, const std::string& ACaption,
    TvelDockPosition APosition, const std::string& ATargetId)
{
    CheckDockId(AId);
    if (FindPanel(AId))
        throw EvelDockError(FormatMessage("Die Panel-Id \"%s\" ist bereits vergeben.", {AId}));
    TvelDockPanel* panel = Register(std::make_unique<TvelDockPanel>(AId, AContent, ACaption));
    Dock(AId, APosition, ATargetId, 0);
    return panel;
}

TvelDockPanel* TvelDockManager::AddFrame(const std::string& AId, QWidget* AFrame, const std::string& ACaption)
{
    return AddPanel(AId, AFrame, ACaption, dkCenter, "");
}

// Follows the same path as AddPanel, except that CreateForForm builds the panel. The checks run
// first, so a refused id leaves AForm alone.
TvelDockPanel* TvelDockManager::AddForm(const std::string& AId, QWidget* AForm, const std::string& ACaption,
    TvelDockPosition APosition, const std::string& ATargetId)
{
    CheckDockId(AId);
    if (FindPanel(AId))
        throw EvelDockError(FormatMessage("Die Panel-Id \"%s\" ist bereits vergeben.", {AId}));
    TvelDockPanel* panel = Register(TvelDockPanel::CreateForForm(AId, AForm, ACaption));
    Dock(AId, APosition, ATargetId, 0);
    return panel;
}

// Forgets the panel for good, whereas ClosePanel keeps it registered. The layout entry goes first
// because it needs panel->Id(), and the content is detached before erase_if destroys the panel;
// the local pointer must not be used after that.
void TvelDockManager::RemovePanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    FLayout.RemovePanel(panel->Id());
    panel->Detach();
    std::erase_if(FPanels, [&](const std::unique_ptr<TvelDockPanel>& AEntry) { return AEntry.get() == panel; });
    Synchronize();
    NotifyLayoutChanged();
}

void TvelDockManager::Clear()
{
    CloseFlyout();
    FLayout.Clear();
    // Runs from the last panel to the first, so erasing moves no entry still to come. With three
    // panels i takes the values 2, 1 and 0; the test happens before the decrement, so the unsigned
    // index never wraps inside the body.
    for (size_t i = FPanels.size(); i-- > 0;) {
        FPanels[i]->Detach();
        FPanels.erase(FPanels.begin() + static_cast<std::ptrdiff_t>(i));
    }
    Synchronize();
    NotifyLayoutChanged();
}

// --- operations --------------------------------------------------------------------------

void TvelDockManager::NotifyLayoutChanged()
{
    // The save is scheduled before the handler runs, so an exception from the handler does not
    // lose it.
    ScheduleAutoSave();
    if (OnLayoutChanged)
        OnLayoutChanged(this);
}

void TvelDockManager::Dock(const std::string& AId, TvelDockPosition APosition, const std::string& ATargetId, double AFraction)
{
    // Every id reaches the model in the registered spelling: the model compares panel ids
    // exactly, so another spelling would place the panel a second time.
    TvelDockPanel* panel = RequirePanel(AId);
    // Floating takes neither target nor fraction, and FloatPanel does its own synchronising and
    // notifying.
    if (APosition == dkFloat) {
        FloatPanel(panel->Id());
        return;
    }
    // Stays null when no target is given, and also when the target panel is registered but sits in
    // no tab group, for instance closed or auto-hidden. An unregistered target raises.
    TvelDockTabNode* target = nullptr;
    if (!ATargetId.empty())
        target = FLayout.FindTabNode(RequirePanel(ATargetId)->Id());
    FLayout.DockPanel(panel->Id(), APosition, target, nullptr, -1, AFraction);
    Synchronize();
    NotifyLayoutChanged();
}

// Sets the width by playing a splitter drag: begin, one move, end. It returns false for an
// unknown, floating, auto-hidden or closed panel, for a width that is not positive, and where no
// horizontal split directly holds the group. True means that the move was carried out; the
// resulting width is not compared with AWidth.
bool TvelDockManager::SetDockedPanelWidth(const std::string& AId, float AWidth)
{
    TvelDockPanel* panel = FindPanel(AId);
    if (!panel || AWidth <= 0 || IsPanelFloating(panel->Id()) || FLayout.IsAutoHidden(panel->Id()))
        return false;
    TvelDockTabNode* node = FLayout.FindTabNode(panel->Id());
    if (!node)
        return false;
    TvelDockSplitNode* split = node->Parent();
    if (!split || split->Orientation() != doHorizontal)
        return false;
    const int index = split->IndexOf(node);
    if (index < 0)
        return false;
    // HandleSplitterBegin leaves FSplitView pointing at the view that holds the split, so each
    // return before HandleSplitterEnd has to reset it. The list is empty when no view has laid the
    // split out yet, and then the sizes differ.
    const std::vector<float> lengths = HandleSplitterBegin(split);
    if (lengths.size() != static_cast<size_t>(split->Count())) {
        FSplitView = nullptr;
        return false;
    }
    const float current = lengths[static_cast<size_t>(index)];
    // Less than half a pixel apart counts as done, without a move or a change notification.
    if (std::abs(current - AWidth) < 0.5f) {
        FSplitView = nullptr;
        return true;
    }
    // The divider after the group moves by the missing width: from 200 to 260 is a delta of +60.
    if (index < split->Count() - 1) {
        HandleSplitterMove(split, index, lengths, AWidth - current);
    } else {
        // An index of 0 here means that the group is the split's only child, so there is no
        // divider to move.
        if (index == 0) {
            FSplitView = nullptr;
            return false;
        }
        // The last child has only the divider before it, so the sign turns: growing from 200 to
        // 260 moves that divider by -60.
        HandleSplitterMove(split, index - 1, lengths, current - AWidth);
    }
    HandleSplitterEnd(split);
    return true;
}

// Records where the panel is now, so it has to run before the layout moves or removes it. For a
// panel that is in no group and not auto-hidden nothing is touched, and the place recorded earlier
// stays.
void TvelDockManager::RememberPlace(TvelDockPanel* APanel)
{
    if (TvelDockTabNode* node = FLayout.FindTabNode(APanel->Id())) {
        TvelDockSite* site = FLayout.SiteOf(node);
        TvelDockSiteView* view = site ? ViewOfSite(site->Id()) : nullptr;
        // The live window's geometry is preferred to the bounds stored in the site. LastFloatInner
        // tells how to read the result: screen coordinates for a window of its own, main host
        // coordinates for an inner one.
        if (site && site->Floating()) {
            APanel->LastFloatInner = site->Inner();
            if (view && view->Window)
                APanel->LastFloatBounds = view->Window->ScreenBounds();
            else if (view && view->Inner)
                APanel->LastFloatBounds = ToRectF(view->Inner->geometry());
            else
                APanel->LastFloatBounds = site->Bounds();
        } else {
            // Two ways back are kept: the group itself, and the side it lay on in case the group
            // no longer exists.
            APanel->LastGroupId = node->Id();
            APanel->LastPosition = dkCenter;
            // Without a view the iterator is only value-initialised. The condition below tests
            // view first, so it is then never compared.
            auto it = view ? view->Groups.find(node->Id()) : decltype(view->Groups)::iterator();
            if (view && it != view->Groups.end() && it->second && view->Host)
                APanel->LastPosition = RelativeSide(ToRectF(it->second->geometry()), QRectF(view->Host->rect()));
        }
        return;
    }
    TvelDockPosition side;
    // A strip has no tab group to return to, so the old group id is cleared and only the edge
    // remains.
    if (FLayout.IsAutoHidden(APanel->Id(), side)) {
        APanel->LastGroupId.clear();
        APanel->LastPosition = side;
    }
}

// Chooses a place and leaves the move to the overload with a rectangle. The order of preference is
// the group's present place, the last floating place, then a fixed size near the main form.
void TvelDockManager::FloatPanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    // In this mode floating means an inner window of the main host, not a window of its own.
    if (FInnerFloating) {
        FloatPanelInside(panel->Id());
        return;
    }
    QRectF rect;
    if (TvelDockTabGroup* group = FindGroupControl(panel->Id())) {
        // Shifted by 24 so that the new window does not cover the group exactly, with the size
        // kept within limits: a group of 1200 x 150 at (100, 100) gives 900 x 180 at (124, 124).
        const QRectF screen = ScreenRectOf(group);
        rect = QRectF(screen.left() + 24, screen.top() + 24, std::clamp(screen.width(), 240.0, 900.0),
            std::clamp(screen.height(), 180.0, 700.0));
    } else if (panel->LastFloatBounds.isEmpty()) {
        // When the manager is itself the top-level window there is no form to start from, and the
        // fixed place (100, 100) is used.
        QWidget* form = window();
        rect = form && form != this ? QRectF(form->x() + 80, form->y() + 80, 420, 320) : QRectF(100, 100, 420, 320);
    } else {
        rect = panel->LastFloatBounds;
    }
    FloatPanel(panel->Id(), rect);
}

// A panel that may not float is left where it is, without an error. RememberPlace precedes the
// layout call, since afterwards the former group could no longer be found through the panel.
void TvelDockManager::FloatPanel(const std::string& AId, const QRectF& AScreenRect)
{
    TvelDockPanel* panel = RequirePanel(AId);
    if (!panel->CanFloat())
        return;
    RememberPlace(panel);
    FLayout.FloatPanel(panel->Id(), DockPlatform().ClampToDisplays(AScreenRect), false);
    Synchronize();
    NotifyLayoutChanged();
}

void TvelDockManager::FloatPanelInside(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    EnsureMainView();
    // Used when the panel has neither an earlier inner place nor a group control on show.
    QRectF rect(40, 40, 420, 320);
    // The remembered bounds count only if they came from an inner window; otherwise they would be
    // screen coordinates, not those of the main host.
    if (panel->LastFloatInner && !panel->LastFloatBounds.isEmpty()) {
        rect = panel->LastFloatBounds;
    } else if (TvelDockTabGroup* group = FindGroupControl(panel->Id()); group && group->parentWidget()) {
        const QPoint origin = group->mapTo(FMainView->Host, QPoint(0, 0));
        rect = QRectF(origin.x() + 24, origin.y() + 24, std::clamp(group->width(), 240, 700),
            std::clamp(group->height(), 180, 520));
    }
    FloatPanelInside(panel->Id(), rect);
}

// ALocalRect is in main host coordinates. The main view is brought up to date first, because
// FitRect gets the host's present area to fit the rectangle to.
void TvelDockManager::FloatPanelInside(const std::string& AId, const QRectF& ALocalRect)
{
    TvelDockPanel* panel = RequirePanel(AId);
    if (!panel->CanFloat())
        return;
    RememberPlace(panel);
    EnsureMainView();
    const QRectF area = FMainView->Host ? QRectF(FMainView->Host->rect()) : QRectF();
    FLayout.FloatPanel(panel->Id(), TvelDockInnerWindow::FitRect(ALocalRect, area), true);
    Synchronize();
    NotifyLayoutChanged();
}

// Changes the layout only; the caller has to synchronise and notify, which lets DockBackSite move
// many panels with one update.
void TvelDockManager::DockBack(TvelDockPanel* APanel)
{
    TvelDockTabNode* former = FLayout.FindTabNodeById(APanel->LastGroupId);
    // The former group counts only while it is part of the main site. One that now sits in a
    // floating site would leave the panel floating.
    if (former && FLayout.SiteOf(former) == &FLayout.Main()) {
        FLayout.DockPanel(APanel->Id(), dkCenter, former, nullptr, -1, 0);
        return;
    }
    // Any remembered position that is not an edge becomes dkCenter, including the dkFloat that
    // ClosePanel stores.
    const TvelDockPosition side = IsEdgeDockPosition(APanel->LastPosition) ? APanel->LastPosition : dkCenter;
    FLayout.DockPanel(APanel->Id(), side, nullptr, nullptr, -1, 0);
}

void TvelDockManager::DockBackSite(const std::string& ASiteId)
{
    // The call may come from the event loop some time after the click, so the site is looked up by
    // id and may be gone.
    TvelDockSite* site = FLayout.FindSite(ASiteId);
    if (!site || !site->Floating())
        return;
    for (const std::string& id : site->PanelIds())
        if (TvelDockPanel* panel = FindPanel(id))
            DockBack(panel);
    Synchronize();
    NotifyLayoutChanged();
}

// Works as a toggle: a panel that does not float is floated, and a floating one, inner or not,
// goes back to the main site.
void TvelDockManager::HandleTabDoubleClick(const std::string& APanelId)
{
    TvelDockPanel* panel = RequirePanel(APanelId);
    if (!IsPanelFloating(panel->Id())) {
        FloatPanel(panel->Id());
        return;
    }
    DockBack(panel);
    Synchronize();
    NotifyLayoutChanged();
}

// Hides the panel but keeps it registered, so ShowPanel can bring it back. A panel that is already
// closed gives true without asking the handler; false means that closing was refused.
bool TvelDockManager::ClosePanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    TvelDockTabNode* node = FLayout.FindTabNode(panel->Id());
    if (!node && !FLayout.IsAutoHidden(panel->Id()))
        return true;
    // CanClose is only the starting value. What stands in canClose after the handler decides, so a
    // handler can refuse or allow.
    bool canClose = panel->CanClose();
    if (OnPanelClose)
        OnPanelClose(this, panel, canClose);
    if (!canClose)
        return false;
    // Looked up before RemovePanel, while the group still belongs to its site.
    const TvelDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
    RememberPlace(panel);
    // RememberPlace records the bounds of a floating panel but not its position. dkFloat is added
    // here, because ShowPanel needs it to reopen the panel floating.
    if (site && site->Floating())
        panel->LastPosition = dkFloat;
    if (SameDockId(FFlyoutPanel, panel->Id()))
        CloseFlyout();
    FLayout.RemovePanel(panel->Id());
    panel->Detach();
    Synchronize();
    // Called after Synchronize, so outside an update batch the handler finds the controls already
    // matching the layout. The panel object is still valid.
    if (OnPanelClosed)
        OnPanelClosed(this, panel);
    NotifyLayoutChanged();
    return true;
}

// A panel already in a group or strip is only activated. A closed one goes back to the place that
// RememberPlace and ClosePanel recorded.
void TvelDockManager::ShowPanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    if (FLayout.FindTabNode(panel->Id()) || FLayout.IsAutoHidden(panel->Id())) {
        ActivatePanel(panel->Id());
        return;
    }
    TvelDockTabNode* former = FLayout.FindTabNodeById(panel->LastGroupId);
    // Floating needs both dkFloat and usable bounds. With dkFloat but empty bounds the panel is
    // docked, into its former group if that exists and otherwise at the centre. Unlike in
    // DockBack, the former group may sit in any site.
    if (panel->LastPosition != dkFloat || panel->LastFloatBounds.isEmpty()) {
        if (former)
            FLayout.DockPanel(panel->Id(), dkCenter, former, nullptr, -1, 0);
        else
            FLayout.DockPanel(panel->Id(), IsEdgeDockPosition(panel->LastPosition) ? panel->LastPosition : dkCenter,
                nullptr, nullptr, -1, 0);
    } else if (panel->LastFloatInner) {
        EnsureMainView();
        const QRectF area = FMainView->Host ? QRectF(FMainView->Host->rect()) : QRectF();
        FLayout.FloatPanel(panel->Id(), TvelDockInnerWindow::FitRect(panel->LastFloatBounds, area), true);
    } else {
        // The bounds may stem from an earlier arrangement of displays, so they are clamped again.
        FLayout.FloatPanel(panel->Id(), DockPlatform().ClampToDisplays(panel->LastFloatBounds), false);
    }
    Synchronize();
    NotifyLayoutChanged();
}

void TvelDockManager::CloseSiteRequest(const std::string& ASiteId)
{
    TvelDockSite* site = FLayout.FindSite(ASiteId);
    if (!site)
        return;
    // Each ClosePanel would synchronise by itself; within the batch it only marks the work as
    // pending, and EndUpdate does it once. Panels that refuse to close stay in the site, which
    // then stays open.
    BeginUpdate();
    for (const std::string& id : site->PanelIds())
        if (FindPanel(id))
            ClosePanel(id);
    EndUpdate();
}

void TvelDockManager::ActivatePanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    TvelDockTabNode* node = FLayout.FindTabNode(panel->Id());
    // An auto-hidden panel is shown as a flyout, while a closed one is left closed: only ShowPanel
    // puts it back.
    if (!node) {
        if (FLayout.IsAutoHidden(panel->Id()))
            ShowFlyout(panel->Id(), false);
        return;
    }
    FLayout.ActivatePanel(panel->Id());
    if (TvelDockTabGroup* group = GroupControlById(node->Id()))
        group->Sync(*node);
    if (TvelDockSite* site = FLayout.SiteOf(node)) {
        // The main view lies behind nothing of its own, so only floating views are raised.
        if (TvelDockSiteView* view = ViewOfSite(site->Id()); view && view != FMainView.get()) {
            if (view->Window && view->Window->isVisible())
                view->Window->raise();
            if (view->Inner)
                view->Inner->raise();
        }
    }
    // These read the active group from the layout, so they come after FLayout.ActivatePanel. The
    // listener is told last, when the controls are up to date.
    UpdateInnerActive();
    RepaintGroups();
    UpdateWindowCaptions();
    NotifyActivation();
}

// Does nothing for the group that is already active or for an unknown id. It does not call
// NotifyLayoutChanged, so a mere change of focus schedules no save here.
void TvelDockManager::SetActiveGroup(const std::string& AGroupId)
{
    if (SameDockId(AGroupId, FLayout.ActiveGroupId()))
        return;
    TvelDockTabNode* node = FLayout.FindTabNodeById(AGroupId);
    if (!node)
        return;
    FLayout.SetActiveGroupId(node->Id());
    RepaintGroups();
    UpdateWindowCaptions();
    UpdateInnerActive();
    NotifyActivation();
}

// Reports a panel only when it differs from the last one reported, so callers may call it freely.
// With no active panel the empty id is stored without a call, and the same panel becoming active
// again is then reported.
void TvelDockManager::NotifyActivation()
{
    TvelDockPanel* active = ActivePanel();
    const std::string id = active ? active->Id() : std::string();
    if (id == FLastActivePanel)
        return;
    // Stored before the handler runs, so a handler that leads back here does not get the same
    // panel reported again.
    FLastActivePanel = id;
    if (active && OnPanelActivated)
        OnPanelActivated(this, active);
}

// Only the order within one group changes, so that group's control is synced alone, without a full
// Synchronize. Unknown or undocked panels are ignored.
void TvelDockManager::HandleTabReorder(const std::string& APanelId, int ANewIndex)
{
    TvelDockPanel* panel = FindPanel(APanelId);
    TvelDockTabNode* node = panel ? FLayout.FindTabNode(panel->Id()) : nullptr;
    if (!node)
        return;
    node->Move(node->IndexOf(panel->Id()), ANewIndex);
    if (TvelDockTabGroup* group = GroupControlById(node->Id()))
        group->Sync(*node);
    NotifyLayoutChanged();
}

bool TvelDockManager::IsActiveGroup(const std::string& AGroupId)
{
    // The id "autohide" counts as active whatever group the layout names.
    return SameDockId(AGroupId, "autohide") || SameDockId(AGroupId, FLayout.ActiveGroupId());
}

// --- queries -----------------------------------------------------------------------------

TvelDockPanel* TvelDockManager::ActivePanel()
{
    TvelDockTabNode* node = FLayout.FindTabNodeById(FLayout.ActiveGroupId());
    return node ? FindPanel(node->ActivePanel()) : nullptr;
}

// Means placed in the layout, not seen on screen: a tab behind another one and an auto-hidden
// panel both count.
bool TvelDockManager::IsPanelVisible(const std::string& AId)
{
    TvelDockPanel* panel = FindPanel(AId);
    return panel && (FLayout.FindTabNode(panel->Id()) || FLayout.IsAutoHidden(panel->Id()));
}

// True for panels in windows of their own and in inner windows alike; IsPanelInner tells the two
// apart.
bool TvelDockManager::IsPanelFloating(const std::string& AId)
{
    TvelDockPanel* panel = FindPanel(AId);
    TvelDockTabNode* node = panel ? FLayout.FindTabNode(panel->Id()) : nullptr;
    TvelDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
    return site && site->Floating();
}

bool TvelDockManager::IsPanelInner(const std::string& AId)
{
    TvelDockPanel* panel = FindPanel(AId);
    TvelDockTabNode* node = panel ? FLayout.FindTabNode(panel->Id()) : nullptr;
    TvelDockSite* site = node ? FLayout.SiteOf(node) : nullptr;
    return site && site->Floating() && site->Inner();
}

TvelDockTabGroup* TvelDockManager::FindGroupControl(const std::string& APanelId)
{
    TvelDockPanel* panel = FindPanel(APanelId);
    TvelDockTabNode* node = panel ? FLayout.FindTabNode(panel->Id()) : nullptr;
    return node ? GroupControlById(node->Id()) : nullptr;
}

// The main view comes first, then the floating ones in list order; before EnsureMainView has run
// the list is empty. The pointers are borrowed and end when their view is erased from FFloatViews.
std::vector<TvelDockSiteView*> TvelDockManager::AllViews()
{
    std::vector<TvelDockSiteView*> views;
    if (!FMainView)
        return views;
    views.push_back(FMainView.get());
    for (auto& view : FFloatViews)
        views.push_back(view.get());
    return views;
}

int TvelDockManager::GroupCount() const
{
    int count = FMainView ? static_cast<int>(FMainView->Groups.size()) : 0;
    for (auto& view : FFloatViews)
        count += static_cast<int>(view->Groups.size());
    return count;
}

int TvelDockManager::SplitterCount() const
{
    int count = 0;
    // ArrangeView keeps surplus splitters hidden for reuse, so those are left out. isHidden is
    // asked rather than isVisible, so the count also holds while the manager itself is not shown.
    auto countView = [&](const TvelDockSiteView& AView) {
        for (auto& splitter : AView.Splitters)
            if (splitter && !splitter->isHidden())
                ++count;
    };
    if (FMainView)
        countView(*FMainView);
    for (auto& view : FFloatViews)
        countView(*view);
    return count;
}

int TvelDockManager::FloatingWindowCount() const
{
    return static_cast<int>(std::count_if(FFloatViews.begin(), FFloatViews.end(), [](auto& AView) { return !AView->Window.isNull(); }));
}

// Counts only views with a window of their own: in the order window, inner, window, index 1 is the
// third view. ActivateView reorders the list, so an index does not stay with one window.
TvelDockFloatingWindow* TvelDockManager::FloatingWindow(int AIndex) const
{
    int i = 0;
    for (auto& view : FFloatViews)
        if (view->Window && i++ == AIndex)
            return view->Window;
    throw Velmora::Core::EArgumentOutOfRangeException("Kein schwebendes Fenster mit diesem Index.");
}

int TvelDockManager::InnerWindowCount() const
{
    return static_cast<int>(std::count_if(FFloatViews.begin(), FFloatViews.end(), [](auto& AView) { return !AView->Inner.isNull(); }));
}

TvelDockInnerWindow* TvelDockManager::InnerWindow(int AIndex) const
{
    int i = 0;
    for (auto& view : FFloatViews)
        if (view->Inner && i++ == AIndex)
            return view->Inner;
    throw Velmora::Core::EArgumentOutOfRangeException("Kein inneres Fenster mit diesem Index.");
}

TvelDockSiteHost* TvelDockManager::MainSiteHost()
{
    // While the manager is being destroyed EnsureMainView must not create a new host.
    if (FDestroying)
        return nullptr;
    EnsureMainView();
    return FMainView->Host;
}

// --- synchronisation ---------------------------------------------------------------------

void TvelDockManager::BeginUpdate()
{
    // Calls nest: only the EndUpdate that brings the count back to 0 synchronises, and only if
    // something asked for it meanwhile.
    ++FUpdateCount;
}

void TvelDockManager::EndUpdate()
{
    // A surplus EndUpdate is ignored, so the count cannot fall below zero.
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0 && FSyncPending)
        Synchronize();
}

// The tabs of a group share one area, so it has to fit the largest minimum of its panels in each
// direction. With minimum sizes of 160 x 30 and 100 x 50 the content needs at least 160 x 50, to
// which the tab height and 3 are added. A null node gives the base size.
QSizeF TvelDockManager::GroupMinSize(TvelDockTabNode* ANode)
{
    double width = std::max(80.0, FTheme.TabMinWidth() + 24.0);
    double height = 40;
    if (ANode)
        for (int i = 0; i < ANode->Count(); ++i)
            if (TvelDockPanel* panel = FindPanel(ANode->GetPanel(i))) {
                width = std::max<double>(width, panel->MinWidth());
                height = std::max<double>(height, panel->MinHeight());
            }
    return QSizeF(width, height + FTheme.TabHeight() + 3);
}

void TvelDockManager::EnsureMainView()
{
    if (!FMainView)
        FMainView = std::make_unique<TvelDockSiteView>("main");
    if (!FMainView->Host) {
        auto* host = new TvelDockSiteHost(this, this, "main");
        host->show();
        FMainView->Host = host;
    }
    // A hidden manager gets its resize event only when it is shown; the main host follows
    // its size at once, so that places computed before (inner windows) use the real area.
    if (FMainView->Host->geometry() != rect())
        FMainView->Host->setGeometry(rect());
}

// Null for a site that Synchronize has not met yet, since views are created there.
TvelDockSiteView* TvelDockManager::ViewOfSite(const std::string& ASiteId)
{
    if (FMainView && SameDockId(FMainView->SiteId, ASiteId))
        return FMainView.get();
    for (auto& view : FFloatViews)
        if (SameDockId(view->SiteId, ASiteId))
            return view.get();
    return nullptr;
}

TvelDockTabGroup* TvelDockManager::GroupControlById(const std::string& AGroupId)
{
    // The map is searched by the exact key, unlike look-ups through SameDockId, so callers pass
    // the id as the node spells it.
    for (TvelDockSiteView* view : AllViews())
        if (auto it = view->Groups.find(AGroupId); it != view->Groups.end())
            return it->second;
    return nullptr;
}

// Makes the controls match the layout. New views come first, then groups are filled, and only then
// are old groups and views removed, so that contents can move from old controls to new ones before
// those go.
void TvelDockManager::Synchronize()
{
    if (FDestroying)
        return;
    if (FUpdateCount > 0) {
        FSyncPending = true;
        return;
    }
    // Changes to controls below can raise events that lead back here; such a nested call is
    // dropped.
    if (FInSync)
        return;
    FInSync = true;
    FSyncPending = false;
    try {
        std::vector<std::string> live;
        std::vector<TvelDockSiteView*> stale;
        std::vector<TvelDockSiteView*> created;
        EnsureMainView();
        for (int i = 0; i < FLayout.FloatingCount(); ++i) {
            TvelDockSite* site = FLayout.GetFloatingSite(i);
            if (ViewOfSite(site->Id()))
                continue;
            if (site->Inner())
                CreateInnerView(*site);
            else
                CreateFloatingView(*site);
            // Both create methods append their view to FFloatViews, so the new one is the last.
            created.push_back(FFloatViews.back().get());
        }
        // Only collected here: the contents have to be taken out of these views before they are
        // disposed of.
        for (auto& view : FFloatViews)
            if (!FLayout.FindSite(view->SiteId))
                stale.push_back(view.get());
        for (TvelDockSiteView* view : AllViews())
            if (std::find(stale.begin(), stale.end(), view) == stale.end())
                SyncGroups(*view, FLayout.FindSite(view->SiteId), live);
        // Runs after every live view has been synced, because live must hold the group ids of all
        // sites before any group can be called stale.
        for (TvelDockSiteView* view : AllViews())
            DropStaleGroups(*view, live);
        // A closed or auto-hidden panel has no tab node. If its content still sits in a content
        // host, it is taken out here.
        for (auto& panel : FPanels) {
            QWidget* content = panel->DockControl();
            if (!FLayout.FindTabNode(panel->Id()) && content
                && dynamic_cast<TvelDockContentHost*>(content->parentWidget()))
                panel->Detach();
        }
        for (TvelDockSiteView* view : stale) {
            DisposeView(*view);
            std::erase_if(FFloatViews, [&](const std::unique_ptr<TvelDockSiteView>& AEntry) { return AEntry.get() == view; });
        }
        for (TvelDockSiteView* view : AllViews())
            ArrangeView(view);
        // New windows are shown only after their groups have been created and placed.
        for (TvelDockSiteView* view : created) {
            TvelDockSite* site = FLayout.FindSite(view->SiteId);
            if (!site)
                continue;
            if (view->Window) {
                view->Window->SetScreenBounds(site->Bounds());
                view->Window->show();
            } else if (view->Inner) {
                const QRectF area = FMainView->Host ? QRectF(FMainView->Host->rect()) : QRectF();
                // The clamped bounds are written back, so that the layout and the window agree
                // even if the stored place lay outside the main host.
                site->SetBounds(TvelDockInnerWindow::ClampRect(site->Bounds(), area, view->Inner->CaptionHeight()));
                view->Inner->setGeometry(ToRect(site->Bounds()));
                view->Inner->show();
                view->Inner->raise();
            }
        }
        SyncAutoHideStrips();
        UpdateWindowCaptions();
        UpdateInnerActive();
        RepaintGroups();
    } catch (...) {
        // Without this reset every later call would return at the FInSync test and the controls
        // would never follow the layout again.
        FInSync = false;
        throw;
    }
    FInSync = false;
    // Called after the flag is cleared, so a handler that changes the layout gets a full
    // synchronisation of its own.
    NotifyActivation();
}

void TvelDockManager::SyncGroups(TvelDockSiteView& AView, TvelDockSite* ASite, std::vector<std::string>& ALive)
{
    if (!ASite || !AView.Host)
        return;
    std::vector<TvelDockTabNode*> nodes;
    ASite->CollectTabNodes(nodes);
    for (TvelDockTabNode* node : nodes) {
        // The map creates an empty entry for a new id. A control destroyed elsewhere also reads as
        // null through QPointer, so in both cases a new one is made.
        QPointer<TvelDockTabGroup>& group = AView.Groups[node->Id()];
        if (!group) {
            group = new TvelDockTabGroup(AView.Host, this);
            group->show();
        }
        group->Sync(*node);
        // Only groups of the main site can offer the pin, since the auto-hide strips belong to the
        // main host.
        group->SetShowPin(ASite == &FLayout.Main() && CanAutoHideGroup(*node));
        group->SetPinIsFlyout(false);
        ALive.push_back(node->Id());
    }
}

void TvelDockManager::DropStaleGroups(TvelDockSiteView& AView, const std::vector<std::string>& ALive)
{
    for (auto it = AView.Groups.begin(); it != AView.Groups.end();) {
        if (std::find(ALive.begin(), ALive.end(), it->first) != ALive.end()) {
            ++it;
            continue;
        }
        if (TvelDockTabGroup* group = it->second) {
            // A copy of the list, because setParent(nullptr) removes entries from the original
            // during the loop. The contents are taken out since Qt deletes children along with
            // their parent, and they do not belong to the group.
            const QObjectList children = group->ContentHost()->children();
            for (auto child = children.rbegin(); child != children.rend(); ++child)
                if (auto* widget = qobject_cast<QWidget*>(*child)) {
                    widget->hide();
                    widget->setParent(nullptr);
                }
            Bury(group);
        }
        it = AView.Groups.erase(it);
    }
}

void TvelDockManager::CreateFloatingView(TvelDockSite& ASite)
{
    auto view = std::make_unique<TvelDockSiteView>(ASite.Id());
    auto* window = new TvelDockFloatingWindow(this, ASite.Id());
    DockPlatform().AttachFloatingWindow(window, this->window());
    // The callback keeps the id instead of a reference to the site, which may be gone when the
    // user closes the window.
    const std::string siteId = ASite.Id();
    window->OnCloseRequest = [this, siteId](TvelDockFloatingWindow*) { CloseSiteRequest(siteId); };
    window->OnActivated = [this](TvelDockFloatingWindow* AWindow) { ActivateView(ViewOfSite(AWindow->SiteId())); };
    // A layout may name a place on a display that is gone: keep the caption reachable.
    ASite.SetBounds(DockPlatform().ClampToDisplays(ASite.Bounds()));
    window->SetScreenBounds(ASite.Bounds());
    view->Window = window;
    view->Host = window->Host();
    FFloatViews.push_back(std::move(view));
}

void TvelDockManager::CreateInnerView(TvelDockSite& ASite)
{
    EnsureMainView();
    auto view = std::make_unique<TvelDockSiteView>(ASite.Id());
    auto* inner = new TvelDockInnerWindow(this, ASite.Id());
    inner->hide();
    // As a child of the main host the window uses host coordinates and is deleted with the host.
    // It stays hidden until Synchronize has placed its groups.
    inner->setParent(FMainView->Host);
    // Set before OnBoundsChanged is assigned, so the initial placement is not reported as a change
    // to the layout.
    inner->setGeometry(ToRect(ASite.Bounds()));
    const std::string siteId = ASite.Id();
    inner->OnCloseRequest = [this, siteId](TvelDockInnerWindow*) { CloseSiteRequest(siteId); };
    inner->OnDockRequest = [this, siteId](TvelDockInnerWindow*) {
        // Docked back from the event loop, after the window's click handler has returned.
        QTimer::singleShot(0, this, [this, siteId] {
            if (!FDestroying)
                DockBackSite(siteId);
        });
    };
    inner->OnActivated = [this](TvelDockInnerWindow* AInner) { ActivateView(ViewOfSite(AInner->SiteId())); };
    // Keeps the site's stored bounds equal to the window's geometry after each move or resize, so
    // that a save sees the present place.
    inner->OnBoundsChanged = [this, siteId](TvelDockInnerWindow* AInner) {
        if (TvelDockSite* site = FLayout.FindSite(siteId))
            site->SetBounds(ToRectF(AInner->geometry()));
        NotifyLayoutChanged();
    };
    view->Inner = inner;
    view->Host = inner->Host();
    FFloatViews.push_back(std::move(view));
}

void TvelDockManager::ActivateView(TvelDockSiteView* AView)
{
    if (!AView || AView == FMainView.get())
        return;
    // Confirms that the view is still listed and finds its position. Moving it to the end keeps
    // the order of the others: activating A in A, B, C gives B, C, A.
    auto it = std::find_if(FFloatViews.begin(), FFloatViews.end(), [&](auto& AEntry) { return AEntry.get() == AView; });
    if (it == FFloatViews.end())
        return;
    // The window the user touched last ends the list, so hit tests find it first.
    std::rotate(it, it + 1, FFloatViews.end());
    if (AView->Inner) {
        AView->Inner->raise();
        TvelDockSite* site = FLayout.FindSite(AView->SiteId);
        TvelDockTabNode* active = FLayout.FindTabNodeById(FLayout.ActiveGroupId());
        // An active group already inside this site stays active; only when the active group lies
        // elsewhere does the first group of the site take over.
        if (site && !(active && FLayout.SiteOf(active) == site))
            if (TvelDockTabNode* first = site->FirstTabNode())
                SetActiveGroup(first->Id());
        UpdateInnerActive();
    }
}

// Releases the controls of a view but not the view itself, which the caller erases from the list
// afterwards.
void TvelDockManager::DisposeView(TvelDockSiteView& AView)
{
    for (auto& splitter : AView.Splitters)
        if (splitter)
            Bury(splitter);
    AView.Splitters.clear();
    if (AView.Window) {
        // Cleared before ForceClose, so that closing the window cannot send a close request for a
        // site being removed.
        AView.Window->OnCloseRequest = nullptr;
        AView.Window->OnActivated = nullptr;
        AView.Window->ForceClose();
        Bury(AView.Window);
    }
    if (AView.Inner) {
        AView.Inner->OnCloseRequest = AView.Inner->OnDockRequest = nullptr;
        AView.Inner->OnActivated = AView.Inner->OnBoundsChanged = nullptr;
        Bury(AView.Inner);
    }
    AView.Host = nullptr;
    // The view is about to be freed, so a splitter drag under way must not keep pointing at it.
    if (FSplitView == &AView)
        FSplitView = nullptr;
}

// Each edge with auto-hidden panels gives up 30 pixels for its strip: a host of 800 x 600 with
// panels at the left and the bottom leaves 770 x 570, starting at x = 30.
QRectF TvelDockManager::MainArrangeRect()
{
    if (!FMainView || !FMainView->Host)
        return {};
    QRectF r = FMainView->Host->rect();
    if (FLayout.AutoHideCount(dkLeft) > 0)
        r.setLeft(r.left() + 30);
    if (FLayout.AutoHideCount(dkRight) > 0)
        r.setRight(r.right() - 30);
    if (FLayout.AutoHideCount(dkTop) > 0)
        r.setTop(r.top() + 30);
    if (FLayout.AutoHideCount(dkBottom) > 0)
        r.setBottom(r.bottom() - 30);
    return r;
}

void TvelDockManager::ArrangeView(TvelDockSiteView* AView)
{
    if (!AView || !AView->Host)
        return;
    TvelDockSite* site = FLayout.FindSite(AView->SiteId);
    if (!site)
        return;
    FArranger.SetSplitterSize(FTheme.SplitterSize());
    const QRectF area = AView == FMainView.get() ? MainArrangeRect() : QRectF(AView->Host->rect());
    // The result stays in the view, where HandleSplitterBegin later looks up the rectangle of a
    // split.
    FArranger.Arrange(site->Root(), area, AView->Arrangement);
    for (const auto& arranged : AView->Arrangement.Groups)
        if (auto it = AView->Groups.find(arranged.Node->Id()); it != AView->Groups.end() && it->second)
            it->second->setGeometry(ToRect(arranged.Rect));
    // Splitter controls are reused by position and not tied to a split. When three become one, the
    // first is assigned anew and the other two are hidden with their split cleared, so that they
    // hold no pointer to a node that may be gone.
    size_t i = 0;
    for (const auto& arranged : AView->Arrangement.Splitters) {
        if (AView->Splitters.size() < i + 1)
            AView->Splitters.emplace_back(new TvelDockSplitter(AView->Host, this));
        TvelDockSplitter* splitter = AView->Splitters[i];
        splitter->Assign(arranged.Split, arranged.Index);
        splitter->setGeometry(ToRect(arranged.Rect));
        splitter->show();
        ++i;
    }
    for (; i < AView->Splitters.size(); ++i)
        if (TvelDockSplitter* splitter = AView->Splitters[i]) {
            splitter->hide();
            splitter->Assign(nullptr, -1);
        }
    if (AView == FMainView.get()) {
        LayoutAutoHideStrips();
        LayoutFlyout();
    }
}

void TvelDockManager::Bury(QWidget* AWidget)
{
    if (!AWidget)
        return;
    // Hidden and taken from its parent at once, so the parent's end cannot delete it first and it
    // no longer shows.
    AWidget->hide();
    AWidget->setParent(nullptr);
    FGraveyard.emplace_back(AWidget);
    // One queued call frees everything buried until it runs.
    if (FGraveyardQueued)
        return;
    FGraveyardQueued = true;
    // Freed from the event loop, after the event that removed them has returned; the call is
    // dropped when the manager goes first (it frees the graveyard itself).
    QTimer::singleShot(0, this, [this] { ReleaseGraveyard(); });
}

void TvelDockManager::ReleaseGraveyard()
{
    FGraveyardQueued = false;
    // The list is moved out before deleting, so a widget buried during a deletion goes to a fresh
    // list and does not disturb this loop. Clearing the flag above lets that burial queue its own
    // call.
    auto buried = std::move(FGraveyard);
    FGraveyard.clear();
    for (auto& widget : buried)
        delete widget.data();
}

void TvelDockManager::HandleSiteResized(const std::string& ASiteId)
{
    // During Synchronize the views are arranged by Synchronize itself.
    if (FInSync || FDestroying)
        return;
    ArrangeView(ViewOfSite(ASiteId));
    // Inner windows live inside the main host, so a shrinking host could leave them outside its
    // area.
    if (SameDockId(ASiteId, "main"))
        for (auto& view : FFloatViews)
            if (view->Inner)
                view->Inner->ClampToParent();
}

// Starts a drag: finds the view whose last arrangement contains the split, keeps it in FSplitView
// and returns the children's lengths along the split's axis. An empty result means that no view
// shows the split, and HandleSplitterMove then does nothing.
std::vector<float> TvelDockManager::HandleSplitterBegin(TvelDockSplitNode* ASplit)
{
    FSplitView = nullptr;
    for (TvelDockSiteView* view : AllViews()) {
        QRectF rect;
        if (view->Arrangement.TryGetNodeRect(ASplit, rect)) {
            FSplitView = view;
            return FArranger.ChildLengths(
                ASplit, static_cast<float>(ASplit->Orientation() == doVertical ? rect.height() : rect.width()));
        }
    }
    return {};
}

// ADelta is measured from AStartLengths, the lengths at the start of the drag, and not from the
// previous move.
void TvelDockManager::HandleSplitterMove(
    TvelDockSplitNode* ASplit, int AIndex, const std::vector<float>& AStartLengths, float ADelta)
{
    if (!FSplitView)
        return;
    FArranger.ResizeSplit(ASplit, AIndex, AStartLengths, ADelta);
    ArrangeView(FSplitView);
}

// Notifies once at the end, so the moves in between do not schedule saves or call the listener
// from here.
void TvelDockManager::HandleSplitterEnd(TvelDockSplitNode*)
{
    FSplitView = nullptr;
    NotifyLayoutChanged();
}

// Gives the two children beside the divider equal lengths: 300 and 100 have the mean 200, so the
// divider moves by -100.
void TvelDockManager::HandleSplitterReset(TvelDockSplitNode* ASplit, int AIndex)
{
    const std::vector<float> lengths = HandleSplitterBegin(ASplit);
    // The index needs a neighbour after it. The size is cast to int first, so that an empty list
    // gives -1 and is refused instead of wrapping around.
    if (!FSplitView || AIndex < 0 || AIndex >= static_cast<int>(lengths.size()) - 1) {
        FSplitView = nullptr;
        return;
    }
    const size_t k = static_cast<size_t>(AIndex);
    FArranger.ResizeSplit(ASplit, AIndex, lengths, (lengths[k] + lengths[k + 1]) / 2 - lengths[k]);
    ArrangeView(FSplitView);
    FSplitView = nullptr;
    NotifyLayoutChanged();
}

void TvelDockManager::resizeEvent(QResizeEvent*)
{
    if (FMainView && FMainView->Host)
        FMainView->Host->setGeometry(rect());
}

// --- theme, panels, captions, focus ------------------------------------------------------

void TvelDockManager::ApplyThemeChange()
{
    FArranger.SetSplitterSize(FTheme.SplitterSize());
    if (!FMainView) {
        update();
        return;
    }
    for (TvelDockSiteView* view : AllViews()) {
        for (auto& [id, group] : view->Groups)
            if (group)
                group->ThemeChanged();
        for (auto& splitter : view->Splitters)
            if (splitter)
                splitter->update();
        if (view->Window)
            view->Window->ApplyTheme();
        if (view->Inner)
            view->Inner->ApplyTheme();
        if (view->Host)
            view->Host->update();
        // Splitter size and tab height come from the theme, so the rectangles have to be computed
        // again and not just repainted.
        ArrangeView(view);
    }
}

void TvelDockManager::PanelChanged(TvelDockPanel* APanel)
{
    // The group's theme refresh serves here as the way to make it take up the panel's changed
    // properties.
    if (TvelDockTabGroup* group = FindGroupControl(APanel->Id()))
        group->ThemeChanged();
    UpdateWindowCaptions();
}

void TvelDockManager::UpdateWindowCaptions()
{
    for (auto& view : FFloatViews) {
        TvelDockSite* site = FLayout.FindSite(view->SiteId);
        if (!site)
            continue;
        // The caption is that of the active group's front panel if the group lies in this site,
        // and otherwise that of the site's first group. Without a panel it is empty.
        TvelDockTabNode* node = FLayout.FindTabNodeById(FLayout.ActiveGroupId());
        if (!node || FLayout.SiteOf(node) != site)
            node = site->FirstTabNode();
        TvelDockPanel* panel = node ? FindPanel(node->ActivePanel()) : nullptr;
        const QString caption = panel ? QString::fromStdString(panel->Caption()) : QString();
        if (view->Window)
            view->Window->setWindowTitle(caption);
        if (view->Inner)
            view->Inner->SetCaption(caption);
    }
}

void TvelDockManager::UpdateInnerActive()
{
    TvelDockTabNode* active = FLayout.FindTabNodeById(FLayout.ActiveGroupId());
    TvelDockSite* activeSite = active ? FLayout.SiteOf(active) : nullptr;
    // At most the window holding the active group is marked; with no active group, or one in the
    // main site, all inner windows become inactive.
    for (auto& view : FFloatViews)
        if (view->Inner)
            view->Inner->SetActive(activeSite && SameDockId(activeSite->Id(), view->SiteId));
}

void TvelDockManager::RepaintGroups()
{
    for (TvelDockSiteView* view : AllViews())
        for (auto& [id, group] : view->Groups)
            if (group)
                group->update();
}

void TvelDockManager::FocusChanged(QWidget* ANow)
{
    // A drag moves the focus between windows without the user choosing a group.
    if (FDestroying || !ANow || FDragging)
        return;
    // The flyout closes as soon as the focus goes to a widget outside it. A null ANow, as when the
    // application loses the focus, has returned above and leaves it open.
    if (!FFlyoutPanel.empty() && FFlyout && !FFlyout->isAncestorOf(ANow) && ANow != FFlyout)
        CloseFlyout();
    for (QWidget* widget = ANow; widget; widget = widget->parentWidget())
        if (auto* group = dynamic_cast<TvelDockTabGroup*>(widget)) {
            // The nearest enclosing group decides, but only if it is the control registered under
            // its id; others, such as a buried one, do not change the active group.
            if (GroupControlById(group->GroupId()) == group)
                SetActiveGroup(group->GroupId());
            return;
        }
}

}
