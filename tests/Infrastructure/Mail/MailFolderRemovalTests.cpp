/*
 * Removes folders in four ways and checks what is left in the folder tree, the messages, the
 * operation queue and, for purges, on disk. Deleting a folder and emptying the trash are changes
 * the server must repeat, so they rewrite the pending operations of the messages involved and
 * queue one of their own behind them. Dropping or purging a cached folder is local only and queues
 * nothing. The purge tests also lay out attachment files inside and outside a root directory,
 * because files are deleted before the database rows.
 */
#include "MailStoreFixture.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Mail/EmptiedTrash.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace MailStoreTesting;
using namespace Velmora::Domain;

namespace fs = std::filesystem;

namespace {

// Holds the part of a queued operation these tests compare. TextValue depends on the kind: for a
// move or flag whose source folder was removed it holds that folder's server id, and for an
// emptied trash the list of what was in it.
struct TOperationRow {
    TMailOperationKind Kind;
    std::string SourceFolderId;
    std::string TargetFolderId;
    std::string TextValue;
};

// Matches the item against MessageId, which holds a folder's id when the operation concerns a
// folder, so the same call serves messages and folders. The rows keep the order of the queue, and
// only the store's default account is searched.
std::vector<TOperationRow> OperationsOf(TMailStore& store, const Core::TEntityId& item)
{
    std::vector<TOperationRow> rows;
    for (const TMailOperation& op : store.Repository->GetPendingOperations(store.AccountId))
        if (op.MessageId == item)
            rows.push_back({op.Kind, op.SourceFolderId, op.TargetFolderId, op.TextValue});
    return rows;
}

bool FolderExists(TMailStore& store, const Core::TEntityId& folder)
{
    auto q = store.Connection().Prepare("SELECT COUNT(*) AS n FROM folders WHERE id = :id");
    q.BindText(":id", folder);
    return q.Step() && q.ColumnInteger("n") > 0;
}

// An empty serverId makes a folder the server does not know yet, which decides whether its removal
// has anything to do there.
Core::TEntityId AddChild(TMailStore& store, const Core::TEntityId& parent, const std::string& name,
    const std::string& serverId, TMailFolderKind kind = mfkCustom)
{
    TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = store.AccountId;
    folder.ParentId = parent;
    folder.DisplayName = name;
    folder.Kind = kind;
    folder.ServerId = serverId;
    store.Repository->SaveFolder(folder);
    return folder.Id;
}

TMailMessage Saved(TMailStore& store, const Core::TEntityId& folder)
{
    TMailMessage m = store.NewMessage(folder);
    store.Repository->SaveMessage(m);
    return m;
}

// Counts the message rows themselves, not the unread counter kept in the folder.
int64_t MessagesIn(TMailStore& store, const Core::TEntityId& folder)
{
    return store.Count("SELECT COUNT(*) FROM messages WHERE folder_id = '" + folder + "'");
}

// The stream is a temporary and closes at the end of the statement, so the file is complete before
// a test tries to delete it.
void WriteFile(const fs::path& path)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "content";
}

// Only the database row is written. The file at localPath need not exist, which lets a test refer
// to a missing one.
void AddAttachment(TMailStore& store, const Core::TEntityId& message, const std::string& localPath)
{
    TMailAttachment a;
    a.Id = Core::NewEntityId();
    a.MessageId = message;
    a.FileName = fs::path(localPath).filename().string();
    a.LocalPath = localPath;
    store.Repository->SaveAttachment(a);
}

}

