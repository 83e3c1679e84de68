/*
 * Brings an SQLite store file, new or older, to the current schema in place. UpgradeSchema leads
 * the way: it runs the barrier migration, the folder rebuild, the full schema routine and the
 * seeding when the file is out of date, then checks for later additions one by one. A step takes
 * the write lease after its check has found work, and the changes are written so that they can be
 * repeated on a file that has them already. Order matters: columns come before indexes, the search
 * layout before the rewrite to plain text, and the version number at the end of its transaction.
 * The full-text module name and the progress observer belong to the whole process, each behind its
 * own mutex.
 */
#include "Infrastructure/Store/Migrations.h"

#include "Domain/DisplayNames.h"

#include "Core/Exceptions.h"
#include "Core/Ids.h"
#include "Core/Utf8.h"
#include "Infrastructure/Store/DatabaseWriter.h"
#include "Infrastructure/Store/Schema.h"
#include "Infrastructure/Store/Sqlite.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <vector>

namespace Velmora::Infrastructure {

namespace {

// The one result code that RewriteStoredTextTable passes over: a row whose new text breaks a
// constraint is skipped, while other errors are thrown on.
constexpr int SqliteConstraintCode = 19; // SQLITE_CONSTRAINT

// Guards FullTextModuleName, which belongs to the process and not to one connection.
std::mutex FullTextModuleLock;
// Goes into the CREATE statement of message_fts and is compared with the engine's "no such module"
// message. A name that the engine does not know leads EnsureMessageSearchLayout down its path
// without full text.
std::string FullTextModuleName = "fts5";

// Joins the statement from text, since SQLite can bind values but not names or definitions; the
// arguments therefore have to be constants of the code, not data. A column that exists already
// makes the statement fail, which is why both callers ask ColumnExists first.
void AddColumn(TSqliteConnection& connection, std::string_view table, std::string_view column, std::string_view definition)
{
    std::string sql = "ALTER TABLE ";
    sql.append(table).append(" ADD COLUMN ").append(column).append(" ").append(definition);
    connection.Execute(sql);
}

// Adds the column with its definition from the schema when the table lacks it; true
// when it was added.
bool AddColumnIfMissing(TSqliteConnection& connection, std::string_view table, std::string_view column)
{
    if (ColumnExists(connection, table, column))
        return false;
    // The definition has to be one that ALTER TABLE ADD COLUMN accepts: no PRIMARY KEY or UNIQUE,
    // and NOT NULL only with a default other than NULL, because the rows already there take the
    // default.
    AddColumn(connection, table, column, SchemaColumn(table, column).Definition);
    return true;
}

// Looks at each column on its own, so a table that has some of them gets just the rest, in the
// order given. The results are dropped; a caller that must act on a fresh column, as EnsureSchema
// does for sort_order, calls AddColumnIfMissing itself.
void AddColumnsIfMissing(TSqliteConnection& connection, std::string_view table, std::initializer_list<std::string_view> columns)
{
    for (std::string_view column : columns)
        AddColumnIfMissing(connection, table, column);
}

// The name must be a table of the schema, as the pointer found for it is used directly. A table
// already in the file stays as it is, old columns included, so bringing it up to date is left to
// AddColumnIfMissing.
void CreateTable(TSqliteConnection& connection, std::string_view name)
{
    const TSchemaTable* table = FindSchemaTable(name);
    connection.Execute(CreateTableSql(*table));
}

// Whether the file holds a table, index or trigger (type as sqlite_master names it) of this name.
bool SchemaObjectExists(TSqliteConnection& connection, std::string_view type, std::string_view name)
{
    // The comparison is exact, so a name has to be spelled as it was created, whereas ColumnExists
    // ignores ASCII case. SQLite lists virtual tables such as message_fts under the type "table"
    // as well.
    auto query = connection.Prepare("SELECT COUNT(*) FROM sqlite_master WHERE type=:type AND name=:name");
    query.BindText(":type", type);
    query.BindText(":name", name);
    return query.Step() && query.ColumnInteger(0) > 0;
}

// The columns of the index must be in the table by now, because SQLite looks them up when it
// creates the index.
void CreateIndex(TSqliteConnection& connection, std::string_view name)
{
    connection.Execute(CreateIndexSql(FindSchemaIndex(name)));
}

// The body-length column of messages and the triggers that keep it, on a file of the
// current version written before it had them. Rows already there keep NULL, which the
// readers take as "compute the lengths"; a check only, without the write lease, when
// all is there.
bool HasMessageBodyLengths(TSqliteConnection& connection)
{
    if (!ColumnExists(connection, "messages", "body_length"))
        return false;
    // The column alone is not enough: with one trigger gone, later writes would leave lengths that
    // no longer fit the text. A single missing trigger therefore sends the file through
    // EnsureMessageBodyLengths again.
    for (const auto& trigger : MessageBodyLengthTriggers())
        if (!SchemaObjectExists(connection, "trigger", trigger.Name))
            return false;
    return true;
}

// The threading headers of messages (In-Reply-To, References), added to files of the
// current version written before them; rows already there keep empty texts.
bool HasMessageThreadColumns(TSqliteConnection& connection)
{
    // Both have to be there; if one is missing, the ensure step adds that one and leaves the other
    // alone.
    return ColumnExists(connection, "messages", "in_reply_to") && ColumnExists(connection, "messages", "references_header");
}

void EnsureMessageThreadColumns(TSqliteConnection& connection)
{
    AddColumnsIfMissing(connection, "messages", {"in_reply_to", "references_header"});
}

// The iCalendar revision of appointments, added to files of the current version written
// before it; rows already there are at revision 0, as the program wrote them.
bool HasAppointmentSequence(TSqliteConnection& connection) { return ColumnExists(connection, "appointments", "ical_sequence"); }

void EnsureAppointmentSequence(TSqliteConnection& connection) { AddColumnIfMissing(connection, "appointments", "ical_sequence"); }

// The DAV collections' own names of an account, added to files of the current version
// written before them; empty until the account's next run lists its collections.
bool HasDavCollectionNames(TSqliteConnection& connection)
{
    return ColumnExists(connection, "account_settings", "dav_address_book_names")
        && ColumnExists(connection, "account_settings", "dav_task_list_names");
}

void EnsureDavCollectionNames(TSqliteConnection& connection)
{
    AddColumnsIfMissing(connection, "account_settings", {"dav_address_book_names", "dav_task_list_names"});
}

// What a pending change of a contact or task is based on, added to files of the current
// version written before it; changes already queued keep an empty base ("not known").
bool HasPimOperationBases(TSqliteConnection& connection) { return ColumnExists(connection, "pim_operations", "base_text"); }

void EnsurePimOperationBases(TSqliteConnection& connection) { AddColumnIfMissing(connection, "pim_operations", "base_text"); }

bool HasMailOperationSentMarks(TSqliteConnection& connection) { return ColumnExists(connection, "mail_operations", "sent_mark"); }

void EnsureMailOperationSentMarks(TSqliteConnection& connection) { AddColumnIfMissing(connection, "mail_operations", "sent_mark"); }

// The column comes before the triggers that keep it, so no trigger is left working on a column
// that does not exist. EnsureSchema and the list in UpgradeSchema both call this inside a
// transaction of theirs, so column and triggers arrive together or not at all.
void EnsureMessageBodyLengths(TSqliteConnection& connection)
{
    AddColumnIfMissing(connection, "messages", "body_length");
    for (const auto& trigger : MessageBodyLengthTriggers())
        connection.Execute(trigger.Sql);
}

// The folder counts and the triggers that keep them. A check only, without the write
// lease, when all is there.
bool HasMessageFolderCounts(TSqliteConnection& connection)
{
    if (!TableExists(connection, "message_folder_counts"))
        return false;
    // A table without all its triggers counts as missing, since its numbers may have missed
    // writes; EnsureMessageFolderCounts then counts anew.
    for (const auto& trigger : MessageFolderCountTriggers())
        if (!SchemaObjectExists(connection, "trigger", trigger.Name))
            return false;
    return true;
}

// Counts made from the messages as they are, and the triggers that keep them from here
// on, in the caller's transaction: rows written while a trigger was missing (by a build
// before the counts, or after a trigger was dropped) are counted as they stand.
void EnsureMessageFolderCounts(TSqliteConnection& connection)
{
    // Intact triggers are dropped too, so that each comes back with its current definition.
    for (const auto& trigger : MessageFolderCountTriggers())
        connection.Execute("DROP TRIGGER IF EXISTS " + std::string(trigger.Name));
    connection.Execute(MessageFolderCountsTableSql);
    // A table from before may hold counts that missed some writes. Emptying it lets the fill start
    // from nothing instead of meeting old rows.
    connection.Execute("DELETE FROM message_folder_counts");
    connection.Execute(MessageFolderCountsFillSql);
    // Created after the fill and in the same transaction, so that a message is counted once: by
    // the fill if it was there already, by a trigger if it comes later.
    for (const auto& trigger : MessageFolderCountTriggers())
        connection.Execute(trigger.Sql);
}

// Collects the first column of all rows, so the read is finished before a caller loops over the
// ids and updates the same tables. With the default empty parameter nothing is bound; no rows give
// an empty list.
std::vector<std::string> QueryIds(TSqliteConnection& connection, std::string_view sql, std::string_view parameter = {},
    std::string_view value = {})
{
    auto statement = connection.Prepare(sql);
    if (!parameter.empty())
        statement.BindText(parameter, value);
    std::vector<std::string> ids;
    while (statement.Step())
        ids.push_back(statement.ColumnText(0));
    return ids;
}

// Returns the first column of the first row, or an empty string when there is no row, which
// callers read as "not found". The query needs an ORDER BY that settles which row is first, or the
// choice could differ from run to run.
std::string QueryFirstId(TSqliteConnection& connection, std::string_view sql, std::initializer_list<std::pair<std::string_view, std::string_view>> texts,
    std::initializer_list<std::pair<std::string_view, int64_t>> integers = {})
{
    auto statement = connection.Prepare(sql);
    for (const auto& [name, value] : texts)
        statement.BindText(name, value);
    for (const auto& [name, value] : integers)
        statement.BindInteger(name, value);
    return statement.Step() ? statement.ColumnText(0) : std::string();
}

// An empty accountId means the inboxes of all accounts, which is how EnsureSchema calls it for
// files before version 9. The favorite takes over the folder's id and sort order. OR IGNORE passes
// over a row that would break a unique key, so the call can be repeated.
void MakeInboxesFavorites(TSqliteConnection& connection, std::string_view accountId)
{
    if (accountId.empty()) {
        connection.Prepare("INSERT OR IGNORE INTO folder_favorites(id, folder_id, sort_order) "
                           "SELECT id, id, sort_order FROM folders WHERE folder_kind = 1")
            .Execute();
        return;
    }
    connection
        .Prepare("INSERT OR IGNORE INTO folder_favorites(id, folder_id, sort_order) "
                 "SELECT id, id, sort_order FROM folders WHERE folder_kind = 1 AND account_id = :account")
        .BindText(":account", accountId)
        .Execute();
}

// Adds a folder for each standard kind the account lacks. A folder of that kind under another name
// counts as present and is not renamed.
void EnsureStandardFoldersOf(TSqliteConnection& connection, const std::string& accountId)
{
    for (const auto& folder : Domain::StandardFolderNames) {
        auto exists = connection.Prepare("SELECT 1 FROM folders WHERE account_id = :account AND folder_kind = :kind LIMIT 1");
        exists.BindText(":account", accountId).BindInteger(":kind", folder.Kind);
        if (exists.Step())
            continue;
        // The id is derived from account and kind alone: account "a" and kind 3 give the text
        // "a:3". The sort order is ten times the kind, so kind 3 would sort at 30.
        connection
            .Prepare("INSERT INTO folders(id, account_id, display_name, folder_kind, sort_order) "
                     "VALUES (:id, :account, :name, :kind, :sort)")
            .BindText(":id", Core::StableEntityId("velmora-folder", accountId + ":" + std::to_string(folder.Kind)))
            .BindText(":account", accountId)
            .BindText(":name", folder.Name)
            .BindInteger(":kind", folder.Kind)
            .BindInteger(":sort", 10 * folder.Kind)
            .Execute();
    }
    MakeInboxesFavorites(connection, accountId);
}

// Leaves the account with a default calendar: it creates one when there is none, marks one when
// none is marked, and otherwise changes no calendar. MigrateAccountScopedData calls it after the
// merge, so that calendars taken over from a local account count and no needless new one is added
// beside them.
void EnsureDefaultCalendarOf(TSqliteConnection& connection, const std::string& accountId)
{
    auto any = connection.Prepare("SELECT 1 FROM calendars WHERE account_id = :account LIMIT 1");
    any.BindText(":account", accountId);
    if (!any.Step()) {
        connection
            .Prepare("INSERT INTO calendars(id, account_id, display_name, color, is_default) "
                     "VALUES (:id, :account, 'Kalender', :color, 1)")
            .BindText(":id", Core::StableEntityId("velmora-calendar", accountId))
            .BindText(":account", accountId)
            .BindInteger(":color", Domain::DefaultCalendarColor)
            .Execute();
    } else {
        // Without a default, the first calendar by name is chosen, ASCII case ignored and the id
        // breaking ties. Of "beruf" and "Privat" that is "beruf"; a comparison by bytes would put
        // the capital letter first.
        auto hasDefault = connection.Prepare("SELECT 1 FROM calendars WHERE account_id = :account AND is_default <> 0 LIMIT 1");
        hasDefault.BindText(":account", accountId);
        if (!hasDefault.Step())
            connection
                .Prepare("UPDATE calendars SET is_default = 1 WHERE id = (SELECT id FROM calendars WHERE account_id = :account "
                         "ORDER BY display_name COLLATE NOCASE, id LIMIT 1)")
                .BindText(":account", accountId)
                .Execute();
    }
    // Done once more here because folders may have moved into the account since
    // EnsureStandardFoldersOf ran.
    MakeInboxesFavorites(connection, accountId);
}

// Merges one local account's folders, messages, calendars, signatures and queued
// operations into the primary server account.
void MergeLocalAccount(TSqliteConnection& connection, const std::string& local, const std::string& primary, const std::string& calendarTarget)
{
    // Detach subfolders first, so that deleting a merged folder cannot cascade to them.
    connection.Prepare("UPDATE folders SET parent_id = NULL WHERE account_id = :local").BindText(":local", local).Execute();

    struct TFolder {
        std::string Id;
        int64_t Kind;
        std::string Name;
    };
    // Read completely before the loop, which updates and deletes rows of the same table; the inner
    // block closes the statement.
    std::vector<TFolder> folders;
    {
        auto statement = connection.Prepare("SELECT id, folder_kind, display_name FROM folders WHERE account_id = :local ORDER BY sort_order, id");
        statement.BindText(":local", local);
        while (statement.Step())
            folders.push_back({statement.ColumnText("id"), statement.ColumnInteger("folder_kind"), statement.ColumnText("display_name")});
    }
    for (const auto& folder : folders) {
        std::string target;
        // Kinds 1 to 7 match by kind alone, so the local folder joins its counterpart whatever the
        // two are called. Other kinds need the same name too, ASCII case ignored: a local
        // "Projekte" goes into the primary's "projekte". The lookup runs anew for each folder, so
        // of two local folders with the same name the first may move over and the second is then
        // merged into it.
        if (folder.Kind >= 1 && folder.Kind <= 7)
            target = QueryFirstId(connection, "SELECT id FROM folders WHERE account_id = :primary AND folder_kind = :kind ORDER BY id LIMIT 1",
                {{":primary", primary}}, {{":kind", folder.Kind}});
        else
            target = QueryFirstId(connection,
                "SELECT id FROM folders WHERE account_id = :primary AND folder_kind = :kind AND display_name = :name COLLATE NOCASE "
                "ORDER BY id LIMIT 1",
                {{":primary", primary}, {":name", folder.Name}}, {{":kind", folder.Kind}});
        // Without a counterpart the folder itself changes account and keeps its id. As target is
        // then its own id, the updates below change the account of its messages and leave the
        // folder references as they were.
        if (target.empty()) {
            connection.Prepare("UPDATE folders SET account_id = :primary, parent_id = NULL WHERE id = :folder")
                .BindText(":primary", primary)
                .BindText(":folder", folder.Id)
                .Execute();
            target = folder.Id;
        }
        // Messages and queued operations are pointed at the target before the folder is deleted;
        // messages still attached to it would go with it through the cascading keys.
        connection.Prepare("UPDATE messages SET account_id = :primary, folder_id = :target WHERE folder_id = :folder")
            .BindText(":primary", primary)
            .BindText(":target", target)
            .BindText(":folder", folder.Id)
            .Execute();
        connection.Prepare("UPDATE mail_operations SET source_folder_id = :target WHERE source_folder_id = :folder")
            .BindText(":target", target)
            .BindText(":folder", folder.Id)
            .Execute();
        connection.Prepare("UPDATE mail_operations SET target_folder_id = :target WHERE target_folder_id = :folder")
            .BindText(":target", target)
            .BindText(":folder", folder.Id)
            .Execute();
        // A folder that moved over is its own target and must stay.
        if (target != folder.Id)
            connection.Prepare("DELETE FROM folders WHERE id = :folder").BindText(":folder", folder.Id).Execute();
    }

    // Prefers the default calendar, then goes by name and id. An empty result means that the
    // receiving account has no calendar yet.
    std::string targetCalendar = QueryFirstId(connection,
        "SELECT id FROM calendars WHERE account_id = :account ORDER BY is_default DESC, display_name COLLATE NOCASE, id LIMIT 1",
        {{":account", calendarTarget}});
    for (const auto& calendar : QueryIds(connection, "SELECT id FROM calendars WHERE account_id = :local ORDER BY id", ":local", local)) {
        if (!targetCalendar.empty()) {
            connection.Prepare("UPDATE appointments SET calendar_id = :target WHERE calendar_id = :calendar")
                .BindText(":target", targetCalendar)
                .BindText(":calendar", calendar)
                .Execute();
            connection.Prepare("DELETE FROM calendars WHERE id = :calendar").BindText(":calendar", calendar).Execute();
        } else {
            // The first local calendar moves over as the default and becomes the target for the
            // rest. With local calendars A and B and none at the receiving account, A changes
            // account, the appointments of B go to A and B is deleted. For a second local account
            // the query above already finds A.
            connection.Prepare("UPDATE calendars SET account_id = :account, is_default = 1 WHERE id = :calendar")
                .BindText(":account", calendarTarget)
                .BindText(":calendar", calendar)
                .Execute();
            targetCalendar = calendar;
        }
    }

    // These rows name the account itself and have to be off it before MigrateAccountScopedData
    // deletes the local account.
    connection.Prepare("UPDATE signatures SET account_id = :primary WHERE account_id = :local")
        .BindText(":primary", primary)
        .BindText(":local", local)
        .Execute();
    // The loop above changed the folders of the queued operations but not their account, so that
    // follows here.
    connection.Prepare("UPDATE mail_operations SET account_id = :primary WHERE account_id = :local")
        .BindText(":primary", primary)
        .BindText(":local", local)
        .Execute();
}

// Guards ProgressObserver, which may be replaced while a migration is reporting.
std::mutex ProgressLock;
TSchemaProgress ProgressObserver;

void ReportProgress(int64_t done, int64_t total)
{
    // The observer is copied under the lock and called after the lock is released, so it may
    // itself call SetSchemaProgressObserver without waiting for a lock that its own thread holds.
    // A report under way can therefore still reach an observer that has just been replaced. With
    // none set, nothing is called.
    TSchemaProgress observer;
    {
        std::lock_guard guard(ProgressLock);
        observer = ProgressObserver;
    }
    if (observer)
        observer(done, total);
}

// A missing table, a missing key and a stored empty text all come back as an empty string, so
// callers cannot tell them apart.
std::string SchemaInfoValue(TSqliteConnection& connection, std::string_view key)
{
    if (!TableExists(connection, "schema_info"))
        return {};
    auto statement = connection.Prepare("SELECT value FROM schema_info WHERE key = :key");
    statement.BindText(":key", key);
    return statement.Step() ? statement.ColumnText(0) : std::string();
}

// Fills the empty full-text table from every message, in rowid ranges, reporting the
// messages done after each range.
void FillMessageSearchIndex(TSqliteConnection& connection)
{
    // Example: 5000 messages with rowids 1 to 5000 are done in ranges that end at 2000, 4000 and
    // 5000, and the same numbers are reported as done.
    constexpr int64_t RangeSize = 2000;
    const int64_t total = connection.QueryInteger("SELECT count(*) FROM messages");
    const int64_t lastRowid = connection.QueryInteger("SELECT ifnull(max(rowid), 0) FROM messages");
    ReportProgress(0, total);
    auto insert = connection.Prepare(MessageFtsInsertRangeSql);
    int64_t done = 0;
    // Starts one below the smallest rowid, because a range takes the rowids greater than `after`.
    // An empty table gives 0 here and 0 as lastRowid, so the loop does not run.
    int64_t after = connection.QueryInteger("SELECT ifnull(min(rowid), 1) - 1 FROM messages");
    while (after < lastRowid) {
        // The next range ends after RangeSize existing rows, however sparse the rowids.
        const int64_t rangeEnd = [&] {
            auto next = connection.Prepare("SELECT rowid FROM messages WHERE rowid > :after ORDER BY rowid LIMIT 1 OFFSET :skip");
            // Skipping 1999 rows lands on the 2000th row after `after`. When fewer are left there
            // is no such row, and the range reaches to lastRowid, which ends the loop.
            next.BindInteger(":after", after).BindInteger(":skip", RangeSize - 1);
            return next.Step() ? next.ColumnInteger(0) : lastRowid;
        }();
        // One prepared statement serves all ranges; SQLite takes new values only after a reset.
        insert.Reset();
        insert.BindInteger(":after_rowid", after).BindInteger(":last_rowid", rangeEnd);
        insert.Execute();
        done = std::min(total, done + RangeSize);
        after = rangeEnd;
        ReportProgress(done, total);
    }
    if (done < total)
        ReportProgress(total, total);
}

// The columns that the mail and Outlook-feature repositories and the attachment move
// write through the stored-text codec, by table.
struct TStoredTextTable {
    std::string_view Name;
    std::initializer_list<std::string_view> Columns;
};

// A given file may lack some of these: MigrateStoredTextToPlain skips missing tables and
// RewriteStoredTextTable skips missing columns. A column that is left out here would keep its
// placeholder texts although the file is marked as plain afterwards.
const TStoredTextTable StoredTextTables[] = {
    {"accounts", {"display_name"}},
    {"folders", {"display_name"}},
    {"messages",
        {"internet_message_id", "server_id", "from_name", "from_address", "to_addresses", "cc_addresses", "bcc_addresses", "subject",
            "preview", "body_text", "body_html", "native_message_class", "native_properties_json", "last_error", "reply_to_address"}},
    {"attachments", {"file_name", "content_type", "content_id", "local_path"}},
    {"meeting_tracking", {"display_name", "address", "comment"}},
    {"task_tracking", {"address", "display_name", "comment"}},
    {"outlook_message_state", {"mentions_json", "reactions_json"}},
    {"outlook_item_attachments", {"file_name", "local_path", "last_error"}},
    {"outlook_resources", {"owner_address", "display_name", "last_error"}},
    {"outlook_folder_permissions", {"user_address", "user_display_name"}},
    {"outlook_delegates", {"user_address", "user_display_name"}},
    {"outlook_capabilities", {"detail"}},
    {"outlook_directory_cache",
        {"display_name", "company", "job_title", "department", "office_location", "manager_name", "phone_business", "phone_mobile",
            "search_text"}},
    {"outlook_quick_steps", {"name", "shortcut", "actions_json"}},
    {"outlook_search_folders", {"name", "query_text", "last_error"}},
    {"microsoft365_groups", {"display_name", "email_address", "description", "last_content_error"}},
    {"compliance_labels", {"name", "description", "tooltip", "scope", "behavior", "retention_action", "retention_duration"}},
    {"outlook_server_rules", {"name", "conditions_json", "actions_json", "exceptions_json", "last_error"}},
    {"outlook_conflicts", {"local_payload", "server_payload"}},
};

// Rewrites the placeholder texts of one table's columns as plain text, in rowid ranges,
// adding the rows looked at to `done` and reporting after each range. Only rows that
// hold a placeholder are written; NULLs stay NULL. A row whose plain text would
// collide with a unique key keeps its stored form rather than failing the migration.
void RewriteStoredTextTable(TSqliteConnection& connection, const TStoredTextTable& table, int64_t& done, int64_t total)
{
    const std::string name(table.Name);
    std::vector<std::string> columns;
    for (std::string_view column : table.Columns)
        if (ColumnExists(connection, name, column))
            columns.emplace_back(column);
    if (columns.empty())
        return;
    constexpr int64_t RangeSize = 2000;
    // The three texts grow together, one entry per column. For columns a and b the condition
    // becomes "instr(a, :marker) > 0 OR instr(b, :marker) > 0" and the update sets "a =
    // ifnull(:c0, a), b = ifnull(:c1, b)".
    std::string select = "SELECT rowid";
    std::string marked;
    std::string update = "UPDATE " + name + " SET ";
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string parameter = ":c" + std::to_string(i);
        select += ", " + columns[i];
        marked += (i > 0 ? " OR instr(" : "instr(") + columns[i] + ", :marker) > 0";
        // A parameter bound to NULL leaves the column as it is. That covers stored NULLs as well
        // as values that are not text, so only decoded texts replace anything.
        update += (i > 0 ? ", " : "") + columns[i] + " = ifnull(" + parameter + ", " + columns[i] + ")";
    }
    select += " FROM " + name + " WHERE rowid > :after AND rowid <= :last AND (" + marked + ")";
    update += " WHERE rowid = :rowid";
    const int64_t rows = connection.QueryInteger("SELECT count(*) FROM " + name);
    const int64_t lastRowid = connection.QueryInteger("SELECT ifnull(max(rowid), 0) FROM " + name);
    // As in FillMessageSearchIndex, an empty table makes `after` and lastRowid both 0 and the loop
    // is skipped.
    int64_t after = connection.QueryInteger("SELECT ifnull(min(rowid), 1) - 1 FROM " + name);
    int64_t seen = 0;
    while (after < lastRowid) {
        // The next range ends after RangeSize existing rows, however sparse the rowids.
        const int64_t rangeEnd = [&] {
            auto next = connection.Prepare("SELECT rowid FROM " + name + " WHERE rowid > :after ORDER BY rowid LIMIT 1 OFFSET :skip");
            next.BindInteger(":after", after).BindInteger(":skip", RangeSize - 1);
            return next.Step() ? next.ColumnInteger(0) : lastRowid;
        }();
        struct TRow {
            int64_t RowId = 0;
            std::vector<std::optional<std::string>> Values;
        };
        // The rows to change are collected first and written once the query is closed, so that the
        // updates do not alter the table under a running read. Memory is bounded by the rows of
        // one range, not by the table.
        std::vector<TRow> changed;
        {
            auto query = connection.Prepare(select);
            query.BindInteger(":after", after).BindInteger(":last", rangeEnd).BindText(":marker", StoredTextMarker);
            while (query.Step()) {
                TRow row {query.ColumnInteger(0), {}};
                // Result column 0 is the rowid, so the texts start at 1: Values[0] comes from
                // result column 1 and is bound to :c0. Each column gets an entry, if only an empty
                // one, or the positions would shift.
                for (int i = 1; i <= static_cast<int>(columns.size()); ++i) {
                    if (query.ColumnType(i) == sctText)
                        row.Values.emplace_back(DecodeStoredText(query.ColumnTextView(i)));
                    else
                        row.Values.emplace_back();
                }
                changed.push_back(std::move(row));
            }
        }
        for (const TRow& row : changed) {
            auto write = connection.Prepare(update);
            for (size_t i = 0; i < columns.size(); ++i) {
                const std::string parameter = ":c" + std::to_string(i);
                if (row.Values[i])
                    write.BindText(parameter, *row.Values[i]);
                else
                    write.BindNull(parameter);
            }
            write.BindInteger(":rowid", row.RowId);
            // A constraint failure undoes this one statement and leaves the transaction open, so
            // the loop can go on with the next row. All columns of a row are in one update; a
            // collision in one of them therefore leaves the others in their stored form too.
            try {
                write.Execute();
            } catch (const ESqliteError& error) {
                if (error.ResultCode() != SqliteConstraintCode)
                    throw;
            }
        }
        // Counts full ranges as RangeSize and the last one as what is left: for 4500 rows `seen`
        // goes 2000, 4000, 4500 and `done` grows by 2000, 2000 and 500. Each table thus adds
        // exactly its row count to `done`, however few of its rows were rewritten.
        const int64_t before = seen;
        seen = rangeEnd >= lastRowid ? rows : std::min(rows, seen + RangeSize);
        done += seen - before;
        after = rangeEnd;
        ReportProgress(std::min(done, total), total);
    }
}

// Takes the whole text as a decimal int or fails: "43" and "+43" give 43, while an empty text,
// "43a" or a number beyond the range of int returns false.
bool ParseDecimal(std::string_view text, int& value)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars does not accept a leading plus, so it is stepped over.
    if (*first == '+')
        ++first;
    const auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last;
}

}

