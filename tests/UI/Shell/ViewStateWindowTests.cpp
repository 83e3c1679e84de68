// The main window's frame events, view-state saving, view reset and storage maintenance
// on a local profile: a folder change names the folder and asks for its synchronisation,
// a link under the pointer borrows the status bar, layout changes save the preferences
// once after they stop (not during an edge resize, nor during the shutdown), the
// backstage's reset and "Speicher optimieren" (the real maintenance service), and a close
// during a full optimisation that ends in order.

#include "ShellStoreFixture.h"

#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Calendar/CalendarWindow.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/MainRibbon.h"
#include "velRibbon/Ribbon/Ribbon.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/StorageMaintenanceRuns.h"
#include "UI/Shell/ViewPreferences.h"
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/UiLocalization.h"
#include "velRibbon/Backstage/Backstage.h"
#include "velRibbon/Backstage/BackstageAction.h"
#include "velRibbon/Window/StatusBar.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <thread>
#include "QtTestWait.h"

using namespace Velmora;
using namespace Velmora::UI;
using namespace Velmora::UI::ShellTesting;
using namespace std::chrono_literals;

namespace {

// A send-and-receive context that does nothing, counting the runs that opened one.
class TCountingViewStateSendContext : public ISendReceiveContext {
public:
    // Counts at construction, so a run shows even though the calls below do nothing. The counter
    // belongs to the fixture and is atomic, so a run may open its context on another thread.
    explicit TCountingViewStateSendContext(std::atomic<int>& ARuns) { ++ARuns; }
    Application::TOutboxResult SendPending(const Application::TMailProgressCallback&) override { return {}; }
    void SetProgress(const Application::TMailProgressCallback&) override {}
    // No accounts and no settings: a run reaches neither a server nor the profile's mail through
    // this context.
    std::vector<Domain::TMailAccount> GetAccounts() override { return {}; }
    bool TryGetSettings(const Core::TEntityId&, Domain::TMailAccountSettings&) override { return false; }
    TAccountPhaseResult SynchronizeExchange(const Core::TEntityId&, bool, const Core::TEntityId&, bool, Core::TVelmoraSyncPhase,
        const std::function<void()>&) override
    {
        return {};
    }
    TAccountPhaseResult SynchronizeGraph(const Core::TEntityId&, const Core::TEntityId&, bool, Core::TVelmoraSyncPhase) override
    {
        return {};
    }
    int32_t SynchronizeImap(const Core::TEntityId&, const Core::TEntityId&, bool, Core::TVelmoraSyncPhase) override { return 0; }
    TAccountPhaseResult SynchronizeDav(const Core::TEntityId&) override { return {}; }
    void CancelBackgroundWork() override {}
};

// A full optimisation that runs until its context is cancelled.
struct TEndlessOptimisation {
    // Guards the flags and the counter below, which the test and the job's thread both touch.
    std::mutex Lock;
    std::condition_variable Changed;
    bool Started = false;
    bool Cancelled = false;
    // Counts the calls and not just the fact, so a test can tell a single cancel from one repeated
    // at every tick.
    int Cancels = 0;
};

class TEndlessOptimisationContext : public IStorageMaintenanceContext {
public:
    explicit TEndlessOptimisationContext(TEndlessOptimisation& AJob)
        : FJob(AJob)
    {
    }
    // Reports its start, then blocks until cancelled, and leaves by an exception as an interrupted
    // job would, without a result.
    Application::TStorageMaintenanceResult Execute(Application::TStorageMaintenanceMode) override
    {
        std::unique_lock<std::mutex> lock(FJob.Lock);
        FJob.Started = true;
        FJob.Changed.notify_all();
        // The wait releases the lock, so CancelBackgroundWork can take it. The predicate is tested
        // before the first sleep, so a cancel that came earlier is not lost.
        FJob.Changed.wait(lock, [this] { return FJob.Cancelled; });
        throw std::runtime_error("interrupted");
    }
    // Comes from another thread than Execute, which is asleep at that time; the flag is set under
    // the lock and the notification wakes it.
    void CancelBackgroundWork() override
    {
        std::lock_guard<std::mutex> lock(FJob.Lock);
        FJob.Cancelled = true;
        ++FJob.Cancels;
        FJob.Changed.notify_all();
    }

private:
    // Borrowed from the test, so the job must outlive the context and the thread that runs it.
    TEndlessOptimisation& FJob;
};

// Runs the real main window on the store fixture's profile, with the outer effects replaced:
// prompts go to a log, a forced exit to a number, the shutdown's clock to a member, and
// send-and-receive to the counting context.
class ViewStateWindow : public TShellStoreTest {
protected:
    // Builds and shows the window and returns once the mail list has applied its first result. The
    // window is offline unless asked otherwise. The assertion inside leaves this helper only, not
    // the test that called it.
    void Start(bool AOnline = false)
    {
        FForm = std::make_unique<TVelmoraMainForm>();
        // Records the code, so that a forced exit becomes a value to check and does not end the
        // test program.
        FForm->FForceExit = [this](int ACode) { FForcedExit = ACode; };
        // The shutdown reads its time here, so its time limits pass only when a test moves FNow
        // and not because a machine is slow.
        FForm->FShutdownNow = [this] { return FNow; };
        FForm->FSendReceiveContextFactory = [this] { return std::make_unique<TCountingViewStateSendContext>(FSendRuns); };
        FForm->FormCreate();
        // With the first synchronisation and its timer off, the runs counted later come from what
        // the test itself does.
        FForm->FInitialSyncPending = false;
        FForm->SyncTimer->stop();
        // Title and text go into one log line with the kind in front, so a test can compare the
        // whole prompt. The answer is no until a test sets FConfirmAnswer.
        FForm->FPrompts->ConfirmHook = [this](const std::string& ATitle, const std::string& AText) {
            FPromptLog.push_back("confirm: " + ATitle + " — " + AText);
            return FConfirmAnswer;
        };
        FForm->FPrompts->InfoHook = [this](const std::string& ATitle, const std::string& AText) {
            FPromptLog.push_back("info: " + ATitle + " — " + AText);
        };
        FForm->FPrompts->ErrorHook = [this](const std::string& ATitle, const std::string& AText) {
            FPromptLog.push_back("error: " + ATitle + " — " + AText);
        };
        FForm->show();
        FForm->FWorkOffline = !AOnline;
        // Waits for the first list result, so that late work of the start does not mix with the
        // events a test raises.
        ASSERT_TRUE(ProcessUntil([&] { return FForm->MailFrame()->AppliedListResults() >= 1; }));
        // Whatever the start scheduled is written and done with.
        FForm->ViewPreferenceSaveTimer->stop();
    }
    void TearDown() override
    {
        if (FForm) {
            // Marks the staged shutdown as done, so the window can be destroyed directly. It goes
            // before the localization and before the base fixture, whose profile it uses.
            FForm->FShutdownReadyToClose = true;
            FForm.reset();
        }
        FinalizeLocalization();
        TShellStoreTest::TearDown();
    }
    // Asks the window for the path, so it can be called only after Start.
    std::string PreferenceFile() const { return FForm->FViewPreferences->FConfigFileName; }

