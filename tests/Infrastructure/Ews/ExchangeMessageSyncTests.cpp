// Message synchronisation of one Exchange folder against the scripted EWS server, into
// the SQLite mail repository: the item-state machine, changes, pages, pruning and the
// storing of items with their attachment files.

#include "ExchangeSyncFixture.h"
#include "../Mail/UserActsBeforeServerId.h"

#include "Core/Base64.h"
#include "Infrastructure/Ews/EwsTypes.h"

#include <filesystem>

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using nlohmann::json;

// Pads the minute to two digits, so 5 gives "2026-12-01T10:05:00Z". Everything lies within one
// hour, which makes the minute alone decide the order, and it has to stay between 0 and 59.
std::string Received(int AMinute) { return "2026-12-01T10:" + std::string(AMinute < 10 ? "0" : "") + std::to_string(AMinute) + ":00Z"; }

// The body repeats the id, so a test can tell whether a stored text really came from this message.
json SyncMessage(const std::string& AId, int AMinute, const std::string& ASubject = {})
{
    return {{"id", AId}, {"folder", "inbox-id"}, {"subject", ASubject.empty() ? "Betreff " + AId : ASubject}, {"received", Received(AMinute)},
        {"sent", Received(AMinute)}, {"isRead", false}, {"body", "Text von " + AId}};
}

// With AComplete false the server says that more changes are waiting and that the client has to
// ask again with the returned state.
std::string MessageItemSyncAnswer(const std::string& AState, bool AComplete, const std::string& AChanges = {})
{
    return "<m:SyncState>" + AState + "</m:SyncState><m:IncludesLastItemInRange>" + (AComplete ? "true" : "false")
        + "</m:IncludesLastItemInRange><m:Changes>" + AChanges + "</m:Changes>";
}

std::string DeleteChange(const std::string& AId) { return "<t:Delete><t:ItemId Id=\"" + AId + "\"/></t:Delete>"; }
std::string ReadChange(const std::string& AId, bool ARead)
{
    return "<t:ReadFlagChange><t:ItemId Id=\"" + AId + "\"/><t:IsRead>" + (ARead ? "true" : "false") + "</t:IsRead></t:ReadFlagChange>";
}
// Carries nothing but the id. That is enough, because a creation only makes the synchronizer ask
// for a page pass, which then reads the message itself.
std::string CreateChange(const std::string& AId) { return "<t:Create><t:Message><t:ItemId Id=\"" + AId + "\"/></t:Message></t:Create>"; }

// Drives the single steps of a folder's message synchronisation directly, without a whole account
// run. A test scripts the inbox, puts a token on the local folder where it needs one, calls one
// step, and then looks at the store and the request log.
class ExchangeMessageSyncTest : public TExchangeSyncFixture {
protected:
    // The keys of AItemSync are the states the client may send. A state without an entry is one
    // the server no longer knows, which the state machine test uses on purpose.
    void SetMailbox(const json& AMessages, const json& AItemSync = json::object())
    {
        Fake->Control("/__mailbox", {{"folders", StandardTree()}, {"messages", AMessages}, {"itemSync", {{"inbox", AItemSync}}}});
    }
    Core::TEntityId MessageId(const std::string& AServerId) { return Core::StableEntityId("exchange-message:" + AccountId, AServerId); }
    bool Stored(const std::string& AServerId)
    {
        Domain::TMailMessage message;
        return Mails->TryGetMessage(MessageId(AServerId), message);
    }
    // Pages of the local inbox into the store, newest first.
    TEwsMessageWindow Pages(TExchangePimSynchronizer& ASynchronizer, TExchangeSyncRun& ARun, int32_t AWanted, Core::TDateTime AMinimum = {},
        bool ARepair = false)
    {
        // The window is filled by the call: the server ids listed, the oldest date and whether the
        // end was reached. Without a minimum date AWanted limits the number of messages; with one,
        // the date does.
        TEwsMessageWindow window;
        ASynchronizer.SynchronizeMessagePages(ARun, Local(Domain::mfkInbox).Id, "inbox", AWanted, AMinimum, ARepair, window, false);
        return window;
    }
    // Sets the inbox token and returns the folder as stored.
    Domain::TMailFolder InboxWithToken(const std::string& AToken)
    {
        // The token goes both into the store and into the returned record, as if a run had just
        // read the folder.
        Domain::TMailFolder inbox = Local(Domain::mfkInbox);
        inbox.SyncToken = AToken;
        Mails->SaveFolder(inbox);
        return inbox;
    }
};

