/*
 * Keeps classifiers, their hashed training examples, prediction counts per class, documents and
 * metadata in one SQLite file, encrypted when a password is given. Open has to succeed first: it
 * prepares the folder and the key, connects, and creates the tables. The methods that run SQL then
 * take the connection from Db, which throws while the store is closed, and work through
 * short-lived LearnStatement objects that turn SQLite errors into exceptions. Examples are stored
 * already hashed, so Replay can train a model from them without the original features. Times are
 * written as UTC text by LearnNowText and read back by ParseLearnTime.
 */
#include "velLearn/LearnStore.h"

#include "Core/SafeFiles.h"

#include "Infrastructure/Store/EncryptedVfs.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sys/time.h>

namespace velLearn {

namespace {

// A failure of the database layer, passed on with the engine's message.
[[noreturn]] void RaiseLearnStoreError(sqlite3* ADb)
{
    // The message belongs to the connection and changes with the next call on it, so this has to
    // run right after the failure. A null connection is what SQLite leaves when it cannot allocate
    // one.
    throw Velmora::Core::Exception(ADb != nullptr ? sqlite3_errmsg(ADb) : "out of memory");
}

// One prepared statement, finalised when it leaves scope.
class LearnStatement {
public:
    // Prepares the SQL at once. On failure SQLite leaves the statement null, so nothing is left to
    // finalise when the constructor throws.
    LearnStatement(sqlite3* ADb, const char* ASql)
        : FDb(ADb)
    {
        if (sqlite3_prepare_v2(ADb, ASql, -1, &FStmt, nullptr) != SQLITE_OK)
            RaiseLearnStoreError(ADb);
    }
    ~LearnStatement() { sqlite3_finalize(FStmt); }
    LearnStatement(const LearnStatement&) = delete;
    LearnStatement& operator=(const LearnStatement&) = delete;

    // The binders return the statement itself so that calls can be chained. Parameter indexes
    // start at 1, column indexes at 0.
    LearnStatement& Text(int AIndex, const std::string& AValue)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so AValue need not live until the
        // statement runs.
        Check(sqlite3_bind_text(FStmt, AIndex, AValue.data(), static_cast<int>(AValue.size()), SQLITE_TRANSIENT));
        return *this;
    }
    LearnStatement& Blob(int AIndex, const std::string& AValue)
    {
        Check(sqlite3_bind_blob(FStmt, AIndex, AValue.data(), static_cast<int>(AValue.size()), SQLITE_TRANSIENT));
        return *this;
    }
    LearnStatement& Integer(int AIndex, int64_t AValue)
    {
        Check(sqlite3_bind_int64(FStmt, AIndex, AValue));
        return *this;
    }
    LearnStatement& Real(int AIndex, double AValue)
    {
        Check(sqlite3_bind_double(FStmt, AIndex, AValue));
        return *this;
    }
    // True while there is a row.
    bool Step()
    {
        // Anything other than a row or the end, a lock held beyond the busy timeout included,
        // becomes an exception.
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        RaiseLearnStoreError(FDb);
    }
    // Steps to the end and drops any rows; meant for statements that only write.
    void Run()
    {
        while (Step()) {
        }
    }
    std::string ColumnText(int AColumn) const
    {
        // The text is fetched before its byte count, since fetching may convert the value and
        // change the count. Taking the count also keeps text that contains a zero whole; NULL
        // becomes an empty string.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, AColumn));
        return text != nullptr ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, AColumn))) : std::string();
    }
    std::string ColumnBlob(int AColumn) const
    {
        // SQLite returns a null pointer for a zero-length blob as well as for NULL, so both read
        // as an empty string.
        const void* data = sqlite3_column_blob(FStmt, AColumn);
        return data != nullptr
            ? std::string(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(FStmt, AColumn)))
            : std::string();
    }
    bool ColumnIsNull(int AColumn) const { return sqlite3_column_type(FStmt, AColumn) == SQLITE_NULL; }
    int64_t ColumnInteger(int AColumn) const { return sqlite3_column_int64(FStmt, AColumn); }
    double ColumnReal(int AColumn) const { return sqlite3_column_double(FStmt, AColumn); }

