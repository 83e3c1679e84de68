/*
 * Draws a one-row toolbar that mirrors the commands of a ribbon page and passes clicks and keys on
 * to the page's own buttons and groups. RefreshCommands turns the page's groups into FEntries,
 * marks what does not fit as overflow and lays out the rest; painting, hit testing and keyboard
 * handling all read that list. Indexes into it use -1 for nothing and -2 for the three-dot
 * overflow button, so a rebuild has to end in CheckIndexes. A 100 ms timer rebuilds the row while
 * the toolbar is shown or, while the overflow popup is open, refreshes the popup's copies instead.
 * Activating something in the row, by mouse or keyboard, goes through RunEntry.
 */
#include "velRibbon/Ribbon/MacToolbar.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Group/Group.h"
#include "velRibbon/Menu/PopupMenu.h"
#include "velRibbon/Window/CompactPalette.h"
#include "velRibbon/Window/WindowSupport.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

// Rounds up but forgives floating-point noise: 42.0000004 stays 42, while 42.1 becomes 43. Without
// the small offset, a sum that should be whole could come out one pixel wider.
int Ceil(double AValue)
{
    return static_cast<int>(std::ceil(AValue - 1e-6));
}

QPainterPath Rounded(const QRectF& ARect, double ARadius)
{
    QPainterPath path;
    path.addRoundedRect(ARect, ARadius, ARadius);
    return path;
}

}

