// The calendar, contacts, tasks and notes commands of the main window on a local profile:
// the follow-up dates, the prompt's date form, the view commands of the four frames, the
// task and note commands on a selected item (enabled by the frame's selection), the
// read-only items they leave alone, and deleting an appointment on its own thread.

#include "ShellStoreFixture.h"
#include "../Calendar/CalendarSelection.h"

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeSession.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Notes/NoteBoard.h"
#include "UI/Notes/NotesFrame.h"
#include "UI/Mail/MailFrame.h"
#include "velRibbon/Window/StatusBar.h"
#include "velRibbon/Button/RibbonButton.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormPimCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Tasks/TasksFrame.h"
#include "UI/Views/MailRecipientEdit.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QLocale>
#include <QtCore/QTimer>

#include <atomic>
#include <stdexcept>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

// Checks that commands given by ribbon button, menu entry, Delete key or direct call reach the
// store, the frames and the status bar as intended. The first two tests exercise plain date
// functions without a window; the others build a real main form through the fixture below, with
// its prompts and modal dialogs answered by replaced hooks. Tests that need an item save it in the
// store before the form starts, activate the module, select the item and wait until the presenter
// enables the button. Lists, selection and button states arrive through the event loop, so they
// are awaited with ProcessUntil, not read at once.
TEST(PimCommandDates, FollowUpDatesFromToday)
{
    struct TCase {
        QDate Today;
        TVelTaskDueChoice Choice;
        QDate Expected;
    };
    // This week means the Sunday that closes the Monday-based week, and next week is seven days
    // after that Sunday. From Wednesday 16 December 2026 that gives the 20th and the 27th; from
    // Sunday the 20th it gives the 20th itself and again the 27th. The rows around New Year catch
    // arithmetic that mixes the calendar year with the year of the week number.
    const TCase cases[] = {
        { QDate(2026, 12, 16), tdcThisWeek, QDate(2026, 12, 20) }, // a Wednesday: the Sunday after
        { QDate(2026, 12, 20), tdcThisWeek, QDate(2026, 12, 20) }, // a Sunday: that day
        { QDate(2025, 12, 29), tdcThisWeek, QDate(2026, 1, 4) }, // ISO week 1 of 2026
        { QDate(2027, 1, 1), tdcThisWeek, QDate(2027, 1, 3) }, // ISO week 53 of 2026
        { QDate(2026, 12, 16), tdcNextWeek, QDate(2026, 12, 27) },
        { QDate(2026, 12, 20), tdcNextWeek, QDate(2026, 12, 27) },
        { QDate(2027, 1, 1), tdcNextWeek, QDate(2027, 1, 10) },
        { QDate(2026, 2, 28), tdcTomorrow, QDate(2026, 3, 1) },
        { QDate(2026, 12, 31), tdcTomorrow, QDate(2027, 1, 1) },
        { QDate(2026, 12, 16), tdcToday, QDate(2026, 12, 16) },
    };
    for (const TCase& item : cases) {
        // The choice is printed as its number, so a failing row is identified by its date and that
        // number.
        SCOPED_TRACE(item.Today.toString(Qt::ISODate).toStdString() + " " + std::to_string(item.Choice));
        EXPECT_EQ(TaskDueDateFor(item.Choice, item.Today),
            Core::TDateTime::Encode(item.Expected.year(), item.Expected.month(), item.Expected.day()));
    }
    // No date gives the none value, whatever day is passed as today.
    EXPECT_TRUE(TaskDueDateFor(tdcNoDate, QDate(2026, 12, 16)).IsNone());
}

// Formats a day with PimPromptDateFormat and parses the text again, so the date the prompt offers
// is accepted when the user confirms it unchanged.
TEST(PimCommandDates, APromptDateReadsBackAsTheSameDay)
{
    // The default locale belongs to the whole process, so it is kept here and put back at the end.
    // The checks in between are EXPECTs, which do not leave the function; an ASSERT could return
    // early and leave German set for the tests that follow.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDate day(2026, 12, 24);
    const QString shown = QLocale().toString(day, PimPromptDateFormat());
    EXPECT_EQ(shown.toStdString(), "24.12.2026");
    EXPECT_EQ(ParsePimPromptDate(shown), day);
    // Blanks around a typed date are tolerated.
    EXPECT_EQ(ParsePimPromptDate(QStringLiteral(" 01.03.2027 ")), QDate(2027, 3, 1));
    // A two-digit year is the nearest year with those digits, never one of the 1900s.
    const int next = QDate::currentDate().year() + 1;
    // The year comes from the clock so that the test does not age: run in 2026, next is 2027, the
    // text is "04.01.27" and 4 January 2027 must come back. The padding keeps two digits for years
    // such as 2105, which would otherwise give "5".
    EXPECT_EQ(ParsePimPromptDate(QStringLiteral("04.01.") + QString::number(next % 100).rightJustified(2, u'0')),
        QDate(next, 1, 4));
    // Another form, or no date at all, is refused.
    for (const char* text : { "2026-12-24", "12/24/2026", "31.02.2026", "morgen", "" })
        EXPECT_FALSE(ParsePimPromptDate(QString::fromUtf8(text)).isValid()) << text;
    QLocale::setDefault(previous);
}

