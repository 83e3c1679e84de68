/*
 * Counts UTF-16 units over UTF-8 text and turns a unit offset into a byte offset. The three length
 * functions share one counting loop and differ in the limit they pass; the offset conversion walks
 * the text itself, since it must stop at a character boundary.
 */
#include "HtmlViewer/Text/Utf16Units.h"

#include "Core/Utf8.h"

#include <cstdint>
#include <cstring>

namespace HtmlViewer {

namespace {

// UTF-16 units of AText, counted until they reach ALimit (the count then is at least
// ALimit, not the full one).
size_t CountUtf16Units(std::string_view AText, size_t ALimit)
{
    size_t units = 0;
    size_t offset = 0;
    while (offset < AText.size() && units < ALimit) {
        // Eight ASCII bytes at a time (markup is mostly ASCII): one unit each.
        if (AText.size() - offset >= 8) {
            uint64_t word;
            std::memcpy(&word, AText.data() + offset, sizeof word);
            // A set top bit in any of the eight bytes means non-ASCII text and sends the loop to
            // the slower steps. With a limit of 3, eight ASCII bytes still add 8 units at once, so
            // the result can pass the limit.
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

}

size_t Utf16Length(std::string_view AText)
{
    return CountUtf16Units(AText, SIZE_MAX);
}

bool Utf16LengthBelow(std::string_view AText, size_t ALimit)
{
    return CountUtf16Units(AText, ALimit) < ALimit;
}

size_t Utf16LengthUpTo(std::string_view AText, size_t ALimit)
{
    return CountUtf16Units(AText, ALimit);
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
        // For "a" followed by an emoji and AUnits 2, one unit is used and the emoji needs two, so
        // the result is byte 1.
        if (units + width > AUnits)
            return start;
        units += width;
    }
    return offset;
}

}
