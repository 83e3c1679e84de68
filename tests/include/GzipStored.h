#pragma once

// The bytes as a gzip member of one stored deflate block (RFC 1952, RFC 1951 §3.2.4): a
// compressed file of a format for tests, without a compressor.

#include <cstdint>
#include <string>

inline std::string GzipStored(const std::string& AText)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : AText) {
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    auto little = [](uint32_t AValue, int ABytes) {
        std::string out;
        for (int i = 0; i < ABytes; ++i)
            out += static_cast<char>((AValue >> (8 * i)) & 0xFF);
        return out;
    };
    const auto length = static_cast<uint32_t>(AText.size());
    return std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03\x01", 11) + little(length, 2) + little(~length & 0xFFFF, 2)
        + AText + little(crc, 4) + little(length, 4);
}