// Standard folders, search folders and unknown ids are passed over quietly, and the flag change
// pending in the inbox must survive. Only a malformed or empty id is an error, and that holds for
// all four removal calls.
TEST(MailFolderRemoval, DeleteFolderLeavesStandardSearchAndMissingFoldersAlone)
{
    TMailStore store;
    const Core::TEntityId search = store.AddFolder(store.AccountId, "Search", mfkSearch, "search-1");
    const TMailMessage m = Saved(store, store.InboxId);
    store.Repository->SetFlagState(m.Id, true);
    for (const Core::TEntityId& id : {store.InboxId, search, Core::NewEntityId()})
        EXPECT_NO_THROW(store.Repository->DeleteFolder(id));
    EXPECT_TRUE(FolderExists(store, store.InboxId));
    EXPECT_TRUE(FolderExists(store, search));
    EXPECT_EQ(MessagesIn(store, store.InboxId), 1);
    EXPECT_EQ(store.Repository->GetPendingOperations(store.AccountId).size(), 1u);
    for (const std::string& bad : {std::string("x"), std::string()}) {
        EXPECT_THROW(store.Repository->DeleteFolder(bad), Core::EArgumentException);
        EXPECT_THROW(store.Repository->DeleteCachedFolder(bad), Core::EArgumentException);
        // Both counters start at 7 so that the reset to 0 shows. EmptyTrash has to clear its
        // outputs before it rejects the id, or a caller that catches the error would read old
        // numbers.
        int32_t messages = 7, folders = 7;
        EXPECT_THROW(store.Repository->EmptyTrash(bad, messages, folders), Core::EArgumentException);
        EXPECT_EQ(messages, 0);
        EXPECT_EQ(folders, 0);
        EXPECT_THROW(store.Repository->PurgeCachedFolderTree(bad, "/tmp"), Core::EArgumentException);
    }
}

// Neither folder has reached the server, so deleting the parent cancels both queued creations and
// leaves nothing to send. A deletion in the queue would name a folder the server never had.
TEST(MailFolderRemoval, DeleteLocalOnlyFolderDropsItsPendingCreatesAndQueuesNoDeletion)
{
    TMailStore store;
    TMailFolder parent;
    parent.Id = Core::NewEntityId();
    parent.AccountId = store.AccountId;
    parent.DisplayName = "Projekte";
    store.Repository->CreateFolder(parent);
    TMailFolder child = parent;
    child.Id = Core::NewEntityId();
    child.ParentId = parent.Id;
    child.DisplayName = "2024";
    store.Repository->CreateFolder(child);
    // The literal 6 is the stored number of the folder creation. Without this check the final
    // count of 0 would also hold if nothing had ever been queued.
    ASSERT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations WHERE operation_kind = 6"), 2);

    store.Repository->DeleteFolder(parent.Id);
    EXPECT_FALSE(FolderExists(store, parent.Id));
    EXPECT_FALSE(FolderExists(store, child.Id));
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
}

