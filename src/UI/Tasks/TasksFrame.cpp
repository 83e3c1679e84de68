/*
 * Shows the user's tasks in a grid beside a mailbox sidebar and lets the selected task be
 * completed or given a due date. Loaded tasks arrive in ApplyTasks, which removes duplicates into
 * FAllTasks, rebuilds the sidebar and calls FilterAndFill; that step derives FTasks, the visible
 * rows, from the checked mailboxes and the view mode. The grid model reads FTasks and FAccounts
 * through pointers, so a change to them has to be followed by a model reset. Edits go to the
 * repository first and then through Refresh, which loads again. Bind must supply the repositories
 * before Refresh has any effect.
 */
#include "UI/Tasks/TasksFrame.h"

#include <unordered_set>

#include "Application/Contracts.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TimeHelpers.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Modules/MailboxSidebar.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Modules/PimContextMenus.h"
#include "UI/Views/InterfaceDates.h"
#include "velRibbon/Glyphs/MenuGlyphs.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QLocale>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>
#include <QtGui/QPalette>

#include <algorithm>
#include <set>

namespace Velmora::UI {

using Domain::TMailTask;

namespace {

// The values are the model's column numbers and also index the arrays below, so a new column needs
// an entry at the same position in each array and a case in the model's data().
enum TTaskColumn : int { tcComplete, tcSubject, tcOwner, tcDue, tcStatus, tcPriority, tcStart, tcCategories, tcCount };

constexpr const char* ColumnNames[tcCount] = { "CompleteColumn", "SubjectColumn", "OwnerColumn", "DueColumn", "StatusColumn",
    "PriorityColumn", "StartColumn", "CategoriesColumn" };
// German design texts; headerData translates them on each request, so they follow a change of
// language.
constexpr const char* ColumnHeaders[tcCount] = { "", "Betreff", "Postfach", "Fällig am", "Status", "Priorität", "Startdatum",
    "Kategorien" };
constexpr int ColumnWidths[tcCount] = { 38, 350, 200, 150, 170, 130, 140, 180 };

// The four flags tell which optional columns a view shows. The check mark, subject, mailbox and
// due date columns have no flag and stay visible in each view.
struct TViewLook {
    const char* TitleKey;
    const char* TitleFallback;
    bool Status, Priority, Start, Categories;
    int RowHeight;
};

const TViewLook& ViewLook(TVelTaskViewMode AMode)
{
    // Indexed by the numeric value of the mode, so the rows must stay in the order of
    // TVelTaskViewMode. The flags in a row stand for status, priority, start and categories: the
    // simple list hides all four, the detailed one shows them all.
    static const TViewLook looks[] = {
        { "tasks.view.detailed", "Detaillierte Aufgabenliste", true, true, true, true, 34 },
        { "tasks.view.simple", "Einfache Liste", false, false, false, false, 28 },
        { "tasks.view.default", "Aufgabenliste", true, true, false, true, 28 },
        { "tasks.view.priority", "Nach Priorität", true, true, false, false, 28 },
        { "tasks.view.default", "Aufgabenliste", true, true, false, false, 28 },
        { "tasks.view.completed", "Erledigte Aufgaben", true, false, false, false, 28 },
        { "tasks.view.today", "Heute", true, false, false, false, 28 },
        { "tasks.view.nextSevenDays", "Nächste 7 Tage", true, false, false, false, 28 },
        { "tasks.view.overdue", "Überfällige Aufgaben", true, false, false, false, 28 },
        { "tasks.view.assigned", "Zugewiesene Aufgaben", true, false, false, false, 28 },
        { "tasks.view.server", "Serveraufgaben", true, true, false, false, 28 },
    };
    // A mode beyond vtvmServer gets the look of the active list instead of reading past the table.
    return looks[AMode <= vtvmServer ? AMode : vtvmActive];
}

// A default-constructed date means "not set" and gives an empty cell, not a formatted zero date.
std::string Day(Core::TDateTime AValue) { return AValue > Core::TDateTime() ? InterfaceDateText(AValue, idsNumericDate) : std::string(); }

int PriorityRank(Domain::TMailPriority APriority)
{
    // High ranks 2, low 0, and any other value 1, so an unknown priority sorts like a normal one.
    return APriority == Domain::mpLow ? 0 : APriority == Domain::mpHigh ? 2 : 1;
}

}

// The grid's rows: one per task shown, at least one (empty) row.
class TVelTaskGridModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Keeps pointers, not copies: both vectors must outlive the model or be detached with nullptr.
    // The reset makes the view drop its cached rows and its current index, so the caller has to
    // restore the selection.
    void SetTasks(const std::vector<TMailTask>* ATasks, const std::vector<Domain::TMailAccount>* AAccounts)
    {
        beginResetModel();
        FTasks = ATasks;
        FAccounts = AAccounts;
        endResetModel();
    }
    int rowCount(const QModelIndex& AParent = QModelIndex()) const override
    {
        // A table has no child rows, hence 0 for a valid parent. An empty list still reports one
        // row, so a valid row number does not prove that a task stands behind it.
        return AParent.isValid() || FTasks == nullptr ? 0 : std::max<int>(1, static_cast<int>(FTasks->size()));
    }
    int columnCount(const QModelIndex& AParent = QModelIndex()) const override { return AParent.isValid() ? 0 : tcCount; }
    QVariant data(const QModelIndex& AIndex, int ARole) const override
    {
        // With no tasks the placeholder row 0 fails the size test (0 >= 0) and stays blank.
        if (ARole != Qt::DisplayRole || FTasks == nullptr || AIndex.row() >= static_cast<int>(FTasks->size()))
            return {};
        const TMailTask& task = (*FTasks)[static_cast<size_t>(AIndex.row())];
        switch (AIndex.column()) {
        case tcComplete:
            return task.State == Domain::tsCompleted ? QStringLiteral("✓") : QString();
        case tcSubject:
            return QString::fromStdString(task.Subject);
        case tcOwner:
            // FAccounts is dereferenced without its own check, because SetTasks is expected to get
            // both pointers set or both null.
            return QString::fromStdString(MailboxCaption(*FAccounts, task.AccountId, task.OwnerDisplayName, task.OwnerAddress));
        case tcDue:
            return QString::fromStdString(Day(task.DueUtc));
        case tcStatus:
            return QString::fromStdString(TaskStateText(task.State));
        case tcPriority:
            return QString::fromStdString(TaskPriorityText(task.Priority));
        case tcStart:
            return QString::fromStdString(Day(task.StartUtc));
        case tcCategories:
            return QString::fromStdString(task.Categories);
        default:
            return {};
        }
    }
    QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole) const override
    {
        if (AOrientation != Qt::Horizontal || ARole != Qt::DisplayRole || ASection < 0 || ASection >= tcCount)
            return {};
        return QString::fromStdString(LocalizedDesignText(ColumnHeaders[ASection]));
    }

