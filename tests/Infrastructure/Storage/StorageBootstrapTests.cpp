#include "Infrastructure/Storage/StorageBootstrap.h"

#include "Infrastructure/Accounts/AccountRepository.h"
#include "Infrastructure/Automation/AutomationRepository.h"
#include "Infrastructure/Mailbox/MailboxStores.h"
#include "Infrastructure/Storage/AttachmentProtection.h"
#include "Infrastructure/Storage/StorageLayout.h"
#include "Infrastructure/Store/Database.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include "../Store/FullTextCheck.h"
#include "LegacyDatabase.h"
#include "StorageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Velmora;
using namespace Velmora::Infrastructure;
using namespace Velmora::Infrastructure::StorageTesting;
namespace fs = std::filesystem;

namespace {

bool AnyFileBelowContains(const fs::path& AFolder, const std::string& ANeedle)
{
    for (const auto& entry : fs::recursive_directory_iterator(AFolder))
        if (entry.is_regular_file() && ReadFile(entry.path().string()).find(ANeedle) != std::string::npos)
            return true;
    return false;
}

bool AnyMigratingFileBelow(const fs::path& AFolder)
{
    for (const auto& entry : fs::recursive_directory_iterator(AFolder))
        if (entry.path().filename().string().find(".migrating") != std::string::npos)
            return true;
    return false;
}

std::string ReadAttachmentText(const std::string& APath)
{
    const std::vector<uint8_t> bytes = ReadAttachmentBytes(APath);
    return std::string(bytes.begin(), bytes.end());
}

int64_t Count(TVelmoraDatabase& ADatabase, const std::string& ASql)
{
    return ADatabase.Connection().QueryInteger(ASql);
}

class StorageBootstrap : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetSchemaProgressObserver({});
        SetFullTextModule("fts5");
    }

    std::string LegacyFile() const { return Layout.RootDirectory() + "/velmora.sqlite"; }
    std::string Source(const std::string& AName) const { return Temp / ("sources/" + AName); }

    // The single plain file of an old release (LegacyDatabase.h).
    void BuildLegacyDatabase(const std::string& AVersion = "10")
    {
        StorageTesting::BuildLegacyDatabase(Layout.RootDirectory(), Temp / "sources", AVersion);
    }

    // The mailbox file of an account, opened with its own key.
    void OpenStore(TVelmoraDatabase& AStore, const std::string& AAccountId)
    {
        AStore.Open(Layout.StoreFile(AAccountId), false, vwpInteractive, Keys.StoreKey(AAccountId, false));
    }

    void Bootstrap(TVelmoraDatabase& AProfile)
    {
        OpenProfileDatabaseWithBootstrap(AProfile, Layout, Keys, true, vwpInteractive);
    }

    TStorageTempFolder Temp;
    TVelmoraStorageLayout Layout { Temp / "root/profile.vmp" };
    std::shared_ptr<TMapVault> Vault = std::make_shared<TMapVault>();
    TVelmoraDatabaseKeyStore Keys { &Layout, Vault };
};

}

