#pragma once

// Base64 of RFC 4648 §4 (standard alphabet, "=" padding).

#include <string>
#include <string_view>

namespace Velmora::Core {

// The encoding of AData; with ALineLength > 0 a CR LF follows every ALineLength
// characters except at the very end (MIME bodies use 76, RFC 2045 §6.8).
std::string Base64Encode(std::string_view AData, size_t ALineLength = 0);

// The decoded bytes. White space is skipped; decoding stops at the first "=" or at a
// character outside the alphabet, so damaged input gives what could be read.
std::string Base64Decode(std::string_view AText);

}
