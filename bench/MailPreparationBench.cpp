// The whole preparation of a mail against headless Chromium's parse, style and layout
// of the same HTML at the same width, measured side by side in one run:
//
// 1. Per mail, 20 newsletters: PrepareHtmlDocumentForViewport with both the prepared-
//    document cache and the layout cache emptied before every run (preparation core,
//    markup repair, visibility filter, layout blocks and resource discovery), best of
//    five; Chromium writes the raw HTML into an iframe of the same width and forces
//    layout, best of five, all mails in one process. Mails: the MJML newsletters of
//    bench/newsletters/generate-mjml.js (--mjml DIR, default build-mjml/out), the
//    project's HTML fixtures, and generated Inky-style newsletters to make up twenty.
// 2. Growth: the MJML newsletters of 80, 160 and 320 sections from the rounds of 1., and
//    one Inky-style newsletter at 1x, 2x and 4x its sections; the ratios should stay
//    near 2 and 4.
// 3. The lenient road (primary-content extraction) on the same mails, for reference.
// 4. The markup repair (RepairHtmlMarkup, e-mail profile) of each MJML newsletter, and
//    the wrapper clean-up on the 60-table wrapper stress mail, and that mail and the 60-row
//    stray-body stress mail through the whole repair.
//
// The two sides alternate: five rounds, each one Chromium pass over all mails (a process
// of its own, best of five per mail inside it) and then ours (best of five per mail). Per
// mail the bench prints the minimum and the median over the rounds for both sides and
// both ratios, and the totals of each: a round that a busy machine or Chromium's own
// swings slowed leaves the minimum alone and barely moves the median. The growth of the
// MJML newsletters of 80, 160 and 320 sections (1x, 2x, 4x) is printed from the same
// rounds for both sides. Beside the times the bench counts work that load on a shared
// machine does not change: heap allocations per preparation.
//
//   cmake --preset release && cmake --build build-release -j3 --target MailPreparationBench
//   build-release/bin/MailPreparationBench [--mjml DIR] [--no-chromium]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "Core/HeapPolicy.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlBenchSupport.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"
#include "HtmlViewer/Text/TextMeasurement.h"

// Every heap allocation of the process is counted, so that the bench can print work
// beside times.
namespace {
std::atomic<uint64_t> Allocations { 0 };
}
void* operator new(std::size_t ASize)
{
    ++Allocations;
    if (void* memory = std::malloc(ASize == 0 ? 1 : ASize))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* AMemory) noexcept { std::free(AMemory); }
void operator delete(void* AMemory, std::size_t) noexcept { std::free(AMemory); }

using namespace HtmlViewer;
using namespace Velmora::BenchSupport;

namespace {

constexpr float Width = 800;

// Chromium's parse, style and layout of each mail in an iframe of the same width, in ms;
// empty when it cannot run.
std::vector<double> ChromiumLayoutTimes(const std::vector<std::string>& AMails)
{
    return ChromiumIframeLayoutTimes(AMails, static_cast<int>(Width), "prepare-bench");
}

// The phases of the fastest of the last call's runs: preparation (core, repair, filter)
// and layout with resource discovery.
int64_t LastPrepareMs = 0;
int64_t LastLayoutMs = 0;

// Heap allocations of the last run.
uint64_t LastAllocations = 0;

// Best of five runs (the cache clears and the document's release included); the phases
// printed beside the time are the fastest run's.
double OurPreparation(const std::string& AHtml)
{
    int64_t prepareMs = 0, layoutMs = 0;
    return BestOf(
        5,
        [&] {
            ClearPreparedDocumentCache();
            ClearLayoutCache();
            ClearRememberedDigests();
            const uint64_t before = Allocations.load();
            const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(AHtml, Width);
            LastAllocations = Allocations.load() - before;
            prepareMs = document.PrepareElapsedMs;
            layoutMs = document.LayoutElapsedMs;
        },
        [&] {
            LastPrepareMs = prepareMs;
            LastLayoutMs = layoutMs;
        });
}

std::string StrayBodyStress(int ARows)
{
    std::string rows;
    for (int i = 0; i < ARows; ++i)
        rows += "<tr><td><a href=\"https://x.example/" + std::to_string(i) + "\">link</a></td></tr>\r\n";
    return "<table><tbody>" + rows + "<div>footer</div>\r\n</tbody></table>";
}

std::string WrapperStress(int ATables)
{
    std::string html = "<span>";
    for (int i = 0; i < ATables; ++i)
        html += "<table><tr><td>t</td></tr></table>\r\n";
    return html + "</span>";
}

}

