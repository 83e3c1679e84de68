/*
 * Brings .msg, .oft and .pst files into the mail store and answers for the Outlook exports. An
 * import checks its target, then the file, and lets the extension choose between one item and a
 * folder tree; both ways feed the same run object, which collects counts and cancellation into the
 * returned result.
 */
#include "Infrastructure/Files/OutlookFiles.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Files/OutlookImport.h"
#include "Infrastructure/Files/OutlookMsg.h"
#include "Infrastructure/Providers/OutlookDirectoryBridge.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <sys/stat.h>

namespace Velmora::Infrastructure {

bool IsOutlookExportAvailable()
{
    return IsOutlookInstalled();
}

void ExportOutlookTemplate(const Domain::TMailMessage& AMessage, const std::vector<Domain::TMailAttachment>& AAttachments,
    const std::string& AFileName)
{
    ExportMessageToOft(AMessage, AAttachments, AFileName);
}

Application::TOutlookExportResult ExportFolderToPst(const std::string& ATargetFile, Application::IMailRepository* ARepository,
    const Domain::TMailAccount& AAccount, const Core::TEntityId& AFolderId, const Application::TMailProgressCallback&)
{
    // 1. Source, target, then Outlook, in this order.
    if (!ARepository || !Core::IsEntityId(AAccount.Id) || !Core::IsEntityId(AFolderId))
        throw Core::EArgumentException(std::string(PstExportSourceMissingText));
    // A name of blanks alone counts as missing.
    if (Core::Trim(ATargetFile).empty())
        throw Core::EArgumentException(std::string(PstExportTargetMissingText));
    // IsOutlookExportAvailable is false: nothing is written and no progress reported.
    throw Core::ENotSupportedException(std::string(PstExportNeedsOutlookText));
}

Application::TOutlookImportResult ImportOutlookFile(const std::string& AFileName, Application::IMailRepository* ARepository,
    const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot,
    const Application::TMailProgressCallback& AProgress, const std::function<bool()>& ACancelled,
    Application::ICategoryRepository* ACategories)
{
    // 2. The target, 3. the file.
    if (!ARepository || !Core::IsEntityId(AAccountId) || !Core::IsEntityId(AFolderId))
        throw Core::EArgumentException(std::string(OutlookImportTargetMissingText));
    struct stat info {};
    if (::stat(AFileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Core::EFileNotFoundException(Core::FormatMessage("Datei nicht gefunden: %s", {AFileName}));
    // 6. By the extension.
    const std::string path = StorageFiles::FullPath(AFileName);
    // Without a dot, find_last_of gives npos, which substr would reject with an exception; the
    // minimum turns it into the path's length and so into an empty extension. "/a/Mail.MSG" gives
    // ".msg", while "/a.b/mail" gives ".b/mail" and ends as unsupported.
    const std::string extension = Core::AsciiLowerCase(path.substr(std::min(path.size(), path.find_last_of('.'))));
    TOutlookImportRun run(*ARepository, AAccountId, AAttachmentRoot, AProgress, ACancelled, ACategories);
    if (extension == ".msg" || extension == ".oft") {
        if (run.CancelRequested())
            return run.Result;
        run.SetTotal(1);
        if (AProgress)
            AProgress(StorageFiles::ExtractFileName(path), 0, 1);
        TOutlookItemRecord item;
        // Only an abort is turned into a normal return: the callback has set Cancelled in the
        // run's result by answering true, and nothing is stored yet. Other errors reach the
        // caller.
        try {
            item = ReadMsgFileItem(path, [&run] { return run.CancelRequested(); });
        } catch (const Core::EAbort&) {
            return run.Result;
        }
        run.ImportItem(item, AFolderId);
        if (AProgress)
            AProgress(StorageFiles::ExtractFileName(path), 1, 1);
    } else if (extension == ".pst") {
        // The file's root always becomes a folder of its own below the chosen one.
        const std::unique_ptr<IOutlookFolderSource> root = OpenPstFolderTree(path, [&run] { return run.CancelRequested(); });
        // Counts the whole tree before the first item is stored, so progress has a fixed total: 2
        // items in the root and folders of 3 and 5 give 10.
        const int32_t total = TOutlookImportRun::CountItems(*root);
        run.SetTotal(total);
        // Must precede ImportFolder, which derives the root folder's id from this key.
        // "Archiv.pst" of 2048 bytes gives "Archiv.pst", a line feed and "2048"; a changed name or
        // size therefore leads to a new folder tree instead of the earlier one.
        run.SetSourceKey(StorageFiles::ExtractFileName(path) + "\n" + std::to_string(info.st_size));
        run.ImportFolder(*root, AFolderId, true);
        if (AProgress && !run.Result.Cancelled)
            AProgress(root->Name(), total, total);
    } else {
        throw Core::EArgumentException(std::string(OutlookImportUnsupportedText));
    }
    return run.Result;
}

}
