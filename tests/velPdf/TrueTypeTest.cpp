/*
 * Checks TpdfTrueType from two sides: installed faces must read as fontTools reads them, and small
 * fonts assembled byte by byte reach edge cases that real faces seldom have. The hand-built path
 * runs from MinimalTables, whose map a test extends or alters, through BuildSfnt to the
 * TpdfTrueType constructor. Subsets are checked on their raw bytes by ExpectSfntStructure, then
 * loaded again by the class itself or by fontTools through FontPeer. Numbers in fonts are
 * big-endian, so the U16, U32, PutU16 and PutU32 helpers serve both the building and the checking.
 */
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "velPdf/Crypt.h"
#include "velPdf/Encoding.h"
#include "velPdf/TrueType.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// KLiberation and KDejaVu have TrueType outlines and can be subset; KNimbus has CFF outlines and
// serves the refusal test.
const char* const KDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const KLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const KNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string Md5Hex(const TBytes& AData)
{
    // No bytes give an empty string instead of the MD5 of nothing, because the peer's lists use ""
    // for a glyph without data.
    if (AData.empty())
        return "";
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : PdfMd5(AData)) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// A glyph's bytes as a subset holds them: padded with zeros to a multiple of 4.
TBytes Padded(TBytes AData)
{
    // Five bytes grow to eight; a size of 0 or 8 stays as it is.
    while (AData.size() % 4)
        AData.push_back(0);
    return AData;
}

// Reads big-endian without a bounds check, so the caller must leave four bytes from APos. The
// casts come before the shifts because a plain byte would be promoted to int, where a value of
// 0x80 or more shifted by 24 reaches the sign bit.
uint32_t U32(const TBytes& AData, size_t APos)
{
    return (uint32_t(AData[APos]) << 24) | (uint32_t(AData[APos + 1]) << 16) | (uint32_t(AData[APos + 2]) << 8) | AData[APos + 3];
}
uint16_t U16(const TBytes& AData, size_t APos) { return static_cast<uint16_t>((AData[APos] << 8) | AData[APos + 1]); }

// Writes the low 16 bits, high byte first, and drops anything above: 0x12345 becomes 23 45.
void PutU16(TBytes& AOut, uint32_t AValue)
{
    AOut.push_back(static_cast<uint8_t>(AValue >> 8));
    AOut.push_back(static_cast<uint8_t>(AValue));
}
void PutU32(TBytes& AOut, uint32_t AValue)
{
    PutU16(AOut, AValue >> 16);
    PutU16(AOut, AValue & 0xFFFF);
}

// A bare sfnt from tables (directory in the map's order; checksums left 0).
TBytes BuildSfnt(const std::map<std::string, TBytes>& ATables)
{
    TBytes out;
    PutU32(out, 0x00010000);
    PutU16(out, static_cast<uint32_t>(ATables.size()));
    // The three search fields stay 0. Fonts built here must load all the same, so the reader may
    // not depend on them.
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    // Table data starts behind the 12-byte header and one 16-byte record per table: with three
    // tables, at byte 60.
    size_t offset = 12 + 16 * ATables.size();
    for (const auto& [tag, data] : ATables) {
        out.insert(out.end(), tag.begin(), tag.end());
        PutU32(out, 0);
        PutU32(out, static_cast<uint32_t>(offset));
        // The record holds the unpadded length while the offset moves on by the padded one: a head
        // of 54 bytes at 60 puts the next table at 116. This rounding must agree with the zero
        // bytes written by the loop below, and both loops must walk the map in the same order.
        PutU32(out, static_cast<uint32_t>(data.size()));
        offset += (data.size() + 3) & ~size_t(3);
    }
    for (const auto& [tag, data] : ATables) {
        out.insert(out.end(), data.begin(), data.end());
        while (out.size() % 4)
            out.push_back(0);
    }
    return out;
}

// head, hhea and maxp of a font of ANumGlyphs glyphs; the rest by the caller.
std::map<std::string, TBytes> MinimalTables(uint16_t ANumGlyphs, uint16_t AUnitsPerEm = 1000)
{
    // Bytes 18 and 19 are unitsPerEm. Bytes 50 and 51, the loca format, stay 0, so a test that
    // adds a loca table gets the short format unless it sets byte 51.
    TBytes head(54, 0);
    head[18] = static_cast<uint8_t>(AUnitsPerEm >> 8);
    head[19] = static_cast<uint8_t>(AUnitsPerEm);
    TBytes hhea(36, 0);
    hhea[4] = 0x07; hhea[5] = 0x3E;  // ascender 1854
    // Six bytes reach just past numGlyphs, which sits in bytes 4 and 5.
    TBytes maxp(6, 0);
    maxp[4] = static_cast<uint8_t>(ANumGlyphs >> 8);
    maxp[5] = static_cast<uint8_t>(ANumGlyphs);
    return {{"head", head}, {"hhea", hhea}, {"maxp", maxp}};
}

// Builds a cmap table with a single subtable. Its offset is 12: four bytes of header plus one
// encoding record of eight. The subtable is copied as given, damaged or not.
TBytes CmapWith(uint16_t APlatform, uint16_t AEncoding, const TBytes& ASubtable)
{
    TBytes cmap;
    PutU16(cmap, 0);
    PutU16(cmap, 1);
    PutU16(cmap, APlatform);
    PutU16(cmap, AEncoding);
    PutU32(cmap, 12);
    cmap.insert(cmap.end(), ASubtable.begin(), ASubtable.end());
    return cmap;
}

