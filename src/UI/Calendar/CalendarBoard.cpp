/*
 * Shows several calendars side by side as docked panes, where a pane holds one calendar or several
 * as tabs over one shared surface. The arrangement is plain data, a list of panes with calendar
 * ids; an operation edits a copy of it and BuildPanes then recreates the widgets from the result.
 * Date, view mode, palette, clock and appointments are kept in the board, so that new surfaces can
 * be given the same state. Events from surfaces, tab headers and the docking manager come back to
 * the board, which finds the sender's pane, updates the active pane and tab and informs the host.
 * Changes caused by a drop are queued, because they destroy the widgets whose event is still
 * running.
 */
#include "UI/Calendar/CalendarBoard.h"

#include "Core/Localization.h"
#include "velDockManager/Manager.h"
#include "velDockManager/Panel.h"
#include "velDockManager/Theme.h"

#include <QtCore/QMetaObject>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

using Core::TEntityId;
using Domain::TMailCalendar;

namespace {

// Text with the characters of code 32 and below removed at both ends.
std::string TrimControls(const std::string& AText)
{
    // Narrows a half-open range from both ends, so "\t Team \n" gives "Team" and a text of nothing
    // but blanks gives an empty one. The cast to unsigned char matters for UTF-8: where char is
    // signed, the bytes of "Ä" would be negative, count as below 32 and be cut off.
    size_t first = 0;
    size_t last = AText.size();
    while (first < last && static_cast<unsigned char>(AText[first]) <= 32)
        ++first;
    while (last > first && static_cast<unsigned char>(AText[last - 1]) <= 32)
        --last;
    return AText.substr(first, last - first);
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B)
{
    // The sizes are compared first because std::equal reads as many characters from B as A has.
    // The comparison goes byte by byte, so upper and lower case of multi-byte UTF-8 letters are
    // not matched with each other here. The casts keep std::tolower within the range it is defined
    // for.
    return A.size() == B.size()
        && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
           });
}

// The tab strip above a pane's surface; lays its headers out again on every resize.
class TPaneHeaderStrip final : public QWidget {
public:
    explicit TPaneHeaderStrip(QWidget* AParent)
        : QWidget(AParent)
    {
    }
    // Called after each resize of the strip. A pane can change its width while the board keeps its
    // own, for example when a divider between docked panes moves, and then the board's resizeEvent
    // alone would leave the tabs at their old widths.
    std::function<void()> OnResized;

protected:
    void resizeEvent(QResizeEvent* AEvent) override
    {
        QWidget::resizeEvent(AEvent);
        if (OnResized)
            OnResized();
    }
};

// A drag over a pane surface or tab header: taken as a move when the board can use it.
void AnswerDragOver(QDragMoveEvent* AEvent, bool AAccept)
{
    if (AAccept)
        AEvent->acceptProposedAction();
    else
        AEvent->ignore();
}

// A 3-px bar in the calendar's colour.
class TAccentBar final : public QWidget {
public:
    explicit TAccentBar(QWidget* AParent)
        : QWidget(AParent)
    {
        // Lets the mouse through to the tab header below, so that pressing on the bar still clicks
        // or drags the tab.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void SetColor(uint32_t AColor)
    {
        FColor = AColor;
        update();
    }
    uint32_t Color() const { return FColor; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(FColor));
    }

private:
    uint32_t FColor = 0xFF2B579A;
};

}

// --- Pane layout ---------------------------------------------------------------------------

namespace CalendarPaneLayout {

// Finds the first place of a calendar as pane index and tab index. On a miss both results are -1,
// so they must not be used as indices unless the return value was checked.
bool Locate(const TVelCalendarPaneLayout& ALayout, const TEntityId& AId, int& APane, int& ATab)
{
    for (size_t p = 0; p < ALayout.size(); ++p)
        for (size_t t = 0; t < ALayout[p].size(); ++t)
            if (ALayout[p][t] == AId) {
                APane = static_cast<int>(p);
                ATab = static_cast<int>(t);
                return true;
            }
    APane = -1;
    ATab = -1;
    return false;
}

// Carries an arrangement over to a new set of calendars. Calendars that are still given keep their
// pane and order, vanished ones drop out along with panes left empty, and new ones get a pane of
// their own at the end. With panes {A,B},{C} and given calendars B, C, D the result is
// {B},{C},{D}.
TVelCalendarPaneLayout Rebuild(const TVelCalendarPaneLayout& ACurrent, const std::vector<TMailCalendar>& ACalendars)
{
    auto given = [&](const TEntityId& AId) {
        return std::any_of(ACalendars.begin(), ACalendars.end(), [&](const TMailCalendar& C) { return C.Id == AId; });
    };
    TVelCalendarPaneLayout result;
    int pane = 0;
    int tab = 0;
    for (const auto& ids : ACurrent) {
        std::vector<TEntityId> kept;
        // An id is kept once at most: Locate covers the panes already finished and std::find the
        // one being filled. A duplicate in the input would otherwise yield two tabs for one
        // calendar, while the lookups by id find just the first.
        for (const auto& id : ids)
            if (given(id) && !Locate(result, id, pane, tab) && std::find(kept.begin(), kept.end(), id) == kept.end())
                kept.push_back(id);
        if (!kept.empty())
            result.push_back(std::move(kept));
    }
    // Locate also sees the panes added by this loop, so a calendar given twice still gets a single
    // pane.
    for (const auto& calendar : ACalendars)
        if (!Locate(result, calendar.Id, pane, tab))
            result.push_back({ calendar.Id });
    return result;
}

// Puts a calendar as a tab directly behind the target calendar, within the same pane too: in
// {A,B,C}, A onto C gives {B,C,A}. Returns false and leaves the layout as it was when either id is
// missing or both name the same tab.
bool Overlay(TVelCalendarPaneLayout& ALayout, const TEntityId& AId, const TEntityId& ATargetId)
{
    int sourcePane = 0, sourceTab = 0, targetPane = 0, targetTab = 0;
    if (!Locate(ALayout, AId, sourcePane, sourceTab) || !Locate(ALayout, ATargetId, targetPane, targetTab)
        || (sourcePane == targetPane && sourceTab == targetTab))
        return false;
    auto& source = ALayout[static_cast<size_t>(sourcePane)];
    source.erase(source.begin() + sourceTab);
    // Removing an empty source pane shifts the panes behind it down by one. For {A},{B} with A
    // onto B, the target index goes from 1 to 0; without the correction the access below would run
    // past the end.
    if (source.empty()) {
        ALayout.erase(ALayout.begin() + sourcePane);
        if (sourcePane < targetPane)
            --targetPane;
    }
    auto& target = ALayout[static_cast<size_t>(targetPane)];
    // The target is searched again rather than taken from targetTab, since removing the source
    // from the same pane may have moved it one place to the left.
    const auto at = std::find(target.begin(), target.end(), ATargetId);
    target.insert(at + 1, AId);
    return true;
}

// Takes a calendar out of a shared pane and gives it a pane of its own directly to the right:
// {A,B},{C} with A becomes {B},{A},{C}. A calendar that is alone already is left as it is, with
// false as the answer.
bool Separate(TVelCalendarPaneLayout& ALayout, const TEntityId& AId)
{
    int pane = 0, tab = 0;
    if (!Locate(ALayout, AId, pane, tab) || ALayout[static_cast<size_t>(pane)].size() < 2)
        return false;
    auto& ids = ALayout[static_cast<size_t>(pane)];
    ids.erase(ids.begin() + tab);
    ALayout.insert(ALayout.begin() + pane + 1, std::vector<TEntityId> { AId });
    return true;
}

// Moves a calendar into a new pane before or after the target's pane. Source and target may be the
// same calendar as long as it shares its pane: {A,B} with A after A becomes {B},{A}, because the
// position comes from the pane index and not from the target's tab.
bool MoveToNewPane(TVelCalendarPaneLayout& ALayout, const TEntityId& AId, const TEntityId& ATargetId, bool AInsertAfter)
{
    int sourcePane = 0, sourceTab = 0, targetPane = 0, targetTab = 0;
    if (!Locate(ALayout, AId, sourcePane, sourceTab) || !Locate(ALayout, ATargetId, targetPane, targetTab))
        return false;
    if (sourcePane == targetPane && ALayout[static_cast<size_t>(sourcePane)].size() == 1)
        return false;
    auto& source = ALayout[static_cast<size_t>(sourcePane)];
    // A lone source takes its pane with it, which moves a target further right down by one: in
    // {A},{B},{C}, A after C turns target index 2 into 1, inserts at 2 and gives {B},{C},{A}. A
    // shared pane survives the removal, so its index stays valid.
    if (source.size() == 1) {
        ALayout.erase(ALayout.begin() + sourcePane);
        if (sourcePane < targetPane)
            --targetPane;
    } else {
        source.erase(source.begin() + sourceTab);
    }
    const int at = std::clamp(targetPane + (AInsertAfter ? 1 : 0), 0, static_cast<int>(ALayout.size()));
    ALayout.insert(ALayout.begin() + at, std::vector<TEntityId> { AId });
    return true;
}

}

