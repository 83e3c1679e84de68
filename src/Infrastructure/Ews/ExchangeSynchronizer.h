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

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace Velmora::Infrastructure {

class TExchangeEwsClient;
struct TExchangeSyncRun;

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

private:
    std::shared_ptr<Application::IAccountRepository> FAccounts;
    std::shared_ptr<Application::ICalendarRepository> FCalendar;
    std::shared_ptr<Application::IContactRepository> FContacts;
    std::shared_ptr<Application::ICredentialVault> FCredentials;
    std::shared_ptr<Application::ICategoryRepository> FCategories;
    std::shared_ptr<Application::IMailRepository> FMails;
    std::shared_ptr<Application::IPimOperationRepository> FPimOperations;
    std::shared_ptr<Application::INoteRepository> FNotes;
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

    void EnsureLocalFolder(TExchangeSyncRun& ARun, size_t APosition, size_t ADepth);
    void RemoveVanishedFolders(TExchangeSyncRun& ARun);
};

}
