#pragma once

// The storage maintenance service: integrity check, statistics, write-ahead-log
// truncation and compaction of the store files, and removal of attachment files that
// nothing refers to any more.

#include <cstdint>

namespace Velmora::Application {

enum TStorageMaintenanceMode : uint8_t {
    // Statistics and a passive checkpoint; nothing is rewritten or removed.
    smmLightweight,
    // Also the integrity check, a truncating checkpoint, compaction where it pays and
    // the attachment clean-up.
    smmFull,
};

struct TStorageMaintenanceResult {
    int32_t DatabaseCount = 0;
    int32_t OptimizedDatabaseCount = 0;
    int32_t VacuumedDatabaseCount = 0;
    // Orphaned attachment files deleted.
    int32_t RemovedFileCount = 0;
    // Bytes freed on disk.
    int64_t ReclaimedBytes = 0;

    bool operator==(const TStorageMaintenanceResult&) const = default;
};

class IStorageMaintenanceService {
public:
    virtual ~IStorageMaintenanceService() = default;

    // The last run is 720 hours old or more, or none is recorded.
    virtual bool AutomaticMaintenanceDue() = 0;
    virtual TStorageMaintenanceResult Execute(TStorageMaintenanceMode AMode) = 0;
};

}
