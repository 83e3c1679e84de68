// The whole PDF/A conversion of a generated 500-page report with 20 fonts: Helvetica,
// Times and Courier not embedded (WinAnsi text, so the substitution runs), a composite
// Liberation Sans without ToUnicode (the reverse glyph map of the ToUnicode repair runs in
// level U), an embedded subset lacking two letters the text shows (the second rewriting
// pass runs), and 15 embedded TrueType fonts. Load, convert to 2U and save, against
// Ghostscript's PDF/A conversion (pdfwrite, -dPDFA=2) of the same file in the same run.
// Prints the medians, the ratio (ours / Ghostscript: the goal is at most 1), the most reads
// of one embedded font program (the goal: at most two) and the notes of the conversion.
//
//   cmake --preset release && cmake --build --preset release --target PdfAConvertFontsBench
//   build-release/bin/PdfAConvertFontsBench

#include <array>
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

// The page loop and the printed summary both read this count, and with fewer pages the cost of the
// fonts weighs more in the result.
const int FontsBenchPages = 500;

// The position in this list gives the resource name, so the first file becomes /E0 and the last
// /E14. The loops that build the fonts and the page text both count to 15 by a literal, so a
// change in the length of the list must be made in all three places.
const char* const FontsBenchFiles[15] = {
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSans-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationSerif-BoldItalic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-Italic.ttf",
    "/usr/share/fonts/truetype/liberation2/LiberationMono-BoldItalic.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};
// Kept apart from the list because two fonts are made from it: the subset M0 and the composite C0.
const char* const FontsBenchSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

// A file that cannot be opened yields an empty result without a message, so the listed fonts have
// to be installed for the figures to mean anything.
TBytes FontsBenchRead(const char* AFile)
{
    std::ifstream in(AFile, std::ios::binary);
    return TBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Length1 is the length of the program before any filter, so it is taken from AProgram and not
// from the stream's stored data. The returned object number goes into the font file entry of a
// descriptor.
int32_t FontsBenchProgram(TpdfDocument& ADoc, const TBytes& AProgram)
{
    auto stream = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>());
    PdfSetStreamData(stream.get(), AProgram, true);
    stream->Dict()->PutInt("Length1", static_cast<int64_t>(AProgram.size()));
    return ADoc.AddObject(std::move(stream));
}

// The metrics are the same for every font, and only the name, flags and program differ. Flags 32
// marks a nonsymbolic font, 4 a symbolic one. AProgram must already be an object of the document,
// since it is written as a reference with generation 0.
std::unique_ptr<TpdfDict> FontsBenchDescriptor(const std::string& AName, int AFlags, const char* AFileKey, int32_t AProgram)
{
    auto descriptor = std::make_unique<TpdfDict>();
    descriptor->PutName("Type", "FontDescriptor");
    descriptor->PutName("FontName", AName);
    descriptor->PutInt("Flags", AFlags);
    descriptor->Put("FontBBox", TpdfArray::FromNumbers({-600, -300, 2000, 1000}));
    descriptor->PutInt("ItalicAngle", 0);
    descriptor->PutInt("Ascent", 900);
    descriptor->PutInt("Descent", -210);
    descriptor->PutInt("CapHeight", 700);
    descriptor->PutInt("StemV", 80);
    descriptor->PutRef(AFileKey, AProgram, 0);
    return descriptor;
}

// Objects are added from the inside out, because a reference needs the number AddObject returns:
// program, descriptor, font, then the font dictionary.
std::string FontsBenchDocument()
{
    TpdfDocument doc;
    auto fonts = std::make_unique<TpdfDict>();
    // Three fonts without programs.
    const char* const standard[3] = {"Helvetica", "Times-Roman", "Courier"};
    // These fonts get neither a descriptor nor widths, so nothing but the base name and the
    // encoding describes them.
    for (int i = 0; i < 3; ++i) {
        auto font = std::make_unique<TpdfDict>();
        font->PutName("Type", "Font");
        font->PutName("Subtype", "Type1");
        font->PutName("BaseFont", standard[i]);
        font->PutName("Encoding", "WinAnsiEncoding");
        fonts->PutRef("S" + std::to_string(i), doc.AddObject(std::move(font)), 0);
    }
    // Fifteen embedded TrueType fonts with their widths.
    for (int i = 0; i < 15; ++i) {
        const TBytes program = FontsBenchRead(FontsBenchFiles[i]);
        TpdfTrueType tt(program);
        // The fallback, such as "Font3", keeps the name from being empty. BaseFont and the
        // descriptor's FontName are given the same string.
        const std::string name = tt.PostScriptName().empty() ? "Font" + std::to_string(i) : tt.PostScriptName();
        auto font = std::make_unique<TpdfDict>();
        font->PutName("Type", "Font");
        font->PutName("Subtype", "TrueType");
        font->PutName("BaseFont", name);
        font->PutName("Encoding", "WinAnsiEncoding");
        font->PutInt("FirstChar", 32);
        font->PutInt("LastChar", 126);
        std::vector<double> widths;
        // Codes 32 to 126 make 95 widths, matching LastChar - FirstChar + 1. In this range WinAnsi
        // codes equal Unicode values, so the code itself can be looked up as a character.
        for (uint32_t c = 32; c <= 126; ++c)
            widths.push_back(tt.Advance1000(tt.GlyphIndex(c)));
        font->Put("Widths", TpdfArray::FromNumbers(widths));
        font->PutRef("FontDescriptor", doc.AddObject(FontsBenchDescriptor(name, 32, "FontFile2", FontsBenchProgram(doc, program))), 0);
        fonts->PutRef("E" + std::to_string(i), doc.AddObject(std::move(font)), 0);
    }
    // A symbolic subset of Liberation Sans without the glyphs of "x" and "q".
    const TBytes sansProgram = FontsBenchRead(FontsBenchSans);
    TpdfTrueType sans(sansProgram);
    {
        // The table maps a character code to a glyph number. Entries not filled, among them 113
        // (q) and 120 (x), stay 0, the missing glyph, which leaves 93 of the 95 codes mapped.
        std::array<uint16_t, 256> table{};
        std::vector<uint16_t> keep;
        for (uint32_t c = 32; c <= 126; ++c)
            if (c != 'x' && c != 'q') {
                table[c] = sans.GlyphIndex(c);
                keep.push_back(table[c]);
            }
        const TBytes subset = sans.Subset(keep, PdfABuildSymbolCmap(table));
        auto font = std::make_unique<TpdfDict>();
        font->PutName("Type", "Font");
        font->PutName("Subtype", "TrueType");
        font->PutName("BaseFont", "ABCDEF+LiberationSans");
        font->PutInt("FirstChar", 32);
        font->PutInt("LastChar", 126);
        std::vector<double> widths;
        // The widths come from the full font and include x and q, so the array has no gaps and the
        // text advances correctly even where the subset has no glyph.
        for (uint32_t c = 32; c <= 126; ++c)
            widths.push_back(sans.Advance1000(sans.GlyphIndex(c)));
        font->Put("Widths", TpdfArray::FromNumbers(widths));
        font->PutRef("FontDescriptor", doc.AddObject(FontsBenchDescriptor("ABCDEF+LiberationSans", 4, "FontFile2", FontsBenchProgram(doc, subset))), 0);
        fonts->PutRef("M0", doc.AddObject(std::move(font)), 0);
    }
    // A composite Liberation Sans without ToUnicode, its codes the glyph numbers.
    {
        // Identity-H turns each two-byte code into a CID, and the Identity map turns that CID into
        // the same glyph number. This holds only with the full program, whose numbering the page
        // text uses.
        auto cid = std::make_unique<TpdfDict>();
        cid->PutName("Type", "Font");
        cid->PutName("Subtype", "CIDFontType2");
        cid->PutName("BaseFont", "LiberationSans");
        auto info = std::make_unique<TpdfDict>();
        info->PutText("Registry", "Adobe");
        info->PutText("Ordering", "Identity");
        info->PutInt("Supplement", 0);
        cid->Put("CIDSystemInfo", std::move(info));
        cid->PutName("CIDToGIDMap", "Identity");
        cid->PutRef("FontDescriptor", doc.AddObject(FontsBenchDescriptor("LiberationSans", 4, "FontFile2", FontsBenchProgram(doc, sansProgram))), 0);
        const int32_t cidNum = doc.AddObject(std::move(cid));
        auto font = std::make_unique<TpdfDict>();
        font->PutName("Type", "Font");
        font->PutName("Subtype", "Type0");
        font->PutName("BaseFont", "LiberationSans");
        font->PutName("Encoding", "Identity-H");
        auto descendants = std::make_unique<TpdfArray>();
        descendants->Add(std::make_unique<TpdfRef>(cidNum, 0));
        font->Put("DescendantFonts", std::move(descendants));
        fonts->PutRef("C0", doc.AddObject(std::move(font)), 0);
    }
    // One font dictionary serves all pages, so each page carries just a reference to it.
    const int32_t fontsNum = doc.AddObject(std::move(fonts));
    std::string hex;
    for (const char c : std::string("Umsatz je Region")) {
        char unit[8];
        // A glyph number of up to 65535 takes exactly four hex digits, one two-byte code; glyph 57
        // would give "0039". The 16 characters therefore become 64 digits.
        std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(sans.GlyphIndex(static_cast<uint8_t>(c))));
        hex += unit;
    }
    for (int p = 0; p < FontsBenchPages; ++p) {
        TpdfPage* page = doc.InsertPage(p, TpdfRect::Create(0, 0, 595, 842));
        page->ResourcesForWrite()->PutRef("Font", fontsNum, 0);
        // The ' operator moves down by the leading of 14 before it shows text, so the first line
        // stands at 786 and the twentieth at 520, all within the page.
        std::string content = "BT 14 TL 72 800 Td\n";
        // The doubled backslashes leave octal escapes in the PDF string: 374, 366 and 337 are ü, ö
        // and ß in WinAnsi.
        for (int i = 0; i < 3; ++i)
            content += "/S" + std::to_string(i) + " 10 Tf (Seite " + std::to_string(p + 1) + ": Umsatz \\374ber Plan, Gr\\366\\337e) '\n";
        for (int i = 0; i < 15; ++i)
            content += "/E" + std::to_string(i) + " 10 Tf (Region " + std::to_string(i) + " im Quartal, Wert 1234,56) '\n";
        // The M0 text shows x twice and q once, so every page uses codes the subset has no glyph
        // for.
        content += "/M0 10 Tf (Text mit x und q in Buchstaben) '\n/C0 10 Tf <" + hex + "> '\nET\n";
        page->SetContentData(TBytes(content.begin(), content.end()), true);
    }
    const TBytes bytes = doc.SaveToBytes();
    return std::string(bytes.begin(), bytes.end());
}

}

