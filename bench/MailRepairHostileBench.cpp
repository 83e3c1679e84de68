// Hostile mail shapes through the viewer's whole road (preparation with the markup
// repair, layout, scene and the picture of its first 600 px: what the reading pane does
// with a mail), each beside a linear
// reference of the same size, an ordinary newsletter body, measured in the same run:
//
// - quoted-gt: tags whose quoted value closes after their first ">" (<a x=">">
//   repeated), whose search for the tag's end once read the rest of the mail per tag;
// - adoption: a run of <b> start tags, 100 <div>, one </b> (the shape of the adoption
//   agency), whose document once took about 700 MB for 1 MB.
//
// And, for comparison, ordinary markup of many small tables ("tables": a paragraph and a
// two-cell table, repeated).
//
// For each shape and the reference, at N and 2N (512 KB and 1 MB unless
// VELMORA_HOSTILE_BYTES=<n> gives N): the time and the peak memory (resident set above
// the program's own at the start) of one preparation in a process of its own, best of
// three, and the ratios 2N / N (about 2 for linear work), beside the time of the markup
// repair alone and the scan steps it counted (Core/ScanWork.h). A plain program:
//
//   cmake --preset release && cmake --build --preset release --target MailRepairHostileBench
//   build-release/bin/MailRepairHostileBench

#include "HtmlBenchSupport.h"
#include "Core/ScanWork.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"

#include <QApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using Velmora::BenchSupport::ReferenceNewsletterMail;
using Velmora::BenchSupport::Repeat;
using Velmora::BenchSupport::ResidentKilobytes;

namespace {

// The mail of a shape at about ABytes bytes.
std::string Mail(const std::string& AShape, size_t ABytes)
{
    if (AShape == "quoted-gt")
        // Nothing after the run: a ">" outside quotes there would end the first tag.
        return "<html><body><p>before</p>" + Repeat("<a x=\">\"", ABytes);
    if (AShape == "adoption")
        return Repeat("<b>", ABytes) + Repeat("<div>", 100 * 5) + "</b>"; // 100 <div>
    if (AShape == "tables")
        return "<html><body>"
            + Repeat("<p>Some words of a newsletter.</p>\n<table width=\"600\"><tr><td>cell</td><td>more "
                     "text</td></tr></table>\n",
                ABytes)
            + "</body></html>";
    return ReferenceNewsletterMail(ABytes);
}

// The child: repairs one mail alone (counting the scan steps), then prepares, lays out
// and draws it; prints "seconds peak-kilobytes steps repair-seconds".
int RunOne(const std::string& AShape, size_t ABytes)
{
    HtmlViewer::UsePinnedFontConfiguration();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char qtName[] = "MailRepairHostileBench";
    static char* qtArgv[] = { qtName, nullptr };
    QApplication application(qtArgc, qtArgv);
    HtmlViewer::InstallQtTextBackend();
    const std::string html = Mail(AShape, ABytes);
    // Warm the fonts and caches on a small mail, then take the resident set as the base.
    (void)HtmlViewer::RenderMailOffscreen("<p>warm</p>", 800, 600);
    const long base = ResidentKilobytes();
    const auto repairStart = std::chrono::steady_clock::now();
    const uint64_t steps
        = Velmora::Core::MeasureScanWork([&] { (void)HtmlViewer::RepairHtmlMarkup(html, false); });
    const double repairSeconds
        = std::chrono::duration<double>(std::chrono::steady_clock::now() - repairStart).count();
    const auto start = std::chrono::steady_clock::now();
    const HtmlViewer::THtmlBitmap picture = HtmlViewer::RenderMailOffscreen(html, 800, 600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)picture;
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld %llu %.3f\n", seconds, std::max(0L, usage.ru_maxrss - base),
        static_cast<unsigned long long>(steps), repairSeconds);
    return 0;
}

struct TFigures {
    double Seconds = 1e9;
    long PeakKilobytes = 0;
    unsigned long long Steps = 0;
    double RepairSeconds = 1e9;
};

// Best of three runs of the child, each a process of its own.
TFigures Measure(const char* AProgram, const std::string& AShape, size_t ABytes)
{
    TFigures best;
    best.PeakKilobytes = -1;
    for (int run = 0; run < 3; ++run) {
        const std::string command
            = std::string("'") + AProgram + "' --one " + AShape + " " + std::to_string(ABytes) + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            continue;
        double seconds = 0;
        long peak = 0;
        unsigned long long steps = 0;
        double repair = 0;
        const int read = std::fscanf(pipe, "%lf %ld %llu %lf", &seconds, &peak, &steps, &repair);
        pclose(pipe);
        if (read != 4)
            continue;
        best.Seconds = std::min(best.Seconds, seconds);
        best.PeakKilobytes = best.PeakKilobytes < 0 ? peak : std::min(best.PeakKilobytes, peak);
        best.Steps = steps;
        best.RepairSeconds = std::min(best.RepairSeconds, repair);
    }
    return best;
}

}

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "--one")
        return RunOne(argv[2], std::strtoull(argv[3], nullptr, 10));
    size_t bytes = 512 * 1024;
    if (const char* given = std::getenv("VELMORA_HOSTILE_BYTES"))
        bytes = std::max<size_t>(4096, std::strtoull(given, nullptr, 10));
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    double load = 0;
    if (std::ifstream loadavg("/proc/loadavg"); loadavg)
        loadavg >> load;
    std::printf("viewer road (repair, layout, scene) at N = %zu and 2N bytes, best of 3; load %.1f on %ld cores\n", bytes,
        load, cores);
    std::printf("%-10s %9s %9s %6s %9s %9s %6s %9s %9s %6s %12s %6s\n", "shape", "N s", "2N s", "ratio", "N MB", "2N MB",
        "ratio", "repair N", "repair 2N", "ratio", "2N steps", "ratio");
    for (const char* shape : { "reference", "quoted-gt", "adoption", "tables" }) {
        const TFigures half = Measure(argv[0], shape, bytes);
        const TFigures whole = Measure(argv[0], shape, 2 * bytes);
        std::printf("%-10s %9.3f %9.3f %6.2f %9.1f %9.1f %6.2f %9.3f %9.3f %6.2f %12llu %6.2f\n", shape, half.Seconds,
            whole.Seconds, whole.Seconds / std::max(1e-9, half.Seconds), half.PeakKilobytes / 1024.0,
            whole.PeakKilobytes / 1024.0, static_cast<double>(whole.PeakKilobytes) / std::max(1L, half.PeakKilobytes),
            half.RepairSeconds, whole.RepairSeconds, whole.RepairSeconds / std::max(1e-9, half.RepairSeconds), whole.Steps,
            static_cast<double>(whole.Steps) / std::max(1ull, half.Steps));
    }
    return 0;
}
