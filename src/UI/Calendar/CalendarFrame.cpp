/*
 * Runs the calendar module's window: a sidebar with a month picker and three checkable calendar
 * lists, beside a header, the board and a selection line. Navigation changes FAnchorDate or
 * FViewMode and calls Refresh, which reads the repository or hands the load to the host; results
 * come back through ApplyCalendarSnapshot, which refills the lists and ends in ApplyAppointments.
 * FAppointments keeps timed entries in UTC, while the board gets filtered copies in local time.
 * Check marks live in the list items themselves. FUpdatingCalendarList and FUpdatingMiniCalendar
 * keep changes made by code from being handled like clicks. Bind comes before
 * RestoreCalendarState, since it resets what that sets.
 */
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Views/CollectionCaptions.h"

#include "Application/Contracts.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Domain/TimeHelpers.h"
#include "UI/Calendar/CompactCalendar.h"
#include "UI/Modules/ModuleWorkspace.h"

#include "UI/Views/InterfaceDates.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include <QtCore/QMetaObject>
#include <QtGui/QAction>
#include <QtGui/QCursor>
#include <QtWidgets/QMenu>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Velmora::UI {

using Core::TDateTime;
using Core::TEntityId;
using Domain::TAppointment;
using Domain::TMailCalendar;
using namespace CalendarDates;

namespace {

// Goes through QString because its lowering knows Unicode: "Ä" becomes "ä", which a byte-wise
// lowering of UTF-8 would miss. Ids, owners and provider names are compared in this form.
std::string Lower(std::string_view AText)
{
    return QString::fromUtf8(AText.data(), static_cast<qsizetype>(AText.size())).toLower().toStdString();
}

bool SameIgnoringCase(std::string_view A, std::string_view B) { return Lower(A) == Lower(B); }

// Cuts the text by the byte length of the prefix before comparing, which fits the plain ASCII
// prefixes it is called with. A text shorter than the prefix fails at once.
bool StartsWithIgnoringCase(std::string_view AText, std::string_view APrefix)
{
    return AText.size() >= APrefix.size() && SameIgnoringCase(AText.substr(0, APrefix.size()), APrefix);
}

bool ContainsIgnoringCase(const std::string& AText, const QString& ANeedle)
{
    return QString::fromStdString(AText).contains(ANeedle, Qt::CaseInsensitive);
}

// The four arrays run in parallel: index 0 is the user's own calendars, 1 the shared mailboxes, 2
// the personally shared ones. ApplyCalendarSnapshot uses TCalendarListGroup values as the same
// index, so the order here and in that enum must agree.
constexpr const char* GroupNames[3] = { "OwnCalendarGroupLayout", "SharedMailboxCalendarGroupLayout",
    "PersonalSharedCalendarGroupLayout" };
constexpr const char* ListNames[3] = { "CalendarList", "SharedMailboxCalendarList", "PersonalSharedCalendarList" };
constexpr const char* TitleNames[3] = { "CalendarListTitle", "SharedMailboxCalendarTitle", "PersonalSharedCalendarTitle" };
constexpr const char* TitleTexts[3] = { "Eigene Kalender", "Freigegebene Postfächer", "Persönlich freigegebene Kalender" };

// Local wall-clock time to UTC without raising: a time inside a spring-forward gap (a
// drag onto 02:30 of that day, a view starting at a midnight the zone skips) is read as
// RFC 5545 reads it, with the offset in force before the gap.
TDateTime LocalToUtcLenient(TDateTime ALocal)
{
    return Domain::TTimeZone::Host().LocalToUtc(ALocal, Domain::ltrRfc5545);
}

}

// Splits the sidebar's height between month picker and lists. The lists ask for 20 per group
// title, 8 between groups, 2 below each title and 18 per row; the picker gets the rest within 128
// to 200. Two groups with five calendars need 40 + 8 + 4 + 90 = 142, so 300 available gives the
// picker 158 and the rows 18.
TCalendarListArrangement ArrangeCalendarListHeights(int AVisibleGroups, int ACalendars, float AAvailable)
{
    const float g = static_cast<float>(AVisibleGroups);
    const float n = static_cast<float>(ACalendars);
    const float needed = AVisibleGroups > 0 && ACalendars > 0 ? g * 20 + std::max(0.0f, g - 1) * 8 + g * 2 + n * 18 : 0;
    TCalendarListArrangement result;
    result.MiniCalendarHeight = std::min(200.0f, std::max(128.0f, AAvailable - needed));
    // Without groups or calendars there is nothing to divide, and the division by n below must not
    // be reached with zero. The picker height is already set at this point; RowHeight keeps its
    // initial value.
    if (AVisibleGroups <= 0 || ACalendars <= 0)
        return result;
    // Spends what the picker left on the rows, within 12 to 24. With two groups and five
    // calendars, 400 available leaves 200 - 52 = 148, or 29.6 a row, cut to 24. With 200 available
    // the picker stays at 128 and a row would get 4, raised to 12, so the lists may then ask for
    // more than there is.
    result.RowHeight = std::min(24.0f,
        std::max(12.0f, (std::max(0.0f, AAvailable - result.MiniCalendarHeight) - g * 20 - std::max(0.0f, g - 1) * 8 - g * 2) / n));
    return result;
}

