#pragma once

// TMicrosoftGraphSynchronizer: the mail synchronizer of Microsoft 365 ("office365")
// accounts. One SynchronizeAccount call is one account run: sign in with the account's
// OAuth token, make one Graph client for the signed-in mailbox, then by the sync phase
// either a short run for one folder (inbox or selected folder) or a full run: bind the
// six well-known folders, mirror the folder hierarchy and synchronise the mail folders
// by delta queries (GraphMailSync.cpp).
//
// A full run also uploads the pending PIM operations and copies the account's working
// hours, calendars, contacts, tasks and notes with their attachments and photos into the
// PIM store (GraphPimSync.cpp), and ends with the shared mailboxes and shared PIM folders
// registered as shared resources of the account (GraphSharedResources.cpp).
//
// Folder sync state (TMailFolder::SyncToken): "graph-v1:1" on the bound standard
// folders, "graph-folder:1" on mirrored custom folders, "graph-delta64:" followed by the
// standard Base64 of the folder's delta link. Folders whose token holds "graph-shared-"
// belong to shared mailboxes ("graph-shared-root:1", "graph-shared-folder:1") and are
// left to the shared-resource pass.
//
// Threads: a run works on the calling thread; Cancel and RequestCancel may come from any
// thread. Cancellation is final for the instance: later runs stop at the first check.

#include "Application/Contracts.h"
#include "Application/OutlookContracts.h"
#include "Core/SyncSchedule.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TMicrosoftGraphClient;
struct TGraphFolderSummary;
struct TGraphMailItem;
struct TGraphMessageDelta;
struct TGraphSharedRun;
struct TGraphSyncRun;

// The PIM repositories a synchronizer writes to; each may be absent. Without contacts or
// tasks no PIM data is synchronised at all.
struct TGraphPimRepositories {
    std::shared_ptr<Application::IContactRepository> Contacts;
    std::shared_ptr<Application::ITaskRepository> Tasks;
    std::shared_ptr<Application::IPimOperationRepository> PimOperations;
    std::shared_ptr<Application::ICalendarRepository> Calendar;
    std::shared_ptr<Application::IOutlookFeatureRepository> OutlookFeatures;
    std::shared_ptr<Application::INoteRepository> Notes;
};

// The delta link kept in a folder's sync token, or empty (also when it does not decode).
std::string ReadGraphDeltaLink(std::string_view AToken);
// The token with its delta link replaced; an empty link removes it. Blank entries drop.
std::string WriteGraphDeltaLink(std::string_view AToken, std::string_view ADeltaLink);
// The lower-case extension with its dot when it is 2 to 16 characters of ".", "0"-"9"
// and "a"-"z"; otherwise empty.
std::string SafeAttachmentExtension(std::string_view AFileName);
// Whether a fetched copy differs from the stored one in a field the list shows or the
// sync state needs (bodies only when either copy is a draft; times beyond one second).
bool MailMessageChanged(const Domain::TMailMessage& AStored, const Domain::TMailMessage& AFetched);

using TGraphMailSynchronized = std::function<void()>;

