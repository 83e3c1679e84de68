// Text of every page of a generated 1,000-page PDF (the save benchmark's document),
// against "pdftotext" of the same file in the same run. Prints the median of several runs
// and the ratio (pdftotext time / our time: above 1 means we are faster) and how many
// fonts the cache modelled.
//
//   cmake --preset release && cmake --build --preset release && build-release/bin/PdfTextBench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"
#include "velPdf/Font.h"
#include "velPdf/Text.h"

#include "PdfBenchSupport.h"

using namespace velPdf;
using Clock = std::chrono::steady_clock;

int main()
{
    const int runs = 5;
    TBytes input = PdfBench::MakeTextDocument(1000);
    char dirTemplate[] = "/tmp/velpdf-bench-XXXXXX";
    std::string dir = mkdtemp(dirTemplate);
    std::string in = dir + "/in.pdf";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    std::printf("input: 1000 pages, %zu bytes\n", input.size());

    std::vector<double> ours, poppler;
    size_t chars = 0;
    int fonts = 0;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        auto doc = TpdfDocument::LoadFromBytes(input);
        TpdfTextExtractor extractor(doc.get());
        chars = 0;
        for (int i = 0; i < doc->PageCount(); ++i)
            chars += extractor.Extract(doc->GetPage(i))->Text16().size();
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        fonts = extractor.Fonts()->Count();
        poppler.push_back(PdfBench::TimeCommand("pdftotext " + in + " " + dir + "/out.txt"));
    }
    const double o = PdfBench::Median(ours), p = PdfBench::Median(poppler);
    std::printf("velPdf load + text of every page: %8.1f ms (%zu UTF-16 units, fonts modelled: %d)\n", o, chars, fonts);
    std::printf("pdftotext:                        %8.1f ms\n", p);
    if (p > 0)
        std::printf("ratio pdftotext / velPdf: %.2f\n", p / o);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
