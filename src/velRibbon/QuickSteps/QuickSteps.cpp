/*
 * Keeps a list of quick steps, paints the first few as a grid of three rows in a ribbon group, and
 * opens a menu of all of them from an arrow at the right. A changed step notifies its collection,
 * which calls OnUpdate at once or holds the call back until the outermost EndUpdate. The group
 * answers by deleting both its menus and having its page laid out again, and BuildMenus creates
 * the menus anew at the next opening. Painting, hit testing and the preferred width rest on the
 * same column widths, so these must change together.
 */
#include "velRibbon/QuickSteps/QuickSteps.h"

#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/Glyphs.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Ribbon/Ribbon.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

// Also the width of a column without any items, so an empty group still has room for one.
constexpr double MinItemWidth = 38;
constexpr double ColumnGap = 4;
constexpr double ArrowWidth = 20;

// The three template captions of the "new quick step" submenu.
const QString& TemplateCaption(int AIndex)
{
    // Only indices 0 to 2 are valid, and the loops over the template menu rely on there being
    // three.
    static const QString captions[3] = {QStringLiteral("Benutzerdefiniert"), QStringLiteral("Mit Verschieben"),
                                        QStringLiteral("Mit Antworten und Loschen")};
    return captions[AIndex];
}

// What a button of that kind, in small layout with that caption and glyph, asks for.
double MeasuredMenuWidth(const QString& ACaption, const QString& AGlyph, bool AMenuButton)
{
    // A button that is never shown does the measuring, so padding, gap and arrow of the real class
    // are included and the menus need not exist yet. It is destroyed on return.
    std::unique_ptr<TVelRibbonButton> button =
        AMenuButton ? std::make_unique<TVelRibbonMenuButton>() : std::make_unique<TVelRibbonButton>();
    button->SetLayout(blSmall);
    button->SetCaption(ACaption);
    button->SetGlyph(AGlyph);
    return button->PreferredWidth();
}

void FillRounded(QPainter& APainter, const QRectF& ARect, double ARadius, TAlphaColor AColor)
{
    QPainterPath path;
    path.addRoundedRect(ARect, ARadius, ARadius);
    APainter.fillPath(path, QColor::fromRgba(AColor));
}

}

// --- quick-step items.

TVelRibbonQuickStepItem::TVelRibbonQuickStepItem(const TVelRibbonQuickStepItem& AOther)
    : FCaption(AOther.FCaption), FDescription(AOther.FDescription), FGlyph(AOther.FGlyph), FPrimaryAction(AOther.FPrimaryAction),
      FSecondaryAction(AOther.FSecondaryAction), FShortcutText(AOther.FShortcutText), FQuickInfo(AOther.FQuickInfo)
{
}

TVelRibbonQuickStepItem& TVelRibbonQuickStepItem::operator=(const TVelRibbonQuickStepItem& AOther)
{
    // The target keeps its own FCollection. Only the texts are taken over, and that collection is
    // told.
    Assign(AOther);
    return *this;
}

void TVelRibbonQuickStepItem::Assign(const TVelRibbonQuickStepItem& ASource)
{
    if (&ASource == this)
        return;
    FCaption = ASource.FCaption;
    FDescription = ASource.FDescription;
    FGlyph = ASource.FGlyph;
    FPrimaryAction = ASource.FPrimaryAction;
    FSecondaryAction = ASource.FSecondaryAction;
    FShortcutText = ASource.FShortcutText;
    FQuickInfo = ASource.FQuickInfo;
    // The fields are set directly rather than through the setters, so seven changes cause one
    // notification.
    Changed();
}

void TVelRibbonQuickStepItem::Changed()
{
    // A step outside a collection, such as a fresh copy, has nobody to tell.
    if (FCollection)
        FCollection->Update();
}

// Each setter stores and signals, whatever the old value was.
#define VEL_QUICK_STEP_SETTER(Name)                                                                                              \
    void TVelRibbonQuickStepItem::Set##Name(const QString& AValue)                                                               \
    {                                                                                                                            \
        F##Name = AValue;                                                                                                        \
        Changed();                                                                                                               \
    }
