/*
 * Checks how text becomes glyph codes in a writer font and how the font set later writes the PDF
 * objects for it. Encode collects the glyphs used, ObjectNumber reserves a number that page
 * resources can refer to, and Finish fills the reserved objects from what was collected, so it
 * runs after the last Encode. Test faces come from BuildFaces with chosen metrics and licence
 * bits, apart from two tests that load an installed DejaVu font. The results are compared with
 * exact object text and, in the last test, with what outside PDF and font tools read from a saved
 * file.
 */
#include "velPdf/Draw/WriterFonts.h"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "Core/Utf8.h"
#include "DrawTestSupport.h"
#include "velPdf/Content.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/SystemFonts.h"
#include "velPdf/TrueType.h"

namespace velPdf::Test {
namespace {

using nlohmann::json;

// The tests using this path need the font installed there, and the glyph ids 36 and 37 expected
// for A and B belong to this font.
const char* const KDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::unique_ptr<TpdfDocument> WfNewDocument()
{
    const std::string pdf = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"});
    return TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
}

// Entries of AExtra replace defaults of the same key or add new ones; an empty AExtra leaves the
// default face.
json WfFace(json AExtra)
{
    // The third name has a space, while the BaseFont expected further down is PeerFace-Regular,
    // without it.
    json face = FaceNamed("Peer Face", "Regular", "Peer Face-Regular");
    for (auto& [k, v] : AExtra.items())
        face[k] = v;
    return face;
}

// An object that is no stream gives an empty string, so a wrong object number shows up as a failed
// text search in the caller.
std::string WfText(TpdfDocument& ADoc, TpdfObject* AObject)
{
    TpdfStream* s = ADoc.ResolveStream(AObject);
    if (!s)
        return {};
    const TBytes b = ADoc.StreamData(s);
    return std::string(b.begin(), b.end());
}

TEST(WriterFontsTest, CodePointsJoinPairsAndKeepLoneSurrogates)
{
    // U+10300 is stored as the pair D800 DF00 (0x10300 - 0x10000 = 0x300, added to DC00) and must
    // come back as one code point, not two.
    EXPECT_EQ(PdfCodePoints(std::u16string(u"A\U00010300B")), (std::vector<uint32_t>{0x41, 0x10300, 0x42}));
    EXPECT_EQ(PdfCodePoints(std::u16string{0xD800, u'x', 0xDC00}), (std::vector<uint32_t>{0xD800, 'x', 0xDC00}));
    EXPECT_EQ(PdfCodePointToUtf16(0x10300), std::u16string(u"\U00010300"));
    EXPECT_EQ(PdfCodePointToUtf16(0xE9), std::u16string(u"\u00E9"));
}

TEST(WriterFontsTest, EncodeMeasureAndMissing)
{
    TpdfWriterFonts fonts;
    TpdfWriterFont* f = fonts.FromFile(KDejaVu, 0);
    // Each character becomes a two-byte glyph id, high byte first: A is glyph 36 (0x0024), B is
    // glyph 37 (0x0025). Used maps these ids back to their text.
    EXPECT_EQ(f->Encode("AB"), (TBytes{0x00, 0x24, 0x00, 0x25}));
    EXPECT_EQ(f->Used(), (std::map<uint16_t, std::u16string>{{36, u"A"}, {37, u"B"}}));
    f->Encode("A");
    EXPECT_EQ(f->Used().size(), 2u);
    const TBytes astral = f->Encode("\xF0\x90\x8C\x80"); // U+10300
    ASSERT_EQ(astral.size(), 2u);
    // Two zero bytes would be glyph 0, the code for a character the font lacks.
    EXPECT_NE(astral, (TBytes{0, 0}));
    // Tab and newline are not reported although they have no visible glyph; a missing character is
    // listed as often as it occurs, in text order.
    EXPECT_EQ(f->Missing("A\tB\n\xE4\xB8\x80x\xE4\xB8\x80"), "\xE4\xB8\x80\xE4\xB8\x80"); // U+4E00 twice

    TTempDir dir;
    BuildFaces(dir, json::array({{{"out", dir.File("em.ttf")}, {"faces", {WfFace({{"unitsPerEm", 2048}, {"advance", 1229}})}}}}));
    TpdfWriterFont* em = fonts.FromFile(dir.File("em.ttf"), 0);
    // Widths use the font's own units, not the rounded 600 thousandths of /W: two advances of 1229
    // at size 10 give 12.002, not 12.
    EXPECT_DOUBLE_EQ(em->TextWidth("AB", 10), 2 * 1229 * 10.0 / 2048);
    EXPECT_DOUBLE_EQ(em->TextWidth("\xE4\xB8\x80", 10), 1229 * 10.0 / 2048); // glyph 0's width
    EXPECT_DOUBLE_EQ(em->Ascent(10), 800 * 10.0 / 2048);
    EXPECT_DOUBLE_EQ(em->Descent(10), -200 * 10.0 / 2048);
    // The line height is ascent minus descent, 800 - (-200) = 1000 font units, with no extra gap.
    EXPECT_DOUBLE_EQ(em->LineHeight(10), 1000 * 10.0 / 2048);
    EXPECT_EQ(em->Missing("Ab\t\n"), "");
}

TEST(WriterFontsTest, CacheKeysArePathsAsGiven)
{
    TTempDir dir;
    BuildFaces(dir, json::array({{{"out", dir.File("c.ttc")}, {"faces", {WfFace({}), WfFace({})}}}}));
    // The copy differs only in the case of its name, so this test needs a file system that tells
    // case apart; elsewhere copy_file would meet its own source.
    std::filesystem::copy_file(dir.File("c.ttc"), dir.File("C.TTC"));
    TpdfWriterFonts fonts;
    TpdfWriterFont* a = fonts.FromFile(dir.File("c.ttc"), 0);
    EXPECT_EQ(fonts.FromFile(dir.File("c.ttc"), 0), a);
    // The face index is part of the key: two faces of one collection are separate fonts with
    // separate glyph sets.
    EXPECT_NE(fonts.FromFile(dir.File("c.ttc"), 1), a);
    EXPECT_NE(fonts.FromFile(dir.File("C.TTC"), 0), a);
    EXPECT_EQ(fonts.Count(), 3);
}

TEST(WriterFontsTest, LicenceAndMissingFamilyErrors)
{
    TTempDir dir;
    // An fsType of 2 is the restricted licence bit of the OS/2 table, which forbids embedding.
    BuildFaces(dir, json::array({{{"out", dir.File("r.ttf")}, {"faces", {WfFace({{"fsType", 2}})}}}}));
    TpdfWriterFonts fonts;
    try {
        fonts.FromFile(dir.File("r.ttf"), 0);
        ADD_FAILURE() << "restricted font accepted";
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Die Schrift \"Peer Face Regular\" darf laut Lizenz nicht eingebettet werden.");
    }
    // The refusal comes before the font is stored, so a rejected file leaves no entry behind.
    EXPECT_EQ(fonts.Count(), 0);
    std::filesystem::create_directory(dir.File("empty"));
    // The font set gets only a pointer to this object, which is therefore declared first and
    // outlives it.
    TpdfSystemFonts none({dir.File("empty")});
    TpdfWriterFonts fromNone(&none);
    try {
        fromNone.System("Helvetica", false, false);
        ADD_FAILURE() << "no font, yet found";
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Keine Schrift für \"Helvetica\" gefunden.");
    }
}

