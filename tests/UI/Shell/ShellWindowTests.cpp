// The start-up splash, the shutdown window and the main window's creation, first show
// and shutdown, in this process. The main window runs on a real encrypted profile in a
// temporary data root (keys in a private gnome-keyring); the shutdown's clock and its
// forced end are replaced, so limits of seconds are crossed without waiting.

#include "ProgramRun.h"
#include "QtTestWait.h"

#include "../../Infrastructure/Net/TestPeers.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "Application/Accounts/AccountService.h"
#include "Application/Contracts.h"
#include "Core/Digest.h"
#include "Core/Ids.h"
#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "UI/Compose/ComposeForm.h"
#include "UI/Compose/ComposeSession.h"
#include "UI/Dialogs/AddressBookDialog.h"
#include "UI/Dialogs/SignatureDialog.h"
#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Calendar/CalendarFrame.h"
#include "UI/Contacts/ContactsFrame.h"
#include "UI/Modules/ModuleWorkspace.h"
#include "UI/Shell/MailMutationWorker.h"
#include "UI/Shell/MailSubmissionWorker.h"
#include "UI/Mail/MailFrame.h"
#include "UI/Shell/MainForm.h"
#include "UI/Shell/LegalDialog.h"
#include "UI/Shell/UpdateDialogs.h"
#include "Application/Legal/LegalDocuments.h"
#include "UI/Shell/MainFormFolderCommands.h"
#include "Infrastructure/Http/SupportTickets.h"
#include "UI/Help/FeedbackDialog.h"
#include "UI/Views/PlainTexts.h"
#include <QtGui/QHelpEvent>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>
#include <chrono>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include "UI/Help/HelpChatWindow.h"
#include "UI/Help/HelpDialog.h"
#include "UI/Help/HelpProvider.h"
#include "UI/Shell/MainCommandMap.h"
#include "UI/Shell/MainRibbon.h"
#include "UI/Shell/SendReceiveRuns.h"
#include "UI/Shell/ModuleSwitcher.h"
#include "velDockManager/Manager.h"
#include "UI/Dialogs/ViewSettingsDialog.h"
#include "UI/Shell/SharedDialogs.h"
#include "UI/Shell/ShellText.h"
#include "UI/Shell/ShutdownDeadline.h"
#include "UI/Shell/ShutdownDialog.h"
#include "UI/Shell/StartupForm.h"
#include "velReport/Printing/Print.h"
#include "UI/Views/UiLocalization.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtGui/QCloseEvent>
#include <QtGui/QImage>
#include <QtGui/QScreen>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include "UI/Views/MailNotificationStack.h"
#include "UI/Views/FolderTree.h"
#include <QtGui/QFocusEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>
#include "QtTestWait.h"

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// A clock the test moves; every pause of the splash's wait moves it by the pause.
struct TFakeClock {
    TClock::time_point Now = TClock::time_point(100s);
    int Pauses = 0;
    void Install()
    {
        SetStartupFormClock([this] { return Now; },
            [this](std::chrono::milliseconds ADuration) {
                Now += ADuration;
                ++Pauses;
            });
    }
    ~TFakeClock()
    {
        SetStartupFormClock([] { return TClock::now(); }, [](std::chrono::milliseconds) {});
    }
};

}

TEST(StartupSplash, StepsClampAndTheSplashStaysAtLeastItsMinimumTime)
{
    EnsureApplication();
    TFakeClock clock;
    clock.Install();
    SetStartupProgress(QStringLiteral("vorher"), QStringLiteral("nichts"), 0.5f); // no splash: nothing
    ASSERT_EQ(StartupForm(), nullptr);

    ShowStartupForm();
    TVelmoraStartupForm* form = StartupForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Progress(), 0.08f);
    // In the language of the catalogue, whichever an earlier test of this process left.
    EXPECT_EQ(form->Status(), ShellText("startup.ui.status", "Oberfläche wird vorbereitet"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Velmora"));
    EXPECT_EQ(form->size(), QSize(640, 360));
    ShowStartupForm(); // a second call changes nothing
    EXPECT_EQ(StartupForm(), form);

    SetStartupProgress(QStringLiteral("A"), QStringLiteral("B"), 1.3f);
    EXPECT_EQ(form->Progress(), 1.0f);
    int fullWidth = form->ProgressFillWidth();
    EXPECT_EQ(fullWidth, 640 - 252 - 72);
    SetStartupProgress(QStringLiteral("A"), QStringLiteral("B"), -0.2f);
    EXPECT_EQ(form->ProgressFillWidth(), 0);
    SetStartupProgress(QStringLiteral("Postfächer"), QStringLiteral("Detail"), 0.5f);
    EXPECT_EQ(form->Status(), QString::fromUtf8("Postfächer"));

    // The pixels: the brand band, the track, and the filled half of it.
    QImage image = form->grab().toImage();
    EXPECT_EQ(image.pixelColor(10, 10), QColor(0x2B, 0x57, 0x9A));
    EXPECT_EQ(image.pixelColor(400, 10), QColor(0xF5, 0xF9, 0xFD));
    EXPECT_EQ(image.pixelColor(400, 0), QColor(0xBD, 0xD2, 0xE6));
    EXPECT_EQ(image.pixelColor(252 + 36 + 20, 272), QColor(0x00, 0xA7, 0xE1));
    EXPECT_EQ(image.pixelColor(640 - 36 - 20, 272), QColor(0xDD, 0xE8, 0xF2));

    // The first show came 300 ms after the splash appeared: it stays until 1400 ms.
    clock.Now += 300ms;
    CloseStartupForm();
    EXPECT_EQ(StartupForm(), nullptr);
    EXPECT_EQ(clock.Pauses, 110);
    SetStartupProgress(QStringLiteral("danach"), QStringLiteral("nichts"), 0.9f);
    EXPECT_EQ(StartupForm(), nullptr);
    CloseStartupForm(); // none: nothing
}

// A profile's first start greets as a first start, every later one welcomes the user back.
TEST(StartupSplash, TheFirstStartGreetsAsAFirstStart)
{
    EnsureApplication();
    TFakeClock clock;
    clock.Install();
    for (const bool first : { true, false }) {
        SCOPED_TRACE(first);
        ShowStartupForm(first);
        ASSERT_NE(StartupForm(), nullptr);
        EXPECT_EQ(StartupForm()->Welcome(), first ? ShellText("startup.welcome.first", "Willkommen bei Velmora")
                                                  : ShellText("startup.welcome", "Willkommen zurück"));
        clock.Now += 2s;
        CloseStartupForm();
    }
    EXPECT_NE(ShellText("startup.welcome.first", "Willkommen bei Velmora"), ShellText("startup.welcome", "Willkommen zurück"));
}

TEST(StartupSplash, LateCloseDoesNotWait)
{
    EnsureApplication();
    TFakeClock clock;
    clock.Install();
    ShowStartupForm();
    clock.Now += 2s;
    CloseStartupForm();
    EXPECT_EQ(clock.Pauses, 0);
}

TEST(ShutdownWindow, StagesRepaintOnlyOnChangeAndCloseIsRefusedWhileBusy)
{
    EnsureApplication();
    UseGermanCatalogue();
    TVelShutdownDialog dialog;
    // In the language of the catalogue, whichever an earlier test of this process left.
    EXPECT_EQ(dialog.windowTitle(), QString::fromStdString(LocalizedDesignText("Velmora wird beendet")));
    EXPECT_TRUE(dialog.isHidden());
    dialog.BeginShutdown();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.SpinnerRunning());
    EXPECT_EQ(dialog.Status(), QString::fromUtf8("Velmora wird beendet …"));
    int repaints = dialog.RepaintRequests();
    dialog.SetStep(QStringLiteral("Warteschlange"), QStringLiteral("Aufträge werden beendet."));
    dialog.SetStep(QStringLiteral("Warteschlange"), QStringLiteral("Aufträge werden beendet."));
    EXPECT_EQ(dialog.RepaintRequests(), repaints + 1);
    EXPECT_EQ(dialog.Status(), QStringLiteral("Warteschlange"));

    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    dialog.CompleteShutdown();
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_FALSE(dialog.SpinnerRunning());
    EXPECT_TRUE(dialog.AllowClose());
    dialog.show();
    EXPECT_TRUE(dialog.close());
}

// What the README says of them: all thirty are built. The makers
// are registered as the program registers them (a test run earlier may have done so already).
TEST(SharedDialogs, TheBuiltOnesAndThePlaceholders)
{
    EnsureApplication();
    DestroyApplicationDialogs();
    RegisterViewSettingsDialog();
    CreateApplicationDialogs();
    std::vector<std::string> built;
    int placeholders = 0;
    for (const TSharedDialogInfo& row : SharedDialogTable()) {
        QDialog* dialog = SharedDialog(row.ClassName);
        ASSERT_NE(dialog, nullptr) << row.ClassName;
        if (dynamic_cast<TVelPendingDialog*>(dialog))
            ++placeholders;
        else
            built.emplace_back(row.ClassName);
    }
    EXPECT_EQ(built, (std::vector<std::string> { "TVelShutdownDialog", "TVelUpdateDialog", "TVelWhatsNewDialog", "TVelmoraLegalDialog",
        "TVelMessageForm", "TVelLinkSafetyDialog", "TVelComposeForm", "TVelImagePropertiesDialog", "TVelLinkPropertiesDialog",
        "TVelAddressBookDialog", "TVelDistributionListDialog", "TVelContactDialog", "TVelRecurrenceDialog",
        "TVelAppointmentDialog", "TVelMeetingProposalDialog", "TVelTaskDialog", "TVelNoteDialog", "TVelAccountDialog",
        "TVelOAuthDialog", "TVelDelegateDialog", "TVelPromptDialog", "TVelRemoteImageSettingsDialog", "TVelSearchFolderDialog",
        "TVelAutomationDialog", "TVelAutomaticReplyDialog", "TVelSignatureDialog", "TVelWritingTemplateDialog", "TVelFolderDialog",
        "TVelReminderDialog", "TVelViewSettingsDialog" }));
    EXPECT_EQ(placeholders, 0);
    DestroyApplicationDialogs();
}