    std::unique_ptr<TVelmoraMainForm> FForm;
    std::atomic<int> FSendRuns { 0 };
    std::vector<std::string> FPromptLog;
    bool FConfirmAnswer = false;
    // Stays -1 as long as no forced exit was asked for.
    int FForcedExit = -1;
    // The starting value has no meaning of its own; tests add to it, and differences are what
    // count.
    std::chrono::steady_clock::time_point FNow { 50s };
};

}

TEST_F(ViewStateWindow, AFolderChangeNamesTheFolderAndSynchronisesItAtOnceAQueuedChangeAsksToo)
{
    Start();
    TVelmoraFrame& frame = *FForm->MailFrame();
    // A known text in the bar shows that the event replaced it and that the name was not already
    // standing there.
    FForm->StatusBar()->SetLeftText(QStringLiteral("vorher"));
    frame.SelectFolder(GAccount, Folder(GAccount, Domain::mfkSent));
    // The tree reports the user's choice of a folder; offline, nothing overwrites its name.
    frame.OnFolderChanged();
    EXPECT_EQ(FForm->StatusText().toStdString(), frame.CurrentFolderDisplayName());
    // Without this, two empty strings would satisfy the comparison above.
    EXPECT_FALSE(frame.CurrentFolderDisplayName().empty());
    EXPECT_TRUE(FForm->ViewPreferenceSaveTimer->isActive()) << "the folder is kept for the next start";
    // Online the folder is synchronised at once.
    FForm->FWorkOffline = false;
    // Read before the event, so that the run the event starts cannot already be in the number.
    const int before = FSendRuns.load();
    frame.OnFolderChanged();
    // The run is under way as soon as the handler returns; no timer lies between the folder change
    // and its start.
    EXPECT_TRUE(FForm->FSendReceiveRuns->Busy());
    ASSERT_TRUE(ProcessUntil([&] { return FSendRuns.load() > before; }));
    // The first run has to end before the next event, so that the later increase belongs to the
    // queued operation and not to the folder change.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FSendReceiveRuns->Busy(); }));
    const int afterFolder = FSendRuns.load();
    frame.OnMailOperationQueued();
    ASSERT_TRUE(ProcessUntil([&] { return FSendRuns.load() > afterFolder; }));
}