namespace {

// Drives a real main form on the store of TShellStoreTest. Start builds the form, Activate changes
// the module, Click presses a ribbon button and returns its status text, and the two Stored
// methods read an item back from the repository instead of from the frame. Prompts are answered
// from FPromptAnswers.
class PimCommandsWindow : public TShellStoreTest {
protected:
    // Call this after the test's items are saved and any shared dialogs are made or destroyed.
    // ASSERT_TRUE requires a function that returns void, so Start and Activate report a failure
    // through the test framework and not through a result.
    void Start()
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        // Both hooks become empty functions before FormCreate runs, so whatever calls them from
        // then on has no effect.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // The pending first synchronisation is cancelled and the timer stopped right after
        // creation, so that no timed run starts in the middle of a test.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        // Stands in for the text prompt. The title is recorded even when the prompt is then
        // cancelled; answers are used up from the front, and an empty list acts as a cancelled
        // prompt that leaves AValue untouched.
        FForm->FPimCommands->FPromptText = [this](const std::string& ATitle, const std::string&, std::string& AValue, bool) {
            FPromptTitles.push_back(ATitle);
            if (FPromptAnswers.empty())
                return false;
            AValue = FPromptAnswers.front();
            FPromptAnswers.erase(FPromptAnswers.begin());
            return true;
        };
        // A fixed Wednesday as today lets the follow-up tests compare with constant dates. It
        // reaches only what asks FPimCommands for the day; the appointment test takes its dates
        // from the system clock.
        FForm->FPimCommands->FLocalToday = [] { return QDate(2026, 12, 16); };
        FForm->show();
        FForm->FWorkOffline = true;
        // The mail list's first result has to be applied before a test goes on, so that the
        // start-up load does not overlap with its first steps.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
    }
    // The form may already be gone, because some tests reset it themselves and a skipped test has
    // no form at all. It is destroyed before the localization and the base fixture are taken down,
    // since it still uses both while it lives.
    void TearDown() override
    {
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }
    // Switches the module and returns once the ribbon's presenter works with the new module. The
    // frame alone would not be enough, because button states are computed from the presenter's
    // input.
    void Activate(TVelmoraModule AModule)
    {
        // The previous module's reload first.
        ASSERT_TRUE(ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        }));
        FForm->ActivateModule(AModule);
        ASSERT_TRUE(ProcessUntil([&] { return Commands().StateInput().Module == AModule; }));
    }
    // Clicks the button and returns the status text it left.
    std::string Click(const std::string& AButton)
    {
        // The dot is a marker: a command that writes no status leaves it standing. Tests therefore
        // expect "·" after a cancelled prompt or a click on a disabled button.
        FForm->StatusBar()->SetLeftText(QStringLiteral("·"));
        Commands().ButtonClicked(AButton);
        return FForm->StatusText().toStdString();
    }
    // The result is null when the module's frame is of another type, so callers name the matching
    // frame class.
    template <typename TFrame>
    TFrame* FrameOf(TVelmoraModule AModule)
    {
        return dynamic_cast<TFrame*>(FForm->ModuleFrame(AModule));
    }
    // Reads the task from the store, so a change that only reached the frame is not mistaken for a
    // saved one. If the id is missing, the test is marked as failed and a default task is
    // returned.
    Domain::TMailTask StoredTask(const Core::TEntityId& AId)
    {
        Domain::TMailTask task;
        EXPECT_TRUE(FContext->FTaskRepository->TryGetTask(AId, task));
        return task;
    }
    Domain::TNote StoredNote(const Core::TEntityId& AId)
    {
        Domain::TNote note;
        EXPECT_TRUE(FContext->FNoteRepository->TryGetNote(AId, note));
        return note;
    }

    // Held by pointer because a test can destroy the form early and call Start again for a second
    // one.
    std::unique_ptr<TVelmoraMainForm> FForm;
    // Titles of the prompts shown so far, oldest first, including cancelled ones.
    std::vector<std::string> FPromptTitles;
    // Answers still to be given, next one first. Assigning a new list drops whatever an earlier
    // step left unused.
    std::vector<std::string> FPromptAnswers;
};

}

// Each view command sets its frame's view and says so in the status bar.
TEST_F(PimCommandsWindow, ViewCommandsSetTheFramesViewAndSayIt)
{
    Start();
    // The four frames are fetched before their modules are activated, so this also requires that
    // they exist once the form has started. The lambdas in the table keep using these pointers
    // through later module switches.
    auto* calendar = FrameOf<TVelCalendarFrame>(vmmCalendar);
    auto* contacts = FrameOf<TVelContactsFrame>(vmmContacts);
    auto* tasks = FrameOf<TVelTasksFrame>(vmmTasks);
    auto* notes = FrameOf<TVelNotesFrame>(vmmNotes);
    ASSERT_TRUE(calendar && contacts && tasks && notes);
    // One row is a button, the module it belongs to, a check that is evaluated after the click,
    // and the exact German status text.
    struct TCase {
        TVelmoraModule Module;
        const char* Button;
        std::function<bool()> Shows;
        const char* Status;
    };
    // The rows are grouped by module, which keeps the number of module switches at three after the
    // first activation. The buttons for today and the next seven days are checked by their status
    // text alone, so their condition is constantly true; the contact search is checked by the
    // keyboard focus.
    const TCase cases[] = {
        { vmmCalendar, "CalendarDayButton", [&] { return calendar->ViewMode() == vcvmDay; }, "Tagesansicht wurde angewendet." },
        { vmmCalendar, "CalendarWorkWeekButton", [&] { return calendar->ViewMode() == vcvmWorkWeek; }, "Arbeitswoche wurde angewendet." },
        { vmmCalendar, "CalendarWeekButton", [&] { return calendar->ViewMode() == vcvmWeek; }, "Wochenansicht wurde angewendet." },
        { vmmCalendar, "CalendarScheduleButton", [&] { return calendar->ViewMode() == vcvmSchedule; }, "Planungsansicht wurde angewendet." },
        { vmmCalendar, "PimCalendarMonthButton", [&] { return calendar->ViewMode() == vcvmMonth; }, "Monatsansicht wurde angewendet." },
        { vmmCalendar, "CalendarTodayButton", [] { return true; }, "Heute wird angezeigt." },
        { vmmCalendar, "CalendarNextSevenDaysButton", [] { return true; }, "Die nächsten 7 Tage werden angezeigt." },
        { vmmContacts, "ContactsAddressCardsViewButton", [&] { return contacts->ViewMode() == vcvmAddressCards; }, "Adresskartenansicht wurde angewendet." },
        { vmmContacts, "ContactsCardViewButton", [&] { return contacts->ViewMode() == vcvmBusinessCard; }, "Visitenkartenansicht wurde angewendet." },
        { vmmContacts, "ContactsSimpleCardViewButton", [&] { return contacts->ViewMode() == vcvmCard; }, "Kartenansicht wurde angewendet." },
        { vmmContacts, "ContactsPhoneViewButton", [&] { return contacts->ViewMode() == vcvmPhone; }, "Telefonlistenansicht wurde angewendet." },
        { vmmContacts, "ContactsListViewButton", [&] { return contacts->ViewMode() == vcvmList; }, "Listenansicht wurde angewendet." },
        { vmmContacts, "ContactsPeopleViewButton", [&] { return contacts->ViewMode() == vcvmPeople; }, "Personenansicht wurde angewendet." },
        { vmmContacts, "ContactsSearchButton", [&] { return FForm->focusWidget() == contacts->SearchEdit(); }, "Kontaktname oder E-Mail-Adresse eingeben." },
        { vmmTasks, "TasksDetailedViewButton", [&] { return tasks->ViewMode() == vtvmDetailed; }, "Detaillierte Aufgabenliste wird angezeigt." },
        { vmmTasks, "TasksSimpleViewButton", [&] { return tasks->ViewMode() == vtvmSimple; }, "Einfache Aufgabenliste wird angezeigt." },
        { vmmTasks, "TasksAllViewButton", [&] { return tasks->ViewMode() == vtvmAll; }, "Alle Aufgaben werden angezeigt." },
        { vmmTasks, "TasksPriorityViewButton", [&] { return tasks->ViewMode() == vtvmPriority; }, "Aufgaben werden nach Priorität angezeigt." },
        { vmmTasks, "TasksCompletedViewButton", [&] { return tasks->ViewMode() == vtvmCompleted; }, "Erledigte Aufgaben werden angezeigt." },
        { vmmTasks, "TasksTodayViewButton", [&] { return tasks->ViewMode() == vtvmToday; }, "Heute fällige Aufgaben werden angezeigt." },
        { vmmTasks, "TasksNextSevenViewButton", [&] { return tasks->ViewMode() == vtvmNextSevenDays; }, "Die nächsten sieben Tage werden angezeigt." },
        { vmmTasks, "TasksOverdueViewButton", [&] { return tasks->ViewMode() == vtvmOverdue; }, "Überfällige Aufgaben werden angezeigt." },
        { vmmTasks, "TasksAssignedViewButton", [&] { return tasks->ViewMode() == vtvmAssigned; }, "Zugewiesene Aufgaben werden angezeigt." },
        { vmmTasks, "TasksServerViewButton", [&] { return tasks->ViewMode() == vtvmServer; }, "Serveraufgaben werden angezeigt." },
        { vmmTasks, "TasksActiveViewButton", [&] { return tasks->ViewMode() == vtvmActive; }, "Aktive Aufgaben werden angezeigt." },
        { vmmNotes, "NotesListViewButton", [&] { return notes->Board()->ViewMode() == vnvmList; }, "Listenansicht für Notizen wurde angewendet." },
        { vmmNotes, "NotesCardsViewButton", [&] { return notes->Board()->ViewMode() == vnvmCards; }, "Symbolansicht für Notizen wurde angewendet." },
        { vmmNotes, "NotesSortSubjectButton", [&] { return notes->SortMode() == 2; }, "Notizen werden nach Betreff sortiert." },
        { vmmNotes, "NotesSortCreatedButton", [&] { return notes->SortMode() == 1; }, "Notizen werden nach Erstellung sortiert." },
        { vmmNotes, "NotesSortModifiedButton", [&] { return notes->SortMode() == 0; }, "Notizen werden nach Änderung sortiert." },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Button);
        // Activating a module waits for reloads, so it is done only when the row belongs to
        // another module than the current one.
        if (FForm->FActiveModule != item.Module)
            Activate(item.Module);
        // A disabled button ends the test here, since the status and view checks would say nothing
        // about the command itself.
        ASSERT_TRUE(Commands().ButtonEnabled(item.Button));
        EXPECT_EQ(Click(item.Button), item.Status);
        EXPECT_TRUE(item.Shows());
    }
}

