/*
 * Checks how the mail repository writes and reads messages, attachments and batches, often by
 * looking at the raw columns after a call. SaveMessage and UpdateMessageSyncState both weigh what
 * the server reports against local changes: a queued operation comes first, then a barrier that
 * has not expired, then the server. Texts are repaired before they are stored. Inside a write
 * batch new messages are held back and inserted together, yet reads before the commit must already
 * see them. Further tests measure that the reads used at start-up and for synchronizing stay off
 * the message bodies they do not need.
 */
#include "MailStoreFixture.h"
#include "../Store/FullTextCheck.h"

#include "Core/Exceptions.h"
#include "Domain/TextRepair.h"

#include <functional>

using namespace MailStoreTesting;
using namespace Velmora::Domain;

TEST(MailRepositoryMessages, NonAsciiTextsRoundTripAndAreStoredAsPlainText)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId, "Gr\u00fc\u00dfe aus M\u00fcnchen \U0001F600");
    m.FromName = "J\u00fcrgen M\u00fcller";
    m.FromAddress = "j\u00fcrgen@b\u00fccher.de";
    m.ToAddresses = "\u0418\u0432\u0430\u043d <ivan@example.ru>";
    m.BodyText = "\u65e5\u672c\u8a9e";
    m.BodyHtml = "<p>\u00e9t\u00e9</p>";
    m.NativePropertiesJson = "{\"k\":\"\u00e4\"}";
    m.LastError = "Zeit\u00fcberschreitung";
    m.InReplyTo = "<b@example.test>";
    m.References = "<a@example.test> <b@example.test>";
    // The milliseconds are deliberate: a stored form that stopped at whole seconds would make the
    // comparison of the whole message fail.
    m.DeferredUntilUtc = Core::TDateTime::Encode(2024, 6, 1, 8, 30, 0, 250);
    m.Priority = mpHigh;
    m.BodyKind = mbkHtml;
    m.HasAttachments = true;
    store.Repository->SaveMessage(m);

    TMailMessage read;
    ASSERT_TRUE(store.Repository->TryGetMessage(m.Id, read));
    // Compares the message as a whole. The texts above are all correctly encoded, so the repair
    // must not touch any of them.
    EXPECT_EQ(read, m);
    // Looks at the column itself, because a round trip alone would also succeed if the text were
    // stored encoded and decoded again when read.
    EXPECT_EQ(store.ColumnOf(m.Id, "from_name"), "J\u00fcrgen M\u00fcller");
}

TEST(MailRepositoryMessages, MisdecodedSubjectIsStoredRepairedAndMissingDateIsEmpty)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId, "F?r Sie: Ger?t verf?gbar");
    m.ReceivedUtc = {};
    store.Repository->SaveMessage(m);
    // A missing date is written as an empty text and comes back as no date, not as some earliest
    // date.
    EXPECT_EQ(store.ColumnOf(m.Id, "received_utc"), "");
    // The repair happens on writing: the column already holds the letters in place of the question
    // marks, and the caller's message need not be repaired beforehand.
    EXPECT_EQ(store.ColumnOf(m.Id, "subject"), "F\u00fcr Sie: Ger\u00e4t verf\u00fcgbar");
    TMailMessage read;
    ASSERT_TRUE(store.Repository->TryGetMessage(m.Id, read));
    EXPECT_TRUE(read.ReceivedUtc.IsNone());
    EXPECT_EQ(read.Subject, "F\u00fcr Sie: Ger\u00e4t verf\u00fcgbar");
}

