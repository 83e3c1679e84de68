// The converter's font step: the fonts the converter wrote itself are finished, every
// collected font dictionary is repaired by kind (ToUnicode maps, widths, CharSet, CIDSet,
// TrueType encodings), and a simple font without a program that the content uses is
// replaced by an installed TrueType face, subset and embedded as a symbolic font.

#include "velPdf/PdfA/Converter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velPdf/CMap.h"
#include "velPdf/Document.h"
#include "velPdf/Encoding.h"
#include "velPdf/Draw/SystemFonts.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/Filters.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

uint32_t FontStepRot(uint32_t AValue, int AShift)
{
    return (AValue << AShift) | (AValue >> (32 - AShift));
}

bool FontStepUnusable(const std::u16string& AText)
{
    if (AText.empty())
        return true;
    for (char16_t c : AText)
        if (c == 0 || c == 0xFEFF || c == 0xFFFE)
            return true;
    return false;
}

std::u16string FontStepCleaned(const std::u16string& AText)
{
    std::u16string out;
    for (char16_t c : AText)
        if (c != 0 && c != 0xFEFF && c != 0xFFFE)
            out += c;
    return out;
}

bool FontStepHasSubsetTag(const std::string& AName)
{
    return AName.size() > 7 && AName[6] == '+';
}

void FontStepPut16(TBytes& AOut, uint32_t AValue)
{
    AOut.push_back(static_cast<uint8_t>(AValue >> 8));
    AOut.push_back(static_cast<uint8_t>(AValue));
}

bool FontStepContains(const std::string& AText, const char* AWord)
{
    std::string lower = AText;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower.find(AWord) != std::string::npos;
}

}

// --- shared routines ---

uint32_t PdfALookup3Hash(const uint8_t* AKey, size_t ALength, uint32_t AInitial)
{
    // Bob Jenkins' lookup3 hashlittle, read byte by byte (the same on every byte order).
    uint32_t a, b, c;
    a = b = c = 0xdeadbeefu + static_cast<uint32_t>(ALength) + AInitial;
    const uint8_t* k = AKey;
    const auto word = [](const uint8_t* AAt) {
        return static_cast<uint32_t>(AAt[0]) | static_cast<uint32_t>(AAt[1]) << 8 | static_cast<uint32_t>(AAt[2]) << 16
               | static_cast<uint32_t>(AAt[3]) << 24;
    };
    while (ALength > 12) {
        a += word(k);
        b += word(k + 4);
        c += word(k + 8);
        a -= c; a ^= FontStepRot(c, 4); c += b;
        b -= a; b ^= FontStepRot(a, 6); a += c;
        c -= b; c ^= FontStepRot(b, 8); b += a;
        a -= c; a ^= FontStepRot(c, 16); c += b;
        b -= a; b ^= FontStepRot(a, 19); a += c;
        c -= b; c ^= FontStepRot(b, 4); b += a;
        ALength -= 12;
        k += 12;
    }
    if (ALength == 0)
        return c;
    uint32_t tail[3] = {0, 0, 0};
    for (size_t i = 0; i < ALength; ++i)
        tail[i / 4] |= static_cast<uint32_t>(k[i]) << (8 * (i % 4));
    a += tail[0];
    b += tail[1];
    c += tail[2];
    c ^= b; c -= FontStepRot(b, 14);
    a ^= c; a -= FontStepRot(c, 11);
    b ^= a; b -= FontStepRot(a, 25);
    c ^= b; c -= FontStepRot(b, 16);
    a ^= c; a -= FontStepRot(c, 4);
    b ^= a; b -= FontStepRot(a, 14);
    c ^= b; c -= FontStepRot(b, 24);
    return c;
}

std::string PdfAShortName(const std::string& AName)
{
    if (AName.size() <= 127)
        return AName;
    size_t head = 100;
    while (head > 0 && (static_cast<uint8_t>(AName[head]) & 0xC0) == 0x80)
        --head;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", PdfALookup3Hash(reinterpret_cast<const uint8_t*>(AName.data()), AName.size(), 0));
    return AName.substr(0, head) + "-" + digits;
}

