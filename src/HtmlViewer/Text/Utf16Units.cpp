#include "HtmlViewer/Text/Utf16Units.h"

#include "Core/Utf8.h"

#include <cstdint>
#include <cstring>

namespace HtmlViewer {

size_t Utf16Length(std::string_view AText)
{
    size_t units = 0;
    size_t offset = 0;
    while (offset < AText.size()) {
        // Eight ASCII bytes at a time (markup is mostly ASCII): one unit each.
        if (AText.size() - offset >= 8) {
            uint64_t word;
            std::memcpy(&word, AText.data() + offset, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                offset += 8;
                units += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(AText[offset]) < 0x80) {
            ++offset;
            ++units;
            continue;
        }
        char32_t cp = 0;
        Velmora::Core::NextCodePoint(AText, offset, cp);
        units += cp > 0xFFFF ? 2 : 1;
    }
    return units;
}

bool Utf16LengthBelow(std::string_view AText, size_t ALimit)
{
    size_t units = 0;
    size_t offset = 0;
    while (offset < AText.size()) {
        if (units >= ALimit)
            return false;
        if (static_cast<unsigned char>(AText[offset]) < 0x80) {
            ++offset;
            ++units;
            continue;
        }
        char32_t cp = 0;
        Velmora::Core::NextCodePoint(AText, offset, cp);
        units += cp > 0xFFFF ? 2 : 1;
    }
    return units < ALimit;
}

size_t Utf16UnitsToBytes(std::string_view AText, size_t AUnits)
{
    size_t units = 0;
    size_t offset = 0;
    while (offset < AText.size() && units < AUnits) {
        if (static_cast<unsigned char>(AText[offset]) < 0x80) {
            ++offset;
            ++units;
            continue;
        }
        const size_t start = offset;
        char32_t cp = 0;
        Velmora::Core::NextCodePoint(AText, offset, cp);
        const size_t width = cp > 0xFFFF ? 2 : 1;
        if (units + width > AUnits)
            return start;
        units += width;
    }
    return offset;
}

}
