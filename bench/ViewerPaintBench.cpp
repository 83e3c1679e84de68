// First paint and scroll repaint of the viewer against headless Chromium, in one run:
//
// 1. First paint, per mail: from the raw HTML through the preparation pipeline, the
//    layout, the scene build and the paint layers to the first screen (the top 1,024 x
//    900 px) painted into an offscreen bitmap exactly as the exact scene shows it, every
//    cache emptied before each run and a fresh viewport each time. The viewer runs as the
//    program runs it: the load, then its next queued turn (the fast pass, which builds the
//    blocks of the first two screens exactly), then the paint. Each such screen is checked
//    pixel for pixel against the same screen of the whole exact scene (capture-snapshot
//    mode, no deferred placeholders), which is timed too ("whole exact scene").
//    Chromium: one chromium-headless-shell per round at a 1,024 x 900 window, driven over
//    the DevTools pipe so that its start-up is not timed; per mail, from Page.navigate to
//    the same HTML file through its load event to the reply of Page.captureScreenshot of
//    the first screen (parse, style, layout, paint, raster and PNG encode), median of
//    three. Rounds alternate which side goes first; medians over the rounds per mail and
//    their ratio (goal <= 1x).
// 2. Scroll repaint: a newsletter repeated into one long mail in a viewport 1,024 px wide
//    and 900 px high (normal viewer mode, after its deferred work ran); scrolled in steps
//    of one viewport height, each step times PaintSceneToCanvas (the paint layers and item
//    painters of the visible rect) into an offscreen bitmap; median, p95 and max per frame
//    against the 8 ms goal, for the first visit of every screen and for two passes after.
// 3. With --large, only large mails on the program's road instead (a receipt of table rows,
//    a one-column table, spans in paragraphs, a select of many options, each at about 0.5 and 1 MB):
//    the preparation as the reading pane's worker runs it, then on the window's thread
//    the load, its queued turns and the first screen's paint, the time until the exact
//    scene and its layer bitmaps are ready, the longest turn of the window's thread
//    until then, and whether the first screen is the exact scene's same screen.
//
//   cmake --preset release && cmake --build --preset release --target ViewerPaintBench -j4
//   build-release/bin/ViewerPaintBench [--mjml DIR] [--rounds N] [--no-chromium] [--save-mails DIR]
//       [--no-scroll] [--only TEXT] [--large]
//
// --save-mails writes the mails of the first-paint table into DIR and stops (for
// profiling and output digests); --no-scroll leaves out the scroll repaint; --only keeps
// the mails whose names contain TEXT.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QScrollBar>

#include "Core/HeapPolicy.h"
#include "HtmlBenchSupport.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TreeRelease.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

using namespace HtmlViewer;
using namespace Velmora::BenchSupport;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int Width = 1024;
constexpr int Height = 900;

double Ms(Clock::time_point AFrom) { return std::chrono::duration<double, std::milli>(Clock::now() - AFrom).count(); }

// Headless Chromium (one browser for every mail, see TChromiumPipe) that loads a mail and
// captures its first screen.
class TChromiumCapture : public TChromiumPipe {
public:
    explicit TChromiumCapture(const std::filesystem::path& AFolder)
        : TChromiumPipe(AFolder, Width, Height, { "--blink-settings=imagesEnabled=false" })
    {
    }

    // The ms from the navigation command to the load event in the last LoadAndCapture.
    double LastLoadMs = 0;

    // Navigates to AUrl, waits for its load event and captures the first screen: the ms from
    // the navigation command to the screenshot's reply, < 0 on failure.
    double LoadAndCapture(const std::string& AUrl)
    {
        const auto started = Clock::now();
        if (!Load(AUrl))
            return -1;
        LastLoadMs = Ms(started);
        if (Call("Page.captureScreenshot", "{\"format\":\"png\",\"optimizeForSpeed\":true}", true).empty())
            return -1;
        return Ms(started);
    }
};

