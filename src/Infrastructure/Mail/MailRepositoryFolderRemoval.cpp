// Folder removal in TSqliteMailRepository: deleting a custom folder and emptying the
// deleted-items folder (both queued for the server), dropping a cached folder that is
// gone on the server, and purging a cached folder tree or a shared mailbox's folders
// together with their attachment files.
//
// Removing a folder row takes its sub-folders, their messages and what hangs on those
// through the schema's cascades. Pending operations that touch removed folders are
// dropped, except moves that cross the border of the removed tree: they keep the server
// id of the vanishing end in text_value so that they can still be carried out.

#include "Infrastructure/Mail/MailRepository.h"
#include "Infrastructure/Mail/EmptiedTrash.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <set>
#include <tuple>
#include <unistd.h>

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// The folder :folder_id and every folder below it. UNION (not UNION ALL) ends the
// recursion even on a damaged tree with a cycle.
constexpr std::string_view SubtreeCte
    = "WITH RECURSIVE subtree(id) AS (SELECT id FROM folders WHERE id = :folder_id "
      "UNION SELECT f.id FROM folders f JOIN subtree s ON f.parent_id = s.id) ";

// Pending moves that cross the border of the subtree.
constexpr std::string_view InboundMove
    = "operation_kind = 2 AND target_folder_id IN (SELECT id FROM subtree) "
      "AND source_folder_id NOT IN (SELECT id FROM subtree)";
constexpr std::string_view OutboundMove
    = "operation_kind = 2 AND source_folder_id IN (SELECT id FROM subtree) "
      "AND target_folder_id NOT IN (SELECT id FROM subtree)";
// The read, flag and deletion rows queued behind a pending move out of the subtree: they
// name the message where the server still has it, in the subtree, and go with the move.
constexpr std::string_view BehindOutboundMove
    = "operation_kind IN (0, 1, 3) AND source_folder_id IN (SELECT id FROM subtree) AND message_id IN "
      "(SELECT message_id FROM mail_operations WHERE operation_kind = 2 AND source_folder_id IN (SELECT id FROM subtree) "
      "AND target_folder_id NOT IN (SELECT id FROM subtree))";
// The other rows of a message whose pending move goes into the subtree: the message goes
// with the folder.
constexpr std::string_view BehindInboundMove
    = "operation_kind <> 2 AND message_id IN (SELECT message_id FROM mail_operations WHERE operation_kind = 2 "
      "AND target_folder_id IN (SELECT id FROM subtree) AND source_folder_id NOT IN (SELECT id FROM subtree))";
// The row's message lies outside the subtree now: the user moved it on after a move into
// the subtree that stays queued as it was (a run sent it, or a folder copy queued after it
// copies the message where it takes it), and the later move takes it out again. A message
// deleted for good has no row and is not moved on.
constexpr std::string_view MovedOnOut
    = "EXISTS (SELECT 1 FROM messages r WHERE r.id = mail_operations.message_id "
      "AND r.folder_id NOT IN (SELECT id FROM subtree))";
// A move a run sent, whose answer may have been lost (its sent mark kept, or from a store
// written before the mark, tried without an error).
constexpr std::string_view SentMove
    = "(TRIM(sent_mark) <> '' OR (attempt_count > 0 AND TRIM(last_error) = ''))";
// A copy of a folder of the subtree into a folder outside it, queued before the removal: the
// copy is the user's and is made first, from the mailbox the copy names (its
// message_server_id) when the folder is gone.
constexpr std::string_view OutboundCopy
    = "operation_kind = 9 AND source_folder_id IN (SELECT id FROM subtree) "
      "AND target_folder_id NOT IN (SELECT id FROM subtree) AND TRIM(message_server_id) <> ''";
// A kept copy (OutboundCopy) queued after the row at hand.
constexpr std::string_view CopiedAfter
    = "EXISTS (SELECT 1 FROM mail_operations c WHERE c.account_id = mail_operations.account_id AND c.operation_kind = 9 "
      "AND c.source_folder_id IN (SELECT id FROM subtree) AND c.target_folder_id NOT IN (SELECT id FROM subtree) "
      "AND TRIM(c.message_server_id) <> '' AND (c.created_utc > mail_operations.created_utc "
      "OR (c.created_utc = mail_operations.created_utc AND c.rowid > mail_operations.rowid)))";
