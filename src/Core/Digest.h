#pragma once

// Message digests over OpenSSL.

#include <string>
#include <string_view>

namespace Velmora::Core {

// SHA-256 (FIPS 180-4) of the bytes as 64 lower-case hexadecimal digits. Raises
// EInvalidOperation when the library cannot compute it.
std::string Sha256Hex(std::string_view AData);

}