// Builds the widgets first, because the later steps reach into them: the workspace callback runs
// ArrangeCalendarLists, which needs the picker and the groups, and BuildContextMenus hooks into
// the lists and the board. The clock and the time conversions start with the host's real ones and
// can be replaced later.
TVelCalendarFrame::TVelCalendarFrame(QWidget* AParent)
    : TVelModuleFrame(AParent, "CalendarFrame", "TVelCalendarFrame")
    , FClock(&CalendarDates::LocalNow)
    , FUtcToLocal(&Domain::UtcToLocalTime)
    , FLocalToUtc(&LocalToUtcLenient)
{
    // Sidebar: the month picker, the three calendar groups, the module switcher.
    FCalendarSidebar = new QWidget(RootLayout());
    FCalendarSidebar->setObjectName(QStringLiteral("CalendarSidebar"));
    auto* sidebarLayout = new QVBoxLayout(FCalendarSidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    FMiniCalendar = new TVelCompactCalendar(FCalendarSidebar);
    FMiniCalendar->setObjectName(QStringLiteral("MiniCalendar"));
    FMiniCalendar->SetCompactFontSize(12);
    FMiniCalendar->setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    FMiniCalendar->setContentsMargins(16, 10, 16, 6);
    // A click here navigates, but ApplyAppointments and SurfaceSelectionChanged also set the
    // picker's date. Without the flag that would run GoToDate and Refresh again, and so start
    // another load out of the one just being shown.
    QObject::connect(FMiniCalendar, &QCalendarWidget::selectionChanged, this, [this] {
        if (!FUpdatingMiniCalendar) {
            const QDate date = FMiniCalendar->selectedDate();
            GoToDate(TDateTime::Encode(date.year(), date.month(), date.day()));
        }
    });
    sidebarLayout->addWidget(FMiniCalendar);
    FCalendarGroupsLayout = new QWidget(FCalendarSidebar);
    FCalendarGroupsLayout->setObjectName(QStringLiteral("CalendarGroupsLayout"));
    auto* groupsLayout = new QVBoxLayout(FCalendarGroupsLayout);
    groupsLayout->setContentsMargins(16, 8, 16, 0);
    groupsLayout->setSpacing(8);
    for (int g = 0; g < 3; ++g) {
        auto* group = new QWidget(FCalendarGroupsLayout);
        group->setObjectName(QString::fromLatin1(GroupNames[g]));
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->setContentsMargins(0, 0, 0, 0);
        groupLayout->setSpacing(2);
        auto* title = new QLabel(QString::fromUtf8(TitleTexts[g]), group);
        title->setObjectName(QString::fromLatin1(TitleNames[g]));
        QFont font = title->font();
        font.setPixelSize(11);
        font.setBold(true);
        title->setFont(font);
        title->setFixedHeight(20);
        groupLayout->addWidget(title);
        auto* list = new TVelCalendarListBox(group);
        list->setObjectName(QString::fromLatin1(ListNames[g]));
        // The lists do not scroll: ArrangeCalendarLists makes each one exactly as high as its
        // rows.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFrameShape(QFrame::NoFrame);
        // Two separate signals: currentRowChanged moves the selection, itemChanged reports a
        // changed check mark. Both handlers return early while FUpdatingCalendarList is set.
        QObject::connect(list, &QListWidget::currentRowChanged, this, [this, list] { CalendarListChange(list); });
        QObject::connect(list, &QListWidget::itemChanged, this, [this, list] { CalendarListChangeCheck(list); });
        groupLayout->addWidget(list, 0);
        groupsLayout->addWidget(group, 0);
        // Hidden until ArrangeCalendarLists finds calendars for the group, so an empty group shows
        // no lone title.
        group->hide();
        FGroupLayouts[static_cast<size_t>(g)] = group;
        FGroupTitles[static_cast<size_t>(g)] = title;
        FLists[static_cast<size_t>(g)] = list;
    }
    groupsLayout->addStretch(1);
    sidebarLayout->addWidget(FCalendarGroupsLayout, 1);
    CreateModuleNavigation(FCalendarSidebar, vmmCalendar);

    // Content: the header, the board, the selection line.
    FCalendarContent = new QWidget(RootLayout());
    FCalendarContent->setObjectName(QStringLiteral("CalendarContent"));
    auto* contentLayout = new QVBoxLayout(FCalendarContent);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
    auto* header = new QWidget(FCalendarContent);
    header->setObjectName(QStringLiteral("CalendarHeader"));
    header->setFixedHeight(36);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 2, 12, 2);
    auto button = [&](const char* AName, const char* AText, int AWidth) {
        auto* result = new QPushButton(QString::fromUtf8(AText), header);
        result->setObjectName(QString::fromLatin1(AName));
        result->setFixedWidth(AWidth);
        return result;
    };
    QPushButton* previous = button("PreviousButton", "‹", 38);
    QPushButton* today = button("TodayButton", "Heute", 72);
    QPushButton* next = button("NextButton", "›", 38);
    QObject::connect(previous, &QPushButton::clicked, this, [this] { ShowPrevious(); });
    QObject::connect(today, &QPushButton::clicked, this, [this] { GoToToday(); });
    QObject::connect(next, &QPushButton::clicked, this, [this] { ShowNext(); });
    headerLayout->addWidget(previous);
    headerLayout->addWidget(today);
    headerLayout->addWidget(next);
    FMonthLabel = new QLabel(QStringLiteral("Kalender"), header);
    FMonthLabel->setObjectName(QStringLiteral("MonthLabel"));
    FMonthLabel->setAlignment(Qt::AlignCenter);
    QFont monthFont = FMonthLabel->font();
    monthFont.setPixelSize(19);
    FMonthLabel->setFont(monthFont);
    headerLayout->addWidget(FMonthLabel, 1);
    FSearchEdit = new QLineEdit(header);
    FSearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    FSearchEdit->setPlaceholderText(QStringLiteral("Kalender durchsuchen"));
    FSearchEdit->setFixedWidth(176);
    // Searching filters the appointments already held and does not go back to the repository, so
    // it covers just the range that was loaded last.
    QObject::connect(FSearchEdit, &QLineEdit::textChanged, this, [this] { ApplyAppointments(FAppointments); });
    headerLayout->addWidget(FSearchEdit);
    const struct {
        const char* Name;
        const char* Text;
        int Width;
        TVelCalendarViewMode View;
    } views[] = { { "DayViewButton", "Tag", 58, vcvmDay }, { "WorkWeekViewButton", "Arbeitswoche", 104, vcvmWorkWeek },
        { "WeekViewButton", "Woche", 66, vcvmWeek }, { "MonthViewButton", "Monat", 66, vcvmMonth },
        { "ScheduleViewButton", "Planung", 104, vcvmSchedule } };
    for (const auto& view : views) {
        QPushButton* viewButton = button(view.Name, view.Text, view.Width);
        const TVelCalendarViewMode mode = view.View;
        QObject::connect(viewButton, &QPushButton::clicked, this, [this, mode] { SwitchViewMode(mode); });
        headerLayout->addWidget(viewButton);
        // The mode itself is the index, and UpdateViewButtons walks indexes 0 to 4. The five modes
        // therefore have to keep the values 0 to 4.
        FViewButtons[mode] = viewButton;
    }
    contentLayout->addWidget(header);
    FCalendarSurface = new TVelCalendarBoard(FCalendarContent);
    FCalendarSurface->setObjectName(QStringLiteral("CalendarSurface"));
    FCalendarSurface->setToolTip(QString::fromUtf8(
        "Kalender. Eingabe öffnet den Termin; Strg+Pfeiltasten verschieben, Strg+Umschalt+Auf/Ab ändert die Dauer."));
    // The host's handler is looked up when the event arrives, not here, so it may be assigned or
    // replaced after construction.
    FCalendarSurface->OnOpenItem = [this](QObject*) {
        if (OnOpenItem)
            OnOpenItem(this);
    };
    FCalendarSurface->OnSelectionChanged = [this](QObject*) { SurfaceSelectionChanged(); };
    FCalendarSurface->OnCalendarClose = [this](QObject*, const TEntityId& AId) { SurfaceCalendarClose(AId); };
    FCalendarSurface->OnCalendarDetach = [this](QObject*, const TEntityId& AId, QPointF APoint) {
        if (OnCalendarDetach)
            OnCalendarDetach(this, AId, APoint);
    };
    FCalendarSurface->OnAppointmentMove = [this](QObject*, const TAppointment& AAppointment, TDateTime AStart, TDateTime AEnd) {
        SurfaceAppointmentMove(AAppointment, AStart, AEnd);
    };
    contentLayout->addWidget(FCalendarSurface, 1);
    auto* selectionPanel = new QWidget(FCalendarContent);
    selectionPanel->setObjectName(QStringLiteral("SelectionPanel"));
    selectionPanel->setFixedHeight(38);
    auto* selectionLayout = new QHBoxLayout(selectionPanel);
    selectionLayout->setContentsMargins(12, 0, 8, 0);
    FSelectionDateLabel = new QLabel(QStringLiteral("Ausgewählter Tag"), selectionPanel);
    FSelectionDateLabel->setObjectName(QStringLiteral("SelectionDateLabel"));
    FSelectionDateLabel->setFixedWidth(238);
    QFont dateFont = FSelectionDateLabel->font();
    dateFont.setPixelSize(11);
    dateFont.setBold(true);
    FSelectionDateLabel->setFont(dateFont);
    selectionLayout->addWidget(FSelectionDateLabel);
    FSelectionDetailsLabel = new QLabel(QStringLiteral("Doppelklick erstellt einen neuen Termin"), selectionPanel);
    FSelectionDetailsLabel->setObjectName(QStringLiteral("SelectionDetailsLabel"));
    selectionLayout->addWidget(FSelectionDetailsLabel, 1);
    contentLayout->addWidget(selectionPanel);

    FCurrentTimeTimer = new QTimer(this);
    FCurrentTimeTimer->setObjectName(QStringLiteral("CurrentTimeTimer"));
    FCurrentTimeTimer->setInterval(60000);
    // Ticks once a minute to move the board's time display on; a hidden frame skips the work.
    QObject::connect(FCurrentTimeTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            FCalendarSurface->RefreshCurrentTime();
    });
    FCurrentTimeTimer->start();

    TVelWorkspaceConfig config;
    config.NavigationPanelId = "calendar-navigation";
    config.ProfileName = ".calendar-workspace-v3";
    config.DefaultLayout = CalendarWorkspaceDefaultLayout();
    config.DockNavigationWithoutProfile = true;
    config.Panels = {
        { "calendar-navigation", FCalendarSidebar, "calendarFrame.dock.navigation", "Kalender", false, true, wphDefault, 240,
            260 },
        { "calendar-view", FCalendarContent, "calendarFrame.dock.view", "Kalenderansicht", false, false, wphHidden, 480, 320 },
    };
    // The callback lets the workspace have the lists measured anew, since the height to be divided
    // depends on how the panel is laid out.
    StartWorkspace(FCalendarSidebar, std::move(config), [this] { ArrangeCalendarLists(); });
    BuildContextMenus();
    // Needs FClock, which the initialiser list has already set.
    FAnchorDate = Today();
}

TVelCalendarFrame::~TVelCalendarFrame()
{
    // Stopped first, so that no tick can reach the board while the workspace is being taken down.
    FCurrentTimeTimer->stop();
    EndWorkspace();
}

// An empty function brings back the real local clock. The board receives the same clock, so that
// frame and board agree on what "today" is. FAnchorDate is not moved; Bind or GoToToday does that.
void TVelCalendarFrame::SetClock(std::function<TDateTime()> AClock)
{
    FClock = AClock ? std::move(AClock) : std::function<TDateTime()>(&CalendarDates::LocalNow);
    FCalendarSurface->SetClock(FClock);
}

// The two functions must undo each other: ApplyAppointments turns stored times into local ones for
// the board, and SurfaceAppointmentMove turns the board's times back. Both are replaced on each
// call, so passing an empty function for one resets that one to its default rather than leaving it
// alone.
void TVelCalendarFrame::SetTimeConversion(std::function<TDateTime(TDateTime)> AUtcToLocal, std::function<TDateTime(TDateTime)> ALocalToUtc)
{
    FUtcToLocal = AUtcToLocal ? std::move(AUtcToLocal) : std::function<TDateTime(TDateTime)>(&Domain::UtcToLocalTime);
    FLocalToUtc = ALocalToUtc ? std::move(ALocalToUtc) : std::function<TDateTime(TDateTime)>(&LocalToUtcLenient);
}

void TVelCalendarFrame::resizeEvent(QResizeEvent* AEvent)
{
    QWidget::resizeEvent(AEvent);
    // While hidden the frame leaves the lists as they are; showEvent arranges them when it
    // appears.
    if (isVisible())
        ArrangeCalendarLists();
}

void TVelCalendarFrame::showEvent(QShowEvent* AEvent)
{
    QWidget::showEvent(AEvent);
    ArrangeCalendarLists();
}

// Going through the day number drops the time of day, which leaves midnight of the clock's current
// day. The range calculations build on that midnight.
TDateTime TVelCalendarFrame::Today() const { return FromDayNumber(DayNumber(FClock())); }

// --- Binding and loading ---------------------------------------------------------------------

