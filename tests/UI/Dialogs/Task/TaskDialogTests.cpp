// The task dialog over a temporary store on a clock of the test's own: a new task's
// dates, the fields read back and stored, the task commands and their mail hand-over,
// follow-up, the assignment view and its tracking entries, the series round trip, a
// shared task left unchanged, and the window's texts in English.

#include "UI/Dialogs/Task/TaskDialog.h"

#include "../../../Infrastructure/Pim/PimTestStore.h"
#include "../../ViewsTestSupport.h"

#include "Core/Ids.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"
#include "Infrastructure/Pim/TaskRepository.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Button/RibbonButton.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>

#include <gtest/gtest.h>

#include <set>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// Each test gets a fresh instance: its own store with one account, two repositories on the same
// connection and a dialog bound to both. Tests act on the widgets, the ribbon buttons or the
// editor behind the dialog, then read the task back from the repository, so what they check is the
// stored state and not the dialog's memory. Two of the editor's hooks are replaced here, the clock
// by NowLocal and the mail hand-over by a lambda that fills Commands; single tests replace further
// hooks for prompts, recurrence and closing.
class TaskDialogStore : public ::testing::Test {
protected:
    TaskDialogStore()
    {
        ViewsTest::EnsureWidgetApplication();
        Dialog.Bind(Tasks, Outlook, nullptr);
        // The lambda reads NowLocal through this at every call, so a test that changes the member
        // moves the editor's clock from then on.
        Dialog.Editor().FNowLocal = [this] { return NowLocal; };
        // The check runs at the moment of the hand-over. If the editor sent the command before
        // saving, the store would still hold the old assignment state and the comparison would
        // fail. EXPECT does not return, so the command is recorded either way.
        Dialog.Editor().OnMailCommand = [this](const Domain::TMailTask& ATask, TTaskMailCommand ACommand) {
            Domain::TMailTask stored;
            // The command comes after the save.
            EXPECT_TRUE(Tasks->TryGetTask(ATask.Id, stored));
            EXPECT_EQ(stored.AssignmentState, ATask.AssignmentState);
            Commands.push_back(ACommand);
        };
    }

    // Reads the repository anew at every call. EXPECT is used because the fatal ASSERT macros need
    // a function returning void; a missing task therefore reports its id and yields a default
    // task.
    Domain::TMailTask Stored(const Core::TEntityId& AId)
    {
        Domain::TMailTask task;
        EXPECT_TRUE(Tasks->TryGetTask(AId, task)) << AId;
        return task;
    }
    // The dates lie on both sides of NowLocal: started on 1 December, due on the 20th, so by
    // default the task is due neither today nor tomorrow. The returned value is the one built
    // here, not one read back; the assignment test compares it with the stored task as a whole, so
    // fields left at their defaults must survive the round trip.
    Domain::TMailTask SavedTask(const std::string& ASubject)
    {
        Domain::TMailTask task;
        task.Id = Core::NewEntityId();
        task.AccountId = Account;
        task.Subject = ASubject;
        task.StartUtc = TDateTime::Encode(2026, 12, 1);
        task.DueUtc = TDateTime::Encode(2026, 12, 20);
        Tasks->SaveTask(task);
        return task;
    }
    // Calls the handler directly with the button as sender, without a mouse event passing through
    // Qt. Whether a button is enabled has to be checked separately, as the shared task's test
    // does.
    void Click(const char* AButton) { Dialog.Button(AButton)->OnClick(Dialog.Button(AButton)); }

    // The order of the members matters: Account, Tasks and Outlook are initialised from Store, so
    // it must come first. Dialog comes last and is destroyed first, while the repositories, the
    // clock and the command list its hooks use still exist.
    Infrastructure::PimTesting::TPimTestStore Store;
    const std::string Account = Store.AddAccount("imap");
    std::shared_ptr<Infrastructure::TSqliteTaskRepository> Tasks
        = Infrastructure::TSqliteTaskRepository::Create(Store.ConnectionPtr(), nullptr);
    std::shared_ptr<Infrastructure::TSqliteOutlookFeatureRepository> Outlook
        = Infrastructure::TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
    // An afternoon time, not midnight, so that an expected start of 16 December 00:00 proves the
    // time of day was dropped, while a completion stamp must carry the full 14:30.
    TDateTime NowLocal = TDateTime::Encode(2026, 12, 16, 14, 30);
    std::vector<TTaskMailCommand> Commands;
    TVelTaskDialog Dialog;
};

}

