// Shared mailboxes and shared folders in Microsoft Graph account runs, against the fake
// Graph into a real store file: the folders of a shared mailbox under their root, which
// shared folders each phase fetches, shared tasks, a priority run on a shared folder, and
// resources that the server refuses (disabled and purged) or fails (error kept).

#include "GraphSyncFixture.h"

namespace Velmora::Infrastructure {
namespace {

using namespace GraphSyncTesting;
using Domain::TOutlookResource;

class GraphSharedResourceTest : public GraphPimSyncFixture {
protected:
    TOutlookResource AddResource(Domain::TOutlookResourceKind AKind, const std::string& AOwner, const std::string& AName,
        const std::string& AServerId = {})
    {
        TOutlookResource resource;
        resource.Id = Core::NewEntityId();
        resource.AccountId = Account.Id;
        resource.Kind = AKind;
        resource.OwnerAddress = AOwner;
        resource.DisplayName = AName;
        resource.ServerId = AServerId;
        resource.IsReadOnly = true;
        Outlook->SaveResource(resource);
        return resource;
    }
    TOutlookResource Stored(const TOutlookResource& AResource)
    {
        TOutlookResource resource;
        EXPECT_TRUE(Outlook->TryGetResource(AResource.Id, resource));
        return resource;
    }
    // The own mailbox of a run without full mail sync: the standard folders and the inbox list.
    void ScriptOwnMailbox()
    {
        ScriptAccount(json::array());
        Script(json::array({Entry("mailFolders/inbox/messages", {{"value", json::array()}}, "", 0)}));
    }
    static json Shared(const std::string& APath, json AAnswer, int ATimes = 0)
    {
        return {{"path", "/v1.0/users/" + APath}, {"json", AAnswer}, {"times", ATimes}};
    }
    static json Folder(const std::string& AId, const std::string& AParent, const std::string& AName, int ATotal)
    {
        return {{"id", AId}, {"parentFolderId", AParent}, {"displayName", AName}, {"totalItemCount", ATotal}, {"unreadItemCount", 1}};
    }
    Core::TEntityId SharedFolderId(const std::string& AOwner, const std::string& AServerId)
    {
        return Core::StableEntityId("microsoft-graph-shared-folder:" + Account.Id + ":" + AOwner, AServerId);
    }
    Core::TEntityId RootId(const std::string& AOwner) { return Core::StableEntityId("microsoft-graph-shared-mailbox:" + Account.Id, AOwner); }
};

TEST_F(GraphSharedResourceTest, SharedMailboxCalendarContactsAndTasksAreSynchronised)
{
    const TOutlookResource mailbox = AddResource(Domain::orkSharedMailbox, " Shared@Contoso.TEST ", "");
    const TOutlookResource tasks = AddResource(Domain::orkSharedTasks, "boss@contoso.test", "Chef", "BL");
    AddResource(Domain::orkSharedContacts, "boss@contoso.test", "Chef");
    AddResource(Domain::orkSharedCalendar, "room@contoso.test", "Raum", "c2");
    // A shared contact of the owner that the server no longer lists goes.
    Domain::TContact old = NewContact("bc-old", "Alt", "boss@contoso.test");
    old.IsShared = true;
    Contacts->SaveSynchronizedContact(old);
    TOutlookResource disabled = AddResource(Domain::orkSharedCalendar, "off@contoso.test", "Aus");
    disabled.IsEnabled = false;
    Outlook->SaveResource(disabled);
    const std::string owner = "shared@contoso.test";

    auto scriptShared = [&] {
        Script(json::array({Shared(owner + "/mailFolders",
                                {{"value", json::array({Folder("s-inbox", "s-root", "Posteingang", 2), Folder("s-sub", "s-inbox", " ", 1),
                                               Folder("s-orphan", "elsewhere", "Waise", 1), Folder("s-empty", "s-root", "Leer", 0)})}}),
            Shared(owner + "/mailFolders/inbox", Folder("s-inbox", "", "Posteingang", 2)),
            Shared(owner + "/mailFolders/s-inbox/messages", {{"value", json::array({Message("sm1")})}}),
            Shared(owner + "/mailFolders/s-sub/messages", {{"value", json::array({Message("sm2")})}}),
            Shared(owner + "/mailFolders/s-orphan/messages", {{"value", json::array({Message("sm3")})}}),
            Shared("boss@contoso.test/todo/lists/BL/tasks", {{"value", json::array({{{"id", "bt1"}, {"title", "Freigegeben"}}})}}),
            Shared("boss@contoso.test/contacts", {{"value", json::array({{{"id", "bc1"}, {"displayName", "Kollegin"}}})}}),
            Shared("room@contoso.test/calendars", {{"value", json::array({{{"id", "c1"}, {"name", "Andere"}}, {{"id", "c2"}, {"name", "Raum"}}})}}),
            Shared("room@contoso.test/calendars/c2/calendarView",
                {{"value", json::array({{{"id", "re1"}, {"subject", "Belegt"}, {"start", {{"dateTime", "2030-01-01T10:00:00Z"}, {"timeZone", "UTC"}}},
                                {"end", {{"dateTime", "2030-01-01T11:00:00Z"}, {"timeZone", "UTC"}}}}})}})}));
    };
    ScriptOwnMailbox();
    scriptShared();
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspNormal);
    EXPECT_EQ(Sync->LastErrorCount(), 0) << Sync->LastErrorText();
    EXPECT_EQ(Sync->LastImportedCount(), 1);  // the shared inbox's message; shared tasks are not counted

