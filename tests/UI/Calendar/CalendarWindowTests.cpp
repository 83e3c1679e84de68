// The detached calendar window on a temporary store: its caption, where ShowAt puts it,
// the one-calendar snapshot of the first load and the appointments-only loads after it
// (on activation and on the refresh tick), a repository error that keeps what the window
// showed, a record without an id that never loads, and OnReattach once at the close.

#include "../Shell/ShellStoreFixture.h"

#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <stdexcept>
#include "QtWindowWait.h"
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;

namespace {

// The store's calendar repository, counting the one read the window makes and failing it
// on request.
class TCountingCalendarWindowRepository : public Application::ICalendarRepository {
public:
    explicit TCountingCalendarWindowRepository(std::shared_ptr<Application::ICalendarRepository> AInner)
        : FInner(std::move(AInner))
    {
    }
    // Rises by one per GetAppointmentsForCalendar call, before the failure check, so a read that
    // throws counts too. Tests that go on after a failure have to take a new baseline.
    int Reads = 0;
    // While set, GetAppointmentsForCalendar throws and FInner isn't asked; the other methods keep
    // forwarding. Clearing it is enough for the next read to succeed.
    bool Fail = false;

    std::vector<Domain::TMailCalendar> GetCalendars() override { return FInner->GetCalendars(); }
    Core::TEntityId GetDefaultCalendarId() override { return FInner->GetDefaultCalendarId(); }
    Core::TEntityId GetDefaultCalendarIdForAccount(const Core::TEntityId& A) override { return FInner->GetDefaultCalendarIdForAccount(A); }
    Core::TEntityId GetAccountIdForCalendar(const Core::TEntityId& A) override { return FInner->GetAccountIdForCalendar(A); }
    bool TryGetCalendar(const Core::TEntityId& A, Domain::TMailCalendar& B) override { return FInner->TryGetCalendar(A, B); }
    // Forwarded without counting: a window that loaded through this method across calendars would
    // leave Reads unchanged, and the exact counts in the tests would fail.
    std::vector<Domain::TAppointment> GetAppointments(Core::TDateTime A, Core::TDateTime B) override
    {
        return FInner->GetAppointments(A, B);
    }
    std::vector<Domain::TAppointment> GetAppointmentsForCalendar(const Core::TEntityId& A, Core::TDateTime B, Core::TDateTime C) override
    {
        ++Reads;
        if (Fail)
            throw std::runtime_error("database is locked");
        return FInner->GetAppointmentsForCalendar(A, B, C);
    }
    bool TryGetAppointment(const Core::TEntityId& A, Domain::TAppointment& B) override { return FInner->TryGetAppointment(A, B); }
    void SaveCalendar(const Domain::TMailCalendar& A) override { FInner->SaveCalendar(A); }
    void SaveAppointment(const Domain::TAppointment& A) override { FInner->SaveAppointment(A); }
    void SaveSynchronizedAppointment(const Domain::TAppointment& A) override { FInner->SaveSynchronizedAppointment(A); }
    void ReconcileSynchronizedAppointments(const Core::TEntityId& A, Core::TDateTime B, Core::TDateTime C,
        const std::vector<std::string>& D) override
    {
        FInner->ReconcileSynchronizedAppointments(A, B, C, D);
    }
    void PurgeSharedCalendars(const Core::TEntityId& A, const std::string& B) override { FInner->PurgeSharedCalendars(A, B); }
    void DeleteAppointment(const Core::TEntityId& A) override { FInner->DeleteAppointment(A); }
    void DeleteSynchronizedAppointment(const Core::TEntityId& A) override { FInner->DeleteSynchronizedAppointment(A); }
    void DeleteSynchronizedCalendar(const Core::TEntityId& A) override { FInner->DeleteSynchronizedCalendar(A); }
    void QueueDeletionWhenMade(
        const Core::TEntityId& A, const Core::TEntityId& B, const std::string& C, const std::string& D) override
    {
        FInner->QueueDeletionWhenMade(A, B, C, D);
    }

private:
    // Shared with the fixture's context, so what SetUp saves through FContext directly is visible
    // to the window reading through this wrapper.
    std::shared_ptr<Application::ICalendarRepository> FInner;
};

class CalendarWindow : public TShellStoreTest {
protected:
    void SetUp() override
    {
        // Has to run first: the next line already takes the calendar repository from FContext.
        TShellStoreTest::SetUp();
        FRepository = std::make_shared<TCountingCalendarWindowRepository>(FContext->FCalendarRepository);
        FCalendar.Id = Core::NewEntityId();
        FCalendar.AccountId = GAccount;
        FCalendar.DisplayName = "Team";
        FContext->FCalendarRepository->SaveCalendar(FCalendar);
        // A second calendar on the same account, without appointments. It is there to be absent:
        // the tests check that the frame of a window bound to FCalendar doesn't know it.
        FOther.Id = Core::NewEntityId();
        FOther.AccountId = GAccount;
        FOther.DisplayName = "Privat";
        FContext->FCalendarRepository->SaveCalendar(FOther);
        // A week of appointments, one a day from today on.
        const Core::TDateTime today = Core::TDateTime::Now();
        // Day 0 gives "Termin 1", starting one hour from now and ending two hours from now; day 6
        // gives "Termin 7" at the same time of day six days on.
        for (int day = 0; day < 7; ++day) {
            Domain::TAppointment appointment;
            appointment.Id = Core::NewEntityId();
            appointment.CalendarId = FCalendar.Id;
            appointment.Subject = "Termin " + std::to_string(day + 1);
            appointment.StartUtc = today.AddDays(day).AddHours(1);
            appointment.EndUtc = appointment.StartUtc.AddHours(1);
            FContext->FCalendarRepository->SaveAppointment(appointment);
        }
    }
    // The callbacks are set before Bind because Bind already performs the first load; an error in
    // that load would otherwise go unrecorded. Both callbacks capture the fixture, so a test has
    // to close the window and wait until it is gone before it ends. The window frees itself after
    // the close, which is why callers hold the result in a QPointer and don't delete it.
    TVelCalendarWindow* MakeWindow(const Domain::TMailCalendar& ACalendar)
    {
        auto* window = new TVelCalendarWindow();
        window->OnReattach = [this](TVelCalendarWindow*, const Domain::TMailCalendar& ACalendarBack) {
            FReattached.push_back(ACalendarBack.Id);
        };
        window->OnLoadError = [this](const std::string& AText) { FErrors.push_back(AText); };
        window->Bind(ACalendar, FRepository, FContext->FAccountRepository, FContext->FMailRepository);
        return window;
    }