TEST_F(ViewStateWindow, LeavingALinkRestoresTheTextFromBeforeTheLinkEvenAfterACommandsStatus)
{
    Start();
    TVelmoraFrame& frame = *FForm->MailFrame();
    // The text that has to come back at the end: it is kept when the first link arrives and not
    // when a later one does.
    FForm->StatusBar()->SetLeftText(QStringLiteral("Bereit"));
    frame.OnStatusText(QStringLiteral("https://example.org/a"));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("https://example.org/a"));
    // A second link does not forget the text from before the first.
    frame.OnStatusText(QStringLiteral("  https://example.org/b "));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("  https://example.org/b "));
    // A command writes to the bar while the pointer is still on the link. This text is not kept:
    // leaving the link brings back "Bereit".
    FForm->StatusBar()->SetLeftText(QStringLiteral("Befehl ausgeführt."));
    // Blanks alone count as no link, just as an empty string does further down.
    frame.OnStatusText(QStringLiteral("   "));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Bereit"));
    EXPECT_FALSE(FForm->FPreviewLinkStatusActive);
    // Leaving again without a link changes nothing.
    FForm->StatusBar()->SetLeftText(QStringLiteral("Anderes"));
    frame.OnStatusText(QString());
    // The link state was already over, so the second leaving must not put "Bereit" back a second
    // time over the newer text.
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Anderes"));
}

