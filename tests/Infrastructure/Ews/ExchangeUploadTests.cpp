// The upload of queued local changes of an Exchange account: mail operations with their
// drop rules for vanished messages and folders, and PIM operations with the photo upload,
// against the scripted EWS server and a real store.

#include "ExchangeSyncFixture.h"
#include "../Mail/UserActsBeforeServerId.h"
#include "NextMoment.h"

#include "Domain/PimEntities.h"
#include "Infrastructure/Pim/OutlookFeatureRepository.h"

#include <filesystem>

namespace Velmora::Infrastructure::Testing {
namespace {

using namespace Velmora::Domain;
using Velmora::Testing::NextMoment;

// Fills the queues of mail and PIM operations, lets the synchronizer upload them and compares what
// is left with what the server received. QueueMail and QueuePim write rows straight into the
// tables, which allows operations on objects without a local row; other tests change messages and
// folders through the repository. A finished or dropped operation leaves the queue, a failed one
// stays with its error for the next upload. Several tests therefore upload repeatedly with the
// same run and synchronizer. SetServer or SetMailbox has to come before NewRun and the upload,
// since they define what the server knows.
class ExchangeUploadTest : public TExchangeSyncFixture {
protected:
    // Adds one custom folder, the four PIM folders and two inbox messages to the standard tree.
    // APim holds the items that already exist in the PIM folders.
    void SetServer(json APim = json::array())
    {
        json folders = StandardTree();
        folders.push_back(Folder("AAMkProj=", "inbox-id", "Projekte"));
        for (const char* name : {"calendar", "contacts", "tasks", "notes"})
            folders.push_back({{"id", std::string(name) + "-id"}, {"distinguished", name}, {"name", name}});
        json messages = {{{"id", "msg-1"}, {"folder", "inbox-id"}, {"subject", "Eins"}}, {{"id", "msg-2"}, {"folder", "inbox-id"}, {"subject", "Zwei"}}};
        Fake->Control("/__mailbox", {{"folders", folders}, {"messages", messages}, {"pim", APim}});
    }
    // Leaves SyncToken empty, so a token found later was written by the upload. An empty AServerId
    // stands for a folder the server does not know yet.
    TMailFolder SaveLocal(const std::string& AName, const std::string& AServerId, const Core::TEntityId& AParent = {})
    {
        TMailFolder folder;
        folder.Id = Core::StableEntityId("test-folder", AName);
        folder.AccountId = AccountId;
        folder.DisplayName = AName;
        folder.Kind = mfkCustom;
        folder.ServerId = AServerId;
        folder.ParentId = AParent;
        Mails->SaveFolder(folder);
        return folder;
    }
    void QueueMail(TMailOperationKind AKind, const std::string& AServerId, const Core::TEntityId& AMessageId = {},
        const Core::TEntityId& ATarget = {}, const std::string& AText = {}, bool AValue = true)
    {
        auto insert = Store.Connection.Prepare(
            "INSERT INTO mail_operations (id, message_id, account_id, source_folder_id, target_folder_id, message_server_id, operation_kind, "
            "bool_value, text_value, created_utc, attempt_count, last_error) VALUES (:id, :message, :account, '', :target, :server, :kind, "
            ":value, :text, :created, 0, '')");
        insert.BindText(":id", Core::NewEntityId());
        // Without a message id a fresh one is used, so the operation refers to no local message
        // and only the server id counts. For folder operations this column takes the local folder
        // id.
        insert.BindText(":message", AMessageId.empty() ? Core::NewEntityId() : AMessageId);
        insert.BindText(":account", AccountId);
        insert.BindText(":target", ATarget);
        insert.BindText(":server", AServerId);
        insert.BindInteger(":kind", AKind);
        insert.BindInteger(":value", AValue ? 1 : 0);
        insert.BindText(":text", AText);
        // The seconds start at 10, giving 00:00:10, 00:00:11 and so on. Two digits throughout keep
        // the text order equal to the order of the calls.
        insert.BindText(":created", "2026-01-01T00:00:" + std::to_string(10 + Queued++));
        insert.Execute();
    }
    // The owner address and container stay empty, which means the account's own default folder.
    // For a deleted appointment AValue asks for cancellations to be sent.
    void QueuePim(const Core::TEntityId& AEntity, TPimEntityKind AKind, TPimOperationKind AOperation, const std::string& AServerId = {},
        bool AValue = false)
    {
        auto insert = Store.Connection.Prepare("INSERT INTO pim_operations(id,entity_id,account_id,entity_kind,operation_kind,server_id,"
                                               "owner_address,container_server_id,bool_value,created_utc,attempt_count,last_error) VALUES "
                                               "(:id,:entity,:account,:kind,:operation,:server,'','',:value,:created,0,'')");
        insert.BindText(":id", Core::NewEntityId());
        insert.BindText(":entity", AEntity);
        insert.BindText(":account", AccountId);
        insert.BindInteger(":kind", AKind);
        insert.BindInteger(":operation", AOperation);
        insert.BindText(":server", AServerId);
        insert.BindInteger(":value", AValue ? 1 : 0);
        insert.BindText(":created", "2026-01-01T00:00:" + std::to_string(10 + Queued++));
        insert.Execute();
    }
    std::vector<json> Requests(const std::string& AOperation) { return Fake->Requests(AOperation); }

