#include "Infrastructure/Store/Migrations.h"

#include "Infrastructure/Mail/MailRepository.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Infrastructure/Store/Schema.h"
#include "Infrastructure/Store/Sqlite.h"
#include "FullTextCheck.h"
#include "SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

using namespace Velmora::Infrastructure;
using namespace SchemaTestSupport;
using Velmora::Core::StableEntityId;

namespace {

const std::string Exchange = "00000000-0000-4000-8000-0000000000e1";
const std::string Local = "00000000-0000-4000-8000-0000000000a1";

class MigrationTest : public ::testing::Test {
protected:
    void SetUp() override { FStore.Open(FConnection); }

    // Builds an old file from the fixture scripts, with foreign keys on as the store has
    // them.
    void Load(std::initializer_list<const char*> scripts)
    {
        for (const char* script : scripts)
            FConnection.Execute(Fixture(script));
    }

    // A current file turned back into an older one by SQL.
    void MakeCurrentFileThen(const std::string& sql)
    {
        UpgradeSchema(FConnection);
        FConnection.Execute(sql);
    }

    std::string Text(const std::string& sql) { return FConnection.QueryText(sql); }
    int64_t Count(const std::string& sql) { return FConnection.QueryInteger(sql); }

    TTempStore FStore {"migration"};
    TSqliteConnection FConnection;
};

}

