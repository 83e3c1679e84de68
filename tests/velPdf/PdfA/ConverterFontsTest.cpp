/*
 * Runs the font part of the PDF/A conversion on small PDFs assembled as text, then checks the
 * resulting font dictionaries, streams and German notes. Most tests build a page with
 * FontStepDocument, convert it in place with FontStepRun and look the font up again with
 * FontStepFont; the first ones call the shared CMap, hash and cmap-table routines directly. Object
 * numbers are written by hand into the object texts, so adding or moving an object means
 * renumbering the references. The tests need the Liberation and URW fonts at fixed paths, Python
 * with fontTools, and the pdffonts and pdftotext tools.
 */
#include <gtest/gtest.h>

#include <regex>

#include "velPdf/Document.h"
#include "velPdf/Draw/SystemFonts.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/Filters.h"
#include "velPdf/Font.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/TrueType.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

const char* const FontStepLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const char* const FontStepLiberationFolder = "/usr/share/fonts/truetype/liberation2";
const char* const FontStepUrwFolder = "/usr/share/fonts/opentype/urw-base35";

// AExtra is pasted inside the dictionary directly after the length, so it has to begin with a
// space. The line break before endstream is not part of /Length, and the iterator pair keeps zero
// bytes of binary font programs.
std::string FontStepStream(const TBytes& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + AExtra + " >>\nstream\n" + std::string(AData.begin(), AData.end()) + "\nendstream";
}

// A one-page document showing AContent with the fonts of AFonts (name to object text),
// AObjects from object 5 on; object 4 is the page content.
std::unique_ptr<TpdfDocument> FontStepDocument(const std::string& AContent, const std::vector<std::pair<std::string, std::string>>& AFonts,
                                               const std::vector<std::string>& AObjects = {})
{
    // An object's number is its index plus one: catalog, page tree, page and content take 1 to 4,
    // AObjects follow from 5, and the fonts come last. With two extra objects the first font is
    // therefore object 7.
    std::string fonts = "<< ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "", ""};
    objects[3] = FontStepStream(TBytes(AContent.begin(), AContent.end()));
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    for (const auto& [name, body] : AFonts) {
        // The push comes before the number is read: after it, the size of the list equals the
        // number of the font just added.
        objects.push_back(body);
        fonts += "/" + name + " " + std::to_string(objects.size()) + " 0 R ";
    }
    fonts += ">>";
    // The page can be written only now, because its resources name the font objects numbered in
    // the loop; until here its slot held an empty string.
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font " + fonts + " >> >>";
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects)));
}

// The lookup goes through the page's resources, so after a run it shows the font dictionary the
// page really uses, whether it was edited or exchanged.
TpdfDict* FontStepFont(TpdfDocument* ADoc, const std::string& AName)
{
    return ADoc->DictDict(ADoc->DictDict(ADoc->GetPage(0)->Resources(), "Font"), AName);
}

// ALevel is the conformance letter, or 0 for part 4 without one. The steps run in the order pages,
// then fonts, and ADoc is changed in place, so a test that compares two settings needs a fresh
// document for each. The notes are returned by value because the converter ends with this
// function.
std::vector<std::string> FontStepRun(TpdfDocument* ADoc, int APart, char16_t ALevel, TpdfSystemFonts* AFonts = nullptr,
                                     bool AEmbed = true)
{
    TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, ALevel));
    options.EmbedFonts = AEmbed;
    TConverter converter(ADoc, options);
    converter.SetSystemFonts(AFonts);
    converter.FixPages();
    converter.FixFonts();
    return converter.Notes();
}

// Compares whole notes, not parts of them, so a changed word or punctuation mark in the
// converter's German text makes the test fail.
bool FontStepHasNote(const std::vector<std::string>& ANotes, const std::string& AText)
{
    return std::find(ANotes.begin(), ANotes.end(), AText) != ANotes.end();
}

// Puts each text on its own line, for use in a failure message.
std::string FontStepJoined(const std::vector<std::string>& ATexts)
{
    std::string out;
    for (const std::string& t : ATexts)
        out += t + "\n";
    return out;
}

// A CFF font program of .notdef, A and B (squares of 500 units), made by fontTools.
TBytes FontStepCffProgram(const TTempDir& ADir)
{
    // Each glyph gets an advance of 500 in a 1000-unit em. The glyph names A and B matter more
    // than the shapes: the tests reach the glyphs through names in /Differences and read them back
    // from /CharSet.
    WriteText(ADir.File("make.py"), R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
order = [".notdef", "A", "B"]
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({65: "A", 66: "B"})
strings = {}
for name in order:
    pen = T2CharStringPen(500, None)
    pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 500)); pen.closePath()
    strings[name] = pen.getCharString()
fb.setupCFF("ABCDEF+Test", {"FullName": "Test"}, strings, {})
fb.setupHorizontalMetrics({n: (500, 0) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Test", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
fb.save(sys.argv[1])
)");
    // Sending stderr into the output puts a Python traceback into the failure message. EXPECT is
    // used because the ASSERT macros need a function that returns void.
    const TCommandResult made = RunCommand("/usr/bin/python3 " + Quote(ADir.File("make.py")) + " " + Quote(ADir.File("t.otf")) + " 2>&1");
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    // The tag ends in a space since sfnt table tags have four characters. The bare CFF table is
    // taken out of the OpenType file because a FontFile3 of subtype Type1C holds just that.
    return TpdfTrueType(ReadBytes(ADir.File("t.otf"))).TableData("CFF ");
}

