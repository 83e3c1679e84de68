// Message synchronisation of one Exchange mail folder: the server's item changes
// (SyncFolderItems) in a state machine kept in the folder's sync token, pages of the
// folder's messages newest first, the removal of stored messages the server no longer
// has, and the storing of one fetched item with its attachment files.
//
// Token entries: "ews-item-state" (the encoded SyncFolderItems state) and the marker
// "ews-delta-ready:1" once that state covers the whole folder. Without the marker every
// run asks for a page pass; with it, changes alone decide.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeCategories.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/SentMessageReconciliation.h"
#include "Infrastructure/Imap/SyncToken.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <unordered_map>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TMailMessage;

namespace {

constexpr const char* ItemStateKey = "ews-item-state";
constexpr const char* MessageDeltaReadyMarker = "ews-delta-ready:1";
constexpr int32_t MaximumChanges = 256;
constexpr int MaximumChangeCalls = 8;

bool TimesDiffer(Core::TDateTime A, Core::TDateTime B)
{
    return std::llabs(A.MillisecondsSince(B)) > 1000;
}

// Commits the writes of one page before anyone is told about them.
void CommitBatch(std::unique_ptr<Application::IMailWriteBatch>& ABatch)
{
    if (ABatch)
        ABatch->Commit();
    ABatch.reset();
}

}

bool MessageSummaryChanged(const TMailMessage& AStored, const TMailMessage& AFetched)
{
    return AStored.AccountId != AFetched.AccountId || AStored.FolderId != AFetched.FolderId || AStored.ServerId != AFetched.ServerId
        || AStored.Subject != AFetched.Subject || AStored.Preview != AFetched.Preview || TimesDiffer(AStored.ReceivedUtc, AFetched.ReceivedUtc)
        || TimesDiffer(AStored.SentUtc, AFetched.SentUtc) || AStored.IsRead != AFetched.IsRead || AStored.IsFlagged != AFetched.IsFlagged
        || AStored.HasReminder != AFetched.HasReminder || AStored.HasAttachments != AFetched.HasAttachments
        || AStored.Priority != AFetched.Priority || AStored.MeetingKind != AFetched.MeetingKind;
}

bool IsInvalidSyncStateError(const std::exception* AError)
{
    return AError && Core::AsciiFindIgnoreCase(AError->what(), "ErrorInvalidSyncStateData") != std::string_view::npos;
}

std::string ExchangeAttachmentFileName(const Domain::TMailAttachment& AAttachment)
{
    std::string name(Core::Trim(StorageFiles::ExtractFileName(Core::Trim(AAttachment.FileName))));
    std::string extension = name.empty() ? std::string() : StorageFiles::ExtractFileExt(name);
    // The id is short; a server's extension is not, and a name longer than the file
    // system allows would fail this message on every run.
    return ShortenAttachmentFileName(AAttachment.Id + extension);
}

void TExchangePimSynchronizer::ResetFolderItemState(TMailFolder& AFolder)
{
    AFolder.SyncToken = RemoveSyncTokenValue(RemoveSyncTokenValue(AFolder.SyncToken, ItemStateKey), "ews-delta-ready");
    FMails->UpdateFolderSyncState(AFolder);
}

bool TExchangePimSynchronizer::SynchronizeFolderChanges(TExchangeSyncRun& ARun, TMailFolder& AFolder, const std::string& AEwsFolderId)
{
    if (!HasSyncMarker(AFolder.SyncToken, MessageDeltaReadyMarker))
        return true;
    std::string state = SyncTokenDecodedValue(AFolder.SyncToken, ItemStateKey);
    if (state.empty())
        return true;
    // Pages asked for by changes read before (the state has moved past them) and not read
    // since over the whole window; the marker is kept with the state until they are.
    bool pagePass = HasSyncMarker(AFolder.SyncToken, PagesDueMarker);
    for (int call = 0; call < MaximumChangeCalls; ++call) {
        TEwsSyncResult result;
        try {
            result = ARun.Client->SyncFolderItems(ARun.EwsUrl, AEwsFolderId, state, MaximumChanges);
        } catch (const std::exception& e) {
            if (!IsInvalidSyncStateError(&e))
                throw;
            ResetFolderItemState(AFolder);
            return true;
        }
        bool changesAsk = false;
        ApplyFolderItemChanges(ARun, AFolder.Id, result.Changes, changesAsk);
        pagePass = pagePass || changesAsk;
        if (Core::Trim(result.SyncState).empty())
            return true;
        AFolder.SyncToken = SetSyncTokenEncodedValue(AFolder.SyncToken, ItemStateKey, result.SyncState);
        if (!result.IncludesLastItemInRange)
            pagePass = true; // more changes wait than one answer held
        if (pagePass)
            AFolder.SyncToken = WithSyncMarker(AFolder.SyncToken, PagesDueMarker);
        FMails->UpdateFolderSyncState(AFolder);
        if (result.IncludesLastItemInRange)
            return pagePass;
        state = result.SyncState;
    }
    return true;
}