TEST_F(TaskDialogStore, NewTaskStartsTodayDueTomorrowWithTheReminderProposedButOff)
{
    Dialog.BeginNew(Account);
    EXPECT_EQ(Dialog.StartDateEdit()->date(), QDate(2026, 12, 16));
    EXPECT_TRUE(Dialog.DueCheck()->isChecked());
    EXPECT_EQ(Dialog.DueDateEdit()->date(), QDate(2026, 12, 17));
    EXPECT_FALSE(Dialog.ReminderCheck()->isChecked());
    // The proposal is already in the date and time edits while the box is off: the due day, 17
    // December, at 09:00. Ticking the box further down is enough to store exactly that.
    EXPECT_EQ(Dialog.ReminderDateEdit()->date(), QDate(2026, 12, 17));
    EXPECT_EQ(Dialog.ReminderTimeEdit()->time(), QTime(9, 0));
    EXPECT_FALSE(Dialog.ReminderDateEdit()->isEnabled());
    // The row is compared with the enum value itself, so the combo's entries must keep the order
    // of the enum.
    EXPECT_EQ(Dialog.StatusCombo()->currentIndex(), Domain::tsNotStarted);
    EXPECT_EQ(Dialog.PriorityCombo()->currentIndex(), Domain::mpNormal);
    EXPECT_EQ(Dialog.Ribbon()->Caption(), QStringLiteral("Unbenannt – Aufgabe"));
    // The dialog is not shown in this test, so isVisible would be false for everything;
    // isVisibleTo tells whether the row would appear once its dialog does.
    EXPECT_FALSE(Dialog.AssignmentRow()->isVisibleTo(&Dialog));

    // The blanks around the subject are already gone in the caption while typing, and again in the
    // stored subject.
    Dialog.SubjectEdit()->setText(QStringLiteral("  Angebot prüfen  "));
    EXPECT_EQ(Dialog.Ribbon()->Caption(), QStringLiteral("Angebot prüfen – Aufgabe"));
    Dialog.ReminderCheck()->setChecked(true);
    EXPECT_TRUE(Dialog.ReminderDateEdit()->isEnabled());
    Click("SaveButton");
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    // The id of a new task is not known to the test beforehand, so it is taken from the editor's
    // task.
    const Domain::TMailTask stored = Stored(Dialog.Editor().Task().Id);
    EXPECT_EQ(stored.Subject, "Angebot prüfen");
    EXPECT_EQ(stored.AccountId, Account);
    // Start and due are stored as the plain calendar day at midnight, without a time zone
    // conversion; only the reminder is converted.
    EXPECT_EQ(stored.StartUtc, TDateTime::Encode(2026, 12, 16));
    EXPECT_EQ(stored.DueUtc, TDateTime::Encode(2026, 12, 17));
    // Tomorrow 09:00 on the wall clock, stored in UTC.
    EXPECT_EQ(stored.ReminderUtc, Domain::LocalTimeToUtc(TDateTime::Encode(2026, 12, 17, 9)));
    // A plain save hands over no mail command.
    EXPECT_TRUE(Commands.empty());
}

