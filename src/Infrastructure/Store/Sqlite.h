#pragma once

// A small RAII layer over SQLite's C API, used by every store component.
//
// - TSqliteConnection owns one sqlite3 handle. It belongs to the thread that opened it;
//   only Interrupt may be called from another thread (it is guarded against a
//   concurrent Close).
// - TSqliteStatement is one prepared statement with named parameters (":name") and
//   columns read by name. Statements made with TSqliteConnection::Prepare come from a
//   per-connection cache keyed by SQL text: a statement that is destroyed is reset,
//   its bindings cleared, and handed back to the cache, so SQL that runs repeatedly is
//   compiled once. Nested use of the same SQL text is safe (each user gets its own
//   statement while the other is checked out).
// - TSqliteTransaction begins with BEGIN IMMEDIATE and rolls back in its destructor
//   unless Commit was called, so any exception that leaves the scope undoes the work.
//
// Every failure of the engine is raised as ESqliteError with the engine's message and
// its extended result code.

#include "Core/Exceptions.h"
#include "Infrastructure/Store/SqliteHelpers.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace Velmora::Infrastructure {

struct TStoredTextFormState;

// An error reported by the engine. ResultCode is the primary code (SQLITE_BUSY,
// SQLITE_CONSTRAINT, ...), ExtendedResultCode the extended one.
class ESqliteError : public Core::Exception {
public:
    ESqliteError(const std::string& message, int extendedResultCode)
        : Core::Exception(message)
        , FExtendedResultCode(extendedResultCode)
    {
    }

    int ResultCode() const { return FExtendedResultCode & 0xFF; }
    int ExtendedResultCode() const { return FExtendedResultCode; }

private:
    int FExtendedResultCode;
};

struct TSqliteOpenOptions {
    // Create the file when it does not exist (SQLITE_OPEN_CREATE).
    bool Create = false;
    // Open read-only; Create is then ignored.
    bool ReadOnly = false;
    // Interpret the file name as a URI ("file:...?mode=...").
    bool Uri = false;
    // Name of a registered VFS; empty for the default one.
    std::string Vfs;
};

class TSqliteStatement;

class TSqliteConnection {
public:
    TSqliteConnection();
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // Opens the file; an open connection is closed first. Shared cache is off and
    // extended result codes are on. Raises ESqliteError when the engine refuses; the
    // connection is then closed.
    void Open(const std::string& fileName, const TSqliteOpenOptions& options = {});
    // Finalizes cached statements and closes the handle. Harmless when closed.
    // Statements still checked out stay valid until they are destroyed.
    void Close();
    bool IsOpen() const { return FDb != nullptr; }

    // The raw handle, for the few engine calls this layer does not wrap (VFS file
    // control, VACUUM INTO helpers). Null when closed.
    sqlite3* Handle() const { return FDb; }

    // The path of the main database as the engine resolved it (absolute), or the name
    // given to Open when the engine reports none; empty when closed.
    std::string FileName() const;

    // Runs one or more statements without parameters and discards their rows.
    void Execute(std::string_view sql);

    // A prepared statement for `sql` (one statement), from the cache when one is free.
    TSqliteStatement Prepare(std::string_view sql);

    // Shortcuts for one-value queries: the first column of the first row, or the
    // fallback when there is no row or the value is NULL.
    int64_t QueryInteger(std::string_view sql, int64_t fallback = 0);
    std::string QueryText(std::string_view sql, std::string_view fallback = {});

    int64_t LastInsertRowId() const;
    // Rows changed by the most recent INSERT, UPDATE or DELETE.
    int64_t Changes() const;
    // True while an explicit transaction is open.
    bool InTransaction() const;

    void SetBusyTimeout(int milliseconds);

    // Makes the statement that runs now end with SQLITE_INTERRUPT. Safe from any thread;
    // does nothing when the connection is closed.
    void Interrupt();

    // Raises ESqliteError for `resultCode` with the connection's current message.
    [[noreturn]] void RaiseError(int resultCode) const;

    // The stored-text form of the main file (SqliteHelpers.h), read from its
    // schema_info on first use; the schema routines set it when they make or migrate
    // the file. Plain while closed.
    TStoredTextForm StoredTextForm() const;
    void SetStoredTextForm(TStoredTextForm form);
    // The shared state behind StoredTextForm, for SQL functions registered on the
    // handle; it lives until the handle closes. Null while closed.
    TStoredTextFormState* StoredTextFormState() const { return FStoredTextForm.get(); }

private:
    friend class TSqliteStatement;
    struct TStatementCache;

    sqlite3* FDb = nullptr;
    std::string FOpenedName;
    std::shared_ptr<TStatementCache> FCache;
    struct TInterruptGuard;
    std::unique_ptr<TInterruptGuard> FInterruptGuard;
    std::shared_ptr<TStoredTextFormState> FStoredTextForm;
};

enum TSqliteColumnType : uint8_t {
    sctInteger,
    sctFloat,
    sctText,
    sctBlob,
    sctNull,
};

