// Shared mailboxes of an Exchange account: another user's mailbox that the account may
// open, mirrored as a folder tree of its own below a root named after the owner: the
// five standard folders, the owner's custom mail folders and, in a PIM run, the owner's
// contacts, tasks and notes. Every request names the mailbox by its SMTP address.
//
// Server ids and markers: the root "ews-shared-mailbox:" + address with the token
// "ews-shared-mailbox:2"; a standard folder the shared form "ews-shared:" + address + "|" +
// distinguished id with "ews-shared-folder:2"; a custom folder its own server id with
// "ews-shared-folder:3", and after a content pass in a full run
// "ews-shared-folder:3|ews-content:" + Unix seconds.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Domain/DisplayNames.h"
#include "Infrastructure/Ews/EwsClient.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

#include <array>

namespace Velmora::Infrastructure {

using namespace Velmora::Domain;

namespace {

// Stands alone in the token of a custom folder whose content has not been stamped yet.
// RemoveVanishedSharedFolders uses it to recognise the folders it may delete, so a changed text
// would leave folders stored under the old one out of that cleanup until an import writes them
// again.
constexpr const char* SharedCustomMarker = "ews-shared-folder:3";

}

// The state of one SynchronizeSharedMailbox call.
struct TExchangeSharedMailboxState {
    // The SMTP address in lower case, and trimmed too.
    std::string Address;
    // Used for requests, for the root's server id and for custom folder ids, whereas the root's
    // and the standard folders' local ids are built from Address. The two forms must not be
    // swapped, because a different key text yields a different local id.
    std::string TrimmedAddress;
    std::string OwnerName;
    Core::TEntityId RootId;
    // Per standard folder: its local record and the server id of its summary, when the
    // summary was read in this call.
    std::array<TMailFolder, 5> Folders;
    std::array<std::string, 5> ServerIds;
    // Read[i] tells whether Folders[i] and ServerIds[i] hold anything; while it is false, only
    // OtherServerIds[i] may be consulted.
    std::array<bool, 5> Read {};
    // The server ids of standard folders whose summary this call did not need; known only
    // so that their hierarchy entries are not taken for custom folders.
    std::array<std::string, 5> OtherServerIds;
    // Positions in this list identify folders throughout the call: Done runs parallel to it, and
    // sort orders are derived from it.
    std::vector<TEwsFolderSummary> Hierarchy;
    // The account's stored folders as of the last GetFolders call, not a live view: folders saved
    // afterwards are missing until it is loaded again.
    std::vector<TMailFolder> Snapshot;
    // Serves two steps in turn: first "imported into the store", then, after a reset, "content
    // handled".
    std::vector<bool> Done;

