// Text and fonts of ghostscript- and mutool-made files through the velpdf verbs, against
// poppler's pdftotext and pdffonts.

#include <gtest/gtest.h>

#include <sstream>

#include "PdfTestSupport.h"
#include "velPdf/Content.h"
#include "velPdf/Text.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Runs of white space become one blank; leading and trailing white space goes.
std::string TextPeerSqueeze(const std::string& AText)
{
    std::string out;
    bool blank = false;
    for (char c : AText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
            // White space is only noted here and written before the next visible character.
            // Leading runs are dropped because out is still empty, and a trailing run is never
            // written: " a \n b " becomes "a b".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

const char* const TextPeerPostScript =
    "%!PS\n/Times-Roman findfont 20 scalefont setfont 72 700 moveto (Ghostscript text here) show\n"
    "/Helvetica-Bold findfont 14 scalefont setfont 72 660 moveto (Bold line, second) show 72 640 moveto (third line) show\n"
    "8 dict begin /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def\n"
    "/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for Encoding 65 /A put Encoding 66 /B put\n"
    "/BuildChar {pop 100 0 0 0 100 100 setcachedevice 0 0 80 80 rectfill} def\n"
    "currentdict end /Squares exch definefont pop /Squares findfont 20 scalefont setfont 72 400 moveto (ABBA) show\n"
    "showpage\n/Courier findfont 12 scalefont setfont 72 700 moveto (Page two) show showpage\n";

// Two pages written by our own writer and content builder.
std::string TextPeerWriterPdf(const std::string& AFile)
{
    TpdfDocument doc;
    // The dictionary has no Widths and no font file, so each reader has to supply its own
    // Times-Roman metrics.
    auto font = std::make_unique<TpdfDict>();
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Times-Roman");
    font->PutName("Encoding", "WinAnsiEncoding");
    // The font is stored once and both pages refer to it by number. The pointer is empty after the
    // move, so fontNum is the only handle left.
    const int32_t fontNum = doc.AddObject(std::move(font));
    for (int i = 0; i < 2; ++i) {
        TpdfPage* page = doc.InsertPage(i, TpdfRect::Create(0, 0, 595, 842));
        auto fonts = std::make_unique<TpdfDict>();
        fonts->PutRef("F1", fontNum, 0);
        page->ResourcesForWrite()->Put("Font", std::move(fonts));
        TpdfContentBuilder b;
        b.BeginText();
        b.Font("F1", 14);
        b.Leading(18);
        b.TextPos(72, 760);
        b.ShowLiteral(PdfBytes("Written by velPdf, page " + std::to_string(i + 1)));
        // The leading of 18 puts the second line at y 760 - 18 = 742.
        b.NextLine();
        // Word spacing widens the single-byte code 32 only. The next string has four blanks, so
        // its last letter moves 16 pt to the right. That letter is byte 0xE4, a-umlaut in
        // WinAnsiEncoding.
        b.WordSpacing(4);
        b.ShowLiteral(PdfBytes("with word spacing and \xE4"));
        b.EndText();
        page->SetContentData(b.Bytes(), true);
    }
    doc.SaveToFile(AFile);
    return AFile;
}

TEST(PdfTextPeers, TextVerbMatchesPdftotext)
{
    TTempDir dir;
    std::vector<std::string> files;
    WriteText(dir.File("in.ps"), TextPeerPostScript);
    // The prepress setting embeds the standard fonts too, so the text has to be read through
    // embedded font programs. Nothing below makes sense without gs.pdf, hence the ASSERT.
    ASSERT_EQ(RunCommand("ps2pdf -dPDFSETTINGS=/prepress " + Quote(dir.File("in.ps")) + " " + Quote(dir.File("gs.pdf"))).ExitCode, 0);
    files.push_back(dir.File("gs.pdf"));
    files.push_back(TextPeerWriterPdf(dir.File("writer.pdf")));
    // TJ numbers are thousandths of the font size and are subtracted: at 11 pt, -300 opens a gap
    // of 3.3 pt and 20 pulls the next glyph back by 0.22 pt. Both tools must agree on which of
    // these gaps reads as a blank.
    files.push_back(MakeMutoolPdf(dir, "mutool.pdf", 3, "%%Font F2 Times-Roman\nBT /F2 11 Tf 72 650 Td [(Kern) -300 (ed) 20 (x)] TJ T* (x) Tj ET\n"));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TCommandResult ours = RunCommand(Quote(VelPdf()) + " text " + Quote(file));
        // With -raw, pdftotext keeps the order of the content stream instead of rebuilding the
        // page layout.
        TCommandResult poppler = RunCommand("pdftotext -raw " + Quote(file) + " -");
        ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
        ASSERT_EQ(poppler.ExitCode, 0) << poppler.Output;
        // Two empty outputs would compare equal, so the text has to be there first.
        EXPECT_FALSE(TextPeerSqueeze(ours.Output).empty());
        EXPECT_EQ(TextPeerSqueeze(ours.Output), TextPeerSqueeze(poppler.Output));
        // Both tools count pages from 1, so each file in the list needs at least two pages.
        TCommandResult one = RunCommand(Quote(VelPdf()) + " text " + Quote(file) + " 2");
        EXPECT_EQ(TextPeerSqueeze(one.Output), TextPeerSqueeze(RunCommand("pdftotext -raw -f 2 -l 2 " + Quote(file) + " -").Output));
    }
}

// pdffonts' lines as velpdf fonts writes them: name without subset tag, type, emb, object.
std::string TextPeerPdffonts(const std::string& AFile)
{
    std::istringstream poppler(RunCommand("pdffonts " + Quote(AFile)).Output);
    std::string line, expected;
    // The first two lines are the column titles and the row of dashes.
    std::getline(poppler, line);
    std::getline(poppler, line);
    while (std::getline(poppler, line)) {
        // Shorter lines do not reach the encoding column, and substr throws when its start lies
        // past the end.
        if (line.size() < 56)
            continue;
        std::string name = line.substr(0, 36);
        // For a field of blanks only, find_last_not_of returns npos, and npos + 1 wraps to 0, so
        // the whole field is erased.
        name.erase(name.find_last_not_of(' ') + 1);
        // A subset tag is six letters and a plus sign: "ABCDEF+Carlito" becomes "Carlito".
        if (name.size() > 7 && name[6] == '+')
            name = name.substr(7);
        // Types such as "Type 1C" contain a blank, so name and type are cut by column. The fields
        // from column 55 on are single words and can be read with the stream operator.
        std::string type = line.substr(37, 17);
        type.erase(type.find_last_not_of(' ') + 1);
        std::istringstream rest(line.substr(55));
        std::string encoding, emb, sub, uni, object;
        // The object ID column holds number and generation; only the number is read.
        rest >> encoding >> emb >> sub >> uni >> object;
        expected += name + "\t" + type + "\t" + emb + "\t" + object + "\n";
    }
    return expected;
}

TEST(PdfTextPeers, FontsVerbMatchesPdffonts)
{
    TTempDir dir;
    WriteText(dir.File("in.ps"), TextPeerPostScript);
    ASSERT_EQ(RunCommand("ps2pdf -dPDFSETTINGS=/prepress " + Quote(dir.File("in.ps")) + " " + Quote(dir.File("gs.pdf"))).ExitCode, 0);
    // The doubled backslashes leave \200 and \344 in the file, which a PDF string reads as the
    // octal codes 0x80 and 0xE4.
    WriteText(dir.File("tt.txt"), "%%MediaBox 0 0 300 300\n%%Font F1 /usr/share/fonts/truetype/crosextra/Carlito-Regular.ttf\n"
        "%%Font F2 /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\n%%Font F3 Courier\n"
        "BT /F1 12 Tf 20 200 Td (Hello \\200 \\344) Tj /F2 12 Tf 0 -20 Td (ABC) Tj /F3 9 Tf (x) Tj ET\n");
    ASSERT_EQ(RunCommand("mutool create -o " + Quote(dir.File("tt.pdf")) + " " + Quote(dir.File("tt.txt"))).ExitCode, 0);
    const std::string gsFonts = TextPeerPdffonts(dir.File("gs.pdf"));
    // These two checks make sure the sample really contains an embedded Type 1C font and a Type 3
    // font before the lists are compared.
    EXPECT_NE(gsFonts.find("Type 1C"), std::string::npos);
    EXPECT_NE(gsFonts.find("Type 3"), std::string::npos);
    // The file must really carry a Differences array (ghostscript writes one for the Type 3
    // font's two named codes), or the text comparison above proves nothing about it.
    {
        auto gs = TpdfDocument::LoadFromFile(dir.File("gs.pdf"));
        int differences = 0;
        // Object 0 heads the list of free objects, so the scan starts at 1.
        for (int32_t num = 1; num <= gs->MaxObjectNumber(); ++num) {
            TpdfDict* font = gs->ResolveDict(gs->GetObject(num));
            if (!font || gs->ResolveName(font->Get("Type")) != "Font")
                continue;
            TpdfDict* encoding = gs->ResolveDict(font->Get("Encoding"));
            // Encoding may also be a plain name, which carries no Differences.
            if (encoding && gs->ResolveArray(encoding->Get("Differences")))
                ++differences;
        }
        EXPECT_GT(differences, 0);
    }
    const std::string ttFonts = TextPeerPdffonts(dir.File("tt.pdf"));
    EXPECT_NE(ttFonts.find("TrueType\tyes"), std::string::npos);
    for (const auto& [file, expected] : {std::pair{dir.File("gs.pdf"), gsFonts}, std::pair{dir.File("tt.pdf"), ttFonts}}) {
        TCommandResult ours = RunCommand(Quote(VelPdf()) + " fonts " + Quote(file));
        ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
        // The comparison is exact, so the order of the fonts and the tabs count as well as the
        // fields.
        EXPECT_EQ(ours.Output, expected) << file;
    }
    // The TrueType fonts without Encoding read 0x80 as the euro sign and 0xE4 as a-umlaut.
    TCommandResult text = RunCommand(Quote(VelPdf()) + " text " + Quote(dir.File("tt.pdf")));
    EXPECT_EQ(TextPeerSqueeze(text.Output), TextPeerSqueeze(RunCommand("pdftotext -raw " + Quote(dir.File("tt.pdf")) + " -").Output));
    // Agreement with pdftotext alone would also pass if both misread the codes, so the expected
    // characters are spelled out.
    EXPECT_NE(text.Output.find("Hello € ä"), std::string::npos);
}

// The value of attribute AName in an XML start tag.
std::string TextPeerAttribute(const std::string& ATag, const std::string& AName)
{
    // The leading blank keeps a short name such as x from matching the end of a longer attribute
    // name.
    const std::string key = " " + AName + "=\"";
    const size_t at = ATag.find(key);
    if (at == std::string::npos)
        return {};
    const size_t start = at + key.size();
    return ATag.substr(start, ATag.find('"', start) - start);
}

TEST(PdfTextPeers, OriginsMatchMutoolStext)
{
    TTempDir dir;
    WriteText(dir.File("in.ps"), TextPeerPostScript);
    ASSERT_EQ(RunCommand("ps2pdf -dPDFSETTINGS=/prepress " + Quote(dir.File("in.ps")) + " " + Quote(dir.File("gs.pdf"))).ExitCode, 0);
    // Here 2 Tc adds 2 pt after each character, and Tm then sets an absolute position, so the
    // origins depend on both.
    const std::vector<std::string> files = {dir.File("gs.pdf"), TextPeerWriterPdf(dir.File("writer.pdf")),
        MakeMutoolPdf(dir, "mutool.pdf", 2, "%%Font F2 Times-Italic\nBT /F2 11 Tf 2 Tc 72 650 Td [(Kern) -300 (ed)] TJ 1 0 0 1 300 300 Tm (x y) Tj ET\n")};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TCommandResult stext = RunCommand("mutool draw -F stext -o - " + Quote(file) + " 2>/dev/null");
        ASSERT_EQ(stext.ExitCode, 0);
        auto doc = TpdfDocument::LoadFromFile(file);
        TpdfTextExtractor extractor(doc.get());
        // Carries the end of one page over to the next search, so the pages of the output pair up
        // with the page index.
        size_t pos = 0;
        for (int i = 0; i < doc->PageCount(); ++i) {
            // Characters of page i in mutool's output (blanks left out: both sides may
            // add or show them differently).
            const size_t pageStart = stext.Output.find("<page ", pos);
            ASSERT_NE(pageStart, std::string::npos);
            size_t pageEnd = stext.Output.find("</page>", pageStart);
            std::vector<TpdfPoint> theirs;
            // When no character is left, find returns npos, which is not below pageEnd, so the
            // loop ends there too.
            for (size_t at = stext.Output.find("<char ", pageStart); at < pageEnd; at = stext.Output.find("<char ", at + 1)) {
                const std::string tag = stext.Output.substr(at, stext.Output.find('>', at) - at);
                if (TextPeerAttribute(tag, "c") == " ")
                    continue;
                // A missing attribute comes back empty, and std::stod throws on that.
                theirs.push_back({std::stod(TextPeerAttribute(tag, "x")), std::stod(TextPeerAttribute(tag, "y"))});
            }
            pos = pageEnd;
            // mutool measures y downwards from the top of the page, PDF upwards. On the writer's
            // page of height 842, a baseline at 760 becomes 82.
            const double height = doc->GetPage(i)->MediaBox().Top;
            std::vector<TpdfPoint> ours;
            const auto pageText = extractor.Extract(doc->GetPage(i));
            for (const TpdfTextChar& c : pageText->Chars())
                if (c.Text != " ")
                    ours.push_back({c.Origin.X, height - c.Origin.Y});
            // The loop below indexes both lists with one counter, so a difference in length must
            // stop the test here.
            ASSERT_EQ(ours.size(), theirs.size()) << "page " << i + 1;
            ASSERT_FALSE(ours.empty());
            for (size_t k = 0; k < ours.size(); ++k) {
                // mutool prints two decimals.
                EXPECT_NEAR(ours[k].X, theirs[k].X, 0.0051 + 0.01) << "page " << i + 1 << " char " << k;
                // Rounding to two decimals accounts for up to 0.005; the other 0.01 is room for
                // small differences in the arithmetic, 0.0151 pt in all.
                EXPECT_NEAR(ours[k].Y, theirs[k].Y, 0.0051 + 0.01) << "page " << i + 1 << " char " << k;
            }
        }
    }
}

}

