#pragma once

// TExchangePimSynchronizer: brings one Exchange account into the local store over
// Exchange Web Services. One object per worker context; SynchronizeAccount runs on the
// owning thread, Cancel and RequestCancel may come from any thread. Cancellation is
// final: every later run of the object ends at its first check.
//
// A run keeps its state (account, client, EWS URL, standard-folder summaries, the folder
// hierarchy) in a TExchangeSyncRun that lives as long as the call; the run's steps are
// methods taking it. The counters describe the last run only.

#include "Application/Contracts.h"
#include "Core/SyncSchedule.h"
#include "Infrastructure/Ews/EwsTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Application {
class IOutlookFeatureRepository;
}
namespace Velmora::Domain {
struct TMailCalendar;
struct TOutlookResource;
struct TWorkingHoursProfile;
}

namespace Velmora::Infrastructure {

class TExchangeEwsClient;
struct TExchangeSharedMailboxState;
struct TExchangeSyncRun;


// Whether a fetched copy differs from the stored one in what the message list shows:
// account, folder, server id, subject, preview, received and sent time (beyond one
// second), read, flag, reminder, attachments, priority, meeting kind.
bool MessageSummaryChanged(const Domain::TMailMessage& AStored, const Domain::TMailMessage& AFetched);
// True when the message speaks of "ErrorInvalidSyncStateData" (letter case ignored).
bool IsInvalidSyncStateError(const std::exception* AError);
// The name of a mail attachment file: the attachment id and the extension of the file
// name, cut to a length every file system takes (keeping the extension).
std::string ExchangeAttachmentFileName(const Domain::TMailAttachment& AAttachment);
// The Unix seconds of the "ews-content" entry of a token; 0 when absent or no number.
int64_t ContentStamp(std::string_view AToken);

// The working hours an account gets when neither the server nor the store has any:
// Monday to Friday, 08:00 to 17:00 in the local time zone, source "exchange-default".
Domain::TWorkingHoursProfile DefaultWorkingHoursProfile(const Core::TEntityId& AAccountId);

using TExchangeInboxCheckpoint = std::function<void()>;
using TExchangeMailSynchronized = std::function<void()>;

class TExchangePimSynchronizer {
public:
    // The first seven dependencies are required: EArgumentNilException "Exchange
    // synchronization dependencies must not be nil.". The root is kept as a full path.
    TExchangePimSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts, std::shared_ptr<Application::ICredentialVault> ACredentials,
        std::shared_ptr<Application::IMailRepository> AMails, std::shared_ptr<Application::ICalendarRepository> ACalendar,
        std::shared_ptr<Application::IContactRepository> AContacts, std::shared_ptr<Application::ITaskRepository> ATasks,
        std::shared_ptr<Application::INoteRepository> ANotes, const std::string& AAttachmentRoot,
        std::shared_ptr<Application::IPimOperationRepository> APimOperations = nullptr,
        std::shared_ptr<Application::ICategoryRepository> ACategories = nullptr);
    // The same with an attachment root per account; a missing resolver raises as above.
    TExchangePimSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts, std::shared_ptr<Application::ICredentialVault> ACredentials,
        std::shared_ptr<Application::IMailRepository> AMails, std::shared_ptr<Application::ICalendarRepository> ACalendar,
        std::shared_ptr<Application::IContactRepository> AContacts, std::shared_ptr<Application::ITaskRepository> ATasks,
        std::shared_ptr<Application::INoteRepository> ANotes, Application::TAttachmentRootResolver AAttachmentRootResolver,
        std::shared_ptr<Application::IPimOperationRepository> APimOperations = nullptr,
        std::shared_ptr<Application::ICategoryRepository> ACategories = nullptr);
    ~TExchangePimSynchronizer();
    TExchangePimSynchronizer(const TExchangePimSynchronizer&) = delete;
    TExchangePimSynchronizer& operator=(const TExchangePimSynchronizer&) = delete;

    // One run: sign-in, EWS URL (a configured https:// incoming host, else autodiscover),
    // standard folders and their server summaries, the folder hierarchy. Step failures are
    // recorded (LastErrorCount, LastErrorText) and the run goes on; failures before the
    // first step and EAbort after a cancel are raised.
    void SynchronizeAccount(const Core::TEntityId& AAccountId, bool AIncludePim = false, const Core::TEntityId& APreferredFolderId = {},
        bool AFullMailSync = false, Core::TVelmoraSyncPhase ASyncPhase = Core::vmspNormal);
    void RequestCancel();
    // RequestCancel, then cancels the request of the run in progress.
    void Cancel();
    bool IsCancellationRequested() const { return FCancelled.load() != 0; }

    int32_t LastImportedCount() const { return FLastImportedCount; }
    int32_t LastErrorCount() const { return FLastErrorCount; }
    const std::string& LastErrorText() const { return FLastErrorText; }
    int32_t LastMailImportedCount() const { return FLastMailImportedCount; }
    int32_t LastPimImportedCount() const { return FLastPimImportedCount; }
    int32_t LastPimPurgedCount() const { return FLastPimPurgedCount; }
    TExchangeInboxCheckpoint InboxCheckpoint;
    TExchangeMailSynchronized MailSynchronized;
    Application::TMailImportedCallback MessageImported;
    Application::TMailProgressCallback Progress;

    // ---- Operations of the run's steps
    bool TryGetAccount(const Core::TEntityId& AAccountId, Domain::TMailAccount& AAccount);
    // EInvalidOperation "Der lokale Exchange-Ordner %d wurde nicht gefunden." (the kind's ordinal).
    Domain::TMailFolder FindLocalFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind);
    void ReportProgress(const std::string& AText, int32_t APosition, int32_t ATotal);
    std::string AttachmentRootFor(const Core::TEntityId& AAccountId) const;
    // "stage: message" counted and kept when it is the run's first; nothing after a cancel.
    void RecordSyncError(const std::string& AStage, const std::string& AMessage);

    // ---- Folder hierarchy of the primary mailbox
    // True when the hierarchy has to be walked; keeps the SyncFolderHierarchy state on the inbox.
    bool SynchronizeHierarchyChanges(TExchangeSyncRun& ARun);
    // Walks the hierarchy at most once per run: custom folders created and updated with
    // their parents, vanished ones removed. A parent cycle raises EInvalidOperation.
    void SynchronizePrimaryFolderHierarchy(TExchangeSyncRun& ARun, bool AHierarchyOnly);
    // Hides the mailbox's root containers that were cached as ordinary folders.
    void HideCachedOutlookSystemContainers(TExchangeSyncRun& ARun, const std::string& ARootServerId, const std::string& AMessageRootServerId);
    // The EWS folder id (distinguished name or server id) of a local folder; empty when none.
    std::string EwsFolderIdForLocalFolder(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId);

    // ---- Message synchronisation of one folder
    // The folder's sync token keeps the SyncFolderItems state ("ews-item-state") and, once
    // that state covers the whole folder, the marker "ews-delta-ready:1".
    // Applies the server's item changes; true when a page pass is still needed.
    bool SynchronizeFolderChanges(TExchangeSyncRun& ARun, Domain::TMailFolder& AFolder, const std::string& AEwsFolderId);
    // After a page pass: one batch of changes to store the item state (and the marker).
    void PrimeFolderDeltaState(TExchangeSyncRun& ARun, Domain::TMailFolder& AFolder, const std::string& AEwsFolderId);
    void ResetFolderItemState(Domain::TMailFolder& AFolder);
    void ApplyFolderItemChanges(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::vector<TEwsSyncChange>& AChanges,
        bool& APagePassNeeded);
    bool TryGetCachedMessageState(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::string& AServerId,
        Domain::TMailMessage& AMessage);
    bool HasPendingMailOperation(const TExchangeSyncRun& ARun, const Core::TEntityId& AMessageId) const;
    // Pages of at most ten messages, newest first: new and suspicious messages are stored
    // whole, known ones only when their summary changed. With a date window (AMinimumReceivedUtc
    // set) it pages to the window's end, else it stops after AWanted messages.
    void SynchronizeMessagePages(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::string& AEwsFolderId, int32_t AWanted,
        Core::TDateTime AMinimumReceivedUtc, bool ARepairUnicodeText, TEwsMessageWindow& AWindow, bool ACheckpoint);
    // Removes stored messages of the window that the server no longer has; messages named by
    // a pending operation and messages older than the window stay. The existence of the ones
    // the pages did not list is checked in batches.
    void PruneVanishedMessages(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::string& AEwsFolderId,
        const TEwsMessageWindow& AWindow, Core::TDateTime AMinimumReceivedUtc);
    // Stores one fetched item with its attachment files (and its categories when asked).
    void StoreMailItem(const TEwsMailItem& AItem, bool AApplyCategories);
    void ReleaseSettledMarks(const Domain::TMailMessage& AStored, Core::TDateTime AReadSince);

    // ---- Attachments of PIM items and contact photos
    // The store of PIM item attachments; without one the attachments are left alone.
    void SetOutlookFeatureRepository(std::shared_ptr<Application::IOutlookFeatureRepository> ARepository);
    // Pending uploads and deletions of the item's attachments go to the server (a failure
    // is kept on the attachment as "upload:" or "delete:" + message and retried by a later
    // run); then, when the server item has attachments or one was uploaded, the server's
    // list is downloaded into <attachment root>/pim/<kind>/<item id> and becomes the
    // synchronised list, and files of attachments the server dropped are deleted.
    void SynchronizePimAttachments(TExchangeEwsClient& AClient, const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AItemId, const std::string& AItemKind, const std::string& AItemServerId, bool AHasAttachments);
    // Resolves the reader's pending-photo marker: the stored photo when its version (the
    // change key) is unchanged, else the first contact-photo attachment downloaded into
    // <attachment root>/pim/contact/<contact id>.
    void SynchronizeContactPhoto(TExchangeEwsClient& AClient, const std::string& AEwsUrl, const Core::TEntityId& AAccountId,
        Domain::TContact& AContact);

    // ---- Calendar window
    // Stores the appointments of the calendar's window as the server lists them (the
    // calendar's owner mailbox for a shared one; AFolderId empty: the default calendar).
    // Only after a complete read are the window's stored appointments that the server no
    // longer lists removed; those with queued local changes stay. Attachments follow each
    // appointment. Returns the number stored. The primary and shared calendar passes read
    // each calendar folder through it over the run's PIM window.
    int32_t SynchronizeCalendarWindow(TExchangeSyncRun& ARun, const Domain::TMailCalendar& ACalendar, Core::TDateTime AFromUtc,
        Core::TDateTime AToUtc, const std::string& AFolderId);

    // ---- Upload of pending local changes
    // Each queued operation is completed (leaves the queue) or failed (kept with its error)
    // on its own; cancellation leaves the rest untouched.
    // The server folder a folder copy sent before made, or "" when none is found.
    std::string FindSentFolderCopy(TExchangeSyncRun& ARun, const Domain::TMailOperation& AOperation, const Domain::TMailFolder& ACopy);
    void UploadPendingMailOperations(TExchangeSyncRun& ARun);
    void UploadPendingPimOperations(TExchangeSyncRun& ARun);

    // ---- Content passes
    void SynchronizeInboxSummary(TExchangeSyncRun& ARun, bool ACheckpoint);
    void RunBackgroundInboxPass(TExchangeSyncRun& ARun);
    void SynchronizeSelectedFolder(TExchangeSyncRun& ARun);
    void CheckSelectedFolder(TExchangeSyncRun& ARun);
    void SynchronizeFolderContent(TExchangeSyncRun& ARun, size_t APosition);
    // ---- Special stores and roaming search folders
    // Mirrors an enabled special store (online archive, public folders, recoverable items)
    // as a local folder tree below a root of its own and reads the messages of the folders
    // the run asks for. Failures are recorded under "Exchange special store " + its name.
    void SynchronizeSpecialStore(TExchangeSyncRun& ARun, const Domain::TOutlookResource& AResource);
    // Carries the account's roaming search folders to the server: created, deleted
    // ("pending-delete"), renamed, or, when "pending-update", recreated with the current
    // name, query and scope. AOnlyPending: only folders that wait for something.
    void SynchronizeSearchFolders(TExchangeSyncRun& ARun, bool AOnlyPending);

    // The tick count (ms) that the passes use; a steady clock unless a test sets its own.
    std::function<int64_t()> TickCount;

    // ---- PIM passes of the primary mailbox
    // Working hours, calendars, contacts, tasks and notes, each stage with its own error
    // stage; a cancel found inside a stage ends the run (EAbort).
    void SynchronizePrimaryPim(TExchangeSyncRun& ARun);
    // With an Outlook-feature repository: the server's profile once the stored one is a
    // day old; a server without working hours leaves the stored (or default) profile
    // with a new synchronisation time.
    void SynchronizeWorkingHours(TExchangeSyncRun& ARun);
    // Every calendar folder into its local calendar (the server's default one into the
    // account's default calendar); a completely listed window drops the stored
    // appointments the server no longer has.
    void SynchronizePrimaryCalendars(TExchangeSyncRun& ARun);
    void SynchronizePrimaryContacts(TExchangeSyncRun& ARun);
    void SynchronizePrimaryTasks(TExchangeSyncRun& ARun);
    void SynchronizePrimaryNotes(TExchangeSyncRun& ARun);

    // ---- Access to shared and special resources
    // Records the special stores (archive, public folders, recoverable items) that the
    // server grants; an enabled one that it withdrew has its cached tree purged and is
    // disabled.
    void CheckSpecialResourceAccess(TExchangeSyncRun& ARun);
    // Refreshes every enabled shared folder resource, or purges and disables it when the
    // owner withdrew the share.
    void CheckSharedResourceAccess(TExchangeSyncRun& ARun);
    // Removes the cached items and queued changes of that one resource's kind and owner,
    // disables the resource and counts it.
    void PurgeRevokedResource(TExchangeSyncRun& ARun, const Domain::TOutlookResource& AResource);
    // Keeps in the mail list only the mailboxes whose inbox is still reachable.
    void CheckSharedMailboxAccess(TExchangeSyncRun& ARun);
    // Removes what is cached of the owner's mailbox (not the PIM kinds shared separately);
    // false, with nothing done, when nothing of it is cached any more.
    bool PurgeRevokedSharedMailbox(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox);

    // ---- Shared mailboxes
    // The name a shared mailbox is shown by: its display name, else the directory's name
    // for its address, else the address.
    std::string SharedMailboxOwnerName(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox);
    // The mailbox as a local tree below a root named after its owner: the five standard
    // folders (read in the passes the phase gives them), the owner's custom mail folders
    // (contents in rotation, in a full run) and, in a PIM run, the owner's contacts, tasks
    // and notes. Each stage records its own failure.
    void SynchronizeSharedMailbox(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox);

    // ---- Shared calendars and shared PIM folders
    // The mailbox's default calendar, or with full access its whole calendar hierarchy,
    // into shared calendars of stable ids (read-only unless the rights allow writing);
    // a calendar without read rights is kept without appointments.
    void SynchronizeSharedCalendars(TExchangeSyncRun& ARun, const TEwsSharedMailbox& AMailbox, bool AFullAccess);
    // One enabled shared contacts, tasks or notes folder; the outcome (server id, read-only
    // state and time, or the error) is kept on the resource.
    void SynchronizeSharedPimResource(TExchangeSyncRun& ARun, const Domain::TOutlookResource& AResource);

    // ---- The run's shared-mailbox lists
    // The address trimmed and lower-cased; the own address and blanks are left out; a
    // known address only trades a name that is its address for a real one.
    void AddMailSharedMailbox(TExchangeSyncRun& ARun, const std::string& AAddress, const std::string& ADisplayName);
    void AddPimSharedMailbox(TExchangeSyncRun& ARun, const std::string& AAddress, const std::string& ADisplayName);
    bool IsMailSharedMailbox(const TExchangeSyncRun& ARun, const std::string& AAddress) const;

