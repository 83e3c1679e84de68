/*
 * Supports the store tests with temporary folders, byte-level file reading and searching, small
 * SQL helpers over the C API, a capture of SQLite's log, and a "fault" VFS that makes I/O fail on
 * demand. The fault VFS hands its calls to SQLite's "unix" VFS, counting reads on the way and
 * failing a read, write, truncate or sync when armed. A test registers it, opens a database
 * through it, arms the fault and afterwards asks whether it fired. Log lines, fault state and read
 * counters are process-wide, so connections in one process share them.
 */
#include "StoreTestSupport.h"

#include "Infrastructure/Store/EncryptedVfs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <stdexcept>

#include <unistd.h>

namespace Velmora::Infrastructure::StoreTesting {

namespace {

std::mutex LogMutex;
// Only ever appended to, which keeps the start index of a TLogCapture valid.
std::vector<std::string> LogLines;

// SQLite may log from whichever thread is using it, hence the lock. The text is copied, as the
// pointer holds just for the call.
void LogCallback(void*, int, const char* message)
{
    std::lock_guard lock(LogMutex);
    LogLines.emplace_back(message ? message : "");
}

// The log must be configured before SQLite initialises, so before any test runs.
[[maybe_unused]] const int LogInstalled = sqlite3_config(SQLITE_CONFIG_LOG, LogCallback, nullptr);

}

std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

TTempFolder::TTempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-store-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    FPath = buffer.data();
}

TTempFolder::~TTempFolder()
{
    // With an error code remove_all does not throw on a file system error, which would end the
    // process in a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

TLogCapture::TLogCapture()
{
    std::lock_guard lock(LogMutex);
    // Marks the end of the log so far: with 5 lines present now and 8 later, Lines returns the
    // last 3.
    FStart = LogLines.size();
}

std::vector<std::string> TLogCapture::Lines() const
{
    std::lock_guard lock(LogMutex);
    return {LogLines.begin() + static_cast<std::ptrdiff_t>(FStart), LogLines.end()};
}

std::vector<std::string> TLogCapture::VfsLines() const
{
    std::vector<std::string> result;
    for (auto& line : Lines())
        if (line.rfind("velmora-aes:", 0) == 0)
            result.push_back(line);
    return result;
}

std::vector<uint8_t> ReadAllBytes(const std::string& path)
{
    // One read of the whole file: the scans over the temporary folders read files of tens of
    // megabytes, which a character-by-character stream iterator takes seconds for.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    // The stream was opened at its end, so the position is the size. The result is cut to what was
    // really read, in case the file shrank meanwhile.
    const auto size = static_cast<std::streamsize>(in.tellg());
    std::vector<uint8_t> bytes(static_cast<size_t>(size > 0 ? size : 0));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

void WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Contains(const std::vector<uint8_t>& haystack, std::string_view needle)
{
    // An empty needle counts as not found, although find would match it at 0 in whatever it is
    // given.
    if (needle.empty() || haystack.size() < needle.size())
        return false;
    // string_view's search runs on memchr/memcmp, fast in an unoptimised build too.
    const std::string_view bytes(reinterpret_cast<const char*>(haystack.data()), haystack.size());
    return bytes.find(needle) != std::string_view::npos;
}

std::vector<std::string> FilesContaining(const std::filesystem::path& folder, std::string_view needle)
{
    std::vector<std::string> result;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        std::error_code typeError;
        if (it->is_regular_file(typeError) && Contains(ReadAllBytes(it->path().string()), needle))
            result.push_back(it->path().string());
    }
    return result;
}

void FlipByte(const std::string& path, int64_t offset)
{
    auto bytes = ReadAllBytes(path);
    if (offset < 0 || static_cast<size_t>(offset) >= bytes.size())
        throw std::out_of_range("offset outside the file");
    // Flips the lowest bit, so 0x41 becomes 0x40: the byte is sure to change, and a second call
    // restores it.
    bytes[static_cast<size_t>(offset)] ^= 0x01;
    WriteAllBytes(path, bytes);
}

std::string UniqueMarker()
{
    std::random_device device;
    char text[64];
    std::snprintf(text, sizeof text, "MARKER-%08x%08x-%08x", device(), device(), device());
    return text;
}

int Exec(sqlite3* db, const std::string& sql, std::string* error)
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    if (error)
        *error = message ? message : "";
    sqlite3_free(message);
    return rc;
}