TEST(WriterFontsTest, FinishWritesTheObjectsOnceInOrder)
{
    TTempDir dir;
    // 26 capitals, 123 characters from U+0100 and one astral character make 150. Glyph ids follow
    // this order from 1, so A is 1 and U+10300 is 150.
    std::vector<int> chars;
    for (int c = 0x41; c <= 0x5A; ++c)
        chars.push_back(c);
    for (int c = 0x100; c < 0x100 + 123; ++c)
        chars.push_back(c);
    chars.push_back(0x10300);
    BuildFaces(dir, json::array({{{"out", dir.File("w.ttf")}, {"faces", {WfFace({{"unitsPerEm", 2048}, {"advance", 1229}, {"chars", chars}})}}}}));
    auto doc = WfNewDocument();
    TpdfWriterFonts fonts;
    TpdfWriterFont* f = fonts.FromFile(dir.File("w.ttf"), 0);
    f->Encode("CDEI");
    // The number is fixed on the first call while the object is still null. That lets a page refer
    // to the font before its final glyph set is known.
    const int32_t num = f->ObjectNumber(doc.get());
    EXPECT_EQ(f->ObjectNumber(doc.get()), num);
    ASSERT_TRUE(doc->GetObject(num)->IsNull());
    fonts.Finish();
    const int32_t after = doc->MaxObjectNumber();
    // Finish fills num and adds four objects: font program at num + 1, descriptor at num + 2, CID
    // font at num + 3, ToUnicode at num + 4. The second Finish must add nothing.
    EXPECT_EQ(after, num + 4);
    fonts.Finish();
    EXPECT_EQ(doc->MaxObjectNumber(), after);

    TpdfDict* type0 = doc->ResolveDict(doc->GetObject(num));
    ASSERT_TRUE(type0);
    const std::string tag = f->SubsetTag();
    EXPECT_TRUE(std::regex_match(tag, std::regex("[A-Z]{6}")));
    EXPECT_EQ(type0->ToPdfString(), "<</Type /Font/Subtype /Type0/BaseFont /" + tag + "+PeerFace-Regular/Encoding /Identity-H/DescendantFonts [" +
                                        std::to_string(num + 3) + " 0 R]/ToUnicode " + std::to_string(num + 4) + " 0 R>>");
    TpdfDict* cid = doc->ResolveDict(doc->GetObject(num + 3));
    ASSERT_TRUE(cid);
    // unitsPerEm 2048: an advance of 1229 is 600 in the thousandths of /W.
    EXPECT_EQ(doc->DictGet(cid, "W")->ToPdfString(), "[3 [600 600 600] 9 [600]]");
    EXPECT_EQ(doc->ResolveName(cid->Get("Subtype")), "CIDFontType2");
    EXPECT_EQ(doc->ResolveName(cid->Get("CIDToGIDMap")), "Identity");
    TpdfDict* descriptor = doc->ResolveDict(doc->GetObject(num + 2));
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->Keys(0), "Type");
    EXPECT_EQ(doc->ResolveName(descriptor->Get("FontName")), tag + "+PeerFace-Regular");
    EXPECT_EQ(descriptor->IntValue("Flags", 0), 32);
    auto* ff2 = PdfAs<TpdfRef>(descriptor->Get("FontFile2"));
    ASSERT_TRUE(ff2);
    EXPECT_EQ(ff2->Num(), num + 1);
    // The same glyph set and face give the same tag in another set.
    TpdfWriterFonts other;
    TpdfWriterFont* g = other.FromFile(dir.File("w.ttf"), 0);
    // The same letters in another order: the tag depends on the set of glyphs, not on the order
    // they were met.
    g->Encode("IDCE");
    EXPECT_EQ(g->SubsetTag(), tag);
    // One more glyph changes the tag, so a tag read before the last Encode may not be the one
    // Finish writes.
    g->Encode("Z");
    EXPECT_NE(g->SubsetTag(), tag);

    // 150 glyphs: ToUnicode blocks of 100 and 50; the astral character has eight digits.
    auto doc2 = WfNewDocument();
    TpdfWriterFonts many;
    TpdfWriterFont* m = many.FromFile(dir.File("w.ttf"), 0);
    std::string text;
    for (size_t i = 0; i < chars.size(); ++i)
        Velmora::Core::AppendUtf8(text, chars[i]);
    m->Encode(text);
    ASSERT_EQ(m->Used().size(), 150u);
    // Empty text must add no glyph; an extra one would upset the block sizes checked below.
    m->Encode("");
    const int32_t n2 = m->ObjectNumber(doc2.get());
    many.Finish();
    const std::string cmap = WfText(*doc2, doc2->GetObject(n2 + 4));
    EXPECT_NE(cmap.find("100 beginbfchar\n"), std::string::npos) << cmap;
    // The leading newline keeps this from matching inside a larger count such as 150.
    EXPECT_NE(cmap.find("\n50 beginbfchar\n"), std::string::npos);
    EXPECT_NE(cmap.find("<0001> <0041>\n"), std::string::npos);
    // 0x0096 is glyph 150, and its text is the surrogate pair of U+10300 in UTF-16.
    EXPECT_NE(cmap.find("<0096> <D800DF00>\n"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(cmap.rfind("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n", 0), 0u);
}

TEST(WriterFontsTest, WholeEmbeddingCutsTheFaceOutOfItsCollection)
{
    TTempDir dir;
    json first = FaceNamed("First Face", "Regular", "FirstFace");
    json second = FaceNamed("Second Face", "Regular", "SecondFace");
    // 0x0100 is the no-subsetting bit of fsType: embedding is allowed, but only of the whole face.
    first["fsType"] = 0x0100;
    second["fsType"] = 0x0100;
    BuildFaces(dir, json::array({{{"out", dir.File("pair.ttc")}, {"faces", {first, second}}}}));
    auto doc = WfNewDocument();
    TpdfWriterFonts fonts;
    TpdfWriterFont* f = fonts.FromFile(dir.File("pair.ttc"), 1);
    f->Encode("AB");
    const int32_t num = f->ObjectNumber(doc.get());
    fonts.Finish();
    TpdfStream* program = doc->ResolveStream(doc->GetObject(num + 1));
    ASSERT_TRUE(program);
    const TBytes data = doc->StreamData(program);
    // Length1 must give the size of the decoded font program, not of the compressed stream.
    EXPECT_EQ(program->Dict()->IntValue("Length1", 0), static_cast<int64_t>(data.size()));
    // No subsetting allowed: all the face's glyphs, yet the name carries a tag.
    EXPECT_NE(doc->ResolveName(doc->ResolveDict(doc->GetObject(num))->Get("BaseFont")).find("+SecondFace"), std::string::npos);
    WriteBytes(dir.File("cut.ttf"), data);
    const TCommandResult r = RunDrawPeer("faces_peer.py", {"checksum", dir.File("cut.ttf")});
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    const json j = json::parse(r.Output);
    // The 32-bit sum over a whole font file comes to this constant when its checkSumAdjustment is
    // right, so the cut-out face needs a new adjustment of its own.
    EXPECT_EQ(j["sum"].get<uint64_t>(), 0xB1B0AFBAu);
    EXPECT_EQ(j["family"], "Second Face");
    // Only A and B were encoded, yet the full glyph count must survive.
    EXPECT_EQ(j["glyphs"], 53);
}

TEST(WriterFontsTest, CffOutlinesAreEmbeddedWholeWithoutTag)
{
    TTempDir dir;
    json cff = FaceNamed("Peer CFF", "Regular", "PeerCFF");
    cff["cff"] = true;
    BuildFaces(dir, json::array({{{"out", dir.File("c.otf")}, {"faces", {cff}}}}));
    auto doc = WfNewDocument();
    TpdfWriterFonts fonts;
    TpdfWriterFont* f = fonts.FromFile(dir.File("c.otf"), 0);
    f->Encode("AB");
    const int32_t num = f->ObjectNumber(doc.get());
    fonts.Finish();
    TpdfDict* type0 = doc->ResolveDict(doc->GetObject(num));
    EXPECT_EQ(doc->ResolveName(type0->Get("BaseFont")), "PeerCFF");
    TpdfDict* cid = doc->ResolveDict(doc->GetObject(num + 3));
    EXPECT_EQ(doc->ResolveName(cid->Get("Subtype")), "CIDFontType0");
    // CIDToGIDMap belongs to CIDFontType2, the TrueType kind, and has no place in a CIDFontType0
    // font.
    EXPECT_FALSE(cid->Has("CIDToGIDMap"));
    TpdfDict* descriptor = doc->ResolveDict(doc->GetObject(num + 2));
    TpdfStream* program = doc->ResolveStream(descriptor->Get("FontFile3"));
    ASSERT_TRUE(program);
    EXPECT_EQ(doc->ResolveName(program->Dict()->Get("Subtype")), "OpenType");
    // The embedded program equals the source file byte for byte, whatever glyphs were used.
    EXPECT_EQ(doc->StreamData(program), ReadBytes(dir.File("c.otf")));
}

// Needs qpdf, pdffonts, pdftotext and mutool on the machine, since the saved file is judged by
// these readers and not by this library.
TEST(WriterFontsTest, PeersReadTheEmbeddedFontAndItsText)
{
    TTempDir dir;
    const std::string pdf = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>"});
    auto doc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
    TpdfWriterFonts fonts;
    TpdfWriterFont* f = fonts.FromFile(KDejaVu, 0);
    const std::vector<std::string> lines = {"Latin: Grüße aus Köln", "Greek: Καλημέρα κόσμε", "Cyrillic: Добрый день",
                                            "Astral: \xF0\x90\x8C\x80\xF0\x90\x8C\x81\xF0\x90\x8C\x82"};
    TpdfContentBuilder b;
    double y = 780;
    for (const auto& line : lines) {
        b.BeginText();
        b.Font("F1", 14);
        b.TextPos(72, y);
        b.ShowBytes(f->Encode(line));
        b.EndText();
        // Baselines at 780, 750, 720 and 690 keep the four texts on separate lines in the
        // extracted output.
        y -= 30;
    }
    TpdfPage* page = doc->GetPage(0);
    auto fontDict = std::make_unique<TpdfDict>();
    // The reference is entered while the font object is still a placeholder; Finish must run
    // before SaveToFile, or the page would point to null.
    fontDict->PutRef("F1", f->ObjectNumber(doc.get()), 0);
    page->ResourcesForWrite()->Put("Font", std::move(fontDict));
    page->AddContent(b.Bytes(), false);
    fonts.Finish();
    doc->SaveToFile(dir.File("out.pdf"));

    TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("out.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    TCommandResult pf = RunCommand("pdffonts " + Quote(dir.File("out.pdf")));
    ASSERT_EQ(pf.ExitCode, 0) << pf.Output;
    // The three yes columns say embedded, subset and with a ToUnicode map.
    EXPECT_TRUE(std::regex_search(pf.Output, std::regex("[A-Z]{6}\\+DejaVuSans +CID TrueType +Identity-H +yes +yes +yes"))) << pf.Output;
    TCommandResult text = RunCommand("pdftotext -raw " + Quote(dir.File("out.pdf")) + " -");
    ASSERT_EQ(text.ExitCode, 0) << text.Output;
    std::string expected;
    for (const auto& l : lines)
        expected += l + "\n";
    // pdftotext ends each page with a form feed, and there is one page.
    EXPECT_EQ(text.Output, expected + "\f");
    // The subset taken out of the file loads in fontTools and sums right.
    TCommandResult ex = RunCommand("cd " + Quote(dir.Path()) + " && mutool extract out.pdf >/dev/null 2>&1; ls font-*.ttf");
    ASSERT_EQ(ex.ExitCode, 0) << ex.Output;
    const std::string fontFile = dir.File(ex.Output.substr(0, ex.Output.find('\n')));
    const TCommandResult sum = RunDrawPeer("faces_peer.py", {"checksum", fontFile});
    ASSERT_EQ(sum.ExitCode, 0) << sum.Output;
    EXPECT_EQ(json::parse(sum.Output)["sum"].get<uint64_t>(), 0xB1B0AFBAu);
}

}
}
