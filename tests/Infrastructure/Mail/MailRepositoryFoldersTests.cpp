/*
 * Exercises how a mail repository lists accounts and folders, counts unread messages, keeps
 * favourites, and queues folder changes as rows in mail_operations. Each test builds its own
 * TMailStore, so no rows carry over from one test to the next. Changes go mostly through the
 * store's Repository. Results are read back through the same Repository or by plain SQL on the
 * store's Connection, which shows rows such as queued operations. Two helpers serve the later
 * folder tests: one builds folders in memory, the other counts queue rows.
 */
#include "MailStoreFixture.h"

#include "Core/Exceptions.h"

#include <map>

using namespace MailStoreTesting;
using namespace Velmora::Domain;

namespace {

// Builds the folder in memory only. It reaches the database when a test passes it to CreateFolder,
// SaveFolder or CopyFolder, so an unsaved one also serves as a folder that does not exist. Kind
// keeps its default, which the repository accepts as custom. Leaving out serverId gives a folder
// the mail server does not know yet.
TMailFolder CustomFolder(TMailStore& store, const std::string& name, const std::string& serverId = {})
{
    TMailFolder folder;
    folder.Id = Core::NewEntityId();
    folder.AccountId = store.AccountId;
    folder.DisplayName = name;
    folder.ServerId = serverId;
    return folder;
}

// For folder operations the message_id column holds the folder's ID, so the folder is looked up
// there. COUNT yields one row even when nothing matches; the -1 branch keeps a missing row from
// passing as a count of 0.
int64_t QueueRows(TMailStore& store, const Core::TEntityId& folder, TMailOperationKind kind)
{
    auto q = store.Connection().Prepare(
        "SELECT COUNT(*) AS n FROM mail_operations WHERE message_id = :id AND operation_kind = :kind");
    q.BindText(":id", folder).BindInteger(":kind", kind);
    return q.Step() ? q.ColumnInteger("n") : -1;
}

}

TEST(MailRepositoryFolders, AccountsInTheirOrder)
{
    TMailStore store;
    // Clears the account the fixture starts with, so that the list compared below holds just the
    // five added here.
    store.Connection().Execute("DELETE FROM accounts");
    store.AddAccount("zeta", "imap", 0);
    store.AddAccount("Beta", "imap", 0, true);
    store.AddAccount("alpha", "imap", 0);
    store.AddAccount("Second", "imap", 20);
    store.AddAccount("First \u00e4", "exchange", 10);
    std::vector<std::string> names;
    for (const auto& a : store.Repository->GetAccounts())
        names.push_back(a.DisplayName);
    // Accounts with a nonzero sort order come first, ascending: 10, then 20. Those with 0 follow.
    // Among these Beta, the one added with the extra true argument, stands before alpha and zeta.
    EXPECT_EQ(names, (std::vector<std::string> {"First \u00e4", "Second", "Beta", "alpha", "zeta"}));
}

TEST(MailRepositoryFolders, ReadsWithoutMatchingAccountOrValidId)
{
    TMailStore store;
    EXPECT_TRUE(store.Repository->GetFolders(Core::NewEntityId()).empty());
    EXPECT_TRUE(store.Repository->GetFolders("not an id").empty());
    TMailFolder folder;
    // Filled beforehand to prove that a failed lookup resets the output folder to its defaults and
    // does not leave old values in it.
    folder.DisplayName = "left over";
    EXPECT_FALSE(store.Repository->TryGetFolderByKind("not an id", mfkInbox, folder));
    EXPECT_EQ(folder, TMailFolder());
    ASSERT_TRUE(store.Repository->TryGetFolderByKind(store.AccountId, mfkArchive, folder));
    EXPECT_EQ(folder.Id, store.ArchiveId);
    EXPECT_TRUE(folder.ParentId.empty());
}

