// Type 2 charstrings assembled by hand, for the rules the installed fonts do not reach.

#include <gtest/gtest.h>

#include "ProgramTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A font whose glyph 1 is AProgram, with default width 500 and nominal width 100.
std::unique_ptr<TpdfCffProgram> CffWithGlyph(const std::string& AProgram, std::vector<TBytes> ASubrs = {}, std::vector<TBytes> AGSubrs = {})
{
    TCffSpec spec;
    spec.Glyphs = {Type2Program("endchar"), Type2Program(AProgram), Type2Program("0 0 rmoveto 9 0 rlineto endchar")};
    spec.Subrs = std::move(ASubrs);
    spec.GSubrs = std::move(AGSubrs);
    spec.DefaultWidth = 500;
    spec.NominalWidth = 100;
    return std::make_unique<TpdfCffProgram>(BuildCff(spec));
}

struct TType2Case {
    const char* Program;
    const char* Path;
    double Width;
};

void ExpectType2Cases(const std::vector<TType2Case>& ACases)
{
    for (const auto& c : ACases) {
        auto font = CffWithGlyph(c.Program);
        TpdfPath path;
        EXPECT_TRUE(font->GlyphPath(1, path)) << c.Program;
        EXPECT_EQ(PathText(path), c.Path) << c.Program;
        EXPECT_EQ(font->Advance(1), c.Width) << c.Program;
    }
}

TEST(PdfType2, WidthDecision)
{
    ExpectType2Cases({
        {"1 1 rmoveto 5 0 rlineto endchar", "M 1 1;L 6 1;Z;", 500},
        {"50 1 1 rmoveto 5 0 rlineto endchar", "M 1 1;L 6 1;Z;", 150},
        {"7 hmoveto endchar", "M 7 0;Z;", 500},
        {"30 7 hmoveto endchar", "M 7 0;Z;", 130},
        {"30 7 vmoveto endchar", "M 0 7;Z;", 130},
        {"40 20 10 hstem 1 1 rmoveto endchar", "M 1 1;Z;", 140},
        {"20 10 hstem 40 1 1 rmoveto endchar", "M 1 1;Z;", 500}, // decided by the hstem
        {"endchar", "", 500},
        {"60 endchar", "", 160},
        {"1 1 rmoveto 5 0 rlineto", "M 1 1;L 6 1;Z;", 500}, // no endchar: the open subpath is closed
    });
}

TEST(PdfType2, HintMaskBytes)
{
    ExpectType2Cases({
        // 2 + 3 stems: one mask byte. A byte left unskipped would read as a five-byte number.
        {"0 10 20 10 hstem 0 5 10 5 20 5 vstem hintmask 0xFF 1 1 rmoveto endchar", "M 1 1;Z;", 500},
        // 4 + 5 stems: two mask bytes.
        {"0 1 2 1 4 1 6 1 hstem 0 1 2 1 4 1 6 1 8 1 vstem hintmask 0xFF 0xFF 1 1 rmoveto endchar", "M 1 1;Z;", 500},
        // cntrmask alike, with the operands before it counted as stems (1 + 2 = 3 stems).
        {"0 10 hstemhm 0 10 20 10 cntrmask 0xFF 2 2 rmoveto endchar", "M 2 2;Z;", 500},
    });
}