// A kept copy queued after the move at hand of the folder the move leads into, or of one
// above it: that copy holds the message the move brings. A copy of another folder of the
// subtree does not, and keeps no move into a folder beside it.
std::string CopiedIntoAfter()
{
    std::string sql(CopiedAfter);
    sql.pop_back(); // the EXISTS takes one condition more
    return sql + " AND c.source_folder_id IN (WITH RECURSIVE above(id) AS (SELECT mail_operations.target_folder_id "
                 "UNION SELECT f.parent_id FROM folders f JOIN above a ON f.id = a.id WHERE TRIM(COALESCE(f.parent_id, '')) <> '') "
                 "SELECT id FROM above))";
}
// A read, flag or deletion in the subtree, when CopiedAfter follows.
constexpr std::string_view InSubtreeBefore
    = "operation_kind IN (0, 1, 3) AND source_folder_id IN (SELECT id FROM subtree) AND ";
constexpr std::string_view TouchesSubtree
    = "(source_folder_id IN (SELECT id FROM subtree) OR target_folder_id IN (SELECT id FROM subtree))";

std::string Sql(std::initializer_list<std::string_view> parts)
{
    std::string result;
    for (std::string_view part : parts)
        result += part;
    return result;
}

void RunForFolder(TSqliteConnection& connection, const std::string& sql, const Core::TEntityId& folderId)
{
    auto q = connection.Prepare(sql);
    q.BindText(":folder_id", folderId);
    q.Execute();
}

int32_t CountForFolder(TSqliteConnection& connection, const std::string& sql, const Core::TEntityId& folderId)
{
    auto q = connection.Prepare(sql);
    q.BindText(":folder_id", folderId);
    return q.Step() ? static_cast<int32_t>(q.ColumnInteger("item_count")) : 0;
}

void CheckFolderId(const Core::TEntityId& folderId)
{
    if (!Core::IsEntityId(folderId))
        throw Core::EArgumentException("Folder ID must be a GUID.");
}

struct TFolderIdentity {
    Core::TEntityId AccountId;
    std::string ServerId;
    std::string SyncToken;
};

// Whether the account's server keeps a deleted folder, with what it holds, in its deleted
// items (Exchange and Microsoft 365 do; an IMAP server removes the mailbox and its messages).
bool FolderDeletionKeepsItems(TSqliteConnection& connection, const Core::TEntityId& accountId)
{
    auto q = connection.Prepare("SELECT lower(provider) AS provider FROM accounts WHERE id = :id");
    q.BindText(":id", accountId);
    if (!q.Step())
        return false;
    const std::string provider = Core::TrimCopy(q.ColumnText("provider"));
    return provider == "exchange" || provider == "office365";
}

bool TryGetFolderOfKind(
    TSqliteConnection& connection, const Core::TEntityId& folderId, TMailFolderKind kind, TFolderIdentity& folder)
{
    auto q = connection.Prepare(
        "SELECT account_id, server_id, sync_token FROM folders WHERE id = :id AND folder_kind = :kind");
    q.BindText(":id", folderId);
    q.BindInteger(":kind", kind);
    if (!q.Step())
        return false;
    folder.AccountId = q.ColumnText("account_id");
    folder.ServerId = q.ColumnText("server_id");
    folder.SyncToken = q.ColumnText("sync_token");
    return true;
}

// The distinct non-empty attachment paths (decoded) of the messages that the query
// selects; the query returns them in a column local_path.
std::set<std::string> CollectAttachmentPaths(TSqliteStatement& query)
{
    // Ordered and compared byte for byte: on this file system "A.pdf" and "a.pdf" are
    // two files.
    std::set<std::string> paths;
    while (query.Step()) {
        std::string path = DecodeStoredText(query.ColumnText("local_path"), query.StoredTextForm());
        if (!Core::Trim(path).empty())
            paths.insert(std::move(path));
    }
    return paths;
}

bool IsEmptyDirectory(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_empty(path, error) && !error;
}

