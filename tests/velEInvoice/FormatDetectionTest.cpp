/*
 * Checks how a parsed XML document is mapped to a numeric format code and how the reading and the
 * command line tool follow that code. Fixtures and one-line documents go through EiDetectFormat,
 * where 0 stands for an unknown format, and EiReadInvoice is expected to refuse such documents
 * with an EeiXmlError. The tool's detect and read commands are then compared with the library's
 * own answers, so that both must agree on code, name and content. The last test chains detection,
 * reading, writing as CII and a second detection. Codes are mostly written as plain numbers, so
 * renumbering the formats means changing the tables here.
 */
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/CiiWriter.h"
#include "velEInvoice/FormatDetection.h"
#include "velEInvoice/ReaderHelpers.h"
#include "velEInvoice/UblReader.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

int DetectText(const std::string& AText)
{
    // The parsed document is a temporary that lives until the end of the full expression, so the
    // raw pointer from get() stays valid for the whole call. The tests below rely on the same rule
    // wherever they pass a freshly parsed document.
    return EiDetectFormat(TeiXmlDocument::ParseString(AText).get());
}

// Turns the outcome of a read into a string, so that a refusal can be compared by its exact
// message. Only EeiXmlError is caught; an exception of another type leaves the helper and fails
// the calling test. The invoice itself is dropped.
std::string ReadInvoiceError(const TeiXmlDocument* ADocument)
{
    try {
        EiReadInvoice(ADocument);
    } catch (const EeiXmlError& e) {
        return e.what();
    }
    return "(no error)";
}

// Fixture is a path below the test data directory. Code is the expected result of the detection,
// and 0 also tells the fixture test not to read the file.
struct TFixtureFormat {
    const char* Fixture;
    int Code;
};

// Every fixture of the library's readers. The Facturae reader accepts its namespace in any
// letter case (corrective.xml has it in capitals); the detection compares the namespace
// bases with letter case, as namespace names are compared, and so does not know it.
const TFixtureFormat FixtureFormats[] = {
    {"cii/minimum.xml", 2}, {"cii/basicwl.xml", 2}, {"cii/basic.xml", 2}, {"cii/en16931.xml", 2}, {"cii/extended.xml", 2},
    {"cii/xrechnung.xml", 2}, {"zugferd1/comfort.xml", 10}, {"ubl/invoice.xml", 1}, {"ubl/creditnote.xml", 1},
    {"oioubl/invoice.xml", 9}, {"oioubl/creditnote.xml", 9}, {"oioubl/plain.xml", 9}, {"oioubl/rates.xml", 9},
    {"oioubl/attachments.xml", 9}, {"fatturapa/invoice.xml", 3}, {"fatturapa/creditnote.xml", 3}, {"fatturapa/plain.xml", 3},
    {"fatturapa/rates.xml", 3}, {"fatturapa/allowances.xml", 3}, {"facturae/invoice.xml", 4}, {"facturae/corrective.xml", 0},
    {"facturae/plain.xml", 4}, {"facturae/rates.xml", 4}, {"facturae/allowances.xml", 4}, {"ebinterface/invoice.xml", 5},
    {"ebinterface/creditnote.xml", 5}, {"ksef/invoice.xml", 6}, {"ksef/correction.xml", 6}, {"ksef/discount.xml", 6},
    {"isdoc/invoice.xml", 7}, {"isdoc/creditnote.xml", 7}, {"isdoc/plain.xml", 7}, {"isdoc/rates.xml", 7},
    {"isdoc/allowances.xml", 7}, {"finvoice/invoice.xml", 8}, {"finvoice/creditnote.xml", 8},
};

TEST(FormatDetection, FormatNames)
{
    // The position in this array is the format code: index 0 is the unknown format, index 9 is
    // OIOUBL. The loop takes its bound from the library and not from this array, so a new format
    // needs its name added here at its own index.
    const char* const expected[] = {"unbekannt", "UBL 2.1", "UN/CEFACT CII D16B", "FatturaPA 1.2.2", "Facturae 3.2.2",
        "ebInterface 6.1", "KSeF FA(3)", "ISDOC 6.0.2", "Finvoice 3.0", "OIOUBL 2.1", "ZUGFeRD 1.0 (CII D13B)"};
    for (int code = 0; code < EiFormatCount; ++code)
        EXPECT_STREQ(EiFormatNames[code], expected[code]) << code;
}

