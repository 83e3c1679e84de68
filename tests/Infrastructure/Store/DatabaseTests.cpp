/*
 * Runs TVelmoraDatabase against real files: creating, opening, encrypting, rekeying and repairing
 * a store, interrupting its work, and sharing it between threads and processes. Two kinds of
 * evidence recur. Exact lists of file names show that no temporary or log file is left over, and a
 * search of the raw bytes for a unique marker shows that no plaintext reached the disk. Stores are
 * often prepared in an inner scope, so that the object is gone before the file is inspected,
 * opened again or handed to another process.
 */
#include "Infrastructure/Store/Database.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Store/EncryptedVfs.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "StoreTestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StoreTesting;
namespace fs = std::filesystem;

namespace {

// Lists one level without descending, as a set, because directory order is unspecified. Comparing
// whole sets also catches a file that nobody expected.
std::set<std::string> FileNames(const fs::path& folder)
{
    std::set<std::string> names;
    for (auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class DatabaseTest : public ::testing::Test {
protected:
    TTempFolder Folder;
    const std::string Key = "db-key-" + UniqueMarker();
};

TEST_F(DatabaseTest, ABlankNameFailsBeforeTouchingTheDisk)
{
    TVelmoraDatabase db;
    // Names made of spaces, tabs and line breaks count as blank too, and the argument error comes
    // before SQLite is asked for anything.
    for (const std::string name : {"", "   ", " \t\r\n "}) {
        try {
            db.Open(name, true, vwpInteractive, Key);
            ADD_FAILURE() << "no exception";
        } catch (const Velmora::Core::EArgumentException& e) {
            EXPECT_STREQ(e.what(), "Database file name must not be empty.");
        }
    }
    EXPECT_FALSE(db.IsOpen());
    EXPECT_TRUE(FileNames(Folder.Path()).empty());
}

TEST_F(DatabaseTest, CreatingAMissingFileLeavesOnlyTheEncryptedStore)
{
    // Neither folder exists yet, so Open has to create the missing parents as well.
    const std::string path = Folder.File("sub/dir/store.vms");
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    ASSERT_TRUE(db.IsOpen());
    EXPECT_EQ(db.FileName(), path);
    // In WAL mode the log and its shared memory file lie beside the store while it is open. When
    // the last connection closes they go, as the second listing below shows.
    EXPECT_EQ(FileNames(Folder.Path() / "sub/dir"), (std::set<std::string>{"store.vms", "store.vms-wal", "store.vms-shm"}));
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(path));
    auto& c = db.Connection();
    EXPECT_EQ(SchemaVersion(c), 46);
    EXPECT_EQ(c.QueryInteger("PRAGMA application_id"), 1447841106);
    // The connection settings.
    EXPECT_EQ(c.QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(c.QueryInteger("PRAGMA foreign_keys"), 1);
    // A positive cache_size counts pages; SQLite reads a negative one as KiB.
    EXPECT_EQ(c.QueryInteger("PRAGMA cache_size"), 10000);
    // 1 is NORMAL: in WAL mode the log is synced at checkpoints rather than at each commit, so a
    // power loss may cost the latest commits but does not corrupt the file.
    EXPECT_EQ(c.QueryInteger("PRAGMA synchronous"), 1);
    EXPECT_EQ(c.QueryText("PRAGMA locking_mode"), "normal");
    EXPECT_EQ(c.QueryInteger("PRAGMA busy_timeout"), 10000);
    // 2 is MEMORY, which keeps sorts and temporary tables out of files; the marker test further
    // down depends on it.
    EXPECT_EQ(c.QueryInteger("PRAGMA temp_store"), 2);
    EXPECT_EQ(c.QueryText("PRAGMA encoding"), "UTF-8");
    EXPECT_EQ(c.QueryText("PRAGMA integrity_check"), "ok");
    db.Close();
    EXPECT_FALSE(db.IsOpen());
    EXPECT_EQ(FileNames(Folder.Path() / "sub/dir"), std::set<std::string>{"store.vms"});
    // Reopened with the key and without schema initialisation.
    db.Open(path, false, vwpBackground, Key);
    EXPECT_EQ(SchemaVersion(db.Connection()), 46);
}

TEST_F(DatabaseTest, AnEmptyKeyCreatesAPlainFileInPlace)
{
    const std::string path = Folder.File("plain.db");
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, "");
    EXPECT_EQ(SchemaVersion(db.Connection()), 46);
    db.Close();
    EXPECT_FALSE(TVelmoraDatabase::HasEncryptedHeader(path));
    EXPECT_EQ(FileNames(Folder.Path()), std::set<std::string>{"plain.db"});
}

TEST_F(DatabaseTest, OpeningAMissingFileWithoutSchemaInitialisationFails)
{
    const std::string path = Folder.File("missing.vms");
    TVelmoraDatabase db;
    // Without schema initialisation a missing file is an error, and the failed attempt must not
    // leave an empty file that later looks like a store.
    EXPECT_THROW(db.Open(path, false, vwpInteractive, Key), ESqliteError);
    EXPECT_FALSE(db.IsOpen());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DatabaseTest, LeftoversOfAnInterruptedCreationAreRemoved)
{
    const std::string path = Folder.File("store.vms");
    // A store is built under its name plus ".creating". Junk under these names imitates a creation
    // that was cut off, and the next Open must neither stumble over it nor leave it lying there.
    for (const char* suffix : {".creating", ".creating-wal", ".creating-shm"})
        WriteAllBytes(path + suffix, std::vector<uint8_t>(100, 0x5A));
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    db.Close();
    EXPECT_EQ(FileNames(Folder.Path()), std::set<std::string>{"store.vms"});
}

TEST_F(DatabaseTest, HasEncryptedHeaderLooksAtTheFirst15Bytes)
{
    const std::string plain = Folder.File("plain.db");
    {
        TVelmoraDatabase db;
        db.Open(plain, true, vwpInteractive, "");
    }
    const std::string encrypted = Folder.File("enc.vms");
    {
        TVelmoraDatabase db;
        db.Open(encrypted, true, vwpInteractive, Key);
    }
    const std::string header = "SQLite format 3";
    // The plain header has 15 characters, and this file stops after 14. A file too short to
    // compare is reported as not encrypted.
    WriteAllBytes(Folder.File("short"), std::vector<uint8_t>(header.begin(), header.begin() + 14));
    // Any 15 bytes other than the plain header count as encrypted, so true means "no plain SQLite
    // header" and does not prove that a key fits.
    WriteAllBytes(Folder.File("other15"), std::vector<uint8_t>(15, 'x'));
    WriteAllBytes(Folder.File("exact15"), std::vector<uint8_t>(header.begin(), header.end()));
    struct {
        std::string Name;
        bool Expected;
    } cases[] = {
        {Folder.File("missing"), false},
        {Folder.File("short"), false},
        {plain, false},
        {Folder.File("exact15"), false},
        {Folder.File("other15"), true},
        {encrypted, true},
    };
    for (auto& c : cases)
        EXPECT_EQ(TVelmoraDatabase::HasEncryptedHeader(c.Name), c.Expected) << c.Name;
}

TEST_F(DatabaseTest, AWrongKeyGivesTheEnginesErrorAndClosesTheConnection)
{
    const std::string path = Folder.File("store.vms");
    {
        TVelmoraDatabase db;
        db.Open(path, true, vwpInteractive, Key);
    }
    const auto before = ReadAllBytes(path);
    // With initialisation allowed, a file that cannot be read must still not be taken for a
    // missing one and created afresh.
    for (const bool initialize : {false, true}) {
        TVelmoraDatabase db;
        try {
            db.Open(path, initialize, vwpInteractive, Key + "-wrong");
            ADD_FAILURE() << "opened with a wrong key";
        } catch (const ESqliteError& e) {
            // Under the wrong key the first page does not read as a database, which SQLite reports
            // as NOTADB. The caller cannot tell a wrong key from a file that is no database at
            // all.
            EXPECT_EQ(e.ResultCode(), SQLITE_NOTADB) << e.what();
            // The key that was tried begins with Key, so this one search covers the right and the
            // wrong key.
            EXPECT_EQ(std::string(e.what()).find(Key), std::string::npos);
        }
        EXPECT_FALSE(db.IsOpen());
    }
    // The refused attempts must leave each byte of the store in place.
    EXPECT_EQ(ReadAllBytes(path), before);
}

TEST_F(DatabaseTest, EncryptFileEncryptsAPlainFileAndRekeyChangesTheKey)
{
    const std::string marker = UniqueMarker();
    const std::string path = Folder.File("legacy.db");
    {
        TVelmoraDatabase db;
        db.Open(path, true, vwpInteractive, "");
        db.Connection().Execute("INSERT INTO schema_info(key, value) VALUES ('probe', '" + marker + "')");
    }
    // Proves that the search does find the marker in a plain file; without this, the empty result
    // after encryption would say nothing.
    ASSERT_FALSE(FilesContaining(Folder.Path(), marker).empty());
    try {
        TVelmoraDatabase::EncryptFile(path, "");
        ADD_FAILURE() << "no exception";
    } catch (const Velmora::Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Database password must not be empty.");
    }
    TVelmoraDatabase::EncryptFile(path, Key);
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(path));
    EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
    // The work leaves no copy, plain or encrypted, beside the file.
    EXPECT_EQ(FileNames(Folder.Path()), std::set<std::string>{"legacy.db"});
    {
        TVelmoraDatabase db;
        db.Open(path, true, vwpInteractive, Key);
        EXPECT_EQ(db.Connection().QueryText("SELECT value FROM schema_info WHERE key = 'probe'"), marker);
        EXPECT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok");
    }
    // Encrypting an encrypted file fails and leaves it as it was.
    const auto encrypted = ReadAllBytes(path);
    EXPECT_THROW(TVelmoraDatabase::EncryptFile(path, Key), ESqliteError);
    EXPECT_EQ(ReadAllBytes(path), encrypted);

    for (auto [oldKey, newKey] : {std::pair<std::string, std::string>{"", "x"}, {"x", ""}}) {
        try {
            TVelmoraDatabase::RekeyFile(path, oldKey, newKey);
            ADD_FAILURE() << "no exception";
        } catch (const Velmora::Core::EArgumentException& e) {
            EXPECT_STREQ(e.what(), "Database passwords must not be empty.");
        }
    }
    // The old key is proved before anything is written, so a wrong one leaves the file byte for
    // byte as it was.
    EXPECT_THROW(TVelmoraDatabase::RekeyFile(path, Key + "-wrong", "new"), ESqliteError);
    EXPECT_EQ(ReadAllBytes(path), encrypted);
    const std::string newKey = "new-" + UniqueMarker();
    TVelmoraDatabase::RekeyFile(path, Key, newKey);
    const auto rekeyed = ReadAllBytes(path);
    // A fresh salt: the first 16 bytes changed too.
    EXPECT_NE(std::vector<uint8_t>(rekeyed.begin(), rekeyed.begin() + 16), std::vector<uint8_t>(encrypted.begin(), encrypted.begin() + 16));
    TVelmoraDatabase db;
    // A failed Open leaves the object closed and usable, so the same one can try again with the
    // right key.
    EXPECT_THROW(db.Open(path, false, vwpInteractive, Key), ESqliteError);
    db.Open(path, false, vwpInteractive, newKey);
    EXPECT_EQ(db.Connection().QueryText("SELECT value FROM schema_info WHERE key = 'probe'"), marker);
    // The database is still open here, which accounts for the two log files; a leftover from
    // rekeying would show up as a fourth name.
    EXPECT_EQ(FileNames(Folder.Path()), (std::set<std::string>{"legacy.db", "legacy.db-wal", "legacy.db-shm"}));
}

TEST_F(DatabaseTest, EncryptFileTakesAPlainFileOfAnotherPageSize)
{
    const std::string path = Folder.File("old.db");
    {
        TSqliteConnection plain;
        TSqliteOpenOptions options;
        options.Create = true;
        // Names SQLite's standard file layer, so the file is written plain, without the encrypting
        // one.
        options.Vfs = "unix";
        plain.Open(path, options);
        // The order counts: the page size has to be set before the first table is written and
        // before WAL mode, which fixes it.
        plain.Execute("PRAGMA page_size=1024; PRAGMA journal_mode=WAL; CREATE TABLE notes(id INTEGER PRIMARY KEY, body TEXT)");
        // The recursive query yields 500 rows of 400 hex characters each, enough to spread over
        // many 1024-byte pages.
        plain.Execute("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n WHERE x<500) INSERT INTO notes SELECT x, hex(randomblob(200)) FROM n");
    }
    TVelmoraDatabase::EncryptFile(path, Key);
    TVelmoraDatabase db;
    db.Open(path, false, vwpInteractive, Key);
    // The result has the page size of the encrypting layer and not the source's 1024, so the pages
    // cannot simply be encrypted one for one.
    EXPECT_EQ(db.Connection().QueryInteger("PRAGMA page_size"), EncryptedVfsPageSize);
    EXPECT_EQ(db.Connection().QueryInteger("SELECT count(*) FROM notes"), 500);
    EXPECT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok");
}

TEST_F(DatabaseTest, NoMarkerReachesTheDiskWhileOpenOrAfterClose)
{
    const std::string marker = UniqueMarker();
    const std::string path = Folder.File("store.vms");
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    auto& c = db.Connection();
    {
        // The lease is taken before the transaction begins. Destruction runs in reverse, so the
        // transaction is finished before the next writer gets its turn, also when an insert
        // throws.
        auto lease = AcquireWriteLease(&c, vwpInteractive);
        TSqliteTransaction transaction(c);
        for (int i = 0; i < 200; ++i)
            c.Execute("INSERT INTO schema_info(key, value) VALUES ('k" + std::to_string(i) + "', '" + marker + std::string(2000, 'x') + "')");
        transaction.Commit();
    }
    // A large sort and a temporary table stay in memory.
    EXPECT_EQ(c.QueryInteger("SELECT count(*) FROM (SELECT value FROM schema_info ORDER BY value || randomblob(100))"), 200 + c.QueryInteger("SELECT count(*) FROM schema_info WHERE key NOT LIKE 'k%'"));
    c.Execute("CREATE TEMP TABLE scratch AS SELECT * FROM schema_info");
    // Searched while the database is open, so that the write-ahead log is covered as well as the
    // store.
    EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
    db.Close();
    EXPECT_EQ(FilesContaining(Folder.Path(), marker), std::vector<std::string>{});
    // The plain header would give away a page written without encryption even where it holds no
    // marker.
    EXPECT_EQ(FilesContaining(Folder.Path(), "SQLite format 3"), std::vector<std::string>{});
}

TEST_F(DatabaseTest, OpeningACurrentFileTakesNoWriteLease)
{
    const std::string path = Folder.File("store.vms");
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    const auto before = db.WriteMetrics().TotalWrites;
    // Open is called on an object that is already open, with initialisation on: the schema check
    // has to find the file current by reading alone.
    db.Open(path, true, vwpInteractive, Key);
    EXPECT_EQ(db.WriteMetrics().TotalWrites, before);
    EXPECT_EQ(db.WritePriority(), vwpInteractive);
}

TEST_F(DatabaseTest, AVersion45FileIsRepairedByTheQuickRepair)
{
    const std::string path = Folder.File("store.vms");
    {
        TVelmoraDatabase db;
        db.Open(path, true, vwpInteractive, Key);
        auto& c = db.Connection();
        // Makes an older file out of a current one by taking away the column and lowering the
        // stored version. Both are needed for the repair to have something to do.
        c.Execute("ALTER TABLE mail_mutation_barriers DROP COLUMN bool_value");
        c.Execute("UPDATE schema_info SET value = '45' WHERE key = 'schema_version'");
        ASSERT_FALSE(ColumnExists(c, "mail_mutation_barriers", "bool_value"));
    }
    // The scheduler belongs to the file, not to a database object, so its count can be read with
    // nothing open and compared with WriteMetrics later.
    const auto before = WriteSchedulerForFile(path).Metrics().TotalWrites;
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    // One lease: the quick repair; the full schema run then finds the file current.
    EXPECT_EQ(db.WriteMetrics().TotalWrites, before + 1);
    EXPECT_EQ(SchemaVersion(db.Connection()), 46);
    EXPECT_TRUE(ColumnExists(db.Connection(), "mail_mutation_barriers", "bool_value"));
    EXPECT_TRUE(IsSchemaCurrent(db.Connection()));
}

TEST_F(DatabaseTest, AbortActiveWorkInterruptsAQueryOnAnotherThread)
{
    const std::string path = Folder.File("store.vms");
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    std::atomic<bool> stop{false};
    // Aborts again and again, because an interrupt that arrives before the query has started hits
    // nothing and a single one could be lost.
    std::thread aborter([&] {
        while (!stop.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            db.AbortActiveWork();
        }
    });
    int code = 0;
    try {
        // The recursion has no end, so the count can finish only through an interrupt. If aborting
        // failed, the test would hang here.
        db.Connection().QueryInteger("WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM n) SELECT count(*) FROM n");
    } catch (const ESqliteError& e) {
        code = e.ResultCode();
    }
    EXPECT_EQ(code, SQLITE_INTERRUPT);
    // Aborting while the owner closes and reopens is harmless.
    for (int i = 0; i < 20; ++i) {
        db.Close();
        db.AbortActiveWork();
        // An abort that meets one of Open's own statements fails that Open.
        for (int attempt = 0; attempt < 50 && !db.IsOpen(); ++attempt) {
            try {
                db.Open(path, false, vwpInteractive, Key);
            } catch (const ESqliteError& e) {
                EXPECT_EQ(e.ResultCode(), SQLITE_INTERRUPT) << e.what();
            }
        }
        EXPECT_TRUE(db.IsOpen());
    }
    stop = true;
    aborter.join();
    db.Close();
    // No connection is left at this point, and aborting must cope with that too.
    db.AbortActiveWork();
}

// Opens a database object of its own, so that concurrent callers do not share a connection. Lease
// and transaction are taken anew for each row, which lets the writers alternate instead of one of
// them finishing first.
void WriteRows(const std::string& path, const std::string& key, int first, int count)
{
    TVelmoraDatabase db;
    db.Open(path, true, vwpBackground, key);
    auto& c = db.Connection();
    for (int i = first; i < first + count; ++i) {
        auto lease = AcquireWriteLease(&c);
        TSqliteTransaction transaction(c);
        c.Execute("INSERT INTO schema_info(key, value) VALUES ('row" + std::to_string(i) + "', hex(randomblob(3000)))");
        transaction.Commit();
    }
}

TEST_F(DatabaseTest, TwoThreadsAndTwoProcessesWriteOneFile)
{
    const std::string path = Folder.File("shared.vms");
    {
        TVelmoraDatabase db;
        db.Open(path, true, vwpInteractive, Key);
    }
    // The fork comes before any thread is started, since a child gets only the calling thread and
    // could inherit a lock that nobody releases. The store was closed above, because an SQLite
    // connection must not be carried across a fork.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            WriteRows(path, Key, 10000, 100);
        } catch (...) {
            _exit(1);
        }
        // _exit skips destructors and exit handlers. A normal return would let the child run on
        // through the test program and remove the folder that the parent is still using.
        _exit(0);
    }
    std::atomic<int> failures{0};
    auto writer = [&](int first) {
        // An exception that leaves a thread function ends the whole program, so it is caught and
        // recorded here.
        try {
            WriteRows(path, Key, first, 100);
        } catch (const std::exception& e) {
            ++failures;
            ADD_FAILURE() << e.what();
        }
    };
    std::thread one(writer, 0);
    std::thread two(writer, 1000);
    one.join();
    two.join();
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(failures.load(), 0);
    TVelmoraDatabase db;
    db.Open(path, true, vwpInteractive, Key);
    EXPECT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok");
    // The writers use rows 0 to 99, 1000 to 1099 and 10000 to 10099. The ranges do not overlap, so
    // 300 rows mean that no write was lost.
    EXPECT_EQ(db.Connection().QueryInteger("SELECT count(*) FROM schema_info WHERE key LIKE 'row%'"), 300);
}

TEST_F(DatabaseTest, TwoProcessesCreatingOneStoreAtOnceBothSucceed)
{
    const std::string path = Folder.File("race.vms");
    pid_t children[2];
    // Both children are started before either is waited for, so that their creations can overlap.
    // The one that comes second has to accept the store the other has made.
    for (auto& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            try {
                TVelmoraDatabase db;
                db.Open(path, true, vwpInteractive, Key);
                // Reading the table shows that the schema is in place for this process as well,
                // not just that Open returned.
                db.Connection().QueryInteger("SELECT count(*) FROM schema_info");
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
    }
    for (auto child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    {
        TVelmoraDatabase db;
        db.Open(path, true, vwpInteractive, Key);
        EXPECT_EQ(db.Connection().QueryText("PRAGMA integrity_check"), "ok");
    }
    // Two connections that close at the same moment may each see the other and both leave
    // the log files; the last one to close alone leaves nothing but the store.
    EXPECT_EQ(FileNames(Folder.Path()), std::set<std::string>{"race.vms"});
}

}