TEST_F(ExchangeMessageSyncTest, ItemStateMachineGoesThroughItsThreeStates)
{
    // The three states are read from the token: no item state, an item state without the ready
    // marker, and an item state with it. A result of true asks the caller for a page pass.
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    SetMailbox(json::array(), {{"", MessageItemSyncAnswer("s1", false)}, {"s1", MessageItemSyncAnswer("s2", true)}, {"s2", MessageItemSyncAnswer("s3", true)},
                                  {"s3", MessageItemSyncAnswer("s4", true, CreateChange("neu"))}});
    // State 1: no state, or the marker without a state: a page pass, asked of nobody.
    for (const char* token : {"", "ews-delta-ready:1"}) {
        Domain::TMailFolder inbox = InboxWithToken(token);
        EXPECT_TRUE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox")) << token;
    }
    EXPECT_TRUE(Fake->Log().empty());

    // Priming stores the state; an incomplete one leaves the folder in state 2.
    Domain::TMailFolder inbox = InboxWithToken("");
    // The first answer is incomplete, so "s1" is kept but the marker is not set. Setting it now
    // would make later passes rely on changes although part of the initial listing has not been
    // walked through yet.
    synchronizer->PrimeFolderDeltaState(run, inbox, "inbox");
    EXPECT_EQ(SyncTokenDecodedValue(Local(Domain::mfkInbox).SyncToken, "ews-item-state"), "s1");
    EXPECT_EQ(Local(Domain::mfkInbox).SyncToken.find("ews-delta-ready:1"), std::string::npos);
    EXPECT_TRUE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox"));
    // Still the one request from priming: in state 2 the change call answers true without asking
    // the server.
    EXPECT_EQ(Count("SyncFolderItems"), 1);
    // Priming continues from "s1" and gets "s2" with a complete answer, which earns the marker.
    synchronizer->PrimeFolderDeltaState(run, inbox, "inbox");
    EXPECT_NE(Local(Domain::mfkInbox).SyncToken.find("ews-delta-ready:1"), std::string::npos);

    // State 3: changes decide. None: no page pass; a creation: a page pass.
    EXPECT_FALSE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox"));
    // The state moves on to "s4" even though a page pass is needed, so the same creation is not
    // reported a second time.
    EXPECT_TRUE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox"));
    EXPECT_EQ(SyncTokenDecodedValue(Local(Domain::mfkInbox).SyncToken, "ews-item-state"), "s4");

    // A state the server forgot: back to state 1.
    EXPECT_TRUE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox"));
    // Nothing is scripted for "s4", which plays the forgotten state. Both the state and the marker
    // must go; a marker left behind would claim a readiness that no state backs.
    std::string token = Local(Domain::mfkInbox).SyncToken;
    EXPECT_EQ(token.find("ews-item-state"), std::string::npos);
    EXPECT_EQ(token.find("ews-delta-ready"), std::string::npos);
    // One request for each state sent: the empty one, "s1", "s2", "s3" and "s4". The calls in
    // states 1 and 2 added none.
    EXPECT_EQ(Count("SyncFolderItems"), 5);
}