// Follows six messages through the deletion of a folder with two children. What decides the fate
// of a pending operation is where the message lies locally and where the server has it: moved in,
// moved out, moved within the tree, changed in place, or not involved at all.
TEST(MailFolderRemoval, DeleteFolderKeepsMovesOutOfItWithTheSourceServerIdAndDeletesWhatWasMovedIn)
{
    TMailStore store;
    const Core::TEntityId x = store.AddFolder(store.AccountId, "X", mfkCustom, "srv-X");
    const Core::TEntityId y = AddChild(store, x, "Y", "srv-Y");
    const Core::TEntityId local = AddChild(store, x, "Local", "");
    // Adds a row in a second table that refers to the folder; it must disappear with the folder.
    store.Repository->SetFolderFavorite(x, true);

    const TMailMessage inbound = Saved(store, store.InboxId);
    store.Repository->MoveMessage(inbound.Id, y);
    const TMailMessage toLocal = Saved(store, store.InboxId);
    store.Repository->MoveMessage(toLocal.Id, local);
    const TMailMessage outbound = Saved(store, y);
    store.Repository->MoveMessage(outbound.Id, store.InboxId);
    const TMailMessage inside = Saved(store, x);
    store.Repository->MoveMessage(inside.Id, y);
    const TMailMessage flagged = Saved(store, x);
    store.Repository->SetFlagState(flagged.Id, true);
    const TMailMessage elsewhere = Saved(store, store.InboxId);
    store.Repository->SetReadState(elsewhere.Id, true);

    store.Repository->DeleteFolder(x);

    EXPECT_FALSE(FolderExists(store, x));
    EXPECT_FALSE(FolderExists(store, y));
    EXPECT_FALSE(FolderExists(store, local));
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM folder_favorites"), 0);
    EXPECT_EQ(store.ColumnOf(inbound.Id, "id"), "<no row>");
    // The message moved out lies in the inbox locally, so it is kept, although the server still
    // has it in the folder being deleted.
    EXPECT_EQ(store.ColumnOf(outbound.Id, "folder_id"), store.InboxId);

    // A message moved into the tree goes with it: its move becomes the one delete from
    // where the server has it, also where its target never reached the server.
    auto rows = OperationsOf(store, inbound.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokDelete);
    EXPECT_EQ(rows[0].SourceFolderId, store.InboxId);
    rows = OperationsOf(store, toLocal.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokDelete);
    EXPECT_EQ(rows[0].SourceFolderId, store.InboxId);
    rows = OperationsOf(store, outbound.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SourceFolderId, y);
    // The folder row of Y is gone, so its id alone no longer leads to a mailbox. The server id is
    // therefore copied into the pending move, which would otherwise have no source to upload from.
    EXPECT_EQ(rows[0].TextValue, "srv-Y");
    // Both the source and the target lie in the deleted tree, and the server still has the message
    // there, so the deletion of the folder covers it and no row is needed.
    EXPECT_TRUE(OperationsOf(store, inside.Id).empty());
    EXPECT_TRUE(OperationsOf(store, flagged.Id).empty());
    EXPECT_EQ(OperationsOf(store, elsewhere.Id).size(), 1u);

    // The folder's own operation is stored under the folder's id. Only the top folder gets one,
    // since its children go with it on the server.
    rows = OperationsOf(store, x);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokDeleteFolder);
    EXPECT_EQ(rows[0].SourceFolderId, x);
    EXPECT_EQ(rows[0].TargetFolderId, "");
    const auto all = store.Repository->GetPendingOperations(store.AccountId);
    // The deletion must be last in the queue: the move out of Y has to reach the server while Y
    // still exists, or the message would be lost with it.
    EXPECT_EQ(all.back().Kind, mokDeleteFolder);
    EXPECT_EQ(all.back().MessageServerId, "srv-X");

    // Moved on again before the upload, the message still starts from the removed
    // folder, whose server id the row keeps.
    store.Repository->MoveMessage(outbound.Id, store.ArchiveId);
    rows = OperationsOf(store, outbound.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].SourceFolderId, y);
    EXPECT_EQ(rows[0].TargetFolderId, store.ArchiveId);
    EXPECT_EQ(rows[0].TextValue, "srv-Y");
}

TEST(MailFolderRemoval, EmptyTrashRefusesOtherFoldersAndQueuesEvenWhenEmpty)
{
    TMailStore store;
    // The counters start at -1, so the zeros checked after the two refusals were really written by
    // the call.
    int32_t messages = -1, folders = -1;
    EXPECT_THROW(store.Repository->EmptyTrash(store.InboxId, messages, folders), Core::EInvalidOperation);
    EXPECT_THROW(store.Repository->EmptyTrash(Core::NewEntityId(), messages, folders), Core::EInvalidOperation);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(folders, 0);

    // This trash is empty and has no server id, yet the emptying is queued, because an empty local
    // copy does not show that the server's trash is empty as well.
    const Core::TEntityId trash = store.AddFolder(store.AccountId, "Gel\u00f6schte Elemente", mfkDeleted, "");
    store.Repository->EmptyTrash(trash, messages, folders);
    EXPECT_EQ(messages, 0);
    EXPECT_EQ(folders, 0);
    const auto rows = OperationsOf(store, trash);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokEmptyTrash);
    EXPECT_EQ(rows[0].SourceFolderId, trash);
}