void TVelCalendarFrame::Bind(std::shared_ptr<Application::ICalendarRepository> ARepository,
    std::shared_ptr<Application::IAccountRepository> AAccountRepository,
    std::shared_ptr<Application::IMailRepository> AMailRepository, bool ALoadImmediately, const std::string& ADatabaseFile)
{
    // The glyphs belong to the actions collected by BuildContextMenus, so this relies on the
    // constructor having run it.
    AssignMenuGlyphs();
    Workspace().LoadDockProfile(ADatabaseFile);
    FRepository = std::move(ARepository);
    FAccountRepository = std::move(AAccountRepository);
    FMailRepository = std::move(AMailRepository);
    // Makes the next snapshot read accounts and shared mailbox owners from the new repositories
    // instead of keeping those of the previous binding.
    FMailboxMetadataLoaded = false;
    FAnchorDate = Today();
    FViewMode = vcvmMonth;
    // Drops what an earlier binding had selected or was about to restore. RestoreCalendarState
    // must therefore follow Bind, not precede it.
    FCalendarSelectionReady = false;
    FSelectedCalendarId.clear();
    FRestoreCalendarSelectionPending = false;
    FRestoredVisibleCalendarIds.clear();
    FCalendarSurface->SetViewMode(vcvmMonth);
    FCalendarSurface->SetSelectedDateTime(Today().AddHours(9));
    UpdateViewButtons();
    // With an immediate load and no OnLoadRequest handler, the first snapshot is applied before
    // Bind returns, and calendars shown then count as known. A stored selection needs Bind without
    // loading, then RestoreCalendarState, then Refresh.
    if (ALoadImmediately) {
        Refresh();
    } else {
        UpdateHeaderText();
        UpdateSelectionDetails();
    }
}

// Notes the stored selection for the next snapshot and loads nothing itself. ASelectionStored
// tells two cases apart that both come with an empty list: true means no calendar was visible, so
// new ones stay unchecked; false means nothing was stored, so the user's own default calendars get
// checked.
void TVelCalendarFrame::RestoreCalendarState(TVelCalendarViewMode AViewMode, bool ASelectionStored, const std::string& AVisibleCalendarIds)
{
    FViewMode = AViewMode;
    FRestoreCalendarSelectionPending = ASelectionStored;
    FRestoredVisibleCalendarIds = Core::TrimCopy(AVisibleCalendarIds);
    FCalendarSurface->SetViewMode(AViewMode);
    UpdateViewButtons();
    UpdateHeaderText();
}

// Writes the checked ids joined by ";", the form that RestoreCalendarState takes, in the order of
// FCalendars. Until a snapshot with calendars has arrived the result is empty, which looks the
// same as a selection with nothing checked.
std::string TVelCalendarFrame::VisibleCalendarIds() const
{
    if (!FCalendarSelectionReady)
        return {};
    std::string result;
    for (const auto& calendar : FCalendars)
        if (IsChecked(calendar.Id)) {
            if (!result.empty())
                result += ';';
            result += calendar.Id;
        }
    return result;
}

// First day on view, at local midnight. A month starts at the Monday of the week holding the 1st,
// because the board shows whole weeks: if the 1st is a Wednesday, the range begins two days
// earlier, in the previous month. Day and schedule views start at the anchor itself.
TDateTime TVelCalendarFrame::RangeStart() const
{
    switch (FViewMode) {
    case vcvmWorkWeek:
    case vcvmWeek:
        return MondayOf(FAnchorDate);
    case vcvmMonth: {
        const Core::TDateTimeParts parts = FAnchorDate.Decode();
        return MondayOf(TDateTime::Encode(parts.Year, parts.Month, 1));
    }
    default:
        return FAnchorDate;
    }
}

// Length of the range that starts at RangeStart: 1, 5, 7, 42 and 14 days in hours. A month takes
// six weeks because 31 days starting on a Sunday have six days before them, 37 in total, which
// does not fit into 35. The other month lengths and starts fit as well.
int TVelCalendarFrame::RangeHours() const
{
    switch (FViewMode) {
    case vcvmDay:
        return 24;
    case vcvmWorkWeek:
        return 120;
    case vcvmWeek:
        return 168;
    case vcvmMonth:
        return 1008;
    case vcvmSchedule:
        return 336;
    }
    return 24;
}

// Adds the hours in local time and converts the two ends separately, so that both fall on local
// midnight even when the clocks change in between. A week with a spring change then spans 167 real
// hours instead of 168.
void TVelCalendarFrame::GetQueryRange(TDateTime& AFromUtc, TDateTime& AToUtc) const
{
    const TDateTime start = RangeStart();
    AFromUtc = FLocalToUtc(start);
    AToUtc = FLocalToUtc(start.AddHours(RangeHours()));
}

// Loads the current range, or asks for it. With OnLoadRequest set, the method returns after the
// request and the board keeps its old contents until results are handed to ApplyCalendarSnapshot
// or ApplyAppointments; the header already shows the new range. Without a repository nothing
// happens, not even the request.
void TVelCalendarFrame::Refresh()
{
    if (!FRepository)
        return;
    UpdateHeaderText();
    if (OnLoadRequest) {
        OnLoadRequest(this);
        return;
    }
    TDateTime from;
    TDateTime to;
    GetQueryRange(from, to);
    const std::vector<TMailCalendar> calendars = FRepository->GetCalendars();
    const std::vector<TAppointment> appointments = FRepository->GetAppointments(from, to);
    ApplyCalendarSnapshot(calendars, appointments);
}

// Collects the owners of shared mailboxes from the folder ids of the accounts, so that
// ApplyCalendarSnapshot can tell a shared mailbox's calendar from one shared by a person.
// FAccounts must be filled first. Without a mail repository the list stays empty, and shared
// calendars fall into the personal group.
void TVelCalendarFrame::LoadSharedMailboxOwners()
{
    FSharedMailboxOwners.clear();
    if (!FMailRepository)
        return;
    for (const auto& account : FAccounts)
        for (const auto& folder : FMailRepository->GetFolders(account.Id)) {
            std::string owner;
            // The two prefixes cannot be confused, whatever the order of the tests: after
            // "ews-shared" one continues with "-", the other with ":".
            if (StartsWithIgnoringCase(folder.ServerId, "ews-shared-mailbox:")) {
                owner = folder.ServerId.substr(std::string_view("ews-shared-mailbox:").size());
            } else if (StartsWithIgnoringCase(folder.ServerId, "ews-shared:")) {
                owner = folder.ServerId.substr(std::string_view("ews-shared:").size());
                // Keeps the part before the first "|": "ews-shared:Team|Inbox" gives "Team",
                // stored as "team". Without a "|", find returns npos and substr keeps the whole
                // text.
                owner = owner.substr(0, owner.find('|'));
            } else {
                continue;
            }
            // Trimmed and lowered exactly as ApplyCalendarSnapshot treats OwnerAddress, since the
            // two are compared with a plain find.
            owner = Lower(Core::Trim(owner));
            if (!owner.empty() && std::find(FSharedMailboxOwners.begin(), FSharedMailboxOwners.end(), owner) == FSharedMailboxOwners.end())
                FSharedMailboxOwners.push_back(owner);
        }
}

// Picks the name for a calendar before equal names are told apart. A calendar that goes by its own
// name keeps it. Otherwise the caption is made from the owner: the name comes from the account the
// calendar belongs to, the address from the calendar itself, or from that account if the calendar
// has none.
std::string TVelCalendarFrame::CalendarListCaption(const TMailCalendar& ACalendar) const
{
    const std::string name = Core::TrimCopy(ACalendar.DisplayName);
    if (Domain::CalendarGoesByItsOwnName(name, ACalendar.ServerId))
        return name;
    std::string ownerName;
    std::string ownerAddress = Core::TrimCopy(ACalendar.OwnerAddress);
    for (const auto& account : FAccounts)
        if (account.Id == ACalendar.AccountId) {
            ownerName = Core::TrimCopy(account.DisplayName);
            if (ownerAddress.empty())
                ownerAddress = Core::TrimCopy(account.EmailAddress);
            break;
        }
    const std::string shown = Domain::CalendarDisplayName(ownerName, ownerAddress, ACalendar.DisplayName, ACalendar.IsDefault);
    // Without an owner to name it by, the calendar is called by the German word.
    return shown == "Kalender" ? LocalizedText("calendar.unnamed", "Kalender") : shown;
}

// Turns a list row into its calendar through FCalendarIndexes, which holds positions in FCalendars
// in row order. A row of -1, a row past the end or a foreign list gives nullptr. The pointer leads
// into FCalendars and is void once the next snapshot replaces that vector.
const TMailCalendar* TVelCalendarFrame::CalendarOfItem(const TVelCalendarListBox* AList, int ARow) const
{
    for (int g = 0; g < 3; ++g)
        if (FLists[static_cast<size_t>(g)] == AList) {
            const auto& indexes = FCalendarIndexes[static_cast<size_t>(g)];
            if (ARow < 0 || ARow >= static_cast<int>(indexes.size()))
                return nullptr;
            return &FCalendars[static_cast<size_t>(indexes[static_cast<size_t>(ARow)])];
        }
    return nullptr;
}

// The way back from an id to its row, ignoring case. AList is optional and stays untouched if the
// id is not found. The result can also be null while ApplyCalendarSnapshot refills the lists,
// because the indexes are then ahead of the rows; callers have to check for it.
QListWidgetItem* TVelCalendarFrame::ItemOf(const TEntityId& ACalendarId, TVelCalendarListBox** AList) const
{
    for (int g = 0; g < 3; ++g) {
        const auto& indexes = FCalendarIndexes[static_cast<size_t>(g)];
        for (size_t row = 0; row < indexes.size(); ++row)
            if (SameIgnoringCase(FCalendars[static_cast<size_t>(indexes[row])].Id, ACalendarId)) {
                if (AList != nullptr)
                    *AList = FLists[static_cast<size_t>(g)];
                return FLists[static_cast<size_t>(g)]->item(static_cast<int>(row));
            }
    }
    return nullptr;
}