// A folder's visit writes what it learnt, the folder's sync state, and nothing else: a name
// the user gave the folder while the visit ran stays, and a folder the user deleted
// meanwhile is not written back.
TEST_F(ExchangeMessageSyncTest, AVisitWritesOnlyTheFoldersSyncState)
{
    // Both custom folders are visited under the server id "inbox" below, so this one script serves
    // them both.
    SetMailbox(json::array(), {{"", MessageItemSyncAnswer("s1", true)}});
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    SaveCustom("Projekte", "projekte-id", "");
    SaveCustom("Ablage", "ablage-id", "");
    // The records as a run read them, before the user's changes.
    const Domain::TMailFolder projekte = ByName().at("Projekte");
    const Domain::TMailFolder ablage = ByName().at("Ablage");
    Domain::TMailFolder renamed = projekte;
    renamed.DisplayName = "Projekte 2027";
    Mails->UpdateFolder(renamed);
    Mails->DeleteFolder(ablage.Id);

    // The visits get the outdated records on purpose. Writing such a record back whole would
    // restore the name "Projekte" and bring "Ablage" back to life.
    for (Domain::TMailFolder visited : {projekte, ablage})
        synchronizer->PrimeFolderDeltaState(run, visited, "inbox");
    const auto folders = ByName();
    EXPECT_EQ(folders.count("Projekte"), 0u);
    ASSERT_EQ(folders.count("Projekte 2027"), 1u);
    EXPECT_EQ(SyncTokenDecodedValue(folders.at("Projekte 2027").SyncToken, "ews-item-state"), "s1");
    EXPECT_EQ(folders.count("Ablage"), 0u);
}

// The content pass of a custom folder and the two passes of the selected folder write the
// folder's sync state, not the record they read before their requests: a folder the user
// renames meanwhile keeps its new name, and one the user deletes meanwhile stays deleted.
TEST_F(ExchangeMessageSyncTest, FolderPassesWriteOnlyTheFoldersSyncState)
{
    using TPass = void (*)(TExchangePimSynchronizer&, TExchangeSyncRun&);
    // The lambdas capture nothing, so they convert to plain function pointers. The content pass
    // finds its folder by position 0 in the run's hierarchy, the other two by the preferred folder
    // id.
    const std::pair<const char*, TPass> passes[] = {
        {"content", [](TExchangePimSynchronizer& ASync, TExchangeSyncRun& ARun) { ASync.SynchronizeFolderContent(ARun, 0); }},
        {"selected", [](TExchangePimSynchronizer& ASync, TExchangeSyncRun& ARun) { ASync.SynchronizeSelectedFolder(ARun); }},
        {"check", [](TExchangePimSynchronizer& ASync, TExchangeSyncRun& ARun) { ASync.CheckSelectedFolder(ARun); }}};
    // This repository lets an action of the user happen in the middle of a pass. It replaces Mails
    // before the synchronizers are made, so that the passes work on it.
    auto repository = std::make_shared<TUserActsBeforeServerId>(Store.ConnectionPtr());
    Mails = repository;
    int round = 0;
    for (const auto& [passName, pass] : passes)
        for (const bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(passName) + (deleted ? ", deleted" : ", renamed"));
            // Three passes, each with a renamed and a deleted folder, make six rounds in one
            // store. A new name and server id for each keeps a folder of an earlier round from
            // satisfying the checks of a later one.
            const std::string name = "Ordner " + std::to_string(++round);
            const std::string serverId = "ordner-" + std::to_string(round);
            json folders = StandardTree();
            folders.push_back(Folder(serverId, "inbox-id", name));
            Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()},
                                            {"itemSync", {{serverId, {{"", MessageItemSyncAnswer("s1", true)}}}}}});
            SaveCustom(name, serverId, "ews-folder:1");
            const Domain::TMailFolder folder = ByName().at(name);
            auto synchronizer = Synchronizer();
            TExchangeSyncRun run = NewRun();
            // In an account run earlier steps fill in the snapshot, the hierarchy and the
            // preferred folder. The passes are called on their own here, so the test has to
            // provide all three.
            run.FolderSnapshot = Mails->GetFolders(AccountId);
            TEwsFolderSummary entry;
            entry.ServerId = serverId;
            entry.ParentServerId = "inbox-id";
            entry.DisplayName = name;
            run.Hierarchy = {entry};
            run.PreferredFolderId = folder.Id;
            // Only registered here; the action runs later, inside the pass, once that pass has
            // already read the folder.
            repository->Before(folder.Id, [&] {
                if (deleted) {
                    Mails->DeleteFolder(folder.Id);
                    return;
                }
                Domain::TMailFolder renamed = folder;
                renamed.DisplayName = name + " neu";
                Mails->UpdateFolder(renamed);
            });
            pass(*synchronizer, run);
            // If the action never ran, the checks below would say nothing about a change made
            // during the pass.
            ASSERT_TRUE(repository->Acted());
            const auto stored = ByName();
            // The old name has to be gone in both cases: the folder was either renamed or deleted.
            // Only the rename leaves a folder under the new name.
            EXPECT_EQ(stored.count(name), 0u);
            EXPECT_EQ(stored.count(name + " neu"), deleted ? 0u : 1u);
            if (const auto renamed = stored.find(name + " neu"); renamed != stored.end()) {
                EXPECT_NE(renamed->second.SyncToken, folder.SyncToken) << "the pass's own state is kept";
            }
        }
}

