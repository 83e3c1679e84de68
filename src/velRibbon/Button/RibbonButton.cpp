/*
 * Holds a ribbon button's settings, resolves its picture and colours, and turns mouse input or
 * calls from code into clicks, drop-downs and menu closing. Setters that can affect the button's
 * size ask for a new layout before repainting; those for colours, badge and checked state only
 * repaint. The ribbon, container and popup menu are looked up through the parents on demand and
 * not stored, so they stay right after reparenting. Opening ends in DropDownAt, which takes an
 * opener and an anchor in the opener's coordinates, so another widget can stand in for the button.
 */
#include "velRibbon/Button/RibbonButton.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/Glyphs.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/CompactPalette.h"

#include <QtGui/QMouseEvent>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

QString HintOfCaption(const QString& ACaption)
{
    // The line-break bar becomes a space: "Paste|Special" gives the hint "Paste Special".
    QString hint = ACaption;
    hint.replace(u'|', u' ');
    return hint;
}

bool IsPopupMenu(const QWidget* AControl)
{
    const auto* container = dynamic_cast<const IVelRibbonButtonContainer*>(AControl);
    return container && container->ContainerKind() == IVelRibbonButtonContainer::ckPopupMenu;
}

TVelRibbon* RibbonOf(const QWidget* AControl, int ADepth)
{
    // ADepth counts the hops from a popup menu to its opener; the limit ends the recursion if
    // menus and openers form a ring.
    if (!AControl || ADepth > 16)
        return nullptr;
    if (TVelRibbon* ribbon = NearestRibbon(AControl))
        return ribbon;
    // From the outermost ancestor inwards: a popup menu answers with the ribbon of the control
    // that opened it; anything else with the ribbon its window holds.
    std::vector<const QWidget*> chain;
    for (const QWidget* control = AControl; control; control = control->parentWidget())
        chain.push_back(control);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
        if (IsPopupMenu(*at)) {
            const auto* menu = dynamic_cast<const IVelRibbonButtonContainer*>(*at);
            if (QWidget* opener = menu->OpenerControl())
                return RibbonOf(opener, ADepth + 1);
            // Without an opener the search ends here, even with null; ancestors further in are not
            // tried.
            return FirstRibbonOfWindow(*at);
        }
        if (TVelRibbon* ribbon = FirstRibbonOfWindow(*at))
            return ribbon;
    }
    return nullptr;
}

}

TVelRibbonButton::TVelRibbonButton(QWidget* AParent) : QWidget(AParent)
{
    resize(34, 24);
    // Without tracking, Qt sends moves only while a mouse button is held, and mouseMoveEvent could
    // not light the arrow zone on a plain hover.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
}

TVelRibbonButton::~TVelRibbonButton() = default;

void TVelRibbonButton::SetBadge(const QString& AValue)
{
    if (FBadge == AValue)
        return;
    FBadge = AValue;
    Repaint();
}

void TVelRibbonButton::SetButtonColor(TAlphaColor AValue)
{
    if (FButtonColor == AValue)
        return;
    FButtonColor = AValue;
    Repaint();
}