TEST_F(MigrationTest, Version10MergesTheLocalAccountIntoTheExchangeAccount)
{
    Load({"v10-schema.sql", "v10-merge-data.sql"});
    ASSERT_EQ(SchemaVersion(FConnection), 10);
    UpgradeSchema(FConnection);

    EXPECT_EQ(SchemaVersion(FConnection), 46);
    EXPECT_EQ(Count("PRAGMA application_id"), 1447841106);
    EXPECT_TRUE(IsSchemaCurrent(FConnection));
    EXPECT_EQ(Text("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(Strings(FConnection, "PRAGMA foreign_key_check").empty());
    EXPECT_EQ(Count("PRAGMA foreign_keys"), 1);

    // The local account is gone; the Exchange account is the default, numbered 10.
    EXPECT_EQ(Strings(FConnection, "SELECT id || ' ' || is_default || ' ' || sort_order FROM accounts"),
        std::vector<std::string> {Exchange + " 1 10"});

    // Every message survives, now in the Exchange account's folders.
    const std::string sent = StableEntityId("velmora-folder", Exchange + ":3");
    EXPECT_EQ(Strings(FConnection, "SELECT id || ' ' || folder_id FROM messages WHERE account_id = '" + Exchange + "' ORDER BY id"),
        (std::vector<std::string> {"m1 f-e-inbox", "m2 f-e-proj", "m3 f-l-priv", "m4 f-l-sub", "m5 " + sent, "m6 f-e-inbox"}));
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 6);
    // The placeholder texts of the old file are plain text now.
    EXPECT_EQ(Text("SELECT subject FROM messages WHERE id = 'm5'"), "F\u00fcnf");
    EXPECT_TRUE(IsStoredTextPlain(FConnection));
    EXPECT_EQ(Count("SELECT count(*) FROM attachments WHERE message_id = 'm2'"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM message_categories WHERE message_id = 'm1'"), 1);

    // Standard folders of the local account merged by kind, custom ones by name (any
    // case) or moved over with their parent link cleared; seven standard folders now.
    EXPECT_EQ(Strings(FConnection, "SELECT id FROM folders WHERE id LIKE 'f-%' ORDER BY id"),
        (std::vector<std::string> {"f-e-inbox", "f-e-proj", "f-l-priv", "f-l-sub"}));
    EXPECT_EQ(Text("SELECT account_id || ' ' || ifnull(parent_id, 'NULL') FROM folders WHERE id = 'f-l-sub'"), Exchange + " NULL");
    EXPECT_EQ(Count("SELECT count(DISTINCT folder_kind) FROM folders WHERE folder_kind BETWEEN 1 AND 7 AND account_id = '" + Exchange + "'"), 7);
    EXPECT_EQ(Text("SELECT display_name || ' ' || sort_order FROM folders WHERE id = '" + sent + "'"), "Gesendete Elemente 30");
    // Version 10 already had its German names; the old inbox name stays.
    EXPECT_EQ(Text("SELECT display_name FROM folders WHERE id = 'f-e-inbox'"), "Inbox");
    EXPECT_EQ(Strings(FConnection, "SELECT id || ' ' || folder_id || ' ' || sort_order FROM folder_favorites"),
        std::vector<std::string> {"f-e-inbox f-e-inbox 10"});

    // The queued move points at the merged folders and account.
    EXPECT_EQ(Text("SELECT account_id || ' ' || source_folder_id || ' ' || target_folder_id FROM mail_operations WHERE id = 'op1'"),
        Exchange + " f-e-inbox f-e-proj");

    // The first local calendar became the Exchange account's default; the second merged
    // into it.
    EXPECT_EQ(Strings(FConnection, "SELECT id || ' ' || ifnull(account_id, 'NULL') || ' ' || is_default FROM calendars"),
        std::vector<std::string> {"cal-l-1 " + Exchange + " 1"});
    EXPECT_EQ(Count("SELECT count(*) FROM appointments WHERE calendar_id = 'cal-l-1'"), 2);
    EXPECT_EQ(Text("SELECT account_id FROM signatures WHERE id = 'sig1'"), Exchange);

    // The old search index is replaced by the full-text table, filled for all messages.
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name IN ('message_search_index', 'idx_folders_sibling_name')"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM message_fts"), 6);
    EXPECT_EQ(Text("SELECT recipients FROM message_fts WHERE message_id = 'm2'"), " cc@example.org");
    EXPECT_EQ(Count("SELECT count(*) FROM message_fts WHERE message_fts MATCH '\"Zwe\"*'"), 1);

    // The rebuilt folder table carries both of its foreign keys.
    EXPECT_EQ(Strings(FConnection, "SELECT \"table\" || '.' || \"from\" FROM pragma_foreign_key_list('folders') ORDER BY \"from\""),
        (std::vector<std::string> {"accounts.account_id", "folders.parent_id"}));

    // Added columns stand at the end, in the order they were added; contacts.account_id
    // comes without a foreign key.
    const auto contacts = Columns(FConnection, "contacts");
    ASSERT_GE(contacts.size(), 19u);
    EXPECT_EQ(std::vector<std::string>(contacts.begin() + 15, contacts.begin() + 19),
        (std::vector<std::string> {"categories", "follow_up_utc", "is_private", "account_id"}));
    EXPECT_TRUE(Strings(FConnection, "SELECT \"from\" FROM pragma_foreign_key_list('contacts')").empty());
    EXPECT_EQ(Columns(FConnection, "contacts").size(), 51u);
    EXPECT_EQ(Columns(FConnection, "appointments").size(), 43u);
    EXPECT_EQ(Columns(FConnection, "tasks").size(), 44u);
    EXPECT_EQ(Columns(FConnection, "messages").size(), 38u);
    EXPECT_EQ(Columns(FConnection, "account_settings").size(), 24u);
    EXPECT_EQ(Columns(FConnection, "accounts").back(), "sort_order");
    const auto messages = Columns(FConnection, "messages");
    EXPECT_EQ(std::vector<std::string>(messages.end() - 3, messages.end()),
        (std::vector<std::string> {"body_length", "in_reply_to", "references_header"}));
    // Seeded after the upgrade.
    EXPECT_EQ(Count("SELECT count(*) FROM categories"), 7);
}

TEST_F(MigrationTest, UpgradedFileHasTheSameObjectsAsANewOne)
{
    Load({"v10-schema.sql", "v10-merge-data.sql"});
    UpgradeSchema(FConnection);
    TTempStore fresh("fresh");
    TSqliteConnection freshConnection;
    fresh.Open(freshConnection);
    UpgradeSchema(freshConnection);
    const std::string names = "SELECT type || ' ' || name FROM sqlite_master ORDER BY type, name";
    EXPECT_EQ(Strings(FConnection, names), Strings(freshConnection, names));
    for (const auto& table : SchemaTables()) {
        auto upgraded = Columns(FConnection, std::string(table.Name));
        auto created = Columns(freshConnection, std::string(table.Name));
        std::sort(upgraded.begin(), upgraded.end());
        std::sort(created.begin(), created.end());
        EXPECT_EQ(upgraded, created) << table.Name;
    }
}

TEST_F(MigrationTest, SecondRunOnAnUpgradedFileChangesNothing)
{
    Load({"v10-schema.sql", "v10-merge-data.sql"});
    UpgradeSchema(FConnection);
    const std::string once = Dump(FConnection);
    UpgradeSchema(FConnection);
    EXPECT_EQ(Dump(FConnection), once);
    EnsureSchema(FConnection);
    EXPECT_EQ(Dump(FConnection), once);
}

TEST_F(MigrationTest, Version9AlsoGetsGermanFolderNamesAndInboxFavorites)
{
    Load({"v10-schema.sql", "v10-merge-data.sql"});
    FConnection.Execute("UPDATE schema_info SET value = '9' WHERE key = 'schema_version'");
    UpgradeSchema(FConnection);

    EXPECT_EQ(Text("SELECT display_name FROM folders WHERE id = 'f-e-inbox'"), "Posteingang");
    EXPECT_EQ(Text("SELECT display_name FROM folders WHERE id = 'f-e-proj'"), "Projekte");
    // The local inbox was a favourite too until it merged into the Exchange inbox.
    EXPECT_EQ(Strings(FConnection, "SELECT folder_id FROM folder_favorites"), std::vector<std::string> {"f-e-inbox"});
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 6);
}