TEST_F(ExchangeMessageSyncTest, ChangesThatNeverEndStopAfterEightCalls)
{
    json sync = json::object();
    // Twelve answers lead from "k0" to "k12", each claiming that more follows. The chain is longer
    // than eight, so it is the limit that ends the loop and not the end of the script.
    for (int i = 0; i < 12; ++i)
        sync["k" + std::to_string(i)] = MessageItemSyncAnswer("k" + std::to_string(i + 1), false);
    SetMailbox(json::array(), sync);
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    Domain::TMailFolder inbox = InboxWithToken(SetSyncTokenEncodedValue("ews-delta-ready:1", "ews-item-state", "k0"));
    EXPECT_TRUE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox"));
    EXPECT_EQ(Count("SyncFolderItems"), 8);
    // Eight calls lead from "k0" to "k8". The progress is kept, so a later pass can go on from
    // there, and the result true asks for a page pass in the meantime.
    EXPECT_EQ(SyncTokenDecodedValue(Local(Domain::mfkInbox).SyncToken, "ews-item-state"), "k8");
}

TEST_F(ExchangeMessageSyncTest, DeletionsAndReadChangesSparePendingOperations)
{
    SetMailbox(json::array({SyncMessage("a", 1), SyncMessage("b", 2), SyncMessage("c", 3)}));
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    Pages(*synchronizer, run, 10);
    ASSERT_TRUE(Stored("a") && Stored("b") && Stored("c"));
    // The waiting move names its message by the local id only, and that has to be enough to
    // protect "a" from the deletion the server reports.
    Domain::TMailOperation move;
    move.MessageId = MessageId("a");
    move.Kind = Domain::mokMove;
    run.PendingOperations = {move};

    // Four changes for four cases: "a" has a pending operation, "b" is free to be deleted, "c"
    // changes its read flag, and "x" was never stored.
    SetMailbox(json::array(), {{"s", MessageItemSyncAnswer("t", true, DeleteChange("a") + DeleteChange("b") + ReadChange("c", true) + ReadChange("x", true))}});
    Domain::TMailFolder inbox = InboxWithToken(SetSyncTokenEncodedValue("ews-delta-ready:1", "ews-item-state", "s"));
    // Deletions and read flags are applied to the store directly, so no page pass is needed and
    // the result is false.
    EXPECT_FALSE(synchronizer->SynchronizeFolderChanges(run, inbox, "inbox"));
    EXPECT_TRUE(Stored("a"));
    EXPECT_FALSE(Stored("b"));
    Domain::TMailMessage c;
    ASSERT_TRUE(Mails->TryGetMessage(MessageId("c"), c));
    EXPECT_TRUE(c.IsRead);
    // A read flag for an unknown message must not create one.
    EXPECT_FALSE(Stored("x"));
}

