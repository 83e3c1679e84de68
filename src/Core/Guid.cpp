#include "Core/Guid.h"

#include <cerrno>
#include <sys/random.h>

namespace Velmora::Core {

TGuid TGuid::FromBytesLittleEndian(const std::array<uint8_t, 16>& b)
{
    TGuid g;
    g.D1 = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16
        | static_cast<uint32_t>(b[3]) << 24;
    g.D2 = static_cast<uint16_t>(b[4] | b[5] << 8);
    g.D3 = static_cast<uint16_t>(b[6] | b[7] << 8);
    for (int i = 0; i < 8; ++i)
        g.D4[i] = b[8 + i];
    return g;
}

// Hex digits written by hand: the window queries of the calendar derive an id per
// occurrence, and a formatted print costs more than the digest behind it. The text
// replaces what `result` held, in its storage where that is large enough.
static void FormatGuid(const TGuid& g, bool upper, std::string& result)
{
    const char* const digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    result.assign(36, '-');
    size_t at = 0;
    const auto put = [&](uint64_t AValue, int ADigits) {
        for (int i = ADigits - 1; i >= 0; --i)
            result[at + static_cast<size_t>(ADigits - 1 - i)] = digits[(AValue >> (4 * i)) & 0xF];
        at += static_cast<size_t>(ADigits);
    };
    put(g.D1, 8);
    ++at;
    put(g.D2, 4);
    ++at;
    put(g.D3, 4);
    ++at;
    put(g.D4[0], 2);
    put(g.D4[1], 2);
    ++at;
    for (size_t i = 2; i < 8; ++i)
        put(g.D4[i], 2);
}

std::string TGuid::ToBracedUpperString() const
{
    std::string digits;
    FormatGuid(*this, true, digits);
    return "{" + digits + "}";
}

std::string TGuid::ToCanonicalString() const
{
    std::string result;
    FormatGuid(*this, false, result);
    return result;
}

void TGuid::AssignCanonicalString(std::string& ATarget) const
{
    FormatGuid(*this, false, ATarget);
}

bool FillRandomBytes(std::span<std::byte> buffer)
{
    size_t done = 0;
    while (done < buffer.size()) {
        ssize_t n = getrandom(buffer.data() + done, buffer.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool FillRandomBytes(std::span<uint8_t> buffer)
{
    return FillRandomBytes(std::as_writable_bytes(buffer));
}

bool TryCreateRandomGuid(TGuid& guid)
{
    std::array<uint8_t, 16> bytes;
    if (!FillRandomBytes(std::span<uint8_t>(bytes)))
        return false;
    // RFC 9562 §5.4: version 4 in the top nibble of time_hi, variant 10 in the clock-seq octet.
    guid = TGuid::FromBytesLittleEndian(bytes);
    guid.D3 = static_cast<uint16_t>((guid.D3 & 0x0FFF) | 0x4000);
    guid.D4[0] = static_cast<uint8_t>((guid.D4[0] & 0x3F) | 0x80);
    return true;
}

}
