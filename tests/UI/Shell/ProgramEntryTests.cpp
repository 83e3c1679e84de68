// The program's entry sequence, run as the real program: single instance, start modes,
// trace, the headless start-up self-test, the offscreen start through the main window's
// first show, and errors that escape the event loop. Each case gives the child its own
// data root, runtime folder and trace file; the stores are encrypted with keys in a
// private gnome-keyring on a private session bus.

#include "ProgramRun.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "Infrastructure/Shell/SingleInstance.h"
#include "UI/Shell/StartModes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

using Infrastructure::StorageTesting::TSecretServiceSession;

// One keyring session serves the whole suite, while each test gets a temporary folder of its own.
// The children find the session through the environment they inherit or are given, so it must be
// running before the first child starts.
class ProgramEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GBusFolder = MakeTempFolder("bus");
        GSession = std::make_unique<TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        // The session goes first, because it was started on this folder; removing the folder
        // earlier would take its files away while it still runs.
        GSession.reset();
        fs::remove_all(GBusFolder);
    }
    void SetUp() override { FFolder = MakeTempFolder("run"); }
    void TearDown() override
    {
        // After a failure the folder stays, so the child's trace, result file and stores can be
        // looked at.
        if (!HasFailure())
            fs::remove_all(FFolder);
    }

    // Gives each child of a test a separate subfolder under the test's own folder. Asking twice
    // for the same name returns the same folder, so two children that must not share data need two
    // names.
    std::string Folder(const std::string& AName)
    {
        std::string folder = FFolder + "/" + AName;
        fs::create_directories(folder);
        return folder;
    }

    static inline std::string GBusFolder;
    static inline std::unique_ptr<TSecretServiceSession> GSession;
    std::string FFolder;
};

bool Contains(const std::vector<std::string>& ASteps, const std::string& AStep)
{
    return std::find(ASteps.begin(), ASteps.end(), AStep) != ASteps.end();
}

// The position of each step in ASteps, which must all be there in this order.
void ExpectInOrder(const std::vector<std::string>& ASteps, const std::vector<std::string>& AExpected)
{
    // The search resumes just behind the last match, so other steps may lie in between. With the
    // steps A, B, C, expecting A, C passes, while expecting C, A fails at A. A step expected twice
    // must also occur twice. The ASSERT ends this helper, not the calling test.
    auto from = ASteps.begin();
    for (const std::string& step : AExpected) {
        auto found = std::find(from, ASteps.end(), step);
        ASSERT_NE(found, ASteps.end()) << step << " missing or out of order";
        from = found + 1;
    }
}

// A plain SQLite database starts with the text "SQLite format 3". rfind with position 0 tests just
// the start of the file and returns 0 on a match, so any other result means the header is not the
// plain one. A missing file ends the helper before the read.
void ExpectEncryptedStore(const std::string& AFile)
{
    ASSERT_TRUE(FileExists(AFile)) << AFile;
    std::string head = ReadFile(AFile).substr(0, 16);
    EXPECT_NE(head.rfind("SQLite format 3", 0), 0u) << AFile << " is a plain SQLite file";
}

}

TEST_F(ProgramEntry, HeadlessSelfTestWritesPassAndLeavesEncryptedStores)
{
    TProgramRun run(Folder("headless"));
    run.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = run.Folder() + "/result.txt";
    ASSERT_EQ(run.Run(), 0) << run.Output();
    // The comparison covers the whole file: a UTF-8 byte order mark, the word PASS and no line
    // end.
    EXPECT_EQ(ReadFile(run.Folder() + "/result.txt"), "\xEF\xBB\xBFPASS");
    ExpectEncryptedStore(run.DataRoot() + "/profile.vmp");
    EXPECT_TRUE(FileExists(run.DataRoot() + "/velmora-ui.ini"));
    std::vector<std::string> steps = TraceSteps(run.TraceFile());
    ExpectInOrder(steps, { "PROGRAM_BEGIN", "SINGLE_INSTANCE_GUARD_CREATED", "SINGLE_INSTANCE_ACQUIRE_BEGIN",
                             "SINGLE_INSTANCE_ACQUIRED", "VELMORA_STORAGE_MIGRATION_BEGIN", "VELMORA_STORAGE_READY",
                             "HTML_CONFIGURED", "APPLICATION_INITIALIZED", "STARTUP_STYLE_APPLIED" });
    // The user interface never starts in this mode.
    EXPECT_FALSE(Contains(steps, "MAIN_FORM_CREATED"));
    EXPECT_FALSE(Contains(steps, "APPLICATION_RUN"));
}

