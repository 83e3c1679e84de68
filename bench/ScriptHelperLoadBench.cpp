// Loading a page whose listeners call helper functions, against parsing the same page,
// in the same run. The page has 100 KB of script in 20 blocks with 200 registrations,
// 50 of them listeners that call helpers with the event first: helpers with defaults,
// rest parameters, destructured parameters, local constants and destructuring, and
// if/else returns, each call lowered into its listener at load. LoadHtml parses the
// page itself, so its time includes one parse. Goal: at most 5x ParseHtmlDocument, and
// under 20 ms. Printed; nothing is asserted.

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Script/EventRuntime.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace HtmlViewer;

namespace {

// Builds the same page on every call: a form of 50 inputs, then 20 script blocks that each define
// four helpers, register ten listeners and are padded to at least 5000 characters.
std::string HelperBenchPage()
{
    std::string page = "<html><head><title>Form</title></head><body><form id=form>";
    for (int i = 0; i < 50; ++i)
        page += "<p><input id=f" + std::to_string(i) + " name=f" + std::to_string(i) + " class=field></p>";
    page += "<button id=send>Send</button></form>";
    int helperCalls = 0;
    for (int block = 0; block < 20; ++block) {
        const std::string b = std::to_string(block);
        std::string script = "<script>\n";
        // With ev.detail 1 the defaults give limit 3 and step 4; base is 2, total becomes 6 and
        // the result is 'high'. With detail 0 the total is 4, which is not above 4, so it is
        // 'low'.
        script += "function score" + b + "(ev, limit = 3, step = limit + 1) { const base = ev.detail * 2; "
            "let total = base; if (base > limit) { total = base - step; } else { total = base + step; } "
            "if (total > 4) { return 'high'; } else { return 'low'; } }\n";
        // Called below with 1, 2, 3 after the event: all is [1, 9, 3], so the result is 3 + 1 = 4
        // and the listener's test for more than 3 holds.
        script += "function count" + b + "(ev, ...parts) { const all = [parts[0], 9, parts.length]; return all.length + all[0]; }\n";
        // Called below with [1, 5] and {name: 'x'}: first is 1, second 5 and s falls back to 1.
        // rest keeps only m, so the result is 1 + 5 + 1 = 7, above the 6 tested there.
        script += "function pick" + b + "(ev, [first, second = 2], {name, size: s = 1}) { "
            "const {k, ...rest} = {k: first, m: second}; return k + rest.m + s; }\n";
        script += "function mark" + b + "(ev) { if (ev.type === 'input') { ev.target.setCustomValidity('Too short'); } }\n";
        for (int k = 0; k < 10; ++k) {
            // Wraps over the 50 inputs, so blocks 0, 5, 10 and 15 share f0 to f9.
            const std::string n = std::to_string((block * 10 + k) % 50);
            const std::string target = "document.getElementById('f" + n + "')";
            // Two helper listeners in each of 20 blocks and a third in the ten even ones make the
            // 50 counted in helperCalls.
            if (k < 2 || (k == 2 && block % 2 == 0)) {
                ++helperCalls;
                switch (k) {
                case 0:
                    script += target + ".addEventListener('input', (e) => { if (score" + b
                        + "(e) === 'high') { mark" + b + "(e); } });\n";
                    break;
                case 1:
                    script += target + ".addEventListener('change', (e) => { if (count" + b
                        + "(e, 1, 2, 3) > 3) { e.preventDefault(); } });\n";
                    break;
                default:
                    script += target + ".addEventListener('blur', function (event) { if (pick" + b
                        + "(event, [1, 5], {name: 'x'}) > 6) { event.stopPropagation(); } });\n";
                    break;
                }
                continue;
            }
            switch (k % 3) {
            case 0:
                script += target + ".addEventListener('input', (e) => { if (e.target.value === '') { e.preventDefault(); } });\n";
                break;
            case 1:
                // Passes the helper itself as the listener instead of calling it from a body. The
                // event name holds block and k, such as w0_4, so no two of these registrations
                // share one.
                script += "window.addEventListener('w" + b + "_" + std::to_string(k) + "', mark" + b + ");\n";
                break;
            default:
                script += target + ".addEventListener('focus', function (e) { e.stopPropagation(); });\n";
                break;
            }
        }
        // Stops at the first line that reaches 5000 characters, which over 20 blocks gives the 100
        // KB. The trailing comment repeats the text of a helper call at a place where it is no
        // call.
        for (int filler = 0; script.size() < 5000; ++filler)
            script += "var data" + b + "_" + std::to_string(filler) + " = [1, 2, 3].map(function (x) { return x * "
                + std::to_string(filler) + "; }); // score" + b + "(e) in a comment\n";
        page += script + "</script>\n";
    }
    std::printf("helper calls in listeners: %d\n", helperCalls);
    return page + "</body></html>";
}

// Mean wall time of one call in milliseconds. Whatever AWork creates and destroys is part of the
// time.
template <typename F>
double HelperBenchMilliseconds(int ARuns, F&& AWork)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < ARuns; ++i)
        AWork();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / ARuns;
}

}

int main()
{
    const std::string page = HelperBenchPage();
    size_t scriptBytes = 0;
    // Sums the text between the tags; 8 is the length of "<script>". It relies on every script
    // being closed, which HelperBenchPage ensures, and goes on from the closing tag.
    for (size_t at = 0; (at = page.find("<script>", at)) != std::string::npos;) {
        const size_t end = page.find("</script>", at);
        scriptBytes += end - at - 8;
        at = end;
    }
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadHtml(page);
    size_t lowered = 0;
    // Adds 1 for each body in which none of the three names occurs as text. Listeners that never
    // called a helper count too, and a remaining call of a mark helper is not looked for.
    for (const auto& listener : runtime.Listeners())
        lowered += listener.BodyText.find("score") == std::string::npos && listener.BodyText.find("count") == std::string::npos
            && listener.BodyText.find("pick") == std::string::npos;
    std::printf("page: %zu bytes, %zu bytes of script; %d live listeners, %zu without a helper call left\n", page.size(),
        scriptBytes, runtime.ListenerCount(), lowered);
    constexpr int runs = 50;
    // Includes freeing the document at the end of each run. A null result aborts the program, so a
    // failed parse is never timed as a fast one.
    const double parse = HelperBenchMilliseconds(runs, [&] {
        const auto document = ParseHtmlDocument(page);
        if (document == nullptr)
            std::abort();
    });
    const double load = HelperBenchMilliseconds(runs, [&] { runtime.LoadHtml(page); });
    std::printf("LoadHtml %.2f ms (goal < 20), ParseHtmlDocument %.2f ms, ratio %.1fx (goal <= 5)\n", load, parse,
        parse > 0 ? load / parse : 0.0);
    // The same load with the helper calls left as written: the lowering's share.
    THtmlViewerJavaScriptEventRuntime plain;
    // A separate runtime, so that the listeners of the first one keep their lowered bodies for the
    // listing at the end.
    plain.SetHelperLowering({});
    const double unlowered = HelperBenchMilliseconds(runs, [&] { plain.LoadHtml(page); });
    // The share is the difference of two separately measured means, so noise can push a small
    // value below zero.
    std::printf("LoadHtml without lowering %.2f ms: the lowering takes %.2f ms\n", unlowered, load - unlowered);
    // The variable only has to exist; its value is not read, and even an empty one prints the
    // bodies.
    if (std::getenv("VELMORA_BENCH_SHOW_BODIES") != nullptr)
        for (const auto& listener : runtime.Listeners())
            std::printf("%s\n", listener.BodyText.c_str());
    return 0;
}
