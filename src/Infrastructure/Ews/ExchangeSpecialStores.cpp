// Two steps of the Exchange account run: the special stores of the account (online
// archive, public folders, recoverable items) as local folder trees, and the roaming
// search folders carried to the server.

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Application/OutlookContracts.h"
#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsReaders.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"

namespace Velmora::Infrastructure {

using Domain::TMailFolder;
using Domain::TOutlookResource;
using Domain::TOutlookSearchFolder;

namespace {

// Both markers are entries in a folder's sync token. This one tags the folders of a special store,
// and the walk below looks for it before it takes over a stored token.
constexpr std::string_view StoreMarker = "ews-special-store:1";
constexpr std::string_view HiddenMarker = "navigation-hidden:1";

// The folders of one special store in one run.
struct TSpecialStorePass {
    std::string AccountId;
    std::string ResourceId;
    TMailFolder Root;
    std::vector<TEwsFolderSummary> Hierarchy;
    std::vector<TMailFolder> Snapshot;
    // Runs parallel to Hierarchy and is sized before the walk starts. An entry turns true once its
    // folder is saved.
    std::vector<bool> Done;

    // Account and resource are part of the id's scope, so the same server id under two resources
    // gives two separate local folders.
    Core::TEntityId LocalId(const std::string& AServerId) const
    {
        return Core::StableEntityId("exchange-special-folder:" + AccountId + ":" + ResourceId, AServerId);
    }
};

// Saves the folder at one position, its ancestors first, so a parent is stored before its child
// whatever order the server lists them in. With B (child of A) at position 0 and A at position 1,
// the call for 0 saves A, then B, and the later call for 1 returns at once.
void EnsureSpecialStoreFolder(Application::IMailRepository& AMails, TSpecialStorePass& APass, size_t APosition, size_t ADepth)
{
    if (APosition >= APass.Hierarchy.size() || APass.Done[APosition])
        return;
    // Done is set only after saving, so it cannot stop a cycle; the depth does. Without a repeat,
    // n entries reach depth n - 1 at most. Two folders that name each other as parent get to depth
    // 3, which exceeds 2, and the exception ends the pass over this store.
    if (ADepth > APass.Hierarchy.size())
        throw Core::EInvalidOperation("Exchange returned a cyclic special-store hierarchy.");
    const TEwsFolderSummary& entry = APass.Hierarchy[APosition];
    TMailFolder folder;
    folder.Id = APass.LocalId(entry.ServerId);
    folder.AccountId = APass.AccountId;
    // Stays in force when the parent is not in the hierarchy, so such a folder hangs directly
    // below the store's root.
    folder.ParentId = APass.Root.Id;
    for (size_t q = 0; q < APass.Hierarchy.size(); ++q)
        if (APass.Hierarchy[q].ServerId == entry.ParentServerId) {
            EnsureSpecialStoreFolder(AMails, APass, q, ADepth + 1);
            folder.ParentId = APass.LocalId(APass.Hierarchy[q].ServerId);
            break;
        }
    folder.DisplayName = Core::Trim(entry.DisplayName).empty() ? std::string("Exchange folder") : entry.DisplayName;
    folder.Kind = Domain::mfkCustom;
    folder.ServerId = entry.ServerId;
    // Follows the server's list order: position 0 gives 10, position 1 gives 20, even when a
    // parent is saved before an earlier child.
    folder.SortOrder = static_cast<int32_t>(APosition) * 10 + 10;
    folder.UnreadCount = entry.UnreadCount;
    folder.SyncToken = std::string(StoreMarker);
    // A stored token that carries the marker is taken over whole, so that other entries appended
    // to it survive this save. A folder without one starts with the bare marker.
    for (const TMailFolder& known : APass.Snapshot)
        if (known.Id == folder.Id && HasSyncMarker(known.SyncToken, StoreMarker))
            folder.SyncToken = known.SyncToken;
    AMails.SaveFolder(folder);
    APass.Done[APosition] = true;
}

// A search folder's LastError holds either an error text or a state word such as "pending-update";
// this tells them apart, ignoring case and outer blanks.
bool IsState(const std::string& AText, std::string_view AWord) { return Core::AsciiEqualsIgnoreCase(Core::Trim(AText), AWord); }

}

// Works in three steps: the root folder is saved, then the hierarchy below it, then messages are
// read for selected folders. Later steps use the ids and the snapshot that earlier ones set up.
void TExchangePimSynchronizer::SynchronizeSpecialStore(TExchangeSyncRun& ARun, const TOutlookResource& AResource)
{
    if (IsCancellationRequested() || !AResource.IsEnabled || Core::Trim(AResource.ServerId).empty())
        return;
    try {
        TSpecialStorePass pass;
        pass.AccountId = ARun.AccountId();
        pass.ResourceId = AResource.Id;
        TMailFolder& root = pass.Root;
        // Built from the resource's id and not its server id, so the local root stays the same if
        // the server id changes.
        root.Id = Core::StableEntityId("exchange-special-store:" + ARun.AccountId(), AResource.Id);
        root.AccountId = ARun.AccountId();
        root.DisplayName = AResource.DisplayName;
        if (Core::Trim(root.DisplayName).empty())
            root.DisplayName = AResource.Kind == Domain::orkOnlineArchive ? "Online Archive"
                : AResource.Kind == Domain::orkPublicFolders              ? "Public Folders"
                                                                          : "Recoverable Items";
        root.Kind = Domain::mfkCustom;
        root.ServerId = AResource.ServerId;
        // The root's token is built anew in each run. A public folder store hidden after a refusal
        // is therefore shown again here and hidden again only if the server refuses again.
        root.SyncToken = std::string(StoreMarker);
        if (AResource.Kind == Domain::orkRecoverableItems)
            root.SyncToken = WithSyncMarker(root.SyncToken, HiddenMarker);
        root.SortOrder = 10 * static_cast<int32_t>(AResource.Kind) + 900;
        FMails->SaveFolder(root);
        pass.Snapshot = FMails->GetFolders(ARun.AccountId());

        // Recoverable items get no hierarchy: the list stays empty, the folder loop further down
        // does nothing, and their messages are read from the root itself.
        if (AResource.Kind == Domain::orkOnlineArchive || AResource.Kind == Domain::orkPublicFolders) {
            try {
                if (AResource.Kind == Domain::orkPublicFolders)
                    pass.Hierarchy = ARun.Client->GetPublicFolderHierarchy(ARun.EwsUrl, AResource.ServerId);
                else
                    pass.Hierarchy
                        = FilterFolderHierarchy(ARun.Client->GetFolderHierarchy(ARun.EwsUrl, AResource.ServerId, {}), {}, {});
            } catch (const std::exception& e) {
                // A server without public folders refuses the request; the store is hidden.
                if (AResource.Kind != Domain::orkPublicFolders || Core::AsciiLowerCase(e.what()).find("errorinvalidrequest") == std::string::npos)
                    throw;
                // The refusal counts as an answer and not as a failure: the root is saved a second
                // time, now hidden, and no error is recorded. Other exceptions go on to the outer
                // handler.
                root.SyncToken = WithSyncMarker(root.SyncToken, HiddenMarker);
                FMails->SaveFolder(root);
                return;
            }
            pass.Done.assign(pass.Hierarchy.size(), false);
            for (size_t p = 0; p < pass.Hierarchy.size(); ++p)
                EnsureSpecialStoreFolder(*FMails, pass, p, 0);
        }

        const bool background = ARun.FullMailSync && ARun.Phase == Core::vmspBackground;
        // Pages must be read before pruning, because the prune works from the window they fill. If
        // reading throws, the prune is skipped and no stored message is removed on the strength of
        // a partial window.
        auto readMessages = [&](const Core::TEntityId& AFolderId, const std::string& AServerId) {
            TEwsMessageWindow window;
            SynchronizeMessagePages(ARun, AFolderId, AServerId,
                Core::ClampSyncPageSize(ARun.Settings.SyncLimit, AFolderId == ARun.PreferredFolderId), ARun.MailWindowStart, false,
                window, false);
            PruneVanishedMessages(ARun, AFolderId, AServerId, window, ARun.MailWindowStart);
        };
        if (AResource.Kind == Domain::orkRecoverableItems && (root.Id == ARun.PreferredFolderId || background))
            readMessages(root.Id, AResource.ServerId);
        for (size_t p = 0; p < pass.Hierarchy.size() && !IsCancellationRequested(); ++p) {
            const TEwsFolderSummary& entry = pass.Hierarchy[p];
            // Such a container keeps its local folder from the walk above, but its messages are
            // not read.
            if (IsMailboxRootName(entry.DisplayName))
                continue;
            const Core::TEntityId id = pass.LocalId(entry.ServerId);
            // The preferred folder is read at any position, even when the server counts no items
            // in it. Otherwise a background run reads only non-empty folders at positions 0 to 3;
            // a folder skipped there still uses up its position, so fewer than four may be read.
            if (id == ARun.PreferredFolderId || (background && entry.TotalCount > 0 && p < 4))
                readMessages(id, entry.ServerId);
        }
    } catch (const Core::EAbort&) {
        // A cancel has to end the run, so it is passed on and not recorded as a failure of this
        // store.
        throw;
    } catch (const std::exception& e) {
        RecordSyncError("Exchange special store " + AResource.DisplayName, e.what());
    }
}

// Handles each roaming folder on its own: a failure is stored on that folder and recorded, and the
// loop goes on with the next one.
void TExchangePimSynchronizer::SynchronizeSearchFolders(TExchangeSyncRun& ARun, bool AOnlyPending)
{
    if (!FOutlookFeatures)
        return;
    const std::vector<TMailFolder> localFolders = FMails->GetFolders(ARun.AccountId());
    for (TOutlookSearchFolder folder : FOutlookFeatures->GetSearchFolders(ARun.AccountId())) {
        if (!folder.IsRoaming)
            continue;
        const bool pendingUpdate = IsState(folder.LastError, "pending-update");
        // What remains in a pending-only pass is a folder without a server id, a disabled one or
        // one marked for update.
        if (AOnlyPending && !Core::Trim(folder.ServerId).empty() && folder.IsEnabled && !pendingUpdate)
            continue;
        try {
            if (!folder.IsEnabled && IsState(folder.LastError, "pending-delete")) {
                // A folder that never reached the server has no id there, so only its local record
                // is removed.
                if (!Core::Trim(folder.ServerId).empty())
                    ARun.Client->DeleteFolder(ARun.EwsUrl, folder.ServerId, false);
                FOutlookFeatures->DeleteSearchFolder(folder.Id);
                continue;
            }
            // Thrown inside the try block, so the text ends up in this folder's LastError and the
            // other folders are still handled.
            if (folder.Scope == Domain::sfsAllMailboxes)
                throw Core::ENotSupportedException("Exchange-Suchordner können nicht mehrere Postfächer umfassen.");
            // The base for a search over the whole mailbox. It also stays in place when the
            // folder's root is not among the local folders.
            std::string base = "msgfolderroot";
            const bool deep = folder.Scope == Domain::sfsCurrentFolderTree || folder.Scope == Domain::sfsCurrentMailbox;
            if (folder.Scope == Domain::sfsCurrentFolder || folder.Scope == Domain::sfsCurrentFolderTree) {
                for (const TMailFolder& local : localFolders)
                    if (local.Id == folder.RootFolderId) {
                        base = EwsFolderIdForLocalFolder(ARun, local.Id);
                        // Without this stop, a known local folder that has no server id yet would
                        // send an empty base to the server.
                        if (Core::Trim(base).empty())
                            throw Core::EInvalidOperation("Der Basisordner des Exchange-Suchordners ist noch nicht zugeordnet.");
                        break;
                    }
            }
            // Kept apart because folder.ServerId is overwritten by the new id below, while the old
            // id is still needed for the removal.
            const std::string serverId = Core::TrimCopy(folder.ServerId);
            if (serverId.empty()) {
                folder.ServerId = ARun.Client->CreateSearchFolder(ARun.EwsUrl, folder.Name, folder.QueryText, base, deep);
            } else if (pendingUpdate) {
                // A rename alone would leave the server searching with the old query and
                // scope: the folder is created anew and the old one removed for good (a
                // search folder holds no items of its own). The new id is kept even when
                // the removal fails.
                folder.ServerId = ARun.Client->CreateSearchFolder(ARun.EwsUrl, folder.Name, folder.QueryText, base, deep);
                folder.Provider = "exchange-ews";
                FOutlookFeatures->SaveSearchFolder(folder);
                ARun.Client->DeleteFolder(ARun.EwsUrl, serverId, true);
            } else {
                // Carries the name only; a changed query or scope reaches the server through the
                // "pending-update" branch.
                ARun.Client->RenameFolder(ARun.EwsUrl, serverId, folder.Name);
            }
            folder.Provider = "exchange-ews";
            // Clearing the text also ends a "pending-update" state, so the next pending-only pass
            // skips the folder.
            folder.LastError.clear();
            FOutlookFeatures->SaveSearchFolder(folder);
        } catch (const Core::EAbort&) {
            throw;
        } catch (const std::exception& e) {
            // If the creation itself failed, the assignment never happened and the folder is saved
            // with its former server id.
            folder.Provider = "exchange-ews";
            folder.LastError = e.what();
            FOutlookFeatures->SaveSearchFolder(folder);
            RecordSyncError("Exchange-Suchordner " + folder.Name, e.what());
        }
    }
}

}
