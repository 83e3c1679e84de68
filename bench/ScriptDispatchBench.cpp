// Listener dispatch against node on the same bodies, in the same run.
//   1. One "input" dispatch to 10 small listeners (bindings, an if, a loop of 10, a
//      preventDefault): mean time per dispatch over 1,000 dispatches, against node
//      running the same bodies as precompiled vm.Script functions in one context, timed
//      inside node over 1,000 runs. Goal: at most 20x node's time and under 1 ms.
//   2. 50 listeners each running a 1,024-iteration loop of Set and Map operations in
//      one dispatch: the dispatch's wall time against its 50 ms deadline (goal: at most
//      1.2x), whether it finishes or stops its listeners; node's time for the same
//      bodies beside it.
// Printed as ratios; nothing is asserted. --profile runs only the first part, 20,000
// times, without node.

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Script/EventRuntime.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace HtmlViewer;

namespace {

std::vector<std::string> DispatchBenchSmallBodies()
{
    std::vector<std::string> bodies;
    for (int k = 0; k < 10; ++k) {
        bodies.push_back("let n = " + std::to_string(k) + "; let s = 'ab'; for (let i = 0; i < 10; i++) { n += i; } "
            "if (n > " + std::to_string(40 + k) + ") { e.preventDefault(); } let t = s + n; log(t);");
    }
    return bodies;
}

std::vector<std::string> DispatchBenchHeavyBodies()
{
    std::vector<std::string> bodies;
    for (int k = 0; k < 50; ++k)
        bodies.push_back("const s = new Set([1, 2, 3, " + std::to_string(k) + "]); const m = new Map([['a', 1]]); "
            "let c = 0; for (let i = 0; i < 1024; i++) { if (s.has(i)) { c++; } let r = m.set('a', i); } log(c);");
    return bodies;
}

// Node's mean time per dispatch in microseconds for the given bodies, over ARuns runs.
double DispatchBenchNodeMicros(const std::vector<std::string>& ABodies, int ARuns)
{
    const auto path = std::filesystem::temp_directory_path() / ("velmora-dispatch-bench-" + std::to_string(getpid()) + ".js");
    {
        std::ofstream out(path);
        out << "const vm = require('vm');\nconst context = vm.createContext({ log() {} });\nconst bodies = [\n";
        for (const auto& body : ABodies) {
            std::string quoted;
            for (const char c : body)
                quoted += c == '\'' ? std::string("\\'") : c == '\\' ? std::string("\\\\") : std::string(1, c);
            out << "  '" << quoted << "',\n";
        }
        out << "];\nconst listeners = bodies.map((b) => new vm.Script('(function (e) { ' + b + ' })').runInContext(context));\n"
               "function run() {\n  const state = { prevented: false };\n"
               "  const e = { type: 'input', detail: 0, bubbles: true, cancelable: true, composed: false, isTrusted: true,\n"
               "    preventDefault() { state.prevented = true; }, stopPropagation() {}, stopImmediatePropagation() {},\n"
               "    target: { setCustomValidity() {} }, currentTarget: { setCustomValidity() {} } };\n"
               "  for (const f of listeners) f(e);\n  return state.prevented;\n}\n"
               "for (let i = 0; i < 50; ++i) run();\n"
               "const start = process.hrtime.bigint();\n"
               "for (let i = 0; i < " << ARuns << "; ++i) run();\n"
               "console.log(Number(process.hrtime.bigint() - start) / 1000 / " << ARuns << ");\n";
    }
    FILE* pipe = ::popen(("node " + path.string()).c_str(), "r");
    double micros = -1;
    if (pipe != nullptr) {
        if (std::fscanf(pipe, "%lf", &micros) != 1)
            micros = -1;
        ::pclose(pipe);
    }
    std::filesystem::remove(path);
    return micros;
}

} // namespace

int main(int argc, char** argv)
{
    // --profile: only the small dispatch, many times, for a profiler.
    const bool profile = argc > 1 && std::string(argv[1]) == "--profile";
    auto document = THtmlDomDocument::Parse("<form id=f><input id=i></form>");
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadDocument("<form id=f><input id=i></form>", document->Root());
    uint64_t input = 0;
    runtime.TryFindElementNodeId("i", input);
    const auto small = DispatchBenchSmallBodies();
    for (size_t k = 0; k < small.size(); ++k)
        runtime.AddListener(input, "input", "cb" + std::to_string(k), "e", small[k], "", "", static_cast<int32_t>(k));

    THtmlViewerDomEventResult result;
    for (int i = 0; i < 50; ++i)
        runtime.DispatchEvent("input", input, true, true, result);
    const int runs = profile ? 20000 : 1000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
        runtime.DispatchEvent("input", input, true, true, result);
    const double ours = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / runs;
    if (profile) {
        std::printf("small: ours %.1f us per dispatch\n", ours);
        return 0;
    }
    const double node = DispatchBenchNodeMicros(small, runs);
    std::printf("small: %zu listeners, %zu invoked, prevented=%d\n", small.size(), result.Invocations.size(),
        result.DefaultPrevented ? 1 : 0);
    std::printf("small: ours %.1f us per dispatch (goal < 1000), node %.2f us, ratio %.1fx (goal <= 20)\n", ours, node,
        node > 0 ? ours / node : 0.0);

    THtmlViewerJavaScriptEventRuntime heavyRuntime;
    heavyRuntime.LoadDocument("<form id=f><input id=i></form>", document->Root());
    const auto heavy = DispatchBenchHeavyBodies();
    for (size_t k = 0; k < heavy.size(); ++k)
        heavyRuntime.AddListener(input, "input", "cb" + std::to_string(k), "e", heavy[k], "", "", static_cast<int32_t>(k));
    const auto heavyStart = std::chrono::steady_clock::now();
    heavyRuntime.DispatchEvent("input", input, true, true, result);
    const double heavyMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - heavyStart).count();
    const double heavyNode = DispatchBenchNodeMicros(heavy, 20) / 1000.0;
    std::printf("heavy: %zu listeners, %zu invoked; %s\n", heavy.size(), result.Invocations.size(),
        result.DiagnosticText.c_str());
    std::printf("heavy: ours %.1f ms = %.2fx the %lld ms deadline (goal <= 1.2), node %.2f ms\n", heavyMs,
        heavyMs / double(THtmlViewerJavaScriptEventRuntime::DispatchDeadlineMs),
        static_cast<long long>(THtmlViewerJavaScriptEventRuntime::DispatchDeadlineMs), heavyNode);
    return 0;
}