    // Counts mail and PIM operations together, so their timestamps never coincide within a test.
    int Queued = 0;
    // Another repository object than the one inside Synchronizer(), but over the same table, so it
    // sees what the upload leaves.
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteOutlookFeatureRepository> Features = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
};

bool Contains(const std::string& AText, const std::string& APart) { return AText.find(APart) != std::string::npos; }

TEST_F(ExchangeUploadTest, MailOperationsReachTheServerOrAreDroppedOrKept)
{
    SetServer();
    TExchangeSyncRun run = NewRun();
    TMailFolder unmapped = SaveLocal("Lokal", "");
    TMailFolder created = SaveLocal("Neu", "");
    // The first UpdateItem of the run, and so the one that gets the queued conflict.
    QueueMail(mokSetRead, "msg-1");
    // The local target has no server id; the operation succeeds because its text names the server
    // folder, padded with spaces that must be trimmed.
    QueueMail(mokMove, "msg-1", {}, unmapped.Id, " AAMkProj= ");
    QueueMail(mokCreateFolder, "", created.Id);
    // The same folder queued twice: after the first creation it has a server id, so the second
    // sends no request.
    QueueMail(mokCreateFolder, "", created.Id);
    // The same unmapped target without a folder id in the text, so the destination cannot be
    // resolved.
    QueueMail(mokMove, "msg-2", {}, unmapped.Id);
    // The server has no such folder, so the deletion is already fulfilled and is dropped.
    QueueMail(mokDeleteFolder, "AAMkGone=");
    // A flag for a message that no longer exists can never succeed and is dropped without an
    // error.
    QueueMail(mokSetFlag, "vanished");
    QueueMail(mokSetCategories, "msg-1", {}, {}, "Rot;Blau");
    // With count 1 the conflict answers a single UpdateItem; later updates reach the fake's own
    // handling.
    Fake->Control("/__queue", {{"operation", "UpdateItem"}, {"status", 200},
                                  {"body", "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:UpdateItemResponse "
                                           "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages'><m:ResponseMessages>"
                                           "<m:UpdateItemResponseMessage ResponseClass='Error'><m:MessageText>Konflikt</m:MessageText>"
                                           "<m:ResponseCode>ErrorIrresolvableConflict</m:ResponseCode></m:UpdateItemResponseMessage>"
                                           "</m:ResponseMessages></m:UpdateItemResponse></s:Body></s:Envelope>"},
                                  {"count", 1}});
    auto synchronizer = Synchronizer();
    // Needed for the conflict entry checked below, which is kept in this repository.
    synchronizer->SetOutlookFeatureRepository(Features);
    synchronizer->UploadPendingMailOperations(run);

    // The first update met the conflict; the move went to the folder named when queued.
    std::vector<json> moves = Requests("MoveItem");
    // One request only: the unmapped move fails before anything is sent.
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_TRUE(Contains(moves[0]["body"], "<t:FolderId Id=\"AAMkProj=\" />"));
    std::vector<json> folders = Requests("CreateFolder");
    ASSERT_EQ(folders.size(), 1u);
    // "Neu" has no local parent, so it is created at the top of the mailbox.
    EXPECT_TRUE(Contains(folders[0]["body"], "<t:DistinguishedFolderId Id=\"msgfolderroot\" />"));
    TMailFolder stored = ByName()["Neu"];
    EXPECT_FALSE(stored.ServerId.empty());
    EXPECT_EQ(stored.SyncToken, "ews-folder:1");

    std::vector<TMailOperation> left = Mails->GetPendingOperations(AccountId);
    // Eight operations were queued and six have left the queue, whether done or dropped.
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].Kind, mokSetRead);
    EXPECT_EQ(left[1].Kind, mokMove);
    EXPECT_EQ(left[1].LastError, "Der Exchange-Zielordner ist nicht zugeordnet.");
    // The run's own list is brought up to date too and matches the table after the upload.
    EXPECT_EQ(run.PendingOperations.size(), 2u);
    // The conflict and the unmapped move count; dropped operations do not.
    EXPECT_EQ(synchronizer->LastErrorCount(), 2);
    EXPECT_EQ(synchronizer->LastErrorText(),
        "Exchange-Serveränderung: Exchange: Gelesen-Status aktualisieren fehlgeschlagen (ErrorIrresolvableConflict): Konflikt");
    std::vector<TOutlookConflict> conflicts = Features->GetConflicts(AccountId, true);
    ASSERT_EQ(conflicts.size(), 1u);
    // The conflict is tied to the message id of the operation that stayed in the queue.
    EXPECT_EQ(conflicts[0].EntityId, left[0].MessageId);

