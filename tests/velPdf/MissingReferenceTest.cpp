// A reference to an object the file does not define means null (ISO 32000-1 §7.3.10).
// The writers that add objects (PDF/A conversion, invoice embedding, attaching a file,
// filling a form) must not give the new objects the numbers such references name: the
// output of a file with such references must be the output of the same file with null
// written in their place, object for object and pixel for pixel.

#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;
using nlohmann::json;

namespace {

// The first number past the fixtures' table (which holds objects 1 to 5), and how many
// numbers past it the fixtures name: more than any writer below adds.
constexpr int kPastTable = 6;
constexpr int kNamed = 40;

// AMissing(n) writes a reference to the n-th number past the table: "N 0 R", or "null"
// for the control file.
using TMissing = std::string (*)(int);
std::string MissingRef(int AIndex) { return std::to_string(kPastTable + AIndex) + " 0 R"; }
std::string MissingNull(int) { return "null"; }

// A page that draws form XObjects named only by references past the table, and a text
// field; with AInfoAndAppearance the trailer's /Info and the field's appearance also
// name objects past the table.
std::string Fixture(TMissing AMissing, bool AInfoAndAppearance)
{
    std::string xobjects, content;
    for (int i = 0; i < kNamed - 2; ++i) {
        xobjects += "/X" + std::to_string(i) + " " + AMissing(i) + " ";
        content += "/X" + std::to_string(i) + " Do\n";
    }
    std::string appearance = AInfoAndAppearance ? " /AP << /N " + AMissing(kNamed - 2) + " >>" : "";
    std::string info = AInfoAndAppearance ? " /Info " + AMissing(kNamed - 1) : "";
    return BuildPdf({"<</Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
                     "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                     "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources << /XObject << " + xobjects
                         + ">> >> /Contents 5 0 R /Annots [4 0 R]>>",
                     "<</Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [20 20 180 60] /P 3 0 R /F 4" + appearance + ">>",
                     "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "endstream"},
        info);
}

// The objects of a file as qpdf shows them.
json QpdfObjects(const std::string& AFile)
{
    TCommandResult r = RunCommand("qpdf --json=2 --json-key=qpdf " + Quote(AFile) + " 2>/dev/null");
    return json::parse(r.Output)["qpdf"][1];
}

// What a value is, reference followed, down to ADepth levels: names as they are, other
// scalars by kind (dates and identifiers differ between runs), dictionaries by their keys.
std::string Shape(const json& AObjects, const json& AValue, int ADepth)
{
    static const std::regex ref(R"(^(\d+) (\d+) R$)");
    std::smatch m;
    if (AValue.is_string()) {
        std::string s = AValue.get<std::string>();
        if (std::regex_match(s, m, ref)) {
            auto it = AObjects.find("obj:" + s);
            if (it == AObjects.end())
                return "null";
            const json& o = *it;
            return o.contains("stream") ? "stream" + Shape(AObjects, o["stream"]["dict"], ADepth) : Shape(AObjects, o["value"], ADepth);
        }
        return s.starts_with("/") ? s : "string";
    }
    if (AValue.is_null())
        return "null";
    if (AValue.is_number())
        return "number";
    if (AValue.is_boolean())
        return "bool";
    if (ADepth == 0)
        return AValue.is_array() ? "[...]" : "{...}";
    std::string out = AValue.is_array() ? "[" : "{";
    if (AValue.is_array()) {
        for (const json& v : AValue)
            out += Shape(AObjects, v, ADepth - 1) + " ";
    } else {
        for (auto it = AValue.begin(); it != AValue.end(); ++it)
            if (it.key() != "/Parent" && it.key() != "/P" && it.key() != "/Length")
                out += it.key() + ":" + Shape(AObjects, it.value(), ADepth - 1) + " ";
    }
    return out + (AValue.is_array() ? "]" : "}");
}

json Deref(const json& AObjects, const json& AValue)
{
    if (!AValue.is_string() || !AObjects.contains("obj:" + AValue.get<std::string>()))
        return nullptr;
    const json& o = AObjects["obj:" + AValue.get<std::string>()];
    return o.contains("stream") ? o["stream"]["dict"] : o["value"];
}

// The places of the fixture that hold references past the table, and the file's
// trailer and catalog, each as a shape.
std::vector<std::string> Places(const std::string& AFile)
{
    json objects = QpdfObjects(AFile);
    json trailer = objects["trailer"]["value"];
    json catalog = Deref(objects, trailer["/Root"]);
    json page = Deref(objects, catalog["/Pages"]);
    for (int i = 0; i < 8 && page.contains("/Kids"); ++i)
        page = Deref(objects, page["/Kids"][0]);
    return {"info " + Shape(objects, trailer.value("/Info", json()), 2), "catalog " + Shape(objects, catalog, 1),
            "resources " + Shape(objects, page["/Resources"], 3), "annots " + Shape(objects, page["/Annots"], 4)};
}

// The first page drawn by poppler as a grey map.
TBytes Drawn(const std::string& AFile)
{
    std::string prefix = AFile + ".page";
    TCommandResult r = RunCommand("pdftoppm -r 36 -gray -singlefile " + Quote(AFile) + " " + Quote(prefix));
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return ReadBytes(prefix + ".pgm");
}

struct TWriter {
    const char* Name;
    std::string (*Command)(const std::string& AIn, const std::string& AOut, const TTempDir& ADir);
};

std::string Tool(const char* AName) { return std::string(VELMORA_BIN_DIR) + "/" + AName; }

const TWriter kWriters[] = {
    {"pdfa-convert", [](const std::string& i, const std::string& o, const TTempDir&) {
         return Tool("velpdf") + " pdfa-convert " + Quote(i) + " " + Quote(o);
     }},
    {"velinvoice embed", [](const std::string& i, const std::string& o, const TTempDir&) {
         return Tool("velinvoice") + " embed " + Quote(i) + " " + Quote(std::string(VELMORA_TEST_DATA_DIR) + "/../velEInvoice/cii/basicwl.xml")
             + " " + Quote(o);
     }},
    {"attach", [](const std::string& i, const std::string& o, const TTempDir& d) {
         WriteText(d.File("note.txt"), "an attachment\n");
         return Tool("velpdf") + " attach " + Quote(i) + " " + Quote(d.File("note.txt")) + " " + Quote(o);
     }},
    {"fill", [](const std::string& i, const std::string& o, const TTempDir&) {
         return Tool("velpdf") + " fill " + Quote(i) + " " + Quote(o) + " name=filled";
     }},
};

TEST(MissingReference, WritersKeepItNull)
{
    for (bool infoAndAppearance : {false, true}) {
        TTempDir dir;
        const std::string withRefs = dir.File("refs.pdf"), withNull = dir.File("null.pdf");
        WriteText(withRefs, Fixture(MissingRef, infoAndAppearance));
        WriteText(withNull, Fixture(MissingNull, infoAndAppearance));
        for (const TWriter& w : kWriters) {
            SCOPED_TRACE(std::string(w.Name) + (infoAndAppearance ? ", /Info and appearance past the table" : ", minimal file"));
            const std::string outRefs = dir.File(std::string(w.Name) + "-refs.pdf"), outNull = dir.File(std::string(w.Name) + "-null.pdf");
            TCommandResult a = RunCommand(w.Command(withRefs, outRefs, dir));
            TCommandResult b = RunCommand(w.Command(withNull, outNull, dir));
            ASSERT_EQ(b.ExitCode, 0) << b.Output;
            ASSERT_EQ(a.ExitCode, 0) << a.Output;
            EXPECT_EQ(Places(outRefs), Places(outNull));
            EXPECT_TRUE(Drawn(outRefs) == Drawn(outNull)) << "the first page draws what the control file's draws";
            // The validator's verdict is the control file's: a drawing the input did not
            // draw is not accepted as a conversion of it.
            TCommandResult va = RunCommand(Tool("velpdf") + " pdfa-validate " + Quote(outRefs));
            TCommandResult vb = RunCommand(Tool("velpdf") + " pdfa-validate " + Quote(outNull));
            EXPECT_EQ(va.ExitCode, vb.ExitCode) << va.Output << "\n" << vb.Output;
        }
    }
}

// Read through the library, a reference past the table is null before and after
// objects are added, and a full or incremental save writes it as null.
bool IsNull(TpdfDocument& ADoc, TpdfObject* AValue)
{
    TpdfObject* o = ADoc.Resolve(AValue);
    return !o || o->Kind() == okNull;
}

TEST(MissingReference, AddedObjectsTakeOtherNumbers)
{
    for (bool incremental : {false, true}) {
        // The update is appended only to a file whose trailer names no missing number, so
        // this one leaves its /Info out.
        std::string file = Fixture(MissingRef, true);
        const std::string info = " /Info " + MissingRef(kNamed - 1);
        if (incremental)
            file.erase(file.find(info), info.size());
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(file));
        for (int i = 0; i < kNamed; ++i)
            doc->AddObject(std::make_unique<TpdfDict>());
        TpdfDict* page = doc->GetPage(0)->Dict();
        EXPECT_TRUE(IsNull(*doc, doc->DictDict(doc->DictDict(page, "Resources"), "XObject")->Get("X0")));
        EXPECT_EQ(doc->InfoDict(false), nullptr);
        TBytes saved = doc->SaveToBytes(incremental ? TpdfSaveOptions::Incremental() : TpdfSaveOptions::Default());
        const TBytes original = PdfBytes(file);
        if (incremental)
            ASSERT_TRUE(saved.size() > original.size() && std::equal(original.begin(), original.end(), saved.begin()))
                << "the update follows the file";
        auto back = TpdfDocument::LoadFromBytes(saved);
        TpdfDict* xobjects = back->DictDict(back->DictDict(back->GetPage(0)->Dict(), "Resources"), "XObject");
        ASSERT_NE(xobjects, nullptr);
        for (int i = 0; i < kNamed - 2; ++i)
            EXPECT_TRUE(IsNull(*back, xobjects->Get("X" + std::to_string(i)))) << i << (incremental ? " incremental" : " full");
        EXPECT_EQ(back->InfoDict(false), nullptr) << (incremental ? "incremental" : "full");
        // The field's widget, never read before the save: its appearance stays null too.
        TpdfArray* annots = back->DictArray(back->GetPage(0)->Dict(), "Annots");
        ASSERT_NE(annots, nullptr);
        TpdfDict* field = back->ResolveDict(annots->Items(0));
        ASSERT_NE(field, nullptr);
        TpdfDict* appearance = back->DictDict(field, "AP");
        EXPECT_TRUE(!appearance || IsNull(*back, appearance->Get("N"))) << (incremental ? "incremental" : "full");
    }
}

}

namespace {

// A trailer whose /Encrypt names a number past the table is an encrypted file without its
// dictionary: refused as before, not opened as a plain file.
TEST(MissingReference, AMissingEncryptDictionaryIsStillRefused)
{
    const std::string file = BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                          "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"},
        " /Encrypt 9 0 R /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
    EXPECT_THROW(TpdfDocument::LoadFromBytes(PdfBytes(file)), EpdfError);
}

}