TEST_F(TaskDialogStore, StatusPercentAndEffortAsStored)
{
    // One row holds the status chosen, the two texts as typed, and the values expected in the
    // store.
    struct TCase {
        int Status;
        const char* Percent;
        const char* Work;
        int StoredPercent;
        int StoredWork;
        bool Completed;
    };
    // The rows show how text becomes a number: "250" is capped at 100, "" and "x" give 0, and
    // "0007" gives 7. Completed overrides the typed 10 with 100. The rows run on one task in this
    // order, so the waiting row after the completed one also proves that reopening clears the
    // completion time and takes the percentage back to 0.
    const TCase cases[] = {
        { Domain::tsInProgress, "40", "90", 40, 90, false },
        { Domain::tsInProgress, "250", "", 100, 0, false },
        { Domain::tsNotStarted, "", "x", 0, 0, false },
        { Domain::tsCompleted, "10", "15", 100, 15, true },
        { Domain::tsWaiting, "0", "0007", 0, 7, false },
    };
    const Domain::TMailTask task = SavedTask("Bericht");
    for (const TCase& each : cases) {
        SCOPED_TRACE(std::string(each.Percent) + "/" + each.Work);
        Dialog.BeginEdit(Stored(task.Id));
        Dialog.StatusCombo()->setCurrentIndex(each.Status);
        // The edit's validator lets only digits in; the editor reads what the field holds.
        Dialog.Editor().Fields().PercentText = each.Percent;
        // Written after the status is set and straight into the editor's fields, which lets a text
        // such as "x" reach the parsing in Save.
        Dialog.Editor().Fields().TotalWorkText = each.Work;
        Dialog.Editor().Save();
        const Domain::TMailTask stored = Stored(task.Id);
        EXPECT_EQ(stored.PercentComplete, each.StoredPercent);
        EXPECT_EQ(stored.TotalWorkMinutes, each.StoredWork);
        EXPECT_EQ(stored.State, each.Status);
        // A default TDateTime stands for no completion time.
        EXPECT_EQ(stored.CompletedUtc, each.Completed ? NowLocal : TDateTime {});
    }
    // "Als erledigt markieren" on an open task.
    Dialog.BeginEdit(Stored(task.Id));
    // The table's last row left the task waiting at 0 percent, so the button has a status, a
    // percentage and a completion time to change.
    Click("CompleteButton");
    EXPECT_EQ(Stored(task.Id).State, Domain::tsCompleted);
    EXPECT_EQ(Stored(task.Id).PercentComplete, 100);
    EXPECT_EQ(Stored(task.Id).CompletedUtc, NowLocal);
}

TEST_F(TaskDialogStore, EveryFieldGoesToTheStoreAndBack)
{
    Domain::TMailTask task = SavedTask("Alt");
    // These values are not touched in the dialog later, apart from the reminder's time, so they
    // show that a save keeps what the user left alone.
    task.Priority = Domain::mpHigh;
    task.ReminderUtc = Domain::LocalTimeToUtc(TDateTime::Encode(2026, 12, 19, 7, 45));
    task.Body = "  erste Zeile\nzweite  ";
    Tasks->SaveTask(task);
    // A negative effort (the store refuses one; a server may send it) shows as 0.
    task = Stored(task.Id);
    // Changed only in this copy, which goes to the dialog without being saved. The edit shows "0",
    // and the save at the end writes 0, not -5.
    task.TotalWorkMinutes = -5;
    Dialog.BeginEdit(task);
    // Row 2 is the high priority.
    EXPECT_EQ(Dialog.PriorityCombo()->currentIndex(), 2);
    EXPECT_TRUE(Dialog.ReminderCheck()->isChecked());
    EXPECT_EQ(Dialog.ReminderDateEdit()->date(), QDate(2026, 12, 19));
    EXPECT_EQ(Dialog.ReminderTimeEdit()->time(), QTime(7, 45));
    EXPECT_EQ(Dialog.TotalWorkEdit()->text(), QStringLiteral("0"));
    Dialog.SubjectEdit()->setText(QStringLiteral(" Neu "));
    Dialog.StartDateEdit()->setDate(QDate(2026, 12, 2));
    // Only the box is cleared; the date edit is left as it is. The stored due date must
    // nevertheless be none, so the box decides and not the date beside it.
    Dialog.DueCheck()->setChecked(false);
    Dialog.ActualWorkEdit()->setText(QStringLiteral("30"));
    // The single-line fields are given blanks on both sides and are expected trimmed in the store,
    // whereas the body keeps its leading and trailing blanks and its line break.
    Dialog.BillingEdit()->setText(QStringLiteral(" Projekt 7 "));
    Dialog.MileageEdit()->setText(QStringLiteral(" 120 km "));
    Dialog.CompaniesEdit()->setText(QStringLiteral(" Muster GmbH "));
    // Only the time changes. The stored reminder must join it with the untouched date: 19
    // December, 08:15 local time, converted to UTC.
    Dialog.ReminderTimeEdit()->setTime(QTime(8, 15));
    Click("SaveButton");
    const Domain::TMailTask stored = Stored(task.Id);
    EXPECT_EQ(stored.Subject, "Neu");
    EXPECT_EQ(stored.StartUtc, TDateTime::Encode(2026, 12, 2));
    EXPECT_TRUE(stored.DueUtc.IsNone());
    EXPECT_EQ(stored.Priority, Domain::mpHigh);
    EXPECT_EQ(stored.ReminderUtc, Domain::LocalTimeToUtc(TDateTime::Encode(2026, 12, 19, 8, 15)));
    EXPECT_EQ(stored.TotalWorkMinutes, 0);
    EXPECT_EQ(stored.ActualWorkMinutes, 30);
    EXPECT_EQ(stored.BillingInformation, "Projekt 7");
    EXPECT_EQ(stored.Mileage, "120 km");
    EXPECT_EQ(stored.Companies, "Muster GmbH");
    EXPECT_EQ(stored.Body, "  erste Zeile\nzweite  ");
    // Without a due date the follow-up button does not stay pressed.
    EXPECT_FALSE(Dialog.Button("FollowUpButton")->Checked());
}

