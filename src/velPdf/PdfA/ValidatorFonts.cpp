// The validator's font rules: the dictionary checks met during scanning, and after all
// content the checks of every font that showed text (embedding, Unicode, cmap subtables,
// CIDSet and CharSet of subsets, glyph presence and widths).

#include <algorithm>
#include <cmath>
#include <map>

#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/Encoding.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

constexpr std::string_view FontCheckSubtypes = ",Type1,MMType1,TrueType,Type3,Type0,CIDFontType0,CIDFontType2,";

std::string FontCheckQuoted(const std::string& ABaseFont)
{
    return "Schrift \"" + ABaseFont + "\"";
}

// A subset tag is six characters and a plus sign, followed by at least one character of name:
// "ABCDEF+Arial" qualifies, "ABCDEF+" does not. The six characters themselves are not examined.
bool FontCheckIsSubset(const std::string& ABaseFont)
{
    return ABaseFont.size() > 7 && ABaseFont[6] == '+';
}

}

// Reads the width a Type3 glyph procedure declares in its opening d0 or d1 operator. A result of
// -1 means unknown: no such procedure, unreadable content, or another operator first. CheckFontUse
// skips its comparison on a negative value.
double PdfAType3ProcWidth(TpdfDocument* ADocument, TpdfDict* AFont, const std::string& AGlyphName)
{
    try {
        TpdfDict* procs = AFont ? ADocument->ResolveDict(AFont->Get("CharProcs")) : nullptr;
        TpdfStream* proc = procs && !AGlyphName.empty() ? ADocument->ResolveStream(procs->Get(AGlyphName)) : nullptr;
        if (!proc)
            return -1;
        TpdfContentParser parser(ADocument->StreamData(proc));
        std::string op;
        while (parser.Next(op)) {
            if (op.empty())
                continue;
            // The horizontal advance is the first operand of both operators: "500 0 d0" yields
            // 500. Only the first operator counts, so the content after it is never parsed.
            if ((op == "d0" || op == "d1") && !parser.Operands().empty())
                if (auto* n = PdfAs<TpdfNumber>(parser.Operands()[0].get()))
                    return n->Value();
            return -1;
        }
    } catch (const std::exception&) {
    }
    return -1;
}

// Looks a code up in /Widths by its distance from /FirstChar: with /FirstChar 32, code 65 is entry
// 33. Codes outside the array and entries that are not numbers give -1, so a caller can tell them
// from a width of 0. AFont must not be null.
double PdfAWidthsEntry(TpdfDocument* ADocument, TpdfDict* AFont, uint32_t ACode)
{
    const int64_t first = PdfARoundNumber(ADocument->ResolveNumber(AFont->Get("FirstChar"), 0));
    TpdfArray* widths = ADocument->ResolveArray(AFont->Get("Widths"));
    if (!widths || static_cast<int64_t>(ACode) < first || static_cast<int64_t>(ACode) - first >= widths->Count())
        return -1;
    auto* n = PdfAs<TpdfNumber>(ADocument->Resolve(widths->Items(static_cast<int>(ACode - first))));
    return n ? n->Value() : -1;
}

// Returns one value for each cmap encoding record, platform ID in the high and encoding ID in the
// low 16 bits, so subtable (3,1) becomes 0x30001. Duplicate records stay in the list, and
// CheckFontUse relies on its length as the number of subtables.
std::vector<uint32_t> PdfACmapSubtables(const TBytes& ACmapTable)
{
    std::vector<uint32_t> out;
    if (ACmapTable.size() <= 3)
        return out;
    const uint32_t count = (ACmapTable[2] << 8) | ACmapTable[3];
    for (uint32_t i = 0; i < count; ++i) {
        // The records follow the four-byte table header and take eight bytes each, so record 1
        // starts at byte 12.
        const size_t at = 4 + 8 * static_cast<size_t>(i);
        // The record count comes from the font and may promise more than the table holds; reading
        // stops at the last whole record.
        if (at + 8 > ACmapTable.size())
            break;
        out.push_back(((uint32_t(ACmapTable[at]) << 8 | ACmapTable[at + 1]) << 16) | (uint32_t(ACmapTable[at + 2]) << 8 | ACmapTable[at + 3]));
    }
    return out;
}

