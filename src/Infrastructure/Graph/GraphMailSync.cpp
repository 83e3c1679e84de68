// Mail folders of a Microsoft Graph account run: the hierarchy mirror, the delta and list
// passes of one folder, the delta link in the folder's sync token and the storing of one
// fetched message with its attachment files.

#include "Core/Base64.h"
#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Graph/GraphDeltaPages.h"
#include "Infrastructure/Graph/GraphSyncRun.h"
#include "Infrastructure/Graph/GraphSynchronizer.h"
#include "Infrastructure/Imap/ImapMessageImport.h"
#include "Infrastructure/Imap/SentMessageReconciliation.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <cstdlib>
#include <optional>
#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TMailMessage;

namespace {

// Marks the token entry that holds the link. The link is stored as Base64, whose alphabet has no
// "|", so it cannot break the token's list of entries.
constexpr std::string_view DeltaPrefix = "graph-delta64:";

bool Contains(std::string_view AText, std::string_view ANeedle) { return Core::AsciiFindIgnoreCase(AText, ANeedle) != std::string_view::npos; }

// Keeps empty entries: "a||b" gives three and an empty token gives one. The views point into
// AToken.
std::vector<std::string_view> SplitEntries(std::string_view AToken)
{
    std::vector<std::string_view> entries;
    size_t start = 0;
    while (true) {
        size_t bar = AToken.find('|', start);
        entries.push_back(AToken.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
        if (bar == std::string_view::npos)
            return entries;
        start = bar + 1;
    }
}

// Strict standard Base64 (RFC 4648 §4): whole quanta, padding only at the end.
bool DecodeStrictBase64(std::string_view AText, std::string& ABytes)
{
    if (AText.empty() || AText.size() % 4 != 0)
        return false;
    size_t padding = 0;
    for (size_t i = 0; i < AText.size(); ++i) {
        char c = AText[i];
        bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            // A "=" may stand in the last two places alone: with four characters, index 1 is
            // refused (1 + 2 < 4) and index 2 is accepted. A letter after a "=" is refused by the
            // branch below, so "Zg==" passes and "Zg=a" does not.
            if (i + 2 < AText.size() || ++padding > 2)
                return false;
        } else if (!alphabet || padding > 0)
            return false;
    }
    ABytes = Core::Base64Decode(AText);
    return true;
}

// Compares without case, so it fits both the message text and the camel-case error code.
bool IsResetText(std::string_view AText)
{
    return Contains(AText, "HTTP 410") || Contains(AText, "SyncStateNotFound") || Contains(AText, "resyncRequired");
}

// Graph names an expired delta state in its error code ("syncStateNotFound",
// "resyncRequired"), which its message need not repeat.
bool IsResetError(const Core::Exception& AError)
{
    if (IsResetText(AError.what()))
        return true;
    auto graph = dynamic_cast<const EMicrosoftGraphError*>(&AError);
    return graph && IsResetText(graph->Code);
}

// Times up to and including 1000 milliseconds apart count as equal, so a difference in fractions
// of a second does not make a message look changed.
bool TimesDiffer(Core::TDateTime A, Core::TDateTime B)
{
    return std::llabs(A.MillisecondsSince(B)) > 1000;
}

}

// The first entry with the prefix decides. One that does not decode to valid UTF-8 reads as no
// link, which callers treat like a folder that never had one.
std::string ReadGraphDeltaLink(std::string_view AToken)
{
    for (std::string_view entry : SplitEntries(AToken)) {
        if (!Core::AsciiStartsWithIgnoreCase(entry, DeltaPrefix))
            continue;
        std::string bytes;
        if (!DecodeStrictBase64(entry.substr(DeltaPrefix.size()), bytes) || !Core::IsValidUtf8(bytes))
            return {};
        return bytes;
    }
    return {};
}

// Replaces the link entry and keeps the others in their order: "graph-folder:1|graph-delta64:..."
// with the link "x" becomes "graph-folder:1|graph-delta64:eA==". An empty ADeltaLink just removes
// the entry.
std::string WriteGraphDeltaLink(std::string_view AToken, std::string_view ADeltaLink)
{
    std::string result;
    for (std::string_view entry : SplitEntries(AToken)) {
        if (Core::Trim(entry).empty() || Core::AsciiStartsWithIgnoreCase(entry, DeltaPrefix))
            continue;
        if (!result.empty())
            result += '|';
        result += entry;
    }
    std::string_view link = Core::Trim(ADeltaLink);
    if (!link.empty()) {
        if (!result.empty())
            result += '|';
        result += DeltaPrefix;
        result += Core::Base64Encode(link);  // no line length: one line
    }
    return result;
}

