/*
 * Moves whole files through raw descriptors, carrying on after short transfers and interrupted
 * calls, and makes up random file names. The last two functions work as a pair: the cookie saver
 * draws a name, tries an exclusive create and draws again on EEXIST.
 */
#include "HtmlViewer/Resources/ResourceFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace HtmlViewer::ResourceFiles {

bool ReadRegularFile(const std::string& APath, size_t AMaxBytes, std::string& AText)
{
    AText.clear();
    const int fd = ::open(APath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 || static_cast<uint64_t>(info.st_size) > AMaxBytes) {
        ::close(fd);
        return false;
    }
    AText.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < AText.size()) {
        const ssize_t got = ::read(fd, AText.data() + done, AText.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    // A file that shrank after fstat ends with the shorter length.
    AText.resize(done);
    return true;
}

bool WriteNewPrivateFile(const std::string& APath, std::string_view AContent)
{
    const int fd = ::open(APath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    bool ok = true;
    while (done < AContent.size()) {
        const ssize_t written = ::write(fd, AContent.data() + done, AContent.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(written);
    }
    // Sync and close run even after a failed write, so the descriptor is released and a late error
    // still makes the result false.
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // A fixed code replaces what the failing call left, so EEXIST can only come from the open.
    if (!ok)
        errno = EIO;
    return ok;
}

std::string RandomNameCharacters(size_t ALength)
{
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 generator {std::random_device {}()};
    // sizeof counts the closing zero: 63 bytes give the indexes 0 to 61.
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 2);
    std::string text;
    for (size_t i = 0; i < ALength; ++i)
        text += alphabet[pick(generator)];
    return text;
}

}
