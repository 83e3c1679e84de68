// The manager's side of auto-hiding: moving groups onto the edge strips and back, placing
// the strips, and the flyout that slides a hidden panel out over the docked groups.

#include "velDockManager/AutoHide.h"
#include "velDockManager/ControlHelpers.h"
#include "velDockManager/Indicators.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Splitter.h"
#include "velDockManager/TabGroup.h"

#include <algorithm>

namespace velDockManager {

namespace {

constexpr int KAutoHideTick = 40;
constexpr uint32_t KHoverDelay = 350;
constexpr uint32_t KLeaveDelay = 700;
constexpr float KStripThickness = 30;
constexpr TvelDockPosition KStripSides[] = {dkLeft, dkTop, dkRight, dkBottom};

bool IsHorizontalSide(TvelDockPosition ASide)
{
    return ASide == dkLeft || ASide == dkRight;
}

}

TvelDockAutoHideStrip* TvelDockManager::AutoHideStrip(TvelDockPosition ASide) const
{
    return ASide <= dkBottom ? FStrips[ASide].data() : nullptr;
}

TvelDockFlyout* TvelDockManager::FlyoutControl() const
{
    return FFlyout;
}

TvelDockTabGroup* TvelDockManager::FlyoutGroup() const
{
    return FFlyoutGroup;
}

bool TvelDockManager::IsPanelAutoHidden(const std::string& AId)
{
    return FLayout.IsAutoHidden(RequirePanel(AId)->Id());
}

// Ids without a registered panel do not object, but one panel that refuses keeps the whole group
// docked. An empty group cannot be hidden.
bool TvelDockManager::CanAutoHideGroup(const TvelDockTabNode& ANode)
{
    for (const std::string& id : ANode.PanelsArray())
        if (TvelDockPanel* panel = FindPanel(id); panel && !panel->CanAutoHide())
            return false;
    return ANode.Count() > 0;
}

// Picks the edge with the smallest gap to the rectangle. The comparisons are strict, so ties go to
// left, then right, then top. In an area of 1000 x 600, a full-height group from x 700 to 1000 has
// gaps 700, 0, 0 and 0: right wins with size 300, its width.
void TvelDockManager::NearestSide(const QRectF& ARect, TvelDockPosition& ASide, float& ASize)
{
    const QRectF area = MainArrangeRect();
    const double left = ARect.left() - area.left();
    const double right = area.right() - ARect.right();
    const double top = ARect.top() - area.top();
    const double bottom = area.bottom() - ARect.bottom();
    ASide = dkLeft;
    double best = left;
    if (left > right) {
        ASide = dkRight;
        best = right;
    }
    if (best > top) {
        ASide = dkTop;
        best = top;
    }
    if (best > bottom)
        ASide = dkBottom;
    ASize = static_cast<float>(IsHorizontalSide(ASide) ? ARect.width() : ARect.height());
}

// Hides the whole group the panel is in, not the panel alone. Nothing happens unless that group is
// docked in the main site.
void TvelDockManager::AutoHidePanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    TvelDockTabNode* node = FLayout.FindTabNode(panel->Id());
    if (!node || FLayout.SiteOf(node) != &FLayout.Main() || !CanAutoHideGroup(*node))
        return;
    // These values stand when the group has no control whose geometry could be measured.
    TvelDockPosition side = dkLeft;
    float size = 240;
    if (TvelDockTabGroup* group = GroupControlById(node->Id()))
        NearestSide(ToRectF(group->geometry()), side, size);
    FLayout.AutoHideGroup(node, side, size);
    Synchronize();
    NotifyLayoutChanged();
}

void TvelDockManager::PinPanel(const std::string& AId)
{
    TvelDockPanel* panel = RequirePanel(AId);
    // Look the panel up before this call and use panel->Id() after it: HandlePinClick passes
    // FFlyoutPanel by reference as AId, and closing the flyout empties that string. Closing first
    // also releases the content before a docked group takes it over.
    CloseFlyout();
    TvelDockAutoHideRestore restore;
    if (!FLayout.TakeAutoHideGroup(panel->Id(), restore) || restore.PanelIds.empty())
        return;
    const QRectF area = MainArrangeRect();
    const double extent = IsHorizontalSide(restore.Side) ? area.width() : area.height();
    // A size of 240 in an extent of 1200 gives 0.2, and 900 gives 0.75, cut to 0.6. An empty area
    // avoids the division and takes a quarter.
    const double fraction = extent > 0 ? std::clamp(restore.Size / extent, 0.1, 0.6) : 0.25;
    // The first panel is docked at the site's edge and yields the node; the others then join that
    // node as tabs, in their saved order.
    TvelDockTabNode* node = FLayout.DockPanel(restore.PanelIds.front(), restore.Side, nullptr, nullptr, -1, fraction);
    for (size_t i = 1; i < restore.PanelIds.size(); ++i)
        FLayout.DockPanel(restore.PanelIds[i], dkCenter, node, nullptr, -1, 0);
    // Comes after the loop so that the pinned panel ends up active, whatever docking the others
    // did to the active tab.
    FLayout.ActivatePanel(panel->Id());
    Synchronize();
    NotifyLayoutChanged();
}