private:
    const std::vector<TMailTask>* FTasks = nullptr;
    const std::vector<Domain::TMailAccount>* FAccounts = nullptr;
};

std::string TaskDuplicateKey(const TMailTask& ATask)
{
    // Tasks known to a server are identified by account and server id, so two local copies of one
    // server task share a key. The prefixes keep a local id from matching a server key by chance.
    const std::string serverId = Core::TrimCopy(ATask.ServerId);
    if (!serverId.empty())
        return "server:" + ATask.AccountId + "|" + serverId;
    return "local:" + ATask.Id;
}

std::vector<TMailTask> RemoveDuplicateTasks(const std::vector<TMailTask>& ATasks)
{
    // The first occurrence wins and the order of the rest is kept. Keys are lowercased before the
    // comparison, so server ids "AB1" and "ab1" of one account count as the same task.
    std::set<std::string> keys;
    std::vector<TMailTask> result;
    result.reserve(ATasks.size());
    for (const auto& task : ATasks)
        if (keys.insert(QLocale().toLower(QString::fromStdString(TaskDuplicateKey(task))).toStdString()).second)
            result.push_back(task);
    return result;
}

bool TaskPassesView(const TMailTask& ATask, TVelTaskViewMode AMode, Core::TDateTime ALocalToday)
{
    const bool open = ATask.State != Domain::tsCompleted;
    // An unset due date is the default value, which lies before any real day. Without this test,
    // tasks with no due date would appear as overdue.
    const bool due = ATask.DueUtc > Core::TDateTime();
    switch (AMode) {
    case vtvmActive:
        return open;
    case vtvmCompleted:
        return !open;
    case vtvmToday:
        // The stored due date is compared with the local day as it stands, without a time zone
        // shift; SetSelectedDueDate stores the chosen day the same way.
        return open && due && ATask.DueUtc.DateOnly() == ALocalToday;
    case vtvmNextSevenDays:
        // Covers today and the six days after it: on the 10th, due dates from the 10th up to the
        // end of the 16th pass and the 17th does not. Unset dates fail the first comparison, so no
        // separate test is needed.
        return open && ALocalToday <= ATask.DueUtc && ATask.DueUtc < ALocalToday.AddDays(7);
    case vtvmOverdue:
        return open && due && ATask.DueUtc < ALocalToday;
    case vtvmAssigned:
        // Recognises an assignment by a fixed German marker in the body, whatever the program's
        // language. Completed tasks pass too.
        return QString::fromStdString(ATask.Body).contains(QStringLiteral("Zugewiesen an:"), Qt::CaseInsensitive);
    case vtvmServer:
        return !Core::Trim(ATask.ServerId).empty();
    case vtvmDetailed:
    case vtvmSimple:
    case vtvmAll:
    case vtvmPriority:
        return true;
    }
    return true;
}

