/*
 * Builds new store files with UpgradeSchema and checks what comes out: object names, column
 * orders, defaults, seeded rows, cascades, constraints and triggers. Most tests derive from
 * NewStoreTest, which hands them an upgraded store without mail and its open connection;
 * InsertMailTree then adds the rows they go on to change. The expected values are written out here
 * and compared with what SQLite reports. The test without full-text search changes the module
 * name, a setting not tied to a connection, and has to put it back before another test upgrades a
 * store.
 */
#include "Infrastructure/Store/Schema.h"

#include "Core/Ids.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"
#include "FullTextCheck.h"
#include "SchemaTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace Velmora::Infrastructure;
using namespace SchemaTestSupport;
using Velmora::Core::StableEntityId;

namespace {

// The names the schema is documented with, written out independently of the code's
// own lists.
const std::set<std::string> ExpectedTables = {
    // profile and mail
    "schema_info", "app_settings", "accounts", "account_settings", "folders", "folder_favorites", "messages", "attachments",
    "categories", "message_categories", "mail_rules", "quick_steps", "mail_operations", "mail_mutation_barriers",
    // PIM
    "calendars", "appointments", "contacts", "contact_members", "tasks", "notes", "reminder_states", "pim_operations",
    "recipient_history", "signatures", "writing_templates",
    // Outlook features
    "outlook_resources", "outlook_folder_permissions", "outlook_delegates", "outlook_capabilities", "meeting_tracking",
    "task_tracking", "outlook_conflicts", "microsoft365_groups", "compliance_labels", "outlook_server_rules", "outlook_quick_steps",
    "outlook_message_state", "outlook_search_folders", "conversation_preferences", "outlook_item_attachments", "outlook_working_hours",
    "outlook_directory_cache"};

// The virtual table and the shadow tables FTS5 creates for it. They are kept apart from the
// documented tables because a store built without the module has none of them.
const std::set<std::string> FullTextTables = {
    "message_fts", "message_fts_data", "message_fts_idx", "message_fts_docsize", "message_fts_config"};

// Holds the named indexes only. Those SQLite makes itself for primary keys and UNIQUE columns
// begin with sqlite_ and are filtered out by Names.
const std::set<std::string> ExpectedIndexes = {
    "idx_accounts_sort", "idx_folders_account", "idx_folders_parent", "idx_folders_server", "idx_folder_favorites_sort",
    "idx_messages_folder_date", "idx_messages_conversation", "idx_messages_search", "idx_mail_operations_account",
    "idx_mail_operations_message", "idx_mail_mutation_barriers_account", "idx_mail_mutation_barriers_expiry", "idx_attachments_message",
    "idx_appointments_range", "idx_appointments_calendar_range", "idx_tasks_due", "idx_tasks_view", "idx_tasks_owner", "idx_tasks_server",
    "idx_notes_owner", "idx_notes_updated", "idx_contacts_owner", "idx_contacts_server", "idx_contact_members_member", "idx_pim_operations_entity",
    "idx_pim_operations_account", "idx_recipient_history_search", "idx_writing_templates_account",
    "idx_outlook_resource_identity", "idx_outlook_permission_identity", "idx_outlook_delegate_identity",
    "idx_outlook_conflicts_pending", "idx_microsoft365_group_server", "idx_compliance_label_server",
    "idx_outlook_server_rule_server", "idx_outlook_quick_steps_sort", "idx_outlook_search_folders_sort",
    "idx_outlook_item_attachments_item", "idx_outlook_item_attachments_sync", "idx_task_tracking_task",
    "idx_outlook_directory_search", "idx_messages_folder_effective_date", "idx_messages_folder_sender",
    "idx_messages_folder_list_date", "idx_messages_folder_unread", "idx_outlook_message_state_snoozed",
    "idx_messages_folder_sync", "idx_messages_unsent"};

// Derived data outside the documented tables: the message counts per folder.
const std::set<std::string> DerivedTables = {"message_folder_counts"};

// The triggers that do not touch the full-text index: the eight below less the three
// messages_search ones. A store built without full-text search must have exactly these five.
const std::set<std::string> BodyLengthAndCountTriggers = {"messages_body_length_insert", "messages_body_length_update",
    "messages_folder_counts_insert", "messages_folder_counts_update", "messages_folder_counts_delete"};
const std::set<std::string> ExpectedTriggers = {"messages_search_insert", "messages_search_update", "messages_search_delete",
    "messages_body_length_insert", "messages_body_length_update", "messages_folder_counts_insert",
    "messages_folder_counts_update", "messages_folder_counts_delete"};

// Returns a set, so the order of creation plays no part in a comparison, while a missing name and
// an extra one both make it fail. The type is one of the words sqlite_master uses: table, index,
// trigger or view.
std::set<std::string> Names(TSqliteConnection& connection, const std::string& type)
{
    const auto names = Strings(connection, "SELECT name FROM sqlite_master WHERE type = '" + type + "' AND name NOT LIKE 'sqlite_%'");
    return {names.begin(), names.end()};
}

// GoogleTest makes a new fixture object for each test, so a test can drop triggers or delete
// accounts without another one seeing it. The store's directory is named after the running test,
// which keeps the files apart as well.
class NewStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FStore.Open(FConnection);
        UpgradeSchema(FConnection);
    }

    void Exec(const std::string& sql) { FConnection.Execute(sql); }
    int64_t Count(const std::string& sql) { return FConnection.QueryInteger(sql); }

    // A small mail tree: account a1 with settings, folder f1 > f2 > f3, messages in
    // f1 and f3 with an attachment, a category assignment and queue rows.
    void InsertMailTree()
    {
        // Parents stand before their children, since foreign keys are on and are checked as each
        // statement ends. Both messages leave is_read at its default, which makes them unread; the
        // folder counts and the search tests start from that. m1 has a To and a Cc address so that
        // the joined recipients column has two parts to show.
        Exec("INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) "
             "VALUES ('a1', 'Konto', 'a@example.org', 'imap', '', '');"
             "INSERT INTO account_settings(account_id) VALUES ('a1');"
             "INSERT INTO folders(id, account_id, parent_id, display_name) VALUES ('f1', 'a1', NULL, 'Eins'), "
             "('f2', 'a1', 'f1', 'Zwei'), ('f3', 'a1', 'f2', 'Drei');"
             "INSERT INTO folder_favorites(id, folder_id) VALUES ('f1', 'f1');"
             "INSERT INTO messages(id, account_id, folder_id, conversation_id, subject, to_addresses, cc_addresses, created_utc, updated_utc) "
             "VALUES ('m1', 'a1', 'f1', 'c', 'Hallo', 'to@x', 'cc@x', '', ''), ('m3', 'a1', 'f3', 'c', 'Tief', '', '', '', '');"
             "INSERT INTO attachments(id, message_id, file_name) VALUES ('at1', 'm3', 'a.pdf');"
             "INSERT INTO categories(id, name, color) VALUES ('k1', 'Kat', 1);"
             "INSERT INTO message_categories(message_id, category_id) VALUES ('m3', 'k1');"
             "INSERT INTO mail_operations(id, message_id, account_id, source_folder_id, message_server_id, operation_kind, created_utc) "
             "VALUES ('o1', 'm1', 'a1', 'f1', 's', 0, '');"
             "INSERT INTO mail_mutation_barriers(message_id, account_id, source_folder_id, message_server_id, operation_kind, expires_utc) "
             "VALUES ('m1', 'a1', 'f1', 's', 0, '');");
    }

    // Members are destroyed in reverse order, so the connection goes before the store removes the
    // directory. Keep this order when adding members.
    TTempStore FStore {"new"};
    TSqliteConnection FConnection;
};

}

