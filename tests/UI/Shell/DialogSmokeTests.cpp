// The dialog self-test of the real program under offscreen: without an output folder every
// window stays open, nothing is written and the program keeps running; on a profile with
// an account no dialog account is made and the run uses that account.

#include "ProgramRun.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include "TestDeadline.h"

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

bool DialogSmokeTraceHas(const std::vector<std::string>& ASteps, const std::string& AStep)
{
    return std::find(ASteps.begin(), ASteps.end(), AStep) != ASteps.end();
}

class DialogSmoke : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GBusFolder = MakeTempFolder("dialogbus");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        GSession.reset();
        fs::remove_all(GBusFolder);
    }
    void SetUp() override { FFolder = MakeTempFolder("dialog"); }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(FFolder);
    }
    static inline std::string GBusFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    std::string FFolder;
};

}

TEST_F(DialogSmoke, WithoutAFolderTheWindowsStayOpenAndNothingIsWritten)
{
    TProgramRun run(FFolder);
    run.TimeoutSeconds = 180;
    // A profile with an account of its own: the run uses it.
    std::string account;
    {
        const char* old = std::getenv("VELMORA_DATA_DIR");
        const std::string saved = old ? old : "";
        ::setenv("VELMORA_DATA_DIR", run.DataRoot().c_str(), 1);
        {
            Infrastructure::TVelmoraContext context(
                Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
            account = SeedLocalAccount(context);
        }
        if (old)
            ::setenv("VELMORA_DATA_DIR", saved.c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
    }
    run.Environment["VELMORA_DIALOG_SMOKE"] = "1";
    run.Start();
    // Twice the tests' shared deadline: the program opens its stores first.
    const auto deadline = std::chrono::steady_clock::now() + 2 * Velmora::TestWait::WaitDeadline();
    while (std::chrono::steady_clock::now() < deadline && run.Running()
        && !DialogSmokeTraceHas(TraceSteps(run.TraceFile()), "FORM_SHOW_COMPLETE"))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::vector<std::string> steps = TraceSteps(run.TraceFile());
    ASSERT_TRUE(DialogSmokeTraceHas(steps, "FORM_SHOW_COMPLETE")) << run.Output();
    EXPECT_TRUE(DialogSmokeTraceHas(steps, "DIALOG_SMOKE_FOLDER_SHOWN"));
    EXPECT_FALSE(DialogSmokeTraceHas(steps, "DIALOG_SMOKE_REPORT_MANAGER_RELEASED"));
    EXPECT_TRUE(run.Running());
    run.Kill(SIGKILL);
    run.Wait();
    // Nothing written beside the profile and the run's own files.
    for (const auto& entry : fs::recursive_directory_iterator(FFolder))
        EXPECT_NE(entry.path().filename().string(), "hint-coverage.txt") << entry.path();
    {
        const char* old = std::getenv("VELMORA_DATA_DIR");
        const std::string saved = old ? old : "";
        ::setenv("VELMORA_DATA_DIR", run.DataRoot().c_str(), 1);
        {
            Infrastructure::TVelmoraContext context(
                Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), false, Infrastructure::vwpAutomatic, nullptr);
            const std::vector<Domain::TMailAccount> accounts = context.FAccountRepository->GetAccounts();
            ASSERT_EQ(accounts.size(), 1u);
            EXPECT_EQ(accounts[0].Id, account);
            // The message-open step stored its message in that account's inbox.
            Domain::TMailFolder inbox;
            ASSERT_TRUE(context.FMailRepository->TryGetFolderByKind(account, Domain::mfkInbox, inbox));
            EXPECT_EQ(context.FMailRepository->GetMessages(inbox.Id, "").size(), 1u);
        }
        if (old)
            ::setenv("VELMORA_DATA_DIR", saved.c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
    }
}

}
