// Start modes and the trace writer of the entry routine, in this process: the switch
// and path rules, the single-instance names, the trace line form and the default trace
// file's rewrite at "VELMORA_STORAGE_READY".

#include "ProgramRun.h"

#include "UI/Shell/StartModes.h"
#include "UI/Shell/StartupTrace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace fs = std::filesystem;

namespace Velmora::UI::ShellTesting {

namespace {

// Checks the start rules by setting environment variables in this process and calling the shell
// functions directly, with no program launched. A scope guard first takes the listed variables out
// of the environment, then puts in those of the case, and undoes both when the scope ends, so one
// row cannot leak into the next. The table tests ask for the lock name, the run to start and the
// steps before it; the trace tests write steps into a temporary folder and read the file back. A
// variable that a case sets has to be in this list, because the guard saves and restores just
// these names.
const char* const ModeVariables[] = { "VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE", "VELMORA_STARTUP_SMOKE",
    "VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "VELMORA_STORAGE_REOPEN_SMOKE", "VELMORA_STARTUP_SMOKE_RESULT",
    "VELMORA_DIALOG_SMOKE", "VELMORA_DIALOG_SMOKE_DIR", "VELMORA_RIBBON_SMOKE_DIR", "VELMORA_EDITOR_SMOKE",
    "VELMORA_STARTUP_TRACE_FILE", "VELMORA_DATA_DIR", "VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", "VELMORA_REPLY_SMOKE_MESSAGE_ID",
    "VELMORA_MESSAGE_OPEN_SMOKE" };

// Sets the variables for one case and restores the environment afterwards.
class TScopedEnvironment {
public:
    // Clearing comes before setting, so a case sees its own values and nothing from the shell that
    // started the tests. An empty map therefore means that none of the listed variables is set.
    explicit TScopedEnvironment(const std::map<std::string, std::string>& AValues)
    {
        for (const char* name : ModeVariables) {
            const char* old = std::getenv(name);
            // The text is copied before the variable is removed, because the pointer from getenv
            // may not survive a change of the environment. No value records that the variable was
            // absent, which differs from one set to an empty text.
            FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
            ::unsetenv(name);
        }
        for (const auto& [name, value] : AValues)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    // Variables that were absent before are removed again rather than set to an empty text. The
    // environment belongs to the whole process, so two guards must not overlap on different
    // threads.
    ~TScopedEnvironment()
    {
        for (const auto& [name, value] : FSaved)
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

using TEnv = std::map<std::string, std::string>;

// One row: the variables to set and the ending expected after the base name. An empty ending means
// the plain name, the one a normal start uses.
struct TLockNameCase {
    const char* Name;
    std::map<std::string, std::string> Environment;
    const char* Suffix;
};

}

TEST(StartModes, SingleInstanceNameFollowsTheFirstRuleThatHolds)
{
    // The rows fix the order startup, dialog, ribbon. A dialog switch counts here just with a
    // folder that is not blank, so with the switch on, no dialog folder and ribbon folder "x" the
    // rule falls through to ".RibbonSmoke". Switches need exactly "1": "yes", " 1" and "1 " leave
    // the plain name, whereas a folder may have blanks around it.
    const TLockNameCase cases[] = {
        { "nothing set", {}, "" },
        { "headless", { { "VELMORA_WINDOWS_HEADLESS_STARTUP_SMOKE", "1" } }, ".StartupSmoke" },
        { "startup", { { "VELMORA_STARTUP_SMOKE", "1" } }, ".StartupSmoke" },
        { "live profile", { { "VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "1" } }, ".StartupSmoke" },
        { "storage reopen alone", { { "VELMORA_STORAGE_REOPEN_SMOKE", "1" } }, ".StartupSmoke" },
        { "startup wins over ribbon", { { "VELMORA_STARTUP_SMOKE", "1" }, { "VELMORA_RIBBON_SMOKE_DIR", "/tmp/r" } },
            ".StartupSmoke" },
        { "dialog with folder", { { "VELMORA_DIALOG_SMOKE", "1" }, { "VELMORA_DIALOG_SMOKE_DIR", "/tmp/d" } }, ".DialogSmoke" },
        { "dialog without folder", { { "VELMORA_DIALOG_SMOKE", "1" } }, "" },
        { "dialog with blank folder", { { "VELMORA_DIALOG_SMOKE", "1" }, { "VELMORA_DIALOG_SMOKE_DIR", " \t " } }, "" },
        { "dialog without folder, ribbon", { { "VELMORA_DIALOG_SMOKE", "1" }, { "VELMORA_RIBBON_SMOKE_DIR", "x" } },
            ".RibbonSmoke" },
        { "ribbon", { { "VELMORA_RIBBON_SMOKE_DIR", " /tmp/r " } }, ".RibbonSmoke" },
        { "ribbon blank", { { "VELMORA_RIBBON_SMOKE_DIR", "   " } }, "" },
        { "switch yes", { { "VELMORA_STARTUP_SMOKE", "yes" } }, "" },
        { "switch true", { { "VELMORA_STARTUP_SMOKE", "true" } }, "" },
        { "switch blank-1", { { "VELMORA_STARTUP_SMOKE", " 1" } }, "" },
        { "switch 1-blank", { { "VELMORA_STARTUP_SMOKE", "1 " } }, "" },
        { "editor", { { "VELMORA_EDITOR_SMOKE", "1" } }, "" },
    };
    for (const TLockNameCase& row : cases) {
        // The guard lives for one pass of the loop, so the environment is back in its old state
        // before the next row is set up.
        TScopedEnvironment environment(row.Environment);
        EXPECT_EQ(SingleInstanceName(), std::string(SingleInstanceBaseName) + row.Suffix) << row.Name;
    }
}

TEST(StartModes, HeadlessAndSwallowingModes)
{
    {
        // The reopen switch alone is no self test here, although the table above gives it the
        // ".StartupSmoke" name. The lock name and the mode are decided by different conditions.
        TScopedEnvironment environment(TEnv { { "VELMORA_STORAGE_REOPEN_SMOKE", "1" } });
        EXPECT_FALSE(IsStorageReopenSelfTest());
        EXPECT_FALSE(IsHeadlessStartupSelfTest());
    }
    {
        // With a result path as well, the reopen test is on and also counts as headless. The path
        // comes back without its blanks, " r " as "r".
        TScopedEnvironment environment(TEnv { { "VELMORA_STORAGE_REOPEN_SMOKE", "1" }, { "VELMORA_STARTUP_SMOKE_RESULT", " r " } });
        EXPECT_TRUE(IsStorageReopenSelfTest());
        EXPECT_TRUE(IsHeadlessStartupSelfTest());
        EXPECT_EQ(StartPath("VELMORA_STARTUP_SMOKE_RESULT"), "r");
    }
    {
        // The dialog switch is enough for swallowing errors; the folder that the lock name asks
        // for is not needed.
        TScopedEnvironment environment(TEnv { { "VELMORA_DIALOG_SMOKE", "1" } });
        EXPECT_TRUE(SwallowsEscapedErrors());
    }
    {
        TScopedEnvironment environment(TEnv { { "VELMORA_EDITOR_SMOKE", "1" } });
        EXPECT_TRUE(SwallowsEscapedErrors());
    }
    {
        TScopedEnvironment environment(TEnv { { "VELMORA_DIALOG_SMOKE", "true" } });
        EXPECT_FALSE(SwallowsEscapedErrors());
    }
}

TEST(StartupTrace, LineForms)
{
    // The number is right-aligned in eight columns: 0 gets seven blanks before it and 1234 gets
    // four. Lines end in CR LF on this platform too, so the file has to be written in binary form.
    EXPECT_EQ(StartupTraceLine(0, "PROGRAM_BEGIN"), "       0 ms PROGRAM_BEGIN\r\n");
    EXPECT_EQ(StartupTraceLine(1234, "X"), "    1234 ms X\r\n");
    // Wider numbers widen the field.
    EXPECT_EQ(StartupTraceLine(123456789, "X"), "123456789 ms X\r\n");
    // The shell's form differs in the unit word alone: "ticks" in place of "ms", with the same
    // eight columns.
    EXPECT_EQ(ShellTraceLine(42, "FORM_CREATE_BEGIN"), "      42 ticks FORM_CREATE_BEGIN\r\n");
}

TEST(StartupTrace, DefaultFileIsRewrittenAtStorageReadyWithAByteOrderMark)
{
    std::string root = MakeTempFolder("trace");
    std::string file = root + "/lifecycle-last.log";
    // The temporary stream closes at the end of this statement, so the old content is on disk
    // before the first trace call opens the file.
    std::ofstream(file, std::ios::binary) << "old run\r\n";
    {
        // The guard has removed the variable for a named trace file, so the lines go to the
        // default file under the data folder.
        TScopedEnvironment environment(TEnv { { "VELMORA_DATA_DIR", root } });
        WriteStartupTrace("PROGRAM_BEGIN");
        WriteStartupTrace("VELMORA_STORAGE_MIGRATION_BEGIN");
        std::string before = ReadFile(file);
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the text begins with the old run. Up to the storage step, lines are appended.
        EXPECT_EQ(before.rfind("old run\r\n", 0), 0u);
        EXPECT_NE(before.find(" ms VELMORA_STORAGE_MIGRATION_BEGIN\r\n"), std::string::npos);
        // The lower-case spelling shows that the step is recognised without regard to case, while
        // the line keeps the spelling it was given.
        WriteStartupTrace("velmora_storage_ready");
        WriteStartupTrace("HTML_CONFIGURED");
    }
    std::string text = ReadFile(file);
    // The three bytes are the UTF-8 byte order mark. The test stops here if they are missing,
    // since the later checks assume a rewritten file.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u) << text;
    EXPECT_EQ(text.find("old run"), std::string::npos);
    // The two steps written before the storage step are gone together with the old run; the
    // storage step itself is the first line of the new content.
    EXPECT_EQ(TraceSteps(file), (std::vector<std::string> { "velmora_storage_ready", "HTML_CONFIGURED" }));
    fs::remove_all(root);
}

TEST(StartupTrace, MissingDataRootLosesTheLinesAndANamedFileOnlyGrows)
{
    std::string folder = MakeTempFolder("trace-named");
    std::string missingRoot = folder + "/not-there";
    {
        // The folder does not exist, and the trace must neither create it nor let an error out: a
        // throw from one of these three calls would fail the test.
        TScopedEnvironment environment(TEnv { { "VELMORA_DATA_DIR", missingRoot } });
        WriteStartupTrace("PROGRAM_BEGIN");
        WriteStartupTrace("VELMORA_STORAGE_READY");
        WriteShellTrace("FORM_CREATE_BEGIN");
    }
    EXPECT_FALSE(fs::exists(missingRoot));

    std::string named = folder + "/named.log";
    std::ofstream(named, std::ios::binary) << "kept\r\n";
    {
        // The named file is used although the data folder is missing, and the blank and tab around
        // its path are cut off.
        TScopedEnvironment environment(TEnv { { "VELMORA_DATA_DIR", missingRoot }, { "VELMORA_STARTUP_TRACE_FILE", "  " + named + "\t" } });
        WriteStartupTrace("PROGRAM_BEGIN");
        WriteStartupTrace("VELMORA_STORAGE_READY");
        WriteShellTrace("FORM_CREATE_BEGIN");
    }
    std::string text = ReadFile(named);
    EXPECT_EQ(text.rfind("kept\r\n", 0), 0u);
    EXPECT_EQ(text.find("\xEF\xBB\xBF"), std::string::npos);
    // At a named file the storage step is an ordinary line, so the step before it stays. Shell
    // steps go to the same file, and both the "ms" and the "ticks" form are read back as steps.
    EXPECT_EQ(TraceSteps(named), (std::vector<std::string> { "PROGRAM_BEGIN", "VELMORA_STORAGE_READY", "FORM_CREATE_BEGIN" }));
    fs::remove_all(folder);
}

}

namespace Velmora::UI::ShellTesting {

// Several switches at once: only the first run of the start order starts; words, blanks
// around the 1 and blank ids or folders count as off.
TEST(StartModes, OnlyTheFirstMatchingRunStarts)
{
    // The run and the lock name are checked side by side because they follow separate rules and
    // may disagree.
    struct TRunCase {
        const char* Name;
        TEnv Environment;
        TVelSelfTestRun Run;
        const char* Suffix;
    };
    // Two rows show the difference. Message open with a ribbon folder starts strMessageOpen but
    // takes the name ".RibbonSmoke", and the dialog switch without a folder starts strDialog under
    // the plain name. A blank id falls through to the next candidate, so " \t " for the scroll id
    // starts strReply.
    const TRunCase cases[] = {
        { "nothing", {}, strNone, "" },
        { "startup and ribbon", { { "VELMORA_STARTUP_SMOKE", "1" }, { "VELMORA_RIBBON_SMOKE_DIR", "/tmp/r" } }, strStartup, ".StartupSmoke" },
        { "live profile before dialog", { { "VELMORA_LIVE_PROFILE_STARTUP_SMOKE", "1" }, { "VELMORA_DIALOG_SMOKE", "1" } }, strStartup,
            ".StartupSmoke" },
        { "dialog before scroll", { { "VELMORA_DIALOG_SMOKE", "1" }, { "VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", "x" } }, strDialog, "" },
        { "scroll before reply", { { "VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", " synthetic-html-scroll " },
                                   { "VELMORA_REPLY_SMOKE_MESSAGE_ID", "y" } }, strHtmlScroll, "" },
        { "blank scroll id", { { "VELMORA_HTML_SCROLL_SMOKE_MESSAGE_ID", " \t " }, { "VELMORA_REPLY_SMOKE_MESSAGE_ID", "y" } }, strReply,
            "" },
        { "reply before editor", { { "VELMORA_REPLY_SMOKE_MESSAGE_ID", "y" }, { "VELMORA_EDITOR_SMOKE", "1" } }, strReply, "" },
        { "editor before message open", { { "VELMORA_EDITOR_SMOKE", "1" }, { "VELMORA_MESSAGE_OPEN_SMOKE", "1" } }, strEditor, "" },
        { "message open before ribbon", { { "VELMORA_MESSAGE_OPEN_SMOKE", "1" }, { "VELMORA_RIBBON_SMOKE_DIR", "/tmp/r" } },
            strMessageOpen, ".RibbonSmoke" },
        { "ribbon", { { "VELMORA_RIBBON_SMOKE_DIR", "/tmp/r" } }, strRibbon, ".RibbonSmoke" },
        { "blank ribbon folder", { { "VELMORA_RIBBON_SMOKE_DIR", "  " } }, strNone, "" },
        { "startup true", { { "VELMORA_STARTUP_SMOKE", "true" }, { "VELMORA_RIBBON_SMOKE_DIR", "/tmp/r" } }, strRibbon, ".RibbonSmoke" },
        { "startup blank-1", { { "VELMORA_STARTUP_SMOKE", " 1" }, { "VELMORA_DIALOG_SMOKE", "1 " } }, strNone, "" },
    };
    for (const TRunCase& entry : cases) {
        SCOPED_TRACE(entry.Name);
        TScopedEnvironment environment(entry.Environment);
        EXPECT_EQ(SelfTestRunToStart(), entry.Run);
        EXPECT_EQ(SingleInstanceName(), std::string(SingleInstanceBaseName) + entry.Suffix);
    }
}

// Offline: no push workers, no outbox send. Online: the push refresh outside the ribbon
// run, and the outbox send once when one is pending.
TEST(StartModes, TheStepsBeforeTheRunFollowTheOnlineState)
{
    // The first three flags are the input and the last two the expected answer.
    struct TStepCase {
        bool Offline, Ribbon, Pending;
        bool Push, Outbox;
    };
    // Push is expected when online and outside the ribbon run, the outbox send when online with
    // something pending. The fifth row, online with ribbon and pending, thus gives no push but one
    // send.
    const TStepCase cases[] = {
        { true, false, true, false, false },
        { true, true, true, false, false },
        { false, false, false, true, false },
        { false, false, true, true, true },
        { false, true, true, false, true },
        { false, true, false, false, false },
    };
    for (const TStepCase& entry : cases) {
        // A failure names its row by the three inputs run together, such as "falsetruetrue" for
        // the fifth row.
        SCOPED_TRACE(testing::Message() << entry.Offline << entry.Ribbon << entry.Pending);
        const TVelSelfTestStartSteps steps = SelfTestStartSteps(entry.Offline, entry.Ribbon, entry.Pending);
        EXPECT_EQ(steps.RefreshPushNotifications, entry.Push);
        EXPECT_EQ(steps.QueueOutboxSend, entry.Outbox);
    }
}

}