// The start runs waiting events between two dialogs: the pass comes after each dialog
// but the last, and runs a posted call only while the splash is up.
TEST(SharedDialogs, TheStartRunsWaitingEventsBetweenTwoDialogs)
{
    EnsureApplication();
    TFakeClock clock;
    clock.Install();
    DestroyApplicationDialogs();
    RegisterViewSettingsDialog();
    const auto countMade = [] {
        int made = 0;
        for (const TSharedDialogInfo& row : SharedDialogTable())
            made += SharedDialog(row.ClassName) != nullptr ? 1 : 0;
        return made;
    };
    std::vector<int> madeAtEachPass;
    CreateApplicationDialogs([&] { madeAtEachPass.push_back(countMade()); });
    std::vector<int> expected;
    for (int made = 1; made < static_cast<int>(SharedDialogTable().size()); ++made)
        expected.push_back(made);
    EXPECT_EQ(madeAtEachPass, expected);
    DestroyApplicationDialogs();

    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    ProcessStartupEvents(); // no splash: the call waits for the event loop
    EXPECT_FALSE(ran);
    ShowStartupForm(); // (which runs it as it paints its first step)
    EXPECT_TRUE(ran);
    bool ranToo = false;
    QMetaObject::invokeMethod(qApp, [&] { ranToo = true; }, Qt::QueuedConnection);
    ProcessStartupEvents();
    EXPECT_TRUE(ranToo);
    CloseStartupForm();
}

TEST(SharedDialogs, TableOrderGroupsAndStandIns)
{
    EnsureApplication();
    auto table = SharedDialogTable();
    ASSERT_EQ(table.size(), 30u);
    EXPECT_EQ(table[0].ClassName, "TVelShutdownDialog");
    EXPECT_EQ(table[29].ClassName, "TVelViewSettingsDialog");
    int groupEnds = 0;
    for (size_t i = 0; i < table.size(); ++i)
        if (i + 1 == table.size() || table[i + 1].Group != table[i].Group)
            ++groupEnds;
    EXPECT_EQ(groupEnds, 5);
    CreateApplicationDialogs();
    EXPECT_NE(SharedDialogAs<TVelShutdownDialog>("TVelShutdownDialog"), nullptr);
    QDialog* legal = SharedDialog("TVelmoraLegalDialog");
    ASSERT_NE(legal, nullptr);
    EXPECT_NE(dynamic_cast<TVelmoraLegalDialog*>(legal), nullptr);
    EXPECT_EQ(legal->objectName(), QStringLiteral("TVelmoraLegalDialog"));
    EXPECT_EQ(legal->parent(), nullptr);
    QDialog* update = SharedDialog("TVelUpdateDialog");
    ASSERT_NE(update, nullptr);
    EXPECT_NE(dynamic_cast<TVelUpdateDialog*>(update), nullptr);
    EXPECT_EQ(update->objectName(), QStringLiteral("TVelUpdateDialog"));
    EXPECT_EQ(update->windowTitle(), QStringLiteral("Velmora-Update"));
    EXPECT_EQ(update->parent(), nullptr);
    // A destroyed dialog is no longer handed out.
    delete SharedDialog("TVelNoteDialog");
    EXPECT_EQ(SharedDialog("TVelNoteDialog"), nullptr);
    DestroyApplicationDialogs();
    EXPECT_EQ(SharedDialog("TVelShutdownDialog"), nullptr);
}

TEST(ShutdownStageClock, ALimitThatPassesForcesANonZeroExit)
{
    TShutdownStageClock clock;
    TClock::time_point start(10s);
    clock.Start(start);
    std::string wait, timeout;
    EXPECT_EQ(clock.CheckStage("MAIL_SUBMISSION", 30s, start, wait, timeout), ssvWait);
    EXPECT_EQ(wait, "SHUTDOWN_WAIT_MAIL_SUBMISSION");
    EXPECT_EQ(clock.CheckStage("mail_submission", 30s, start + 29s, wait, timeout), ssvWait);
    EXPECT_EQ(wait, ""); // the same stage is traced once
    EXPECT_FALSE(clock.FloorPassed(start + 599ms));
    EXPECT_TRUE(clock.FloorPassed(start + 600ms));
    EXPECT_EQ(clock.CheckStage("MAIL_SUBMISSION", 30s, start + 30s, wait, timeout), ssvForceExit);
    EXPECT_EQ(timeout, "SHUTDOWN_TIMEOUT_MAIL_SUBMISSION_30000_MS");
    // A forced end is a failure for whoever started the program.
    EXPECT_NE(ShutdownTimeoutExitCode, 0);
}