TEST_F(ExchangeMessageSyncTest, PagesStoreNewMessagesAndRewriteOnlyChangedSummaries)
{
    json messages = json::array();
    // The index is also the minute, so "m24" is the newest message.
    for (int i = 0; i < 25; ++i)
        messages.push_back(SyncMessage("m" + std::to_string(i), i));
    SetMailbox(messages);
    auto synchronizer = Synchronizer();
    std::vector<std::string> imported;
    synchronizer->MessageImported = [&](const Domain::TMailMessage& AMessage) { imported.push_back(AMessage.ServerId); };
    TExchangeSyncRun run = NewRun();
    TEwsMessageWindow window = Pages(*synchronizer, run, 25);
    EXPECT_EQ(synchronizer->LastMailImportedCount(), 25);
    EXPECT_EQ(imported.size(), 25u);
    EXPECT_EQ(imported.front(), "m24");  // newest first
    EXPECT_EQ(window.ServerIds.size(), 25u);
    EXPECT_TRUE(window.IncludesLastItemInRange);
    std::vector<int> pageSizes;
    for (const json& entry : Fake->Log())
        if (entry["operation"] == "FindItem") {
            std::string body = entry["body"];
            size_t at = body.find("MaxEntriesReturned=\"");
            pageSizes.push_back(std::stoi(body.substr(at + 20)));
        }
    // A page holds at most ten, and the last one asks only for what is still wanted: 25 is fetched
    // as 10, 10 and 5.
    EXPECT_EQ(pageSizes, (std::vector<int> {10, 10, 5}));

    // Known messages are not read again; a changed subject is written, the callback stays quiet.
    Fake->Control("/__reset");
    messages[3]["subject"] = "Neuer Betreff";
    SetMailbox(messages);
    imported.clear();
    Pages(*synchronizer, run, 25);
    // The new subject comes from the listing itself. Reading known messages again would cost a
    // GetItem for each pass without need.
    EXPECT_EQ(Count("GetItem"), 0);
    EXPECT_TRUE(imported.empty());
    Domain::TMailMessage changed;
    ASSERT_TRUE(Mails->TryGetMessage(MessageId("m3"), changed));
    EXPECT_EQ(changed.Subject, "Neuer Betreff");
    // The listing brings no body, so writing the summary must leave the text stored by the first
    // pass in place.
    EXPECT_EQ(changed.BodyText.find("Text von m3"), 0u);
}

TEST_F(ExchangeMessageSyncTest, RepairFlagReadsMisdecodedMessagesWhole)
{
    SetMailbox(json::array({SyncMessage("gut", 1), SyncMessage("kaputt", 2)}));
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    Pages(*synchronizer, run, 10);
    Domain::TMailMessage broken;
    ASSERT_TRUE(Mails->TryGetMessage(MessageId("kaputt"), broken));
    // Question marks in the place of "üß" imitate a message that was once decoded wrongly. The old
    // body shows later whether the whole message was replaced or only its summary.
    broken.Subject = "Gr??e";
    broken.BodyText = "alt";
    Mails->SaveMessage(broken);

    Fake->Control("/__reset");
    json fixed = SyncMessage("kaputt", 2, "Grüße");
    fixed["body"] = "neuer Text";
    SetMailbox(json::array({SyncMessage("gut", 1), fixed}));
    // The last argument turns the repair on. Without it a known message is not read again, and its
    // body would stay as it is.
    Pages(*synchronizer, run, 10, {}, true);
    EXPECT_EQ(Count("GetItem"), 1);
    ASSERT_TRUE(Mails->TryGetMessage(MessageId("kaputt"), broken));
    EXPECT_EQ(broken.Subject, "Grüße");
    EXPECT_EQ(broken.BodyText.find("neuer Text"), 0u);
}