// Going to a typed date moves the calendar there; a date in another form, or a cancelled
// prompt, leaves it where it was.
TEST_F(PimCommandsWindow, GoToDateMovesTheCalendarOnlyToAValidDate)
{
    Start();
    Activate(vmmCalendar);
    auto* calendar = FrameOf<TVelCalendarFrame>(vmmCalendar);
    const QDate target(2027, 3, 5);
    // The answer is written with the prompt's own format in the current default locale, so the
    // test does not depend on which locale is set.
    FPromptAnswers = { QLocale().toString(target, PimPromptDateFormat()).toStdString() };
    EXPECT_EQ(Click("CalendarGoToDateButton"), "Kalenderdatum wurde geöffnet.");
    EXPECT_EQ(calendar->AnchorDate(), Core::TDateTime::Encode(2027, 3, 5));
    ASSERT_EQ(FPromptTitles.size(), 1u);
    EXPECT_EQ(FPromptTitles[0], "Gehe zu Datum");

    // This text does not fit the prompt's date form. The command must report it and keep the
    // anchor on 5 March 2027.
    FPromptAnswers = { "5 March" };
    EXPECT_EQ(Click("CalendarGoToDateButton"), "Das eingegebene Datum ist ungültig.");
    EXPECT_EQ(calendar->AnchorDate(), Core::TDateTime::Encode(2027, 3, 5));
    // The last answer has been used up, so this prompt counts as cancelled: no status is written
    // and the dot remains.
    EXPECT_EQ(Click("CalendarGoToDateButton"), "·");
    EXPECT_EQ(calendar->AnchorDate(), Core::TDateTime::Encode(2027, 3, 5));
}

