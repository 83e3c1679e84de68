// The attachments of Exchange appointments, tasks and notes and the photos of contacts
// beside the items themselves: local additions and removals go to the server, the
// server's attachments are kept as files below the account's attachment root.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/Utf8.h"
#include "Domain/PimEntities.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <filesystem>
#include <span>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// Placeholder in PhotoServerId for a photo whose attachment id is not known yet.
// SynchronizeContactPhoto replaces it with a real id or clears it.
constexpr const char* PendingPhoto = "ews-contact-photo-pending";

bool Blank(std::string_view AText) { return Core::Trim(AText).empty(); }

bool FileExists(const std::string& APath)
{
    // The error_code overload does not throw on a file system error; such a path just counts as no
    // file.
    std::error_code error;
    return !Blank(APath) && std::filesystem::is_regular_file(APath, error);
}

std::string PimFolder(const std::string& ARoot, std::string_view AKind, const Core::TEntityId& AItemId)
{
    // Each item has its own folder: kind " Task " and item "42" give <root>/pim/task/42. Removal
    // later uses the same folder, so the path must be built the same way each time.
    return (std::filesystem::path(ARoot) / "pim" / Core::AsciiLowerCase(Core::Trim(AKind)) / AItemId).string();
}

// The attachment id with the extension of the file name, cut to a length every file
// system takes; the fallback extension when the name has none.
std::string FileNameFor(const Core::TEntityId& AId, const std::string& AFileName, std::string_view AFallbackExtension = {})
{
    TMailAttachment named;
    named.Id = AId;
    named.FileName = AFileName;
    std::string name = ExchangeAttachmentFileName(named);
    // A name equal to the bare id means that the file name gave no extension, and only then is the
    // fallback added.
    if (name == AId && !AFallbackExtension.empty())
        name += AFallbackExtension;
    return name;
}

std::string WriteContent(const std::string& AFolder, const std::string& AFileName, const std::string& AContent)
{
    // The write makes the folder (0700, as every folder of the data root).
    std::string path = (std::filesystem::path(AFolder) / AFileName).string();
    WriteAttachmentBytes(path, std::span(reinterpret_cast<const uint8_t*>(AContent.data()), AContent.size()), true);
    return path;
}

bool StartsWith(std::string_view AText, std::string_view APrefix) { return Core::AsciiStartsWithIgnoreCase(AText, APrefix); }

}

void TExchangePimSynchronizer::SetOutlookFeatureRepository(std::shared_ptr<Application::IOutlookFeatureRepository> ARepository)
{
    FOutlookFeatures = std::move(ARepository);
}