void ExchangeSortByPriority(std::vector<TMailTask>& ATasks)
{
    // Exchange sort, highest rank first. Writing i + 1 < size avoids an unsigned underflow on an
    // empty list. Tasks of equal priority may change places: normal A, normal B, high C becomes C,
    // B, A, because C swaps directly with A. The number of comparisons grows with the square of
    // the list length.
    for (size_t i = 0; i + 1 < ATasks.size(); ++i)
        for (size_t j = i + 1; j < ATasks.size(); ++j)
            if (PriorityRank(ATasks[i].Priority) < PriorityRank(ATasks[j].Priority))
                std::swap(ATasks[i], ATasks[j]);
}

std::string TaskStateText(Domain::TTaskState AState)
{
    switch (AState) {
    case Domain::tsNotStarted:
        return LocalizedText("tasks.state.notStarted", "Nicht begonnen");
    case Domain::tsInProgress:
        return LocalizedText("tasks.state.inProgress", "In Bearbeitung");
    case Domain::tsCompleted:
        return LocalizedText("tasks.state.completed", "Erledigt");
    case Domain::tsWaiting:
        return LocalizedText("tasks.state.waiting", "Wartet");
    case Domain::tsDeferred:
        return LocalizedText("tasks.state.deferred", "Zurückgestellt");
    }
    // Reached for a value outside the enum; the status cell is then empty.
    return {};
}

std::string TaskPriorityText(Domain::TMailPriority APriority)
{
    if (APriority == Domain::mpLow)
        return LocalizedText("tasks.priority.low", "Niedrig");
    if (APriority == Domain::mpHigh)
        return LocalizedText("tasks.priority.high", "Hoch");
    return LocalizedText("tasks.priority.normal", "Normal");
}

