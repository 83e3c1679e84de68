/*
 * Draws and runs the module switcher, whose state is the active module, the palette colours and
 * which buttons are visible. LayoutButtons decides the visibility from the width, and the overflow
 * items and button marks are then derived from it. A click on a button or an overflow item goes
 * through SetActiveModule, which repaints the marks, and then raises OnModuleSelected. Hovering
 * changes only a fill, which UpdateButtonStates restores from the state.
 */
#include "UI/Modules/ModuleNavigationFrame.h"

#include "velRibbon/Glyphs/MenuGlyphs.h"
#include "velRibbon/Glyphs/SvgImage.h"

#include <QtGui/QAction>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace Velmora::UI {

namespace {

// The index in these five tables is the TVelmoraModule value, which is also the index of FButtons
// and FOverflowItems. Reordering one table alone would give a button the wrong glyph, name or
// hint.
constexpr const char* ModuleGlyphs[5] = { "mail", "calendar", "people", "clipboard_task", "note" };
constexpr const char* ButtonNames[5] = { "MailButton", "CalendarButton", "ContactsButton", "TasksButton", "NotesButton" };
constexpr const char* ItemNames[5]
    = { "OverflowMailItem", "OverflowCalendarItem", "OverflowContactsItem", "OverflowTasksItem", "OverflowNotesItem" };
constexpr const char* HintKeys[5]
    = { "ui.2fae6fb30b0d0077", "ui.36f1504f51182fee", "ui.cf996a8dbe3635ce", "ui.1351ad2fb58aee4b", "ui.7800bd538c3766af" };
constexpr const char* HintFallbacks[5] = { "E-Mail", "Kalender", "Personen", "Aufgaben", "Notizen" };

}

TVelModuleNavigationButton::TVelModuleNavigationButton(const char* AGlyph, QWidget* AParent)
    : QAbstractButton(AParent)
    , FGlyph(new velRibbon::TVelSvgImage(this))
{
    FGlyph->SetGlyph(AGlyph);
    // The glyph covers the middle of the button; without this, clicks on it would land on the
    // glyph widget instead of the button.
    FGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    FGlyph->resize(20, 20);
    // Reachable with the Tab key, while a mouse click does not take the focus from where it was.
    setFocusPolicy(Qt::TabFocus);
}

void TVelModuleNavigationButton::SetFill(uint32_t AColor)
{
    FFill = AColor;
    update();
}

// FPressed has no effect on the painting; the marked look comes from the colour given to SetFill.
void TVelModuleNavigationButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(FFill));
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DotLine));
        // The half pixel puts the one-pixel pen on pixel centres: a 46 × 37 button gets a frame
        // from 1.5 to 44.5 across and 1.5 to 35.5 down.
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
}

void TVelModuleNavigationButton::enterEvent(QEnterEvent* AEvent)
{
    QAbstractButton::enterEvent(AEvent);
    if (OnEnter)
        OnEnter();
}

void TVelModuleNavigationButton::leaveEvent(QEvent* AEvent)
{
    QAbstractButton::leaveEvent(AEvent);
    if (OnLeave)
        OnLeave();
}

TVelModuleNavigationFrame::TVelModuleNavigationFrame(QWidget* AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("ModuleNavigation"));
    SetDesignClassName(this, "TVelModuleNavigationFrame");
    MarkAsFrame(this);
    // Qt delivers the resize event of a hidden widget only before it is shown, so the constructor
    // calls LayoutButtons itself once the buttons exist.
    resize(240, 38);
    FOverflowMenu = new QMenu(this);
    FOverflowMenu->setObjectName(QStringLiteral("OverflowMenu"));
    for (int i = 0; i < 5; ++i) {
        auto* button = new TVelModuleNavigationButton(ModuleGlyphs[i], this);
        button->setObjectName(QString::fromLatin1(ButtonNames[i]));
        button->setToolTip(QString::fromUtf8(HintFallbacks[i]));
        QObject::connect(button, &QAbstractButton::clicked, this, [this, button] { ModuleButtonClick(button); });
        // The active button keeps its selected fill under the mouse.
        button->OnEnter = [this, button] {
            if (button != FButtons[FActiveModule])
                button->SetFill(FHoverColor);
        };
        // Recomputes all fills from the state, so no earlier colour has to be remembered.
        button->OnLeave = [this] { UpdateButtonStates(); };
        FButtons[static_cast<size_t>(i)] = button;
        QAction* item = FOverflowMenu->addAction(QString());
        item->setObjectName(QString::fromLatin1(ItemNames[i]));
        // OverflowMenuItemClick reads the module back from this index.
        item->setData(i);
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, this, [this, item] { OverflowMenuItemClick(item); });
        FOverflowItems[static_cast<size_t>(i)] = item;
    }
    FOverflowButton = new TVelModuleNavigationButton("more_horizontal", this);
    FOverflowButton->setObjectName(QStringLiteral("OverflowButton"));
    FOverflowButton->hide();
    QObject::connect(FOverflowButton, &QAbstractButton::clicked, this, [this] { OverflowButtonClick(); });
    FOverflowButton->OnEnter = [this] {
        if (FOverflowButton->isVisibleTo(this) && !FOverflowButton->Pressed())
            FOverflowButton->SetFill(FHoverColor);
    };
    FOverflowButton->OnLeave = [this] { UpdateButtonStates(); };
    // A background of 0 means no palette has been set. The defaults must be in place before
    // UpdateOverflowGlyphs and UpdateButtonStates below use them.
    if (FBackgroundColor == 0) {
        FBackgroundColor = 0xFFFFFFFF;
        FSelectedColor = 0xFFCFE8F6;
        FHoverColor = 0xFFE5F3FB;
        FAccentColor = 0xFF2B579A;
        FMutedTextColor = 0xFF666666;
    }
    UpdateOverflowGlyphs();
    RefreshLocalization();
    LayoutButtons();
    UpdateButtonStates();
}

