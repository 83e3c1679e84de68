// Property inspector refresh for the same target: a text object with its full property
// list shown in the inspector panel; each round changes one value (the object's left edge)
// and shows the object again, which refreshes the editors' values without rebuilding the
// rows. Against the object's own GetProperties after the same change in the same run.
// Prints ms per refresh of the panel and of its window-free logic, and the ratios to
// GetProperties (goals: the panel at most 4 times GetProperties, and under 2 ms).
//
//   build-release/bin/ReportInspectorRefreshBench

#include "velReport/Designer/InspectorFrame.h"
#include "velReport/Document/Report.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

using namespace velReport;

constexpr int InspectorBenchRounds = 2000;

struct TInspectorBench {
    TvrReport Report;
    TvrTextObject* Text = nullptr;
    std::unique_ptr<TvrInspectorFrame> Frame;
    TvrInspector Logic;
};

// Released before the application goes: the panel is a widget.
std::unique_ptr<TInspectorBench>& InspectorBenchHolder()
{
    static std::unique_ptr<TInspectorBench> bench;
    return bench;
}

TInspectorBench& InspectorBenchShared()
{
    std::unique_ptr<TInspectorBench>& bench = InspectorBenchHolder();
    if (bench)
        return *bench;
    bench = [] {
        auto made = std::make_unique<TInspectorBench>();
        TvrPage* page = made->Report.AddPage();
        TvrBand* band = page->AddBand(bkMasterData, 40000);
        made->Text = band->AddObject<TvrTextObject>();
        made->Text->SetText("Sehr geehrte Damen und Herren,\r\nanbei die Zahlen.");
        made->Text->SetBounds(10000, 5000, 80000, 12000);
        made->Frame = std::make_unique<TvrInspectorFrame>();
        made->Frame->resize(320, 900);
        made->Frame->show();
        made->Frame->ShowElement(&made->Report, made->Text);
        made->Logic.ShowElement(&made->Report, made->Text);
        return made;
    }();
    return *bench;
}

double InspectorBenchPropertiesMs = 0;
double InspectorBenchPanelMs = 0;
double InspectorBenchLogicMs = 0;
size_t InspectorBenchRows = 0;

template <typename TRefresh> double InspectorBenchTime(TInspectorBench& ABench, TRefresh ARefresh)
{
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < InspectorBenchRounds; ++round) {
        ABench.Text->SetLeft(10000 + (round % 2) * 500);
        ARefresh();
    }
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / InspectorBenchRounds;
}

void ElementGetProperties(benchmark::State& AState)
{
    TInspectorBench& bench = InspectorBenchShared();
    for (auto _ : AState)
        InspectorBenchPropertiesMs = InspectorBenchTime(bench, [&bench] {
            TvrPropertyList list;
            bench.Text->GetProperties(list);
            InspectorBenchRows = list.size();
            benchmark::DoNotOptimize(list.data());
        });
    AState.counters["ms_per_call"] = InspectorBenchPropertiesMs;
    AState.counters["rows"] = static_cast<double>(InspectorBenchRows);
}

void InspectorPanelRefresh(benchmark::State& AState)
{
    TInspectorBench& bench = InspectorBenchShared();
    for (auto _ : AState)
        InspectorBenchPanelMs = InspectorBenchTime(bench, [&bench] { bench.Frame->ShowElement(&bench.Report, bench.Text); });
    AState.counters["ms_per_refresh"] = InspectorBenchPanelMs;
}

void InspectorLogicRefresh(benchmark::State& AState)
{
    TInspectorBench& bench = InspectorBenchShared();
    for (auto _ : AState)
        InspectorBenchLogicMs = InspectorBenchTime(bench, [&bench] { bench.Logic.ShowElement(&bench.Report, bench.Text); });
    AState.counters["ms_per_refresh"] = InspectorBenchLogicMs;
}

BENCHMARK(ElementGetProperties)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(InspectorPanelRefresh)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(InspectorLogicRefresh)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    InspectorBenchHolder().reset();
    if (InspectorBenchPropertiesMs > 0)
        std::printf("GetProperties (%zu rows) %.4f ms; panel refresh %.4f ms, ratio %.2f; logic refresh %.4f ms, ratio %.2f\n", InspectorBenchRows,
            InspectorBenchPropertiesMs, InspectorBenchPanelMs, InspectorBenchPanelMs / InspectorBenchPropertiesMs, InspectorBenchLogicMs,
            InspectorBenchLogicMs / InspectorBenchPropertiesMs);
    return 0;
}