TEST_F(ViewStateWindow, LayoutChangesSaveThePreferencesOnceAfterTheyStopAndNeverDuringAnEdgeResize)
{
    Start();
    TVelmoraFrame& frame = *FForm->MailFrame();
    // With the file gone, its existence is the proof that a save took place.
    std::filesystem::remove(PreferenceFile());
    // A splitter drag: many layout events, each restarting the 250 ms.
    for (int i = 0; i < 20; ++i) {
        frame.OnLayoutChanged();
        // Lets the event loop run between the layout events, so that a save which did not wait
        // would get its chance to write.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(FForm->ViewPreferenceSaveTimer->isActive());
    EXPECT_FALSE(std::filesystem::exists(PreferenceFile())) << "nothing is written while the drag goes on";
    // The window's edge is being dragged: the timer's tick writes nothing and keeps waiting.
    bool resizing = true;
    // Stands in for the question whether the window's edge is being dragged; the local variable is
    // the answer and changes in the course of the test.
    FForm->FFormEdgeResizing = [&resizing] { return resizing; };
    // The tick is called by hand, so the test need not wait. During a resize it arms the timer
    // again, and so the save is put off and not dropped.
    FForm->ViewPreferenceSaveTimerTimer();
    EXPECT_TRUE(FForm->ViewPreferenceSaveTimer->isActive());
    EXPECT_FALSE(std::filesystem::exists(PreferenceFile()));
    resizing = false;
    // This time the timer fires by itself and finds the resize over, so the file appears without
    // another layout event.
    ASSERT_TRUE(ProcessUntil([&] { return std::filesystem::exists(PreferenceFile()); }));
    EXPECT_FALSE(FForm->ViewPreferenceSaveTimer->isActive()) << "one write, and no second one pending";

    // Loading, and the shutdown, ask for nothing.
    FForm->FLoadingViewPreferences = true;
    frame.OnLayoutChanged();
    FForm->ScheduleViewPreferenceSave();
    EXPECT_FALSE(FForm->ViewPreferenceSaveTimer->isActive());
    FForm->FLoadingViewPreferences = false;
    FForm->FShuttingDown = true;
    FForm->ScheduleViewPreferenceSave();
    EXPECT_FALSE(FForm->ViewPreferenceSaveTimer->isActive());
    // Taken back, so that the fixture's TearDown meets a window that is not in the middle of a
    // shutdown.
    FForm->FShuttingDown = false;
}

TEST_F(ViewStateWindow, APimSidebarWidthBecomesTheSharedFolderPaneWidth)
{
    Start();
    auto* contacts = dynamic_cast<TVelContactsFrame*>(FForm->ModuleFrame(vmmContacts));
    ASSERT_NE(contacts, nullptr);
    contacts->RestoreSidebarWidth(311);
    // Read back and not assumed to be 311, because the frame may fit the width to its own limits;
    // the checks below use what it really has.
    const float width = contacts->SidebarWidth();
    ASSERT_GT(width, 0.0f);
    contacts->OnLayoutChanged(contacts);
    EXPECT_FLOAT_EQ(FForm->FCanonicalSidebarWidth, width);
    // The window keeps the width as a float, the preferences as a whole number, so the stored
    // value is the rounded one.
    EXPECT_EQ(FForm->FViewPreferences->FFolderPaneWidth, static_cast<int32_t>(std::lround(width)));
    EXPECT_TRUE(FForm->ViewPreferenceSaveTimer->isActive());
    // Another sender changes nothing.
    FForm->FCanonicalSidebarWidth = 200;
    // The sender decides: the handler takes the width only from the frame that reports itself, so
    // the 200 set before stays.
    contacts->OnLayoutChanged(FForm.get());
    EXPECT_FLOAT_EQ(FForm->FCanonicalSidebarWidth, 200.0f);
}

TEST_F(ViewStateWindow, ResetAsksFirstThenRestoresTheDefaultsSavesAndSaysSo)
{
    Start();
    ASSERT_NE(FForm->BackstageOptionsResetButton, nullptr);
    // The captions follow the language (the environment's here); the headings stand as designed.
    EXPECT_FALSE(FForm->BackstageOptionsSection->Caption().isEmpty());
    EXPECT_EQ(FForm->BackstageOptionsResetButton->Heading(), QStringLiteral("Einstellungen auf Standard zurücksetzen"));
    EXPECT_EQ(FForm->BackstageStorageOptimizeButton->Heading(), QStringLiteral("Lokalen Speicher prüfen und optimieren"));
    EXPECT_EQ(FForm->BackstageOptionsResetButton->Glyph(), QStringLiteral("arrow_reset_thin"));
    EXPECT_EQ(FForm->BackstageStorageOptimizeButton->Glyph(), QStringLiteral("database_checkmark"));
    // Three values away from their defaults, two in the window and one in the preferences, so that
    // a reset has something to change in both places.
    FForm->FMessageViewMode = mvmPreview;
    FForm->FMessagePreviewLines = 1;
    FForm->FViewPreferences->FSortDescending = false;
    FForm->StatusBar()->SetLeftText(QStringLiteral("vorher"));
    std::filesystem::remove(PreferenceFile());
    // First the answer is no: the question appears, and the mode, the status text and the missing
    // file must all stay as they were.
    FConfirmAnswer = false;
    FForm->BackstageOptionsResetButton->OnClick(FForm->BackstageOptionsResetButton);
    ASSERT_EQ(FPromptLog.size(), 1u);
    EXPECT_EQ(FPromptLog[0],
        "confirm: Einstellungen zurücksetzen? — Die Mailansicht und die Anordnung von Ordnern, Mailliste und Vorschau werden "
        "auf die Standardwerte zurückgesetzt.");
    EXPECT_EQ(FForm->FMessageViewMode, mvmPreview);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("vorher"));
    EXPECT_FALSE(std::filesystem::exists(PreferenceFile()));

    FConfirmAnswer = true;
    // The check is on the difference, since toasts from earlier may still be on the stack.
    const int toasts = FForm->NotificationStack()->ActiveCount();
    FForm->BackstageOptionsResetButton->OnClick(FForm->BackstageOptionsResetButton);
    EXPECT_EQ(FForm->FMessageViewMode, mvmCompact);
    EXPECT_EQ(FForm->FMessagePreviewLines, 3);
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Ansicht und Anordnung wurden auf die Standardwerte zurückgesetzt."));
    ASSERT_TRUE(std::filesystem::exists(PreferenceFile()));
    // The constructor takes the folder, not the file. A second object reads from disk, so the
    // check covers what was saved and not just the window's own copy.
    TVelmoraViewPreferences stored(std::filesystem::path(PreferenceFile()).parent_path().string());
    stored.Load();
    EXPECT_TRUE(stored.FSortDescending);
    EXPECT_EQ(stored.FMessageViewMode, mvmCompact);
    ASSERT_EQ(FForm->NotificationStack()->ActiveCount(), toasts + 1);
    EXPECT_EQ(FForm->NotificationStack()->Items().back().Text, LocalizedText("notification.saved", "Optionen wurden gespeichert."));
    EXPECT_EQ(FForm->NotificationStack()->Items().back().Kind, mnkSaved);
}

