// Background optimisation of the store: when a job starts or waits, what the due check's
// answers do to the timer, the texts and prompts of a job's end, the thread's priority,
// and the shutdown's side (a late result is not shown, a finished job is freed, a running
// one is cancelled once). The last test runs the real maintenance service on a temporary
// store.

#include "UI/Shell/StorageMaintenanceRuns.h"
#include "UI/Shell/SendReceiveRuns.h"

#include "ProgramRun.h"

#include "UI/Views/UiLocalization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include "QtTestWait.h"
#include "TestDeadline.h"

using namespace Velmora;
using namespace Velmora::UI;
using Application::TStorageMaintenanceResult;

namespace {

// The nice value of the calling thread, from /proc.
int MaintenanceThreadNice()
{
    // This path leads to the thread that reads it, so the function has to be called on the job's
    // own thread to learn the job's priority.
    std::ifstream stat("/proc/thread-self/stat");
    std::string line;
    std::getline(stat, line);
    // The thread name stands in parentheses and may itself hold blanks or a closing parenthesis.
    // Cutting after the last one, and skipping it and the blank behind it, leaves field 3 as the
    // first word.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    // After the name: state is field 3; nice is field 19.
    for (int i = 3; i <= 19; ++i)
        fields >> field;
    // The loop has read 17 words, fields 3 to 19, and the last one read is still in the variable.
    return std::stoi(field);
}

// What the fake contexts saw; a job can be held inside Execute until the test lets it go.
struct TMaintenanceProbe {
    // Guards the fields below while a job runs, as the job's thread writes them and the test's
    // thread reads them. Once the job has ended, the tests read them without it.
    std::mutex Lock;
    std::condition_variable Changed;
    int Contexts = 0;
    int Cancels = 0;
    // Has to be set before the job starts; otherwise the job may pass the wait before the test can
    // look at it.
    bool Hold = false;
    // Stays true after the first entry, so a probe can announce one job. A second job on the same
    // probe would look as if it were already inside.
    bool Inside = false;
    // An empty text means the job succeeds; any other text becomes the message of the exception it
    // throws.
    std::string Throw;
    std::vector<Application::TStorageMaintenanceMode> Modes;
    int Nice = 0;
    TStorageMaintenanceResult Result;

