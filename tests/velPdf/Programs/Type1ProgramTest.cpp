/*
 * Checks the Type 1 reader in two ways: installed faces are compared with fontTools glyph by
 * glyph, and small fonts built in memory reach the rules and the damage that such faces may not
 * show. Outlines are compared as text, so an expected string shows each move, line, curve and
 * close with its coordinates. The hand-built cases go from charstring text through the font
 * builder to the reader, and are mostly looked up by glyph name. Several tests read faces from
 * fixed paths and need the URW fonts to be installed.
 */
#include <gtest/gtest.h>

#include "../FontTestSupport.h"
#include "ProgramTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Names must be unique in the font, since each name has to lead back to its own glyph number.
// Widths and the matrix entry are compared exactly, outlines to the six digits of the path text.
void ExpectType1LikeFontTools(TpdfType1Program& AProgram, const nlohmann::json& APeer, const std::string& AWhat)
{
    const auto& glyphs = APeer["glyphs"];
    // A fatal check leaves this helper but not the test that called it, so the next font is still
    // compared.
    ASSERT_EQ(AProgram.GlyphCount(), static_cast<int32_t>(glyphs.size())) << AWhat;
    int failures = 0;
    // The loop stops after five bad glyphs, which keeps a reader that fails throughout from
    // flooding the log.
    for (int32_t g = 0; g < AProgram.GlyphCount() && failures < 5; ++g) {
        const auto& peer = glyphs[static_cast<size_t>(g)];
        const std::string name = peer["name"].get<std::string>();
        TpdfPath path;
        const bool ok = AProgram.GlyphPath(g, path);
        if (!ok || AProgram.GlyphName(g) != name || AProgram.GidByName(name) != g || AProgram.Advance(g) != peer["width"].get<double>() ||
            PathText(path) != PeerPathText(peer["path"])) {
            ++failures;
            ADD_FAILURE() << AWhat << " glyph " << g << " " << name << ": ok " << ok << ", name " << AProgram.GlyphName(g) << ", width "
                          << AProgram.Advance(g) << " vs " << peer["width"] << "\n  ours   " << PathText(path) << "\n  theirs "
                          << PeerPathText(peer["path"]);
        }
    }
    const auto& encoding = APeer["encoding"];
    for (int code = 0; code < 256; ++code) {
        const std::string name = encoding[static_cast<size_t>(code)].get<std::string>();
        EXPECT_EQ(AProgram.EncodingName(code), name) << AWhat << " code " << code;
        // A code without a name has to give -1; a named one has to agree with the lookup by name,
        // whether or not the font has that glyph.
        EXPECT_EQ(AProgram.GidByCode(code), name.empty() ? -1 : AProgram.GidByName(name)) << AWhat << " code " << code;
    }
    EXPECT_EQ(AProgram.FontMatrix().A, APeer["fontMatrix"][0].get<double>()) << AWhat;
}

// The eexec part of a font file rewritten as lines of 64 hexadecimal digits.
TBytes HexEexec(const TBytes& AData, const std::string& AAfterLine = {})
{
    const std::string text(AData.begin(), AData.end());
    // AData must hold the word eexec. The line ends after it stay in the clear part, so the digits
    // begin with the first encrypted byte.
    size_t start = text.find("eexec") + 5;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n'))
        ++start;
    TBytes out(AData.begin(), AData.begin() + static_cast<std::ptrdiff_t>(start));
    static const char* digits = "0123456789ABCDEF";
    for (size_t i = start, column = 0; i < AData.size(); ++i) {
        // The high half goes first, so the byte 217 becomes D9. All bytes up to the end of the
        // file are converted, with whatever follows the encrypted part.
        out.push_back(static_cast<uint8_t>(digits[AData[i] >> 4]));
        out.push_back(static_cast<uint8_t>(digits[AData[i] & 15]));
        // 32 bytes make the 64 digits of a line. AAfterLine comes after the line break, so "7\n"
        // puts a lone digit on a line of its own.
        if (++column == 32) {
            out.push_back('\n');
            out.insert(out.end(), AAfterLine.begin(), AAfterLine.end());
            column = 0;
        }
    }
    return out;
}

