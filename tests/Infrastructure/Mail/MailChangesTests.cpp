/*
 * Drives local message changes through a repository on a fresh store and checks what they leave
 * behind: the edited message row, the folder's stored unread count, a queued operation for the
 * server and, for some kinds, a barrier row with an expiry. Small helpers read or set database
 * columns directly, so that a test can see state the repository does not return and can age
 * barriers without waiting. A change passes through a fixed life: it is pending while its
 * operation is queued, guarded while its barrier lives, and then open to what the server reports.
 * The later tests play the server by saving an old copy of the message again at the different
 * stages.
 */
#include "MailStoreFixture.h"

#include "Core/Exceptions.h"

#include <functional>

using namespace MailStoreTesting;
using namespace Velmora::Domain;

namespace {

// Exists separates a missing barrier from a stored one whose other columns are empty or false, so
// check it before trusting the other fields.
struct TBarrierRow {
    bool Exists = false;
    std::string SourceFolderId;
    std::string TargetFolderId;
    std::string ServerId;
    bool Value = false;
    std::string ExpiresUtc;
};

// Looks a barrier up by message and operation kind together, since one message can hold barriers
// of several kinds at once, such as read and flag. Without a match the default row comes back with
// Exists false. Only the first matching row is read, so a test that cares about the number of rows
// has to count them itself.
TBarrierRow BarrierOf(TMailStore& store, const Core::TEntityId& message, TMailOperationKind kind)
{
    auto q = store.Connection().Prepare(
        "SELECT source_folder_id, target_folder_id, message_server_id, bool_value, expires_utc "
        "FROM mail_mutation_barriers WHERE message_id = :id AND operation_kind = :kind");
    q.BindText(":id", message).BindInteger(":kind", kind);
    TBarrierRow row;
    if (!q.Step())
        return row;
    row.Exists = true;
    row.SourceFolderId = q.ColumnText("source_folder_id");
    row.TargetFolderId = q.ColumnText("target_folder_id");
    row.ServerId = q.ColumnText("message_server_id");
    row.Value = q.ColumnBoolean("bool_value");
    row.ExpiresUtc = q.ColumnText("expires_utc");
    return row;
}

// Reads the counter kept in the folder row; it does not count messages. A missing folder gives -1,
// which no test can confuse with a real count of zero.
int64_t StoredUnreadCount(TMailStore& store, const Core::TEntityId& folder)
{
    auto q = store.Connection().Prepare("SELECT unread_count FROM folders WHERE id = :id");
    q.BindText(":id", folder);
    return q.Step() ? q.ColumnInteger("unread_count") : -1;
}

// Writes the counter past the repository, so a test starts from a known number. The number need
// not agree with the message rows, and some tests rely on that: a count of 0 beside an unread
// message is how the lower limit is reached.
void SetStoredUnreadCount(TMailStore& store, const Core::TEntityId& folder, int64_t count)
{
    auto q = store.Connection().Prepare("UPDATE folders SET unread_count = :count WHERE id = :id");
    q.BindInteger(":count", count).BindText(":id", folder);
    q.Execute();
}

// Ages every barrier in the store at once by giving it an expiry far in the past. This stands in
// for the two hours a real barrier lives, and it leaves the rows in place, so whoever reads them
// next must judge them by their date.
void ExpireBarriers(TMailStore& store)
{
    store.Connection().Execute("UPDATE mail_mutation_barriers SET expires_utc = '2000-01-01T00:00:00.000Z'");
}

// Returns the message as it was saved. Callers keep this copy unchanged while the store moves on,
// and use it both for the expected server id and as the state an outdated server would report.
TMailMessage SavedMessage(TMailStore& store, const Core::TEntityId& folder, bool isRead = false)
{
    TMailMessage m = store.NewMessage(folder);
    m.IsRead = isRead;
    store.Repository->SaveMessage(m);
    return m;
}

}