std::string PdfASubsetTag(std::string_view AText)
{
    TBytes units;
    for (char16_t unit : PdfUtf8ToUtf16(AText)) {
        units.push_back(static_cast<uint8_t>(unit));
        units.push_back(static_cast<uint8_t>(unit >> 8));
    }
    uint32_t h = PdfALookup3Hash(units.data(), units.size(), 0);
    std::string tag;
    for (uint32_t i = 1; i <= 6; ++i) {
        tag += static_cast<char>('A' + h % 26);
        h = h / 26 + i * 7919u;
    }
    return tag;
}

TBytes PdfABuildSymbolCmap(const std::array<uint16_t, 256>& AGlyphs)
{
    std::vector<uint32_t> codes;
    for (uint32_t c = 0; c < 256; ++c)
        if (AGlyphs[c] != 0)
            codes.push_back(c);
    const uint32_t segCount = static_cast<uint32_t>(codes.size()) + 1;
    uint32_t power = 1, log2 = 0;
    while (power * 2 <= segCount) {
        power *= 2;
        ++log2;
    }
    TBytes out;
    FontStepPut16(out, 0);
    FontStepPut16(out, 1);
    FontStepPut16(out, 3);
    FontStepPut16(out, 0);
    FontStepPut16(out, 0);
    FontStepPut16(out, 12);
    FontStepPut16(out, 4);
    FontStepPut16(out, 16 + 8 * segCount);
    FontStepPut16(out, 0);
    FontStepPut16(out, 2 * segCount);
    FontStepPut16(out, 2 * power);
    FontStepPut16(out, log2);
    FontStepPut16(out, 2 * segCount - 2 * power);
    for (uint32_t c : codes)
        FontStepPut16(out, 0xF000 + c);
    FontStepPut16(out, 0xFFFF);
    FontStepPut16(out, 0);
    for (uint32_t c : codes)
        FontStepPut16(out, 0xF000 + c);
    FontStepPut16(out, 0xFFFF);
    for (uint32_t c : codes)
        FontStepPut16(out, (AGlyphs[c] - c - 0xF000) & 0xFFFF);
    FontStepPut16(out, 1);
    for (uint32_t i = 0; i < segCount; ++i)
        FontStepPut16(out, 0);
    return out;
}

std::string PdfAToUnicodeCMap(const std::map<uint32_t, std::u16string>& AMap, int ACodeBytes)
{
    return PdfToUnicodeCMapText(AMap, ACodeBytes == 1 ? 1 : 2);
}

// --- the step ---

int TConverter::MostProgramReads() const
{
    int most = 0;
    for (const auto& [font, reads] : FProgramReads)
        most = std::max(most, reads);
    return most;
}

void TConverter::SetSystemFonts(TpdfSystemFonts* AFonts)
{
    FSystemFonts = AFonts;
}

const std::set<uint32_t>* TConverter::UsedCodesOf(const TpdfDict* AFont) const
{
    const auto found = FUsedIndex.find(AFont);
    return found == FUsedIndex.end() ? nullptr : &FUsed[found->second].second;
}

bool TConverter::NeedsToUnicode() const
{
    return FLevel == u'A' || FLevel == u'U' || FPart == 4;
}

void TConverter::WriteToUnicode(TpdfDict* AFont, const std::map<uint32_t, std::u16string>& AMap, int ACodeBytes)
{
    // A ligature glyph (named "fi", say) stands for its letters.
    std::map<uint32_t, std::u16string> texts = AMap;
    for (auto& [code, text] : texts)
        PdfSpellOutLigatures(text);
    const std::string text = PdfAToUnicodeCMap(texts, ACodeBytes);
    auto stream = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    PdfSetStreamData(stream.get(), TBytes(text.begin(), text.end()), true);
    AFont->Put("ToUnicode", FDoc->AddRef(std::move(stream)));
}

