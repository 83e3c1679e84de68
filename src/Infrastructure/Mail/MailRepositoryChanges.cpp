// Local message changes of TSqliteMailRepository (read, flag, categories, move, delete)
// and the pending mail-operation queue that carries them to the server.
//
// Every change is applied, queued and guarded by its mutation barrier in one
// transaction, so a synchronizer that reads the queue sees all of a change or none of
// it. The queue keeps one row per message and kind: the latest change. A move keeps the
// message's server-side origin: while a move is pending, a later move of the same
// message keeps the source folder and server id of the pending one, so A -> B -> C is
// queued as one move A -> C (the server still holds the message in A under A's id); the
// replaced move takes its place in the queue by its own time, so that a change made
// between the two (the trash emptied, a folder copied) is carried out before it. Any
// other change of a message whose move is pending names it where the server has it too
// (the move's source and id): when the move is replaced by a later one, or dropped since
// the message went back, the change still names that message. The replay of the move
// brings the changes behind it to where the message went (RebaseQueuedOperations).

#include "Infrastructure/Mail/MailRepository.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

namespace Velmora::Infrastructure {

using namespace Domain;

namespace {

// How long a local change keeps winning over what the server reports.
constexpr int BarrierLifetimeMinutes = 120;

struct TMessageLocation {
    Core::TEntityId AccountId;
    Core::TEntityId FolderId;
    std::string ServerId;  // as stored
    std::string InternetMessageId;  // as stored
    bool IsRead = false;
};

// The message's account, folder and server id as stored; false when the id is no entity
// id or no message has it.
bool TryGetMessageLocation(TSqliteConnection& connection, const Core::TEntityId& messageId, TMessageLocation& location)
{
    location = TMessageLocation();
    if (!Core::IsEntityId(messageId))
        return false;
    auto q = connection.Prepare(
        "SELECT account_id, folder_id, server_id, internet_message_id, is_read FROM messages WHERE id = :id");
    q.BindText(":id", messageId);
    if (!q.Step())
        return false;
    location.AccountId = q.ColumnText("account_id");
    location.FolderId = q.ColumnText("folder_id");
    location.ServerId = q.ColumnText("server_id");
    location.InternetMessageId = q.ColumnText("internet_message_id");
    location.IsRead = q.ColumnBoolean("is_read");
    return true;
}

bool IsBarrierKind(TMailOperationKind kind)
{
    return kind == mokSetRead || kind == mokSetFlag || kind == mokMove || kind == mokDelete;
}

// Queues one change of a message that has been on the server, replacing the pending
// change of the same kind, and renews its barrier. A message without a server id (never
// uploaded) queues nothing. Runs inside the caller's transaction.
void QueueMessageOperation(TSqliteConnection& connection, const TMessageLocation& location,
    const Core::TEntityId& messageId, TMailOperationKind kind, bool value, const Core::TEntityId& target,
    const std::string& text, const std::string& now)
{
    if (Core::Trim(location.ServerId).empty())
        return;

    Core::TEntityId source = location.FolderId;
    std::string serverId = location.ServerId;
    std::string textValue = text;
    bool queueRow = true;
    // A pending move that a run sent and whose answer it did not see (its sent mark kept,
    // or, from a store written before the mark, counted as tried with no error): the
    // server may have carried it out. It stays as it is, and a later move goes in a row of
    // its own behind it, from where the first one leaves the message.
    std::string attempted;
    // The server has not seen the pending move: the message is still in that move's
    // source folder under that server id.
    // A folder copy queued after the pending move copies the message where that move takes
    // it: the move stays as it is too.
    auto pending = connection.Prepare(
        "SELECT o.id, o.source_folder_id, o.message_server_id, o.text_value, o.attempt_count, o.last_error, o.sent_mark, "
        "EXISTS (SELECT 1 FROM mail_operations c WHERE c.account_id = o.account_id AND c.operation_kind = 9 "
        "AND (c.created_utc > o.created_utc OR (c.created_utc = o.created_utc AND c.rowid > o.rowid))) AS copied "
        "FROM mail_operations o WHERE o.message_id = :message_id AND o.operation_kind = :kind ORDER BY o.created_utc, o.rowid "
        "LIMIT 1");
    pending.BindText(":message_id", messageId);
    pending.BindInteger(":kind", mokMove);
    if (pending.Step()) {
        source = pending.ColumnText("source_folder_id");
        serverId = pending.ColumnText("message_server_id");
        // The server id of a removed source folder, kept by the folder removal: a read,
        // flag or deletion row names the message there as the move does.
        if (kind != mokSetCategories)
            textValue = pending.ColumnText("text_value");
        if (kind == mokMove) {
            if (!Core::Trim(pending.ColumnText("sent_mark")).empty()
                || (pending.ColumnInteger("attempt_count") > 0 && Core::Trim(pending.ColumnText("last_error")).empty())
                || pending.ColumnBoolean("copied"))
                attempted = pending.ColumnText("id");
            // Moved back to where the server has it: nothing is left to do there, unless
            // the move may have been carried out.
            queueRow = source != target || !attempted.empty();
        }
    } else if (kind == mokMove) {
        // A move into the folder the message is in already (a quick step, say) asks the
        // server for nothing.
        queueRow = source != target;
    }

    // A folder copy queued after the pending change copies the message as that change left
    // it: the change keeps its row, and this one goes behind the copy in a row of its own.
    std::string kept = attempted;
    if (kind == mokSetRead || kind == mokSetFlag || kind == mokSetCategories) {
        static_assert(mokCopyFolder == 9, "the kind of a folder copy, as the statement below names it");
        auto copied = connection.Prepare(
            "SELECT o.id FROM mail_operations o WHERE o.message_id = :message_id AND o.operation_kind = :kind "
            "AND EXISTS (SELECT 1 FROM mail_operations c WHERE c.account_id = o.account_id AND c.operation_kind = 9 "
            "AND (c.created_utc > o.created_utc OR (c.created_utc = o.created_utc AND c.rowid > o.rowid))) "
            "ORDER BY o.created_utc DESC, o.rowid DESC LIMIT 1");
        copied.BindText(":message_id", messageId);
        copied.BindInteger(":kind", kind);
        if (copied.Step())
            kept = copied.ColumnText("id");
    }

    auto remove = connection.Prepare(
        "DELETE FROM mail_operations WHERE message_id = :message_id AND operation_kind = :kind AND id <> :kept");
    remove.BindText(":message_id", messageId);
    remove.BindInteger(":kind", kind);
    remove.BindText(":kept", kept);
    remove.Execute();

    if (queueRow) {
        auto insert = connection.Prepare(
            "INSERT INTO mail_operations (id, message_id, account_id, source_folder_id, target_folder_id, "
            "message_server_id, operation_kind, bool_value, text_value, internet_message_id, created_utc, attempt_count, "
            "last_error) VALUES (:id, :message_id, :account_id, :source_folder_id, :target_folder_id, :message_server_id, "
            ":operation_kind, :bool_value, :text_value, :internet_message_id, :created_utc, 0, '')");
        insert.BindText(":id", Core::NewEntityId());
        insert.BindText(":message_id", messageId);
        insert.BindText(":account_id", location.AccountId);
        insert.BindText(":source_folder_id", source);
        insert.BindText(":target_folder_id", target);
        insert.BindText(":message_server_id", serverId);
        insert.BindInteger(":operation_kind", kind);
        insert.BindInteger(":bool_value", BoolToSqlInteger(value));
        insert.BindText(":text_value", textValue);
        insert.BindText(":internet_message_id", location.InternetMessageId);
        insert.BindText(":created_utc", now);
        insert.Execute();
    }

    if (!IsBarrierKind(kind))
        return;
    auto expired = connection.Prepare("DELETE FROM mail_mutation_barriers WHERE expires_utc <= :now");
    expired.BindText(":now", now);
    expired.Execute();
    auto barrier = connection.Prepare(
        "INSERT OR REPLACE INTO mail_mutation_barriers (message_id, account_id, source_folder_id, target_folder_id, "
        "message_server_id, operation_kind, bool_value, expires_utc) VALUES (:message_id, :account_id, "
        ":source_folder_id, :target_folder_id, :message_server_id, :operation_kind, :bool_value, :expires_utc)");
    barrier.BindText(":message_id", messageId);
    barrier.BindText(":account_id", location.AccountId);
    barrier.BindText(":source_folder_id", source);
    barrier.BindText(":target_folder_id", target);
    barrier.BindText(":message_server_id", serverId);
    barrier.BindInteger(":operation_kind", kind);
    barrier.BindInteger(":bool_value", BoolToSqlInteger(value));
    barrier.BindText(":expires_utc", DateToStoredText(StoredTextToDate(now).AddMinutes(BarrierLifetimeMinutes)));
    barrier.Execute();
}

// Adds ADelta to a folder's stored unread count, never going below 0.
void AdjustUnreadCount(TSqliteConnection& connection, const Core::TEntityId& folderId, int64_t delta)
{
    auto q = connection.Prepare("UPDATE folders SET unread_count = MAX(unread_count + :delta, 0) WHERE id = :id");
    q.BindInteger(":delta", delta);
    q.BindText(":id", folderId);
    q.Execute();
}

}

void TSqliteMailRepository::SetReadState(const Core::TEntityId& AMessageId, bool AIsRead)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMessageLocation location;
        if (!TryGetMessageLocation(*FConnection, AMessageId, location))
            return;
        const std::string now = MailRepositoryNowText();
        QueueMessageOperation(*FConnection, location, AMessageId, mokSetRead, AIsRead, {}, {}, now);
        if (AIsRead && !location.IsRead)
            AdjustUnreadCount(*FConnection, location.FolderId, -1);
        else if (!AIsRead && location.IsRead)
            AdjustUnreadCount(*FConnection, location.FolderId, 1);
        auto update = FConnection->Prepare("UPDATE messages SET is_read = :is_read, updated_utc = :now WHERE id = :id");
        update.BindInteger(":is_read", BoolToSqlInteger(AIsRead));
        update.BindText(":now", now);
        update.BindText(":id", AMessageId);
        update.Execute();
    });
}

