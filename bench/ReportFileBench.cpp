// Report files: SaveToString and LoadFromString of a report with 10,000 and 20,000 text
// objects against json.dumps and json.loads of Debian's python3 over the same text, and an
// embedded font of 10 MB (zlib level 9, then Base64, and back) against python's zlib and
// base64 modules, all in the same run.
// Goals: files at most 3x python and at most 2.2x growth from 10,000 to 20,000 objects;
// fonts at most 1.5x python.

#include "Core/Base64.h"
#include "velReport/Storage/ReportStorage.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velReport;
using Clock = std::chrono::steady_clock;

namespace {

// Times saving, loading and font packing in this process, writes the same bytes to a folder named
// after the process id, and lets Python time its own counterpart on them. main handles the two
// report sizes first and the font last, and compares medians so that one slow run does not shift a
// ratio. A Python run without usable numbers ends main with exit code 1, while a missed goal is
// only printed.
double Median(std::vector<double> AValues)
{
    std::sort(AValues.begin(), AValues.end());
    return AValues[AValues.size() / 2];
}

double MsSince(Clock::time_point AStart)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - AStart).count();
}

// Puts 100 texts on each band, so 10,000 objects become 100 bands. The division drops a remainder:
// 10,050 would still give 10,000 objects.
std::unique_ptr<TvrReport> BenchReport(int AObjects)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrPage* page = report->GetPage(0);
    for (int b = 0; b < AObjects / 100; ++b) {
        TvrBand* band = page->AddBand(bkMasterData, 10000);
        for (int o = 0; o < 100; ++o) {
            auto* text = band->AddObject<TvrTextObject>();
            text->SetText("[kunden.Name] Zeile " + std::to_string(o) + " äöü");
            text->SetBounds(o * 1000, 500, 40000, 6000);
        }
    }
    return report;
}

// Runs the python snippet on the file and reads the milliseconds it prints.
std::vector<double> BenchPython(const std::string& AScript, const std::string& APath)
{
    // The script stands between single quotes for the shell, so it may hold double quotes and line
    // breaks but no single quote. The path is not quoted and must stay free of spaces and shell
    // characters.
    const std::string command = "/usr/bin/python3 -c '" + AScript + "' " + APath;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<double> values;
    double a = 0, b = 0;
    // Both numbers must be read, otherwise the vector stays empty; main tests for a size of 2
    // before it uses the values.
    if (pipe != nullptr && std::fscanf(pipe, "%lf %lf", &a, &b) == 2)
        values = {a, b};
    if (pipe != nullptr)
        pclose(pipe);
    return values;
}

}

int main()
{
    const std::string folder = "/tmp/velreport-bench-" + std::to_string(getpid());
    std::string mkdir = "mkdir -p " + folder;
    if (std::system(mkdir.c_str()) != 0)
        return 1;
    double ourTotal[2] = {0, 0};
    for (int n : {10000, 20000}) {
        std::unique_ptr<TvrReport> report = BenchReport(n);
        std::vector<double> saves, loads;
        std::string text;
        // An odd number of runs has a true middle value: Median takes index 5 / 2 = 2, the same
        // place as sorted(...)[2] in the script.
        for (int run = 0; run < 5; ++run) {
            auto start = Clock::now();
            text = TvrReportStorage::SaveToString(*report);
            saves.push_back(MsSince(start));
            start = Clock::now();
            std::unique_ptr<TvrReport> loaded = TvrReportStorage::LoadFromString(text);
            // The time is taken while the loaded report still exists, so freeing it is not
            // counted.
            loads.push_back(MsSince(start));
        }
        const std::string path = folder + "/report.json";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // Python opens it.
        std::ofstream(path, std::ios::binary) << text;
        std::vector<double> python = BenchPython(
            "import json,sys,time\n"
            "t=open(sys.argv[1],encoding=\"utf-8\").read()\n"
            "ls=[];ds=[]\n"
            "for i in range(5):\n"
            "  a=time.perf_counter();d=json.loads(t);ls.append(time.perf_counter()-a)\n"
            "  a=time.perf_counter();json.dumps(d,indent=2,ensure_ascii=False);ds.append(time.perf_counter()-a)\n"
            "print(sorted(ds)[2]*1000, sorted(ls)[2]*1000)\n",
            path);
        if (python.size() != 2)
            return 1;
        double ours = Median(saves) + Median(loads), theirs = python[0] + python[1];
        // The comparison gives index 0 for 10,000 objects and 1 for 20,000; the growth line after
        // the loop divides the two.
        ourTotal[n == 20000] = ours;
        std::printf("report file, %d objects, %.1f MB\n", n, text.size() / 1e6);
        std::printf("  SaveToString %.1f ms, LoadFromString %.1f ms; python json.dumps %.1f ms, json.loads %.1f ms\n",
                    Median(saves), Median(loads), python[0], python[1]);
        std::printf("  ratio save+load / python dumps+loads: %.2f (goal: at most 3.00)\n", ours / theirs);
    }
    std::printf("  growth 10,000 -> 20,000 objects: %.2f (goal: at most 2.20)\n", ourTotal[1] / ourTotal[0]);

    // A 10 MB font: a real font repeated, so it compresses as fonts do.
    std::ifstream fontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    std::string one((std::istreambuf_iterator<char>(fontFile)), std::istreambuf_iterator<char>());
    std::string font;
    // Without the empty test a missing font file would keep this loop running forever. A file of
    // 700,000 bytes would be appended 15 times to 10,500,000 and then cut to 10,000,000.
    while (!one.empty() && font.size() < 10'000'000)
        font += one;
    font.resize(std::min<size_t>(font.size(), 10'000'000));
    const std::string fontPath = folder + "/font.bin";
    std::ofstream(fontPath, std::ios::binary) << font;
    std::vector<double> times;
    for (int run = 0; run < 3; ++run) {
        auto start = Clock::now();
        std::string encoded = Velmora::Core::Base64Encode(VrZlibCompress(font));
        std::string packed, back, error;
        // Evaluated left to right: inflating runs only on bytes that were decoded, and the
        // comparison only on bytes that were inflated.
        if (!VrTryDecodeBase64(encoded, packed) || !VrZlibInflate(packed, VrMaxEmbeddedFontSize, back, error) ||
            back != font)
            return 1;
        times.push_back(MsSince(start));
    }
    // The script prints the encoded length as the second number that BenchPython demands; the
    // ratio uses just the first.
    std::vector<double> python = BenchPython(
        "import zlib,base64,sys,time\n"
        "d=open(sys.argv[1],\"rb\").read()\n"
        "ts=[]\n"
        "for i in range(3):\n"
        "  a=time.perf_counter();e=base64.b64encode(zlib.compress(d,9));b=zlib.decompress(base64.b64decode(e))\n"
        "  ts.append(time.perf_counter()-a)\n"
        "print(sorted(ts)[1]*1000, len(e))\n",
        fontPath);
    if (python.size() != 2)
        return 1;
    std::printf("embedded font, 10 MB\n");
    std::printf("  compress+Base64 and back %.1f ms; python zlib+base64 %.1f ms\n", Median(times), python[0]);
    std::printf("  ratio / python: %.2f (goal: at most 1.50)\n", Median(times) / python[0]);
    std::string clean = "rm -rf " + folder;
    return std::system(clean.c_str()) == 0 ? 0 : 1;
}