// ---------------------------------------------------------------------------
// Queries

int SchemaVersion(TSqliteConnection& connection)
{
    // 0 stands for "no version": no schema_info table, no such key, or a value that is not a
    // number. EnsureSchema then leaves out its steps marked v > 0.
    if (!TableExists(connection, "schema_info"))
        return 0;
    auto statement = connection.Prepare("SELECT value FROM schema_info WHERE key = 'schema_version'");
    if (!statement.Step())
        return 0;
    int version = 0;
    return ParseDecimal(statement.ColumnText(0), version) ? version : 0;
}

// Needs the schema_info table. The number is stored as text, which SchemaVersion parses back. Both
// callers write it inside the transaction that holds their changes, so the number cannot be
// committed without them.
void SetSchemaVersion(TSqliteConnection& connection, int version)
{
    connection.Prepare("INSERT OR REPLACE INTO schema_info(key, value) VALUES ('schema_version', :value)")
        .BindText(":value", std::to_string(version))
        .Execute();
}

bool TableExists(TSqliteConnection& connection, std::string_view name)
{
    return SchemaObjectExists(connection, "table", name);
}

bool ColumnExists(TSqliteConnection& connection, std::string_view table, std::string_view column)
{
    // table_info of a missing table has no rows.
    auto statement = connection.Prepare("SELECT name FROM pragma_table_info(:table)");
    statement.BindText(":table", table);
    while (statement.Step())
        if (Core::AsciiEqualsIgnoreCase(statement.ColumnText(0), column))
            return true;
    return false;
}