TVelRibbonMacToolbar::TVelRibbonMacToolbar(QWidget* AParent) : QWidget(AParent)
{
    resize(width(), 52);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends move events only while a button is held, and the hover highlight
    // and tooltips would not follow the pointer.
    setMouseTracking(true);
    FOverflowPopup = new TVelRibbonPopupMenu(this);
    FOverflowPopup->resize(240, FOverflowPopup->height());
    FOverflowPopup->SetItemHeight(30);
    // The timer is only configured here; showEvent starts it and hideEvent stops it, so a hidden
    // toolbar does no polling.
    FRefreshTimer.setInterval(100);
    QObject::connect(&FRefreshTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TVelRibbonMacToolbar::~TVelRibbonMacToolbar()
{
    FRefreshTimer.stop();
    FSourcePage = nullptr;
    FEntries.clear();
    // Opened, the popup lives in the window; it belongs to the toolbar all the same.
    delete FOverflowPopup.data();
}

void TVelRibbonMacToolbar::SetSourcePage(TVelRibbonPage* AValue)
{
    if (FSourcePage == AValue)
        return;
    // Closed before the page changes, because the popup's copies stand for commands of the old
    // page.
    CloseOverflowMenu();
    FSourcePage = AValue;
    RefreshCommands();
}

void TVelRibbonMacToolbar::SetTheme(TVelRibbonMacTheme AValue)
{
    if (FTheme == AValue)
        return;
    FTheme = AValue;
    update();
}

QString TVelRibbonMacToolbar::SingleLineCaption(const QString& AText)
{
    // The pair "\r\n" has to go first so that it yields one space; replacing the single characters
    // first would leave two. "Paste\r\nSpecial" becomes "Paste Special".
    QString text = PrepareCaption(AText);
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed();
}

QString TVelRibbonMacToolbar::EntryCaption(const TVelRibbonMacCommandEntry& AEntry) const
{
    if (AEntry.Command)
        return SingleLineCaption(AEntry.Command->Caption());
    if (AEntry.CompactCommand)
        return SingleLineCaption(AEntry.CompactCommand->CompactCommandCaption());
    return QString();
}

// The sums must match what paintEvent draws: 18 covers the caption's side margins (8 left, 7
// right) with 3 to spare, 23 is the 18-pixel glyph plus a gap of 5, 11 is room for the arrow, and
// a badge adds 8 of pill padding and a gap of 4. A 40-pixel caption with glyph and arrow gives 40
// + 18 + 23 + 11 = 92. A button without a visible caption gets a fixed 36, whatever else it has.
double TVelRibbonMacToolbar::CommandWidth(const TVelRibbonButton* AButton)
{
    if (!AButton || !AButton->ShowCaption() || AButton->Caption().isEmpty())
        return 36;
    double w = MeasureCaptionWidth(SingleLineCaption(AButton->Caption()), 12, 0, 0, 0) + 18;
    if (!AButton->Glyph().isEmpty() || AButton->ImageIndex() >= 0 || AButton->LargeImageIndex() >= 0)
        w += 23;
    if (AButton->DropDownControl())
        w += 11;
    if (!AButton->Badge().isEmpty())
        w += Ceil(MeasureCaptionWidth(AButton->Badge(), 8, 0, 0, 0)) + 12;
    return std::max(42, Ceil(w));
}

double TVelRibbonMacToolbar::EntryWidth(const TVelRibbonMacCommandEntry& AEntry) const
{
    if (AEntry.Command)
        return CommandWidth(AEntry.Command);
    // A compact command is drawn without a glyph but with an arrow, so the extra 32 covers margins
    // of 8 and 7, the arrow's 11 and some slack. A 50-pixel caption gives 82, a 20-pixel one the
    // minimum of 58.
    return std::max(58, Ceil(MeasureCaptionWidth(EntryCaption(AEntry), 12, 0, 0, 0) + 29 + 3));
}

int TVelRibbonMacToolbar::DirectCommandCount() const
{
    return static_cast<int>(std::count_if(FEntries.begin(), FEntries.end(), [](const auto& AEntry) { return !AEntry.Overflow; }));
}

int TVelRibbonMacToolbar::OverflowCommandCount() const
{
    return static_cast<int>(FEntries.size()) - DirectCommandCount();
}

// Adds up the row the way RefreshCommands places it: margins of 8 at both ends, 3 after each entry
// and 9 more where the group changes. Two groups with one 60-pixel entry each need 16 + 63 + 63 +
// 9 = 151. A change to the spacing here must be made in the placement loop too, or the fit test
// and the real row drift apart.
double TVelRibbonMacToolbar::DirectWidth() const
{
    double w = 16;
    const TVelRibbonGroup* previous = nullptr;
    bool first = true;
    for (const auto& entry : FEntries) {
        if (entry.Overflow)
            continue;
        w += EntryWidth(entry) + 3;
        if (!first && entry.Group != previous)
            w += 9;
        previous = entry.Group;
        first = false;
    }
    return w;
}

bool TVelRibbonMacToolbar::RowFits() const
{
    // The overflow button's 38 pixels count only once something has overflowed, so the first entry
    // moved out also costs room. The lower bound of 54 is the two margins plus that button (16 +
    // 38), so a row with no direct entries left fits at any width.
    return DirectWidth() + (HasOverflow() ? 38 : 0) <= std::max(54, width());
}

// Rebuilds the list from scratch in four steps: collect, overflow whole groups, overflow single
// entries of the last group, place. Pointers and references into FEntries do not survive a call.
void TVelRibbonMacToolbar::RefreshCommands()
{
    FEntries.clear();
    FOverflowRect = QRectF();
    if (!FSourcePage) {
        CheckIndexes();
        update();
        return;
    }
    int order = 0;
    for (QObject* child : FSourcePage->children()) {
        auto* group = dynamic_cast<TVelRibbonGroup*>(child);
        // isHidden reports a widget's own hidden state, not that of its ancestors, so the commands
        // are still found when the page itself is not on screen. A hidden group is kept if
        // OverflowHidden is set, since its commands should stay reachable here.
        if (!group || (group->isHidden() && !group->OverflowHidden))
            continue;
        // Counts only the groups taken, starting at 1. The number goes into EffectivePriority and
        // also settles ties between equal priorities below.
        ++order;
        bool added = false;
        for (QObject* item : group->children())
            if (auto* button = dynamic_cast<TVelRibbonButton*>(item); button && !button->isHidden()) {
                FEntries.push_back({button, nullptr, QRectF(), group, order, group->EffectivePriority(order), false});
                added = true;
            }
        // The compact command stands in only for a group that contributed no button, so a group
        // never appears in both forms.
        if (!added)
            if (auto* compact = dynamic_cast<IVelRibbonCompactCommand*>(group))
                FEntries.push_back({nullptr, compact, QRectF(), group, order, group->EffectivePriority(order), false});
    }
    // Whole groups first, the least important (highest priority number, then the later) first.
    auto directGroups = [this] {
        std::vector<const TVelRibbonGroup*> groups;
        for (const auto& entry : FEntries)
            if (!entry.Overflow && std::find(groups.begin(), groups.end(), entry.Group.data()) == groups.end())
                groups.push_back(entry.Group);
        return groups.size();
    };
    // RowFits is asked again after each group, because the first one moved out also brings in the
    // overflow button. In a 300-pixel row, a direct width of 320 that loses a group with one
    // 60-pixel entry drops to 320 - 63 - 9 = 248, plus 38 is 286, and the loop stops. With
    // priorities 1, 3 and 3 the third group goes first, then the second; the last remaining group
    // is left to the next loop.
    while (!RowFits() && directGroups() > 1) {
        const TVelRibbonMacCommandEntry* drop = nullptr;
        for (const auto& entry : FEntries)
            if (!entry.Overflow
                && (!drop || entry.Priority > drop->Priority || (entry.Priority == drop->Priority && entry.GroupOrder > drop->GroupOrder)))
                drop = &entry;
        const TVelRibbonGroup* group = drop->Group;
        // Only flags change here, so the entries keep their order and the drop pointer into the
        // vector stays valid.
        for (auto& entry : FEntries)
            if (entry.Group == group)
                entry.Overflow = true;
    }
    // The one group left gives up its entries singly from the right, so its leading commands stay
    // visible longest. In a very narrow toolbar this can empty the row down to the overflow
    // button.
    while (!RowFits() && DirectCommandCount() > 0)
        for (auto at = FEntries.rbegin(); at != FEntries.rend(); ++at)
            if (!at->Overflow) {
                at->Overflow = true;
                break;
            }
    double x = 8;
    const TVelRibbonGroup* previous = nullptr;
    bool first = true;
    for (auto& entry : FEntries) {
        if (entry.Overflow)
            continue;
        if (!first && entry.Group != previous)
            x += 9;
        entry.CommandRect = QRectF(QPointF(x, 7), QPointF(x + EntryWidth(entry), height() - 7));
        x = entry.CommandRect.right() + 3;
        previous = entry.Group;
        first = false;
    }
    // Anchored to the right edge rather than placed after the last entry. The lower bounds of 8
    // keep the rectangle from starting left of the margin when the toolbar is narrower than the
    // button needs.
    if (HasOverflow())
        FOverflowRect = QRectF(QPointF(std::max(8, width() - 8 - 38), 7), QPointF(std::max(8, width() - 8), height() - 7));
    CheckIndexes();
    update();
}

// Tells whether an index can be highlighted or run: -2 needs an overflow, and other values must
// name an entry that is still in the row. -1 is not valid.
bool TVelRibbonMacToolbar::ValidIndex(int AIndex) const
{
    if (AIndex == -2)
        return HasOverflow();
    return AIndex >= 0 && AIndex < static_cast<int>(FEntries.size()) && !FEntries[static_cast<std::size_t>(AIndex)].Overflow;
}

void TVelRibbonMacToolbar::CheckIndexes()
{
    // A rebuild may have moved, removed or overflowed the entries the indexes pointed at.
    if (!ValidIndex(FHotIndex))
        FHotIndex = -1;
    if (!ValidIndex(FKeyboardIndex))
        FKeyboardIndex = -1;
    // The pressed entry is looked up by its command instead of its position. If a tick during a
    // press inserts a button in front of entry 2, the index follows to 3 and the release still
    // matches; if the command has left the row, the press is dropped.
    if (FMouseDownIndex >= 0) {
        int found = -1;
        for (std::size_t i = 0; i < FEntries.size(); ++i) {
            const auto& entry = FEntries[i];
            if (!entry.Overflow && ((FMouseDownCommand && entry.Command == FMouseDownCommand)
                                    || (!FMouseDownCommand && FMouseDownCompact && entry.CompactCommand == FMouseDownCompact))) {
                found = static_cast<int>(i);
                break;
            }
        }
        FMouseDownIndex = found;
    } else if (FMouseDownIndex == -2 && !HasOverflow())
        FMouseDownIndex = -1;
}

// The gaps between entries give -1, just like the empty area, so a press there counts as a press
// on the background.
int TVelRibbonMacToolbar::EntryIndexAt(const QPointF& APoint) const
{
    if (HasOverflow() && FOverflowRect.contains(APoint))
        return -2;
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].Overflow && FEntries[i].CommandRect.contains(APoint))
            return static_cast<int>(i);
    return -1;
}

