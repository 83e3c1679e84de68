#include <regex>

#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/Progress.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

const std::string kCatalog = "<</Type /Catalog /Pages 2 0 R>>";

TEST(PdfDocument, NewDocumentSkeletonAndObjectTable)
{
    TpdfDocument doc;
    EXPECT_EQ(doc.ObjectCount(), 2);
    EXPECT_EQ(doc.MaxObjectNumber(), 2);
    EXPECT_EQ(doc.Version(), "1.7");
    EXPECT_EQ(doc.Trailer()->ToPdfString(), "<</Root 1 0 R>>");
    EXPECT_EQ(doc.GetObject(1)->ToPdfString(), "<</Type /Catalog/Pages 2 0 R>>");
    EXPECT_EQ(doc.GetObject(2)->ToPdfString(), "<</Type /Pages/Kids []/Count 0>>");
    EXPECT_EQ(doc.AddObject(TpdfNumber::CreateInt(5)), 3);
    for (int n : {0, -1, 4})
        EXPECT_EQ(doc.GetObject(n), nullptr);
    EXPECT_EQ(doc.Resolve(nullptr), nullptr);
    TpdfRef beyond(99, 0);
    EXPECT_EQ(doc.Resolve(&beyond), nullptr);
    // A chain and a cycle of references.
    int32_t a = doc.AddObject(std::make_unique<TpdfRef>(3, 0));
    TpdfRef toA(a, 0);
    EXPECT_EQ(doc.ResolveNumber(&toA, 0), 5);
    int32_t c1 = doc.AddObject(std::make_unique<TpdfNull>());
    int32_t c2 = doc.AddObject(std::make_unique<TpdfRef>(c1, 0));
    doc.ReplaceObject(c1, std::make_unique<TpdfRef>(c2, 0));
    TpdfRef cyc(c1, 0);
    EXPECT_EQ(doc.Resolve(&cyc), nullptr);
    EXPECT_EQ(doc.ResolveName(&toA, "d"), "d");
    auto s = std::make_unique<TpdfStream>();
    s->Dict()->PutName("Type", "X");
    int32_t sn = doc.AddObject(std::move(s));
    TpdfRef toS(sn, 0);
    EXPECT_EQ(doc.ResolveDict(&toS)->NameValue("Type"), "X");
    EXPECT_NE(doc.ResolveStream(&toS), nullptr);
    try {
        doc.ReplaceObject(0, nullptr);
        FAIL();
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Ungültige Objektnummer 0.");
    }
    doc.ReplaceObject(50, TpdfNumber::CreateInt(1));
    EXPECT_EQ(doc.Slot(50).Kind, xkInUse);
    int before = doc.ObjectCount();
    doc.DeleteObject(3);
    EXPECT_EQ(doc.ObjectCount(), before - 1);
    EXPECT_EQ(doc.GetObject(3), nullptr);
    doc.ReplaceObject(3, TpdfNumber::CreateInt(7));
    EXPECT_EQ(doc.ResolveNumber(doc.GetObject(3), 0), 7);
    auto* cat = doc.Catalog();
    EXPECT_EQ(doc.ObjectNumber(cat), 1);
    EXPECT_EQ(doc.ObjectNumber(cat->Get("Pages")), -1);
    PdfReportProgress(1, 2); // no handler: nothing happens
}