// A face read by us answers as fontTools reads it.
void ExpectFaceAsFontTools(const std::string& AFile, int AIndex, const nlohmann::json& ADump)
{
    SCOPED_TRACE(AFile + " #" + std::to_string(AIndex));
    auto f = TpdfTrueType::LoadFromFile(AFile, AIndex);
    const auto& d = ADump;
    EXPECT_EQ(f->UnitsPerEm(), d["unitsPerEm"].get<int>());
    EXPECT_EQ(f->NumGlyphs(), d["numGlyphs"].get<int>());
    EXPECT_EQ(f->Ascender(), d["ascent"].get<int>());
    EXPECT_EQ(f->Descender(), d["descent"].get<int>());
    EXPECT_EQ(f->LineGap(), d["lineGap"].get<int>());
    EXPECT_EQ(f->NumHMetrics(), d["numberOfHMetrics"].get<int>());
    EXPECT_EQ(f->XMin(), d["xMin"].get<int>());
    EXPECT_EQ(f->YMin(), d["yMin"].get<int>());
    EXPECT_EQ(f->XMax(), d["xMax"].get<int>());
    EXPECT_EQ(f->YMax(), d["yMax"].get<int>());
    EXPECT_EQ(f->MacStyle(), d["macStyle"].get<int>());
    EXPECT_EQ(f->IndexToLoc(), d["indexToLocFormat"].get<int>());
    EXPECT_EQ(f->Family(), d["names"]["1"].get<std::string>());
    EXPECT_EQ(f->Subfamily(), d["names"]["2"].get<std::string>());
    EXPECT_EQ(f->FullName(), d["names"]["4"].get<std::string>());
    EXPECT_EQ(f->PostScriptName(), d["names"]["6"].get<std::string>());
    EXPECT_EQ(f->IsCFF(), d["isCFF"].get<bool>());
    // The heights stay 0 when the face has no OS/2 table; 0 then selects the expected fallback of
    // 0.7 or 0.5 times the ascent, rounded.
    int capHeight = 0, xHeight = 0;
    if (d.contains("os2")) {
        EXPECT_EQ(f->Weight(), d["os2"]["weight"].get<int>());
        EXPECT_EQ(f->FsType(), d["os2"]["fsType"].get<int>());
        capHeight = d["os2"]["capHeight"];
        xHeight = d["os2"]["xHeight"];
    }
    const int ascent = d["ascent"];
    EXPECT_EQ(f->CapHeight(), capHeight > 0 ? capHeight : PdfRoundEven(ascent * 0.7));
    EXPECT_EQ(f->XHeight(), xHeight > 0 ? xHeight : PdfRoundEven(ascent * 0.5));
    if (d.contains("italicAngle")) {
        EXPECT_DOUBLE_EQ(f->ItalicAngle(), d["italicAngle"].get<double>());
        EXPECT_EQ(f->FixedPitch(), d["fixedPitch"].get<int>() != 0);
    }
    // The chosen subtable: every code fontTools maps, and nothing more.
    ASSERT_TRUE(d.contains("cmap"));
    EXPECT_EQ(f->CmapPlatform(), d["cmapPlatform"].get<int>());
    EXPECT_EQ(f->CmapEncoding(), d["cmapEncoding"].get<int>());
    EXPECT_EQ(f->SymbolCmap(), d["cmapPlatform"] == 3 && d["cmapEncoding"] == 0);
    // Two steps prove that the maps are equal: every code of fontTools must give its glyph, then
    // the counts must match, which rules out extra codes on our side. Codes mapped to glyph 0 are
    // left out of both counts, since glyph 0 means "no glyph".
    size_t mapped = 0;
    for (auto it = d["cmap"].begin(); it != d["cmap"].end(); ++it) {
        const uint32_t code = static_cast<uint32_t>(std::stoul(it.key()));
        const uint16_t glyph = it.value();
        if (glyph == 0)
            continue;
        ++mapped;
        EXPECT_EQ(f->GlyphIndex(code), glyph) << code;
    }
    size_t ours = 0;
    for (const auto& [code, glyph] : f->Cmap())
        ours += glyph != 0;
    EXPECT_EQ(ours, mapped);
    uint16_t g = 0;
    EXPECT_TRUE(f->HasCmap(d["cmapPlatform"], d["cmapEncoding"]));
    EXPECT_FALSE(f->CmapLookup(7, 7, 0x41, g));
    EXPECT_EQ(g, 0);
    // Advances and glyph bytes.
    const auto& advances = d["advances"];
    // ASSERT stops at the first wrong glyph; a shifted table would otherwise report thousands.
    for (int i = 0; i < f->NumGlyphs(); ++i)
        ASSERT_EQ(f->Advance(i), advances[i].get<int>()) << i;
    // A null list marks a face without glyph data to compare; GlyphData must then be empty rather
    // than fail.
    if (d["glyphs"].is_null()) {
        EXPECT_TRUE(f->GlyphData(1).empty());
    } else {
        for (int i = 0; i < f->NumGlyphs(); ++i)
            ASSERT_EQ(Md5Hex(f->GlyphData(i)), d["glyphs"][i].get<std::string>()) << i;
    }
    // Post names: fontTools marks later repeats with "#n"; the lowest glyph keeps a name.
    const auto& names = d["glyphNames"];
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string name = names[i];
        if (name.find('#') == std::string::npos) {
            ASSERT_EQ(f->GlyphByName(name), i) << name;
        }
    }
    EXPECT_EQ(f->GlyphByName("no such glyph name"), 0);
    // GlyphToUnicode: every mapped glyph has an entry; each entry comes from the cmap or
    // from the glyph's post name.
    auto reverse = f->GlyphToUnicode();
    // Codes of a symbol cmap are not Unicode values, so they are not required to show up in the
    // reverse map.
    if (!f->SymbolCmap()) {
        for (const auto& [code, glyph] : f->Cmap()) {
            if (glyph != 0) {
                EXPECT_TRUE(reverse.count(glyph)) << glyph;
            }
        }
    }
    // A glyph reached from several codes has one entry here, and whichever of its codes was picked
    // is accepted. count() is asked before at(), which would throw for a missing code, and the
    // size check keeps names[glyph] within the list.
    for (const auto& [glyph, code] : reverse) {
        const bool fromCmap = !f->SymbolCmap() && f->Cmap().count(code) && f->Cmap().at(code) == glyph;
        const bool fromName = glyph < names.size() && PdfGlyphNameToUnicode(names[glyph].get<std::string>()) == std::u16string(1, char16_t(code));
        EXPECT_TRUE(fromCmap || fromName) << glyph << " " << code;
    }
}

