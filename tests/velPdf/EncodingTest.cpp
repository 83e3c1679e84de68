/*
 * Compares the glyph name lists, base encodings and font name tables with those of fontTools, and
 * tests the rules that no table covers: composed glyph names, Differences arrays and encoding
 * names. The peer's tables are fetched once and shared by the table tests. Encodings are checked
 * partly by name and partly by the text that PdfGlyphNameToUnicode gives for a name, so a fault
 * there can also fail encoding tests. A last test runs the table generator again and compares its
 * output with the source tree.
 */
#include <gtest/gtest.h>

#include "FontTestSupport.h"
#include "velPdf/Encoding.h"
#include "velPdf/FontData.h"
#include "velPdf/GlyphList.h"
#include "velPdf/Parser.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Builds the expected text from the peer's code points; some glyph names stand for several of
// them.
std::u16string Utf16Of(const std::vector<uint32_t>& ACodePoints)
{
    std::u16string out;
    for (uint32_t cp : ACodePoints)
        out += PdfCodePointToText(cp);
    return out;
}

const nlohmann::json& PeerTables()
{
    // A function-local static, so the peer process runs once, on first use, and later callers get
    // the same tables.
    static const nlohmann::json tables = FontPeer({"tables"});
    return tables;
}

// Every name of fontTools' glyph list gives fontTools' text, and the table holds no other name.
TEST(PdfGlyphNames, GlyphListEqualsFontTools)
{
    const auto& glyphs = PeerTables()["glyphs"];
    ASSERT_EQ(glyphs.size(), 4281u);
    EXPECT_EQ(PdfGlyphListCount, 4281);
    int multi = 0;
    for (auto it = glyphs.begin(); it != glyphs.end(); ++it) {
        const auto cps = it.value().get<std::vector<uint32_t>>();
        // Adds 1 for each name that maps to more than one code point.
        multi += cps.size() > 1;
        EXPECT_EQ(PdfGlyphNameToUnicode(it.key()), Utf16Of(cps)) << it.key();
        EXPECT_GE(PdfGlyphListIndex(it.key()), 0) << it.key();
    }
    EXPECT_EQ(multi, 81);
    // Strictly ascending order rules out duplicates. With equal counts and each peer name found
    // above, the table can hold no further name.
    for (int i = 1; i < PdfGlyphListCount; ++i)
        EXPECT_LT(std::string_view(PdfGlyphListNames[i - 1]), std::string_view(PdfGlyphListNames[i]));
}