TEST(MailRepositoryFolders, UnreadCountsOfExchangeSummaryInboxAndSnoozedMessages)
{
    TMailStore store;
    const Core::TEntityId exchange = store.AddAccount("Exchange", "Exchange", 30);
    TMailFolder inbox;
    inbox.Id = Core::NewEntityId();
    inbox.AccountId = exchange;
    inbox.DisplayName = "Posteingang";
    inbox.Kind = mfkInbox;
    inbox.SyncToken = "ews-summary:abc";
    // The stored count differs from the three messages saved below on purpose, so each result
    // shows whether it came from the folder row or from counting messages.
    inbox.UnreadCount = 42;
    store.Repository->SaveFolder(inbox);

    std::vector<TMailMessage> messages;
    for (int i = 0; i < 3; ++i) {
        TMailMessage m = store.NewMessage(inbox.Id);
        m.AccountId = exchange;
        store.Repository->SaveMessage(m);
        messages.push_back(m);
    }
    // For this inbox GetFolders reports the stored 42, while GetNavigationFolders counts the saved
    // messages and gets 3.
    EXPECT_EQ(store.Repository->GetFolders(exchange).at(0).UnreadCount, 42);
    EXPECT_EQ(store.Repository->GetNavigationFolders(exchange).at(0).UnreadCount, 3);

    // While a snooze is active, GetFolders also switches to counting: three unread minus one
    // hidden gives 2 from both reads. Once the snooze has run out, the stored 42 is back.
    store.Snooze(messages[0].Id, 60);
    EXPECT_EQ(store.Repository->GetFolders(exchange).at(0).UnreadCount, 2);
    EXPECT_EQ(store.Repository->GetNavigationFolders(exchange).at(0).UnreadCount, 2);

    // A snooze whose time has passed no longer hides the message.
    store.Snooze(messages[0].Id, -60);
    EXPECT_EQ(store.Repository->GetFolders(exchange).at(0).UnreadCount, 42);
    EXPECT_EQ(store.Repository->GetNavigationFolders(exchange).at(0).UnreadCount, 3);

    // Other folders always count.
    TMailMessage imapMessage = store.NewMessage(store.InboxId);
    store.Repository->SaveMessage(imapMessage);
    const auto folders = store.Repository->GetFolders(store.AccountId);
    ASSERT_EQ(folders.size(), 2u);
    // By sort order, then name: Archive before Inbox.
    EXPECT_EQ(folders[0].UnreadCount, 0);
    EXPECT_EQ(folders[1].Id, store.InboxId);
    EXPECT_EQ(folders[1].UnreadCount, 1);
}

TEST(MailRepositoryFolders, UnreadCountsFollowReadStateMovesDeletesAndSnoozes)
{
    TMailStore store;
    const Core::TEntityId projects = store.AddFolder(store.AccountId, "Projects", mfkCustom, "Projects");
    std::vector<TMailMessage> unread;
    std::vector<TMailMessage> read;
    for (int i = 0; i < 10; ++i) {
        TMailMessage m = store.NewMessage(store.InboxId, "m" + std::to_string(i));
        // Messages 0 to 5 are unread and 6 to 9 are read. The two vectors keep this starting
        // split; later changes in the database do not update them, so read[0] stays in its vector
        // after it is marked unread.
        m.IsRead = i >= 6;
        store.Repository->SaveMessage(m);
        (m.IsRead ? read : unread).push_back(m);
    }
    // The counts of both folder reads, next to the unread messages each folder lists.
    const auto expect = [&](const std::string& step, int inbox, int archive, int custom) {
        const std::map<Core::TEntityId, int> expected {{store.InboxId, inbox}, {store.ArchiveId, archive}, {projects, custom}};
        for (const auto& folders :
            {store.Repository->GetFolders(store.AccountId), store.Repository->GetNavigationFolders(store.AccountId)}) {
            ASSERT_EQ(folders.size(), 3u) << step;
            for (const auto& folder : folders) {
                EXPECT_EQ(folder.UnreadCount, expected.at(folder.Id)) << step << ": " << folder.DisplayName;
                int listed = 0;
                for (const auto& m : store.Repository->GetMessageSummaries(folder.Id, ""))
                    listed += m.IsRead ? 0 : 1;
                EXPECT_EQ(folder.UnreadCount, listed) << step << ": " << folder.DisplayName;
            }
        }
    };
    expect("seeded", 6, 0, 0);
    store.Repository->SetReadState(unread[0].Id, true);
    expect("one read", 5, 0, 0);
    store.Repository->SetReadState(read[0].Id, false);
    // Message 1 is already unread. Setting the same state again must not raise the count: 5 plus
    // message 6 is 6, not 7.
    store.Repository->SetReadState(unread[1].Id, false);
    expect("one unread again, one unread twice", 6, 0, 0);
    store.Repository->MoveMessage(unread[1].Id, store.ArchiveId);
    // A read message is moved along with the unread one to show that it changes neither folder's
    // unread count. The same pairing is used for deleting and snoozing.
    store.Repository->MoveMessage(read[1].Id, store.ArchiveId);
    expect("moved", 5, 1, 0);
    store.Repository->DeleteMessage(unread[2].Id);
    store.Repository->DeleteMessage(read[2].Id);
    expect("deleted", 4, 1, 0);
    store.Snooze(unread[3].Id, 60);
    store.Snooze(read[3].Id, 60);
    expect("snoozed", 3, 1, 0);
    store.Snooze(unread[3].Id, -60);
    expect("snooze over", 4, 1, 0);
    store.Snooze(unread[4].Id, 60);
    // Of the ten messages two were moved to the archive and two deleted, so six remain. Snoozed
    // messages move too: messages 3, 4, 5 and 6 are unread, but 4 is hidden, hence 3 in the target
    // folder.
    EXPECT_EQ(store.Repository->MoveAllMessages(store.InboxId, projects), 6);
    expect("all moved, one of them snoozed", 0, 1, 3);
    TMailMessage arrived = store.NewMessage(store.ArchiveId, "new");
    store.Repository->SaveMessage(arrived);
    expect("arrived", 0, 2, 3);
    arrived.IsRead = true;
    // Saving a message with a known ID updates it, so the archive count falls from 2 back to 1.
    store.Repository->SaveMessage(arrived);
    expect("read on the server", 0, 1, 3);
}

