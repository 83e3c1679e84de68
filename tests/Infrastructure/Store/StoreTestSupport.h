#pragma once

// Helpers shared by the tests of the encrypted store: a private temporary folder, a
// capture of SQLite's log, raw file access and a fault-injecting VFS.

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Infrastructure::StoreTesting {

// A fresh folder under the system temporary folder, removed with its content.
class TTempFolder {
public:
    TTempFolder();
    ~TTempFolder();
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::string File(std::string_view name) const { return (FPath / name).string(); }

private:
    std::filesystem::path FPath;
};

// The lines SQLite logged (sqlite3_log) since construction.
class TLogCapture {
public:
    TLogCapture();
    std::vector<std::string> Lines() const;
    // Lines that begin with "velmora-aes:".
    std::vector<std::string> VfsLines() const;

private:
    size_t FStart;
};

std::vector<uint8_t> ReadAllBytes(const std::string& path);
void WriteAllBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool Contains(const std::vector<uint8_t>& haystack, std::string_view needle);
// Every regular file below `folder` whose bytes contain `needle`.
std::vector<std::string> FilesContaining(const std::filesystem::path& folder, std::string_view needle);
void FlipByte(const std::string& path, int64_t offset);

// A random marker text that occurs nowhere by chance.
std::string UniqueMarker();

// A raw handle that closes itself.
struct TDbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

// The standard output and error of a shell command.
std::string RunCommand(const std::string& command);

// Runs SQL on a raw handle; returns the result code and fills `error`.
int Exec(sqlite3* db, const std::string& sql, std::string* error = nullptr);
// The first column of the first row as text ("" without a row); result code in *rc.
std::string QueryText(sqlite3* db, const std::string& sql, int* rc = nullptr);
int64_t QueryInteger(sqlite3* db, const std::string& sql, int* rc = nullptr);

// A VFS named "fault" over "unix" that fails the Nth file operation (read, write,
// sync, truncate) with SQLITE_IOERR, once or from then on.
enum TFaultPersistence : uint8_t {
    fpOnce,
    fpPersistent,
};
void RegisterFaultVfs();
void ArmFault(int n, TFaultPersistence persistence);
void DisarmFault();
// True when the armed fault has fired since it was armed.
bool FaultFired();
// The read calls that reached files of the "fault" VFS since the last reset, and the
// bytes they asked for.
struct TReadCount {
    int64_t Calls = 0;
    int64_t Bytes = 0;
    // The calls that read more than one page, and their bytes.
    int64_t WideCalls = 0;
    int64_t WideBytes = 0;
};
void ResetFaultVfsReads();
TReadCount FaultVfsReads();

}
