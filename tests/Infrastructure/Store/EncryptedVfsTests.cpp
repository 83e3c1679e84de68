#include "Infrastructure/Store/EncryptedVfs.h"

#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <thread>
#include <tuple>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StoreTesting;

namespace Velmora::Infrastructure {

void PrintTo(TEncryptedVfsAheadMode mode, std::ostream* out)
{
    *out << (mode == eamWaitForOpener ? "eamWaitForOpener" : "eamOpenerHelps");
}

}

namespace {

constexpr int kPage = EncryptedVfsPageSize;

TDb OpenRaw(const std::string& path, const char* vfs, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, flags, vfs);
    TDb result(db);
    sqlite3_extended_result_codes(db, 1);
    Exec(db, "PRAGMA temp_store=MEMORY");
    return result;
}

// Opens `path` through the shim with `key`; the key slot lives only during the open.
TDb OpenKeyed(const std::string& path, const std::string& key, const char* vfs = EncryptedVfsName,
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)
{
    TEncryptedVfsKey slot;
    EXPECT_EQ(slot.Register(path, key), SQLITE_OK);
    return OpenRaw(path, vfs, flags);
}

// A new encrypted file: the reserve is requested before the first page exists, the
// first table is written in rollback mode, then the file switches to `journalMode`.
TDb CreateStore(const std::string& path, const std::string& key, const std::string& journalMode = "WAL", const char* vfs = EncryptedVfsName)
{
    TDb db = OpenKeyed(path, key, vfs);
    int reserve = EncryptedVfsReserveBytes;
    EXPECT_EQ(sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve), SQLITE_OK);
    EXPECT_EQ(Exec(db.get(), "CREATE TABLE t(a INTEGER PRIMARY KEY, b BLOB, c TEXT)"), SQLITE_OK);
    std::string mode = QueryText(db.get(), "PRAGMA journal_mode=" + journalMode);
    EXPECT_EQ(mode, journalMode == "WAL" ? "wal" : std::string(mode));
    return db;
}

// Rows a..b: a blob of 3000+a bytes (overflow pages) and a text.
std::string InsertRows(int first, int last, const std::string& text = "row")
{
    return "WITH RECURSIVE n(x) AS (SELECT " + std::to_string(first) + " UNION ALL SELECT x+1 FROM n WHERE x<" + std::to_string(last)
        + ") INSERT INTO t(a,b,c) SELECT x, randomblob(3000+x), '" + text + "-' || x FROM n";
}

// Steps through every row and column; returns the final result code.
int ReadEverything(sqlite3* db, int* rows = nullptr)
{
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT a, b, c FROM t", -1, &statement, nullptr);
    int count = 0;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            (void)sqlite3_column_blob(statement, 1);
            (void)sqlite3_column_text(statement, 2);
            ++count;
        }
    }
    sqlite3_finalize(statement);
    if (rows)
        *rows = count;
    return rc == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

class EncryptedVfsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RegisterEncryptedVfs(), SQLITE_OK); }

    void ExpectKeyNotLogged(const TLogCapture& log) const
    {
        for (auto& line : log.Lines())
            EXPECT_EQ(line.find(Key), std::string::npos) << line;
    }

    TTempFolder Folder;
    const std::string Key = "key-" + UniqueMarker();
};

// The pages of a scan's read-ahead are opened by the opener thread ahead of SQLite, or
// by the connection's thread where the opener has not got to them yet. Tests of the
// read-ahead run both ways: as it runs outside tests (which of the two opens a page
// depends on timing), and with the connection waiting for the opener, so that every
// page of a window takes the opener's way.
const char* AheadModeName(TEncryptedVfsAheadMode mode)
{
    return mode == eamWaitForOpener ? "WaitForOpener" : "OpenerHelps";
}

class TAheadModeScope {
public:
    explicit TAheadModeScope(TEncryptedVfsAheadMode mode) { SetEncryptedVfsAheadMode(mode); }
    ~TAheadModeScope() { SetEncryptedVfsAheadMode(eamOpenerHelps); }
    TAheadModeScope(const TAheadModeScope&) = delete;
    TAheadModeScope& operator=(const TAheadModeScope&) = delete;
};

class EncryptedVfsAheadModeTest : public EncryptedVfsTest, public ::testing::WithParamInterface<TEncryptedVfsAheadMode> {
protected:
    TAheadModeScope Mode {GetParam()};
};

std::string AheadModeTestName(const ::testing::TestParamInfo<TEncryptedVfsAheadMode>& info)
{
    return AheadModeName(info.param);
}

TEST_F(EncryptedVfsTest, RegistrationIsIdempotentAndNotDefault)
{
    EXPECT_EQ(RegisterEncryptedVfs(), SQLITE_OK);
    EXPECT_EQ(RegisterEncryptedVfs(), SQLITE_OK);
    sqlite3_vfs* vfs = sqlite3_vfs_find(EncryptedVfsName);
    ASSERT_NE(vfs, nullptr);
    EXPECT_NE(sqlite3_vfs_find(nullptr), vfs);
}

TEST_F(EncryptedVfsTest, SqlStepsThroughTheShim)
{
    const std::string path = Folder.File("steps.db");
    TLogCapture log;
    // 1. A new encrypted file with large rows (every row spills to overflow pages).
    {
        TDb db = CreateStore(path, Key, "DELETE");
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 200)), SQLITE_OK);
        EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 200);
        EXPECT_EQ(QueryInteger(db.get(), "PRAGMA page_size"), kPage);
        char* name = nullptr;
        ASSERT_EQ(sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_VFSNAME, &name), SQLITE_OK);
        EXPECT_STREQ(name, "velmora-aes/unix");
        sqlite3_free(name);
        // Memory-mapped I/O would bypass the shim.
        EXPECT_EQ(QueryInteger(db.get(), "PRAGMA mmap_size=10000000"), 0);
    }
    // 2. Delete every third row.
    {
        TDb db = OpenKeyed(path, Key);
        ASSERT_EQ(Exec(db.get(), "DELETE FROM t WHERE a % 3 = 0"), SQLITE_OK);
        EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 134);
        // 3. WAL: new rows land in the log only.
        ASSERT_EQ(QueryText(db.get(), "PRAGMA journal_mode=WAL"), "wal");
        ASSERT_EQ(Exec(db.get(), "PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
        ASSERT_EQ(Exec(db.get(), InsertRows(1001, 1100)), SQLITE_OK);
        EXPECT_GT(std::filesystem::file_size(path + "-wal"), 100u * kPage);
        EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 234);
        // A second connection reads the same rows through the log.
        TDb reader = OpenKeyed(path, Key);
        EXPECT_EQ(QueryInteger(reader.get(), "SELECT count(*) FROM t"), 234);
        EXPECT_EQ(QueryText(reader.get(), "SELECT c FROM t WHERE a = 1050"), "row-1050");
        reader.reset();
        // 4. Checkpoint everything back into the main file.
        ASSERT_EQ(QueryText(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), "0");
        EXPECT_EQ(std::filesystem::file_size(path + "-wal"), 0u);
        EXPECT_EQ(std::filesystem::file_size(path) % kPage, 0u);
        EXPECT_EQ(QueryInteger(db.get(), "PRAGMA page_count") * kPage, static_cast<int64_t>(std::filesystem::file_size(path)));
    }
    // 5. Close and reopen: the same rows, and the engine finds the file sound.
    {
        TDb db = OpenKeyed(path, Key);
        EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 234);
        EXPECT_EQ(QueryInteger(db.get(), "SELECT sum(length(b)) FROM t"),
            QueryInteger(db.get(), "SELECT sum(3000 + a) FROM t"));
        int rows = 0;
        EXPECT_EQ(ReadEverything(db.get(), &rows), SQLITE_OK);
        EXPECT_EQ(rows, 234);
        // 6. VACUUM rewrites the file in place (through the journal) and stays readable.
        ASSERT_EQ(Exec(db.get(), "VACUUM"), SQLITE_OK);
        EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    }
    EXPECT_TRUE(log.VfsLines().empty());
    ExpectKeyNotLogged(log);
}