class TSqliteStatement {
public:
    TSqliteStatement() = default;
    ~TSqliteStatement();
    TSqliteStatement(TSqliteStatement&& other) noexcept;
    TSqliteStatement& operator=(TSqliteStatement&& other) noexcept;
    TSqliteStatement(const TSqliteStatement&) = delete;
    TSqliteStatement& operator=(const TSqliteStatement&) = delete;

    bool IsValid() const { return FStmt != nullptr; }
    sqlite3_stmt* Handle() const { return FStmt; }
    std::string Sql() const;

    // Named parameters. The name is written as in the SQL (":id"); a name without its
    // prefix character is looked up with ":". An unknown name raises EArgumentException.
    TSqliteStatement& BindText(std::string_view name, std::string_view value);
    TSqliteStatement& BindInteger(std::string_view name, int64_t value);
    TSqliteStatement& BindDouble(std::string_view name, double value);
    TSqliteStatement& BindBoolean(std::string_view name, bool value);
    TSqliteStatement& BindBlob(std::string_view name, const void* data, size_t size);
    TSqliteStatement& BindNull(std::string_view name);
    // True when the statement has a parameter of that name.
    bool HasParameter(std::string_view name) const;

    // Steps once: true when a row is ready, false when the statement is done.
    bool Step();
    // Steps to the end, discarding rows; returns the number of rows changed.
    int64_t Execute();
    // Back to the start; bindings stay.
    void Reset();
    void ClearBindings();

    // Columns of the current row, by name (ASCII letters compared without case) or by
    // index. An unknown name raises EArgumentException. NULL reads as 0, 0.0 or "".
    int ColumnCount() const;
    std::string ColumnName(int index) const;
    int ColumnIndex(std::string_view name) const;
    // Index of the column, or -1 when the row has none of that name.
    int FindColumn(std::string_view name) const;
    TSqliteColumnType ColumnType(std::string_view name) const { return ColumnType(ColumnIndex(name)); }
    TSqliteColumnType ColumnType(int index) const;
    bool IsNull(std::string_view name) const { return ColumnType(name) == sctNull; }
    std::string ColumnText(std::string_view name) const { return ColumnText(ColumnIndex(name)); }
    std::string ColumnText(int index) const;
    // The text of the column in the engine's own buffer, valid until the next Step,
    // Reset or read of that column in another form; "" for NULL.
    std::string_view ColumnTextView(int index) const;
    int64_t ColumnInteger(std::string_view name) const { return ColumnInteger(ColumnIndex(name)); }
    int64_t ColumnInteger(int index) const;
    double ColumnDouble(std::string_view name) const { return ColumnDouble(ColumnIndex(name)); }
    double ColumnDouble(int index) const;
    bool ColumnBoolean(std::string_view name) const { return ColumnInteger(name) != 0; }
    std::vector<uint8_t> ColumnBlob(std::string_view name) const { return ColumnBlob(ColumnIndex(name)); }
    std::vector<uint8_t> ColumnBlob(int index) const;

    // The stored-text form of the file the statement runs on (TSqliteConnection).
    TStoredTextForm StoredTextForm() const;

private:
    friend class TSqliteConnection;
    TSqliteStatement(sqlite3_stmt* stmt, std::weak_ptr<TSqliteConnection::TStatementCache> cache, std::string sql,
        TStoredTextFormState* form);

    int ParameterIndex(std::string_view name) const;
    [[noreturn]] void RaiseError(int resultCode) const;
    void Release() noexcept;

    sqlite3_stmt* FStmt = nullptr;
    std::weak_ptr<TSqliteConnection::TStatementCache> FCache;
    std::string FSql;
    // The connection's form state; the SQL functions hold it until the handle closes,
    // which is after the last statement is finalized.
    TStoredTextFormState* FStoredTextForm = nullptr;
    // Where FindColumn starts looking.
    mutable int FColumnHint = 0;
};

// An explicit write transaction: BEGIN IMMEDIATE now, ROLLBACK in the destructor
// unless Commit succeeded. Take the file's write lease before constructing it.
// BEGIN IMMEDIATE ... COMMIT, or a savepoint when the connection is already inside a
// transaction.
class TSqliteTransaction {
public:
    explicit TSqliteTransaction(TSqliteConnection& connection);
    ~TSqliteTransaction();
    TSqliteTransaction(const TSqliteTransaction&) = delete;
    TSqliteTransaction& operator=(const TSqliteTransaction&) = delete;

    void Commit();
    // Rolls back now; harmless after Commit or an earlier Rollback.
    void Rollback() noexcept;
    bool IsActive() const { return FActive; }

private:
    TSqliteConnection& FConnection;
    bool FActive = false;
    bool FNested = false;
};

// Runs `work` inside a TSqliteTransaction and commits when it returns normally.
template <typename F>
auto InTransaction(TSqliteConnection& connection, F&& work)
{
    TSqliteTransaction transaction(connection);
    if constexpr (std::is_void_v<decltype(work())>) {
        work();
        transaction.Commit();
    } else {
        auto result = work();
        transaction.Commit();
        return result;
    }
}

// Quotes an identifier for SQL ("name" with embedded quotes doubled). For table and
// column names that come from this program's own schema lists.
std::string QuoteIdentifier(std::string_view name);

}
