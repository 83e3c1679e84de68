/*
 * Checks that calls made through the repositories of one mailbox context land in the file of the
 * account that holds the item. Each test starts from a profile with two accounts, acts through the
 * context, and then compares what a routed call returns with what a direct query on one store
 * finds and which account the routing cache names for an id. Dropping the context forgets the
 * learnt routes, so the next call has to find the item again. Refused calls are checked by
 * exception type and exact message, and mostly also by the rows that must not have changed.
 */
#include "Infrastructure/Mailbox/RoutedRepositories.h"

#include "MailboxTestProfile.h"

#include "Infrastructure/Mailbox/MailboxMessageStores.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/AttachmentProtection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::MailboxTesting;

namespace fs = std::filesystem;

namespace {

// Gives back the text of the E that the action throws, so that one EXPECT_EQ checks type and
// wording together. An exception of another type is not caught here and fails the test.
template <typename E, typename F>
std::string RoutedMessageOf(F&& AAction)
{
    try {
        AAction();
    } catch (const E& error) {
        return error.what();
    }
    // Equals none of the expected messages, so a call that was accepted by mistake shows up as a
    // mismatch.
    return "<nothing raised>";
}

// Runs a step that needs an operation of the single-file mail repository which may not
// be built yet; the rest of the test is skipped then.
#define UNLESS_STORE_LACKS_IT(statement)                                                                   \
    try {                                                                                                  \
        statement;                                                                                         \
    } catch (const Core::ENotSupportedException& error) {                                                  \
        GTEST_SKIP() << "the mail repository of one file lacks this operation: " << error.what();          \
    }

// These texts are compared in full, so a change of wording in the routing code has to be repeated
// here.
const char* const MessageNotFound = "Die Nachricht wurde nicht gefunden.";
const char* const FolderNotFound = "Der E-Mail-Ordner wurde nicht gefunden.";
const char* const CrossStoreMove = "Nachrichten koennen nicht direkt zwischen Postfachdateien verschoben werden.";

// Keeps the order of the messages; comparisons with the result therefore check the sequence as
// well as the members.
std::vector<Core::TEntityId> Ids(const std::vector<Domain::TMailMessage>& AMessages)
{
    std::vector<Core::TEntityId> ids;
    for (const auto& m : AMessages)
        ids.push_back(m.Id);
    return ids;
}

// Two accounts with their standard folders, each in its own mailbox file.
class RoutedRepositoriesTest : public ::testing::Test {
protected:
    // Alpha is added before beta, and the tests count on that order: GetAccounts().at(0) must be
    // A, and results joined from both files must list A's items first.
    void SetUp() override
    {
        A = P.AddAccount("alpha");
        B = P.AddAccount("beta");
        // The folder ids come from a lookup by kind, as the standard folders get new ids with each
        // profile. After this set-up the routing cache already knows InboxA, which the folder
        // deletion test asserts before it starts.
        InboxA = P.FolderOfKind(A, Domain::mfkInbox);
        ArchiveA = P.FolderOfKind(A, Domain::mfkArchive);
        InboxB = P.FolderOfKind(B, Domain::mfkInbox);
    }

    // Asks the profile for its context on every call, so that code after P.DropContext() works
    // with the new context. A reference taken from the context before the drop belongs to the old
    // one.
    TMailboxContext& C() { return P.Context(); }
    // Reads the folder straight from the table of the named account's file, so the answer does not
    // depend on the message routing under test.
    std::string MessageFolder(const Core::TEntityId& AAccount, const Core::TEntityId& AMessage)
    {
        return C().Stores->StoreForAccount(AAccount, false).Database().Connection().QueryText(
            "SELECT folder_id FROM messages WHERE id = '" + AMessage + "'");
    }
    // Counts every queued operation in the account's file, whichever message it belongs to.
    int64_t PendingOperations(const Core::TEntityId& AAccount)
    {
        return P.StoreCount(AAccount, "SELECT COUNT(*) FROM mail_operations");
    }

    // GoogleTest makes a new fixture object for each test, so profile, accounts and ids are not
    // shared between tests.
    TMailboxTestProfile P;
    Core::TEntityId A, B, InboxA, ArchiveA, InboxB;
};

}

