#include "Infrastructure/Store/Database.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/StorageFiles.h"
#include "Infrastructure/Store/EncryptedVfs.h"
#include "Infrastructure/Store/Migrations.h"
#include "Infrastructure/Store/Sqlite.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCreatingSuffix = ".creating";
// The sibling that EncryptFile and RekeyFile write before it replaces the original.
constexpr const char* kRewritingSuffix = ".rewriting";
constexpr const char* kPlainHeader = "SQLite format 3";
constexpr const char* kOpenElsewhere = "The database file is open elsewhere and cannot be rewritten.";
// How long a rewrite waits for other connections to finish their transaction.
constexpr int kRewriteBusyTimeoutMs = 2000;

// Overwrites a text that held a key and empties it.
void WipeText(std::string& text) noexcept
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

class TWipeOnExit {
public:
    explicit TWipeOnExit(std::string& text)
        : FText(text)
    {
    }
    ~TWipeOnExit() { WipeText(FText); }
    TWipeOnExit(const TWipeOnExit&) = delete;
    TWipeOnExit& operator=(const TWipeOnExit&) = delete;

private:
    std::string& FText;
};

bool IsBlankOrControl(unsigned char c)
{
    return c <= 0x20 || c == 0x7F;
}

std::string TrimBlanksAndControls(const std::string& text)
{
    size_t first = 0;
    size_t last = text.size();
    while (first < last && IsBlankOrControl(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && IsBlankOrControl(static_cast<unsigned char>(text[last - 1])))
        --last;
    return text.substr(first, last - first);
}

std::string AbsolutePath(const std::string& fileName)
{
    return fs::absolute(fs::path(fileName)).lexically_normal().string();
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

[[noreturn]] void RaiseFileError(int error, const std::string& path)
{
    throw Core::Exception(std::string(std::strerror(error)) + ": " + path);
}

// Deletes a file when it exists; any other failure raises the system's message.
void DeleteIfExists(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        RaiseFileError(errno, path);
}

void DeleteQuietly(const std::string& path) noexcept
{
    ::unlink(path.c_str());
}

void DeleteWithCompanions(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        DeleteIfExists(path + suffix);
}

void DeleteWithCompanionsQuietly(const std::string& path) noexcept
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        DeleteQuietly(path + suffix);
}

void SyncPath(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        RaiseFileError(errno, path);
    const int rc = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (rc != 0)
        RaiseFileError(error, path);
}

void SyncFile(const std::string& path)
{
    SyncPath(path, O_RDONLY);
}

void SyncDirectoryOf(const std::string& path)
{
    SyncPath(fs::path(path).parent_path().string(), O_RDONLY | O_DIRECTORY);
}

// Moves `from` to `to` only when `to` does not exist; false when it does.
bool MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        RaiseFileError(errno, to);
    // A file system without RENAME_NOREPLACE: link(2) refuses an existing name as well.
    if (::link(from.c_str(), to.c_str()) != 0) {
        if (errno == EEXIST)
            return false;
        RaiseFileError(errno, to);
    }
    DeleteIfExists(from);
    return true;
}

// One lock per store file for the creation path, so two threads that open a missing
// file at once create it once.
std::mutex& CreationLockFor(const std::string& path)
{
    static std::mutex registryLock;
    static std::map<std::string, std::unique_ptr<std::mutex>> locks;
    std::lock_guard guard(registryLock);
    auto& lock = locks[path];
    if (!lock)
        lock = std::make_unique<std::mutex>();
    return *lock;
}

// An exclusive flock(2) on the folder of a store file while the file is created, so
// that two processes never share (and delete) one F.creating.
class TFolderCreationLock {
public:
    explicit TFolderCreationLock(const std::string& path)
        : FFd(::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (FFd < 0)
            RaiseFileError(errno, path);
        while (::flock(FFd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                const int error = errno;
                ::close(FFd);
                RaiseFileError(error, path);
            }
        }
    }
    ~TFolderCreationLock() { ::close(FFd); }
    TFolderCreationLock(const TFolderCreationLock&) = delete;
    TFolderCreationLock& operator=(const TFolderCreationLock&) = delete;

private:
    int FFd;
};

