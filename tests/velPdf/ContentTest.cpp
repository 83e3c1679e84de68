/*
 * Checks, without outside tools, how content streams are split into operators with operands and
 * how the builder writes them. Small helpers turn a parse or a build into a plain string, so that
 * most cases are rows of input and expected text. The parser is a pull loop: Next delivers one
 * operator, and its operands can then be read, or replaced, before the next call. The final test
 * joins both halves by parsing what the builder wrote.
 */
#include <gtest/gtest.h>

#include "velPdf/Content.h"

using namespace velPdf;

namespace {

// Every operator of the text with its operands serialised: "op(a,b,...)" joined by "|".
std::string ContentTrace(const std::string& text)
{
    TpdfContentParser p(PdfBytes(text));
    std::string out, op;
    while (p.Next(op)) {
        // The bar goes between operators, not after the last: "q Q" gives "q()|Q()", and input
        // without operators gives an empty string.
        if (!out.empty())
            out += '|';
        out += op + "(";
        for (size_t i = 0; i < p.Operands().size(); ++i) {
            if (i > 0)
                out += ',';
            out += p.Operands()[i]->ToPdfString();
        }
        out += ")";
    }
    return out;
}

TEST(PdfContentParser, OperatorsAndOperands)
{
    // The less obvious rows: "1 0 R" becomes a single reference operand, so w gets two operands
    // and not four; closing brackets and braces without a partner vanish; and the quote characters
    // are operators of their own.
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"1 0 0 RG", "RG(1,0,0)"},
        {"0.5 1 0 rg", "rg(0.5,1,0)"},
        {"1 0 R 5 w", "w(1 0 R,5)"},
        {"[(A) -120 (B)] TJ", "TJ([(A) -120 (B)])"},
        {"/Span <</MCID 3 /ActualText (x)>> BDC EMC", "BDC(/Span,<</MCID 3/ActualText (x)>>)|EMC()"},
        {"true false null foo", "foo(true,false,null)"},
        {"] >> { } 1 2 m", "m(1,2)"},
        {"(a) ' 1 2 (b) \" T*", "'((a))|\"(1,2,(b))|T*()"},
        {"% comment\n/F1 12 Tf", "Tf(/F1,12)"},
        {"[1 [2 3]] 0 d", "d([1 [2 3]],0)"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContentTrace(c.In), c.Out) << c.In;
}

TEST(PdfContentParser, TrailingOperandsStayAtTheEnd)
{
    TpdfContentParser p(PdfBytes("q 1 2"));
    std::string op;
    ASSERT_TRUE(p.Next(op));
    EXPECT_EQ(op, "q");
    // At the end of the input Next returns false and clears the name, but the two numbers without
    // an operator can still be read. A caller can tell leftover operands from a clean end this
    // way.
    EXPECT_FALSE(p.Next(op));
    EXPECT_EQ(op, "");
    ASSERT_EQ(p.Operands().size(), 2u);
    EXPECT_EQ(p.Number(1, -1), 2);
}

TEST(PdfContentParser, NumberAndNameFallBack)
{
    // The operands are a name, a number and a string, so asking for the wrong kind can be tried on
    // each. A wrong kind and an index outside the list, negative ones included, give an empty name
    // or the number passed as fallback.
    TpdfContentParser p(PdfBytes("/F1 12 (x) Tf"));
    std::string op;
    ASSERT_TRUE(p.Next(op));
    EXPECT_EQ(p.Name(0), "F1");
    EXPECT_EQ(p.Name(1), "");
    EXPECT_EQ(p.Name(7), "");
    EXPECT_EQ(p.Number(1, -1), 12);
    EXPECT_EQ(p.Number(0, -1), -1);
    EXPECT_EQ(p.Number(2, -1), -1);
    EXPECT_EQ(p.Number(-1, -1), -1);
}