// A TrueType program of AGlyphs glyphs (squares), made by fontTools.
TBytes FontStepGlyfProgram(const TTempDir& ADir, int AGlyphs)
{
    // Glyph names carry their glyph index, and the character map gives index i the character 0x41
    // + i - 1, for at most 26 glyphs: glyph 1 is A, glyph 2 is B, glyph 26 is Z. The level U test
    // below depends on this relation.
    WriteText(ADir.File("glyf.py"), R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
count = int(sys.argv[2])
order = [".notdef"] + ["g%d" % i for i in range(1, count)]
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x41 + i - 1: "g%d" % i for i in range(1, min(count, 27))})
glyphs = {}
for name in order:
    pen = TTGlyphPen(None)
    pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 500)); pen.closePath()
    glyphs[name] = pen.glyph()
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (500, 0) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({"familyName": "Test", "styleName": "Regular"})
fb.setupOS2(); fb.setupPost()
fb.save(sys.argv[1])
)");
    // AGlyphs counts .notdef too, so 10 gives .notdef and g1 to g9.
    const TCommandResult made = RunCommand("/usr/bin/python3 " + Quote(ADir.File("glyf.py")) + " " + Quote(ADir.File("g.ttf")) + " " +
                                           std::to_string(AGlyphs) + " 2>&1");
    EXPECT_EQ(made.ExitCode, 0) << made.Output;
    return ReadBytes(ADir.File("g.ttf"));
}

// Reads a big-endian value, as font tables store them. The at() calls throw on a table that is too
// short instead of reading past its end.
uint32_t FontStepRead16(const TBytes& AData, size_t AAt)
{
    return static_cast<uint32_t>(AData.at(AAt)) << 8 | AData.at(AAt + 1);
}

}

// --- shared routines ---

TEST(PdfAFontStep, ToUnicodeCMapText)
{
    // The expected text is put together in full, so line breaks and the order of the operators are
    // fixed as well. Only the code space range depends on the code length, one byte or two.
    const std::string head = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                             "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                             "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n";
    const std::string tail = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    const std::string one = "1 begincodespacerange\n<00> <FF>\nendcodespacerange\n";
    const std::string two = "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    // With no entries the CMap keeps its code space range but has no beginbfchar block, not even
    // one with a count of 0.
    EXPECT_EQ(PdfAToUnicodeCMap({}, 1), head + one + tail);
    // Entries come out in ascending code order, 0A before 41, whatever order they were given in.
    // One-byte codes have two hex digits, while the text always has four per UTF-16 unit.
    EXPECT_EQ(PdfAToUnicodeCMap({{0x41, u"A"}, {0x0A, u"\u00E4"}}, 1), head + one + "2 beginbfchar\n<0A> <00E4>\n<41> <0041>\nendbfchar\n" + tail);
    // Text outside the basic plane is written as a surrogate pair: U+1F600 less 0x10000 is 0xF600,
    // which splits into D83D and DE00. One code may also stand for several characters, as the two
    // letters ff do here.
    EXPECT_EQ(PdfAToUnicodeCMap({{0xF600, u"\U0001F600"}, {3, u"ff"}}, 2),
              head + two + "2 beginbfchar\n<0003> <00660066>\n<F600> <D83DDE00>\nendbfchar\n" + tail);
    std::map<uint32_t, std::u16string> many;
    // A bfchar block may hold at most 100 entries, so 101 is the smallest count that forces a
    // second one. Codes 0 to 99 (00 to 63 in hex) fill the first block and code 100 (64) stands
    // alone in the next.
    for (uint32_t c = 0; c < 101; ++c)
        many[c] = std::u16string(1, static_cast<char16_t>(0xE000 + c));
    const std::string text = PdfAToUnicodeCMap(many, 1);
    EXPECT_NE(text.find("100 beginbfchar\n<00> <E000>\n"), std::string::npos);
    EXPECT_NE(text.find("<63> <E063>\nendbfchar\n1 beginbfchar\n<64> <E064>\nendbfchar\nendcmap"), std::string::npos);
}

TEST(PdfAFontStep, Lookup3VectorsAndSubsetTag)
{
    // The published vectors of lookup3.c.
    const std::string four = "Four score and seven years ago";
    const auto* bytes = reinterpret_cast<const uint8_t*>(four.data());
    // Empty input skips the mixing and returns the start value, 0xdeadbeef plus length plus seed.
    // With the seed 0xdeadbeef the sum is 0x1BD5B7DDE, cut to 32 bits 0xBD5B7DDE. The null pointer
    // is allowed here because the length is 0.
    EXPECT_EQ(PdfALookup3Hash(nullptr, 0, 0), 0xdeadbeefu);
    EXPECT_EQ(PdfALookup3Hash(nullptr, 0, 0xdeadbeef), 0xbd5b7ddeu);
    EXPECT_EQ(PdfALookup3Hash(bytes, four.size(), 0), 0x17770551u);
    EXPECT_EQ(PdfALookup3Hash(bytes, four.size(), 1), 0xcd628161u);
    // The tag has the six capitals PDF asks of a subset prefix. The same key must give the same
    // tag again, and a key that differs in its last digit gives another one here.
    const std::string tag = PdfASubsetTag("Helvetica/usr/share/fonts/LiberationSans-Regular.ttf12");
    EXPECT_TRUE(std::regex_match(tag, std::regex("[A-Z]{6}")));
    EXPECT_EQ(PdfASubsetTag("Helvetica/usr/share/fonts/LiberationSans-Regular.ttf12"), tag);
    EXPECT_NE(PdfASubsetTag("Helvetica/usr/share/fonts/LiberationSans-Regular.ttf13"), tag);
}