TEST(PdfDocument, PageAttributes)
{
    std::string pdf = BuildPdf({kCatalog,
        "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /Rotate 90 /MediaBox [0 0 500 600] /Resources <</X 1>>>>",
        "<</Type /Page /Parent 2 0 R /CropBox [-10 -10 1000 300] /Contents [7 0 R 8 0 R]>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] /Rotate -90 /CropBox [700 800 900 900]>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [9 0 R 0 300 400] /Rotate 135.5 /Contents 7 0 R>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /Rotate 45>>",
        "<</Length 2>>stream\nq1\nendstream", "<</Length 2>>stream\nQ2\nendstream", "100"});
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    ASSERT_EQ(doc->PageCount(), 4);
    TpdfPage* p0 = doc->GetPage(0);
    EXPECT_EQ(p0->Rotate(), 90);
    EXPECT_EQ(p0->MediaBox().Right, 500);
    EXPECT_EQ(p0->CropBox().Left, 0);
    EXPECT_EQ(p0->CropBox().Top, 300);
    EXPECT_EQ(p0->ViewWidth(), 300);
    EXPECT_EQ(p0->ContentData(), PdfBytes("q1\nQ2"));
    EXPECT_EQ(p0->Resources()->IntValue("X", 0), 1);
    TpdfPage* p1 = doc->GetPage(1);
    EXPECT_EQ(p1->MediaBox().Right, 612);
    EXPECT_EQ(p1->Rotate(), 270);
    EXPECT_EQ(p1->CropBox().Top, 792); // outside the media box: the media box
    TpdfPage* p2 = doc->GetPage(2);
    EXPECT_EQ(p2->MediaBox().Left, 100);
    EXPECT_EQ(p2->Rotate(), 90);
    EXPECT_EQ(doc->GetPage(3)->MediaBox().Top, 792);
    EXPECT_EQ(doc->GetPage(3)->Rotate(), 0);
    try {
        doc->GetPage(5);
        FAIL();
    } catch (const EpdfError& e) {
        EXPECT_STREQ(e.what(), "Seite 6 gibt es nicht (4 Seiten).");
    }
    // Writing: resources copied on write, content added around the old.
    TpdfDict* res = p1->ResourcesForWrite();
    res->PutInt("Y", 2);
    EXPECT_FALSE(doc->DictDict(doc->GetPage(0)->Dict(), "Parent")->IsType("Page"));
    EXPECT_EQ(doc->DictDict(doc->GetPage(0)->Dict(), "Parent")->ToPdfString().find("/Y"), std::string::npos);
    p0->AddContent(PdfBytes("new"), false);
    EXPECT_EQ(p0->ContentData(), PdfBytes("q\n\nq1\nQ2\n\nQ\nnew"));
    p2->AddContent(PdfBytes("front"), true);
    EXPECT_EQ(p2->ContentData(), PdfBytes("front\nq1"));
    doc->GetPage(3)->AddContent(PdfBytes("only"), false);
    EXPECT_EQ(doc->GetPage(3)->ContentData(), PdfBytes("only"));
    EXPECT_EQ(p1->Annotations(false), nullptr);
    EXPECT_NE(p1->Annotations(true), nullptr);
    EXPECT_TRUE(p1->Dict()->Has("Annots"));
    p1->SetRotate(-90);
    EXPECT_EQ(p1->Dict()->IntValue("Rotate", 0), 270);
}

// Boxes and rotation equal what poppler reads from a mutool-made file.
TEST(PdfDocument, BoxesMatchPdfinfo)
{
    TTempDir dir;
    std::string file = MakeMutoolPdf(dir, "boxes.pdf", 2, "%%Rotate 270\n");
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(file));
    TCommandResult info = RunCommand("pdfinfo -box -f 1 -l 2 " + Quote(file));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(info.Output, m, std::regex("Page +1 MediaBox: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)"))) << info.Output;
    TpdfRect r = doc->GetPage(0)->MediaBox();
    EXPECT_DOUBLE_EQ(r.Left, std::stod(m[1]));
    EXPECT_DOUBLE_EQ(r.Bottom, std::stod(m[2]));
    EXPECT_DOUBLE_EQ(r.Right, std::stod(m[3]));
    EXPECT_DOUBLE_EQ(r.Top, std::stod(m[4]));
    ASSERT_TRUE(std::regex_search(info.Output, m, std::regex("Page +1 rot: +([0-9]+)")));
    EXPECT_EQ(doc->GetPage(0)->Rotate(), std::stoi(m[1]));
}

