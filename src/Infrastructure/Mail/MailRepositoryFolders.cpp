// Accounts, folders and favourites of TSqliteMailRepository, and the folder changes that
// are queued for the server (create, rename and move, copy).

#include "Infrastructure/Mail/MailRepository.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// The messages of folder f that are snoozed into the future, found from the snooze
// index of the state table (a handful of rows) rather than from the folder's messages.
// CROSS JOIN keeps that order.
std::string SnoozedOfFolderSql(std::string_view AAlsoOfMessage)
{
    // The fragment begins at FROM so that a caller can put its own SELECT list in front. It stands
    // as a subquery: f must be a folders row of the enclosing statement, and :now must be bound
    // there. AAlsoOfMessage is appended as raw SQL, so it has to start with a space and AND, or be
    // empty.
    return "FROM outlook_message_state s CROSS JOIN messages m ON m.id = s.message_id WHERE s.snoozed_until_utc IS NOT NULL "
           "AND s.snoozed_until_utc <> '' AND s.snoozed_until_utc > :now AND m.folder_id = f.id"
        + std::string(AAlsoOfMessage);
}

// The unread messages of folder f that are not snoozed: all unread ones, less the unread
// ones that are snoozed (a state row holds at most one snooze time per message). All
// unread ones are the folder's stored count when the file keeps them (one row, where a
// count reads every index entry of the folder: on a cold start, every index page), and
// otherwise counted in the partial index idx_messages_folder_unread without reading a
// message row.
std::string CountedUnreadSql(bool AStoredCounts)
{
    // A folder without a row in message_folder_counts reads as 0 through COALESCE. Without it the
    // subtraction below would yield NULL instead of a number.
    const std::string unread = AStoredCounts
        ? "COALESCE((SELECT c.unread_count FROM message_folder_counts c WHERE c.folder_id = f.id), 0)"
        : "(SELECT COUNT(*) FROM messages m WHERE m.folder_id = f.id AND m.is_read = 0)";
    // Only unread snoozed messages are subtracted, since read ones were never in the first number.
    // With 12 unread messages of which 3 are snoozed, and 2 read ones snoozed as well, the result
    // is 12 - 3 = 9. The outer parentheses let the difference stand as one operand in a larger
    // expression.
    return "(" + unread + " - (SELECT COUNT(*) " + SnoozedOfFolderSql(" AND m.is_read = 0") + "))";
}

// True for a folder with at least one snoozed message, read or unread, because no further
// condition is passed. EXISTS can stop at the first row found.
std::string AnySnoozedSql()
{
    return "EXISTS (SELECT 1 " + SnoozedOfFolderSql("") + ")";
}

// The aliases are the column names ReadFolders asks for. unread_count is left out on purpose of
// this list: each query adds its own expression under that alias, as the queries differ in how
// they count.
constexpr std::string_view FolderColumns
    = "f.id AS id, f.account_id AS account_id, f.parent_id AS parent_id, f.display_name AS display_name, "
      "f.folder_kind AS folder_kind, f.server_id AS server_id, f.sync_token AS sync_token, f.sort_order AS sort_order";

// Trim serves the test alone, so a name of nothing but spaces counts as no name, while a valid
// name is stored with its spaces as given.
bool IsNamedCustomFolder(const TMailFolder& folder)
{
    return folder.Kind == mfkCustom && !Core::Trim(folder.DisplayName).empty();
}

// The parent is not tested here, as an empty ParentId is allowed and is stored as NULL.
bool HasFolderIds(const TMailFolder& folder)
{
    return Core::IsEntityId(folder.Id) && Core::IsEntityId(folder.AccountId);
}

}

