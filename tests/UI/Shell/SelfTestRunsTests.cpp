// The editor and reply self-tests run as the real program: offscreen, a fresh data root,
// runtime folder and trace file each, under timeout. What the script reads afterwards:
// the result and stage files, the trace, the screenshot and the profile (no draft).

#include "ProgramRun.h"
#include "../../include/TestDeadline.h"

#include "../../Infrastructure/Storage/SecretServiceSession.h"
#include "Infrastructure/Context/Context.h"
#include "Core/Ids.h"
#include "Infrastructure/Storage/StorageLayout.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

using Infrastructure::StorageTesting::TSecretServiceSession;

// Starts the real program in its own process for each test, steers it through environment
// variables and judges it by what it leaves on disk. NewRun prepares a folder and a time limit,
// the test sets the switches, and Run() returns the exit code. After that the result file, the
// stage file beside it, the trace and the stored profile are read. The result files begin with the
// byte order mark held here, three bytes long, which the tests compare or cut off. A keyring
// session on its own bus is shared by the whole suite.
constexpr const char* SelfTestBom = "\xEF\xBB\xBF";

// Holds what the runs share and the folder each test gets for itself. The keyring is started once
// for the suite, while a run's data root, trace and results live under the test's own folder.
class SelfTestRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        GBusFolder = MakeTempFolder("selftest-bus");
        GSession = std::make_unique<TSecretServiceSession>(GBusFolder);
        GSession->StartKeyring(Infrastructure::StorageTesting::kuUnlocked);
    }
    static void TearDownTestSuite()
    {
        // The session ends before its folder is removed, because it was started on that folder.
        GSession.reset();
        fs::remove_all(GBusFolder);
    }
    void SetUp() override { FFolder = MakeTempFolder("selftest-run"); }
    void TearDown() override
    {
        // After a failure the folder stays, so the trace and the result files can still be read.
        if (!HasFailure())
            fs::remove_all(FFolder);
    }

    // Creates a subfolder with the given name, so a test could start several runs without mixing
    // their files. The caller sets the environment and starts the run.
    std::unique_ptr<TProgramRun> NewRun(const std::string& AName)
    {
        const std::string folder = FFolder + "/" + AName;
        fs::create_directories(folder);
        auto run = std::make_unique<TProgramRun>(folder);
        // A run that never ends is ended after three of the tests' shared deadlines.
        run->Launcher = { "/usr/bin/timeout", std::to_string(3 * Velmora::TestWait::WaitDeadlineSeconds()) };
        return run;
    }

    // The messages of every account's folders in the run's profile.
    static std::vector<Domain::TMailMessage> StoredMessages(const std::string& ADataRoot, std::vector<Domain::TMailAccount>& AAccounts)
    {
        const char* old = std::getenv("VELMORA_DATA_DIR");
        // Copied into a string at once, because the pointer from getenv may no longer be valid
        // after the setenv below. The optional keeps an unset variable apart from an empty one.
        const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("VELMORA_DATA_DIR", ADataRoot.c_str(), 1);
        std::vector<Domain::TMailMessage> messages;
        {
            // The profile's path follows from the data folder variable, so this must come after
            // setenv. The inner block closes the context before the variable is restored.
            Infrastructure::TVelmoraContext context(
                Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), false, Infrastructure::vwpBackground, nullptr);
            // The accounts go back to the caller as well, replacing what the vector held.
            AAccounts = context.FAccountRepository->GetAccounts();
            for (const Domain::TMailAccount& account : AAccounts)
                for (const Domain::TMailFolder& folder : context.FMailRepository->GetFolders(account.Id))
                    for (const Domain::TMailMessage& message : context.FMailRepository->GetMessages(folder.Id, ""))
                        messages.push_back(message);
        }
        if (saved)
            ::setenv("VELMORA_DATA_DIR", saved->c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
        return messages;
    }

    // Looks for two markers only, an unhandled exception and a shutdown that ran out of time, and
    // prints the whole trace when one is found.
    static void ExpectCleanTrace(const TProgramRun& ARun)
    {
        const std::string trace = ReadFile(ARun.TraceFile());
        EXPECT_EQ(trace.find("UNHANDLED_EXCEPTION="), std::string::npos) << trace;
        EXPECT_EQ(trace.find("SHUTDOWN_TIMEOUT_"), std::string::npos) << trace;
    }

    static inline std::string GBusFolder;
    static inline std::unique_ptr<TSecretServiceSession> GSession;
    std::string FFolder;
};

}