TEST(PdfAFontStep, SymbolCmapOfThreeCodes)
{
    // The array is indexed by character code and holds glyph numbers; the codes left at 0 get no
    // segment in the table.
    std::array<uint16_t, 256> glyphs{};
    glyphs[65] = 36;
    glyphs[66] = 37;
    glyphs[67] = 38;
    const TBytes cmap = PdfABuildSymbolCmap(glyphs);
    // Twelve bytes are the cmap header (4) and one encoding record (8), sixteen the fixed fields
    // of a format 4 subtable including its padding word. Each segment adds 8 bytes, and there are
    // four: one for each code and the closing one at 0xFFFF.
    ASSERT_EQ(cmap.size(), 12u + 16 + 8 * 4);
    EXPECT_EQ(FontStepRead16(cmap, 2), 1u);
    // Platform 3 with encoding 0 is the Windows symbol cmap, where the codes lie at 0xF000 plus
    // the byte.
    EXPECT_EQ(FontStepRead16(cmap, 4), 3u);
    EXPECT_EQ(FontStepRead16(cmap, 6), 0u);
    const size_t t = 12;
    EXPECT_EQ(FontStepRead16(cmap, t), 4u);
    // The subtable length leaves out the 12 bytes before it: 60 - 12 = 48.
    EXPECT_EQ(FontStepRead16(cmap, t + 2), 48u);
    // The search fields follow from four segments: twice the count is 8, the largest power of two
    // within 4 is 4 and doubled gives searchRange 8, its logarithm is 2, and 8 - 8 leaves a
    // rangeShift of 0.
    EXPECT_EQ(FontStepRead16(cmap, t + 6), 8u);  // segCountX2
    EXPECT_EQ(FontStepRead16(cmap, t + 8), 8u);  // searchRange
    EXPECT_EQ(FontStepRead16(cmap, t + 10), 2u); // entrySelector
    EXPECT_EQ(FontStepRead16(cmap, t + 12), 0u); // rangeShift
    const uint32_t ends[] = {0xF041, 0xF042, 0xF043, 0xFFFF};
    // End codes start at offset 14, start codes at 24 after the padding word, deltas at 32 and
    // range offsets at 40. Start equals end, so each code has a segment of its own although the
    // three are consecutive. A range offset of 0 means the glyph is simply code plus delta.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(FontStepRead16(cmap, t + 14 + 2 * i), ends[i]);
        EXPECT_EQ(FontStepRead16(cmap, t + 24 + 2 * i), ends[i]);
        EXPECT_EQ(FontStepRead16(cmap, t + 40 + 2 * i), 0u);
    }
    // The padding word between the end codes and the start codes.
    EXPECT_EQ(FontStepRead16(cmap, t + 22), 0u);
    // The delta is glyph minus code modulo 65536. For the first, 36 - 0xF041 gives 0x0FE3, and
    // 0xF041 + 0x0FE3 wraps round to 36. Code and glyph rise together, so i cancels out and the
    // three deltas are equal.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FontStepRead16(cmap, t + 32 + 2 * i), (36u + i - 65 - i - 0xF000) & 0xFFFF);
    // The closing segment maps 0xFFFF to glyph 0, as 0xFFFF + 1 wraps to 0.
    EXPECT_EQ(FontStepRead16(cmap, t + 38), 1u);

    // The font reader finds the glyphs through it.
    auto installed = TpdfTrueType::LoadFromFile(FontStepLiberation);
    // The cmap built above is handed to the subsetter, and it names glyphs by their numbers in the
    // installed font. Code 66, looked up as 0xF042, must therefore still give 37.
    std::vector<uint16_t> keep = {36, 37, 38};
    TpdfTrueType subset(installed->Subset(keep, cmap));
    uint16_t glyph = 0;
    ASSERT_TRUE(subset.CmapLookup(3, 0, 0xF042, glyph));
    EXPECT_EQ(glyph, 37);
}

// --- embedded fonts ---