    std::shared_ptr<TCountingCalendarWindowRepository> FRepository;
    Domain::TMailCalendar FCalendar, FOther;
    // One entry per OnReattach call, so the size shows how often it was raised and the entry which
    // calendar was given back.
    std::vector<Core::TEntityId> FReattached;
    std::vector<std::string> FErrors;
};

}

TEST(CalendarWindowBounds, ShowAtKeepsTheWindowOnTheWorkArea)
{
    struct TCase {
        QRect WorkArea;
        QPoint Point;
        QRect Bounds;
    };
    // The window's corner goes 70 left of and 18 above the point, then is pushed back inside the
    // work area. Point (400, 200) gives (330, 182) unchanged; (10, 5) would give (-60, -13) and
    // ends at (0, 0). In the last case 3500 - 70 = 3430 is too far right, so x becomes 1920 + 1600
    // - 1100 = 2420, and y becomes 40 + 900 - 760 = 180.
    const TCase cases[] = {
        // At most 1100 × 696 on 1280 × 720; at the right edge its right edge is the work area's.
        { QRect(0, 0, 1280, 720), QPoint(1279, 300), QRect(180, 24, 1100, 696) },
        { QRect(0, 0, 1280, 720), QPoint(100, 50), QRect(30, 24, 1100, 696) },
        { QRect(0, 0, 1920, 1080), QPoint(400, 200), QRect(330, 182, 1100, 760) },
        { QRect(0, 0, 1920, 1080), QPoint(10, 5), QRect(0, 0, 1100, 760) },
        { QRect(1920, 40, 1600, 900), QPoint(3500, 900), QRect(2420, 180, 1100, 760) },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Point.x());
        // BoundsAt is static and takes the work area as an argument, so these cases need neither a
        // window nor a screen of that size.
        const QRect bounds = TVelCalendarWindow::BoundsAt(item.WorkArea, item.Point);
        EXPECT_EQ(bounds, item.Bounds);
        EXPECT_TRUE(item.WorkArea.contains(bounds));
    }
}