// Pixels of AImage that are not white: a check that a frame drew something.
int InkedPixels(const THtmlBitmap& AImage)
{
    int inked = 0;
    for (int y = 0; y < AImage.Height(); y += 4)
        for (int x = 0; x < AImage.Width(); x += 4)
            if ((AImage.Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF)
                ++inked;
    return inked;
}

// First paints that drew nothing, and first screens that differ from the exact scene's
// (checks on our side).
int BlankFirstPaints = 0;
int InexactFirstPaints = 0;

// Loads AHtml into AViewport the way the viewer does, at a document width of Width.
void LoadMail(THtmlViewerViewport& AViewport, const std::string& AHtml)
{
    const THtmlPreparedDocument prepared
        = PrepareHtmlDocumentWithOptions(AHtml, DefaultHtmlViewerPrepareOptions(static_cast<float>(Width)));
    AViewport.LoadPreparedHtml(prepared.PreparedHtml, prepared.Blocks);
}

bool SamePixels(const THtmlBitmap& A, const THtmlBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height())
        return false;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            if (A.Pixel(x, y) != B.Pixel(x, y))
                return false;
    return true;
}

// Ours: raw HTML to the top Width x Height painted offscreen. ACapture paints the whole
// exact scene (capture-snapshot mode); otherwise the viewer's own road: the load, its next
// queued turn (the fast pass) and the paint of the first screen.
double OurFirstPaint(const std::string& AHtml, bool ACapture, THtmlBitmap& AImage)
{
    ClearPreparedDocumentCache();
    ClearLayoutCache();
    ClearSceneCaches();
    // The viewer's memos of cell heights and cell flows hold layout of the same mail too.
    ClearMeasureCache();
    ClearCellFlowCache();
    // And the digests of long texts, the mail's own among them.
    ClearRememberedDigests();
    // The trees the last load handed to the release thread are freed before the clock
    // starts, and the other side's run begins after this one's are (runTheirs).
    WaitForTreeReleases();
    const auto started = Clock::now();
    THtmlViewerViewport viewport;
    viewport.resize(Width + static_cast<int>(2 * ViewportPadding), Height);
    viewport.FAllowRemoteImages = false;
    viewport.SetCaptureSnapshotMode(ACapture);
    LoadMail(viewport, AHtml);
    // Queued calls only: the fast pass, not the exact refine's timer.
    for (int turn = 0; turn < 4 && !viewport.FLoadingText.empty(); ++turn)
        QCoreApplication::sendPostedEvents();
    AImage = THtmlBitmap::CreateSurface(Width, Height);
    AImage.Fill(0xFFFFFFFF);
    const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(AImage);
    viewport.PaintSceneToCanvas(canvas.get(), { 0, 0, static_cast<float>(Width), static_cast<float>(Height) });
    const double elapsed = Ms(started);
    if (InkedPixels(AImage) == 0)
        ++BlankFirstPaints;
    return elapsed;
}

// A receipt of AROWS table rows of three cells, about 113 bytes a row.
std::string TableRowsMail(int ARows)
{
    std::string html = "<html><body><p>Your order</p><table border=\"1\" cellpadding=\"4\">";
    for (int i = 0; i < ARows; ++i)
        html += "<tr><td>Item " + std::to_string(i) + "</td><td>Widget model " + std::to_string(i * 7)
            + " with a short description</td><td align=\"right\">" + std::to_string(i % 500) + "."
            + std::to_string(10 + i % 90) + " EUR</td></tr>\n";
    return html + "</table><p>Thanks</p></body></html>";
}

// A one-column table of ARows rows (a log or a list as one table), about 110 bytes a row.
std::string OneColumnRowsMail(int ARows)
{
    std::string html = "<html><body><p>Your log</p><table border=\"1\" cellpadding=\"4\">";
    for (int i = 0; i < ARows; ++i)
        html += "<tr><td>Entry " + std::to_string(i) + ": widget model " + std::to_string(i * 7)
            + " shipped with a short description of the parcel</td></tr>\n";
    return html + "</table><p>Thanks</p></body></html>";
}

// ASpans spans of a few words in paragraphs of twenty, about 60 bytes a span.
std::string SpansMail(int ASpans)
{
    std::string html = "<html><body>";
    for (int i = 0; i < ASpans; ++i) {
        if (i % 20 == 0)
            html += i == 0 ? "<p>" : "</p><p>";
        html += "<span style=\"color:#33" + std::to_string(10 + i % 90) + "66\">word " + std::to_string(i) + "</span> ";
    }
    return html + "</p></body></html>";
}