TEST(MailRepositoryMessages, TextsAreStoredAsTheRepairLeavesThem)
{
    // Texts that the repair leaves alone are stored as given, the others repaired, in
    // every repaired column; the stored text is what the repair makes of the text.
    const std::vector<std::string> texts {
        "Gr\u00fc\u00dfe f\u00fcr die Ma\u00dfnahme \u2013 \u201esch\u00f6n\u201c, 5 \u20ac",
        "\u043f\u0440\u0438\u0432\u0435\u0442 \u4f1a\u8bae",
        "Gr\u00c3\u00bc\u00c3\u0178e aus M\u00c3\u00bcnchen",
        "it\u00e2\u20ac\u2122s f\u00fcr \u00d0\u00bf\u00d1\u20ac",
        "\u00fc\u00c3\u00a4 x",
        std::string("Gr\u00fc\u00dfe, cut \xc3"),
    };
    TMailStore store;
    for (const std::string& text : texts) {
        TMailMessage m = store.NewMessage(store.InboxId, text);
        m.Preview = text;
        m.BodyText = text;
        // The tags around the text show that the HTML body is repaired in place, without losing or
        // changing its markup.
        m.BodyHtml = "<p>" + text + "</p>";
        store.Repository->SaveMessage(m);
        const std::string repaired = RepairMisdecodedText(text);
        EXPECT_EQ(store.ColumnOf(m.Id, "subject"), repaired) << text;
        EXPECT_EQ(store.ColumnOf(m.Id, "preview"), repaired) << text;
        EXPECT_EQ(store.ColumnOf(m.Id, "body_text"), repaired) << text;
        EXPECT_EQ(store.ColumnOf(m.Id, "body_html"), "<p>" + repaired + "</p>") << text;
    }
    // The loop compares the columns with the repair function's own result, so it would also pass
    // if that function did nothing. These literal results rule that out.
    EXPECT_EQ(RepairMisdecodedText(texts[2]), "Gr\u00fc\u00dfe aus M\u00fcnchen");
    EXPECT_EQ(RepairMisdecodedText(texts[3]), "it\u2019s f\u00fcr \u043f\u0440");
    // Correct and broken letters can share a text: the first character is already right and stays,
    // and only the pair after it is joined into one letter.
    EXPECT_EQ(RepairMisdecodedText(texts[4]), "\u00fc\u00e4 x");
    // A lone lead byte at the end cannot be completed, so it becomes the replacement character and
    // the text before it is kept.
    EXPECT_EQ(RepairMisdecodedText(texts[5]), "Gr\u00fc\u00dfe, cut \ufffd");
}

// Takes one moved message through the three stages of a local change: queued, uploaded but still
// shielded by a barrier, and expired. The message passed in names the inbox throughout, as a
// server would that has not caught up yet.
TEST(MailRepositoryMessages, PendingMoveThenBarrierWinOverTheServersFolder)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId);
    store.Repository->SaveMessage(m);

    // The user moved it to the archive; the server still reports it in the inbox.
    store.AddPendingOperation(m.Id, mokMove, false, store.ArchiveId);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.ArchiveId);
    // Changes the folder behind the repository's back. Otherwise the archive left by the save
    // above would satisfy the next check even if UpdateMessageSyncState ignored the queue.
    store.Connection().Execute("UPDATE messages SET folder_id = (SELECT id FROM folders WHERE folder_kind = 1)");
    store.Repository->UpdateMessageSyncState(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.ArchiveId);

    // Uploaded: the queue row is gone, the barrier keeps the move in force.
    store.ClearPendingOperations();
    // The fourth argument sets how long the barrier lasts: 120 is still in force during the test,
    // while a negative value below gives one that has already expired.
    store.AddBarrier(m.Id, mokMove, false, 120, store.ArchiveId);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.ArchiveId);
    store.Repository->UpdateMessageSyncState(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.ArchiveId);

    // Expired barrier: the server's folder is taken.
    store.AddBarrier(m.Id, mokMove, false, -1, store.ArchiveId);
    store.Repository->UpdateMessageSyncState(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "folder_id"), store.InboxId);
}

TEST(MailRepositoryMessages, PendingReadAndFlagChangesWinInOrder)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId);
    store.Repository->SaveMessage(m);

    // An older and a newer pending change: the newest wins.
    store.AddPendingOperation(m.Id, mokSetRead, false, {}, "2024-01-01T00:00:00.000Z");
    store.AddPendingOperation(m.Id, mokSetRead, true, {}, "2024-01-02T00:00:00.000Z");
    // The barrier says unread and the newest queued change says read. The message ends up read, so
    // the queue outranks the barrier, and both outrank the server's value.
    store.AddBarrier(m.Id, mokSetRead, false, 120);
    store.AddPendingOperation(m.Id, mokSetFlag, true);
    m.IsRead = false;
    m.IsFlagged = false;
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "is_read"), "1");
    EXPECT_EQ(store.ColumnOf(m.Id, "is_flagged"), "1");

    // Without queue rows the live barrier decides, then the server once it expired.
    store.ClearPendingOperations();
    store.AddBarrier(m.Id, mokSetRead, true, 120);
    store.Repository->UpdateMessageSyncState(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "is_read"), "1");
    // A barrier covers only its own kind of change. None exists for the flag, so once the queue is
    // empty the server's value is taken at once.
    EXPECT_EQ(store.ColumnOf(m.Id, "is_flagged"), "0");
    store.AddBarrier(m.Id, mokSetRead, true, -5);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "is_read"), "0");
}

