/*
 * Exercises the SQLite wrapper on a real file: binding and reading values, cached statements,
 * error reporting, transactions, closing and interrupts. The fixture opens FConnection on test.db
 * in a folder of its own before a test and removes that folder afterwards, so tests share no
 * tables and can reuse the name t. Engine failures are expected as ESqliteError with SQLite's own
 * codes, while misuse of the wrapper, such as an unknown name or two statements in one Prepare, is
 * expected as EArgumentException.
 */
#include "Infrastructure/Store/Sqlite.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

using namespace Velmora::Infrastructure;
namespace fs = std::filesystem;

namespace {

class SqliteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name together keep runs side by side apart; a folder left by an
        // earlier process with the same id is removed first, or CREATE TABLE would meet old
        // tables.
        FDir = fs::temp_directory_path() / ("velmora-sqlite-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(FDir);
        fs::create_directories(FDir);
        TSqliteOpenOptions options;
        // The file does not exist yet, and the default options refuse to create it.
        options.Create = true;
        FConnection.Open((FDir / "test.db").string(), options);
    }
    void TearDown() override
    {
        FConnection.Close();
        fs::remove_all(FDir);
    }

    fs::path FDir;
    TSqliteConnection FConnection;
};

}

TEST_F(SqliteTest, NamedParametersAndColumnsByName)
{
    FConnection.Execute("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, score REAL, data BLOB, flag INTEGER);");
    auto insert = FConnection.Prepare("INSERT INTO t (id, name, score, data, flag) VALUES (:id, :name, :score, :data, :flag)");
    const uint8_t bytes[] = {0, 1, 2, 0xFF};
    // Names bind with or without their colon. The blob starts with a zero byte, so its length has
    // to be passed and kept.
    insert.BindInteger(":id", 7).BindText("name", "Grüße").BindDouble(":score", 2.5).BindBlob(":data", bytes, sizeof bytes).BindBoolean(":flag", true);
    EXPECT_EQ(insert.Execute(), 1);

    auto select = FConnection.Prepare("SELECT id, name AS Name, score, data, flag FROM t");
    ASSERT_TRUE(select.Step());
    // Lookup by name ignores case: "ID" finds id, and "name" finds the alias Name.
    EXPECT_EQ(select.ColumnInteger("ID"), 7);
    EXPECT_EQ(select.ColumnText("name"), "Grüße");
    EXPECT_DOUBLE_EQ(select.ColumnDouble("score"), 2.5);
    EXPECT_EQ(select.ColumnBlob("data"), std::vector<uint8_t>(bytes, bytes + sizeof bytes));
    EXPECT_TRUE(select.ColumnBoolean("flag"));
    EXPECT_FALSE(select.Step());
    EXPECT_THROW(select.ColumnIndex("missing"), Velmora::Core::EArgumentException);
    EXPECT_THROW(insert.BindText(":nope", "x"), Velmora::Core::EArgumentException);
}

TEST_F(SqliteTest, EmptyTextAndBlobAreNotNull)
{
    FConnection.Execute("CREATE TABLE t (a TEXT, b BLOB);");
    // Both values carry a null pointer, since a default string_view has null data. SQLite's bind
    // calls store NULL for a null pointer, so the wrapper has to keep empty apart from NULL
    // itself.
    FConnection.Prepare("INSERT INTO t VALUES (:a, :b)").BindText(":a", std::string_view()).BindBlob(":b", nullptr, 0).Execute();
    EXPECT_EQ(FConnection.QueryInteger("SELECT count(*) FROM t WHERE a IS NOT NULL AND b IS NOT NULL"), 1);
    EXPECT_EQ(FConnection.QueryText("SELECT typeof(a) || typeof(b) FROM t"), "textblob");
}

