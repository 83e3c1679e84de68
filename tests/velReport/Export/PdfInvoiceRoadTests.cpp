// The report PDF with an electronic invoice: a painted report gets a CII file embedded
// unchanged, or a UBL invoice written as CII, and becomes a PDF/A-3B hybrid invoice that
// the project's validator passes after a save and a new load.

#include "velReport/Export/PdfExport.h"

#include "velEInvoice/CiiReader.h"
#include "velEInvoice/HybridPdf.h"
#include "velEInvoice/UblReader.h"
#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/Images.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"

#include "../Painting/ReportGuiSupport.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

std::string InvoiceRoadFixture(const std::string& APath)
{
    return ExportReadFile(std::filesystem::path(VELMORA_INVOICE_FIXTURES_DIR) / APath);
}

std::unique_ptr<velPdf::TpdfDocument> InvoiceRoadReport()
{
    velReport::PaintTesting::EnsureReportGui();
    TvrRenderedReport report = ExportReport({{ExportText("Rechnung 2026-17", 20000, 10000), ExportText("Summe 119,00 EUR", 20000, 30000, 5000, true)},
        {ExportText("Zahlungsbedingungen", 20000, 10000)}});
    report.Title = "Rechnung 2026-17";
    const std::string bytes = VrCompletePdfBytes(VrPdfPagePainting()(report), report, TvrPdfExportOptions::Default(), nullptr);
    return velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(bytes.begin(), bytes.end()));
}

// The findings of the saved and reloaded document, one line each.
std::string InvoiceRoadFindings(velPdf::TpdfDocument& ADocument, velPdf::TBytes& ASaved)
{
    ASaved = ADocument.SaveToBytes();
    auto reloaded = velPdf::TpdfDocument::LoadFromBytes(ASaved);
    std::string out;
    for (const velPdf::TpdfAIssue& issue : velPdf::PdfAValidate(reloaded.get(), 3))
        out += issue.Rule() + ": " + issue.Message + "\n";
    return out;
}

// The painted report with what other producers leave in a PDF: text in Helvetica, Times
// and Courier without programs, an image in device RGB, annotations without appearances
// or print flags, and a text field whose appearance the viewer was to build.
std::unique_ptr<velPdf::TpdfDocument> InvoiceRoadMixedReport()
{
    std::unique_ptr<velPdf::TpdfDocument> document = InvoiceRoadReport();
    velPdf::TpdfDocument* doc = document.get();
    velPdf::TpdfPage* page = doc->GetPage(0);
    velPdf::TpdfDict* resources = page->ResourcesForWrite();
    auto fonts = std::make_unique<velPdf::TpdfDict>();
    const std::pair<const char*, const char*> faces[] = {{"H1", "Helvetica"}, {"T1", "Times-Roman"}, {"C1", "Courier"}};
    for (const auto& [name, base] : faces) {
        auto font = std::make_unique<velPdf::TpdfDict>();
        font->PutName("Type", "Font");
        font->PutName("Subtype", "Type1");
        font->PutName("BaseFont", base);
        font->PutName("Encoding", "WinAnsiEncoding");
        fonts->Put(name, doc->AddRef(std::move(font)));
    }
    velPdf::TpdfDict* existing = doc->DictDict(resources, "Font");
    if (existing)
        for (int i = 0; i < fonts->Count(); ++i)
            existing->Put(fonts->Keys(i), fonts->Values(i)->Clone());
    else
        resources->Put("Font", std::move(fonts));
    velPdf::TpdfImage image;
    image.Width = 4;
    image.Height = 4;
    image.Components = 3;
    image.Data.assign(4 * 4 * 3, 0x40);
    const int32_t picture = velPdf::PdfAddImage(doc, image);
    auto xobjects = std::make_unique<velPdf::TpdfDict>();
    xobjects->PutRef("Im9", picture, 0);
    resources->Put("XObject", std::move(xobjects));
    page->AddContent(velPdf::PdfBytes("BT /H1 11 Tf 72 500 Td (Gr\374\337e aus K\366ln) Tj /T1 11 Tf 0 -14 Td (Summe 119,00 \200) Tj "
                                      "/C1 9 Tf 0 -14 Td (IBAN DE02 1203 0000 0000 2020 51) Tj ET q 40 0 0 40 72 400 cm /Im9 Do Q"),
                     false);
    velPdf::TpdfArray* annots = page->Annotations(true);
    const char* const annotations[] = {
        "<< /Type /Annot /Subtype /Square /Rect [300 400 360 440] /C [1 0 0] >>",
        "<< /Type /Annot /Subtype /Text /Rect [380 400 400 420] /Contents (Bitte prüfen) >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 380 200 392] /A << /S /URI /URI (https://example.org) >> >>",
    };
    for (const char* text : annotations) {
        auto parsed = velPdf::TpdfDocument::LoadFromBytes(velPdf::PdfBytes(std::string("%PDF-1.7\n1 0 obj\n") + text + "\nendobj\ntrailer\n<< /Root 1 0 R >>\n"));
        annots->Add(doc->AddRef(parsed->GetObject(1)->Clone()));
    }
    auto field = std::make_unique<velPdf::TpdfDict>();
    field->PutName("Type", "Annot");
    field->PutName("Subtype", "Widget");
    field->PutName("FT", "Tx");
    field->PutText("T", "bemerkung");
    field->PutText("V", "Danke");
    field->PutText("DA", "/Helv 10 Tf 0 g");
    field->Put("Rect", velPdf::TpdfRect::Create(72, 340, 272, 360).ToArray());
    auto fieldRef = doc->AddRef(std::move(field));
    const int32_t fieldNum = fieldRef->Num();
    annots->Add(std::move(fieldRef));
    auto form = std::make_unique<velPdf::TpdfDict>();
    auto list = std::make_unique<velPdf::TpdfArray>();
    list->Add(std::make_unique<velPdf::TpdfRef>(fieldNum, 0));
    form->Put("Fields", std::move(list));
    form->PutBool("NeedAppearances", true);
    doc->Catalog()->Put("AcroForm", std::move(form));
    return document;
}

} // namespace