TEST_F(ExchangeMessageSyncTest, DateWindowPagesToItsEndAndAStuckOffsetFails)
{
    json messages = json::array();
    // Fourteen messages lie between 10:10 and 10:23. The one added after them, at 10:01, is older
    // than the minimum of 10:05 used below.
    for (int i = 0; i < 14; ++i)
        messages.push_back(SyncMessage("w" + std::to_string(i), 10 + i));
    messages.push_back(SyncMessage("alt", 1));
    SetMailbox(messages);
    auto synchronizer = Synchronizer();
    int checkpoints = 0;
    synchronizer->InboxCheckpoint = [&] { ++checkpoints; };
    TExchangeSyncRun run = NewRun();
    TEwsMessageWindow window;
    // Only three messages are wanted, but the minimum date takes precedence: the paging goes on
    // until the window is exhausted and lists all fourteen.
    synchronizer->SynchronizeMessagePages(run, Local(Domain::mfkInbox).Id, "inbox", 3, Core::TDateTime::Encode(2026, 12, 1, 10, 5), false,
        window, true);
    EXPECT_EQ(window.ServerIds.size(), 14u);
    EXPECT_FALSE(Stored("alt"));
    EXPECT_EQ(checkpoints, 1);
    // The oldest date is that of "w0", the oldest message actually listed, and not the limit of
    // 10:05.
    EXPECT_EQ(window.OldestReceivedUtc, Core::TDateTime::Encode(2026, 12, 1, 10, 10));

    // The server claims that more items follow but returns none and names offset 0 as the next
    // one. Following it would request the same page for ever, so the paging has to give up with an
    // error.
    std::string stuck = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:FindItemResponse "
                        "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages' "
                        "xmlns:t='http://schemas.microsoft.com/exchange/services/2006/types'><m:ResponseMessages><m:FindItemResponseMessage "
                        "ResponseClass='Success'><m:ResponseCode>NoError</m:ResponseCode><m:RootFolder IndexedPagingOffset='0' "
                        "IncludesLastItemInRange='false'><t:Items/></m:RootFolder></m:FindItemResponseMessage></m:ResponseMessages>"
                        "</m:FindItemResponse></s:Body></s:Envelope>";
    Fake->Control("/__queue", {{"operation", "FindItem"}, {"body", stuck}});
    EXPECT_EQ(ErrorOf<Core::EInvalidOperation>([&] { Pages(*synchronizer, run, 3, Core::TDateTime::Encode(2026, 12, 1)); }),
        "Exchange konnte den eingestellten Nachrichtenzeitraum nicht vollständig paginieren.");
}

TEST_F(ExchangeMessageSyncTest, PruneRemovesVanishedMessagesInsideTheWindowOnly)
{
    SetMailbox(json::array({SyncMessage("bleibt", 20), SyncMessage("weg", 21), SyncMessage("geschuetzt", 22), SyncMessage("alt", 2)}));
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    Pages(*synchronizer, run, 10);
    Domain::TMailOperation pending;
    // This operation carries only the server id, where the deletion test uses the local id; either
    // one protects the message.
    pending.MessageServerId = "geschuetzt";
    run.PendingOperations = {pending};
    TEwsMessageWindow window;
    window.ServerIds = {"bleibt"};
    // The listing reached its end, so a stored message inside the window that is not listed is
    // gone. No request is needed to confirm it, which the empty log shows.
    window.IncludesLastItemInRange = true;
    Fake->Control("/__reset");
    synchronizer->PruneVanishedMessages(run, Local(Domain::mfkInbox).Id, "inbox", window, Core::TDateTime::Encode(2026, 12, 1, 10, 10));
    EXPECT_TRUE(Fake->Log().empty());
    EXPECT_TRUE(Stored("bleibt"));
    EXPECT_FALSE(Stored("weg"));
    EXPECT_TRUE(Stored("geschuetzt"));
    // Received at 10:02, before the start of the window at 10:10. The listing says nothing about
    // such a message, so its absence there is no reason to remove it.
    EXPECT_TRUE(Stored("alt"));
}