TEST_F(SqliteTest, CachedStatementsAreReusedAndSafeWhenNested)
{
    FConnection.Execute("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2);");
    sqlite3_stmt* first = nullptr;
    sqlite3_stmt* second = nullptr;
    {
        auto outer = FConnection.Prepare("SELECT v FROM t ORDER BY v");
        first = outer.Handle();
        ASSERT_TRUE(outer.Step());
        // The same SQL while the first is mid-iteration gets its own statement.
        auto inner = FConnection.Prepare("SELECT v FROM t ORDER BY v");
        second = inner.Handle();
        // On a shared statement the inner Step would move on to row 2 and the outer query would
        // lose its place.
        EXPECT_NE(second, first);
        ASSERT_TRUE(inner.Step());
        EXPECT_EQ(inner.ColumnInteger(0), 1);
        ASSERT_TRUE(outer.Step());
        EXPECT_EQ(outer.ColumnInteger(0), 2);
    }
    // The block has ended, so both handles are back, and either may be handed out.
    auto again = FConnection.Prepare("SELECT v FROM t ORDER BY v");
    // Compiled once: the statement comes back from the cache.
    EXPECT_TRUE(again.Handle() == first || again.Handle() == second);
    // Returned statements come back reset, with cleared bindings.
    ASSERT_TRUE(again.Step());
    EXPECT_EQ(again.ColumnInteger(0), 1);
}

TEST_F(SqliteTest, RefusesMoreThanOneStatement)
{
    // SQLite compiles one statement per call and leaves the rest as a tail. A tail with more SQL
    // is refused rather than dropped; a comment alone holds no statement.
    EXPECT_THROW(FConnection.Prepare("SELECT 1; SELECT 2"), Velmora::Core::EArgumentException);
    EXPECT_NO_THROW(FConnection.Prepare("SELECT 1; -- trailing comment"));
}

TEST_F(SqliteTest, EngineErrorsCarryCodeAndMessage)
{
    FConnection.Execute("CREATE TABLE t (v INTEGER UNIQUE); INSERT INTO t VALUES (1);");
    try {
        FConnection.Prepare("INSERT INTO t VALUES (1)").Execute();
        FAIL() << "no error";
    } catch (const ESqliteError& e) {
        // The extended code holds the primary one in its low byte: SQLITE_CONSTRAINT_UNIQUE is
        // 2067, which is 8 * 256 + 19, and 19 is SQLITE_CONSTRAINT.
        EXPECT_EQ(e.ResultCode(), SQLITE_CONSTRAINT);
        EXPECT_EQ(e.ExtendedResultCode(), SQLITE_CONSTRAINT_UNIQUE);
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos);
    }
    EXPECT_THROW(FConnection.Prepare("SELECT * FROM missing"), ESqliteError);
}

// A full file (here at its page limit, which SQLite reports as a full disk) names the
// file and the statement that could not be done, for statements and for SQL scripts.
TEST_F(SqliteTest, FullDiskErrorsNameTheFileAndTheStep)
{
    FConnection.Execute("CREATE TABLE big (v BLOB)");
    // Capping the file at its present size leaves no page to grow into, so a blob of 1000000 bytes
    // cannot fit.
    const int64_t pages = FConnection.QueryInteger("PRAGMA page_count");
    FConnection.Execute("PRAGMA max_page_count=" + std::to_string(pages));
    const std::string file = (FDir / "test.db").string();
    const auto expectNamed = [&](const std::function<void()>& AStep, const std::string& AStepText) {
        try {
            AStep();
            FAIL() << "no error";
        } catch (const ESqliteError& e) {
            EXPECT_EQ(e.ResultCode(), SQLITE_FULL);
            const std::string message = e.what();
            EXPECT_NE(message.find("database or disk is full"), std::string::npos) << message;
            EXPECT_NE(message.find(file), std::string::npos) << message;
            EXPECT_NE(message.find(AStepText), std::string::npos) << message;
        }
    };
    expectNamed([&] { FConnection.Prepare("INSERT INTO big VALUES (zeroblob(1000000))").Execute(); },
        "step: INSERT INTO big VALUES (zeroblob(1000000))");
    expectNamed([&] { FConnection.Execute("INSERT INTO big SELECT zeroblob(1000000)"); },
        "step: INSERT INTO big SELECT zeroblob(1000000)");
    // Other errors keep the engine's text as it is.
    try {
        FConnection.Execute("SELECT * FROM missing");
        FAIL() << "no error";
    } catch (const ESqliteError& e) {
        EXPECT_EQ(std::string(e.what()).find("step:"), std::string::npos) << e.what();
    }
}

