/*
 * Wraps SQLite's C handles in owning objects. A connection compiles SQL into statements, lends
 * them out, and takes them back through a per-open cache that holds idle statements only; a
 * statement reaches the cache through a weak pointer, so either side may be destroyed first.
 * Callers bind parameters, step, then read columns of the current row, and engine errors become
 * ESqliteError on the way. Transactions are built on the same prepared statements and choose
 * between BEGIN IMMEDIATE and a savepoint by asking the engine whether one is already open. The
 * handle pointer is changed under a mutex because Interrupt may read it from another thread.
 */
#include "Infrastructure/Store/Sqlite.h"

#include "Core/Utf8.h"
#include "Infrastructure/Store/StoreFunctions.h"

#include <sqlite3.h>

#include <mutex>
#include <unordered_map>

namespace Velmora::Infrastructure {

namespace {

// Statements kept per connection. Dynamic SQL (IN lists of varying length) must not
// grow the cache without bound; beyond this a returned statement is finalized.
constexpr size_t MaxCachedStatements = 128;

// The handle's message is more specific than the generic text for a code, but it describes the
// handle's latest failure. It is used only when that failure has the same extended code;
// otherwise, or without a handle, the generic text is returned.
std::string EngineMessage(sqlite3* db, int resultCode)
{
    if (db != nullptr && sqlite3_extended_errcode(db) == resultCode)
        return sqlite3_errmsg(db);
    return sqlite3_errstr(resultCode);
}

// SQLite's text for a full disk ("database or disk is full") names neither the file nor
// what was being done, and the user needs both to make room: they are added to it. The
// step is the SQL text (bound values are not part of it), cut to a readable length.
std::string WithFullDiskContext(std::string message, int resultCode, sqlite3* db, std::string_view step)
{
    // The low byte of an extended code is the primary code. For example 778 (SQLITE_IOERR_WRITE)
    // gives 10, which is not SQLITE_FULL (13), so that message passes through unchanged.
    if ((resultCode & 0xff) != SQLITE_FULL)
        return message;
    constexpr size_t MaxStepCodePoints = 160;
    const char* file = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string_view shown = Core::LeftCodePoints(step, MaxStepCodePoints);
    message += " (file ";
    message += file != nullptr && *file != '\0' ? file : "(temporary)";
    message += ", step: ";
    message += shown;
    // A shorter view means the SQL was cut, so the dots appear only when something is left out.
    if (shown.size() < step.size())
        message += " ...";
    message += ")";
    return message;
}

// Tells whether the text after the first statement can be ignored. For "; -- done" the semicolon
// and blank are skipped and the comment runs to the end, giving true; for "; SELECT 2" the S gives
// false. Prepare uses this to refuse SQL that it would otherwise run only in part.
bool IsStatementTailEmpty(const char* tail)
{
    if (tail == nullptr)
        return true;
    for (const char* p = tail; *p != '\0'; ++p) {
        // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and pass for blanks in
        // the test below.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == ';' || c <= 0x20)
            continue;
        // A trailing comment is no statement.
        if (p[0] == '-' && p[1] == '-') {
            while (*p != '\0' && *p != '\n')
                ++p;
            // Must return here: the loop's own increment would step past the terminator.
            if (*p == '\0')
                return true;
            continue;
        }
        return false;
    }
    return true;
}

}

// Owns the idle statements of one open handle. A checked-out statement is not in the map, so no
// two users share one. It is a multimap because two users of the same SQL may both hand their
// statement back, which leaves two entries under one key.
struct TSqliteConnection::TStatementCache {
    std::unordered_multimap<std::string, sqlite3_stmt*> Free;

    ~TStatementCache() { FinalizeAll(); }

