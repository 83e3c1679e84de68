/*
 * Tests the PDF object classes mostly through the exact text they write, which pins down number
 * formats, escaping, spacing and key order together. Further tests cover how dictionaries own,
 * replace, find and copy their entries, and how the output hooks for encryption and renumbering
 * change what is written without changing the objects. The last test checks rectangles and
 * matrices, including degenerate input.
 */
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "velPdf/Objects.h"
#include "velPdf/Types.h"

using namespace velPdf;

namespace {

std::string Write(TpdfObject& o) { return o.ToPdfString(); }

// A real whose digits alone would make an integer beyond the 32-bit range keeps a decimal
// point: a reader takes a token without one for an integer, and one beyond 64 bits it cannot
// read at all.
TEST(PdfObjects, RealNumbersFollowTheWriterRules)
{
    // At most six decimals are written and trailing zeros are dropped, so 1.5e-6 rounds up to
    // 0.000002 and 2.5e-6 comes down to the same text. Values that round to zero lose their sign,
    // and NaN and the infinities become 0. The point appears just past the 32-bit range:
    // 2147483647 has none, 2147483648 gets ".0".
    struct Case {
        double Value;
        const char* Text;
    } cases[] = {{0.5, "0.5"}, {-1.25, "-1.25"}, {3.0, "3"}, {1.0 / 3, "0.333333"}, {2.0 / 3, "0.666667"},
        {0.0000015, "0.000002"}, {0.0000025, "0.000002"}, {0.0000005, "0"}, {1e13, "10000000000000.0"}, {-0.0, "0"},
        {1e-7, "0"}, {9e12, "9000000000000.0"}, {NAN, "0"}, {INFINITY, "0"}, {-INFINITY, "0"}, {-0.0000004, "0"},
        {123456.1234565, "123456.123456"}, {2147483647.0, "2147483647"}, {-2147483648.0, "-2147483648"},
        {2147483648.0, "2147483648.0"}, {-2147483649.0, "-2147483649.0"}, {3e9, "3000000000.0"}, {2147483648.5, "2147483648.5"},
        {3.403E38, "340300000000000000000000000000000000000.0"}, {-3.403E38, "-340300000000000000000000000000000000000.0"}};
    for (const auto& c : cases)
        EXPECT_EQ(PdfFormatReal(c.Value), c.Text) << c.Value;
}

TEST(PdfObjects, StringsChooseLiteralOrHexForm)
{
    // The share of bytes that need escaping decides the form: one control byte in four stays
    // literal with an octal escape, three in four switch to hex. The flag forces hex even for
    // plain text, and an empty string is written as a literal.
    struct Case {
        TBytes Bytes;
        bool Hex;
        const char* Text;
    } cases[] = {{PdfBytes("a(b)c"), false, "(a\\(b\\)c)"}, {{0x41, 0x42, 0x43, 0x01}, false, "(ABC\\001)"},
        {{0x41, 0x01, 0x02, 0x03}, false, "<41010203>"}, {PdfBytes("AB"), true, "<4142>"}, {{}, false, "()"},
        {PdfBytes("\\\n\r\t\b\f"), false, "<5C0A0D09080C>"}, {PdfBytes("a\\b\nc"), false, "(a\\\\b\\nc)"}};
    for (const auto& c : cases) {
        TpdfString s(c.Bytes, c.Hex);
        EXPECT_EQ(Write(s), c.Text);
    }
}

TEST(PdfObjects, TextStringsUsePdfDocEncodingOrUtf16)
{
    TpdfDict d;
    d.PutText("A", "Grüße");
    // The UTF-8 text becomes five single bytes; two of them, FC and DF, lie outside ASCII, which
    // is enough to choose hex.
    EXPECT_EQ(Write(d), "<</A <4772FCDF65>>>");
    EXPECT_EQ(PdfEncodeText("\xCE\xB1"), (TBytes{0xFE, 0xFF, 0x03, 0xB1}));      // Greek alpha
    EXPECT_EQ(PdfEncodeText("\xE2\x82\xAC"), (TBytes{0xA0}));                   // euro sign
    // PDFDocEncoding uses byte A0 for the euro sign, so a no-break space has no single byte and
    // forces UTF-16.
    EXPECT_EQ(PdfEncodeText("\xC2\xA0"), (TBytes{0xFE, 0xFF, 0x00, 0xA0}));     // no-break space
    // U+1F600 less 10000 hex is F600; its upper ten bits give D83D and its lower ten DE00.
    EXPECT_EQ(PdfEncodeText("\xF0\x9F\x98\x80"), (TBytes{0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00})); // astral: a pair
    // Reading recognises three byte order marks, UTF-8 and both orders of UTF-16, and leaves the
    // mark out of the text.
    EXPECT_EQ(TpdfString({0xEF, 0xBB, 0xBF, 0x41}).AsText(), "A");
    EXPECT_EQ(TpdfString({0xFE, 0xFF, 0x00, 0x41}).AsText(), "A");
    EXPECT_EQ(TpdfString({0xFF, 0xFE, 0x41, 0x00}).AsText(), "A");
    // Without a mark the bytes are PDFDocEncoding: 84 is an em dash, and 9F, which is undefined
    // there, becomes the replacement character.
    EXPECT_EQ(TpdfString({0x84, 0x9F, 0xE4}).AsText(), "\xE2\x80\x94\xEF\xBF\xBD\xC3\xA4");
}

TEST(PdfObjects, NamesAreEscapedFromTheirText)
{
    // The number sign must itself be escaped, since a reader would take it as the start of an
    // escape. Bytes beyond ASCII are escaped one by one, so one accented letter gives two escapes.
    struct Case {
        const char* Name;
        const char* Text;
    } cases[] = {{"A B", "/A#20B"}, {"\xC3\x84", "/#C3#84"}, {"A#B", "/A#23B"}, {"", "/"}, {"a/b(c)", "/a#2Fb#28c#29"},
        {"\xC3\xA9", "/#C3#A9"}};
    for (const auto& c : cases) {
        TpdfName n(c.Name);
        EXPECT_EQ(Write(n), c.Text);
    }
}

TEST(PdfObjects, ContainersWriteWithoutExtraSpace)
{
    TpdfDict page;
    page.PutName("Type", "Page");
    page.PutRef("Parent", 3, 0);
    page.PutInt("Rotate", 90);
    // One space follows each key and none separates the entries, because the next slash already
    // ends the value.
    EXPECT_EQ(Write(page), "<</Type /Page/Parent 3 0 R/Rotate 90>>");
    TpdfArray empty;
    TpdfDict emptyDict;
    EXPECT_EQ(Write(empty), "[]");
    EXPECT_EQ(Write(emptyDict), "<<>>");
    // FromNumbers makes whole values integers only within range: 1 is an integer, while 1e15 stays
    // a real and keeps its point.
    auto numbers = TpdfArray::FromNumbers({1, 1.5, 1e15, NAN});
    EXPECT_EQ(Write(*numbers), "[1 1.5 1000000000000000.0 0]");
    EXPECT_TRUE(static_cast<TpdfNumber*>(numbers->Items(0))->IsInt());
    EXPECT_FALSE(static_cast<TpdfNumber*>(numbers->Items(2))->IsInt());
    // The smallest 64-bit value has no positive counterpart, so its digits cannot be obtained by
    // negating it first.
    auto big = TpdfNumber::CreateInt(INT64_MIN);
    EXPECT_EQ(Write(*big), "-9223372036854775808");
}

TEST(PdfObjects, PutReplacesInPlaceAndKeepsTheSameObject)
{
    TpdfDict d;
    d.PutInt("A", 1);
    d.PutInt("B", 2);
    d.PutInt("A", 3);
    EXPECT_EQ(Write(d), "<</A 3/B 2>>");
    TpdfObject* a = d.Get("A");
    // For a moment two owners hold one object. Put must recognise its own value, since freeing the
    // old one first would leave the entry dangling.
    d.Put("A", TpdfObjectPtr(a)); // the same object: nothing is freed
    EXPECT_EQ(d.Get("A"), a);
    EXPECT_EQ(d.IntValue("A", 0), 3);
    d.Put("C", TpdfNumber::CreateReal(2.5));
    d.Put("D", TpdfNumber::CreateReal(3.5));
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(d.IntValue("C", 0), 2);
    EXPECT_EQ(d.IntValue("D", 0), 4);
    d.PutRef("E", 7, 0);
    EXPECT_EQ(d.IntValue("E", -1), -1); // getters never follow references
    // Extract hands ownership to the caller, so the value stays usable after its key has gone.
    TpdfObjectPtr extracted = d.Extract("B");
    EXPECT_FALSE(d.Has("B"));
    EXPECT_EQ(static_cast<TpdfNumber*>(extracted.get())->IntValue(), 2);
    TpdfArray arr;
    EXPECT_THROW(arr.Items(0), std::out_of_range);
    EXPECT_THROW(arr.Delete(0), std::out_of_range);
}

// A dictionary of many keys (found through its index) answers as a list searched key by
// key would: the same order, the same values, after replacing, removing and cloning, on
// both sides of the size where the index starts.
TEST(PdfObjects, ManyKeysKeepTheirOrderAndAreFound)
{
    for (const int count : {3, 8, 9, 40, 300}) {
        SCOPED_TRACE(count);
        TpdfDict d;
        std::vector<std::pair<std::string, int64_t>> model;
        // Applies each change to the dictionary and to a plain list, where a new key goes to the
        // end and a known key keeps its place.
        auto put = [&](const std::string& AKey, int64_t AValue) {
            d.PutInt(AKey, AValue);
            auto at = std::find_if(model.begin(), model.end(), [&](const auto& e) { return e.first == AKey; });
            if (at == model.end())
                model.emplace_back(AKey, AValue);
            else
                at->second = AValue;
        };
        // Compares order, position and value of every entry. A failed count check leaves only this
        // lambda, before the loop could index past the model.
        auto same = [&] {
            ASSERT_EQ(d.Count(), static_cast<int>(model.size()));
            for (int i = 0; i < d.Count(); ++i) {
                EXPECT_EQ(d.Keys(i), model[i].first);
                EXPECT_EQ(d.IndexOf(model[i].first), i);
                EXPECT_EQ(d.IntValue(model[i].first, -1), model[i].second);
            }
            EXPECT_FALSE(d.Has("absent"));
        };
        for (int i = 0; i < count; ++i)
            put("K" + std::to_string(i), i);
        for (int i = 0; i < count; i += 3)
            put("K" + std::to_string(i), -i); // replaced in place
        same();
        // Removing the second key moves all later entries down by one, so positions remembered for
        // them must follow.
        d.Remove("K1");
        // Extracting an unknown key gives null and must leave the dictionary unchanged.
        EXPECT_FALSE(d.Extract("absent"));
        model.erase(std::remove_if(model.begin(), model.end(), [](const auto& e) { return e.first == "K1"; }), model.end());
        same();
        // Takes several scattered entries at once, such as K2, K12 and K22. They must come out in
        // dictionary order, and those left must close up in theirs.
        const std::vector<TpdfDictEntry> taken = d.ExtractWhere([](const std::string& AKey, TpdfObject*) { return AKey.back() == '2'; });
        std::vector<std::string> takenModel;
        for (const auto& e : model)
            if (e.first.back() == '2')
                takenModel.push_back(e.first);
        model.erase(std::remove_if(model.begin(), model.end(), [](const auto& e) { return e.first.back() == '2'; }), model.end());
        ASSERT_EQ(taken.size(), takenModel.size());
        for (size_t i = 0; i < taken.size(); ++i)
            EXPECT_EQ(taken[i].Key, takenModel[i]);
        same();
        put("K2", 2); // taken out, then put again: at the end
        same();
        const std::unique_ptr<TpdfDict> copy = d.CloneDict();
        copy->PutInt("New", 1);
        // The new key lands right after the copied entries, at the index equal to the original's
        // count, and the original does not see it.
        EXPECT_EQ(copy->IndexOf("New"), d.Count());
        EXPECT_EQ(copy->IntValue("K2", 0), 2);
        EXPECT_FALSE(d.Has("New"));
        // Clearing must also forget remembered positions, or K0 put afterwards could be found at
        // an old place.
        d.Clear();
        model.clear();
        same();
        put("K0", 5);
        same();
    }
}

TEST(PdfObjects, StreamsWriteTheirLengthAndHooksApply)
{
    auto dict = std::make_unique<TpdfDict>();
    // The stored Length is a reference, yet the writer puts the real byte count in its place and
    // keeps the key's position.
    dict->PutRef("Length", 9, 0);
    dict->PutName("Filter", "X");
    TpdfStream s(std::move(dict), PdfBytes("abc"));
    EXPECT_EQ(Write(s), "<</Length 3/Filter /X>>\nstream\nabc\nendstream");
    TBytes out;
    TpdfOutput o(out);
    o.EncryptStream = [](const TBytes& b) { TBytes r = b; r.push_back('!'); r.push_back('!'); return r; };
    s.WriteTo(o);
    EXPECT_EQ(std::string(out.begin(), out.end()), "<</Length 5/Filter /X>>\nstream\nabc!!\nendstream");
}

TEST(PdfObjects, SignatureContentsStayUnencryptedAndMapRefRenumbers)
{
    TpdfDict sig;
    // ByteRange next to Contents marks a signature dictionary. Contents is then written as it is,
    // while Name still goes through the string hook.
    sig.Put("ByteRange", TpdfArray::FromNumbers({0, 1, 2, 3}));
    sig.Put("Contents", std::make_unique<TpdfString>(PdfBytes("sig")));
    sig.Put("Name", std::make_unique<TpdfString>(PdfBytes("me")));
    sig.PutRef("Ref", 5, 0);
    TBytes out;
    TpdfOutput o(out);
    o.EncryptString = [](const TBytes&) { return PdfBytes("XX"); };
    // Renumbering works on the numbers being written; the reference object itself still says 5
    // afterwards.
    o.MapRef = [](int32_t& n, int32_t& g) { if (n == 5) { n = 1; g = 0; } };
    sig.WriteTo(o);
    EXPECT_EQ(std::string(out.begin(), out.end()), "<</ByteRange [0 1 2 3]/Contents (sig)/Name (XX)/Ref 1 0 R>>");
    EXPECT_TRUE(o.EncryptString); // the hook is back
    EXPECT_EQ(static_cast<TpdfRef*>(sig.Get("Ref"))->Num(), 5);
}

TEST(PdfObjects, CloneIsDeep)
{
    TpdfDict d;
    d.Put("S", std::make_unique<TpdfString>(PdfBytes("x"), true));
    auto copy = d.CloneDict();
    // Changing the original after the copy shows that the string was duplicated. The copy still
    // holds x, byte 78, and its hex form.
    static_cast<TpdfString*>(d.Get("S"))->SetBytes(PdfBytes("y"));
    EXPECT_EQ(Write(*copy), "<</S <78>>>");
}

TEST(PdfGeometry, RectanglesAndMatrices)
{
    // The corners come in reverse order and are sorted, so Left is 0 and Right is 100.
    TpdfRect r = TpdfRect::Create(100, 50, 0, 0);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 100);
    EXPECT_EQ(r.Top, 50);
    TpdfArray three;
    // An array with fewer than four numbers yields the fallback rectangle; the fifth number in the
    // next case is ignored.
    three.AddInt(1).AddInt(2).AddInt(3);
    EXPECT_EQ(TpdfRect::FromArray(&three, r).Right, 100);
    auto five = TpdfArray::FromNumbers({0, 0, 612, 792, 5});
    EXPECT_EQ(TpdfRect::FromArray(five.get(), r).Top, 792);
    EXPECT_EQ(TpdfRect::Create(0, 0, 595.28, 841.89).ToArray()->ToPdfString(), "[0 0 595.28 841.89]");
    // Rectangles that do not meet give an empty result whose width never drops below zero.
    TpdfRect disjoint = TpdfRect::Create(0, 0, 10, 10).Intersect(TpdfRect::Create(20, 20, 30, 30));
    EXPECT_TRUE(disjoint.IsEmpty());
    EXPECT_GE(disjoint.Width(), 0);
    // An empty rectangle adds nothing to a union: Right stays 100 and is not stretched to 500.
    EXPECT_EQ(TpdfRect::Create(500, 500, 500, 500).Union(r).Right, 100);
    // The corner point itself counts as inside, so the upper edges are inclusive.
    EXPECT_TRUE(r.Contains({100, 50}));
    EXPECT_EQ(TpdfMatrix::Rotate(90).ToArray()->ToPdfString(), "[0 1 -1 0 0 0]");
    // A scale of 0 makes the matrix singular, and Invert then returns the identity.
    TpdfMatrix inv = TpdfMatrix::Scale(0, 2).Invert();
    EXPECT_EQ(inv.ToArray()->ToPdfString(), "[1 0 0 1 0 0]");
    // The left matrix applies first: (1 + 10) * 2 is 22 and (1 + 20) * 3 is 63. Scaling first
    // would give 12 and 23.
    TpdfMatrix m = TpdfMatrix::Translate(10, 20).Multiply(TpdfMatrix::Scale(2, 3));
    TpdfPoint p = m.Apply(1, 1);
    EXPECT_EQ(p.X, 22);
    EXPECT_EQ(p.Y, 63);
    // The two x values, 0.0 and -0.0, compare equal, yet the negative one must become Left.
    // std::min with the arguments in this order would return the positive zero.
    EXPECT_TRUE(std::signbit(TpdfRect::Create(0.0, -0.0, -0.0, 0.0).Left));
}

}