// Reads the mark from the list item, where it is kept. A calendar without a row counts as
// unchecked.
bool TVelCalendarFrame::IsChecked(const TEntityId& ACalendarId) const
{
    const QListWidgetItem* item = ItemOf(ACalendarId);
    return item != nullptr && item->checkState() == Qt::Checked;
}

// Takes over a fresh set of calendars while keeping check marks and selection. The order matters:
// the old state has to be read before FCalendars is replaced, and the lists have to be complete
// before they are measured and the appointments filtered by them.
void TVelCalendarFrame::ApplyCalendarSnapshot(const std::vector<TMailCalendar>& ACalendars, const std::vector<TAppointment>& AAppointments)
{
    // 1. The restore list: only ";" separates.
    std::vector<std::string> restore;
    // Splits the stored ids and drops empty parts: "a;;b" gives "a" and "b". A missing ";" counts
    // as the end of the text, and stepping one past that ends the loop. An empty text passes
    // through once and adds nothing.
    for (size_t start = 0; start <= FRestoredVisibleCalendarIds.size();) {
        const size_t end = std::min(FRestoredVisibleCalendarIds.find(';', start), FRestoredVisibleCalendarIds.size());
        if (end > start)
            restore.push_back(FRestoredVisibleCalendarIds.substr(start, end - start));
        start = end + 1;
    }
    // 2. Accounts and shared mailbox owners, once per binding.
    if (!FMailboxMetadataLoaded) {
        // The accounts come first because LoadSharedMailboxOwners goes through them. A missing
        // account repository leaves an empty list, and the flag still keeps later snapshots from
        // repeating the reads.
        FAccounts = FAccountRepository ? FAccountRepository->GetAccounts() : std::vector<Domain::TMailAccount>();
        LoadSharedMailboxOwners();
        FMailboxMetadataLoaded = true;
    }
    // 3. What the previous calendars were.
    std::vector<std::string> known;
    std::vector<std::string> checked;
    // IsChecked finds its row through FCalendars and FCalendarIndexes, so it gives the old answers
    // just as long as both are still the old ones. Remembering the unchecked ids in known as well
    // lets a calendar the user switched off stay off.
    for (const auto& calendar : FCalendars) {
        known.push_back(Lower(calendar.Id));
        if (IsChecked(calendar.Id))
            checked.push_back(Lower(calendar.Id));
    }
    const int selectedIndex = SelectedCalendarIndex();
    const TEntityId selectedId = selectedIndex >= 0 ? FCalendars[static_cast<size_t>(selectedIndex)].Id : TEntityId();
    // 4.
    FCalendars = ACalendars;
    // A selected calendar that is gone from the new set is forgotten here; step 7 then looks for a
    // replacement.
    FSelectedCalendarId = std::any_of(FCalendars.begin(), FCalendars.end(), [&](const TMailCalendar& C) { return C.Id == selectedId; })
        ? selectedId
        : TEntityId();
    // 5. Groups.
    for (auto& indexes : FCalendarIndexes)
        indexes.clear();
    // Every list of calendars names and orders them alike (the appointment window's too).
    std::vector<TListedCollection> listed;
    for (size_t i = 0; i < FCalendars.size(); ++i)
        listed.push_back({ CalendarListCaption(FCalendars[i]), FCalendars[i].AccountId, Lower(FCalendars[i].Id), i });
    // Works on the whole set at once, because whether a caption needs an addition depends on the
    // others. The entries carry their position in FCalendars, so the loop below finds the calendar
    // again whatever order they come back in.
    DistinguishCollections(listed, FAccounts);
    FCalendarCaptions.assign(FCalendars.size(), {});
    for (const TListedCollection& each : listed) {
        const size_t i = each.Index;
        FCalendarCaptions[i] = each.Caption;
        const TMailCalendar& calendar = FCalendars[i];
        // Calendars not marked as shared are the user's own. Shared ones go to the mailbox group
        // if their owner is among the collected mailbox owners, otherwise to the personal group,
        // also when the owner address is empty.
        TCalendarListGroup group = clgOwn;
        if (calendar.IsShared) {
            const std::string owner = Lower(Core::Trim(calendar.OwnerAddress));
            group = std::find(FSharedMailboxOwners.begin(), FSharedMailboxOwners.end(), owner) != FSharedMailboxOwners.end()
                ? clgSharedMailbox
                : clgPersonalShared;
        }
        FCalendarIndexes[group].push_back(static_cast<int>(i));
    }
    // 6. Refill the lists.
    {
        // Clearing, adding and checking items emits signals. Unguarded, the handlers would take
        // over selections and filter appointments with the lists half filled. TEnd clears the flag
        // when the block is left, by an exception too.
        FUpdatingCalendarList = true;
        struct TEnd {
            bool& Flag;
            ~TEnd() { Flag = false; }
        } end { FUpdatingCalendarList };
        auto contains = [](const std::vector<std::string>& AList, const std::string& AId) {
            return std::find(AList.begin(), AList.end(), AId) != AList.end();
        };
        for (int g = 0; g < 3; ++g) {
            TVelCalendarListBox* list = FLists[static_cast<size_t>(g)];
            list->clear();
            for (const int index : FCalendarIndexes[static_cast<size_t>(g)]) {
                const TMailCalendar& calendar = FCalendars[static_cast<size_t>(index)];
                QListWidgetItem* item = list->AddCalendar(FCalendarCaptions[static_cast<size_t>(index)], calendar.Color);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                const std::string id = Lower(calendar.Id);
                bool check;
                // Three cases, in this order. A calendar seen before keeps its mark, even against
                // the stored list. A new one follows the stored list if one is waiting. Failing
                // that, just the user's own default calendars start checked, so a calendar that is
                // newly shared later does not appear on the board by itself.
                if (contains(known, id))
                    check = contains(checked, id);
                else if (FRestoreCalendarSelectionPending)
                    check = std::any_of(restore.begin(), restore.end(), [&](const std::string& R) { return SameIgnoringCase(R, calendar.Id); });
                else
                    check = !calendar.IsShared && calendar.IsDefault;
                item->setCheckState(check ? Qt::Checked : Qt::Unchecked);
                if (!FSelectedCalendarId.empty() && SameIgnoringCase(calendar.Id, FSelectedCalendarId))
                    list->setCurrentItem(item);
            }
        }
        // 7. A selection when none survived.
        if (FSelectedCalendarId.empty()) {
            bool done = false;
            for (int g = 0; g < 3 && !done; ++g)
                for (int row = 0; row < FLists[static_cast<size_t>(g)]->count() && !done; ++row)
                    if (FLists[static_cast<size_t>(g)]->item(row)->checkState() == Qt::Checked) {
                        FLists[static_cast<size_t>(g)]->setCurrentRow(row);
                        FSelectedCalendarId = CalendarOfItem(FLists[static_cast<size_t>(g)], row)->Id;
                        done = true;
                    }
            for (int g = 0; g < 3 && !done; ++g)
                if (FLists[static_cast<size_t>(g)]->count() > 0) {
                    FLists[static_cast<size_t>(g)]->setCurrentRow(0);
                    FSelectedCalendarId = CalendarOfItem(FLists[static_cast<size_t>(g)], 0)->Id;
                    done = true;
                }
        }
    }
    // 8.
    if (FCalendars.empty()) {
        FCalendarSelectionReady = false;
    } else {
        FRestoreCalendarSelectionPending = false;
        FRestoredVisibleCalendarIds.clear();
        FCalendarSelectionReady = true;
    }
    // 9.
    ArrangeCalendarLists();
    ApplyAppointments(AAppointments);
}

