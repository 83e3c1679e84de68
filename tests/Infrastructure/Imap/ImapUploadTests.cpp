// The upload of local changes over scripted IMAP transcripts: what each queued
// operation sends, how it ends in the queue, and how local and listed folder names
// follow a rename.

#include "Infrastructure/Imap/ImapExtensions.h"
#include "Infrastructure/Imap/ImapSynchronizerRun.h"
#include "Infrastructure/Imap/ImapUpload.h"

#include "ImapSyncTestSupport.h"
#include "ScriptedImapTransport.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using Testing::TImapTestAccount;
using Testing::TScriptedImapTransport;

// Each test fills the store and its queue, calls Start with the expected dialogue, runs the upload
// and then checks the transcript, the queue and the folders. Start may be called repeatedly, and
// each call replaces client, server and run context.
class ImapUploadTest : public ::testing::Test {
protected:
    // A client over the script (after the greeting and a CAPABILITY exchange) and a run
    // context with the listed mailboxes and "/" as separator.
    void Start(const std::string& ACapabilities, std::vector<std::string> AScript)
    {
        // The CAPABILITY exchange uses up tag A1, so the lines a test passes in begin with A2.
        std::vector<std::string> script
            = {"S: * OK ready", "C: A1 CAPABILITY", "S: * CAPABILITY " + ACapabilities, "S: A1 OK done"};
        script.insert(script.end(), AScript.begin(), AScript.end());
        auto transport = std::make_unique<TScriptedImapTransport>(script);
        // Taken before the move below, which empties the unique_ptr. The client owns the server
        // from then on, so this pointer is valid until the next Start or the end of the test.
        FServer = transport.get();
        FClient = std::make_unique<TVelImapClient>(std::move(transport));
        FClient->Open();
        // The announced capabilities decide which commands the upload sends, such as MOVE instead
        // of COPY, so they must be known before the run.
        ASSERT_TRUE(FClient->RefreshCapabilities());
        // FListed goes in here, so a test that wants other mailboxes has to set it before Start.
        // The mailbox list after a run is read from FRun->RemoteFolders.
        FRun = std::make_unique<TImapRunContext>(TImapRunContext {*FClient, Store(), FAccount.Account, FAccount.Settings,
            FListed, '/', "/nonexistent-root", nullptr, {}, {}, 0, nullptr, {}, {}});
    }
    Testing::TSyncMailRepository& Store() { return *FAccount.Mails; }
    const std::string& AccountId() const { return FAccount.Account.Id; }
    // Finds a queued operation by its id, or gives nullptr when it has left the queue. The pointer
    // leads into the store's list and should be used before that list changes again.
    const Domain::TMailOperation* Operation(const std::string& AId)
    {
        for (const auto& operation : Store().Operations)
            if (operation.Id == AId)
                return &operation;
        return nullptr;
    }

    TImapTestAccount FAccount {"imap.example.test", 993, "tls", "joe", "secret"};
    // The mailboxes the run takes as existing on the server. No LIST is sent in these scripts.
    std::vector<std::string> FListed {"INBOX", "Sent", "Trash"};
    TScriptedImapTransport* FServer = nullptr;
    std::unique_ptr<TVelImapClient> FClient;
    // Declared after FClient and therefore destroyed before it, as the context is built on that
    // client.
    std::unique_ptr<TImapRunContext> FRun;
};

// The FETCH answer for a message a move looks at: its UID, size and Message-ID field.
std::string MoveSubjectAnswer(int ASequence, int AUid, int ASize, const std::string& AMessageId)
{
    const std::string header = (AMessageId.empty() ? std::string() : "Message-ID: " + AMessageId + "\r\n") + "\r\n";
    return "S: * " + std::to_string(ASequence) + " FETCH (UID " + std::to_string(AUid) + " RFC822.SIZE " + std::to_string(ASize)
        + " BODY[HEADER.FIELDS (MESSAGE-ID)] {" + std::to_string(header.size()) + "}\r\n" + header + ")";
}

// What a move sends before its MOVE or COPY (tags from ATag on): the message looked at in
// the selected source, the target examined for its UIDVALIDITY and UIDNEXT, the source
// selected again.
std::vector<std::string> BeforeMove(int ATag, const std::string& ASource, int AUid, const std::string& AMessageId,
    const std::string& ATarget, int AValidity, int ANext)
{
    // Three tags are used, so the caller's MOVE or COPY has ATag + 3: BeforeMove(3, ...) covers A3
    // to A5 and the move is A6.
    const std::string fetch = "A" + std::to_string(ATag);
    const std::string examine = "A" + std::to_string(ATag + 1);
    const std::string select = "A" + std::to_string(ATag + 2);
    // EXAMINE opens the target read-only but also replaces the selected mailbox, so the source
    // must be selected again or the UID of the move would be taken as one of the target's. The
    // size is fixed at 120, which is what the look-up answers in the tests have to match.
    return {"C: " + fetch + " UID FETCH " + std::to_string(AUid) + " (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])",
        MoveSubjectAnswer(3, AUid, 120, AMessageId), "S: " + fetch + " OK",
        "C: " + examine + " EXAMINE " + ATarget, "S: * 2 EXISTS", "S: * OK [UIDVALIDITY " + std::to_string(AValidity) + "] ok",
        "S: * OK [UIDNEXT " + std::to_string(ANext) + "] ok", "S: " + examine + " OK [READ-ONLY] done",
        "C: " + select + " SELECT " + ASource, "S: * 3 EXISTS", "S: " + select + " OK [READ-WRITE] done"};
}