void TVelRibbonMacToolbar::CloseOverflowMenu()
{
    if (FOverflowPopup && !FOverflowPopup->isHidden())
        FOverflowPopup->CloseMenu(true);
}

void TVelRibbonMacToolbar::ShowOverflowMenu()
{
    if (!FOverflowPopup || !HasOverflow())
        return;
    // Makes the overflow button a toggle: activating it while the popup is open only closes the
    // popup.
    if (!FOverflowPopup->isHidden()) {
        FOverflowPopup->CloseMenu(true);
        return;
    }
    for (QObject* child : FOverflowPopup->children())
        if (child->isWidgetType())
            child->deleteLater();
    // deleteLater leaves the old copies as children until the event loop runs, and the new layout
    // would still meet them. Detaching them takes them out at once.
    for (QWidget* child : FOverflowPopup->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->setParent(nullptr);
    // The maps are keyed by the copies just discarded, so they must be emptied before the next
    // RefreshPopupCopies walks them.
    FPopupCommands.clear();
    FPopupCompactCommands.clear();
    double width = 240;
    for (const auto& entry : FEntries) {
        if (!entry.Overflow)
            continue;
        auto* copy = new TVelRibbonButton(FOverflowPopup);
        if (TVelRibbonButton* source = entry.Command) {
            copy->SetCaption(SingleLineCaption(source->Caption()));
            copy->SetChecked(source->Checked());
            copy->setEnabled(source->isEnabled());
            copy->SetGlyph(source->Glyph());
            copy->SetGlyphColor(source->GlyphColor());
            copy->SetGlyphAccentColor(source->GlyphAccentColor());
            copy->SetHint(source->Hint());
            copy->SetImageIndex(source->ImageIndex());
            copy->SetImages(source->Images());
            copy->SetLargeImageIndex(source->LargeImageIndex());
            copy->SetLargeImages(source->LargeImages());
            copy->SetShowCaption(true);
            FPopupCommands[copy] = source;
            // A source with a drop-down passes its control on to the copy, which gets no click
            // handler here. Other copies run the source itself, so the action is not duplicated.
            if (source->DropDownControl()) {
                copy->SetDropDownControl(source->DropDownControl());
                copy->SetDropDownWidth(source->DropDownWidth());
                copy->SetSplitButton(source->SplitButton());
            } else {
                // The source button may be destroyed while the popup is open. The guarded pointer
                // then turns null and the click does nothing.
                QPointer<TVelRibbonButton> guarded = source;
                copy->OnClick = [guarded](TVelRibbonButton*) {
                    if (guarded)
                        guarded->ExecuteCommand(false);
                };
            }
            width = std::max(width, copy->PreferredWidth() + 12);
        } else if (entry.CompactCommand) {
            const QString caption = EntryCaption(entry);
            copy->SetCaption(caption);
            IVelRibbonCompactCommand* compact = entry.CompactCommand;
            FPopupCompactCommands[copy] = compact;
            copy->OnClick = [compact](TVelRibbonButton* ASender) { compact->ExecuteCompactCommand(ASender); };
            width = std::max(width, MeasureCaptionWidth(caption, 12, 0, 0, 0) + 44.0);
        }
        copy->show();
    }
    FOverflowPopup->resize(Ceil(width), FOverflowPopup->height());
    FOverflowPopup->UpdateLayout();
    QWidget* form = window();
    // Aligns the popup's right edge with that of the overflow button and opens it 2 pixels below
    // the toolbar, in coordinates of the window. With the button ending at 592 and a popup 240
    // wide, the left edge is 352; a wider popup stops 4 pixels from the toolbar's left edge.
    const QPointF at = mapTo(form, QPointF(std::max(4.0, FOverflowRect.right() - FOverflowPopup->width()), height() + 2));
    FOverflowPopup->OpenFromControl(this, at.x(), at.y());
}

// Carries caption, checked, enabled and hint changes of the sources over to the open popup without
// rebuilding it, so the copy under the pointer stays the same widget. The width is computed again
// from the 240 minimum, which lets the popup shrink as well as grow.
void TVelRibbonMacToolbar::RefreshPopupCopies()
{
    double width = 240;
    for (auto& [copy, source] : FPopupCommands) {
        // The source is gone: its copy keeps the last state shown and no longer counts towards the
        // width.
        if (!source)
            continue;
        copy->SetCaption(SingleLineCaption(source->Caption()));
        copy->SetChecked(source->Checked());
        copy->setEnabled(source->isEnabled());
        copy->SetHint(source->Hint());
        width = std::max(width, copy->PreferredWidth() + 12);
    }
    for (auto& [copy, compact] : FPopupCompactCommands) {
        copy->SetCaption(SingleLineCaption(compact->CompactCommandCaption()));
        width = std::max(width, MeasureCaptionWidth(copy->Caption(), 12, 0, 0, 0) + 44.0);
    }
    // Runs on each tick while the popup is open, so the layout is redone only when the width has
    // really changed.
    if (std::fabs(std::ceil(width) - FOverflowPopup->width()) > 0.5) {
        FOverflowPopup->resize(Ceil(width), FOverflowPopup->height());
        FOverflowPopup->UpdateLayout();
    }
}

// While the popup is open the tick leaves the row alone, so the set of overflowed entries does not
// shift under a menu that lists them.
void TVelRibbonMacToolbar::Tick()
{
    if (FOverflowPopup && !FOverflowPopup->isHidden())
        RefreshPopupCopies();
    else
        RefreshCommands();
    update();
}

// AReleasePoint is where the mouse was released, or null when the keyboard started the command; it
// only matters for split buttons.
void TVelRibbonMacToolbar::RunEntry(int AIndex, const QPointF* AReleasePoint)
{
    if (AIndex == -2) {
        ShowOverflowMenu();
        return;
    }
    if (!ValidIndex(AIndex))
        return;
    // Copied on purpose: a command may run a nested event loop in which the timer or a resize
    // rebuilds FEntries, and a reference would then point at freed memory.
    const TVelRibbonMacCommandEntry entry = FEntries[static_cast<std::size_t>(AIndex)];
    if (TVelRibbonButton* button = entry.Command) {
        bool showDropDown = false;
        if (button->DropDownControl()) {
            // A plain drop-down button opens its menu wherever it is hit. A split button does so
            // only in its last 15 pixels: with a rectangle ending at 172, releasing at 157 or
            // beyond opens the menu, while further left, or from the keyboard, the command runs.
            if (!button->SplitButton())
                showDropDown = true;
            else
                showDropDown = AReleasePoint && AReleasePoint->x() >= entry.CommandRect.right() - 15;
        }
        button->ExecuteCommandAt(this, entry.CommandRect, showDropDown);
    } else if (entry.CompactCommand)
        entry.CompactCommand->ExecuteCompactCommand(this);
}

void TVelRibbonMacToolbar::resizeEvent(QResizeEvent*)
{
    // The width decides what overflows, so the entries are sorted out anew and not merely moved.
    RefreshCommands();
}

void TVelRibbonMacToolbar::showEvent(QShowEvent*)
{
    FRefreshTimer.start();
    RefreshCommands();
}

void TVelRibbonMacToolbar::hideEvent(QHideEvent*)
{
    FRefreshTimer.stop();
    // An open popup is a child of the window and would stay on screen when only the toolbar is
    // hidden.
    CloseOverflowMenu();
}

void TVelRibbonMacToolbar::mousePressEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    setFocus(Qt::MouseFocusReason);
    // Using the mouse ends keyboard navigation, so the focus outline disappears.
    FKeyboardIndex = -1;
    FBackgroundMouseDownPoint = AEvent->position();
    const int index = EntryIndexAt(AEvent->position());
    if (index == -1) {
        FMouseDownIndex = -1;
        if (!FBackgroundDoubleClickHandled)
            StartNativeFormMove(ParentFormOf(this), AEvent->globalPosition());
        FBackgroundDoubleClickHandled = false;
        return;
    }
    FMouseDownCommand = nullptr;
    FMouseDownCompact = nullptr;
    if (index >= 0) {
        const auto& entry = FEntries[static_cast<std::size_t>(index)];
        // A disabled command swallows the press. It is not recorded, so the release runs nothing,
        // and it does not start a window move either.
        if (entry.Command && !entry.Command->isEnabled()) {
            FMouseDownIndex = -1;
            update();
            return;
        }
        FMouseDownCommand = entry.Command;
        FMouseDownCompact = entry.CompactCommand;
    }
    FMouseDownIndex = index;
    update();
}