// Filters the held appointments by checked calendars and search text and hands the result to the
// board. Toggling a calendar, searching and moving an appointment come here directly, without a
// load. It also brings the picker, the header and the selection line into step and tells the host,
// whose commands may depend on the selection.
void TVelCalendarFrame::ApplyAppointments(const std::vector<TAppointment>& AAppointments)
{
    // Most callers in this class pass FAppointments itself to have it filtered again; the address
    // test spares copying the vector onto itself.
    if (&AAppointments != &FAppointments)
        FAppointments = AAppointments;
    FCalendarSurface->SetBaseDate(FAnchorDate);
    FCalendarSurface->SetViewMode(FViewMode);
    std::vector<TMailCalendar> shown;
    for (const auto& calendar : FCalendars)
        if (IsChecked(calendar.Id))
            shown.push_back(calendar);
    FCalendarSurface->SetCalendars(shown);
    const QString search = FSearchEdit->text().trimmed();
    std::vector<TAppointment> copies;
    for (const auto& appointment : FAppointments) {
        // With no calendars known there is nothing to filter by, and the appointments go to the
        // board whole; the search text does not apply in that case either.
        if (!FCalendars.empty()) {
            if (std::none_of(shown.begin(), shown.end(), [&](const TMailCalendar& C) { return C.Id == appointment.CalendarId; }))
                continue;
            // One hit in one of the six fields is enough; the search text is matched as a whole,
            // ignoring case, not word by word.
            if (!search.isEmpty()
                && !(ContainsIgnoringCase(appointment.Subject, search) || ContainsIgnoringCase(appointment.Location, search)
                    || ContainsIgnoringCase(appointment.Body, search) || ContainsIgnoringCase(appointment.OrganizerName, search)
                    || ContainsIgnoringCase(appointment.RequiredAttendees, search)
                    || ContainsIgnoringCase(appointment.OptionalAttendees, search)))
                continue;
        }
        TAppointment copy = appointment;
        // The board works in local time, so in the copies StartUtc and EndUtc hold local values in
        // spite of their names. All-day entries are left as they are: moving midnight by two hours
        // would make a one-day event touch a second day.
        if (!copy.IsAllDay) {
            copy.StartUtc = FUtcToLocal(copy.StartUtc);
            copy.EndUtc = FUtcToLocal(copy.EndUtc);
        }
        copies.push_back(std::move(copy));
    }
    FCalendarSurface->SetAppointments(copies);
    {
        // Setting the date would otherwise call GoToDate and with it another Refresh, which leads
        // back here.
        FUpdatingMiniCalendar = true;
        const Core::TDateTimeParts parts = FCalendarSurface->SelectedDateTime().Decode();
        FMiniCalendar->setSelectedDate(QDate(parts.Year, parts.Month, parts.Day));
        FUpdatingMiniCalendar = false;
    }
    UpdateHeaderText();
    UpdateSelectionDetails();
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// Shows the groups that have calendars and shares the height out between picker and rows. It needs
// FCalendarIndexes and the filled lists, so ApplyCalendarSnapshot calls it after the refill;
// resizing and showing the frame call it as well.
void TVelCalendarFrame::ArrangeCalendarLists()
{
    int visibleGroups = 0;
    for (int g = 0; g < 3; ++g) {
        const bool visible = !FCalendarIndexes[static_cast<size_t>(g)].empty();
        FGroupLayouts[static_cast<size_t>(g)]->setVisible(visible);
        if (visible)
            ++visibleGroups;
    }
    // The picker and the groups share one column, so their sum is what can be divided. The
    // picker's height alone would not do, because it is the result of the previous pass.
    const float available = static_cast<float>(FMiniCalendar->height() + FCalendarGroupsLayout->height());
    const TCalendarListArrangement arrangement
        = ArrangeCalendarListHeights(visibleGroups, static_cast<int>(FCalendars.size()), available);
    FMiniCalendar->setFixedHeight(static_cast<int>(std::lround(arrangement.MiniCalendarHeight)));
    // No calendars: the groups are hidden and there are no rows to size.
    if (arrangement.RowHeight <= 0)
        return;
    const int row = static_cast<int>(std::lround(arrangement.RowHeight));
    for (int g = 0; g < 3; ++g) {
        TVelCalendarListBox* list = FLists[static_cast<size_t>(g)];
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSizeHint(QSize(0, row));
        // Uses the rounded row height the items also got, so that the last row is not cut off:
        // five rows of 18 make a list of 90.
        list->setFixedHeight(list->count() * row);
    }
}

// --- Texts -----------------------------------------------------------------------------------

void TVelCalendarFrame::UpdateHeaderText()
{
    // Also runs before the data arrives, since it depends on nothing but the view mode and the
    // anchor.
    const TDateTime start = RangeStart();
    std::string text;
    switch (FViewMode) {
    case vcvmDay:
        text = InterfaceDateText(FAnchorDate, idsLongDate);
        break;
    case vcvmWorkWeek:
        // The last day is shown inclusively, hence 4, 6 and 13 days after the start for ranges of
        // 5, 7 and 14 days.
        text = FormatDate("d. mmm", start) + " – " + FormatDate("d. mmm yyyy", start.AddDays(4));
        break;
    case vcvmWeek:
        text = FormatDate("d. mmm", start) + " – " + FormatDate("d. mmm yyyy", start.AddDays(6));
        break;
    case vcvmSchedule:
        text = "Planungsansicht · " + FormatDate("d. mmm", start) + " – " + FormatDate("d. mmm yyyy", start.AddDays(13));
        break;
    case vcvmMonth:
        // Takes the anchor, not the start of the range, because that start often lies in the
        // previous month.
        text = FormatDate("mmmm yyyy", FAnchorDate);
        break;
    }
    FMonthLabel->setText(QString::fromStdString(text));
}

// Fills the selection line from the board. The appointment comes from there in local time, as
// ApplyAppointments handed it over, so the times are formatted without another conversion. With no
// appointment selected, the hint about the double click stands in.
void TVelCalendarFrame::UpdateSelectionDetails()
{
    FSelectionDateLabel->setText(QString::fromStdString(InterfaceDateText(FCalendarSurface->SelectedDateTime(), idsLongDate)));
    TAppointment selected;
    std::string details = LocalizedDesignText("Doppelklick erstellt einen neuen Termin");
    if (FCalendarSurface->TryGetSelectedAppointment(selected)) {
        if (selected.IsAllDay)
            details = LocalizedText("calendar.allDay", "Ganztägig") + "  ·  " + selected.Subject;
        else
            details = FormatDate("hh:nn", selected.StartUtc) + "–" + FormatDate("hh:nn", selected.EndUtc) + "  ·  " + selected.Subject;
        if (!Core::Trim(selected.Location).empty())
            details += "  ·  " + selected.Location;
    }
    FSelectionDetailsLabel->setText(QString::fromStdString(details));
}

void TVelCalendarFrame::RefreshLocalization()
{
    // The form localisation has just written the designed texts back into the header
    // and the selection line; put the texts of the current state there again.
    UpdateHeaderText();
    UpdateSelectionDetails();
}

// Disables the button of the current view and enables the others, so the disabled one doubles as
// the mark for the active view.
void TVelCalendarFrame::UpdateViewButtons()
{
    for (int v = 0; v < 5; ++v)
        FViewButtons[static_cast<size_t>(v)]->setEnabled(v != FViewMode);
}

// --- Navigation ------------------------------------------------------------------------------

void TVelCalendarFrame::SwitchViewMode(TVelCalendarViewMode AView)
{
    // The anchor stays, so going from a month to a week shows the week of the day last chosen. The
    // board gets the mode before Refresh because the data may arrive later, through the host.
    FViewMode = AView;
    FCalendarSurface->SetViewMode(AView);
    UpdateViewButtons();
    Refresh();
    if (OnLayoutChanged)
        OnLayoutChanged(this);
}

// Moves the anchor back by one step of the view and selects the same time of day there: with 14:30
// selected, the new day opens at 14:30. The steps in the day, week and schedule views are 1, 7 and
// 14 days; the work week also moves by 7, to land on the previous week.
void TVelCalendarFrame::ShowPrevious()
{
    const TDateTime previous = FCalendarSurface->SelectedDateTime();
    const int64_t timeOfDay = previous.MillisecondsSinceEpoch() - DayNumber(previous) * TDateTime::MsPerDay;
    switch (FViewMode) {
    case vcvmDay:
        FAnchorDate = FAnchorDate.AddDays(-1);
        break;
    case vcvmWorkWeek:
    case vcvmWeek:
        FAnchorDate = FAnchorDate.AddDays(-7);
        break;
    case vcvmMonth: {
        const Core::TDateTimeParts parts = FAnchorDate.Decode();
        const int year = parts.Month == 1 ? parts.Year - 1 : parts.Year;
        const int month = parts.Month == 1 ? 12 : parts.Month - 1;
        // January goes to December of the year before. The day is limited to the length of the
        // target month, because the 31st does not exist in each one: from 31 March the step lands
        // on 28 or 29 February. The shorter day then stays the anchor; stepping forward again
        // gives 28 or 29 March.
        FAnchorDate = TDateTime::Encode(year, month, std::min(parts.Day, Core::DaysInMonth(year, month)));
        break;
    }
    case vcvmSchedule:
        FAnchorDate = FAnchorDate.AddDays(-14);
        break;
    }
    FCalendarSurface->SetSelectedDateTime(FAnchorDate.AddMilliseconds(timeOfDay));
    Refresh();
}

// Counterpart of ShowPrevious with the same step sizes; the selected time of day is carried over
// here too.
void TVelCalendarFrame::ShowNext()
{
    const TDateTime previous = FCalendarSurface->SelectedDateTime();
    const int64_t timeOfDay = previous.MillisecondsSinceEpoch() - DayNumber(previous) * TDateTime::MsPerDay;
    switch (FViewMode) {
    case vcvmDay:
        FAnchorDate = FAnchorDate.AddDays(1);
        break;
    case vcvmWorkWeek:
    case vcvmWeek:
        FAnchorDate = FAnchorDate.AddDays(7);
        break;
    case vcvmMonth: {
        const Core::TDateTimeParts parts = FAnchorDate.Decode();
        const int year = parts.Month == 12 ? parts.Year + 1 : parts.Year;
        const int month = parts.Month == 12 ? 1 : parts.Month + 1;
        // December goes on to January of the next year, and the day is limited as in ShowPrevious:
        // 31 January becomes 28 or 29 February.
        FAnchorDate = TDateTime::Encode(year, month, std::min(parts.Day, Core::DaysInMonth(year, month)));
        break;
    }
    case vcvmSchedule:
        FAnchorDate = FAnchorDate.AddDays(14);
        break;
    }
    FCalendarSurface->SetSelectedDateTime(FAnchorDate.AddMilliseconds(timeOfDay));
    Refresh();
}

// Selects 9:00 today, as Bind does, and does not keep the earlier time of day as the other steps
// do.
void TVelCalendarFrame::GoToToday()
{
    FAnchorDate = Today();
    FCalendarSurface->SetSelectedDateTime(Today().AddHours(9));
    Refresh();
}

// Drops the time from ADate and keeps the one selected before, so picking a day in the month
// picker does not lose the chosen hour.
void TVelCalendarFrame::GoToDate(TDateTime ADate)
{
    const TDateTime previous = FCalendarSurface->SelectedDateTime();
    const int64_t timeOfDay = previous.MillisecondsSinceEpoch() - DayNumber(previous) * TDateTime::MsPerDay;
    FAnchorDate = FromDayNumber(DayNumber(ADate));
    FCalendarSurface->SetSelectedDateTime(FAnchorDate.AddMilliseconds(timeOfDay));
    Refresh();
}

// Goes to today at 9:00 and opens the week view, whose range RangeStart begins on that week's
// Monday. SwitchViewMode does the loading, so there is no Refresh here.
void TVelCalendarFrame::ShowNextSevenDays()
{
    FAnchorDate = Today();
    FCalendarSurface->SetSelectedDateTime(Today().AddHours(9));
    SwitchViewMode(vcvmWeek);
}

// --- Lists -----------------------------------------------------------------------------------

int TVelCalendarFrame::SelectedCalendarIndex() const
{
    // The remembered id decides first. If it matches nothing, the current row of a list stands in.
    // CalendarOfItem returns a pointer into FCalendars, so comparing addresses finds the position
    // without relying on ids. The result is -1 if both ways fail.
    for (size_t i = 0; i < FCalendars.size(); ++i)
        if (FCalendars[i].Id == FSelectedCalendarId)
            return static_cast<int>(i);
    for (int g = 0; g < 3; ++g) {
        const TVelCalendarListBox* list = FLists[static_cast<size_t>(g)];
        if (list->currentRow() >= 0)
            if (const TMailCalendar* calendar = CalendarOfItem(list, list->currentRow()))
                for (size_t i = 0; i < FCalendars.size(); ++i)
                    if (&FCalendars[i] == calendar)
                        return static_cast<int>(i);
    }
    return -1;
}

// Three lists share one selection, so the current row is cleared in all of them before the right
// one is set. The flag keeps these steps from being taken for clicks. The id is remembered even if
// it has no row.
void TVelCalendarFrame::SelectCalendarInLists(const TEntityId& ACalendarId)
{
    FUpdatingCalendarList = true;
    for (TVelCalendarListBox* list : FLists)
        list->setCurrentRow(-1);
    TVelCalendarListBox* owner = nullptr;
    if (QListWidgetItem* item = ItemOf(ACalendarId, &owner))
        owner->setCurrentItem(item);
    FUpdatingCalendarList = false;
    FSelectedCalendarId = ACalendarId;
}

// Makes the list's current row the one selection of the frame and clears the others. True means a
// calendar was taken over; false covers changes made by code, a list without a current row and a
// row without a calendar.
bool TVelCalendarFrame::TakeListSelection(TVelCalendarListBox* AList)
{
    if (FUpdatingCalendarList)
        return false;
    if (AList->currentRow() < 0) {
        // This list has lost its current row while a calendar is still remembered, so the
        // remembered selection is put back instead of leaving the lists without one.
        if (!FSelectedCalendarId.empty())
            SelectCalendarInLists(FSelectedCalendarId);
        return false;
    }
    const TMailCalendar* calendar = CalendarOfItem(AList, AList->currentRow());
    if (calendar == nullptr)
        return false;
    FSelectedCalendarId = calendar->Id;
    FUpdatingCalendarList = true;
    for (TVelCalendarListBox* list : FLists)
        if (list != AList)
            list->setCurrentRow(-1);
    FUpdatingCalendarList = false;
    return true;
}

void TVelCalendarFrame::CalendarListChange(TVelCalendarListBox* AList)
{
    if (TakeListSelection(AList) && OnSelectionChanged)
        OnSelectionChanged(this);
}

// A changed check mark alters what the board shows. The result of TakeListSelection does not
// matter here: the appointments are filtered again even if the selection stays. The host hears of
// it through OnLayoutChanged and can ask VisibleCalendarIds for the new state.
void TVelCalendarFrame::CalendarListChangeCheck(TVelCalendarListBox* AList)
{
    if (FUpdatingCalendarList)
        return;
    TakeListSelection(AList);
    ApplyAppointments(FAppointments);
    if (OnLayoutChanged)
        OnLayoutChanged(this);
}

// Checks or unchecks a calendar on behalf of the host. An unknown id gives false and changes
// nothing. Showing a calendar also selects it; hiding leaves the selection alone.
bool TVelCalendarFrame::SetCalendarVisible(const TEntityId& ACalendarId, bool AVisible)
{
    if (std::none_of(FCalendars.begin(), FCalendars.end(), [&](const TMailCalendar& C) { return C.Id == ACalendarId; }))
        return false;
    QListWidgetItem* item = ItemOf(ACalendarId);
    if (item == nullptr)
        return false;
    // The signal is held back because the steps of CalendarListChangeCheck follow below by hand.
    // Otherwise the board would be filled twice and the host told twice.
    FUpdatingCalendarList = true;
    item->setCheckState(AVisible ? Qt::Checked : Qt::Unchecked);
    FUpdatingCalendarList = false;
    if (AVisible)
        SelectCalendarInLists(ACalendarId);
    ApplyAppointments(FAppointments);
    if (OnLayoutChanged)
        OnLayoutChanged(this);
    return true;
}

// --- Board events ------------------------------------------------------------------------------

void TVelCalendarFrame::SurfaceSelectionChanged()
{
    // The anchor follows the selected day, so the next step, view change or load starts from
    // there. Nothing is loaded here.
    FAnchorDate = FromDayNumber(DayNumber(FCalendarSurface->SelectedDateTime()));
    const TEntityId active = FCalendarSurface->ActiveCalendarId();
    // Follows the board's active calendar, but just if it is a known one; otherwise the selection
    // in the lists stays.
    if (std::any_of(FCalendars.begin(), FCalendars.end(), [&](const TMailCalendar& C) { return C.Id == active; }))
        SelectCalendarInLists(active);
    FUpdatingMiniCalendar = true;
    const Core::TDateTimeParts parts = FAnchorDate.Decode();
    FMiniCalendar->setSelectedDate(QDate(parts.Year, parts.Month, parts.Day));
    FUpdatingMiniCalendar = false;
    UpdateSelectionDetails();
    // The host's commands follow the selected appointment (Delete, Open).
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

// Closing a pane on the board unchecks its calendar. The mark is changed at once, so a host that
// reads VisibleCalendarIds from OnLayoutChanged gets the new state, although the board is rebuilt
// later.
void TVelCalendarFrame::SurfaceCalendarClose(const TEntityId& ACalendarId)
{
    QListWidgetItem* item = ItemOf(ACalendarId);
    if (item == nullptr)
        return;
    FUpdatingCalendarList = true;
    item->setCheckState(Qt::Unchecked);
    FUpdatingCalendarList = false;
    // The board's close button belongs to the panes the re-application rebuilds.
    QPointer<TVelCalendarFrame> frame(this);
    // Queued, so that the rebuild runs after the button's own event has finished. The frame may be
    // gone or going by then, which the QPointer and Destroying() catch.
    QMetaObject::invokeMethod(
        this,
        [frame] {
            if (frame && !frame->Destroying())
                frame->ApplyAppointments(frame->FAppointments);
        },
        Qt::QueuedConnection);
    if (OnLayoutChanged)
        OnLayoutChanged(this);
}

// Shows a dragged or resized appointment in its new place at once and then reports it to the host.
// Without a handler, for an appointment no longer held or in a read-only calendar, nothing
// changes. A calendar that is not in the list does not block the move.
void TVelCalendarFrame::SurfaceAppointmentMove(const TAppointment& AAppointment, TDateTime ANewStart, TDateTime ANewEnd)
{
    if (!OnAppointmentMove)
        return;
    auto stored
        = std::find_if(FAppointments.begin(), FAppointments.end(), [&](const TAppointment& A) { return A.Id == AAppointment.Id; });
    if (stored == FAppointments.end())
        return;
    TMailCalendar calendar;
    if (TryGetCalendar(stored->CalendarId, calendar) && calendar.IsReadOnly)
        return;
    // A copy, not a reference, since the entry is overwritten below. The host gets the state
    // before the move together with the new times, and so has what it needs to undo it.
    const TAppointment before = *stored;
    TDateTime start = ANewStart;
    TDateTime end = ANewEnd;
    // The board delivers local times, so timed entries go back to UTC: at two hours ahead, 10:00
    // on the board is stored as 08:00, and ApplyAppointments shows it as 10:00 again. All-day
    // entries were handed over unconverted and come back the same way.
    if (!stored->IsAllDay) {
        start = FLocalToUtc(start);
        end = FLocalToUtc(end);
    }
    stored->StartUtc = start;
    stored->EndUtc = end;
    ApplyAppointments(FAppointments);
    OnAppointmentMove(this, before, start, end);
}

// --- Queries ---------------------------------------------------------------------------------

TDateTime TVelCalendarFrame::SelectedDate() const { return FCalendarSurface->SelectedDateTime(); }

// Looks up an exact id. On false ACalendar stays as it was, unlike the two methods for the
// selection below, which reset their result.
bool TVelCalendarFrame::TryGetCalendar(const TEntityId& ACalendarId, TMailCalendar& ACalendar) const
{
    for (const auto& calendar : FCalendars)
        if (calendar.Id == ACalendarId) {
            ACalendar = calendar;
            return true;
        }
    return false;
}

bool TVelCalendarFrame::TryGetSelectedCalendar(TMailCalendar& ACalendar) const
{
    const int index = SelectedCalendarIndex();
    if (index < 0) {
        ACalendar = TMailCalendar();
        return false;
    }
    ACalendar = FCalendars[static_cast<size_t>(index)];
    return true;
}

// The board's selection is a copy in local time, so just its id is used; the result is the held
// appointment with UTC times. False with an empty result if nothing is selected or the entry is no
// longer held.
bool TVelCalendarFrame::TryGetSelectedAppointment(TAppointment& AAppointment) const
{
    TAppointment selected;
    if (FCalendarSurface->TryGetSelectedAppointment(selected))
        for (const auto& appointment : FAppointments)
            if (appointment.Id == selected.Id) {
                AAppointment = appointment;
                return true;
            }
    AAppointment = TAppointment();
    return false;
}

// An appointment whose calendar is unknown counts as changeable; a read-only calendar is what
// rules it out.
bool TVelCalendarFrame::CanModifySelectedAppointment() const
{
    TAppointment appointment;
    if (!TryGetSelectedAppointment(appointment))
        return false;
    TMailCalendar calendar;
    return !(TryGetCalendar(appointment.CalendarId, calendar) && calendar.IsReadOnly);
}

// Finds a calendar for a new entry: the selected one if it can be written to, even if it is
// unchecked; then the first writable checked one in the order of FCalendars; then the repository's
// default. The id is empty if there is no repository either.
TEntityId TVelCalendarFrame::PreferredCalendarId() const
{
    TMailCalendar selected;
    if (TryGetSelectedCalendar(selected) && !selected.IsReadOnly)
        return selected.Id;
    for (const auto& calendar : FCalendars)
        if (!calendar.IsReadOnly && IsChecked(calendar.Id))
            return calendar.Id;
    return FRepository ? FRepository->GetDefaultCalendarId() : TEntityId();
}

// --- Context menus ---------------------------------------------------------------------------

void TVelCalendarFrame::BuildContextMenus()
{
    // The names are more than labels: MenuItem finds the actions by them, and the popup methods
    // use them to enable, show and hide. Renaming an item here means renaming it there as well.
    struct TItem {
        const char* Name;
        const char* Text;
        int Command; // -1: opens a submenu
        const char* Glyph;
    };
    auto build = [this](QMenu* AMenu, std::initializer_list<TItem> AItems) {
        for (const TItem& item : AItems) {
            QAction* action = AMenu->addAction(QString::fromUtf8(item.Text));
            action->setObjectName(QString::fromLatin1(item.Name));
            if (item.Command >= 0) {
                // The command travels as the action's data, so one handler serves the items of
                // both menus and the colours.
                action->setData(item.Command);
                QObject::connect(action, &QAction::triggered, this, [this, action] { OutlookContextCommandClick(action); });
            }
            // Noted here and drawn in AssignMenuGlyphs, which Bind calls.
            FMenuGlyphs.emplace_back(action, item.Glyph);
        }
    };
    FCalendarFolderContextMenu = new QMenu(this);
    FCalendarFolderContextMenu->setObjectName(QStringLiteral("CalendarFolderContextMenu"));
    build(FCalendarFolderContextMenu, { { "CalendarFolderOpenItem", "In neuem Fenster öffnen", occOpenWindow, "window_new" },
        { "CalendarFolderNewItem", "Neuer Kalender...", occNewFolder, "calendar_add" },
        { "CalendarFolderHideItem", "Diesen Kalender ausblenden", occHideFolder, "eye" },
        { "CalendarFolderOverlayItem", "Überlagerung", occOverlay, "folder_multiple" } });
    // The items come in two build calls because the colour submenu has to sit between them; the
    // order of the calls is the order in the menu.
    auto* colors = new QMenu(QStringLiteral("Farbe"), FCalendarFolderContextMenu);
    QAction* colorItem = FCalendarFolderContextMenu->addMenu(colors);
    colorItem->setObjectName(QStringLiteral("CalendarFolderColorItem"));
    FMenuGlyphs.emplace_back(colorItem, "color");
    const struct {
        const char* Name;
        const char* Text;
        TVelOutlookContextCommand Command;
        uint32_t Color;
    } swatches[] = { { "CalendarColorBlueItem", "Blau", occCalendarColorBlue, 0xFF2B579A },
        { "CalendarColorGreenItem", "Grün", occCalendarColorGreen, 0xFF498205 },
        { "CalendarColorPurpleItem", "Violett", occCalendarColorPurple, 0xFF8E67B1 },
        { "CalendarColorOrangeItem", "Orange", occCalendarColorOrange, 0xFFD18032 },
        { "CalendarColorRedItem", "Rot", occCalendarColorRed, 0xFFC43E3E },
        { "CalendarColorTealItem", "Türkis", occCalendarColorTeal, 0xFF2D8C8C },
        { "CalendarColorPinkItem", "Pink", occCalendarColorPink, 0xFFC239B3 },
        { "CalendarColorGrayItem", "Grau", occCalendarColorGray, 0xFF6B7280 } };
    for (const auto& swatch : swatches) {
        QAction* action = colors->addAction(QString::fromUtf8(swatch.Text));
        action->setObjectName(QString::fromLatin1(swatch.Name));
        action->setData(static_cast<int>(swatch.Command));
        // The property both marks the action as a colour and carries its ARGB value;
        // AssignMenuGlyphs uses it to draw a square in that colour.
        action->setProperty("velmoraSwatch", QVariant::fromValue(swatch.Color));
        QObject::connect(action, &QAction::triggered, this, [this, action] { OutlookContextCommandClick(action); });
    }
    build(FCalendarFolderContextMenu, { { "CalendarFolderRenameItem", "Kalender umbenennen", occRename, "edit" },
        { "CalendarFolderCopyItem", "Kalender kopieren", occCopy, "document_copy" },
        { "CalendarFolderMoveItem", "Kalender verschieben", occMove, "folder_arrow_right" },
        { "CalendarFolderDeleteItem", "Kalender löschen", occDelete, "delete" },
        { "CalendarFolderUpItem", "Nach oben", occMoveUp, "arrow_up" },
        { "CalendarFolderDownItem", "Nach unten", occMoveDown, "arrow_down" },
        { "CalendarFolderShareItem", "Freigeben", occShare, "share" },
        { "CalendarFolderPropertiesItem", "Eigenschaften...", occProperties, "info" } });

    FCalendarSurfaceContextMenu = new QMenu(this);
    FCalendarSurfaceContextMenu->setObjectName(QStringLiteral("CalendarSurfaceContextMenu"));
    build(FCalendarSurfaceContextMenu, { { "CalendarNewAppointmentItem", "Neuer Termin", occNewAppointment, "calendar_add" },
        { "CalendarNewAllDayItem", "Neues ganztägiges Ereignis", occNewAllDayEvent, "calendar_today" },
        { "CalendarNewMeetingItem", "Neue Besprechungsanfrage", occNewMeeting, "person" },
        { "CalendarNewAppointmentSeriesItem", "Neue Terminserie", occNewAppointmentSeries, "calendar_clock" },
        { "CalendarNewEventSeriesItem", "Neue Ereignisserie", occNewEventSeries, "calendar_clock" },
        { "CalendarNewMeetingSeriesItem", "Neue Besprechungsserie", occNewMeetingSeries, "calendar_clock" },
        { "CalendarTodayItem", "Heute", occToday, "calendar_today" },
        { "CalendarGoToDateItem", "Gehe zu Datum...", occGoToDate, "calendar_clock" },
        { "CalendarOptionsItem", "Kalenderoptionen...", occCalendarOptions, "more_horizontal" },
        { "CalendarViewSettingsItem", "Ansichtseinstellungen...", occViewSettings, "info" },
        { "CalendarOpenItem", "Öffnen", occOpen, "calendar_today" },
        { "CalendarQuickPrintItem", "Schnelldruck", occQuickPrint, "print" },
        { "CalendarInviteItem", "Teilnehmer einladen", occInviteAttendees, "person" },
        { "CalendarForwardItem", "Weiterleiten", occForward, "arrow_forward" },
        { "CalendarPrivateItem", "Privat", occPrivate, "lock_closed" },
        { "CalendarShowAsItem", "Anzeigen als", occShowAs, "eye" },
        { "CalendarCategorizeItem", "Kategorisieren", occCategorize, "tag" },
        { "CalendarDeleteItem", "Löschen", occDelete, "delete" } });

    // The folder menu on all three lists: a right click selects the row under the mouse
    // first, so that the menu acts on it.
    for (TVelCalendarListBox* list : FLists) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        QObject::connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& APoint) {
            // Making the row current runs CalendarListChange, so the selection is already up to
            // date when the rules are worked out below. A click beside the rows finds no item, and
            // the menu acts on the calendar selected before.
            if (QListWidgetItem* item = list->itemAt(APoint); item != nullptr && item != list->currentItem())
                list->setCurrentItem(item);
            CalendarFolderContextMenuPopup();
            // For a scrolling widget Qt gives this point relative to the viewport, so it is mapped
            // from there and not from the list itself.
            FCalendarFolderContextMenu->popup(list->viewport()->mapToGlobal(APoint));
        });
    }
    FCalendarSurface->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(FCalendarSurface, &QWidget::customContextMenuRequested, this, [this](const QPoint& APoint) {
        CalendarSurfaceContextMenuPopup();
        FCalendarSurfaceContextMenu->popup(FCalendarSurface->mapToGlobal(APoint));
    });
}