// --- Pane surface and tab header -----------------------------------------------------------

TVelCalendarPaneSurface::TVelCalendarPaneSurface(TVelCalendarBoard* ABoard, QWidget* AParent)
    : TVelCalendarSurface(AParent)
    , FBoard(ABoard)
{
    setAcceptDrops(true);
}

// QDragEnterEvent derives from QDragMoveEvent, so entering and moving get their answer from the
// same test. Qt sends further move events to a widget once it has accepted the enter event.
void TVelCalendarPaneSurface::dragEnterEvent(QDragEnterEvent* AEvent) { dragMoveEvent(AEvent); }

void TVelCalendarPaneSurface::dragMoveEvent(QDragMoveEvent* AEvent)
{
    AnswerDragOver(AEvent, FBoard->SurfaceDragOver(AEvent->mimeData(), this));
}

void TVelCalendarPaneSurface::dropEvent(QDropEvent* AEvent)
{
    // The board just notes the drop and queues the rebuild, so this surface still exists when the
    // event is accepted on the next line.
    FBoard->SurfaceDragDrop(AEvent->mimeData(), this, AEvent->position());
    AEvent->acceptProposedAction();
}

TVelCalendarTabHeader::TVelCalendarTabHeader(TVelCalendarBoard* ABoard, QWidget* AParent)
    : QWidget(AParent)
    , FBoard(ABoard)
{
    setCursor(Qt::PointingHandCursor);
    setAcceptDrops(true);
}

void TVelCalendarTabHeader::SetColors(uint32_t AFill, uint32_t AStroke)
{
    FFill = AFill;
    FStroke = AStroke;
    update();
}

void TVelCalendarTabHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(FFill));
    painter.setPen(QPen(QColor::fromRgba(FStroke), 1));
    // The rectangle is drawn in by half a pixel so that the 1-pixel pen falls on whole pixels
    // inside the widget; on the outer edge, half of the line would be clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void TVelCalendarTabHeader::mousePressEvent(QMouseEvent* AEvent)
{
    QWidget::mousePressEvent(AEvent);
    // A left press may turn into a click or a drag, so both flags start out alike. A press of
    // another button clears them.
    FDragCandidate = AEvent->button() == Qt::LeftButton;
    FPressed = FDragCandidate;
    FDragOrigin = AEvent->position();
}

void TVelCalendarTabHeader::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    if (!FDragCandidate || !(AEvent->buttons() & Qt::LeftButton))
        return;
    const QPointF delta = AEvent->position() - FDragOrigin;
    // The drag begins once the pointer has moved 6 units on either axis: a shift of (5,5) still
    // counts as a click, (6,0) starts a drag.
    if (std::fabs(delta.x()) < 6 && std::fabs(delta.y()) < 6)
        return;
    // Both flags are cleared before the drag starts, so that neither a later move starts a second
    // drag nor a release counts as a click. The two board calls must keep this order: the first
    // records which calendar is dragged, and the second runs the whole drag before it returns and
    // evaluates that record at its end.
    FDragCandidate = false;
    FPressed = false;
    FBoard->TabDragStarted(this);
    FBoard->BeginTabDrag(this);
}

void TVelCalendarTabHeader::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // Worked out before the flags are reset below. The pointer has to be inside the header at
    // release, so a press can be called off by moving away.
    const bool click = FPressed && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint());
    FDragCandidate = false;
    FPressed = false;
    QWidget::mouseReleaseEvent(AEvent);
    if (click)
        FBoard->TabHeaderClick(this);
}

void TVelCalendarTabHeader::dragEnterEvent(QDragEnterEvent* AEvent) { dragMoveEvent(AEvent); }

