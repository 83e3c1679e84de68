// The reminder window over a real store on a clock of the test's own: what comes due,
// snoozes and dismissals as the store keeps them, the window shown or left as each check
// asks, and its texts in German and English.

#include "UI/Dialogs/Reminder/ReminderDialog.h"

#include "../../../Infrastructure/Pim/PimTestStore.h"
#include "../../ViewsTestSupport.h"

#include "Core/Ids.h"
#include "Domain/TimeHelpers.h"
#include "Infrastructure/Pim/CalendarRepository.h"
#include "Infrastructure/Pim/ReminderRepository.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Views/InterfaceDates.h"
#include "UI/Views/UiLocalization.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::UI;
using Core::TDateTime;

namespace {

// The hour and minute default to 0, so a bare date means midnight.
TDateTime ReminderAt(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0)
{
    return TDateTime::Encode(AYear, AMonth, ADay, AHour, AMinute);
}

// Wires the dialog to a repository on a test database, with a calendar already saved for the
// appointments to belong to. The window is not driven by real time: a test moves Now and asks for
// a check itself.
class ReminderWindow : public ::testing::Test {
protected:
    ReminderWindow()
    {
        ViewsTest::EnsureWidgetApplication();
        Calendar.Id = Core::NewEntityId();
        Calendar.AccountId = Account;
        Calendar.DisplayName = "Eigen";
        Calendars.SaveCalendar(Calendar);
        Dialog.Bind(Repository);
        // The presenter asks this function for the time, and it reads the member anew on each
        // call. Changing Now is therefore enough to move the clock for a dialog that is already
        // bound.
        Dialog.Presenter().FNowUtc = [this] { return Now; };
    }

    // Stores an appointment of 30 minutes whose reminder falls due AReminderMinutes before its
    // start. The UTC time zone keeps a recurring series at the same UTC time, free of daylight
    // saving shifts.
    Domain::TAppointment Appointment(const std::string& ASubject, TDateTime AStart, int AReminderMinutes,
        Domain::TRecurrenceKind AKind = Domain::rkNone)
    {
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = Calendar.Id;
        a.Subject = ASubject;
        a.Location = "Raum 7";
        a.StartUtc = AStart;
        a.EndUtc = AStart.AddMinutes(30);
        a.ReminderMinutes = AReminderMinutes;
        a.Recurrence = AKind;
        a.StartTimeZone = "UTC";
        Calendars.SaveAppointment(a);
        return a;
    }

    // The subjects in the presenter's order, so comparing against a list checks the sorting as
    // well. The cast is there to call Presenter() from a const method.
    std::vector<std::string> Subjects() const
    {
        std::vector<std::string> result;
        for (const Domain::TReminderItem& item : const_cast<TVelReminderDialog&>(Dialog).Presenter().Items())
            result.push_back(item.Subject);
        return result;
    }

    // The minute timer's tick at the current clock.
    void Tick(int AMinutes = 1)
    {
        Now = Now.AddMinutes(AMinutes);
        Dialog.CheckAndShow();
    }

    // The order of these members matters: the account and both repositories are built from the
    // store, so it comes first. Members are destroyed in reverse, which takes the dialog away
    // before the repository and the store it works on.
    Infrastructure::PimTesting::TPimTestStore Store;
    const std::string Account = Store.AddAccount("imap");
    Infrastructure::TSqliteCalendarRepository Calendars { Store.ConnectionPtr(), nullptr };
    std::shared_ptr<Infrastructure::TSqliteReminderRepository> Repository
        = Infrastructure::TSqliteReminderRepository::Create(Store.ConnectionPtr());
    Domain::TMailCalendar Calendar;
    TDateTime Now = ReminderAt(2026, 3, 10, 12);
    TVelReminderDialog Dialog;
};

}

TEST_F(ReminderWindow, NothingDueKeepsItHiddenAndOpenWindowShowsTheEmptyState)
{
    // Starts at 15:00 with 15 minutes' notice, so the reminder is due at 14:45 and the check at
    // 12:00 must find nothing.
    Appointment("Später", Now.AddHours(3), 15);
    Dialog.CheckAndShow();
    EXPECT_FALSE(Dialog.isVisible());

    // The difference between the two entry points: CheckAndShow brings up the window only for due
    // items, OpenWindow shows it even with an empty list.
    Dialog.OpenWindow();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.ReminderList()->count(), 0);
    EXPECT_EQ(Dialog.SubjectLabel()->text(), QString::fromUtf8("Keine Erinnerungen"));
    EXPECT_TRUE(Dialog.EventTimeLabel()->text().isEmpty());
    EXPECT_TRUE(Dialog.DetailsLabel()->text().isEmpty());
    for (QPushButton* button : { Dialog.SnoozeButton(), Dialog.DismissButton(), Dialog.DismissAllButton() })
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(Dialog.CloseButton()->isEnabled());
    EXPECT_TRUE(Dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Dialog.isModal());
}