void TSqliteMailRepository::SetFlagState(const Core::TEntityId& AMessageId, bool AIsFlagged)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMessageLocation location;
        if (!TryGetMessageLocation(*FConnection, AMessageId, location))
            return;
        const std::string now = MailRepositoryNowText();
        QueueMessageOperation(*FConnection, location, AMessageId, mokSetFlag, AIsFlagged, {}, {}, now);
        auto update
            = FConnection->Prepare("UPDATE messages SET is_flagged = :is_flagged, updated_utc = :now WHERE id = :id");
        update.BindInteger(":is_flagged", BoolToSqlInteger(AIsFlagged));
        update.BindText(":now", now);
        update.BindText(":id", AMessageId);
        update.Execute();
    });
}

void TSqliteMailRepository::SetCategories(const Core::TEntityId& AMessageId, const std::string& ACategories)
{
    FlushStagedMessages();
    // The category links themselves are kept by the category repository; this only
    // tells the server the resulting names.
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMessageLocation location;
        if (!TryGetMessageLocation(*FConnection, AMessageId, location))
            return;
        QueueMessageOperation(*FConnection, location, AMessageId, mokSetCategories, false, {},
            Core::TrimCopy(ACategories), MailRepositoryNowText());
    });
}

void TSqliteMailRepository::MoveMessage(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMessageLocation location;
        if (!TryGetMessageLocation(*FConnection, AMessageId, location))
            return;
        const std::string now = MailRepositoryNowText();
        QueueMessageOperation(*FConnection, location, AMessageId, mokMove, false, AFolderId, {}, now);
        if (!location.IsRead && location.FolderId != AFolderId) {
            AdjustUnreadCount(*FConnection, location.FolderId, -1);
            AdjustUnreadCount(*FConnection, AFolderId, 1);
        }
        // A target that is not in this file fails the foreign key and undoes it all.
        auto update = FConnection->Prepare("UPDATE messages SET folder_id = :folder_id, updated_utc = :now WHERE id = :id");
        update.BindText(":folder_id", AFolderId);
        update.BindText(":now", now);
        update.BindText(":id", AMessageId);
        update.Execute();
    });
}

