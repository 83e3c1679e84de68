/*
 * Runs popup menus as child widgets of a window, including cascades in which a control inside one
 * menu opens another. Each menu enters a shared list while it exists; opening or closing one
 * searches that list for menus of the same owner and uses their opener controls to tell submenus
 * from unrelated menus. A menu opened from a control also filters its window's mouse presses, so
 * that a press outside closes it. Hiding a menu drops the filter, closes its submenus and releases
 * the opener. The menu button adds room for an arrow to the ordinary button and paints it.
 */
#include "velRibbon/Menu/PopupMenu.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtCore/QChildEvent>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velRibbon {

namespace {

// Holds plain pointers, which stay valid because the constructor adds each menu and the destructor
// removes it.
std::vector<TVelRibbonPopupMenu*>& AllMenus()
{
    static std::vector<TVelRibbonPopupMenu*> menus;
    return menus;
}

// The menus of one owner, as guarded pointers: closing one may close others.
std::vector<QPointer<TVelRibbonPopupMenu>> MenusOf(const QObject* AOwner)
{
    std::vector<QPointer<TVelRibbonPopupMenu>> menus;
    for (TVelRibbonPopupMenu* menu : AllMenus())
        if (menu->MenuOwner() == AOwner)
            menus.emplace_back(menu);
    return menus;
}

}

TVelRibbonPopupMenu::TVelRibbonPopupMenu(QWidget* AOwner) : QWidget(AOwner), FOwner(AOwner)
{
    resize(200, 120);
    // An explicit hide keeps Qt from showing the menu together with its parent.
    hide();
    AllMenus().push_back(this);
}

TVelRibbonPopupMenu::~TVelRibbonPopupMenu()
{
    Unhook();
    auto& menus = AllMenus();
    menus.erase(std::remove(menus.begin(), menus.end(), this), menus.end());
}

void TVelRibbonPopupMenu::SetItemHeight(float AValue)
{
    FItemHeight = std::max(22.0f, AValue);
    UpdateLayout();
}

// The walk starts at the control itself, so a menu contains itself; null gives false.
bool TVelRibbonPopupMenu::Contains(const QWidget* AControl) const
{
    for (const QWidget* control = AControl; control; control = control->parentWidget())
        if (control == this)
            return true;
    return false;
}

// A submenu is a menu whose opener lies inside this one. Its CloseMenu calls this method in turn,
// so a cascade closes from the deepest menu up.
void TVelRibbonPopupMenu::CloseMenusOpenedFromThis()
{
    for (const QPointer<TVelRibbonPopupMenu>& menu : MenusOf(FOwner))
        if (menu && menu != this && !menu->isHidden() && Contains(menu->OpenerControl()))
            menu->CloseMenu(false);
}

// Spares the menu that holds this menu's opener and the menus opened from this one. If two buttons
// of menu A open B and C, opening C closes B but leaves A open.
void TVelRibbonPopupMenu::CloseUnrelatedMenus()
{
    for (const QPointer<TVelRibbonPopupMenu>& menu : MenusOf(FOwner))
        if (menu && menu != this && !menu->isHidden() && !menu->Contains(FOpener) && !Contains(menu->OpenerControl()))
            menu->CloseMenu(false);
}

void TVelRibbonPopupMenu::OpenAt(double ALeft, double ATop)
{
    // Without an opener no menu counts as the parent, so CloseUnrelatedMenus closes the owner's
    // other open menus.
    ReleaseOpener();
    CloseMenusOpenedFromThis();
    CloseUnrelatedMenus();
    UpdateLayout();
    move(static_cast<int>(std::lround(ALeft)), static_cast<int>(std::lround(ATop)));
    show();
    raise();
}

void TVelRibbonPopupMenu::OpenFromControl(QWidget* AOpener, double ALeft, double ATop)
{
    ReleaseOpener();
    QWidget* form = AOpener ? AOpener->window() : nullptr;
    if (form && parentWidget() != form) {
        setParent(form);  // hidden by the move
        hide();
    }
    // Set after the reparenting, since hiding an open menu runs BecameHidden, which clears the
    // opener, and before CloseUnrelatedMenus, which needs it to spare the menu the opener lies in.
    FOpener = AOpener;
    CloseMenusOpenedFromThis();
    if (FAutoClose)
        CloseUnrelatedMenus();
    // The menu may still be open and hooked to another window; its filter there has to go before
    // the new one is installed.
    Unhook();
    if (form)
        Hook(form);
    UpdateLayout();
    move(static_cast<int>(std::lround(ALeft)), static_cast<int>(std::lround(ATop)));
    show();
    raise();
    if (AOpener)
        AOpener->update();
}

