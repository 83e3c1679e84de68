/*
 * Builds small PDFs in memory, models their font dictionaries and checks the names, widths, glyph
 * indices and Unicode text that come out. Most tests go the same way: a list of object bodies
 * becomes a loaded document, an object number picks a dictionary, and a TpdfFont made from it is
 * queried by character code. The document has to outlive the fonts, which are given a raw pointer
 * to it. One test takes its expected widths from metrics files installed on the machine.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "PdfTestSupport.h"
#include "velPdf/Font.h"
#include "velPdf/Encoding.h"
#include "velPdf/Std14.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// /Length counts the data alone, so the newline before endstream stays outside the stream.
std::string FontStreamObject(const std::string& ADict, const std::string& AData)
{
    return "<<" + ADict + " /Length " + std::to_string(AData.size()) + ">>\nstream\n" + AData + "\nendstream";
}

// A document whose object 1 is a catalog and objects 2... the given bodies.
std::unique_ptr<TpdfDocument> FontDoc(std::vector<std::string> AObjects)
{
    // The catalog goes in front, so the first body passed is object 2 and the n-th is n + 1.
    // Inserting a body shifts every later number, including the references written inside other
    // bodies. Object 99 is not supplied, as these tests ask for no page.
    AObjects.insert(AObjects.begin(), "<</Type /Catalog /Pages 99 0 R>>");
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(AObjects)));
}

std::string U8(const std::u16string& AText) { return PdfUtf16ToUtf8(AText); }

TEST(PdfFont, SimpleFontsUnicodeAndWidths)
{
    auto doc = FontDoc({
        "<</Type /Font /Subtype /TrueType /BaseFont /ABCDEF+Arial,Bold>>",                       // 2
        "<</Type /Font /Subtype /TrueType /BaseFont /Sym /FontDescriptor 4 0 R>>",               // 3
        "<</Type /FontDescriptor /Flags 4 /FontBBox [0 -300 900 700] /Descent 250 /Ascent 0>>",  // 4
        "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding <</Differences [65 /zzunknown /Euro]>>>>", // 5
        "<</Type /Font /Subtype /Type3 /FontMatrix [0.01 0 0 0.01 0 0] /FirstChar 65 /Widths [50] /Encoding <</Differences [65 /A]>>>>", // 6
        "<</Type /Font /Subtype /Type1 /BaseFont /Custom /FirstChar 65 /Widths [300] /FontDescriptor 8 0 R>>", // 7
        "<</Type /FontDescriptor /MissingWidth 0>>",                                              // 8
        "<</Type /Font /Subtype /Type1 /BaseFont /Symbol>>",                                      // 9
        "<</Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats>>",                                // 10
    });
    // Every call makes a fresh model, so no state carries over from one lookup to the next.
    auto font = [&](int n) { return std::make_unique<TpdfFont>(doc.get(), doc->ResolveDict(doc->GetObject(n))); };

    auto arial = font(2);
    EXPECT_EQ(arial->BaseFont(), "Arial,Bold");
    EXPECT_EQ(arial->Kind(), fkTrueType);
    // Indices run regular, bold, italic, bold italic within each family: 0 to 3 Helvetica, 4 to 7
    // Times, 8 to 11 Courier.
    EXPECT_EQ(arial->Std14Index(), 1);
    EXPECT_EQ(U8(arial->Unicode(0x80)), "€");
    EXPECT_EQ(arial->Width(32), 278);
    EXPECT_EQ(arial->Width('A'), 722); // Helvetica-Bold
    EXPECT_TRUE(arial->IsBold());

    // Descriptor values are repaired: the positive Descent 250 turns into -250, and the Ascent of
    // 0 gives way to the top of the FontBBox, 700. Without an encoding, glyph names come from the
    // Standard table, which is empty at 0xE4, while Unicode still yields a letter there.
    auto symbolic = font(3);
    EXPECT_FALSE(symbolic->HasEncoding());
    EXPECT_EQ(symbolic->GlyphName(0xE4), "");
    EXPECT_EQ(U8(symbolic->Unicode(0xE4)), "ä");
    EXPECT_EQ(symbolic->GlyphName(0xE1), "AE"); // the Standard table
    EXPECT_EQ(symbolic->Descent(), -250);
    EXPECT_EQ(symbolic->Ascent(), 700);
    EXPECT_TRUE(symbolic->IsSymbolic());
    EXPECT_EQ(symbolic->Width('A'), 500);

    // Differences number on from 65, so /Euro lands on 66. Code 67 is past the list and keeps its
    // base meaning, C. The unknown name at 65 gives empty text, not the A it replaced.
    auto diff = font(5);
    EXPECT_TRUE(diff->HasEncoding());
    EXPECT_EQ(U8(diff->Unicode(65)), "");
    EXPECT_EQ(U8(diff->Unicode(66)), "€");
    EXPECT_EQ(U8(diff->Unicode(67)), "C");
    EXPECT_EQ(diff->Width(66), 556);
    EXPECT_EQ(diff->Width(65), 500); // a name without a glyph in the standard metrics

    auto type3 = font(6);
    EXPECT_EQ(type3->Kind(), fkType3);
    // Type 3 widths are in glyph space: 50 times the matrix's 0.01 is 0.5 text units, or 500
    // thousandths.
    EXPECT_DOUBLE_EQ(type3->Width(65), 500);

    auto custom = font(7);
    EXPECT_EQ(custom->Width(65), 300);
    // Widths covers code 65 only. The MissingWidth of 0 counts as not given, so 66 gets the
    // default 500 and not zero.
    EXPECT_EQ(custom->Width(66), 500);
    EXPECT_EQ(U8(custom->Unicode(66)), "B");

    auto symbol = font(9);
    EXPECT_EQ(U8(symbol->Unicode(87)), "Ω");
    EXPECT_EQ(U8(symbol->Unicode(160)), "€");
    // A code may lack text and still advance: 240 has no Unicode value but keeps its width from
    // the metrics.
    EXPECT_EQ(U8(symbol->Unicode(240)), "");
    EXPECT_EQ(symbol->Width(240), 460);
    auto dingbats = font(10);
    EXPECT_EQ(U8(dingbats->Unicode(33)), "✁");
    EXPECT_EQ(dingbats->Width(240), 788);

    // For simple fonts the strict lookup must equal the normal one, even for code 300, which no
    // single byte can hold.
    for (int n : {2, 3, 5, 6, 7, 9, 10})
        for (uint32_t code : {0u, 65u, 0x80u, 0xE4u, 300u})
            EXPECT_EQ(font(n)->Unicode(code), font(n)->UnicodeStrict(code)) << n << " " << code;
}

TEST(PdfFont, CompositeFonts)
{
    // Only code 3 is mapped, to U+0041, which leaves code 4 as the unmapped case below.
    const std::string toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
        "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
        "1 beginbfchar <0003> <0041> endbfchar endcmap end end";
    // The explicit length is needed because the data starts with a zero byte, where a plain
    // literal would end. Each CID takes two bytes, high byte first: 0 to glyph 0, 1 to 7, 2 to 9.
    const std::string gidMap("\x00\x00\x00\x07\x00\x09", 6);
    auto doc = FontDoc({
        "<</Type /Font /Subtype /Type0 /BaseFont /QWERTY+Noto /Encoding /Identity-H /DescendantFonts [3 0 R] /ToUnicode 4 0 R>>", // 2
        "<</Type /Font /Subtype /CIDFontType2 /DW 900 /W [1 [500 600] 10 20 700 30 100030 1 40 39 2 5] /CIDToGIDMap 5 0 R>>",    // 3
        FontStreamObject("", toUnicode),                                                                                 // 4
        FontStreamObject("", gidMap),                                                                                    // 5
        "<</Type /Font /Subtype /Type0 /BaseFont /X /Encoding /UniJIS-UCS2-V /DescendantFonts [7 0 R]>>",                // 6
        "<</Type /Font /Subtype /CIDFontType0>>",                                                                        // 7
        "<</Type /Font /Subtype /Type0 /BaseFont /Y /Encoding 9 0 R /DescendantFonts [7 0 R]>>",                         // 8
        FontStreamObject("", "/CMapName /OneByteIdentityH def 1 begincodespacerange <00> <FF> endcodespacerange"),      // 9
    });
    TpdfFont f(doc.get(), doc->ResolveDict(doc->GetObject(2)));
    EXPECT_EQ(f.Kind(), fkType0);
    EXPECT_EQ(f.BaseFont(), "Noto");
    EXPECT_FALSE(f.CidToGidIdentity());
    // The /W array mixes valid and broken entries. The list gives 500 and 600 to CIDs 1 and 2, and
    // the range 10 to 20 gives 700. The range 30 to 100030, the reversed range 40 to 39 and the
    // lone trailing 5 must have no effect, so those CIDs keep the /DW of 900.
    const std::map<uint32_t, double> widths = {{1, 500}, {2, 600}, {3, 900}, {10, 700}, {20, 700}, {21, 900}, {30, 900}, {100, 900}, {40, 900}};
    for (auto [cid, w] : widths)
        EXPECT_EQ(f.Width(cid), w) << cid;
    EXPECT_EQ(f.Gid(1), 7u);
    EXPECT_EQ(f.Gid(2), 9u);
    // CID 3 lies beyond the six bytes of the map and falls to glyph 0.
    EXPECT_EQ(f.Gid(3), 0u);
    auto codes = f.ReadCodes(TBytes{0x00, 0x03, 0x00, 0x20});
    ASSERT_EQ(codes.size(), 2u);
    EXPECT_EQ(codes[0].Code, 3u);
    EXPECT_EQ(codes[0].Length, 2);
    // Code 32 read from two bytes is no word space; PDF word spacing applies to the single-byte
    // code 32.
    EXPECT_FALSE(codes[1].IsWordSpace);
    EXPECT_EQ(U8(f.Unicode(3)), "A");
    EXPECT_EQ(U8(f.Unicode(4)), "");

    TpdfFont ucs(doc.get(), doc->ResolveDict(doc->GetObject(6)));
    EXPECT_TRUE(ucs.Vertical());
    // The named CMap is replaced by the identity one, with the writing direction kept from its -V
    // ending.
    EXPECT_EQ(ucs.CMap()->Name(), "Identity-V");
    // With neither /W nor /DW the width is PDF's default of 1000.
    EXPECT_EQ(ucs.Width(5), 1000);
    EXPECT_EQ(U8(ucs.Unicode(0x41)), ""); // the predefined name is not read as UCS-2

    // Only composite fonts guess: strict Unicode leaves the guess out.
    TpdfFont oneByte(doc.get(), doc->ResolveDict(doc->GetObject(8)));
    EXPECT_EQ(oneByte.ReadCodes(PdfBytes("AB")).size(), 2u);
    EXPECT_EQ(U8(oneByte.Unicode(0x41)), "A");
    // A guess that hits a control code yields U+FFFD instead of the control character.
    EXPECT_EQ(U8(oneByte.Unicode(0x05)), "\xEF\xBF\xBD");
    EXPECT_EQ(U8(oneByte.UnicodeStrict(0x41)), "");
    EXPECT_EQ(U8(oneByte.Unicode(0x41)), "A"); // the strict mode does not stick
    EXPECT_EQ(U8(f.UnicodeStrict(3)), "A");     // ToUnicode holds in both
}

TEST(PdfFont, SubsetTagsAndStandardNames)
{
    // A subset tag is six capital letters and a plus sign with a name after it; a digit, a small
    // letter or an empty rest leaves the name whole.
    struct Case {
        const char* In;
        const char* Stripped;
        // -1 means not a standard font. The lookup drops a valid tag itself, ignores case and
        // takes Helvetica-Black as bold.
        int Index;
    } cases[] = {
        {"ABCDEF+Arial", "Arial", 0},
        {"ABCDE1+Arial", "ABCDE1+Arial", -1},
        {"ABCDEf+Arial", "ABCDEf+Arial", -1},
        {"ABCDEF+", "ABCDEF+", -1},
        {"Arial,BoldItalic", "Arial,BoldItalic", 3},
        {"TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-ItalicMT", 6},
        {"courier-boldoblique", "courier-boldoblique", 11},
        {"Helvetica-Black", "Helvetica-Black", 1},
        {"symbol", "symbol", 100},
        {"ZapfDingbats", "ZapfDingbats", 101},
        {"Garamond", "Garamond", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PdfStripSubsetTag(c.In), c.Stripped) << c.In;
        EXPECT_EQ(PdfStandardFontIndex(c.In), c.Index) << c.In;
    }
}

// Widths of the standard tables against the URW metrics files, glyph by glyph.
TEST(PdfFont, StandardWidthsMatchTheUrwMetrics)
{
    // The order has to match the standard font indices, since f also picks the PDF name and is
    // compared with Std14Index.
    const char* files[12] = {"NimbusSans-Regular", "NimbusSans-Bold", "NimbusSans-Italic", "NimbusSans-BoldItalic",
        "NimbusRoman-Regular", "NimbusRoman-Bold", "NimbusRoman-Italic", "NimbusRoman-BoldItalic",
        "NimbusMonoPS-Regular", "NimbusMonoPS-Bold", "NimbusMonoPS-Italic", "NimbusMonoPS-BoldItalic"};
    for (int f = 0; f < 12; ++f) {
        std::ifstream in(std::string("/usr/share/fonts/type1/urw-base35/") + files[f] + ".afm");
        ASSERT_TRUE(in) << files[f];
        std::map<std::string, int> byName;
        std::string line;
        while (std::getline(in, line)) {
            // Glyph lines look like "C 32 ; WX 278 ; N space ; B ..."; header and kerning lines
            // are skipped. Here the number is read from position 10 and the name from 18 up to the
            // next space.
            if (line.rfind("C ", 0) != 0)
                continue;
            auto wx = line.find("WX "), n = line.find("; N ");
            int w = std::stoi(line.substr(wx + 3));
            std::string name = line.substr(n + 4, line.find(' ', n + 4) - n - 4);
            byName[name] = w;
        }
        // The width by code point of the metrics file (the no-break space and the soft
        // hyphen are drawn with the space and the hyphen).
        std::map<char16_t, int> byPoint;
        for (const auto& [name, w] : byName) {
            std::u16string u = PdfGlyphNameToUnicode(name);
            // Names that map to nothing or to several units are left out. When two names share a
            // code point, the alphabetically first one wins.
            if (u.size() == 1 && !byPoint.count(u[0]))
                byPoint[u[0]] = w;
        }
        byPoint[0xA0] = byName["space"];
        byPoint[0xAD] = byName["hyphen"];
        // Two fonts of this name whose Differences give every code a "uniXXXX" name of one
        // of the 372 code points: the model must give that glyph's width.
        std::vector<std::string> fonts;
        // A simple font has 256 codes, so the 372 points need two: the first takes points 0 to
        // 255, the second 256 to 371. Point 300 is therefore code 44 of object 3.
        for (int part = 0; part < 2; ++part) {
            std::string diff = "0";
            for (int i = part * 256; i < std::min(PdfStd14PointCount, part * 256 + 256); ++i) {
                char name[16];
                std::snprintf(name, sizeof name, " /uni%04X", unsigned(PdfStd14CodePoints[i]));
                diff += name;
            }
            fonts.push_back(std::string("<</Type /Font /Subtype /Type1 /BaseFont /") + PdfStd14Names[f]
                + " /Encoding <</Differences [" + diff + "]>>>>");
        }
        auto doc = FontDoc(fonts);
        int checked = 0;
        for (int i = 0; i < PdfStd14PointCount; ++i) {
            TpdfFont font(doc.get(), doc->ResolveDict(doc->GetObject(2 + i / 256)));
            ASSERT_EQ(font.Std14Index(), f);
            const char16_t cp = PdfStd14CodePoints[i];
            const double w = font.Width(i % 256);
            // These 33 control points have no glyph in the metrics files, so the default 500 is
            // expected and they are left out of the count.
            if (cp >= 0x7F && cp <= 0x9F) {
                EXPECT_EQ(w, 500) << files[f] << " " << int(cp);
                continue;
            }
            ASSERT_TRUE(byPoint.count(cp)) << files[f] << " " << int(cp);
            EXPECT_EQ(w, byPoint[cp]) << files[f] << " " << int(cp);
            ++checked;
        }
        EXPECT_EQ(checked, 372 - 33);
    }
}

TEST(PdfFont, CacheModelsEachDictionaryOnce)
{
    auto doc = FontDoc({"<</Type /Font /Subtype /Type1 /BaseFont /Courier>>", "<</Type /Font /Subtype /Type1 /BaseFont /Courier>>"});
    TpdfFontCache cache(doc.get());
    TpdfFont* a = cache.Get(doc->ResolveDict(doc->GetObject(2)));
    EXPECT_EQ(cache.Get(doc->ResolveDict(doc->GetObject(2))), a);
    // The cache goes by dictionary, not by content: an equal Courier dictionary gets its own
    // model. Null adds no entry, hence the count of 2.
    EXPECT_NE(cache.Get(doc->ResolveDict(doc->GetObject(3))), a);
    EXPECT_EQ(cache.Get(nullptr), nullptr);
    EXPECT_EQ(cache.Count(), 2);
    // The first pointer must stay valid after another font has been added.
    EXPECT_EQ(a->Width(32), 600);
}

}
