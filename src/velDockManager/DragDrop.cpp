// Dragging panels: hit testing the sites and groups under the pointer, the indicator and
// ghost feedback, and carrying out the drop.

#include "velDockManager/ControlHelpers.h"
#include "velDockManager/FloatingWindow.h"
#include "velDockManager/Indicators.h"
#include "velDockManager/InnerWindow.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/TabGroup.h"

#include <QtCore/QTimer>

#include <algorithm>

namespace velDockManager {

namespace {

bool IsSinglePanelSite(TvelDockSite* ASite)
{
    return ASite && ASite->PanelIds().size() == 1;
}

// For example, a group of 1200 x 150 floats as 900 x 180.
QSizeF ClampedFloatSize(QSizeF ASize)
{
    return QSizeF(std::clamp(ASize.width(), 240.0, 900.0), std::clamp(ASize.height(), 180.0, 700.0));
}

}

void TvelDockManager::HandleDragBegin(const std::string& APanelId, QPointF AScreenPos)
{
    TvelDockPanel* panel = FindPanel(APanelId);
    if (!panel)
        return;
    FDragging = true;
    FDragPanelId = panel->Id();
    // The size is taken now, from the group that shows the panel as the drag begins; 420 x 320
    // serves a panel that no group shows.
    TvelDockTabGroup* group = FindGroupControl(panel->Id());
    FDragFloatSize = group ? ClampedFloatSize(QSizeF(group->size())) : QSizeF(420, 320);
    // Shows the feedback at once instead of waiting for the first move.
    HandleDragMove(AScreenPos);
}

void TvelDockManager::HandleDragMove(QPointF AScreenPos)
{
    if (!FDragging)
        return;
    FDragTarget = DropTargetAt(AScreenPos);
    ShowDragFeedback(FDragTarget);
}

void TvelDockManager::HandleDragEnd(QPointF AScreenPos, bool ACancel)
{
    if (!FDragging)
        return;
    TvelDockDropTarget target;
    // Must run before FDragging is cleared, since DropTargetAt gives an invalid target without a
    // drag. It tests the release point itself, which may differ from the last move.
    if (!ACancel)
        target = DropTargetAt(AScreenPos);
    EndDragFeedback();
    FDragging = false;
    FPendingDropPanel = FDragPanelId;
    FDragPanelId.clear();
    if (ACancel || !target.Valid)
        return;
    // A second drop before the queued commit replaces the first; one commit then carries out the
    // latest.
    FPendingDrop = target;
    if (FDropQueued)
        return;
    FDropQueued = true;
    // Queued with the manager as context: a manager destroyed first withdraws it.
    QTimer::singleShot(0, this, [this] { CommitDrop(); });
}

TvelDockGhostWindow* TvelDockManager::Ghost() const
{
    return FGhost;
}

// Places the window so that the pointer lies 40 px from its left and 14 px below its top: a
// pointer at (500, 300) gives a corner at (460, 286). The ghost and CommitDrop both use it, so the
// window opens where the ghost was.
QRectF TvelDockManager::DragFloatRect(QPointF AScreenPos) const
{
    QSizeF size = FDragFloatSize;
    if (size.width() < 150 || size.height() < 100)
        size = QSizeF(420, 320);
    return QRectF(QPointF(AScreenPos.x() - 40, AScreenPos.y() - 14), size);
}

// Searches from front to back: separate floating windows, then inner windows, then the main host.
// Inner windows lie over the main host and would never be found if it came first. Within each kind
// the list is walked backwards, so the later of two overlapping windows wins.
TvelDockSiteView* TvelDockManager::ViewAt(QPointF AScreenPos)
{
    TvelDockTabNode* dragNode = FLayout.FindTabNode(FDragPanelId);
    TvelDockSite* dragSite = dragNode ? FLayout.SiteOf(dragNode) : nullptr;
    // The dragged panel's own window offers nothing when the panel is all it holds.
    const auto skipped = [&](TvelDockSiteView& AView) {
        TvelDockSite* site = FLayout.FindSite(AView.SiteId);
        return site == dragSite && IsSinglePanelSite(site);
    };
    for (auto it = FFloatViews.rbegin(); it != FFloatViews.rend(); ++it) {
        TvelDockSiteView& view = **it;
        if (!view.Window || !view.Window->isVisible() || view.Window->isMinimized() || skipped(view) || !view.Host)
            continue;
        if (ScreenRectOf(view.Host).contains(AScreenPos))
            return &view;
    }
    QWidget* form = window();
    // Inner windows and the main host live in this window, so neither can be a target while it is
    // not visible.
    if (!form || !form->isVisible())
        return nullptr;
    for (auto it = FFloatViews.rbegin(); it != FFloatViews.rend(); ++it) {
        TvelDockSiteView& view = **it;
        if (!view.Inner || !view.Inner->isVisible() || skipped(view))
            continue;
        if (ScreenRectOf(view.Inner).contains(AScreenPos))
            return &view;
    }
    if (FMainView && FMainView->Host && ScreenRectOf(FMainView->Host).contains(AScreenPos))
        return FMainView.get();
    return nullptr;
}

TvelDockTabGroup* TvelDockManager::GroupAt(TvelDockSiteView& AView, QPointF ALocal)
{
    for (auto& [id, group] : AView.Groups)
        if (group && group->isVisible() && ToRectF(group->geometry()).contains(ALocal))
            return group;
    return nullptr;
}

// Creates the overlay on first use and leaves it hidden: hit testing needs one before
// ShowDragFeedback shows it.
TvelDockIndicatorOverlay* TvelDockManager::OverlayOf(TvelDockSiteView& AView)
{
    if (!AView.Overlay && AView.Host) {
        AView.Overlay = new TvelDockIndicatorOverlay(AView.Host, this);
        AView.Overlay->hide();
    }
    return AView.Overlay;
}

TvelDockIndicatorOverlay* TvelDockManager::OverlayOfSite(const std::string& ASiteId)
{
    TvelDockSiteView* view = ViewOfSite(ASiteId);
    return view ? view->Overlay.data() : nullptr;
}

// Decides where a drop at this point would go, without changing the layout. The target starts as a
// float; an indicator or a tab header under the pointer turns it into a dock. Both the feedback
// and the final drop use it, so what is shown is what happens.
TvelDockDropTarget TvelDockManager::DropTargetAt(QPointF AScreenPos)
{
    TvelDockDropTarget target;
    target.ScreenPos = AScreenPos;
    target.Index = -1;
    TvelDockPanel* panel = FDragging ? FindPanel(FDragPanelId) : nullptr;
    target.Valid = panel != nullptr;
    target.Float = true;
    if (!panel)
        return target;
    TvelDockSiteView* view = ViewAt(AScreenPos);
    TvelDockSite* site = view ? FLayout.FindSite(view->SiteId) : nullptr;
    // Outside every site the panel can only float, and the drop is invalid if it may not.
    if (!view || !site || !view->Host) {
        target.Valid = panel->CanFloat();
        return target;
    }
    TvelDockTabNode* dragNode = FLayout.FindTabNode(panel->Id());
    TvelDockSite* dragSite = dragNode ? FLayout.SiteOf(dragNode) : nullptr;
    const QPointF local = QPointF(view->Host->mapFromGlobal(AScreenPos.toPoint()));
    TvelDockTabGroup* group = GroupAt(*view, local);
    TvelDockIndicatorOverlay* overlay = OverlayOf(*view);
    // Docking a panel at the edge of a site that holds nothing else would change nothing.
    const bool showSite = !(site == dragSite && IsSinglePanelSite(site));
    if (group) {
        // Likewise, a group that holds just the dragged panel is no useful target for it.
        const bool alone = dragNode && group->GroupId() == dragNode->Id() && dragNode->Count() == 1;
        overlay->Configure(true, ToRectF(group->geometry()), !alone, showSite);
    } else if (site->Root()) {
        // The site has groups but the pointer is on none of them, for instance over a splitter.
        overlay->Configure(false, QRectF(), false, showSite);
    } else {
        // An empty site is treated as one group covering the whole host.
        overlay->Configure(true, QRectF(view->Host->rect()), false, false);
    }
    target.SiteId = site->Id();
    // Needs the Configure call above, and comes before the header test so that an indicator lying
    // over a header wins.
    const TvelDockIndicatorHit hit = overlay->HitTestAt(local);
    if (hit.Kind == ikSite) {
        target.Float = false;
        target.Position = hit.Position;
    } else if (hit.Kind == ikGroup) {
        target.Float = false;
        // Empty for a site without groups; CommitDrop then docks into the site itself.
        target.GroupId = group ? group->GroupId() : std::string();
        target.Position = hit.Position;
    } else if (group && group->HeaderRect().contains(local - QPointF(group->pos()))) {
        target.Float = false;
        target.GroupId = group->GroupId();
        target.Position = dkCenter;
        target.Index = group->InsertIndexAt(local - QPointF(group->pos()));
        // The index counts the dragged tab, which leaves its old place first. With tabs A, B and
        // C, dropping A between B and C gives 2, lowered to 1, and the order becomes B, A, C.
        if (dragNode && group->GroupId() == dragNode->Id()) {
            const auto& ids = group->PanelIds();
            const auto it = std::find_if(ids.begin(), ids.end(), [&](const std::string& AId) { return SameDockId(AId, panel->Id()); });
            if (it != ids.end() && it - ids.begin() < target.Index)
                --target.Index;
        }
    } else {
        // Over a site but on no indicator or header. SiteId stays set, so the overlay remains
        // visible there while the panel would float.
        target.Float = true;
        target.Valid = panel->CanFloat();
    }
    return target;
}

void TvelDockManager::ShowDragFeedback(const TvelDockDropTarget& ATarget)
{
    TvelDockSiteView* view = ATarget.SiteId.empty() ? nullptr : ViewOfSite(ATarget.SiteId);
    // Moving into another site hides the overlay left behind in the previous one.
    for (TvelDockSiteView* other : AllViews())
        if (other != view && other->Overlay && other->Overlay->isVisible())
            other->Overlay->hide();
    if (view && view->Host) {
        TvelDockIndicatorOverlay* overlay = OverlayOf(*view);
        TvelDockIndicatorHit hot = NoIndicatorHit();
        bool hasPreview = false;
        QRectF preview;
        bool hasMark = false;
        QRectF mark;
        const QRectF area(view->Host->rect());
        if (ATarget.Valid && !ATarget.Float) {
            auto it = ATarget.GroupId.empty() ? view->Groups.end() : view->Groups.find(ATarget.GroupId);
            TvelDockTabGroup* group = it != view->Groups.end() ? it->second.data() : nullptr;
            if (group) {
                preview = ToRectF(group->geometry());
                // A negative index means an indicator was hit; otherwise the drop goes between
                // tabs and a mark shows the place.
                if (ATarget.Index < 0)
                    hot = MakeIndicatorHit(ikGroup, ATarget.Position);
                else {
                    mark = group->InsertMarkRect(ATarget.Index).translated(QPointF(group->pos()));
                    hasMark = !mark.isEmpty();
                }
            } else {
                preview = area;
                hot = ATarget.Position == dkCenter ? MakeIndicatorHit(ikGroup, dkCenter)
                                                   : MakeIndicatorHit(ikSite, ATarget.Position);
            }
            if (group || ATarget.Position != dkCenter) {
                // Half of a group, or a quarter of the site. A drop on the right of a group from x
                // 100 to 500 previews 300 to 500; on the left of a site 1000 wide it previews 250.
                // The centre keeps the whole rectangle.
                const double f = group ? 0.5 : 0.25;
                switch (ATarget.Position) {
                case dkLeft: preview.setWidth(preview.width() * f); break;
                case dkTop: preview.setHeight(preview.height() * f); break;
                case dkRight: preview.setLeft(preview.right() - preview.width() * f); break;
                case dkBottom: preview.setTop(preview.bottom() - preview.height() * f); break;
                default: break;
                }
            }
            hasPreview = true;
        }
        overlay->SetFeedback(hot, hasPreview, preview, hasMark, mark);
        if (overlay->isHidden()) {
            // The overlay covers the whole host, so the host coordinates used above are also its
            // own.
            overlay->setGeometry(0, 0, view->Host->width(), view->Host->height());
            overlay->show();
        }
        // Tab groups, strips and the flyout share the same host and could otherwise lie on top.
        overlay->raise();
    }
    // The ghost follows the pointer only while the drop would float; it is hidden, not deleted,
    // once a dock target is found.
    if (ATarget.Valid && ATarget.Float && DockPlatform().SupportsGhostWindow()) {
        if (!FGhost) {
            FGhost = new TvelDockGhostWindow(this);
            DockPlatform().AttachFloatingWindow(FGhost, window());
        }
        FGhost->ShowAt(DragFloatRect(ATarget.ScreenPos));
    } else if (FGhost) {
        FGhost->HideGhost();
    }
}

void TvelDockManager::EndDragFeedback()
{
    for (TvelDockSiteView* view : AllViews())
        if (view->Overlay && view->Overlay->isVisible())
            view->Overlay->hide();
    if (FGhost && FGhost->isVisible()) {
        FGhost->HideGhost();
        QWidget* form = window();
        // Gives the activation back to the main window if it was lost while the ghost was shown.
        if (form && form->isVisible() && !form->isActiveWindow())
            form->activateWindow();
    }
}

void TvelDockManager::CommitDrop()
{
    FDropQueued = false;
    // Copied and cleared before acting, so this drop cannot be carried out twice.
    const TvelDockDropTarget target = FPendingDrop;
    FPendingDrop = TvelDockDropTarget();
    // Looked up again by id because the panel may have been removed since the release; the site
    // below is treated the same way.
    TvelDockPanel* panel = FindPanel(FPendingDropPanel);
    if (!panel || !target.Valid)
        return;
    if (target.Float) {
        const QRectF rect = DragFloatRect(target.ScreenPos);
        if (FInnerFloating && FMainView && FMainView->Host) {
            const QRectF host = ScreenRectOf(FMainView->Host);
            if (host.contains(target.ScreenPos)) {
                // Turns screen into host coordinates: with the host at (200, 100), a corner at
                // (460, 286) becomes (260, 186).
                FloatPanelInside(panel->Id(), rect.translated(-host.topLeft()));
                return;
            }
        }
        FloatPanel(panel->Id(), rect);
        return;
    }
    TvelDockSite* site = FLayout.FindSite(target.SiteId);
    if (!site)
        return;
    // No group means a drop on the site as a whole, at its edge or into an empty site.
    TvelDockTabNode* node = target.GroupId.empty() ? nullptr : FLayout.FindTabNodeById(target.GroupId);
    FLayout.DockPanel(panel->Id(), target.Position, node, site, target.Index, 0);
    Synchronize();
    NotifyLayoutChanged();
}

}
