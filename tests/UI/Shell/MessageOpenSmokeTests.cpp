// The message-open self-test of the real program under offscreen: on a profile with an
// account it stores the test message with its PDF attachment (written in the attachment
// envelope, its size read back) and opens it in the message window; without an account
// nothing is stored and nothing raised; a message list that never shows the message ends
// with the run's error.

#include "ProgramRun.h"
#include "../../Infrastructure/Storage/SecretServiceSession.h"

#include "Infrastructure/Context/Context.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>
#include "TestDeadline.h"

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

// Runs AWork on the profile of a data root, opened in this process.
void WithMessageOpenProfile(const std::string& ADataRoot, const std::function<void(Infrastructure::TVelmoraContext&)>& AWork)
{
    // The old value is copied before setenv runs, since that call may invalidate the pointer
    // getenv returned. Afterwards the pointer serves only as a flag: null means the variable was
    // unset and is removed again, while a set but empty value is put back as empty.
    const char* old = std::getenv("VELMORA_DATA_DIR");
    const std::string saved = old ? old : "";
    ::setenv("VELMORA_DATA_DIR", ADataRoot.c_str(), 1);
    {
        // The inner block destroys the context before the variable is restored, so the profile is
        // open only while the data root points at it.
        Infrastructure::TVelmoraContext context(
            Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
        AWork(context);
    }
    if (old)
        ::setenv("VELMORA_DATA_DIR", saved.c_str(), 1);
    else
        ::unsetenv("VELMORA_DATA_DIR");
}

// Compares whole entries, so a step that carries text after its name, such as
// "UNHANDLED_EXCEPTION=...", is not found by the bare name.
bool MessageOpenTraceHas(const std::vector<std::string>& ASteps, const std::string& AStep)
{
    return std::find(ASteps.begin(), ASteps.end(), AStep) != ASteps.end();
}

// Waits until the trace holds the step or the program has ended.
bool WaitForMessageOpenStep(TProgramRun& ARun, const std::string& AStep)
{
    bool ended = false;
    Velmora::TestWait::WaitUntil(("the program's step " + AStep).c_str(), [&] {
        if (MessageOpenTraceHas(TraceSteps(ARun.TraceFile()), AStep))
            return true;
        // An ended program also stops the wait, so a crash at startup fails the test at once and
        // does not use up the deadline.
        ended = !ARun.Running();
        return ended;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    // The trace is read once more for the result: the program may have written the step and ended
    // between the read and the check above.
    return MessageOpenTraceHas(TraceSteps(ARun.TraceFile()), AStep);
}

// One keyring session serves the whole suite, while each test gets its own folder for its profiles
// and runs.
class MessageOpenSmoke : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GBusFolder = MakeTempFolder("openbus");
        GSession = std::make_unique<Infrastructure::StorageTesting::TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        // The session goes first, as its files live in the folder removed next.
        GSession.reset();
        fs::remove_all(GBusFolder);
    }
    void SetUp() override { FFolder = MakeTempFolder("open"); }
    void TearDown() override
    {
        // After a failure the folder stays on disk, so the profile can still be examined.
        if (!HasFailure())
            fs::remove_all(FFolder);
    }
    static inline std::string GBusFolder;
    static inline std::unique_ptr<Infrastructure::StorageTesting::TSecretServiceSession> GSession;
    std::string FFolder;
};

}

TEST_F(MessageOpenSmoke, TheTestMessageIsStoredWithItsAttachmentAndOpensInTheMessageWindow)
{
    // The run is created before the profile is filled because it names the data root, but started
    // only afterwards. This way the account is already stored when the program looks for it.
    TProgramRun run(FFolder);
    std::string account;
    WithMessageOpenProfile(run.DataRoot(), [&](Infrastructure::TVelmoraContext& AContext) { account = SeedLocalAccount(AContext); });
    run.Environment["VELMORA_MESSAGE_OPEN_SMOKE"] = "1";
    run.Start();
    ASSERT_TRUE(WaitForMessageOpenStep(run, "FORM_SHOW_COMPLETE")) << run.Output();
    const std::vector<std::string> steps = TraceSteps(run.TraceFile());
    // The steps were read as soon as FORM_SHOW_COMPLETE appeared, so this also requires the
    // message window to be shown by then, not some time later.
    EXPECT_TRUE(MessageOpenTraceHas(steps, "MESSAGE_OPEN_SMOKE_WINDOW_SHOWN")) << run.Output();
    // The run keeps the program running with the window open.
    EXPECT_TRUE(run.Running());
    // The program must be gone before the profile is opened here again. SIGKILL leaves it no
    // orderly shutdown, so the checks below see only what it had already stored while running.
    run.Kill(SIGKILL);
    run.Wait();

    WithMessageOpenProfile(run.DataRoot(), [&](Infrastructure::TVelmoraContext& AContext) {
        Domain::TMailFolder inbox;
        ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account, Domain::mfkInbox, inbox));
        std::vector<Domain::TMailMessage> found;
        for (const Domain::TMailMessage& message : AContext.FMailRepository->GetMessages(inbox.Id, ""))
            if (message.Subject == "Nachricht ohne Vorschau öffnen")
                found.push_back(message);
        // Exactly one match: a message stored twice would fail here just as a missing one would.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].FromName, "Funktionsprüfung");
        EXPECT_EQ(found[0].Preview, "Doppelklick-Funktionsprüfung");
        EXPECT_EQ(found[0].BodyKind, Domain::mbkHtml);
        // rfind with position 0 tests for a prefix; what follows the @ is left open.
        EXPECT_EQ(found[0].InternetMessageId.rfind("<message-open-smoke@", 0), 0u);
        const std::vector<Domain::TMailAttachment> attachments = AContext.FMailRepository->GetAttachments(found[0].Id);
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_EQ(attachments[0].FileName, "Prüfbericht.pdf");
        EXPECT_EQ(attachments[0].ContentType, "application/pdf");
        // The 30 bytes are the length of the plain text compared below, not of the envelope file
        // on disk.
        EXPECT_EQ(attachments[0].SizeBytes, 30);
        EXPECT_EQ(Infrastructure::ReadAttachmentContentInMemory(attachments[0].LocalPath), "Velmora attachment strip smoke");
        // The attachment lies in a directory named after its message's id.
        EXPECT_EQ(fs::path(attachments[0].LocalPath).parent_path().filename().string(), found[0].Id);
    });
}