TEST_F(ReminderWindow, UnboundWindowDoesNothing)
{
    // Starts in 5 minutes with 15 minutes' notice, so it is already due. That the window stays
    // hidden can only come from Unbind, not from a lack of reminders.
    Appointment("Jetzt", Now.AddMinutes(5), 15);
    Dialog.Unbind();
    Dialog.CheckAndShow();
    Dialog.OpenWindow();
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_TRUE(Dialog.Presenter().Items().empty());
}

TEST_F(ReminderWindow, DueItemsAreListedWithTheirLocalTimeAndTheFirstSelected)
{
    Appointment("Planung", Now.AddMinutes(10), 15);
    // A task without an account, written straight into the table. Its reminder passed at 11:00, an
    // hour before the clock, and it is due at the next midnight.
    Store.Exec("INSERT INTO tasks(id,account_id,subject,task_state,due_utc,reminder_utc,is_shared,created_utc,updated_utc) "
               "VALUES ('t-open',NULL,'Bericht','0','2026-03-11T00:00:00.000Z','2026-03-10T11:00:00.000Z',0,'','')");
    Dialog.CheckAndShow();
    ASSERT_TRUE(Dialog.isVisible());
    ASSERT_EQ(Dialog.ReminderList()->count(), 2);
    // Builds the expected row with the same conversion to local time, so the test holds in
    // whatever time zone the machine runs.
    const auto line = [](TDateTime AUtc, const char* ASubject) {
        return QString::fromStdString(CalendarDates::FormatDate("dd.mm. hh:nn", Domain::UtcToLocalTime(AUtc)) + "   " + ASubject);
    };
    // Sorted by the time of the event, not of the reminder: the task's reminder (11:00) came
    // before the appointment's (11:55), yet the appointment at 12:10 stands above the task due the
    // next day.
    EXPECT_EQ(Dialog.ReminderList()->item(0)->text(), line(Now.AddMinutes(10), "Planung"));
    EXPECT_EQ(Dialog.ReminderList()->item(1)->text(), line(ReminderAt(2026, 3, 11), "Bericht"));
    EXPECT_EQ(Dialog.ReminderList()->currentRow(), 0);
    EXPECT_EQ(Dialog.SubjectLabel()->text(), QStringLiteral("Planung"));
    EXPECT_EQ(Dialog.EventTimeLabel()->text().toStdString(),
        InterfaceDateText(Domain::UtcToLocalTime(Now.AddMinutes(10)), idsLongDateTime));
    EXPECT_EQ(Dialog.DetailsLabel()->text(), QStringLiteral("Raum 7"));

    // Selecting another row must refresh the texts beside the list. An appointment shows its
    // location there, a task the word for a task.
    Dialog.ReminderList()->setCurrentRow(1);
    EXPECT_EQ(Dialog.SubjectLabel()->text(), QStringLiteral("Bericht"));
    EXPECT_EQ(Dialog.DetailsLabel()->text(), QStringLiteral("Aufgabe"));
    for (QPushButton* button : { Dialog.SnoozeButton(), Dialog.DismissButton(), Dialog.DismissAllButton() })
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
}

// A task without a due date has no event time: it is shown at its reminder time, never at
// the zero date.
TEST_F(ReminderWindow, ATaskWithoutDueDateShowsItsReminderTime)
{
    Store.Exec("INSERT INTO tasks(id,account_id,subject,task_state,due_utc,reminder_utc,is_shared,created_utc,updated_utc) "
               "VALUES ('t-undated',NULL,'Anrufen','0',NULL,'2026-03-10T11:30:00.000Z',0,'','')");
    Dialog.CheckAndShow();
    ASSERT_EQ(Dialog.ReminderList()->count(), 1);
    // The presenter keeps the event time as "none". The reminder time is put in only for display,
    // so code that reads EventUtc from an item has to expect an empty value.
    ASSERT_TRUE(Dialog.Presenter().Items()[0].EventUtc.IsNone());
    const TDateTime local = Domain::UtcToLocalTime(ReminderAt(2026, 3, 10, 11, 30));
    EXPECT_EQ(Dialog.ReminderList()->item(0)->text().toStdString(), CalendarDates::FormatDate("dd.mm. hh:nn", local) + "   Anrufen");
    EXPECT_EQ(Dialog.EventTimeLabel()->text().toStdString(), InterfaceDateText(local, idsLongDateTime));
}

