// Parse throughput of the HTML parser (full fidelity and light) against gumbo, on the
// fixture corpus and on one generated 2 MB newsletter of 5,000 elements. Prints MB/s
// per parser and input, then the ratio ours / gumbo (above 1: we are faster). Then the
// hostile shapes (formatting elements reconstructed in every paragraph, paragraphs and
// tables fostered in turn) at N and 2N, each beside ordinary markup of the same size
// parsed in the same run: time and peak heap of one full-fidelity parse.

#include <benchmark/benchmark.h>
#include <gumbo.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "HtmlViewer/Parser/HtmlParser.h"

// Live and peak heap bytes, counted by the replaced operators new and delete.
namespace ParserBenchHeap {
std::atomic<int64_t> Live { 0 };
std::atomic<int64_t> Peak { 0 };
}

void* operator new(std::size_t ASize)
{
    void* block = std::malloc(ASize == 0 ? 1 : ASize);
    if (block == nullptr)
        throw std::bad_alloc();
    const int64_t live = ParserBenchHeap::Live.fetch_add(static_cast<int64_t>(malloc_usable_size(block))) + static_cast<int64_t>(malloc_usable_size(block));
    int64_t peak = ParserBenchHeap::Peak.load();
    while (live > peak && !ParserBenchHeap::Peak.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void* operator new[](std::size_t ASize) { return operator new(ASize); }

void operator delete(void* ABlock) noexcept
{
    if (ABlock != nullptr)
        ParserBenchHeap::Live.fetch_sub(static_cast<int64_t>(malloc_usable_size(ABlock)));
    std::free(ABlock);
}

void operator delete[](void* ABlock) noexcept { operator delete(ABlock); }
void operator delete(void* ABlock, std::size_t) noexcept { operator delete(ABlock); }
void operator delete[](void* ABlock, std::size_t) noexcept { operator delete(ABlock); }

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

std::string Repeated(std::string_view AText, size_t ABytes)
{
    std::string out;
    while (out.size() < ABytes)
        out += AText;
    return out;
}

// 500 formatting elements of distinct attributes closed by a paragraph's end tag, then
// short paragraphs: the reconstruction would make all 500 again in each.
std::string ReconstructedFormatting(size_t ABytes)
{
    std::string html = "<p>";
    for (int i = 0; i < 500; ++i)
        html += "<b class=c" + std::to_string(i) + ">";
    html += "</p>";
    return html + Repeated("<p>x</p>", ABytes - std::min(ABytes, html.size()));
}

std::string TablesFosteredInTurn(size_t ABytes)
{
    return Repeated("<p><table><p><table>", ABytes);
}

// Ordinary markup of the same size: paragraphs with a little formatting.
std::string OrdinaryMarkup(size_t ABytes)
{
    return Repeated("<p>Spring offers for your <b>garden</b> &amp; balcony, <i>chairs</i> and tables.</p>\n", ABytes);
}

struct TParseCost {
    double Seconds;
    double PeakMegabytes;
};

TParseCost MeasureParse(const std::string& AHtml)
{
    const int64_t before = ParserBenchHeap::Live.load();
    ParserBenchHeap::Peak.store(before);
    const auto start = std::chrono::steady_clock::now();
    {
        auto tree = HtmlViewer::ParseHtmlTree(AHtml, HtmlViewer::hpmFullFidelity);
        benchmark::DoNotOptimize(tree);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return { seconds, static_cast<double>(ParserBenchHeap::Peak.load() - before) / 1e6 };
}

void PrintHostileShapes()
{
    std::cout << "\nHostile shapes at N and 2N beside ordinary markup of the same size (one full parse)\n";
    const struct {
        const char* Name;
        std::string (*Make)(size_t);
        size_t Bytes;
    } shapes[] = { { "reconstructed formatting", ReconstructedFormatting, 133000 },
        { "tables fostered in turn", TablesFosteredInTurn, 800000 } };
    for (const auto& shape : shapes) {
        for (const size_t bytes : { shape.Bytes, 2 * shape.Bytes }) {
            const TParseCost hostile = MeasureParse(shape.Make(bytes));
            const TParseCost ordinary = MeasureParse(OrdinaryMarkup(bytes));
            std::printf("  %-25s %8zu bytes  %8.3f s %8.1f MB   ordinary %8.3f s %8.1f MB   ratio %.2f\n", shape.Name,
                bytes, hostile.Seconds, hostile.PeakMegabytes, ordinary.Seconds, ordinary.PeakMegabytes,
                hostile.Seconds / ordinary.Seconds);
        }
    }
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
    PrintHostileShapes();
    return 0;
}