    // The root is named after the owner (no display name), lower case.
    Domain::TMailFolder root = FolderById(RootId(owner));
    EXPECT_EQ(root.DisplayName, owner);
    EXPECT_EQ(root.ServerId, "graph-shared-mailbox:" + owner);
    EXPECT_EQ(root.SyncToken, "graph-shared-root:1");
    EXPECT_EQ(root.SortOrder, 806);  // 800 + the six standard folders
    struct TExpected {
        const char* ServerId;
        Core::TEntityId Parent;
        const char* Name;
        int32_t SortOrder;
    } expected[] = {{"s-inbox", root.Id, "Posteingang", 1}, {"s-sub", SharedFolderId(owner, "s-inbox"), "Serverordner", 20},
        {"s-orphan", root.Id, "Waise", 30}, {"s-empty", root.Id, "Leer", 40}};
    for (const auto& e : expected) {
        Domain::TMailFolder folder = FolderById(SharedFolderId(owner, e.ServerId));
        EXPECT_EQ(folder.ParentId, e.Parent) << e.ServerId;
        EXPECT_EQ(folder.DisplayName, e.Name) << e.ServerId;
        EXPECT_EQ(folder.SortOrder, e.SortOrder) << e.ServerId;
        EXPECT_EQ(folder.SyncToken, "graph-shared-folder:1") << e.ServerId;
        EXPECT_EQ(folder.ServerId, e.ServerId);
    }
    // A normal run fetches the shared inbox only.
    EXPECT_EQ(ServerIdsIn(SharedFolderId(owner, "s-inbox")), std::vector<std::string> {"sm1"});
    EXPECT_TRUE(ServerIdsIn(SharedFolderId(owner, "s-sub")).empty());
    TOutlookResource stamped = Stored(mailbox);
    EXPECT_TRUE(stamped.IsEnabled);
    EXPECT_EQ(stamped.LastError, "");
    EXPECT_LT(std::llabs(Core::TDateTime::Now().MillisecondsSince(stamped.LastSynchronizedUtc)), 60000);
    EXPECT_EQ(Stored(disabled).LastSynchronizedUtc, Core::TDateTime::None());
    for (const std::string& target : RequestTargets())
        EXPECT_EQ(target.find("off@contoso.test"), std::string::npos) << target;