TEST_F(RoutedRepositoriesTest, SaveAccountWritesProfileAndStore)
{
    // The profile lists both accounts; each store holds only its own copy.
    EXPECT_EQ(C().Accounts->GetAccounts().size(), 2u);
    EXPECT_EQ(C().Mail->GetAccounts().size(), 2u);
    // Opened by account, so the checks below look at the copy in A's file and not at the profile's
    // list.
    auto& storeA = C().Stores->StoreForAccount(A, false);
    ASSERT_EQ(storeA.AccountRepository()->GetAccounts().size(), 1u);

    // A second save updates the store's copy as well.
    auto account = C().Accounts->GetAccounts().at(0);
    ASSERT_EQ(account.Id, A);
    account.DisplayName = "Alpha renamed";
    Domain::TMailAccountSettings settings;
    // The stored settings are read first and only the host is changed, so that the save does not
    // blank the other fields.
    ASSERT_TRUE(C().Accounts->TryGetSettings(A, settings));
    settings.IncomingHost = "mail.example.org";
    C().Accounts->SaveAccount(account, settings);
    EXPECT_EQ(storeA.AccountRepository()->GetAccounts().at(0).DisplayName, "Alpha renamed");
    Domain::TMailAccountSettings stored;
    ASSERT_TRUE(storeA.AccountRepository()->TryGetSettings(A, stored));
    EXPECT_EQ(stored.IncomingHost, "mail.example.org");

    // Standard folders were made in the store files, not in the profile.
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM folders"), 7);
    // The profile has a folders table as well, so a zero here shows that nothing was written to
    // the wrong database.
    EXPECT_EQ(C().Profile.Connection().QueryInteger("SELECT COUNT(*) FROM folders"), 0);
}

TEST_F(RoutedRepositoriesTest, CallsReachTheFileThatHoldsTheItem)
{
    const auto m1 = P.AddMessage(A, InboxA, "first");
    const auto m2 = P.AddMessage(B, InboxB, "second");
    // One row in each file: had both messages gone to the same store, the counts would be 2 and 0.
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM messages"), 1);
    EXPECT_EQ(P.StoreCount(B, "SELECT COUNT(*) FROM messages"), 1);

    // A fresh context knows nothing yet and finds each item by asking the files.
    P.DropContext();
    Domain::TMailMessage read;
    // Only the message id is given, with no hint of the account. B's message is asked for first,
    // so the search has to get past account A. The hit is then remembered in the cache.
    ASSERT_TRUE(C().Mail->TryGetMessage(m2, read));
    EXPECT_EQ(read.Subject, "second");
    EXPECT_EQ(C().Stores->CachedAccount(mrcMessage, m2), B);
    ASSERT_TRUE(C().Mail->TryGetMessage(m1, read));
    EXPECT_EQ(read.Subject, "first");
    EXPECT_EQ(C().Stores->CachedAccount(mrcMessage, m1), A);

    // Folder calls find the folder's file.
    const auto summaries = C().Mail->GetMessageSummaries(InboxB, "");
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(summaries[0].Id, m2);
    Domain::TMailFolder renamed;
    // The new context has not met this archive folder yet; finding it by kind also records the
    // route for its id.
    ASSERT_TRUE(C().Mail->TryGetFolderByKind(A, Domain::mfkArchive, renamed));
    EXPECT_EQ(C().Stores->CachedAccount(mrcFolder, renamed.Id), A);

    // Server state of a stored message goes to its account's file.
    read.IsRead = true;
    // The variable still holds m1, the last message fetched above, so the row in A must turn to 1
    // while B's stays 0. Each file has one message at this point, which is why the queries need no
    // WHERE.
    C().Mail->UpdateMessageSyncState(read);
    EXPECT_EQ(P.StoreCount(A, "SELECT is_read FROM messages"), 1);
    EXPECT_EQ(P.StoreCount(B, "SELECT is_read FROM messages"), 0);

    // Joined results come in account order.
    Domain::TMailMessage outA = P.NewMessage(A, InboxA, "out a");
    outA.SendState = Domain::mssQueued;
    Domain::TMailMessage outB = P.NewMessage(B, InboxB, "out b");
    outB.SendState = Domain::mssQueued;
    // One conversation now spans two files, so reading it has to join the results of both stores.
    outB.ConversationId = outA.ConversationId;
    // B's message is saved first, so the order A, B in the results cannot come from the order of
    // writing.
    C().Mail->SaveMessage(outB);
    C().Mail->SaveMessage(outA);
    EXPECT_EQ(Ids(C().Mail->GetMessagesBySendState(Domain::mssQueued)), (std::vector<Core::TEntityId> { outA.Id, outB.Id }));
    EXPECT_EQ(Ids(C().Mail->GetConversationMessages(outA.ConversationId)),
        (std::vector<Core::TEntityId> { outA.Id, outB.Id }));

    // Again B before A, while the list must start with InboxA.
    C().Mail->SetFolderFavorite(InboxB, true);
    C().Mail->SetFolderFavorite(InboxA, true);
    EXPECT_EQ(C().Mail->GetFavoriteFolderIds(), (std::vector<Core::TEntityId> { InboxA, InboxB }));
}