TEST(PdfContentParser, OperandsCanBeReplacedInPlace)
{
    TpdfContentParser p(PdfBytes("1 0 0 rg"));
    std::string op;
    ASSERT_TRUE(p.Next(op));
    // Operands() gives access to the parser's own list, so the new number is what Number reads
    // afterwards. The list holds owning pointers, and the assignment frees the old operand.
    p.Operands()[0] = TpdfNumber::CreateReal(0.25);
    EXPECT_EQ(p.Number(0, -1), 0.25);
}

// Plain copies of what the parser said about an inline image. The offsets stay -1 if no BI was
// met, and After lists the other operators, each followed by a semicolon.
struct InlineImage {
    std::string Dict;
    std::string Data;
    int32_t OpStart = -1, OpEnd = -1;
    std::string After;
};

// Dictionary and data are copied while the operand is current, as the result outlives the parser.
// If the text held several images, the last would win.
InlineImage ReadImage(const std::string& text)
{
    TpdfContentParser p(PdfBytes(text));
    InlineImage r;
    std::string op;
    while (p.Next(op)) {
        if (op == "BI") {
            auto* s = PdfAs<TpdfStream>(p.Operands().at(0).get());
            r.Dict = s->Dict()->ToPdfString();
            r.Data.assign(s->Data().begin(), s->Data().end());
            r.OpStart = p.OpStart();
            r.OpEnd = p.OpEnd();
        } else {
            r.After += op + ";";
        }
    }
    return r;
}

TEST(PdfContentParser, InlineImages)
{
    // Without a filter the size of the data follows from the dictionary: 2 x 2 pixels of 8 bits
    // are 4 bytes. Rows fill up to whole bytes, so the mask of 9 one-bit pixels takes 2. The size
    // counts only if an EI stands behind it; otherwise, and for filtered data, the parser searches
    // for a framed EI.
    struct Case {
        std::string In, Dict, Data, After;
    } cases[] = {
        // Unfiltered 2 x 2 gray: the fast path cuts at four bytes although they hold "EI".
        {"q BI /W 2 /H 2 /BPC 8 /CS /G ID EI E\nEI Q", "<</W 2/H 2/BPC 8/CS /G>>", "EI E", "q;Q;"},
        // RGB counts three components; the keys stay abbreviated.
        {"BI /W 1 /H 1 /BPC 8 /CS /RGB ID abc EI", "<</W 1/H 1/BPC 8/CS /RGB>>", "abc", ""},
        // An image mask is one bit of one component whatever BPC says.
        {"BI /W 9 /H 1 /IM true /BPC 8 ID \xff\x80 EI", "<</W 9/H 1/IM true/BPC 8>>", "\xff\x80", ""},
        // Filtered: an "EI" inside the data that is not framed is skipped.
        {"BI /W 2 /H 2 /F /AHx ID 0AEIx1EI2 EI Q", "<</W 2/H 2/F /AHx>>", "0AEIx1EI2", "Q;"},
        // An "EI" followed by a delimiter ends the data; one white-space byte before it goes.
        {"BI /F /AHx ID 00 EI/F1 1 Tf", "<</F /AHx>>", "00", "Tf;"},
        // A wrong expected length falls back to the search.
        {"BI /W 100 /H 100 ID xyz EI n", "<</W 100/H 100>>", "xyz", "n;"},
        // Without EI the data runs to the end and nothing follows.
        {"BI /W 1 /H 1 ID abc Q", "<</W 1/H 1>>", "abc Q", ""},
        // Without ID the pairs read so far stay and the data is empty.
        {"BI /W 1 /H 2", "<</W 1/H 2>>", "", ""},
        // Hostile dimensions do not overflow the expected length.
        {"BI /W 9223372036854775807 /H 9223372036854775807 /BPC 64 ID ab EI n", "<</W 9223372036854775807/H 9223372036854775807/BPC 64>>", "ab", "n;"},
    };
    for (const Case& c : cases) {
        InlineImage r = ReadImage(c.In);
        EXPECT_EQ(r.Dict, c.Dict) << c.In;
        EXPECT_EQ(r.Data, c.Data) << c.In;
        EXPECT_EQ(r.After, c.After) << c.In;
    }
}