TEST(PdfAFontStep, TrueTypeEncodingsAndWidths)
{
    // The complete installed font is embedded, so the repairs have a real program with real
    // advances and its own cmap to work from.
    const TBytes program = ReadBytes(FontStepLiberation);
    const std::string file = FontStepStream(program, " /Length1 " + std::to_string(program.size()));
    // Flags holds the descriptor value before the run, 4 for symbolic or 32 for non-symbolic.
    // WantEncoding is compared with the serialised object, so its spacing is that of ToPdfString
    // and not of the input; empty means the entry must be gone.
    struct Case {
        const char* Name;
        int Part;
        int Flags;
        std::string Encoding; // dictionary entry text, empty for none
        std::string WantEncoding;
        int WantFlags;
    };
    // In every expected result the two values agree: a font with an encoding ends as non-symbolic
    // (32), a font without one as symbolic (4). The second and third case differ only in the part:
    // part 1 drops an encoding with Differences, part 2 keeps it and changes the flag instead.
    const Case cases[] = {
        {"symbolic with WinAnsi and a (3,1) cmap", 2, 4, "/Encoding /WinAnsiEncoding", "/WinAnsiEncoding", 32},
        {"symbolic with Differences in part 1", 1, 4, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>", "", 4},
        {"symbolic with Differences in part 2", 2, 4, "/Encoding << /BaseEncoding /WinAnsiEncoding /Differences [65 /B] >>",
         "<</BaseEncoding /WinAnsiEncoding/Differences [65 /B]>>", 32},
        {"symbolic with a foreign encoding", 2, 4, "/Encoding /StandardEncoding", "", 4},
        {"non-symbolic without encoding", 2, 32, "", "/WinAnsiEncoding", 32},
        {"non-symbolic with a foreign base", 2, 32, "/Encoding << /BaseEncoding /StandardEncoding >>", "<</BaseEncoding /WinAnsiEncoding>>", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The descriptor is object 5 and the program object 6, as the font dictionary and the
        // descriptor refer to them.
        auto doc = FontStepDocument("BT /F1 12 Tf 10 10 Td (AB) Tj ET",
            {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans " + c.Encoding + " /FontDescriptor 5 0 R >>"}},
            {"<< /Type /FontDescriptor /FontName /LiberationSans /Flags " + std::to_string(c.Flags) +
                 " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
             file});
        FontStepRun(doc.get(), c.Part, u'B');
        TpdfDict* font = FontStepFont(doc.get(), "F1");
        // A removed entry yields null here and is compared as an empty string.
        TpdfObject* encoding = doc->Resolve(font->Get("Encoding"));
        EXPECT_EQ(encoding ? encoding->ToPdfString() : std::string(), c.WantEncoding);
        EXPECT_EQ(doc->DictDict(font, "FontDescriptor")->IntValue("Flags", 0), c.WantFlags);
    }

    // Ten widths for the codes 32 to 45 become fourteen, from the program.
    auto doc = FontStepDocument("BT /F1 12 Tf 10 10 Td (!) Tj ET",
        {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 45 "
                "/Widths [278 278 355 556 556 889 667 191 333 333] /FontDescriptor 5 0 R >>"}},
        {"<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
         "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
         file});
    const auto notes = FontStepRun(doc.get(), 2, u'B');
    TpdfArray* widths = doc->DictArray(FontStepFont(doc.get(), "F1"), "Widths");
    // LastChar - FirstChar + 1 is 45 - 32 + 1 = 14, so the list has to grow by four entries.
    ASSERT_EQ(widths->Count(), 14);
    EXPECT_DOUBLE_EQ(widths->NumberAt(12, 0), 278); // hyphen
    // The index is the code minus FirstChar, so 11 stands for code 43. The old list ended at index
    // 9, which means this value can only have come from the font program.
    EXPECT_DOUBLE_EQ(widths->NumberAt(11, 0), 584); // plus
    EXPECT_TRUE(FontStepHasNote(notes, "Zeichenbreiten an die eingebetteten Schriftprogramme angepasst."));
    EXPECT_FALSE(FontStepFont(doc.get(), "F1")->Has("ToUnicode")) << "2B writes no ToUnicode";

    // A range past the single-byte codes describes no widths: left as it is rather than a
    // list of two billion entries.
    auto wide = FontStepDocument("BT /F1 12 Tf 10 10 Td (!) Tj ET",
        {{"F1", "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /Encoding /WinAnsiEncoding /FirstChar 32 /LastChar 2000000000 "
                "/Widths [278] /FontDescriptor 5 0 R >>"}},
        {"<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
         "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 6 0 R >>",
         file});
    FontStepRun(wide.get(), 2, u'B');
    EXPECT_EQ(wide->DictArray(FontStepFont(wide.get(), "F1"), "Widths")->Count(), 1);
}

// The same simple font is converted twice: level B must leave it without a ToUnicode map, part 4
// must add one.
TEST(PdfAFontStep, ToUnicodeByLevel)
{
    TTempDir dir;
    const TBytes cff = FontStepCffProgram(dir);
    // Code 65 shows a glyph whose name has no Unicode.
    const auto make = [&] {
        // A new document for each call, since a run changes the one it gets. The Differences array
        // counts up from 65, which gives code 65 the name g1234 and code 66 the name B.
        return FontStepDocument("BT /F1 12 Tf 10 10 Td (AB) Tj ET",
            {{"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Test /Encoding << /Differences [65 /g1234 /B] >> /FontDescriptor 5 0 R >>"}},
            {"<< /Type /FontDescriptor /FontName /Test /Flags 4 /FontBBox [0 0 500 500] /ItalicAngle 0 /Ascent 800 /Descent -200 "
             "/CapHeight 700 /StemV 80 /FontFile3 6 0 R >>",
             FontStepStream(cff, " /Subtype /Type1C")});
    };
    auto levelB = make();
    FontStepRun(levelB.get(), 2, u'B');
    EXPECT_FALSE(FontStepFont(levelB.get(), "F1")->Has("ToUnicode"));
    auto part4 = make();
    const auto notes = FontStepRun(part4.get(), 4, 0);
    TpdfDict* font = FontStepFont(part4.get(), "F1");
    ASSERT_TRUE(font->Has("ToUnicode"));
    const TBytes cmap = part4->StreamData(part4->ResolveStream(font->Get("ToUnicode")));
    const std::string text(cmap.begin(), cmap.end());
    // A name without a known character falls back to the private use area at 0xE000 plus the code,
    // here 0xE000 + 0x41 = E041. Code 66 gets the real character of the name B.
    EXPECT_NE(text.find("<41> <E041>\n<42> <0042>\n"), std::string::npos) << text;
    EXPECT_TRUE(FontStepHasNote(notes, "Unicode-Zuordnung (/ToUnicode) für Schriften ergänzt."));
}

TEST(PdfAFontStep, CidSetAndToUnicodeOfCompositeFonts)
{
    TTempDir dir;
    const TBytes program = FontStepGlyfProgram(dir, 300);
    // The CIDSet length checked below is calculated from this count, so a wrong count ends the
    // test here.
    ASSERT_EQ(TpdfTrueType(program).NumGlyphs(), 300);
    // Descendant font, descriptor and program are objects 5, 6 and 7. A ToUnicode stream is added
    // after them as object 8, so the other numbers hold with or without it.
    const auto make = [&](const std::string& ADescriptorExtra, const std::string& AToUnicode) {
        std::vector<std::string> objects = {
            "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> "
            "/FontDescriptor 6 0 R /CIDToGIDMap /Identity >>",
            "<< /Type /FontDescriptor /FontName /ABCDEF+LiberationSans /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
            "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R " + ADescriptorExtra + " >>",
            FontStepStream(program)};
        if (!AToUnicode.empty())
            objects.push_back(FontStepStream(TBytes(AToUnicode.begin(), AToUnicode.end())));
        return FontStepDocument("BT /F1 12 Tf 10 10 Td <00010002> Tj ET",
            {{"F1", "<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+LiberationSans /Encoding /Identity-H /DescendantFonts [5 0 R] " +
                        std::string(AToUnicode.empty() ? "" : "/ToUnicode 8 0 R ") + ">>"}},
            objects);
    };
    auto part1 = make("", "");
    FontStepRun(part1.get(), 1, u'B');
    TpdfDict* descriptor = part1->ResolveDict(part1->GetObject(6));
    const TBytes set = part1->StreamData(part1->ResolveStream(descriptor->Get("CIDSet")));
    // A CIDSet has one bit for each CID, highest bit first: 300 = 37 * 8 + 4, so 37 full bytes are
    // followed by one with its upper four bits set, 0xF0.
    ASSERT_EQ(set.size(), 38u);
    for (size_t i = 0; i < 37; ++i)
        EXPECT_EQ(set[i], 0xFF) << i;
    EXPECT_EQ(set[37], 0xF0);

    auto part2 = make("/CIDSet 9 0 R", "");
    FontStepRun(part2.get(), 2, u'B');
    // Part 2 goes the opposite way from part 1: a CIDSet already in the descriptor is removed, not
    // rewritten.
    EXPECT_FALSE(part2->ResolveDict(part2->GetObject(6))->Has("CIDSet"));

    // Part 4: codes with proper text keep their map; U: codes without any text get one
    // from the program's cmap.
    const std::string cmap = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap 1 begincodespacerange <0000> <FFFF> "
                             "endcodespacerange 2 beginbfchar <0001> <0041> <0002> <0042> endbfchar endcmap end end";
    auto proper = make("", cmap);
    FontStepRun(proper.get(), 4, 0);
    // The entry must still refer to object 8, the stream put in by the test; a rebuilt map would
    // have got another object.
    EXPECT_EQ(PdfAs<TpdfRef>(FontStepFont(proper.get(), "F1")->Get("ToUnicode"))->Num(), 8);
    auto bare = make("", "");
    FontStepRun(bare.get(), 4, 0);
    EXPECT_FALSE(FontStepFont(bare.get(), "F1")->Has("ToUnicode")) << "codes without text need a map in A and U only";
    auto levelU = make("", "");
    const auto notes = FontStepRun(levelU.get(), 2, u'U');
    TpdfDict* font = FontStepFont(levelU.get(), "F1");
    ASSERT_TRUE(font->Has("ToUnicode")) << FontStepJoined(notes);
    const TBytes data = levelU->StreamData(levelU->ResolveStream(font->Get("ToUnicode")));
    // Code 1 is CID 1 through Identity-H and glyph 1 through the identity CIDToGIDMap, and the
    // program's cmap gives glyph 1 as A, hence 0041. Only the two codes the page shows are listed,
    // although the program maps 26 letters.
    EXPECT_NE(std::string(data.begin(), data.end()).find("2 beginbfchar\n<0001> <0041>\n<0002> <0042>\nendbfchar\n"), std::string::npos);

    // A whole run reads the program twice: for the repair and for the missing glyphs.
    auto whole = make("", "");
    TConverter converter(whole.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'U')));
    converter.Run();
    EXPECT_EQ(converter.MostProgramReads(), 2);
}

