#pragma once

// Schema versions and migrations: the routines that bring a store file of any older
// version, or a new empty file, to the current schema (version 46), and the seeding of
// default data. All run on an open connection; the caller holds the file's write lease
// at interactive priority (UpgradeSchema takes it itself).
//
// Each routine is one transaction that is rolled back on any error, and every step is
// guarded by an existence test or by the version read inside that transaction, so a
// second run on a current file changes nothing (except the two indexes that the schema
// routine always drops and recreates).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace Velmora::Infrastructure {

class TSqliteConnection;

// The integer under schema_info.schema_version; 0 without the row, the table, or a
// number.
int SchemaVersion(TSqliteConnection& connection);
void SetSchemaVersion(TSqliteConnection& connection, int version);
bool TableExists(TSqliteConnection& connection, std::string_view name);
// ASCII letters compared without case; false for a missing table.
bool ColumnExists(TSqliteConnection& connection, std::string_view table, std::string_view column);

// The file has schema_info at version 46 and the marker columns messages.has_reminder,
// mail_mutation_barriers.bool_value and pim_operations.bool_value.
bool IsSchemaCurrent(TSqliteConnection& connection);

// The quick repair of recent files: true when the version is 43 to 46, messages has
// has_reminder, and either the version is below 46 or the barrier table is missing or
// lacks bool_value.
bool NeedsMutationBarrierMigration(TSqliteConnection& connection);

// Rebuilds mail_mutation_barriers with bool_value (rows kept, bool_value 0); sets the
// version to 46 when it was lower. Own transaction.
void MigrateMutationBarriers(TSqliteConnection& connection);

// Rebuilds folders for files older than version 19, with foreign keys off for the
// duration. Own transaction. Raises EInvalidOperation "The folder schema migration
// would break database references." when the result fails the foreign-key check.
void RebuildFolderTable(TSqliteConnection& connection);

// The schema routine, in one transaction. Raises EInvalidOperation "The database schema
// is newer than this application." for a file above version 46, changing nothing.
void EnsureSchema(TSqliteConnection& connection);

// Numbers the accounts 10, 20, ... by default first, then display name, then id.
void AssignAccountSortOrder(TSqliteConnection& connection);

// Merges the accounts whose provider is "local" into the first server account (files
// before version 11). Runs inside the transaction of EnsureSchema. When the file has no
// server account, the local accounts stay, with their folders and messages.
void MigrateAccountScopedData(TSqliteConnection& connection);

// Default categories, quick steps and the remote-images setting, each inserted only when
// missing. Own transaction.
void SeedDefaultData(TSqliteConnection& connection);

// True when schema_info carries the marker of the current search layout: message_fts
// over the decoded texts (external content, no prefix indexes) and the page indexes.
bool IsMessageSearchLayoutCurrent(TSqliteConnection& connection);

// Inside the caller's transaction: creates the search view, message_fts and its
// triggers where the engine has the full-text module, and the page indexes. A file
// without the layout marker has its old index dropped and every message indexed again,
// with progress; otherwise only messages without an index row are added (all of them
// for files below version 42). Sets the marker when the full-text table exists.
void EnsureMessageSearchLayout(TSqliteConnection& connection, int version);

// True when schema_info names the plain stored-text form (SqliteHelpers.h).
bool IsStoredTextPlain(TSqliteConnection& connection);

// Inside the caller's transaction: rewrites every placeholder text of the columns that
// are written through the stored-text codec as plain UTF-8, in rowid ranges with
// progress (rows looked at, rows in all those tables), and sets the plain-form marker.
// Nothing for a file that has the marker. The caller tells the connection the new form
// once the transaction is committed.
void MigrateStoredTextToPlain(TSqliteConnection& connection);

// Told (messages done, messages in all) while the search index of a file is rebuilt;
// called on the thread that opens the file. Process-wide; an empty function for none.
using TSchemaProgress = std::function<void(int64_t done, int64_t total)>;
void SetSchemaProgressObserver(TSchemaProgress observer);

// What opening a file with schema initialisation runs: the barrier repair when needed,
// then, when the file is not current, the folder rebuild, the schema routine and the
// seed, each under the file's write lease at interactive priority; then, for a file
// without the current search layout, EnsureMessageSearchLayout in its own transaction;
// then, for a file of the placeholder form, MigrateStoredTextToPlain in its own.
void UpgradeSchema(TSqliteConnection& connection);

// The module that the full-text table is created with, "fts5" by default. A seam for
// tests: naming a module the engine lacks runs the path of a build without FTS5 (no
// message_fts, no triggers, the rest of the schema built). Process-wide.
void SetFullTextModule(std::string_view module);
std::string FullTextModule();

}
