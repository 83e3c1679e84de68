// The calendar frames' events through the main window on a local profile: an appointment
// dragged to a new time is stored, a move the appointment service refuses shows an error
// box and snaps back, a move in a detached calendar window reloads that window and the
// main calendar, an occurrence opens its series; and calendars torn off the calendar list
// open in windows of their own in a queued step, never shown in the list and in a window
// at the same time.

#include "ShellStoreFixture.h"

#include "Domain/TimeHelpers.h"
#include "UI/Calendar/CalendarBoard.h"
#include "UI/Dialogs/Account/AccountDialogPresenter.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarSurface.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Dialogs/Appointment/AppointmentDialog.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/AppointmentMoves.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QDate>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QLineEdit>

#include <algorithm>
#include <mutex>
#include <optional>
#include <stdexcept>

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// Raises the calendar frames' events on a real main form over a local store and follows them to
// the repository, the error prompt and the views. Moves are stored by a worker and detaching runs
// as a queued call, so tests wait with ProcessUntil or RunQueuedCalls before they look at the
// outcome. Start comes first and normally leaves the form on today's day view. Data that a test
// saves afterwards goes straight to the repository and reaches the view through Refresh. The
// surfaces hold local times and the store holds UTC, so the tests convert between the two. One
// test runs the move queue alone, without the form.
class CalendarEventsWindow : public TShellStoreTest {
protected:
    // Writes to the repository alone. A frame that is already shown does not list the calendar
    // until it is refreshed, so callers refresh and then wait for it.
    Core::TEntityId SaveCalendar(const std::string& AName, bool ADefault = false)
    {
        Domain::TMailCalendar calendar;
        calendar.Id = Core::NewEntityId();
        calendar.AccountId = GAccount;
        calendar.DisplayName = AName;
        calendar.IsDefault = ADefault;
        FContext->FCalendarRepository->SaveCalendar(calendar);
        return calendar.Id;
    }
    // Today at AHour local time, one hour long.
    Domain::TAppointment SaveAppointment(const Core::TEntityId& ACalendarId, const std::string& ASubject, int AHour)
    {
        const QDate today = QDate::currentDate();
        Domain::TAppointment appointment;
        appointment.Id = Core::NewEntityId();
        appointment.CalendarId = ACalendarId;
        appointment.Subject = ASubject;
        // AHour is a local hour and is converted for the store: 10 means 10:00 on the local clock
        // whatever the time zone, and the end is 11:00.
        appointment.StartUtc = Domain::LocalTimeToUtc(Core::TDateTime::Encode(today.year(), today.month(), today.day(), AHour));
        appointment.EndUtc = appointment.StartUtc.AddMinutes(60);
        FContext->FCalendarRepository->SaveAppointment(appointment);
        return appointment;
    }
    // AWithCalendar false: the profile has no calendar yet, as before the first account.
    void Start(bool AChooseDay = true, bool AWithCalendar = true)
    {
        // Without a calendar FCalendarId stays empty. AChooseDay then has to be false as well,
        // since the wait for that calendar further down could not succeed.
        if (AWithCalendar)
            FCalendarId = SaveCalendar("Termine", true);
        DestroyApplicationDialogs();
        CreateApplicationDialogs();
        FForm = std::make_unique<TVelmoraMainForm>();
        FForm->FForceExit = [](int) {};
        FForm->FSendReceiveAll = [] {};
        FForm->FormCreate();
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        FForm->show();
        FForm->FWorkOffline = true;
        // Errors are collected here as "title|text", so a test can compare the whole message as
        // one string and no box waits for a click.
        FForm->FPrompts->ErrorHook = [this](const std::string& ATitle, const std::string& AText) {
            FErrors.push_back(ATitle + "|" + AText);
        };
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
        FForm->resize(1400, 1200);
        // Work left from the start has to end first; a load that finishes later could be taken for
        // the reload a test is waiting for.
        ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle(); }));
        // Leaves the form on the mail module, so that a test can make the first visit to the
        // calendar itself.
        if (!AChooseDay)
            return;
        FForm->ActivateModule(vmmCalendar);
        ASSERT_TRUE(ProcessUntil([&] { return Commands().StateInput().Module == vmmCalendar; }));
        Domain::TMailCalendar listed;
        ASSERT_TRUE(ProcessUntil([&] { return Calendar()->TryGetCalendar(FCalendarId, listed); }));
        Calendar()->SetCalendarVisible(FCalendarId, true);
        // The day view of today is where SaveAppointment puts its items, and boxes there have a
        // height that follows the time, which the drag test needs.
        Commands().ButtonClicked("CalendarDayButton");
        Calendar()->GoToToday();
    }
    // Also runs when Start stopped early, hence the check for a form. The form is destroyed while
    // the shared dialogs and the store still exist.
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
    // True when no switch is waiting on the timer, no load is running and no loaded data is left
    // to apply. Tests combine it with a check of the view, since idle alone does not tell which
    // data is shown.
    bool ModuleWorkIdle()
    {
        return !FForm->ModuleSwitchTimer->isActive() && !FForm->FModuleSwitcher->ModuleLoadRunning()
            && !FForm->FModuleSwitcher->FModuleDataPending;
    }
    // Runs the calls the window has queued so far: a marker queued behind them has run.
    bool RunQueuedCalls()
    {
        // Qt delivers queued calls to one object in the order they were posted, so once the marker
        // has run, the calls posted to the form before it have run too. The result is false if the
        // marker is not reached in time.
        bool ran = false;
        QMetaObject::invokeMethod(FForm.get(), [&ran] { ran = true; }, Qt::QueuedConnection);
        return ProcessUntil([&] { return ran; });
    }
    TMainCommandPresenter& Commands() { return FForm->MainRibbon()->Presenter(); }
    TVelCalendarFrame* Calendar() { return dynamic_cast<TVelCalendarFrame*>(FForm->ModuleFrame(vmmCalendar)); }
    // Tells whether the calendar is ticked in the frame, not whether the frame knows it; a hidden
    // calendar gives false. It searches the Ids as text, so an empty AId would be found in any
    // list.
    static bool InList(TVelCalendarFrame* AFrame, const Core::TEntityId& AId)
    {
        return AFrame->VisibleCalendarIds().find(AId) != std::string::npos;
    }
    // The open detached windows showing AId.
    int WindowsShowing(const Core::TEntityId& AId)
    {
        // The list can hold pointers that have become null and windows that are closed but not yet
        // deleted, so both are left out of the count.
        int count = 0;
        for (const QPointer<TVelCalendarWindow>& window : FForm->FCalendarWindows)
            if (window && window->isVisible() && window->CalendarId() == AId)
                ++count;
        return count;
    }
    // The local start of AId where AFrame shows it.
    static std::optional<Core::TDateTime> ShownStart(TVelCalendarFrame* AFrame, const Core::TEntityId& AId)
    {
        // On a surface the field StartUtc carries local time, which is why callers compare the
        // result with UtcToLocalTime. The first match wins, and no value means that the frame does
        // not show the appointment.
        const TVelCalendarBoard* board = AFrame->CalendarSurface();
        for (int pane = 0; pane < board->PaneCount(); ++pane)
            for (const Domain::TAppointment& each : board->Pane(pane).Surface->Appointments())
                if (each.Id == AId)
                    return each.StartUtc;
        return std::nullopt;
    }
    // The surface and box where AFrame shows the appointment AId (or, for a series, an
    // occurrence of it).
    static TVelCalendarSurface* FindBox(TVelCalendarFrame* AFrame, const Core::TEntityId& AId, QRectF& ABounds)
    {
        const TVelCalendarBoard* board = AFrame->CalendarSurface();
        for (int pane = 0; pane < board->PaneCount(); ++pane) {
            TVelCalendarSurface* surface = board->Pane(pane).Surface;
            // The boxes come from the layout, so it is brought up to date before they are asked
            // for. An item can be listed without having a box and is then passed over; ABounds
            // counts only when a surface is returned.
            surface->UpdateLayout();
            const auto& shown = surface->Appointments();
            for (size_t i = 0; i < shown.size(); ++i)
                if ((shown[i].Id == AId || shown[i].SeriesMasterId == AId) && surface->TryGetHitBounds(static_cast<int32_t>(i), ABounds))
                    return surface;
        }
        return nullptr;
    }
    static void SendMouse(TVelCalendarSurface* ASurface, QEvent::Type AType, QPointF APoint, Qt::MouseButton AButton, Qt::MouseButtons AButtons)
    {
        // Sent directly, so the surface has handled the event when this returns. AButton is the
        // button that changed and AButtons those held down afterwards: a drag move has no changed
        // button but the left one held, and the release has none held.
        QMouseEvent event(AType, APoint, ASurface->mapToGlobal(APoint), AButton, AButtons, Qt::NoModifier);
        QCoreApplication::sendEvent(ASurface, &event);
    }

    std::unique_ptr<TVelmoraMainForm> FForm;
    Core::TEntityId FCalendarId;
    // Filled by the error hook as "title|text"; tests that expect no further error compare its
    // size.
    std::vector<std::string> FErrors;
};

}

