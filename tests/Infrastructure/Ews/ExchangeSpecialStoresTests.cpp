// Special stores of an Exchange account as local folder trees, and the roaming search
// folders carried to the server, against the scripted EWS server.

#include "ExchangeSyncFixture.h"

#include "Infrastructure/Pim/OutlookFeatureRepository.h"

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using namespace Domain;

// Runs search folder and special store synchronisation against a scripted mailbox and compares the
// local rows with the requests the fake has logged. A test sets the server's folders with Mailbox,
// takes a run from NewRun and calls one synchronizer method directly, without a whole account
// sync. Features works on the same connection as the fixture's Store, so a row saved by a test is
// what the synchronizer reads and writes back. Synchronizer() does not pass Features on, which is
// why the search folder tests hand it over before their first call.
class ExchangeSpecialStoresTest : public TExchangeSyncFixture {
protected:
    void Mailbox(json AFolders, json AMessages = json::array())
    {
        Fake->Control("/__mailbox", {{"folders", AFolders}, {"messages", AMessages}});
    }
    // The id depends on the name alone, so a test can have one search folder per name. ServerId
    // and LastError stay empty, the state of a folder the server has not seen.
    TOutlookSearchFolder SearchFolder(const std::string& AName, TSearchFolderScope AScope)
    {
        TOutlookSearchFolder folder;
        folder.Id = Core::StableEntityId("test-search", AName);
        folder.AccountId = AccountId;
        folder.Name = AName;
        folder.QueryText = "Rechnung";
        folder.Scope = AScope;
        folder.IsRoaming = true;
        return folder;
    }
    // Without a match the result is a default folder, so an empty Name means that the row is gone.
    TOutlookSearchFolder Stored(const std::string& AName)
    {
        for (const TOutlookSearchFolder& folder : Features->GetSearchFolders(AccountId))
            if (folder.Name == AName)
                return folder;
        return {};
    }
    std::shared_ptr<TSqliteOutlookFeatureRepository> Features = TSqliteOutlookFeatureRepository::Create(Store.ConnectionPtr());
};

TEST_F(ExchangeSpecialStoresTest, AChangedQueryReachesTheServerOnPendingUpdate)
{
    json folders = StandardTree();
    // StandardTree has no root for search folders, so it is added here.
    folders.push_back(Folder("sf-root", "root-id", "Suchordner", "searchfolders"));
    Mailbox(folders);
    auto synchronizer = Synchronizer();
    synchronizer->SetOutlookFeatureRepository(Features);
    Features->SaveSearchFolder(SearchFolder("Rechnungen", sfsCurrentMailbox));
    TExchangeSyncRun run = NewRun();
    synchronizer->SynchronizeSearchFolders(run, true);
    const TOutlookSearchFolder created = Stored("Rechnungen");
    ASSERT_FALSE(created.ServerId.empty());
    EXPECT_EQ(created.Provider, "exchange-ews");
    EXPECT_EQ(created.LastError, "");

    // Nothing waits: a run that is not a full sync sends nothing.
    const size_t before = Fake->Operations().size();
    synchronizer->SynchronizeSearchFolders(run, true);
    EXPECT_EQ(Fake->Operations().size(), before);

    // The copy keeps Id and ServerId: saving it changes the same row, and the synchronizer still
    // knows which server folder to replace.
    TOutlookSearchFolder changed = created;
    changed.QueryText = "Mahnung";
    // LastError doubles as the queue mark. With this value the next call takes the folder up,
    // while the empty value before it led to no request.
    changed.LastError = "Pending-Update";
    Features->SaveSearchFolder(changed);
    synchronizer->SynchronizeSearchFolders(run, true);
    const std::vector<std::string> creations = Fake->Bodies("CreateFolder");
    // Fake still holds the log of the first call, so creations[0] is the original folder and
    // creations[1] the changed one. The update is a new creation plus a deletion, not a change in
    // place.
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_NE(creations[1].find("Mahnung"), std::string::npos);
    // The closing quote matters: the old query ends in Rechnung", while the folder name Rechnungen
    // may well appear in the body.
    EXPECT_EQ(creations[1].find("Rechnung\""), std::string::npos);
    const std::vector<std::string> deletions = Fake->Bodies("DeleteFolder");
    ASSERT_EQ(deletions.size(), 1u);
    EXPECT_NE(deletions[0].find(created.ServerId), std::string::npos);
    const TOutlookSearchFolder updated = Stored("Rechnungen");
    // The replacement has an id of its own, which must overwrite the deleted one in the local row.
    EXPECT_NE(updated.ServerId, created.ServerId);
    EXPECT_EQ(updated.LastError, "");
    EXPECT_EQ(synchronizer->LastErrorCount(), 0);
}

