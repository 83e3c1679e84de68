// The Exchange synchronizer's run state and folder hierarchy against the scripted EWS
// server, filling the SQLite account and mail repositories.

#include "ExchangeSyncFixture.h"

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using nlohmann::json;

// Runs whole account syncs and checks the local folder tree, the hierarchy state and the recorded
// errors. The scripted "sync" map is keyed by the state the client sends, the empty key being a
// first sync, and its answer decides whether the tree is walked with FindFolder. The state reached
// is kept in the inbox's SyncToken, so a test can prepare or inspect an earlier run through that
// one folder. The last two tests call the folder id lookup and the error and cancel handling
// directly.
class ExchangeSynchronizerTest : public TExchangeSyncFixture {};

TEST_F(ExchangeSynchronizerTest, FirstRunBuildsTheTreeLaterRunsKeepOrPruneIt)
{
    json folders = StandardTree();
    folders.push_back(Folder("proj-id", "inbox-id", "Projekte"));
    // The padded name has to arrive trimmed, as "Kunden".
    folders.push_back(Folder("kunden-id", "msg-id", "  Kunden "));
    folders.push_back(Folder("alt-id", "kunden-id", "Alt"));
    // A blank name is stored as "Exchange-Ordner".
    folders.push_back(Folder("leer-id", "msg-id", " "));
    // The first sync sends an empty state and gets s1 with a change; a sync sending s1 gets s1
    // again without one.
    Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()},
                                     {"sync", {{"", SyncAnswer("s1", true, true)}, {"s1", SyncAnswer("s1", true, false)}}}});
    auto synchronizer = Synchronizer();
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();

    auto local = ByName();
    // The check comes first because operator[] below would silently insert an empty folder for a
    // missing name.
    ASSERT_TRUE(local.count("Projekte") && local.count("Kunden") && local.count("Alt") && local.count("Exchange-Ordner"));
    EXPECT_EQ(local["Projekte"].ParentId, Local(Domain::mfkInbox).Id);
    // Its server parent is the top of the mailbox, which has no local row, so the folder stands at
    // the top level.
    EXPECT_EQ(local["Kunden"].ParentId, "");
    EXPECT_EQ(local["Alt"].ParentId, local["Kunden"].Id);
    // The id is derived from the account and the server id, so a later walk finds the same row
    // again.
    EXPECT_EQ(local["Kunden"].Id, Core::StableEntityId("exchange-folder:" + AccountId, "kunden-id"));
    EXPECT_EQ(local["Kunden"].SyncToken, "ews-folder:1");
    // Standard folders and the mailbox roots get no custom folder of their own.
    EXPECT_FALSE(local.count("Top of Information Store"));
    for (const Domain::TMailFolder& folder : Mails->GetFolders(AccountId))
        EXPECT_FALSE(folder.Kind == Domain::mfkCustom && folder.ServerId == "inbox-id");
    // The inbox token carries both the state for the next request and the mark that the tree has
    // been built once.
    std::string inboxToken = Local(Domain::mfkInbox).SyncToken;
    EXPECT_EQ(SyncTokenDecodedValue(inboxToken, "ews-hierarchy-state"), "s1");
    EXPECT_NE(inboxToken.find("ews-hierarchy-ready:1"), std::string::npos);

    // Unchanged hierarchy: no walk, nothing touched.
    Fake->Control("/__reset");
    // Four folders were appended to the seven of StandardTree, so size() is 11 and index 9 is
    // "Alt", the last but one.
    folders.erase(folders.size() - 2);  // "Alt" is gone on the server
    Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()},
                                     {"sync", {{"s1", SyncAnswer("s1", true, false)}}}});
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(Count("FindFolder"), 0);
    // The server reported no change for s1, so the missing folder goes unnoticed and its row
    // stays.
    EXPECT_TRUE(ByName().count("Alt"));

    // A change: the walk prunes the vanished folder and keeps the ids of the others.
    Fake->Control("/__mailbox", {{"folders", folders}, {"messages", json::array()},
                                     {"sync", {{"s1", SyncAnswer("s2", true, true)}}}});
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    auto after = ByName();
    EXPECT_FALSE(after.count("Alt"));
    // The map local was filled before the later runs, so this compares the id across the pruning
    // walk.
    EXPECT_EQ(after["Kunden"].Id, local["Kunden"].Id);
    EXPECT_EQ(SyncTokenDecodedValue(Local(Domain::mfkInbox).SyncToken, "ews-hierarchy-state"), "s2");
}