void TVelRibbonMacToolbar::mouseDoubleClickEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    if (EntryIndexAt(AEvent->position()) == -1) {
        // The press that carries a double click starts no move.
        FBackgroundDoubleClickHandled = true;
        ToggleFormMaximized(ParentFormOf(this));
        FBackgroundDoubleClickHandled = false;
        return;
    }
    // Qt delivers the second press of a double click as this event instead of a press. Handling it
    // as one lets two quick clicks on an entry run its command twice.
    mousePressEvent(AEvent);
}

void TVelRibbonMacToolbar::mouseMoveEvent(QMouseEvent* AEvent)
{
    const int index = EntryIndexAt(AEvent->position());
    // Tooltip and repaint are needed only when the pointer reaches another entry, not for each
    // pixel of movement.
    if (index == FHotIndex)
        return;
    FHotIndex = index;
    QString hint;
    if (index == -2)
        hint = QStringLiteral("More commands");
    else if (index >= 0) {
        const auto& entry = FEntries[static_cast<std::size_t>(index)];
        hint = entry.Command && !entry.Command->Hint().isEmpty() ? entry.Command->Hint() : EntryCaption(entry);
    }
    setToolTip(hint);
    update();
}

void TVelRibbonMacToolbar::leaveEvent(QEvent*)
{
    FHotIndex = -1;
    setToolTip(QString());
    update();
}

