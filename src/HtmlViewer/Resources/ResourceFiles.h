#pragma once

// File steps the resource components share: reading a regular file within a size bound
// without ever blocking on a FIFO or device, writing a new private file, and random
// characters for temporary names.

#include <cstddef>
#include <string>
#include <string_view>

namespace HtmlViewer::ResourceFiles {

// The whole file, when it is a regular file of at most AMaxBytes (checked on the open
// descriptor, opened without blocking). False otherwise, with AText empty.
bool ReadRegularFile(const std::string& APath, size_t AMaxBytes, std::string& AText);
// Creates APath (O_EXCL, no link followed, mode 0600), writes AContent and syncs it. False
// when the file exists (errno EEXIST) or cannot be written; a partly written file stays
// for the caller to remove.
bool WriteNewPrivateFile(const std::string& APath, std::string_view AContent);
// ALength random ASCII letters and digits.
std::string RandomNameCharacters(size_t ALength);

}