// Plays a real drag with mouse events and follows the new time from the frame through the worker
// into the store and back into the view.
TEST_F(CalendarEventsWindow, ADragInTheCalendarFrameStoresTheNewTime)
{
    Start();
    Domain::TAppointment appointment = SaveAppointment(FCalendarId, "Abstimmung", 10);
    Calendar()->Refresh();
    ASSERT_TRUE(ProcessUntil([&] { return ShownStart(Calendar(), appointment.Id).has_value(); }));
    // What the frame hands on, then the window's own handler.
    std::optional<std::pair<Core::TDateTime, Core::TDateTime>> handed;
    ASSERT_TRUE(static_cast<bool>(Calendar()->OnAppointmentMove));
    // The form's own handler is kept and called from the wrapper, so the test sees the times the
    // frame hands on while the move still takes its normal way.
    auto bound = Calendar()->OnAppointmentMove;
    Calendar()->OnAppointmentMove = [&handed, bound](QObject* ASender, const Domain::TAppointment& AAppointment,
                                        Core::TDateTime AStart, Core::TDateTime AEnd) {
        handed = { AStart, AEnd };
        bound(ASender, AAppointment, AStart, AEnd);
    };
    QRectF bounds;
    TVelCalendarSurface* surface = nullptr;
    // The box may not be laid out yet, so surface and bounds are fetched again on each try until
    // both are there.
    ASSERT_TRUE(ProcessUntil([&] { return (surface = FindBox(Calendar(), appointment.Id, bounds)) != nullptr; }));
    const QPointF from = bounds.center();
    // One box is an hour high, so two heights down is about two hours later: from 10:00 to around
    // 12:00. The exact time depends on how the surface rounds, so later checks use the times
    // handed on.
    const QPointF to = from + QPointF(0, bounds.height() * 2);
    SendMouse(surface, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(surface, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(surface, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(surface, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(handed.has_value());
    // Shows that the drag went to a later time and kept the length of one hour. The handed times
    // are UTC, unlike those the surface holds.
    EXPECT_LT(appointment.StartUtc, handed->first);
    EXPECT_EQ(handed->second, handed->first.AddMinutes(60));
    // The worker stores it; the window does not wait for it.
    Domain::TAppointment stored;
    // Both parts are needed: the worker must have finished, and the stored start must be the one
    // handed on, since the old appointment can be read from the store the whole time.
    ASSERT_TRUE(ProcessUntil([&] {
        return !FForm->AppointmentMoveRunning() && FContext->FCalendarRepository->TryGetAppointment(appointment.Id, stored)
            && stored.StartUtc == handed->first;
    })) << Core::TDateTime(stored.StartUtc).ToIso8601();
    EXPECT_EQ(stored.EndUtc, handed->second);
    EXPECT_EQ(stored.Subject, "Abstimmung");
    EXPECT_TRUE(FErrors.empty());
    // The store has UTC and the view local time, so the handed start is converted before it is
    // compared with the view after the reload.
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && ShownStart(Calendar(), appointment.Id) == Domain::UtcToLocalTime(handed->first); }));
}

// The service refuses the move, and the view, which had already shown it, has to return to the
// stored time.
TEST_F(CalendarEventsWindow, AMoveWhoseEndIsNotAfterItsStartShowsTheErrorAndSnapsBack)
{
    Start();
    const Domain::TAppointment appointment = SaveAppointment(FCalendarId, "Kurz", 9);
    Calendar()->Refresh();
    const Core::TDateTime localStart = Domain::UtcToLocalTime(appointment.StartUtc);
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && ShownStart(Calendar(), appointment.Id) == localStart; }));
    // Through the board as the surface raises it, in local times: two hours later, no length.
    TVelCalendarBoard* board = Calendar()->CalendarSurface();
    ASSERT_TRUE(static_cast<bool>(board->OnAppointmentMove));
    // The board passes local times, so the copy gets them in place of the stored UTC values. The
    // move goes from 09:00 to 11:00 with the end at 11:00 too, a length of zero.
    Domain::TAppointment shown = appointment;
    shown.StartUtc = localStart;
    shown.EndUtc = localStart.AddMinutes(60);
    board->OnAppointmentMove(board, shown, localStart.AddMinutes(120), localStart.AddMinutes(120));
    // The frame shows it moved at once...
    EXPECT_EQ(ShownStart(Calendar(), appointment.Id), localStart.AddMinutes(120));
    // The refusal comes from the worker, so the error arrives later than the call that asked for
    // the move.
    ASSERT_TRUE(ProcessUntil([&] { return !FErrors.empty(); }));
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FErrors[0], "Fehler|Das Terminende muss nach dem Beginn liegen.");
    Domain::TAppointment stored;
    ASSERT_TRUE(FContext->FCalendarRepository->TryGetAppointment(appointment.Id, stored));
    // A refused move must leave both ends in the store as they were, whatever the view showed in
    // between.
    EXPECT_EQ(stored.StartUtc, appointment.StartUtc);
    EXPECT_EQ(stored.EndUtc, appointment.EndUtc);
    // ...and where it was after the reload.
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && ShownStart(Calendar(), appointment.Id) == localStart; }));
}

