// The tasks frame over a real store: duplicates, the eleven views at their date edges, the
// priority order, the view controls, completing a task (the time it stores is UTC), due
// dates, read-only tasks, the menu rules and the account for a new task.

#include "UI/Tasks/TasksFrame.h"
#include "UI/Modules/MailboxSidebar.h"

#include "Core/Ids.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include "../ViewsTestSupport.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;
using Domain::TMailTask;

namespace {

// Local days are Berlin's here: the host zone is read once per process.
[[maybe_unused]] const bool BerlinTime = [] {
    // This runs while the program's globals are initialised, so the zone is in place before the
    // first test body asks for a local time. The third argument overwrites a TZ already set by the
    // host, and tzset makes the C library take the new value.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
}();

// Builds an unsaved task with a fresh id, so two calls with the same subject give two distinct
// tasks. AccountId and ServerId stay unset, which makes it a local task until a test fills them
// in. The default-constructed ADue stands for no due date.
TMailTask Task(const char* ASubject, Domain::TTaskState AState = Domain::tsNotStarted, TDateTime ADue = TDateTime())
{
    TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = ASubject;
    task.State = AState;
    task.DueUtc = ADue;
    return task;
}

// Keeps order and repeats, so one comparison checks which tasks are there, how often and in what
// sequence.
std::vector<std::string> Subjects(const std::vector<TMailTask>& ATasks)
{
    std::vector<std::string> subjects;
    for (const auto& task : ATasks)
        subjects.push_back(task.Subject);
    return subjects;
}

// A store on disk in its own temporary folder, with the schema brought up to date. The three
// repositories share one connection, so what a test saves through them is what the frame reads,
// and what the frame writes can be read back here.
class TTaskStore {
public:
    TTaskStore()
    {
        Infrastructure::TSqliteOpenOptions options;
        // The temporary folder starts out empty, so the open has to create the database file.
        options.Create = true;
        FConnection.Open(FFolder.filePath(QStringLiteral("store.db")).toStdString(), options);
        // SQLite keeps this switch per connection, not in the file, and ignores it inside a
        // transaction. It therefore comes right after the open and ahead of the schema upgrade.
        FConnection.Execute("PRAGMA foreign_keys=ON;");
        Infrastructure::UpgradeSchema(FConnection);
        Tasks = Infrastructure::TSqliteTaskRepository::Create(&FConnection, nullptr);
        Accounts = Infrastructure::TSqliteAccountRepository::Create(&FConnection);
        Mail = Infrastructure::TSqliteMailRepository::Create(&FConnection);
    }
    // Must name the same file as the constructor opens, since Bind hands it to the frame together
    // with the repositories working on that file.
    std::string DatabaseFile() const { return FFolder.filePath(QStringLiteral("store.db")).toStdString(); }

    std::shared_ptr<Infrastructure::TSqliteTaskRepository> Tasks;
    std::shared_ptr<Infrastructure::TSqliteAccountRepository> Accounts;
    std::shared_ptr<Infrastructure::TSqliteMailRepository> Mail;

private:
    // Declared ahead of the connection and so destroyed after it: the folder is removed once the
    // connection to the file inside it is gone.
    QTemporaryDir FFolder;
    Infrastructure::TSqliteConnection FConnection;
};

// Wednesday 13 March 2024, 11:00 in Berlin.
const TDateTime Now = TDateTime::Encode(2024, 3, 13, 10, 0);
// Midnight of the same day as Now. The view tests use it as the day to compare with and count
// their edges from it, e.g. AddDays(6) is 19 March 00:00.
const TDateTime Today = TDateTime::Encode(2024, 3, 13, 0, 0);

// Each test gets a new store and a new frame that is not yet bound. The usual order is to save
// accounts and tasks first and call Bind afterwards, as the frame shows what the store holds at
// that time.
class TasksFrame : public ::testing::Test {
protected:
    // The order matters: a QWidget may not be built before the application object exists, and the
    // localization is reset before the frame is built because the tests compare German texts.
    void SetUp() override
    {
        ViewsTest::EnsureWidgetApplication();
        // German texts: no catalogue of an earlier test.
        FinalizeLocalization();
        // Built here and not as a plain member, because the fixture's members are constructed
        // before SetUp has ensured the application object.
        frame = std::make_unique<TVelTasksFrame>();
        frame->resize(1400, 700);
        // Fixes the frame's clock before any test acts on a task, so a stored completion time can
        // be compared for equality and not just for a range.
        frame->SetNow([] { return Now; });
    }
    // With no OnLoadRequest handler set, the tasks are loaded by the time this returns, so tests
    // can check rows straight away.
    void Bind() { frame->Bind(store.Tasks, store.Accounts, store.Mail, true, store.DatabaseFile()); }