// Covers messages that are not stored yet. A barrier decides both read state and folder on the
// first insert. Of the queued operations only the move does, while a queued flag change is left
// out of the inserted row.
TEST(MailRepositoryMessages, InsertConsultsBarriersButNotPendingStateChanges)
{
    TMailStore store;
    TMailMessage withBarrier = store.NewMessage(store.InboxId);
    // The barriers are added before the message is saved for the first time, which is what makes
    // SaveMessage insert a row instead of updating one.
    store.AddBarrier(withBarrier.Id, mokSetRead, true, 120);
    store.AddBarrier(withBarrier.Id, mokMove, false, 120, store.ArchiveId);
    store.Repository->SaveMessage(withBarrier);
    EXPECT_EQ(store.ColumnOf(withBarrier.Id, "is_read"), "1");
    EXPECT_EQ(store.ColumnOf(withBarrier.Id, "folder_id"), store.ArchiveId);

    TMailMessage withPending = store.NewMessage(store.InboxId);
    store.AddPendingOperation(withPending.Id, mokSetFlag, true);
    store.AddPendingOperation(withPending.Id, mokMove, false, store.ArchiveId);
    store.Repository->SaveMessage(withPending);
    // The flag stays as the server gave it although a change is queued. The same queued change
    // does win when an existing row is saved again, so insert and update must not be merged
    // without keeping this difference.
    EXPECT_EQ(store.ColumnOf(withPending.Id, "is_flagged"), "0");
    EXPECT_EQ(store.ColumnOf(withPending.Id, "folder_id"), store.ArchiveId);
}

// A message deleted locally may still be reported by the server. SaveMessage then skips it without
// an error, first because of the queued deletion and afterwards because of the barrier. Once the
// barrier has expired, the server's message is accepted again.
TEST(MailRepositoryMessages, LocallyDeletedMessageIsNotInsertedAgain)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId);
    store.AddPendingOperation(m.Id, mokDelete, false);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), "<no row>");

    store.ClearPendingOperations();
    store.AddBarrier(m.Id, mokDelete, false, 120);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), "<no row>");

    store.AddBarrier(m.Id, mokDelete, false, -1);
    store.Repository->SaveMessage(m);
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), m.Id);
}

TEST(MailRepositoryMessages, UpdateMessageSyncStateChangesOnlyServerState)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId, "Original");
    m.BodyText = "Local body";
    m.SendState = mssSent;
    store.Repository->SaveMessage(m);

    // Unknown message: nothing happens.
    TMailMessage unknown = store.NewMessage(store.InboxId);
    EXPECT_NO_THROW(store.Repository->UpdateMessageSyncState(unknown));
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM messages"), 1);

    // The copy differs from the stored row in two groups of fields: body, send state and sender,
    // which must stay local, and flag, reminder, server ID and subject, which must follow the
    // server.
    TMailMessage server = m;
    server.BodyText = "Server body";
    server.SendState = mssNone;
    server.FromAddress = "other@example.com";
    server.IsFlagged = true;
    server.HasReminder = true;
    server.ServerId = "uid-\u00e4";
    server.Subject = "Ge\u00e4ndert";
    store.Repository->UpdateMessageSyncState(server);

    TMailMessage read;
    ASSERT_TRUE(store.Repository->TryGetMessage(m.Id, read));
    EXPECT_EQ(read.BodyText, "Local body");
    EXPECT_EQ(read.SendState, mssSent);
    EXPECT_EQ(read.FromAddress, "anna@example.com");
    EXPECT_TRUE(read.IsFlagged);
    EXPECT_TRUE(read.HasReminder);
    EXPECT_EQ(read.ServerId, "uid-\u00e4");
    EXPECT_EQ(read.Subject, "Ge\u00e4ndert");
    // The preview was not changed in the server's copy, so it has to stay as it is and must not be
    // built anew from the changed subject.
    EXPECT_EQ(read.Preview, "Original");
}

