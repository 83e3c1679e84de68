/*
 * Checks that an invoice XML embedded in a PDF keeps its bytes, gets the right labels and can be
 * found again. The tests build a small PDF in memory, embed through the library or the velinvoice
 * tool, save to a temporary directory and then examine the saved file. HybridCheckPeers asks
 * pdfdetach, qpdf and exiftool, which must therefore be installed, while HybridFindings asks the
 * library's own PDF/A validator. Profile, file name, relationship and XMP prefix depend on each
 * other, so the tables state them together. Refusals are checked by message, and for the tool also
 * by exit code and, in several cases, by the absence of the output file.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <iterator>

#include "EInvoiceTestSupport.h"
#include "velEInvoice/CiiReader.h"
#include "velEInvoice/HybridPdf.h"
#include "velEInvoice/UblReader.h"
#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/PdfA/Validator.h"

using namespace velEInvoice;
using namespace velEInvoice::Test;

namespace {

std::string HybridFixture(const std::string& AFolder, const std::string& AName)
{
    return ReadText(std::string(VELMORA_TEST_DATA_DIR) + "/" + AFolder + "/" + AName);
}

// A two-page document of the PDF library with text, as a report would give it.
std::unique_ptr<velPdf::TpdfDocument> HybridBaseDocument()
{
    auto doc = std::make_unique<velPdf::TpdfDocument>();
    doc->InsertPage(0, {0, 0, 595, 842});
    doc->InsertPage(1, {0, 0, 595, 842});
    // Only the first page gets content; the second stays without any. The operators fill a
    // rectangle and use no font, so no font has to be embedded for PDF/A.
    doc->GetPage(0)->SetContentData(velPdf::PdfBytes("0 0 1 rg 72 700 200 40 re f"), true);
    // The producer is deliberately absent from these fields: EachCiiProfileEmbeddedUnchanged
    // expects the embedding to fill it in when the document has none.
    velPdf::TpdfMetadata meta;
    meta.Title = "Rechnung 2026-17";
    meta.Creator = "Bericht";
    meta.Save(doc.get(), true);
    return doc;
}

// Returns the full path without shell quoting, so callers put it through Quote before they build a
// command. The document is only borrowed and can be used again afterwards.
std::string HybridSaved(velPdf::TpdfDocument& ADoc, const TTempDir& ADir, const std::string& AName)
{
    const std::string file = ADir.File(AName);
    const velPdf::TBytes bytes = ADoc.SaveToBytes();
    // The string is built from the byte range, so zero bytes inside the PDF do not cut it short.
    WriteText(file, std::string(bytes.begin(), bytes.end()));
    return file;
}

// Removes the second file identifier so that two saves can be compared. With "/ID [<AA> <BB>]" at
// position 0, second is 8 and end is 13; erasing five characters from 8 leaves "/ID [<AA>]". A
// marker that is not found passes npos on through each step, and the text is returned unchanged.
std::string HybridWithoutSaveId(const velPdf::TBytes& ABytes)
{
    std::string text(ABytes.begin(), ABytes.end());
    const size_t id = text.rfind("/ID [");
    const size_t second = id == std::string::npos ? id : text.find("> <", id);
    const size_t end = second == std::string::npos ? second : text.find('>', second + 3);
    if (end != std::string::npos)
        text.erase(second, end - second);
    return text;
}

// Loads the file again, so the validator judges what was written to disk and not the document in
// memory. An empty list means that it reported nothing; otherwise each line holds a rule and its
// message.
std::vector<std::string> HybridFindings(const std::string& AFile)
{
    auto doc = velPdf::TpdfDocument::LoadFromFile(AFile);
    std::vector<std::string> lines;
    for (const velPdf::TpdfAIssue& issue : velPdf::PdfAValidate(doc.get(), 3))
        lines.push_back(issue.Rule() + ": " + issue.Message);
    return lines;
}

std::string HybridJoined(const std::vector<std::string>& ALines)
{
    std::string out;
    for (const std::string& line : ALines)
        out += line + "\n";
    return out;
}

// What pdfdetach, qpdf and exiftool see of a hybrid file, checked against the expected
// file name, bytes, relationship and profile.
void HybridCheckPeers(const TTempDir& ADir, const std::string& AFile, const std::string& AFileName, const std::string& AXml,
                      const std::string& ARelationship, const std::string& AProfile, const std::string& APrefix = "fx")
{
    // The directory has the same name in each call. It is removed again below, so that files
    // detached by an earlier call cannot satisfy the check of a later one.
    const std::string out = ADir.File("detached");
    // The ASSERT macros return from the function they stand in, so this helper has to stay void. A
    // failed one ends only the helper; the calling test is marked as failed but carries on.
    ASSERT_EQ(RunCommand("mkdir -p " + Quote(out) + " && pdfdetach -saveall -o " + Quote(out) + " " + Quote(AFile)).ExitCode, 0);
    EXPECT_EQ(ReadText(out + "/" + AFileName), AXml);
    RunCommand("rm -rf " + Quote(out));

    // The error stream is discarded so that nothing but JSON reaches the parser.
    const TCommandResult json = RunCommand("qpdf --json=2 --json-key=qpdf " + Quote(AFile) + " 2>/dev/null");
    ASSERT_EQ(json.ExitCode, 0);
    const nlohmann::json objects = nlohmann::json::parse(json.Output)["qpdf"][1];
    // Follows an indirect reference: "12 0 R" is looked up under the key "obj:12 0 R". A plain
    // object has its content under "value", a stream has its dictionary under "stream" and "dict".
    auto value = [&](const std::string& ARef) {
        const auto& entry = objects.at("obj:" + ARef);
        return entry.contains("value") ? entry["value"] : entry["stream"]["dict"];
    };
    const nlohmann::json trailer = objects.at("trailer")["value"];
    const nlohmann::json catalog = value(trailer["/Root"].get<std::string>());
    // This check must come before the access below: operator[] on a const JSON object is undefined
    // for a key that does not exist.
    ASSERT_TRUE(catalog.contains("/AF")) << catalog.dump();
    // Exactly one associated file is allowed, so element 0 is the embedded invoice.
    ASSERT_EQ(catalog["/AF"].size(), 1u);
    const nlohmann::json spec = value(catalog["/AF"][0].get<std::string>());
    EXPECT_EQ(spec["/AFRelationship"], ARelationship);
    // The "u:" is how qpdf's JSON marks a text string; it is not part of the file name.
    EXPECT_EQ(spec["/F"], "u:" + AFileName);
    const nlohmann::json file = value(spec["/EF"]["/F"].get<std::string>());
    // JSON gives names decoded; the file writes the slash as #2F.
    EXPECT_EQ(file["/Subtype"], "/text/xml");
    EXPECT_NE(ReadText(AFile).find("/Subtype /text#2Fxml"), std::string::npos);

    // The prefix selects the XMP group that is printed, so properties written under another prefix
    // give no lines and the searches below fail.
    const TCommandResult exif = RunCommand("exiftool -s -XMP-" + APrefix + ":all -XMP-pdfaid:all " + Quote(AFile));
    ASSERT_EQ(exif.ExitCode, 0) << exif.Output;
    EXPECT_NE(exif.Output.find("DocumentType                    : INVOICE\n"), std::string::npos) << exif.Output;
    EXPECT_NE(exif.Output.find("DocumentFileName                : " + AFileName + "\n"), std::string::npos) << exif.Output;
    EXPECT_NE(exif.Output.find("Version                         : 1.0\n"), std::string::npos) << exif.Output;
    // The padding and the closing newline are part of the comparison. Without the newline, an
    // expected "BASIC" would also be found in a line that says "BASIC WL".
    EXPECT_NE(exif.Output.find("ConformanceLevel                : " + AProfile + "\n"), std::string::npos) << exif.Output;
    EXPECT_NE(exif.Output.find("Part                            : 3\n"), std::string::npos) << exif.Output;
    EXPECT_NE(exif.Output.find("Conformance                     : B\n"), std::string::npos) << exif.Output;
}

}

TEST(HybridPdf, ProfileNames)
{
    // Several identifiers contain the mark of another profile. "basicwl" begins with "basic", and
    // the XRechnung, basic and extended identifiers also contain "en16931", yet the more specific
    // profile has to win. Letter case does not matter, and an empty identifier counts as EN 16931.
    const std::pair<const char*, const char*> cases[] = {
        {"urn:factur-x.eu:1p0:minimum", "MINIMUM"},
        {"urn:factur-x.eu:1p0:basicwl", "BASIC WL"},
        {"urn:cen.eu:en16931:2017#compliant#urn:factur-x.eu:1p0:basic", "BASIC"},
        {"urn:cen.eu:en16931:2017", "EN 16931"},
        {"", "EN 16931"},
        {"urn:cen.eu:en16931:2017#conformant#urn:factur-x.eu:1p0:extended", "EXTENDED"},
        {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0", "XRECHNUNG"},
        {"urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0#conformant#urn:xeinkauf.de:kosit:extension:xrechnung_3.0", "XRECHNUNG"},
        {"urn:ferd:CrossIndustryDocument:invoice:1p0:comfort", "COMFORT"},
        {"URN:FERD:CROSSINDUSTRYDOCUMENT:INVOICE:1P0:COMFORT", "COMFORT"},
        {"urn:ferd:CrossIndustryDocument:invoice:1p0:extended", "EXTENDED"},
        {"urn:ferd:CrossIndustryDocument:invoice:1p0:basic", "BASIC"},
        {"URN:FACTUR-X.EU:1P0:BASICWL", "BASIC WL"},
    };
    for (const auto& [id, profile] : cases)
        EXPECT_EQ(EiHybridProfileName(id), profile) << id;
}

TEST(HybridPdf, XmpFragmentByteForByte)
{
    // The first rdf:Description declares the extension schema, which PDF/A requires for properties
    // outside its predefined schemas; the second carries the values. Namespace and prefix
    // therefore appear in both parts and must match. The test passes made-up values such as
    // "urn:x#", "px" and "9.9", so a value fixed in the function instead of taken from its
    // arguments would show.
    const std::string want =
        "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
        "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
        "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\">"
        "<pdfaSchema:schema>Factur-X PDFA Extension Schema</pdfaSchema:schema>"
        "<pdfaSchema:namespaceURI>urn:x#</pdfaSchema:namespaceURI><pdfaSchema:prefix>px</pdfaSchema:prefix>"
        "<pdfaSchema:property><rdf:Seq>"
        "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>DocumentFileName</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
        "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>The name of the embedded XML document</pdfaProperty:description></rdf:li>"
        "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>DocumentType</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
        "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>The type of the hybrid document in capital letters, e.g. INVOICE or ORDER</pdfaProperty:description></rdf:li>"
        "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>Version</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
        "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>The actual version of the standard applying to the embedded XML document</pdfaProperty:description></rdf:li>"
        "<rdf:li rdf:parseType=\"Resource\"><pdfaProperty:name>ConformanceLevel</pdfaProperty:name><pdfaProperty:valueType>Text</pdfaProperty:valueType>"
        "<pdfaProperty:category>external</pdfaProperty:category><pdfaProperty:description>The conformance level of the embedded XML document</pdfaProperty:description></rdf:li>"
        "</rdf:Seq></pdfaSchema:property></rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>"
        "<rdf:Description rdf:about=\"\" xmlns:px=\"urn:x#\"><px:DocumentType>INVOICE</px:DocumentType>"
        "<px:DocumentFileName>a&b.xml</px:DocumentFileName><px:Version>9.9</px:Version>"
        "<px:ConformanceLevel>EN 16931</px:ConformanceLevel></rdf:Description>";
    EXPECT_EQ(EiHybridXmp("urn:x#", "px", "a&b.xml", "9.9", "EN 16931"), want);
}

TEST(HybridPdf, FileNamesByFlavourAndProfile)
{
    struct Case {
        TeiHybridFlavour Flavour;
        const char* Profile;
        const char* Name;
    };
    // The profile changes the name only under hfFacturX, where XRECHNUNG leads to xrechnung.xml.
    // The same profile under hfZugferd2 keeps zugferd-invoice.xml.
    const Case cases[] = {
        {hfFacturX, "XRECHNUNG", "xrechnung.xml"}, {hfFacturX, "MINIMUM", "factur-x.xml"}, {hfFacturX, "EN 16931", "factur-x.xml"},
        {hfZugferd2, "XRECHNUNG", "zugferd-invoice.xml"}, {hfZugferd1, "COMFORT", "ZUGFeRD-invoice.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EiHybridFileName(c.Flavour, c.Profile), c.Name) << c.Profile;
}

TEST(HybridPdf, ZugferdOneIsNotWrittenAndLeavesTheDocument)
{
    auto doc = HybridBaseDocument();
    // The document is saved once and then loaded twice from these bytes, so the copy that goes
    // through the refused embedding and the untouched one start out the same.
    const velPdf::TBytes before = doc->SaveToBytes();
    auto read = velPdf::TpdfDocument::LoadFromBytes(before);
    auto invoice = EiReadUbl(TeiXmlDocument::Parse(HybridFixture("ubl", "invoice.xml")).get());
    try {
        EiEmbedInvoice(read.get(), *invoice, hfZugferd1, nullptr);
        // Reached only if nothing was thrown. FAIL returns from the test, so the comparison of the
        // two saves is then skipped.
        FAIL() << "ZUGFeRD 1.0 written";
    } catch (const EeiXmlError& e) {
        EXPECT_STREQ(e.what(), "ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden.");
    }
    // Its save is byte for byte the save of an untouched copy, but for the second file
    // identifier, which every save makes new.
    auto untouched = velPdf::TpdfDocument::LoadFromBytes(before);
    EXPECT_EQ(HybridWithoutSaveId(read->SaveToBytes()), HybridWithoutSaveId(untouched->SaveToBytes()));
}

TEST(HybridPdf, EachCiiProfileEmbeddedUnchanged)
{
    struct Case {
        const char* Fixture;
        const char* Profile;
        const char* Relationship;
        const char* FileName;
    };
    // MINIMUM and BASIC WL are attached as /Data, the fuller profiles as /Alternative. Only
    // XRECHNUNG changes the file name.
    const Case cases[] = {
        {"minimum.xml", "MINIMUM", "/Data", "factur-x.xml"},
        {"basicwl.xml", "BASIC WL", "/Data", "factur-x.xml"},
        {"basic.xml", "BASIC", "/Alternative", "factur-x.xml"},
        {"en16931.xml", "EN 16931", "/Alternative", "factur-x.xml"},
        {"extended.xml", "EXTENDED", "/Alternative", "factur-x.xml"},
        {"xrechnung.xml", "XRECHNUNG", "/Alternative", "xrechnung.xml"},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Fixture);
        const std::string xml = HybridFixture("cii", c.Fixture);
        auto parsed = TeiXmlDocument::Parse(xml);
        // The profile is worked out from the file's own identifier and must match the table before
        // it is used, because the later checks compare with the table's value.
        const std::string profile = EiHybridProfileName(EiReadCii(parsed.get())->Specification);
        ASSERT_EQ(profile, c.Profile);
        auto doc = HybridBaseDocument();
        // The original bytes are handed over; the parsed tree served only to find the profile.
        // HybridCheckPeers compares the detached file with the same bytes.
        EiEmbedInvoiceXml(doc.get(), velPdf::TBytes(xml.begin(), xml.end()), profile, hfFacturX);
        const std::string file = HybridSaved(*doc, dir, std::string(c.Fixture) + ".pdf");
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(file)).ExitCode, 0);
        HybridCheckPeers(dir, file, c.FileName, xml, c.Relationship, c.Profile);
        const auto findings = HybridFindings(file);
        EXPECT_TRUE(findings.empty()) << HybridJoined(findings);
        // The producer is the invoice library's when the document had none.
        auto reloaded = velPdf::TpdfDocument::LoadFromFile(file);
        EXPECT_EQ(velPdf::TpdfMetadata::XmpValue(velPdf::TpdfMetadata::XmpOf(reloaded.get()), "pdf:Producer"), "velEInvoice (velPdf)");
        const auto attachments = velPdf::PdfListAttachments(reloaded.get());
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_EQ(attachments[0].Description, std::string("Rechnung als XML (") + c.Profile + ")");
    }
}

TEST(HybridPdf, UblInvoiceWrittenAsCiiAndEmbedded)
{
    TTempDir dir;
    // The parsed document is gone at the end of this statement while the invoice is used in both
    // passes below, so the invoice must not point into the document.
    auto invoice = EiReadUbl(TeiXmlDocument::Parse(HybridFixture("ubl", "invoice.xml")).get());
    for (TeiHybridFlavour flavour : {hfFacturX, hfZugferd2}) {
        SCOPED_TRACE(static_cast<int>(flavour));
        auto doc = HybridBaseDocument();
        std::vector<std::string> warnings;
        // No profile is passed here, unlike with EiEmbedInvoiceXml. The checks below expect
        // XRECHNUNG for this invoice under both flavours.
        EiEmbedInvoice(doc.get(), *invoice, flavour, &warnings);
        // The number of the flavour goes into the file name, which keeps the two outputs apart.
        const std::string file = HybridSaved(*doc, dir, "ubl" + std::to_string(flavour) + ".pdf");
        const std::string name = flavour == hfFacturX ? "xrechnung.xml" : "zugferd-invoice.xml";
        // The embedded file is the writer's CII, read back to the same invoice number.
        auto reloaded = velPdf::TpdfDocument::LoadFromFile(file);
        velPdf::TBytes data;
        ASSERT_TRUE(velPdf::PdfExtractAttachment(reloaded.get(), name, data));
        // The CII was generated during the embedding, so there is no fixture to compare it with.
        // The bytes extracted by the library serve as the expected value for what pdfdetach
        // extracts.
        const std::string xml(data.begin(), data.end());
        auto written = EiReadCii(TeiXmlDocument::Parse(xml).get());
        EXPECT_EQ(written->Id, invoice->Id);
        HybridCheckPeers(dir, file, name, xml, "/Alternative", "XRECHNUNG", flavour == hfFacturX ? "fx" : "zf");
        const auto findings = HybridFindings(file);
        EXPECT_TRUE(findings.empty()) << HybridJoined(findings);
    }
}

TEST(HybridPdf, VelinvoiceEmbed)
{
    TTempDir dir;
    auto doc = HybridBaseDocument();
    const std::string pdf = HybridSaved(*doc, dir, "in.pdf");
    const std::string cii = std::string(VELMORA_TEST_DATA_DIR) + "/cii/basicwl.xml";
    const std::string ubl = std::string(VELMORA_TEST_DATA_DIR) + "/ubl/invoice.xml";

    // A CII file unchanged, its profile from its identifier or as given.
    TCommandResult r = RunCommand(VelInvoice() + " embed " + Quote(pdf) + " " + Quote(cii) + " " + Quote(dir.File("a.pdf")));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    HybridCheckPeers(dir, dir.File("a.pdf"), "factur-x.xml", ReadText(cii), "/Data", "BASIC WL");
    // The given profile takes precedence over the identifier in the file. The same basicwl.xml
    // that was labelled BASIC WL with /Data above becomes EN 16931 with /Alternative, while its
    // bytes stay as they are.
    r = RunCommand(VelInvoice() + " embed --flavour zugferd2 --profile en16931 " + Quote(pdf) + " " + Quote(cii) + " " + Quote(dir.File("b.pdf")));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    HybridCheckPeers(dir, dir.File("b.pdf"), "zugferd-invoice.xml", ReadText(cii), "/Alternative", "EN 16931", "zf");

    // Another format is read and written as CII; ZUGFeRD 1.0 is refused for it.
    r = RunCommand(VelInvoice() + " embed " + Quote(pdf) + " " + Quote(ubl) + " " + Quote(dir.File("c.pdf")));
    ASSERT_EQ(r.ExitCode, 0) << r.Output;
    EXPECT_TRUE(HybridFindings(dir.File("c.pdf")).empty());
    r = RunCommand(VelInvoice() + " embed --flavour zugferd1 " + Quote(pdf) + " " + Quote(ubl) + " " + Quote(dir.File("d.pdf")));
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Output, "ZUGFeRD 1.0 wird nur gelesen; zum Erzeugen ZUGFeRD 2.x/Factur-X verwenden.\n");
    // A refused embedding must leave no output behind; test -e ends with a non-zero code when the
    // file does not exist.
    EXPECT_NE(RunCommand("test -e " + Quote(dir.File("d.pdf"))).ExitCode, 0);
    // An unknown flavour word ends with 2, while the refusal of an invoice above ends with 1, so a
    // calling script can tell the two apart.
    EXPECT_EQ(RunCommand(VelInvoice() + " embed --flavour other " + Quote(pdf) + " " + Quote(cii) + " " + Quote(dir.File("e.pdf"))).ExitCode, 2);
}

// A hybrid PDF is read and detected through its embedded invoice, whatever convention
// named the attachment; a PDF without one, and an XML that is no invoice, are refused.
TEST(HybridPdf, VelinvoiceReadsAndDetectsTheEmbeddedInvoice)
{
    TTempDir dir;
    const std::string pdf = HybridSaved(*HybridBaseDocument(), dir, "plain.pdf");
    const std::string cii = std::string(VELMORA_TEST_DATA_DIR) + "/cii/en16931.xml";
    const std::string zugferd1 = std::string(VELMORA_TEST_DATA_DIR) + "/zugferd1/comfort.xml";
    // Xml is a reference to one of the two path strings above, which must therefore outlive the
    // table.
    struct TCase {
        const char* Name;
        const char* Flavour;
        const std::string& Xml;
        const char* Detected;
    };
    const TCase cases[] = {
        {"facturx", "facturx", cii, "2\tUN/CEFACT CII D16B\n"},
        {"zugferd2", "zugferd2", cii, "2\tUN/CEFACT CII D16B\n"},
        {"zugferd1", "zugferd1", zugferd1, "10\tZUGFeRD 1.0 (CII D13B)\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string hybrid = dir.File(std::string(c.Name) + ".pdf");
        TCommandResult embed = RunCommand(VelInvoice() + " embed --flavour " + c.Flavour + " " + Quote(pdf) + " " + Quote(c.Xml) + " " + Quote(hybrid));
        ASSERT_EQ(embed.ExitCode, 0) << embed.Output;
        EXPECT_EQ(RunCommand(VelInvoice() + " detect " + Quote(hybrid)).Output, c.Detected);
        TCommandResult fromPdf = RunCommand(VelInvoice() + " read " + Quote(hybrid));
        ASSERT_EQ(fromPdf.ExitCode, 0) << fromPdf.Output;
        // Reading the PDF must print exactly what reading the bare XML prints. The next check asks
        // the same with --calculate.
        EXPECT_EQ(fromPdf.Output, RunCommand(VelInvoice() + " read " + Quote(c.Xml)).Output);
        EXPECT_EQ(RunCommand(VelInvoice() + " read --calculate " + Quote(hybrid)).Output,
            RunCommand(VelInvoice() + " read --calculate " + Quote(c.Xml)).Output);
    }
    // The embed runs above wrote to other files, so this PDF still has no invoice in it. Both
    // commands must say so with the same message.
    for (const char* verb : {"read", "detect"}) {
        TCommandResult r = RunCommand(VelInvoice() + " " + verb + " " + Quote(pdf));
        EXPECT_EQ(r.ExitCode, 1) << verb;
        EXPECT_EQ(r.Output, "Die PDF-Datei enthält keine eingebettete E-Rechnung.\n") << verb;
    }
}

// ZUGFeRD 1.0 labels only its own syntax and levels; a CII D16B file or a level of the
// later versions is refused and the output is not written.
TEST(HybridPdf, ZugferdOneEmbedsOnlyItsOwnSyntaxAndLevels)
{
    TTempDir dir;
    const std::string pdf = HybridSaved(*HybridBaseDocument(), dir, "plain.pdf");
    const std::string data = std::string(VELMORA_TEST_DATA_DIR);
    struct TCase {
        // Goes into the command without quoting, so it may hold an option with its value or be
        // empty.
        const char* Options;
        std::string Xml;
        const char* Refusal; // null: embedded
    };
    // There are two separate grounds for refusal. cii/extended.xml fails on its syntax, although
    // EXTENDED is also a level of ZUGFeRD 1.0; comfort.xml has the right syntax but fails once a
    // level unknown to 1.0 is asked for. With "--profile extended" the same comfort.xml is
    // accepted.
    const TCase cases[] = {
        {"", data + "/zugferd1/comfort.xml", nullptr},
        {"--profile extended", data + "/zugferd1/comfort.xml", nullptr},
        {"", data + "/cii/en16931.xml",
            "Als ZUGFeRD 1.0 lässt sich nur eine Rechnung in der Syntax von ZUGFeRD 1.0 (CrossIndustryDocument) einbetten.\n"},
        {"", data + "/cii/extended.xml",
            "Als ZUGFeRD 1.0 lässt sich nur eine Rechnung in der Syntax von ZUGFeRD 1.0 (CrossIndustryDocument) einbetten.\n"},
        {"--profile en16931", data + "/zugferd1/comfort.xml",
            "ZUGFeRD 1.0 kennt das Profil EN 16931 nicht (nur BASIC, COMFORT und EXTENDED).\n"},
    };
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Xml + " " + c.Options);
        // Each case gets a new output name, out1.pdf, out2.pdf and so on. With a shared name, the
        // file left by an accepted case would make the absence check of a refused one fail.
        const std::string out = dir.File("out" + std::to_string(++n) + ".pdf");
        TCommandResult r = RunCommand(VelInvoice() + " embed --flavour zugferd1 " + c.Options + " " + Quote(pdf) + " " + Quote(c.Xml) + " " + Quote(out));
        if (!c.Refusal) {
            ASSERT_EQ(r.ExitCode, 0) << r.Output;
            EXPECT_TRUE(HybridFindings(out).empty());
            continue;
        }
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_EQ(r.Output, c.Refusal);
        EXPECT_NE(RunCommand("test -e " + Quote(out)).ExitCode, 0);
    }
}