TEST_F(TaskDialogStore, FollowUpMovesTodayToTomorrowAndBack)
{
    Domain::TMailTask task = SavedTask("Rückruf");
    // Due on the clock's own day, because the toggle starts from today; SavedTask's 20 December
    // would not do.
    task.DueUtc = TDateTime::Encode(2026, 12, 16);
    Tasks->SaveTask(task);
    Dialog.BeginEdit(Stored(task.Id));
    // Each click goes to the other day, 16 to 17 and back to 16, and the status bar names the day
    // just chosen.
    Click("FollowUpButton");
    EXPECT_EQ(Dialog.DueDateEdit()->date(), QDate(2026, 12, 17));
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QStringLiteral("Nachverfolgung: Morgen"));
    Click("FollowUpButton");
    EXPECT_EQ(Dialog.DueDateEdit()->date(), QDate(2026, 12, 16));
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), QStringLiteral("Nachverfolgung: Heute"));
    // Without a due date it ticks the box for today.
    Dialog.DueCheck()->setChecked(false);
    // The pressed look follows the due box: clearing the box releases the button, and the next
    // click sets both again.
    EXPECT_FALSE(Dialog.Button("FollowUpButton")->Checked());
    Click("FollowUpButton");
    EXPECT_TRUE(Dialog.DueCheck()->isChecked());
    EXPECT_TRUE(Dialog.Button("FollowUpButton")->Checked());
}