TEST_F(ReminderWindow, SnoozeChoicesReturnAfterTheirMinutes)
{
    struct TCase {
        int Index;
        int Minutes;
    };
    // Index -1 is a combo box without a selection. It falls back to 15 minutes, the same as index
    // 2, which the window selects at the start.
    const TCase cases[] = { { 0, 5 }, { 1, 10 }, { 2, 15 }, { 3, 30 }, { 4, 60 }, { 5, 1440 }, { -1, 15 } };
    for (const TCase& each : cases) {
        SCOPED_TRACE(each.Index);
        EXPECT_EQ(TVelReminderPresenter::SnoozeMinutes(each.Index), each.Minutes);
    }
    EXPECT_EQ(Dialog.SnoozeCombo()->currentIndex(), 2);
    EXPECT_EQ(Dialog.SnoozeCombo()->itemText(5), QStringLiteral("1 Tag"));

    // A day-long snooze of an appointment two days ahead: silent at every tick before,
    // back at minute 1440.
    Appointment("Quartal", Now.AddDays(2), 3 * 24 * 60);
    Dialog.CheckAndShow();
    ASSERT_EQ(Subjects(), std::vector<std::string> { "Quartal" });
    Dialog.SnoozeCombo()->setCurrentIndex(5);
    Dialog.SnoozeButton()->click();
    EXPECT_TRUE(Subjects().empty());
    // Snoozing the last item empties the list but does not close the window. It is hidden by hand,
    // so that a later isVisible() tells whether a check brought it back.
    Dialog.hide();
    Tick();
    EXPECT_FALSE(Dialog.isVisible());
    // The ticks add up: 1, then 1 + 1438 = 1439, still silent, and one more makes 1440, when the
    // reminder must return.
    Tick(1438);
    EXPECT_FALSE(Dialog.isVisible());
    EXPECT_TRUE(Subjects().empty());
    Tick();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Subjects(), std::vector<std::string> { "Quartal" });
}

TEST_F(ReminderWindow, DismissAllThenOnlyNewlyDueRemindersReturn)
{
    Appointment("Eins", Now.AddMinutes(5), 15);
    Appointment("Zwei", Now.AddMinutes(10), 15);
    Appointment("Drei", Now.AddMinutes(14), 15);
    // Starts at 12:40 with 15 minutes' notice. At 12:00 it is not due, so "Dismiss all" must not
    // touch it.
    Appointment("Später", Now.AddMinutes(40), 15);
    Dialog.CheckAndShow();
    ASSERT_EQ(Subjects(), (std::vector<std::string> { "Eins", "Zwei", "Drei" }));
    Dialog.DismissAllButton()->click();
    EXPECT_TRUE(Subjects().empty());
    EXPECT_EQ(Dialog.SubjectLabel()->text(), QStringLiteral("Keine Erinnerungen"));
    Dialog.hide();

    Tick();
    EXPECT_FALSE(Dialog.isVisible());
    // "Später" reminds from 12:25.
    Tick(25);
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Subjects(), std::vector<std::string> { "Später" });
}

TEST_F(ReminderWindow, DismissingEveryItemWhileVisibleLeavesTheEmptyWindow)
{
    Appointment("Eins", Now.AddMinutes(5), 15);
    Appointment("Zwei", Now.AddMinutes(6), 15);
    Dialog.CheckAndShow();
    ASSERT_TRUE(Dialog.isVisible());
    // The first row was selected, and after its removal the next item must take the selection. The
    // second click relies on that, as nothing selects a row in between.
    Dialog.DismissButton()->click();
    EXPECT_EQ(Subjects(), std::vector<std::string> { "Zwei" });
    EXPECT_EQ(Dialog.ReminderList()->currentRow(), 0);
    Dialog.DismissButton()->click();
    // A check that finds nothing due must not close a window the user still has open. It stays, in
    // its empty state.
    Tick();
    EXPECT_TRUE(Dialog.isVisible());
    EXPECT_EQ(Dialog.ReminderList()->count(), 0);
    EXPECT_EQ(Dialog.SubjectLabel()->text(), QStringLiteral("Keine Erinnerungen"));
    EXPECT_FALSE(Dialog.DismissButton()->isEnabled());
}

TEST_F(ReminderWindow, RecurringAppointmentListsTheDueOccurrence)
{
    // A weekly series from January: the occurrence of this Tuesday at 12:10.
    Now = ReminderAt(2026, 3, 10, 12);
    // 6 January 2026 is a Tuesday, and nine weeks (63 days) later is 10 March. Only that
    // occurrence may be listed, not the nine missed ones before it.
    Appointment("Jour fixe", ReminderAt(2026, 1, 6, 12, 10), 15, Domain::rkWeekly);
    Dialog.CheckAndShow();
    ASSERT_EQ(Dialog.Presenter().Items().size(), 1u);
    EXPECT_EQ(Dialog.Presenter().Items()[0].EventUtc, ReminderAt(2026, 3, 10, 12, 10));
    EXPECT_EQ(Dialog.EventTimeLabel()->text().toStdString(),
        InterfaceDateText(Domain::UtcToLocalTime(ReminderAt(2026, 3, 10, 12, 10)), idsLongDateTime));
    // Dismissing it leaves next week's occurrence to its own time.
    Dialog.DismissButton()->click();
    // Moves the clock to 17 March, 12:00, five minutes after that week's reminder at 11:55. The
    // dismissal must have been stored for the one occurrence and not for the series, or nothing
    // would come back.
    Tick(7 * 24 * 60);
    ASSERT_EQ(Dialog.Presenter().Items().size(), 1u);
    EXPECT_EQ(Dialog.Presenter().Items()[0].EventUtc, ReminderAt(2026, 3, 17, 12, 10));
}

