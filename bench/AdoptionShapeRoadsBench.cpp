// The shape of the adoption agency (a run of <b> start tags, 100 <div>, one </b>) through
// every road of the program that takes a received mail's HTML, each beside ordinary mail of
// the same size (paragraphs of a newsletter) measured in the same run:
//
// - pane: the reading pane and the message window: the worker's RunReadingPaneRender
//   (preparation, layout, the warmed scene) over a source that hands out the mail, then
//   the pane's viewer showing the prepared document and painted once;
// - reply: the quoted original of a reply (the compose service's quote around the raw
//   body) loaded into the HTML editor surface of a mail and laid out, as the compose
//   window opens a reply or a forward;
// - parse: the full parse alone (the editor's model, drafts, copying);
// - styles, tree: the developer tool's dumps of the cascade and of the tree
//   (build-release/bin/velhtml beside this program), whose output is hundreds of times
//   the mail's size: its peak memory above its run on a one-line document.
//
// Three forms of the shape: "b" (the run of <b> about N bytes), "b-text" (<b>x: a
// character after each start tag) and "b-word" (<b>word and a blank). For each, at N and
// 2N (512 KB and 1 MB unless VELMORA_HOSTILE_BYTES=<n> gives N): the time and the peak
// resident memory above the process's own after a warm-up, of one run in a process of
// its own, best of three, and the ratios 2N / N (about 2 for linear work). A plain
// program:
//
//   cmake --preset release && cmake --build --preset release --target AdoptionShapeRoadsBench
//   cmake --build --preset release --target velhtml
//   QT_QPA_PLATFORM=offscreen build-release/bin/AdoptionShapeRoadsBench [pane|reply|parse|styles|tree ...]

#include "HtmlBenchSupport.h"
#include "Application/Compose/ComposeService.h"
#include "Core/Ids.h"
#include "Domain/MailEntities.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Viewport/OffscreenRender.h"
#include "UI/Mail/ReadingPaneController.h"
#include "UI/Mail/ReadingPaneViewer.h"
#include "velRichEditor/Surface/HtmlEditorSurface.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace Velmora;
using Velmora::BenchSupport::ReferenceNewsletterMail;
using Velmora::BenchSupport::Repeat;
using Velmora::BenchSupport::ResidentKilobytes;

namespace {

// The mail of a shape at about ABytes bytes.
std::string Mail(const std::string& AShape, size_t ABytes)
{
    const std::string tail = Repeat("<div>", 100 * 5) + "</b>";
    if (AShape == "b")
        return Repeat("<b>", ABytes) + tail;
    if (AShape == "b-text")
        return Repeat("<b>x", ABytes) + tail;
    if (AShape == "b-word")
        return Repeat("<b>word ", ABytes) + tail;
    return ReferenceNewsletterMail(ABytes);
}

// Turns the event loop until a turn finds nothing to do and ADone holds.
template <typename TDone> void ProcessUntilIdle(TDone ADone)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    for (int idle = 0; idle < 3;) {
        const bool busy = dispatcher->processEvents(QEventLoop::AllEvents);
        idle = busy || !ADone() ? 0 : idle + 1;
    }
}

class TOneMailSource : public UI::IReadingPaneMessageSource {
public:
    explicit TOneMailSource(const Domain::TMailMessage& AMessage)
        : FMessage(AMessage)
    {
    }
    bool TryGetMessage(const Core::TEntityId&, Domain::TMailMessage& AMessage) override
    {
        AMessage = FMessage;
        return true;
    }
    std::vector<Domain::TMailAttachment> GetAttachments(const Core::TEntityId&) override { return {}; }
    std::vector<std::string> GetCategoryNames(const Core::TEntityId&) override { return {}; }

private:
    Domain::TMailMessage FMessage;
};

Domain::TMailMessage MessageOf(const std::string& AHtml)
{
    Domain::TMailMessage message;
    message.Id = Core::NewEntityId();
    message.FromName = "Max";
    message.FromAddress = "max@example.test";
    message.ToAddresses = "kim@example.test";
    message.Subject = "Bericht";
    message.BodyKind = Domain::mbkHtml;
    message.BodyHtml = AHtml;
    message.BodyText = "Bericht";
    message.IsRead = true;
    return message;
}

void PaneRoad(const std::string& AHtml)
{
    UI::TReadingPaneRenderJob job;
    job.Message = MessageOf(AHtml);
    job.ViewportWidth = 800;
    job.RemoteImageCheck = [](const std::string&, const Domain::TMailMessage&) { return false; };
    UI::TReadingPaneRenderResult result;
    UI::RunReadingPaneRender(
        job, [&](const std::string&) { return std::make_unique<TOneMailSource>(job.Message); }, {}, result);
    QWidget pane;
    pane.resize(840, 600);
    UI::TViewerReadingPaneBody body(&pane);
    body.Widget()->resize(840, 600);
    pane.show();
    body.ShowPreparedHtml(result.Prepared);
    ProcessUntilIdle([] { return true; });
    (void)body.Widget()->grab();
}

void ReplyRoad(const std::string& AHtml)
{
    const std::string quoted = Application::TComposeService::BuildQuotedHtml(MessageOf(AHtml), "", {});
    ::velRichEditor::TVelHtmlEditorSurface surface;
    surface.SetDocumentProfile(::velRichEditor::TVelEditorDocumentProfile::vedpEmail);
    surface.SetBackgroundLayout(256 * 1024, QStringLiteral("…"));
    surface.resize(1100, 560);
    surface.show();
    surface.LoadHtmlDocument(QString::fromStdString(quoted));
    ProcessUntilIdle([&] { return !surface.BackgroundLayoutRunning() && !surface.HoldsKeys(); });
    (void)surface.grab();
}