void TVelCalendarFrame::AssignMenuGlyphs()
{
    for (const auto& [action, glyph] : FMenuGlyphs)
        velRibbon::SetMenuItemGlyph(action, glyph, 0xFF404040);
    // findChildren searches below the submenu too, which is where the colour actions are. The
    // property tells them from the ordinary items, which were handled above.
    for (QAction* action : FCalendarFolderContextMenu->findChildren<QAction*>())
        if (action->property("velmoraSwatch").isValid())
            velRibbon::SetMenuItemGlyph(action, "square", action->property("velmoraSwatch").toUInt());
}

// Searches both menus with their submenus by object name. The second loop covers actions that are
// shown in the folder menu without being its children in the object tree. An unknown name gives
// nullptr.
QAction* TVelCalendarFrame::MenuItem(const char* AName) const
{
    for (QMenu* menu : { FCalendarFolderContextMenu, FCalendarSurfaceContextMenu })
        for (QAction* action : menu->findChildren<QAction*>())
            if (action->objectName() == QLatin1String(AName))
                return action;
    for (QAction* action : FCalendarFolderContextMenu->actions())
        if (action->objectName() == QLatin1String(AName))
            return action;
    return nullptr;
}

// Decides whether sharing and properties are offered: the calendar must be the user's own and
// writable, be known to the server or be the default one, and belong to an enabled Exchange
// account. A calendar whose account is not in FAccounts is refused.
bool TVelCalendarFrame::CanManageSelectedCalendarPermissions() const
{
    TMailCalendar calendar;
    if (!TryGetSelectedCalendar(calendar) || calendar.IsShared || calendar.IsReadOnly)
        return false;
    if (Core::Trim(calendar.ServerId).empty() && !calendar.IsDefault)
        return false;
    for (const auto& account : FAccounts)
        if (account.Id == calendar.AccountId)
            return account.IsEnabled && SameIgnoringCase(account.Provider, "exchange");
    return false;
}