TEST_F(EncryptedVfsTest, NoPlaintextReachesTheDiskInAnyJournalMode)
{
    std::vector<std::string> markers;
    for (const std::string mode : {"WAL", "PERSIST", "DELETE"}) {
        SCOPED_TRACE(mode);
        const std::string marker = UniqueMarker();
        markers.push_back(marker);
        const std::string path = Folder.File("raw-" + mode + ".db");
        TDb db = CreateStore(path, Key, mode);
        ASSERT_EQ(Exec(db.get(), "PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 50, marker)), SQLITE_OK);
        // An update journals (or logs) the pages that hold the marker.
        ASSERT_EQ(Exec(db.get(), "UPDATE t SET c = c || '-again-" + marker + "' WHERE a % 2 = 0"), SQLITE_OK);
        if (mode == "PERSIST") {
            EXPECT_GT(std::filesystem::file_size(path + "-journal"), static_cast<uintmax_t>(kPage));
        }
        if (mode == "WAL") {
            EXPECT_GT(std::filesystem::file_size(path + "-wal"), static_cast<uintmax_t>(kPage));
        }
        EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t WHERE c LIKE '%" + marker + "%'"), 50);
        // While the file is open ...
        EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
        EXPECT_EQ(FilesContaining(Folder.Path(), "SQLite format 3"), std::vector<std::string>{});
        auto bytes = ReadAllBytes(path);
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_NE(std::string(bytes.begin(), bytes.begin() + 15), "SQLite format 3");
        db.reset();
        // ... and after it is closed.
        EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
    }
    // Nor in the temporary folders.
    for (const auto& temp : {std::filesystem::temp_directory_path(), std::filesystem::path("/var/tmp")}) {
        std::error_code error;
        for (auto& entry : std::filesystem::directory_iterator(temp, error)) {
            std::error_code e;
            if (!entry.is_regular_file(e) || entry.file_size(e) > (64u << 20))
                continue;
            const auto content = ReadAllBytes(entry.path().string());
            for (auto& marker : markers)
                EXPECT_FALSE(Contains(content, marker)) << entry.path();
        }
    }
}

// Every page write takes a nonce of its own (the file draws them in batches): no nonce
// of the main file, its log or its journal is seen with two different page images,
// over rewrites of the same pages from two connections, in rollback and in WAL mode.
TEST_F(EncryptedVfsTest, EveryPageWriteTakesANonceOfItsOwn)
{
    std::map<std::string, std::vector<uint8_t>> images;
    size_t seen = 0;
    const auto collect = [&](const std::string& file, size_t first, size_t step) {
        if (!std::filesystem::exists(file))
            return;
        const auto bytes = ReadAllBytes(file);
        for (size_t at = first; at + kPage <= bytes.size(); at += step) {
            const std::string nonce(bytes.begin() + at + 4064, bytes.begin() + at + 4076);
            const std::vector<uint8_t> image(bytes.begin() + at, bytes.begin() + at + kPage);
            const auto [it, added] = images.emplace(nonce, image);
            ++seen;
            EXPECT_TRUE(added || it->second == image) << file << " at " << at;
        }
    };
    for (const std::string mode : {"DELETE", "WAL"}) {
        SCOPED_TRACE(mode);
        const std::string path = Folder.File("nonces-" + mode + ".db");
        TDb first = CreateStore(path, Key, mode);
        ASSERT_EQ(Exec(first.get(), "PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
        ASSERT_EQ(Exec(first.get(), InsertRows(1, 30)), SQLITE_OK);
        TDb second = OpenKeyed(path, Key);
        for (int round = 1; round <= 6; ++round) {
            sqlite3* db = round % 2 ? first.get() : second.get();
            // A journal is kept for the round's update only in rollback mode: it is read
            // while the transaction is open.
            ASSERT_EQ(Exec(db, "BEGIN IMMEDIATE; UPDATE t SET c = 'round-" + std::to_string(round) + "-' || a"), SQLITE_OK);
            if (mode == "DELETE") {
                // Records (page number, page image, checksum) follow the header, which
                // fills one sector.
                const auto journal = ReadAllBytes(path + "-journal");
                ASSERT_GT(journal.size(), 24u);
                const size_t sector = (size_t(journal[20]) << 24) | (size_t(journal[21]) << 16) | (size_t(journal[22]) << 8) | journal[23];
                collect(path + "-journal", sector + 4, kPage + 8);
            }
            ASSERT_EQ(Exec(db, "COMMIT"), SQLITE_OK);
            collect(path + "-wal", 32 + 24, 24 + kPage);
            if (mode == "WAL" && round % 3 == 0) {
                ASSERT_EQ(Exec(db, "PRAGMA wal_checkpoint(RESTART)"), SQLITE_OK);
            }
            collect(path, 0, kPage);
        }
    }
    EXPECT_GT(seen, 300u);
}

TEST_F(EncryptedVfsTest, WalRecoveryEndsTheLogBeforeADamagedFrame)
{
    const std::string path = Folder.File("recover.db");
    CreateStore(path, Key).reset();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Two transactions in the log, then an exit without closing: no checkpoint.
        TDb db = OpenKeyed(path, Key);
        Exec(db.get(), "PRAGMA wal_autocheckpoint=0");
        Exec(db.get(), "INSERT INTO t(a,b,c) VALUES (1, randomblob(10), 'first')");
        Exec(db.get(), "INSERT INTO t(a,b,c) VALUES (2, randomblob(10), 'second')");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const auto walSize = static_cast<int64_t>(std::filesystem::file_size(path + "-wal"));
    ASSERT_EQ((walSize - 32) % (24 + kPage), 0);
    ASSERT_GE((walSize - 32) / (24 + kPage), 2);
    // Damage the page image of the last frame, the commit frame of the second insert.
    FlipByte(path + "-wal", walSize - 100);
    TLogCapture log;
    TDb db = OpenKeyed(path, Key);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryText(db.get(), "SELECT group_concat(c) FROM t"), "first");
    auto lines = log.VfsLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("the log ends before it"), std::string::npos) << lines[0];
}

struct TFlipCase {
    const char* Name;
    int64_t Offset;
    int ExpectedCode;
    const char* LogText;
};

TEST_P(EncryptedVfsAheadModeTest, AFlippedByteIsDetectedAndLoggedOnce)
{
    const std::string base = Folder.File("base.db");
    {
        TDb db = CreateStore(base, Key, "DELETE");
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 20)), SQLITE_OK);
    }
    const TFlipCase cases[] = {
        {"page 3 content", 2 * kPage + 100, SQLITE_IOERR_DATA, "page 3 of database"},
        {"page 3 nonce", 2 * kPage + 4064, SQLITE_IOERR_DATA, "page 3 of database"},
        {"page 3 tag", 2 * kPage + 4090, SQLITE_IOERR_DATA, "page 3 of database"},
        {"page 3 key check", 2 * kPage + 4094, SQLITE_IOERR_DATA, "page 3 of database"},
        // A scan reads pages 4 or 5 to 20 in one call: page 10 is opened from there.
        {"page 10 content, read ahead", 9 * kPage + 100, SQLITE_IOERR_DATA, "page 10 of database"},
        {"last page content", 20 * kPage + 7, SQLITE_IOERR_DATA, "page 21 of database"},
        // Page 1 is checked when the file opens: refused before the log is read.
        {"page 1 content", 200, SQLITE_NOTADB, "cannot be opened with this key"},
        {"page 1 salt", 3, SQLITE_NOTADB, "cannot be opened with this key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = Folder.File(std::string("flip-") + std::to_string(c.Offset) + ".db");
        std::filesystem::copy_file(base, path);
        ASSERT_GT(static_cast<int64_t>(std::filesystem::file_size(path)), c.Offset);
        FlipByte(path, c.Offset);
        TLogCapture log;
        TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        int rows = 0;
        EXPECT_EQ(ReadEverything(db.get(), &rows), c.ExpectedCode);
        EXPECT_LT(rows, 20);
        auto lines = log.VfsLines();
        ASSERT_EQ(lines.size(), 1u) << (lines.empty() ? "" : lines.back());
        EXPECT_NE(lines[0].find(c.LogText), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
        ExpectKeyNotLogged(log);
    }
}

TEST_F(EncryptedVfsTest, AFlippedByteInTheLogIsDetected)
{
    const std::string path = Folder.File("wal.db");
    TDb writer = CreateStore(path, Key, "WAL");
    ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_autocheckpoint=0"), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), InsertRows(1, 10)), SQLITE_OK);
    // Frame 1 is the page image that follows the 32-byte header and its 24-byte frame header.
    FlipByte(path + "-wal", 32 + 24 + 500);
    TLogCapture log;
    TDb reader = OpenKeyed(path, Key);
    EXPECT_EQ(ReadEverything(reader.get()), SQLITE_IOERR_DATA);
    auto lines = log.VfsLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("of WAL"), std::string::npos) << lines[0];
}

