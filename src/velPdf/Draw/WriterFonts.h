#pragma once

// Fonts of content the library writes itself (canvas text, field appearances): a
// TpdfWriterFont wraps one TrueType or OpenType face, turns text into two-byte glyph
// codes (Identity-H), measures it and remembers the glyphs used; Finish embeds the face as
// a Type0 font with a CIDFontType2 (or CIDFontType0) descendant, a subset font program
// where the licence allows, the /W widths and a ToUnicode CMap (ISO 32000-1 §9.7, §9.10.3).
//
// The order of a writing job: a TpdfWriterFonts set; canvases draw and reserve the font
// dictionaries' object numbers (ObjectNumber); TpdfWriterFonts::Finish once, which puts the
// fonts over the reserved numbers; then the document is saved.
//
// Text comes in as UTF-8 and is taken code point by code point.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "velPdf/Objects.h"

namespace velPdf {

class TpdfDocument;
class TpdfSystemFonts;
class TpdfTrueType;

// The code points of UTF-16 text: a high surrogate followed by a low one joins into one
// code point above U+FFFF; a lone surrogate stays a code point of its own.
std::vector<uint32_t> PdfCodePoints(std::u16string_view AText);
std::vector<uint32_t> PdfCodePoints(std::string_view AUtf8);
std::u16string PdfCodePointToUtf16(uint32_t ACodePoint);
// The face's own tables as a single sfnt with a fresh directory and checksums, for a face
// of a collection; any other font's data as it is.
TBytes PdfSingleFaceSfnt(const TpdfTrueType& AFont);

class TpdfWriterFont {
public:
    // Takes the font; raises EpdfError when its licence forbids embedding.
    explicit TpdfWriterFont(std::unique_ptr<TpdfTrueType> AFont);
    ~TpdfWriterFont();
    TpdfWriterFont(const TpdfWriterFont&) = delete;
    TpdfWriterFont& operator=(const TpdfWriterFont&) = delete;

    TpdfTrueType& Font() const { return *FFont; }
    // Two bytes per code point, the big-endian glyph id (0 for a character the face
    // lacks); every glyph other than 0 is recorded with the character that first made it.
    TBytes Encode(std::string_view AText);
    double TextWidth(std::string_view AText, double ASize) const;
    double TextWidth(const std::vector<uint32_t>& ACodePoints, double ASize) const;
    double Ascent(double ASize) const;
    double Descent(double ASize) const;
    double LineHeight(double ASize) const;
    // The characters above U+001F the face lacks, in text order, repeats included.
    std::string Missing(std::string_view AText) const;
    // The object number reserved for the font dictionary in ADocument (a null placeholder
    // until Finish).
    int32_t ObjectNumber(TpdfDocument* ADocument);
    // Writes font program, descriptor, CIDFont and ToUnicode and puts the Type0 font over
    // the reserved number; once per document.
    void Finish();
    std::string SubsetTag() const;
    const std::map<uint16_t, std::u16string>& Used() const { return FUsed; }

private:
    std::unique_ptr<TpdfTrueType> FFont;
    std::map<uint16_t, std::u16string> FUsed;
    int32_t FNum = -1;
    TpdfDocument* FDocument = nullptr;
    bool FFinished = false;
};

class TpdfWriterFonts {
public:
    // AIndex: the installed-font index System asks; the process-wide one when null.
    explicit TpdfWriterFonts(TpdfSystemFonts* AIndex = nullptr);
    ~TpdfWriterFonts();
    TpdfWriterFonts(const TpdfWriterFonts&) = delete;
    TpdfWriterFonts& operator=(const TpdfWriterFonts&) = delete;

    TpdfWriterFont* FromData(const std::string& AKey, TBytes AData, int32_t AIndex);
    // The key is the path as given: file names are case-sensitive here.
    TpdfWriterFont* FromFile(const std::string& AFileName, int32_t AIndex);
    TpdfWriterFont* System(const std::string& AFamily, bool ABold, bool AItalic);
    void Finish();
    int Count() const { return static_cast<int>(FFonts.size()); }

private:
    TpdfSystemFonts* FIndex;
    std::vector<std::unique_ptr<TpdfWriterFont>> FFonts;
    std::map<std::string, TpdfWriterFont*> FByKey;
};

}