    // Declared before the frame, so the frame is destroyed first and never outlives the fixture's
    // store.
    TTaskStore store;
    std::unique_ptr<TVelTasksFrame> frame;
};

}

TEST(TaskRules, DuplicatesAreDroppedByServerKeyIgnoringCase)
{
    TMailTask first = Task("A");
    // A fixed id, so that the expected key below can be written out in full.
    first.AccountId = "6F1C2A4E-0000-4000-8000-000000000001";
    first.ServerId = " AAMk1 ";
    // A copy, so the account is the same and the server ids differ in nothing but letter case and
    // the spaces around them.
    TMailTask second = first;
    second.Id = Core::NewEntityId();
    second.Subject = "B";
    second.ServerId = "aamk1";
    // Two local tasks are never merged.
    const TMailTask local1 = Task("C");
    // Same subject as local1 but another id. The key of a local task is built from the id, so the
    // two keys differ.
    const TMailTask local2 = Task("C");
    // The spaces around the server id are trimmed but its letter case is kept. The key made from
    // "aamk1" is thus a different string, and it is the comparison in RemoveDuplicateTasks that
    // must ignore case.
    EXPECT_EQ(TaskDuplicateKey(first), "server:6F1C2A4E-0000-4000-8000-000000000001|AAMk1");
    EXPECT_EQ(TaskDuplicateKey(local1), "local:" + local1.Id);
    // The first of two equal tasks wins: "A" stays, "B" goes, and the order of the rest is
    // unchanged.
    EXPECT_EQ(Subjects(RemoveDuplicateTasks({ first, second, local1, local2 })), (std::vector<std::string> { "A", "C", "C" }));
}