TEST_F(ExchangeSpecialStoresTest, SearchFolderErrorsAreKeptOnTheFolderAndRecorded)
{
    Mailbox(StandardTree());
    auto synchronizer = Synchronizer();
    synchronizer->SetOutlookFeatureRepository(Features);
    Features->SaveSearchFolder(SearchFolder("Alle", sfsAllMailboxes));
    TOutlookSearchFolder unmapped = SearchFolder("Projekt", sfsCurrentFolder);
    // The base folder exists locally but has an empty server id, so the search folder has nothing
    // on the server to point at.
    SaveCustom("Projekt", "", "");
    unmapped.RootFolderId = Core::StableEntityId("test-folder", "Projekt");
    Features->SaveSearchFolder(unmapped);
    TOutlookSearchFolder old = SearchFolder("Alt", sfsCurrentMailbox);
    // A folder with a server id and an ordinary error text is not waiting for anything; the old
    // text must survive the run.
    old.ServerId = "sf-old";
    old.LastError = "Zeitüberschreitung";
    Features->SaveSearchFolder(old);
    TOutlookSearchFolder gone = SearchFolder("Weg", sfsCurrentMailbox);
    // Disabled, marked for deletion and without a server id: only the local row has to go.
    gone.IsEnabled = false;
    gone.LastError = "pending-delete";
    Features->SaveSearchFolder(gone);

    TExchangeSyncRun run = NewRun();
    synchronizer->SynchronizeSearchFolders(run, true);
    EXPECT_EQ(Stored("Alle").LastError, "Exchange-Suchordner können nicht mehrere Postfächer umfassen.");
    EXPECT_EQ(Stored("Projekt").LastError, "Der Basisordner des Exchange-Suchordners ist noch nicht zugeordnet.");
    EXPECT_EQ(Stored("Alt").LastError, "Zeitüberschreitung"); // skipped
    EXPECT_EQ(Stored("Weg").Name, ""); // deleted locally; it never reached the server
    // "Alle" and "Projekt" count. The old text on "Alt" is not counted again, and removing "Weg"
    // is no error.
    EXPECT_EQ(synchronizer->LastErrorCount(), 2);
    EXPECT_TRUE(Fake->Log().empty());
}

TEST_F(ExchangeSpecialStoresTest, RecoverableItemsAreAHiddenRootReadOnlyInAFullBackgroundRun)
{
    json folders = StandardTree();
    folders.push_back(Folder("rec-id", "root-id", "Recoverable Items", "recoverableitemsroot"));
    Mailbox(folders, json::array({{{"id", "m-rec"}, {"folder", "rec-id"}, {"subject", "Gelöscht"}, {"received", "2026-01-02T10:00:00Z"}}}));
    auto synchronizer = Synchronizer();
    TOutlookResource resource;
    resource.Id = "res-rec";
    resource.AccountId = AccountId;
    resource.Kind = orkRecoverableItems;
    resource.ServerId = "rec-id";
    resource.IsEnabled = true;
    // FullMailSync is not set yet, so the first call creates the root row and reads nothing below
    // it.
    TExchangeSyncRun run = NewRun();
    synchronizer->SynchronizeSpecialStore(run, resource);
    const TMailFolder root = ByName().at("Recoverable Items");
    // The id comes from the account and the resource id, not from the server id of the store.
    EXPECT_EQ(root.Id, Core::StableEntityId("exchange-special-store:" + AccountId, "res-rec"));
    EXPECT_EQ(root.SyncToken, "ews-special-store:1|navigation-hidden:1");
    EXPECT_EQ(root.SortOrder, 980);
    EXPECT_EQ(Count("FindItem"), 0);
    EXPECT_EQ(Count("FindFolder"), 0);

    // Both the full sync and the background phase are set before the second call, which then reads
    // items.
    run.FullMailSync = true;
    run.Phase = Core::vmspBackground;
    synchronizer->SynchronizeSpecialStore(run, resource);
    EXPECT_GT(Count("FindItem"), 0);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    // The root's id was read before the second call; finding the message under it shows that the
    // row was kept, not made anew.
    EXPECT_EQ(Mails->GetMessages(root.Id, "").size(), 1u);
}