// Sends a refused and a valid move through a detached window. The main calendar's reload is seen
// from the load counter, the window's from the times it shows.
TEST_F(CalendarEventsWindow, AMoveInADetachedWindowReloadsThatWindowAndTheMainCalendar)
{
    Start();
    const Core::TEntityId projects = SaveCalendar("Projekte");
    // Two appointments, one for each outcome, so the valid move does not start from an item that
    // has just been snapped back.
    const Domain::TAppointment refused = SaveAppointment(projects, "Planung", 9);
    const Domain::TAppointment moved = SaveAppointment(projects, "Review", 13);
    Calendar()->Refresh();
    Domain::TMailCalendar listed;
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && Calendar()->TryGetCalendar(projects, listed); }));
    // Called directly, this opens the window before it returns; the queued way is covered by the
    // detach tests.
    FForm->ShowDetachedCalendar(projects, QPoint(40, 40));
    ASSERT_EQ(WindowsShowing(projects), 1);
    QPointer<TVelCalendarWindow> window = FForm->FCalendarWindows.back();
    TVelCalendarFrame* frame = window->CalendarFrame();
    // The window has a view of its own, so it is put on today's day view separately from the main
    // calendar.
    frame->SwitchViewMode(vcvmDay);
    frame->GoToToday();
    const Core::TDateTime localStart = Domain::UtcToLocalTime(refused.StartUtc);
    ASSERT_TRUE(ProcessUntil([&] { return ShownStart(frame, refused.Id) == localStart; }));
    ASSERT_TRUE(static_cast<bool>(window->OnAppointmentMove));

    // A refused move: the window's frame snaps back and the main calendar reloads too.
    const int64_t loads = FForm->FModuleSwitcher->FModuleLoadGeneration;
    Domain::TAppointment shown = refused;
    shown.StartUtc = localStart;
    shown.EndUtc = localStart.AddMinutes(60);
    TVelCalendarBoard* board = frame->CalendarSurface();
    // From 09:00 to a start of 10:00 and an end of 09:30: the end lies before the start, so the
    // move is refused. The window still shows 10:00 until the reload.
    board->OnAppointmentMove(board, shown, localStart.AddMinutes(60), localStart.AddMinutes(30));
    EXPECT_EQ(ShownStart(frame, refused.Id), localStart.AddMinutes(60));
    ASSERT_TRUE(ProcessUntil([&] { return !FErrors.empty(); }));
    EXPECT_EQ(FErrors[0], "Fehler|Das Terminende muss nach dem Beginn liegen.");
    // The generation grows with a new module load, so a higher number shows that the main calendar
    // was reloaded although the move came from another window.
    EXPECT_GT(FForm->FModuleSwitcher->FModuleLoadGeneration, loads);
    ASSERT_TRUE(ProcessUntil([&] { return ShownStart(frame, refused.Id) == localStart; }));

    // A valid one is stored, and the window shows what the store holds.
    const Core::TDateTime reviewStart = Domain::UtcToLocalTime(moved.StartUtc);
    shown = moved;
    shown.StartUtc = reviewStart;
    shown.EndUtc = reviewStart.AddMinutes(60);
    // Read again because the refused move has already raised it; the old number would let the next
    // check pass without a new reload.
    const int64_t loadsBefore = FForm->FModuleSwitcher->FModuleLoadGeneration;
    // 90 and 150 minutes after 13:00 give 14:30 to 15:30, so the length of one hour is kept. The
    // store is checked with the same distances in UTC.
    board->OnAppointmentMove(board, shown, reviewStart.AddMinutes(90), reviewStart.AddMinutes(150));
    Domain::TAppointment stored;
    ASSERT_TRUE(ProcessUntil([&] {
        return !FForm->AppointmentMoveRunning() && FContext->FCalendarRepository->TryGetAppointment(moved.Id, stored)
            && stored.StartUtc == moved.StartUtc.AddMinutes(90);
    }));
    EXPECT_EQ(stored.EndUtc, moved.StartUtc.AddMinutes(150));
    EXPECT_GT(FForm->FModuleSwitcher->FModuleLoadGeneration, loadsBefore);
    // Still the one error from the refused move, so the valid move added none.
    EXPECT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(ShownStart(frame, moved.Id), reviewStart.AddMinutes(90));
    window->close();
}