// Shows which calls check their IDs and in which order. SaveMessage and DeleteCachedMessage refuse
// a malformed ID, whereas TryGetMessage simply finds nothing and UpdateMessageSyncState accepts an
// empty conversation ID.
TEST(MailRepositoryMessages, ValidationRunsInOrderAndLooksUpsDoNotValidate)
{
    TMailStore store;
    const TMailMessage valid = store.NewMessage(store.InboxId);
    struct Case {
        const char* Field;
        const char* Message;
    };
    for (const Case& c : {Case {"Id", "Message ID must be a GUID."}, Case {"AccountId", "Account ID must be a GUID."},
             Case {"FolderId", "Folder ID must be a GUID."}, Case {"ConversationId", "Conversation ID must be a GUID."}}) {
        // Each case starts from the valid message and breaks the named ID together with the next
        // one in the order. With both account and folder broken, for example, the error must name
        // the account.
        TMailMessage m = valid;
        const std::string field = c.Field;
        // Breaking a later field as well shows the order of the checks.
        if (field == "Id")
            m.Id = "x";
        if (field == "AccountId" || field == "Id")
            m.AccountId = "x";
        if (field == "FolderId" || field == "AccountId")
            m.FolderId = "x";
        if (field == "ConversationId" || field == "FolderId")
            m.ConversationId = "x";
        // The text of the error is part of the check, because every case raises the same exception
        // type and only the text tells which ID was refused.
        try {
            store.Repository->SaveMessage(m);
            ADD_FAILURE() << c.Field;
        } catch (const Core::EArgumentException& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
    TMailMessage m = valid;
    m.ConversationId = "";
    EXPECT_NO_THROW(store.Repository->UpdateMessageSyncState(m));

    TMailMessage read = valid;
    EXPECT_FALSE(store.Repository->TryGetMessage("no id", read));
    // A failed lookup also clears the result. It held a full message before the call, so a caller
    // that ignores the return value sees an empty message, not an old one.
    EXPECT_EQ(read, TMailMessage());
    EXPECT_THROW(store.Repository->DeleteCachedMessage("no id"), Core::EArgumentException);

    // A folder that is not in the file: the engine's foreign-key error, nothing stored.
    m = valid;
    m.FolderId = Core::NewEntityId();
    EXPECT_THROW(store.Repository->SaveMessage(m), ESqliteError);
    // Counts all rows of the table, so it also confirms that none of the refused saves above left
    // anything behind.
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM messages"), 0);
}

// Compares three reads with different reach: a conversation spans folders, a send state spans
// accounts, and the sync states stay within one folder.
TEST(MailRepositoryMessages, ConversationSendStateAndSyncStateReads)
{
    TMailStore store;
    const Core::TEntityId otherAccount = store.AddAccount("Other", "imap", 20);
    const Core::TEntityId otherInbox = store.AddFolder(otherAccount, "Inbox", mfkInbox, "INBOX");

    TMailMessage first = store.NewMessage(store.InboxId, "first");
    TMailMessage second = store.NewMessage(store.ArchiveId, "second");
    TMailMessage draft = store.NewMessage(store.InboxId, "draft");
    second.ConversationId = first.ConversationId;
    draft.ConversationId = first.ConversationId;
    first.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 2);
    second.ReceivedUtc = Core::TDateTime::Encode(2024, 1, 1);
    draft.ReceivedUtc = {};
    draft.SendState = mssQueued;
    TMailMessage queuedElsewhere = store.NewMessage(otherInbox, "queued elsewhere");
    queuedElsewhere.AccountId = otherAccount;
    queuedElsewhere.SendState = mssQueued;
    for (const auto& m : {first, second, draft, queuedElsewhere})
        store.Repository->SaveMessage(m);
    // Sets the creation times by hand so that they contradict the order of saving: the draft was
    // saved before the message of the other account but now counts as created a day later. The
    // order of the queued messages can then only come from created_utc.
    store.Connection().Execute("UPDATE messages SET created_utc = '2024-03-0' || CASE subject WHEN 'draft' THEN '2' ELSE '1' END");

    const auto conversation = store.Repository->GetConversationMessages(first.ConversationId);
    ASSERT_EQ(conversation.size(), 3u);
    // An empty received date is a value and sorts first.
    EXPECT_EQ(conversation[0].Subject, "draft");
    EXPECT_EQ(conversation[1].Subject, "second");
    EXPECT_EQ(conversation[2].Subject, "first");
    EXPECT_EQ(conversation[2].BodyText, "Body of first");

    const auto queued = store.Repository->GetMessagesBySendState(mssQueued);
    // Both accounts are included, since the question is about the state and not about a folder or
    // an account.
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].Subject, "queued elsewhere");
    EXPECT_EQ(queued[1].Subject, "draft");

    const auto states = store.Repository->GetMessageSyncStates(store.InboxId);
    ASSERT_EQ(states.size(), 2u);
    // A sync state is only partly filled. Body, sender name and conversation ID stay empty even
    // though the stored message has them, so such an object must not be saved back as if it were
    // complete.
    for (const auto& s : states) {
        EXPECT_FALSE(s.ServerId.empty());
        EXPECT_TRUE(s.BodyText.empty());
        EXPECT_TRUE(s.FromName.empty());
        EXPECT_TRUE(s.ConversationId.empty());
        EXPECT_EQ(s.ToAddresses, "bob@example.com");
    }
}

