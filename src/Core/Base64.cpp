/*
 * Converts bytes to Base64 text and back. The encoder packs three bytes into a 24-bit number and
 * cuts it into four 6-bit digits; the decoder collects digits in a bit buffer and takes a byte out
 * whenever eight bits are there. Neither loop checks for room, so the size computed before it must
 * cover the longest result.
 */
#include "Core/Base64.h"

#include <cstdint>

namespace Velmora::Core {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int DigitValue(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

}

// Both directions write through a pointer into a buffer sized once: appending character by
// character costs several calls per byte, which made megabyte images slow to move in
// debug builds.
std::string Base64Encode(std::string_view AData, size_t ALineLength)
{
    const size_t encodedSize = (AData.size() + 2) / 3 * 4;
    // The - 1 leaves out a break after a full last line: at 76 per line, 152 characters give 151 /
    // 76 = 1 break.
    const size_t breaks = ALineLength && encodedSize ? (encodedSize - 1) / ALineLength : 0;
    std::string out(encodedSize + breaks * 2, '\0');
    char* to = out.data();
    size_t column = 0;
    auto put = [&](char c) {
        // The break waits until another character follows, which keeps the end free of CR LF and
        // agrees with the count above.
        if (ALineLength && column == ALineLength) {
            *to++ = '\r';
            *to++ = '\n';
            column = 0;
        }
        *to++ = c;
        ++column;
    };
    const auto* data = reinterpret_cast<const unsigned char*>(AData.data());
    size_t i = 0;
    for (; i + 2 < AData.size(); i += 3) {
        const uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(Alphabet[(v >> 6) & 63]);
        put(Alphabet[v & 63]);
    }
    const size_t rest = AData.size() - i;
    // One byte left gives two digits and "==", two bytes give three digits and "=": "M" becomes
    // "TQ==".
    if (rest) {
        uint32_t v = data[i] << 16;
        if (rest == 2)
            v |= data[i + 1] << 8;
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(rest == 2 ? Alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

std::string Base64Decode(std::string_view AText)
{
    // The + 3 covers an incomplete last group: 7 digits hold 5 bytes, and 6 are reserved.
    std::string out(AText.size() / 4 * 3 + 3, '\0');
    char* to = out.data();
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : AText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        const int value = DigitValue(c);
        if (value < 0)
            break;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        // Bits already written stay in buffer until they drop off its top, so the mask must remove
        // them. Bits left over at the end are discarded: a lone digit decodes to nothing.
        if (bits >= 8) {
            bits -= 8;
            *to++ = static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    out.resize(static_cast<size_t>(to - out.data()));
    return out;
}

}
