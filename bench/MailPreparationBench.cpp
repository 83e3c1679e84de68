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
// 2. Growth: one newsletter at 1x, 2x and 4x its sections; the ratios should stay near
//    2 and 4.
// 3. The lenient road (primary-content extraction) on the same mails, for reference.
// 4. The markup repair (RepairHtmlMarkup, e-mail profile) of each MJML newsletter, and
//    the two row clean-ups on the 60-row stray-body and 60-table wrapper stress mails.
//
// The two sides alternate: three rounds, each one Chromium pass over all mails and then
// ours, the best per mail kept. Beside the times the bench counts work that load on a
// shared machine does not change: heap allocations per preparation.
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

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlBenchSupport.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"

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

// The phases of the last run: preparation (core, repair, filter) and layout with
// resource discovery.
int64_t LastPrepareMs = 0;
int64_t LastLayoutMs = 0;

// Heap allocations of the last run.
uint64_t LastAllocations = 0;

double OurPreparation(const std::string& AHtml)
{
    return BestOf(5, [&] {
        ClearPreparedDocumentCache();
        ClearLayoutCache();
        const uint64_t before = Allocations.load();
        const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(AHtml, Width);
        LastAllocations = Allocations.load() - before;
        LastPrepareMs = document.PrepareElapsedMs;
        LastLayoutMs = document.LayoutElapsedMs;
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

    // Three rounds, Chromium and ours in turn; the best per mail stays.
    std::vector<double> peer;
    std::vector<double> times(mails.size(), 1e300);
    std::vector<std::string> phases(mails.size());
    std::vector<uint64_t> allocations(mails.size());
    for (int round = 0; round < 3; ++round) {
        if (chromium)
            chromium = KeepBestChromiumRound(peer, ChromiumLayoutTimes(mails));
        for (size_t i = 0; i < mails.size(); ++i) {
            const double time = OurPreparation(mails[i]);
            if (time < times[i]) {
                times[i] = time;
                phases[i] = std::to_string(LastPrepareMs) + "+" + std::to_string(LastLayoutMs);
            }
            allocations[i] = LastAllocations;
        }
    }
    std::printf("%-34s %9s %9s %11s %13s %11s %8s %12s\n", "mail", "elements", "bytes", "prepare ms", "(prep+layout)",
        "chromium ms", "ratio", "allocations");
    double ours = 0, theirs = 0;
    for (size_t i = 0; i < mails.size(); ++i) {
        const double time = times[i];
        ours += time;
        if (peer.empty()) {
            std::printf("%-34s %9zu %9zu %11.2f %13s %11s %8s %12llu\n", names[i].c_str(), CountElements(mails[i]),
                mails[i].size(), time, phases[i].c_str(), "-", "-", static_cast<unsigned long long>(allocations[i]));
        } else {
            theirs += peer[i];
            std::printf("%-34s %9zu %9zu %11.2f %13s %11.2f %8.2f %12llu\n", names[i].c_str(), CountElements(mails[i]),
                mails[i].size(), time, phases[i].c_str(), peer[i], time / peer[i],
                static_cast<unsigned long long>(allocations[i]));
        }
    }
    if (!peer.empty())
        std::printf("all %zu mails: prepare %.2f ms, chromium %.2f ms, ratio %.2f\n", mails.size(), ours, theirs,
            ours / theirs);
    else
        std::printf("chromium: not measured (chromium-headless-shell missing or failed, or --no-chromium)\n");

    double growth[3];
    uint64_t growthAllocations[3];
    for (int step = 0; step < 3; ++step) {
        growth[step] = OurPreparation(InkyNewsletter(40 << step, 1));
        growthAllocations[step] = LastAllocations;
    }
    std::printf("growth inky 40/80/160 sections   1x %8.2f ms  2x %8.2f ms (%.2f)  4x %8.2f ms (%.2f)\n", growth[0],
        growth[1], growth[1] / growth[0], growth[2], growth[2] / growth[0]);
    std::printf("growth inky allocations          1x %8llu     2x %8llu    (%.2f)  4x %8llu    (%.2f)\n",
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

    // The markup repair on its own: the MJML newsletters, then the 60-row stress mails of
    // the two row clean-ups.
    for (size_t i = 0; i < mails.size(); ++i)
        if (names[i].rfind("mjml-", 0) == 0)
            std::printf("markup repair %-35s %9zu elements %9.2f ms\n", names[i].c_str(), CountElements(mails[i]),
                BestOf(5, [&] { RepairHtmlMarkup(mails[i], false); }));
    const std::string strayBody = StrayBodyStress(60), wrappers = WrapperStress(60);
    std::printf("markup repair 60-row stray-body stress: %.3f ms; 60-table wrapper stress: %.3f ms\n",
        BestOf(5, [&] { WrapStrayTableBodyContent(strayBody); }),
        BestOf(5, [&] { StripDocumentWrappers(wrappers, false); }));
    std::printf("markup repair 60-row stress through the whole repair: %.3f ms and %.3f ms\n",
        BestOf(5, [&] { RepairHtmlMarkup(strayBody, false); }), BestOf(5, [&] { RepairHtmlMarkup(wrappers, false); }));
    return 0;
}