TEST_F(TaskDialogStore, AssignPromptsAndHandsTheCommandOverAfterTheSave)
{
    const Domain::TMailTask task = SavedTask("Zuweisen");
    std::vector<std::string> answers;
    bool answer = true;
    // Stands in for the text prompt. It captures by reference, so the answers set further down
    // apply to later calls; the return value tells the editor whether the prompt was confirmed.
    // The title check also makes a prompt of any other kind fail the test.
    Dialog.Editor().FPromptText = [&](const std::string& ATitle, const std::string&, std::string& AValue, bool ARequired) {
        EXPECT_EQ(ATitle, "Aufgabe zuweisen");
        EXPECT_TRUE(ARequired);
        AValue = answers.empty() ? "" : answers.front();
        return answer;
    };
    // Cancelled, and confirmed blank: nothing changes.
    for (bool confirmed : { false, true }) {
        answer = confirmed;
        answers = { "   " };
        // Reloading from the store gives both rounds the same start.
        Dialog.BeginEdit(Stored(task.Id));
        Click("AssignButton");
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        // Compares the whole task, so a stray change to any compared field would show, not just
        // one to the assignee.
        EXPECT_EQ(Stored(task.Id), task);
    }
    EXPECT_TRUE(Commands.empty());

    answer = true;
    // The blanks around the address must not reach the store.
    answers = { " lena@example.org " };
    Dialog.BeginEdit(Stored(task.Id));
    Click("AssignButton");
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Commands, std::vector<TTaskMailCommand> { tmcAssign });
    EXPECT_EQ(Stored(task.Id).Assignee, "lena@example.org");
    EXPECT_EQ(Stored(task.Id).AssignmentState, Domain::tasWaitingForAcceptance);

    // Commands is not cleared between steps, so the list shows the order of the whole test: first
    // the assignment, then the report.
    Dialog.BeginEdit(Stored(task.Id));
    Click("StatusReportButton");
    EXPECT_EQ(Commands, (std::vector<TTaskMailCommand> { tmcAssign, tmcStatusReport }));
}

TEST_F(TaskDialogStore, AcceptingCreatesOneTrackingEntryAndUpdatesIt)
{
    Domain::TMailTask task = SavedTask("Annehmen");
    // Mixed case on purpose: the address is shown and stored as written, while the tracking
    // entry's id is built from its lower-case form.
    task.Delegator = "Chef@Example.org";
    task.AssignmentState = Domain::tasWaitingForAcceptance;
    Tasks->SaveTask(task);
    Dialog.BeginEdit(Stored(task.Id));
    ASSERT_TRUE(Dialog.AssignmentRow()->isVisibleTo(&Dialog));
    // The text joins the state and the delegator's address.
    EXPECT_EQ(Dialog.AssignmentValueLabel()->text(), QStringLiteral("Wartet auf Annahme · Chef@Example.org"));
    EXPECT_TRUE(Dialog.AcceptAssignmentButton()->isVisibleTo(&Dialog));
    EXPECT_TRUE(Dialog.DeclineAssignmentButton()->isVisibleTo(&Dialog));
    // No entries yet: the label's text is the only row.
    ASSERT_EQ(Dialog.TrackingList()->count(), 1);
    // The count is asserted first because QListWidget returns a null item for a row that does not
    // exist.
    EXPECT_EQ(Dialog.TrackingList()->item(0)->text(), Dialog.AssignmentValueLabel()->text());

    Dialog.AcceptAssignmentButton()->click();
    EXPECT_EQ(Commands, std::vector<TTaskMailCommand> { tmcAccept });
    // Read from the second repository: the answer is stored both as a tracking entry and as the
    // task's own assignment state.
    auto entries = Outlook->GetTaskTracking(task.Id);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Id, Core::StableEntityId("task-tracking", task.Id + "|chef@example.org"));
    EXPECT_EQ(entries[0].Address, "Chef@Example.org");
    EXPECT_EQ(entries[0].State, Domain::tasAccepted);
    EXPECT_EQ(entries[0].ResponseUtc, NowLocal);
    EXPECT_EQ(Stored(task.Id).AssignmentState, Domain::tasAccepted);

    // Accepted: the row stays, the answer buttons go.
    Dialog.BeginEdit(Stored(task.Id));
    EXPECT_TRUE(Dialog.AssignmentRow()->isVisibleTo(&Dialog));
    EXPECT_FALSE(Dialog.AcceptAssignmentButton()->isVisibleTo(&Dialog));
    // With an entry present, the row comes from the entry and shows its address and state.
    EXPECT_EQ(Dialog.TrackingList()->item(0)->text(), QStringLiteral("Chef@Example.org · Angenommen"));

    // Accepting again (the buttons are gone, the command remains) updates the same entry.
    NowLocal = NowLocal.AddHours(1);
    // Declining first takes the task out of the accepted state, so the second acceptance has
    // something to change. The clock now stands at 15:30, which tells the new response time from
    // the first one at 14:30.
    Dialog.Editor().DeclineAssignment();
    Dialog.BeginEdit(Stored(task.Id));
    Dialog.Editor().AcceptAssignment();
    entries = Outlook->GetTaskTracking(task.Id);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].State, Domain::tasAccepted);
    EXPECT_EQ(entries[0].ResponseUtc, NowLocal);
    EXPECT_EQ(Commands, (std::vector<TTaskMailCommand> { tmcAccept, tmcDecline, tmcAccept }));
}

