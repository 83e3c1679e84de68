// How the ribbon reacts to the mouse and acts on its window: tabs, the File, help and collapse
// buttons, the window buttons, moving the window by its caption, maximising it by a double
// click, the system menu, and the resize handles along its top and side edges. The ribbon has
// no keyboard handling of its own.

#include "velRibbon/Ribbon/Ribbon.h"

#include "velRibbon/Group/Group.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace velRibbon {

namespace {

int64_t SteadyMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}

bool TVelRibbon::IsCaptionDragPoint(const QPointF& APoint) const
{
    if (!FUseAsFormCaption || APoint.y() > FCaptionHeight)
        return false;
    // The top resize strip never moves the window.
    if (FEnableFormResize && APoint.y() <= std::max(2.0, FResizeBorderThickness + 1.0))
        return false;
    if (AppButtonRect().contains(APoint))
        return false;
    if (FHelpButtonVisible && HelpButtonRect().contains(APoint))
        return false;
    if (FShowWindowButtons && WindowButtonAt(APoint) != rwbNone)
        return false;
    if (FQuickAccessBar && !FQuickAccessBar->isHidden() && (!FShowQATBelow || SingleRowActive())
        && QuickAccessBarRect().contains(APoint))
        return false;
    return true;
}

TVelRibbonWindowButton TVelRibbon::WindowButtonAt(const QPointF& APoint) const
{
    if (!FShowWindowButtons)
        return rwbNone;
    for (TVelRibbonWindowButton button : { rwbClose, rwbMaximize, rwbMinimize })
        if ((FWindowButtons & WindowButtonBit(button)) != 0 && WindowButtonRect(button).contains(APoint))
            return button;
    return rwbNone;
}

void TVelRibbon::ToggleBackstage()
{
    auto* backstage = qobject_cast<QWidget*>(FBackstage.data());
    if (backstage == nullptr)
        return;
    if (!backstage->isHidden()) {
        backstage->hide();
        backstage->setEnabled(false);
        return;
    }
    if (backstage->parentWidget() == nullptr) {
        QWidget* parent = OwnerForm() != nullptr ? OwnerForm() : parentWidget();
        if (parent != nullptr)
            backstage->setParent(parent);
    }
    backstage->setEnabled(true);
    backstage->show();
    backstage->raise();
    if (auto* client = dynamic_cast<IVelRibbonLayoutClient*>(backstage))
        client->UpdateLayout();
}

void TVelRibbon::ToggleFormMaximize()
{
    QWidget* form = OwnerForm();
    if (form == nullptr)
        return;
    ToggleFormMaximized(form);
    UpdateResizeHandles();
    update();
}

bool TVelRibbon::ActivateTabAt(const QPointF& APoint)
{
    if (SingleRowActive())
        return false;
    for (int i = 0; i < PageCount(); ++i) {
        TVelRibbonPage* page = PageByIndex(i);
        if (page->TabEnabled() && TabRect(i).contains(APoint)) {
            SetActivePageIndex(i);
            return true;
        }
    }
    return false;
}