int main()
{
    const std::string text = FontsBenchDocument();
    const TBytes input(text.begin(), text.end());
    char name[] = "/tmp/pdfa-fonts-bench-XXXXXX.pdf";
    // The 4 is the length of ".pdf". The six X before it are replaced in place, which is why the
    // name is a writable array.
    const int fd = mkstemps(name, 4);
    if (fd < 0)
        return 1;
    close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Ghostscript opens it by name.
    std::ofstream(name, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));

    std::vector<double> ours, converting, theirs;
    std::vector<std::string> notes;
    int reads = 0;
    // Every run loads a new document from the same bytes, because the conversion changes the
    // document it works on. Notes and reads are overwritten each time, so those printed belong to
    // the last run.
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        auto doc = TpdfDocument::LoadFromBytes(input);
        const auto loaded = std::chrono::steady_clock::now();
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'U')));
        notes = converter.Run();
        reads = converter.MostProgramReads();
        const auto converted = std::chrono::steady_clock::now();
        const TBytes saved = doc->SaveToBytes();
        // The time is taken before the document and the saved bytes are released, so freeing them
        // is not counted.
        ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        converting.push_back(std::chrono::duration<double, std::milli>(converted - loaded).count());
        // Ghostscript is timed in the first three runs, so its median rests on three values and
        // ours on five.
        if (run < 3)
            theirs.push_back(PdfBench::TimeGhostscriptPdfA(2, name));
    }
    unlink(name);
    for (const std::string& note : notes)
        std::printf("note: %s\n", note.c_str());
    const double mine = PdfBench::Median(ours), peer = PdfBench::Median(theirs);
    // Megabytes are millions of bytes. A Ghostscript median of zero prints a ratio of 0.000
    // instead of dividing by it. The goals are only printed, and the exit code does not depend on
    // them.
    std::printf("%d pages, 20 fonts (3 substituted, a composite font repaired, a subset missing glyphs), %.1f MB: load, convert (2U) "
                "and save %.1f ms (converting alone %.1f ms); Ghostscript PDF/A-2 %.1f ms; ratio ours / Ghostscript: %.3f (goal at most 1); "
                "the most reads of one font program: %d (goal at most 2)\n",
                FontsBenchPages, text.size() / 1e6, mine, PdfBench::Median(converting), peer, peer > 0 ? mine / peer : 0.0, reads);
    return 0;
}