// The follow-up commands wait for a task the frame selects, then change it in the store; a
// read-only task leaves them disabled.
// The modules' right-click menus run the ribbon's command for the entries that have one
// (on the same selection), and the window's own commands for a selected item (copying,
// renaming a task); forwarding is off without the compose window.
TEST_F(PimCommandsWindow, ModuleMenusRunTheRibbonsCommandsAndLeaveTheRestOff)
{
    // The task is stored before the form starts, so the first load of the tasks module already
    // finds it.
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = "Angebot schreiben";
    FContext->FTaskRepository->SaveTask(task);
    // Without the shared dialogs (an earlier test may have left them): the view settings
    // entries have no dialog to open.
    DestroyApplicationDialogs();
    Start();

    Activate(vmmCalendar);
    auto* calendar = FrameOf<TVelCalendarFrame>(vmmCalendar);
    // The states of the entries are read after the menu has been opened, since opening it is the
    // step under test.
    calendar->CalendarSurfaceContextMenuPopup();
    struct TEntry {
        const char* Name;
        bool Enabled;
    };
    for (const TEntry& entry : { TEntry { "CalendarTodayItem", true }, TEntry { "CalendarGoToDateItem", true },
             // With the appointment dialog when the shared dialogs exist.
             TEntry { "CalendarNewAppointmentItem", SharedDialog("TVelAppointmentDialog") != nullptr },
             TEntry { "CalendarOptionsItem", false },
             TEntry { "CalendarViewSettingsItem", false } })
        EXPECT_EQ(calendar->MenuItem(entry.Name)->isEnabled(), entry.Enabled) << entry.Name;
    // The marker is set by hand because the menu entry is triggered directly and not through
    // Click. Without it, a status text left by an earlier step could pass for the result.
    FForm->StatusBar()->SetLeftText(QStringLiteral("·"));
    calendar->MenuItem("CalendarTodayItem")->trigger();
    EXPECT_EQ(FForm->StatusText(), ShellText("calendar.status.today", "Heute wird angezeigt."));

    Activate(vmmTasks);
    auto* tasks = FrameOf<TVelTasksFrame>(vmmTasks);
    // Waiting for exactly one row ensures that row 0 is the task saved above.
    ASSERT_TRUE(ProcessUntil([&] { return tasks->Tasks().size() == 1; }));
    tasks->SelectRow(0);
    // The selection reaches the commands through an event. Opening the menu earlier could show the
    // entries in their state from before the selection.
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("TaskCompleteButton"); }));
    tasks->TaskItemContextMenuPopup();
    for (const TEntry& entry : { TEntry { "TaskCompleteItem", true }, TEntry { "TaskDeleteItem", true },
             TEntry { "TaskCopyItem", true }, TEntry { "TaskRenameItem", true }, TEntry { "TaskForwardItem", false } })
        EXPECT_EQ(tasks->MenuItem(entry.Name)->isEnabled(), entry.Enabled) << entry.Name;
    // The status and the store are checked without waiting, so completing a task has to be
    // finished when trigger returns.
    tasks->MenuItem("TaskCompleteItem")->trigger();
    EXPECT_EQ(FForm->StatusText().toStdString(), "Aufgabe wurde als erledigt markiert.");
    EXPECT_EQ(StoredTask(task.Id).State, Domain::tsCompleted);
    // The folder menu has no entry the ribbon runs.
    tasks->TaskFolderContextMenuPopup();
    for (const char* name : { "TaskFolderShareItem", "TaskFolderPropertiesItem", "TaskFolderRenameItem" })
        EXPECT_FALSE(tasks->MenuItem(name)->isEnabled()) << name;
}

// Takes one task through removing its due date, the four fixed choices, a typed date and
// completion, reading the store after each step. The same task is then made read-only, and both
// the button and the direct call must leave it alone.
TEST_F(PimCommandsWindow, TaskCommandsChangeTheSelectedTask)
{
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = "Angebot schreiben";
    // The task starts with a due date, so that removing it is a visible change.
    task.DueUtc = Core::TDateTime::Encode(2026, 11, 2);
    FContext->FTaskRepository->SaveTask(task);
    Start();
    Activate(vmmTasks);
    auto* tasks = FrameOf<TVelTasksFrame>(vmmTasks);
    // The row is looked up by id each time it is needed, because reloads may move it. The result
    // is -1 while the task is not listed.
    const auto taskRow = [&] {
        for (size_t i = 0; i < tasks->Tasks().size(); ++i)
            if (tasks->Tasks()[i].Id == task.Id)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return taskRow() >= 0; }));
    tasks->SelectRow(taskRow());
    // The frame's selection event enables the commands.
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("TaskDueNoDateButton"); }));

    EXPECT_EQ(Click("TaskDueNoDateButton"), "Fälligkeitsdatum wurde entfernt.");
    EXPECT_TRUE(StoredTask(task.Id).DueUtc.IsNone());
    // The expected dates are counted from the fixed day: today is the 16th, tomorrow the 17th,
    // this week ends on Sunday the 20th and next week on the 27th. Each row overwrites the date of
    // the one before, so every step has to change the stored value.
    struct TCase {
        const char* Button;
        Core::TDateTime Due;
        const char* Status;
    };
    // Today is Wednesday 16 December 2026.
    const TCase cases[] = {
        { "TaskDueTodayButton", Core::TDateTime::Encode(2026, 12, 16), "Fälligkeit wurde auf heute gesetzt." },
        { "TaskDueTomorrowButton", Core::TDateTime::Encode(2026, 12, 17), "Fälligkeit wurde auf morgen gesetzt." },
        { "TaskDueThisWeekButton", Core::TDateTime::Encode(2026, 12, 20), "Fälligkeit wurde auf diese Woche gesetzt." },
        { "TaskDueNextWeekButton", Core::TDateTime::Encode(2026, 12, 27), "Fälligkeit wurde auf nächste Woche gesetzt." },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Button);
        // Each command changes the task and with it the state the buttons depend on, so the next
        // button is awaited before it is clicked.
        ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled(item.Button); }));
        EXPECT_EQ(Click(item.Button), item.Status);
        EXPECT_EQ(StoredTask(task.Id).DueUtc, item.Due);
    }

    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("TaskDueCustomButton"); }));
    // The ISO form is refused because the prompt accepts only its own date form. The task keeps 27
    // December 2026, the value set by the last row of the table.
    FPromptAnswers = { "2027-01-15" };
    EXPECT_EQ(Click("TaskDueCustomButton"), "Das eingegebene Datum ist ungültig.");
    EXPECT_EQ(StoredTask(task.Id).DueUtc, Core::TDateTime::Encode(2026, 12, 27));
    FPromptAnswers = { QLocale().toString(QDate(2027, 1, 15), PimPromptDateFormat()).toStdString() };
    EXPECT_EQ(Click("TaskDueCustomButton"), "Benutzerdefinierte Fälligkeit wurde gesetzt.");
    EXPECT_EQ(StoredTask(task.Id).DueUtc, Core::TDateTime::Encode(2027, 1, 15));
    EXPECT_EQ(FPromptTitles.back(), "Benutzerdefinierte Fälligkeit");

    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("TaskCompleteButton"); }));
    EXPECT_EQ(Click("TaskCompleteButton"), "Aufgabe wurde als erledigt markiert.");
    // Completion has two parts that must agree, the state and the percentage, and both have to be
    // stored.
    EXPECT_EQ(StoredTask(task.Id).State, Domain::tsCompleted);
    EXPECT_EQ(StoredTask(task.Id).PercentComplete, 100);

    // A read-only task: nothing to change.
    Domain::TMailTask shared = StoredTask(task.Id);
    // The copy keeps the due date of 15 January 2027, which the last check expects. The state goes
    // back to not started, so that a disabled button is explained by the read-only flag and not by
    // the task being completed.
    shared.IsReadOnly = true;
    shared.State = Domain::tsNotStarted;
    FContext->FTaskRepository->SaveTask(shared);
    // The task was saved past the window, directly in the repository, so the frame has to be told
    // to load it again.
    tasks->Refresh();
    // All three conditions are needed: a selection survives the reload, it is the read-only
    // version, and the ribbon has already reacted to it. Until then the button may still show the
    // state of the writable task.
    ASSERT_TRUE(ProcessUntil([&] {
        Domain::TMailTask selected;
        return tasks->TryGetSelectedTask(selected) && selected.IsReadOnly && !Commands().ButtonEnabled("TaskDueTodayButton");
    }));
    // The handler is called directly, past the disabled button, to show that it checks the
    // read-only flag itself.
    FForm->FPimCommands->TaskDueButtonClick(tdcToday);
    EXPECT_EQ(StoredTask(task.Id).DueUtc.ToIso8601(), Core::TDateTime::Encode(2027, 1, 15).ToIso8601());
}

