#pragma once

// Whole-file reading and crash-safe replacing for layout files and profiles.

#include <functional>
#include <string>
#include <string_view>

namespace velDockManager {

// Creates the missing folders, writes the bytes to a temporary file beside AFileName, flushes
// it to disk and renames it over AFileName: a crash at any moment leaves either the old or the
// new file, never a truncated one. ABeforeRename runs between the flush and the rename.
// Raises Velmora::Core::Exception naming the file when a step fails (the old file stays).
void WriteFileReplacing(const std::string& AFileName, std::string_view ABytes,
    const std::function<void()>& ABeforeRename = {});
// Raises EFileNotFoundException for a missing file and Exception when it cannot be read.
std::string ReadWholeFile(const std::string& AFileName);

}