TEST_F(ProgramEntry, StorageReopenSelfTestNeedsItsResultFile)
{
    TProgramRun run(Folder("reopen"));
    // A different switch from the headless self-test, reporting through the same result variable
    // and with the same PASS text.
    run.Environment["VELMORA_STORAGE_REOPEN_SMOKE"] = "1";
    run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = run.Folder() + "/result.txt";
    ASSERT_EQ(run.Run(), 0) << run.Output();
    EXPECT_EQ(ReadFile(run.Folder() + "/result.txt"), "\xEF\xBB\xBFPASS");
}

TEST_F(ProgramEntry, HeadlessSelfTestOnADamagedStoreEndsWithOneAndNoResult)
{
    TProgramRun run(Folder("damaged"));
    fs::create_directories(run.DataRoot());
    // The folder has to exist first, since ofstream does not create directories. The stream is a
    // temporary that closes at the end of this statement, so all 8192 bytes are on disk before the
    // child starts.
    std::ofstream(run.DataRoot() + "/profile.vmp", std::ios::binary) << std::string(8192, '\x5A');
    run.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = run.Folder() + "/result.txt";
    EXPECT_EQ(run.Run(), 1) << run.Output();
    // A failed self-test leaves no result file at all, so whoever waits for PASS cannot mistake a
    // failure for a result.
    EXPECT_FALSE(FileExists(run.Folder() + "/result.txt"));
    EXPECT_NE(run.Output().find("Velmora: "), std::string::npos) << run.Output();
}

TEST_F(ProgramEntry, SecondInstanceEndsQuietlyAfterThreeTraceLinesAndKillNineFreesTheLock)
{
    TProgramRun first(Folder("first"));
    first.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    first.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = first.Folder() + "/result.txt";
    // The stop file is not created in this test, so the first instance keeps running and holds its
    // lock until it is killed below.
    first.Environment["VELMORA_STARTUP_SMOKE_STOP_FILE"] = first.Folder() + "/stop";
    first.Start();
    // The result file appears after the lock was taken, so once it is there the second start is
    // certain to meet a held lock. Without this wait the two starts would race.
    ASSERT_TRUE(WaitForFile(first, first.Folder() + "/result.txt")) << first.Output();
    ASSERT_TRUE(first.Running());

    // Same start mode, same runtime folder: the second start ends at the lock.
    TProgramRun second(Folder("second"));
    // Just the runtime folder is shared; the second run keeps its own folder for trace and result,
    // so what it writes cannot be confused with the first one's files.
    second.Environment["XDG_RUNTIME_DIR"] = first.Folder() + "/run";
    second.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    second.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = second.Folder() + "/result.txt";
    // The exit code is 0, as after a successful run. The short trace, the absent result file and
    // the empty output are what show that it stopped at the lock.
    EXPECT_EQ(second.Run(), 0) << second.Output();
    EXPECT_EQ(TraceSteps(second.TraceFile()),
        (std::vector<std::string> { "PROGRAM_BEGIN", "SINGLE_INSTANCE_GUARD_CREATED", "SINGLE_INSTANCE_ACQUIRE_BEGIN" }));
    EXPECT_FALSE(FileExists(second.Folder() + "/result.txt"));
    EXPECT_TRUE(second.Output().empty()) << second.Output();

    // The normal start mode has a lock of its own: a normal instance is not blocked by a
    // self-test (it fails later here only for want of a display-less window, so the
    // check is the lock alone).
    {
        ::setenv("XDG_RUNTIME_DIR", (first.Folder() + "/run").c_str(), 1);
        // These guards live in the test process itself, which is why its own XDG_RUNTIME_DIR is
        // pointed at the first instance's folder before they are built.
        Infrastructure::TBrimvaleSingleInstanceGuard normal(SingleInstanceBaseName);
        EXPECT_TRUE(normal.TryAcquire());
        // The self-test modes lock under the base name with this suffix. The first child holds
        // that name, so the attempt must fail, while the bare name above is free.
        Infrastructure::TBrimvaleSingleInstanceGuard smoke(std::string(SingleInstanceBaseName) + ".StartupSmoke");
        EXPECT_FALSE(smoke.TryAcquire());
        ::unsetenv("XDG_RUNTIME_DIR");
    }

    // A crash keeps nothing locked.
    first.Kill(SIGKILL);
    // A child ended by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    // Waiting also makes sure the first process is gone before the third one tries the lock.
    EXPECT_EQ(first.Wait(), 128 + SIGKILL);
    TProgramRun third(Folder("third"));
    // Same runtime folder and same mode as the killed instance, so reaching PASS proves the lock
    // was released. With no stop file set, this run ends by itself.
    third.Environment["XDG_RUNTIME_DIR"] = first.Folder() + "/run";
    third.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    third.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = third.Folder() + "/result.txt";
    EXPECT_EQ(third.Run(), 0) << third.Output();
    EXPECT_EQ(ReadFile(third.Folder() + "/result.txt"), "\xEF\xBB\xBFPASS");
}