void RegisterVfsOrRaise()
{
    const int rc = RegisterEncryptedVfs();
    if (rc != SQLITE_OK)
        throw ESqliteError("The encryption layer of the store could not be registered.", rc);
}

// Offers `key` to the VFS for `path` (nothing for an empty key).
void OfferKey(TEncryptedVfsKey& slot, const std::string& path, const std::string& key)
{
    if (key.empty())
        return;
    const int rc = slot.Register(path, key);
    if (rc != SQLITE_OK)
        throw ESqliteError(rc == SQLITE_BUSY ? "Another key is being used to open this database file right now." : "The database key could not be applied.", rc);
}

void OpenThroughVfs(TSqliteConnection& connection, const std::string& path, const std::string& key, bool create)
{
    RegisterVfsOrRaise();
    TEncryptedVfsKey slot;
    OfferKey(slot, path, key);
    TSqliteOpenOptions options;
    options.Create = create;
    options.Vfs = EncryptedVfsName;
    connection.Open(path, options);
}

// Writes the closed file `path` anew under `targetKey` (read with `sourceKey`, empty
// for a plain file): VACUUM INTO a sibling, sync it, check that it opens, then rename
// it over the original. The original stays untouched until that rename.
//
// Nothing may commit to the original between the copy and the rename, or that commit
// would be lost with the old file. So the whole rewrite holds the file's write lease
// (writers of this process wait) and an exclusive lock on the file that the source
// connection keeps until the rename is done (writers of other processes wait, and a
// connection still waiting then finds the file replaced, see the VFS). The source
// first leaves WAL mode: SQLite allows that only to the one connection on the file,
// so a file that is open elsewhere is refused instead of being detached from its log.
void RewriteFile(const std::string& path, const std::string& sourceKey, const std::string& targetKey)
{
    const std::string sibling = path + kRewritingSuffix;
    TVelmoraWriteLeaseRef lease = WriteSchedulerForFile(path).Acquire(vwpInteractive);
    DeleteWithCompanions(sibling);
    try {
        TSqliteConnection source;
        OpenThroughVfs(source, path, sourceKey, false);
        source.SetBusyTimeout(kRewriteBusyTimeoutMs);
        source.Execute("PRAGMA temp_store=MEMORY");
        // A large page cache for the copy (64 MiB).
        source.Execute("PRAGMA cache_size=-65536");
        // Reads page 1 and the schema: a wrong key fails here.
        source.QueryInteger("SELECT count(*) FROM sqlite_master");
        try {
            // Checkpoints the log into the file and deletes it.
            if (source.QueryText("PRAGMA journal_mode=DELETE") != "delete")
                throw Core::EInvalidOperation(kOpenElsewhere);
            // Held from here until the connection closes, after the rename.
            source.Execute("PRAGMA locking_mode=EXCLUSIVE");
            source.Execute("BEGIN EXCLUSIVE");
            source.Execute("COMMIT");
        } catch (const ESqliteError& error) {
            if (error.ResultCode() == SQLITE_BUSY || error.ResultCode() == SQLITE_LOCKED)
                throw Core::EInvalidOperation(kOpenElsewhere);
            throw;
        }
        // The geometry that the encrypted pages need, taken over by VACUUM INTO.
        source.Execute("PRAGMA page_size=" + std::to_string(EncryptedVfsPageSize));
        int reserve = EncryptedVfsReserveBytes;
        const int rc = sqlite3_file_control(source.Handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
        if (rc != SQLITE_OK)
            source.RaiseError(rc);
        {
            TEncryptedVfsKey slot;
            OfferKey(slot, sibling, targetKey);
            auto vacuum = source.Prepare("VACUUM INTO :target");
            vacuum.BindText(":target", sibling);
            vacuum.Execute();
        }
        SyncFile(sibling);
        {
            TSqliteConnection check;
            OpenThroughVfs(check, sibling, targetKey, false);
            check.QueryInteger("SELECT count(*) FROM sqlite_master");
            if (check.QueryInteger("PRAGMA page_size") != EncryptedVfsPageSize)
                throw Core::EInvalidOperation("The rewritten database has the wrong page size.");
        }
        DeleteIfExists(path + "-shm");
        DeleteIfExists(sibling + "-journal");
        if (::rename(sibling.c_str(), path.c_str()) != 0)
            RaiseFileError(errno, path);
        SyncDirectoryOf(path);
    } catch (...) {
        DeleteWithCompanionsQuietly(sibling);
        throw;
    }
}

}

