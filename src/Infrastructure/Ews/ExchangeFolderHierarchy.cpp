// The folder hierarchy of an Exchange account's primary mailbox: which local folder stands
// for which server folder, custom folders created and updated with their parents, vanished
// ones removed, cached root containers hidden, and SyncFolderHierarchy as a cheap test
// whether anything changed. The state lives on the local inbox's sync token:
// "ews-hierarchy-state" (encoded) and the marker "ews-hierarchy-ready:1" once complete.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"
#include "Infrastructure/Imap/SyncToken.h"

namespace Velmora::Infrastructure {

namespace {

constexpr const char* HierarchyStateKey = "ews-hierarchy-state";
constexpr const char* HierarchyReadyMarker = "ews-hierarchy-ready:1";
constexpr const char* EwsFolderMarker = "ews-folder:1";
constexpr const char* HiddenMarker = "navigation-hidden:1";

// The id follows from account and server id alone, so the same server folder gets the same local
// id on every run, and the account id in the first argument keeps accounts apart.
Core::TEntityId PrimaryFolderId(const TExchangeSyncRun& ARun, const TEwsFolderSummary& AEntry)
{
    return Core::StableEntityId("exchange-folder:" + ARun.AccountId(), AEntry.ServerId);
}

}

// A folder already stored under this server id keeps its local id, whatever it was derived from;
// otherwise the derived id applies. The answer depends on ARun.FolderSnapshot, which must be
// filled before.
Core::TEntityId LocalFolderIdFor(const TExchangeSyncRun& ARun, const TEwsFolderSummary& AEntry)
{
    for (const Domain::TMailFolder& folder : ARun.FolderSnapshot)
        if (folder.ServerId == AEntry.ServerId)
            return folder.Id;
    return PrimaryFolderId(ARun, AEntry);
}

// Tells whether the full hierarchy must be read. False needs all three: an earlier state was sent,
// no changes came back, and the server reported the end of the list. The changes are not applied
// here; they only signal that a walk is due.
bool TExchangePimSynchronizer::SynchronizeHierarchyChanges(TExchangeSyncRun& ARun)
{
    Domain::TMailFolder inbox = FindLocalFolderByKind(ARun.AccountId(), Domain::mfkInbox);
    std::string state = SyncTokenDecodedValue(inbox.SyncToken, HierarchyStateKey);
    // The marker without a state leaves nothing to compare against, so the answer is a full walk.
    if (state.empty() && HasSyncMarker(inbox.SyncToken, HierarchyReadyMarker))
        return true;
    TEwsSyncResult result;
    try {
        result = ARun.Client->SyncFolderHierarchy(ARun.EwsUrl, state);
    } catch (const Core::Exception& e) {
        if (Core::AsciiLowerCase(e.what()).find("errorinvalidsyncstatedata") == std::string::npos)
            throw;
        // The server forgot the state: start over without one.
        inbox.SyncToken = RemoveSyncTokenValue(RemoveSyncTokenValue(inbox.SyncToken, HierarchyStateKey), "ews-hierarchy-ready");
        // Saved before the second request, so the rejected state is gone from the store even if
        // that request fails.
        FMails->SaveFolder(inbox);
        state.clear();
        result = ARun.Client->SyncFolderHierarchy(ARun.EwsUrl, state);
    }
    if (Core::Trim(result.SyncState).empty())
        return true;
    inbox.SyncToken = SetSyncTokenEncodedValue(inbox.SyncToken, HierarchyStateKey, result.SyncState);
    // The marker waits for the last batch; a partial answer stores its state alone, and the next
    // call continues from there.
    if (result.IncludesLastItemInRange && !HasSyncMarker(inbox.SyncToken, HierarchyReadyMarker))
        inbox.SyncToken += std::string("|") + HierarchyReadyMarker;
    FMails->SaveFolder(inbox);
    // A request without an earlier state returns true even with an empty list, as it proves
    // nothing about changes since the last run.
    return !(result.Changes.empty() && result.IncludesLastItemInRange && !state.empty());
}

// Walks the hierarchy at most once per run; later calls go straight to the content rotation. The
// cheap test is skipped for a full mail sync, which always reads the whole hierarchy.
void TExchangePimSynchronizer::SynchronizePrimaryFolderHierarchy(TExchangeSyncRun& ARun, bool AHierarchyOnly)
{
    if (!ARun.HierarchyWalked) {
        ARun.HierarchyWalked = true;
        if (!ARun.FullMailSync && !SynchronizeHierarchyChanges(ARun)) {
            ARun.HierarchyReady = true;
            return;
        }
        ARun.Hierarchy = ARun.Client->GetMailFolderHierarchy(ARun.EwsUrl, "");
        // HierarchyWalked is already set while HierarchyReady is not, so a cancelled walk is
        // neither repeated nor followed by a rotation in this run.
        if (IsCancellationRequested())
            return;
        // Taken before any folder is saved: EnsureLocalFolder finds existing ids and tokens in it,
        // and RemoveVanishedFolders compares these earlier folders with the server's list.
        ARun.FolderSnapshot = FMails->GetFolders(ARun.AccountId());
        ARun.Visited.assign(ARun.Hierarchy.size(), false);
        for (size_t i = 0; i < ARun.Hierarchy.size(); ++i)
            EnsureLocalFolder(ARun, i, 0);
        RemoveVanishedFolders(ARun);
        // A walk that skipped the test, or got only part of the list from it, asks for a further
        // state here so that later runs can use the cheap test.
        if (!HasSyncMarker(FindLocalFolderByKind(ARun.AccountId(), Domain::mfkInbox).SyncToken, HierarchyReadyMarker))
            SynchronizeHierarchyChanges(ARun);
        ARun.HierarchyReady = true;
    }
    // The content rotation of custom folders follows the walk when the run asks for more
    // than the hierarchy.
    if (!AHierarchyOnly && ARun.HierarchyReady && !IsCancellationRequested())
        RotateFolderContent(ARun);
}

// Saves one hierarchy entry as a custom folder, its parent first by recursion, whatever order the
// server listed them in. Standard folders and mailbox roots are only marked as visited.
void TExchangePimSynchronizer::EnsureLocalFolder(TExchangeSyncRun& ARun, size_t APosition, size_t ADepth)
{
    if (APosition >= ARun.Hierarchy.size() || ARun.Visited[APosition])
        return;
    // Visited is set at the end, so a cycle shows up as growing depth. With two entries that are
    // each other's parent, the calls reach depth 3, more than the 2 entries, and throw; a chain
    // without a cycle of n folders stays at n - 1 or less.
    if (ADepth > ARun.Hierarchy.size())
        throw Core::EInvalidOperation("Exchange lieferte eine zyklische Ordnerhierarchie.");
    const TEwsFolderSummary& entry = ARun.Hierarchy[APosition];
    if (IndexOfStandardFolder(ARun, entry.ServerId) < 0 && !IsMailboxRootName(entry.DisplayName)) {
        Domain::TMailFolder folder;
        folder.Id = LocalFolderIdFor(ARun, entry);
        folder.AccountId = ARun.AccountId();
        int parentStandard = IndexOfStandardFolder(ARun, entry.ParentServerId);
        // A standard parent is linked through its local folder kind, any other through its
        // hierarchy entry. If neither is found, ParentId stays empty.
        if (parentStandard >= 0) {
            folder.ParentId = FindLocalFolderByKind(ARun.AccountId(), ExchangeStandardFolders[static_cast<size_t>(parentStandard)].Kind).Id;
        } else {
            for (size_t i = 0; i < ARun.Hierarchy.size(); ++i)
                if (ARun.Hierarchy[i].ServerId == entry.ParentServerId) {
                    EnsureLocalFolder(ARun, i, ADepth + 1);
                    folder.ParentId = LocalFolderIdFor(ARun, ARun.Hierarchy[i]);
                    break;
                }
        }
        std::string name = Core::TrimCopy(entry.DisplayName);
        folder.DisplayName = name.empty() ? "Exchange-Ordner" : name;
        folder.Kind = Domain::mfkCustom;
        folder.ServerId = entry.ServerId;
        // Keeps the server's order in steps of ten: position 0 gives 200, position 3 gives 230.
        folder.SortOrder = 200 + 10 * static_cast<int32_t>(APosition);
        folder.UnreadCount = entry.UnreadCount;
        folder.SyncToken = EwsFolderMarker;
        // Saving with the bare marker would discard the folder's content stamp and delta state on
        // every walk, so a token that already carries the marker is kept.
        for (const Domain::TMailFolder& known : ARun.FolderSnapshot)
            if (known.Id == folder.Id && HasSyncMarker(known.SyncToken, EwsFolderMarker))
                folder.SyncToken = known.SyncToken;
        FMails->SaveFolder(folder);
    }
    ARun.Visited[APosition] = true;
}

void TExchangePimSynchronizer::RemoveVanishedFolders(TExchangeSyncRun& ARun)
{
    // An empty hierarchy is not taken as proof of deletion; going on would make every candidate
    // below count as vanished.
    if (ARun.Hierarchy.empty())
        return;
    std::vector<std::string> serverIds;
    for (const TEwsFolderSummary& entry : ARun.Hierarchy)
        if (!Core::Trim(entry.ServerId).empty())
            serverIds.push_back(entry.ServerId);
    std::vector<std::string> candidates;
    // Only folders that carry the primary mailbox's marker may be removed. Hidden containers and
    // shared-mailbox folders are left out, as their absence from this hierarchy does not show that
    // they were deleted.
    for (const Domain::TMailFolder& folder : ARun.FolderSnapshot)
        if (folder.Kind == Domain::mfkCustom && HasSyncMarker(folder.SyncToken, EwsFolderMarker) && !HasSyncMarker(folder.SyncToken, HiddenMarker)
            && !Core::Trim(folder.ServerId).empty() && !IsSharedServerId(folder.ServerId))
            candidates.push_back(folder.ServerId);
    for (const std::string& vanished : Core::SubtractStringLists(candidates, serverIds, {}))
        for (const Domain::TMailFolder& folder : ARun.FolderSnapshot)
            if (folder.ServerId == vanished && folder.Kind == Domain::mfkCustom && HasSyncMarker(folder.SyncToken, EwsFolderMarker)) {
                FMails->DeleteCachedFolder(folder.Id);
                break;
            }
}

// Hides cached container folders instead of deleting them. The message root, recognised by server
// id or by name, and the mailbox root known by its id first release their children to the top
// level; a root recognised by name alone is hidden with its children left in place.
void TExchangePimSynchronizer::HideCachedOutlookSystemContainers(
    TExchangeSyncRun& ARun, const std::string& ARootServerId, const std::string& AMessageRootServerId)
{
    auto hide = [&](Domain::TMailFolder AFolder, bool AMoveChildren) {
        // Runs even when the container is already hidden, so children attached to it since then
        // are released too.
        if (AMoveChildren)
            for (Domain::TMailFolder child : FMails->GetFolders(ARun.AccountId()))
                if (child.ParentId == AFolder.Id) {
                    child.ParentId.clear();
                    FMails->SaveFolder(child);
                }
        if (!HasSyncMarker(AFolder.SyncToken, HiddenMarker)) {
            AFolder.SyncToken = WithSyncMarker(AFolder.SyncToken, HiddenMarker);
            FMails->SaveFolder(AFolder);
        }
    };
    bool messageRootKnown = !Core::Trim(AMessageRootServerId).empty();
    for (const Domain::TMailFolder& folder : FMails->GetFolders(ARun.AccountId()))
        if (folder.Kind == Domain::mfkCustom
            && ((messageRootKnown && folder.ServerId == AMessageRootServerId)
                || Core::AsciiEqualsIgnoreCase(Core::Trim(folder.DisplayName), "IPM_SUBTREE")))
            hide(folder, true);
    bool rootKnown = !Core::Trim(ARootServerId).empty();
    // Read again because the first loop may have changed parents and tokens; saving copies from
    // the earlier list would write the old values back.
    for (const Domain::TMailFolder& folder : FMails->GetFolders(ARun.AccountId())) {
        if (folder.Kind != Domain::mfkCustom)
            continue;
        if (rootKnown && folder.ServerId == ARootServerId)
            hide(folder, true);
        else if (IsMailboxRootName(folder.DisplayName))
            hide(folder, false);
    }
}

// Translates a local folder into the id used in EWS requests: the distinguished id for a standard
// kind, else the stored server id, else for an archive the id of a custom folder with the same
// name. An empty result means there is nothing to address, and CheckSelectedFolder then skips the
// folder.
std::string TExchangePimSynchronizer::EwsFolderIdForLocalFolder(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId)
{
    std::vector<Domain::TMailFolder> folders = FMails->GetFolders(ARun.AccountId());
    const Domain::TMailFolder* found = nullptr;
    for (const Domain::TMailFolder& folder : folders)
        if (folder.Id == AFolderId) {
            found = &folder;
            break;
        }
    if (!found || !Core::IsEntityId(found->Id))
        return {};
    for (const TExchangeStandardFolder& standard : ExchangeStandardFolders)
        if (found->Kind == standard.Kind)
            return standard.DistinguishedId;
    if (!Core::Trim(found->ServerId).empty())
        return found->ServerId;
    if (found->Kind != Domain::mfkArchive)
        return {};
    // An archive folder without server id: the custom folder of the same name, a top-level
    // one first.
    std::string first;
    for (const Domain::TMailFolder& folder : folders) {
        if (folder.Kind != Domain::mfkCustom || Core::Trim(folder.ServerId).empty() || IsSharedServerId(folder.ServerId)
            || !Core::AsciiEqualsIgnoreCase(folder.DisplayName, found->DisplayName))
            continue;
        if (!Core::IsEntityId(folder.ParentId))
            return folder.ServerId;
        // A nested match is only remembered, since a top-level folder of that name may still
        // follow in the list and takes precedence.
        if (first.empty())
            first = folder.ServerId;
    }
    return first;
}

}