// The plain case: the switch and a result path are set, and the verdict, the last stage and the
// trace must all agree with a complete run.
TEST_F(SelfTestRuns, EditorRunPassesEveryStageAndSavesNoDraft)
{
    auto run = NewRun("editor");
    const std::string result = run->Folder() + "/editor-result.txt";
    run->Environment["VELMORA_EDITOR_SMOKE"] = "1";
    run->Environment["VELMORA_EDITOR_SMOKE_RESULT"] = result;
    // Returns once the program has ended, so the files read below are final and the profile is no
    // longer in use by it.
    ASSERT_EQ(run->Run(), 0) << run->Output();
    EXPECT_EQ(ReadFile(result), std::string(SelfTestBom) + "PASS");
    EXPECT_EQ(ReadFile(result + ".stage"), std::string(SelfTestBom) + "DONE");
    ExpectCleanTrace(*run);
    std::vector<Domain::TMailAccount> accounts;
    // The profile must hold no message at all, which covers a draft in whatever folder it might
    // have been saved.
    EXPECT_TRUE(StoredMessages(run->DataRoot(), accounts).empty());
}

TEST_F(SelfTestRuns, EditorSwitchWithoutAResultFileShowsTheWindowAndEnds)
{
    auto run = NewRun("editor-plain");
    run->Environment["VELMORA_EDITOR_SMOKE"] = "1";
    ASSERT_EQ(run->Run(), 0) << run->Output();
    // Without a result file the trace is the only evidence: the window was shown completely and
    // the shutdown was begun.
    const std::vector<std::string> steps = TraceSteps(run->TraceFile());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "FORM_SHOW_COMPLETE"), steps.end());
    EXPECT_NE(std::find(steps.begin(), steps.end(), "SHUTDOWN_BEGIN"), steps.end());
    ExpectCleanTrace(*run);
    // The stage file's name is built from the result path, so without a path there must not be one
    // in the run's folder.
    for (const auto& entry : fs::directory_iterator(run->Folder()))
        EXPECT_EQ(entry.path().filename().string().find(".stage"), std::string::npos) << entry.path();
}