TEST_F(NewStoreTest, HasEveryTableIndexAndTriggerAndNothingElse)
{
    // The full list is the sum of three: 42 documented tables, 5 for full text and 1 derived make
    // 48 tables in the file.
    std::set<std::string> tables = ExpectedTables;
    tables.insert(FullTextTables.begin(), FullTextTables.end());
    tables.insert(DerivedTables.begin(), DerivedTables.end());
    EXPECT_EQ(Names(FConnection, "table"), tables);
    EXPECT_EQ(Names(FConnection, "index"), ExpectedIndexes);
    EXPECT_EQ(Names(FConnection, "trigger"), ExpectedTriggers);
    // The view is the content source of message_fts: the index reads its column values from there.
    EXPECT_EQ(Names(FConnection, "view"), std::set<std::string> {"message_search_source"});
    // A set swallows a name listed twice without a word; the fixed sizes make an edit of the lists
    // show up here, too.
    EXPECT_EQ(ExpectedTables.size(), 42u);
    // The 36 of the schema, the two server-id look-up indexes, the two page indexes, the
    // list-order index, the unread and snooze indexes of the folder counts, and the
    // synchronizers' state index, the outbox's index of the unsent messages, and the mail
    // queue's indexes of a message's operations and of the barriers' expiry, and the
    // attachments' index of their message.
    EXPECT_EQ(ExpectedIndexes.size(), 48u);
}

TEST_F(NewStoreTest, IsStampedWithVersionAndApplicationId)
{
    // The version is read twice, from its row as plain SQL and below through SchemaVersion, so
    // that the function is held to the stored value. The row holds text, the function returns a
    // number.
    EXPECT_EQ(FConnection.QueryText("SELECT value FROM schema_info WHERE key = 'schema_version'"), "46");
    EXPECT_EQ(FConnection.QueryInteger("PRAGMA application_id"), 1447841106);
    EXPECT_EQ(SchemaVersion(FConnection), 46);
    EXPECT_TRUE(IsSchemaCurrent(FConnection));
    EXPECT_EQ(FConnection.QueryText("PRAGMA integrity_check"), "ok");
}

