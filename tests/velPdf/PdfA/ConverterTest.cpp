/*
 * Converts small PDF documents to PDF/A parts 1 to 4 and checks what the conversion keeps,
 * changes, removes and reports. A typical test builds raw PDF text from numbered objects, loads
 * it, converts it and reads the same object numbers back, so the numbers in fixtures and
 * expectations have to agree. Some tests use the conversion functions, others drive single steps
 * of a TConverter to reach its counters and flags. Several save the result and hand it to the
 * validator, or to qpdf and pdfinfo, which must be installed for those tests to pass.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "velPdf/Document.h"
#include "velPdf/Filters.h"
#include "velPdf/Metadata.h"
#include "velPdf/PdfA/Converter.h"
#include "velPdf/PdfA/Icc.h"
#include "../PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// A one-page document whose catalog carries ACatalogExtra; AObjects follow as objects 4 on.
TBytes ConverterFixturePdf(const std::string& ACatalogExtra, const std::vector<std::string>& AObjects = {},
                           const std::string& AVersion = "1.7")
{
    // The order fixes the object numbers: catalog 1, page tree 2, page 3. The references 2 0 R and
    // 3 0 R written here and in the tests depend on it.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R " + ACatalogExtra + " >>",
                                        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"};
    // The first extra string becomes object 4, so the string at index i is referenced as 4 + i;
    // index 5, for example, is 9 0 R.
    objects.insert(objects.end(), AObjects.begin(), AObjects.end());
    return PdfBytes(BuildPdf(objects, {}, AVersion));
}

// Converts in place with default options and returns the notes. Part 4 gets level 0 whatever
// ALevel says, because the converter refuses part 4 with level B.
std::vector<std::string> ConverterRun(TpdfDocument& ADoc, int APart, char16_t ALevel = u'B')
{
    return PdfAConvertDocument(&ADoc, TpdfAConvertOptions::Create(TpdfAFlavour::Make(APart, APart == 4 ? 0 : ALevel)));
}

// Saves, checks with qpdf and gives qpdf's JSON of the saved file.
nlohmann::json ConverterSavedJson(TpdfDocument& ADoc, const TTempDir& ADir, const std::string& AName)
{
    // Failures up to the parse are recorded with EXPECT, so the function still goes on and returns
    // a value; output that is not JSON then makes the parse throw, which also fails the test.
    const std::string file = ADir.File(AName);
    WriteBytes(file, ADoc.SaveToBytes());
    const TCommandResult check = RunCommand("qpdf --check " + Quote(file));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // Error output is dropped so that a qpdf warning cannot mix with the text that is parsed as
    // JSON.
    const TCommandResult json = RunCommand("qpdf --json=2 --json-key=qpdf " + Quote(file) + " 2>/dev/null");
    EXPECT_EQ(json.ExitCode, 0);
    // In qpdf's version 2 JSON the "qpdf" entry is an array of two: a header, then the map of
    // objects with keys such as "obj:1 0 R" and "trailer".
    return nlohmann::json::parse(json.Output)["qpdf"][1];
}

// ARef is a reference as qpdf writes it, such as "1 0 R". Plain objects carry their content under
// "value"; a stream has no "value", so its dictionary is returned instead. A reference that is not
// in the map makes at() throw.
nlohmann::json ConverterObject(const nlohmann::json& AObjects, const std::string& ARef)
{
    const auto& entry = AObjects.at("obj:" + ARef);
    return entry.contains("value") ? entry["value"] : entry["stream"]["dict"];
}

// Copies by iterator range, so zero bytes in a binary profile survive when it is placed in a
// fixture's text.
std::string ConverterRaw(const TBytes& ABytes)
{
    return std::string(ABytes.begin(), ABytes.end());
}

// What a save would write, without the parts a save makes fresh (the file identifier).
std::string ConverterSnapshot(TpdfDocument& ADoc)
{
    std::string out = ADoc.Version() + "\n";
    // Numbers without an object are skipped. An object added by a conversion gets its own line in
    // the text, so two snapshots differ even when the old objects are untouched.
    for (int32_t n = 1; n <= ADoc.MaxObjectNumber(); ++n)
        if (TpdfObject* object = ADoc.GetObject(n))
            out += std::to_string(n) + ": " + object->ToPdfString() + "\n";
    return out;
}

// The comparison is exact, including umlauts and the final full stop, so a change to a note's
// wording has to be made in the tests too.
bool ConverterHasNote(const std::vector<std::string>& ANotes, const std::string& AText)
{
    return std::find(ANotes.begin(), ANotes.end(), AText) != ANotes.end();
}

}

TEST(PdfAConvert, LevelRulesOfTheEntryPoints)
{
    TpdfDocument doc;
    doc.InsertPage(0, {0, 0, 100, 100});
    // Taken before the refused call, so a conversion that changed something and then threw would
    // show up in the comparison below.
    const std::string before = ConverterSnapshot(doc);
    TpdfAOptions o = TpdfAOptions::Default();
    o.Part = 1;
    // Level U exists from part 2 on, so part 1 with U is a combination the converter has to
    // refuse.
    o.Conformance = "U";
    try {
        PdfAConvert(&doc, o);
        FAIL() << "1U converted";
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Ungültige PDF/A-Variante.");
    }
    EXPECT_EQ(ConverterSnapshot(doc), before);
    // Part 4 has no level B, and the error must come from the conversion function as well, not
    // just from the entry point that takes TpdfAOptions.
    EXPECT_THROW(PdfAConvertDocument(&doc, TpdfAConvertOptions::Create(TpdfAFlavour::Make(4, u'B'))), EpdfError);

    // Part 4 without a level becomes 2.0; part 2 with "u" or nothing keeps the 1.x version.
    PdfAConvertPart(&doc, 4);
    EXPECT_EQ(doc.Version(), "2.0");
    // The source is version 2.0, which part 2 does not allow, so the expected 1.7 proves a real
    // change of version.
    auto doc2 = TpdfDocument::LoadFromBytes(ConverterFixturePdf("", {}, "2.0"));
    o.Part = 2;
    // A lower-case level is accepted just like an upper-case one.
    o.Conformance = "u";
    o.Producer.clear();
    PdfAConvert(doc2.get(), o);
    EXPECT_EQ(doc2->Version(), "1.7");
    // An empty level is valid for part 2. There is no expectation after the call: an exception
    // escaping from it fails the test. It also runs the conversion on a document that has already
    // been converted.
    o.Conformance.clear();
    PdfAConvert(doc2.get(), o);
}

// Duplicates are found without regard to case, and this has to cover "ü" against "Ü" too, so
// folding ASCII letters alone would keep the second note. The first spelling wins, and the notes
// stay in the order in which they were first added.
TEST(PdfAConvert, NotesAreKeptOnceWhateverTheirCase)
{
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(""));
    TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(3, u'B')));
    c.AddNote("Überlange Zeichenketten gekürzt.");
    c.AddNote("ÜBERLANGE Zeichenketten GEKÜRZT.");
    c.AddNote("JavaScript entfernt.");
    c.AddNote("Überlange Zeichenketten gekürzt.");
    EXPECT_EQ(c.Notes(), (std::vector<std::string>{"Überlange Zeichenketten gekürzt.", "JavaScript entfernt."}));
}

TEST(PdfAConvert, FontOnlyModeLeavesTheDocumentAlone)
{
    // Catalog actions, a form XObject, an annotation with an appearance and an output
    // intent with a foreign profile: none of it is the font pass's business.
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(
        "/AA << /WC 4 0 R >> /Version /1.6 /OutputIntents [<< /S /GTS_PDFA1 /DestOutputProfile 7 0 R >>] "
        "/X [5 0 R 6 0 R] /Big (" + std::string(40000, 'x') + ")",
        {"<< /S /JavaScript /JS (x) >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 8 >>\nstream\n0 0 m S\n\nendstream",
         "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /AP << /N 5 0 R >> /A << /S /Launch /F (x) >> >>",
         "<< /N 3 /Length 3 >>\nstream\nabc\nendstream"},
        "1.4"));
    const std::string before = ConverterSnapshot(*doc);
    TpdfAConvertOptions o = TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B'));
    // With this flag the run must give no notes and add no objects; the catalog's /Version and the
    // header version have to stay as well.
    o.FontsOnly = true;
    EXPECT_TRUE(PdfAConvertDocument(doc.get(), o).empty());
    EXPECT_EQ(ConverterSnapshot(*doc), before);
}

TEST(PdfAConvert, VersionsByPart)
{
    // Each row is source version, part and expected version. Parts 2 and 3 lower 2.0 to 1.7 but do
    // not raise an older file: 1.5 stays 1.5. Part 4 raises 1.5 to 2.0.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"1.5", 2, "1.5"}, {"2.0", 2, "1.7"}, {"1.4", 1, "1.4"}, {"1.5", 4, "2.0"}, {"1.7", 3, "1.7"},
    };
    for (const auto& [from, part, to] : cases) {
        auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf("", {}, from));
        ConverterRun(*doc, part);
        EXPECT_EQ(doc->Version(), to) << from << " to part " << part;
    }
    // A /Version entry in the catalog can override the header's version, so the converter takes it
    // out and the header alone decides.
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf("/Version /1.6", {}, "1.4"));
    ConverterRun(*doc, 2);
    EXPECT_FALSE(doc->Catalog()->Has("Version"));
}

TEST(PdfAConvert, CatalogEntriesAndActions)
{
    TTempDir dir;
    // The number behind each entry is its object number; the references in this list and in the
    // catalog string rely on it, so new entries belong at the end.
    const std::vector<std::string> extra = {
        "<< /S /Launch /F (calc.exe) >>",                                  // 4
        "<< /S /GoTo /D [3 0 R /Fit] /Next [6 0 R 7 0 R] >>",             // 5
        "<< /S /JavaScript /JS (app.alert(1)) >>",                          // 6
        "<< /S /Named /N /NextPage >>",                                     // 7
        "<< /JavaScript << /Names [] >> /AlternatePresentations << >> /Dests 9 0 R >>", // 8
        "<< /Names [] >>",                                                  // 9
        "<< /S /Named /N /Print >>",                                        // 10
        "<< /Type /Outlines /First 12 0 R /Last 12 0 R /Count 1 >>",        // 11
        "<< /Title (One) /Parent 11 0 R /A 10 0 R /AA << /X 4 0 R >> /First 13 0 R /Last 13 0 R >>", // 12
        "<< /Title (Two) /Parent 12 0 R /A 5 0 R >>",                       // 13
    };
    // /OpenAction points at a Launch action and /AA at a JavaScript one. /Perms has one key,
    // /Other, besides the two that may stay.
    const std::string catalog = "/AA << /WC 6 0 R >> /OpenAction 4 0 R /Names 8 0 R /Outlines 11 0 R /Requirements [] "
                                "/NeedsRendering true /Perms << /UR3 << >> /DocMDP << >> /Other << >> >> "
                                "/OCProperties << /OCGs [] /D << >> >>";
    // Part 1 differs from the others in optional content, part 4 in JavaScript; part 2 shows the
    // behaviour between them.
    for (int part : {1, 2, 4}) {
        auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(catalog, extra));
        const auto notes = ConverterRun(*doc, part);
        TpdfDict* root = doc->Catalog();
        EXPECT_FALSE(root->Has("AA"));
        EXPECT_FALSE(root->Has("OpenAction"));
        EXPECT_FALSE(root->Has("Requirements"));
        EXPECT_FALSE(root->Has("NeedsRendering"));
        TpdfDict* perms = doc->DictDict(root, "Perms");
        // Two entries left out of three means that /Other is gone while /UR3 and /DocMDP are kept.
        ASSERT_EQ(perms->Count(), 2);
        EXPECT_TRUE(perms->Has("UR3") && perms->Has("DocMDP"));
        // Layers are taken out for part 1 and kept for parts 2 and 4.
        EXPECT_EQ(root->Has("OCProperties"), part != 1);
        TpdfDict* names = doc->DictDict(root, "Names");
        // The JavaScript name tree survives in part 4 alone, and the note checked further down has
        // to appear in exactly the parts that remove it. /Dests stays in the three parts run here.
        EXPECT_EQ(names->Has("JavaScript"), part == 4);
        EXPECT_FALSE(names->Has("AlternatePresentations"));
        EXPECT_TRUE(names->Has("Dests"));
        EXPECT_TRUE(ConverterHasNote(notes, "Zusatzaktionen (/AA) entfernt."));
        EXPECT_TRUE(ConverterHasNote(notes, "Unzulässige Aktionen (Launch) entfernt."));
        EXPECT_TRUE(ConverterHasNote(notes, "Unzulässige benannte Aktion (Print) entfernt."));
        EXPECT_TRUE(ConverterHasNote(notes, "Alternative Darstellungen entfernt."));
        EXPECT_EQ(ConverterHasNote(notes, "JavaScript entfernt."), part != 4);
        EXPECT_EQ(ConverterHasNote(notes, "Optionale Inhalte (Ebenen) entfernt; alle Inhalte sind sichtbar."), part == 1);
        // The outline: the Named Print action goes, /AA goes, the GoTo stays and loses
        // its JavaScript follower below part 4.
        TpdfDict* one = doc->ResolveDict(doc->GetObject(12));
        EXPECT_FALSE(one->Has("A"));
        EXPECT_FALSE(one->Has("AA"));
        TpdfDict* two = doc->ResolveDict(doc->GetObject(13));
        ASSERT_TRUE(two->Has("A"));
        TpdfArray* next = doc->DictArray(doc->ResolveDict(doc->GetObject(5)), "Next");
        ASSERT_NE(next, nullptr);
        // Object 5 names 6 (JavaScript) and 7 (NextPage). Below part 4 the first is dropped and
        // one entry is left; in part 4 both stay.
        EXPECT_EQ(next->Count(), part == 4 ? 2 : 1);
        const nlohmann::json objects = ConverterSavedJson(*doc, dir, "catalog" + std::to_string(part) + ".pdf");
        // Read from the saved file, so the removal is shown to reach the written bytes and not
        // just the objects in memory.
        EXPECT_FALSE(ConverterObject(objects, "1 0 R").contains("/OpenAction"));
    }
}

// Here /Next is a single reference and not an array. When its one action is rejected the key
// itself must go, while the GoTo that held it stays as the open action.
TEST(PdfAConvert, NextHoldingOnlyJavaScriptIsRemoved)
{
    auto doc = TpdfDocument::LoadFromBytes(
        ConverterFixturePdf("/OpenAction 4 0 R", {"<< /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>", "<< /S /JavaScript /JS (x) >>"}));
    ConverterRun(*doc, 3);
    TpdfDict* open = doc->DictDict(doc->Catalog(), "OpenAction");
    ASSERT_NE(open, nullptr);
    EXPECT_FALSE(open->Has("Next"));
}

// Each level holds a GoTo and a URI action whose /Next names the next level's two actions
// twice, 40 levels deep; the URI action of level 20 is a Launch action instead. Walked
// without memory this makes about 4^32 calls.
TEST(PdfAConvert, SharedNextChainsAreWalkedOnce)
{
    const int levels = 40;
    std::vector<std::string> objects;
    for (int i = 0; i < levels; ++i) {
        // Level i consists of object 4 + 2i (GoTo) and object 5 + 2i (URI), so level 20 is made of
        // 44 and 45, with 45 the Launch action. The followers of level i start at 4 + 2(i + 1).
        const int next = 4 + 2 * (i + 1);
        const std::string follow = " /Next [" + std::to_string(next) + " 0 R " + std::to_string(next + 1) + " 0 R " +
                                   std::to_string(next) + " 0 R " + std::to_string(next + 1) + " 0 R]";
        objects.push_back("<< /S /GoTo /D [3 0 R /Fit]" + follow + " >>");
        objects.push_back(i == 20 ? "<< /S /Launch /F (x)" + follow + " >>" : "<< /S /URI /URI (https://example.org/)" + follow + " >>");
    }
    // Level 39 names objects 84 and 85, which are these two. They lie below the depth limit, so
    // level 39 keeps its four entries although they name Launch actions.
    objects.push_back("<< /S /Launch /F (x) >>");
    objects.push_back("<< /S /Launch /F (y) >>");
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf("/OpenAction 4 0 R", objects));
    TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    // Runs the catalog step by itself, so the counter read next covers the walk from /OpenAction
    // and nothing from other steps.
    c.FixCatalog();
    // Levels 0 to 32 are examined (the depth limit ends the walk below), each action once;
    // the URI action of level 0 is not reached.
    EXPECT_EQ(c.ActionWalks(), 2 * 33 - 1);
    // Both actions of level 19 lose the two entries naming the Launch action, on both
    // paths that reach them; every other level keeps its four.
    for (int i = 0; i < levels; ++i)
        for (int k = 0; k < 2; ++k) {
            TpdfDict* action = doc->ResolveDict(doc->GetObject(4 + 2 * i + k));
            // Object 45 is the rejected Launch action itself; what becomes of its own /Next is
            // left open.
            if (i == 20 && k == 1)
                continue;
            ASSERT_NE(doc->DictArray(action, "Next"), nullptr) << i;
            // Level 19 names 44, 45, 44, 45; without the two 45 entries two remain. This also
            // shows that a rejected action is removed at its second mention and not just at the
            // first.
            EXPECT_EQ(doc->DictArray(action, "Next")->Count(), i == 19 ? 2 : 4) << i;
        }
    EXPECT_NE(doc->DictDict(doc->Catalog(), "OpenAction"), nullptr);
}

// Remembering that an action was visited is not enough: the verdict has to be remembered too.
// Otherwise the second mention of 5 in the array, or the one in object 6, would pass as already
// handled and stay.
TEST(PdfAConvert, RejectedActionIsRemovedOnEveryPath)
{
    // 4 is a GoTo with /Next [5 6 5]; 5 is a JavaScript action reached twice, 6 a GoTo whose
    // /Next reaches 5 again.
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(
        "/OpenAction 4 0 R",
        {"<< /S /GoTo /D [3 0 R /Fit] /Next [5 0 R 6 0 R 5 0 R] >>", "<< /S /JavaScript /JS (x) >>",
         "<< /S /GoTo /D [3 0 R /Fit] /Next [5 0 R] >>"}));
    const auto notes = ConverterRun(*doc, 3);
    TpdfArray* next = doc->DictArray(doc->DictDict(doc->Catalog(), "OpenAction"), "Next");
    ASSERT_NE(next, nullptr);
    // [5 6 5] shrinks to [6]. Object 6 then loses its /Next completely, since 5 was the one action
    // in it.
    ASSERT_EQ(next->Count(), 1);
    EXPECT_EQ(PdfAs<TpdfRef>(next->Items(0))->Num(), 6);
    EXPECT_FALSE(doc->ResolveDict(doc->GetObject(6))->Has("Next"));
    EXPECT_TRUE(ConverterHasNote(notes, "Unzulässige Aktionen (JavaScript) entfernt."));
}

TEST(PdfAConvert, ClampsStringsAndNumbers)
{
    // The lengths are chosen around the two limits: 40000 lies over 32767 but under 65535, and
    // 70000 lies over both.
    const std::string s40(40000, 'a'), s70(70000, 'b');
    for (int part : {1, 2, 4}) {
        // /C nests a string two arrays deep to show that clamping goes down into containers. /E is
        // -5E38 and /F is 7E-41, both written without an exponent because PDF numbers have none.
        auto doc = TpdfDocument::LoadFromBytes(
            ConverterFixturePdf("/X 4 0 R", {"<< /A (" + s40 + ") /B (" + s70 + ") /C [3000000000 -3000000000 40000.5 [(" + s40 + ")]] /D 40000.5 "
                                             "/E -5" + std::string(38, '0') + ".0 /F 0." + std::string(40, '0') + "7 >>"}));
        const auto notes = ConverterRun(*doc, part);
        TpdfDict* d = doc->ResolveDict(doc->GetObject(4));
        const size_t a = PdfAs<TpdfString>(d->Get("A"))->Bytes().size(), b = PdfAs<TpdfString>(d->Get("B"))->Bytes().size();
        TpdfArray* c = PdfAs<TpdfArray>(d->Get("C"));
        // Part 4 has no such limits, so strings and the integer 3000000000 pass through unchanged.
        if (part == 4) {
            EXPECT_EQ(a, 40000u);
            EXPECT_EQ(b, 70000u);
            EXPECT_EQ(PdfAs<TpdfNumber>(c->Items(0))->IntValue(), 3000000000LL);
            EXPECT_TRUE(notes.empty() || !ConverterHasNote(notes, "Überlange Zeichenketten gekürzt."));
            continue;
        }
        EXPECT_EQ(a, part == 1 ? 40000u : 32767u);
        EXPECT_EQ(b, part == 1 ? 65535u : 32767u);
        EXPECT_EQ(PdfAs<TpdfString>(PdfAs<TpdfArray>(c->Items(3))->Items(0))->Bytes().size(), part == 1 ? 40000u : 32767u);
        EXPECT_EQ(PdfAs<TpdfNumber>(c->Items(0))->IntValue(), 2147483647LL);
        // The lower bound mirrors the upper one: the result is -2147483647, not the -2147483648
        // that a 32-bit integer could still hold.
        EXPECT_EQ(PdfAs<TpdfNumber>(c->Items(1))->IntValue(), -2147483647LL);
        // Part 1 limits reals to 32767, so 40000.5 is brought down to it; part 2 leaves the same
        // number as it is.
        EXPECT_DOUBLE_EQ(PdfAs<TpdfNumber>(c->Items(2))->Value(), part == 1 ? 32767.0 : 40000.5);
        EXPECT_DOUBLE_EQ(PdfAs<TpdfNumber>(d->Get("D"))->Value(), part == 1 ? 32767.0 : 40000.5);
        // From PDF/A-2 on a real beyond 3.403E38 is brought to it and one closer to 0 than 1.175E-38 to 0.
        EXPECT_DOUBLE_EQ(PdfAs<TpdfNumber>(d->Get("E"))->Value(), part == 1 ? -32767.0 : -3.403E38);
        EXPECT_EQ(PdfAs<TpdfNumber>(d->Get("F"))->Value(), part == 1 ? 7E-41 : 0.0);
        EXPECT_TRUE(ConverterHasNote(notes, "Überlange Zeichenketten gekürzt."));
    }
}

// Names over 127 bytes are cut the same way in resources, content and other objects, so the
// content still finds its graphics state and form; two long names stay apart.
TEST(PdfAConvert, LongNamesAreShortenedAlikeEverywhere)
{
    // The lengths are 130, 141 and 131 bytes. The third name equals the first plus a "2", so
    // cutting alone would make them the same key. In the form name the two-byte "ä" takes bytes
    // 100 and 101.
    const std::string gs(130, 'g'), form = std::string(99, 'f') + "\xC3\xA4" + std::string(40, 'f'), other = std::string(130, 'g') + "2";
    const std::string content = "/" + gs + " gs /" + form + " Do";
    const std::string text = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ExtGState << /" + gs + " 5 0 R /" + other +
             " 5 0 R >> /XObject << /" + form + " 6 0 R >> >> >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
         "<< /Type /ExtGState /LW 2 /N /" + std::string(200, 'n') + " >>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Length 10 >>\nstream\n0 0 5 5 re\nendstream"},
        {}, "1.4");
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(text));
        const auto notes = ConverterRun(*doc, part);
        EXPECT_TRUE(ConverterHasNote(notes, "Namen über 127 Bytes gekürzt."));
        TTempDir dir;
        WriteBytes(dir.File("out.pdf"), doc->SaveToBytes());
        EXPECT_EQ(RunCommand("qpdf --check " + Quote(dir.File("out.pdf"))).ExitCode, 0);
        // Loading the saved bytes again makes the checks below work on names that were written and
        // parsed, not on the ones in memory.
        auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
        // Just the rule on name length counts here; its number differs between the parts, and
        // other issues do not fail this test.
        for (const TpdfAIssue& issue : PdfAValidate(saved.get(), part))
            EXPECT_NE(issue.Rule(), part == 1 ? "6.1.12-4" : "6.1.13-4") << issue.Message;
        TpdfPage* page = saved->GetPage(0);
        TpdfDict* states = saved->DictDict(page->Resources(), "ExtGState");
        TpdfDict* forms = saved->DictDict(page->Resources(), "XObject");
        ASSERT_TRUE(states && forms);
        // If both long names were cut to the same key, one state would replace the other and the
        // count would be 1.
        ASSERT_EQ(states->Count(), 2);
        EXPECT_NE(states->Keys(0), states->Keys(1));
        const TBytes data = page->ContentData();
        const std::string written(data.begin(), data.end());
        EXPECT_NE(written.find("/" + PdfAShortName(gs) + " gs"), std::string::npos) << written;
        EXPECT_NE(written.find("/" + PdfAShortName(form) + " Do"), std::string::npos) << written;
        EXPECT_TRUE(states->Has(PdfAShortName(gs)));
        EXPECT_TRUE(forms->Has(PdfAShortName(form)));
        // A cut falls between whole UTF-8 characters.
        EXPECT_EQ(PdfAShortName(form).substr(0, 100), std::string(99, 'f') + "-");
        EXPECT_LE(PdfAShortName(form).size(), 127u);
    }
}

// An unembedded TrueType font that the content selects but shows nothing with needs no
// program, and its encoding maps no code: it gets the encoding the font rules ask, and the
// converted file validates.
TEST(PdfAConvert, UnusedUnembeddedTrueTypeGetsAnAllowedEncoding)
{
    struct TCase {
        const char* Name;
        // The descriptor's /Flags: 4 marks a symbolic font, 32 a non-symbolic one. A symbolic font
        // must end up without an /Encoding, shown as an empty Want; a non-symbolic one needs
        // WinAnsi or MacRoman, and an allowed one already there is kept.
        int Flags;
        std::string Encoding, Want;
    } cases[] = {
        {"symbolic with WinAnsi", 4, "/Encoding /WinAnsiEncoding", ""},
        {"symbolic with Differences", 4, "/Encoding << /Differences [32 /a1 /a2] >>", ""},
        {"non-symbolic without encoding", 32, "", "/WinAnsiEncoding"},
        {"non-symbolic with MacRoman", 32, "/Encoding /MacRomanEncoding", "/MacRomanEncoding"},
    };
    for (const TCase& c : cases)
        for (int part : {1, 2, 4}) {
            SCOPED_TRACE(std::string(c.Name) + " part " + std::to_string(part));
            // The font is selected but no string is shown, which is what lets the conversion
            // succeed without a font program.
            const std::string content = "BT /F1 12 Tf ET";
            const std::string text = BuildPdf(
                {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
                 "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream",
                 "<< /Type /Font /Subtype /TrueType /BaseFont /Wingdings-Regular " + c.Encoding +
                     " /FirstChar 32 /LastChar 33 /Widths [500 500] /FontDescriptor 6 0 R >>",
                 "<< /Type /FontDescriptor /FontName /Wingdings-Regular /Flags " + std::to_string(c.Flags) +
                     " /FontBBox [0 0 1000 1000] /ItalicAngle 0 /Ascent 900 /Descent -100 /CapHeight 700 /StemV 80 >>"},
                {}, part == 4 ? "2.0" : "1.4");
            auto doc = TpdfDocument::LoadFromBytes(PdfBytes(text));
            ConverterRun(*doc, part);
            TpdfDict* font = doc->DictDict(doc->DictDict(doc->GetPage(0)->Resources(), "Font"), "F1");
            TpdfObject* encoding = doc->Resolve(font->Get("Encoding"));
            EXPECT_EQ(encoding ? encoding->ToPdfString() : std::string(), c.Want);
            // No program may be added either: the fix lies in the encoding alone.
            EXPECT_FALSE(doc->DictDict(font, "FontDescriptor")->Has("FontFile2"));
            auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
            // Stricter than a check for one rule: whatever issue the validator reports fails the
            // case and is printed with its rule.
            for (const TpdfAIssue& issue : PdfAValidateFlavour(saved.get(), TpdfAFlavour::Make(part, part == 4 ? 0 : u'B')))
                ADD_FAILURE() << issue.Rule() << ": " << issue.Message;
        }
}

// PDF/A-1 takes no dictionary of more than 4095 entries: a graphics-state dictionary of
// 5000 keeps the states the page and its form read; PDF/A-2 keeps all.
TEST(PdfAConvert, UnusedGraphicsStatesLeaveALargeDictionaryInPart1)
{
    std::string states;
    for (int i = 0; i < 5000; ++i)
        states += "/G" + std::to_string(i) + " 7 0 R ";
    // The page uses G7 and G4999, the form uses G9. Both share object 5 as their /ExtGState, so
    // the converter has to collect names from the form's content too before it removes entries.
    const std::string page = "/G7 gs /X Do /G4999 gs 0 0 m 10 10 l S", form = "/G9 gs 0 0 5 5 re f";
    const std::string text = BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R /Resources << /ExtGState 5 0 R /XObject << /X 6 0 R >> >> >>",
         "<< /Length " + std::to_string(page.size()) + " >>\nstream\n" + page + "\nendstream", "<< " + states + ">>",
         "<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /ExtGState 5 0 R >> /Length " + std::to_string(form.size()) +
             " >>\nstream\n" + form + "\nendstream",
         "<< /Type /ExtGState /LW 2 >>"},
        {}, "1.4");
    for (int part : {1, 2}) {
        SCOPED_TRACE(part);
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(text));
        const auto notes = ConverterRun(*doc, part);
        // Object 5 is read directly because it is trimmed in place; the page and the form go on
        // sharing it.
        TpdfDict* kept = doc->ResolveDict(doc->GetObject(5));
        if (part == 2) {
            // The limit belongs to part 1, so in part 2 the dictionary keeps its 5000 entries.
            EXPECT_EQ(kept->Count(), 5000);
            continue;
        }
        EXPECT_TRUE(ConverterHasNote(notes, "Nicht verwendete Grafikzustände entfernt."));
        std::vector<std::string> keys;
        for (int i = 0; i < kept->Count(); ++i)
            keys.push_back(kept->Keys(i));
        // The order of the keys does not matter to the test. Sorting goes by text, which puts
        // G4999 before G7.
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, (std::vector<std::string>{"G4999", "G7", "G9"}));
        auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
        for (const TpdfAIssue& issue : PdfAValidateFlavour(saved.get(), TpdfAFlavour::Make(1, u'B')))
            ADD_FAILURE() << issue.Rule() << ": " << issue.Message;
    }
}

TEST(PdfAConvert, MissingOutputIntentGetsTheSrgbIntent)
{
    TTempDir dir;
    // A direct-stream profile is not accepted; a GTS_PDFX intent stays where it is.
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /DestOutputProfile 4 0 R /DestOutputProfileRef << >> >> "
        "<< /Type /OutputIntent /S /GTS_PDFA1 >>]",
        {"<< /N 3 /Length 3 >>\nstream\nabc\nendstream"}));
    ConverterRun(*doc, 3);
    TpdfArray* intents = doc->DictArray(doc->Catalog(), "OutputIntents");
    // The old GTS_PDFA1 intent had no profile and does not survive as a third entry: the sRGB
    // intent comes first, followed by the GTS_PDFX one.
    ASSERT_EQ(intents->Count(), 2);
    TpdfDict* made = doc->ResolveDict(intents->Items(0));
    EXPECT_EQ(made->NameValue("S"), "GTS_PDFA1");
    EXPECT_EQ(made->TextValue("OutputConditionIdentifier"), "sRGB IEC61966-2.1");
    EXPECT_EQ(made->TextValue("RegistryName"), "http://www.color.org");
    TpdfDict* kept = doc->ResolveDict(intents->Items(1));
    EXPECT_EQ(kept->NameValue("S"), "GTS_PDFX");
    EXPECT_FALSE(kept->Has("DestOutputProfileRef"));
    // The GTS_PDFX intent pointed at a three-byte stream. It must now name the very same profile
    // object as the new intent, since the intents of one file have to share one profile.
    const int32_t profile = PdfAs<TpdfRef>(made->Get("DestOutputProfile"))->Num();
    EXPECT_EQ(PdfAs<TpdfRef>(kept->Get("DestOutputProfile"))->Num(), profile);
    EXPECT_EQ(doc->StreamData(doc->ResolveStream(doc->GetObject(profile))), PdfASrgbProfile());

    const nlohmann::json objects = ConverterSavedJson(*doc, dir, "intent.pdf");
    const auto root = ConverterObject(objects, "1 0 R");
    ASSERT_TRUE(root.contains("/OutputIntents"));
}

TEST(PdfAConvert, UsableOutputIntentIsKeptAndSharedByAll)
{
    const TBytes display = PdfASrgbProfile();
    TBytes v4 = display;
    // Byte 8 of an ICC header is the major version. Nothing else is changed, so version 4 is the
    // one reason for part 1 to refuse this profile.
    v4[8] = 4;
    for (int part : {1, 2}) {
        auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(
            "/OutputIntents [<< /S /GTS_PDFX /DestOutputProfile 4 0 R >> << /S /GTS_PDFA1 /DestOutputProfile 5 0 R >>]",
            {"<< /N 4 /Length 3 >>\nstream\nabc\nendstream",
             "<< /N 1 /Length " + std::to_string(v4.size()) + " >>\nstream\n" + ConverterRaw(v4) + "\nendstream"}));
        TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(part, u'B')));
        c.FixOutputIntents();
        TpdfArray* intents = doc->DictArray(doc->Catalog(), "OutputIntents");
        if (part == 1) {
            // Version 4 is too new for part 1: the intent is replaced by the sRGB one.
            ASSERT_EQ(intents->Count(), 2);
            EXPECT_NE(PdfAs<TpdfRef>(doc->ResolveDict(intents->Items(0))->Get("DestOutputProfile"))->Num(), 5);
            continue;
        }
        ASSERT_EQ(intents->Count(), 2);
        // ICC signatures are four bytes long, so "RGB " carries a space at its end.
        EXPECT_EQ(c.OutputColorSpace(), "RGB ");
        EXPECT_EQ(doc->ResolveStream(doc->GetObject(5))->Dict()->IntValue("N", 0), 3);
        // The GTS_PDFX intent comes first in the array and had its own unusable profile, object 4;
        // it is moved over to the usable one of the GTS_PDFA1 intent.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(PdfAs<TpdfRef>(doc->ResolveDict(intents->Items(i))->Get("DestOutputProfile"))->Num(), 5);
    }
}

TEST(PdfAConvert, ProfileChecks)
{
    const TBytes srgb = PdfASrgbProfile();
    std::string space;
    // Patches an sRGB profile at the header's fixed places: version at byte 8, device class at 12,
    // colour space at 16. Four characters are copied, without the terminating zero of the literal.
    auto with = [&](const char* AClass, const char* ASpace, uint8_t AVersion) {
        TBytes p = srgb;
        std::copy(AClass, AClass + 4, p.begin() + 12);
        std::copy(ASpace, ASpace + 4, p.begin() + 16);
        p[8] = AVersion;
        return p;
    };
    EXPECT_TRUE(PdfAProfileUsable(srgb, 1, true, space));
    EXPECT_EQ(space, "RGB ");
    // An ICC header has 128 bytes, so 127 is one too few. The refusal also has to clear the space
    // left over from the call before.
    EXPECT_FALSE(PdfAProfileUsable(TBytes(127, 0), 2, false, space));
    EXPECT_EQ(space, "");
    EXPECT_FALSE(PdfAProfileUsable(with("mntr", "RGB ", 4), 1, true, space));
    EXPECT_TRUE(PdfAProfileUsable(with("mntr", "RGB ", 4), 2, true, space));
    // Version 4 is the highest one accepted, even for part 4.
    EXPECT_FALSE(PdfAProfileUsable(with("mntr", "RGB ", 5), 4, true, space));
    // The fourth argument asks for a profile fit for an output intent: a scanner profile or the
    // Lab space is refused with true, yet accepted with false.
    EXPECT_FALSE(PdfAProfileUsable(with("scnr", "RGB ", 2), 2, true, space));
    EXPECT_TRUE(PdfAProfileUsable(with("scnr", "RGB ", 2), 2, false, space));
    EXPECT_FALSE(PdfAProfileUsable(with("mntr", "Lab ", 2), 2, true, space));
    EXPECT_TRUE(PdfAProfileUsable(with("spac", "Lab ", 2), 2, false, space));
    EXPECT_EQ(space, "Lab ");
}

TEST(PdfAConvert, IccBasedProfilesAreReplacedOnce)
{
    const TBytes gray = PdfAGrayProfile(), cmyk = PdfACmykProfile(), srgb = PdfASrgbProfile();
    auto streamOf = [](int AN, const TBytes& AData, const std::string& AExtra = {}) {
        return "<< /N " + std::to_string(AN) + AExtra + " /Length " + std::to_string(AData.size()) + " >>\nstream\n" +
               ConverterRaw(AData) + "\nendstream";
    };
    // Object 4 says three components but holds a gray profile; object 5 holds a CMYK profile with
    // /N 5, which no ICC-based space may have; object 6 is right. /D hides its space inside a
    // /Pattern array.
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(
        "", {streamOf(3, gray, " /Alternate /DeviceRGB /Range [0 1 0 1 0 1]"), streamOf(5, cmyk), streamOf(3, srgb),
             "<< /A [/ICCBased 4 0 R] /B [/ICCBased 4 0 R] /C [/ICCBased 5 0 R] /D [/Pattern [/ICCBased 6 0 R]] >>"}));
    TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    // Both steps run per object in rising order, so the streams 4 to 6 are scanned before object
    // 7, whose arrays lead to the replacement.
    for (int32_t n = 1; n <= doc->MaxObjectNumber(); ++n) {
        c.FixIccProfiles(doc->GetObject(n), 0);
        c.ScanDeviceSpaces(doc->GetObject(n), 0);
    }
    TpdfStream* first = doc->ResolveStream(doc->GetObject(4));
    // /N decides for object 4: three components give the sRGB profile. /Alternate and /Range
    // described the old stream and are removed along with it.
    EXPECT_EQ(doc->StreamData(first), srgb);
    EXPECT_EQ(first->Dict()->IntValue("N", 0), 3);
    EXPECT_FALSE(first->Dict()->Has("Alternate"));
    EXPECT_FALSE(first->Dict()->Has("Range"));
    TpdfStream* second = doc->ResolveStream(doc->GetObject(5));
    EXPECT_EQ(doc->StreamData(second), cmyk);
    // For object 5 the count of 5 is unusable, so the profile's own space decides and /N becomes
    // 4.
    EXPECT_EQ(second->Dict()->IntValue("N", 0), 4);
    // The sound profile was not written anew, so its stream still has no filter.
    EXPECT_EQ(doc->ResolveStream(doc->GetObject(6))->Dict()->Has("Filter"), false);
    EXPECT_EQ(c.Notes(), std::vector<std::string>{"Ungültige oder unpassende ICC-Profile durch eigene ersetzt."});
    // Object 4 is named by both /A and /B but must be handled once: two builds for three
    // references.
    EXPECT_EQ(c.ProfileBuilds(), 2);
    // The sweep saw the profile's /Alternate /DeviceRGB before the colour space that
    // replaced the profile; that counts as use.
    EXPECT_TRUE(c.UsesRGB());
    // Object 5 is CMYK, but used through an ICC profile, which does not count as use of the device
    // space.
    EXPECT_FALSE(c.UsesCMYK());
    EXPECT_FALSE(c.UsesGray());
}

TEST(PdfAConvert, DeviceSpaceFlags)
{
    // The three spaces sit in different places: a direct value, a nested dictionary and the base
    // of an /Indexed array. /DeviceN is a colour space family of its own, not a device space.
    auto doc = TpdfDocument::LoadFromBytes(ConverterFixturePdf(
        "", {"<< /ColorSpace /DeviceCMYK /Group << /CS /DeviceGray >> /Other /DeviceN /Arr [/Indexed /DeviceRGB 1 <00>] >>"}));
    TConverter c(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    c.ScanDeviceSpaces(doc->GetObject(4), 0);
    EXPECT_TRUE(c.UsesCMYK());
    EXPECT_TRUE(c.UsesGray());
    EXPECT_TRUE(c.UsesRGB());
    // The flags belong to the converter, so a second one on the same document starts with none
    // set.
    TConverter d(doc.get(), TpdfAConvertOptions::Create(TpdfAFlavour::Make(2, u'B')));
    // "G" is the short form of DeviceGray that inline images use.
    d.FlagDeviceSpace("G");
    d.FlagDeviceSpace("DeviceN");
    EXPECT_TRUE(d.UsesGray());
    EXPECT_FALSE(d.UsesRGB() || d.UsesCMYK());
    auto space = d.IccColorSpace(4), again = d.IccColorSpace(4);
    // Two calls give two separate arrays that point at one profile object, so the CMYK profile is
    // stored in the document just once.
    EXPECT_NE(space.get(), again.get());
    EXPECT_EQ(PdfAs<TpdfRef>(space->Items(1))->Num(), PdfAs<TpdfRef>(again->Items(1))->Num());
    EXPECT_EQ(doc->StreamData(doc->ResolveStream(space->Items(1))), PdfACmykProfile());
}

// The road of the report export: a document made with this library (pages, Info, XMP and
// an encrypted variant) is converted to part 3, saved, loaded again and checked by qpdf
// and pdfinfo.
TEST(PdfAConvert, ReportExportRoad)
{
    TTempDir dir;
    for (bool encrypted : {false, true}) {
        TpdfDocument made;
        for (int i = 0; i < 3; ++i) {
            TpdfPage* page = made.InsertPage(i, {0, 0, 595, 842});
            // The fill colour is given in device RGB, so the converted file needs an RGB output
            // intent to be valid.
            page->SetContentData(PdfBytes("0 0 1 rg 10 10 100 100 re f"), true);
        }
        TpdfMetadata meta;
        meta.Title = "Monatsbericht";
        meta.Author = "Velmora";
        meta.Producer = "Velmora";
        meta.Save(&made, false);
        if (encrypted)
            made.SetEncryption("user", "owner", PdfAllPermissions);
        const TBytes rendered = made.SaveToBytes();

        // The encrypted variant is opened with the owner password. The converted bytes are then
        // loaded without a password, which works only if the conversion dropped the encryption.
        auto doc = TpdfDocument::LoadFromBytes(rendered, encrypted ? "owner" : "");
        PdfAConvertPart(doc.get(), 3);
        const TBytes saved = doc->SaveToBytes();
        auto reloaded = TpdfDocument::LoadFromBytes(saved);
        EXPECT_FALSE(reloaded->IsEncrypted());
        EXPECT_EQ(reloaded->PageCount(), 3);
        const std::string file = dir.File(encrypted ? "road-encrypted.pdf" : "road.pdf");
        // Writes a second save, made from the reloaded document, so the external tools judge a
        // file that has been through writing, reading and writing again.
        WriteBytes(file, reloaded->SaveToBytes());

        const TCommandResult check = RunCommand("qpdf --check " + Quote(file));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        const TCommandResult info = RunCommand("pdfinfo " + Quote(file));
        EXPECT_EQ(info.ExitCode, 0) << info.Output;
        EXPECT_NE(info.Output.find("Monatsbericht"), std::string::npos) << info.Output;
        // The spaces follow the column layout of pdfinfo's output and have to match exactly.
        EXPECT_NE(info.Output.find("Encrypted:       no"), std::string::npos) << info.Output;
        const TCommandResult json = RunCommand("qpdf --json=2 --json-key=qpdf " + Quote(file) + " 2>/dev/null");
        ASSERT_EQ(json.ExitCode, 0);
        const auto objects = nlohmann::json::parse(json.Output)["qpdf"][1];
        // The catalog's number is read from the trailer, since this document was not built from a
        // fixture with the catalog as object 1. References appear in the JSON as strings such as
        // "1 0 R", which ConverterObject takes as they are.
        const std::string root = objects["trailer"]["value"]["/Root"];
        const auto intents = ConverterObject(objects, root)["/OutputIntents"];
        ASSERT_EQ(intents.size(), 1u);
        EXPECT_EQ(intents[0]["/S"], "/GTS_PDFA1");
        const std::string profile = intents[0]["/DestOutputProfile"];
        EXPECT_EQ(ConverterObject(objects, profile)["/N"], 3);
        TpdfDict* intent = reloaded->ResolveDict(reloaded->DictArray(reloaded->Catalog(), "OutputIntents")->Items(0));
        EXPECT_EQ(reloaded->StreamData(reloaded->ResolveStream(intent->Get("DestOutputProfile"))), PdfASrgbProfile());
    }
}