// The synchronizers' read of a folder: every field it carries equals the full read,
// and the state columns (stored behind the bodies) come from the covering index, so no
// body is read.
TEST(MailRepositoryMessages, SyncStatesCarryTheirFieldsWithoutReadingTheBodies)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId, "Gr\u00fc\u00dfe");
    m.InternetMessageId = "<a@b>";
    m.Preview = "Vorschau \u00e4";
    m.CcAddresses = "cc@example.com";
    // A body of 20000 characters needs several database pages of the usual size, which is what
    // makes reading it for every message worth avoiding.
    m.BodyText = std::string(20000, 'x');
    m.ReceivedUtc = Core::TDateTime::Encode(2024, 5, 1, 10);
    m.SentUtc = Core::TDateTime::Encode(2024, 5, 1, 9);
    m.IsRead = true;
    m.IsFlagged = true;
    m.HasReminder = true;
    m.HasAttachments = true;
    m.Priority = mpHigh;
    m.MeetingKind = mmkRequest;
    m.SendState = mssSent;
    store.Repository->SaveMessage(m);
    // A message in another folder, to show that the read is limited to the folder asked for.
    store.Repository->SaveMessage(store.NewMessage(store.ArchiveId, "elsewhere"));

    const auto states = store.Repository->GetMessageSyncStates(store.InboxId);
    ASSERT_EQ(states.size(), 1u);
    TMailMessage expected;
    // The full read supplies the expected values, so the test holds both reads to the same
    // decoding and not to literals of its own.
    ASSERT_TRUE(store.Repository->TryGetMessage(m.Id, expected));
    const TMailMessage& s = states[0];
    EXPECT_EQ(s.Id, expected.Id);
    EXPECT_EQ(s.AccountId, expected.AccountId);
    EXPECT_EQ(s.FolderId, expected.FolderId);
    EXPECT_EQ(s.InternetMessageId, expected.InternetMessageId);
    EXPECT_EQ(s.ServerId, expected.ServerId);
    EXPECT_EQ(s.FromAddress, expected.FromAddress);
    EXPECT_EQ(s.ToAddresses, expected.ToAddresses);
    EXPECT_EQ(s.CcAddresses, expected.CcAddresses);
    EXPECT_EQ(s.Subject, expected.Subject);
    EXPECT_EQ(s.Preview, expected.Preview);
    EXPECT_EQ(s.ReceivedUtc, expected.ReceivedUtc);
    EXPECT_EQ(s.SentUtc, expected.SentUtc);
    EXPECT_EQ(s.IsRead, true);
    EXPECT_EQ(s.IsFlagged, true);
    EXPECT_EQ(s.HasReminder, true);
    EXPECT_EQ(s.HasAttachments, true);
    EXPECT_EQ(s.Priority, mpHigh);
    EXPECT_EQ(s.MeetingKind, mmkRequest);
    EXPECT_EQ(s.SendState, mssSent);

    std::string plan;
    // SQLite calls an index covering only if it holds every column the statement uses. One further
    // column that is missing from the index would send SQLite back to the rows and drop that word
    // from the plan. The statement is written out here, so it has to be kept in step with the
    // repository's own read.
    auto q = store.Connection().Prepare(
        "EXPLAIN QUERY PLAN SELECT rowid, server_id, received_utc, sent_utc, is_read, is_flagged, has_reminder, has_attachments, "
        "priority, meeting_kind, send_state FROM messages WHERE folder_id = 'f'");
    while (q.Step())
        plan += q.ColumnText("detail") + "\n";
    EXPECT_NE(plan.find("COVERING INDEX idx_messages_folder_sync"), std::string::npos) << plan;
}

TEST(MailRepositoryMessages, AttachmentsAndCachedDeletion)
{
    TMailStore store;
    TMailMessage m = store.NewMessage(store.InboxId);
    store.Repository->SaveMessage(m);
    TMailAttachment a;
    a.Id = Core::NewEntityId();
    a.MessageId = m.Id;
    a.FileName = "zeugnis.pdf";
    // Too large for 32 bits, so a size narrowed anywhere on its way into the store or back would
    // not compare equal.
    a.SizeBytes = 5'000'000'000LL;
    TMailAttachment b = a;
    b.Id = Core::NewEntityId();
    b.FileName = "\u00c4nderung.txt";
    b.IsInline = true;
    b.LocalPath = "/daten/\u00e4.bin";
    store.Repository->SaveAttachment(a);
    store.Repository->SaveAttachment(b);
    // Saving under the same ID replaces the stored attachment, so the list below has two entries,
    // with the new name in the first.
    a.FileName = "Antrag.pdf";
    store.Repository->SaveAttachment(a);

    auto list = store.Repository->GetAttachments(m.Id);
    ASSERT_EQ(list.size(), 2u);
    // By the stored text under NOCASE: "\u00c4" is stored as UTF-8, after the ASCII letters.
    EXPECT_EQ(list[0], a);
    EXPECT_EQ(list[1], b);

    TMailAttachment bad = a;
    bad.MessageId = "";
    try {
        store.Repository->SaveAttachment(bad);
        ADD_FAILURE();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Attachment and message IDs must be GUIDs.");
    }
    store.Repository->DeleteAttachment(b.Id);
    // Deleting an attachment that does not exist, even by something that is no GUID, passes
    // silently. Saving one with an empty message ID, as above, raises.
    store.Repository->DeleteAttachment("nothing");
    EXPECT_EQ(store.Repository->GetAttachments(m.Id).size(), 1u);

    store.AddPendingOperation(m.Id, mokSetRead, true);
    store.Repository->DeleteCachedMessage(m.Id);
    // Removing the cached message takes its attachments along but leaves the queued operation. The
    // user's change still has to reach the server after the local copy is gone.
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM attachments"), 0);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 1);
}

