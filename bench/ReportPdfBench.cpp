// Completing the PDF of a 200-page report with a bookmark per page (load, metadata,
// outline, save) against `qpdf in.pdf out.pdf` rewriting the same painted PDF in the same
// run. Goal: at most 2x qpdf's time. The PDF/A-3 conversion with its validation is printed
// too. The painted pages are the page painting's stand-in: blank pages with a content
// stream of a few hundred text and rectangle operators each, written by velPdf.
//
//   cmake --preset release && cmake --build build-release --target ReportPdfBench
//   build-release/bin/ReportPdfBench

#include "velReport/Export/PdfExport.h"

#include "velPdf/Document.h"
#include "velPdf/Objects.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace velReport;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double MsSince(Clock::time_point AStart) { return std::chrono::duration<double, std::milli>(Clock::now() - AStart).count(); }

TvrRenderedReport BenchReport()
{
    TvrRenderedReport report("Bench");
    for (int p = 0; p < 200; ++p) {
        TvrRenderedPage& page = report.AddPage(210000, 297000);
        TvrDrawItem item;
        item.Kind = vdkText;
        item.Text = "Abschnitt " + std::to_string(p + 1);
        item.Top = 15000;
        item.Anchor = item.Text;
        page.Add(item);
    }
    return report;
}

std::string PaintedPdf(const TvrRenderedReport& AReport)
{
    velPdf::TpdfDocument document;
    std::string content;
    for (int i = 0; i < 300; ++i)
        content += "BT /F1 9 Tf " + std::to_string(40 + i % 5 * 100) + " " + std::to_string(800 - i / 5 * 12)
            + " Td (Zeile mit etwas Text) Tj ET 0.5 w " + std::to_string(40 + i % 5 * 100) + " " + std::to_string(798 - i / 5 * 12)
            + " 90 0.5 re S\n";
    for (int p = 0; p < AReport.Count(); ++p) {
        velPdf::TpdfPage* page = document.InsertPage(p, velPdf::TpdfRect::Create(0, 0, 595.28, 841.89));
        auto stream = std::make_unique<velPdf::TpdfStream>(std::make_unique<velPdf::TpdfDict>(), velPdf::TBytes(content.begin(), content.end()));
        stream->Dict()->PutInt("Length", static_cast<int64_t>(content.size()));
        page->Dict()->PutRef("Contents", document.AddObject(std::move(stream)), 0);
    }
    const velPdf::TBytes bytes = document.SaveToBytes();
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int main()
{
    const std::filesystem::path folder = "/tmp/report-pdf-bench-" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    const TvrRenderedReport report = BenchReport();
    const std::string painted = PaintedPdf(report);
    std::ofstream(folder / "in.pdf", std::ios::binary) << painted;

    std::vector<double> ours, qpdf, pdfa;
    size_t pdfaNotes = 0;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        const std::string done = VrCompletePdfBytes(painted, report, TvrPdfExportOptions::Default(), nullptr);
        ours.push_back(MsSince(start));
        start = Clock::now();
        const std::string command = "qpdf '" + (folder / "in.pdf").string() + "' '" + (folder / "out.pdf").string() + "'";
        if (std::system(command.c_str()) != 0)
            std::printf("qpdf failed\n");
        qpdf.push_back(MsSince(start));
        std::vector<std::string> notes;
        start = Clock::now();
        VrCompletePdfBytes(painted, report, VrPdfAExportOptions(), &notes);
        pdfa.push_back(MsSince(start));
        pdfaNotes = notes.size();
    }
    std::printf("report PDF of %d pages, %.1f KB painted\n", report.Count(), painted.size() / 1e3);
    std::printf("  completion (load, metadata, outline, save) %.1f ms, qpdf rewrite %.1f ms (medians of 5)\n", Median(ours), Median(qpdf));
    std::printf("  ratio completion / qpdf %.2f (goal: at most 2.00)\n", Median(ours) / Median(qpdf));
    std::printf("  with PDF/A-3 conversion and validation %.1f ms, %zu notes\n", Median(pdfa), pdfaNotes);
    std::printf("  painting not included: the page painting that writes the pages is not built yet\n");
    std::filesystem::remove_all(folder);
    return 0;
}
