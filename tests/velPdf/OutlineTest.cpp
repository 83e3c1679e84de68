/*
 * Exercises the reading and writing of PDF name trees and bookmark outlines on small documents
 * built in memory. The input is bent on purpose: links that loop back, pairs that are incomplete,
 * nesting deeper than the readers follow, so that the expected counts show where reading stops.
 * The writing tests go the other way: they build a tree of items, write it into a document, look
 * at the resulting dictionaries and finally let mutool read the saved file.
 */
#include <gtest/gtest.h>

#include "PdfTestSupport.h"
#include "velPdf/NameTree.h"
#include "velPdf/Outline.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// The expected three entries are (b) 1 and (a) 2 from the root and (a) 9 from object 4. The pair 5
// 3 is dropped because its key is no string, (x) because it has no value, and the kid 3 0 R
// because it is the root again.
TEST(PdfNameTree, ReadLookupBuild)
{
    // Root with /Names of five items (two entries) and a kid that points back to the root.
    std::string pdf = BuildPdf({"<</Type /Catalog /Pages 2 0 R /Names <</Dests 3 0 R>>>>", "<</Type /Pages /Kids [] /Count 0>>",
        "<</Names [(b) 1 (a) 2 5 3 (x)] /Kids [4 0 R 3 0 R]>>", "<</Names [(a) 9]>>"});
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    TpdfDict* root = doc->ResolveDict(doc->DictDict(doc->Catalog(), "Names")->Get("Dests"));
    auto entries = PdfReadNameTree(doc.get(), root);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].KeyText(), "b");
    EXPECT_EQ(entries[2].KeyText(), "a");
    // Both entries with key "a" are kept, and the lookup gives the first in reading order, 2 and
    // not 9. The root's keys stand unsorted (b before a), so a lookup that relied on sorted keys
    // could miss it.
    EXPECT_EQ(doc->ResolveNumber(PdfLookupNameTree(doc.get(), root, PdfBytes("a")), 0), 2);
    EXPECT_EQ(PdfLookupNameTree(doc.get(), root, PdfBytes("zz")), nullptr);
    std::vector<TpdfObjectPtr> values;
    for (int i = 0; i < 4; ++i)
        values.push_back(TpdfNumber::CreateInt(i));
    // Each value has to travel with its key when the keys are sorted: "b" came first with 0 and
    // ends up third, still with 0. Keys order by bytes, a prefix before the longer key.
    auto built = PdfBuildNameTree({PdfBytes("b"), PdfBytes("a"), PdfBytes("ab"), TBytes{0x80}}, std::move(values));
    EXPECT_EQ(built->ToPdfString(), "<</Names [(a) 1 (ab) 2 (b) 0 <80> 3]>>");
    EXPECT_EQ(PdfBuildNameTree({}, {})->ToPdfString(), "<</Names []>>");
    // Bytes compare as unsigned; as signed chars 0x80 would be negative and sort before 0x7F.
    EXPECT_LT(PdfCompareKeys({0x7F}, {0x80}), 0);
    // A chain of 40 nested kids: only 33 levels are read.
    TpdfDocument deep;
    // The top node is owned by the document and each kid by its parent's /Kids array, so the raw
    // pointers used to walk down stay valid after the moves.
    TpdfDict* node = static_cast<TpdfDict*>(deep.GetObject(deep.AddObject(std::make_unique<TpdfDict>())));
    TpdfDict* top = node;
    for (int i = 0; i < 40; ++i) {
        auto names = std::make_unique<TpdfArray>();
        names->Add(std::make_unique<TpdfString>(PdfBytes("k" + std::to_string(i))));
        names->AddInt(i);
        node->Put("Names", std::move(names));
        auto kid = std::make_unique<TpdfDict>();
        TpdfDict* next = kid.get();
        auto kids = std::make_unique<TpdfArray>();
        kids->Add(std::move(kid));
        node->Put("Kids", std::move(kids));
        node = next;
    }
    // Each level holds one entry, so the number of entries is the number of levels read: k0 to
    // k32.
    EXPECT_EQ(PdfReadNameTree(&deep, top).size(), 33u);
}

