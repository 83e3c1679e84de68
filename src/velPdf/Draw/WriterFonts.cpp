/*
 * Encodes text as glyph numbers, measures it, and writes the objects a PDF needs to show and
 * extract it. The font set keeps one font per key and owns it, handing out plain pointers. A font
 * reserves a placeholder object so that pages can refer to it early, and gathers the glyphs used
 * while encoding. Finish builds the widths, the text map and, where possible, a reduced font
 * program from those glyphs, then replaces the placeholder. Text must therefore be encoded before
 * Finish, as glyphs first used later are not in these objects.
 */
#include "velPdf/Draw/WriterFonts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Core/Utf8.h"
#include "velPdf/Crypt.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/SystemFonts.h"
#include "velPdf/Filters.h"
#include "velPdf/TrueType.h"

namespace velPdf {

namespace {

int64_t WriterRound(double AValue) { return static_cast<int64_t>(std::nearbyint(AValue)); }

std::string WriterHex4(uint32_t AValue)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", AValue & 0xFFFF);
    return buf;
}

// Appends in big-endian order, as both font tables and two-byte text codes require. Bits above the
// low 16 are dropped.
void WriterPutU16(TBytes& AOut, uint32_t AValue)
{
    AOut.push_back(static_cast<uint8_t>(AValue >> 8));
    AOut.push_back(static_cast<uint8_t>(AValue));
}

void WriterPutU32(TBytes& AOut, uint32_t AValue)
{
    WriterPutU16(AOut, AValue >> 16);
    WriterPutU16(AOut, AValue & 0xFFFF);
}

// Overwrites four bytes that must already exist; used for directory entries and the head checksum,
// whose values are known only after their place has been laid out.
void WriterSetU32(TBytes& AOut, size_t APos, uint32_t AValue)
{
    for (int k = 0; k < 4; ++k)
        AOut[APos + k] = static_cast<uint8_t>(AValue >> (24 - 8 * k));
}

std::string WriterWithoutBlanks(const std::string& AText)
{
    std::string out;
    for (char c : AText)
        if (c != ' ')
            out.push_back(c);
    return out;
}

std::unique_ptr<TpdfStream> WriterStream(const TBytes& AData)
{
    auto s = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    PdfSetStreamData(s.get(), AData, true);
    return s;
}

}

std::vector<uint32_t> PdfCodePoints(std::u16string_view AText)
{
    std::vector<uint32_t> out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        const uint32_t c = AText[i];
        // A high surrogate is joined only with a low one directly after it. D83D DE00 gives 10000
        // + (3D << 10) + 200 = 1F600 in hexadecimal. An unpaired surrogate passes through as its
        // own value.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < AText.size() && AText[i + 1] >= 0xDC00 && AText[i + 1] <= 0xDFFF) {
            out.push_back(0x10000 + ((c - 0xD800) << 10) + (uint32_t(AText[i + 1]) - 0xDC00));
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::vector<uint32_t> PdfCodePoints(std::string_view AUtf8)
{
    std::vector<uint32_t> out;
    size_t at = 0;
    char32_t c;
    while (Velmora::Core::NextCodePoint(AUtf8, at, c))
        out.push_back(c);
    return out;
}

// The reverse of the pairing above: for 1F600, v is F600, whose upper bits 3D give D83D and whose
// lower ten bits 200 give DE00. The value must not exceed 10FFFF, or the surrogates would leave
// their ranges.
std::u16string PdfCodePointToUtf16(uint32_t ACodePoint)
{
    if (ACodePoint < 0x10000)
        return std::u16string(1, static_cast<char16_t>(ACodePoint));
    const uint32_t v = ACodePoint - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), static_cast<char16_t>(0xDC00 + (v & 0x3FF))};
}