std::string QueryText(sqlite3* db, const std::string& sql, int* rc)
{
    // Returns the first column of the first row. A NULL value and a query without rows both give
    // empty text with SQLITE_OK; rc tells them from an error.
    sqlite3_stmt* statement = nullptr;
    int result = sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    std::string text;
    if (result == SQLITE_OK) {
        result = sqlite3_step(statement);
        if (result == SQLITE_ROW) {
            const unsigned char* value = sqlite3_column_text(statement, 0);
            // Copied before the finalize, which frees the column's memory.
            text = value ? reinterpret_cast<const char*>(value) : "";
            result = SQLITE_OK;
        } else if (result == SQLITE_DONE) {
            result = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    // Takes the extended code even when the connection reports primary ones, so callers mask with
    // 0xFF to compare.
    if (result != SQLITE_OK)
        result = sqlite3_extended_errcode(db);
    if (rc)
        *rc = result;
    return text;
}

int64_t QueryInteger(sqlite3* db, const std::string& sql, int* rc)
{
    // NULL, no row and an error all become 0; text that does not begin with a number makes stoll
    // throw.
    const std::string text = QueryText(db, sql, rc);
    return text.empty() ? 0 : std::stoll(text);
}

// --- fault VFS ---------------------------------------------------------------------

namespace {

std::atomic<int> Countdown{0};
std::atomic<bool> Armed{false};
std::atomic<bool> Persistent{false};
std::atomic<bool> Fired{false};
std::atomic<int64_t> ReadCalls{0};
std::atomic<int64_t> ReadBytes{0};
std::atomic<int64_t> WideReadCalls{0};
std::atomic<int64_t> WideReadBytes{0};

bool ShouldFail()
{
    // With ArmFault(3, ...), Countdown goes 3, 2, 1 over two calls that pass, and the third brings
    // it to 0 and fails. Later calls fail too when Persistent is set and otherwise pass. Reads,
    // writes, truncates and syncs share this one count.
    if (!Armed.load())
        return false;
    if (Fired.load() && Persistent.load())
        return true;
    if (Fired.load())
        return false;
    if (--Countdown <= 0) {
        Fired = true;
        return true;
    }
    return false;
}

struct TFaultFile {
    // Must stay first: SQLite sees a sqlite3_file, and the casts between the two rely on equal
    // addresses.
    sqlite3_file Base;
    sqlite3_file* Lower;
};

sqlite3_vfs* Unix()
{
    return sqlite3_vfs_find("unix");
}

sqlite3_file* L(sqlite3_file* f)
{
    return reinterpret_cast<TFaultFile*>(f)->Lower;
}

int FClose(sqlite3_file* f)
{
    int rc = L(f)->pMethods->xClose(L(f));
    sqlite3_free(L(f));
    return rc;
}
int FRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o)
{
    // Counted before the fault check, so failed reads are included. A read of exactly
    // EncryptedVfsPageSize is not wide; a longer one is counted in both pairs.
    ++ReadCalls;
    ReadBytes += n;
    if (n > EncryptedVfsPageSize) {
        ++WideReadCalls;
        WideReadBytes += n;
    }
    if (ShouldFail())
        return SQLITE_IOERR_READ;
    return L(f)->pMethods->xRead(L(f), b, n, o);
}
int FWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o)
{
    if (ShouldFail())
        return SQLITE_IOERR_WRITE;
    return L(f)->pMethods->xWrite(L(f), b, n, o);
}
int FTruncate(sqlite3_file* f, sqlite3_int64 s)
{
    if (ShouldFail())
        return SQLITE_IOERR_TRUNCATE;
    return L(f)->pMethods->xTruncate(L(f), s);
}
int FSync(sqlite3_file* f, int flags)
{
    if (ShouldFail())
        return SQLITE_IOERR_FSYNC;
    return L(f)->pMethods->xSync(L(f), flags);
}
// From here on calls pass straight through and leave the countdown alone.
int FSize(sqlite3_file* f, sqlite3_int64* s) { return L(f)->pMethods->xFileSize(L(f), s); }
int FLock(sqlite3_file* f, int l) { return L(f)->pMethods->xLock(L(f), l); }
int FUnlock(sqlite3_file* f, int l) { return L(f)->pMethods->xUnlock(L(f), l); }
int FCheck(sqlite3_file* f, int* r) { return L(f)->pMethods->xCheckReservedLock(L(f), r); }
int FControl(sqlite3_file* f, int op, void* a) { return L(f)->pMethods->xFileControl(L(f), op, a); }
int FSector(sqlite3_file* f) { return L(f)->pMethods->xSectorSize(L(f)); }
int FDevice(sqlite3_file* f) { return L(f)->pMethods->xDeviceCharacteristics(L(f)); }
int FShmMap(sqlite3_file* f, int r, int s, int e, void volatile** p) { return L(f)->pMethods->xShmMap(L(f), r, s, e, p); }
int FShmLock(sqlite3_file* f, int o, int n, int fl) { return L(f)->pMethods->xShmLock(L(f), o, n, fl); }
void FShmBarrier(sqlite3_file* f) { L(f)->pMethods->xShmBarrier(L(f)); }
int FShmUnmap(sqlite3_file* f, int d) { return L(f)->pMethods->xShmUnmap(L(f), d); }

// Version 2 offers the shared memory methods a write-ahead log needs, but not the version 3 fetch
// methods, so SQLite reads no mapped pages past FRead.
const sqlite3_io_methods FaultMethods = {2, FClose, FRead, FWrite, FTruncate, FSync, FSize, FLock, FUnlock, FCheck, FControl, FSector, FDevice,
    FShmMap, FShmLock, FShmBarrier, FShmUnmap, nullptr, nullptr};

int VOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* self = reinterpret_cast<TFaultFile*>(f);
    // SQLite calls xClose after a failed open if pMethods is set, so it stays null until Lower is
    // open.
    self->Base.pMethods = nullptr;
    self->Lower = static_cast<sqlite3_file*>(sqlite3_malloc(Unix()->szOsFile));
    if (!self->Lower)
        return SQLITE_NOMEM;
    std::memset(self->Lower, 0, Unix()->szOsFile);
    int rc = Unix()->xOpen(Unix(), name, self->Lower, flags, outFlags);
    if (rc != SQLITE_OK) {
        // The same rule one level down: a failed xOpen that set pMethods still needs its close
        // before the memory is freed.
        if (self->Lower->pMethods)
            self->Lower->pMethods->xClose(self->Lower);
        sqlite3_free(self->Lower);
        self->Lower = nullptr;
        return rc;
    }
    self->Base.pMethods = &FaultMethods;
    return SQLITE_OK;
}
int VDelete(sqlite3_vfs*, const char* n, int s) { return Unix()->xDelete(Unix(), n, s); }
int VAccess(sqlite3_vfs*, const char* n, int fl, int* r) { return Unix()->xAccess(Unix(), n, fl, r); }
int VFull(sqlite3_vfs*, const char* n, int s, char* o) { return Unix()->xFullPathname(Unix(), n, s, o); }
void* VDlOpen(sqlite3_vfs*, const char* n) { return Unix()->xDlOpen(Unix(), n); }
void VDlError(sqlite3_vfs*, int n, char* m) { Unix()->xDlError(Unix(), n, m); }
void (*VDlSym(sqlite3_vfs*, void* h, const char* s))(void) { return Unix()->xDlSym(Unix(), h, s); }
void VDlClose(sqlite3_vfs*, void* h) { Unix()->xDlClose(Unix(), h); }
int VRandom(sqlite3_vfs*, int n, char* o) { return Unix()->xRandomness(Unix(), n, o); }
int VSleep(sqlite3_vfs*, int us) { return Unix()->xSleep(Unix(), us); }
int VTime(sqlite3_vfs*, double* t) { return Unix()->xCurrentTime(Unix(), t); }
int VLastError(sqlite3_vfs*, int n, char* m) { return Unix()->xGetLastError(Unix(), n, m); }
int VTime64(sqlite3_vfs*, sqlite3_int64* t) { return Unix()->xCurrentTimeInt64(Unix(), t); }

