#pragma once

// TSqliteMailRepository: IMailRepository over one open store file (module
// Velmora.Infrastructure.MailRepository). One instance per store connection; the
// connection is not owned and must outlive the repository.
//
// Conventions of every operation:
// - Each call prepares its own statements; every value is a bound named parameter
//   (the folder list of the page query is spliced in only after each id passed the
//   entity-id check). Columns are read by name.
// - Reads take no lock and open no transaction. A write holds the file's write lease
//   (AcquireWriteLease at the automatic priority) from before its first statement until
//   it returns; a write that runs in a transaction begins it with BEGIN IMMEDIATE and
//   rolls it back on any error.
// - "Now" is the current UTC time as stored date text.
// - Text columns of messages, attachments and the user-facing folder and account names
//   go through the stored-text codec in the file's form (EncodeStoredText; plain UTF-8
//   in current files, placeholders in files opened without their migration); texts
//   meant for people are repaired (RepairMisdecodedText) after decoding.
// - Server data enters messages only through SaveMessage and UpdateMessageSyncState,
//   where a pending local change, then a live mutation barrier, wins over the server.
//
// Files by area: MailRepository.cpp (creation, shared helpers, message reader),
// MailRepositoryFolders.cpp, MailRepositoryMessages.cpp, MailRepositoryLists.cpp,
// MailRepositorySearch.cpp (see MailSearch.h), MailRepositoryChanges.cpp.

#include "Application/Contracts.h"
#include "Infrastructure/Mail/MailSyncStateRows.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace Velmora::Infrastructure {

class TSqliteConnection;
class TSqliteMailWriteBatch;
class TSqliteStatement;
struct TMailMessageColumns;

class TSqliteMailRepository : public Application::IMailRepository, public IMailSyncStateRows {
public:
    // Raises EArgumentNilException "AConnection" for a missing connection. Whether the
    // file has the full-text table is decided here, once.
    explicit TSqliteMailRepository(TSqliteConnection* AConnection);
    static std::shared_ptr<TSqliteMailRepository> Create(TSqliteConnection* AConnection);

    bool FullTextSearchAvailable() const { return FFullTextSearchAvailable; }

    // ---- Accounts, folders and favourites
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

    // ---- Message lists, summaries and pages
    std::vector<Domain::TMailMessage> GetMessages(const Core::TEntityId& AFolderId, const std::string& ASearchText) override;
    std::vector<Domain::TMailMessage> GetMessageSummaries(
        const Core::TEntityId& AFolderId, const std::string& ASearchText) override;
    // One query of the exported columns alone, each row read into the one message.
    void ForEachMessageExportRow(
        const Core::TEntityId& AFolderId, const std::function<void(const Domain::TMailMessage&)>& AEach) override;
    std::vector<Domain::TMailMessage> GetMessageSummaryPage(const Core::TEntityId& AFolderId,
        const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
        Domain::TMailMessageSortField ASortField, bool ASortDescending) override;
    std::vector<Domain::TMailMessage> GetMessageSummaryPageForFolders(const std::vector<Core::TEntityId>& AFolderIds,
        const std::string& ASearchText, int32_t AOffset, int32_t APageSize, int32_t& ATotalCount, bool AUnreadOnly,
        Domain::TMailMessageSortField ASortField, bool ASortDescending, int32_t AKnownTotalCount,
        bool AProgressiveCount) override;
    // The filter is written into the statement (texts through velmora_folded_contains,
    // registered on the connection by the constructor); the folder is read through the
    // index of its list order, so the read ends after AMaximum matches.
    std::vector<Domain::TMailMessage> GetFilteredMessageSummaries(const Core::TEntityId& AFolderId,
        const std::string& ASearchText, const Application::TMailSummaryFilter& AFilter,
        Application::TMailSummaryCursor& ACursor, int32_t AMaximum) override;

    // ---- Messages and attachments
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
    std::vector<Domain::TMailMessage> GetConversationMessages(const Core::TEntityId& AConversationId) override;
    std::vector<Domain::TMailMessage> GetMessagesBySendState(Domain::TMailSendState AState) override;
    bool TryGetMessage(const Core::TEntityId& AMessageId, Domain::TMailMessage& AMessage) override;
    std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId& AMessageId) override;
    void SaveMessage(const Domain::TMailMessage& AMessage) override;
    // One transaction under the file's write lease, taken now on the calling thread.
    std::unique_ptr<Application::IMailWriteBatch> BeginWriteBatch(const Core::TEntityId& AAccountId) override;
    void UpdateMessageSyncState(const Domain::TMailMessage& AMessage) override;
    void SaveAttachment(const Domain::TMailAttachment& AAttachment) override;
    void DeleteAttachment(const Core::TEntityId& AAttachmentId) override;
    void DeleteCachedMessage(const Core::TEntityId& AMessageId) override;

    // ---- Message state and the pending mail-operation queue
    void SetReadState(const Core::TEntityId& AMessageId, bool AIsRead) override;
    void SetFlagState(const Core::TEntityId& AMessageId, bool AIsFlagged) override;
    void SetCategories(const Core::TEntityId& AMessageId, const std::string& ACategories) override;
    void MoveMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId) override;
    int32_t MoveAllMessages(const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId) override;
    void DeleteMessage(const Core::TEntityId& AMessageId) override;
    std::vector<Domain::TMailOperation> GetPendingOperations(const Core::TEntityId& AAccountId) override;
    void CompleteOperation(const Core::TEntityId& AOperationId) override;
    void FailOperation(const Core::TEntityId& AOperationId, const std::string& AErrorText) override;
    bool MarkOperationSent(const Core::TEntityId& AOperationId, const std::string& AMark) override;
    bool MarkOperationSentAsRead(const Domain::TMailOperation& AOperation, const std::string& AMark) override;
    void RebaseQueuedOperations(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId,
        const std::string& AOldServerId, const std::string& ANewServerId) override;