void TVelCalendarTabHeader::dragMoveEvent(QDragMoveEvent* AEvent)
{
    AnswerDragOver(AEvent, FBoard->HeaderDragOver(AEvent->mimeData(), this));
}

void TVelCalendarTabHeader::dropEvent(QDropEvent* AEvent)
{
    FBoard->HeaderDragDrop(AEvent->mimeData(), this);
    AEvent->acceptProposedAction();
}

// --- Board ---------------------------------------------------------------------------------

TVelCalendarBoard::TCalendarPane::~TCalendarPane()
{
    // The tab records go first; the widgets they point to are children of Container and are freed
    // with it.
    Tabs.clear();
    // The container may be the parent of the control whose event is running (a close
    // button, a dropped-on surface): free it once that event is over.
    if (Container) {
        // A widget without a parent is a top-level one, so the container is hidden before it is
        // detached. Detaching also keeps it from being deleted along with the former parent before
        // the deferred deletion runs.
        Container->hide();
        Container->setParent(nullptr);
        Container->deleteLater();
    }
}

TVelCalendarBoard::TVelCalendarBoard(QWidget* AParent)
    : QWidget(AParent)
    , FClock(&CalendarDates::LocalNow)
{
    setFocusPolicy(Qt::StrongFocus);
    // Going through the day number drops the time of day, so the base date is today at midnight
    // and the first selection is today at 09:00.
    FBaseDate = CalendarDates::FromDayNumber(CalendarDates::DayNumber(FClock()));
    FSelectedDateTime = FBaseDate.AddHours(9);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FDockManager = new velDockManager::TvelDockManager(this);
    FDockManager->SetRestoreMainWindow(false);
    FDockManager->SetInnerFloating(true);
    // Close requests from a panel's own header are routed to DockPanelClose, which turns down the
    // closing and passes the wish on to the host.
    FDockManager->OnPanelClose = [this](velDockManager::TvelDockManager*, velDockManager::TvelDockPanel* APanel,
                                     bool& ACanClose) { DockPanelClose(APanel, ACanClose); };
    layout->addWidget(FDockManager);
}

TVelCalendarBoard::~TVelCalendarBoard()
{
    // Set first, so that callbacks or queued jobs that arrive during the teardown find the flag.
    // The docking manager then lets go of its panels before the panes release the containers shown
    // in them.
    FDestroying = true;
    FDockManager->Clear();
    FPanes.clear();
}

void TVelCalendarBoard::SetClock(std::function<Core::TDateTime()> AClock)
{
    // An empty function brings back the local system time. The clock is also stored for surfaces
    // that BuildPanes creates later.
    FClock = AClock ? std::move(AClock) : std::function<Core::TDateTime()>(&CalendarDates::LocalNow);
    for (const auto& pane : FPanes)
        pane->Surface->SetClock(FClock);
}

void TVelCalendarBoard::Queue(std::function<void(TVelCalendarBoard*)> AJob)
{
    // Runs a job once control is back in the event loop, when the event handler that asked for it
    // has returned. The pointer covers a board deleted in the meantime, and FDestroying covers the
    // time in which the destructor runs and the pointer is still set.
    QPointer<TVelCalendarBoard> board(this);
    QMetaObject::invokeMethod(
        this,
        [board, job = std::move(AJob)] {
            if (board && !board->FDestroying)
                job(board.data());
        },
        Qt::QueuedConnection);
}

// --- Texts and colours -----------------------------------------------------------------------

std::string TVelCalendarBoard::BoardCalendarCaption(const TMailCalendar& ACalendar) const
{
    // Takes the first text that is not blank: the display name, then the owner's address, then a
    // general word. A name of spaces alone therefore does not leave the tab without a caption.
    std::string caption = TrimControls(ACalendar.DisplayName);
    if (caption.empty())
        caption = TrimControls(ACalendar.OwnerAddress);
    if (caption.empty())
        caption = FLocalizationCatalog != nullptr ? FLocalizationCatalog->Translate("calendar.unnamed", "Kalender")
                                                  : std::string("Kalender");
    return caption;
}

std::string TVelCalendarBoard::CloseHint() const
{
    return FLocalizationCatalog != nullptr ? FLocalizationCatalog->Translate("calendar.close", "Kalender schließen")
                                           : std::string("Kalender schließen");
}

std::string TVelCalendarBoard::PaneCaption(int AIndex) const
{
    if (AIndex < 0 || AIndex >= PaneCount())
        return {};
    const TCalendarPane& pane = *FPanes[static_cast<size_t>(AIndex)];
    if (pane.Tabs.empty())
        return {};
    const std::string& name = pane.Tabs.front()->Calendar.DisplayName;
    // A shared pane is named after its first tab plus the number of the others: three tabs led by
    // "Team" give "Team + 2".
    if (pane.Tabs.size() >= 2)
        return Core::FormatTemplate("%s + %d", { name, static_cast<int64_t>(pane.Tabs.size() - 1) });
    return name;
}

std::string TVelCalendarBoard::PaneDockId(const TCalendarPane& APane) const
{
    std::string id = "calendar-pane";
    if (!APane.Tabs.empty())
        id += "-" + APane.Tabs.front()->Calendar.Id;
    std::string result;
    for (const char c : id) {
        if (c == '{' || c == '}')
            continue;
        result += (c == ':' || c == '/' || c == '\\') ? '-' : c;
    }
    return result;
}

uint32_t TVelCalendarBoard::CalendarColor(const TMailCalendar& ACalendar) const
{
    // Zero means that the calendar has no colour of its own. A colour without an alpha part would
    // be fully transparent, so it is made opaque: 0x00336699 becomes 0xFF336699, while a value
    // with an alpha part stays as it is.
    if (ACalendar.Color == 0)
        return FAccentColor;
    return (ACalendar.Color & 0xFF000000u) == 0 ? ACalendar.Color | 0xFF000000u : ACalendar.Color;
}