TEST(PdfDocument, HeaderAndVersion)
{
    struct Case {
        std::string Header;
        const char* Version;
    } cases[] = {{"%PDF-1.7", "1.7"}, {"%PDF-2.0", "2.0"}, {"%PDF-3.0", "1.4"}, {"%PDF-a.b", "1.4"}};
    for (const auto& c : cases) {
        std::string pdf = BuildPdf({kCatalog, "<</Type /Pages /Kids [] /Count 0>>"});
        pdf.replace(0, 8, c.Header);
        EXPECT_EQ(TpdfDocument::LoadFromBytes(PdfBytes(pdf))->Version(), c.Version) << c.Header;
    }
    std::string raised = BuildPdf({"<</Type /Catalog /Pages 2 0 R /Version /1.7>>", "<</Type /Pages /Kids [] /Count 0>>"}, "", "1.4");
    EXPECT_EQ(TpdfDocument::LoadFromBytes(PdfBytes(raised))->Version(), "1.7");
    std::string lower = BuildPdf({"<</Type /Catalog /Pages 2 0 R /Version /1.3>>", "<</Type /Pages /Kids [] /Count 0>>"}, "", "1.4");
    EXPECT_EQ(TpdfDocument::LoadFromBytes(PdfBytes(lower))->Version(), "1.4");
    // Junk before the header: offsets counted from the header or from the file start.
    std::string base = BuildPdf({kCatalog, "<</Type /Pages /Kids [] /Count 0>>"});
    auto shifted = TpdfDocument::LoadFromBytes(PdfBytes("JUNK JUNK\n" + base));
    EXPECT_FALSE(shifted->Repaired());
    struct Bad {
        std::string Data;
        const char* Message;
    } bad[] = {{"%PDF-1", "Datei ist zu kurz für ein PDF."}, {"hello world, no pdf here", "Kein PDF: Dateikopf \"%PDF-\" fehlt."},
        {"%PDF-1.4\n1 0 obj <</Type /Pages>> endobj\ntrailer <<>>", "Kein PDF-Katalog gefunden – Datei ist kein lesbares PDF."}};
    for (const auto& b : bad) {
        try {
            TpdfDocument::LoadFromBytes(PdfBytes(b.Data));
            FAIL() << b.Message;
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), b.Message);
        }
    }
}

// Damaged variants open by repair, with the repair warning once.
TEST(PdfDocument, DamagedFilesOpenRepaired)
{
    const std::string good = BuildPdf({kCatalog, "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R>>", "<</Length 5>>stream\nBT ET\nendstream"});
    auto cut = [](std::string s, const std::string& what, const std::string& with) {
        size_t at = s.rfind(what);
        return s.replace(at, what.size(), with);
    };
    size_t xref = good.find("xref");
    struct Case {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"truncated", good.substr(0, good.find("xref") + 30)},
        {"startxref one off", cut(good, "startxref\n" + std::to_string(xref), "startxref\n" + std::to_string(xref + 1))},
        {"no startxref", cut(good, "startxref", "startxrex")},
        {"wrong count", cut(good, "xref\n0 5", "xref\n0 9")},
        {"shifted offsets", cut(good, "0000000015 00000 n", "0000000019 00000 n")},
        {"wrong length", cut(good, "<</Length 5>>", "<</Length 50>>")},
        {"no trailer", good.substr(0, good.find("xref"))},
        {"huge object number", cut(good, "xref\n0 5", "xref\n0 1\n0000000000 65535 f\r\n99999999 1")},
    };
    for (const auto& c : cases) {
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(c.Data));
        ASSERT_EQ(doc->PageCount(), 1) << c.Name;
        EXPECT_EQ(doc->GetPage(0)->MediaBox().Top, 300) << c.Name;
        EXPECT_EQ(doc->GetPage(0)->ContentData(), PdfBytes("BT ET")) << c.Name;
        if (std::string(c.Name) != "wrong length") {
            EXPECT_TRUE(doc->Repaired()) << c.Name;
            EXPECT_EQ(std::count(doc->Warnings().begin(), doc->Warnings().end(),
                          "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur)."), 1) << c.Name;
        }
        EXPECT_LT(doc->MaxObjectNumber(), 100) << c.Name;
    }
}

TEST(PdfDocument, RepairHeaderRules)
{
    std::string body = "%PDF-1.4\n1 0 obj<</Type /Catalog /Pages 2 0 R>>endobj\n2 0 obj <</Type /Pages /Kids [3 0 R] /Count 1>> endobj\n"
                       "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]>> endobj\n"
                       "3 0 obj <</Type /Page /Parent 2 0 R /MediaBox [0 0 20 20]>> endobj\n"
                       "4 objx 5 0 objection 0 0 obj 9 10000000 0 obj 7 6 0obj 8 9999999 0 obj 1\n";
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(body));
    EXPECT_TRUE(doc->Repaired());
    ASSERT_EQ(doc->PageCount(), 1);
    EXPECT_EQ(doc->GetPage(0)->MediaBox().Top, 20); // the later header wins
    EXPECT_EQ(doc->GetObject(5), nullptr);
    EXPECT_EQ(doc->Slot(6).Kind, xkInUse); // "6 0obj" is a header too
    // Numbers far beyond what a file of this size can hold do not grow the table (a
    // fuzzer case: a 8 KB file asked for ten million slots).
    EXPECT_LE(doc->MaxObjectNumber(), 65536 * 3 / 2 + 16);
}