    // Lets a held job go on to its normal end, without counting a cancellation.
    void Release()
    {
        std::lock_guard<std::mutex> lock(Lock);
        Hold = false;
        Changed.notify_all();
    }
};

// Stands in for the real job and keeps its records in the probe, which outlives it, so the test
// can still read them after the context is gone.
class TFakeMaintenanceContext : public IStorageMaintenanceContext {
public:
    explicit TFakeMaintenanceContext(TMaintenanceProbe& AProbe)
        : FProbe(AProbe)
    {
    }
    // The order matters: record the mode and priority, announce the entry, wait while held, then
    // fail or return the prepared result. The wait gives up the lock, which is what lets Release
    // and CancelBackgroundWork change the hold from another thread.
    TStorageMaintenanceResult Execute(Application::TStorageMaintenanceMode AMode) override
    {
        std::unique_lock<std::mutex> lock(FProbe.Lock);
        FProbe.Modes.push_back(AMode);
        FProbe.Nice = MaintenanceThreadNice();
        FProbe.Inside = true;
        FProbe.Changed.notify_all();
        // Returns at once when nothing is held, and the condition is tested again after each
        // wake-up, so the job's own notification or a stray one does not let it through.
        FProbe.Changed.wait(lock, [this] { return !FProbe.Hold; });
        if (!FProbe.Throw.empty())
            throw std::runtime_error(FProbe.Throw);
        return FProbe.Result;
    }
    void CancelBackgroundWork() override
    {
        std::lock_guard<std::mutex> lock(FProbe.Lock);
        // Counted rather than flagged, so that a second cancellation of the same job would show.
        ++FProbe.Cancels;
        // A cancelled job ends its work.
        FProbe.Hold = false;
        FProbe.Changed.notify_all();
    }

private:
    TMaintenanceProbe& FProbe;
};

// The window's side as a record of calls.
struct TMaintenanceWindow {
    std::vector<std::string> Status;
    std::vector<std::string> Prompts;  // "info|error: title — text"
    // Keeps the order of the calls, so a test can tell a stop followed by a start from the
    // reverse.
    std::vector<std::string> Timer;    // "start 600000", "stop", "interval 600000"
    bool ActionEnabled = true;
    bool Pending = false;
    bool Shutting = false;
    // Can be replaced by a test, also with one that throws, to play each answer of the due check.
    std::function<bool()> Due = [] { return true; };
    int CleanupFiles = 0;
};

// The callbacks hold references to the window and the probe, so both must outlive the runs object.
// Tests declare them before it, which makes the runs object go first.
void WireMaintenance(TStorageMaintenanceRuns& ARuns, TMaintenanceWindow& AWindow, TMaintenanceProbe& AProbe)
{
    // The fake factory ignores the path, so no file is needed there.
    ARuns.DatabaseFile = "/nonexistent/profile.vmp";
    ARuns.ContextFactory = [&AProbe](const std::string&) -> std::unique_ptr<IStorageMaintenanceContext> {
        {
            std::lock_guard<std::mutex> lock(AProbe.Lock);
            ++AProbe.Contexts;
        }
        return std::make_unique<TFakeMaintenanceContext>(AProbe);
    };
    ARuns.ServiceAvailable = [] { return true; };
    ARuns.AutomaticMaintenanceDue = [&AWindow] { return AWindow.Due(); };
    ARuns.WorkPending = [&AWindow] { return AWindow.Pending; };
    ARuns.ShuttingDown = [&AWindow] { return AWindow.Shutting; };
    // This count is added to the files the job itself removed, as the test of the manual job
    // shows.
    ARuns.CleanupImageCache = [&AWindow] { return AWindow.CleanupFiles; };
    ARuns.SetStatusText = [&AWindow](const std::string& AText) { AWindow.Status.push_back(AText); };
    ARuns.Information = [&AWindow](const std::string& ATitle, const std::string& AText) {
        AWindow.Prompts.push_back("info: " + ATitle + " — " + AText);
    };
    ARuns.Error = [&AWindow](const std::string& ATitle, const std::string& AText) {
        AWindow.Prompts.push_back("error: " + ATitle + " — " + AText);
    };
    ARuns.SetActionEnabled = [&AWindow](bool AEnabled) { AWindow.ActionEnabled = AEnabled; };
    ARuns.StartTimer = [&AWindow](int AMs) { AWindow.Timer.push_back("start " + std::to_string(AMs)); };
    ARuns.StopTimer = [&AWindow] { AWindow.Timer.push_back("stop"); };
    ARuns.SetTimerInterval = [&AWindow](int AMs) { AWindow.Timer.push_back("interval " + std::to_string(AMs)); };
}

// Blocks on the condition variable until the job has entered Execute, or gives false at the
// deadline. It returns at once if the job got there before the call.
bool WaitInside(TMaintenanceProbe& AProbe)
{
    std::unique_lock<std::mutex> lock(AProbe.Lock);
    return AProbe.Changed.wait_for(lock, Velmora::TestWait::WaitDeadline(), [&AProbe] { return AProbe.Inside; });
}

class StorageMaintenanceRunsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ShellTesting::EnsureApplication(); }
    void SetUp() override
    {
        // The expected texts are German, so the catalogue has to be chosen before a test produces
        // any.
        ShellTesting::UseGermanCatalogue();
        WireMaintenance(FRuns, FWindow, FProbe);
    }
    // Waits until the job's result step ran (the action is enabled again).
    bool WaitForEnd()
    {
        // The wait goes through the Qt helper because the end of a job is handled on this thread;
        // blocking on the probe's condition variable would keep that step from running.
        return Velmora::TestWait::QtWaitFor("!FRuns.ThreadHeld()", [this] { return !FRuns.ThreadHeld(); });
    }

    TMaintenanceProbe FProbe;
    TMaintenanceWindow FWindow;
    // Declared last and so destroyed first, while the window and the probe that its callbacks
    // refer to still exist.
    TStorageMaintenanceRuns FRuns;
};

}

TEST_F(StorageMaintenanceRunsTest, PendingWorkBlocksAStartManualOneTellsWhyAutomaticWaitsSilently)
{
    FWindow.Pending = true;
    // False means a start by the user, who is told the reason; true is the automatic start, which
    // says nothing.
    FRuns.Start(false);
    ASSERT_EQ(FWindow.Prompts.size(), 1u);
    EXPECT_EQ(FWindow.Prompts[0],
        "info: Speicheroptimierung — Bitte warten Sie, bis Senden, Empfangen und offene E-Mail-Änderungen abgeschlossen sind.");
    FRuns.Start(true);
    FRuns.TimerTick();
    // Still the one prompt of the manual start: neither the automatic start nor the tick added
    // another.
    EXPECT_EQ(FWindow.Prompts.size(), 1u);
    EXPECT_FALSE(FRuns.ThreadHeld());
    EXPECT_EQ(FProbe.Contexts, 0);
    EXPECT_TRUE(FWindow.Timer.empty()) << "a busy tick keeps the timer as it is";
    EXPECT_TRUE(FWindow.Status.empty());
}

