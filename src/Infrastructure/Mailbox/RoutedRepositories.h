#pragma once

// The account, mail and category repositories of the split layout (module
// Velmora.Infrastructure.MailboxStores). Each call goes to the profile, to the one
// mailbox store that holds the account, folder, message, attachment or operation it
// names, or to every store in turn; results of several stores are joined. Moves and
// copies between two store files are refused:
// "Nachrichten koennen nicht direkt zwischen Postfachdateien verschoben werden." and
// "Ordner koennen nicht direkt zwischen Postfachdateien kopiert werden.".
//
// A required folder or message that no store holds raises EInvalidOperation
// "Der E-Mail-Ordner wurde nicht gefunden." or "Die Nachricht wurde nicht gefunden."
// before anything is written; optional routes do nothing. No call spans a transaction
// over two files. What the repositories learn about where items live goes into the
// manager's routing caches; they keep no state of their own.
//
// The multi-folder message page merges the pages of several stores. The merge orders
// rows by exactly the key the stores' page query sorts by: the stored form of the text
// (each character above U+007F as its ASCII placeholder), SQL's TRIM of blanks, NOCASE
// (ASCII letters folded, bytes compared), then the message id under NOCASE, all in the
// requested direction. The texts of the records are decoded and repaired and would
// order differently (a decoded "Ä" sorts after "Z", its placeholder before it), so the
// text and date keys are read back from each store together with its page.
//
// The objects belong to the context (thread) of their manager and add no locking.

#include "Application/Contracts.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"

#include <memory>
#include <string>
#include <vector>

namespace Velmora::Infrastructure {

class TVelmoraMailboxStoreManager;
class TVelmoraMailboxStore;

class TRoutedAccountRepository : public Application::IAccountRepository {
public:
    // The manager is not owned and must outlive the repository.
    TRoutedAccountRepository(std::shared_ptr<Application::IAccountRepository> AProfile,
        TVelmoraMailboxStoreManager* AStores);

    std::vector<Domain::TMailAccount> GetAccounts() override;
    bool TryGetSettings(const Core::TEntityId& AAccountId, Domain::TMailAccountSettings& ASettings) override;
    // The profile saves first (its own transaction); then the account's store is
    // created or opened and receives the account, the settings and every category.
    void SaveAccount(const Domain::TMailAccount& AAccount, const Domain::TMailAccountSettings& ASettings) override;
    void EnsureStandardFolders(const Core::TEntityId& AAccountId) override;
    void EnsureDefaultCalendar(const Core::TEntityId& AAccountId) override;
    // The store is archived into the recovery folder first, then the profile deletes
    // the account.
    void DeleteAccount(const Core::TEntityId& AAccountId) override;
    bool MoveAccount(const Core::TEntityId& AAccountId, int32_t AOffset) override;

private:
    std::shared_ptr<Application::IAccountRepository> FProfile;
    TVelmoraMailboxStoreManager* FStores;
};

class TRoutedMailRepository : public Application::IMailRepository, public IMailSyncStateRows {
public:
    // The manager is not owned and must outlive the repository.
    explicit TRoutedMailRepository(TVelmoraMailboxStoreManager* AStores);

    std::vector<Domain::TMailAccount> GetAccounts() override;
    std::vector<Domain::TMailFolder> GetFolders(const Core::TEntityId& AAccountId) override;
    std::vector<Domain::TMailFolder> GetFolderTree(const Core::TEntityId& AAccountId) override;
    std::vector<Domain::TMailFolder> GetNavigationFolders(const Core::TEntityId& AAccountId) override;
    bool TryGetFolderByKind(
        const Core::TEntityId& AAccountId, Domain::TMailFolderKind AKind, Domain::TMailFolder& AFolder) override;
    std::vector<Domain::TMailFolder> GetFoldersByServerIdPrefix(
        const Core::TEntityId& AAccountId, const std::string& APrefix) override;
    std::vector<Core::TEntityId> GetFavoriteFolderIds() override;
    void SetFolderFavorite(const Core::TEntityId& AFolderId, bool AIsFavorite) override;
    void SaveFolder(const Domain::TMailFolder& AFolder) override;
    bool UpdateCachedFolder(const Domain::TMailFolder& AFolder) override;
    bool UpdateFolderSyncState(const Domain::TMailFolder& AFolder) override;
    void CreateFolder(const Domain::TMailFolder& AFolder) override;
    void UpdateFolder(const Domain::TMailFolder& AFolder) override;
    void CopyFolder(const Core::TEntityId& ASourceFolderId, const Domain::TMailFolder& ANewFolder) override;
    void DeleteFolder(const Core::TEntityId& AFolderId) override;
    void EmptyTrash(const Core::TEntityId& AFolderId, int32_t& ADeletedMessageCount, int32_t& ADeletedFolderCount) override;
    void DeleteCachedFolder(const Core::TEntityId& AFolderId) override;
    void PurgeCachedFolderTree(const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot) override;
    void PurgeSharedMailboxCache(
        const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::string& AAttachmentRoot) override;