TEST_F(RoutedRepositoriesTest, QueuedChangesReachTheFileThatHoldsTheMessage)
{
    const auto m1 = P.AddMessage(A, InboxA, "first");
    const auto m2 = P.AddMessage(B, InboxB, "second");
    P.DropContext();
    // The skip inside the macro returns from the test body, so nothing below runs when the
    // operation is not supported. Both messages have to be searched for here because the context
    // was just dropped.
    UNLESS_STORE_LACKS_IT(C().Mail->SetReadState(m2, true));
    C().Mail->SetFlagState(m1, true);
    EXPECT_EQ(P.StoreCount(B, "SELECT is_read FROM messages"), 1);
    EXPECT_EQ(P.StoreCount(A, "SELECT is_flagged FROM messages"), 1);

    // Each change queues one operation in the file of its own message, so either account must list
    // exactly one.
    const auto opsA = C().Mail->GetPendingOperations(A);
    const auto opsB = C().Mail->GetPendingOperations(B);
    ASSERT_EQ(opsA.size(), 1u);
    ASSERT_EQ(opsB.size(), 1u);
    EXPECT_EQ(opsA[0].MessageId, m1);
    EXPECT_EQ(opsB[0].MessageId, m2);
    // Listing the operations has recorded their routes. The two calls that follow are given
    // nothing but the operation id.
    EXPECT_EQ(C().Stores->CachedAccount(mrcOperation, opsB[0].Id), B);
    C().Mail->FailOperation(opsB[0].Id, "Server weg");
    // A failed operation stays in the queue and keeps the error text; only completion removes it.
    EXPECT_EQ(C().Stores->StoreForAccount(B, false).Database().Connection().QueryText(
                  "SELECT last_error FROM mail_operations"),
        "Server weg");
    C().Mail->CompleteOperation(opsB[0].Id);
    // B's queue goes from 1 to 0 while A's operation stays. The cache forgets the finished id as
    // well and answers with an empty account.
    EXPECT_EQ(PendingOperations(B), 0);
    EXPECT_EQ(PendingOperations(A), 1);
    EXPECT_EQ(C().Stores->CachedAccount(mrcOperation, opsB[0].Id), "");
}

