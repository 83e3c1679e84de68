/*
 * Checks storage maintenance on real SQLite files: when a vacuum pays, when an automatic run is
 * due, and what a full run compacts, deletes or refuses. The fixture gives a test its own profile,
 * and the tests build the service on that profile's open database, adding account stores and
 * layout where attachments or a second database matter. Files are backdated before a run, because
 * a recent write time protects them from cleanup. Where both modes run, the lightweight one goes
 * first, so its zero counts show which work belongs to the full mode.
 */
#include "Infrastructure/Storage/StorageMaintenance.h"

#include "../Mailbox/MailboxTestProfile.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <gtest/gtest.h>

#include <sys/file.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace Velmora;
using namespace Velmora::Application;
using namespace Velmora::Infrastructure;
using Core::TDateTime;
namespace fs = std::filesystem;

namespace {

constexpr int64_t MiB = 1024 * 1024;

void WriteFile(const fs::path& APath, const std::string& AContent, bool AOld = true)
{
    fs::create_directories(APath.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement. A later
    // flush would overwrite the backdated write time set below.
    std::ofstream(APath, std::ios::binary) << AContent;
    if (AOld)
        fs::last_write_time(APath, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Looks only at files written since ASince: the temporary folder is shared with every other
// program (a build tree or a clone of these sources may lie there), and a file may vanish
// while the folder is walked.
bool AnyFileContains(const fs::path& AFolder, const std::string& AMarker,
    fs::file_time_type ASince = fs::file_time_type::min())
{
    std::error_code error;
    fs::recursive_directory_iterator it(AFolder, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code entryError;
        // If the file vanishes between the two calls, last_write_time returns the minimum time and
        // sets entryError. With the default ASince that time is not below the limit, so the last
        // test is what skips the file.
        if (!it->is_regular_file(entryError) || it->last_write_time(entryError) < ASince || entryError)
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        // Reading the file in one piece means a marker cannot be missed by lying across two
        // buffers. A file that cannot be opened reads as empty.
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.find(AMarker) != std::string::npos)
            return true;
    }
    return false;
}

class StorageMaintenance : public ::testing::Test {
protected:
    MailboxTesting::TMailboxTestProfile Profile;
};

}

TEST(StorageMaintenanceRules, VacuumOnlyWhereItPays)
{
    struct Case {
        int64_t TotalBytes;
        int64_t FreeBytes;
        bool Worthwhile;
    };
    // Both limits must be met: 15 of 100 MiB is more than a tenth but under 16 MiB, 17 of 200 MiB
    // is over 16 MiB but just 8.5 percent, and 20 of 100 MiB passes both.
    const Case cases[] = {
        { 100 * MiB, 15 * MiB, false },
        { 100 * MiB, 20 * MiB, true },
        { 200 * MiB, 17 * MiB, false }, // less than a tenth
        { 10 * MiB, 9 * MiB, false },   // less than 16 MiB
        { 0, 0, false },
    };
    // The rule takes a page size and page counts, so 100 MiB goes in as 25600 pages and 20 MiB as
    // 5120.
    for (const Case& c : cases)
        EXPECT_EQ(VacuumWorthwhile(4096, c.TotalBytes / 4096, c.FreeBytes / 4096), c.Worthwhile)
            << c.TotalBytes << " / " << c.FreeBytes;

    // Free space comes from the file system itself, wherever the store lies.
    EXPECT_GT(FreeDiskBytes(fs::temp_directory_path().string()), 0);
    // Failure is -1 rather than 0, which keeps an unreadable folder apart from a full disk.
    EXPECT_EQ(FreeDiskBytes("/nonexistent/velmora/folder"), -1);
    EXPECT_GT(FreeDiskBytes(SqliteTemporaryFolder()), 0);
}

TEST_F(StorageMaintenance, IsDueThirtyDaysAfterTheLastRun)
{
    TVelmoraDatabase& profile = Profile.Context().Profile;
    // Stores and layout may be null and the run below still succeeds; a null profile makes the
    // constructor throw.
    TSqliteStorageMaintenanceService service(&profile, nullptr, nullptr);
    EXPECT_TRUE(service.AutomaticMaintenanceDue());
    auto store = [&](const std::string& AValue) {
        profile.Connection()
            .Prepare("INSERT OR REPLACE INTO schema_info(key,value) VALUES ('last_storage_optimize_utc',:value)")
            .BindText(":value", AValue)
            .Execute();
    };
    // Text that is no date counts like a missing entry, so a damaged value cannot block
    // maintenance for good.
    store("kein Datum");
    EXPECT_TRUE(service.AutomaticMaintenanceDue());
    store(DateToStoredText(TDateTime::Now().AddHours(-719)));
    EXPECT_FALSE(service.AutomaticMaintenanceDue());
    // Thirty days are 720 hours, and the limit itself already counts as due; 719 hours do not.
    store(DateToStoredText(TDateTime::Now().AddHours(-720)));
    EXPECT_TRUE(service.AutomaticMaintenanceDue());

    // A lightweight run records its time as well, replacing the old one stored above.
    service.Execute(smmLightweight);
    EXPECT_FALSE(service.AutomaticMaintenanceDue());
    EXPECT_THROW(TSqliteStorageMaintenanceService(nullptr, nullptr, nullptr), Core::EArgumentNilException);
}

TEST_F(StorageMaintenance, CompactsAnEncryptedFileWithoutPlaintextOnDisk)
{
    const std::string marker = "MAINTENANCE-PLAINTEXT-MARKER-7f3a";
    // A second's slack for file systems that keep coarse write times.
    const fs::file_time_type started = fs::file_time_type::clock::now() - std::chrono::seconds(1);
    const Core::TEntityId account = Profile.AddAccount("anna");
    TVelmoraDatabase& profile = Profile.Context().Profile;
    auto& connection = profile.Connection();
    connection.Execute("CREATE TABLE filler(x TEXT)");
    auto insert = connection.Prepare("INSERT INTO filler VALUES (:x)");
    connection.Execute("BEGIN");
    // Each row holds 33 + 4000 characters, so 6000 rows come to about 23 MiB. Once deleted, they
    // leave free pages well past both vacuum limits.
    for (int i = 0; i < 6000; ++i) {
        insert.BindText(":x", marker + std::string(4000, 'p'));
        insert.Execute();
        insert.Reset();
    }
    connection.Execute("COMMIT");
    connection.Execute("DELETE FROM filler");
    // Brings the logged pages into the main file and empties the log, so that the size taken next
    // covers the whole database.
    connection.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    const int64_t before = fs::file_size(profile.FileName());

    TSqliteStorageMaintenanceService service(&profile, Profile.Context().Stores.get(), &Profile.Layout);
    const TStorageMaintenanceResult light = service.Execute(smmLightweight);
    // The two databases are the profile and the store of the account added above.
    EXPECT_EQ(light.DatabaseCount, 2);
    EXPECT_EQ(light.OptimizedDatabaseCount, 2);
    EXPECT_EQ(light.VacuumedDatabaseCount, 0);
    EXPECT_EQ(light.RemovedFileCount, 0);

    const TStorageMaintenanceResult full = service.Execute(smmFull);
    EXPECT_EQ(full.DatabaseCount, 2);
    // Just the profile has enough free space to be worth a vacuum; the small account store is left
    // as it is.
    EXPECT_EQ(full.VacuumedDatabaseCount, 1);
    EXPECT_GT(full.ReclaimedBytes, 16 * MiB);
    EXPECT_LT(static_cast<int64_t>(fs::file_size(profile.FileName())), before / 4);
    EXPECT_EQ(Core::AsciiLowerCase(connection.QueryText("PRAGMA quick_check")), "ok");
    EXPECT_EQ(Profile.StoreCount(account, "SELECT COUNT(*) FROM accounts"), 1);

    // Nothing under the data root or in SQLite's temporary folder holds the text.
    EXPECT_FALSE(AnyFileContains(Profile.Temp / "root", marker));
    EXPECT_FALSE(AnyFileContains(SqliteTemporaryFolder(), marker, started));
}

TEST_F(StorageMaintenance, CleanupSparesReferencedRecentAndTemporaryFiles)
{
    const Core::TEntityId account = Profile.AddAccount("anna");
    const fs::path root = Profile.Layout.AttachmentRoot(account);
    const fs::path referenced = root / "ab" / "Bericht \u00c4rger.pdf";
    const fs::path itemFile = root / "pim" / "kontakt.jpg";
    const fs::path orphan = root / "cd" / "alt.pdf";
    const fs::path fresh = root / "ef" / "gerade-geschrieben.pdf";
    const fs::path encrypting = root / "0A1B.velmora-encrypting";
    const fs::path marker = root / ".velmora-aesgcm-v1";
    // Differs from the referenced name in letter case alone. Its removal shows that paths are
    // compared exactly, as a case-sensitive file system needs.
    const fs::path caseVariant = root / "ab" / "bericht \u00e4rger.pdf";
    WriteFile(referenced, "referenced");
    WriteFile(itemFile, "photo");
    WriteFile(orphan, "orphan-content");
    WriteFile(fresh, "fresh", false);
    WriteFile(encrypting, "partial");
    WriteFile(caseVariant, "case variant");
    WriteFile(marker, "marker");
    // The outer folder becomes empty only when the inner one is gone, so removal has to work from
    // the bottom up.
    fs::create_directories(root / "empty" / "deeper");

    TVelmoraDatabase& store = Profile.Context().Stores->StoreForAccount(account, false).Database();
    // The row names a message m1 that this test does not store, so the foreign key check would
    // refuse the insert.
    store.Connection().Execute("PRAGMA foreign_keys=OFF");
    store.Connection()
        .Prepare("INSERT INTO attachments(id,message_id,file_name,local_path) VALUES ('a1','m1','x',:path)")
        .BindText(":path", EncodeStoredText("  " + referenced.string() + " ", store.Connection().StoredTextForm()))
        .Execute();
    store.Connection().Execute("PRAGMA foreign_keys=ON");
    // This reference lives in the profile database, not in the account store. Cleanup must ask
    // both before it may call a file an orphan.
    Profile.Context()
        .Profile.Connection()
        .Prepare("INSERT INTO outlook_item_attachments(id,item_id,item_kind,file_name,local_path) VALUES "
                 "('o1','c1','contact','kontakt.jpg',:path)")
        .BindText(":path", itemFile.string())
        .Execute();

    TSqliteStorageMaintenanceService service(
        &Profile.Context().Profile, Profile.Context().Stores.get(), &Profile.Layout);
    EXPECT_EQ(service.Execute(smmLightweight).RemovedFileCount, 0);
    const TStorageMaintenanceResult result = service.Execute(smmFull);
    EXPECT_EQ(result.RemovedFileCount, 3); // the orphan, the case variant and the abandoned envelope
    EXPECT_FALSE(fs::exists(orphan));
    EXPECT_FALSE(fs::exists(caseVariant));
    EXPECT_FALSE(fs::exists(encrypting));
    // The fresh file has no reference either and stays because of its recent write time; the
    // marker stays although it is old and unreferenced.
    for (const fs::path& kept : { referenced, itemFile, fresh, marker })
        EXPECT_TRUE(fs::exists(kept)) << kept;
    EXPECT_FALSE(fs::exists(root / "empty"));
    EXPECT_FALSE(fs::exists(root / "cd"));
    EXPECT_TRUE(fs::exists(root));
}

// A temporary envelope goes once its writer is gone: not while a writer holds its lock,
// and not while it is new.
TEST_F(StorageMaintenance, AbandonedTemporaryEnvelopesGo)
{
    const Core::TEntityId account = Profile.AddAccount("anna");
    const fs::path root = Profile.Layout.AttachmentRoot(account);
    const fs::path abandoned = root / "1111.velmora-encrypting";
    const fs::path writing = root / "2222.velmora-encrypting";
    const fs::path started = root / "3333.velmora-encrypting";
    WriteFile(abandoned, "killed write");
    WriteFile(writing, "long write");
    WriteFile(started, "just started", false);
    // A writer holds its file's lock for the whole write.
    const int lock = ::open(writing.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);

    TSqliteStorageMaintenanceService service(
        &Profile.Context().Profile, Profile.Context().Stores.get(), &Profile.Layout);
    EXPECT_EQ(service.Execute(smmLightweight).RemovedFileCount, 0);
    const TStorageMaintenanceResult result = service.Execute(smmFull);
    ::close(lock);
    EXPECT_EQ(result.RemovedFileCount, 1);
    // The 12 bytes are the content "killed write"; the lower bound leaves room for space gained
    // elsewhere in the run.
    EXPECT_GE(result.ReclaimedBytes, 12);
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(writing));
    EXPECT_TRUE(fs::exists(started));
}

TEST_F(StorageMaintenance, AFailedIntegrityCheckStopsTheRun)
{
    TVelmoraDatabase& profile = Profile.Context().Profile;
    TSqliteStorageMaintenanceService service(&profile, nullptr, nullptr);
    // A row that breaks its table's NOT NULL constraint.
    profile.Connection().Execute("CREATE TABLE t(x); INSERT INTO t VALUES (NULL); PRAGMA writable_schema=ON;"
                                 "UPDATE sqlite_schema SET sql='CREATE TABLE t(x NOT NULL)' WHERE name='t';");
    profile.Connection().Execute("PRAGMA writable_schema=OFF");
    // The connection must be opened anew to parse the edited table definition; with it, the stored
    // NULL becomes a violation that the check reports.
    profile.Close();
    const std::string file = Profile.Layout.ProfileFile();
    profile.Open(file, false, vwpInteractive, Profile.Keys.ProfileKey(false));
    try {
        service.Execute(smmFull);
        ADD_FAILURE() << "no error";
    } catch (const Core::EInvalidOperation& error) {
        // rfind with position 0 tests for a prefix, so the detail after the colon may vary.
        EXPECT_EQ(error.Message().rfind("Die lokale Datenbankprüfung ist fehlgeschlagen: ", 0), 0u) << error.Message();
    }
    // A failed run must not record a completion time, or the next automatic attempt would wait
    // thirty days.
    EXPECT_TRUE(service.AutomaticMaintenanceDue());
}