    std::vector<Domain::TMailMessage> GetMessages(const Core::TEntityId& AFolderId, const std::string& ASearchText) override;
    std::vector<Domain::TMailMessage> GetMessageSummaries(
        const Core::TEntityId& AFolderId, const std::string& ASearchText) override;
    void ForEachMessageExportRow(
        const Core::TEntityId& AFolderId, const std::function<void(const Domain::TMailMessage&)>& AEach) override;
    std::vector<Domain::TMailMessage> GetFilteredMessageSummaries(const Core::TEntityId& AFolderId,
        const std::string& ASearchText, const Application::TMailSummaryFilter& AFilter,
        Application::TMailSummaryCursor& ACursor, int32_t AMaximum) override;
    std::vector<Domain::TMailMessage> GetMessageSyncStates(const Core::TEntityId& AFolderId) override;
    bool ReadsMessageSyncStateRows(const Core::TEntityId& AFolderId) override;
    std::vector<TMailSyncStateRow> GetMessageSyncStateRows(const Core::TEntityId& AFolderId) override;
    bool ReadMessageSyncState(const Core::TEntityId& AFolderId, int64_t ARow, Domain::TMailMessage& AMessage) override;
    void ReleaseSettledStateBarriers(
        const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId, Core::TDateTime AReadSince) override;
    bool ChangedUnderAnotherServerId(
        const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId, const std::string& AServerId) override;
    void DropStateBarriers(const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId) override;
    TQueuedFolderChanges QueuedChangesOf(const Core::TEntityId& AFolderId) override;
    bool DeleteGoneMessageUnlessQueued(const Core::TEntityId& AFolderId, const Core::TEntityId& AMessageId) override;
    std::vector<Domain::TMailMessage> GetMessageSummaryPage(const Core::TEntityId& AFolderId,
        const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
        Domain::TMailMessageSortField ASortField, bool ASortDescending) override;
    // One folder: passed on to its store unchanged. Several folders: every store with
    // matching folders is asked for its first AOffset + APageSize rows, the rows are
    // merged in the store's own order and the requested slice is returned; ATotalCount
    // is the sum of the stores' totals. Raises EArgumentOutOfRangeException "AOffset" or
    // "APageSize", and EArgumentException "AFolderIds contains an invalid id.".
    std::vector<Domain::TMailMessage> GetMessageSummaryPageForFolders(const std::vector<Core::TEntityId>& AFolderIds,
        const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
        Domain::TMailMessageSortField ASortField, bool ASortDescending, int32_t AKnownTotalCount,
        bool AProgressiveCount) override;
    std::vector<Domain::TMailMessage> GetConversationMessages(const Core::TEntityId& AConversationId) override;
    std::vector<Domain::TMailMessage> GetMessagesBySendState(Domain::TMailSendState AState) override;
    bool TryGetMessage(const Core::TEntityId& AMessageId, Domain::TMailMessage& AMessage) override;
    std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId& AMessageId) override;
    void SaveMessage(const Domain::TMailMessage& AMessage) override;
    // The batch of the account's own store file.
    std::unique_ptr<Application::IMailWriteBatch> BeginWriteBatch(const Core::TEntityId& AAccountId) override;
    void UpdateMessageSyncState(const Domain::TMailMessage& AMessage) override;
    // The file at LocalPath is put into the envelope first when it lies in a protected
    // attachment folder.
    void SaveAttachment(const Domain::TMailAttachment& AAttachment) override;
    void DeleteAttachment(const Core::TEntityId& AAttachmentId) override;

    void SetReadState(const Core::TEntityId& AMessageId, bool AIsRead) override;
    void SetFlagState(const Core::TEntityId& AMessageId, bool AIsFlagged) override;
    void SetCategories(const Core::TEntityId& AMessageId, const std::string& ACategories) override;
    void MoveMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId) override;
    int32_t MoveAllMessages(const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId) override;
    void DeleteMessage(const Core::TEntityId& AMessageId) override;
    void DeleteCachedMessage(const Core::TEntityId& AMessageId) override;

    std::vector<Domain::TMailOperation> GetPendingOperations(const Core::TEntityId& AAccountId) override;
    void CompleteOperation(const Core::TEntityId& AOperationId) override;
    void FailOperation(const Core::TEntityId& AOperationId, const std::string& AErrorText) override;
    bool MarkOperationSent(const Core::TEntityId& AOperationId, const std::string& AMark) override;
    bool MarkOperationSentAsRead(const Domain::TMailOperation& AOperation, const std::string& AMark) override;
    void RebaseQueuedOperations(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId,
        const std::string& AOldServerId, const std::string& ANewServerId) override;

private:
    TVelmoraMailboxStore& RequireFolderStore(const Core::TEntityId& AFolderId);
    TVelmoraMailboxStore& RequireMessageStore(const Core::TEntityId& AMessageId);
    void RememberFolders(const std::vector<Domain::TMailFolder>& AFolders, const Core::TEntityId& AAccountId);
    void RememberMessages(const std::vector<Domain::TMailMessage>& AMessages, const Core::TEntityId& AAccountId);
    // Remembers every message with the AccountId of the first one.
    void RememberMessagesOfFirstAccount(const std::vector<Domain::TMailMessage>& AMessages);

    TVelmoraMailboxStoreManager* FStores;
};

class TRoutedCategoryRepository : public Application::ICategoryRepository {
public:
    // The manager is not owned and must outlive the repository.
    TRoutedCategoryRepository(std::shared_ptr<Application::ICategoryRepository> AProfile,
        TVelmoraMailboxStoreManager* AStores);

    std::vector<Domain::TCategory> GetCategories() override;
    std::vector<Domain::TCategory> GetMessageCategories(const Core::TEntityId& AMessageId) override;
    std::vector<std::string> GetMessageCategoryTexts(const std::vector<Core::TEntityId>& AMessageIds) override;
    // The profile first, then every store.
    void SaveCategory(const Domain::TCategory& ACategory) override;
    // Every store first, then the profile.
    void DeleteCategory(const Core::TEntityId& ACategoryId) override;
    // Raises EInvalidOperation "Die Kategorie wurde nicht gefunden." for a category the
    // profile does not hold; the message's store receives the profile's category record
    // before the assignment.
    void AssignToMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId) override;
    void RemoveFromMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& ACategoryId) override;

private:
    std::shared_ptr<Application::ICategoryRepository> FProfile;
    TVelmoraMailboxStoreManager* FStores;
};

}
