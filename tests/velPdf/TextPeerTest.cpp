// Text and fonts of ghostscript- and mutool-made files through the velpdf verbs, against
// poppler's pdftotext and pdffonts.

#include <gtest/gtest.h>

#include <sstream>

#include "PdfTestSupport.h"

using namespace velPdf::Test;

namespace {

// Runs of white space become one blank; leading and trailing white space goes.
std::string TextPeerSqueeze(const std::string& AText)
{
    std::string out;
    bool blank = false;
    for (char c : AText) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f') {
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

TEST(PdfTextPeers, TextVerbMatchesPdftotext)
{
    TTempDir dir;
    std::vector<std::string> files;
    WriteText(dir.File("in.ps"), TextPeerPostScript);
    ASSERT_EQ(RunCommand("ps2pdf -dPDFSETTINGS=/prepress " + Quote(dir.File("in.ps")) + " " + Quote(dir.File("gs.pdf"))).ExitCode, 0);
    files.push_back(dir.File("gs.pdf"));
    files.push_back(MakeMutoolPdf(dir, "mutool.pdf", 3, "%%Font F2 Times-Roman\nBT /F2 11 Tf 72 650 Td [(Kern) -300 (ed) 20 (x)] TJ T* (x) Tj ET\n"));
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        TCommandResult ours = RunCommand(Quote(VelPdf()) + " text " + Quote(file));
        TCommandResult poppler = RunCommand("pdftotext -raw " + Quote(file) + " -");
        ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
        ASSERT_EQ(poppler.ExitCode, 0) << poppler.Output;
        EXPECT_FALSE(TextPeerSqueeze(ours.Output).empty());
        EXPECT_EQ(TextPeerSqueeze(ours.Output), TextPeerSqueeze(poppler.Output));
        TCommandResult one = RunCommand(Quote(VelPdf()) + " text " + Quote(file) + " 2");
        EXPECT_EQ(TextPeerSqueeze(one.Output), TextPeerSqueeze(RunCommand("pdftotext -raw -f 2 -l 2 " + Quote(file) + " -").Output));
    }
}

TEST(PdfTextPeers, FontsVerbMatchesPdffonts)
{
    TTempDir dir;
    WriteText(dir.File("in.ps"), TextPeerPostScript);
    ASSERT_EQ(RunCommand("ps2pdf -dPDFSETTINGS=/prepress " + Quote(dir.File("in.ps")) + " " + Quote(dir.File("gs.pdf"))).ExitCode, 0);
    // pdffonts: name (with its subset tag), type, encoding, emb, sub, uni, object, generation.
    std::istringstream poppler(RunCommand("pdffonts " + Quote(dir.File("gs.pdf"))).Output);
    std::string line, expected;
    std::getline(poppler, line);
    std::getline(poppler, line);
    while (std::getline(poppler, line)) {
        if (line.empty())
            continue;
        std::string name = line.substr(0, 36);
        name.erase(name.find_last_not_of(' ') + 1);
        if (name.size() > 7 && name[6] == '+')
            name = name.substr(7);
        std::string type = line.substr(37, 17);
        type.erase(type.find_last_not_of(' ') + 1);
        std::istringstream rest(line.substr(55));
        std::string encoding, emb, sub, uni, object;
        rest >> encoding >> emb >> sub >> uni >> object;
        expected += name + "\t" + type + "\t" + emb + "\t" + object + "\n";
    }
    TCommandResult ours = RunCommand(Quote(VelPdf()) + " fonts " + Quote(dir.File("gs.pdf")));
    ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
    EXPECT_NE(expected.find("Type 1C"), std::string::npos);
    EXPECT_NE(expected.find("Type 3"), std::string::npos);
    EXPECT_EQ(ours.Output, expected);
}

}
