#include "HtmlViewer/Text/BidiClasses.h"

#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/UnicodeTables.h"

#include <algorithm>
#include <array>

namespace HtmlViewer {

namespace UnicodeTables {

bool InRanges(const TCodePointRange* ARanges, size_t ACount, char32_t ACodePoint)
{
    const TCodePointRange* end = ARanges + ACount;
    const TCodePointRange* it = std::upper_bound(ARanges, end, ACodePoint,
        [](char32_t codePoint, const TCodePointRange& range) { return codePoint < range.First; });
    return it != ARanges && ACodePoint <= (it - 1)->Last;
}

}

namespace {

THtmlBidiTokenClass LookupBidiClass(char32_t ACodePoint)
{
    for (size_t i = 0; i < 11; ++i) {
        const UnicodeTables::TBidiClassTable& table = UnicodeTables::BidiClassTables[i];
        if (UnicodeTables::InRanges(table.Ranges, table.Count, ACodePoint))
            return static_cast<THtmlBidiTokenClass>(i);
    }
    return hbtcNeutral;
}

}

THtmlBidiTokenClass BidiClassOfCodePoint(char32_t ACodePoint)
{
    // Latin-1 is looked up once.
    static const auto Latin1 = [] {
        std::array<THtmlBidiTokenClass, 256> classes {};
        for (char32_t c = 0; c < 256; ++c)
            classes[c] = LookupBidiClass(c);
        return classes;
    }();
    if (ACodePoint < 256)
        return Latin1[ACodePoint];
    if ((ACodePoint >= 0x202A && ACodePoint <= 0x202E) || (ACodePoint >= 0x2066 && ACodePoint <= 0x2069))
        return hbtcBoundaryNeutral;
    return LookupBidiClass(ACodePoint);
}

bool LookupBidiBracket(char32_t ACodePoint, int32_t& APairNumber, bool& AOpening)
{
    const UnicodeTables::TBidiBracketEntry* begin = UnicodeTables::BidiBrackets;
    const UnicodeTables::TBidiBracketEntry* end = begin + UnicodeTables::BidiBracketCount;
    const auto* it = std::lower_bound(begin, end, ACodePoint,
        [](const UnicodeTables::TBidiBracketEntry& entry, char32_t codePoint) { return entry.CodePoint < codePoint; });
    if (it == end || it->CodePoint != ACodePoint) {
        APairNumber = 0;
        AOpening = false;
        return false;
    }
    APairNumber = it->PairNumber;
    AOpening = it->Opening;
    return true;
}

THtmlTextDirectionKind FirstStrongTextDirection(std::string_view AText)
{
    size_t index = 0;
    char32_t codePoint = 0;
    size_t length = 0;
    // ASCII: only the letters are strong.
    while (index < AText.size() && static_cast<unsigned char>(AText[index]) < 0x80) {
        const char c = AText[index];
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))
            return mtdLtr;
        ++index;
    }
    while (TryReadCodePoint(AText, index, codePoint, length)) {
        switch (BidiClassOfCodePoint(codePoint)) {
        case hbtcStrongLtr:
            return mtdLtr;
        case hbtcStrongRtl:
        case hbtcArabicLetter:
            return mtdRtl;
        default:
            break;
        }
        index += length;
    }
    return mtdAuto;
}

}