void TVelRibbon::UpdateResizeHandles()
{
    if (FConstructing || FResizeHandles.size() != 5)
        return;
    for (TVelRibbonResizeHandle* handle : FResizeHandles)
        if (handle == nullptr)
            return;
    QWidget* form = OwnerForm();
    const bool enabled = FEnableFormResize && CanResizeBorderlessForm(form);
    const int t = static_cast<int>(std::lround(FResizeBorderThickness));
    const int w = width(), h = height();
    TVelRibbonResizeHandle* left = FResizeHandles[0];
    TVelRibbonResizeHandle* right = FResizeHandles[1];
    TVelRibbonResizeHandle* top = FResizeHandles[2];
    TVelRibbonResizeHandle* topLeft = FResizeHandles[3];
    TVelRibbonResizeHandle* topRight = FResizeHandles[4];
    left->setGeometry(0, 0, t, h);
    right->setGeometry(w - t, 0, t, h);
    top->setGeometry(0, 0, w, t);
    bool showLeft = enabled, showRight = enabled, showTop = enabled;
    QWidget* parent = parentWidget();
    if (parent != nullptr && parent != form) {
        // Inside a parent control: only the sides that lie on the window's edges.
        const double tolerance = std::max(2.0, FResizeBorderThickness * 0.5);
        showLeft = enabled && std::fabs(x()) <= tolerance;
        showRight = enabled && std::fabs(x() + w - parent->width()) <= tolerance;
        showTop = enabled && std::fabs(y()) <= tolerance;
    }
    const int c = static_cast<int>(std::lround(std::max(FResizeBorderThickness + 3.0, 10.0)));
    topLeft->setGeometry(0, 0, c, c);
    topRight->setGeometry(w - c, 0, c, c);
    left->setVisible(showLeft);
    right->setVisible(showRight);
    top->setVisible(showTop);
    topLeft->setVisible(showTop && showLeft);
    topRight->setVisible(showTop && showRight);
    for (TVelRibbonResizeHandle* handle : { left, right, top, topLeft, topRight })
        handle->raise();
}

void TVelRibbon::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    const QPointF at = AEvent->position();
    if (FMovePending) {
        if (!(AEvent->buttons() & Qt::LeftButton))
            FMovePending = false;
        else {
            FollowCaptionDrag(AEvent->globalPosition());
            return;
        }
    }
    const TVelRibbonWindowButton hotButton = FShowWindowButtons ? WindowButtonAt(at) : rwbNone;
    int hotTab = -1;
    for (int i = 0; i < PageCount(); ++i)
        if (PageByIndex(i)->TabEnabled() && TabRect(i).contains(at)) {
            hotTab = i;
            break;
        }
    if (hotTab != FHotTab || hotButton != FHotWindowButton) {
        FHotTab = hotTab;
        FHotWindowButton = hotButton;
        update();
    }
}

void TVelRibbon::leaveEvent(QEvent* AEvent)
{
    QWidget::leaveEvent(AEvent);
    if (FHotTab != -1 || FHotWindowButton != rwbNone) {
        FHotTab = -1;
        FHotWindowButton = rwbNone;
        update();
    }
}

void TVelRibbon::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    // Qt delivers the second press of a double click here instead of as a press.
    FMouseDownPoint = AEvent->position();
    if (AEvent->button() == Qt::LeftButton && IsCaptionDragPoint(FMouseDownPoint)) {
        FLastCaptionClickTime = 0;
        ToggleFormMaximize();
        return;
    }
    mousePressEvent(AEvent);
}

void TVelRibbon::mousePressEvent(QMouseEvent* AEvent)
{
    const QPointF at = AEvent->position();
    FMouseDownPoint = at;
    QWidget* form = OwnerForm();
    if (AEvent->button() == Qt::RightButton && IsCaptionDragPoint(at)) {
        if (form != nullptr)
            ShowFormSystemMenu(form, AEvent->globalPosition());
        return;
    }
    if (AEvent->button() != Qt::LeftButton)
        return;
    if (const TVelRibbonWindowButton button = WindowButtonAt(at); button != rwbNone) {
        FPressedWindowButton = button;
        FHotWindowButton = button;
        update();
        return;
    }
    if (!IsCaptionDragPoint(at) || form == nullptr)
        return;
    // The input's own time where the window system gives one: a busy program that handles
    // the two clicks late still sees them as close as the user made them.
    const int64_t now = ClickClock ? ClickClock() : AEvent->timestamp() != 0 ? static_cast<int64_t>(AEvent->timestamp()) : SteadyMilliseconds();
    const QPoint area = GetDoubleClickArea();
    if (FLastCaptionClickTime != 0 && now >= FLastCaptionClickTime && now - FLastCaptionClickTime <= GetDoubleClickInterval()
        && std::fabs(at.x() - FLastCaptionClickPoint.x()) <= std::max(2, area.x())
        && std::fabs(at.y() - FLastCaptionClickPoint.y()) <= std::max(2, area.y())) {
        ToggleFormMaximize();
        FLastCaptionClickTime = 0;
        return;
    }
    FLastCaptionClickTime = now;
    FLastCaptionClickPoint = at;
    // AD-HOC: the window follows the pointer from the ribbon's own mouse events instead of the
    // window manager's move loop. X11 window managers take the pointer for their loop
    // asynchronously: a loop started on the press swallows the second click of a double click,
    // and one started at the first motion misses what moved before it took over.
    FMovePending = CanMoveBorderlessForm(form) && !IsFormMaximized(form);
    FMoveOriginWindow = form->pos();
    FMoveOriginPointer = AEvent->globalPosition();
}

