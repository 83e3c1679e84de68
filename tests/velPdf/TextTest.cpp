#include <gtest/gtest.h>

#include <cmath>

#include "MemoryProbe.h"
#include "PdfTestSupport.h"
#include "velPdf/Font.h"
#include "velPdf/Text.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

std::string TextStream(const std::string& ADict, const std::string& AData)
{
    return "<<" + ADict + " /Length " + std::to_string(AData.size()) + ">>\nstream\n" + AData + "\nendstream";
}

// One page (object 3) with the content and Helvetica as /F1 (object 5); AExtra objects
// follow from number 6.
std::unique_ptr<TpdfDocument> TextDoc(const std::string& AContent, const std::string& AResources = "",
    const std::vector<std::string>& AExtra = {})
{
    std::vector<std::string> objs = {
        "<</Type /Catalog /Pages 2 0 R>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R /Resources <</Font <</F1 5 0 R>> " + AResources + ">>>>",
        TextStream("", AContent),
        "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
    };
    objs.insert(objs.end(), AExtra.begin(), AExtra.end());
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objs)));
}

// One page whose content is the streams in order, Helvetica as /F1 (object 3).
std::unique_ptr<TpdfDocument> StreamsDoc(const std::vector<std::string>& AStreams)
{
    std::vector<std::string> objs = {
        "<</Type /Catalog /Pages 3 0 R>>",
        "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
        "<</Type /Pages /Kids [4 0 R] /Count 1>>",
        "",
    };
    std::string contents;
    for (const std::string& data : AStreams) {
        contents += " " + std::to_string(objs.size() + 1) + " 0 R";
        objs.push_back(TextStream("", data));
    }
    objs[3] = "<</Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents [" + contents + "] /Resources <</Font <</F1 2 0 R>>>>>>";
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objs)));
}

std::unique_ptr<TpdfPageText> ExtractFirst(TpdfDocument& ADoc)
{
    TpdfTextExtractor x(&ADoc);
    return x.Extract(ADoc.GetPage(0));
}

TEST(PdfText, WorkedHelveticaPage)
{
    auto doc = TextDoc("BT /F1 12 Tf 72 700 Td (Hello) Tj ET");
    auto text = ExtractFirst(*doc);
    EXPECT_EQ(text->Text(), "Hello");
    const double xs[] = {72, 80.664, 87.336, 90, 92.664};
    ASSERT_EQ(text->Chars().size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(text->Chars()[i].Origin.X, xs[i], 1e-9) << i;
        EXPECT_NEAR(text->Chars()[i].Origin.Y, 700, 1e-9);
        EXPECT_EQ(text->Chars()[i].FontName, "Helvetica");
        EXPECT_DOUBLE_EQ(text->Chars()[i].FontSize, 12);
        EXPECT_EQ(text->Chars()[i].OpIndex, 3);
    }
}

TEST(PdfText, SpacesAndLineBreaks)
{
    struct Case {
        const char* Content;
        const char* Text;
    } cases[] = {
        {"BT /F1 10 Tf 0 0 Td (ab) Tj 5 0 Td (cd) Tj ET", "abcd"}, // Td moves the line start: cd overlaps ab
        {"BT /F1 10 Tf (ab) Tj 3 0 Td (cd) Tj ET", "abcd"},
        {"BT /F1 10 Tf (ab) Tj 20 0 Td (cd) Tj ET", "ab cd"},
        {"BT /F1 10 Tf (ab ) Tj 30 0 Td (cd) Tj ET", "ab cd"},
        {"BT /F1 10 Tf (ab) Tj [-300] TJ (cd) Tj ET", "ab cd"},
        {"BT /F1 10 Tf (ab) Tj [-100] TJ (cd) Tj ET", "abcd"},
        {"BT /F1 10 Tf 12 TL (ab) Tj T* (cd) Tj ET", "ab\r\ncd"},
        {"BT /F1 10 Tf 0 0 Td (abcdef) Tj ET BT /F1 10 Tf (x) Tj ET", "abcdef\r\nx"},
        {"Q BT /F1 10 Tf (a) Tj ET", "a"},
    };
    for (const Case& c : cases) {
        auto doc = TextDoc(c.Content);
        EXPECT_EQ(ExtractFirst(*doc)->Text(), c.Text) << c.Content;
    }
}

