#include "Infrastructure/Files/OutlookFiles.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"

#include <sys/stat.h>

namespace Velmora::Infrastructure {

bool IsOutlookExportAvailable()
{
    return IsOutlookInstalled();
}

void ExportOutlookTemplate(const Domain::TMailMessage&, const std::vector<Domain::TMailAttachment>&, const std::string&)
{
    // 1. Without Outlook (never installed here) the export is refused before any
    // folder or file is made.
    throw Core::ENotSupportedException(std::string(OftExportNeedsOutlookText));
}

Application::TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, Application::IMailRepository* ARepository,
    const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, const Application::TMailProgressCallback&)
{
    // 1. Source, target, then Outlook, in this order.
    if (!ARepository || !Core::IsEntityId(AAccount.Id) || !Core::IsEntityId(AFolderId))
        throw Core::EArgumentException(std::string(PstExportSourceMissingText));
    if (Core::Trim(ATargetFile).empty())
        throw Core::EArgumentException(std::string(PstExportTargetMissingText));
    // IsOutlookExportAvailable is false: nothing is written and no progress reported.
    throw Core::ENotSupportedException(std::string(PstExportNeedsOutlookText));
}

Application::TOutlookImportResult ImportOutlookFile(const std::string& AFileName, Application::IMailRepository* ARepository,
    const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string&)
{
    // 2. The target, 3. the file.
    if (!ARepository || !Core::IsEntityId(AAccountId) || !Core::IsEntityId(AFolderId))
        throw Core::EArgumentException(std::string(OutlookImportTargetMissingText));
    struct stat info {};
    if (::stat(AFileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Core::EFileNotFoundException(Core::FormatMessage("Datei nicht gefunden: %s", {AFileName}));
    // 4.-5. Starting Outlook is where the automation error would come from.
    throw Core::ENotSupportedException(std::string(OutlookImportNeedsOutlookText));
}

}
