// Parse throughput of the HTML parser (full fidelity and light) against gumbo, on the
// fixture corpus and on one generated 2 MB newsletter of 5,000 elements. Prints MB/s
// per parser and input, then the ratio ours / gumbo (above 1: we are faster).

#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "HtmlViewer/Parser/HtmlParser.h"

namespace {

struct TInput {
    std::string Name;
    std::string Html;
};

std::string GeneratedNewsletter()
{
    // 1,000 blocks of 5 elements (tr, td, p, a, b) with about 400 bytes of text each:
    // 5,000 elements, about 2 MB.
    std::string html = "<html><head><style>td{padding:4px}</style></head><body><table width=\"600\">";
    const std::string words = "Spring offers for your garden &amp; balcony &ndash; chairs, tables, lights and "
                              "more, all at prices that will surprise you. ";
    for (int i = 0; i < 1000; ++i) {
        html += "<tr><td class=\"col\" style=\"font-family:Arial\"><p>";
        for (int k = 0; k < 4; ++k)
            html += words;
        html += "<a href=\"https://example.com/item?id=" + std::to_string(i) + "&amp;ref=mail\"><b>Item "
            + std::to_string(i) + "</b></a>";
        for (int k = 0; k < 11; ++k)
            html += words;
        html += "</p></td></tr>\n";
    }
    html += "</table></body></html>";
    return html;
}

std::vector<TInput> LoadInputs()
{
    std::vector<TInput> inputs;
    std::string corpus;
    const std::string folder = std::string(VELMORA_SOURCE_DIR) + "/tests/HtmlViewer/corpus";
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        corpus.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    inputs.push_back({ "corpus", corpus });
    inputs.push_back({ "newsletter2MB", GeneratedNewsletter() });
    return inputs;
}

const std::vector<TInput>& Inputs()
{
    static const std::vector<TInput> inputs = LoadInputs();
    return inputs;
}

void BenchFull(benchmark::State& state, size_t index)
{
    const std::string& html = Inputs()[index].Html;
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlViewer::ParseHtmlTree(html, HtmlViewer::hpmFullFidelity));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}

void BenchLight(benchmark::State& state, size_t index)
{
    const std::string& html = Inputs()[index].Html;
    for (auto _ : state)
        benchmark::DoNotOptimize(HtmlViewer::ParseHtmlTreeLight(html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}

void BenchGumbo(benchmark::State& state, size_t index)
{
    const std::string& html = Inputs()[index].Html;
    for (auto _ : state) {
        GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
        benchmark::DoNotOptimize(output);
        gumbo_destroy_output(&kGumboDefaultOptions, output);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(html.size()));
}

// Collects seconds per iteration of every run, to print the ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> SecondsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                SecondsPerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}

int main(int argc, char** argv)
{
    const auto& inputs = Inputs();
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string& name = inputs[i].Name;
        benchmark::RegisterBenchmark(("full/" + name).c_str(), BenchFull, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("light/" + name).c_str(), BenchLight, i)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("gumbo/" + name).c_str(), BenchGumbo, i)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::cout << "\nThroughput ratio against gumbo (same bytes, same run; above 1 = faster than gumbo)\n";
    for (const auto& input : inputs) {
        const auto gumbo = reporter.SecondsPerIteration.find("gumbo/" + input.Name);
        if (gumbo == reporter.SecondsPerIteration.end())
            continue;
        const double megabytes = static_cast<double>(input.Html.size()) / 1e6;
        for (const char* mode : { "light", "full" }) {
            const auto ours = reporter.SecondsPerIteration.find(std::string(mode) + "/" + input.Name);
            if (ours == reporter.SecondsPerIteration.end())
                continue;
            // Times are in the benchmark's unit (ms): MB/s = MB / (ms / 1000).
            std::printf("  %-14s %-5s %8.1f MB/s  gumbo %8.1f MB/s  ratio %.2f\n", input.Name.c_str(), mode,
                megabytes / (ours->second / 1000.0), megabytes / (gumbo->second / 1000.0),
                gumbo->second / ours->second);
        }
    }
    return 0;
}
