/*
 * Makes folders in memory-backed storage for the running process and removes those that dead
 * processes left. A base is chosen first (the runtime folder, then shared memory); a new folder is
 * made in it and its lock file is locked, and the open descriptor goes to the caller, who thereby
 * keeps the folder claimed. The clean-up tries the same lock without waiting: getting it means the
 * owner is gone. Nothing is shared inside the process, so the lock files are the only coordination
 * between makers and cleaners.
 */
#include "Infrastructure/Storage/MemoryFolders.h"

#include "Core/Exceptions.h"
#include "Infrastructure/Storage/StorageErrors.h"
#include "Infrastructure/Storage/StorageFiles.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure {

using namespace StorageFiles;

namespace {

constexpr std::string_view SharedMemoryFolder = "/dev/shm";
constexpr std::string_view LockFileName = ".lock";
// A folder without its lock file younger than this may be one that is being made.
constexpr time_t UnlockedFolderAgeSeconds = 600;

// Uses lstat, so a symbolic link fails even when its target would pass. Any group or other bit
// disqualifies: 0700 passes, while 0750 leaves 050 after the mask and fails.
bool IsPrivateDirectory(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid()
        && (info.st_mode & 077) == 0;
}

std::string RuntimeDirectory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateDirectory(runtime))
        return FullPath(runtime);
    return {};
}

// The shared memory folder, when it is memory-backed and sticky (others cannot remove
// or rename what we make in it).
std::string SharedMemoryDirectory()
{
    struct stat info {};
    if (::lstat(SharedMemoryFolder.data(), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0
        && IsMemoryBackedFolder(std::string(SharedMemoryFolder)))
        return std::string(SharedMemoryFolder);
    return {};
}

// Where older releases put such folders without a runtime folder; only searched for
// left-overs.
std::string TemporaryDirectory()
{
    const char* tmp = std::getenv("TMPDIR");
    if (tmp && tmp[0] == '/' && DirectoryExists(tmp))
        return FullPath(tmp);
    return "/tmp";
}

int RemoveStaleIn(const std::string& ABase, std::string_view APrefix, const std::string& AKeep)
{
    if (ABase.empty())
        return 0;
    int removed = 0;
    std::error_code error;
    // With the error code, a base that is missing or cannot be opened gives an empty loop instead
    // of an exception.
    for (const auto& entry : fs::directory_iterator(ABase, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(APrefix, 0) != 0)
            continue;
        const std::string folder = entry.path().string();
        if (folder == AKeep || !IsPrivateDirectory(folder))
            continue;
        const std::string lockPath = JoinPath(folder, LockFileName);
        // There is no O_CREAT, so a folder without a lock file stays that way and is judged by its
        // age below.
        const int lock = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        // A flock belongs to the open file description, so a folder this very process holds
        // through another descriptor also counts as held.
        if (lock >= 0) {
            // A running process holds its folder's lock for as long as it lives.
            const bool held = ::flock(lock, LOCK_EX | LOCK_NB) != 0;
            ::close(lock);
            if (held)
                continue;
        } else {
            struct stat info {};
            // A folder last modified 599 seconds ago stays; at 600 seconds it may go.
            if (::lstat(folder.c_str(), &info) != 0 || ::time(nullptr) - info.st_mtime < UnlockedFolderAgeSeconds)
                continue;
        }
        std::error_code removeError;
        // On failure remove_all returns the largest unsigned value, which is also above 0, so the
        // error code must be checked too.
        if (fs::remove_all(folder, removeError) > 0 && !removeError)
            ++removed;
    }
    return removed;
}

}

bool IsMemoryBackedFolder(const std::string& APath)
{
    struct statfs info {};
    // RAMFS_MAGIC uses the top bit of 32, so a signed 32-bit f_type would be negative; the casts
    // make both sides compare as unsigned.
    return ::statfs(APath.c_str(), &info) == 0
        && (static_cast<unsigned long>(info.f_type) == TMPFS_MAGIC || static_cast<unsigned long>(info.f_type) == RAMFS_MAGIC);
}

std::string MemoryOnlyBase()
{
    std::string base = RuntimeDirectory();
    if (!base.empty() && IsMemoryBackedFolder(base))
        return base;
    return SharedMemoryDirectory();
}

TProcessMemoryFolder MakeProcessMemoryFolder(std::string_view APrefix, const std::string& ANoFolderMessage)
{
    const std::string base = MemoryOnlyBase();
    if (base.empty())
        throw Core::EInvalidOperation(ANoFolderMessage);
    // mkdir never follows or reuses an existing name, so the folder is ours.
    const std::string folder = JoinPath(base, std::string(APrefix) + NewUpperGuidText());
    if (::mkdir(folder.c_str(), 0700) != 0)
        throw EInOutError(Core::FormatMessage("Cannot create folder %s: %s", { folder, SystemErrorText(errno) }), errno);
    ::chmod(folder.c_str(), 0700);
    if (!IsPrivateDirectory(folder))
        throw EInOutError(Core::FormatMessage("The folder %s is not private.", { folder }));
    const std::string lockPath = JoinPath(folder, LockFileName);
    const int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        if (lock >= 0)
            ::close(lock);
        throw EInOutError(Core::FormatMessage("Cannot lock %s: %s", { lockPath, SystemErrorText(error) }), error);
    }
    // The descriptor stays open on purpose: closing it would release the lock and let a clean-up
    // take the folder.
    return { folder, lock };
}

int RemoveStaleProcessFolders(std::string_view APrefix, const std::string& AKeep)
{
    int removed = RemoveStaleIn(RuntimeDirectory(), APrefix, AKeep);
    removed += RemoveStaleIn(SharedMemoryDirectory(), APrefix, AKeep);
    // If TMPDIR names a folder already searched, what went before is no longer found, so nothing
    // is counted twice.
    removed += RemoveStaleIn(TemporaryDirectory(), APrefix, AKeep);
    return removed;
}

}