TEST_F(NewStoreTest, FullTextTableKeepsNoTextAndNoPrefixIndexes)
{
    // The comparison is by exact text, so even a changed space in the CREATE statement fails it.
    // The options matter to searches: UNINDEXED keeps message_id out of the terms,
    // remove_diacritics lets a query without the umlaut find a word with it, and without a prefix
    // option prefix searches run over the ordinary index.
    const std::string sql = FConnection.QueryText("SELECT sql FROM sqlite_master WHERE name = 'message_fts'");
    EXPECT_EQ(sql,
        "CREATE VIRTUAL TABLE message_fts USING fts5(message_id UNINDEXED,subject,from_name,from_address,recipients,preview,body_text,"
        "content='message_search_source',content_rowid='message_rowid',tokenize='unicode61 remove_diacritics 2')");
    // FTS5 makes a _content table only when it stores the text itself. With an external content
    // source there is none, so the triggers have to keep the index in step with the messages.
    EXPECT_EQ(Count("SELECT count(*) FROM sqlite_master WHERE name = 'message_fts_content'"), 0);
    EXPECT_EQ(FConnection.QueryText("SELECT value FROM schema_info WHERE key = 'message_search_layout'"), "decoded-text-2");
}
TEST_F(NewStoreTest, ColumnsStandInTheirDocumentedOrder)
{
    EXPECT_EQ(Columns(FConnection, "folders"),
        (std::vector<std::string> {"id", "account_id", "parent_id", "display_name", "folder_kind", "server_id", "sort_order", "unread_count", "sync_token"}));
    EXPECT_EQ(Columns(FConnection, "mail_mutation_barriers"),
        (std::vector<std::string> {"message_id", "account_id", "source_folder_id", "target_folder_id", "message_server_id", "operation_kind",
            "bool_value", "expires_utc"}));
    EXPECT_EQ(Columns(FConnection, "notes"),
        (std::vector<std::string> {"id", "account_id", "server_id", "owner_address", "owner_display_name", "is_shared", "is_read_only", "subject",
            "body", "color", "created_utc", "updated_utc", "has_attachments"}));
    const auto messages = Columns(FConnection, "messages");
    // An ASSERT, because the positions below would read past the end of a shorter vector.
    // Positions count from 0: updated_utc is at 34, and body_length, in_reply_to and
    // references_header follow at 35, 36 and 37, the last of the 38.
    ASSERT_EQ(messages.size(), 38u);
    EXPECT_EQ(messages[16], "native_message_class");
    EXPECT_EQ(messages[22], "has_reminder");
    EXPECT_EQ(messages[34], "updated_utc");
    EXPECT_EQ(messages[35], "body_length");
    EXPECT_EQ(messages[36], "in_reply_to");
    EXPECT_EQ(messages.back(), "references_header");
    EXPECT_EQ(Columns(FConnection, "contacts").size(), 51u);
    EXPECT_EQ(Columns(FConnection, "tasks").size(), 44u);
    const auto appointments = Columns(FConnection, "appointments");
    ASSERT_EQ(appointments.size(), 43u);
    EXPECT_EQ(appointments.back(), "ical_sequence");
}

TEST_F(NewStoreTest, DefaultsAreThoseOfTheRecords)
{
    InsertMailTree();
    // InsertMailTree names only account_id for this row, so each value read here is the column's
    // default and not something a caller wrote.
    auto settings = FConnection.Prepare("SELECT * FROM account_settings WHERE account_id = 'a1'");
    ASSERT_TRUE(settings.Step());
    EXPECT_EQ(settings.ColumnInteger("incoming_port"), 993);
    EXPECT_EQ(settings.ColumnText("incoming_security"), "tls");
    EXPECT_EQ(settings.ColumnInteger("outgoing_port"), 587);
    EXPECT_EQ(settings.ColumnText("outgoing_security"), "starttls");
    EXPECT_EQ(settings.ColumnText("auth_mode"), "password");
    EXPECT_EQ(settings.ColumnText("oauth_tenant"), "common");
    EXPECT_EQ(settings.ColumnInteger("sync_days"), 90);
    EXPECT_EQ(settings.ColumnInteger("sync_limit"), 250);
    Exec("INSERT INTO calendars(id, display_name) VALUES ('c1', 'K');"
         "INSERT INTO notes(id, created_utc, updated_utc) VALUES ('n1', '', '');"
         "INSERT INTO outlook_working_hours(account_id) VALUES ('a1');");
    // Both colors are larger than 2147483647 and would come out negative from a signed 32-bit
    // read; Count returns 64 bits.
    EXPECT_EQ(Count("SELECT color FROM calendars"), 4281571839);
    EXPECT_EQ(Count("SELECT color FROM notes"), 4294967040);
    EXPECT_EQ(FConnection.QueryText("SELECT days_of_week || '/' || start_minutes || '/' || end_minutes || '/' || time_zone FROM outlook_working_hours"),
        "Monday Tuesday Wednesday Thursday Friday/480/1080/UTC");
}

