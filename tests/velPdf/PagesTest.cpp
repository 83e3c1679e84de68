#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "PdfTestSupport.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

std::string PageTexts(TpdfDocument& doc)
{
    std::string out;
    for (int i = 0; i < doc.PageCount(); ++i) {
        TBytes c = doc.GetPage(i)->ContentData();
        std::smatch m;
        std::string text(c.begin(), c.end());
        out += std::regex_search(text, m, std::regex("\\(([^)]*)\\)")) ? m[1].str() : std::string("-");
        out += ';';
    }
    return out;
}

// A two-level tree: root with two /Pages nodes of three pages each; the second node
// carries /MediaBox and /Resources for its pages.
std::string TwoLevelTree()
{
    std::vector<std::string> objs = {"<</Type /Catalog /Pages 2 0 R>>",
        "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 6 /Rotate 90>>",
        "<</Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R 7 0 R] /Count 3>>",
        "<</Type /Pages /Parent 2 0 R /Kids [8 0 R 9 0 R 10 0 R 2 0 R] /Count 3 /MediaBox [0 0 300 400] /Resources <</R 1>>>>"};
    for (int i = 0; i < 6; ++i)
        objs.push_back("<</Type /Page /Parent " + std::string(i < 3 ? "3" : "4") + " 0 R /Contents " + std::to_string(11 + i) + " 0 R>>");
    for (int i = 0; i < 6; ++i)
        objs.push_back("<</Length 4>>stream\n(P" + std::to_string(i) + ")\nendstream");
    return BuildPdf(objs);
}

TEST(PdfPages, TreeWalkAndEdits)
{
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(TwoLevelTree()));
    ASSERT_EQ(doc->PageCount(), 6); // the kid pointing back to the root is skipped
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(doc->GetPage(i)->Index(), i);
    EXPECT_EQ(PageTexts(*doc), "P0;P1;P2;P3;P4;P5;");
    doc->MovePage(0, 2);
    EXPECT_EQ(PageTexts(*doc), "P1;P2;P0;P3;P4;P5;");
    doc->MovePage(5, 0);
    EXPECT_EQ(PageTexts(*doc), "P5;P1;P2;P0;P3;P4;");
    // Inherited attributes are now the pages' own.
    TpdfPage* p = doc->GetPage(0);
    EXPECT_EQ(p->Dict()->Has("MediaBox"), true);
    EXPECT_EQ(p->MediaBox().Top, 400);
    EXPECT_EQ(p->Rotate(), 90);
    EXPECT_EQ(doc->GetPage(1)->MediaBox().Top, 792); // no /MediaBox anywhere: the default, written
    EXPECT_TRUE(doc->GetPage(1)->Dict()->Has("MediaBox"));
    TpdfDict* root = doc->ResolveDict(doc->Catalog()->Get("Pages"));
    EXPECT_FALSE(root->Has("Rotate"));
    EXPECT_EQ(root->IntValue("Count", 0), 6);
    doc->InsertPage(-1, TpdfRect::Create(0, 0, 10, 10));
    doc->InsertPage(doc->PageCount() + 5, TpdfRect::Create(0, 0, 20, 20));
    doc->InsertPage(0, TpdfRect::Create(0, 0, 30, 30));
    EXPECT_EQ(doc->PageCount(), 9);
    EXPECT_EQ(doc->GetPage(0)->MediaBox().Top, 30);
    EXPECT_EQ(doc->GetPage(8)->MediaBox().Top, 20);
    doc->DeletePage(0);
    EXPECT_EQ(doc->PageCount(), 8);
    struct Bad {
        std::function<void()> Call;
        const char* Message;
    } bad[] = {{[&] { doc->DeletePage(8); }, "Seite 9 gibt es nicht."}, {[&] { doc->MovePage(0, 8); }, "Seite verschieben: ungültige Position."}};
    for (const auto& b : bad) {
        try {
            b.Call();
            FAIL() << b.Message;
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), b.Message);
        }
    }
    EXPECT_EQ(root->IntValue("Count", 0), doc->DictArray(root, "Kids")->Count());
}