TEST_F(RoutedRepositoriesTest, MovesAndCopiesAcrossFilesAreRefused)
{
    const auto m = P.AddMessage(A, InboxA);
    // Taken as a baseline, so that the last check holds whatever the preparation may have queued.
    const int64_t opsBefore = PendingOperations(A) + PendingOperations(B);

    // The message lies in A's file and the target folder in B's. Both folders exist, so the
    // refusal is about the two files and not about a missing item.
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->MoveMessage(m, InboxB); }), CrossStoreMove);
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->MoveAllMessages(InboxA, InboxB); }), CrossStoreMove);
    // The copy names account B while its source folder belongs to A; this alone makes it a copy
    // between files.
    Domain::TMailFolder copy { Core::NewEntityId(), B, "", "Kopie", Domain::mfkCustom, "", "", 0, 0 };
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->CopyFolder(InboxA, copy); }),
        "Ordner koennen nicht direkt zwischen Postfachdateien kopiert werden.");

    // After the three refusals the message is where it was, B has neither a message nor the new
    // folder, and no operation was queued. A refusal must therefore come before the first write.
    EXPECT_EQ(MessageFolder(A, m), InboxA);
    EXPECT_EQ(P.StoreCount(B, "SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(P.StoreCount(B, "SELECT COUNT(*) FROM folders WHERE id = '" + copy.Id + "'"), 0);
    EXPECT_EQ(PendingOperations(A) + PendingOperations(B), opsBefore);
}

TEST_F(RoutedRepositoriesTest, MovesWithinOneFileWork)
{
    const auto m = P.AddMessage(A, InboxA);
    // Source and target lie in A's file, so the move is allowed.
    UNLESS_STORE_LACKS_IT(C().Mail->MoveMessage(m, ArchiveA));
    EXPECT_EQ(MessageFolder(A, m), ArchiveA);
    // The result is the number of messages moved, here the single one that went to the archive a
    // step earlier.
    EXPECT_EQ(C().Mail->MoveAllMessages(ArchiveA, InboxA), 1);
    EXPECT_EQ(MessageFolder(A, m), InboxA);
}

// A required route raises an error when no file holds the id; an optional one returns quietly.
// Deleting something that is already gone, or finishing an operation that no longer exists, must
// not fail.
TEST_F(RoutedRepositoriesTest, RequiredAndOptionalRoutes)
{
    const auto unknown = Core::NewEntityId();
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->SetReadState(unknown, true); }), MessageNotFound);
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->GetAttachments(unknown); }), MessageNotFound);
    // The target folder exists, so it is the missing message that gets reported.
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->MoveMessage(unknown, InboxA); }), MessageNotFound);
    // The account is a real one and only the folder id is unknown: naming an account does not make
    // an update create the folder.
    Domain::TMailFolder ghost { unknown, A, "", "Geist", Domain::mfkCustom, "", "", 0, 0 };
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->UpdateFolder(ghost); }), FolderNotFound);
    int32_t messages = -1, folders = -1;
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->EmptyTrash(unknown, messages, folders); }),
        FolderNotFound);
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->GetMessageSummaries(unknown, ""); }), FolderNotFound);

    // Optional routes do nothing.
    EXPECT_NO_THROW(C().Mail->DeleteFolder(unknown));
    EXPECT_NO_THROW(C().Mail->DeleteCachedFolder(unknown));
    EXPECT_NO_THROW(C().Mail->PurgeCachedFolderTree(unknown, P.Layout.AttachmentRoot(A)));
    EXPECT_NO_THROW(C().Mail->DeleteAttachment(unknown));
    EXPECT_NO_THROW(C().Mail->CompleteOperation(unknown));
    EXPECT_NO_THROW(C().Mail->FailOperation(unknown, "x"));
    Domain::TMailMessage out;
    // Filled beforehand so that the comparison below proves that a failed lookup resets the output
    // to a default message and does not leave old content in it.
    out.Subject = "stale";
    EXPECT_FALSE(C().Mail->TryGetMessage(unknown, out));
    EXPECT_EQ(out, Domain::TMailMessage());
    // Still the seven standard folders, so none of the deletions above touched a real one.
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM folders"), 7);
}

TEST_F(RoutedRepositoriesTest, DeletionsUpdateTheRoutingCaches)
{
    const auto m = P.AddMessage(A, InboxA);
    // Adding the message has already cached its route; without this check the empty answer after
    // the deletion would prove nothing.
    ASSERT_EQ(C().Stores->CachedAccount(mrcMessage, m), A);
    C().Mail->DeleteCachedMessage(m);
    EXPECT_EQ(C().Stores->CachedAccount(mrcMessage, m), "");

    const auto other = P.AddMessage(A, InboxA);
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    // The attachment names no account. Its message decides which file receives it.
    attachment.MessageId = other;
    attachment.FileName = "a.txt";
    C().Mail->SaveAttachment(attachment);
    TVelmoraMailboxStore* store = nullptr;
    // Finding the store by attachment id shows that the row was written, and the route is in the
    // cache afterwards.
    ASSERT_TRUE(C().Stores->TryStoreForAttachment(attachment.Id, store));
    EXPECT_EQ(C().Stores->CachedAccount(mrcAttachment, attachment.Id), A);
    C().Mail->DeleteAttachment(attachment.Id);
    EXPECT_EQ(C().Stores->CachedAccount(mrcAttachment, attachment.Id), "");
    // The search through the files fails too, so the row itself is gone and not only its cache
    // entry.
    EXPECT_FALSE(C().Stores->TryStoreForAttachment(attachment.Id, store));
}