TEST_F(EncryptedVfsTest, WrongOrMissingKeyGivesNotADatabase)
{
    const std::string path = Folder.File("keyed.db");
    {
        TDb db = CreateStore(path, Key);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 5)), SQLITE_OK);
    }
    TLogCapture log;
    {
        // Refused by the open itself, before SQLite reads the file.
        TEncryptedVfsKey slot;
        ASSERT_EQ(slot.Register(path, Key + "x"), SQLITE_OK);
        sqlite3* handle = nullptr;
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE, EncryptedVfsName), SQLITE_NOTADB);
        TDb db(handle);
        EXPECT_STREQ(sqlite3_errmsg(db.get()), "file is not a database");
    }
    EXPECT_EQ(log.VfsLines().size(), 1u);
    for (const char* vfs : {EncryptedVfsName, "unix"}) {
        TDb db = OpenRaw(path, vfs, SQLITE_OPEN_READWRITE);
        int rc = SQLITE_OK;
        QueryText(db.get(), "SELECT c FROM t", &rc);
        EXPECT_EQ(rc, SQLITE_NOTADB) << vfs;
    }
    ExpectKeyNotLogged(log);
    // The right key still opens it: nothing was written by the failed attempts.
    TDb db = OpenKeyed(path, Key);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
}

TEST_F(EncryptedVfsTest, ATruncatedFileFailsWithoutReturningRows)
{
    const std::string base = Folder.File("full.db");
    {
        TDb db = CreateStore(base, Key, "DELETE");
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 30)), SQLITE_OK);
    }
    for (const int64_t size : {int64_t(10) * kPage + kPage / 2, int64_t(10) * kPage, int64_t(100)}) {
        SCOPED_TRACE(size);
        const std::string path = Folder.File("cut-" + std::to_string(size) + ".db");
        std::filesystem::copy_file(base, path);
        std::filesystem::resize_file(path, static_cast<uintmax_t>(size));
        TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        int rows = 0;
        const int rc = ReadEverything(db.get(), &rows);
        EXPECT_TRUE(rc == SQLITE_IOERR_DATA || rc == SQLITE_CORRUPT || (rc & 0xFF) == SQLITE_CORRUPT) << rc;
        EXPECT_LT(rows, 30);
    }
}

TEST_F(EncryptedVfsTest, TemporaryFilesAreRefused)
{
    const std::string path = Folder.File("temp.db");
    TDb db = CreateStore(path, Key);
    TLogCapture log;
    // A temporary table that outgrows its cache needs a file.
    const std::string spill = "CREATE TEMP TABLE spill(x); PRAGMA temp.cache_size=2; "
                              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100) INSERT INTO spill SELECT randomblob(4000) FROM n";
    ASSERT_EQ(Exec(db.get(), "PRAGMA temp_store=FILE"), SQLITE_OK);
    EXPECT_NE(Exec(db.get(), spill), SQLITE_OK);
    EXPECT_FALSE(log.VfsLines().empty());
    ASSERT_EQ(Exec(db.get(), "PRAGMA temp_store=MEMORY"), SQLITE_OK);
    EXPECT_EQ(Exec(db.get(), "DROP TABLE IF EXISTS temp.spill"), SQLITE_OK);
    EXPECT_EQ(Exec(db.get(), spill), SQLITE_OK);
}