void TVelCalendarBoard::ApplyPalette(uint32_t ASurfaceColor, uint32_t ASecondaryColor, uint32_t ATextColor,
    uint32_t AMutedTextColor, uint32_t ALineColor, uint32_t ASelectedColor, uint32_t AHoverColor, uint32_t AAccentColor)
{
    FSurfaceColor = ASurfaceColor;
    FSecondaryColor = ASecondaryColor;
    FTextColor = ATextColor;
    FMutedTextColor = AMutedTextColor;
    FLineColor = ALineColor;
    FSelectedColor = ASelectedColor;
    FHoverColor = AHoverColor;
    FAccentColor = AAccentColor;
    velDockManager::TvelDockPalette palette;
    palette.Accent = AAccentColor;
    palette.Header = ASecondaryColor;
    palette.Content = ASurfaceColor;
    palette.Surface = ASecondaryColor;
    palette.Border = ALineColor;
    palette.Line = ALineColor;
    palette.Text = ATextColor;
    palette.TextMuted = AMutedTextColor;
    palette.Selection = ASelectedColor;
    palette.Hover = AHoverColor;
    palette.AccentText = 0xFFFFFFFF;
    FDockManager->Theme().ApplyPalette(palette);
    for (const auto& pane : FPanes)
        ApplyPanePalette(*pane);
    // ApplyPanePalette has just painted all tab headers as inactive, so the active one has to be
    // marked again afterwards.
    UpdateTabHighlight();
}

void TVelCalendarBoard::SetStyle(const TVelCalendarStyle& AStyle)
{
    FStyle = AStyle;
    for (const auto& pane : FPanes)
        pane->Surface->SetStyle(FStyle);
}

void TVelCalendarBoard::ApplyPanePalette(TCalendarPane& APane)
{
    for (const auto& tab : APane.Tabs) {
        tab->Header->SetColors(FSecondaryColor, FLineColor);
        QPalette caption = tab->CaptionLabel->palette();
        caption.setColor(QPalette::WindowText, QColor::fromRgba(FTextColor));
        tab->CaptionLabel->setPalette(caption);
        QPalette close = tab->CloseButton->palette();
        close.setColor(QPalette::ButtonText, QColor::fromRgba(FMutedTextColor));
        tab->CloseButton->setPalette(close);
        // The cast relies on BuildPanes, which creates a TAccentBar for this field; another widget
        // type there would make it invalid.
        static_cast<TAccentBar*>(tab->Accent)->SetColor(CalendarColor(tab->Calendar));
    }
    APane.Surface->SetStyle(FStyle);
    APane.Surface->ApplyPalette(FSurfaceColor, FSecondaryColor, FTextColor, FMutedTextColor, FLineColor, FSelectedColor,
        FHoverColor, FAccentColor);
}

void TVelCalendarBoard::UpdateTabHighlight()
{
    for (size_t p = 0; p < FPanes.size(); ++p)
        for (size_t t = 0; t < FPanes[p]->Tabs.size(); ++t) {
            const bool active = static_cast<int>(p) == FActivePane && static_cast<int>(t) == FActiveTab;
            FPanes[p]->Tabs[t]->Header->SetColors(active ? FSurfaceColor : FSecondaryColor, FLineColor);
        }
}

void TVelCalendarBoard::ApplyLocalization(const Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // The board keeps the bare pointer and reads it again when panes are rebuilt, so the catalog
    // must outlive its use here. With a null pointer the captions and hints built in this class
    // fall back to their German defaults.
    FLocalizationCatalog = ACatalog;
    for (size_t p = 0; p < FPanes.size(); ++p) {
        TCalendarPane& pane = *FPanes[p];
        for (const auto& tab : pane.Tabs) {
            tab->CaptionLabel->setText(QString::fromStdString(BoardCalendarCaption(tab->Calendar)));
            tab->CloseButton->setToolTip(QString::fromStdString(CloseHint()));
        }
        pane.Surface->ApplyLocalization(ACatalog);
        if (velDockManager::TvelDockPanel* panel = FDockManager->FindPanel(pane.DockPanelId))
            panel->SetCaption(PaneCaption(static_cast<int>(p)));
    }
}

// --- Lookups ---------------------------------------------------------------------------------

bool TVelCalendarBoard::TryGetCalendar(const TEntityId& AId, TMailCalendar& ACalendar) const
{
    for (const auto& calendar : FCalendars)
        if (calendar.Id == AId) {
            // The result is written on a hit alone; on a miss the caller's object keeps what it
            // held.
            ACalendar = calendar;
            return true;
        }
    return false;
}

int TVelCalendarBoard::PaneIndexOfControl(const QObject* AControl) const
{
    for (size_t p = 0; p < FPanes.size(); ++p) {
        const TCalendarPane& pane = *FPanes[p];
        // Compares addresses without dereferencing the sender, so a widget from a pane that is
        // already gone simply yields -1. That case is real, because containers are deleted after
        // their pane record.
        if (AControl == pane.Surface || AControl == pane.HeaderStrip || AControl == pane.Container.data())
            return static_cast<int>(p);
    }
    return -1;
}

bool TVelCalendarBoard::TryLocateCalendar(const TEntityId& AId, int& APane, int& ATab) const
{
    // The layout is derived from FPanes at the time of the call, so the indices found fit FPanes
    // until the next rebuild.
    return CalendarPaneLayout::Locate(CurrentPaneLayout(), AId, APane, ATab);
}

bool TVelCalendarBoard::TryLocateTabControl(const QObject* AControl, int& APane, int& ATab) const
{
    for (size_t p = 0; p < FPanes.size(); ++p)
        for (size_t t = 0; t < FPanes[p]->Tabs.size(); ++t) {
            const TCalendarTab& tab = *FPanes[p]->Tabs[t];
            if (AControl == tab.Header || AControl == tab.CloseButton) {
                APane = static_cast<int>(p);
                ATab = static_cast<int>(t);
                return true;
            }
        }
    APane = -1;
    ATab = -1;
    return false;
}

QMimeData* TVelCalendarBoard::TabDragData(const TEntityId& ACalendarId) const
{
    auto* data = new QMimeData;
    // The payload is the board's address as a decimal number, a line feed and the calendar id. The
    // address serves as a mark of origin and is compared, not turned back into a pointer. The
    // caller owns the returned object; BeginTabDrag hands it to QDrag.
    const QByteArray payload = QByteArray::number(reinterpret_cast<quintptr>(this)) + '\n' + QByteArray::fromStdString(ACalendarId);
    data->setData(QString::fromLatin1(CalendarTabMimeType), payload);
    return data;
}

