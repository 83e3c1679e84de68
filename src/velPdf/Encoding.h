#pragma once

// Simple (single-byte) font encodings and glyph names (ISO 32000-1 §9.6.6, Annex D; the
// Adobe Glyph List conventions). Unicode text is UTF-16 here: the rules count code
// units (one-unit names, the last unit of a CMap range base).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velPdf {

class TpdfArray;

enum TpdfBaseEncoding : uint8_t { beStandard, beWinAnsi, beMacRoman, beSymbol, beZapf, beNone };

struct TpdfSimpleEncoding {
    std::array<std::string, 256> Names;

    // All 256 names from the base table (empty for Symbol, ZapfDingbats and none).
    void Init(TpdfBaseEncoding ABase);
    // Applies a /Differences array; nullptr does nothing.
    void ApplyDifferences(const TpdfArray* ADifferences);
    // The lowest code whose name is exactly AGlyph, -1 if none.
    int Code(std::string_view AGlyph) const;
};

// Standard, WinAnsi and MacRoman (MacExpert reads as Standard); false leaves ABase as it was.
bool PdfBaseEncodingFromName(std::string_view AName, TpdfBaseEncoding& ABase);
std::u16string PdfGlyphNameToUnicode(std::string_view AName);
// One name component without "_" and ".".
std::u16string PdfGlyphPartToUnicode(std::string_view AName);
int PdfGlyphListIndex(std::string_view AName);
int PdfDingbatsGlyphIndex(std::string_view AName);
bool PdfIsHexDigits(std::string_view AText);
// One code point as UTF-16; empty for surrogates and above U+10FFFF.
std::u16string PdfCodePointToText(uint32_t ACodePoint);

}