// Deletes the attachment files that lie below the attachment root, then the directories
// that directly held one of them when they are left empty. Paths are compared as the
// file system does, letter case included. A file that cannot be deleted raises
// EInOutError and stops before the next one.
void RemoveAttachmentFiles(const std::set<std::string>& paths, const std::string& attachmentRoot)
{
    if (Core::Trim(attachmentRoot).empty())
        return;
    const std::string root = StorageFiles::FullPath(attachmentRoot);
    std::set<std::string> directories;
    for (const std::string& stored : paths) {
        const std::string path = StorageFiles::FullPath(stored);
        if (path == root || !StorageFiles::IsPathBelowOrEqual(path, root))
            continue;
        if (StorageFiles::PathExists(path)) {
            // DeleteAttachmentFile ends with the unlink; its errno tells why a file
            // that is still there could not be deleted.
            errno = 0;
            DeleteAttachmentFile(root, path);
            const int error = errno;
            if (StorageFiles::PathExists(path)) {
                const int code = error != 0 ? error : EIO;
                throw EInOutError(
                    Core::FormatMessage("Cannot delete %s: %s", {path, StorageFiles::SystemErrorText(code)}), code);
            }
        }
        const std::string directory = StorageFiles::ExtractFileDir(path);
        if (directory != root && StorageFiles::IsPathBelowOrEqual(directory, root))
            directories.insert(directory);
    }
    for (const std::string& directory : directories) {
        if (StorageFiles::DirectoryExists(directory) && IsEmptyDirectory(directory))
            ::rmdir(directory.c_str());
    }
}

}