TEST_F(EncryptedVfsTest, WritesThatWouldDestroyContentAreRefused)
{
    // Without the reserve, encryption would overwrite the end of every page.
    const std::string path = Folder.File("noreserve.db");
    TDb db = OpenKeyed(path, Key);
    TLogCapture log;
    EXPECT_NE(Exec(db.get(), "CREATE TABLE t(a)"), SQLITE_OK);
    ASSERT_FALSE(log.VfsLines().empty());
    EXPECT_NE(log.VfsLines()[0].find("reserved bytes"), std::string::npos) << log.VfsLines()[0];
    // Another page size is refused as well.
    const std::string other = Folder.File("pagesize.db");
    TDb db2 = OpenKeyed(other, Key);
    int reserve = EncryptedVfsReserveBytes;
    sqlite3_file_control(db2.get(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
    Exec(db2.get(), "PRAGMA page_size=8192");
    EXPECT_NE(Exec(db2.get(), "CREATE TABLE t(a)"), SQLITE_OK);
}

TEST_F(EncryptedVfsTest, PragmaKeyOpensAFileOpenedWithoutKey)
{
    const std::string path = Folder.File("pragma.db");
    {
        TDb db = CreateStore(path, Key);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 3)), SQLITE_OK);
    }
    {
        TDb db = OpenRaw(path, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        ASSERT_EQ(Exec(db.get(), "PRAGMA key='" + Key + "'"), SQLITE_OK);
        EXPECT_EQ(QueryText(db.get(), "SELECT c FROM t WHERE a = 2"), "row-2");
        std::string error;
        EXPECT_NE(Exec(db.get(), "PRAGMA key='again'", &error), SQLITE_OK);
        EXPECT_EQ(error, "this database already has its key");
        EXPECT_NE(Exec(db.get(), "PRAGMA rekey='other'"), SQLITE_OK);
    }
    {
        // A wrong key is refused by the pragma; the connection stays without a key.
        TDb db = OpenRaw(path, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        std::string error;
        EXPECT_EQ(Exec(db.get(), "PRAGMA key='wrong'", &error), SQLITE_NOTADB);
        EXPECT_EQ(error, "this key does not open the database (wrong key, or a damaged first page); nothing was changed");
        int rc = SQLITE_OK;
        QueryText(db.get(), "SELECT c FROM t", &rc);
        EXPECT_EQ(rc, SQLITE_NOTADB);
    }
    {
        // After the first statement a key can no longer be set.
        TDb db = OpenRaw(path, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        QueryText(db.get(), "SELECT count(*) FROM sqlite_master");
        std::string error;
        EXPECT_NE(Exec(db.get(), "PRAGMA key='" + Key + "'", &error), SQLITE_OK);
        EXPECT_EQ(error, "PRAGMA key must come before the first statement");
    }
}

// Each connection has its own handle on the log. After a checkpoint another connection
// restarts the log and writes other pages into the frames this one wrote last; reading
// them must take their page numbers from the file.
TEST_F(EncryptedVfsTest, AConnectionReadsFramesThatAnotherOneRewrote)
{
    const std::string path = Folder.File("frames.db");
    TDb one = CreateStore(path, Key);
    ASSERT_EQ(Exec(one.get(), "CREATE TABLE u(a INTEGER PRIMARY KEY, c TEXT); INSERT INTO u VALUES (1, 'u-1'); INSERT INTO t(a, c) VALUES (1, 't-1')"), SQLITE_OK);
    TDb two = OpenKeyed(path, Key);
    ASSERT_EQ(QueryText(two.get(), "SELECT c FROM u"), "u-1");
    for (int round = 0; round < 3; ++round) {
        const std::string n = std::to_string(round);
        // Frame 1 of a fresh log: the single page of t, written by the first connection.
        ASSERT_EQ(Exec(two.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        ASSERT_EQ(Exec(one.get(), "UPDATE t SET c = 't-" + n + "' WHERE a = 1"), SQLITE_OK);
        // Frame 1 again, now the single page of u, written by the second one.
        ASSERT_EQ(Exec(two.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        ASSERT_EQ(Exec(two.get(), "UPDATE u SET c = 'u-" + n + "' WHERE a = 1"), SQLITE_OK);
        int rc = SQLITE_OK;
        EXPECT_EQ(QueryText(one.get(), "SELECT c FROM u", &rc), "u-" + n);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(one.get());
        EXPECT_EQ(QueryText(two.get(), "SELECT c FROM t", &rc), "t-" + n);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(two.get());
    }
}

// Two writers and two readers on their own connections, with checkpoints that restart
// the log: no read ever sees a damaged page.
TEST_F(EncryptedVfsTest, WritersAndReadersOnSeveralConnectionsReadNoDamagedPage)
{
    const std::string path = Folder.File("busy.db");
    CreateStore(path, Key).reset();
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> commits{0};
    auto writer = [&](int first) {
        TDb db = OpenKeyed(path, Key);
        sqlite3_busy_timeout(db.get(), 1000);
        for (int i = 0; i < 150; ++i) {
            int rc = SQLITE_BUSY;
            // A checkpoint that waits for the readers may hold the write lock longer
            // than the busy timeout; that is no damage, so the write is tried again.
            for (int attempt = 0; attempt < 20 && (rc & 0xFF) == SQLITE_BUSY; ++attempt)
                rc = Exec(db.get(), "INSERT INTO t(a, b, c) VALUES (" + std::to_string(first + i) + ", randomblob(" + std::to_string(100 + (i * 37) % 5000) + "), 'w')");
            if (rc != SQLITE_OK) {
                ++failures;
                ADD_FAILURE() << "write: " << sqlite3_errmsg(db.get());
            } else {
                ++commits;
            }
            if (i % 10 == 9)
                Exec(db.get(), "PRAGMA wal_checkpoint(RESTART)");
        }
    };
    auto reader = [&] {
        TDb db = OpenKeyed(path, Key);
        sqlite3_busy_timeout(db.get(), 5000);
        while (!stop) {
            const int rc = ReadEverything(db.get());
            if (rc != SQLITE_OK && (rc & 0xFF) != SQLITE_BUSY) {
                ++failures;
                ADD_FAILURE() << "read: " << sqlite3_errmsg(db.get());
                return;
            }
        }
    };
    std::thread r1(reader), r2(reader);
    std::thread w1(writer, 1), w2(writer, 100000);
    w1.join();
    w2.join();
    stop = true;
    r1.join();
    r2.join();
    EXPECT_EQ(failures.load(), 0);
    TDb db = OpenKeyed(path, Key);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), commits.load());
}

// A scan reads the pages after the one asked for in one call. What another connection
// commits between two statements is seen by the next one, in either journal mode: a
// read by key of the last rows (whose pages the scan read last), and a whole scan. The
// table lies behind another one, so that its root page does not follow page 1 (which
// every statement after a change reads first) and a stale read-ahead would be used.
class EncryptedVfsReadAheadTest : public EncryptedVfsTest, public ::testing::WithParamInterface<std::tuple<const char*, TEncryptedVfsAheadMode>> {
protected:
    TAheadModeScope Mode {std::get<1>(GetParam())};
};

TEST_P(EncryptedVfsReadAheadTest, StatementsSeeWhatAnotherConnectionCommittedAfterAScan)
{
    const std::string path = Folder.File("ahead.db");
    TDb writer = CreateStore(path, Key, std::get<0>(GetParam()));
    ASSERT_EQ(Exec(writer.get(), InsertRows(1, 10)), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "CREATE TABLE u(a INTEGER PRIMARY KEY, b BLOB, c TEXT); "
                                 "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<120) "
                                 "INSERT INTO u(a, b, c) SELECT x, randomblob(3000), 'row-' || x FROM n"),
        SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    TDb reader = OpenKeyed(path, Key);
    ASSERT_GT(QueryInteger(reader.get(), "PRAGMA page_count"), 120);
    const std::string scan = "SELECT count(*) FROM u WHERE length(b) = 3000 AND c LIKE '";
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        const std::string text = "v" + std::to_string(round);
        int rc = SQLITE_OK;
        ASSERT_EQ(QueryInteger(reader.get(), scan + "%'", &rc), 120);
        ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
        // The last rows change in place; in WAL mode the checkpoint writes them into the
        // main file and empties the log, so that the reader takes them from the file.
        ASSERT_EQ(Exec(writer.get(), "UPDATE u SET c = '" + text + "-' || a WHERE a > 100"), SQLITE_OK);
        ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        EXPECT_EQ(QueryText(reader.get(), "SELECT c FROM u WHERE a = 119", &rc), text + "-119");
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
        EXPECT_EQ(QueryInteger(reader.get(), scan + text + "-%'", &rc), 20);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
    }
    EXPECT_EQ(QueryText(reader.get(), "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Modes, EncryptedVfsReadAheadTest, ::testing::Combine(::testing::Values("WAL", "DELETE"), ::testing::Values(eamOpenerHelps, eamWaitForOpener)),
    [](const ::testing::TestParamInfo<std::tuple<const char*, TEncryptedVfsAheadMode>>& info) {
        return std::string(std::get<0>(info.param)) + AheadModeName(std::get<1>(info.param));
    });

// A store file that an earlier build wrote (through the shell extension, rollback
// journal, 26 pages: 24 rows of 3,000 letters, "A" to "X") opens and reads whole, by a
// scan and by key.
TEST_F(EncryptedVfsTest, AFileWrittenByAnEarlierBuildReadsWhole)
{
    const std::string path = Folder.File("earlier.vms");
    std::filesystem::copy_file(std::string(VELMORA_TEST_DATA_DIR) + "/Store/fixtures/encrypted-store-v1.vms", path);
    TDb db = OpenKeyed(path, "velmora-fixture-key-0123456789", EncryptedVfsName, SQLITE_OPEN_READWRITE);
    int rc = SQLITE_OK;
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check", &rc), "ok");
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db.get());
    EXPECT_EQ(QueryText(db.get(), "SELECT count(*) || ' ' || sum(length(c)) || ' ' || group_concat(substr(c, 1, 1), '') "
                                  "FROM (SELECT c FROM t WHERE c = printf('%.3000c', char(64 + a)) ORDER BY a)"),
        "24 72000 ABCDEFGHIJKLMNOPQRSTUVWX");
    EXPECT_EQ(QueryText(db.get(), "SELECT substr(c, 2999) FROM t WHERE a = 24"), "XX");
}

// The read-ahead must not outlive the snapshot it was read in, in WAL mode too, where
// page 1 can come from the log and so need not pass through the main file: a table's
// only page lies among the pages a scan read ahead; another connection changes it,
// checkpoints it into the main file, empties the log and then writes only page 1 (its
// header) into the new log. The next statement takes page 1 from the log and the
// table's page from the main file, and must see the new row. The scan ends at every
// row from 1 to 48 in turn, so that some scan ends with that page in its read-ahead.
TEST_P(EncryptedVfsAheadModeTest, AStatementAfterAScanSeesAPageThatACheckpointRewrote)
{
    const std::string path = Folder.File("behind.db");
    TDb writer = CreateStore(path, Key, "WAL");
    ASSERT_EQ(Exec(writer.get(), InsertRows(1, 24)), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "CREATE TABLE late(x TEXT); INSERT INTO late VALUES ('v0')"), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), InsertRows(25, 48)), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    TDb reader = OpenKeyed(path, Key);
    ASSERT_EQ(QueryText(reader.get(), "SELECT x FROM late"), "v0");
    for (int last = 1; last <= 48; ++last) {
        SCOPED_TRACE(last);
        const std::string value = "v" + std::to_string(last);
        int rc = SQLITE_OK;
        ASSERT_EQ(QueryInteger(reader.get(), "SELECT count(length(b)) FROM t WHERE a <= " + std::to_string(last), &rc), last);
        ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
        ASSERT_EQ(Exec(writer.get(), "UPDATE late SET x = '" + value + "'"), SQLITE_OK);
        ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
        ASSERT_EQ(Exec(writer.get(), "PRAGMA user_version = " + std::to_string(last)), SQLITE_OK);
        EXPECT_EQ(QueryText(reader.get(), "SELECT x FROM late", &rc), value);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
    }
}

// A transaction larger than the page cache writes its pages into the main file before
// it commits (rollback journal); its own scans read them back, and the rollback's
// restored pages are read after it.
TEST_P(EncryptedVfsAheadModeTest, AScanReadsBackPagesItsOwnTransactionWroteAndRolledBack)
{
    const std::string path = Folder.File("spill.db");
    TDb db = CreateStore(path, Key, "DELETE");
    ASSERT_EQ(Exec(db.get(), InsertRows(1, 120)), SQLITE_OK);
    ASSERT_EQ(Exec(db.get(), "PRAGMA cache_size=4"), SQLITE_OK);
    const std::string count = "SELECT count(*) FROM t WHERE c LIKE 'new-%'";
    ASSERT_EQ(Exec(db.get(), "BEGIN; UPDATE t SET c = 'new-' || a"), SQLITE_OK);
    ASSERT_EQ(ReadEverything(db.get()), SQLITE_OK);
    EXPECT_EQ(QueryInteger(db.get(), count), 120);
    ASSERT_EQ(Exec(db.get(), "UPDATE t SET c = 'newer-' || a WHERE a > 60"), SQLITE_OK);
    EXPECT_EQ(QueryInteger(db.get(), count), 60);
    ASSERT_EQ(Exec(db.get(), "ROLLBACK"), SQLITE_OK);
    ASSERT_EQ(ReadEverything(db.get()), SQLITE_OK);
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t WHERE c LIKE 'row-%'"), 120);
    EXPECT_EQ(QueryText(db.get(), "SELECT c FROM t WHERE a = 120"), "row-120");
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
}

// Read calls below the shim, counted by the "fault" VFS (never armed here). A scan of a
// table of one row per page reads many pages per call; a look-up by key reads only
// the pages on its way, also where they follow each other on the disk.
TEST_F(EncryptedVfsTest, AScanReadsManyPagesPerCallAndALookUpOnlyItsOwn)
{
    RegisterFaultVfs();
    ASSERT_EQ(RegisterEncryptedVfsOver("velmora-aes-fault", "fault"), SQLITE_OK);
    const std::string path = Folder.File("calls.db");
    {
        TDb db = CreateStore(path, Key, "DELETE", "velmora-aes-fault");
        // Rows of 3001..3400 bytes: one row per leaf page, no overflow pages.
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 400)), SQLITE_OK);
    }
    TDb db = OpenKeyed(path, Key, "velmora-aes-fault", SQLITE_OPEN_READWRITE);
    const int64_t pages = QueryInteger(db.get(), "PRAGMA page_count");
    ASSERT_GT(pages, 400);
    ResetFaultVfsReads();
    int rows = 0;
    ASSERT_EQ(ReadEverything(db.get(), &rows), SQLITE_OK);
    EXPECT_EQ(rows, 400);
    const TReadCount scan = FaultVfsReads();
    // One call per page without the read-ahead. With it the pages come in calls of many
    // pages; a page the opener thread is still at when the scan reaches it is read once
    // more on its own, as often as the machine keeps that thread from running, so only
    // the wide calls are counted.
    EXPECT_LE(scan.WideCalls, pages / 8) << scan.Calls << " read calls for " << pages << " pages";
    EXPECT_GE(scan.WideBytes, (pages - pages / 10) * kPage) << scan.WideCalls << " wide calls for " << pages << " pages";
    db.reset();

    // Each look-up on a connection of its own. The first row's leaf is likely to be
    // the page right after the root page 2.
    for (const int row : {1, 200, 400}) {
        SCOPED_TRACE(row);
        db = OpenKeyed(path, Key, "velmora-aes-fault", SQLITE_OPEN_READWRITE);
        ResetFaultVfsReads();
        EXPECT_EQ(QueryText(db.get(), "SELECT c FROM t WHERE a = " + std::to_string(row)), "row-" + std::to_string(row));
        const TReadCount lookUp = FaultVfsReads();
        EXPECT_LE(lookUp.Bytes, 4 * kPage) << lookUp.Calls << " read calls";
    }
}