TEST_F(SelfTestRuns, ReplyRunOnTheSyntheticMessageMeetsTheStructureAndLeavesNoDraft)
{
    auto run = NewRun("reply");
    const std::string result = run->Folder() + "/reply-result.txt";
    // The test does not create the "shots" folder; the screenshot can only be there if its folder
    // has been made along the way.
    const std::string screenshot = run->Folder() + "/shots/reply.png";
    // The blanks around the id are deliberate: it has to be recognised after trimming.
    run->Environment["VELMORA_REPLY_SMOKE_MESSAGE_ID"] = " synthetic-large-reply ";
    run->Environment["VELMORA_REPLY_SMOKE_RESULT"] = result;
    run->Environment["VELMORA_REPLY_SMOKE_SCREENSHOT"] = screenshot;
    // Both switched on: only the reply run, the first in the order, runs.
    run->Environment["VELMORA_EDITOR_SMOKE"] = "1";
    // The editor run gets a complete setup, so a missing file at this path shows that it did not
    // start, and not that it had nowhere to write.
    run->Environment["VELMORA_EDITOR_SMOKE_RESULT"] = run->Folder() + "/editor-result.txt";
    ASSERT_EQ(run->Run(), 0) << run->Output();
    const std::string line = ReadFile(result);
    // Asserted first, because the next step cuts off three bytes without looking at them.
    ASSERT_EQ(line.rfind(SelfTestBom, 0), 0u) << line;
    const std::string text = line.substr(3);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // On a shared test machine a timing limit may fail; a structural failure may not.
    if (text.rfind("PASS: ", 0) == 0) {
        EXPECT_EQ(text.rfind("PASS: LOAD=", 0), 0u) << text;
        EXPECT_EQ(ReadFile(result + ".stage"), std::string(SelfTestBom) + "PASS");
    } else {
        // Lists the failures a slow machine can cause. A repeated-enter failure counts as timing
        // only if its text also says that the 100 ms limit was exceeded; with another reason it is
        // structural and fails the test.
        const bool timing = text.rfind("FAIL: LOAD=", 0) == 0 || text.rfind("FAIL: INPUT_DISPATCH=", 0) == 0
            || text.rfind("FAIL: SURFACE_ENTER=", 0) == 0 || text.rfind("FAIL: SURFACE_POST_ENTER_INPUT=", 0) == 0
            || (text.rfind("FAIL: SURFACE_REPEATED_ENTER_", 0) == 0 && text.find("ms>100ms") != std::string::npos);
        EXPECT_TRUE(timing) << text;
    }
    EXPECT_FALSE(FileExists(run->Folder() + "/editor-result.txt"));
    // The screenshot is taken once the load has been judged: a load over its limit ends the
    // run before it.
    if (text.rfind("FAIL: LOAD=", 0) != 0) {
        const QImage image(QString::fromStdString(screenshot));
        // Loading yields a null image for a missing file as well as for an unreadable one, so this
        // covers both before the size is checked.
        ASSERT_FALSE(image.isNull()) << screenshot;
        EXPECT_GT(image.width(), 200);
        EXPECT_GT(image.height(), 200);
    }
    ExpectCleanTrace(*run);
    std::vector<Domain::TMailAccount> accounts;
    EXPECT_TRUE(StoredMessages(run->DataRoot(), accounts).empty());
    // The run leaves one account behind in the fresh profile, and it has to be disabled.
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts.front().DisplayName, "Reply smoke account");
    EXPECT_FALSE(accounts.front().IsEnabled);
}

// Fills the run's profile from the test process first, then lets the program open it and reply to
// the message by its id.
TEST_F(SelfTestRuns, ReplyRunToAStoredMessageShowsItAndRepliesToIt)
{
    auto run = NewRun("reply-stored");
    std::string messageId;
    {
        // The same exchange of the data folder variable as in StoredMessages, here for writing.
        // The context must be closed before the program starts on this profile.
        const char* old = std::getenv("VELMORA_DATA_DIR");
        const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("VELMORA_DATA_DIR", run->DataRoot().c_str(), 1);
        {
            Infrastructure::TVelmoraContext context(
                Infrastructure::TVelmoraStorageLayout::DefaultProfileFile(), true, Infrastructure::vwpAutomatic, nullptr);
            const std::string account = SeedLocalAccount(context);
            Domain::TMailFolder inbox;
            ASSERT_TRUE(context.FMailRepository->TryGetFolderByKind(account, Domain::mfkInbox, inbox));
            Domain::TMailMessage message;
            message.Id = Core::NewEntityId();
            message.AccountId = account;
            message.FolderId = inbox.Id;
            message.ConversationId = Core::NewEntityId();
            message.FromName = "Eva";
            message.FromAddress = "eva@smoke.example.test";
            message.ToAddresses = "kim@example.test";
            message.Subject = "Gespeicherte Nachricht";
            message.BodyKind = Domain::mbkHtml;
            // Thirty paragraphs give the reply a body of some length to load and quote. The plain
            // text stays short, as the message is stored as HTML.
            for (int i = 0; i < 30; ++i)
                message.BodyHtml += "<p>Gespeicherter Absatz mit etwas Text f\xC3\xBCr die Antwort.</p>";
            message.BodyText = "Gespeicherter Absatz";
            message.ReceivedUtc = Core::TDateTime::Now();
            context.FMailRepository->SaveMessage(message);
            // Carried out of the block, because the program is told by this id which message to
            // open.
            messageId = message.Id;
        }
        if (saved)
            ::setenv("VELMORA_DATA_DIR", saved->c_str(), 1);
        else
            ::unsetenv("VELMORA_DATA_DIR");
    }
    const std::string result = run->Folder() + "/reply-result.txt";
    run->Environment["VELMORA_REPLY_SMOKE_MESSAGE_ID"] = messageId;
    run->Environment["VELMORA_REPLY_SMOKE_RESULT"] = result;
    ASSERT_EQ(run->Run(), 0) << run->Output();
    const std::string text = ReadFile(result).substr(3);
    // Despite its name the flag also accepts a pass. Another verdict, such as a message that was
    // not found, fails the test and prints the text.
    const bool timing = text.rfind("PASS: LOAD=", 0) == 0 || text.rfind("FAIL: LOAD=", 0) == 0
        || text.rfind("FAIL: INPUT_DISPATCH=", 0) == 0 || text.rfind("FAIL: SURFACE_ENTER=", 0) == 0
        || text.rfind("FAIL: SURFACE_POST_ENTER_INPUT=", 0) == 0;
    EXPECT_TRUE(timing) << text;
    ExpectCleanTrace(*run);
    std::vector<Domain::TMailAccount> accounts;
    // The stored message alone: no draft of the reply.
    EXPECT_EQ(StoredMessages(run->DataRoot(), accounts).size(), 1u);
}

