/*
 * Maps the single-byte codes of simple fonts to glyph names, and glyph names to UTF-16 text. An
 * encoding is filled in two steps: Init writes all 256 names from a base table, then
 * ApplyDifferences overwrites some of them, so the reverse order would lose the differences.
 * PdfGlyphNameToUnicode cuts off a suffix, splits the rest at underscores and hands the parts to
 * PdfGlyphPartToUnicode, which searches the sorted name tables and reads hexadecimal names.
 */
#include "velPdf/Encoding.h"

#include <algorithm>
#include <cstring>

#include "velPdf/GlyphList.h"
#include "velPdf/Objects.h"

namespace velPdf {

namespace {

// Bisection over a table sorted by ordinal byte order (the names are ASCII, so byte
// order is UTF-16 code-unit order).
int FindName(const char* const* ANames, int ACount, std::string_view AName)
{
    int lo = 0, hi = ACount - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = AName.compare(ANames[mid]);
        if (c == 0)
            return mid;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return -1;
}

// Expects hexadecimal digits, at most eight before the value overflows; the callers check with
// PdfIsHexDigits first and pass four to six. "20AC" gives 8364.
uint32_t HexValue(std::string_view AText)
{
    uint32_t v = 0;
    for (char c : AText) {
        const uint32_t d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        v = v * 16 + d;
    }
    return v;
}

}

void TpdfSimpleEncoding::Init(TpdfBaseEncoding ABase)
{
    const char* const* table = nullptr;
    switch (ABase) {
    case beStandard: table = PdfStandardEncodingNames; break;
    case beWinAnsi: table = PdfWinAnsiEncodingNames; break;
    case beMacRoman: table = PdfMacRomanEncodingNames; break;
    default: break;
    }
    for (int i = 0; i < 256; ++i)
        Names[i] = table ? table[i] : "";
}

void TpdfSimpleEncoding::ApplyDifferences(const TpdfArray* ADifferences)
{
    if (!ADifferences)
        return;
    // A number sets the code and each name after it takes the next one: [65 /B /C] names 65 B and
    // 66 C.
    int64_t code = 0;
    for (int i = 0; i < ADifferences->Count(); ++i) {
        TpdfObject* item = ADifferences->Items(i);
        if (auto* n = PdfAs<TpdfNumber>(item)) {
            // A real sets the code to its integer part.
            const double v = n->Value();
            code = n->IsInt() ? n->IntValue() : (v > -1e15 && v < 1e15 ? static_cast<int64_t>(v) : -1);
        } else if (auto* name = PdfAs<TpdfName>(item)) {
            // A code outside 0 to 255 names nothing but still counts up, so the names after it
            // keep their places.
            if (code >= 0 && code <= 255)
                Names[code] = name->Value();
            if (code < INT64_MAX)
                ++code;
        }
    }
}

// An empty AGlyph finds the first code without a name.
int TpdfSimpleEncoding::Code(std::string_view AGlyph) const
{
    for (int i = 0; i < 256; ++i)
        if (Names[i] == AGlyph)
            return i;
    return -1;
}

bool PdfBaseEncodingFromName(std::string_view AName, TpdfBaseEncoding& ABase)
{
    if (AName == "WinAnsiEncoding")
        ABase = beWinAnsi;
    else if (AName == "MacRomanEncoding")
        ABase = beMacRoman;
    else if (AName == "StandardEncoding" || AName == "MacExpertEncoding")
        ABase = beStandard;
    else
        return false;
    return true;
}

int PdfGlyphListIndex(std::string_view AName) { return FindName(PdfGlyphListNames, PdfGlyphListCount, AName); }

int PdfDingbatsGlyphIndex(std::string_view AName) { return FindName(PdfDingbatsGlyphNames, PdfDingbatsGlyphCount, AName); }

bool PdfIsHexDigits(std::string_view AText)
{
    return !AText.empty() && std::all_of(AText.begin(), AText.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
}

std::u16string PdfCodePointToText(uint32_t ACodePoint)
{
    if ((ACodePoint >= 0xD800 && ACodePoint <= 0xDFFF) || ACodePoint > 0x10FFFF)
        return {};
    if (ACodePoint < 0x10000)
        return std::u16string(1, static_cast<char16_t>(ACodePoint));
    // U+1F600 leaves 0xF600 here; its upper bits give 0xD83D and its lower ten 0xDE00.
    const uint32_t v = ACodePoint - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

std::u16string PdfGlyphPartToUnicode(std::string_view AName)
{
    const int i = PdfGlyphListIndex(AName);
    if (i >= 0)
        return PdfGlyphListTexts[i];
    // Each group of four digits is one code point: "uni00410042" gives "AB", and a group in the
    // surrogate range adds nothing.
    if (AName.size() > 6 && AName.substr(0, 3) == "uni" && (AName.size() - 3) % 4 == 0 && PdfIsHexDigits(AName.substr(3))) {
        std::u16string out;
        for (size_t p = 3; p < AName.size(); p += 4)
            out += PdfCodePointToText(HexValue(AName.substr(p, 4)));
        return out;
    }
    // The length check leaves four to six digits; a value above U+10FFFF gives empty text.
    if (AName.size() >= 5 && AName.size() <= 7 && AName[0] == 'u' && PdfIsHexDigits(AName.substr(1)))
        return PdfCodePointToText(HexValue(AName.substr(1)));
    const int d = PdfDingbatsGlyphIndex(AName);
    if (d >= 0)
        return std::u16string(1, PdfDingbatsGlyphCodes[d]);
    return {};
}

std::u16string PdfGlyphNameToUnicode(std::string_view AName)
{
    // Everything from the first dot on is dropped: "f_i.alt" is read as "f_i" and gives "fi",
    // while ".notdef" becomes empty.
    const size_t dot = AName.find('.');
    if (dot != std::string_view::npos)
        AName = AName.substr(0, dot);
    if (AName.empty())
        return {};
    if (AName.find('_') == std::string_view::npos)
        return PdfGlyphPartToUnicode(AName);
    std::u16string out;
    size_t start = 0;
    // After a trailing underscore start equals the length; that pass finds an empty part, adds
    // nothing and ends the loop.
    while (start <= AName.size()) {
        size_t end = AName.find('_', start);
        if (end == std::string_view::npos)
            end = AName.size();
        if (end > start)
            out += PdfGlyphPartToUnicode(AName.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}
