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

std::string Base64Encode(std::string_view AData, size_t ALineLength)
{
    std::string out;
    size_t encodedSize = (AData.size() + 2) / 3 * 4;
    out.reserve(encodedSize + (ALineLength ? encodedSize / ALineLength * 2 : 0));
    size_t column = 0;
    auto put = [&](char c) {
        if (ALineLength && column == ALineLength) {
            out += "\r\n";
            column = 0;
        }
        out += c;
        ++column;
    };
    size_t i = 0;
    for (; i + 2 < AData.size(); i += 3) {
        uint32_t v = (static_cast<unsigned char>(AData[i]) << 16) | (static_cast<unsigned char>(AData[i + 1]) << 8) | static_cast<unsigned char>(AData[i + 2]);
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(Alphabet[(v >> 6) & 63]);
        put(Alphabet[v & 63]);
    }
    size_t rest = AData.size() - i;
    if (rest) {
        uint32_t v = static_cast<unsigned char>(AData[i]) << 16;
        if (rest == 2)
            v |= static_cast<unsigned char>(AData[i + 1]) << 8;
        put(Alphabet[v >> 18]);
        put(Alphabet[(v >> 12) & 63]);
        put(rest == 2 ? Alphabet[(v >> 6) & 63] : '=');
        put('=');
    }
    return out;
}

std::string Base64Decode(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size() / 4 * 3);
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : AText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        int value = DigitValue(c);
        if (value < 0)
            break;
        buffer = (buffer << 6) | static_cast<uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

}