TEST(PdfDocument, XrefChainRules)
{
    // An incremental update: the newest entry and trailer keys win; /Prev loops end.
    std::string base = BuildPdf({kCatalog, "<</Type /Pages /Kids [] /Count 0>>", "(old)"}, "/Info 3 0 R");
    size_t oldXref = base.find("xref");
    std::string update = base + "3 0 obj (new) endobj\n";
    size_t obj3 = base.size();
    size_t newXref = update.size();
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n\r\n", obj3);
    update += "xref\n3 1\n" + std::string(entry) + "trailer\n<</Size 4 /Prev " + std::to_string(oldXref) + " /Extra 1>>\nstartxref\n"
        + std::to_string(newXref) + "\n%%EOF\n";
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(update));
    EXPECT_FALSE(doc->Repaired());
    EXPECT_EQ(PdfAs<TpdfString>(doc->GetObject(3))->AsText(), "new");
    EXPECT_TRUE(doc->Trailer()->Has("Extra"));
    EXPECT_TRUE(doc->Trailer()->Has("Root"));
    EXPECT_FALSE(doc->Trailer()->Has("Prev"));
    // A classic table starting at 1 with a free first entry is read as starting at 0.
    std::string one = BuildPdf({kCatalog, "<</Type /Pages /Kids [] /Count 0>>"});
    one.replace(one.find("xref\n0 3"), 8, "xref\n1 3");
    EXPECT_FALSE(TpdfDocument::LoadFromBytes(PdfBytes(one))->Repaired());
}

// A /Prev that leads back into the chain is damage: the file is rebuilt by scanning, so
// the sections the loop would skip are not lost (qpdf reads such files in full, too).
TEST(PdfDocument, XrefLoopIsRepaired)
{
    // An original and one update that rewrites the catalog and repeats /Root, as savers
    // do. Both trailers carry a /Prev of fixed width, so its value moves no offsets.
    auto prev = [](long long AAt) {
        char text[32];
        std::snprintf(text, sizeof text, "/Prev %010lld", AAt);
        return std::string(text);
    };
    auto build = [&](long long AOriginalPrev, bool AUpdateToItself) {
        std::string pdf = BuildPdf({kCatalog, "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                                       "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 300]>>"},
            prev(AOriginalPrev));
        long long oldXref = static_cast<long long>(pdf.find("xref\n0 "));
        long long obj1 = static_cast<long long>(pdf.size());
        pdf += "1 0 obj <</Type /Catalog /Pages 2 0 R /Lang (de)>> endobj\n";
        long long newXref = static_cast<long long>(pdf.size());
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010lld 00000 n\r\n", obj1);
        pdf += "xref\n1 1\n" + std::string(entry) + "trailer\n<</Size 4 /Root 1 0 R " + prev(AUpdateToItself ? newXref : oldXref)
            + ">>\nstartxref\n" + std::to_string(newXref) + "\n%%EOF\n";
        return pdf;
    };
    const std::string plain = build(-1, false);
    const long long newXref = std::stoll(plain.substr(plain.rfind("startxref") + 10));
    struct Case {
        const char* Name;
        std::string Data;
    } cases[] = {
        // The newest section points at itself: the original table is never reached.
        {"self", build(-1, true)},
        // The original points back at the update: every entry is read, but the chain loops.
        {"two sections", build(newXref, false)},
    };
    TTempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(c.Data));
        EXPECT_TRUE(doc->Repaired());
        EXPECT_EQ(std::count(doc->Warnings().begin(), doc->Warnings().end(),
                      "Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur)."), 1);
        ASSERT_EQ(doc->PageCount(), 1);
        EXPECT_EQ(doc->GetPage(0)->MediaBox().Top, 300);
        EXPECT_TRUE(doc->Catalog()->Has("Lang")); // the later catalog wins
        std::string file = dir.File(std::string(c.Name) + ".pdf");
        WriteText(file, c.Data);
        EXPECT_EQ(RunCommand("(qpdf --show-npages " + Quote(file) + " 2>/dev/null)").Output, "1\n");
        // A save writes the whole document, not the one section before the loop.
        auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
        EXPECT_FALSE(saved->Repaired());
        EXPECT_EQ(saved->PageCount(), 1);
    }
    // Without the loop the same file is read through its chain.
    auto chained = TpdfDocument::LoadFromBytes(PdfBytes(plain));
    EXPECT_FALSE(chained->Repaired());
    EXPECT_EQ(chained->PageCount(), 1);
    EXPECT_TRUE(chained->Catalog()->Has("Lang"));
}