// Runs the same checks over one row per kind of change, so a new kind needs only a new row. The
// row says how to make the change, how to see it in the message table, and which values the queued
// operation and the barrier must carry.
TEST(MailChanges, EachChangeIsAppliedQueuedAndGuardedByItsBarrier)
{
    struct TCase {
        const char* Name;
        TMailOperationKind Kind;
        std::function<void(TMailStore&, const TMailMessage&)> Change;
        std::function<void(TMailStore&, const TMailMessage&)> CheckApplied;
        bool Value;
        bool ToArchive;
        std::string Text;
        bool HasBarrier;
    };
    // Categories are the one change here without a barrier. Their CheckApplied does nothing, so
    // that row is proved through the queued text alone: the blanks around the two names must be
    // gone from it, while the semicolon between them stays.
    const std::vector<TCase> cases = {
        {"read", mokSetRead, [](TMailStore& s, const TMailMessage& m) { s.Repository->SetReadState(m.Id, true); },
            [](TMailStore& s, const TMailMessage& m) { EXPECT_EQ(s.ColumnOf(m.Id, "is_read"), "1"); }, true, false, "",
            true},
        {"flag", mokSetFlag, [](TMailStore& s, const TMailMessage& m) { s.Repository->SetFlagState(m.Id, true); },
            [](TMailStore& s, const TMailMessage& m) { EXPECT_EQ(s.ColumnOf(m.Id, "is_flagged"), "1"); }, true, false,
            "", true},
        {"categories", mokSetCategories,
            [](TMailStore& s, const TMailMessage& m) { s.Repository->SetCategories(m.Id, "  Rot;Gr\u00fcn  "); },
            [](TMailStore&, const TMailMessage&) {}, false, false, "Rot;Gr\u00fcn", false},
        {"move", mokMove, [](TMailStore& s, const TMailMessage& m) { s.Repository->MoveMessage(m.Id, s.ArchiveId); },
            [](TMailStore& s, const TMailMessage& m) { EXPECT_EQ(s.ColumnOf(m.Id, "folder_id"), s.ArchiveId); }, false,
            true, "", true},
        {"delete", mokDelete, [](TMailStore& s, const TMailMessage& m) { s.Repository->DeleteMessage(m.Id); },
            [](TMailStore& s, const TMailMessage& m) { EXPECT_EQ(s.ColumnOf(m.Id, "id"), "<no row>"); }, false, false,
            "", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new store for each row keeps the totals below meaningful: exactly one operation, and
        // one barrier or none, can only hold if no earlier row left anything behind.
        TMailStore store;
        const TMailMessage m = SavedMessage(store, store.InboxId);
        // Taken before the change to give the lower limit for the expiry; the clock is read again
        // afterwards for the upper one.
        const std::string before = MailRepositoryNowText();
        c.Change(store, m);
        c.CheckApplied(store, m);

        const auto operations = store.Repository->GetPendingOperations(store.AccountId);
        // This has to be an ASSERT, because the next line takes element 0 and an empty list would
        // be read out of bounds. A failure here ends the whole test, including the rows still to
        // come.
        ASSERT_EQ(operations.size(), 1u);
        const TMailOperation& op = operations[0];
        EXPECT_TRUE(Core::IsEntityId(op.Id));
        EXPECT_EQ(op.Kind, c.Kind);
        EXPECT_EQ(op.MessageId, m.Id);
        EXPECT_EQ(op.AccountId, store.AccountId);
        EXPECT_EQ(op.SourceFolderId, store.InboxId);
        // Only a move names a target. For the other kinds the field must be empty, not a copy of
        // the source.
        EXPECT_EQ(op.TargetFolderId, c.ToArchive ? store.ArchiveId : std::string());
        // The operation carries its own copy of the server id. For the delete row this is
        // essential, as the message row is already gone when the queue is read.
        EXPECT_EQ(op.MessageServerId, m.ServerId);
        EXPECT_EQ(op.BoolValue, c.Value);
        EXPECT_EQ(op.TextValue, c.Text);
        EXPECT_EQ(op.AttemptCount, 0);
        EXPECT_EQ(op.LastError, "");

        const TBarrierRow barrier = BarrierOf(store, m.Id, c.Kind);
        EXPECT_EQ(barrier.Exists, c.HasBarrier);
        // The total also catches a barrier written under another kind or another message, which
        // the lookup above would report merely as missing.
        EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_mutation_barriers"), c.HasBarrier ? 1 : 0);
        if (c.HasBarrier) {
            EXPECT_EQ(barrier.Value, c.Value);
            EXPECT_EQ(barrier.TargetFolderId, op.TargetFolderId);
            EXPECT_EQ(barrier.ServerId, m.ServerId);
            // 120 minutes from the change.
            const Core::TDateTime expires = StoredTextToDate(barrier.ExpiresUtc);
            // The exact moment of the change is unknown, so the expiry is held between two limits.
            // If the clock read 10:00:00.000 before the change and 10:00:00.020 after it, the
            // expiry must lie from 12:00:00.000 to 12:00:00.020.
            EXPECT_GE(expires, StoredTextToDate(before).AddMinutes(120));
            EXPECT_LE(expires, Core::TDateTime::Now().AddMinutes(120));
        }
    }
}

// Two opposite changes share one queue row and one barrier, and the last value wins. The row is
// not dropped although the message is back in its first state, unlike a move that returns to its
// origin, which leaves the queue empty.
TEST(MailChanges, ReadThenUnreadLeavesOneRowAndOneRenewedBarrier)
{
    TMailStore store;
    const TMailMessage m = SavedMessage(store, store.InboxId);
    SetStoredUnreadCount(store, store.InboxId, 1);
    store.Repository->SetReadState(m.Id, true);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 0);
    // Plants an expiry that no real change could produce. If the second change kept the old date,
    // or kept the later of the two, this value would still be there at the end.
    store.Connection().Execute("UPDATE mail_mutation_barriers SET expires_utc = '2999-01-01T00:00:00.000Z'");
    store.Repository->SetReadState(m.Id, false);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 1);

    const auto operations = store.Repository->GetPendingOperations(store.AccountId);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].Kind, mokSetRead);
    EXPECT_FALSE(operations[0].BoolValue);
    const TBarrierRow barrier = BarrierOf(store, m.Id, mokSetRead);
    ASSERT_TRUE(barrier.Exists);
    EXPECT_FALSE(barrier.Value);
    // This compares text, not dates. An expiry written now starts with a smaller year and sorts
    // before \"2999\", while the planted value begins with those four characters and is longer, so
    // it sorts after them and would fail.
    EXPECT_LT(barrier.ExpiresUtc, "2999");
    EXPECT_EQ(store.ColumnOf(m.Id, "is_read"), "0");
}