void ParseRoad(const std::string& AHtml) { (void)HtmlViewer::ParseHtmlDocument(AHtml); }

// The tool's dump AVerb of the file AFile, its output thrown away: the peak resident set
// of the run in KiB (-1 when it failed) and its time.
long RunToolDump(const std::string& AVerb, const std::string& AFile, double& ASeconds)
{
    const std::string tool = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velhtml").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open("/dev/null", O_WRONLY);
        dup2(out, STDOUT_FILENO);
        execl(tool.c_str(), tool.c_str(), AVerb.c_str(), AFile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    ASeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return usage.ru_maxrss;
}

int RunToolRoad(const std::string& AVerb, const std::string& AShape, size_t ABytes)
{
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("adoption-roads-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string tiny = (folder / "tiny.html").string();
    const std::string mail = (folder / "mail.html").string();
    std::ofstream(tiny) << "<p>x</p>";
    std::ofstream(mail, std::ios::binary) << Mail(AShape, ABytes);
    double seconds = 0;
    const long base = RunToolDump(AVerb, tiny, seconds);
    const long peak = RunToolDump(AVerb, mail, seconds);
    std::filesystem::remove_all(folder);
    if (base < 0 || peak < 0)
        return 1;
    std::printf("%.3f %ld\n", seconds, std::max(0L, peak - base));
    return 0;
}

// The child: one road over one mail; prints "seconds peak-kilobytes".
int RunOne(const std::string& ARoad, const std::string& AShape, size_t ABytes)
{
    if (ARoad == "styles" || ARoad == "tree")
        return RunToolRoad(ARoad, AShape, ABytes);
    HtmlViewer::UsePinnedFontConfiguration();
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int qtArgc = 1;
    static char qtName[] = "AdoptionShapeRoadsBench";
    static char* qtArgv[] = { qtName, nullptr };
    QApplication application(qtArgc, qtArgv);
    HtmlViewer::InstallQtTextBackend();
    void (*road)(const std::string&) = ARoad == "pane" ? PaneRoad : ARoad == "reply" ? ReplyRoad : ParseRoad;
    // Warm the fonts, widgets and caches on a small mail, then take the resident set as the base.
    road("<p>warm</p>");
    const std::string html = Mail(AShape, ABytes);
    const long base = ResidentKilobytes();
    const auto start = std::chrono::steady_clock::now();
    road(html);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.3f %ld\n", seconds, std::max(0L, usage.ru_maxrss - base));
    std::fflush(stdout);
    std::_Exit(0);
}

struct TFigures {
    double Seconds = 1e9;
    long PeakKilobytes = -1;
};

// Best of three runs of the child, each a process of its own.
TFigures Measure(const char* AProgram, const std::string& ARoad, const std::string& AShape, size_t ABytes)
{
    TFigures best;
    for (int run = 0; run < 3; ++run) {
        const std::string command = std::string("'") + AProgram + "' --one " + ARoad + " " + AShape + " "
            + std::to_string(ABytes) + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr)
            continue;
        double seconds = 0;
        long peak = 0;
        const int read = std::fscanf(pipe, "%lf %ld", &seconds, &peak);
        pclose(pipe);
        if (read != 2)
            continue;
        best.Seconds = std::min(best.Seconds, seconds);
        best.PeakKilobytes = best.PeakKilobytes < 0 ? peak : std::min(best.PeakKilobytes, peak);
    }
    return best;
}

}

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--one")
        return RunOne(argv[2], argv[3], std::strtoull(argv[4], nullptr, 10));
    std::vector<std::string> roads;
    for (int i = 1; i < argc; ++i)
        roads.emplace_back(argv[i]);
    if (roads.empty())
        roads = { "pane", "reply", "parse", "styles", "tree" };
    size_t bytes = 512 * 1024;
    if (const char* given = std::getenv("VELMORA_HOSTILE_BYTES"))
        bytes = std::max<size_t>(4096, std::strtoull(given, nullptr, 10));
    double load = 0;
    if (std::ifstream loadavg("/proc/loadavg"); loadavg)
        loadavg >> load;
    std::printf("the adoption shape through the program's roads at N = %zu and 2N bytes, best of 3; load %.1f on %ld cores\n",
        bytes, load, sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%-6s %-10s %9s %9s %6s %9s %9s %6s\n", "road", "shape", "N s", "2N s", "ratio", "N MB", "2N MB", "ratio");
    for (const std::string& road : roads) {
        for (const char* shape : { "reference", "b", "b-text", "b-word" }) {
            const TFigures half = Measure(argv[0], road, shape, bytes);
            const TFigures whole = Measure(argv[0], road, shape, 2 * bytes);
            std::printf("%-6s %-10s %9.3f %9.3f %6.2f %9.1f %9.1f %6.2f\n", road.c_str(), shape, half.Seconds,
                whole.Seconds, whole.Seconds / std::max(1e-9, half.Seconds), half.PeakKilobytes / 1024.0,
                whole.PeakKilobytes / 1024.0,
                static_cast<double>(whole.PeakKilobytes) / std::max(1L, half.PeakKilobytes));
            std::fflush(stdout);
        }
    }
    return 0;
}
