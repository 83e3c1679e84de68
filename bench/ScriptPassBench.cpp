// The prepare-time script pass with the engine switched on, against ParseHtmlDocument
// of the same text in the same run: a 300 KB newsletter without script, and the same
// newsletter with one 1 KB script block (statements, a handler, a microtask, timers).
// The pass parses once per call, so the ratio should stay near 1 (goal: at most 1.1).
// Best of nine runs per side, sides alternating over five rounds; the bench prints the
// best times and their ratios.
//
//   cmake --preset release && cmake --build build-release -j3 --target ScriptPassBench
//   build-release/bin/ScriptPassBench

#include <algorithm>
#include <cstdio>
#include <string>

#include "HtmlBenchSupport.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"

using namespace HtmlViewer;
using namespace Velmora::BenchSupport;

int main()
{
    std::string newsletter;
    for (int sections = 40; newsletter.size() < 300 * 1024; sections += 20)
        newsletter = InkyNewsletter(sections, 1);
    std::string script = "<script>var hero = document.getElementById('hero');\n"
                         "addEventListener('DOMContentLoaded', function() { hero.title = 'ready'; });\n"
                         "queueMicrotask(() => { document.querySelector('table').classList.add('m'); });\n"
                         "setTimeout(() => { document.body.style.color = 'red'; }, 500);\n";
    while (script.size() < 1024)
        script += "document.querySelectorAll('td.columns').forEach(function(el) { el.dataset.seen = '1'; });\n";
    script += "</script>";
    std::string withScript = newsletter;
    withScript.insert(withScript.rfind("</body>"), script);

    THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(800);
    options.EnableJavaScriptEngine = true;
    options.JavaScriptEngine = hjseInternal;
    for (const auto& [name, html] : { std::pair<const char*, std::string>("no script", newsletter),
             std::pair<const char*, std::string>("1 KB script", withScript) }) {
        double pass = 1e300;
        double parse = 1e300;
        for (int round = 0; round < 5; ++round) {
            pass = std::min(pass, BestOf(9, [&] {
                THtmlViewerJavaScriptResult result;
                ApplyJavaScriptRuntime(html, options, result);
            }));
            parse = std::min(parse, BestOf(9, [&] { (void)ParseHtmlDocument(html); }));
        }
        THtmlViewerJavaScriptResult result;
        ApplyJavaScriptRuntime(html, options, result);
        std::printf("%-12s %7zu bytes  pass %8.3f ms  parse %8.3f ms  ratio %.3f  (%s)\n", name, html.size(), pass, parse,
            pass / parse, result.DiagnosticText.c_str());
    }
    return 0;
}