TEST(PdfType1Program, UrwFacesMatchFontTools)
{
    const auto files = PackageFiles("fonts-urw-base35", {".t1"});
    // A lower bound on the files keeps the test from passing with an empty list.
    ASSERT_GE(files.size(), 35u);
    // The peer handles all the files before the comparison starts, and peers[i] belongs to
    // files[i].
    const auto peers = OutlinePeerEach("t1", files);
    for (size_t i = 0; i < files.size(); ++i) {
        ASSERT_TRUE(peers[i].is_object()) << files[i];
        const TBytes data = ReadBytes(files[i]);
        TpdfType1Program program(data, 0);
        ExpectType1LikeFontTools(program, peers[i], files[i]);
    }
}

// The same face with its eexec part in hexadecimal gives the same glyphs; so it does with
// a lone digit after every line, which is passed over.
TEST(PdfType1Program, HexadecimalEexecPart)
{
    const TBytes data = ReadBytes("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    TpdfType1Program binary(data, 0);
    // The hexadecimal forms are measured against this reading, so it must first be shown to have
    // found the glyphs.
    ASSERT_GT(binary.GlyphCount(), 800);
    for (const std::string& afterLine : {std::string(), std::string("7\n")}) {
        TpdfType1Program hex(HexEexec(data, afterLine), 0);
        ASSERT_EQ(hex.GlyphCount(), binary.GlyphCount()) << afterLine;
        for (int32_t g = 0; g < binary.GlyphCount(); ++g) {
            TpdfPath a, b;
            ASSERT_TRUE(binary.GlyphPath(g, a));
            ASSERT_TRUE(hex.GlyphPath(g, b)) << g;
            ASSERT_EQ(hex.GlyphName(g), binary.GlyphName(g));
            ASSERT_EQ(PathText(a), PathText(b)) << binary.GlyphName(g);
            ASSERT_EQ(hex.Advance(g), binary.Advance(g));
        }
    }
}

TEST(PdfType1Program, ClearPartLength)
{
    const TBytes data = ReadBytes("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1");
    const std::string text(data.begin(), data.end());
    const int32_t length1 = static_cast<int32_t>(text.find("eexec") + 6); // eexec and its CR
    // The right length and 0, which leaves the reader to find the eexec part itself, have to give
    // the same glyphs.
    EXPECT_EQ(TpdfType1Program(data, length1).GlyphCount(), TpdfType1Program(data, 0).GlyphCount());
    // A length beyond the end of the data is not believed and the glyphs are still found, but one
    // equal to the size leaves nothing to decrypt and so no glyphs.
    EXPECT_GT(TpdfType1Program(data, static_cast<int32_t>(data.size()) + 10).GlyphCount(), 800);
    EXPECT_EQ(TpdfType1Program(data, static_cast<int32_t>(data.size())).GlyphCount(), 0);
    // length1 - 6 is where the word eexec begins, so this data stops just before it.
    const TBytes clearOnly(data.begin(), data.begin() + length1 - 6);
    TpdfType1Program none(clearOnly, 0);
    EXPECT_EQ(none.GlyphCount(), 0);
    // The encoding stands in the clear part and is read without any glyphs: code 65 still has its
    // name but leads to no glyph, while a CID is passed through as the glyph number.
    EXPECT_EQ(none.EncodingName(65), "A");
    EXPECT_EQ(none.GidByCode(65), -1);
    EXPECT_EQ(none.GidByCid(9), 9);
}

// An unknown name and a failed run both give "failed", and AWidth then keeps its old value, so a
// width checked afterwards may be that of an earlier call.
std::string Type1Outline(TpdfType1Program& AProgram, const std::string& AName, double* AWidth = nullptr)
{
    TpdfPath path;
    const int32_t g = AProgram.GidByName(AName);
    if (!AProgram.GlyphPath(g, path))
        return "failed";
    if (AWidth)
        *AWidth = AProgram.Advance(g);
    return PathText(path);
}

TEST(PdfType1Program, HandBuiltCharstrings)
{
    TType1Spec spec;
    // Subroutines 0 to 2 end a flex, start it and add a point to it through callothersubr. Number
    // 3 usually just returns; here it draws a line of 30, and number 5 one of 50, so that the
    // outline shows which of them ran.
    spec.Subrs = {Type1Program("3 0 callothersubr pop pop setcurrentpoint return"), Type1Program("0 1 callothersubr return"),
                  Type1Program("0 2 callothersubr return"), Type1Program("0 30 rlineto return"), Type1Program("return"),
                  Type1Program("0 50 rlineto return")};
    // Seven moves follow the start of the flex. The first leads from (100, 0) to the reference
    // point (110, 0), which is no point of the curves; the other six give (120, 0) to (170, 0).
    std::string flex = "0 500 hsbw 0 0 rmoveto 100 0 rlineto 1 callsubr";
    for (const char* delta : {"10 0", "10 0", "10 10", "10 0", "10 0", "10 -10", "10 0"})
        flex += std::string(" ") + delta + " rmoveto 2 callsubr";
    // 50 is the flex height and 170 0 the end point. The line after it starts from there, which
    // shows that setcurrentpoint took effect.
    flex += " 50 170 0 0 callsubr 0 -50 rlineto closepath endchar";
    spec.Glyphs = {
        {"sidebearing", Type1Program("50 600 hsbw 10 0 rmoveto 5 5 rlineto endchar")},
        {"sbw", Type1Program("50 20 600 0 sbw 0 0 rmoveto 5 0 rlineto endchar")},
        {"div", Type1Program("0 600 hsbw 6 0 div rmoveto 10 0 rlineto 6 3 div 0 rlineto endchar")},
        {"flex", Type1Program(flex)},
        {"hints", Type1Program("0 500 hsbw 0 0 rmoveto 5 1 3 callothersubr pop callsubr endchar")},
        {"A", Type1Program("20 600 hsbw 0 0 rmoveto 10 0 rlineto closepath endchar")},
        {"acute", Type1Program("0 300 hsbw 0 0 rmoveto 0 5 rlineto endchar")},
        {"Aacute", Type1Program("0 700 hsbw 5 100 200 65 194 seac")},
        {"accentonly", Type1Program("0 700 hsbw 0 100 200 300 194 seac")},
        {"curves", Type1Program("0 500 hsbw 0 0 rmoveto 1 2 3 4 vhcurveto 1 2 3 4 hvcurveto 1 2 3 4 5 6 rrcurveto 7 vmoveto 8 hmoveto endchar")},
        {"open", Type1Program("0 500 hsbw 1 1 rmoveto 5 0 rlineto")},
        {"open", Type1Program("0 999 hsbw endchar")},
    };
    TpdfType1Program program(BuildType1(spec), 0);
    ASSERT_EQ(program.GlyphCount(), 12);
    double width = 0;
    // The side bearing 50 is the starting x, so a move of 10 lands on 60. The program has no
    // closepath; the Z comes from closing the open subpath at endchar.
    EXPECT_EQ(Type1Outline(program, "sidebearing", &width), "M 60 0;L 65 5;Z;");
    EXPECT_EQ(width, 600);
    EXPECT_EQ(Type1Outline(program, "sbw", &width), "M 50 20;L 55 20;Z;");
    EXPECT_EQ(width, 600);
    // div by zero leaves both operands for the rmoveto; 6 3 div leaves 2.
    EXPECT_EQ(Type1Outline(program, "div"), "M 6 0;L 16 0;L 18 0;Z;");
    EXPECT_EQ(Type1Outline(program, "flex"), "M 0 0;L 100 0;C 120 0 130 10 140 10;C 150 10 160 0 170 0;L 170 -50;Z;");
    // The 5 is handed to othersubr 3, but pop gives back 3, so the line is 30 long and not 50.
    EXPECT_EQ(Type1Outline(program, "hints"), "M 0 0;L 0 30;Z;");
    // seac: the accent moved by (adx - asb, ady); the composite keeps its own width.
    EXPECT_EQ(Type1Outline(program, "Aacute", &width), "M 20 0;L 30 0;Z;M 95 200;L 95 205;Z;");
    EXPECT_EQ(width, 700);
    // A base code of 300 is clamped to 255, which StandardEncoding leaves unnamed.
    EXPECT_EQ(Type1Outline(program, "accentonly"), "M 100 200;L 100 205;Z;");
    // The first curve starts upwards: (0, 1), then (2, 4), then level to (6, 4). The moves at the
    // end go on from (18, 23) to (18, 30) and (26, 30), and each leaves a closed subpath of one
    // point.
    EXPECT_EQ(Type1Outline(program, "curves"), "M 0 0;C 0 1 2 4 6 4;C 7 4 9 7 9 11;C 10 13 13 17 18 23;Z;M 18 30;Z;M 26 30;Z;");
    TpdfPath open;
    // Asked for by number, because the name leads to the later glyph. Its program stops without
    // endchar and still gives a closed outline.
    ASSERT_TRUE(program.GlyphPath(10, open));
    EXPECT_EQ(PathText(open), "M 1 1;L 6 1;Z;");
    // Two glyphs named "open": both are kept, the name finds the second.
    EXPECT_EQ(program.GidByName("open"), 11);
    EXPECT_EQ(program.GlyphName(10), "open");
    EXPECT_EQ(program.Advance(11), 999);
    EXPECT_EQ(program.Advance(10), 500);
    // Code 65 names A, the sixth entry of the list. Number 12 is one past the last glyph and has
    // no width.
    EXPECT_EQ(program.GidByCode(65), 5);
    EXPECT_EQ(program.Advance(12), -1);
}

TEST(PdfType1Program, LenIVAndSubrs)
{
    // The subroutine and the glyph are both encrypted with the leading bytes this value calls for,
    // so a wrong count would spoil the line of 30. -1 is reported as it stands and read like 0.
    for (const std::string lenIV : {"", "-1", "0", "4"}) {
        TType1Spec spec;
        spec.LenIV = lenIV;
        spec.Subrs = {Type1Program("0 30 rlineto return")};
        spec.Glyphs = {{"a", Type1Program("0 500 hsbw 0 0 rmoveto 0 callsubr endchar")}};
        TpdfType1Program program(BuildType1(spec), 0);
        EXPECT_EQ(program.LenIV(), lenIV.empty() ? 4 : std::stoi(lenIV));
        EXPECT_EQ(Type1Outline(program, "a"), "M 0 0;L 0 30;Z;") << lenIV;
    }
    // A count of 100000 reads no subroutines; entries beyond the count are passed over.
    for (auto [count, expected] : {std::pair{"100000", "M 0 0;Z;"}, {"2", "M 0 0;L 0 10;Z;"}, {"99999", "M 0 0;L 0 10;L 0 60;Z;"}}) {
        TType1Spec spec;
        spec.SubrsCount = count;
        // The glyph calls numbers 1 and 5, whose lines of 10 and 50 show which were read: with a
        // count of 2 the call of 5 draws nothing, with 99999 the outline goes on to 10 + 50 = 60.
        spec.Subrs = {Type1Program("return"), Type1Program("0 10 rlineto return"), Type1Program("return"), Type1Program("return"),
                      Type1Program("return"), Type1Program("0 50 rlineto return")};
        spec.Glyphs = {{"a", Type1Program("0 500 hsbw 0 0 rmoveto 1 callsubr 5 callsubr endchar")}};
        TpdfType1Program program(BuildType1(spec), 0);
        EXPECT_EQ(Type1Outline(program, "a"), expected) << count;
    }
}

// Damage: a negative length must not send the reading backwards; a huge number fails
// only its glyph.
TEST(PdfType1Program, DamagedPrograms)
{
    TType1Spec spec;
    spec.Glyphs = {{"big", Type1Program("0 500 hsbw 0 0 rmoveto 2000000000 2000000000 rlineto 2000000000 2000000000 rlineto endchar")},
                   {"ok", Type1Program("0 500 hsbw 0 0 rmoveto 1 0 rlineto endchar")}};
    TpdfType1Program program(BuildType1(spec), 0);
    EXPECT_EQ(Type1Outline(program, "ok"), "M 0 0;L 1 0;Z;");
    // Each operand fits a 32-bit integer but their sum, 4000000000, does not, so the coordinates
    // have to be kept as reals. The glyph is drawn in full.
    EXPECT_EQ(Type1Outline(program, "big"), "M 0 0;L 2e+09 2e+09;L 4e+09 4e+09;Z;");

    // "/x -5 RD" in the eexec part: the loop ends instead of reading backwards.
    TBytes plain;
    // Written by hand because BuildType1 puts down the true length of its data. The subroutine and
    // the glyph both have the length -5.
    const std::string priv = "/Subrs 1 array dup 0 -5 RD xx NP /CharStrings 1 dict dup begin /x -5 RD xx ND end";
    plain.assign(priv.begin(), priv.end());
    std::string clear = "%!FontType1\n/FontMatrix [0.001 0 0 0.001 0 0] def\ncurrentfile eexec\n";
    TBytes data(clear.begin(), clear.end());
    // The same key and leading bytes as in BuildType1, so that the reader decrypts the text and
    // gets as far as the lengths.
    const TBytes e = Type1Encrypt(plain, 55665, 4);
    data.insert(data.end(), e.begin(), e.end());
    TpdfType1Program damaged(data, 0);
    EXPECT_EQ(damaged.GlyphCount(), 0);
}

}