    Domain::TMailTask task;
    ASSERT_TRUE(Tasks->TryGetTask(Core::StableEntityId("microsoft-graph-task:" + Account.Id + ":boss@contoso.test", "bt1"), task));
    EXPECT_TRUE(task.IsShared);
    EXPECT_TRUE(task.IsReadOnly);
    EXPECT_EQ(task.TaskListServerId, "BL");
    EXPECT_FALSE(Stored(tasks).LastSynchronizedUtc.IsNone());
    Domain::TContact contact;
    ASSERT_TRUE(Contacts->TryGetContact(Core::StableEntityId("microsoft-graph-contact:" + Account.Id + ":boss@contoso.test", "bc1"), contact));
    EXPECT_TRUE(contact.IsShared);
    EXPECT_TRUE(contact.IsReadOnly);
    EXPECT_FALSE(Contacts->TryGetContact(old.Id, contact));
    // Only the calendar the resource names is taken, with its appointments.
    std::vector<std::string> calendars;
    for (const auto& calendar : Calendar->GetCalendars())
        if (calendar.OwnerAddress == "room@contoso.test") {
            calendars.push_back(calendar.ServerId);
            EXPECT_TRUE(calendar.IsShared);
            EXPECT_EQ(Calendar->GetAppointmentsForCalendar(calendar.Id, Core::TDateTime::Encode(2030, 1, 1), Core::TDateTime::Encode(2030, 1, 2)).size(),
                1u);
        }
    EXPECT_EQ(calendars, std::vector<std::string> {"c2"});

    // A background run also fetches the first six folders of the hierarchy that hold items.
    FGraph->Reset();
    ScriptOwnMailbox();
    scriptShared();
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspBackground);
    EXPECT_EQ(ServerIdsIn(SharedFolderId(owner, "s-sub")), std::vector<std::string> {"sm2"});
    EXPECT_EQ(ServerIdsIn(SharedFolderId(owner, "s-orphan")), std::vector<std::string> {"sm3"});
    for (const std::string& target : RequestTargets())
        EXPECT_EQ(target.find("s-empty/messages"), std::string::npos) << target;
    // The own mailbox's passes leave the shared folders alone.
    for (const std::string& target : RequestTargets())
        EXPECT_EQ(target.find("/me/mailFolders/s-"), std::string::npos) << target;

    // A priority run on a shared folder synchronises its mailbox and fetches that folder.
    FGraph->Reset();
    Script(json::array({Shared(owner + "/mailFolders/s-orphan/messages", {{"value", json::array({Message("sm3"), Message("sm4")})}}, 1)}));
    scriptShared();
    Sync->SynchronizeAccount(Account.Id, SharedFolderId(owner, "s-orphan"), false, Core::vmspSelectedPriority);
    EXPECT_EQ(ServerIdsIn(SharedFolderId(owner, "s-orphan")), (std::vector<std::string> {"sm3", "sm4"}));
    for (const std::string& target : RequestTargets())
        EXPECT_EQ(target.find("boss@contoso.test"), std::string::npos) << target;  // only the folder's own mailbox
}