// Edits as qpdf sees them after a save: page order by content, count and /Parent links.
// A repair started by the page-tree walk itself (an object whose entry points
// elsewhere) used to drop the pages found before it: the walk gives the same pages as
// the saved file read afresh.
// A kid that names an ancestor is a loop, which the page list leaves out and the document
// tells; a page listed twice, or a node reached on two paths, is none.
TEST(PdfPages, LoopInTheTreeIsTold)
{
    auto looped = TpdfDocument::LoadFromBytes(PdfBytes(TwoLevelTree()));
    EXPECT_TRUE(looped->PageTreeHasLoop());
    EXPECT_EQ(looped->PageCount(), 6);
    auto self = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [2 0 R] /Count 1>>"})));
    EXPECT_TRUE(self->PageTreeHasLoop());
    EXPECT_EQ(self->PageCount(), 0);
    auto shared = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf({"<</Type /Catalog /Pages 2 0 R>>",
        "<</Type /Pages /Kids [3 0 R 4 0 R 4 0 R] /Count 3>>", "<</Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1>>",
        "<</Type /Pages /Parent 2 0 R /Kids [5 0 R] /Count 1>>", "<</Type /Page /Parent 3 0 R>>"})));
    EXPECT_FALSE(shared->PageTreeHasLoop());
    EXPECT_EQ(shared->PageCount(), 1);
}