TEST_F(ReminderWindow, KeyboardSnoozesDismissesAndEscapeHides)
{
    Appointment("Eins", Now.AddMinutes(5), 15);
    Appointment("Zwei", Now.AddMinutes(6), 15);
    // No CheckAndShow came before, so OpenWindow has to load the due items itself.
    Dialog.OpenWindow();
    // Tab order: list, snooze choice, snooze, dismiss, dismiss all, close.
    std::vector<QWidget*> chain;
    // The focus chain also contains widgets that cannot take the focus, such as labels. They are
    // skipped, so that the list holds what a user reaches with Tab.
    QWidget* each = Dialog.ReminderList();
    for (int i = 0; i < 6; ++i) {
        chain.push_back(each);
        each = each->nextInFocusChain();
        while (each->focusPolicy() == Qt::NoFocus)
            each = each->nextInFocusChain();
    }
    EXPECT_EQ(chain, (std::vector<QWidget*> { Dialog.ReminderList(), Dialog.SnoozeCombo(), Dialog.SnoozeButton(),
                         Dialog.DismissButton(), Dialog.DismissAllButton(), Dialog.CloseButton() }));
    // A push button goes down on the press and clicks on the release, so each activation needs
    // both events. sendEvent delivers them at once, and the result can be checked on the next
    // line.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(Dialog.DismissButton(), &space);
    QApplication::sendEvent(Dialog.DismissButton(), &spaceUp);
    EXPECT_EQ(Subjects(), std::vector<std::string> { "Zwei" });
    // The combo box was not touched, so this snoozes for the preselected 15 minutes. It acts on
    // "Zwei", the item left after the dismissal.
    QApplication::sendEvent(Dialog.SnoozeButton(), &space);
    QApplication::sendEvent(Dialog.SnoozeButton(), &spaceUp);
    EXPECT_TRUE(Subjects().empty());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&Dialog, &escape);
    EXPECT_TRUE(escape.isAccepted());
    EXPECT_FALSE(Dialog.isVisible());
    // Opened again to try the second way out: close() must hide the window just as Escape does.
    Dialog.OpenWindow();
    Dialog.close();
    EXPECT_FALSE(Dialog.isVisible());
}

TEST(ReminderWindowInEnglish, NoTextStaysGerman)
{
    ViewsTest::EnsureWidgetApplication();
    auto texts = [](const char* ALanguage) {
        InitializeLocalization("Languages", ALanguage);
        std::map<QString, QString> result;
        {
            // This dialog is not bound to a repository, so its subject label shows the text for no
            // reminders. That gives the sweep this message to compare in both languages.
            TVelReminderDialog dialog;
            result[QStringLiteral("title")] = dialog.windowTitle();
            for (QWidget* each : dialog.findChildren<QWidget*>()) {
                if (auto* label = qobject_cast<QLabel*>(each); label && !label->text().isEmpty())
                    result[each->objectName()] = label->text();
                else if (auto* button = qobject_cast<QPushButton*>(each))
                    result[each->objectName()] = button->text();
                else if (auto* combo = qobject_cast<QComboBox*>(each))
                    for (int i = 0; i < combo->count(); ++i)
                        result[each->objectName() + QString::number(i)] = combo->itemText(i);
            }
        }
        FinalizeLocalization();
        return result;
    };
    const auto german = texts("de");
    const auto english = texts("en");
    ASSERT_EQ(german.size(), english.size());
    // Unlike a list with agreed exceptions, this allows no text to read the same in both
    // languages. A new caption that is spelled alike in German and English would fail here.
    for (const auto& [name, text] : english)
        EXPECT_NE(text, german.at(name)) << name.toStdString() << ": " << text.toStdString();
    EXPECT_EQ(german.at("SnoozeButton"), QStringLiteral("Erneut erinnern"));
    EXPECT_EQ(german.at("SubjectLabel"), QStringLiteral("Keine Erinnerungen"));
    EXPECT_EQ(english.at("SubjectLabel"), QStringLiteral("No reminders"));
    EXPECT_EQ(english.at("DismissAllButton"), QStringLiteral("Dismiss all"));
}