// Queues one operation of each message kind on a single folder and compares the whole dialogue.
// The operations run in the order they were queued, each behind a SELECT of its own.
TEST_F(ImapUploadTest, MessageOperationsSendTheirCommands)
{
    Domain::TMailFolder& inbox = *Store().FolderOfKind(Domain::mfkInbox);
    inbox.ServerId = "INBOX";
    // The 5 has to equal the UIDVALIDITY that the scripted SELECT gives. With another value the
    // queued UIDs would no longer count and nothing would be sent.
    inbox.SyncToken = "5|20|idate1";
    Store().FolderOfKind(Domain::mfkDeleted)->ServerId = "Trash";
    // Returns a reference to the operation just queued so the caller can set the field its kind
    // needs. It is used within the same statement, before the next call adds to the list.
    auto queue = [&](Domain::TMailOperationKind AKind, const std::string& AUid) -> Domain::TMailOperation& {
        Domain::TMailOperation& operation = Store().Queue(AccountId(), AKind);
        operation.MessageId = Core::NewEntityId();
        operation.SourceFolderId = inbox.Id;
        operation.MessageServerId = AUid;
        return operation;
    };
    queue(Domain::mokSetRead, "3").BoolValue = true;
    queue(Domain::mokSetFlag, "4").BoolValue = false;
    queue(Domain::mokMove, "5").TargetFolderId = Store().FolderOfKind(Domain::mfkDeleted)->Id;
    queue(Domain::mokDelete, "6");
    // Categories have no command in this dialogue: the folder is selected with A15 and nothing
    // follows, yet the operation counts as done.
    queue(Domain::mokSetCategories, "7").TextValue = "Rot";
    auto selectAs = [&](int ATag) {
        return std::vector<std::string> {"C: A" + std::to_string(ATag) + " SELECT INBOX", "S: * 9 EXISTS",
            "S: * OK [UIDVALIDITY 5] ok", "S: A" + std::to_string(ATag) + " OK [READ-WRITE] done"};
    };
    std::vector<std::string> script;
    auto append = [&](std::vector<std::string> ALines) { script.insert(script.end(), ALines.begin(), ALines.end()); };
    append(selectAs(2));
    // What the UIDs of the folder's queued changes hold, asked once before the first.
    append({"C: A3 UID FETCH 3:7 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])",
        MoveSubjectAnswer(1, 3, 120, ""), MoveSubjectAnswer(2, 4, 120, ""), MoveSubjectAnswer(3, 5, 120, ""),
        MoveSubjectAnswer(4, 6, 120, ""), MoveSubjectAnswer(5, 7, 120, ""), "S: A3 OK"});
    // The sign follows BoolValue: setting read, queued as true, adds \Seen, while the flag queued
    // as false is taken off with -FLAGS below.
    append({"C: A4 UID STORE 3 +FLAGS (\\Seen)", "S: A4 OK"});
    append(selectAs(5));
    append({"C: A6 UID STORE 4 -FLAGS (\\Flagged)", "S: A6 OK"});
    append(selectAs(7));
    // Uses A8 to A10. The UIDNEXT of 20 read here makes the UID 20 in the COPYUID below acceptable
    // as a new one.
    append(BeforeMove(8, "INBOX", 5, "<m@example.test>", "Trash", 44, 20));
    append({"C: A11 UID MOVE 5 Trash", "S: * OK [COPYUID 44 5 20] Moved", "S: A11 OK moved"});
    append(selectAs(12));
    // Removal goes by UID EXPUNGE: other \Deleted mail of the mailbox stays.
    append({"C: A13 UID STORE 6 +FLAGS (\\Deleted)", "S: A13 OK", "C: A14 UID EXPUNGE 6", "S: A14 OK"});
    append(selectAs(15));
    Start("IMAP4rev1 UIDPLUS MOVE", script);
    UploadPendingImapOperations(*FRun);
    EXPECT_TRUE(FServer->Finished());
    EXPECT_TRUE(Store().Operations.empty());
    // All five operations, including the one that sent no command of its own, must be recorded as
    // completed and not merely be gone from the queue.
    EXPECT_EQ(Store().CompletedOperations.size(), 5u);
}