// FNow is a replaceable clock and has to return UTC: FilterAndFill converts it to local time, and
// MarkSelectedComplete stores it unchanged.
TVelTasksFrame::TVelTasksFrame(QWidget* AParent)
    : TVelModuleFrame(AParent, "TasksFrame", "TVelTasksFrame")
    , FNow([] { return Core::TDateTime::Now(); })
{
    FTaskSidebar = new QWidget(RootLayout());
    FTaskSidebar->setObjectName(QStringLiteral("TaskSidebar"));
    auto* sidebarLayout = new QVBoxLayout(FTaskSidebar);
    sidebarLayout->setContentsMargins(0, 0, 0, 0);
    FSidebar = new TVelMailboxSidebar(QStringLiteral("Meine Aufgaben"), QStringLiteral("Eigene Aufgaben"),
        QStringLiteral("Freigegebene Postfächer"), FTaskSidebar, QStringLiteral("Persönlich freigegebene Aufgaben"));
    FSidebar->Title()->setObjectName(QStringLiteral("TaskListTitle"));
    // A changed check mark filters the tasks already in memory again and needs no new load.
    FSidebar->OnCheckChanged = [this] { FilterAndFill(); };
    sidebarLayout->addWidget(FSidebar, 1);
    // The view as radio buttons; never shown, they mirror the view for the form's texts.
    auto radio = [&](const char* AName, const char* AText) {
        auto* button = new QRadioButton(QString::fromUtf8(AText), FTaskSidebar);
        button->setObjectName(QString::fromLatin1(AName));
        // Auto-exclusive buttons in one parent would not let the last checked one be cleared.
        // Views such as overdue have no button here, so all four must be able to be off.
        button->setAutoExclusive(false);
        button->hide();
        return button;
    };
    FActiveTasksButton = radio("ActiveTasksButton", "Aufgabenliste");
    FAllTasksButton = radio("AllTasksButton", "Alle Aufgaben");
    FCompletedTasksButton = radio("CompletedTasksButton", "Erledigt");
    FTodayTasksButton = radio("TodayTasksButton", "Heute");
    // Checked before the signals are connected; otherwise this would call SetViewMode while the
    // title label and the grid do not exist yet.
    FActiveTasksButton->setChecked(true);
    const std::pair<QRadioButton*, TVelTaskViewMode> radios[] = { { FActiveTasksButton, vtvmActive },
        { FAllTasksButton, vtvmAll }, { FCompletedTasksButton, vtvmCompleted }, { FTodayTasksButton, vtvmToday } };
    for (const auto& [button, mode] : radios)
        QObject::connect(button, &QRadioButton::toggled, this, [this, button = button, mode = mode] {
            // FUpdatingView tells a change made by SetViewMode from one made by a user or other
            // code. The isChecked test skips the button being switched off, so a change of view
            // starts one load, not two.
            if (!FUpdatingView && button->isChecked())
                SetViewMode(mode);
        });
    CreateModuleNavigation(FTaskSidebar, vmmTasks);

    FTaskContent = new QWidget(RootLayout());
    FTaskContent->setObjectName(QStringLiteral("TaskContent"));
    auto* content = new QVBoxLayout(FTaskContent);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    auto* header = new QWidget(FTaskContent);
    header->setObjectName(QStringLiteral("TaskHeader"));
    header->setFixedHeight(54);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(14, 8, 14, 8);
    FTaskTitleLabel = new QLabel(QStringLiteral("Aufgabenliste"), header);
    FTaskTitleLabel->setObjectName(QStringLiteral("TaskTitleLabel"));
    QFont titleFont = FTaskTitleLabel->font();
    titleFont.setPointSizeF(20);
    FTaskTitleLabel->setFont(titleFont);
    headerLayout->addWidget(FTaskTitleLabel, 1);
    FIncludeCompletedCheck = new QCheckBox(QStringLiteral("Erledigte anzeigen"), header);
    FIncludeCompletedCheck->setObjectName(QStringLiteral("IncludeCompletedCheck"));
    FIncludeCompletedCheck->setFixedWidth(190);
    // SetViewMode also checks this box for the completed view, so clearing it there leads to the
    // active list, not back to the view before.
    QObject::connect(FIncludeCompletedCheck, &QCheckBox::toggled, this, [this](bool AChecked) {
        if (!FUpdatingView)
            SetViewMode(AChecked ? vtvmAll : vtvmActive);
    });
    headerLayout->addWidget(FIncludeCompletedCheck);
    content->addWidget(header);
    FTaskGrid = new QTableView(FTaskContent);
    FTaskGrid->setObjectName(QStringLiteral("TaskGrid"));
    FTaskGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    FTaskGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FTaskGrid->verticalHeader()->hide();
    FModel = new TVelTaskGridModel(FTaskGrid);
    // The addresses of the members are handed over once and stay valid, since later loads replace
    // the vectors' contents and not the vectors themselves.
    FModel->SetTasks(&FTasks, &FAccounts);
    FTaskGrid->setModel(FModel);
    // Widths can be set only after setModel, because the header has no sections before it has a
    // model.
    for (int c = 0; c < tcCount; ++c)
        FTaskGrid->setColumnWidth(c, ColumnWidths[c]);
    // The selection model comes into being with setModel, so this connection must follow it.
    // Giving the grid another model would replace the selection model and cut the connection.
    QObject::connect(FTaskGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (OnSelectionChanged)
            OnSelectionChanged(this);
    });
    QObject::connect(FTaskGrid, &QTableView::doubleClicked, this, [this] {
        if (OnOpenItem)
            OnOpenItem(this);
    });
    content->addWidget(FTaskGrid, 1);

    TVelWorkspaceConfig config;
    // Must equal the id of the sidebar's entry in Panels below.
    config.NavigationPanelId = "tasks-navigation";
    config.ProfileName = ".tasks-workspace-v1";
    config.DefaultLayout = TasksWorkspaceDefaultLayout();
    config.Panels = {
        { "tasks-navigation", FTaskSidebar, "tasksFrame.dock.navigation", "Aufgaben", false, true, wphDefault, 220, 260 },
        { "tasks-view", FTaskContent, "tasksFrame.dock.view", "Aufgabenliste", false, false, wphShown, 480, 300 },
    };
    // Both panels must exist by now, as the configuration carries their pointers. The menus come
    // next because they attach to the grid and the sidebar lists.
    StartWorkspace(FTaskSidebar, std::move(config), [this] { FSidebar->LayoutMailboxGroups(); });
    BuildContextMenus();
    ApplyViewColumns();
}

TVelTasksFrame::~TVelTasksFrame()
{
    // The model belongs to the grid and is destroyed with the widget tree, after this class's
    // vectors are gone. Detaching it here keeps a late repaint from reading freed tasks.
    FModel->SetTasks(nullptr, nullptr);
    EndWorkspace();
}