int32_t TSqliteMailRepository::MoveAllMessages(const Core::TEntityId& ASourceFolderId, const Core::TEntityId& ATargetFolderId)
{
    FlushStagedMessages();
    if (!Core::IsEntityId(ASourceFolderId) || !Core::IsEntityId(ATargetFolderId))
        throw Core::EArgumentException("Source and target folder IDs must be GUIDs.");
    if (ASourceFolderId == ATargetFolderId)
        return 0;
    const auto lease = AcquireWriteLease(FConnection);
    return InTransaction(*FConnection, [&] {
        auto related = FConnection->Prepare(
            "SELECT COUNT(*) AS pair_count FROM folders s JOIN folders t ON t.account_id = s.account_id "
            "WHERE s.id = :source_id AND t.id = :target_id");
        related.BindText(":source_id", ASourceFolderId);
        related.BindText(":target_id", ATargetFolderId);
        if (!related.Step() || related.ColumnInteger("pair_count") != 1)
            throw Core::EInvalidOperation("Messages cannot be moved between unrelated folders.");

        auto unread = FConnection->Prepare(
            "SELECT COUNT(*) AS unread_count FROM messages WHERE folder_id = :folder_id AND is_read = 0");
        unread.BindText(":folder_id", ASourceFolderId);
        const int64_t unreadCount = unread.Step() ? unread.ColumnInteger("unread_count") : 0;

        std::vector<Core::TEntityId> ids;
        auto messages = FConnection->Prepare("SELECT id FROM messages WHERE folder_id = :folder_id ORDER BY rowid");
        messages.BindText(":folder_id", ASourceFolderId);
        while (messages.Step())
            ids.push_back(messages.ColumnText("id"));
        if (ids.empty())
            return int32_t(0);

        const std::string now = MailRepositoryNowText();
        for (const Core::TEntityId& id : ids) {
            TMessageLocation location;
            if (TryGetMessageLocation(*FConnection, id, location))
                QueueMessageOperation(*FConnection, location, id, mokMove, false, ATargetFolderId, {}, now);
        }

        auto clear = FConnection->Prepare("UPDATE folders SET unread_count = 0 WHERE id = :id");
        clear.BindText(":id", ASourceFolderId);
        clear.Execute();
        if (unreadCount > 0)
            AdjustUnreadCount(*FConnection, ATargetFolderId, unreadCount);
        auto move = FConnection->Prepare(
            "UPDATE messages SET folder_id = :target_id, updated_utc = :now WHERE folder_id = :source_id");
        move.BindText(":target_id", ATargetFolderId);
        move.BindText(":now", now);
        move.BindText(":source_id", ASourceFolderId);
        move.Execute();
        return static_cast<int32_t>(ids.size());
    });
}