TEST_F(CalendarWindow, TheFirstLoadHandsOneCalendarLaterLoadsOnlyAppointments)
{
    QPointer<TVelCalendarWindow> window = MakeWindow(FCalendar);
    EXPECT_EQ(window->windowTitle().toStdString(), LocalizedText("calendar.window.title", "Kalender") + " — Team");
    // Read straight after MakeWindow with no event loop in between: the first load is finished
    // when Bind returns.
    EXPECT_EQ(FRepository->Reads, 1);
    EXPECT_TRUE(window->CalendarSnapshotReady());
    EXPECT_FALSE(window->Loading());
    Domain::TMailCalendar shown;
    EXPECT_TRUE(window->CalendarFrame()->TryGetCalendar(FCalendar.Id, shown));
    EXPECT_FALSE(window->CalendarFrame()->TryGetCalendar(FOther.Id, shown)) << "only the window's calendar";
    // In milliseconds, two minutes. The test calls the tick's handler itself instead of waiting
    // for it.
    EXPECT_EQ(window->RefreshTimer()->interval(), 120000);
    EXPECT_TRUE(window->RefreshTimer()->isActive());

    // Hidden, the tick reads nothing; shown, it reloads, as activation does.
    window->RefreshTimerTimer();
    EXPECT_EQ(FRepository->Reads, 1);
    window->ShowAt(QPoint(200, 200));
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowExposed(window.data()));
    // Taken once the window is exposed, because showing it may activate it and cause reads of its
    // own. The tick is therefore checked against this baseline, not a fixed total.
    const int afterShow = FRepository->Reads;
    window->RefreshTimerTimer();
    EXPECT_EQ(FRepository->Reads, afterShow + 1);
    window->activateWindow();
    ASSERT_TRUE(Velmora::TestWait::WaitForWindowActive(window.data()));
    EXPECT_GT(FRepository->Reads, afterShow);
    EXPECT_TRUE(window->CalendarFrame()->TryGetCalendar(FCalendar.Id, shown));
    EXPECT_FALSE(window->CalendarFrame()->TryGetCalendar(FOther.Id, shown));

    // A failing read keeps what was shown and leaves the window ready for the next one.
    FRepository->Fail = true;
    window->RefreshTimerTimer();
    // The exception's text arrives unchanged through OnLoadError, and the exception itself doesn't
    // leave the tick's handler.
    EXPECT_EQ(FErrors, std::vector<std::string> { "database is locked" });
    EXPECT_FALSE(window->Loading());
    EXPECT_TRUE(window->CalendarFrame()->TryGetCalendar(FCalendar.Id, shown));
    FRepository->Fail = false;
    // Taken after the failed read, which was counted as well; the retry has to add exactly one.
    const int beforeRetry = FRepository->Reads;
    window->RefreshTimerTimer();
    EXPECT_EQ(FRepository->Reads, beforeRetry + 1);

    // Closing asks once to take the calendar back, stops the timer and frees the window.
    QTimer* timer = window->RefreshTimer();
    window->close();
    // Checked before the wait below, while the window still exists; the timer pointer isn't used
    // after that.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(FReattached, std::vector<Core::TEntityId> { FCalendar.Id });
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("window.isNull()", [&window] { return window.isNull(); }));
    // Counted again after the window is destroyed, so that a second call from the destruction
    // would show.
    EXPECT_EQ(FReattached.size(), 1u);
}

TEST_F(CalendarWindow, ARecordWithoutAnIdNeverLoads)
{
    // The id keeps its default value; only the name is set.
    Domain::TMailCalendar empty;
    empty.DisplayName = "Leer";
    QPointer<TVelCalendarWindow> window = MakeWindow(empty);
    window->show();
    // The window is shown by now, so the rule that a hidden window skips the tick can't be what
    // holds the read back here.
    window->RefreshTimerTimer();
    EXPECT_EQ(FRepository->Reads, 0);
    EXPECT_FALSE(window->CalendarSnapshotReady());
    Domain::TMailCalendar shown;
    EXPECT_FALSE(window->CalendarFrame()->TryGetCalendar(FCalendar.Id, shown));
    window->close();
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("window.isNull()", [&window] { return window.isNull(); }));
    // The calendar is handed back even though nothing was ever loaded.
    EXPECT_EQ(FReattached.size(), 1u);
}
