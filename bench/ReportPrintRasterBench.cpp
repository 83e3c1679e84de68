// Print raster: a report of 20 A4 pages of 200 items each (texts, rectangles, lines,
// ellipses) printed at 300 dpi into an output file, every side rastered and put into the
// job's PDF one at a time, against poppler's pdftoppm -r 300 and Ghostscript's png16m at
// 300 dpi over the same report's PDF in the same run. Prints ms per side of each with the
// ratios (goal: at most 1.5 of pdftoppm) and the peak memory of the print above the process
// before it (goal: under two page rasters, about 70 MB), read as VmHWM after resetting it.
//
//   build-bench/bin/ReportPrintRasterBench

#include "velReport/Printing/Cups.h"
#include "velReport/Rendering/Painting.h"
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

// Three benchmarks work on one shared report: the first prints it to a file and watches time and
// memory, the second only rasters the pages, and the third writes the report as a PDF and runs two
// external renderers on it. Each divides its time by the page count and leaves the result in
// globals, from which main prints one summary line. Their files go to one folder per process,
// which main removes at the very end, after the last benchmark has finished with it.
constexpr int PrintBenchPages = 20;
constexpr int PrintBenchItems = 200;

std::unique_ptr<TvrRenderedReport> PrintBenchReport()
{
    auto report = std::make_unique<TvrRenderedReport>("Druck-Messung");
    for (int p = 0; p < PrintBenchPages; ++p) {
        TvrRenderedPage& page = report->AddPage(210000, 297000);
        for (int i = 0; i < PrintBenchItems; ++i) {
            TvrDrawItem item;
            // The column follows i % 4 and the kind i % 5, so each kind moves through all four
            // columns and the pattern repeats after 20 items. The 50 rows end at 15000 + 49 * 5200
            // + 4800 = 274600, above the page's lower edge at 297000.
            item.Left = 15000 + (i % 4) * 46000;
            item.Top = 15000 + (i / 4) * 5200;
            item.Width = 44000;
            item.Height = 4800;
            switch (i % 5) {
            case 0:
            case 1:
                item.Kind = vdkText;
                item.Text = "Position " + std::to_string(p * PrintBenchItems + i) + " Grüße";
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

TvrRenderedReport& PrintBenchShared()
{
    // A function static, so the report is built once and each benchmark renders the same content.
    static std::unique_ptr<TvrRenderedReport> report = PrintBenchReport();
    return *report;
}

std::filesystem::path PrintBenchFolder()
{
    // The process id keeps runs that happen at the same time out of each other's files. The name
    // is fixed on the first call, while the folder is created again on any call that finds it
    // gone.
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("vrprintbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    return folder;
}

// Kilobytes of a line of /proc/self/status ("VmRSS:", "VmHWM:").
long PrintBenchStatusKb(const std::string& AField)
{
    std::ifstream in("/proc/self/status");
    // The field must start the line and include its colon. atol skips the blanks after it and
    // stops at the unit, so "VmHWM:   51200 kB" gives 51200; a field that is not found gives 0.
    for (std::string line; std::getline(in, line);)
        if (line.rfind(AField, 0) == 0)
            return std::atol(line.c_str() + AField.size());
    return 0;
}

// Milliseconds per page, 0 until the benchmark concerned has run; the two external tools can also
// leave -1 for a failed command.
double PrintBenchOursMs = 0, PrintBenchPopplerMs = 0, PrintBenchGsMs = 0, PrintBenchRasterMs = 0;
long PrintBenchPeakAboveKb = 0;

void PrintToOutputFileAt300Dpi(benchmark::State& AState)
{
    TvrRenderedReport& report = PrintBenchShared();
    TvrPrintSettings settings;
    settings.Dpi = 300;
    settings.OutputFile = (PrintBenchFolder() / "druck.pdf").string();
    for (auto _ : AState) {
        // The report already exists here, so its memory belongs to the baseline and not to the
        // print. A baseline of 80000 kB and a later peak of 131200 kB give 51200 kB, shown as 50
        // MB.
        const long before = PrintBenchStatusKb("VmRSS:");
        // Resets the peak resident size to the present one.
        std::ofstream("/proc/self/clear_refs") << "5";
        const auto start = std::chrono::steady_clock::now();
        TvrCupsPrintBackend().Print(report, settings);
        PrintBenchOursMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / PrintBenchPages;
        // VmHWM keeps the highest value since the reset, so it still shows memory that the print
        // has released by now.
        PrintBenchPeakAboveKb = PrintBenchStatusKb("VmHWM:") - before;
    }
    AState.counters["ms_per_side"] = PrintBenchOursMs;
    AState.counters["peak_above_MB"] = PrintBenchPeakAboveKb / 1024.0;
}

// The rastering alone, to tell it from the PDF's share of a side.
void RasterOnlyAt300Dpi(benchmark::State& AState)
{
    TvrRenderedReport& report = PrintBenchShared();
    for (auto _ : AState) {
        const auto start = std::chrono::steady_clock::now();
        for (int p = 0; p < PrintBenchPages; ++p) {
            // The scale is pixels per thousandth of a millimetre, as an inch has 25400 of them: a
            // page width of 210000 becomes about 2480 pixels. The image is freed on each round, so
            // one raster exists at a time here.
            QImage raster = VrRenderPageImage(report.GetPage(p), 300.0 / 25400.0);
            benchmark::DoNotOptimize(raster.constBits());
        }
        PrintBenchRasterMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / PrintBenchPages;
    }
    AState.counters["ms_per_page"] = PrintBenchRasterMs;
}

// Waits for the command to end, so process start and file output are part of the time. A command
// that fails gives -1, which no real measurement can be.
double PrintBenchRun(const std::string& ACommand)
{
    const auto start = std::chrono::steady_clock::now();
    if (std::system(ACommand.c_str()) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / PrintBenchPages;
}

void PdftoppmAndGhostscriptSameReport(benchmark::State& AState)
{
    const std::filesystem::path folder = PrintBenchFolder();
    const std::string pdf = (folder / "report.pdf").string();
    // Both tools read this one file, and writing it stays outside their times.
    VrWritePdfFile(PrintBenchShared(), pdf);
    for (auto _ : AState) {
        PrintBenchPopplerMs = PrintBenchRun("pdftoppm -r 300 '" + pdf + "' '" + (folder / "page").string() + "'");
        // NOPAUSE and BATCH make Ghostscript run through and exit instead of waiting for input,
        // which would block the benchmark. It replaces %d with the page number, so each page gets
        // its own file.
        PrintBenchGsMs = PrintBenchRun("gs -q -dNOPAUSE -dBATCH -r300 -sDEVICE=png16m -sOutputFile='" + (folder / "gs-%d.png").string() + "' '" + pdf + "'");
        if (PrintBenchPopplerMs < 0 || PrintBenchGsMs < 0)
            AState.SkipWithError("pdftoppm or gs failed");
    }
    AState.counters["pdftoppm_ms_per_page"] = PrintBenchPopplerMs;
    AState.counters["gs_ms_per_page"] = PrintBenchGsMs;
}

// Registered first, so with the default order the print is measured before the other two
// benchmarks have grown the process.
BENCHMARK(PrintToOutputFileAt300Dpi)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RasterOnlyAt300Dpi)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PdftoppmAndGhostscriptSameReport)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is constructed, as the platform is chosen there; a value from the
    // environment wins because of the 0.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both are divisors below, so a tool that was filtered out (0) or failed (-1) suppresses the
    // whole line.
    if (PrintBenchPopplerMs > 0 && PrintBenchGsMs > 0)
        std::printf("print raster %.1f ms/side, pdftoppm -r 300 %.1f ms/page (ratio %.2f), gs png16m 300 dpi %.1f ms/page (ratio %.2f); "
                    "peak %.1f MB above the process before printing; rastering alone %.1f ms/page\n",
            PrintBenchOursMs, PrintBenchPopplerMs, PrintBenchOursMs / PrintBenchPopplerMs, PrintBenchGsMs, PrintBenchOursMs / PrintBenchGsMs,
            PrintBenchPeakAboveKb / 1024.0, PrintBenchRasterMs);
    std::filesystem::remove_all(PrintBenchFolder());
    return 0;
}