// Accounts with a positive sort_order come first in that order, the others after them: positions
// 0, 20 and 10 are listed as 10, 20, 0. Among accounts with equal positions the default one leads,
// then the name decides, then the id, which keeps the order stable. Disabled accounts are returned
// too, so a caller has to look at IsEnabled.
std::vector<TMailAccount> TSqliteMailRepository::GetAccounts()
{
    FlushStagedMessages();
    auto q = FConnection->Prepare(
        "SELECT id, display_name, email_address, provider, is_default, is_enabled, sort_order FROM accounts "
        "ORDER BY CASE WHEN sort_order > 0 THEN 0 ELSE 1 END, sort_order, is_default DESC, display_name COLLATE NOCASE, id");
    std::vector<TMailAccount> result;
    while (q.Step()) {
        TMailAccount account;
        account.Id = q.ColumnText("id");
        // The name is first decoded from the form the statement reports for stored text and then
        // repaired, so the repair works on decoded text. ReadFolders does the same for folder
        // names.
        account.DisplayName = RepairMisdecodedText(DecodeStoredText(q.ColumnText("display_name"), q.StoredTextForm()));
        account.EmailAddress = q.ColumnText("email_address");
        account.Provider = q.ColumnText("provider");
        account.IsDefault = q.ColumnBoolean("is_default");
        account.IsEnabled = q.ColumnBoolean("is_enabled");
        account.SortOrder = static_cast<int32_t>(q.ColumnInteger("sort_order"));
        result.push_back(std::move(account));
    }
    return result;
}

// Steps the statement to its end and keeps the order of its rows. The caller must have bound all
// parameters, and the statement must deliver the eight aliases of FolderColumns plus unread_count.
std::vector<TMailFolder> TSqliteMailRepository::ReadFolders(TSqliteStatement& AStatement)
{
    std::vector<TMailFolder> result;
    while (AStatement.Step()) {
        TMailFolder folder;
        folder.Id = AStatement.ColumnText("id");
        folder.AccountId = AStatement.ColumnText("account_id");
        folder.ParentId = AStatement.ColumnText("parent_id");
        folder.DisplayName = RepairMisdecodedText(DecodeStoredText(AStatement.ColumnText("display_name"), AStatement.StoredTextForm()));
        // The stored number is cast without a check, which makes the numeric values of
        // TMailFolderKind part of the database format: renumbering them would change the kind of
        // folders already saved.
        folder.Kind = static_cast<TMailFolderKind>(AStatement.ColumnInteger("folder_kind"));
        folder.ServerId = AStatement.ColumnText("server_id");
        folder.SyncToken = AStatement.ColumnText("sync_token");
        folder.SortOrder = static_cast<int32_t>(AStatement.ColumnInteger("sort_order"));
        folder.UnreadCount = static_cast<int32_t>(AStatement.ColumnInteger("unread_count"));
        result.push_back(std::move(folder));
    }
    return result;
}

// The join supplies the provider for the CASE and also leaves out folders whose account row is
// missing. Take an inbox summarised by the server with a stored count of 40 and 5 unread messages
// held locally: it shows 40. Once one of those 5 is snoozed, the CASE falls through to the local
// count and it shows 5 - 1 = 4.
std::vector<TMailFolder> TSqliteMailRepository::GetFolders(const Core::TEntityId& AAccountId)
{
    FlushStagedMessages();
    // An Exchange inbox whose content is summarised by the server keeps the server's
    // unread count, unless one of its messages is snoozed.
    const std::string sql = "SELECT " + std::string(FolderColumns)
        + ", CASE WHEN lower(a.provider) = 'exchange' AND f.folder_kind = 1 "
          "AND substr(f.sync_token, 1, 12) = 'ews-summary:' AND NOT "
        + AnySnoozedSql() + " THEN f.unread_count ELSE " + CountedUnreadSql(FFolderCountsAvailable)
        + " END AS unread_count FROM folders f JOIN accounts a ON a.id = f.account_id "
          "WHERE f.account_id = :account_id ORDER BY f.sort_order, f.display_name COLLATE NOCASE";
    auto q = FConnection->Prepare(sql);
    q.BindText(":account_id", AAccountId);
    // The name :now occurs in both the snooze test of the CASE and the snooze count, and SQLite
    // gives one value to all uses of a name. Both therefore judge the same moment, and a snooze
    // that is just running out cannot count in one and not in the other.
    q.BindText(":now", MailRepositoryNowText());
    return ReadFolders(q);
}

