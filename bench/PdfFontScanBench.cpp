// The first scan of the installed font folders (fontconfig's folders and the XDG user
// folder, as the process-wide index scans them) against fc-scan of the same folders in
// the same run. Prints the median of several runs, the faces found and the ratio
// (fc-scan time / our time: above 1 means we are faster; the goal is at most 1x, that is
// a ratio of 1 or more).
//
//   cmake --preset release && cmake --build --preset release --target PdfFontScanBench
//   build-release/bin/PdfFontScanBench

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "velPdf/Draw/SystemFonts.h"

#include "PdfBenchSupport.h"

using namespace velPdf;

int main()
{
    const std::vector<std::string> folders = TpdfSystemFonts::FontFolders();
    std::string args;
    for (const auto& f : folders)
        args += " '" + f + "'";
    const int runs = 7;
    std::vector<double> ours, peer;
    size_t faces = 0;
    for (int r = 0; r < runs; ++r) {
        const auto start = std::chrono::steady_clock::now();
        TpdfSystemFonts index(folders);
        faces = index.Faces().size();
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        peer.push_back(PdfBench::TimeCommand("fc-scan --format '%{family}\\n'" + args));
    }
    std::printf("font folders:");
    for (const auto& f : folders)
        std::printf(" %s", f.c_str());
    std::printf("\nfaces found: %zu\n", faces);
    std::printf("first scan %.1f ms, fc-scan %.1f ms, ratio fc-scan / ours: %.2f\n", PdfBench::Median(ours), PdfBench::Median(peer),
                PdfBench::Median(peer) / PdfBench::Median(ours));
    return 0;
}