TEST_F(MessageOpenSmoke, WithoutAnAccountOrAnInboxNothingHappens)
{
    // Each case has its own subfolder, so the account saved in the second cannot appear in the
    // first.
    for (const bool withAccount : { false, true }) {
        SCOPED_TRACE(withAccount ? "account without folders" : "no account");
        TProgramRun run(FFolder + (withAccount ? "/bare" : "/empty"));
        if (withAccount)
            WithMessageOpenProfile(run.DataRoot(), [](Infrastructure::TVelmoraContext& AContext) {
                Domain::TMailAccount account;
                account.Id = Core::NewEntityId();
                account.DisplayName = "Ohne Ordner";
                account.EmailAddress = "ohne.ordner@example.test";
                account.Provider = "local";
                Domain::TMailAccountSettings settings;
                // The settings refer to the account by its id; no folder is saved with them, so
                // there is no inbox to store into.
                settings.AccountId = account.Id;
                AContext.FAccountRepository->SaveAccount(account, settings);
            });
        run.Environment["VELMORA_MESSAGE_OPEN_SMOKE"] = "1";
        run.Start();
        ASSERT_TRUE(WaitForMessageOpenStep(run, "FORM_SHOW_COMPLETE")) << run.Output();
        EXPECT_TRUE(run.Running());
        run.Kill(SIGKILL);
        run.Wait();
        const std::vector<std::string> steps = TraceSteps(run.TraceFile());
        EXPECT_FALSE(MessageOpenTraceHas(steps, "MESSAGE_OPEN_SMOKE_WINDOW_SHOWN"));
        // Reaching FORM_SHOW_COMPLETE is not enough, as an exception could be traced and the
        // program still go on.
        for (const std::string& step : steps)
            EXPECT_EQ(step.find("UNHANDLED_EXCEPTION="), std::string::npos) << step;
    }
}

TEST_F(MessageOpenSmoke, AListThatNeverShowsTheMessageEndsWithTheRunsError)
{
    TProgramRun run(FFolder);
    WithMessageOpenProfile(run.DataRoot(), [&](Infrastructure::TVelmoraContext& AContext) {
        const std::string account = SeedLocalAccount(AContext);
        Domain::TMailFolder sent;
        ASSERT_TRUE(AContext.FMailRepository->TryGetFolderByKind(account, Domain::mfkSent, sent));
        // The window starts on the sent folder, so the inbox message never shows in the list.
        std::ofstream(run.DataRoot() + "/velmora-ui.ini", std::ios::binary)
            << "[MailView]\r\nLastAccountId=" << account << "\r\nLastFolderId=" << sent.Id << "\r\nUnifiedInboxSelected=0\r\n";
    });
    run.Environment["VELMORA_MESSAGE_OPEN_SMOKE"] = "1";
    // Unlike the other tests, nothing is killed here: the program has to end by itself, with exit
    // code 1.
    EXPECT_EQ(run.Run(), 1) << run.Output();
    const std::vector<std::string> steps = TraceSteps(run.TraceFile());
    const auto unhandled = std::find_if(
        steps.begin(), steps.end(), [](const std::string& AStep) { return AStep.rfind("UNHANDLED_EXCEPTION=", 0) == 0; });
    // Must stop the test when nothing was found, because the next line dereferences the iterator.
    ASSERT_NE(unhandled, steps.end()) << run.Output();
    EXPECT_NE(unhandled->find("Message-open smoke did not load its test message."), std::string::npos) << *unhandled;
}

}
