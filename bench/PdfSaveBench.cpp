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

using namespace velPdf;
using Clock = std::chrono::steady_clock;

namespace {

TBytes MakeDocument(int APages)
{
    TpdfDocument doc;
    auto font = std::make_unique<TpdfDict>();
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Helvetica");
    int32_t fontNum = doc.AddObject(std::move(font));
    for (int i = 0; i < APages; ++i) {
        TpdfPage* page = doc.InsertPage(i, TpdfRect::Create(0, 0, 595, 842));
        auto fonts = std::make_unique<TpdfDict>();
        fonts->PutRef("F1", fontNum, 0);
        page->ResourcesForWrite()->Put("Font", std::move(fonts));
        std::string content = "BT /F1 12 Tf 72 770 Td 14 TL\n";
        for (int line = 0; line < 40; ++line)
            content += "(Page " + std::to_string(i + 1) + " line " + std::to_string(line + 1) + " of the generated benchmark text) '\n";
        content += "ET\n";
        page->SetContentData(TBytes(content.begin(), content.end()), true);
    }
    return doc.SaveToBytes();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double TimeCommand(const std::string& ACommand)
{
    auto start = Clock::now();
    if (std::system((ACommand + " >/dev/null 2>&1").c_str()) != 0)
        return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}

int main()
{
    const int runs = 7;
    TBytes input = MakeDocument(1000);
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
        qpdf.push_back(TimeCommand("qpdf --object-streams=generate " + in + " " + outQpdf));
        mutool.push_back(TimeCommand("mutool clean " + in + " " + outMutool));
    }
    double o = Median(ours), p = Median(oursPlain), q = Median(qpdf), m = Median(mutool);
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
