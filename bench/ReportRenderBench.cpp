// The render engine over a report of 10,000 rows with five growing texts each, two group
// levels and "Seite [Page] von [TotalPages]" in the page footer (two or three passes, 200+
// pages). The peer is the same report over 5,000 rows in the same run: what counts is the
// growth per doubling. Printed: the time per pass, the measure calls and the peak memory
// (of a child process that renders once). Goal: at most 2.2x per doubling; under 3 s for
// the 10,000 rows in the release build.
//
// The texts are measured by a stand-in with a fixed advance per character (2 mm, 5 mm a
// line), since the engine's font measurer is built elsewhere; it stands for its call count,
// not for its cost.
//
//   cmake --preset release && cmake --build build-release --target ReportRenderBench
//   build-release/bin/ReportRenderBench [rows]

#include "ChildPeakMemory.h"

#include "velReport/Rendering/RenderEngine.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace velReport;

namespace {

using Clock = std::chrono::steady_clock;

// Counts calls and notes when a pass starts: the report title's text is measured first in
// every pass.
class TBenchMeasurer : public TvrTextMeasurer {
public:
    TvrLength MeasureHeight(const TvrDrawItem& AItem) override
    {
        ++Calls;
        if (AItem.Text == "Bericht")
            PassStarts.push_back(Clock::now());
        if (AItem.Text.empty())
            return 5000;
        const size_t perLine = AItem.WordWrap ? std::max<size_t>(1, static_cast<size_t>(AItem.Width / 2000)) : AItem.Text.size();
        return static_cast<TvrLength>((AItem.Text.size() + perLine - 1) / perLine) * 5000;
    }
    long Calls = 0;
    std::vector<Clock::time_point> PassStarts;
};

std::unique_ptr<TvrReport> BenchReport(int ARows)
{
    auto report = std::make_unique<TvrReport>();
    report->SetTitle("Bench");
    TvrPage* page = report->AddPage("seite");
    page->SetMargins(10000, 10000, 10000, 10000);
    auto source = std::make_shared<TvrMemoryDataSource>("daten");
    source->AddField("land", nftText).AddField("stadt", nftText).AddField("n", nftInteger).AddField("text", nftText);
    static const char* const kWords[] = {"kurz", "etwas laenger als kurz", "ein Text der ueber mehrere Zeilen reicht und dann noch weiter geht"};
    for (int i = 0; i < ARows; ++i)
        source->AddRow({"Land " + std::to_string(i / 1000), "Stadt " + std::to_string(i / 50), i, std::string(kWords[i % 3])});
    report->RegisterDataSource(source);

    auto addText = [](TvrBand* ABand, const std::string& AName, const std::string& AText, TvrLength ALeft, bool AGrow) {
        auto* text = ABand->AddObject<TvrTextObject>(AName);
        text->SetBounds(ALeft, 0, 36000, 5000);
        text->SetText(AText);
        text->WordWrap = true;
        text->CanGrow = AGrow;
    };
    addText(page->AddBand(bkReportTitle, 10000, "titel"), "titel_t", "Bericht", 0, true);
    TvrBand* country = page->AddBand(bkGroupHeader, 6000, "land");
    country->Condition = "daten.land";
    addText(country, "land_t", "[daten.land]", 0, false);
    TvrBand* city = page->AddBand(bkGroupHeader, 6000, "stadt");
    city->Condition = "daten.stadt";
    addText(city, "stadt_t", "[daten.stadt]", 0, false);
    TvrBand* rows = page->AddBand(bkMasterData, 5000, "zeilen");
    rows->DataSource = "daten";
    for (int i = 0; i < 5; ++i)
        addText(rows, "feld" + std::to_string(i), i == 0 ? "[daten.n]" : "[daten.text]", i * 37000, true);
    addText(page->AddBand(bkGroupFooter, 6000, "stadtfuss"), "stadtfuss_t", "Summe [SUM(daten.n)]", 0, false);
    addText(page->AddBand(bkGroupFooter, 6000, "landfuss"), "landfuss_t", "Summe [SUM(daten.n)]", 0, false);
    addText(page->AddBand(bkPageFooter, 6000, "fuss"), "fuss_t", "Seite [Page] von [TotalPages]", 0, false);
    return report;
}

struct TRenderRun {
    double Total = 0;
    std::vector<double> Passes;
    long Calls = 0;
    int Pages = 0;
};

TRenderRun RenderOnce(int ARows)
{
    std::unique_ptr<TvrReport> report = BenchReport(ARows);
    TBenchMeasurer measurer;
    const auto start = Clock::now();
    std::unique_ptr<TvrRenderedReport> result = TvrRenderEngine::Render(report.get(), 46000.5, &measurer);
    const auto end = Clock::now();
    TRenderRun run;
    run.Total = std::chrono::duration<double, std::milli>(end - start).count();
    run.Calls = measurer.Calls;
    run.Pages = result->Count();
    for (size_t i = 0; i < measurer.PassStarts.size(); ++i) {
        const auto until = i + 1 < measurer.PassStarts.size() ? measurer.PassStarts[i + 1] : end;
        run.Passes.push_back(std::chrono::duration<double, std::milli>(until - measurer.PassStarts[i]).count());
    }
    return run;
}

TRenderRun Median(int ARows)
{
    std::vector<TRenderRun> runs;
    for (int i = 0; i < 3; ++i)
        runs.push_back(RenderOnce(ARows));
    std::sort(runs.begin(), runs.end(), [](const TRenderRun& A, const TRenderRun& B) { return A.Total < B.Total; });
    return runs[1];
}

// Peak resident memory of a child that builds the report and renders it once, in KiB.
long PeakKiB(int ARows)
{
    return ChildPeakKiB([ARows] { RenderOnce(ARows); });
}

void PrintRun(const char* ALabel, int ARows, const TRenderRun& ARun, long APeak)
{
    std::printf("%-6s %6d rows: %4d pages, %8.1f ms, %8ld measure calls, peak %ld KiB, passes", ALabel, ARows, ARun.Pages, ARun.Total,
        ARun.Calls, APeak);
    for (double pass : ARun.Passes)
        std::printf(" %.1f", pass);
    std::printf(" ms\n");
}

} // namespace

int main(int argc, char** argv)
{
    const int rows = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    // The children fork from the small process before any render grew its heap.
    const long halfPeak = PeakKiB(rows / 2);
    const long fullPeak = PeakKiB(rows);
    const TRenderRun half = Median(rows / 2);
    const TRenderRun full = Median(rows);
    std::printf("report render, median of 3 runs\n");
    PrintRun("peer", rows / 2, half, halfPeak);
    PrintRun("report", rows, full, fullPeak);
    std::printf("ratio %.2fx per doubling (goal at most 2.2x); %d rows in %.0f ms (goal under 3000 ms in the release build)\n",
        full.Total / half.Total, rows, full.Total);
    return 0;
}