TEST(FormatDetection, EveryReaderFixture)
{
    for (const TFixtureFormat& c : FixtureFormats) {
        auto document = TeiXmlDocument::LoadFromFile(VELMORA_TEST_DATA_DIR "/" + std::string(c.Fixture));
        EXPECT_EQ(EiDetectFormat(document.get()), c.Code) << c.Fixture;
        // A fixture with code 0 is only detected, because EiReadInvoice refuses what the detection
        // does not know. For the others a read without exception is enough here; the values read
        // are not looked at.
        if (c.Code != 0) {
            EXPECT_NO_THROW(EiReadInvoice(document.get())) << c.Fixture;
        }
    }
}

TEST(FormatDetection, RootRules)
{
    const std::string ubl = EiUblInvoice;
    const std::string cbc = EiUblCbc;
    struct TCase {
        std::string Text;
        int Code;
    };
    // The root name alone often does not decide: Invoice leads to 1, 5, 7, 9 or 0 depending on its
    // namespace. Finvoice and CrossIndustryDocument are the opposite and are known by their local
    // name in any namespace or none. OIOUBL shares the UBL root and is told apart by a
    // cbc:CustomizationID with OIOUBL in capitals, so "oioubl-2.1" stays plain UBL with code 1.
    const TCase cases[] = {
        {"<Invoice xmlns=\"" + ubl + "\" xmlns:cbc=\"" + cbc + "\"><cbc:CustomizationID>OIOUBL-2.1</cbc:CustomizationID></Invoice>", 9},
        {"<Invoice xmlns=\"" + ubl + "\" xmlns:cbc=\"" + cbc + "\"><cbc:CustomizationID>oioubl-2.1</cbc:CustomizationID></Invoice>", 1},
        {"<Invoice xmlns=\"" + ubl + "\"><CustomizationID>OIOUBL-2.1</CustomizationID></Invoice>", 1}, // not in cbc
        {"<Invoice xmlns=\"" + ubl + "\"/>", 1},
        {"<CreditNote xmlns=\"" + std::string(EiUblCreditNote) + "\"/>", 1},
        {"<CreditNote xmlns=\"" + ubl + "\"/>", 0},
        {"<Invoice/>", 0},
        {"<Invoice xmlns=\"urn:example:invoice\"/>", 0},
        {"<rsm:CrossIndustryInvoice xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\"/>", 2},
        {"<CrossIndustryInvoice xmlns=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:99\"/>", 0},
        {"<CrossIndustryInvoice/>", 0},
        {"<Facturae xmlns=\"http://www.facturae.gob.es/formato/Versiones/Facturaev3_2_2.xml\"/>", 4},
        {"<Facturae xmlns=\"http://www.facturae.es/Facturae/2009/v3.2/Facturae\"/>", 4},
        {"<Facturae xmlns=\"HTTP://WWW.FACTURAE.ES/\"/>", 0},
        {"<Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\"/>", 5},
        {"<Invoice xmlns=\"http://www.ebinterface.at/schema/6p0/\"/>", 5},
        {"<Invoice xmlns=\"http://www.ebinterface.at/schema/5p0/\"/>", 5},
        // The versions before 5.0 are not read, so they are no format of the table.
        {"<Invoice xmlns=\"http://www.ebinterface.at/schema/4p3/\"/>", 0},
        {"<Invoice xmlns=\"http://www.ebinterface.at/schema/3p0/\"/>", 0},
        {"<Invoice xmlns=\"HTTP://WWW.EBINTERFACE.AT/SCHEMA/6P1/\"/>", 0},
        {"<Faktura xmlns=\"http://crd.gov.pl/wzor/2023/06/29/12648/\"/>", 6},
        {"<Faktura xmlns=\"http://crd.gov.pl/xml/\"/>", 0},
        {"<Invoice xmlns=\"http://isdoc.cz/namespace/2013\"/>", 7},
        {"<Invoice xmlns=\"http://isdoc.cz/namespace/invoice\"/>", 7},
        {"<Finvoice/>", 8},
        {"<f:Finvoice xmlns:f=\"urn:example\"/>", 8},
        {"<CrossIndustryDocument/>", 10},
        {"<x:CrossIndustryDocument xmlns:x=\"urn:example\"/>", 10},
        // Unrelated documents.
        {"<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Rechnung</p></body></html>", 0},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"5\" height=\"5\"/></svg>", 0},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>Rechnungen</title></feed>", 0},
        {"<Order xmlns=\"" + std::string(EiUblNamespacePrefix) + "Order-2\"/>", 0},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DetectText(c.Text), c.Code) << c.Text;
    // Neither a null pointer nor a document without a root element may crash the detection; both
    // count as unknown.
    EXPECT_EQ(EiDetectFormat(nullptr), 0);
    TeiXmlDocument empty;
    EXPECT_EQ(EiDetectFormat(&empty), 0);
}

