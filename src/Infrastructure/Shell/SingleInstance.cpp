/*
 * Lets one process at a time hold an instance name, by an exclusive flock on a file in a folder
 * private to the user. TryAcquire opens and locks the file, and the guard keeps the descriptor
 * open, since the lock lasts only as long as that. The file itself stays behind and means nothing;
 * the kernel drops the lock when the process dies, so a crash blocks no later start.
 */
#include "Infrastructure/Shell/SingleInstance.h"

#include "Core/Exceptions.h"
#include "Core/Utf8.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Velmora::Infrastructure {

namespace {

bool IsPlainNameCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-'
        || c == '_' || c == '{' || c == '}';
}

// A folder of this user, not reachable by others: the lock must not be takeable (or
// replaceable by a link) by another account.
bool IsPrivateFolderOfUser(const std::string& AFolder)
{
    struct stat info {};
    // lstat looks at a link itself, so a link to a folder fails the test. Mode 0700 passes, 0750
    // does not.
    if (::lstat(AFolder.c_str(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

std::string LockFolder()
{
    // Two instances exclude each other only when both arrive at the same folder here.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) {
        std::string folder(Core::Trim(runtime));
        if (!folder.empty() && IsPrivateFolderOfUser(folder))
            return folder;
    }
    const char* temp = std::getenv("TMPDIR");
    std::string base = temp != nullptr && !Core::Trim(temp).empty() ? std::string(Core::Trim(temp)) : "/tmp";
    std::string folder = base + "/velmora-" + std::to_string(::getuid());
    // EEXIST also comes for a file, a link or another user's folder, hence the check that follows.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw EOSError("Der Sperrordner " + folder + " kann nicht angelegt werden: " + std::strerror(errno), errno);
    if (!IsPrivateFolderOfUser(folder))
        throw EOSError("Der Sperrordner " + folder + " gehört nicht diesem Benutzer oder ist nicht privat.", EPERM);
    return folder;
}

}

std::string SingleInstanceFileStem(std::string_view AMutexName)
{
    std::string stem;
    stem.reserve(AMutexName.size());
    // Works byte by byte: "a b" becomes "a_b", and an umlaut in UTF-8 becomes two underscores.
    for (char c : AMutexName)
        stem += IsPlainNameCharacter(c) ? c : '_';
    return stem;
}

TBrimvaleSingleInstanceGuard::TBrimvaleSingleInstanceGuard(std::string_view AMutexName)
    : FMutexName(Core::Trim(AMutexName))
{
    if (FMutexName.empty())
        throw Core::EArgumentException("Der Instanzname darf nicht leer sein.");
}

TBrimvaleSingleInstanceGuard::~TBrimvaleSingleInstanceGuard()
{
    if (FHandle >= 0) {
        if (FAcquired)
            ::flock(FHandle, LOCK_UN);
        ::close(FHandle);
        FHandle = -1;
    }
    FAcquired = false;
}

std::string TBrimvaleSingleInstanceGuard::LockFileName() const
{
    return LockFolder() + "/velmora-" + SingleInstanceFileStem(FMutexName) + ".lock";
}

bool TBrimvaleSingleInstanceGuard::TryAcquire()
{
    if (FAcquired)
        return true;
    std::string file = LockFileName();
    // O_CLOEXEC keeps a started program from inheriting the descriptor and holding the lock after
    // this process has ended; O_NOFOLLOW makes the open fail on a link.
    int handle = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (handle < 0) {
        int error = errno;
        throw EOSError("Die Sperrdatei " + file + " kann nicht geöffnet werden: " + std::strerror(error), error);
    }
    // Create-or-lock is atomic in the kernel: of two processes starting at once exactly
    // one gets the lock.
    while (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, because close may change errno.
        int error = errno;
        if (error == EINTR)
            continue;
        ::close(handle);
        if (error == EWOULDBLOCK)
            return false;
        throw EOSError("Die Sperrdatei " + file + " kann nicht gesperrt werden: " + std::strerror(error), error);
    }
    // Stored only after success, so a refused attempt leaves the guard as it was and can be
    // repeated.
    FHandle = handle;
    FAcquired = true;
    return true;
}

}