TEST_F(ViewStateWindow, TheNewMailToastCountsItsMessagesAndTheQueuedOneArrivesOnTheMainThread)
{
    Start();
    TMailNotificationStack* stack = FForm->NotificationStack();
    stack->Clear();
    // Zero and negative counts are no new mail and must not leave an empty toast.
    FForm->ShowNewMailNotification(0);
    FForm->ShowNewMailNotification(-3);
    EXPECT_EQ(stack->ActiveCount(), 0);
    // One message has its own text key; larger counts go through the format with the number.
    FForm->ShowNewMailNotification(1);
    ASSERT_EQ(stack->ActiveCount(), 1);
    EXPECT_EQ(stack->Items().front().Text, LocalizedText("notification.newMail.one", "Eine neue E-Mail ist eingegangen."));
    EXPECT_EQ(stack->Items().front().Kind, mnkNewMail);
    stack->Clear();

    // Queued from another thread: nothing until the main thread runs its posted calls.
    std::thread worker([this] { FForm->QueueNewMailNotification(3); FForm->QueueNewMailNotification(0); });
    // Joining proves that both calls have returned. The stack is still empty because the main
    // thread has not run its event queue since.
    worker.join();
    EXPECT_EQ(stack->ActiveCount(), 0);
    // Delivers the posted calls at once, so the test needs no waiting time.
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(stack->ActiveCount(), 1);
    EXPECT_EQ(stack->Items().front().Text,
        LocalizedFormat("notification.newMail.many", "%d neue E-Mails sind eingegangen.", { 3 }));
    EXPECT_NE(stack->Items().front().Text.find('3'), std::string::npos);
    stack->Clear();

    // A window that is closing shows no toast any more.
    FForm->QueueNewMailNotification(2);
    // The flag is set after queueing and before delivery, so the check has to happen when the
    // posted call runs. A check at queueing time would let this toast through.
    FForm->FShuttingDown = true;
    QCoreApplication::sendPostedEvents();
    FForm->FShuttingDown = false;
    EXPECT_EQ(stack->ActiveCount(), 0);
}

TEST_F(ViewStateWindow, SpeicherOptimierenRunsTheStoresMaintenanceAndReportsIt)
{
    Start();
    velRibbon::TVelRibbonBackstageAction* action = FForm->BackstageStorageOptimizeButton;
    action->OnClick(action);
    // The action is disabled before the click returns, so a second click cannot start another run
    // beside this one.
    EXPECT_FALSE(action->isEnabled());
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Lokaler Speicher wird geprüft und optimiert …"));
    // ThreadHeld stays true until the window has let go of the finished thread, so the report and
    // the enabled button can be checked right after it.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->FStorageMaintenanceRuns->ThreadHeld(); }));
    EXPECT_TRUE(action->isEnabled());
    ASSERT_EQ(FPromptLog.size(), 1u) << FForm->StatusText().toStdString();
    // Only the beginning is fixed; the figures after it depend on the profile's databases.
    EXPECT_EQ(FPromptLog[0].rfind("info: Speicher optimiert — ", 0), 0u) << FPromptLog[0];
    EXPECT_NE(FForm->StatusText().indexOf(QStringLiteral(" Datenbank(en) optimiert, ")), -1) << FForm->StatusText().toStdString();
    EXPECT_TRUE(FForm->StatusText().endsWith(QStringLiteral(" MB freigegeben.")));
}