    // The unmapped move is a missing folder once it has failed more than once before.
    synchronizer->UploadPendingMailOperations(run);
    // The conflict answer is used up, so the read mark leaves the queue now; the move fails a
    // second time and stays until the next call.
    ASSERT_EQ(Mails->GetPendingOperations(AccountId).size(), 1u);
    synchronizer->UploadPendingMailOperations(run);
    EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
}

// Exchange gives a moved item a new id: a read mark and a flag set while the move was still
// queued reach the message by that id.
TEST_F(ExchangeUploadTest, ChangesQueuedAfterAMoveReachTheMovedMessage)
{
    SetServer();
    TExchangeSyncRun run = NewRun();
    TMailFolder projects = SaveLocal("Projekte", "AAMkProj=");
    TMailMessage message;
    message.Id = Core::NewEntityId();
    message.AccountId = AccountId;
    message.FolderId = Local(mfkInbox).Id;
    message.ServerId = "msg-1";
    message.Subject = "Eins";
    message.ConversationId = Core::NewEntityId();
    message.ReceivedUtc = Core::TDateTime::Now().AddHours(-1);
    Mails->SaveMessage(message);
    // All three changes are queued while the local row still carries msg-1, so the later two name
    // an id that the move makes invalid.
    Mails->MoveMessage(message.Id, projects.Id);
    Mails->SetReadState(message.Id, true);
    Mails->SetFlagState(message.Id, true);

    auto synchronizer = Synchronizer();
    synchronizer->UploadPendingMailOperations(run);

    const json state = Fake->State();
    json moved;
    // The search goes by subject, because the id is what the move changes.
    for (const json& item : state["messages"])
        if (item["subject"] == "Eins")
            moved = item;
    // Without a match moved would still be null, and the checks below would say nothing useful.
    ASSERT_TRUE(moved.is_object()) << state.dump();
    EXPECT_EQ(moved["folder"], "AAMkProj=");
    EXPECT_NE(moved["id"], "msg-1");
    // value() falls back to false when the server never set the field, so a lost update shows as a
    // failed comparison.
    EXPECT_EQ(moved.value("isRead", false), true);
    EXPECT_EQ(moved.value("flagged", false), true);
    EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
    // The row under the old id is gone: the folder's visit imports the message under its new one, once.
    TMailMessage stored;
    EXPECT_FALSE(Mails->TryGetMessage(message.Id, stored));
    TEwsMessageWindow window;
    // Visits the target folder as a later sync would, to see what is imported there.
    synchronizer->SynchronizeMessagePages(run, projects.Id, "AAMkProj=", 50, {}, false, window, false);
    std::vector<std::string> listed;
    for (const TMailMessage& row : Mails->GetMessageSyncStates(projects.Id))
        listed.push_back(row.ServerId);
    // Comparing the whole list also catches a second row for the same message, under the old id or
    // the new one.
    EXPECT_EQ(listed, std::vector<std::string> {moved["id"].get<std::string>()});
}