VEL_QUICK_STEP_SETTER(Caption)
VEL_QUICK_STEP_SETTER(Description)
VEL_QUICK_STEP_SETTER(Glyph)
VEL_QUICK_STEP_SETTER(PrimaryAction)
VEL_QUICK_STEP_SETTER(SecondaryAction)
VEL_QUICK_STEP_SETTER(ShortcutText)
VEL_QUICK_STEP_SETTER(QuickInfo)
#undef VEL_QUICK_STEP_SETTER

TVelRibbonQuickStepItem& TVelRibbonQuickStepItems::Add()
{
    // Each step is allocated on its own, so a reference returned from here stays valid when the
    // vector grows. It ends with Delete, Clear or Assign.
    FItems.push_back(std::make_unique<TVelRibbonQuickStepItem>());
    // The link to the collection is set before Update, so later changes to the step are reported
    // as well.
    FItems.back()->FCollection = this;
    Update();
    return *FItems.back();
}

TVelRibbonQuickStepItem& TVelRibbonQuickStepItems::Add(const QString& ACaption, const QString& AGlyph, const QString& ADescription)
{
    // Adding the step and setting its three texts would notify four times. Inside this bracket
    // that becomes one call, or none yet if the caller has a bracket of its own open.
    BeginUpdate();
    TVelRibbonQuickStepItem& item = Add();
    item.SetCaption(ACaption);
    item.SetGlyph(AGlyph);
    item.SetDescription(ADescription);
    EndUpdate();
    return item;
}

void TVelRibbonQuickStepItems::Delete(int AIndex)
{
    // AIndex is not checked here and must name an existing step.
    FItems.erase(FItems.begin() + AIndex);
    Update();
}

void TVelRibbonQuickStepItems::Clear()
{
    FItems.clear();
    Update();
}

void TVelRibbonQuickStepItems::Assign(const TVelRibbonQuickStepItems& ASource)
{
    if (&ASource == this)
        return;
    std::vector<std::unique_ptr<TVelRibbonQuickStepItem>> copies;
    for (const auto& item : ASource.FItems) {
        // The copy constructor leaves out the collection, so each copy is attached to this list by
        // hand. The source keeps its steps, while references to the old steps of this list become
        // invalid with the move below.
        copies.push_back(std::make_unique<TVelRibbonQuickStepItem>(*item));
        copies.back()->FCollection = this;
    }
    FItems = std::move(copies);
    Update();
}

void TVelRibbonQuickStepItems::EndUpdate()
{
    // The count allows nesting: with two brackets open, the first call only lowers it to 1 and the
    // second one notifies, and only if something changed in between. A call without an open
    // bracket does nothing. The pending flag is cleared before the callback, so changes made
    // inside it are recorded afresh.
    if (FUpdateDepth > 0 && --FUpdateDepth == 0 && FUpdatePending) {
        FUpdatePending = false;
        if (OnUpdate)
            OnUpdate();
    }
}

void TVelRibbonQuickStepItems::Update()
{
    if (FUpdateDepth > 0) {
        // However many changes follow, the flag stands for one later call.
        FUpdatePending = true;
        return;
    }
    if (OnUpdate)
        OnUpdate();
}

// --- the group.

TVelRibbonQuickStepsGroup::TVelRibbonQuickStepsGroup(QWidget* AParent)
    : TVelRibbonGroup(AParent), FNewQuickStepCaption(QStringLiteral("Neuer QuickStep")),
      FManageQuickStepsCaption(QStringLiteral("QuickSteps verwalten..."))
{
    // Hover highlighting needs move events without a pressed button.
    setMouseTracking(true);
    SetOptionButtonVisible(true);
    // The list is a member of the group, so the captured pointer is valid as long as the list can
    // call it.
    FQuickSteps.OnUpdate = [this] { QuickStepsChanged(); };
    resize(static_cast<int>(PreferredWidth()), height());
}

TVelRibbonQuickStepsGroup::~TVelRibbonQuickStepsGroup()
{
    // The menus live in the window once they have been opened, not under the group.
    delete FTemplateMenu.data();
    // The pointers are QPointers: if the window has already destroyed a menu, they are null and
    // deleting does nothing.
    delete FMainMenu.data();
}