void TSqliteMailRepository::DeleteMessage(const Core::TEntityId& AMessageId)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    InTransaction(*FConnection, [&] {
        TMessageLocation location;
        if (!TryGetMessageLocation(*FConnection, AMessageId, location))
            return;
        QueueMessageOperation(*FConnection, location, AMessageId, mokDelete, false, {}, {}, MailRepositoryNowText());
        if (!location.IsRead)
            AdjustUnreadCount(*FConnection, location.FolderId, -1);
        // Attachment rows, category links, message state and the full-text row go with
        // the message; attachment files stay where they are.
        auto remove = FConnection->Prepare("DELETE FROM messages WHERE id = :id");
        remove.BindText(":id", AMessageId);
        remove.Execute();
    });
}

bool NamesFolderOrBelow(std::string_view AServerId, std::string_view AFolder)
{
    AServerId = Core::Trim(AServerId);
    AFolder = Core::Trim(AFolder);
    if (AFolder.empty() || !AServerId.starts_with(AFolder))
        return false;
    if (AServerId.size() == AFolder.size())
        return true;
    const char next = AServerId[AFolder.size()];
    return next == '/' || next == '.' || next == '\\';
}

namespace {

// A folder's deletion waits for the moves out of the folder queued before it, and for
// those that replaced such a move after it (their place is their own time): the message
// leaves the folder before the folder goes.
void PlaceFolderDeletionsAfterTheirMoves(std::vector<TMailOperation>& AOperations)
{
    for (size_t i = 0; i < AOperations.size(); ++i) {
        if (AOperations[i].Kind != mokDeleteFolder)
            continue;
        const TMailOperation deletion = AOperations[i];
        size_t last = i;
        for (size_t j = i + 1; j < AOperations.size(); ++j) {
            const TMailOperation& move = AOperations[j];
            if (move.Kind == mokMove
                && (move.SourceFolderId == deletion.MessageId
                    || NamesFolderOrBelow(move.TextValue, deletion.MessageServerId)))
                last = j;
        }
        if (last == i)
            continue;
        AOperations.erase(AOperations.begin() + static_cast<std::ptrdiff_t>(i));
        AOperations.insert(AOperations.begin() + static_cast<std::ptrdiff_t>(last), deletion);
        --i;
    }
}

}

