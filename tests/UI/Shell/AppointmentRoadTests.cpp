// The appointment dialog from the main window on a local profile: "Neuer Termin" in the
// calendar module through the dialog's save to the item shown in the calendar view,
// "Neue Besprechung", opening the selected appointment, and the message window's meeting
// command.

#include "ShellStoreFixture.h"
#include "../Calendar/CalendarSelection.h"

#include "Domain/TimeHelpers.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Message/MessageForm.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QDate>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTimeEdit>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Drives the shared appointment dialog from the main form over a local store. A ribbon command or
// a frame's handler opens the dialog, a queued step fills it and presses a button, and the test
// then reads the outcome from the repository and from the calendar board. Start comes first, as it
// builds the form, switches to the calendar module and fetches the dialog that the helpers use. A
// step is queued with WhenShown before the command that opens the dialog, because that command
// returns after the dialog has closed. The store is read directly, while the view is polled with
// ProcessUntil because it reloads through the event loop.
class AppointmentRoad : public TShellStoreTest {
protected:
    void Start()
    {
        // The calendar is saved before the form exists, so the form's first load of the calendar
        // module already finds it. It is the default calendar, which matters where a test expects
        // another one to be chosen.
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = GAccount;
        calendar.DisplayName = "Termine";
        calendar.IsDefault = true;
        FContext->FCalendarRepository->SaveCalendar(calendar);
        FCalendarId = calendar.Id;
        // Rebuilding the shared dialogs gives the test fresh fields and a fresh result code. It
        // happens before the form is created, and FDialog is fetched from the new set further
        // down.
        DestroyApplicationDialogs();
        CreateApplicationDialogs();
        FForm = std::make_unique<TVelmoraMainForm>();
        // These hooks are replaced before FormCreate, so whatever starts from there on meets empty
        // functions instead of ending the test process or exchanging mail.
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        // With the pending first sync cleared and the timer stopped, no sync starts by itself
        // between two steps of a test.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->show();
        FForm->FWorkOffline = true;
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
        // Tall enough for the day view to show the working day.
        FForm->resize(1400, 1200);
        // The switch timer, a running load and data still pending are waited for together, since
        // one of them can be over while another is still to come. Activating the calendar before
        // that would mix with work left from the start.
        ASSERT_TRUE(ProcessUntil([&] {
            return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
                && !FForm->FModuleSwitcher->FModuleDataPending;
        }));
        FForm->ActivateModule(vmmCalendar);
        ASSERT_TRUE(ProcessUntil([&] { return Commands().StateInput().Module == vmmCalendar; }));
        FDialog = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
        ASSERT_NE(FDialog, nullptr);
        Domain::TMailCalendar listed;
        // The frame learns its calendars from a load, so the calendar is made visible once the
        // frame can look it up.
        ASSERT_TRUE(ProcessUntil([&] { return Calendar()->TryGetCalendar(FCalendarId, listed); }));
        Calendar()->SetCalendarVisible(FCalendarId, true);
    }
    // Runs after a failed Start as well, hence the test for a form. The form goes before the
    // shared dialogs, and the localization and the store follow last.
    void TearDown() override
    {
        if (FForm) {
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        DestroyApplicationDialogs();
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }
    TVelCalendarFrame* Calendar() { return dynamic_cast<TVelCalendarFrame*>(FForm->ModuleFrame(vmmCalendar)); }
    // What the dialog does once it is shown modally: AStep runs inside its modal loop.
    void WhenShown(std::function<void()> AStep)
    {
        // The zero timer fires in the event loop that the modal dialog runs, so AStep sees the
        // open dialog. AStep has to end with a button that closes it, or the command that opened
        // it would not return. Visibility is noted first because AStep hides the dialog again.
        QTimer::singleShot(0, FDialog, [this, AStep] {
            FShownVisible = FDialog->isVisible();
            AStep();
        });
    }
    // The subjects the calendar view shows.
    std::vector<std::string> ShownSubjects()
    {
        std::vector<std::string> subjects;
        const TVelCalendarBoard* board = Calendar()->CalendarSurface();
        // The board can be split into several panes with a surface each, so the subjects of the
        // panes are joined and one subject may occur more than once.
        for (int pane = 0; pane < board->PaneCount(); ++pane)
            for (const Domain::TAppointment& each : board->Pane(pane).Surface->Appointments())
                subjects.push_back(each.Subject);
        return subjects;
    }
    // Compares whole subjects: "Kundentermin" is not found where the view shows just "Kundentermin
    // verschoben".
    bool Shows(const std::string& ASubject)
    {
        const std::vector<std::string> subjects = ShownSubjects();
        return std::find(subjects.begin(), subjects.end(), ASubject) != subjects.end();
    }

    std::unique_ptr<TVelmoraMainForm> FForm;
    // Belongs to the shared dialogs and not to the fixture; the pointer is valid until
    // DestroyApplicationDialogs.
    TVelAppointmentDialog* FDialog = nullptr;
    Core::TEntityId FCalendarId;
    bool FShownVisible = false;
};

}