TEST(PdfType2, Subroutines)
{
    // An empty stack at callsubr ends only the subroutine.
    {
        auto font = CffWithGlyph("1 1 rmoveto -107 callsubr 5 0 rlineto endchar", {Type2Program("callsubr 50 50 rlineto return")});
        TpdfPath path;
        ASSERT_TRUE(font->GlyphPath(1, path));
        EXPECT_EQ(PathText(path), "M 1 1;L 6 1;Z;");
    }
    // Eleven nested levels: subroutine k draws one line and calls k + 1; the eleventh call is skipped.
    {
        std::vector<TBytes> subrs;
        for (int k = 0; k <= 10; ++k)
            subrs.push_back(Type2Program("1 0 rlineto" + (k < 10 ? " " + std::to_string(k + 1 - 107) + " callsubr" : std::string())));
        auto font = CffWithGlyph("0 0 rmoveto -107 callsubr endchar", subrs);
        TpdfPath path;
        ASSERT_TRUE(font->GlyphPath(1, path));
        EXPECT_EQ(PathText(path), "M 0 0;L 1 0;L 2 0;L 3 0;L 4 0;L 5 0;L 6 0;L 7 0;L 8 0;L 9 0;L 10 0;Z;");
    }
    // The bias follows the number of subroutines: 107 below 1240, 1131 from there.
    for (auto [count, expected] : {std::pair{1239, "M 0 0;L 1 0;Z;"}, {1240, "M 0 0;L 2 0;Z;"}}) {
        std::vector<TBytes> subrs(static_cast<size_t>(count), Type2Program("return"));
        subrs[0] = Type2Program("1 0 rlineto return");
        subrs[1024] = Type2Program("2 0 rlineto return");
        auto font = CffWithGlyph("0 0 rmoveto -107 callsubr endchar", subrs);
        TpdfPath path;
        ASSERT_TRUE(font->GlyphPath(1, path));
        EXPECT_EQ(PathText(path), expected) << count;
    }
    // Global subroutines, an index outside the list, and endchar inside a subroutine.
    {
        auto font = CffWithGlyph("0 0 rmoveto 500 callsubr -107 callgsubr 9 9 rlineto endchar", {}, {Type2Program("3 0 rlineto endchar")});
        TpdfPath path;
        ASSERT_TRUE(font->GlyphPath(1, path));
        EXPECT_EQ(PathText(path), "M 0 0;L 3 0;Z;");
    }
}

// Arithmetic results read back through rlineto: "0 0 rmoveto EXPR 0 rlineto" draws the
// stack as pairs.
TEST(PdfType2, ArithmeticAndStack)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"2 0 div", "L 2 0;"},
        {"6 3 div", "L 2 0;"},
        {"random", "L 0.5 0;"},
        {"3 4 add", "L 7 0;"},
        {"3 4 sub", "L -1 0;"},
        {"3 4 mul", "L 12 0;"},
        {"-5 abs", "L 5 0;"},
        {"5 neg", "L -5 0;"},
        {"-16 sqrt", "L 4 0;"},
        {"1 2 and", "L 1 0;"},
        {"1 0 and", "L 0 0;"},
        {"0 3 or", "L 1 0;"},
        {"0 0 or", "L 0 0;"},
        {"0 not", "L 1 0;"},
        {"4 4 eq", "L 1 0;"},
        {"1 2 3 4 ifelse", "L 1 0;"},
        {"1 2 4 3 ifelse", "L 2 0;"},
        {"7 9 drop", "L 7 0;"},
        {"5 3 put 3 get", "L 5 0;"},
        {"1 2 exch drop", "L 2 0;"},
        {"1 2 3 3 1 roll", "L 3 1;L 5 1;"},     // 1 2 3 becomes 3 1 2, then the 0
        {"1 2 3 3 -1 roll", "L 2 3;L 3 3;"},    // 2 3 1
        {"1 2 3 5 1 roll", "L 1 2;L 4 2;"},     // N beyond the stack: unchanged
        {"10 20 30 1 index", "L 10 20;L 40 40;"}, // a copy of 20 on top
        {"10 20 0 index", "L 10 20;L 30 20;"},
        {"10 20 9 index", "L 10 20;L 19 20;"},    // nothing that deep: the top stays
        {"3 dup", "L 3 3;"},
        // Missing operands read as 0.
        {"add", "L 0 0;"},
        {"5 add", "L 5 0;"},
        {"5 sub", "L -5 0;"},
        {"exch", "L 0 0;"},
        {"dup", "L 0 0;"},
        {"neg", "L 0 0;"},
        {"index", "L 0 0;"},
        {"get", "L 0 0;"},
        {"5 ifelse", "L 0 0;"},
        {"5 roll", "L 5 0;"},
    };
    for (const auto& [expr, lines] : cases) {
        const std::string program = std::string("0 0 rmoveto ") + expr + " 0 rlineto endchar";
        auto font = CffWithGlyph(program);
        TpdfPath path;
        ASSERT_TRUE(font->GlyphPath(1, path)) << expr;
        EXPECT_EQ(PathText(path), std::string("M 0 0;") + lines + "Z;") << expr;
    }
}