void TVelRibbonQuickStepsGroup::SetNewQuickStepCaption(const QString& AValue)
{
    // An unchanged caption keeps the menus, which would otherwise be deleted and built again.
    if (FNewQuickStepCaption == AValue)
        return;
    FNewQuickStepCaption = AValue;
    QuickStepsChanged();
}

void TVelRibbonQuickStepsGroup::SetManageQuickStepsCaption(const QString& AValue)
{
    if (FManageQuickStepsCaption == AValue)
        return;
    FManageQuickStepsCaption = AValue;
    QuickStepsChanged();
}

void TVelRibbonQuickStepsGroup::SetPopupWidth(float AValue)
{
    // Zero or less means no requested width, and anything else is at least 140: -5 becomes 0 and
    // 100 becomes 140.
    const float value = AValue <= 0 ? 0.0f : std::max(140.0f, AValue);
    if (std::fabs(value - FPopupWidth) < 0.01f)
        return;
    FPopupWidth = value;
    QuickStepsChanged();
}

void TVelRibbonQuickStepsGroup::QuickStepsChanged()
{
    // The entries hold copies of captions and glyphs, so the menus are thrown away instead of
    // being adjusted. Their QPointers become null, which is how BuildMenus knows to create them
    // again.
    delete FTemplateMenu.data();
    delete FMainMenu.data();
    update();
    // New captions can change PreferredWidth, and a page has to lay itself out again for that. Any
    // other parent is only repainted.
    if (auto* page = dynamic_cast<TVelRibbonPage*>(parentWidget()))
        page->UpdateLayout();
    else if (parentWidget())
        parentWidget()->update();
}

void TVelRibbonQuickStepsGroup::UpdateLayout()
{
    // The quick steps are painted and are not child controls, so there is nothing to move for
    // them.
    update();
}

int TVelRibbonQuickStepsGroup::VisibleCount() const
{
    return std::min(FQuickSteps.Count(), MaxVisibleItems);
}

double TVelRibbonQuickStepsGroup::ItemWidth(int AIndex) const
{
    const TVelRibbonQuickStepItem& item = FQuickSteps.Items(AIndex);
    // The caption gets 8 extra, and a glyph takes 18, its 16 plus a gap of 2, which paintEvent
    // uses as well. A caption of 40.2 with a glyph gives 66.2, rounded up to 67.
    const double width = std::ceil(MeasureCaptionWidth(item.Caption(), 0, 0, 0, 0) + 8 + (item.Glyph().isEmpty() ? 0 : 18));
    return std::max(MinItemWidth, width);
}

double TVelRibbonQuickStepsGroup::ColumnWidth(int AColumn) const
{
    double width = MinItemWidth;
    // Column 1 covers items 3 to 5, but with four visible items only item 3 counts.
    for (int i = AColumn * 3; i < std::min(VisibleCount(), AColumn * 3 + 3); ++i)
        width = std::max(width, ItemWidth(i));
    return width;
}

QRectF TVelRibbonQuickStepsGroup::ItemRect(int AIndex) const
{
    const QRectF r = ContentRect();
    // Items run down a column first: index 4 is the second row of the second column. The left edge
    // below only knows a column after the first one, so the layout holds for indices 0 to 5.
    const int column = AIndex / 3;
    const int row = AIndex % 3;
    const double left = column == 0 ? r.left() : r.left() + ColumnWidth(0) + ColumnGap;
    // Keeps 6 of the height free below the rows. A content height of 66 gives three rows of 20.
    const double rowHeight = (r.height() - 6) / 3;
    return QRectF(QPointF(left, r.top() + row * rowHeight), QPointF(left + ColumnWidth(column), r.top() + (row + 1) * rowHeight));
}

QRectF TVelRibbonQuickStepsGroup::ArrowRect() const
{
    const QRectF r = ContentRect();
    return QRectF(QPointF(r.right() - ArrowWidth, r.top() + 2), QPointF(r.right(), r.bottom() - 2));
}