TEST_F(StorageBootstrap, LegacyDatabaseBecomesEncryptedProfileAndOneStorePerAccount)
{
    BuildLegacyDatabase();

    TVelmoraDatabase profile;
    Bootstrap(profile);

    // Once every store is verified and on disk, the old plain file is gone with its
    // companions and its record; nothing temporary stays.
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        EXPECT_FALSE(fs::exists(LegacyFile() + suffix)) << suffix;
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='migrated_legacy_database'"), "");
    EXPECT_FALSE(AnyMigratingFileBelow(Layout.RootDirectory()));
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(Layout.ProfileFile()));

    // The profile keeps accounts and PIM data, no mail, and carries both marks.
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM accounts"), 2);
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM contacts"), 1);
    for (const char* table : { "folders", "messages", "attachments", "message_categories", "folder_favorites", "mail_operations" })
        EXPECT_EQ(Count(profile, std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='storage_layout'"), "split-v1");
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='database_kind'"), "profile");
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH '" + Marker + "'"), 0);
    StoreTesting::CheckMessageSearchIndex(profile.Connection());

    // The upgrade of the old file gave each account its standard folders; the folder
    // counts were taken from the migrated profile before the split.
    struct Expected {
        std::string Account;
        std::string OwnFolder;
        std::string OtherFolder;
        int64_t Messages;
        int64_t Attachments;
        std::string Operation;
        int64_t MarkerHits;
    };
    for (const Expected& e : { Expected { AccountA, "f-a-arch", "f-b-inbox", 2, 3, "op-a", 1 },
             Expected { AccountB, "f-b-inbox", "f-a-arch", 2, 2, "op-b", 0 } }) {
        SCOPED_TRACE(e.Account);
        EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(Layout.StoreFile(e.Account)));
        // Re-encrypted under the account's own key: the profile key no longer opens it.
        TVelmoraDatabase withProfileKey;
        EXPECT_ANY_THROW({
            withProfileKey.Open(Layout.StoreFile(e.Account), false, vwpInteractive, Keys.ProfileKey(false));
            withProfileKey.Connection().QueryInteger("SELECT COUNT(*) FROM accounts");
        });
        TVelmoraDatabase store;
        OpenStore(store, e.Account);
        EXPECT_EQ(store.Connection().QueryText("SELECT value FROM schema_info WHERE key='database_kind'"), "mailbox");
        EXPECT_EQ(store.Connection().QueryText("SELECT id FROM accounts"), e.Account);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM schema_info WHERE key='migrated_legacy_database'"), 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM accounts"), 1);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM account_settings"), 1);
        EXPECT_GT(Count(store, "SELECT COUNT(*) FROM folders"), 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM folders WHERE account_id<>'" + e.Account + "'"), 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM folders WHERE id='" + e.OwnFolder + "'"), 1);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM folders WHERE id='" + e.OtherFolder + "'"), 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM messages"), e.Messages);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM messages WHERE account_id<>'" + e.Account + "'"), 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM attachments"), e.Attachments);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM folder_favorites WHERE folder_id='f-a-arch'"), e.Account == AccountA ? 1 : 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM folder_favorites f JOIN folders d ON d.id=f.folder_id WHERE d.account_id<>'"
                      + e.Account + "'"),
            0);
        EXPECT_GT(Count(store, "SELECT COUNT(*) FROM categories WHERE id='k1'"), 0);
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM contacts"), 0);
        // Only the account's own queued operations.
        EXPECT_EQ(store.Connection().QueryText("SELECT group_concat(id) FROM mail_operations"), e.Operation);
        // The search index came along with the messages.
        EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM message_fts WHERE message_fts MATCH '" + Marker + "'"), e.MarkerHits);
    }

    // Attachment files are copied below the account's attachment root, encrypted by the
    // split itself, and the root is marked as protected.
    TVelmoraDatabase storeA;
    OpenStore(storeA, AccountA);
    auto path = [&](TVelmoraDatabase& AStore, const std::string& AId) {
        return DecodeStoredText(AStore.Connection().QueryText("SELECT local_path FROM attachments WHERE id='" + AId + "'"));
    };
    const std::string rootA = Layout.AttachmentRoot(AccountA);
    EXPECT_EQ(path(storeA, "at-a1"), rootA + "/m-a1/at-a1-report.pdf");
    EXPECT_TRUE(IsAttachmentEnvelope(path(storeA, "at-a1")));
    EXPECT_EQ(ReadAttachmentText(path(storeA, "at-a1")), "report content");
    EXPECT_EQ(path(storeA, "at-a2"), rootA + "/m-a1/at-a2-at-a2.bin");
    EXPECT_TRUE(IsAttachmentEnvelope(path(storeA, "at-a2")));
    EXPECT_EQ(ReadAttachmentText(path(storeA, "at-a2")), "unnamed content");
    EXPECT_TRUE(fs::exists(rootA + "/.velmora-aesgcm-v1"));
    EXPECT_EQ(path(storeA, "at-a3"), Source("gone.txt"));
    EXPECT_TRUE(fs::exists(Source("report.pdf")));
    // A message id that is no single path component places nothing outside the root.
    TVelmoraDatabase storeB;
    OpenStore(storeB, AccountB);
    EXPECT_EQ(path(storeB, "at-b1"), Layout.AttachmentRoot(AccountB) + "/m-b1/at-b1-b.txt");
    EXPECT_TRUE(IsAttachmentEnvelope(path(storeB, "at-b1")));
    EXPECT_EQ(path(storeB, "at-b2"), Source("evil.txt"));
    EXPECT_FALSE(fs::exists(Layout.AccountDirectory(AccountB) + "/evil"));

    // Mail text and attachment content are nowhere readable in the data root.
    EXPECT_FALSE(AnyFileBelowContains(Layout.RootDirectory(), Marker));
    for (const char* content : { "report content", "unnamed content" })
        EXPECT_FALSE(AnyFileBelowContains(Layout.RootDirectory(), content)) << content;
}

