#pragma once

// Receives the body of one navigation response chunk by chunk: in memory up to a
// threshold, beyond it in a hidden temporary file (".velbrowser-XXXXXXXX.XXX.part",
// created exclusively with mode 0600) in the download folder, so memory stays at about
// the threshold whatever the size. The finished file can be handed over to be moved to
// its final name; a capture destroyed before that deletes its file.
//
// libcurl's write callback passes the chunks straight in, so no stand-in body stream is
// needed: the body is held once only.

#include "Core/Exceptions.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

class EBrowserCaptureError : public Velmora::Core::Exception {
public:
    using Velmora::Core::Exception::Exception;
};

class THtmlBrowserResponseCapture {
public:
    // A negative threshold counts as 0 (every byte goes to the file).
    THtmlBrowserResponseCapture(std::string_view ADirectory, int64_t AMemoryThreshold);
    ~THtmlBrowserResponseCapture();
    THtmlBrowserResponseCapture(const THtmlBrowserResponseCapture&) = delete;
    THtmlBrowserResponseCapture& operator=(const THtmlBrowserResponseCapture&) = delete;

    // Stores one chunk; the chunk that would pass the threshold first moves the body to
    // the temporary file. Raises EBrowserCaptureError ("A download directory is required",
    // or the folder or file cannot be made or written).
    void ReceiveData(const char* AChunk, size_t AChunkLength);
    // Bytes received so far (0 once the file was prepared for commit).
    int64_t Size() const;
    // The whole body, when it holds at least one byte and at most AMaxBytes (and 2 GiB);
    // otherwise false and an empty text. May be called more than once.
    bool ReadBytes(int64_t AMaxBytes, std::string& ABytes) const;
    // Writes a body still in memory to a new temporary file, closes the file and returns
    // its full path.
    std::string PrepareFileForCommit();
    // The file was moved away: the capture leaves it alone from now on.
    void DetachCommittedFile();

    const std::string& TempPath() const { return FTempPath; }

private:
    std::string FDirectory;
    int FFile = -1;
    std::string FMemory;
    bool FInMemory = true;
    int64_t FFileSize = 0;
    int64_t FMemoryThreshold;
    std::string FTempPath;

    void SpillToTemporaryFile();
    void WriteToFile(const char* AData, size_t ALength);
};

}