TEST(PdfContentParser, InlineImageOffsets)
{
    const std::string text = "q BI /W 1 /H 1 ID x EI Q";
    InlineImage r = ReadImage(text);
    EXPECT_EQ(r.OpStart, 1); // reading for BI began behind "q"
    // OpEnd points just behind the closing EI. The search for its position works because the
    // letters occur nowhere earlier in this text.
    EXPECT_EQ(r.OpEnd, static_cast<int32_t>(text.find("EI") + 2));
    EXPECT_EQ(r.Data, "x");
}

TEST(PdfContentParser, HostileInputFinishes)
{
    // Nesting this deep must not exhaust the stack. Just the start of the trace is compared, so
    // the test does not settle how much of the nesting is kept.
    std::string deep(100000, '[');
    deep += std::string(100000, ']') + " 1 w";
    EXPECT_EQ(ContentTrace(deep).substr(0, 2), "w(");
    std::string many;
    // Each BI finds another BI where a key should stand, and no image is ever completed. The point
    // is that parsing comes to an end without an exception.
    for (int i = 0; i < 2000; ++i)
        many += "BI ";
    EXPECT_NO_THROW(ContentTrace(many));
    EXPECT_EQ(ContentTrace(std::string(5000, ']') + ">>>>))Q"), "Q()");
}

// Runs the given calls on a fresh builder and returns its bytes as text, so no state passes from
// one case to the next.
std::string Built(const std::function<void(TpdfContentBuilder&)>& f)
{
    TpdfContentBuilder b;
    f(b);
    TBytes bytes = b.Bytes();
    return std::string(bytes.begin(), bytes.end());
}

