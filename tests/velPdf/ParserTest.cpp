/*
 * Feeds short byte strings to the parser and compares what it makes of them, mostly by writing the
 * parsed object back as PDF text. Much of the input is malformed, and the expected results fix how
 * each defect is read: which ones are mended, which give null and which throw. Further tests cover
 * nesting limits, stream lengths, indirect objects and the byte searches.
 */
#include <limits>

#include <gtest/gtest.h>

#include "velPdf/Parser.h"

using namespace velPdf;

namespace {

std::string ParseWrite(const std::string& text)
{
    TBytes data = PdfBytes(text);
    TpdfParser p(data);
    TpdfObjectPtr o = p.ParseObject();
    return o ? o->ToPdfString() : "<none>";
}

TEST(PdfParser, ObjectsParseLeniently)
{
    // Some results need a second look. An octal escape takes at most three digits, so \0053 is
    // byte 05 and the character 3. An unfinished #2 in a name is literal text, and its # is
    // written as #23. The lone byte E9 is no UTF-8 and is taken as Latin-1, hence C3 A9. Of
    // several signs the first one counts. A null value drops its key, but a key with no value at
    // all is kept with null.
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"1 0 R", "1 0 R"},
        {"-1 0 R", "-1"},
        {"1 0 obj", "1"},
        {"(a(b)c)", "(a\\(b\\)c)"},
        {"(a\\)b)", "(a\\)b)"},
        {"(\\101)", "(A)"},
        {"(\\0053)", "<0533>"},
        {"(a\\\r\nb)", "(ab)"},
        {"(a\r\nb)", "<610A62>"},
        {"<48656C6C6F>", "<48656C6C6F>"},
        {"<48 65 6C 6C 6F>", "<48656C6C6F>"},
        {"<901FA>", "<901FA0>"},
        {"<>", "<>"},
        {"/A#20B", "/A#20B"},
        {"/A#2", "/A#232"},
        {"/#C3#A4", "/#C3#A4"},
        {"/#E9", "/#C3#A9"},
        {"--5", "-5"},
        {"+-5", "5"},
        {"007", "7"},
        {"99999999999999999999", "100000000000000000000"},
        {"1.2.3", "null"},
        {"true", "true"},
        {"<</A null /B 1>>", "<</B 1>>"},
        {"<</A>>", "<</A null>>"},
        {"<</A 1 /A 2>>", "<</A 2>>"},
        {") 5", "5"},
        {"<</A 1 > /B 2", "<</A 1>>"},
        {"[1 ] 2]", "[1]"},
        {"[1 >> 2 endobj", "[1 2]"},
        {"-.", "0"},
        {".5", "0.5"},
        {"4.", "4"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWrite(c.In), c.Out) << c.In;
}

// An integer token too long for 64 bits reads as the real of its value but stays marked as
// an integer, and is written as one; one past the range of reals too reads as the largest.
TEST(PdfParser, IntegersBeyondSixtyFourBitsStayIntegers)
{
    // The limit is exact: the largest signed 64-bit value is an ordinary integer, the next one up
    // is marked. A token with a point is a real however long it is.
    struct TCase {
        std::string Token;
        bool LongInt;
        double Value;
    } cases[] = {{"9223372036854775807", false, 9223372036854775807.0}, {"9223372036854775808", true, 9223372036854775808.0},
        {"-" + std::string(39, '9'), true, -1e39}, {"1" + std::string(400, '0'), true, std::numeric_limits<double>::max()},
        {"1" + std::string(38, '0') + ".0", false, 1e38}};
    for (const TCase& c : cases) {
        TBytes bytes(c.Token.begin(), c.Token.end());
        TpdfParser parser(bytes);
        TpdfObjectPtr o = parser.ParseObject();
        auto* n = PdfAs<TpdfNumber>(o.get());
        ASSERT_NE(n, nullptr) << c.Token;
        EXPECT_EQ(n->IsLongInt(), c.LongInt) << c.Token;
        EXPECT_DOUBLE_EQ(n->Value(), c.Value) << c.Token;
        if (c.LongInt) {
            EXPECT_EQ(n->ToPdfString().find('.'), std::string::npos) << c.Token;
            // The mark must survive cloning, or a copied object would be written differently from
            // its source.
            EXPECT_TRUE(n->Clone()->ToPdfString() == n->ToPdfString() && static_cast<TpdfNumber*>(n->Clone().get())->IsLongInt());
        }
    }
}