    // The pointer leads into Snapshot and is valid only until that vector is reassigned.
    const TMailFolder* SnapshotFolder(const Core::TEntityId& AId) const
    {
        for (const TMailFolder& folder : Snapshot)
            if (folder.Id == AId)
                return &folder;
        return nullptr;
    }
    // The standard folder with exactly this (non-blank) server id; -1 for none.
    int StandardIndex(const std::string& AServerId) const
    {
        // Slots that were never filled hold empty strings, so a blank id would otherwise match the
        // first of them and pass for a standard folder.
        if (Core::Trim(AServerId).empty())
            return -1;
        for (size_t i = 0; i < Folders.size(); ++i)
            if ((Read[i] && ServerIds[i] == AServerId) || (!Read[i] && OtherServerIds[i] == AServerId))
                return static_cast<int>(i);
        return -1;
    }
    // The suffix brings its own separator, either "/" before a folder name or " – " before a step,
    // as in "Freigabe " + owner + " – Aufgaben".
    std::string Stage(std::string_view ASuffix) const { return "Freigabe " + OwnerName + std::string(ASuffix); }
};

namespace {

std::string NowStamp()
{
    // Whole seconds, the fraction cut off: 1700000000123 ms becomes "1700000000".
    return std::to_string(Core::TDateTime::Now().UnixMilliseconds() / 1000);
}

// Computes the id instead of looking it up, so a standard folder stored by an earlier run can be
// found even when this call did not read it. The inbox, index 0, has a key scheme of its own
// without the distinguished id; both schemes must stay as they are for stored folders to be found
// again.
Core::TEntityId StandardFolderLocalId(const TExchangeSyncRun& ARun, const TExchangeSharedMailboxState& AState, size_t AIndex)
{
    if (AIndex == 0)
        return Core::StableEntityId("exchange-shared-inbox:" + ARun.AccountId(), AState.Address);
    return Core::StableEntityId("exchange-shared-folder:" + ARun.AccountId(), AState.Address + "|" + ExchangeStandardFolders[AIndex].DistinguishedId);
}

bool IsFullRotationPhase(const TExchangeSyncRun& ARun)
{
    // Decides whether custom folders take turns at being read. The same test guards the entry to
    // the content step and the rotation inside it, so the two cannot disagree.
    return ARun.FullMailSync && (ARun.Phase == Core::vmspNormal || ARun.Phase == Core::vmspBackground);
}

}

// Also used for the shared calendars, so a mailbox's mail folders and calendars carry the same
// owner name.
std::string TExchangePimSynchronizer::SharedMailboxOwnerName(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox)
{
    const std::string address = Core::TrimCopy(AMailbox.SmtpAddress);
    std::string owner = PreferSpecificName(AMailbox.DisplayName, address);
    // A mailbox known only by its address (or by a folder name such as "Posteingang")
    // gets the name the directory has for it.
    std::string directoryName;
    // The directory is asked only when the name is still the bare address, which saves a request
    // for mailboxes that already have a proper name. If the lookup fails, the address remains the
    // name.
    if (Core::AsciiEqualsIgnoreCase(owner, address) && ARun.Client->TryResolveMailboxDisplayName(ARun.EwsUrl, address, directoryName))
        owner = PreferSpecificName(directoryName, address);
    return owner;
}

// The account and the mailbox are part of the key, so the same server id reached through another
// account or mailbox gets a separate local folder. Saving, parent links, the preferred-folder test
// and the content pass all derive the id here and therefore agree.
Core::TEntityId TExchangePimSynchronizer::SharedFolderLocalId(
    const TExchangeSyncRun& ARun, const TExchangeSharedMailboxState& AState, const std::string& AServerId) const
{
    return Core::StableEntityId("exchange-shared-folder:" + ARun.AccountId() + ":" + AState.TrimmedAddress, AServerId);
}

// The steps build on each other: the root must exist before its children, the standard folders
// must be known before the hierarchy can be sorted into standard and custom, and custom folders
// must be stored before their messages are read. Cancellation is checked between steps and leaves
// what has been saved so far.
void TExchangePimSynchronizer::SynchronizeSharedMailbox(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox)
{
    if (IsCancellationRequested())
        return;
    TExchangeSharedMailboxState state;
    state.Address = Core::AsciiLowerCase(AMailbox.SmtpAddress);
    state.TrimmedAddress = Core::AsciiLowerCase(Core::Trim(AMailbox.SmtpAddress));
    state.OwnerName = SharedMailboxOwnerName(ARun, AMailbox);
    const std::string& mailbox = state.TrimmedAddress;

    TMailFolder root;
    root.Id = state.RootId = Core::StableEntityId("exchange-shared-mailbox:" + ARun.AccountId(), state.Address);
    root.AccountId = ARun.AccountId();
    root.DisplayName = state.OwnerName;
    root.Kind = mfkCustom;
    root.ServerId = "ews-shared-mailbox:" + state.TrimmedAddress;
    root.SyncToken = "ews-shared-mailbox:2";
    // With 12 folders stored for the account the root gets 812. The count includes shared folders
    // saved by earlier runs, so the value can change from run to run.
    root.SortOrder = 800 + static_cast<int32_t>(FMails->GetFolders(ARun.AccountId()).size());
    FMails->SaveFolder(root);

    for (size_t i = 0; i < ExchangeStandardFolders.size(); ++i) {
        if (IsCancellationRequested())
            return;
        const TExchangeStandardFolder& standard = ExchangeStandardFolders[i];
        RunGuarded(state.Stage(std::string("/") + standard.SharedMailboxName), [&] {
            const Core::TEntityId id = StandardFolderLocalId(ARun, state, i);
            TEwsFolderSummary summary;
            // A negative pass means the folder is not due in this run; testing it first saves the
            // request. In both cases Read[i] stays false, the stored folder is left untouched, and
            // the message passes below skip it.
            if (Core::SharedMailboxFolderSyncPass(ARun.FullMailSync, i == 0, id == ARun.PreferredFolderId, ARun.Phase) < 0
                || !ARun.Client->TryGetFolderSummary(ARun.EwsUrl, standard.DistinguishedId, mailbox, summary))
                return;
            TMailFolder folder;
            folder.Id = id;
            folder.AccountId = ARun.AccountId();
            folder.ParentId = state.RootId;
            folder.DisplayName = standard.SharedMailboxName;
            folder.Kind = mfkCustom;
            // The specifier is what later message requests use. The real server id from the
            // summary goes into state.ServerIds instead, since the hierarchy lists folders by that
            // one.
            folder.ServerId = SharedFolderSpecifier(state.Address, standard.DistinguishedId);
            folder.SyncToken = "ews-shared-folder:2";
            // Gives 10 to 50 for the five folders, below the 200 at which custom folders start.
            folder.SortOrder = static_cast<int32_t>(i) * 10 + 10;
            folder.UnreadCount = summary.UnreadCount;
            FMails->SaveFolder(folder);
            // Set only after SaveFolder has succeeded, so no later step works with a folder that
            // was not stored.
            state.Read[i] = true;
            state.Folders[i] = folder;
            state.ServerIds[i] = summary.ServerId;
        });
    }

    if (IsCancellationRequested())
        return;
    RunGuarded(state.Stage(" – Ordnerhierarchie"), [&] {
        state.Hierarchy = ARun.Client->GetMailFolderHierarchy(ARun.EwsUrl, mailbox);
        // The standard folders are part of the hierarchy; those this call did not read
        // are identified all the same, or they would come back as custom copies.
        if (!state.Hierarchy.empty())
            for (size_t i = 0; i < ExchangeStandardFolders.size(); ++i) {
                TEwsFolderSummary summary;
                if (!state.Read[i] && ARun.Client->TryGetFolderSummary(ARun.EwsUrl, ExchangeStandardFolders[i].DistinguishedId, mailbox, summary))
                    state.OtherServerIds[i] = summary.ServerId;
            }
        // Taken after the standard folders were saved, so they can be found as parents, and before
        // the custom ones are written, so it still holds the sync tokens and parents of the
        // earlier run.
        state.Snapshot = FMails->GetFolders(ARun.AccountId());
        state.Done.assign(state.Hierarchy.size(), false);
        // The list may name a child before its parent; EnsureSharedLocalFolder then imports the
        // parent first, and this loop later finds it done.
        for (size_t p = 0; p < state.Hierarchy.size(); ++p)
            EnsureSharedLocalFolder(ARun, state, p, 0);
        RemoveVanishedSharedFolders(ARun, state);
    });

    // SharedMailboxFolderSyncPass gives each folder one number, and lower numbers are read first.
    // A folder whose number differs from the current pass returns at once and waits for its own.
    for (int pass = 0; pass <= 2; ++pass)
        for (size_t i = 0; i < ExchangeStandardFolders.size(); ++i) {
            if (IsCancellationRequested())
                return;
            if (!state.Read[i])
                continue;
            const TMailFolder& folder = state.Folders[i];
            RunGuarded(state.Stage(std::string("/") + ExchangeStandardFolders[i].SharedMailboxName), [&] {
                const bool preferred = folder.Id == ARun.PreferredFolderId;
                if (Core::SharedMailboxFolderSyncPass(ARun.FullMailSync, i == 0, preferred, ARun.Phase) != pass)
                    return;
                TEwsMessageWindow window;
                SynchronizeMessagePages(ARun, folder.Id, folder.ServerId, Core::ClampSyncPageSize(ARun.Settings.SyncLimit, preferred),
                    ARun.MailWindowStart, false, window, false);
                // A cancelled read may leave the window incomplete, and pruning against it could
                // delete messages that still exist on the server.
                if (IsCancellationRequested())
                    return;
                PruneVanishedMessages(ARun, folder.Id, folder.ServerId, window, ARun.MailWindowStart);
            });
        }

    // Entered either because a preferred custom folder may be read in this phase, or because the
    // rotation is due. Which folder is preferred is found out only inside.
    if (!state.Hierarchy.empty() && !IsCancellationRequested()
        && (Core::FolderSyncPass(ARun.FullMailSync, false, true, ARun.Phase) >= 0 || IsFullRotationPhase(ARun)))
        RunGuarded(state.Stage(" – Ordnerinhalte"), [&] {
            // Folders imported for the first time above are not in the earlier snapshot, and
            // without a snapshot record a folder is no candidate for the rotation and receives no
            // content stamp.
            state.Snapshot = FMails->GetFolders(ARun.AccountId());
            SynchronizeSharedFolderContents(ARun, state);
        });

    if (IsCancellationRequested() || !ARun.IncludePim)
        return;
    const std::pair<TOutlookResourceKind, const char*> pimFolders[] = {
        {orkSharedContacts, "contacts"}, {orkSharedTasks, "tasks"}, {orkSharedNotes, "notes"}};
    for (const auto& pimFolder : pimFolders) {
        const TOutlookResourceKind kind = pimFolder.first;
        const char* distinguished = pimFolder.second;
        const char* stage = kind == orkSharedContacts ? " – Kontakte" : kind == orkSharedTasks ? " – Aufgaben" : " – Notizen";
        RunGuarded(state.Stage(stage), [&] {
            TEwsFolderSummary summary;
            // Without a summary nothing is fetched, and the reconcile inside StoreSharedPimFolder
            // does not run either, so items stored earlier stay.
            if (ARun.Client->TryGetFolderSummary(ARun.EwsUrl, distinguished, mailbox, summary))
                StoreSharedPimFolder(ARun, kind, mailbox, state.OwnerName, "", !CanWriteFolder(summary));
        });
    }
}

// Imports one hierarchy entry, after its parent. If entry 0 is a child of entry 1, the call for 0
// recurses into 1, saves that folder and then saves 0 below it; the later call for 1 returns
// immediately.
void TExchangePimSynchronizer::EnsureSharedLocalFolder(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState, size_t APosition, size_t ADepth)
{
    if (APosition >= AState.Hierarchy.size() || AState.Done[APosition])
        return;
    // Done is set only at the end, so it does not stop a loop of parents; the depth does. Three
    // entries without a loop reach depth 2 at most, so going beyond 3 proves that one was visited
    // twice. The exception leaves the whole hierarchy step, so no folders are removed on the basis
    // of such a list.
    if (ADepth > AState.Hierarchy.size())
        throw Core::EInvalidOperation("Exchange lieferte eine zyklische freigegebene Ordnerhierarchie.");
    const TEwsFolderSummary& entry = AState.Hierarchy[APosition];
    if (AState.StandardIndex(entry.ServerId) < 0) {
        TMailFolder folder;
        folder.Id = SharedFolderLocalId(ARun, AState, entry.ServerId);
        folder.AccountId = ARun.AccountId();
        // The root remains the parent when the server's parent id matches neither a standard
        // folder nor a hierarchy entry.
        folder.ParentId = AState.RootId;
        // Below a standard folder of the mailbox when that folder is in the store.
        auto standardParent = [&](int AIndex) {
            const size_t index = static_cast<size_t>(AIndex);
            const Core::TEntityId id = AState.Read[index] ? AState.Folders[index].Id : StandardFolderLocalId(ARun, AState, index);
            // A standard folder that was not read now still serves as parent if an earlier run
            // stored it. Otherwise the child would point to a folder that does not exist, so it
            // goes below the root.
            if (AState.Read[index] || AState.SnapshotFolder(id))
                folder.ParentId = id;
        };
        if (int parent = AState.StandardIndex(entry.ParentServerId); parent >= 0) {
            standardParent(parent);
        } else {
            for (size_t q = 0; q < AState.Hierarchy.size(); ++q)
                if (AState.Hierarchy[q].ServerId == entry.ParentServerId) {
                    EnsureSharedLocalFolder(ARun, AState, q, ADepth + 1);
                    if (AState.StandardIndex(AState.Hierarchy[q].ServerId) < 0)
                        folder.ParentId = SharedFolderLocalId(ARun, AState, AState.Hierarchy[q].ServerId);
                    break;
                }
        }
        const std::string name = Core::TrimCopy(entry.DisplayName);
        folder.DisplayName = name.empty() ? "Exchange-Ordner" : name;
        folder.Kind = mfkCustom;
        folder.ServerId = entry.ServerId;
        // Follows the server's order: position 3 gives 230.
        folder.SortOrder = static_cast<int32_t>(APosition) * 10 + 200;
        folder.UnreadCount = entry.UnreadCount;
        const TMailFolder* known = AState.SnapshotFolder(folder.Id);
        // A token with a content stamp is carried over whole. Resetting it here would make the
        // folder look as if it had never been read, and the rotation would lose its order.
        folder.SyncToken = known && HasSyncMarker(known->SyncToken, "ews-content:") ? known->SyncToken : SharedCustomMarker;
        FMails->SaveFolder(folder);
        WorkerYieldPoint();
    }
    AState.Done[APosition] = true;
}

void TExchangePimSynchronizer::RemoveVanishedSharedFolders(TExchangeSyncRun&, TExchangeSharedMailboxState& AState)
{
    // An empty hierarchy is taken as no answer, not as a mailbox without folders; otherwise one
    // empty reply would delete all custom folders.
    if (AState.Hierarchy.empty())
        return;
    std::vector<std::string> serverIds;
    for (const TEwsFolderSummary& entry : AState.Hierarchy)
        if (!Core::Trim(entry.ServerId).empty())
            serverIds.push_back(entry.ServerId);
    // Follows the parents up to the mailbox's root; a loop or a missing parent is no way there.
    auto belowRoot = [&](const TMailFolder& AFolder) {
        Core::TEntityId id = AFolder.ParentId;
        // A chain without a loop cannot be longer than the snapshot, so this bound ends the walk
        // when parents form a circle.
        for (size_t step = 0; step <= AState.Snapshot.size(); ++step) {
            if (id == AState.RootId)
                return true;
            const TMailFolder* parent = Core::IsEntityId(id) ? AState.SnapshotFolder(id) : nullptr;
            if (!parent)
                return false;
            id = parent->ParentId;
        }
        return false;
    };
    // Picks the custom folders of this mailbox alone. The marker keeps out standard folders, whose
    // stored specifier is not the id the hierarchy lists and which would look vanished; the walk
    // to the root keeps out other mailboxes and the account's own folders.
    auto cachedCustom = [&](const TMailFolder& AFolder) {
        return AFolder.Kind == mfkCustom && HasSyncMarker(AFolder.SyncToken, SharedCustomMarker) && !Core::Trim(AFolder.ServerId).empty()
            && belowRoot(AFolder);
    };
    std::vector<std::string> localIds;
    for (const TMailFolder& folder : AState.Snapshot)
        if (cachedCustom(folder))
            localIds.push_back(folder.ServerId);
    // Stored ids A, B, C against A, C from the server leave B to delete.
    for (const std::string& vanished : Core::SubtractStringLists(localIds, serverIds, {}))
        for (const TMailFolder& folder : AState.Snapshot)
            if (folder.ServerId == vanished && cachedCustom(folder)) {
                FMails->DeleteCachedFolder(folder.Id);
                break;
            }
}

// Reads the preferred folder first, in any phase that permits it, and then, in a full run, those
// never read and a few of the others. Done keeps a folder from being read twice in one call.
void TExchangePimSynchronizer::SynchronizeSharedFolderContents(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState)
{
    // The import marked every entry; the content passes keep their own account.
    AState.Done.assign(AState.Hierarchy.size(), false);
    for (size_t p = 0; p < AState.Hierarchy.size(); ++p)
        if (SharedFolderLocalId(ARun, AState, AState.Hierarchy[p].ServerId) == ARun.PreferredFolderId) {
            // Marked before the phase is tested, so the rotation below leaves the preferred folder
            // alone in either case.
            AState.Done[p] = true;
            if (Core::FolderSyncPass(ARun.FullMailSync, false, true, ARun.Phase) >= 0)
                SynchronizeSharedFolderContent(ARun, AState, p);
            break;
        }
    if (!IsFullRotationPhase(ARun))
        return;
    auto candidate = [&](size_t APosition) -> const TMailFolder* {
        const TEwsFolderSummary& entry = AState.Hierarchy[APosition];
        // Standard folders had their turn in the passes above, and a folder without messages on
        // the server would only use up one of the four picks.
        if (AState.Done[APosition] || AState.StandardIndex(entry.ServerId) >= 0 || entry.TotalCount <= 0)
            return nullptr;
        return AState.SnapshotFolder(SharedFolderLocalId(ARun, AState, entry.ServerId));
    };
    // Folders never read first, then the four read longest ago.
    for (size_t p = 0; p < AState.Hierarchy.size(); ++p)
        if (const TMailFolder* local = candidate(p); local && Core::SharedFolderContentPending(AState.Hierarchy[p].TotalCount, local->SyncToken)) {
            AState.Done[p] = true;
            SynchronizeSharedFolderContent(ARun, AState, p);
        }
    // With ten folders already read, one run takes the four oldest, the next another four, and the
    // third the last two plus the two now oldest.
    for (int pick = 0; pick < 4; ++pick) {
        size_t best = AState.Hierarchy.size();
        int64_t bestStamp = 0;
        for (size_t p = 0; p < AState.Hierarchy.size(); ++p)
            if (const TMailFolder* local = candidate(p)) {
                const int64_t stamp = ContentStamp(local->SyncToken);
                // The list size stands for "none found yet", so the first candidate is taken
                // whatever its stamp. On equal stamps the earlier position wins.
                if (best == AState.Hierarchy.size() || stamp < bestStamp) {
                    best = p;
                    bestStamp = stamp;
                }
            }
        if (best == AState.Hierarchy.size())
            return;
        // Set before reading, so a folder that fails is not picked again in this call and the
        // remaining picks go to others.
        AState.Done[best] = true;
        SynchronizeSharedFolderContent(ARun, AState, best);
    }
}

// Reads one custom folder's messages, prunes those that vanished and, in a full run, stamps the
// folder. An error on the way skips the stamp, so the folder keeps its place as one of those due
// next.
void TExchangePimSynchronizer::SynchronizeSharedFolderContent(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState, size_t APosition)
{
    if (APosition >= AState.Hierarchy.size() || IsCancellationRequested() || AState.StandardIndex(AState.Hierarchy[APosition].ServerId) >= 0)
        return;
    const TEwsFolderSummary entry = AState.Hierarchy[APosition];
    ReportProgress(AState.Stage("/" + entry.DisplayName + " wird synchronisiert ..."), static_cast<int32_t>(APosition + 1),
        static_cast<int32_t>(AState.Hierarchy.size()));
    RunGuarded(AState.Stage("/" + entry.DisplayName), [&] {
        const Core::TEntityId localId = SharedFolderLocalId(ARun, AState, entry.ServerId);
        TEwsMessageWindow window;
        SynchronizeMessagePages(ARun, localId, entry.ServerId, Core::ClampSyncPageSize(ARun.Settings.SyncLimit, localId == ARun.PreferredFolderId),
            ARun.MailWindowStart, false, window, false);
        if (IsCancellationRequested())
            return;
        PruneVanishedMessages(ARun, localId, entry.ServerId, window, ARun.MailWindowStart);
        // Only full runs stamp; reading the preferred folder in another run does not move it back
        // in the rotation.
        if (!ARun.FullMailSync)
            return;
        for (TMailFolder& folder : AState.Snapshot)
            if (folder.Id == localId) {
                // The result looks like "ews-shared-folder:3|ews-content:1700000000". It is
                // written to the snapshot record as well as the store, so both carry the same
                // token for the rest of the call.
                folder.SyncToken = std::string(SharedCustomMarker) + "|ews-content:" + NowStamp();
                FMails->SaveFolder(folder);
                break;
            }
    });
    RunBackgroundInboxPass(ARun);
}

}