void TVelTasksFrame::Bind(std::shared_ptr<Application::ITaskRepository> ARepository,
    std::shared_ptr<Application::IAccountRepository> AAccountRepository,
    std::shared_ptr<Application::IMailRepository> AMailRepository, bool ALoadImmediately, const std::string& ADatabaseFile)
{
    // Menu glyphs are drawn at each binding from the action and glyph pairs that BuildContextMenus
    // passed to the menu builders.
    for (const auto& [action, glyph] : FMenuGlyphs)
        velRibbon::SetMenuItemGlyph(action, glyph, 0xFF404040);
    Workspace().LoadDockProfile(ADatabaseFile);
    // SetViewMode ends in Refresh. With the repository cleared that call does nothing, so
    // switching to the active view neither loads from the old store nor loads before the caller
    // wants it.
    FRepository.reset();
    FAccountRepository = std::move(AAccountRepository);
    FMailRepository = std::move(AMailRepository);
    // Makes the next ApplyTasks read the accounts and shared owners from the new repositories.
    FMailboxMetadataLoaded = false;
    SetViewMode(vtvmActive);
    FRepository = std::move(ARepository);
    if (ALoadImmediately)
        Refresh();
}

void TVelTasksFrame::Refresh()
{
    if (!FRepository)
        return;
    // With a handler set, loading is its job and the result has to come back through ApplyTasks;
    // the grid shows the old rows until then. Without one, the read below runs at once on the
    // calling thread.
    if (OnLoadRequest) {
        OnLoadRequest(this);
        return;
    }
    ApplyTasks(FRepository->GetTasks(true));
}

// Gives one entry per task, so a mailbox can occur many times. It uses the unfiltered FAllTasks;
// with FTasks, unchecking a mailbox would remove it from the sidebar and it could not be checked
// again.
std::vector<TVelMailboxItem> TVelTasksFrame::MailboxItems() const
{
    std::vector<TVelMailboxItem> items;
    items.reserve(FAllTasks.size());
    for (const auto& task : FAllTasks)
        items.push_back({ task.AccountId, task.OwnerDisplayName, task.OwnerAddress, task.IsShared, task.IsReadOnly, {} });
    return items;
}

void TVelTasksFrame::RebuildMailboxLists()
{
    // The accounts and the shared mailbox owners are read once per binding, and again when
    // a task names an account made since (its tasks are listed under it, not as local).
    if (FMailboxMetadataLoaded) {
        std::unordered_set<std::string> known;
        for (const auto& account : FAccounts)
            known.insert(account.Id);
        // One task with a valid but unknown account id clears the flag and forces a new read.
        // Local tasks, whose account id is not an entity id, do not. While such an account stays
        // missing from the store, each rebuild reads again.
        FMailboxMetadataLoaded = std::none_of(FAllTasks.begin(), FAllTasks.end(),
            [&](const TMailTask& ATask) { return Core::IsEntityId(ATask.AccountId) && !known.contains(ATask.AccountId); });
    }
    if (!FMailboxMetadataLoaded) {
        // Replaces the vector the grid model points to, so a model reset has to follow; ApplyTasks
        // gets it from FilterAndFill. The collection names are loaded next because they need the
        // new accounts.
        FAccounts = FSidebar->LoadMailboxOwners(FAccountRepository.get(), FMailRepository.get());
        FSidebar->LoadCollectionNames(FAccountRepository.get(), FAccounts, vckTaskLists);
        FMailboxMetadataLoaded = true;
    }
    FSidebar->RebuildMailboxLists(FAccounts, MailboxItems());
}

void TVelTasksFrame::ApplyTasks(const std::vector<TMailTask>& ATasks)
{
    // The sidebar is rebuilt before filtering, since FilterAndFill asks it which mailboxes are
    // checked and the mailbox column takes its captions from the accounts read there.
    FAllTasks = RemoveDuplicateTasks(ATasks);
    RebuildMailboxLists();
    FilterAndFill();
}

void TVelTasksFrame::FilterAndFill()
{
    // The selection is remembered by task id, because filtering and sorting change the row
    // numbers. This must happen before FTasks is replaced and the model reset clears the current
    // index.
    std::string selectedId;
    const int current = FTaskGrid->currentIndex().row();
    if (current >= 0 && current < static_cast<int>(FTasks.size()))
        selectedId = FTasks[static_cast<size_t>(current)].Id;
    // Converted to local time before the time of day is cut off, so the day changes at local
    // midnight: 23:30 UTC on the 9th is 01:30 on the 10th at UTC+2, and today is the 10th.
    const Core::TDateTime today = Domain::UtcToLocalTime(FNow()).DateOnly();
    std::vector<TMailTask> shown;
    for (const auto& task : FAllTasks)
        if (FSidebar->IsInCheckedMailbox({ task.AccountId, task.OwnerDisplayName, task.OwnerAddress, task.IsShared, task.IsReadOnly, {} })
            && TaskPassesView(task, FViewMode, today))
            shown.push_back(task);
    if (FViewMode == vtvmPriority)
        ExchangeSortByPriority(shown);
    // Stays 0 when the remembered task has left the view, so the first row is selected instead.
    int row = 0;
    for (size_t i = 0; i < shown.size(); ++i)
        if (shown[i].Id == selectedId) {
            row = static_cast<int>(i);
            break;
        }
    FTasks = std::move(shown);
    FModel->SetTasks(&FTasks, &FAccounts);
    // An empty list leaves the grid without a current row; the placeholder row is not selected.
    if (!FTasks.empty())
        SelectRow(row);
    if (OnCountChanged)
        OnCountChanged(this);
    // The model reset clears the current row without a signal, so an emptied list would go
    // unnoticed without this call. When there are rows, SelectRow may already have raised the
    // event, so handlers must cope with a repeat.
    if (OnSelectionChanged)
        OnSelectionChanged(this);
}