// The number alone does not settle it: MigrateMutationBarriers writes the current version without
// the rest of EnsureSchema, so a file can carry it and still lack, say, pim_operations.bool_value.
// The version must be equal, not just high enough. A newer file fails here and goes on to
// EnsureSchema, which refuses it.
bool IsSchemaCurrent(TSqliteConnection& connection)
{
    return TableExists(connection, "schema_info") && SchemaVersion(connection) == CurrentSchemaVersion
        && TableExists(connection, "messages") && ColumnExists(connection, "messages", "has_reminder")
        && TableExists(connection, "mail_mutation_barriers") && ColumnExists(connection, "mail_mutation_barriers", "bool_value")
        && ColumnExists(connection, "pim_operations", "bool_value")
        && ColumnExists(connection, "mail_operations", "internet_message_id");
}

// Selects files from version 43 up to the current one, which MigrateMutationBarriers can handle by
// itself; older and newer ones are left to EnsureSchema.
bool NeedsMutationBarrierMigration(TSqliteConnection& connection)
{
    if (!TableExists(connection, "schema_info"))
        return false;
    const int version = SchemaVersion(connection);
    if (version < 43 || version > CurrentSchemaVersion)
        return false;
    // A file without these is left to the full routine, whatever its version number says.
    if (!TableExists(connection, "messages") || !ColumnExists(connection, "messages", "has_reminder"))
        return false;
    // Below the current version the migration is due in any case. At the current version it is due
    // when the barrier table or its bool_value column is missing.
    return version < CurrentSchemaVersion || !TableExists(connection, "mail_mutation_barriers")
        || !ColumnExists(connection, "mail_mutation_barriers", "bool_value");
}