std::vector<TMailOperation> TSqliteMailRepository::GetPendingOperations(const Core::TEntityId& AAccountId)
{
    FlushStagedMessages();
    // Each change in the order it was made (its own time), folder deletions and trash
    // emptyings after the other changes of the same moment; the rest of the same moment in
    // the order they were queued (the row order; the ids are random): a flag set after a
    // move went up before it at random and hit the message that had the moved one's UID in
    // the target. What must wait for a later row waits by its dependency (see
    // PlaceFolderDeletionsAfterTheirMoves).
    auto q = FConnection->Prepare(
        "SELECT id, message_id, account_id, source_folder_id, target_folder_id, message_server_id, operation_kind, "
        "bool_value, text_value, internet_message_id, sent_mark, attempt_count, last_error FROM mail_operations "
        "WHERE account_id = :account_id "
        "ORDER BY created_utc, CASE WHEN operation_kind IN (4, 5) THEN 1 ELSE 0 END, rowid");
    q.BindText(":account_id", AAccountId);
    std::vector<TMailOperation> result;
    while (q.Step()) {
        TMailOperation& operation = result.emplace_back();
        operation.Id = q.ColumnText("id");
        operation.MessageId = q.ColumnText("message_id");
        operation.AccountId = q.ColumnText("account_id");
        operation.SourceFolderId = q.ColumnText("source_folder_id");
        operation.TargetFolderId = q.ColumnText("target_folder_id");
        operation.MessageServerId = q.ColumnText("message_server_id");
        operation.Kind = static_cast<TMailOperationKind>(q.ColumnInteger("operation_kind"));
        operation.BoolValue = q.ColumnBoolean("bool_value");
        operation.TextValue = q.ColumnText("text_value");
        operation.InternetMessageId = q.ColumnText("internet_message_id");
        operation.SentMark = q.ColumnText("sent_mark");
        operation.AttemptCount = static_cast<int32_t>(q.ColumnInteger("attempt_count"));
        operation.LastError = q.ColumnText("last_error");
    }
    PlaceFolderDeletionsAfterTheirMoves(result);
    return result;
}

void TSqliteMailRepository::CompleteOperation(const Core::TEntityId& AOperationId)
{
    FlushStagedMessages();
    // The barrier of the change stays until it expires.
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare("DELETE FROM mail_operations WHERE id = :id");
    q.BindText(":id", AOperationId);
    q.Execute();
}