TEST_F(MigrationTest, Version1GetsTheAccountSettingsOfLaterVersionsAtTheEnd)
{
    Load({"v10-schema.sql"});
    FConnection.Execute("ALTER TABLE account_settings DROP COLUMN sync_limit;"
                        "ALTER TABLE account_settings DROP COLUMN auth_mode; ALTER TABLE account_settings DROP COLUMN oauth_provider;"
                        "ALTER TABLE account_settings DROP COLUMN oauth_client_id; ALTER TABLE account_settings DROP COLUMN oauth_tenant;"
                        "UPDATE schema_info SET value = '1' WHERE key = 'schema_version';"
                        "INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) "
                        "VALUES ('00000000-0000-4000-8000-0000000000b1', 'Privat', '', 'imap', '', '');"
                        "INSERT INTO account_settings(account_id, incoming_host) VALUES ('00000000-0000-4000-8000-0000000000b1', 'imap.example.org');");
    UpgradeSchema(FConnection);

    EXPECT_EQ(Columns(FConnection, "account_settings"),
        (std::vector<std::string> {"account_id", "incoming_host", "incoming_port", "incoming_security", "incoming_user", "outgoing_host",
            "outgoing_port", "outgoing_security", "outgoing_user", "credential_key", "sync_days", "sync_limit", "auth_mode", "oauth_provider",
            "oauth_client_id", "oauth_tenant", "oauth_authority", "oauth_resource", "caldav_url", "carddav_url", "dav_user", "dav_sync_state",
            "dav_address_book_names", "dav_task_list_names"}));
    EXPECT_EQ(Text("SELECT incoming_host || ' ' || sync_limit || ' ' || auth_mode || ' ' || oauth_tenant FROM account_settings"),
        "imap.example.org 250 password common");
    // The server account got its standard folders and default calendar.
    EXPECT_EQ(Count("SELECT count(*) FROM folders"), 7);
    EXPECT_EQ(Text("SELECT display_name || ' ' || color || ' ' || is_default FROM calendars WHERE id = '"
                  + StableEntityId("velmora-calendar", "00000000-0000-4000-8000-0000000000b1") + "'"),
        "Kalender 4281039060 1");
}

TEST_F(MigrationTest, Version10WithOnlyALocalAccountKeepsItsMail)
{
    Load({"v10-schema.sql", "v10-local-only-data.sql"});
    UpgradeSchema(FConnection);

    EXPECT_EQ(SchemaVersion(FConnection), 46);
    EXPECT_EQ(Strings(FConnection, "SELECT id FROM accounts"), std::vector<std::string> {Local});
    EXPECT_EQ(Strings(FConnection, "SELECT id FROM folders ORDER BY id"), (std::vector<std::string> {"f-l-inbox", "f-l-priv", "f-l-sub"}));
    EXPECT_EQ(Text("SELECT parent_id FROM folders WHERE id = 'f-l-sub'"), "f-l-priv");
    EXPECT_EQ(Strings(FConnection, "SELECT id || ' ' || folder_id FROM messages ORDER BY id"),
        (std::vector<std::string> {"m1 f-l-inbox", "m2 f-l-sub"}));
    EXPECT_EQ(Count("SELECT count(*) FROM attachments"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM signatures"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM account_settings"), 1);
    // The calendars are detached from the account, as without a server account before.
    EXPECT_EQ(Text("SELECT ifnull(account_id, 'NULL') FROM calendars WHERE id = 'cal-l-1'"), "NULL");
    EXPECT_EQ(Count("SELECT count(*) FROM appointments"), 1);
    EXPECT_TRUE(Strings(FConnection, "PRAGMA foreign_key_check").empty());
}