// An embedded CMap's dictionary takes the writing mode its program sets.
TEST(PdfAFontStep, WritingModeOfAnEmbeddedCMap)
{
    TTempDir dir;
    const TBytes program = FontStepGlyfProgram(dir, 10);
    // The stream dictionary starts with /WMode 1 in all three cases, so the second and third show
    // a real correction. A program that sets no mode counts as horizontal, the same as an explicit
    // 0.
    for (const char* written : {"/WMode 1 def", "/WMode 0 def", ""}) {
        // The one cidrange starts at CID 0 and covers all two-byte codes, so the CMap behaves like
        // Identity and code 1 shows glyph 1.
        const std::string cmap = std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /X def ") + written +
                                 " 1 begincodespacerange <0000> <FFFF> endcodespacerange 1 begincidrange <0000> <FFFF> 0 endcidrange endcmap end end";
        auto doc = FontStepDocument("BT /F1 12 Tf 10 10 Td <0001> Tj ET",
            {{"F1", "<< /Type /Font /Subtype /Type0 /BaseFont /LiberationSans /Encoding 8 0 R /DescendantFonts [5 0 R] >>"}},
            {"<< /Type /Font /Subtype /CIDFontType2 /BaseFont /LiberationSans /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
             "/Supplement 0 >> /FontDescriptor 6 0 R /CIDToGIDMap /Identity >>",
             "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 4 /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 "
             "/Descent -200 /CapHeight 700 /StemV 80 /FontFile2 7 0 R >>",
             FontStepStream(program),
             FontStepStream(TBytes(cmap.begin(), cmap.end()),
                            " /Type /CMap /CMapName /X /WMode 1 /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >>")});
        FontStepRun(doc.get(), 2, u'B');
        const int64_t expected = std::string(written) == "/WMode 1 def" ? 1 : 0;
        // The default of -1 keeps a missing entry apart from a written 0.
        EXPECT_EQ(doc->ResolveNumber(doc->ResolveStream(doc->GetObject(8))->Dict()->Get("WMode"), -1), expected) << written;
    }
}