// The shared index check compares the index with its content: a change that bypassed
// the index (here an update while its trigger is gone) leaves stale terms and fails it.
TEST_F(NewStoreTest, SearchIndexCheckComparesTheIndexWithItsContent)
{
    InsertMailTree();
    // Run once on the untouched index first, so that the failure further down can only come from
    // the bypassed update and not from an index that was already stale.
    StoreTesting::CheckMessageSearchIndex(FConnection);
    Exec("DROP TRIGGER messages_search_update");
    // With the trigger gone the index keeps the term of 'Hallo', while the view it is compared
    // with already gives 'Anders'.
    Exec("UPDATE messages SET subject = 'Anders' WHERE id = 'm1'");
    EXPECT_ANY_THROW(StoreTesting::CheckMessageSearchIndex(FConnection));
}

TEST_F(NewStoreTest, FullTextRowsFollowTheSearchableColumnsOnly)
{
    InsertMailTree();
    // The index is checked against its content: a row taken out with other values than
    // it was made of would leave stale terms and fail the check.
    const auto indexIsSound = [&] { StoreTesting::CheckMessageSearchIndex(FConnection); };
    // Gives the ids of the matching messages in id order, found by joining on the rowid that the
    // index and messages share. The query is placed between single quotes, so it must not contain
    // one itself.
    const auto matches = [&](const std::string& query) {
        return Strings(FConnection, "SELECT m.id FROM message_fts f JOIN messages m ON m.rowid = f.rowid WHERE message_fts MATCH '"
                + query + "' ORDER BY m.id");
    };
    // The recipients column is made from both address fields: 'to@x' and 'cc@x' become 'to@x
    // cc@x', with one space between.
    EXPECT_EQ(FConnection.QueryText("SELECT message_id || '|' || subject || '|' || recipients FROM message_fts WHERE rowid = "
                                    "(SELECT rowid FROM messages WHERE id = 'm1')"),
        "m1|Hallo|to@x cc@x");
    // A quoted string followed by * is a prefix query, so "Hal" finds 'Hallo'; without the star it
    // would have to be the whole word. The tokenizer folds case, which is why the queries below
    // can be in lower case.
    EXPECT_EQ(matches("\"Hal\"*"), std::vector<std::string> {"m1"});
    indexIsSound();

    // Only the read state: the index is left alone (the message row and its folder's
    // count row, once added to and once taken from; no work of the index's triggers).
    const int64_t before = Count("SELECT total_changes()");
    Exec("UPDATE messages SET is_read = 1 WHERE id = 'm1'");
    // total_changes() also counts the rows changed by triggers, so work on the index hidden behind
    // the update would raise the difference above 3.
    EXPECT_EQ(Count("SELECT total_changes()") - before, 3);

    // Changes two indexed columns in one statement. The old terms have to be taken out with the
    // old values and the new ones put in: the tokenizer splits 'cc@x' at the @ into cc and x, so
    // afterwards cc must find nothing and neu must find m1.
    Exec("UPDATE messages SET cc_addresses = 'neu@x', subject = 'Büro' WHERE id = 'm1'");
    EXPECT_EQ(matches("recipients:neu"), std::vector<std::string> {"m1"});
    EXPECT_EQ(matches("recipients:cc"), std::vector<std::string> {});
    EXPECT_EQ(matches("hallo"), std::vector<std::string> {});
    // 'Büro' is indexed without its umlaut, so the plain spelling finds it.
    EXPECT_EQ(matches("subject:buro"), std::vector<std::string> {"m1"});
    indexIsSound();
    // The old terms must go with the row. A trigger that removed them by the first subject instead
    // of the current one would leave buro behind, which the check after it would report.
    Exec("DELETE FROM messages WHERE id = 'm1'");
    EXPECT_EQ(matches("buro"), std::vector<std::string> {});
    indexIsSound();
}