TEST_F(ViewStateWindow, ACloseDuringAFullOptimisationEndsInOrderWithoutTheForcedExit)
{
    TEndlessOptimisation job;
    FForm = nullptr;
    {
        // The window made by hand here: the job's context is the test's.
        Start();
    }
    // Replaced after Start and before the click, since the click is what asks for a context.
    FForm->FStorageMaintenanceRuns->ContextFactory = [&job](const std::string&) {
        return std::make_unique<TEndlessOptimisationContext>(job);
    };
    FForm->BackstageStorageOptimizeButtonClick();
    {
        std::unique_lock<std::mutex> lock(job.Lock);
        // Closing makes sense only once the job is inside Execute; without this wait the close
        // could overtake the start of the thread. The wait gives the lock back while it sleeps.
        ASSERT_TRUE(job.Changed.wait_for(lock, Velmora::TestWait::WaitDeadline(), [&job] { return job.Started; }));
    }
    const std::string trace = std::getenv("VELMORA_STARTUP_TRACE_FILE");
    // Closing only begins the shutdown. The window stays alive while the ticks below lead it
    // through its stages.
    FForm->close();
    ASSERT_TRUE(FForm->FShuttingDown);
    // Ends with a finished shutdown or a forced exit, and after 80 ticks of 100 ms, that is 8
    // seconds of the test's clock, in any case.
    for (int tick = 0; tick < 80 && !FForm->FShutdownReadyToClose && FForcedExit == -1; ++tick) {
        // Real time for the event loop, so that results posted by the worker thread can arrive;
        // the shutdown's clock moves separately in the next step.
        QTest::qWait(5);
        FNow += 100ms;
        FForm->ShutdownTimerTimer();
        // The job ends between two ticks once it is cancelled: the shutdown's clock goes on
        // only after its thread has, however long the machine takes.
        ASSERT_TRUE(Velmora::TestWait::QtWaitFor("the cancelled optimisation's thread to end", [&] {
            std::lock_guard<std::mutex> lock(job.Lock);
            // Nothing to wait for while the stage has not cancelled the job yet; after the cancel,
            // the loop holds until the thread has ended. The lock guards Cancels, which the cancel
            // call changes.
            return job.Cancels == 0 || !FForm->FStorageMaintenanceRuns->ThreadRunning();
        }));
    }
    EXPECT_EQ(FForcedExit, -1);
    EXPECT_TRUE(FForm->FShutdownReadyToClose);
    EXPECT_FALSE(FForm->FStorageMaintenanceRuns->ThreadHeld()) << "the stage freed the finished job";
    {
        std::lock_guard<std::mutex> lock(job.Lock);
        EXPECT_EQ(job.Cancels, 1) << "cancelled once, not at every tick";
    }
    // The job ended with an exception, but because the close asked for it; it must not be reported
    // as a failure, neither in the bar nor by a prompt.
    EXPECT_NE(FForm->StatusText(), QStringLiteral("Speicheroptimierung fehlgeschlagen: interrupted"));
    EXPECT_TRUE(FPromptLog.empty());
    // Destroyed here and not in TearDown: the last trace step is written by the destruction and is
    // looked for right below, and the window goes before the local job.
    FForm.reset();
    const std::vector<std::string> steps = TraceSteps(trace);
    EXPECT_NE(std::find(steps.begin(), steps.end(), "FORM_DESTROY_COMPLETE"), steps.end());
    // Reaching the end is not enough, as a stage could also have been given up after its time
    // limit; such a step would stand in the trace.
    for (const std::string& step : steps)
        EXPECT_EQ(step.rfind("SHUTDOWN_TIMEOUT_", 0), std::string::npos) << step;
}

