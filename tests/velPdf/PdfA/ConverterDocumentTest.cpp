/*
 * Drives the PDF/A converter on small PDFs written out as text and checks what each step leaves in
 * the document and which notes it reports. A typical test builds a file with the helpers below,
 * loads it, gives it to a TConverter with a part and level, calls one step and reads the objects
 * back by their number. The converter works on the loaded document itself, so dictionaries fetched
 * from that document afterwards show the result. Some tests run PdfAConvertDocument instead, where
 * the outcome depends on several steps together, and a few compare with external command-line
 * tools that must be installed. Notes are compared as exact German texts, so rewording a message
 * means changing it here too.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "velPdf/Attachments.h"
#include "velPdf/Document.h"
#include "velPdf/Metadata.h"
#include "velPdf/NameTree.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Icc.h"
#include "velPdf/PdfA/Validator.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A one-page document whose catalog carries ACatalogExtra and whose page APageExtra;
// AObjects follow as objects 4 on.
TBytes DocStepsPdf(const std::string& ACatalogExtra, const std::vector<std::string>& AObjects = {}, const std::string& APageExtra = {})
{
    // The place in this vector gives the object number: catalog 1, page tree 2, page 3. The
    // references in the strings rely on that, so an object inserted before the page would break
    // them and the numbers used in the tests.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + APageExtra + " >>"};
    // The first element of AObjects becomes object 4, the second object 5, and so on; the tests
    // fetch them with GetObject under these numbers.
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    return PdfBytes(BuildPdf(objects));
}

// ALevel is the upper-case conformance letter, or 0 for plain PDF/A-4, which has none. Producer
// and the other options stay as Create sets them.
TpdfAConvertOptions DocStepsOptions(int APart, char16_t ALevel)
{
    return TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, ALevel));
}

// Matches a whole note, not a part of it. Meant for runs where other notes may turn up as well;
// tests of a single step mostly compare the full list.
bool DocStepsHasNote(const std::vector<std::string>& ANotes, const std::string& AText)
{
    return std::find(ANotes.begin(), ANotes.end(), AText) != ANotes.end();
}

// Serves failure output: the notes appear one per line when a test expected none.
std::string DocStepsJoined(const std::vector<std::string>& ATexts)
{
    std::string out;
    for (const std::string& t : ATexts)
        out += t + "\n";
    return out;
}

// Gives the names in the order of PdfListAttachments. A caller that doesn't care about the order
// has to sort, as WhichAttachmentsStayPerPart does.
std::vector<std::string> DocStepsAttachmentNames(TpdfDocument* ADoc)
{
    std::vector<std::string> names;
    for (const TpdfAttachment& a : PdfListAttachments(ADoc))
        names.push_back(a.FileName);
    return names;
}

// A small file converted by our own converter to the given flavour.
TBytes DocStepsPdfAFile(int APart, char16_t ALevel)
{
    // Runs the full conversion and drops its notes, since the result is only wanted as an
    // attachment that a later step must recognise as PDF/A.
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf(""));
    PdfAConvertDocument(doc.get(), DocStepsOptions(APart, ALevel));
    return doc->SaveToBytes();
}

// Copies the characters byte for byte, without a terminating zero, so the size of the attachment
// equals the length of the text.
TBytes DocStepsText(const std::string& AText)
{
    return TBytes(AText.begin(), AText.end());
}

}

// --- embedded files ---

TEST(PdfAConvertFiles, WhichAttachmentsStayPerPart)
{
    // The directory must outlive both commands and the reads below; after that the test works on
    // the bytes in memory.
    TTempDir dir;
    // PDF/A-1b from ghostscript, PDF/A-2u through velpdf pdfa-convert.
    WriteText(dir.File("page.ps"), "%!PS\n0 0 1 setrgbcolor 72 72 100 100 rectfill showpage\n");
    // A PDF/A-1b file from another producer shows that recognition doesn't depend on what our own
    // converter writes.
    const TCommandResult gs = RunCommand("gs -q -dPDFA=1 -dBATCH -dNOPAUSE -dNOOUTERSAVE -sColorConversionStrategy=RGB "
                                         "-dPDFACompatibilityPolicy=1 -sDEVICE=pdfwrite -o " + Quote(dir.File("gs1b.pdf")) + " " +
                                         Quote(dir.File("page.ps")));
    // ASSERT rather than EXPECT: without this file the cases below would fail for a reason that
    // has nothing to do with the step, so the test ends here and shows the tool's output.
    ASSERT_EQ(gs.ExitCode, 0) << gs.Output;
    WriteBytes(dir.File("plain.pdf"), DocStepsPdf(""));
    const TCommandResult u = RunCommand(VelPdf() + " pdfa-convert --flavour 2u " + Quote(dir.File("plain.pdf")) + " " + Quote(dir.File("2u.pdf")));
    ASSERT_EQ(u.ExitCode, 0) << u.Output;
    const TBytes gs1b = ReadBytes(dir.File("gs1b.pdf")), v2u = ReadBytes(dir.File("2u.pdf"));
    {
        // Makes sure the ghostscript file really declares 1b. Otherwise the \"part 2\" case could
        // drop gs1b.pdf merely because the input was not what it claims to be.
        auto check = TpdfDocument::LoadFromBytes(gs1b);
        TpdfAFlavour flavour;
        ASSERT_TRUE(PdfADeclaredFlavour(check.get(), flavour));
        ASSERT_EQ(flavour.Part, 1);
        ASSERT_EQ(flavour.Level, u'B');
    }
    const TBytes a3b = DocStepsPdfAFile(3, u'B'), a4 = DocStepsPdfAFile(4, 0), xml = DocStepsText("<Invoice/>");

    // Files are attached in the given order; Kept lists the names left afterwards, in any order;
    // Notes is the complete list expected, in order.
    struct Case {
        const char* Name;
        int Part;
        char16_t Level;
        std::vector<std::pair<std::string, TBytes>> Files;
        std::vector<std::string> Kept;
        std::vector<std::string> Notes;
    };
    // Both suffixes follow the quoted file name in the note. They differ in the part named and in
    // the flavour recommended for arbitrary attachments.
    const std::string part2 = " entfernt (PDF/A-2 erlaubt nur PDF/A-Dateien; für beliebige Anhänge PDF/A-3 wählen).";
    const std::string part4 = " entfernt (PDF/A-4 erlaubt nur PDF/A-Dateien; für beliebige Anhänge PDF/A-4f wählen).";
    // In part 2 the 1b and 2u files stay while the 3b file goes, although it is PDF/A too: the
    // part of the attached file counts, not just that it declares one. In part 3 the XML and the
    // same a3b.pdf both stay without a note. Part 4f with nothing attached changes nothing but
    // reports that a file is required.
    const Case cases[] = {
        {"part 2", 2, u'B', {{"a3b.pdf", a3b}, {"gs1b.pdf", gs1b}, {"v2u.pdf", v2u}}, {"gs1b.pdf", "v2u.pdf"},
         {"Eingebettete Datei \"a3b.pdf\"" + part2}},
        {"part 2, not a PDF", 2, u'U', {{"r.xml", xml}}, {}, {"Eingebettete Datei \"r.xml\"" + part2}},
        {"plain part 4", 4, 0, {{"a4.pdf", a4}, {"r.xml", xml}}, {"a4.pdf"}, {"Eingebettete Datei \"r.xml\"" + part4}},
        {"part 4e", 4, u'E', {{"r.xml", xml}}, {"r.xml"}, {}},
        {"part 3", 3, u'B', {{"r.xml", xml}, {"a3b.pdf", a3b}}, {"r.xml", "a3b.pdf"}, {}},
        {"part 4f without files", 4, u'F', {}, {}, {"PDF/A-4f verlangt mindestens eine eingebettete Datei; das Dokument hat keine."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh document and converter per case keep attachments and notes of one case out of
        // the next.
        auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf(""));
        for (const auto& [name, data] : c.Files)
            PdfAddAttachment(doc.get(), name, data, "application/octet-stream", "", afrUnspecified, false);
        TConverter converter(doc.get(), DocStepsOptions(c.Part, c.Level));
        converter.FixEmbeddedFiles();
        auto kept = DocStepsAttachmentNames(doc.get());
        // Both lists are sorted because the order of the listing is not what is tested here.
        std::sort(kept.begin(), kept.end());
        auto want = c.Kept;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(kept, want);
        EXPECT_EQ(converter.Notes(), c.Notes);
    }
}

TEST(PdfAConvertFiles, PartOneRemovesEveryEmbeddedFile)
{
    // A name tree, the catalog's /AF and a file dictionary of an annotation reached
    // by no tree: all go, with one note.
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf("/AF [5 0 R] /Names << /EmbeddedFiles << /Names [(a) 5 0 R] >> >>",
        {"<< /Type /EmbeddedFile /Length 1 >>\nstream\nx\nendstream", "<< /Type /Filespec /F (a.txt) /EF << /F 4 0 R >> >>",
         "<< /Type /Filespec /F (b.txt) /EF << /F 4 0 R >> >>"}));
    // Objects 5 and 6 are both file dictionaries for stream 4. Object 5 hangs in the name tree and
    // in /AF, object 6 is referred to by nothing, so the step can't find it by walking from the
    // catalog.
    TConverter converter(doc.get(), DocStepsOptions(1, u'B'));
    converter.FixEmbeddedFiles();
    EXPECT_FALSE(doc->Catalog()->Has("AF"));
    // The /Names dictionary itself has to stay, as other trees may live in it; only its
    // EmbeddedFiles entry goes.
    EXPECT_FALSE(doc->DictDict(doc->Catalog(), "Names")->Has("EmbeddedFiles"));
    // Taking object 5 out of the tree and /AF is not enough. The object is still in the document,
    // so its /EF must go as well for the file to count as removed.
    EXPECT_FALSE(doc->ResolveDict(doc->GetObject(5))->Has("EF"));
    EXPECT_FALSE(doc->ResolveDict(doc->GetObject(6))->Has("EF"));
    EXPECT_EQ(converter.Notes(), std::vector<std::string>{"Eingebettete Dateien entfernt (PDF/A-1 erlaubt keine)."});
}

TEST(PdfAConvertFiles, PartThreeCompletesTheSpecificationAndListsItOnce)
{
    // Direct name-tree values and a direct /FS of an annotation; no /UF, /AFRelationship
    // or MIME type; an external file dictionary without /EF next to them.
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf(
        "/Names << /EmbeddedFiles << /Names [(r) << /Type /Filespec /F (rechnung.xml) /EF << /F 4 0 R >> >> "
        "(x) << /Type /Filespec /F (extern.txt) >>] >> >>",
        {"<< /Type /EmbeddedFile /Length 10 >>\nstream\n<Invoice/>\nendstream",
         "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS << /Type /Filespec /F (notiz.txt) /EF << /F 4 0 R >> >> >>"},
        "/Annots [5 0 R]"));
    // The second round runs a new converter over the result of the first. It must find nothing
    // left to do, which the /AF count at the end checks: 2, not 4.
    for (int round = 0; round < 2; ++round) {
        TConverter converter(doc.get(), DocStepsOptions(3, u'B'));
        converter.FixEmbeddedFiles();
        EXPECT_TRUE(converter.Notes().empty()) << DocStepsJoined(converter.Notes());
    }
    // Entries come in tree order, so index 0 is the value of (r), rechnung.xml, and index 1 that
    // of (x), extern.txt. The assertions below depend on it.
    const auto entries = PdfReadNameTree(doc.get(), doc->DictDict(doc->DictDict(doc->Catalog(), "Names"), "EmbeddedFiles"));
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries)
        EXPECT_TRUE(PdfAs<TpdfRef>(e.Value)) << "name-tree value stays direct";
    // /UF is taken over from /F, and a missing relationship becomes Unspecified, the neutral
    // value, rather than a guess from the file name.
    TpdfDict* spec = doc->ResolveDict(entries[0].Value);
    EXPECT_EQ(spec->TextValue("UF"), "rechnung.xml");
    EXPECT_EQ(spec->NameValue("AFRelationship"), "Unspecified");
    // The file dictionaries of rechnung.xml and notiz.txt share stream 4. The expected text/xml
    // comes from the first name, so treating notiz.txt afterwards must not overwrite a type
    // already set.
    TpdfStream* file = doc->ResolveStream(doc->DictDict(spec, "EF")->Get("F"));
    EXPECT_EQ(file->Dict()->NameValue("Subtype"), "text/xml");
    EXPECT_TRUE(doc->DictDict(file->Dict(), "Params")->Has("ModDate"));
    // The external file dictionary is made indirect like its neighbour but is otherwise left
    // alone, because it carries no file that would need completing.
    TpdfDict* external = doc->ResolveDict(entries[1].Value);
    EXPECT_FALSE(external->Has("UF"));
    EXPECT_FALSE(external->Has("AFRelationship"));

    // The direct dictionary under /FS has to become an object of its own, since /AF and the
    // annotation must refer to the same one.
    auto* annotSpec = PdfAs<TpdfRef>(doc->ResolveDict(doc->GetObject(5))->Get("FS"));
    ASSERT_TRUE(annotSpec) << "the annotation's /FS stays direct";
    EXPECT_EQ(doc->ResolveDict(annotSpec)->TextValue("UF"), "notiz.txt");
    // Each file dictionary with a file once in /AF, also after a second run.
    TpdfArray* af = doc->DictArray(doc->Catalog(), "AF");
    ASSERT_TRUE(af);
    // Two entries: rechnung.xml from the name tree and notiz.txt from the annotation. extern.txt
    // has no /EF and is not listed.
    EXPECT_EQ(af->Count(), 2);
    EXPECT_EQ(doc->ResolveDict(af->Items(0)), spec);
}

TEST(PdfAConvertFiles, NameTreeNamingANodeTwiceIsTreatedOnce)
{
    // Every node of the tree lists its own node twice among its kids: 2^30 visits when
    // each path is followed.
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf("/Names << /EmbeddedFiles 4 0 R >>",
        {"<< /Kids [4 0 R 4 0 R 5 0 R] >>", "<< /Kids [4 0 R 5 0 R] /Names [(a) << /Type /Filespec /F (a.txt) >>] >>"}));
    // Object 4 names itself twice and then object 5; object 5 points back to both. A walk that
    // remembers the nodes it has entered ends after two, while a mere depth limit would still let
    // the number of paths explode.
    TConverter converter(doc.get(), DocStepsOptions(3, u'B'));
    converter.MakeNameTreeValuesIndirect(doc->ResolveDict(doc->GetObject(4)), 0);
    // /Names alternates key and value, so item 1 is the value of (a). It being a reference shows
    // that object 5 was reached despite the cycles before it in /Kids.
    EXPECT_TRUE(PdfAs<TpdfRef>(doc->DictArray(doc->ResolveDict(doc->GetObject(5)), "Names")->Items(1)));
}

TEST(PdfAConvertFiles, PartTwoKeepsOnlyFileAnnotationsWithPdfA)
{
    // The converted file is a complete 2b document, so its annotation may stay in part 2; the
    // plain text of b.txt is the counterpart that may not.
    const TBytes a2 = DocStepsPdfAFile(2, u'B');
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf("", {}, "/Annots []"));
    // This pointer is used again after the step, so the test relies on the annotation array being
    // changed in place and not replaced by a new one.
    TpdfArray* annots = doc->GetPage(0)->Annotations(true);
    for (const auto& [name, data] : {std::pair<std::string, TBytes>{"a.pdf", a2}, {"b.txt", DocStepsText("text")}}) {
        auto stream = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), data);
        // The stream dictionary starts out empty, so /Length is set by hand to the size of the
        // data.
        stream->Dict()->PutInt("Length", static_cast<int64_t>(data.size()));
        auto files = std::make_unique<TpdfDict>();
        files->Put("F", doc->AddRef(std::move(stream)));
        auto spec = std::make_unique<TpdfDict>();
        // Only /F is given. The missing /UF is left for the step to add, which is checked below
        // together with the annotation that stays.
        spec->PutText("F", name);
        spec->Put("EF", std::move(files));
        auto annot = std::make_unique<TpdfDict>();
        annot->PutName("Subtype", "FileAttachment");
        // AddRef takes ownership of what is moved into it and returns the reference; the file
        // dictionary here stays a direct value inside the annotation.
        annot->Put("FS", std::move(spec));
        annots->Add(doc->AddRef(std::move(annot)));
    }
    TConverter converter(doc.get(), DocStepsOptions(2, u'B'));
    converter.FixEmbeddedFiles();
    // The whole annotation of b.txt is gone, not just its file, so no attachment icon without
    // content is left on the page.
    ASSERT_EQ(annots->Count(), 1);
    EXPECT_EQ(doc->DictDict(doc->ResolveDict(annots->Items(0)), "FS")->TextValue("UF"), "a.pdf");
    EXPECT_EQ(converter.Notes(), std::vector<std::string>{"Dateianhang-Anmerkungen ohne PDF/A-Datei entfernt (PDF/A-2)."});
}

TEST(PdfAConvertFiles, AnnotationFileBecomesADocumentAttachment)
{
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf("",
        {"<< /Type /EmbeddedFile /Length 5 >>\nstream\nDaten\nendstream",
         "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS << /Type /Filespec /F (werte.csv) /Desc (Messwerte) /EF << /F 4 0 R >> >> >>",
         "<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] /FS << /Type /Filespec /F (extern.csv) >> >>"},
        "/Annots [5 0 R 6 0 R]"));
    // Part 4f allows arbitrary attachments, so the CSV file may become one although it is not
    // PDF/A.
    TConverter converter(doc.get(), DocStepsOptions(4, u'F'));
    // The annotation without a file comes first, while the document has no attachments, so an
    // empty list proves that the call added nothing.
    converter.MoveAnnotFileToAttachments(doc->ResolveDict(doc->GetObject(6)));
    EXPECT_TRUE(PdfListAttachments(doc.get()).empty()) << "a file dictionary without /EF gives nothing";
    EXPECT_TRUE(converter.Notes().empty());
    // Name and description come from /F and /Desc of the annotation's file dictionary. The MIME
    // type is derived from the ending .csv, because stream 4 states none, and the relationship is
    // Unspecified because the source names none.
    converter.MoveAnnotFileToAttachments(doc->ResolveDict(doc->GetObject(5)));
    const auto list = PdfListAttachments(doc.get());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].FileName, "werte.csv");
    EXPECT_EQ(list[0].MimeType, "text/csv");
    EXPECT_EQ(list[0].Description, "Messwerte");
    EXPECT_TRUE(list[0].InAF);
    EXPECT_EQ(list[0].Relationship, afrUnspecified);
    TBytes data;
    // Reading the data back through the key of the list shows that the new entry leads to the
    // original five bytes and not just to a name.
    ASSERT_TRUE(PdfExtractAttachment(doc.get(), list[0].Key, data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "Daten");
    EXPECT_EQ(converter.Notes(), std::vector<std::string>{"Datei der Anmerkung \"werte.csv\" als Dokumentanhang übernommen."});
}

// --- optional content ---

TEST(PdfAConvertOptionalContent, NamesConfigurationsAndOrder)
{
    // Objects 4 and 5 are groups without a name, 6 is a named group and 7 a configuration. /D has
    // no name, lists only group 5 in /Order and carries /AS, which PDF/A-2 forbids.
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf(
        "/OCProperties << /OCGs [4 0 R 5 0 R 6 0 R] /D << /Order [5 0 R] /AS [<< /Event /View >>] >> "
        "/Configs [<< /Name (Druck) /AS [] >> << /Name (Druck) /Order [] >> 7 0 R] >>",
        {"<< /Type /OCG >>", "<< /Type /OCG >>", "<< /Type /OCG /Name (Eigen) >>", "<< /Name (Standard) >>"}));
    TConverter converter(doc.get(), DocStepsOptions(2, u'B'));
    converter.FixOptionalContent();
    // The number in a made-up name is the position in /OCGs counted from 1: object 4 becomes Ebene
    // 1, object 5 Ebene 2. Object 6 keeps the name it has.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(doc->ResolveDict(doc->GetObject(4 + i))->TextValue("Name"), i < 2 ? "Ebene " + std::to_string(i + 1) : "Eigen");
    TpdfDict* properties = doc->DictDict(doc->Catalog(), "OCProperties");
    TpdfDict* standard = doc->DictDict(properties, "D");
    EXPECT_EQ(standard->TextValue("Name"), "Standard");
    EXPECT_FALSE(standard->Has("AS"));
    // The one listed group first, the other two appended in OCGs order, as references.
    TpdfArray* order = doc->DictArray(standard, "Order");
    ASSERT_EQ(order->Count(), 3);
    const int expected[] = {5, 4, 6};
    for (int i = 0; i < 3; ++i) {
        auto* ref = PdfAs<TpdfRef>(order->Items(i));
        ASSERT_TRUE(ref);
        EXPECT_EQ(ref->Num(), expected[i]);
    }
    TpdfArray* configs = doc->DictArray(properties, "Configs");
    // Names must differ among all configurations, /D included. The first Druck stays, the second
    // becomes Konfiguration 2 by its position, and the third clashes with the name Standard just
    // given to /D, so it becomes Konfiguration 3.
    const char* names[] = {"Druck", "Konfiguration 2", "Konfiguration 3"};
    for (int i = 0; i < 3; ++i) {
        TpdfDict* config = doc->ResolveDict(configs->Items(i));
        EXPECT_EQ(config->TextValue("Name"), names[i]);
        EXPECT_FALSE(config->Has("AS"));
    }
    EXPECT_FALSE(doc->ResolveDict(configs->Items(0))->Has("Order")) << "a configuration without /Order gets none";
    // An existing but empty /Order is different from a missing one: it is filled with all three
    // groups.
    EXPECT_EQ(doc->DictArray(doc->ResolveDict(configs->Items(1)), "Order")->Count(), 3);

    // A missing /D is created; part 1 leaves optional content to the catalog step.
    auto bare = TpdfDocument::LoadFromBytes(DocStepsPdf("/OCProperties << /OCGs [] >>"));
    TConverter(bare.get(), DocStepsOptions(3, u'B')).FixOptionalContent();
    EXPECT_EQ(bare->DictDict(bare->DictDict(bare->Catalog(), "OCProperties"), "D")->TextValue("Name"), "Standard");
    auto one = TpdfDocument::LoadFromBytes(DocStepsPdf("/OCProperties << /OCGs [4 0 R] >>", {"<< /Type /OCG >>"}));
    TConverter(one.get(), DocStepsOptions(1, u'B')).FixOptionalContent();
    // In part 1 the step returns without touching the group, so the missing name stays missing.
    EXPECT_FALSE(one->ResolveDict(one->GetObject(4))->Has("Name"));
}

TEST(PdfAConvertOptionalContent, OrderHoldingItselfIsReadOnce)
{
    // An /Order of 40 references to itself: followed path by path to depth 20 that is
    // 40^20 visits; each array is entered once.
    std::string self;
    // Each pass adds one more reference to object 5, which will be the array that holds this text.
    for (int i = 0; i < 40; ++i)
        self += "5 0 R ";
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf("/OCProperties << /OCGs [4 0 R 6 0 R] /D << /Order 5 0 R >> >>",
        {"<< /Type /OCG /Name (A) >>", "[4 0 R " + self + "]", "<< /Type /OCG /Name (B) >>"}));
    TConverter converter(doc.get(), DocStepsOptions(2, u'B'));
    converter.FixOptionalContent();
    TpdfArray* order = doc->ResolveArray(doc->GetObject(5));
    // 42 is the reference to group 4, the 40 references to itself and group 6 appended at the end.
    // The self-references stay in the array; they are just not followed again.
    ASSERT_EQ(order->Count(), 42);
    EXPECT_EQ(PdfAs<TpdfRef>(order->Items(41))->Num(), 6);
}

// --- structure and language ---

TEST(PdfAConvertStructure, LanguageTagsAndRoleMap)
{
    // After is the expected /Lang, where an empty string means kept as an empty string and nullptr
    // means the entry is gone. Note tells whether the correction is reported.
    struct LangCase {
        const char* Lang;
        const char* After; // nullptr: removed
        bool Note;
        int Part = 2;
    };
    // de_DE only needs a hyphen for its underscore. The tag 12 has no usable first subtag, so
    // nothing can be kept. For part 1 en-US-1a is cut before the first subtag with a digit, which
    // leaves en-US, while part 2 accepts it as it is.
    const LangCase langs[] = {
        {"de_DE", "de-DE", true},
        {"en-US-1a", "en-US-1a", false},
        {"12", nullptr, true},
        {"", "", false},
        // PDF/A-1 takes letters only: subtags with digits go.
        {"en-12", "en", true, 1},
        {"en-US-1a", "en-US", true, 1},
        {"en-US", "en-US", false, 1},
    };
    for (const LangCase& c : langs) {
        SCOPED_TRACE(std::string(c.Lang) + " in part " + std::to_string(c.Part));
        auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf(std::string("/Lang (") + c.Lang + ")"));
        TConverter converter(doc.get(), DocStepsOptions(c.Part, u'B'));
        converter.FixStructure();
        // The default \"-\" tells a missing entry from an empty one, so the case with the empty
        // string can't pass by the entry having been removed.
        if (c.After)
            EXPECT_EQ(doc->Catalog()->TextValue("Lang", "-"), c.After);
        else
            EXPECT_FALSE(doc->Catalog()->Has("Lang"));
        EXPECT_EQ(DocStepsHasNote(converter.Notes(), "Ungültige Sprachangabe korrigiert."), c.Note);
        EXPECT_FALSE(doc->Catalog()->Has("MarkInfo")) << "an untagged document is not marked";
    }

    // Heading2 unmapped, Loop mapped to itself, Chapter to Sect, Deep through a chain of
    // 21 steps; an element's Lang is mended silently; the tree holds a cycle.
    std::string chain = "/Deep /D1";
    // The chain reads Deep to D1, D1 to D2 and so on up to D21, which maps to the standard type P.
    // It does end at a standard type, yet it is too long for the step to follow.
    for (int i = 1; i < 21; ++i)
        chain += " /D" + std::to_string(i) + " /D" + std::to_string(i + 1);
    chain += " /D21 /P";
    auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf("/StructTreeRoot 4 0 R",
        {"<< /Type /StructTreeRoot /K [5 0 R 6 0 R] /RoleMap << /Chapter /Sect /Loop /Loop " + chain + " >> >>",
         "<< /Type /StructElem /S /Heading2 /Lang (de_AT) /K [6 0 R << /Type /MCR /S /Bogus >>] >>",
         "<< /Type /StructElem /S /Chapter /K [5 0 R << /S /Loop >> << /S /heading2 >> << /S /Deep >> << /S /P >>] >>"}));
    // Objects 5 and 6 are each other's kids, so the walk has to remember visited elements. The
    // /MCR kid has an /S too, but it is a marked-content reference and not a structure element.
    TConverter converter(doc.get(), DocStepsOptions(3, u'A'));
    converter.FixStructure();
    // Types that lead to no standard type are mapped to NonStruct, also Loop and Deep, whose
    // existing entries are replaced. Chapter reaches Sect and stays. Bogus and the standard type P
    // get no entry, the first because it is no element's type, the second because it needs none.
    TpdfDict* roles = doc->DictDict(doc->ResolveDict(doc->GetObject(4)), "RoleMap");
    EXPECT_EQ(roles->NameValue("Heading2"), "NonStruct");
    EXPECT_EQ(roles->NameValue("heading2"), "NonStruct") << "names differing in case are two types";
    EXPECT_EQ(roles->NameValue("Loop"), "NonStruct");
    EXPECT_EQ(roles->NameValue("Chapter"), "Sect");
    EXPECT_EQ(roles->NameValue("Deep"), "NonStruct");
    EXPECT_FALSE(roles->Has("Bogus"));
    EXPECT_FALSE(roles->Has("P"));
    EXPECT_EQ(doc->ResolveDict(doc->GetObject(5))->TextValue("Lang"), "de-AT");
    EXPECT_TRUE(doc->DictDict(doc->Catalog(), "MarkInfo")->BoolValue("Marked", false));
    // One note covers all the remapped types, and the mended de_AT of the element adds none.
    EXPECT_EQ(converter.Notes(), std::vector<std::string>{"Eigene Strukturtypen ohne Zuordnung auf NonStruct abgebildet."});

    // Level A without a structure tree: the note, and nothing else changes.
    auto untagged = TpdfDocument::LoadFromBytes(DocStepsPdf("/Lang (de-DE)"));
    // Comparing the catalog's whole text also catches additions nobody thought to check singly,
    // such as a /MarkInfo that would wrongly call the document tagged.
    const std::string before = untagged->Catalog()->ToPdfString();
    TConverter levelA(untagged.get(), DocStepsOptions(3, u'A'));
    levelA.FixStructure();
    EXPECT_EQ(untagged->Catalog()->ToPdfString(), before);
    EXPECT_EQ(levelA.Notes(), std::vector<std::string>{"Stufe A verlangt ein getaggtes PDF (Strukturbaum); das Dokument hat keinen. "
                                                        "Bitte Stufe B bzw. U wählen oder das Dokument vorher taggen."});
}

// --- default colour spaces ---

TEST(PdfAConvertDefaultSpaces, PerOutputIntentAndDeviceColour)
{
    TBytes cmykProfile = PdfACmykProfile();
    // Object 7 is the profile stream appended last in the loop below, after content 4, image 5 and
    // form 6. A change to that order has to be made here too.
    const std::string cmykIntent = "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile 7 0 R >>]";
    struct Case {
        const char* Name;
        std::string CatalogExtra;
        std::string Content;
        std::string Resources;
        bool WantRGB, WantCMYK;
        std::vector<std::string> Notes;
    };
    const std::string cmykNote = "Geräte-CMYK-Farben über ein eigenes CMYK-Profil (DefaultCMYK) eingebunden.";
    const std::string rgbNote = "Geräte-RGB-Farben über das sRGB-Profil (DefaultRGB) eingebunden.";
    // A default space is wanted only for the device colour the output intent doesn't cover. With
    // an empty CatalogExtra the converter supplies an RGB intent, so rg is covered and k needs
    // DefaultCMYK; under the CMYK intent the RGB image needs DefaultRGB. The third case points
    // /ColorSpace at an object that doesn't exist, so a new dictionary must be made. Gray alone
    // needs neither.
    const Case cases[] = {
        {"RGB intent, rg and k", "", "1 0 0 rg 0 0 0 1 k 0 0 10 10 re f", "<< /Font << >> >>", false, true, {cmykNote}},
        {"CMYK intent, RGB image", cmykIntent, "q 10 0 0 10 0 0 cm /Im1 Do Q", "<< /XObject << /Im1 5 0 R >> >>", true, false, {rgbNote}},
        {"ColorSpace referring to nothing", "", "0 0 0 1 k", "<< /ColorSpace 99 0 R >>", false, true, {cmykNote}},
        {"gray alone", "", "0.5 g 0.5 G 0 0 10 10 re B", "<< >>", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> objects = {"<< /Length " + std::to_string(c.Content.size()) + " >>\nstream\n" + c.Content + "\nendstream",
                                            "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Length 3 >>\nstream\nabc\nendstream",
                                            "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 9 >>\nstream\n1 0 0 rg\nendstream"};
        // The profile is binary and may hold zero bytes. Building the string from iterators keeps
        // them, where a C string would end at the first.
        std::string profile(cmykProfile.begin(), cmykProfile.end());
        objects.push_back("<< /N 4 /Length " + std::to_string(profile.size()) + " >>\nstream\n" + profile + "\nendstream");
        auto doc = TpdfDocument::LoadFromBytes(DocStepsPdf(c.CatalogExtra, objects, "/Contents 4 0 R /Resources " + c.Resources));
        // The full conversion is run because the result depends on the output intent and on the
        // colours found in the pages, which other steps establish.
        const std::vector<std::string> notes = PdfAConvertDocument(doc.get(), DocStepsOptions(2, u'B'));
        TpdfDict* spaces = doc->DictDict(doc->GetPage(0)->Resources(), "ColorSpace");
        // With nothing to add, the page may have no /ColorSpace dictionary at all, so a null
        // pointer is as good as one without the two entries.
        if (!c.WantRGB && !c.WantCMYK) {
            EXPECT_TRUE(!spaces || (!spaces->Has("DefaultRGB") && !spaces->Has("DefaultCMYK")));
        } else {
            ASSERT_TRUE(spaces);
            EXPECT_EQ(spaces->Has("DefaultRGB"), c.WantRGB);
            EXPECT_EQ(spaces->Has("DefaultCMYK"), c.WantCMYK);
        }
        // Only the two colour notes are checked, each for being present exactly when the case
        // lists it. Other notes of the full run don't matter here.
        for (const std::string& note : {cmykNote, rgbNote})
            EXPECT_EQ(DocStepsHasNote(notes, note), std::find(c.Notes.begin(), c.Notes.end(), note) != c.Notes.end()) << note;
    }
}

TEST(PdfAConvertDefaultSpaces, ProfileStreamsAreSharedAndExistingDefaultsStay)
{
    // Two pages with their own resources, a form with its own, and one page that already
    // names a DefaultCMYK of its own.
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /Fm 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /ColorSpace << /DefaultCMYK /DeviceGray >> >> >>",
        "<< /Length 30 >>\nstream\n1 0 0 rg 0 0 0 1 K /Fm Do 0 0 m\nendstream",
        "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << >> /Length 9 >>\nstream\n0 1 0 1 k\nendstream",
    };
    TpdfAConvertOptions options = DocStepsOptions(2, u'B');
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects)));
    TConverter converter(doc.get(), options);
    // The order counts: the first step settles the output intent and the second records which
    // device colours the pages and forms use. AddDefaultColorSpaces needs both answers, and the
    // assertion below shows they are there.
    converter.FixOutputIntents();
    converter.FixPages();
    ASSERT_TRUE(converter.UsesRGB() && converter.UsesCMYK());
    // Taken right before the call, so that objects made by the two earlier steps don't count.
    const int32_t before = doc->MaxObjectNumber();
    converter.AddDefaultColorSpaces();
    // The intent is RGB, so only DefaultCMYK; one profile stream for all three.
    EXPECT_EQ(doc->MaxObjectNumber(), before + 1);
    std::set<int32_t> targets;
    // The resources of page 1, of page 2 and of the form. The last are reached through object 6,
    // since the form has its own, empty dictionary.
    for (TpdfDict* resources : {doc->GetPage(0)->Resources(), doc->GetPage(1)->Resources(),
                                doc->ResolveDict(doc->ResolveStream(doc->GetObject(6))->Dict()->Get("Resources"))}) {
        TpdfArray* space = doc->ResolveArray(doc->DictDict(resources, "ColorSpace")->Get("DefaultCMYK"));
        // A name instead of an array means the space that page 2 brought along; it must still be
        // DeviceGray. The added ones are arrays whose item 1 refers to the profile stream.
        if (!space) {
            EXPECT_EQ(doc->ResolveName(doc->DictDict(resources, "ColorSpace")->Get("DefaultCMYK")), "DeviceGray");
            continue;
        }
        targets.insert(PdfAs<TpdfRef>(space->Items(1))->Num());
    }
    // The set drops duplicates, so one number means that page 1 and the form share a single
    // stream, and it is the one object the step created.
    EXPECT_EQ(targets, std::set<int32_t>{before + 1});
}

// --- metadata ---

namespace {

// Declares the namespace that the custom descriptions below use. The URI stands between blanks on
// purpose: the declaration must still match xmlns:eg=\"urn:eigen:1#\", so the blanks have to be
// trimmed before comparing.
const char* const DocStepsDeclared =
    "<rdf:Description rdf:about=\"\" xmlns:pdfaExtension=\"http://www.aiim.org/pdfa/ns/extension/\" "
    "xmlns:pdfaSchema=\"http://www.aiim.org/pdfa/ns/schema#\" xmlns:pdfaProperty=\"http://www.aiim.org/pdfa/ns/property#\">"
    "<pdfaExtension:schemas><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><pdfaSchema:schema>Eigen</pdfaSchema:schema>"
    "<pdfaSchema:namespaceURI> urn:eigen:1# </pdfaSchema:namespaceURI><pdfaSchema:prefix>eg</pdfaSchema:prefix>"
    "</rdf:li></rdf:Bag></pdfaExtension:schemas></rdf:Description>";

// Puts ABody between the packet header and trailer, where a real file has its descriptions. The
// three escaped bytes are the UTF-8 byte order mark that XMP puts into the begin attribute.
std::string DocStepsPacket(const std::string& ABody)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" + ABody + "\n</rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

}

TEST(PdfAConvertMetadata, KeptDescriptions)
{
    // These bodies differ in one respect each. In the nested one inner rdf:Description elements,
    // one of them self-closing, lie within the outer, so a scan that stops at the first closing
    // tag would cut the block in two.
    const std::string custom = "<rdf:Description rdf:about=\"\" xmlns:eg=\"urn:eigen:1#\"><eg:Wert>1</eg:Wert></rdf:Description>";
    const std::string nested = "<rdf:Description rdf:about=\"\" xmlns:eg=\"urn:eigen:1#\"><eg:Teil><rdf:Description eg:a=\"1\"/>"
                               "<rdf:Description><eg:b>2</eg:b></rdf:Description></eg:Teil></rdf:Description>";
    const std::string mixed = "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:eg=\"urn:eigen:1#\">"
                              "<dc:format>application/pdf</dc:format></rdf:Description>";
    const std::string mm = "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"><xmpMM:DocumentID>uuid:1</xmpMM:DocumentID></rdf:Description>";
    const std::string selfClosing = "<rdf:Description rdf:about=\"\" xmlns:eg=\"urn:eigen:1#\" eg:Wert=\"2\"/>";
    const std::string bare = "<rdf:Description rdf:about=\"\"><x>1</x></rdf:Description>";
    const std::string single = "<rdf:Description rdf:about='' xmlns:eg='urn:eigen:1#'><eg:Wert>1</eg:Wert></rdf:Description>";
    const std::string extensionBlock = std::string(DocStepsDeclared);
    // The same block with the schema namespace bound to another prefix, in the declaration,
    // element tags and an attribute.
    std::string otherPrefix = extensionBlock;
    // Ten is the length of pdfaSchema. The search goes on at the same position, which is safe from
    // looping because the inserted ps can't match again. The namespace URI doesn't contain the
    // word and stays intact.
    for (size_t at = otherPrefix.find("pdfaSchema"); at != std::string::npos; at = otherPrefix.find("pdfaSchema", at))
        otherPrefix.replace(at, 10, "ps");
    // Adds an attribute with the same prefix, as renaming has to reach attributes as well as tags.
    // The lengths 11 here and 19 below are those of the searched tags.
    otherPrefix.replace(otherPrefix.find("<ps:schema>"), 11, "<ps:schema ps:x=\"1\">");
    // The expected counterpart: the same block with the attribute, but under the usual prefix, to
    // which the function must bring it back.
    std::string fixedPrefix = extensionBlock;
    fixedPrefix.replace(fixedPrefix.find("<pdfaSchema:schema>"), 19, "<pdfaSchema:schema pdfaSchema:x=\"1\">");
    struct Case {
        const char* Name;
        std::string Body;
        std::string Extra;
        std::string Want;
    };
    // Each kept block is expected with two leading blanks and a line feed between blocks. A
    // description stays if its namespace is declared, or is media management, which needs no
    // declaration. It goes if it also binds Dublin Core, or if its namespace already occurs in the
    // extra text, where keeping it would give the same properties twice.
    const Case cases[] = {
        {"declared custom schema", extensionBlock + "\n" + custom, "", "  " + extensionBlock + "\n  " + custom},
        {"undeclared custom schema", custom, "", ""},
        {"nested descriptions", extensionBlock + nested, "", "  " + extensionBlock + "\n  " + nested},
        {"Dublin Core mixed with a declared one", extensionBlock + mixed, "", "  " + extensionBlock},
        {"media management without declaration", mm, "", "  " + mm},
        {"namespace named in the extra text", extensionBlock + custom, "<eg:x xmlns:eg=\"urn:eigen:1#\"/>", "  " + extensionBlock},
        {"self-closing description", extensionBlock + selfClosing, "", "  " + extensionBlock + "\n  " + selfClosing},
        {"no namespace, single quotes", bare + single, "", ""},
        {"unclosed block ends the scan", mm + "<rdf:Description rdf:about=\"\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\">" + mm, "", "  " + mm},
        {"extension schema under other prefixes", otherPrefix + "\n" + custom, "", "  " + fixedPrefix + "\n  " + custom},
        {"empty packet", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // For the last case the function gets an empty string and not an empty packet, as with a
        // document that has no metadata.
        EXPECT_EQ(PdfAKeptXmpDescriptions(c.Body.empty() ? std::string() : DocStepsPacket(c.Body), c.Extra), c.Want);
    }
}

TEST(PdfAConvertMetadata, ProducerInfoAndLevels)
{
    struct Case {
        const char* Name;
        int Part;
        char16_t Level;
        std::string CatalogExtra;
        std::string Info;
        std::string Producer;          // the option
        std::string WantProducer;      // in the XMP
        std::string WantConformance;
        const char* WantInfo;          // "none", "ModDate" or "full"
    };
    // A producer already in /Info wins over the option: Alt stays although velPdf is offered. If
    // both are missing the XMP has none either. In part 4 /Info goes entirely without /PieceInfo;
    // with it, just ModDate remains, which the step must add because the input has only a title.
    const Case cases[] = {
        {"producer kept", 2, u'B', "", "<< /Producer (Alt) /Title (T) >>", "velPdf", "Alt", "B", "full"},
        {"producer from the options", 3, u'U', "", "<< /Title (T) >>", "velPdf", "velPdf", "U", "full"},
        {"no producer at all", 1, u'A', "", "<< /Title (T) >>", "", "", "A", "full"},
        {"part 4 without PieceInfo", 4, 0, "", "<< /Title (T) /ModDate (D:20200101000000Z) >>", "velPdf", "velPdf", "", "none"},
        {"part 4f with PieceInfo", 4, u'F', "/PieceInfo << >>", "<< /Title (T) >>", "velPdf", "velPdf", "F", "ModDate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + c.CatalogExtra + " >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", c.Info};
        // /Info is object 4 and has to be named in the trailer, because the catalog doesn't refer
        // to it.
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects, "/Info 4 0 R")));
        TpdfAConvertOptions options = DocStepsOptions(c.Part, c.Level);
        options.Producer = c.Producer;
        TConverter converter(doc.get(), options);
        converter.WriteMetadata();
        const std::string xmp = TpdfMetadata::XmpOf(doc.get());
        EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdfaid:part"), std::to_string(c.Part));
        EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdfaid:conformance"), c.WantConformance);
        EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "pdf:Producer"), c.WantProducer);
        // Searches for the title instead of comparing, since dc:title is a language alternative
        // and the value may come with markup around it.
        EXPECT_EQ(TpdfMetadata::XmpValue(xmp, "dc:title").find("T") != std::string::npos, true);
        // Fetched after WriteMetadata, as the step may remove the dictionary or empty it.
        TpdfDict* info = doc->InfoDict(false);
        if (std::string(c.WantInfo) == "none") {
            EXPECT_FALSE(doc->Trailer()->Has("Info"));
        } else {
            ASSERT_TRUE(info);
            if (std::string(c.WantInfo) == "ModDate") {
                // The count is asserted before Keys(0) is read, so a missing entry ends the test
                // instead of reading past the end.
                ASSERT_EQ(info->Count(), 1);
                EXPECT_EQ(info->Keys(0), "ModDate");
            } else {
                // Parts 1 to 3 want /Info and XMP to agree, so the producer is compared with the
                // value expected in the XMP; with no producer both are empty.
                EXPECT_EQ(info->TextValue("Producer"), c.WantProducer);
                EXPECT_EQ(info->TextValue("Title"), "T");
            }
        }
    }
}

TEST(PdfAConvertMetadata, ConvertedFilesPassThePeersAndTheValidator)
{
    // A document with an old packet (custom declared schema and Dublin Core), Info values
    // with characters XML must escape, per flavour: well-formed for xmllint, the part and
    // level for exiftool, and no metadata finding of the validator.
    const std::string old = DocStepsPacket(std::string(DocStepsDeclared) +
        "<rdf:Description rdf:about=\"\" xmlns:eg=\"urn:eigen:1#\"><eg:Wert>1</eg:Wert></rdf:Description>"
        "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Alt</rdf:li></rdf:Alt></dc:title></rdf:Description>");
    TTempDir dir;
    // Goes through flavours of all four parts, as the part decides which metadata is written and
    // which rules apply below.
    for (const char* code : {"1b", "1a", "2b", "2u", "3b", "3u", "4", "4f", "4e"}) {
        SCOPED_TRACE(code);
        TpdfAFlavour flavour;
        ASSERT_TRUE(TpdfAFlavour::TryParse(code, flavour));
        // The title holds <, & and >, which must be escaped in XML but not in the PDF string. The
        // author has the octal escape \\374, that is 252 or ü, which has to arrive as UTF-8 in the
        // XMP. The creation date has a time zone that must survive the change of format.
        std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
                                            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
                                            "<< /Title (Umsatz <&> Bericht) /Author (M\\374ller) /Creator (Werkzeug) /CreationDate (D:20240102030405+01'00') >>",
                                            "<< /Type /Metadata /Subtype /XML /Length " + std::to_string(old.size()) + " >>\nstream\n" + old + "\nendstream"};
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects, "/Info 4 0 R")));
        TpdfAConvertOptions options = TpdfAConvertOptions::Create(flavour);
        PdfAConvertDocument(doc.get(), options);
        const std::string file = dir.File(std::string(code) + ".pdf");
        WriteBytes(file, doc->SaveToBytes());
        // The two commands are joined with &&, so a failure of either the extraction or the XML
        // check shows in the exit code.
        const TCommandResult meta = RunCommand("pdfinfo -meta " + Quote(file) + " > " + Quote(file + ".xmp") + " && xmllint --noout " + Quote(file + ".xmp"));
        EXPECT_EQ(meta.ExitCode, 0) << meta.Output;
        const TCommandResult exif = RunCommand("exiftool -s -s -s -XMP-pdfaid:Part -XMP-pdfaid:Conformance " + Quote(file));
        EXPECT_EQ(exif.Output, std::to_string(flavour.Part) + "\n" + (flavour.Level ? std::string(1, static_cast<char>(flavour.Level)) + "\n" : ""));
        // Loaded again from disk, so that the checks see what was written and not the state in
        // memory.
        auto reloaded = TpdfDocument::LoadFromFile(file);
        const std::string xmp = TpdfMetadata::XmpOf(reloaded.get());
        EXPECT_NE(xmp.find("<eg:Wert>1</eg:Wert>"), std::string::npos);
        EXPECT_EQ(xmp.find(">Alt<"), std::string::npos) << "the old Dublin Core block is rebuilt, not carried over";
        // The metadata rules 108 to 126 of the rule table (Info against XMP among them).
        std::set<std::string> metadataRules;
        // A row has one cell per part, hence Part - 1. An empty cell means the rule doesn't exist
        // in that part and must not enter the set.
        for (int rule = 108; rule <= 126; ++rule)
            if (const char* cell = PdfARuleRow(rule).Cells[flavour.Part - 1]; *cell)
                metadataRules.insert(cell);
        // Findings under other rules are let through, as this test is about metadata alone.
        for (const TpdfAIssue& issue : PdfAValidate(reloaded.get(), flavour.Part))
            EXPECT_FALSE(metadataRules.count(issue.Rule())) << issue.Rule() << ": " << issue.Message;
    }
}

// PDF/A-4 output keeps no replacement text of private-use characters: in marked content,
// inline or named, nor in a structure element; other parts and ordinary texts keep theirs.
TEST(PdfAConvertStructure, PrivateUseActualTextGoesInPart4)
{
    // Three spans: an inline private-use text, one named through /Properties as P0, and an
    // ordinary text that must stay in both parts. The hex strings are UTF-16BE after the mark
    // FEFF, so the first holds just U+E000.
    const std::string content = "/Span << /ActualText <FEFFE000> >> BDC EMC /Span /P0 BDC EMC /Span << /ActualText (ok) >> BDC EMC";
    for (int part : {2, 4}) {
        // P0, object 5, mixes the letter A with U+F8FF, the last code of the private-use area. One
        // such character is enough for the whole text to go. Object 7 is the structure element
        // with U+E001.
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(
            {"<< /Type /Catalog /Pages 2 0 R /StructTreeRoot 6 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << /Properties << /P0 5 0 R >> >> >>",
             "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream", "<< /ActualText <FEFF0041F8FF> >>",
             "<< /Type /StructTreeRoot /K [7 0 R] >>", "<< /Type /StructElem /S /P /ActualText <FEFFE001> >>"})));
        PdfAConvertDocument(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(part, part == 4 ? 0 : u'B')));
        const TBytes data = doc->GetPage(0)->ContentData();
        const std::string after(data.begin(), data.end());
        // Comparing with part == 4 checks both directions at once: in part 4 the text must be
        // gone, in part 2 it must still be there.
        EXPECT_EQ(after.find("E000") == std::string::npos, part == 4) << after;
        EXPECT_NE(after.find("(ok)"), std::string::npos) << after;
        // Named property lists and structure elements lie outside the content stream, so they are
        // checked on their own objects.
        EXPECT_EQ(doc->ResolveDict(doc->GetObject(5))->Has("ActualText"), part != 4);
        EXPECT_EQ(doc->ResolveDict(doc->GetObject(7))->Has("ActualText"), part != 4);
    }
}
