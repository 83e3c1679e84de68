// Loading a page's scripts into the event runtime against parsing the same page, in
// the same run. The page has 100 KB of script in 20 blocks with 200 registrations in
// all (element bindings, named and inline listeners, abort controllers with signals,
// handleEvent objects, removals) and 10 start-up dispatches, between ordinary code the
// load only reads past. LoadHtml parses the page itself, so its time includes one
// parse. Goal: at most 5x ParseHtmlDocument, and under 20 ms. Printed; nothing is
// asserted.

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Script/EventRuntime.h"

#include <chrono>
#include <cstdio>
#include <string>

using namespace HtmlViewer;

namespace {

std::string LoadBenchPage()
{
    std::string page = "<html><head><title>Form</title></head><body><form id=form>";
    for (int i = 0; i < 50; ++i)
        page += "<p><label for=f" + std::to_string(i) + ">Field " + std::to_string(i) + "</label><input id=f"
            + std::to_string(i) + " name=f" + std::to_string(i) + " class=field></p>";
    page += "<button id=send>Send</button></form>";
    for (int block = 0; block < 20; ++block) {
        const std::string b = std::to_string(block);
        std::string script = "<script>\n";
        script += "const c" + b + " = new AbortController();\n";
        script += "function check" + b + "(e) { if (e.type === 'input') { e.target.setCustomValidity(''); } }\n";
        script += "const obj" + b + " = { handleEvent(ev) { ev.preventDefault(); } };\n";
        for (int k = 0; k < 10; ++k) {
            const std::string n = std::to_string((block * 10 + k) % 50);
            const std::string v = "el" + b + "_" + std::to_string(k);
            switch (k % 5) {
            case 0:
                script += "const " + v + " = document.getElementById('f" + n + "');\n" + v
                    + ".addEventListener('input', check" + b + ");\n";
                break;
            case 1:
                script += "let " + v + " = document.querySelector('#f" + n + "');\n" + v
                    + ".addEventListener('change', (e) => { if (e.target.value === '') { e.preventDefault(); } });\n";
                break;
            case 2:
                script += "document.getElementById('f" + n + "').addEventListener('blur', function (e) { "
                    "e.stopPropagation(); }, { signal: c" + b + ".signal });\n";
                break;
            case 3:
                script += "document.addEventListener('k" + b + "_" + std::to_string(k) + "', obj" + b + ", true);\n";
                break;
            case 4:
                script += "window.addEventListener('w" + b + "_" + std::to_string(k) + "', check" + b
                    + ", { once: true });\nwindow.removeEventListener('x" + b + "', check" + b + ");\n";
                break;
            }
        }
        if (block % 2 == 0)
            script += "document.getElementById('f" + std::to_string(block) + "').dispatchEvent(new Event('input', "
                "{ bubbles: true }));\n";
        // Ordinary code up to 5 KB a block: the load reads past it.
        for (int filler = 0; script.size() < 5000; ++filler)
            script += "var data" + b + "_" + std::to_string(filler) + " = [1, 2, 3].map(function (x) { return x * "
                + std::to_string(filler) + "; }); // a comment with addEventListener in it\n";
        if (block == 19)
            script += "c3.abort();\n";
        page += script + "</script>\n";
    }
    return page + "</body></html>";
}

template <typename F>
double LoadBenchMilliseconds(int ARuns, F&& AWork)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ARuns; ++i)
        AWork();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / ARuns;
}

}

int main()
{
    const std::string page = LoadBenchPage();
    size_t scriptBytes = 0;
    for (size_t at = 0; (at = page.find("<script>", at)) != std::string::npos;) {
        const size_t end = page.find("</script>", at);
        scriptBytes += end - at - 8;
        at = end;
    }
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadHtml(page);
    std::printf("page: %zu bytes, %zu bytes of script; %d live listeners, %lld start-up dispatches\n", page.size(),
        scriptBytes, runtime.ListenerCount(), static_cast<long long>(runtime.StartupDispatchCount()));
    constexpr int runs = 50;
    const double parse = LoadBenchMilliseconds(runs, [&] {
        const auto document = ParseHtmlDocument(page);
        if (document == nullptr)
            std::abort();
    });
    const double load = LoadBenchMilliseconds(runs, [&] { runtime.LoadHtml(page); });
    std::printf("LoadHtml %.2f ms (goal < 20), ParseHtmlDocument %.2f ms, ratio %.1fx (goal <= 5)\n", load, parse,
        parse > 0 ? load / parse : 0.0);
    return 0;
}