// The menu glyphs are given their colour when they are set, so they are set again here.
// UpdateButtonStates also replaces a hover fill in the old colour.
void TVelModuleNavigationFrame::ApplyPalette(uint32_t ABackgroundColor, uint32_t ABorderColor, uint32_t ASelectedColor,
    uint32_t AHoverColor, uint32_t AAccentColor, uint32_t AMutedTextColor)
{
    FBackgroundColor = ABackgroundColor;
    FBorderColor = ABorderColor;
    FSelectedColor = ASelectedColor;
    FHoverColor = AHoverColor;
    FAccentColor = AAccentColor;
    FMutedTextColor = AMutedTextColor;
    UpdateOverflowGlyphs();
    UpdateButtonStates();
    update();
}

// Needs all buttons and items to exist. The hint serves as tooltip and accessible name, since the
// buttons show no text.
void TVelModuleNavigationFrame::RefreshLocalization()
{
    for (int i = 0; i < 5; ++i) {
        const QString hint = LocalizedQText(HintKeys[i], HintFallbacks[i]);
        FButtons[static_cast<size_t>(i)]->setToolTip(hint);
        FButtons[static_cast<size_t>(i)]->setAccessibleName(hint);
        FOverflowItems[static_cast<size_t>(i)]->setText(hint);
    }
    FOverflowButton->setToolTip(LocalizedQText("ui.aa61ce5c8994faa1", "Weitere"));
    FOverflowButton->setAccessibleName(FOverflowButton->toolTip());
    UpdateOverflowItems();
}

// Raises no event, so a frame can set its module without triggering a switch.
void TVelModuleNavigationFrame::SetActiveModule(TVelmoraModule AModule)
{
    FActiveModule = AModule;
    UpdateButtonStates();
}

void TVelModuleNavigationFrame::SetCompactVertical(bool AValue)
{
    if (AValue == FCompactVertical)
        return;
    FCompactVertical = AValue;
    LayoutButtons();
}

void TVelModuleNavigationFrame::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutButtons();
}