TEST_F(GraphSharedResourceTest, RefusedResourcesAreDisabledAndPurgedOtherFailuresAreKept)
{
    // What earlier runs cached for two shared owners: a root, a folder, a message and a
    // shared contact each; and a queued change for the first.
    struct TCached {
        Core::TEntityId Root, Folder, Message, Contact;
    };
    auto cache = [&](const std::string& AOwner) {
        TCached cached;
        Domain::TMailFolder root;
        root.Id = cached.Root = RootId(AOwner);
        root.AccountId = Account.Id;
        root.DisplayName = AOwner;
        root.ServerId = "graph-shared-mailbox:" + AOwner;
        root.SyncToken = "graph-shared-root:1";
        Mails->SaveFolder(root);
        cached.Folder = AddFolder("Posteingang", Domain::mfkCustom, "inbox-of-" + AOwner, "graph-shared-folder:1");
        Domain::TMailFolder inbox = FolderById(cached.Folder);
        inbox.ParentId = root.Id;
        Mails->SaveFolder(inbox);
        cached.Message = StoreMessage(cached.Folder, "m-" + AOwner, Core::TDateTime::Now());
        Domain::TContact contact = NewContact("c-" + AOwner, "Geteilt", AOwner);
        cached.Contact = contact.Id;
        contact.IsShared = true;
        Contacts->SaveSynchronizedContact(contact);
        return cached;
    };
    const std::string owner = "gone@contoso.test";
    const TCached mailboxCache = cache(owner);
    const TCached folderCache = cache("folder@contoso.test");
    Operations->QueueDelete(Core::NewEntityId(), Account.Id, Domain::pekContact, "gc-del", owner, "", false);

    // The mailbox answers 403; the single shared folder 404 (not scripted).
    const TOutlookResource folderResource = AddResource(Domain::orkSharedMailFolder, "folder@contoso.test", "Ordner", "f1");
    const TOutlookResource refused = AddResource(Domain::orkSharedMailbox, owner, "Weg");
    const TOutlookResource failing = AddResource(Domain::orkSharedCalendar, "team@contoso.test", "Team");
    ScriptOwnMailbox();
    json busy = {{"error", {{"code", "x"}, {"message", "kaputt"}}}};
    Script(json::array({{{"method", "DELETE"}, {"path", "/v1.0/users/" + owner + "/contacts/gc-del"}, {"status", 400}, {"json", busy}},
        {{"path", "/v1.0/users/" + owner + "/mailFolders"}, {"status", 403},
            {"json", {{"error", {{"code", "ErrorAccessDenied"}, {"message", "Access is denied."}}}}}},
        {{"path", "/v1.0/users/team@contoso.test/calendars"}, {"status", 400}, {"json", busy}}}));
    std::vector<std::string> progress;
    Sync->SetProgress([&](const std::string& AText, int32_t, int32_t) { progress.push_back(AText); });
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspNormal);

    // The refused mailbox: disabled with the reason, everything of the owner purged; the
    // refused folder: disabled, its owner's mail purged, the owner's contacts kept.
    TOutlookResource disabled = Stored(refused);
    EXPECT_FALSE(disabled.IsEnabled);
    EXPECT_NE(disabled.LastError.find("verweigert"), std::string::npos) << disabled.LastError;  // how the client words a 403
    disabled = Stored(folderResource);
    EXPECT_FALSE(disabled.IsEnabled);
    EXPECT_NE(disabled.LastError.find("HTTP 404"), std::string::npos) << disabled.LastError;
    for (const TCached* cached : {&mailboxCache, &folderCache}) {
        for (const auto& folder : Mails->GetFolders(Account.Id))
            EXPECT_TRUE(folder.Id != cached->Root && folder.Id != cached->Folder) << folder.DisplayName;
        Domain::TMailMessage message;
        EXPECT_FALSE(Mails->TryGetMessage(cached->Message, message));
    }
    Domain::TContact contact;
    EXPECT_FALSE(Contacts->TryGetContact(mailboxCache.Contact, contact));
    EXPECT_TRUE(Contacts->TryGetContact(folderCache.Contact, contact));
    EXPECT_TRUE(Operations->GetPending(Account.Id).empty());

    // The failing calendar: still enabled, the error kept, counted and reported.
    TOutlookResource kept = Stored(failing);
    EXPECT_TRUE(kept.IsEnabled);
    EXPECT_NE(kept.LastError.find("HTTP 400"), std::string::npos) << kept.LastError;
    EXPECT_EQ(Sync->LastErrorCount(), 2);  // the queued contact deletion and the calendar
    bool reported = false;
    for (const std::string& text : progress)
        reported |= text.rfind("Freigabe Team: ", 0) == 0 && text.find("HTTP 400") != std::string::npos;
    EXPECT_TRUE(reported);

    // Disabled stays disabled: the next run asks only for the failing calendar again.
    FGraph->Reset();
    ScriptOwnMailbox();
    Sync->SynchronizeAccount(Account.Id, {}, false, Core::vmspNormal);
    for (const std::string& target : RequestTargets()) {
        EXPECT_EQ(target.find(owner), std::string::npos) << target;
        EXPECT_EQ(target.find("folder@contoso.test"), std::string::npos) << target;
    }
}

}
}
