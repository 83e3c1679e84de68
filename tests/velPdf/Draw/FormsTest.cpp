/*
 * Checks reading, filling and flattening of PDF forms against a small hand-written document and
 * some generated ones. PdfReadFields lists the fields with their inherited attributes;
 * TpdfFormFiller then changes values and redraws the widgets' appearance streams, which the tests
 * read back as operator text. Flatten moves those appearances into the page content and removes
 * the widgets and the form. Later tests use work counters to make sure that filling many fields
 * does not rescan the document more often than expected, and that object numbers stay right while
 * objects come and go.
 */
#include "velPdf/Draw/Forms.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "DrawTestSupport.h"
#include "velPdf/Document.h"
#include "velPdf/Draw/SystemFonts.h"
#include "velPdf/Draw/WriterFonts.h"

namespace velPdf::Test {
namespace {

// Length counts only the bytes of AData; the line break before endstream does not belong to the
// data.
std::string FormsStreamObject(const std::string& ADict, const std::string& AData)
{
    return "<< " + ADict + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" + AData + "\nendstream";
}

// A hand-made form: inherited attributes, a field on two pages, a password, a comb, a
// check box without appearances, a radio group, a combo box with options, a hidden
// widget, a degenerate appearance and a cycle.
std::string FormsFixture()
{
    // Both radio appearances share this 10 x 10 box, while their widgets are 12 x 12, so
    // flattening has to scale them.
    const std::string box = "/Type /XObject /Subtype /Form /BBox [0 0 10 10]";
    // The numbers in front are the object numbers, given by position, and the tests use them
    // directly. New objects therefore belong at the end. The Ff values choose the kind of field:
    // 8192 marks the password, 16777216 the comb, 32768 turns a button into a radio group and
    // 131072 a choice into a combo box. Field 23 names itself among its kids, which is the cycle.
    return BuildPdf({
        /*1*/ "<< /Type /Catalog /Pages 2 0 R /AcroForm 4 0 R >>",
        /*2*/ "<< /Type /Pages /Kids [3 0 R 10 0 R] /Count 2 >>",
        /*3*/ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Annots [6 0 R 7 0 R 9 0 R 12 0 R 13 0 R 14 0 R 16 0 R 17 0 R 20 0 R 21 0 R 22 0 R] >>",
        /*4*/ "<< /Fields [5 0 R 8 0 R 12 0 R 13 0 R 14 0 R 15 0 R 20 0 R 21 0 R 22 0 R 23 0 R] /DA (/Helv 0 Tf 0 g) /NeedAppearances true >>",
        /*5*/ "<< /T (person) /FT /Tx /DA (/Helv 9 Tf 1 0 0 rg) /Kids [6 0 R 7 0 R] >>",
        /*6*/ "<< /T (name) /Parent 5 0 R /Type /Annot /Subtype /Widget /Rect [50 750 250 770] >>",
        /*7*/ "<< /T (city) /Parent 5 0 R /Type /Annot /Subtype /Widget /Rect [50 720 250 740] /MaxLen 8 >>",
        /*8*/ "<< /T (both) /FT /Tx /Kids [9 0 R 11 0 R] /V (shared) >>",
        /*9*/ "<< /Parent 8 0 R /Type /Annot /Subtype /Widget /Rect [50 690 250 710] >>",
        /*10*/ "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 800] /Annots [11 0 R] >>",
        /*11*/ "<< /Parent 8 0 R /Type /Annot /Subtype /Widget /Rect [50 690 250 710] >>",
        /*12*/ "<< /T (pw) /FT /Tx /Ff 8192 /V (old) /Type /Annot /Subtype /Widget /Rect [50 660 250 680] >>",
        /*13*/ "<< /T (comb) /FT /Tx /Ff 16777216 /MaxLen 5 /Type /Annot /Subtype /Widget /Rect [50 630 150 650] >>",
        /*14*/ "<< /T (agree) /FT /Btn /Type /Annot /Subtype /Widget /Rect [50 600 62 612] >>",
        /*15*/ "<< /T (choice) /FT /Btn /Ff 32768 /V /Off /Kids [16 0 R 17 0 R] >>",
        /*16*/ "<< /Parent 15 0 R /Type /Annot /Subtype /Widget /Rect [50 570 62 582] /AS /Off /AP << /N << /a 18 0 R /Off 19 0 R >> >> >>",
        /*17*/ "<< /Parent 15 0 R /Type /Annot /Subtype /Widget /Rect [70 570 82 582] /AS /Off /AP << /N << /Off 19 0 R /b 18 0 R >> >> >>",
        /*18*/ FormsStreamObject(box, "0 g 0 0 10 10 re f"),
        /*19*/ FormsStreamObject(box, "0 G 0 0 10 10 re S"),
        /*20*/ "<< /T (colour) /FT /Ch /Ff 131072 /Opt [[(r) (Red)] [(g) (Green)] (Blue)] /Type /Annot /Subtype /Widget /Rect [50 540 250 560] >>",
        /*21*/ "<< /T (hidden) /FT /Tx /V (secret) /F 2 /Type /Annot /Subtype /Widget /Rect [50 510 250 530] /AP << /N 18 0 R >> >>",
        /*22*/ "<< /T (flat) /FT /Tx /V (x) /Type /Annot /Subtype /Widget /Rect [50 480 250 500] /AP << /N 24 0 R >> >>",
        /*23*/ "<< /T (loop) /Kids [23 0 R 25 0 R] >>",
        /*24*/ FormsStreamObject("/Type /XObject /Subtype /Form /BBox [0 0 0 10]", "0 g"),
        /*25*/ "<< /T (leaf) /FT /Tx >>",
    });
}

class FormsTest : public ::testing::Test {
protected:
    // Each test gets a freshly parsed document, so changes made by one filler never reach another
    // test.
    void SetUp() override
    {
        const std::string pdf = FormsFixture();
        FDoc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
    }
    // Gives an empty string when AObject does not lead to a stream, so a missing appearance shows
    // up as a failed search and not as a crash.
    std::string StreamText(TpdfObject* AObject)
    {
        TpdfStream* s = FDoc->ResolveStream(AObject);
        if (!s)
            return {};
        const TBytes b = FDoc->StreamData(s);
        return std::string(b.begin(), b.end());
    }
    // The normal appearance stream of a widget object.
    std::string Appearance(int32_t AWidget)
    {
        TpdfDict* w = FDoc->ResolveDict(FDoc->GetObject(AWidget));
        TpdfDict* ap = w ? FDoc->ResolveDict(w->Get("AP")) : nullptr;
        // For check boxes and radio buttons N is a dictionary of states and not a stream, so their
        // appearances have to be fetched state by state with StreamText.
        return ap ? StreamText(ap->Get("N")) : std::string();
    }
    // Encodes AText with the same FFonts object that the filler uses, because the codes in an
    // appearance belong to that font instance. Upper-case digits, high half first, match the hex
    // strings the canvas writes.
    std::string Hex(const std::string& AText)
    {
        TBytes b = FFonts.System("Helvetica", false, false)->Encode(AText);
        std::string out;
        const char* digits = "0123456789ABCDEF";
        for (uint8_t c : b) {
            out += digits[c >> 4];
            out += digits[c & 15];
        }
        return out;
    }
    // Has to stay declared before FFonts, which receives its address: members are built in this
    // order and destroyed in reverse. The index is given just the Liberation folder, so that is
    // where a request for Helvetica has to find its substitute.
    TpdfSystemFonts FIndex{{"/usr/share/fonts/truetype/liberation2"}};
    TpdfWriterFonts FFonts{&FIndex};
    std::unique_ptr<TpdfDocument> FDoc;
};

TEST_F(FormsTest, ReadFieldsInheritsAndFindsWidgetPages)
{
    const auto fields = PdfReadFields(FDoc.get());
    std::vector<std::string> names;
    for (const auto& f : fields)
        names.push_back(f.FullName);
    // The order follows the Fields array, depth first, and the later checks index into it. Partial
    // names are joined by dots. Kids without a name of their own are widgets of their parent, so
    // "both" is one field with two of them. The cycle in "loop" is skipped without losing its
    // other kid.
    EXPECT_EQ(names, (std::vector<std::string>{"person.name", "person.city", "both", "pw", "comb", "agree", "choice", "colour", "hidden",
                                               "flat", "loop.leaf"}));
    const TpdfField& name = fields[0];
    EXPECT_EQ(name.FieldType, ftText);
    EXPECT_EQ(name.PartialName, "name");
    // The widget has no DA itself; this one comes from its parent "person" and wins over the
    // default in the AcroForm.
    EXPECT_EQ(name.DA, "/Helv 9 Tf 1 0 0 rg");
    EXPECT_EQ(fields[1].MaxLen, 8);
    EXPECT_EQ(fields[10].DA, "/Helv 0 Tf 0 g"); // from the AcroForm
    ASSERT_EQ(fields[2].Widgets.size(), 2u);
    EXPECT_EQ(fields[2].Widgets[0].PageIndex, 0);
    EXPECT_EQ(fields[2].Widgets[1].PageIndex, 1);
    EXPECT_EQ(fields[2].Widgets[1].Num, 11);
    EXPECT_EQ(fields[2].Value, "shared");
    EXPECT_TRUE(fields[3].Password());
    EXPECT_EQ(fields[5].FieldType, ftCheckBox);
    EXPECT_FALSE(fields[5].Checked());
    EXPECT_EQ(fields[6].FieldType, ftRadio);
    // The on state is the name under N that is not Off, wherever it stands: it comes first in one
    // widget and second in the other.
    EXPECT_EQ(fields[6].Widgets[0].OnState, "a");
    EXPECT_EQ(fields[6].Widgets[1].OnState, "b");
    EXPECT_EQ(fields[7].FieldType, ftCombo);
    EXPECT_EQ(fields[7].Options, (std::vector<std::string>{"Red", "Green", "Blue"}));
    // An option given as a pair has an export value and a text to show; a plain string such as
    // Blue serves as both.
    EXPECT_EQ(fields[7].ExportValues, (std::vector<std::string>{"r", "g", "Blue"}));
    EXPECT_EQ(PdfWidgetPageIndex(FDoc.get(), fields[2].Widgets[1].Dict, 11), 1);
}

TEST(FormsDepthTest, ThirtyThreeLevelsAreTheLimit)
{
    // Fields nested 33 and 34 levels deep (depth 0 at the top): the deeper leaf is not listed.
    for (int levels : {33, 34}) {
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [3 0 R] >> >>",
                                            "<< /Type /Pages /Kids [] /Count 0 >>"};
        // Level i is object 3 + i and points to the next number. The last one is the leaf, at
        // depth levels - 1: depth 32 is still read, depth 33 is not. The nodes above a leaf that
        // is too deep are not reported as fields either, so the result is empty.
        for (int i = 0; i < levels; ++i) {
            const int num = 3 + i;
            objects.push_back(i + 1 < levels ? "<< /T (n" + std::to_string(i) + ") /Kids [" + std::to_string(num + 1) + " 0 R] >>"
                                             : "<< /T (leaf) /FT /Tx >>");
        }
        const std::string pdf = BuildPdf(objects);
        auto doc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
        EXPECT_EQ(PdfReadFields(doc.get()).size(), levels == 33 ? 1u : 0u) << levels;
    }
}

TEST(FormsDaTest, ParseDefaultAppearance)
{
    struct Case {
        const char* DA;
        double Size, R, G, B;
    };
    // Operators may come in either order, and of several colours the last one counts. A grey value
    // fills all three channels: 0.5 g gives 0.5, 0.5, 0.5. The CMYK colour 0 0 0 1 becomes black,
    // an operand that is no number leaves black, and without Tf the size is 0. A tab separates
    // tokens like a blank.
    const Case cases[] = {{"/Helv 0 Tf 0 g", 0, 0, 0, 0},        {"/Helv 9 Tf 1 0 0 rg", 9, 1, 0, 0}, {"0.5 g /F 11.5 Tf", 11.5, 0.5, 0.5, 0.5},
                          {"/F 10 Tf 0 0 0 1 k", 10, 0, 0, 0},   {"x g", 0, 0, 0, 0},                 {"1 0 0 rg\t0 0 1 rg", 0, 0, 0, 1}};
    for (const auto& c : cases) {
        // Left without values on purpose of the comparison: PdfParseDA has to write all four
        // results on every call, including a DA that names no size.
        double size, r, g, b;
        PdfParseDA(c.DA, size, r, g, b);
        EXPECT_EQ(size, c.Size) << c.DA;
        EXPECT_EQ(r, c.R) << c.DA;
        EXPECT_EQ(g, c.G) << c.DA;
        EXPECT_EQ(b, c.B) << c.DA;
    }
}

TEST_F(FormsTest, SetTextDrawsSizesColoursCombsAndMasks)
{
    TpdfFormFiller filler(FDoc.get(), &FFonts);
    // Field names are matched without regard to case: the field is called "person.name".
    filler.SetText("Person.Name", "Ada");
    // MaxLen is 8, so the value is cut to "Heidelbe" before it is stored and drawn.
    filler.SetText("person.city", "Heidelberg12");
    filler.SetText("comb", "ABCDEFG");
    filler.SetText("pw", "hunter2");
    filler.SetText("both", "Hi");
    const auto fields = PdfReadFields(FDoc.get());
    EXPECT_EQ(fields[0].Value, "Ada");
    EXPECT_EQ(fields[1].Value, "Heidelbe");
    // The password is shown masked and never stored.
    EXPECT_EQ(fields[3].Value, "old");
    const std::string pw = Appearance(12);
    // The mask has one asterisk for each of the seven characters typed, not for the three of the
    // stored value.
    EXPECT_NE(pw.find(Hex("*******")), std::string::npos) << pw;
    EXPECT_EQ(pw.find(Hex("hunter2")), std::string::npos);

    const std::string name = Appearance(6);
    // The 200 x 20 widget is clipped one unit inside its edge, hence 198 x 18 at 1 1, and the text
    // starts 2 units in. Colour and size are the red and the 9 of the inherited DA.
    EXPECT_NE(name.find("/Tx BMC\nq\n1 1 198 18 re\nW n\n1 0 0 rg\nBT\n/NF1 9 Tf\n2 "), std::string::npos) << name;
    EXPECT_NE(Appearance(7).find(Hex("Heidelbe")), std::string::npos);
    // Automatic size on a 20-unit widget: min(12, (20 - 4) * 0.75) = 12, in black.
    const std::string both = Appearance(9);
    EXPECT_NE(both.find("0 0 0 rg\nBT\n/NF1 12 Tf\n"), std::string::npos) << both;
    // Both widgets of the field have the same size, so filling must give them identical
    // appearances, including the one on the second page.
    EXPECT_EQ(both, Appearance(11));
    // Comb: five cells of 20 on a 100-unit widget, each character centred.
    const std::string comb = Appearance(13);
    TpdfWriterFont* font = FFonts.System("Helvetica", false, false);
    const double size = 12;
    const double wA = font->TextWidth("A", size);
    // With 12 as the size, the baseline is at (20 - 12 * 0.7) / 2 = 5.8. The first character is
    // centred in the cell from 0 to 20, the fifth in the one from 80 to 100.
    EXPECT_NE(comb.find(PdfFormatReal((20 - wA) / 2) + " " + PdfFormatReal((20 - size * 0.7) / 2) + " Td"), std::string::npos) << comb;
    const double wE = font->TextWidth("E", size);
    EXPECT_NE(comb.find(PdfFormatReal(80 + (20 - wE) / 2) + " "), std::string::npos) << comb;
    // MaxLen 5 ends the comb after "ABCDE"; a sixth character would have no cell.
    EXPECT_EQ(comb.find(Hex("F")), std::string::npos);
    // The appearance is a form whose resources name the font; NeedAppearances is gone.
    TpdfDict* widget = FDoc->ResolveDict(FDoc->GetObject(13));
    TpdfStream* form = FDoc->ResolveStream(FDoc->ResolveDict(widget->Get("AP"))->Get("N"));
    // The appearance has its own origin at 0 0 and takes only the size from the widget's Rect.
    EXPECT_EQ(FDoc->DictGet(form->Dict(), "BBox")->ToPdfString(), "[0 0 100 20]");
    EXPECT_TRUE(FDoc->DictDict(FDoc->DictDict(form->Dict(), "Resources"), "Font"));
    // Left at true, this flag would tell viewers to build the appearances anew and pass over the
    // ones just drawn.
    EXPECT_FALSE(FDoc->ResolveDict(FDoc->Catalog()->Get("AcroForm"))->Has("NeedAppearances"));
}

TEST_F(FormsTest, AutomaticSizeShrinksLongText)
{
    TpdfFormFiller filler(FDoc.get(), &FFonts);
    const std::string text = "A rather long value that cannot fit into the two hundred units of its widget";
    filler.SetText("flat", text);
    TpdfWriterFont* font = FFonts.System("Helvetica", false, false);
    // Repeats the filler's rule for automatic sizes: start at 12 and go down in steps of 0.5 until
    // the text fits the 200 units less 2 on each side, but stop at 4. A change to the rule in the
    // filler has to be made here too.
    double size = 12;
    while (size > 4 && font->TextWidth(text, size) > 200 - 4)
        size -= 0.5;
    // Guards the test itself: if the text fitted at 12, nothing would have been shrunk and the
    // check below would prove little.
    ASSERT_LT(size, 12);
    EXPECT_NE(Appearance(22).find("/NF1 " + PdfFormatReal(size) + " Tf"), std::string::npos) << Appearance(22);
}

TEST_F(FormsTest, ChecksRadiosChoicesAndErrorsBeforeAnyWrite)
{
    TpdfFormFiller filler(FDoc.get(), &FFonts);
    // The widget has no appearances, so the first call has to make them, with Yes as the name of
    // the on state. AS picks the appearance to show and V holds the field's value; both must
    // change together.
    filler.SetChecked("agree", true);
    TpdfDict* agree = FDoc->ResolveDict(FDoc->GetObject(14));
    EXPECT_EQ(FDoc->ResolveName(agree->Get("AS")), "Yes");
    EXPECT_EQ(FDoc->ResolveName(agree->Get("V")), "Yes");
    TpdfDict* states = FDoc->ResolveDict(FDoc->ResolveDict(agree->Get("AP"))->Get("N"));
    ASSERT_TRUE(states);
    EXPECT_EQ(states->Keys(0), "Yes");
    EXPECT_EQ(states->Keys(1), "Off");
    const std::string off = StreamText(states->Get("Off"));
    // The line is 0.8 wide and would spill over by half of that, so the box is inset by 0.4: 12 -
    // 2 * 0.4 = 11.2.
    EXPECT_EQ(off, "0.3 G\n0.8 w\n0.4 0.4 11.2 11.2 re\nS\n");
    // A match at position 0 means that the Yes stream begins with the complete Off box, with the
    // mark drawn on top of it.
    EXPECT_EQ(StreamText(states->Get("Yes")).rfind(off, 0), 0u);
    const int32_t objectCount = FDoc->MaxObjectNumber();
    filler.SetChecked("agree", false);
    EXPECT_EQ(FDoc->ResolveName(agree->Get("AS")), "Off");
    EXPECT_EQ(FDoc->ResolveName(agree->Get("V")), "Off");
    EXPECT_EQ(FDoc->MaxObjectNumber(), objectCount); // the appearances exist already

    // Choosing one button sets every widget of the group: the one whose on state matches gets that
    // name, the other goes to Off. The value is stored on the parent field, object 15.
    filler.SetRadio("choice", "b");
    EXPECT_EQ(FDoc->ResolveName(FDoc->ResolveDict(FDoc->GetObject(16))->Get("AS")), "Off");
    EXPECT_EQ(FDoc->ResolveName(FDoc->ResolveDict(FDoc->GetObject(17))->Get("AS")), "b");
    EXPECT_EQ(FDoc->ResolveName(FDoc->ResolveDict(FDoc->GetObject(15))->Get("V")), "b");
    // An empty option clears the whole group.
    filler.SetRadio("choice", "");
    EXPECT_EQ(FDoc->ResolveName(FDoc->ResolveDict(FDoc->GetObject(17))->Get("AS")), "Off");
    EXPECT_EQ(FDoc->ResolveName(FDoc->ResolveDict(FDoc->GetObject(15))->Get("V")), "Off");

    // The export value is stored, while the appearance shows the text that belongs to it.
    filler.SetChoice("colour", "g");
    EXPECT_EQ(PdfReadFields(FDoc.get())[7].Value, "g");
    EXPECT_NE(Appearance(20).find(Hex("Green")), std::string::npos);
    // A text that is not among the options is accepted and drawn as it is.
    filler.SetChoice("colour", "Purple");
    EXPECT_NE(Appearance(20).find(Hex("Purple")), std::string::npos);

    // Writes out each object the document holds, with its number, so that two snapshots can be
    // compared. Numbers without an object are passed over.
    auto objects = [this] {
        std::string all;
        for (int32_t i = 1; i <= FDoc->MaxObjectNumber(); ++i)
            if (TpdfObject* o = FDoc->GetObject(i))
                all += std::to_string(i) + ": " + o->ToPdfString() + "\n";
        return all;
    };
    // Taken after the successful calls above, so that the comparisons see only what the failing
    // calls do.
    const std::string before = objects();
    struct ErrorCase {
        std::function<void()> Action;
        const char* Message;
    };
    const ErrorCase errors[] = {
        {[&] { filler.SetText("nobody", "x"); }, "Formularfeld \"nobody\" gibt es nicht."},
        {[&] { filler.SetText("agree", "x"); }, "Feld \"agree\" ist kein Textfeld."},
        {[&] { filler.SetChecked("person.name", true); }, "Feld \"person.name\" ist kein Kontrollkästchen."},
        {[&] { filler.SetRadio("choice", "c"); }, "Optionsfeld \"choice\" hat keine Option \"c\"."},
    };
    for (const auto& e : errors) {
        try {
            e.Action();
            ADD_FAILURE() << "no error, expected " << e.Message;
        } catch (const EpdfError& x) {
            EXPECT_STREQ(x.what(), e.Message);
        }
        // A refused call must leave the document untouched: the name, the kind of field and the
        // option have to be checked before the first write.
        EXPECT_EQ(objects(), before) << e.Message;
    }
}

TEST_F(FormsTest, FlattenDrawsAppearancesAndRemovesWidgets)
{
    TpdfFormFiller filler(FDoc.get(), &FFonts);
    filler.SetText("person.name", "Ada Lovelace");
    filler.SetChecked("agree", true);
    filler.SetRadio("choice", "a");
    // Flatten works on the appearances as they are now, so the values have to be set beforehand.
    filler.Flatten();
    filler.Finish();
    EXPECT_FALSE(FDoc->Catalog()->Has("AcroForm"));
    for (int p = 0; p < 2; ++p) {
        // False asks for the array without insisting on one, so no array and an empty array are
        // both accepted.
        TpdfArray* annots = FDoc->GetPage(p)->Annotations(false);
        EXPECT_TRUE(!annots || annots->Count() == 0) << p;
    }
    TpdfDict* xobjects = FDoc->DictDict(FDoc->GetPage(0)->Resources(), "XObject");
    ASSERT_TRUE(xobjects);
    // Drawn: person.name, both and pw (values without appearance, pw masked), agree, the
    // two radio widgets; not drawn: the empty fields without appearance, the hidden widget,
    // the degenerate box.
    EXPECT_EQ(xobjects->Count(), 6);
    // The flattened appearances are numbered in the order of drawing, and the widget of
    // "person.name" comes first.
    EXPECT_EQ(xobjects->Keys(0), "FlatF1");
    const TBytes content = FDoc->GetPage(0)->ContentData();
    const std::string text(content.begin(), content.end());
    // The appearance is as large as its widget, so the matrix only moves it to the lower left
    // corner of the Rect.
    EXPECT_NE(text.find("q\n1 0 0 1 50 750 cm\n/FlatF1 Do\nQ\n"), std::string::npos) << text;
    // A 12-unit radio widget shows its 10-unit appearance stretched.
    EXPECT_NE(text.find("1.2 0 0 1.2 50 570 cm\n"), std::string::npos) << text;

    TTempDir dir;
    FDoc->SaveToFile(dir.File("flat.pdf"));
    const TCommandResult check = RunCommand("qpdf --check " + Quote(dir.File("flat.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    const TCommandResult shown = RunCommand("pdftotext -layout " + Quote(dir.File("flat.pdf")) + " -");
    EXPECT_NE(shown.Output.find("Ada Lovelace"), std::string::npos) << shown.Output;
    EXPECT_NE(shown.Output.find("shared"), std::string::npos) << shown.Output;
    // "secret" is the value of the hidden field; flattening must not bring it into view.
    EXPECT_EQ(shown.Output.find("secret"), std::string::npos);
    // The password was not filled here, so the three asterisks stand for its stored value "old".
    EXPECT_NE(shown.Output.find("***"), std::string::npos);
}

}
}

namespace velPdf::Test {
namespace {

// APages pages with APerPage text fields each, every field its own widget with a value.
std::string FormsGenerated(int APages, int APerPage)
{
    // The first three objects are the catalog, the page tree and the form. The last two stay empty
    // until the end, because their lists of pages and fields are known only after the loops.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /AcroForm 3 0 R >>", "", ""};
    std::string kids, fields;
    for (int p = 0; p < APages; ++p) {
        // Object numbers start at 1, so the next object gets size + 1 and sits at index number -
        // 1. The page takes its place before its widgets, which refer back to it with P. With ten
        // fields per page, the first page is object 4, its widgets are 5 to 14 and the next page
        // is 15.
        const int pageNum = static_cast<int>(objects.size()) + 1;
        kids += std::to_string(pageNum) + " 0 R ";
        objects.push_back("");
        std::string annots;
        for (int k = 0; k < APerPage; ++k) {
            const int num = static_cast<int>(objects.size()) + 1;
            // Widgets are 20 high with 10 between them, counted down from 800.
            const int y = 800 - 30 * k;
            objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (f" + std::to_string(p) + "_" + std::to_string(k) + ") /V (v" +
                              std::to_string(k) + ") /Rect [50 " + std::to_string(y - 20) + " 250 " + std::to_string(y) + "] /P " +
                              std::to_string(pageNum) + " 0 R >>");
            annots += std::to_string(num) + " 0 R ";
            fields += std::to_string(num) + " 0 R ";
        }
        objects[pageNum - 1] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 842] /Annots [" + annots + "] >>";
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(APages) + " >>";
    objects[2] = "<< /Fields [" + fields + "] /DA (/Helv 0 Tf 0 g) >>";
    return BuildPdf(objects);
}

TEST(FormsWorkTest, PageLookupsAndAppearanceNumbersStayLinear)
{
    const std::string pdf = FormsGenerated(4, 10);
    auto doc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
    TpdfSystemFonts index({"/usr/share/fonts/truetype/liberation2"});
    TpdfWriterFonts fonts(&index);
    TpdfFormFiller filler(doc.get(), &fonts);
    // The counters are running totals that other tests in the same process also raise, so only
    // differences from this snapshot mean anything.
    const TpdfFormWork start = PdfFormWork();
    // The list is read once and stays alive for the whole loop, although SetText changes the
    // document meanwhile.
    for (const auto& f : PdfReadFields(doc.get()))
        filler.SetText(f.FullName, "filled " + f.FullName);
    // One read to list, one per SetText: each builds one map over the 40 annotations.
    TpdfFormWork work = PdfFormWork();
    EXPECT_EQ(work.PageMaps - start.PageMaps, 41);
    EXPECT_EQ(work.AnnotItems - start.AnnotItems, 41 * 40);
    // Taken after filling, so that the comparison covers Flatten and Finish alone.
    const int64_t scans = doc->ObjectNumberScans();
    filler.Flatten();
    filler.Finish();
    // Every appearance was added through the document: no table scan finds its number.
    EXPECT_EQ(doc->ObjectNumberScans(), scans);
    work = PdfFormWork();
    // Flattening all 40 widgets may build just one more map, not one per field.
    EXPECT_EQ(work.PageMaps - start.PageMaps, 42);
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(doc->DictDict(doc->GetPage(p)->Resources(), "XObject")->Count(), 10);
}

}
}

namespace velPdf::Test {
namespace {

// ObjectNumber finds the number that belongs to an object's address. The answer has to follow each
// change of the object table, and an object the table does not hold gives -1.
TEST(FormsWorkTest, ObjectNumbersFollowAddReplaceDeleteAndLoading)
{
    const std::string pdf = BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>", "<< /A 1 >>"});
    auto doc = TpdfDocument::LoadFromBytes(TBytes(pdf.begin(), pdf.end()));
    TpdfObject* loaded = doc->GetObject(3);
    EXPECT_EQ(doc->ObjectNumber(loaded), 3);
    const int32_t added = doc->AddObject(std::make_unique<TpdfDict>());
    TpdfObject* fresh = doc->GetObject(added);
    EXPECT_EQ(doc->ObjectNumber(fresh), added);
    // From here on loaded is used as an address only and must not be dereferenced. The new array
    // exists before the old object can be released, so the two cannot share an address.
    doc->ReplaceObject(3, std::make_unique<TpdfArray>());
    EXPECT_EQ(doc->ObjectNumber(loaded), -1);
    EXPECT_EQ(doc->ObjectNumber(doc->GetObject(3)), 3);
    doc->DeleteObject(added);
    // Here too the pointer is only compared after the deletion, never followed.
    EXPECT_EQ(doc->ObjectNumber(fresh), -1);
    // An object outside the document and a null pointer are both valid questions, answered with
    // -1.
    TpdfDict direct;
    EXPECT_EQ(doc->ObjectNumber(&direct), -1);
    EXPECT_EQ(doc->ObjectNumber(nullptr), -1);
}

}
}