TEST_F(ProgramEntry, HeadlessSelfTestWaitsForItsStopFile)
{
    TProgramRun run(Folder("stop"));
    run.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = run.Folder() + "/result.txt";
    // The blanks around the path are deliberate: the file created below has none in its name, so
    // the run ends just if the program trims the value.
    run.Environment["VELMORA_STARTUP_SMOKE_STOP_FILE"] = "  " + run.Folder() + "/stop  ";
    run.Start();
    ASSERT_TRUE(WaitForFile(run, run.Folder() + "/result.txt")) << run.Output();
    // PASS is written before the wait, and the program waits.
    EXPECT_TRUE(run.Running());
    // An empty file is enough; its existence ends the wait, not its content.
    std::ofstream(run.Folder() + "/stop") << "";
    EXPECT_EQ(run.Wait(), 0) << run.Output();
}

TEST_F(ProgramEntry, ARunThatNeverEndsIsKilledAtItsTimeBound)
{
    // The headless self-test waits for a stop file that never comes.
    TProgramRun run(Folder("bound"));
    // A short bound keeps the test quick. Nothing else ends this child, so the exit value 137
    // below can come just from the kill at the bound.
    run.TimeoutSeconds = 1;
    run.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
    run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = run.Folder() + "/result.txt";
    run.Environment["VELMORA_STARTUP_SMOKE_STOP_FILE"] = run.Folder() + "/stop";
    run.Start();
    // Seeing the result first shows that the child had finished its work and was waiting when the
    // bound struck, not that it hung during start-up.
    ASSERT_TRUE(WaitForFile(run, run.Folder() + "/result.txt")) << run.Output();
    EXPECT_EQ(run.Wait(), 128 + SIGKILL);
    EXPECT_FALSE(run.Running());
}