TEST_F(SelfTestRuns, ReplyRunOfAnUnknownMessageFailsWithoutAComposeWindow)
{
    auto run = NewRun("reply-unknown");
    const std::string result = run->Folder() + "/reply-result.txt";
    run->Environment["VELMORA_REPLY_SMOKE_MESSAGE_ID"] = "no-such-message";
    run->Environment["VELMORA_REPLY_SMOKE_RESULT"] = result;
    run->Environment["VELMORA_REPLY_SMOKE_SCREENSHOT"] = run->Folder() + "/shot.png";
    // The exit code is 0 even though the verdict is a failure: the verdict travels in the result
    // file, and the code only tells that the program ended in order.
    ASSERT_EQ(run->Run(), 0) << run->Output();
    EXPECT_EQ(ReadFile(result), std::string(SelfTestBom) + "FAIL: MESSAGE_NOT_FOUND");
    EXPECT_FALSE(FileExists(run->Folder() + "/shot.png"));
    // Neither a screenshot nor a stage file: the run stops at the lookup, before the steps that
    // would write them.
    EXPECT_FALSE(FileExists(result + ".stage"));
    ExpectCleanTrace(*run);
}

TEST_F(SelfTestRuns, BlankReplyIdLeavesTheEditorRunToStart)
{
    auto run = NewRun("blank-id");
    const std::string result = run->Folder() + "/editor-result.txt";
    // Blanks and a tab trim to nothing, which must count as no id at all. Otherwise the reply run,
    // first in the order, would start and keep the editor run from its turn.
    run->Environment["VELMORA_REPLY_SMOKE_MESSAGE_ID"] = "  \t ";
    run->Environment["VELMORA_REPLY_SMOKE_RESULT"] = run->Folder() + "/reply-result.txt";
    run->Environment["VELMORA_EDITOR_SMOKE"] = "1";
    run->Environment["VELMORA_EDITOR_SMOKE_RESULT"] = result;
    ASSERT_EQ(run->Run(), 0) << run->Output();
    // Checked along with the editor's pass, so the test proves both that the reply run was skipped
    // and that the next one took its place.
    EXPECT_FALSE(FileExists(run->Folder() + "/reply-result.txt"));
    EXPECT_EQ(ReadFile(result), std::string(SelfTestBom) + "PASS");
}

}