// A colour button colours the selected note; on a shared read-only note they are disabled
// and do nothing.
TEST_F(PimCommandsWindow, NoteColoursChangeOnlyAWritableNote)
{
    // The note is saved before the start and is writable at first; the second half of the test
    // stores it again as read-only.
    Domain::TNote note;
    note.Id = Core::NewEntityId();
    note.Subject = "Einkauf";
    note.Body = "Milch";
    note.CreatedUtc = note.UpdatedUtc = Core::TDateTime::Encode(2026, 12, 1, 9);
    FContext->FNoteRepository->SaveNote(note);
    Start();
    Activate(vmmNotes);
    auto* notes = FrameOf<TVelNotesFrame>(vmmNotes);
    // The index on the board, found by id, or -1 while the note is not shown.
    const auto noteAt = [&] {
        const auto& shown = notes->Board()->Notes();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].Id == note.Id)
                return static_cast<int32_t>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return noteAt() >= 0; }));
    notes->Board()->SetSelectedIndex(noteAt());
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("NotesBlueButton"); }));
    struct TCase {
        const char* Button;
        uint32_t Color;
    };
    // Yellow comes last, so its value is the one that must still be stored after both attempts on
    // the read-only note.
    for (const TCase& item : { TCase { "NotesBlueButton", 0xFFBFE3FF }, TCase { "NotesGreenButton", 0xFFCDEFC4 },
             TCase { "NotesPinkButton", 0xFFFFCFE3 }, TCase { "NotesYellowButton", 0xFFFFF49A } }) {
        SCOPED_TRACE(item.Button);
        ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled(item.Button); }));
        EXPECT_EQ(Click(item.Button), "Notizfarbe wurde aktualisiert.");
        EXPECT_EQ(StoredNote(note.Id).Color, item.Color);
    }

    Domain::TNote shared = StoredNote(note.Id);
    shared.IsReadOnly = true;
    FContext->FNoteRepository->SaveNote(shared);
    // The repository was changed directly, so the board shows the read-only version only after
    // this refresh.
    notes->Refresh();
    ASSERT_TRUE(ProcessUntil([&] {
        Domain::TNote selected;
        return notes->TryGetSelectedNote(selected) && selected.IsReadOnly && !Commands().ButtonEnabled("NotesBlueButton");
    }));
    // First the presenter must ignore the click on the disabled button, which leaves the dot in
    // the status bar. Then the handler is called directly and must refuse by itself.
    EXPECT_EQ(Click("NotesBlueButton"), "·");
    FForm->FPimCommands->NotesColorButtonClick("NotesBlueButton");
    EXPECT_EQ(StoredNote(note.Id).Color, 0xFFFFF49Au);
}

// Delete in the contacts, tasks and notes modules removes the selected item from the store,
// by its ribbon button or by the Delete key; a shared read-only task or note stays.
TEST_F(PimCommandsWindow, DeleteRemovesTheSelectedContactTaskAndNote)
{
    Domain::TContact contact;
    contact.Id = Core::NewEntityId();
    contact.DisplayName = "Erika Mustermann";
    contact.Email1 = "erika@example.org";
    FContext->FContactRepository->SaveContact(contact);
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = "Angebot";
    FContext->FTaskRepository->SaveTask(task);
    // A second, read-only task lies beside the deletable one. It is tried first and must still be
    // listed after the other has been deleted.
    Domain::TMailTask sharedTask;
    sharedTask.Id = Core::NewEntityId();
    sharedTask.Subject = "Freigegeben";
    sharedTask.IsReadOnly = true;
    FContext->FTaskRepository->SaveTask(sharedTask);
    Domain::TNote note;
    note.Id = Core::NewEntityId();
    note.Subject = "Einkauf";
    note.CreatedUtc = note.UpdatedUtc = Core::TDateTime::Encode(2026, 12, 1, 9);
    FContext->FNoteRepository->SaveNote(note);
    Start();

    // The profile holds what earlier tests stored: the items are found by id.
    Activate(vmmContacts);
    auto* contacts = FrameOf<TVelContactsFrame>(vmmContacts);
    // Finds the contact by selecting one row after another and reading the selection back. The
    // search therefore moves the selection: a hit stays selected, a miss leaves the last row
    // selected.
    const auto contactRow = [&] {
        Domain::TContact shown;
        for (int row = 0; row < contacts->ItemCount(); ++row) {
            contacts->SelectRow(row);
            if (contacts->TryGetSelectedContact(shown) && shown.Id == contact.Id)
                return row;
        }
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return contactRow() >= 0; }));
    contacts->SelectRow(contactRow());
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("ContactsDeleteButton"); }));
    Commands().ButtonClicked("ContactsDeleteButton");
    Domain::TContact gone;
    // The store is read straight after the click, so the deletion itself has to be complete by
    // then. The list follows through a reload, which is why the next check waits.
    EXPECT_FALSE(FContext->FContactRepository->TryGetContact(contact.Id, gone));
    ASSERT_TRUE(ProcessUntil([&] { return contactRow() < 0; }));

    Activate(vmmTasks);
    auto* tasks = FrameOf<TVelTasksFrame>(vmmTasks);
    const auto rowOf = [&](const Core::TEntityId& AId) {
        for (size_t i = 0; i < tasks->Tasks().size(); ++i)
            if (tasks->Tasks()[i].Id == AId)
                return static_cast<int>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return rowOf(task.Id) >= 0 && rowOf(sharedTask.Id) >= 0; }));
    tasks->SelectRow(rowOf(sharedTask.Id));
    ASSERT_TRUE(ProcessUntil([&] { return !Commands().ButtonEnabled("TasksDeleteButton"); }));
    // The key is set anew before the second press further down, so it does not matter what value
    // the first call leaves in the variable.
    uint16_t key = mvkDelete;
    char16_t character = 0;
    // False means the form did not handle the key, so it goes on to the control with the focus,
    // for example to delete a character in an edit field.
    EXPECT_FALSE(FForm->FormKeyDown(key, character, 0)) << "the key passes on while Delete is disabled";
    // Calling the deletion directly, past the disabled button, must explain why the task stays
    // instead of doing nothing silently.
    FForm->FPimCommands->DeleteSelectedItem();
    EXPECT_EQ(FForm->StatusText(), ShellText("pim.readOnlyExplanation", "Dieses freigegebene Element ist schreibgeschützt."));
    Domain::TMailTask kept;
    EXPECT_TRUE(FContext->FTaskRepository->TryGetTask(sharedTask.Id, kept));

    tasks->SelectRow(rowOf(task.Id));
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("TasksDeleteButton"); }));
    key = mvkDelete;
    EXPECT_TRUE(FForm->FormKeyDown(key, character, 0));
    EXPECT_FALSE(FContext->FTaskRepository->TryGetTask(task.Id, kept));
    // The reload must drop the deleted task and still list the read-only one; checking both
    // excludes a list that is merely empty for a moment.
    ASSERT_TRUE(ProcessUntil([&] { return rowOf(task.Id) < 0 && rowOf(sharedTask.Id) >= 0; }));

    Activate(vmmNotes);
    auto* notes = FrameOf<TVelNotesFrame>(vmmNotes);
    const auto noteIndex = [&] {
        const auto& shown = notes->Board()->Notes();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].Id == note.Id)
                return static_cast<int32_t>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return noteIndex() >= 0; }));
    notes->Board()->SetSelectedIndex(noteIndex());
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("NotesDeleteButton"); }));
    Commands().ButtonClicked("NotesDeleteButton");
    Domain::TNote goneNote;
    EXPECT_FALSE(FContext->FNoteRepository->TryGetNote(note.Id, goneNote));
    ASSERT_TRUE(ProcessUntil([&] { return noteIndex() < 0; }));
}