void TvelDockManager::ShowAutoHidePanel(const std::string& AId)
{
    ShowFlyout(RequirePanel(AId)->Id(), false);
}

void TvelDockManager::HandlePinClick(const std::string& AGroupId, const std::string& APanelId)
{
    // The group id "autohide" stands for the flyout's group. There the button pins the panel the
    // flyout shows, and APanelId is ignored.
    if (!SameDockId(AGroupId, "autohide")) {
        if (!APanelId.empty())
            AutoHidePanel(APanelId);
    } else if (!FFlyoutPanel.empty()) {
        PinPanel(FFlyoutPanel);
    }
}

// Only notes the panel and the time; AutoHideTick opens the flyout once the delay has passed. An
// empty id cancels the wait but leaves an open flyout to the tick's own leave check.
void TvelDockManager::HandleAutoHideHover(const std::string& APanelId)
{
    if (APanelId.empty()) {
        FHoverPanel.clear();
        return;
    }
    // Returning here keeps the first start time, so repeated reports for one tab do not prolong
    // the wait.
    if (SameDockId(APanelId, FHoverPanel))
        return;
    FHoverPanel = APanelId;
    FHoverSince = DockPlatform().TickCount();
    EnableAutoHideTimer();
}

void TvelDockManager::HandleAutoHideClick(const std::string& APanelId)
{
    // Otherwise a hover still waiting could reopen the flyout that this click closes.
    FHoverPanel.clear();
    if (!SameDockId(APanelId, FFlyoutPanel))
        ShowFlyout(APanelId, true);
    else
        CloseFlyout();
}

void TvelDockManager::HandleFlyoutResize(float ASize)
{
    if (FFlyoutPanel.empty() || !FFlyout)
        return;
    const QRectF area = MainArrangeRect();
    const float limit = static_cast<float>(0.9 * (IsHorizontalSide(FFlyoutSide) ? area.width() : area.height()));
    // The upper bound is raised to 60 because std::clamp needs its bounds in order: an area 50
    // wide has a limit of 45. With 1000, a request for 950 gives 900.
    FFlyoutSize = std::clamp(ASize, 60.0f, std::max(60.0f, limit));
    // Ends a slide still under way, so that the edge follows the pointer at once.
    FFlyoutShown = FFlyoutSize;
    // Stored in the layout too, where ShowFlyout finds the size the next time the panel slides
    // out.
    FLayout.SetAutoHideSize(FFlyoutPanel, FFlyoutSize);
    LayoutFlyout();
}

void TvelDockManager::EnableAutoHideTimer()
{
    if (FAutoHideTimer && !FAutoHideTimer->Active())
        FAutoHideTimer->Start(KAutoHideTick);
}

void TvelDockManager::ShowFlyout(const std::string& APanelId, bool ASlide)
{
    TvelDockPosition side;
    if (!FMainView || !FMainView->Host || !FLayout.IsAutoHidden(APanelId, side))
        return;
    if (SameDockId(APanelId, FFlyoutPanel) && FFlyout && !FFlyout->isHidden())
        return;
    // One frame, one group control and one node serve every hidden panel in turn, so the previous
    // panel has to be released first.
    CloseFlyout();
    // Created on first use and kept; later calls only refill it. The group is shown inside the
    // hidden frame and appears together with it.
    if (!FFlyout) {
        FFlyout = new TvelDockFlyout(FMainView->Host, this);
        FFlyout->hide();
        FFlyoutGroup = new TvelDockTabGroup(FFlyout, this);
        FFlyoutGroup->show();
    }
    // Used when the loop finds no entry for the panel.
    FFlyoutSize = 240;
    for (int i = 0; i < FLayout.AutoHideCount(side); ++i) {
        const TvelDockAutoHideItem item = FLayout.AutoHideItem(side, i);
        if (SameDockId(item.PanelId, APanelId)) {
            FFlyoutSize = item.Size;
            break;
        }
    }
    TvelDockPanel* panel = FindPanel(APanelId);
    const std::string id = panel ? panel->Id() : APanelId;
    for (const std::string& old : FFlyoutNode.PanelsArray())
        FFlyoutNode.Remove(old);
    FFlyoutNode.Insert(-1, id);
    FFlyoutNode.Activate(id);
    FFlyoutPanel = id;
    FFlyoutSide = side;
    FFlyout->SetSide(side);
    FFlyoutGroup->SetShowPin(true);
    FFlyoutGroup->SetPinIsFlyout(true);
    FFlyoutGroup->Sync(FFlyoutNode);
    // A slide starts at 0 and is widened by AutoHideTick. Without a timer nothing would widen it,
    // so the full size is shown at once.
    FFlyoutShown = ASlide && FAutoHideTimer ? 0 : FFlyoutSize;
    // Must precede LayoutFlyout, which does nothing for a hidden frame.
    FFlyout->show();
    LayoutFlyout();
    if (TvelDockAutoHideStrip* strip = FStrips[side])
        strip->SetActivePanel(FFlyoutPanel);
    // A leave time noted for the previous flyout must not count against this one.
    FLeaving = false;
    FLeaveSince = 0;
    EnableAutoHideTimer();
    // LayoutFlyout has raised the flyout, which would otherwise cover the drop indicators during a
    // drag.
    if (FMainView->Overlay && FMainView->Overlay->isVisible())
        FMainView->Overlay->raise();
}