// A form with a select of AOptions options, about 30 bytes an option.
std::string SelectMail(int AOptions)
{
    std::string html = "<html><body><p>Choose:</p><form><select name=\"s\">";
    for (int i = 0; i < AOptions; ++i)
        html += "<option value=\"" + std::to_string(i) + "\">Option " + std::to_string(i) + "</option>";
    return html + "</select></form><p>After</p></body></html>";
}

struct TLargeMailRoad {
    double PrepareMs = 0; // on the reading pane's worker
    double FirstScreenMs = 0; // on the window's thread: the load, its queued turns and the first paint
    double ExactReadyMs = 0; // from the load until the exact scene and its layer bitmaps are ready
    double LongestTurnMs = 0; // the window thread's longest turn until then
    float DocumentHeight = 0;
};

// A large mail on the program's road: prepared as the reading pane's worker prepares it,
// then loaded and painted on the window's thread, whose turns are then timed until the
// viewer's deferred work (the exact scene on the warm-up thread, far layer bitmaps) is done.
TLargeMailRoad RunLargeMailRoad(
    QApplication& AApplication, const std::string& AHtml, THtmlBitmap& AFirstScreen, THtmlBitmap& AExactScreen)
{
    ClearPreparedDocumentCache();
    ClearLayoutCache();
    ClearSceneCaches();
    ClearMeasureCache();
    ClearCellFlowCache();
    TLargeMailRoad road;
    auto started = Clock::now();
    const THtmlPreparedDocument prepared
        = PrepareHtmlDocumentWithOptions(AHtml, DefaultHtmlViewerPrepareOptions(static_cast<float>(Width)));
    road.PrepareMs = Ms(started);
    THtmlViewerViewport viewport;
    viewport.resize(Width + static_cast<int>(2 * ViewportPadding), Height);
    viewport.FAllowRemoteImages = false;
    viewport.show();
    started = Clock::now();
    auto turnStarted = started;
    viewport.LoadPreparedHtml(prepared.PreparedHtml, prepared.Blocks);
    road.LongestTurnMs = Ms(turnStarted);
    for (int turn = 0; turn < 4 && !viewport.FLoadingText.empty(); ++turn) {
        turnStarted = Clock::now();
        QCoreApplication::sendPostedEvents();
        road.LongestTurnMs = std::max(road.LongestTurnMs, Ms(turnStarted));
    }
    THtmlBitmap image = THtmlBitmap::CreateSurface(Width, Height);
    image.Fill(0xFFFFFFFF);
    const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(image);
    turnStarted = Clock::now();
    viewport.PaintSceneToCanvas(canvas.get(), { 0, 0, static_cast<float>(Width), static_cast<float>(Height) });
    road.LongestTurnMs = std::max(road.LongestTurnMs, Ms(turnStarted));
    road.FirstScreenMs = Ms(started);
    if (InkedPixels(image) == 0)
        ++BlankFirstPaints;
    AFirstScreen = image;
    for (int turn = 0; turn < 200000; ++turn) {
        turnStarted = Clock::now();
        AApplication.processEvents();
        road.LongestTurnMs = std::max(road.LongestTurnMs, Ms(turnStarted));
        if (turn >= 10 && viewport.FLoadingText.empty() && !viewport.FDeferredExactRefineQueued
            && !viewport.FSceneUsesDeferredContentPlaceholders && viewport.FFarLayerRefreshNext < 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    road.ExactReadyMs = Ms(started);
    road.DocumentHeight = viewport.GetDocumentHeight();
    // The same screen of the exact scene that replaced the fast one.
    AExactScreen = THtmlBitmap::CreateSurface(Width, Height);
    AExactScreen.Fill(0xFFFFFFFF);
    const std::unique_ptr<IHtmlCanvas> exactCanvas = CreateBitmapCanvas(AExactScreen);
    viewport.PaintSceneToCanvas(exactCanvas.get(), { 0, 0, static_cast<float>(Width), static_cast<float>(Height) });
    return road;
}

}

int main(int argc, char** argv)
{
    // The heap policy of the program (set by its entry routine), so that the bench times
    // the work as the program runs it.
    Velmora::Core::KeepFreedHeapForReuse();
    std::filesystem::path mjmlFolder = std::filesystem::path(VELMORA_SOURCE_DIR) / "build-mjml" / "out";
    bool chromium = std::filesystem::exists(ChromiumHeadlessProgram);
    int rounds = 5;
    std::filesystem::path saveFolder;
    bool scroll = true;
    std::string only;
    bool large = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--mjml" && i + 1 < argc)
            mjmlFolder = argv[++i];
        else if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--no-chromium")
            chromium = false;
        else if (arg == "--save-mails" && i + 1 < argc)
            saveFolder = argv[++i];
        else if (arg == "--no-scroll")
            scroll = false;
        else if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--large")
            large = true;
    }
    UsePinnedFontConfiguration();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int qtArgc = 1;
    static char qtName[] = "ViewerPaintBench";
    static char* qtArgv[] = { qtName, nullptr };
    QApplication application(qtArgc, qtArgv);
    InstallQtTextBackend();
    if (large) {
        std::printf("large mails on the program's road at %d x %d px: preparation on the reading pane's worker, then on "
                    "the window's thread the load, its queued turns and the first paint (first screen), and the time "
                    "until the exact scene and its layer bitmaps are ready; median of %d runs\n",
            Width, Height, rounds);
        std::printf("%-24s %9s %10s %12s %12s %14s %10s\n", "mail", "bytes", "prepare ms", "first screen", "exact ready",
            "longest turn", "height px");
        struct TLargeMail {
            std::string Name;
            std::string Html;
        };
        std::vector<TLargeMail> large;
        for (const int rows : { 4500, 9000 })
            large.push_back({ "table rows " + std::to_string(rows), TableRowsMail(rows) });
        for (const int rows : { 4500, 9000 })
            large.push_back({ "one-column rows " + std::to_string(rows), OneColumnRowsMail(rows) });
        for (const int spans : { 8500, 17000 })
            large.push_back({ "spans " + std::to_string(spans), SpansMail(spans) });
        for (const int options : { 17000, 34000 })
            large.push_back({ "select options " + std::to_string(options), SelectMail(options) });
        for (const TLargeMail& item : large) {
            if (!only.empty() && item.Name.find(only) == std::string::npos)
                continue;
            const std::string& mail = item.Html;
            std::vector<double> prepares, firsts, readies, turns;
            float height = 0;
            THtmlBitmap first, exact;
            for (int run = 0; run < rounds; ++run) {
                const TLargeMailRoad road = RunLargeMailRoad(application, mail, first, exact);
                prepares.push_back(road.PrepareMs);
                firsts.push_back(road.FirstScreenMs);
                readies.push_back(road.ExactReadyMs);
                turns.push_back(road.LongestTurnMs);
                height = road.DocumentHeight;
            }
            std::printf("%-24s %9zu %10.1f %12.1f %12.1f %14.1f %10.0f  first screen %s the exact scene's same screen\n",
                item.Name.c_str(), mail.size(), Median(prepares), Median(firsts),
                Median(readies), Median(turns), height, SamePixels(first, exact) ? "equals" : "DIFFERS FROM");
        }
        return 0;
    }

    std::vector<std::string> names;
    std::vector<std::string> mails;
    AppendMjmlNewsletters(mjmlFolder, names, mails);
    for (const char* fixture : { "corpus/newsletter-nested-tables.html", "corpus/outlook-conditional-comments.html",
             "corpus/light-mode-pitfalls.html" }) {
        const std::filesystem::path file = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer" / fixture;
        if (std::filesystem::exists(file)) {
            names.push_back(file.filename().string());
            mails.push_back(ReadFile(file));
        }
    }
    for (int variant = 0; mails.size() < 10; ++variant) {
        const int sections = 5 + 7 * variant;
        names.push_back("inky-" + std::to_string(sections) + ".html");
        mails.push_back(InkyNewsletter(sections, variant));
    }
    if (mails.size() > 10) {
        mails.resize(10);
        names.resize(10);
    }

    if (!only.empty()) {
        std::vector<std::string> keptNames, keptMails;
        for (size_t i = 0; i < mails.size(); ++i)
            if (names[i].find(only) != std::string::npos) {
                keptNames.push_back(names[i]);
                keptMails.push_back(mails[i]);
            }
        names.swap(keptNames);
        mails.swap(keptMails);
    }
    if (!saveFolder.empty()) {
        for (size_t i = 0; i < mails.size(); ++i)
            std::ofstream(saveFolder / names[i], std::ios::binary) << mails[i];
        return 0;
    }

    // The mails as files for Chromium.
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("velmora-paint-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "blank.html", std::ios::binary) << "<!DOCTYPE html><html><body></body></html>";
    for (size_t i = 0; i < mails.size(); ++i)
        std::ofstream(folder / ("mail" + std::to_string(i) + ".html"), std::ios::binary) << mails[i];

    // A warm-up of both sides (fonts, Chromium's disk caches), not counted.
    for (const auto& mail : mails) {
        THtmlBitmap image;
        OurFirstPaint(mail, false, image);
    }
    if (chromium && !TChromiumCapture(folder).Ready()) {
        std::printf("chromium: not measured (chromium-headless-shell failed)\n");
        chromium = false;
    }

    std::vector<std::vector<double>> ours(mails.size()), exacts(mails.size()), theirs(mails.size()),
        theirLoads(mails.size());
    int chromiumFailures = 0;
    for (int round = 0; round < rounds; ++round) {
        auto runOurs = [&] {
            for (size_t i = 0; i < mails.size(); ++i) {
                THtmlBitmap exact, first;
                exacts[i].push_back(OurFirstPaint(mails[i], true, exact));
                ours[i].push_back(OurFirstPaint(mails[i], false, first));
                if (!SamePixels(exact, first))
                    ++InexactFirstPaints;
            }
        };
        auto runTheirs = [&] {
            if (!chromium)
                return;
            WaitForTreeReleases();
            TChromiumCapture browser(folder);
            if (!browser.Ready() || browser.LoadAndCapture("file://" + (folder / "blank.html").string()) < 0) {
                ++chromiumFailures;
                return;
            }
            for (size_t i = 0; i < mails.size(); ++i) {
                std::vector<double> runs, loads;
                for (int run = 0; run < 3; ++run) {
                    const double time = browser.LoadAndCapture(
                        "file://" + (folder / ("mail" + std::to_string(i) + ".html")).string());
                    if (time >= 0) {
                        runs.push_back(time);
                        loads.push_back(browser.LastLoadMs);
                    }
                }
                if (!runs.empty()) {
                    theirs[i].push_back(Median(runs));
                    theirLoads[i].push_back(Median(loads));
                }
            }
        };
        if (round % 2 == 0) {
            runOurs();
            runTheirs();
        } else {
            runTheirs();
            runOurs();
        }
    }

    std::printf("first paint at %d x %d px, %d rounds alternating the sides\n", Width, Height, rounds);
    std::printf("  ours: raw HTML -> preparation, layout, fast pass (first two screens exact), paint layers -> first "
                "screen painted into an offscreen bitmap (caches emptied), checked against the whole exact scene's; "
                "\"whole exact\" is the capture-mode exact scene of the whole mail to the same screen\n");
    std::printf("  chromium: one headless browser per round over the DevTools pipe (start-up not timed): Page.navigate to "
                "the same file, its load event, then Page.captureScreenshot of the first screen (parse, style, layout, "
                "paint, raster, PNG encode); median of 3 per round; \"of which load\" is navigate to load event%s\n",
        chromiumFailures ? " (some rounds failed)" : "");
    std::printf("%-34s %9s %9s %10s %12s %8s %14s %12s %8s\n", "mail", "elements", "bytes", "ours ms", "chromium ms",
        "ratio", "of which load", "whole exact", "ratio");
    double ourSum = 0, theirSum = 0;
    for (size_t i = 0; i < mails.size(); ++i) {
        const double our = Median(ours[i]);
        ourSum += our;
        if (chromium) {
            const double their = Median(theirs[i]);
            theirSum += their;
            const double exact = Median(exacts[i]);
            std::printf("%-34s %9zu %9zu %10.2f %12.2f %8.2f %14.2f %12.2f %8.2f\n", names[i].c_str(),
                CountElements(mails[i]), mails[i].size(), our, their, their > 0 ? our / their : 0.0,
                Median(theirLoads[i]), exact, their > 0 ? exact / their : 0.0);
        } else
            std::printf("%-34s %9zu %9zu %10.2f %12s %8s %14s %12.2f\n", names[i].c_str(), CountElements(mails[i]),
                mails[i].size(), our, "-", "-", "-", Median(exacts[i]));
        std::printf("    rounds ours:");
        for (double t : ours[i])
            std::printf(" %.1f", t);
        if (chromium) {
            std::printf("  chromium:");
            for (double t : theirs[i])
                std::printf(" %.1f", t);
        }
        std::printf("\n");
    }
    if (chromium)
        std::printf("all %zu mails (sum of medians): ours %.2f ms, chromium %.2f ms, ratio %.2f (goal <= 1)\n",
            mails.size(), ourSum, theirSum, theirSum > 0 ? ourSum / theirSum : 0.0);
    std::printf("our first paints that drew nothing: %d; first screens that differ from the exact scene's: %d\n",
        BlankFirstPaints, InexactFirstPaints);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (!scroll)
        return 0;

    // Scroll repaint of a long mail.
    std::string longMail;
    for (int copy = 0; copy < 8; ++copy)
        longMail += InkyNewsletter(30, copy);
    THtmlViewerViewport viewport;
    viewport.resize(Width + static_cast<int>(2 * ViewportPadding), Height);
    viewport.FAllowRemoteImages = false;
    viewport.show();
    const auto loadStarted = Clock::now();
    LoadMail(viewport, longMail);
    const double loadMs = Ms(loadStarted);
    // The viewer's deferred work before scrolling: the fast pass, the exact scene built on
    // the warm-up thread and the idle slices of far layer bitmaps. The longest turn of the
    // main thread meanwhile is how long the window could not answer input.
    double longestTurn = 0;
    for (int turn = 0; turn < 20000; ++turn) {
        const auto started = Clock::now();
        application.processEvents();
        longestTurn = std::max(longestTurn, Ms(started));
        if (turn >= 10 && viewport.FLoadingText.empty() && !viewport.FDeferredExactRefineQueued
            && !viewport.FSceneUsesDeferredContentPlaceholders && viewport.FFarLayerRefreshNext < 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const float documentHeight = viewport.GetDocumentHeight();
    QScrollBar* bar = viewport.verticalScrollBar();
    THtmlBitmap image = THtmlBitmap::CreateSurface(Width, Height);
    const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(image);
    std::vector<double> frames, firstPass;
    int blankFrames = 0;
    for (int pass = 0; pass < 3; ++pass)
        for (int y = 0; y <= bar->maximum(); y += Height) {
            bar->setValue(y);
            image.Fill(0xFFFFFFFF);
            const auto started = Clock::now();
            viewport.PaintSceneToCanvas(canvas.get(), { 0, 0, static_cast<float>(Width), static_cast<float>(Height) });
            const double elapsed = Ms(started);
            // The first pass is the first visit of every screen (layer caches cold).
            (pass == 0 ? firstPass : frames).push_back(elapsed);
            if (pass == 0 && InkedPixels(image) == 0)
                ++blankFrames;
        }
    std::printf("scroll repaint: %zu bytes, document %.0f px high, viewport %d x %d, scroll range %d px, %zu frames "
                "(two passes after the first visit)\n",
        longMail.size(), documentHeight, Width, Height, bar->maximum(), frames.size());
    std::printf("  load %.1f ms, then the longest main-thread turn until the exact scene and its layer bitmaps were "
                "ready: %.1f ms\n",
        loadMs, longestTurn);
    std::printf("  per frame, passes 2-3: median %.2f ms, p95 %.2f ms, max %.2f ms (goal < 8 ms)\n", Median(frames),
        Percentile(frames, 0.95), frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()));
    std::printf("  first visit of each screen: median %.2f ms, p95 %.2f ms, max %.2f ms; %d of %zu frames painted nothing\n",
        Median(firstPass), Percentile(firstPass, 0.95),
        firstPass.empty() ? 0.0 : *std::max_element(firstPass.begin(), firstPass.end()), blankFrames, firstPass.size());
    return 0;
}