void TConverter::FixFonts()
{
    if (FWriterFonts) {
        FWriterFonts->Finish();
        const int32_t last = FDoc->MaxObjectNumber();
        for (int32_t num = 1; num <= last; ++num) {
            TpdfObject* object = nullptr;
            try {
                object = FDoc->GetObject(num);
            } catch (const std::exception&) {
                continue;
            }
            if (auto* dict = PdfAs<TpdfDict>(object); dict && dict->NameValue("Type") == "Font" && dict->NameValue("Subtype") == "Type0")
                AddFont(dict);
        }
    }
    for (size_t i = 0; i < FFontList.size(); ++i) {
        TpdfDict* font = FFontList[i];
        try {
            FixFont(font);
        } catch (const std::exception& e) {
            AddNote("Schrift \"" + FDoc->ResolveName(font->Get("BaseFont")) + "\" nicht bearbeitbar: " + e.what());
        }
    }
    // The models made before the repairs no longer describe the fonts.
    FFresh.clear();
    FFontCache = std::make_unique<TpdfFontCache>(FDoc);
}

void TConverter::FixFont(TpdfDict* AFont)
{
    if (!AFont->Has("Type"))
        AFont->PutName("Type", "Font");
    const std::string subtype = FDoc->ResolveName(AFont->Get("Subtype"));
    if (subtype == "Type3") {
        FixType3Font(AFont);
        return;
    }
    if (subtype == "Type0") {
        FixCidFont(AFont);
        return;
    }
    TpdfDict* descriptor = FDoc->DictDict(AFont, "FontDescriptor");
    if (descriptor && (descriptor->Has("FontFile") || descriptor->Has("FontFile2") || descriptor->Has("FontFile3"))) {
        FixEmbeddedFont(AFont);
        return;
    }
    if (!UsedCodesOf(AFont)) {
        FixUnusedTrueTypeEncoding(AFont, descriptor);
        return;
    }
    if (FOpt.EmbedFonts && SubstituteFont(AFont))
        return;
    AddNote("Schrift \"" + PdfStripSubsetTag(FDoc->ResolveName(AFont->Get("BaseFont")))
            + "\" ist nicht eingebettet und konnte nicht ersetzt werden.");
}

void TConverter::FixUnusedTrueTypeEncoding(TpdfDict* AFont, TpdfDict* ADescriptor)
{
    // A font that shows no character needs no program, but its dictionary is still judged:
    // a symbolic TrueType font has no /Encoding, a non-symbolic one MacRoman or WinAnsi
    // (without /Differences in PDF/A-1). With no code to map, the change shows nothing.
    if (!ADescriptor || FDoc->ResolveName(AFont->Get("Subtype")) != "TrueType")
        return;
    const bool symbolic = (static_cast<int64_t>(FDoc->ResolveNumber(ADescriptor->Get("Flags"), 0)) & 4) != 0;
    bool changed = false;
    if (symbolic) {
        changed = AFont->Has("Encoding");
        AFont->Remove("Encoding");
    } else {
        TpdfObject* encoding = FDoc->Resolve(AFont->Get("Encoding"));
        auto* dict = PdfAs<TpdfDict>(encoding);
        const std::string name = dict ? FDoc->ResolveName(dict->Get("BaseEncoding")) : FDoc->ResolveName(encoding);
        if ((name != "MacRomanEncoding" && name != "WinAnsiEncoding") || (FPart == 1 && dict && dict->Has("Differences"))) {
            AFont->PutName("Encoding", name == "MacRomanEncoding" ? "MacRomanEncoding" : "WinAnsiEncoding");
            changed = true;
        }
    }
    if (changed)
        AddNote("Kodierung nicht eingebetteter TrueType-Schriften ohne gezeigte Zeichen angepasst.");
}