TEST_F(StorageMaintenanceRunsTest, DueCheckAnswersDecideTheTimer)
{
    struct TCase {
        const char* Name;
        std::function<bool()> Due;
        std::vector<std::string> Timer;
        bool Started;
    };
    // A check that throws keeps the timer alive with an interval of 600000 ms, ten minutes, so it
    // is asked again. Both real answers stop the timer, and just "due" starts a job.
    const TCase cases[] = {
        { "raises", [] () -> bool { throw std::runtime_error("locked"); }, { "interval 600000" }, false },
        { "not due", [] { return false; }, { "stop" }, false },
        { "due", [] { return true; }, { "stop" }, true },
    };
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Name);
        TMaintenanceProbe probe;
        TMaintenanceWindow window;
        window.Due = item.Due;
        TStorageMaintenanceRuns runs;
        WireMaintenance(runs, window, probe);
        runs.TimerTick();
        EXPECT_EQ(window.Timer, item.Timer);
        EXPECT_EQ(runs.ThreadHeld(), item.Started);
        if (item.Started) {
            // The job has to end inside this pass, since the runs object and the probe it uses go
            // away with it.
            ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!runs.ThreadHeld()", [&runs] { return !runs.ThreadHeld(); }));
            ASSERT_EQ(probe.Modes.size(), 1u);
            EXPECT_EQ(probe.Modes[0], Application::smmLightweight);
            ASSERT_FALSE(window.Status.empty());
            EXPECT_EQ(window.Status[0], "Lokaler Speicher wird optimiert …");
            EXPECT_TRUE(window.Prompts.empty()) << "an automatic job ends without a prompt";
            EXPECT_EQ(window.Timer, std::vector<std::string> { "stop" }) << "a successful job leaves the timer off";
        }
    }
}

TEST_F(StorageMaintenanceRunsTest, ManualJobRunsFullAtLowestPriorityOnceAndReportsItsCounts)
{
    // Holding the job makes the middle state visible: action disabled, first status shown, no
    // result yet.
    FProbe.Hold = true;
    FProbe.Result.OptimizedDatabaseCount = 3;
    FProbe.Result.RemovedFileCount = 2;
    // 1572864 divided by 1048576 is 1.5. The expected text also shows 6 files: 2 removed by the
    // job plus 4 from the image cache cleanup.
    FProbe.Result.ReclaimedBytes = 1572864;  // 1.5 MB
    FWindow.CleanupFiles = 4;
    FRuns.Start(false);
    ASSERT_TRUE(WaitInside(FProbe));
    EXPECT_FALSE(FWindow.ActionEnabled);
    ASSERT_EQ(FWindow.Status.size(), 1u);
    EXPECT_EQ(FWindow.Status[0], "Lokaler Speicher wird geprüft und optimiert …");
    // A second click while it runs does nothing, neither a job nor a prompt.
    FRuns.Start(false);
    FRuns.Start(true);
    EXPECT_EQ(FWindow.Status.size(), 1u);
    EXPECT_TRUE(FWindow.Prompts.empty());
    FProbe.Release();
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(FProbe.Contexts, 1);
    ASSERT_EQ(FProbe.Modes.size(), 1u);
    EXPECT_EQ(FProbe.Modes[0], Application::smmFull);
    // 19 is the highest nice value on Linux, which is the lowest priority.
    EXPECT_EQ(FProbe.Nice, 19);
    EXPECT_TRUE(FWindow.ActionEnabled);
    // The number is formatted with the system's locale, not the German catalogue, so the expected
    // text must be built the same way to hold on any machine.
    const QString megabytes = QLocale::system().toString(1.5, 'f', 1);
    const std::string expected
        = "3 Datenbank(en) optimiert, 6 Datei(en) entfernt, " + megabytes.toStdString() + " MB freigegeben.";
    EXPECT_EQ(FWindow.Status.back(), expected);
    ASSERT_EQ(FWindow.Prompts.size(), 1u);
    EXPECT_EQ(FWindow.Prompts[0], "info: Speicher optimiert — " + expected);
}

TEST_F(StorageMaintenanceRunsTest, ResultTextUsesTheSystemDecimalSeparatorWithOneDecimal)
{
    TStorageMaintenanceResult result;
    result.OptimizedDatabaseCount = 1;
    result.ReclaimedBytes = 0;
    const std::string point = QLocale::system().decimalPoint().toStdString();
    EXPECT_EQ(StorageMaintenanceResultText(result), "1 Datenbank(en) optimiert, 0 Datei(en) entfernt, 0" + point + "0 MB freigegeben.");
    // 2048.1 MB: beyond 32 bits of bytes, one decimal, no digit grouping.
    result.ReclaimedBytes = 1048576LL * 2048 + 104858;
    // The search starts with the comma and blank before the number, so a grouped form such as
    // "2.048" would not match.
    EXPECT_NE(StorageMaintenanceResultText(result).find(", 2048" + point + "1 MB"), std::string::npos)
        << StorageMaintenanceResultText(result);
}