// Takes one appointment through its life: created by the ribbon button, found in the view,
// selected, opened again and renamed under the same Id.
TEST_F(AppointmentRoad, NewAppointmentIsSavedAndShownInTheCalendar)
{
    Start();
    ASSERT_TRUE(Commands().IsAvailable("NewAppointmentButtonClick"));
    // The new appointment takes its day from the calendar, so the view is put on today, the date
    // the stored start is compared with.
    Calendar()->GoToToday();
    WhenShown([this] {
        EXPECT_EQ(FDialog->RibbonCaption().toStdString(), "Unbenannt – Termin");
        FDialog->SubjectEdit()->setText(QStringLiteral("Kundentermin"));
        FDialog->LocationEdit()->setText(QStringLiteral("Büro"));
        // It starts at 09:00; the middle of the working day shows in the day view.
        EXPECT_EQ(FDialog->StartTimeEdit()->time(), QTime(9, 0));
        EXPECT_EQ(FDialog->EndTimeEdit()->time(), QTime(10, 0));
        // The end is set after the start, so the last value entered stands: 11:00 to 12:00, the 60
        // minutes checked in the store.
        FDialog->StartTimeEdit()->setTime(QTime(11, 0));
        FDialog->EndTimeEdit()->setTime(QTime(12, 0));
        FDialog->ClickButton("SaveButton");
    });
    ASSERT_TRUE(Commands().ButtonEnabled("CalendarNewAppointmentButton"));
    Commands().ButtonClicked("CalendarNewAppointmentButton");
    EXPECT_TRUE(FShownVisible) << FForm->StatusText().toStdString() << FDialog->Editor().StatusText();
    EXPECT_EQ(FDialog->result(), QDialog::Accepted);
    EXPECT_FALSE(FDialog->isVisible());
    // The editor still holds the appointment after the dialog has closed, and its Id is the key
    // for the lookup in the store.
    const Domain::TAppointment saved = FDialog->Editor().Appointment();
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(saved.Id, stored));
    EXPECT_EQ(stored.Subject, "Kundentermin");
    EXPECT_EQ(stored.Location, "Büro");
    const QDate today = QDate::currentDate();
    // The store keeps UTC while the dialog takes local time. The start is converted back and
    // compared with today at 11:00, so the check does not depend on the time zone.
    EXPECT_EQ(Domain::UtcToLocalTime(stored.StartUtc), Core::TDateTime::Encode(today.year(), today.month(), today.day(), 11));
    EXPECT_EQ(stored.EndUtc, stored.StartUtc.AddMinutes(60));
    ASSERT_TRUE(ProcessUntil([&] { return Shows("Kundentermin"); }));

    // "Termin öffnen" on it, by a click in its box: the dialog edits the stored item.
    Commands().ButtonClicked("CalendarDayButton");
    Calendar()->GoToToday();
    ASSERT_TRUE(ProcessUntil([&] { return Shows("Kundentermin"); }));
    // Selecting is retried until the item has a box to click. The text after it is built if the
    // wait fails: the size of each pane, and for each item its Id with 1 if it has a box or 0 if
    // not.
    ASSERT_TRUE(ProcessUntil([&] { return CalendarTesting::SelectShownAppointment(*Calendar(), saved.Id); })) << [&] {
        std::string text;
        const TVelCalendarBoard* board = Calendar()->CalendarSurface();
        for (int pane = 0; pane < board->PaneCount(); ++pane) {
            TVelCalendarSurface* surface = board->Pane(pane).Surface;
            text += " pane " + std::to_string(pane) + " " + std::to_string(surface->width()) + "x" + std::to_string(surface->height());
            for (size_t i = 0; i < surface->Appointments().size(); ++i) {
                QRectF bounds;
                text += " " + surface->Appointments()[i].Id + "=" + std::to_string(surface->TryGetHitBounds(static_cast<int32_t>(i), bounds));
            }
        }
        return text + " want " + saved.Id;
    }();
    // The selection has just changed, so the command states are brought up to date before the open
    // button is clicked.
    FForm->UpdateCommandStates();
    WhenShown([this] {
        EXPECT_EQ(FDialog->SubjectEdit()->text().toStdString(), "Kundentermin");
        EXPECT_EQ(FDialog->RibbonCaption().toStdString(), "Kundentermin – Termin");
        FDialog->SubjectEdit()->setText(QStringLiteral("Kundentermin verschoben"));
        FDialog->ClickButton("SaveButton");
    });
    Commands().ButtonClicked("CalendarOpenButton");
    // Reading by the first Id shows that the save changed the stored item itself.
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(saved.Id, stored));
    EXPECT_EQ(stored.Subject, "Kundentermin verschoben");
    ASSERT_TRUE(ProcessUntil([&] { return Shows("Kundentermin verschoben"); }));
}