// Returns the unread count as stored in the folder row, without counting messages or looking at
// snoozes, so there is no :now to bind. Use GetFolders or GetNavigationFolders where snoozed
// messages must not count as unread.
std::vector<TMailFolder> TSqliteMailRepository::GetFolderTree(const Core::TEntityId& AAccountId)
{
    FlushStagedMessages();
    auto q = FConnection->Prepare("SELECT " + std::string(FolderColumns)
        + ", f.unread_count AS unread_count FROM folders f JOIN accounts a ON a.id = f.account_id "
          "WHERE f.account_id = :account_id ORDER BY f.sort_order, f.display_name COLLATE NOCASE");
    q.BindText(":account_id", AAccountId);
    return ReadFolders(q);
}

// Counts from the local messages for each folder, with no exception for a summarised Exchange
// inbox. For such an inbox the number can differ from the one GetFolders returns.
std::vector<TMailFolder> TSqliteMailRepository::GetNavigationFolders(const Core::TEntityId& AAccountId)
{
    FlushStagedMessages();
    const std::string sql = "SELECT " + std::string(FolderColumns) + ", " + CountedUnreadSql(FFolderCountsAvailable)
        + " AS unread_count FROM folders f WHERE f.account_id = :account_id "
          "ORDER BY f.sort_order, f.display_name COLLATE NOCASE";
    auto q = FConnection->Prepare(sql);
    q.BindText(":account_id", AAccountId);
    q.BindText(":now", MailRepositoryNowText());
    return ReadFolders(q);
}

bool TSqliteMailRepository::TryGetFolderByKind(const Core::TEntityId& AAccountId, TMailFolderKind AKind, TMailFolder& AFolder)
{
    FlushStagedMessages();
    // The result is cleared before the first return, so on false the caller holds a default folder
    // and not the data of an earlier call.
    AFolder = TMailFolder();
    if (!Core::IsEntityId(AAccountId))
        return false;
    // Several folders of an account may have the same kind. The one with the lowest sort_order
    // wins, and the id settles a tie, so repeated calls pick the same folder.
    auto q = FConnection->Prepare("SELECT " + std::string(FolderColumns)
        + ", f.unread_count AS unread_count FROM folders f WHERE f.account_id = :account_id AND f.folder_kind = :kind "
          "ORDER BY f.sort_order, f.id LIMIT 1");
    q.BindText(":account_id", AAccountId);
    q.BindInteger(":kind", static_cast<int64_t>(AKind));
    auto folders = ReadFolders(q);
    if (folders.empty())
        return false;
    AFolder = std::move(folders.front());
    return true;
}