void TVelRibbonMacToolbar::mouseReleaseEvent(QMouseEvent* AEvent)
{
    if (AEvent->button() != Qt::LeftButton)
        return;
    const int pressed = FMouseDownIndex;
    const QPointer<TVelRibbonButton> pressedCommand = FMouseDownCommand;
    // The press is cleared before anything runs, so a command that opens a menu or dialog does not
    // leave its entry drawn as pressed. FMouseDownCompact can stay, as it is read only together
    // with a pressed index and set again by the next press on an entry.
    FMouseDownIndex = -1;
    FMouseDownCommand = nullptr;
    update();
    const QPointF at = AEvent->position();
    const int index = EntryIndexAt(at);
    // Releasing elsewhere cancels the click. Because index comes from the current list, equality
    // also guarantees that pressed is within FEntries for the access below.
    if (pressed == -1 || index != pressed)
        return;
    // Only the command that was pressed runs, whatever a rebuild did in between.
    if (pressed >= 0 && FEntries[static_cast<std::size_t>(pressed)].Command != pressedCommand)
        return;
    RunEntry(pressed, &at);
}

void TVelRibbonMacToolbar::keyPressEvent(QKeyEvent* AEvent)
{
    // The keyboard walks the direct entries from left to right and then the overflow button,
    // skipping what is in the popup.
    std::vector<int> order;
    for (std::size_t i = 0; i < FEntries.size(); ++i)
        if (!FEntries[i].Overflow)
            order.push_back(static_cast<int>(i));
    if (HasOverflow())
        order.push_back(-2);
    switch (AEvent->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (order.empty()) {
            AEvent->ignore();
            return;
        }
        const auto at = std::find(order.begin(), order.end(), FKeyboardIndex);
        const int n = static_cast<int>(order.size());
        int position;
        // With nothing selected, Right starts at the first stop and Left at the last. Otherwise
        // the selection wraps; adding n - 1 steps back without a negative remainder: with four
        // stops, Left from 0 gives (0 + 3) % 4 = 3.
        if (at == order.end())
            position = AEvent->key() == Qt::Key_Right ? 0 : n - 1;
        else
            position = (static_cast<int>(at - order.begin()) + (AEvent->key() == Qt::Key_Right ? 1 : n - 1)) % n;
        FKeyboardIndex = order[static_cast<std::size_t>(position)];
        update();
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!ValidIndex(FKeyboardIndex)) {
            // Without a selected entry the key is passed on, so a parent widget can still react to
            // it.
            AEvent->ignore();
            return;
        }
        RunEntry(FKeyboardIndex, nullptr);
        return;
    case Qt::Key_Escape:
        CloseOverflowMenu();
        return;
    default:
        QWidget::keyPressEvent(AEvent);
    }
}