TEST(PdfType2, StackLimits)
{
    // 95 ones, 5 and 7: the 97th operand (7) is dropped, so the move takes (1, 5) and no width.
    std::string program;
    for (int i = 0; i < 95; ++i)
        program += "1 ";
    ExpectType2Cases({{(program + "5 7 rmoveto endchar").c_str(), "M 1 5;Z;", 500}});
    // Operators on an empty stack and a stack filled by dup far beyond its size stay inside it.
    std::string dups = "0 0 rmoveto";
    for (int i = 0; i < 200; ++i)
        dups += " dup exch";
    auto font = CffWithGlyph(dups + " rlineto drop drop drop add sub mul div put get roll index ifelse endchar");
    TpdfPath path;
    EXPECT_TRUE(font->GlyphPath(1, path));
    EXPECT_EQ(path.VerbCount, 2 + 48);
}

TEST(PdfType2, Flex)
{
    ExpectType2Cases({
        {"0 0 rmoveto 10 20 30 40 50 60 70 hflex endchar", "M 0 0;C 10 0 30 30 70 30;C 120 30 180 0 250 0;Z;", 500},
        {"0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 -30 50 flex endchar", "M 0 0;C 1 2 4 6 9 12;C 16 20 25 30 36 0;Z;", 500},
        {"0 0 rmoveto 1 2 3 4 5 6 7 8 9 hflex1 endchar", "M 0 0;C 1 2 4 6 9 6;C 15 6 22 14 31 0;Z;", 500},
        // flex1: the y deltas dominate, so the curve ends at the starting x.
        {"0 0 rmoveto 1 2 3 4 5 6 7 8 9 10 11 flex1 endchar", "M 0 0;C 1 2 4 6 9 12;C 16 20 25 30 0 41;Z;", 500},
        // The x deltas dominate: it ends at the starting height.
        {"0 0 rmoveto 10 1 10 1 10 1 10 1 10 1 5 flex1 endchar", "M 0 0;C 10 1 20 2 30 3;C 40 4 50 5 55 0;Z;", 500},
        {"0 0 rmoveto 1 2 3 hflex endchar", "M 0 0;Z;", 500}, // too few operands: cleared
    });
}

TEST(PdfType2, CurveOperators)
{
    ExpectType2Cases({
        {"0 0 rmoveto 1 2 3 4 5 6 7 8 rcurveline endchar", "M 0 0;C 1 2 4 6 9 12;L 16 20;Z;", 500},
        {"0 0 rmoveto 1 2 3 4 5 6 7 8 rlinecurve endchar", "M 0 0;L 1 2;C 4 6 9 12 16 20;Z;", 500},
        {"0 0 rmoveto 9 1 2 3 4 vvcurveto endchar", "M 0 0;C 9 1 11 4 11 8;Z;", 500},
        {"0 0 rmoveto 9 1 2 3 4 hhcurveto endchar", "M 0 0;C 1 9 3 12 7 12;Z;", 500},
        {"0 0 rmoveto 1 2 3 4 5 6 7 8 9 vhcurveto endchar", "M 0 0;C 0 1 2 4 6 4;C 11 4 17 11 26 19;Z;", 500},
        {"0 0 rmoveto 1 2 3 4 hvcurveto endchar", "M 0 0;C 1 0 3 3 3 7;Z;", 500},
        {"0 0 rmoveto 1 2 3 hlineto 4 5 vlineto endchar", "M 0 0;L 1 0;L 1 2;L 4 2;L 4 6;L 9 6;Z;", 500},
    });
}