TEST_F(StorageBootstrap, SecondStartChangesNothingAndTheStoreManagerFindsEveryStore)
{
    BuildLegacyDatabase();
    {
        TVelmoraDatabase profile;
        Bootstrap(profile);
    }
    const std::string storeA = ReadFile(Layout.StoreFile(AccountA));
    const std::string storeB = ReadFile(Layout.StoreFile(AccountB));

    TVelmoraDatabase profile;
    Bootstrap(profile);
    EXPECT_EQ(ReadFile(Layout.StoreFile(AccountA)), storeA);
    EXPECT_EQ(ReadFile(Layout.StoreFile(AccountB)), storeB);
    EXPECT_FALSE(AnyMigratingFileBelow(Layout.RootDirectory()));

    auto accounts = TSqliteAccountRepository::Create(&profile.Connection());
    auto automation = TSqliteAutomationRepository::Create(&profile.Connection());
    TVelmoraMailboxStoreManager stores(&Layout, &Keys, accounts, automation, false, vwpInteractive);
    TVelmoraMailboxStore* store = nullptr;
    ASSERT_TRUE(stores.TryStoreForMessage("m-b1", store));
    EXPECT_EQ(store->Database().FileName(), Layout.StoreFile(AccountB));
    // The queued operation of the second account is found in its own store only.
    ASSERT_TRUE(stores.TryStoreForOperation("op-b", store));
    EXPECT_EQ(store->Database().FileName(), Layout.StoreFile(AccountB));
    ASSERT_TRUE(stores.TryStoreForMessage("m-a2", store));
    Domain::TMailMessage message;
    ASSERT_TRUE(store->MailRepository()->TryGetMessage("m-a2", message));
    EXPECT_EQ(message.Subject, "Gr\xC3\xBC" "sse");
}

TEST_F(StorageBootstrap, InterruptedSplitKeepsTheProfileWholeAndResumes)
{
    BuildLegacyDatabase();
    TVelmoraDatabase profile;
    // The second account's key cannot be stored: the split stops at that account.
    const std::string keyB = Layout.StoreCredentialKey(AccountB);
    Vault->FailStores = [&](const std::string& AKey) { return AKey == keyB; };
    EXPECT_THROW(Bootstrap(profile), EOSError);

    // The profile is open again and still holds all mail; the first store is finished.
    ASSERT_TRUE(profile.IsOpen());
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM messages"), 4);
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM mail_operations"), 2);
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='storage_layout'"), "");
    EXPECT_TRUE(fs::exists(Layout.StoreFile(AccountA)));
    EXPECT_FALSE(fs::exists(Layout.StoreFile(AccountB)));
    const std::string storeA = ReadFile(Layout.StoreFile(AccountA));
    // The old file stays until the split is complete.
    const std::string legacyBytes = ReadFile(LegacyFile());

    // Mail that reached the profile after the first store was made: that store no
    // longer agrees, and the split fails on every start without losing anything.
    Vault->FailStores = nullptr;
    profile.Connection().Execute("INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc)"
                                 " VALUES ('m-a9', '" + AccountA + "', 'f-a-inbox', 'c9', '', '')");
    try {
        profile.SplitIntoMailboxStores(Keys.ProfileKey(false), Layout, Keys, vwpInteractive);
        FAIL() << "no error";
    } catch (const Core::EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "Die Nachrichtenanzahl der Postfachmigration stimmt nicht.");
    }
    ASSERT_TRUE(profile.IsOpen());
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM messages"), 5);
    EXPECT_EQ(ReadFile(LegacyFile()), legacyBytes);

    // Once they agree again the split goes on with the next account; a leftover of a
    // crashed copy is replaced, the finished store is only checked.
    profile.Connection().Execute("DELETE FROM messages WHERE id='m-a9'");
    WriteFile(Layout.StoreFile(AccountB) + ".migrating", "left over by a crash");
    profile.SplitIntoMailboxStores(Keys.ProfileKey(false), Layout, Keys, vwpInteractive);
    EXPECT_EQ(ReadFile(Layout.StoreFile(AccountA)), storeA);
    EXPECT_FALSE(AnyMigratingFileBelow(Layout.RootDirectory()));
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM messages"), 0);
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='storage_layout'"), "split-v1");
    TVelmoraDatabase storeB;
    OpenStore(storeB, AccountB);
    EXPECT_EQ(Count(storeB, "SELECT COUNT(*) FROM messages"), 2);
    EXPECT_FALSE(fs::exists(LegacyFile()));
}

