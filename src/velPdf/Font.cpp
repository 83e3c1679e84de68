/*
 * Reads a PDF font dictionary and answers questions about its character codes: how a string splits
 * into codes, which text each code stands for and how wide it is. The constructor loads everything
 * up front, through LoadComposite for Type0 fonts and LoadSimple for the others, both with the
 * help of LoadDescriptor. Text and width lookups then try their sources in a fixed order and cache
 * the results of simple fonts. TpdfFontCache keeps one font object per dictionary, and
 * PdfSpellOutLigatureMaps rewrites the ToUnicode maps of a whole document.
 */
#include "velPdf/Font.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_set>

#include "velPdf/CMap.h"
#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/Std14.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

int FontRoundedInt(TpdfDocument* ADoc, TpdfObject* AObject, int ADefault)
{
    const double v = ADoc->ResolveNumber(AObject, ADefault);
    // Written as a negation so that NaN, which fails both comparisons, also gives the default; the
    // cast below needs a value that fits an int.
    if (!(v > -2147483647.0 && v < 2147483647.0))
        return ADefault;
    return static_cast<int>(PdfRoundEven(v));
}

bool FontNameHas(const std::string& AName, std::string_view APart) { return AName.find(APart) != std::string::npos; }

std::string FontUpper(std::string_view AText)
{
    std::string out;
    // toupper is undefined for negative values, which a signed char gives for bytes above 127.
    for (char c : AText)
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool FontSameNoCase(std::string_view A, std::string_view B) { return FontUpper(A) == FontUpper(B); }

}