void TConverter::FixEmbeddedFont(TpdfDict* AFont)
{
    TpdfFont model(FDoc, AFont);
    TpdfDict* descriptor = model.Descriptor();
    if (!model.FontFile() || !descriptor)
        return;
    if (FPart == 2 || FPart == 3)
        descriptor->Remove("CharSet");
    // The model's BaseFont is without its subset tag.
    const std::string baseFont = FDoc->ResolveName(AFont->Get("BaseFont"));
    std::unique_ptr<TpdfTrueType> trueType;
    std::unique_ptr<TpdfFontProgram> program;
    PdfLoadFontProgram(FDoc, &model, trueType, program);
    CountProgramRead(AFont);
    if (!trueType && !program) {
        AddNote("Eingebettete Schrift \"" + baseFont + "\" nicht lesbar.");
        return;
    }
    if (FPart == 1 && model.Kind() == fkType1 && program && FontStepHasSubsetTag(baseFont)) {
        std::string charSet;
        for (int32_t g = 1; g < program->GlyphCount(); ++g) {
            const std::string name = program->GlyphName(g);
            if (!name.empty() && name != ".notdef")
                charSet += "/" + name;
        }
        if (!charSet.empty())
            descriptor->Put("CharSet", TpdfString::FromAscii(charSet));
    }
    if (model.Subtype() == "TrueType" && trueType && !trueType->IsCFF()) {
        TpdfObject* encoding = FDoc->Resolve(AFont->Get("Encoding"));
        auto* encodingDict = PdfAs<TpdfDict>(encoding);
        std::string name;
        if (auto* n = PdfAs<TpdfName>(encoding))
            name = n->Value();
        else if (encodingDict)
            name = FDoc->ResolveName(encodingDict->Get("BaseEncoding"));
        const bool standard = name == "WinAnsiEncoding" || name == "MacRomanEncoding";
        if (model.Flags() & 4) {
            if (!encoding) {
            } else if (!standard) {
                AFont->Remove("Encoding");
            } else if (!trueType->HasCmap(3, 1) || (FPart == 1 && encodingDict && encodingDict->Has("Differences"))) {
                AFont->Remove("Encoding");
            } else {
                descriptor->PutInt("Flags", (model.Flags() & ~4) | 32);
            }
        } else if (!standard) {
            if (encodingDict)
                encodingDict->PutName("BaseEncoding", "WinAnsiEncoding");
            else
                AFont->PutName("Encoding", "WinAnsiEncoding");
        }
    }
    if (TpdfArray* widths = FDoc->DictArray(AFont, "Widths")) {
        const int64_t first = PdfRoundEven(FDoc->ResolveNumber(AFont->Get("FirstChar"), 0));
        const int64_t last = PdfRoundEven(FDoc->ResolveNumber(AFont->Get("LastChar"), -1));
        // Simple fonts have single-byte codes: a range outside 0 to 255 describes no width.
        if (last >= first && first >= 0 && last <= 255) {
            TpdfFont fresh(FDoc, AFont);
            std::vector<double> list;
            bool changed = widths->Count() != last - first + 1;
            for (int64_t code = first; code <= last; ++code) {
                double entry = fresh.Width(static_cast<uint32_t>(code));
                double width = -1;
                PdfAGlyphOfCode(&fresh, trueType.get(), program.get(), static_cast<uint32_t>(code), width);
                if (width >= 0 && std::fabs(width - entry) > 1) {
                    entry = static_cast<double>(PdfRoundEven(width));
                    changed = true;
                }
                list.push_back(entry);
            }
            if (changed) {
                auto array = std::make_unique<TpdfArray>();
                for (double w : list)
                    array->AddReal(w);
                AFont->Put("Widths", std::move(array));
                AddNote("Zeichenbreiten an die eingebetteten Schriftprogramme angepasst.");
            }
        }
    }
    if (NeedsToUnicode())
        if (const std::set<uint32_t>* used = UsedCodesOf(AFont)) {
            TpdfFont fresh(FDoc, AFont);
            // Without /Encoding a Type 1 or CFF program's own encoding names the glyphs; their
            // names give the text the standard encoding would not (the symbols of a math font).
            const bool builtIn = program && !(trueType && !trueType->IsCFF()) && !AFont->Has("Encoding");
            auto unicodeOf = [&](uint32_t ACode) {
                std::u16string text = fresh.UnicodeStrict(ACode);
                if (builtIn && (!AFont->Has("ToUnicode") || FontStepUnusable(text)))
                    if (const std::string name = program->GlyphName(program->GidByCode(static_cast<int32_t>(ACode))); !name.empty())
                        text = PdfGlyphNameToUnicode(name);
                return text;
            };
            bool needed = false;
            for (uint32_t code : *used)
                if (FontStepUnusable(unicodeOf(code)))
                    needed = true;
            if (needed) {
                std::map<uint32_t, std::u16string> map;
                for (uint32_t code = 0; code < 256; ++code) {
                    std::u16string text = FontStepCleaned(unicodeOf(code));
                    if (text.empty() && used->count(code))
                        text = std::u16string(1, static_cast<char16_t>(0xE000 + code));
                    if (!text.empty())
                        map[code] = text;
                }
                WriteToUnicode(AFont, map, 1);
                AddNote("Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt.");
            }
        }
}