int main(int argc, char** argv)
{
    // The heap policy of the program (set by its entry routine), so that the bench times
    // the preparation as the program runs it.
    Velmora::Core::KeepFreedHeapForReuse();
    std::filesystem::path mjmlFolder = std::filesystem::path(VELMORA_SOURCE_DIR) / "build-mjml" / "out";
    bool chromium = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--mjml" && i + 1 < argc)
            mjmlFolder = argv[++i];
        else if (arg == "--no-chromium")
            chromium = false;
    }
    std::vector<std::string> names;
    std::vector<std::string> mails;
    AppendMjmlNewsletters(mjmlFolder, names, mails);
    for (const char* fixture : { "corpus/newsletter-nested-tables.html", "corpus/outlook-conditional-comments.html",
             "corpus/light-mode-pitfalls.html" }) {
        std::filesystem::path file = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer" / fixture;
        if (std::filesystem::exists(file)) {
            names.push_back(file.filename().string());
            mails.push_back(ReadFile(file));
        }
    }
    for (int variant = 0; mails.size() < 20; ++variant) {
        const int sections = 5 + 7 * variant;
        names.push_back("inky-" + std::to_string(sections) + ".html");
        mails.push_back(InkyNewsletter(sections, variant));
    }
    if (mails.size() > 20) {
        mails.resize(20);
        names.resize(20);
    }

    // Five rounds, Chromium and ours in turn; every round's time per mail is kept.
    constexpr int Rounds = 5;
    std::vector<std::vector<double>> peerRounds(mails.size());
    std::vector<std::vector<double>> ourRounds(mails.size());
    std::vector<std::string> phases(mails.size());
    std::vector<double> bestTimes(mails.size(), 1e300);
    std::vector<uint64_t> allocations(mails.size());
    for (int round = 0; round < Rounds; ++round) {
        if (chromium) {
            const std::vector<double> times = ChromiumLayoutTimes(mails);
            chromium = !times.empty();
            for (size_t i = 0; i < times.size(); ++i)
                peerRounds[i].push_back(times[i]);
        }
        for (size_t i = 0; i < mails.size(); ++i) {
            const double time = OurPreparation(mails[i]);
            ourRounds[i].push_back(time);
            if (time < bestTimes[i]) {
                bestTimes[i] = time;
                phases[i] = std::to_string(LastPrepareMs) + "+" + std::to_string(LastLayoutMs);
            }
            allocations[i] = LastAllocations;
        }
    }
    // A side's rounds of one mail are only used when every round ran.
    const bool peerMeasured = !mails.empty() && peerRounds[0].size() == static_cast<size_t>(Rounds);
    std::printf("%-34s %8s %8s %8s %8s %13s %8s %8s %7s %7s %12s\n", "mail", "elements", "bytes", "ours", "ours",
        "(prep+layout)", "chromium", "chromium", "ratio", "ratio", "allocations");
    std::printf("%-34s %8s %8s %8s %8s %13s %8s %8s %7s %7s %12s\n", "", "", "", "min ms", "med ms", "ms, at min",
        "min ms", "med ms", "min", "median", "");
    double ourMinTotal = 0, ourMedianTotal = 0, peerMinTotal = 0, peerMedianTotal = 0;
    std::vector<double> ourMedians(mails.size()), peerMedians(mails.size());
    for (size_t i = 0; i < mails.size(); ++i) {
        const double ourMin = Minimum(ourRounds[i]), ourMedian = Median(ourRounds[i]);
        ourMinTotal += ourMin;
        ourMedianTotal += ourMedian;
        ourMedians[i] = ourMedian;
        if (!peerMeasured) {
            std::printf("%-34s %8zu %8zu %8.2f %8.2f %13s %8s %8s %7s %7s %12llu\n", names[i].c_str(),
                CountElements(mails[i]), mails[i].size(), ourMin, ourMedian, phases[i].c_str(), "-", "-", "-", "-",
                static_cast<unsigned long long>(allocations[i]));
            continue;
        }
        const double peerMin = Minimum(peerRounds[i]), peerMedian = Median(peerRounds[i]);
        peerMinTotal += peerMin;
        peerMedianTotal += peerMedian;
        peerMedians[i] = peerMedian;
        std::printf("%-34s %8zu %8zu %8.2f %8.2f %13s %8.2f %8.2f %7.2f %7.2f %12llu\n", names[i].c_str(),
            CountElements(mails[i]), mails[i].size(), ourMin, ourMedian, phases[i].c_str(), peerMin, peerMedian,
            ourMin / peerMin, ourMedian / peerMedian, static_cast<unsigned long long>(allocations[i]));
    }
    if (peerMeasured)
        std::printf("all %zu mails: ours %.2f ms (min) %.2f ms (median), chromium %.2f ms (min) %.2f ms (median), "
                    "ratio %.2f (min) %.2f (median)\n",
            mails.size(), ourMinTotal, ourMedianTotal, peerMinTotal, peerMedianTotal, ourMinTotal / peerMinTotal,
            ourMedianTotal / peerMedianTotal);
    else
        std::printf("all %zu mails: ours %.2f ms (min) %.2f ms (median); chromium: not measured "
                    "(chromium-headless-shell missing or failed, or --no-chromium)\n",
            mails.size(), ourMinTotal, ourMedianTotal);

    auto printGrowth = [](const char* AName, double AOne, double ATwo, double AFour) {
        std::printf("growth %-27s 1x %8.2f ms  2x %8.2f ms (%.2f)  4x %8.2f ms (%.2f)\n", AName, AOne, ATwo, ATwo / AOne,
            AFour, AFour / AOne);
    };
    auto mailIndex = [&](const char* AName) -> int {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == AName)
                return static_cast<int>(i);
        return -1;
    };
    const int one = mailIndex("mjml-080.html"), two = mailIndex("mjml-160.html"), four = mailIndex("mjml-320.html");
    if (one >= 0 && two >= 0 && four >= 0) {
        printGrowth("mjml 80/160/320 (ours, min)", Minimum(ourRounds[one]), Minimum(ourRounds[two]),
            Minimum(ourRounds[four]));
        printGrowth("mjml (ours, median)", ourMedians[one], ourMedians[two], ourMedians[four]);
        if (peerMeasured) {
            printGrowth("mjml (chromium, min)", Minimum(peerRounds[one]), Minimum(peerRounds[two]),
                Minimum(peerRounds[four]));
            printGrowth("mjml (chromium, median)", peerMedians[one], peerMedians[two], peerMedians[four]);
        }
    }

    double growth[3];
    uint64_t growthAllocations[3];
    for (int step = 0; step < 3; ++step) {
        growth[step] = OurPreparation(InkyNewsletter(40 << step, 1));
        growthAllocations[step] = LastAllocations;
    }
    printGrowth("inky 40/80/160 sections", growth[0], growth[1], growth[2]);
    std::printf("growth %-27s 1x %8llu     2x %8llu    (%.2f)  4x %8llu    (%.2f)\n", "inky allocations",
        static_cast<unsigned long long>(growthAllocations[0]), static_cast<unsigned long long>(growthAllocations[1]),
        static_cast<double>(growthAllocations[1]) / growthAllocations[0],
        static_cast<unsigned long long>(growthAllocations[2]),
        static_cast<double>(growthAllocations[2]) / growthAllocations[0]);

    double lenient = 0;
    uint64_t lenientAllocations = 0;
    for (size_t i = 0; i < mails.size(); ++i) {
        const uint64_t before = Allocations.load();
        const double time = BestOf(3, [&] { ExtractPrimaryContent(mails[i]); });
        const uint64_t count = (Allocations.load() - before) / 3;
        lenient += time;
        lenientAllocations += count;
        if (names[i].rfind("mjml-", 0) == 0)
            std::printf("primary-content extraction %-22s %9zu elements %9.2f ms %10llu allocations\n", names[i].c_str(),
                CountElements(mails[i]), time, static_cast<unsigned long long>(count));
    }
    std::printf("primary-content extraction, all mails: %.2f ms, %llu allocations\n", lenient,
        static_cast<unsigned long long>(lenientAllocations));

    // The markup repair on its own: the MJML newsletters, then the wrapper clean-up on its
    // stress mail and both stress mails through the whole repair.
    for (size_t i = 0; i < mails.size(); ++i)
        if (names[i].rfind("mjml-", 0) == 0)
            std::printf("markup repair %-35s %9zu elements %9.2f ms\n", names[i].c_str(), CountElements(mails[i]),
                BestOf(5, [&] { RepairHtmlMarkup(mails[i], false); }));
    const std::string strayBody = StrayBodyStress(60), wrappers = WrapperStress(60);
    std::printf("markup repair 60-table wrapper stress: %.3f ms\n",
        BestOf(5, [&] { StripDocumentWrappers(wrappers, false); }));
    std::printf("markup repair 60-row stress through the whole repair: %.3f ms and %.3f ms\n",
        BestOf(5, [&] { RepairHtmlMarkup(strayBody, false); }), BestOf(5, [&] { RepairHtmlMarkup(wrappers, false); }));
    return 0;
}