TEST_F(ExchangeMessageSyncTest, PruneChecksUnlistedMessagesInBatches)
{
    // 250 stored messages, none listed by the pages: three existence requests, not 250.
    json messages = json::array();
    for (int i = 0; i < 250; ++i) {
        json message = SyncMessage("p" + std::to_string(i), i % 60);
        // Spreads the messages over 1 to 28 November. Index 8 gives day "09" and index 9 gives day
        // "10", so the padding ends exactly where two digits begin.
        message["received"] = "2026-11-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + "T08:00:00Z";
        messages.push_back(message);
    }
    SetMailbox(messages);
    auto synchronizer = Synchronizer();
    TExchangeSyncRun run = NewRun();
    Pages(*synchronizer, run, 250);
    ASSERT_EQ(Mails->GetMessageSyncStates(Local(Domain::mfkInbox).Id).size(), 250u);
    json remaining = json::array();
    // Drops every fifth message, 50 of the 250, which leaves the 200 expected below; "p5" is among
    // the dropped ones and "p6" is not.
    for (int i = 0; i < 250; ++i)
        if (i % 5 != 0)
            remaining.push_back(messages[static_cast<size_t>(i)]);
    Fake->Control("/__reset");
    SetMailbox(remaining);
    // An empty window proves nothing about the stored messages, so the pruning has to ask the
    // server about them.
    TEwsMessageWindow nothingListed;
    synchronizer->PruneVanishedMessages(run, Local(Domain::mfkInbox).Id, "inbox", nothingListed, {});
    // Three requests cover 250 messages, so a full batch holds somewhere between 84 and 124 ids.
    EXPECT_EQ(Count("GetItem"), 3);
    EXPECT_EQ(Mails->GetMessageSyncStates(Local(Domain::mfkInbox).Id).size(), 200u);
    EXPECT_FALSE(Stored("p5"));
    EXPECT_TRUE(Stored("p6"));
}