// A /XRefStm that leads back to its own section ends instead of recursing.
TEST(PdfDocument, XRefStmLoopIsGuarded)
{
    std::string pdf = BuildPdf({kCatalog, "<</Type /Pages /Kids [] /Count 0>>"});
    size_t xref = pdf.find("xref");
    pdf.replace(pdf.find("/Root 1 0 R"), 11, "/Root 1 0 R /XRefStm " + std::to_string(xref));
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    EXPECT_NE(doc->Catalog(), nullptr);
}

// Cross-reference streams from qpdf: object streams, and damaged /W entries.
TEST(PdfDocument, CrossReferenceStreams)
{
    TTempDir dir;
    std::string src = MakeMutoolPdf(dir, "src.pdf", 3);
    std::string packed = dir.File("packed.pdf");
    ASSERT_EQ(RunCommand("qpdf --object-streams=generate " + Quote(src) + " " + Quote(packed)).ExitCode, 0);
    TBytes data = ReadBytes(packed);
    auto doc = TpdfDocument::LoadFromBytes(data);
    EXPECT_FALSE(doc->Repaired());
    EXPECT_EQ(doc->PageCount(), 3);
    // A negative width refuses the stream; the file still opens by repair.
    std::string text(data.begin(), data.end());
    size_t w = text.find("/W [");
    ASSERT_NE(w, std::string::npos);
    size_t end = text.find(']', w);
    std::string neg = text.substr(0, w) + "/W [ 1 -2 1" + std::string(end - w - 11 > 0 ? end - w - 11 : 0, ' ') + text.substr(end);
    neg.resize(text.size(), ' ');
    auto repaired = TpdfDocument::LoadFromBytes(PdfBytes(neg));
    EXPECT_TRUE(repaired->Repaired());
    EXPECT_EQ(repaired->PageCount(), 3);
    // With the cross-reference stream gone, the repair finds the objects in object streams.
    std::string noXref = text.substr(0, text.rfind("startxref")) ;
    size_t xrefObj = noXref.rfind(" obj");
    auto rebuilt = TpdfDocument::LoadFromBytes(PdfBytes(noXref.substr(0, noXref.rfind('\n', xrefObj))));
    EXPECT_TRUE(rebuilt->Repaired());
    EXPECT_EQ(rebuilt->PageCount(), 3);
}

// A repair started after loading (an object the table points to wrongly) keeps every
// object handed out before it alive, and page views stay usable.
TEST(PdfDocument, RepairAfterLoadingKeepsBorrowedObjects)
{
    std::string pdf = BuildPdf({kCatalog, "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 300] /Contents 4 0 R>>", "<</Length 5>>stream\nBT ET\nendstream"});
    std::string entry4;
    size_t pos = pdf.rfind(" 00000 n\r\n");
    pdf.replace(pos - 10, 10, "0000000001"); // object 4's offset now points into the header
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    EXPECT_FALSE(doc->Repaired());
    TpdfPage* page = doc->GetPage(0);
    TpdfDict* pageDict = page->Dict();
    TBytes content = page->ContentData(); // loading object 4 fails and triggers the repair
    EXPECT_TRUE(doc->Repaired());
    EXPECT_EQ(content, PdfBytes("BT ET"));
    EXPECT_EQ(pageDict->NameValue("Type"), "Page"); // still readable (ASan would catch a use after free)
    EXPECT_EQ(page->MediaBox().Top, 300);
    EXPECT_EQ(doc->GetPage(0)->ContentData(), PdfBytes("BT ET"));
}