TEST_F(ViewStateWindow, TheStatusBarScaleShowsTheStoredPercentAndTheSliderScalesTheContent)
{
    Start();
    ASSERT_NE(FForm->DisplayScaleTrackBar, nullptr);
    EXPECT_EQ(FForm->DisplayScaleDecreaseButton->toolTip(), QStringLiteral("Anzeige verkleinern"));
    EXPECT_EQ(FForm->DisplayScaleIncreaseButton->toolTip(), QStringLiteral("Anzeige vergrößern"));
    EXPECT_EQ(FForm->DisplayScaleTrackBar->minimum(), 50);
    EXPECT_EQ(FForm->DisplayScaleTrackBar->maximum(), 150);
    // The start may have scheduled a scale layout of its own; it has to be over before the count
    // is taken as a base.
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->DisplayScaleTimer->isActive(); }));
    const int layouts = FForm->FDisplayScaleLayoutCount;
    // A drag from 100 to 120, then a pause.
    for (int value = FForm->DisplayScaleTrackBar->value() + 1; value <= 120; ++value)
        FForm->DisplayScaleTrackBar->setValue(value);
    // Label and status follow the slider at once, while the costly layout waits for the pause: the
    // count is still the old one here.
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Anzeigegröße 120 %"));
    EXPECT_EQ(FForm->DisplayScaleLabel->text(), QStringLiteral("120 %"));
    EXPECT_EQ(FForm->FDisplayScaleLayoutCount, layouts);
    ASSERT_TRUE(ProcessUntil([&] { return FForm->FDisplayScaleLayoutCount > layouts; }));
    ASSERT_TRUE(ProcessUntil([&] { return !FForm->DisplayScaleTimer->isActive(); }));
    // Twenty slider steps lead to a single layout. The wait for the timer comes first, so that a
    // second one still pending would be noticed.
    EXPECT_EQ(FForm->FDisplayScaleLayoutCount, layouts + 1);
    EXPECT_NEAR(FForm->FDisplayScaleFactor, 1.2, 0.01);
    EXPECT_EQ(FForm->FViewPreferences->FDisplayScalePercent, 120);
    // "+" at 148 ends at 150.
    FForm->DisplayScaleTrackBar->setValue(148);
    // The buttons go in steps of 5, so 148 would become 153; the slider's maximum holds it at 150.
    FForm->DisplayScaleIncreaseButton->click();
    EXPECT_EQ(FForm->DisplayScaleTrackBar->value(), 150);
    // The keyboard moves the slider.
    FForm->DisplayScaleTrackBar->setFocus();
    QTest::keyClick(FForm->DisplayScaleTrackBar, Qt::Key_Left);
    EXPECT_EQ(FForm->DisplayScaleTrackBar->value(), 149);
    // ... through the same road as a drag: label, status, stored percent.
    EXPECT_EQ(FForm->DisplayScaleLabel->text(), QStringLiteral("149 %"));
    EXPECT_EQ(FForm->StatusText(), QStringLiteral("Anzeigegröße 149 %"));
    EXPECT_EQ(FForm->FViewPreferences->FDisplayScalePercent, 149);
    // From 149 the first key press reaches 150, and the second has nowhere left to go.
    QTest::keyClick(FForm->DisplayScaleTrackBar, Qt::Key_Right);
    QTest::keyClick(FForm->DisplayScaleTrackBar, Qt::Key_Right);
    EXPECT_EQ(FForm->DisplayScaleTrackBar->value(), 150) << "not past the end";
    QTest::keyClick(FForm->DisplayScaleTrackBar, Qt::Key_PageDown);
    EXPECT_EQ(FForm->DisplayScaleTrackBar->value(), 145) << "a page is the buttons' step";
    EXPECT_EQ(FForm->FViewPreferences->FDisplayScalePercent, 145);
}

TEST_F(ViewStateWindow, ACalendarDraggedOffTheBoardOpensItsOwnWindowAndComesBackWhenItCloses)
{
    Domain::TMailCalendar calendar;
    calendar.Id = Core::NewEntityId();
    calendar.AccountId = GAccount;
    calendar.DisplayName = "Abgelöst";
    // Stored before the window starts, so the calendar is there when the board first loads.
    FContext->FCalendarRepository->SaveCalendar(calendar);
    Start();
    auto* board = dynamic_cast<TVelCalendarFrame*>(FForm->ModuleFrame(vmmCalendar));
    ASSERT_NE(board, nullptr);
    FForm->ActivateModule(vmmCalendar);
    Domain::TMailCalendar shown;
    // The board loads in the background, and a calendar it does not know yet could not be dragged
    // off it.
    ASSERT_TRUE(ProcessUntil([&] { return board->TryGetCalendar(calendar.Id, shown); }));
    board->OnCalendarDetach(board, calendar.Id, QPointF(300, 200));
    // The window opens in a step queued after the drag.
    ASSERT_TRUE(ProcessUntil([&] { return FForm->FCalendarWindows.size() == 1u; }));
    // A QPointer turns null when the window is deleted, which is how the test sees below that
    // closing also destroys it; a plain pointer would dangle.
    QPointer<TVelCalendarWindow> window = FForm->FCalendarWindows[0];
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->CalendarId(), calendar.Id);
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(" — Abgelöst")));
    EXPECT_TRUE(window->CalendarSnapshotReady());
    // The visible ids are one joined string, so the search for the id stands for a membership
    // test.
    EXPECT_EQ(board->VisibleCalendarIds().find(calendar.Id), std::string::npos) << "the board no longer shows it";
    window->close();
    ASSERT_TRUE(ProcessUntil([&] { return window.isNull(); }));
    EXPECT_NE(board->VisibleCalendarIds().find(calendar.Id), std::string::npos) << "the board shows it again";
}