TEST_F(RoutedRepositoriesTest, FolderDeletionEmptiesTheRoutingCaches)
{
    // The route has to be known at the start, or the last check of this test would pass without
    // any cache being emptied.
    ASSERT_EQ(C().Stores->CachedAccount(mrcFolder, InboxA), A);
    Domain::TMailFolder custom { Core::NewEntityId(), B, "", "Projekte", Domain::mfkCustom, "", "", 0, 0 };
    C().Mail->CreateFolder(custom);
    // Creating the folder records its route at once, without a lookup in between.
    EXPECT_EQ(C().Stores->CachedAccount(mrcFolder, custom.Id), B);
    UNLESS_STORE_LACKS_IT(C().Mail->DeleteFolder(custom.Id));
    EXPECT_EQ(C().Stores->CachedAccount(mrcFolder, custom.Id), "");
    // InboxA belongs to the other account, so its missing route shows that more than the deleted
    // folder's entry was dropped.
    EXPECT_EQ(C().Stores->CachedAccount(mrcFolder, InboxA), "") << "a folder deletion empties every cache";
}

TEST_F(RoutedRepositoriesTest, SaveAttachmentProtectsTheFile)
{
    const auto m = P.AddMessage(A, InboxA);
    const std::string file = C().Stores->AttachmentRoot(A) + "/report.pdf";
    // Written as plain text below the account's attachment root; turning it into an envelope is
    // left to SaveAttachment.
    StorageTesting::WriteFile(file, "%PDF-1.7 plain content");
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = m;
    attachment.FileName = "report.pdf";
    // The length of the plain text written above: 8 characters for "%PDF-1.7", then " plain" with
    // 6 and " content" with 8.
    attachment.SizeBytes = 22;
    attachment.LocalPath = file;
    C().Mail->SaveAttachment(attachment);
    // The file was converted in place: the same path now holds an envelope, and the plain text can
    // no longer be found in it.
    EXPECT_TRUE(IsAttachmentEnvelope(file));
    EXPECT_EQ(StorageTesting::ReadFile(file).find("plain content"), std::string::npos);
    const auto attachments = C().Mail->GetAttachments(m);
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].Id, attachment.Id);

    Domain::TMailAttachment orphan = attachment;
    // With a new id and an unknown message there is nothing left that leads to a file, so the save
    // is refused for the missing message.
    orphan.Id = Core::NewEntityId();
    orphan.MessageId = Core::NewEntityId();
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->SaveAttachment(orphan); }), MessageNotFound);
}