void TSqliteMailRepository::ReleaseSettledStateBarriers(
    const Core::TEntityId&, const Core::TEntityId& AMessageId, Core::TDateTime AReadSince)
{
    FlushStagedMessages();
    // A barrier lives BarrierLifetimeMinutes from its change: one made before AReadSince
    // expires before that time plus its lifetime.
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare(
        "DELETE FROM mail_mutation_barriers WHERE message_id = :id AND operation_kind IN (:read, :flag) "
        "AND expires_utc < :settled AND NOT EXISTS (SELECT 1 FROM mail_operations o WHERE o.message_id = :id "
        "AND o.operation_kind = mail_mutation_barriers.operation_kind)");
    q.BindText(":id", AMessageId);
    q.BindInteger(":read", mokSetRead);
    q.BindInteger(":flag", mokSetFlag);
    q.BindText(":settled", DateToStoredText(AReadSince.AddMinutes(BarrierLifetimeMinutes)));
    q.Execute();
}

bool TSqliteMailRepository::ChangedUnderAnotherServerId(
    const Core::TEntityId&, const Core::TEntityId& AMessageId, const std::string& AServerId)
{
    FlushStagedMessages();
    static_assert(mokSetRead == 0 && mokSetFlag == 1 && mokMove == 2 && mokDelete == 3 && mokSetCategories == 10,
        "the kinds of message changes, as the statement below names them");
    auto q = FConnection->Prepare(
        "SELECT 1 FROM mail_operations WHERE message_id = :id AND operation_kind IN (0, 1, 2, 3, 10) "
        "AND TRIM(message_server_id) NOT IN ('', :server_id) UNION ALL SELECT 1 FROM mail_mutation_barriers WHERE message_id = :id "
        "AND expires_utc > :now AND TRIM(message_server_id) NOT IN ('', :server_id) LIMIT 1");
    q.BindText(":id", AMessageId);
    q.BindText(":server_id", Core::TrimCopy(AServerId));
    q.BindText(":now", MailRepositoryNowText());
    return q.Step();
}

void TSqliteMailRepository::DropStateBarriers(const Core::TEntityId&, const Core::TEntityId& AMessageId)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare(
        "DELETE FROM mail_mutation_barriers WHERE message_id = :id AND operation_kind IN (:read, :flag, :move, :delete)");
    q.BindText(":id", AMessageId);
    q.BindInteger(":read", mokSetRead);
    q.BindInteger(":flag", mokSetFlag);
    q.BindInteger(":move", mokMove);
    q.BindInteger(":delete", mokDelete);
    q.Execute();
}

IMailSyncStateRows::TQueuedFolderChanges TSqliteMailRepository::QueuedChangesOf(const Core::TEntityId& AFolderId)
{
    FlushStagedMessages();
    static_assert(mokMove == 2 && mokDelete == 3, "the kinds of message changes, as the statements below name them");
    TQueuedFolderChanges result;
    auto leaving = FConnection->Prepare("SELECT DISTINCT TRIM(message_server_id) FROM mail_operations "
                                        "WHERE source_folder_id = :folder AND operation_kind IN (2, 3) AND TRIM(message_server_id) <> ''");
    leaving.BindText(":folder", AFolderId);
    while (leaving.Step())
        result.ServerIdsLeaving.insert(leaving.ColumnText(0));
    auto brought = FConnection->Prepare("SELECT m.rowid FROM messages m WHERE m.folder_id = :folder AND EXISTS "
                                        "(SELECT 1 FROM mail_operations o WHERE o.message_id = m.id AND o.operation_kind = 2 "
                                        "AND o.source_folder_id <> :folder)");
    brought.BindText(":folder", AFolderId);
    while (brought.Step())
        result.RowsFromElsewhere.insert(brought.ColumnInteger(0));
    return result;
}

bool TSqliteMailRepository::DeleteGoneMessageUnlessQueued(const Core::TEntityId&, const Core::TEntityId& AMessageId)
{
    FlushStagedMessages();
    if (!Core::IsEntityId(AMessageId))
        throw Core::EArgumentException("Message ID must be a GUID.");
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare("DELETE FROM messages WHERE id = :id AND NOT EXISTS "
                                  "(SELECT 1 FROM mail_operations o WHERE o.message_id = :id)");
    q.BindText(":id", AMessageId);
    return q.Execute() > 0;
}