void TvelDockManager::CloseFlyout()
{
    // A non-empty FFlyoutPanel means the flyout is open, so closing twice does no harm.
    if (!FFlyout || FFlyoutPanel.empty())
        return;
    if (TvelDockPanel* panel = FindPanel(FFlyoutPanel); panel && FFlyoutGroup) {
        QWidget* content = panel->DockControl();
        // Detaches the content only while it still sits in the flyout; if another host has taken
        // it, detaching would pull it out of there.
        if (content && content->parentWidget() == FFlyoutGroup->ContentHost())
            panel->Detach();
    }
    for (const std::string& old : FFlyoutNode.PanelsArray())
        FFlyoutNode.Remove(old);
    if (FFlyoutGroup)
        FFlyoutGroup->Sync(FFlyoutNode);
    FFlyout->hide();
    FFlyoutPanel.clear();
    for (auto& strip : FStrips)
        if (strip)
            strip->SetActivePanel(std::string());
}

// Slides by widening the frame while the group inside keeps its full size, less the grip. With a
// size of 240 of which 48 is shown, a left flyout is 48 wide and its group runs from -192 to 43,
// leaving 5 for the grip. Right and bottom flyouts move their outer frame instead, so their group
// stays at 5.
void TvelDockManager::LayoutFlyout()
{
    if (!FFlyout || FFlyout->isHidden() || FFlyoutPanel.empty())
        return;
    const QRectF a = MainArrangeRect();
    const bool horizontal = IsHorizontalSide(FFlyoutSide);
    const double limit = 0.9 * (horizontal ? a.width() : a.height());
    // Limited here as well because the area may have shrunk since the size was set. FFlyoutSize is
    // left as it is, so the flyout regains its size when the area grows.
    const double s = std::min<double>(FFlyoutSize, limit);
    const double v = std::min<double>(FFlyoutShown, s);
    QRectF bounds;
    QRectF group;
    switch (FFlyoutSide) {
    case dkLeft:
        bounds = QRectF(a.left(), a.top(), v, a.height());
        group = QRectF(QPointF(v - s, 0), QPointF(v - 5, a.height()));
        break;
    case dkTop:
        bounds = QRectF(a.left(), a.top(), a.width(), v);
        group = QRectF(QPointF(0, v - s), QPointF(a.width(), v - 5));
        break;
    case dkRight:
        bounds = QRectF(a.right() - v, a.top(), v, a.height());
        group = QRectF(QPointF(5, 0), QPointF(s, a.height()));
        break;
    default:
        bounds = QRectF(a.left(), a.bottom() - v, a.width(), v);
        group = QRectF(QPointF(0, 5), QPointF(a.width(), s));
        break;
    }
    FFlyout->setGeometry(ToRect(bounds));
    if (FFlyoutGroup)
        FFlyoutGroup->setGeometry(ToRect(group));
    FFlyout->raise();
}

void TvelDockManager::LayoutAutoHideStrips()
{
    if (!FMainView || !FMainView->Host)
        return;
    const QRectF h(FMainView->Host->rect());
    // A side without hidden panels takes up no room.
    const auto thickness = [&](TvelDockPosition ASide) { return FLayout.AutoHideCount(ASide) > 0 ? KStripThickness : 0.0f; };
    const double t = thickness(dkTop);
    const double b = thickness(dkBottom);
    const double l = thickness(dkLeft);
    const double r = thickness(dkRight);
    // Indexed by side, so the order must match the values of dkLeft, dkTop, dkRight and dkBottom.
    // Each strip stops short of its neighbours: with left and top strips in a 1000 x 600 host, the
    // left one starts at y 30 and the top one at x 30, and the corner stays free.
    const QRectF places[] = {
        QRectF(0, t, KStripThickness, h.height() - t - b),
        QRectF(l, 0, h.width() - l - r, KStripThickness),
        QRectF(h.width() - KStripThickness, t, KStripThickness, h.height() - t - b),
        QRectF(l, h.height() - KStripThickness, h.width() - l - r, KStripThickness),
    };
    for (TvelDockPosition side : KStripSides)
        if (TvelDockAutoHideStrip* strip = FStrips[side]; strip && !strip->isHidden())
            strip->setGeometry(ToRect(places[side]));
}