class TMicrosoftGraphSynchronizer {
public:
    // Raise EArgumentNilException "Microsoft Graph synchronization dependencies must not
    // be nil." for a missing account or mail repository, vault or resolver. The PIM and
    // Outlook-feature repositories may be absent.
    TMicrosoftGraphSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
        const std::string& AAttachmentRoot, TGraphPimRepositories APim = {});
    TMicrosoftGraphSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
        Application::TAttachmentRootResolver AAttachmentRootResolver, TGraphPimRepositories APim = {});
    ~TMicrosoftGraphSynchronizer();
    TMicrosoftGraphSynchronizer(const TMicrosoftGraphSynchronizer&) = delete;
    TMicrosoftGraphSynchronizer& operator=(const TMicrosoftGraphSynchronizer&) = delete;

    void SynchronizeAccount(const Core::TEntityId& AAccountId);
    void SynchronizeAccount(const Core::TEntityId& AAccountId, const Core::TEntityId& APreferredFolderId, bool AFullMailSync,
        Core::TVelmoraSyncPhase ASyncPhase);
    void RequestCancel();
    // RequestCancel, then cancels the request in flight of the running client.
    void Cancel();
    // Signs in and reads the profile and the inbox; raises on failure.
    void TestConnection(const Core::TEntityId& AAccountId);

    int32_t LastImportedCount() const { return FLastImportedCount; }
    int32_t LastErrorCount() const { return FLastErrorCount; }
    const std::string& LastErrorText() const { return FLastErrorText; }
    void SetMailSynchronized(TGraphMailSynchronized ACallback) { FMailSynchronized = std::move(ACallback); }
    void SetMessageImported(Application::TMailImportedCallback ACallback) { FMessageImported = std::move(ACallback); }
    void SetProgress(Application::TMailProgressCallback ACallback) { FProgress = std::move(ACallback); }
    // Where conflict records, shared resources, item attachments and working hours live;
    // none of them is touched without it.
    void SetOutlookFeatures(std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookFeatures)
    {
        FOutlookFeatures = std::move(AOutlookFeatures);
    }

    std::string AttachmentRootFor(const Core::TEntityId& AAccountId) const;
    bool IsCancelled() const { return FCancelled.load() != 0; }
    // Stores one fetched message with its attachment files (under the account's root, in
    // a folder named after the message id).
    void SaveGraphMailItem(TGraphMailItem AItem);

    // GraphPimSync.cpp: the attachments of one appointment, task or note, kept in step
    // with the server: pending uploads and deletions go up first, then (when the server
    // item has attachments or something went up) the server's list is stored, with every
    // file that is missing or of the wrong size downloaded to
    // <root>/pim/<kind>/<item id>/<attachment id><extension>. AClient may address another
    // mailbox.
    void SynchronizeAppointmentAttachments(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId,
        const Core::TEntityId& AItemId, const std::string& AServerEventId, bool AHasAttachments);
    void SynchronizeTaskAttachments(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId, const Core::TEntityId& AItemId,
        const std::string& AServerTaskId, const std::string& ATaskListServerId, bool AHasAttachments);
    void SynchronizeNoteAttachments(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId, const Core::TEntityId& AItemId,
        const std::string& AServerNoteId, bool AHasAttachments);
    // The contact's photo file (<root>/pim/contact/<contact id>/graph-contact-photo.jpg):
    // kept when the stored contact has the same photo id and tag and its file exists,
    // else downloaded; a server without photo clears the photo fields.
    void PrepareContactPhoto(TMicrosoftGraphClient& AClient, const Core::TEntityId& AAccountId, Domain::TContact& AContact);