// Goes by the marker in schema_info and does not look at the index itself.
// EnsureMessageSearchLayout writes the marker as its last act, once the index is filled.
bool IsMessageSearchLayoutCurrent(TSqliteConnection& connection)
{
    return SchemaInfoValue(connection, MessageSearchLayoutKey) == MessageSearchLayoutValue;
}

void EnsureMessageSearchLayout(TSqliteConnection& connection, int version)
{
    // A file whose index was made by an earlier layout (the stored, encoded texts with
    // a copy of them and prefix indexes) has it dropped and made again once.
    const bool rebuild = !IsMessageSearchLayoutCurrent(connection);
    if (rebuild) {
        // The triggers go before the table and the view, so that no write to messages can fire one
        // whose target is gone.
        for (const auto& trigger : MessageFtsTriggers())
            connection.Execute("DROP TRIGGER IF EXISTS " + std::string(trigger.Name));
        connection.Execute("DROP TABLE IF EXISTS message_fts");
        connection.Execute("DROP VIEW IF EXISTS message_search_source");
    }

    bool fullText = true;
    // Fetched once, so that the CREATE statement and the comparison with the error text use the
    // same name even if SetFullTextModule is called in between.
    const std::string module = FullTextModule();
    try {
        connection.Execute(CreateMessageFtsSql(module));
    } catch (const ESqliteError& error) {
        // Only the message about this very module, compared in lower case, means that the engine
        // has no full text. Other failures are thrown on, or a failed create would pass for a
        // missing module and leave the file without an index unnoticed.
        const std::string message = Core::AsciiLowerCase(error.what());
        if (message.find("no such module: " + Core::AsciiLowerCase(module)) == std::string::npos)
            throw;
        fullText = false;
    }

    if (fullText) {
        connection.Execute(MessageSearchSourceSql);
        for (const auto& trigger : MessageFtsTriggers())
            connection.Execute(trigger.Sql);
        // Files of versions 1 to 41 are filled anew even when their marker is current. The insert
        // into the column named like the table is how FTS5 takes commands; "delete-all" empties
        // the index, which has to happen first because FillMessageSearchIndex adds every message
        // without looking for existing entries.
        if (rebuild || (version > 0 && version < 42)) {
            connection.Execute("INSERT INTO message_fts(message_fts) VALUES ('delete-all')");
            FillMessageSearchIndex(connection);
        } else {
            connection.Execute(MessageFtsInsertMissingSql);
        }
    }
    // These do not depend on the full-text module and are made with or without it.
    CreateIndex(connection, "idx_messages_folder_effective_date");
    CreateIndex(connection, "idx_messages_folder_sender");
    // Without the module the marker is left unset, so that the same file opened by a
    // build that has it gets its index.
    if (fullText)
        connection.Prepare("INSERT OR REPLACE INTO schema_info(key, value) VALUES (:key, :value)")
            .BindText(":key", MessageSearchLayoutKey)
            .BindText(":value", MessageSearchLayoutValue)
            .Execute();
}