bool TVelCalendarBoard::TryLocateDragSource(const QMimeData* AData, int& APane, int& ATab) const
{
    APane = -1;
    ATab = -1;
    if (AData == nullptr || !AData->hasFormat(QString::fromLatin1(CalendarTabMimeType)))
        return false;
    const QByteArray payload = AData->data(QString::fromLatin1(CalendarTabMimeType));
    // Splits at the first line feed, which is the right one because the number before it consists
    // of digits. A drag that starts on another board carries a different number and is refused,
    // since its calendar need not exist here.
    const qsizetype newline = payload.indexOf('\n');
    if (newline < 0 || payload.left(newline) != QByteArray::number(reinterpret_cast<quintptr>(this)))
        return false;
    return TryLocateCalendar(payload.mid(newline + 1).toStdString(), APane, ATab);
}

TVelCalendarSurface* TVelCalendarBoard::ActiveSurface() const
{
    if (FActivePane >= 0 && FActivePane < PaneCount())
        return FPanes[static_cast<size_t>(FActivePane)]->Surface;
    // Without a valid active pane the first one answers, so the result is null only when the board
    // has no panes.
    return FPanes.empty() ? nullptr : FPanes.front()->Surface;
}

TVelCalendarPaneLayout TVelCalendarBoard::CurrentPaneLayout() const
{
    TVelCalendarPaneLayout layout;
    for (const auto& pane : FPanes) {
        std::vector<TEntityId> ids;
        for (const auto& tab : pane->Tabs)
            ids.push_back(tab->Calendar.Id);
        layout.push_back(std::move(ids));
    }
    return layout;
}

TEntityId TVelCalendarBoard::ActiveCalendarId() const
{
    if (FActivePane >= 0 && FActivePane < PaneCount()) {
        const auto& tabs = FPanes[static_cast<size_t>(FActivePane)]->Tabs;
        if (FActiveTab >= 0 && FActiveTab < static_cast<int>(tabs.size()))
            return tabs[static_cast<size_t>(FActiveTab)]->Calendar.Id;
    }
    return {};
}

int TVelCalendarBoard::CalendarCount() const
{
    int count = 0;
    for (const auto& pane : FPanes)
        count += static_cast<int>(pane->Tabs.size());
    return count;
}

Core::TDateTime TVelCalendarBoard::SelectedDateTime() const
{
    const TVelCalendarSurface* surface = ActiveSurface();
    return surface != nullptr ? surface->SelectedDateTime() : FSelectedDateTime;
}

bool TVelCalendarBoard::TryGetSelectedAppointment(Domain::TAppointment& AAppointment) const
{
    const TVelCalendarSurface* surface = ActiveSurface();
    if (surface == nullptr) {
        AAppointment = Domain::TAppointment();
        return false;
    }
    return surface->TryGetSelectedAppointment(AAppointment);
}

// --- Building ----------------------------------------------------------------------------------

void TVelCalendarBoard::BuildPanes(const TVelCalendarPaneLayout& ALayout, const TEntityId& AActiveId)
{
    // Replaces all panes by new ones for the given layout. The local guard ends the docking
    // manager's update on each way out, including an exception; without that the manager would
    // stay in its update state.
    FDockManager->BeginUpdate();
    struct TEndUpdate {
        velDockManager::TvelDockManager* Manager;
        ~TEndUpdate() { Manager->EndUpdate(); }
    } endUpdate { FDockManager };

    // The manager lets go of the old panels before the pane records are destroyed and their
    // containers detached. The indices go back to the first tab, which remains the choice when
    // AActiveId is not found below.
    FDockManager->Clear();
    FPanes.clear();
    FActivePane = 0;
    FActiveTab = 0;
    for (const auto& ids : ALayout) {
        if (ids.empty())
            continue;
        auto pane = std::make_unique<TCalendarPane>();
        pane->Container = new QWidget(FDockManager);
        auto* column = new QVBoxLayout(pane->Container);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        auto* strip = new TPaneHeaderStrip(pane->Container);
        strip->setFixedHeight(32);
        pane->HeaderStrip = strip;
        column->addWidget(strip);
        pane->Surface = new TVelCalendarPaneSurface(this, pane->Container);
        column->addWidget(pane->Surface, 1);
        TVelCalendarPaneSurface* surface = pane->Surface;
        // The new surface gets the board's stored state before its handlers are connected, so that
        // notifications raised by these calls do not reach the board or the host.
        surface->SetClock(FClock);
        surface->SetBaseDate(FBaseDate);
        surface->SetViewMode(FViewMode);
        surface->SetSelectedDateTime(FSelectedDateTime);
        surface->setToolTip(toolTip());
        surface->OnScrollChanged = [this](QObject* ASender) { SurfaceScrollChanged(ASender); };
        surface->OnSelectionChanged = [this](QObject* ASender) { SurfaceSelectionChanged(ASender); };
        surface->OnOpenItem = [this](QObject* ASender) { SurfaceOpenItem(ASender); };
        surface->OnAppointmentMove = [this](QObject*, const Domain::TAppointment& AAppointment, Core::TDateTime AStart,
                                         Core::TDateTime AEnd) {
            if (OnAppointmentMove)
                OnAppointmentMove(this, AAppointment, AStart, AEnd);
        };
        for (const auto& id : ids) {
            TMailCalendar calendar;
            // A layout may name a calendar that is not in FCalendars. Such an id is skipped, and a
            // pane left without tabs is dropped further down together with its widgets.
            if (!TryGetCalendar(id, calendar))
                continue;
            auto tab = std::make_unique<TCalendarTab>();
            tab->Calendar = calendar;
            tab->Header = new TVelCalendarTabHeader(this, strip);
            auto* accent = new TAccentBar(tab->Header);
            tab->Accent = accent;
            tab->CaptionLabel = new QLabel(tab->Header);
            tab->CaptionLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            QFont font = tab->CaptionLabel->font();
            font.setPixelSize(11);
            font.setBold(true);
            tab->CaptionLabel->setFont(font);
            tab->CaptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
            tab->CaptionLabel->setText(QString::fromStdString(BoardCalendarCaption(calendar)));
            tab->CloseButton = new QToolButton(tab->Header);
            tab->CloseButton->setText(QStringLiteral("×"));
            tab->CloseButton->setAutoRaise(true);
            tab->CloseButton->setCursor(Qt::PointingHandCursor);
            tab->CloseButton->setToolTip(QString::fromStdString(CloseHint()));
            QToolButton* button = tab->CloseButton;
            // The button is captured as the sender, and TabCloseClick looks up its tab at the time
            // of the click, so no index is stored that could become outdated.
            QObject::connect(button, &QToolButton::clicked, this, [this, button] { TabCloseClick(button); });
            pane->Tabs.push_back(std::move(tab));
        }
        if (pane->Tabs.empty())
            continue;
        pane->DockPanelId = PaneDockId(*pane);
        if (FLocalizationCatalog != nullptr)
            surface->ApplyLocalization(FLocalizationCatalog);
        // The pane joins FPanes before its panel is made, because PaneCaption and the docking
        // share below both count it. From here on the reference is used, since the local pointer
        // has been moved from.
        FPanes.push_back(std::move(pane));
        TCalendarPane& added = *FPanes.back();
        ApplyPanePalette(added);
        AssignPaneCalendars(added);
        velDockManager::TvelDockPanel* panel
            = FDockManager->AddFrame(added.DockPanelId, added.Container, PaneCaption(PaneCount() - 1));
        panel->SetAccentColor(CalendarColor(added.Tabs.front()->Calendar));
        // A pane with one tab hides its strip and with it the tab's close button, so the panel
        // header has to offer closing. With several tabs the buttons do that, and DockPanelClose
        // has no single calendar it could report.
        panel->SetCanClose(added.Tabs.size() == 1);
        panel->SetCanFloat(true);
        panel->SetCanMove(true);
        panel->SetCanAutoHide(false);
        panel->SetShowHeader(true);
        panel->SetMinWidth(260);
        panel->SetMinHeight(220);
        // The fraction passed shrinks with the number of panes: 1/2 for the second, 1/3 for the
        // third. The first pane has no neighbour yet and needs no docking call.
        if (PaneCount() > 1)
            FDockManager->Dock(added.DockPanelId, velDockManager::dkRight, std::string(), 1.0 / PaneCount());
        // Captures the strip instead of the pane. The strip can outlive its pane record until the
        // deferred deletion, and the lookup then finds nothing instead of using freed memory.
        static_cast<TPaneHeaderStrip*>(added.HeaderStrip)->OnResized = [this, strip = added.HeaderStrip] {
            const int index = PaneIndexOfControl(strip);
            if (index >= 0)
                LayoutPaneTabs(*FPanes[static_cast<size_t>(index)]);
        };
    }
    int pane = 0;
    int tab = 0;
    if (TryLocateCalendar(AActiveId, pane, tab)) {
        FActivePane = pane;
        FActiveTab = tab;
    }
    // These steps need the complete set of panes and the final active tab. The new surfaces start
    // without appointments, so the stored ones are handed out again after each rebuild.
    LayoutAllTabs();
    UpdateTabHighlight();
    DistributeAppointments();
}

