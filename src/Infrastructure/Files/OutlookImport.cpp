#include "Infrastructure/Files/OutlookImport.h"

#include "Application/Contracts.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/ExchangeCategories.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace Velmora::Infrastructure {

namespace {

constexpr size_t PreviewCodePoints = 240;
constexpr size_t UserPropertyValueCodePoints = 65536;
constexpr size_t AttachmentNameCodePoints = 120;

// The user-property text's strings.
void AppendEscapedJsonString(std::string& AOut, std::string_view AText)
{
    AOut += '"';
    const std::u16string units = Core::Utf8ToUtf16(AText);
    for (char16_t u : units) {
        if (u == u'"' || u == u'\\') {
            AOut += '\\';
            AOut += static_cast<char>(u);
        } else if (u < 0x20 || u > 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(u));
            AOut += buffer;
        } else {
            AOut += static_cast<char>(u);
        }
    }
    AOut += '"';
}

}

std::string BuildUserPropertiesJson(const std::vector<TOutlookUserProperty>& AProperties)
{
    if (AProperties.empty())
        return {};
    std::string out = "[";
    for (const TOutlookUserProperty& p : AProperties) {
        if (out.size() > 1)
            out += ',';
        out += "{\"name\":";
        AppendEscapedJsonString(out, p.Name);
        out += ",\"type\":" + std::to_string(p.Type) + ",\"value\":";
        AppendEscapedJsonString(out, Core::LeftCodePoints(p.Value, UserPropertyValueCodePoints));
        out += '}';
    }
    return out + "]";
}

