/*
 * Checks the rules that tie a server's mailbox list to the local folders, with plain names and a
 * TInMemoryMailRepository in place of a server. RemoteNameForLocalFolder chooses the mailbox for
 * one folder from its ServerId, the special-use marks and the names. MapImapStandardFolders stores
 * mailbox names as ServerId in the standard folders, and SyncImapFolderList mirrors the other
 * mailboxes as custom folders, so the mapping comes first where both run. Several tests reach
 * standard folders by their index and thus depend on the order in AddStandardFolders. Limits, time
 * windows and quick inbox visits follow at the end.
 */
#include "Infrastructure/Imap/ImapSyncPolicy.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"

#include "InMemoryMailRepository.h"

#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using Domain::TMailFolder;
using Testing::TInMemoryMailRepository;

// Contains lower-case letters, which the quick visit test needs to tell whether ids are compared
// without regard to case.
const Core::TEntityId Account = "6f1c9a52-0000-4000-8000-000000000001";

// Also used for custom folders, despite its name. An empty AServerId stands for a folder not yet
// tied to a mailbox.
TMailFolder Standard(Domain::TMailFolderKind AKind, const std::string& AId, const std::string& AServerId = {})
{
    TMailFolder folder;
    folder.Id = AId;
    folder.AccountId = Account;
    folder.Kind = AKind;
    folder.DisplayName = "standard";
    folder.ServerId = AServerId;
    return folder;
}

void AddStandardFolders(TInMemoryMailRepository& ARepository)
{
    // The order is part of the contract with the tests: index 0 is the inbox, 1 drafts, 2 sent, 3
    // deleted, 4 junk and 5 archive.
    const std::pair<Domain::TMailFolderKind, const char*> kinds[] = {
        {Domain::mfkInbox, "00000000-0000-4000-8000-00000000000a"},
        {Domain::mfkDrafts, "00000000-0000-4000-8000-00000000000b"},
        {Domain::mfkSent, "00000000-0000-4000-8000-00000000000c"},
        {Domain::mfkDeleted, "00000000-0000-4000-8000-00000000000d"},
        {Domain::mfkJunk, "00000000-0000-4000-8000-00000000000e"},
        {Domain::mfkArchive, "00000000-0000-4000-8000-00000000000f"},
    };
    for (const auto& [kind, id] : kinds)
        ARepository.Folders.push_back(Standard(kind, id));
}