TEST(PdfTrueType, InstalledFacesReadAsFontToolsReadsThem)
{
    std::vector<std::string> files;
    for (const char* package : {"fonts-liberation2", "fonts-dejavu-core", "fonts-urw-base35"})
        for (const auto& f : PackageFiles(package, {".ttf", ".otf"}))
            files.push_back(f);
    // Fails when the font packages are missing, where the loop would otherwise pass over an empty
    // list.
    ASSERT_GE(files.size(), 40u);
    for (const auto& file : files) {
        auto dump = FontPeer({"dump", file});
        ASSERT_FALSE(dump.is_null()) << file;
        ExpectFaceAsFontTools(file, 0, dump);
    }
}

TEST(PdfTrueType, CollectionsBuiltByFontTools)
{
    TTempDir dir;
    const std::string ttc = dir.File("pair.ttc");
    FontPeer({"collection", ttc, KLiberation, KDejaVu});
    const TBytes data = ReadBytes(ttc);
    EXPECT_EQ(TpdfTrueType::CollectionCount(data), 2u);
    EXPECT_EQ(TpdfTrueType::CollectionCount(ReadBytes(KDejaVu)), 1u);
    ExpectFaceAsFontTools(ttc, 1, FontPeer({"dump", ttc, "1"}));
    const auto first = FontPeer({"dump", ttc, "0"});
    ExpectFaceAsFontTools(ttc, 0, first);
    // An index outside the collection falls back to face 0: 2 is the first one past the two faces,
    // and -1 covers the negative side.
    for (int index : {5, -1, 2}) {
        TpdfTrueType f(data, index);
        EXPECT_EQ(f.FullName(), first["names"]["4"].get<std::string>()) << index;
        EXPECT_EQ(f.NumGlyphs(), first["numGlyphs"].get<int>()) << index;
    }
    // A subset of a collection's face is a single font.
    TpdfTrueType second(data, 1);
    TBytes sub = second.Subset({second.GlyphIndex('A')});
    // The result must start with the plain TrueType version and not with the collection tag
    // "ttcf".
    EXPECT_EQ(U32(sub, 0), 0x00010000u);
}

TEST(PdfTrueType, SymbolSubtableAnswersTheSymbolArea)
{
    TTempDir dir;
    const std::string file = dir.File("symbol.ttf");
    FontPeer({"symbol", file});
    auto f = TpdfTrueType::LoadFromFile(file);
    EXPECT_TRUE(f->SymbolCmap());
    EXPECT_EQ(f->GlyphIndex(0xF041), 1);
    // A byte code is also looked up at 0xF000 plus the code, so 0x41 finds the glyph at 0xF041.
    EXPECT_EQ(f->GlyphIndex(0x41), 1);
    EXPECT_EQ(f->GlyphIndex(0x42), 2);
    // A lookup that kept just the low byte would take 0x141 for 0x41 and answer 1.
    EXPECT_EQ(f->GlyphIndex(0x141), 0);
    EXPECT_TRUE(f->HasChar(0x41));
    auto reverse = f->GlyphToUnicode();
    // Nothing from the cmap (which would give U+F041): the post names A and B answer.
    EXPECT_EQ(reverse.at(1), 0x41u);
    EXPECT_EQ(reverse.at(2), 0x42u);
    ExpectFaceAsFontTools(file, 0, FontPeer({"dump", file}));
}

TEST(PdfTrueType, TooShortAndTablelessFilesFail)
{
    // The cases climb step by step: 11 bytes are one short of a header; 12 zero bytes make a
    // header that lists no tables; the collection announces one face but ends before its offset;
    // the last header announces nine tables and ends two bytes into the first record. The messages
    // are compared word for word.
    struct TCase {
        TBytes Data;
        const char* Message;
    } cases[] = {
        {TBytes(11, 0), "Schriftdatei ist zu kurz."},
        {TBytes(12, 0), "Keine TrueType/OpenType-Schrift (head/hhea/maxp fehlen)."},
        {TBytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 1}, "Schriftdaten beschädigt (Lesen hinter dem Ende)."},
        {TBytes{0, 1, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 'h', 'e'}, "Schriftdaten beschädigt (Lesen hinter dem Ende)."},
    };
    for (const auto& c : cases) {
        try {
            TpdfTrueType f(c.Data);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const EpdfFontError& e) {
            EXPECT_STREQ(e.what(), c.Message);
        }
    }
}