TEST(FormatDetection, ReadInvoiceRefusesUnknownAndPassesReaderErrors)
{
    // The message names the root and, in parentheses, its namespace. This Invoice has no
    // namespace, so the parentheses stay empty.
    EXPECT_EQ(ReadInvoiceError(TeiXmlDocument::ParseString("<Invoice/>").get()), "Format wird nicht unterstützt: Invoice ()");
    EXPECT_EQ(ReadInvoiceError(TeiXmlDocument::ParseString("<svg xmlns=\"http://www.w3.org/2000/svg\"/>").get()),
        "Format wird nicht unterstützt: svg (http://www.w3.org/2000/svg)");
    TeiXmlDocument empty;
    // Without a root both the name and the namespace are empty, which leaves two spaces before the
    // parentheses. A null document must give the same text.
    EXPECT_EQ(ReadInvoiceError(&empty), "Format wird nicht unterstützt:  ()");
    EXPECT_EQ(ReadInvoiceError(nullptr), "Format wird nicht unterstützt:  ()");
    // The reader's own errors reach the caller unchanged.
    EXPECT_EQ(ReadInvoiceError(TeiXmlDocument::ParseString("<Invoice xmlns=\"http://www.ebinterface.at/schema/6p1/\"><Details>"
                                                           "<ItemList><ListLineItem/></ItemList></Details></Invoice>")
                                   .get()),
        "ebInterface: Position ohne Quantity oder UnitPrice");
    // An ebInterface file before 5.0 is refused by its version.
    EXPECT_EQ(ReadInvoiceError(TeiXmlDocument::ParseString("<Invoice xmlns=\"http://www.ebinterface.at/schema/4p3/\"/>").get()),
        "ebInterface 4.3 wird nicht unterstützt; lesbar sind die Versionen ab 5.0.");
    // A root CrossIndustryDocument in any namespace goes to the ZUGFeRD 1.0 reader, which
    // reads it (to an empty invoice) rather than being refused.
    EXPECT_EQ(ReadInvoiceError(TeiXmlDocument::ParseString("<CrossIndustryDocument/>").get()), "(no error)");
}

TEST(FormatDetection, ToolDetectsAndReadsByTheDetectedFormat)
{
    // The second word is what --format takes. It differs from the name that detect prints:
    // "ebinterface" here, "ebInterface 6.1" there.
    const std::pair<const char*, const char*> formats[] = {{"ebinterface/invoice.xml", "ebinterface"}, {"ksef/invoice.xml", "ksef"},
        {"finvoice/invoice.xml", "finvoice"}, {"oioubl/invoice.xml", "oioubl"}, {"zugferd1/comfort.xml", "zugferd1"}};
    for (const auto& [fixture, format] : formats) {
        const std::string input = VELMORA_TEST_DATA_DIR "/" + std::string(fixture);
        auto document = TeiXmlDocument::LoadFromFile(input);
        const int code = EiDetectFormat(document.get());
        TCommandResult detect = RunCommand(VelInvoice() + " detect " + Quote(input));
        EXPECT_EQ(detect.ExitCode, 0);
        // The expected line is code, tab, name and newline, for the first fixture "5\tebInterface
        // 6.1\n". The code comes from the library call above, so this compares the tool with the
        // library and not with a fixed number.
        EXPECT_EQ(detect.Output, std::to_string(code) + "\t" + EiFormatNames[code] + "\n");
        TCommandResult detected = RunCommand(VelInvoice() + " read " + Quote(input));
        TCommandResult given = RunCommand(VelInvoice() + " read --format " + format + " " + Quote(input));
        // This has to stop the test: two runs that fail with the same message would otherwise
        // compare as equal in the next line.
        ASSERT_EQ(detected.ExitCode, 0) << fixture << ": " << detected.Output;
        EXPECT_EQ(detected.Output, given.Output) << fixture;
    }
    TTempDir dir;
    WriteText(dir.File("page.xml"), "<html xmlns=\"http://www.w3.org/1999/xhtml\"/>");
    TCommandResult unknown = RunCommand(VelInvoice() + " detect " + Quote(dir.File("page.xml")));
    EXPECT_EQ(unknown.Output, "0\tunbekannt\n");
    // ebInterface 3.0 to 4.3 is not named as the version the reader reads.
    for (const char* version : {"3p0", "4p0", "4p3"}) {
        WriteText(dir.File("old.xml"), "<Invoice xmlns=\"http://www.ebinterface.at/schema/" + std::string(version) + "/\"><InvoiceNumber>1</InvoiceNumber></Invoice>");
        EXPECT_EQ(RunCommand(VelInvoice() + " detect " + Quote(dir.File("old.xml"))).Output, "0\tunbekannt\n") << version;
    }
    // The tool prints the library's message with a newline added and ends with 1. Compare detect
    // on the same page, which prints a result line for the unknown format.
    TCommandResult refused = RunCommand(VelInvoice() + " read " + Quote(dir.File("page.xml")));
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_EQ(refused.Output, "Format wird nicht unterstützt: html (http://www.w3.org/1999/xhtml)\n");
    // The element is never closed, so the text is not well-formed XML and there is no document to
    // detect. That must be an error and not the answer "unbekannt".
    WriteText(dir.File("broken.xml"), "<a>");
    EXPECT_EQ(RunCommand(VelInvoice() + " detect " + Quote(dir.File("broken.xml"))).ExitCode, 1);
}