// Offline, a message is moved to "Projekte", the trash is emptied and the message is then
// deleted (into the trash): the server's trash loses what it held when it was emptied and
// keeps the message, also when the first try of the emptying failed and its retry comes
// after the message reached the trash.
TEST_F(ExchangeUploadTest, EmptyingTheTrashRemovesOnlyWhatItHeldThen)
{
    // Both passes use the same local store; only the server's mailbox is replaced, and the
    // messages get new local ids.
    for (const bool failFirst : {false, true}) {
        SCOPED_TRACE(failFirst ? "retried" : "at once");
        json folders = StandardTree();
        folders.push_back(Folder("AAMkProj=", "inbox-id", "Projekte"));
        SetMailbox({{"folders", folders},
            {"messages", {{{"id", "msg-1"}, {"folder", "inbox-id"}, {"subject", "Eins"}},
                             {{"id", "msg-old"}, {"folder", "deleteditems-id"}, {"subject", "Alt"}}}}});
        TExchangeSyncRun run = NewRun();
        TMailFolder projects = SaveLocal("Projekte", "AAMkProj=");
        // Saves a message that the server already knows and returns its local id. The subject is
        // the server id here, whereas the server has its own subjects, which the final check uses.
        const auto stored = [&](const std::string& AServerId, const Core::TEntityId& AFolder) {
            TMailMessage message;
            message.Id = Core::NewEntityId();
            message.AccountId = AccountId;
            message.FolderId = AFolder;
            message.ServerId = AServerId;
            message.Subject = AServerId;
            message.ConversationId = Core::NewEntityId();
            message.ReceivedUtc = Core::TDateTime::Now().AddHours(-1);
            Mails->SaveMessage(message);
            return message.Id;
        };
        const Core::TEntityId trash = Local(mfkDeleted).Id;
        const Core::TEntityId message = stored("msg-1", Local(mfkInbox).Id);
        // The one message in the trash at the moment it is emptied, so the one that has to go.
        stored("msg-old", trash);
        Mails->MoveMessage(message, projects.Id);
        // Puts the emptying at a later time than the move before it. The call after EmptyTrash
        // does the same for the next move, so the three steps have a clear order in time.
        NextMoment();
        int32_t messages = 0;
        int32_t subfolders = 0;
        // The two counters are output values that this test does not need.
        Mails->EmptyTrash(trash, messages, subfolders);
        NextMoment();
        // Comes after the emptying, so this message must survive although it lies in the trash
        // when a retry runs.
        Mails->MoveMessage(message, trash);
        if (failFirst)
            for (const char* operation : {"EmptyFolder", "DeleteItem"})
                Fake->Control("/__queue", {{"operation", operation}, {"status", 500}, {"body", "Serverfehler"}, {"count", 1}});
        auto synchronizer = Synchronizer();
        synchronizer->UploadPendingMailOperations(run);
        if (failFirst)
            synchronizer->UploadPendingMailOperations(run);

        std::vector<std::string> held;
        const json state = Fake->State();
        // Each entry is subject and folder, for example "Eins deleteditems-id", so one comparison
        // shows both what survived and where.
        for (const json& item : state["messages"])
            held.push_back(item["subject"].get<std::string>() + " " + item["folder"].get<std::string>());
        EXPECT_EQ(held, std::vector<std::string> {"Eins deleteditems-id"}) << state.dump();
        EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
    }
}