void TVelCalendarBoard::RebuildPanes()
{
    // Taken as a copy before the rebuild, because BuildPanes destroys the tabs that hold the id
    // and resets the active indices.
    const TEntityId active = ActiveCalendarId();
    BuildPanes(CalendarPaneLayout::Rebuild(CurrentPaneLayout(), FCalendars), active);
}

void TVelCalendarBoard::AssignPaneCalendars(TCalendarPane& APane)
{
    std::vector<TMailCalendar> calendars;
    for (const auto& tab : APane.Tabs)
        calendars.push_back(tab->Calendar);
    APane.Surface->SetCalendars(calendars);
}

void TVelCalendarBoard::LayoutPaneTabs(TCalendarPane& APane)
{
    if (APane.Tabs.empty())
        return;
    // A single calendar needs no tab strip; the panel header already shows its name.
    APane.HeaderStrip->setVisible(APane.Tabs.size() >= 2);
    const int n = static_cast<int>(APane.Tabs.size());
    const float width = static_cast<float>(APane.HeaderStrip->width());
    const int height = APane.HeaderStrip->height();
    float left = 0;
    for (int i = 0; i < n; ++i) {
        // The last tab takes whatever width is left, so the strip is filled to its edge.
        const float tabWidth = i == n - 1 ? std::max(0.0f, width - left) : width / static_cast<float>(n);
        TCalendarTab& tab = *APane.Tabs[static_cast<size_t>(i)];
        // Both edges are rounded and the width is their difference, which leaves no gaps or
        // overlaps: 100 pixels for three tabs give widths of 33, 34 and 33, starting at 0, 33 and
        // 67.
        const int x = static_cast<int>(std::lround(left));
        const int w = static_cast<int>(std::lround(left + tabWidth)) - x;
        tab.Header->setGeometry(x, 0, w, height);
        tab.Accent->setGeometry(0, height - 3, w, 3);
        // The close button takes 28 pixels at the right, and the caption keeps 10 pixels of margin
        // and 4 of distance to the button: a tab of 100 pixels has its caption from 10 to 68 and
        // its button from 72. The limits at zero keep very narrow tabs from getting negative
        // widths.
        tab.CloseButton->setGeometry(std::max(0, w - 28), 0, std::min(28, w), height - 3);
        tab.CaptionLabel->setGeometry(10, 0, std::max(0, w - 10 - 28 - 4), height - 3);
        tab.Header->show();
        left += tabWidth;
    }
}

void TVelCalendarBoard::LayoutAllTabs()
{
    for (const auto& pane : FPanes)
        LayoutPaneTabs(*pane);
}

void TVelCalendarBoard::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    LayoutAllTabs();
}

void TVelCalendarBoard::DistributeAppointments()
{
    for (const auto& pane : FPanes) {
        std::vector<Domain::TAppointment> appointments;
        for (const auto& appointment : FAppointments)
            for (const auto& tab : pane->Tabs)
                if (tab->Calendar.Id == appointment.CalendarId) {
                    appointments.push_back(appointment);
                    // One match is enough: the appointment goes to the pane's surface once and
                    // keeps its place in the given order. Appointments whose calendar has no tab
                    // in the pane are left out.
                    break;
                }
        pane->Surface->SetAppointments(appointments);
    }
}

// --- Operations ------------------------------------------------------------------------------

void TVelCalendarBoard::SetCalendars(const std::vector<TMailCalendar>& ACalendars)
{
    // The new list has to be stored first, since RebuildPanes takes both the surviving ids and the
    // fresh calendar data from it.
    FCalendars = ACalendars;
    RebuildPanes();
}

void TVelCalendarBoard::SetAppointments(const std::vector<Domain::TAppointment>& AAppointments)
{
    FAppointments = AAppointments;
    DistributeAppointments();
}