// Combines a nested trash with every kind of pending change that can cross its border. The trash
// folder itself stays, while its subfolders and messages go.
TEST(MailFolderRemoval, EmptyTrashRemovesItsContentAndTurnsPendingMovesIntoDeletes)
{
    TMailStore store;
    const Core::TEntityId trash = store.AddFolder(store.AccountId, "Trash", mfkDeleted, "srv-Trash");
    const Core::TEntityId sub1 = AddChild(store, trash, "Alt", "srv-Alt");
    const Core::TEntityId sub2 = AddChild(store, trash, "Older", "srv-Older");
    const Core::TEntityId deep = AddChild(store, sub2, "Deep", "srv-Deep");
    for (int i = 0; i < 2; ++i)
        Saved(store, trash);
    for (int i = 0; i < 2; ++i)
        Saved(store, sub1);
    Saved(store, sub2);
    for (int i = 0; i < 2; ++i)
        Saved(store, deep);

    // Moved to the trash, not yet uploaded; one of them then deleted there.
    const TMailMessage moved = Saved(store, store.InboxId);
    store.Repository->MoveMessage(moved.Id, trash);
    const TMailMessage movedThenDeleted = Saved(store, store.ArchiveId);
    store.Repository->MoveMessage(movedThenDeleted.Id, sub1);
    // Leaves two rows in the queue for this message, a move from the archive and a delete.
    // Emptying the trash reduces them to one delete that starts from the archive, where the server
    // still has the message.
    store.Repository->DeleteMessage(movedThenDeleted.Id);
    // Restored out of the trash, not yet uploaded.
    const TMailMessage restored = Saved(store, sub2);
    store.Repository->MoveMessage(restored.Id, store.InboxId);
    // A change to a message that goes with the trash.
    const TMailMessage flagged = Saved(store, trash);
    store.Repository->SetFlagState(flagged.Id, true);

    int32_t messages = 0, folders = 0;
    store.Repository->EmptyTrash(trash, messages, folders);
    EXPECT_EQ(messages, 9);  // 2 + 2 + 1 + 2 + moved + flagged (the deleted one is gone)
    // The three are sub1, sub2 and the folder below sub2. The trash itself is not counted.
    EXPECT_EQ(folders, 3);
    EXPECT_TRUE(FolderExists(store, trash));
    EXPECT_FALSE(FolderExists(store, sub1));
    EXPECT_FALSE(FolderExists(store, deep));
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM folders WHERE parent_id = '" + trash + "'"), 0);
    EXPECT_EQ(MessagesIn(store, trash), 0);
    EXPECT_EQ(store.ColumnOf(restored.Id, "folder_id"), store.InboxId);

    auto rows = OperationsOf(store, moved.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokDelete);
    EXPECT_EQ(rows[0].SourceFolderId, store.InboxId);
    EXPECT_EQ(rows[0].TargetFolderId, "");
    rows = OperationsOf(store, movedThenDeleted.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokDelete);
    EXPECT_EQ(rows[0].SourceFolderId, store.ArchiveId);
    rows = OperationsOf(store, restored.Id);
    ASSERT_EQ(rows.size(), 1u);
    // The restored message is outside the trash locally, so its move is kept and must run before
    // the emptying. It carries the server id of its old folder, whose row has been removed.
    EXPECT_EQ(rows[0].Kind, mokMove);
    EXPECT_EQ(rows[0].TextValue, "srv-Older");
    EXPECT_TRUE(OperationsOf(store, flagged.Id).empty());
    rows = OperationsOf(store, trash);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokEmptyTrash);
    EXPECT_EQ(store.Repository->GetPendingOperations(store.AccountId).back().MessageServerId, "srv-Trash");
}