TEST_F(ExchangeSpecialStoresTest, ArchiveTreeAndARefusedPublicFolderStore)
{
    json folders = StandardTree();
    // The archive root has no parent, so it lies outside the tree under root-id.
    folders.push_back(Folder("arch-root", "", "Archiv", "archivemsgfolderroot"));
    folders.push_back(Folder("arch-a", "arch-root", "Posteingang"));
    // The blank name one level further down tests the fallback name and the parent link together.
    folders.push_back(Folder("arch-b", "arch-a", " "));
    Mailbox(folders);
    auto synchronizer = Synchronizer();
    TOutlookResource archive;
    archive.Id = "res-arch";
    archive.AccountId = AccountId;
    archive.Kind = orkOnlineArchive;
    // A blank display name gives way to "Online Archive", the key looked up below.
    archive.DisplayName = " ";
    archive.ServerId = "arch-root";
    archive.IsEnabled = true;
    TExchangeSyncRun run = NewRun();
    synchronizer->SynchronizeSpecialStore(run, archive);
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
    std::map<std::string, TMailFolder> local = ByName();
    const TMailFolder root = local.at("Online Archive");
    EXPECT_EQ(root.SortOrder, 960);
    EXPECT_EQ(root.SyncToken, "ews-special-store:1");
    const TMailFolder inbox = local.at("Posteingang");
    // The resource id is part of the scope, so equal server ids in two stores give different local
    // ids.
    EXPECT_EQ(inbox.Id, Core::StableEntityId("exchange-special-folder:" + AccountId + ":res-arch", "arch-a"));
    EXPECT_EQ(inbox.ParentId, root.Id);
    const TMailFolder unnamed = local.at("Exchange folder");
    EXPECT_EQ(unnamed.ParentId, inbox.Id);
    EXPECT_EQ(unnamed.SortOrder, 20);
    EXPECT_EQ(Count("FindItem"), 0);

    // AccountId and IsEnabled are taken over from the archive; the fields that tell the stores
    // apart are replaced.
    TOutlookResource publicFolders = archive;
    publicFolders.Id = "res-pub";
    publicFolders.Kind = orkPublicFolders;
    publicFolders.DisplayName = "Öffentlich";
    publicFolders.ServerId = "pub-root";
    // The queued body takes the place of the fake's own FindFolder answer and carries an error
    // inside a well-formed response.
    Fake->Control("/__queue",
        {{"operation", "FindFolder"},
            {"body", "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><m:FindFolderResponse "
                     "xmlns:m=\"http://schemas.microsoft.com/exchange/services/2006/messages\"><m:ResponseMessages>"
                     "<m:FindFolderResponseMessage ResponseClass=\"Error\"><m:MessageText>no public folders</m:MessageText>"
                     "<m:ResponseCode>ErrorInvalidRequest</m:ResponseCode></m:FindFolderResponseMessage></m:ResponseMessages>"
                     "</m:FindFolderResponse></s:Body></s:Envelope>"}});
    synchronizer->SynchronizeSpecialStore(run, publicFolders);
    // The refused store keeps its root row but hides it, and the refusal is not counted as a sync
    // error.
    EXPECT_EQ(ByName().at("Öffentlich").SyncToken, "ews-special-store:1|navigation-hidden:1");
    EXPECT_EQ(synchronizer->LastErrorCount(), 0) << synchronizer->LastErrorText();
}

}
}