// Works out the state of the folder menu right before it opens, since selection and handlers can
// change between two openings.
void TVelCalendarFrame::CalendarFolderContextMenuPopup()
{
    TMailCalendar calendar;
    const bool selected = TryGetSelectedCalendar(calendar);
    const bool share = selected && CanManageSelectedCalendarPermissions();
    // Items set to false stay grey whatever is selected. Opening in a window also needs a host
    // that handles OnCalendarDetach, because the frame cannot open one itself.
    const struct {
        const char* Name;
        bool Enabled;
    } rules[] = { { "CalendarFolderOpenItem", selected && static_cast<bool>(OnCalendarDetach) },
        { "CalendarFolderHideItem", selected }, { "CalendarFolderColorItem", selected },
        { "CalendarFolderRenameItem", selected && !calendar.IsReadOnly }, { "CalendarFolderShareItem", share },
        { "CalendarFolderPropertiesItem", share }, { "CalendarFolderNewItem", false }, { "CalendarFolderOverlayItem", false },
        { "CalendarFolderCopyItem", false }, { "CalendarFolderMoveItem", false }, { "CalendarFolderDeleteItem", false },
        { "CalendarFolderUpItem", false }, { "CalendarFolderDownItem", false } };
    for (const auto& rule : rules)
        if (QAction* action = MenuItem(rule.Name))
            action->setEnabled(rule.Enabled);
    // Runs after the rules, so that they cannot switch on again what it switches off.
    // occOpenWindow is named apart because it goes through OnCalendarDetach and not through
    // OnContextCommand.
    DisableUntakenContextCommands(FCalendarFolderContextMenu, { occOpenWindow });
}