// Checks what the dictionary alone can show, once per font through FChecked. Rules that depend on
// the text actually shown wait for CheckFonts. A Type0 font calls this again for its descendant.
void TValidator::CheckFontDict(TpdfDict* AFont)
{
    if (!AFont || !FChecked.insert(AFont).second)
        return;
    if (FDoc->ResolveName(AFont->Get("Type")) != "Font")
        AddIssue(65, PdfARuleRow(65).Message);
    const std::string subtype = FDoc->ResolveName(AFont->Get("Subtype"));
    if (!PdfAListHas(FontCheckSubtypes, subtype))
        AddIssue(66, PdfARuleRow(66).Message + subtype);
    const std::string baseFont = FDoc->ResolveName(AFont->Get("BaseFont"));
    if (baseFont.empty() && subtype != "Type3")
        AddIssue(67, PdfARuleRow(67).Message);
    TpdfDict* descriptor = DictOf(AFont->Get("FontDescriptor"));

    if (subtype == "Type1" || subtype == "MMType1" || subtype == "TrueType" || subtype == "Type3") {
        const bool embeds = descriptor && (descriptor->Has("FontFile") || descriptor->Has("FontFile2") || descriptor->Has("FontFile3"));
        // A standard font may omit its metrics only while no program is embedded; the subset tag
        // is stripped before the name lookup. Once a font file is present, the three entries are
        // required even under a standard name.
        const bool exempt = PdfStandardFontIndex(PdfStripSubsetTag(baseFont)) >= 0 && !embeds;
        if (!exempt) {
            if (!AFont->Has("FirstChar"))
                AddIssue(68, PdfARuleRow(68).Message);
            if (!AFont->Has("LastChar"))
                AddIssue(69, PdfARuleRow(69).Message);
            const int64_t first = PdfARoundNumber(FDoc->ResolveNumber(AFont->Get("FirstChar"), 0));
            const int64_t last = PdfARoundNumber(FDoc->ResolveNumber(AFont->Get("LastChar"), -1));
            TpdfArray* widths = FDoc->ResolveArray(AFont->Get("Widths"));
            // /FirstChar 32 and /LastChar 255 call for exactly 224 widths. When both are missing,
            // the defaults 0 and -1 give an expected count of 0.
            if (!widths || widths->Count() != last - first + 1)
                AddIssue(70, PdfARuleRow(70).Message);
        }
    }

    if (subtype == "Type0") {
        TpdfArray* descendants = FDoc->ResolveArray(AFont->Get("DescendantFonts"));
        TpdfDict* descendant = descendants && descendants->Count() > 0 ? DictOf(descendants->Items(0)) : nullptr;
        TpdfObject* encoding = FDoc->Resolve(AFont->Get("Encoding"));
        auto* encodingName = PdfAs<TpdfName>(encoding);
        const std::string encName = encodingName ? encodingName->Value() : std::string();
        // The two Identity CMaps work with any character collection, so neither the collection
        // comparison nor the CMap rules below concern them.
        if (descendant && encName != "Identity-H" && encName != "Identity-V") {
            TpdfDict* fontInfo = DictOf(descendant->Get("CIDSystemInfo"));
            auto* cmap = PdfAs<TpdfStream>(encoding);
            TpdfDict* cmapInfo = cmap ? DictOf(cmap->Dict()->Get("CIDSystemInfo")) : nullptr;
            if (fontInfo && cmapInfo) {
                auto text = [&](TpdfDict* AInfo, const char* AKey) {
                    auto* s = PdfAs<TpdfString>(FDoc->Resolve(AInfo->Get(AKey)));
                    return s ? s->AsText() : std::string();
                };
                // From PDF/A-2 on the CMap's supplement must also cover the CIDFont's.
                if (text(fontInfo, "Registry") != text(cmapInfo, "Registry") || text(fontInfo, "Ordering") != text(cmapInfo, "Ordering") ||
                    (FPart >= 2 && FDoc->ResolveNumber(fontInfo->Get("Supplement"), 0) > FDoc->ResolveNumber(cmapInfo->Get("Supplement"), 0)))
                    AddIssue(72, PdfARuleRow(72).Message);
            }
            if (cmap) {
                // The writing mode the CMap's dictionary declares is the one its program sets.
                const int64_t declared = PdfARoundNumber(FDoc->ResolveNumber(cmap->Dict()->Get("WMode"), 0));
                int64_t written = 0;
                try {
                    written = PdfACMapProgramWMode(FDoc->StreamData(cmap));
                } catch (const std::exception&) {
                    // A CMap program that cannot be read is treated as agreeing with its
                    // dictionary, so the failure does not show up as a writing-mode mismatch.
                    written = declared;
                }
                if (written != declared)
                    AddIssue(159, "CMap: /WMode " + std::to_string(declared) + " im Verzeichnis, " + std::to_string(written) +
                                      " im CMap-Programm.");
            }
            if (FPart == 1 && encodingName)
                AddIssue(74, PdfARuleRow(74).Message + encName);
        }
        if (descendant) {
            // The descendant has no link back to its Type0 font, yet text is recorded under the
            // Type0 dictionary. This field lends the parent to the nested call, which stores it in
            // FCidMapMissing for CheckFonts to look up.
            FCurrentType0 = AFont;
            CheckFontDict(descendant);
            FCurrentType0 = nullptr;
        }
        // The descriptor belongs to the descendant, so the checks below have run in the nested
        // call.
        return;
    }

    if (!descriptor)
        return;
    if (TpdfStream* file3 = FDoc->ResolveStream(descriptor->Get("FontFile3"))) {
        const std::string kind = FDoc->ResolveName(file3->Dict()->Get("Subtype"));
        // A bare CFF program is allowed in every part; an OpenType wrapper only from part 2 on.
        if (kind != "Type1C" && kind != "CIDFontType0C" && !(kind == "OpenType" && FPart >= 2))
            AddIssue(71, PdfARuleRow(71).Message + kind);
    }
    // Judged once the pages are scanned: a font that only showed invisible text needs no map.
    if (subtype == "CIDFontType2" && !AFont->Has("CIDToGIDMap") && (descriptor->Has("FontFile2") || FPart == 1))
        FCidMapMissing.push_back(FCurrentType0);
    // A CIDToGIDMap is a stream or the name Identity.
    if (auto* map = PdfAs<TpdfName>(FDoc->Resolve(AFont->Get("CIDToGIDMap"))); subtype == "CIDFontType2" && map && map->Value() != "Identity")
        AddIssue(73, PdfARuleRow(73).Message);
    if (subtype == "TrueType") {
        // The bit of value 4 in /Flags marks a symbolic font, and CheckFontUse reads the same bit
        // when it judges the cmap. Without /Flags the font counts as nonsymbolic here.
        const bool symbolic = (PdfARoundNumber(FDoc->ResolveNumber(descriptor->Get("Flags"), 0)) & 4) != 0;
        if (!symbolic) {
            TpdfObject* encoding = FDoc->Resolve(AFont->Get("Encoding"));
            std::string encName;
            TpdfDict* encDict = PdfAs<TpdfDict>(encoding);
            if (auto* name = PdfAs<TpdfName>(encoding))
                encName = name->Value();
            else if (encDict)
                encName = FDoc->ResolveName(encDict->Get("BaseEncoding"));
            // An encoding dictionary is judged by its /BaseEncoding, and one that lacks it fails.
            // /Differences is refused only in part 1.
            if ((encName != "MacRomanEncoding" && encName != "WinAnsiEncoding") || (FPart == 1 && encDict && encDict->Has("Differences")))
                AddIssue(80, PdfARuleRow(80).Message);
        } else if (AFont->Has("Encoding")) {
            AddIssue(81, PdfARuleRow(81).Message);
        }
    }
}