void TConverter::FixType3Font(TpdfDict* AFont)
{
    bool replaced = false;
    if (TpdfArray* widths = FDoc->DictArray(AFont, "Widths")) {
        TpdfFont model(FDoc, AFont);
        const int64_t first = PdfRoundEven(FDoc->ResolveNumber(AFont->Get("FirstChar"), 0));
        for (int i = 0; i < widths->Count() && first >= 0 && first + i <= 255; ++i) {
            const double width = PdfAType3ProcWidth(FDoc, AFont, model.GlyphName(static_cast<uint32_t>(first + i)));
            if (width >= 0 && std::fabs(width - FDoc->ResolveNumber(widths->Items(i), 0)) > 1) {
                widths->Put(i, TpdfNumber::CreateReal(width));
                replaced = true;
            }
        }
    }
    if ((FLevel == u'A' || FLevel == u'U') && !AFont->Has("ToUnicode"))
        if (const std::set<uint32_t>* used = UsedCodesOf(AFont)) {
            TpdfFont fresh(FDoc, AFont);
            std::map<uint32_t, std::u16string> map;
            for (uint32_t code = 0; code < 256; ++code) {
                std::u16string text = FontStepCleaned(fresh.UnicodeStrict(code));
                if (text.empty() && used->count(code))
                    text = std::u16string(1, static_cast<char16_t>(0xE000 + code));
                if (!text.empty())
                    map[code] = text;
            }
            WriteToUnicode(AFont, map, 1);
            AddNote("Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt.");
        }
    if (replaced)
        AddNote("Zeichenbreiten an die eingebetteten Schriftprogramme angepasst.");
}