    void FinalizeAll() noexcept
    {
        for (auto& entry : Free)
            sqlite3_finalize(entry.second);
        Free.clear();
    }
};

// Protects FDb between Interrupt and the places that change it, Open and Close. It is created with
// the connection rather than in Open, so Interrupt can lock it at any time in the object's life.
struct TSqliteConnection::TInterruptGuard {
    std::mutex Lock;
};

// ---------------------------------------------------------------------------
// TSqliteConnection

TSqliteConnection::TSqliteConnection()
    : FInterruptGuard(std::make_unique<TInterruptGuard>())
{
}

TSqliteConnection::~TSqliteConnection()
{
    Close();
}

// Builds the handle in a local variable and stores it in FDb only after the SQL functions are
// registered. Both engine failures therefore leave the connection closed, with the local handle
// released before the exception is thrown.
void TSqliteConnection::Open(const std::string& fileName, const TSqliteOpenOptions& options)
{
    Close();
    int flags = SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
    if (options.ReadOnly)
        flags |= SQLITE_OPEN_READONLY;
    else
        flags |= SQLITE_OPEN_READWRITE | (options.Create ? SQLITE_OPEN_CREATE : 0);
    if (options.Uri)
        flags |= SQLITE_OPEN_URI;

    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(fileName.c_str(), &db, flags, options.Vfs.empty() ? nullptr : options.Vfs.c_str());
    if (rc != SQLITE_OK) {
        // SQLite normally returns a handle even when opening fails, and that handle owns the
        // message. The text and code are copied out before the close; a null handle means there
        // was no memory for one.
        const std::string message = db != nullptr ? std::string(sqlite3_errmsg(db)) : std::string(sqlite3_errstr(rc));
        const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw ESqliteError(message, code);
    }
    sqlite3_extended_result_codes(db, 1);
    // The schema's search view and triggers call these; a connection without them
    // could not write a message.
    auto form = std::make_shared<TStoredTextFormState>();
    if (const int functions = RegisterStoreFunctions(db, form); functions != SQLITE_OK) {
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        throw ESqliteError(message, functions);
    }
    {
        std::lock_guard guard(FInterruptGuard->Lock);
        FDb = db;
    }
    FOpenedName = fileName;
    // Each Open makes a new cache. A statement left over from an earlier Open points at the old,
    // expired one, so it cannot land among the statements of the new handle.
    FCache = std::make_shared<TStatementCache>();
    FStoredTextForm = std::move(form);
}

TStoredTextForm TSqliteConnection::StoredTextForm() const
{
    if (FDb == nullptr || !FStoredTextForm)
        return stfPlain;
    return ResolveStoredTextForm(FDb, *FStoredTextForm);
}

// Ignored while closed, since the state exists only between Open and Close. The relaxed store
// makes the value itself atomic but orders no other memory around it.
void TSqliteConnection::SetStoredTextForm(TStoredTextForm form)
{
    if (FStoredTextForm)
        FStoredTextForm->Form.store(form, std::memory_order_relaxed);
}

void TSqliteConnection::Close()
{
    if (FDb == nullptr)
        return;
    // Statements still checked out hold only a weak reference to the cache: once it is
    // gone they finalize themselves, and sqlite3_close_v2 keeps the handle alive until
    // the last of them is finalized.
    FCache.reset();
    // The pointer is taken and cleared under the lock, and the handle closed after it. An
    // Interrupt in progress finishes first, and a later one sees null, so neither can touch a
    // closed handle.
    sqlite3* db = nullptr;
    {
        std::lock_guard guard(FInterruptGuard->Lock);
        db = FDb;
        FDb = nullptr;
    }
    sqlite3_close_v2(db);
    FOpenedName.clear();
    FStoredTextForm.reset();
}

std::string TSqliteConnection::FileName() const
{
    if (FDb == nullptr)
        return {};
    // The engine reports an empty name for in-memory and temporary databases, so ":memory:" comes
    // back as the name passed to Open.
    const char* name = sqlite3_db_filename(FDb, "main");
    if (name != nullptr && *name != '\0')
        return name;
    return FOpenedName;
}

void TSqliteConnection::RaiseError(int resultCode) const
{
    throw ESqliteError(EngineMessage(FDb, resultCode), resultCode);
}

// Statements run in order and stop at the first error. Outside a transaction, those that ran
// before it stay committed; wrap the call in a transaction when all or nothing is wanted.
void TSqliteConnection::Execute(std::string_view sql)
{
    if (FDb == nullptr)
        throw Core::EInvalidOperation("The SQLite connection is not open.");
    // sqlite3_exec needs a terminated string, which a string_view does not promise.
    const std::string text(sql);
    char* error = nullptr;
    const int rc = sqlite3_exec(FDb, text.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The engine allocated this text, so it is copied before sqlite3_free releases it; freeing
        // null is harmless when there was none.
        std::string message = error != nullptr ? std::string(error) : EngineMessage(FDb, rc);
        sqlite3_free(error);
        const int code = sqlite3_extended_errcode(FDb) != SQLITE_OK ? sqlite3_extended_errcode(FDb) : rc;
        throw ESqliteError(WithFullDiskContext(std::move(message), code, FDb, sql), code);
    }
}

// Takes an idle statement with exactly the same SQL text, or compiles a new one. Texts that differ
// only in spacing are separate keys. Values belong in parameters rather than in the text, or each
// value costs a compilation and a cache entry.
TSqliteStatement TSqliteConnection::Prepare(std::string_view sql)
{
    if (FDb == nullptr)
        throw Core::EInvalidOperation("The SQLite connection is not open.");
    std::string key(sql);
    auto found = FCache->Free.find(key);
    if (found != FCache->Free.end()) {
        // Erasing the entry is what checks the statement out: a nested Prepare of the same text
        // will not find it and gets another.
        sqlite3_stmt* stmt = found->second;
        FCache->Free.erase(found);
        return TSqliteStatement(stmt, FCache, std::move(key), FStoredTextForm.get());
    }
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    // The tail points into the buffer of the key, so it has to be examined before the key is moved
    // into the statement.
    const int rc = sqlite3_prepare_v3(FDb, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    // SQLite reports success with a null statement for text that is empty or only a comment.
    if (stmt == nullptr)
        throw Core::EArgumentException("The SQL text holds no statement.");
    if (!IsStatementTailEmpty(tail)) {
        sqlite3_finalize(stmt);
        throw Core::EArgumentException("The SQL text holds more than one statement.");
    }
    return TSqliteStatement(stmt, FCache, std::move(key), FStoredTextForm.get());
}

// The statement goes back to the cache on return, so rows after the first are never fetched.
int64_t TSqliteConnection::QueryInteger(std::string_view sql, int64_t fallback)
{
    TSqliteStatement statement = Prepare(sql);
    if (!statement.Step() || statement.ColumnType(0) == sctNull)
        return fallback;
    return statement.ColumnInteger(0);
}

std::string TSqliteConnection::QueryText(std::string_view sql, std::string_view fallback)
{
    TSqliteStatement statement = Prepare(sql);
    if (!statement.Step() || statement.ColumnType(0) == sctNull)
        return std::string(fallback);
    return statement.ColumnText(0);
}

int64_t TSqliteConnection::LastInsertRowId() const
{
    return FDb != nullptr ? sqlite3_last_insert_rowid(FDb) : 0;
}

int64_t TSqliteConnection::Changes() const
{
    return FDb != nullptr ? sqlite3_changes64(FDb) : 0;
}

// SQLite leaves autocommit mode for as long as a transaction is open, including one started by a
// savepoint.
bool TSqliteConnection::InTransaction() const
{
    return FDb != nullptr && sqlite3_get_autocommit(FDb) == 0;
}

// The timeout belongs to the handle, so it has to be set again after each Open. Zero or a negative
// value turns waiting off.
void TSqliteConnection::SetBusyTimeout(int milliseconds)
{
    if (FDb == nullptr)
        throw Core::EInvalidOperation("The SQLite connection is not open.");
    sqlite3_busy_timeout(FDb, milliseconds);
}

void TSqliteConnection::Interrupt()
{
    // Held during the engine call as well, so that Close cannot release the handle between the
    // test and its use.
    std::lock_guard guard(FInterruptGuard->Lock);
    if (FDb != nullptr)
        sqlite3_interrupt(FDb);
}

// ---------------------------------------------------------------------------
// TSqliteStatement

TSqliteStatement::TSqliteStatement(
    sqlite3_stmt* stmt, std::weak_ptr<TSqliteConnection::TStatementCache> cache, std::string sql, TStoredTextFormState* form)
    : FStmt(stmt)
    , FCache(std::move(cache))
    , FSql(std::move(sql))
    , FStoredTextForm(form)
{
}

TStoredTextForm TSqliteStatement::StoredTextForm() const
{
    if (FStmt == nullptr || FStoredTextForm == nullptr)
        return stfPlain;
    return ResolveStoredTextForm(sqlite3_db_handle(FStmt), *FStoredTextForm);
}

TSqliteStatement::~TSqliteStatement()
{
    Release();
}

TSqliteStatement::TSqliteStatement(TSqliteStatement&& other) noexcept
    : FStmt(other.FStmt)
    , FCache(std::move(other.FCache))
    , FSql(std::move(other.FSql))
    , FStoredTextForm(other.FStoredTextForm)
{
    // Only one object may own the statement; with null here, the source's destructor does nothing.
    other.FStmt = nullptr;
}

TSqliteStatement& TSqliteStatement::operator=(TSqliteStatement&& other) noexcept
{
    if (this != &other) {
        // The old statement has to be released while FCache and FSql still describe it, because
        // Release files it under that text in that cache.
        Release();
        FStmt = other.FStmt;
        FCache = std::move(other.FCache);
        FSql = std::move(other.FSql);
        FStoredTextForm = other.FStoredTextForm;
        other.FStmt = nullptr;
    }
    return *this;
}

// Hands the statement back to the cache, or finalizes it when the connection has closed, the cache
// is full or memory runs out. The cache has no lock of its own, so statements must be destroyed on
// the connection's thread.
void TSqliteStatement::Release() noexcept
{
    if (FStmt == nullptr)
        return;
    sqlite3_stmt* stmt = FStmt;
    FStmt = nullptr;
    auto cache = FCache.lock();
    // With 127 idle statements this one becomes the 128th; with 128 it is finalized instead.
    // Statements in use are not counted.
    if (cache && cache->Free.size() < MaxCachedStatements) {
        // An unreset statement could keep its read lock while idle. Clearing the bindings frees
        // the copied values and keeps the next user from inheriting them.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        try {
            cache->Free.emplace(std::move(FSql), stmt);
            return;
        } catch (...) {
            // Out of memory: fall through and finalize.
        }
    }
    sqlite3_finalize(stmt);
}

std::string TSqliteStatement::Sql() const
{
    return FSql;
}

void TSqliteStatement::RaiseError(int resultCode) const
{
    sqlite3* db = FStmt != nullptr ? sqlite3_db_handle(FStmt) : nullptr;
    throw ESqliteError(WithFullDiskContext(EngineMessage(db, resultCode), resultCode, db, FSql), resultCode);
}

// "id" is looked up as ":id", while "@id" is used as written. SQLite numbers parameters from 1, so
// 0 can stand for not found.
int TSqliteStatement::ParameterIndex(std::string_view name) const
{
    if (FStmt == nullptr)
        throw Core::EInvalidOperation("The SQLite statement is not prepared.");
    std::string key;
    if (!name.empty() && (name[0] == ':' || name[0] == '@' || name[0] == '$' || name[0] == '?'))
        key.assign(name);
    else {
        key.reserve(name.size() + 1);
        key.push_back(':');
        key.append(name);
    }
    const int index = sqlite3_bind_parameter_index(FStmt, key.c_str());
    if (index == 0)
        throw Core::EArgumentException(Core::FormatMessage("Unknown SQL parameter: %s", {key}));
    return index;
}

// Follows the prefix rule of ParameterIndex but answers false instead of raising, also for an
// unprepared statement.
bool TSqliteStatement::HasParameter(std::string_view name) const
{
    if (FStmt == nullptr)
        return false;
    std::string key(name);
    if (key.empty() || (key[0] != ':' && key[0] != '@' && key[0] != '$' && key[0] != '?'))
        key.insert(key.begin(), ':');
    return sqlite3_bind_parameter_index(FStmt, key.c_str()) != 0;
}

// SQLITE_TRANSIENT makes the engine copy the bytes before the call returns, so the caller's buffer
// need not outlive it. As with the other Bind methods, a statement that has been stepped must be
// Reset first, or the engine refuses the value.
TSqliteStatement& TSqliteStatement::BindText(std::string_view name, std::string_view value)
{
    const int index = ParameterIndex(name);
    // A null pointer would bind NULL; the empty text stays a text.
    const int rc = sqlite3_bind_text64(FStmt, index, value.data() != nullptr ? value.data() : "", value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::BindInteger(std::string_view name, int64_t value)
{
    const int rc = sqlite3_bind_int64(FStmt, ParameterIndex(name), value);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::BindDouble(std::string_view name, double value)
{
    const int rc = sqlite3_bind_double(FStmt, ParameterIndex(name), value);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    return *this;
}

// SQLite has no boolean type; ColumnBoolean reads the 0 or 1 back as an integer.
TSqliteStatement& TSqliteStatement::BindBoolean(std::string_view name, bool value)
{
    return BindInteger(name, value ? 1 : 0);
}

TSqliteStatement& TSqliteStatement::BindBlob(std::string_view name, const void* data, size_t size)
{
    const int index = ParameterIndex(name);
    // As with text, an empty blob is a blob, not NULL.
    const int rc = sqlite3_bind_blob64(FStmt, index, data != nullptr ? data : "", size, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        RaiseError(rc);
    return *this;
}

TSqliteStatement& TSqliteStatement::BindNull(std::string_view name)
{
    const int rc = sqlite3_bind_null(FStmt, ParameterIndex(name));
    if (rc != SQLITE_OK)
        RaiseError(rc);
    return *this;
}

bool TSqliteStatement::Step()
{
    if (FStmt == nullptr)
        throw Core::EInvalidOperation("The SQLite statement is not prepared.");
    const int rc = sqlite3_step(FStmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // Reset now so that the statement releases its locks; the error stays ours.
    sqlite3_reset(FStmt);
    RaiseError(rc);
}

// The count belongs to the connection's latest INSERT, UPDATE or DELETE, so it is read here before
// other SQL can run. The statement is not reset; call Reset before binding it again.
int64_t TSqliteStatement::Execute()
{
    while (Step()) {
    }
    return sqlite3_changes64(sqlite3_db_handle(FStmt));
}

void TSqliteStatement::Reset()
{
    if (FStmt != nullptr)
        sqlite3_reset(FStmt);
}

void TSqliteStatement::ClearBindings()
{
    // Parameters without a binding read as NULL, so a value not bound again is stored as NULL
    // rather than causing an error.
    if (FStmt != nullptr)
        sqlite3_clear_bindings(FStmt);
}

int TSqliteStatement::ColumnCount() const
{
    return FStmt != nullptr ? sqlite3_column_count(FStmt) : 0;
}

std::string TSqliteStatement::ColumnName(int index) const
{
    const char* name = FStmt != nullptr ? sqlite3_column_name(FStmt, index) : nullptr;
    return name != nullptr ? std::string(name) : std::string();
}

int TSqliteStatement::FindColumn(std::string_view name) const
{
    // Readers mostly ask for the columns in the order of the SELECT list, so the search
    // starts behind the column found last and wraps around: reading a row by name then
    // costs one comparison per column instead of a scan of the list for each.
    const int count = ColumnCount();
    // After the last of three columns the hint is 3, which is out of range, so the next row starts
    // again at 0. The test also covers a hint kept from a statement with more columns.
    const int start = FColumnHint < count ? FColumnHint : 0;
    for (int step = 0; step < count; ++step) {
        // With three columns and a start of 2 the order is 2, 0, 1, so each column is compared at
        // most once. If two columns share a name, the first one met in this order is returned.
        const int i = (start + step) % count;
        const char* columnName = sqlite3_column_name(FStmt, i);
        if (columnName != nullptr && Core::AsciiEqualsIgnoreCase(columnName, name)) {
            FColumnHint = i + 1;
            return i;
        }
    }
    return -1;
}

int TSqliteStatement::ColumnIndex(std::string_view name) const
{
    const int index = FindColumn(name);
    if (index < 0)
        throw Core::EArgumentException(Core::FormatMessage("Unknown SQL column: %s", {name}));
    return index;
}

// Ask for the type before reading the value in another form: once the engine has converted a
// column, its reported type is undefined.
TSqliteColumnType TSqliteStatement::ColumnType(int index) const
{
    switch (sqlite3_column_type(FStmt, index)) {
    case SQLITE_INTEGER:
        return sctInteger;
    case SQLITE_FLOAT:
        return sctFloat;
    case SQLITE_TEXT:
        return sctText;
    case SQLITE_BLOB:
        return sctBlob;
    default:
        return sctNull;
    }
}

std::string TSqliteStatement::ColumnText(int index) const
{
    // The text must be fetched before its size: this call may convert the value to UTF-8, and
    // sqlite3_column_bytes then gives the length of the converted text. Using that length also
    // keeps embedded zero bytes.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, index));
    if (text == nullptr)
        return {};
    return std::string(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, index)));
}

std::string_view TSqliteStatement::ColumnTextView(int index) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, index));
    if (text == nullptr)
        return {};
    return std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, index)));
}