// Only the local copy is dropped here. The pending flag change stays in the queue although its
// message is gone, unlike in DeleteFolder, and a standard folder is left alone without an error.
TEST(MailFolderRemoval, DeleteCachedFolderRemovesOnlyCustomFoldersAndQueuesNothing)
{
    TMailStore store;
    const Core::TEntityId x = store.AddFolder(store.AccountId, "X", mfkCustom, "srv-X");
    const TMailMessage m = Saved(store, x);
    store.Repository->SetFlagState(m.Id, true);
    store.Repository->DeleteCachedFolder(store.InboxId);
    EXPECT_TRUE(FolderExists(store, store.InboxId));
    store.Repository->DeleteCachedFolder(x);
    EXPECT_FALSE(FolderExists(store, x));
    EXPECT_EQ(store.ColumnOf(m.Id, "id"), "<no row>");
    const auto operations = store.Repository->GetPendingOperations(store.AccountId);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].Kind, mokSetFlag);
}

// Root is built from Files, and members are initialised in the order of their declaration, so
// Files has to stay above Root. Root is only a path at first; the directory appears when a test
// writes a file below it.
class MailFolderPurge : public ::testing::Test {
protected:
    TMailStore Store;
    StoreTesting::TTempFolder Files;
    fs::path Root = Files.Path() / "Attachments";

    // Looks at the entry itself without following a link, so a link whose target is gone still
    // counts as present.
    bool Exists(const fs::path& path) { return fs::exists(fs::symlink_status(path)); }
};