TEST_F(ExchangeUploadTest, FolderMovesCopiesAndCancellation)
{
    SetServer();
    TExchangeSyncRun run = NewRun();
    TMailFolder parent = SaveLocal("Projekte", "AAMkProj=");
    // The local copy exists already, below "Projekte" and without a server id, as it has not been
    // made on the server yet.
    TMailFolder copy = SaveLocal("Kopie", "", parent.Id);
    TMailFolder moved = SaveLocal("Verschoben", "AAMkProj=", parent.Id);
    // The server id names the source folder, and the target column holds the local row of the
    // copy.
    QueueMail(mokCopyFolder, "AAMkProj=", {}, copy.Id);
    // Here the local row is the moved folder itself; its new place is read from that row's
    // ParentId.
    QueueMail(mokMoveFolder, "AAMkProj=", moved.Id);
    // The entity id is new and matches no local folder, so there is no name to send.
    QueueMail(mokRenameFolder, "AAMkProj=", Core::NewEntityId());
    auto synchronizer = Synchronizer();
    synchronizer->UploadPendingMailOperations(run);
    EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
    EXPECT_EQ(Count("CopyFolder"), 1);
    EXPECT_EQ(Count("MoveFolder"), 1);
    // The copy is renamed; the rename of a folder that is gone locally sends nothing.
    EXPECT_EQ(Count("UpdateFolder"), 1);
    TMailFolder storedCopy = ByName()["Kopie"];
    // The id of the new server folder must be written back, or the next sync would take the copy
    // for an unknown folder.
    EXPECT_FALSE(storedCopy.ServerId.empty());
    EXPECT_EQ(storedCopy.SyncToken, "ews-folder:1");

    QueueMail(mokSetRead, "msg-1");
    // The cancel comes before the upload starts, so not even the first operation is tried.
    synchronizer->RequestCancel();
    synchronizer->UploadPendingMailOperations(run);
    // A cancelled operation is neither dropped nor marked as done; it waits for a later upload.
    EXPECT_EQ(Mails->GetPendingOperations(AccountId).size(), 1u);
    EXPECT_EQ(Count("UpdateItem"), 0);
}

// The user may rename or delete a folder made here while the server creates it: the run
// writes back only the new server id, a renamed folder is renamed there too, and the server
// folder of a deleted one is deleted (its deletion found no server folder to name).
TEST_F(ExchangeUploadTest, AFolderRenamedOrDeletedWhileTheServerMakesItIsFollowedThere)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "deleted" : "renamed");
        // The request counts below are exact, so the log of the first pass must not run into the
        // second.
        Fake->Control("/__reset");
        SetServer();
        auto repository = std::make_shared<Testing::TUserActsBeforeServerId>(Store.ConnectionPtr());
        // Has to happen before NewRun and Synchronizer(), which use whatever repository Mails
        // holds at that time.
        Mails = repository;
        TExchangeSyncRun run = NewRun();
        // Different names give different ids, so the second pass does not meet the row left by the
        // first.
        TMailFolder folder = SaveLocal(deleted ? "Weg" : "Neu", "");
        QueueMail(mokCreateFolder, "", folder.Id);
        // The callback stands for the user acting at the moment between the server's creation and
        // the storing of the new id.
        repository->Before(folder.Id, [&] {
            if (deleted) {
                Mails->DeleteFolder(folder.Id);
                return;
            }
            // The copy was taken before the creation and so has no server id, like the folder a
            // user would have on screen.
            TMailFolder renamed = folder;
            renamed.DisplayName = "Neu 2027";
            Mails->UpdateFolder(renamed);
        });
        auto synchronizer = Synchronizer();
        synchronizer->UploadPendingMailOperations(run);
        // Without this check the test could pass although the rename or deletion never happened in
        // between.
        ASSERT_TRUE(repository->Acted());
        EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
        // The follow-up rename or deletion must be carried out in the same upload, not left in the
        // queue.
        EXPECT_TRUE(Mails->GetPendingOperations(AccountId).empty());
        ASSERT_EQ(Requests("CreateFolder").size(), 1u);
        const auto folders = ByName();
        if (deleted) {
            EXPECT_EQ(folders.count("Weg"), 0u);
            const std::vector<json> removals = Requests("DeleteFolder");
            ASSERT_EQ(removals.size(), 1u);
            // The deletion queued by the user could name no server folder, so this request has to
            // use the id from the creation answer.
            EXPECT_TRUE(Contains(removals[0]["body"], "AAMkNewFolder")) << removals[0]["body"];
            continue;
        }
        EXPECT_EQ(folders.count("Neu"), 0u);
        // The user's name must not be overwritten by the older copy of the folder that the upload
        // holds.
        ASSERT_EQ(folders.count("Neu 2027"), 1u);
        const TMailFolder stored = folders.at("Neu 2027");
        EXPECT_EQ(stored.SyncToken, "ews-folder:1");
        const std::vector<json> updates = Requests("UpdateFolder");
        ASSERT_EQ(updates.size(), 1u);
        // Ties the three parts together: the id stored locally is the one that the rename request
        // addresses.
        EXPECT_TRUE(Contains(updates[0]["body"], "Id=\"" + stored.ServerId + "\"")) << updates[0]["body"];
        EXPECT_TRUE(Contains(updates[0]["body"], "Neu 2027")) << updates[0]["body"];
    }
}

