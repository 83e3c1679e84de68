// The script pass's statement appliers at scale: a 5,000-node page carrying 100 KB of
// script with 1,000 supported statements (element-variable statements, forEach loops
// and getElementById statements), against ParseHtmlDocument of the same page in the
// same run (goal: at most 10x and under 50 ms). chromium-headless-shell's --dump-dom of
// the same file is timed beside it as an order of magnitude, when it is installed.
//
//   cmake --preset release && cmake --build build-release -j3 --target ScriptStatementsBench
//   build-release/bin/ScriptStatementsBench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "HtmlBenchSupport.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"

using namespace HtmlViewer;
using namespace Velmora::BenchSupport;

int main()
{
    std::string body;
    for (int i = 0; i < 1250; ++i) // four nodes each: div, p, span, text
        body += "<div id=\"d" + std::to_string(i) + "\" class=\"row\"><p><span>cell</span></p></div>";
    std::string script;
    int statements = 0;
    for (int i = 0; statements < 1000; ++i) {
        const std::string id = std::to_string(i % 1250);
        script += "var v" + std::to_string(i) + " = document.getElementById('d" + id + "'); v" + std::to_string(i)
            + ".title = 'row " + id + "';\n";
        script += "document.getElementById('d" + id + "').classList.add('seen');\n";
        script += "document.querySelectorAll('#d" + id + " span').forEach(function (n) { n.dataset.k = 'v'; });\n";
        statements += 4;
    }
    while (script.size() < 100 * 1024)
        script += "// padding that no statement form matches, as comments in real scripts\n";
    const std::string html = "<html><body>" + body + "<script>" + script + "</script></body></html>";

    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    double pass = 1e300;
    double parse = 1e300;
    for (int round = 0; round < 3; ++round) {
        pass = std::min(pass, BestOf(3, [&] {
            THtmlViewerJavaScriptResult result;
            ApplyJavaScriptRuntime(html, options, result);
        }));
        parse = std::min(parse, BestOf(3, [&] { (void)ParseHtmlDocument(html); }));
    }
    THtmlViewerJavaScriptResult result;
    ApplyJavaScriptRuntime(html, options, result);
    std::printf("%zu bytes, %zu bytes of script  pass %8.3f ms  parse %8.3f ms  ratio %.2f  (%s)\n", html.size(),
        script.size(), pass, parse, pass / parse, result.DiagnosticText.c_str());

    const char* chromium = "/usr/bin/chromium-headless-shell";
    if (std::filesystem::exists(chromium)) {
        const auto folder = std::filesystem::temp_directory_path() / "velmora-script-statements-bench";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "page.html") << html;
        const std::string command = std::string(chromium) + " --headless --no-sandbox --user-data-dir=" + (folder / "profile").string()
            + " --host-resolver-rules=\"MAP * ~NOTFOUND\" --dump-dom file://" + (folder / "page.html").string()
            + " > /dev/null 2>&1";
        const auto start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("chromium-headless-shell --dump-dom  %8.1f ms (rc %d, process start included)\n", ms, rc);
        std::filesystem::remove_all(folder);
    }
    return 0;
}