// Notes which codes a font shows, for CheckFonts to judge once scanning is over. Only the
// private-use rule is decided here, because it depends on the marked content open at this moment.
void TValidator::RecordCodes(TpdfDict* AFont, const TBytes& ABytes, int ARenderMode)
{
    TpdfFont* model = FFontCache->Get(AFont);
    if (!model)
        return;
    // FFontIndex holds positions in FFonts, which keeps the fonts in order of first use. Indexes
    // stay valid as the vector grows; the reference taken below does not, so it must not outlive
    // this call.
    auto [it, added] = FFontIndex.try_emplace(AFont, FFonts.size());
    if (added)
        FFonts.emplace_back(AFont, TpdfAFontUse{});
    TpdfAFontUse& use = FFonts[it->second].second;
    // Text render mode 3 paints nothing. Such text still counts for the Unicode rules but not for
    // embedding, glyph presence or widths.
    const bool visible = ARenderMode != 3;
    if (visible)
        use.Rendered = true;
    // Level A of parts 2 and 3: a private-use character stands in a replacement text.
    const bool needActual = FLevel == u'A' && (FPart == 2 || FPart == 3) &&
                            std::find(FMarkedActual.begin(), FMarkedActual.end(), true) == FMarkedActual.end();
    for (const TpdfCharCode& code : model->ReadCodes(ABytes)) {
        if (needActual && PdfAHasPrivateUse(PdfUtf16ToUtf8(model->UnicodeStrict(code.Code))))
            AddIssue(161, PdfARuleRow(161).Message);
        // The map value says whether the code was ever visible and only goes from false to true. A
        // code first shown invisibly and later painted is therefore checked, and Order lists it
        // once.
        auto [entry, fresh] = use.Codes.try_emplace(code.Code, visible);
        if (fresh)
            use.Order.push_back(code.Code);
        else if (visible)
            entry->second = true;
    }
}

