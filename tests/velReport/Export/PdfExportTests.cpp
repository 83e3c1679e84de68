// The report PDF: bookmarks from anchors, document information and the PDF/A-3 conversion
// with its findings as notes, checked with qpdf, pdfinfo and the project's PDF/A validator
// (velpdf pdfa-validate). The painted pages are blank pages of the report's sizes here.

#include "velReport/Export/Formats.h"
#include "velReport/Export/PdfExport.h"

#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/Outline.h"

#include "ExportTestSupport.h"
#include "../Painting/ReportGuiSupport.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace velReport;
using namespace velReport::ExportTesting;

namespace {

// One blank page per rendered page, of its size, as the page painting would write them.
std::string PdfPaintedBlank(const TvrRenderedReport& AReport)
{
    velPdf::TpdfDocument document;
    for (int p = 0; p < AReport.Count(); ++p) {
        const TvrRenderedPage& page = AReport.GetPage(p);
        document.InsertPage(p, velPdf::TpdfRect::Create(0, 0, page.Width * 72.0 / 25400.0, page.Height * 72.0 / 25400.0));
    }
    const velPdf::TBytes bytes = document.SaveToBytes();
    return std::string(bytes.begin(), bytes.end());
}

TvrDrawItem PdfAnchored(const std::string& AAnchor, TvrLength ATop)
{
    TvrDrawItem item = ExportText("Kapitel " + AAnchor, 20000, ATop);
    item.Anchor = AAnchor;
    return item;
}

TvrRenderedReport PdfSampleReport()
{
    TvrRenderedReport report = ExportReport({{PdfAnchored("Einleitung", 10000), PdfAnchored("Teil 1", 50000)}, {ExportText("x", 0, 0)},
        {PdfAnchored("Einleitung", 20000), PdfAnchored("Teil 2", 100000)}});
    report.Title = "Quartalsbericht";
    return report;
}

nlohmann::json PdfQpdfJson(const std::filesystem::path& AFile)
{
    std::string output;
    if (ExportRunPeer({"qpdf", "--json", AFile.string()}, output) != 0)
        return {};
    return nlohmann::json::parse(output, nullptr, false);
}

std::string PdfCheck(const std::filesystem::path& AFile)
{
    std::string output, errors;
    const int rc = ExportRunPeer({"qpdf", "--check", AFile.string()}, output, &errors);
    return rc == 0 && errors.empty() ? "clean" : output + errors;
}

} // namespace

TEST(ReportPdfExport, BookmarksGoToTheFirstItemOfEachAnchor)
{
    const TvrRenderedReport report = PdfSampleReport();
    const std::vector<TvrPdfBookmark> bookmarks = VrCollectBookmarks(report);
    ASSERT_EQ(bookmarks.size(), 3u);
    EXPECT_EQ(bookmarks[0].Anchor, "Einleitung");
    EXPECT_EQ(bookmarks[0].PageIndex, 0);
    EXPECT_EQ(bookmarks[0].Top, 10000);
    EXPECT_EQ(bookmarks[2].Anchor, "Teil 2");
    EXPECT_EQ(bookmarks[2].PageIndex, 2);

    TExportFolder folder;
    const auto file = folder.Path / "bericht.pdf";
    std::vector<std::string> notes;
    VrWriteFileReplacing(file.string(), VrCompletePdfBytes(PdfPaintedBlank(report), report, TvrPdfExportOptions::Default(), &notes));
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(PdfCheck(file), "clean");
    const nlohmann::json json = PdfQpdfJson(file);
    ASSERT_TRUE(json.contains("outlines")) << json.dump();
    const auto& outlines = json["outlines"];
    ASSERT_EQ(outlines.size(), 3u);
    EXPECT_EQ(outlines[0]["title"], "Einleitung");
    EXPECT_EQ(outlines[0]["destpageposfrom1"], 1);
    EXPECT_EQ(outlines[2]["title"], "Teil 2");
    EXPECT_EQ(outlines[2]["destpageposfrom1"], 3);
    // 10 mm below the top of an A4 page: 841.89 - 28.35 points.
    const auto& dest = outlines[0]["dest"];
    ASSERT_TRUE(dest.is_array() && dest.size() >= 4) << outlines[0].dump();
    EXPECT_EQ(dest[1], "/XYZ");
    EXPECT_NEAR(dest[3].get<double>(), 813.54, 0.01);

    // Without bookmarks the document has no outline.
    TvrPdfExportOptions plain;
    plain.Bookmarks = false;
    VrWriteFileReplacing(file.string(), VrCompletePdfBytes(PdfPaintedBlank(report), report, plain, nullptr));
    EXPECT_TRUE(PdfQpdfJson(file)["outlines"].empty());
    EXPECT_EQ(PdfCheck(file), "clean");
}