// The engine converts other types, so the text "12ab" reads as 12 and text without a leading
// number as 0.
int64_t TSqliteStatement::ColumnInteger(int index) const
{
    return sqlite3_column_int64(FStmt, index);
}

double TSqliteStatement::ColumnDouble(int index) const
{
    return sqlite3_column_double(FStmt, index);
}

std::vector<uint8_t> TSqliteStatement::ColumnBlob(int index) const
{
    const auto* data = static_cast<const uint8_t*>(sqlite3_column_blob(FStmt, index));
    const int size = sqlite3_column_bytes(FStmt, index);
    // SQLite returns a null pointer for a zero-length blob as well as for NULL. Both give an empty
    // vector; IsNull tells them apart.
    if (data == nullptr || size <= 0)
        return {};
    return std::vector<uint8_t>(data, data + size);
}

// ---------------------------------------------------------------------------
// TSqliteTransaction

TSqliteTransaction::TSqliteTransaction(TSqliteConnection& connection)
    : FConnection(connection)
{
    // Inside a transaction already open on the connection (a batch of writes), a
    // savepoint: its rollback undoes only its own work, its commit leaves the outcome
    // to the enclosing transaction.
    sqlite3* db = FConnection.Handle();
    // Remembered because Commit and Rollback must end the transaction with the SQL that matches
    // how it began.
    FNested = db != nullptr && sqlite3_get_autocommit(db) == 0;
    // BEGIN IMMEDIATE takes the write lock now, so a busy database fails here and not halfway
    // through the work. Deeper levels reuse the savepoint name; SQLite picks the most recent one,
    // so nested transactions must end in reverse order, as scopes do.
    FConnection.Prepare(FNested ? "SAVEPOINT velmora_nested" : "BEGIN IMMEDIATE").Execute();
    FActive = true;
}