TEST(PdfPages, RepairDuringTheWalkKeepsEveryPage)
{
    // Points object ANum's entry of the table at the file's header.
    auto breakEntry = [](std::string APdf, int ANum) {
        size_t at = APdf.find("xref\n0 ");
        at = APdf.find('\n', APdf.find('\n', at) + 1) + 1 + static_cast<size_t>(ANum) * 20;
        APdf.replace(at, 10, "0000000000");
        return APdf;
    };
    const std::string page = "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 300]>>";
    struct Case {
        const char* Name;
        std::string Data;
        int Pages;
    } cases[] = {
        {"second kid", breakEntry(BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>", page, page}), 4), 2},
        {"root is a page", breakEntry(BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Page /MediaBox [0 0 200 300]>>"}), 2), 1},
        {"kids of a page", breakEntry(BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Page /Kids 3 0 R /MediaBox [0 0 1 1]>>", "[]"}), 3), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(c.Data));
        ASSERT_FALSE(doc->Repaired());
        EXPECT_EQ(doc->PageCount(), c.Pages);
        EXPECT_TRUE(doc->Repaired());
        for (int i = 0; i < doc->PageCount(); ++i)
            EXPECT_EQ(doc->GetPage(i)->Index(), i);
        auto saved = TpdfDocument::LoadFromBytes(doc->SaveToBytes());
        EXPECT_EQ(saved->PageCount(), c.Pages);
        EXPECT_EQ(doc->PageCount(), c.Pages);
    }
}

// A catalog whose /Pages is a page reads as that page; the saved copy has a page tree
// root with the page as its kid, so that qpdf and poppler count the same page.
TEST(PdfPages, RootThatIsAPageIsSavedUnderAPageTreeRoot)
{
    TTempDir dir;
    const std::string page = "/MediaBox [0 0 200 300] /Contents 3 0 R";
    const std::string content = "<</Length 4>>stream\n(R0)\nendstream";
    struct Case {
        const char* Name;
        std::string Data;
    } cases[] = {
        {"indirect page", BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Page " + page + ">>", content})},
        {"page with kids", BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Page /Kids 4 0 R " + page + ">>", content, "[]"})},
        {"direct page", BuildPdf({"<</Type /Catalog /Pages <</Type /Page " + page + ">>>>", "<<>>", content})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto doc = TpdfDocument::LoadFromBytes(PdfBytes(c.Data));
        ASSERT_EQ(doc->PageCount(), 1);
        const std::string file = dir.File("root-page.pdf");
        doc->SaveToFile(file);
        EXPECT_EQ(doc->PageCount(), 1);
        EXPECT_EQ(PageTexts(*doc), "R0;");
        EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(file)).Output, "1\n");
        const TCommandResult check = RunCommand("qpdf --check " + Quote(file));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        const TCommandResult info = RunCommand("pdfinfo " + Quote(file));
        EXPECT_NE(info.Output.find("Pages:           1\n"), std::string::npos) << info.Output;
        auto back = TpdfDocument::LoadFromBytes(ReadBytes(file));
        EXPECT_EQ(back->PageCount(), 1);
        EXPECT_EQ(PageTexts(*back), "R0;");
        TpdfDict* root = back->ResolveDict(back->Catalog()->Get("Pages"));
        ASSERT_NE(root, nullptr);
        EXPECT_TRUE(root->IsType("Pages"));
        EXPECT_EQ(root->IntValue("Count", 0), 1);
    }
}

// The table's entry of a content stream points elsewhere, and a later definition of the
// page tree node (outside the table) lists a second page: a save reads the stream, and
// its repair used to turn the one page the document showed into two.
TEST(PdfPages, PageCountBeforeASaveIsTheSavedOne)
{
    std::string pdf = BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 4 0 R>>", "<</Length 4>>stream\n(P0)\nendstream",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 10 10]>>"});
    pdf += "2 0 obj\n<</Type /Pages /Kids [3 0 R 5 0 R] /Count 2>>\nendobj\n";
    size_t at = pdf.find("xref\n0 ");
    at = pdf.find('\n', pdf.find('\n', at) + 1) + 1 + 4 * 20;
    pdf.replace(at, 10, "0000000000");
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    const int before = doc->PageCount();
    const TBytes saved = doc->SaveToBytes();
    EXPECT_EQ(doc->PageCount(), before);
    EXPECT_EQ(TpdfDocument::LoadFromBytes(saved)->PageCount(), before);
    EXPECT_EQ(before, 2);
    EXPECT_TRUE(doc->Repaired());
    // An intact table is not touched.
    auto intact = TpdfDocument::LoadFromBytes(PdfBytes(TwoLevelTree()));
    EXPECT_EQ(intact->PageCount(), 6);
    EXPECT_FALSE(intact->Repaired());
}

TEST(PdfPages, EditsMatchQpdfShowPages)
{
    TTempDir dir;
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(TwoLevelTree()));
    doc->MovePage(0, 5);
    doc->DeletePage(1);
    doc->InsertPage(1, TpdfRect::Create(0, 0, 100, 100));
    std::string file = dir.File("edited.pdf");
    doc->SaveToFile(file);
    TCommandResult check = RunCommand("qpdf --check " + Quote(file));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    TCommandResult pages = RunCommand("qpdf --show-pages " + Quote(file));
    EXPECT_EQ(std::count(pages.Output.begin(), pages.Output.end(), '\n') >= 6, true);
    EXPECT_EQ(RunCommand("qpdf --show-npages " + Quote(file)).Output, "6\n");
    auto back = TpdfDocument::LoadFromBytes(ReadBytes(file));
    EXPECT_EQ(PageTexts(*back), "P1;-;P3;P4;P5;P0;");
}

TEST(PdfPages, ImportCopiesSharedObjectsOnceAndValidatesFirst)
{
    std::string src = BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 50 60]>>",
        "<</Type /Page /Parent 2 0 R /Resources <</Font <</F1 5 0 R>>>> /StructParents 1 /Annots [6 0 R]>>",
        "<</Type /Page /Parent 2 0 R /Resources <</Font <</F1 5 0 R>>>>>>", "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>",
        "<</Type /Annot /Subtype /Text /Rect [0 0 1 1] /P 3 0 R>>"});
    auto source = TpdfDocument::LoadFromBytes(PdfBytes(src));
    TpdfDocument target;
    target.InsertPage(0, TpdfRect::Create(0, 0, 10, 10));
    int before = target.MaxObjectNumber();
    // A bad index changes nothing.
    EXPECT_THROW(target.ImportPages(source.get(), {0, 7}, 0), EpdfError);
    EXPECT_EQ(target.PageCount(), 1);
    EXPECT_EQ(target.MaxObjectNumber(), before);
    EXPECT_EQ(target.ResolveDict(target.Catalog()->Get("Pages"))->IntValue("Count", 0), 1);
    target.ImportPages(source.get(), {0, 1}, 0);
    ASSERT_EQ(target.PageCount(), 3);
    TpdfPage* a = target.GetPage(0);
    TpdfPage* b = target.GetPage(1);
    EXPECT_EQ(a->MediaBox().Top, 60);
    EXPECT_FALSE(a->Dict()->Has("StructParents"));
    TpdfObject* fa = target.DictDict(target.DictDict(a->Dict(), "Resources"), "Font")->Get("F1");
    TpdfObject* fb = target.DictDict(target.DictDict(b->Dict(), "Resources"), "Font")->Get("F1");
    EXPECT_EQ(static_cast<TpdfRef*>(fa)->Num(), static_cast<TpdfRef*>(fb)->Num());
    EXPECT_EQ(target.ResolveDict(target.Catalog()->Get("Pages"))->IntValue("Count", 0), 3);
    // Importing from the document itself.
    target.ImportPages(&target, {0, 2}, -1);
    EXPECT_EQ(target.PageCount(), 5);
    EXPECT_EQ(target.GetPage(4)->MediaBox().Top, 10);
}

TEST(PdfPages, InfoDictionary)
{
    TpdfDocument doc;
    EXPECT_EQ(doc.InfoDict(false), nullptr);
    EXPECT_FALSE(doc.Trailer()->Has("Info"));
    TpdfDict* info = doc.InfoDict(true);
    EXPECT_EQ(doc.InfoDict(true), info);
    EXPECT_TRUE(doc.Trailer()->Has("Info"));
}

}