TEST_F(MailFolderPurge, RemovesTreeFilesBelowTheRootOnlyAndEmptiedDirectories)
{
    // The tree starts at a folder of a standard kind, which DeleteCachedFolder would refuse to
    // remove; the purge takes it all the same.
    const Core::TEntityId tree = Store.AddFolder(Store.AccountId, "Cache", mfkInbox, "srv-Cache");
    const Core::TEntityId below = AddChild(Store, tree, "Below", "srv-Below");
    const TMailMessage a = Saved(Store, tree);
    const TMailMessage b = Saved(Store, below);
    const TMailMessage outsideTree = Saved(Store, Store.InboxId);

    const fs::path shared = Root / "m1" / "a.pdf";      // its directory keeps another file
    const fs::path alone = Root / "m2" / "\u00e4.pdf";  // its directory empties
    const fs::path upper = Root / "m3" / "C.pdf";
    // This file and the one above are different files only where file names are case-sensitive. On
    // such a system a comparison that ignores case would delete the wrong one, and the same goes
    // for the root spelled in lower case below.
    const fs::path lower = Root / "m3" / "c.pdf";      // differs only in case, not referenced
    const fs::path caseVariant = Files.Path() / "attachments" / "d.pdf";  // outside the root
    const fs::path outside = Files.Path() / "elsewhere" / "e.pdf";
    const fs::path keep = Root / "m4" / "keep.pdf";  // of a message outside the tree
    for (const fs::path& p : {shared, Root / "m1" / "other.txt", alone, upper, lower, caseVariant, outside, keep})
        WriteFile(p);
    AddAttachment(Store, a.Id, shared.string());
    AddAttachment(Store, a.Id, alone.string());
    AddAttachment(Store, b.Id, upper.string());
    AddAttachment(Store, b.Id, caseVariant.string());
    AddAttachment(Store, b.Id, outside.string());
    // The row names a file that was never written. A file that is already missing must not stop
    // the purge.
    AddAttachment(Store, b.Id, (Root / "m5" / "missing.pdf").string());
    // As text this path begins with the root, but after resolving the \"..\" it lies outside. The
    // purge has to compare resolved paths, or it would delete the file in the other directory.
    AddAttachment(Store, b.Id, (Root / ".." / "elsewhere" / "e.pdf").string());
    AddAttachment(Store, outsideTree.Id, keep.string());
    Store.Repository->SetFlagState(a.Id, true);
    Store.Repository->MoveMessage(outsideTree.Id, below);  // the message now lies in the tree
    Store.Repository->SetReadState(outsideTree.Id, true);

    Store.Repository->PurgeCachedFolderTree(tree, Root.string());

    EXPECT_FALSE(Exists(shared));
    // The other file is not referenced by an attachment, so it stays and keeps its directory
    // alive, while m2 holds nothing else and is removed with its file.
    EXPECT_TRUE(Exists(Root / "m1" / "other.txt"));
    EXPECT_FALSE(Exists(alone));
    EXPECT_FALSE(Exists(Root / "m2"));
    EXPECT_FALSE(Exists(upper));
    EXPECT_TRUE(Exists(lower));
    EXPECT_TRUE(Exists(caseVariant));
    EXPECT_TRUE(Exists(outside));
    EXPECT_FALSE(Exists(keep));  // moved into the tree before the purge
    EXPECT_TRUE(Exists(Root));

    EXPECT_FALSE(FolderExists(Store, tree));
    EXPECT_FALSE(FolderExists(Store, below));
    EXPECT_EQ(Store.Count("SELECT COUNT(*) FROM attachments"), 0);
    // Unlike DeleteFolder, the purge does not turn the move into the tree into a delete. The flag,
    // the move and the read change are all dropped, so nothing about the purged messages reaches
    // the server.
    EXPECT_EQ(Store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
}

// A root of blanks counts as no root. No file can then be shown to lie below it, so files are left
// alone, while the folder and its messages are still removed.
TEST_F(MailFolderPurge, EmptyRootRemovesRowsButNoFile)
{
    const Core::TEntityId tree = Store.AddFolder(Store.AccountId, "Cache", mfkCustom, "srv-Cache");
    const TMailMessage a = Saved(Store, tree);
    const fs::path file = Root / "m1" / "a.pdf";
    WriteFile(file);
    AddAttachment(Store, a.Id, file.string());
    Store.Repository->PurgeCachedFolderTree(tree, "  ");
    EXPECT_TRUE(Exists(file));
    EXPECT_FALSE(FolderExists(Store, tree));
    EXPECT_EQ(Store.ColumnOf(a.Id, "id"), "<no row>");
}

// Files go first and the database after them. If a file cannot be deleted, the rows that name it
// remain, so the purge can simply be called again; with the order reversed, the path would be lost
// and the file left behind.
TEST_F(MailFolderPurge, FileThatCannotBeDeletedStopsThePurgeBeforeTheDatabase)
{
    const Core::TEntityId tree = Store.AddFolder(Store.AccountId, "Cache", mfkCustom, "srv-Cache");
    const TMailMessage a = Saved(Store, tree);
    // A non-empty directory where a file is expected cannot be unlinked.
    const fs::path blocked = Root / "m1" / "a.pdf";
    // Writing a file below a.pdf turns a.pdf into a directory with content, which makes the
    // deletion fail without depending on access rights.
    WriteFile(blocked / "inner");
    AddAttachment(Store, a.Id, blocked.string());
    Store.Repository->SetFlagState(a.Id, true);
    try {
        Store.Repository->PurgeCachedFolderTree(tree, Root.string());
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& error) {
        // The error must name the path and carry the system's error code, so that a user can find
        // out which file is in the way.
        EXPECT_NE(std::string(error.what()).find(blocked.string()), std::string::npos);
        EXPECT_NE(error.ErrorCode, 0);
    }
    EXPECT_TRUE(FolderExists(Store, tree));
    EXPECT_EQ(Store.ColumnOf(a.Id, "id"), a.Id);
    // The pending flag change is still there too, so the failed call has left the database as it
    // was.
    EXPECT_EQ(Store.Count("SELECT COUNT(*) FROM mail_operations"), 1);

    fs::remove_all(blocked);
    EXPECT_NO_THROW(Store.Repository->PurgeCachedFolderTree(tree, Root.string()));
    EXPECT_FALSE(FolderExists(Store, tree));
}

// Finds the folders of one mailbox owner by the form of their server ids and purges each with what
// lies below it. The owner's address must not be blank.
TEST_F(MailFolderPurge, SharedMailboxCacheOfAnOwner)
{
    EXPECT_THROW(Store.Repository->PurgeSharedMailboxCache("x", "boss@example.com", Root.string()),
        Core::EArgumentException);
    EXPECT_THROW(Store.Repository->PurgeSharedMailboxCache(Store.AccountId, " \t ", Root.string()),
        Core::EArgumentException);

    const Core::TEntityId ews = Store.AddFolder(Store.AccountId, "Boss", mfkCustom, "ews-shared-mailbox:boss@example.com");
    // The child's server id says nothing about the owner; it is removed only because it lies below
    // a matching folder.
    const Core::TEntityId ewsChild = AddChild(Store, ews, "Projekte", "AAMk-1");
    const Core::TEntityId graph = Store.AddFolder(Store.AccountId, "Boss", mfkCustom, "graph-shared-mailbox:boss@example.com");
    const Core::TEntityId ewsFolder = Store.AddFolder(Store.AccountId, "Inbox", mfkInbox, "ews-shared:boss@example.com|inbox");
    // This owner's address begins with the one being purged and then goes on. The comparison must
    // run up to the separator, or the cache of a different mailbox would be deleted.
    const Core::TEntityId otherOwner
        = Store.AddFolder(Store.AccountId, "Other", mfkCustom, "ews-shared:boss@example.com.au|inbox");
    // The given address is trimmed and turned into lower case, but the stored ids are compared as
    // they are, so an id stored in capitals does not match.
    const Core::TEntityId upperOwner = Store.AddFolder(Store.AccountId, "Upper", mfkCustom, "ews-shared-mailbox:BOSS@example.com");
    const TMailMessage inShared = Saved(Store, ewsChild);
    const TMailMessage inOther = Saved(Store, otherOwner);
    const fs::path sharedFile = Root / "s1" / "a.pdf";
    const fs::path otherFile = Root / "o1" / "b.pdf";
    WriteFile(sharedFile);
    WriteFile(otherFile);
    AddAttachment(Store, inShared.Id, sharedFile.string());
    AddAttachment(Store, inOther.Id, otherFile.string());
    Store.Repository->SetFlagState(inShared.Id, true);
    Store.Repository->SetFlagState(inOther.Id, true);
    // The message has left the shared folder, so it survives in the inbox. Its pending move is
    // dropped with the purged source, which is why only the change in the other owner's folder
    // remains in the queue.
    const TMailMessage movedOut = Saved(Store, graph);
    Store.Repository->MoveMessage(movedOut.Id, Store.InboxId);

    Store.Repository->PurgeSharedMailboxCache(Store.AccountId, "  Boss@Example.COM ", Root.string());

    for (const Core::TEntityId& gone : {ews, ewsChild, graph, ewsFolder})
        EXPECT_FALSE(FolderExists(Store, gone));
    EXPECT_TRUE(FolderExists(Store, otherOwner));
    EXPECT_TRUE(FolderExists(Store, upperOwner));
    EXPECT_FALSE(Exists(sharedFile));
    EXPECT_FALSE(Exists(Root / "s1"));
    EXPECT_TRUE(Exists(otherFile));
    const auto operations = Store.Repository->GetPendingOperations(Store.AccountId);
    ASSERT_EQ(operations.size(), 1u);
    EXPECT_EQ(operations[0].MessageId, inOther.Id);
    EXPECT_EQ(Store.ColumnOf(movedOut.Id, "folder_id"), Store.InboxId);
}

// What a removal must still carry out on the server, found by the random model of the
// offline queue: a message of the trash deleted for good before the trash was emptied (its
// deletion goes with the emptying, so the emptying's list names it), a folder moved into a
// deleted folder before its move reached the server (its mailbox is still elsewhere and
// gets a deletion of its own), and a copy of the deleted folder made before the deletion,
// with the flag set before it.
TEST(MailFolderRemoval, WhatARemovalTakesWithItStillReachesTheServer)
{
    TMailStore store;
    const Core::TEntityId trash = store.AddFolder(store.AccountId, "Trash", mfkDeleted, "srv-Trash");
    // Both messages are in the trash on the server, and one is already deleted locally. The
    // emptying must list the two server ids, since it also takes over the separate delete.
    const TMailMessage kept = Saved(store, trash);
    const TMailMessage deleted = Saved(store, trash);
    store.Repository->DeleteMessage(deleted.Id);
    int32_t messages = 0, folders = 0;
    store.Repository->EmptyTrash(trash, messages, folders);
    std::vector<TOperationRow> rows = OperationsOf(store, trash);
    ASSERT_EQ(rows.size(), 1u);
    const Velmora::Infrastructure::TEmptiedTrash emptied = Velmora::Infrastructure::ReadEmptiedTrash(rows[0].TextValue);
    EXPECT_TRUE(emptied.Listed);
    EXPECT_EQ(emptied.ServerIds, (std::vector<std::string> {kept.ServerId, deleted.ServerId}));
    EXPECT_TRUE(OperationsOf(store, deleted.Id).empty());

    const Core::TEntityId x = store.AddFolder(store.AccountId, "X", mfkCustom, "srv-X");
    const Core::TEntityId other = store.AddFolder(store.AccountId, "Other", mfkCustom, "srv-Other");
    const Core::TEntityId below = AddChild(store, other, "Below", "srv-Other/Below");
    TMailFolder moved;
    // Fetches the stored folder so that only its parent changes; UpdateFolder is given a complete
    // record. The ASSERT after the loop stops the test if the folder was not found.
    for (const TMailFolder& folder : store.Repository->GetFolders(store.AccountId))
        if (folder.Id == other)
            moved = folder;
    ASSERT_EQ(moved.Id, other);
    // Locally the folder now lies below X, but its move is still pending, so deleting X on the
    // server would not take it along.
    moved.ParentId = x;
    store.Repository->UpdateFolder(moved);
    const Core::TEntityId source = store.AddFolder(store.AccountId, "Source", mfkCustom, "srv-Source");
    const TMailMessage flagged = Saved(store, source);
    store.Repository->SetFlagState(flagged.Id, true);
    TMailFolder copy;
    copy.Id = Core::NewEntityId();
    copy.AccountId = store.AccountId;
    copy.DisplayName = "Copy";
    copy.Kind = mfkCustom;
    // The copy is queued under the new folder's id with the original as source, so deleting the
    // source afterwards must leave this row in place.
    store.Repository->CopyFolder(source, copy);
    store.Repository->DeleteFolder(x);
    store.Repository->DeleteFolder(source);
    std::vector<std::string> deletions;
    for (const TMailOperation& op : store.Repository->GetPendingOperations(store.AccountId))
        if (op.Kind == mokDeleteFolder)
            deletions.push_back(op.MessageServerId);
    // Sorted because only the set of deleted mailboxes is checked here, not their order in the
    // queue.
    std::sort(deletions.begin(), deletions.end());
    EXPECT_EQ(deletions, (std::vector<std::string> {"srv-Other", "srv-Source", "srv-X"}));
    // The child already lies below the other folder on the server, so that folder's deletion
    // covers it and it needs no row of its own.
    EXPECT_TRUE(OperationsOf(store, below).empty());
    rows = OperationsOf(store, copy.Id);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokCopyFolder);
    EXPECT_EQ(rows[0].SourceFolderId, source);
    // The flag set before the copy is what the copy holds: it goes first, in the mailbox.
    rows = OperationsOf(store, flagged.Id);
    // Without a copy, a flag in a deleted folder is dropped as pointless. Here it is kept,
    // together with the folder's server id, because the copy is made from that folder's content.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Kind, mokSetFlag);
    EXPECT_EQ(rows[0].TextValue, "srv-Source");
}