// A write that names account A for an item B's file holds is refused before anything
// is written, also from a context that has not routed the item yet: B keeps the item,
// A gets no copy of its id.
TEST_F(RoutedRepositoriesTest, WritesNamingAnotherAccountForAnItemAreRefused)
{
    const auto m = P.AddMessage(B, InboxB, "of beta");
    Domain::TMailAttachment attachment;
    attachment.Id = Core::NewEntityId();
    attachment.MessageId = m;
    attachment.FileName = "b.txt";
    C().Mail->SaveAttachment(attachment);
    const auto mA = P.AddMessage(A, InboxA, "of alpha");
    P.DropContext();

    Domain::TMailMessage message = TMailboxTestProfile::NewMessage(A, InboxA, "taken over");
    // The message claims account A and A's inbox but carries the id of the message stored in B.
    message.Id = m;
    Domain::TMailFolder folder = C().Mail->GetFolders(B).at(0);
    // A real folder of B, relabelled as A's.
    folder.AccountId = A;
    Domain::TMailAttachment foreign = attachment;
    // Here the two ids disagree: the message leads to A's file, while the attachment id is already
    // stored in B's.
    foreign.MessageId = mA;
    // Write is kept as a function so that the loop can drop the context first and run the write
    // afterwards.
    struct Case {
        const char* Name;
        std::function<void()> Write;
        const char* Message;
    };
    const std::vector<Case> cases {
        {"SaveMessage", [&] { C().Mail->SaveMessage(message); }, "Die Nachricht gehoert zu einer anderen Postfachdatei."},
        {"UpdateMessageSyncState", [&] { C().Mail->UpdateMessageSyncState(message); },
            "Die Nachricht gehoert zu einer anderen Postfachdatei."},
        {"SaveFolder", [&] { C().Mail->SaveFolder(folder); }, "Der E-Mail-Ordner gehoert zu einer anderen Postfachdatei."},
        {"CreateFolder", [&] { C().Mail->CreateFolder(folder); }, "Der E-Mail-Ordner gehoert zu einer anderen Postfachdatei."},
        {"UpdateFolder", [&] { C().Mail->UpdateFolder(folder); }, "Der E-Mail-Ordner gehoert zu einer anderen Postfachdatei."},
        {"SaveAttachment", [&] { C().Mail->SaveAttachment(foreign); }, "Die Anlage gehoert zu einer anderen Postfachdatei."},
    };
    for (const Case& c : cases) {
        // Dropped before every case, because an earlier refusal may have cached the item's
        // account. Each write has to discover the owner by itself.
        P.DropContext();
        EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>(c.Write), c.Message) << c.Name;
    }
    // A must hold no row under any of the foreign ids. The attachments can be counted without a
    // filter because A never had one.
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM messages WHERE id = '" + m + "'"), 0);
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM folders WHERE id = '" + folder.Id + "'"), 0);
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM attachments"), 0);
    EXPECT_EQ(Ids(C().Mail->GetMessages(InboxB, "")), std::vector<Core::TEntityId> {m});
    EXPECT_EQ(MessageFolder(B, m), InboxB);
    EXPECT_EQ(C().Mail->GetAttachments(m).size(), 1u);

    // Writes that name the account of the item's own file go on as before.
    Domain::TMailMessage own = message;
    // Same id and subject as the refused message, now with the right account and folder. The save
    // goes through, and B has one message with the new subject.
    own.AccountId = B;
    own.FolderId = InboxB;
    C().Mail->SaveMessage(own);
    C().Mail->UpdateMessageSyncState(own);
    EXPECT_EQ(P.StoreCount(B, "SELECT COUNT(*) FROM messages WHERE subject = 'taken over'"), 1);
    C().Mail->SaveAttachment(attachment);
}

TEST_F(RoutedRepositoriesTest, DeleteAccountArchivesTheStoreAndLeavesTheProfile)
{
    P.AddMessage(B, InboxB);
    C().Accounts->DeleteAccount(B);
    const auto accounts = C().Accounts->GetAccounts();
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].Id, A);
    // The account's directory must be gone from its usual place; the loop below looks for what was
    // kept of it.
    EXPECT_FALSE(fs::exists(P.Layout.AccountDirectory(B)));
    bool recovered = false;
    // The archived store is recognised by a name that starts with the account id and a hyphen. The
    // iterator throws if the recovery directory does not exist, which fails the test as well.
    for (const auto& entry : fs::directory_iterator(P.Layout.RootDirectory() + "/recovery"))
        recovered = recovered || entry.path().filename().string().starts_with(B + "-");
    EXPECT_TRUE(recovered);
    // The remaining account keeps working; the deleted one's items are gone from routing.
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Mail->GetMessageSummaries(InboxB, ""); }), FolderNotFound);
    EXPECT_NO_THROW(C().Mail->GetMessageSummaries(InboxA, ""));
}

