#pragma once

// The Outlook formats that only an installed Outlook can read or write: message
// templates (.oft), personal folders files (.pst) and Outlook's own import of .msg, .oft
// and .pst files, all through Outlook's automation interface. No Outlook exists on this
// platform, so these answer as they do without one: after the checks of their arguments
// they raise a not-supported error, write nothing, store nothing and report no progress.

#include "Application/MessageFiles.h"

#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

inline constexpr std::string_view OftExportNeedsOutlookText = "OFT export requires an installed Outlook version.";
inline constexpr std::string_view PstExportSourceMissingText = "Für den Outlook-Export fehlt die Quelle.";
inline constexpr std::string_view PstExportTargetMissingText = "Für den Outlook-Export fehlt die Zieldatei.";
inline constexpr std::string_view PstExportNeedsOutlookText = "Der PST-Export benötigt unter Windows eine installierte Outlook-Version.";
inline constexpr std::string_view OutlookImportTargetMissingText = "Für den Outlook-Import fehlt das Ziel.";
inline constexpr std::string_view OutlookImportNeedsOutlookText = "Der Outlook-Import benötigt unter Windows eine installierte Outlook-Version.";

// False: Outlook's automation class is never registered here.
bool IsOutlookExportAvailable();

void ExportOutlookTemplate(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName);
Application::TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, Application::IMailRepository* ARepository,
    const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, const Application::TMailProgressCallback& AProgress);
Application::TOutlookImportResult ImportOutlookFile(const std::string& AFileName, Application::IMailRepository* ARepository,
    const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot);

}