// Every page of a long scan reaches SQLite whole, whichever thread opened it: rows of
// one page each whose text tells the row, read by a scan, by key and once more by a
// scan. With the connection waiting for the opener, the pages after the first few (a
// scan starts its read-ahead at the third page in a row) and before the last windows
// (a read-ahead past the end of the file comes back short) take the opener's way.
TEST_P(EncryptedVfsAheadModeTest, ScanPagesReachSQLiteWholeFromEitherThread)
{
    const std::string path = Folder.File("opener.db");
    TDb writer = CreateStore(path, Key, "WAL");
    constexpr int rows = 400;
    ASSERT_EQ(Exec(writer.get(), "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<" + std::to_string(rows)
                                     + ") INSERT INTO t(a, b, c) SELECT x, zeroblob(10), printf('%.3000c', char(65 + x % 26)) || x FROM n"),
        SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    TDb reader = OpenKeyed(path, Key);
    const int64_t pages = QueryInteger(reader.get(), "PRAGMA page_count");
    ASSERT_GT(pages, rows);
    const std::string whole = "SELECT count(*) FROM t WHERE c = printf('%.3000c', char(65 + a % 26)) || a";
    const uint64_t before = EncryptedVfsPagesOpenedAhead();
    int rc = SQLITE_OK;
    EXPECT_EQ(QueryInteger(reader.get(), whole, &rc), rows);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
    const uint64_t openedAhead = EncryptedVfsPagesOpenedAhead() - before;
    EXPECT_LE(openedAhead, static_cast<uint64_t>(pages));
    // A process that may run on one processor only has no opener thread.
    cpu_set_t allowed;
    const bool twoProcessors = sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2;
    if (GetParam() == eamWaitForOpener && twoProcessors) {
        EXPECT_GE(openedAhead, static_cast<uint64_t>(pages - 3 - 2 * 16)) << openedAhead << " of " << pages << " pages";
    }
    for (const int row : {1, 17, 200, 399, 400})
        EXPECT_EQ(QueryText(reader.get(), "SELECT substr(c, 2999) FROM t WHERE a = " + std::to_string(row)),
            std::string(2, char(65 + row % 26)) + std::to_string(row));
    // A change between two scans: the second one sees it on every page.
    ASSERT_EQ(Exec(writer.get(), "UPDATE t SET c = printf('%.3000c', char(65 + (a + 1) % 26)) || a"), SQLITE_OK);
    ASSERT_EQ(Exec(writer.get(), "PRAGMA wal_checkpoint(TRUNCATE)"), SQLITE_OK);
    EXPECT_EQ(QueryInteger(reader.get(), "SELECT count(*) FROM t WHERE c = printf('%.3000c', char(65 + (a + 1) % 26)) || a", &rc), rows);
    EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(reader.get());
    EXPECT_EQ(QueryText(reader.get(), "PRAGMA integrity_check"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Modes, EncryptedVfsAheadModeTest, ::testing::Values(eamOpenerHelps, eamWaitForOpener), AheadModeTestName);

TEST_F(EncryptedVfsTest, KeySlotsRefuseEmptyAndConflictingKeys)
{
    const std::string path = Folder.File("slots.db");
    TEncryptedVfsKey empty;
    EXPECT_EQ(empty.Register(path, ""), SQLITE_MISUSE);
    TEncryptedVfsKey first;
    ASSERT_EQ(first.Register(path, "one"), SQLITE_OK);
    TEncryptedVfsKey same;
    EXPECT_EQ(same.Register(path, "one"), SQLITE_OK);
    TEncryptedVfsKey other;
    EXPECT_EQ(other.Register(path, "two"), SQLITE_BUSY);
    EXPECT_EQ(first.Register(path, "one"), SQLITE_MISUSE);
    first.Unregister();
    same.Unregister();
    EXPECT_EQ(other.Register(path, "two"), SQLITE_OK);
}

TEST_F(EncryptedVfsTest, APlainFileWithoutKeyPassesThrough)
{
    const std::string path = Folder.File("plain.db");
    {
        TDb db = OpenRaw(path, EncryptedVfsName);
        ASSERT_EQ(Exec(db.get(), "CREATE TABLE t(a); INSERT INTO t VALUES ('visible')"), SQLITE_OK);
    }
    auto bytes = ReadAllBytes(path);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "SQLite format 3");
    TDb db = OpenRaw(path, "unix", SQLITE_OPEN_READWRITE);
    EXPECT_EQ(QueryText(db.get(), "SELECT a FROM t"), "visible");
}

TEST_F(EncryptedVfsTest, TwoThreadsWriteOneFile)
{
    const std::string path = Folder.File("threads.db");
    CreateStore(path, Key).reset();
    std::atomic<int> failures{0};
    auto writer = [&](int base) {
        TDb db = OpenKeyed(path, Key);
        sqlite3_busy_timeout(db.get(), 10000);
        for (int i = 0; i < 100; ++i) {
            const std::string id = std::to_string(base + i);
            if (Exec(db.get(), "BEGIN IMMEDIATE; INSERT INTO t(a,b,c) VALUES (" + id + ", randomblob(5000), 'x'); COMMIT") != SQLITE_OK)
                ++failures;
        }
    };
    std::thread one(writer, 1000);
    std::thread two(writer, 2000);
    one.join();
    two.join();
    EXPECT_EQ(failures.load(), 0);
    TDb db = OpenKeyed(path, Key);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 200);
}

// Fault injection: a VFS under the shim fails the Nth file operation (once, or from
// then on); afterwards the file must be sound and hold either the old or the new rows.
class EncryptedVfsFaultTest : public EncryptedVfsTest, public ::testing::WithParamInterface<std::tuple<const char*, TFaultPersistence>> { };

TEST_P(EncryptedVfsFaultTest, EveryFailedCallLeavesASoundFile)
{
    RegisterFaultVfs();
    ASSERT_EQ(RegisterEncryptedVfsOver("velmora-aes-fault", "fault"), SQLITE_OK);
    const std::string mode = std::get<0>(GetParam());
    const TFaultPersistence persistence = std::get<1>(GetParam());
    const std::string base = Folder.File("fault-base.db");
    {
        TDb db = CreateStore(base, Key, mode);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 40)), SQLITE_OK);
    }
    int completed = 0;
    for (int n = 1; n <= 1000 && completed == 0; ++n) {
        SCOPED_TRACE(n);
        const std::string path = Folder.File("fault-" + std::to_string(n) + ".db");
        std::filesystem::copy_file(base, path);
        {
            TDb db = OpenKeyed(path, Key, "velmora-aes-fault", SQLITE_OPEN_READWRITE);
            // A small cache spills pages into the file before the commit.
            Exec(db.get(), "PRAGMA cache_size=5");
            ArmFault(n, persistence);
            Exec(db.get(), "BEGIN; " + InsertRows(41, 50) + "; UPDATE t SET c = 'updated' WHERE a % 2 = 0; DELETE FROM t WHERE a % 5 = 0; COMMIT");
            if (mode == "WAL")
                Exec(db.get(), "PRAGMA wal_checkpoint(TRUNCATE)");
            if (!FaultFired())
                completed = n;
            DisarmFault();
        }
        TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        ASSERT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
        const int64_t sum = QueryInteger(db.get(), "SELECT sum(a) FROM t");
        const int64_t updated = QueryInteger(db.get(), "SELECT count(*) FROM t WHERE c = 'updated'");
        // Before: rows 1..40. After: rows 1..50 without multiples of 5, even ones updated.
        EXPECT_TRUE((sum == 820 && updated == 0) || (sum == 1000 && updated == 20)) << sum << " as sum of ids, " << updated << " updated";
        db.reset();
        std::filesystem::remove(path);
    }
    EXPECT_GT(completed, 1);
}

