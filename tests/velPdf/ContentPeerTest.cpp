// The content parser and builder against real producers and readers: streams of
// ghostscript, mutool and our own writer are tokenised and written back operator by
// operator, and poppler must render the rewritten file to the same pixels.

#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/Content.h"
#include "velPdf/Filters.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Writes the stream back from its operators: operands serialised, inline images from
// their stream operand.
TBytes RewriteContent(const TBytes& AData)
{
    TpdfContentParser p(AData);
    TBytes out;
    // w appends to out, so out is complete as soon as the loop ends.
    TpdfOutput w(out);
    std::string op;
    // Operands left behind the last operator are dropped, since Next returns false for them.
    while (p.Next(op)) {
        if (op == "BI") {
            // The parser hands over an inline image as a single BI operator whose one operand is a
            // stream; ID, the data and EI have already been consumed.
            auto* image = PdfAs<TpdfStream>(p.Operands().at(0).get());
            w.WriteRaw("BI");
            for (int i = 0; i < image->Dict()->Count(); ++i) {
                // Keys go out as they were read, abbreviated or not, and are escaped again as
                // names.
                w.WriteRaw(" /" + PdfEncodeName(image->Dict()->Keys(i)) + " ");
                image->Dict()->Values(i)->WriteTo(w);
            }
            // One space separates ID from the data. A second one would count as the first image
            // byte and shift the samples.
            w.WriteRaw(" ID ");
            w.WriteBytes(image->Data());
            // The line break before EI frames it as an operator; on reading, one white-space byte
            // there is taken off the data.
            w.WriteRaw("\nEI\n");
            // Skips the general path below, which would write the stream operand and the operator
            // a second time.
            continue;
        }
        for (auto& operand : p.Operands()) {
            operand->WriteTo(w);
            w.WriteByte(' ');
        }
        w.WriteRaw(op);
        w.WriteByte('\n');
    }
    return out;
}

// Rewrites every page's content and every form XObject of the file; returns the number
// of streams rewritten.
int RewriteFile(const std::string& AIn, const std::string& AOut)
{
    auto doc = TpdfDocument::LoadFromFile(AIn);
    int count = 0;
    for (int i = 0; i < doc->PageCount(); ++i) {
        TpdfPage* page = doc->GetPage(i);
        page->SetContentData(RewriteContent(page->ContentData()), false);
        ++count;
    }
    // Walking the object numbers instead of the page resources also reaches forms that are used
    // inside other forms. Numbers start at 1 because object 0 is reserved in PDF.
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
        auto* s = PdfAs<TpdfStream>(doc->GetObject(n));
        if (!s || s->Dict()->NameValue("Subtype") != "Form")
            continue;
        // The parser needs plain operators, so the filters are undone first.
        TpdfDecodeResult decoded = doc->DecodeStream(s);
        s->SetData(RewriteContent(decoded.Data));
        // The new data is plain, so the filter entries have to go, or a reader would try to decode
        // it again. /Length then has to match the new size.
        s->Dict()->Remove("Filter");
        s->Dict()->Remove("DecodeParms");
        s->Dict()->PutInt("Length", static_cast<int64_t>(s->Data().size()));
        ++count;
    }
    doc->SaveToFile(AOut);
    return count;
}

