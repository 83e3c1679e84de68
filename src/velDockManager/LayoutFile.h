#pragma once

// Whole-file reading and crash-safe replacing for layout files and profiles.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velDockManager {

// Layout files are a few kilobytes; anything above this is not one of ours.
inline constexpr size_t MaxLayoutFileBytes = 16 * 1024 * 1024;

// Creates the missing folders (0700), writes the bytes to a temporary file beside AFileName, flushes
// it to disk and renames it over AFileName: a crash at any moment leaves either the old or the
// new file, never a truncated one. ABeforeRename runs between the flush and the rename.
// Raises Velmora::Core::Exception naming the file when a step fails (the old file stays).
void WriteFileReplacing(const std::string& AFileName, std::string_view ABytes,
    const std::function<void()>& ABeforeRename = {});
// Raises EFileNotFoundException for a missing file and Exception when it cannot be read or
// is not a regular file of at most MaxLayoutFileBytes (never followed through a link,
// never blocked by a FIFO).
std::string ReadWholeFile(const std::string& AFileName);

}
