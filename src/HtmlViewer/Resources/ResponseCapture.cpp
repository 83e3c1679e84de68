/*
 * Collects a response body in memory and moves it, once and one way, to a temporary file when it
 * outgrows the threshold or must be committed. FInMemory and FFile together give the state: in
 * memory, in an open file (FFile >= 0), or closed for the commit (neither). After
 * PrepareFileForCommit the caller moves the file and then calls DetachCommittedFile, because the
 * destructor deletes whatever FTempPath still names.
 */
#include "HtmlViewer/Resources/ResponseCapture.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Resources/ResourceFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace HtmlViewer {

namespace Core = Velmora::Core;

THtmlBrowserResponseCapture::THtmlBrowserResponseCapture(std::string_view ADirectory, int64_t AMemoryThreshold)
    : FDirectory(Core::Trim(ADirectory))
    , FMemoryThreshold(std::max<int64_t>(AMemoryThreshold, 0))
{
}

THtmlBrowserResponseCapture::~THtmlBrowserResponseCapture()
{
    if (FFile >= 0)
        ::close(FFile);
    if (!FTempPath.empty())
        ::unlink(FTempPath.c_str());
}

void THtmlBrowserResponseCapture::WriteToFile(const char* AData, size_t ALength)
{
    size_t done = 0;
    // write() may take fewer bytes than asked, so the loop goes on behind those already taken; a
    // signal that interrupts it (EINTR) only means another try.
    while (done < ALength) {
        const ssize_t written = ::write(FFile, AData + done, ALength - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw EBrowserCaptureError(
                Core::FormatMessage("Die Datei %s kann nicht geschrieben werden: %s", {FTempPath, std::strerror(errno)}));
        done += static_cast<size_t>(written);
    }
    FFileSize += static_cast<int64_t>(ALength);
}

void THtmlBrowserResponseCapture::SpillToTemporaryFile()
{
    // Once in a file (open, or closed for the commit) the body never moves again.
    if (FFile >= 0 || !FInMemory)
        return;
    if (FDirectory.empty())
        throw EBrowserCaptureError("A download directory is required");
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(FDirectory, error).lexically_normal();
    // Kept as an absolute path, so that the temporary path built from it still fits if the working
    // directory changes later.
    FDirectory = folder.string();
    std::filesystem::create_directories(folder, error);
    if (error)
        throw EBrowserCaptureError(Core::FormatMessage("Der Ordner %s kann nicht angelegt werden: %s", {FDirectory, error.message()}));
    // O_EXCL: the name is ours alone; O_NOFOLLOW: a planted link is not followed.
    for (int attempt = 0; attempt < 16 && FFile < 0; ++attempt) {
        // Only a name already in use (EEXIST) is worth another try; other errors would come back
        // with a new name too, so they end the loop.
        const std::string path = (folder / (".velbrowser-" + ResourceFiles::RandomNameCharacters(8) + "." + ResourceFiles::RandomNameCharacters(3) + ".part")).string();
        FFile = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (FFile >= 0)
            FTempPath = path;
        else if (errno != EEXIST)
            break;
    }
    if (FFile < 0)
        throw EBrowserCaptureError(
            Core::FormatMessage("Im Ordner %s kann keine temporäre Datei angelegt werden: %s", {FDirectory, std::strerror(errno)}));
    FFileSize = 0;
    std::string memory;
    // The state changes before the bytes are written, because WriteToFile may throw: FTempPath is
    // set by then, and the destructor removes the partial file.
    memory.swap(FMemory);
    FInMemory = false;
    // Written in pieces of at most 1 MiB: 2500000 bytes go out as 1048576, 1048576 and 402848.
    for (size_t offset = 0; offset < memory.size(); offset += 1048576)
        WriteToFile(memory.data() + offset, std::min<size_t>(1048576, memory.size() - offset));
}

void THtmlBrowserResponseCapture::ReceiveData(const char* AChunk, size_t AChunkLength)
{
    if (!AChunk || AChunkLength == 0)
        return;
    // A body that just reaches the threshold stays in memory: with a threshold of 100 and 60 bytes
    // held, a chunk of 40 is appended, one of 41 spills.
    if (FInMemory && static_cast<int64_t>(FMemory.size() + AChunkLength) > FMemoryThreshold)
        SpillToTemporaryFile();
    if (FInMemory)
        FMemory.append(AChunk, AChunkLength);
    else if (FFile >= 0)
        WriteToFile(AChunk, AChunkLength);
    else
        throw EBrowserCaptureError("The capture was already handed over");
}

int64_t THtmlBrowserResponseCapture::Size() const
{
    if (FFile >= 0)
        return FFileSize;
    if (FInMemory)
        return static_cast<int64_t>(FMemory.size());
    return 0;
}

bool THtmlBrowserResponseCapture::ReadBytes(int64_t AMaxBytes, std::string& ABytes) const
{
    ABytes.clear();
    const int64_t size = Size();
    if (AMaxBytes <= 0 || size <= 0 || size > AMaxBytes || size > 2147483647)
        return false;
    if (FInMemory) {
        ABytes = FMemory;
        return true;
    }
    ABytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < ABytes.size()) {
        // pread leaves the file's write position alone, so further chunks are still appended at
        // the end after a read.
        const ssize_t got = ::pread(FFile, ABytes.data() + done, ABytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ABytes.clear();
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// A repeated call finds neither memory nor an open file and just returns the same path. An empty
// body yields an empty file.
std::string THtmlBrowserResponseCapture::PrepareFileForCommit()
{
    SpillToTemporaryFile();
    if (FFile >= 0) {
        const bool synced = ::fsync(FFile) == 0;
        ::close(FFile);
        // Reset before the throw, or the destructor would close the descriptor a second time.
        FFile = -1;
        if (!synced)
            throw EBrowserCaptureError(Core::FormatMessage("Die Datei %s kann nicht geschrieben werden", {FTempPath}));
    }
    return FTempPath;
}

void THtmlBrowserResponseCapture::DetachCommittedFile() { FTempPath.clear(); }

}