std::vector<TMailFolder> TSqliteMailRepository::GetFoldersByServerIdPrefix(
    const Core::TEntityId& AAccountId, const std::string& APrefix)
{
    FlushStagedMessages();
    // An empty prefix would become the pattern % and match any server id that is not NULL, so it
    // returns no folders instead.
    if (!Core::IsEntityId(AAccountId) || APrefix.empty())
        return {};
    // LIKE reads % and _ as wildcards, and the backslash is the escape character named in the
    // statement, so all three are escaped to stand for themselves. The prefix a_b% becomes a\_b\%%
    // here: the last % is added after the loop, unescaped, and matches the rest of the server id.
    std::string pattern;
    for (char c : APrefix) {
        if (c == '\\' || c == '%' || c == '_')
            pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.push_back('%');
    auto q = FConnection->Prepare("SELECT " + std::string(FolderColumns)
        + ", f.unread_count AS unread_count FROM folders f WHERE f.account_id = :account_id "
          "AND f.server_id LIKE :pattern ESCAPE '\\' ORDER BY f.sort_order, f.display_name COLLATE NOCASE, f.id");
    q.BindText(":account_id", AAccountId);
    q.BindText(":pattern", pattern);
    return ReadFolders(q);
}

// The ids come from the favourites table alone, without a join to folders, in the order of their
// positions. The row id breaks a tie.
std::vector<Core::TEntityId> TSqliteMailRepository::GetFavoriteFolderIds()
{
    FlushStagedMessages();
    auto q = FConnection->Prepare("SELECT folder_id FROM folder_favorites ORDER BY sort_order, id");
    std::vector<Core::TEntityId> result;
    while (q.Step())
        result.push_back(q.ColumnText("folder_id"));
    return result;
}

void TSqliteMailRepository::SetFolderFavorite(const Core::TEntityId& AFolderId, bool AIsFavorite)
{
    FlushStagedMessages();
    if (!Core::IsEntityId(AFolderId))
        throw Core::EArgumentException("Folder ID must be a GUID.");
    // Taken before the highest position is read, so that reading it and inserting the new row
    // happen under the same lease.
    const auto lease = AcquireWriteLease(FConnection);
    // Removing a folder that is no favourite deletes no row and is not an error. The remaining
    // favourites keep their positions.
    if (!AIsFavorite) {
        auto remove = FConnection->Prepare("DELETE FROM folder_favorites WHERE folder_id = :folder_id");
        remove.BindText(":folder_id", AFolderId);
        remove.Execute();
        return;
    }
    // A new favourite goes to the end, 10 after the highest position: with 10 and 20 in the table
    // it gets 30, and in an empty table MAX is NULL, COALESCE makes it 0 and it gets 10.
    auto next = FConnection->Prepare("SELECT COALESCE(MAX(sort_order), 0) + 10 AS next_position FROM folder_favorites");
    int64_t position = 10;
    if (next.Step())
        position = next.ColumnInteger("next_position");
    // OR IGNORE skips the row without an error when it would break a uniqueness constraint of the
    // table.
    auto insert = FConnection->Prepare(
        "INSERT OR IGNORE INTO folder_favorites (id, folder_id, sort_order) VALUES (:id, :folder_id, :sort_order)");
    insert.BindText(":id", Core::NewEntityId());
    insert.BindText(":folder_id", AFolderId);
    insert.BindInteger(":sort_order", position);
    insert.Execute();
}

namespace {

// Shared by the insert and by the updates that write a whole row, so each of those statements has
// to name the same nine parameters. A new folder column must be added here and in all of them.
void BindFolderRow(TSqliteStatement& AStatement, const TMailFolder& AFolder)
{
    AStatement.BindText(":id", AFolder.Id);
    AStatement.BindText(":account_id", AFolder.AccountId);
    // A folder without a parent is stored with NULL, not with an empty text that would look like
    // the id of a parent.
    if (AFolder.ParentId.empty())
        AStatement.BindNull(":parent_id");
    else
        AStatement.BindText(":parent_id", AFolder.ParentId);
    AStatement.BindText(":display_name", AFolder.DisplayName);
    AStatement.BindInteger(":folder_kind", static_cast<int64_t>(AFolder.Kind));
    AStatement.BindText(":server_id", AFolder.ServerId);
    AStatement.BindText(":sync_token", AFolder.SyncToken);
    AStatement.BindInteger(":sort_order", AFolder.SortOrder);
    AStatement.BindInteger(":unread_count", AFolder.UnreadCount);
}

}

// False means that no row has this id under this account. The account is part of the condition, so
// a record with the wrong account cannot overwrite another account's folder. Takes no write lease
// itself; the callers hold one.
bool TSqliteMailRepository::UpdateFolderRow(const TMailFolder& AFolder)
{
    auto update = FConnection->Prepare(
        "UPDATE folders SET parent_id = :parent_id, display_name = :display_name, folder_kind = :folder_kind, "
        "server_id = :server_id, sync_token = :sync_token, sort_order = :sort_order, unread_count = :unread_count "
        "WHERE id = :id AND account_id = :account_id");
    BindFolderRow(update, AFolder);
    return update.Execute() > 0;
}

// Updates first and inserts only when no row was hit, so an existing row is changed in place and
// not deleted and written anew. These are two statements, so the caller must hold the write lease
// across both.
void TSqliteMailRepository::SaveFolderRow(const TMailFolder& AFolder)
{
    if (UpdateFolderRow(AFolder))
        return;
    auto insert = FConnection->Prepare(
        "INSERT INTO folders (id, account_id, parent_id, display_name, folder_kind, server_id, sync_token, sort_order, "
        "unread_count) VALUES (:id, :account_id, :parent_id, :display_name, :folder_kind, :server_id, :sync_token, "
        ":sort_order, :unread_count)");
    BindFolderRow(insert, AFolder);
    insert.Execute();
}

// Does not flush staged messages, unlike TryGetFolderByKind; UpdateFolder and CopyFolder call it
// inside their transaction, having flushed before. A malformed id gives false like an unknown one,
// not an exception.
bool TSqliteMailRepository::TryGetFolder(const Core::TEntityId& AFolderId, TMailFolder& AFolder)
{
    AFolder = TMailFolder();
    if (!Core::IsEntityId(AFolderId))
        return false;
    auto q = FConnection->Prepare(
        "SELECT " + std::string(FolderColumns) + ", f.unread_count AS unread_count FROM folders f WHERE f.id = :id");
    q.BindText(":id", AFolderId);
    auto folders = ReadFolders(q);
    if (folders.empty())
        return false;
    AFolder = std::move(folders.front());
    return true;
}

// Folder changes share the mail_operations table with its message columns: the folder id goes into
// message_id and a server id into message_server_id. Only the folder and account ids are checked,
// because source and target may be empty, as the target is for a rename or for a new folder
// without a parent.
void TSqliteMailRepository::QueueFolderOperation(const Core::TEntityId& AFolderId, const Core::TEntityId& AAccountId,
    const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId, const std::string& AServerId,
    TMailOperationKind AKind, const std::string& ATextValue)
{
    if (!Core::IsEntityId(AFolderId) || !Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Folder operation IDs must be GUIDs.");
    auto q = FConnection->Prepare(
        "INSERT INTO mail_operations (id, message_id, account_id, source_folder_id, target_folder_id, message_server_id, "
        "operation_kind, bool_value, text_value, created_utc) VALUES (:id, :message_id, :account_id, :source_folder_id, "
        ":target_folder_id, :message_server_id, :operation_kind, 0, :text_value, :created_utc)");
    q.BindText(":id", Core::NewEntityId());
    // DeletePendingFolderOperations and UpdateCachedFolder find a folder's queued changes by this
    // column, so it must hold the id of the folder that changes. For a copy that is the new
    // folder, not the source.
    q.BindText(":message_id", AFolderId);
    q.BindText(":account_id", AAccountId);
    q.BindText(":source_folder_id", ASourceFolderId);
    q.BindText(":target_folder_id", ATargetFolderId);
    q.BindText(":message_server_id", AServerId);
    q.BindInteger(":operation_kind", static_cast<int64_t>(AKind));
    q.BindText(":text_value", ATextValue);
    q.BindText(":created_utc", MailRepositoryNowText());
    q.Execute();
}

void TSqliteMailRepository::DeletePendingFolderOperations(
    const Core::TEntityId& AFolderId, const std::vector<TMailOperationKind>& AKinds)
{
    auto q = FConnection->Prepare("DELETE FROM mail_operations WHERE message_id = :message_id AND operation_kind = :kind");
    for (TMailOperationKind kind : AKinds) {
        // One prepared statement serves all kinds. SQLite refuses new values on a statement that
        // has been stepped until it is reset.
        q.Reset();
        q.BindText(":message_id", AFolderId);
        q.BindInteger(":kind", static_cast<int64_t>(kind));
        q.Execute();
    }
}

// Writes the whole record as given and queues nothing for the server. Unlike UpdateCachedFolder it
// also replaces name and parent while a change of the user is still queued.
void TSqliteMailRepository::SaveFolder(const TMailFolder& AFolder)
{
    FlushStagedMessages();
    if (!HasFolderIds(AFolder))
        throw Core::EArgumentException("Folder and account IDs must be GUIDs.");
    const auto lease = AcquireWriteLease(FConnection);
    SaveFolderRow(AFolder);
}

// Never inserts: false tells the caller that the folder is not in the store under this account.
// Suppose the user renamed Work to Projects and the rename is still queued: a report with the name
// Work leaves Projects in place, yet its sync token and unread count are taken over. Both CASE
// tests look for all four kinds, so a queued rename holds the parent as well.
bool TSqliteMailRepository::UpdateCachedFolder(const TMailFolder& AFolder)
{
    FlushStagedMessages();
    if (!HasFolderIds(AFolder))
        throw Core::EArgumentException("Folder and account IDs must be GUIDs.");
    // The statement carries the kinds as plain numbers. Renumbering the enumeration stops the
    // build here, where otherwise the test would silently look for the wrong operations.
    static_assert(mokCreateFolder == 6 && mokRenameFolder == 7 && mokMoveFolder == 8 && mokCopyFolder == 9,
        "the kinds of a queued folder change, as the statement below names them");
    const auto lease = AcquireWriteLease(FConnection);
    // What the server reports of a folder is its state as the server has it; while a local
    // creation, rename, move or copy of the folder waits in the queue, the folder's name and
    // place are the user's, and the queued change takes them to the server. The test and
    // the write are one statement, so a change the user makes meanwhile is never undone.
    auto update = FConnection->Prepare(
        "UPDATE folders SET "
        "parent_id = CASE WHEN EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = folders.id "
        "AND o.operation_kind IN (6, 7, 8, 9)) THEN parent_id ELSE :parent_id END, "
        "display_name = CASE WHEN EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = folders.id "
        "AND o.operation_kind IN (6, 7, 8, 9)) THEN display_name ELSE :display_name END, "
        "folder_kind = :folder_kind, server_id = :server_id, sync_token = :sync_token, sort_order = :sort_order, "
        "unread_count = :unread_count WHERE id = :id AND account_id = :account_id");
    BindFolderRow(update, AFolder);
    return update.Execute() > 0;
}

// Writes two columns only, so the name, parent, position and unread count in the caller's record
// may be out of date without harm. False means the folder is no longer there under this account.
bool TSqliteMailRepository::UpdateFolderSyncState(const TMailFolder& AFolder)
{
    FlushStagedMessages();
    if (!HasFolderIds(AFolder))
        throw Core::EArgumentException("Folder and account IDs must be GUIDs.");
    const auto lease = AcquireWriteLease(FConnection);
    auto update = FConnection->Prepare(
        "UPDATE folders SET server_id = :server_id, sync_token = :sync_token WHERE id = :id AND account_id = :account_id");
    update.BindText(":server_id", AFolder.ServerId);
    update.BindText(":sync_token", AFolder.SyncToken);
    update.BindText(":id", AFolder.Id);
    update.BindText(":account_id", AFolder.AccountId);
    return update.Execute() > 0;
}

void TSqliteMailRepository::CreateFolder(const TMailFolder& AFolder)
{
    FlushStagedMessages();
    if (!IsNamedCustomFolder(AFolder) || !HasFolderIds(AFolder))
        throw Core::EArgumentException("A custom folder with a name is required.");
    const auto lease = AcquireWriteLease(FConnection);
    // The folder row and its queue entry are written in one transaction, so that a folder is not
    // left behind without the operation that creates it on the server.
    InTransaction(*FConnection, [&] {
        SaveFolderRow(AFolder);
        // Must come before the new entry is queued, as it would delete that one too. Creating the
        // same folder again thus leaves a single creation in the queue and no older rename, move
        // or copy.
        DeletePendingFolderOperations(AFolder.Id, {mokCreateFolder, mokRenameFolder, mokMoveFolder, mokCopyFolder});
        // The folder itself is passed as the source and its parent as the target, which is empty
        // for a folder at the top level.
        QueueFolderOperation(AFolder.Id, AFolder.AccountId, AFolder.Id, AFolder.ParentId, AFolder.ServerId, mokCreateFolder);
    });
}

void TSqliteMailRepository::UpdateFolder(const TMailFolder& AFolder)
{
    FlushStagedMessages();
    // The ids are not tested here: a malformed folder id makes TryGetFolder return false and ends
    // in the exception for a missing folder.
    if (!IsNamedCustomFolder(AFolder))
        throw Core::EArgumentException("Only named custom folders can be changed.");
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMailFolder stored;
        if (!TryGetFolder(AFolder.Id, stored))
            throw Core::EInvalidOperation("The folder no longer exists.");
        // Without this test the update in SaveFolderRow would find no row for the other account
        // and go on to insert one. Like the test above it comes before the first write.
        if (stored.AccountId != AFolder.AccountId)
            throw Core::EInvalidOperation("A folder cannot change its account.");
        // The user changes the name and the place; what the server side keeps (its mailbox,
        // sync state and counts) stays as stored. The caller's record may have been read
        // before a run gave the folder its mailbox, and writing that back would cut the
        // folder off from it.
        TMailFolder changed = AFolder;
        // Kind and position still come from the caller's record, along with name and parent. The
        // three fields set here are the ones taken from the row just read under the write lease.
        changed.ServerId = stored.ServerId;
        changed.SyncToken = stored.SyncToken;
        changed.UnreadCount = stored.UnreadCount;
        SaveFolderRow(changed);
        // A folder without a server id has nothing on the server to rename or move, so only its
        // row changes. The return leaves the lambda, not the transaction half done: the row saved
        // above is kept.
        if (Core::Trim(stored.ServerId).empty())
            return;
        // The comparison is with the local row as it was before this save, not with the name on
        // the server. Renaming A to B and then back to A therefore queues a rename each time, and
        // the second replaces the first.
        if (!Core::AsciiEqualsIgnoreCase(stored.DisplayName, AFolder.DisplayName)) {
            DeletePendingFolderOperations(AFolder.Id, {mokRenameFolder});
            QueueFolderOperation(AFolder.Id, AFolder.AccountId, AFolder.Id, {}, stored.ServerId, mokRenameFolder);
        }
        // Tested apart from the name, so one call can queue both a rename and a move. An older
        // move is dropped first: after moves to X and then Y, the queue holds just the move to Y.
        if (stored.ParentId != AFolder.ParentId) {
            DeletePendingFolderOperations(AFolder.Id, {mokMoveFolder});
            QueueFolderOperation(AFolder.Id, AFolder.AccountId, AFolder.Id, AFolder.ParentId, stored.ServerId, mokMoveFolder);
        }
    });
}