private:
    void Check(int ARc)
    {
        if (ARc != SQLITE_OK)
            RaiseLearnStoreError(FDb);
    }
    sqlite3* FDb;
    sqlite3_stmt* FStmt = nullptr;
};

// Run on every Open, which IF NOT EXISTS makes harmless for a file that has the tables. For the
// same reason, a column changed here does not reach an existing file. The index serves the filter
// by model and the order by id in Examples.
const char* const LearnSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (schluessel TEXT PRIMARY KEY, wert TEXT)",
    "CREATE TABLE IF NOT EXISTS modelle (name TEXT PRIMARY KEY, version TEXT, basis_version TEXT, "
    "dimension INTEGER, klassen INTEGER, schritte INTEGER, gewichte BLOB, geaendert TEXT)",
    "CREATE TABLE IF NOT EXISTS beispiele (id INTEGER PRIMARY KEY AUTOINCREMENT, modell TEXT NOT NULL, "
    "klasse TEXT NOT NULL, merkmale TEXT NOT NULL, gewicht REAL NOT NULL DEFAULT 1, quelle TEXT, "
    "installation TEXT, zeit TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS statistik (modell TEXT NOT NULL, klasse TEXT NOT NULL, "
    "vorhersagen INTEGER NOT NULL DEFAULT 0, korrekturen INTEGER NOT NULL DEFAULT 0, "
    "PRIMARY KEY (modell, klasse))",
    "CREATE TABLE IF NOT EXISTS dokumente (art TEXT NOT NULL, schluessel TEXT NOT NULL, daten BLOB, "
    "version INTEGER NOT NULL DEFAULT 1, geaendert TEXT, PRIMARY KEY (art, schluessel))",
    "CREATE INDEX IF NOT EXISTS ix_beispiele_modell ON beispiele (modell, id)",
};

// "YYYY-MM-DDTHH:MM:SS.mmmZ" to milliseconds since 1970; none when it is no such time.
std::optional<int64_t> ParseLearnTime(const std::string& AText)
{
    // All eight conversions must succeed, the closing Z included, so a text without a zone or with
    // another one is refused. Second 60 is allowed for a leap second.
    int year, month, day, hour, minute, second, millis = 0;
    char zone = 0;
    if (std::sscanf(AText.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d.%3d%c", &year, &month, &day, &hour, &minute, &second,
            &millis, &zone) != 8
        || zone != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    // tm counts years from 1900 and months from 0, so 2024-03 becomes 124 and 2.
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the parts as UTC, where mktime would shift them by the local time zone.
    // "1970-01-01T00:00:01.500Z" gives 1 * 1000 + 500 = 1500.
    return static_cast<int64_t>(timegm(&parts)) * 1000 + millis;
}


}

// Fixed width and UTC, so comparing two such texts as strings also compares their times. The
// division cuts off instead of rounding: 999999 microseconds give 999, and the field stays at
// three digits.
std::string LearnNowText()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm parts{};
    gmtime_r(&now.tv_sec, &parts);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
        parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(now.tv_usec / 1000));
    return text;
}

// Only keeps the name and the password; the file is not touched before Open. An empty password
// selects a plain SQLite file.
TvlStore::TvlStore(std::string AFileName, std::string APassword)
    : FFileName(std::move(AFileName))
    , FPassword(std::move(APassword))
{
}

TvlStore::~TvlStore()
{
    Close();
}

// The gate for the SQL methods: on a closed store they end in a clear exception instead of passing
// null to SQLite.
sqlite3* TvlStore::Db()
{
    if (FDb == nullptr)
        throw EvlError("velLearn: Ablage ist nicht geöffnet.");
    return FDb;
}