TEST_F(StorageMaintenanceRunsTest, FailureTellsTheStatusManualPromptsAutomaticRetriesLater)
{
    for (const bool automatic : { false, true }) {
        SCOPED_TRACE(automatic ? "automatic" : "manual");
        TMaintenanceProbe probe;
        // The fake throws this text, and it must reach the status line unchanged behind the German
        // prefix.
        probe.Throw = "database or disk is full";
        TMaintenanceWindow window;
        TStorageMaintenanceRuns runs;
        WireMaintenance(runs, window, probe);
        runs.Start(automatic);
        ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!runs.ThreadHeld()", [&runs] { return !runs.ThreadHeld(); }));
        const std::string status = "Speicheroptimierung fehlgeschlagen: database or disk is full";
        EXPECT_EQ(window.Status.back(), status);
        EXPECT_TRUE(window.ActionEnabled);
        if (automatic) {
            EXPECT_TRUE(window.Prompts.empty());
            // Starting stops the timer and the failure starts it again with ten minutes, so an
            // automatic job gets another try. After a manual failure the timer stays off.
            EXPECT_EQ(window.Timer, (std::vector<std::string> { "stop", "start 600000" }));
        } else {
            EXPECT_EQ(window.Prompts,
                std::vector<std::string> { "error: " + LocalizedText("common.error", "Fehler") + " — " + status });
            EXPECT_EQ(window.Timer, std::vector<std::string> { "stop" });
        }
    }
}

TEST_F(StorageMaintenanceRunsTest, ShutdownCancelsARunningJobOnceAndDropsItsResult)
{
    FProbe.Hold = true;
    FRuns.Start(false);
    ASSERT_TRUE(WaitInside(FProbe));
    const size_t statusBefore = FWindow.Status.size();
    // Set before the shutdown begins, so that the end of the job already finds the window closing.
    FWindow.Shutting = true;
    FRuns.BeginShutdown();
    // The second call must not cancel again, which the count of 1 below proves.
    FRuns.BeginShutdown();
    {
        std::lock_guard<std::mutex> lock(FProbe.Lock);
        EXPECT_EQ(FProbe.Cancels, 1);
    }
    // The job ends on its cancelled context; the shutdown's stage frees it, and its queued
    // result never shows.
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("!FRuns.ThreadRunning()", [this] { return !FRuns.ThreadRunning(); }));
    EXPECT_TRUE(FRuns.ThreadHeld());
    FRuns.ReleaseFinishedThread();
    EXPECT_FALSE(FRuns.ThreadHeld());
    // Gives a result that is still queued its chance to arrive; without this the checks below
    // would pass even if it were shown later.
    QCoreApplication::processEvents();
    EXPECT_EQ(FWindow.Status.size(), statusBefore);
    EXPECT_TRUE(FWindow.Prompts.empty());
    EXPECT_FALSE(FWindow.ActionEnabled) << "the window goes; nothing is enabled again";
    FRuns.Start(false);
    EXPECT_FALSE(FRuns.ThreadHeld()) << "no job starts during the shutdown";
}

TEST_F(StorageMaintenanceRunsTest, CancellingTheSynchronisationAlsoCancelsAMaintenanceJob)
{
    TSendReceiveRuns runs;
    // The two hooks are the link between the classes: one tells whether a maintenance job is held,
    // the other cancels its context.
    runs.StorageMaintenanceHeld = [this] { return FRuns.ThreadHeld(); };
    runs.CancelStorageMaintenance = [this] { FRuns.CancelContext(); };
    // Nothing held: nothing to cancel.
    EXPECT_FALSE(runs.CancelBackgroundSynchronization());
    FProbe.Hold = true;
    FRuns.Start(false);
    ASSERT_TRUE(WaitInside(FProbe));
    // No send-and-receive thread is held, so the answer stays false, but the job's context
    // is cancelled on the cancellation thread.
    EXPECT_FALSE(runs.CancelBackgroundSynchronization());
    // The cancellation comes from another thread, so the count is polled under the probe's lock
    // rather than read right after the call.
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("the job's context to be cancelled", [this] {
        std::lock_guard<std::mutex> lock(FProbe.Lock);
        return FProbe.Cancels == 1;
    }));
    // No Release is needed, since the cancellation itself lifts the hold.
    ASSERT_TRUE(WaitForEnd());
    // The cancellation thread calls into the fixture's runs object, so it is joined before the
    // test ends and that object is destroyed.
    runs.JoinAll();
}
