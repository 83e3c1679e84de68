#pragma once

// A GUID as the records of this program lay it out: a 32-bit number, two 16-bit numbers
// and 8 single bytes, and the system's random source that new GUIDs come from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Velmora::Core {

struct TGuid {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    std::array<uint8_t, 8> D4 {};

    bool operator==(const TGuid&) const = default;

    // Reads the 16 bytes in memory order: D1, D2 and D3 little-endian, then D4.
    static TGuid FromBytesLittleEndian(const std::array<uint8_t, 16>& bytes);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case digits.
    std::string ToBracedUpperString() const;
    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" with lower-case digits, no braces.
    std::string ToCanonicalString() const;
    // The same text into ATarget, in its storage where that is large enough.
    void AssignCanonicalString(std::string& ATarget) const;
};

// Fills the buffer from the kernel's random source (getrandom). Returns false only when
// the kernel refuses; the buffer is then unspecified.
bool FillRandomBytes(std::span<std::byte> buffer);
bool FillRandomBytes(std::span<uint8_t> buffer);

// A new random GUID of version 4 (RFC 9562 §5.4). Returns false when no random bytes
// could be had.
bool TryCreateRandomGuid(TGuid& guid);

}