void TSqliteMailRepository::DeleteFolder(const Core::TEntityId& AFolderId)
{
    FlushStagedMessages();
    CheckFolderId(AFolderId);
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TFolderIdentity folder;
        if (!TryGetFolderOfKind(*FConnection, AFolderId, mfkCustom, folder))
            return;
        // A folder moved into this one whose move has not reached the server (its queued
        // move goes with the others below) still has its mailbox where it was: that
        // mailbox goes by a deletion of its own, or it would come back at the next visit.
        // One below another such folder goes with that one.
        static_assert(mokMoveFolder == 8, "the kind of a folder move, as the statement below names it");
        std::vector<std::tuple<Core::TEntityId, std::string, std::string>> movedIn;
        auto below = FConnection->Prepare(Sql({SubtreeCte,
            "SELECT id, server_id, sync_token FROM folders f WHERE id IN (SELECT id FROM subtree) AND id <> :folder_id "
            "AND TRIM(server_id) <> '' AND EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = f.id "
            "AND o.operation_kind = 8) ORDER BY LENGTH(server_id), rowid"}));
        below.BindText(":folder_id", AFolderId);
        while (below.Step()) {
            const std::string serverId = Core::TrimCopy(below.ColumnText("server_id"));
            if (NamesFolderOrBelow(serverId, folder.ServerId)
                || std::any_of(movedIn.begin(), movedIn.end(),
                    [&](const auto& A) { return NamesFolderOrBelow(serverId, std::get<1>(A)); }))
                continue;
            movedIn.emplace_back(below.ColumnText("id"), serverId, below.ColumnText("sync_token"));
        }
        // A message moved into the folder and not yet uploaded goes with the folder: its
        // move becomes the one delete from where the server has it (the folder may have no
        // mailbox yet to move it into). Where a copy of the folder was queued after the
        // move, the copy holds the message: the move is made first, into the mailbox it
        // names (text_value), with the changes behind it, and the deletion comes after; a
        // copy of another folder of the tree holds nothing the move brings.
        // A message the user moved on out of the folder was not in it when it went: where
        // the move into the folder never reached the server, the later move (from where
        // the server has the message) is the whole of it; a move a run sent may have put
        // it there, and it is made into the mailbox it names before the later one.
        static_assert(mokMove == 2, "the kind of a move, as the statement below names it");
        RunForFolder(*FConnection,
            Sql({SubtreeCte, "DELETE FROM mail_operations WHERE ", InboundMove, " AND ", MovedOnOut, " AND NOT ", SentMove,
                " AND NOT ", CopiedIntoAfter(), " AND EXISTS (SELECT 1 FROM mail_operations l WHERE l.message_id = "
                "mail_operations.message_id AND l.id <> mail_operations.id AND l.operation_kind = 2)"}),
            AFolderId);
        // Exchange and Microsoft 365 keep a deleted folder in the deleted items with what it
        // holds: there a move into a folder the server has is made first too, and the
        // changes queued for the folder's messages still go, before the folder's deletion.
        const bool keepsItsItems = FolderDeletionKeepsItems(*FConnection, folder.AccountId);
        const std::string keptMove = keepsItsItems
            ? Sql({"(", InboundMove, " AND (", CopiedIntoAfter(), " OR ", MovedOnOut, " OR EXISTS (SELECT 1 FROM folders t WHERE t.id = "
                  "mail_operations.target_folder_id AND TRIM(t.server_id) <> '')))"})
            : Sql({"(", InboundMove, " AND (", CopiedIntoAfter(), " OR ", MovedOnOut, "))"});
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET text_value = COALESCE((SELECT t.server_id FROM folders t "
                "WHERE t.id = mail_operations.target_folder_id), '') WHERE ",
                keptMove}),
            AFolderId);
        // There a move into a folder the server never had goes to the deleted items instead.
        if (keepsItsItems) {
            constexpr std::string_view trashFolder
                = "FROM folders t WHERE t.account_id = :account AND t.folder_kind = :trash AND TRIM(t.server_id) <> ''";
            auto trash = FConnection->Prepare(Sql({SubtreeCte, "UPDATE mail_operations SET target_folder_id = (SELECT t.id ", trashFolder,
                " LIMIT 1), text_value = (SELECT t.server_id ", trashFolder, " LIMIT 1) WHERE ", InboundMove, " AND NOT ", keptMove,
                " AND EXISTS (SELECT 1 ", trashFolder, ")"}));
            trash.BindText(":folder_id", AFolderId);
            trash.BindText(":account", folder.AccountId);
            trash.BindInteger(":trash", mfkDeleted);
            trash.Execute();
        }
        if (!keepsItsItems)
            RunForFolder(*FConnection,
                Sql({SubtreeCte, "DELETE FROM mail_operations WHERE operation_kind <> 2 AND message_id IN (SELECT message_id "
                    "FROM mail_operations WHERE ", InboundMove, " AND NOT ", keptMove, ")"}),
                AFolderId);
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET operation_kind = 3, target_folder_id = '', text_value = CASE WHEN EXISTS "
                "(SELECT 1 FROM folders s WHERE s.id = mail_operations.source_folder_id) THEN '' ELSE text_value END WHERE ",
                InboundMove, " AND NOT ", keptMove}),
            AFolderId);
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET text_value = COALESCE((SELECT s.server_id FROM folders s "
                "WHERE s.id = mail_operations.source_folder_id), '') WHERE (",
                OutboundMove, ") OR (", BehindOutboundMove, ")"}),
            AFolderId);
        // A read, flag or deletion in the folder queued before a kept copy sets what the
        // copy holds: it is carried out first, in the mailbox it names.
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET text_value = COALESCE((SELECT s.server_id FROM folders s "
                "WHERE s.id = mail_operations.source_folder_id), '') WHERE ", InSubtreeBefore, CopiedAfter}),
            AFolderId);
        static_assert(mokSetRead == 0 && mokSetFlag == 1 && mokSetCategories == 10, "the kinds the statement below keeps");
        RunForFolder(*FConnection,
            Sql({SubtreeCte, "DELETE FROM mail_operations WHERE ", TouchesSubtree, " AND NOT (((", InboundMove,
                ") OR (", OutboundMove, ") OR (", BehindOutboundMove, ") OR (", InSubtreeBefore, CopiedAfter,
                ")) AND TRIM(text_value) <> '') AND NOT (", OutboundCopy, ")",
                keepsItsItems ? " AND NOT (operation_kind IN (0, 1, 3, 10) AND source_folder_id IN (SELECT id FROM subtree))" : ""}),
            AFolderId);
        // The deletion keeps the folder's sync state: a rename of its mailbox may be on its
        // way, and the account's upload reads there the name it asked the server for.
        if (!Core::Trim(folder.ServerId).empty())
            QueueFolderOperation(
                AFolderId, folder.AccountId, AFolderId, {}, folder.ServerId, mokDeleteFolder, folder.SyncToken);
        for (const auto& [id, serverId, syncToken] : movedIn)
            QueueFolderOperation(id, folder.AccountId, id, {}, serverId, mokDeleteFolder, syncToken);
        auto remove = FConnection->Prepare("DELETE FROM folders WHERE id = :id AND folder_kind = :kind");
        remove.BindText(":id", AFolderId);
        remove.BindInteger(":kind", mfkCustom);
        remove.Execute();
    });
}