bool IsStoredTextPlain(TSqliteConnection& connection)
{
    return SchemaInfoValue(connection, StoredTextFormKey) == StoredTextFormPlainValue;
}

void MigrateStoredTextToPlain(TSqliteConnection& connection)
{
    if (IsStoredTextPlain(connection))
        return;
    // The full-text index already holds the decoded texts, which are the plain texts:
    // its triggers are kept off while the rows change, so it is neither emptied nor
    // filled again.
    std::vector<std::pair<std::string, std::string>> ftsTriggers;
    {
        // The triggers are found by what they mention rather than by name, and their statements
        // are kept, so that the same ones can be created again below.
        auto query = connection.Prepare("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'messages' "
                                        "AND instr(sql, 'message_fts') > 0");
        while (query.Step())
            ftsTriggers.emplace_back(query.ColumnText(0), query.ColumnText(1));
    }
    for (const auto& trigger : ftsTriggers)
        connection.Execute("DROP TRIGGER " + trigger.first);

    // All tables are counted before the first change, so the observer gets one total for the whole
    // rewrite and not a new one for each table.
    int64_t total = 0;
    for (const TStoredTextTable& table : StoredTextTables)
        if (TableExists(connection, table.Name))
            total += connection.QueryInteger("SELECT count(*) FROM " + std::string(table.Name));
    int64_t done = 0;
    ReportProgress(0, total);
    for (const TStoredTextTable& table : StoredTextTables)
        if (TableExists(connection, table.Name))
            RewriteStoredTextTable(connection, table, done, total);
    if (done < total)
        ReportProgress(total, total);

    // Has to happen before the caller commits: with the triggers left off, later changes to
    // messages would no longer reach the index.
    for (const auto& trigger : ftsTriggers)
        connection.Execute(trigger.second);
    // Written after the rows and in the caller's transaction. If the rewrite fails, the marker is
    // missing too, and the next UpgradeSchema starts it again.
    connection.Prepare("INSERT OR REPLACE INTO schema_info(key, value) VALUES (:key, :value)")
        .BindText(":key", StoredTextFormKey)
        .BindText(":value", StoredTextFormPlainValue)
        .Execute();
}

// Replaces the one observer of the process; an empty one turns the reports off.
void SetSchemaProgressObserver(TSchemaProgress observer)
{
    std::lock_guard guard(ProgressLock);
    ProgressObserver = std::move(observer);
}

// ---------------------------------------------------------------------------
// Rebuilds

void MigrateMutationBarriers(TSqliteConnection& connection)
{
    TSqliteTransaction transaction(connection);
    // A missing table is created, and one that has bool_value already is left alone by the same
    // call. Just a table without the column goes through the rename, copy and drop below.
    if (!TableExists(connection, "mail_mutation_barriers") || ColumnExists(connection, "mail_mutation_barriers", "bool_value")) {
        CreateTable(connection, "mail_mutation_barriers");
    } else {
        // A table of this name left in the file would make the rename fail.
        connection.Execute("DROP TABLE IF EXISTS mail_mutation_barriers_v44");
        connection.Execute("ALTER TABLE mail_mutation_barriers RENAME TO mail_mutation_barriers_v44");
        CreateTable(connection, "mail_mutation_barriers");
        // Old barriers get bool_value 0. The columns are named on both sides, so their order in
        // the two tables does not matter.
        connection.Execute("INSERT INTO mail_mutation_barriers(message_id, account_id, source_folder_id, target_folder_id, "
                           "message_server_id, operation_kind, bool_value, expires_utc) "
                           "SELECT message_id, account_id, source_folder_id, target_folder_id, message_server_id, operation_kind, 0, "
                           "expires_utc FROM mail_mutation_barriers_v44");
        connection.Execute("DROP TABLE mail_mutation_barriers_v44");
    }
    // The rebuilt table has lost the old one's indexes.
    CreateIndex(connection, "idx_mail_mutation_barriers_account");
    CreateIndex(connection, "idx_mail_mutation_barriers_expiry");
    if (SchemaVersion(connection) < CurrentSchemaVersion)
        SetSchemaVersion(connection, CurrentSchemaVersion);
    transaction.Commit();
}