void TVelTasksFrame::SelectRow(int ARow)
{
    // The bound is the model's row count, which is 1 for an empty list. Row 0 can therefore be
    // current without a task, which TryGetSelectedTask checks against FTasks.
    if (ARow < 0 || ARow >= FModel->rowCount())
        return;
    const QModelIndex index = FModel->index(ARow, 0);
    FTaskGrid->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FTaskGrid->scrollTo(index);
}

void TVelTasksFrame::ApplyViewColumns()
{
    const TViewLook& look = ViewLook(FViewMode);
    FTaskTitleLabel->setText(LocalizedQText(look.TitleKey, look.TitleFallback));
    FTaskGrid->setColumnHidden(tcStatus, !look.Status);
    FTaskGrid->setColumnHidden(tcPriority, !look.Priority);
    FTaskGrid->setColumnHidden(tcStart, !look.Start);
    FTaskGrid->setColumnHidden(tcCategories, !look.Categories);
    FTaskGrid->verticalHeader()->setDefaultSectionSize(look.RowHeight);
}

void TVelTasksFrame::SetViewMode(TVelTaskViewMode AMode)
{
    // Set first, because ApplyViewColumns and the filter behind Refresh read the mode from the
    // field.
    FViewMode = AMode;
    {
        FUpdatingView = true;
        // Clears the flag when the block ends, also through an exception; a flag left set would
        // make the view controls ignore the user. The setChecked calls emit their signals at once,
        // so the handlers run while it is still set and do not call back into SetViewMode.
        struct TEnd {
            bool& Flag;
            ~TEnd() { Flag = false; }
        } end { FUpdatingView };
        FActiveTasksButton->setChecked(AMode == vtvmActive);
        FAllTasksButton->setChecked(AMode == vtvmAll);
        FCompletedTasksButton->setChecked(AMode == vtvmCompleted);
        FTodayTasksButton->setChecked(AMode == vtvmToday);
        // Checked for both views that can contain completed tasks.
        FIncludeCompletedCheck->setChecked(AMode == vtvmAll || AMode == vtvmCompleted);
    }
    ApplyViewColumns();
    Refresh();
}

void TVelTasksFrame::RefreshLocalization()
{
    ApplyViewColumns();
    // Runs the tasks in memory through the whole path again, without a load. The model reset at
    // its end makes the grid ask for headers, states and priorities in the new language. Passing
    // the member itself works because RemoveDuplicateTasks builds a new list before FAllTasks is
    // assigned.
    ApplyTasks(FAllTasks);
}

bool TVelTasksFrame::TryGetSelectedTask(TMailTask& ATask) const
{
    const int row = FTaskGrid->currentIndex().row();
    if (row < 0 || row >= static_cast<int>(FTasks.size())) {
        // The output is reset on failure, so a caller does not go on with a task from an earlier
        // call.
        ATask = TMailTask();
        return false;
    }
    ATask = FTasks[static_cast<size_t>(row)];
    return true;
}

bool TVelTasksFrame::CanModifySelectedTask() const
{
    TMailTask task;
    return TryGetSelectedTask(task) && !task.IsReadOnly;
}

void TVelTasksFrame::MarkSelectedComplete()
{
    TMailTask task;
    if (!FRepository || !TryGetSelectedTask(task) || task.IsReadOnly)
        return;
    // The list may still show the task as it was before the last change (its reload runs
    // on a worker): change the stored one, so no earlier change is lost.
    if (const Core::TEntityId id = task.Id; !FRepository->TryGetTask(id, task) || task.IsReadOnly)
        return;
    task.State = Domain::tsCompleted;
    task.PercentComplete = 100;
    // The field holds UTC like every stored time, also for synchronised tasks.
    task.CompletedUtc = FNow();
    FRepository->SaveTask(task);
    Refresh();
}

