#pragma once

// File-system and digest helpers shared by the storage layout, the vaults and the
// attachment protection. Paths are compared as the file system does: byte for byte,
// letter case included.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// Flushes a directory entry change to disk (fsync of the directory). Errors ignored.
void SyncDirectory(const std::string& ADirectory);

std::string SystemErrorText(int AErrorCode);

void Sha256(std::string_view AData, std::span<uint8_t, 32> ADigest);
std::string Sha256Hex(std::string_view AData);
std::string HexLower(std::span<const uint8_t> ABytes);

// A new random GUID in its usual upper-case text form without braces.
std::string NewUpperGuidText();

}