TEST(ImapSyncPolicyTest, LeafNamesAndKinds)
{
    // Blanks are trimmed around the leaf, a separator of 0 means that the name has no levels, and
    // a name ending in the separator has an empty leaf.
    EXPECT_EQ(RemoteFolderLeafName(" INBOX.Sent ", '.'), "Sent");
    EXPECT_EQ(RemoteFolderLeafName("Projekte/2024/ Q1 ", '/'), "Q1");
    EXPECT_EQ(RemoteFolderLeafName("a.b", 0), "a.b");
    EXPECT_EQ(RemoteFolderLeafName("a/", '/'), "");
    struct TCase {
        const char* Name;
        char Separator;
        Domain::TMailFolderKind Kind;
        bool Matches;
    };
    // "ENTWÜRFE" needs a comparison that folds letters beyond ASCII. Custom and outbox never match
    // by name here, and with separator 0 "Sent.Old" is one whole name, not a child of Sent.
    const TCase cases[] = {
        {"INBOX.Sent", '.', Domain::mfkSent, true},
        {"inbox", '/', Domain::mfkInbox, true},
        {"INBOX.Inbox", '.', Domain::mfkInbox, false}, // the inbox is only INBOX as a whole
        {"[Gmail]/Sent Mail", '/', Domain::mfkSent, true},
        {"ENTWÜRFE", '/', Domain::mfkDrafts, true},
        {"Gelöschte Elemente", '/', Domain::mfkDeleted, true},
        {"Junk-E-Mail", '/', Domain::mfkJunk, true},
        {"Archiv", '/', Domain::mfkArchive, true},
        {"Archiv", '/', Domain::mfkCustom, false},
        {"Outbox", '/', Domain::mfkOutbox, false},
        {"Sent.Old", 0, Domain::mfkSent, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RemoteFolderMatchesKind(c.Name, c.Separator, c.Kind), c.Matches) << c.Name;
}

TEST(ImapSyncPolicyTest, RemoteNameOfLocalFolders)
{
    const std::vector<std::string> remote = {"INBOX", "INBOX.Sent Items", "INBOX.Sent", "Work"};
    // Without a ServerId the name decides, and "INBOX.Sent Items" is chosen although "INBOX.Sent"
    // is listed too. The next check shows that a ServerId overrides this, in any letter case, and
    // that the result has the server's spelling.
    EXPECT_EQ(RemoteNameForLocalFolder(Standard(Domain::mfkSent, "s"), remote, '.'), "INBOX.Sent Items");
    EXPECT_EQ(RemoteNameForLocalFolder(Standard(Domain::mfkSent, "s", "inbox.sent"), remote, '.'), "INBOX.Sent");
    TMailFolder custom = Standard(Domain::mfkCustom, "c", "Gone");
    // A custom folder has no names to fall back on, so a ServerId the server no longer lists gives
    // an empty result.
    EXPECT_EQ(RemoteNameForLocalFolder(custom, remote, '.'), "");
    custom.ServerId = "WORK";
    EXPECT_EQ(RemoteNameForLocalFolder(custom, remote, '.'), "Work");
}

// The mailbox the server marks with a standard folder's special use (RFC 6154 §2) wins over
// a name of the kind; a folder's own listed ServerId wins over both; a mark on a mailbox no
// longer listed, a mark for another kind and any mark on a custom folder count for nothing.
TEST(ImapSyncPolicyTest, RemoteNameOfLocalFoldersByTheirSpecialUse)
{
    const std::vector<std::string> remote = {"INBOX", "Archive", "Ablage", "Spam", "Unerwuenscht", "Work"};
    // Junk carries two marks. "Weg" is not in the remote list and is passed over, so the second
    // one, "Unerwuenscht", is taken, even before "Spam", which matches by name.
    const TImapSpecialUseFolders marked = {
        {Domain::mfkArchive, "Ablage"}, {Domain::mfkJunk, "Weg"}, {Domain::mfkJunk, "Unerwuenscht"}, {Domain::mfkSent, "Work"}};
    struct TCase {
        const char* Name;
        TMailFolder Folder;
        const char* Expected;
    };
    const TCase cases[] = {
        {"the marked archive over the name Archive", Standard(Domain::mfkArchive, "a"), "Ablage"},
        {"the listed ServerId over the mark", Standard(Domain::mfkArchive, "a", "archive"), "Archive"},
        {"a mark not listed is passed over", Standard(Domain::mfkJunk, "j"), "Unerwuenscht"},
        {"a custom folder takes no mark", Standard(Domain::mfkCustom, "c"), ""},
        {"the inbox is INBOX", Standard(Domain::mfkInbox, "i"), "INBOX"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(RemoteNameForLocalFolder(c.Folder, remote, '/', marked), c.Expected) << c.Name;
    // Without marks the names decide, as before.
    EXPECT_EQ(RemoteNameForLocalFolder(Standard(Domain::mfkJunk, "j"), remote, '/'), "Spam");
    // The marks of a LIST answer, attributes in any case.
    TImapListResponse archive;
    archive.Name = "Ablage";
    // The lower-case "\archive" must still count, while "\HasNoChildren" says nothing about a use;
    // a mailbox with that attribute alone yields no entry.
    archive.Attributes = {"\\HasNoChildren", "\\archive"};
    TImapListResponse plain;
    plain.Name = "Work";
    plain.Attributes = {"\\HasNoChildren"};
    EXPECT_EQ(SpecialUseFoldersOfList({archive, plain}), (TImapSpecialUseFolders {{Domain::mfkArchive, "Ablage"}}));
}

TEST(ImapSyncPolicyTest, StandardFolderMapping)
{
    TInMemoryMailRepository repository;
    AddStandardFolders(repository);
    repository.Folders[0].ServerId = "INBOX"; // unchanged: not saved again
    // Drafts, sent, deleted and junk each get a new ServerId, which makes the four saves counted
    // below. The archive finds no mailbox, stays empty and is not saved.
    MapImapStandardFolders(repository, Account, {"INBOX", "INBOX.Drafts", "INBOX.Sent", "INBOX.Trash", "Spam"}, '.');
    EXPECT_EQ(repository.Folders[1].ServerId, "INBOX.Drafts");
    EXPECT_EQ(repository.Folders[2].ServerId, "INBOX.Sent");
    EXPECT_EQ(repository.Folders[3].ServerId, "INBOX.Trash");
    EXPECT_EQ(repository.Folders[4].ServerId, "Spam");
    EXPECT_EQ(repository.Folders[5].ServerId, "");
    EXPECT_EQ(repository.SavedFolders, 4);

    TInMemoryMailRepository missing;
    AddStandardFolders(missing);
    // Removes index 3, the deleted items folder. The mapping must throw even though the server
    // lists no mailbox for it: the local standard folders are a precondition of their own.
    missing.Folders.erase(missing.Folders.begin() + 3);
    try {
        MapImapStandardFolders(missing, Account, {"INBOX"}, '/');
        ADD_FAILURE();
    } catch (const Core::EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Der lokale Standardordner 4 fehlt.");
    }
}

TEST(ImapSyncPolicyTest, FolderListMirror)
{
    TInMemoryMailRepository repository;
    AddStandardFolders(repository);
    repository.Folders[2].ServerId = "Sent";
    // A locally created folder without the marker, and a mirrored one whose mailbox is gone.
    TMailFolder local = Standard(Domain::mfkCustom, "00000000-0000-4000-8000-000000000101");
    // This folder has neither ServerId nor sync token, so nothing shows that it came from the
    // server, and the mirror must leave it alone.
    local.DisplayName = "Nur lokal";
    repository.Folders.push_back(local);
    TMailFolder gone = Standard(Domain::mfkCustom, "00000000-0000-4000-8000-000000000102", "Alt");
    // The "imap-folder:1" part marks a folder as mirrored and allows its deletion once the mailbox
    // is gone. It stands here in upper case, so the marker has to be found in any case.
    gone.SyncToken = "1|2|idate1|IMAP-FOLDER:1";
    repository.Folders.push_back(gone);
    // An existing mirrored folder keeps its id and token.
    TMailFolder known = Standard(Domain::mfkCustom, "00000000-0000-4000-8000-000000000103", "projekte");
    // The ServerId differs from the listed "Projekte" only in case. The folder must be recognised
    // and take the server's spelling; a second folder beside it would lose the sync state in the
    // token.
    known.SyncToken = "77|80|idate1|imap-folder:1|imap-modseq:9";
    repository.Folders.push_back(known);

    // The child "Projekte/2024/Q1" comes before its parent on purpose, "Ohne/Eltern/X" has no
    // listed parent, and the blank name must be ignored.
    const std::vector<std::string> remote = {"INBOX", "Sent", "Projekte", "Projekte/2024/Q1", "Projekte/2024", "Sent/Alt",
        "  ", "Ohne/Eltern/X"};
    int yields = 0;
    // Runs first so that the inbox already holds "INBOX" when the list is mirrored; the sent
    // folder got its ServerId above.
    MapImapStandardFolders(repository, Account, remote, '/');
    SyncImapFolderList(repository, Account, remote, '/', Core::vmspNormal, [&] { ++yields; });
    // One call for each mailbox mirrored as a custom folder: eight names less INBOX, Sent and the
    // blank one.
    EXPECT_EQ(yields, 5);

    EXPECT_EQ(repository.DeletedFolderIds, (std::vector<std::string> {gone.Id}));
    EXPECT_NE(repository.Folder(local.Id), nullptr);
    EXPECT_EQ(repository.FolderByServerId("INBOX"), &repository.Folders[0]);
    const TMailFolder* projekte = repository.Folder(known.Id);
    ASSERT_NE(projekte, nullptr);
    EXPECT_EQ(projekte->ServerId, "Projekte");
    EXPECT_EQ(projekte->SyncToken, known.SyncToken);
    // The order follows the place in the list, in steps of ten from 200: "Projekte" at index 2
    // gives 220, and Q1 at index 3 gives 230 below.
    EXPECT_EQ(projekte->SortOrder, 220);

    const TMailFolder* year = repository.FolderByServerId("Projekte/2024");
    const TMailFolder* q1 = repository.FolderByServerId("Projekte/2024/Q1");
    ASSERT_TRUE(year && q1);
    EXPECT_EQ(q1->DisplayName, "Q1");
    // The parent is linked although it came later in the list, so links cannot depend on the order
    // of names.
    EXPECT_EQ(q1->ParentId, year->Id);
    // The id is computed from the account and the mailbox name, not drawn at random. A new
    // folder's token holds the marker alone.
    EXPECT_EQ(q1->Id, Core::StableEntityId("imap-folder:" + Account, "Projekte/2024/Q1"));
    EXPECT_EQ(q1->SyncToken, "imap-folder:1");
    EXPECT_EQ(q1->Kind, Domain::mfkCustom);
    EXPECT_EQ(q1->SortOrder, 230);
    EXPECT_EQ(year->ParentId, known.Id);
    // A standard folder can be the parent of a custom one. Where no ancestor is listed, the parent
    // stays empty.
    EXPECT_EQ(repository.FolderByServerId("Sent/Alt")->ParentId, repository.Folders[2].Id);
    EXPECT_EQ(repository.FolderByServerId("Ohne/Eltern/X")->ParentId, "");
    EXPECT_EQ(repository.FolderByServerId("Sent"), &repository.Folders[2]); // never a custom folder

    // Listing the same names again keeps every id.
    std::vector<TMailFolder> before = repository.Folders;
    // The comparison uses a copy of the folders, because the call works on the repository's own
    // list. The background phase mirrors just as the normal one does.
    SyncImapFolderList(repository, Account, remote, '/', Core::vmspBackground);
    EXPECT_EQ(repository.Folders.size(), before.size());
    for (const auto& folder : before)
        EXPECT_NE(repository.Folder(folder.Id), nullptr) << folder.ServerId;

    // Skipped in the priority phases.
    int saved = repository.SavedFolders;
    // The empty list names none of the mirrored mailboxes, so a mirror run in these phases could
    // show up as deletions. The single deletion counted below is the one from the first run.
    SyncImapFolderList(repository, Account, {}, '/', Core::vmspInboxPriority);
    SyncImapFolderList(repository, Account, {}, '/', Core::vmspSelectedPriority);
    EXPECT_EQ(repository.SavedFolders, saved);
    EXPECT_EQ(repository.DeletedFolderIds.size(), 1u);
}

// A mailbox mirrored as a custom folder that the server marks as the archive later (another
// client set the mark): the standard folder takes it, and the mirrored folder goes, so that
// one mailbox has one local folder.
TEST(ImapSyncPolicyTest, AMirroredMailboxTheServerMarksLaterGoesToItsStandardFolder)
{
    TInMemoryMailRepository repository;
    AddStandardFolders(repository);
    const std::vector<std::string> remote = {"INBOX", "Ablage"};
    // Without a mark, "Ablage" is not recognised as an archive name and is therefore mirrored as a
    // custom folder.
    MapImapStandardFolders(repository, Account, remote, '/');
    SyncImapFolderList(repository, Account, remote, '/', Core::vmspNormal);
    const TMailFolder* mirrored = repository.FolderByServerId("Ablage");
    ASSERT_NE(mirrored, nullptr);
    ASSERT_EQ(mirrored->Kind, Domain::mfkCustom);
    // Copied now because the pointer leads into the repository's folder list, which the next calls
    // change.
    const Core::TEntityId mirroredId = mirrored->Id;

    const TImapSpecialUseFolders marked = {{Domain::mfkArchive, "Ablage"}};
    // The archive folder takes the mailbox here; the list run after it finds the mailbox claimed
    // and deletes the mirrored folder.
    MapImapStandardFolders(repository, Account, remote, '/', marked);
    SyncImapFolderList(repository, Account, remote, '/', Core::vmspNormal);
    EXPECT_EQ(repository.DeletedFolderIds, (std::vector<std::string> {mirroredId}));
    const TMailFolder* archive = repository.FolderByServerId("Ablage");
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->Kind, Domain::mfkArchive);
}

TEST(ImapSyncPolicyTest, FlatServerHasNoParents)
{
    TInMemoryMailRepository repository;
    AddStandardFolders(repository);
    // With separator 0 the slash is an ordinary character, so "a" does not become the parent of
    // "a/b" although both are listed.
    SyncImapFolderList(repository, Account, {"a/b", "a"}, 0, Core::vmspNormal);
    const TMailFolder* ab = repository.FolderByServerId("a/b");
    ASSERT_NE(ab, nullptr);
    EXPECT_EQ(ab->DisplayName, "a/b");
    EXPECT_EQ(ab->ParentId, "");
}

TEST(ImapSyncPolicyTest, LimitsAndWindows)
{
    // Zero and negative limits mean the default of 250, and larger values are cut at 10000.
    EXPECT_EQ(ClampImapSyncLimit(0), 250);
    EXPECT_EQ(ClampImapSyncLimit(-3), 250);
    EXPECT_EQ(ClampImapSyncLimit(12000), 10000);
    EXPECT_EQ(ClampImapSyncLimit(9999), 9999);
    // The list is ascending, so the newest are its tail. A limit of 0 here keeps everything.
    EXPECT_EQ(NewestImapUids({1, 2, 3, 4, 5}, 3), (std::vector<uint32_t> {3, 4, 5}));
    EXPECT_EQ(NewestImapUids({1, 2}, 0), (std::vector<uint32_t> {1, 2}));
    // The quick limit is the configured one held between 1 and 20, and the backfill limit is
    // capped at 100.
    EXPECT_EQ(ImapQuickSyncLimit(250), 20);
    EXPECT_EQ(ImapQuickSyncLimit(5), 5);
    EXPECT_EQ(ImapQuickSyncLimit(0), 1);
    EXPECT_EQ(ImapBackfillLimit(250), 100);
    EXPECT_EQ(ImapBackfillLimit(40), 40);
    Core::TDateTime now = Core::TDateTime::Encode(2024, 3, 10, 12);
    // The quick window reaches back exactly one day, keeping the time of day.
    EXPECT_EQ(ImapQuickWindowStart(now), Core::TDateTime::Encode(2024, 3, 9, 12));
    EXPECT_EQ(ImapSyncWindowStart(now, 7), Core::SyncWindowStart(now, 7));
    // The search date is a calendar day.
    EXPECT_EQ(ImapSearchDate(now).DateOnly(), ImapSearchDate(now));
}

TEST(ImapSyncPolicyTest, QuickInboxVisits)
{
    TImapCompletedInboxWindows completed;
    TMailFolder inbox = Standard(Domain::mfkInbox, "i");
    // A visit is quick only in the inbox priority phase, with the first argument false and the
    // account not yet among the completed windows. The checks that follow change one condition at
    // a time.
    EXPECT_TRUE(IsQuickInboxVisit(false, inbox, Core::vmspInboxPriority, completed));
    EXPECT_FALSE(IsQuickInboxVisit(true, inbox, Core::vmspInboxPriority, completed));
    EXPECT_FALSE(IsQuickInboxVisit(false, inbox, Core::vmspNormal, completed));
    // Adds the same account in two spellings, which must count once. With "0-first" that makes two
    // items, and the one added last comes out in front, so the items are not in the order of
    // adding.
    completed.Add(Core::AsciiUpperCase(Account));
    completed.Add(Account);
    completed.Add("0-first");
    EXPECT_EQ(completed.Items().size(), 2u);
    EXPECT_EQ(completed.Items().front(), "0-first");
    EXPECT_FALSE(IsQuickInboxVisit(false, inbox, Core::vmspInboxPriority, completed));
}

}
}
