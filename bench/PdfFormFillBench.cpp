// 500 text fields on 20 pages of a generated form: SetText of every field, Finish, Flatten
// and a full save, against qpdf --generate-appearances --flatten-annotations=all of the
// same input (its fields already hold the values) in the same run. Prints the median of
// several runs, the ratio (qpdf time / ours: above 1 means we are faster; the goal is
// under 1 s and at most 3x, a ratio of 0.33 or more) and the work counters: annotation
// maps built and /Annots items visited by the widget page look-ups, and the table scans
// of ObjectNumber.
//
//   cmake --preset release && cmake --build --preset release --target PdfFormFillBench
//   build-release/bin/PdfFormFillBench

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"
#include "velPdf/Draw/Forms.h"

#include "PdfBenchSupport.h"

using namespace velPdf;

namespace {

std::string FormBenchPdf(int APages, int APerPage)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "", "",
                                        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    std::string kids, fields;
    for (int p = 0; p < APages; ++p) {
        const int pageNum = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(pageNum) + " 0 R ";
        objects.push_back("");
        std::string annots;
        for (int k = 0; k < APerPage; ++k) {
            const int num = static_cast<int>(objects.size()) + 1;
            const int y = 810 - 32 * k;
            objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T (f" + std::to_string(p) + "_" + std::to_string(k) +
                              ") /V (Value " + std::to_string(p * APerPage + k) + ") /Rect [50 " + std::to_string(y - 20) + " 300 " +
                              std::to_string(y) + "] /P " + std::to_string(pageNum) + " 0 R >>");
            annots += std::to_string(num) + " 0 R ";
            fields += std::to_string(num) + " 0 R ";
        }
        objects[pageNum - 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Annots [" + annots + "] >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>";
    objects[2] = "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) /NeedAppearances true /DR << /Font << /Helv 4 0 R >> >> >>";
    std::string out = "%PDF-1.7\n";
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
    out += "trailer\n<</Size " + std::to_string(objects.size() + 1) + "/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}

int main()
{
    const std::string pdf = FormBenchPdf(20, 25);
    char dirTemplate[] = "/tmp/velpdf-formbench-XXXXXX";
    const std::string dir = mkdtemp(dirTemplate);
    const std::string in = dir + "/form.pdf";
    std::ofstream(in, std::ios::binary) << pdf;
    const TBytes bytes(pdf.begin(), pdf.end());
    const int runs = 5;
    std::vector<double> ours, peer;
    TpdfFormWork work{};
    int64_t scans = 0;
    size_t saved = 0;
    for (int r = 0; r < runs; ++r) {
        const TpdfFormWork before = PdfFormWork();
        const auto start = std::chrono::steady_clock::now();
        auto doc = TpdfDocument::LoadFromBytes(bytes);
        TpdfFormFiller filler(doc.get(), nullptr);
        for (const auto& f : PdfReadFields(doc.get()))
            filler.SetText(f.FullName, "Filled " + f.FullName);
        filler.Finish();
        filler.Flatten();
        saved = doc->SaveToBytes().size();
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        const TpdfFormWork after = PdfFormWork();
        work = {after.PageMaps - before.PageMaps, after.AnnotItems - before.AnnotItems};
        scans = doc->ObjectNumberScans();
        peer.push_back(PdfBench::TimeCommand("qpdf --generate-appearances --flatten-annotations=all '" + in + "' '" + dir + "/qpdf.pdf'"));
    }
    std::printf("500 text fields on 20 pages: set, finish, flatten, save %.1f ms (%zu bytes); qpdf %.1f ms; ratio qpdf / ours: %.2f\n",
                PdfBench::Median(ours), saved, PdfBench::Median(peer), PdfBench::Median(peer) / PdfBench::Median(ours));
    std::printf("work: %lld annotation maps, %lld /Annots items visited, %lld ObjectNumber table scans\n", static_cast<long long>(work.PageMaps),
                static_cast<long long>(work.AnnotItems), static_cast<long long>(scans));
    std::system(("rm -rf '" + dir + "'").c_str());
    return 0;
}