void TExchangePimSynchronizer::PrimeFolderDeltaState(TExchangeSyncRun& ARun, TMailFolder& AFolder, const std::string& AEwsFolderId)
{
    std::string state = SyncTokenDecodedValue(AFolder.SyncToken, ItemStateKey);
    TEwsSyncResult result;
    try {
        result = ARun.Client->SyncFolderItems(ARun.EwsUrl, AEwsFolderId, state, MaximumChanges);
    } catch (const std::exception& e) {
        if (!IsInvalidSyncStateError(&e))
            throw;
        ResetFolderItemState(AFolder);
        result = ARun.Client->SyncFolderItems(ARun.EwsUrl, AEwsFolderId, "", MaximumChanges);
    }
    bool unused = false;
    ApplyFolderItemChanges(ARun, AFolder.Id, result.Changes, unused);
    if (Core::Trim(result.SyncState).empty())
        return;
    AFolder.SyncToken = SetSyncTokenEncodedValue(AFolder.SyncToken, ItemStateKey, result.SyncState);
    if (result.IncludesLastItemInRange && !HasSyncMarker(AFolder.SyncToken, MessageDeltaReadyMarker))
        AFolder.SyncToken += std::string("|") + MessageDeltaReadyMarker;
    FMails->UpdateFolderSyncState(AFolder);
}

bool TExchangePimSynchronizer::TryGetCachedMessageState(
    TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::string& AServerId, TMailMessage& AMessage)
{
    auto folder = ARun.MessageCache.find(AFolderId);
    if (folder == ARun.MessageCache.end()) {
        folder = ARun.MessageCache.emplace(AFolderId, std::map<std::string, TMailMessage>()).first;
        for (TMailMessage& message : FMails->GetMessageSyncStates(AFolderId))
            if (!Core::Trim(message.ServerId).empty())
                folder->second[message.ServerId] = std::move(message);
    }
    auto found = folder->second.find(AServerId);
    if (found == folder->second.end())
        return false;
    AMessage = found->second;
    return true;
}

// The server's read or flag state differs from the store's: a change of the user's that has
// reached the server (no longer queued, made before the visit began to read) no longer wins
// over it, as another client changed it since; one still queued, or made since, still does.
void TExchangePimSynchronizer::ReleaseSettledMarks(const TMailMessage& AStored, Core::TDateTime AReadSince)
{
    if (auto* barriers = dynamic_cast<IMailSyncStateRows*>(FMails.get()))
        barriers->ReleaseSettledStateBarriers(AStored.FolderId, AStored.Id, AReadSince);
}

bool TExchangePimSynchronizer::HasPendingMailOperation(const TExchangeSyncRun& ARun, const Core::TEntityId& AMessageId) const
{
    for (const Domain::TMailOperation& operation : ARun.PendingOperations)
        if (operation.MessageId == AMessageId)
            return true;
    return false;
}

void TExchangePimSynchronizer::ApplyFolderItemChanges(
    TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::vector<TEwsSyncChange>& AChanges, bool& APagePassNeeded)
{
    APagePassNeeded = false;
    const Core::TDateTime readSince = Core::TDateTime::Now();
    for (const TEwsSyncChange& change : AChanges) {
        if (change.Kind == esckCreate || change.Kind == esckUpdate)
            APagePassNeeded = true;
        TMailMessage cached;
        if (!TryGetCachedMessageState(ARun, AFolderId, change.ServerId, cached) || HasPendingMailOperation(ARun, cached.Id))
            continue;
        if (change.Kind == esckDelete) {
            DeleteCachedImapMessage(*FMails, AttachmentRootFor(ARun.AccountId()), cached.Id);
            ARun.MessageCache[AFolderId].erase(change.ServerId);
        } else if (change.HasReadState && cached.IsRead != change.IsRead) {
            ReleaseSettledMarks(cached, readSince);
            cached.IsRead = change.IsRead;
            FMails->UpdateMessageSyncState(cached);
            ARun.MessageCache[AFolderId][change.ServerId] = cached;
        }
    }
}