void TVelTasksFrame::SetSelectedDueDate(Core::TDateTime ADueDate)
{
    TMailTask task;
    if (!FRepository || !TryGetSelectedTask(task) || task.IsReadOnly)
        return;
    // Loads the stored task for the same reason as MarkSelectedComplete: saving the grid's copy
    // could undo a change made since the last load.
    if (const Core::TEntityId id = task.Id; !FRepository->TryGetTask(id, task) || task.IsReadOnly)
        return;
    // Drops the time of day and keeps the calendar day as chosen, with no shift to UTC. A due date
    // set to the 10th thus counts as today when the local date is the 10th.
    task.DueUtc = ADueDate.DateOnly();
    FRepository->SaveTask(task);
    Refresh();
}

bool TVelTasksFrame::TryGetSelectedMailbox(std::string& AAccountId, std::string& AOwnerDisplayName, std::string& AOwnerAddress,
    std::string& AServerId, bool& AReadOnly) const
{
    // Filled below only when a task matches, so a mailbox without tasks returns an empty list id
    // even if it was found.
    AServerId.clear();
    const bool found = FSidebar->TryGetSelectedMailbox(MailboxItems(), AAccountId, AOwnerDisplayName, AOwnerAddress, AReadOnly);
    // A mailbox found through its first task carries that task's list.
    const std::string key = MailboxKey(AAccountId, AOwnerAddress);
    for (const auto& task : FAllTasks)
        if (!AAccountId.empty() && Core::AsciiEqualsIgnoreCase(MailboxKey(task.AccountId, task.OwnerAddress), key)) {
            AServerId = task.TaskListServerId;
            break;
        }
    return found;
}

// Tries in turn the mailbox chosen in the sidebar, the default among the enabled and checked
// accounts, the first of those, then the same two steps without regard to check marks. With A
// checked and the default account B unchecked the result is A; with neither checked it is B. The
// result is empty when no account is enabled.
std::string TVelTasksFrame::PreferredAccountId() const
{
    // Until the module's first load has come back (it runs on a worker) its accounts are
    // not read: the store's then, so that a task made at once goes to the default account
    // and not into a local list that never reaches a server.
    std::vector<Domain::TMailAccount> read;
    if (!FMailboxMetadataLoaded && FAccountRepository)
        read = FAccountRepository->GetAccounts();
    // A reference to either list, so "read" has to be declared outside the if and live as long as
    // it does.
    const std::vector<Domain::TMailAccount>& accounts = FMailboxMetadataLoaded ? FAccounts : read;
    // The task list the user has selected (and not unchecked), as a new contact goes into
    // the selected address book: an account's own, writable one.
    std::string selected;
    std::string ownerName;
    std::string ownerAddress;
    std::string listId;
    bool readOnly = false;
    // The choice counts only when the owner address is empty or the account's own. A mailbox
    // shared by another owner fails that test, and the search goes on with the checked accounts
    // below.
    if (FMailboxMetadataLoaded && !FSidebar->ChosenMailboxKey().empty() && FSidebar->IsMailboxChecked(FSidebar->ChosenMailboxKey())
        && TryGetSelectedMailbox(selected, ownerName, ownerAddress, listId, readOnly) && !readOnly)
        for (const auto& account : accounts)
            if (account.Id == selected && account.IsEnabled
                && (Core::Trim(ownerAddress).empty()
                    || Core::AsciiEqualsIgnoreCase(Core::Trim(ownerAddress), Core::Trim(account.EmailAddress))))
                return account.Id;
    std::string result;
    for (const auto& account : accounts) {
        if (!account.IsEnabled
            || !FSidebar->IsMailboxChecked(MailboxKey(account.Id, account.EmailAddress)))
            continue;
        if (account.IsDefault)
            return account.Id;
        // Keeps the first usable account while the loop goes on looking for the default one, which
        // may come later in the list.
        if (!Core::IsEntityId(result))
            result = account.Id;
    }
    if (Core::IsEntityId(result))
        return result;
    // Reached when no enabled account is checked: a new task still gets an account, even if its
    // mailbox is hidden at the moment.
    for (const auto& account : accounts) {
        if (!account.IsEnabled)
            continue;
        if (account.IsDefault)
            return account.Id;
        if (result.empty())
            result = account.Id;
    }
    return result;
}