bool TVelCalendarBoard::OverlayCalendar(const TEntityId& ACalendarId, const TEntityId& ATargetCalendarId)
{
    TVelCalendarPaneLayout layout = CurrentPaneLayout();
    if (!CalendarPaneLayout::Overlay(layout, ACalendarId, ATargetCalendarId))
        return false;
    // The rebuild reads ACalendarId again after the old panes are gone, so the argument must not
    // refer to an id stored inside a tab. The moved calendar becomes the active one.
    BuildPanes(layout, ACalendarId);
    return true;
}

bool TVelCalendarBoard::SeparateCalendar(const TEntityId& ACalendarId)
{
    TVelCalendarPaneLayout layout = CurrentPaneLayout();
    if (!CalendarPaneLayout::Separate(layout, ACalendarId))
        return false;
    BuildPanes(layout, ACalendarId);
    return true;
}

bool TVelCalendarBoard::MoveCalendarToNewPane(const TEntityId& ASourceId, const TEntityId& ATargetId, bool AInsertAfter)
{
    TVelCalendarPaneLayout layout = CurrentPaneLayout();
    if (!CalendarPaneLayout::MoveToNewPane(layout, ASourceId, ATargetId, AInsertAfter))
        return false;
    BuildPanes(layout, ASourceId);
    return true;
}

void TVelCalendarBoard::RefreshCurrentTime()
{
    for (const auto& pane : FPanes)
        pane->Surface->RefreshCurrentTime();
}

void TVelCalendarBoard::SetBaseDate(Core::TDateTime AValue)
{
    FBaseDate = AValue;
    for (const auto& pane : FPanes)
        pane->Surface->SetBaseDate(AValue);
}

void TVelCalendarBoard::SetViewMode(TVelCalendarViewMode AValue)
{
    FViewMode = AValue;
    for (const auto& pane : FPanes)
        pane->Surface->SetViewMode(AValue);
}

void TVelCalendarBoard::SetSelectedDateTime(Core::TDateTime AValue)
{
    FSelectedDateTime = AValue;
    for (const auto& pane : FPanes)
        pane->Surface->SetSelectedDateTime(AValue);
}

// --- Surface events ----------------------------------------------------------------------------

void TVelCalendarBoard::SurfaceScrollChanged(QObject* ASender)
{
    // Setting the offset of another surface can raise this event again. The flag stops that echo,
    // which would otherwise send the panes' offsets back and forth.
    if (FSynchronizingScroll)
        return;
    const int index = PaneIndexOfControl(ASender);
    if (index < 0)
        return;
    const float offset = FPanes[static_cast<size_t>(index)]->Surface->ScrollOffset();
    FSynchronizingScroll = true;
    ++FScrollSynchronizations;
    // Clears the flag on leaving the function, also through an exception; if it stayed set, the
    // panes would no longer scroll together.
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } clear { FSynchronizingScroll };
    for (size_t p = 0; p < FPanes.size(); ++p)
        if (static_cast<int>(p) != index)
            FPanes[p]->Surface->SetScrollOffset(offset);
}

