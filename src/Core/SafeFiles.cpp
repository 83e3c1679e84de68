/*
 * Reads, writes, replaces, sets aside and cleans up files on disk without following a symbolic
 * link in the file's own place. Opened files are checked through their descriptor, so the check
 * and the later reads or writes concern the same file. Replacement goes through a temporary
 * sibling and a rename; its name carries the process id, which the stale-file clean-up later reads
 * back. Files that are in the way are renamed to time-stamped copies, and pruning bounds how many
 * of those stay. Errors travel as errno values, and notable events go to one process-wide
 * diagnostic sink.
 */
#include "Core/SafeFiles.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace Velmora::Core {

namespace {

// Null until a sink is set; reports made meanwhile are dropped. Atomic, because setting and
// reporting may happen on different threads.
std::atomic<TFileDiagnosticSink> GSink { nullptr };

// "a.json" gives ".", "/a.json" gives "/", and "/x/a.json" gives "/x".
std::string FolderOf(const std::string& APath)
{
    const size_t slash = APath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : APath.substr(0, slash);
}

// Flushes the folder entry itself, so that a finished rename also survives a crash. Failures are
// ignored: the rename has already happened and callers report it as done.
void SyncFolder(const std::string& AFolder)
{
    const int fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool IsOwnRegular(const struct stat& AInfo) { return S_ISREG(AInfo.st_mode) && AInfo.st_uid == ::geteuid(); }

int WriteAll(int AFd, std::string_view ABytes)
{
    size_t done = 0;
    while (done < ABytes.size()) {
        // A write may take only part of the bytes, so the loop continues behind what was accepted.
        // A result of 0 counts as EIO, as retrying it could loop forever.
        const ssize_t n = ::write(AFd, ABytes.data() + done, ABytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += static_cast<size_t>(n);
    }
    return 0;
}

// Renames without replacing (RENAME_NOREPLACE); EEXIST when the target is there.
int RenameNoReplace(const std::string& AFrom, const std::string& ATo)
{
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), 1u) == 0)
        return 0;
    // EINVAL means the file system does not know the flag, ENOSYS that the kernel lacks the call.
    // Only these two lead to the fallback; EEXIST and other errors are final.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
#endif
    struct stat info {};
    // lstat rather than stat, so that a dangling link also counts as a name already taken.
    if (::lstat(ATo.c_str(), &info) == 0)
        return EEXIST;
    return ::rename(AFrom.c_str(), ATo.c_str()) == 0 ? 0 : errno;
}

// Depth-first over one folder's entries; ADepth bounds planted folder chains.
int NarrowModes(int AFolderFd, dev_t ADevice, int ADepth)
{
    if (ADepth > 64)
        return 0;
    // The stream takes over the descriptor and closedir closes it. Only when fdopendir fails is it
    // closed by hand.
    DIR* dir = ::fdopendir(AFolderFd);
    if (dir == nullptr) {
        ::close(AFolderFd);
        return 0;
    }
    int changed = 0;
    const uid_t me = ::geteuid();
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat info {};
        // Entries of other users and of other file systems mounted below are left alone.
        if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != me || info.st_dev != ADevice)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // The mode is set before the folder is opened: one without the owner's read right,
            // such as 0300, could not be listed otherwise. The mask 07777 includes the set-id and
            // sticky bits, so 01700 is changed too.
            if ((info.st_mode & 07777) != 0700 && ::fchmodat(::dirfd(dir), name, 0700, 0) == 0)
                ++changed;
            const int child = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                changed += NarrowModes(child, ADevice, ADepth + 1);
        } else if (S_ISREG(info.st_mode)) {
            if ((info.st_mode & 07777) != 0600 && ::fchmodat(::dirfd(dir), name, 0600, 0) == 0)
                ++changed;
        }
    }
    ::closedir(dir);
    return changed;
}

}

std::string ErrnoText(int AError)
{
    char buffer[256];
    // This is the GNU strerror_r: the returned pointer holds the text and need not point into
    // buffer.
    return ::strerror_r(AError, buffer, sizeof buffer);
}