// Every kind of change to messages, by hand-written SQL as any writer could make it;
// after each the stored counts are those counted from the rows.
TEST_F(NewStoreTest, FolderCountsFollowEveryChangeOfTheMessages)
{
    InsertMailTree();
    // Writes the counts as folder:messages/unread, for example f2:3/1, in folder order so that the
    // text is stable. Over no rows group_concat gives NULL, which the step that empties the table
    // expects to read as an empty string.
    const std::string stored = "SELECT group_concat(folder_id || ':' || message_count || '/' || unread_count, ' ') FROM "
                               "(SELECT * FROM message_folder_counts ORDER BY folder_id)";
    // The same text worked out from the messages. is_read = 0 is 1 or 0 in SQLite, so the sum
    // counts the unread, and an is_read of 2 counts as read. A folder without messages makes no
    // group here, so its stored row has to disappear rather than stay at 0/0.
    const std::string counted = "SELECT group_concat(folder_id || ':' || n || '/' || u, ' ') FROM (SELECT folder_id, "
                                "COUNT(*) AS n, SUM(is_read = 0) AS u FROM messages GROUP BY folder_id ORDER BY folder_id)";
    // Returns the statement without a closing semicolon, so that two can be joined with one and
    // run as a single step.
    const auto insert = [](const std::string& id, const std::string& folder, int read) {
        return "INSERT INTO messages(id, account_id, folder_id, conversation_id, is_read, created_utc, updated_utc) VALUES ('"
            + id + "', 'a1', '" + folder + "', 'c', " + std::to_string(read) + ", '', '')";
    };
    // The steps build on each other, so one cannot be moved or left out alone. Traced for 'moved,
    // unread': f2 holds m4 and m5, both read, and f3 the unread m3; moving m3 gives f2:3/1 and
    // removes the row of f3. By the time f2 is deleted its messages have been moved to f3, which
    // is its child, so the cascade goes through a folder to reach them and leaves only m4 in f1.
    const struct {
        const char* Change;
        std::string Sql;
        const char* Expected;
    } steps[] = {
        {"the tree's two unread messages", "SELECT 1", "f1:1/1 f3:1/1"},
        {"a read and an unread message", insert("m4", "f2", 1) + ";" + insert("m5", "f2", 0), "f1:1/1 f2:2/1 f3:1/1"},
        {"read state only", "UPDATE messages SET is_read = 1 WHERE id = 'm5'", "f1:1/1 f2:2/0 f3:1/1"},
        {"the same read state again", "UPDATE messages SET is_read = 1, is_flagged = 1 WHERE id = 'm5'", "f1:1/1 f2:2/0 f3:1/1"},
        {"a read state that is neither 0 nor 1", "UPDATE messages SET is_read = 2 WHERE id = 'm1'", "f1:1/0 f2:2/0 f3:1/1"},
        {"moved, unread", "UPDATE messages SET folder_id = 'f2' WHERE id = 'm3'", "f1:1/0 f2:3/1"},
        {"moved and read at once", "UPDATE messages SET folder_id = 'f1', is_read = 0 WHERE id = 'm4'", "f1:2/1 f2:2/1"},
        {"a whole folder moved", "UPDATE messages SET folder_id = 'f3' WHERE folder_id = 'f2'", "f1:2/1 f3:2/1"},
        {"deleted", "DELETE FROM messages WHERE id = 'm1'", "f1:1/1 f3:2/1"},
        {"a folder deleted with its messages", "DELETE FROM folders WHERE id = 'f2'", "f1:1/1"},
        {"every message deleted", "DELETE FROM messages", ""},
        {"saved again after that", insert("m6", "f1", 0), "f1:1/1"},
    };
    for (const auto& step : steps) {
        Exec(step.Sql);
        // Compared with the literal and then with the fresh count: the first catches a mistake
        // shared by both queries, the second names a stored count that has drifted from the rows.
        EXPECT_EQ(FConnection.QueryText(stored), step.Expected) << step.Change;
        EXPECT_EQ(FConnection.QueryText(stored), FConnection.QueryText(counted)) << step.Change;
    }
}