TEST(ReportPdfInvoice, MixedReportConvertsClean)
{
    auto document = InvoiceRoadMixedReport();
    velPdf::PdfAConvertPart(document.get(), 3);
    velPdf::TBytes saved;
    EXPECT_EQ(InvoiceRoadFindings(*document, saved), "");
    TExportFolder folder;
    const auto file = folder.Path / "gemischt.pdf";
    VrWriteFileReplacing(file.string(), std::string(saved.begin(), saved.end()));
    std::string output, errors;
    EXPECT_EQ(ExportRunPeer({"qpdf", "--check", file.string()}, output, &errors), 0) << output << errors;
    ASSERT_EQ(ExportRunPeer({"pdffonts", file.string()}, output, &errors), 0);
    // Every font embedded: the "emb" column, fifth from the end of each font's line.
    std::istringstream lines(output);
    std::string line;
    int fonts = 0;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2)
            continue;
        std::istringstream words(line);
        std::vector<std::string> tokens{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        ASSERT_GE(tokens.size(), 6u) << line;
        EXPECT_EQ(tokens[tokens.size() - 5], "yes") << line;
        ++fonts;
    }
    EXPECT_GE(fonts, 4) << output;

    // The same with a hybrid invoice.
    std::unique_ptr<velEInvoice::TeiInvoice> invoice =
        velEInvoice::EiReadUbl(velEInvoice::TeiXmlDocument::Parse(InvoiceRoadFixture("ubl/invoice.xml")).get());
    auto hybrid = InvoiceRoadMixedReport();
    velEInvoice::EiEmbedInvoice(hybrid.get(), *invoice, velEInvoice::hfFacturX, nullptr);
    EXPECT_EQ(InvoiceRoadFindings(*hybrid, saved), "");
}

TEST(ReportPdfInvoice, CiiFileEmbeddedUnchanged)
{
    const std::string xml = InvoiceRoadFixture("cii/en16931.xml");
    auto parsed = velEInvoice::TeiXmlDocument::Parse(xml);
    const std::string profile = velEInvoice::EiHybridProfileName(velEInvoice::EiReadCii(parsed.get())->Specification);
    EXPECT_EQ(profile, "EN 16931");
    auto document = InvoiceRoadReport();
    velEInvoice::EiEmbedInvoiceXml(document.get(), velPdf::TBytes(xml.begin(), xml.end()), profile, velEInvoice::hfFacturX);
    velPdf::TBytes saved;
    EXPECT_EQ(InvoiceRoadFindings(*document, saved), "");
    auto reloaded = velPdf::TpdfDocument::LoadFromBytes(saved);
    velPdf::TBytes data;
    ASSERT_TRUE(velPdf::PdfExtractAttachment(reloaded.get(), "factur-x.xml", data));
    EXPECT_EQ(std::string(data.begin(), data.end()), xml);
    TExportFolder folder;
    const auto file = folder.Path / "rechnung.pdf";
    VrWriteFileReplacing(file.string(), std::string(saved.begin(), saved.end()));
    std::string output, errors;
    EXPECT_EQ(ExportRunPeer({"qpdf", "--check", file.string()}, output, &errors), 0) << output << errors;
}