// The outbox's questions at start-up on a large mailbox: each of them reads a handful of
// pages (the index of the unsent messages and their rows), whatever the mailbox holds,
// while the same question asked of every row reads the whole file. Every state comes
// back complete and in creation order, the received and sent ones too.
TEST(MailRepositoryMessages, SendStateQuestionsReadOnlyTheUnsentMessagesOfALargeStore)
{
    TMailStore store;
    // 6,000 received messages with bodies of 2 KB, 200 sent ones, and a few of each
    // unsent state among them.
    store.Connection().Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 6200) "
        "INSERT INTO messages(id, account_id, folder_id, conversation_id, subject, body_text, send_state, created_utc, updated_utc) "
        "SELECT printf('m%05d', i), '" + store.AccountId + "', '" + store.InboxId + "', 'c', 'Nachricht ' || i, "
        "printf('%.2000c', 'x'), CASE WHEN i > 6000 THEN 4 ELSE 0 END, printf('2024-01-01T00:%05d', i), '' FROM n");
    struct TUnsent {
        TMailSendState State;
        std::vector<std::string> Ids;
    };
    // The IDs contain the row number padded with zeros, and the creation times rise with it, so
    // ascending IDs are also the expected order of creation. The rows lie far apart to keep them
    // from sharing pages.
    const std::vector<TUnsent> unsent = {{mssDraft, {"m00010"}}, {mssQueued, {"m00100", "m03000", "m05999"}},
        {mssSending, {"m00200"}}, {mssFailed, {"m00300", "m04000"}}, {mssPreparing, {"m00400"}},
        {mssPreparationFailed, {"m00500"}}};
    for (const TUnsent& row : unsent)
        for (const std::string& id : row.Ids)
            store.Connection().Execute("UPDATE messages SET send_state = " + std::to_string(row.State) + " WHERE id = '" + id + "'");
    const int64_t filePages = store.Count("PRAGMA page_count");
    // Makes sure the store is large enough for the limit on pages to mean anything: 40 of more
    // than 3000 is a small part, but in a tiny file even a full scan would stay below it.
    ASSERT_GT(filePages, 3000);

    sqlite3* db = store.Connection().Handle();
    // Runs a question and returns how many pages SQLite had to fetch because they were not in its
    // cache. The cache has to be emptied first, or pages left from the question before would hide
    // the real cost.
    const auto pagesRead = [db](const std::function<void()>& AQuestion) {
        // A cold cache: every page the question needs is read from the file.
        sqlite3_db_release_memory(db);
        int before = 0;
        int highwater = 0;
        // The last argument, 1, sets the counter back to zero, so the second call reads only the
        // misses of the question. The values delivered here are not used.
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &before, &highwater, 1);
        AQuestion();
        int misses = 0;
        sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &misses, &highwater, 0);
        return misses;
    };
    const auto ids = [](const std::vector<TMailMessage>& AMessages) {
        std::vector<std::string> result;
        for (const TMailMessage& m : AMessages)
            result.push_back(m.Id);
        return result;
    };

    for (const TUnsent& row : unsent) {
        std::vector<TMailMessage> found;
        const int pages = pagesRead([&] { found = store.Repository->GetMessagesBySendState(row.State); });
        EXPECT_EQ(ids(found), row.Ids) << "state " << row.State;
        ASSERT_FALSE(found.empty());
        // The bodies are really loaded, so the small number of pages is not owed to rows that were
        // only partly read.
        EXPECT_EQ(found[0].BodyText.size(), 2000u);
        // The schema, the index and one or two leaf pages plus the rows with their bodies.
        EXPECT_LT(pages, 40) << "state " << row.State << " of " << filePages << " pages";
    }
    // The same question asked of the rows reads the whole table: the state lies behind
    // the bodies.
    const int scan = pagesRead([&] { store.Count("SELECT count(*) FROM messages NOT INDEXED WHERE send_state = 2"); });
    // The contrast to the limit above: if a full scan also got by with few pages, the measurement
    // would say nothing about the index.
    EXPECT_GT(scan, filePages / 2);

    EXPECT_EQ(store.Repository->GetMessagesBySendState(mssSent).size(), 200u);
    // Nine of the 6000 received messages were given an unsent state, so 5991 keep their original
    // one.
    EXPECT_EQ(store.Repository->GetMessagesBySendState(mssNone).size(), 6000u - 9u);
}