TEST(MailRepositoryFolders, ServerIdPrefixIsLiteral)
{
    TMailStore store;
    const auto abc = store.AddFolder(store.AccountId, "1", mfkCustom, "a_bc");
    const auto abx = store.AddFolder(store.AccountId, "2", mfkCustom, "A_Bx");
    store.AddFolder(store.AccountId, "3", mfkCustom, "axbc");
    store.AddFolder(store.AccountId, "4", mfkCustom, "50%off");
    std::vector<std::string> ids;
    // The underscore must match only itself, which keeps "axbc" out, while letter case is ignored,
    // which lets "A_Bx" in.
    for (const auto& f : store.Repository->GetFoldersByServerIdPrefix(store.AccountId, "a_b"))
        ids.push_back(f.Id);
    EXPECT_EQ(ids, (std::vector<std::string> {abc, abx}));
    // As a wildcard the percent sign would let "5%" match "50%off". Taken literally, only "50%" is
    // a prefix of it.
    EXPECT_EQ(store.Repository->GetFoldersByServerIdPrefix(store.AccountId, "5%").size(), 0u);
    EXPECT_EQ(store.Repository->GetFoldersByServerIdPrefix(store.AccountId, "50%").size(), 1u);
    EXPECT_TRUE(store.Repository->GetFoldersByServerIdPrefix(store.AccountId, "").empty());
    EXPECT_TRUE(store.Repository->GetFoldersByServerIdPrefix("x", "a").empty());
}

TEST(MailRepositoryFolders, Favourites)
{
    TMailStore store;
    store.Repository->SetFolderFavorite(store.ArchiveId, true);
    store.Repository->SetFolderFavorite(store.InboxId, true);
    // Adding a favourite twice keeps its place: the archive stays at 10 and the inbox at 20.
    // Removing one twice is harmless as well.
    store.Repository->SetFolderFavorite(store.ArchiveId, true);
    EXPECT_EQ(store.Repository->GetFavoriteFolderIds(), (std::vector<std::string> {store.ArchiveId, store.InboxId}));
    EXPECT_EQ(store.Connection().QueryText("SELECT group_concat(sort_order, ',') FROM (SELECT sort_order FROM folder_favorites ORDER BY 1)"),
        "10,20");
    store.Repository->SetFolderFavorite(store.ArchiveId, false);
    store.Repository->SetFolderFavorite(store.ArchiveId, false);
    EXPECT_EQ(store.Repository->GetFavoriteFolderIds(), (std::vector<std::string> {store.InboxId}));
    try {
        store.Repository->SetFolderFavorite("x", true);
        // Without this line the test would pass if no exception were thrown.
        ADD_FAILURE();
    } catch (const Core::EArgumentException& e) {
        EXPECT_STREQ(e.what(), "Folder ID must be a GUID.");
    }
}