TEST_F(ExchangeUploadTest, PimOperationsSaveDeleteAndUploadThePhoto)
{
    // The two items that the delete operations below refer to; contacts and appointments start out
    // unknown to the server.
    SetServer(json::array({{{"id", "note-srv"}, {"folder", "notes-id"}, {"kind", "Message"}, {"xml", "<t:ItemClass>IPM.StickyNote</t:ItemClass>"}},
        {{"id", "meeting-srv"}, {"folder", "calendar-id"}, {"kind", "CalendarItem"}, {"xml", "<t:Subject>M</t:Subject>"}}}));
    TExchangeSyncRun run = NewRun();
    auto contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
    auto calendars = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);

    Testing::TTempFolder files;
    // The upper-case extension must still lead to image/png, and the name has to reach the server
    // unchanged.
    std::string photo = files.File("Bert.PNG");
    WriteFile(photo, "PNGDATA");
    TContact withPhoto;
    withPhoto.Id = Core::StableEntityId("test-contact", "bert");
    withPhoto.AccountId = AccountId;
    withPhoto.DisplayName = "Bert";
    withPhoto.PhotoPath = photo;
    // This mark in PhotoETag asks for the photo to be sent with the next save.
    withPhoto.PhotoETag = "Pending-Upload";
    contacts->SaveSynchronizedContact(withPhoto);
    TContact noPhoto = withPhoto;
    noPhoto.Id = Core::StableEntityId("test-contact", "carl");
    noPhoto.DisplayName = "Carl";
    // Marked for upload like the first contact, but with a blank path, so there is no file to
    // send.
    noPhoto.PhotoPath = " ";
    contacts->SaveSynchronizedContact(noPhoto);

    TMailCalendar calendar;
    calendar.Id = Core::StableEntityId("test-calendar", "main");
    calendar.AccountId = AccountId;
    calendar.DisplayName = "Kalender";
    calendars->SaveCalendar(calendar);
    TAppointment appointment;
    appointment.Id = Core::StableEntityId("test-appointment", "a");
    appointment.CalendarId = calendar.Id;
    appointment.Subject = "Neu";
    appointment.StartUtc = Core::TDateTime::Encode(2026, 4, 1, 9);
    appointment.EndUtc = Core::TDateTime::Encode(2026, 4, 1, 10);
    calendars->SaveSynchronizedAppointment(appointment);
    // PIM failures have no drop rule: a note the server no longer has stays queued.
    TNote vanished;
    vanished.Id = Core::StableEntityId("test-note", "vanished");
    vanished.AccountId = AccountId;
    // A server id the fake does not have, so the save is treated as an update of a missing item.
    vanished.ServerId = "AAMkGone=";
    TSqliteNoteRepository::Create(Store.ConnectionPtr(), Operations)->SaveSynchronizedNote(vanished);

    QueuePim(withPhoto.Id, pekContact, pokSave);
    QueuePim(noPhoto.Id, pekContact, pokSave);
    // There is no local task with this id, so there is nothing to save and the operation is
    // dropped.
    QueuePim(Core::StableEntityId("test-task", "missing"), pekTask, pokSave);
    QueuePim(appointment.Id, pekAppointment, pokSave);
    QueuePim(vanished.Id, pekNote, pokSave);
    // A blank server id means the note never reached the server; the operation ends without a
    // request.
    QueuePim(Core::StableEntityId("test-note", "never-uploaded"), pekNote, pokDelete, " ");
    QueuePim(Core::StableEntityId("test-note", "n"), pekNote, pokDelete, "note-srv");
    // The final true asks for cancellations to go out with the deletion of the meeting.
    QueuePim(Core::StableEntityId("test-appointment", "m"), pekAppointment, pokDelete, "meeting-srv", true);
    auto synchronizer = Synchronizer();
    synchronizer->UploadPendingPimOperations(run);

    std::vector<TPimOperation> left = Operations->GetPending(AccountId);
    // Seven of the eight queued operations are gone; the failure of the note did not stop those
    // queued after it.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].EntityId, vanished.Id);
    // The row was inserted with zero attempts, and the one upload raised it by one.
    EXPECT_EQ(left[0].AttemptCount, 1);
    // The update reads the item's current version first, and that read is what fails.
    EXPECT_EQ(left[0].LastError, "Exchange: Nachrichtenversion lesen fehlgeschlagen (ErrorItemNotFound): Das Element wurde nicht gefunden.");
    EXPECT_EQ(synchronizer->LastErrorText(), "Exchange-PIM-Änderung: " + left[0].LastError);

    TContact bert;
    ASSERT_TRUE(contacts->TryGetContact(withPhoto.Id, bert));
    EXPECT_FALSE(bert.ServerId.empty());
    // The mark is cleared once the photo is uploaded, otherwise each later save would send it
    // again.
    EXPECT_TRUE(bert.PhotoETag.empty());
    json state = Fake->State();
    json serverBert = Fake->PimItem(bert.ServerId);
    ASSERT_EQ(serverBert["attachments"].size(), 1u);
    EXPECT_EQ(serverBert["attachments"][0]["name"], "Bert.PNG");
    EXPECT_EQ(serverBert["attachments"][0]["contentType"], "image/png");
    EXPECT_TRUE(serverBert["attachments"][0]["isContactPhoto"]);
    // The attachment id is kept locally and links the contact to its photo on the server.
    EXPECT_EQ(bert.PhotoServerId, serverBert["attachments"][0]["id"]);
    // The path is read from the stored contact again, because what counts is that it still leads
    // to the same picture.
    EXPECT_EQ(ReadFile(bert.PhotoPath), "PNGDATA");

    TContact carl;
    ASSERT_TRUE(contacts->TryGetContact(noPhoto.Id, carl));
    EXPECT_FALSE(carl.ServerId.empty());
    // The contact itself was saved, but the mark stays because no photo was sent.
    EXPECT_EQ(carl.PhotoETag, "Pending-Upload");

    TAppointment saved;
    ASSERT_TRUE(calendars->TryGetAppointment(appointment.Id, saved));
    EXPECT_FALSE(saved.ServerId.empty());
    for (const json& request : Requests("CreateItem")) {
        // The contacts are created with CreateItem too, so only requests with a calendar item are
        // checked.
        if (Contains(request["body"], "<t:CalendarItem>")) {
            EXPECT_TRUE(Contains(request["body"], "<t:DistinguishedFolderId Id=\"calendar\" />"));
        }
    }
    ASSERT_EQ(state["deleted"].size(), 2u);
    // Deletions are logged in queue order: first the note, then the meeting.
    EXPECT_EQ(state["deleted"][0]["id"], "note-srv");
    EXPECT_EQ(state["deleted"][1]["cancellations"], "SendToAllAndSaveCopy");
    // Three deletions were queued, and the one with the blank server id sent nothing.
    EXPECT_EQ(Count("DeleteItem"), 2);
}

}
}