// Base and accent glyphs of endchar come from the Standard Encoding: code 65 "A" (string
// id 34, so glyph 34 here) and 194 "acute" (glyph 125).
std::unique_ptr<TpdfCffProgram> AccentFont()
{
    TCffSpec spec;
    spec.Glyphs.assign(130, Type2Program("endchar"));
    spec.Glyphs[34] = Type2Program("0 0 rmoveto 10 0 rlineto endchar");    // A
    spec.Glyphs[125] = Type2Program("0 0 rmoveto 0 5 rlineto endchar");    // acute
    spec.Glyphs[1] = Type2Program("300 100 200 65 194 endchar");           // A with acute
    spec.Glyphs[35] = Type2Program("1 0 67 194 endchar");                  // B: C with acute at (1, 0)
    spec.Glyphs[36] = Type2Program("2 0 68 194 endchar");                  // C: D with acute at (2, 0)
    spec.Glyphs[37] = Type2Program("3 0 69 194 endchar");                  // D: E with acute at (3, 0)
    spec.Glyphs[38] = Type2Program("4 0 65 194 endchar");                  // E: A with acute at (4, 0)
    spec.DefaultWidth = 500;
    spec.NominalWidth = 100;
    return std::make_unique<TpdfCffProgram>(BuildCff(spec));
}

TEST(PdfType2, AccentedGlyphs)
{
    auto font = AccentFont();
    TpdfPath path;
    ASSERT_TRUE(font->GlyphPath(1, path));
    EXPECT_EQ(PathText(path), "M 0 0;L 10 0;Z;M 100 200;L 100 205;Z;");
    EXPECT_EQ(font->Advance(1), 400);
    EXPECT_EQ(font->Advance(34), 500);
    // B reaches E at depth 3; E's components would be at depth 4 and are left out.
    ASSERT_TRUE(font->GlyphPath(35, path));
    EXPECT_EQ(PathText(path), "M 3 0;L 3 5;Z;M 2 0;L 2 5;Z;M 1 0;L 1 5;Z;");
    // From D, E is at depth 1 and its A and acute are drawn.
    ASSERT_TRUE(font->GlyphPath(37, path));
    EXPECT_EQ(PathText(path), "M 0 0;L 10 0;Z;M 4 0;L 4 5;Z;M 3 0;L 3 5;Z;");
}

TEST(PdfType2, FailedRunsAndCaching)
{
    // An arithmetic overflow fails the run; the program stays usable.
    auto font = CffWithGlyph("0 0 rmoveto 30000 dup mul dup mul dup mul dup mul dup mul dup mul dup mul dup mul dup mul dup mul 0 rlineto endchar");
    TpdfPath path;
    EXPECT_FALSE(font->GlyphPath(1, path));
    EXPECT_EQ(font->Advance(1), -1);
    EXPECT_TRUE(font->GlyphPath(2, path));
    EXPECT_EQ(PathText(path), "M 0 0;L 9 0;Z;");
    EXPECT_FALSE(font->GlyphPath(3, path));
    EXPECT_TRUE(path.IsEmpty());
    EXPECT_EQ(font->Advance(-1), -1);
    EXPECT_EQ(font->Advance(3), -1);

    // A glyph runs once; later outlines and widths come from the caches.
    auto cached = CffWithGlyph("1 1 rmoveto endchar");
    const int32_t before = cached->Runs();
    EXPECT_TRUE(cached->GlyphPath(1, path));
    EXPECT_TRUE(cached->GlyphPath(1, path));
    EXPECT_EQ(cached->Advance(1), 500);
    EXPECT_EQ(cached->Runs(), before + 1);
    EXPECT_EQ(cached->Advance(2), 500);
    EXPECT_EQ(cached->Runs(), before + 2);
}

// Subroutines that call each other many times over end in a failed run when the
// program's work budget is spent, instead of running for hours.
TEST(PdfType2, ExponentialSubroutinesEnd)
{
    std::vector<TBytes> subrs;
    for (int k = 0; k < 10; ++k) {
        std::string body;
        for (int i = 0; i < 8; ++i)
            body += std::to_string(k + 1 - 107) + " callsubr ";
        subrs.push_back(Type2Program(body));
    }
    subrs.push_back(Type2Program("1 0 rlineto"));
    auto font = CffWithGlyph("0 0 rmoveto -107 callsubr endchar", subrs);
    TpdfPath path;
    EXPECT_FALSE(font->GlyphPath(1, path));
    EXPECT_EQ(font->Advance(1), -1);
}

}