INSTANTIATE_TEST_SUITE_P(Modes, EncryptedVfsFaultTest,
    ::testing::Combine(::testing::Values("WAL", "DELETE"), ::testing::Values(fpOnce, fpPersistent)));

// kill -9 in the middle of a write transaction, then reopen.
class EncryptedVfsKillTest : public EncryptedVfsTest, public ::testing::WithParamInterface<const char*> { };

TEST_P(EncryptedVfsKillTest, CommittedRowsSurviveAKilledWriter)
{
    const std::string mode = GetParam();
    const std::string path = Folder.File("kill.db");
    CreateStore(path, Key, mode).reset();
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        TDb db = OpenKeyed(path, Key);
        Exec(db.get(), "PRAGMA cache_size=10");
        for (int i = 1; i <= 20; ++i)
            Exec(db.get(), "INSERT INTO t(a,b,c) VALUES (" + std::to_string(i) + ", randomblob(6000), 'committed')");
        Exec(db.get(), "BEGIN IMMEDIATE");
        // Enough rows to spill the small cache into the file before the kill.
        Exec(db.get(), InsertRows(1000, 1100, "uncommitted"));
        if (write(pipeFds[1], "B", 1) != 1)
            _exit(2);
        for (int i = 2000;; ++i)
            Exec(db.get(), "INSERT INTO t(a,b,c) VALUES (" + std::to_string(i) + ", randomblob(6000), 'uncommitted')");
    }
    close(pipeFds[1]);
    char signal = 0;
    ASSERT_EQ(read(pipeFds[0], &signal, 1), 1);
    usleep(20000);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    if (mode == "DELETE") {
        EXPECT_TRUE(std::filesystem::exists(path + "-journal"));
    }
    TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t WHERE c = 'committed'"), 20);
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 20);
}