private:
    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICalendarRepository> FCalendar;
    std::shared_ptr<Application::IContactRepository> FContacts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<Application::ICategoryRepository> FCategories;
    std::shared_ptr<Application::IMailRepository> FMails;
    std::shared_ptr<Application::IPimOperationRepository> FPimOperations;
    std::shared_ptr<Application::INoteRepository> FNotes;
    std::shared_ptr<Application::IOutlookFeatureRepository> FOutlookFeatures;
    std::shared_ptr<Application::ITaskRepository> FTasks;
    std::string FAttachmentRoot;
    Application::TAttachmentRootResolver FAttachmentRootResolver;
    TExchangeEwsClient* FActiveClient = nullptr;
    std::mutex FClientLock;
    std::atomic<int32_t> FCancelled {0};
    int32_t FLastImportedCount = 0;
    int32_t FLastErrorCount = 0;
    std::string FLastErrorText;
    int32_t FLastMailImportedCount = 0;
    int32_t FLastPimImportedCount = 0;
    int32_t FLastPimPurgedCount = 0;

    // Account ids (in lower case) whose first inbox window was fetched in this object's life.
    std::set<std::string> FCompletedInitialInboxWindows;

    void EnsureLocalFolder(TExchangeSyncRun& ARun, size_t APosition, size_t ADepth);
    void RotateFolderContent(TExchangeSyncRun& ARun);
    int64_t CurrentTick() const;
    // The folder id the prune's existence check compares item parents with.
    std::string ExpectedParentId(TExchangeSyncRun& ARun, const Core::TEntityId& AFolderId, const std::string& AEwsFolderId);
    bool FindPreferredFolder(TExchangeSyncRun& ARun, Domain::TMailFolder& AFolder);
    void RemoveVanishedFolders(TExchangeSyncRun& ARun);
    // EAbort when cancellation was requested: the run ends there.
    void EndRunWhenCancelled();
    // Runs a step; its failure is recorded for the stage, a cancel passes through.
    void RunGuarded(const std::string& AStage, const std::function<void()>& AStep);
    void RunAccount(TExchangeSyncRun& ARun);
    void RunPriorityPhase(TExchangeSyncRun& ARun);
    void RunStandardFolderStep(TExchangeSyncRun& ARun, size_t AIndex);
    void CollectSharedMailboxes(TExchangeSyncRun& ARun);
    void CollectPimSharedMailboxes(TExchangeSyncRun& ARun);
    // The calendar's appointments in the PIM window, with their attachments; after a
    // complete listing the stored ones the server no longer has are removed.
    // ---- Steps of one shared mailbox
    Core::TEntityId SharedFolderLocalId(const TExchangeSyncRun& ARun, const TExchangeSharedMailboxState& AState, const std::string& AServerId) const;
    void EnsureSharedLocalFolder(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState, size_t APosition, size_t ADepth);
    void RemoveVanishedSharedFolders(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState);
    void SynchronizeSharedFolderContents(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState);
    void SynchronizeSharedFolderContent(TExchangeSyncRun& ARun, TExchangeSharedMailboxState& AState, size_t APosition);
    // The contacts, tasks or notes (by the resource kind) of a folder of another mailbox
    // (AFolderId empty: its default folder), stored read-only unless writable; then the
    // owner's stored ones that the server no longer lists are removed. A cancel ends the run.
    void StoreSharedPimFolder(TExchangeSyncRun& ARun, Domain::TOutlookResourceKind AKind, const std::string& AOwnerAddress,
        const std::string& AOwnerName, const std::string& AFolderId, bool AReadOnly);
    // The calendar's window of the run (SynchronizeCalendarWindow over the PIM window);
    // a cancel ends the run.
    void ReadCalendarFolder(TExchangeSyncRun& ARun, const Domain::TMailCalendar& ACalendar, const std::string& AFolderServerId);
};

}