// Opening an occurrence edits the series it belongs to. When the series can no longer be read, the
// dialog gets the occurrence itself.
TEST_F(CalendarEventsWindow, AnOccurrenceOpensItsSeriesAndItselfWhenTheSeriesIsGone)
{
    Start();
    auto* dialog = SharedDialogAs<TVelAppointmentDialog>("TVelAppointmentDialog");
    ASSERT_NE(dialog, nullptr);
    // Every day at 11:00 since two days ago.
    Domain::TAppointment series = SaveAppointment(FCalendarId, "Täglich", 11);
    // SaveAppointment made it for today at 11:00. It is moved back two days and saved again under
    // the same Id, so what today's view shows is a computed occurrence and not the series' own
    // first day.
    series.StartUtc = series.StartUtc.AddDays(-2);
    series.EndUtc = series.EndUtc.AddDays(-2);
    series.Recurrence = Domain::rkDaily;
    FContext->FCalendarRepository->SaveAppointment(series);
    Calendar()->Refresh();
    QRectF bounds;
    TVelCalendarSurface* surface = nullptr;
    // The occurrence is found through its SeriesMasterId, which FindBox compares as well as the
    // Id.
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && (surface = FindBox(Calendar(), series.Id, bounds)) != nullptr; }));
    surface->SelectAt(static_cast<float>(bounds.center().x()), static_cast<float>(bounds.center().y()));
    Domain::TAppointment occurrence;
    ASSERT_TRUE(Calendar()->TryGetSelectedAppointment(occurrence));
    ASSERT_TRUE(occurrence.IsOccurrence);
    ASSERT_EQ(occurrence.SeriesMasterId, series.Id);
    // The selected appointment comes back in UTC, so it can be compared with the stored series
    // directly: its start plus two days is today.
    ASSERT_EQ(occurrence.StartUtc, series.StartUtc.AddDays(2));
    FForm->UpdateCommandStates();

    // The order of the cases matters: the second one deletes the series, and nothing brings it
    // back.
    const struct {
        bool SeriesStored;
        Core::TDateTime ExpectedStart;
        bool ExpectedOccurrence;
    } cases[] = { { true, series.StartUtc, false }, { false, occurrence.StartUtc, true } };
    for (const auto& each : cases) {
        // Deleted in the store without a refresh, so the occurrence stays shown and selected while
        // its series is gone.
        if (!each.SeriesStored)
            FContext->FCalendarRepository->DeleteAppointment(series.Id);
        // Stays without a value if the command does not open the dialog, which the check after the
        // click reports.
        std::optional<Domain::TAppointment> edited;
        // Copies the appointment while the dialog is open and then cancels, so neither case writes
        // to the store. The timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, dialog, [dialog, &edited] {
            edited = dialog->Editor().Appointment();
            dialog->ClickButton("CancelButton");
        });
        Commands().ButtonClicked("CalendarOpenButton");
        ASSERT_TRUE(edited.has_value()) << each.SeriesStored << " " << FForm->StatusText().toStdString();
        EXPECT_EQ(edited->StartUtc, each.ExpectedStart) << each.SeriesStored;
        EXPECT_EQ(edited->IsOccurrence, each.ExpectedOccurrence) << each.SeriesStored;
        EXPECT_EQ(edited->Subject, "Täglich");
    }
}