// One menu serves two situations: with an appointment selected it shows the eight items that act
// on it, otherwise the ten for new entries, navigation and settings. The results of MenuItem are
// used unchecked, so these names must exist in BuildContextMenus.
void TVelCalendarFrame::CalendarSurfaceContextMenuPopup()
{
    TAppointment appointment;
    const bool selected = TryGetSelectedAppointment(appointment);
    for (const char* name : { "CalendarOpenItem", "CalendarQuickPrintItem", "CalendarInviteItem", "CalendarForwardItem",
             "CalendarPrivateItem", "CalendarShowAsItem", "CalendarCategorizeItem", "CalendarDeleteItem" })
        MenuItem(name)->setVisible(selected);
    for (const char* name : { "CalendarNewAppointmentItem", "CalendarNewAllDayItem", "CalendarNewMeetingItem",
             "CalendarNewAppointmentSeriesItem", "CalendarNewEventSeriesItem", "CalendarNewMeetingSeriesItem", "CalendarTodayItem",
             "CalendarGoToDateItem", "CalendarOptionsItem", "CalendarViewSettingsItem" })
        MenuItem(name)->setVisible(!selected);
    // Delete stays visible for an appointment in a read-only calendar but cannot be chosen there.
    MenuItem("CalendarDeleteItem")->setEnabled(CanModifySelectedAppointment());
    DisableUntakenContextCommands(FCalendarSurfaceContextMenu);
}

// Handles both menus. Opening a window ends here, through OnCalendarDetach at the mouse position.
// Hiding is carried out here first and then passed on to the host like the remaining commands. A
// sender without a command is ignored.
void TVelCalendarFrame::OutlookContextCommandClick(QObject* ASender)
{
    TVelOutlookContextCommand command = occOpenWindow;
    if (!TryGetContextCommand(ASender, command))
        return;
    if (command == occOpenWindow) {
        TMailCalendar calendar;
        if (OnCalendarDetach && TryGetSelectedCalendar(calendar))
            OnCalendarDetach(this, calendar.Id, QPointF(QCursor::pos()));
        return;
    }
    if (command == occHideFolder && OnContextCommand) {
        // The selection methods leave a current row in one list at most, so the first list that
        // has one holds the calendar meant.
        for (TVelCalendarListBox* list : FLists)
            if (QListWidgetItem* item = list->currentItem()) {
                FUpdatingCalendarList = true;
                item->setCheckState(Qt::Unchecked);
                FUpdatingCalendarList = false;
                // Called by hand after the silent change, so that board and host are updated once.
                CalendarListChangeCheck(list);
                break;
            }
    }
    if (OnContextCommand)
        OnContextCommand(this, command);
}

// Paints backgrounds and border lines through style sheets and text through palettes, with
// separate colours for sidebar and content. The accent colour is accepted but not used.
void TVelCalendarFrame::ApplyPalette(uint32_t AContentColor, uint32_t ANavigationColor, uint32_t ASecondaryColor,
    uint32_t ATextColor, uint32_t AMutedTextColor, uint32_t ALineColor, uint32_t AAccentColor, uint32_t ANavigationTextColor,
    uint32_t ANavigationMutedTextColor, uint32_t ANavigationLineColor)
{
    (void)AAccentColor;
    // Yields "#AARRGGBB", a form that Qt style sheets read, so the alpha part is kept.
    auto hex = [](uint32_t AColor) { return QColor::fromRgba(AColor).name(QColor::HexArgb); };
    auto color = [](QWidget* AWidget, uint32_t AColor) {
        // Some widgets are looked up by name, and findChild returns null for a name that does not
        // exist; such an entry is passed over.
        if (AWidget == nullptr)
            return;
        QPalette palette = AWidget->palette();
        // Both roles are set because labels draw with WindowText and lists draw their items with
        // Text.
        palette.setColor(QPalette::WindowText, QColor::fromRgba(AColor));
        palette.setColor(QPalette::Text, QColor::fromRgba(AColor));
        AWidget->setPalette(palette);
    };
    // The "#name" selector limits the rule to this one widget; a bare rule would hand background
    // and border down to the children as well.
    FCalendarSidebar->setStyleSheet(QStringLiteral("#CalendarSidebar{background:%1;border-right:1px solid %2}")
                                        .arg(hex(ANavigationColor), hex(ANavigationLineColor)));
    FCalendarContent->setStyleSheet(QStringLiteral("#CalendarContent{background:%1}").arg(hex(AContentColor)));
    if (QWidget* panel = findChild<QWidget*>(QStringLiteral("SelectionPanel")))
        panel->setStyleSheet(QStringLiteral("#SelectionPanel{background:%1;border-left:1px solid %2}")
                                 .arg(hex(ASecondaryColor), hex(ALineColor)));
    for (const char* name : { "SidebarCaption", "CalendarListTitle", "SharedMailboxCalendarTitle", "PersonalSharedCalendarTitle" })
        color(findChild<QLabel*>(QString::fromLatin1(name)), ANavigationTextColor);
    for (QListWidget* list : FCalendarSidebar->findChildren<QListWidget*>())
        color(list, ANavigationTextColor);
    color(findChild<QLabel*>(QStringLiteral("WeekNumberCaption")), ANavigationMutedTextColor);
    color(FMonthLabel, ATextColor);
    color(FSelectionDateLabel, ATextColor);
    color(FSelectionDetailsLabel, AMutedTextColor);
}

}
