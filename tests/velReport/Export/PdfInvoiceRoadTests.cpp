// The report PDF with an electronic invoice: a painted report gets a CII file embedded
// unchanged, or a UBL invoice written as CII, and becomes a PDF/A-3B hybrid invoice that
// the project's validator passes after a save and a new load.

#include "velReport/Export/PdfExport.h"

#include "velEInvoice/CiiReader.h"
#include "velEInvoice/HybridPdf.h"
#include "velEInvoice/UblReader.h"
#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/PdfA/Validator.h"

#include "../Painting/ReportGuiSupport.h"
#include "ExportTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

std::string InvoiceRoadFixture(const std::string& APath)
{
    return ExportReadFile(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/velEInvoice" / APath);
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

} // namespace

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