// Goes through the ways a detach can be ignored and then one that works, with the state checked
// before and after the queued step.
TEST_F(CalendarEventsWindow, DetachingIsQueuedAndIgnoredWhileShuttingDownOrForAnUnknownCalendar)
{
    Start();
    const Core::TEntityId projects = SaveCalendar("Projekte");
    Calendar()->Refresh();
    Domain::TMailCalendar listed;
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && Calendar()->TryGetCalendar(projects, listed); }));
    Calendar()->SetCalendarVisible(projects, true);
    TVelCalendarBoard* board = Calendar()->CalendarSurface();
    ASSERT_TRUE(static_cast<bool>(board->OnCalendarDetach));

    // A calendar the frame does not know.
    board->OnCalendarDetach(board, Core::NewEntityId(), QPointF(300, 200));
    // Nothing should open here, so the queue is run to its end first; without that an empty window
    // list would prove nothing.
    ASSERT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(FForm->FCalendarWindows.empty());

    // While the program shuts down; also when the shutdown begins after the detach was asked.
    FForm->FShuttingDown = true;
    // Two requests: this one is made with the flag already set, the next with the flag clear and
    // set again before the queue runs. Both must come to nothing, so the flag has to count in the
    // queued step too.
    board->OnCalendarDetach(board, projects, QPointF(300, 200));
    FForm->FShuttingDown = false;
    board->OnCalendarDetach(board, projects, QPointF(300, 200));
    FForm->FShuttingDown = true;
    ASSERT_TRUE(RunQueuedCalls());
    // Cleared again, or the detach that is expected to work would be ignored like the others.
    FForm->FShuttingDown = false;
    EXPECT_TRUE(FForm->FCalendarWindows.empty());
    EXPECT_TRUE(InList(Calendar(), projects));

    // Otherwise after the event has returned: hidden in the list, then bound and shown.
    board->OnCalendarDetach(board, projects, QPointF(300, 200));
    // Right after the event nothing has changed yet: the calendar is still in the list and has no
    // window, because the work waits in the queue.
    EXPECT_TRUE(FForm->FCalendarWindows.empty());
    EXPECT_TRUE(InList(Calendar(), projects));
    ASSERT_TRUE(RunQueuedCalls());
    ASSERT_EQ(WindowsShowing(projects), 1);
    EXPECT_FALSE(InList(Calendar(), projects));
    TVelCalendarWindow* window = FForm->FCalendarWindows.back();
    // The window already has its data when it is shown, as binding comes before showing.
    EXPECT_TRUE(window->CalendarSnapshotReady());
    EXPECT_EQ(window->windowTitle().toStdString(), "Kalender — Projekte");
    window->close();
    // Closing gives the calendar back to the list at once; the queue is not run in between.
    EXPECT_TRUE(InList(Calendar(), projects));
}