// A start after a deletion that was cut short (the record is still there) deletes the
// old file then; a plain file that no migration read is never touched.
TEST_F(StorageBootstrap, TheMigratedLegacyFileGoesOnALaterStartOnly)
{
    BuildLegacyDatabase();
    const std::string legacyBytes = ReadFile(LegacyFile());
    {
        TVelmoraDatabase profile;
        Bootstrap(profile);
        EXPECT_FALSE(fs::exists(LegacyFile()));
    }
    // An old file put back by hand, without the record, stays.
    WriteFile(LegacyFile(), legacyBytes);
    {
        TVelmoraDatabase profile;
        Bootstrap(profile);
        EXPECT_EQ(ReadFile(LegacyFile()), legacyBytes);
        // With the record, as a start leaves it that stopped before the deletion.
        profile.Connection()
            .Prepare("INSERT INTO schema_info(key,value) VALUES('migrated_legacy_database',:path)")
            .BindText(":path", LegacyFile())
            .Execute();
    }
    TVelmoraDatabase profile;
    Bootstrap(profile);
    EXPECT_FALSE(fs::exists(LegacyFile()));
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='migrated_legacy_database'"), "");
}

TEST_F(StorageBootstrap, FailedLegacyMigrationLeavesTheOldFileAndRunsAgain)
{
    // A file of a newer release cannot be brought to this schema.
    BuildLegacyDatabase("99");
    const std::string legacyBytes = ReadFile(LegacyFile());
    TVelmoraDatabase profile;
    try {
        Bootstrap(profile);
        FAIL() << "no error";
    } catch (const Core::EInvalidOperation& error) {
        EXPECT_STREQ(error.what(), "The database schema is newer than this application.");
    }
    EXPECT_FALSE(profile.IsOpen());
    EXPECT_FALSE(fs::exists(Layout.ProfileFile()));
    EXPECT_FALSE(AnyMigratingFileBelow(Layout.RootDirectory()));
    EXPECT_EQ(ReadFile(LegacyFile()), legacyBytes);

    {
        TSqliteConnection legacy;
        legacy.Open(LegacyFile());
        legacy.Execute("UPDATE schema_info SET value='10' WHERE key='schema_version'");
    }
    Bootstrap(profile);
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM accounts"), 2);
    EXPECT_TRUE(fs::exists(Layout.StoreFile(AccountA)));
    EXPECT_FALSE(fs::exists(LegacyFile()));
}

TEST_F(StorageBootstrap, ProfileThatAppearsDuringTheMigrationIsNeverReplaced)
{
    BuildLegacyDatabase();
    // The old search index is rebuilt while the copy gets the current schema: another
    // program creates the profile file at that moment.
    bool written = false;
    SetSchemaProgressObserver([&](int64_t, int64_t) {
        if (!written)
            WriteFile(Layout.ProfileFile(), "created elsewhere");
        written = true;
    });
    Layout.MigrateLegacyProfileDatabase(TVelmoraDatabaseKeyStore::GenerateDatabaseKey());
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadFile(Layout.ProfileFile()), "created elsewhere");
    EXPECT_FALSE(AnyMigratingFileBelow(Layout.RootDirectory()));
}

TEST_F(StorageBootstrap, ProfileWithoutFullTextTableIsSplit)
{
    SetFullTextModule("no_such_module");
    BuildLegacyDatabase();
    TVelmoraDatabase profile;
    Bootstrap(profile);
    EXPECT_EQ(Count(profile, "SELECT COUNT(*) FROM sqlite_master WHERE name='message_fts'"), 0);
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='storage_layout'"), "split-v1");
    TVelmoraDatabase store;
    OpenStore(store, AccountA);
    EXPECT_EQ(Count(store, "SELECT COUNT(*) FROM messages"), 2);
}

TEST_F(StorageBootstrap, NewProfileWithoutLegacyDataIsMarkedSplitAtOnce)
{
    TVelmoraDatabase profile;
    Bootstrap(profile);
    EXPECT_TRUE(TVelmoraDatabase::HasEncryptedHeader(Layout.ProfileFile()));
    EXPECT_EQ(profile.Connection().QueryText("SELECT value FROM schema_info WHERE key='storage_layout'"), "split-v1");
    EXPECT_FALSE(fs::exists(Layout.RootDirectory() + "/mailboxes/" + AccountA));
}
