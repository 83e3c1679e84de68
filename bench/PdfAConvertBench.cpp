// The PDF/A converter's document steps over a generated 500-page document of 100,000
// objects, 500 of them ICCBased colour spaces whose profiles must be replaced (gray, RGB
// and CMYK by turns), with the ICC and device-colour sweep called for every object as the
// object step will call it: load, convert, sweep and a full save, against Ghostscript's
// PDF/A conversion (pdfwrite, -dPDFA=3) of the same file in the same run. Prints the medians
// of several runs, the ratio (ours / Ghostscript: the goal is at most 1) and how many
// profiles the run built (each once).
//
//   cmake --preset release && cmake --build --preset release --target PdfAConvertBench
//   build-release/bin/PdfAConvertBench

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"

#include "PdfBenchSupport.h"

using namespace velPdf;

namespace {

// A profile header that fits no colour space it is used with: class "mntr", the given
// space, 200 bytes.
std::string PdfABenchProfile(const char* ASpace)
{
    std::string p(200, '\0');
    p[8] = 2;
    p.replace(12, 4, "mntr");
    p.replace(16, 4, ASpace);
    return p;
}

std::string PdfABenchDocument(int APages, int AObjects)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    const char* spaces[3] = {"RGB ", "GRAY", "RGB "};
    const int wrongN[3] = {1, 3, 4};
    for (int p = 0; p < APages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        const std::string profile = PdfABenchProfile(spaces[p % 3]);
        const std::string content = "/CS0 cs 0.5 scn 10 10 100 100 re f /DeviceRGB CS";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources << /ColorSpace << /CS0 " + std::to_string(page + 2) + " 0 R >> >> >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
        objects.push_back("[/ICCBased " + std::to_string(page + 3) + " 0 R]");
        objects.push_back("<< /N " + std::to_string(wrongN[p % 3]) + " /Length " + std::to_string(profile.size()) + " >>\nstream\n" +
                          profile + "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>";
    while (static_cast<int>(objects.size()) < AObjects) {
        const size_t n = objects.size();
        objects.push_back("<< /Type /Filler /Index " + std::to_string(n) + " /Name (Item " + std::to_string(n) +
                          ") /Box [0 0 595.5 842] /Flag true >>");
    }
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}

int main()
{
    const std::string text = PdfABenchDocument(500, 100000);
    const TBytes input(text.begin(), text.end());
    char name[] = "/tmp/pdfa-bench-XXXXXX.pdf";
    const int fd = mkstemps(name, 4);
    if (fd < 0)
        return 1;
    close(fd);
    std::ofstream(name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

    std::vector<double> ours, theirs;
    size_t saved = 0;
    int builds = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = TpdfDocument::LoadFromBytes(input);
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(3, u'B')));
        converter.Run();
        for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
            TpdfObject* object = doc->GetObject(n);
            converter.FixIccProfiles(object, 0);
            converter.ScanDeviceSpaces(object, 0);
        }
        saved = doc->SaveToBytes().size();
        builds = converter.ProfileBuilds();
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        if (run < 3)
            theirs.push_back(PdfBench::TimeGhostscriptPdfA(3, name));
    }
    unlink(name);
    const double mine = PdfBench::Median(ours), peer = PdfBench::Median(theirs);
    std::printf("500 pages, 100000 objects, 500 profiles replaced: load, convert, sweep, save %.1f ms (%zu bytes); "
                "Ghostscript PDF/A-3 %.1f ms; ratio ours / Ghostscript: %.3f (goal at most 1); profiles built: %d\n",
                mine, saved, peer, peer > 0 ? mine / peer : 0.0, builds);
    return 0;
}