namespace {

class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        EnsureApplication();
        GFolder = MakeTempFolder("mainform");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GFolder + "/bus");
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        fs::remove_all(GFolder);
    }
    void SetUp() override
    {
        static int run = 0;
        FRoot = GFolder + "/root" + std::to_string(++run);
        Set("VELMORA_DATA_DIR", FRoot);
        Set("VELMORA_STARTUP_TRACE_FILE", FRoot + "-trace.log");
        Set("XDG_RUNTIME_DIR", GFolder + "/bus/run");
        for (const char* name : { "VELMORA_STARTUP_SMOKE", "VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "VELMORA_DIALOG_SMOKE",
                 "VELMORA_EDITOR_SMOKE", "VELMORA_MESSAGE_OPEN_SMOKE", "VELMORA_RIBBON_SMOKE_DIR",
                 "VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", "VELMORA_REPLY_SMOKE_MESSAGE_ID", "VELMORA_STARTUP_READY_FILE" })
            Set(name, std::nullopt);
    }
    void TearDown() override
    {
        for (auto& [name, value] : FSaved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }
    void Set(const std::string& AName, const std::optional<std::string>& AValue)
    {
        if (FSaved.find(AName) == FSaved.end()) {
            const char* old = std::getenv(AName.c_str());
            FSaved[AName] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (AValue)
            ::setenv(AName.c_str(), AValue->c_str(), 1);
        else
            ::unsetenv(AName.c_str());
    }

    // A local account with its folders, a message the last run left preparing and one
    // that failed to send.
    Core::TEntityId SeedProfile()
    {
        Infrastructure::TVelmoraContext context(
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
        Domain::TMailAccount account;
        account.Id = SeedLocalAccount(context);
        Domain::TMailFolder outbox;
        EXPECT_TRUE(context.FMailRepository->TryGetFolderByKind(account.Id, Domain::mfkOutbox, outbox));
        Core::TEntityId preparing;
        for (Domain::TMailSendState state : { Domain::mssPreparing, Domain::mssFailed }) {
            Domain::TMailMessage message;
            message.Id = Core::NewEntityId();
            message.AccountId = account.Id;
            message.FolderId = outbox.Id;
            message.ConversationId = Core::NewEntityId();
            message.Subject = "Ausgang";
            message.SendState = state;
            message.ReceivedUtc = Core::TDateTime::Now();
            context.FMailRepository->SaveMessage(message);
            if (state == Domain::mssPreparing)
                preparing = message.Id;
        }
        return preparing;
    }

    std::vector<std::string> Trace() const { return TraceSteps(FRoot + "-trace.log"); }

    static inline std::string GFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    std::string FRoot;
    std::map<std::string, std::optional<std::string>> FSaved;
};

bool ShellTraceContains(const std::vector<std::string>& ASteps, const std::string& AStep)
{
    return std::find(ASteps.begin(), ASteps.end(), AStep) != ASteps.end();
}

// Runs the event loop until the outbox question of the start has come back.
// Waits up to 20 s of the clock: processEvents returns at once when nothing is queued, so
// a count of calls could end long before a loaded machine's worker answered.
bool WaitForOutboxCheck(TVelmoraMainForm& AForm)
{
    return Velmora::TestWait::ProcessEventsUntil("the outbox check", [&AForm] { return !AForm.FOutboxCheckJob; });
}

}

TEST_F(MainWindow, CreationRecoversInterruptedSubmissionsAndAnEarlyCloseIsReplayed)
{
    Core::TEntityId preparing = SeedProfile();
    CreateApplicationDialogs();
    {
        TVelmoraMainForm form;
        TClock::time_point now(50s);
        int forcedExit = -1;
        form.FShutdownNow = [&now] { return now; };
        form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
        form.FormCreate();
        // The start arms the initial sync at once. Its timer is a real 1.5 s one, which a
        // busy machine may reach before the outbox question below has come back; it is held
        // while the test waits for that answer.
        EXPECT_TRUE(form.FInitialSyncPending);
        EXPECT_EQ(form.SyncTimer->interval(), 1500);
        EXPECT_TRUE(form.SyncTimer->isActive());
        form.SyncTimer->stop();

        EXPECT_EQ(form.FRecoveredSubmissions, 1);
        EXPECT_TRUE(form.FContext->FMailRepository->GetMessagesBySendState(Domain::mssPreparing).empty());
        auto failed = form.FContext->FMailRepository->GetMessagesBySendState(Domain::mssPreparationFailed);
        ASSERT_EQ(failed.size(), 1u);
        EXPECT_EQ(failed[0].Id, preparing);
        EXPECT_FALSE(failed[0].LastError.empty());
        // A failed send waits for the next online moment, once the worker has answered.
        ASSERT_TRUE(WaitForOutboxCheck(form));
        EXPECT_TRUE(form.FOutboxSendPending);
        EXPECT_TRUE(form.FSendReceiveRuns->FOutboxSendPending);
        EXPECT_TRUE(form.FInitialSyncPending);
        EXPECT_TRUE(form.FLoadingViewPreferences);
        EXPECT_EQ(form.FCanonicalSidebarWidth, 240.0f);
        EXPECT_FALSE(form.AccountSetupTimer->isActive());
        form.SyncTimer->start();

        // Closed while the start is still under way: refused and remembered.
        EXPECT_FALSE(form.close());
        EXPECT_TRUE(form.FCloseRequestedDuringStartup);
        EXPECT_FALSE(form.FShuttingDown);

        form.show();
        EXPECT_TRUE(form.FFormShowComplete);
        EXPECT_TRUE(form.FInitialized);
        EXPECT_FALSE(form.FLoadingViewPreferences);
        EXPECT_TRUE(form.FPostActivationStartupCompleted);
        EXPECT_FALSE(form.FPostActivationNeedsAccountSetup);
        EXPECT_TRUE(form.StorageMaintenanceTimer->isActive());
        EXPECT_TRUE(form.PimPreloadTimer->isActive());
        EXPECT_EQ(form.StatusText(), ShellText("outlook.sync.current", "Alle Ordner sind auf dem neuesten Stand."));
        // The what's-new check recorded this version.
        TVelmoraViewPreferences stored(FRoot);
        stored.Load();
        EXPECT_EQ(stored.FLastWhatsNewVersion, TVelmoraMainForm::ApplicationVersion());

        // The replay is queued behind the show and runs the ordinary shutdown.
        EXPECT_FALSE(form.FShuttingDown);
        QCoreApplication::processEvents();
        ASSERT_TRUE(form.FShuttingDown);
        auto* dialog = SharedDialogAs<TVelShutdownDialog>("TVelShutdownDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(form.SyncTimer->isActive());

        now += 300ms;
        form.ShutdownTimerTimer();
        EXPECT_FALSE(form.FShutdownReadyToClose); // never sooner than 0.6 s after the close
        now += 300ms;
        // The clock stands still at 0.6 s while the workers of the start (list and PIM
        // loads on a busy machine) finish; then the window closes at once.
        // Ticks (the clock standing still) until the shutdown is ready, however long the workers take.
        Velmora::TestWait::ProcessEventsUntil("the shutdown to be ready", [&form] {
            form.ShutdownTimerTimer();
            return form.FShutdownReadyToClose;
        });
        EXPECT_TRUE(form.FShutdownReadyToClose);
        EXPECT_TRUE(form.isHidden());
        EXPECT_TRUE(dialog->isHidden());
        EXPECT_EQ(forcedExit, -1);
    }
    std::vector<std::string> steps = Trace();
    EXPECT_TRUE(ShellTraceContains(steps, "SHUTDOWN_WORKERS_READY_600_MS"));
    EXPECT_TRUE(ShellTraceContains(steps, "FORM_DESTROY_COMPLETE"));
    // The destruction's marks in their order: the queue workers, then the mail frame.
    std::vector<std::string> destruction;
    for (const std::string& step : steps)
        if (step.rfind("FORM_DESTROY_", 0) == 0)
            destruction.push_back(step);
    EXPECT_EQ(destruction, (std::vector<std::string> { "FORM_DESTROY_BEGIN", "FORM_DESTROY_MODULE_WORK_READY", "FORM_DESTROY_SYNC_READY",
                               "FORM_DESTROY_MUTATIONS_READY", "FORM_DESTROY_MAIL_FRAME_BEGIN", "FORM_DESTROY_MAIL_FRAME_READY",
                               "FORM_DESTROY_COMPLETE" }));
    DestroyApplicationDialogs();
}

TEST_F(MainWindow, ShutdownThatOutlastsItsLimitEndsTheProcessAsAFailure)
{
    SeedProfile();
    TVelmoraMainForm form;
    TClock::time_point now(50s);
    int forcedExit = -1;
    form.FShutdownNow = [&now] { return now; };
    form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
    form.FNotificationsBusy = [] { return true; }; // a push worker that never ends
    form.FormCreate();
    form.show();
    form.close();
    ASSERT_TRUE(form.FShuttingDown);
    // The close signals the mail workers, which end on their own threads a moment later:
    // until they have, the first stage still busy is theirs, not the notifications' one
    // whose limit this test is about (seen with quick disk writes). The mail frame's list
    // and count workers come before the notifications as well.
    auto othersDone = [&form] {
        return (!form.FMailSubmissionWorker || form.FMailSubmissionWorker->IsStopped())
            && (!form.FMailMutationWorker || form.FMailMutationWorker->IsStopped())
            && !form.FModuleSwitcher->ModuleLoadRunning() && !form.FModuleSwitcher->PimPreloadRunning()
            && form.MailFrame()->ShutdownReady();
    };
    Velmora::TestWait::ProcessEventsUntil("the other workers to stop", othersDone);
    ASSERT_TRUE(othersDone());
    form.ShutdownTimerTimer();
    now += 4900ms;
    form.ShutdownTimerTimer();
    EXPECT_EQ(forcedExit, -1);
    now += 100ms;
    form.ShutdownTimerTimer();
    EXPECT_EQ(forcedExit, ShutdownTimeoutExitCode);
    EXPECT_FALSE(form.FShutdownReadyToClose);
    std::vector<std::string> steps = Trace();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "SHUTDOWN_WAIT_PROVIDER_NOTIFICATIONS"), 1);
    EXPECT_TRUE(ShellTraceContains(steps, "SHUTDOWN_TIMEOUT_PROVIDER_NOTIFICATIONS_5000_MS"));
    form.FNotificationsBusy = [] { return false; };
}

// New terms of use at the start: the dialog asks after the first show; accepting records
// it and the start goes on, declining says why and ends the program through the shutdown.
TEST_F(MainWindow, NewTermsOfUseAreAskedForAfterTheFirstShow)
{
    Infrastructure::Testing::TTempFolder program;
    const std::filesystem::path assets = std::filesystem::path(program.Path()) / "Assets/Rechtliches/Velmora";
    std::filesystem::create_directories(assets / "de");
    Infrastructure::Testing::WriteFile((assets / "version.json").string(),
        R"({"documents":{"lizenzbedingungen":{"version":"2026-01"},"agb":{"version":"2026-01"}}})");
    Infrastructure::Testing::WriteFile((assets / "de/lizenzbedingungen.md").string(), "# Lizenz\n\nText.\n");
    Infrastructure::Testing::WriteFile((assets / "de/agb.md").string(), "# AGB\n");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(program.Path());
    SeedProfile();
    CreateApplicationDialogs();
    for (const bool accept : {false, true}) {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        bool asked = false, told = false;
        // Answers the modal windows as they come: the terms, then the message of a refusal.
        QTimer answer;
        answer.setInterval(10);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* legal = dynamic_cast<TVelmoraLegalDialog*>(modal)) {
                asked = true;
                (accept ? legal->AcceptButton() : legal->DeclineButton())->click();
            } else if (auto* box = dynamic_cast<QMessageBox*>(modal)) {
                told = box->windowTitle() == ShellText("legal.requiredTitle", "Zustimmung erforderlich");
                box->accept();
            }
        });
        answer.start();
        form.FormCreate();
        form.SyncTimer->stop();
        form.show();
        EXPECT_FALSE(form.FPostActivationStartupCompleted) << "the terms come first";
        EXPECT_TRUE(Velmora::TestWait::QtWaitFor("asked && (accept ? form.FPostActivationStartupCompleted : form.FShuttingDown)", [&] { return asked && (accept ? form.FPostActivationStartupCompleted : form.FShuttingDown); }));
        EXPECT_EQ(told, !accept);
        EXPECT_EQ(form.FPostActivationStartupCompleted, accept);
        EXPECT_EQ(form.FShuttingDown, !accept);
        EXPECT_EQ(Application::IsLegalAcceptanceRequired(Application::CurrentLegalDocumentPlaces(FRoot)), !accept);
        answer.stop();
        form.FNotificationsBusy = [] { return false; };
    }
    std::filesystem::current_path(previous);
    DestroyApplicationDialogs();
}