TEST(PdfDocument, DeletingAPageObjectHeldByThePageListIsSafe)
{
    TpdfDocument doc;
    doc.InsertPage(0, TpdfRect::Create(0, 0, 100, 100));
    TpdfPage* page = doc.GetPage(0);
    doc.DeleteObject(page->Num());
    EXPECT_EQ(page->Dict()->NameValue("Type"), "Page");
    EXPECT_EQ(page->MediaBox().Right, 100);
}

// Flate data of ASize blank bytes, as the text of a stream object.
std::string BlankStream(size_t ASize)
{
    TBytes packed = PdfDeflate(TBytes(ASize, ' '));
    return "<</Filter /FlateDecode /Length " + std::to_string(packed.size()) + ">>stream\n" + std::string(packed.begin(), packed.end())
        + "\nendstream";
}

// The content streams of a page decode together to at most the page's budget on each
// call, far below what a single stream may give.
TEST(PdfDocument, PageContentHasItsOwnBudget)
{
    const std::string blank = BlankStream(PdfMaxPageContentSize / 2 + 1);
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf({kCatalog, "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R]>>", blank, blank})));
    const size_t before = doc->DecodeBudget();
    TBytes content = doc->GetPage(0)->ContentData();
    EXPECT_EQ(content.size(), PdfMaxPageContentSize + 1); // with the separating line feed
    EXPECT_EQ(before - doc->DecodeBudget(), PdfMaxPageContentSize);
    EXPECT_EQ(std::count(doc->Warnings().begin(), doc->Warnings().end(),
                  "Seiteninhalt zu groß: Daten nach " + std::to_string(PdfMaxPageContentSize) + " Bytes abgeschnitten."), 1);
}

// Every stream a document decodes draws from one budget for the document: all streams
// of a file together decode to at most that (eight streams of a small file held 3.4 GB).
TEST(PdfDocument, DecodedBytesHaveAPerDocumentBudget)
{
    const size_t each = size_t(3) << 20;
    const std::string blank = BlankStream(each);
    TBytes small = PdfDeflate(PdfBytes("small"));
    std::vector<std::string> objects = {kCatalog, "<</Type /Pages /Kids [] /Count 0>>",
        "<</Filter /FlateDecode /Length " + std::to_string(small.size()) + ">>stream\n" + std::string(small.begin(), small.end()) + "\nendstream"};
    for (int i = 0; i < 4; ++i)
        objects.push_back(blank);
    TBytes file = PdfBytes(BuildPdf(objects));
    auto doc = TpdfDocument::LoadFromBytes(file);
    // Loading read a classic table and decoded nothing: the whole budget is left.
    EXPECT_EQ(doc->DecodeBudget(), PdfDocumentDecodeBase + PdfDocumentDecodeFactor * file.size());
    const size_t budget = 10 << 20;
    doc->SetDecodeBudget(budget);
    size_t total = 0;
    for (int32_t n = 4; n <= 7; ++n)
        total += doc->StreamData(PdfAs<TpdfStream>(doc->GetObject(n))).size();
    EXPECT_EQ(total, budget);
    EXPECT_EQ(doc->DecodeBudget(), 0u);
    EXPECT_EQ(std::count(doc->Warnings().begin(), doc->Warnings().end(),
                  "Dekodierbudget des Dokuments erschöpft: weitere Stream-Daten abgeschnitten."), 1);
    // Once spent, nothing more is decoded; the same file opened again starts afresh.
    EXPECT_TRUE(doc->StreamData(PdfAs<TpdfStream>(doc->GetObject(3))).empty());
    auto again = TpdfDocument::LoadFromBytes(file);
    EXPECT_EQ(again->StreamData(PdfAs<TpdfStream>(again->GetObject(3))), PdfBytes("small"));
    EXPECT_EQ(again->DecodeBudget(), PdfDocumentDecodeBase + PdfDocumentDecodeFactor * file.size() - 5);
}

TEST(PdfDocument, LengthReferringToTheObjectBeingLoaded)
{
    std::string pdf = BuildPdf({kCatalog, "<</Type /Pages /Kids [] /Count 0>>", "<</Length 3 0 R>>stream\nabcdef\nendstream"});
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    auto* s = PdfAs<TpdfStream>(doc->GetObject(3));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Data(), PdfBytes("abcdef"));
}

}