TEST_F(AppointmentRoad, NewMeetingAndTheMessageWindowsMeetingCommand)
{
    Start();
    WhenShown([this] {
        EXPECT_EQ(FDialog->RibbonCaption().toStdString(), "Neue Besprechung – Termin");
        EXPECT_TRUE(FDialog->Editor().MeetingMode());
        EXPECT_TRUE(FDialog->RequiredAttendeesEdit()->isVisibleTo(FDialog));
        FDialog->ClickButton("CancelButton");
    });
    Commands().ButtonClicked("CalendarNewMeetingButton");
    EXPECT_TRUE(FShownVisible);
    EXPECT_EQ(FDialog->result(), QDialog::Rejected);

    auto* messageForm = SharedDialogAs<TVelMessageForm>("TVelMessageForm");
    ASSERT_NE(messageForm, nullptr);
    // The message window reaches the meeting command through this function, so calling it below
    // takes the same way without showing that window.
    ASSERT_TRUE(static_cast<bool>(messageForm->Session().Services().NewMeeting));
    // This message exists in memory alone; the command gets its subject and sender from the object
    // passed in.
    Domain::TMailMessage message;
    message.Subject = "Angebot";
    message.FromName = "Ines Berger";
    message.FromAddress = "ines@example.test";
    WhenShown([this] {
        EXPECT_EQ(FDialog->SubjectEdit()->text().toStdString(), "Besprechung: Angebot");
        EXPECT_EQ(FDialog->BodyMemo()->toPlainText().toStdString(), "Bezug: Ines Berger <ines@example.test>");
        // Tomorrow at 09:00.
        const QDate tomorrow = QDate::currentDate().addDays(1);
        EXPECT_EQ(FDialog->Editor().Fields().StartLocal,
            Core::TDateTime::Encode(tomorrow.year(), tomorrow.month(), tomorrow.day(), 9));
        FDialog->ClickButton("SaveButton");
    });
    EXPECT_TRUE(messageForm->Session().Services().NewMeeting(message));
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(FDialog->Editor().Appointment().Id, stored));
    EXPECT_EQ(stored.Subject, "Besprechung: Angebot");
}

// "Termine" is the default calendar, so finding "Projekte" in the dialog and in the store shows
// that the window's own calendar was used.
TEST_F(AppointmentRoad, ADoubleClickInADetachedCalendarWindowMakesAnItemOfThatCalendar)
{
    Domain::TMailCalendar projects;
    projects.Id = Core::NewEntityId();
    projects.AccountId = GAccount;
    projects.DisplayName = "Projekte";
    FContext->FCalendarRepository->SaveCalendar(projects);
    Start();
    ASSERT_TRUE(ProcessUntil([&] {
        Domain::TMailCalendar listed;
        return Calendar()->TryGetCalendar(projects.Id, listed);
    }));
    FForm->ShowDetachedCalendar(projects.Id, QPoint(40, 40));
    ASSERT_FALSE(FForm->FCalendarWindows.empty());
    // A QPointer becomes null when the window is destroyed, so a window that is already gone is
    // noticed by the next check.
    QPointer<TVelCalendarWindow> window = FForm->FCalendarWindows.back();
    ASSERT_FALSE(window.isNull());
    ASSERT_TRUE(static_cast<bool>(window->CalendarFrame()->OnOpenItem));
    WhenShown([this] {
        EXPECT_EQ(FDialog->CalendarCombo()->currentText().toStdString(), "Projekte");
        FDialog->SubjectEdit()->setText(QStringLiteral("Aus dem Fenster"));
        FDialog->StartTimeEdit()->setTime(QTime(11, 0));
        FDialog->EndTimeEdit()->setTime(QTime(12, 0));
        FDialog->ClickButton("SaveButton");
    });
    // The frame's double click on an empty place: nothing selected.
    window->CalendarFrame()->OnOpenItem(window->CalendarFrame());
    EXPECT_TRUE(FShownVisible) << FForm->StatusText().toStdString();
    ASSERT_EQ(FDialog->result(), QDialog::Accepted);
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(FDialog->Editor().Appointment().Id, stored));
    EXPECT_EQ(stored.Subject, "Aus dem Fenster");
    EXPECT_EQ(stored.CalendarId, projects.Id);
    // The window shows it.
    ASSERT_TRUE(ProcessUntil([&] {
        // Looks through the detached window's own board, not the main calendar's, and compares Ids
        // because a subject need not be unique.
        const TVelCalendarBoard* board = window->CalendarFrame()->CalendarSurface();
        for (int pane = 0; pane < board->PaneCount(); ++pane)
            for (const Domain::TAppointment& each : board->Pane(pane).Surface->Appointments())
                if (each.Id == stored.Id)
                    return true;
        return false;
    }));
    window->close();
}