// For fixed statements without parameters or results.
void TvlStore::Execute(const char* ASql)
{
    char* message = nullptr;
    if (sqlite3_exec(Db(), ASql, nullptr, nullptr, &message) != SQLITE_OK) {
        // Copies the message before freeing it, because sqlite3_exec allocates the text and leaves
        // its release to the caller.
        const std::string text = message != nullptr ? message : sqlite3_errmsg(FDb);
        sqlite3_free(message);
        throw Velmora::Core::Exception(text);
    }
}

// Does nothing when already open. Any standard exception on the way closes the connection again,
// so the store is either fully open or closed, and a later call may try anew.
void TvlStore::Open()
{
    if (FDb != nullptr)
        return;
    const bool encrypted = !FPassword.empty();
    try {
        const std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
        if (!folder.empty())
            Velmora::Core::CreatePrivateFolders(folder.string()); // a failure shows at the connection
        if (encrypted && Velmora::Infrastructure::RegisterEncryptedVfs() != SQLITE_OK)
            throw Velmora::Core::Exception("the encryption layer is missing");
        // The key reaches the VFS before the engine reads a byte of the file; a key that
        // does not open an existing file is refused by the open itself.
        Velmora::Infrastructure::TEncryptedVfsKey slot;
        if (encrypted && slot.Register(FFileName, FPassword) != SQLITE_OK)
            throw Velmora::Core::Exception("the key could not be applied");
        // SQLite usually hands back a connection even when opening fails. It lands in FDb, so the
        // error text can be read from it and the handler below can close it.
        const int rc = sqlite3_open_v2(FFileName.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
            encrypted ? Velmora::Infrastructure::EncryptedVfsName : nullptr);
        if (rc != SQLITE_OK)
            RaiseLearnStoreError(FDb);
        // Another connection holding a lock is waited for up to 5 seconds before a statement fails
        // as busy.
        sqlite3_busy_timeout(FDb, 5000);
        // This has to precede the schema, because the reserved space per page is settled when the
        // first page of a new file is written.
        if (encrypted) {
            // A new file needs room for nonce, tag and key check in every page.
            int reserve = Velmora::Infrastructure::EncryptedVfsReserveBytes;
            sqlite3_file_control(FDb, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
            // No temporary file may hold plain pages (the VFS refuses them anyway).
            Execute("PRAGMA temp_store = MEMORY");
        }
        // The encoding also takes effect only while the database is still empty, so it is set
        // before the tables are created.
        Execute("PRAGMA encoding = 'UTF-8'");
        Execute("PRAGMA locking_mode = NORMAL");
        Execute("PRAGMA synchronous = NORMAL");
        for (const char* statement : LearnSchema)
            Execute(statement);
        // The "schema" entry marks a file that has been set up: reopening finds it and leaves the
        // creation time as it was.
        if (GetMeta("schema").empty()) {
            SetMeta("schema", "1");
            SetMeta("format", "velLearn/1");
            SetMeta("angelegt", LearnNowText());
        }
    } catch (const std::exception& error) {
        // Worked out before Close, which drops the connection and its error code with it. A plain
        // file that is no database counts as damaged; with a password the same code leads to the
        // ordinary EvlError.
        const bool damaged = LastFailureWasDamage() || (!encrypted && FDb != nullptr && (sqlite3_extended_errcode(FDb) & 0xFF) == SQLITE_NOTADB);
        Close();
        const std::string message = std::string("velLearn: Ablage kann nicht geöffnet werden (") + error.what() + ")";
        if (damaged)
            throw EvlStoreDamaged(message);
        throw EvlError(message);
    }
}

bool TvlStore::LastFailureWasDamage() const
{
    if (FDb == nullptr)
        return false;
    // The low byte of an extended code is its basic code, so the mask catches each variant of
    // SQLITE_CORRUPT: 267 & 0xFF is 11. SQLITE_IOERR_DATA is compared whole, because its low byte
    // is shared with every other I/O error.
    const int code = sqlite3_extended_errcode(FDb);
    return (code & 0xFF) == SQLITE_CORRUPT || code == SQLITE_IOERR_DATA;
}

// May be called repeatedly, and Open can follow it. The v2 close puts off the real closing while a
// statement is still unfinalised instead of failing.
void TvlStore::Close()
{
    if (FDb != nullptr) {
        sqlite3_close_v2(FDb);
        FDb = nullptr;
    }
}

// The default applies only when the row is missing; an entry stored with an empty value comes back
// empty.
std::string TvlStore::GetMeta(const std::string& AKey, const std::string& ADefault)
{
    LearnStatement select(Db(), "SELECT wert FROM meta WHERE schluessel = ?1");
    select.Text(1, AKey);
    return select.Step() ? select.ColumnText(0) : ADefault;
}

void TvlStore::SetMeta(const std::string& AKey, const std::string& AValue)
{
    LearnStatement(Db(), "INSERT OR REPLACE INTO meta (schluessel, wert) VALUES (?1, ?2)").Text(1, AKey).Text(2, AValue).Run();
}

// Null stands both for no such row and for a row without weights, so a caller can start a new
// model in either case. Bytes that are present go to LoadFromBytes.
std::unique_ptr<TvlClassifier> TvlStore::LoadModel(const std::string& AName)
{
    LearnStatement select(Db(), "SELECT gewichte FROM modelle WHERE name = ?1");
    select.Text(1, AName);
    if (!select.Step())
        return nullptr;
    const std::string bytes = select.ColumnBlob(0);
    if (bytes.empty())
        return nullptr;
    auto model = std::make_unique<TvlClassifier>(65536, 0);
    model->LoadFromBytes(bytes);
    return model;
}

void TvlStore::SaveModel(const TvlClassifier& AModel, const std::string& AName, const std::string& ABaseVersion)
{
    // REPLACE deletes the old row and writes a new one, so the earlier base version has to be read
    // first or it would be lost. Passing "" therefore keeps "v1" if that was stored, and a first
    // save gets an empty one.
    const std::string base = ABaseVersion.empty() ? BaseVersion(AName) : ABaseVersion;
    LearnStatement(Db(),
        "INSERT OR REPLACE INTO modelle (name, version, basis_version, dimension, klassen, schritte, gewichte, "
        "geaendert) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
        .Text(1, AName)
        .Text(2, AModel.Version())
        .Text(3, base)
        .Integer(4, AModel.Dimension())
        .Integer(5, AModel.ClassCount())
        .Integer(6, AModel.Steps())
        .Blob(7, AModel.SaveToBytes())
        .Text(8, LearnNowText())
        .Run();
}

std::vector<std::string> TvlStore::ModelNames()
{
    std::vector<std::string> names;
    LearnStatement select(Db(), "SELECT name FROM modelle ORDER BY name");
    while (select.Step())
        names.push_back(select.ColumnText(0));
    return names;
}

// True for a row with no weights too, a case in which LoadModel still returns null.
bool TvlStore::HasModel(const std::string& AName)
{
    LearnStatement select(Db(), "SELECT 1 FROM modelle WHERE name = ?1");
    select.Text(1, AName);
    return select.Step();
}

std::string TvlStore::BaseVersion(const std::string& AName)
{
    LearnStatement select(Db(), "SELECT basis_version FROM modelle WHERE name = ?1");
    select.Text(1, AName);
    return select.Step() ? select.ColumnText(0) : std::string();
}

void TvlStore::DeleteModel(const std::string& AName)
{
    // One transaction: a failure on the way leaves the model whole, with its examples
    // and statistics, instead of a model without them.
    Execute("BEGIN IMMEDIATE");
    // BEGIN IMMEDIATE stands outside the try: it takes the write lock at once, and if it fails
    // there is no transaction to roll back.
    try {
        LearnStatement(Db(), "DELETE FROM beispiele WHERE modell = ?1").Text(1, AName).Run();
        LearnStatement(Db(), "DELETE FROM statistik WHERE modell = ?1").Text(1, AName).Run();
        LearnStatement(Db(), "DELETE FROM modelle WHERE name = ?1").Text(1, AName).Run();
        Execute("COMMIT");
    } catch (...) {
        // Calls SQLite directly rather than Execute, so a failing rollback cannot throw and
        // replace the error that is passed on.
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// Features are hashed to this model's dimension before they are stored, so the stored rows suit
// models of that dimension.
void TvlStore::AddExample(const std::string& AModelName, const TvlClassifier& AModel, const TvlExample& AExample)
{
    AddHashedExample(AModelName, AExample.ClassName, HashFeatures(AExample.Features, AModel.Dimension()),
        AExample.Weight, AExample.Source);
}

void TvlStore::AddHashedExample(const std::string& AModelName, const std::string& AClassName,
    const std::vector<TvlHashedFeature>& AFeatures, double AWeight, const std::string& ASource)
{
    // Each row also carries the store's FInstallation and the current time; the id grows with
    // every insert and gives the order for Replay.
    LearnStatement(Db(),
        "INSERT INTO beispiele (modell, klasse, merkmale, gewicht, quelle, installation, zeit) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .Text(1, AModelName)
        .Text(2, AClassName)
        .Text(3, HashedFeaturesToText(AFeatures))
        .Real(4, AWeight)
        .Text(5, ASource)
        .Text(6, FInstallation)
        .Text(7, LearnNowText())
        .Run();
}

int64_t TvlStore::ExampleCount(const std::string& AModelName)
{
    LearnStatement select(Db(), "SELECT COUNT(*) FROM beispiele WHERE modell = ?1");
    select.Text(1, AModelName);
    return select.Step() ? select.ColumnInteger(0) : 0;
}

std::vector<TvlExampleRow> TvlStore::Examples(const std::string& AModelName, int32_t AMaximum)
{
    std::vector<TvlExampleRow> rows;
    LearnStatement select(Db(),
        "SELECT id, modell, klasse, merkmale, gewicht, quelle, installation, zeit FROM beispiele "
        "WHERE modell = ?1 ORDER BY id LIMIT ?2");
    // SQLite takes a negative LIMIT as none, so 0 or less returns all rows. Since ids ascend, a
    // maximum of 10 returns the ten oldest examples, not the newest.
    select.Text(1, AModelName).Integer(2, AMaximum > 0 ? AMaximum : -1);
    while (select.Step()) {
        TvlExampleRow row;
        row.Id = select.ColumnInteger(0);
        row.ModelName = select.ColumnText(1);
        row.ClassName = select.ColumnText(2);
        row.Features = HashedFeaturesFromText(select.ColumnText(3));
        row.Weight = select.ColumnReal(4);
        row.Source = select.ColumnText(5);
        row.Installation = select.ColumnText(6);
        // A time that cannot be parsed leaves the field without a value; the row is still
        // returned.
        row.TimeMs = ParseLearnTime(select.ColumnText(7));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Trains AModel in memory on all stored examples, oldest first in each epoch, and does not save
// it. The result is the number of examples, not multiplied by the epochs.
int32_t TvlStore::Replay(const std::string& AModelName, TvlClassifier& AModel, int32_t AEpochs)
{
    const std::vector<TvlExampleRow> rows = Examples(AModelName, 0);
    if (rows.empty())
        return 0;
    const double rate = AModel.LearningRate();
    try {
        // At least one epoch runs, even for 0 or a negative number.
        for (int32_t epoch = 0; epoch < std::max(1, AEpochs); ++epoch) {
            for (const TvlExampleRow& row : rows)
                AModel.LearnHashed(row.Features, row.ClassName, row.Weight);
            // Each epoch learns more gently: starting from 0.1, three epochs use 0.1, 0.08 and
            // 0.064. The original rate is put back afterwards, on an exception too, or repeated
            // replays would shrink it further and further.
            AModel.SetLearningRate(AModel.LearningRate() * 0.8);
        }
    } catch (...) {
        AModel.SetLearningRate(rate);
        throw;
    }
    AModel.SetLearningRate(rate);
    return static_cast<int32_t>(rows.size());
}

// Removes the examples only; the trained weights and the statistics stay.
void TvlStore::ClearExamples(const std::string& AModelName)
{
    LearnStatement(Db(), "DELETE FROM beispiele WHERE modell = ?1").Text(1, AModelName).Run();
}

void TvlStore::NotePrediction(const std::string& AModelName, const std::string& AClassName, bool ACorrected)
{
    // The first note for a class inserts the row, and later ones add to it. Three notes of which
    // one was corrected leave vorhersagen at 3 and korrekturen at 1.
    LearnStatement(Db(),
        "INSERT INTO statistik (modell, klasse, vorhersagen, korrekturen) VALUES (?1, ?2, 1, ?3) "
        "ON CONFLICT (modell, klasse) DO UPDATE SET vorhersagen = vorhersagen + 1, korrekturen = korrekturen + ?3")
        .Text(1, AModelName)
        .Text(2, AClassName)
        .Integer(3, ACorrected ? 1 : 0)
        .Run();
}

std::vector<TvlClassStat> TvlStore::Stats(const std::string& AModelName)
{
    std::vector<TvlClassStat> stats;
    LearnStatement select(Db(), "SELECT klasse, vorhersagen, korrekturen FROM statistik WHERE modell = ?1 ORDER BY klasse");
    select.Text(1, AModelName);
    while (select.Step())
        stats.push_back(TvlClassStat{select.ColumnText(0), static_cast<int32_t>(select.ColumnInteger(1)),
            static_cast<int32_t>(select.ColumnInteger(2))});
    return stats;
}

void TvlStore::PutDocument(const std::string& AKind, const std::string& AKey, const std::string& ABytes)
{
    // A new document starts at version 1 and each overwrite adds one, so three writes under the
    // same key give version 3. "excluded" names the values of the refused insert, that is, the new
    // content.
    LearnStatement(Db(),
        "INSERT INTO dokumente (art, schluessel, daten, version, geaendert) VALUES (?1, ?2, ?3, 1, ?4) "
        "ON CONFLICT (art, schluessel) DO UPDATE SET daten = excluded.daten, version = version + 1, "
        "geaendert = excluded.geaendert")
        .Text(1, AKind)
        .Text(2, AKey)
        .Blob(3, ABytes)
        .Text(4, LearnNowText())
        .Run();
}

// The return value tells a missing document from an empty one, as ABytes is empty in both cases.
bool TvlStore::GetDocument(const std::string& AKind, const std::string& AKey, std::string& ABytes)
{
    ABytes.clear();
    LearnStatement select(Db(), "SELECT daten FROM dokumente WHERE art = ?1 AND schluessel = ?2");
    select.Text(1, AKind).Text(2, AKey);
    if (!select.Step())
        return false;
    ABytes = select.ColumnBlob(0);
    return true;
}

void TvlStore::DeleteDocument(const std::string& AKind, const std::string& AKey)
{
    LearnStatement(Db(), "DELETE FROM dokumente WHERE art = ?1 AND schluessel = ?2").Text(1, AKind).Text(2, AKey).Run();
}

std::vector<std::string> TvlStore::ListDocuments(const std::string& AKind)
{
    std::vector<std::string> keys;
    LearnStatement select(Db(), "SELECT schluessel FROM dokumente WHERE art = ?1 ORDER BY schluessel");
    select.Text(1, AKind);
    while (select.Step())
        keys.push_back(select.ColumnText(0));
    return keys;
}

// Judges by the first 16 bytes alone, without a key. A file that is missing, unreadable or shorter
// gives false; any other content than the plain SQLite header gives true, so true does not prove
// that the file is a store.
bool TvlStore::LooksEncrypted(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        return false;
    char head[16];
    if (!in.read(head, sizeof head))
        return false;
    // The header's sixteenth byte is a zero, so the length is given explicitly; otherwise the view
    // would end after 15 characters and never match.
    return std::string_view(head, 16) != std::string_view("SQLite format 3\0", 16);
}

}