void TConverter::FixCidFont(TpdfDict* AFont)
{
    TpdfArray* descendants = FDoc->DictArray(AFont, "DescendantFonts");
    TpdfDict* cidFont = descendants && descendants->Count() > 0 ? FDoc->ResolveDict(descendants->Items(0)) : nullptr;
    if (!cidFont)
        return;
    if (!cidFont->Has("Type"))
        cidFont->PutName("Type", "Font");
    // From PDF/A-2 on an embedded CMap's supplement covers the CIDFont's: a CIDFont of the
    // same collection claims no more than its CMap can name.
    if (TpdfStream* cmap = FPart >= 2 ? FDoc->ResolveStream(AFont->Get("Encoding")) : nullptr) {
        TpdfDict* cmapInfo = FDoc->ResolveDict(cmap->Dict()->Get("CIDSystemInfo"));
        TpdfDict* fontInfo = FDoc->ResolveDict(cidFont->Get("CIDSystemInfo"));
        auto text = [&](TpdfDict* AInfo, const char* AKey) {
            auto* value = PdfAs<TpdfString>(FDoc->Resolve(AInfo->Get(AKey)));
            return value ? value->AsText() : std::string();
        };
        if (cmapInfo && fontInfo && text(cmapInfo, "Registry") == text(fontInfo, "Registry") &&
            text(cmapInfo, "Ordering") == text(fontInfo, "Ordering")) {
            const double supplement = FDoc->ResolveNumber(cmapInfo->Get("Supplement"), 0);
            if (FDoc->ResolveNumber(fontInfo->Get("Supplement"), 0) > supplement)
                fontInfo->PutInt("Supplement", static_cast<int64_t>(supplement));
        }
    }
    // An embedded CMap's dictionary declares the writing mode its program sets.
    if (TpdfStream* cmap = FDoc->ResolveStream(AFont->Get("Encoding"))) {
        try {
            const int64_t written = PdfACMapProgramWMode(FDoc->StreamData(cmap));
            if (PdfARoundNumber(FDoc->ResolveNumber(cmap->Dict()->Get("WMode"), 0)) != written)
                cmap->Dict()->PutInt("WMode", written);
        } catch (const std::exception&) {
        }
    }
    TpdfDict* descriptor = FDoc->DictDict(cidFont, "FontDescriptor");
    // A CIDToGIDMap is a stream or the name Identity; a missing or other name becomes Identity.
    auto* mapName = PdfAs<TpdfName>(FDoc->Resolve(cidFont->Get("CIDToGIDMap")));
    if (FDoc->ResolveName(cidFont->Get("Subtype")) == "CIDFontType2" &&
        ((!cidFont->Has("CIDToGIDMap") && descriptor && descriptor->Has("FontFile2")) || (mapName && mapName->Value() != "Identity")))
        cidFont->PutName("CIDToGIDMap", "Identity");
    const std::string baseFont = FDoc->ResolveName(AFont->Get("BaseFont"));
    const std::set<uint32_t>* used = UsedCodesOf(AFont);
    if (!descriptor || !(descriptor->Has("FontFile") || descriptor->Has("FontFile2") || descriptor->Has("FontFile3"))) {
        if (used)
            AddNote("CID-Schrift \"" + PdfStripSubsetTag(baseFont) + "\" ist nicht eingebettet und kann nicht ersetzt werden.");
        return;
    }
    TpdfFont model(FDoc, AFont);
    std::unique_ptr<TpdfTrueType> trueType;
    if (model.FontFile() && (model.FontFileKind() == ffTrueType || model.FontFileKind() == ffOpenType)) {
        try {
            CountProgramRead(AFont);
            trueType = std::make_unique<TpdfTrueType>(FDoc->StreamData(model.FontFile()));
        } catch (const std::exception&) {
            trueType.reset();
        }
    }
    const bool glyfOutlines = trueType && !trueType->IsCFF();
    if (descriptor->Has("CIDSet") || (FPart == 1 && FontStepHasSubsetTag(baseFont))) {
        if (FPart == 1 && glyfOutlines && model.CidToGidIdentity()) {
            const int32_t count = std::max<int32_t>(trueType->NumGlyphs(), 0);
            TBytes bits(static_cast<size_t>((count + 7) / 8), 0);
            for (int32_t g = 0; g < count; ++g)
                bits[static_cast<size_t>(g / 8)] |= static_cast<uint8_t>(0x80 >> (g % 8));
            auto stream = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
            PdfSetStreamData(stream.get(), bits, true);
            descriptor->Put("CIDSet", FDoc->AddRef(std::move(stream)));
        } else if (FPart == 2 || FPart == 3) {
            descriptor->Remove("CIDSet");
        }
    }
    // A font of the Adobe CJK collections keeps its text through the collection: a map made
    // here would only hold private-use stand-ins.
    if (!NeedsToUnicode() || !used || PdfACjkCollectionFont(FDoc, AFont, FPart))
        return;
    const bool levelAU = FLevel == u'A' || FLevel == u'U';
    bool needed = false;
    for (uint32_t code : *used) {
        const std::u16string text = model.UnicodeStrict(code);
        if ((text.empty() && levelAU) || (!text.empty() && FontStepUnusable(text)))
            needed = true;
    }
    if (!needed)
        return;
    std::unordered_map<uint16_t, uint32_t> reverse;
    if (glyfOutlines)
        for (uint32_t cp = 32; cp <= 65535; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF)
                continue;
            const uint16_t glyph = trueType->GlyphIndex(cp);
            if (glyph != 0)
                reverse.emplace(glyph, cp);
        }
    std::map<uint32_t, std::u16string> map;
    for (uint32_t code : *used) {
        std::u16string text = FontStepCleaned(model.UnicodeStrict(code));
        if (text.empty()) {
            const auto found = reverse.find(static_cast<uint16_t>(model.Gid(model.Cid(code))));
            if (found != reverse.end())
                text = std::u16string(1, static_cast<char16_t>(found->second));
        }
        if (text.empty())
            text = std::u16string(1, static_cast<char16_t>(0xE000 + code % 4096));
        map[code] = text;
    }
    WriteToUnicode(AFont, map, 2);
    AddNote("Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt.");
}