private:
    void RunPriority(TGraphSyncRun& ARun, Core::TVelmoraSyncPhase ASyncPhase);
    void RunFull(TGraphSyncRun& ARun, bool AFullMailSync, Core::TVelmoraSyncPhase ASyncPhase);
    void ReportProgress(const std::string& AText, int32_t APosition, int32_t ATotal);
    Domain::TMailFolder GetFolderByKind(const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind);
    void RecordError(std::string_view AContext, std::string_view AMessage);
    void ReleaseActiveClient(TMicrosoftGraphClient* AClient);

    // GraphPendingOperations.cpp: the pending mail operations of the account, uploaded
    // before anything is fetched.
    void UploadPendingMailOperations(TGraphSyncRun& ARun);
    void PerformMailOperation(TGraphSyncRun& ARun, const Domain::TMailOperation& AOperation);
    void AdoptServerFolder(TGraphSyncRun& ARun, const Domain::TMailFolder& ABefore, const std::string& AServerId);
    std::string FindSentFolderCopy(TGraphSyncRun& ARun, const Domain::TMailOperation& AOperation, const Domain::TMailFolder& ACopy,
        const std::string& AParent);
    void RecordMailConflict(const Domain::TMailOperation& AOperation, const std::string& AErrorText);
    std::optional<Domain::TMailFolder> TryGetLocalFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId);
    std::string ServerParentOf(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId, bool AEmptyForRoot);
    // The pending PIM operations of the account (full runs only); a failure keeps the
    // operation queued and counts as a run error.
    void UploadPendingPimOperations(TGraphSyncRun& ARun);
    void PerformPimOperation(TGraphSyncRun& ARun, TMicrosoftGraphClient& AClient, const Domain::TPimOperation& AOperation);

    // GraphPimSync.cpp: working hours, calendars, contacts, tasks and notes of the
    // account's own mailbox; each part fails on its own.
    void SynchronizePimData(TGraphSyncRun& ARun);

    // GraphSharedResources.cpp: one shared resource, through a client for its owner's
    // mailbox; a refusal (403, 404) disables it and purges what was cached for it.
    void SynchronizeSharedResources(TGraphSyncRun& ARun);
    void SynchronizeSharedGraphResource(TGraphSyncRun& ARun, Domain::TOutlookResource AResource);
    void SynchronizeSharedContent(TGraphSharedRun& AShared, Domain::TOutlookResource& AResource);
    void SaveSharedFolder(TGraphSharedRun& AShared, const TGraphFolderSummary& ASummary, int32_t ASortOrder);
    void SynchronizeSharedFolder(TGraphSharedRun& AShared, const TGraphFolderSummary& ASummary, bool AForced);
    void DisableSharedResource(TGraphSyncRun& ARun, Domain::TOutlookResource& AResource, const std::string& AReason);
    // The shared-mailbox resource a folder of the local snapshot belongs to, or none.
    std::optional<Domain::TOutlookResource> SharedResourceOfFolder(const TGraphSyncRun& ARun, const Domain::TMailFolder& AFolder);

    // GraphMailSync.cpp
    void SynchronizeFolderHierarchy(TGraphSyncRun& ARun);
    void SynchronizeMailFolder(TGraphSyncRun& ARun, Domain::TMailFolder AFolder, int32_t APageSize, Core::TDateTime AWindowStart,
        bool ADeltaStartAllowed, bool AForcedListPass);
    // The delta query from ALink (empty: a new query) page by page, then the folder's new
    // link; AReconcile drops what a new query no longer lists.
    void SynchronizeMessageDelta(TGraphSyncRun& ARun, Domain::TMailFolder& AFolder, const std::string& ALink, int32_t APageSize,
        Core::TDateTime AWindowStart, bool AReconcile);
    // The removals and upserts of one page in one transaction; false when a cancel stopped it.
    bool ApplyMessageDeltaPage(TGraphSyncRun& ARun, Domain::TMailFolder& AFolder, TGraphMessageDelta& APage);
    // Sent-message merge, then store when new or changed; a new one counts as imported.
    void StoreFetchedItem(TGraphSyncRun& ARun, TGraphMailItem& AItem);
    // SaveGraphMailItem after the sent-message merge.
    void WriteGraphMailItem(TGraphMailItem& AItem);

    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<Application::IMailRepository> FMails;
    std::shared_ptr<Application::ICalendarRepository> FCalendar;
    std::shared_ptr<Application::IContactRepository> FContacts;
    std::shared_ptr<Application::ITaskRepository> FTasks;
    std::shared_ptr<Application::INoteRepository> FNotes;
    std::shared_ptr<Application::IPimOperationRepository> FPimOperations;
    std::shared_ptr<Application::IOutlookFeatureRepository> FOutlookFeatures;
    std::string FAttachmentRoot;
    Application::TAttachmentRootResolver FAttachmentRootResolver;
    TMicrosoftGraphClient* FActiveClient = nullptr;
    std::mutex FClientLock;
    std::atomic<int32_t> FCancelled {0};
    int32_t FLastErrorCount = 0;
    std::string FLastErrorText;
    int32_t FLastImportedCount = 0;
    // Account ids whose first quick inbox check (one-day window) this instance has done;
    // compared ignoring case.
    std::set<std::string> FCompletedInitialInboxWindows;
    TGraphMailSynchronized FMailSynchronized;
    Application::TMailImportedCallback FMessageImported;
    Application::TMailProgressCallback FProgress;
};

}
