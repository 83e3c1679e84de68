// TrueType subsets keeping glyph ids: DejaVu Sans keeping 300 glyphs (composites closed
// over), and a 65,000-glyph face built by fontTools keeping 2,000, against fontTools'
// subsetter (pyftsubset with --retain-gids, no layout tables) over the same glyphs in
// the same run. Prints the median time of several runs per tool, the ratio (peer time /
// our time: above 1 means we are faster) and the peak memory of each as a command
// (velpdf subset, GNU time's maximum resident set size).
//
//   cmake --preset release && cmake --build --preset release --target PdfSubsetBench velpdf
//   build-release/bin/PdfSubsetBench

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/TrueType.h"

#include "PdfBenchSupport.h"

using namespace velPdf;
using Clock = std::chrono::steady_clock;

namespace {

// Peak resident set of a command in KiB (GNU time).
long PeakKib(const std::string& ACommand, const std::string& ADir)
{
    const std::string out = ADir + "/rss.txt";
    if (std::system(("/usr/bin/time -f %M -o " + out + " " + ACommand + " >/dev/null 2>&1").c_str()) != 0)
        return -1;
    std::ifstream in(out);
    long kib = -1;
    in >> kib;
    return kib;
}

std::string Quote(const std::string& s) { return "'" + s + "'"; }

void Run(const std::string& AName, const std::string& AFont, size_t AKeep, const std::string& ADir, const std::string& AVelpdf)
{
    const int runs = 5;
    auto font = TpdfTrueType::LoadFromFile(AFont);
    // Glyph ids spread over the face, the way the text of a document picks them.
    std::vector<uint16_t> glyphs;
    const size_t step = std::max<size_t>(1, font->NumGlyphs() / AKeep);
    for (size_t g = 1; g < static_cast<size_t>(font->NumGlyphs()) && glyphs.size() < AKeep; g += step)
        glyphs.push_back(static_cast<uint16_t>(g));
    std::string list;
    for (uint16_t g : glyphs)
        list += (list.empty() ? "" : ",") + std::to_string(g);
    const std::string ours = ADir + "/ours.ttf", theirs = ADir + "/theirs.ttf";
    const std::string peer = "/usr/bin/python3 -m fontTools.subset " + Quote(AFont) + " --gids=" + list +
                             " --retain-gids --drop-tables+=GSUB,GPOS,GDEF,BASE,JSTF,MATH,kern --output-file=" + Quote(theirs);
    const std::string cli = AVelpdf + " subset " + Quote(AFont) + " " + list + " " + Quote(ours);
    std::vector<double> inProcess, command, fonttools;
    size_t size = 0;
    for (int r = 0; r < runs; ++r) {
        auto start = Clock::now();
        auto f = TpdfTrueType::LoadFromFile(AFont);
        size = f->Subset(glyphs).size();
        inProcess.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        command.push_back(PdfBench::TimeCommand(cli));
        fonttools.push_back(PdfBench::TimeCommand(peer));
    }
    std::printf("%s: %d glyphs, keeping %zu, subset %zu bytes\n", AName.c_str(), font->NumGlyphs(), glyphs.size(), size);
    std::printf("  ours in process %.1f ms, velpdf subset %.1f ms, pyftsubset %.1f ms\n", PdfBench::Median(inProcess), PdfBench::Median(command),
                PdfBench::Median(fonttools));
    std::printf("  ratio pyftsubset / velpdf subset: %.2f (in process: %.2f)\n", PdfBench::Median(fonttools) / PdfBench::Median(command),
                PdfBench::Median(fonttools) / PdfBench::Median(inProcess));
    std::printf("  peak memory: velpdf subset %ld KiB, pyftsubset %ld KiB, font file %ld KiB\n", PeakKib(cli, ADir),
                PeakKib(peer, ADir), static_cast<long>(font->Data().size() / 1024));
}

}

int main(int argc, char** argv)
{
    char dirTemplate[] = "/tmp/velpdf-subset-bench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    std::string self = argv[0];
    const std::string velpdf = self.substr(0, self.rfind('/') + 1) + "velpdf";
    (void)argc;
    Run("DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 300, dir, velpdf);
    const std::string big = dir + "/big.ttf";
    const std::string build = "/usr/bin/python3 " + Quote(std::string(VELMORA_SOURCE_DIR) + "/tests/velPdf/fonts/fonttools_peer.py") +
                              " glyphs " + Quote(big) + " 65000";
    if (std::system(build.c_str()) != 0)
        return 1;
    Run("65,000-glyph face", big, 2000, dir, velpdf);
    std::system(("rm -rf " + Quote(dir)).c_str());
    return 0;
}