void TSqliteMailRepository::CopyFolder(const Core::TEntityId& ASourceFolderId, const TMailFolder& ANewFolder)
{
    FlushStagedMessages();
    if (!IsNamedCustomFolder(ANewFolder) || !HasFolderIds(ANewFolder))
        throw Core::EArgumentException("A named target folder is required.");
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMailFolder source;
        // All three tests on the source run before the first write, so a refused copy leaves
        // neither a folder row nor a queue entry.
        if (!TryGetFolder(ASourceFolderId, source))
            throw Core::EInvalidOperation("The source folder no longer exists.");
        if (source.AccountId != ANewFolder.AccountId)
            throw Core::EInvalidOperation("A folder cannot be copied to another account directly.");
        // The queued copy names its source by server id, so a folder that has none yet cannot be
        // copied.
        if (Core::Trim(source.ServerId).empty())
            throw Core::EInvalidOperation("The source folder is not associated with the mail server.");
        SaveFolderRow(ANewFolder);
        // The entry is filed under the new folder, which lets UpdateCachedFolder keep that
        // folder's name and parent while the copy waits. The server id, however, is that of the
        // source, as the new folder is yet to be made from it.
        QueueFolderOperation(
            ANewFolder.Id, ANewFolder.AccountId, ASourceFolderId, ANewFolder.Id, source.ServerId, mokCopyFolder);
    });
}

}