void TExchangePimSynchronizer::SynchronizeMessagePages(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId,
    const std::string& AEwsFolderId, int32_t AWanted, Core::TDateTime AMinimumReceivedUtc, bool ARepairUnicodeText, TEwsMessageWindow& AWindow,
    bool ACheckpoint)
{
    AWindow = {};
    const Core::TDateTime readSince = Core::TDateTime::Now();
    std::unordered_map<Core::TEntityId, TMailMessage> cachedMessages;
    for (TMailMessage& message : FMails->GetMessageSyncStates(AFolderId)) {
        Core::TEntityId id = message.Id;
        cachedMessages[id] = std::move(message);
    }
    std::set<Core::TEntityId> reloaded;
    std::set<Core::TEntityId> pendingCategories;
    for (const Domain::TMailOperation& operation : ARun.PendingOperations)
        if (operation.Kind == Domain::mokSetCategories && Core::IsEntityId(operation.MessageId))
            pendingCategories.insert(operation.MessageId);

    TEwsCachedMessageLookup lookup = [&](const Core::TEntityId& AMessageId, TMailMessage& AMessage) {
        auto found = cachedMessages.find(AMessageId);
        if (found == cachedMessages.end())
            return false;
        if (!ARepairUnicodeText) {
            AMessage = found->second;
            return true;
        }
        if (Domain::LooksMisdecoded(found->second.Subject)) {
            reloaded.insert(AMessageId);
            return false;
        }
        TMailMessage full;
        if (FMails->TryGetMessage(AMessageId, full) && Domain::CountMisdecodedCharacters(full.BodyText) > 0) {
            reloaded.insert(AMessageId);
            return false;
        }
        AMessage = found->second;
        return true;
    };

    const bool windowed = AMinimumReceivedUtc.MillisecondsSinceEpoch() > 0;
    const int32_t wanted = std::max(AWanted, 1);
    int32_t offset = 0;
    bool firstPage = true;
    for (;;) {
        const int32_t pageSize = Core::NextSyncPageSize(wanted, offset, !windowed);
        if (pageSize < 1)
            return;
        TEwsMessageWindow page;
        int32_t next = offset;
        std::vector<TEwsMailItem> items = ARun.Client->GetMessagesPage(
            ARun.EwsUrl, ARun.AccountId(), AFolderId, AEwsFolderId, pageSize, AMinimumReceivedUtc, offset, lookup, page, next);
        if (IsCancellationRequested())
            return;
        std::unique_ptr<Application::IMailWriteBatch> batch = FMails->BeginWriteBatch(ARun.AccountId());
        for (const TEwsMailItem& fetched : items) {
            if (IsCancellationRequested()) {
                CommitBatch(batch);
                return;
            }
            TEwsMailItem item = fetched;
            ReconcileSentMessage(FMails.get(), item.Message);
            const Core::TEntityId id = item.Message.Id;
            const bool applyCategories = !pendingCategories.count(id);
            auto stored = cachedMessages.find(id);
            if (stored != cachedMessages.end()) {
                if (stored->second.IsRead != item.Message.IsRead || stored->second.IsFlagged != item.Message.IsFlagged)
                    ReleaseSettledMarks(stored->second, readSince);
                if (reloaded.count(id)) {
                    StoreMailItem(item, applyCategories);
                } else if (MessageSummaryChanged(stored->second, item.Message)) {
                    FMails->UpdateMessageSyncState(item.Message);
                    if (applyCategories)
                        SynchronizeMessageCategories(FCategories.get(), item);
                }
            } else {
                ++FLastMailImportedCount;
                StoreMailItem(item, applyCategories);
            }
            cachedMessages[id] = item.Message;
        }
        CommitBatch(batch);
        if (ACheckpoint && firstPage && InboxCheckpoint)
            InboxCheckpoint();
        firstPage = false;

        AWindow.ServerIds.insert(AWindow.ServerIds.end(), page.ServerIds.begin(), page.ServerIds.end());
        if (page.OldestReceivedUtc.MillisecondsSinceEpoch() > 0
            && (AWindow.OldestReceivedUtc.IsNone() || AWindow.OldestReceivedUtc > page.OldestReceivedUtc))
            AWindow.OldestReceivedUtc = page.OldestReceivedUtc;
        AWindow.IncludesLastItemInRange = page.IncludesLastItemInRange;
        if (AWindow.IncludesLastItemInRange)
            return;
        if (!windowed && next >= wanted)
            return;
        if (next <= offset)
            throw Core::EInvalidOperation("Exchange konnte den eingestellten Nachrichtenzeitraum nicht vollständig paginieren.");
        offset = next;
    }
}