TEST_F(MigrationTest, Version18RebuildsTheFolderTableAndKeepsItsRows)
{
    Load({"v10-schema.sql", "v18-columns.sql"});
    ASSERT_EQ(SchemaVersion(FConnection), 18);
    UpgradeSchema(FConnection);

    EXPECT_EQ(SchemaVersion(FConnection), 46);
    EXPECT_EQ(Count("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(Strings(FConnection, "SELECT id || ' ' || ifnull(parent_id, '-') || ' ' || display_name FROM folders ORDER BY id"),
        (std::vector<std::string> {"f1 - Posteingang", "f2 f1 Unterordner", "f3 - Posteingang"}));
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM message_fts"), 2);
    EXPECT_EQ(Count("SELECT count(*) FROM folder_favorites"), 1);
    // Sort orders of version 16 and later are kept.
    EXPECT_EQ(Strings(FConnection, "SELECT sort_order FROM accounts ORDER BY sort_order"), (std::vector<std::string> {"10", "20"}));
    // Deleting a parent now takes its subfolder and that folder's messages.
    FConnection.Execute("DELETE FROM folders WHERE id = 'f1'");
    EXPECT_EQ(Count("SELECT count(*) FROM folders"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 1);
}

TEST_F(MigrationTest, FolderRebuildThatWouldBreakReferencesIsRolledBack)
{
    Load({"v10-schema.sql", "v18-columns.sql"});
    // A message whose folder does not exist, written while foreign keys were off.
    FConnection.Execute("PRAGMA foreign_keys=OFF;"
                        "INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) "
                        "VALUES ('orphan', '00000000-0000-4000-8000-0000000000b1', 'gone', 'c', '', '');"
                        "PRAGMA foreign_keys=ON;");
    const std::string before = Dump(FConnection);
    try {
        UpgradeSchema(FConnection);
        FAIL() << "no error";
    } catch (const Velmora::Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "The folder schema migration would break database references.");
    }
    EXPECT_EQ(Dump(FConnection), before);
    EXPECT_EQ(SchemaVersion(FConnection), 18);
    EXPECT_EQ(Count("PRAGMA foreign_keys"), 1);
    EXPECT_FALSE(FConnection.InTransaction());
}

TEST_F(MigrationTest, Version44GetsBarrierFlagsByTheQuickRepairAlone)
{
    const std::string red = StableEntityId("velmora-category", "red");
    MakeCurrentFileThen("DROP TABLE mail_mutation_barriers;"
                        "CREATE TABLE mail_mutation_barriers (message_id TEXT NOT NULL, account_id TEXT NOT NULL, source_folder_id TEXT NOT NULL, "
                        "target_folder_id TEXT NOT NULL DEFAULT '', message_server_id TEXT NOT NULL, operation_kind INTEGER NOT NULL, "
                        "expires_utc TEXT NOT NULL, PRIMARY KEY (message_id, operation_kind));"
                        "INSERT INTO mail_mutation_barriers VALUES ('m1', 'a', 's', 't', 'u1', 0, '2030-01-01T00:00:00.000Z'), "
                        "('m1', 'a', 's', '', 'u1', 2, '2030-01-01T00:00:00.000Z');"
                        "UPDATE schema_info SET value = '44' WHERE key = 'schema_version';"
                        // Seeded data that the full schema run would bring back.
                        "DELETE FROM categories WHERE id = '" + red + "';");
    ASSERT_TRUE(NeedsMutationBarrierMigration(FConnection));
    UpgradeSchema(FConnection);

    EXPECT_EQ(SchemaVersion(FConnection), 46);
    EXPECT_TRUE(IsSchemaCurrent(FConnection));
    EXPECT_EQ(Strings(FConnection, "SELECT message_id || ' ' || operation_kind || ' ' || target_folder_id || ' ' || bool_value || ' ' || expires_utc "
                                   "FROM mail_mutation_barriers ORDER BY operation_kind"),
        (std::vector<std::string> {"m1 0 t 0 2030-01-01T00:00:00.000Z", "m1 2  0 2030-01-01T00:00:00.000Z"}));
    EXPECT_EQ(Columns(FConnection, "mail_mutation_barriers").back(), "expires_utc");
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name IN ('idx_mail_mutation_barriers_account')"), 1);
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'mail_mutation_barriers_v44'"), 0);
    // The full schema run and the seed did not run.
    EXPECT_EQ(Count("SELECT count(*) FROM categories WHERE id = '" + red + "'"), 0);
}

TEST_F(MigrationTest, Version45OpenedTwiceUpgradesOnce)
{
    MakeCurrentFileThen("UPDATE schema_info SET value = '45' WHERE key = 'schema_version';");
    EXPECT_FALSE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_TRUE(IsSchemaCurrent(FConnection));
    const std::string once = Dump(FConnection);
    EXPECT_FALSE(NeedsMutationBarrierMigration(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_EQ(Dump(FConnection), once);
}

TEST_F(MigrationTest, CurrentFileGetsTheResourceKeyThatLetsResourcesWithoutServerIdIn)
{
    // The key as files of this version were written: every resource, server id or not.
    MakeCurrentFileThen("DROP INDEX idx_outlook_resource_identity;"
                        "CREATE UNIQUE INDEX idx_outlook_resource_identity ON outlook_resources(account_id, resource_kind, owner_address, server_id);"
                        "INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) VALUES ('a', 'A', '', 'exchange', '', '');"
                        "INSERT INTO outlook_resources(id, account_id, resource_kind, owner_address, server_id) VALUES "
                        "('r1', 'a', 8, 'me@example.org', ''), ('r2', 'a', 8, 'me@example.org', 'srv');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    const char* second = "INSERT INTO outlook_resources(id, account_id, resource_kind, owner_address, server_id) VALUES ('r3', 'a', 8, 'me@example.org', '')";
    ASSERT_THROW(FConnection.Execute(second), ESqliteError);

    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'idx_outlook_resource_identity'"),
        "CREATE UNIQUE INDEX idx_outlook_resource_identity ON outlook_resources(account_id, resource_kind, owner_address, server_id) WHERE server_id <> ''");
    FConnection.Execute(second);
    EXPECT_EQ(Count("SELECT count(*) FROM outlook_resources"), 3);
    EXPECT_THROW(
        FConnection.Execute("INSERT INTO outlook_resources(id, account_id, resource_kind, owner_address, server_id) VALUES ('r4', 'a', 8, 'me@example.org', 'srv')"),
        ESqliteError);
    // Opened again, the file is left as it is.
    const std::string once = Dump(FConnection);
    UpgradeSchema(FConnection);
    EXPECT_EQ(Dump(FConnection), once);
}

TEST_F(MigrationTest, FileMissingAMarkerColumnGetsTheFullRun)
{
    // Version 46 but pim_operations without bool_value: not current.
    MakeCurrentFileThen("ALTER TABLE pim_operations DROP COLUMN bool_value;"
                        "INSERT INTO pim_operations(id, entity_id, account_id, entity_kind, operation_kind, created_utc) VALUES ('p', 'e', 'a', 0, 0, '');");
    EXPECT_FALSE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_TRUE(IsSchemaCurrent(FConnection));
    EXPECT_EQ(Text("SELECT bool_value FROM pim_operations WHERE id = 'p'"), "0");
}

TEST_F(MigrationTest, NewerFileIsRefusedAndLeftUntouched)
{
    MakeCurrentFileThen("UPDATE schema_info SET value = '47' WHERE key = 'schema_version';"
                        "DROP TABLE task_tracking; ALTER TABLE messages DROP COLUMN native_properties_json;");
    const std::string before = Dump(FConnection);
    try {
        UpgradeSchema(FConnection);
        FAIL() << "no error";
    } catch (const Velmora::Core::EInvalidOperation& e) {
        EXPECT_STREQ(e.what(), "The database schema is newer than this application.");
    }
    EXPECT_EQ(Dump(FConnection), before);
    EXPECT_FALSE(FConnection.InTransaction());
}

TEST_F(MigrationTest, FailingStepRollsBackToTheOldVersion)
{
    // Two queued operations for one item, which the unique index of version 46 forbids:
    // the schema run fails late, after it has added columns and tables.
    MakeCurrentFileThen("DROP INDEX idx_pim_operations_entity; DROP TABLE task_tracking;"
                        "ALTER TABLE messages DROP COLUMN native_properties_json;"
                        "INSERT INTO pim_operations(id, entity_id, account_id, entity_kind, operation_kind, created_utc) VALUES "
                        "('p1', 'e', 'a', 1, 0, ''), ('p2', 'e', 'a', 1, 1, '');"
                        "UPDATE schema_info SET value = '40' WHERE key = 'schema_version';");
    const std::string before = Dump(FConnection);
    try {
        UpgradeSchema(FConnection);
        FAIL() << "no error";
    } catch (const ESqliteError& e) {
        EXPECT_EQ(e.ResultCode(), 19 /* SQLITE_CONSTRAINT */);
    }
    EXPECT_EQ(Dump(FConnection), before);
    EXPECT_EQ(SchemaVersion(FConnection), 40);
    EXPECT_FALSE(FConnection.InTransaction());
}

TEST_F(MigrationTest, VersionQueriesReadWhatTheFileHolds)
{
    EXPECT_EQ(SchemaVersion(FConnection), 0);
    EXPECT_FALSE(TableExists(FConnection, "schema_info"));
    EXPECT_FALSE(ColumnExists(FConnection, "schema_info", "key"));
    FConnection.Execute("CREATE TABLE schema_info (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL)");
    EXPECT_EQ(SchemaVersion(FConnection), 0);
    EXPECT_TRUE(ColumnExists(FConnection, "schema_info", "KEY"));
    for (const auto& [text, version] : std::vector<std::pair<std::string, int>> {{"12", 12}, {"abc", 0}, {"", 0}, {"4x", 0}, {"46", 46}}) {
        FConnection.Prepare("INSERT OR REPLACE INTO schema_info(key, value) VALUES ('schema_version', :v)").BindText(":v", text).Execute();
        EXPECT_EQ(SchemaVersion(FConnection), version) << text;
    }
    SetSchemaVersion(FConnection, 7);
    EXPECT_EQ(FConnection.QueryText("SELECT value FROM schema_info WHERE key = 'schema_version'"), "7");
}

TEST_F(MigrationTest, AccountSortOrderFollowsDefaultThenNameThenId)
{
    MakeCurrentFileThen("INSERT INTO accounts(id, display_name, email_address, provider, is_default, created_utc, updated_utc) VALUES "
                        "('c', 'beta', '', 'imap', 0, '', ''), ('b', 'Alpha', '', 'imap', 0, '', ''), ('a', 'alpha', '', 'imap', 0, '', ''), "
                        "('d', 'Zulu', '', 'imap', 1, '', '');");
    AssignAccountSortOrder(FConnection);
    EXPECT_EQ(Strings(FConnection, "SELECT id || sort_order FROM accounts ORDER BY sort_order"),
        (std::vector<std::string> {"d10", "a20", "b30", "c40"}));
}

TEST_F(MigrationTest, EncodedSearchIndexOfACurrentFileIsRebuiltOnceOverTheDecodedTexts)
{
    MakeCurrentFileThen(Fixture("v46-encoded-search-index.sql"));
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    ASSERT_FALSE(IsMessageSearchLayoutCurrent(FConnection));
    const auto matches = [&](const std::string& query) {
        return Strings(FConnection, "SELECT m.id FROM message_fts f JOIN messages m ON m.rowid = f.rowid WHERE message_fts MATCH '"
                + query + "' ORDER BY m.id");
    };
    // The old index: the placeholder is a word of its own, and "ro" a word of "Büro".
    ASSERT_EQ(matches("\"velmora\"*"), std::vector<std::string> {"m1"});
    ASSERT_EQ(matches("\"ro\"*"), (std::vector<std::string> {"m1", "m2"}));

    std::vector<std::pair<int64_t, int64_t>> progress;
    SetSchemaProgressObserver([&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
    UpgradeSchema(FConnection);
    SetSchemaProgressObserver({});

    EXPECT_TRUE(IsMessageSearchLayoutCurrent(FConnection));
    const std::string definition = Text("SELECT sql FROM sqlite_master WHERE name = 'message_fts'");
    EXPECT_NE(definition.find("content='message_search_source'"), std::string::npos) << definition;
    EXPECT_EQ(definition.find("prefix="), std::string::npos) << definition;
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::make_pair(int64_t {0}, int64_t {3}));
    EXPECT_NE(std::find(progress.begin(), progress.end(), std::make_pair(int64_t {3}, int64_t {3})), progress.end());
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name IN ('message_fts_content', 'idx_messages_folder_effective_date', "
                    "'idx_messages_folder_sender')"),
        2);
    StoreTesting::CheckMessageSearchIndex(FConnection);

    EXPECT_EQ(matches("\"velmora\"*"), std::vector<std::string> {});
    EXPECT_EQ(matches("\"ro\"*"), std::vector<std::string> {"m2"});
    EXPECT_EQ(matches("\"buro\"*"), std::vector<std::string> {"m1"});
    EXPECT_EQ(matches("\"j\u00fcrgen\"*"), std::vector<std::string> {"m1"});
    EXPECT_EQ(matches("recipients:cc"), std::vector<std::string> {"m2"});

    // The stored columns are plain text now (the file had the placeholder form), the
    // index still agrees with them, and new rows go to the new index.
    EXPECT_EQ(Text("SELECT subject FROM messages WHERE id = 'm1'"), "Neues B\u00fcro");
    FConnection.Execute("INSERT INTO message_fts(message_fts, rank) VALUES ('integrity-check', 1)");
    FConnection.Execute("INSERT INTO messages(id, account_id, folder_id, conversation_id, subject, created_utc, updated_utc) "
                        "VALUES ('m4', 'a1', 'f1', 'c4', 'M\u00fcnchen', '', '')");
    EXPECT_EQ(matches("munchen"), std::vector<std::string> {"m4"});

    // Once: a second open finds the marker and leaves the index alone.
    progress.clear();
    SetSchemaProgressObserver([&](int64_t done, int64_t total) { progress.emplace_back(done, total); });
    UpgradeSchema(FConnection);
    SetSchemaProgressObserver({});
    EXPECT_TRUE(progress.empty());
}

TEST_F(MigrationTest, CurrentFileWithoutBodyLengthsGetsTheColumnAndKeepsItWhoeverWrites)
{
    // A current file from before the column: the row already there keeps no length.
    MakeCurrentFileThen("DROP TRIGGER messages_body_length_insert; DROP TRIGGER messages_body_length_update;"
                        "ALTER TABLE messages DROP COLUMN body_length;"
                        "INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) "
                        "VALUES ('a', 'A', '', 'imap', '', '');"
                        "INSERT INTO folders(id, account_id, display_name) VALUES ('f', 'a', 'F');"
                        "INSERT INTO messages(id, account_id, folder_id, conversation_id, body_text, created_utc, updated_utc) "
                        "VALUES ('old', 'a', 'f', 'c', 'abc', '', '');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    ASSERT_TRUE(ColumnExists(FConnection, "messages", "body_length"));
    EXPECT_EQ(Text("SELECT typeof(body_length) FROM messages WHERE id = 'old'"), "null");

    // Every writer that leaves the length out or gets it wrong has it set from the
    // bodies (characters, as length() counts them), in the same statement.
    const auto length = [&](const std::string& id) {
        return Count("SELECT body_length FROM messages WHERE id = '" + id + "'");
    };
    FConnection.Execute("INSERT INTO messages(id, account_id, folder_id, conversation_id, body_text, body_html, created_utc, "
                        "updated_utc) VALUES ('new', 'a', 'f', 'c', 'hello', '<p>\u00e4</p>', '', '')");
    EXPECT_EQ(length("new"), 5 + 8);
    FConnection.Execute("UPDATE messages SET body_text = 'hi' WHERE id = 'new'");
    EXPECT_EQ(length("new"), 2 + 8);
    FConnection.Execute("UPDATE messages SET body_length = 99 WHERE id = 'new'");
    EXPECT_EQ(length("new"), 2 + 8);
    FConnection.Execute("UPDATE messages SET body_html = '' WHERE id IN ('new', 'old')");
    EXPECT_EQ(length("new"), 2);
    EXPECT_EQ(length("old"), 3);
    // Other changes leave the row alone: the row itself and its folder's count row
    // (once added to, once taken from) change, with no work of the length triggers.
    const int64_t before = Count("SELECT total_changes()");
    FConnection.Execute("UPDATE messages SET is_read = 1 WHERE id = 'new'");
    EXPECT_EQ(Count("SELECT total_changes()") - before, 3);

    // A second open finds everything in place.
    UpgradeSchema(FConnection);
    EXPECT_EQ(length("new"), 2);
}

// A current file from before the threading headers gets their columns on open; its
// messages keep empty ones and a repository writes and reads them.
TEST_F(MigrationTest, CurrentFileWithoutThreadHeadersGetsTheirColumns)
{
    MakeCurrentFileThen("ALTER TABLE messages DROP COLUMN in_reply_to; ALTER TABLE messages DROP COLUMN references_header;"
                        "INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) "
                        "VALUES ('a', 'A', '', 'imap', '', '');"
                        "INSERT INTO folders(id, account_id, display_name) VALUES ('f', 'a', 'F');"
                        "INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) "
                        "VALUES ('old', 'a', 'f', 'c', '', '');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT in_reply_to || '|' || references_header FROM messages WHERE id = 'old'"), "|");
    FConnection.Execute("UPDATE messages SET in_reply_to = '<a@x>', references_header = '<s@x> <a@x>' WHERE id = 'old'");
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT in_reply_to || '|' || references_header FROM messages WHERE id = 'old'"), "<a@x>|<s@x> <a@x>");
}

// A current file from before the appointments' iCalendar revision gets its column on open;
// its appointments are at revision 0, and a later value stays.
TEST_F(MigrationTest, CurrentFileWithoutAppointmentSequencesGetsTheirColumn)
{
    MakeCurrentFileThen("ALTER TABLE appointments DROP COLUMN ical_sequence;"
                        "INSERT INTO calendars(id, display_name) VALUES ('c', 'C');"
                        "INSERT INTO appointments(id, calendar_id, subject, start_utc, end_utc, created_utc, updated_utc) "
                        "VALUES ('old', 'c', 'S', '', '', '', '');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_EQ(Count("SELECT ical_sequence FROM appointments WHERE id = 'old'"), 0);
    FConnection.Execute("UPDATE appointments SET ical_sequence = 3 WHERE id = 'old'");
    UpgradeSchema(FConnection);
    EXPECT_EQ(Count("SELECT ical_sequence FROM appointments WHERE id = 'old'"), 3);
}

// A current file from before the bases of pending changes gets their column on open; a
// change it already queued reads with no base, and a later one stays.
TEST_F(MigrationTest, CurrentFileWithoutPendingChangeBasesGetsTheirColumn)
{
    MakeCurrentFileThen("ALTER TABLE pim_operations DROP COLUMN base_text;"
                        "INSERT INTO pim_operations(id, entity_id, account_id, entity_kind, operation_kind, created_utc) "
                        "VALUES ('p', 'e', 'a', 0, 0, '');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT entity_id || '|' || base_text FROM pim_operations WHERE id = 'p'"), "e|");
    FConnection.Execute("UPDATE pim_operations SET base_text = '{}' WHERE id = 'p'");
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT base_text FROM pim_operations WHERE id = 'p'"), "{}");
}

// A current file from before the DAV collections' own names gets their columns on open;
// its account settings read back with the names empty, and a later value stays.
TEST_F(MigrationTest, CurrentFileWithoutDavCollectionNamesGetsTheirColumns)
{
    MakeCurrentFileThen("ALTER TABLE account_settings DROP COLUMN dav_address_book_names;"
                        "ALTER TABLE account_settings DROP COLUMN dav_task_list_names;"
                        "INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) "
                        "VALUES ('a', 'A', 'a@x', 'imap', '', '');"
                        "INSERT INTO account_settings(account_id, carddav_url) VALUES ('a', 'https://dav.x/');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT carddav_url || '|' || dav_address_book_names || '|' || dav_task_list_names "
                   "FROM account_settings WHERE account_id = 'a'"),
        "https://dav.x/||");
    FConnection.Execute("UPDATE account_settings SET dav_address_book_names = 'Kontakte' WHERE account_id = 'a'");
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT dav_address_book_names FROM account_settings WHERE account_id = 'a'"), "Kontakte");
}

// The message counts per folder are derived: made from the rows of a file written before
// them, and made again from the rows when a file lost one of their triggers (an older
// tool's table rebuild) and its messages changed meanwhile.
TEST_F(MigrationTest, FolderCountsAreMadeFromTheRowsOfOlderFiles)
{
    const std::string stored = "SELECT group_concat(folder_id || ':' || message_count || '/' || unread_count, ' ') FROM "
                               "(SELECT * FROM message_folder_counts ORDER BY folder_id)";
    const std::string counted = "SELECT group_concat(folder_id || ':' || n || '/' || u, ' ') FROM (SELECT folder_id, "
                                "COUNT(*) AS n, SUM(is_read = 0) AS u FROM messages GROUP BY folder_id ORDER BY folder_id)";
    Load({"v10-schema.sql", "v10-merge-data.sql"});
    ASSERT_FALSE(TableExists(FConnection, "message_folder_counts"));
    UpgradeSchema(FConnection);
    EXPECT_FALSE(Text(counted).empty());
    EXPECT_EQ(Text(stored), Text(counted));

    FConnection.Execute("DROP TRIGGER messages_folder_counts_update; UPDATE messages SET is_read = 1 - is_read; "
                        "UPDATE messages SET folder_id = 'f-e-proj' WHERE id = 'm1'");
    ASSERT_NE(Text(stored), Text(counted));
    UpgradeSchema(FConnection);
    EXPECT_EQ(Text(stored), Text(counted));
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'messages_folder_counts_update'"), 1);
}

TEST_F(MigrationTest, CurrentFileWithoutTheMailOperationIndexesGetsThemAndTheQueueUsesThem)
{
    // A file as the previous build wrote it, with a queued operation.
    MakeCurrentFileThen("DROP INDEX idx_mail_operations_message; DROP INDEX idx_mail_mutation_barriers_expiry;"
                        "INSERT INTO mail_operations(id, message_id, account_id, source_folder_id, target_folder_id, "
                        "message_server_id, operation_kind, bool_value, text_value, created_utc, attempt_count, last_error) "
                        "VALUES ('o1', 'm1', 'a', 'f', '', '7', 2, 1, '', '1', 0, '');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    ASSERT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'idx_mail_operations_message'"), 0);

    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'idx_mail_operations_message'"),
        "CREATE INDEX idx_mail_operations_message ON mail_operations(message_id, operation_kind)");
    EXPECT_EQ(Count("SELECT count(*) FROM mail_operations INDEXED BY idx_mail_operations_message WHERE message_id = 'm1' "
                    "AND operation_kind = 2"),
        1);
    // The queue's replacement of a message's operation, as it asks it, goes through the index.
    std::string plan;
    auto q = FConnection.Prepare(
        "EXPLAIN QUERY PLAN DELETE FROM mail_operations WHERE message_id = 'm1' AND operation_kind = 2");
    while (q.Step())
        plan += q.ColumnText("detail") + "\n";
    EXPECT_NE(plan.find("idx_mail_operations_message"), std::string::npos) << plan;
    EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'idx_mail_mutation_barriers_expiry'"),
        "CREATE INDEX idx_mail_mutation_barriers_expiry ON mail_mutation_barriers(expires_utc)");
    plan.clear();
    auto expired = FConnection.Prepare("EXPLAIN QUERY PLAN DELETE FROM mail_mutation_barriers WHERE expires_utc <= '2'");
    while (expired.Step())
        plan += expired.ColumnText("detail") + "\n";
    EXPECT_NE(plan.find("idx_mail_mutation_barriers_expiry"), std::string::npos) << plan;
}

