/*
 * Writes a file through a temporary sibling that replaces the target only once its bytes are on
 * disk, and reads a whole file up to a size limit. Each failing step removes the temporary file
 * where one exists and ends in an exception with a German message naming the file the caller asked
 * for, not the temporary one.
 */
#include "velDockManager/LayoutFile.h"

#include "Core/Exceptions.h"
#include "Core/SafeFiles.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velDockManager {

namespace {

namespace fs = std::filesystem;

// AError comes as a value because errno may change while the message is built.
[[noreturn]] void Fail(const char* AWhat, const std::string& AFileName, int AError)
{
    throw Velmora::Core::Exception(
        Velmora::Core::FormatMessage("%s \"%s\": %s", {AWhat, AFileName, Velmora::Core::ErrnoText(AError)}));
}

}

void WriteFileReplacing(const std::string& AFileName, std::string_view ABytes, const std::function<void()>& ABeforeRename)
{
    // A bare name such as "a.json" has no parent path, so no folder is created for it.
    const fs::path target(AFileName);
    if (target.has_parent_path()) {
        // Layouts sit in the user's private data: folders 0700, files 0600.
        if (const int error = Velmora::Core::CreatePrivateFolders(target.parent_path().string()); error != 0)
            Fail("Der Ordner für die Datei kann nicht angelegt werden:", AFileName, error);
    }
    // The temporary name carries our process id, so a later start can remove what a
    // killed write left.
    const std::string temp = Velmora::Core::TemporarySiblingName(AFileName);
    // O_EXCL makes the open fail if the name already exists, so no other file's content is
    // overwritten.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, errno);
    // The caller's errno is copied into AError before close and unlink can change it. Fail throws,
    // so control never returns to the write loop.
    const auto abandon = [&](int AError) {
        ::close(fd);
        ::unlink(temp.c_str());
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, AError);
    };
    // write may take fewer bytes than asked: of 100 bytes, a first call that takes 60 leaves 40,
    // sent from offset 60. An interrupted call is repeated with nothing counted.
    size_t written = 0;
    while (written < ABytes.size()) {
        const ssize_t n = ::write(fd, ABytes.data() + written, ABytes.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0)
        abandon(errno);
    // abandon is not used here, since it would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, error);
    }
    if (ABeforeRename) {
        // The callback's own exception passes on unchanged, and the target is still the old file.
        try {
            ABeforeRename();
        } catch (...) {
            ::unlink(temp.c_str());
            throw;
        }
    }
    if (std::rename(temp.c_str(), AFileName.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        Fail("Die Datei kann nicht geschrieben werden:", AFileName, error);
    }
}

std::string ReadWholeFile(const std::string& AFileName)
{
    std::string text;
    const Velmora::Core::TSafeReadResult read = Velmora::Core::ReadRegularFileBounded(AFileName, MaxLayoutFileBytes, text);
    // Tested before the general failure, so that callers can catch a missing file by its own type.
    if (read.Outcome == Velmora::Core::sroMissing)
        throw Velmora::Core::EFileNotFoundException(
            Velmora::Core::FormatMessage("Die Datei \"%s\" wurde nicht gefunden.", {AFileName}));
    if (!read.Ok())
        throw Velmora::Core::Exception(Velmora::Core::FormatMessage(
            "Die Datei kann nicht gelesen werden: \"%s\": %s", {AFileName, Velmora::Core::SafeReadReason(read, MaxLayoutFileBytes)}));
    return text;
}

}
