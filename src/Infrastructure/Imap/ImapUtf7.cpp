#include "Infrastructure/Imap/ImapUtf7.h"

#include "Core/Utf8.h"

#include <cstdint>

namespace Velmora::Infrastructure {

namespace {

constexpr std::string_view ModifiedBase64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";

void FlushRun(std::string& AOut, const std::u16string& ARun)
{
    AOut += '&';
    uint32_t accumulator = 0;
    int bits = 0;
    for (char16_t unit : ARun) {
        accumulator = (accumulator << 16) | unit;
        bits += 16;
        while (bits >= 6) {
            bits -= 6;
            AOut += ModifiedBase64[(accumulator >> bits) & 63];
        }
    }
    if (bits > 0)
        AOut += ModifiedBase64[(accumulator << (6 - bits)) & 63];
    AOut += '-';
}

}

std::string EncodeImapUtf7(std::string_view AUtf8)
{
    std::string out;
    std::u16string run;
    size_t offset = 0;
    char32_t codePoint = 0;
    while (offset < AUtf8.size()) {
        // A malformed byte reads as U+FFFD.
        Core::NextCodePoint(AUtf8, offset, codePoint);
        if (codePoint >= 0x20 && codePoint <= 0x7E) {
            if (!run.empty()) {
                FlushRun(out, run);
                run.clear();
            }
            if (codePoint == '&')
                out += "&-";
            else
                out += static_cast<char>(codePoint);
            continue;
        }
        if (codePoint >= 0x10000) {
            char32_t v = codePoint - 0x10000;
            run += static_cast<char16_t>(0xD800 + (v >> 10));
            run += static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            run += static_cast<char16_t>(codePoint);
        }
    }
    if (!run.empty())
        FlushRun(out, run);
    return out;
}

std::string DecodeImapUtf7(std::string_view AName)
{
    std::string out;
    size_t i = 0;
    while (i < AName.size()) {
        char c = AName[i];
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        size_t end = AName.find('-', i + 1);
        if (end == std::string_view::npos) {
            out.append(AName.substr(i));
            break;
        }
        if (end == i + 1) {
            out += '&';
            i = end + 1;
            continue;
        }
        std::u16string units;
        uint32_t accumulator = 0;
        int bits = 0;
        bool valid = true;
        for (size_t k = i + 1; k < end; ++k) {
            size_t value = ModifiedBase64.find(AName[k]);
            if (value == std::string_view::npos) {
                valid = false;
                break;
            }
            accumulator = ((accumulator << 6) | static_cast<uint32_t>(value)) & 0x3FFFFF;
            bits += 6;
            if (bits >= 16) {
                bits -= 16;
                units += static_cast<char16_t>((accumulator >> bits) & 0xFFFF);
            }
        }
        std::string decoded = valid ? Core::Utf16ToUtf8(units) : std::string();
        if (!valid || units.empty()) {
            out.append(AName.substr(i, end + 1 - i));
        } else {
            out += decoded;
        }
        i = end + 1;
    }
    return out;
}

}