void TVelRibbonPopupMenu::CloseMenu(bool ACloseParentChain)
{
    // Hiding a menu that is already hidden sends no event, so submenus and filter are also dealt
    // with here. For an open menu BecameHidden repeats both steps and finds nothing left to do.
    CloseMenusOpenedFromThis();
    Unhook();
    hide();  // releases the opener
    // A menu that was open has no opener any more here, so nothing further closes: the menus
    // a closed submenu hangs from stay open.
    if (ACloseParentChain && FOpener)
        if (auto* parentMenu = dynamic_cast<TVelRibbonPopupMenu*>(FOpener->parentWidget()))
            parentMenu->CloseMenu(true);
}

void TVelRibbonPopupMenu::Hook(QWidget* AForm)
{
    FHookedForm = AForm;
    AForm->installEventFilter(this);
}

void TVelRibbonPopupMenu::Unhook()
{
    if (FHookedForm)
        FHookedForm->removeEventFilter(this);
    FHookedForm = nullptr;
}

void TVelRibbonPopupMenu::ReleaseOpener()
{
    QPointer<QWidget> opener = FOpener;
    FOpener = nullptr;
    if (opener)
        opener->update();
}

void TVelRibbonPopupMenu::BecameHidden()
{
    Unhook();
    CloseMenusOpenedFromThis();
    ReleaseOpener();
}

bool TVelRibbonPopupMenu::event(QEvent* AEvent)
{
    // Qt sends HideToParent when the menu itself is hidden, but not when merely its window is; in
    // that case the filter and the opener stay in place.
    if (AEvent->type() == QEvent::HideToParent)
        BecameHidden();
    return QWidget::event(AEvent);
}

bool TVelRibbonPopupMenu::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    // Event filters of one window run newest first and the window's own handling comes last,
    // so hooks of a cascade chain themselves without keeping the previous handler.
    if (AWatched == FHookedForm && AEvent->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(AEvent);
        if (mouse->button() == Qt::LeftButton) {
            // The filter sits on the window, so this position and the geometry of the window's
            // child menus share one coordinate system.
            const QPoint at = mouse->position().toPoint();
            bool inside = false;
            // Any open menu of the window counts as inside, so a press within a submenu does not
            // close the menu it came from.
            for (QObject* child : FHookedForm->children())
                if (auto* menu = dynamic_cast<TVelRibbonPopupMenu*>(child); menu && !menu->isHidden() && menu->geometry().contains(at))
                    inside = true;
            if (!inside)
                CloseMenu(true);
        }
    }
    // The press is never swallowed: one that closes the menus still reaches the window.
    return false;
}

// Stacks the visible children 2 px apart and fits the height to them. With an item height of 30,
// two items start at 6 and 38 and y ends at 70, so the menu becomes 74 high, with 6 px free below
// the last item as above the first. An empty menu gets 36. The flag stops the closing resize from
// starting another pass.
void TVelRibbonPopupMenu::UpdateLayout()
{
    if (FLayingOut)
        return;
    FLayingOut = true;
    double y = 6;
    for (QObject* child : children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isHidden() || control->isWindow())
            continue;
        if (auto* button = dynamic_cast<TVelRibbonButton*>(control))
            button->SetLayout(blSmall);
        control->setGeometry(6, static_cast<int>(std::lround(y)), width() - 12, static_cast<int>(std::lround(FItemHeight)));
        y += FItemHeight + 2;
    }
    resize(width(), static_cast<int>(std::lround(std::max(36.0, y + 4))));
    FLayingOut = false;
    update();
}

void TVelRibbonPopupMenu::resizeEvent(QResizeEvent*)
{
    UpdateLayout();
}

void TVelRibbonPopupMenu::childEvent(QChildEvent* AEvent)
{
    QWidget::childEvent(AEvent);
    if (AEvent->added() || AEvent->removed())
        // The child is not fully built yet when it is added.
        QTimer::singleShot(0, this, [this] { UpdateLayout(); });
}

// The opener's window comes first; the menu's own window serves when there is no opener or no
// ribbon is found there.
TVelRibbon* TVelRibbonPopupMenu::MenuRibbon() const
{
    if (FOpener)
        if (TVelRibbon* ribbon = FirstRibbonOfWindow(FOpener))
            return ribbon;
    return FirstRibbonOfWindow(this);
}

void TVelRibbonPopupMenu::paintEvent(QPaintEvent*)
{
    const TVelRibbon* ribbon = MenuRibbon();
    TAlphaColor fill = 0xFFFFFFFF;
    TAlphaColor line = ribbon ? ribbon->BorderColor() : 0xFFB7C1CC;
    // The toolbar mode takes both colours from the compact palette. Otherwise just the fill can
    // change: a face colour with a luma below 145 replaces white, while a lighter one leaves the
    // menu white.
    if (ribbon && ribbon->EffectivePresentationMode() == rpmMacToolbar) {
        const TVelRibbonCompactPalette palette = CompactPaletteFor(ribbon->MacTheme());
        fill = palette.Background;
        line = palette.Line;
    } else if (ribbon && ColorLuma(ribbon->EffectiveFaceColor()) < 145)
        fill = ribbon->EffectiveFaceColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, width(), height()), 6, 6);
    painter.fillPath(outline, QColor::fromRgba(fill));
    QPainterPath border;
    border.addRoundedRect(QRectF(QPointF(0.5, 0.5), QPointF(width() - 0.5, height() - 0.5)), 6, 6);
    painter.strokePath(border, QPen(QColor::fromRgba(line), 1));
}