// The counter follows transitions of a message, not calls. Starting at 0, reading a read message
// changes nothing, reading the unread one would give -1 and is held at 0, and marking both unread
// gives 2.
TEST(MailChanges, UnreadCountChangesOnlyWithTheStateAndNeverGoesBelowZero)
{
    TMailStore store;
    const TMailMessage read = SavedMessage(store, store.InboxId, true);
    const TMailMessage unread = SavedMessage(store, store.InboxId, false);
    SetStoredUnreadCount(store, store.InboxId, 0);
    store.Repository->SetReadState(read.Id, true);  // already read
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 0);
    store.Repository->SetReadState(unread.Id, true);  // stored count already 0
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 0);
    store.Repository->SetReadState(unread.Id, false);
    store.Repository->SetReadState(read.Id, false);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 2);

    // A move of an unread message carries the count; deleting one takes it away.
    store.Repository->MoveMessage(unread.Id, store.ArchiveId);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 1);
    EXPECT_EQ(StoredUnreadCount(store, store.ArchiveId), 1);
    // A move to the folder the message already lies in must not count it a second time, so the
    // archive stays at 1.
    store.Repository->MoveMessage(unread.Id, store.ArchiveId);  // already there
    EXPECT_EQ(StoredUnreadCount(store, store.ArchiveId), 1);
    store.Repository->DeleteMessage(unread.Id);
    EXPECT_EQ(StoredUnreadCount(store, store.ArchiveId), 0);
    store.Repository->DeleteMessage(read.Id);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 0);
}