TEST_F(MigrationTest, CurrentFileWithoutTheAttachmentIndexGetsItAndADeletedMessagesAttachmentsUseIt)
{
    // A file as the previous build wrote it: every look-up of a message's attachments, and
    // the cascade of a message's deletion, read the whole attachments table.
    MakeCurrentFileThen("DROP INDEX idx_attachments_message;");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    ASSERT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'idx_attachments_message'"), 0);

    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'idx_attachments_message'"),
        "CREATE INDEX idx_attachments_message ON attachments(message_id)");
    std::string plan;
    auto q = FConnection.Prepare("EXPLAIN QUERY PLAN SELECT * FROM attachments WHERE message_id = 'm1'");
    while (q.Step())
        plan += q.ColumnText("detail") + "\n";
    EXPECT_NE(plan.find("idx_attachments_message"), std::string::npos) << plan;
}

TEST_F(MigrationTest, CurrentFileWithoutTheUnsentIndexGetsItOverItsRows)
{
    // A file as the previous build wrote it: this version, without the index of the
    // unsent messages, holding received, sent, queued and failed ones.
    MakeCurrentFileThen("DROP INDEX idx_messages_unsent;"
                        "INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) VALUES ('a', 'A', '', 'imap', '', '');"
                        "INSERT INTO folders(id, account_id, display_name) VALUES ('f', 'a', 'F');"
                        "INSERT INTO messages(id, account_id, folder_id, conversation_id, send_state, created_utc, updated_utc) VALUES "
                        "('m0', 'a', 'f', 'c', 0, '1', ''), ('m2', 'a', 'f', 'c', 2, '2', ''), ('m4', 'a', 'f', 'c', 4, '3', ''), "
                        "('m5', 'a', 'f', 'c', 5, '4', ''), ('m2b', 'a', 'f', 'c', 2, '0', '');");
    ASSERT_TRUE(IsSchemaCurrent(FConnection));
    ASSERT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'idx_messages_unsent'"), 0);

    UpgradeSchema(FConnection);
    EXPECT_EQ(Text("SELECT sql FROM sqlite_master WHERE name = 'idx_messages_unsent'"),
        "CREATE INDEX idx_messages_unsent ON messages(send_state, created_utc) WHERE send_state NOT IN (0, 4)");
    EXPECT_EQ(Text("SELECT group_concat(id, ' ') FROM (SELECT id FROM messages INDEXED BY idx_messages_unsent "
                   "WHERE send_state NOT IN (0, 4) ORDER BY send_state, created_utc)"),
        "m2b m2 m5");
    // The repository's question, as it asks it, is answered from the index.
    std::string plan;
    auto q = FConnection.Prepare("EXPLAIN QUERY PLAN SELECT * FROM messages WHERE send_state NOT IN (0, 4) AND send_state = 2 "
                                 "ORDER BY created_utc ASC");
    while (q.Step())
        plan += q.ColumnText("detail") + "\n";
    EXPECT_NE(plan.find("USING INDEX idx_messages_unsent (send_state=?)"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
    EXPECT_EQ(Text("PRAGMA integrity_check"), "ok");

    const std::string once = Dump(FConnection);
    UpgradeSchema(FConnection);
    EXPECT_EQ(Dump(FConnection), once);
}

// Search index rows that an earlier build left behind (the words of a message that went,
// under the rowid a later message took): the file's index is made again once from its
// messages, so that the store's search finds what the folder holds and nothing else.
TEST_F(MigrationTest, StaleSearchIndexRowsOfAnOlderFileAreClearedOnce)
{
    MakeCurrentFileThen(Fixture("v46-stale-search-rows.sql"));
    const std::string folder = "00000000-0000-4000-8000-00000000f001";
    const auto found = [&](const std::string& AText) {
        auto repository = TSqliteMailRepository::Create(&FConnection);
        int32_t total = -1;
        std::vector<std::string> subjects;
        for (const auto& message : repository->GetMessageSummaryPageForFolders(
                 {folder}, AText, 0, 50, total, false, Velmora::Domain::mmsReceived, true, -1, false))
            subjects.push_back(message.Subject);
        subjects.push_back("total " + std::to_string(total));
        return subjects;
    };
    // What the older file answers: the newcomer under the gone message's words.
    ASSERT_EQ(found("Lieferverzug"), (std::vector<std::string> {"Urlaub", "Lieferverzug Bestellung 4711", "total 2"}));

    UpgradeSchema(FConnection);
    EXPECT_TRUE(IsMessageSearchLayoutCurrent(FConnection));
    StoreTesting::CheckMessageSearchIndex(FConnection);
    EXPECT_EQ(found("Lieferverzug"), (std::vector<std::string> {"Lieferverzug Bestellung 4711", "total 1"}));
    EXPECT_EQ(found("Rechnung"), (std::vector<std::string> {"total 0"}));
    EXPECT_EQ(found("Urlaub"), (std::vector<std::string> {"Urlaub", "total 1"}));
    EXPECT_EQ(found("Dienstag"), (std::vector<std::string> {"Termin", "total 1"}));
    // The triggers are back: a message deleted now leaves the index with it.
    FConnection.Execute("DELETE FROM messages WHERE id = '00000000-0000-4000-8000-000000000001'");
    EXPECT_EQ(found("Lieferverzug"), (std::vector<std::string> {"total 0"}));
    StoreTesting::CheckMessageSearchIndex(FConnection);
}