private:
    enum TSearchForm : uint8_t {
        sfPattern,
        sfFullText,
    };
    enum TReadBodies : uint8_t {
        rbWithoutBodies,
        rbWithBodies,
    };

    // Folders
    void SaveFolderRow(const Domain::TMailFolder& AFolder);
    bool UpdateFolderRow(const Domain::TMailFolder& AFolder);
    bool TryGetFolder(const Core::TEntityId& AFolderId, Domain::TMailFolder& AFolder);
    void QueueFolderOperation(const Core::TEntityId& AFolderId, const Core::TEntityId& AAccountId,
        const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId, const std::string& AServerId,
        Domain::TMailOperationKind AKind, const std::string& ATextValue = {});
    void DeletePendingFolderOperations(const Core::TEntityId& AFolderId, const std::vector<Domain::TMailOperationKind>& AKinds);
    std::vector<Domain::TMailFolder> ReadFolders(TSqliteStatement& AStatement);

    // Messages
    static void ReadMessage(const TSqliteStatement& AStatement, TReadBodies ABodies, Domain::TMailMessage& AMessage);
    // The same with the column positions found once for the statement (a loop over rows);
    // AMessage is a new record (the fields the statement lacks keep their defaults).
    static void ReadMessage(
        const TSqliteStatement& AStatement, const TMailMessageColumns& AColumns, Domain::TMailMessage& AMessage);
    std::vector<Domain::TMailMessage> ReadMessages(TSqliteStatement& AStatement, TReadBodies ABodies);
    // Column AColumn of the row as ReadMessage reads a stored text: decoded, and with
    // ARepaired also repaired.
    static void ReadStoredText(const TSqliteStatement& AStatement, int AColumn, std::string& AInto, bool ARepaired);

    // Lists
    static std::string BuildFolderIdFilter(const std::vector<Core::TEntityId>& AFolderIds);
    static std::string BuildSummaryOrderBy(Domain::TMailMessageSortField ASortField, bool ASortDescending);
    // The category text and colour of the summaries from AFirst on, one query per chunk.
    void FillSummaryCategories(std::vector<Domain::TMailMessage>& AMessages, size_t AFirst = 0);
    std::vector<Domain::TMailMessage> ReadFolderList(
        const Core::TEntityId& AFolderId, const std::string& ASearchText, TReadBodies ABodies);
    // velmora_folded_contains on the connection (see MailRepositoryLists.cpp).
    static void RegisterListFunctions(TSqliteConnection& AConnection);

    // Search
    static bool HasFreeSearchText(const std::string& AText);
    static void AppendSearchFilter(std::string& AQuery, const std::string& AText, TSearchForm AForm);
    static void BindSearchParameters(TSqliteStatement& AQuery, const std::string& AText, TSearchForm AForm);

    TSearchForm DefaultSearchForm() const { return FFullTextSearchAvailable ? sfFullText : sfPattern; }

    // New messages of a write batch (MailRepositoryMessages.cpp): held in a temporary
    // table and inserted by one statement, before anything else of the repository reads
    // or writes, and at the batch's commit.
    friend class TSqliteMailWriteBatch;
    void FlushStagedMessages();
    // FlushStagedMessages when the message is among them.
    void FlushStagedMessage(const Core::TEntityId& AMessageId);

    TSqliteConnection* FConnection;
    // The outermost open batch that stages new messages, null when none does; the ids it
    // holds in the temporary table.
    TSqliteMailWriteBatch* FStagingBatch = nullptr;
    std::unordered_set<std::string> FStagedIds;
    bool FStagingTableReady = false;
    bool FFullTextSearchAvailable = false;
    // The file keeps message_folder_counts with its triggers: folder counts are read
    // from it instead of being counted from the folder's index entries.
    bool FFolderCountsAvailable = false;
};

// The current UTC time as stored date text.
std::string MailRepositoryNowText();

// Whether a server id names AFolder or a folder below it (whatever the server's separator).
bool NamesFolderOrBelow(std::string_view AServerId, std::string_view AFolder);

// The message row m is not snoozed: its state row, if any, holds no snooze time later
// than :now. A correlated test, which the engine takes after the row's other conditions.
extern const std::string_view MailRowNotSnoozedSql;

}