void TvelDockManager::SyncAutoHideStrips()
{
    if (!FMainView || !FMainView->Host)
        return;
    for (TvelDockPosition side : KStripSides) {
        const int count = FLayout.AutoHideCount(side);
        if (count == 0) {
            // Hidden rather than deleted, so the strip can be reused when the side fills again.
            if (FStrips[side])
                FStrips[side]->hide();
            continue;
        }
        if (!FStrips[side])
            FStrips[side] = new TvelDockAutoHideStrip(FMainView->Host, this, side);
        std::vector<TvelDockAutoHideTab> tabs;
        tabs.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const TvelDockAutoHideItem item = FLayout.AutoHideItem(side, i);
            TvelDockPanel* panel = FindPanel(item.PanelId);
            tabs.push_back({item.PanelId, panel ? panel->Caption() : item.PanelId, item.GroupKey, QRectF()});
        }
        TvelDockAutoHideStrip* strip = FStrips[side];
        // Read before show(), which changes it. A strip that appears takes room from its
        // neighbours, so the strips are placed again; it must be shown by then, as
        // LayoutAutoHideStrips skips hidden ones.
        const bool wasHidden = strip->isHidden();
        strip->show();
        strip->SetTabs(std::move(tabs));
        strip->SetActivePanel(FFlyoutPanel);
        if (wasHidden)
            LayoutAutoHideStrips();
    }
    // The panel may have left the strips by another way than PinPanel, and its flyout must not
    // outlive its tab.
    if (!FFlyoutPanel.empty() && !FLayout.IsAutoHidden(FFlyoutPanel))
        CloseFlyout();
}

bool TvelDockManager::FocusInFlyout()
{
    QWidget* form = window();
    // For a window this is the child that has the focus or would regain it on activation, so the
    // flyout also stays open while another window is active.
    QWidget* focused = form ? form->focusWidget() : nullptr;
    for (QWidget* widget = focused; widget; widget = widget->parentWidget())
        if (widget == FFlyout)
            return true;
    return false;
}

// Drives the three timed parts: opening after a hover, the slide, and closing after the pointer
// has left. It starts the timer again only while a flyout is open or a tab is hovered.
void TvelDockManager::AutoHideTick()
{
    const uint32_t now = DockPlatform().TickCount();
    // The unsigned difference stays right when the counter wraps: from 4294967290 to 10 it is 16.
    if (!FHoverPanel.empty() && !SameDockId(FHoverPanel, FFlyoutPanel) && now - FHoverSince >= KHoverDelay)
        ShowFlyout(FHoverPanel, true);
    if (!FFlyoutPanel.empty() && FFlyout) {
        if (FFlyoutSize > FFlyoutShown) {
            // Each tick adds a fifth of the size but at least 24: 240 opens in five steps of 48,
            // and 60 in three, showing 24, 48 and 60.
            FFlyoutShown = std::min(FFlyoutSize, FFlyoutShown + std::max(24.0f, FFlyoutSize / 5));
            LayoutFlyout();
        }
        // While a panel is dragged or the grip is held, the pointer may be far away without the
        // user having left.
        bool inside = FDragging || FFlyout->IsResizing();
        if (!inside) {
            const QPointF pointer = DockPlatform().MouseScreenPos();
            TvelDockAutoHideStrip* strip = FStrips[FFlyoutSide];
            // The strip counts as inside too, so the way from the tab to the flyout does not start
            // the leave delay.
            inside = (FFlyout->isVisible() && ScreenRectOf(FFlyout).contains(pointer))
                || (strip && strip->isVisible() && ScreenRectOf(strip).contains(pointer)) || FocusInFlyout();
        }
        // The first tick outside only notes the time. One tick inside resets it, so the flyout
        // closes only after staying outside for the whole delay.
        if (inside) {
            FLeaving = false;
        } else if (!FLeaving) {
            FLeaving = true;
            FLeaveSince = now;
        } else if (now - FLeaveSince >= KLeaveDelay) {
            CloseFlyout();
        }
    }
    if (FFlyoutPanel.empty() && FHoverPanel.empty())
        FAutoHideTimer->Stop();
    else
        FAutoHideTimer->Start(KAutoHideTick);
}

}