// The calendar is taken out of the list before its window is bound, so a failure in between must
// put it back, or it would be shown nowhere.
TEST_F(CalendarEventsWindow, AFailureWhileBindingShowsTheCalendarInTheListAgainAndPassesTheErrorOn)
{
    Start();
    const Core::TEntityId projects = SaveCalendar("Projekte");
    Calendar()->Refresh();
    Domain::TMailCalendar listed;
    ASSERT_TRUE(ProcessUntil([&] { return ModuleWorkIdle() && Calendar()->TryGetCalendar(projects, listed); }));
    Calendar()->SetCalendarVisible(projects, true);
    bool hiddenWhileBinding = false;
    // Takes the place of the binding step: it notes whether the calendar has already left the list
    // and then fails.
    FForm->FBindCalendarWindow = [&](TVelCalendarWindow&, const Domain::TMailCalendar&) {
        hiddenWhileBinding = !InList(Calendar(), projects);
        throw std::runtime_error("Der Kalender konnte nicht gelesen werden.");
    };
    // The step itself raises...
    EXPECT_THROW(FForm->ShowDetachedCalendar(projects, QPoint(40, 40)), std::runtime_error);
    // Read together, these checks show the order: hidden first, then the failure, then back in the
    // list with no window kept.
    EXPECT_TRUE(hiddenWhileBinding);
    EXPECT_TRUE(InList(Calendar(), projects));
    EXPECT_TRUE(FForm->FCalendarWindows.empty());
    // ...and the queued detach shows the error in a box.
    hiddenWhileBinding = false;
    TVelCalendarBoard* board = Calendar()->CalendarSurface();
    // The same failure now happens in a queued call, where no caller could catch it, so it has to
    // end in the error prompt.
    board->OnCalendarDetach(board, projects, QPointF(300, 200));
    ASSERT_TRUE(RunQueuedCalls());
    EXPECT_TRUE(hiddenWhileBinding);
    // Exactly one entry: the direct call passed its error to the caller and showed no box, and the
    // queued call showed one.
    ASSERT_EQ(FErrors.size(), 1u);
    EXPECT_EQ(FErrors[0], "Fehler|Der Kalender konnte nicht gelesen werden.");
    EXPECT_TRUE(InList(Calendar(), projects));
    EXPECT_TRUE(FForm->FCalendarWindows.empty());
    EXPECT_EQ(WindowsShowing(projects), 0);
}