// An accepted update: its verified setup starts when the workers have ended, before the
// window is destroyed; past a stage limit it starts just before the forced end; a setup
// that changed since its check does not start, and the user is told.
TEST_F(MainWindow, AnAcceptedUpdateStartsItsSetupAtTheEndOfTheShutdown)
{
    const std::string setupFile = FRoot + "-setup.run";
    std::filesystem::copy_file(std::string(VELMORA_BIN_DIR) + "/velupdatestub", setupFile, std::filesystem::copy_options::overwrite_existing);
    std::string bytes;
    {
        std::ifstream in(setupFile, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const Infrastructure::TVerifiedSetup setup {setupFile, static_cast<int64_t>(bytes.size()), Core::Sha256Hex(bytes)};
    const std::string record = FRoot + "-setup-record.txt";
    ::setenv("VELMORA_UPDATE_STUB_RECORD", record.c_str(), 1);
    const std::string program = std::string(std::getenv("HOME")) + "/.local/opt/Velmora/velmora";
    auto awaitRecord = [&record] {
        Velmora::TestWait::WaitUntil("the stand-in setup's record", [&record] { return std::filesystem::exists(record); });
        std::ifstream in(record);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::filesystem::remove(record);
        return text;
    };
    auto closeAndWaitForWorkers = [](TVelmoraMainForm& AForm) {
        AForm.close();
        auto othersDone = [&AForm] {
            return (!AForm.FMailSubmissionWorker || AForm.FMailSubmissionWorker->IsStopped())
                && (!AForm.FMailMutationWorker || AForm.FMailMutationWorker->IsStopped())
                && !AForm.FModuleSwitcher->ModuleLoadRunning() && !AForm.FModuleSwitcher->PimPreloadRunning()
                && AForm.MailFrame()->ShutdownReady();
        };
        Velmora::TestWait::ProcessEventsUntil("the other workers to stop", othersDone);
        return AForm.FShuttingDown && othersDone();
    };
    SeedProfile();
    {
        TVelmoraMainForm form;
        TClock::time_point now(50s);
        form.FShutdownNow = [&now] { return now; };
        form.FForceExit = [](int) {};
        form.FNotificationsBusy = [] { return false; };
        form.FormCreate();
        form.show();
        form.FPendingUpdate = setup;
        form.FApplicationFileName = program;
        ASSERT_TRUE(closeAndWaitForWorkers(form));
        now += 600ms;
        // Ticks (the clock standing still) until the shutdown is ready, however long the workers take.
        Velmora::TestWait::ProcessEventsUntil("the shutdown to be ready", [&form] {
            form.ShutdownTimerTimer();
            return form.FShutdownReadyToClose;
        });
        ASSERT_TRUE(form.FShutdownReadyToClose);
        EXPECT_TRUE(form.FPendingUpdate.IsEmpty());
        const std::string started = awaitRecord();
        EXPECT_EQ(started.rfind("ppid=" + std::to_string(::getpid()) + "\n" + setupFile + "\n--scope=user\n", 0), 0u) << started;
        EXPECT_NE(started.find("\n--pid=" + std::to_string(::getpid()) + "\n"), std::string::npos) << started;
    }
    std::vector<std::string> steps = Trace();
    auto ready = std::find_if(steps.begin(), steps.end(), [](const std::string& AStep) { return AStep.rfind("SHUTDOWN_WORKERS_READY_", 0) == 0; });
    EXPECT_LT(ready - steps.begin(), std::find(steps.begin(), steps.end(), "FORM_DESTROY_COMPLETE") - steps.begin());

    {
        // A push worker that never ends: the limit passes and the process ends at once, the
        // setup started just before.
        TVelmoraMainForm form;
        TClock::time_point now(50s);
        int forcedExit = -1;
        form.FShutdownNow = [&now] { return now; };
        form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
        form.FNotificationsBusy = [] { return true; };
        form.FormCreate();
        form.show();
        form.FPendingUpdate = setup;
        form.FApplicationFileName = program;
        ASSERT_TRUE(closeAndWaitForWorkers(form));
        form.ShutdownTimerTimer();
        now += 5s;
        form.ShutdownTimerTimer();
        EXPECT_EQ(forcedExit, ShutdownTimeoutExitCode);
        EXPECT_FALSE(awaitRecord().empty());
        steps = Trace();
        auto launched = std::find(steps.begin(), steps.end(), "SHUTDOWN_UPDATE_INSTALLER_LAUNCHED_BEFORE_FORCE_EXIT");
        ASSERT_NE(launched, steps.end());
        EXPECT_EQ(*std::next(launched), "SHUTDOWN_TIMEOUT_PROVIDER_NOTIFICATIONS_5000_MS");
        form.FNotificationsBusy = [] { return false; };
    }

    {
        // Changed after its check: nothing starts, the status and an error say why.
        std::ofstream(setupFile, std::ios::binary | std::ios::app) << "x";
        TVelmoraMainForm form;
        TClock::time_point now(50s);
        form.FShutdownNow = [&now] { return now; };
        form.FForceExit = [](int) {};
        form.FNotificationsBusy = [] { return false; };
        form.FormCreate();
        form.show();
        std::vector<std::string> errors;
        form.FPrompts->ErrorHook = [&errors](const std::string& ATitle, const std::string& AText) { errors.push_back(ATitle + ": " + AText); };
        form.FPendingUpdate = setup;
        form.FApplicationFileName = program;
        ASSERT_TRUE(closeAndWaitForWorkers(form));
        now += 600ms;
        // Ticks (the clock standing still) until the shutdown is ready, however long the workers take.
        Velmora::TestWait::ProcessEventsUntil("the shutdown to be ready", [&form] {
            form.ShutdownTimerTimer();
            return form.FShutdownReadyToClose;
        });
        EXPECT_EQ(form.StatusText(), ShellText("update.launchFailed", "Das Update-Setup konnte nicht gestartet werden."));
        EXPECT_EQ(errors, (std::vector<std::string> {ShellText("common.error", "Fehler").toStdString()
                              + ": Die heruntergeladene Dateigröße stimmt nicht mit dem Manifest überein."}));
        EXPECT_TRUE(form.FPendingUpdate.IsEmpty());
        EXPECT_FALSE(std::filesystem::exists(record));
    }
    ::unsetenv("VELMORA_UPDATE_STUB_RECORD");
}

// The stages are examined in their order, each traced once while it is waited for, each
// bounded from the close request: a list worker of the mail frame that never ends forces
// the exit at 5 s; a stage that first becomes busy after its limit forces it at once.
TEST_F(MainWindow, ShutdownStagesWaitInTheirOrderEachWithItsLimit)
{
    SeedProfile();
    TVelmoraMainForm form;
    TClock::time_point now(50s);
    int forcedExit = -1;
    form.FShutdownNow = [&now] { return now; };
    form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
    form.FNotificationsBusy = [] { return false; };
    form.FormCreate();
    form.show();
    form.close();
    ASSERT_TRUE(form.FShuttingDown);
    auto othersDone = [&form] {
        return (!form.FMailSubmissionWorker || form.FMailSubmissionWorker->IsStopped())
            && (!form.FMailMutationWorker || form.FMailMutationWorker->IsStopped())
            && !form.FModuleSwitcher->ModuleLoadRunning() && !form.FModuleSwitcher->PimPreloadRunning()
            && form.MailFrame()->ShutdownReady();
    };
    Velmora::TestWait::ProcessEventsUntil("the other workers to stop", othersDone);
    ASSERT_TRUE(othersDone());
    bool frameBusy = true, fileBusy = true, storageBusy = true, meetingBusy = false;
    form.FShutdownStageBusy["MAIL_FRAME"] = [&frameBusy] { return frameBusy; };
    form.FShutdownStageBusy["FILE_OPERATION"] = [&fileBusy] { return fileBusy; };
    form.FShutdownStageBusy["STORAGE_MAINTENANCE"] = [&storageBusy] { return storageBusy; };
    form.FShutdownStageBusy["MEETING_RESPONSE"] = [&meetingBusy] { return meetingBusy; };
    auto waits = [this] {
        std::vector<std::string> found;
        for (const std::string& step : Trace())
            if (step.rfind("SHUTDOWN_WAIT_", 0) == 0)
                found.push_back(step.substr(14));
        return found;
    };
    for (int i = 0; i < 10; ++i) {
        form.ShutdownTimerTimer();
        now += 100ms;
    }
    storageBusy = false;
    for (int i = 0; i < 10; ++i) {
        form.ShutdownTimerTimer();
        now += 100ms;
    }
    frameBusy = false;
    form.ShutdownTimerTimer();
    EXPECT_EQ(waits(), (std::vector<std::string> { "STORAGE_MAINTENANCE", "MAIL_FRAME", "FILE_OPERATION" }));
    EXPECT_EQ(forcedExit, -1);
    // A report's print job still on its thread is waited for before the file operation.
    velReport::VrPrintJobBegun();
    form.ShutdownTimerTimer();
    velReport::VrPrintJobEnded();
    EXPECT_EQ(waits().back(), "REPORT_PRINT");

    // At 6 s the file operation has ended and a meeting response begins to be waited for:
    // its limit has passed, so the first tick ends the process.
    now = TClock::time_point(56s);
    fileBusy = false;
    meetingBusy = true;
    form.ShutdownTimerTimer();
    EXPECT_EQ(forcedExit, ShutdownTimeoutExitCode);
    EXPECT_TRUE(ShellTraceContains(Trace(), "SHUTDOWN_TIMEOUT_MEETING_RESPONSE_6000_MS"));
    EXPECT_FALSE(form.FShutdownReadyToClose);
    form.FShutdownStageBusy.clear();
}

// A list worker of the mail frame that never ends: the forced exit at 5 s, not an open window.
TEST_F(MainWindow, AMailFrameWorkerThatNeverEndsForcesTheExitAfterFiveSeconds)
{
    SeedProfile();
    TVelmoraMainForm form;
    TClock::time_point now(50s);
    int forcedExit = -1;
    form.FShutdownNow = [&now] { return now; };
    form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
    form.FNotificationsBusy = [] { return false; };
    form.FShutdownStageBusy["MAIL_FRAME"] = [] { return true; };
    form.FormCreate();
    form.show();
    form.close();
    auto othersDone = [&form] {
        return (!form.FMailSubmissionWorker || form.FMailSubmissionWorker->IsStopped())
            && (!form.FMailMutationWorker || form.FMailMutationWorker->IsStopped())
            && !form.FModuleSwitcher->ModuleLoadRunning() && !form.FModuleSwitcher->PimPreloadRunning();
    };
    Velmora::TestWait::ProcessEventsUntil("the other workers to stop", othersDone);
    ASSERT_TRUE(othersDone());
    for (int i = 0; i < 50; ++i) {
        form.ShutdownTimerTimer();
        now += 100ms;
    }
    EXPECT_EQ(forcedExit, -1);
    form.ShutdownTimerTimer();
    EXPECT_EQ(forcedExit, ShutdownTimeoutExitCode);
    const std::vector<std::string> steps = Trace();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "SHUTDOWN_WAIT_MAIL_FRAME"), 1);
    EXPECT_TRUE(ShellTraceContains(steps, "SHUTDOWN_TIMEOUT_MAIL_FRAME_5000_MS"));
    EXPECT_FALSE(form.FShutdownReadyToClose);
    form.FShutdownStageBusy.clear();
}

TEST_F(MainWindow, TheStoredLanguageShowsInTheWindowsTexts)
{
    SeedProfile();
    const std::vector<std::tuple<std::string, QString, QString>> cases {
        { "en", QStringLiteral("All folders are up to date."), QStringLiteral("Message saved: Angebot") },
        { "de", QStringLiteral("Alle Ordner sind auf dem neuesten Stand."), QStringLiteral("Nachricht gespeichert: Angebot") },
    };
    for (const auto& [tag, status, saved] : cases) {
        TVelmoraViewPreferences preferences(FRoot);
        preferences.Load();
        preferences.FLanguageTag = tag;
        preferences.Save();
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.show();
        EXPECT_EQ(LocalizationCatalog().CurrentTag(), tag);
        EXPECT_EQ(form.StatusText(), status) << tag;
        // So does the line for a message the compose window stored.
        Domain::TMailMessage message;
        message.Subject = "Angebot";
        form.ComposeMessageStored(message);
        EXPECT_EQ(form.StatusText(), saved) << tag;
    }
}

