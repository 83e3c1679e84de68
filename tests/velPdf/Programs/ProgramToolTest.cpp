// The road the PDF/A work takes: embedded font programs of real files (made by
// ghostscript) read through velpdf, against fontTools on the bytes mutool extracts and
// against the font dictionaries' widths.

#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "ProgramTestSupport.h"
#include "velPdf/Font.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// The width stays text, as the tool printed it, because the test compares it with formatted text
// and so checks the formatting too.
struct TToolGlyph {
    std::string Name;
    std::string Width;
};

// Glyphs stays -1 until a count is read, so output without that line cannot pass for a font of no
// glyphs.
struct TToolProgram {
    std::string Kind;
    int Glyphs = -1;
    std::vector<TToolGlyph> Entries;
};

// Lines that are neither a heading nor hold a tab are passed over, so other messages do no harm.
TToolProgram ReadToolProgram(const std::string& AOutput)
{
    TToolProgram out;
    std::istringstream lines(AOutput);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("kind: ", 0) == 0) {
            out.Kind = line.substr(6);
        } else if (line.rfind("glyphs: ", 0) == 0) {
            out.Glyphs = std::stoi(line.substr(8));
        } else if (line.find('\t') != std::string::npos) {
            // A line "3<tab>A<tab>667" gives the entry A, 667. The index is read to get past it
            // and then dropped; the position in Entries stands for the glyph number.
            std::istringstream fields(line);
            std::string index, name, width;
            std::getline(fields, index, '\t');
            std::getline(fields, name, '\t');
            std::getline(fields, width, '\t');
            out.Entries.push_back({name, width});
        }
    }
    return out;
}

// Three readings meet for each font object: the tool's listing, the peer's view of the extracted
// program, and the Widths array of the dictionary.
TEST(PdfProgramTool, GhostscriptFontsMatchFontTools)
{
    TTempDir dir;
    // The doubled backslashes leave octal escapes for PostScript, so the codes 232 and 233 are
    // shown as well as ASCII. The three faces are the three fonts counted at the end of each
    // round.
    WriteText(dir.File("in.ps"), "/NimbusSans-Regular findfont 24 scalefont setfont 72 700 moveto (Hello World, fjord) show\n"
                                 "/NimbusRoman-Italic findfont 18 scalefont setfont 72 650 moveto (Quizzical \\350t\\351 AVWA) show\n"
                                 "/NimbusMonoPS-Bold findfont 12 scalefont setfont 72 600 moveto (monospaced 0123) show\n"
                                 "showpage\n");
    // PDF 1.4 embeds the fonts as Type1C (CFF), 1.1 as Type 1 programs.
    for (auto [level, kind, ext] : {std::tuple{"1.4", "CFF", ".cff"}, {"1.1", "Type 1", ".pfa"}}) {
        // One folder for each level keeps the extracted fonts of the two rounds apart.
        const std::string folder = dir.File(level);
        ASSERT_EQ(RunCommand("mkdir -p " + Quote(folder)).ExitCode, 0);
        const std::string pdf = folder + "/out.pdf";
        TCommandResult gs = RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dCompatibilityLevel=" + std::string(level) +
                                       " -sOutputFile=" + Quote(pdf) + " " + Quote(dir.File("in.ps")));
        ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
        // The extracted files land in the current folder, hence the cd.
        ASSERT_EQ(RunCommand("cd " + Quote(folder) + " && mutool extract out.pdf").ExitCode, 0);

        auto doc = TpdfDocument::LoadFromBytes(ReadBytes(pdf));
        // The cache is given a bare pointer to the document, so it is declared after it and
        // destroyed before it.
        TpdfFontCache cache(doc.get());
        int fonts = 0;
        // Object 0 heads the free list in a PDF file, so the search for font dictionaries starts
        // at 1.
        for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
            TpdfDict* dict = doc->ResolveDict(doc->GetObject(n));
            if (!dict || doc->ResolveName(dict->Get("Type")) != "Font")
                continue;
            TpdfFont* font = cache.Get(dict);
            ASSERT_TRUE(font && font->FontFile()) << n;
            ++fonts;
            const TCommandResult tool = RunCommand(VelPdf() + " program " + Quote(pdf) + " " + std::to_string(n));
            ASSERT_EQ(tool.ExitCode, 0) << tool.Output;
            const TToolProgram program = ReadToolProgram(tool.Output);
            EXPECT_EQ(program.Kind, kind);

            char name[32];
            // mutool names an extracted font after its descriptor.
            std::snprintf(name, sizeof name, "/font-%04d", doc->ObjectNumber(font->Descriptor()));
            // ext is a char pointer; the std::string makes this a comparison of the text and not
            // of addresses.
            const nlohmann::json peer = OutlinePeer({ext == std::string(".cff") ? "cff" : "t1", folder + name + ext});
            ASSERT_TRUE(peer.is_object()) << n;
            const auto& glyphs = peer["glyphs"];
            // These two checks are fatal because the loop below uses one index for both lists.
            ASSERT_EQ(program.Glyphs, static_cast<int>(glyphs.size())) << n;
            ASSERT_EQ(program.Entries.size(), glyphs.size()) << n;
            const double a = peer["fontMatrix"][0].get<double>();
            std::map<std::string, double> widthByName;
            for (size_t g = 0; g < glyphs.size(); ++g) {
                EXPECT_EQ(program.Entries[g].Name, glyphs[g]["name"].get<std::string>()) << n << " glyph " << g;
                // The first matrix entry scales glyph units to text space, and PDF widths are
                // thousandths of that: with 0.001 a width of 667 stays 667. Both sides are
                // compared as text in the same real format.
                EXPECT_EQ(program.Entries[g].Width, PdfFormatReal(glyphs[g]["width"].get<double>() * a * 1000)) << n << " glyph " << g;
                widthByName[program.Entries[g].Name] = std::stod(program.Entries[g].Width);
            }
            // The dictionary's widths (0 for the codes the page does not use) are those of
            // the glyphs its codes name.
            const int32_t first = static_cast<int32_t>(doc->ResolveNumber(dict->Get("FirstChar"), 0));
            TpdfArray* widths = doc->ResolveArray(dict->Get("Widths"));
            ASSERT_TRUE(widths);
            int checked = 0;
            for (int i = 0; i < widths->Count(); ++i) {
                const double w = doc->ResolveNumber(widths->Items(i), 0);
                if (w == 0)
                    continue;
                // Widths entry i belongs to code FirstChar + i: with FirstChar 32, entry 40 is
                // code 72. The font's encoding turns that code into the glyph name.
                auto it = widthByName.find(font->GlyphName(static_cast<uint32_t>(first + i)));
                if (it == widthByName.end()) {
                    ADD_FAILURE() << n << " code " << first + i << " names no glyph of the program";
                    continue;
                }
                // Half a unit leaves room for widths that were rounded in the dictionary.
                EXPECT_NEAR(it->second, w, 0.5) << n << " code " << first + i << " " << it->first;
                ++checked;
            }
            // Without this the test would pass even if the loop had skipped all the widths as 0.
            EXPECT_GT(checked, 5) << n;
        }
        EXPECT_EQ(fonts, 3) << level;
    }
}

}