TEST_F(SqliteTest, TransactionRollsBackOnException)
{
    FConnection.Execute("CREATE TABLE t (v INTEGER);");
    // The exception has to reach the caller after the rollback; the count of 0 shows that the
    // insert was undone.
    EXPECT_THROW(InTransaction(FConnection,
                     [&] {
                         FConnection.Prepare("INSERT INTO t VALUES (1)").Execute();
                         EXPECT_TRUE(FConnection.InTransaction());
                         throw std::runtime_error("boom");
                     }),
        std::runtime_error);
    EXPECT_FALSE(FConnection.InTransaction());
    EXPECT_EQ(FConnection.QueryInteger("SELECT count(*) FROM t"), 0);

    // A normal return commits, and the connection is usable again after the rollback: one row, the
    // new one.
    InTransaction(FConnection, [&] { FConnection.Prepare("INSERT INTO t VALUES (2)").Execute(); });
    EXPECT_EQ(FConnection.QueryInteger("SELECT count(*) FROM t"), 1);
}

TEST_F(SqliteTest, TransactionBeginsImmediate)
{
    // BEGIN IMMEDIATE takes the write lock at once: a second connection cannot start
    // its own write transaction while the first is open.
    TSqliteConnection other;
    other.Open(FConnection.FileName());
    // With no timeout the refusal comes at once. Waiting would be in vain, as the lock is held by
    // this same thread.
    other.SetBusyTimeout(0);
    TSqliteTransaction transaction(FConnection);
    try {
        TSqliteTransaction second(other);
        FAIL() << "second write transaction started";
    } catch (const ESqliteError& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_BUSY);
    }
    transaction.Commit();
    EXPECT_NO_THROW(TSqliteTransaction(other).Commit());
}

TEST_F(SqliteTest, FileNameIsAbsoluteAndCloseIsHarmless)
{
    EXPECT_EQ(fs::path(FConnection.FileName()), FDir / "test.db");
    auto pending = FConnection.Prepare("SELECT 1");
    FConnection.Close();
    EXPECT_FALSE(FConnection.IsOpen());
    FConnection.Close();
    FConnection.Interrupt();
    // A statement outliving its connection finalizes itself.
    pending = TSqliteStatement();
}

TEST_F(SqliteTest, OpenWithoutCreateFailsForMissingFile)
{
    TSqliteConnection other;
    EXPECT_THROW(other.Open((FDir / "missing.db").string()), ESqliteError);
    EXPECT_FALSE(other.IsOpen());
    // A refused open must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(FDir / "missing.db"));
}

TEST_F(SqliteTest, InterruptFromAnotherThreadStopsAQuery)
{
    std::atomic<bool> started {false};
    std::atomic<bool> done {false};
    std::thread interrupter([&] {
        while (!started.load())
            std::this_thread::yield();
        while (!done.load()) {
            // Repeated because an interrupt affects statements running at that moment: started is
            // set before the query begins, so a single early call could be lost and the query
            // would run on without end.
            FConnection.Interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    try {
        started = true;
        // An endless recursive query; only an interrupt ends it.
        FConnection.QueryInteger("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM c");
        // Not FAIL(), which would return past the join and destroy a joinable thread, ending the
        // process.
        ADD_FAILURE() << "query was not interrupted";
    } catch (const ESqliteError& e) {
        EXPECT_EQ(e.ResultCode(), SQLITE_INTERRUPT);
    }
    done = true;
    interrupter.join();
}