TEST_F(ProgramEntry, OffscreenStartReachesTheEventLoopAndTheFirstShow)
{
    TProgramRun run(Folder("live"));
    run.Environment["VELMORA_LIVE_PROFILE_STARTUP_SMOKE"] = "1";
    run.Environment["VELMORA_STARTUP_SMOKE_RESULT"] = run.Folder() + "/result.txt";
    run.Environment["VELMORA_STARTUP_READY_FILE"] = run.Folder() + "/ready.txt";
    ASSERT_EQ(run.Run(), 0) << run.Output();
    EXPECT_EQ(ReadFile(run.Folder() + "/result.txt"), "\xEF\xBB\xBFPASS");
    // The ready file is separate from the result file and carries its own word, so both have to be
    // written in this mode.
    EXPECT_EQ(ReadFile(run.Folder() + "/ready.txt"), "\xEF\xBB\xBFREADY");
    ExpectEncryptedStore(run.DataRoot() + "/profile.vmp");
    std::vector<std::string> steps = TraceSteps(run.TraceFile());
    // MAIN_FORM_CREATED comes well before FORM_CREATE_BEGIN: the window object exists before
    // APPLICATION_RUN, and its storage, theme and language set-up follows after that step. Moving
    // set-up work ahead of the run breaks this order. Steps not listed here may appear in between.
    ExpectInOrder(steps,
        { "PROGRAM_BEGIN", "SINGLE_INSTANCE_ACQUIRED", "VELMORA_STORAGE_READY", "APPLICATION_INITIALIZED",
            "STARTUP_STYLE_APPLIED", "MAIN_FORM_CREATED", "SYSTEM_DIALOGS_CREATED", "COMPOSE_DIALOGS_CREATED",
            "PEOPLE_DIALOGS_CREATED", "ITEM_DIALOGS_CREATED", "SETTINGS_DIALOGS_CREATED", "APPLICATION_RUN",
            "FORM_CREATE_BEGIN", "FORM_CREATE_STORAGE_READY", "FORM_CREATE_WINDOW_SIZING_READY",
            "FORM_CREATE_STYLE_LOADED", "FORM_CREATE_PALETTE_APPLIED", "FORM_CREATE_THEME_READY",
            "FORM_CREATE_PREFERENCES_CREATED", "FORM_CREATE_PREFERENCES_LOADED",
            "FORM_CREATE_LOCALIZATION_INITIALIZED", "FORM_CREATE_LANGUAGE_OPTIONS_READY",
            "FORM_CREATE_CONTEXT_CREATED", "FORM_SHOW_BEGIN", "FORM_SHOW_LAYOUT_RESTORED", "FORM_SHOW_MAIL_BOUND",
            "FORM_SHOW_DIALOGS_BOUND", "FORM_SHOW_READING_PANE_APPLIED", "FORM_SHOW_PREFERENCES_APPLIED",
            "FORM_SHOW_STYLE_APPLIED", "FORM_SHOW_STARTUP_SMOKE_READY", "FORM_SHOW_COMPLETE", "SHUTDOWN_BEGIN",
            "FORM_DESTROY_COMPLETE" });
    EXPECT_FALSE(Contains(steps, "UNHANDLED_EXCEPTION"));
}