// Judges the recorded fonts after all content has been scanned; run earlier, Rendered and the code
// lists would be incomplete.
void TValidator::CheckFonts()
{
    FProgramsParsed = 0;
    for (TpdfDict* parent : FCidMapMissing) {
        auto it = parent ? FFontIndex.find(parent) : FFontIndex.end();
        // Only a font that was recorded but never painted is excused. A missing parent, or a font
        // no text was recorded for, is still reported.
        if (it == FFontIndex.end() || FFonts[it->second].second.Rendered)
            AddIssue(73, PdfARuleRow(73).Message);
    }
    FCidMapMissing.clear();
    for (const auto& [dict, use] : FFonts)
        CheckFontUse(dict, use);
    // The parsed programs serve only the loop above, so their memory is released here.
    FFontModels.clear();
}

// Tells whether a Type0 font uses one of the Adobe CJK collections, where a CID has a known
// character of its own. CheckFontUse then accepts codes without a Unicode mapping at levels A and
// U.
bool PdfACjkCollectionFont(TpdfDocument* ADocument, TpdfDict* AType0, int32_t APart)
{
    TpdfArray* descendants = ADocument->ResolveArray(AType0->Get("DescendantFonts"));
    TpdfDict* cidFont = descendants && descendants->Count() > 0 ? ADocument->ResolveDict(descendants->Items(0)) : nullptr;
    TpdfDict* info = cidFont ? ADocument->ResolveDict(cidFont->Get("CIDSystemInfo")) : nullptr;
    if (!info)
        return false;
    auto text = [&](TpdfDict* AInfo, const char* AKey) {
        const auto* value = PdfAs<TpdfString>(ADocument->Resolve(AInfo->Get(AKey)));
        return value ? value->AsText() : std::string();
    };
    if (text(info, "Registry") != "Adobe" || !PdfAListHas(",GB1,CNS1,Japan1,Korea1,", text(info, "Ordering")))
        return false;
    TpdfStream* cmap = ADocument->ResolveStream(AType0->Get("Encoding"));
    // Without an embedded CMap, or in part 1, the CIDFont's collection decides alone. Otherwise
    // the CMap has to name the same collection and supplement.
    if (!cmap || APart == 1)
        return true;
    TpdfDict* own = ADocument->ResolveDict(cmap->Dict()->Get("CIDSystemInfo"));
    // The different defaults -1 and -2 keep two missing supplements from counting as equal.
    return own && text(own, "Registry") == "Adobe" && text(own, "Ordering") == text(info, "Ordering") &&
           PdfARoundNumber(ADocument->ResolveNumber(own->Get("Supplement"), -1)) == PdfARoundNumber(ADocument->ResolveNumber(info->Get("Supplement"), -2));
}

