/*
 * Sizes, fills and paints the row of icon-only buttons, and keeps the little state of a menu-bar
 * adapter that stays detached. Image changes, resizes and added or removed children all end in
 * UpdateLayout, which takes its width from PreferredWidth and then places the buttons from left to
 * right. The nearest ribbon decides the vertical position and the look; without one, fixed colours
 * are used.
 */
#include "velRibbon/Group/QuickAccessBar.h"

#include "velRibbon/Ribbon/Ribbon.h"

#include <QtCore/QChildEvent>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRibbon {

TVelRibbonQuickAccessBar::TVelRibbonQuickAccessBar(QWidget* AParent) : QWidget(AParent)
{
    resize(90, 28);
}

void TVelRibbonQuickAccessBar::SetImages(TVelImageList* AValue)
{
    if (FImages == AValue)
        return;
    FImages = AValue;
    UpdateLayout();
}

void TVelRibbonQuickAccessBar::SetLargeImages(TVelImageList* AValue)
{
    if (FLargeImages == AValue)
        return;
    FLargeImages = AValue;
    UpdateLayout();
}

bool TVelRibbonQuickAccessBar::InTitleBar() const
{
    const TVelRibbon* ribbon = NearestRibbon(this);
    return ribbon && !ribbon->ShowQATBelow();
}

// Adds 3 px at both ends to 28 px per child that is not hidden: three give 6 + 84 = 90, while none
// or one (34) is raised to 42. isHidden() looks at the child's own state, so children count even
// while the bar itself is not shown.
double TVelRibbonQuickAccessBar::PreferredWidth() const
{
    int visible = 0;
    for (QObject* child : children())
        if (auto* control = qobject_cast<QWidget*>(child); control && !control->isHidden() && !control->isWindow())
            ++visible;
    return std::max(42, 6 + 28 * visible);
}

void TVelRibbonQuickAccessBar::UpdateLayout()
{
    if (FLayingOut)
        return;
    // The resize below can call resizeEvent, and so this method, before it returns; the flag ends
    // that inner call at once.
    FLayingOut = true;
    resize(static_cast<int>(PreferredWidth()), height());
    // Centres the 24 px buttons in the title bar: a height of 40 gives y = 8, and a bar lower than
    // 24 px gives 0 instead of a negative offset.
    const int y = InTitleBar() ? std::max(0, static_cast<int>(std::lround((height() - 24) * 0.5))) : 2;
    int x = 3;
    for (QObject* child : children()) {
        auto* button = dynamic_cast<TVelRibbonButton*>(child);
        if (!button || button->isHidden())
            continue;
        if (!button->Images() && FImages)
            button->SetImages(FImages);
        button->SetLayout(blSmall);
        button->SetShowCaption(false);
        button->setGeometry(x, y, 24, 24);
        x += 28;
    }
    FLayingOut = false;
    update();
}

void TVelRibbonQuickAccessBar::resizeEvent(QResizeEvent*)
{
    UpdateLayout();
}

void TVelRibbonQuickAccessBar::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    if (AEvent->added() || AEvent->removed())
        // A child being added is not fully built yet.
        QTimer::singleShot(0, this, [this] { UpdateLayout(); });
}

void TVelRibbonQuickAccessBar::paintEvent(QPaintEvent*)
{
    const TVelRibbon* ribbon = NearestRibbon(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(0, 0, width(), height());
    QPainterPath rounded;
    rounded.addRoundedRect(whole.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // InTitleBar is true only if NearestRibbon finds a ribbon, so this branch can use the pointer
    // without a check.
    if (InTitleBar()) {
        painter.fillRect(whole, QColor::fromRgba(ribbon->QATColor()));
        if (ribbon->QATColor() != ribbon->HeaderColor())
            painter.strokePath(rounded, QPen(QColor::fromRgba(ribbon->QATBorderColor()), 1));
        return;
    }
    QPainterPath fill;
    fill.addRoundedRect(whole, 4, 4);
    painter.fillPath(fill, QColor::fromRgba(ribbon ? ribbon->QATColor() : 0xFFF4F8FC));
    painter.strokePath(rounded, QPen(QColor::fromRgba(ribbon ? ribbon->QATBorderColor() : 0xFFB7C1CC), 1));
}

TVelRibbonMacMenu::~TVelRibbonMacMenu()
{
    Detach();
}

void TVelRibbonMacMenu::SetBackstage(QObject* AValue)
{
    if (FBackstage == AValue)
        return;
    FBackstage = AValue;
    FSignature.clear();
}

void TVelRibbonMacMenu::SetTheme(TVelRibbonMacTheme AValue)
{
    if (FTheme == AValue)
        return;
    FTheme = AValue;
    FSignature.clear();
    if (FActive)
        Refresh();
}

void TVelRibbonMacMenu::Refresh()
{
    // No native application menu bar exists to attach to: the adapter stays detached.
    Detach();
}

void TVelRibbonMacMenu::Detach()
{
    FSignature.clear();
}

}