void TSqliteMailRepository::EmptyTrash(
    const Core::TEntityId& AFolderId, int32_t& ADeletedMessageCount, int32_t& ADeletedFolderCount)
{
    FlushStagedMessages();
    ADeletedMessageCount = 0;
    ADeletedFolderCount = 0;
    CheckFolderId(AFolderId);
    const auto lease = AcquireWriteLease(FConnection);
    int32_t messageCount = 0;
    int32_t folderCount = 0;
    InTransaction(*FConnection, [&] {
        TFolderIdentity folder;
        if (!TryGetFolderOfKind(*FConnection, AFolderId, mfkDeleted, folder))
            throw Core::EInvalidOperation("Only the Deleted Items folder can be emptied.");
        messageCount = CountForFolder(*FConnection,
            Sql({SubtreeCte,
                "SELECT COUNT(*) AS item_count FROM messages WHERE folder_id IN (SELECT id FROM subtree)"}),
            AFolderId);
        folderCount = CountForFolder(*FConnection,
            Sql({SubtreeCte, "SELECT COUNT(*) AS item_count FROM subtree WHERE id <> :folder_id"}), AFolderId);

        // The server removes what the trash held now, by the server ids listed here, and
        // never what reaches it later (a message deleted after this, whose move may be
        // carried out first); see EmptiedTrash.h. A message whose move into the trash still
        // waits has its UID of the folder it came from: it goes by that move (below).
        std::string listed = std::string(EmptyTrashListMarker) + "\n";
        for (char c : folder.SyncToken)
            if (c != '\n' && c != '\r')
                listed += c;
        listed += '\n';
        // A message of the trash deleted for good before is listed too: its row is gone and
        // its queued deletion goes with the others below (a deletion behind a move out of
        // the trash stays with that move).
        static_assert(mokDelete == 3 && mokMove == 2, "the kinds the statement below names");
        auto held = FConnection->Prepare(
            "SELECT server_id AS listed_id, 0 AS part, rowid AS position FROM messages m WHERE folder_id = :folder_id "
            "AND TRIM(server_id) <> '' AND NOT EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = m.id AND "
            "o.operation_kind = 2 AND o.target_folder_id = :folder_id) "
            "UNION ALL SELECT message_server_id, 1, rowid FROM mail_operations o WHERE operation_kind = 3 AND "
            "source_folder_id = :folder_id AND TRIM(message_server_id) <> '' AND NOT EXISTS (SELECT 1 FROM "
            "mail_operations m WHERE m.message_id = o.message_id AND m.operation_kind = 2) ORDER BY part, position");
        held.BindText(":folder_id", AFolderId);
        while (held.Step())
            listed += Core::TrimCopy(held.ColumnText("listed_id")) + "\n";
        auto below = FConnection->Prepare(
            "SELECT server_id FROM folders WHERE parent_id = :folder_id AND TRIM(server_id) <> '' ORDER BY rowid");
        below.BindText(":folder_id", AFolderId);
        while (below.Step())
            listed += std::string(EmptiedFolderPrefix) + Core::TrimCopy(below.ColumnText("server_id")) + "\n";
        // A message moved into the trash and not yet uploaded is deleted on the server
        // from the folder it came from: its move becomes the one delete. A move that went
        // out and whose answer was lost may have put it into the trash already: it stays,
        // and a delete queued behind it follows the message to where the move leaves it.
        // A message the user moved out of the trash again was not emptied: its moves and
        // the changes behind them stay as they are.
        RunForFolder(*FConnection, Sql({SubtreeCte, "DELETE FROM mail_operations WHERE ", BehindInboundMove, " AND NOT ", MovedOnOut}), AFolderId);
        {
            auto sent = FConnection->Prepare(Sql({SubtreeCte,
                "SELECT message_id, account_id, source_folder_id, message_server_id, text_value, internet_message_id "
                "FROM mail_operations WHERE ", InboundMove, " AND ", SentMove, " AND NOT ", MovedOnOut}));
            sent.BindText(":folder_id", AFolderId);
            auto behind = FConnection->Prepare(
                "INSERT INTO mail_operations (id, message_id, account_id, source_folder_id, target_folder_id, "
                "message_server_id, operation_kind, bool_value, text_value, internet_message_id, created_utc, attempt_count, "
                "last_error) VALUES (:id, :message_id, :account_id, :source_folder_id, '', :message_server_id, 3, 0, "
                ":text_value, :internet_message_id, :created_utc, 0, '')");
            const std::string now = MailRepositoryNowText();
            while (sent.Step()) {
                behind.Reset();
                behind.BindText(":id", Core::NewEntityId());
                behind.BindText(":message_id", sent.ColumnText("message_id"));
                behind.BindText(":account_id", sent.ColumnText("account_id"));
                behind.BindText(":source_folder_id", sent.ColumnText("source_folder_id"));
                behind.BindText(":message_server_id", sent.ColumnText("message_server_id"));
                behind.BindText(":text_value", sent.ColumnText("text_value"));
                behind.BindText(":internet_message_id", sent.ColumnText("internet_message_id"));
                behind.BindText(":created_utc", now);
                behind.Execute();
            }
        }
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET operation_kind = 3, target_folder_id = '', text_value = CASE WHEN EXISTS "
                "(SELECT 1 FROM folders s WHERE s.id = mail_operations.source_folder_id) THEN '' ELSE text_value END WHERE ", InboundMove,
                " AND NOT ", SentMove, " AND NOT ", MovedOnOut}),
            AFolderId);
        // A message the user moved out of the trash and back again, where the move out
        // stays queued as it was (a run sent it, or a folder copy queued after it copies the
        // message where it takes it): the move back becomes the one delete, behind the move
        // out, and follows the message to where that move leaves it.
        static_assert(mokDelete == 3 && mokMove == 2, "the kinds the statement below names");
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET operation_kind = 3, target_folder_id = '' WHERE operation_kind = 2 "
                "AND source_folder_id IN (SELECT id FROM subtree) AND target_folder_id IN (SELECT id FROM subtree) "
                "AND message_id IN (SELECT id FROM messages WHERE folder_id IN (SELECT id FROM subtree)) AND EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = "
                "mail_operations.message_id AND o.id <> mail_operations.id AND ", OutboundMove, ")"}),
            AFolderId);
        RunForFolder(*FConnection,
            Sql({SubtreeCte,
                "UPDATE mail_operations SET text_value = COALESCE((SELECT s.server_id FROM folders s "
                "WHERE s.id = mail_operations.source_folder_id), '') WHERE (",
                OutboundMove, ") OR (", BehindOutboundMove, ")"}),
            AFolderId);
        // An earlier emptying that still waits keeps its own list: it is not this one's; a
        // sent move into the trash stays with the delete behind it.
        static_assert(mokEmptyTrash == 5, "the kind of an emptying, as the statement below names it");
        RunForFolder(*FConnection,
            Sql({SubtreeCte, "DELETE FROM mail_operations WHERE operation_kind <> 5 AND NOT ((", InboundMove, ") AND (", SentMove,
                " OR ", MovedOnOut, ")) AND ", TouchesSubtree, " AND NOT (((", OutboundMove, ") OR (", BehindOutboundMove,
                ")) AND TRIM(text_value) <> '') AND NOT (", OutboundCopy, ")"}),
            AFolderId);

        QueueFolderOperation(AFolderId, folder.AccountId, AFolderId, {}, folder.ServerId, mokEmptyTrash, listed);

        auto messages = FConnection->Prepare("DELETE FROM messages WHERE folder_id = :folder_id");
        messages.BindText(":folder_id", AFolderId);
        messages.Execute();
        auto folders = FConnection->Prepare("DELETE FROM folders WHERE parent_id = :folder_id AND folder_kind = :kind");
        folders.BindText(":folder_id", AFolderId);
        folders.BindInteger(":kind", mfkCustom);
        folders.Execute();
    });
    ADeletedMessageCount = messageCount;
    ADeletedFolderCount = folderCount;
}