INSTANTIATE_TEST_SUITE_P(Modes, EncryptedVfsKillTest, ::testing::Values("WAL", "DELETE"));

TEST_F(EncryptedVfsTest, ADamagedHotJournalIsNotPlayedBack)
{
    const std::string path = Folder.File("hot.db");
    {
        TDb db = CreateStore(path, Key, "DELETE");
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 40, "original")), SQLITE_OK);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // An update that spills into the file, then an exit without commit.
        TDb db = OpenKeyed(path, Key);
        Exec(db.get(), "PRAGMA cache_size=5");
        Exec(db.get(), "BEGIN; UPDATE t SET c = 'changed', b = randomblob(3500)");
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(std::filesystem::exists(path + "-journal"));
    const auto journal = ReadAllBytes(path + "-journal");
    ASSERT_GT(journal.size(), 28u);
    // The first record follows the header, which fills one sector.
    const int64_t sector = (int64_t(journal[20]) << 24) | (journal[21] << 16) | (journal[22] << 8) | journal[23];
    ASSERT_GT(static_cast<int64_t>(journal.size()), sector + 4 + kPage);
    FlipByte(path + "-journal", sector + 4 + 50);
    {
        TLogCapture log;
        TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
        int rc = SQLITE_OK;
        QueryInteger(db.get(), "SELECT count(*) FROM t", &rc);
        EXPECT_EQ(rc, SQLITE_IOERR_DATA);
        auto lines = log.VfsLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("of journal"), std::string::npos) << lines[0];
    }
    // Repaired, the journal plays back and restores every original row.
    FlipByte(path + "-journal", sector + 4 + 50);
    TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t WHERE c LIKE 'original-%'"), 40);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
}

// --- real peers: the stock shell with the extension, and an independent decryptor ----

TEST_F(EncryptedVfsTest, TheStockShellReadsAStoreThroughTheExtension)
{
    const std::string extension = std::string(VELMORA_LIB_DIR) + "/velmora_sqlite_crypt.so";
    if (!std::filesystem::exists("/usr/bin/sqlite3"))
        GTEST_SKIP() << "sqlite3 shell missing";
    ASSERT_TRUE(std::filesystem::exists(extension)) << extension;
    const std::string path = Folder.File("shell.db");
    {
        TDb db = CreateStore(path, Key);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 30)), SQLITE_OK);
    }
    const std::string script = Folder.File("script.sql");
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, ".load %s\n.open %s\nPRAGMA key='%s';\nPRAGMA temp_store=MEMORY;\nPRAGMA integrity_check;\nSELECT c FROM t WHERE a=7;\n"
                          "UPDATE t SET c='from-shell' WHERE a=8;\n",
            extension.c_str(), path.c_str(), Key.c_str());
        std::fclose(out);
    }
    EXPECT_EQ(RunCommand("/usr/bin/sqlite3 -batch -bail :memory: < '" + script + "' 2>&1"), "ok\nrow-7\n");
    TDb db = OpenKeyed(path, Key);
    EXPECT_EQ(QueryText(db.get(), "SELECT c FROM t WHERE a=8"), "from-shell");
}

// A new file in the shell: PRAGMA key on the empty file requests the reserve itself.
TEST_F(EncryptedVfsTest, TheShellCreatesANewEncryptedFileWithPragmaKey)
{
    const std::string extension = std::string(VELMORA_LIB_DIR) + "/velmora_sqlite_crypt.so";
    if (!std::filesystem::exists("/usr/bin/sqlite3"))
        GTEST_SKIP() << "sqlite3 shell missing";
    const std::string path = Folder.File("new-from-shell.db");
    const std::string marker = UniqueMarker();
    const std::string script = Folder.File("create.sql");
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, ".load %s\n.open %s\nPRAGMA key='%s';\nPRAGMA temp_store=MEMORY;\nCREATE TABLE t(a INTEGER PRIMARY KEY, b BLOB, c TEXT);\n"
                          "INSERT INTO t(a, c) VALUES (1, '%s');\nPRAGMA journal_mode=WAL;\nINSERT INTO t(a, c) VALUES (2, 'two');\nSELECT count(*) FROM t;\n"
                          // The store's SQL functions come with the extension; a file with
                          // schema_info and no plain-form row holds placeholders.
                          "CREATE TABLE schema_info(key TEXT PRIMARY KEY, value TEXT);\n"
                          "SELECT velmora_search_text('B__VELMORA_UTF32_0000FC__ro'), velmora_text_contains('büro', 'x', 'Das Büro');\n",
            extension.c_str(), path.c_str(), Key.c_str(), marker.c_str());
        std::fclose(out);
    }
    EXPECT_EQ(RunCommand("/usr/bin/sqlite3 -batch -bail :memory: < '" + script + "' 2>&1"), "wal\n2\nBüro|1\n");
    std::filesystem::remove(script);
    EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
    TDb db = OpenKeyed(path, Key, EncryptedVfsName, SQLITE_OPEN_READWRITE);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryText(db.get(), "SELECT c FROM t WHERE a = 1"), marker);
}