// Hit-testing and rectangle text on a ghostscript page: the origin of each character mutool
// reports finds that character, and the rectangle around the first line gives its text.
TEST(PdfTextPeers, CharAtAndTextInRectOnAGhostscriptPage)
{
    TTempDir dir;
    WriteText(dir.File("in.ps"), TextPeerPostScript);
    ASSERT_EQ(RunCommand("ps2pdf -dPDFSETTINGS=/prepress " + Quote(dir.File("in.ps")) + " " + Quote(dir.File("gs.pdf"))).ExitCode, 0);
    auto doc = TpdfDocument::LoadFromFile(dir.File("gs.pdf"));
    TpdfTextExtractor extractor(doc.get());
    const auto pageText = extractor.Extract(doc->GetPage(0));
    const auto& chars = pageText->Chars();
    ASSERT_FALSE(chars.empty());
    int probed = 0;
    for (size_t k = 0; k < chars.size(); ++k) {
        if (chars[k].Text == " " || chars[k].Text.empty())
            continue;
        // A point just inside the glyph's box, above its origin.
        const TpdfRect box = chars[k].Quad.Bounds();
        // Half the width and a third of the height keep the point away from the edges, where
        // neighbouring boxes may touch or overlap.
        const TpdfPoint inside{box.Left + box.Width() / 2, box.Bottom + box.Height() / 3};
        const int at = pageText->CharAt(inside);
        // A miss is -1, which as size_t would index far past the end, so the test has to stop
        // before the next line.
        ASSERT_GE(at, 0) << "char " << k;
        // Texts are compared, not indexes, so a hit on a neighbour with the same letter, as in the
        // BB of ABBA, also passes.
        EXPECT_EQ(pageText->Chars()[size_t(at)].Text, chars[k].Text) << "char " << k;
        ++probed;
    }
    // The first line has 19 characters that are not blank, so more than 20 probes means other
    // lines were reached too.
    EXPECT_GT(probed, 20);
    // The Times line stands at y 700 in 20 pt type; the bold line at 660 lies below the rectangle.
    EXPECT_EQ(pageText->TextInRect(TpdfRect::Create(60, 695, 400, 715)), "Ghostscript text here");
    // The range 655 to 675 takes in the baseline at 660 and leaves out the third line at 640.
    EXPECT_EQ(pageText->TextInRect(TpdfRect::Create(60, 655, 400, 675)), "Bold line, second");
    // The sample draws nothing left of x 72 or below y 400 on this page, so the corner must give a
    // miss.
    EXPECT_EQ(pageText->CharAt({10, 10}), -1);
}