// A message without a server id is changed in the local tables only. There is nothing on the
// server to repeat the change on and no server report to guard against, so neither an operation
// nor a barrier is written, not even for the delete.
TEST(MailChanges, LocalOnlyMessageChangesButQueuesNothing)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId);
    // Blanks are used instead of an empty text, so the check for a missing server id has to ignore
    // white space. A plain test for emptiness would queue operations here.
    m.ServerId = "  ";
    store.Repository->SaveMessage(m);
    store.Repository->SetReadState(m.Id, true);
    store.Repository->SetFlagState(m.Id, true);
    store.Repository->SetCategories(m.Id, "Rot");
    store.Repository->MoveMessage(m.Id, store.ArchiveId);
    EXPECT_EQ(store.ColumnOf(m.Id, "is_read"), "1");
    EXPECT_EQ(store.ColumnOf(m.Id, "is_flagged"), "1");
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.ArchiveId);
    store.Repository->DeleteMessage(m.Id);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), "<no row>");
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_mutation_barriers"), 0);
}

TEST(MailChanges, UnknownOrInvalidMessageIdsChangeNothingWithoutError)
{
    TMailStore store;
    // Three ways to miss: a well-formed id that no message has, a malformed one and an empty one.
    // Message changes treat them alike and return quietly, whereas MoveAllMessages throws for a
    // malformed folder id.
    for (const std::string& id : {Core::NewEntityId(), std::string("not-an-id"), std::string()}) {
        EXPECT_NO_THROW(store.Repository->SetReadState(id, true));
        EXPECT_NO_THROW(store.Repository->SetFlagState(id, true));
        EXPECT_NO_THROW(store.Repository->SetCategories(id, "Rot"));
        EXPECT_NO_THROW(store.Repository->MoveMessage(id, store.ArchiveId));
        EXPECT_NO_THROW(store.Repository->DeleteMessage(id));
    }
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_mutation_barriers"), 0);
}

// The server holds the message in A under A's server id until the queue is uploaded:
// a second move must still start from A, or the replay moves whatever message in B
// carries that id.
TEST(MailChanges, MovesBeforeTheUploadKeepTheServerSideOrigin)
{
    TMailStore store;
    const Core::TEntityId b = store.AddFolder(store.AccountId, "B", mfkCustom, "B");
    const Core::TEntityId c = store.AddFolder(store.AccountId, "C", mfkCustom, "C");
    const TMailMessage m = SavedMessage(store, store.InboxId);

    store.Repository->MoveMessage(m.Id, b);
    store.Repository->MoveMessage(m.Id, c);
    auto operations = store.Repository->GetPendingOperations(store.AccountId);
    // Inbox to B and B to C are folded into one row, Inbox to C. A second row would start from B,
    // where the server has never had the message.
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].Kind, mokMove);
    EXPECT_EQ(operations[0].SourceFolderId, store.InboxId);
    EXPECT_EQ(operations[0].TargetFolderId, c);
    EXPECT_EQ(operations[0].MessageServerId, m.ServerId);
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), c);
    EXPECT_EQ(BarrierOf(store, m.Id, mokMove).TargetFolderId, c);
    // In the barrier, too, only the target follows the latest move; the source stays the folder
    // the server still knows.
    EXPECT_EQ(BarrierOf(store, m.Id, mokMove).SourceFolderId, store.InboxId);

    // Once that move is uploaded the message's current folder is its origin again.
    store.Repository->CompleteOperation(operations[0].Id);
    // The server now has the message in C, so this move queues C to B. The two moves that follow
    // rewrite that row to C to Archive and then to C to C, at which point it is removed.
    store.Repository->MoveMessage(m.Id, b);
    operations = store.Repository->GetPendingOperations(store.AccountId);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].SourceFolderId, c);
    EXPECT_EQ(operations[0].TargetFolderId, b);

    // Moving it back to where the server has it leaves nothing to do there.
    store.Repository->MoveMessage(m.Id, store.ArchiveId);
    store.Repository->MoveMessage(m.Id, c);
    EXPECT_TRUE(store.Repository->GetPendingOperations(store.AccountId).empty());
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), c);
    // The barrier outlives the removed operation and points at C, so a late report of another
    // folder would still meet a guard.
    EXPECT_EQ(BarrierOf(store, m.Id, mokMove).TargetFolderId, c);
}