// Six capitals and a plus sign are dropped, so "ABCDEF+Arial" gives "Arial". At least one
// character has to follow, so the result is not emptied by this.
std::string PdfStripSubsetTag(std::string_view AName)
{
    if (AName.size() > 7 && AName[6] == '+'
        && std::all_of(AName.begin(), AName.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
        return std::string(AName.substr(7));
    return std::string(AName);
}

// Gives 0 to 11 for a text font, 100 for Symbol, 101 for ZapfDingbats and -1 for no match. Exact
// names are tried first, ignoring case; after that the start of the name decides the family.
int PdfStandardFontIndex(std::string_view ABaseFont)
{
    const std::string name = PdfStripSubsetTag(ABaseFont);
    for (int i = 0; i < 12; ++i)
        if (FontSameNoCase(name, PdfStd14Names[i]))
            return i;
    if (FontSameNoCase(name, "Symbol"))
        return 100;
    if (FontSameNoCase(name, "ZapfDingbats"))
        return 101;
    std::string squeezed;
    for (char c : FontUpper(name))
        if (c != ' ' && c != '-' && c != ',')
            squeezed += c;
    const bool bold = FontNameHas(squeezed, "BOLD") || FontNameHas(squeezed, "BLACK") || FontNameHas(squeezed, "HEAVY");
    const bool italic = FontNameHas(squeezed, "ITALIC") || FontNameHas(squeezed, "OBLIQUE");
    int family;
    if (squeezed.rfind("ARIAL", 0) == 0 || squeezed.rfind("HELVETICA", 0) == 0)
        family = 0;
    else if (squeezed.rfind("TIMES", 0) == 0)
        family = 4;
    else if (squeezed.rfind("COURIER", 0) == 0)
        family = 8;
    else
        return -1;
    // Each family takes four places in the order regular, bold, italic, bold italic, which the
    // name and width tables have to share. "Arial,BoldItalic" gives 0 + 1 + 2 = 3 and
    // "TimesNewRomanPS-BoldMT" gives 4 + 1 = 5.
    return family + (bold ? 1 : 0) + (italic ? 2 : 0);
}

TpdfFont::TpdfFont(TpdfDocument* ADocument, TpdfDict* ADict) : FDocument(ADocument), FDict(ADict)
{
    // A negative entry means that the width has not been worked out yet.
    FSimpleWidth.fill(-1);
    FSubtype = FDocument->ResolveName(FDict->Get("Subtype"));
    FBaseFont = PdfStripSubsetTag(FDocument->ResolveName(FDict->Get("BaseFont")));
    if (FSubtype == "Type0") {
        FKind = fkType0;
        LoadComposite();
    } else {
        if (FSubtype == "Type1" || FSubtype == "MMType1")
            FKind = fkType1;
        else if (FSubtype == "TrueType")
            FKind = fkTrueType;
        else if (FSubtype == "Type3")
            FKind = fkType3;
        else
            FKind = fkUnknown;
        // FKind has to be set by now, since LoadSimple chooses the base encoding and reads the
        // Type3 matrix by it.
        LoadSimple();
    }
    if (TpdfStream* s = FDocument->ResolveStream(FDict->Get("ToUnicode"))) {
        try {
            FToUnicode = TpdfCMap::Parse(FDocument->StreamData(s));
        } catch (...) {
            // A ToUnicode map that cannot be parsed counts as absent, and the font falls back on
            // its other sources of text.
            FToUnicode.reset();
        }
    }
}

TpdfFont::~TpdfFont() = default;

void TpdfFont::LoadDescriptor(TpdfDict* ADescriptor)
{
    FDescriptor = ADescriptor;
    if (!FDescriptor)
        return;
    FFlags = FontRoundedInt(FDocument, FDescriptor->Get("Flags"), 0);
    FAscent = FDocument->ResolveNumber(FDescriptor->Get("Ascent"), FAscent);
    FDescent = FDocument->ResolveNumber(FDescriptor->Get("Descent"), FDescent);
    FCapHeight = FDocument->ResolveNumber(FDescriptor->Get("CapHeight"), FCapHeight);
    FItalicAngle = FDocument->ResolveNumber(FDescriptor->Get("ItalicAngle"), 0);
    FMissingWidth = FDocument->ResolveNumber(FDescriptor->Get("MissingWidth"), 0);
    if (TpdfArray* box = FDocument->ResolveArray(FDescriptor->Get("FontBBox")); box && box->Count() >= 4) {
        double v[4];
        bool numbers = true;
        for (int i = 0; i < 4; ++i) {
            TpdfNumber* n = PdfAs<TpdfNumber>(FDocument->Resolve(box->Items(i)));
            numbers = numbers && n;
            v[i] = n ? n->Value() : 0;
        }
        // The box is used only when all four entries are numbers. Its corners may come in either
        // order, so they are sorted here.
        if (numbers)
            FBBox = TpdfRect::Create(std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3]));
    }
    // An ascent or descent of 0 is replaced from the box, provided the box reaches to that side of
    // the baseline.
    if (FAscent == 0 && FBBox.Top > 0)
        FAscent = FBBox.Top;
    if (FDescent == 0 && FBBox.Bottom < 0)
        FDescent = FBBox.Bottom;
    // Descent is kept at or below zero: a file that gives 200 is read as -200.
    if (FDescent > 0)
        FDescent = -FDescent;
    // The first of the three keys that holds a stream wins. The assignments in the conditions
    // leave FFontFile null when none does.
    if ((FFontFile = FDocument->ResolveStream(FDescriptor->Get("FontFile")))) {
        FFontFileKind = ffType1;
    } else if ((FFontFile = FDocument->ResolveStream(FDescriptor->Get("FontFile2")))) {
        FFontFileKind = ffTrueType;
    } else if ((FFontFile = FDocument->ResolveStream(FDescriptor->Get("FontFile3")))) {
        const std::string sub = FDocument->ResolveName(FFontFile->Dict()->Get("Subtype"));
        FFontFileKind = sub == "OpenType" ? ffOpenType : sub == "CIDFontType0C" ? ffCIDCFF : ffCFF;
    }
}