// Renders both files page by page and compares the images byte for byte, after qpdf has checked
// the structure of the rewritten one. A failed ASSERT leaves this helper but not the test that
// called it.
void ExpectSameRendering(const TTempDir& ADir, const std::string& AOriginal, const std::string& ARewritten)
{
    TCommandResult check = RunCommand("qpdf --check " + Quote(ARewritten));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // pdftoppm takes the last argument as a prefix and adds the page number, so page 1 becomes
    // a-1.ppm here and b-1.ppm in the next call.
    TCommandResult a = RunCommand("pdftoppm -r 40 " + Quote(AOriginal) + " " + Quote(ADir.File("a")));
    TCommandResult b = RunCommand("pdftoppm -r 40 " + Quote(ARewritten) + " " + Quote(ADir.File("b")));
    ASSERT_EQ(a.ExitCode, 0) << a.Output;
    ASSERT_EQ(b.ExitCode, 0) << b.Output;
    TCommandResult list = RunCommand("cd " + Quote(ADir.Path()) + " && ls a-*.ppm");
    ASSERT_FALSE(list.Output.empty());
    std::string name;
    // The added line break makes sure that the last name is handled even if the output does not
    // end with one. The empty name this can produce is skipped below.
    for (char c : list.Output + "\n") {
        if (c != '\n') {
            name += c;
            continue;
        }
        if (name.empty())
            continue;
        TBytes pa = ReadBytes(ADir.File(name));
        // Swaps the leading letter: "a-1.ppm" becomes "b-1.ppm", the same page of the rewritten
        // file.
        TBytes pb = ReadBytes(ADir.File("b" + name.substr(1)));
        // Two empty images would compare as equal, so an empty one has to fail by itself.
        EXPECT_FALSE(pa.empty());
        EXPECT_TRUE(pa == pb) << name << " renders differently";
        name.clear();
    }
}

TEST(PdfContentPeers, MutoolFileRoundTrips)
{
    TTempDir dir;
    const std::string page = dir.File("page.txt");
    // The inline image holds 4 x 4 x 1 = 16 bytes, among them 45 49, the letters EI, twice, the
    // second time followed by a space. A reader that just looked for EI could cut the image short
    // there. The text part covers kerned arrays, escaped parentheses and the quote operator.
    WriteText(page,
        "%%MediaBox 0 0 300 300\n%%Font F1 Helvetica\n%%Font F2 Times-Roman\n"
        "q 1 0 0 RG 2 w 10 10 100 50 re S Q\n"
        "0.2 0.4 0.6 rg 20 200 m 80 260 120 180 200 220 c f\n"
        "BT /F1 18 Tf 30 150 Td [(Hel) 80 (lo) -200 (World)] TJ 0 -20 Td (a\\(b\\)) Tj /F2 12 Tf (next) ' ET\n"
        "q 40 0 0 40 200 40 cm BI /W 4 /H 4 /BPC 8 /CS /G ID \x10\x45\x49\x80\xff\x01\x45\x49\x20\x30\x40\x50\x60\x70\x80\x90 EI Q\n"
        "[4 2] 0 d 150 100 m 280 100 l S\n");
    const std::string in = dir.File("in.pdf");
    ASSERT_EQ(RunCommand("mutool create -o " + Quote(in) + " " + Quote(page)).ExitCode, 0);
    const std::string out = dir.File("out.pdf");
    // At least the one page must have been rewritten, or the comparison would prove nothing.
    EXPECT_GE(RewriteFile(in, out), 1);
    ExpectSameRendering(dir, in, out);
}

