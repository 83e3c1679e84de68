#include "Infrastructure/Files/MessageFiles.h"

#include "Infrastructure/Store/Database.h"

namespace Velmora::Infrastructure {

void ExportDatabaseCopy(TVelmoraDatabase& ADatabase, const std::string& ADatabaseKey, const std::string& AFileName)
{
    // The copy is written beside the target and renamed over it, instead of deleting
    // the target first: a copy that fails keeps the earlier backup.
    ADatabase.WriteCopy(PrepareExportTarget(AFileName), ADatabaseKey);
}

}