// Cuts one face out of a collection, because a PDF font program holds a single font. Data not
// starting with "ttcf" is returned unchanged.
TBytes PdfSingleFaceSfnt(const TpdfTrueType& AFont)
{
    const TBytes& data = AFont.Data();
    if (data.size() < 4 || !(data[0] == 't' && data[1] == 't' && data[2] == 'c' && data[3] == 'f'))
        return data;
    // ISO/IEC 14496-22 §5.1: the table directory of one face, tags in ascending order
    // (the table map is sorted), each table on a four-byte boundary.
    const auto& tables = AFont.Tables();
    const uint16_t n = static_cast<uint16_t>(tables.size());
    uint16_t entrySelector = 0;
    // Finds the largest power of two not above n. For 10 tables the selector is 3, the search
    // range 8 * 16 = 128, and the remainder written below 160 - 128 = 32.
    while ((2u << entrySelector) <= n)
        ++entrySelector;
    const uint16_t searchRange = static_cast<uint16_t>((1u << entrySelector) * 16);
    TBytes out;
    WriterPutU32(out, AFont.IsCFF() ? 0x4F54544F : 0x00010000);
    WriterPutU16(out, n);
    WriterPutU16(out, searchRange);
    WriterPutU16(out, entrySelector);
    WriterPutU16(out, static_cast<uint16_t>(n * 16 - searchRange));
    const size_t directory = out.size();
    // The directory is reserved first and filled in as the tables are appended, since their
    // offsets are not known before. Its end, 12 + 16 * n, is already a multiple of four.
    out.resize(directory + 16 * size_t(n));
    size_t headAt = 0;
    bool hasHead = false;
    size_t i = 0;
    for (const auto& [tag, table] : tables) {
        TBytes body = AFont.TableData(tag);
        if (tag == "head" && body.size() >= 12) {
            // The head table holds a checksum over the whole font. It has to be zero while the
            // table and the file are summed, so it is cleared in this copy and set at the very
            // end.
            body[8] = body[9] = body[10] = body[11] = 0;
            headAt = out.size();
            hasHead = true;
        }
        const size_t entry = directory + 16 * i++;
        for (int k = 0; k < 4; ++k)
            out[entry + k] = static_cast<uint8_t>(tag[k]);
        WriterSetU32(out, entry + 4, PdfSfntChecksum(body, 0, body.size()));
        WriterSetU32(out, entry + 8, static_cast<uint32_t>(out.size()));
        // The entry records the length without the padding bytes, which are added only so that the
        // next table starts on a four-byte boundary.
        WriterSetU32(out, entry + 12, static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        while (out.size() % 4 != 0)
            out.push_back(0);
    }
    // Comes after the last table and entry are written, as any later change would invalidate the
    // sum. The constant minus the sum is the value the font format prescribes for this field.
    if (hasHead)
        WriterSetU32(out, headAt + 8, 0xB1B0AFBAu - PdfSfntChecksum(out, 0, out.size()));
    return out;
}

TpdfWriterFont::TpdfWriterFont(std::unique_ptr<TpdfTrueType> AFont) : FFont(std::move(AFont))
{
    // The embedding permission is checked before the font can be used, so no text gets encoded
    // with a font that could not be written out.
    if (!FFont->CanEmbed())
        throw EpdfError("Die Schrift \"" + FFont->FullName() + "\" darf laut Lizenz nicht eingebettet werden.");
}

TpdfWriterFont::~TpdfWriterFont() = default;

// Writes two bytes per character, the glyph number itself, which fits the Identity-H encoding set
// in Finish. Characters without a glyph are written as 0 but not recorded. When several characters
// share a glyph, the first one encoded decides what text extraction yields.
TBytes TpdfWriterFont::Encode(std::string_view AText)
{
    TBytes out;
    for (uint32_t c : PdfCodePoints(AText)) {
        const uint16_t g = FFont->GlyphIndex(c);
        WriterPutU16(out, g);
        if (g != 0 && !FUsed.count(g))
            FUsed.emplace(g, PdfCodePointToUtf16(c));
    }
    return out;
}

double TpdfWriterFont::TextWidth(const std::vector<uint32_t>& ACodePoints, double ASize) const
{
    double sum = 0;
    for (uint32_t c : ACodePoints)
        sum += FFont->Advance1000(FFont->GlyphIndex(c));
    // Advances are in thousandths of the font size: glyphs of 500 and 250 at size 12 measure 750 *
    // 12 / 1000 = 9.
    return sum * ASize / 1000;
}

double TpdfWriterFont::TextWidth(std::string_view AText, double ASize) const { return TextWidth(PdfCodePoints(AText), ASize); }

double TpdfWriterFont::Ascent(double ASize) const { return FFont->Ascender() * ASize / FFont->UnitsPerEm(); }

double TpdfWriterFont::Descent(double ASize) const { return FFont->Descender() * ASize / FFont->UnitsPerEm(); }

double TpdfWriterFont::LineHeight(double ASize) const
{
    // The descender is negative below the baseline, so subtracting it adds its depth. With 2048
    // units per em, 1500 + 500 + 48 at size 12 gives a line height of 12.
    return double(FFont->Ascender() - FFont->Descender() + FFont->LineGap()) * ASize / FFont->UnitsPerEm();
}

// Collects the characters the font cannot show, repeated as often as they occur. Control
// characters up to 31, such as line breaks, are not reported.
std::string TpdfWriterFont::Missing(std::string_view AText) const
{
    std::string out;
    for (uint32_t c : PdfCodePoints(AText))
        if (c > 31 && !FFont->HasChar(c))
            Velmora::Core::AppendUtf8(out, c);
    return out;
}

// Reserves the number with a null object that Finish later replaces. Only the latest document is
// remembered, so Finish has to run for one document before a number is requested for another. The
// recorded glyphs are kept across that change.
int32_t TpdfWriterFont::ObjectNumber(TpdfDocument* ADocument)
{
    if (FNum < 0 || ADocument != FDocument) {
        FDocument = ADocument;
        FNum = ADocument->AddObject(std::make_unique<TpdfNull>());
        FFinished = false;
    }
    return FNum;
}

// Derives six capital letters from the used glyphs and the font name, so the same subset gets the
// same tag on every run. A digest byte of 200 gives 200 % 26 = 18, the letter S.
std::string TpdfWriterFont::SubsetTag() const
{
    TBytes bytes;
    for (const auto& [g, text] : FUsed)
        WriterPutU16(bytes, g);
    const std::string& ps = FFont->PostScriptName();
    bytes.insert(bytes.end(), ps.begin(), ps.end());
    const TBytes digest = PdfMd5(bytes);
    std::string tag;
    for (int i = 0; i < 6; ++i)
        tag.push_back(static_cast<char>('A' + digest[i] % 26));
    return tag;
}

void TpdfWriterFont::Finish()
{
    // A font whose object number was never requested adds nothing to the document, and a repeated
    // call does not write the objects twice.
    if (!FDocument || FNum < 0 || FFinished)
        return;
    FFinished = true;
    TpdfDocument& doc = *FDocument;
    const TpdfTrueType& f = *FFont;
    std::vector<uint16_t> ids;
    for (const auto& [g, text] : FUsed)
        ids.push_back(g);

    std::string base = WriterWithoutBlanks(f.PostScriptName());
    if (base.empty())
        base = WriterWithoutBlanks(f.FullName());
    if (base.empty())
        base = "Font";
    // Scales font units to the thousandths PDF expects: at 2048 units per em an advance of 1024
    // becomes 500.
    const double k = 1000.0 / f.UnitsPerEm();

    auto program = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    // A CFF face is embedded whole, so its name gets no subset tag. The TrueType branch puts the
    // tag before the name, and it does so before the descriptor and font dictionaries are built,
    // because all of them have to carry the same name.
    if (f.IsCFF()) {
        program->Dict()->PutName("Subtype", "OpenType");
        PdfSetStreamData(program.get(), PdfSingleFaceSfnt(f), true);
    } else {
        base = SubsetTag() + "+" + base;
        const TBytes data = f.CanSubset() ? FFont->Subset(ids) : PdfSingleFaceSfnt(f);
        program->Dict()->PutInt("Length1", static_cast<int64_t>(data.size()));
        PdfSetStreamData(program.get(), data, true);
    }

    auto descriptor = std::make_unique<TpdfDict>();
    descriptor->PutName("Type", "FontDescriptor");
    descriptor->PutName("FontName", base);
    // 32 marks a nonsymbolic font, 1 a fixed pitch and 64 italic, so a fixed-pitch italic font
    // gets 97.
    descriptor->PutInt("Flags", 32 + (f.FixedPitch() ? 1 : 0) + (f.IsItalic() ? 64 : 0));
    auto bbox = std::make_unique<TpdfArray>();
    bbox->AddInt(WriterRound(f.XMin() * k)).AddInt(WriterRound(f.YMin() * k)).AddInt(WriterRound(f.XMax() * k)).AddInt(WriterRound(f.YMax() * k));
    descriptor->Put("FontBBox", std::move(bbox));
    descriptor->PutReal("ItalicAngle", f.ItalicAngle());
    descriptor->PutInt("Ascent", WriterRound(f.Ascender() * k));
    descriptor->PutInt("Descent", WriterRound(f.Descender() * k));
    descriptor->PutInt("CapHeight", WriterRound(f.CapHeight() * k));
    descriptor->PutInt("StemV", f.IsBold() ? 140 : 80);
    descriptor->PutRef(f.IsCFF() ? "FontFile3" : "FontFile2", doc.AddObject(std::move(program)), 0);

    auto widths = std::make_unique<TpdfArray>();
    for (size_t i = 0; i < ids.size();) {
        size_t j = i;
        auto run = std::make_unique<TpdfArray>();
        // Consecutive glyph numbers share one width list behind their first number: 5, 6, 7 and 20
        // become 5 [a b c] 20 [d]. The j == i test takes the first glyph without looking at a
        // predecessor, so each pass moves forward.
        while (j < ids.size() && (j == i || ids[j] == ids[j - 1] + 1)) {
            run->AddInt(WriterRound(f.Advance(ids[j]) * k));
            ++j;
        }
        widths->AddInt(ids[i]);
        widths->Add(std::move(run));
        i = j;
    }

    auto info = std::make_unique<TpdfDict>();
    info->Put("Registry", std::make_unique<TpdfString>(TBytes{'A', 'd', 'o', 'b', 'e'}));
    info->Put("Ordering", std::make_unique<TpdfString>(TBytes{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'}));
    info->PutInt("Supplement", 0);

    auto cid = std::make_unique<TpdfDict>();
    cid->PutName("Type", "Font");
    cid->PutName("Subtype", f.IsCFF() ? "CIDFontType0" : "CIDFontType2");
    cid->PutName("BaseFont", base);
    cid->Put("CIDSystemInfo", std::move(info));
    cid->PutRef("FontDescriptor", doc.AddObject(std::move(descriptor)), 0);
    cid->PutInt("DW", 1000);
    cid->Put("W", std::move(widths));
    // The codes in the text are already glyph numbers, hence Identity. The entry belongs to
    // CIDFontType2 only and is left out for CFF.
    if (!f.IsCFF())
        cid->PutName("CIDToGIDMap", "Identity");

    std::string cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                       "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // A bfchar block may hold at most 100 entries, so 250 glyphs are split into blocks of 100, 100
    // and 50. Each entry maps a glyph number to UTF-16, with a character above FFFF written as its
    // two surrogates, such as D83DDE00.
    for (size_t i = 0; i < ids.size(); i += 100) {
        const size_t end = std::min(ids.size(), i + 100);
        cmap += std::to_string(end - i) + " beginbfchar\n";
        for (size_t j = i; j < end; ++j) {
            cmap += "<" + WriterHex4(ids[j]) + "> <";
            for (char16_t u : FUsed.at(ids[j]))
                cmap += WriterHex4(u);
            cmap += ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";

    auto type0 = std::make_unique<TpdfDict>();
    type0->PutName("Type", "Font");
    type0->PutName("Subtype", "Type0");
    type0->PutName("BaseFont", base);
    type0->PutName("Encoding", "Identity-H");
    auto descendants = std::make_unique<TpdfArray>();
    descendants->Add(std::make_unique<TpdfRef>(doc.AddObject(std::move(cid)), 0));
    type0->Put("DescendantFonts", std::move(descendants));
    type0->PutRef("ToUnicode", doc.AddObject(WriterStream(TBytes(cmap.begin(), cmap.end()))), 0);
    // Replacing the placeholder last lets the references already made through ObjectNumber lead to
    // the finished font.
    doc.ReplaceObject(FNum, std::move(type0));
}

TpdfWriterFonts::TpdfWriterFonts(TpdfSystemFonts* AIndex) : FIndex(AIndex) {}

TpdfWriterFonts::~TpdfWriterFonts() = default;

// A known key returns the existing font and ignores AData, so a key must stand for the same bytes
// throughout. The fonts are held through owning pointers, so the returned address stays valid as
// the list grows, for as long as this set lives. A font that fails to load throws before anything
// is stored.
TpdfWriterFont* TpdfWriterFonts::FromData(const std::string& AKey, TBytes AData, int32_t AIndex)
{
    const std::string key = AKey + "#" + std::to_string(AIndex);
    if (auto it = FByKey.find(key); it != FByKey.end())
        return it->second;
    auto font = std::make_unique<TpdfWriterFont>(std::make_unique<TpdfTrueType>(std::move(AData), AIndex));
    TpdfWriterFont* result = font.get();
    FFonts.push_back(std::move(font));
    FByKey.emplace(key, result);
    return result;
}

TpdfWriterFont* TpdfWriterFonts::FromFile(const std::string& AFileName, int32_t AIndex)
{
    // Looks up the same key FromData builds, which saves reading the file again for a face already
    // loaded.
    if (auto it = FByKey.find(AFileName + "#" + std::to_string(AIndex)); it != FByKey.end())
        return it->second;
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        throw std::system_error(errno, std::generic_category(), AFileName);
    TBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::system_error(errno, std::generic_category(), AFileName);
    return FromData(AFileName, std::move(data), AIndex);
}

// Families that resolve to the same face share one font object and thus one set of used glyphs.
// Without an index of its own, the set uses the process-wide one.
TpdfWriterFont* TpdfWriterFonts::System(const std::string& AFamily, bool ABold, bool AItalic)
{
    TpdfSystemFonts& index = FIndex ? *FIndex : PdfSystemFonts();
    TpdfFontFace face;
    if (!index.FindWithFallback(AFamily, ABold, AItalic, face))
        throw EpdfError("Keine Schrift für \"" + AFamily + "\" gefunden.");
    return FromFile(face.FileName, face.Index);
}

void TpdfWriterFonts::Finish()
{
    for (auto& f : FFonts)
        f->Finish();
}

}