double TVelRibbonQuickStepsGroup::PreferredWidth() const
{
    // With columns of 60 and 50 in the normal layout this is 60 + 4 + 50 + 8 + 4 + 20 = 146, and
    // 143 when compact.
    double width = ColumnWidth(0);
    if (VisibleCount() > 3)
        width += ColumnGap + ColumnWidth(1);
    return std::ceil(width + (Compact() ? 5 : 8) + 4 + ArrowWidth);
}

QString TVelRibbonQuickStepsGroup::CompactCommandCaption() const
{
    return Caption().isEmpty() ? QStringLiteral("Quick Steps") : Caption();
}

void TVelRibbonQuickStepsGroup::ExecuteCompactCommand(QObject* AOpener)
{
    // An opener that is not a widget has no position to open at, so the command is ignored.
    auto* opener = qobject_cast<QWidget*>(AOpener);
    if (!opener)
        return;
    BuildMenus();
    // BuildMenus creates nothing while the group has no parent.
    if (!FMainMenu)
        return;
    // The menu is placed in the opener's window, so the point 2 below the opener's lower left
    // corner is given in window coordinates.
    const QPointF at = opener->mapTo(opener->window(), QPointF(0, opener->height() + 2));
    FMainMenu->OpenFromControl(opener, at.x(), at.y());
}

double TVelRibbonQuickStepsGroup::MainMenuWidth() const
{
    double widest = std::max(MeasuredMenuWidth(FNewQuickStepCaption, {}, true), MeasuredMenuWidth(FManageQuickStepsCaption, {}, false));
    // Covers every step and not only the visible ones, because the menu lists them all.
    for (int i = 0; i < FQuickSteps.Count(); ++i)
        widest = std::max(widest, MeasuredMenuWidth(FQuickSteps.Items(i).Caption(), FQuickSteps.Items(i).Glyph(), false));
    // The entries get 12 more than the widest needs, and the menu is at least 140 wide.
    // FPopupWidth can only widen it: a widest entry of 150 gives 162, or 200 if 200 was requested.
    double width = std::max(widest + 12, 140.0);
    if (FPopupWidth > 0)
        width = std::max(width, static_cast<double>(FPopupWidth));
    return std::ceil(width);
}

double TVelRibbonQuickStepsGroup::TemplateMenuWidth() const
{
    double widest = 0;
    for (int i = 0; i < 3; ++i)
        widest = std::max(widest, MeasuredMenuWidth(TemplateCaption(i), {}, false));
    double width = std::max(widest + 12, 120.0);
    // The submenu follows the requested width but may stay 8 narrower: a request of 200 asks for
    // at least 192 here.
    if (FPopupWidth > 0)
        width = std::max(width, static_cast<double>(FPopupWidth) - 8);
    return std::ceil(width);
}

// Creates whichever menu does not exist and brings parents and widths up to date for both, so it
// can be called before each opening. A visible menu keeps its parent, because setParent hides a
// widget.
void TVelRibbonQuickStepsGroup::BuildMenus()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const double mainWidth = MainMenuWidth();
    const double templateWidth = TemplateMenuWidth();
    // The submenu comes first, since the main menu's entry for a new quick step is linked to it
    // below.
    if (!FTemplateMenu) {
        FTemplateMenu = new TVelRibbonPopupMenu(parent);
        for (int i = 0; i < 3; ++i) {
            auto* entry = new TVelRibbonButton(FTemplateMenu);
            entry->SetCaption(TemplateCaption(i));
            entry->show();
        }
    }
    if (!FMainMenu) {
        FMainMenu = new TVelRibbonPopupMenu(parent);
        for (int i = 0; i < FQuickSteps.Count(); ++i) {
            auto* entry = new TVelRibbonButton(FMainMenu);
            entry->SetCaption(FQuickSteps.Items(i).Caption());
            entry->SetGlyph(FQuickSteps.Items(i).Glyph());
            // Records on the entry which step it stands for, as an index into the whole list. The
            // menu is rebuilt after each change of the list, so the index keeps matching.
            entry->setProperty("QuickStepIndex", i);
            entry->show();
        }
        auto* create = new TVelRibbonMenuButton(FMainMenu);
        create->SetCaption(FNewQuickStepCaption);
        create->SetDropDownControl(FTemplateMenu);
        create->show();
        auto* manage = new TVelRibbonButton(FMainMenu);
        manage->SetCaption(FManageQuickStepsCaption);
        // The handler captures the group, whose destructor deletes this menu along with its
        // entries.
        manage->OnClick = [this](TVelRibbonButton*) { ManageClicked(); };
        manage->show();
    }
    // Both menus go back to the group's parent's side and take the current widths every time.
    for (TVelRibbonPopupMenu* menu : {FMainMenu.data(), FTemplateMenu.data()})
        if (!menu->isVisible() && menu->parentWidget() != parent)
            menu->setParent(parent);
    // Only the widths are set here and the current heights are kept.
    FMainMenu->resize(static_cast<int>(mainWidth), FMainMenu->height());
    FTemplateMenu->resize(static_cast<int>(templateWidth), FTemplateMenu->height());
    // The entry that opens the submenu must be given the same width as the submenu itself. The
    // cast picks it out, as the other entries are plain ribbon buttons.
    for (QObject* child : FMainMenu->children())
        if (auto* button = dynamic_cast<TVelRibbonMenuButton*>(child))
            button->SetDropDownWidth(static_cast<float>(templateWidth));
}