TEST(PdfTrueType, HeadAndOs2ValuesAndRights)
{
    // A unitsPerEm of 0 would divide by zero when widths are scaled; the font is expected to
    // report 1000 instead.
    auto tables = MinimalTables(3, 0);
    // Ten bytes end right after fsType, the last field this test needs from OS/2.
    TBytes os2(10, 0);
    os2[1] = 1;                       // version 1: no heights
    os2[4] = 0x02; os2[5] = 0x58;     // weight 600
    os2[8] = 0x01; os2[9] = 0x04;     // fsType 0x0104
    tables["OS/2"] = os2;
    TBytes hmtx;
    PutU16(hmtx, 500);
    PutU16(hmtx, 0);
    tables["hmtx"] = hmtx;
    // Bytes 34 and 35 of hhea count the long metrics. There is one, the 500 above, and it answers
    // even for glyph 7 of a font with three glyphs.
    tables["hhea"][35] = 1;
    TBytes post(32, 0);
    post[1] = 3;                      // version 3
    // The angle is a signed 16.16 number: its upper half 0xFFF4 is 65524 - 65536 = -12.
    post[4] = 0xFF; post[5] = 0xF4;   // italic angle -12
    tables["post"] = post;
    TpdfTrueType f(BuildSfnt(tables));
    EXPECT_EQ(f.UnitsPerEm(), 1000);
    EXPECT_DOUBLE_EQ(f.Advance1000(0), 500);
    EXPECT_EQ(f.Advance(7), 500);     // the last long metric applies to later glyphs
    // OS/2 version 1 has no heights, so they follow from the ascender 1854: 0.7 times it is
    // 1297.8, rounded to 1298, and half of it is 927.
    EXPECT_EQ(f.CapHeight(), 1298);
    EXPECT_EQ(f.XHeight(), 927);
    // macStyle is 0 here, so bold follows from the weight of 600 alone and italic from the angle;
    // the loop below shows that 599 is not bold.
    EXPECT_TRUE(f.IsBold());
    EXPECT_TRUE(f.IsItalic());
    EXPECT_DOUBLE_EQ(f.ItalicAngle(), -12);
    EXPECT_TRUE(f.CanEmbed());
    EXPECT_FALSE(f.CanSubset());
    EXPECT_TRUE(f.GlyphData(0).empty());  // no loca and glyf
    EXPECT_EQ(f.GlyphByName("A"), 0);     // post version 3 names nothing
    // Each right depends on its own bit: 0x0002 forbids embedding, 0x0100 forbids subsetting.
    // CanSubset can therefore be true where CanEmbed is false, and a caller has to ask both.
    struct TRights {
        uint16_t FsType;
        bool Embed, Subset;
    } rights[] = {{0x0002, false, true}, {0x0004, true, true}, {0x0008, true, true}, {0x0000, true, true}, {0x0104, true, false}};
    for (const auto& r : rights) {
        tables["OS/2"][8] = static_cast<uint8_t>(r.FsType >> 8);
        tables["OS/2"][9] = static_cast<uint8_t>(r.FsType);
        tables["OS/2"][5] = 0x57;  // 599
        TpdfTrueType g(BuildSfnt(tables));
        EXPECT_EQ(g.CanEmbed(), r.Embed) << r.FsType;
        EXPECT_EQ(g.CanSubset(), r.Subset) << r.FsType;
        EXPECT_FALSE(g.IsBold());
    }
}

TEST(PdfTrueType, PostNamesKeepTheLowestGlyph)
{
    auto tables = MinimalTables(10);
    TBytes post(32, 0);
    post[1] = 2;  // version 2.0
    PutU16(post, 10);
    // Indexes below 258 are the standard Macintosh names, 0 being .notdef; 258 is the first string
    // stored in the table and 259 the second. Index 300 has no string, so glyph 4 stays nameless
    // without spoiling the font. Glyphs 5 and 9 share "a", and the lower one must win.
    for (int g = 0; g < 10; ++g)
        PutU16(post, g == 5 || g == 9 ? 258 : g == 3 ? 259 : g == 4 ? 300 : 0);
    post.push_back(1);
    post.push_back('a');
    // The length byte says 5 but three letters follow. The table is 60 bytes long, needs no
    // padding and sorts last, so the file really ends here and the name is what remains of it.
    post.push_back(5);
    post.insert(post.end(), {'c', 'u', 't'});  // cut by the end of the table
    tables["post"] = post;
    TpdfTrueType f(BuildSfnt(tables));
    EXPECT_EQ(f.GlyphByName("a"), 5);
    EXPECT_EQ(f.GlyphByName("cut"), 3);
    EXPECT_EQ(f.GlyphByName(".notdef"), 0);
    // An unknown name gives 0, the same answer as .notdef, so a caller cannot tell the two apart.
    EXPECT_EQ(f.GlyphByName("b"), 0);
}