void TVelRibbon::FollowCaptionDrag(const QPointF& AScreenPos)
{
    QWidget* form = OwnerForm();
    if (form == nullptr)
        return;
    const QPointF delta = AScreenPos - FMoveOriginPointer;
    if (!FNativeMove && delta.manhattanLength() < 1)
        return;
    if (!FNativeMove) {
        // A move does not count as the first click of a double click.
        FNativeMove = true;
        FLastCaptionClickTime = 0;
    }
    form->move(FMoveOriginWindow + delta.toPoint());
}

void TVelRibbon::WindowButtonClicked(TVelRibbonWindowButton AButton)
{
    FPressedWindowButton = rwbNone;
    FLastCaptionClickTime = 0;
    QWidget* form = OwnerForm();
    QPointer<TVelRibbon> self(this);
    if (form != nullptr) {
        switch (AButton) {
        case rwbMinimize: ApplyFormWindowState(form, fwsMinimized); break;
        case rwbMaximize: ToggleFormMaximized(form); break;
        // The form's own close path, with its close query.
        case rwbClose: form->close(); break;
        case rwbNone: break;
        }
    }
    if (!self)
        return;
    UpdateResizeHandles();
    update();
}

void TVelRibbon::mouseReleaseEvent(QMouseEvent* AEvent)
{
    QWidget::mouseReleaseEvent(AEvent);
    FMovePending = false;
    if (FNativeMove) {
        FNativeMove = false;
        return;
    }
    if (AEvent->button() != Qt::LeftButton)
        return;
    const QPointF at = AEvent->position();
    if (FPressedWindowButton != rwbNone) {
        const TVelRibbonWindowButton pressed = FPressedWindowButton;
        if (WindowButtonAt(at) == pressed) {
            QPointer<TVelRibbon> self(this);
            WindowButtonClicked(pressed);
            if (!self)
                return;
        }
        FPressedWindowButton = rwbNone;
        FLastCaptionClickTime = 0;
        UpdateResizeHandles();
        update();
        return;
    }
    if (FAppButtonVisible && AppButtonRect().contains(at)) {
        QPointer<TVelRibbon> self(this);
        if (FBackstage)
            ToggleBackstage();
        if (OnAppButtonClick)
            OnAppButtonClick(this);
        if (self)
            FLastCaptionClickTime = 0;
        return;
    }
    if (FHelpButtonVisible && HelpButtonRect().contains(at)) {
        QPointer<TVelRibbon> self(this);
        if (OnHelpButtonClick)
            OnHelpButtonClick(this);
        if (self)
            FLastCaptionClickTime = 0;
        return;
    }
    if (CollapseButtonRect().contains(at)) {
        SetExpanded(!FExpanded);
        FLastCaptionClickTime = 0;
        return;
    }
    if (IsCaptionDragPoint(at))
        return; // the click time stays for the double click
    FLastCaptionClickTime = 0;
    ActivateTabAt(at);
}

}