// Runs a chain of detaching and closing for two calendars and checks after each step that a
// calendar is in one place, the list or a window.
TEST_F(CalendarEventsWindow, DetachedCalendarsAreNeverInTheListAndInAWindowAtOnce)
{
    Start();
    const Core::TEntityId first = SaveCalendar("Projekte");
    const Core::TEntityId second = SaveCalendar("Urlaub");
    Calendar()->Refresh();
    Domain::TMailCalendar listed;
    ASSERT_TRUE(ProcessUntil([&] {
        return ModuleWorkIdle() && Calendar()->TryGetCalendar(first, listed) && Calendar()->TryGetCalendar(second, listed);
    }));
    Calendar()->SetCalendarVisible(first, true);
    Calendar()->SetCalendarVisible(second, true);
    TVelCalendarBoard* board = Calendar()->CalendarSurface();
    // Only asks for the detach; the window opens when the loop below runs the queued calls.
    const auto detach = [&](const Core::TEntityId& AId) { board->OnCalendarDetach(board, AId, QPointF(200, 150)); };
    const auto closeWindowOf = [&](const Core::TEntityId& AId) {
        for (const QPointer<TVelCalendarWindow>& window : FForm->FCalendarWindows)
            if (window && window->isVisible() && window->CalendarId() == AId)
                window->close();
    };
    // The steps build on one another, and the counts are the windows expected after each. From one
    // window for both calendars, closing the first gives 0 and 1, and detaching it again gives 1
    // and 1.
    const struct {
        const char* Step;
        std::function<void()> Run;
        int FirstWindows;
        int SecondWindows;
    } steps[] = {
        // Two at once, in one turn of the event loop: a window each.
        { "detach both", [&] { detach(first); detach(second); }, 1, 1 },
        { "close the first", [&] { closeWindowOf(first); }, 0, 1 },
        { "detach the first again", [&] { detach(first); }, 1, 1 },
        // A calendar already in a window is not in the list: the frame knows it, but the
        // step has nothing to hide and opens no second window.
        { "detach the second twice", [&] { detach(second); }, 1, 1 },
        { "close the second", [&] { closeWindowOf(second); }, 1, 0 },
        { "close the first", [&] { closeWindowOf(first); }, 0, 0 },
    };
    for (const auto& step : steps) {
        step.Run();
        // Lets the detaches queued by this step finish before the windows are counted.
        ASSERT_TRUE(RunQueuedCalls()) << step.Step;
        for (const auto& [id, windows] : { std::pair { first, step.FirstWindows }, std::pair { second, step.SecondWindows } }) {
            EXPECT_EQ(WindowsShowing(id), windows) << step.Step << " " << id;
            // The two sides must differ, so exactly one is true: in the list without a window, or
            // in a window and out of the list. Neither place and both places fail alike.
            EXPECT_NE(InList(Calendar(), id), WindowsShowing(id) == 1) << step.Step << " " << id;
        }
    }
}

// Moves made one after another are stored in that order, each completion after its own
// store; a refusal reaches only its own completion; released moves report nothing.
TEST(AppointmentMoves, StoresMovesInTheirOrderAndReportsEachOnTheReceiversThread)
{
    // This test has no form, but the completions come through Qt's event loop, which needs an
    // application object.
    EnsureApplication();
    QObject receiver;
    // The file name is just passed through to FReschedule, which is replaced below, so no database
    // is opened.
    TVelAppointmentMoves moves(&receiver, "profile.db");
    std::vector<std::string> log;
    std::mutex logLock;
    moves.FReschedule = [&](const std::string& AFile, const Domain::TAppointment& AAppointment) {
        EXPECT_EQ(AFile, "profile.db");
        {
            // The stores write to the log from the worker and the completions from the receiver's
            // thread, so both take the lock.
            std::lock_guard<std::mutex> hold(logLock);
            log.push_back("store " + AAppointment.Subject);
        }
        // Refuses what the real service refuses, an end that is not after the start. Of the moves
        // below that is "b", with a length of 0 minutes.
        if (!(AAppointment.StartUtc < AAppointment.EndUtc))
            throw std::runtime_error("Das Terminende muss nach dem Beginn liegen.");
    };
    const auto moved = [](const char* ASubject, int AMinutes) {
        Domain::TAppointment appointment;
        appointment.Subject = ASubject;
        // A fixed date keeps the moves independent of the day on which the test runs.
        appointment.StartUtc = Core::TDateTime::Encode(2026, 3, 2, 9);
        appointment.EndUtc = appointment.StartUtc.AddMinutes(AMinutes);
        return appointment;
    };
    int finished = 0;
    // Three moves are asked for without waiting in between. The completion keeps its own copy of
    // the subject, because it runs after the loop has gone on.
    for (const auto& [subject, minutes] : { std::pair { "a", 60 }, std::pair { "b", 0 }, std::pair { "c", 30 } })
        moves.Move(moved(subject, minutes), [&, subject = std::string(subject)](const std::string& AError) {
            EXPECT_EQ(QThread::currentThread(), receiver.thread());
            std::lock_guard<std::mutex> hold(logLock);
            log.push_back("done " + subject + (AError.empty() ? "" : ": " + AError));
            ++finished;
        });
    // True for certain at this point: completions are delivered through the event loop, which has
    // not run since the moves were asked for.
    EXPECT_TRUE(moves.Running());
    ASSERT_TRUE(MailTesting::ProcessUntil([&] { return finished == 3; }));
    EXPECT_FALSE(moves.Running());
    // The pairs show that a move is stored after the completion of the one before it, and that the
    // refusal of "b" neither stops "c" nor shows up in its completion.
    EXPECT_EQ(log, (std::vector<std::string> { "store a", "done a", "store b",
                       "done b: Das Terminende muss nach dem Beginn liegen.", "store c", "done c" }));
    // Released: the one being stored is waited for, nothing more reports or runs.
    moves.Move(moved("d", 60), [&](const std::string&) { ++finished; });
    // Waits behind "d" in the queue; the release must drop it before it is stored.
    moves.Move(moved("e", 60), [&](const std::string&) { ++finished; });
    moves.Release();
    EXPECT_FALSE(moves.Running());
    // Gives a completion that was already posted the chance to arrive, so the unchanged count of 3
    // means that none is left.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 3);
    // The store of "d" was waited for and is the last entry, so "e" did not run and "d" reported
    // nothing.
    EXPECT_EQ(log.back(), "store d");
}

