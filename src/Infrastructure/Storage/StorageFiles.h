#pragma once

// File-system and digest helpers shared by the storage layout, the vaults and the
// attachment protection. Paths are compared as the file system does: byte for byte,
// letter case included.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace Velmora::Infrastructure::StorageFiles {

// The absolute, lexically normalised form of a path ("." and ".." resolved, duplicate
// separators merged, no trailing separator except for "/"). Symbolic links are not
// resolved. Letter case is kept.
std::string FullPath(std::string_view APath);

// APath with exactly one trailing "/".
std::string WithTrailingDelimiter(std::string_view APath);

// True when APath equals ARoot or lies below it. Both must be full paths.
bool IsPathBelowOrEqual(std::string_view APath, std::string_view ARoot);

std::string JoinPath(std::string_view ADirectory, std::string_view AName);
std::string ExtractFileDir(std::string_view APath);
std::string ExtractFileName(std::string_view APath);
// The extension with its dot (".pdf"), or the empty text.
std::string ExtractFileExt(std::string_view APath);

bool FileExists(const std::string& APath);       // a regular file (symbolic links followed)
bool DirectoryExists(const std::string& APath);  // a directory (symbolic links followed)
bool PathExists(const std::string& APath);       // anything, a dangling link included

// Moves AFrom to ATo (file or directory) without ever replacing an existing ATo
// (renameat2 with RENAME_NOREPLACE). Returns 0 or the errno value; EEXIST when ATo
// appeared. A move across file systems fails with EXDEV.
int MoveNoReplace(const std::string& AFrom, const std::string& ATo);

// Creates APath and its missing parents with mode 0700 (folders that exist keep their
// mode): the data root holds mail, keys' companions and attachment names. Returns 0 or
// the errno value.
int CreatePrivateDirectories(const std::string& APath);

// Replaces AFile's content with AText through a temporary file beside it and a rename,
// so a failed write leaves the old file (created with AMode when new). Raises EInOutError
// "Die Datei %s kann nicht geschrieben werden: %s" when it cannot.
void ReplaceFileContents(const std::string& AFile, std::string_view AText, unsigned AMode = 0600);

// Flushes a directory entry change to disk (fsync of the directory). Returns 0 or the
// errno value of the open or the flush that failed: the change may then not survive a
// crash, and the caller must not act as if it would.
[[nodiscard]] int SyncDirectory(const std::string& ADirectory);

std::string SystemErrorText(int AErrorCode);

void Sha256(std::string_view AData, std::span<uint8_t, 32> ADigest);
std::string Sha256Hex(std::string_view AData);
std::string HexLower(std::span<const uint8_t> ABytes);

// A text that held a key, overwritten with zeros when it goes out of scope.
struct TWipedText {
    explicit TWipedText(std::string AText)
        : Text(std::move(AText))
    {
    }
    ~TWipedText();
    TWipedText(const TWipedText&) = delete;
    TWipedText& operator=(const TWipedText&) = delete;
    std::string Text;
};

// A new random GUID in its usual upper-case text form without braces.
std::string NewUpperGuidText();

}