// Judges one font against the codes recorded for it: Type3 fonts by their procedures alone, others
// by embedding, Unicode values, cmap subtables, subset lists and finally each painted glyph. A
// painted font without a program ends after the first of these, since the rest would only repeat
// that finding.
void TValidator::CheckFontUse(TpdfDict* AFont, const TpdfAFontUse& AUse)
{
    TpdfFont* font = FFontCache->Get(AFont);
    if (!font)
        return;
    const std::string& base = font->BaseFont();
    if (FDoc->ResolveName(AFont->Get("Subtype")) == "Type3") {
        for (uint32_t code : AUse.Order) {
            if (!AUse.Codes.at(code))
                continue;
            const double procWidth = PdfAType3ProcWidth(FDoc, AFont, font->GlyphName(code));
            const double dictWidth = PdfAWidthsEntry(FDoc, AFont, code);
            // A difference of up to one unit is tolerated: 500 against 501 passes, 500 against 502
            // is reported. A negative width means one side is unknown, and nothing is compared.
            if (procWidth >= 0 && dictWidth >= 0 && std::fabs(procWidth - dictWidth) > 1)
                AddIssue(79, "Type3-Schrift: Breite " + PdfAFormatReal(dictWidth) + " im Verzeichnis, " + PdfAFormatReal(procWidth) +
                                 " in der Glyphenprozedur.");
        }
        if (FPart == 1 && FLevel == u'A' && !AUse.Codes.empty() && !AFont->Has("ToUnicode"))
            AddIssue(84, PdfARuleRow(84).Message);
        return;
    }
    if (AUse.Rendered && !font->FontFile()) {
        AddIssue(75, FontCheckQuoted(base) + " ist nicht eingebettet.");
        return;
    }
    const bool type0 = font->Kind() == fkType0;
    const bool levelAU = FLevel == u'A' || FLevel == u'U';

    // Each embedded program is parsed once per validation, however many fonts share it.
    TpdfTrueType* ttf = nullptr;
    TpdfFontProgram* program = nullptr;
    if (font->FontFile()) {
        auto& models = FFontModels[font->FontFile()];
        // Loaded is set even when no model came out, so a program that yields nothing is not
        // parsed again for the next font that shares it.
        if (!models.Loaded) {
            PdfLoadFontProgram(FDoc, font, models.TrueType, models.Program);
            models.Loaded = true;
            if (models.TrueType || models.Program)
                ++FProgramsParsed;
        }
        ttf = models.TrueType.get();
        program = models.Program.get();
    }
    // An OpenType file with CFF outlines is left out, so the cmap, CIDSet and .notdef rules below
    // see only fonts with TrueType outlines.
    TpdfTrueType* sfnt = ttf && !ttf->HasTable("CFF ") ? ttf : nullptr;

    const bool cjkCollection = type0 && PdfACjkCollectionFont(FDoc, AFont, FPart);
    for (uint32_t code : AUse.Order) {
        // All recorded codes are judged here, invisible ones included, since text extraction reads
        // them too.
        std::u16string text = font->UnicodeStrict(code);
        // A simple font without /Encoding draws the glyph its program's own encoding names;
        // without a Unicode map that glyph name gives the text.
        if (!type0 && !sfnt && program && !AFont->Has("Encoding") && !AFont->Has("ToUnicode"))
            if (const std::string name = program->GlyphName(program->GidByCode(static_cast<int32_t>(code))); !name.empty())
                text = PdfGlyphNameToUnicode(name);
        // A simple font's unmapped code is turned into U+0000, so it is reported as the forbidden
        // value 0 (issue 85) and issue 84 in this loop remains for Type0 fonts.
        if (text.empty() && !type0)
            text = std::u16string(1, u'\0');
        if (levelAU && text.empty() && !cjkCollection)
            AddIssue(84, FontCheckQuoted(base) + ": Zeichen ohne Unicode-Zuordnung.");
        else if ((levelAU || FPart == 4) && text.find_first_of(std::u16string(u"\0\uFEFF\uFFFE", 3)) != std::u16string::npos)
            AddIssue(85, FontCheckQuoted(base) + ": Unicode-Wert 0, FEFF oder FFFE.");
    }
    // Only a font that was never painted gets here without a program; the remaining checks all
    // need one.
    if (!font->FontFile())
        return;
    const std::string subtype = FDoc->ResolveName(AFont->Get("Subtype"));

    if (sfnt && subtype == "TrueType") {
        const std::vector<uint32_t> tables = PdfACmapSubtables(sfnt->TableData("cmap"));
        const size_t n = tables.size();
        const auto has = [&](uint32_t AId) { return std::find(tables.begin(), tables.end(), AId) != tables.end(); };
        const bool has30 = has(0x30000), has31 = has(0x30001), has10 = has(0x10000);
        if ((font->Flags() & 4) != 0) {
            // For symbolic fonts part 1 wants exactly one subtable. Parts 2 and 3 also accept
            // several if (3,0) is among them, and part 4 wants (3,0) or (1,0).
            if ((FPart == 1 && n != 1) || ((FPart == 2 || FPart == 3) && n != 1 && !has30) || (FPart == 4 && !has30 && !has10))
                AddIssue(82, PdfARuleRow(82).Message);
        } else if (((FPart == 2 || FPart == 3) && (n == 0 || (has30 && n < 2))) || (FPart == 4 && !has31 && !has10)) {
            // Nonsymbolic fonts in parts 2 and 3 need a subtable besides (3,0), so a lone (3,0)
            // fails while (3,0) with (1,0) passes. Part 4 wants (3,1) or (1,0); part 1 sets no
            // rule here.
            AddIssue(83, PdfARuleRow(83).Message);
        }
    }

    TpdfDict* descriptor = font->Descriptor();
    const std::string ownBase = FDoc->ResolveName(font->Dict()->Get("BaseFont"));
    // A font that only showed invisible text is exempt from embedding and so from its subset's CIDSet.
    if (type0 && descriptor && FPart <= 3 && AUse.Rendered && FontCheckIsSubset(ownBase)) {
        TpdfStream* cidSet = FDoc->ResolveStream(descriptor->Get("CIDSet"));
        // The entry is mandatory only in part 1. Parts 2 and 3 let it be absent but check it when
        // it is there.
        if (!cidSet) {
            if (FPart == 1)
                AddIssue(78, PdfARuleRow(78).Message);
        } else if (sfnt && font->CidToGidIdentity()) {
            // With an identity mapping CIDs equal glyph indices, so the program's glyph count
            // gives the CIDs to expect. Under any other mapping that conclusion fails, and the set
            // is not examined.
            const TBytes bits = FDoc->StreamData(cidSet);
            for (int32_t cid = 1; cid < sfnt->NumGlyphs(); ++cid) {
                const size_t byte = static_cast<size_t>(cid) / 8;
                // The first CID of a byte sits in its highest bit: CID 10 is byte 1, mask 0x20.
                // Bytes past the end of the stream count as unset. CID 0 is not asked for, and the
                // first gap ends the search.
                if (byte >= bits.size() || !(bits[byte] & (0x80 >> (cid % 8)))) {
                    AddIssue(78, "CIDSet nennt nicht alle CIDs des Schriftprogramms.");
                    break;
                }
            }
        }
    }
    // A subset has a CharSet; an empty one names none, and one that misses a glyph the text
    // shows lists not the subset. A glyph the program holds but no text shows is not asked for.
    if (font->Kind() == fkType1 && descriptor && FPart == 1 && FontCheckIsSubset(ownBase)) {
        const auto* charSet = PdfAs<TpdfString>(FDoc->Resolve(descriptor->Get("CharSet")));
        bool complete = charSet && !charSet->Bytes().empty();
        if (complete && program) {
            // The added slash closes the last name, so whole names can be searched: "/A/" is found
            // in "/A/B/" but not in "/Aacute/".
            const std::string names = charSet->AsText() + "/";
            for (auto it = AUse.Order.begin(); it != AUse.Order.end() && complete; ++it) {
                double width = -1;
                const int32_t glyph = PdfAGlyphOfCode(font, ttf, program, *it, width);
                const std::string name = glyph >= 0 ? program->GlyphName(glyph) : std::string();
                // Codes that reach no glyph, or a glyph without a name, cannot be missing from the
                // list and so do not make it incomplete.
                complete = name.empty() || name == ".notdef" || names.find("/" + name + "/") != std::string::npos;
            }
        }
        if (!complete)
            AddIssue(77, PdfARuleRow(77).Message);
    }

    for (uint32_t code : AUse.Order) {
        if (!AUse.Codes.at(code))
            continue;
        // Without a usable model of a simple font's program, no statement about its glyphs is
        // possible, so nothing is reported.
        if (!type0 && !sfnt && !program)
            continue;
        double progWidth = -1;
        const int32_t glyph = PdfAGlyphOfCode(font, ttf, program, code, progWidth);
        if (glyph >= 0) {
            const double w = font->Width(code);
            // The width the font dictionary gives must match the program's advance within one
            // unit; a negative program width is unknown and skipped.
            if (progWidth >= 0 && std::fabs(w - progWidth) > 1)
                AddIssue(79, FontCheckQuoted(base) + ": Breite " + PdfAFormatReal(w) + " im Verzeichnis, " + PdfAFormatReal(progWidth) +
                                 " im Schriftprogramm.");
            continue;
        }
        AddIssue(76, FontCheckQuoted(base) + ": Glyphe fehlt im Schriftprogramm.");
        // A symbolic TrueType font reached through its (3,0) subtable names no glyph.
        const std::string name = type0 || (sfnt && sfnt->HasCmap(3, 0)) ? std::string() : font->GlyphName(code);
        // Code without a glyph falls back to .notdef. A simple font whose encoding still names a
        // real glyph gets only the missing-glyph issue; with no name, or in a Type0 font, the text
        // counts as referring to .notdef itself.
        if (type0 || name.empty() || name == ".notdef")
            AddIssue(86, FontCheckQuoted(base) + ": Verweis auf .notdef.");
        // Glyph 0 is what gets drawn instead, so the dictionary width is compared with its
        // advance: 600 declared against 500 for .notdef adds a width issue to the missing glyph.
        if (sfnt && sfnt->NumGlyphs() > 0) {
            const double w = font->Width(code), notdef = sfnt->Advance1000(0);
            if (std::fabs(w - notdef) > 1)
                AddIssue(79, FontCheckQuoted(base) + ": Breite " + PdfAFormatReal(w) + " im Verzeichnis, .notdef " + PdfAFormatReal(notdef) + ".");
        }
    }
}

}
