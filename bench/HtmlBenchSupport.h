#pragma once

// What the HTML benchmarks share: reading files, best-of timing, element counts, and
// headless Chromium as the peer. A bench writes its mails into a page as one script array
// with its own timing script; the script leaves its answer in <pre id="velmora-out">,
// which Chromium's --dump-dom brings back (offline: no proxy, no images, and no
// scrollbars, so that a mail taller than its frame is laid out at the frame's full width
// as ours is, not 15 px narrower).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace Velmora::BenchSupport {

inline std::string ReadFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The best of ARuns runs of AWork, in ms; AOnFastest runs after each run that is the
// fastest so far, to keep what that run left behind.
template <typename F, typename G>
double BestOf(int ARuns, F&& AWork, G&& AOnFastest)
{
    using Clock = std::chrono::steady_clock;
    double best = 1e300;
    for (int i = 0; i < ARuns; ++i) {
        auto started = Clock::now();
        AWork();
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
        if (elapsed < best) {
            best = elapsed;
            AOnFastest();
        }
    }
    return best;
}

template <typename F>
double BestOf(int ARuns, F&& AWork)
{
    return BestOf(ARuns, std::forward<F>(AWork), [] {});
}

// The least time.
inline double Minimum(const std::vector<double>& ATimes)
{
    return ATimes.empty() ? 0 : *std::min_element(ATimes.begin(), ATimes.end());
}

// The middle time (the mean of the two middle ones for an even count).
inline double Median(std::vector<double> ATimes)
{
    if (ATimes.empty())
        return 0;
    std::sort(ATimes.begin(), ATimes.end());
    const size_t middle = ATimes.size() / 2;
    return ATimes.size() % 2 ? ATimes[middle] : (ATimes[middle - 1] + ATimes[middle]) / 2;
}

// Start tags in the markup: "<" followed by a letter.
inline size_t CountElements(const std::string& AHtml)
{
    size_t count = 0;
    for (size_t i = 0; i + 1 < AHtml.size(); ++i)
        if (AHtml[i] == '<' && std::isalpha(static_cast<unsigned char>(AHtml[i + 1])))
            ++count;
    return count;
}

