// Preview page bitmaps: a report of 200 A4 pages of 200 items each (texts, rectangles,
// lines, ellipses) rendered page after page at device pixel ratio 2 (192 dpi, about
// 1588 x 2246 pixels), as the preview does while scrolling through it, against poppler's
// pdftoppm -r 192 over the same report's PDF in the same run. Prints ms per page of each
// and their ratio (goal: at most 1). pdftoppm writes uncompressed PPM files, the least it can.
//
//   build-bench/bin/ReportPreviewPagesBench

#include "velReport/Preview/View.h"
#include "velReport/Rendering/PdfOutput.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace velReport;

// Builds one report in memory and has two benchmarks render it: the first turns page after page
// into a bitmap in this process, the second writes the report as a PDF and runs pdftoppm on it as
// a separate process. Both store their time per page in a global, and main prints the ratio from
// these once the benchmarks have run.
constexpr int BenchPages = 200;
constexpr int BenchItemsPerPage = 200;

std::unique_ptr<TvrRenderedReport> BenchReport()
{
    auto report = std::make_unique<TvrRenderedReport>("Vorschau-Messung");
    for (int p = 0; p < BenchPages; ++p) {
        TvrRenderedPage& page = report->AddPage(210000, 297000);
        for (int i = 0; i < BenchItemsPerPage; ++i) {
            TvrDrawItem item;
            // Four columns of 50 rows: item 199 lands in row 49, column 3, and ends at 197000 by
            // 274600, inside the page of 210000 by 297000.
            const int row = i / 4, column = i % 4;
            item.Left = 15000 + column * 46000;
            item.Top = 15000 + row * 5200;
            item.Width = 44000;
            item.Height = 4800;
            // Five consecutive items give two texts, a rectangle, a line and an ellipse, so a page
            // holds 80 texts and 40 of each other kind.
            switch (i % 5) {
            case 0:
            case 1:
                item.Kind = vdkText;
                // The number runs on across pages, so no two texts of the report are alike.
                item.Text = "Position " + std::to_string(p * BenchItemsPerPage + i) + " Grüße";
                item.FontFamily = "DejaVu Sans";
                item.FontSize = 8;
                item.TextColor = 0xFF202020u;
                break;
            case 2:
                item.Kind = vdkRect;
                item.FillColor = 0xFFE8EEF6u;
                item.StrokeColor = 0xFF6080A0u;
                item.StrokeWidth = 200;
                break;
            case 3:
                item.Kind = vdkLine;
                item.Height = 0;
                item.StrokeColor = 0xFF000000u;
                item.StrokeWidth = 300;
                break;
            default:
                item.Kind = vdkEllipse;
                item.FillColor = 0xFFA0C0E0u;
                break;
            }
            page.Add(item);
        }
    }
    return report;
}

TvrRenderedReport* BenchShared()
{
    // Built on the first call and then kept, so both benchmarks get the same report; each makes
    // its call outside the timed span.
    static std::unique_ptr<TvrRenderedReport> report = BenchReport();
    return report.get();
}

double BenchOursMsPerPage = 0;
double BenchPopplerMsPerPage = 0;

void PreviewBitmapsWhileScrolling(benchmark::State& AState)
{
    TvrRenderedReport* report = BenchShared();
    int width = 0;
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < BenchPages; ++p) {
            const QImage image = VrRenderPageBitmap(report->GetPage(p), 192);
            width = image.width();
            // Makes the pixels count as used, so the compiler cannot drop work whose result is
            // otherwise ignored.
            benchmark::DoNotOptimize(image.constBits());
        }
        BenchOursMsPerPage = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / BenchPages;
    }
    AState.counters["ms_per_page"] = BenchOursMsPerPage;
    AState.counters["width_px"] = width;
}

void PdftoppmSameReport(benchmark::State& AState)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vrpreviewbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string pdf = (folder / "report.pdf").string();
    // Written before the timed loop, so creating the PDF is not charged to pdftoppm. Starting the
    // process, reading the PDF and writing the page files are.
    VrWritePdfFile(*BenchShared(), pdf);
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        const std::string command = "pdftoppm -r 192 '" + pdf + "' '" + (folder / "page").string() + "'";
        if (std::system(command.c_str()) != 0)
            AState.SkipWithError("pdftoppm failed");
        BenchPopplerMsPerPage = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / BenchPages;
    }
    AState.counters["ms_per_page"] = BenchPopplerMsPerPage;
    std::filesystem::remove_all(folder);
}

// One iteration already covers all 200 pages; without a fixed count the library would choose the
// number of iterations itself.
BENCHMARK(PreviewBitmapsWhileScrolling)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PdftoppmSameReport)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // The 0 keeps a platform that the caller has already set. This must come before QApplication,
    // which picks its platform while it is constructed.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The value stays 0 when a benchmark filter leaves pdftoppm out, and then there is no ratio to
    // print.
    if (BenchPopplerMsPerPage > 0)
        std::printf("preview bitmap %.2f ms/page, pdftoppm -r 192 %.2f ms/page (PPM written), ratio %.2f\n", BenchOursMsPerPage,
            BenchPopplerMsPerPage, BenchOursMsPerPage / BenchPopplerMsPerPage);
    return 0;
}