TEST(TaskRules, ViewsAtTheirDateEdges)
{
    const TMailTask dueToday = Task("heute 00:00", Domain::tsNotStarted, Today);
    // In progress rather than not started, so the overdue and active views are also checked with
    // the second open state.
    const TMailTask dueYesterday = Task("gestern", Domain::tsInProgress, Today.AddDays(-1));
    // 13 March plus 6 days is 19 March, and 23 * 60 + 59 = 1439 minutes lead to 23:59: the last
    // minute of the seven days that begin with today.
    const TMailTask dueInSix = Task("in sechs Tagen", Domain::tsNotStarted, Today.AddDays(6).AddMinutes(23 * 60 + 59));
    // 20 March 00:00, one minute after the task above and the first moment outside the seven days.
    const TMailTask dueInSeven = Task("in sieben Tagen", Domain::tsNotStarted, Today.AddDays(7));
    // Due today but completed, which must keep it out of the today and seven-day views.
    const TMailTask doneToday = Task("erledigt heute", Domain::tsCompleted, Today);
    const TMailTask noDue = Task("ohne Datum");
    TMailTask assigned = Task("zugewiesen", Domain::tsCompleted);
    // The assignment is recognised from the body text. The marker stands in capitals on the second
    // line, so neither its letter case nor its place at the start of a line other than the first
    // may matter.
    assigned.Body = "Hallo\nZUGEWIESEN AN: Jörg";
    TMailTask server = Task("Server", Domain::tsCompleted);
    // The single task here with a server id. It is completed, like the assigned one, so both turn
    // up in the completed view and stay out of the active one.
    server.ServerId = "  AAMk2 ";
    const std::vector<TMailTask> all { dueToday, dueYesterday, dueInSix, dueInSeven, doneToday, noDue, assigned, server };
    // Collects in the order of the list above, so the expected lists below have to follow that
    // order too.
    auto shown = [&](TVelTaskViewMode AMode) {
        std::vector<std::string> result;
        for (const auto& task : all)
            if (TaskPassesView(task, AMode, Today))
                result.push_back(task.Subject);
        return result;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(shown(vtvmToday), (V { "heute 00:00" }));
    // A task due today at 00:00 is not overdue yet; overdue begins with the day before.
    EXPECT_EQ(shown(vtvmOverdue), (V { "gestern" }));
    EXPECT_EQ(shown(vtvmNextSevenDays), (V { "heute 00:00", "in sechs Tagen" }));
    EXPECT_EQ(shown(vtvmCompleted), (V { "erledigt heute", "zugewiesen", "Server" }));
    // Open tasks count as active whatever their date: overdue, far ahead or without one.
    EXPECT_EQ(shown(vtvmActive), (V { "heute 00:00", "gestern", "in sechs Tagen", "in sieben Tagen", "ohne Datum" }));
    EXPECT_EQ(shown(vtvmAssigned), (V { "zugewiesen" }));
    EXPECT_EQ(shown(vtvmServer), (V { "Server" }));
    // These four views filter nothing. Comparing the sizes is enough, because shown can only leave
    // tasks out, never add or reorder them.
    for (TVelTaskViewMode mode : { vtvmDetailed, vtvmSimple, vtvmAll, vtvmPriority })
        EXPECT_EQ(shown(mode).size(), all.size());
}

TEST(TaskRules, ThePriorityOrderIsTheExchangeSorts)
{
    std::vector<TMailTask> tasks { Task("A"), Task("B"), Task("C"), Task("D") };
    tasks[0].Priority = Domain::mpLow;
    tasks[3].Priority = Domain::mpHigh;
    ExchangeSortByPriority(tasks);
    // High comes first and low last, but B and C, equal in priority, come out swapped; a stable
    // sort would give D, B, C, A. Swapping each place with any later, higher one goes A B C D, B A
    // C D, D A C B, D C A B, D C B A.
    EXPECT_EQ(Subjects(tasks), (std::vector<std::string> { "D", "C", "B", "A" }));
}

TEST_F(TasksFrame, ViewControlsTitlesAndColumns)
{
    store.Tasks->SaveTask(Task("offen"));
    store.Tasks->SaveTask(Task("fertig", Domain::tsCompleted));
    Bind();
    EXPECT_EQ(frame->ViewMode(), vtvmActive);
    EXPECT_EQ(frame->TaskTitleLabel()->text(), QStringLiteral("Aufgabenliste"));
    EXPECT_FALSE(frame->IncludeCompletedCheck()->isChecked());
    EXPECT_EQ(Subjects(frame->Tasks()), (std::vector<std::string> { "offen" }));

    // The check box drives the view: on selects all tasks, off goes back to the active ones. Both
    // views share one title, so the title alone does not tell them apart.
    frame->IncludeCompletedCheck()->setChecked(true);
    EXPECT_EQ(frame->ViewMode(), vtvmAll);
    EXPECT_EQ(frame->ItemCount(), 2);
    EXPECT_EQ(frame->TaskTitleLabel()->text(), QStringLiteral("Aufgabenliste"));
    frame->IncludeCompletedCheck()->setChecked(false);
    EXPECT_EQ(frame->ViewMode(), vtvmActive);

    frame->SetViewMode(vtvmSimple);
    EXPECT_EQ(frame->TaskTitleLabel()->text(), QStringLiteral("Einfache Liste"));
    std::vector<int> shown;
    // Asks all eight columns, so a column shown by mistake fails as well as one missing. Column 4,
    // which holds the state text checked further down, is hidden in the simple view.
    for (int c = 0; c < 8; ++c)
        if (!frame->TaskGrid()->isColumnHidden(c))
            shown.push_back(c);
    EXPECT_EQ(shown, (std::vector<int> { 0, 1, 2, 3 }));
    frame->SetViewMode(vtvmCompleted);
    // Here the view drives the check box. Ticking it must not count as the user's click, which
    // would switch to all tasks: the list below still holds just the completed one.
    EXPECT_TRUE(frame->IncludeCompletedCheck()->isChecked());
    EXPECT_EQ(Subjects(frame->Tasks()), (std::vector<std::string> { "fertig" }));
    EXPECT_EQ(frame->TaskGrid()->model()->index(0, 0).data().toString(), QStringLiteral("✓"));
    EXPECT_EQ(frame->TaskGrid()->model()->index(0, 4).data().toString(), QStringLiteral("Erledigt"));
}

// The completion time goes into the UTC field as UTC (here 10:00 UTC, 11:00 in Berlin).
TEST_F(TasksFrame, CompletingATaskStoresUtcAndReselectsIt)
{
    const TMailTask first = Task("eins");
    const TMailTask second = Task("zwei");
    store.Tasks->SaveTask(first);
    store.Tasks->SaveTask(second);
    Bind();
    frame->SetViewMode(vtvmAll);
    int row = 0;
    // Finds the row by id, so the test does not rely on how the view sorts. The bound is tested
    // before the index is used.
    for (; row < frame->ItemCount() && frame->Tasks()[static_cast<size_t>(row)].Id != second.Id; ++row) {
    }
    frame->SelectRow(row);
    ASSERT_TRUE(frame->CanModifySelectedTask());
    frame->MarkSelectedComplete();
    TMailTask stored;
    // Read back from the store and not from the frame, which proves that the change was saved.
    ASSERT_TRUE(store.Tasks->TryGetTask(second.Id, stored));
    EXPECT_EQ(stored.State, Domain::tsCompleted);
    EXPECT_EQ(stored.PercentComplete, 100);
    EXPECT_EQ(stored.CompletedUtc, Now);
    // After the reload the task is selected again.
    TMailTask selected;
    ASSERT_TRUE(frame->TryGetSelectedTask(selected));
    EXPECT_EQ(selected.Id, second.Id);

    // The time of day is dropped: 2 April 17:45 is stored as 2 April 00:00. Berlin is two hours
    // ahead of UTC by then, so converting local midnight would have given 1 April 22:00; a due
    // date is kept as a plain day.
    frame->SetSelectedDueDate(TDateTime::Encode(2024, 4, 2, 17, 45));
    ASSERT_TRUE(store.Tasks->TryGetTask(second.Id, stored));
    EXPECT_EQ(stored.DueUtc, TDateTime::Encode(2024, 4, 2, 0, 0));
}

TEST_F(TasksFrame, ReadOnlyTasksAreNotChangedAndTheMenuFollowsTheSelection)
{
    Domain::TMailAccount owner;
    owner.Id = Core::NewEntityId();
    owner.DisplayName = "Büro";
    owner.EmailAddress = "buero@example.org";
    owner.Provider = "exchange";
    owner.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = owner.Id;
    store.Accounts->SaveAccount(owner, settings);
    TMailTask shared = Task("fremd");
    shared.AccountId = owner.Id;
    shared.OwnerAddress = "chef@example.org";
    shared.IsShared = true;
    shared.IsReadOnly = true;
    store.Tasks->SaveTask(shared);
    Bind();
    ASSERT_EQ(frame->ItemCount(), 1);
    EXPECT_FALSE(frame->CanModifySelectedTask());
    // Called directly, past the disabled menu entry: the method itself has to refuse a read-only
    // task.
    frame->MarkSelectedComplete();
    TMailTask stored;
    ASSERT_TRUE(store.Tasks->TryGetTask(shared.Id, stored));
    EXPECT_EQ(stored.State, Domain::tsNotStarted);
    // (The menu's entries are on only while someone takes their commands.)
    frame->OnContextCommand = [](QObject*, TVelOutlookContextCommand) {};
    frame->TaskItemContextMenuPopup();
    EXPECT_TRUE(frame->MenuItem("TaskCopyItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("TaskReplyItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("TaskCompleteItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("TaskDeleteItem")->isEnabled());
    // The shared task's mailbox is not a shared mailbox the folders reveal: personally shared.
    EXPECT_EQ(frame->Sidebar()->List(mlkPersonalShared)->count(), 1);
    EXPECT_EQ(frame->Sidebar()->List(mlkShared)->count(), 0);
    frame->TaskFolderContextMenuPopup();
    EXPECT_TRUE(frame->MenuItem("TaskFolderShareItem")->isEnabled());
    EXPECT_FALSE(frame->MenuItem("TaskFolderDeleteItem")->isEnabled());
}

TEST_F(TasksFrame, ANewTaskGoesToTheDefaultAccountOfACheckedMailbox)
{
    auto account = [](const char* AName, bool ADefault) {
        Domain::TMailAccount result;
        result.Id = Core::NewEntityId();
        result.DisplayName = AName;
        result.EmailAddress = std::string(AName) + "@example.org";
        // Rows are found by the account's address, as an Exchange account's row is keyed.
        result.Provider = "exchange";
        result.IsEnabled = true;
        result.IsDefault = ADefault;
        return result;
    };
    // The default account is deliberately the second one, so that "the default" and "the first
    // checked" give different answers.
    const auto first = account("erstes", false);
    const auto second = account("zweites", true);
    for (const auto& one : { first, second }) {
        Domain::TMailAccountSettings settings;
        settings.AccountId = one.Id;
        store.Accounts->SaveAccount(one, settings);
    }
    Bind();
    EXPECT_EQ(frame->PreferredAccountId(), second.Id);
    // Unchecking the default account's row leaves the first checked account.
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    for (int i = 0; i < own->count(); ++i)
        if (own->item(i)->text() == QStringLiteral("zweites"))
            own->item(i)->setCheckState(Qt::Unchecked);
    // So the choice goes in steps: the default account if its row is checked, else the first
    // checked account, else the default one after all.
    EXPECT_EQ(frame->PreferredAccountId(), first.Id);
    // No checked row at all: the default account again.
    for (int i = 0; i < own->count(); ++i)
        own->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(frame->PreferredAccountId(), second.Id);
}

// A new task goes into the task list the user has selected, as a new contact goes into the
// selected address book; without a selection into the default account's.
TEST_F(TasksFrame, ANewTaskGoesToTheSelectedTaskList)
{
    auto account = [](const char* AName, bool ADefault) {
        Domain::TMailAccount result;
        result.Id = Core::NewEntityId();
        result.DisplayName = AName;
        result.EmailAddress = std::string(AName) + "@example.org";
        result.Provider = "imap";
        result.IsEnabled = true;
        result.IsDefault = ADefault;
        return result;
    };
    const auto first = account("erstes", true);
    const auto second = account("zweites", false);
    for (const auto& one : { first, second }) {
        Domain::TMailAccountSettings settings;
        settings.AccountId = one.Id;
        store.Accounts->SaveAccount(one, settings);
    }
    Bind();
    // No row is current yet, so the default account is taken.
    EXPECT_EQ(frame->PreferredAccountId(), first.Id);
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    const struct {
        const char* Row;
        Core::TEntityId Expected;
    } cases[] = {
        { "zweites", second.Id },
        { "erstes", first.Id },
    };
    // The row that is not the default's comes first, to show that the selection outweighs the
    // default. Going back to the other row then shows that the answer follows each new selection.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row);
        for (int i = 0; i < own->count(); ++i)
            if (own->item(i)->text() == QString::fromUtf8(c.Row))
                own->setCurrentRow(i);
        EXPECT_EQ(frame->PreferredAccountId(), c.Expected);
    }
}

// An account's row goes by the own names of its task lists (not translated, never its
// address books'), and choosing that row still chooses the account for a new task.
TEST_F(TasksFrame, AccountsGoByTheirTaskListsOwnNames)
{
    std::vector<Core::TEntityId> ids;
    // The second account has no task list names, so its row must fall back to the display name.
    for (const auto& [name, taskLists] : { std::pair<const char*, const char*> { "Privat", "Aufgaben" }, { "Büro", "" } }) {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = name;
        // Both accounts have the same address, so the account behind a chosen row cannot be told
        // by address alone.
        account.EmailAddress = "x@example.org";
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.DavTaskListNames = taskLists;
        // Set for both accounts, so a row captioned from the address books would show up in the
        // comparison.
        settings.DavAddressBookNames = "Kontakte";
        store.Accounts->SaveAccount(account, settings);
        ids.push_back(account.Id);
    }
    Bind();
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    QStringList rows;
    for (int i = 0; i < own->count(); ++i)
        rows << own->item(i)->text();
    // An ASSERT, since the steps below rely on these two rows being there in this order.
    ASSERT_EQ(rows, (QStringList { QStringLiteral("Aufgaben"), QString::fromUtf8("Büro") }));
    own->setCurrentRow(0);
    EXPECT_EQ(frame->PreferredAccountId(), ids[0]);
    own->setCurrentRow(1);
    EXPECT_EQ(frame->PreferredAccountId(), ids[1]);
}

// Three accounts whose task lists carry the same names: a caption more than one account's
// row shows has the account beside it (by address where the display names are equal too),
// in the order of the captions as shown.
TEST_F(TasksFrame, EqualTaskListNamesOfSeveralAccountsShowTheirAccount)
{
    const struct {
        const char* Name;
        const char* Address;
        const char* TaskLists;
    } accounts[] = {
        { "Max", "max@example.org", "Aufgaben" },
        { "Erika", "erika@example.org", "Aufgaben" },
        { "Erika", "erika@firma.example", "Aufgaben" },
        { "Lena", "lena@example.org", "Einkauf" },
    };
    for (const auto& c : accounts) {
        Domain::TMailAccount account;
        account.Id = Core::NewEntityId();
        account.DisplayName = c.Name;
        account.EmailAddress = c.Address;
        account.Provider = "imap";
        account.IsEnabled = true;
        Domain::TMailAccountSettings settings;
        settings.AccountId = account.Id;
        settings.DavTaskListNames = c.TaskLists;
        store.Accounts->SaveAccount(account, settings);
    }
    Bind();
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    QStringList rows;
    for (int i = 0; i < own->count(); ++i)
        rows << own->item(i)->text();
    // The order ignores letter case: by character codes the capital M would come before the small
    // e. The account whose task list name is unique gets no addition.
    EXPECT_EQ(rows, (QStringList { QStringLiteral("Aufgaben (erika@example.org)"), QStringLiteral("Aufgaben (erika@firma.example)"),
                        QStringLiteral("Aufgaben (Max)"), QStringLiteral("Einkauf") }));
}

// The window binds the module with its load on a worker: a new task made before that load
// has come back goes to the default account all the same, not into a local list.
TEST_F(TasksFrame, ANewTaskBeforeTheFirstLoadGoesToTheDefaultAccount)
{
    Domain::TMailAccount account;
    account.Id = Core::NewEntityId();
    account.DisplayName = "Wanda";
    account.EmailAddress = "wanda@example.org";
    account.Provider = "imap";
    account.IsEnabled = true;
    account.IsDefault = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = account.Id;
    store.Accounts->SaveAccount(account, settings);
    // The handler takes over the load and does nothing, which holds the frame in the state before
    // its first load came back.
    frame->OnLoadRequest = [](QObject*) {};
    frame->Bind(store.Tasks, store.Accounts, store.Mail, true, store.DatabaseFile());
    EXPECT_EQ(frame->PreferredAccountId(), account.Id);
    // Once the load came back, the same.
    frame->OnLoadRequest = nullptr;
    // With the handler removed the frame loads by itself again, so this stands for the load that
    // came back.
    frame->Refresh();
    EXPECT_EQ(frame->PreferredAccountId(), account.Id);
}

// A server task of an account added after the module first listed its mailboxes is listed
// under that account, not under "Lokal".
TEST_F(TasksFrame, ATaskOfAnAccountAddedLaterIsListedUnderIt)
{
    Bind();
    // Makes the frame list its mailboxes while the store has no account at all.
    frame->ApplyTasks({});
    Domain::TMailAccount second;
    second.Id = Core::NewEntityId();
    second.DisplayName = "Zweites Konto";
    second.EmailAddress = "demo2@localhost";
    second.Provider = "imap";
    second.IsEnabled = true;
    Domain::TMailAccountSettings settings;
    settings.AccountId = second.Id;
    // Goes into the store alone; the frame is not told, and has to find the account when the next
    // tasks are applied.
    store.Accounts->SaveAccount(second, settings);
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.AccountId = second.Id;
    task.Subject = "Vom Server";
    task.ServerId = "https://dav.example.test/demo2/tasks/1.ics";
    // The task is handed over directly and never saved, so its account id is what leads the frame
    // to the new account.
    frame->ApplyTasks({ task });
    std::vector<std::string> rows;
    QListWidget* own = frame->Sidebar()->List(mlkOwn);
    for (int i = 0; i < own->count(); ++i)
        rows.push_back(own->item(i)->text().toStdString());
    // Both checks are needed, as the task could be listed under its account and under the local
    // row as well.
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Zweites Konto"), rows.end()) << ::testing::PrintToString(rows);
    EXPECT_EQ(std::find(rows.begin(), rows.end(), "Lokal"), rows.end()) << ::testing::PrintToString(rows);
}
