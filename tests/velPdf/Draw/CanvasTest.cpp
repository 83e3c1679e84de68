/*
 * Drives TpdfCanvas over one-page documents built in memory and compares the PDF operators it
 * writes. The fixture supplies a generated face with a single glyph width, so wraps, gaps and
 * baselines can be worked out by hand. Operators collect in the canvas's builder, where
 * CanvasContent reads them before any Finish; Finish hands them to the page together with the
 * resources they name, while FinishForm turns them into a form object. The last test draws texts,
 * shapes and an image on one page, saves the file and lets qpdf and the poppler tools judge it.
 */
#include "velPdf/Draw/Canvas.h"

#include <regex>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/StructTree.h"

namespace velPdf::Test {
namespace {

using nlohmann::json;

// An absolute path, so the tests that load this face need the DejaVu fonts installed in that
// folder.
const char* const KCanvasDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Objects get their numbers from their place in the list (catalog 1, page tree 2, page 3), and the
// references inside the strings rely on that order. AResources is pasted in verbatim and must be a
// complete PDF dictionary.
std::unique_ptr<TpdfDocument> CanvasDoc(const std::string& AResources = "<< >>")
{
    const std::string pdf = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources " + AResources + " >>"});
    return TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
}

// Reads what the builder holds so far, without finishing the canvas: a closing Q that Finish would
// add is not in it yet.
std::string CanvasContent(TpdfCanvas& ACanvas)
{
    // The bytes are held in a local so that begin and end belong to the same object.
    const TBytes b = ACanvas.Builder().Bytes();
    return std::string(b.begin(), b.end());
}

// Reads the page's own content, which shows a canvas's drawing only once its Finish has succeeded.
std::string PageContent(TpdfPage* APage)
{
    const TBytes b = APage->ContentData();
    return std::string(b.begin(), b.end());
}

// A face whose every glyph is 500 units of 1000 wide: 5 at size 10.
class CanvasFixedWidth : public ::testing::Test {
protected:
    // The font file has to be written before FromFile can open it; 0 is the index of the face
    // within that file.
    void SetUp() override
    {
        BuildFaces(FDir, json::array({{{"out", FDir.File("fixed.ttf")}, {"faces", {FaceNamed("Fixed", "Regular", "Fixed-Regular")}}}}));
        FFont = FFonts.FromFile(FDir.File("fixed.ttf"), 0);
    }
    TTempDir FDir;
    TpdfWriterFonts FFonts;
    // Comes from FFonts, so it must not be used beyond that object's life; nothing here deletes
    // it.
    TpdfWriterFont* FFont = nullptr;
};

TEST_F(CanvasFixedWidth, WrapTextCases)
{
    auto doc = CanvasDoc();
    TpdfCanvas canvas(&FFonts, doc->GetPage(0));
    canvas.SetFont(FFont, 10);
    struct Case {
        const char* Text;
        double Width;
        std::vector<std::string> Lines;
        // One flag per line: true where the line closes a paragraph, false where wrapping cut it.
        // TextBox draws the same distinction when it leaves the last line of a justified paragraph
        // unstretched.
        std::vector<bool> Ends;
    };
    // Each character is 5 wide. At width 12, "ab" (10) fits and "ab cd" (25) does not; at 15
    // exactly three characters fit, so a line may fill the width completely. CR LF counts as one
    // break and a lone CR as a break too, while a trailing LF adds an empty last line and empty
    // text gives no line at all. Blanks at the start go, those between words that share a line
    // stay. A word that is too long is cut into pieces, and a piece has at least one character
    // even if that is wider than the width.
    const Case cases[] = {
        {"ab cd", 12, {"ab", "cd"}, {false, true}},
        {"ab\r\ncd", 100, {"ab", "cd"}, {true, true}},
        {"ab\rcd\n", 100, {"ab", "cd", ""}, {true, true, true}},
        {"", 100, {}, {}},
        {"abcdefghi", 15, {"abc", "def", "ghi"}, {false, false, true}},
        {"abcdefghij", 15, {"abc", "def", "ghi", "j"}, {false, false, false, true}},
        {"  ab  cd", 100, {"ab  cd"}, {true}},
        {"ab cdefgh", 12, {"ab", "cd", "ef", "gh"}, {false, false, false, true}},
        {"x", 1, {"x"}, {true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        std::vector<bool> ends;
        EXPECT_EQ(canvas.WrapText(c.Text, c.Width, ends), c.Lines);
        EXPECT_EQ(ends, c.Ends);
    }
    // Without a font nothing has a width, so WrapText splits at line breaks only, however small
    // the width, and TextBox reports a used height of 0 instead of failing.
    TpdfCanvas noFont(&FFonts, doc->GetPage(0));
    EXPECT_EQ(noFont.WrapText("aaaa bbbb\ncc", 1), (std::vector<std::string>{"aaaa bbbb", "cc"}));
    EXPECT_EQ(noFont.TextWidth("aaaa"), 0);
    EXPECT_EQ(noFont.TextBox(TpdfRect::Create(0, 0, 100, 100), "aaaa", taLeft, 1.2), 0);
}

TEST_F(CanvasFixedWidth, TextBoxAlignmentsAndJustifiedLastLine)
{
    auto doc = CanvasDoc();
    TpdfCanvas canvas(&FFonts, doc->GetPage(0));
    canvas.SetFont(FFont, 10);
    // Ascent 8 at size 10; a pitch of 12: baselines at 92 and 80 fit a box down to 78,
    // the third at 68 does not.
    const TpdfRect box = TpdfRect::Create(0, 78, 38, 100);
    // Three lines result, since "aa bb" is 25 wide and "aa bb cc" would be 40 in a box of 38. The
    // return value is the height used by the lines that were drawn: two lines of 12 make 24, and
    // the third is dropped.
    EXPECT_DOUBLE_EQ(canvas.TextBox(box, "aa bb cc dd ee ff", taJustify, 1.2), 24);
    const std::string justified = CanvasContent(canvas);
    // First line "aa bb" (25 wide) in 38: its one blank takes the gap 13, each word placed
    // by Tm, the second behind "aa " (15) and the gap.
    EXPECT_NE(justified.find("1 0 0 1 0 92 Tm\n"), std::string::npos) << justified;
    EXPECT_NE(justified.find("1 0 0 1 28 92 Tm\n"), std::string::npos) << justified;
    // The line left out would have its baseline at 100 - 8 - 2 * 12 = 68, so that number must not
    // turn up as an operand.
    EXPECT_EQ(justified.find(" 68 "), std::string::npos);

    struct AlignCase {
        TpdfTextAlign Align;
        const char* Expected;
    };
    // The line is 25 wide in a box of 38, which leaves 13: centring starts it at 13 / 2 = 6.5 and
    // right alignment at 13. These lines are placed with one Td; Tm is kept for stretched lines,
    // which is why its absence is checked for each alignment.
    for (const AlignCase& c : {AlignCase{taLeft, "0 92 Td"}, AlignCase{taCenter, "6.5 92 Td"}, AlignCase{taRight, "13 92 Td"},
                               AlignCase{taJustify, "0 92 Td"}}) {
        TpdfCanvas one(&FFonts, doc->GetPage(0));
        one.SetFont(FFont, 10);
        // One paragraph of one line: a justified last line gets no extra gap.
        EXPECT_DOUBLE_EQ(one.TextBox(box, "aa bb", c.Align, 1.2), 12);
        const std::string content = CanvasContent(one);
        EXPECT_NE(content.find(c.Expected), std::string::npos) << c.Align << "\n" << content;
        EXPECT_EQ(content.find("Tm"), std::string::npos);
    }
}

TEST_F(CanvasFixedWidth, ResourceNamesOpacityScalingAndShapes)
{
    // The page already owns a font named NF1. The canvas has to number around it, or its own text
    // would be shown in Helvetica or the existing text in the canvas's face.
    auto doc = CanvasDoc("<< /Font << /NF1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    TpdfWriterFont* second = FFonts.FromFile(KCanvasDejaVu, 0);
    TpdfCanvas canvas(&FFonts, doc->GetPage(0));
    canvas.SetFont(FFont, 10);
    canvas.Text(10, 10, "ab");
    canvas.SetFont(second, 10);
    canvas.Text(10, 30, "cd");
    canvas.SetOpacity(0.5);
    // Setting the same opacity again writes the gs operator a second time but must reuse the
    // graphics state NG1 and not register an NG2.
    canvas.SetOpacity(0.5);
    // The scaling is clamped to the range 10 to 1000 and the getter reports the clamped value, so
    // 5 becomes 10 and 5000 becomes 1000.
    canvas.SetHorizontalScaling(5);
    EXPECT_EQ(canvas.HorizontalScaling(), 10);
    canvas.SetHorizontalScaling(5000);
    EXPECT_EQ(canvas.HorizontalScaling(), 1000);
    canvas.Text(10, 50, "x");
    // 100 is the value PDF assumes when no Tz is given, so going back to it must leave no "100 Tz"
    // in the content.
    canvas.SetHorizontalScaling(100);
    // The flags are fill, then stroke. With neither, the path is still written but ended by n,
    // which paints nothing; with both it is painted by B. The corners 1, 2 and 11, 22 turn into
    // the origin 1 2 and the size 10 20 that re expects.
    canvas.Rectangle(TpdfRect::Create(1, 2, 11, 22), false, false);
    canvas.SetFillCMYK(0, 0, 0, 1);
    canvas.Rectangle(TpdfRect::Create(1, 2, 11, 22), true, true);
    canvas.Ellipse(TpdfRect::Create(0, 0, 20, 10), false, true);
    const std::string content = CanvasContent(canvas);
    EXPECT_NE(content.find("/NF2 10 Tf\n"), std::string::npos) << content;
    EXPECT_NE(content.find("/NF3 10 Tf\n"), std::string::npos);
    size_t gs = 0;
    // The search resumes one character after each hit, so it counts every occurrence in the
    // content.
    for (size_t at = content.find("/NG1 gs"); at != std::string::npos; at = content.find("/NG1 gs", at + 1))
        ++gs;
    EXPECT_EQ(gs, 2u);
    EXPECT_EQ(content.find("NG2"), std::string::npos);
    EXPECT_NE(content.find("1000 Tz\n"), std::string::npos);
    EXPECT_EQ(std::regex_search(content, std::regex("\\b100 Tz")), false);
    EXPECT_NE(content.find("1 2 10 20 re\nn\n"), std::string::npos);
    EXPECT_NE(content.find("0 0 0 1 k\n0 0 0 RG\n1 w\n1 2 10 20 re\nB\n"), std::string::npos) << content;
    // The ellipse is made of Bézier curves. The pattern accepts the outline with or without an
    // explicit closing h before the stroke.
    EXPECT_TRUE(std::regex_search(content, std::regex(" c\n(h\n)?S\n"))) << content;
    // Only now are the resources looked up on the page, since Finish is what enters them there.
    // The existing NF1 keeps its place at index 0 and the new fonts follow.
    canvas.Finish();
    TpdfDict* resources = doc->GetPage(0)->Resources();
    TpdfDict* fonts = doc->DictDict(resources, "Font");
    ASSERT_TRUE(fonts);
    EXPECT_EQ(fonts->Count(), 3);
    EXPECT_EQ(fonts->Keys(1), "NF2");
    EXPECT_EQ(fonts->Keys(2), "NF3");
    TpdfDict* gstates = doc->DictDict(resources, "ExtGState");
    ASSERT_TRUE(gstates);
    EXPECT_EQ(gstates->Count(), 1);
    // One opacity value sets both the fill (ca) and the stroke (CA) alpha.
    EXPECT_EQ(gstates->Values(0)->ToPdfString(), "<</Type /ExtGState/ca 0.5/CA 0.5>>");
}

TEST_F(CanvasFixedWidth, TextInBoxStretchesOverTheParallelogram)
{
    auto doc = CanvasDoc();
    TpdfCanvas canvas(&FFonts, doc->GetPage(0));
    canvas.SetFont(FFont, 10);
    canvas.SetHorizontalScaling(200);
    // "ab" is 1 unit wide at size 1: 100 along x, 30 up, the baseline at 0.2 of the height.
    canvas.TextInBox(TpdfPoint::Create(10, 20), TpdfPoint::Create(110, 20), TpdfPoint::Create(10, 50), "ab", true);
    // An empty text has no width to divide by and must write nothing.
    canvas.TextInBox(TpdfPoint::Create(0, 0), TpdfPoint::Create(10, 10), TpdfPoint::Create(0, 5), "", false);
    const std::string content = CanvasContent(canvas);
    // The whole content is compared, which also proves that the horizontal scaling of 200 has no
    // part in it: no Tz appears.
    EXPECT_EQ(content, "q\n0 0 0 rg\nBT\n/NF1 1 Tf\n3 Tr\n100 0 0 30 10 26 Tm\n<001B001C> Tj\nET\n") << content;
}

TEST_F(CanvasFixedWidth, FinishAtOnceFormsAndErrors)
{
    auto doc = CanvasDoc();
    {
        TpdfCanvas empty(&FFonts, doc->GetPage(0));
        empty.Finish();
        // The canvas brackets its drawing with q and Q, so its state cannot leak into content
        // added later. With nothing drawn the pair stands alone and no resource entry is made.
        EXPECT_EQ(PageContent(doc->GetPage(0)), "q\nQ\n");
        EXPECT_EQ(doc->GetPage(0)->Resources()->Count(), 0);
    }
    auto form = TpdfCanvas::CreateForm(&FFonts, doc.get(), TpdfRect::Create(0, 0, 50, 20));
    form->SetFont(FFont, 10);
    form->Text(2, 5, "ab");
    // FinishForm returns the object number of the new form and leaves the canvas ready for another
    // one. The font chosen before the first form still applies to the second, which therefore
    // needs a Font entry in its own resources.
    const int32_t first = form->FinishForm();
    form->Text(2, 5, "cd");
    const int32_t second = form->FinishForm();
    EXPECT_NE(first, second);
    for (int32_t n : {first, second}) {
        TpdfStream* s = doc->ResolveStream(doc->GetObject(n));
        ASSERT_TRUE(s);
        EXPECT_EQ(doc->DictGet(s->Dict(), "BBox")->ToPdfString(), "[0 0 50 20]");
        EXPECT_TRUE(doc->DictDict(doc->DictDict(s->Dict(), "Resources"), "Font"));
        EXPECT_FALSE(s->Dict()->Has("Matrix"));
    }

    // Runs an action that must throw EpdfError and compares the message exactly, so a reworded
    // message has to be changed here as well. An exception of another type is not caught and fails
    // the test by itself.
    auto expectError = [](const std::function<void()>& AAction, const char* AMessage) {
        try {
            AAction();
            ADD_FAILURE() << "no error, expected " << AMessage;
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), AMessage);
        }
    };
    TpdfStructTree tree(doc.get());
    TpdfStructElement* p = tree.Root()->AddElement("P", -1);
    expectError([&] { form->Finish(); }, "Zeichenfläche ohne Seite: FinishForm verwenden.");
    expectError([&] { form->BeginTag(p); }, "Tags nur auf Seiten, nicht in Form-XObjects.");
    TpdfCanvas page(&FFonts, doc->GetPage(0));
    expectError([&] { page.BeginTag(nullptr); }, "BeginTag braucht ein Strukturelement.");
    // The root of the tree is refused just like a null pointer; content can be tagged only with an
    // element below it.
    expectError([&] { page.BeginTag(tree.Root()); }, "BeginTag braucht ein Strukturelement.");
    expectError([&] { page.EndTag(); }, "EndTag ohne BeginTag.");
    page.BeginTag(p);
    page.EndTag();
    // This tag is left open on purpose, for the Finish that has to fail. That failure must leave
    // the page's content as it was and the canvas usable, so the EndTag that follows still
    // succeeds.
    page.BeginTag(p);
    const std::string before = PageContent(doc->GetPage(0));
    expectError([&] { page.Finish(); }, "BeginTag/BeginArtifact ohne EndTag/EndArtifact.");
    EXPECT_EQ(PageContent(doc->GetPage(0)), before);
    page.EndTag();
    const std::string content = CanvasContent(page);
    // Tagging the same element twice gives two marked-content numbers, 0 and 1, because each run
    // of content on a page needs its own.
    EXPECT_NE(content.find("/P <</MCID 0>> BDC\nEMC\n/P <</MCID 1>> BDC\nEMC\n"), std::string::npos) << content;
    // Artifacts may be nested and, unlike tags, are allowed in forms. A type is written as a
    // property list with BDC; an empty type gives the plain BMC.
    form->BeginArtifact("Pagination");
    form->BeginArtifact("");
    form->EndArtifact();
    form->EndArtifact();
    EXPECT_NE(CanvasContent(*form).find("/Artifact <</Type /Pagination>> BDC\n/Artifact BMC\nEMC\nEMC\n"), std::string::npos);
}

TEST(CanvasPeerTest, APageDrawnWithEverythingPassesThePeers)
{
    TTempDir dir;
    auto doc = CanvasDoc();
    TpdfWriterFonts fonts;
    TpdfWriterFont* sans = fonts.FromFile(KCanvasDejaVu, 0);
    TpdfStructTree tree(doc.get());
    TpdfStructElement* document = tree.Root()->AddElement("Document", -1);
    TpdfStructElement* para = document->AddElement("P", -1);
    TpdfCanvas canvas(&fonts, doc->GetPage(0));
    canvas.SetFont(sans, 12);
    canvas.BeginTag(para);
    canvas.Text(72, 780, "Tagged paragraph line");
    canvas.EndTag();
    canvas.BeginArtifact("Pagination");
    canvas.Text(72, 40, "Page 1");
    canvas.EndArtifact();
    const char* aligns[] = {"Left aligned box text", "Centred box text", "Right aligned box text",
                            "Justified box text that wraps over more than one line of the box"};
    double top = 740;
    // Each box is 40 high and the next starts 50 lower. The index is cast to the alignment, so the
    // order of the texts in aligns has to follow the values of the enum.
    for (int a = 0; a < 4; ++a) {
        canvas.SetStrokeColor(0.6, 0.6, 0.6);
        canvas.Rectangle(TpdfRect::Create(72, top - 40, 272, top), false, true);
        canvas.SetFillColor(0, 0, 0.5);
        canvas.TextBox(TpdfRect::Create(72, top - 40, 272, top), aligns[a], static_cast<TpdfTextAlign>(a), 1.2);
        top -= 50;
    }
    canvas.SetFillColor(0.9, 0.2, 0.2);
    canvas.SetStrokeColor(0, 0, 0);
    canvas.SetLineWidth(2);
    canvas.Ellipse(TpdfRect::Create(320, 600, 520, 700), true, true);
    canvas.SetOpacity(0.5);
    canvas.SetFillColor(0.1, 0.6, 0.1);
    canvas.Rectangle(TpdfRect::Create(380, 560, 560, 660), true, false);
    canvas.SetOpacity(1);
    canvas.SetDash({4, 2});
    canvas.Line(320, 540, 560, 540);
    canvas.SetDash({});
    TpdfImage image;
    image.Width = 2;
    image.Height = 2;
    // Three bytes of RGB for each of the 2 x 2 pixels, and one alpha byte per pixel below. The
    // alpha has to come out as a soft mask, which the pdfimages check looks for.
    image.Data = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 0};
    image.Alpha = {255, 128, 128, 255};
    canvas.Image(image, TpdfRect::Create(320, 400, 420, 500));
    canvas.SetHorizontalScaling(150);
    canvas.SetFillColor(0, 0, 0);
    canvas.Text(72, 450, "Wide text");
    canvas.SetHorizontalScaling(100);
    canvas.TextInBox(TpdfPoint::Create(72, 380), TpdfPoint::Create(272, 380), TpdfPoint::Create(72, 410), "Stretched", false);
    // The canvas first hands over its content, then the fonts and the structure tree are
    // completed, and the file is written last so that it holds all of them.
    canvas.Finish();
    fonts.Finish();
    tree.Save();
    doc->SaveToFile(dir.File("canvas.pdf"));

    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("canvas.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // Warnings are searched for separately, so that the output has to be free of them as well as
    // the exit code zero.
    EXPECT_EQ(check.Output.find("WARNING"), std::string::npos) << check.Output;
    const TCommandResult text = RunCommand("pdftotext -layout " + Quote(dir.File("canvas.pdf")) + " -");
    ASSERT_EQ(text.ExitCode, 0) << text.Output;
    for (const char* s : {"Tagged paragraph line", "Left aligned box text", "Centred box text", "Right aligned box text", "Page 1", "Wide text"})
        EXPECT_NE(text.Output.find(s), std::string::npos) << s << "\n" << text.Output;
    const TCommandResult structure = RunCommand("pdfinfo -struct-text " + Quote(dir.File("canvas.pdf")));
    ASSERT_EQ(structure.ExitCode, 0) << structure.Output;
    EXPECT_NE(structure.Output.find("Document"), std::string::npos) << structure.Output;
    // The text shows up under its element only if the MCID in the page content and the entry in
    // the structure tree agree.
    EXPECT_NE(structure.Output.find("\"Tagged paragraph line\""), std::string::npos) << structure.Output;
    const TCommandResult images = RunCommand("pdfimages -list " + Quote(dir.File("canvas.pdf")));
    EXPECT_NE(images.Output.find("smask"), std::string::npos) << images.Output;
    const TCommandResult render = RunCommand("pdftoppm -png -r 50 -singlefile " + Quote(dir.File("canvas.pdf")) + " " + Quote(dir.File("canvas")));
    EXPECT_EQ(render.ExitCode, 0) << render.Output;
    // Kept for a person to look at when VELPDF_KEEP_PICTURES names a folder.
    if (const char* keep = std::getenv("VELPDF_KEEP_PICTURES"))
        RunCommand("cp " + Quote(dir.File("canvas.png")) + " " + Quote(dir.File("canvas.pdf")) + " " + Quote(keep));
}

}
}