// Both parts start from the same wrong CharSet (/X) and the same Type 3 widths. Only the handling
// of CharSet depends on the part; the widths are corrected alike.
TEST(PdfAFontStep, CharSetOfASubsetType1AndType3Widths)
{
    TTempDir dir;
    const TBytes cff = FontStepCffProgram(dir);
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        auto doc = FontStepDocument("BT /F1 12 Tf 10 10 Td (AB) Tj /T3 1 Tf (a) Tj ET",
            {{"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Test /FontDescriptor 5 0 R >>"},
             {"T3", "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 7 0 R /b 8 0 R >> "
                    "/Encoding << /Type /Encoding /Differences [97 /a /b] >> /FirstChar 97 /LastChar 98 /Widths [10 3] >>"}},
            {"<< /Type /FontDescriptor /FontName /ABCDEF+Test /Flags 4 /FontBBox [0 0 500 500] /ItalicAngle 0 /Ascent 800 /Descent -200 "
             "/CapHeight 700 /StemV 80 /CharSet (/X) /FontFile3 6 0 R >>",
             FontStepStream(cff, " /Subtype /Type1C"), FontStepStream(PdfBytes("7 0 d0 0 0 5 5 re f")),
             FontStepStream(PdfBytes("3.5 0 0 0 5 5 d1 0 0 5 5 re f"))});
        const auto notes = FontStepRun(doc.get(), part, u'B');
        TpdfDict* descriptor = doc->ResolveDict(doc->GetObject(5));
        // Part 1 rebuilds the list from the glyph names in the program and leaves out .notdef,
        // while part 2 drops the entry altogether.
        if (part == 1)
            EXPECT_EQ(descriptor->TextValue("CharSet"), "/A/B");
        else
            EXPECT_FALSE(descriptor->Has("CharSet"));
        // The Type 3 widths come from d0 and d1: 10 becomes 7, 3 stays (within 1 of 3.5).
        TpdfArray* widths = doc->DictArray(FontStepFont(doc.get(), "T3"), "Widths");
        EXPECT_DOUBLE_EQ(widths->NumberAt(0, 0), 7);
        EXPECT_DOUBLE_EQ(widths->NumberAt(1, 0), 3);
        EXPECT_TRUE(FontStepHasNote(notes, "Zeichenbreiten an die eingebetteten Schriftprogramme angepasst."));
    }
}

// --- substitution ---

