/*
 * Exercises the structure tree of tagged PDFs: reading hostile input, editing, saving, and tying
 * elements to marked content on pages. Small PDFs are put together from object strings by
 * BuildPdf, loaded as a TpdfDocument and wrapped in a TpdfStructTree; Save carries the tree into
 * that document's objects, and SaveToBytes then yields the file. Results are compared as outline
 * strings or as PDF syntax, since both show order and nesting in one line. The later tests hand
 * files to outside readers, so they need qpdf, pdfinfo, soffice and a python3 with pikepdf.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PdfTestSupport.h"
#include "velPdf/StructTree.h"

using namespace velPdf;
using namespace velPdf::Test;

namespace {

// Objects 1 catalog, 2 pages, 3..5 three empty pages; AStruct objects follow from 6, and
// AStructRoot is put into the catalog when not empty.
std::unique_ptr<TpdfDocument> StructDoc(const std::vector<std::string>& AStruct, const std::string& ACatalogExtra = {})
{
    // An object's number is its position in this list plus one. Another fixed object here would
    // shift the references such as "6 0 R" that the tests write by hand.
    std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R " + ACatalogExtra + ">>",
        "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3>>", "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>", "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200]>>"};
    objects.insert(objects.end(), AStruct.begin(), AStruct.end());
    // BuildPdf gets the whole list at once, so the strings in AStruct may refer forward to objects
    // that come later in it.
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects)));
}

// Prints the kids of AElement, not AElement itself, and recurses into elements. An element is
// Type(kids), content is c page:MCID:owner and an object is o page:number. Owner 0 is the page's
// own content, otherwise it is the object number of a form; a page that isn't known prints as -1,
// as in c-1:1:0.
std::string StructOutline(const TpdfStructElement* AElement)
{
    std::ostringstream out;
    for (int i = 0; i < AElement->KidCount(); ++i) {
        const TpdfStructKid* k = AElement->GetKid(i);
        if (i)
            out << ' ';
        if (k->Kind() == skElement)
            out << k->Element()->StructType() << '(' << StructOutline(k->Element()) << ')';
        else if (k->Kind() == skContent)
            out << 'c' << k->PageIndex() << ':' << k->Mcid() << ':' << k->Owner();
        else
            out << 'o' << k->PageIndex() << ':' << k->ObjNum();
    }
    return out.str();
}

TEST(PdfStructTree, NoStructureGivesAnEmptyTree)
{
    auto doc = StructDoc({});
    TpdfStructTree tree(doc.get());
    EXPECT_FALSE(tree.Existed());
    EXPECT_EQ(tree.Root()->KidCount(), 0);
    EXPECT_TRUE(tree.AllElements().empty());
    // The root has no parent and therefore no index. Its depth of 0 makes an element directly
    // below it depth 1.
    EXPECT_EQ(tree.Root()->IndexInParent(), -1);
    EXPECT_EQ(tree.Root()->Depth(), 0);
}

TEST(PdfStructTree, ReadsKidFormsAndSkipsHostileOnes)
{
    // 6 root; 7 P on page 1 with an integer, an MCR with S and Stm 10 (a form), an MCR
    // without Pg, an OBJR of 11 (an annotation); 8 lists itself; 9 is listed by 7 and by 8;
    // the root lists an integer and an MCR.
    auto doc = StructDoc({"<</Type /StructTreeRoot /K [7 0 R 3 <</Type /MCR /Pg 3 0 R /MCID 1>> 8 0 R]>>",
                             "<</S /P /Pg 4 0 R /Alt (alt) /K [2 <</Type /MCR /S /X /Pg 5 0 R /Stm 10 0 R /MCID 4>> "
                             "<</MCID 6.7>> <</Type /OBJR /Obj 11 0 R /Pg 3 0 R>> 9 0 R]>>",
                             "<</S /Div /K [8 0 R 9 0 R]>>", "<</S /Span /K [<</S /Em /K 1>>]>>",
                             "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0>>\nstream\nendstream",
                             "<</Type /Annot /Subtype /Link /Rect [0 0 1 1]>>"},
        "/StructTreeRoot 6 0 R");
    TpdfStructTree tree(doc.get());
    EXPECT_TRUE(tree.Existed());
    // The bare 2 takes its page from the Pg of P, and 6.7 is cut to 6. Em and its Span have no Pg,
    // and the page of the P above them is not passed down, hence c-1. The integer and the MCR
    // directly under the root are dropped without a warning.
    EXPECT_EQ(StructOutline(tree.Root()), "P(c1:2:0 c2:4:10 c1:6:0 o0:11 Span(Em(c-1:1:0))) Div()");
    // The warnings come in reading order: 8 is met again inside itself first, then 9, which P had
    // already taken, so Div ends up empty.
    ASSERT_EQ(tree.Warnings().size(), 2u);
    EXPECT_EQ(tree.Warnings()[0], "Strukturelement 8 mehrfach im Baum (Kreis).");
    EXPECT_EQ(tree.Warnings()[1], "Strukturelement 9 mehrfach im Baum (Kreis).");
    auto all = tree.AllElements();
    // The list is depth first with parents ahead of their kids: P, Span, Em, Div. That order is
    // what makes index 2 the Em written inline in object 9.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]->ObjNum(), 7);
    EXPECT_EQ(all[0]->PageIndex(), 1);
    EXPECT_TRUE(all[0]->HasAlt());
    EXPECT_EQ(all[0]->Alt(), "alt");
    EXPECT_EQ(all[2]->ObjNum(), -1); // a direct element
    // Content is looked up by page, MCID and owner together. MCID 4 on page 2 belongs to form 10,
    // so the same lookup with owner 0 finds nothing below.
    EXPECT_EQ(tree.FindContent(2, 4, 10), all[0]);
    EXPECT_EQ(tree.FindObject(11), all[0]);
    EXPECT_EQ(tree.FindContent(2, 4, 0), nullptr);
}

TEST(PdfStructTree, DeepChainKeeps201Levels)
{
    std::vector<std::string> objs = {"<</Type /StructTreeRoot /K 7 0 R>>"};
    // Element i is object 7 + i and names 8 + i as its kid; the last one, object 211, has no K and
    // ends the chain.
    for (int i = 0; i < 205; ++i)
        objs.push_back("<</S /Div" + (i + 1 < 205 ? " /K " + std::to_string(8 + i) + " 0 R" : std::string()) + ">>");
    auto doc = StructDoc(objs, "/StructTreeRoot 6 0 R");
    TpdfStructTree tree(doc.get());
    // Of the 205 elements the last four are cut off. Reading stops at the first one that is too
    // deep, so there is one warning and not four.
    EXPECT_EQ(tree.AllElements().size(), 201u);
    EXPECT_EQ(tree.AllElements().back()->Depth(), 201);
    ASSERT_EQ(tree.Warnings().size(), 1u);
    EXPECT_EQ(tree.Warnings()[0], "Strukturbaum zu tief verschachtelt.");
}

TEST(PdfStructTree, StandardTypeOf)
{
    // These URIs are compared as text with the NS strings of the objects below, and one of them is
    // repeated there literally.
    const std::string ns17 = "http://iso.org/pdf/ssn", ns20 = "http://iso.org/pdf2/ssn", mathml = "http://www.w3.org/1998/Math/MathML";
    // 7 a namespace mapping by name and by array; 8 the PDF 2.0 namespace with H0 -> P.
    auto doc = StructDoc({"<</Type /StructTreeRoot /RoleMap <</Heading /H1 /A /B /B /A /Para /P /Num 3>> /Namespaces [7 0 R 8 0 R]>>",
                             "<</Type /Namespace /NS (urn:mine) /RoleMapNS <</Box /Div /Hx [/H0 8 0 R] /Bad [/P 9 0 R] /Odd 4>>>>",
                             "<</Type /Namespace /NS (http://iso.org/pdf2/ssn) /RoleMapNS <</H0 /P>>>>", "<</Type /Namespace>>"},
        "/StructTreeRoot 6 0 R");
    TpdfStructTree tree(doc.get());
    // An empty Expected means that no standard type is reached. A and B map to each other, and
    // that circle must end. Without a namespace H7 is no heading, while the PDF 2.0 namespace
    // takes H9 and H12 but not H01. Hx goes to H0 in namespace 8, whose own map leads on to P. Bad
    // points to namespace 9, which has no NS. Heading under the 1.7 namespace shows that the
    // RoleMap serves types without a namespace.
    struct Case {
        std::string Type, Ns, Expected;
    } cases[] = {
        {"Heading", "", "H1"},
        {"A", "", ""},
        {"P", "", "P"},
        {"Num", "", ""},
        {"H7", "", ""},
        {"H9", ns20, "H9"},
        {"H12", ns20, "H12"},
        {"H01", ns20, ""},
        {"Art", ns20, ""},
        {"H0", ns20, "P"},
        {"mfrac", mathml, "mfrac"},
        {"Heading", ns17, ""},
        {"Sect", ns17, "Sect"},
        {"Box", "urn:mine", "Div"},
        {"Hx", "urn:mine", "P"},
        {"Bad", "urn:mine", ""},
        {"Odd", "urn:mine", ""},
        {"Other", "urn:mine", ""},
        {"P", "urn:unknown", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tree.StandardTypeOf(c.Type, c.Ns), c.Expected) << c.Type << " in " << c.Ns;
}

// A tree of Document(P(c0:0 c0:1) Sect(Div(H1()) c2:0) Figure()) over three pages.
struct StructEditFixture {
    // Must be declared before Tree, which is initialised from Doc.get(); members are also
    // destroyed in reverse order, so the document outlives the tree.
    std::unique_ptr<TpdfDocument> Doc = StructDoc({});
    TpdfStructTree Tree{Doc.get()};
    // Plain pointers to elements of Tree, set in the constructor; the fixture does not free them.
    TpdfStructElement *Document, *P, *Sect, *Div, *H1, *Figure;
    StructEditFixture()
    {
        // The last argument is the position among the kids and -1 appends, so the order of these
        // calls is the order in the tree. Div has to be added before the content of Sect to come
        // out as Div(H1()) c2:0.
        Document = Tree.Root()->AddElement("Document", -1);
        P = Document->AddElement("P", -1);
        P->AddContent(0, 0, 0, -1);
        P->AddContent(0, 1, 0, -1);
        Sect = Document->AddElement("Sect", -1);
        Div = Sect->AddElement("Div", -1);
        H1 = Div->AddElement("H1", -1);
        Sect->AddContent(2, 0, 0, -1);
        Figure = Document->AddElement("Figure", -1);
    }
};

TEST(PdfStructTree, EditingMovesAndRemoves)
{
    {
        StructEditFixture f;
        auto extra = f.Document->AddElement("Extra", 1); // Document: P Extra Sect Figure
        // The index counts positions before the element is taken out. Index 3 is where Figure
        // stands in P Extra Sect Figure, so Extra lands in front of Figure, and its own index
        // afterwards is 2.
        extra->MoveTo(f.Document, 3);
        EXPECT_EQ(StructOutline(f.Document), "P(c0:0:0 c0:1:0) Sect(Div(H1()) c2:0:0) Extra() Figure()");
        EXPECT_EQ(extra->IndexInParent(), 2);
    }
    {
        StructEditFixture f;
        const std::string before = StructOutline(f.Tree.Root());
        // A grandchild, a child, the element itself and null are all refused as targets, since the
        // first three would cut a circle off from the root. The tree is compared after each throw,
        // so the next round starts from the same state.
        for (auto target : {f.H1, f.Div, f.Sect, static_cast<TpdfStructElement*>(nullptr)}) {
            EXPECT_THROW(f.Sect->MoveTo(target, 0), EpdfError);
            EXPECT_EQ(StructOutline(f.Tree.Root()), before);
        }
        // The loop above has shown that this call throws, so here the message alone is checked.
        try {
            f.Sect->MoveTo(f.H1, 0);
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), "Ungültiges Ziel für das Strukturelement.");
        }
        // The root can neither be moved nor removed, even though it has the same element type as
        // the others.
        EXPECT_THROW(f.Tree.Root()->MoveTo(f.Document, 0), EpdfError);
        EXPECT_THROW(f.Tree.Root()->Remove(false), EpdfError);
        try {
            f.Tree.Root()->AddContent(0, 9, 0, -1);
            // Reached only if AddContent did not throw; without it the test would pass silently in
            // that case.
            ADD_FAILURE();
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), "Inhalte gehören unter ein Strukturelement, nicht unter die Wurzel.");
        }
        try {
            f.Tree.Root()->AddObject(0, 9, -1);
            ADD_FAILURE();
        } catch (const EpdfError& e) {
            EXPECT_STREQ(e.what(), "Objekte gehören unter ein Strukturelement, nicht unter die Wurzel.");
        }
        EXPECT_EQ(StructOutline(f.Tree.Root()), before);
        // Moving up is allowed: H1 leaves Div, which stays behind empty, and goes in front of
        // Document.
        f.H1->MoveTo(f.Tree.Root(), 0);
        EXPECT_EQ(StructOutline(f.Tree.Root()), "H1() Document(P(c0:0:0 c0:1:0) Sect(Div() c2:0:0) Figure())");
    }
    {
        // Keeping children under another parent: all kids take its place in order.
        StructEditFixture f;
        f.Sect->Remove(true);
        EXPECT_EQ(StructOutline(f.Document), "P(c0:0:0 c0:1:0) Div(H1()) c2:0:0 Figure()");
        // Adopted kids must also get their new Parent, because Depth and IsAncestorOf would
        // otherwise disagree with the kid lists.
        EXPECT_EQ(f.Div->Parent(), f.Document);
    }
    {
        // Keeping children under the root: only the element kids survive.
        StructEditFixture f;
        f.Sect->MoveTo(f.Tree.Root(), -1);
        // The content c2:0:0 is lost here, because the root may not hold content, the same rule by
        // which AddContent refuses it above.
        f.Sect->Remove(true);
        EXPECT_EQ(StructOutline(f.Tree.Root()), "Document(P(c0:0:0 c0:1:0) Figure()) Div(H1())");
    }
    {
        StructEditFixture f;
        // DeleteKid on an element takes the whole subtree along: Div, H1 and c2:0:0 go with Sect,
        // in contrast to Remove(true).
        f.Document->DeleteKid(1);
        EXPECT_EQ(StructOutline(f.Tree.Root()), "Document(P(c0:0:0 c0:1:0) Figure())");
        // The index counts kids of all kinds, so a content kid is deleted in the same way as an
        // element.
        f.P->DeleteKid(0);
        EXPECT_EQ(StructOutline(f.P), "c0:1:0");
    }
}

TEST(PdfStructTree, PagesAttributesAndAncestry)
{
    StructEditFixture f;
    auto e = f.Figure->AddElement("Span", -1);
    // The document has pages 0 to 2, yet index 3 is accepted. A page that does not exist is not
    // noticed when a kid is added; Save is the step that refuses it.
    e->AddContent(3, 0, 0, -1);
    e->AddContent(1, 0, 0, -1);
    e->AddObject(3, 20, -1);
    // Page 3 is used twice and was added first; the result is sorted and free of duplicates.
    EXPECT_EQ(e->Pages(), (std::vector<int32_t>{1, 3}));
    // PageIndex is not the lowest entry of Pages: the first kid added lies on page 3.
    EXPECT_EQ(e->PageIndex(), 3);
    // The pages of the subtree are gathered: 0 from P, 2 from Sect, and 1 and 3 from the Span
    // below Figure.
    EXPECT_EQ(f.Document->Pages(), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_TRUE(f.Sect->IsAncestorOf(f.H1));
    // The relation is strict: an element does not count as its own ancestor.
    EXPECT_FALSE(f.Sect->IsAncestorOf(f.Sect));
    EXPECT_FALSE(f.H1->IsAncestorOf(f.Sect));
    // Counted from the root at 0: Document 1, Sect 2, Div 3, H1 4.
    EXPECT_EQ(f.H1->Depth(), 4);
    EXPECT_EQ(f.Document->Elements().size(), 3u);

    // An A dictionary of owner List on a read element turns into an array of two.
    auto doc = StructDoc({"<</Type /StructTreeRoot /K 7 0 R>>", "<</S /L /A <</O /List /ListNumbering /Disc>>>>"}, "/StructTreeRoot 6 0 R");
    TpdfStructTree tree(doc.get());
    TpdfStructElement* l = tree.AllElements().at(0);
    // The attribute shows up in the dictionary of object 7 at once, without a Save. Layout is a
    // new owner, so the existing dictionary for List becomes the first entry of an array.
    l->SetAttribute("Layout", "Placement", std::make_unique<TpdfName>("Block"));
    EXPECT_EQ(doc->ResolveDict(doc->GetObject(7))->Get("A")->ToPdfString(),
        "[<</O /List/ListNumbering /Disc>> <</O /Layout/Placement /Block>>]");
    // An owner that is already present is reused: the value of ListNumbering is replaced in place,
    // and Width joins Placement in the Layout dictionary. No third dictionary appears.
    l->SetAttribute("List", "ListNumbering", std::make_unique<TpdfName>("Circle"));
    l->SetAttribute("Layout", "Width", TpdfNumber::CreateInt(3));
    EXPECT_EQ(doc->ResolveDict(doc->GetObject(7))->Get("A")->ToPdfString(),
        "[<</O /List/ListNumbering /Circle>> <</O /Layout/Placement /Block/Width 3>>]");
}

// Resolves first, because ToPdfString on a reference gives just "n 0 R". AObj must lead to an
// object, as the result is dereferenced.
std::string StructObj(TpdfDocument* ADoc, TpdfObject* AObj) { return ADoc->Resolve(AObj)->ToPdfString(); }

TEST(PdfStructTree, SaveOfOneElementOnAnUntaggedPage)
{
    auto doc = StructDoc({});
    TpdfStructTree tree(doc.get());
    tree.Root()->AddElement("P", -1)->AddContent(0, 0, 0, -1);
    tree.Save();
    TpdfDict* catalog = doc->Catalog();
    // The tree root has to be an indirect object; the lines below take its number from this
    // reference.
    ASSERT_TRUE(PdfAs<TpdfRef>(catalog->Get("StructTreeRoot")));
    TpdfDict* root = doc->ResolveDict(catalog->Get("StructTreeRoot"));
    int32_t rootNum = PdfAs<TpdfRef>(catalog->Get("StructTreeRoot"))->Num();
    int32_t elemNum = tree.AllElements()[0]->ObjNum();
    EXPECT_EQ(root->Get("K")->ToPdfString(), std::to_string(elemNum) + " 0 R");
    // Nums is a flat list of key and value pairs, so a count of 2 is a single pair.
    TpdfArray* nums = doc->DictArray(doc->DictDict(root, "ParentTree"), "Nums");
    ASSERT_TRUE(nums);
    ASSERT_EQ(nums->Count(), 2);
    EXPECT_EQ(nums->Items(0)->ToPdfString(), "0");
    // The value for a page is an array indexed by MCID. With MCID 0 as the sole sequence it has
    // one entry.
    EXPECT_EQ(StructObj(doc.get(), nums->Items(1)), "[" + std::to_string(elemNum) + " 0 R]");
    // One more than the highest key in use, which is 0 here, so that a later writer can hand out
    // keys without searching the tree.
    EXPECT_EQ(root->IntValue("ParentTreeNextKey", -1), 1);
    // K is the bare integer 0, because the content lies on the page that Pg names and belongs to
    // no form.
    EXPECT_EQ(StructObj(doc.get(), doc->GetObject(elemNum)),
        "<</Type /StructElem/S /P/P " + std::to_string(rootNum) + " 0 R/Pg 3 0 R/K 0>>");
    EXPECT_EQ(doc->GetPage(0)->Dict()->IntValue("StructParents", -1), 0);
    EXPECT_EQ(doc->DictDict(catalog, "MarkInfo")->ToPdfString(), "<</Marked true>>");
    // The same tree reports Existed as true after saving, although the document had no structure
    // when it was read.
    EXPECT_TRUE(tree.Existed());
}

TEST(PdfStructTree, SaveWritesKidsKeysAndNamespaces)
{
    // Page 0 carries StructParents 5; 6 is a form, 7 an annotation with StructParent 5.
    std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 2>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /StructParents 5>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [6 0 R]>>",
        "<</Type /Annot /Subtype /Link /Rect [0 0 10 10] /StructParent 5>>",
        "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Length 0>>\nstream\n\nendstream"};
    // By position in the list, object 5 is the Link annotation and object 6 the form. The number 5
    // thus occurs twice: as an object number, and as the key that page 0 and the annotation both
    // claim.
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects)));
    TpdfStructTree tree(doc.get());
    auto p = tree.Root()->AddElement("P", -1);
    // MCID 0 is used three times and told apart by page and owner. Leaving out MCID 1 on page 0
    // makes the gap that has to show as null in the parent tree.
    p->AddContent(0, 0, 0, -1);
    p->AddContent(0, 2, 0, -1);
    p->AddContent(1, 0, 0, -1);
    p->AddContent(1, 0, 6, -1);
    // Sets the flag but no text. An alternate text that is present but empty is kept apart from
    // none at all, and is written as "()".
    p->SetHasAlt(true);
    p->SetId("p1");
    p->SetNamespace("urn:new");
    auto link = tree.Root()->AddElement("Link", -1);
    // The second argument is an object number, here that of the annotation, and not a key of the
    // parent tree.
    link->AddObject(1, 5, -1);
    tree.RoleMap()["Para"] = "P";
    tree.Save();
    int32_t pNum = p->ObjNum(), linkNum = link->ObjNum();
    std::string pr = std::to_string(pNum) + " 0 R";
    TpdfDict* pd = doc->ResolveDict(doc->GetObject(pNum));
    TpdfDict* root = doc->ResolveDict(doc->Catalog()->Get("StructTreeRoot"));
    int32_t nsNum = PdfAs<TpdfRef>(pd->Get("NS"))->Num();
    // Pg is page 0, so its sequences are written as bare integers. Those on page 1 need an MCR
    // with their own Pg, and the one inside the form also needs Stm.
    EXPECT_EQ(pd->Get("K")->ToPdfString(), "[0 2 <</Type /MCR/Pg 4 0 R/MCID 0>> <</Type /MCR/Pg 4 0 R/Stm 6 0 R/MCID 0>>]");
    EXPECT_EQ(pd->Get("Alt")->ToPdfString(), "()");
    EXPECT_EQ(StructObj(doc.get(), pd->Get("NS")), "<</Type /Namespace/NS (urn:new)>>");
    EXPECT_EQ(root->Get("Namespaces")->ToPdfString(), "[" + std::to_string(nsNum) + " 0 R]");
    EXPECT_EQ(doc->ResolveDict(doc->GetObject(linkNum))->Get("K")->ToPdfString(), "<</Type /OBJR/Pg 4 0 R/Obj 5 0 R>>");
    // Page 0 keeps 5; the annotation's 5 is taken, so it and the others get keys from 6.
    EXPECT_EQ(doc->GetPage(0)->Dict()->IntValue("StructParents", -1), 5);
    TpdfDict* annot = doc->ResolveDict(doc->GetObject(5));
    TpdfDict* form = doc->ResolveStream(doc->GetObject(6))->Dict();
    int64_t pageKey1 = doc->GetPage(1)->Dict()->IntValue("StructParents", -1);
    int64_t formKey = form->IntValue("StructParents", -1);
    int64_t annotKey = annot->IntValue("StructParent", -1);
    // Compared as a set: the three keys must be new and distinct, but which object gets which one
    // is left open.
    EXPECT_EQ((std::set<int64_t>{pageKey1, formKey, annotKey}), (std::set<int64_t>{6, 7, 8}));
    EXPECT_EQ(root->IntValue("ParentTreeNextKey", -1), 9);
    TpdfArray* nums = doc->DictArray(doc->DictDict(root, "ParentTree"), "Nums");
    // Four keys with one value each: page 0, page 1, the form and the annotation.
    ASSERT_EQ(nums->Count(), 8);
    std::map<int64_t, std::string> entries;
    // The value for an annotation refers straight to its element, while the value for a page or
    // form refers to an array. The number is therefore compared with linkNum first, and other
    // values are printed as the object they lead to.
    for (int i = 0; i < nums->Count(); i += 2)
        entries[PdfAs<TpdfNumber>(nums->Items(i))->IntValue()] =
            PdfAs<TpdfRef>(nums->Items(i + 1))->Num() == linkNum ? "link" : StructObj(doc.get(), nums->Items(i + 1));
    // The index is the MCID: 0 and 2 lead to P, and the unused 1 is null, so that the 2 keeps its
    // place.
    EXPECT_EQ(entries[5], "[" + pr + " null " + pr + "]");
    EXPECT_EQ(entries[pageKey1], "[" + pr + "]");
    EXPECT_EQ(entries[formKey], "[" + pr + "]");
    EXPECT_EQ(entries[annotKey], "link");
    EXPECT_EQ(root->Get("RoleMap")->ToPdfString(), "<</Para /P>>");
    EXPECT_EQ(doc->DictArray(root->Get("IDTree") ? PdfAs<TpdfDict>(root->Get("IDTree")) : nullptr, "Names")->ToPdfString(),
        "[(p1) " + pr + "]");

    // A second save keeps every key; removing an element deletes its object then.
    tree.Save();
    EXPECT_EQ(doc->GetPage(1)->Dict()->IntValue("StructParents", -1), pageKey1);
    EXPECT_EQ(form->IntValue("StructParents", -1), formKey);
    EXPECT_EQ(annot->IntValue("StructParent", -1), annotKey);
    link->Remove(false);
    tree.Save();
    // linkNum was read before the removal, so the check does not go through the removed element.
    EXPECT_EQ(doc->ResolveDict(doc->GetObject(linkNum)), nullptr);
    // With one kid left, K is a single reference instead of an array.
    EXPECT_EQ(root->Get("K")->ToPdfString(), pr);

    // Independent readers accept the saved file and see the tree.
    TTempDir dir;
    WriteBytes(dir.File("s.pdf"), doc->SaveToBytes());
    // qpdf exits with 0 when it finds neither errors nor warnings.
    auto check = RunCommand("qpdf --check " + Quote(dir.File("s.pdf")));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    auto info = RunCommand("pdfinfo -struct " + Quote(dir.File("s.pdf")));
    EXPECT_NE(info.Output.find("P <p1> (block)"), std::string::npos) << info.Output;
}

// Every object of the document as syntax, "-" for a free number.
std::string StructObjectDump(TpdfDocument* ADoc)
{
    // Runs over numbers up to the maximum, so a newly allocated object adds a line and a deleted
    // one turns into "-". Two equal dumps therefore mean that no object was added, removed or
    // changed in between.
    std::string out;
    for (int32_t i = 1; i <= ADoc->MaxObjectNumber(); ++i) {
        TpdfObject* o = ADoc->GetObject(i);
        out += std::to_string(i) + ": " + (o ? o->ToPdfString() : std::string("-")) + "\n";
    }
    return out;
}

TEST(PdfStructTree, SaveRefusesAKidOnAMissingPageBeforeTouchingAnything)
{
    // Object 7 has its content on page index 2, which is deleted below. Object 8 uses page 0 and
    // serves as the element that waits for deletion.
    auto doc = StructDoc({"<</Type /StructTreeRoot /K [7 0 R 8 0 R]>>", "<</S /P /Pg 5 0 R /K 0>>", "<</S /Old /Pg 3 0 R /K 0>>"},
        "/StructTreeRoot 6 0 R");
    TpdfStructTree tree(doc.get());
    tree.Root()->Elements()[1]->Remove(false); // 8 waits for deletion
    tree.Root()->AddElement("New", -1)->AddContent(0, 1, 0, -1);
    doc->DeletePage(2); // the page of 7's content kid
    // Taken after the edits and the page deletion, so a difference could come from Save alone.
    const std::string before = StructObjectDump(doc.get());
    EXPECT_THROW(tree.Save(), EpdfError);
    // Save has to check all kids before its first write. Otherwise object 8 would already be gone,
    // or New would already have an object, when the exception comes.
    EXPECT_EQ(StructObjectDump(doc.get()), before);
    // So does an MCID whose parent-tree array would not fit in memory.
    tree.Root()->Elements()[1]->AddContent(0, 820000000, 0, -1);
    EXPECT_THROW(tree.Save(), EpdfError);
    EXPECT_EQ(StructObjectDump(doc.get()), before);
    // New is element 1, since Old has left the list. Its kid 1 is the huge MCID; the first content
    // stays.
    tree.Root()->Elements()[1]->DeleteKid(1);
    // Once the kid is gone the same tree saves, and the waiting deletion happens then.
    tree.Root()->Elements()[0]->DeleteKid(0);
    tree.Save();
    // The number is free after the save, so New has not been given it either.
    EXPECT_EQ(doc->GetObject(8), nullptr);
    EXPECT_EQ(tree.AllElements().size(), 2u);
}


// Page 0: graphics in sequences (a scaled rectangle, one outside, BMC nested in 3, an image,
// a clipping path, a keyed form, an unkeyed form, a form that draws itself, a large
// rectangle around the first); page 1: text "ab" and "cd"; page 2: MCIDs 0 to 4.
std::unique_ptr<TpdfDocument> StructContentDoc()
{
    // Takes Length from the data itself, so a content string can be edited without adjusting a
    // number.
    auto stream = [](const std::string& ADict, const std::string& AData) {
        return "<<" + ADict + " /Length " + std::to_string(AData.size()) + ">>\nstream\n" + AData + "\nendstream";
    };
    // MCID 6 is given through the name /Props6, which is looked up in the page's Properties,
    // instead of an inline dictionary. The rectangle at 20 20 lies in no sequence and must not
    // turn up in any bounds.
    std::string page0 = "q 2 0 0 2 5 5 cm /P <</MCID 0>> BDC 0 0 10 10 re f EMC Q\n"
                        "20 20 5 5 re f\n"
                        "/P <</MCID 3>> BDC /Span BMC 50 50 10 10 re f EMC EMC\n"
                        "/P <</MCID 1>> BDC q 100 0 0 50 10 20 cm /Im1 Do Q EMC\n"
                        "/P <</MCID 2>> BDC 0 0 500 500 re n EMC\n"
                        "/P <</MCID 4>> BDC /Fm1 Do EMC\n"
                        "/P <</MCID 5>> BDC /Fm2 Do EMC\n"
                        "/P /Props6 BDC /Fm3 Do EMC\n"
                        "/P <</MCID 7>> BDC 0 0 100 100 re f EMC\n";
    // The two texts are 100 units apart on one line, and each is its own sequence within the same
    // BT and ET.
    std::string page1 = "BT /F1 12 Tf 10 100 Td /P <</MCID 0>> BDC (ab) Tj EMC 100 0 Td /P <</MCID 1>> BDC (cd) Tj EMC ET\n";
    std::string page2;
    for (int i = 0; i < 5; ++i)
        page2 += "/P <</MCID " + std::to_string(i) + ">> BDC 0 0 1 1 re f EMC\n";
    // By position, object 6 is the content of page 0, 7 the image, 8 the keyed form, 9 the unkeyed
    // form, 10 the form that draws itself, 11 the content of page 1, 12 the font and 13 the
    // content of page 2. Moving an entry breaks the references and the owner number 8 used in the
    // tests.
    std::vector<std::string> objects = {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 6 0 R /Resources <</XObject <</Im1 7 0 R /Fm1 8 0 R "
        "/Fm2 9 0 R /Fm3 10 0 R>> /Properties <</Props6 <</MCID 6>>>>>>>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 11 0 R /Resources <</Font <</F1 12 0 R>>>>>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 13 0 R>>", stream("", page0),
        stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", "\x80"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /StructParents 3", "/P <</MCID 0>> BDC 0 0 1 1 re f EMC"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 3 3 re f"),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 1 0] /Resources <</XObject <</Fm3 10 0 R>>>>",
            "/Fm3 Do 0 0 1 1 re f"),
        stream("", page1), "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>", stream("", page2)};
    return TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf(objects)));
}

// Default stream formatting prints whole numbers without decimals and rounds to six digits, so
// tiny arithmetic errors do not upset the comparison.
std::string StructRectText(const TpdfRect& R)
{
    std::ostringstream out;
    out << R.Left << ' ' << R.Bottom << ' ' << R.Right << ' ' << R.Top;
    return out.str();
}

TEST(PdfStructTree, MarkedContentAreasOfAPage)
{
    auto doc = StructContentDoc();
    TpdfStructTree tree(doc.get());
    // A content key holds the owner in the upper 32 bits and the MCID in the lower ones, so this
    // is MCID 0 of form 8. Keys of the page itself equal the MCID.
    int64_t form = int64_t(8) << 32;
    // 2 and 4 are missing because nothing is painted under them on the page's account: one path
    // ends unpainted, and the keyed form counts for itself.
    EXPECT_EQ(tree.ContentKeys(0), (std::vector<int64_t>{0, 1, 3, 5, 6, 7, form}));
    // For MCID 0 the corner 10 becomes 2 * 10 + 5 = 25. The image runs from 10 to 10 + 100 and
    // from 20 to 20 + 50. The unkeyed form yields 3 by 3 although its BBox is 1 by 1, so the BBox
    // does not clip. The form that draws itself moves one to the right per level: the first square
    // spans 1 to 2, the twelfth 12 to 13, together 1 to 13.
    struct Case {
        int32_t Mcid, Owner;
        std::string Bounds;
    } cases[] = {
        {0, 0, "5 5 25 25"},     // the rectangle through the CTM
        {3, 0, "50 50 60 60"},   // BMC content belongs to the enclosing MCID
        {1, 0, "10 20 110 70"},  // an image's unit square
        {2, 0, "0 0 0 0"},       // a path ended by n
        {4, 0, "0 0 0 0"},       // the keyed form's content has its own owner
        {0, 8, "0 0 1 1"},       //
        {5, 0, "0 0 3 3"},       // an unkeyed form adds to the enclosing sequence
        {6, 0, "1 0 13 1"},      // twelve levels of the form that draws itself
        {9, 0, "0 0 0 0"},       // unused
    };
    for (const Case& c : cases)
        EXPECT_EQ(StructRectText(tree.ContentBounds(0, c.Mcid, c.Owner)), c.Bounds) << c.Mcid << '/' << c.Owner;
    EXPECT_EQ(tree.ContentText(0, 0, 0), "");
    EXPECT_EQ(tree.ContentText(0, 9, 0), "");
    // Cutting off the form that draws itself after twelve levels is not reported.
    EXPECT_TRUE(tree.Warnings().empty());
    // A page index beyond the document gives an empty list and no exception.
    EXPECT_TRUE(tree.ContentKeys(7).empty());

    auto doc2 = StructContentDoc();
    TpdfStructTree tree2(doc2.get());
    auto outer = tree2.Root()->AddElement("Sect", -1);
    outer->AddContent(0, 7, 0, -1);
    auto inner = outer->AddElement("P", -1);
    inner->AddContent(0, 0, 0, -1);
    auto image = outer->AddElement("Figure", -1);
    image->AddContent(0, 1, 0, -1);
    image->AddObject(0, 3, -1); // the page: its dictionary has no Rect
    // The point lies both in MCID 7 (0 to 100) of the Sect and in MCID 0 (5 to 25) of the P inside
    // it; the inner element wins. The image starts at a height of 20 and is not hit.
    EXPECT_EQ(tree2.ElementAt(0, {10, 10}), inner);
    // The image ends at a height of 70, so the large rectangle of the Sect alone covers this
    // point.
    EXPECT_EQ(tree2.ElementAt(0, {90, 90}), outer);
    EXPECT_EQ(tree2.ElementAt(0, {300, 300}), nullptr);
    // The bounds take in the subtree: 0 to 100 from the Sect itself, widened to 110 by the image
    // of the Figure.
    EXPECT_EQ(StructRectText(tree2.ElementBounds(outer, 0)), "0 0 110 100");
    EXPECT_EQ(StructRectText(tree2.ElementBounds(image, 0)), "10 20 110 70");
    // An element with nothing on the page asked for has an empty rectangle at the origin.
    EXPECT_EQ(StructRectText(tree2.ElementBounds(image, 1)), "0 0 0 0");
}

TEST(PdfStructTree, ElementTextAndNextMcid)
{
    auto doc = StructContentDoc();
    TpdfStructTree tree(doc.get());
    auto p = tree.Root()->AddElement("P", -1);
    p->AddContent(1, 0, 0, -1);
    p->AddContent(1, 1, 0, -1);
    EXPECT_EQ(tree.ContentText(1, 0, 0), "ab");
    // The texts of the two sequences are joined with a space that neither of them contains.
    EXPECT_EQ(tree.ElementText(p, 0), "ab cd");
    EXPECT_EQ(tree.ElementText(tree.Root(), 0), "ab cd");
    auto logo = tree.Root()->AddElement("Figure", -1);
    // The same sequence already belongs to p; AddContent accepts it a second time. ActualText then
    // takes the place of the text "ab" found on the page.
    logo->AddContent(1, 0, 0, -1);
    logo->SetActualText("Logo");
    EXPECT_EQ(tree.ElementText(logo, 0), "Logo");
    // A limit of 0 means the full text. With a limit of 3, three characters are kept and the
    // ellipsis comes on top of them.
    EXPECT_EQ(tree.ElementText(logo, 3), "Log\u2026");
    auto spaced = tree.Root()->AddElement("Span", -1);
    // "x " already ends in a space, so none is added before the next part, and both kinds of line
    // break turn into one space.
    spaced->AddElement("Span", -1)->SetActualText("x ");
    spaced->AddElement("Span", -1)->SetActualText("y\r\nz\nw");
    EXPECT_EQ(tree.ElementText(spaced, 0), "x y z w");

    auto e = tree.Root()->AddElement("P", -1);
    e->AddContent(2, 7, 0, -1);
    // The page content uses 0 to 4 and the tree names 7, so the next free number is 8: both
    // sources count, even when the sequence does not exist on the page.
    EXPECT_EQ(tree.NextMcid(2, 0), 8);
    // Numbers are counted per owner, and nothing is known under owner 12, so it starts at 0.
    EXPECT_EQ(tree.NextMcid(2, 12), 0);
    EXPECT_EQ(tree.NextMcid(1, 0), 2);
    TBytes more = PdfBytes("/P <</MCID 20>> BDC 0 0 1 1 re f EMC");
    doc->GetPage(2)->AddContent(more, false);
    // The page is analysed once and the result kept, so the new MCID 20 is not seen yet. After
    // changing a page's content, InvalidateContent has to be called, or NextMcid may hand out a
    // number that is already in use.
    EXPECT_EQ(tree.NextMcid(2, 0), 8);
    tree.InvalidateContent(2);
    EXPECT_EQ(tree.NextMcid(2, 0), 21);
}


// One line per element of `pdfinfo -struct-text`, or of `velpdf struct`: depth, type and
// the text of its subtree with white space collapsed.
std::vector<std::string> StructPeerLines(const std::string& AOutput, bool AFromPdfinfo)
{
    // Leading white space is dropped because out is still empty then, and a trailing space is
    // removed at the end. This lets two tools that break lines differently compare as equal.
    auto collapse = [](const std::string& AText) {
        std::string out;
        for (char c : AText) {
            bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
            if (space) {
                if (!out.empty() && out.back() != ' ')
                    out += ' ';
            } else {
                out += c;
            }
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        return out;
    };
    std::vector<std::string> lines;
    std::istringstream in(AOutput);
    std::string line;
    // The lines of velpdf are split at tabs: field 0 is the depth, 2 the type and 4 the text.
    // getline yields no field after a final tab, so an element without text may have fewer than
    // five.
    if (!AFromPdfinfo) {
        while (std::getline(in, line)) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            std::string part;
            while (std::getline(fields, part, '\t'))
                f.push_back(part);
            if (f.size() >= 3)
                lines.push_back(f[0] + " " + f[2] + " " + collapse(f.size() > 4 ? f[4] : std::string()));
        }
        return lines;
    }
    struct Open {
        size_t Indent;
        std::string Head, Text;
    };
    // A stack of the elements enclosing the current line, as indices into all. Pointers would not
    // do, because push_back can move the entries.
    std::vector<size_t> openIndex;
    std::vector<Open> all;
    while (std::getline(in, line)) {
        size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos)
            continue;
        std::string body = line.substr(indent);
        if (body.front() == '"') {
            // A text at an element's own indent belongs to its parent ("." after a link).
            while (!openIndex.empty() && all[openIndex.back()].Indent >= indent)
                openIndex.pop_back();
            std::string text = body.substr(1, body.size() - 2);
            // The text goes to each open ancestor as well, since a line of velpdf carries the text
            // of the whole subtree.
            for (size_t k : openIndex)
                all[k].Text += (all[k].Text.empty() ? "" : " ") + text;
            continue;
        }
        // Attribute lines ("/Placement /Block") and object references ("Object 32 0")
        // are not elements.
        if (body.front() == '/' || body.rfind("Object ", 0) == 0)
            continue;
        // An element at the same or a smaller indent closes those before it, which leaves the
        // parent on top of the stack.
        while (!openIndex.empty() && all[openIndex.back()].Indent >= indent)
            openIndex.pop_back();
        // The type ends at the first space or colon, so "P <p1> (block)" gives P.
        std::string type = body.substr(0, body.find_first_of(" :"));
        // pdfinfo indents by two spaces per level, so an indent of 4 is depth 3, with the topmost
        // element at 1 as in velpdf.
        all.push_back({indent, std::to_string(indent / 2 + 1) + " " + type, ""});
        openIndex.push_back(all.size() - 1);
    }
    for (const Open& o : all)
        lines.push_back(o.Head + " " + collapse(o.Text));
    return lines;
}

// A tagged page: Document(H1 by role map, P with two sequences, Figure with Alt,
// L(LI by role map)), Helvetica text.
std::string StructTaggedPdf()
{
    std::string content = "BT /F1 18 Tf 50 500 Td /H1 <</MCID 0>> BDC (Chapter one) Tj EMC ET\n"
                          "BT /F1 12 Tf 50 450 Td /P <</MCID 1>> BDC (Hello tagged) Tj EMC 0 -14 Td /P <</MCID 2>> BDC (world) Tj EMC ET\n"
                          "/Figure <</MCID 3>> BDC 50 300 100 50 re f EMC\n"
                          "BT /F1 12 Tf 50 200 Td /Span <</MCID 4>> BDC (item) Tj EMC ET\n";
    // By position, 5 is the tree root, 6 Document, 7 Heading, 8 P, 9 Figure, 11 the parent tree,
    // 12 L and 13 Item. In the Nums array the place is the MCID, so 8 is listed twice, for MCID 1
    // and 2.
    return BuildPdf({"<</Type /Catalog /Pages 2 0 R /StructTreeRoot 5 0 R /MarkInfo <</Marked true>>>>",
        "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 600 600] /Contents 4 0 R /Resources <</Font <</F1 10 0 R>>>> /StructParents 0>>",
        "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "\nendstream",
        "<</Type /StructTreeRoot /K 6 0 R /ParentTree 11 0 R /RoleMap <</Heading /H1 /Item /LI>>>>",
        "<</Type /StructElem /S /Document /P 5 0 R /K [7 0 R 8 0 R 9 0 R 12 0 R]>>",
        "<</Type /StructElem /S /Heading /P 6 0 R /Pg 3 0 R /K 0>>", "<</Type /StructElem /S /P /P 6 0 R /Pg 3 0 R /K [1 2]>>",
        "<</Type /StructElem /S /Figure /P 6 0 R /Pg 3 0 R /Alt (A logo) /K 3>>",
        "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding>>",
        "<</Nums [0 [7 0 R 8 0 R 8 0 R 9 0 R 13 0 R]]>>", "<</Type /StructElem /S /L /P 6 0 R /K 13 0 R>>",
        "<</Type /StructElem /S /Item /P 12 0 R /Pg 3 0 R /K 4>>"});
}

TEST(PdfStructTree, StructVerbAgreesWithPdfinfo)
{
    std::string pdf = StructTaggedPdf();
    TTempDir dir;
    WriteText(dir.File("t.pdf"), pdf);
    auto ours = RunCommand(Quote(VelPdf()) + " struct " + Quote(dir.File("t.pdf")));
    ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
    auto theirs = RunCommand("pdfinfo -struct-text " + Quote(dir.File("t.pdf")));
    ASSERT_EQ(theirs.ExitCode, 0) << theirs.Output;
    auto mine = StructPeerLines(ours.Output, false);
    EXPECT_EQ(mine, StructPeerLines(theirs.Output, true)) << ours.Output << "\n" << theirs.Output;
    // Two empty lists would be equal too, so the count is fixed here. The line below also shows
    // that the type is printed after the role map: H1, not Heading.
    ASSERT_EQ(mine.size(), 6u);
    EXPECT_EQ(mine[1], "2 H1 Chapter one");
}


std::string StructBase64Decode(const std::string& AText)
{
    static const std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (char c : AText) {
        size_t v = chars.find(c);
        // Characters outside the alphabet, such as the padding "=" and line breaks, are skipped.
        if (v == std::string::npos)
            continue;
        buffer = (buffer << 6) | uint32_t(v);
        bits += 6;
        // A byte is complete once eight bits have gathered. For "TQ==", T is 19 and Q is 16, which
        // makes the 12 bits 010011010000; the upper eight are 77, the letter M, and the four left
        // over are never written. Old bits are shifted out of the unsigned buffer without harm.
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

// Checks a saved file through qpdf's view of its objects: every MCID in the content of a
// page or form that carries StructParents, and every StructParent, leads through the
// parent tree to an element whose K names it. Returns the problems found.
std::vector<std::string> StructCheckParentTree(const std::string& AFile, int& AChecked)
{
    auto dump = RunCommand("qpdf --json=2 --json-key=qpdf --json-stream-data=inline --decode-level=generalized " + Quote(AFile));
    // Version 2 of qpdf's JSON holds a header at index 0 and the objects at index 1, under keys
    // such as "obj:7 0 R" and "trailer". Stream data is base64.
    auto objs = nlohmann::json::parse(dump.Output)["qpdf"][1];
    auto obj = [&](const nlohmann::json& ARef) -> nlohmann::json {
        // References are strings in this JSON; other values are returned as they are, so callers
        // need not know whether an entry is direct or indirect. A missing object becomes null.
        if (!ARef.is_string())
            return ARef;
        std::string key = "obj:" + ARef.get<std::string>();
        if (!objs.contains(key))
            return nullptr;
        const auto& o = objs[key];
        return o.contains("value") ? o["value"] : o["stream"];
    };
    std::vector<std::string> problems;
    auto catalog = obj(objs["trailer"]["value"]["/Root"]);
    auto root = obj(catalog["/StructTreeRoot"]);
    auto nums = obj(obj(root["/ParentTree"])["/Nums"]);
    auto entry = [&](int64_t AKey) -> nlohmann::json {
        // Reads the Nums at the top of the parent tree and does not go into Kids, which fits the
        // flat tree that Save writes in these tests.
        for (size_t i = 0; i + 1 < nums.size(); i += 2)
            if (nums[i].get<int64_t>() == AKey)
                return nums[i + 1];
        return nullptr;
    };
    // Does element AElem name (MCID, owner reference) or the OBJR of AObj in its K?
    auto names = [&](const nlohmann::json& AElem, int AMcid, const std::string& AStm, const std::string& AObj) {
        // K may be a single kid or an array; both are brought into one list.
        auto k = AElem["/K"];
        std::vector<nlohmann::json> kids;
        if (k.is_array())
            kids.assign(k.begin(), k.end());
        else
            kids.push_back(k);
        for (const auto& kid : kids) {
            // A bare integer can stand for page content alone, so it does not count when a form is
            // the owner.
            if (AObj.empty() && AStm.empty() && kid.is_number_integer() && kid.get<int>() == AMcid)
                return true;
            if (!kid.is_object())
                continue;
            // A missing Stm reads as an empty string. Page content, where AStm is empty, thus
            // matches an MCR without Stm, and form content needs its own reference there.
            if (AObj.empty() && kid.value("/MCID", -1) == AMcid && kid.value("/Stm", std::string()) == AStm)
                return true;
            if (!AObj.empty() && kid.value("/Obj", std::string()) == AObj)
                return true;
        }
        return false;
    };
    for (auto it = objs.begin(); it != objs.end(); ++it) {
        if (it.key().rfind("obj:", 0) != 0)
            continue;
        // Leaves "7 0 R", the same spelling that Stm and Obj use, so the two can be compared as
        // text.
        std::string ref = it.key().substr(4);
        const auto& o = it.value();
        bool isStream = o.contains("stream");
        const auto& dict = isStream ? o["stream"]["dict"] : o["value"];
        if (!dict.is_object())
            continue;
        if (dict.contains("/StructParent")) {
            // For StructParent the entry has to be the reference to the element itself, not an
            // array. The string test comes first, so names sees a resolved element alone.
            auto target = entry(dict["/StructParent"].get<int64_t>());
            if (!target.is_string() || !names(obj(target), -1, {}, ref))
                problems.push_back("StructParent of " + ref);
            ++AChecked;
        }
        if (!dict.contains("/StructParents"))
            continue;
        std::string content;
        if (isStream) {
            content = StructBase64Decode(o["stream"]["data"].get<std::string>());
        } else if (dict.contains("/Contents")) {
            // Contents may be one stream or several. They are joined with a line break so that
            // tokens at the seams do not run together.
            auto c = dict["/Contents"];
            std::vector<nlohmann::json> parts = c.is_array() ? std::vector<nlohmann::json>(c.begin(), c.end()) : std::vector<nlohmann::json>{c};
            for (const auto& part : parts)
                content += StructBase64Decode(obj(part)["data"].get<std::string>()) + "\n";
        }
        auto list = obj(entry(dict["/StructParents"].get<int64_t>()));
        std::smatch m;
        std::string rest = content;
        while (std::regex_search(rest, m, std::regex("/MCID\\s+(\\d+)"))) {
            // The number must be read before rest is overwritten, because the match points into
            // that string.
            int mcid = std::stoi(m[1]);
            rest = m.suffix();
            // Counts what was looked at, so that a caller can tell "no problems" from "nothing
            // checked". It adds to the caller's value and does not reset it.
            ++AChecked;
            // A gap in the array is null and not a string, so an MCID that leads nowhere is
            // reported here.
            if (!list.is_array() || mcid >= int(list.size()) || !list[mcid].is_string()) {
                problems.push_back("MCID " + std::to_string(mcid) + " of " + ref + " has no parent");
                continue;
            }
            if (!names(obj(list[mcid]), mcid, isStream ? ref : std::string(), {}))
                problems.push_back("MCID " + std::to_string(mcid) + " of " + ref + ": element does not name it");
        }
    }
    return problems;
}

TEST(PdfStructTree, EditedTreeSavesForIndependentReaders)
{
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(StructTaggedPdf()));
    // A second page with a tagged rectangle, a link annotation and a keyed form.
    TpdfPage* page2 = doc->InsertPage(1, TpdfRect::Create(0, 0, 600, 600));
    auto form = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), PdfBytes("/P <</MCID 0>> BDC 0 0 5 5 re f EMC"));
    form->Dict()->PutName("Type", "XObject");
    form->Dict()->PutName("Subtype", "Form");
    form->Dict()->Put("BBox", TpdfRect::Create(0, 0, 5, 5).ToArray());
    // The form brings its own key, which lies far above those in use; it must survive both saves
    // below.
    form->Dict()->PutInt("StructParents", 40);
    // Ownership passes to the document here, so the dictionary is filled in beforehand and later
    // access goes through formNum.
    int32_t formNum = doc->AddObject(std::move(form));
    auto xobjects = std::make_unique<TpdfDict>();
    xobjects->PutRef("Fm1", formNum, 0);
    page2->ResourcesForWrite()->Put("XObject", std::move(xobjects));
    // The form is drawn outside the page's sequence and has an MCID 0 of its own, which is told
    // apart from the page's by the owner. The tree is built after this, so no InvalidateContent is
    // needed.
    page2->AddContent(PdfBytes("/P <</MCID 0>> BDC 10 10 50 50 re f EMC /Fm1 Do"), false);
    auto annot = std::make_unique<TpdfDict>();
    annot->PutName("Type", "Annot");
    annot->PutName("Subtype", "Link");
    annot->Put("Rect", TpdfRect::Create(10, 10, 60, 60).ToArray());
    int32_t annotNum = doc->AddObject(std::move(annot));
    page2->Annotations(true)->Add(std::make_unique<TpdfRef>(annotNum, 0));

    TpdfStructTree tree(doc.get());
    // A snapshot of pointers from before the edits, which is why the indices below still hold
    // after Figure has been moved.
    auto all = tree.AllElements();
    ASSERT_EQ(all.size(), 6u); // Document, Heading, P, Figure, L, Item
    TpdfStructElement *document = all[0], *p = all[2], *figure = all[3];
    figure->MoveTo(document, 0);
    p->Remove(true); // its sequences now belong to the document element
    EXPECT_EQ(tree.NextMcid(1, 0), 1);
    auto added = document->AddElement("Sect", -1);
    added->AddContent(1, 0, 0, -1);
    added->AddContent(1, 0, formNum, -1);
    added->SetId("sect-1");
    added->SetNamespace("http://iso.org/pdf2/ssn");
    auto link = added->AddElement("Link", -1);
    link->AddObject(1, annotNum, -1);
    tree.Save();

    TTempDir dir;
    std::string file = dir.File("edited.pdf");
    WriteBytes(file, doc->SaveToBytes());
    auto check = RunCommand("qpdf --check " + Quote(file));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    // Expected is Figure first, no P any more, and the new Sect last. The mapped names H1 and LI
    // stand where the tree says Heading and Item.
    auto info = RunCommand("pdfinfo -struct " + Quote(file));
    // (the full save renumbers objects)
    EXPECT_TRUE(std::regex_match(info.Output,
        std::regex("Document\n  Figure\n  H1 \\(block\\)\n  L \\(block\\)\n    LI \\(block\\)\n  Sect <sect-1>\n    Link \\(inline\\)\n      Object [0-9]+ 0\n")))
        << info.Output;
    int checked = 0;
    EXPECT_EQ(StructCheckParentTree(file, checked), std::vector<std::string>{});
    EXPECT_EQ(checked, 8); // five sequences on page 1, the rectangle and the form's on page 2, the link
    // The same through our own reader after a second save: every key stays.
    auto reread = TpdfDocument::LoadFromBytes(ReadBytes(file));
    TpdfStructTree again(reread.get());
    // The numbers from before the save no longer hold after renumbering, so both are looked up
    // again through the resources and annotations of the page.
    formNum = PdfAs<TpdfRef>(reread->GetPage(1)->Resources()->Get("XObject") ? reread->DictDict(reread->GetPage(1)->Resources(), "XObject")->Get("Fm1") : nullptr)->Num();
    annotNum = PdfAs<TpdfRef>(reread->GetPage(1)->Annotations(false)->Items(0))->Num();
    ASSERT_TRUE(again.FindContent(1, 0, formNum));
    EXPECT_EQ(again.FindContent(1, 0, formNum)->StructType(), "Sect");
    ASSERT_TRUE(again.FindObject(annotNum));
    EXPECT_EQ(again.FindObject(annotNum)->StructType(), "Link");
    // MCID 1 belonged to the removed P; Remove(true) passed it on to Document, and the parent tree
    // in the file agrees.
    EXPECT_EQ(again.FindContent(0, 1, 0)->StructType(), "Document");
    int64_t pageKey = reread->GetPage(1)->Dict()->IntValue("StructParents", -1);
    again.Save();
    EXPECT_EQ(reread->GetPage(1)->Dict()->IntValue("StructParents", -1), pageKey);
    EXPECT_EQ(reread->ResolveStream(reread->GetObject(formNum))->Dict()->IntValue("StructParents", -1), 40);
    WriteBytes(file, reread->SaveToBytes());
    // StructCheckParentTree adds to the counter, so it has to start again at 0.
    checked = 0;
    EXPECT_EQ(StructCheckParentTree(file, checked), std::vector<std::string>{});
}


TEST(PdfStructTree, AFormDrawnManyTimesPerLevelEndsWithAWarning)
{
    // Twelve levels of ten draws each would be 10^12 walks; the page budget ends it.
    std::string form = "0 0 1 1 re f";
    // The form calls itself ten times per level, so the limit on depth alone would not keep the
    // work small.
    for (int i = 0; i < 10; ++i)
        form += " /Fm Do";
    std::string page = "/P <</MCID 0>> BDC 0 0 2 2 re f /Fm Do EMC";
    auto doc = TpdfDocument::LoadFromBytes(PdfBytes(BuildPdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
        "<</Type /Page /Parent 2 0 R /MediaBox [0 0 9 9] /Contents 4 0 R /Resources <</XObject <</Fm 5 0 R>>>>>>",
        "<</Length " + std::to_string(page.size()) + ">>\nstream\n" + page + "\nendstream",
        "<</Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources <</XObject <</Fm 5 0 R>>>> /Length " + std::to_string(form.size()) +
            ">>\nstream\n" + form + "\nendstream"})));
    TpdfStructTree tree(doc.get());
    // The rectangle of the page is met before the form, and the form's 1 by 1 squares lie inside
    // it, so the bounds are right although the walk was broken off.
    EXPECT_EQ(StructRectText(tree.ContentBounds(0, 0, 0)), "0 0 2 2"); // what was found stays
    ASSERT_EQ(tree.Warnings().size(), 1u);
    // Messages count pages from 1, so page index 0 is "Seite 1".
    EXPECT_EQ(tree.Warnings()[0], "Seite 1: Inhalt nicht auswertbar (mehr als 64 MiB Inhalt).");
    EXPECT_EQ(tree.ContentKeys(0), std::vector<int64_t>{0});
    EXPECT_EQ(tree.Warnings().size(), 1u); // analysed once
}

}

// A tagged PDF written by LibreOffice from a small HTML page: headings, paragraphs, a link,
// a list, a table and a figure with alternate text. Empty when soffice could not make it.
std::string StructLibreOfficePdf(TTempDir& ADir)
{
    // A binary grey image of 8 by 4 pixels at one byte each, hence exactly 32 bytes after the
    // header.
    WriteText(ADir.File("logo.pgm"), std::string("P5\n8 4\n255\n") + std::string(32, '\x60'));
    WriteText(ADir.File("doc.html"),
        "<html><body><h1>Chapter one</h1><p>Hello tagged world.</p>"
        "<p>Second paragraph with a <a href=\"https://example.org/\">link here</a>.</p>"
        "<ul><li>First item</li><li>Second item</li></ul>"
        "<table border=\"1\"><tr><th>Name</th><th>Value</th></tr><tr><td>alpha</td><td>1</td></tr></table>"
        "<p><img src=\"logo.pgm\" alt=\"A grey logo\" width=\"40\" height=\"20\"></p>"
        "<h2>Section two</h2><p>Last words.</p></body></html>\n");
    // A profile of its own in the temporary directory keeps the run apart from a user's settings
    // and from a LibreOffice that is already open. The option takes a URL, hence the file scheme.
    const std::string profile = "file://" + ADir.File("lo-profile");
    // Changes into the directory first, so that doc.html and the image named in it are found by
    // their relative names. The exit code is not used; whether the PDF exists decides below.
    RunCommand("cd " + Quote(ADir.File("")) + " && soffice -env:UserInstallation=" + Quote(profile)
        + " --headless --infilter='HTML (StarWriter)' --convert-to "
          "'pdf:writer_pdf_Export:{\"UseTaggedPDF\":{\"type\":\"boolean\",\"value\":\"true\"}}' doc.html --outdir "
        + Quote(ADir.File("out")));
    return std::filesystem::exists(ADir.File("out/doc.pdf")) ? ADir.File("out/doc.pdf") : std::string();
}

TEST(PdfStructTree, LibreOfficeTreeReadsAsPdfinfoShowsIt)
{
    TTempDir dir;
    ASSERT_FALSE(StructLibreOfficePdf(dir).empty()) << "soffice made no PDF";
    const std::string file = dir.File("out/doc.pdf");
    auto ours = RunCommand(Quote(VelPdf()) + " struct " + Quote(file));
    ASSERT_EQ(ours.ExitCode, 0) << ours.Output;
    auto theirs = RunCommand("pdfinfo -struct-text " + Quote(file));
    ASSERT_EQ(theirs.ExitCode, 0) << theirs.Output;
    const auto mine = StructPeerLines(ours.Output, false);
    EXPECT_EQ(mine, StructPeerLines(theirs.Output, true)) << ours.Output << "\n" << theirs.Output;
    // Guards against both tools agreeing on little or no output.
    EXPECT_GT(mine.size(), 20u);

    auto doc = TpdfDocument::LoadFromFile(file);
    TpdfStructTree tree(doc.get());
    std::set<std::string> types;
    const TpdfStructElement* figure = nullptr;
    for (const TpdfStructElement* e : tree.AllElements()) {
        // Types are collected after mapping, so it does not matter whether the exporter wrote a
        // standard name or one of its own with a role map.
        types.insert(tree.StandardTypeOf(e->StructType(), e->Namespace()));
        if (e->StructType() == "Figure")
            figure = e;
        // Elements without a page of their own give -1, which is let through; the others must lie
        // on the single page.
        EXPECT_EQ(e->PageIndex() < 0 ? 0 : e->PageIndex(), 0) << e->StructType();
    }
    // A minimum list: further types in the file are not an error.
    for (const char* t : {"H1", "H2", "P", "Link", "L", "LI", "LBody", "Table", "TR", "TH", "TD", "Figure"})
        EXPECT_TRUE(types.count(t)) << t;
    ASSERT_TRUE(figure);
    EXPECT_EQ(figure->Alt(), "A grey logo");
}

// The parent-tree check by an independent reader (pikepdf): every MCID in the content of a
// page or form and every StructParent key must lead to an element whose K names it.
const char* const StructPikepdfCheck = R"PY(
import sys, pikepdf
pdf = pikepdf.open(sys.argv[1])
root = pdf.Root.StructTreeRoot
nums = {}
def walk(node):
    if '/Nums' in node:
        a = node.Nums
        for i in range(0, len(a) - 1, 2):
            nums[int(a[i])] = a[i + 1]
    for kid in node.get('/Kids', []):
        walk(kid)
walk(root.ParentTree)
def names(elem, mcid, stm, obj):
    k = elem.get('/K')
    kids = list(k) if isinstance(k, pikepdf.Array) else [k]
    for kid in kids:
        if obj is None and stm is None and isinstance(kid, int) and int(kid) == mcid:
            return True
        if not isinstance(kid, pikepdf.Dictionary):
            continue
        if obj is None and int(kid.get('/MCID', -1)) == mcid:
            if stm is None and '/Stm' not in kid:
                return True
            if stm is not None and '/Stm' in kid and kid.Stm.objgen == stm:
                return True
        if obj is not None and '/Obj' in kid and kid.Obj.objgen == obj:
            return True
    return False
problems, checked = [], 0
def content_mcids(data):
    for operands, op in pikepdf.parse_content_stream(data):
        if str(op) in ('BDC', 'DP') and len(operands) == 2 and isinstance(operands[1], pikepdf.Dictionary) and '/MCID' in operands[1]:
            yield int(operands[1].MCID)
for obj in pdf.objects:
    if not isinstance(obj, (pikepdf.Dictionary, pikepdf.Stream)):
        continue
    if '/StructParent' in obj:
        checked += 1
        target = nums.get(int(obj.StructParent))
        if target is None or not names(target, -1, None, obj.objgen):
            problems.append('StructParent of %d' % obj.objgen[0])
    if '/StructParents' not in obj:
        continue
    owner = obj.objgen if isinstance(obj, pikepdf.Stream) else None
    entry = nums.get(int(obj.StructParents))
    for mcid in content_mcids(obj if isinstance(obj, pikepdf.Stream) else pikepdf.Page(obj)):
        checked += 1
        if entry is None or mcid >= len(entry) or not isinstance(entry[mcid], pikepdf.Dictionary) or not names(entry[mcid], mcid, owner, None):
            problems.append('MCID %d of %d' % (mcid, obj.objgen[0]))
print('checked', checked)
for p in problems:
    print(p)
)PY";

TEST(PdfStructTree, EditedLibreOfficeTreeSavesForIndependentReaders)
{
    TTempDir dir;
    ASSERT_FALSE(StructLibreOfficePdf(dir).empty()) << "soffice made no PDF";
    auto doc = TpdfDocument::LoadFromFile(dir.File("out/doc.pdf"));
    // Counted with a tree of its own, which is gone again before the document is changed.
    const int linksBefore = [&] {
        TpdfStructTree before(doc.get());
        int n = 0;
        for (const TpdfStructElement* e : before.AllElements())
            n += e->StructType() == "Link";
        return n;
    }();
    // A second page with a tagged rectangle and a link annotation.
    TpdfPage* page2 = doc->InsertPage(1, TpdfRect::Create(0, 0, 595, 842));
    page2->AddContent(PdfBytes("/P <</MCID 0>> BDC 10 10 50 50 re f EMC"), false);
    auto annot = std::make_unique<TpdfDict>();
    annot->PutName("Type", "Annot");
    annot->PutName("Subtype", "Link");
    annot->Put("Rect", TpdfRect::Create(10, 10, 60, 60).ToArray());
    const int32_t annotNum = doc->AddObject(std::move(annot));
    page2->Annotations(true)->Add(std::make_unique<TpdfRef>(annotNum, 0));

    TpdfStructTree tree(doc.get());
    auto all = tree.AllElements();
    TpdfStructElement* document = all.at(0);
    TpdfStructElement *h2 = nullptr, *list = nullptr;
    // The pointers are collected before any edit. With one h2 and one list in the HTML there is a
    // single match for each.
    for (TpdfStructElement* e : all) {
        if (e->StructType() == "H2")
            h2 = e;
        if (e->StructType() == "L")
            list = e;
    }
    ASSERT_TRUE(h2 && list);
    h2->MoveTo(document, 0); // the second heading now comes first
    list->Remove(true);      // its items move up to the document, in order
    auto added = document->AddElement("Sect", -1);
    added->AddContent(1, 0, 0, -1);
    added->SetId("sect-lo");
    added->SetNamespace("http://iso.org/pdf2/ssn");
    added->AddElement("Link", -1)->AddObject(1, annotNum, -1);
    tree.Save();

    const std::string file = dir.File("edited.pdf");
    WriteBytes(file, doc->SaveToBytes());
    auto check = RunCommand("qpdf --check " + Quote(file));
    EXPECT_EQ(check.ExitCode, 0) << check.Output;
    auto info = RunCommand("pdfinfo -struct " + Quote(file));
    ASSERT_EQ(info.ExitCode, 0) << info.Output;
    // rfind from position 0 tests the beginning of the text: H2 has to be the first kid of
    // Document.
    EXPECT_EQ(info.Output.rfind("Document\n  H2", 0), 0u) << info.Output;
    EXPECT_EQ(info.Output.find("\n  L (block)"), std::string::npos) << info.Output;
    // An indent of two spaces puts LI directly below Document, and its LBody has come along, so
    // the items kept their subtrees.
    EXPECT_NE(info.Output.find("\n  LI (block)\n    LBody"), std::string::npos) << info.Output;
    EXPECT_NE(info.Output.find("  Sect <sect-lo>\n    Link (inline)\n      Object "), std::string::npos) << info.Output;

    // The script reads the parent tree with its Kids and parses the content streams properly
    // instead of searching them for text. It prints "checked n" and then one line per problem.
    WriteText(dir.File("check.py"), StructPikepdfCheck);
    auto peer = RunCommand("/usr/bin/python3 " + Quote(dir.File("check.py")) + " " + Quote(file));
    // The exit code tells just that the script ran through; problems do not change it, so the
    // output is searched for their lines below.
    ASSERT_EQ(peer.ExitCode, 0) << peer.Output;
    // Every remaining sequence of page 1, the rectangle of page 2 and both links' keys.
    EXPECT_EQ(peer.Output.find("MCID "), std::string::npos) << peer.Output;
    EXPECT_EQ(peer.Output.find("StructParent "), std::string::npos) << peer.Output;
    // Skips the eight characters of "checked "; stoi stops at the end of the number.
    const int checked = std::stoi(peer.Output.substr(peer.Output.find("checked ") + 8));
    EXPECT_GT(checked, 15) << peer.Output;
    // At least one check for each link of the original, plus the rectangle and the annotation of
    // the added page.
    EXPECT_GE(checked, linksBefore + 2);
}
