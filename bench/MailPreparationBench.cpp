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
//
//   cmake --preset release && cmake --build build-release -j3 --target MailPreparationBench
//   build-release/bin/MailPreparationBench [--mjml DIR] [--no-chromium]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlBenchSupport.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"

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

double OurPreparation(const std::string& AHtml)
{
    return BestOf(5, [&] {
        ClearPreparedDocumentCache();
        ClearLayoutCache();
        const THtmlPreparedDocument document = PrepareHtmlDocumentForViewport(AHtml, Width);
        LastPrepareMs = document.PrepareElapsedMs;
        LastLayoutMs = document.LayoutElapsedMs;
    });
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
    if (std::filesystem::is_directory(mjmlFolder)) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(mjmlFolder))
            if (entry.path().extension() == ".html")
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            names.push_back(file.filename().string());
            mails.push_back(ReadFile(file));
        }
    } else
        std::printf("no MJML newsletters in %s (see bench/newsletters/generate-mjml.js)\n", mjmlFolder.c_str());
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

    std::vector<double> peer = chromium ? ChromiumLayoutTimes(mails) : std::vector<double> {};
    std::printf("%-34s %9s %9s %11s %13s %11s %8s\n", "mail", "elements", "bytes", "prepare ms", "(prep+layout)",
        "chromium ms", "ratio");
    double ours = 0, theirs = 0;
    for (size_t i = 0; i < mails.size(); ++i) {
        const double time = OurPreparation(mails[i]);
        ours += time;
        const std::string phases = std::to_string(LastPrepareMs) + "+" + std::to_string(LastLayoutMs);
        if (peer.empty()) {
            std::printf("%-34s %9zu %9zu %11.2f %13s %11s %8s\n", names[i].c_str(), CountElements(mails[i]),
                mails[i].size(), time, phases.c_str(), "-", "-");
        } else {
            theirs += peer[i];
            std::printf("%-34s %9zu %9zu %11.2f %13s %11.2f %8.2f\n", names[i].c_str(), CountElements(mails[i]),
                mails[i].size(), time, phases.c_str(), peer[i], time / peer[i]);
        }
    }
    if (!peer.empty())
        std::printf("all %zu mails: prepare %.2f ms, chromium %.2f ms, ratio %.2f\n", mails.size(), ours, theirs,
            ours / theirs);
    else if (chromium)
        std::printf("chromium: not measured (chromium-headless-shell missing or failed)\n");

    const double one = OurPreparation(InkyNewsletter(40, 1));
    const double two = OurPreparation(InkyNewsletter(80, 1));
    const double four = OurPreparation(InkyNewsletter(160, 1));
    std::printf("growth inky 40/80/160 sections   1x %8.2f ms  2x %8.2f ms (%.2f)  4x %8.2f ms (%.2f)\n", one, two,
        two / one, four, four / one);

    double lenient = 0;
    for (const auto& mail : mails)
        lenient += BestOf(3, [&] { ExtractPrimaryContent(mail); });
    std::printf("primary-content extraction, all mails: %.2f ms\n", lenient);
    return 0;
}