void TVelTasksFrame::ApplyPalette(uint32_t AContentColor, uint32_t ANavigationColor, uint32_t ATextColor, uint32_t ALineColor,
    uint32_t ANavigationTextColor, uint32_t ANavigationLineColor)
{
    (void)ALineColor;
    // HexArgb keeps the alpha byte, which the plain form of name() would drop.
    auto hex = [](uint32_t AColor) { return QColor::fromRgba(AColor).name(QColor::HexArgb); };
    // The selector is the object name set in the constructor and keeps the background from
    // spreading to child widgets. Renaming the widget there would silently lose the colour.
    FTaskContent->setStyleSheet(QStringLiteral("#TaskContent{background:%1}").arg(hex(AContentColor)));
    FTaskSidebar->setStyleSheet(
        QStringLiteral("#TaskSidebar{background:%1;border-right:1px solid %2}").arg(hex(ANavigationColor), hex(ANavigationLineColor)));
    QPalette text = FTaskTitleLabel->palette();
    text.setColor(QPalette::WindowText, QColor::fromRgba(ATextColor));
    FTaskTitleLabel->setPalette(text);
    FIncludeCompletedCheck->setPalette(text);
    FNavigationTextColor = ANavigationTextColor;
    FSidebar->SetNavigationTextColor(ANavigationTextColor);
    // The labels are found by object name, and a name that is not found is skipped. The first one
    // is the name the constructor gives to the sidebar's title.
    for (const char* name : { "TaskListTitle", "MailboxLabel", "SharedMailboxLabel", "PersonalSharedMailboxLabel" })
        if (auto* label = FSidebar->findChild<QLabel*>(QString::fromLatin1(name))) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, QColor::fromRgba(ANavigationTextColor));
            label->setPalette(palette);
        }
}

// --- Context menus ---------------------------------------------------------------------------

void TVelTasksFrame::BuildContextMenus()
{
    const auto chosen = [this](QAction* AAction) { PassOnContextCommand(AAction); };
    // The item names are keys: TaskItemContextMenuPopup looks them up to set their state, so a
    // name changed here must change there as well.
    FTaskItemContextMenu = BuildContextMenu(this, "TaskItemContextMenu", { { "TaskCopyItem", "Kopieren", occCopy, "document_copy" },
        { "TaskQuickPrintItem", "Schnelldruck", occQuickPrint, "print" },
        { "TaskReplyItem", "Antworten", occReply, "arrow_reply" },
        { "TaskReplyAllItem", "Allen antworten", occReplyAll, "arrow_reply_all" },
        { "TaskForwardItem", "Weiterleiten", occForward, "arrow_forward" },
        { "TaskCompleteItem", "Als erledigt markieren", occMarkComplete, "check" },
        { "TaskAssignItem", "Aufgabe zuweisen", occAssignTask, "person" },
        { "TaskRenameItem", "Aufgabe umbenennen", occRenameItem, "edit" },
        { "TaskCategorizeItem", "Kategorisieren", occCategorize, "tag" },
        { "TaskFollowUpItem", "Zur Nachverfolgung", occFollowUp, "flag" },
        { "TaskDeleteItem", "Löschen", occDelete, "delete" } }, chosen, FMenuGlyphs);
    FTaskFolderContextMenu = BuildPimFolderContextMenu(this, "Task", chosen, FMenuGlyphs);
    // Attached to the viewport as well as the grid, because a scroll area receives mouse events
    // for its contents on the viewport.
    AttachContextMenu(FTaskGrid, FTaskGrid->viewport(), FTaskItemContextMenu, [this] { TaskItemContextMenuPopup(); });
    for (QListWidget* list : { FSidebar->List(mlkOwn), FSidebar->List(mlkShared), FSidebar->List(mlkPersonalShared) })
        AttachContextMenu(list, list->viewport(), FTaskFolderContextMenu, [this] { TaskFolderContextMenuPopup(); });
}

QAction* TVelTasksFrame::MenuItem(const char* AName) const
{
    return FindMenuItem({ FTaskItemContextMenu, FTaskFolderContextMenu }, AName);
}

void TVelTasksFrame::TaskItemContextMenuPopup()
{
    TMailTask task;
    const bool selected = TryGetSelectedTask(task);
    const bool writable = selected && !task.IsReadOnly;
    // Both reply commands need an assignee. Copying, printing and forwarding need just a
    // selection, so they stay available for a read-only task.
    const bool assigned = selected && !Core::Trim(task.Assignee).empty();
    const struct {
        const char* Name;
        bool Enabled;
    } rules[] = { { "TaskCopyItem", selected }, { "TaskQuickPrintItem", selected }, { "TaskReplyItem", assigned },
        { "TaskReplyAllItem", assigned }, { "TaskForwardItem", selected }, { "TaskCompleteItem", writable },
        { "TaskAssignItem", writable }, { "TaskRenameItem", writable }, { "TaskCategorizeItem", writable },
        { "TaskFollowUpItem", writable }, { "TaskDeleteItem", writable } };
    // The result of the lookup is used without a null check, so each name in the rules must exist
    // in one of the two menus.
    for (const auto& rule : rules)
        MenuItem(rule.Name)->setEnabled(rule.Enabled);
    // Has to follow the loop, which sets the state of the items outright and would enable again
    // what was disabled before it.
    DisableUntakenContextCommands(FTaskItemContextMenu);
}

void TVelTasksFrame::TaskFolderContextMenuPopup() { PreparePimFolderContextMenu(FTaskFolderContextMenu); }

}