TEST_F(RoutedRepositoriesTest, CategoriesFollowTheProfile)
{
    const auto m = P.AddMessage(B, InboxB);
    Domain::TCategory category { Core::NewEntityId(), "Projekt", 0xFF00FF00u, "" };
    C().Categories->SaveCategory(category);
    const auto profileCategories = C().Categories->GetCategories();
    ASSERT_TRUE(std::find(profileCategories.begin(), profileCategories.end(), category) != profileCategories.end());
    // Whole lists are compared, so each store must match the profile in content and order.
    for (const auto& account : { A, B })
        EXPECT_EQ(C().Stores->StoreForAccount(account, false).CategoryRepository()->GetCategories(), profileCategories);

    C().Categories->AssignToMessage(m, category.Id);
    // The result has one text for each id asked for, in the same order. An unknown message gives
    // an empty text here, whereas assigning a category to one raises an error.
    EXPECT_EQ(C().Categories->GetMessageCategoryTexts({ m, Core::NewEntityId() }),
        (std::vector<std::string> { "Projekt", "" }));

    category.Name = "Prüfung";
    // The id stays the same, so this is a rename that must reach the profile and both stores. The
    // message shows the new name without a new assignment.
    C().Categories->SaveCategory(category);
    for (const auto& account : { A, B })
        EXPECT_EQ(C().Stores->StoreForAccount(account, false).CategoryRepository()->GetCategories(),
            C().Categories->GetCategories());
    EXPECT_EQ(C().Categories->GetMessageCategoryTexts({ m }), (std::vector<std::string> { "Prüfung" }));

    // A category the profile does not hold is refused, even when a store has it.
    Domain::TCategory storeOnly { Core::NewEntityId(), "Nur hier", 0, "" };
    // Written directly to B's store, past the routed repository, so the profile does not know this
    // category.
    C().Stores->StoreForAccount(B, false).CategoryRepository()->SaveCategory(storeOnly);
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Categories->AssignToMessage(m, storeOnly.Id); }),
        "Die Kategorie wurde nicht gefunden.");
    EXPECT_EQ(RoutedMessageOf<Core::EInvalidOperation>([&] { C().Categories->AssignToMessage(Core::NewEntityId(), category.Id); }),
        MessageNotFound);

    // A category made in the profile alone reaches the message's store on assignment.
    Domain::TCategory late { Core::NewEntityId(), "Später", 0, "" };
    C().ProfileAutomation->SaveCategory(late);
    C().Categories->AssignToMessage(m, late.Id);
    // Several names are joined with a comma and a blank.
    EXPECT_EQ(C().Categories->GetMessageCategoryTexts({ m }), (std::vector<std::string> { "Prüfung, Später" }));

    C().Categories->RemoveFromMessage(m, late.Id);
    // Deleting a category also ends its assignments: the message has none left although only the
    // late one was removed from it.
    C().Categories->DeleteCategory(category.Id);
    EXPECT_TRUE(C().Categories->GetMessageCategories(m).empty());
    EXPECT_EQ(P.StoreCount(A, "SELECT COUNT(*) FROM categories WHERE id = '" + category.Id + "'"), 0);
    // The earlier list already contained the first category. Take that one away and add the late
    // one, and the size is the same; the category known only to B's store does not count.
    EXPECT_EQ(C().Categories->GetCategories().size(), profileCategories.size()) << "one deleted, one added";
}

// The Outlook state of a message belongs in the mailbox file that holds the message:
// its foreign key refers to that file's messages, and the message list of that file
// hides a snoozed message.
TEST_F(RoutedRepositoriesTest, MessageStateReachesTheMailboxFileOfTheMessage)
{
    const Core::TEntityId message = P.AddMessage(B, InboxB, "Later");
    P.AddMessage(B, InboxB, "Now");
    // The repository works on the profile's connection, and the resolver leads it from a message
    // to the store that holds it.
    TSqliteOutlookFeatureRepository outlook(&C().Profile.Connection(), MailboxMessageStoreResolver(C().Stores.get()));

    Domain::TOutlookMessageState state;
    state.MessageId = message;
    // A date far ahead, so the message still counts as snoozed whenever the test runs.
    state.SnoozedUntilUtc = Core::TDateTime::Encode(2999, 1, 1);
    outlook.SaveMessageState(state);
    EXPECT_EQ(P.StoreCount(B, "SELECT COUNT(*) FROM outlook_message_state WHERE message_id = '" + message + "'"), 1);
    // The profile has this table too, and it must stay empty.
    EXPECT_EQ(C().Profile.Connection().QueryInteger("SELECT COUNT(*) FROM outlook_message_state"), 0);
    Domain::TOutlookMessageState read;
    ASSERT_TRUE(outlook.TryGetMessageState(message, read));
    EXPECT_EQ(read, state);

    int32_t total = 0;
    const auto page = C().Mail->GetMessageSummaryPage(InboxB, "", 0, 50, total, false, Domain::mmsReceived, true);
    // Two messages lie in the inbox, and the snoozed one is left out of the page.
    ASSERT_EQ(page.size(), 1u);
    EXPECT_EQ(page[0].Subject, "Now");
}
