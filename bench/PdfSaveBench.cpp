// Load and full save (with object streams) of a generated 1,000-page PDF, against
// "qpdf --object-streams=generate" and "mutool clean" on the same file in the same run.
// Prints the median of several runs per tool and the ratios (peer time / our time:
// above 1 means we are faster).
//
//   cmake --preset release && cmake --build --preset release && build-release/bin/PdfSaveBench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"

#include "PdfBenchSupport.h"

using namespace velPdf;
using Clock = std::chrono::steady_clock;

int main()
{
    const int runs = 7;
    TBytes input = PdfBench::MakeTextDocument(1000);
    char dirTemplate[] = "/tmp/velpdf-bench-XXXXXX";
    std::string dir = mkdtemp(dirTemplate);
    std::string in = dir + "/in.pdf", outQpdf = dir + "/qpdf.pdf", outMutool = dir + "/mutool.pdf";
    FILE* f = std::fopen(in.c_str(), "wb");
    std::fwrite(input.data(), 1, input.size(), f);
    std::fclose(f);
    std::printf("input: 1000 pages, %zu bytes\n", input.size());

    std::vector<double> ours, oursPlain, qpdf, mutool;
    size_t outSize = 0;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        auto doc = TpdfDocument::LoadFromBytes(input);
        TpdfSaveOptions options;
        options.ObjectStreams = true;
        TBytes out = doc->SaveToBytes(options);
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        outSize = out.size();
        start = Clock::now();
        auto plain = TpdfDocument::LoadFromBytes(input);
        TBytes plainOut = plain->SaveToBytes();
        oursPlain.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        qpdf.push_back(PdfBench::TimeCommand("qpdf --object-streams=generate " + in + " " + outQpdf));
        mutool.push_back(PdfBench::TimeCommand("mutool clean " + in + " " + outMutool));
    }
    double o = PdfBench::Median(ours), p = PdfBench::Median(oursPlain), q = PdfBench::Median(qpdf), m = PdfBench::Median(mutool);
    std::printf("velPdf load + full save, object streams: %8.1f ms (%zu bytes)\n", o, outSize);
    std::printf("velPdf load + full save, default:        %8.1f ms\n", p);
    std::printf("qpdf --object-streams=generate:          %8.1f ms\n", q);
    std::printf("mutool clean:                            %8.1f ms\n", m);
    if (q > 0)
        std::printf("ratio qpdf / velPdf (object streams):  %.2f\n", q / o);
    if (m > 0)
        std::printf("ratio mutool / velPdf (object streams): %.2f\n", m / o);
    std::system(("rm -rf " + dir).c_str());
    return 0;
}
