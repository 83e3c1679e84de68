#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "velPdf/Document.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A pikepdf document with what viewers are left to finish: a text field and a check box
// under NeedAppearances, a hidden square, a note, a highlight and a file attachment, with
// text in Helvetica without program.
const char* const CompletePikepdfForm = R"(
import pikepdf, sys
pdf = pikepdf.new()
pdf.add_blank_page(page_size=(300, 300))
page = pdf.pages[0]
font = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1, BaseFont=pikepdf.Name.Helvetica, Encoding=pikepdf.Name.WinAnsiEncoding))
page.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F1=font))
page.Contents = pdf.make_stream(b"BT /F1 12 Tf 20 260 Td (Formular) Tj ET 1 0 0 rg 20 20 50 50 re f")
w = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Tx, T=pikepdf.String("name"), V=pikepdf.String("Anna"), DA=pikepdf.String("/Helv 10 Tf 0 g"), Rect=[20, 200, 200, 220], F=4))
c = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Btn, T=pikepdf.String("ok"), V=pikepdf.Name.Off, AS=pikepdf.Name.Off, Rect=[20, 170, 35, 185]))
s = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Square, Rect=[100, 20, 150, 70], C=[0, 0, 1], F=2 | 4))
t = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Text, Rect=[200, 20, 220, 40], Contents=pikepdf.String("Hinweis")))
h = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Highlight, Rect=[20, 250, 120, 272], QuadPoints=[20, 272, 120, 272, 20, 250, 120, 250]))
fa = pdf.make_indirect(pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.FileAttachment, Rect=[250, 250, 270, 270], FS=pikepdf.Dictionary(Type=pikepdf.Name.Filespec, F=pikepdf.String("notiz.txt"), EF=pikepdf.Dictionary(F=pdf.make_stream(b"Notiz")))))
page.Annots = pdf.make_indirect([w, c, s, t, h, fa])
pdf.Root.AcroForm = pikepdf.Dictionary(Fields=[w, c], NeedAppearances=True)
pdf.save(sys.argv[1])
)";

}

// Every file of the project's PDF/A corpus and files of other producers (ghostscript with
// fonts left out, pikepdf with a form and annotations), converted to 1B, 2B, 2U, 3B, 3U
// and 4, saved and loaded again: the validator finds nothing but the residue named here,
// qpdf --check passes, and the producers' files render in pdftoppm and mutool.
TEST(PdfAConvertComplete, EveryFixtureAndProducerFileConvertsClean)
{
    TTempDir dir;
    std::vector<std::pair<std::string, bool>> files; // path, render it
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(VELMORA_TEST_DATA_DIR) + "/PdfA/corpus"))
        if (entry.path().extension() == ".pdf")
            files.emplace_back(entry.path().string(), false);
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 20u);
    WriteText(dir.File("t.ps"), "%!PS\n/Helvetica findfont 14 scalefont setfont 72 700 moveto (Gr\\374\\337e aus K\\366ln) show\n"
                                "/Times-Roman findfont 12 scalefont setfont 72 680 moveto (Summe 119,00) show\n"
                                "/Courier findfont 10 scalefont setfont 72 660 moveto (IBAN DE02) show\n"
                                "0 0 1 setrgbcolor 72 600 100 40 rectfill showpage\n");
    const TCommandResult gs = RunCommand("gs -q -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -dEmbedAllFonts=false -o " + Quote(dir.File("gs.pdf")) +
                                         " " + Quote(dir.File("t.ps")) + " 2>&1");
    ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
    ASSERT_NE(RunCommand("pdffonts " + Quote(dir.File("gs.pdf"))).Output.find("Helvetica                            Type 1            Standard         no"),
              std::string::npos);
    files.emplace_back(dir.File("gs.pdf"), true);
    WriteText(dir.File("form.py"), CompletePikepdfForm);
    const TCommandResult pikepdf = RunCommand("/usr/bin/python3 " + Quote(dir.File("form.py")) + " " + Quote(dir.File("pikepdf.pdf")) + " 2>&1");
    ASSERT_EQ(pikepdf.ExitCode, 0) << pikepdf.Output;
    files.emplace_back(dir.File("pikepdf.pdf"), true);

    // The residue: an ordinary dictionary typed /XRef stays as an object, which part 1's
    // text check takes for a cross-reference stream.
    const std::map<std::string, std::vector<std::string>> residue = {
        {"6.1.4-3-fail-a.pdf", {"1b:6.1.4-3"}},
    };
    for (const auto& [path, render] : files) {
        const std::string name = std::filesystem::path(path).filename().string();
        for (const char* code : {"1b", "2b", "2u", "3b", "3u", "4"}) {
            SCOPED_TRACE(name + " " + code);
            TpdfAFlavour flavour;
            ASSERT_TRUE(TpdfAFlavour::TryParse(code, flavour));
            auto doc = TpdfDocument::LoadFromFile(path);
            PdfAConvertDocument(doc.get(), TpdfAConvertOptions::Create(flavour));
            const std::string out = dir.File("out.pdf");
            WriteBytes(out, doc->SaveToBytes());
            auto reloaded = TpdfDocument::LoadFromFile(out);
            std::vector<std::string> found;
            for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), flavour.Part))
                found.push_back(flavour.Code() + ":" + issue.Rule());
            std::vector<std::string> expected;
            if (auto it = residue.find(name); it != residue.end())
                for (const std::string& r : it->second)
                    if (r.rfind(flavour.Code() + ":", 0) == 0)
                        expected.push_back(r);
            EXPECT_EQ(found, expected);
            const TCommandResult check = RunCommand("qpdf --check " + Quote(out) + " 2>&1");
            EXPECT_EQ(check.ExitCode, 0) << check.Output;
            if (render) {
                EXPECT_EQ(RunCommand("pdftoppm -r 20 -gray " + Quote(out) + " " + Quote(dir.File("r"))).ExitCode, 0);
                EXPECT_EQ(RunCommand("mutool draw -q -o " + Quote(dir.File("m.png")) + " " + Quote(out) + " 2>/dev/null").ExitCode, 0);
            }
        }
    }
}