// Delete in the calendar runs on a thread of its own: the window keeps working and Delete
// waits while it runs; a failure's words become the status and the appointment stays; an
// occurrence deletes its whole series, through the appointment service on the profile.
TEST_F(PimCommandsWindow, DeleteRemovesTheSelectedAppointmentWithoutWaitingForIt)
{
    // A calendar of its own for this test, not the default one, keeps its appointments apart from
    // others stored under the same account.
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = GAccount;
    calendar.DisplayName = "Löschprobe";
    calendar.IsDefault = false;
    FContext->FCalendarRepository->SaveCalendar(calendar);
    // Today, in the middle of the working day, so that the day view shows it.
    const QDate today = QDate::currentDate();
    // The real current date is used, not the fixed one of FLocalToday, because GoToToday below has
    // to open the day on which the appointments lie.
    const Core::TDateTime start = Core::TDateTime::Encode(today.year(), today.month(), today.day(), 11);
    Domain::TAppointment single;
    single.Id = Core::NewEntityId();
    single.CalendarId = calendar.Id;
    single.Subject = "Einzeltermin";
    single.StartUtc = start;
    single.EndUtc = start.AddMinutes(60);
    FContext->FCalendarRepository->SaveAppointment(single);
    Domain::TAppointment series;
    series.Id = Core::NewEntityId();
    series.CalendarId = calendar.Id;
    series.Subject = "Tägliche Runde";
    // The series began three days ago at 09:00 and each occurrence lasts 30 minutes. Today's runs
    // from 09:00 to 09:30 and so does not overlap the single appointment from 11:00 to 12:00,
    // which lets each be selected by itself.
    series.StartUtc = start.AddDays(-3).AddMinutes(-120);
    series.EndUtc = series.StartUtc.AddMinutes(30);
    series.Recurrence = Domain::rkDaily;
    FContext->FCalendarRepository->SaveAppointment(series);
    Start();
    // Tall enough for the day view to show the working day.
    FForm->resize(1400, 1200);
    Activate(vmmCalendar);
    auto* frame = FrameOf<TVelCalendarFrame>(vmmCalendar);
    Domain::TMailCalendar listed;
    // The calendar has to be listed in the frame before it can be made visible by its id.
    ASSERT_TRUE(ProcessUntil([&] { return frame->TryGetCalendar(calendar.Id, listed); }));
    frame->SetCalendarVisible(calendar.Id, true);
    Commands().ButtonClicked("CalendarDayButton");
    frame->GoToToday();
    frame->Refresh();
    // A load still running could rebuild the view and drop a selection made too early, so loading
    // has to come to rest first.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FModuleSwitcher->ModuleLoadRunning() && !FForm->FModuleSwitcher->FModuleDataPending; }));
    const auto selectShown = [&](const Core::TEntityId& AId) { return CalendarTesting::SelectShownAppointment(*frame, AId); };
    // Tells only whether the appointment is still in the store; its content is discarded.
    const auto stored = [&](const Core::TEntityId& AId) {
        Domain::TAppointment appointment;
        return FContext->FCalendarRepository->TryGetAppointment(AId, appointment);
    };

    // The window's own deleter, through the appointment service on the profile.
    const TAppointmentDeleter service = FForm->FPimCommands->FDeleteAppointment;
    // Every deletion asks first; the answers of this test: delete it (the whole series).
    std::vector<Core::TEntityId> asked;
    // The question hook below reads this variable by reference, so assigning it between steps
    // decides the next answer without replacing the hook.
    TVelAppointmentDeleteChoice answer = adcWhole;
    FForm->FPimCommands->FAskAppointmentDelete = [&](const Domain::TAppointment& AAppointment) {
        asked.push_back(AAppointment.Id);
        return answer;
    };
    // Declined: nothing is deleted.
    answer = adcCancel;
    ASSERT_TRUE(ProcessUntil([&] { return selectShown(single.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("DeleteButton"); }));
    Commands().ButtonClicked("DeleteButton");
    // Exactly one question, for the selected appointment. The list keeps growing through the test,
    // so later steps look at its last entry.
    EXPECT_EQ(asked, (std::vector<Core::TEntityId> { single.Id }));
    // No waiting is needed here: the question is answered before a deletion starts, so a refusal
    // leaves nothing running.
    EXPECT_FALSE(FForm->FPimCommands->AppointmentDeleteRunning());
    EXPECT_TRUE(stored(single.Id));
    answer = adcWhole;
    // A deletion that the server refuses.
    FForm->FPimCommands->FDeleteAppointment = [](const std::string&, const Domain::TAppointment&) {
        // The exception is thrown inside the deleter, away from the window's thread. It has to be
        // caught there and its text carried over to the status bar.
        throw std::runtime_error("Der Server hat das Löschen abgelehnt.");
    };
    ASSERT_TRUE(ProcessUntil([&] { return selectShown(single.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("DeleteButton"); }));
    Commands().ButtonClicked("DeleteButton");
    ASSERT_TRUE(ProcessUntil([&] { return FForm->StatusText() == QStringLiteral("Der Server hat das Löschen abgelehnt."); }));
    EXPECT_TRUE(stored(single.Id));

    // A slow server: the window goes on and Delete waits until the deletion is done.
    std::atomic<bool> release { false };
    // The two flags form a handshake: entered tells the test that the deleter has begun, release
    // lets it finish. They are atomic because two threads use them.
    std::atomic<bool> entered { false };
    // The original service is captured by value, so replacing FDeleteAppointment later does not
    // affect it. The flags are captured by reference, so the deletion has to end before the test's
    // local variables do.
    FForm->FPimCommands->FDeleteAppointment = [&, service](const std::string& AFile, const Domain::TAppointment& AAppointment) {
        entered = true;
        while (!release.load())
            QThread::usleep(200);
        // After the pause the real deletion takes place, so this step also covers the normal
        // successful path.
        service(AFile, AAppointment);
    };
    ASSERT_TRUE(ProcessUntil([&] { return selectShown(single.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("DeleteButton"); }));
    Commands().ButtonClicked("DeleteButton");
    // Reaching this state while ProcessUntil handles events shows that the click did not block the
    // window: the deleter is held and the event loop goes on.
    ASSERT_TRUE(ProcessUntil([&] { return entered.load(); }));
    EXPECT_TRUE(FForm->FPimCommands->AppointmentDeleteRunning());
    EXPECT_FALSE(Commands().ButtonEnabled("DeleteButton"));
    uint16_t key = mvkDelete;
    char16_t character = 0;
    EXPECT_FALSE(FForm->FormKeyDown(key, character, 0)) << "the key passes on while a deletion runs";
    // Without this the deleter would keep looping and the wait below could not succeed.
    release = true;
    // Both conditions are required, because the running flag would also clear after a failed
    // deletion.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FPimCommands->AppointmentDeleteRunning() && !stored(single.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return FForm->StatusText() == ShellText("calendar.status.deleted", "Termin wurde gelöscht."); }));

    // Today's occurrence alone: it becomes an exception of the series, which stays.
    FForm->FPimCommands->FDeleteAppointment = service;
    // The series is found by the master's id, while the selected item is the occurrence of the day
    // shown. The next lines check that it is marked as one.
    ASSERT_TRUE(ProcessUntil([&] { return selectShown(series.Id); }));
    Domain::TAppointment occurrence;
    ASSERT_TRUE(frame->TryGetSelectedAppointment(occurrence));
    EXPECT_TRUE(occurrence.IsOccurrence);
    answer = adcOccurrence;
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("DeleteButton"); }));
    Commands().ButtonClicked("DeleteButton");
    EXPECT_EQ(asked.back(), occurrence.Id);
    // The deletion of one occurrence is recorded on the master: its exceptions must contain the
    // original start of that occurrence in ISO form. The master has to stay in the store,
    // otherwise the lookup in this condition fails.
    ASSERT_TRUE(ProcessUntil([&] {
        Domain::TAppointment master;
        return !FForm->FPimCommands->AppointmentDeleteRunning()
            && FContext->FCalendarRepository->TryGetAppointment(series.Id, master)
            && master.RecurrenceExceptions.find(occurrence.OriginalStartUtc.ToIso8601()) != std::string::npos;
    }));
    ASSERT_TRUE(ProcessUntil([&] { return FForm->StatusText() == ShellText("calendar.status.deleted", "Termin wurde gelöscht."); }));
    // The day view shows today only, where the series has no occurrence now.
    ASSERT_TRUE(ProcessUntil([&] { return !selectShown(series.Id); }));
    EXPECT_TRUE(stored(series.Id));

    // Yesterday's occurrence with the whole series chosen deletes the series, by the
    // service's own road.
    frame->GoToDate(start.AddDays(-1));
    // Yesterday lies two days after the series began and has no exception, so an occurrence is
    // still shown there after today's was removed.
    frame->Refresh();
    answer = adcWhole;
    ASSERT_TRUE(ProcessUntil([&] { return selectShown(series.Id); }));
    ASSERT_TRUE(frame->TryGetSelectedAppointment(occurrence));
    EXPECT_TRUE(occurrence.IsOccurrence);
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("DeleteButton"); }));
    // This time the deletion starts from the keyboard. With Delete enabled the form takes the key
    // and returns true, though the deletion itself is still awaited afterwards.
    key = mvkDelete;
    EXPECT_TRUE(FForm->FormKeyDown(key, character, 0));
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FPimCommands->AppointmentDeleteRunning() && !stored(series.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return !selectShown(series.Id); }));
}

// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): the tasks
// module after a follow-up command on the selected task, in German and English.
TEST_F(PimCommandsWindow, ScreenshotsOfTheTaskCommands)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    // The skip comes before anything is stored or started, so TearDown meets an empty FForm.
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    Domain::TMailTask task;
    task.Id = Core::NewEntityId();
    task.Subject = "Bericht abgeben";
    FContext->FTaskRepository->SaveTask(task);
    for (const char* language : { "de", "en" }) {
        {
            // The language is saved in the profile's preferences before the form is created,
            // because the form takes it up while starting. The inner block ends the preferences
            // object before Start.
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = language;
            preferences.Save();
        }
        // A new form is built for each language on the same stored task.
        Start();
        FForm->resize(1400, 800);
        Activate(vmmTasks);
        auto* tasks = FrameOf<TVelTasksFrame>(vmmTasks);
        const auto row = [&] {
            for (size_t i = 0; i < tasks->Tasks().size(); ++i)
                if (tasks->Tasks()[i].Id == task.Id)
                    return static_cast<int>(i);
            return -1;
        };
        ASSERT_TRUE(ProcessUntil([&] { return row() >= 0; }));
        tasks->SelectRow(row());
        ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("TaskDueTomorrowButton"); }));
        Commands().ButtonClicked("TaskDueTomorrowButton");
        // Both rounds expect 17 December 2026, the day after the fixed today; in the second round
        // the task already has that date from the first.
        EXPECT_EQ(StoredTask(task.Id).DueUtc, Core::TDateTime::Encode(2026, 12, 17));
        // The result is ignored on purpose: the wait only lets reloads settle, so that the picture
        // shows the finished list. A timeout here does not fail the test.
        ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        });
        // One picture for each language, pim-commands-de.png and pim-commands-en.png in the named
        // folder.
        FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/pim-commands-") + QString::fromLatin1(language)
            + QStringLiteral(".png"));
        // The form is destroyed before the next round. Start assigns a new form to FForm, and the
        // assignment would create the second while the first still exists.
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
    }
}