// The report export's invoice road as far as the library goes: the bytes parsed, the
// format detected (code 0 refused), a CII file kept as it is, any other format read,
// given the EN 16931 identifier when its own does not name it, and written as CII. The
// hybrid PDF step (EiEmbedInvoiceXml / EiEmbedInvoice with EiHybridProfileName, then the
// PDF/A validation of the saved document) is not in the library yet; the test checks the
// XML that step would embed.
TEST(FormatDetection, ReportExportInvoiceRoad)
{
    // One fixture for each code from 1 to 10. Their order is free, because the codes seen are
    // sorted before they are compared.
    const char* const fixtures[] = {"cii/en16931.xml", "zugferd1/comfort.xml", "ubl/invoice.xml", "oioubl/invoice.xml",
        "fatturapa/invoice.xml", "facturae/invoice.xml", "ebinterface/invoice.xml", "ksef/invoice.xml", "isdoc/invoice.xml",
        "finvoice/invoice.xml"};
    std::vector<int> seen;
    for (const char* fixture : fixtures) {
        SCOPED_TRACE(fixture);
        // The raw bytes are kept beside the parsed document, since a CII file is passed on as
        // these bytes and not as a new serialisation of the tree.
        const std::string bytes = ReadText(VELMORA_TEST_DATA_DIR "/" + std::string(fixture));
        auto document = TeiXmlDocument::Parse(bytes);
        const int code = EiDetectFormat(document.get());
        ASSERT_NE(code, 0);
        seen.push_back(code);
        std::string embedded;
        // Only code 2 takes this way. ZUGFeRD 1.0 has a code of its own, 10, so its file goes
        // through the reader and the CII writer like the other formats.
        if (code == efCii) {
            embedded = bytes;
        } else {
            auto invoice = EiReadInvoice(document.get());
            std::string lower = invoice->Specification;
            // The cast to unsigned char is needed because std::tolower is undefined for negative
            // values other than EOF, which a plain char can hold for bytes above 127.
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // An identifier that contains en16931 in any letter case is kept with its additions,
            // such as "urn:cen.eu:en16931:2017#compliant#...". Any other one, the empty one
            // included, is replaced by the plain identifier.
            if (lower.find("en16931") == std::string::npos)
                invoice->Specification = "urn:cen.eu:en16931:2017";
            std::vector<std::string> warnings;
            // The warnings are collected but not checked, so a warning from the writer does not
            // fail this test.
            embedded = EiWriteCii(*invoice, csEN16931, &warnings)->SaveToString(xiIndent);
            // What would be embedded is CII again, and carries the invoice.
            auto back = EiReadCii(TeiXmlDocument::Parse(embedded).get());
            EXPECT_EQ(back->Id, invoice->Id);
            EXPECT_EQ(EiDecimalText(back->PayableAmount), EiDecimalText(invoice->PayableAmount));
            EXPECT_EQ(back->Lines().size(), invoice->Lines().size());
        }
        // Holds for both branches: the bytes kept and the XML written must each be detected as
        // CII.
        EXPECT_EQ(EiDetectFormat(TeiXmlDocument::Parse(embedded).get()), efCii);
    }
    // The comparison fails for a missing code as well as for one seen twice. A format added to the
    // library needs a fixture above and its number here.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    // Code 0 is refused before anything is read.
    EXPECT_EQ(EiDetectFormat(TeiXmlDocument::Parse("<Invoice/>").get()), 0);
}

}