void TpdfFont::LoadSimple()
{
    // Comes first because the flags decide the base encoding below and FMissingWidth stands in for
    // unreadable widths.
    LoadDescriptor(FDocument->ResolveDict(FDict->Get("FontDescriptor")));
    FStd14 = PdfStandardFontIndex(FBaseFont);
    // Turns 100 and 101 into table 1 for Symbol and 2 for ZapfDingbats. FStd14 goes back to -1,
    // since it is used as an index into the width tables of the text fonts.
    if (FStd14 == 100 || FStd14 == 101) {
        FSymbolTable = FStd14 - 99;
        FStd14 = -1;
    }
    // The encoding that holds when the file names none: WinAnsi for TrueType fonts without the
    // symbolic flag, no names for the two symbol fonts, Standard for the rest.
    TpdfBaseEncoding base = beStandard;
    if (FKind == fkTrueType && (FFlags & 4) == 0)
        base = beWinAnsi;
    else if (FSymbolTable != 0)
        base = beNone;
    FEncoding.Init(base);
    TpdfObject* enc = FDocument->Resolve(FDict->Get("Encoding"));
    if (auto* name = PdfAs<TpdfName>(enc)) {
        TpdfBaseEncoding named;
        // An unknown name leaves both the base encoding and FHasEncoding as they were, as if no
        // encoding had been given.
        if (PdfBaseEncodingFromName(name->Value(), named)) {
            FEncoding.Init(named);
            FHasEncoding = true;
        }
    } else if (auto* d = PdfAs<TpdfDict>(enc)) {
        TpdfBaseEncoding named;
        if (PdfBaseEncodingFromName(FDocument->ResolveName(d->Get("BaseEncoding")), named))
            FEncoding.Init(named);
        // Differences go on top of BaseEncoding or, without a known one, on top of the base chosen
        // above.
        FEncoding.ApplyDifferences(FDocument->ResolveArray(d->Get("Differences")));
        FHasEncoding = true;
    }
    FFirstChar = FontRoundedInt(FDocument, FDict->Get("FirstChar"), 0);
    if (TpdfArray* widths = FDocument->ResolveArray(FDict->Get("Widths")))
        for (int i = 0; i < widths->Count(); ++i)
            FWidths.push_back(FDocument->ResolveNumber(widths->Items(i), FMissingWidth));
    if (FKind == fkType3) {
        TpdfArray* m = FDocument->ResolveArray(FDict->Get("FontMatrix"));
        bool ok = m && m->Count() >= 6;
        double v[6] = {1, 0, 0, 1, 0, 0};
        for (int i = 0; ok && i < 6; ++i) {
            TpdfNumber* n = PdfAs<TpdfNumber>(FDocument->Resolve(m->Items(i)));
            ok = n != nullptr;
            if (n)
                v[i] = n->Value();
        }
        // The matrix is taken whole or not at all: too few entries, or one that is no number,
        // gives the identity.
        FFontMatrix = ok ? TpdfMatrix::Create(v[0], v[1], v[2], v[3], v[4], v[5]) : TpdfMatrix::Identity();
    }
}

void TpdfFont::LoadComposite()
{
    if (TpdfArray* kids = FDocument->ResolveArray(FDict->Get("DescendantFonts")); kids && kids->Count() > 0)
        FDescendant = FDocument->ResolveDict(kids->Items(0));
    TpdfObject* enc = FDocument->Resolve(FDict->Get("Encoding"));
    if (auto* name = PdfAs<TpdfName>(enc)) {
        const std::string& n = name->Value();
        // A named encoding is read as an identity CMap, vertical when the name ends in "-V", as in
        // "Identity-V".
        FCMap = TpdfCMap::CreateIdentity(n.size() >= 2 && n.compare(n.size() - 2, 2, "-V") == 0);
    } else if (auto* s = PdfAs<TpdfStream>(enc)) {
        try {
            FCMap = TpdfCMap::Parse(FDocument->StreamData(s));
        } catch (...) {
            FCMap.reset();
        }
    }
    if (!FCMap)
        FCMap = TpdfCMap::CreateIdentity(false);
    FVertical = FCMap->Vertical();
    // Set before the return below, so a font without a descendant still has a width and a glyph
    // mapping.
    FDefaultWidth = 1000;
    FCidToGidIdentity = true;
    if (!FDescendant)
        return;
    LoadDescriptor(FDocument->ResolveDict(FDescendant->Get("FontDescriptor")));
    FDefaultWidth = FDocument->ResolveNumber(FDescendant->Get("DW"), 1000);
    if (TpdfArray* w = FDocument->ResolveArray(FDescendant->Get("W"))) {
        int i = 0;
        // Entries come in two forms, a first CID with an array of widths, or first, last and one
        // width. [10 [500 600] 20 22 700] gives 10 the width 500, 11 the width 600, and 20 to 22
        // the width 700.
        while (w->Count() - i >= 2) {
            const int64_t first = FontRoundedInt(FDocument, w->Items(i), 0);
            if (TpdfArray* run = FDocument->ResolveArray(w->Items(i + 1))) {
                for (int k = 0; k < run->Count(); ++k)
                    FCidWidths[static_cast<uint32_t>(first + k)] = FDocument->ResolveNumber(run->Items(k), FDefaultWidth);
                i += 2;
                continue;
            }
            if (w->Count() - i < 3)
                break;
            const int64_t last = FontRoundedInt(FDocument, w->Items(i + 1), 0);
            const double width = FDocument->ResolveNumber(w->Items(i + 2), FDefaultWidth);
            // A reversed or very long range is left out, but its three entries are still consumed,
            // so the reading stays in step.
            if (last >= first && last - first < 100000)
                for (int64_t c = first; c <= last; ++c)
                    FCidWidths[static_cast<uint32_t>(c)] = width;
            i += 3;
        }
    }
    // Without a stream here, CIDs are used as glyph ids unchanged.
    if (TpdfStream* map = FDocument->ResolveStream(FDescendant->Get("CIDToGIDMap"))) {
        FCidToGid = FDocument->StreamData(map);
        FCidToGidIdentity = false;
    }
}

