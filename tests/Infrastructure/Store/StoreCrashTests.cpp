// Crashes and refused opens: a log left by a killed process holds committed
// transactions, and nothing that fails to open the file may lose them.

#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/EncryptedVfs.h"
#include "Infrastructure/Store/Sqlite.h"

#include "Core/Exceptions.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include "TestDeadline.h"

using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StoreTesting;

namespace {

// Opens through the shim, offering `key` when it is not empty; returns the open's code.
int OpenThroughShim(const std::string& path, const std::string& key, TDb& db)
{
    TEncryptedVfsKey slot;
    if (!key.empty()) {
        EXPECT_EQ(slot.Register(path, key), SQLITE_OK);
    }
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, EncryptedVfsName);
    // SQLite hands back a handle even when the open fails, and it must be closed, so db takes it
    // before the code is looked at.
    db.reset(handle);
    sqlite3_extended_result_codes(handle, 1);
    if (rc == SQLITE_OK)
        Exec(handle, "PRAGMA temp_store=MEMORY");
    return rc;
}

std::string RunShell(const std::string& script, const std::string& folder)
{
    // The script goes through a file, so quotes in its SQL need no escaping for the shell. Error
    // output is merged in because callers look for messages there.
    const std::string file = folder + "/script.sql";
    std::FILE* out = std::fopen(file.c_str(), "w");
    if (!out)
        return "cannot write script";
    std::fputs(script.c_str(), out);
    std::fclose(out);
    return RunCommand("/usr/bin/sqlite3 -batch :memory: < '" + file + "' 2>&1");
}

const std::string Extension = std::string(VELMORA_LIB_DIR) + "/velmora_sqlite_crypt.so";

class StoreCrashTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RegisterEncryptedVfs(), SQLITE_OK); }

    // A store whose log holds `rows` committed rows that no checkpoint has copied into
    // the file: the writer dies without closing its connection.
    void LeaveCrashedLog(int rows)
    {
        {
            // This connection is closed by the end of the block, before the fork, because a SQLite
            // connection must not be carried into a child process.
            TVelmoraDatabase db;
            db.Open(Path, true, vwpInteractive, Key);
            db.Connection().Execute("CREATE TABLE t(a INTEGER PRIMARY KEY, b BLOB)");
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TDb db;
            if (OpenThroughShim(Path, Key, db) != SQLITE_OK)
                _exit(2);
            // Automatic checkpoints would copy committed pages into the file, and the rows would
            // no longer exist in the log alone.
            Exec(db.get(), "PRAGMA wal_autocheckpoint=0");
            for (int i = 1; i <= rows; ++i)
                if (Exec(db.get(), "INSERT INTO t(a, b) VALUES (" + std::to_string(i) + ", randomblob(2000))") != SQLITE_OK)
                    _exit(3);
            // Leaving by _exit runs no destructors, so the connection is not closed; a normal
            // close would checkpoint the log and delete it.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // An empty log would make the comparisons that follow prove nothing.
        ASSERT_GT(std::filesystem::file_size(Path + "-wal"), 0u);
    }

    int64_t RowsWithTheRightKey()
    {
        // A successful open recovers the log, and closing as the last connection can fold it into
        // the file. So this runs after the bytes were compared, and each use needs a fresh crashed
        // log.
        TVelmoraDatabase db;
        db.Open(Path, false, vwpInteractive, Key);
        EXPECT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok");
        return db.Connection().QueryInteger("SELECT count(*) FROM t");
    }

    TTempFolder Folder;
    // Uses Folder, so it has to be declared after it: members are initialised in order of
    // declaration.
    const std::string Path = Folder.File("store.vms");
    const std::string Key = "key-" + UniqueMarker();
};

