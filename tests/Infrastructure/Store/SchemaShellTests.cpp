// The stock sqlite3 shell as a peer: it builds an old store file from the fixture SQL,
// and it reads the upgraded file back.

#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

// POSIX leaves this declaration to the program; posix_spawnp gets it so that the child inherits
// the test's environment.
extern char** environ;

using namespace Velmora::Infrastructure;
using namespace SchemaTestSupport;

namespace {

// ExitCode stays -1 for a child ended by a signal; Output holds stdout and stderr mixed, as both
// go into one pipe.
struct TRunResult {
    int ExitCode = -1;
    std::string Output;
};

// Runs a program found on the PATH with an argument vector (no shell); nullopt when it
// cannot be started.
std::optional<TRunResult> RunProgram(const std::vector<std::string>& arguments)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    // The spawned program finds the end of its arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before reading: while it is open, read() never
    // reports the end and the loop below hangs.
    close(pipeFds[1]);
    if (rc != 0) {
        close(pipeFds[0]);
        return std::nullopt;
    }
    TRunResult result;
    char buffer[4096];
    ssize_t n = 0;
    // Drained before waitpid: a child with more output than the pipe holds would block in its
    // write and never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        result.Output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string FixturePath(const std::string& name)
{
    return std::string(VELMORA_TEST_DATA_DIR) + "/Store/fixtures/" + name;
}

}

TEST(SchemaWithStockShell, ShellBuiltVersion10FileUpgradesAndReadsBack)
{
    TTempStore store("shell");
    // -bail makes the shell stop at the first SQL error with a nonzero exit code, so a half-built
    // file does not go on to the upgrade.
    const auto built = RunProgram({"sqlite3", "-bail", store.File(), ".read " + FixturePath("v10-schema.sql"), ".read " + FixturePath("v10-merge-data.sql")});
    if (!built)
        GTEST_SKIP() << "the sqlite3 shell is not installed";
    ASSERT_EQ(built->ExitCode, 0) << built->Output;

    {
        TSqliteConnection connection;
        store.Open(connection);
        EXPECT_EQ(SchemaVersion(connection), 10);
        UpgradeSchema(connection);
    }

    // Six statements, five lines: foreign_key_check prints nothing when no reference is broken, so
    // the application id follows "ok" directly.
    const auto read = RunProgram({"sqlite3", store.File(), "PRAGMA integrity_check;", "PRAGMA foreign_key_check;", "PRAGMA application_id;",
        "SELECT value FROM schema_info WHERE key = 'schema_version';", "SELECT count(*) FROM messages;",
        "SELECT m.id FROM message_fts f JOIN messages m ON m.rowid = f.rowid WHERE message_fts MATCH '\"Sech\"*';"});
    ASSERT_TRUE(read);
    EXPECT_EQ(read->ExitCode, 0) << read->Output;
    EXPECT_EQ(read->Output, "ok\n1447841106\n46\n6\nm6\n");
}