TEST_F(ProgramEntry, MainWindowThatFailsUnderTheDialogSelfTestIsTracedAndEndsWithOne)
{
    TProgramRun run(Folder("dialog"));
    // Creating the main window opens the store; a damaged one makes its creation raise.
    // The headless steps before it (migration, style) never open the store.
    fs::create_directories(run.DataRoot());
    std::ofstream(run.DataRoot() + "/profile.vmp", std::ios::binary) << std::string(8192, '\x5A');
    run.Environment["VELMORA_DIALOG_SMOKE"] = "1";
    EXPECT_EQ(run.Run(), 1) << run.Output();
    std::vector<std::string> steps = TraceSteps(run.TraceFile());
    // Needed to show that the error arose after the event loop was entered and not in the steps
    // before it.
    ASSERT_TRUE(Contains(steps, "APPLICATION_RUN"));
    auto unhandled = std::find_if(steps.begin(), steps.end(),
        [](const std::string& AStep) { return AStep.rfind("UNHANDLED_EXCEPTION=", 0) == 0; });
    // An ASSERT, because the iterator is dereferenced below. The search is by prefix, since class
    // and message follow the equals sign.
    ASSERT_NE(unhandled, steps.end());
    EXPECT_TRUE(Contains(steps, "FORM_CREATE_BEGIN"));
    // Creation began but stopped before the context existed, which places the error inside the
    // window's set-up.
    EXPECT_FALSE(Contains(steps, "FORM_CREATE_CONTEXT_CREATED"));
    // "UNHANDLED_EXCEPTION=<class>: <message> [module=<16 hex> address=<16 hex>]"
    const std::string& line = *unhandled;
    size_t module = line.find(" [module=");
    ASSERT_NE(module, std::string::npos) << line;
    // Just the length is compared, as the addresses differ from run to run. The sample is 9 + 16 +
    // 9 + 16 + 1 = 51 characters, so both numbers need their full 16 digits and nothing may follow
    // the closing bracket.
    EXPECT_EQ(line.size() - module, std::string(" [module=0123456789ABCDEF address=0123456789ABCDEF]").size()) << line;
    EXPECT_NE(line.find(": "), std::string::npos) << line;
    // The damaged file was not replaced.
    EXPECT_EQ(ReadFile(run.DataRoot() + "/profile.vmp"), std::string(8192, '\x5A'));
}

TEST_F(ProgramEntry, EscapedErrorWithoutTheDialogSwitchGoesToTheLastChanceHandler)
{
    TProgramRun run(Folder("plain"));
    fs::create_directories(run.DataRoot());
    std::ofstream(run.DataRoot() + "/profile.vmp", std::ios::binary) << std::string(8192, '\x5A');
    // The same damaged store as in the dialog case, but under another switch; here the error must
    // reach the program's output as well as the trace.
    run.Environment["VELMORA_STARTUP_SMOKE"] = "1";
    EXPECT_EQ(run.Run(), 1) << run.Output();
    EXPECT_NE(run.Output().find("Velmora: "), std::string::npos) << run.Output();
    std::vector<std::string> steps = TraceSteps(run.TraceFile());
    EXPECT_TRUE(std::any_of(steps.begin(), steps.end(),
        [](const std::string& AStep) { return AStep.rfind("UNHANDLED_EXCEPTION=", 0) == 0; }));
}

TEST_F(ProgramEntry, GraphicsBackendDiagnosticLine)
{
    std::string folder = Folder("backend");
    // In the first row the argument asks for cpu and the variable for gpu, and the argument wins.
    // In the second there is no argument, so the variable counts; its unknown name falls back to
    // auto and is quoted in the line.
    struct {
        std::vector<std::string> Arguments;
        const char* Environment;
        const char* Line;
    } cases[] = {
        { { "--graphics-backend=cpu" }, "gpu", "requested=cpu active=qt-raster-cpu gpu=False" },
        { {}, "directx",
            "requested=auto active=qt-raster-cpu gpu=False fallback=Unknown graphics backend \"directx\"; using auto" },
    };
    int index = 0;
    for (const auto& row : cases) {
        // Numbered subfolders keep the rows apart, so the second row cannot read the file the
        // first one wrote.
        TProgramRun run(folder + "/" + std::to_string(index++));
        run.Environment["VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE"] = "1";
        run.Environment["VELHTML_GRAPHICS_BACKEND"] = row.Environment;
        // Two things are tested in one value: the surrounding blanks must be trimmed, and the
        // diag/sub folders, which the test does not create, must be made by the child.
        run.Environment["VELHTML_GRAPHICS_DIAGNOSTIC_FILE"] = " " + run.Folder() + "/diag/sub/backend.txt ";
        run.Start(row.Arguments);
        EXPECT_EQ(run.Wait(), 0) << run.Output();
        // The file holds exactly one line, with a byte order mark in front and a carriage return
        // and line feed behind.
        EXPECT_EQ(ReadFile(run.Folder() + "/diag/sub/backend.txt"), std::string("\xEF\xBB\xBF") + row.Line + "\r\n")
            << run.Output();
    }
}

}