void RebuildFolderTable(TSqliteConnection& connection)
{
    // Affects files below version 19 that have a folders table; a new file has none yet. The
    // version is not raised here but in EnsureSchema. If that fails after this rebuild was
    // committed, the next open rebuilds the table once more.
    if (!TableExists(connection, "schema_info") || !TableExists(connection, "folders") || SchemaVersion(connection) >= 19)
        return;

    // Foreign keys cannot be switched inside a transaction; they are on again however
    // the rebuild ends.
    connection.Execute("PRAGMA foreign_keys=OFF");
    struct TForeignKeysOn {
        TSqliteConnection& Connection;
        ~TForeignKeysOn()
        {
            try {
                Connection.Execute("PRAGMA foreign_keys=ON");
            } catch (...) {
            }
        }
    } foreignKeysOn {connection};

    TSqliteTransaction transaction(connection);
    connection.Execute("DROP TABLE IF EXISTS folders_v19");
    connection.Execute(CreateTableSql(*FindSchemaTable("folders"), "folders_v19"));
    connection.Execute("INSERT INTO folders_v19(id, account_id, parent_id, display_name, folder_kind, server_id, sort_order, unread_count, sync_token) "
                       "SELECT id, account_id, parent_id, display_name, folder_kind, server_id, sort_order, unread_count, sync_token FROM folders");
    // With foreign keys on, dropping the table would first delete its rows and set off the
    // cascades in the tables that refer to it. With them off, those rows stay and find the rebuilt
    // table under the old name.
    connection.Execute("DROP TABLE folders");
    connection.Execute("ALTER TABLE folders_v19 RENAME TO folders");
    // Yields a row for each reference that leads nowhere, so a single row is enough to stop before
    // the commit. Switching the keys on again does not test existing rows, so this is the place
    // where a broken reference is noticed.
    auto check = connection.Prepare("PRAGMA foreign_key_check");
    if (check.Step())
        throw Core::EInvalidOperation("The folder schema migration would break database references.");
    // Closes the check, so that no read is open on the connection when the transaction commits.
    check = TSqliteStatement();
    transaction.Commit();
}

// ---------------------------------------------------------------------------
// The schema routine

void EnsureSchema(TSqliteConnection& connection)
{
    // One transaction holds all steps, with the version number written at the end, so a failure
    // halfway cannot leave a file that claims the current version but lacks some of the columns.
    TSqliteTransaction transaction(connection);

    // 1. Bookkeeping and the version this file has. A new file stores plain text from
    //    its first row on.
    const bool newFile = !TableExists(connection, "messages");
    // newFile has to be read before tables are created, since step 3 makes messages in every file.
    CreateTable(connection, "schema_info");
    const int v = SchemaVersion(connection);
    // The steps below know nothing of a newer layout. The exception comes before any of them, and
    // before the commit.
    if (v > CurrentSchemaVersion)
        throw Core::EInvalidOperation("The database schema is newer than this application.");
    // With this marker set, MigrateStoredTextToPlain returns at once for the new file.
    if (newFile)
        connection.Prepare("INSERT OR REPLACE INTO schema_info(key, value) VALUES (:key, :value)")
            .BindText(":key", StoredTextFormKey)
            .BindText(":value", StoredTextFormPlainValue)
            .Execute();

    // 2.
    if (v < 20)
        connection.Execute("DROP INDEX IF EXISTS idx_folders_sibling_name");

    // 3. Every table that is missing, with its current definition.
    for (const auto& table : SchemaTables())
        if (table.Name != "schema_info")
            connection.Execute(CreateTableSql(table));

    // 4. The search index of older files.
    if (v < 21) {
        connection.Execute("DROP TRIGGER IF EXISTS messages_search_insert");
        connection.Execute("DROP TRIGGER IF EXISTS messages_search_update");
        connection.Execute("DROP TRIGGER IF EXISTS messages_search_delete");
        connection.Execute("DROP TABLE IF EXISTS message_search_index");
    }

    // 5.-6. The full-text table where the engine has the module, its triggers and rows,
    // and the page indexes.
    EnsureMessageSearchLayout(connection, v);

    // 7. Steps bound to the versions the file has not seen. The columns of versions 1
    // and 7 are added only when missing, so that a file whose table was created whole in
    // step 3 does not fail on a duplicate column.
    if (v == 1)
        AddColumnIfMissing(connection, "account_settings", "sync_limit");
    // The tests add up: a file of version 10 passes through the steps for below 11, 12, 13 and so
    // on, but not those for below 8, 9 or 10. A file without a version has v = 0 and skips them
    // all.
    if (v > 0 && v < 8)
        AddColumnsIfMissing(connection, "account_settings", {"auth_mode", "oauth_provider", "oauth_client_id", "oauth_tenant"});
    // The empty id stands for all accounts.
    if (v > 0 && v < 9)
        MakeInboxesFavorites(connection, {});
    // Sets the names of the standard kinds in all accounts, replacing whatever names those folders
    // had.
    if (v > 0 && v < 10) {
        for (const auto& folder : Domain::StandardFolderNames)
            connection.Prepare("UPDATE folders SET display_name = :name WHERE folder_kind = :kind")
                .BindText(":name", folder.Name)
                .BindInteger(":kind", folder.Kind)
                .Execute();
    }
    // Relies on step 3, because the merge writes to tables such as signatures and mail_operations
    // that an old file may not have had.
    if (v > 0 && v < 11)
        MigrateAccountScopedData(connection);
    if (v > 0 && v < 12)
        AddColumnsIfMissing(connection, "messages", {"request_delivery_receipt", "request_read_receipt", "reply_to_address", "deferred_until_utc"});
    if (v > 0 && v < 13) {
        AddColumnsIfMissing(connection, "contacts", {"categories", "follow_up_utc", "is_private"});
        AddColumnsIfMissing(connection, "appointments", {"categories", "is_private", "priority"});
        AddColumnsIfMissing(connection, "tasks", {"start_utc", "categories", "is_private"});
    }
    if (v > 0 && v < 14)
        AddColumnsIfMissing(connection, "appointments", {"is_meeting", "required_attendees", "optional_attendees"});
    if (v > 0 && v < 15)
        AddColumnsIfMissing(connection, "appointments", {"server_id", "change_key"});
    // Numbers the accounts when the column has just been added, or when the file has it but is
    // older than version 17. Later files keep the order stored in them. In a new file step 3 has
    // made the column already, so neither branch runs.
    if (AddColumnIfMissing(connection, "accounts", "sort_order"))
        AssignAccountSortOrder(connection);
    else if (v > 0 && v < 17)
        AssignAccountSortOrder(connection);

    // 8. Columns added whatever the version, in the order files received them. The
    // account_id of contacts, tasks and notes comes without its foreign key.
    const auto addAccountId = [&](std::string_view table) {
        if (!ColumnExists(connection, table, "account_id"))
            AddColumn(connection, table, "account_id", "TEXT NULL");
    };
    // Each call looks for its column first, so a second run adds nothing. A column that joins an
    // existing table has to be listed in such a call as well as in the schema, since step 3 does
    // not touch tables that are already there.
    AddColumnIfMissing(connection, "messages", "has_reminder");
    AddColumnsIfMissing(connection, "calendars", {"server_id", "owner_address", "is_shared", "is_read_only"});
    addAccountId("tasks");
    addAccountId("contacts");
    AddColumnsIfMissing(connection, "contacts", {"server_id", "owner_address", "owner_display_name", "is_shared", "is_read_only"});
    AddColumnsIfMissing(connection, "tasks", {"server_id", "owner_address", "owner_display_name", "is_shared", "is_read_only"});
    addAccountId("notes");
    AddColumnsIfMissing(connection, "notes", {"server_id", "owner_address", "owner_display_name", "is_shared", "is_read_only", "has_attachments"});
    AddColumnsIfMissing(connection, "messages", {"meeting_kind", "security_mode"});
    AddColumnsIfMissing(connection, "appointments",
        {"organizer_name", "organizer_address", "recurrence_interval", "recurrence_days", "recurrence_day_of_month", "recurrence_month",
            "recurrence_week_index", "recurrence_range", "recurrence_end_utc", "recurrence_count", "recurrence_exceptions", "start_time_zone",
            "end_time_zone", "ical_uid", "original_start_utc", "is_cancelled"});
    AddColumnsIfMissing(connection, "contacts",
        {"middle_name", "nick_name", "file_as", "department", "office_location", "email3", "phone_business2", "phone_home", "phone_home2",
            "phone_other", "fax_business", "fax_home", "pager", "home_address", "other_address", "birthday", "anniversary", "spouse_name",
            "manager_name", "assistant_name", "web_page", "im_address", "photo_path"});
    AddColumnsIfMissing(connection, "appointments", {"resource_attendees", "allow_new_time_proposal", "online_meeting_provider", "online_meeting_url"});
    AddColumnsIfMissing(connection, "tasks",
        {"assignment_state", "delegator", "assignee", "is_team_task", "recurrence", "recurrence_interval", "recurrence_days",
            "recurrence_day_of_month", "recurrence_month", "recurrence_week_index", "recurrence_range", "recurrence_end_utc", "recurrence_count",
            "recurrence_exceptions"});
    AddColumnIfMissing(connection, "mail_operations", "text_value");
    AddColumnIfMissing(connection, "mail_operations", "internet_message_id");
    AddColumnIfMissing(connection, "mail_operations", "sent_mark");
    AddColumnsIfMissing(connection, "contacts", {"photo_server_id", "photo_etag", "certificates_json", "business_card_json"});
    AddColumnIfMissing(connection, "appointments", "has_attachments");
    AddColumnsIfMissing(connection, "tasks",
        {"total_work_minutes", "actual_work_minutes", "billing_information", "mileage", "companies", "parent_task_id", "dependency_ids",
            "flagged_message_id", "has_attachments", "task_list_server_id"});
    AddColumnsIfMissing(connection, "pim_operations", {"container_server_id", "bool_value"});
    AddColumnsIfMissing(connection, "outlook_search_folders", {"server_id", "provider", "is_roaming", "last_error"});
    AddColumnIfMissing(connection, "outlook_item_attachments", "content_hash");
    // The update runs only in the pass that added the column. On later passes the rows may hold
    // states of their own, which this would overwrite.
    if (AddColumnIfMissing(connection, "outlook_item_attachments", "sync_state"))
        connection.Execute("UPDATE outlook_item_attachments SET sync_state = 1 WHERE server_id = ''");
    AddColumnsIfMissing(connection, "account_settings", {"oauth_authority", "oauth_resource", "caldav_url", "carddav_url", "dav_user", "dav_sync_state"});
    AddColumnsIfMissing(connection, "outlook_item_attachments", {"is_inline", "is_contact_photo", "last_error"});
    AddColumnsIfMissing(connection, "microsoft365_groups",
        {"conversation_count", "event_count", "file_count", "last_activity_utc", "last_content_error", "member_count", "owner_count", "folder_count"});
    AddColumnsIfMissing(connection, "compliance_labels",
        {"tooltip", "parent_server_id", "scope", "behavior", "retention_action", "retention_duration", "priority", "is_default"});

    // 9.
    CreateTable(connection, "outlook_working_hours");
    CreateTable(connection, "outlook_directory_cache");
    CreateTable(connection, "recipient_history");

    // 10.
    AddColumnsIfMissing(connection, "outlook_directory_cache",
        {"search_text", "department", "office_location", "manager_name", "manager_address", "phone_business", "phone_mobile", "source"});
    AddColumnsIfMissing(connection, "messages", {"native_message_class", "native_properties_json"});
    // UpgradeSchema runs these four for files that are already at the current version, each in its
    // own transaction; here they share the one of this routine.
    EnsureMessageBodyLengths(connection);
    EnsureMessageThreadColumns(connection);
    EnsureAppointmentSequence(connection);
    EnsureDavCollectionNames(connection);

    // 11. Indexes; two of them are always made anew.
    for (const auto& index : SchemaIndexes()) {
        // Indexes wait until all columns are in place, as SQLite refuses an index on a column the
        // table lacks. The two named here are dropped first, because creating an index that exists
        // keeps its old definition.
        if (index.Name == "idx_outlook_server_rule_server" || index.Name == "idx_outlook_directory_search")
            connection.Execute("DROP INDEX IF EXISTS " + std::string(index.Name));
        connection.Execute(CreateIndexSql(index));
    }

    // 12.
    connection.Execute("PRAGMA application_id = " + std::to_string(StoreApplicationId));
    SetSchemaVersion(connection, CurrentSchemaVersion);
    transaction.Commit();
}