void TVelModuleNavigationFrame::paintEvent(QPaintEvent*)
{
    // The background with the separator line above the buttons.
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(FBackgroundColor));
    painter.setPen(QPen(QColor::fromRgba(FBorderColor), 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

// Sets positions and visibility first, then the overflow items and marks, which depend on which
// buttons are visible.
void TVelModuleNavigationFrame::LayoutButtons()
{
    ++FLayoutCount;
    const auto centreGlyph = [](TVelModuleNavigationButton* AButton) {
        velRibbon::TVelSvgImage* glyph = AButton->Glyph();
        glyph->move((AButton->width() - glyph->width()) / 2, (AButton->height() - glyph->height()) / 2);
    };
    if (FCompactVertical) {
        for (int i = 0; i < 5; ++i) {
            TVelModuleNavigationButton* button = FButtons[static_cast<size_t>(i)];
            // Five buttons take 160 px whatever the frame's height. The first starts at 0 and so
            // covers the separator line.
            button->setGeometry(0, i * 32, std::max(1, width()), 32);
            button->show();
            centreGlyph(button);
        }
        FOverflowButton->hide();
    } else {
        // n is the number of whole slots, and below five the last one goes to the overflow button.
        // A width of 240 gives n = 5 and all buttons; 150 gives n = 3, two buttons and the
        // overflow button at x = 92; 40 is raised to n = 1, which leaves the overflow button
        // alone.
        const int n = std::clamp(std::max(0, width()) / ButtonSlot, 1, 5);
        const int shown = n == 5 ? 5 : std::max(0, n - 1);
        // One pixel at the top stays free for the separator line, so a frame 38 px high has
        // buttons of 37.
        const int height = std::max(1, this->height() - 1);
        for (int i = 0; i < 5; ++i) {
            TVelModuleNavigationButton* button = FButtons[static_cast<size_t>(i)];
            button->setGeometry(i * ButtonSlot, 1, ButtonSlot, height);
            button->setVisible(i < shown);
            centreGlyph(button);
        }
        FOverflowButton->setVisible(n < 5);
        if (n < 5)
            FOverflowButton->setGeometry((n - 1) * ButtonSlot, 1, ButtonSlot, height);
        centreGlyph(FOverflowButton);
    }
    UpdateOverflowItems();
    UpdateButtonStates();
}

void TVelModuleNavigationFrame::UpdateButtonStates()
{
    for (int i = 0; i < 5; ++i) {
        TVelModuleNavigationButton* button = FButtons[static_cast<size_t>(i)];
        const bool active = i == FActiveModule;
        button->SetPressed(active);
        button->SetFill(active ? FSelectedColor : FBackgroundColor);
        // The active glyph is opaque white, the others take the muted text colour.
        button->Glyph()->SetFixedColor(active ? 0xFFFFFFFFu : FMutedTextColor);
    }
    if (FOverflowButton->isVisibleTo(this)) {
        // When the active module's button did not fit, the overflow button carries the mark
        // instead. With two buttons shown and tasks (index 3) active, it is the pressed one.
        const bool pressed = !FButtons[FActiveModule]->isVisibleTo(this);
        FOverflowButton->SetPressed(pressed);
        FOverflowButton->SetFill(pressed ? FSelectedColor : FBackgroundColor);
        FOverflowButton->Glyph()->SetFixedColor(pressed ? 0xFFFFFFFFu : FMutedTextColor);
    }
    UpdateOverflowItems();
}

void TVelModuleNavigationFrame::UpdateOverflowItems()
{
    for (int i = 0; i < 5; ++i) {
        QAction* item = FOverflowItems[static_cast<size_t>(i)];
        // isVisibleTo ignores whether the frame itself is shown, so the items are right even
        // before the first show. Each module is thus offered either as a button or as an item.
        item->setVisible(!FButtons[static_cast<size_t>(i)]->isVisibleTo(this));
        // Also undoes the toggle Qt makes when a checkable item is chosen. setChecked does not
        // emit triggered, so no selection is raised from here.
        item->setChecked(i == FActiveModule);
    }
}

void TVelModuleNavigationFrame::UpdateOverflowGlyphs()
{
    for (int i = 0; i < 5; ++i)
        velRibbon::SetMenuItemGlyph(FOverflowItems[static_cast<size_t>(i)], ModuleGlyphs[i], FMutedTextColor);
}

void TVelModuleNavigationFrame::ModuleButtonClick(QObject* ASender)
{
    for (int i = 0; i < 5; ++i)
        if (ASender == FButtons[static_cast<size_t>(i)]) {
            // Marked before the event is raised, so a handler already reads the new ActiveModule.
            // Clicking the active module raises the event again; an unknown sender does nothing.
            SetActiveModule(static_cast<TVelmoraModule>(i));
            if (OnModuleSelected)
                OnModuleSelected(this, static_cast<TVelmoraModule>(i));
            return;
        }
}

void TVelModuleNavigationFrame::OverflowMenuItemClick(QObject* ASender)
{
    const auto* item = qobject_cast<const QAction*>(ASender);
    if (item == nullptr)
        return;
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    // The tag becomes an array index through SetActiveModule, so missing data or a value outside 0
    // … 4 is dropped here.
    if (!ok || tag < 0 || tag > 4)
        return;
    SetActiveModule(static_cast<TVelmoraModule>(tag));
    if (OnModuleSelected)
        OnModuleSelected(this, static_cast<TVelmoraModule>(tag));
}

void TVelModuleNavigationFrame::OverflowButtonClick()
{
    if (!FOverflowButton->isVisibleTo(this))
        return;
    UpdateOverflowItems();
    // popup returns at once; the choice arrives later through the item's triggered signal. The
    // menu opens at the button's lower left corner, and Qt shifts it to stay on the screen.
    FOverflowMenu->popup(FOverflowButton->mapToGlobal(QPoint(0, FOverflowButton->height())));
}

}