TEST(PdfTrueType, CmapFormatsAndRanking)
{
    // Format 4: one segment 0xFFF0..0xFFFF by delta; 0xFFFF itself maps nothing.
    TBytes f4;
    // The length field stays 0, so the codes below are found only if the reader does not rely on
    // it.
    PutU16(f4, 4); PutU16(f4, 0); PutU16(f4, 0);
    PutU16(f4, 2); PutU16(f4, 0); PutU16(f4, 0); PutU16(f4, 0);
    PutU16(f4, 0xFFFF);  // endCode
    PutU16(f4, 0);       // reservedPad
    PutU16(f4, 0xFFF0);  // startCode
    // Sums wrap at 16 bits. The delta is 17, so 0xFFF0 gives 0x10001, which is glyph 1, and 0xFFFE
    // gives 0x1000F, which is glyph 15.
    PutU16(f4, static_cast<uint16_t>(1 - 0xFFF0));  // idDelta: 0xFFF0 -> glyph 1
    PutU16(f4, 0);       // idRangeOffset
    auto tables = MinimalTables(20);
    tables["cmap"] = CmapWith(3, 1, f4);
    TpdfTrueType f(BuildSfnt(tables));
    EXPECT_EQ(f.GlyphIndex(0xFFF0), 1);
    EXPECT_EQ(f.GlyphIndex(0xFFFE), 15);
    EXPECT_EQ(f.Cmap().count(0xFFFF), 0u);
    uint16_t g = 9;
    EXPECT_TRUE(f.CmapLookup(3, 1, 0xFFF1, g));
    EXPECT_EQ(g, 2);
    // Asking for a subtable the font lacks must also reset g, here from 2 to 0, so that a caller
    // does not go on with the previous glyph.
    EXPECT_FALSE(f.CmapLookup(3, 10, 0xFFF1, g));
    EXPECT_EQ(g, 0);
    EXPECT_FALSE(f.HasCmap(3, 10));

    // Format 0 counts as a subtable with entries; (1,0) is chosen when alone.
    TBytes f0;
    // The length 262 is six header bytes plus one glyph byte for each of the 256 codes.
    PutU16(f0, 0); PutU16(f0, 262); PutU16(f0, 0);
    for (int c = 0; c < 256; ++c)
        f0.push_back(c == 'A' ? 3 : 0);
    tables["cmap"] = CmapWith(1, 0, f0);
    TpdfTrueType mac(BuildSfnt(tables));
    EXPECT_TRUE(mac.HasCmap(1, 0));
    EXPECT_EQ(mac.GlyphIndex('A'), 3);
    EXPECT_EQ(mac.Cmap().size(), 256u);  // glyph 0 recorded too
}

// Hostile subtables: overlapping format 4 segments and format 12 groups expand a bounded
// number of codes in all.
TEST(PdfTrueType, CmapExpansionIsBounded)
{
    TBytes f12;
    PutU16(f12, 12); PutU16(f12, 0); PutU32(f12, 0); PutU32(f12, 0);
    const uint32_t groups = 20000;
    PutU32(f12, groups);
    // Each group covers the same 200001 codes, so expanding all 20000 would mean some four
    // thousand million writes for a map that stays at 200001 entries. Group i starts at glyph i,
    // so the glyph left at 0x10000 tells which group wrote last.
    for (uint32_t i = 0; i < groups; ++i) {
        PutU32(f12, 0x10000);
        PutU32(f12, 0x10000 + 200000);
        PutU32(f12, i);
    }
    auto tables = MinimalTables(20);
    tables["cmap"] = CmapWith(3, 10, f12);
    TpdfTrueType f(BuildSfnt(tables));
    EXPECT_EQ(f.Cmap().size(), 200001u);
    // The budget stopped the walk part-way through: group 11 is the last one written.
    EXPECT_EQ(f.GlyphIndex(0x10000), (PdfMaxCmapCodes - 1) / 200001);

    // The same with format 4: 30000 segments, each from 1 to 0xFFFE, would come to almost two
    // thousand million codes. The doubled count, 60000, still fits its 16-bit field.
    const uint32_t segments = 30000;
    TBytes f4;
    PutU16(f4, 4); PutU16(f4, 0); PutU16(f4, 0);
    PutU16(f4, segments * 2); PutU16(f4, 0); PutU16(f4, 0); PutU16(f4, 0);
    for (uint32_t i = 0; i < segments; ++i) PutU16(f4, 0xFFFE);
    PutU16(f4, 0);
    for (uint32_t i = 0; i < segments; ++i) PutU16(f4, 1);
    for (uint32_t i = 0; i < segments; ++i) PutU16(f4, i);
    for (uint32_t i = 0; i < segments; ++i) PutU16(f4, 0);
    tables["cmap"] = CmapWith(3, 1, f4);
    TpdfTrueType g(BuildSfnt(tables));
    // The first segment alone fills all 0xFFFE codes, so stopping early must not lose any of them.
    EXPECT_EQ(g.Cmap().size(), 0xFFFEu);
    uint16_t glyph = 0;
    EXPECT_TRUE(g.CmapLookup(3, 1, 5, glyph));
}

// ---- Subsetting ----

// Checks a subset file's structure: table order, directory fields, checksums.
void ExpectSfntStructure(const TBytes& ASub, size_t AExpectedTables)
{
    ASSERT_GE(ASub.size(), 12u);
    EXPECT_EQ(U32(ASub, 0), 0x00010000u);
    const uint16_t n = U16(ASub, 4);
    EXPECT_EQ(n, AExpectedTables);
    // Finds the largest power of two not above n, from which the three search fields follow. For
    // nine tables it is 8, so the fields are 128, 3 and 144 - 128 = 16.
    uint16_t power = 1, log2 = 0;
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    EXPECT_EQ(U16(ASub, 6), 16 * power);
    EXPECT_EQ(U16(ASub, 8), log2);
    EXPECT_EQ(U16(ASub, 10), 16 * n - 16 * power);
    std::string previous;
    for (uint16_t i = 0; i < n; ++i) {
        const size_t e = 12 + 16 * i;
        const std::string tag(ASub.begin() + e, ASub.begin() + e + 4);
        // Strictly rising tags rule out duplicates as well as a wrong order.
        EXPECT_LT(previous, tag);
        previous = tag;
        const uint32_t offset = U32(ASub, e + 8), length = U32(ASub, e + 12);
        EXPECT_EQ(offset % 4, 0u);
        // The sum is taken in 64 bits so that it cannot wrap, and ASSERT is needed because the
        // next line copies that range.
        ASSERT_LE(uint64_t(offset) + length, ASub.size());
        TBytes table(ASub.begin() + offset, ASub.begin() + offset + length);
        // Bytes 8 to 11 of head hold the adjustment for the whole file, which is worked out after
        // the table checksums; head's own checksum counts them as 0.
        if (tag == "head")
            table[8] = table[9] = table[10] = table[11] = 0;
        EXPECT_EQ(U32(ASub, e + 4), PdfSfntChecksum(table, 0, table.size())) << tag;
    }
    EXPECT_EQ(ASub.size() % 4, 0u);
    // The adjustment is chosen so that the complete file, with it in place, sums to this constant
    // of the sfnt format.
    EXPECT_EQ(PdfSfntChecksum(ASub, 0, ASub.size()), 0xB1B0AFBAu);
}