sqlite3_vfs FaultVfs = {2, sizeof(TFaultFile), 512, nullptr, "fault", nullptr, VOpen, VDelete, VAccess, VFull, VDlOpen, VDlError, VDlSym, VDlClose,
    VRandom, VSleep, VTime, VLastError, VTime64, nullptr, nullptr, nullptr};

}

void RegisterFaultVfs()
{
    static const int registered = [] {
        // Replaces the 512 of the initialiser with the limit of the real VFS. The 0 below keeps
        // "fault" from becoming the default, so a connection has to name it.
        FaultVfs.mxPathname = Unix()->mxPathname;
        return sqlite3_vfs_register(&FaultVfs, 0);
    }();
    (void)registered;
}

void ArmFault(int n, TFaultPersistence persistence)
{
    Fired = false;
    Persistent = persistence == fpPersistent;
    Countdown = n;
    // Set last, so a thread that sees the fault armed after a disarm also sees the new count and
    // mode.
    Armed = true;
}

void DisarmFault()
{
    // Leaves Fired as it is, so FaultFired can still be asked afterwards.
    Armed = false;
}

bool FaultFired()
{
    return Fired.load();
}

void ResetFaultVfsReads()
{
    ReadCalls = 0;
    ReadBytes = 0;
    WideReadCalls = 0;
    WideReadBytes = 0;
}

TReadCount FaultVfsReads()
{
    return {ReadCalls.load(), ReadBytes.load(), WideReadCalls.load(), WideReadBytes.load()};
}

}
