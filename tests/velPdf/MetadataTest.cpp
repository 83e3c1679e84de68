/*
 * Tests the metadata code from its text routines up to a saved file. The first tests check PDF and
 * XMP dates, XML escaping and the lookup of values in a packet, using fixed strings. The next
 * checks the layout of the packet that BuildXmp makes. The last ones go through a document: Save
 * writes the fields, poppler and an XML parser judge the file, and Load reads it back, which shows
 * how the Info dictionary and XMP share the work.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/Metadata.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Builds the expected values in the tables below. A date that cannot be encoded fails the calling
// test but still returns, so the remaining cases run.
TDateTime Date(int y, int m, int d, int h = 0, int n = 0, int s = 0)
{
    TDateTime t = 0;
    EXPECT_TRUE(PdfTryEncodeDateTime(y, m, d, h, n, s, t));
    return t;
}

TEST(PdfMetadata, PdfDates)
{
    // Missing parts default to the start of the period, so "D:2024" is 1 January. An offset is
    // taken off to reach UTC: 14:07:09 at +01'30' is 12:37:09, and at -02'00' it is 16:07:09. The
    // D: prefix is optional and blanks around the text are ignored, but month 13 or a cut-off year
    // is refused.
    struct Case {
        const char* Text;
        bool Ok;
        TDateTime Expected;
    } cases[] = {
        {"D:20240305", true, Date(2024, 3, 5)},
        {"D:2024", true, Date(2024, 1, 1)},
        {"D:20240305140709+01'30'", true, Date(2024, 3, 5, 12, 37, 9)},
        {"D:20240305140709-02'00'", true, Date(2024, 3, 5, 16, 7, 9)},
        {"D:20240305140709Z", true, Date(2024, 3, 5, 14, 7, 9)},
        {"  20240305140709  ", true, Date(2024, 3, 5, 14, 7, 9)},
        {"D:20241305", false, 0},
        {"D:12", false, 0},
    };
    for (const auto& c : cases) {
        TDateTime d = 0;
        EXPECT_EQ(PdfTryDecodeDate(c.Text, d), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_NEAR(d, c.Expected, 1e-9) << c.Text;
        }
    }
    TDateTime t = Date(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(PdfEncodeDate(t), "D:20240305140709Z");
    EXPECT_EQ(PdfEncodeXmpDate(t), "2024-03-05T14:07:09Z");
    // The .25 case expects plain t, so a fraction of a second is dropped. A date alone is
    // accepted, but an hour without minutes is refused.
    struct Xmp {
        const char* Text;
        bool Ok;
        TDateTime Expected;
    } xmp[] = {{"2024-03-05T14:07:09Z", true, t}, {"2024-03-05T15:07:09+01:00", true, t}, {"2024-03-05T14:07:09.25Z", true, t},
        {"2024-03-05T14:07:09", true, t}, {"2024-03-05", true, Date(2024, 3, 5)}, {"2024", true, Date(2024, 1, 1)},
        {"2024-13-05", false, 0}, {"yesterday", false, 0}, {"2024-03-05T14", false, 0}};
    for (const auto& c : xmp) {
        TDateTime d = 0;
        EXPECT_EQ(PdfTryParseXmpDate(c.Text, d), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_NEAR(d, c.Expected, 1e-9) << c.Text;
        }
    }
}

TEST(PdfMetadata, XmlTextRoutines)
{
    // The apostrophe stays as it is, while the double quote is escaped.
    EXPECT_EQ(PdfXmlEscape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d'");
    // Unescaping is a single pass: "&amp;lt;" gives "&lt;" and is not read again as "<".
    struct Case {
        const char* In;
        const char* Out;
    } cases[] = {
        {"&#x41;&#66;&amp;lt;", "AB&lt;"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        // References that name no character stay as text instead of raising.
        {"a&#x110000;b", "a&#x110000;b"},
        {"&#xD800;", "&#xD800;"},
        {"&#99999999999;", "&#99999999999;"},
        {"&#zz;&#65;", "&#zz;A"},
        {"&#;", "&#;"},
        {"&apos;&quot;&gt;", "'\">"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PdfXmlUnescape(c.In), c.Out) << c.In;
    std::string packet = "<x><dc:title><rdf:Alt><rdf:li xml:lang=\"de\">Erster &#xD800;</rdf:li><rdf:li>Second</rdf:li></rdf:Alt></dc:title>"
                         "<pdfaid:partx>9</pdfaid:partx><pdfaid:part>3</pdfaid:part><rdf:Description pdfuaid:part=\"1\"/></x>";
    // The first rdf:li is taken whatever its language, and its surrogate reference stays as text.
    EXPECT_EQ(TpdfMetadata::XmpValue(packet, "dc:title"), "Erster &#xD800;");
    // The pdfaid:partx element comes first in the packet, so matching only the start of the tag
    // name would return 9.
    EXPECT_EQ(TpdfMetadata::XmpValue(packet, "pdfaid:part"), "3");
    // Here the value is an attribute of rdf:Description, not an element, and must be found as
    // well.
    EXPECT_EQ(TpdfMetadata::XmpValue(packet, "pdfuaid:part"), "1");
    EXPECT_EQ(TpdfMetadata::XmpValue(packet, "dc:missing"), "");
}

TEST(PdfMetadata, PacketShape)
{
    TpdfMetadata m;
    m.Title = "A & <B>";
    m.PdfAPart = 2;
    m.PdfAConformance = "B";
    m.PdfUAPart = 1;
    std::string x = m.BuildXmp();
    // The begin attribute holds the UTF-8 byte order mark. Searching backwards from position 0
    // makes this a test of the prefix.
    EXPECT_EQ(x.rfind("<?xpacket begin=\"\xEF\xBB\xBF\"", 0), 0u);
    // Counted from the end: 19 characters of closing instruction, one newline and 1000 blanks of
    // padding.
    EXPECT_EQ(x.substr(x.size() - 1000 - 1 - 19), std::string(1000, ' ') + "\n<?xpacket end=\"w\"?>");
    EXPECT_NE(x.find("A &amp; &lt;B&gt;"), std::string::npos);
    // PDF/UA identification in a PDF/A-2 packet needs an extension schema description, which must
    // lie inside the RDF element.
    size_t ext = x.find("pdfaExtension:schemas");
    ASSERT_NE(ext, std::string::npos);
    EXPECT_LT(ext, x.find("</rdf:RDF>"));
    EXPECT_EQ(x.find("pdfaid:rev"), std::string::npos);
    // Part 4 turns both around: the extension description goes and the revision year appears.
    m.PdfAPart = 4;
    std::string four = m.BuildXmp();
    EXPECT_EQ(four.find("pdfaExtension"), std::string::npos);
    EXPECT_NE(four.find("<pdfaid:rev>2020</pdfaid:rev>"), std::string::npos);
    m.PdfAPart = 2;
    // The extra text brings its own schema bag, so the PDF/UA schema must become the first entry
    // of that bag.
    m.XmpExtra = "<rdf:Description rdf:about=\"\"><pdfaExtension:schemas><rdf:Bag></rdf:Bag></pdfaExtension:schemas></rdf:Description>";
    std::string extra = m.BuildXmp();
    EXPECT_NE(extra.find("<rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>PDF/UA"), std::string::npos);
    EXPECT_EQ(extra.find("xmlns:pdfaExtension"), std::string::npos);
}

// Written metadata as poppler reads it: the info fields, UTC dates and the exact packet,
// which must be well-formed XML.
TEST(PdfMetadata, SaveShowsInPdfinfo)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 1);
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(src));
    TpdfMetadata m;
    m.Load(doc.get());
    m.Title = "Bericht Grüße";
    // Greek alpha has no PDFDocEncoding byte, so this field also exercises the UTF-16 form of text
    // strings.
    m.Author = "Ada \xCE\xB1";
    m.Subject = "Subject & more";
    m.Keywords = "k1, k2";
    m.Creator = "Velmora";
    m.Producer = "velPdf";
    m.CreationDate = Date(2024, 3, 5, 14, 7, 9);
    m.Save(doc.get(), false);
    // The cast is unchecked: it relies on Save storing the metadata as an indirect reference in
    // the catalog.
    int32_t metaNum = static_cast<TpdfRef*>(doc->Catalog()->Get("Metadata"))->Num();
    m.Save(doc.get(), true); // the metadata object keeps its number
    EXPECT_EQ(static_cast<TpdfRef*>(doc->Catalog()->Get("Metadata"))->Num(), metaNum);
    std::string file = dir.File("meta.pdf");
    doc->SaveToFile(file);
    TCommandResult info = RunCommand("pdfinfo -isodates " + Quote(file));
    EXPECT_NE(info.Output.find("Title:           Bericht Grüße"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("Author:          Ada \xCE\xB1"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("Keywords:        k1, k2"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("CreationDate:    2024-03-05T14:07:09Z"), std::string::npos) << info.Output;
    TCommandResult meta = RunCommand("pdfinfo -meta " + Quote(file));
    std::string packet = m.BuildXmp();
    // Compared as a prefix, so output after the packet does not matter.
    EXPECT_EQ(meta.Output.substr(0, packet.size()), packet);
    std::string xmlFile = dir.File("packet.xml");
    WriteText(xmlFile, packet);
    // minidom raises on malformed XML, which shows up as a nonzero exit code.
    TCommandResult parsed = RunCommand("/usr/bin/python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parse(sys.argv[1])' " + Quote(xmlFile));
    EXPECT_EQ(parsed.ExitCode, 0) << parsed.Output;
    // Reading back: Info wins over XMP; XMP fills what Info lacks.
    auto back = TpdfDocument::LoadFromBytes(ReadBytes(file));
    // With Subject gone from Info, the value read below can only come from the XMP packet.
    back->InfoDict(false)->Remove("Subject");
    TpdfMetadata r;
    // A leftover value: the packet names no PDF/A part, so Load must reset it to 0.
    r.PdfAPart = 7;
    r.Load(back.get());
    EXPECT_EQ(r.Title, "Bericht Grüße");
    EXPECT_EQ(r.Subject, "Subject & more");
    EXPECT_EQ(r.PdfAPart, 0);
    EXPECT_NEAR(r.CreationDate, m.CreationDate, 1e-6);
    // Both dates zero: the keys go and no XMP dates are written.
    TpdfMetadata none;
    // The file read back has a creation date, so this proves that Save removes the key and does
    // not merely omit it.
    none.Save(back.get(), false);
    EXPECT_FALSE(back->InfoDict(false)->Has("CreationDate"));
    EXPECT_EQ(TpdfMetadata::XmpOf(back.get()).find("xmp:CreateDate"), std::string::npos);
}

TEST(PdfMetadata, NoXmpKeepsIdentificationFields)
{
    TpdfDocument doc;
    TpdfMetadata m;
    // Unlike the reset to 0 above, a document without a packet says nothing about the part, so
    // Load leaves the preset fields alone.
    m.PdfAPart = 3;
    m.PdfAConformance = "A";
    m.Load(&doc);
    EXPECT_EQ(m.PdfAPart, 3);
    EXPECT_EQ(m.PdfAConformance, "A");
}

}