TEST(PdfOutline, ReadGuardsAndDestinations)
{
    // Objects 5, 6 and 7 are the top items and 8 is the child of 5. The destinations come in three
    // forms: an array with a page reference, a name to be found in the /Dests name tree, and an
    // array with a plain page number.
    std::string pdf = BuildPdf({"<</Type /Catalog /Pages 2 0 R /Outlines 4 0 R /Names <</Dests <</Names [(named) [3 0 R /FitH 500]]>>>>"
                                " /Dests <<>>>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Parent 2 0 R /MediaBox [0 0 600 800]>>",
        "<</Type /Outlines /First 5 0 R /Count 3>>",
        "<</Title (One) /Parent 4 0 R /Next 6 0 R /Dest [3 0 R /XYZ 10 700 null] /F 3 /C [1 0 0.5] /Count 1 /First 8 0 R>>",
        "<</Title (Two) /Parent 4 0 R /Next 7 0 R /Dest (named) /C [1 0 0 1]>>",
        "<</Title (Link) /Parent 4 0 R /Next 5 0 R /A <</S /URI /URI (https://example.org/a)>>>>",
        "<</Title (Child) /Parent 5 0 R /Dest [0 /FitR 1 2 3 4]>>"});
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(pdf));
    auto root = PdfReadOutline(doc.get());
    ASSERT_EQ(root->Children().size(), 3u); // /Next back to the first item ends the chain
    const TpdfOutlineItem& one = *root->Children()[0];
    EXPECT_EQ(one.Title, "One");
    EXPECT_EQ(one.Destination.PageIndex, 0);
    EXPECT_EQ(one.Destination.Top, 700);
    // /F 3 sets both style bits, 1 for italic and 2 for bold; the positive /Count makes the item
    // open.
    EXPECT_TRUE(one.Bold && one.Italic && one.Open);
    EXPECT_EQ(one.Color.size(), 3u);
    ASSERT_EQ(one.Children().size(), 1u);
    EXPECT_EQ(one.Children()[0]->Destination.Kind, "FitR");
    EXPECT_EQ(one.Children()[0]->Destination.Left, 1);
    // /FitR lists left, bottom, right, top, so 1 2 3 4 gives left 1 and top 4.
    EXPECT_EQ(one.Children()[0]->Destination.Top, 4);
    const TpdfOutlineItem& two = *root->Children()[1];
    EXPECT_EQ(two.Destination.Kind, "FitH");
    EXPECT_EQ(two.Destination.Top, 500);
    // Four numbers are no RGB colour, so the whole /C is ignored.
    EXPECT_TRUE(two.Color.empty());
    EXPECT_EQ(root->Children()[2]->Uri, "https://example.org/a");
    EXPECT_EQ(root->Children()[2]->Destination.PageIndex, -1);
    // Seventy levels deep: read to 64.
    TpdfDocument deep;
    deep.InsertPage(0, TpdfRect::Create(0, 0, 10, 10));
    auto tree = std::make_unique<TpdfOutlineItem>("", -1);
    TpdfOutlineItem* at = tree.get();
    for (int i = 0; i < 70; ++i)
        at = at->Add("L" + std::to_string(i), 0, 5);
    PdfWriteOutline(&deep, tree.get());
    int depth = 0;
    auto read = PdfReadOutline(&deep);
    // Follows the first child down to the item without children; the root itself is not counted.
    for (const TpdfOutlineItem* i = read.get(); !i->Children().empty(); i = i->Children()[0].get())
        ++depth;
    EXPECT_EQ(depth, 64);
}

// Written bookmarks as mutool shows them; counts, flags and URI actions.
TEST(PdfOutline, WriteShowsInMutool)
{
    TTempDir dir;
    auto doc = TpdfDocument::LoadFromBytes(ReadBytes(MakeMutoolPdf(dir, "src.pdf", 3)));
    auto root = PdfReadOutline(doc.get());
    EXPECT_TRUE(root->Children().empty());
    TpdfOutlineItem* chapter = root->Add("Kapitel 1", 0, 800);
    chapter->Add("Abschnitt 1.1", 1, 700)->Add("Teil", 1, 600);
    chapter->Add("Abschnitt 1.2", 2, 500)->Add("Teil 2", 2, 400);
    TpdfOutlineItem* link = root->Add("Straße", -1, 0);
    link->Uri = "https://example.org/straße?q=ä";
    link->Bold = true;
    // Page index 99 does not exist in a document of three pages: the item is still written, but
    // without /Dest.
    root->Add("Nirgends", 99, 0);
    chapter->Open = false;
    PdfWriteOutline(doc.get(), root.get());
    TpdfDict* outlines = doc->DictDict(doc->Catalog(), "Outlines");
    EXPECT_EQ(outlines->IntValue("Count", 0), root->Count());
    TpdfDict* first = doc->DictDict(outlines, "First");
    // A closed item counts its two direct children, negated; once opened, below, it counts all
    // four items under it.
    EXPECT_EQ(first->IntValue("Count", 0), -2);
    EXPECT_FALSE(first->Has("F"));
    EXPECT_EQ(doc->DictArray(first, "Dest")->ToPdfString(), "[" + std::to_string(doc->GetPage(0)->Num()) + " 0 R /XYZ null 800 null]");
    TpdfDict* linkDict = doc->DictDict(first, "Next");
    // Bytes beyond ASCII are percent-encoded from their UTF-8 form, ß as C3 9F and ä as C3 A4,
    // while ? and = stay as they are.
    EXPECT_EQ(doc->DictDict(linkDict, "A")->TextValue("URI"), "https://example.org/stra%C3%9Fe?q=%C3%A4");
    EXPECT_FALSE(linkDict->Has("Dest"));
    EXPECT_EQ(linkDict->IntValue("F", 0), 2);
    EXPECT_FALSE(doc->DictDict(linkDict, "Next")->Has("Dest"));
    chapter->Open = true;
    PdfWriteOutline(doc.get(), root.get());
    // Looked up from the catalog again, not through the pointers taken after the first write.
    EXPECT_EQ(doc->DictDict(doc->DictDict(doc->Catalog(), "Outlines"), "First")->IntValue("Count", 0), 4);
    std::string file = dir.File("outline.pdf");
    doc->SaveToFile(file);
    TCommandResult shown = RunCommand("mutool show " + Quote(file) + " outline");
    EXPECT_EQ(shown.ExitCode, 0) << shown.Output;
    for (const char* title : {"Kapitel 1", "Abschnitt 1.1", "Teil 2", "Straße"})
        EXPECT_NE(shown.Output.find(title), std::string::npos) << title << "\n" << shown.Output;
    EXPECT_NE(shown.Output.find("stra%C3%9Fe"), std::string::npos) << shown.Output;
    // An empty root removes the outline.
    TpdfOutlineItem empty("", -1);
    PdfWriteOutline(doc.get(), &empty);
    EXPECT_FALSE(doc->Catalog()->Has("Outlines"));
}

}