void TSqliteMailRepository::FailOperation(const Core::TEntityId& AOperationId, const std::string& AErrorText)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare(
        "UPDATE mail_operations SET attempt_count = attempt_count + 1, last_error = :last_error WHERE id = :id");
    q.BindText(":last_error", AErrorText);
    q.BindText(":id", AOperationId);
    q.Execute();
}

bool TSqliteMailRepository::MarkOperationSent(const Core::TEntityId& AOperationId, const std::string& AMark)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    // Once marked, a later change of the message queues a row of its own behind this one
    // (see QueueMessageOperation): the mark is the run's claim on the row.
    auto q = FConnection->Prepare(
        "UPDATE mail_operations SET attempt_count = attempt_count + 1, last_error = '', sent_mark = :mark WHERE id = :id");
    q.BindText(":mark", AMark);
    q.BindText(":id", AOperationId);
    return q.Execute() > 0;
}

bool TSqliteMailRepository::MarkOperationSentAsRead(const TMailOperation& AOperation, const std::string& AMark)
{
    FlushStagedMessages();
    // One statement: a change the user makes meanwhile (the trash emptied turns a move into
    // it into a deletion, a later move replaces its target) comes before it or after it.
    const auto lease = AcquireWriteLease(FConnection);
    auto q = FConnection->Prepare(
        "UPDATE mail_operations SET attempt_count = attempt_count + 1, last_error = '', sent_mark = :mark WHERE id = :id "
        "AND operation_kind = :kind AND COALESCE(source_folder_id, '') = :source AND COALESCE(target_folder_id, '') = :target "
        "AND TRIM(COALESCE(message_server_id, '')) = :server_id");
    q.BindText(":mark", AMark);
    q.BindText(":id", AOperation.Id);
    q.BindInteger(":kind", AOperation.Kind);
    q.BindText(":source", AOperation.SourceFolderId);
    q.BindText(":target", AOperation.TargetFolderId);
    q.BindText(":server_id", Core::TrimCopy(AOperation.MessageServerId));
    return q.Execute() > 0;
}

void TSqliteMailRepository::RebaseQueuedOperations(const Core::TEntityId& AMessageId, const Core::TEntityId& AFolderId,
    const std::string& AOldServerId, const std::string& ANewServerId)
{
    FlushStagedMessages();
    const auto lease = AcquireWriteLease(FConnection);
    // The rows of the message under its old id, whether they name the folder it came from
    // (queued while the move was pending) or the target: read, flag, category and deletion
    // rows, and a move queued behind the one carried out, which now starts in the target.
    // A move into the target under the old id is done (the one carried out among them).
    static_assert(mokSetRead == 0 && mokSetFlag == 1 && mokMove == 2 && mokDelete == 3 && mokSetCategories == 10,
        "the kinds of message changes");
    InTransaction(*FConnection, [&] {
        auto done = FConnection->Prepare(ANewServerId.empty()
                ? "DELETE FROM mail_operations WHERE message_id = :message_id AND operation_kind IN (0, 1, 2, 3, 10) "
                  "AND TRIM(message_server_id) = :old_server_id"
                : "DELETE FROM mail_operations WHERE message_id = :message_id AND operation_kind = 2 "
                  "AND target_folder_id = :folder_id AND TRIM(message_server_id) = :old_server_id");
        done.BindText(":message_id", AMessageId);
        done.BindText(":old_server_id", Core::TrimCopy(AOldServerId));
        if (!ANewServerId.empty())
            done.BindText(":folder_id", AFolderId);
        done.Execute();
        if (ANewServerId.empty())
            return;
        auto q = FConnection->Prepare(
            "UPDATE mail_operations SET source_folder_id = :folder_id, message_server_id = :new_server_id "
            "WHERE message_id = :message_id AND operation_kind IN (0, 1, 2, 3, 10) "
            "AND TRIM(message_server_id) = :old_server_id");
        q.BindText(":message_id", AMessageId);
        q.BindText(":old_server_id", Core::TrimCopy(AOldServerId));
        q.BindText(":folder_id", AFolderId);
        q.BindText(":new_server_id", ANewServerId);
        q.Execute();
    });
}

}