void TSqliteMailRepository::DeleteCachedFolder(const Core::TEntityId& AFolderId)
{
    FlushStagedMessages();
    CheckFolderId(AFolderId);
    const auto lease = AcquireWriteLease(FConnection);
    auto remove = FConnection->Prepare("DELETE FROM folders WHERE id = :id AND folder_kind = :kind");
    remove.BindText(":id", AFolderId);
    remove.BindInteger(":kind", mfkCustom);
    remove.Execute();
}

void TSqliteMailRepository::PurgeCachedFolderTree(const Core::TEntityId& AFolderId, const std::string& AAttachmentRoot)
{
    FlushStagedMessages();
    CheckFolderId(AFolderId);
    {
        auto paths = FConnection->Prepare(Sql({SubtreeCte,
            "SELECT DISTINCT a.local_path AS local_path FROM attachments a JOIN messages m ON m.id = a.message_id "
            "WHERE m.folder_id IN (SELECT id FROM subtree) AND a.local_path <> ''"}));
        paths.BindText(":folder_id", AFolderId);
        // Files go first and without the write lease; a file error leaves the rows, so
        // the purge can run again.
        RemoveAttachmentFiles(CollectAttachmentPaths(paths), AAttachmentRoot);
    }
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        RunForFolder(*FConnection,
            Sql({SubtreeCte, "DELETE FROM mail_operations WHERE ", TouchesSubtree,
                " OR message_id IN (SELECT id FROM messages WHERE folder_id IN (SELECT id FROM subtree))"}),
            AFolderId);
        auto remove = FConnection->Prepare("DELETE FROM folders WHERE id = :id");
        remove.BindText(":id", AFolderId);
        remove.Execute();
    });
}

