/*
 * Compares the glyph ids and widths that PdfAGlyphOfCode finds with those fontTools reads from the
 * same font. Each test wraps a font file in a one-page PDF, takes the font from a TpdfFontCache,
 * and lets PdfLoadFontProgram fill a TrueType object, a font program or both, which then go into
 * the glyph lookup. Simple and CID fonts, CFF and Type 1 programs, broken font files and special
 * cmap subtables are covered. A missing glyph shows as id -1 with width -1. The tests need Python
 * with fontTools and the system fonts named below.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velPdf/Document.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/Programs/FontProgram.h"
#include "velPdf/TrueType.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

const char* const FontRoutinesLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const FontRoutinesNimbusOtf = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const FontRoutinesNimbusT1 = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";

// What fontTools reads: for each character its glyph id in the best cmap and the advance in
// thousandths of the em; for a CFF font the glyph ids in its charset order too.
const char* const FontRoutinesPeer = R"(
import json, sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
cmap = font.getBestCmap()
order = font.getGlyphOrder()
upem = font['head'].unitsPerEm
out = {'numGlyphs': len(order), 'chars': {}, 'gids': []}
for ch in sys.argv[2]:
    name = cmap.get(ord(ch))
    gid = font.getGlyphID(name) if name else 0
    out['chars'][ch] = [gid, font['hmtx'][name][0] * 1000.0 / upem if name else -1]
for gid in range(0, 40):
    out['gids'].append(font['hmtx'][order[gid]][0] * 1000.0 / upem)
json.dump(out, sys.stdout)
)";

// Writes the peer script into the temporary directory, runs it on the font and parses its standard
// output as JSON. In "chars" each character holds a pair, glyph id then width; in "gids" the index
// is the glyph id, for the first 40 glyphs only. The exit code is tested with EXPECT because
// ASSERT works only in functions returning void.
nlohmann::json FontRoutinesRead(const TTempDir& ADir, const std::string& AFont, const std::string& AChars)
{
    WriteText(ADir.File("peer.py"), FontRoutinesPeer);
    const TCommandResult r = RunCommand("/usr/bin/python3 " + Quote(ADir.File("peer.py")) + " " + Quote(AFont) + " " + Quote(AChars));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return nlohmann::json::parse(r.Output);
}

// Length counts the data bytes alone, not the line break before endstream. The string is built
// from iterators, so zero bytes in a font survive. AExtra is pasted straight after the number and
// therefore has to start with a space.
std::string FontRoutinesStream(const TBytes& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + AExtra + " >>\nstream\n" + std::string(AData.begin(), AData.end()) + "\nendstream";
}

// A document whose object 4 is the font dictionary given, object 5 its descriptor with the
// font file key, object 6 the font file, object 7 a descendant when AFont names one.
std::unique_ptr<TpdfDocument> FontRoutinesDocument(const std::string& AFont, const std::string& AFileKey, const TBytes& AFile,
                                                   const std::string& AFileExtra = {}, const std::string& ADescendant = "<< >>")
{
    // The position in this list is the object number that the references rely on: "6 0 R" in the
    // descriptor means the sixth entry. Inserting an object before the end would shift them all.
    // Without a descendant, object 7 is an empty dictionary that nothing refers to.
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf({
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /Font << /F1 4 0 R >> >> >>", AFont,
        "<< /Type /FontDescriptor /FontName /X /Flags 32 /" + AFileKey + " 6 0 R >>", FontRoutinesStream(AFile, AFileExtra),
        ADescendant})));
}

}

TEST(PdfAFontRoutines, TrueTypeSimpleAndCidFontsAgreeWithFontTools)
{
    TTempDir dir;
    const std::string chars = "AZaz09.,!&";
    const auto peer = FontRoutinesRead(dir, FontRoutinesLiberation, chars);
    const TBytes file = ReadBytes(FontRoutinesLiberation);

    // A simple TrueType font with WinAnsi: glyph names to Unicode, the (3,1) subtable.
    auto simple = FontRoutinesDocument("<< /Type /Font /Subtype /TrueType /BaseFont /X /Encoding /WinAnsiEncoding /FontDescriptor 5 0 R >>",
                                       "FontFile2", file);
    // Get returns a raw pointer, so the cache and its document stay in scope for as long as the
    // font is used.
    TpdfFontCache cache(simple.get());
    TpdfFont* font = cache.Get(simple->ResolveDict(simple->GetObject(4)));
    std::unique_ptr<TpdfTrueType> tt;
    std::unique_ptr<TpdfFontProgram> program;
    // The call reports through its last two arguments: a TrueType file fills tt and leaves program
    // null.
    PdfLoadFontProgram(simple.get(), font, tt, program);
    ASSERT_NE(tt, nullptr);
    EXPECT_EQ(program, nullptr);
    for (char ch : chars) {
        double width = 0;
        // The cast to uint8_t comes first because a plain char may be signed, and a code above 127
        // would otherwise turn into a huge number.
        const int32_t glyph = PdfAGlyphOfCode(font, tt.get(), nullptr, static_cast<uint8_t>(ch), width);
        EXPECT_EQ(glyph, peer["chars"][std::string(1, ch)][0].get<int>()) << ch;
        // Both sides are in thousandths of the em: an advance of 1024 units in an em of 2048 is
        // 500. The same division on both sides allows so small a tolerance.
        EXPECT_NEAR(width, peer["chars"][std::string(1, ch)][1].get<double>(), 1e-9) << ch;
    }

    // A CID font with an identity map: the code is the glyph; glyph 0 and ids past the
    // glyph count are missing.
    auto cid = FontRoutinesDocument("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
                                    "FontFile2", file, {},
                                    "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R /CIDToGIDMap /Identity >>");
    TpdfFontCache cidCache(cid.get());
    TpdfFont* cidFont = cidCache.Get(cid->ResolveDict(cid->GetObject(4)));
    PdfLoadFontProgram(cid.get(), cidFont, tt, program);
    ASSERT_NE(tt, nullptr);
    // Stops at 39 because the peer lists only glyphs 0 to 39; glyph 0 is left to the loop on
    // missing codes below.
    for (int gid = 1; gid < 40; ++gid) {
        double width = 0;
        EXPECT_EQ(PdfAGlyphOfCode(cidFont, tt.get(), nullptr, static_cast<uint32_t>(gid), width), gid);
        EXPECT_NEAR(width, peer["gids"][gid].get<double>(), 1e-9) << gid;
    }
    const int count = peer["numGlyphs"].get<int>();
    // Glyph ids run from 0 to count - 1, so count itself is the first one past the end and catches
    // an off-by-one in the range check.
    for (uint32_t code : {0u, static_cast<uint32_t>(count), static_cast<uint32_t>(count + 5)}) {
        double width = 0;
        EXPECT_EQ(PdfAGlyphOfCode(cidFont, tt.get(), nullptr, code, width), -1) << code;
        // Width starts at 0, so -1 shows that the lookup wrote it even though it found no glyph.
        EXPECT_EQ(width, -1) << code;
    }
}

TEST(PdfAFontRoutines, CffAndType1ProgramsAgreeWithFontTools)
{
    TTempDir dir;
    const std::string chars = "AZaz09.,";
    const auto peer = FontRoutinesRead(dir, FontRoutinesNimbusOtf, chars);

    // The OpenType face as a Type0 font: CFF outlines, glyphs by CID through the program.
    auto otf = FontRoutinesDocument("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [7 0 R] >>",
                                    "FontFile3", ReadBytes(FontRoutinesNimbusOtf), " /Subtype /OpenType",
                                    "<< /Type /Font /Subtype /CIDFontType0 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                                    "/Ordering (Identity) /Supplement 0 >> /FontDescriptor 5 0 R >>");
    TpdfFontCache cache(otf.get());
    TpdfFont* font = cache.Get(otf->ResolveDict(otf->GetObject(4)));
    std::unique_ptr<TpdfTrueType> tt;
    std::unique_ptr<TpdfFontProgram> program;
    PdfLoadFontProgram(otf.get(), font, tt, program);
    // An OpenType face with CFF outlines fills both results: tt for the container with its tables,
    // program for the outlines inside. Both are passed on to the lookup.
    ASSERT_NE(tt, nullptr);
    ASSERT_NE(program, nullptr);
    for (int gid = 1; gid < 40; ++gid) {
        double width = 0;
        EXPECT_EQ(PdfAGlyphOfCode(font, tt.get(), program.get(), static_cast<uint32_t>(gid), width), gid);
        EXPECT_NEAR(width, peer["gids"][gid].get<double>(), 1e-6) << gid;
    }

    // The bare CFF program as a simple Type 1C font: glyphs by the names of the standard
    // encoding, as the OpenType face's cmap reaches them.
    auto cff = FontRoutinesDocument("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>", "FontFile3",
                                    tt->TableData("CFF "), " /Subtype /Type1C");
    TpdfFontCache cffCache(cff.get());
    TpdfFont* cffFont = cffCache.Get(cff->ResolveDict(cff->GetObject(4)));
    // Starts null and has to stay null, since a bare CFF program has no TrueType tables. The
    // program pointer is reused and from here on holds the bare CFF instead of the OpenType face's
    // outlines.
    std::unique_ptr<TpdfTrueType> none;
    PdfLoadFontProgram(cff.get(), cffFont, none, program);
    EXPECT_EQ(none, nullptr);
    ASSERT_NE(program, nullptr);
    // This font dictionary has no Encoding entry, so the characters must be reached through the
    // program's glyph names. The ids still equal those of the OpenType face because the CFF table
    // was taken from it unchanged.
    for (char ch : chars) {
        double width = 0;
        EXPECT_EQ(PdfAGlyphOfCode(cffFont, nullptr, program.get(), static_cast<uint8_t>(ch), width),
                  peer["chars"][std::string(1, ch)][0].get<int>())
            << ch;
        EXPECT_NEAR(width, peer["chars"][std::string(1, ch)][1].get<double>(), 1e-6) << ch;
    }

    // The Type 1 face of the same family: its glyphs carry the names and widths of the
    // OpenType face (the URW fonts are cut from one source). Its first CharStrings entry
    // is a real glyph with id 0, and .notdef is refused by name.
    TBytes t1 = ReadBytes(FontRoutinesNimbusT1);
    const std::string text(t1.begin(), t1.end());
    // Length1 covers the clear text up to and including "eexec" and the one line-end byte after
    // it, hence 5 + 1. Found at offset 1000, it gives Length1 1006 and Length2 the file size less
    // 1006. All the rest counts as Length2, which leaves 0 for Length3.
    const size_t eexec = text.find("eexec") + 6;
    auto type1 = FontRoutinesDocument("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>", "FontFile", t1,
                                      " /Length1 " + std::to_string(eexec) + " /Length2 " + std::to_string(t1.size() - eexec) + " /Length3 0");
    TpdfFontCache t1Cache(type1.get());
    TpdfFont* t1Font = t1Cache.Get(type1->ResolveDict(type1->GetObject(4)));
    PdfLoadFontProgram(type1.get(), t1Font, none, program);
    ASSERT_NE(program, nullptr);
    for (char ch : chars) {
        double width = 0;
        const int32_t glyph = PdfAGlyphOfCode(t1Font, nullptr, program.get(), static_cast<uint8_t>(ch), width);
        // Here 0 is a valid answer, so only a negative id means missing. The assertion also has to
        // come before GlyphName, which is asked for the glyph's name with this id.
        ASSERT_GE(glyph, 0) << ch;
        // Names are compared instead of ids, because the Type 1 file numbers its glyphs in its own
        // order: "A" has id 0 here.
        EXPECT_EQ(program->GlyphName(glyph), t1Font->GlyphName(static_cast<uint8_t>(ch)));
        EXPECT_NEAR(width, peer["chars"][std::string(1, ch)][1].get<double>(), 1e-6) << ch;
    }
    EXPECT_EQ(program->GidByName("A"), 0);
    double width = 0;
    // Code 1 reaches no usable glyph. As id 0 belongs to the real "A", the failure can only be
    // told by -1.
    EXPECT_EQ(PdfAGlyphOfCode(t1Font, nullptr, program.get(), 1, width), -1);
    EXPECT_EQ(width, -1);
}

TEST(PdfAFontRoutines, UnreadableOrMissingFontFileGivesNothing)
{
    auto doc = FontRoutinesDocument("<< /Type /Font /Subtype /Type1 /BaseFont /X /FontDescriptor 5 0 R >>", "FontFile3",
                                    PdfBytes("not a font program"), " /Subtype /Type1C");
    TpdfFontCache cache(doc.get());
    TpdfFont* font = cache.Get(doc->ResolveDict(doc->GetObject(4)));
    std::unique_ptr<TpdfTrueType> tt;
    std::unique_ptr<TpdfFontProgram> program;
    // A font file that cannot be read must end in two null pointers and not in an exception, so
    // that the caller can go on with the next font.
    EXPECT_NO_THROW(PdfLoadFontProgram(doc.get(), font, tt, program));
    EXPECT_EQ(tt, nullptr);
    EXPECT_EQ(program, nullptr);
    auto ttf = FontRoutinesDocument("<< /Type /Font /Subtype /TrueType /BaseFont /X /FontDescriptor 5 0 R >>", "FontFile2",
                                    PdfBytes("\x00\x01\x00\x00 broken"));
    TpdfFontCache ttfCache(ttf.get());
    PdfLoadFontProgram(ttf.get(), ttfCache.Get(ttf->ResolveDict(ttf->GetObject(4))), tt, program);
    EXPECT_EQ(tt, nullptr);
    EXPECT_EQ(program, nullptr);
    double width = 0;
    // With neither a TrueType object nor a program the lookup must still return, using the same -1
    // pair as for a missing glyph.
    EXPECT_EQ(PdfAGlyphOfCode(font, nullptr, nullptr, 65, width), -1);
    EXPECT_EQ(width, -1);
}

// Fonts built by fontTools: a symbol font with only a (3,0) subtable at U+F041 and U+F042,
// and one whose (3,1) subtable maps only "a" while its (1,0) subtable maps code 0x41.
TEST(PdfAFontRoutines, SymbolAndMacintoshSubtables)
{
    TTempDir dir;
    // Glyph i gets the advance 500 + i, so a width also tells which glyph was hit: 501 is glyph 1
    // and 502 glyph 2. The character map is set up empty first and its table list then replaced,
    // so that each font contains exactly the subtables given in its record and no others.
    const char* script = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._c_m_a_p import CmapSubtable
def build(out, records):
    order = ['.notdef', 'A', 'B']
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({})
    glyphs = {}
    for i, name in enumerate(order):
        pen = TTGlyphPen(None)
        pen.moveTo((0, 0)); pen.lineTo((0, 100 + i)); pen.lineTo((100, 100)); pen.closePath()
        glyphs[name] = pen.glyph()
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (500 + i, 0) for i, n in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Peer', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    cmap = fb.font['cmap']
    cmap.tables = []
    for platform, encoding, fmt, mapping in records:
        t = CmapSubtable.newSubtable(fmt)
        t.platformID, t.platEncID, t.language = platform, encoding, 0
        t.cmap = {c: order[g] for c, g in mapping.items()}
        cmap.tables.append(t)
    fb.font.save(out)
build(sys.argv[1], [(3, 0, 4, {0xF041: 1, 0xF042: 2})])
build(sys.argv[2], [(1, 0, 6, {0x41: 2}), (3, 1, 4, {0x61: 1})])
)";
    WriteText(dir.File("build.py"), script);
    const std::string symbol = dir.File("symbol.ttf"), mac = dir.File("mac.ttf");
    const TCommandResult r = RunCommand("/usr/bin/python3 " + Quote(dir.File("build.py")) + " " + Quote(symbol) + " " + Quote(mac));
    // The loop below reads both files, so the test stops here if the script failed.
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    struct Case {
        std::string File, Encoding;
        uint32_t Code;
        int32_t Glyph;
        double Width;
    };
    // In the symbol font code 0x41 is found at 0xF000 + 0x41 = U+F041, glyph 1, while 0x43 has no
    // entry. In the other font 0x61 is "a" in the (3,1) subtable; 0x41 is absent there and comes
    // from the (1,0) subtable as glyph 2; 0x62 is in neither and gives -1.
    const Case cases[] = {
        {symbol, "", 0x41, 1, 501}, {symbol, "", 0x42, 2, 502}, {symbol, "", 0x43, -1, -1},
        {mac, " /Encoding /WinAnsiEncoding", 0x61, 1, 501}, {mac, " /Encoding /WinAnsiEncoding", 0x41, 2, 502},
        {mac, " /Encoding /WinAnsiEncoding", 0x62, -1, -1},
    };
    for (const Case& c : cases) {
        auto doc = FontRoutinesDocument("<< /Type /Font /Subtype /TrueType /BaseFont /X" + c.Encoding + " /FontDescriptor 5 0 R >>",
                                        "FontFile2", ReadBytes(c.File));
        TpdfFontCache cache(doc.get());
        TpdfFont* font = cache.Get(doc->ResolveDict(doc->GetObject(4)));
        std::unique_ptr<TpdfTrueType> tt;
        std::unique_ptr<TpdfFontProgram> program;
        PdfLoadFontProgram(doc.get(), font, tt, program);
        ASSERT_NE(tt, nullptr);
        double width = 0;
        EXPECT_EQ(PdfAGlyphOfCode(font, tt.get(), nullptr, c.Code, width), c.Glyph) << c.File << " " << c.Code;
        // The em is 1000 units in both fonts, so the expected widths are the advances themselves
        // and need no wider tolerance.
        EXPECT_DOUBLE_EQ(width, c.Width) << c.File << " " << c.Code;
    }
}