// Every way of opening the file without its key fails, changes neither the file nor
// its log, and the right key then finds every committed row.
TEST_F(StoreCrashTest, RefusedOpensLeaveACrashedLogIntact)
{
    const bool haveShell = std::filesystem::exists("/usr/bin/sqlite3");
    struct TAttempt {
        const char* Name;
        std::function<void()> Run;
    };
    const std::vector<TAttempt> attempts = {
        {"wrong key through a key slot",
            [&] {
                TDb db;
                EXPECT_EQ(OpenThroughShim(Path, Key + "x", db), SQLITE_NOTADB);
            }},
        {"wrong key through PRAGMA key",
            [&] {
                TDb db;
                ASSERT_EQ(OpenThroughShim(Path, "", db), SQLITE_OK);
                std::string error;
                EXPECT_EQ(Exec(db.get(), "PRAGMA key='" + Key + "x'", &error), SQLITE_NOTADB) << error;
                int rc = SQLITE_OK;
                QueryInteger(db.get(), "SELECT count(*) FROM t", &rc);
                EXPECT_EQ(rc & 0xFF, SQLITE_NOTADB);
            }},
        {"no key through the shim",
            [&] {
                TDb db;
                ASSERT_EQ(OpenThroughShim(Path, "", db), SQLITE_OK);
                int rc = SQLITE_OK;
                QueryInteger(db.get(), "SELECT count(*) FROM t", &rc);
                EXPECT_EQ(rc & 0xFF, SQLITE_NOTADB);
            }},
        {"the store with a wrong key",
            [&] {
                TVelmoraDatabase db;
                try {
                    db.Open(Path, false, vwpInteractive, Key + "x");
                    ADD_FAILURE() << "opened";
                } catch (const ESqliteError& e) {
                    EXPECT_EQ(e.ResultCode(), SQLITE_NOTADB) << e.what();
                }
            }},
        {"the store with an empty key",
            [&] {
                TVelmoraDatabase db;
                // An empty key is refused as misuse, not as a wrong key, and allowing creation
                // must not change that or replace the existing file.
                EXPECT_THROW(db.Open(Path, false, vwpInteractive, ""), Velmora::Core::EInvalidOperation);
                EXPECT_THROW(db.Open(Path, true, vwpInteractive, ""), Velmora::Core::EInvalidOperation);
            }},
        {"the shell with a mistyped PRAGMA key",
            [&] {
                if (haveShell) {
                    const std::string output = RunShell(".load " + Extension + "\n.open " + Path + "\nPRAGMA key='" + Key + "y';\nSELECT count(*) FROM t;\n", Folder.Path());
                    EXPECT_NE(output.find("this key does not open the database"), std::string::npos) << output;
                }
            }},
    };
    for (const TAttempt& attempt : attempts) {
        SCOPED_TRACE(attempt.Name);
        // Made anew for each attempt, since the check with the right key uses up the log.
        LeaveCrashedLog(40);
        const auto file = ReadAllBytes(Path);
        const auto log = ReadAllBytes(Path + "-wal");
        attempt.Run();
        EXPECT_EQ(ReadAllBytes(Path), file);
        ASSERT_TRUE(std::filesystem::exists(Path + "-wal"));
        EXPECT_EQ(ReadAllBytes(Path + "-wal"), log);
        EXPECT_EQ(RowsWithTheRightKey(), 40);
        // Clears the file and its side files; LeaveCrashedLog creates table t again and would fail
        // on an old store.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            std::filesystem::remove(Path + suffix);
    }
}

