// Report documents of 10,000 and 20,000 text objects: adding them through AddObject with
// generated names, finding every name with FindElement, and making the render copy.
// The peer is the run's own smaller size: what counts is the growth per doubling.
// Goal: at most 2.2x per doubling. The 10,000-object render copy's time is printed too.
//
//   cmake --preset release && cmake --build build-release --target ReportDocumentBench
//   build-release/bin/ReportDocumentBench

#include "velReport/Document/Report.h"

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

struct TDocumentTimes {
    double Build = 0, Find = 0, Copy = 0;
};

double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double Since(Clock::time_point AStart) { return std::chrono::duration<double, std::milli>(Clock::now() - AStart).count(); }

TDocumentTimes RunOnce(int AObjects, size_t& AChecksum)
{
    TDocumentTimes times;
    auto start = Clock::now();
    TvrReport report;
    TvrPage* page = report.AddPage();
    // 100 objects per band, so that both lists grow.
    TvrBand* band = nullptr;
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(AObjects));
    for (int i = 0; i < AObjects; ++i) {
        if (i % 100 == 0)
            band = page->AddBand(bkMasterData, 5000);
        names.push_back(band->AddObject<TvrTextObject>()->Name());
    }
    times.Build = Since(start);
    start = Clock::now();
    for (const std::string& name : names)
        AChecksum += report.FindElement(name) != nullptr ? 1 : 0;
    times.Find = Since(start);
    start = Clock::now();
    std::unique_ptr<TvrReport> copy = report.CreateRenderCopy();
    times.Copy = Since(start);
    AChecksum += static_cast<size_t>(copy->GetPage(0)->Count());
    return times;
}

TDocumentTimes Measure(int AObjects, size_t& AChecksum)
{
    std::vector<double> build, find, copy;
    for (int run = 0; run < 5; ++run) {
        TDocumentTimes times = RunOnce(AObjects, AChecksum);
        build.push_back(times.Build);
        find.push_back(times.Find);
        copy.push_back(times.Copy);
    }
    return {Median(build), Median(find), Median(copy)};
}

}

// An optional argument replaces the smaller size (the larger one is twice as many).
int main(int argc, char** argv)
{
    int size = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    size_t checksum = 0;
    TDocumentTimes small = Measure(size, checksum);
    TDocumentTimes large = Measure(2 * size, checksum);
    std::printf("report document, median of 5 runs (checksum %zu)\n", checksum);
    std::printf("%-12s %10d ms %10d ms %10s\n", "step", size, 2 * size, "ratio");
    std::printf("%-12s %12.2f %12.2f %9.2fx\n", "AddObject", small.Build, large.Build, large.Build / small.Build);
    std::printf("%-12s %12.2f %12.2f %9.2fx\n", "FindElement", small.Find, large.Find, large.Find / small.Find);
    std::printf("%-12s %12.2f %12.2f %9.2fx\n", "RenderCopy", small.Copy, large.Copy, large.Copy / small.Copy);
    std::printf("goal: at most 2.2x per doubling; render copy of %d objects: %.2f ms\n", size, small.Copy);
    return 0;
}
