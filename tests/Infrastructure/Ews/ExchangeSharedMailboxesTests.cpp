// Shared mailboxes of an Exchange account against the scripted EWS server, whose second
// mailbox (boss@example.test) holds the standard folders, custom folders and PIM folders
// of the owner: the local folder tree, the content passes and rotation, the PIM folders,
// the failure stages, and the account run's phases that read shared mailboxes.

#include "ExchangeSyncFixture.h"

#include "Domain/Outlook.h"
#include "Domain/PimEntities.h"

#include <algorithm>
#include <set>

namespace Velmora::Infrastructure {
namespace {

using namespace Testing;
using namespace Velmora::Domain;
using nlohmann::json;

const std::string SharedBoss = "boss@example.test";

// A larger ADaysAgo makes an older message; the paging test relies on this to decide which message
// is newest. Received and sent share one time.
json Message(const std::string& AId, const std::string& AFolder, int ADaysAgo = 1)
{
    // The first 19 characters of an ISO 8601 time end at the seconds, as in 2024-05-01T08:30:00.
    // Whatever follows them is replaced by "Z". Counting back from now keeps a message's age the
    // same on whatever day the tests run.
    std::string received = Core::TDateTime::Now().AddDays(-ADaysAgo).ToIso8601().substr(0, 19) + "Z";
    return {{"id", AId}, {"folder", AFolder}, {"subject", "Betreff " + AId}, {"received", received}, {"sent", received}, {"body", "Text"}};
}

// AXml is a piece of ready XML with the t: prefix, so text in it must already be escaped. The
// change key follows from the id: "bc1" gets "ck-bc1".
json Pim(const std::string& AId, const std::string& AFolder, const std::string& AKind, const std::string& AXml)
{
    return {{"id", AId}, {"folder", AFolder}, {"kind", AKind}, {"changeKey", "ck-" + AId}, {"xml", AXml}};
}

// ATotal is the item count the server claims for the folder and is not derived from the messages,
// so keep the two in step. A total of 0 matters as well: the first test expects such a folder to
// end up without a content stamp.
json Custom(const std::string& AId, const std::string& AParent, const std::string& AName, int ATotal)
{
    json folder = Folder(AId, AParent, AName);
    folder["total"] = ATotal;
    return folder;
}

// The owner's mailbox: the standard folders, "Projekte"
// with the subfolder "Archiv 2020" (empty), "Unterordner" below the inbox, and contacts
// (rights unknown), tasks (writable) and notes with one item each.
json BossMailbox()
{
    // These two entries are the top of the tree. The folders added below hang under "boss-msg="
    // directly or through another folder, and the hand-written answer of the cycle test uses the
    // same id as its known parent.
    json folders = {{{"id", "boss-root="}, {"distinguished", "root"}, {"name", "Root"}},
        {{"id", "boss-msg="}, {"distinguished", "msgfolderroot"}, {"parent", "boss-root="}, {"name", "Top of Information Store"}}};
    // Names like "Server inbox" differ from the German names of the local copies. The first test
    // expects "Posteingang", so it would fail if the server's name for a standard folder came
    // through.
    for (const char* name : {"inbox", "drafts", "sentitems", "deleteditems", "junkemail"})
        folders.push_back(Folder(std::string("boss-") + name + "=", "boss-msg=", std::string("Server ") + name, name));
    folders.push_back(Custom("boss-projekte=", "boss-msg=", "Projekte", 1));
    // The parent is the owner's inbox by server id. Locally that inbox has an id made from address
    // and name, so the run has to translate the parent for this folder to land below InboxId().
    folders.push_back(Custom("boss-unter=", "boss-inbox=", "Unterordner", 1));
    folders.push_back(Custom("boss-2020=", "boss-projekte=", "Archiv 2020", 0));
    // A null third element means that the rights are unknown. The tasks folder alone names its
    // rights, which gives the first test one writable and one read-only case.
    const std::tuple<const char*, const char*, json> pimFolders[] = {{"contacts", "IPF.Contact", nullptr},
        {"tasks", "IPF.Task", {{"CreateContents", true}, {"Modify", true}, {"Read", true}}}, {"notes", "IPF.StickyNote", nullptr}};
    for (const auto& [name, folderClass, rights] : pimFolders) {
        json folder = Folder(std::string("boss-") + name + "=", "boss-msg=", name, name);
        folder["class"] = folderClass;
        // For unknown rights the key is left out altogether instead of being stored as null.
        if (!rights.is_null())
            folder["rights"] = rights;
        folders.push_back(folder);
    }
    // One message in each of four folders, which makes the mail count of 4 in the first test. The
    // sent, deleted and junk folders stay empty.
    json messages = {Message("m-inbox-1", "boss-inbox="), Message("m-proj-1", "boss-projekte="), Message("m-unter-1", "boss-unter="),
        Message("m-drafts-1", "boss-drafts=")};
    // One item per PIM folder, which makes the PIM count of 3. The note has the kind "Message"
    // because EWS has no item type for notes; its item class IPM.StickyNote tells it from a mail.
    json pim = {Pim("bc1", "boss-contacts=", "Contact", "<t:DisplayName>Kundin Krause</t:DisplayName>"),
        Pim("bt1", "boss-tasks=", "Task", "<t:Subject>Bericht</t:Subject>"),
        Pim("bn1", "boss-notes=", "Message", "<t:ItemClass>IPM.StickyNote</t:ItemClass><t:Subject>Merkzettel</t:Subject>")};
    return {{"folders", folders}, {"messages", messages}, {"pim", pim}};
}

// A test scripts the server with SetMailboxes, starts the synchronizer and then checks two sides:
// the repositories, for what was stored, and the requests the fake server recorded, for what was
// asked. Folders are found by ids computed here in the same way as the run computes them, so a
// change to that scheme has to be made in both places.
class ExchangeSharedMailboxesTest : public TExchangeSyncFixture {
protected:
    void SetUp() override
    {
        TExchangeSyncFixture::SetUp();
        Synchronizer = std::make_unique<TExchangePimSynchronizer>(Accounts, Vault, Mails, Calendar, Contacts, Tasks, Notes, Root.Path(), Operations);
        // Keeps the texts in the order they arrive and drops the two numbers. The cancel test
        // replaces this callback and has to do the recording itself.
        Synchronizer->Progress = [this](const std::string& AText, int32_t, int32_t) { Progress.push_back(AText); };
    }
    // The own mailbox (standard tree, empty, with item and hierarchy states) with the
    // boss's mailbox beside it.
    void SetMailboxes(const json& ABoss, const json& ADirectory = {{{"name", "Bettina Boss"}, {"email", "boss@example.test"}}},
        const std::vector<std::pair<std::string, std::string>>& ADelegates = {}, const std::string& AAddress = SharedBoss)
    {
        // An answer without changes that leads to state s1. The own mailbox therefore adds no
        // messages to the counts.
        const std::string itemState = "<m:SyncState>s1</m:SyncState><m:IncludesLastItemInRange>true</m:IncludesLastItemInRange><m:Changes/>";
        json itemSync = json::object();
        // The keys are the states a request may send. Both the empty state of a first run and s1
        // of a later one lead to s1, so a test can run the account repeatedly without scripting
        // more answers.
        for (const char* name : {"inbox", "drafts", "sentitems", "deleteditems", "junkemail"})
            itemSync[name] = {{"", itemState}, {"s1", itemState}};
        // The owner's mailbox is filed under AAddress, which must be the address the test later
        // synchronizes. With no delegates given, autodiscover announces no shared mailbox, and the
        // test must name it itself or have its root stored. The folder hierarchy goes from no
        // state to h1 and then stays there.
        SetMailbox({{"folders", StandardTree()}, {"messages", json::array()}, {"directory", ADirectory}, {"mailboxes", {{AAddress, ABoss}}},
            {"autodiscover", AutodiscoverAnswer(ADelegates)}, {"itemSync", itemSync},
            {"sync", {{"", SyncAnswer("h1", true, true)}, {"h1", SyncAnswer("h1", true, false)}}}});
    }
    TExchangeSyncRun Run(bool AFullMailSync, Core::TVelmoraSyncPhase APhase = Core::vmspNormal, bool AIncludePim = false,
        const Core::TEntityId& APreferred = {})
    {
        // Every call starts from a fresh run, so settings changed on one run do not reach the
        // next. The paging test reuses a single run on purpose to change its limit in between.
        TExchangeSyncRun run = NewRun();
        run.FullMailSync = AFullMailSync;
        run.Phase = APhase;
        run.IncludePim = AIncludePim;
        run.PreferredFolderId = APreferred;
        return run;
    }
    Core::TEntityId RootId() const { return Core::StableEntityId("exchange-shared-mailbox:" + AccountId, SharedBoss); }
    Core::TEntityId InboxId() const { return Core::StableEntityId("exchange-shared-inbox:" + AccountId, SharedBoss); }
    Core::TEntityId CustomId(const std::string& AServerId) const
    {
        return Core::StableEntityId("exchange-shared-folder:" + AccountId + ":" + SharedBoss, AServerId);
    }
    TMailFolder FolderById(const Core::TEntityId& AId)
    {
        for (const TMailFolder& folder : Mails->GetFolders(AccountId))
            if (folder.Id == AId)
                return folder;
        // Records a failure without ending the test, and the empty folder returned lets the
        // following checks run on. Use HasFolder where a folder is expected to be missing.
        ADD_FAILURE() << "no folder " << AId;
        return {};
    }
    bool HasFolder(const Core::TEntityId& AId)
    {
        for (const TMailFolder& folder : Mails->GetFolders(AccountId))
            if (folder.Id == AId)
                return true;
        return false;
    }
    // The folder a stored message is in; empty when it is not stored.
    Core::TEntityId MessageFolder(const std::string& AServerId)
    {
        TMailMessage message;
        // The message id is made from account and server id, without the owner's address. The
        // folder is thus the one thing here that tells where a message was filed.
        if (!Mails->TryGetMessage(Core::StableEntityId("exchange-message:" + AccountId, AServerId), message))
            return {};
        return message.FolderId;
    }
    // The folder ids the FindItem requests named, in order.
    std::vector<std::string> ListedFolders()
    {
        std::vector<std::string> ids;
        for (const std::string& body : Fake->Bodies("FindItem")) {
            // The search for the id starts at the parent folders, so an id attribute earlier in
            // the request cannot be taken for the folder.
            size_t at = body.find("<m:ParentFolderIds>");
            size_t id = body.find("Id=\"", at);
            // Id=" has four characters, so the value starts at id + 4 and runs to the next quote:
            // Id="boss-2020=" gives boss-2020=. A standard folder gives its plain name, such as
            // "inbox", with no hint of the mailbox it belongs to. A folder asked for twice appears
            // twice.
            ids.push_back(body.substr(id + 4, body.find('"', id + 4) - id - 4));
        }
        return ids;
    }
    // The mailbox's root as a run leaves it, so that folders can be stored below it.
    void SaveRoot()
    {
        // Server id and token equal those the first test finds after a run, and the parent stays
        // empty as there. The name "Chefin" is a stored one that a run may replace: the account
        // test expects "Bettina Boss" afterwards.
        TMailFolder root;
        root.Id = RootId();
        root.AccountId = AccountId;
        root.DisplayName = "Chefin";
        root.Kind = mfkCustom;
        root.ServerId = "ews-shared-mailbox:" + SharedBoss;
        root.SyncToken = "ews-shared-mailbox:2";
        Mails->SaveFolder(root);
    }
    void SaveSharedCustom(const std::string& AServerId, const std::string& AName, const std::string& AToken)
    {
        // Call SaveRoot first, since the folder is stored directly below the root. AToken sets the
        // reading history: "ews-shared-folder:3" alone stands for a folder never read, and
        // "ews-shared-folder:3|ews-content:1000" for one read at stamp 1000.
        TMailFolder folder;
        folder.Id = CustomId(AServerId);
        folder.AccountId = AccountId;
        folder.ParentId = RootId();
        folder.DisplayName = AName;
        folder.Kind = mfkCustom;
        folder.ServerId = AServerId;
        folder.SyncToken = AToken;
        Mails->SaveFolder(folder);
    }