TEST_F(NewStoreTest, DeletingAnAccountCascadesToItsDataButNotToTheQueues)
{
    InsertMailTree();
    // Puts at least one row into each table the two lists below name, together with the mail tree;
    // a table left empty would pass the first list without proving anything. Some rows hang on the
    // account only indirectly, such as mt1, which belongs to appointment ap1 of calendar c1.
    Exec("INSERT INTO calendars(id, account_id, display_name) VALUES ('c1', 'a1', 'K');"
         "INSERT INTO appointments(id, calendar_id, subject, start_utc, end_utc, created_utc, updated_utc) VALUES ('ap1', 'c1', 's', '', '', '', '');"
         "INSERT INTO contacts(id, account_id, display_name, created_utc, updated_utc) VALUES ('ct1', 'a1', 'X', '', '');"
         "INSERT INTO tasks(id, account_id, subject, created_utc, updated_utc) VALUES ('t1', 'a1', 'T', '', '');"
         "INSERT INTO notes(id, account_id, created_utc, updated_utc) VALUES ('n1', 'a1', '', '');"
         "INSERT INTO signatures(id, account_id, name) VALUES ('s1', 'a1', 'S');"
         "INSERT INTO writing_templates(id, account_id, name) VALUES ('w1', 'a1', 'W');"
         "INSERT INTO pim_operations(id, entity_id, account_id, entity_kind, operation_kind, created_utc) VALUES ('p1', 't1', 'a1', 1, 0, '');"
         "INSERT INTO reminder_states(entity_id, entity_kind) VALUES ('t1', 1);"
         "INSERT INTO recipient_history(address, last_used_utc) VALUES ('x@y', '');"
         "INSERT INTO outlook_resources(id, account_id, resource_kind) VALUES ('r1', 'a1', 0);"
         "INSERT INTO outlook_folder_permissions(id, resource_id) VALUES ('fp1', 'r1');"
         "INSERT INTO outlook_delegates(id, account_id, user_address) VALUES ('d1', 'a1', 'u');"
         "INSERT INTO outlook_capabilities(account_id, feature) VALUES ('a1', 3);"
         "INSERT INTO outlook_conflicts(id, account_id, entity_kind, detected_utc) VALUES ('x1', 'a1', 'task', '');"
         "INSERT INTO microsoft365_groups(id, account_id, server_id) VALUES ('g1', 'a1', 'g');"
         "INSERT INTO compliance_labels(id, account_id, server_id, label_kind) VALUES ('l1', 'a1', 'l', 0);"
         "INSERT INTO outlook_server_rules(id, account_id, name) VALUES ('sr1', 'a1', 'R');"
         "INSERT INTO outlook_quick_steps(id, account_id, name) VALUES ('q1', 'a1', 'Q');"
         "INSERT INTO outlook_search_folders(id, account_id, name) VALUES ('sf1', 'a1', 'S');"
         "INSERT INTO outlook_working_hours(account_id) VALUES ('a1');"
         "INSERT INTO outlook_directory_cache(account_id, address, cached_utc) VALUES ('a1', 'd@x', '');"
         "INSERT INTO outlook_message_state(message_id) VALUES ('m1');"
         "INSERT INTO meeting_tracking(id, appointment_id) VALUES ('mt1', 'ap1');"
         "INSERT INTO task_tracking(id, task_id) VALUES ('tt1', 't1');"
         "INSERT INTO conversation_preferences(account_id, conversation_id, updated_utc) VALUES ('a1', 'c', '');"
         "INSERT INTO outlook_item_attachments(id, item_id, item_kind, file_name) VALUES ('ia1', 't1', 'task', 'f');");

    // One statement has to clear everything, also over several steps: the account takes calendar
    // c1, that takes ap1, and that takes mt1. Likewise resource r1 takes its permission fp1.
    Exec("DELETE FROM accounts WHERE id = 'a1'");

    for (const char* table : {"account_settings", "folders", "folder_favorites", "messages", "attachments", "message_categories", "calendars",
             "appointments", "contacts", "tasks", "notes", "signatures", "writing_templates", "outlook_resources", "outlook_folder_permissions",
             "outlook_delegates", "outlook_capabilities", "outlook_conflicts", "microsoft365_groups", "compliance_labels", "outlook_server_rules",
             "outlook_quick_steps", "outlook_search_folders", "outlook_working_hours", "outlook_directory_cache", "outlook_message_state",
             "meeting_tracking", "task_tracking", "message_fts"})
        EXPECT_EQ(Count(std::string("SELECT count(*) FROM ") + table), 0) << table;
    // These rows outlive the account although several carry its id, since no cascade reaches them.
    // Adding a cascading foreign key to one of these tables would lose queued operations along
    // with the account and fail here.
    for (const char* table : {"mail_operations", "mail_mutation_barriers", "pim_operations", "reminder_states", "recipient_history",
             "conversation_preferences", "outlook_item_attachments", "categories"})
        EXPECT_GT(Count(std::string("SELECT count(*) FROM ") + table), 0) << table;
}