bool TConverter::SubstituteFont(TpdfDict* AFont)
{
    TpdfFont model(FDoc, AFont);
    const std::string name = model.BaseFont();
    const bool bold = model.IsBold() || FontStepContains(name, "bold") || FontStepContains(name, "black") || FontStepContains(name, "heavy");
    const bool italic = model.IsItalic() || FontStepContains(name, "italic") || FontStepContains(name, "oblique");
    const size_t cut = name.find_first_of("-,");
    const std::string family = cut == std::string::npos || cut == 0 ? name : name.substr(0, cut);
    TpdfSystemFonts& fonts = FSystemFonts ? *FSystemFonts : PdfSystemFonts();
    TpdfFontFace face;
    if (!fonts.Find(name, bold, italic, face) && !fonts.FindWithFallback(family, bold, italic, face))
        return false;
    std::unique_ptr<TpdfTrueType> installed = TpdfTrueType::LoadFromFile(face.FileName, face.Index);
    if (installed->IsCFF()) {
        AddNote("Ersatzschrift für \"" + name + "\" hat CFF-Umrisse und wird nicht eingebettet.");
        return false;
    }
    if (!installed->CanEmbed()) {
        AddNote("Ersatzschrift für \"" + name + "\" darf laut Lizenz nicht eingebettet werden.");
        return false;
    }
    std::array<uint16_t, 256> table{};
    std::map<uint32_t, std::u16string> texts;
    const bool symbol = installed->SymbolCmap();
    int first = -1, last = -1;
    for (uint32_t c = 0; c < 256; ++c) {
        const std::u16string text = model.UnicodeStrict(c);
        if (text.empty() || (text.size() == 1 && text[0] == 0) || text[0] == 0xFEFF || text[0] == 0xFFFE)
            continue;
        uint32_t point = text[0];
        if (point >= 0xD800 && point <= 0xDBFF && text.size() >= 2 && text[1] >= 0xDC00 && text[1] <= 0xDFFF)
            point = 0x10000 + ((point - 0xD800) << 10) + (text[1] - 0xDC00);
        uint16_t glyph = 0;
        if (symbol && !installed->CmapLookup(3, 0, 0xF000 + c, glyph))
            glyph = 0;
        if (glyph == 0)
            glyph = installed->GlyphIndex(point);
        if (glyph == 0)
            continue;
        table[c] = glyph;
        texts[c] = text;
        if (first < 0)
            first = static_cast<int>(c);
        last = static_cast<int>(c);
    }
    if (first < 0)
        return false;
    if (const std::set<uint32_t>* used = UsedCodesOf(AFont))
        for (uint32_t code : *used)
            if (code > 255 || table[code] == 0) {
                AddNote("Ersatzschrift für \"" + name + "\" enthält nicht alle verwendeten Zeichen.");
                break;
            }
    std::vector<uint16_t> glyphs;
    for (int c = first; c <= last; ++c)
        if (table[static_cast<size_t>(c)] != 0)
            glyphs.push_back(table[static_cast<size_t>(c)]);
    const double unitsPerEm = installed->UnitsPerEm() > 0 ? installed->UnitsPerEm() : 1000;
    std::vector<int32_t> advances(static_cast<size_t>(std::max<int32_t>(installed->NumGlyphs(), 0)), -1);
    for (int c = first; c <= last; ++c) {
        const uint16_t glyph = table[static_cast<size_t>(c)];
        if (glyph == 0 || glyph >= advances.size() || advances[glyph] != -1)
            continue;
        const double width = model.Width(static_cast<uint32_t>(c));
        if (width > 0)
            advances[glyph] = static_cast<int32_t>(PdfRoundEven(width * unitsPerEm / 1000.0));
    }
    const TBytes program = installed->Subset(glyphs, PdfABuildSymbolCmap(table), advances);

    const std::string tag = PdfASubsetTag(name + face.FileName + std::to_string(glyphs.size()));
    std::string postScript = installed->PostScriptName().empty() ? name : installed->PostScriptName();
    postScript.erase(std::remove(postScript.begin(), postScript.end(), ' '), postScript.end());
    const std::string fontName = tag + "+" + postScript;

    auto file = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    PdfSetStreamData(file.get(), program, true);
    file->Dict()->PutInt("Length1", static_cast<int64_t>(program.size()));
    auto fileRef = FDoc->AddRef(std::move(file));

    const double s = 1000.0 / unitsPerEm;
    const auto scaled = [s](double AValue) { return PdfRoundEven(AValue * s); };
    auto descriptor = std::make_unique<TpdfDict>();
    descriptor->PutName("Type", "FontDescriptor");
    descriptor->PutName("FontName", fontName);
    descriptor->PutInt("Flags", 4 | (installed->FixedPitch() ? 1 : 0) | (italic ? 64 : 0));
    auto box = std::make_unique<TpdfArray>();
    box->AddInt(scaled(installed->XMin())).AddInt(scaled(installed->YMin())).AddInt(scaled(installed->XMax())).AddInt(scaled(installed->YMax()));
    descriptor->Put("FontBBox", std::move(box));
    descriptor->PutReal("ItalicAngle", installed->ItalicAngle());
    descriptor->PutInt("Ascent", scaled(installed->Ascender()));
    descriptor->PutInt("Descent", scaled(installed->Descender()));
    descriptor->PutInt("CapHeight", installed->CapHeight() != 0 ? scaled(installed->CapHeight()) : scaled(installed->Ascender()));
    descriptor->PutInt("StemV", bold ? 120 : 80);
    descriptor->Put("FontFile2", std::move(fileRef));
    auto descriptorRef = FDoc->AddRef(std::move(descriptor));

    auto widths = std::make_unique<TpdfArray>();
    for (int c = first; c <= last; ++c) {
        const uint16_t glyph = table[static_cast<size_t>(c)];
        if (glyph == 0)
            widths->AddInt(0);
        else if (glyph < advances.size() && advances[glyph] != -1)
            widths->AddReal(advances[glyph] * 1000.0 / unitsPerEm);
        else
            widths->AddInt(PdfRoundEven(installed->Advance1000(glyph)));
    }
    AFont->PutName("Type", "Font");
    AFont->PutName("Subtype", "TrueType");
    AFont->PutName("BaseFont", fontName);
    AFont->PutInt("FirstChar", first);
    AFont->PutInt("LastChar", last);
    AFont->Put("Widths", std::move(widths));
    AFont->Put("FontDescriptor", std::move(descriptorRef));
    AFont->Remove("Encoding");
    WriteToUnicode(AFont, texts, 1);
    AddNote("Nicht eingebettete Schrift \"" + name + "\" durch \"" + installed->FullName() + "\" ersetzt und eingebettet.");
    return true;
}

}