// A JavaScript string literal of the text; "<" escaped so "</script>" cannot end the page's script.
inline std::string JsonString(const std::string& AText)
{
    std::string out = "\"";
    for (unsigned char c : AText) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else if (c == '<')
            out += "\\u003c";
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

// "var mails = [...];" for the page's script.
inline std::string MailsScriptArray(const std::vector<std::string>& AMails)
{
    std::string script = "var mails = [";
    for (size_t i = 0; i < AMails.size(); ++i)
        script += (i ? ",\n" : "") + JsonString(AMails[i]);
    return script + "];\n";
}

// The renderer and helper processes outlive the browser's own exit by up to a few
// hundred milliseconds while they tear a large page down; on the same two CPUs they
// would run inside our next timed load, and they still write the profile folder. Waits until no live process of the group is
// left (a zombie the init process has not reaped yet no longer runs), at most 5 s,
// then kills what remains.
inline void WaitForProcessGroupExit(pid_t AGroup)
{
    auto liveMembers = [AGroup] {
        int count = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // pid (comm) state ppid pgrp ...: the command may hold blanks and brackets.
            const size_t close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            long parent = 0, group = 0;
            if (std::sscanf(line.c_str() + close + 1, " %c %ld %ld", &state, &parent, &group) == 3 && group == AGroup
                && state != 'Z' && state != 'X')
                ++count;
        }
        return count;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (liveMembers() > 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-AGroup, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline const char* const ChromiumHeadlessProgram = "/usr/bin/chromium-headless-shell";

// The AP-th value of AValues (0 to 1, the nearest rank); 0 for none.
inline double Percentile(std::vector<double> AValues, double AP)
{
    if (AValues.empty())
        return 0;
    std::sort(AValues.begin(), AValues.end());
    const size_t at
        = std::min(AValues.size() - 1, static_cast<size_t>(AP * static_cast<double>(AValues.size() - 1) + 0.5));
    return AValues[at];
}

// AUnit again and again, as often as it fits into ABytes.
inline std::string Repeat(const std::string& AUnit, size_t ABytes)
{
    std::string text;
    text.reserve(ABytes + AUnit.size());
    while (text.size() + AUnit.size() <= ABytes)
        text += AUnit;
    return text;
}

// The hostile-shape benches' reference: paragraphs of newsletter text with a bold word
// and a link each, about ABytes long.
inline std::string ReferenceNewsletterMail(size_t ABytes)
{
    return "<html><body>"
        + Repeat("<p>Some words of a newsletter, <b>a bold one</b> and <a href=\"https://example.com/x?y=1\">a "
                 "link</a> in a sentence, and a few more words after the link.</p>\n",
            ABytes)
        + "</body></html>";
}

// This process's resident set, in KiB.
inline long ResidentKilobytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A reply as the editing benches type into it: a short new paragraph, then a quote of
// paragraphs with a bold word and a link each (five nodes a paragraph), until ABytes.
inline std::string LongQuotedReply(size_t ABytes)
{
    std::string html = "<html><head><meta charset=\"utf-8\"></head><body><p id=\"start\">Hallo Max,</p>"
                       "<blockquote>";
    for (int i = 0; html.size() < ABytes; ++i) {
        std::string tail;
        while (tail.size() < 1700)
            tail += "dann noch ein wenig mehr Text bis zum Ende des Absatzes, damit die Zeilen umbrechen, ";
        html += "<p>Absatz " + std::to_string(i)
            + " der alten Nachricht mit etwas Text, der sich \xC3\xBC" "ber eine Zeile zieht, <b>fett</b> und "
              "einem <a href=\"https://example.test/"
            + std::to_string(i) + "\">Verweis</a>, " + tail + "Ende.</p>\n";
    }
    html += "</blockquote></body></html>";
    return html;
}

// Headless Chromium driven over the DevTools pipe (--remote-debugging-pipe: commands in on
// fd 3, replies and events out on fd 4, each JSON message ended by a NUL), so that one
// running browser serves every round of a bench without its start-up in the timing.
class TChromiumPipe {
public:
    TChromiumPipe(const std::filesystem::path& AFolder, int AWidth, int AHeight,
        const std::vector<std::string>& AExtraArguments = {})
    {
        int toChrome[2], fromChrome[2];
        if (::pipe(toChrome) != 0 || ::pipe(fromChrome) != 0)
            return;
        std::vector<std::string> arguments = { ChromiumHeadlessProgram, "--headless", "--no-sandbox", "--disable-gpu",
            "--no-proxy-server", "--hide-scrollbars", "--user-data-dir=" + (AFolder / "cdp-profile").string(),
            "--window-size=" + std::to_string(AWidth) + "," + std::to_string(AHeight) };
        arguments.insert(arguments.end(), AExtraArguments.begin(), AExtraArguments.end());
        arguments.insert(arguments.end(), { "--remote-debugging-pipe", "about:blank" });
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        FPid = ::fork();
        if (FPid == 0) {
            // The browser and the processes it starts form a group of their own, so that the
            // teardown can wait for all of them before the profile folder goes.
            ::setpgid(0, 0);
            ::dup2(toChrome[0], 3);
            ::dup2(fromChrome[1], 4);
            for (int fd : { toChrome[0], toChrome[1], fromChrome[0], fromChrome[1] })
                if (fd > 4)
                    ::close(fd);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execv(ChromiumHeadlessProgram, argv.data());
            ::_exit(127);
        }
        if (FPid > 0)
            ::setpgid(FPid, FPid);
        ::close(toChrome[0]);
        ::close(fromChrome[1]);
        FOut = toChrome[1];
        FIn = fromChrome[0];
        const std::string targets = Call("Target.getTargets", "{}", false);
        const size_t page = targets.find("\"type\":\"page\"");
        const size_t id = targets.rfind("\"targetId\":\"", page);
        if (page == std::string::npos || id == std::string::npos)
            return;
        const std::string targetId = targets.substr(id + 12, targets.find('"', id + 12) - id - 12);
        const std::string attached
            = Call("Target.attachToTarget", "{\"targetId\":\"" + targetId + "\",\"flatten\":true}", false);
        const size_t session = attached.find("\"sessionId\":\"");
        if (session == std::string::npos)
            return;
        FSession = attached.substr(session + 13, attached.find('"', session + 13) - session - 13);
        Call("Page.enable", "{}", true);
    }

    ~TChromiumPipe()
    {
        if (FOut >= 0)
            ::close(FOut);
        if (FIn >= 0)
            ::close(FIn);
        if (FPid > 0) {
            ::kill(-FPid, SIGTERM);
            ::waitpid(FPid, nullptr, 0);
            WaitForProcessGroupExit(FPid);
        }
    }

    TChromiumPipe(const TChromiumPipe&) = delete;
    TChromiumPipe& operator=(const TChromiumPipe&) = delete;

    bool Ready() const { return !FSession.empty(); }

    // Navigates to AUrl and waits for its load event.
    bool Load(const std::string& AUrl)
    {
        FLoadSeen = false;
        if (Call("Page.navigate", "{\"url\":\"" + AUrl + "\"}", true).empty())
            return false;
        return FLoadSeen || WaitFor("\"method\":\"Page.loadEventFired\"");
    }

    // The reply of Runtime.evaluate for AScript, by value (a promise awaited when AAwait);
    // empty on failure.
    std::string EvaluateReply(const std::string& AScript, bool AAwait = false)
    {
        std::string escaped;
        for (char ch : AScript) {
            if (ch == '"' || ch == '\\')
                escaped += '\\';
            escaped += ch;
        }
        return Call("Runtime.evaluate",
            "{\"expression\":\"" + escaped + "\",\"returnByValue\":true" + (AAwait ? ",\"awaitPromise\":true" : "") + "}",
            true);
    }

    // Sends a command and returns its reply (empty on error or end of stream).
    std::string Call(const std::string& AMethod, const std::string& AParams, bool AInSession)
    {
        if (FIn < 0)
            return {};
        const int id = FNextId++;
        std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":\"" + AMethod + "\",\"params\":" + AParams;
        if (AInSession)
            message += ",\"sessionId\":\"" + FSession + "\"";
        message += "}";
        message.push_back('\0');
        if (::write(FOut, message.data(), message.size()) != static_cast<ssize_t>(message.size()))
            return {};
        const std::string mark = "{\"id\":" + std::to_string(id) + ",";
        for (;;) {
            const std::string reply = Read();
            if (reply.empty())
                return {};
            if (reply.find("\"method\":\"Page.loadEventFired\"") != std::string::npos)
                FLoadSeen = true;
            if (reply.rfind(mark, 0) == 0)
                return reply.find("\"error\":") == std::string::npos ? reply : std::string {};
        }
    }

private:
    pid_t FPid = -1;
    int FOut = -1;
    int FIn = -1;
    int FNextId = 1;
    std::string FSession;
    std::string FBuffer;
    bool FLoadSeen = false;

    // The next NUL-ended message, empty at end of stream or when the browser has sent
    // nothing for PipeReadTimeout: a browser that hangs ends the peer's part of a run
    // (its figures are then missing) instead of the whole run. The pipe is closed after a
    // timeout, so every later call fails at once.
    static constexpr std::chrono::seconds PipeReadTimeout { 120 };
    std::string Read()
    {
        for (;;) {
            const size_t end = FBuffer.find('\0');
            if (end != std::string::npos) {
                std::string message = FBuffer.substr(0, end);
                FBuffer.erase(0, end + 1);
                return message;
            }
            if (FIn < 0)
                return {};
            pollfd ready { FIn, POLLIN, 0 };
            int polled;
            do
                polled = ::poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(PipeReadTimeout).count()));
            while (polled < 0 && errno == EINTR);
            if (polled == 0)
                std::fprintf(stderr, "chromium: no reply on the DevTools pipe for %lld s; the peer is left out\n",
                    static_cast<long long>(PipeReadTimeout.count()));
            if (polled <= 0) {
                ::close(FIn);
                FIn = -1;
                return {};
            }
            char chunk[65536];
            const ssize_t got = ::read(FIn, chunk, sizeof chunk);
            if (got <= 0)
                return {};
            FBuffer.append(chunk, static_cast<size_t>(got));
        }
    }

    bool WaitFor(const std::string& AMark)
    {
        for (;;) {
            const std::string message = Read();
            if (message.empty())
                return false;
            if (message.find(AMark) != std::string::npos)
                return true;
        }
    }
};

// Loads the page in headless Chromium and returns the text its script left in
// <pre id="velmora-out">, split at commas; empty when Chromium is missing or did not run.
inline std::vector<std::string> RunChromiumPage(const std::string& APage, const std::string& AName)
{
    if (!std::filesystem::exists(ChromiumHeadlessProgram))
        return {};
    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("velmora-" + AName + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "page.html", std::ios::binary) << APage;
    const std::string command = std::string("timeout 300 ") + ChromiumHeadlessProgram
        + " --headless --no-sandbox --disable-gpu --no-proxy-server --hide-scrollbars"
          " --blink-settings=imagesEnabled=false"
          " --user-data-dir='"
        + (folder / "profile").string() + "' --window-size=1000,900 --dump-dom 'file://" + (folder / "page.html").string()
        + "' > '" + (folder / "dom.html").string() + "' 2>/dev/null";
    std::vector<std::string> items;
    if (std::system(command.c_str()) == 0) {
        const std::string dom = ReadFile(folder / "dom.html");
        const size_t at = dom.find("<pre id=\"velmora-out\">");
        if (at != std::string::npos) {
            std::stringstream list(dom.substr(at + 22, dom.find('<', at + 22) - at - 22));
            std::string item;
            while (std::getline(list, item, ','))
                items.push_back(item);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return items;
}

// Chromium's parse, style and layout of each mail written into an iframe of AWidth px
// (forced by offsetHeight, timed with performance.now(), best of 5), in ms; empty when
// Chromium cannot run.
inline std::vector<double> ChromiumIframeLayoutTimes(const std::vector<std::string>& AMails, int AWidth,
    const std::string& AName)
{
    std::string page = "<!DOCTYPE html><html><body style=\"margin:0\"><script>\n" + MailsScriptArray(AMails);
    page += R"(var frame = document.createElement('iframe');
frame.style.width = ')" + std::to_string(AWidth) + R"(px'; frame.style.height = '900px'; frame.style.border = '0';
document.body.appendChild(frame);
var out = [];
for (var m = 0; m < mails.length; m++) {
  var best = 1e9;
  for (var r = 0; r < 5; r++) {
    var d = frame.contentDocument;
    var t0 = performance.now();
    d.open(); d.write(mails[m]); d.close();
    var h = d.documentElement.offsetHeight + (d.body ? d.body.offsetHeight : 0);
    var t1 = performance.now();
    if (h > 0) best = Math.min(best, t1 - t0);
  }
  out.push(best);
}
var pre = document.createElement('pre'); pre.id = 'velmora-out'; pre.textContent = out.join(',');
document.body.appendChild(pre);
</script></body></html>)";
    std::vector<double> times;
    for (const std::string& item : RunChromiumPage(page, AName))
        times.push_back(std::atof(item.c_str()));
    if (times.size() != AMails.size())
        return {};
    return times;
}

// The generated MJML newsletters of AFolder (its *.html files in name order) appended to
// ANames and AMails; a note on standard output when the folder does not exist.
inline void AppendMjmlNewsletters(const std::filesystem::path& AFolder, std::vector<std::string>& ANames,
    std::vector<std::string>& AMails)
{
    if (!std::filesystem::is_directory(AFolder)) {
        std::printf("no MJML newsletters in %s (see bench/newsletters/generate-mjml.js)\n", AFolder.c_str());
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(AFolder))
        if (entry.path().extension() == ".html")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        ANames.push_back(file.filename().string());
        AMails.push_back(ReadFile(file));
    }
}

// One more round of Chromium's times folded into the best per mail so far (APeer empty
// before the first round); false when Chromium could not run, and APeer is left as it was.
inline bool KeepBestChromiumRound(std::vector<double>& APeer, const std::vector<double>& ARound)
{
    if (ARound.empty())
        return false;
    if (APeer.empty())
        APeer = ARound;
    else
        for (size_t i = 0; i < APeer.size() && i < ARound.size(); ++i)
            APeer[i] = std::min(APeer[i], ARound[i]);
    return true;
}

// An Inky-style newsletter: nested presentation tables, a navigation row, a hero, N
// article rows of two columns, a share row and a footer.
inline std::string InkyNewsletter(int ASections, int AVariant)
{
    std::string html = "<!doctype html><html><head><meta charset=utf-8><style>"
                       "table.body{width:100%}.container{width:580px;margin:0 auto}.columns{padding:0 16px}"
                       "@media only screen and (max-width:596px){.small-12{width:100%!important;display:block!important}}"
                       "</style></head><body><table class=\"body\"><tr><td align=center>"
                       "<!--[if mso]><table width=580><tr><td><![endif]-->"
                       "<table class=\"container\"><tr><td><table class=\"row header\"><tr>";
    for (int i = 0; i < 6; ++i)
        html += "<th class=\"small-2 columns\"><a href=\"https://news.example/nav/" + std::to_string(i) + "\">Section "
            + std::to_string(i) + "</a></th>";
    html += "</tr></table><table class=\"row hero\"><tr><th class=\"small-12 columns\"><img src=\"https://img.example/"
        "hero-" + std::to_string(AVariant) + ".jpg\" width=548 alt=Hero><h1>Edition " + std::to_string(AVariant)
        + "</h1></th></tr></table>";
    for (int i = 0; i < ASections; ++i)
        html += "<table class=\"row article\"><tr><th class=\"small-12 large-4 columns\"><img src=\"https://img.example/a"
            + std::to_string(i) + ".jpg\" width=160 height=100 style=\"border-radius:4px\"></th><th class=\"small-12 "
            "large-8 columns\"><h3>Story " + std::to_string(i) + " of the week</h3><p style=\"font-size:14px;"
            "line-height:20px;color:#444\">A paragraph of the story with <a href=\"https://news.example/s/"
            + std::to_string(i) + "\">a link</a> and <strong>some emphasis</strong>, long enough to wrap twice in its "
            "column &amp; keep the reader going.</p><table class=button><tr><td><a href=\"https://news.example/r/"
            + std::to_string(i) + "\">Read more</a></td></tr></table></th></tr></table>";
    html += "<table class=\"row share\"><tr><th><a href=\"https://s/f\">Facebook</a> <a href=\"https://s/t\">"
            "Twitter</a></th></tr></table><table class=\"row footer\"><tr><th><p><a href=\"https://u/\">Unsubscribe</a>"
            "</p><img src=\"https://t.example/open.gif\" width=1 height=1></th></tr></table>"
            "</td></tr></table><!--[if mso]></td></tr></table><![endif]--></td></tr></table></body></html>";
    return html;
}

}