// The first account comes after the start: the calendar its set-up made is there on the
// first visit of the calendar, not the empty state the window read ahead before it.
TEST_F(CalendarEventsWindow, TheFirstVisitAfterTheFirstAccountShowsItsCalendar)
{
    // A failed ASSERT inside Start leaves Start alone; this wrapper ends the test as well. The
    // arguments skip the visit to the calendar and the default calendar.
    ASSERT_NO_FATAL_FAILURE(Start(false, false));
    // The window reads the modules ahead while the mail module is shown: no calendar yet.
    ASSERT_TRUE(ProcessUntil([&] {
        // A started count of at least one together with no thread means that a read ahead has run
        // and ended; no thread alone is also true before the first one starts.
        return FForm->FModuleSwitcher->FPimPreloadsStarted >= 1 && FForm->FModuleSwitcher->FPimPreloadThread == nullptr;
    }));
    // The empty result has to be held as ready, or the first visit would load afresh anyway and
    // the test would show nothing.
    ASSERT_TRUE(FForm->FModuleSwitcher->FPimPreloadReady[vmmCalendar]);
    // The account dialog: the account service makes the account's calendar as it saves it.
    std::vector<Domain::TMailCalendar> before = FContext->FCalendarRepository->GetCalendars();
    // Stands in for the dialog: it creates the default calendar while the dialog would be open and
    // then reports OK, so the form carries out its refreshes after the change.
    FForm->FOpenModal = [this](QDialog*) {
        FForm->FContext->FAccountRepository->EnsureDefaultCalendar(GOtherAccount);
        return static_cast<int>(AccountDialogOk);
    };
    ASSERT_TRUE(FForm->ShowAccountDialog(false));
    // The Id of the new calendar is not returned, so it is found as the one that was not in the
    // list taken before.
    for (const Domain::TMailCalendar& each : FContext->FCalendarRepository->GetCalendars())
        if (std::none_of(before.begin(), before.end(), [&](const Domain::TMailCalendar& A) { return A.Id == each.Id; }))
            FCalendarId = each.Id;
    // InList finds an empty Id in any text, so without this check the test could pass although no
    // calendar was made.
    ASSERT_FALSE(FCalendarId.empty()) << "the set-up made no calendar";

    FForm->ActivateModule(vmmCalendar);
    ASSERT_TRUE(ProcessUntil([&] {
        // Waiting for the load thread to be gone as well makes sure that the view is judged by the
        // finished load and not by a state on the way.
        return Commands().StateInput().Module == vmmCalendar && ModuleWorkIdle()
            && FForm->FModuleSwitcher->FModuleLoadThread == nullptr;
    }));
    TVelCalendarFrame* calendar = Calendar();
    EXPECT_TRUE(InList(calendar, FCalendarId)) << calendar->VisibleCalendarIds();
    // A calendar in the list is not enough: the board must have a pane for it with a visible
    // surface, in place of the empty state.
    ASSERT_GE(calendar->CalendarSurface()->PaneCount(), 1);
    EXPECT_TRUE(calendar->CalendarSurface()->Pane(0).Surface->isVisible());
}