TEST_F(TaskDialogStore, SharedTaskIsReadOnlyAndEverySavingCommandSaysSo)
{
    Domain::TMailTask task = SavedTask("Geteilt");
    task.IsShared = true;
    task.IsReadOnly = true;
    task.AssignmentState = Domain::tasWaitingForAcceptance;
    task.Assignee = "x@example.org";
    Tasks->SaveTask(task);
    // Read back before the dialog opens, as the baseline for the comparison at the end.
    const Domain::TMailTask before = Stored(task.Id);
    // The prompt would confirm a usable address, so a refused assignment cannot be put down to a
    // cancelled or blank prompt.
    Dialog.Editor().FPromptText = [](const std::string&, const std::string&, std::string& AValue, bool) {
        AValue = "y@example.org";
        return true;
    };
    Dialog.BeginEdit(before);
    EXPECT_TRUE(Dialog.SubjectEdit()->isReadOnly());
    EXPECT_TRUE(Dialog.BodyMemo()->isReadOnly());
    EXPECT_FALSE(Dialog.StatusCombo()->isEnabled());
    EXPECT_FALSE(Dialog.DueDateEdit()->isEnabled());
    // On a read-only task the answer button is checked for being disabled, not for being hidden.
    EXPECT_FALSE(Dialog.AcceptAssignmentButton()->isEnabled());
    for (const char* name : { "SaveButton", "CompleteButton", "AssignButton", "StatusReportButton", "RecurrenceButton",
             "CategoriesButton", "FollowUpButton", "PrivateButton", "AttachmentButton" })
        EXPECT_FALSE(Dialog.Button(name)->isEnabled()) << name;
    const QString explanation = QStringLiteral("Dieses freigegebene Element ist schreibgeschützt.");
    // The explanation is there as soon as the task opens, before any command is tried.
    EXPECT_EQ(Dialog.StatusBar()->LeftText(), explanation);
    // Pointers to the editor's methods, called directly because the buttons are disabled. The
    // braced list needs one common type, so a command added here must have the same signature as
    // the others.
    for (auto command : { &TVelTaskEditor::Save, &TVelTaskEditor::Complete, &TVelTaskEditor::Assign,
             &TVelTaskEditor::StatusReport, &TVelTaskEditor::AcceptAssignment, &TVelTaskEditor::DeclineAssignment }) {
        // Overwrites the explanation before each call; otherwise the text left by the previous
        // command would satisfy the check.
        Dialog.StatusBar()->SetLeftText(QStringLiteral("·"));
        (Dialog.Editor().*command)();
        EXPECT_EQ(Dialog.StatusBar()->LeftText(), explanation);
        EXPECT_NE(Dialog.Editor().Result(), tdrOk);
    }
    // Together with the empty command list this shows that no refused command saved or sent
    // anything.
    EXPECT_EQ(Stored(task.Id), before);
    EXPECT_TRUE(Commands.empty());
}