TEST_F(ExchangeSynchronizerTest, ForgottenSyncStateStartsOver)
{
    // Only the empty state has an answer, so any other state the client sends is unknown to the
    // server.
    Fake->Control("/__mailbox", {{"folders", StandardTree()}, {"messages", json::array()}, {"sync", {{"", SyncAnswer("neu", true, true)}}}});
    Accounts->EnsureStandardFolders(AccountId);
    Domain::TMailFolder inbox = Local(Domain::mfkInbox);
    // The inbox looks as if an earlier run had finished, with a state the server no longer knows.
    inbox.SyncToken = SetSyncTokenEncodedValue("ews-hierarchy-ready:1", "ews-hierarchy-state", "abgelaufen");
    Mails->SaveFolder(inbox);
    auto synchronizer = Synchronizer();
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    // One request with the stale state is refused, and a second one starts from the empty state.
    EXPECT_EQ(Count("SyncFolderHierarchy"), 2);
    EXPECT_EQ(SyncTokenDecodedValue(Local(Domain::mfkInbox).SyncToken, "ews-hierarchy-state"), "neu");
}

TEST_F(ExchangeSynchronizerTest, ParentCycleIsRecordedAsAnError)
{
    SetMailbox({{"folders", StandardTree()}, {"messages", json::array()}, {"sync", {{"", SyncAnswer("s1", true, true)}}}});
    // Folder a names b as its parent and b names a, so following the parents never reaches a root.
    std::string cycle = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:FindFolderResponse "
                        "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages' xmlns:t='http://schemas.microsoft.com/exchange/services/2006/types'>"
                        "<m:ResponseMessages><m:FindFolderResponseMessage ResponseClass='Success'><m:ResponseCode>NoError</m:ResponseCode>"
                        "<m:RootFolder IncludesLastItemInRange='true' TotalItemsInView='2'><t:Folders>"
                        "<t:Folder><t:FolderId Id='a'/><t:ParentFolderId Id='b'/><t:DisplayName>A</t:DisplayName></t:Folder>"
                        "<t:Folder><t:FolderId Id='b'/><t:ParentFolderId Id='a'/><t:DisplayName>B</t:DisplayName></t:Folder>"
                        "</t:Folders></m:RootFolder></m:FindFolderResponseMessage></m:ResponseMessages></m:FindFolderResponse></s:Body></s:Envelope>";
    Fake->Control("/__queue", {{"operation", "FindFolder"}, {"body", cycle}});
    auto synchronizer = Synchronizer();
    synchronizer->SynchronizeAccount(AccountId, false, {}, true);
    // The cycle ends up in the error list; it does not leave SynchronizeAccount as an exception.
    EXPECT_EQ(synchronizer->LastErrorCount(), 1);
    // Stage and message are joined with a colon, the format RecordSyncError gives.
    EXPECT_EQ(synchronizer->LastErrorText(), "Exchange-Ordnerhierarchie: Exchange lieferte eine zyklische Ordnerhierarchie.");
}

TEST_F(ExchangeSynchronizerTest, CachedContainersAreHiddenAndProtectedFoldersStay)
{
    Accounts->EnsureStandardFolders(AccountId);
    // A container cached without the "ews-folder:1" mark; it is to be hidden, not removed.
    SaveCustom("IPM_SUBTREE", "old-ipm", "");
    SaveCustom("Unter", "unter-id", "ews-folder:1", Core::StableEntityId("test-folder", "IPM_SUBTREE"));
    // Gone from the server as "Weg" is, but the hidden mark protects it from pruning.
    SaveCustom("Versteckt", "gone-hidden", "ews-folder:1|navigation-hidden:1");
    // The server id names another mailbox and a folder in it, so its absence from this account's
    // own tree does not count as deletion.
    SaveCustom("Geteilt", "ews-shared:boss@example.test|inbox", "ews-folder:1");
    SaveCustom("Weg", "gone-id", "ews-folder:1");
    json folders = StandardTree();
    // On the server the folder now lies directly below the top, while its local parent is still
    // the cached container.
    folders.push_back(Folder("unter-id", "msg-id", "Unter"));
    // The shared folder's mailbox is read too; it holds only its inbox.
    json boss = {{"folders", {{{"id", "boss-root="}, {"distinguished", "root"}, {"name", "Root"}},
                                 Folder("boss-msg=", "boss-root=", "Top of Information Store", "msgfolderroot"),
                                 Folder("boss-inbox=", "boss-msg=", "Inbox", "inbox")}}};
    Fake->Control("/__mailbox",
        {{"folders", folders}, {"messages", json::array()}, {"sync", {{"", SyncAnswer("s1", true, true)}}}, {"mailboxes", {{"boss@example.test", boss}}}});
    auto synchronizer = Synchronizer();
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    auto local = ByName();
    // The token is reduced to the hidden mark, and the row stays.
    EXPECT_EQ(local["IPM_SUBTREE"].SyncToken, "navigation-hidden:1");
    // Moved out of the container to the top level; otherwise it would hang below a hidden folder.
    EXPECT_EQ(local["Unter"].ParentId, "");
    EXPECT_TRUE(local.count("Versteckt"));
    EXPECT_TRUE(local.count("Geteilt"));
    EXPECT_FALSE(local.count("Weg"));
}