bool TpdfFont::NextCode(const TBytes& ABytes, size_t& APos, TpdfCharCode& ACode) const
{
    if (APos >= ABytes.size())
        return false;
    // ReadCode takes an int position, so a longer string is read byte by byte below.
    if (FKind == fkType0 && FCMap && ABytes.size() <= size_t(INT32_MAX)) {
        int pos = static_cast<int>(APos);
        ACode = TpdfCharCode();
        ACode.Code = FCMap->ReadCode(ABytes, pos, ACode.Length);
        // At least one byte is consumed each time; otherwise the loop in ReadCodes would not end.
        if (ACode.Length < 1)
            ACode.Length = 1;
        // A space counts as a word space only as a one-byte code; a two-byte code of value 32 does
        // not.
        ACode.IsWordSpace = ACode.Length == 1 && ACode.Code == 32;
        APos += static_cast<size_t>(ACode.Length);
        return true;
    }
    const uint8_t b = ABytes[APos++];
    ACode = {b, 1, b == 32};
    return true;
}

std::vector<TpdfCharCode> TpdfFont::ReadCodes(const TBytes& ABytes) const
{
    std::vector<TpdfCharCode> out;
    if (!(FKind == fkType0 && FCMap))
        out.reserve(ABytes.size());
    TpdfCharCode code;
    for (size_t pos = 0; NextCode(ABytes, pos, code);)
        out.push_back(code);
    return out;
}

std::string TpdfFont::GlyphName(uint32_t ACode) const
{
    if (FKind == fkType0 || ACode > 255)
        return {};
    return FEncoding.Names[ACode];
}

uint32_t TpdfFont::Cid(uint32_t ACode) const { return FKind == fkType0 && FCMap ? FCMap->CodeToCid(ACode) : ACode; }

uint32_t TpdfFont::Gid(uint32_t ACid) const
{
    if (FCidToGidIdentity || FCidToGid.empty())
        return ACid;
    // Each CID has a big-endian glyph id of two bytes at twice its number, so CID 3 is at offsets
    // 6 and 7. The 64-bit product cannot wrap, and a CID past the end of the map gives glyph 0.
    const uint64_t at = uint64_t(ACid) * 2;
    if (at + 1 >= FCidToGid.size())
        return 0;
    return (uint32_t(FCidToGid[at]) << 8) | FCidToGid[at + 1];
}

bool TpdfFont::FontProgramUnicode(uint32_t ACode, std::u16string& AText)
{
    if (!FGlyphUnicodeTried) {
        // Set before the attempt, so a font program that cannot be read is not parsed again for
        // each code.
        FGlyphUnicodeTried = true;
        if (FFontFile && FFontFileKind == ffTrueType) {
            try {
                TpdfTrueType program(FDocument->StreamData(FFontFile));
                FGlyphUnicode = program.GlyphToUnicode();
            } catch (...) {
                FGlyphUnicode.clear();
            }
        }
    }
    const uint32_t gid = Gid(Cid(ACode));
    // The map has 16-bit keys; without this check glyph 0x10041 would be looked up as 0x0041.
    if (gid > 0xFFFF)
        return false;
    auto it = FGlyphUnicode.find(static_cast<uint16_t>(gid));
    if (it == FGlyphUnicode.end())
        return false;
    AText = PdfCodePointToText(it->second);
    return true;
}

