// The PDF/A validator, every group, over a generated 500-page document with text in five
// embedded fonts (two TrueType, two CFF, one Type 1), an image and vector graphics on every
// page: load and PdfAValidate for part 3, against the floor of qpdf --check of the same file
// in the same run (it reads and checks the structure and every stream but validates no rule,
// so no validator can come in under it by much). Prints the medians, the ratio (ours /
// floor: the goal is at most 1.5), the findings and how many embedded programs one
// validation parsed (each once: five).
//
//   cmake --preset release && cmake --build --preset release --target PdfAValidateBench
//   build-release/bin/PdfAValidateBench

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "velPdf/TrueType.h"

#include "PdfBenchSupport.h"

using namespace velPdf;

namespace {

// Reads in binary mode, so font bytes arrive unchanged. A file that cannot be opened gives an
// empty string and no error.
std::string ValidateBenchRead(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives only the body of a stream object; the "N 0 obj" wrapper is added when the whole file is
// put together. /Length counts the bytes of AData alone, not the line break before endstream.
// AExtra lands inside the dictionary, so it must be valid key and value text.
std::string ValidateBenchStream(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// What one font needs to become three PDF objects. FileKey is the descriptor key that points to
// the program, File holds the raw program bytes, FileExtra the additional entries of its stream
// dictionary, and Widths a finished PDF array.
struct TValidateBenchFont {
    std::string Name;
    std::string FileKey;
    std::string File;
    std::string FileExtra;
    std::string Subtype;
    std::string Widths;
};

// Widths of codes 32 to 126: from the TrueType program where there is one, else 500.
std::string ValidateBenchWidths(const std::string& AFile, bool ATrueType)
{
    std::string out = "[";
    // AFile is only parsed for TrueType, so the other callers pass an empty string. The loop below
    // writes 95 entries (126 - 32 + 1), which has to match /FirstChar 32 and /LastChar 126 in the
    // font dictionary.
    std::unique_ptr<TpdfTrueType> tt = ATrueType ? std::make_unique<TpdfTrueType>(TBytes(AFile.begin(), AFile.end())) : nullptr;
    for (uint32_t c = 32; c <= 126; ++c) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f ", tt ? tt->Advance1000(tt->GlyphIndex(c)) : 500.0);
        out += buf;
    }
    return out + "]";
}

// Collects object bodies in a vector where index i becomes object i + 1, then writes them out with
// their cross-reference table. References are made from the vector's size at that moment, so the
// order of the push_back calls decides whether they point to the right object.
std::string ValidateBenchDocument(int APages)
{
    const std::string liberation = "/usr/share/fonts/truetype/liberation2/";
    const std::string urw = "/usr/share/fonts/opentype/urw-base35/";
    std::vector<TValidateBenchFont> fonts;
    for (const char* name : {"LiberationSans-Regular", "LiberationSerif-Regular"}) {
        const std::string file = ValidateBenchRead(liberation + name + ".ttf");
        fonts.push_back({name, "FontFile2", file, "", "TrueType", ValidateBenchWidths(file, true)});
    }
    for (const char* name : {"NimbusSans-Regular", "C059-Roman"}) {
        const std::string otf = ValidateBenchRead(urw + name + ".otf");
        // Only the bare CFF table of the OpenType file is embedded, as /Subtype /Type1C calls for.
        // The tag has four characters, including the trailing space.
        const TBytes cff = TpdfTrueType(TBytes(otf.begin(), otf.end())).TableData("CFF ");
        fonts.push_back({name, "FontFile3", std::string(cff.begin(), cff.end()), "/Subtype /Type1C", "Type1", ValidateBenchWidths("", false)});
    }
    const std::string t1 = ValidateBenchRead("/usr/share/fonts/type1/urw-base35/NimbusRoman-Regular.t1");
    // Length of the clear-text part: the five letters of eexec plus the one line-end byte after
    // them. If the word starts at offset 1000, /Length1 is 1006 and /Length2 is the whole rest of
    // the file.
    const size_t eexec = t1.find("eexec") + 6;
    fonts.push_back({"NimbusRoman-Regular", "FontFile", t1,
                     "/Length1 " + std::to_string(eexec) + " /Length2 " + std::to_string(t1.size() - eexec) + " /Length3 0", "Type1",
                     ValidateBenchWidths("", false)});

    const TBytes profile = PdfASrgbProfile();
    // Objects 1 to 4 are referred to by fixed numbers, so they must stay first and in this order.
    // Object 2, the page tree, stays empty until all page numbers are known.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /OutputIntents [3 0 R] >>", "",
                                        "<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 4 0 R >>",
                                        ValidateBenchStream(std::string(profile.begin(), profile.end()), "/N 3")};
    std::string fontResources;
    for (size_t i = 0; i < fonts.size(); ++i) {
        const TValidateBenchFont& f = fonts[i];
        // Each font takes three consecutive objects: font, descriptor, program. The first has base
        // 5 and so uses 5, 6 and 7; the second starts at 8.
        const size_t base = objects.size() + 1;
        // Without /Encoding, the CFF and Type 1 fonts use the encoding built into their program.
        objects.push_back("<< /Type /Font /Subtype /" + f.Subtype + " /BaseFont /" + f.Name + " /FirstChar 32 /LastChar 126 /Widths " + f.Widths +
                          (f.Subtype == "TrueType" ? " /Encoding /WinAnsiEncoding" : "") + " /FontDescriptor " + std::to_string(base + 1) + " 0 R >>");
        objects.push_back("<< /Type /FontDescriptor /FontName /" + f.Name + " /Flags 32 /FontBBox [-200 -300 1200 1000] /ItalicAngle 0 "
                          "/Ascent 900 /Descent -200 /CapHeight 700 /StemV 80 /" + f.FileKey + " " + std::to_string(base + 2) + " 0 R >>");
        objects.push_back(ValidateBenchStream(f.File, f.FileExtra));
        // The names F0 to F4 are the ones the page content selects with line % 5.
        fontResources += "/F" + std::to_string(i) + " " + std::to_string(base) + " 0 R ";
    }
    std::string pixels;
    // Three bytes per pixel, 3072 in all, matching the 32 by 32 RGB image declared below.
    for (int i = 0; i < 32 * 32; ++i)
        pixels += std::string{static_cast<char>(i), static_cast<char>(i / 4), static_cast<char>(255 - i / 4)};
    const size_t image = objects.size() + 1;
    objects.push_back(ValidateBenchStream(pixels, "/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8"));
    const size_t resources = objects.size() + 1;
    objects.push_back("<< /Font << " + fontResources + ">> /XObject << /Im0 " + std::to_string(image) + " 0 R >> >>");

    std::string kids;
    for (int p = 0; p < APages; ++p) {
        // With five fonts the image is object 20 and the shared resources 21, so the first page is
        // 22 and its content 23. Page and content must be pushed as a pair.
        const size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        // The ' operator moves down by the leading of 14 before it shows text, so the 40 lines run
        // from y 766 to 220, above the curve and the rectangle.
        std::string content = "0.1 0.2 0.3 rg 0 0 0 RG BT 14 TL 72 780 Td\n";
        for (int line = 0; line < 40; ++line)
            content += "/F" + std::to_string(line % 5) + " 10 Tf (Seite " + std::to_string(p + 1) + ", Zeile " + std::to_string(line + 1) +
                       ": Umsatz und Ergebnis im Quartal) '\n";
        content += "ET\n1 w 72 100 m 200 160 300 40 520 100 c S 72 60 450 20 re f\nq 64 0 0 64 460 700 cm /Im0 Do Q\n";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents " + std::to_string(page + 1) + " 0 R /Resources " +
                          std::to_string(resources) + " 0 R >>");
        objects.push_back(ValidateBenchStream(content));
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>";

    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so it points at its number. The header is 15 bytes
        // long, which makes the first offset 0000000015.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // One more than the objects, for the free entry 0 that heads the table.
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f\r\n";
    for (size_t o : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space,
        // the letter and CR LF.
        std::snprintf(line, sizeof line, "%010zu 00000 n\r\n", o);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>] >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

}

int main(int argc, char** argv)
{
    // --keep leaves the generated file in /tmp and names it.
    const bool keep = argc > 1 && std::string(argv[1]) == "--keep";
    const std::string text = ValidateBenchDocument(500);
    const TBytes input(text.begin(), text.end());
    char name[] = "/tmp/pdfa-validate-bench-XXXXXX.pdf";
    // The 4 is the length of the .pdf suffix. The call replaces the X characters in name itself,
    // which is why it is a writable array.
    const int fd = mkstemps(name, 4);
    if (fd < 0)
        return 1;
    close(fd);
    // The temporary stream closes at the end of this statement, so the file is complete before
    // qpdf opens it.
    std::ofstream(name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

    std::vector<double> ours, theirs;
    std::vector<TpdfAIssue> issues;
    int parsed = 0;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = TpdfDocument::LoadFromBytes(input);
        TValidator validator(doc.get(), TpdfAFlavour::Make(3, u'B'));
        issues = validator.Run();
        parsed = validator.FontProgramsParsed();
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Gives -1 when qpdf exits with anything but 0. If that becomes the median, the ratio
        // below prints as 0.
        theirs.push_back(PdfBench::TimeCommand("qpdf --check " + std::string(name)));
    }
    if (keep)
        std::printf("%s\n", name);
    else
        unlink(name);
    for (const TpdfAIssue& issue : issues)
        std::printf("finding %s (%dx): %s\n", issue.Rule().c_str(), issue.Count, issue.Message.c_str());
    const double mine = PdfBench::Median(ours), peer = PdfBench::Median(theirs);
    std::printf("500 pages, five embedded fonts, an image and paths per page: load and validate (part 3, every group) %.1f ms; "
                "floor: qpdf --check %.1f ms; ratio ours / floor: %.2f (goal at most 1.5); findings: %zu; programs parsed: %d\n",
                mine, peer, peer > 0 ? mine / peer : 0.0, issues.size(), parsed);
    // Findings and a missed goal do not change the exit status.
    return 0;
}