void TVelCalendarBoard::SurfaceSelectionChanged(QObject* ASender)
{
    const int index = PaneIndexOfControl(ASender);
    if (index >= 0) {
        FActivePane = index;
        Domain::TAppointment appointment;
        int pane = 0;
        int tab = 0;
        // A surface can show several calendars, so the selected appointment decides which tab
        // becomes active. Without one the tab number is kept if the pane has it; otherwise it
        // falls back to 0, as when tab 2 was active and the new pane has two tabs.
        if (FPanes[static_cast<size_t>(index)]->Surface->TryGetSelectedAppointment(appointment)
            && TryLocateCalendar(appointment.CalendarId, pane, tab)) {
            FActivePane = pane;
            FActiveTab = tab;
        } else if (FActiveTab >= static_cast<int>(FPanes[static_cast<size_t>(index)]->Tabs.size())) {
            FActiveTab = 0;
        }
    }
    UpdateTabHighlight();
    // Read after the active pane has been set, because SelectedDateTime asks the active surface.
    // The stored value is what surfaces receive at the next rebuild.
    FSelectedDateTime = SelectedDateTime();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TVelCalendarBoard::SurfaceOpenItem(QObject* ASender)
{
    const int index = PaneIndexOfControl(ASender);
    // Set before the host is called, so that a host asking for the selected appointment gets it
    // from the surface on which the item was opened.
    if (index >= 0)
        FActivePane = index;
    UpdateTabHighlight();
    if (OnOpenItem)
        OnOpenItem(this);
}

void TVelCalendarBoard::TabHeaderClick(TVelCalendarTabHeader* AHeader)
{
    int pane = 0;
    int tab = 0;
    if (!TryLocateTabControl(AHeader, pane, tab))
        return;
    FActivePane = pane;
    FActiveTab = tab;
    FSelectedDateTime = FPanes[static_cast<size_t>(pane)]->Surface->SelectedDateTime();
    UpdateTabHighlight();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TVelCalendarBoard::TabCloseClick(QObject* ASender)
{
    int pane = 0;
    int tab = 0;
    // This is a request alone: the tab stays until the host passes a calendar list without this
    // calendar to SetCalendars.
    if (TryLocateTabControl(ASender, pane, tab) && OnCalendarClose)
        OnCalendarClose(this, FPanes[static_cast<size_t>(pane)]->Tabs[static_cast<size_t>(tab)]->Calendar.Id);
}

void TVelCalendarBoard::DockPanelClose(velDockManager::TvelDockPanel* APanel, bool& ACanClose)
{
    // The host removes calendars (through SetCalendars); the docking manager never does.
    ACanClose = false;
    if (APanel == nullptr || !OnCalendarClose)
        return;
    for (const auto& pane : FPanes)
        if (SameTextIgnoringCase(pane->DockPanelId, APanel->Id()) && pane->Tabs.size() == 1) {
            OnCalendarClose(this, pane->Tabs.front()->Calendar.Id);
            // Leaves at once after the callback. The host may have called SetCalendars in it,
            // which replaces the contents of FPanes and would make it invalid to continue the
            // loop.
            return;
        }
}

// --- Tab dragging ------------------------------------------------------------------------------

void TVelCalendarBoard::TabDragStarted(TVelCalendarTabHeader* AHeader)
{
    // Clears what an earlier drag left behind, so that HeaderDragEnd judges the current drag
    // alone.
    FDragCalendarId.clear();
    FInternalDragHandled = false;
    int pane = 0;
    int tab = 0;
    if (TryLocateTabControl(AHeader, pane, tab))
        FDragCalendarId = FPanes[static_cast<size_t>(pane)]->Tabs[static_cast<size_t>(tab)]->Calendar.Id;
}

bool TVelCalendarBoard::BeginTabDrag(TVelCalendarTabHeader* AHeader)
{
    int pane = 0;
    int tab = 0;
    if (!TryLocateTabControl(AHeader, pane, tab) || AHeader->window() == nullptr)
        return false;
    const Core::TEntityId id = FPanes[static_cast<size_t>(pane)]->Tabs[static_cast<size_t>(tab)]->Calendar.Id;
    QPixmap picture = FPanes[static_cast<size_t>(pane)]->Container->grab();
    auto* drag = new QDrag(AHeader);
    drag->setMimeData(TabDragData(id));
    if (picture.width() > 0 && picture.height() > 0) {
        double w = picture.width();
        double h = picture.height();
        if (w > 440 || h > 320) {
            // One factor for both sides keeps the proportions, and the stricter limit wins: 1760 x
            // 800 gives min(0.25, 0.4), hence 440 x 200. Smaller pictures are not enlarged, and
            // the lower bound of 1 keeps a very flat picture from vanishing.
            const double scale = std::min(440.0 / w, 320.0 / h);
            w = std::max(1.0, std::nearbyint(w * scale));
            h = std::max(1.0, std::nearbyint(h * scale));
        }
        QPixmap image(static_cast<int>(w), static_cast<int>(h));
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setOpacity(0.78);
        painter.drawPixmap(image.rect(), picture);
        painter.end();
        drag->setPixmap(image);
    } else {
        drag->setPixmap(AHeader->grab());
    }
    // QDrag::exec processes events until the drag ends, and the board may be deleted during that
    // time. The pointer tells whether the members can still be touched afterwards.
    QPointer<TVelCalendarBoard> board(this);
    drag->exec(Qt::MoveAction);
    if (board)
        HeaderDragEnd();
    return true;
}

bool TVelCalendarBoard::HeaderDragOver(const QMimeData* AData, TVelCalendarTabHeader* ATarget) const
{
    int sourcePane = 0, sourceTab = 0, targetPane = 0, targetTab = 0;
    // The order of the tests counts: the indices are compared only after both lookups have
    // succeeded. A tab cannot be dropped on itself, but it can on another tab of its own pane,
    // which reorders them.
    return TryLocateDragSource(AData, sourcePane, sourceTab) && TryLocateTabControl(ATarget, targetPane, targetTab)
        && !(sourcePane == targetPane && sourceTab == targetTab);
}

void TVelCalendarBoard::HeaderDragDrop(const QMimeData* AData, TVelCalendarTabHeader* ATarget)
{
    int sourcePane = 0, sourceTab = 0, targetPane = 0, targetTab = 0;
    if (!TryLocateDragSource(AData, sourcePane, sourceTab) || !TryLocateTabControl(ATarget, targetPane, targetTab))
        return;
    // Tells HeaderDragEnd that the drop has found its place; otherwise it would also queue a
    // separation of the same calendar.
    FInternalDragHandled = true;
    // Both ids are copied into the job, because by the time it runs the panes, and with them the
    // indices, may have changed. If one of the calendars is gone by then, OverlayCalendar changes
    // nothing.
    const TEntityId sourceId = FPanes[static_cast<size_t>(sourcePane)]->Tabs[static_cast<size_t>(sourceTab)]->Calendar.Id;
    const TEntityId targetId = FPanes[static_cast<size_t>(targetPane)]->Tabs[static_cast<size_t>(targetTab)]->Calendar.Id;
    Queue([sourceId, targetId](TVelCalendarBoard* ABoard) { ABoard->OverlayCalendar(sourceId, targetId); });
}

bool TVelCalendarBoard::SurfaceDragOver(const QMimeData* AData, TVelCalendarPaneSurface* ATarget) const
{
    int sourcePane = 0, sourceTab = 0;
    const int targetPane = PaneIndexOfControl(ATarget);
    // The pane's own surface is a valid target only if it has at least two tabs; a lone calendar
    // moved beside itself would change nothing. The source lookup stands first because sourcePane
    // is -1 when it fails.
    return TryLocateDragSource(AData, sourcePane, sourceTab) && targetPane >= 0
        && (FPanes[static_cast<size_t>(sourcePane)]->Tabs.size() >= 2 || targetPane != sourcePane);
}

void TVelCalendarBoard::SurfaceDragDrop(const QMimeData* AData, TVelCalendarPaneSurface* ATarget, QPointF APoint)
{
    int sourcePane = 0, sourceTab = 0;
    const int targetPane = PaneIndexOfControl(ATarget);
    if (!TryLocateDragSource(AData, sourcePane, sourceTab) || targetPane < 0)
        return;
    FInternalDragHandled = true;
    const TEntityId sourceId = FPanes[static_cast<size_t>(sourcePane)]->Tabs[static_cast<size_t>(sourceTab)]->Calendar.Id;
    // The first tab stands for the whole target pane. It may be the dragged calendar itself, which
    // MoveToNewPane allows in a shared pane.
    const TEntityId targetId = FPanes[static_cast<size_t>(targetPane)]->Tabs.front()->Calendar.Id;
    // The half of the surface under the pointer picks the side: at a width of 300, x = 149 inserts
    // to the left and x = 150 to the right.
    const bool insertAfter = APoint.x() >= ATarget->width() / 2.0;
    Queue([sourceId, targetId, insertAfter](TVelCalendarBoard* ABoard) {
        ABoard->MoveCalendarToNewPane(sourceId, targetId, insertAfter);
    });
}

void TVelCalendarBoard::HeaderDragEnd()
{
    // A drag that no tab or surface of this board has taken splits the calendar off into its own
    // pane. For a calendar that is alone in its pane, SeparateCalendar refuses and nothing is
    // rebuilt.
    if (!FInternalDragHandled && !FDragCalendarId.empty()) {
        const TEntityId id = FDragCalendarId;
        Queue([id](TVelCalendarBoard* ABoard) { ABoard->SeparateCalendar(id); });
    }
    FDragCalendarId.clear();
    FInternalDragHandled = false;
}

}