void TVelRibbonMacToolbar::paintEvent(QPaintEvent*)
{
    const TVelRibbonCompactPalette p = CompactPaletteFor(FTheme);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont before = painter.font();
    QFont font = before;
    SetFontSizePx(font, 12);
    font.setBold(false);
    painter.setFont(font);
    painter.fillRect(rect(), QColor::fromRgba(p.Background));
    painter.setPen(QPen(QColor::fromRgba(p.Line), 1));
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    const TVelRibbonGroup* previous = nullptr;
    bool first = true;
    for (std::size_t i = 0; i < FEntries.size(); ++i) {
        const auto& entry = FEntries[i];
        if (entry.Overflow)
            continue;
        const QRectF r = entry.CommandRect;
        if (!first && entry.Group != previous) {
            painter.setPen(QPen(QColor::fromRgba(p.Line), 1));
            // The line sits in the middle of the 9 extra pixels that separate two groups.
            painter.drawLine(QPointF(r.left() - 4.5, 11), QPointF(r.left() - 4.5, height() - 11));
        }
        previous = entry.Group;
        first = false;
        const TVelRibbonButton* button = entry.Command;
        const bool checked = button && button->Checked();
        const bool enabled = !button || button->isEnabled();
        // An entry without a button is a compact command, which is always drawn enabled, with a
        // caption and with an arrow.
        const bool dropDown = !button || button->DropDownControl();
        const bool showCaption = !button || button->ShowCaption();
        const int index = static_cast<int>(i);
        // Pressed wins over checked and checked over hover, so a checked button does not change
        // under the pointer; 0 means no fill.
        TAlphaColor fill = index == FMouseDownIndex ? p.Pressed : checked ? p.Checked : index == FHotIndex ? p.Hover : 0;
        if (fill != 0)
            painter.fillPath(Rounded(r, 7), QColor::fromRgba(fill));
        const TAlphaColor foreground = enabled ? p.Text : p.MutedText;
        double captionLeft = r.left() + 8;
        if (button)
            if (const QImage* bitmap = button->CommandBitmap(18, p.Text, p.Accent)) {
                const QRectF target(QPointF(r.left() + 8, r.top() + 9), QPointF(r.left() + 26, r.top() + 27));
                painter.save();
                painter.setOpacity(enabled ? 1.0 : 0.48);
                // Smoothing is off so that the glyph's pixels stay sharp.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(target, *bitmap);
                painter.restore();
                captionLeft = target.right() + 5;
            }
        // These offsets are the ones CommandWidth reserves. If only one side is changed, captions
        // are cut off or run into the arrow.
        QRectF caption(QPointF(captionLeft, r.top()), QPointF(r.right() - 7 - (dropDown ? 11 : 0), r.bottom()));
        if (showCaption) {
            // The badge takes its room from the right end of the caption area, so it is measured
            // first and the caption gets what remains. Buttons without a caption show no badge.
            if (button && !button->Badge().isEmpty()) {
                const double w = Ceil(MeasureCaptionWidth(button->Badge(), 8, 0, 0, 0)) + 8;
                const QRectF pill(QPointF(caption.right() - w, r.center().y() - 6.5), QPointF(caption.right(), r.center().y() + 6.5));
                painter.fillPath(Rounded(pill, 6.5), QColor::fromRgba(p.Accent));
                QFont small = painter.font();
                SetFontSizePx(small, 8);
                painter.setFont(small);
                painter.setPen(Qt::white);
                painter.drawText(pill, Qt::AlignCenter, button->Badge());
                painter.setFont(font);
                caption.setRight(pill.left() - 4);
            }
            painter.setPen(QColor::fromRgba(foreground));
            painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, EntryCaption(entry));
        }
        if (dropDown)
            FillArrowTriangle(this, &painter, QPointF(r.right() - 9, r.center().y() + 1), 6, 4, adDown, foreground, 1);
        if (index == FKeyboardIndex) {
            painter.setPen(QPen(QColor::fromRgba(p.Accent), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(Rounded(r, 7));
        }
    }
    if (HasOverflow()) {
        const QRectF r = FOverflowRect;
        if (FMouseDownIndex == -2)
            painter.fillPath(Rounded(r, 7), QColor::fromRgba(p.Pressed));
        else if (FHotIndex == -2)
            painter.fillPath(Rounded(r, 7), QColor::fromRgba(p.Hover));
        const QPointF c = r.center();
        for (double dx : {-6.5, 0.0, 6.5})
            painter.fillRect(QRectF(c.x() + dx - 1.5, c.y() - 1.5, 3, 3), QColor::fromRgba(p.Text));
        if (FKeyboardIndex == -2) {
            painter.setPen(QPen(QColor::fromRgba(p.Accent), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(Rounded(r, 7));
        }
    }
    painter.setFont(before);
}

}