TVelmoraDatabase::TVelmoraDatabase()
    : FConnection(std::make_unique<TSqliteConnection>())
{
}

TVelmoraDatabase::~TVelmoraDatabase()
{
    Close();
    WipeText(FPassword);
}

void TVelmoraDatabase::WriteCopy(const std::string& ATarget, const std::string& AKey)
{
    if (!FConnection->IsOpen())
        throw Core::EInvalidOperation("The database is not open.");
    const std::string sibling = ATarget + ".velmora-copy-" + std::to_string(::getpid());
    DeleteWithCompanions(sibling);
    try {
        if (!AKey.empty()) {
            // The page geometry of encrypted files, which VACUUM INTO takes over (an
            // encrypted source has it already).
            int reserve = EncryptedVfsReserveBytes;
            const int rc = sqlite3_file_control(FConnection->Handle(), "main", SQLITE_FCNTL_RESERVE_BYTES, &reserve);
            if (rc != SQLITE_OK)
                FConnection->RaiseError(rc);
        }
        {
            TEncryptedVfsKey slot;
            OfferKey(slot, sibling, AKey);
            auto vacuum = FConnection->Prepare("VACUUM INTO :target");
            vacuum.BindText(":target", sibling);
            vacuum.Execute();
        }
        SyncFile(sibling);
        {
            TSqliteConnection check;
            OpenThroughVfs(check, sibling, AKey, false);
            check.QueryInteger("SELECT count(*) FROM sqlite_master");
        }
        DeleteIfExists(sibling + "-journal");
        if (::rename(sibling.c_str(), ATarget.c_str()) != 0)
            RaiseFileError(errno, ATarget);
        SyncDirectoryOf(ATarget);
    } catch (...) {
        DeleteWithCompanionsQuietly(sibling);
        throw;
    }
}

bool TVelmoraDatabase::IsOpen() const
{
    return FConnection->IsOpen();
}

void TVelmoraDatabase::Open(const std::string& AFileName, bool AInitializeSchema, TVelmoraWritePriority AWritePriority, const std::string& APassword)
{
    // 1. A name of blanks only touches nothing.
    if (TrimBlanksAndControls(AFileName).empty())
        throw Core::EArgumentException("Database file name must not be empty.");
    // An open object is closed first and reopened with the new arguments.
    Close();
    TWipeOnExit wipe(FPassword);

    // 2. The absolute name; the folder is created when missing (a failure shows when
    //    the file is opened).
    FFileName = AbsolutePath(AFileName);
    FPassword = APassword;
    StorageFiles::CreatePrivateDirectories(fs::path(FFileName).parent_path().string());

    // An empty key opens plain files only: on an encrypted file it would read the log
    // of a crashed session as damaged.
    if (FPassword.empty() && HasEncryptedHeader(FFileName))
        throw Core::EInvalidOperation("The database file is encrypted and no key was given.");

    // 3. A missing encrypted file is created through FFileName.creating.
    if (AInitializeSchema && !FPassword.empty() && !FileExists(FFileName))
        CreateEncryptedFile(AWritePriority, FPassword);

    // 4. The connection with the store's settings.
    OpenConnection(AInitializeSchema);

    // 5. Registration with the file's write scheduler.
    FWritePriority = ResolveWritePriority(AWritePriority);
    RegisterConnection(FConnection.get(), FFileName, FWritePriority);

    // 6. and 7. The quick repair of recent files and the full schema run, each under
    //    the write lease at interactive priority.
    if (AInitializeSchema) {
        try {
            UpgradeSchema(*FConnection);
        } catch (...) {
            // 8. The failed step rolled back its own transaction.
            UnregisterConnection(FConnection.get());
            FConnection->Close();
            throw;
        }
    }
}

