// The content passes of an Exchange account run over the primary mailbox's mail: a quick
// inbox pass (the last day, at most twenty messages) that shows new mail early, a pass
// over the folder the user selected, a quick check of the selected folder for new
// messages, and a rotation that brings up to four custom folders up to date per run,
// least recently synchronised first.
//
// Stamps in the folders' tokens: "ews-content:<Unix seconds>" after a content pass,
// "ews-summary:1" on the inbox after a quick pass, "ews-folder:1" on custom folders and
// "ews-missing:1" on a folder the server reported missing (the next full hierarchy walk
// removes it when the server no longer lists it).

#include "Infrastructure/Ews/ExchangeSynchronizer.h"

#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Ews/EwsXml.h"
#include "Infrastructure/Ews/ExchangeSyncRun.h"
#include "Infrastructure/Imap/SyncToken.h"

#include <chrono>

namespace Velmora::Infrastructure {

using Domain::TMailFolder;

namespace {

constexpr const char* DeltaReadyMarker = "ews-delta-ready:1";
constexpr const char* MissingMarker = "ews-missing:1";
constexpr const char* FolderMarker = "ews-folder:1";
constexpr size_t RotationChoices = 4;

// Whole Unix seconds, the unit ContentStamp reads back; the division drops the milliseconds.
std::string NowStamp()
{
    return std::to_string(Core::TDateTime::Now().UnixMilliseconds() / 1000);
}

}

// Reads the time of the last content pass from a folder's token:
// "ews-folder:1|ews-content:1700000000" gives 1700000000. A missing, empty or malformed stamp
// gives 0, which RotateFolderContent treats as the oldest, so such a folder comes first.
int64_t ContentStamp(std::string_view AToken)
{
    constexpr std::string_view key = "ews-content:";
    size_t at = Core::AsciiFindIgnoreCase(AToken, key);
    if (at == std::string_view::npos)
        return 0;
    std::string_view digits = AToken.substr(at + key.size());
    digits = digits.substr(0, digits.find('|'));
    // Eighteen digits stay below the int64_t limit of about 9.2e18, so the multiplication below
    // cannot overflow.
    if (digits.empty() || digits.size() > 18)
        return 0;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Milliseconds for measuring intervals, not a time of day. TickCount replaces the clock when set;
// otherwise the steady clock keeps intervals right when the system time is changed.
int64_t TExchangePimSynchronizer::CurrentTick() const
{
    if (TickCount)
        return TickCount();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Refreshes the inbox's name and unread count, then applies its changes, and reads message pages
// when the changes call for them or no quick pass has finished for this account yet. Exceptions
// inside the try block are recorded instead of thrown, so the caller's run goes on.
void TExchangePimSynchronizer::SynchronizeInboxSummary(TExchangeSyncRun& ARun, bool ACheckpoint)
{
    if (IsCancellationRequested())
        return;
    TMailFolder inbox;
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId()))
        if (folder.Kind == Domain::mfkInbox) {
            inbox = folder;
            break;
        }
    if (!Core::IsEntityId(inbox.Id))
        return;
    const std::string accountKey = Core::AsciiLowerCase(ARun.AccountId());
    // The set belongs to the synchronizer rather than to the run, so the forced first read happens
    // once per account over its lifetime and not once per run.
    const bool firstWindow = !FCompletedInitialInboxWindows.count(accountKey);
    try {
        TEwsFolderSummary summary;
        if (!ARun.Client->TryGetFolderSummary(ARun.EwsUrl, "inbox", "", summary)) {
            RecordSyncError("Exchange-Posteingang", "Der Ordner konnte nicht gelesen werden.");
            return;
        }
        inbox.ServerId = summary.ServerId;
        if (std::string name = Core::TrimCopy(summary.DisplayName); !name.empty())
            inbox.DisplayName = name;
        inbox.UnreadCount = summary.UnreadCount;
        FMails->SaveFolder(inbox);
        ReportProgress(inbox.DisplayName + " wird synchronisiert ...", 0, 1);
        // The changes come first in the condition on purpose: they must run even when firstWindow
        // already demands the pages.
        if (SynchronizeFolderChanges(ARun, inbox, "inbox") || firstWindow) {
            TEwsMessageWindow window;
            SynchronizeMessagePages(ARun, inbox.Id, "inbox", Core::ClampQuickSyncLimit(ARun.Settings.SyncLimit),
                Core::QuickSyncWindowStart(Core::TDateTime::Now()), false, window, ACheckpoint);
        }
        if (IsCancellationRequested())
            return;
        // The pages above looked back a short while only: the changes' marker (PagesDueMarker)
        // stays for the inbox's next pass over the whole window.
        inbox.SyncToken = WithSyncMarker(inbox.SyncToken, "ews-summary:1");
        // The new marker is already in the token on both branches; without the delta-ready marker
        // the folder goes to PrimeFolderDeltaState instead of a plain token update.
        if (HasSyncMarker(inbox.SyncToken, DeltaReadyMarker))
            FMails->UpdateFolderSyncState(inbox);
        else
            PrimeFolderDeltaState(ARun, inbox, "inbox");
        // Reached only without an error or cancellation, so an interrupted first pass reads its
        // pages again next time.
        if (firstWindow)
            FCompletedInitialInboxWindows.insert(accountKey);
        ARun.LastInboxPassTick = CurrentTick();
        if (ACheckpoint && InboxCheckpoint)
            InboxCheckpoint();
    } catch (const std::exception& e) {
        RecordSyncError("Exchange-Posteingang", e.what());
    }
}

void TExchangePimSynchronizer::RunBackgroundInboxPass(TExchangeSyncRun& ARun)
{
    const int64_t now = CurrentTick();
    if (!Core::IsBackgroundPassDue(ARun.Phase, now, ARun.LastInboxPassTick))
        return;
    // Set before the pass because SynchronizeInboxSummary sets it only on success. Otherwise a
    // failing pass would leave the old tick and be tried again at the next call.
    ARun.LastInboxPassTick = now;
    SynchronizeInboxSummary(ARun, true);
}

// Hands out a copy of the selected folder as stored now; AFolder stays untouched when the result
// is false. Changes to the copy reach the store only when the caller saves them.
bool TExchangePimSynchronizer::FindPreferredFolder(TExchangeSyncRun& ARun, TMailFolder& AFolder)
{
    if (!Core::IsEntityId(ARun.PreferredFolderId))
        return false;
    for (const TMailFolder& folder : FMails->GetFolders(ARun.AccountId()))
        if (folder.Id == ARun.PreferredFolderId && Core::IsEntityId(folder.Id)) {
            AFolder = folder;
            return true;
        }
    return false;
}

// Runs the full content pass for a selected custom folder: changes, then if needed the pages of
// the whole mail window and the removal of vanished messages. A missing folder is marked and kept;
// other errors propagate, unlike in CheckSelectedFolder, which records them.
void TExchangePimSynchronizer::SynchronizeSelectedFolder(TExchangeSyncRun& ARun)
{
    // A custom folder of a shared mailbox keeps its plain server id; its marker tells it
    // apart, and the shared-mailbox pass reads it.
    TMailFolder folder;
    if (!FindPreferredFolder(ARun, folder) || folder.Kind != Domain::mfkCustom || Core::Trim(folder.ServerId).empty()
        || IsSharedServerId(folder.ServerId) || IsMailboxRootName(folder.DisplayName) || HasSyncMarker(folder.SyncToken, MissingMarker)
        || HasSyncMarker(folder.SyncToken, "ews-shared-folder:"))
        return;
    const std::string serverId = folder.ServerId;
    ReportProgress(folder.DisplayName + " wird synchronisiert ...", 1, 2);
    try {
        if (SynchronizeFolderChanges(ARun, folder, serverId)) {
            TEwsMessageWindow window;
            SynchronizeMessagePages(ARun, folder.Id, serverId, Core::ClampSyncPageSize(ARun.Settings.SyncLimit, true), ARun.MailWindowStart,
                false, window, false);
            // A cancelled read leaves the window incomplete. Pruning against it could take unread
            // messages for deleted ones, so neither pruning nor the stamp follows.
            if (IsCancellationRequested())
                return;
            PruneVanishedMessages(ARun, folder.Id, serverId, window, ARun.MailWindowStart);
            // Cleared only after the whole window was read and pruned; clearing it earlier would
            // lose the request for pages if either step threw.
            folder.SyncToken = RemoveSyncTokenValue(folder.SyncToken, PagesDueKey);
        }
    } catch (const std::exception& e) {
        if (!Core::IsMissingFolderError(e.what()))
            throw;
        folder.SyncToken = WithSyncMarker(folder.SyncToken, MissingMarker);
        FMails->UpdateFolderSyncState(folder);
        ReportProgress("Der serverseitig entfernte Ordner „" + folder.DisplayName + "“ wird beim nächsten vollständigen Abgleich geprüft.", 2, 2);
        return;
    }
    if (IsCancellationRequested())
        return;
    folder.SyncToken = WithSyncMarker(SetSyncTokenValue(folder.SyncToken, "ews-content", NowStamp()), FolderMarker);
    // The stamp is stored before the delta state is primed, so it survives an error there. That
    // error lies outside the try block and reaches the caller.
    FMails->UpdateFolderSyncState(folder);
    if (!HasSyncMarker(folder.SyncToken, DeltaReadyMarker))
        PrimeFolderDeltaState(ARun, folder, serverId);
}

// A light check for new mail in the selected folder. The inbox goes through its quick pass, other
// supported kinds through their changes and, if needed, pages up to the quick limit. Nothing is
// pruned and PagesDueKey is not removed, since this read does not replace a pass over the whole
// window.
void TExchangePimSynchronizer::CheckSelectedFolder(TExchangeSyncRun& ARun)
{
    TMailFolder folder;
    if (!FindPreferredFolder(ARun, folder))
        return;
    if (folder.Kind == Domain::mfkInbox) {
        SynchronizeInboxSummary(ARun, true);
        return;
    }
    if (IsMailboxRootName(folder.DisplayName) || HasSyncMarker(folder.SyncToken, MissingMarker) || IsSharedServerId(folder.ServerId))
        return;
    std::string ewsFolderId;
    switch (folder.Kind) {
    case Domain::mfkCustom:
    case Domain::mfkDrafts:
    case Domain::mfkSent:
    case Domain::mfkDeleted:
    case Domain::mfkJunk:
    case Domain::mfkArchive:
        ewsFolderId = EwsFolderIdForLocalFolder(ARun, folder.Id);
        break;
    // Other kinds leave the id empty and are skipped below.
    default:
        break;
    }
    if (Core::Trim(ewsFolderId).empty())
        return;
    ReportProgress(folder.DisplayName + " wird auf neue Nachrichten geprüft ...", 0, 1);
    try {
        if (SynchronizeFolderChanges(ARun, folder, ewsFolderId)) {
            TEwsMessageWindow window;
            SynchronizeMessagePages(
                ARun, folder.Id, ewsFolderId, Core::ClampQuickSyncLimit(ARun.Settings.SyncLimit), Core::TDateTime(), false, window, false);
        }
        if (IsCancellationRequested())
            return;
        folder.SyncToken = SetSyncTokenValue(folder.SyncToken, "ews-content", NowStamp());
        if (HasSyncMarker(folder.SyncToken, DeltaReadyMarker))
            FMails->UpdateFolderSyncState(folder);
        else
            PrimeFolderDeltaState(ARun, folder, ewsFolderId);
    } catch (const std::exception& e) {
        if (Core::IsMissingFolderError(e.what())) {
            // A folder already marked is not written again.
            if (!HasSyncMarker(folder.SyncToken, MissingMarker)) {
                folder.SyncToken = WithSyncMarker(folder.SyncToken, MissingMarker);
                FMails->UpdateFolderSyncState(folder);
            }
        } else
            RecordSyncError("Exchange-" + folder.DisplayName, e.what());
    }
}

// Picks up to four folders, each time the one with the smallest content stamp among those not yet
// done. Stamps 500, 0 and 300 are visited in the order 0, 300, 500. Standard folders, folders
// without a local counterpart and folders empty on both sides are passed over.
void TExchangePimSynchronizer::RotateFolderContent(TExchangeSyncRun& ARun)
{
    // Read anew because the hierarchy walk may have saved or deleted folders since the last
    // snapshot.
    ARun.FolderSnapshot = FMails->GetFolders(ARun.AccountId());
    auto snapshotFolder = [&](const Core::TEntityId& AId) -> const TMailFolder* {
        for (const TMailFolder& folder : ARun.FolderSnapshot)
            if (folder.Id == AId)
                return &folder;
        return nullptr;
    };
    std::vector<bool> done(ARun.Hierarchy.size(), false);
    // A folder the server counts empty needs a visit only while the store still holds
    // messages there (another client moved or deleted them): asked once per run.
    std::vector<int> rows(ARun.Hierarchy.size(), -1);
    auto holdsRows = [&](size_t APosition, const Core::TEntityId& ALocalId) {
        if (rows[APosition] < 0)
            rows[APosition] = FMails->GetMessageSyncStates(ALocalId).empty() ? 0 : 1;
        return rows[APosition] == 1;
    };
    // The selected folder is left out so that it does not use up one of the four choices.
    for (size_t i = 0; i < ARun.Hierarchy.size(); ++i)
        if (IndexOfStandardFolder(ARun, ARun.Hierarchy[i].ServerId) < 0 && LocalFolderIdFor(ARun, ARun.Hierarchy[i]) == ARun.PreferredFolderId)
            done[i] = true;
    for (size_t choice = 0; choice < RotationChoices; ++choice) {
        size_t best = ARun.Hierarchy.size();
        int64_t bestStamp = 0;
        for (size_t i = 0; i < ARun.Hierarchy.size(); ++i) {
            const TEwsFolderSummary& entry = ARun.Hierarchy[i];
            if (done[i] || IndexOfStandardFolder(ARun, entry.ServerId) >= 0)
                continue;
            const TMailFolder* local = snapshotFolder(LocalFolderIdFor(ARun, entry));
            if (!local)
                continue;
            if (entry.TotalCount <= 0 && !holdsRows(i, local->Id))
                continue;
            int64_t stamp = ContentStamp(local->SyncToken);
            // The strict comparison keeps the earlier position in the hierarchy when stamps are
            // equal.
            if (best == ARun.Hierarchy.size() || stamp < bestStamp) {
                best = i;
                bestStamp = stamp;
            }
        }
        if (best == ARun.Hierarchy.size())
            return;
        // Marked before the pass, so a folder that fails is not chosen again in this run.
        done[best] = true;
        SynchronizeFolderContent(ARun, best);
    }
}

// Runs the content pass for one hierarchy entry, with the same steps as SynchronizeSelectedFolder,
// but records every standard exception, a missing folder included, so that the rotation can
// continue. An error before the token update leaves the old stamp, and the folder stays among the
// oldest for the next run.
void TExchangePimSynchronizer::SynchronizeFolderContent(TExchangeSyncRun& ARun, size_t APosition)
{
    if (APosition >= ARun.Hierarchy.size() || IsCancellationRequested())
        return;
    const TEwsFolderSummary entry = ARun.Hierarchy[APosition];
    if (IsMailboxRootName(entry.DisplayName) || IndexOfStandardFolder(ARun, entry.ServerId) >= 0)
        return;
    ReportProgress(entry.DisplayName + " wird synchronisiert ...", static_cast<int32_t>(APosition + 1), static_cast<int32_t>(ARun.Hierarchy.size()));
    try {
        const Core::TEntityId localId = LocalFolderIdFor(ARun, entry);
        TMailFolder* snapshot = nullptr;
        for (TMailFolder& folder : ARun.FolderSnapshot)
            if (folder.Id == localId) {
                snapshot = &folder;
                break;
            }
        if (!snapshot)
            return;
        // Work happens on a copy; the snapshot keeps its old token until the pass has succeeded.
        TMailFolder folder = *snapshot;
        if (SynchronizeFolderChanges(ARun, folder, entry.ServerId)) {
            TEwsMessageWindow window;
            SynchronizeMessagePages(ARun, folder.Id, entry.ServerId, Core::ClampSyncPageSize(ARun.Settings.SyncLimit, folder.Id == ARun.PreferredFolderId),
                ARun.MailWindowStart, false, window, false);
            if (IsCancellationRequested())
                return;
            PruneVanishedMessages(ARun, folder.Id, entry.ServerId, window, ARun.MailWindowStart);
            folder.SyncToken = RemoveSyncTokenValue(folder.SyncToken, PagesDueKey);
        }
        folder.SyncToken = WithSyncMarker(SetSyncTokenValue(folder.SyncToken, "ews-content", NowStamp()), FolderMarker);
        FMails->UpdateFolderSyncState(folder);
        if (!HasSyncMarker(folder.SyncToken, DeltaReadyMarker))
            PrimeFolderDeltaState(ARun, folder, entry.ServerId);
        // Carries the new token into the run's snapshot, which would otherwise still show the old
        // stamp and markers to later readers. The entry is looked up by id again rather than
        // through the earlier pointer, so this does not depend on the snapshot staying in place
        // during the calls above.
        for (TMailFolder& known : ARun.FolderSnapshot)
            if (known.Id == folder.Id)
                known.SyncToken = folder.SyncToken;
    } catch (const std::exception& e) {
        RecordSyncError("Exchange-Ordner " + entry.DisplayName, e.what());
    }
}

}