// The sources are tried in order of trust: the ToUnicode map, then what the encoding says, then
// guesses from the code itself. Empty text means that none of them knew the code.
std::u16string TpdfFont::UnicodeSteps(uint32_t ACode)
{
    std::u16string text;
    if (FToUnicode && FToUnicode->CodeToUnicode(ACode, text))
        return text;
    if (FKind == fkType0) {
        const std::string& cmapName = FCMap ? FCMap->Name() : std::string();
        if (FontNameHas(cmapName, "UCS2") || FontNameHas(cmapName, "UTF16"))
            return std::u16string(1, static_cast<char16_t>(ACode & 0xFFFF));
        // Strict callers stop here, before the font program and the one-byte guess are tried.
        // Simple fonts do not look at the flag.
        if (FStrictUnicode)
            return {};
        if (FontProgramUnicode(ACode, text))
            return text;
        if (FontNameHas(cmapName, "OneByteIdentity"))
            return std::u16string(1, ACode >= 32 && ACode <= 126 ? static_cast<char16_t>(ACode) : u'\xFFFD');
        return {};
    }
    if (ACode > 255)
        return {};
    // For the two symbol fonts their own table goes before the glyph names; a 0 in it means no
    // entry, and the search goes on.
    if (FSymbolTable != 0) {
        const char16_t u = (FSymbolTable == 1 ? PdfSymbolUnicode : PdfDingbatsUnicode)[ACode];
        if (u != 0)
            return std::u16string(1, u);
    }
    const std::string& name = FEncoding.Names[ACode];
    if (!name.empty()) {
        text = PdfGlyphNameToUnicode(name);
        if (!text.empty())
            return text;
    }
    // With no usable glyph name, a TrueType code from 32 up is taken as the character of the same
    // number.
    if (FKind == fkTrueType && ACode >= 32)
        return std::u16string(1, static_cast<char16_t>(ACode));
    // Other fonts get this guess only for printable ASCII, and only when neither a name nor an
    // encoding from the file speaks against it.
    if (name.empty() && ACode >= 32 && ACode <= 126 && !FHasEncoding)
        return std::u16string(1, static_cast<char16_t>(ACode));
    return {};
}

std::u16string TpdfFont::Unicode(uint32_t ACode)
{
    // Only codes of simple fonts are cached, since they fit an array of 256. Empty results are
    // cached too, which is why a separate known flag is needed.
    if (FKind == fkType0 || ACode > 255)
        return UnicodeSteps(ACode);
    if (!FSimpleUnicodeKnown[ACode]) {
        FSimpleUnicode[ACode] = UnicodeSteps(ACode);
        FSimpleUnicodeKnown[ACode] = true;
    }
    return FSimpleUnicode[ACode];
}

std::u16string TpdfFont::UnicodeStrict(uint32_t ACode)
{
    // The destructor clears the flag even when UnicodeSteps throws; if it stayed set, later calls
    // to Unicode would be strict as well. The cache is bypassed, so strict results do not end up
    // in it.
    struct Restore {
        bool& Flag;
        ~Restore() { Flag = false; }
    } restore{FStrictUnicode};
    FStrictUnicode = true;
    return UnicodeSteps(ACode);
}

// Gives -1 when the font is none of the standard ones or the code has no single UTF-16 unit to
// look up.
double TpdfFont::StandardWidth(uint32_t ACode)
{
    if (FSymbolTable != 0)
        return (FSymbolTable == 1 ? PdfSymbolWidths : PdfDingbatsWidths)[ACode & 0xFF];
    if (FStd14 < 0)
        return -1;
    const std::u16string text = Unicode(ACode);
    if (text.size() != 1)
        return -1;
    const char16_t* end = PdfStd14CodePoints + PdfStd14PointCount;
    // Needs the code points in ascending order; the position found is also the column in the width
    // table, so both tables have to change together.
    const char16_t* at = std::lower_bound(PdfStd14CodePoints, end, text[0]);
    if (at == end || *at != text[0])
        return -1;
    return PdfStd14Widths[FStd14][at - PdfStd14CodePoints];
}

double TpdfFont::Width(uint32_t ACode)
{
    if (FKind == fkType0) {
        auto it = FCidWidths.find(Cid(ACode));
        return it != FCidWidths.end() ? it->second : FDefaultWidth;
    }
    if (ACode <= 255 && FSimpleWidth[ACode] >= 0)
        return FSimpleWidth[ACode];
    const double w = SimpleWidth(ACode);
    // A negative width looks the same as an empty cache entry, so it is returned but not stored.
    if (ACode <= 255 && w >= 0)
        FSimpleWidth[ACode] = w;
    return w;
}