TEST_F(MainWindow, RibbonSelfTestModeStartsWithoutSyncOrOutbox)
{
    SeedProfile();
    Set("VELMORA_RIBBON_SMOKE_DIR", FRoot + "/ribbon");
    TVelmoraMainForm form;
    form.FormCreate();
    EXPECT_FALSE(form.SyncTimer->isActive());
    EXPECT_FALSE(form.FInitialSyncPending);
    ASSERT_TRUE(WaitForOutboxCheck(form));
    EXPECT_FALSE(form.FOutboxSendPending);
}

TEST_F(MainWindow, TheWindowShowsWhileTheOutboxQuestionIsStillOpen)
{
    SeedProfile();
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    bool asked = false;
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        const auto question = [&](const std::string& AFile) {
            {
                std::unique_lock guard(lock);
                asked = true;
                changed.notify_all();
                changed.wait(guard, [&] { return released; });
            }
            Infrastructure::TVelmoraContext context(AFile, false, Infrastructure::vwpBackground, nullptr);
            return !context.FMailRepository->GetMessagesBySendState(Domain::mssFailed).empty();
        };
        form.FOutboxPendingQuestion = question;
        form.FormCreate();
        form.show();
        EXPECT_TRUE(form.FFormShowComplete);
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return asked; });
        }
        // Shown, and the question is still held on its worker.
        EXPECT_NE(form.FOutboxCheckJob, nullptr);
        EXPECT_FALSE(form.FOutboxSendPending);
        {
            std::lock_guard guard(lock);
            released = true;
        }
        changed.notify_all();
        ASSERT_TRUE(WaitForOutboxCheck(form));
        EXPECT_TRUE(form.FOutboxSendPending);
        EXPECT_TRUE(form.FSendReceiveRuns->FOutboxSendPending);
    }
    const std::vector<std::string> steps = Trace();
    const auto at = [&steps](const std::string& AStep) { return std::find(steps.begin(), steps.end(), AStep) - steps.begin(); };
    ASSERT_TRUE(ShellTraceContains(steps, "OUTBOX_CHECK_PENDING"));
    EXPECT_LT(at("OUTBOX_CHECK_BEGIN"), at("FORM_SHOW_COMPLETE"));
    EXPECT_LT(at("FORM_SHOW_COMPLETE"), at("OUTBOX_CHECK_PENDING"));
}

TEST_F(MainWindow, AnOutboxQuestionThatFailsCountsTheOutboxAsWaiting)
{
    SeedProfile();
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FOutboxPendingQuestion = [](const std::string&) -> bool { throw std::runtime_error("the store is gone"); };
    form.FormCreate();
    ASSERT_TRUE(WaitForOutboxCheck(form));
    EXPECT_TRUE(form.FOutboxSendPending);
    EXPECT_TRUE(form.FSendReceiveRuns->FOutboxSendPending);
}

TEST_F(MainWindow, AWindowClosedWhileTheOutboxQuestionRunsDropsTheAnswer)
{
    SeedProfile();
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;
    bool released = false;
    std::thread releaser;
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FOutboxPendingQuestion = [&](const std::string&) {
            std::unique_lock guard(lock);
            asked = true;
            changed.notify_all();
            changed.wait(guard, [&] { return released; });
            return true;
        };
        form.FormCreate();
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return asked; });
        }
        // The destructor waits for the worker, which the other thread lets go.
        releaser = std::thread([&] {
            std::lock_guard guard(lock);
            released = true;
            changed.notify_all();
        });
    }
    releaser.join();
    EXPECT_FALSE(ShellTraceContains(Trace(), "OUTBOX_CHECK_PENDING"));
}

}

namespace Velmora::UI::ShellTesting {

TEST_F(MainWindow, TheCalendarAndContactsModulesAreTheirFramesBoundToTheProfile)
{
    SeedProfile();
    TVelmoraMainForm form;
    form.FormCreate();
    form.show();
    auto* calendar = dynamic_cast<TVelCalendarFrame*>(form.ModuleFrame(vmmCalendar));
    ASSERT_NE(calendar, nullptr);
    EXPECT_EQ(calendar->objectName(), QStringLiteral("CalendarFrame"));
    // Its dock layout profile lives in "Layouts" beside the profile database.
    const std::filesystem::path layouts = std::filesystem::path(TVelmoraMainForm::ProfileDatabaseFile()).parent_path() / "Layouts";
    EXPECT_EQ(std::filesystem::path(calendar->Workspace().DockManager()->ProfileDirectory()), layouts);
    calendar->SaveDockLayout();
    EXPECT_TRUE(std::filesystem::exists(layouts / ".calendar-workspace-v3.json"));
    // The contacts module likewise, with the contact store of the context.
    auto* contacts = dynamic_cast<TVelContactsFrame*>(form.ModuleFrame(vmmContacts));
    ASSERT_NE(contacts, nullptr);
    contacts->Refresh();
    EXPECT_EQ(contacts->ItemCount(), static_cast<int>(form.FContext->FContactRepository->GetContacts("").size()));
    contacts->SaveDockLayout();
    EXPECT_TRUE(std::filesystem::exists(layouts / ".contacts-workspace-v1.json"));
}

// Much of what the windows show comes from outside (names, subjects, a server's texts), and
// Qt would take such a text for markup where it looks like a tag: every label of the main
// window, of each module and of every dialog shows plain text, a label given markup later
// too, and a widget's tool tip is shown as plain text.
TEST_F(MainWindow, EveryLabelAndToolTipOfTheProgramShowsPlainText)
{
    SeedProfile();
    ShowLabelsAndToolTipsAsPlainText(*qApp);
    TVelmoraMainForm form;
    form.FormCreate();
    form.show();
    for (TVelmoraModule module : {vmmMail, vmmCalendar, vmmContacts, vmmTasks, vmmNotes})
        form.ActivateModule(module);
    DestroyApplicationDialogs();
    RegisterViewSettingsDialog();
    CreateApplicationDialogs();
    std::vector<QWidget*> windows = {&form};
    for (const TSharedDialogInfo& row : SharedDialogTable())
        if (QDialog* dialog = SharedDialog(row.ClassName)) {
            dialog->show();
            windows.push_back(dialog);
        }
    QApplication::processEvents();
    size_t labels = 0;
    for (QWidget* window : windows)
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(window))
                continue;
            ++labels;
            EXPECT_EQ(label->textFormat(), Qt::PlainText)
                << window->metaObject()->className() << " " << label->objectName().toStdString() << " \""
                << label->text().toStdString() << "\"";
        }
    EXPECT_GT(labels, 100u);
    // A label polished already keeps the format for a text it is given later.
    QLabel* later = form.findChildren<QLabel*>().front();
    later->setText(QStringLiteral("<img src=\"/nonexistent.png\"><b>Bank</b>"));
    EXPECT_EQ(later->textFormat(), Qt::PlainText);
    // The tool tip: shown as the text stands.
    QWidget* tipped = form.findChildren<QLabel*>().back();
    tipped->setToolTip(QStringLiteral("<b>Bank</b><br>https://other.example/"));
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), tipped->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(tipped, &help);
    EXPECT_EQ(QToolTip::text(), Qt::convertFromPlainText(tipped->toolTip(), Qt::WhiteSpaceNoWrap));
    for (QWidget* window : windows)
        if (window != &form)
            window->hide();
    DestroyApplicationDialogs();
}

// F1 opens the help chat on the active module's topic, Shift+F1 and the ribbon's help
// button the help dialog on it; the chat window goes with the main window.
TEST_F(MainWindow, HelpOpensTheChatAndTheDialogOnTheActiveModulesTopic)
{
    SeedProfile();
    {
        TVelmoraMainForm form;
        form.FormCreate();
        form.show();
        ASSERT_TRUE(form.MainRibbon()->Presenter().IsAvailable("ProductHelpButtonClick"));
        form.ActivateModule(vmmCalendar);
        QTest::keyClick(&form, Qt::Key_F1);
        ASSERT_NE(HelpChatDialog(), nullptr);
        EXPECT_TRUE(HelpChatDialog()->isVisible());
        EXPECT_EQ(HelpChatDialog()->Presenter().ContextTopic(), "calendar");
        EXPECT_EQ(VelmoraHelpConversation().Turns().size(), 1u);
        HelpChatDialog()->close();
        // The help dialog is modal: it is read and closed from inside its own loop.
        std::vector<std::string> shown;
        auto readAndClose = [&] {
            QTimer::singleShot(0, [&] {
                if (TVelmoraHelpDialog* dialog = OpenHelpDialog()) {
                    shown.push_back(dialog->Presenter().ShownTopic());
                    dialog->reject();
                }
            });
        };
        form.ActivateModule(vmmNotes);
        readAndClose();
        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("ProductHelpButtonClick"));
        form.ActivateModule(vmmTasks);
        readAndClose();
        QTest::keyClick(&form, Qt::Key_F1, Qt::ShiftModifier);
        EXPECT_EQ(shown, (std::vector<std::string>{"notes", "tasks"}));
        EXPECT_EQ(OpenHelpDialog(), nullptr);
    }
    EXPECT_EQ(HelpChatDialog(), nullptr);
    EXPECT_FALSE(HelpConversationExists());
}

