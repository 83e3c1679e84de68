/*
 * Runs the annotation and form steps of the PDF/A conversion on one-page documents assembled from
 * object texts. Some tests call single steps of TConverter to see their effect and notes in
 * isolation, others run the whole conversion, save the result and hand it to the validator and to
 * qpdf, poppler or mutool. The helpers at the top fix the object numbering that the references in
 * the test data depend on: the annotations start at object 4 and any further objects follow them
 * directly. The expected notes are compared as exact German texts, partly with their order.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/Forms.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// AExtra is placed straight after the length number, so it has to begin with a space. The line
// break before endstream is not part of the length.
std::string AnnotStepStream(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// A one-page document whose page has the annotations AAnnots (objects 4 on, each an entry
// of /Annots) followed by the further objects AObjects.
std::unique_ptr<TpdfDocument> AnnotStepDocument(const std::vector<std::string>& AAnnots, const std::vector<std::string>& AObjects = {},
                                                const std::string& ACatalogExtra = {})
{
    // Objects 1 to 3 are the catalog, the page tree root and the page. With one annotation the
    // first further object is therefore 5, with three it is 7; adding an annotation to a test
    // shifts all references to its further objects.
    std::string refs;
    for (size_t i = 0; i < AAnnots.size(); ++i)
        refs += std::to_string(4 + i) + " 0 R ";
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Annots [" + refs + "] >>"};
    objects.insert(objects.end(), AAnnots.begin(), AAnnots.end());
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects)));
}

// Expects the page to have an /Annots array; use AnnotStepCount first where a step may have
// removed annotations.
TpdfDict* AnnotStepAnnot(TpdfDocument* ADoc, int AIndex)
{
    return ADoc->ResolveDict(ADoc->GetPage(0)->Annotations(false)->Items(AIndex));
}

int AnnotStepCount(TpdfDocument* ADoc)
{
    // A page without /Annots counts as having none, so tests can ask after every annotation has
    // been removed.
    TpdfArray* annots = ADoc->GetPage(0)->Annotations(false);
    return annots ? annots->Count() : 0;
}

// Gives the /N entry as it is written, without following a reference, so a test can tell by the
// object number which stream was kept.
std::string AnnotStepNormal(TpdfDocument* ADoc, TpdfDict* AAnnot)
{
    TpdfDict* appearance = ADoc->DictDict(AAnnot, "AP");
    return appearance ? appearance->Get("N")->ToPdfString() : std::string("none");
}

std::string AnnotStepJoined(const std::vector<std::string>& ATexts)
{
    std::string out;
    for (const std::string& t : ATexts)
        out += t + "\n";
    return out;
}

// The complete conversion, returning its notes; tests that need one step alone use TConverter
// themselves.
std::vector<std::string> AnnotStepConvert(TpdfDocument* ADoc, int APart, char16_t ALevel)
{
    return PdfAConvertDocument(ADoc, TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, ALevel)));
}

}

TEST(PdfAConvertAnnotations, FlagsAppearancesAndBoxes)
{
    // Each case names the outcome for one annotation. The flags follow one rule: hidden and
    // invisible are cleared and print is set, so /F 18 (2 + 16) becomes 16 + 4 = 20, and /F 1 or
    // no /F becomes 4. An empty WantAS means that no /AS is there.
    struct Case {
        const char* Name;
        int Part;
        std::string Annot;
        std::string WantNormal; // "none", "drawn" or the N entry as written
        std::string WantRect;   // empty: unchanged
        int WantFlags;
        std::string WantAS;
    };
    // The same stream serves as objects 5 and 6, while object 7 is a plain dictionary. In the case
    // without /AS, /Off leads to 7, which is no stream, so /On with object 6 is chosen.
    const std::string stream = AnnotStepStream("0 0 1 rg 0 0 5 5 re f", " /Type /XObject /Subtype /Form /BBox [0 0 5 5]");
    const Case cases[] = {
        {"hidden popup stays", 2, "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /F 18 >>", "none", "", 20, ""},
        {"link without appearance", 2, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>", "none", "", 4, ""},
        {"square of size zero", 2, "<< /Type /Annot /Subtype /Square /Rect [0 0 0 0] >>", "none", "", 4, ""},
        {"square of width zero", 2, "<< /Type /Annot /Subtype /Square /Rect [10 10 10 50] >>", "none", "[10 10 10 10]", 4, ""},
        {"square drawn", 2, "<< /Type /Annot /Subtype /Square /Rect [10 10 60 50] /C [1 0 0] /F 1 >>", "drawn", "", 4, ""},
        {"part 1 text", 1, "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] >>", "none", "", 4, ""},
        {"part 1 widget", 1, "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [10 10 90 30] >>", "drawn", "", 4, ""},
        {"check box with one stream", 2, "<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /AP << /N 5 0 R /D 5 0 R >> >>",
         "<</On 5 0 R>>", "", 4, "On"},
        {"states with AS", 2, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AS /On /AP << /N << /Off 5 0 R /On 6 0 R >> >> >>",
         "6 0 R", "", 4, "On"},
        {"states without AS", 2, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N << /Off 7 0 R /On 6 0 R /X 5 0 R >> >> >>",
         "6 0 R", "", 4, ""},
        {"appearance to nothing", 2, "<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /AP << /N 99 0 R >> >>", "none", "", 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = AnnotStepDocument({c.Annot}, {stream, stream, "<< /Not /AStream >>"});
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(c.Part, u'B')));
        // The output intent comes first because the annotation step decides by it which colours
        // may stay.
        converter.FixOutputIntents();
        converter.FixAnnotations();
        ASSERT_EQ(AnnotStepCount(doc.get()), 1);
        TpdfDict* annot = AnnotStepAnnot(doc.get(), 0);
        const std::string normal = AnnotStepNormal(doc.get(), annot);
        // A newly drawn appearance gets an object number the test does not fix, so only its being
        // a stream and the single note are checked.
        if (c.WantNormal == "drawn") {
            ASSERT_NE(normal, "none");
            EXPECT_TRUE(doc->ResolveStream(doc->DictDict(annot, "AP")->Get("N")));
            EXPECT_EQ(converter.Notes(), std::vector<std::string>{"Fehlende Erscheinungsbilder von Anmerkungen erzeugt."});
        } else {
            EXPECT_EQ(normal, c.WantNormal);
        }
        // An annotation without /AP passes as 1; where there is one, /D and /R must be gone. The
        // check box is the case that starts with a /D.
        EXPECT_EQ(doc->DictDict(annot, "AP") ? doc->DictDict(annot, "AP")->Count() : 1, 1) << "only /N stays";
        if (!c.WantRect.empty()) {
            EXPECT_EQ(annot->Get("Rect")->ToPdfString(), c.WantRect);
        }
        EXPECT_EQ(annot->IntValue("F", -1), c.WantFlags);
        EXPECT_EQ(annot->NameValue("AS"), c.WantAS);
    }
}

// Covers what the annotation step removes and the notes it leaves, including popups whose parent
// annotation goes.
TEST(PdfAConvertAnnotations, RemovalsActionsAndNotes)
{
    // Part 1: a Polygon (not allowed), a hidden Square, a Widget with an action, a Square
    // with /AA and colours under a CMYK intent... the output intent of this run is sRGB,
    // so C stays; CA goes in part 1.
    auto doc = AnnotStepDocument({"<< /Type /Annot /Subtype /Polygon /Rect [0 0 10 10] >>",
                                  "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 2 >>",
                                  "<< /Type /Annot /Subtype /Widget /FT /Tx /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>",
                                  "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AA << /E 9 0 R >> /CA 0.5 /C [0 0 1] /IC [1 1 0] "
                                  "/A << /S /Launch /F (x.exe) >> >>",
                                  "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 4 0 R >>",
                                  "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 7 0 R >>",
                                  "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] >>"},
                                 {"<< /S /JavaScript /JS (x) >>"});
    TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(1, u'B')));
    converter.FixOutputIntents();
    converter.FixAnnotations();
    // Has to follow FixAnnotations, which is what makes a popup an orphan: the popup with /Parent
    // 4 0 R loses its Polygon there and goes now. The one without any /Parent is not an orphan and
    // stays.
    converter.RemoveOrphanPopups();
    EXPECT_EQ(converter.Notes(), (std::vector<std::string>{"Zusatzaktionen (/AA) entfernt.", "Unzulässige Aktionen (Launch) entfernt.",
                                                           "Aktionen an Formularfeldern entfernt.", "Versteckte Anmerkungen entfernt.",
                                                           "Anmerkungen der Art Polygon entfernt (in dieser PDF/A-Variante nicht erlaubt).",
                                                           "Fehlende Erscheinungsbilder von Anmerkungen erzeugt."}))
        << AnnotStepJoined(converter.Notes());
    // Widget, Square, the popup of the Square, the popup without parent.
    ASSERT_EQ(AnnotStepCount(doc.get()), 4);
    // The Polygon and the hidden Square stood before it, so the annotation that was fourth now has
    // index 1, after the widget.
    TpdfDict* square = AnnotStepAnnot(doc.get(), 1);
    EXPECT_FALSE(square->Has("CA"));
    EXPECT_FALSE(square->Has("AA"));
    EXPECT_FALSE(square->Has("A"));
    EXPECT_TRUE(square->Has("C"));
    // Even the URI action goes here, although such an action is not in the list of forbidden ones
    // noted above: on a form field no action is kept.
    EXPECT_FALSE(AnnotStepAnnot(doc.get(), 0)->Has("A"));
    // Compares pointers: /Parent must still lead to the very dictionary in the page's list, not to
    // a copy.
    EXPECT_EQ(doc->DictDict(AnnotStepAnnot(doc.get(), 2), "Parent"), square);
    EXPECT_FALSE(AnnotStepAnnot(doc.get(), 3)->Has("Parent"));
}

TEST(PdfAConvertAnnotations, PartFourMovesTheFileBeforeTheAnnotationGoes)
{
    // The embedded file is object 5, reached only through the annotation's /FS. Removing the
    // annotation first would lose the way to it.
    auto doc = AnnotStepDocument({"<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS << /Type /Filespec /F (daten.csv) /EF << /F 5 0 R >> >> >>"},
                                 {AnnotStepStream("a;b")});
    const auto notes = AnnotStepConvert(doc.get(), 4, u'F');
    EXPECT_EQ(AnnotStepCount(doc.get()), 0);
    const auto list = PdfListAttachments(doc.get());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].FileName, "daten.csv");
    const auto moved = std::find(notes.begin(), notes.end(), "Datei der Anmerkung \"daten.csv\" als Dokumentanhang übernommen.");
    const auto removed = std::find(notes.begin(), notes.end(), "Anmerkungen der Art FileAttachment entfernt (in dieser PDF/A-Variante nicht erlaubt).");
    ASSERT_NE(moved, notes.end()) << AnnotStepJoined(notes);
    ASSERT_NE(removed, notes.end());
    // The order of the two notes shows the order of the steps: the file was taken over before its
    // annotation was removed.
    EXPECT_LT(moved, removed);
    // The file taken over counts as the embedded file that PDF/A-4f asks for, so the complaint
    // about a missing one must not appear.
    EXPECT_EQ(std::find(notes.begin(), notes.end(), "PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine."), notes.end());
}

// A button without appearance gets a drawn one under its state, as buttons need.
TEST(PdfAConvertAnnotations, DrawnButtonAppearanceStandsUnderItsState)
{
    for (const char* state : {"/AS /Yes ", ""}) {
        auto doc = AnnotStepDocument({std::string("<< /Type /Annot /Subtype /Widget /FT /Btn /T (b) /Rect [10 10 30 30] /F 4 ") + state + ">>"});
        AnnotStepConvert(doc.get(), 2, u'B');
        ASSERT_EQ(AnnotStepCount(doc.get()), 1);
        TpdfDict* annot = AnnotStepAnnot(doc.get(), 0);
        // A state given by /AS is kept as the name of the appearance; otherwise the button gets
        // the state On.
        const std::string name = *state ? "Yes" : "On";
        EXPECT_EQ(doc->ResolveName(annot->Get("AS")), name);
        TpdfDict* states = doc->DictDict(doc->DictDict(annot, "AP"), "N");
        ASSERT_NE(states, nullptr) << state;
        EXPECT_NE(doc->ResolveStream(states->Get(name)), nullptr) << state;
        TTempDir dir;
        doc->SaveToFile(dir.File("out.pdf"));
        auto back = TpdfDocument::LoadFromFile(dir.File("out.pdf"));
        // Only the rule about button appearances is of interest here; other findings on this bare
        // field are let pass. The document is saved and read again first, so the check sees what
        // was written.
        for (const TpdfAIssue& issue : PdfAValidateFlavour(back.get(), TpdfAFlavour::Make(2, u'B')))
            EXPECT_NE(issue.Rule(), "6.3.3-3") << state;
    }
}

// PDF/A-4e keeps a 3D annotation; its data's format is written as the standard spells it.
TEST(PdfAConvertAnnotations, ThreeDFormatNamesAreSpelledOut)
{
    // The two known formats are matched without regard to case and written in capitals. A name
    // that is neither, such as OBJ, stays as it is.
    for (const auto& [written, expected] : std::vector<std::pair<std::string, std::string>>{{"u3d", "U3D"}, {"Prc", "PRC"}, {"U3D", "U3D"}, {"OBJ", "OBJ"}}) {
        auto doc = AnnotStepDocument({"<< /Type /Annot /Subtype /3D /Rect [0 0 10 10] /3DD 5 0 R >>"},
                                     {"<< /Type /3D /Subtype /" + written + " /Length 1 >>\nstream\nx\nendstream"});
        AnnotStepConvert(doc.get(), 4, u'E');
        ASSERT_EQ(AnnotStepCount(doc.get()), 1) << written;
        EXPECT_EQ(doc->ResolveName(doc->ResolveStream(AnnotStepAnnot(doc.get(), 0)->Get("3DD"))->Dict()->Get("Subtype")), expected) << written;
    }
}

TEST(PdfAConvertAnnotations, ColoursToRgb)
{
    auto doc = AnnotStepDocument({});
    struct Case {
        const char* Array;
        bool Ok;
        double R, G, B;
    };
    // The number of components decides: one is grey, three are RGB, four are CMYK, anything else
    // is refused. CMYK is computed as (1 - ink) * (1 - black): for 0 1 0.5 0.5 that is 1 * 0.5 =
    // 0.5, then 0 * 0.5 = 0, then 0.5 * 0.5 = 0.25. Merely subtracting ink and black from 1 would
    // give 0 for blue.
    const Case cases[] = {{"[0.5]", true, 0.5, 0.5, 0.5}, {"[1 0 0.25]", true, 1, 0, 0.25}, {"[0 1 0.5 0.5]", true, 0.5, 0, 0.25},
                          {"[1 2]", false, 0, 0, 0}, {"[]", false, 0, 0, 0}};
    for (const Case& c : cases) {
        // The array is parsed as the value of a made-up catalog key, which saves building the
        // number objects by hand.
        auto array = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf({"<< /Type /Catalog /X " + std::string(c.Array) + " >>"})));
        // Starting at -1, outside the range of colours, shows a component that was never set.
        double r = -1, g = -1, b = -1;
        EXPECT_EQ(PdfAColorToRgb(array.get(), array->Catalog()->Get("X"), r, g, b), c.Ok) << c.Array;
        if (c.Ok) {
            EXPECT_DOUBLE_EQ(r, c.R);
            EXPECT_DOUBLE_EQ(g, c.G);
            EXPECT_DOUBLE_EQ(b, c.B);
        }
    }
    double r, g, b;
    // A missing colour is refused like a malformed one.
    EXPECT_FALSE(PdfAColorToRgb(doc.get(), nullptr, r, g, b));
}

TEST(PdfAConvertAnnotations, GeneratedAppearancesRenderAndValidate)
{
    // One annotation of each drawn kind, in parts 1 and 2; the renders go to the test
    // output for a person to look at, and the result validates.
    const std::vector<std::string> annots = {
        "<< /Type /Annot /Subtype /Square /Rect [20 220 80 270] /C [0.8 0 0] /IC [1 0.9 0.9] /BS << /W 3 >> >>",
        "<< /Type /Annot /Subtype /Circle /Rect [100 220 160 270] /C [0 0 0.8] /Border [0 0 2] >>",
        "<< /Type /Annot /Subtype /Line /Rect [180 220 280 270] /L [185 225 275 265] /C [0 0.5 0] >>",
        "<< /Type /Annot /Subtype /Ink /Rect [20 150 80 200] /InkList [[25 155 40 195 55 160 75 195]] /C [0.5 0 0.5] >>",
        "<< /Type /Annot /Subtype /PolyLine /Rect [100 150 160 200] /Vertices [105 155 130 195 155 155] /C [0 0 0] >>",
        "<< /Type /Annot /Subtype /Polygon /Rect [180 150 280 200] /Vertices [185 155 230 195 275 155] /C [0 0.4 0.8] >>",
        "<< /Type /Annot /Subtype /Highlight /Rect [20 110 120 130] /QuadPoints [20 130 120 130 20 110 120 110] >>",
        "<< /Type /Annot /Subtype /Underline /Rect [140 110 240 130] /QuadPoints [140 130 240 130 140 110 240 110] /C [0 0 1] >>",
        "<< /Type /Annot /Subtype /Squiggly /Rect [20 80 120 100] /QuadPoints [20 100 120 100 20 80 120 80] /C [1 0 0] >>",
        "<< /Type /Annot /Subtype /StrikeOut /Rect [140 80 240 100] /QuadPoints [140 100 240 100 140 80 240 80] /C [0 0 0] >>",
        "<< /Type /Annot /Subtype /Text /Rect [250 80 270 100] >>",
        "<< /Type /Annot /Subtype /FreeText /Rect [20 20 140 70] /Contents (Anmerkung mit Text, der umbricht) /C [0 0 0] >>",
        "<< /Type /Annot /Subtype /Stamp /Rect [160 20 280 60] /Name /Approved >>",
    };
    // The images go beside the binary directory and not into the temporary one, so that they
    // outlast the test.
    const std::filesystem::path out = std::filesystem::path(VELMORA_BIN_DIR).parent_path() / "test-output";
    std::filesystem::create_directories(out);
    TTempDir dir;
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        auto doc = AnnotStepDocument(annots);
        const auto notes = AnnotStepConvert(doc.get(), part, u'B');
        const std::string file = dir.File("part" + std::to_string(part) + ".pdf");
        doc->SaveToFile(file);
        // Counts the annotations that have an appearance after conversion. In part 2 that is every
        // one of the 13, in part 1 none, since the list contains no widget.
        int drawn = 0;
        for (int i = 0; i < AnnotStepCount(doc.get()); ++i)
            if (doc->DictDict(AnnotStepAnnot(doc.get(), i), "AP"))
                ++drawn;
        // Part 1 draws only widgets, and lets Polygon and PolyLine go.
        EXPECT_EQ(drawn, part == 1 ? 0 : 13) << AnnotStepJoined(notes);
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(file)).ExitCode, 0);
        const std::string png = (out / ("pdfa-annotations-part" + std::to_string(part))).string();
        const TCommandResult render = RunCommand("pdftoppm -r 100 -png -singlefile " + Quote(file) + " " + Quote(png));
        EXPECT_EQ(render.ExitCode, 0) << render.Output;
        EXPECT_EQ(RunCommand("mutool draw -q -o " + Quote(dir.File("m.png")) + " " + Quote(file)).ExitCode, 0);
        auto reloaded = TpdfDocument::LoadFromFile(file);
        std::string findings;
        // The findings are gathered into one text, so that a failure prints every broken rule at
        // once instead of only that there is one.
        for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), part))
            findings += issue.Rule() + ": " + issue.Message + "\n";
        EXPECT_EQ(findings, "");
    }
    // Part 1's drawing, asked for each annotation: no opacity, and the Highlight draws
    // nothing.
    {
        // A fresh document, because the conversion to part 1 above drew none of these and dropped
        // two kinds. BuildAnnotAppearance is asked directly and must manage each kind anyway.
        auto drawn = AnnotStepDocument(annots);
        TConverter converter(drawn.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(1, u'B')));
        for (int i = 0; i < AnnotStepCount(drawn.get()); ++i)
            EXPECT_TRUE(converter.BuildAnnotAppearance(AnnotStepAnnot(drawn.get(), i))) << i;
        // Runs after the drawing, so that it also sees the fonts which the new appearances bring
        // in.
        converter.FixFonts();
        const std::string file = dir.File("part1-drawn.pdf");
        drawn->SaveToFile(file);
        const std::string png = (out / "pdfa-annotations-part1-drawn").string();
        EXPECT_EQ(RunCommand("pdftoppm -r 100 -png -singlefile " + Quote(file) + " " + Quote(png)).ExitCode, 0);
    }
    // A Highlight in part 1 gets, when asked, an appearance that draws nothing.
    auto one = AnnotStepDocument({annots[6]});
    // Entry 6 is the Highlight. Part 1 forbids transparency, and an opaque bar would cover the
    // text it marks, hence an appearance that exists but stays blank.
    TConverter converter(one.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(1, u'B')));
    ASSERT_TRUE(converter.BuildAnnotAppearance(AnnotStepAnnot(one.get(), 0)));
    const TBytes content = one->StreamData(one->ResolveStream(one->DictDict(AnnotStepAnnot(one.get(), 0), "AP")->Get("N")));
    const std::string text(content.begin(), content.end());
    // Looks for the operators in the content: without a rectangle (re) or a line (l) there is no
    // shape left to fill.
    EXPECT_EQ(text.find(" re"), std::string::npos) << text;
    EXPECT_EQ(text.find(" l"), std::string::npos) << text;
}

TEST(PdfAConvertAnnotations, MissingFontGivesTheNote)
{
    // No installed font at all: the FreeText appearance cannot be drawn.
    TTempDir dir;
    // A configuration that names no font directory leaves fontconfig without fonts.
    WriteText(dir.File("fonts.conf"), "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n");
    auto doc = AnnotStepDocument({"<< /Type /Annot /Subtype /FreeText /Rect [20 20 140 70] /Contents (Text) >>"});
    doc->SaveToFile(dir.File("in.pdf"));
    std::filesystem::create_directories(dir.File("data"));
    // The tool runs as a process of its own because the font settings come from the environment.
    // HOME and XDG_DATA_HOME are redirected as well, so that fonts installed for the user are not
    // found.
    const TCommandResult r = RunCommand("FONTCONFIG_FILE=" + Quote(dir.File("fonts.conf")) + " XDG_DATA_HOME=" + Quote(dir.File("data")) +
                                        " HOME=" + Quote(dir.Path()) + " " + VelPdf() + " pdfa-convert --flavour 2b " +
                                        Quote(dir.File("in.pdf")) + " " + Quote(dir.File("out.pdf")));
    // The written file is no PDF/A-2b: the tool says what fails and does not report success.
    EXPECT_EQ(r.ExitCode, 4) << r.Output;
    // Two messages are expected: the converter's note that the drawing failed, whose reason after
    // the colon is left open, and the validator's finding on the annotation that consequently has
    // no appearance.
    EXPECT_NE(r.Output.find("Erscheinungsbild einer Anmerkung nicht erzeugbar: "), std::string::npos) << r.Output;
    EXPECT_NE(r.Output.find("PDF/A 6.3.3-1: Seite 1: Anmerkung FreeText ohne Erscheinungsbild."), std::string::npos) << r.Output;
}

// --- forms ---

namespace {

// A text field with an appearance and value "alt", a check box with an appearance, a
// text field without appearance and value "Neu"; NeedAppearances as given.
std::unique_ptr<TpdfDocument> AnnotStepForm(const std::string& ANeed, const std::string& AExtra = {})
{
    // The three fields are objects 4 to 6, so this stream is object 7, shared by the text field
    // and both states of the check box. It draws nothing: any text that shows up later must come
    // from a redrawn appearance.
    const std::string ap = AnnotStepStream("/Tx BMC EMC", " /Type /XObject /Subtype /Form /BBox [0 0 100 20]");
    return AnnotStepDocument(
        {"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (alt) /DA (/Helv 10 Tf 0 g) /Rect [20 250 200 270] /AP << /N 7 0 R >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Btn /T (ok) /V /Yes /AS /Yes /Rect [20 220 35 235] /AP << /N << /Yes 7 0 R /Off 7 0 R >> >> "
         "/A << /S /URI /URI (x) >> >>",
         "<< /Type /Annot /Subtype /Widget /FT /Tx /T (ort) /V (Neu) /DA (/Helv 10 Tf 0 g) /Rect [20 180 200 200] >>"},
        {ap}, "/AcroForm << /Fields [4 0 R 5 0 R 6 0 R] " + ANeed + " /XFA [(x) 9 0 R] " + AExtra + " >>");
}

}

// Covers the form step alone: when existing appearances are redrawn, and which entries of the form
// go in every case.
TEST(PdfAConvertForms, NeedAppearancesXfaAndActions)
{
    struct Case {
        const char* Name;
        std::string Need;
        bool TextRedrawn;
    };
    // Only the boolean true asks for redrawing. The name /true looks alike but is of another type
    // and counts as false; the entry itself is removed in all three cases.
    const Case cases[] = {
        {"false", "/NeedAppearances false", false},
        {"a name", "/NeedAppearances /true", false},
        {"true", "/NeedAppearances true", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = AnnotStepForm(c.Need);
        TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
        converter.FixAcroForm();
        TpdfDict* form = doc->DictDict(doc->Catalog(), "AcroForm");
        EXPECT_FALSE(form->Has("NeedAppearances"));
        EXPECT_FALSE(form->Has("XFA"));
        EXPECT_EQ(converter.Notes(), std::vector<std::string>{"XFA-Formulardaten entfernt; es gilt das AcroForm."});
        EXPECT_FALSE(AnnotStepAnnot(doc.get(), 1)->Has("A")) << "a merged widget's action goes without a note";
        const auto normalOf = [&](int AIndex) { return AnnotStepNormal(doc.get(), AnnotStepAnnot(doc.get(), AIndex)); };
        // Any entry other than the original reference 7 0 R means that the field was drawn anew.
        EXPECT_EQ(normalOf(0) != "7 0 R", c.TextRedrawn) << normalOf(0);
        // This holds for NeedAppearances true as well: the check box already has a stream for each
        // state, so only the text field is redrawn.
        EXPECT_EQ(normalOf(1), "<</Yes 7 0 R/Off 7 0 R>>") << "the check box keeps its appearance";
        EXPECT_NE(normalOf(2), "none") << "a field without appearance is drawn";
    }
    // Without AcroForm nothing changes.
    auto bare = AnnotStepDocument({"<< /Type /Annot /Subtype /Widget /FT /Tx /T (x) /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>"});
    // The widget's text is compared as a whole. Its action stays although FixAcroForm removes
    // those of form fields, because without an AcroForm the step does nothing.
    const std::string before = AnnotStepAnnot(bare.get(), 0)->ToPdfString();
    TConverter converter(bare.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    converter.FixAcroForm();
    EXPECT_EQ(AnnotStepAnnot(bare.get(), 0)->ToPdfString(), before);
    EXPECT_TRUE(converter.Notes().empty());
}

TEST(PdfAConvertForms, RedrawnFieldsShowTheirValues)
{
    // Starts from appearances that show no text, so "alt" and "Neu" in the output prove that both
    // text fields were drawn from their /V.
    auto doc = AnnotStepForm("/NeedAppearances true");
    TTempDir dir;
    const auto notes = AnnotStepConvert(doc.get(), 2, u'B');
    const std::string file = dir.File("form.pdf");
    doc->SaveToFile(file);
    EXPECT_EQ(RunCommand("qpdf --check " + Quote(file)).ExitCode, 0);
    const TCommandResult text = RunCommand("pdftotext " + Quote(file) + " -");
    EXPECT_NE(text.Output.find("alt"), std::string::npos) << text.Output;
    EXPECT_NE(text.Output.find("Neu"), std::string::npos) << text.Output;
    // At 72 dpi a pixel is one point, measured from the top of the 300 point page. The cut from 30
    // to 100 is therefore y 200 to 270 of the page and contains the field with "alt" at y 250 to
    // 270.
    const TCommandResult render = RunCommand("pdftoppm -r 72 -gray -x 20 -y 30 -W 180 -H 70 " + Quote(file) + " " + Quote(dir.File("r")));
    ASSERT_EQ(render.ExitCode, 0) << render.Output;
    const TBytes image = ReadBytes(dir.File("r-1.pgm"));
    // The image starts with a header of 14 bytes, "P5", "180 70" and "255" with their line ends.
    // Its bytes are all below 128 and would satisfy the comparison by themselves, so the search
    // begins behind them; changing the size of the cut can change that offset.
    EXPECT_LT(*std::min_element(image.begin() + 15, image.end()), 128) << "the field values are drawn";
    auto reloaded = TpdfDocument::LoadFromFile(file);
    std::string findings;
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), 2))
        findings += issue.Rule() + ": " + issue.Message + "\n";
    EXPECT_EQ(findings, "") << AnnotStepJoined(notes);
}

TEST(PdfAConvertForms, FieldWhoseKidsHoldItselfIsTakenOnce)
{
    // /Kids with the field itself 8,191 times: each pop would push 8,191 entries.
    std::string kids;
    for (int i = 0; i < 8191; ++i)
        kids += "4 0 R ";
    // Object 4 is both the only entry of /Fields and each of its own kids. Its /AA is there to
    // show that the field is still handled, not skipped along with the loop.
    auto doc = AnnotStepDocument({"<< /FT /Tx /T (a) /Kids [" + kids + "] /AA << /K 9 0 R >> >>"}, {}, "/AcroForm << /Fields [4 0 R] >>");
    TConverter converter(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    converter.FixAcroForm();
    EXPECT_FALSE(doc->ResolveDict(doc->GetObject(4))->Has("AA"));
    // One note and a quick end are the result wanted: the field is worked on once, however often
    // it is listed.
    EXPECT_EQ(converter.Notes(), std::vector<std::string>{"Zusatzaktionen (/AA) entfernt."});
}

// A list box whose appearance is redrawn keeps showing its options (from its top index
// on), the chosen one among them; a combo box shows its value alone.
TEST(PdfAConvertForms, RedrawnListBoxShowsItsOptions)
{
    // In the list box the third option is a pair of export value and shown text, so /V (g) selects
    // the line that reads Gamma. The flag 131072 is 2 to the power of 17, the bit that turns a
    // choice field into a combo box.
    auto doc = AnnotStepDocument({"<< /Type /Annot /Subtype /Widget /FT /Ch /T (list) /F 4 /Rect [20 100 200 200] /DA (/Helv 12 Tf 0 g) "
                                  "/Opt [(Alpha) (Beta) [(g) (Gamma)] (Delta) (Epsilon)] /TI 0 /V (g) >>",
                                  "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (combo) /F 4 /Rect [20 20 200 50] "
                                  "/DA (/Helv 12 Tf 0 g) /Opt [(Red) (Green)] /V (Green) >>"},
                                 {}, "/AcroForm << /Fields [4 0 R 5 0 R] /NeedAppearances true >>");
    TTempDir dir;
    const auto notes = AnnotStepConvert(doc.get(), 2, u'B');
    const std::string file = dir.File("list.pdf");
    doc->SaveToFile(file);
    const TCommandResult text = RunCommand("pdftotext -layout " + Quote(file) + " -");
    for (const char* option : {"Alpha", "Beta", "Gamma", "Delta", "Green"})
        EXPECT_NE(text.Output.find(option), std::string::npos) << option << "\n" << text.Output << AnnotStepJoined(notes);
    // Red is an option of the combo box that is not chosen; its appearing would mean that the
    // combo box was drawn like a list.
    EXPECT_EQ(text.Output.find("Red"), std::string::npos) << text.Output;
    // Read back from the file, so that the validator judges the written form with its redrawn
    // fields.
    auto reloaded = TpdfDocument::LoadFromFile(file);
    std::string findings;
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), 2))
        findings += issue.Rule() + ": " + issue.Message + "\n";
    EXPECT_EQ(findings, "");
}