TEST_F(ExchangeSynchronizerTest, EwsFolderIdsOfLocalFolders)
{
    Accounts->EnsureStandardFolders(AccountId);
    SaveCustom("Eltern", "eltern-id", "ews-folder:1");
    SaveCustom("Archiv", "deep-archive", "ews-folder:1", Core::StableEntityId("test-folder", "Eltern"));
    // Differs from the nested "Archiv" in case and level, so the lookup for the archive has two
    // candidates.
    SaveCustom("archiv", "top-archive", "ews-folder:1");
    Domain::TMailFolder archive;
    // The seed is not the display name, because SaveCustom("Archiv") already uses the id made from
    // that.
    archive.Id = Core::StableEntityId("test-folder", "local-archive");
    archive.AccountId = AccountId;
    archive.DisplayName = "Archiv";
    archive.Kind = Domain::mfkArchive;
    Mails->SaveFolder(archive);
    auto synchronizer = Synchronizer();
    // The run has no client: these lookups need the account id and the local store only.
    TExchangeSyncRun run;
    run.Account.Id = AccountId;
    EXPECT_EQ(synchronizer->EwsFolderIdForLocalFolder(run, Local(Domain::mfkSent).Id), "sentitems");
    // The outbox has no server folder to give, so the answer is empty.
    EXPECT_EQ(synchronizer->EwsFolderIdForLocalFolder(run, Local(Domain::mfkOutbox).Id), "");
    // The archive has no server id of its own and is matched by name; the top-level folder wins
    // over the nested one despite the different case.
    EXPECT_EQ(synchronizer->EwsFolderIdForLocalFolder(run, archive.Id), "top-archive");
    EXPECT_EQ(synchronizer->EwsFolderIdForLocalFolder(run, Core::StableEntityId("test-folder", "Archiv")), "deep-archive");
    EXPECT_EQ(synchronizer->EwsFolderIdForLocalFolder(run, "not-an-id"), "");
}

TEST_F(ExchangeSynchronizerTest, DependenciesCancelAndErrors)
{
    // The missing dependencies are reported by the constructor, not at first use.
    EXPECT_THROW(TExchangePimSynchronizer(Accounts, nullptr, Mails, nullptr, nullptr, nullptr, nullptr, ""), Core::EArgumentNilException);
    auto synchronizer = Synchronizer();
    std::vector<std::string> progress;
    synchronizer->Progress = [&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); };
    synchronizer->RecordSyncError(" Stufe ", " erster ");
    // An empty stage leaves out the colon as well.
    synchronizer->RecordSyncError("", "zweiter");
    EXPECT_EQ(synchronizer->LastErrorCount(), 2);
    // The text stays that of the first error while the count goes on; the progress callback gets
    // each message.
    EXPECT_EQ(synchronizer->LastErrorText(), "Stufe: erster");
    EXPECT_EQ(progress, (std::vector<std::string> {"Stufe: erster", "zweiter"}));
    EXPECT_EQ(synchronizer->AttachmentRootFor(AccountId), Root.Path());
    synchronizer->Cancel();
    // The cancelled run sends nothing, yet it clears the two errors recorded before.
    synchronizer->SynchronizeAccount(AccountId);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0);
    EXPECT_TRUE(Fake->Log().empty());
    synchronizer->RecordSyncError("x", "y");
    // After a cancel nothing more is recorded, so the count stays at zero.
    EXPECT_EQ(synchronizer->LastErrorCount(), 0);
}

}
}