std::string TExchangePimSynchronizer::ExpectedParentId(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::string& AEwsFolderId)
{
    // The server names an item's folder by its id, never by a distinguished name such as
    // "inbox": comparing with that would call every unlisted message gone. Such folders
    // are checked against the server id the local folder learned, or not at all.
    // A shared folder reference ("ews-shared:" + mailbox + "|" + folder) is no server id
    // either, however long the address makes it.
    std::string reference = Core::TrimCopy(AEwsFolderId);
    if (IsEwsServerFolderId(reference) && !IsSharedServerId(reference))
        return reference;
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId()))
        if (folder.Id == AFolderId) {
            std::string serverId = Core::TrimCopy(folder.ServerId);
            return IsEwsServerFolderId(serverId) && !IsSharedServerId(serverId) ? serverId : std::string();
        }
    return {};
}

void TExchangePimSynchronizer::PruneVanishedMessages(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId,
    const std::string& AEwsFolderId, const TEwsMessageWindow& AWindow, Core::TDateTime AMinimumReceivedUtc)
{
    if (IsCancellationRequested())
        return;
    const bool windowed = AMinimumReceivedUtc.MillisecondsSinceEpoch() > 0;
    std::vector<TMailMessage> stored = FMails->GetMessageSyncStates(AFolderId);
    std::vector<std::string> candidates;
    std::unordered_map<std::string, Core::TEntityId> firstByServerId;
    for (const TMailMessage& message : stored) {
        if (Core::Trim(message.ServerId).empty() || (windowed && message.ReceivedUtc < AMinimumReceivedUtc))
            continue;
        candidates.push_back(message.ServerId);
        firstByServerId.emplace(message.ServerId, message.Id);
    }
    std::vector<std::string> present = AWindow.ServerIds;
    if (!AWindow.IncludesLastItemInRange) {
        // One look-up for all candidates the pages did not list (the client sends them in
        // batches), never one per message.
        std::vector<std::string> unlisted = Core::SubtractStringLists(candidates, AWindow.ServerIds, {});
        if (!unlisted.empty()) {
            std::vector<std::string> existing = ARun.Client->GetExistingMessageServerIds(ARun.EwsUrl, unlisted, ExpectedParentId(ARun, AFolderId, AEwsFolderId));
            present.insert(present.end(), existing.begin(), existing.end());
        }
    }
    std::vector<std::string> protectedIds;
    for (const Domain::TMailOperation& operation : ARun.PendingOperations)
        if (!Core::Trim(operation.MessageServerId).empty())
            protectedIds.push_back(operation.MessageServerId);
    const std::string root = AttachmentRootFor(ARun.AccountId());
    std::set<std::string> removed;
    for (const std::string& vanished : Core::SubtractStringLists(candidates, present, protectedIds)) {
        if (IsCancellationRequested())
            return;
        if (!removed.insert(vanished).second)
            continue;
        DeleteCachedImapMessage(*FMails, root, firstByServerId[vanished]);
        auto cache = ARun.MessageCache.find(AFolderId);
        if (cache != ARun.MessageCache.end())
            cache->second.erase(vanished);
    }
}

void TExchangePimSynchronizer::StoreMailItem(const TEwsMailItem& AItem, bool AApplyCategories)
{
    TEwsMailItem item = AItem;
    ReconcileSentMessage(FMails.get(), item.Message);
    TMailMessage previous;
    const bool existed = FMails->TryGetMessage(item.Message.Id, previous);
    FMails->SaveMessage(item.Message);
    if (AApplyCategories)
        SynchronizeMessageCategories(FCategories.get(), item);
    for (TEwsAttachmentData& data : item.Attachments) {
        Domain::TMailAttachment& attachment = data.Attachment;
        attachment.MessageId = item.Message.Id;
        if (!data.Content.empty()) {
            attachment.LocalPath = WriteMessageAttachmentFile(AttachmentRootFor(item.Message.AccountId),
                item.Message.Id, ExchangeAttachmentFileName(attachment), data.Content);
            attachment.SizeBytes = static_cast<int64_t>(data.Content.size());
        }
        FMails->SaveAttachment(attachment);
    }
    if (!existed && MessageImported)
        MessageImported(item.Message);
}

}
