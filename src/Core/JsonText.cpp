/*
 * Decodes UTF-8 text one code point at a time and writes each as itself, a short escape or one or
 * two four-digit escapes, between quotes.
 */
#include "Core/JsonText.h"

#include "Core/Utf8.h"

#include <cstdint>

namespace Velmora::Core {

namespace {

void AppendUnicodeEscape(std::string& AOut, uint32_t ACodeUnit)
{
    static const char* const HexDigits = "0123456789ABCDEF";
    AOut += "\\u";
    // Shifts 12, 8, 4 and 0 take the digits from high to low and keep leading zeros: 0x1F ends in
    // 001F.
    for (int shift = 12; shift >= 0; shift -= 4)
        AOut += HexDigits[(ACodeUnit >> shift) & 0xF];
}

}

void AppendAsciiJsonString(std::string& AOut, std::string_view AText)
{
    AOut += '"';
    size_t offset = 0;
    char32_t codePoint = 0;
    while (offset < AText.size()) {
        NextCodePoint(AText, offset, codePoint);
        switch (codePoint) {
        case '"': AOut += "\\\""; continue;
        case '\\': AOut += "\\\\"; continue;
        case '\b': AOut += "\\b"; continue;
        case '\t': AOut += "\\t"; continue;
        case '\n': AOut += "\\n"; continue;
        case '\f': AOut += "\\f"; continue;
        case '\r': AOut += "\\r"; continue;
        default: break;
        }
        if (codePoint >= 0x20 && codePoint <= 0x7F) {
            AOut += static_cast<char>(codePoint);
        } else if (codePoint > 0xFFFF) {
            // U+1F600 leaves 0xF600 here: its upper bits 0x3D give the unit D83D, its low ten bits
            // 0x200 give DE00.
            uint32_t value = static_cast<uint32_t>(codePoint) - 0x10000;
            AppendUnicodeEscape(AOut, 0xD800 + (value >> 10));
            AppendUnicodeEscape(AOut, 0xDC00 + (value & 0x3FF));
        } else {
            AppendUnicodeEscape(AOut, static_cast<uint32_t>(codePoint));
        }
    }
    AOut += '"';
}

}
