// JPEG 2000 decoding of 20-megapixel images: RGB lossless (5/3 with RCT) and lossy (9/7
// with ICT), and gray lossless, each with 6 decomposition levels, 64x64 code-blocks and 4
// quality layers, made by opj_compress. Our PdfDecodeJpx in process against
// opj_decompress -threads 1 and grk_decompress -H 1 on the same files in the same run;
// the peers' time to write their output file is taken off (the time of copying a file of
// that size in the same folder). Prints the median of the runs in ms and megapixels per
// second, and our time over opj_decompress's (the goal: at most 2.5).
//
//   cmake --preset release && cmake --build --preset release --target PdfJpxBench
//   build-release/bin/PdfJpxBench [RUNS] [NAME-PART]   (only the images whose name holds NAME-PART)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Jpx/JpxHeaders.h"

#include "PdfBenchSupport.h"

using namespace velPdf;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int KWidth = 5472, KHeight = 3648; // 19.96 megapixels

std::string JpxBenchQuote(const std::string& s) { return "'" + s + "'"; }

// A photograph-like test image: smooth gradients, edges and some noise per channel.
void WriteJpxBenchImage(const std::string& APath, int AChannels)
{
    std::ofstream out(APath, std::ios::binary);
    out << (AChannels == 3 ? "P6" : "P5") << "\n" << KWidth << " " << KHeight << "\n255\n";
    std::vector<char> row(static_cast<size_t>(KWidth * AChannels));
    uint32_t noise = 12345;
    for (int y = 0; y < KHeight; ++y) {
        for (int x = 0; x < KWidth; ++x)
            for (int c = 0; c < AChannels; ++c) {
                noise = noise * 1103515245u + 12345u;
                int v = (x * (3 + c)) / 23 + (y * (5 - c)) / 17 + ((x / 97 + y / 61) % 2) * 40 + static_cast<int>(noise >> 28);
                row[static_cast<size_t>(x * AChannels + c)] = static_cast<char>(v % 256);
            }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

void RunJpxBench(const std::string& AName, const std::string& AInput, const std::string& AOptions, const std::string& ADir, int ARuns)
{
    const std::string code = ADir + "/image.j2k";
    const std::string ext = AInput.ends_with(".ppm") ? ".ppm" : ".pgm";
    if (std::system(("opj_compress -i " + JpxBenchQuote(AInput) + " -o " + JpxBenchQuote(code) + " -n 7 -b 64,64 " + AOptions + " >/dev/null 2>&1").c_str()) != 0) {
        std::printf("%s: opj_compress failed\n", AName.c_str());
        return;
    }
    std::ifstream in(code, std::ios::binary);
    const TBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string opjOut = ADir + "/opj" + ext, grkOut = ADir + "/grk" + ext, copy = ADir + "/copy" + ext;
    const std::string opj = "opj_decompress -threads 1 -i " + JpxBenchQuote(code) + " -o " + JpxBenchQuote(opjOut);
    const std::string grk = "grk_decompress -H 1 -i " + JpxBenchQuote(code) + " -o " + JpxBenchQuote(grkOut);
    std::vector<double> ours, theirs, grok;
    for (int r = 0; r < ARuns; ++r) {
        const auto start = Clock::now();
        TpdfJpxImage image = PdfDecodeJpx(data);
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (image.Width != KWidth)
            std::printf("%s: wrong width %d\n", AName.c_str(), image.Width);
        const double opjMs = PdfBench::TimeCommand(opj);
        const double writeOpj = PdfBench::TimeCommand("cp " + JpxBenchQuote(opjOut) + " " + JpxBenchQuote(copy));
        theirs.push_back(opjMs - writeOpj);
        const double grkMs = PdfBench::TimeCommand(grk);
        const double writeGrk = PdfBench::TimeCommand("cp " + JpxBenchQuote(grkOut) + " " + JpxBenchQuote(copy));
        grok.push_back(grkMs - writeGrk);
    }
    const double mp = KWidth * static_cast<double>(KHeight) / 1e6;
    const double o = PdfBench::Median(ours), p = PdfBench::Median(theirs), g = PdfBench::Median(grok);
    std::printf("%s (%zu KiB): ours %.0f ms (%.1f MP/s), opj_decompress %.0f ms (%.1f MP/s), grk_decompress %.0f ms (%.1f MP/s); "
                "ours / opj_decompress %.2f (goal at most 2.5)\n",
                AName.c_str(), data.size() / 1024, o, mp / o * 1000, p, mp / p * 1000, g, mp / g * 1000, o / p);
}

}

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const std::string only = argc > 2 ? argv[2] : "";
    auto wanted = [&](const std::string& AName) { return AName.find(only) != std::string::npos; };
    char dirTemplate[] = "/tmp/velpdf-jpx-bench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    WriteJpxBenchImage(dir + "/rgb.ppm", 3);
    WriteJpxBenchImage(dir + "/gray.pgm", 1);
    if (wanted("RGB 5/3 RCT lossless"))
        RunJpxBench("RGB 5/3 RCT lossless", dir + "/rgb.ppm", "-r 40,20,10,1", dir, runs);
    if (wanted("RGB 9/7 ICT lossy"))
        RunJpxBench("RGB 9/7 ICT lossy", dir + "/rgb.ppm", "-I -r 80,40,20,10", dir, runs);
    if (wanted("Gray 5/3 lossless"))
        RunJpxBench("Gray 5/3 lossless", dir + "/gray.pgm", "-r 40,20,10,1", dir, runs);
    std::filesystem::remove_all(dir);
    return 0;
}