// Gives the whole content, or an outcome with AText left empty. O_NONBLOCK keeps the open from
// hanging on a FIFO, which the check on the descriptor then refuses.
TSafeReadResult ReadRegularFileBounded(const std::string& APath, size_t AMaxBytes, std::string& AText)
{
    AText.clear();
    const int fd = ::open(APath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return { sroMissing, error };
        // ELOOP: a symbolic link in the file's place.
        if (error == ELOOP)
            return { sroNotRegular, error };
        return { sroFailed, error };
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        return { sroFailed, error };
    }
    if (!IsOwnRegular(info)) {
        ::close(fd);
        return { sroNotRegular, 0 };
    }
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > AMaxBytes) {
        ::close(fd);
        return { sroTooLarge, 0 };
    }
    // The size read may differ from fstat's when the file changes meanwhile: read to the
    // end, but never past the bound.
    AText.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    for (;;) {
        // A full buffer must grow before the next read, since a read of zero bytes would look like
        // the end of the file. It may grow one byte past the bound, which reveals a file that is
        // too long. With a bound of 10, a 10-byte file gets an 11-byte buffer, reads 0 more and is
        // accepted; an 11th byte fills the buffer and ends the loop as too large.
        if (done == AText.size()) {
            if (AText.size() > AMaxBytes)
                break;
            AText.resize(std::min(AMaxBytes + 1, AText.size() + 65536));
        }
        const ssize_t got = ::read(fd, AText.data() + done, AText.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            AText.clear();
            return { sroFailed, error };
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    AText.resize(done);
    if (done > AMaxBytes) {
        AText.clear();
        return { sroTooLarge, 0 };
    }
    return { sroRead, 0 };
}

// The name stays in the target's folder, so the later rename remains within one file system. The
// process id separates processes and the counter separates calls: process 4321 first gets
// "a.json.tmp-4321-1".
std::string TemporarySiblingName(const std::string& APath)
{
    static std::atomic<uint64_t> counter { 0 };
    return APath + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1) + 1);
}

// Readers see either the old content or the complete new one. Each step runs only while error is
// 0, so the first error is the one returned, and a failure before the rename leaves the old file
// untouched. A link at APath is replaced itself, not its target.
int ReplaceFileAtomically(const std::string& APath, std::string_view AText, unsigned AMode)
{
    const std::string temp = TemporarySiblingName(APath);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, AMode & 0777);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, AText);
    // The umask may have narrowed the mode given to open: 0666 under umask 022 creates 0644.
    // fchmod sets the mode exactly.
    if (error == 0 && ::fchmod(fd, AMode & 0777) != 0)
        error = errno;
    // The data must reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file.
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temp.c_str(), APath.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temp.c_str());
        return error;
    }
    SyncFolder(FolderOf(APath));
    return 0;
}