// The new messages of a write batch go into messages by one statement. Every read and
// write of the repository before the commit sees them, and the rows, the folder counts
// and the search index end as saving them one by one leaves them: local deletions and
// barriers hold, a second save of the same message updates it, its attachments find it.
TEST(MailRepositoryMessages, NewMessagesOfABatchAreSeenBeforeTheCommitAndEndAsSavedOneByOne)
{
    TMailStore batched, single;
    // Runs the same sequence of saves and checks on a store, with or without a batch around it.
    // The checks in the middle therefore hold both for rows already written and for messages still
    // waiting for the commit.
    const auto saveAll = [](TMailStore& AStore, bool AInBatch) {
        std::unique_ptr<Velmora::Application::IMailWriteBatch> batch;
        if (AInBatch)
            batch = AStore.Repository->BeginWriteBatch(AStore.AccountId);
        // The same ids in both stores.
        const auto named = [&](const std::string& ASubject, const std::string& AId) {
            TMailMessage m = AStore.NewMessage(AStore.InboxId, ASubject);
            // With fixed IDs the rows of the two stores can be paired and compared column by
            // column. Generated ones would differ in each store.
            m.Id = m.ConversationId = AId;
            m.ServerId = "uid-" + AId.substr(AId.size() - 4);
            m.InReplyTo = "<" + AId + "@example.test>";
            m.References = "<start@example.test> " + m.InReplyTo;
            return m;
        };
        // The three messages take different ways: the first is sent to the archive by a barrier,
        // the second is dropped because its deletion is queued, and the third stays in the inbox
        // to be saved again below.
        TMailMessage moved = named("verschoben", "00000000-0000-4000-8000-000000000001");
        AStore.AddBarrier(moved.Id, mokMove, false, 120, AStore.ArchiveId);
        TMailMessage deleted = named("gelöscht", "00000000-0000-4000-8000-000000000002");
        AStore.AddPendingOperation(deleted.Id, mokDelete, false);
        TMailMessage twice = named("zweimal", "00000000-0000-4000-8000-000000000003");
        for (const TMailMessage* m : {&moved, &deleted, &twice})
            AStore.Repository->SaveMessage(*m);
        TMailMessage read;
        EXPECT_TRUE(AStore.Repository->TryGetMessage(twice.Id, read));
        EXPECT_FALSE(AStore.Repository->TryGetMessage(deleted.Id, read));
        EXPECT_EQ(AStore.Repository->GetMessages(AStore.ArchiveId, "").size(), 1u);
        // The second save has to find the waiting message and change it. Inserting it again would
        // give a duplicate, and the rows are later compared with a store where it was updated
        // directly.
        twice.Subject = "zweimal, geändert";
        twice.IsRead = true;
        AStore.Repository->SaveMessage(twice);
        TMailAttachment attachment;
        attachment.Id = "00000000-0000-4000-8000-0000000000a1";
        // The attachment belongs to a message that a batch has not inserted yet, so its message
        // must be findable at this point.
        attachment.MessageId = moved.Id;
        attachment.FileName = "bericht.pdf";
        AStore.Repository->SaveAttachment(attachment);
        for (int i = 0; i < 20; ++i) {
            // Pads the number to two digits so that the last group keeps its twelve characters: 7
            // becomes 100000000007. An ID of any other length would be refused as no GUID.
            AStore.Repository->SaveMessage(
                named("Nummer " + std::to_string(i), "00000000-0000-4000-8000-1000000000" + std::string(i < 10 ? "0" : "") + std::to_string(i)));
        }
        for (const auto& folder : AStore.Repository->GetFolders(AStore.AccountId)) {
            if (folder.Id != AStore.InboxId)
                continue;
            // The inbox holds 21 messages, but the one saved twice is read by now, which leaves
            // the 20 numbered ones. The batch has not been committed here, so the folder counts
            // must already include its messages.
            EXPECT_EQ(folder.UnreadCount, 20);
        }
        if (batch)
            batch->Commit();
    };
    saveAll(batched, true);
    saveAll(single, false);

    const std::string rows = "SELECT m.*, (SELECT group_concat(file_name) FROM attachments a WHERE a.message_id = m.id) AS files "
                             "FROM messages m ORDER BY m.id";
    // Both queries are ordered by ID and stepped together. This works because the IDs are the same
    // in both stores.
    auto left = batched.Connection().Prepare(rows);
    auto right = single.Connection().Prepare(rows);
    int count = 0;
    while (left.Step()) {
        ASSERT_TRUE(right.Step());
        ++count;
        for (int column = 0; column < left.ColumnCount(); ++column) {
            // Account and folder IDs and the two timestamps differ from store to store and are
            // skipped. The folder is compared afterwards by its role: either both rows lie in
            // their store's archive or neither does.
            const std::string name = left.ColumnName(column);
            if (name == "account_id" || name == "folder_id" || name == "created_utc" || name == "updated_utc")
                continue;
            EXPECT_EQ(left.ColumnText(column), right.ColumnText(column)) << name << " of " << left.ColumnText("id");
        }
        EXPECT_EQ(left.ColumnText("folder_id") == batched.ArchiveId, right.ColumnText("folder_id") == single.ArchiveId);
    }
    // The loop ends with the rows of the batched store, so this makes sure the other one has none
    // left over.
    EXPECT_FALSE(right.Step());
    // One moved message, one saved twice and 20 numbered ones make 22. The deleted message is
    // missing from both stores.
    EXPECT_EQ(count, 22);
    for (TMailStore* store : {&batched, &single}) {
        Velmora::Infrastructure::StoreTesting::CheckMessageSearchIndex(store->Connection());
        // The searched word occurs only in the second subject of the message saved twice, so the
        // index must have followed the update.
        EXPECT_EQ(store->Repository->GetMessages(store->InboxId, "geändert").size(), 1u);
        EXPECT_EQ(store->Count("SELECT message_count FROM message_folder_counts WHERE folder_id = '" + store->InboxId + "'"), 21);
    }
    // The work: the batch's inserts flushed the index once, into one segment (the last
    // save, which updates a message, and the attachment's check made two more flushes of
    // what was staged before them); one by one, every message flushed its own.
    const std::string segments = "SELECT COUNT(DISTINCT segid) FROM message_fts_idx";
    EXPECT_LE(batched.Count(segments), 3);
    EXPECT_GT(single.Count(segments), 3);
}