TEST(ReportPdfInvoice, UblInvoiceWrittenAsCii)
{
    // The export gives an invoice without the EN 16931 identifier that one; the fixture's
    // XRechnung identifier has it and stays.
    std::unique_ptr<velEInvoice::TeiInvoice> invoice =
        velEInvoice::EiReadUbl(velEInvoice::TeiXmlDocument::Parse(InvoiceRoadFixture("ubl/invoice.xml")).get());
    for (const bool own : {true, false}) {
        SCOPED_TRACE(own ? "its own identifier" : "without one");
        if (!own)
            invoice->Specification = "urn:example:own";
        std::string lower = invoice->Specification;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lower.find("en16931") == std::string::npos)
            invoice->Specification = "urn:cen.eu:en16931:2017";
        auto document = InvoiceRoadReport();
        std::vector<std::string> warnings;
        velEInvoice::EiEmbedInvoice(document.get(), *invoice, velEInvoice::hfFacturX, &warnings);
        velPdf::TBytes saved;
        EXPECT_EQ(InvoiceRoadFindings(*document, saved), "");
        auto reloaded = velPdf::TpdfDocument::LoadFromBytes(saved);
        const auto attachments = velPdf::PdfListAttachments(reloaded.get());
        ASSERT_EQ(attachments.size(), 1u);
        EXPECT_EQ(attachments[0].FileName, own ? "xrechnung.xml" : "factur-x.xml");
        EXPECT_EQ(attachments[0].Relationship, velPdf::afrAlternative);
    }
}

// The export's invoice option: the conversion note comes first for a format other than
// CII, a guideline identifier without "en16931" becomes the standard's, a CII file keeps
// its bytes and gives no note, and XML of no invoice format is refused.
TEST(ReportPdfInvoice, TheInvoiceOptionEmbedsConvertsOrRefuses)
{
    velReport::PaintTesting::EnsureReportGui();
    TvrRenderedReport report = ExportReport({{ExportText("Rechnung", 20000, 10000)}});
    const std::string painted = VrPdfPagePainting()(report);
    const std::string ubl = InvoiceRoadFixture("ubl/invoice.xml");
    std::string own = ubl;
    const std::string marker = "<cbc:CustomizationID>";
    const size_t at = own.find(marker);
    ASSERT_NE(at, std::string::npos);
    own.replace(at + marker.size(), own.find('<', at + marker.size()) - at - marker.size(), "urn:example:own");
    struct TCase {
        const char* Name;
        std::string Xml;
        const char* Guideline; // of the embedded CII
        bool Note;
    };
    const TCase cases[] = {
        {"cii", InvoiceRoadFixture("cii/en16931.xml"), "urn:cen.eu:en16931:2017", false},
        {"ubl", ubl, nullptr, true},
        {"ubl without en16931", own, "urn:cen.eu:en16931:2017", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> notes;
        const std::string bytes = VrCompletePdfBytes(painted, report, VrZugferdExportOptions(c.Xml), &notes);
        if (c.Note) {
            ASSERT_FALSE(notes.empty());
            EXPECT_EQ(notes.front(), "E-Rechnung aus UBL 2.1 nach UN/CEFACT CII (EN 16931) umgewandelt.");
        }
        for (const std::string& note : notes)
            EXPECT_EQ(note.rfind("PDF/A ", 0), std::string::npos) << note;
        if (!c.Note) {
            EXPECT_TRUE(notes.empty()) << "a CII file gives no note";
        }
        auto document = velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(bytes.begin(), bytes.end()));
        const velPdf::TBytes embedded = velEInvoice::EiExtractInvoiceXml(document.get(), nullptr);
        const std::string xml(embedded.begin(), embedded.end());
        if (!c.Note) {
            EXPECT_EQ(xml, c.Xml) << "byte for byte";
        }
        auto invoice = velEInvoice::EiReadCii(velEInvoice::TeiXmlDocument::Parse(xml).get());
        if (c.Guideline) {
            EXPECT_EQ(invoice->Specification, c.Guideline);
        } else {
            EXPECT_NE(invoice->Specification.find("en16931"), std::string::npos) << "kept: " << invoice->Specification;
            EXPECT_NE(invoice->Specification, "urn:cen.eu:en16931:2017");
        }
    }
    std::vector<std::string> notes;
    try {
        VrCompletePdfBytes(painted, report, VrZugferdExportOptions("<Bestellung xmlns=\"urn:example\"/>"), &notes);
        ADD_FAILURE() << "other XML embedded";
    } catch (const EvrError& error) {
        EXPECT_STREQ(error.what(), "Die eingebettete Datei ist keine bekannte E-Rechnung.");
    }
    notes.clear();
    VrCompletePdfBytes(painted, report, TvrPdfExportOptions::Default(), &notes);
    EXPECT_TRUE(notes.empty());
}