TEST(PdfText, MarkedContentActualTextAndOwners)
{
    const std::string form = "/P <</MCID 7>> BDC BT /F1 10 Tf 0 0 Td (f) Tj ET EMC BT /F1 10 Tf 50 0 Td (g) Tj ET";
    auto doc = TextDoc(
        "BT /F1 10 Tf 0 700 Td /P <</MCID 3>> BDC (a) Tj EMC (b) Tj /Artifact BMC (c) Tj EMC "
        "/Span <</ActualText (fi)>> BDC (xy) Tj EMC /Span <</ActualText (none)>> BDC EMC "
        "/Span /PR1 BDC (z) Tj EMC ET /Fm1 Do",
        "/XObject <</Fm1 6 0 R>> /Properties <</PR1 7 0 R>>",
        {TextStream("/Type /XObject /Subtype /Form /BBox [0 0 100 100] /StructParents 4 /Matrix [1 0 0 1 100 100]", form),
            "<</MCID 9 /ActualText 8 0 R>>", "(Z!)"});
    auto text = ExtractFirst(*doc);
    const auto& cs = text->Chars();
    ASSERT_EQ(cs.size(), 7u);
    EXPECT_EQ(cs[0].Text, "a");
    EXPECT_EQ(cs[0].MCID, 3);
    EXPECT_EQ(cs[1].MCID, -1);
    EXPECT_TRUE(cs[2].Artifact);
    EXPECT_FALSE(cs[1].Artifact);
    EXPECT_EQ(cs[3].Text, "fi");
    EXPECT_FALSE(cs[3].Synthetic);
    // The span's box covers both glyphs x and y.
    EXPECT_NEAR(cs[3].Quad.Bounds().Width(), (500 + 500) / 100.0, 1e-9);
    EXPECT_EQ(cs[4].Text, "Z!");
    EXPECT_EQ(cs[4].MCID, 9);
    EXPECT_EQ(cs[5].Text, "f");
    EXPECT_EQ(cs[5].MCOwner, 6);
    EXPECT_EQ(cs[5].MCID, 7);
    EXPECT_NEAR(cs[5].Origin.X, 100, 1e-9);
    EXPECT_EQ(cs[6].MCOwner, 6);
    EXPECT_EQ(cs[6].MCID, -1);
    EXPECT_EQ(cs[5].OpIndex, cs[6].OpIndex);
}

TEST(PdfText, FindQuadsCharAtAndTextInRect)
{
    auto doc = TextDoc("BT /F1 10 Tf 0 700 Td 12 TL (Hello wORLD) Tj T* (again) Tj ET");
    auto text = ExtractFirst(*doc);
    ASSERT_EQ(text->Text(), "Hello wORLD\r\nagain");
    auto m = text->Find("World", false);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0].Start, 6);
    ASSERT_EQ(m[0].Quads.size(), 1u);
    EXPECT_TRUE(text->Find("World", true).empty());
    // A line break reads as a blank and a NUL: a blank alone does not match across it.
    EXPECT_TRUE(text->Find("ld ag", false).empty());
    auto over = text->Find(std::string("LD \0AG", 6), false);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].Start, 9);
    EXPECT_EQ(over[0].Quads.size(), 2u);
    EXPECT_TRUE(text->Find("", false).empty());
    EXPECT_EQ(text->Find("l", false).size(), 3u);
    EXPECT_EQ(text->CharAt({1, 701}), 0);
    EXPECT_EQ(text->CharAt({1, 600}), -1);
    EXPECT_EQ(text->TextInRect(TpdfRect::Create(0, 680, 15, 710)), "Hel\r\naga");
    EXPECT_TRUE(text->QuadsFor(-5, 3).empty());
    EXPECT_EQ(text->QuadsFor(-5, 6).size(), 1u);
    EXPECT_TRUE(text->QuadsFor(100, 3).empty());
}

TEST(PdfText, SpanLeftOpenInAFormEndsWithIt)
{
    auto doc = TextDoc("/Fm1 Do BT /F1 10 Tf 0 100 Td (c) Tj ET", "/XObject <</Fm1 6 0 R>>",
        {TextStream("/Type /XObject /Subtype /Form /Resources <</Font <</F1 5 0 R>>>>",
            "/Span <</ActualText (X)>> BDC BT /F1 10 Tf (ab) Tj ET")});
    auto text = ExtractFirst(*doc);
    ASSERT_EQ(text->Chars().size(), 2u);
    EXPECT_EQ(text->Chars()[0].Text, "X");
    EXPECT_EQ(text->Chars()[1].Text, "c");
}

// A page's content streams read as one content: operands, text state and marked content
// go on from one stream into the next.
TEST(PdfText, ContentStreamsReadAsOne)
{
    auto doc = StreamsDoc({"BT /F1 10 Tf 72", "700 Td (a) Tj /Span <</ActualText (X)>> BDC (b)", "Tj", "(c) Tj EMC (d) Tj ET"});
    auto text = ExtractFirst(*doc);
    ASSERT_EQ(text->Chars().size(), 3u);
    EXPECT_EQ(text->Text(), "aXd");
    EXPECT_NEAR(text->Chars()[0].Origin.X, 72, 1e-9);
    EXPECT_NEAR(text->Chars()[0].Origin.Y, 700, 1e-9);
}