namespace {

// With the shared windows made, the contacts ribbon writes to the selected contact (one
// without an address is said) and plans a meeting with them, and a note goes out as a
// new message with its subject and text.
TEST_F(PimCommandsWindow, ContactMailContactMeetingAndNoteMailOpenTheirWindows)
{
    // An account that can send (the shared local one cannot) and its calendar.
    const Core::TEntityId account = AddSendingAccount(25, "pim-mail-");
    FContext->FAccountRepository->EnsureDefaultCalendar(account);
    Domain::TContact erika;
    erika.Id = Core::NewEntityId();
    erika.DisplayName = "Erika Musterfrau";
    // The blanks around the address are intended: both the message and the meeting must receive it
    // trimmed.
    erika.Email1 = " erika.m@example.org ";
    FContext->FContactRepository->SaveContact(erika);
    Domain::TContact noAddress;
    noAddress.Id = Core::NewEntityId();
    noAddress.DisplayName = "Ohne Adresse";
    FContext->FContactRepository->SaveContact(noAddress);
    Domain::TNote note;
    note.Id = Core::NewEntityId();
    note.Subject = "Einkaufsliste";
    // A note with two lines and an umlaut, saved before the start like the contacts.
    note.Body = "Brot\nKäse";
    note.CreatedUtc = note.UpdatedUtc = Core::TDateTime::Encode(2026, 12, 2, 9);
    FContext->FNoteRepository->SaveNote(note);
    // The shared windows are made before the form and destroyed after it, so that they exist for
    // as long as the form can open them.
    CreateApplicationDialogs();
    Start();
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    auto* appointments = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    ASSERT_NE(compose, nullptr);
    ASSERT_NE(appointments, nullptr);
    compose->FRestorePlacementOnShow = false;
    std::string attendees, subject;
    // Takes the place of opening a modal dialog, which would wait for a user. It reads the fields
    // the command has filled in and answers Rejected, so the meeting counts as cancelled.
    FForm->FOpenModal = [&](QDialog* ADialog) {
        EXPECT_EQ(ADialog, appointments);
        attendees = appointments->RequiredAttendeesEdit()->text().toStdString();
        subject = appointments->SubjectEdit()->text().toStdString();
        return static_cast<int>(QDialog::Rejected);
    };

    Activate(vmmContacts);
    auto* contacts = FrameOf<TVelContactsFrame>(vmmContacts);
    // Selects the contact with this id by trying the rows in turn and leaves it selected. False
    // means that it is not listed, and the selection then rests on the last row.
    const auto select = [&](const Core::TEntityId& AId) {
        Domain::TContact shown;
        for (int row = 0; row < contacts->ItemCount(); ++row) {
            contacts->SelectRow(row);
            if (contacts->TryGetSelectedContact(shown) && shown.Id == AId)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(ProcessUntil([&] { return select(erika.Id); }));
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("ContactEmailButton"); }));
    Click("ContactEmailButton");
    EXPECT_TRUE(compose->isVisible());
    EXPECT_EQ(compose->ToEdit()->Text(), "erika.m@example.org");
    // The same compose window is used again for the note, so its session is marked as unchanged
    // and the window hidden. The check that it stays closed for the contact without an address
    // depends on this too.
    compose->Session().ClearDirty();
    compose->hide();
    Click("ContactMeetingButton");
    EXPECT_EQ(attendees, "erika.m@example.org");
    EXPECT_EQ(subject, "Besprechung mit Erika Musterfrau");
    // No waiting is needed, because the list was already loaded when the first contact was found.
    ASSERT_TRUE(select(noAddress.Id));
    EXPECT_EQ(Click("ContactEmailButton"), "Der ausgewählte Kontakt besitzt keine E-Mail-Adresse.");
    EXPECT_FALSE(compose->isVisible());

    Activate(vmmNotes);
    auto* notes = FrameOf<TVelNotesFrame>(vmmNotes);
    const auto noteIndex = [&] {
        const auto& shown = notes->Board()->Notes();
        for (size_t i = 0; i < shown.size(); ++i)
            if (shown[i].Id == note.Id)
                return static_cast<int32_t>(i);
        return -1;
    };
    ASSERT_TRUE(ProcessUntil([&] { return noteIndex() >= 0; }));
    notes->Board()->SetSelectedIndex(noteIndex());
    ASSERT_TRUE(ProcessUntil([&] { return Commands().ButtonEnabled("NotesEmailButton"); }));
    // The compose window was hidden above, so being visible afterwards is the effect of this
    // command.
    Click("NotesEmailButton");
    EXPECT_TRUE(compose->isVisible());
    EXPECT_EQ(compose->SubjectEdit()->text().toStdString(), "Einkaufsliste");
    compose->Session().ClearDirty();
    compose->hide();
    // The form goes first and the shared windows after it, within the test itself. Leaving the
    // form to TearDown would reverse that order, because the windows would be destroyed while the
    // form still exists.
    FForm->FShutdownReadyToClose = true;
    FForm.reset();
    DestroyApplicationDialogs();
}

}