    // Must stay ahead of the four repositories below: members are initialized in the order of
    // their declaration, and each of the four is handed this one. All of them work on the
    // connection of the same store.
    std::shared_ptr<TSqlitePimOperationRepository> Operations = TSqlitePimOperationRepository::Create(Store.ConnectionPtr());
    std::shared_ptr<TSqliteCalendarRepository> Calendar = TSqliteCalendarRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteContactRepository> Contacts = TSqliteContactRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteTaskRepository> Tasks = TSqliteTaskRepository::Create(Store.ConnectionPtr(), Operations);
    std::shared_ptr<TSqliteNoteRepository> Notes = TSqliteNoteRepository::Create(Store.ConnectionPtr(), Operations);
    std::unique_ptr<TExchangePimSynchronizer> Synchronizer;
    // The last entry shows how far a run got, which the cancel test uses.
    std::vector<std::string> Progress;
};

TEST_F(ExchangeSharedMailboxesTest, FullPimRunMirrorsTheMailboxAsAFolderTreeOfItsOwn)
{
    SetMailboxes(BossMailbox());
    TExchangeSyncRun run = Run(true, Core::vmspNormal, true);
    // The address stands in for the display name here and is in mixed case, so this call covers
    // both the name lookup and the lower-casing of the address.
    Synchronizer->SynchronizeSharedMailbox(run, {SharedBoss, "Boss@Example.test"});
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();

    // The mailbox known only by its address is named by the directory.
    TMailFolder root = FolderById(RootId());
    EXPECT_EQ(root.DisplayName, "Bettina Boss");
    EXPECT_EQ(root.ServerId, "ews-shared-mailbox:boss@example.test");
    EXPECT_EQ(root.SyncToken, "ews-shared-mailbox:2");
    EXPECT_EQ(root.ParentId, "");
    EXPECT_EQ(root.Kind, mfkCustom);
    EXPECT_EQ(root.SortOrder, 800 + 7);

    const std::pair<const char*, const char*> standards[] = {
        {"drafts", "Entwürfe"}, {"sentitems", "Gesendete Elemente"}, {"deleteditems", "Gelöschte Elemente"}, {"junkemail", "Junk-E-Mail"}};
    TMailFolder inbox = FolderById(InboxId());
    EXPECT_EQ(inbox.DisplayName, "Posteingang");
    EXPECT_EQ(inbox.ServerId, "ews-shared:boss@example.test|inbox");
    EXPECT_EQ(inbox.SyncToken, "ews-shared-folder:2");
    EXPECT_EQ(inbox.SortOrder, 10);
    EXPECT_EQ(inbox.ParentId, RootId());
    for (size_t i = 0; i < 4; ++i) {
        // The index also gives the sort order checked below: drafts 20, sent 30, deleted 40 and
        // junk 50, all behind the inbox at 10.
        TMailFolder folder = FolderById(Core::StableEntityId("exchange-shared-folder:" + AccountId, SharedBoss + "|" + standards[i].first));
        EXPECT_EQ(folder.DisplayName, standards[i].second);
        EXPECT_EQ(folder.ServerId, "ews-shared:boss@example.test|" + std::string(standards[i].first));
        EXPECT_EQ(folder.SortOrder, static_cast<int32_t>(i) * 10 + 20);
        EXPECT_EQ(folder.ParentId, RootId());
    }

    // Custom folders keep their server ids, under their parents; a subfolder of the
    // shared inbox stays below it. The standard folders of the hierarchy are no copies.
    TMailFolder projects = FolderById(CustomId("boss-projekte="));
    EXPECT_EQ(projects.ParentId, RootId());
    EXPECT_EQ(projects.ServerId, "boss-projekte=");
    EXPECT_EQ(projects.SortOrder, 250);
    // Compares the start of the token alone, because the stamp behind "ews-content:" differs from
    // run to run.
    EXPECT_EQ(projects.SyncToken.rfind("ews-shared-folder:3|ews-content:", 0), 0u) << projects.SyncToken;
    EXPECT_EQ(FolderById(CustomId("boss-unter=")).ParentId, InboxId());
    TMailFolder archive = FolderById(CustomId("boss-2020="));
    EXPECT_EQ(archive.ParentId, projects.Id);
    // The folder is empty on the server, so its content was not read and no stamp follows the
    // version.
    EXPECT_EQ(archive.SyncToken, "ews-shared-folder:3");
    // 16 in all: 7 folders of the account outside this mailbox, the root, its 5 standard folders
    // and 3 custom ones. The contacts, tasks and notes folders must not appear as mail folders, or
    // the sum would be higher.
    EXPECT_EQ(Mails->GetFolders(AccountId).size(), 7u + 1 + 5 + 3);

    EXPECT_EQ(MessageFolder("m-inbox-1"), InboxId());
    EXPECT_EQ(MessageFolder("m-drafts-1"), Core::StableEntityId("exchange-shared-folder:" + AccountId, SharedBoss + "|drafts"));
    EXPECT_EQ(MessageFolder("m-proj-1"), projects.Id);
    EXPECT_EQ(MessageFolder("m-unter-1"), CustomId("boss-unter="));

    // Contacts of a folder whose rights are unknown are read-only; the writable tasks not.
    std::vector<TContact> contacts = Contacts->GetContacts("Krause");
    // A fatal check, since the next lines access the first element.
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(contacts[0].IsReadOnly);
    EXPECT_EQ(contacts[0].OwnerAddress, SharedBoss);
    std::vector<TMailTask> tasks = Tasks->GetTasks(true);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_FALSE(tasks[0].IsReadOnly);
    EXPECT_EQ(Notes->GetNotes("").size(), 1u);
    EXPECT_EQ(Synchronizer->LastPimImportedCount(), 3);
    EXPECT_EQ(Synchronizer->LastMailImportedCount(), 4);

    // Every folder request names the owner's mailbox or one of its folder ids.
    for (const std::string& body : Fake->Bodies("GetFolder"))
        EXPECT_TRUE(body.find("<t:EmailAddress>boss@example.test</t:EmailAddress>") != std::string::npos
            || body.find("<t:FolderId Id=\"boss-") != std::string::npos)
            << body;
}

TEST_F(ExchangeSharedMailboxesTest, OwnerNameFallsBackToTheDirectoryAndTheAddress)
{
    // LookUps is the number of ResolveNames requests the case may cause.
    struct TCase {
        std::string DisplayName;
        bool DirectoryKnowsTheOwner;
        std::string OwnerName;
        int LookUps;
    };
    // "Posteingang" is the local name of an inbox and says nothing about the owner, so it counts
    // as no name and is looked up like an empty one. If the directory has no answer, the address
    // is used. A real name such as "Chefin" is taken as it is, without a request.
    const TCase cases[] = {{"Posteingang", true, "Bettina Boss", 1}, {"", true, "Bettina Boss", 1}, {"", false, SharedBoss, 1}, {"Chefin", true, "Chefin", 0}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.DisplayName);
        // Clears the server between cases so that requests are counted per case. The local store
        // is kept: from the second case on the root already exists, and its name has to follow the
        // new case.
        Fake->Control("/__reset");
        json directory = c.DirectoryKnowsTheOwner ? json {{{"name", "Bettina Boss"}, {"email", SharedBoss}}} : json::array();
        SetMailboxes(BossMailbox(), directory);
        TExchangeSyncRun run = Run(false);
        Synchronizer->SynchronizeSharedMailbox(run, {c.DisplayName, SharedBoss});
        EXPECT_EQ(FolderById(RootId()).DisplayName, c.OwnerName);
        EXPECT_EQ(Count("ResolveNames"), c.LookUps);
    }
}

TEST_F(ExchangeSharedMailboxesTest, CyclicHierarchyIsRecordedAndRemovesNothing)
{
    SetMailboxes(BossMailbox());
    Accounts->EnsureStandardFolders(AccountId);
    SaveRoot();
    // Stored locally but absent from the answer below. After a complete hierarchy it would count
    // as vanished, so its survival shows that a broken hierarchy removes nothing.
    SaveSharedCustom("boss-alt=", "Alt", "ews-shared-folder:3");
    // "A" and "B" name each other as parent; "C" comes first and is written.
    auto entry = [](const std::string& AId, const std::string& AParent, const std::string& AName) {
        return "<t:Folder><t:FolderId Id=\"" + AId + "\"/><t:ParentFolderId Id=\"" + AParent + "\"/><t:FolderClass>IPF.Note</t:FolderClass>"
            + "<t:DisplayName>" + AName + "</t:DisplayName><t:TotalCount>0</t:TotalCount><t:UnreadCount>0</t:UnreadCount></t:Folder>";
    };
    std::string answer = "<s:Envelope xmlns:s='http://schemas.xmlsoap.org/soap/envelope/'><s:Body><m:FindFolderResponse "
                         "xmlns:m='http://schemas.microsoft.com/exchange/services/2006/messages' xmlns:t='http://schemas.microsoft.com/exchange/services/2006/types'>"
                         "<m:ResponseMessages><m:FindFolderResponseMessage ResponseClass='Success'><m:ResponseCode>NoError</m:ResponseCode>"
                         "<m:RootFolder IncludesLastItemInRange='true'><t:Folders>"
        + entry("boss-c=", "boss-msg=", "C") + entry("boss-a=", "boss-b=", "A") + entry("boss-b=", "boss-a=", "B")
        + "</t:Folders></m:RootFolder></m:FindFolderResponseMessage></m:ResponseMessages></m:FindFolderResponse></s:Body></s:Envelope>";
    // The queued answer takes the place of the one the server would build from BossMailbox for the
    // next FindFolder request. It has to be queued before the run starts.
    Fake->Control("/__queue", {{"operation", "FindFolder"}, {"body", answer}});
    TExchangeSyncRun run = Run(false);
    Synchronizer->SynchronizeSharedMailbox(run, {"Chefin", SharedBoss});
    // The cycle counts as one error for the mailbox, not one per folder in it.
    EXPECT_EQ(Synchronizer->LastErrorCount(), 1);
    EXPECT_EQ(Synchronizer->LastErrorText(), "Freigabe Chefin – Ordnerhierarchie: Exchange lieferte eine zyklische freigegebene Ordnerhierarchie.");
    // "C" hangs below the known top folder and can be placed. "A" needs "B" stored first and "B"
    // needs "A", so neither ever gets a parent.
    EXPECT_TRUE(HasFolder(CustomId("boss-c=")));
    EXPECT_FALSE(HasFolder(CustomId("boss-a=")));
    EXPECT_TRUE(HasFolder(CustomId("boss-alt=")));
}

TEST_F(ExchangeSharedMailboxesTest, VanishedFoldersGoAndContentStampsStay)
{
    SetMailboxes(BossMailbox());
    // A full run, because the test needs a content stamp on "Projekte" to compare with later.
    TExchangeSyncRun first = Run(true);
    Synchronizer->SynchronizeSharedMailbox(first, {"Chefin", SharedBoss});
    ASSERT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    const std::string stamped = FolderById(CustomId("boss-projekte=")).SyncToken;
    ASSERT_NE(stamped.find("ews-content:"), std::string::npos);
    TMailFolder archive = FolderById(CustomId("boss-2020="));
    // A foreign part behind the version. The second run has to write the plain token back, while
    // the genuine content stamp of "Projekte" must survive that same run.
    archive.SyncToken = "ews-shared-folder:3|fremd:1";
    Mails->SaveFolder(archive);

    // The server dropped "Unterordner"; a quick run with "Archiv 2020" selected reads it
    // without writing a content stamp.
    json boss = BossMailbox();
    json folders = json::array();
    // Iterates over copies, so the new total takes effect through the rebuilt list that replaces
    // the old one afterwards.
    for (json folder : boss["folders"]) {
        if (folder["id"] == "boss-2020=")
            folder["total"] = 1;
        if (folder["id"] != "boss-unter=")
            folders.push_back(folder);
    }
    boss["folders"] = folders;
    boss["messages"].push_back(Message("m-2020-1", "boss-2020="));
    // Without the reset the requests of the first run would still be recorded, and ListedFolders
    // would return them as well.
    Fake->Control("/__reset");
    SetMailboxes(boss);
    TExchangeSyncRun second = Run(false, Core::vmspNormal, false, archive.Id);
    Synchronizer->SynchronizeSharedMailbox(second, {"Chefin", SharedBoss});
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_FALSE(HasFolder(CustomId("boss-unter=")));
    // The messages of a vanished folder are removed with it.
    EXPECT_EQ(MessageFolder("m-unter-1"), "");
    // The standard folders this run did not read are no custom folders either.
    for (const TMailFolder& folder : Mails->GetFolders(AccountId))
        for (const char* standard : {"inbox", "drafts", "sentitems", "deleteditems", "junkemail"})
            EXPECT_NE(folder.ServerId, std::string("boss-") + standard + "=");
    EXPECT_EQ(Mails->GetFolders(AccountId).size(), 7u + 1 + 5 + 2);
    // Compared in full, stamp included: rewriting the folder entry in a quick run must not lose
    // when its content was last read, or the rotation of the full runs would start over.
    EXPECT_EQ(FolderById(CustomId("boss-projekte=")).SyncToken, stamped);
    EXPECT_EQ(FolderById(archive.Id).SyncToken, "ews-shared-folder:3");
    EXPECT_EQ(MessageFolder("m-2020-1"), archive.Id);
    // Outside a full run only the selected folder is listed; the standard folders wait.
    EXPECT_EQ(ListedFolders(), (std::vector<std::string> {"boss-2020="}));
    EXPECT_TRUE(std::find(Progress.begin(), Progress.end(), "Freigabe Chefin/Archiv 2020 wird synchronisiert ...") != Progress.end());
}

TEST_F(ExchangeSharedMailboxesTest, FullRunReadsNeverReadFoldersAndTheFourReadLongestAgo)
{
    json boss = BossMailbox();
    for (int i = 0; i < 19; ++i) {
        const std::string id = "boss-f" + std::to_string(i) + "=";
        boss["folders"].push_back(Custom(id, "boss-msg=", "Ordner " + std::to_string(i), 1));
        boss["messages"].push_back(Message("m-f" + std::to_string(i), id));
    }
    SetMailboxes(boss);
    // Folders 0 to 9 were read before, folder 9 longest ago; 10 to 18 never.
    Accounts->EnsureStandardFolders(AccountId);
    SaveRoot();
    // A smaller stamp means read longer ago: folder 0 gets 1000, folder 9 gets 991.
    for (int i = 0; i < 10; ++i)
        SaveSharedCustom("boss-f" + std::to_string(i) + "=", "Ordner " + std::to_string(i), "ews-shared-folder:3|ews-content:" + std::to_string(1000 - i));
    // These two get the highest stamps, so they take none of the four places meant for the
    // numbered folders.
    SaveSharedCustom("boss-projekte=", "Projekte", "ews-shared-folder:3|ews-content:5000");
    SaveSharedCustom("boss-unter=", "Unterordner", "ews-shared-folder:3|ews-content:5000");
    TExchangeSyncRun run = Run(true);
    Synchronizer->SynchronizeSharedMailbox(run, {"Chefin", SharedBoss});
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    // A set, because neither the order nor a repeated request matters here. The prefix keeps the
    // standard folders and the other custom ones out of the comparison.
    std::set<std::string> custom;
    for (const std::string& id : ListedFolders())
        if (id.rfind("boss-f", 0) == 0)
            custom.insert(id);
    std::set<std::string> expected;
    // Folders 10 to 18 were never read and are all due. Of the others the four lowest stamps
    // follow: 991, 992, 993 and 994, which are folders 9, 8, 7 and 6. Folders 0 to 5 wait for a
    // later run.
    for (int i : {10, 11, 12, 13, 14, 15, 16, 17, 18, 9, 8, 7, 6})
        expected.insert("boss-f" + std::to_string(i) + "=");
    EXPECT_EQ(custom, expected);
}

TEST_F(ExchangeSharedMailboxesTest, AccountRunsReadSharedMailboxesInTheirPhases)
{
    // Here autodiscover names the mailbox as a delegate, since an account run has to find its
    // shared mailboxes by itself.
    SetMailboxes(BossMailbox(), {{{"name", "Bettina Boss"}, {"email", SharedBoss}}}, {{"Bettina Boss", SharedBoss}});
    // A selected custom folder of the shared mailbox is read by the shared-mailbox pass;
    // the own mailbox's passes leave it alone (its next hierarchy walk would take it for a
    // vanished folder of its own).
    Accounts->EnsureStandardFolders(AccountId);
    SaveRoot();
    SaveSharedCustom("boss-projekte=", "Projekte", "ews-shared-folder:3");
    Synchronizer->SynchronizeAccount(AccountId, false, CustomId("boss-projekte="), true);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_EQ(FolderById(RootId()).DisplayName, "Bettina Boss");
    EXPECT_EQ(MessageFolder("m-proj-1"), CustomId("boss-projekte="));
    // The token was stored without a stamp, so the stamp proves that the content was read during
    // this run.
    EXPECT_EQ(FolderById(CustomId("boss-projekte=")).SyncToken.rfind("ews-shared-folder:3|ews-content:", 0), 0u);
    // Repeated because a folder wrongly taken over by the own mailbox would be lost only at the
    // next hierarchy walk.
    Synchronizer->SynchronizeAccount(AccountId, false, CustomId("boss-projekte="), true);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_EQ(MessageFolder("m-proj-1"), CustomId("boss-projekte="));

    // The selected shared inbox is read first in its priority phase; nothing else of the
    // mailbox is listed.
    json boss = BossMailbox();
    boss["messages"].push_back(Message("m-inbox-2", "boss-inbox=", 0));
    Fake->Control("/__reset");
    SetMailboxes(boss);
    Synchronizer->SynchronizeAccount(AccountId, false, InboxId(), false, Core::vmspSelectedPriority);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_EQ(MessageFolder("m-inbox-2"), InboxId());
    // The list does not show whose inbox was read; the check above does, as it finds the new
    // message in the shared one.
    EXPECT_EQ(ListedFolders(), (std::vector<std::string> {"inbox"}));

    // Without autodiscover's delegates a normal run still finds the mailbox by its local
    // root; an owner who withdrew the mailbox is purged and not read.
    Fake->Control("/__reset");
    SetMailboxes(boss);
    Fake->Control("/__config", {{"deniedMailboxes", {SharedBoss}}});
    Synchronizer->SynchronizeAccount(AccountId, false, {}, true);
    // The withdrawn mailbox counts once, although its root and the stored message both go.
    EXPECT_EQ(Synchronizer->LastPimPurgedCount(), 1);
    EXPECT_FALSE(HasFolder(RootId()));
    EXPECT_EQ(MessageFolder("m-proj-1"), "");
}

TEST_F(ExchangeSharedMailboxesTest, MessagesBeyondThePageStayForALongAddress)
{
    // The shared folder reference of this address is longer than any distinguished name;
    // it is still no server folder id to compare the messages' folders with.
    const std::string address = "geschaeftsfuehrung.niederlassung.sued@tochtergesellschaft.example.test";
    json boss = BossMailbox();
    // Replaces all messages of the mailbox. The number of days makes "m-1" the newest and "m-3"
    // the oldest.
    boss["messages"] = {Message("m-1", "boss-inbox=", 1), Message("m-2", "boss-inbox=", 2), Message("m-3", "boss-inbox=", 3)};
    SetMailboxes(boss, json::array(), {}, address);
    TExchangeSyncRun run = Run(true);
    Synchronizer->SynchronizeSharedMailbox(run, {"Vertrieb", address});
    // Fatal, because the second half proves something only if all three messages were stored
    // first.
    ASSERT_EQ(Synchronizer->LastMailImportedCount(), 3) << Synchronizer->LastErrorText();
    // With a limit of 1 the page ends after "m-1". "m-2" and "m-3" are then missing from the
    // listing but still on the server, so the run must not take them for deleted or moved.
    run.Settings.SyncLimit = 1;
    Synchronizer->SynchronizeSharedMailbox(run, {"Vertrieb", address});
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    // InboxId() is bound to the other address, so the id is built here in the same way.
    const Core::TEntityId inbox = Core::StableEntityId("exchange-shared-inbox:" + AccountId, address);
    for (const char* id : {"m-1", "m-2", "m-3"})
        EXPECT_EQ(MessageFolder(id), inbox) << id;
}

TEST_F(ExchangeSharedMailboxesTest, CancelInsideASharedMailboxEndsTheRunQuietly)
{
    SetMailboxes(BossMailbox(), {{{"name", "Bettina Boss"}, {"email", SharedBoss}}}, {{"Bettina Boss", SharedBoss}});
    // The cancel comes as the first custom folder of the mailbox starts.
    Synchronizer->Progress = [this](const std::string& AText, int32_t, int32_t) {
        // Recorded before the cancel, so the last entry is the text that triggered it. Any
        // progress reported afterwards would show up behind it.
        Progress.push_back(AText);
        if (AText.find("Projekte wird synchronisiert") != std::string::npos)
            Synchronizer->Cancel();
    };
    // Cancel is called from inside this call, through the progress callback, so the run has to
    // notice it between its own steps.
    Synchronizer->SynchronizeAccount(AccountId, true, {}, true);
    EXPECT_EQ(Synchronizer->LastErrorCount(), 0) << Synchronizer->LastErrorText();
    EXPECT_EQ(Synchronizer->LastImportedCount(), 0);
    EXPECT_EQ(Progress.back(), "Freigabe Bettina Boss/Projekte wird synchronisiert ...");
    // The folder just announced is not read any more, and neither are the next custom folder and
    // the contacts, which come after it.
    EXPECT_EQ(MessageFolder("m-proj-1"), "");
    EXPECT_EQ(MessageFolder("m-unter-1"), "");
    EXPECT_TRUE(Contacts->GetContacts("Krause").empty());
}

}
}