std::string SanitizeAttachmentFileName(const std::string& AName)
{
    std::string name = Core::TrimCopy(AName);
    for (char& c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|'
            || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = name.empty() ? "Anlage" : std::string(name.size(), '_');
    if (Core::CodePointCount(name) > AttachmentNameCodePoints)
        name = Core::TrimCopy(Core::LeftCodePoints(name, AttachmentNameCodePoints));
    return name;
}

std::string UniqueAttachmentPath(const std::string& AFolder, const std::string& AName)
{
    const std::string name = SanitizeAttachmentFileName(AName);
    std::string candidate = StorageFiles::JoinPath(AFolder, name);
    const size_t dot = name.find_last_of('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (int counter = 2; StorageFiles::PathExists(candidate); ++counter)
        candidate = StorageFiles::JoinPath(AFolder, stem + "-" + std::to_string(counter) + extension);
    return candidate;
}

// The store's key of an item brought in from a file: the same item of the same file, in
// the same place, gets the same key at every import, so that a second import (or one
// after an interrupted first) skips what the first already stored. The key is the item's
// Internet message id where it has one, else a digest of what the item says, with its
// place in the source (an index in its folder) so that two alike items both come in.
namespace {

Core::TEntityId ImportedMessageId(const Core::TEntityId& AFolderId, std::string_view APlace, const TOutlookItemRecord& AItem)
{
    std::string name = AFolderId + "\n";
    const std::string messageId = Core::TrimCopy(AItem.InternetMessageId);
    if (!messageId.empty()) {
        name += "mid\n" + messageId;
    } else {
        std::string what;
        for (const std::string* field : { &AItem.MessageClass, &AItem.Subject, &AItem.SenderAddress, &AItem.ToAddresses,
                 &AItem.CcAddresses, &AItem.ConversationKey, &AItem.Body, &AItem.Html }) {
            what += std::to_string(field->size()) + ":" + *field + "\n";
        }
        what += std::to_string(AItem.SentUtc.UnixMilliseconds()) + "\n" + std::to_string(AItem.ReceivedUtc.UnixMilliseconds());
        name += "item\n" + std::string(APlace) + "\n" + StorageFiles::Sha256Hex(what);
    }
    return Core::StableEntityId("outlook-import-message", name);
}

}

TOutlookImportRun::TOutlookImportRun(Application::IMailRepository& ARepository, const Core::TEntityId& AAccountId,
    const std::string& AAttachmentRoot, Application::TMailProgressCallback AProgress, std::function<bool()> ACancelled,
    Application::ICategoryRepository* ACategories)
    : FRepository(ARepository)
    , FCategories(ACategories)
    , FAccountId(AAccountId)
    , FAttachmentRoot(AAttachmentRoot)
    , FProgress(std::move(AProgress))
    , FCancelled(std::move(ACancelled))
{
}

bool TOutlookImportRun::CancelRequested()
{
    if (!Result.Cancelled && FCancelled && FCancelled())
        Result.Cancelled = true;
    return Result.Cancelled;
}

int32_t TOutlookImportRun::CountItems(IOutlookFolderSource& AFolder)
{
    int32_t total = AFolder.ItemCount();
    const int32_t folders = AFolder.FolderCount();
    for (int32_t i = 0; i < folders; ++i)
        total += CountItems(*AFolder.Folder(i));
    return total;
}

void TOutlookImportRun::ImportItem(const TOutlookItemRecord& AItem, const Core::TEntityId& AFolderId, std::string_view APlace)
{
    // 1. Mail items only.
    if (!Core::AsciiStartsWithIgnoreCase(AItem.MessageClass, "IPM.Note")
        && !Core::AsciiStartsWithIgnoreCase(AItem.MessageClass, "REPORT.IPM.Note"))
        return;
    // What an earlier import of the same file stored is not stored again.
    const Core::TEntityId id = ImportedMessageId(AFolderId, APlace, AItem);
    Domain::TMailMessage message;
    if (FRepository.TryGetMessage(id, message))
        return;
    // 2.-8.
    message = {};
    message.Id = id;
    message.AccountId = FAccountId;
    message.FolderId = AFolderId;
    message.Subject = AItem.Subject;
    message.NativeMessageClass = AItem.MessageClass;
    message.NativePropertiesJson = BuildUserPropertiesJson(AItem.UserProperties);
    message.FromName = AItem.SenderName;
    message.FromAddress = AItem.SenderAddress;
    message.ToAddresses = AItem.ToAddresses;
    message.CcAddresses = AItem.CcAddresses;
    message.BccAddresses = AItem.BccAddresses;
    message.InternetMessageId = AItem.InternetMessageId;
    message.BodyText = AItem.Body;
    message.BodyHtml = AItem.Html;
    message.BodyKind = Core::Trim(AItem.Html).empty() ? Domain::mbkPlainText : Domain::mbkHtml;
    std::string preview = AItem.Body;
    for (char& c : preview)
        if (c == '\r' || c == '\n')
            c = ' ';
    message.Preview = std::string(Core::LeftCodePoints(Core::Trim(preview), PreviewCodePoints));
    message.ReceivedUtc = AItem.ReceivedUtc;
    message.SentUtc = AItem.SentUtc;
    message.IsRead = AItem.IsRead;
    message.IsFlagged = AItem.IsFlagged;
    message.Priority = AItem.Importance == 0 ? Domain::mpLow : AItem.Importance == 2 ? Domain::mpHigh : Domain::mpNormal;
    message.ConversationId = AItem.ConversationKey.empty() ? message.Id
                                                           : Core::StableEntityId("outlook-import-conversation", AItem.ConversationKey);

    // 10. The attachments' files first: the message and their records then go into the
    // store in one transaction, so that no message is stored as having attachments that
    // are not (a failure or a kill in between leaves no trace of the item but files no
    // record names, which the next import of the item removes). An attachment that cannot
    // be read is left out and reported once the rest is stored.
    std::vector<Domain::TMailAttachment> attachments;
    std::string unreadable;
    if (!AItem.Attachments.empty()) {
        const std::string folder = StorageFiles::JoinPath(StorageFiles::FullPath(FAttachmentRoot), message.Id);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        if (int error = StorageFiles::CreatePrivateDirectories(folder); error != 0)
            throw EInOutError(Core::FormatMessage("Der Ordner %s kann nicht angelegt werden: %s", {folder, StorageFiles::SystemErrorText(error)}),
                error);
        for (const TOutlookAttachmentRecord& source : AItem.Attachments) {
            const std::string path = UniqueAttachmentPath(folder, source.FileName);
            try {
                std::istringstream content(source.Content ? source.Content() : std::string());
                WriteAttachmentStream(path, &content, false);
            } catch (const Core::Exception& AError) {
                if (unreadable.empty())
                    unreadable = AError.what();
                continue;
            }
            Domain::TMailAttachment attachment;
            attachment.Id = Core::NewEntityId();
            attachment.MessageId = message.Id;
            attachment.FileName = StorageFiles::ExtractFileName(path);
            attachment.ContentType = source.ContentType.empty() ? "application/octet-stream" : source.ContentType;
            attachment.ContentId = source.ContentId;
            attachment.IsInline = !source.ContentId.empty();
            attachment.LocalPath = path;
            attachment.SizeBytes = AttachmentContentSize(path);
            attachments.push_back(std::move(attachment));
        }
    }
    message.HasAttachments = !attachments.empty();
    // 9.
    {
        std::unique_ptr<Application::IMailWriteBatch> batch = FRepository.BeginWriteBatch(FAccountId);
        FRepository.SaveMessage(message);
        for (const Domain::TMailAttachment& attachment : attachments)
            FRepository.SaveAttachment(attachment);
        if (batch)
            batch->Commit();
    }
    ++Result.MessageCount;
    AssignCategories(message.Id, AItem.Categories);
    if (!unreadable.empty())
        throw EInOutError(unreadable);
}

void TOutlookImportRun::AssignCategories(const Core::TEntityId& AMessageId, const std::vector<std::string>& ANames)
{
    if (!FCategories || ANames.empty())
        return;
    // A category of the same name (letter case aside) is taken, a missing one made as the
    // Exchange synchronizer makes them; the links are local only.
    std::vector<Domain::TCategory> known = FCategories->GetCategories();
    std::vector<std::string> assigned;
    for (const std::string& raw : ANames) {
        const std::string name = Core::TrimCopy(raw);
        const std::string key = Core::AsciiLowerCase(name);
        if (name.empty() || std::find(assigned.begin(), assigned.end(), key) != assigned.end())
            continue;
        assigned.push_back(key);
        auto found = std::find_if(known.begin(), known.end(),
            [&](const Domain::TCategory& ACategory) { return Core::AsciiLowerCase(Core::Trim(ACategory.Name)) == key; });
        if (found == known.end()) {
            Domain::TCategory created { Core::StableEntityId("exchange-category", key), name, CategoryColorForName(name), {} };
            FCategories->SaveCategory(created);
            known.push_back(created);
            found = known.end() - 1;
        }
        FCategories->AssignToMessage(AMessageId, found->Id);
    }
}

void TOutlookImportRun::ImportFolder(IOutlookFolderSource& AFolder, const Core::TEntityId& AParentId, bool ACreateFolder)
{
    ImportFolder(AFolder, AParentId, ACreateFolder, FSourceKey);
}

void TOutlookImportRun::ImportFolder(
    IOutlookFolderSource& AFolder, const Core::TEntityId& AParentId, bool ACreateFolder, const std::string& APlace)
{
    if (CancelRequested())
        return;
    // 1. The folder of an earlier import of the same file is taken again (as it is now:
    // the user may have renamed it), so that its items are found there.
    Core::TEntityId folderId = AParentId;
    const std::string name = Core::TrimCopy(AFolder.Name());
    if (ACreateFolder) {
        folderId = Core::StableEntityId("outlook-import-folder", AParentId + "\n" + APlace + "\n" + name);
        if (!FKnownFolders) {
            FKnownFolders.emplace();
            for (const Domain::TMailFolder& known : FRepository.GetFolders(FAccountId))
                FKnownFolders->insert(known.Id);
        }
        if (!FKnownFolders->contains(folderId)) {
            Domain::TMailFolder folder;
            folder.Id = folderId;
            folder.AccountId = FAccountId;
            folder.ParentId = AParentId;
            folder.DisplayName = name.empty() ? "Outlook-Import" : name;
            folder.Kind = Domain::mfkCustom;
            folder.SortOrder = 900 + Result.FolderCount;
            FRepository.SaveFolder(folder);
            FKnownFolders->insert(folderId);
            ++Result.FolderCount;
        }
    }
    // 2. A failing item is counted and the next one follows.
    const int32_t items = AFolder.ItemCount();
    for (int32_t i = 0; i < items; ++i) {
        if (CancelRequested())
            return;
        if (FProgress)
            FProgress(name, FPosition, FTotal);
        try {
            ImportItem(AFolder.ReadItem(i), folderId, std::to_string(i));
        } catch (const Core::EAbort&) {
            // Asked while the item was read (its embedded messages): nothing of it is stored.
            Result.Cancelled = true;
            return;
        } catch (const Core::Exception& AError) {
            ++Result.SkippedItemCount;
            if (Result.FirstErrorText.empty())
                Result.FirstErrorText = AError.what();
        }
        ++FPosition;
    }
    // 3.
    const int32_t folders = AFolder.FolderCount();
    for (int32_t i = 0; i < folders && !CancelRequested(); ++i)
        ImportFolder(*AFolder.Folder(i), folderId, true, std::to_string(i));
}

}