// A delete does not replace a pending move of the same message, as a second move would. Both rows
// stay, and the order of the list matters, because the replay works through it from the front.
TEST(MailChanges, DeleteAfterAPendingMoveKeepsBothInOrder)
{
    TMailStore store;
    const TMailMessage m = SavedMessage(store, store.InboxId);
    store.Repository->MoveMessage(m.Id, store.ArchiveId);
    // The two may be written within one millisecond; give the move an earlier time.
    store.Connection().Execute("UPDATE mail_operations SET created_utc = '2024-01-01T00:00:00.000Z'");
    store.Repository->DeleteMessage(m.Id);
    const auto operations = store.Repository->GetPendingOperations(store.AccountId);
    ASSERT_EQ(operations.size(), 2u);
    EXPECT_EQ(operations[0].Kind, mokMove);
    EXPECT_EQ(operations[1].Kind, mokDelete);
    // It names the message where the server has it until the move is carried out, under
    // the move's source and UID; the replay of the move brings it to the target.
    EXPECT_EQ(operations[1].SourceFolderId, store.InboxId);
    EXPECT_EQ(operations[1].MessageServerId, operations[0].MessageServerId);
}

// The message row, the counter, the queue and the barrier change together or not at all. The
// target id is well-formed, so the failure comes from the database during the change, and whatever
// was written before it must be undone.
TEST(MailChanges, FailedChangeStoresNothing)
{
    TMailStore store;
    const TMailMessage m = SavedMessage(store, store.InboxId);
    // Starting at 1 makes a half-finished move visible: had the source already been counted down,
    // the check below would find 0.
    SetStoredUnreadCount(store, store.InboxId, 1);
    // A target that is not in this file is refused by the foreign key.
    EXPECT_ANY_THROW(store.Repository->MoveMessage(m.Id, Core::NewEntityId()));
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.InboxId);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 1);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_mutation_barriers"), 0);
}

// Expired barriers are cleared as a side effect of writing a new one, for the whole table and not
// just for the message being changed. A change that writes no barrier therefore leaves them where
// they are.
TEST(MailChanges, ExpiredBarriersAreRemovedWhenTheNextOneIsWritten)
{
    TMailStore store;
    const TMailMessage a = SavedMessage(store, store.InboxId);
    const TMailMessage b = SavedMessage(store, store.InboxId);
    // The last argument is an offset from now, so -5 gives a barrier that has already run out and
    // 30 one that is still in force.
    store.AddBarrier(a.Id, mokSetFlag, true, -5);
    store.AddBarrier(a.Id, mokSetRead, true, 30);
    store.Repository->SetCategories(b.Id, "Rot");  // writes no barrier
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_mutation_barriers"), 2);
    store.Repository->SetFlagState(b.Id, true);
    EXPECT_FALSE(BarrierOf(store, a.Id, mokSetFlag).Exists);
    EXPECT_TRUE(BarrierOf(store, a.Id, mokSetRead).Exists);
    EXPECT_TRUE(BarrierOf(store, b.Id, mokSetFlag).Exists);
}