void TVelRibbonQuickStepsGroup::CloseMenus()
{
    // Either menu may be missing, for instance before the first opening or after a change of the
    // list.
    if (FTemplateMenu)
        FTemplateMenu->CloseMenu(false);
    if (FMainMenu)
        FMainMenu->CloseMenu(false);
}

void TVelRibbonQuickStepsGroup::ManageClicked()
{
    // The menus are closed before the options dialog runs, because a modal dialog returns only
    // once it has been closed and they would stay open behind it until then.
    CloseMenus();
    if (OptionsDialog())
        OptionsDialog()->Execute(this);
}

int TVelRibbonQuickStepsGroup::ItemAt(const QPointF& APoint) const
{
    for (int i = 0; i < VisibleCount(); ++i)
        if (ItemRect(i).contains(APoint))
            return i;
    return -1;
}

void TVelRibbonQuickStepsGroup::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const bool arrow = ArrowRect().contains(AEvent->position());
    // The arrow takes precedence over a step beneath it, so at most one of the two is marked as
    // pressed.
    const int item = arrow ? -1 : ItemAt(AEvent->position());
    if (arrow != FArrowPressed || item != FPressedIndex) {
        FArrowPressed = arrow;
        FPressedIndex = item;
        update();
    }
}

void TVelRibbonQuickStepsGroup::mouseMoveEvent(QMouseEvent* AEvent)
{
    const bool arrow = ArrowRect().contains(AEvent->position());
    const int item = arrow ? -1 : ItemAt(AEvent->position());
    // Moves within the same part change nothing and cause no repaint.
    if (arrow != FArrowHot || item != FHoverIndex) {
        FArrowHot = arrow;
        FHoverIndex = item;
        update();
    }
}

void TVelRibbonQuickStepsGroup::leaveEvent(QEvent* AEvent)
{
    TVelRibbonGroup::leaveEvent(AEvent);
    // Leaving also drops the pressed marks, so none remains painted if the release happens
    // elsewhere.
    FArrowHot = FArrowPressed = false;
    FHoverIndex = FPressedIndex = -1;
    update();
}

void TVelRibbonQuickStepsGroup::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return TVelRibbonGroup::mouseReleaseEvent(AEvent);
    // The pressed marks go on each left release, before it is known where it took place.
    FArrowPressed = false;
    FPressedIndex = -1;
    update();
    const QRectF arrow = ArrowRect();
    // Only a release on the arrow opens the menu. Others are left to the base group.
    if (!arrow.contains(AEvent->position()))
        return TVelRibbonGroup::mouseReleaseEvent(AEvent);
    BuildMenus();
    if (FMainMenu && parentWidget()) {
        // Opens 4 to the left of the arrow and 1 below it, converted to the window in which the
        // menu is placed.
        const QPointF at = mapTo(window(), QPointF(arrow.left() - 4, arrow.bottom() + 1));
        FMainMenu->OpenFromControl(this, at.x(), at.y());
    }
}