TEST_F(TaskDialogStore, SeriesRoundTripsThroughTheRecurrenceDialog)
{
    Domain::TMailTask task = SavedTask("Wöchentlich");
    task.Recurrence = Domain::rkWeekly;
    task.RecurrenceInterval = 2;
    task.RecurrenceDaysOfWeek = "monday;thursday";
    task.RecurrenceRange = Domain::rrkNumbered;
    task.RecurrenceCount = 6;
    Tasks->SaveTask(task);
    Domain::TAppointment seen;
    bool confirm = false;
    // Takes the place of the recurrence dialog. It keeps a copy of the appointment it is given,
    // and changes it only when confirm is true; the flag is captured by reference, so one hook
    // serves the cancelled and the confirmed run.
    Dialog.Editor().FRunRecurrence = [&](Domain::TAppointment& AAppointment) {
        seen = AAppointment;
        if (confirm) {
            AAppointment.Recurrence = Domain::rkMonthly;
            AAppointment.RecurrenceDayOfMonth = 15;
            AAppointment.RecurrenceRange = Domain::rrkNoEnd;
            AAppointment.StartTimeZone = "W. Europe Standard Time";
        }
        return confirm;
    };
    Dialog.BeginEdit(Stored(task.Id));
    // The button is pressed for a task that already has a series.
    EXPECT_TRUE(Dialog.Button("RecurrenceButton")->Checked());
    Click("RecurrenceButton");
    EXPECT_EQ(seen.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(seen.RecurrenceInterval, 2);
    EXPECT_EQ(seen.RecurrenceDaysOfWeek, "monday;thursday");
    EXPECT_EQ(seen.RecurrenceCount, 6);
    // The task is handed over as an appointment of one day: it starts on the task's start, 1
    // December, and ends on the 2nd, not on the due date of the 20th.
    EXPECT_EQ(seen.StartUtc, TDateTime::Encode(2026, 12, 1));
    EXPECT_EQ(seen.EndUtc, TDateTime::Encode(2026, 12, 2));
    // Cancelled: the task keeps its series.
    Click("SaveButton");
    EXPECT_EQ(Stored(task.Id).Recurrence, Domain::rkWeekly);

    confirm = true;
    Dialog.BeginEdit(Stored(task.Id));
    Click("RecurrenceButton");
    Click("SaveButton");
    const Domain::TMailTask stored = Stored(task.Id);
    EXPECT_EQ(stored.Recurrence, Domain::rkMonthly);
    EXPECT_EQ(stored.RecurrenceDayOfMonth, 15);
    EXPECT_EQ(stored.RecurrenceRange, Domain::rrkNoEnd);
    // The hook left the interval alone, so the 2 of the weekly series must come through the round
    // trip unchanged.
    EXPECT_EQ(stored.RecurrenceInterval, 2);
}

TEST(TaskDialogInEnglish, NoTextStaysGerman)
{
    // Qt needs the application object before the first widget, and this test has no fixture to
    // provide it.
    ViewsTest::EnsureWidgetApplication();
    // Builds a dialog in the given language and collects its visible texts by object name, so the
    // same widget can be compared across languages. No task or repository is needed for that.
    auto texts = [](const char* ALanguage) {
        InitializeLocalization("Languages", ALanguage);
        std::map<QString, QString> result;
        {
            // The dialog is created after the language is loaded and, through the inner block,
            // destroyed before the localization is finalized.
            TVelTaskDialog dialog;
            // Covers nested children too. The object name is the key, and a later widget of the
            // same name overwrites an earlier one, so a widget whose text is to be compared needs
            // a name of its own. Combo entries get the row number appended.
            for (QWidget* each : dialog.findChildren<QWidget*>()) {
                if (auto* label = qobject_cast<QLabel*>(each); label && !label->text().isEmpty())
                    result[each->objectName()] = label->text();
                else if (auto* button = qobject_cast<QAbstractButton*>(each); button && !button->text().isEmpty())
                    result[each->objectName()] = button->text();
                else if (auto* combo = qobject_cast<QComboBox*>(each))
                    for (int i = 0; i < combo->count(); ++i)
                        result[each->objectName() + QString::number(i)] = combo->itemText(i);
                else if (auto* ribbonButton = dynamic_cast<velRibbon::TVelRibbonButton*>(each))
                    result[each->objectName()] = ribbonButton->Caption();
            }
            // These three are fetched by accessor, as the loop does not read captions, status
            // texts or placeholders.
            result[QStringLiteral("caption")] = dialog.Ribbon()->Caption();
            result[QStringLiteral("status")] = dialog.StatusBar()->LeftText();
            result[QStringLiteral("memo")] = dialog.BodyMemo()->placeholderText();
        }
        FinalizeLocalization();
        return result;
    };
    const auto german = texts("de");
    const auto english = texts("en");
    // Fatal, because the loop looks up each English name in the German map and at() throws for a
    // name that is not there.
    ASSERT_EQ(german.size(), english.size());
    // Names both languages share.
    const std::set<QString> shared { "Status", "Normal" };
    // Exceptions are matched by text and not by widget name, so a shared word is accepted wherever
    // it appears.
    for (const auto& [name, text] : english)
        if (!shared.count(text)) {
            EXPECT_NE(text, german.at(name)) << name.toStdString() << ": " << text.toStdString();
        }
    // The loop proves only that the two languages differ; these fixed texts pin the actual wording
    // for a few widgets.
    EXPECT_EQ(german.at("SaveButton"), QStringLiteral("Speichern & schließen"));
    EXPECT_EQ(english.at("caption"), QStringLiteral("Unnamed – task"));
    EXPECT_EQ(german.at("memo"), QStringLiteral("Notizen zur Aufgabe eingeben"));
    // The reminder's time has a label of its own, and the efforts name their unit.
    EXPECT_EQ(german.at("ReminderTimeLabel"), QStringLiteral("Uhrzeit"));
    EXPECT_EQ(english.at("ReminderTimeLabel"), QStringLiteral("Time"));
    EXPECT_EQ(german.at("TotalWorkLabel"), QStringLiteral("Gesamtaufwand (Min.)"));
    EXPECT_EQ(english.at("ActualWorkLabel"), QStringLiteral("Actual work (min)"));
    EXPECT_EQ(german.at("StartLabel"), QStringLiteral("Startdatum"));
}

// Closing: an unchanged task closes at once; a typed one asks, keeps the window on "keep
// editing", saves on "save" and throws the change away on "discard".
TEST_F(TaskDialogStore, ClosingATypedTaskAsksFirst)
{
    // Counts the questions, so the test can tell "not asked" from "asked and answered".
    int questions = 0;
    TVelmoraSaveDraftChoice answer = sdcCancel;
    // Replaces the question to the user; answer is captured by reference and set anew before each
    // close.
    Dialog.AskSaveChanges = [&](const std::string&, const std::string&) {
        ++questions;
        return answer;
    };
    const Domain::TMailTask saved = SavedTask("Angebot");
    Dialog.BeginEdit(Stored(saved.Id));
    // The window has to be shown, since isVisible is how the test tells whether reject closed it.
    Dialog.show();
    Dialog.reject();
    EXPECT_EQ(questions, 0);
    EXPECT_FALSE(Dialog.isVisible());

    // Saving comes last because it changes the stored subject to "Angebot prüfen". Done earlier,
    // it would leave the next round typing the text already stored, which would be no change to
    // ask about.
    for (const TVelmoraSaveDraftChoice choice : { sdcCancel, sdcDiscard, sdcSave }) {
        SCOPED_TRACE(static_cast<int>(choice));
        Dialog.BeginEdit(Stored(saved.Id));
        Dialog.show();
        Dialog.SubjectEdit()->setText(QStringLiteral("Angebot prüfen"));
        answer = choice;
        // Taken anew in each round, because the cancel round asks twice: once to keep editing and
        // once for the closing discard below.
        const int before = questions;
        Dialog.reject();
        EXPECT_EQ(questions, before + 1);
        EXPECT_EQ(Dialog.isVisible(), choice == sdcCancel);
        EXPECT_EQ(Stored(saved.Id).Subject, choice == sdcSave ? "Angebot prüfen" : "Angebot");
        if (choice == sdcCancel) {
            // Keeping the window must also keep the typed text. The discard that follows closes
            // the window, so the next round starts from a closed dialog and an unchanged store.
            EXPECT_EQ(Dialog.SubjectEdit()->text().toStdString(), "Angebot prüfen");
            answer = sdcDiscard;
            Dialog.reject();
        }
    }
}