TEST(ReportPdfExport, DocumentInformationFromTheOptionsAndTheReport)
{
    const TvrRenderedReport report = PdfSampleReport();
    TExportFolder folder;
    const auto file = folder.Path / "bericht.pdf";
    struct Case {
        const char* Name;
        TvrPdfExportOptions Options;
        std::vector<std::string> Lines;
    };
    TvrPdfExportOptions full;
    full.Title = "Eigener Titel";
    full.Author = "Anna Arm";
    full.Subject = "Zahlen";
    full.Keywords = "Quartal, Umsatz";
    const Case cases[] = {
        {"plain", TvrPdfExportOptions::Default(), {"Title:           Quartalsbericht", "Creator:         velReport"}},
        {"all set", full,
            {"Title:           Eigener Titel", "Subject:         Zahlen", "Keywords:        Quartal, Umsatz", "Author:          Anna Arm",
                "Creator:         velReport"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VrWriteFileReplacing(file.string(), VrCompletePdfBytes(PdfPaintedBlank(report), report, c.Options, nullptr));
        std::string info;
        ASSERT_EQ(ExportRunPeer({"pdfinfo", file.string()}, info), 0);
        for (const std::string& line : c.Lines)
            EXPECT_NE(info.find(line + "\n"), std::string::npos) << line << "\n" << info;
        EXPECT_NE(info.find("CreationDate:"), std::string::npos);
        EXPECT_NE(info.find("Pages:           3\n"), std::string::npos);
    }
}

TEST(ReportPdfExport, PdfA3bGivesAnOutputIntentAndOneNotePerFinding)
{
    const TvrRenderedReport report = PdfSampleReport();
    TExportFolder folder;
    const auto file = folder.Path / "bericht.pdf";
    std::vector<std::string> notes;
    const std::string bytes = VrCompletePdfBytes(PdfPaintedBlank(report), report, VrPdfAExportOptions(), &notes);
    VrWriteFileReplacing(file.string(), bytes);
    EXPECT_EQ(PdfCheck(file), "clean");

    const nlohmann::json json = PdfQpdfJson(file);
    EXPECT_NE(json.dump().find("\"/OutputIntents\""), std::string::npos);
    EXPECT_EQ(json["outlines"].size(), 3u);

    // The notes are the validator's findings, one each.
    std::string output;
    ExportRunPeer({std::string(VELMORA_BIN_DIR) + "/velpdf", "pdfa-validate", "--part", "3", "--json", file.string()}, output);
    const nlohmann::json findings = nlohmann::json::parse(output, nullptr, false);
    ASSERT_FALSE(findings.is_discarded()) << output;
    size_t count = 0;
    if (findings.is_array())
        count = findings.size();
    else if (findings.contains("issues"))
        count = findings["issues"].size();
    EXPECT_EQ(notes.size(), count) << output;
    for (const std::string& note : notes)
        EXPECT_EQ(note.rfind("PDF/A ", 0), 0u) << note;

    // pikepdf reads the identification from the XMP as PDF/A readers do: "3B".
    std::string status, errors;
    ASSERT_EQ(ExportRunPeer({"/usr/bin/python3", "-c",
                  "import pikepdf,sys\nwith pikepdf.open(sys.argv[1]) as pdf: print(pdf.open_metadata().pdfa_status)", file.string()},
                  status, &errors),
        0)
        << errors;
    std::unique_ptr<velPdf::TpdfDocument> document = velPdf::TpdfDocument::LoadFromBytes(velPdf::TBytes(bytes.begin(), bytes.end()));
    const std::string xmp = velPdf::TpdfMetadata::XmpOf(document.get());
    EXPECT_EQ(status, "3B\n");
    EXPECT_EQ(velPdf::TpdfMetadata::XmpValue(xmp, "pdfaid:part"), "3");
    EXPECT_EQ(velPdf::TpdfMetadata::XmpValue(xmp, "pdfaid:conformance"), "B");
}

TEST(ReportPdfExport, TheFileIsBuiltFirstSoAFailedBuildLeavesTheOldFile)
{
    const TvrRenderedReport report = PdfSampleReport();
    TExportFolder folder;
    const auto file = folder.Path / "bericht.pdf";
    VrWriteFileReplacing(file.string(), "alt");
    struct Case {
        const char* Name;
        TvrPdfPageWriter Writer;
        std::string Error;
    };
    const Case cases[] = {
        {"no page writer", nullptr, "keine Seitenausgabe"},
        {"writer fails", [](const TvrRenderedReport&) -> std::string { throw EvrError("Schrift fehlt"); }, "Schrift fehlt"},
        {"not a PDF", [](const TvrRenderedReport&) { return std::string("kein PDF"); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        VrSetPdfPageWriter(c.Writer);
        try {
            VrExportPdfFile(report, file.string(), TvrPdfExportOptions::Default(), nullptr);
            ADD_FAILURE() << "written";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(c.Error), std::string::npos) << e.what();
        }
        EXPECT_EQ(ExportReadFile(file), "alt");
        EXPECT_EQ(folder.Names(), std::vector<std::string> {"bericht.pdf"});
    }

    VrSetPdfPageWriter(PdfPaintedBlank);
    std::vector<std::string> notes;
    VrExportPdfFile(report, file.string(), TvrPdfExportOptions::Default(), &notes);
    VrSetPdfPageWriter(VrPdfPagePainting());
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(PdfCheck(file), "clean");
    const nlohmann::json json = PdfQpdfJson(file);
    EXPECT_EQ(json["pages"].size(), 3u);
    EXPECT_EQ(json["outlines"].size(), 3u);
    EXPECT_EQ(folder.Names(), std::vector<std::string> {"bericht.pdf"});
    EXPECT_TRUE(VrHasPdfPageWriter()) << "the page painting is back";
}

// The export as the program runs it: the page painting in place from the start writes the
// pages, and the finished file carries their text, the outline and a clean structure.
TEST(ReportPdfExport, ThePagePaintingWritesThePagesOfTheExport)
{
    // The painting lays texts out with Qt's fonts, whatever ran before in this process.
    PaintTesting::EnsureReportGui();
    ASSERT_TRUE(VrHasPdfPageWriter());
    TvrRenderedReport report = PdfSampleReport();
    report.Pages[1]->Items.push_back(ExportText("Umsatz im Quartal", 20000, 30000));
    TExportFolder folder;
    const auto file = folder.Path / "bericht.pdf";
    VrExportPdfFile(report, file.string(), TvrPdfExportOptions::Default(), nullptr);
    EXPECT_EQ(PdfCheck(file), "clean");
    const nlohmann::json json = PdfQpdfJson(file);
    EXPECT_EQ(json["pages"].size(), 3u);
    EXPECT_EQ(json["outlines"].size(), 3u);
    std::string text;
    ASSERT_EQ(ExportRunPeer({"pdftotext", "-f", "2", "-l", "2", file.string(), "-"}, text), 0);
    EXPECT_NE(text.find("Umsatz im Quartal"), std::string::npos) << text;
}