double TVelRibbonMenuButton::PreferredWidth() const
{
    const double b = TVelRibbonButton::PreferredWidth();
    if (Layout() == blSmall)
        return ShowCaption() ? std::max(42.0, b + 3) : std::max(26.0, b + 3);
    // A manual width is returned as it is, without the arrow's extra room or the minimum of 60.
    if (LargeWidthMode() == bwmManual && LargeWidth() > 0)
        return b;
    const double p = std::max(IsCompact() ? 6.0 : 8.0, LeftPadding() + RightPadding());
    const double a = LeftPadding() + RightPadding() + 10;
    // Adds only the room that p does not already cover: without padding and not compact, p is 8
    // and a is 10, so w grows by 2.
    double w = b + std::max(0.0, a - p);
    if (ShowCaption()) {
        // A caption with fixed breaks or without whitespace must fit its widest line. Other
        // captions widen the button only if they would wrap to more than two lines, and then to
        // the narrowest width that gives two.
        if (CaptionHasLineBreak(Caption()) || !CaptionHasWhitespace(Caption()))
            w = std::max(w, std::ceil(WidestCaptionLine(Caption(), 0, -1, 9) + a + 6 - 1e-6));
        else if (CountWrappedLines(Caption(), std::max(1.0, w - a), 0, -1, 9) > 2)
            w = NarrowestWidthForLines(Caption(), std::max(1.0, w - a), std::max(1.0f, WidestCaptionLine(Caption(), 0, -1, 9)), 2,
                                       0, -1, 9)
                + a + 6;
    }
    // Subtracting 1e-6 before rounding up keeps a tiny floating-point excess, such as 72.0000001,
    // from costing a whole extra pixel.
    return std::max(std::ceil(w - 1e-6), 60.0);
}

QPointF TVelRibbonMenuButton::ArrowCenter(QPainter* ACanvas) const
{
    // This lies to the right of the divider that paintEvent draws 10 px from the edge.
    if (Layout() == blSmall)
        return QPointF(width() - 6, height() * 0.5);
    if (ACanvas && ShowCaption()) {
        const QRectF glyphArea(QPointF(1, 0), QPointF(width() - 1, IsCompact() ? 41 : 44));
        const QRectF caption = CaptionRect(ACanvas, ImageIndex() >= 0 || LargeImageIndex() >= 0 || !Glyph().isEmpty(), glyphArea);
        const QFont before = ACanvas->font();
        QFont font = before;
        SetFontSizePx(font, std::max(9.0, FontSizePx(before) - 1));
        ACanvas->setFont(font);
        QPointF center(width() * 0.5, height() - 3.75);
        if (!caption.isEmpty()) {
            const std::vector<QString> lines = WrapCaptionLines(ACanvas, Caption(), caption.width());
            // Puts the arrow just behind the last line of a wrapped caption, level with the second
            // line of a vertically centred two-line block. The limits keep its centre at least 4
            // px from the right and bottom edges. A one-line caption keeps the default spot at the
            // bottom centre.
            if (lines.size() > 1) {
                const double h = std::max(1.0f, CachedTextHeight(ACanvas, QStringLiteral("Ag")));
                const double s = std::max(1.0, h * LineSpacing());
                const double t = caption.top() + std::max(0.0, (caption.height() - (h + s)) * 0.5);
                const double last = std::min<double>(CachedTextWidth(ACanvas, lines.back()), caption.width());
                center = QPointF(std::min(width() - 4.0, caption.center().x() + last * 0.5 + 5),
                                 std::min(height() - 4.0, t + h + s * 0.5 + 0.5));
            }
        }
        // The caller goes on painting with this canvas, so the font used for measuring must not
        // stay set.
        ACanvas->setFont(before);
        return center;
    }
    return QPointF(width() * 0.5, height() - 3.75);
}

void TVelRibbonMenuButton::paintEvent(QPaintEvent* AEvent)
{
    TVelRibbonButton::paintEvent(AEvent);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const TVelRibbon* ribbon = Ribbon();
    const TAlphaColor color = ribbon ? ribbon->MutedTextColor() : 0xFF546273;
    if (Layout() == blSmall) {
        // Save and restore limit the half opacity to the divider; the arrow below is drawn at full
        // strength.
        painter.save();
        painter.setOpacity(0.5);
        painter.setPen(QPen(QColor::fromRgba(color), 1));
        painter.drawLine(QPointF(width() - 10, 4), QPointF(width() - 10, height() - 4));
        painter.restore();
    }
    FillArrowTriangle(this, &painter, ArrowCenter(&painter), 7, 4, adDown, color, 1);
}

}