// With a support service configured, a synchronisation error of a run opens the feedback
// dialog as a prefilled bug report, and the three feedback buttons open it for their kinds.
TEST_F(MainWindow, ASyncErrorAndTheFeedbackButtonsOpenTheFeedbackDialog)
{
    SeedProfile();
    SetProgramSupportTicketClient(Infrastructure::CreateSupportTicketClient({ "https://support.example.test/tickets", 1000 }));
    struct TRestore {
        ~TRestore() { SetProgramSupportTicketClient(nullptr); }
    } restore;
    TVelmoraMainForm form;
    form.FormCreate();
    form.show();
    std::vector<std::string> captions;
    std::string title, description;
    auto readAndCancel = [&] {
        QTimer::singleShot(0, [&] {
            if (TVelmoraFeedbackDialog* dialog = OpenFeedbackDialog()) {
                captions.push_back(dialog->windowTitle().toStdString());
                title = dialog->TitleEdit()->text().toStdString();
                description = dialog->DescriptionMemo()->toPlainText().toStdString();
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
    };
    form.FSendReceiveRuns->ReportSyncErrors(2, "IMAP: Verbindung abgelehnt", false);
    readAndCancel();
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("captions.size() == 1", [&] { return captions.size() == 1; }));
    const auto caption = [](const char* AKey, const char* AGerman) { return "Velmora: " + LocalizedText(AKey, AGerman); };
    EXPECT_EQ(captions[0], caption("feedback.bug.title", "Fehler melden"));
    EXPECT_EQ(title, LocalizedText("sync.error.reportTitle", "Synchronisationsfehler in Velmora"));
    EXPECT_NE(description.find("IMAP: Verbindung abgelehnt"), std::string::npos) << description;
    for (const char* handler : {"BugFeedbackButtonClick", "FeedbackButtonClick", "WishFeedbackButtonClick"}) {
        readAndCancel();
        ASSERT_TRUE(form.MainRibbon()->Presenter().Run(handler)) << handler;
    }
    EXPECT_EQ(captions, (std::vector<std::string>{caption("feedback.bug.title", "Fehler melden"), caption("feedback.bug.title", "Fehler melden"),
                            caption("feedback.idea.title", "Idee senden"), caption("feedback.wish.title", "Wunsch senden")}));
    EXPECT_EQ(title, "");
}

namespace {

// A run whose outbox send waits until the run is cancelled (a server that does not answer).
class THangingSendContext final : public Velmora::UI::ISendReceiveContext {
public:
    THangingSendContext(std::atomic<int>& AStarted, std::atomic<bool>& ACancelled) : FStarted(AStarted), FCancelled(ACancelled) {}
    Velmora::Application::TOutboxResult SendPending(const Velmora::Application::TMailProgressCallback&) override
    {
        ++FStarted;
        std::unique_lock<std::mutex> lock(FLock);
        FWake.wait(lock, [this] { return FCancel; });
        return { 0, 1, "Abgebrochen", 0 };
    }
    void SetProgress(const Velmora::Application::TMailProgressCallback&) override {}
    std::vector<Velmora::Domain::TMailAccount> GetAccounts() override { return {}; }
    bool TryGetSettings(const Velmora::Core::TEntityId&, Velmora::Domain::TMailAccountSettings&) override { return false; }
    Velmora::UI::TAccountPhaseResult SynchronizeExchange(const Velmora::Core::TEntityId&, bool, const Velmora::Core::TEntityId&, bool,
        Velmora::Core::TVelmoraSyncPhase, const std::function<void()>&) override
    {
        return {};
    }
    Velmora::UI::TAccountPhaseResult SynchronizeGraph(
        const Velmora::Core::TEntityId&, const Velmora::Core::TEntityId&, bool, Velmora::Core::TVelmoraSyncPhase) override
    {
        return {};
    }
    int32_t SynchronizeImap(const Velmora::Core::TEntityId&, const Velmora::Core::TEntityId&, bool, Velmora::Core::TVelmoraSyncPhase) override
    {
        return 0;
    }
    Velmora::UI::TAccountPhaseResult SynchronizeDav(const Velmora::Core::TEntityId&) override { return {}; }
    void CancelBackgroundWork() override
    {
        std::lock_guard<std::mutex> lock(FLock);
        FCancel = true;
        FCancelled = true;
        FWake.notify_all();
    }

private:
    std::atomic<int>& FStarted;
    std::atomic<bool>& FCancelled;
    std::mutex FLock;
    std::condition_variable FWake;
    bool FCancel = false;
};

}

// A close while a send-all run is active: the run is cancelled once, its thread is freed
// by the shutdown once it ended, and the window closes without the forced exit.
TEST_F(MainWindow, ACloseDuringASendRunEndsWithoutTheForcedExit)
{
    SeedProfile();
    TVelmoraMainForm form;
    TClock::time_point now(50s);
    int forcedExit = -1;
    std::atomic<int> started { 0 };
    std::atomic<bool> cancelled { false };
    form.FShutdownNow = [&now] { return now; };
    form.FForceExit = [&forcedExit](int ACode) { forcedExit = ACode; };
    form.FSendReceiveContextFactory = [&started, &cancelled] { return std::make_unique<THangingSendContext>(started, cancelled); };
    form.FormCreate();
    form.show();
    ASSERT_TRUE(form.MainRibbon()->Presenter().Run("SendAllButtonClick"));
    ASSERT_TRUE(Velmora::TestWait::QtWaitFor("started.load() == 1", [&] { return started.load() == 1; }));
    EXPECT_TRUE(form.FMailOperationBusy);

    form.close();
    ASSERT_TRUE(form.FShuttingDown);
    for (int tick = 0; tick < 80 && !form.FShutdownReadyToClose && forcedExit == -1; ++tick) {
        // The worker threads end between two ticks of the shutdown: the shutdown's clock
        // goes on only after a cancellation sent has ended the run, however long the machine
        // takes.
        QTest::qWait(5);
        now += 100ms;
        form.ShutdownTimerTimer();
        ASSERT_TRUE(Velmora::TestWait::QtWaitFor("the cancelled send run to end", [&] {
            return !form.FSendReceiveRuns->CancellationRunning() && (!cancelled || !form.FSendReceiveRuns->RunThreadRunning());
        }));
    }
    EXPECT_EQ(forcedExit, -1);
    EXPECT_TRUE(form.FShutdownReadyToClose);
    EXPECT_FALSE(form.FSendReceiveRuns->RunThreadHeld());
    EXPECT_EQ(started.load(), 1);
}

// Showing the main window fits every window of the program onto the display: one larger
// than the work area shrinks onto it, centred.
extern int GWhatsNewShown;
extern std::string GWhatsNewVersion;

// The what's-new window comes once per version: at the first show of a profile with an
// account (the test program counts it instead of waiting), not again for the same version,
// and not at the very first run of a profile without an account.
TEST_F(MainWindow, WhatsNewComesOnceAfterTheVersionChanged)
{
    CreateApplicationDialogs();
    auto run = [this](bool ASeeded) {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        form.show();
        EXPECT_TRUE(Velmora::TestWait::QtWaitFor("form.FPostActivationStartupCompleted", [&] { return form.FPostActivationStartupCompleted; }));
        form.AccountSetupTimer->stop();
        EXPECT_EQ(form.FViewPreferences->FLastWhatsNewVersion, TVelmoraMainForm::ApplicationVersion());
        (void)ASeeded;
        form.FNotificationsBusy = [] { return false; };
        form.FShutdownReadyToClose = true;
    };
    const int before = GWhatsNewShown;
    run(false);
    EXPECT_EQ(GWhatsNewShown, before) << "a first run without an account";
    fs::remove_all(FRoot);
    SetUp();
    SeedProfile();
    DestroyApplicationDialogs();
    CreateApplicationDialogs();
    run(true);
    EXPECT_EQ(GWhatsNewShown, before + 1);
    EXPECT_EQ(GWhatsNewVersion, ShellText("whatsNew.version", "Version").toStdString() + " " + TVelmoraMainForm::ApplicationVersion());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SharedDialog("TVelWhatsNewDialog"), nullptr) << "shown once per process, then freed";
    DestroyApplicationDialogs();
    CreateApplicationDialogs();
    run(true);
    EXPECT_EQ(GWhatsNewShown, before + 1) << "the same version again";
    DestroyApplicationDialogs();
}

// The File view's options: each change is stored at once and acknowledged; typed sizes
// fall back and are clamped; an emptied family saves nothing; the language choice
// translates the window and names the language.
TEST_F(MainWindow, TheFileViewsOptionsAreStoredAsTheyChange)
{
    SeedProfile();
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    TVelmoraViewPreferences& stored = *form.FViewPreferences;
    auto leave = [](QComboBox* ACombo, const QString& AText) {
        ACombo->setEditText(AText);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(ACombo, &out);
    };
    auto reload = [this] {
        TVelmoraViewPreferences file(FRoot);
        file.Load();
        return file;
    };
    ASSERT_NE(form.BackstageOptionsReadingFontSizeCombo, nullptr);
    EXPECT_EQ(form.BackstageOptionsNotificationCombo->count(), 11);
    EXPECT_EQ(form.BackstageOptionsNotificationCombo->currentIndex(), stored.FNotificationDurationSeconds);
    EXPECT_EQ(form.BackstageOptionsFontSizeCombo->count(), 12 + (form.BackstageOptionsFontSizeCombo->findText("16") < 0 ? 1 : 0));

    leave(form.BackstageOptionsReadingFontSizeCombo, QStringLiteral("abc"));
    EXPECT_EQ(reload().FReadingFontSize, 12);
    EXPECT_EQ(form.StatusText(), ShellText("options.typographySaved", "Schriftvorgaben gespeichert."));
    leave(form.BackstageOptionsReadingFontSizeCombo, QStringLiteral("4"));
    EXPECT_EQ(reload().FReadingFontSize, 8);
    EXPECT_EQ(form.MailFrame()->FolderTree()->FontFamily(), stored.FFolderFontFamily);
    leave(form.BackstageOptionsFolderFontNameCombo, QStringLiteral("Georgia"));
    EXPECT_EQ(reload().FFolderFontFamily, "Georgia");
    EXPECT_EQ(form.MailFrame()->FolderTree()->FontFamily(), "Georgia");
    leave(form.BackstageOptionsFolderFontSizeCombo, QStringLiteral("18"));
    leave(form.BackstageOptionsMessageListFontNameCombo, QStringLiteral("   "));
    EXPECT_EQ(reload().FFolderFontSize, 18) << "the emptied family saved nothing, the size before it was saved";
    EXPECT_EQ(reload().FMessageListFontFamily, stored.FMessageListFontFamily);
    leave(form.BackstageOptionsMessageListFontNameCombo, QString::fromStdString(stored.FMessageListFontFamily));
    leave(form.BackstageOptionsFontSizeCombo, QStringLiteral("50"));
    EXPECT_EQ(reload().FComposeFontSize, 50);
    leave(form.BackstageOptionsFontSizeCombo, QStringLiteral("100"));
    EXPECT_EQ(reload().FComposeFontSize, 72);
    leave(form.BackstageOptionsFontNameCombo, QStringLiteral("Fira Sans"));
    EXPECT_EQ(reload().FComposeFontFamily, "Fira Sans");
    form.BackstageOptionsNotificationCombo->setCurrentIndex(7);
    EXPECT_EQ(reload().FNotificationDurationSeconds, 7);
    EXPECT_EQ(form.NotificationStack()->DefaultDurationSeconds(), 7);
    form.BackstageOptionsConfirmMailLinksCheck->setChecked(!stored.FConfirmMailLinks);
    EXPECT_EQ(reload().FConfirmMailLinks, form.BackstageOptionsConfirmMailLinksCheck->isChecked());

    // A family typed that the list lacks is appended and chosen when the page is filled again.
    form.FillComposeFontOptions();
    EXPECT_EQ(form.BackstageOptionsFontNameCombo->currentText(), QStringLiteral("Fira Sans"));
    EXPECT_EQ(form.BackstageOptionsFontNameCombo->count(), 9);

    QComboBox* language = form.BackstageOptionsLanguageCombo;
    const int english = language->findText(QStringLiteral("English (en)"));
    ASSERT_GT(english, 0);
    language->setCurrentIndex(english);
    EXPECT_EQ(LocalizationCatalog().CurrentTag(), "en");
    EXPECT_EQ(reload().FLanguageTag, "en");
    EXPECT_EQ(form.StatusText(), QStringLiteral("The language has been changed to English."));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("BackstageOptionsLanguageLabel"))->text(), QStringLiteral("Language"));
    EXPECT_EQ(language->currentIndex(), language->findText(QStringLiteral("English (en)")));
    language->setCurrentIndex(0);
    EXPECT_EQ(reload().FLanguageTag, "auto");
    // A tag typed over the automatic item and the box left.
    leave(language, QStringLiteral("de"));
    EXPECT_EQ(reload().FLanguageTag, "de");
    EXPECT_EQ(LocalizationCatalog().CurrentTag(), "de");
    language->setCurrentIndex(0);
    EXPECT_NE(form.StatusText().indexOf(QStringLiteral(" - ")), -1) << form.StatusText().toStdString();
    LocalizationCatalog().SetCurrentTag("de");
    form.FNotificationsBusy = [] { return false; };
    form.FShutdownReadyToClose = true;
}