// The result becomes the end of a file name on disk. It is taken whole or not at all: one
// character other than a dot, digit or ASCII letter, or a length outside 2 to 16, gives an empty
// extension.
std::string SafeAttachmentExtension(std::string_view AFileName)
{
    std::string extension = Core::AsciiLowerCase(StorageFiles::ExtractFileExt(AFileName));
    if (extension.size() < 2 || extension.size() > 16)
        return {};
    for (char c : extension)
        if (c != '.' && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z'))
            return {};
    return extension;
}

// Decides whether a fetched message is written over the stored one. The account and folder belong
// to the comparison, so a message that now lies in another folder counts as changed.
bool MailMessageChanged(const TMailMessage& AStored, const TMailMessage& AFetched)
{
    if (AStored.AccountId != AFetched.AccountId || AStored.FolderId != AFetched.FolderId || AStored.ServerId != AFetched.ServerId
        || AStored.Subject != AFetched.Subject || AStored.Preview != AFetched.Preview || AStored.FromName != AFetched.FromName
        || AStored.FromAddress != AFetched.FromAddress || AStored.ToAddresses != AFetched.ToAddresses
        || AStored.CcAddresses != AFetched.CcAddresses || AStored.BccAddresses != AFetched.BccAddresses)
        return true;
    if (TimesDiffer(AStored.ReceivedUtc, AFetched.ReceivedUtc) || TimesDiffer(AStored.SentUtc, AFetched.SentUtc))
        return true;
    if (AStored.IsRead != AFetched.IsRead || AStored.IsFlagged != AFetched.IsFlagged || AStored.HasReminder != AFetched.HasReminder
        || AStored.HasAttachments != AFetched.HasAttachments || AStored.Priority != AFetched.Priority
        || AStored.MeetingKind != AFetched.MeetingKind || AStored.SendState != AFetched.SendState)
        return true;
    // Bodies are compared for drafts alone. For other messages a difference in the body by itself
    // does not count as a change.
    if (AStored.SendState == Domain::mssDraft || AFetched.SendState == Domain::mssDraft)
        return AStored.BodyKind != AFetched.BodyKind || AStored.BodyText != AFetched.BodyText || AStored.BodyHtml != AFetched.BodyHtml;
    return false;
}

// The name or id that stands for the folder in Graph's paths. A folder of a well-known kind goes
// by its fixed name, so its ServerId is not needed for requests.
std::string GraphFolderPath(const TMailFolder& AFolder)
{
    for (const auto& known : GraphWellKnownFolders)
        if (known.Kind == AFolder.Kind)
            return known.Name;
    return AFolder.ServerId;
}

// The same account and server id give the same local id in every run, so a folder can be referred
// to before its row is saved.
Core::TEntityId TGraphSyncRun::GraphFolderId(const std::string& AServerId) const
{
    return Core::StableEntityId("microsoft-graph-folder:" + AccountId, AServerId);
}

// A stored folder keeps the id it has, even when that is not the derived one; the derived id is
// for folders the store does not know yet.
Core::TEntityId TGraphSyncRun::LocalFolderIdForServerId(const std::string& AServerId) const
{
    for (const TMailFolder& folder : LocalFolders)
        if (Core::AsciiEqualsIgnoreCase(folder.ServerId, AServerId))
            return folder.Id;
    return GraphFolderId(AServerId);
}

// The position is also used as an index into GraphWellKnownFolders, so WellKnown must keep the
// order of that table.
int TGraphSyncRun::WellKnownFolderIndex(const std::string& AServerId) const
{
    // A blank id would otherwise match a well-known entry whose own Id is empty.
    if (Core::Trim(AServerId).empty())
        return -1;
    for (size_t i = 0; i < WellKnown.size(); ++i)
        if (Core::AsciiEqualsIgnoreCase(WellKnown[i].Id, AServerId))
            return static_cast<int>(i);
    return -1;
}

bool TGraphSyncRun::ServerFolderExists(const std::string& AServerId) const
{
    for (const TGraphFolderSummary& summary : ServerFolders)
        if (Core::AsciiEqualsIgnoreCase(summary.Id, AServerId))
            return true;
    return false;
}

// Mirrors the server's folders in three steps: read both sides, save each folder that is not
// well-known, then delete the mirrored folders the server no longer lists. If reading the
// hierarchy raises, nothing has been saved or deleted.
void TMicrosoftGraphSynchronizer::SynchronizeFolderHierarchy(TGraphSyncRun& ARun)
{
    ARun.ServerFolders = ARun.Client->GetFolderHierarchy();
    // A snapshot from before the saves below. Ids, tokens and the deletions at the end are all
    // judged by it.
    ARun.LocalFolders = FMails->GetFolders(ARun.AccountId);
    // A rename or move the upload could not carry out (refused, or its connection lost)
    // stays queued: the folder keeps the user's name or place, which its retry sends.
    std::set<Core::TEntityId> renamed, moved;
    // For folder operations MessageId carries the folder's local id, which is why it is compared
    // with folder.Id further down.
    for (const Domain::TMailOperation& operation : FMails->GetPendingOperations(ARun.AccountId)) {
        if (operation.Kind == Domain::mokRenameFolder)
            renamed.insert(operation.MessageId);
        else if (operation.Kind == Domain::mokMoveFolder)
            moved.insert(operation.MessageId);
    }
    for (size_t i = 0; i < ARun.ServerFolders.size(); ++i) {
        const TGraphFolderSummary& server = ARun.ServerFolders[i];
        if (ARun.WellKnownFolderIndex(server.Id) != -1)
            continue;
        TMailFolder folder;
        folder.Id = ARun.LocalFolderIdForServerId(server.Id);
        folder.AccountId = ARun.AccountId;
        int parentIndex = ARun.WellKnownFolderIndex(server.ParentId);
        // A well-known parent is found by its kind, since its local row is not saved by this loop.
        if (parentIndex != -1)
            folder.ParentId = GetFolderByKind(ARun.AccountId, GraphWellKnownFolders[static_cast<size_t>(parentIndex)].Kind).Id;
        else if (ARun.ServerFolderExists(server.ParentId))
            folder.ParentId = ARun.LocalFolderIdForServerId(server.ParentId);
        std::string_view name = Core::Trim(server.DisplayName);
        folder.DisplayName = name.empty() ? std::string("Serverordner") : std::string(name);
        folder.Kind = Domain::mfkCustom;
        folder.ServerId = server.Id;
        // The marker of a folder mirrored from the server; the deletion at the end relies on it.
        folder.SyncToken = "graph-folder:1";
        for (const TMailFolder& local : ARun.LocalFolders)
            if (local.Id == folder.Id && Contains(local.SyncToken, "graph-folder:1")) {
                // The stored token may also hold the delta link. Writing the bare marker over it
                // would lose the link and make the folder start a new query.
                folder.SyncToken = local.SyncToken;
                break;
            }
        if (renamed.count(folder.Id) || moved.count(folder.Id))
            for (const TMailFolder& local : ARun.LocalFolders)
                if (local.Id == folder.Id) {
                    if (renamed.count(folder.Id))
                        folder.DisplayName = local.DisplayName;
                    if (moved.count(folder.Id))
                        folder.ParentId = local.ParentId;
                }
        // Follows the server's order in steps of ten: index 0 gives 200, index 3 gives 230.
        // Well-known folders use up their index too, so gaps are normal.
        folder.SortOrder = 200 + 10 * static_cast<int32_t>(i);
        folder.UnreadCount = server.UnreadCount;
        FMails->SaveFolder(folder);
    }
    for (const TMailFolder& local : ARun.LocalFolders)
        if (local.Kind == Domain::mfkCustom && Contains(local.SyncToken, "graph-folder:1") && !ARun.ServerFolderExists(local.ServerId))
            FMails->DeleteCachedFolder(local.Id);
}

// Brings one folder up to date, by delta where possible and otherwise by listing its messages. A
// stored link is used even when ADeltaStartAllowed is false; that flag only governs starting a new
// query. AForcedListPass adds the list pass after a successful delta.
void TMicrosoftGraphSynchronizer::SynchronizeMailFolder(TGraphSyncRun& ARun, TMailFolder AFolder, int32_t APageSize,
    Core::TDateTime AWindowStart, bool ADeltaStartAllowed, bool AForcedListPass)
{
    TGraphCachedMessageLookup lookup = [this](const Core::TEntityId& AId, TMailMessage& AMessage) {
        return FMails->TryGetMessage(AId, AMessage);
    };
    // Taken before any request, because StoreFetchedItem uses it to tell changes made before this
    // visit from those made during it.
    ARun.StatesReadSince = Core::TDateTime::Now();
    const std::string path = GraphFolderPath(AFolder);
    std::string storedLink = ReadGraphDeltaLink(AFolder.SyncToken);
    bool deltaUsed = ADeltaStartAllowed || !storedLink.empty();
    if (deltaUsed) {
        // Without a link the server answers with its whole listing rather than with changes, which
        // is what makes the reconciliation valid.
        bool startedFresh = storedLink.empty();
        try {
            // A cancel is caught apart from other errors, so that it is passed on and never
            // examined as an expired link.
            SynchronizeMessageDelta(ARun, AFolder, storedLink, APageSize, AWindowStart, startedFresh);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const Core::Exception& AError) {
            // Without a stored link there is nothing to forget, so the error goes to the caller.
            // The new query below runs outside this test and is therefore tried once, not in a
            // loop.
            if (storedLink.empty() || !IsResetError(AError))
                throw;
            // The server no longer knows the link: forget it first, so that a failure of
            // the new query leaves the folder without one.
            AFolder.SyncToken = WriteGraphDeltaLink(AFolder.SyncToken, "");
            FMails->UpdateFolderSyncState(AFolder);
            storedLink.clear();
            if (ADeltaStartAllowed) {
                startedFresh = true;
                SynchronizeMessageDelta(ARun, AFolder, "", APageSize, AWindowStart, startedFresh);
            } else
                deltaUsed = false;
        }
    }
    // The list pass is left for a forced pass, for a folder that has no link and may not start
    // one, and for a link that expired while no new query is allowed.
    if (deltaUsed && !AForcedListPass)
        return;
    if (IsCancelled())
        return;
    // All messages are fetched before the write batch opens, so the batch does not stay open
    // during the requests.
    std::vector<TGraphMailItem> items = ARun.Client->GetMessages(ARun.AccountId, AFolder.Id, path, APageSize, AWindowStart, lookup);
    std::unique_ptr<Application::IMailWriteBatch> batch = FMails->BeginWriteBatch(ARun.AccountId);
    // This pass stores messages and deletes none. A cancel leaves the loop but still commits what
    // was stored up to then.
    for (TGraphMailItem& item : items) {
        if (IsCancelled())
            break;
        StoreFetchedItem(ARun, item);
    }
    if (batch)
        batch->Commit();
}

// The common way for a message from the delta and the list pass: match it with sent messages, then
// write it if it is new or changed. Without candidates collected for the run, the store itself is
// searched.
void TMicrosoftGraphSynchronizer::StoreFetchedItem(TGraphSyncRun& ARun, TGraphMailItem& AItem)
{
    if (ARun.SentCandidates)
        ReconcileSentMessage(*ARun.SentCandidates, AItem.Message);
    else
        ReconcileSentMessage(FMails.get(), AItem.Message);
    TMailMessage stored;
    if (FMails->TryGetMessage(AItem.Message.Id, stored)) {
        // The server's read or flag state differs from the store's: a change of the user's
        // that has reached the server no longer wins over it (another client changed it
        // since); one still queued, or made since the visit began to read, still does.
        if (stored.IsRead != AItem.Message.IsRead || stored.IsFlagged != AItem.Message.IsFlagged)
            if (auto* barriers = dynamic_cast<IMailSyncStateRows*>(FMails.get()))
                barriers->ReleaseSettledStateBarriers(stored.FolderId, stored.Id, ARun.StatesReadSince);
        // An unchanged message is not written again, and neither are its attachments.
        if (MailMessageChanged(stored, AItem.Message))
            WriteGraphMailItem(AItem);
        return;
    }
    WriteGraphMailItem(AItem);
    // Counts messages that were not in the store before; updates are left out.
    ++FLastImportedCount;
}

// An empty ALink starts a new query. AReconcile must be true for a new query alone: a stored link
// brings just the changes, and reconciling against those would delete each message that did not
// change. AFolder receives the new token.
void TMicrosoftGraphSynchronizer::SynchronizeMessageDelta(TGraphSyncRun& ARun, TMailFolder& AFolder, const std::string& ALink,
    int32_t APageSize, Core::TDateTime AWindowStart, bool AReconcile)
{
    // The pages are stored as they come, each in a transaction of its own, while the next
    // one is fetched (GraphDeltaPages.h); the folder's new link, and on a new query the
    // removal of what the server no longer lists, follow the last page. A failure or a
    // cancel on the way keeps the pages stored before it and the previous link, so that
    // the next run asks for the same changes again (stored unchanged messages are no
    // change then).
    TGraphCachedMessageLookup lookup = [this](const Core::TEntityId& AId, TMailMessage& AMessage) {
        return FMails->TryGetMessage(AId, AMessage);
    };
    const std::string path = GraphFolderPath(AFolder);
    std::string url = Core::TrimCopy(ALink);
    if (url.empty())
        url = TMicrosoftGraphClient::BuildMessageDeltaPath(path, APageSize, AWindowStart);
    // Leaving this method early, by return or by exception, waits for the fetch in flight, because
    // the destructor joins its thread.
    TGraphDeltaPages pages(*ARun.Client, ARun.AccountId, AFolder.Id, path, url);
    std::vector<std::string> current;
    std::string deltaLink;
    TGraphMessageDelta page;
    std::string pageDeltaLink;
    while (pages.Next(page, pageDeltaLink)) {
        if (!Core::Trim(pageDeltaLink).empty())
            deltaLink = pageDeltaLink;
        // A last page without the link is refused before anything of it is stored.
        if (!pages.HasMore() && Core::Trim(deltaLink).empty())
            throw Core::EConvertError("Microsoft Graph lieferte nach der Delta-Synchronisation keinen Statuslink.");
        // The lookup reads the store, so this step runs here on the calling thread and not on the
        // one that fetches.
        ARun.Client->CompleteMessageDeltaPage(ARun.AccountId, page, lookup);
        // Gathered over all pages, since a message is missing from the server only if none of them
        // lists it.
        current.insert(current.end(), page.CurrentServerIds.begin(), page.CurrentServerIds.end());
        // After a cancel the token is left as it was and no message is removed for being unlisted.
        if (!ApplyMessageDeltaPage(ARun, AFolder, page))
            return;
    }
    const std::string root = AttachmentRootFor(ARun.AccountId);
    // The removals and the new link share this batch, so the link is committed together with the
    // reconciliation it belongs to.
    std::unique_ptr<Application::IMailWriteBatch> batch = FMails->BeginWriteBatch(ARun.AccountId);
    // Reconcile a new delta query against what the server lists now.
    if (AReconcile) {
        std::unordered_set<std::string> listed(current.begin(), current.end());
        // Messages with a queued operation are kept: the server may not list them here until that
        // operation has been carried out.
        std::unordered_set<std::string> pending;
        for (const Domain::TMailOperation& operation : FMails->GetPendingOperations(ARun.AccountId)) {
            std::string_view id = Core::Trim(operation.MessageServerId);
            if (!id.empty())
                pending.emplace(id);
        }
        const bool windowed = AWindowStart.Days() > 0;
        for (const TMailMessage& message : FMails->GetMessageSyncStates(AFolder.Id)) {
            // A message without a server id cannot appear in the list, so its absence says
            // nothing.
            if (Core::Trim(message.ServerId).empty())
                continue;
            // The query asked only for messages from the window on. With a window from 1 May, a
            // message of 20 April is unlisted because of its age and has to stay.
            if (windowed && message.ReceivedUtc < AWindowStart)
                continue;
            if (listed.count(message.ServerId) || pending.count(message.ServerId))
                continue;
            // The run's candidates would otherwise still offer a message that is no longer stored.
            if (AFolder.Kind == Domain::mfkSent && ARun.SentCandidates)
                ARun.SentCandidates->Forget(message.Id);
            DeleteCachedImapMessage(*FMails, root, message.Id);
        }
    }
    // The new link.
    AFolder.SyncToken = WriteGraphDeltaLink(AFolder.SyncToken, deltaLink);
    FMails->UpdateFolderSyncState(AFolder);
    if (batch)
        batch->Commit();
}

// Stores one page in a batch of its own: removals first, then new and changed messages. Returns
// false when cancelled, which tells the caller not to save the new link.
bool TMicrosoftGraphSynchronizer::ApplyMessageDeltaPage(TGraphSyncRun& ARun, TMailFolder& AFolder, TGraphMessageDelta& APage)
{
    const std::string root = AttachmentRootFor(ARun.AccountId);
    auto forget = [&](const Core::TEntityId& AId) {
        if (AFolder.Kind == Domain::mfkSent && ARun.SentCandidates)
            ARun.SentCandidates->Forget(AId);
        DeleteCachedImapMessage(*FMails, root, AId);
    };
    std::unique_ptr<Application::IMailWriteBatch> batch = FMails->BeginWriteBatch(ARun.AccountId);
    // 1: removals, only of this folder's copy.
    if (!APage.RemovedServerIds.empty()) {
        // Server ids compare without case; each removal takes the first copy not yet taken, in
        // the order the store lists them. One index, so a long delta stays linear.
        std::vector<TMailMessage> states = FMails->GetMessageSyncStates(AFolder.Id);
        std::unordered_map<std::string, std::vector<size_t>> byServerId;
        // Indexes are added in the store's order, and the removals below depend on that order.
        for (size_t i = 0; i < states.size(); ++i)
            if (states[i].FolderId == AFolder.Id)
                byServerId[Core::AsciiLowerCase(states[i].ServerId)].push_back(i);
        // How many copies each id has used up. With copies at positions 0 and 4 of one id, its
        // first removal takes 0, its second takes 4 and a third finds none left.
        std::unordered_map<std::string, size_t> taken;
        for (const std::string& removed : APage.RemovedServerIds) {
            const std::string key = Core::AsciiLowerCase(removed);
            auto found = byServerId.find(key);
            if (found == byServerId.end())
                continue;
            size_t& next = taken[key];
            if (next < found->second.size())
                forget(states[found->second[next++]].Id);
        }
    }
    // 2: upserts; a cancel keeps the previous link so the next run repeats the changes.
    for (TGraphMailItem& item : APage.Items) {
        if (IsCancelled()) {
            // The messages stored before the cancel are kept; the next run meets them again as
            // unchanged.
            if (batch)
                batch->Commit();
            return false;
        }
        StoreFetchedItem(ARun, item);
    }
    if (batch)
        batch->Commit();
    return true;
}

// Stores a single message without the comparison of StoreFetchedItem: it is written even if the
// stored one is equal, and it does not count as imported.
void TMicrosoftGraphSynchronizer::SaveGraphMailItem(TGraphMailItem AItem)
{
    ReconcileSentMessage(FMails.get(), AItem.Message);
    WriteGraphMailItem(AItem);
}

void TMicrosoftGraphSynchronizer::WriteGraphMailItem(TGraphMailItem& AItem)
{
    TMailMessage previous;
    // Asked before the save, after which the message would be found in any case.
    const bool existed = FMails->TryGetMessage(AItem.Message.Id, previous);
    FMails->SaveMessage(AItem.Message);
    for (TGraphAttachmentData& data : AItem.Attachments) {
        Domain::TMailAttachment& attachment = data.Attachment;
        // Ties the attachment to the id under which the message was just saved.
        attachment.MessageId = AItem.Message.Id;
        // Without content no file is written; the row is saved with the path and size the
        // attachment came with.
        if (!data.Content.empty()) {
            const std::string name(Core::Trim(StorageFiles::ExtractFileName(attachment.FileName)));
            // The file is named by the attachment's id and takes just the extension from the sent
            // name, so two attachments called "scan.pdf" do not overwrite each other.
            attachment.LocalPath = WriteMessageAttachmentFile(AttachmentRootFor(AItem.Message.AccountId),
                AItem.Message.Id, attachment.Id + SafeAttachmentExtension(name), data.Content);
            // The number of bytes received replaces the size the attachment came with.
            attachment.SizeBytes = static_cast<int64_t>(data.Content.size());
        }
        FMails->SaveAttachment(attachment);
    }
    // Called for new messages only, and after their attachments are saved, so the receiver finds
    // the message complete in the store.
    if (!existed && FMessageImported)
        FMessageImported(AItem.Message);
}

}
