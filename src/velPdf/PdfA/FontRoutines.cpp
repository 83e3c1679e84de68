// The font routines the converter's font steps share: the embedded program of a font and
// the glyph and advance a character code reaches in it.

#include "velPdf/Document.h"
#include "velPdf/Encoding.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

// The matrix scales font units to text space, and the factor 1000 brings that to the thousandths
// PDF widths use: an advance of 1024 with A = 1/2048 gives 500.
double FontRoutineProgramWidth(TpdfFontProgram* AProgram, int32_t AGlyph)
{
    return AProgram->Advance(AGlyph) * AProgram->FontMatrix().A * 1000.0;
}

}

// Both pointers are emptied first, so a font without an embedded program leaves neither set. A
// TrueType or OpenType file with a CFF table sets both; the other kinds set at most one.
void PdfLoadFontProgram(TpdfDocument* ADocument, TpdfFont* AFont, std::unique_ptr<TpdfTrueType>& ATrueType,
                        std::unique_ptr<TpdfFontProgram>& AProgram)
{
    ATrueType.reset();
    AProgram.reset();
    if (!AFont || !AFont->FontFile())
        return;
    try {
        TBytes data = ADocument->StreamData(AFont->FontFile());
        switch (AFont->FontFileKind()) {
        case ffType1:
            AProgram = std::make_unique<TpdfType1Program>(data, static_cast<int32_t>(AFont->FontFile()->Dict()->IntValue("Length1", 0)));
            break;
        case ffTrueType:
        case ffOpenType:
            ATrueType = std::make_unique<TpdfTrueType>(std::move(data));
            if (ATrueType->HasTable("CFF "))
                AProgram = std::make_unique<TpdfCffProgram>(ATrueType->TableData("CFF "));
            break;
        case ffCFF:
        case ffCIDCFF:
            AProgram = std::make_unique<TpdfCffProgram>(std::move(data));
            break;
        default:
            break;
        }
    } catch (const std::exception&) {
        // ATrueType may already be set when parsing its CFF table throws, so both are dropped and
        // the caller sees an unreadable program just as a missing one.
        ATrueType.reset();
        AProgram.reset();
    }
}

// Returns -1 with AWidth at -1 when the code reaches no usable glyph; otherwise AWidth is the
// advance in thousandths.
int32_t PdfAGlyphOfCode(TpdfFont* AFont, TpdfTrueType* ATrueType, TpdfFontProgram* AProgram, uint32_t ACode, double& AWidth)
{
    AWidth = -1;
    const bool cffOutlines = ATrueType && ATrueType->HasTable("CFF ");
    if (AFont->Kind() == fkType0) {
        const uint32_t cid = AFont->Cid(ACode);
        if (ATrueType) {
            int32_t glyph = -1;
            if (!cffOutlines)
                glyph = static_cast<int32_t>(AFont->Gid(cid));
            else if (AProgram)
                glyph = AProgram->GidByCid(static_cast<int32_t>(cid));
            // Glyph 0 is .notdef in a TrueType font, so it counts as no glyph.
            if (glyph < 1 || glyph >= ATrueType->NumGlyphs())
                return -1;
            AWidth = cffOutlines && AProgram ? FontRoutineProgramWidth(AProgram, glyph) : ATrueType->Advance1000(static_cast<uint32_t>(glyph));
            return glyph;
        }
        if (!AProgram)
            return -1;
        const int32_t glyph = AProgram->GidByCid(static_cast<int32_t>(cid));
        if (glyph <= 0)
            return -1;
        AWidth = FontRoutineProgramWidth(AProgram, glyph);
        return glyph;
    }
    if (ATrueType && !cffOutlines) {
        uint16_t glyph = 0;
        if (ATrueType->HasCmap(3, 0)) {
            // Symbol fonts often file their codes in a private-use block: code 0x41 is tried as
            // 0x41, 0xF041, 0xF141 and 0xF241, and the first nonzero glyph wins.
            for (uint32_t offset : {0u, 0xF000u, 0xF100u, 0xF200u})
                if (ATrueType->CmapLookup(3, 0, ACode + offset, glyph) && glyph != 0)
                    break;
        } else {
            const std::u16string text = PdfGlyphNameToUnicode(AFont->GlyphName(ACode));
            // Without a (3,0) table the code goes through its glyph name to Unicode and the (3,1)
            // table; if that gives nothing, the raw code is looked up in the Macintosh table
            // (1,0).
            if (text.empty() || !ATrueType->CmapLookup(3, 1, text[0], glyph) || glyph == 0) {
                glyph = 0;
                ATrueType->CmapLookup(1, 0, ACode, glyph);
            }
        }
        if (glyph < 1 || glyph >= ATrueType->NumGlyphs())
            return -1;
        AWidth = ATrueType->Advance1000(glyph);
        return glyph;
    }
    if (!AProgram)
        return -1;
    const std::string name = AFont->GlyphName(ACode);
    int32_t glyph = name.empty() ? -1 : AProgram->GidByName(name);
    // The program's built-in code mapping is used only when the font dictionary has no /Encoding;
    // with one, a name the program lacks stays without a glyph.
    if (glyph < 0 && !AFont->Dict()->Has("Encoding"))
        glyph = AProgram->GidByCode(static_cast<int32_t>(ACode));
    // A Type 1 program numbers its glyphs in the order of its CharStrings, so glyph 0 may
    // be a real glyph; .notdef is refused by its name (in a CFF program it is glyph 0).
    if (glyph < 0 || AProgram->GlyphName(glyph) == ".notdef")
        return -1;
    AWidth = FontRoutineProgramWidth(AProgram, glyph);
    return glyph;
}

}