void TVelRibbonQuickStepsGroup::paintEvent(QPaintEvent* AEvent)
{
    // The base group paints first, so the steps and the arrow lie on top of it.
    TVelRibbonGroup::paintEvent(AEvent);
    const TVelRibbon* ribbon = NearestRibbon(this);
    // Without a ribbon, pressed and hot are translucent black, which darkens whatever the base
    // group painted.
    const TAlphaColor pressedColor = ribbon ? ribbon->ButtonPressedColor() : 0x24000000;
    const TAlphaColor hotColor = ribbon ? ribbon->ButtonHotColor() : 0x14000000;
    const TAlphaColor borderColor = ribbon ? ribbon->BorderColor() : 0xFFB7C1CC;
    const TAlphaColor textColor = ribbon ? ribbon->TextColor() : 0xFF1F2933;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF arrow = ArrowRect();
    if (FArrowPressed)
        FillRounded(painter, arrow, 2, pressedColor);
    else if (FArrowHot)
        FillRounded(painter, arrow, 2, hotColor);
    painter.setPen(QPen(QColor::fromRgba(borderColor), 1));
    painter.drawLine(QPointF(arrow.left(), arrow.top()), QPointF(arrow.left(), arrow.bottom()));
    FillArrowTriangle(this, &painter, QPointF(arrow.left() + 9, arrow.center().y()), 6, 4, adDown, textColor, 1);

    const QFont before = painter.font();
    QFont font = before;
    // One pixel smaller than the control's font but not below 8: 12 becomes 11, and 8 stays 8.
    SetFontSizePx(font, std::max(8.0, FontSizePx(before) - 1));
    painter.setFont(font);
    // The black style names the white icon set first, and the other styles name the coloured one
    // first.
    const bool black = ribbon && ribbon->Style() == vrsStyle2026Black;
    const std::vector<std::string> sets =
        black ? std::vector<std::string> {"RibbonIconsWhite", "RibbonIconsColor"} : std::vector<std::string> {"RibbonIconsColor", "RibbonIconsWhite"};
    const TAlphaColor glyphColor = ribbon && ribbon->UseStyleGlyphColors() ? ribbon->ButtonAccentColor() : 0;
    // Without a ribbon the glyphs keep their own accent.
    const TAlphaColor accentColor = ribbon ? ribbon->GlyphColor() : 0;
    const double scale = ControlPixelScale(this);
    const int glyphPixels = ScaledPixelSize(this, 16);
    for (int i = 0; i < VisibleCount(); ++i) {
        const TVelRibbonQuickStepItem& item = FQuickSteps.Items(i);
        const QRectF r = ItemRect(i);
        // Leaves 1 free above and below, so the highlights of neighbouring rows do not touch.
        const QRectF fill(QPointF(r.left(), r.top() + 1), QPointF(r.right(), r.bottom() - 1));
        if (i == FPressedIndex)
            FillRounded(painter, fill, 2, pressedColor);
        else if (i == FHoverIndex)
            FillRounded(painter, fill, 2, hotColor);
        double captionLeft = r.left();
        if (!item.Glyph().isEmpty()) {
            const std::string name = item.Glyph().toStdString();
            // When no bitmap is returned, nothing is drawn but the caption still moves by 18,
            // since ItemWidth reserves that space for any glyph name.
            if (const QImage* bitmap = RenderGlyphBitmap(name, sets, glyphPixels, glyphPixels, accentColor, glyphColor)) {
                const QRectF area(QPointF(r.left(), r.top() + 3), QPointF(r.left() + 16, r.bottom() - 3));
                // The target is aligned to device pixels so that the icon is not blurred at
                // fractional scales.
                const QRectF target = SnapRectToPixels(FitGlyphRect(area, QRectF(bitmap->rect()), 0, 0), scale);
                painter.drawImage(target, *bitmap);
            }
            captionLeft += 18;
        }
        painter.setPen(QColor::fromRgba(textColor));
        DrawCachedText(&painter, QRectF(QPointF(captionLeft, r.top()), r.bottomRight()), item.Caption(), false, 1, ftNone, taLeading,
                       taCenter);
    }
    painter.setFont(before);
}

}