void AssignAccountSortOrder(TSqliteConnection& connection)
{
    // The default account comes first, then the names with ASCII case ignored, then the id. Three
    // accounts get 10, 20 and 30.
    const auto ids = QueryIds(connection, "SELECT id FROM accounts ORDER BY is_default DESC, display_name COLLATE NOCASE, id");
    int64_t n = 0;
    for (const auto& id : ids)
        connection.Prepare("UPDATE accounts SET sort_order = :sort WHERE id = :id").BindInteger(":sort", 10 * ++n).BindText(":id", id).Execute();
}

void MigrateAccountScopedData(TSqliteConnection& connection)
{
    // Puts default accounts first, then the oldest, then the lowest id, so that the choice of the
    // primary is the same on each run.
    constexpr std::string_view AccountOrder = " ORDER BY is_default DESC, created_utc, id";
    // Example: with a local account, a default IMAP account and an Exchange account, the IMAP
    // account is primary and receives the local folders, messages and signatures, while the local
    // calendars go to the Exchange account. Without an Exchange account the primary receives both.
    const std::string primary = QueryFirstId(connection, std::string("SELECT id FROM accounts WHERE lower(provider) <> 'local'").append(AccountOrder).append(" LIMIT 1"), {});
    std::string calendarTarget = QueryFirstId(connection, std::string("SELECT id FROM accounts WHERE lower(provider) = 'exchange'").append(AccountOrder).append(" LIMIT 1"), {});
    if (!Core::IsEntityId(calendarTarget))
        calendarTarget = primary;
    // False when the file has no server account; the query then gave an empty string.
    const bool hasPrimary = Core::IsEntityId(primary);

    // Both lists are read before the changes start, so deleting local accounts in the loop does
    // not disturb them.
    const auto servers = QueryIds(connection, std::string("SELECT id FROM accounts WHERE lower(provider) <> 'local'").append(AccountOrder));
    const auto locals = QueryIds(connection, "SELECT id FROM accounts WHERE lower(provider) = 'local' ORDER BY id");

    // Done before the merge, so that local folders of the standard kinds find a counterpart at the
    // primary and go into it instead of moving over as separate folders.
    for (const auto& server : servers)
        EnsureStandardFoldersOf(connection, server);

    for (const auto& local : locals) {
        if (hasPrimary) {
            MergeLocalAccount(connection, local, primary, calendarTarget);
            connection.Prepare("DELETE FROM accounts WHERE id = :local").BindText(":local", local).Execute();
        } else {
            // No server account to receive the data: deleting the account row would take
            // its folders and messages with it through the cascading keys. The local
            // account stays; its calendars are detached as before.
            connection.Prepare("UPDATE calendars SET account_id = NULL WHERE account_id = :local").BindText(":local", local).Execute();
        }
    }

    // Leaves the primary as the one default among the server accounts, even if several were marked
    // before. Without a server account the flags stay as they are.
    if (hasPrimary)
        connection.Prepare("UPDATE accounts SET is_default = CASE WHEN id = :primary THEN 1 ELSE 0 END WHERE lower(provider) <> 'local'")
            .BindText(":primary", primary)
            .Execute();

    for (const auto& server : servers)
        EnsureDefaultCalendarOf(connection, server);
}