// Pictures for a person to look at (VELMORA_SCREENSHOT_DIR names the folder): the status
// bar's display scale at 120 % and the backstage's options, in German and English.
TEST_F(ViewStateWindow, ScreenshotsOfTheDisplayScaleAndTheBackstageOptions)
{
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    for (const char* language : { "de", "en" }) {
        {
            // Written before the window exists, because it reads language and scale when it
            // starts.
            TVelmoraViewPreferences preferences(GFolder + "/root");
            preferences.Load();
            preferences.FLanguageTag = language;
            preferences.FDisplayScalePercent = 120;
            preferences.Save();
        }
        Start();
        FForm->resize(1400, 800);
        // The picture has to wait for the scaled layout, or it would show the window before the
        // 120 % are applied.
        ASSERT_TRUE(ProcessUntil([&] { return !FForm->DisplayScaleTimer->isActive(); }));
        FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/statusbar-displayscale-") + QString::fromLatin1(language)
            + QStringLiteral(".png"));
        FForm->MainRibbon()->Ribbon()->ToggleBackstage();
        // The options are the backstage's last entry.
        auto* backstage = static_cast<velRibbon::TVelRibbonBackstage*>(FForm->MainRibbon()->Ribbon()->Backstage());
        backstage->SetActiveIndex(backstage->EntryCount() - 1);
        ProcessUntil([&] { return FForm->BackstageOptionsSection->isVisible(); });
        FForm->grab().save(QString::fromUtf8(folder) + QStringLiteral("/backstage-options-") + QString::fromLatin1(language)
            + QStringLiteral(".png"));
        // One window per language: this one goes before the next pass stores the other language
        // and starts again.
        FForm->FShutdownReadyToClose = true;
        FForm.reset();
    }
}

// A move raises no resize: the 250 ms tracker notices it and asks for the deferred save;
// a tick without a change asks for nothing, nor does one during an edge drag.
TEST_F(ViewStateWindow, TheWorkspaceTrackerStoresAMoveWithoutAResize)
{
    Start();
    EXPECT_TRUE(FForm->WorkspaceStateTimer->isActive());
    EXPECT_EQ(FForm->WorkspaceStateTimer->interval(), 250);
    // The test ticks by hand.
    FForm->WorkspaceStateTimer->stop();
    // This tick takes in whatever the start left different. Stopping the save timer afterwards
    // gives the second tick a clean state in which nothing has changed.
    FForm->WorkspaceStateTimerTimer();
    FForm->ViewPreferenceSaveTimer->stop();
    FForm->WorkspaceStateTimerTimer();
    EXPECT_FALSE(FForm->ViewPreferenceSaveTimer->isActive()) << "nothing changed";
    const int left = FForm->FViewPreferences->FMainWindowLeft;
    FForm->move(FForm->pos() + QPoint(37, 11));
    // The window system may apply a move later, so the test waits until the window itself reports
    // another left edge.
    ASSERT_TRUE(ProcessUntil([&] { return FForm->pos().x() != left || FForm->geometry().x() != left; }));
    bool dragging = true;
    FForm->FFormEdgeResizing = [&dragging] { return dragging; };
    FForm->WorkspaceStateTimerTimer();
    EXPECT_FALSE(FForm->ViewPreferenceSaveTimer->isActive()) << "held during an edge drag";
    dragging = false;
    // The move seen during the drag was held back and not forgotten: the first tick after it
    // stores the new left edge and asks for the save.
    FForm->WorkspaceStateTimerTimer();
    EXPECT_NE(FForm->FViewPreferences->FMainWindowLeft, left);
    EXPECT_TRUE(FForm->ViewPreferenceSaveTimer->isActive());
}
