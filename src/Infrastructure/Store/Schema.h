#pragma once

// The one store schema, version 46, that every store file carries: the profile and
// mail tables, the PIM tables and the Outlook-feature tables, the full-text table
// message_fts with its triggers, and the indexes. The definitions are data so that the
// schema routine can create a table whole on a new file and add a single missing
// column, with the same type, constraint and default, to an older one.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

inline constexpr int CurrentSchemaVersion = 46;
// "VLMR" read as a big-endian 32-bit number.
inline constexpr int64_t StoreApplicationId = 1447841106;

struct TSchemaColumn {
    std::string_view Name;
    // Type, constraints and default as in CREATE TABLE ("TEXT NOT NULL DEFAULT ''").
    std::string_view Definition;
};

struct TSchemaTable {
    std::string_view Name;
    std::span<const TSchemaColumn> Columns;
    // Table constraints after the columns ("PRIMARY KEY (a, b)"), or empty.
    std::string_view Constraints;
};

struct TSchemaIndex {
    std::string_view Name;
    // The statement without "CREATE [UNIQUE] INDEX IF NOT EXISTS name":
    // "ON table(col, ...)" and an optional WHERE clause.
    std::string_view Target;
    bool Unique;
};

// Every table except message_fts, in the order in which the schema routine creates them
// (schema_info first).
std::span<const TSchemaTable> SchemaTables();
// Null when the schema has no table of that name.
const TSchemaTable* FindSchemaTable(std::string_view name);
const TSchemaColumn& SchemaColumn(std::string_view table, std::string_view column);

// "CREATE TABLE IF NOT EXISTS name (...)"; `asName` creates the definition under
// another name (table rebuilds).
std::string CreateTableSql(const TSchemaTable& table, std::string_view asName = {});

// Every index of the schema, in the order the schema routine creates them.
std::span<const TSchemaIndex> SchemaIndexes();
const TSchemaIndex& FindSchemaIndex(std::string_view name);
std::string CreateIndexSql(const TSchemaIndex& index);

// The full-text table over the decoded searchable text of messages, for a given module
// name (normally "fts5"): external content read through message_search_source, the
// tokenizer folding case and diacritics, no prefix indexes.
std::string CreateMessageFtsSql(std::string_view module);
// The view that gives the index its content: one row per message, keyed by the
// message's rowid, with the decoded texts (velmora_search_text).
extern const std::string_view MessageSearchSourceSql;

struct TSchemaTrigger {
    std::string_view Name;
    std::string_view Sql;
};
// The three triggers that keep message_fts in step with messages.
std::span<const TSchemaTrigger> MessageFtsTriggers();
// The two triggers that keep messages.body_length equal to the lengths of the bodies.
std::span<const TSchemaTrigger> MessageBodyLengthTriggers();

// The derived table message_folder_counts: per folder id, the number of its messages
// and of its unread ones (is_read = 0), kept by the three triggers below in the
// statement that changes a message. Readers take a folder's counts from one row instead
// of counting its index entries. The fill statement makes the rows from the messages
// (on an empty table).
extern const std::string_view MessageFolderCountsTableSql;
extern const std::string_view MessageFolderCountsFillSql;
std::span<const TSchemaTrigger> MessageFolderCountTriggers();

// Fills message_fts for the messages without an index row, and for the messages whose
// rowid lies in (:after_rowid, :last_rowid].
extern const std::string_view MessageFtsInsertMissingSql;
extern const std::string_view MessageFtsInsertRangeSql;

// The schema_info key and value that mark a file whose search index holds the decoded
// texts and whose message pages have their indexes. The index of a file marked by an
// earlier value is made again once from the messages: "decoded-text-1" files may hold
// index rows of messages that went (their words found under the rowid of a later message).
inline constexpr std::string_view MessageSearchLayoutKey = "message_search_layout";
inline constexpr std::string_view MessageSearchLayoutValue = "decoded-text-2";

}