TEST(PdfText, SelfDrawingFormsAreBounded)
{
    // Draws itself once: 21 levels of content, one character each.
    auto once = TextDoc("/Fm1 Do", "/XObject <</Fm1 6 0 R>>",
        {TextStream("/Type /XObject /Subtype /Form /Resources <</Font <</F1 5 0 R>> /XObject <</Fm1 6 0 R>>>>",
            "BT /F1 10 Tf (a) Tj ET /Fm1 Do")});
    EXPECT_EQ(ExtractFirst(*once)->Chars().size(), 20u);
    // Draws itself twice at every level: the page budget stops it with a warning.
    auto twice = TextDoc("BT /F1 10 Tf (s) Tj ET /Fm1 Do", "/XObject <</Fm1 6 0 R>>",
        {TextStream("/Type /XObject /Subtype /Form /Resources <</Font <</F1 5 0 R>> /XObject <</Fm1 6 0 R>>>>",
            "BT /F1 10 Tf (a) Tj ET /Fm1 Do /Fm1 Do")});
    auto text = ExtractFirst(*twice);
    EXPECT_EQ(text->Chars().front().Text, "s");
    EXPECT_GT(text->Chars().size(), 1000u);
    EXPECT_LT(text->Chars().size(), size_t(1) << 20);
    bool warned = false;
    for (const std::string& w : twice->Warnings())
        warned = warned || w.find("text extraction stopped") != std::string::npos;
    EXPECT_TRUE(warned);
}

}

// The memory of an extraction follows what it keeps, not what the content shows: one Tj
// of four million codes that map to no character holds the decoded stream and the string
// once each, not a record per code, nor the string read twice.
TEST(PdfText, MemoryFollowsTheKeptCharacters)
{
    const size_t codes = size_t(4) << 20;
    auto doc = TextDoc("BT /F1 10 Tf (ab" + std::string(codes, '\x01') + ") Tj ET");
    // The stream as stored is the document's, loaded before the probe.
    ASSERT_EQ(doc->GetPage(0)->ContentStreams().size(), 1u);
    TMemoryProbe probe;
    auto text = ExtractFirst(*doc);
    EXPECT_EQ(text->Text(), "ab");
    EXPECT_LT(probe.Peak(), 5 * codes / 2);
}

// A page's content streams are read one at a time: the memory of an extraction follows
// the largest stream, not the page. Twice as many streams of codes that map to no
// character, with the same two characters kept, cost less than one stream more.
TEST(PdfText, MemoryFollowsTheLargestContentStream)
{
    const size_t codes = size_t(128) << 10;
    const auto peak = [&](size_t AStreams, size_t& APeak) {
        std::vector<std::string> streams(AStreams, "BT /F1 10 Tf (" + std::string(codes, '\x01') + ") Tj ET");
        streams.insert(streams.begin(), "BT /F1 10 Tf (ab) Tj ET");
        auto doc = StreamsDoc(streams);
        streams.clear();
        // The streams as stored are the document's, loaded before the probe.
        ASSERT_EQ(doc->GetPage(0)->ContentStreams().size(), AStreams + 1);
        TMemoryProbe probe;
        EXPECT_EQ(ExtractFirst(*doc)->Text(), "ab");
        APeak = probe.Peak();
    };
    size_t once = 0, twice = 0;
    peak(16, once);
    peak(32, twice);
    EXPECT_LT(once, 8 * codes);
    EXPECT_LT(twice, once + codes);
}

// One Tj of many characters keeps at most the page's characters, and a document's pages
// together at most the document's, each time with a warning.
TEST(PdfText, KeptCharactersAreBounded)
{
    const auto warning = [](const TpdfDocument& ADoc) {
        for (const std::string& w : ADoc.Warnings())
            if (w.find("text extraction stopped after") != std::string::npos)
                return w;
        return std::string();
    };
    const std::string many = "BT /F1 10 Tf (" + std::string(PdfMaxPageTextChars + 1000, 'a') + ") Tj ET";
    auto page = TextDoc(many);
    EXPECT_EQ(ExtractFirst(*page)->Chars().size(), PdfMaxPageTextChars);
    EXPECT_EQ(warning(*page), "page 1: text extraction stopped after " + std::to_string(PdfMaxPageTextChars) + " characters");
    EXPECT_EQ(page->TextCharsKept(), PdfMaxPageTextChars);

    auto document = TextDoc("BT /F1 10 Tf (abcdefghijklmnopqrstuvwxyz) Tj ET");
    document->AddTextCharsKept(PdfMaxDocumentTextChars - 10);
    EXPECT_EQ(ExtractFirst(*document)->Text(), "abcdefghij");
    EXPECT_EQ(warning(*document), "page 1: text extraction stopped after 10 characters of the document");
    EXPECT_TRUE(ExtractFirst(*document)->Chars().empty());

    // Within both budgets nothing is cut and nothing is said.
    auto small = TextDoc("BT /F1 10 Tf (abc) Tj ET");
    EXPECT_EQ(ExtractFirst(*small)->Text(), "abc");
    EXPECT_EQ(warning(*small), "");
}