TEST(PdfParser, NestingBeyondTheLimitReadsAsNull)
{
    // Opening brackets alone would recurse 100,000 levels deep without a limit; past it the inner
    // container is read as null.
    std::string deep(100000, '[');
    std::string out = ParseWrite(deep); // must not exhaust the stack
    EXPECT_NE(out.find("null"), std::string::npos);
    std::string dicts;
    for (int i = 0; i < 50000; ++i)
        dicts += "<</A ";
    EXPECT_NE(ParseWrite(dicts), "<none>");
    // One level less than the limit still parses in full, so no null may appear.
    std::string ok(PdfMaxNestingDepth - 1, '[');
    EXPECT_EQ(ParseWrite(ok + std::string(PdfMaxNestingDepth - 1, ']')).find("null"), std::string::npos);
}

TEST(PdfParser, StreamDataHonoursOrRepairsLength)
{
    // A /Length that fits is believed even when the data contains the word endstream, as in the
    // first case with its 17 bytes. One that is too short, too long or unresolvable is replaced by
    // the distance to endstream, without the line end before it, or to the end of the input.
    struct Case {
        const char* In;
        const char* Data;
        int64_t Length;
    } cases[] = {
        {"<</Length 17>>stream\nabc endstream xyz\nendstream", "abc endstream xyz", 17},
        {"<</Length 2>>stream\nabcd\nendstream", "abcd", 4},
        {"<</Length 40>>stream\nabcd\nendstream", "abcd", 4},
        {"<</Length 9 0 R>>stream\r\nabcd\r\nendstream", "abcd", 4},
        {"<</Length 4 stream\nabcd\nendstream", "abcd", 4},
        {"<</Length 4>>stream\nabcd", "abcd", 4},
    };
    for (const auto& c : cases) {
        TBytes data = PdfBytes(c.In);
        TpdfParser p(data);
        TpdfObjectPtr o = p.ParseObject();
        auto* s = PdfAs<TpdfStream>(o.get());
        ASSERT_TRUE(s) << c.In;
        EXPECT_EQ(std::string(s->Data().begin(), s->Data().end()), c.Data) << c.In;
        EXPECT_EQ(s->Dict()->IntValue("Length", -1), c.Length) << c.In;
    }
    // A correct indirect length is kept as a reference.
    TBytes data = PdfBytes("<</Length 9 0 R>>stream\nab\nendstream");
    TpdfParser p(data);
    // Resolves object 9 to the true length 2 and any other to -1; without this callback, as in the
    // fourth case above, the reference is replaced by a direct number.
    p.OnResolveLength = [](int32_t n, int32_t) -> int64_t { return n == 9 ? 2 : -1; };
    TpdfObjectPtr o = p.ParseObject();
    EXPECT_EQ(static_cast<TpdfStream*>(o.get())->Dict()->ToPdfString(), "<</Length 9 0 R>>");
}

TEST(PdfParser, IndirectObjects)
{
    // An empty object body gives a null object, not a null pointer, and a missing endobj is
    // tolerated. The position in the error message counts from after the leading spaces.
    int32_t n, g;
    TBytes a = PdfBytes("1 0 obj endobj");
    TpdfParser pa(a);
    EXPECT_TRUE(pa.ParseIndirect(n, g)->IsNull());
    TBytes b = PdfBytes("7 2 obj 5");
    TpdfParser pb(b);
    EXPECT_EQ(pb.ParseIndirect(n, g)->ToPdfString(), "5");
    EXPECT_EQ(n, 7);
    EXPECT_EQ(g, 2);
    TBytes c = PdfBytes("  x 0 obj 5");
    TpdfParser pc(c);
    try {
        pc.ParseIndirect(n, g);
        FAIL();
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Kein indirektes Objekt an Position 2.");
    }
}

TEST(PdfParser, ByteSearches)
{
    // PdfFindLast bounds where a match starts: with 2 it still finds the one at 0, though that
    // ends at 3. The end given to PdfFindNext bounds the whole match, so the one at 3, ending at
    // 6, is outside 5.
    TBytes d = PdfBytes("abcabc");
    EXPECT_EQ(PdfFindLast(d, "abc", 100), 3);
    EXPECT_EQ(PdfFindLast(d, "abc", 2), 0);
    EXPECT_EQ(PdfFindNext(d, "abc", 1), 3);
    EXPECT_EQ(PdfFindNext(d, "abc", 1, 5), -1);
    EXPECT_EQ(PdfFindNext(d, "", 2), 2);
}

}