// A name is cut at its first dot and split at underscores, and the parts' texts are joined:
// f_i.alt gives "fi". Empty parts add nothing, so _A__B_ gives "AB", and .notdef has nothing left
// before its dot.
TEST(PdfGlyphNames, RulesByForm)
{
    struct TCase {
        const char* Name;
        std::u16string Text;
    } cases[] = {
        // "uni" forms: groups of four hex digits in either case; surrogate groups drop out
        {"uni20AC", u"\u20AC"}, {"uni20ac", u"\u20AC"}, {"uni00410042", u"AB"}, {"uni20A", u""},
        {"uniD835DC00", u""}, {"uni0041D800", u"A"}, {"uniXYZW", u""},
        // "u" forms: one code point of 4 to 6 digits
        {"u1F600", u"\U0001F600"}, {"uD800", u""}, {"u0041", u"A"}, {"u110000", u""}, {"u10FFFF", u"\U0010FFFF"},
        {"u12", u""}, {"u1234567", u""},
        // ligatures and suffixes
        {"f_i.alt", u"fi"}, {"f_f_i", u"ffi"}, {".notdef", u""}, {".null", u""}, {"A.sc", u"A"}, {"_A__B_", u"AB"},
        {"", u""}, {"Aacute", u"\u00C1"}, {"AE", u"\u00C6"},
        // the Zapf Dingbats list, only after the glyph list
        {"a1", u"\u2701"}, {"a100", u"\u275E"}, {"a80", u""}, {"nosuchglyph", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfGlyphNameToUnicode(c.Name), c.Text) << c.Name;
    // The text of a1 above can thus only come from the Dingbats list.
    EXPECT_EQ(PdfGlyphListIndex("a1"), -1);
    EXPECT_EQ(PdfDingbatsGlyphCount, 201);
    EXPECT_GE(PdfDingbatsGlyphIndex("a206"), 0);
    EXPECT_EQ(PdfDingbatsGlyphIndex("space"), -1);
}

TEST(PdfEncodings, BaseTablesEqualFontToolsAndCp1252)
{
    const auto& t = PeerTables();
    TpdfSimpleEncoding e;
    e.Init(beStandard);
    for (int c = 0; c < 256; ++c) {
        std::string theirs = t["standard"][c];
        // The peer writes .notdef for a code without a glyph, where this encoding keeps an empty
        // name.
        EXPECT_EQ(e.Names[c], theirs == ".notdef" ? "" : theirs) << c;
    }
    e.Init(beMacRoman);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(e.Names[c], t["macroman"][c].get<std::string>()) << c;
    // WinAnsi gives cp1252's characters, except: no names for the controls, DEL and the
    // undefined codes; 160 is "space" and 173 "hyphen".
    e.Init(beWinAnsi);
    for (int c = 0; c < 256; ++c) {
        const auto& cp = t["cp1252"][c];
        std::u16string expected;
        if (c == 160)
            expected = u" ";
        else if (c == 173)
            expected = u"-";
        else if (c >= 32 && c != 127 && !cp.is_null())
            expected = PdfCodePointToText(cp.get<uint32_t>());
        // Text is compared because several names can stand for one character, as with uni00B2 at
        // 178.
        EXPECT_EQ(PdfGlyphNameToUnicode(e.Names[c]), expected) << c << " " << e.Names[c];
        // Catches a name that yields no text, which the comparison above would take for an unnamed
        // code.
        EXPECT_EQ(e.Names[c].empty(), expected.empty()) << c;
    }
    EXPECT_EQ(e.Names[178], "uni00B2");
    EXPECT_EQ(e.Names[179], "uni00B3");
    EXPECT_EQ(e.Names[185], "uni00B9");
    for (TpdfBaseEncoding b : {beSymbol, beZapf, beNone}) {
        // Fills the names first, so that the following Init must clear them and cannot pass by
        // leaving an empty table alone.
        e.Init(beStandard);
        e.Init(b);
        for (const auto& n : e.Names)
            EXPECT_EQ(n, "");
    }
}

// Order matters as much as content: fonts refer to these names by index, in the post table and as
// CFF string ids.
TEST(PdfEncodings, FontDataEqualsFontTools)
{
    const auto& t = PeerTables();
    for (int i = 0; i < 258; ++i)
        EXPECT_EQ(PdfMacGlyphNames[i], t["macGlyphs"][i].get<std::string>()) << i;
    for (int i = 0; i < 391; ++i)
        EXPECT_EQ(PdfCffStandardStrings[i], t["cffStrings"][i].get<std::string>()) << i;
}

TEST(PdfEncodings, Differences)
{
    // A number sets the current code and each name takes it and moves on by one: 39 is
    // quotesingle, 40 is space. From -5, the five neg names use up -5 to -1.
    TBytes src = PdfBytes("[39 /quotesingle /space 200 /Euro (x) 300 /dropped /late 1.0 /one -5 /neg /neg2 /neg3 /neg4 /neg5 /atzero]");
    TpdfParser p(src);
    auto obj = p.ParseObject();
    TpdfSimpleEncoding e;
    e.Init(beWinAnsi);
    e.ApplyDifferences(PdfAs<TpdfArray>(obj.get()));
    EXPECT_EQ(e.Names[39], "quotesingle");
    EXPECT_EQ(e.Names[40], "space");
    EXPECT_EQ(e.Names[200], "Euro");
    EXPECT_EQ(e.Names[201], "Eacute"); // the string item leaves the code alone; 300, 301 dropped
    EXPECT_EQ(e.Code("dropped"), -1);
    EXPECT_EQ(e.Code("late"), -1);
    EXPECT_EQ(e.Names[1], "one");
    EXPECT_EQ(e.Names[0], "atzero");        // -5 ... -1 dropped, the next name lands at 0
    EXPECT_EQ(e.Names[44], "comma");
    // Code 40 is now a space too; the lowest code wins, as it does for Euro at 128 and 200.
    EXPECT_EQ(e.Code("space"), 32);
    EXPECT_EQ(e.Code("Euro"), 128);
    EXPECT_EQ(e.Code("euro"), -1);
    // A missing array is accepted and changes nothing.
    e.ApplyDifferences(nullptr);
    EXPECT_EQ(e.Names[39], "quotesingle");
}

TEST(PdfEncodings, BaseEncodingFromName)
{
    // The variable is carried through the whole test: a known name overwrites it, while an unknown
    // one returns false and must leave the previous value.
    TpdfBaseEncoding b = beNone;
    EXPECT_TRUE(PdfBaseEncodingFromName("MacExpertEncoding", b));
    // There is no table of its own for MacExpertEncoding; the name is accepted and gives the
    // standard encoding.
    EXPECT_EQ(b, beStandard);
    EXPECT_TRUE(PdfBaseEncodingFromName("WinAnsiEncoding", b));
    EXPECT_EQ(b, beWinAnsi);
    EXPECT_FALSE(PdfBaseEncodingFromName("Identity-H", b));
    EXPECT_EQ(b, beWinAnsi);
    EXPECT_TRUE(PdfBaseEncodingFromName("MacRomanEncoding", b));
    EXPECT_EQ(b, beMacRoman);
    EXPECT_TRUE(PdfBaseEncodingFromName("StandardEncoding", b));
    EXPECT_EQ(b, beStandard);
    EXPECT_FALSE(PdfBaseEncodingFromName("winansiencoding", b));
}

}

namespace {

// The committed tables are what the generator makes from the installed fontTools.
TEST(PdfEncodings, GeneratedTablesAreCurrent)
{
    // The generator writes to a temporary directory, so the source tree is only read.
    TTempDir dir;
    const std::string src = std::string(VELMORA_SOURCE_DIR);
    TCommandResult r = RunCommand("/usr/bin/python3 " + Quote(src + "/scripts/generate-pdf-font-tables.py") + " --out " + Quote(dir.Path()));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    for (const char* file : {"GlyphList.cpp", "FontData.cpp"})
        EXPECT_TRUE(ReadBytes(dir.File(file)) == ReadBytes(src + "/src/velPdf/" + file)) << file;
}

}