TEST(PdfAFontStep, HelveticaIsReplacedByAnInstalledTrueType)
{
    // Searching a single folder keeps the result independent of whatever other fonts the machine
    // has. The two assertions after it fix which face the notes and names below must mention.
    TpdfSystemFonts liberation({FontStepLiberationFolder});
    TpdfFontFace face;
    ASSERT_TRUE(liberation.FindWithFallback("Helvetica", false, false, face));
    ASSERT_EQ(face.Family, "Liberation Sans");
    const std::string helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>";
    // The doubled backslashes leave octal escapes for the PDF parser: 374, 337 and 366 are ü, ß
    // and ö in WinAnsi. Together the two lines hold five words, which the count further down
    // relies on.
    const std::string content = "BT /F1 12 Tf 10 150 Td (Gr\\374\\337e aus K\\366ln) Tj 0 -20 Td (Summe: 119,00) Tj ET";

    // EmbedFonts off: only the step-4 note; an unused font changes nothing.
    auto off = FontStepDocument(content, {{"F1", helvetica}, {"F9", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}});
    const std::string unused = FontStepFont(off.get(), "F9")->ToPdfString();
    // Comparing the whole list also shows that the unused Times-Roman font brings no note of its
    // own.
    EXPECT_EQ(FontStepRun(off.get(), 2, u'B', &liberation, false),
              std::vector<std::string>{"Schrift \"Helvetica\" ist nicht eingebettet und konnte nicht ersetzt werden."});
    EXPECT_EQ(FontStepFont(off.get(), "F9")->ToPdfString(), unused);

    auto doc = FontStepDocument(content, {{"F1", helvetica}, {"F9", "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"}});
    TTempDir dir;
    // Saved before the run, because the conversion works on this same document and the text
    // positions are compared with this file later.
    doc->SaveToFile(dir.File("before.pdf"));
    const auto notes = FontStepRun(doc.get(), 2, u'B', &liberation);
    EXPECT_EQ(notes, std::vector<std::string>{"Nicht eingebettete Schrift \"Helvetica\" durch \"Liberation Sans\" ersetzt und eingebettet."});
    EXPECT_EQ(FontStepFont(doc.get(), "F9")->ToPdfString(), unused);
    TpdfDict* font = FontStepFont(doc.get(), "F1");
    EXPECT_EQ(font->NameValue("Subtype"), "TrueType");
    EXPECT_TRUE(std::regex_match(font->NameValue("BaseFont"), std::regex("[A-Z]{6}\\+LiberationSans")));
    // Without an encoding and with the symbolic flag 4, a viewer finds glyphs through the (3,0)
    // cmap at 0xF000 plus the code, for instance 0xF0FC for ü. The three go together: bringing the
    // encoding back would mean changing the flag and the cmap too.
    EXPECT_FALSE(font->Has("Encoding"));
    EXPECT_TRUE(font->Has("ToUnicode"));
    // The widths cover the codes 32 to 255, not just those the page shows.
    EXPECT_EQ(font->IntValue("FirstChar", 0), 32);
    EXPECT_EQ(font->IntValue("LastChar", 0), 255);
    TpdfDict* descriptor = doc->DictDict(font, "FontDescriptor");
    EXPECT_EQ(descriptor->IntValue("Flags", 0), 4);
    EXPECT_TRUE(descriptor->Has("FontFile2"));
    doc->SaveToFile(dir.File("after.pdf"));

    // pdffonts: an embedded TrueType subset; fontTools: the (3,0) cmap at 0xF000 + code
    // and Helvetica's widths as advances; pdftotext: the same text and word positions.
    const TCommandResult fonts = RunCommand("pdffonts " + Quote(dir.File("after.pdf")));
    // The three yes columns of pdffonts say embedded, subset and has a ToUnicode map. The encoding
    // column is left open to several words.
    EXPECT_TRUE(std::regex_search(fonts.Output, std::regex("[A-Z]{6}\\+LiberationSans +TrueType +(WinAnsi|Custom|Builtin) +yes +yes +yes")))
        << fonts.Output;
    TpdfFont model(doc.get(), font);
    const TBytes program = doc->StreamData(doc->ResolveStream(descriptor->Get("FontFile2")));
    WriteBytes(dir.File("sub.ttf"), program);
    // Looks up G, ü and the digit 1 and scales their advances to 1000 units per em, the unit of
    // PDF widths, so they can be compared with Helvetica's 778, 556 and 556.
    WriteText(dir.File("read.py"), R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); t = f['cmap'].getcmap(3, 0).cmap; upem = f['head'].unitsPerEm
for code in (0x47, 0xFC, 0x31):
    g = t[0xF000 + code]
    print(code, round(f['hmtx'][g][0] * 1000 / upem))
)");
    const TCommandResult advances = RunCommand("/usr/bin/python3 " + Quote(dir.File("read.py")) + " " + Quote(dir.File("sub.ttf")) + " 2>&1");
    EXPECT_EQ(advances.Output, "71 778\n252 556\n49 556\n");
    const TCommandResult was = RunCommand("pdftotext -bbox " + Quote(dir.File("before.pdf")) + " -");
    const TCommandResult now = RunCommand("pdftotext -bbox " + Quote(dir.File("after.pdf")) + " -");
    // Captures left edge, right edge and text. The vertical values are matched but not captured,
    // so a different ascent or descent in the new face does not count as a change.
    const std::regex word("<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>");
    std::vector<std::tuple<double, double, std::string>> before, after;
    for (auto it = std::sregex_iterator(was.Output.begin(), was.Output.end(), word); it != std::sregex_iterator(); ++it)
        before.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]);
    for (auto it = std::sregex_iterator(now.Output.begin(), now.Output.end(), word); it != std::sregex_iterator(); ++it)
        after.emplace_back(std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]);
    ASSERT_EQ(before.size(), 5u);
    // Equal counts have to be certain before the loop, which uses one index for both lists.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(std::get<2>(after[i]), std::get<2>(before[i]));
        EXPECT_NEAR(std::get<0>(after[i]), std::get<0>(before[i]), 0.5) << std::get<2>(before[i]);
        EXPECT_NEAR(std::get<1>(after[i]), std::get<1>(before[i]), 0.5) << std::get<2>(before[i]);
    }
    // The validator finds no font rule on the result.
    auto reloaded = TpdfDocument::LoadFromFile(dir.File("after.pdf"));
    // A clause counts as a font rule when it begins with 6.2.11. Issues under other clauses are
    // accepted, because only the page and font steps have run on this file.
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), 2))
        EXPECT_EQ(issue.Clause.rfind("6.2.11", 0), std::string::npos) << issue.Rule() << ": " << issue.Message;
}