// The ids are derived from fixed keys, so a repeated run meets the rows of the first one and OR
// IGNORE leaves them, together with any name or color changed since. A seeded row that was deleted
// returns when UpgradeSchema finds the schema out of date and runs this again.
void SeedDefaultData(TSqliteConnection& connection)
{
    struct TCategorySeed {
        // Goes into the id and has to stay as it is: another key would add a second row beside the
        // old one. The name may change, but files already seeded keep the name they have.
        std::string_view Key;
        std::string_view Name;
        // Wider than int because the values below exceed the signed 32-bit range.
        int64_t Color;
    };
    static constexpr TCategorySeed Categories[] = {
        {"red", "Rote Kategorie", 4293347414},
        {"orange", "Orange Kategorie", 4294937600},
        {"yellow", "Gelbe Kategorie", 4294953021},
        {"green", "Grüne Kategorie", 4279674725},
        {"blue", "Blaue Kategorie", 4281039060},
        {"purple", "Violette Kategorie", 4287513773},
    };
    struct TQuickStepSeed {
        std::string_view Key;
        std::string_view Name;
        int64_t SortOrder;
        int64_t ActionKind;
        int64_t TargetFolderKind;
    };
    // The numbers follow the fields above: "archive" sorts at 10 with action kind 0 and target
    // folder kind 6, "mark-read" at 20 with action kind 2 and target folder kind 0.
    static constexpr TQuickStepSeed QuickSteps[] = {
        {"archive", "In Archiv verschieben", 10, 0, 6},
        {"mark-read", "Als gelesen markieren", 20, 2, 0},
    };

    TSqliteTransaction transaction(connection);
    for (const auto& category : Categories)
        connection.Prepare("INSERT OR IGNORE INTO categories(id, name, color, shortcut) VALUES (:id, :name, :color, '')")
            .BindText(":id", Core::StableEntityId("velmora-category", category.Key))
            .BindText(":name", category.Name)
            .BindInteger(":color", category.Color)
            .Execute();
    for (const auto& step : QuickSteps)
        connection
            .Prepare("INSERT OR IGNORE INTO quick_steps(id, name, sort_order, action_kind, target_folder_kind, forward_to) "
                     "VALUES (:id, :name, :sort, :action, :target, '')")
            .BindText(":id", Core::StableEntityId("velmora-quickstep", step.Key))
            .BindText(":name", step.Name)
            .BindInteger(":sort", step.SortOrder)
            .BindInteger(":action", step.ActionKind)
            .BindInteger(":target", step.TargetFolderKind)
            .Execute();
    connection.Execute("INSERT OR IGNORE INTO app_settings(key, value) VALUES ('remote_images', 'block_unknown')");
    transaction.Commit();
}

// Indexes added to files of the current version after they were written: created when
// missing, without taking the write lease when all are there.
void EnsureLookupIndexes(TSqliteConnection& connection)
{
    static constexpr std::string_view Names[] = {"idx_contacts_server", "idx_tasks_server", "idx_messages_folder_list_date",
        "idx_messages_folder_unread", "idx_outlook_message_state_snoozed", "idx_messages_folder_sync", "idx_messages_unsent",
        "idx_mail_operations_message", "idx_mail_mutation_barriers_expiry", "idx_attachments_message"};
    for (std::string_view name : Names) {
        if (SchemaObjectExists(connection, "index", name))
            continue;
        // Taken anew for each missing index instead of once for the whole list. A single CREATE
        // INDEX takes effect as a whole or not at all, so it needs no explicit transaction.
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        connection.Execute(CreateIndexSql(FindSchemaIndex(name)));
    }
}

// Indexes whose definition changed for files of the current version: made anew when the
// file holds another definition, without taking the write lease when none differs.
// Each new definition accepts whatever the old one did, so the rebuild cannot fail on
// the rows a file already has.
void EnsureIndexDefinitions(TSqliteConnection& connection)
{
    static constexpr std::string_view Names[] = {"idx_outlook_resource_identity"};
    for (std::string_view name : Names) {
        const TSchemaIndex& index = FindSchemaIndex(name);
        // SQLite keeps the statement without its IF NOT EXISTS.
        std::string wanted = CreateIndexSql(index);
        // 14 is the length of " IF NOT EXISTS" with its leading space: "CREATE INDEX IF NOT EXISTS
        // i ON t(c)" becomes "CREATE INDEX i ON t(c)".
        if (const size_t clause = wanted.find(" IF NOT EXISTS"); clause != std::string::npos)
            wanted.erase(clause, 14);
        auto query = connection.Prepare("SELECT sql FROM sqlite_master WHERE type='index' AND name=:name");
        query.BindText(":name", name);
        // The texts are compared literally, so a change of spacing in the schema also causes a
        // rebuild. A missing index gives no row and is created below.
        if (query.Step() && query.ColumnText(0) == wanted)
            continue;
        // Ends the read of sqlite_master, which would otherwise still be open while the index is
        // dropped.
        query = TSqliteStatement();
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        // Drop and create are committed together, so other connections do not see the table
        // without its index.
        TSqliteTransaction transaction(connection);
        connection.Execute("DROP INDEX IF EXISTS " + std::string(name));
        connection.Execute(CreateIndexSql(index));
        transaction.Commit();
    }
}

void UpgradeSchema(TSqliteConnection& connection)
{
    // The form the file holds now, whatever this connection saw of it before.
    if (TableExists(connection, "schema_info"))
        connection.SetStoredTextForm(IsStoredTextPlain(connection) ? stfPlain : stfPlaceholders);
    // Comes before the test for a current schema because it may itself write the current version;
    // the full routine then runs only if IsSchemaCurrent still finds something missing.
    if (NeedsMutationBarrierMigration(connection)) {
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        MigrateMutationBarriers(connection);
    }
    if (!IsSchemaCurrent(connection)) {
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        // Has to run before EnsureSchema: it goes by the old version number, which EnsureSchema
        // overwrites, and it must switch the foreign keys outside a transaction.
        RebuildFolderTable(connection);
        EnsureSchema(connection);
        SeedDefaultData(connection);
    }
    EnsureLookupIndexes(connection);
    EnsureIndexDefinitions(connection);
    // Columns and tables of the current version that files written before them lack: each
    // added once, under the write lease, in a transaction of its own.
    for (const auto& [has, ensure] : {
             // Each pair is a check and the step that makes it true; the steps open no transaction
             // themselves and rely on the one below. A column added without raising the version
             // needs a pair here, because EnsureSchema does not run for a file that
             // IsSchemaCurrent accepts.
             std::pair {&HasMessageBodyLengths, &EnsureMessageBodyLengths},
             std::pair {&HasMessageThreadColumns, &EnsureMessageThreadColumns},
             std::pair {&HasAppointmentSequence, &EnsureAppointmentSequence},
             std::pair {&HasDavCollectionNames, &EnsureDavCollectionNames},
             std::pair {&HasPimOperationBases, &EnsurePimOperationBases},
             std::pair {&HasMailOperationSentMarks, &EnsureMailOperationSentMarks},
             std::pair {&HasMessageFolderCounts, &EnsureMessageFolderCounts}}) {
        if (has(connection))
            continue;
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        TSqliteTransaction transaction(connection);
        ensure(connection);
        transaction.Commit();
    }
    // Current files of an earlier layout get their search index and page indexes here,
    // once; the marker keeps later opens from repeating it.
    if (!IsMessageSearchLayoutCurrent(connection)) {
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        TSqliteTransaction transaction(connection);
        // The missing marker is what makes the call rebuild the index here, whatever the version
        // passed.
        EnsureMessageSearchLayout(connection, SchemaVersion(connection));
        transaction.Commit();
    }
    // Files written before the plain text form get it here, once.
    if (!IsStoredTextPlain(connection)) {
        // Has to follow the search layout step: the rewrite keeps the index triggers off and
        // counts on an index that already holds the decoded texts.
        const auto lease = AcquireWriteLease(&connection, vwpInteractive);
        TSqliteTransaction transaction(connection);
        MigrateStoredTextToPlain(connection);
        transaction.Commit();
    }
    // Reached when all steps went through without an exception, so the file holds plain text by
    // now. A connection that started with stfPlaceholders has to be switched, as the rows it
    // described have been rewritten.
    connection.SetStoredTextForm(stfPlain);
}

// Takes effect when a search layout is next made or checked for creation; an index already in a
// file is not changed by the call itself.
void SetFullTextModule(std::string_view module)
{
    std::lock_guard guard(FullTextModuleLock);
    FullTextModuleName.assign(module);
}

std::string FullTextModule()
{
    // Hands out a copy made under the lock, so the caller's text stays valid when another thread
    // sets a new name.
    std::lock_guard guard(FullTextModuleLock);
    return FullTextModuleName;
}

}