void TVelmoraDatabase::CreateEncryptedFile(TVelmoraWritePriority AWritePriority, const std::string& APassword)
{
    std::lock_guard creation(CreationLockFor(FFileName));
    TFolderCreationLock folderLock(FFileName);
    // Another thread or process may have created it while this one waited.
    if (FileExists(FFileName))
        return;
    // 3.1 Leftovers of an interrupted creation.
    const std::string creating = FFileName + kCreatingSuffix;
    DeleteWithCompanions(creating);
    try {
        // 3.2 A plain file with the whole schema.
        {
            TVelmoraDatabase plain;
            plain.Open(creating, true, AWritePriority, std::string());
        }
        // 3.3 Encrypted under the key, then switched to WAL journaling while nobody
        //     else can see it: the switch needs an exclusive lock, and a connection of
        //     another thread that opened the new store at that moment would be refused
        //     with SQLITE_BUSY at once (SQLite does not wait for that lock).
        EncryptFile(creating, APassword);
        {
            TVelmoraDatabase encrypted;
            encrypted.Open(creating, false, AWritePriority, APassword);
        }
        // 3.4 Moved into place, never over a file that appeared meanwhile (another
        //     process then created the store first, and that file is opened).
        if (!HasEncryptedHeader(creating))
            throw Core::EInvalidOperation("The new Velmora database was not encrypted.");
        if (MoveWithoutReplacing(creating, FFileName))
            SyncDirectoryOf(FFileName);
        DeleteWithCompanionsQuietly(creating);
    } catch (...) {
        // 3.5 No file is left behind by a failed creation.
        DeleteWithCompanionsQuietly(creating);
        throw;
    }
}

void TVelmoraDatabase::OpenConnection(bool AInitializeSchema)
{
    UnregisterConnection(FConnection.get());
    // The key reaches the VFS before the engine reads a byte of the file, so it is in
    // force before any statement.
    OpenThroughVfs(*FConnection, FFileName, FPassword, AInitializeSchema);
    try {
        // The busy timeout comes first, so that the journal-mode switch below waits for
        // a writer in another process instead of failing at once.
        FConnection->SetBusyTimeout(10000);
        if (AInitializeSchema)
            FConnection->Execute("PRAGMA encoding='UTF-8'");
        // No temporary file may hold plaintext: sorts, temporary tables and statement
        // journals stay in memory (the VFS refuses temporary files anyway).
        FConnection->Execute("PRAGMA temp_store=MEMORY");
        FConnection->Execute("PRAGMA cache_size=10000");
        FConnection->Execute("PRAGMA locking_mode=NORMAL");
        FConnection->Execute("PRAGMA synchronous=NORMAL");
        FConnection->Execute("PRAGMA journal_mode=WAL");
        FConnection->Execute("PRAGMA foreign_keys=ON");
    } catch (...) {
        FConnection->Close();
        throw;
    }
}

void TVelmoraDatabase::Close()
{
    UnregisterConnection(FConnection.get());
    FConnection->Close();
}

void TVelmoraDatabase::AbortActiveWork()
{
    // Interrupt is guarded against a concurrent Close of the handle; the connection
    // object itself lives as long as this object.
    FConnection->Interrupt();
}

TVelmoraWriteMetrics TVelmoraDatabase::WriteMetrics()
{
    if (FFileName.empty())
        return {};
    return WriteSchedulerForFile(FFileName).Metrics();
}

void TVelmoraDatabase::EncryptFile(const std::string& AFileName, const std::string& APassword)
{
    if (APassword.empty())
        throw Core::EArgumentException("Database password must not be empty.");
    RewriteFile(AbsolutePath(AFileName), std::string(), APassword);
}

void TVelmoraDatabase::RekeyFile(const std::string& AFileName, const std::string& AOldPassword, const std::string& ANewPassword)
{
    if (AOldPassword.empty() || ANewPassword.empty())
        throw Core::EArgumentException("Database passwords must not be empty.");
    RewriteFile(AbsolutePath(AFileName), AOldPassword, ANewPassword);
}

bool TVelmoraDatabase::HasEncryptedHeader(const std::string& AFileName)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        return false;
    char header[15];
    in.read(header, sizeof header);
    if (in.gcount() < static_cast<std::streamsize>(sizeof header))
        return false;
    return std::memcmp(header, kPlainHeader, sizeof header) != 0;
}

}
