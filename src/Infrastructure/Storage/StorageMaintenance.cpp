/*
 * Runs checks, optimisation, checkpoints and, when it pays, compaction on the profile database and
 * then on the accounts' mailbox databases. Execute sets the order and hands one result object by
 * reference through the steps, which add their counts and reclaimed bytes to it. In the full mode
 * a store's attachment clean-up comes before that store's own maintenance; it reads references
 * from both the store and the profile. The time written to the profile at the end is what
 * AutomaticMaintenanceDue later reads. Database errors leave as exceptions, whereas file errors
 * during the clean-up skip the entry or end the scan.
 */
#include "Infrastructure/Storage/StorageMaintenance.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <vector>

namespace Velmora::Infrastructure {

using Application::TStorageMaintenanceMode;
using Application::TStorageMaintenanceResult;
using Application::smmFull;
using Core::TDateTime;
namespace fs = std::filesystem;

namespace {

// A missing path, a failed stat and anything but a regular file count as 0, so optional files can
// be summed unchecked. Execute also relies on 0 to recognise an account without a store file.
int64_t FileSizeOrZero(const std::string& APath)
{
    struct stat info {};
    return ::stat(APath.c_str(), &info) == 0 && S_ISREG(info.st_mode) ? static_cast<int64_t>(info.st_size) : 0;
}

// The database file with its write-ahead log and shared-memory index.
int64_t DatabaseFilesSize(const std::string& AFileName)
{
    return FileSizeOrZero(AFileName) + FileSizeOrZero(AFileName + "-wal") + FileSizeOrZero(AFileName + "-shm");
}

// Null is accepted because getenv returns it for an unset variable. Creating a file in a folder
// takes both write and search permission, hence W_OK with X_OK.
bool IsWritableFolder(const char* APath)
{
    struct stat info {};
    return APath != nullptr && *APath != '\0' && ::stat(APath, &info) == 0 && S_ISDIR(info.st_mode)
        && ::access(APath, W_OK | X_OK) == 0;
}

// The normalised absolute form of a path, for exact comparison.
std::string NormalPath(const std::string& APath)
{
    std::error_code error;
    fs::path absolute = fs::absolute(APath, error);
    if (error)
        absolute = APath;
    // Purely textual: "." and ".." are folded without touching the disk, so a path whose file is
    // gone still normalises, and symbolic links are not resolved. Both sides of a comparison must
    // come through here.
    return absolute.lexically_normal().string();
}

bool IsPathUnderRoot(const std::string& ANormalPath, const std::string& ANormalRoot)
{
    // The closing slash keeps siblings apart: root "/m/att" becomes "/m/att/", which "/m/attic/x"
    // does not match. The strict size test below excludes the root itself.
    std::string root = ANormalRoot;
    if (!root.empty() && root.back() != '/')
        root += '/';
    return ANormalPath.size() > root.size() && ANormalPath.compare(0, root.size(), root) == 0;
}

// Names the attachment envelope writes while it works, and its marker.
bool IsSparedName(const std::string& AName)
{
    return Core::AsciiEqualsIgnoreCase(AName, AttachmentProtectionMarkerFileName)
        || Core::AsciiEndsWithIgnoreCase(AName, AttachmentEncryptingSuffix)
        || Core::AsciiEndsWithIgnoreCase(AName, AttachmentBackupSuffix)
        || Core::AsciiEndsWithIgnoreCase(AName, AttachmentPlainBackupSuffix);
}

// The query must deliver the path in column 0. Paths outside the root are dropped, since the scan
// never reaches them, and duplicates collapse in the set.
void AddReferencedPaths(TSqliteConnection& AConnection, std::string_view ASql, const std::string& ARoot,
    std::set<std::string>& AReferenced)
{
    auto query = AConnection.Prepare(ASql);
    while (query.Step()) {
        const std::string path = NormalPath(std::string(Core::Trim(DecodeStoredText(query.ColumnText(0), query.StoredTextForm()))));
        if (IsPathUnderRoot(path, ARoot))
            AReferenced.insert(path);
    }
}

}

int64_t FreeDiskBytes(const std::string& APath)
{
    struct statvfs info {};
    if (::statvfs(APath.c_str(), &info) != 0)
        return -1;
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 give 4,096,000. Both are
    // widened before the multiplication.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::string SqliteTemporaryFolder()
{
    const char* const candidates[] = { std::getenv("SQLITE_TMPDIR"), std::getenv("TMPDIR"), "/var/tmp", "/usr/tmp", "/tmp" };
    for (const char* candidate : candidates)
        if (IsWritableFolder(candidate))
            return candidate;
    return ".";
}

bool VacuumWorthwhile(int64_t APageSize, int64_t APageCount, int64_t AFreePages)
{
    // With 4096-byte pages, 5,000 free of 50,000 are 20,480,000 bytes, above 16 MiB and exactly a
    // tenth, so the answer is true; 5,000 free of 60,000 fail the tenth. Multiplying by 10 avoids
    // the rounding of a division.
    const int64_t free = APageSize * AFreePages;
    const int64_t total = APageSize * APageCount;
    return free >= TSqliteStorageMaintenanceService::MinimumFreeBytesForVacuum && total > 0 && free * 10 >= total;
}

// Only the pointers are kept, so the objects behind them must outlive the service.
TSqliteStorageMaintenanceService::TSqliteStorageMaintenanceService(
    TVelmoraDatabase* AProfileDatabase, TVelmoraMailboxStoreManager* AStores, const TVelmoraStorageLayout* ALayout)
    : FProfileDatabase(AProfileDatabase)
    , FStores(AStores)
    , FLayout(ALayout)
{
    if (AProfileDatabase == nullptr)
        throw Core::EArgumentNilException("AProfileDatabase");
}

bool TSqliteStorageMaintenanceService::AutomaticMaintenanceDue()
{
    // COALESCE around the subquery yields a row even when the key was never written.
    const std::string text = FProfileDatabase->Connection().QueryText(
        "SELECT COALESCE((SELECT value FROM schema_info WHERE key='last_storage_optimize_utc'),'')");
    const TDateTime last = StoredTextToDate(text);
    // No recorded time counts as due. Otherwise a run 31 days ago is due and one 29 days ago is
    // not, as 720 hours are 30 days.
    return last.IsNone() || TDateTime::Now().AddHours(-DueAfterHours) >= last;
}

bool TSqliteStorageMaintenanceService::HasRoomForVacuum(const std::string& AFileName, int64_t ANeededBytes)
{
    // VACUUM rebuilds the file beside itself (through the write-ahead log); SQLite's
    // temporary folder is asked too, should temporary data ever leave memory.
    const int64_t needed = ANeededBytes + VacuumSpareBytes;
    const std::string folder = fs::path(NormalPath(AFileName)).parent_path().string();
    const int64_t storeFree = FreeDiskBytes(folder);
    const int64_t temporaryFree = FreeDiskBytes(SqliteTemporaryFolder());
    // FreeDiskBytes reports -1 for unknown, which counts as no room. A 200 MiB database needs 264
    // MiB in both places.
    return storeFree >= 0 && storeFree >= needed && temporaryFree >= 0 && temporaryFree >= needed;
}

void TSqliteStorageMaintenanceService::MaintainDatabase(
    TVelmoraDatabase& ADatabase, TStorageMaintenanceMode AMode, TStorageMaintenanceResult& AResult)
{
    if (!ADatabase.IsOpen())
        return;
    TSqliteConnection& connection = ADatabase.Connection();
    const std::string fileName = ADatabase.FileName();
    const int64_t sizeBefore = DatabaseFilesSize(fileName);
    ++AResult.DatabaseCount;
    {
        // Held to the end of this block, so no other lease holder writes between the check, the
        // checkpoint and VACUUM; an exception releases it too.
        const auto lease = AcquireWriteLease(&connection, vwpBackground);
        if (AMode == smmFull) {
            // Comes before any statement that changes the file, so a database that fails the check
            // is not rewritten.
            const std::string check(Core::Trim(connection.QueryText("PRAGMA quick_check(1)")));
            if (!Core::AsciiEqualsIgnoreCase(check, "ok"))
                throw Core::EInvalidOperation(
                    Core::FormatMessage("Die lokale Datenbankprüfung ist fehlgeschlagen: %s", { check }));
        }
        connection.Execute("PRAGMA optimize");
        ++AResult.OptimizedDatabaseCount;
        // PASSIVE copies what it can without waiting for readers or writers; TRUNCATE waits for
        // them and then cuts the log to zero bytes.
        connection.Execute(AMode == smmFull ? "PRAGMA wal_checkpoint(TRUNCATE)" : "PRAGMA wal_checkpoint(PASSIVE)");
        if (AMode == smmFull) {
            const int64_t pageSize = connection.QueryInteger("PRAGMA page_size");
            const int64_t pageCount = connection.QueryInteger("PRAGMA page_count");
            const int64_t freePages = connection.QueryInteger("PRAGMA freelist_count");
            // The room check runs only when compaction pays. It asks for the full page count, an
            // upper bound, because free pages are not carried over.
            if (VacuumWorthwhile(pageSize, pageCount, freePages) && HasRoomForVacuum(fileName, pageSize * pageCount)) {
                connection.Execute("VACUUM");
                // The rebuilt pages went through the log, which is now as large as the file.
                connection.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
                ++AResult.VacuumedDatabaseCount;
            }
        }
    }
    // The files can also grow, for example through statistics written by optimize. Without the
    // clamp that growth would be subtracted from bytes already reclaimed elsewhere.
    AResult.ReclaimedBytes += std::max<int64_t>(0, sizeBefore - DatabaseFilesSize(fileName));
}

void TSqliteStorageMaintenanceService::CleanupOrphanedAttachments(
    TVelmoraDatabase& AStoreDatabase, TStorageMaintenanceResult& AResult)
{
    if (FLayout == nullptr || !AStoreDatabase.IsOpen())
        return;
    const std::string accountId
        = AStoreDatabase.Connection().QueryText("SELECT id FROM accounts ORDER BY is_default DESC,id LIMIT 1");
    // The id selects the folder in which files get deleted, so a missing or malformed one ends the
    // clean-up before a path is built.
    if (!Core::IsEntityId(accountId))
        return;
    const std::string root = NormalPath(FLayout->AttachmentRoot(accountId));
    std::error_code error;
    if (!fs::is_directory(root, error))
        return;

    // Files changed after this moment (less the margin) may belong to a write that the
    // references below do not show yet.
    const auto snapshot = fs::file_time_type::clock::now() - std::chrono::seconds(RecentFileMarginSeconds);
    // One set takes the references of both databases, and an exception in either query leaves
    // before any file is deleted.
    std::set<std::string> referenced;
    AddReferencedPaths(
        AStoreDatabase.Connection(), "SELECT local_path FROM attachments WHERE TRIM(local_path)<>''", root, referenced);
    AddReferencedPaths(FProfileDatabase->Connection(),
        "SELECT local_path FROM outlook_item_attachments WHERE TRIM(local_path)<>''", root, referenced);

    // Deletes a file and counts it; a file that cannot be deleted is skipped.
    const auto removeFile = [&AResult](const fs::path& APath) {
        std::error_code fileError;
        // The size has to be read before the removal. A file that vanished meanwhile is not
        // counted.
        const auto size = fs::file_size(APath, fileError);
        if (!fileError && fs::remove(APath, fileError) && !fileError) {
            ++AResult.RemovedFileCount;
            AResult.ReclaimedBytes += static_cast<int64_t>(size);
        }
    };
    std::vector<std::string> folders;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code entryError;
        const fs::path path = it->path();
        // Tested first because is_directory and is_regular_file follow links. The link stays, and
        // its target is never entered.
        if (it->is_symlink(entryError)) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_directory(entryError)) {
            folders.push_back(path.string());
            continue;
        }
        if (!it->is_regular_file(entryError))
            continue;
        // A temporary envelope of a write that was killed is no attachment and never
        // becomes one; one that is being written is locked by its writer.
        if (IsAbandonedTemporaryEnvelope(path.string(), RecentFileMarginSeconds)) {
            removeFile(path);
            continue;
        }
        if (IsSparedName(path.filename().string()))
            continue;
        const std::string normal = NormalPath(path.string());
        if (referenced.count(normal) != 0)
            continue;
        const auto changed = fs::last_write_time(path, entryError);
        // An unreadable time keeps the file. If the scan began at 12:00:00, only files last
        // changed before 11:58:00 go.
        if (entryError || changed >= snapshot)
            continue;
        removeFile(path);
    }
    // A child's path is longer than its parent's, so "/r/a/b" is removed before "/r/a", which may
    // thereby become empty and go in the same pass. The root is not in the list, as the iterator
    // does not yield it.
    std::sort(folders.begin(), folders.end(), [](const std::string& A, const std::string& B) { return A.size() > B.size(); });
    for (const std::string& folder : folders) {
        std::error_code folderError;
        if (fs::is_empty(folder, folderError) && !folderError)
            fs::remove(folder, folderError);
    }
}

TStorageMaintenanceResult TSqliteStorageMaintenanceService::Execute(TStorageMaintenanceMode AMode)
{
    TStorageMaintenanceResult result;
    MaintainDatabase(*FProfileDatabase, AMode, result);
    if (FStores != nullptr) {
        for (const Domain::TMailAccount& account : FStores->Accounts()) {
            // Decided before the store is requested. Without a layout the file cannot be looked
            // up, and the account's store is requested regardless.
            if (FLayout != nullptr && FileSizeOrZero(FLayout->StoreFile(account.Id)) == 0)
                continue;
            TVelmoraMailboxStore& store = FStores->StoreForAccount(account.Id, false);
            if (AMode == smmFull)
                CleanupOrphanedAttachments(store.Database(), result);
            MaintainDatabase(store.Database(), AMode, result);
        }
    }
    // MaintainDatabase has released its leases by now, so this write takes its own.
    const auto lease = AcquireWriteLease(&FProfileDatabase->Connection(), vwpBackground);
    FProfileDatabase->Connection()
        .Prepare("INSERT OR REPLACE INTO schema_info(key,value) VALUES ('last_storage_optimize_utc',:value)")
        .BindText(":value", DateToStoredText(TDateTime::Now()))
        .Execute();
    return result;
}

}