// Returns a descriptor that the caller closes, or -1 with errno set. Without ATruncate, writes go
// to the end of the file.
int OpenRegularFileForWriting(const std::string& APath, bool ATruncate)
{
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (ATruncate ? 0 : O_APPEND);
    int fd = ::open(APath.c_str(), flags, 0600);
    if (fd < 0 && errno == ELOOP) {
        // A link in the file's place is removed, never followed.
        if (::unlink(APath.c_str()) != 0)
            return -1;
        // O_EXCL makes the open fail if something has taken the name again since the unlink.
        fd = ::open(APath.c_str(), flags | O_EXCL, 0600);
    }
    if (fd < 0) {
        // A FIFO without a reader answers ENXIO to a non-blocking open.
        if (errno == ENXIO)
            errno = EINVAL;
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !IsOwnRegular(info)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Truncation waits until the file is known to be a regular one of this user; O_TRUNC in the
    // open would empty it before that check.
    if (ATruncate && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

int AppendToRegularFile(const std::string& APath, std::string_view ABytes, bool AFlush)
{
    const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == ENXIO ? EINVAL : errno;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !IsOwnRegular(info)) {
        ::close(fd);
        return EINVAL;
    }
    // One write: lines appended by several writers never interleave.
    int error = 0;
    const ssize_t n = ::write(fd, ABytes.data(), ABytes.size());
    if (n < 0)
        error = errno;
    else if (static_cast<size_t>(n) != ABytes.size())
        error = EIO;
    if (error == 0 && AFlush && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    return error;
}

// Returns the new path, or an empty string with errno set. The UTC stamp has a fixed width, so
// comparing stamps as text orders them by time.
std::string SetAsideFile(const std::string& APath)
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = APath + ".set-aside-" + stamp;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        // Copies made within the same second get "-2" to "-100" after the stamp. Only a taken name
        // leads to another attempt.
        const std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        const int error = RenameNoReplace(APath, target);
        if (error == 0) {
            SyncFolder(FolderOf(APath));
            return target;
        }
        if (error != EEXIST) {
            errno = error;
            return {};
        }
    }
    errno = EEXIST;
    return {};
}

std::string SetAsideAndReport(const std::string& APath, std::string_view AReason)
{
    std::string moved = SetAsideFile(APath);
    if (moved.empty()) {
        ReportFileDiagnostic("FILE_SET_ASIDE_FAILED=" + APath + " (" + std::string(AReason) + "): " + ErrnoText(errno));
    } else {
        ReportFileDiagnostic("FILE_SET_ASIDE=" + APath + " (" + std::string(AReason) + ") -> " + moved);
        // Only a successful move adds a copy, so only then is there something to prune.
        PruneSetAsideCopies(APath);
    }
    return moved;
}

namespace {

constexpr std::string_view SetAsideMarker = ".set-aside-";

// The bytes below APath (a file's size, a folder's files together), links not followed.
uint64_t EntryBytes(const std::string& APath)
{
    struct stat info {};
    if (::lstat(APath.c_str(), &info) != 0)
        return 0;
    if (!S_ISDIR(info.st_mode))
        return S_ISREG(info.st_mode) ? static_cast<uint64_t>(info.st_size) : 0;
    uint64_t total = 0;
    if (DIR* dir = ::opendir(APath.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..")
                total += EntryBytes(APath + "/" + std::string(name));
        }
        ::closedir(dir);
    }
    return total;
}

// Failures inside a folder are not passed up directly: whatever remains makes the final rmdir
// fail, and that gives the result.
bool RemoveEntryTree(const std::string& APath)
{
    struct stat info {};
    if (::lstat(APath.c_str(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode)) {
        if (DIR* dir = ::opendir(APath.c_str())) {
            while (dirent* entry = ::readdir(dir)) {
                const std::string_view name = entry->d_name;
                if (name != "." && name != "..")
                    RemoveEntryTree(APath + "/" + std::string(name));
            }
            ::closedir(dir);
        }
        return ::rmdir(APath.c_str()) == 0;
    }
    return ::unlink(APath.c_str()) == 0;
}

// "20240305T070809Z" then "-2".."-100": the order in which they were set aside.
bool SetAsideNewer(const std::string& A, const std::string& B)
{
    auto split = [](const std::string& AName) {
        const size_t at = AName.rfind(SetAsideMarker);
        std::string_view stamp = std::string_view(AName).substr(at + SetAsideMarker.size());
        int number = 1;
        if (const size_t dash = stamp.find('-'); dash != std::string_view::npos) {
            number = std::atoi(std::string(stamp.substr(dash + 1)).c_str());
            stamp = stamp.substr(0, dash);
        }
        return std::make_pair(std::string(stamp), number);
    };
    return split(A) > split(B);
}

}

int PruneSetAsideCopies(const std::string& APath, size_t AKeep, uint64_t AMaxBytes)
{
    const std::string folder = FolderOf(APath);
    const size_t slash = APath.rfind('/');
    const std::string prefix = (slash == std::string::npos ? APath : APath.substr(slash + 1)) + std::string(SetAsideMarker);
    std::vector<std::string> copies;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // A second marker means a copy of a copy, which belongs to another base name.
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0
                && name.find(SetAsideMarker, prefix.size()) == std::string::npos)
                copies.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(copies.begin(), copies.end(), SetAsideNewer);
    int removed = 0;
    size_t kept = 0;
    uint64_t keptBytes = 0;
    for (const std::string& name : copies) {
        const std::string path = folder + "/" + name;
        const uint64_t bytes = EntryBytes(path);
        // The newest stays whatever its size: it shows the latest trouble.
        if (kept == 0 || (kept < AKeep && keptBytes + bytes <= AMaxBytes)) {
            keptBytes += kept == 0 ? 0 : bytes;
            ++kept;
            continue;
        }
        if (RemoveEntryTree(path)) {
            ++removed;
            ReportFileDiagnostic("SET_ASIDE_REMOVED=" + path + " (" + std::to_string(bytes) + " bytes)");
        }
    }
    return removed;
}

int PruneSetAsideCopiesIn(const std::string& AFolder, size_t AKeep, uint64_t AMaxBytes)
{
    // Base names are gathered and the folder closed before anything is removed. Several copies of
    // one file give the same base, so duplicates are dropped and each base is pruned once.
    std::vector<std::string> bases;
    if (DIR* dir = ::opendir(AFolder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            const size_t at = name.find(SetAsideMarker);
            if (at != std::string::npos && at > 0)
                bases.push_back(name.substr(0, at));
        }
        ::closedir(dir);
    }
    std::sort(bases.begin(), bases.end());
    bases.erase(std::unique(bases.begin(), bases.end()), bases.end());
    int removed = 0;
    for (const std::string& base : bases)
        removed += PruneSetAsideCopies(AFolder + "/" + base, AKeep, AMaxBytes);
    return removed;
}

// True means that the name is free, also when nothing was there. Links, pipes, sockets and devices
// hold no content of their own and are unlinked; files and folders are set aside instead.
bool ClearFilePlace(const std::string& APath, std::string_view AReason)
{
    struct stat info {};
    if (::lstat(APath.c_str(), &info) != 0)
        return errno == ENOENT;
    if (S_ISLNK(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode)
        || S_ISBLK(info.st_mode)) {
        if (::unlink(APath.c_str()) != 0) {
            ReportFileDiagnostic("FILE_REMOVE_FAILED=" + APath + " (" + std::string(AReason) + "): " + ErrnoText(errno));
            return false;
        }
        ReportFileDiagnostic("FILE_REMOVED=" + APath + " (" + std::string(AReason) + ")");
        return true;
    }
    return !SetAsideAndReport(APath, AReason).empty();
}

// AMaxBytes must be the bound given to the read, as the result does not carry it.
std::string SafeReadReason(const TSafeReadResult& AResult, size_t AMaxBytes)
{
    switch (AResult.Outcome) {
    case sroRead:
        return "read";
    case sroMissing:
        return "missing";
    case sroNotRegular:
        return "not a regular file of this user";
    case sroTooLarge:
        return "larger than " + std::to_string(AMaxBytes) + " bytes";
    case sroFailed:
        break;
    }
    return ErrnoText(AResult.Error);
}

// Gives the type bits to compare with S_IFREG, S_IFDIR and so on; a link reports S_IFLNK. 0 stands
// for any failure, not only a missing entry.
unsigned EntryKind(const std::string& APath)
{
    struct stat info {};
    if (::lstat(APath.c_str(), &info) != 0)
        return 0;
    return info.st_mode & S_IFMT;
}

// "a.json.tmp-123-4" and "a.json.tmp-123" give 123; "a.json.tmp-123-" and "a.json.tmp-12x" are
// refused. APid is written only on success.
bool ParseTemporaryName(std::string_view AName, int64_t& APid)
{
    const size_t at = AName.rfind(".tmp-");
    if (at == std::string_view::npos || at == 0)
        return false;
    std::string_view rest = AName.substr(at + 5);
    int64_t pid = 0;
    size_t digits = 0;
    // At most ten digits are read, so pid cannot overflow. An eleventh digit stays in rest, where
    // it is not a "-" and the name is refused.
    while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9' && digits < 10)
        pid = pid * 10 + (rest[digits++] - '0');
    if (digits == 0 || pid <= 0)
        return false;
    rest.remove_prefix(digits);
    if (!rest.empty()) {
        if (rest.front() != '-' || rest.size() == 1)
            return false;
        for (char c : rest.substr(1))
            if (c < '0' || c > '9')
                return false;
    }
    APid = pid;
    return true;
}

bool IsProcessGone(int64_t APid)
{
    if (APid <= 0 || APid > 0x7fffffff)
        return true;
    // Signal 0 sends nothing and only tests whether the process exists. EPERM means that it does,
    // under another user, so only ESRCH counts as gone. The range check above matters because kill
    // treats 0 and negative ids as groups.
    return ::kill(static_cast<pid_t>(APid), 0) != 0 && errno == ESRCH;
}

int RemoveStaleTemporaryFiles(const std::string& AFolder)
{
    DIR* dir = ::opendir(AFolder.c_str());
    if (dir == nullptr)
        return 0;
    int removed = 0;
    const int64_t self = ::getpid();
    while (dirent* entry = ::readdir(dir)) {
        int64_t pid = 0;
        // This process's own temporary files may still be in use by another thread. If a dead
        // writer's id has been reused, its file stays until a later run.
        if (!ParseTemporaryName(entry->d_name, pid) || pid == self || !IsProcessGone(pid))
            continue;
        struct stat info {};
        if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if ((S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) && ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int CreatePrivateFolders(const std::string& APath)
{
    if (APath.empty())
        return 0;
    // The search starts at 1 to pass over a leading "/": "/a/b" creates "/a" and then "/a/b".
    // Existing folders keep their modes.
    for (size_t slash = APath.find('/', 1);; slash = APath.find('/', slash + 1)) {
        const std::string prefix = slash == std::string::npos ? APath : APath.substr(0, slash);
        if (!prefix.empty() && ::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    struct stat info {};
    // EEXIST was accepted above even when a file has the name, so the end result is checked here.
    // stat follows links, so a link to a folder is accepted.
    if (::stat(APath.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Returns how many modes were changed; 0 may also mean that the folder could not be opened or
// belongs to another user.
int MakeTreePrivate(const std::string& AFolder)
{
    const int fd = ::open(AFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_uid != ::geteuid()) {
        ::close(fd);
        return 0;
    }
    int changed = 0;
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) == 0)
        ++changed;
    // NarrowModes closes fd through its directory stream, so it must not be closed again here.
    return changed + NarrowModes(fd, info.st_dev, 0);
}

void SetFileDiagnosticSink(TFileDiagnosticSink ASink) { GSink.store(ASink); }

void ReportFileDiagnostic(std::string_view AText)
{
    // Loaded once, so the pointer tested is the one called even if another thread changes the sink
    // in between.
    if (TFileDiagnosticSink sink = GSink.load())
        sink(AText);
}

}