// Moving a whole folder checks its arguments first: a malformed id is an argument error, while a
// target that is unknown or belongs to another account is an invalid operation. Moving a folder
// onto itself is no error and reports 0 messages.
TEST(MailChanges, MoveAllMessages)
{
    TMailStore store;
    const Core::TEntityId empty = store.AddFolder(store.AccountId, "Empty", mfkCustom, "Empty");
    EXPECT_THROW(store.Repository->MoveAllMessages("x", store.ArchiveId), Core::EArgumentException);
    EXPECT_THROW(store.Repository->MoveAllMessages(store.InboxId, ""), Core::EArgumentException);
    EXPECT_EQ(store.Repository->MoveAllMessages(store.InboxId, store.InboxId), 0);
    EXPECT_THROW(store.Repository->MoveAllMessages(store.InboxId, Core::NewEntityId()), Core::EInvalidOperation);
    const Core::TEntityId other = store.AddAccount("Other", "imap", 20);
    const Core::TEntityId otherInbox = store.AddFolder(other, "Inbox", mfkInbox, "INBOX");
    EXPECT_THROW(store.Repository->MoveAllMessages(store.InboxId, otherInbox), Core::EInvalidOperation);

    // The empty folder gets a count of 4 that no message backs. With nothing to move, neither
    // counter may be touched, so the 4 must not travel to the archive.
    SetStoredUnreadCount(store, empty, 4);
    SetStoredUnreadCount(store, store.ArchiveId, 2);
    EXPECT_EQ(store.Repository->MoveAllMessages(empty, store.ArchiveId), 0);
    EXPECT_EQ(StoredUnreadCount(store, empty), 4);
    EXPECT_EQ(StoredUnreadCount(store, store.ArchiveId), 2);

    std::vector<Core::TEntityId> ids;
    // The second argument is the read state, so messages 0, 1 and 2 are unread and 3 to 9 are
    // read. The archive begins at 2 and must end at 2 + 3 = 5.
    for (int i = 0; i < 10; ++i)
        ids.push_back(SavedMessage(store, store.InboxId, i >= 3).Id);
    SetStoredUnreadCount(store, store.InboxId, 3);
    EXPECT_EQ(store.Repository->MoveAllMessages(store.InboxId, store.ArchiveId), 10);
    EXPECT_EQ(StoredUnreadCount(store, store.InboxId), 0);
    EXPECT_EQ(StoredUnreadCount(store, store.ArchiveId), 5);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM messages WHERE folder_id = '" + store.ArchiveId + "'"), 10);

    const auto operations = store.Repository->GetPendingOperations(store.AccountId);
    // The queue gets one move per message, not one for the folder, so a single message can still
    // be changed, completed or failed on its own.
    ASSERT_EQ(operations.size(), 10u);
    for (size_t i = 0; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i].Kind, mokMove);
        EXPECT_EQ(operations[i].SourceFolderId, store.InboxId);
        EXPECT_EQ(operations[i].TargetFolderId, store.ArchiveId);
    }
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_mutation_barriers WHERE operation_kind = 2"), 10);
}

TEST(MailChanges, QueueOrderPutsFolderRemovalsAfterChangesOfTheSameMoment)
{
    TMailStore store;
    // Inserts rows directly, because the repository would choose the ids and times itself. The id
    // also serves as message id, which gives every row its own message, and no such message needs
    // to exist.
    auto add = [&](TMailOperationKind kind, const std::string& created, const std::string& id) {
        auto q = store.Connection().Prepare(
            "INSERT INTO mail_operations (id, message_id, account_id, source_folder_id, message_server_id, "
            "operation_kind, created_utc) VALUES (:id, :id, :account_id, :source, 's', :kind, :created)");
        q.BindText(":id", id).BindText(":account_id", store.AccountId).BindText(":source", store.InboxId);
        q.BindInteger(":kind", kind).BindText(":created", created);
        q.Execute();
    };
    const std::string t1 = "2024-01-01T10:00:00.000Z";
    const std::string t2 = "2024-01-01T10:00:00.001Z";
    // The ids run against the expected order: the move ends in 9 and the flag in 5, yet the move
    // must come first because it was inserted first. At t1 both folder operations wait for the
    // move and the flag, but they still come before the read change of t2, one millisecond later.
    add(mokDeleteFolder, t1, "00000000-0000-0000-0000-000000000001");
    add(mokMove, t1, "00000000-0000-0000-0000-000000000009");
    add(mokEmptyTrash, t1, "00000000-0000-0000-0000-000000000002");
    add(mokSetRead, t2, "00000000-0000-0000-0000-000000000003");
    add(mokSetFlag, t1, "00000000-0000-0000-0000-000000000005");
    store.AddPendingOperation(Core::NewEntityId(), mokSetRead, true);  // created long before

    const auto operations = store.Repository->GetPendingOperations(store.AccountId);
    std::vector<TMailOperationKind> kinds;
    for (const auto& op : operations)
        kinds.push_back(op.Kind);
    // Within a moment the changes keep the order they were queued in, whatever their ids:
    // a flag set after a move must not reach the server before it.
    EXPECT_EQ(kinds, (std::vector<TMailOperationKind>{mokSetRead, mokMove, mokSetFlag, mokDeleteFolder, mokEmptyTrash,
                         mokSetRead}));
    EXPECT_TRUE(store.Repository->GetPendingOperations(Core::NewEntityId()).empty());
}