void TVelRibbonButton::SetCaption(const QString& AValue)
{
    if (FCaption == AValue)
        return;
    // A hint that still follows the caption (empty, or the caption as a line) follows it on.
    if (FHint.isEmpty() || FHint.compare(HintOfCaption(FCaption), Qt::CaseInsensitive) == 0)
        SetHint(HintOfCaption(AValue));
    // Must come after the hint test, which needs the old caption. With caption "Open" and hint
    // "open", a new caption "Save" makes the hint "Save"; a hint "Open a file" would stay.
    FCaption = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetHint(const QString& AValue)
{
    FHint = AValue;
    FShowHint = !FHint.isEmpty();
    setToolTip(FShowHint ? FHint : QString());
}

void TVelRibbonButton::SetChecked(bool AValue)
{
    if (FChecked == AValue)
        return;
    FChecked = AValue;
    Repaint();
}

void TVelRibbonButton::SetDropDownControl(QWidget* AValue)
{
    FDropDownControl = AValue;
}

void TVelRibbonButton::SetDropDownWidth(float AValue)
{
    // Read at the next DropDownAt, so nothing is repainted. A value of 50 is stored as 80.
    FDropDownWidth = std::max(80.0f, AValue);
}

void TVelRibbonButton::SetGlyph(const QString& AValue)
{
    if (FGlyph == AValue)
        return;
    FGlyph = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetGlyphAccentColor(TAlphaColor AValue)
{
    if (FGlyphAccentColor == AValue)
        return;
    FGlyphAccentColor = AValue;
    Repaint();
}

void TVelRibbonButton::SetGlyphColor(TAlphaColor AValue)
{
    if (FGlyphColor == AValue)
        return;
    FGlyphColor = AValue;
    Repaint();
}

void TVelRibbonButton::SetImageIndex(int AValue)
{
    if (FImageIndex == AValue)
        return;
    FImageIndex = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetImages(TVelImageList* AValue)
{
    if (FImages == AValue)
        return;
    // Held by QPointer and not owned: once the list is destroyed, ImageSource sees null and moves
    // on to the next one.
    FImages = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetLargeImageIndex(int AValue)
{
    if (FLargeImageIndex == AValue)
        return;
    FLargeImageIndex = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetLargeImages(TVelImageList* AValue)
{
    if (FLargeImages == AValue)
        return;
    FLargeImages = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetLargeWidth(float AValue)
{
    // Zero or less becomes 0 and a positive width at least 28: -5 gives 0, 10 gives 28, 60 stays.
    // Unlike ReadLargePreferredWidth, this leaves the width mode alone.
    const float value = AValue <= 0 ? 0.0f : std::max(28.0f, AValue);
    if (std::fabs(value - FLargeWidth) < 0.01f)
        return;
    FLargeWidth = value;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetLargeWidthMode(TVelRibbonButtonWidthMode AValue)
{
    if (FLargeWidthMode == AValue)
        return;
    FLargeWidthMode = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetLayout(TVelRibbonButtonLayout AValue)
{
    if (FLayout == AValue)
        return;
    FLayout = AValue;
    // The height follows the layout and is set before the relayout request, so a container that
    // reads it finds the new one.
    resize(width(), AValue == blLarge ? 84 : 24);
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::SetShowCaption(bool AValue)
{
    if (FShowCaption == AValue)
        return;
    FShowCaption = AValue;
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::ReadLargePreferredWidth(float AValue)
{
    // One number sets both mode and width: 60 gives bwmManual with 60, 20 gives bwmManual with 28,
    // and 0 gives bwmAuto with 0.
    if (AValue > 0) {
        FLargeWidthMode = bwmManual;
        FLargeWidth = std::max(28.0f, AValue);
    } else {
        FLargeWidthMode = bwmAuto;
        FLargeWidth = 0;
    }
    RequestRelayout();
    Repaint();
}

void TVelRibbonButton::RequestRelayout()
{
    // Only the direct parent counts as the container. With no parent at all, nothing happens.
    if (IVelRibbonButtonContainer* container = Container())
        container->RequestButtonLayout();
    else if (QWidget* parent = parentWidget())
        parent->update();
}

IVelRibbonButtonContainer* TVelRibbonButton::Container() const
{
    return dynamic_cast<IVelRibbonButtonContainer*>(parentWidget());
}

IVelRibbonButtonContainer* TVelRibbonButton::EnclosingPopupMenu() const
{
    // Stops at the nearest menu, so the innermost of nested menus answers. Unlike Container, it
    // looks past plain widgets in between.
    for (QWidget* parent = parentWidget(); parent; parent = parent->parentWidget())
        if (IsPopupMenu(parent))
            return dynamic_cast<IVelRibbonButtonContainer*>(parent);
    return nullptr;
}

bool TVelRibbonButton::InQuickAccessBar() const
{
    const IVelRibbonButtonContainer* container = Container();
    return container && container->ContainerKind() == IVelRibbonButtonContainer::ckQuickAccessBar;
}

TVelRibbon* TVelRibbonButton::Ribbon() const
{
    return RibbonOf(this, 0);
}

bool TVelRibbonButton::IsCompact() const
{
    const IVelRibbonButtonContainer* container = Container();
    // Concerns the group's own setting, which shrinks paddings and glyph; CompactPresentation asks
    // about the ribbon's mode instead.
    return container && container->ContainerKind() == IVelRibbonButtonContainer::ckGroup && container->ContainerCompact();
}

bool TVelRibbonButton::CompactPresentation() const
{
    const TVelRibbon* ribbon = Ribbon();
    return ribbon && ribbon->EffectivePresentationMode() == rpmMacToolbar;
}

TAlphaColor TVelRibbonButton::EffectiveGlyphColor() const
{
    // 0 stands for "not set" and hands the choice to the ribbon: the compact palette in
    // rpmMacToolbar, else its glyph colour.
    if (FGlyphColor != 0)
        return FGlyphColor;
    const TVelRibbon* ribbon = Ribbon();
    if (!ribbon)
        return 0xFF2F3B46;
    if (ribbon->EffectivePresentationMode() == rpmMacToolbar)
        return CompactPaletteFor(ribbon->MacTheme()).Text;
    return ribbon->GlyphColor();
}

// Resolves like EffectiveGlyphColor but can end in 0: without a ribbon, or outside rpmMacToolbar
// when the ribbon does not use style glyph colours.
TAlphaColor TVelRibbonButton::EffectiveAccentColor() const
{
    if (FGlyphAccentColor != 0)
        return FGlyphAccentColor;
    const TVelRibbon* ribbon = Ribbon();
    if (!ribbon)
        return 0;
    if (ribbon->EffectivePresentationMode() == rpmMacToolbar)
        return CompactPaletteFor(ribbon->MacTheme()).Accent;
    if (ribbon->UseStyleGlyphColors())
        return InQuickAccessBar() ? ribbon->QATButtonAccentColor() : ribbon->ButtonAccentColor();
    return 0;
}

// Puts the variant that suits the background first: white before colour for the black style, the
// reverse otherwise. The quick-access bar is tested before the layout and also goes white first
// when its accent is opaque white. Large buttons name the small collections after the large ones.
std::vector<std::string> TVelRibbonButton::GlyphCollections() const
{
    const TVelRibbon* ribbon = Ribbon();
    const bool dark = ribbon && ribbon->Style() == vrsStyle2026Black;
    if (InQuickAccessBar()) {
        if (dark || (ribbon && ribbon->QATButtonAccentColor() == 0xFFFFFFFF))
            return {"QuickAccessWhite", "QuickAccessColor", "RibbonIconsWhite", "RibbonIconsColor"};
        return {"QuickAccessColor", "QuickAccessWhite", "RibbonIconsColor", "RibbonIconsWhite"};
    }
    if (FLayout == blLarge) {
        if (dark)
            return {"RibbonLargeIconsWhite", "RibbonLargeIconsColor", "RibbonIconsWhite", "RibbonIconsColor"};
        return {"RibbonLargeIconsColor", "RibbonLargeIconsWhite", "RibbonIconsColor", "RibbonIconsWhite"};
    }
    if (dark)
        return {"RibbonIconsWhite", "RibbonIconsColor"};
    return {"RibbonIconsColor", "RibbonIconsWhite"};
}

// The index is chosen before the list. A large button with FLargeImageIndex -1 and FImageIndex 3
// takes 3, then tries its own large list, its own small list, and the group's large and small
// lists. The first list that exists wins, with no check that it holds picture 3.
bool TVelRibbonButton::ImageSource(TVelImageList*& AList, int& AIndex) const
{
    const bool large = FLayout == blLarge;
    const int own = large ? FLargeImageIndex : FImageIndex;
    const int index = own >= 0 ? own : (large ? FImageIndex : FLargeImageIndex);
    AList = nullptr;
    AIndex = -1;
    if (index < 0)
        return false;
    std::vector<TVelImageList*> lists{large ? FLargeImages.data() : FImages.data(), large ? FImages.data() : FLargeImages.data()};
    const IVelRibbonButtonContainer* container = Container();
    int containerIndex = index;
    if (container && container->ContainerKind() == IVelRibbonButtonContainer::ckGroup) {
        lists.push_back(large ? container->ContainerLargeImages() : container->ContainerImages());
        lists.push_back(large ? container->ContainerImages() : container->ContainerLargeImages());
    }
    for (TVelImageList* list : lists)
        if (list) {
            AList = list;
            AIndex = index;
            return true;
        }
    // Reached only when the button has no list of its own. With FImageIndex 2 and FLargeImageIndex
    // 5, the bar's list is asked for 2 even if the button is large.
    if (container && container->ContainerKind() == IVelRibbonButtonContainer::ckQuickAccessBar) {
        // The bar's lists take the small index first.
        containerIndex = FImageIndex >= 0 ? FImageIndex : FLargeImageIndex;
        for (TVelImageList* list : {container->ContainerImages(), container->ContainerLargeImages()})
            if (list) {
                AList = list;
                AIndex = containerIndex;
                return true;
            }
    }
    return false;
}

bool TVelRibbonButton::HasImage() const
{
    // Tells that a picture is set, not that one can be drawn: an index counts even where
    // ImageSource finds no list.
    return FImageIndex >= 0 || FLargeImageIndex >= 0 || !FGlyph.isEmpty();
}

double TVelRibbonButton::CaptionGap() const { return IsCompact() ? 9 : 10; }
double TVelRibbonButton::LeftPadding() const { return IsCompact() ? 3 : 4; }
double TVelRibbonButton::RightPadding() const { return IsCompact() ? 3 : 4; }
double TVelRibbonButton::BottomPadding() const { return IsCompact() ? 2 : 3; }
double TVelRibbonButton::TrailingPadding() const { return IsCompact() ? 2 : 3; }

double TVelRibbonButton::GlyphSize() const
{
    // Sizes are logical, before PixelScale. The bar comes first, so a button there gets 20
    // whatever its layout.
    if (InQuickAccessBar())
        return 20;
    if (FLayout == blLarge)
        return IsCompact() ? 34 : 36;
    if (FShowCaption)
        return IsCompact() ? 14 : 16;
    return 18;
}

double TVelRibbonButton::PixelScale() const
{
    return ControlPixelScale(this);
}

const QImage* TVelRibbonButton::GlyphBitmap(double AWidth, double AHeight) const
{
    if (FGlyph.isEmpty())
        return nullptr;
    const double scale = PixelScale();
    // Rounds up so the bitmap covers the whole area: 18 at scale 1.25 is 22.5 and gives 23. Taking
    // off 1e-9 keeps a product that rounding error left just above 20 from becoming 21.
    const int w = std::max(1, static_cast<int>(std::ceil(std::max(AWidth, 1.0) * scale - 1e-9)));
    const int h = std::max(1, static_cast<int>(std::ceil(std::max(AHeight, 1.0) * scale - 1e-9)));
    return RenderGlyphBitmap(FGlyph.toStdString(), GlyphCollections(), w, h, EffectiveAccentColor(), EffectiveGlyphColor());
}

const QImage* TVelRibbonButton::CommandBitmap(double ASize, TAlphaColor ABaseColor, TAlphaColor ACurrentColor) const
{
    const double s = std::max(1.0, ASize);
    TVelImageList* list = nullptr;
    int index = -1;
    // A list picture wins over the named glyph and ignores both colours. If the list returns null,
    // as for an index past its end, the glyph is tried next.
    if (ImageSource(list, index))
        if (const QImage* bitmap = list->Bitmap(index, static_cast<int>(std::ceil(s))))
            return bitmap;
    if (FGlyph.isEmpty())
        return nullptr;
    const int pixels = std::max(1, static_cast<int>(std::ceil(s * PixelScale() - 1e-9)));
    // A colour argument of 0 lets the button's own effective colour fill in.
    return RenderGlyphBitmap(FGlyph.toStdString(), GlyphCollections(), pixels, pixels,
                             ACurrentColor != 0 ? ACurrentColor : EffectiveAccentColor(),
                             ABaseColor != 0 ? ABaseColor : EffectiveGlyphColor());
}

bool TVelRibbonButton::DropDownOpen() const
{
    return FDropDownControl && !FDropDownControl->isHidden();
}

QRectF TVelRibbonButton::DropDownArrowPart() const
{
    // Both parts use the same rounded cut, so they meet without gap or overlap: a large button 84
    // px high is cut at 52, from 52.08.
    if (FLayout == blLarge)
        return QRectF(QPointF(0, std::nearbyint(height() * 0.62)), QPointF(width(), height()));
    return QRectF(QPointF(width() - 18, 0), QPointF(width(), height()));
}

QRectF TVelRibbonButton::DropDownMainPart() const
{
    if (FLayout == blLarge)
        return QRectF(QPointF(0, 0), QPointF(width(), std::nearbyint(height() * 0.62)));
    return QRectF(QPointF(0, 0), QPointF(width() - 18, height()));
}

bool TVelRibbonButton::IsInDropDownZone(double AX, double AY) const
{
    // Change the split here together with DropDownArrowPart and DropDownMainPart, or the hit test
    // and the rectangles part ways. A small button 100 px wide has its arrow zone from x = 82.
    if (FLayout == blLarge)
        return AY >= height() * 0.62;
    return AX >= width() - 18;
}

void TVelRibbonButton::ToggleDropDown()
{
    DropDownFrom(this);
}

void TVelRibbonButton::DropDownFrom(QWidget* AOpener)
{
    if (!AOpener)
        return;
    DropDownAt(AOpener, QRectF(0, 0, AOpener->width(), AOpener->height()));
}

void TVelRibbonButton::DropDownAt(QWidget* AOpener, const QRectF& AAnchor)
{
    QWidget* control = FDropDownControl;
    if (!control || !AOpener)
        return;
    // A second click on the arrow of an open menu closes it.
    if (IsPopupMenu(control) && !control->isHidden()) {
        // Returns before OnDropDownOpening and the placement. Controls that are not menus go on
        // and are toggled by setHidden at the end.
        dynamic_cast<IVelRibbonButtonContainer*>(control)->CloseMenu(false);
        return;
    }
    if (!AOpener->parentWidget())
        return;
    // Runs before the control's height is read, so the handler can still fill or resize it.
    if (OnDropDownOpening)
        OnDropDownOpening(this);
    QWidget* form = AOpener->window();
    if (control->parentWidget() != form) {
        // Qt hides a widget when its parent changes, so the state is read first and put back. The
        // control must be a child of the opener's window, as x and y below are in that window's
        // coordinates.
        const bool wasHidden = control->isHidden();
        control->setParent(form);
        control->setHidden(wasHidden);
    }
    const double w = std::max(80.0f, FDropDownWidth);
    const double h = std::max(24, control->height());
    const QPointF p = AOpener->mapTo(form, QPointF(AAnchor.left(), AAnchor.bottom()));
    // Keeps 4 px from the window's edges: in a window 800 wide, a control 180 wide opened at 700
    // moves to 616. If the window is too narrow, the left margin wins.
    const double x = std::max(4.0, std::min(form->width() - w - 4, p.x()));
    double y = p.y() + 2;
    // Tries below, then above, then pushes the control up from the bottom edge. In a window 600
    // high, a control 200 high under an anchor from 426 to 450 would reach 652, past 596, so it
    // goes to 426 - 200 - 2 = 224.
    if (y + h > form->height() - 4) {
        const double above = AOpener->mapTo(form, QPointF(AAnchor.left(), AAnchor.top())).y() - h - 2;
        y = above >= 4 ? above : std::max(4.0, form->height() - h - 4);
    }
    if (auto* menu = dynamic_cast<IVelRibbonButtonContainer*>(control); menu && IsPopupMenu(control)) {
        menu->OpenFromControl(AOpener, x, y);
        return;
    }
    control->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), static_cast<int>(std::lround(w)),
                         static_cast<int>(std::lround(h)));
    control->setHidden(!control->isHidden());
    if (!control->isHidden())
        control->raise();
    Repaint();
}

void TVelRibbonButton::ExecuteDefaultItem()
{
    ExecuteDefaultItemAt(this, QRectF(0, 0, width(), height()));
}

void TVelRibbonButton::ExecuteDefaultItemAt(QWidget* AOpener, const QRectF& AAnchor)
{
    QWidget* control = FDropDownControl;
    // Also taken when there is no drop-down control; DropDownAt then returns at once.
    if (!IsPopupMenu(control)) {
        DropDownAt(AOpener, AAnchor);
        return;
    }
    TVelRibbonButton* item = nullptr;
    // The first direct child button that is neither hidden nor disabled is the default. isHidden,
    // unlike isVisible, does not rule out items merely because their menu is closed.
    for (QObject* child : control->children())
        if (auto* button = dynamic_cast<TVelRibbonButton*>(child); button && !button->isHidden() && button->isEnabled()) {
            item = button;
            break;
        }
    // A default item without a handler is not skipped for the next one; the menu opens instead.
    if (!item || !item->OnClick) {
        DropDownAt(AOpener, AAnchor);
        return;
    }
    if (!control->isHidden())
        dynamic_cast<IVelRibbonButtonContainer*>(control)->CloseMenu(true);
    item->Click();
}

void TVelRibbonButton::ExecuteCommand(bool AShowDropDown)
{
    ExecuteCommandFrom(this, AShowDropDown);
}

void TVelRibbonButton::ExecuteCommandFrom(QWidget* AOpener, bool AShowDropDown)
{
    QWidget* opener = AOpener ? AOpener : this;
    ExecuteCommandAt(opener, QRectF(0, 0, opener->width(), opener->height()), AShowDropDown);
}

void TVelRibbonButton::ExecuteCommandAt(QWidget* AOpener, const QRectF& AAnchor, bool AShowDropDown)
{
    // Qt keeps mouse input from a disabled widget, but calls from code arrive here directly and
    // need this test.
    if (!isEnabled())
        return;
    // With a drop-down set, this path does not call the button's own OnClick, while
    // mouseReleaseEvent does. AShowDropDown matters only for a split button, which otherwise runs
    // its default item.
    if (FDropDownControl) {
        QWidget* opener = AOpener ? AOpener : this;
        if (!FSplitButton || AShowDropDown)
            DropDownAt(opener, AAnchor);
        else
            ExecuteDefaultItemAt(opener, AAnchor);
        return;
    }
    Click();
}

void TVelRibbonButton::Click()
{
    if (OnClick)
        OnClick(this);
}

void TVelRibbonButton::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    FMouseDown = true;
    Repaint();
}

void TVelRibbonButton::mouseMoveEvent(QMouseEvent* AEvent)
{
    // Only a split button with a drop-down has two zones, and it repaints just when the pointer
    // crosses between them.
    if (!FSplitButton || !FDropDownControl)
        return;
    const bool hot = IsInDropDownZone(AEvent->position().x(), AEvent->position().y());
    if (hot != FHotArrowZone) {
        FHotArrowZone = hot;
        Repaint();
    }
}

void TVelRibbonButton::enterEvent(QEnterEvent*)
{
    FMouseOver = true;
    Repaint();
}

void TVelRibbonButton::leaveEvent(QEvent*)
{
    FMouseOver = false;
    // Also cancels the press: a release after the leave finds wasDown false and calls no Click.
    FMouseDown = false;
    FHotArrowZone = false;
    Repaint();
}

void TVelRibbonButton::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const bool wasDown = FMouseDown;
    FMouseDown = false;
    Repaint();
    const QPointF at = AEvent->position();
    // The OnClick handler may delete this button. The QPointer then turns null, and no member may
    // be touched after that.
    QPointer<TVelRibbonButton> self(this);
    // The framework's click comes first, for a press and release inside the button.
    if (wasDown && rect().contains(at.toPoint()))
        Click();
    if (!self)
        return;
    // A button without a drop-down closes its menu after the command has run. Derived buttons can
    // override ClosesMenuOnClick to keep the menu open.
    if (!FDropDownControl) {
        if (IVelRibbonButtonContainer* menu = EnclosingPopupMenu(); menu && menu->CloseOnExecute() && ClosesMenuOnClick())
            menu->CloseMenu(true);
        return;
    }
    // Both calls are virtual, so a derived button's overrides also serve mouse clicks.
    if (!FSplitButton || IsInDropDownZone(at.x(), at.y()))
        ToggleDropDown();
    else
        ExecuteDefaultItem();
}

}