TEST(PdfContentPeers, BuilderPageRoundTrips)
{
    TTempDir dir;
    TpdfContentBuilder b;
    // The line breaks inside the comment must not end it, or "of the builder" would be read as
    // operators.
    b.Comment("every operation\r\nof the builder");
    b.SaveState();
    b.Transform(TpdfMatrix::Create(1, 0, 0, 1, 10, 10));
    b.LineWidth(1.5);
    b.LineCap(1);
    b.LineJoin(1);
    b.Dash({3, 2}, 1);
    b.StrokeRGB(0.8, 0.1, 0.1);
    b.FillRGB(0.1, 0.8, 0.1);
    b.Rect(10, 10, 80, 40);
    b.FillStroke();
    b.Dash({}, 0);
    b.StrokeGray(0.3);
    b.FillGray(0.7);
    b.MoveTo(100, 10);
    b.LineTo(180, 60);
    b.CurveTo(150, 90, 120, 90, 100, 60);
    b.ClosePath();
    b.FillEvenOdd();
    b.FillCMYK(0, 1, 1, 0);
    b.StrokeCMYK(1, 0, 0, 0);
    b.Ellipse(10, 100, 80, 50);
    b.Fill();
    b.Ellipse(100, 100, 60, 60);
    b.Stroke();
    // A path that is begun and then dropped paints nothing, but its operators must still survive
    // the rewriting.
    b.MoveTo(0, 0);
    b.EndPath();
    b.RestoreState();
    b.SaveState();
    // The clip sits between SaveState and RestoreState, so it does not reach the square appended
    // at the end.
    b.ClipRect(0, 160, 200, 100);
    b.BeginMarked("Artifact");
    b.BeginText();
    b.Font("F1", 14);
    b.CharSpacing(0.5);
    b.WordSpacing(2);
    b.Leading(16);
    b.TextRise(1);
    b.HorizontalScaling(90);
    b.RenderMode(0);
    b.TextMatrix(TpdfMatrix::Create(1, 0, 0, 1, 20, 230));
    b.ShowLiteral(PdfBytes("Velmora (draws)"));
    b.NextLine();
    b.TextPos(10, -4);
    b.ShowBytes(PdfBytes("hex text"));
    b.EndText();
    b.EndMarked();
    b.RestoreState();
    // Raw operators come after the last RestoreState, so they are drawn in the untouched
    // coordinate system of the page.
    b.Append(PdfBytes("0 0 1 rg 190 190 5 5 re f"));

    auto doc = std::make_unique<TpdfDocument>();
    TpdfPage* page = doc->InsertPage(0, TpdfRect::Create(0, 0, 200, 260));
    TpdfDict* res = page->ResourcesForWrite();
    auto fonts = std::make_unique<TpdfDict>();
    // Helvetica is one of the standard PDF fonts, so no font file has to be embedded. The resource
    // name F1 must match the one given to the builder, or the text would have no font.
    auto font = std::make_unique<TpdfDict>();
    font->PutName("Type", "Font");
    font->PutName("Subtype", "Type1");
    font->PutName("BaseFont", "Helvetica");
    // The font moves into the document as an object of its own, and the resources keep a reference
    // to it.
    fonts->Put("F1", doc->AddRef(std::move(font)));
    res->Put("Font", std::move(fonts));
    page->SetContentData(b.Bytes(), true);
    const std::string in = dir.File("in.pdf");
    doc->SaveToFile(in);
    TCommandResult check = RunCommand("qpdf --check " + Quote(in));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    const std::string out = dir.File("out.pdf");
    RewriteFile(in, out);
    ExpectSameRendering(dir, in, out);
}

TEST(PdfContentPeers, GhostscriptFileRoundTrips)
{
    TTempDir dir;
    const std::string ps = dir.File("in.ps");
    // Besides text and a line, the page has a 4 x 4 gray image whose 16 bytes include 45 49 20,
    // "EI" and a space. It also has a Type 3 font whose letter A draws a square. Glyph procedures
    // are neither page content nor forms, so RewriteFile leaves them as they are.
    WriteText(ps,
        "%!PS\n/Times-Roman findfont 20 scalefont setfont 72 700 moveto (Ghostscript text) show\n"
        "/Helvetica-Bold findfont 14 scalefont setfont 72 660 moveto (Bold line) show\n"
        "gsave 1 0 0 setrgbcolor newpath 100 100 moveto 300 400 lineto 4 setlinewidth stroke grestore\n"
        "gsave 200 500 translate 50 50 scale 4 4 8 [4 0 0 4 0 0] {<00ff7f104549204530405060708090a0>} image grestore\n"
        "8 dict begin /FontType 3 def /FontMatrix [0.01 0 0 0.01 0 0] def /FontBBox [0 0 100 100] def\n"
        "/Encoding 256 array def 0 1 255 {Encoding exch /.notdef put} for Encoding 65 /sq put\n"
        "/BuildChar {pop 100 0 0 0 100 100 setcachedevice 0 0 100 100 rectfill} def\n"
        "currentdict end /Squares exch definefont pop /Squares findfont 20 scalefont setfont 72 400 moveto (AAA) show\n"
        "showpage\n");
    const std::string in = dir.File("in.pdf");
    TCommandResult made = RunCommand("ps2pdf " + Quote(ps) + " " + Quote(in));
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const std::string out = dir.File("out.pdf");
    EXPECT_GE(RewriteFile(in, out), 1);
    ExpectSameRendering(dir, in, out);
}

}
