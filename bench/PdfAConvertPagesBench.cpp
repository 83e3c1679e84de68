// The PDF/A converter, every step built so far, over a generated 500-page report: text in an
// embedded Liberation Sans, vector graphics, 200 distinct images, a form and a tiling pattern
// shared by every page, Flate-compressed content streams without violations. Load, convert
// to part 3 and save, against Ghostscript's PDF/A conversion (pdfwrite, -dPDFA=3) of the same
// file in the same run. Prints the medians, milliseconds per page, the ratio (ours /
// Ghostscript: the goal is at most 1) and how many
// page content streams came out byte for byte as they went in (the goal: all 500, as no clean
// stream is decoded and compressed again), and how many content streams the walk read
// (500 pages, the form, the pattern).
//
//   cmake --preset release && cmake --build --preset release --target PdfAConvertPagesBench
//   build-release/bin/PdfAConvertPagesBench

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/TrueType.h"

#include "PdfBenchSupport.h"

using namespace velPdf;

namespace {

std::string ConvertPagesBenchRead(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ConvertPagesBenchStream(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

std::string ConvertPagesBenchFlate(const std::string& AData, const std::string& AExtra = {})
{
    const TBytes packed = PdfDeflate(TBytes(AData.begin(), AData.end()));
    return ConvertPagesBenchStream(std::string(packed.begin(), packed.end()), "/Filter /FlateDecode " + AExtra);
}

constexpr int ConvertPagesBenchPages = 500;
constexpr int ConvertPagesBenchImages = 200;

// The document, and the object number of each page's content stream.
std::string ConvertPagesBenchDocument(std::vector<int>& AContents)
{
    const std::string file = ConvertPagesBenchRead("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
    TpdfTrueType tt(TBytes(file.begin(), file.end()));
    std::string widths = "[";
    for (uint32_t c = 32; c <= 126; ++c) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f ", tt.Advance1000(tt.GlyphIndex(c)));
        widths += buf;
    }
    widths += "]";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "",
        "<< /Type /Font /Subtype /TrueType /BaseFont /LiberationSans /FirstChar 32 /LastChar 126 /Widths " + widths +
            " /Encoding /WinAnsiEncoding /FontDescriptor 4 0 R >>",
        "<< /Type /FontDescriptor /FontName /LiberationSans /Flags 32 /FontBBox [-544 -303 1302 980] /ItalicAngle 0 /Ascent 905 "
        "/Descent -212 /CapHeight 729 /StemV 80 /FontFile2 5 0 R >>",
        ConvertPagesBenchFlate(file, "/Length1 " + std::to_string(file.size())),
        // 6: the shared form (a logo), 7: the shared tiling pattern.
        ConvertPagesBenchFlate("q 0.8 0.1 0.1 rg 0 0 40 40 re f 1 1 1 RG 2 w 5 5 m 35 35 l S Q BT /F1 8 Tf 2 44 Td (Velmora) Tj ET",
                          "/Type /XObject /Subtype /Form /BBox [0 0 40 52] /Resources << /Font << /F1 3 0 R >> >>"),
        ConvertPagesBenchFlate("0.9 0.9 0.95 rg 0 0 4 4 re f 0.7 0.7 0.8 rg 4 4 4 4 re f",
                          "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << >>"),
    };
    std::vector<int> images;
    for (int i = 0; i < ConvertPagesBenchImages; ++i) {
        std::string pixels;
        for (int p = 0; p < 48 * 48; ++p)
            pixels += std::string{static_cast<char>(p + i), static_cast<char>(p / 9 + i * 3), static_cast<char>(255 - p / 9)};
        objects.push_back(ConvertPagesBenchFlate(pixels, "/Type /XObject /Subtype /Image /Width 48 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8"));
        images.push_back(static_cast<int>(objects.size()));
    }
    std::string kids;
    AContents.clear();
    for (int p = 0; p < ConvertPagesBenchPages; ++p) {
        const int page = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(page) + " 0 R ";
        std::string content = "q /P0 cs /Pattern cs /Pt scn 0 800 595 42 re f Q\nq 1 0 0 1 520 795 cm /Logo Do Q\n"
                              "0.1 0.2 0.3 rg BT /F1 10 Tf 14 TL 72 770 Td\n";
        for (int line = 0; line < 40; ++line)
            content += "(Seite " + std::to_string(p + 1) + ", Zeile " + std::to_string(line + 1) + ": Umsatz und Ergebnis im Quartal) '\n";
        content += "ET\n0 0 0 RG 1 w 72 100 m 200 160 300 40 520 100 c S 72 60 450 20 re f\n";
        std::string xobjects = "/Logo 6 0 R";
        if (p < ConvertPagesBenchImages) {
            content += "q 64 0 0 64 460 700 cm /Im0 Do Q\n";
            xobjects += " /Im0 " + std::to_string(images[p]) + " 0 R";
        }
        // "/P0 cs" above is undone by "/Pattern cs": both spaces exist, so no violation.
        content.replace(content.find("/P0 cs "), 7, "");
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(page + 1) +
                          " 0 R /Resources << /Font << /F1 3 0 R >> /XObject << " + xobjects + " >> /Pattern << /Pt 7 0 R >> >> >>");
        objects.push_back(ConvertPagesBenchFlate(content));
        AContents.push_back(page + 1);
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(ConvertPagesBenchPages) + " >>";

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
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// How many pages' content streams hold the same stored bytes as the original's; with
// ASameNumbers, they must also be the same objects (in memory; saving renumbers).
int ConvertPagesBenchUnchanged(TpdfDocument* AOriginal, TpdfDocument* AConverted, const std::vector<int>& AContents, bool ASameNumbers)
{
    int same = 0;
    for (size_t i = 0; i < AContents.size(); ++i) {
        TpdfPage* page = AConverted->GetPage(static_cast<int>(i));
        auto* ref = page ? PdfAs<TpdfRef>(page->Dict()->Get("Contents")) : nullptr;
        TpdfStream* before = AOriginal->ResolveStream(AOriginal->GetObject(AContents[i]));
        TpdfStream* after = ref ? AConverted->ResolveStream(ref) : nullptr;
        if (ref && (!ASameNumbers || ref->Num() == AContents[i]) && before && after && before->Data() == after->Data())
            ++same;
    }
    return same;
}
}

int main()
{
    std::vector<int> contents;
    const std::string text = ConvertPagesBenchDocument(contents);
    const TBytes input(text.begin(), text.end());
    char name[] = "/tmp/pdfa-convert-bench-XXXXXX.pdf";
    const int fd = mkstemps(name, 4);
    if (fd < 0)
        return 1;
    close(fd);
    std::ofstream(name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

    std::vector<double> ours, converting, theirs;
    std::vector<std::string> notes;
    int unchanged = 0, unchangedSaved = 0, owners = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = TpdfDocument::LoadFromBytes(input);
        const auto loaded = std::chrono::steady_clock::now();
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(3, u'B')));
        notes = converter.Run();
        owners = converter.ContentOwners();
        const auto converted = std::chrono::steady_clock::now();
        const TBytes saved = doc->SaveToBytes();
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        converting.push_back(std::chrono::duration<double, std::milli>(converted - loaded).count());
        if (run < 3)
            theirs.push_back(PdfBench::TimeGhostscriptPdfA(3, name));
        if (run == 0) {
            auto original = TpdfDocument::LoadFromBytes(input);
            unchanged = ConvertPagesBenchUnchanged(original.get(), doc.get(), contents, true);
            auto reloaded = TpdfDocument::LoadFromBytes(saved);
            unchangedSaved = ConvertPagesBenchUnchanged(original.get(), reloaded.get(), contents, false);
        }
    }
    unlink(name);
    for (const std::string& note : notes)
        std::printf("note: %s\n", note.c_str());
    const double mine = PdfBench::Median(ours), peer = PdfBench::Median(theirs);
    std::printf("%d pages, %d images, a shared form and pattern, embedded Liberation Sans: load, convert (part 3) and save %.1f ms "
                "(%.2f ms per page; converting alone %.1f ms); Ghostscript PDF/A-3 %.1f ms; ratio ours / Ghostscript: %.3f (goal at most 1); "
                "page content streams byte for byte: %d of %d in memory, %d after saving and loading; content streams the walk read: %d\n",
                ConvertPagesBenchPages, ConvertPagesBenchImages, mine, mine / ConvertPagesBenchPages, PdfBench::Median(converting), peer,
                peer > 0 ? mine / peer : 0.0, unchanged, ConvertPagesBenchPages, unchangedSaved, owners);
    return 0;
}
