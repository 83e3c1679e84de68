#pragma once

// The Outlook formats beyond the single .msg file: message templates (.oft), written by
// the .msg writer with the template's class; the import of .msg, .oft and .pst files
// (OutlookImport.h), which reads the files themselves; and the export of personal folders
// files (.pst), which only an installed Outlook can write: no Outlook exists on this
// platform, so after the checks of its arguments it raises a not-supported error, writes
// nothing and reports no progress.

#include "Application/MessageFiles.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure {

inline constexpr std::string_view PstExportSourceMissingText = "Für den Outlook-Export fehlt die Quelle.";
inline constexpr std::string_view PstExportTargetMissingText = "Für den Outlook-Export fehlt die Zieldatei.";
inline constexpr std::string_view PstExportNeedsOutlookText = "Der PST-Export benötigt unter Windows eine installierte Outlook-Version.";
inline constexpr std::string_view OutlookImportTargetMissingText = "Für den Outlook-Import fehlt das Ziel.";

// False: Outlook's automation class is never registered here, and nothing else writes a .pst.
bool IsOutlookExportAvailable();

// The message as an .oft file: the .msg layout with the message's class ("IPM.Note" when
// it has none), its importance, Bcc and user-defined fields, in a root storage of the
// template class.
void ExportOutlookTemplate(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName);
Application::TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, Application::IMailRepository* ARepository,
    const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, const Application::TMailProgressCallback& AProgress);
// A .msg or .oft file as one message of the folder (nothing when its class is no mail
// class), a .pst file as a new folder below it with the file's tree. A failing item of a
// .pst is counted as skipped; a failing .msg or .oft raises. With a category repository
// the items' Outlook categories are assigned to their messages.
Application::TOutlookImportResult ImportOutlookFile(const std::string& AFileName, Application::IMailRepository* ARepository,
    const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot,
    const Application::TMailProgressCallback& AProgress = {}, const std::function<bool()>& ACancelled = {},
    Application::ICategoryRepository* ACategories = nullptr);

}
