#pragma once

// TMicrosoftGraphSynchronizer: the mail synchronizer of Microsoft 365 ("office365")
// accounts. One SynchronizeAccount call is one account run: sign in with the account's
// OAuth token, make one Graph client for the signed-in mailbox, then by the sync phase
// either a short run for one folder (inbox or selected folder) or a full run: bind the
// six well-known folders, mirror the folder hierarchy and synchronise the mail folders
// by delta queries (GraphMailSync.cpp).
//
// Folder sync state (TMailFolder::SyncToken): "graph-v1:1" on the bound standard
// folders, "graph-folder:1" on mirrored custom folders, "graph-delta64:" followed by the
// standard Base64 of the folder's delta link. Folders whose token holds "graph-shared-"
// belong to shared mailboxes and are skipped.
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
struct TGraphMailItem;
struct TGraphMessageDelta;
struct TGraphSyncRun;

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
        const std::string& AAttachmentRoot);
    TMicrosoftGraphSynchronizer(std::shared_ptr<Application::IAccountRepository> AAccounts,
        std::shared_ptr<Application::ICredentialVault> ACredentials, std::shared_ptr<Application::IMailRepository> AMails,
        Application::TAttachmentRootResolver AAttachmentRootResolver);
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
    // Where conflict records of failed mail operations go; none are written without it.
    void SetOutlookFeatures(std::shared_ptr<Application::IOutlookFeatureRepository> AOutlookFeatures)
    {
        FOutlookFeatures = std::move(AOutlookFeatures);
    }

    std::string AttachmentRootFor(const Core::TEntityId& AAccountId) const;
    bool IsCancelled() const { return FCancelled.load() != 0; }
    // Stores one fetched message with its attachment files (under the account's root, in
    // a folder named after the message id).
    void SaveGraphMailItem(TGraphMailItem AItem);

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
    void RecordMailConflict(const Domain::TMailOperation& AOperation, const std::string& AErrorText);
    std::optional<Domain::TMailFolder> TryGetLocalFolder(const Core::TEntityId& AAccountId, const Core::TEntityId& AFolderId);
    std::string ServerParentOf(const Core::TEntityId& AAccountId, const Core::TEntityId& AParentId, bool AEmptyForRoot);

    // GraphMailSync.cpp
    void SynchronizeFolderHierarchy(TGraphSyncRun& ARun);
    void SynchronizeMailFolder(TGraphSyncRun& ARun, Domain::TMailFolder AFolder, int32_t APageSize, Core::TDateTime AWindowStart,
        bool ADeltaStartAllowed, bool AForcedListPass);
    void ApplyMessageDelta(TGraphSyncRun& ARun, Domain::TMailFolder& AFolder, TGraphMessageDelta& ADelta, bool AReconcile,
        Core::TDateTime AWindowStart);
    // Sent-message merge, then store when new or changed; a new one counts as imported.
    void StoreFetchedItem(TGraphSyncRun& ARun, TGraphMailItem& AItem);
    // SaveGraphMailItem after the sent-message merge.
    void WriteGraphMailItem(TGraphMailItem& AItem);

    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<Application::IMailRepository> FMails;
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