double TpdfFont::SimpleWidth(uint32_t ACode)
{
    // The subtraction is done in 64 bits, so a code below FirstChar gives a negative index. With
    // FirstChar 32, code 65 is entry 33.
    const int64_t index = int64_t(ACode) - FFirstChar;
    if (index >= 0 && index < static_cast<int64_t>(FWidths.size())) {
        const double w = FWidths[index];
        // Type3 widths are in glyph space and are brought to thousandths here: with A = 0.001 a
        // width of 500 stays 500, with A = 0.01 a width of 50 becomes 500.
        return FKind == fkType3 ? w * FFontMatrix.A * 1000 : w;
    }
    const double standard = StandardWidth(ACode);
    if (standard >= 0)
        return standard;
    // The last resort when neither Widths nor the standard tables know the code, so a simple font
    // gets a usable advance.
    return FMissingWidth > 0 ? FMissingWidth : 500;
}

// One sign is enough: the flag, a part of the name or a weight of 600 and up. The names are
// compared with case, so "bold" in small letters does not count.
bool TpdfFont::IsBold() const
{
    return (FFlags & 0x40000) != 0 || FontNameHas(FBaseFont, "Bold") || FontNameHas(FBaseFont, "Black")
        || (FDescriptor && FDocument->ResolveNumber(FDescriptor->Get("FontWeight"), 400) >= 600);
}

bool TpdfFont::IsItalic() const
{
    return (FFlags & 0x40) != 0 || FItalicAngle != 0 || FontNameHas(FBaseFont, "Italic") || FontNameHas(FBaseFont, "Oblique");
}

bool TpdfFont::IsSymbolic() const { return (FFlags & 4) != 0 || FSymbolTable != 0; }

bool TpdfFont::IsFixedPitch() const { return (FFlags & 1) != 0 || FontNameHas(FBaseFont, "Courier") || FontNameHas(FBaseFont, "Mono"); }

bool TpdfFont::IsSerif() const
{
    // "Serif" in a name does not count when "Sans" is there too, as in "MSSansSerif".
    return (FFlags & 2) != 0 || FontNameHas(FBaseFont, "Times")
        || (FontNameHas(FBaseFont, "Serif") && !FontNameHas(FBaseFont, "Sans"));
}

// Fonts are keyed by the address of their dictionary, so the dictionaries have to outlive the
// cache. The cache owns the fonts, and a returned pointer stays valid while others are added.
// Later changes to a dictionary do not reach a font already loaded.
TpdfFont* TpdfFontCache::Get(TpdfDict* ADict)
{
    if (!ADict)
        return nullptr;
    auto it = FFonts.find(ADict);
    if (it != FFonts.end())
        return it->second.get();
    auto font = std::make_unique<TpdfFont>(FDocument, ADict);
    TpdfFont* raw = font.get();
    FFonts.emplace(ADict, std::move(font));
    return raw;
}

int PdfSpellOutLigatureMaps(TpdfDocument* ADocument)
{
    // A CMap with more codes than any font program has glyphs is left as it is.
    constexpr size_t limit = 1u << 17;
    int rewritten = 0;
    std::unordered_set<const TpdfStream*> seen;
    for (int32_t num = 1; num <= ADocument->MaxObjectNumber(); ++num) {
        TpdfDict* font = ADocument->ResolveDict(ADocument->GetObject(num));
        if (!font || ADocument->ResolveName(font->Get("Type")) != "Font")
            continue;
        TpdfStream* map = ADocument->ResolveStream(font->Get("ToUnicode"));
        // Several fonts may share one map; the set makes sure that a stream is handled and counted
        // once.
        if (!map || !seen.insert(map).second)
            continue;
        std::unique_ptr<TpdfCMap> cmap = TpdfCMap::Parse(ADocument->StreamData(map));
        std::map<uint32_t, std::u16string> texts;
        if (!cmap || !cmap->UnicodeMap(texts, limit))
            continue;
        bool changed = false;
        // The call has to stand on the left: with changed first, the short circuit would skip the
        // remaining texts after the first change.
        for (auto& [code, text] : texts)
            changed = PdfSpellOutLigatures(text) || changed;
        if (!changed)
            continue;
        // The whole map is written anew with the code length of the old one, so the codes in the
        // page content still match.
        const std::string text = PdfToUnicodeCMapText(texts, cmap->CodeBytes());
        PdfSetStreamData(map, TBytes(text.begin(), text.end()), true);
        ++rewritten;
    }
    return rewritten;
}

}