TEST(PdfContentBuilder, Lines)
{
    // A few rows need working out. The ellipse in a 2 x 2 box has its centre at 1 and radius 1, so
    // its control points lie at 1 + 0.552285 and 1 - 0.552285. The space in "GS 1" is escaped as
    // #20. The two line-break characters in a comment become two spaces. Append adds a line break
    // just where the text lacks one, and nothing for empty input. Clear drops what was written
    // before it.
    struct Case {
        std::function<void(TpdfContentBuilder&)> Do;
        std::string Out;
    } cases[] = {
        {[](auto& b) { b.SaveState(); b.RestoreState(); }, "q\nQ\n"},
        {[](auto& b) { b.Transform(TpdfMatrix::Create(1, 0, 0, 1, 72.5, -3)); }, "1 0 0 1 72.5 -3 cm\n"},
        {[](auto& b) { b.LineWidth(0.25); b.LineCap(1); b.LineJoin(2); }, "0.25 w\n1 J\n2 j\n"},
        {[](auto& b) { b.Dash({}, 0); }, "[] 0 d\n"},
        {[](auto& b) { b.Dash({3, 1.5}, 2); }, "[3 1.5] 2 d\n"},
        {[](auto& b) { b.GState("GS 1"); }, "/GS#201 gs\n"},
        {[](auto& b) { b.FillRGB(1, 0, 0.5); b.StrokeRGB(0, 0, 0); }, "1 0 0.5 rg\n0 0 0 RG\n"},
        {[](auto& b) { b.FillGray(0.5); b.StrokeGray(1); }, "0.5 g\n1 G\n"},
        {[](auto& b) { b.FillCMYK(0, 0.1, 0.2, 1); b.StrokeCMYK(1, 1, 1, 1); }, "0 0.1 0.2 1 k\n1 1 1 1 K\n"},
        {[](auto& b) { b.MoveTo(1, 2); b.LineTo(3, 4); b.CurveTo(1, 2, 3, 4, 5, 6); b.ClosePath(); },
         "1 2 m\n3 4 l\n1 2 3 4 5 6 c\nh\n"},
        {[](auto& b) { b.Rect(0, 0, 10, 20); b.Fill(); b.FillEvenOdd(); b.Stroke(); b.FillStroke(); b.EndPath(); },
         "0 0 10 20 re\nf\nf*\nS\nB\nn\n"},
        {[](auto& b) { b.ClipRect(1, 2, 3, 4); }, "1 2 3 4 re\nW n\n"},
        {[](auto& b) { b.Ellipse(0, 0, 2, 2); },
         "2 1 m\n2 1.552285 1.552285 2 1 2 c\n0.447715 2 0 1.552285 0 1 c\n0 0.447715 0.447715 0 1 0 c\n"
         "1.552285 0 2 0.447715 2 1 c\nh\n"},
        {[](auto& b) { b.BeginText(); b.Font("F1", 12); b.TextPos(72, 700); b.NextLine(); b.EndText(); },
         "BT\n/F1 12 Tf\n72 700 Td\nT*\nET\n"},
        {[](auto& b) { b.TextMatrix(TpdfMatrix::Create(2, 0, 0, 2, 10, 20)); }, "2 0 0 2 10 20 Tm\n"},
        {[](auto& b) { b.CharSpacing(1); b.WordSpacing(2); b.Leading(14); b.TextRise(-3); b.HorizontalScaling(90); b.RenderMode(3); },
         "1 Tc\n2 Tw\n14 TL\n-3 Ts\n90 Tz\n3 Tr\n"},
        {[](auto& b) { b.ShowBytes({0x00, 0x41, 0xFF}); }, "<0041FF> Tj\n"},
        {[](auto& b) { b.ShowLiteral(PdfBytes("a(b)\\")); }, "(a\\(b\\)\\\\) Tj\n"},
        {[](auto& b) { b.DrawXObject("Im1"); b.BeginMarked("Artifact"); b.EndMarked(); }, "/Im1 Do\n/Artifact BMC\nEMC\n"},
        {[](auto& b) { b.BeginMarkedProps("Span", "MC0"); }, "/Span /MC0 BDC\n"},
        {[](auto& b) { b.Comment("a\r\nb"); }, "% a  b\n"},
        {[](auto& b) { b.Append(PdfBytes("q\n")); b.Append(PdfBytes("Q")); b.Append({}); }, "q\nQ\n"},
        {[](auto& b) { b.SaveState(); b.Clear(); b.RestoreState(); }, "Q\n"},
    };
    // The lambdas cannot be printed, so the index tells which row failed.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Built(cases[i].Do), cases[i].Out) << "case " << i;
}

TEST(PdfContentBuilder, OutputReadsBackThroughTheParser)
{
    TpdfContentBuilder b;
    b.FillRGB(1, 0, 0.5);
    // These bytes are awkward in a literal string: an opening parenthesis, a byte above ASCII, and
    // a carriage return, which a PDF reader turns into a line feed unless it is escaped.
    b.ShowLiteral({0x28, 0xE4, 0x0D});
    b.Comment("skip me");
    b.Dash({2, 1}, 0);
    const TBytes bytes = b.Bytes();
    const std::string trace = ContentTrace(std::string(bytes.begin(), bytes.end()));
    // The comparison stops right behind "Tj(", so it does not depend on how the string operand is
    // serialised. Its bytes are checked below instead.
    EXPECT_EQ(trace.substr(0, 15), "rg(1,0,0.5)|Tj(");
    TpdfContentParser p(b.Bytes());
    std::string op;
    ASSERT_TRUE(p.Next(op));
    // The first call stops at rg, this one at Tj, whose string is examined next.
    ASSERT_TRUE(p.Next(op));
    auto* s = PdfAs<TpdfString>(p.Operands().at(0).get());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Bytes(), (TBytes{0x28, 0xE4, 0x0D}));
    // The comment between Tj and the dash operator yields no operator, so d follows directly.
    ASSERT_TRUE(p.Next(op));
    EXPECT_EQ(op, "d");
}

}