TSqliteTransaction::~TSqliteTransaction()
{
    Rollback();
}

void TSqliteTransaction::Commit()
{
    if (!FActive)
        throw Core::EInvalidOperation("The transaction is not active.");
    // When COMMIT fails (busy), the transaction stays open and the destructor rolls it back.
    FConnection.Prepare(FNested ? "RELEASE velmora_nested" : "COMMIT").Execute();
    // Cleared only after the engine has accepted the commit, since Execute raises otherwise.
    FActive = false;
}

// Runs in the destructor, possibly while another exception is in flight, so it calls sqlite3_exec
// directly and ignores the result instead of using methods that raise.
void TSqliteTransaction::Rollback() noexcept
{
    if (!FActive)
        return;
    FActive = false;
    // Some errors (SQLITE_FULL, SQLITE_IOERR, ...) have already rolled back.
    sqlite3* db = FConnection.Handle();
    // Autocommit being on means no transaction is left. This holds for a nested one too, because a
    // full rollback also removes its savepoints.
    if (db == nullptr || sqlite3_get_autocommit(db) != 0)
        return;
    // ROLLBACK TO undoes the work but leaves the savepoint on the stack; RELEASE then removes it,
    // and the enclosing transaction goes on.
    if (FNested)
        sqlite3_exec(db, "ROLLBACK TO velmora_nested; RELEASE velmora_nested", nullptr, nullptr, nullptr);
    else
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Doubling an embedded quote keeps it from ending the identifier: the five characters ab"cd become
// "ab""cd". The reserve covers the two outer quotes, and the string grows if quotes are doubled.
std::string QuoteIdentifier(std::string_view name)
{
    std::string result;
    result.reserve(name.size() + 2);
    result.push_back('"');
    for (char c : name) {
        if (c == '"')
            result.push_back('"');
        result.push_back(c);
    }
    result.push_back('"');
    return result;
}

}