// Works in three steps: pending local removals and uploads go to the server, the server's list is
// read back and missing files are fetched, and files of attachments the server no longer has are
// deleted.
void TExchangePimSynchronizer::SynchronizePimAttachments(TExchangeEwsClient& AClient, const std::string& AEwsUrl,
    const Core::TEntityId& AAccountId, const Core::TEntityId& AItemId, const std::string& AItemKind, const std::string& AItemServerId,
    bool AHasAttachments)
{
    if (!FOutlookFeatures || Blank(AItemServerId))
        return;
    std::vector<TOutlookItemAttachment> stored = FOutlookFeatures->GetItemAttachments(AItemId, AItemKind);
    std::vector<TOutlookItemAttachment> local;
    bool uploaded = false;
    for (const TOutlookItemAttachment& attachment : stored) {
        // The prefix of LastError records which direction failed, so the next run repeats the
        // right call. "delete:timeout" is retried as a removal, "upload:timeout" as an upload. A
        // failed entry with neither prefix is uploaded again only if it has no server id.
        bool retryDelete = attachment.SyncState == oassFailed && StartsWith(attachment.LastError, "delete:");
        bool retryUpload = attachment.SyncState == oassFailed && !retryDelete
            && (StartsWith(attachment.LastError, "upload:") || Blank(attachment.ServerId));
        bool remove = attachment.SyncState == oassPendingDelete || retryDelete;
        bool upload = attachment.SyncState == oassPendingUpload || retryUpload;
        if (!remove && !upload) {
            local.push_back(attachment);
            continue;
        }
        TOutlookItemAttachment changed = attachment;
        try {
            // A removed attachment is not added to the local list, so the replacement below drops
            // its record.
            if (remove)
                AClient.DeletePimAttachment(AEwsUrl, attachment.ServerId);
            else {
                AClient.CreatePimAttachment(AEwsUrl, AItemServerId, changed);
                local.push_back(changed);
                uploaded = true;
            }
        } catch (const std::exception& e) {
            // The failed entry starts from the unchanged original and takes over only the server
            // id, in case the upload had already set one. One failure does not stop the remaining
            // attachments.
            TOutlookItemAttachment failed = attachment;
            failed.ServerId = changed.ServerId;
            failed.SyncState = oassFailed;
            failed.LastError = std::string(remove ? "delete:" : "upload:") + e.what();
            local.push_back(std::move(failed));
        }
    }
    // Saved before the server's list is read, so the outcome of the uploads and removals survives
    // if a later request throws.
    FOutlookFeatures->ReplaceItemAttachments(AItemId, AItemKind, local);

    std::string folder = PimFolder(AttachmentRootFor(AAccountId), AItemKind, AItemId);
    std::vector<TOutlookItemAttachment> synchronized;
    std::vector<std::string> serverIds;
    // The caller's flag was read before the uploads, so an upload of this run must force the
    // listing too. Without a listing the server counts as having no attachments, and the cleanup
    // below treats all earlier ones as gone.
    bool listed = AHasAttachments || uploaded;
    if (listed) {
        for (TEwsPimAttachmentData& data : AClient.GetPimAttachments(AEwsUrl, AItemId, AItemKind, AItemServerId)) {
            TOutlookItemAttachment attachment = data.Attachment;
            // The server's entry knows no local file, so path and hash come from the local record
            // with the same server id. This avoids downloading a file that is already there.
            for (const TOutlookItemAttachment& known : local)
                if (known.ServerId == attachment.ServerId) {
                    attachment.LocalPath = known.LocalPath;
                    attachment.ContentHash = known.ContentHash;
                    break;
                }
            // A size below 1 counts as unknown, and then the existing file is enough. Otherwise
            // the sizes must match: a 2000-byte file for a 2048-byte attachment is fetched again.
            bool current = FileExists(attachment.LocalPath)
                && (attachment.SizeBytes < 1 || AttachmentContentSize(attachment.LocalPath) == attachment.SizeBytes);
            if (!current) {
                std::string content = AClient.GetPimAttachmentContent(AEwsUrl, attachment.ServerId);
                attachment.LocalPath = WriteContent(folder, FileNameFor(attachment.Id, attachment.FileName), content);
                attachment.SizeBytes = static_cast<int64_t>(content.size());
            }
            serverIds.push_back(attachment.ServerId);
            synchronized.push_back(std::move(attachment));
        }
    }
    for (const TOutlookItemAttachment& attachment : stored) {
        // Entries still waiting for upload, or whose upload failed, were never confirmed by the
        // server, so their files stay for the next attempt. A failed removal loses its file only
        // once the server stops listing the attachment.
        bool wasOnServer = attachment.SyncState == oassSynchronized || attachment.SyncState == oassPendingDelete
            || (attachment.SyncState == oassFailed && StartsWith(attachment.LastError, "delete:"));
        if (wasOnServer && std::find(serverIds.begin(), serverIds.end(), attachment.ServerId) == serverIds.end() && !Blank(attachment.LocalPath))
            DeleteAttachmentFile(folder, attachment.LocalPath);
    }
    FOutlookFeatures->ReplaceSynchronizedItemAttachments(AItemId, AItemKind, synchronized);
}

void TExchangePimSynchronizer::SynchronizeContactPhoto(
    TExchangeEwsClient& AClient, const std::string& AEwsUrl, const Core::TEntityId& AAccountId, TContact& AContact)
{
    if (Blank(AContact.ServerId))
        return;
    std::string folder = PimFolder(AttachmentRootFor(AAccountId), "contact", AContact.Id);
    TContact stored;
    bool known = FContacts && FContacts->TryGetContact(AContact.Id, stored);
    // No photo id means that the contact has no photo now, so the file of the stored contact is
    // removed.
    if (Blank(AContact.PhotoServerId)) {
        if (known && !Blank(stored.PhotoPath))
            DeleteAttachmentFile(folder, stored.PhotoPath);
        return;
    }
    if (AContact.PhotoServerId != PendingPhoto)
        return;
    // An unchanged ETag with the file still on disk reuses the stored path and id without asking
    // the server. A blank ETag proves nothing and leads to a new download.
    if (known && !Blank(AContact.PhotoETag) && Core::AsciiEqualsIgnoreCase(stored.PhotoETag, AContact.PhotoETag) && !Blank(stored.PhotoServerId)
        && FileExists(stored.PhotoPath)) {
        AContact.PhotoPath = stored.PhotoPath;
        AContact.PhotoServerId = stored.PhotoServerId;
        return;
    }
    // The first contact photo with content wins; an empty one is passed over for the next.
    for (const TEwsPimAttachmentData& data : AClient.GetPimAttachments(AEwsUrl, AContact.Id, "contact", AContact.ServerId)) {
        if (!data.Attachment.IsContactPhoto)
            continue;
        std::string content = AClient.GetPimAttachmentContent(AEwsUrl, data.Attachment.ServerId);
        if (content.empty())
            continue;
        AContact.PhotoPath = WriteContent(folder, FileNameFor(data.Attachment.Id, data.Attachment.FileName, ".jpg"), content);
        AContact.PhotoServerId = data.Attachment.ServerId;
        return;
    }
    // No usable photo was found, so the placeholder must not be saved as if it were an attachment
    // id.
    AContact.PhotoServerId.clear();
}

}