// A replayed move gives the local row the UID the message got in the target: from COPYUID
// in MOVE's untagged OK (RFC 6851 §4.3) or COPY's tagged one (RFC 4315 §3), else the one
// message new to the target since its UIDNEXT (read before the move) with the moved one's
// size and Message-ID, also without a Message-ID; a row whose new UID is not proved leaves
// the store.
TEST_F(ImapUploadTest, AReplayedMoveGivesTheRowItsUidInTheTarget)
{
    // One way of learning the new UID per case. The dialogue up to tag A5 is the same for all, so
    // a case holds only what comes from the move on.
    struct TCase {
        const char* Name;
        const char* Capabilities;
        std::vector<std::string> Answer; // from tag A6 on
        const char* MessageId;
        const char* ServerId; // empty: the row is gone
    };
    // Without the MOVE extension a move is a COPY followed by removal from the source. UID EXPUNGE
    // limits the removal to UID 5, so other messages marked as deleted in the inbox are kept.
    const std::vector<std::string> removal = {"C: A7 UID STORE 5 +FLAGS (\\Deleted)", "S: A7 OK", "C: A8 UID EXPUNGE 5", "S: A8 OK"};
    // Takes the first list by value and returns it extended, so the shared lists stay unchanged
    // and calls can be nested.
    auto with = [](std::vector<std::string> AFirst, const std::vector<std::string>& ARest) {
        AFirst.insert(AFirst.end(), ARest.begin(), ARest.end());
        return AFirst;
    };
    // The look-up when no COPYUID came: the target is selected and the messages from its former
    // UIDNEXT, 20, are fetched. It uses two tags, ATag and ATag + 1.
    const auto window = [](int ATag, std::vector<std::string> AItems) {
        const std::string select = "A" + std::to_string(ATag);
        const std::string fetch = "A" + std::to_string(ATag + 1);
        std::vector<std::string> lines {"C: " + select + " SELECT Trash", "S: * 4 EXISTS", "S: * OK [UIDVALIDITY 44] ok",
            "S: " + select + " OK [READ-WRITE] done",
            "C: " + fetch + " UID FETCH 20:* (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])"};
        lines.insert(lines.end(), AItems.begin(), AItems.end());
        lines.push_back("S: " + fetch + " OK");
        return lines;
    };
    // COPYUID pairs its sets by position: in "4:5 20:21" source UID 5 is second and so became 21.
    // In the third case UID 9 is below 20 and UID 20 has the wrong size, which leaves 21. In the
    // fourth UID 20 has the right size but a foreign Message-ID. In the last, the answer to 20:*
    // is UID 19, since in IMAP such a range includes the highest message even when it lies below
    // the start; it is not new, so nothing is proved.
    const TCase cases[] = {
        {"COPYUID of MOVE", "IMAP4rev1 UIDPLUS MOVE",
            {"C: A6 UID MOVE 5 Trash", "S: * OK [COPYUID 44 5 22] Moved", "S: * 3 EXPUNGE", "S: A6 OK Done"}, "<m@example.test>", "22"},
        {"COPYUID of COPY", "IMAP4rev1 UIDPLUS", with({"C: A6 UID COPY 5 Trash", "S: A6 OK [COPYUID 44 4:5 20:21] Done"}, removal),
            "<m@example.test>", "21"},
        {"the new message of its size and Message-ID", "IMAP4rev1 MOVE",
            with({"C: A6 UID MOVE 5 Trash", "S: * 3 EXPUNGE", "S: A6 OK Done"},
                window(7, {MoveSubjectAnswer(1, 9, 120, "<m@example.test>"), MoveSubjectAnswer(3, 20, 90, "<m@example.test>"),
                              MoveSubjectAnswer(4, 21, 120, "<m@example.test>")})),
            "<m@example.test>", "21"},
        {"the new message of its size without a Message-ID", "IMAP4rev1 MOVE",
            with({"C: A6 UID MOVE 5 Trash", "S: * 3 EXPUNGE", "S: A6 OK Done"},
                window(7, {MoveSubjectAnswer(3, 20, 120, "<other@example.test>"), MoveSubjectAnswer(4, 21, 120, "")})),
            "", "21"},
        {"nothing new of its kind", "IMAP4rev1 MOVE",
            with({"C: A6 UID MOVE 5 Trash", "S: * 3 EXPUNGE", "S: A6 OK Done"}, window(7, {MoveSubjectAnswer(4, 19, 120, "")})), "",
            ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The store is shared by the cases, so rows and operations of the previous case have to go
        // first.
        Store().Messages.clear();
        Store().Operations.clear();
        Domain::TMailFolder& inbox = *Store().FolderOfKind(Domain::mfkInbox);
        inbox.ServerId = "INBOX";
        Domain::TMailFolder& trash = *Store().FolderOfKind(Domain::mfkDeleted);
        trash.ServerId = "Trash";
        Domain::TMailMessage& message = Store().Messages.emplace_back();
        message.Id = Core::NewEntityId();
        message.AccountId = AccountId();
        // The local row is already in the trash while the server still has the message in the
        // inbox. Its ServerId is therefore the old UID, which means nothing in the trash until the
        // replayed move corrects it.
        message.FolderId = trash.Id;
        message.ServerId = "5";
        message.InternetMessageId = c.MessageId;
        Domain::TMailOperation& operation = Store().Queue(AccountId(), Domain::mokMove);
        operation.MessageId = message.Id;
        operation.SourceFolderId = inbox.Id;
        operation.TargetFolderId = trash.Id;
        operation.MessageServerId = "5";
        // Copied because the run may remove the row, after which the reference to it could not be
        // used.
        const Core::TEntityId id = message.Id;
        Start(c.Capabilities, with(with({"C: A2 SELECT INBOX", "S: * 3 EXISTS", "S: A2 OK [READ-WRITE] done"},
                                       BeforeMove(3, "INBOX", 5, c.MessageId, "Trash", 44, 20)),
                                  c.Answer));
        UploadPendingImapOperations(*FRun);
        EXPECT_TRUE(FServer->Finished());
        EXPECT_TRUE(Store().Operations.empty());
        Domain::TMailMessage stored;
        const bool kept = Store().TryGetMessage(id, stored);
        // An empty expected UID means the row must be gone. Keeping it under UID 5 would tie it to
        // whatever message has that number in the trash.
        EXPECT_EQ(kept, std::string(c.ServerId) != "");
        if (kept) {
            EXPECT_EQ(stored.ServerId, c.ServerId);
        }
    }
}

// A flag set while a message's move to the trash was still queued goes to the UID the
// message has there. The target UIDs of RFC 4315 are new ones: a COPYUID is believed only
// with the UIDVALIDITY the target itself gave when examined before the move, also in a
// target never visited before, and with a UID from the UIDNEXT it gave on (even one that a
// stored row still carries as its old UID); else the message is looked up among the new
// ones, and the other message keeps its flags. A status line that cannot be read (a
// COPYUID without its "]") is passed over with a note, and the run's later commands go on.
TEST_F(ImapUploadTest, AMovedMessageTakesOnlyATargetUidThatCanBeItsOwn)
{
    // TrashToken is the state stored for the target before the run, empty for a folder not visited
    // so far. Searched decides both the commands expected after the move and the UID the message
    // ends with.
    struct TCase {
        const char* Name;
        const char* TrashToken;
        const char* Answer; // the untagged OK of the move
        bool Searched;      // the UID comes from the look-up among the new ones (21), else from COPYUID (25)
        size_t Skipped;
    };
    // The target reports UIDVALIDITY 44 and UIDNEXT 20 before the move. UID 25 with 44 passes; UID
    // 15 is below 20 and cannot be new; 45 and 99 belong to another numbering. The case of the row
    // that already carries 25 must pass too, as that number is just a leftover from its old
    // folder.
    const TCase cases[] = {
        {"a new UID", "44|20|idate1", "S: * OK [COPYUID 44 5 25] Moved", false, 0},
        {"a new UID a stored row still carries as its old one", "44|20|idate1", "S: * OK [COPYUID 44 5 25] Moved", false, 0},
        {"a UID below the target's UIDNEXT", "44|20|idate1", "S: * OK [COPYUID 44 5 15] Moved", true, 0},
        {"another UIDVALIDITY", "44|20|idate1", "S: * OK [COPYUID 45 5 25] Moved", true, 0},
        {"another UIDVALIDITY in a target never visited", "", "S: * OK [COPYUID 99 5 25] Moved", true, 0},
        {"a status line that cannot be read", "44|20|idate1", "S: * OK [COPYUID 44 5 25 Moved", true, 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Store().Messages.clear();
        Store().Operations.clear();
        Domain::TMailFolder& inbox = *Store().FolderOfKind(Domain::mfkInbox);
        inbox.ServerId = "INBOX";
        Domain::TMailFolder& trash = *Store().FolderOfKind(Domain::mfkDeleted);
        trash.ServerId = "Trash";
        trash.SyncToken = c.TrashToken;
        Domain::TMailMessage& other = Store().Messages.emplace_back();
        other.Id = Core::NewEntityId();
        other.AccountId = AccountId();
        other.FolderId = trash.Id;
        // The comparison goes through std::string so that the text is compared and not two
        // pointers. Only this case gives the other row the UID that the moved message is about to
        // receive.
        other.ServerId = c.Name == std::string("a new UID a stored row still carries as its old one") ? "25" : "7";
        Domain::TMailMessage& message = Store().Messages.emplace_back();
        message.Id = Core::NewEntityId();
        message.AccountId = AccountId();
        message.FolderId = trash.Id;
        message.ServerId = "5";
        message.InternetMessageId = "<m@example.test>";
        // The id is used for both operations and for the check after the run, so it does not
        // depend on the row staying where it is in the list.
        const Core::TEntityId id = message.Id;
        Domain::TMailOperation& move = Store().Queue(AccountId(), Domain::mokMove);
        move.MessageId = id;
        move.SourceFolderId = inbox.Id;
        move.TargetFolderId = trash.Id;
        move.MessageServerId = "5";
        // Queued after the move, it names the message where the server had it then.
        Domain::TMailOperation& flag = Store().Queue(AccountId(), Domain::mokSetFlag);
        flag.MessageId = id;
        flag.SourceFolderId = inbox.Id;
        flag.MessageServerId = "5";
        flag.BoolValue = true;
        // The look-up answer offers 21 while COPYUID says 25, so the final UID tells which of the
        // two ways was taken.
        const std::string uid = c.Searched ? "21" : "25";
        std::vector<std::string> script {"C: A2 SELECT INBOX", "S: * 3 EXISTS", "S: A2 OK [READ-WRITE] done"};
        const std::vector<std::string> before = BeforeMove(3, "INBOX", 5, "<m@example.test>", "Trash", 44, 20);
        script.insert(script.end(), before.begin(), before.end());
        script.insert(script.end(), {"C: A6 UID MOVE 5 Trash", c.Answer, "S: * 3 EXPUNGE", "S: A6 OK Done"});
        // Numbers the commands after the move, which was A6. Without a look-up the flag uses A7 to
        // A9; with one, the look-up takes A7 and A8 and the flag A9 to A11. The calls of next()
        // must stay in the order in which the commands are sent.
        int tag = 7;
        auto next = [&] { return "A" + std::to_string(tag++); };
        if (c.Searched) {
            const std::string select = next();
            const std::string fetch = next();
            script.insert(script.end(), {"C: " + select + " SELECT Trash", "S: * 3 EXISTS", "S: * OK [UIDVALIDITY 44] ok",
                "S: " + select + " OK [READ-WRITE] done",
                "C: " + fetch + " UID FETCH 20:* (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])",
                MoveSubjectAnswer(3, 21, 120, "<m@example.test>"), "S: " + fetch + " OK"});
        }
        const std::string select = next();
        const std::string check = next();
        const std::string store = next();
        // The flag was queued for UID 5 in the inbox, but it is sent to the trash with the new
        // UID. The message is checked there by its size and Message-ID before the STORE changes
        // it.
        script.insert(script.end(), {"C: " + select + " SELECT Trash", "S: * 3 EXISTS", "S: * OK [UIDVALIDITY 44] ok",
            "S: " + select + " OK [READ-WRITE] done",
            "C: " + check + " UID FETCH " + uid + " (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])",
            MoveSubjectAnswer(3, std::stoi(uid), 120, "<m@example.test>"), "S: " + check + " OK",
            "C: " + store + " UID STORE " + uid + " +FLAGS (\\Flagged)", "S: " + store + " OK"});
        Start("IMAP4rev1 UIDPLUS MOVE", script);
        UploadPendingImapOperations(*FRun);
        EXPECT_TRUE(FServer->Finished());
        EXPECT_TRUE(Store().Operations.empty());
        Domain::TMailMessage stored;
        ASSERT_TRUE(Store().TryGetMessage(id, stored));
        EXPECT_EQ(stored.ServerId, uid);
        // One response is passed over in the case with the missing bracket and none in the others.
        // A UID that is merely not believed is no unreadable line and must not be counted.
        EXPECT_EQ(FClient->SkippedResponses().size(), c.Skipped);
    }
}

// Three operations fail for three different reasons, and each failure leaves the others to be
// tried. The ids are copied right after queueing, since the queue grows in between and the
// operations are looked up again at the end.
TEST_F(ImapUploadTest, FailuresStayQueuedWithTheirReason)
{
    Domain::TMailFolder& inbox = *Store().FolderOfKind(Domain::mfkInbox);
    inbox.ServerId = "INBOX";
    inbox.SyncToken = "5|20|idate1";
    // No server name is given, so this folder exists only locally. It serves as the target of the
    // move and as the source of the third operation.
    Domain::TMailFolder& local = Store().AddFolder(AccountId(), "Nur lokal", Domain::mfkCustom);
    Domain::TMailOperation& move = Store().Queue(AccountId(), Domain::mokMove);
    move.SourceFolderId = inbox.Id;
    move.TargetFolderId = local.Id;
    move.MessageServerId = "3";
    const std::string moveId = move.Id;
    Domain::TMailOperation& flag = Store().Queue(AccountId(), Domain::mokSetFlag);
    // BoolValue is left at its default, which the script expects as -FLAGS.
    flag.SourceFolderId = inbox.Id;
    flag.MessageServerId = "4";
    const std::string flagId = flag.Id;
    Domain::TMailOperation& unmapped = Store().Queue(AccountId(), Domain::mokSetRead);
    unmapped.SourceFolderId = local.Id;
    unmapped.MessageServerId = "4";
    const std::string unmappedId = unmapped.Id;
    // The move's target has no mailbox yet: it is created first, and the server refuses.
    Start("IMAP4rev1", {"C: A2 SELECT INBOX", "S: * OK [UIDVALIDITY 5] ok", "S: A2 OK",
                           "C: A3 CREATE \"Nur lokal\"", "S: A3 NO [CANNOT] refused",
                           "C: A4 SELECT INBOX", "S: * OK [UIDVALIDITY 5] ok", "S: A4 OK",
                           "C: A5 UID FETCH 3:4 (UID RFC822.SIZE INTERNALDATE BODY.PEEK[HEADER.FIELDS (MESSAGE-ID DATE)])",
                           MoveSubjectAnswer(1, 3, 120, ""), MoveSubjectAnswer(2, 4, 120, ""), "S: A5 OK",
                           "C: A6 UID STORE 4 -FLAGS (\\Flagged)", "S: A6 NO [CANNOT] refused"});
    UploadPendingImapOperations(*FRun);
    EXPECT_TRUE(FServer->Finished());
    // The third operation appears nowhere in the script: with no mailbox for its source it fails
    // without a command being sent.
    ASSERT_EQ(Store().Operations.size(), 3u);
    EXPECT_EQ(Operation(moveId)->LastError, "Der IMAP-Server hat das Erstellen des Ordners abgelehnt.");
    // The refused CREATE must not leave a name behind, or later runs would take the folder for one
    // that exists on the server.
    EXPECT_EQ(Store().FolderNamed("Nur lokal")->ServerId, "");
    // The failed try is counted, so the queue shows that the operation was attempted and not just
    // waiting.
    EXPECT_EQ(Operation(moveId)->AttemptCount, 1);
    EXPECT_EQ(Operation(flagId)->LastError, "Der IMAP-Server hat den Vorgang abgelehnt.");
    EXPECT_EQ(Operation(unmappedId)->LastError, "Der IMAP-Quellordner ist nicht zugeordnet.");
}

// A standard folder without a mailbox is created with its special-use attribute where the
// server announces CREATE-SPECIAL-USE (RFC 6154 §3), plainly where it does not; the move
// follows and the folder keeps the new name.
TEST_F(ImapUploadTest, AMoveIntoAFolderWithoutAMailboxCreatesItFirst)
{
    struct TCase {
        const char* Capabilities;
        const char* Name;
        const char* Create;
        const char* Move;
    };
    // The folder names differ so that the second case has a folder without a mailbox again.
    // SPECIAL-USE alone does not allow the USE argument in CREATE, which is why the second case
    // expects the plain command.
    for (const TCase& c : {TCase {"IMAP4rev1 MOVE CREATE-SPECIAL-USE", "Ablage", "C: A3 CREATE Ablage (USE (\\Archive))", "C: A7 UID MOVE 3 Ablage"},
             TCase {"IMAP4rev1 MOVE SPECIAL-USE", "Altablage", "C: A3 CREATE Altablage", "C: A7 UID MOVE 3 Altablage"}}) {
        SCOPED_TRACE(c.Capabilities);
        Domain::TMailFolder& inbox = *Store().FolderOfKind(Domain::mfkInbox);
        inbox.ServerId = "INBOX";
        inbox.SyncToken = "5|20|idate1";
        const std::string archiveId = Store().AddFolder(AccountId(), c.Name, Domain::mfkArchive).Id;
        Domain::TMailOperation& move = Store().Queue(AccountId(), Domain::mokMove);
        move.SourceFolderId = inbox.Id;
        move.TargetFolderId = archiveId;
        move.MessageServerId = "3";
        std::vector<std::string> script {"C: A2 SELECT INBOX", "S: * OK [UIDVALIDITY 5] ok", "S: A2 OK", c.Create, "S: A3 OK created"};
        // The CREATE took A3, so this covers A4 to A6 and the move is A7. The new mailbox starts
        // at UIDNEXT 1, and the COPYUID with UID 1 is thus just high enough.
        const std::vector<std::string> before = BeforeMove(4, "INBOX", 3, "<m@example.test>", c.Name, 7, 1);
        script.insert(script.end(), before.begin(), before.end());
        script.insert(script.end(), {c.Move, "S: * OK [COPYUID 7 3 1] moved", "S: A7 OK moved"});
        Start(c.Capabilities, script);
        UploadPendingImapOperations(*FRun);
        EXPECT_TRUE(FServer->Finished());
        EXPECT_TRUE(Store().Operations.empty());
        EXPECT_EQ(Store().FolderNamed(c.Name)->ServerId, c.Name);
        // Creating the folder sets this marker but no UIDVALIDITY or UIDNEXT. The move alone does
        // not count as a visit of the target.
        EXPECT_EQ(Store().FolderNamed(c.Name)->SyncToken, "imap-folder:1");
    }
}

// The stored state says UIDVALIDITY 5 and the server answers 6, so UID 3 may now be a different
// message. Deleting it could hit the wrong mail, and waiting would not bring the old numbers back.
// The operation is therefore dropped from the queue and the script ends after the SELECT.
TEST_F(ImapUploadTest, OperationQueuedBeforeUidValidityChangedSendsNothing)
{
    Domain::TMailFolder& inbox = *Store().FolderOfKind(Domain::mfkInbox);
    inbox.ServerId = "INBOX";
    inbox.SyncToken = "5|20|idate1";
    Domain::TMailOperation& remove = Store().Queue(AccountId(), Domain::mokDelete);
    remove.SourceFolderId = inbox.Id;
    remove.MessageServerId = "3";
    Start("IMAP4rev1 UIDPLUS", {"C: A2 SELECT INBOX", "S: * OK [UIDVALIDITY 6] new", "S: A2 OK"});
    UploadPendingImapOperations(*FRun);
    EXPECT_TRUE(FServer->Finished());
    EXPECT_TRUE(Store().Operations.empty());
}

// The child is queued before and after its parent. The first try fails without a command because
// the parent has no mailbox yet; after the parent has been created, the second try succeeds. The
// first stays queued with its reason and is not tried again within the same run.
TEST_F(ImapUploadTest, SubfolderWaitsForItsParent)
{
    Domain::TMailFolder& parent = Store().AddFolder(AccountId(), "Projekte", Domain::mfkCustom);
    const std::string parentId = parent.Id;
    const std::string childId = Store().AddFolder(AccountId(), "Kunde A", Domain::mfkCustom, "", parentId).Id;
    // The comma operator first sets the folder's id on the new operation and then yields that
    // operation's own id. For folder operations MessageId holds the id of the folder.
    const std::string first = (Store().Queue(AccountId(), Domain::mokCreateFolder).MessageId = childId, Store().Operations.back().Id);
    Store().Queue(AccountId(), Domain::mokCreateFolder).MessageId = parentId;
    Store().Queue(AccountId(), Domain::mokCreateFolder).MessageId = childId;
    Start("IMAP4rev1", {"C: A2 CREATE Projekte", "S: A2 OK", "C: A3 CREATE \"Projekte/Kunde A\"", "S: A3 OK"});
    UploadPendingImapOperations(*FRun);
    EXPECT_TRUE(FServer->Finished());
    ASSERT_EQ(Store().Operations.size(), 1u);
    EXPECT_EQ(Store().Operations[0].Id, first);
    EXPECT_EQ(Store().Operations[0].LastError, "Der übergeordnete IMAP-Ordner ist noch nicht zugeordnet.");
    EXPECT_EQ(Store().Folder(parentId)->ServerId, "Projekte");
    EXPECT_EQ(Store().Folder(parentId)->SyncToken, "imap-folder:1");
    // The name is built from the parent's server name, the separator and the folder's own name.
    EXPECT_EQ(Store().Folder(childId)->ServerId, "Projekte/Kunde A");
    // New mailboxes are added to the run's list as they are created, so later steps of the same
    // run find them.
    EXPECT_EQ(FRun->RemoteFolders, (std::vector<std::string> {"INBOX", "Sent", "Trash", "Projekte", "Projekte/Kunde A"}));
}

TEST_F(ImapUploadTest, RenameMovesTheSubtree)
{
    // The local folder already has its new name, C, while its server name is still A. The rename
    // operation carries just the folder id; both names are taken from the folder.
    Domain::TMailFolder& a = Store().AddFolder(AccountId(), "C", Domain::mfkCustom, "A");
    a.SyncToken = "7|9|idate1|imap-folder:1";
    const std::string aId = a.Id;
    Domain::TMailFolder& b = Store().AddFolder(AccountId(), "B", Domain::mfkCustom, "A/B", aId);
    b.SyncToken = "8|3|idate1|imap-folder:1";
    const std::string bId = b.Id;
    Store().AddFolder(AccountId(), "AB", Domain::mfkCustom, "AB"); // a mere prefix stays
    // The order matters for the check at the end: renamed entries keep their place in the list. AB
    // starts with the same letter but not with "A/", so it is not part of the subtree.
    FListed = {"INBOX", "A", "A/B", "AB"};
    Store().Queue(AccountId(), Domain::mokRenameFolder).MessageId = aId;
    Start("IMAP4rev1", {"C: A2 RENAME A C", "S: A2 OK"});
    UploadPendingImapOperations(*FRun);
    EXPECT_TRUE(FServer->Finished());
    EXPECT_TRUE(Store().Operations.empty());
    EXPECT_EQ(Store().Folder(aId)->ServerId, "C");
    // Its visit starts again under its UIDVALIDITY of before, which a new one must replace.
    EXPECT_EQ(Store().Folder(aId)->SyncToken, "7|imap-folder:1");
    // The single RENAME also moves the children on the server, so the child's stored name has to
    // be changed from A/B to C/B without a command of its own.
    EXPECT_EQ(Store().Folder(bId)->ServerId, "C/B");
    // The child keeps its whole state, in contrast to the renamed folder itself, whose UIDNEXT and
    // idate1 parts are dropped.
    EXPECT_EQ(Store().Folder(bId)->SyncToken, "8|3|idate1|imap-folder:1");
    EXPECT_NE(Store().FolderByServerId("AB"), nullptr);
    EXPECT_EQ(FRun->RemoteFolders, (std::vector<std::string> {"INBOX", "C", "C/B", "AB"}));
}

TEST_F(ImapUploadTest, EmptyingTheTrashDeletesSubfoldersDeepestFirstAndKeepsTheTrash)
{
    Domain::TMailFolder& trash = *Store().FolderOfKind(Domain::mfkDeleted);
    trash.ServerId = "Trash";
    // Trashcan shares the beginning of the name but not the separator, so it must be neither
    // emptied nor deleted.
    FListed = {"INBOX", "Trash", "Trash/X", "Trash/X/Y", "Trashcan"};
    Domain::TMailOperation& empty = Store().Queue(AccountId(), Domain::mokEmptyTrash);
    empty.MessageId = trash.Id;
    empty.SourceFolderId = trash.Id;
    // Each subfolder is emptied, INBOX is selected so that the mailbox is no longer open, and then
    // it is deleted. Trash/X/Y comes before Trash/X because a parent should not go while it still
    // has children. An empty search result skips STORE and EXPUNGE. UIDs 1, 2 and 4 are sent as
    // the set 1:2,4. The server announces no UIDPLUS, so the plain EXPUNGE is expected.
    Start("IMAP4rev1", {
        "C: A2 SELECT Trash/X/Y", "S: A2 OK", "C: A3 UID SEARCH ALL", "S: * SEARCH", "S: A3 OK",
        "C: A4 SELECT INBOX", "S: A4 OK", "C: A5 DELETE Trash/X/Y", "S: A5 OK",
        "C: A6 SELECT Trash/X", "S: A6 OK", "C: A7 UID SEARCH ALL", "S: * SEARCH 3", "S: A7 OK",
        "C: A8 UID STORE 3 +FLAGS (\\Deleted)", "S: A8 OK", "C: A9 EXPUNGE", "S: * 1 EXPUNGE", "S: A9 OK",
        "C: A10 SELECT INBOX", "S: A10 OK", "C: A11 DELETE Trash/X", "S: A11 OK",
        "C: A12 SELECT Trash", "S: A12 OK", "C: A13 UID SEARCH ALL", "S: * SEARCH 1 2 4", "S: A13 OK",
        "C: A14 UID STORE 1:2,4 +FLAGS (\\Deleted)", "S: A14 OK", "C: A15 EXPUNGE", "S: A15 OK",
    });
    UploadPendingImapOperations(*FRun);
    EXPECT_TRUE(FServer->Finished());
    EXPECT_TRUE(Store().Operations.empty());
    // The deleted subfolders also leave the run's list; the trash was emptied but stays in it.
    EXPECT_EQ(FRun->RemoteFolders, (std::vector<std::string> {"INBOX", "Trash", "Trashcan"}));
}

TEST_F(ImapUploadTest, SentCopyAlreadyOnTheServerOnlyTakesItsUid)
{
    Domain::TMailFolder& sentFolder = *Store().FolderOfKind(Domain::mfkSent);
    sentFolder.ServerId = "Sent";
    Domain::TMailMessage sent;
    sent.Id = Core::NewEntityId();
    sent.FolderId = sentFolder.Id;
    sent.AccountId = AccountId();
    sent.InternetMessageId = "<abc@velmora.local>";
    sent.SendState = Domain::mssSent;
    Store().Messages.push_back(sent);
    // A copy of the sent message with the same folder and Message-ID, so the send state alone
    // tells the two apart.
    Domain::TMailMessage draft = sent;
    draft.Id = Core::NewEntityId();
    draft.SendState = Domain::mssFailed; // not sent: left alone
    Store().Messages.push_back(draft);
    // The copy is searched by its Message-ID before anything is uploaded. As it is found, no
    // APPEND may follow. Two hits come back, 4 and 9, and the message takes the last and highest,
    // 9.
    Start("IMAP4rev1", {"C: A2 SELECT Sent", "S: A2 OK", "C: A3 UID SEARCH HEADER Message-ID <abc@velmora.local>",
                           "S: * SEARCH 4 9", "S: A3 OK"});
    UploadLocalSentCopies(*FRun);
    EXPECT_TRUE(FServer->Finished());
    EXPECT_EQ(Store().Messages[0].ServerId, "9");
    EXPECT_EQ(Store().Messages[1].ServerId, "");
}

TEST_F(ImapUploadTest, RemoteNameForFolder)
{
    // The script is empty because the name is worked out from the folder, its parent and the
    // separator without asking the server.
    Start("IMAP4rev1", {});
    Domain::TMailFolder folder;
    folder.DisplayName = "  Neu ";
    EXPECT_EQ(RemoteNameForFolder(*FRun, folder), "Neu");
    // With "/" as separator this name would silently describe a folder b inside a, so it is
    // refused instead of being sent.
    folder.DisplayName = "a/b";
    EXPECT_THROW(RemoteNameForFolder(*FRun, folder), Core::EInvalidOperation);
    // Blanks are trimmed first, as the case of "  Neu " shows, so this name ends up empty and is
    // refused.
    folder.DisplayName = " ";
    EXPECT_THROW(RemoteNameForFolder(*FRun, folder), Core::EInvalidOperation);
    // The parent's display name and server name differ, and the result below has to start with the
    // server name INBOX/Eltern.
    Domain::TMailFolder& parent = Store().AddFolder(AccountId(), "Eltern", Domain::mfkCustom, "INBOX/Eltern");
    folder.DisplayName = "Kind";
    folder.ParentId = parent.Id;
    EXPECT_EQ(RemoteNameForFolder(*FRun, folder), "INBOX/Eltern/Kind");
    // Zero stands for a server without a hierarchy separator. A folder with a parent then has no
    // name that could be built, so an error is raised rather than the two names being joined.
    FRun->Separator = 0;
    try {
        RemoteNameForFolder(*FRun, folder);
        ADD_FAILURE();
    } catch (const Core::EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Der IMAP-Server unterstützt keine Ordnerhierarchie.");
    }
}

}
}