// A batch given up without its commit leaves none of its new messages; one whose insert
// fails at the commit raises there and leaves none either, and the index follows.
TEST(MailRepositoryMessages, StagedMessagesGoWithARolledBackOrFailingBatch)
{
    TMailStore store;
    {
        // The inner block ends the batch's life without a commit, and that alone has to discard
        // its messages.
        auto batch = store.Repository->BeginWriteBatch(store.AccountId);
        store.Repository->SaveMessage(store.NewMessage(store.InboxId, "verworfen"));
    }
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM messages"), 0);
    store.Connection().Execute("CREATE TRIGGER refuse BEFORE INSERT ON messages WHEN new.subject = 'kaputt' "
                               "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    auto batch = store.Repository->BeginWriteBatch(store.AccountId);
    // A message that could be stored on its own. It shares the batch with the refused one and must
    // disappear with it, since a batch is stored as a whole or not at all.
    store.Repository->SaveMessage(store.NewMessage(store.InboxId, "gut"));
    // Saving only holds the message back, so no error is expected here. The trigger does not fire
    // until the commit inserts the rows.
    store.Repository->SaveMessage(store.NewMessage(store.InboxId, "kaputt"));
    try {
        batch->Commit();
        ADD_FAILURE() << "the refused message did not fail the commit";
    } catch (const std::exception& AError) {
        EXPECT_NE(std::string(AError.what()).find("refused by the test"), std::string::npos) << AError.what();
    }
    // Ends the failed batch before the rows are counted and before a new batch is begun, so
    // neither happens inside its unfinished work.
    batch.reset();
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM messages"), 0);
    Velmora::Infrastructure::StoreTesting::CheckMessageSearchIndex(store.Connection());
    store.Connection().Execute("DROP TRIGGER refuse");
    // The failure must not outlast its batch: with the trigger gone, the same repository can
    // begin, fill and commit another one, and a search finds its message.
    batch = store.Repository->BeginWriteBatch(store.AccountId);
    store.Repository->SaveMessage(store.NewMessage(store.InboxId, "danach"));
    batch->Commit();
    EXPECT_EQ(store.Repository->GetMessages(store.InboxId, "danach").size(), 1u);
}