TEST_F(ExchangeMessageSyncTest, StoreMailItemWritesAttachmentFilesWithSafeNames)
{
    auto synchronizer = Synchronizer();
    int imported = 0;
    synchronizer->MessageImported = [&](const Domain::TMailMessage&) { ++imported; };
    // The message refers to the inbox by id, so the local folder has to exist before the item is
    // built and stored.
    Accounts->EnsureStandardFolders(AccountId);
    TEwsMailItem item;
    item.Message.Id = MessageId("anhang");
    item.Message.AccountId = AccountId;
    item.Message.FolderId = Local(Domain::mfkInbox).Id;
    item.Message.ServerId = "anhang";
    item.Message.ConversationId = Core::StableEntityId("test-conversation", "anhang");
    item.Message.Subject = "Anlagen";
    item.Message.HasAttachments = true;
    std::string longExtension;
    for (int i = 0; i < 100; ++i)
        longExtension += "ü";  // 200 bytes after the dot
    struct TCase {
        std::string Name;
        std::string Content;
    };
    // The four cases are an ordinary name, no name at all, an extension far too long for a file
    // name, and an attachment without content.
    std::vector<TCase> cases = {{"bericht.pdf", "%PDF"}, {"", "ohne Namen"}, {"Notiz." + longExtension, "lang"}, {"leer.txt", ""}};
    for (size_t i = 0; i < cases.size(); ++i) {
        // The reference is used within this round only, because the next emplace_back may move the
        // elements.
        TEwsAttachmentData& data = item.Attachments.emplace_back();
        data.ServerId = "att-" + std::to_string(i);
        data.Attachment.Id = Core::StableEntityId("exchange-attachment:" + AccountId, data.ServerId);
        data.Attachment.FileName = cases[i].Name;
        data.Content = cases[i].Content;
    }
    synchronizer->StoreMailItem(item, true);
    // Storing the item again has to be harmless: the message is already known, so the callback
    // does not run a second time, and the attachments keep their ids instead of doubling.
    synchronizer->StoreMailItem(item, true);
    EXPECT_EQ(imported, 1);

    std::map<std::string, Domain::TMailAttachment> byName;
    for (const Domain::TMailAttachment& attachment : Mails->GetAttachments(item.Message.Id))
        byName[attachment.FileName] = attachment;
    ASSERT_EQ(byName.size(), 4u);
    // Files lie in a folder named after the message and are themselves named after the attachment
    // id. The name given by the sender contributes only its extension, so equal or odd names
    // cannot collide.
    const std::string folder = (std::filesystem::path(Root.Path()) / item.Message.Id).string();
    EXPECT_EQ(byName["bericht.pdf"].LocalPath, folder + "/" + byName["bericht.pdf"].Id + ".pdf");
    EXPECT_EQ(byName["bericht.pdf"].SizeBytes, 4);
    // Without a name there is no extension either, and the file is called by the bare id.
    EXPECT_EQ(byName[""].LocalPath, folder + "/" + byName[""].Id);
    EXPECT_TRUE(std::filesystem::exists(byName[""].LocalPath));
    // The overlong extension is cut at a character boundary: the file exists, its name fits.
    std::string cut = std::filesystem::path(byName["Notiz." + longExtension].LocalPath).filename().string();
    // Each "ü" takes two bytes, so a cut at a fixed number of bytes could leave half a character
    // behind. The id at the front must survive whole, since it keeps the file name unique.
    EXPECT_LE(cut.size(), 120u);
    EXPECT_TRUE(Core::IsValidUtf8(cut));
    EXPECT_EQ(cut.rfind(byName["Notiz." + longExtension].Id, 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(byName["Notiz." + longExtension].LocalPath));
    // Without content the record keeps what the reader gave.
    EXPECT_EQ(byName["leer.txt"].LocalPath, "");
}

TEST(ExchangeMessageSummaryTest, OnlyListFieldsAndRealTimeChangesCount)
{
    Domain::TMailMessage stored;
    stored.Subject = "a";
    stored.ReceivedUtc = Core::TDateTime::Encode(2026, 1, 1, 12);
    struct TCase {
        const char* Name;
        std::function<void(Domain::TMailMessage&)> Change;
        bool Changed;
    };
    // Only what the message list shows counts as a change. Body and recipients do not, and neither
    // does a shift of 500 milliseconds in the received time, while two seconds do; otherwise a
    // rounded time would cause a needless write on every pass.
    const TCase cases[] = {
        {"same", [](Domain::TMailMessage&) {}, false},
        {"half a second", [](Domain::TMailMessage& m) { m.ReceivedUtc = m.ReceivedUtc.AddMilliseconds(500); }, false},
        {"two seconds", [](Domain::TMailMessage& m) { m.ReceivedUtc = m.ReceivedUtc.AddSeconds(2); }, true},
        {"subject", [](Domain::TMailMessage& m) { m.Subject = "b"; }, true},
        {"read", [](Domain::TMailMessage& m) { m.IsRead = true; }, true},
        {"body", [](Domain::TMailMessage& m) { m.BodyText = "neu"; }, false},
        {"recipients", [](Domain::TMailMessage& m) { m.ToAddresses = "x@example.test"; }, false},
        {"priority", [](Domain::TMailMessage& m) { m.Priority = Domain::mpHigh; }, true},
    };
    for (const TCase& c : cases) {
        // Each case starts from a new copy of the stored message, so the changes do not add up.
        Domain::TMailMessage fetched = stored;
        c.Change(fetched);
        EXPECT_EQ(MessageSummaryChanged(stored, fetched), c.Changed) << c.Name;
    }
}

}
}
