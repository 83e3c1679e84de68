/*
 * Wraps the POSIX calls, std::filesystem functions and digests that the storage code is built on.
 * The path functions work on text alone, except that FullPath needs the current directory for a
 * relative path; the existence tests, the moves, the folder creation and the flush go to the file
 * system. Moves, folder creation and flush return 0 or an errno value, which a caller can word
 * with SystemErrorText, while writing a file, hashing and making a GUID throw. No state is kept
 * between calls.
 */
#include "Infrastructure/Storage/StorageFiles.h"

#include "Core/Digest.h"
#include "Core/Exceptions.h"
#include "Core/Guid.h"
#include "Core/SafeFiles.h"
#include "Infrastructure/Storage/StorageErrors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Velmora::Infrastructure::StorageFiles {

std::string FullPath(std::string_view APath)
{
    std::error_code error;
    fs::path path = fs::absolute(fs::path(APath), error);
    if (error)
        path = fs::path(APath);
    std::string text = path.lexically_normal().string();
    // lexically_normal keeps a trailing separator: "/a/b/../" becomes "/a/", which this loop cuts
    // to "/a". The length test leaves "/" itself alone.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

std::string WithTrailingDelimiter(std::string_view APath)
{
    std::string text(APath);
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    text += '/';
    return text;
}

bool IsPathBelowOrEqual(std::string_view APath, std::string_view ARoot)
{
    // The delimiter on both sides prevents a match inside a name: "/data/ab/" does not begin with
    // "/data/a/", while "/data/a" matches itself. A root of "/" stays "/" and so contains every
    // absolute path.
    std::string root = WithTrailingDelimiter(ARoot);
    std::string path = WithTrailingDelimiter(APath);
    return path.compare(0, root.size(), root) == 0;
}

std::string JoinPath(std::string_view ADirectory, std::string_view AName)
{
    std::string text(ADirectory);
    if (!text.empty() && text.back() != '/')
        text += '/';
    text += AName;
    return text;
}

std::string ExtractFileDir(std::string_view APath)
{
    // A bare name gives the empty text, which SyncDirectory takes as the current directory; "/a"
    // gives "/".
    size_t slash = APath.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    if (slash == 0)
        return "/";
    return std::string(APath.substr(0, slash));
}

std::string ExtractFileName(std::string_view APath)
{
    size_t slash = APath.rfind('/');
    return std::string(slash == std::string_view::npos ? APath : APath.substr(slash + 1));
}

std::string ExtractFileExt(std::string_view APath)
{
    // The name is cut out first so that a dot in a folder does not count: "/a.b/c" has no
    // extension. A name such as ".vmp" is all extension.
    std::string name = ExtractFileName(APath);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    return name.substr(dot);
}

bool FileExists(const std::string& APath)
{
    struct stat info {};
    return ::stat(APath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool DirectoryExists(const std::string& APath)
{
    struct stat info {};
    return ::stat(APath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& APath)
{
    struct stat info {};
    return ::lstat(APath.c_str(), &info) == 0;
}

int MoveNoReplace(const std::string& AFrom, const std::string& ATo)
{
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, AFrom.c_str(), AT_FDCWD, ATo.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
        return 0;
    int error = errno;
    // These two errors can mean that the kernel or file system lacks the call or the flag, so only
    // they lead to the fallback. Others, such as EEXIST and EXDEV, are the final result.
    if (error != EINVAL && error != ENOSYS)
        return error;
#endif
    // File systems without RENAME_NOREPLACE: a file is moved by link and unlink, which
    // also never replaces; a directory only by a checked rename.
    struct stat info {};
    if (::lstat(AFrom.c_str(), &info) != 0)
        return errno;
    if (!S_ISDIR(info.st_mode)) {
        // link fails with EEXIST when ATo exists, so checking and creating are one step.
        if (::link(AFrom.c_str(), ATo.c_str()) != 0)
            return errno;
        ::unlink(AFrom.c_str());
        return 0;
    }
    if (PathExists(ATo))
        return EEXIST;
    return ::rename(AFrom.c_str(), ATo.c_str()) == 0 ? 0 : errno;
}

void ReplaceFileContents(const std::string& AFile, std::string_view AText, unsigned AMode)
{
    if (int error = Core::ReplaceFileAtomically(AFile, AText, AMode); error != 0)
        throw EInOutError(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden: %s", { AFile, SystemErrorText(error) }),
            error);
}

int CreatePrivateDirectories(const std::string& APath)
{
    if (APath.empty())
        return 0;
    const std::string full = FullPath(APath);
    // Mostly the parent is there already: one call makes the folder or finds it.
    if (::mkdir(full.c_str(), 0700) == 0 || errno == EEXIST)
        return DirectoryExists(full) ? 0 : ENOTDIR;
    // Every prefix that ends before a separator, then the whole path.
    for (size_t slash = full.find('/', 1);; slash = full.find('/', slash + 1)) {
        // For "/a/b" the search starts past the root separator, so the prefixes are "/a" and then,
        // with no separator left, "/a/b" itself.
        const std::string prefix = slash == std::string::npos ? full : full.substr(0, slash);
        // EEXIST also passes for a plain file. One in the middle makes the next mkdir fail with
        // ENOTDIR; one at the end is caught by the check after the loop.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
        if (slash == std::string::npos)
            break;
    }
    return DirectoryExists(full) ? 0 : ENOTDIR;
}

int SyncDirectory(const std::string& ADirectory)
{
    const int fd = ::open(ADirectory.empty() ? "." : ADirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    // errno is taken before close, which may overwrite it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

std::string SystemErrorText(int AErrorCode) { return Core::ErrnoText(AErrorCode); }

void Sha256(std::string_view AData, std::span<uint8_t, 32> ADigest)
{
    unsigned int length = 0;
    if (EVP_Digest(AData.data(), AData.size(), ADigest.data(), &length, EVP_sha256(), nullptr) != 1 || length != 32)
        throw Core::EInvalidOperation("SHA-256 digest failed.");
}

std::string HexLower(std::span<const uint8_t> ABytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(ABytes.size() * 2);
    for (uint8_t b : ABytes) {
        // 0xA7 gives "a7": the high four bits are 10, the low four are 7.
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string Sha256Hex(std::string_view AData) { return Core::Sha256Hex(AData); }

TWipedText::~TWipedText()
{
    // A plain memset could be optimised away here, because the text is not read again before its
    // memory is released.
    if (!Text.empty())
        OPENSSL_cleanse(Text.data(), Text.size());
}

std::string NewUpperGuidText()
{
    Core::TGuid guid;
    if (!Core::TryCreateRandomGuid(guid))
        throw Core::EInvalidOperation("A GUID could not be generated.");
    std::string text = guid.ToBracedUpperString();
    return text.substr(1, text.size() - 2);
}

}
