#pragma once

// The read side of PDF fonts (ISO 32000-1 §9.6–9.10): how string bytes split into
// character codes, and for each code its glyph name, CID, glyph index, Unicode text and
// advance width, with the descriptor facts. TpdfFontCache keeps one model per font
// dictionary. Text is UTF-16, as the PDF maps it.
//
// Limits: predefined CMap names read as the identity map of their writing direction; a
// font whose encoding is such a name and that has no ToUnicode gives text only through an
// embedded TrueType program.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velPdf/CMap.h"
#include "velPdf/Encoding.h"
#include "velPdf/Objects.h"
#include "velPdf/Types.h"

namespace velPdf {

class TpdfDocument;

enum TpdfFontKind : uint8_t { fkType1, fkTrueType, fkType3, fkType0, fkUnknown };
enum TpdfFontFileKind : uint8_t { ffNone, ffType1, ffTrueType, ffCFF, ffCIDCFF, ffOpenType };

struct TpdfCharCode {
    uint32_t Code = 0;
    int Length = 1;
    bool IsWordSpace = false; // the single byte 32, the only code word spacing applies to
};

class TpdfFont {
public:
    TpdfFont(TpdfDocument* ADocument, TpdfDict* ADict);
    ~TpdfFont();
    TpdfFont(const TpdfFont&) = delete;
    TpdfFont& operator=(const TpdfFont&) = delete;

    std::vector<TpdfCharCode> ReadCodes(const TBytes& ABytes) const;
    // The code at APos of a shown string, advancing APos past it; false at the end. What
    // ReadCodes gives one by one, for callers that stop early or keep nothing per code.
    bool NextCode(const TBytes& ABytes, size_t& APos, TpdfCharCode& ACode) const;
    std::string GlyphName(uint32_t ACode) const;
    uint32_t Cid(uint32_t ACode) const;
    uint32_t Gid(uint32_t ACid) const;
    std::u16string Unicode(uint32_t ACode);
    // Unicode without the fall-backs of composite fonts that guess from the CMap name,
    // the embedded program or the code.
    std::u16string UnicodeStrict(uint32_t ACode);
    // Advance width in thousandths of a text space unit.
    double Width(uint32_t ACode);
    bool IsBold() const;
    bool IsItalic() const;
    bool IsSymbolic() const;
    bool IsFixedPitch() const;
    bool IsSerif() const;

    TpdfDict* Dict() const { return FDict; }
    TpdfFontKind Kind() const { return FKind; }
    const std::string& Subtype() const { return FSubtype; }
    const std::string& BaseFont() const { return FBaseFont; }
    const TpdfSimpleEncoding& Encoding() const { return FEncoding; }
    bool HasEncoding() const { return FHasEncoding; }
    TpdfCMap* ToUnicodeMap() const { return FToUnicode.get(); }
    TpdfCMap* CMap() const { return FCMap.get(); }
    TpdfDict* Descendant() const { return FDescendant; }
    TpdfDict* Descriptor() const { return FDescriptor; }
    const TpdfMatrix& FontMatrix() const { return FFontMatrix; }
    double Ascent() const { return FAscent; }
    double Descent() const { return FDescent; }
    double CapHeight() const { return FCapHeight; }
    const TpdfRect& BBox() const { return FBBox; }
    int Flags() const { return FFlags; }
    TpdfStream* FontFile() const { return FFontFile; }
    TpdfFontFileKind FontFileKind() const { return FFontFileKind; }
    int Std14Index() const { return FStd14; }
    bool Vertical() const { return FVertical; }
    bool CidToGidIdentity() const { return FCidToGidIdentity; }
    TpdfDocument* Document() const { return FDocument; }

private:
    void LoadDescriptor(TpdfDict* ADescriptor);
    void LoadSimple();
    void LoadComposite();
    bool FontProgramUnicode(uint32_t ACode, std::u16string& AText);
    double StandardWidth(uint32_t ACode);
    double SimpleWidth(uint32_t ACode);
    std::u16string UnicodeSteps(uint32_t ACode);

    TpdfDocument* FDocument;
    TpdfDict* FDict;
    TpdfFontKind FKind = fkUnknown;
    std::string FSubtype;
    std::string FBaseFont;
    TpdfSimpleEncoding FEncoding;
    bool FHasEncoding = false;
    std::unique_ptr<TpdfCMap> FToUnicode;
    std::unique_ptr<TpdfCMap> FCMap;
    TpdfDict* FDescendant = nullptr;
    TpdfDict* FDescriptor = nullptr;
    int FFirstChar = 0;
    std::vector<double> FWidths;
    double FMissingWidth = 0;
    std::unordered_map<uint32_t, double> FCidWidths;
    double FDefaultWidth = 1000;
    TBytes FCidToGid;
    bool FCidToGidIdentity = true;
    TpdfMatrix FFontMatrix = TpdfMatrix::Create(0.001, 0, 0, 0.001, 0, 0);
    int FStd14 = -1;
    int FSymbolTable = 0;
    int FFlags = 0;
    double FAscent = 800, FDescent = -200, FCapHeight = 700, FItalicAngle = 0;
    TpdfRect FBBox = TpdfRect::Create(0, -200, 1000, 800);
    TpdfStream* FFontFile = nullptr;
    TpdfFontFileKind FFontFileKind = ffNone;
    bool FVertical = false;
    std::unordered_map<uint16_t, uint32_t> FGlyphUnicode;
    bool FGlyphUnicodeTried = false;
    bool FStrictUnicode = false;
    // Simple fonts answer the same for a code every time: the first answer is kept.
    std::array<double, 256> FSimpleWidth;
    std::array<std::u16string, 256> FSimpleUnicode;
    std::array<bool, 256> FSimpleUnicodeKnown{};
};

class TpdfFontCache {
public:
    explicit TpdfFontCache(TpdfDocument* ADocument) : FDocument(ADocument) {}
    // The model of that dictionary object, made on first request; nullptr for nullptr.
    TpdfFont* Get(TpdfDict* ADict);
    int Count() const { return static_cast<int>(FFonts.size()); }

private:
    TpdfDocument* FDocument;
    std::unordered_map<const TpdfDict*, std::unique_ptr<TpdfFont>> FFonts;
};

// Gives every ToUnicode CMap of the document's fonts that maps a code to a Latin ligature
// character (U+FB01 for the glyph "fi") the letters instead, so that text extracted or
// copied from the page is the text that was set; returns how many CMaps it rewrote.
int PdfSpellOutLigatureMaps(TpdfDocument* ADocument);

// Removes a subset prefix: six capitals and "+" in front of a longer name.
std::string PdfStripSubsetTag(std::string_view AName);
// 0-11 for a Latin standard font (also by family and style words), 100 Symbol,
// 101 ZapfDingbats, -1 otherwise.
int PdfStandardFontIndex(std::string_view ABaseFont);

}