TEST(MailChanges, CompleteAndFailOperation)
{
    TMailStore store;
    const TMailMessage m = SavedMessage(store, store.InboxId);
    store.Repository->SetFlagState(m.Id, true);
    const Core::TEntityId id = store.Repository->GetPendingOperations(store.AccountId).at(0).Id;
    store.Repository->FailOperation(id, "Zeit\u00fcberschreitung");
    // A second failure raises the count to 2 and replaces the text of the first; earlier messages
    // are not collected. The operation stays in the queue for another attempt.
    store.Repository->FailOperation(id, "NO [TRYCREATE]");
    auto operations = store.Repository->GetPendingOperations(store.AccountId);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].AttemptCount, 2);
    EXPECT_EQ(operations[0].LastError, "NO [TRYCREATE]");

    EXPECT_NO_THROW(store.Repository->CompleteOperation(Core::NewEntityId()));
    store.Repository->CompleteOperation(id);
    EXPECT_TRUE(store.Repository->GetPendingOperations(store.AccountId).empty());
    // Completing an operation removes only the queue row. The barrier has to remain, since the
    // server may go on reporting the old state for a while after the upload.
    EXPECT_TRUE(BarrierOf(store, m.Id, mokSetFlag).Exists);
}

// What the server reports enters through SaveMessage and UpdateMessageSyncState; a local
// change wins while it is pending, then while its barrier lives, and the server wins after.
TEST(MailChanges, LocalChangeWinsOverTheServerWhilePendingThenWhileItsBarrierLives)
{
    TMailStore store;
    const Core::TEntityId b = store.AddFolder(store.AccountId, "B", mfkCustom, "B");
    const Core::TEntityId c = store.AddFolder(store.AccountId, "C", mfkCustom, "C");
    const TMailMessage server = SavedMessage(store, store.InboxId);  // unread, unflagged, in the inbox
    store.Repository->SetReadState(server.Id, true);
    store.Repository->SetFlagState(server.Id, true);
    store.Repository->MoveMessage(server.Id, b);
    store.Repository->MoveMessage(server.Id, c);

    // Checks that the message is still read, flagged and in C. The ASSERT leaves only this lambda,
    // so the test itself goes on, and the trace tells which stage failed.
    auto expectLocal = [&](const char* stage) {
        SCOPED_TRACE(stage);
        TMailMessage read;
        ASSERT_TRUE(store.Repository->TryGetMessage(server.Id, read));
        EXPECT_TRUE(read.IsRead);
        EXPECT_TRUE(read.IsFlagged);
        EXPECT_EQ(read.FolderId, c);
    };

    // Pending: the server still reports the old state.
    store.Repository->SaveMessage(server);
    expectLocal("pending, full save");
    store.Repository->UpdateMessageSyncState(server);
    expectLocal("pending, sync state");

    // Uploaded: the barriers keep the local state while the server catches up.
    for (const auto& op : store.Repository->GetPendingOperations(store.AccountId))
        store.Repository->CompleteOperation(op.Id);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
    store.Repository->UpdateMessageSyncState(server);
    expectLocal("barrier, sync state");
    store.Repository->SaveMessage(server);
    expectLocal("barrier, full save");

    // Expired: the server's state is taken.
    ExpireBarriers(store);
    store.Repository->UpdateMessageSyncState(server);
    TMailMessage read;
    ASSERT_TRUE(store.Repository->TryGetMessage(server.Id, read));
    EXPECT_FALSE(read.IsRead);
    EXPECT_FALSE(read.IsFlagged);
    EXPECT_EQ(read.FolderId, store.InboxId);
}

// While the delete is pending or guarded, saving the message again is dropped without an error, so
// a sync run does not bring it back. The barrier must work without a message row here, as the row
// is already gone. Once the barrier has expired, the same save stores the message under its old
// id.
TEST(MailChanges, DeletedMessageDoesNotComeBackFromTheServerWhilePendingOrGuarded)
{
    TMailStore store;
    const TMailMessage m = SavedMessage(store, store.InboxId);
    store.Repository->DeleteMessage(m.Id);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), "<no row>");
    store.Repository->CompleteOperation(store.Repository->GetPendingOperations(store.AccountId).at(0).Id);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), "<no row>");
    ExpireBarriers(store);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), m.Id);
}
