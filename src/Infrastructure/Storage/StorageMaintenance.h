#pragma once

// TSqliteStorageMaintenanceService (module Velmora.Infrastructure.StorageMaintenance):
// keeps the profile file and the accounts' mailbox files healthy and small.
//
// - Per file, under its write lease at background priority: in the full mode
//   "PRAGMA quick_check(1)" (a result other than "ok" stops the run with "Die lokale
//   Datenbankprüfung ist fehlgeschlagen: %s"), then "PRAGMA optimize", a checkpoint
//   (TRUNCATE in the full mode, PASSIVE in the light one) and, in the full mode, VACUUM
//   when at least 16 MiB and a tenth of the file are free and both the file's folder and
//   the folder SQLite would put temporary files in (statvfs) keep the file's size plus
//   64 MiB free. Store connections keep temporary data in memory, so VACUUM writes no
//   plaintext copy anywhere.
// - Full mode, per mailbox store: attachment files below the account's attachment root
//   that neither the store's attachments nor the profile's Outlook item attachments
//   refer to are deleted, then empty folders below the root. Spared: the protection
//   marker, temporary and backup names of the attachment envelope, and every file
//   changed since shortly before the references were read (a synchronizer may be
//   writing it now). Paths compare exactly (case-sensitive file system).
// - The time of the run is recorded in the profile's schema_info
//   ("last_storage_optimize_utc"); the automatic run is due 720 hours after it.
//
// An error stops the run at once; files not reached are not processed and the time is
// not recorded.

#include "Application/StorageMaintenance.h"

#include "Core/DateTime.h"

#include <cstdint>
#include <string>

namespace Velmora::Infrastructure {

class TVelmoraDatabase;
class TVelmoraMailboxStoreManager;
class TVelmoraStorageLayout;

// The free bytes of the file system that holds APath (statvfs, for an unprivileged
// process); -1 when it cannot be told.
int64_t FreeDiskBytes(const std::string& APath);
// The folder SQLite's unix layer puts temporary files in: SQLITE_TMPDIR, TMPDIR,
// /var/tmp, /usr/tmp, /tmp, the first that is a writable folder; "." otherwise.
std::string SqliteTemporaryFolder();
// Whether compaction pays: at least 16 MiB and a tenth of the file free.
bool VacuumWorthwhile(int64_t APageSize, int64_t APageCount, int64_t AFreePages);

class TSqliteStorageMaintenanceService : public Application::IStorageMaintenanceService {
public:
    // Raises EArgumentNilException "AProfileDatabase" for a missing profile. The stores
    // and the layout may be absent (then only the profile file is maintained); none is
    // owned.
    TSqliteStorageMaintenanceService(
        TVelmoraDatabase* AProfileDatabase, TVelmoraMailboxStoreManager* AStores, const TVelmoraStorageLayout* ALayout);

    bool AutomaticMaintenanceDue() override;
    Application::TStorageMaintenanceResult Execute(Application::TStorageMaintenanceMode AMode) override;

    static constexpr int64_t DueAfterHours = 720;
    static constexpr int64_t MinimumFreeBytesForVacuum = 16 * 1024 * 1024;
    static constexpr int64_t VacuumSpareBytes = 64 * 1024 * 1024;
    // Files changed less than this before the clean-up read its references are spared.
    static constexpr int64_t RecentFileMarginSeconds = 120;

private:
    void MaintainDatabase(
        TVelmoraDatabase& ADatabase, Application::TStorageMaintenanceMode AMode, Application::TStorageMaintenanceResult& AResult);
    bool HasRoomForVacuum(const std::string& AFileName, int64_t ANeededBytes);
    void CleanupOrphanedAttachments(TVelmoraDatabase& AStoreDatabase, Application::TStorageMaintenanceResult& AResult);

    TVelmoraDatabase* FProfileDatabase;
    TVelmoraMailboxStoreManager* FStores;
    const TVelmoraStorageLayout* FLayout;
};

}
