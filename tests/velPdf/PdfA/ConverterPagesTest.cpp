/*
 * Builds small PDFs from lists of object strings, converts them to PDF/A and checks three things:
 * the rewritten objects, the notes returned, and what the validator still reports. Most tests load
 * a document, convert it in place, read objects back by number, then save and reload it for
 * validation. An object's number is its position in the list counted from 1, so inserting an entry
 * shifts the references written in the strings. Two tests drive the converter class directly to
 * see the character codes its page walk recorded, and one goes through the command-line program
 * with a drawn report.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "velPdf/Document.h"
#include "velPdf/Draw/Canvas.h"
#include "velPdf/Draw/Images.h"
#include "velPdf/Draw/WriterFonts.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A file identifier of two equal 16-byte halves, given to BuildPdf for each document built here.
// PDF/A demands an identifier in the trailer, so with it in place the findings come from the
// objects under test.
const std::string PagesId = "/ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]";

// Wraps the data as a stream object. /Length counts the bytes of AData alone, not the line break
// before endstream: "/X Do" gives /Length 5. Because the size comes from the string and not from a
// terminator, binary data such as an ICC profile can pass through as well.
std::string PagesStream(const std::string& AData, const std::string& AExtra = {})
{
    return "<< /Length " + std::to_string(AData.size()) + " " + AExtra + " >>\nstream\n" + AData + "\nendstream";
}

// The first string becomes object 1, the second object 2, and so on. The tests write references
// such as "4 0 R" on that assumption and later fetch objects by the same numbers.
std::unique_ptr<TpdfDocument> PagesLoad(const std::vector<std::string>& AObjects)
{
    const std::string text = BuildPdf(AObjects, PagesId);
    return TpdfDocument::LoadFromBytes(TBytes(text.begin(), text.end()));
}

// Converts ADoc itself, so the caller inspects the same document afterwards, and returns the
// converter's notes. Parts 1 to 3 are asked for at level B, while part 4 has no such level and
// gets 0.
std::vector<std::string> PagesConvert(TpdfDocument* ADoc, int APart, bool AFontsOnly = false, bool AEmbedFonts = true)
{
    TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, APart == 4 ? 0 : u'B'));
    options.FontsOnly = AFontsOnly;
    options.EmbedFonts = AEmbedFonts;
    return PdfAConvertDocument(ADoc, options);
}

bool PagesHasNote(const std::vector<std::string>& ANotes, const std::string& ANote)
{
    // Compares whole strings, so an expected note has to match the converter's German text to the
    // letter, full stop included.
    return std::find(ANotes.begin(), ANotes.end(), ANote) != ANotes.end();
}

// The object's syntax without the spaces before delimiters, so "/Type /ExtGState" and
// "/Type/ExtGState" compare alike.
std::string PagesCompact(const std::string& AText)
{
    std::string out;
    // A space goes only when the next character opens a name, array, dictionary, hexadecimal
    // string or literal string. "/TR2 /Default" becomes "/TR2/Default", but "/LW 2" and "7 0 R"
    // keep their spaces, because there the space separates two tokens. The length check comes
    // first, so a space at the very end is kept and nothing is read past the text.
    for (size_t i = 0; i < AText.size(); ++i)
        if (!(AText[i] == ' ' && i + 1 < AText.size() && std::string_view("/[<(").find(AText[i + 1]) != std::string_view::npos))
            out += AText[i];
    return out;
}

std::string PagesObject(TpdfDocument* ADoc, int ANumber)
{
    TpdfObject* o = ADoc->GetObject(ANumber);
    // A missing object yields a readable text, so a comparison fails with a clear message instead
    // of following a null pointer.
    return o ? PagesCompact(o->ToPdfString()) : std::string("(none)");
}

std::string PagesData(TpdfDocument* ADoc, int ANumber)
{
    TpdfStream* stream = ADoc->ResolveStream(ADoc->GetObject(ANumber));
    // An object that is no stream gives an empty string. FontOnlyWalkChangesNothing relies on this
    // when it appends the data of each object, dictionaries included, to its snapshot.
    if (!stream)
        return {};
    const TBytes data = ADoc->StreamData(stream);
    return std::string(data.begin(), data.end());
}

// The rules found in the file after saving and loading it again.
std::set<std::string> PagesFound(TpdfDocument* ADoc, int APart, const TTempDir& ADir)
{
    // The file name is fixed, so a second call with the same directory replaces the first result.
    // The caller owns the directory and can go on using saved.pdf there, as the qpdf and pdftoppm
    // steps of the walk test do.
    ADoc->SaveToFile(ADir.File("saved.pdf"));
    auto reloaded = TpdfDocument::LoadFromFile(ADir.File("saved.pdf"));
    // A set folds repeated findings of one rule together, so count() answers 1 or 0 however often
    // the rule was broken.
    std::set<std::string> found;
    for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), APart))
        found.insert(issue.Rule());
    return found;
}

// Shared by the case table and by the check that the note is absent. If the two texts drifted
// apart, the absence check would pass without testing anything.
const char* const TransparencyNote = "Transparenz (Füllmethoden, Deckkraft, weiche Masken) entfernt (PDF/A-1).";

}

// Each graphics-state repair per part, on the state object itself; a converted state has no
// finding of the graphics-state, intent, blend and opacity rules after saving.
TEST(PdfAConvertPages, GraphicsStateCases)
{
    struct TCase {
        const char* Name;
        std::string State; // the entries of object 4
        // Each listed part gets a freshly loaded document. A state whose result depends on the
        // part needs several rows, as /HTP does: kept in part 1, dropped in parts 2 to 4.
        std::vector<int> Parts;
        std::string Expected; // object 4 afterwards
        // Null means that neither the transparency note nor the one about unknown blend modes may
        // appear. It says nothing about other notes.
        const char* Note;
    };
    // Expected is the compact form of the whole object, so a lost or added neighbour entry fails
    // too: in the first row /TR goes while /LW 2 stays. In the row with spot colorants, Cyan loses
    // its transfer function, whereas Gold, which had none, gains /Identity. Entries keep their
    // order, with a replaced value standing where the old one was.
    const std::vector<TCase> cases = {
        {"TR", "/TR /Identity /LW 2", {1, 2, 3, 4}, "<</Type/ExtGState/LW 2>>", nullptr},
        {"TR2 Identity", "/TR2 /Identity", {1, 2, 4}, "<</Type/ExtGState/TR2/Default>>", nullptr},
        {"TR2 Default", "/TR2 /Default", {1, 4}, "<</Type/ExtGState/TR2/Default>>", nullptr},
        {"HTP, part 1", "/HTP [1 2]", {1}, "<</Type/ExtGState/HTP[1 2]>>", nullptr},
        {"HTP, parts 2 to 4", "/HTP [1 2]", {2, 3, 4}, "<</Type/ExtGState>>", nullptr},
        {"HTO, parts 1 to 3", "/HTO [1 2]", {1, 2, 3}, "<</Type/ExtGState/HTO[1 2]>>", nullptr},
        {"HTO, part 4", "/HTO [1 2]", {4}, "<</Type/ExtGState>>", nullptr},
        {"halftone 5 with a name", "/HT << /HalftoneType 5 /HalftoneName (x) /Default 7 0 R >>", {2},
         "<</Type/ExtGState/HT<</HalftoneType 5/Default 7 0 R>>>>", nullptr},
        {"halftone 1 with a name", "/HT << /HalftoneType 1 /HalftoneName (x) /Frequency 60 /Angle 45 /SpotFunction /Round >>", {2},
         "<</Type/ExtGState/HT<</HalftoneType 1/Frequency 60/Angle 45/SpotFunction/Round>>>>", nullptr},
        {"halftone 6", "/HT << /HalftoneType 6 /Width 1 /Height 1 >>", {2, 4}, "<</Type/ExtGState>>", nullptr},
        {"halftone 1 with a transfer function", "/HT << /HalftoneType 1 /TransferFunction /Identity /SpotFunction /Round >>", {2, 4},
         "<</Type/ExtGState/HT<</HalftoneType 1/SpotFunction/Round>>>>", nullptr},
        {"halftone 1 with a transfer function, part 1", "/HT << /HalftoneType 1 /TransferFunction /Identity >>", {1},
         "<</Type/ExtGState/HT<</HalftoneType 1/TransferFunction/Identity>>>>", nullptr},
        {"halftone 5: transfer functions for spot colorants only",
         "/HT << /HalftoneType 5 /Cyan << /HalftoneType 1 /TransferFunction /Identity >> /Gold << /HalftoneType 1 >> /Default 7 0 R >>", {2, 4},
         "<</Type/ExtGState/HT<</HalftoneType 5/Cyan<</HalftoneType 1>>/Gold<</HalftoneType 1/TransferFunction/Identity>>/Default 7 0 R>>>>",
         nullptr},
        {"halftone by name", "/HT /Default", {2}, "<</Type/ExtGState/HT/Default>>", nullptr},
        {"unknown intent", "/RI /Foo", {1, 2}, "<</Type/ExtGState/RI/RelativeColorimetric>>", nullptr},
        {"known intent", "/RI /Saturation", {1, 2}, "<</Type/ExtGState/RI/Saturation>>", nullptr},
        {"blend list, part 1", "/BM [/Multiply /Normal]", {1}, "<</Type/ExtGState/BM/Normal>>", TransparencyNote},
        {"blend list, part 2", "/BM [/Multiply /Normal]", {2, 3, 4}, "<</Type/ExtGState/BM[/Multiply/Normal]>>", nullptr},
        {"Compatible, part 1", "/BM /Compatible", {1}, "<</Type/ExtGState/BM/Compatible>>", nullptr},
        {"unknown blend, part 2", "/BM /Foo", {2, 4}, "<</Type/ExtGState/BM/Normal>>", "Unbekannte Füllmethoden durch Normal ersetzt."},
        // Kept; the writer's six decimals give 1.
        {"nearly opaque, part 1", "/CA 0.9999995 /ca 1", {1}, "<</Type/ExtGState/CA 1/ca 1>>", nullptr},
        {"half opaque, part 1", "/CA 0.5 /ca 1 /LW 1", {1}, "<</Type/ExtGState/LW 1>>", TransparencyNote},
        {"half opaque fill, part 1", "/ca 0.5", {1}, "<</Type/ExtGState>>", TransparencyNote},
        {"half opaque, part 2", "/CA 0.5 /ca 0.25", {2, 4}, "<</Type/ExtGState/CA 0.5/ca 0.25>>", nullptr},
        {"soft mask, part 1", "/SMask << /S /Luminosity /G 6 0 R >>", {1}, "<</Type/ExtGState/SMask/None>>", TransparencyNote},
        {"no soft mask, part 1", "/SMask /None", {1}, "<</Type/ExtGState/SMask/None>>", nullptr},
        // Overprint mode 1 goes where overprinting is on, from part 2 on.
        {"OPM 1 with overprint", "/OPM 1 /OP true", {2, 4}, "<</Type/ExtGState/OPM 0/OP true>>", nullptr},
        {"OPM 1 with fill overprint", "/OPM 1 /op true /OP false", {2}, "<</Type/ExtGState/OPM 0/op true/OP false>>", nullptr},
        {"OPM 1 without overprint", "/OPM 1 /OP false", {2}, "<</Type/ExtGState/OPM 1/OP false>>", nullptr},
        {"OPM 1, part 1", "/OPM 1 /OP true", {1}, "<</Type/ExtGState/OPM 1/OP true>>", nullptr},
    };
    // Becomes object 6, the group that the soft mask row refers to. It is in the document for the
    // other rows too, which keeps the object numbers the same throughout the table.
    const std::string maskForm = PagesStream("0 0 1 rg 0 0 5 5 re f", "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency /CS /DeviceGray >>");
    for (const TCase& c : cases)
        for (int part : c.Parts) {
            // Object 5 selects /GS1 before painting, so the state under test is really used by
            // page content. Object 7 is the halftone that the type 5 rows name as their /Default.
            auto doc = PagesLoad({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 5 0 R /Resources << /ExtGState << /GS1 4 0 R >> >> >>",
                                  "<< /Type /ExtGState " + c.State + " >>", PagesStream("/GS1 gs 0 0 10 10 re S"), maskForm,
                                  "<< /HalftoneType 1 /Frequency 60 /Angle 45 /SpotFunction /Round >>"});
            const auto notes = PagesConvert(doc.get(), part);
            // Looks at the document in memory, before saving, so a mismatch here points at the
            // conversion and not at the writer or the loader.
            EXPECT_EQ(PagesObject(doc.get(), 4), c.Expected) << c.Name << ", part " << part;
            if (c.Note)
                EXPECT_TRUE(PagesHasNote(notes, c.Note)) << c.Name << ", part " << part;
            else
                EXPECT_FALSE(PagesHasNote(notes, TransparencyNote) || PagesHasNote(notes, "Unbekannte Füllmethoden durch Normal ersetzt."))
                    << c.Name << ", part " << part;
            TTempDir dir;
            const std::set<std::string> found = PagesFound(doc.get(), part, dir);
            // These numbers select rows of the validator's rule table, not the identifiers it
            // reports. The identifier differs from part to part and is looked up below.
            for (int rule : {52, 53, 54, 55, 56, 57, 58, 60, 63, 64, 147, 157}) {
                // Cells counts from 0 while parts count from 1, so part 4 reads Cells[3]. An empty
                // cell gives no identifier to look for, and the check is skipped for that part.
                const std::string id = PdfARuleRow(rule).Cells[part - 1];
                if (!id.empty()) {
                    EXPECT_EQ(found.count(id), 0u) << c.Name << ", part " << part << ": " << id;
                }
            }
        }
}

// Page boxes are brought to 3..14400 units, keeping the lower left corner; an inherited
// MediaBox or CropBox is written onto each page and the parent keeps its own; one note for all.
TEST(PdfAConvertPages, PageBoxCases)
{
    struct TCase {
        const char* Name;
        std::string PagesExtra; // entries of the page tree root
        std::string PageExtra;  // entries of both pages
        // Lists only boxes written on the page itself, in the order of the key list further down.
        // It is empty where the page inherits boxes that are already within the limits, since
        // those are not copied onto it.
        std::string Expected;   // the boxes of page 3 afterwards, as "Key=value;"
        // Whether a full conversion has to alter some box, and so whether the note is due.
        bool Changed;
    };
    // The limits apply to width and height, not to coordinates. [-100 50 19900 800] is 20000 wide,
    // so its right edge moves to -100 + 14400 = 14300. The trim box from 10 to 15000 is 14990 wide
    // and ends at 14410. Reversed corners alone are left as they are, but once a size has to
    // change the box is written from its lower left corner: [612 1 0 0] becomes [0 0 612 3].
    const std::vector<TCase> cases = {
        {"tiny media box", "", "/MediaBox [0 0 2 2]", "MediaBox=[0 0 3 3];", true},
        {"wide media box", "", "/MediaBox [0 0 20000 500]", "MediaBox=[0 0 14400 500];", true},
        {"offset wide box", "", "/MediaBox [-100 50 19900 800]", "MediaBox=[-100 50 14300 800];", true},
        {"reversed corners", "", "/MediaBox [612 792 0 0]", "MediaBox=[612 792 0 0];", false},
        {"reversed and thin", "", "/MediaBox [612 1 0 0]", "MediaBox=[0 0 612 3];", true},
        {"narrow and tall", "", "/MediaBox [0 0 1 20000]", "MediaBox=[0 0 3 14400];", true},
        {"limits themselves", "", "/MediaBox [0 0 3 14400]", "MediaBox=[0 0 3 14400];", false},
        {"crop and trim boxes", "", "/MediaBox [0 0 612 792] /CropBox [0 0 2.5 792] /TrimBox [10 10 15000 20]",
         "MediaBox=[0 0 612 792];CropBox=[0 0 3 792];TrimBox=[10 10 14410 20];", true},
        {"inherited media box", "/MediaBox [0 0 1 1]", "", "MediaBox=[0 0 3 3];", true},
        {"inherited and fine", "/MediaBox [0 0 612 792]", "", "", false},
        {"inherited crop box", "/MediaBox [0 0 612 792] /CropBox [0 0 1 792]", "", "CropBox=[0 0 3 792];", true},
        {"inherited crop box and fine", "/MediaBox [0 0 612 792] /CropBox [0 0 600 792]", "", "", false},
    };
    const char* note = "Seitengrößen auf 3 bis 14400 Einheiten begrenzt.";
    for (const TCase& c : cases)
        for (bool fontsOnly : {false, true}) {
            // Pages 3 and 4 are built from the same text and share content object 5, so a repair
            // that stopped after the first page would show on the second.
            const std::string page = "<< /Type /Page /Parent 2 0 R /Contents 5 0 R /Resources << >> " + c.PageExtra + " >>";
            auto doc = PagesLoad({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 " + c.PagesExtra + " >>", page, page,
                                  PagesStream("0 0 1 1 re f")});
            // Taken before the conversion, because a box repaired in the parent instead of on the
            // page would also give the right page size and could go unnoticed.
            const std::string parentBefore = PagesObject(doc.get(), 2);
            const auto notes = PagesConvert(doc.get(), 2, fontsOnly);
            // The font-only mode leaves boxes alone, so even a row that needs a repair expects no
            // change and no note there.
            const bool changed = c.Changed && !fontsOnly;
            // Counts instead of searching, since a note repeated for each page or each box would
            // satisfy a plain search.
            EXPECT_EQ(std::count(notes.begin(), notes.end(), note), changed ? 1 : 0) << c.Name << fontsOnly;
            EXPECT_EQ(PagesObject(doc.get(), 2), parentBefore) << c.Name;
            for (int number : {3, 4}) {
                TpdfDict* dict = doc->ResolveDict(doc->GetObject(number));
                std::string boxes;
                // Reads the page's own dictionary without going up to the parent, which is what
                // lets the test tell a written box from an inherited one. The fixed key order
                // makes the joined text comparable with Expected.
                for (const char* key : {"MediaBox", "CropBox", "BleedBox", "TrimBox", "ArtBox"})
                    if (TpdfObject* box = dict->Get(key))
                        boxes += std::string(key) + "=" + PagesCompact(box->ToPdfString()) + ";";
                // In the font-only mode it is enough that a page has boxes of its own exactly when
                // its source text gave it some, which shows that no inherited box was written onto
                // it.
                if (fontsOnly)
                    EXPECT_EQ(boxes.empty(), c.PageExtra.empty()) << c.Name;
                else
                    EXPECT_EQ(boxes, c.Expected) << c.Name << ", object " << number;
            }
            if (!fontsOnly) {
                TTempDir dir;
                const std::set<std::string> found = PagesFound(doc.get(), 2, dir);
                // Cells[1] belongs to part 2, the part this test converts to.
                EXPECT_EQ(found.count(PdfARuleRow(22).Cells[1]), 0u) << c.Name;
            }
        }
}

// Page entries: /AA and /PresSteps go in every part, a transparency group only in part 1.
TEST(PdfAConvertPages, PageEntries)
{
    for (int part = 1; part <= 4; ++part) {
        // The page's /AA leads to a JavaScript action in object 5, and /Group makes the page a
        // transparency group, so one page carries the three entries under test.
        auto doc = PagesLoad({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << >> /AA << /O 5 0 R >> "
                              "/PresSteps << /Type /NavNode >> /Group << /S /Transparency /CS /DeviceRGB >> >>",
                              PagesStream("0 0 1 1 re f"), "<< /S /JavaScript /JS (app.alert(1)) >>"});
        const auto notes = PagesConvert(doc.get(), part);
        TpdfDict* page = doc->ResolveDict(doc->GetObject(3));
        EXPECT_FALSE(page->Has("AA")) << part;
        EXPECT_FALSE(page->Has("PresSteps")) << part;
        // Comparing two truth values covers both directions: the group must be gone in part 1 and
        // must survive in parts 2 to 4, where transparency is permitted.
        EXPECT_EQ(page->Has("Group"), part != 1) << part;
        EXPECT_TRUE(PagesHasNote(notes, "Zusatzaktionen (/AA) entfernt.")) << part;
        EXPECT_EQ(PagesHasNote(notes, "Transparenzgruppen entfernt (PDF/A-1)."), part == 1) << part;
        TTempDir dir;
        const std::set<std::string> found = PagesFound(doc.get(), part, dir);
        for (int rule : {62, 103, 142}) {
            const std::string id = PdfARuleRow(rule).Cells[part - 1];
            if (!id.empty()) {
                EXPECT_EQ(found.count(id), 0u) << part << ": " << id;
            }
        }
    }
}

namespace {

// Two pages sharing a form without resources (object 6), a Type 3 font (7, glyph 8), a
// tiling pattern (9), a shading pattern with a graphics state (10), an annotation with a
// normal appearance per state (11: 12 and 13) and one with a single stream (14: 15). Every
// content stream holds the unknown operator "1 2 xyz".
std::vector<std::string> PagesWalkObjects()
{
    // The name xyz is the mark the tests search for afterwards. The two numbers are its operands
    // and have to go with it, as they would otherwise be left in front of the operands of the next
    // operator.
    const std::string junk = "1 2 xyz ";
    // The resources of the first page. They hold a /Pattern entry that the second page lacks,
    // which later shows whose resources the form received. /F1 must be among them, because the
    // form shows text with it but has no resources of its own.
    const std::string resources = "<< /Font << /F1 5 0 R /T3 7 0 R >> /XObject << /X1 6 0 R >> /Pattern << /P1 9 0 R /P2 10 0 R >> >>";
    return {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 200 200] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 16 0 R /Resources " + resources + " /Annots [11 0 R 14 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Contents 17 0 R /Resources << /Font << /F1 5 0 R >> /XObject << /X1 6 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        PagesStream(junk + "BT /F1 9 Tf 5 5 Td (Form) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 100 100]"),
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 10 10] /FontMatrix [0.1 0 0 0.1 0 0] /CharProcs << /a 8 0 R >> "
        "/Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 /LastChar 97 /Widths [10] >>",
        PagesStream(junk + "10 0 0 0 10 10 d1 0 0 10 10 re f"),
        PagesStream(junk + "0 0 4 4 re f BT /F1 4 Tf 0 5 Td (P) Tj ET",
                    "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 8 8] /XStep 8 /YStep 8 /Resources << /Font << /F1 5 0 R >> >>"),
        "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
        "/C0 [0] /C1 [1] /N 1 >> >> /ExtGState << /TR /Identity >> >>",
        "<< /Type /Annot /Subtype /Square /Rect [10 10 50 50] /F 4 /AS /On /AP << /N << /On 12 0 R /Off 13 0 R >> >> >>",
        PagesStream(junk + "0 0 1 rg 0 0 40 40 re f", "/Type /XObject /Subtype /Form /BBox [0 0 40 40]"),
        PagesStream(junk + "1 0 0 rg 0 0 40 40 re f", "/Type /XObject /Subtype /Form /BBox [0 0 40 40]"),
        "<< /Type /Annot /Subtype /Square /Rect [60 10 100 50] /F 4 /AP << /N 15 0 R >> >>",
        PagesStream(junk + "0 1 0 rg 0 0 40 40 re f 0 g BT /F1 9 Tf 5 5 Td (A) Tj ET",
                    "/Type /XObject /Subtype /Form /BBox [0 0 40 40] /Resources << /Font << /F1 5 0 R >> >>"),
        PagesStream(junk + "q /X1 Do Q BT /T3 10 Tf 100 100 Td (a) Tj ET /Pattern cs /P1 scn 0 0 50 50 re f /P2 sh"),
        PagesStream(junk + "q 1 0 0 1 50 50 cm /X1 Do Q"),
    };
}

}

// The walk reaches every content stream once, from pages, forms, Type 3 glyphs, patterns and
// annotation appearances; a form without resources gets a copy of the first page's; renderers
// see the same pages before and after, and qpdf --check passes.
TEST(PdfAConvertPages, WalkReachesEveryContentStream)
{
    // Helvetica stays unembedded here, so that the renders compare the walk alone (the
    // font step's substitutes are compared in their own tests).
    auto doc = PagesLoad(PagesWalkObjects());
    // Part 2, with the full walk but without font embedding.
    const auto notes = PagesConvert(doc.get(), 2, false, false);
    EXPECT_TRUE(PagesHasNote(notes, "Unbekannte Operatoren in Inhaltsströmen entfernt."));
    // A form, a Type 3 glyph, a tiling pattern and two appearance streams. Object 13, the /Off
    // appearance, is left out because the annotation's link to it is cut, as the next check shows.
    for (int number : {6, 8, 9, 12, 15})
        EXPECT_EQ(PagesData(doc.get(), number).find("xyz"), std::string::npos) << number;
    // The annotation step keeps only the /On state of the first square's appearance.
    auto* normal = PdfAs<TpdfRef>(doc->DictDict(doc->ResolveDict(doc->GetObject(11)), "AP")->Get("N"));
    // /N started as a dictionary of states and must now be a plain reference. The cast gives null
    // for anything else, and the assertion stops the test before the pointer is used.
    ASSERT_TRUE(normal);
    EXPECT_EQ(normal->Num(), 12);
    for (int page = 0; page < 2; ++page) {
        // Asks the page for its content instead of reading objects 16 and 17, so the check does
        // not depend on which object holds the content after the conversion.
        const TBytes content = doc->GetPage(page)->ContentData();
        EXPECT_EQ(std::string(content.begin(), content.end()).find("xyz"), std::string::npos) << page;
    }
    TpdfDict* form = doc->ResolveStream(doc->GetObject(6))->Dict();
    TpdfDict* copied = doc->ResolveDict(form->Get("Resources"));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->Has("Font"));
    // Only the first page has patterns, so this entry proves that the form took its resources from
    // there and not from the second page, which draws it too.
    EXPECT_TRUE(copied->Has("Pattern"));
    TpdfDict* shading = doc->ResolveDict(doc->GetObject(10));
    // The pattern holds its graphics state directly, not through a page's /ExtGState resources, so
    // the repair has to follow this path as well.
    EXPECT_FALSE(doc->ResolveDict(shading->Get("ExtGState"))->Has("TR"));
    // F1's codes come from the form (recorded once, though two pages show it), the tiling
    // pattern and an appearance stream.
    TConverter probe(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    // Runs the page step alone on the document already converted, because PagesConvert returns
    // only notes and keeps no converter whose recorded codes could be read.
    probe.FixPages();
    int owners = 0;
    // Fonts are told apart by the address of their dictionary. /F1 is listed in several resource
    // dictionaries, but they all refer to object 5 and must lead to a single entry.
    for (const auto& [font, codes] : probe.UsedCodes())
        if (font == doc->ResolveDict(doc->GetObject(5))) {
            ++owners;
            // The form shows "Form", the pattern "P" and the appearance "A", which makes six
            // different codes. The page's own "(a)" is shown with the Type 3 font and must not
            // turn up here.
            EXPECT_EQ(codes, (std::set<uint32_t>{'A', 'F', 'P', 'm', 'o', 'r'}));
        }
    EXPECT_EQ(owners, 1);

    TTempDir dir;
    const std::set<std::string> found = PagesFound(doc.get(), 2, dir);
    EXPECT_EQ(found.count(PdfARuleRow(26).Cells[1]), 0u);
    EXPECT_EQ(found.count(PdfARuleRow(52).Cells[1]), 0u);
    // The checks above need no outside program and have run by now. Without the two tools the test
    // is reported as skipped, not as failed.
    if (RunCommand("command -v qpdf && command -v pdftoppm").ExitCode != 0)
        GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("saved.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // Loaded anew, since the conversion changed the first document in place. Saving it through the
    // same writer leaves the conversion as the difference between the two renders.
    auto original = PagesLoad(PagesWalkObjects());
    original->SaveToFile(dir.File("original.pdf"));
    for (const char* name : {"original", "saved"}) {
        // At 36 dots per inch a page of 200 units becomes 200 * 36 / 72 = 100 pixels square.
        // pdftoppm adds the page number to the given name, which gives original-1.pgm, saved-2.pgm
        // and so on.
        const TCommandResult r = RunCommand("pdftoppm -r 36 -gray " + Quote(dir.File(std::string(name) + ".pdf")) + " " + Quote(dir.File(name)));
        ASSERT_EQ(r.ExitCode, 0) << r.Output;
    }
    for (const char* page : {"-1.pgm", "-2.pgm"}) {
        const TBytes image = ReadBytes(dir.File(std::string("saved") + page));
        // Two blank pages would also compare equal, so some pixel must be dark. The first 15 bytes
        // are the header, "P5", "100 100" and "255" with a line break after each (3 + 8 + 4). They
        // are skipped because their low character values would pass for dark pixels. Another page
        // size or resolution can change that length.
        EXPECT_LT(*std::min_element(image.begin() + 15, image.end()), 128) << page << " is blank";
        EXPECT_EQ(ReadBytes(dir.File(std::string("original") + page)), ReadBytes(dir.File(std::string("saved") + page))) << page;
    }
}

// In the font-only mode the walk records the codes shown by pages, forms, tiling patterns,
// Type 3 glyphs and appearances, but changes no object.
TEST(PdfAConvertPages, FontOnlyWalkChangesNothing)
{
    auto doc = PagesLoad(PagesWalkObjects());
    std::vector<std::string> before;
    // The snapshot joins the syntax and the stream data of the 17 objects, so a change to a
    // dictionary and one to the content are both caught.
    for (int number = 1; number <= 17; ++number)
        before.push_back(PagesObject(doc.get(), number) + PagesData(doc.get(), number));
    TpdfAConvertOptions options = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B'));
    options.FontsOnly = true;
    // Uses the converter class itself, as UsedCodes can only be read from the object that did the
    // walk.
    TConverter converter(doc.get(), options);
    converter.FixPages();
    for (int number = 1; number <= 17; ++number)
        EXPECT_EQ(PagesObject(doc.get(), number) + PagesData(doc.get(), number), before[number - 1]) << number;
    // Both sets start empty, so a font the walk never recorded fails the comparisons below.
    std::set<uint32_t> f1, t3;
    for (const auto& [font, codes] : converter.UsedCodes()) {
        if (font == doc->ResolveDict(doc->GetObject(5)))
            f1 = codes;
        if (font == doc->ResolveDict(doc->GetObject(7)))
            t3 = codes;
    }
    EXPECT_EQ(f1, (std::set<uint32_t>{'A', 'F', 'P', 'm', 'o', 'r'}));
    // The page shows "(a)" in the Type 3 font. The glyph's own content only fills a rectangle and
    // adds no code.
    EXPECT_EQ(t3, (std::set<uint32_t>{'a'}));
}

// The report export's road through velpdf: a three-page report drawn with the canvas (text
// in an embedded Liberation Sans subset, rules, an image with a soft mask), to which each
// page adds a shared form without resources, an inline image with /I true, an unknown
// rendering intent, an unknown operator and 30 nested q; the file also holds a 16-bit
// image with /Interpolate true. `velpdf pdfa-convert` to part 3, then `velpdf pdfa-validate`
// of the result: what remains is the XMP packet of the later metadata step (and in part 1
// the CIDSet of the later font step).
TEST(PdfAConvertRoad, ReportThroughVelpdf)
{
    TpdfDocument made;
    TpdfWriterFonts fonts;
    TpdfWriterFont* sans = fonts.FromFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", 0);
    // The test needs this font file on the machine. A null font ends it here, before the canvas
    // could use it.
    ASSERT_NE(sans, nullptr);
    TpdfImage image;
    image.Width = image.Height = 4;
    // 4 * 4 pixels with three colour bytes each make 48 bytes, and the alpha plane has one byte
    // per pixel. 0xC0 is 192 of 255, so the image is partly transparent and needs a soft mask.
    image.Data.assign(4 * 4 * 3, 0x80);
    image.Alpha.assign(4 * 4, 0xC0);
    const int32_t picture = PdfAddImage(&made, image);
    auto form = std::make_unique<TpdfStream>();
    form->Dict()->PutName("Type", "XObject");
    form->Dict()->PutName("Subtype", "Form");
    form->Dict()->Put("BBox", TpdfRect::Create(0, 0, 60, 60).ToArray());
    // Uses path and colour operators only, so the form is valid without resources, apart from the
    // unknown "3 xyz" put in for the converter to remove.
    const std::string formText = "0 0 1 RG 2 w 0 0 m 60 60 l S 3 xyz 0.5 g 10 10 20 20 re f";
    PdfSetStreamData(form.get(), TBytes(formText.begin(), formText.end()), true);
    // The document takes over the stream here. Only the object number is kept, and the three pages
    // refer to the form by it.
    const int32_t formNumber = made.AddRef(std::move(form))->Num();
    // Returns the page's /XObject dictionary and creates it if there is none. An existing one must
    // be extended, not replaced, or the entries already in it would be lost.
    const auto xobjectsOf = [&](TpdfPage* APage) {
        TpdfDict* resources = APage->ResourcesForWrite();
        if (TpdfDict* found = made.ResolveDict(resources->Get("XObject")))
            return found;
        return static_cast<TpdfDict*>(resources->Put("XObject", std::make_unique<TpdfDict>()));
    };
    // PDF/A allows 28 nested levels of q, so 30 is two too many. The line drawn at the innermost
    // level means that the pairs are not empty, and the equal number of Q closes them again.
    const std::string deep = [] {
        std::string q;
        for (int i = 0; i < 30; ++i)
            q += "q ";
        q += "0 0 m 1 1 l S ";
        for (int i = 0; i < 30; ++i)
            q += "Q ";
        return q;
    }();
    for (int i = 0; i < 3; ++i) {
        TpdfPage* page = made.InsertPage(i, TpdfRect::Create(0, 0, 595, 842));
        TpdfCanvas canvas(&fonts, page);
        canvas.SetFont(sans, 11);
        canvas.SetFillColor(0.1, 0.1, 0.1);
        canvas.Text(72, 770, "Quartalsbericht Seite " + std::to_string(i + 1) + ": Umsätze je Region");
        canvas.SetStrokeColor(0.2, 0.3, 0.8);
        canvas.Line(72, 760, 520, 760);
        canvas.Image(picture, TpdfRect::Create(400, 600, 480, 680));
        // The canvas is finished before its content is read back, so the additions below follow
        // the complete drawing.
        canvas.Finish();
        TBytes content = page->ContentData();
        // The inline image is 2 by 1 pixels with three 8-bit components, so exactly six data bytes
        // stand between "ID " and " EI". None of them is zero, which matters because the text is
        // built from a C string that would end there.
        const std::string extra = "\nq 1 0 0 1 72 500 cm /Fm0 Do Q /Foo ri 1 2 xyz q 20 0 0 20 300 500 cm BI /W 2 /H 1 /BPC 8 /CS /RGB /I true ID "
                                  "\xFF\x10\x10\x10\x10\xFF EI Q " + deep;
        content.insert(content.end(), extra.begin(), extra.end());
        page->SetContentData(content, true);
        xobjectsOf(page)->PutRef("Fm0", formNumber, 0);
    }
    // Comes after the last page and before saving, as the embedded subset has to cover the text of
    // the three pages.
    fonts.Finish();
    // A 16-bit 2x1 RGB image with /Interpolate true, used by the form's page resources.
    const std::string sixteen = std::string("\x10\x00\x20\x00\x30\x00\x40\x00\x50\x00\x60\x00", 12);
    // Two pixels of three components at two bytes each make 12 bytes. The string above is built
    // with that length given, because its data contains zero bytes.
    auto wide = std::make_unique<TpdfStream>();
    wide->Dict()->PutName("Type", "XObject");
    wide->Dict()->PutName("Subtype", "Image");
    wide->Dict()->PutInt("Width", 2);
    wide->Dict()->PutInt("Height", 1);
    wide->Dict()->PutInt("BitsPerComponent", 16);
    wide->Dict()->PutName("ColorSpace", "DeviceRGB");
    wide->Dict()->PutBool("Interpolate", true);
    PdfSetStreamData(wide.get(), TBytes(sixteen.begin(), sixteen.end()), true);
    auto wideRef = made.AddRef(std::move(wide));
    // Listed in the resources of the first page only, and no content stream names it.
    xobjectsOf(made.GetPage(0))->Put("Im16", std::move(wideRef));

    TTempDir dir;
    made.SaveToFile(dir.File("report.pdf"));
    // Validates the report before the conversion, to show that the faults put in are really
    // detected. Otherwise the empty result at the end would prove little.
    const TCommandResult before = RunCommand(VelPdf() + " pdfa-validate --part 3 " + Quote(dir.File("report.pdf")));
    // The colon closes the identifier in the search text, so 6.2.2-1 cannot be mistaken for a
    // longer one such as 6.2.2-10.
    for (const char* rule : {"6.2.2-1", "6.2.6-1", "6.1.13-8", "6.2.8-3"})
        EXPECT_NE(before.Output.find(std::string("PDF/A ") + rule + ":"), std::string::npos) << rule << "\n" << before.Output;

    const TCommandResult converted = RunCommand(VelPdf() + " pdfa-convert --flavour 3b " + Quote(dir.File("report.pdf")) + " " + Quote(dir.File("report-a.pdf")));
    ASSERT_EQ(converted.ExitCode, 0) << converted.Output;
    for (const char* note : {"Unbekannte Operatoren in Inhaltsströmen entfernt.", "Zu tief verschachtelte q/Q-Paare zusammengefasst."})
        EXPECT_NE(converted.Output.find(note), std::string::npos) << note << "\n" << converted.Output;
    const TCommandResult after = RunCommand(VelPdf() + " pdfa-validate --part 3 " + Quote(dir.File("report-a.pdf")));
    // The validator prints a line for each finding, so empty output means that none is left in
    // part 3.
    EXPECT_EQ(after.Output, "");
    // Parts 1 and 2 by the same road: part 1 gets the CIDSet of the canvas's subset; its
    // soft mask is blended and the 16-bit image has 8 bits.
    const std::pair<const char*, const char*> parts[] = {
        {"1", ""},
        {"2", ""},
    };
    // Both runs start again from report.pdf, not from the part 3 result. The second member of each
    // pair is the validator output expected afterwards, here empty for both parts.
    for (const auto& [part, remaining] : parts) {
        const std::string out = dir.File(std::string("report-") + part + ".pdf");
        ASSERT_EQ(RunCommand(VelPdf() + " pdfa-convert --flavour " + part + "b " + Quote(dir.File("report.pdf")) + " " + Quote(out)).ExitCode, 0);
        EXPECT_EQ(RunCommand(VelPdf() + " pdfa-validate --part " + part + " " + Quote(out)).Output, remaining) << part;
        // There is no skip in this test, so qpdf has to be installed for it to pass.
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(out)).ExitCode, 0) << part;
        // PDF/A-1 builds on PDF 1.4, which has no 16-bit images, so there the samples must be
        // brought down to 8 bits. The check at the end expects 16 for part 3.
        if (std::string(part) == "1") {
            auto one = TpdfDocument::LoadFromFile(out);
            TpdfStream* image16 = one->ResolveStream(one->ResolveDict(one->GetPage(0)->Resources()->Get("XObject"))->Get("Im16"));
            ASSERT_NE(image16, nullptr);
            EXPECT_EQ(image16->Dict()->IntValue("BitsPerComponent", 0), 8);
        }
    }
    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("report-a.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // The form got resources of its first user, and its content lost the operator.
    auto reloaded = TpdfDocument::LoadFromFile(dir.File("report-a.pdf"));
    // Reads the second page, although the form takes its resources from the first one drawing it.
    // The pages share one form object, so the repair must be visible from here too.
    TpdfDict* xobjects = reloaded->ResolveDict(reloaded->GetPage(1)->Resources()->Get("XObject"));
    ASSERT_NE(xobjects, nullptr);
    TpdfStream* converted_form = reloaded->ResolveStream(xobjects->Get("Fm0"));
    ASSERT_NE(converted_form, nullptr);
    EXPECT_TRUE(converted_form->Dict()->Has("Resources"));
    const TBytes formAfter = reloaded->StreamData(converted_form);
    EXPECT_EQ(std::string(formAfter.begin(), formAfter.end()).find("xyz"), std::string::npos);
    // The sweep reached the image no content draws: 16 bits stay in part 3, /Interpolate goes.
    TpdfStream* sixteenAfter = reloaded->ResolveStream(reloaded->ResolveDict(reloaded->GetPage(0)->Resources()->Get("XObject"))->Get("Im16"));
    ASSERT_NE(sixteenAfter, nullptr);
    EXPECT_EQ(sixteenAfter->Dict()->IntValue("BitsPerComponent", 0), 16);
    TpdfObject* interpolate = sixteenAfter->Dict()->Get("Interpolate");
    // Both outcomes are accepted: the entry removed, or kept with the value false.
    EXPECT_TRUE(!interpolate || interpolate->ToPdfString() == "false");
}

// What the validator finds in these documents the converter mends: a device blending space
// against the intent, same-named spot colours that differ, digest entries of a certifying
// signature's references, hexadecimal strings of odd length in content, an inline image's
// unknown intent. Each is found before and gone after saving.
TEST(PdfAConvertPages, GroupsSpotColoursSignaturesAndStrings)
{
    // Runs from black to red. The spot colour case sets it against a function that ends in green,
    // so one colorant name stands for two different colours.
    const std::string tint = "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 0 0] /N 1 >>";
    // An RGB output intent whose profile is object 7.
    const std::string intent = "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB) /DestOutputProfile 7 0 R >>]";
    const TBytes srgb = PdfASrgbProfile();
    // /N 3 states the number of colour components and has to agree with the RGB profile.
    const std::string profile = PagesStream(std::string(srgb.begin(), srgb.end()), "/N 3");
    struct TCase {
        const char* Name;
        std::string Catalog, Resources, Content, PageExtra;
        // The list starts at object 6. The output intent refers to the profile as object 7, so a
        // case that needs no object 6 puts "null" there to keep the profile in its place.
        std::vector<std::string> Objects; // objects 6 on
        int Part;
        // A row of the rule table, turned into the identifier for the case's part further down.
        int Rule;
    };
    // The two group cases set a CMYK blending space against the RGB output intent, once on the
    // page and once on a form. The string <48455> has five digits, so its last byte is incomplete.
    // The rows without objects of their own need nothing beyond object 5.
    const std::vector<TCase> cases = {
        {"CMYK page group on a transparent page", intent, "/ExtGState << /G << /ca 0.5 >> >>", "/G gs", "/Group << /S /Transparency /CS /DeviceCMYK >>",
         {"null", profile}, 2, 146},
        {"CMYK form group", intent, "/XObject << /X 6 0 R >>", "/X Do", "",
         {PagesStream("", "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << >> /Group << /S /Transparency /CS /DeviceCMYK >>"), profile}, 4, 146},
        {"same spot, different tint transforms", "", "/ColorSpace << /A [/Separation /Spot /DeviceRGB 6 0 R] /B [/Separation /Spot /DeviceRGB 7 0 R] >>",
         "/A cs 1 scn /B CS 1 SCN 0 0 1 1 re B", "", {tint, "<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [0 1 0] /N 1 >>"}, 2, 145},
        {"DocMDP reference with a digest", "/Perms << /DocMDP 6 0 R >>", "", "", "",
         {"<< /Type /Sig /Reference [<< /Type /SigRef /TransformMethod /DocMDP /DigestValue (x) /DigestLocation [0 1] >>] >>"}, 2, 152},
        {"odd hex string in content", "", "", "BT 3 Tr <48455> Tj ET", "", {}, 2, 149},
        {"inline image with an unknown intent", "", "", "q BI /W 1 /H 1 /BPC 8 /CS /G /Intent /Custom ID \x01 EI Q", "", {}, 2, 57},
    };
    for (const TCase& c : cases) {
        // The closing "null" is object 5. It fills the gap so that the case's own objects begin at
        // 6.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + c.Catalog + " >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << " + c.Resources +
                                                " >> " + c.PageExtra + " >>",
                                            PagesStream(c.Content), "null"};
        objects.insert(objects.end(), c.Objects.begin(), c.Objects.end());
        auto doc = PagesLoad(objects);
        const std::string id = PdfARuleRow(c.Rule).Cells[c.Part - 1];
        std::set<std::string> before;
        for (const TpdfAIssue& issue : PdfAValidate(doc.get(), c.Part))
            before.insert(issue.Rule());
        // The rule has to be broken before the conversion. If the validator did not see the fault,
        // its absence afterwards would mean nothing.
        EXPECT_EQ(before.count(id), 1u) << c.Name;
        PagesConvert(doc.get(), c.Part);
        TTempDir dir;
        EXPECT_EQ(PagesFound(doc.get(), c.Part, dir).count(id), 0u) << c.Name;
    }
}

// Pages that inherit one resource dictionary, and forms without resources of their own,
// get a reference to the dictionary they inherit: one object, however many share it (a
// copy each made the output grow with pages times resources). Direct in the page tree,
// it becomes an indirect object once.
TEST(PdfAConvertPages, InheritedResourcesStayOneSharedObject)
{
    // Runs once with the resources written straight into the page tree and once with them as
    // object 4.
    for (bool direct : {true, false}) {
        // With more pages than forms, the forms are used again: page 20 draws form 0 and page 29
        // form 9. Sharing is thus tested between pages and between users of one form.
        const int pages = 30, forms = 20;
        // 1 catalog, 2 pages tree, 3 font, 4 resources (when indirect), 5.. forms, then
        // pages and their contents.
        std::string fontsAndForms = "/Font << /F0 3 0 R >> /XObject <<";
        for (int i = 0; i < forms; ++i)
            fontsAndForms += " /X" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R";
        fontsAndForms += " >>";
        // With 20 forms from object 5 on, the first page is object 25. Page i is object 25 + 2i
        // and its content is the next one, so page 29 is object 83 with content 84.
        const int firstPage = 5 + forms;
        std::string kids;
        for (int i = 0; i < pages; ++i)
            kids += std::to_string(firstPage + 2 * i) + " 0 R ";
        // Object 4 exists in both rounds, as "null" when the resources are direct, so that the
        // numbers of the forms and pages do not move.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /Resources "
                + (direct ? "<< " + fontsAndForms + " >>" : std::string("4 0 R")) + " >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            direct ? std::string("null") : "<< " + fontsAndForms + " >>"};
        for (int i = 0; i < forms; ++i)
            objects.push_back(PagesStream("BT /F0 9 Tf (A) Tj ET", "/Type /XObject /Subtype /Form /BBox [0 0 50 50]"));
        for (int i = 0; i < pages; ++i) {
            objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents "
                + std::to_string(firstPage + 2 * i + 1) + " 0 R >>");
            objects.push_back(PagesStream("/X" + std::to_string(i % forms) + " Do"));
        }
        auto doc = PagesLoad(objects);
        // The conversion and the loops below are pointless if the page tree was not read in full,
        // so the test stops here in that case.
        ASSERT_EQ(doc->PageCount(), pages);
        PagesConvert(doc.get(), 2);

        // Must be a reference in both rounds. Where the dictionary was written directly in the
        // tree, the conversion has to have moved it into an object of its own.
        auto* tree = PdfAs<TpdfRef>(doc->ResolveDict(doc->GetObject(2))->Get("Resources"));
        ASSERT_NE(tree, nullptr) << direct;
        // An indirect dictionary keeps its number. In the other round the new number is not fixed
        // in advance, and the checks below only ask that pages and forms agree with the tree.
        if (!direct)
            EXPECT_EQ(tree->Num(), 4);
        TpdfDict* shared = doc->ResolveDict(tree);
        ASSERT_NE(shared, nullptr);
        EXPECT_TRUE(shared->Has("Font"));
        for (int i = 0; i < pages; ++i) {
            auto* ref = PdfAs<TpdfRef>(doc->GetPage(i)->Dict()->Get("Resources"));
            ASSERT_NE(ref, nullptr) << "page " << i;
            // Compares object numbers, not contents, because a separate copy would have the same
            // contents and differ only in its number.
            EXPECT_EQ(ref->Num(), tree->Num()) << "page " << i;
        }
        for (int i = 0; i < forms; ++i) {
            auto* ref = PdfAs<TpdfRef>(doc->ResolveStream(doc->GetObject(5 + i))->Dict()->Get("Resources"));
            ASSERT_NE(ref, nullptr) << "form " << i;
            EXPECT_EQ(ref->Num(), tree->Num()) << "form " << i;
        }
        TTempDir dir;
        const std::set<std::string> found = PagesFound(doc.get(), 2, dir);
        // No finding at all is tolerated here, and each one is reported by its rule. This depends
        // on the default font embedding in PagesConvert, as the source names Helvetica without
        // embedding it.
        for (const std::string& rule : found)
            ADD_FAILURE() << rule;
    }
}