TEST(PdfAFontStep, CffSubstituteIsRefused)
{
    TpdfSystemFonts urw({FontStepUrwFolder});
    TpdfFontFace face;
    ASSERT_TRUE(urw.FindWithFallback("Helvetica", false, false, face));
    // The test makes sense only if the face found for Helvetica has CFF outlines, so this is
    // settled before the conversion.
    ASSERT_EQ(TpdfTrueType::LoadFromFile(face.FileName, face.Index)->IsCFF(), true) << face.FileName;
    auto doc = FontStepDocument("BT /F1 12 Tf 10 10 Td (Hallo) Tj ET",
                                {{"F1", "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
    const std::string before = FontStepFont(doc.get(), "F1")->ToPdfString();
    // Order matters in this comparison: first the note that the substitute was refused, then the
    // general one that the font stays unembedded.
    EXPECT_EQ(FontStepRun(doc.get(), 2, u'B', &urw),
              (std::vector<std::string>{"Ersatzschrift für \"Helvetica\" hat CFF-Umrisse und wird nicht eingebettet.",
                                        "Schrift \"Helvetica\" ist nicht eingebettet und konnte nicht ersetzt werden."}));
    // A refused substitute must leave no trace, so the dictionary has to be the same text as
    // before.
    EXPECT_EQ(FontStepFont(doc.get(), "F1")->ToPdfString(), before);
}

TEST(PdfAFontStep, StandardFamiliesGetLiberationBesideUrw)
{
    // With the URW faces installed beside Liberation, the usual families still get the
    // TrueType faces, which can be embedded.
    TpdfSystemFonts both({FontStepUrwFolder, FontStepLiberationFolder});
    // Styles are recognised after a hyphen and after a comma. The second value is the full face
    // name as the note quotes it, with the style left out for regular faces.
    const std::pair<const char*, const char*> cases[] = {
        {"Helvetica", "Liberation Sans"}, {"Helvetica-Bold", "Liberation Sans Bold"}, {"Arial,Italic", "Liberation Sans Italic"},
        {"Times-Roman", "Liberation Serif"}, {"Courier", "Liberation Mono"},
    };
    for (const auto& [base, full] : cases) {
        SCOPED_TRACE(base);
        auto doc = FontStepDocument("BT /F1 12 Tf 10 10 Td (Hallo) Tj ET",
                                    {{"F1", std::string("<< /Type /Font /Subtype /Type1 /BaseFont /") + base + " /Encoding /WinAnsiEncoding >>"}});
        EXPECT_EQ(FontStepRun(doc.get(), 2, u'B', &both),
                  std::vector<std::string>{"Nicht eingebettete Schrift \"" + std::string(base) + "\" durch \"" + full + "\" ersetzt und eingebettet."});
    }
}

TEST(PdfAFontStep, WriterFontsBringEveryType0FontIn)
{
    // A Type0 font no resource names, with a CIDSet that part 2 removes: repaired only when
    // the run has drawn with writer fonts.
    const std::vector<std::string> stray = {
        "<< /Type /Font /Subtype /Type0 /BaseFont /Stray /Encoding /Identity-H /DescendantFonts [6 0 R] >>",
        "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Stray /FontDescriptor 7 0 R >>",
        "<< /Type /FontDescriptor /FontName /Stray /Flags 4 /FontFile2 8 0 R /CIDSet 8 0 R >>",
        FontStepStream(PdfBytes("x"))};
    for (const bool writer : {false, true}) {
        SCOPED_TRACE(writer);
        auto doc = FontStepDocument("", {}, stray);
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
        if (writer)
            converter.WriterFonts();
        converter.FixPages();
        converter.FixFonts();
        // Without writer fonts the descriptor keeps its CIDSet, with them it loses it.
        EXPECT_EQ(doc->ResolveDict(doc->GetObject(7))->Has("CIDSet"), !writer);
        // The descendant font starts without a CIDToGIDMap, which reads as an empty name. The
        // repair adds Identity; the untouched font stays empty.
        EXPECT_EQ(doc->ResolveDict(doc->GetObject(6))->NameValue("CIDToGIDMap"), writer ? "Identity" : "");
    }
}