// Two writer processes, each also reading the rows of the other, are killed with
// SIGKILL in the middle of their work, round after round. After each round a wrong key
// and an empty key are refused, and the right key finds every row whose commit a
// writer had reported.
TEST_F(StoreCrashTest, KilledWritersLoseNothingAcrossRefusedOpens)
{
    {
        TVelmoraDatabase db;
        db.Open(Path, true, vwpInteractive, Key);
        db.Connection().Execute("CREATE TABLE t(a INTEGER PRIMARY KEY, writer INTEGER, b BLOB)");
    }
    constexpr int kRounds = 6;
    std::set<int64_t> reported;
    int errors = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int round = 0; round < kRounds; ++round) {
        int pipes[2][2];
        pid_t writers[2];
        for (int w = 0; w < 2; ++w) {
            ASSERT_EQ(pipe(pipes[w]), 0);
            writers[w] = fork();
            ASSERT_GE(writers[w], 0);
            if (writers[w] == 0) {
                close(pipes[w][0]);
                try {
                    TVelmoraDatabase db;
                    db.Open(Path, false, vwpBackground, Key);
                    auto& c = db.Connection();
                    // With room for just 20 pages, the queries have to fetch pages again from the
                    // file and the log instead of memory.
                    c.Execute("PRAGMA cache_size=20");
                    for (int64_t i = 0;; ++i) {
                        // Gives each writer of each round a range of a million ids: round 2,
                        // writer 1, i = 7 becomes (2 * 2 + 1) * 1000000 + 7 = 5000007.
                        const int64_t id = (int64_t(round) * 2 + w) * 1000000 + i;
                        {
                            // The lease is taken before the transaction begins and, as locals are
                            // destroyed in reverse order, is let go after it has ended.
                            auto lease = AcquireWriteLease(&c);
                            TSqliteTransaction transaction(c);
                            // random() is signed, so the remainder runs from -5999 to 5999 and abs
                            // makes the blobs 1500 to 7499 bytes long.
                            c.Execute("INSERT INTO t(a, writer, b) VALUES (" + std::to_string(id) + ", " + std::to_string(w) + ", randomblob(1500 + abs(random() % 6000)))");
                            transaction.Commit();
                        }
                        const std::string line = std::to_string(id) + "\n";
                        // Reported only once Commit has returned, so a reported id must be found
                        // later. The short line goes out in one write, which a pipe does not
                        // split.
                        if (write(pipes[w][1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                            _exit(4);
                        // Reads pages the other process wrote into the shared log.
                        c.QueryInteger("SELECT count(*), sum(length(b)) FROM t WHERE writer = " + std::to_string(1 - w));
                        // After rows 50, 100 and so on, copies log pages into the file without
                        // waiting for the other writer, so a kill can also land in a checkpoint.
                        if (i % 50 == 49)
                            c.Execute("PRAGMA wal_checkpoint(PASSIVE)");
                    }
                } catch (const std::exception& e) {
                    const std::string line = std::string("E ") + e.what() + "\n";
                    [[maybe_unused]] auto ignored = write(pipes[w][1], line.data(), line.size());
                    _exit(5);
                }
            }
            // Closing the parent's write end lets the later read see end of file once the writer
            // is dead; kept open, it would block that read. Done before the next fork, so the
            // second writer does not inherit it.
            close(pipes[w][1]);
        }
        // Both writers are killed in the middle of their work: once each has reported a
        // few commits (however slow the machine is), and a little later in every round.
        std::string texts[2];
        char buffer[4096];
        const auto waitUntil = std::chrono::steady_clock::now() + Velmora::TestWait::WaitDeadline();
        auto reportedLines = [&](int w) { return std::count(texts[w].begin(), texts[w].end(), '\n'); };
        while ((reportedLines(0) < 20 || reportedLines(1) < 20) && std::chrono::steady_clock::now() < waitUntil
            && texts[0].find("E ") == std::string::npos && texts[1].find("E ") == std::string::npos) {
            pollfd fds[2] = {{pipes[0][0], POLLIN, 0}, {pipes[1][0], POLLIN, 0}};
            if (poll(fds, 2, 50) <= 0)
                continue;
            // A hang-up is read too, because a dead writer's last lines may still be in the pipe.
            for (int w = 0; w < 2; ++w)
                if (fds[w].revents & (POLLIN | POLLHUP)) {
                    const ssize_t n = read(pipes[w][0], buffer, sizeof buffer);
                    if (n > 0)
                        texts[w].append(buffer, static_cast<size_t>(n));
                }
        }
        // 10 ms in round 0 and 210 ms in round 5, so the kill falls at different points of the
        // work.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 40 * round));
        for (pid_t writer : writers)
            kill(writer, SIGKILL);
        for (int w = 0; w < 2; ++w) {
            int status = 0;
            // Both writers got the signal already. Waiting for the exit first makes sure that
            // nothing is written behind the reads that drain the pipe.
            ASSERT_EQ(waitpid(writers[w], &status, 0), writers[w]);
            std::string& text = texts[w];
            ssize_t n = 0;
            while ((n = read(pipes[w][0], buffer, sizeof buffer)) > 0)
                text.append(buffer, static_cast<size_t>(n));
            close(pipes[w][0]);
            size_t start = 0;
            while (start < text.size()) {
                // Only whole lines count: a tail without its newline ends the loop and is dropped.
                size_t end = text.find('\n', start);
                if (end == std::string::npos)
                    break;
                const std::string line = text.substr(start, end - start);
                if (!line.empty() && line[0] == 'E') {
                    ++errors;
                    ADD_FAILURE() << "writer " << w << " of round " << round << ": " << line;
                } else {
                    reported.insert(std::stoll(line));
                }
                start = end + 1;
            }
        }
        // The refused opens.
        {
            // These come before the open with the right key, which would recover the log the
            // writers left and so take away what is under test.
            TVelmoraDatabase db;
            EXPECT_THROW(db.Open(Path, false, vwpInteractive, Key + "-wrong"), ESqliteError);
            EXPECT_THROW(db.Open(Path, false, vwpInteractive, ""), Velmora::Core::EInvalidOperation);
        }
        TVelmoraDatabase db;
        db.Open(Path, false, vwpInteractive, Key);
        ASSERT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok") << "round " << round;
        const int64_t present = db.Connection().QueryInteger("SELECT count(*) FROM t");
        int64_t missing = 0;
        for (int64_t id : reported)
            if (db.Connection().QueryInteger("SELECT count(*) FROM t WHERE a = " + std::to_string(id)) != 1)
                ++missing;
        EXPECT_EQ(missing, 0) << "round " << round;
        // A commit that returned but was not yet reported may be present as well.
        EXPECT_LE(static_cast<int64_t>(reported.size()), present);
        // Each killed writer can leave one such commit, so the surplus is at most 2 after round 0
        // and 12 after round 5.
        EXPECT_LE(present, static_cast<int64_t>(reported.size()) + 2 * (round + 1));
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(errors, 0);
    EXPECT_GT(reported.size(), 50u);
    std::printf("[ figures  ] %d rounds of 2 killed writers, %zu reported commits, all present, %lld ms\n", kRounds, reported.size(),
        static_cast<long long>(elapsed));
}

// A rekey while another process keeps committing: every commit that returned is in
// the rewritten file, under the new key.
TEST_F(StoreCrashTest, RekeyLosesNoCommitOfAnotherProcess)
{
    {
        TVelmoraDatabase db;
        db.Open(Path, true, vwpInteractive, Key);
        db.Connection().Execute("CREATE TABLE t(a INTEGER PRIMARY KEY, b BLOB)");
    }
    const std::string newKey = Key + "-new";
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        std::string key = Key;
        // The number rises after a failed attempt too, so the ids may have gaps; the final check
        // asks for reported ids, not for a full sequence.
        for (int64_t i = 1;; ++i) {
            try {
                TVelmoraDatabase db;
                // Opened and closed for each row, which leaves moments when the file is not open
                // here; the rekey needs one of those.
                db.Open(Path, false, vwpInteractive, key);
                db.Connection().Execute("INSERT INTO t(a, b) VALUES (" + std::to_string(i) + ", randomblob(3000))");
                db.Close();
                const std::string line = std::to_string(i) + "\n";
                if (write(pipeFds[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
                    _exit(4);
                usleep(3000);
            } catch (const ESqliteError& e) {
                // The file was rekeyed (or replaced while this one waited): from now on
                // the new key.
                if (e.ResultCode() == SQLITE_NOTADB)
                    key = newKey;
            } catch (...) {
            }
        }
    }
    close(pipeFds[1]);
    // Reads the writer's reports until `count` more arrived (or 30 seconds passed).
    std::string text;
    auto awaitCommits = [&](size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + Velmora::TestWait::WaitDeadline();
        // Counts newlines from this call on, while text keeps the output of the whole test for the
        // final check.
        size_t seen = 0;
        while (seen < count && std::chrono::steady_clock::now() < deadline) {
            pollfd ready {pipeFds[0], POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0)
                return;
            text.append(buffer, static_cast<size_t>(n));
            seen += static_cast<size_t>(std::count(buffer, buffer + n, '\n'));
        }
    };
    awaitCommits(10);
    int attempts = 0;
    bool rekeyed = false;
    Velmora::TestWait::WaitUntil("a moment the file is not open elsewhere, to rekey it", [&] {
        ++attempts;
        try {
            // Throws EInvalidOperation while the file is open elsewhere, and the wait tries again
            // after 2 ms.
            TVelmoraDatabase::RekeyFile(Path, Key, newKey);
            rekeyed = true;
        } catch (const Velmora::Core::EInvalidOperation&) {
            // Open elsewhere at that moment.
        }
        return rekeyed;
    }, [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); });
    awaitCommits(10);
    // The child loops without end, so it is killed before the assertions, which could return early
    // and leave it running.
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    char buffer[4096];
    ssize_t n = 0;
    // Reads to end of file, which comes because the child held the last write end.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    ASSERT_TRUE(rekeyed) << attempts << " attempts";
    std::set<int64_t> reported;
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        reported.insert(std::stoll(text.substr(start, end - start)));
    ASSERT_GE(reported.size(), 20u);
    TVelmoraDatabase db;
    db.Open(Path, false, vwpInteractive, newKey);
    EXPECT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok");
    int64_t missing = 0;
    for (int64_t id : reported)
        if (db.Connection().QueryInteger("SELECT count(*) FROM t WHERE a = " + std::to_string(id)) != 1)
            ++missing;
    EXPECT_EQ(missing, 0) << "of " << reported.size() << " reported commits";
}

}