TEST(MailRepositoryFolders, CreateUpdateAndCopyQueueTheirOperations)
{
    TMailStore store;
    TMailFolder projects = CustomFolder(store, "Projects");
    store.Repository->CreateFolder(projects);
    // Creating the same folder again must not queue a second operation.
    store.Repository->CreateFolder(projects);
    EXPECT_EQ(QueueRows(store, projects.Id, mokCreateFolder), 1);

    // Not yet on the server: renamed locally only.
    projects.DisplayName = "Projekte";
    store.Repository->UpdateFolder(projects);
    EXPECT_EQ(QueueRows(store, projects.Id, mokRenameFolder), 0);
    EXPECT_EQ(QueueRows(store, projects.Id, mokCreateFolder), 1);

    TMailFolder server = CustomFolder(store, "Projects", "srv-projects");
    store.Repository->SaveFolder(server);
    // A change in letter case alone queues nothing, and neither does the SaveFolder call before
    // it; the check counts operations of any kind.
    server.DisplayName = "projects";
    store.Repository->UpdateFolder(server);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations WHERE message_id = '" + server.Id + "'"), 0);
    server.DisplayName = "Archiv 2023";
    store.Repository->UpdateFolder(server);
    server.DisplayName = "Archiv 2024";
    // A second rename while the first is still queued leaves one row, not two.
    store.Repository->UpdateFolder(server);
    EXPECT_EQ(QueueRows(store, server.Id, mokRenameFolder), 1);
    EXPECT_EQ(store.Connection().QueryText("SELECT message_server_id FROM mail_operations WHERE operation_kind = 7"),
        "srv-projects");

    server.DisplayName = "Archiv 2025";
    // Name and parent change in one update. The rename joins the row already waiting, and the move
    // gets a row of its own.
    server.ParentId = store.ArchiveId;
    store.Repository->UpdateFolder(server);
    EXPECT_EQ(QueueRows(store, server.Id, mokRenameFolder), 1);
    EXPECT_EQ(QueueRows(store, server.Id, mokMoveFolder), 1);
    EXPECT_EQ(store.Connection().QueryText("SELECT target_folder_id FROM mail_operations WHERE operation_kind = 8"),
        store.ArchiveId);

    TMailFolder copy = CustomFolder(store, "Copy");
    store.Repository->CopyFolder(server.Id, copy);
    EXPECT_EQ(QueueRows(store, copy.Id, mokCopyFolder), 1);
    // The queued copy carries the new folder's ID in message_id, and the source's local and server
    // IDs in the other two columns.
    EXPECT_EQ(store.Connection().QueryText("SELECT source_folder_id || '|' || message_server_id FROM mail_operations "
                                           "WHERE operation_kind = 9"),
        server.Id + "|srv-projects");
}

TEST(MailRepositoryFolders, RefusedFolderChangesLeaveNothing)
{
    TMailStore store;
    auto expectError = [](auto&& call, const char* message) {
        try {
            call();
            ADD_FAILURE() << message;
        } catch (const Core::Exception& e) {
            EXPECT_STREQ(e.what(), message);
        }
    };
    TMailFolder inboxKind = CustomFolder(store, "X");
    inboxKind.Kind = mfkInbox;
    expectError([&] { store.Repository->CreateFolder(inboxKind); }, "A custom folder with a name is required.");
    // This folder was never saved either, so the message shows that the name is checked before the
    // folder is looked up, and that blanks do not count as a name.
    expectError([&] { store.Repository->UpdateFolder(CustomFolder(store, "  ")); }, "Only named custom folders can be changed.");
    expectError([&] { store.Repository->UpdateFolder(CustomFolder(store, "Gone")); }, "The folder no longer exists.");
    TMailFolder unnamed = CustomFolder(store, "");
    expectError([&] { store.Repository->CopyFolder(store.InboxId, unnamed); }, "A named target folder is required.");
    TMailFolder badIds = CustomFolder(store, "X");
    badIds.AccountId = "x";
    expectError([&] { store.Repository->SaveFolder(badIds); }, "Folder and account IDs must be GUIDs.");

    TMailFolder local = CustomFolder(store, "Local only");
    store.Repository->SaveFolder(local);
    // Taken after the local folder is saved, since that adds a row. The refused calls from here on
    // must leave this number unchanged.
    const int64_t folders = store.Count("SELECT COUNT(*) FROM folders");
    expectError([&] { store.Repository->CopyFolder(local.Id, CustomFolder(store, "Copy")); },
        "The source folder is not associated with the mail server.");
    expectError([&] { store.Repository->CopyFolder(Core::NewEntityId(), CustomFolder(store, "Copy")); },
        "The source folder no longer exists.");
    const Core::TEntityId other = store.AddAccount("Other", "imap", 20);
    // A copy of a saved folder with only the account changed, so the name and existence checks
    // pass and the account check is what refuses it.
    TMailFolder moved = local;
    moved.AccountId = other;
    expectError([&] { store.Repository->UpdateFolder(moved); }, "A folder cannot change its account.");
    TMailFolder elsewhere = CustomFolder(store, "Elsewhere");
    elsewhere.AccountId = other;
    expectError([&] { store.Repository->CopyFolder(store.InboxId, elsewhere); },
        "A folder cannot be copied to another account directly.");
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM folders"), folders);
    EXPECT_EQ(store.Count("SELECT COUNT(*) FROM mail_operations"), 0);
}