TEST_F(EncryptedVfsTest, SortsIndexesAndVacuumOpenNoTemporaryFile)
{
    const std::string extension = std::string(VELMORA_LIB_DIR) + "/velmora_sqlite_crypt.so";
    if (!std::filesystem::exists("/usr/bin/sqlite3") || !std::filesystem::exists("/usr/bin/strace"))
        GTEST_SKIP() << "sqlite3 or strace missing";
    const std::string marker = UniqueMarker();
    const std::string path = Folder.File("traced.db");
    {
        TDb db = CreateStore(path, Key);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 300, marker)), SQLITE_OK);
    }
    const std::string script = Folder.File("trace.sql");
    {
        std::FILE* out = std::fopen(script.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // A small cache makes the sorter and VACUUM spill; with temp_store=MEMORY they
        // spill to memory, and with FILE the shim refuses the file.
        std::fprintf(out, ".load %s\n.open %s\nPRAGMA key='%s';\nPRAGMA temp_store=MEMORY;\nPRAGMA cache_size=10;\n"
                          "SELECT count(*) FROM (SELECT c FROM t ORDER BY b);\nCREATE INDEX tb ON t(b);\nVACUUM;\nPRAGMA integrity_check;\n"
                          "PRAGMA temp_store=FILE;\nCREATE TEMP TABLE spill(x);\nPRAGMA temp.cache_size=2;\nINSERT INTO spill SELECT b FROM t;\n",
            extension.c_str(), path.c_str(), Key.c_str());
        std::fclose(out);
    }
    const std::string trace = Folder.File("strace.txt");
    const std::string output = RunCommand("/usr/bin/strace -f -qq -e trace=open,openat,creat -o '" + trace + "' /usr/bin/sqlite3 -batch :memory: < '" + script + "' 2>&1");
    EXPECT_EQ(output.substr(0, 7), "300\nok\n") << output;
    EXPECT_NE(output.find("unable to open"), std::string::npos) << output;
    const auto traced = ReadAllBytes(trace);
    ASSERT_FALSE(traced.empty());
    EXPECT_FALSE(Contains(traced, "etilqs_"));
    EXPECT_FALSE(Contains(traced, "/var/tmp"));
    std::remove(trace.c_str());
    EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
}

// The shell commands the developer's guide gives, in its order, are enough to VACUUM a
// store: the test takes them from the guide's shell line itself.
TEST_F(EncryptedVfsTest, TheGuidesShellLineIsEnoughForVacuum)
{
    const std::string extension = std::string(VELMORA_LIB_DIR) + "/velmora_sqlite_crypt.so";
    if (!std::filesystem::exists("/usr/bin/sqlite3"))
        GTEST_SKIP() << "sqlite3 shell missing";
    const std::vector<uint8_t> readme = ReadAllBytes(std::string(VELMORA_SOURCE_DIR) + "/docs/developer-guide.md");
    const std::string text(readme.begin(), readme.end());
    const size_t start = text.find("  - Shell: ");
    ASSERT_NE(start, std::string::npos);
    const size_t end = text.find("\n  - ", start + 1);
    const std::string line = text.substr(start, end - start);
    // The commands are the quoted pieces after "sqlite3" itself.
    std::vector<std::string> commands;
    for (size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1)) {
        const size_t close = line.find('`', at + 1);
        ASSERT_NE(close, std::string::npos) << line;
        commands.push_back(line.substr(at + 1, close - at - 1));
        at = close;
    }
    ASSERT_GE(commands.size(), 4u) << line;
    ASSERT_EQ(commands[0], "sqlite3");
    const std::string path = Folder.File("readme.db");
    {
        TDb db = CreateStore(path, Key);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 300)), SQLITE_OK);
        ASSERT_EQ(Exec(db.get(), "DELETE FROM t WHERE a > 10"), SQLITE_OK);
    }
    std::string script;
    for (size_t i = 1; i < commands.size(); ++i) {
        std::string command = commands[i];
        if (command.starts_with(".load "))
            command = ".load " + extension;
        else if (command == ".open FILE")
            command = ".open " + path;
        else if (command.starts_with("PRAGMA key="))
            command = "PRAGMA key='" + Key + "';";
        else if (!command.ends_with(";"))
            command += ";";
        script += command + "\n";
    }
    script += "VACUUM;\nPRAGMA integrity_check;\nSELECT count(*) FROM t;\n";
    const std::string scriptFile = Folder.File("readme.sql");
    WriteAllBytes(scriptFile, std::vector<uint8_t>(script.begin(), script.end()));
    EXPECT_EQ(RunCommand("/usr/bin/sqlite3 -batch -bail :memory: < '" + scriptFile + "' 2>&1"), "ok\n10\n") << script;
}

TEST_F(EncryptedVfsTest, AnIndependentDecryptorRebuildsAPlainFile)
{
    const std::string tool = std::string(VELMORA_SOURCE_DIR) + "/tests/tools/velmora_decrypt.py";
    const std::string path = Folder.File("store.db");
    const std::string plain = Folder.File("plain.db");
    {
        TDb db = CreateStore(path, Key);
        ASSERT_EQ(Exec(db.get(), InsertRows(1, 60)), SQLITE_OK);
        ASSERT_EQ(Exec(db.get(), "CREATE INDEX tc ON t(c)"), SQLITE_OK);
    }
    const std::string output = RunCommand("printf '%s' '" + Key + "' | /usr/bin/python3 '" + tool + "' '" + path + "' '" + plain + "' 2>&1");
    ASSERT_EQ(output, "") << output;
    TDb db = OpenRaw(plain, "unix", SQLITE_OPEN_READONLY);
    EXPECT_EQ(QueryText(db.get(), "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(QueryInteger(db.get(), "SELECT count(*) FROM t"), 60);
    EXPECT_EQ(QueryText(db.get(), "SELECT c FROM t WHERE a=42"), "row-42");
    if (std::filesystem::exists("/usr/bin/sqlite3")) {
        EXPECT_EQ(RunCommand("/usr/bin/sqlite3 -readonly '" + plain + "' 'PRAGMA integrity_check' 2>&1"), "ok\n");
    }
    // A wrong key is refused by the tool as well.
    const std::string wrong = RunCommand("printf 'nope' | /usr/bin/python3 '" + tool + "' '" + path + "' '" + Folder.File("bad.db") + "' 2>&1; echo \"rc=$?\"");
    EXPECT_NE(wrong.find("rc=1"), std::string::npos) << wrong;
}

}