// "Nach Updates suchen" asks the update service; no offer and a failed check are said; an
// accepted offer keeps the verified setup and closes the window, a declined one leaves it
// running. Without a service the button stays disabled.
TEST_F(MainWindow, TheManualUpdateCheckAndTheOfferItShows)
{
    SeedProfile();
    CreateApplicationDialogs();
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        EXPECT_FALSE(form.BackstageUpdateButton->isEnabled());
        form.FShutdownReadyToClose = true;
    }
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FNotificationsBusy = [] { return false; };
    int answer = 0; // 0 current, 1 failure, 2 offer
    form.FCheckForUpdate = [&answer](Infrastructure::TUpdateOffer& AOffer) {
        AOffer.UpdateAvailable = answer == 2;
        AOffer.LatestVersion = "1.1.0.0";
        return answer != 1;
    };
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    ASSERT_TRUE(form.BackstageUpdateButton->isEnabled());
    std::string info, error;
    form.FPrompts->InfoHook = [&info](const std::string&, const std::string& AText) { info = AText; };
    form.FPrompts->ErrorHook = [&error](const std::string&, const std::string& AText) { error = AText; };
    form.BackstageUpdateButton->click();
    EXPECT_EQ(info, ShellText("updateDialog.current", "Du verwendest bereits die aktuelle Velmora-Version.").toStdString());
    EXPECT_TRUE(form.BackstageUpdateButton->isEnabled());
    answer = 1;
    form.BackstageUpdateButton->click();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(form.StatusText(), ShellText("updateDialog.checkFailed", "Die Updateprüfung ist fehlgeschlagen."));

    auto* dialog = SharedDialogAs<TVelUpdateDialog>("TVelUpdateDialog");
    ASSERT_NE(dialog, nullptr);
    answer = 2;
    dialog->FOpenModal = [](QDialog*) { return static_cast<int>(QDialog::Rejected); };
    form.BackstageUpdateButton->click();
    EXPECT_EQ(form.StatusText(), ShellText("updateDialog.deferred", "Das Update kann später über das Konto-Menü installiert werden."));
    EXPECT_FALSE(form.FShuttingDown);
    EXPECT_FALSE(form.FUpdateDialogActive);

    dialog->FOpenModal = [](QDialog* ADialog) { return ADialog->exec(); };
    dialog->FDownload = [](const Infrastructure::TUpdateOffer&, Infrastructure::TVelmoraUpdateProgress,
                            Infrastructure::TVelmoraUpdateCancelled, Infrastructure::TVerifiedSetup& ASetup, std::string&) {
        ASetup = { "/tmp/velmora-setup.run", 1, "00" };
        return true;
    };
    QTimer::singleShot(0, dialog, [dialog] { dialog->InstallButton()->click(); });
    form.BackstageUpdateButton->click();
    EXPECT_EQ(form.FPendingUpdate.FileName, "/tmp/velmora-setup.run");
    EXPECT_TRUE(form.FShuttingDown) << "accepting closes the window, the setup starts at the end of the shutdown";
    form.FPendingUpdate = {};
    form.FShutdownReadyToClose = true;
    DestroyApplicationDialogs();
}

// Working offline is stored and comes back at the next start; push requests while online
// start one preferred-folder run per two minutes and none while offline; the diagnostics
// name the state; the licence notices that are missing are said; closing all items says so.
TEST_F(MainWindow, OfflineWorkPushRequestsDiagnosticsAndTheProductPage)
{
    SeedProfile();
    // The texts below are the German program's.
    PreferGermanProgram();
    int64_t clock = 1'000;
    int runs = 0;
    auto make = [&](TVelmoraMainForm& AForm) {
        AForm.FForceExit = [](int) {};
        AForm.FNotificationsBusy = [] { return false; };
        AForm.FSendReceiveAll = [&runs] { ++runs; };
        AForm.FProviderSyncClockMs = [&clock] { return clock; };
        AForm.FormCreate();
        AForm.SyncTimer->stop();
        AForm.show();
    };
    std::string info, infoTitle, error;
    {
        TVelmoraMainForm form;
        make(form);
        form.FPrompts->InfoHook = [&](const std::string& ATitle, const std::string& AText) {
            infoTitle = ATitle;
            info = AText;
        };
        form.FPrompts->ErrorHook = [&error](const std::string&, const std::string& AText) { error = AText; };
        ASSERT_FALSE(form.FWorkOffline);
        auto push = [&form] {
            std::thread worker([&form] { form.ProviderChangeDetected(); });
            worker.join();
            QCoreApplication::processEvents();
        };
        push();
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(form.FSendReceiveRuns->FPreferredFolderSyncOnly);
        clock += 30'000;
        push();
        EXPECT_EQ(runs, 1) << "within two minutes of the first";
        clock += 91'000;
        push();
        EXPECT_EQ(runs, 2);

        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("DiagnosticsButtonClick"));
        EXPECT_EQ(infoTitle, "Velmora-Diagnose");
        EXPECT_EQ(info.rfind("Konten: 1\r\nStatus: Verbunden\r\nDatenbank: " + TVelmoraMainForm::ProfileDatabaseFile() + "\r\n", 0), 0u)
            << info;

        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("WorkOfflineButtonClick"));
        EXPECT_TRUE(form.FWorkOffline);
        EXPECT_EQ(form.StatusText(), ShellText("outlook.offline.enabled", "Offlinebetrieb aktiviert."));
        clock += 200'000;
        push();
        EXPECT_EQ(runs, 2) << "no run while offline";
        form.DiagnosticsButtonClick();
        EXPECT_NE(info.find("\r\nStatus: Offline\r\n"), std::string::npos);

        form.FProgramFolder = FRoot + "-program";
        fs::create_directories(form.FProgramFolder);
        form.findChild<QPushButton*>(QStringLiteral("BackstageLicenseNoticesButton"))->click();
        EXPECT_EQ(error, "Die Datei wurde nicht gefunden: " + form.LicenseNoticesFile());
        std::string opened;
        form.FOpenFile = [&opened](const std::string& AFile) { opened = AFile; };
        form.findChild<QPushButton*>(QStringLiteral("BackstageLicenseNoticesButton"))->click();
        EXPECT_EQ(opened, form.FProgramFolder + "/Third-Party Notices.txt");
        EXPECT_EQ(form.BackstageCurrentVersionLabel->text(), QStringLiteral("Velmora ") + TVelmoraMainForm::ApplicationVersion());

        // The maker's pages: a button without an address is disabled; the others reach the
        // browser, and a refused address is shown as the error.
        const auto pageButton = [&form](const char* AName) { return form.findChild<QPushButton*>(QString::fromLatin1(AName)); };
        std::vector<std::string> links;
        form.FOpenLink = [&links](const std::string& AAddress) { links.push_back(AAddress); };
        form.SetMakerWebPages({ "https://velmora.example/datenschutz", "", "https://velmora.example/" });
        EXPECT_TRUE(pageButton("BackstagePrivacyButton")->isEnabled());
        EXPECT_FALSE(pageButton("BackstageImprintButton")->isEnabled());
        EXPECT_TRUE(pageButton("BackstageProductWebButton")->isEnabled());
        pageButton("BackstagePrivacyButton")->click();
        pageButton("BackstageProductWebButton")->click();
        EXPECT_EQ(links, (std::vector<std::string> { "https://velmora.example/datenschutz", "https://velmora.example/" }));
        form.FOpenLink = nullptr;
        form.SetMakerWebPages({ "", "ftp://velmora.example/impressum", "" });
        EXPECT_TRUE(pageButton("BackstageImprintButton")->isEnabled());
        EXPECT_FALSE(pageButton("BackstagePrivacyButton")->isEnabled());
        pageButton("BackstageImprintButton")->click();
        EXPECT_EQ(error, "Es werden nur HTTP-, HTTPS- und E-Mail-Links unterstützt.");

        ASSERT_TRUE(form.MainRibbon()->Presenter().Run("CloseAllItemsButtonClick"));
        EXPECT_EQ(form.StatusText(), ShellText("items.allClosed", "Alle geöffneten Elemente wurden geschlossen."));
        form.FShutdownReadyToClose = true;
    }
    {
        // The next start reads the offline state back; going online says so.
        TVelmoraMainForm form;
        make(form);
        EXPECT_TRUE(form.FWorkOffline);
        form.WorkOfflineButtonClick();
        EXPECT_FALSE(form.FWorkOffline);
        EXPECT_EQ(form.StatusText(), QStringLiteral("Onlinebetrieb aktiviert."));
        form.FShutdownReadyToClose = true;
    }
    EXPECT_TRUE(fs::exists(std::string(VELMORA_BIN_DIR) + "/Third-Party Notices.txt")) << "the build places the notices";
}