TEST(PdfTrueTypeSubset, CompositesLoadInFontToolsAndFreeType)
{
    for (const char* file : {KLiberation, KDejaVu}) {
        SCOPED_TRACE(file);
        auto f = TpdfTrueType::LoadFromFile(file);
        std::vector<uint16_t> wanted;
        std::vector<std::string> args{"closure", file};
        for (uint32_t cp : {0x41u, 0x66u, 0xC4u, 0xC5u, 0xE9u, 0x1D5u, 0x1C4u, 0x20ACu}) {
            wanted.push_back(f->GlyphIndex(cp));
            args.push_back(std::to_string(wanted.back()));
        }
        // The first id past the end, added after the peer's arguments were collected, so the
        // expected set does not know of it.
        wanted.push_back(static_cast<uint16_t>(f->NumGlyphs()));  // ignored
        wanted.push_back(wanted[0]);                              // repeated
        const auto closure = FontPeer(args).get<std::vector<int>>();
        const TBytes sub = f->Subset(wanted);
        ExpectSfntStructure(sub, 12);  // all but cmap
        TTempDir dir;
        const std::string out = dir.File("sub.ttf");
        WriteBytes(out, sub);
        const auto back = FontPeer({"readback", out});
        ASSERT_FALSE(back.is_null());
        EXPECT_EQ(back["tags"], nlohmann::json({"OS/2", "cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "name", "post", "prep"}));
        const std::set<int> kept(closure.begin(), closure.end());
        // Eight code points and glyph 0 make nine glyphs at most; more than nine shows that parts
        // of composites were added.
        EXPECT_GT(kept.size(), 9u);
        // Glyph ids are not renumbered: a kept glyph has its padded bytes at its old id, and a
        // dropped one is empty.
        for (int g = 0; g < f->NumGlyphs(); ++g)
            ASSERT_EQ(back["glyphs"][g].get<std::string>(), kept.count(g) ? Md5Hex(Padded(f->GlyphData(g))) : "") << g;
        EXPECT_EQ(back["postFormat"].get<double>(), 3.0);
        TCommandResult scan = RunCommand("fc-scan --format '%{family}|%{fontformat}' " + Quote(out));
        EXPECT_EQ(scan.ExitCode, 0) << scan.Output;
        EXPECT_NE(scan.Output.find("TrueType"), std::string::npos) << scan.Output;
        EXPECT_NE(scan.Output.find(f->Family()), std::string::npos) << scan.Output;
    }
}

TEST(PdfTrueTypeSubset, PdfARoadKeepsTheGivenCmapAndAdvances)
{
    auto f = TpdfTrueType::LoadFromFile(KLiberation);
    const uint16_t a = f->GlyphIndex('A'), b = f->GlyphIndex('B'), c = f->GlyphIndex('C');
    TTempDir dir;
    FontPeer({"cmap", dir.File("cmap.bin"), std::to_string(a), std::to_string(b), std::to_string(c)});
    const TBytes cmap = ReadBytes(dir.File("cmap.bin"));
    ASSERT_FALSE(cmap.empty());
    // Indexed by glyph id: -1 keeps the font's own width, 0 is a real width of zero, and ids past
    // the end of the list keep theirs. The size b + 1 relies on 'A' having no higher id than 'B'.
    std::vector<int32_t> advances(b + 1, -1);
    advances[a] = 700;
    advances[b] = 0;
    const TBytes sub = f->Subset({a, b, c}, cmap, advances);
    ExpectSfntStructure(sub, 13);
    WriteBytes(dir.File("sub.ttf"), sub);
    const auto back = FontPeer({"readback", dir.File("sub.ttf")});
    ASSERT_EQ(back["cmaps"].size(), 1u);
    EXPECT_EQ(back["cmaps"][0]["platform"], 3);
    EXPECT_EQ(back["cmaps"][0]["encoding"], 1);
    EXPECT_EQ(back["cmaps"][0]["map"], nlohmann::json({{"65", a}, {"66", b}, {"67", c}}));
    // With changed widths every glyph gets a full metric of its own, so none depends on a shared
    // last one.
    EXPECT_EQ(back["numberOfHMetrics"].get<int>(), f->NumGlyphs());
    for (int g = 0; g < f->NumGlyphs(); ++g) {
        const int expected = g == a ? 700 : g == b ? 0 : f->Advance(g);
        ASSERT_EQ(back["advances"][g].get<int>(), expected) << g;
    }
    // The cmap table is embedded as given.
    TpdfTrueType again(sub);
    EXPECT_EQ(again.TableData("cmap"), cmap);
    EXPECT_EQ(again.GlyphIndex('B'), b);
}

TEST(PdfTrueTypeSubset, LocaFormatSwitchesAbove131068Bytes)
{
    TTempDir dir;
    const std::string file = dir.File("glyphs.ttf");
    FontPeer({"glyphs", file, "3000"});
    auto f = TpdfTrueType::LoadFromFile(file);
    // Padded sizes of the glyphs; pick sets that sum to the two targets (glyph 0 always kept).
    std::vector<uint32_t> size(f->NumGlyphs());
    for (int g = 0; g < f->NumGlyphs(); ++g)
        size[g] = (f->GlyphData(g).size() + 3) & ~3u;
    // The short loca format stores half the offset in 16 bits and so reaches 131070. Glyphs are
    // padded to four bytes, which makes 131068 the largest size that fits and 131072 the first
    // that needs the long format.
    for (uint32_t target : {131068u, 131072u}) {
        SCOPED_TRACE(target);
        const uint32_t units = (target - size[0]) / 4;
        // from[s] is the glyph that first completed a sum of s units of four bytes; -2 means not
        // reachable, -1 is the empty start. Sums run downwards, so from[s - size] still stems from
        // a lower glyph id and no glyph is used twice.
        std::vector<int> from(units + 1, -2);
        from[0] = -1;
        for (int g = 1; g < f->NumGlyphs(); ++g)
            for (int32_t s = units; s >= 0; --s)
                if (from[s] == -2 && s >= int32_t(size[g] / 4) && from[s - size[g] / 4] != -2 && size[g])
                    from[s] = g;
        ASSERT_NE(from[units], -2);
        // Walk back: each step's glyph is distinct, as the 0/1 knapsack chose it.
        std::vector<uint16_t> glyphs;
        for (int32_t s = units; s > 0; s -= size[from[s]] / 4)
            glyphs.push_back(static_cast<uint16_t>(from[s]));
        // The target is met exactly only if none of the chosen glyphs pulls in others as parts.
        const TBytes sub = f->Subset(glyphs);
        TpdfTrueType back(sub);
        EXPECT_EQ(back.TableData("glyf").size(), target);
        EXPECT_EQ(back.IndexToLoc(), target > 131068 ? 1 : 0);
        // loca has one entry per glyph plus a final one that marks the end of the last glyph.
        EXPECT_EQ(back.TableData("loca").size(), (f->NumGlyphs() + 1u) * (target > 131068 ? 4 : 2));
        ExpectSfntStructure(sub, 9);
        WriteBytes(dir.File("sub.ttf"), sub);
        const auto read = FontPeer({"readback", dir.File("sub.ttf")});
        EXPECT_EQ(read["indexToLocFormat"].get<int>(), target > 131068 ? 1 : 0);
        std::set<uint16_t> kept(glyphs.begin(), glyphs.end());
        kept.insert(0);
        for (int g = 0; g < f->NumGlyphs(); ++g)
            ASSERT_EQ(read["glyphs"][g].get<std::string>(), kept.count(g) ? Md5Hex(Padded(f->GlyphData(g))) : "") << g;
    }
}

TEST(PdfTrueTypeSubset, EmptySetKeepsGlyphZero)
{
    auto f = TpdfTrueType::LoadFromFile(KDejaVu);
    TpdfTrueType sub(f->Subset({}));
    EXPECT_EQ(sub.GlyphData(0), f->GlyphData(0));
    // A dropped glyph keeps its id and loca entry but has no bytes, which is why the glyph count
    // stays the same.
    EXPECT_TRUE(sub.GlyphData(f->GlyphIndex('A')).empty());
    EXPECT_EQ(sub.NumGlyphs(), f->NumGlyphs());
    EXPECT_EQ(sub.TableData("loca").size(), (f->NumGlyphs() + 1u) * 2);
}

TEST(PdfTrueTypeSubset, CffOutlinesAreRefused)
{
    TTempDir dir;
    const std::string both = dir.File("both.ttf");
    FontPeer({"cff-glyf", both});
    for (const std::string& file : {std::string(KNimbus), both}) {
        auto f = TpdfTrueType::LoadFromFile(file);
        // Tags have four characters, so the blank belongs to the name. The face loads normally;
        // the refusal comes from Subset.
        EXPECT_TRUE(f->HasTable("CFF "));
        try {
            f->Subset({1});
            ADD_FAILURE() << file;
        } catch (const EpdfFontError& e) {
            EXPECT_STREQ(e.what(), "Teilmengen werden nur für TrueType-Umrisse erzeugt.");
        }
    }
}

// A head table shorter than the 52 bytes the subset rewrites is damaged data.
TEST(PdfTrueTypeSubset, ShortHeadIsRefused)
{
    auto tables = MinimalTables(2);
    // BuildSfnt pads the 51 bytes with one zero, so the missing byte 51 reads as 0, the short loca
    // format.
    tables["head"].resize(51);
    tables["loca"] = TBytes(6, 0);
    tables["glyf"] = TBytes(4, 0);
    // The reader reads head's byte 50 and 51 from the bytes after the table, so the font
    // loads; writing its subset would run past the table.
    TpdfTrueType f(BuildSfnt(tables));
    try {
        f.Subset({1});
        ADD_FAILURE();
    } catch (const EpdfFontError& e) {
        EXPECT_STREQ(e.what(), "Schriftdaten beschädigt (Lesen hinter dem Ende).");
    }
    // 52 bytes are the exact lower limit and must work.
    tables["head"].resize(52);
    TpdfTrueType ok(BuildSfnt(tables));
    EXPECT_FALSE(ok.Subset({1}).empty());
}

TEST(PdfTrueTypeSubset, CompositeEdgesAndPadding)
{
    // Glyph 1: 5 bytes; glyph 2: composite of 3 and of id 5 (= numGlyphs); glyph 3:
    // composite of 4; glyph 4: simple.
    auto tables = MinimalTables(5);
    TBytes glyf;
    std::vector<uint32_t> loca{0};
    // Glyphs are appended without padding, giving offsets such as 5 and 27. The short loca format
    // cannot hold odd offsets, hence the long one set in head further down.
    auto addGlyph = [&](const TBytes& g) {
        glyf.insert(glyf.end(), g.begin(), g.end());
        loca.push_back(static_cast<uint32_t>(glyf.size()));
    };
    auto composite = [](std::vector<uint16_t> parts) {
        // Two bytes 0xFF give a contour count of -1, the mark of a composite, followed by an empty
        // bounding box. Each part takes six bytes, and flag 0x0020 says that another part follows,
        // so the last one lacks it.
        TBytes g{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
        for (size_t i = 0; i < parts.size(); ++i) {
            const uint16_t flags = i + 1 < parts.size() ? 0x0020 : 0;
            PutU16(g, flags);
            PutU16(g, parts[i]);
            g.push_back(0);
            g.push_back(0);
        }
        return g;
    };
    addGlyph({});
    addGlyph({0, 1, 2, 3, 4});
    addGlyph(composite({3, 5}));
    addGlyph(composite({4}));
    addGlyph({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    tables["glyf"] = glyf;
    TBytes locaBytes;
    for (uint32_t o : loca)
        PutU32(locaBytes, o);
    tables["loca"] = locaBytes;
    tables["head"][51] = 1;
    TpdfTrueType f(BuildSfnt(tables));
    // Glyph 2 brings in 3, and 3 brings in 4, so parts must be followed through several levels.
    // Part 5 does not exist and is passed over, while the bytes of glyph 2 stay unchanged.
    TpdfTrueType a(f.Subset({1, 2}));
    EXPECT_EQ(a.GlyphData(1), Padded(f.GlyphData(1)));
    EXPECT_EQ(a.GlyphData(2), Padded(f.GlyphData(2)));
    EXPECT_EQ(a.GlyphData(3), Padded(f.GlyphData(3)));
    EXPECT_EQ(a.GlyphData(4), Padded(f.GlyphData(4)));
    const TBytes newGlyf = a.TableData("glyf");
    // Glyph 0 is empty, so glyph 1 fills bytes 0 to 4 and its padding bytes 5 to 7.
    EXPECT_EQ(TBytes(newGlyf.begin() + 5, newGlyf.begin() + 8), TBytes(3, 0));
    EXPECT_EQ(a.IndexToLoc(), 0);
    const TBytes newLoca = a.TableData("loca");
    // The source had long offsets, but this small result uses the short format, which stores 8 / 2
    // = 4.
    EXPECT_EQ(U16(newLoca, 4), 4);  // glyph 2 at byte 8
    TpdfTrueType b(f.Subset({4}));
    // Parts are followed downwards only: asking for glyph 4 does not bring back the composites
    // that use it.
    EXPECT_TRUE(b.GlyphData(1).empty());
    EXPECT_EQ(b.GlyphData(4), Padded(f.GlyphData(4)));
    ExpectSfntStructure(f.Subset({1}), 5);  // glyf head hhea loca maxp
}

TEST(PdfTrueTypeSubset, TenTablesAndAdvancesOfThreeGlyphs)
{
    auto tables = MinimalTables(3);
    tables["OS/2"] = TBytes(10, 0);
    tables["name"] = TBytes(6, 0);
    TBytes post(40, 0);
    post[1] = 2;
    tables["post"] = post;
    TBytes hmtx;
    for (uint16_t w : {400, 450}) {
        PutU16(hmtx, w);
        PutU16(hmtx, 7);
    }
    PutU16(hmtx, 9);  // the lsb of glyph 2
    tables["hmtx"] = hmtx;
    // Two long metrics for three glyphs: glyph 2 shares the width 450 and has just its left side
    // bearing, 9, stored.
    tables["hhea"][35] = 2;
    tables["loca"] = TBytes(8, 0);
    tables["loca"][3] = 2;  // glyph 0: 4 bytes
    tables["glyf"] = TBytes(4, 1);
    TpdfTrueType f(BuildSfnt(tables));
    // A format 6 subtable that starts at 0x41 and has no entries; it maps nothing and is there to
    // make the tenth table.
    TBytes cmap = CmapWith(3, 1, TBytes{0, 6, 0, 10, 0, 0, 0, 0x41, 0, 0});
    // Glyph 0 keeps 400 through -1, glyph 1 becomes 700, and glyph 2 lies past the list, so it
    // must keep 450 and not inherit the new 700.
    const TBytes sub = f.Subset({}, cmap, {-1, 700});
    ExpectSfntStructure(sub, 10);
    TpdfTrueType s(sub);
    EXPECT_EQ(s.Advance(0), 400);
    EXPECT_EQ(s.Advance(1), 700);
    EXPECT_EQ(s.Advance(2), 450);
    EXPECT_EQ(s.NumHMetrics(), 3);
    const TBytes newHmtx = s.TableData("hmtx");
    // Metrics now take four bytes each, so glyph 2 starts at byte 8 and its bearing sits at byte
    // 10.
    EXPECT_EQ(U16(newHmtx, 10), 9);
    // The table is cut from 40 bytes to its 32-byte header and marked as version 3, which carries
    // no names.
    EXPECT_EQ(s.TableData("post").size(), 32u);
    EXPECT_EQ(U32(s.TableData("post"), 0), 0x00030000u);
    // Eight is the largest power of two within ten tables: 16 * 8 = 128, its logarithm is 3, and
    // 160 - 128 = 32.
    EXPECT_EQ(U16(sub, 6), 128);
    EXPECT_EQ(U16(sub, 8), 3);
    EXPECT_EQ(U16(sub, 10), 32);
}

}