void TSqliteMailRepository::PurgeSharedMailboxCache(
    const Core::TEntityId& AAccountId, const std::string& AOwnerAddress, const std::string& AAttachmentRoot)
{
    FlushStagedMessages();
    if (!Core::IsEntityId(AAccountId))
        throw Core::EArgumentException("Account ID must be a GUID.");
    const std::string owner = Core::AsciiLowerCase(Core::Trim(AOwnerAddress));
    if (owner.empty())
        throw Core::EArgumentException("Shared mailbox owner must not be empty.");

    // The shared mailbox's root folders as the Exchange and Graph synchronizers name
    // them, and every folder below them.
    constexpr std::string_view IsSharedRoot
        = "(server_id = :ews_root OR server_id = :graph_root "
          "OR substr(server_id, 1, length(:ews_prefix)) = :ews_prefix)";
    const std::string sharedCte = Sql({"WITH RECURSIVE shared(id) AS (SELECT id FROM folders "
                                       "WHERE account_id = :account_id AND ",
        IsSharedRoot, " UNION SELECT f.id FROM folders f JOIN shared s ON f.parent_id = s.id) "});
    auto bind = [&](TSqliteStatement& q) {
        q.BindText(":account_id", AAccountId);
        q.BindText(":ews_root", "ews-shared-mailbox:" + owner);
        q.BindText(":graph_root", "graph-shared-mailbox:" + owner);
        q.BindText(":ews_prefix", "ews-shared:" + owner + "|");
    };
    {
        auto paths = FConnection->Prepare(sharedCte
            + "SELECT DISTINCT a.local_path AS local_path FROM attachments a JOIN messages m ON m.id = a.message_id "
              "WHERE m.folder_id IN (SELECT id FROM shared) AND a.local_path <> ''");
        bind(paths);
        RemoveAttachmentFiles(CollectAttachmentPaths(paths), AAttachmentRoot);
    }
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        auto operations = FConnection->Prepare(sharedCte
            + "DELETE FROM mail_operations WHERE account_id = :account_id AND (source_folder_id IN (SELECT id FROM shared) "
              "OR target_folder_id IN (SELECT id FROM shared) "
              "OR message_id IN (SELECT id FROM messages WHERE folder_id IN (SELECT id FROM shared)))");
        bind(operations);
        operations.Execute();
        auto roots = FConnection->Prepare(Sql({"DELETE FROM folders WHERE account_id = :account_id AND ", IsSharedRoot}));
        bind(roots);
        roots.Execute();
    });
}

}