TEST_F(NewStoreTest, DeletingAFolderTakesItsWholeSubtree)
{
    InsertMailTree();
    // f1 is the parent of f2 and f2 that of f3, so the delete has to go down two levels. The
    // attachment hangs on m3 in f3, the deepest point of the tree, and shows that the cascade went
    // all the way.
    Exec("DELETE FROM folders WHERE id = 'f1'");
    EXPECT_EQ(Count("SELECT count(*) FROM folders"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM messages"), 0);
    EXPECT_EQ(Count("SELECT count(*) FROM attachments"), 0);
}

TEST_F(NewStoreTest, ConstraintsRefuseWhatTheSchemaForbids)
{
    InsertMailTree();
    // These rows must be accepted, and each sets up a refusal below. r1 and r2 share the account
    // and have no server id, which the unique index allows because it covers only rows with a
    // server id that is not empty; r3 takes 'srv', so that r4 is the one to collide.
    Exec("INSERT INTO contacts(id, display_name, created_utc, updated_utc) VALUES ('list', 'L', '', ''), ('p', 'P', '', '');"
         "INSERT INTO contact_members(list_id, member_id) VALUES ('list', 'p');"
         "INSERT INTO pim_operations(id, entity_id, account_id, entity_kind, operation_kind, created_utc) VALUES ('p1', 'e', 'a1', 1, 0, '');"
         "INSERT INTO recipient_history(address, last_used_utc) VALUES ('Max@Example.org', '');"
         "INSERT INTO outlook_server_rules(id, account_id, name) VALUES ('r1', 'a1', 'A'), ('r2', 'a1', 'B');"
         "INSERT INTO outlook_server_rules(id, account_id, server_id, name) VALUES ('r3', 'a1', 'srv', 'C');");
    // In order: a folder made a favorite twice, a list as its own member, a second operation for
    // the same entity, an address differing only in case, a server id taken within the account, a
    // state without its message, a category name already in use and a message in a folder that
    // does not exist.
    const char* refused[] = {
        "INSERT INTO folder_favorites(id, folder_id) VALUES ('again', 'f1')",
        "INSERT INTO contact_members(list_id, member_id) VALUES ('list', 'list')",
        "INSERT INTO pim_operations(id, entity_id, account_id, entity_kind, operation_kind, created_utc) VALUES ('p2', 'e', 'a1', 1, 1, '')",
        "INSERT INTO recipient_history(address, last_used_utc) VALUES ('max@example.ORG', '')",
        "INSERT INTO outlook_server_rules(id, account_id, server_id, name) VALUES ('r4', 'a1', 'srv', 'D')",
        "INSERT INTO outlook_message_state(message_id) VALUES ('no-such-message')",
        "INSERT INTO categories(id, name, color) VALUES ('k2', 'Kat', 2)",
        "INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) VALUES ('mx', 'a1', 'nofolder', 'c', '', '')",
    };
    for (const char* sql : refused) {
        try {
            Exec(sql);
            // Reached only when the statement went through. ADD_FAILURE records the failure and
            // goes on, so the remaining statements are still tried.
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const ESqliteError& e) {
            // The code tells a refusal by a constraint from a mistake in the SQL itself, such as a
            // misspelled column, which would throw with another code and otherwise pass as a
            // refusal.
            EXPECT_EQ(e.ResultCode(), 19 /* SQLITE_CONSTRAINT */) << sql;
        }
    }
    // A category named by a quick step: the step loses its category.
    Exec("INSERT INTO quick_steps(id, name, action_kind, category_id) VALUES ('qs', 'Q', 1, 'k1'); DELETE FROM categories WHERE id = 'k1';");
    // ifnull turns the missing category into the word NULL, which tells it apart from an empty
    // string. That the row is found at all shows the step was kept.
    EXPECT_EQ(FConnection.QueryText("SELECT ifnull(category_id, 'NULL') FROM quick_steps WHERE id = 'qs'"), "NULL");
}

TEST_F(NewStoreTest, SeedsDefaultCategoriesQuickStepsAndSetting)
{
    // Key is not stored under that name; it is the input from which the row's id is derived. Color
    // has 64 bits because the values, such as 0xFFE74856, do not fit a signed 32-bit integer.
    struct TCategory {
        const char* Key;
        const char* Name;
        int64_t Color;
    };
    const TCategory categories[] = {{"red", "Rote Kategorie", 0xFFE74856}, {"orange", "Orange Kategorie", 0xFFFF8C00},
        {"yellow", "Gelbe Kategorie", 0xFFFFC83D}, {"green", "Grüne Kategorie", 0xFF16A765}, {"blue", "Blaue Kategorie", 0xFF2B78D4},
        {"purple", "Violette Kategorie", 0xFF8E44AD}};
    // The loop below finds the six by id; the total makes sure there is no seventh.
    EXPECT_EQ(Count("SELECT count(*) FROM categories"), 6);
    for (const auto& category : categories) {
        auto statement = FConnection.Prepare("SELECT name, color, shortcut FROM categories WHERE id = :id");
        // The id is computed again from the same two strings, so changing either of them in the
        // seeding code would give the default a new identity and fail here.
        statement.BindText(":id", StableEntityId("velmora-category", category.Key));
        ASSERT_TRUE(statement.Step()) << category.Key;
        EXPECT_EQ(statement.ColumnText("name"), category.Name);
        EXPECT_EQ(statement.ColumnInteger("color"), category.Color);
        EXPECT_EQ(statement.ColumnText("shortcut"), "");
    }
    // Read in sort order, so the two steps are told apart by position: archive first, then
    // mark-read, which stands at 20.
    auto steps = FConnection.Prepare("SELECT id, name, sort_order, action_kind, target_folder_kind, forward_to, category_id FROM quick_steps ORDER BY sort_order");
    ASSERT_TRUE(steps.Step());
    EXPECT_EQ(steps.ColumnText("id"), StableEntityId("velmora-quickstep", "archive"));
    EXPECT_EQ(steps.ColumnText("name"), "In Archiv verschieben");
    EXPECT_EQ(steps.ColumnInteger("action_kind"), 0);
    EXPECT_EQ(steps.ColumnInteger("target_folder_kind"), 6);
    EXPECT_TRUE(steps.IsNull("category_id"));
    ASSERT_TRUE(steps.Step());
    EXPECT_EQ(steps.ColumnText("id"), StableEntityId("velmora-quickstep", "mark-read"));
    EXPECT_EQ(steps.ColumnText("name"), "Als gelesen markieren");
    EXPECT_EQ(steps.ColumnInteger("sort_order"), 20);
    EXPECT_EQ(steps.ColumnInteger("action_kind"), 2);
    EXPECT_EQ(steps.ColumnInteger("target_folder_kind"), 0);
    // No third row: exactly two quick steps are seeded.
    EXPECT_FALSE(steps.Step());
    EXPECT_EQ(FConnection.QueryText("SELECT value FROM app_settings WHERE key = 'remote_images'"), "block_unknown");
}

TEST_F(NewStoreTest, SecondRunChangesNothing)
{
    InsertMailTree();
    const std::string before = Dump(FConnection);
    // Taken before the second run, as the scheduler of this file has already counted the writes
    // made until now. Only the difference says something about the second run.
    const int64_t writes = WriteSchedulerForFile(FStore.File()).Metrics().TotalWrites;
    UpgradeSchema(FConnection); // current: only the checks, no write lease
    EXPECT_EQ(Dump(FConnection), before);
    EXPECT_EQ(WriteSchedulerForFile(FStore.File()).Metrics().TotalWrites, writes);
    // The routines themselves, run again, only rebuild their two indexes identically.
    RebuildFolderTable(FConnection);
    // Called directly, past the check that the schema is current, so the routines really run. They
    // have to bear a filled store: the mail tree is in it, and the dump must come out the same,
    // row for row.
    EnsureSchema(FConnection);
    SeedDefaultData(FConnection);
    EXPECT_EQ(Dump(FConnection), before);
}

TEST_F(NewStoreTest, SeedBringsBackDeletedDefaultsButSkipsTakenNames)
{
    const std::string red = StableEntityId("velmora-category", "red");
    // Gives the name of the deleted default to a category with another id. Category names are
    // unique, so putting the default back would break the constraint; the quick steps have no such
    // rival.
    Exec("DELETE FROM categories WHERE id = '" + red + "'; INSERT INTO categories(id, name, color) VALUES ('mine', 'Rote Kategorie', 5);"
         "DELETE FROM quick_steps;");
    SeedDefaultData(FConnection);
    // The default stays away and the user's category keeps its color 5, while both quick steps
    // return. Seeding therefore goes entry by entry: one that is skipped does not stop the others.
    EXPECT_EQ(Count("SELECT count(*) FROM categories WHERE id = '" + red + "'"), 0);
    EXPECT_EQ(Count("SELECT color FROM categories WHERE name = 'Rote Kategorie'"), 5);
    EXPECT_EQ(Count("SELECT count(*) FROM quick_steps"), 2);
}

TEST(StoreWithoutFullTextSearch, BuildsEverythingElse)
{
    TTempStore store("nofts");
    TSqliteConnection connection;
    store.Open(connection);
    // A module name SQLite does not know makes creating the virtual table fail, which stands in
    // for a library built without FTS5.
    SetFullTextModule("fts5_unavailable_in_this_build");
    try {
        UpgradeSchema(connection);
    } catch (...) {
        // Restored on this path as well before the exception goes on; otherwise the stores of
        // later tests would be built without full-text search and fail for no reason of their own.
        SetFullTextModule("fts5");
        throw;
    }
    SetFullTextModule("fts5");

    std::set<std::string> tables = ExpectedTables;
    tables.insert(DerivedTables.begin(), DerivedTables.end());
    EXPECT_EQ(Names(connection, "table"), tables);
    EXPECT_EQ(Names(connection, "index"), ExpectedIndexes);
    // No messages_search trigger may exist here: it would name a table that is missing and make
    // each matching write to messages fail.
    EXPECT_EQ(Names(connection, "trigger"), BodyLengthAndCountTriggers);
    // Asked after the module name is back at fts5, so a file without the search table still counts
    // as current.
    EXPECT_TRUE(IsSchemaCurrent(connection));
    // Inserts, updates and deletes a message, one statement for each kind of trigger. An error in
    // one of them throws and fails the test, so no further expectation is needed.
    connection.Execute("INSERT INTO accounts(id, display_name, email_address, provider, created_utc, updated_utc) VALUES ('a', 'A', '', 'imap', '', '');"
                       "INSERT INTO folders(id, account_id, display_name) VALUES ('f', 'a', 'F');"
                       "INSERT INTO messages(id, account_id, folder_id, conversation_id, created_utc, updated_utc) VALUES ('m', 'a', 'f', 'c', '', '');"
                       "UPDATE messages SET subject = 'x'; DELETE FROM messages;");
}

TEST(StoreSchemaDefinitions, AddedColumnsKeepTheirTableDefinition)
{
    // Definition is the part after the column's name: type, NOT NULL and default. SQLite accepts a
    // new NOT NULL column on an existing table only with a default that is not NULL, as both of
    // these have.
    EXPECT_EQ(SchemaColumn("account_settings", "sync_limit").Definition, "INTEGER NOT NULL DEFAULT 250");
    EXPECT_EQ(SchemaColumn("contacts", "certificates_json").Definition, "TEXT NOT NULL DEFAULT '[]'");
    // An unknown column throws instead of giving an empty definition, which would otherwise end up
    // in a statement as a column without type or default.
    EXPECT_THROW(SchemaColumn("contacts", "no_such_column"), Velmora::Core::EArgumentException);
    // The condition belongs to the index: without it the empty server ids of two rules in one
    // account would collide, which ConstraintsRefuseWhatTheSchemaForbids relies on not happening
    // for r1 and r2.
    EXPECT_EQ(CreateIndexSql(FindSchemaIndex("idx_outlook_server_rule_server")),
        "CREATE UNIQUE INDEX IF NOT EXISTS idx_outlook_server_rule_server ON outlook_server_rules(account_id, server_id) WHERE server_id <> ''");
}