TEST_F(MainWindow, ShowingTheWindowFitsEveryWindowOntoTheDisplay)
{
    SeedProfile();
    QWidget big;
    big.setObjectName(QStringLiteral("OversizedWindow"));
    big.resize(5000, 4000);
    RegisterForm(&big);
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    form.FormCreate();
    form.show();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize fitted(std::max(360, area.width() - 24), std::max(320, area.height() - 24));
    EXPECT_EQ(big.size(), fitted);
    EXPECT_EQ(big.pos(), QPoint(area.left() + (area.width() - fitted.width()) / 2, area.top() + (area.height() - fitted.height()) / 2));
    form.FShutdownReadyToClose = true;
}


// The ribbon's address book, on the Start page of mail and of contacts, opens the shared
// address book to look people up: a selection an earlier caller left is gone.
TEST_F(MainWindow, TheRibbonsAddressBookOpensWithNothingAddressed)
{
    SeedProfile();
    CreateApplicationDialogs();
    auto* book = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog");
    ASSERT_NE(book, nullptr);
    TVelmoraMainForm form;
    form.FForceExit = [](int) {};
    int opened = 0;
    std::string addressed = "-";
    form.FOpenModal = [&](QDialog* ADialog) {
        EXPECT_EQ(ADialog, book);
        ++opened;
        addressed = book->ToAddresses() + book->CcAddresses() + book->BccAddresses();
        return static_cast<int>(QDialog::Accepted);
    };
    form.FormCreate();
    form.SyncTimer->stop();
    book->Bind(form.FContext->FContactRepository, nullptr);
    book->BeginSelect("anna@example.org", "ben@example.org", "");
    ASSERT_TRUE(form.MainRibbon()->Presenter().IsAvailable("AddressBookMainButtonClick"));
    for (const char* button : { "AddressBookMainButton", "ContactsAddressBookButton" })
        form.MainRibbon()->Presenter().ButtonClicked(button);
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(addressed, "");
    EXPECT_TRUE(book->Presenter().IsBound());
    form.FShutdownReadyToClose = true;
    DestroyApplicationDialogs();
}

// The shared windows outlive the main window: when it goes, none keeps its context.
TEST_F(MainWindow, TheSharedWindowsLetGoOfTheContextWhenTheWindowGoes)
{
    SeedProfile();
    CreateApplicationDialogs();
    auto* book = SharedDialogAs<TVelAddressBookDialog>("TVelAddressBookDialog");
    auto* signatures = SharedDialogAs<TVelSignatureDialog>("TVelSignatureDialog");
    auto* compose = SharedDialogAs<TVelComposeForm>("TVelComposeForm");
    ASSERT_TRUE(book && signatures && compose);
    {
        TVelmoraMainForm form;
        form.FForceExit = [](int) {};
        form.FormCreate();
        form.SyncTimer->stop();
        book->Bind(form.FContext->FContactRepository, nullptr);
        signatures->Bind(form.FContext.get());
        compose->Bind(form.FContext.get());
        form.FShutdownReadyToClose = true;
    }
    EXPECT_FALSE(book->Presenter().IsBound());
    EXPECT_FALSE(signatures->IsBound());
    EXPECT_FALSE(compose->Session().IsBound());
    DestroyApplicationDialogs();
}

}

namespace {

// A run whose DAV pass brings one contact into the window's own store, as the
// synchronizer does.
class TContactBringingContext final : public Velmora::UI::ISendReceiveContext {
public:
    TContactBringingContext(std::shared_ptr<Velmora::Application::IContactRepository> AContacts, Velmora::Domain::TMailAccount AAccount)
        : FContacts(std::move(AContacts)), FAccount(std::move(AAccount))
    {
    }
    Velmora::Application::TOutboxResult SendPending(const Velmora::Application::TMailProgressCallback&) override { return {}; }
    void SetProgress(const Velmora::Application::TMailProgressCallback&) override {}
    std::vector<Velmora::Domain::TMailAccount> GetAccounts() override { return { FAccount }; }
    bool TryGetSettings(const Velmora::Core::TEntityId& AAccountId, Velmora::Domain::TMailAccountSettings& ASettings) override
    {
        ASettings = {};
        ASettings.AccountId = AAccountId;
        ASettings.CardDavUrl = "https://dav.example.test/";
        return true;
    }
    Velmora::UI::TAccountPhaseResult SynchronizeExchange(const Velmora::Core::TEntityId&, bool, const Velmora::Core::TEntityId&, bool,
        Velmora::Core::TVelmoraSyncPhase, const std::function<void()>&) override
    {
        return {};
    }
    Velmora::UI::TAccountPhaseResult SynchronizeGraph(
        const Velmora::Core::TEntityId&, const Velmora::Core::TEntityId&, bool, Velmora::Core::TVelmoraSyncPhase) override
    {
        return {};
    }
    int32_t SynchronizeImap(const Velmora::Core::TEntityId&, const Velmora::Core::TEntityId&, bool, Velmora::Core::TVelmoraSyncPhase) override
    {
        return 0;
    }
    Velmora::UI::TAccountPhaseResult SynchronizeDav(const Velmora::Core::TEntityId& AAccountId) override
    {
        Velmora::Domain::TContact contact;
        contact.Id = Velmora::Core::NewEntityId();
        contact.AccountId = AAccountId;
        contact.ServerId = "https://dav.example.test/people/neu.vcf";
        contact.DisplayName = "Vom Server";
        FContacts->SaveSynchronizedContact(contact);
        Velmora::UI::TAccountPhaseResult result;
        result.OtherItems = 1;
        return result;
    }
    void CancelBackgroundWork() override {}

private:
    std::shared_ptr<Velmora::Application::IContactRepository> FContacts;
    Velmora::Domain::TMailAccount FAccount;
};

}

namespace Velmora::UI::ShellTesting {

// The open contacts module shows what a run brought into the store, without a restart.
TEST_F(MainWindow, TheOpenContactsModuleShowsWhatARunBroughtIn)
{
    SeedProfile();
    TVelmoraMainForm form;
    form.FormCreate();
    form.SyncTimer->stop();
    form.show();
    // The profile's account, run as one with an address book on a server.
    const std::vector<Domain::TMailAccount> accounts = form.FContext->FAccountService->GetAccounts();
    ASSERT_FALSE(accounts.empty());
    Domain::TMailAccount account = accounts.front();
    account.Provider = "imap";
    account.IsEnabled = true;
    auto contacts = form.FContext->FContactRepository;
    form.FSendReceiveRuns->ContextFactory = [contacts, account] { return std::make_unique<TContactBringingContext>(contacts, account); };
    std::string reported;
    form.FSendReceiveRuns->ReportError = [&reported](const std::string&, const std::string& ADescription, const std::string&) {
        reported = ADescription;
    };
    // One contact is there before, so the module's first load can be told apart.
    Domain::TContact earlier;
    earlier.Id = Core::NewEntityId();
    earlier.DisplayName = "Schon da";
    contacts->SaveContact(earlier);
    form.ActivateModule(vmmContacts);
    auto* frame = dynamic_cast<TVelContactsFrame*>(form.ModuleFrame(vmmContacts));
    ASSERT_NE(frame, nullptr);
    const int before = static_cast<int>(contacts->GetContacts("").size());
    ASSERT_GT(before, 0);
    ASSERT_TRUE(TestWait::ProcessEventsUntil("the contacts module loaded", [&] { return frame->ItemCount() == before; }));
    ASSERT_TRUE(form.MainRibbon()->Presenter().Run("SendReceiveAllButtonClick"));
    EXPECT_TRUE(TestWait::ProcessEventsUntil("the run's contact in the module", [&] { return frame->ItemCount() == before + 1; }))
        << frame->ItemCount();
    EXPECT_EQ(reported, "");
}

}
