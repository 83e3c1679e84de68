/*
 * Turns the bookmark tree of a document into TpdfOutlineItem objects and back into dictionaries.
 * Reading follows the First and Next links from the catalog's Outlines entry and passes each
 * node's Dest or A entry to functions that look up named destinations and map the page to a
 * zero-based index. Writing goes the other way: a root dictionary is added to the document, then
 * each level of siblings is filled in and linked, with a recursive call for children. On both
 * paths a page index below 0 means no target and a NaN coordinate means not given.
 */
#include "velPdf/Outline.h"

#include <cmath>

#include "velPdf/Document.h"
#include "velPdf/NameTree.h"

namespace velPdf {

// NaN marks a coordinate as not given, because 0 is a usable position. PdfWriteDestination turns
// it into a null element.
TpdfDestination::TpdfDestination()
    : Left(NAN)
    , Top(NAN)
    , Zoom(NAN)
{
}

TpdfDestination TpdfDestination::ToPage(int APageIndex, double ATop)
{
    TpdfDestination d;
    d.PageIndex = APageIndex;
    d.Top = ATop;
    return d;
}

TpdfOutlineItem::TpdfOutlineItem(const std::string& ATitle, int APageIndex)
    : Title(ATitle)
    , Destination(TpdfDestination::ToPage(APageIndex, NAN))
{
}

// The constructor leaves Top as NaN, so it is set afterwards. The returned pointer is borrowed:
// the new item belongs to this one's children.
TpdfOutlineItem* TpdfOutlineItem::Add(const std::string& ATitle, int APageIndex, double ATop)
{
    auto item = std::make_unique<TpdfOutlineItem>(ATitle, APageIndex);
    item->Destination.Top = ATop;
    return Append(std::move(item));
}

// Takes ownership. The returned pointer stays valid when more children are added, because a
// growing vector moves the unique_ptrs and not the items; PdfReadOutline keeps such pointers on
// its stack.
TpdfOutlineItem* TpdfOutlineItem::Append(std::unique_ptr<TpdfOutlineItem> AItem)
{
    FChildren.push_back(std::move(AItem));
    return FChildren.back().get();
}

// Counts the descendants at all depths without the item itself, on an explicit stack instead of by
// recursion. An item with two children, one of which has three of its own, gives 5.
int TpdfOutlineItem::Count() const
{
    int n = 0;
    std::vector<const TpdfOutlineItem*> stack{this};
    while (!stack.empty()) {
        const TpdfOutlineItem* i = stack.back();
        stack.pop_back();
        for (const auto& c : i->FChildren) {
            ++n;
            stack.push_back(c.get());
        }
    }
    return n;
}

// Tries three ways in turn: a number is the index itself, a reference is matched by object number
// (the generation is not compared), and last the resolved dictionary is compared by address with
// those of the pages. Gives -1 when no page fits.
int PdfDestPageIndex(TpdfDocument* ADocument, TpdfObject* APage)
{
    // The number is returned without a comparison with the page count; PdfWriteDestination and
    // WriteSiblings test the range before they fetch a page.
    if (auto* n = PdfAs<TpdfNumber>(APage))
        return static_cast<int>(n->IsInt() ? n->IntValue() : static_cast<int64_t>(n->Value()));
    int count = ADocument->PageCount();
    if (auto* r = PdfAs<TpdfRef>(APage))
        for (int i = 0; i < count; ++i)
            if (ADocument->GetPage(i)->Num() == r->Num())
                return i;
    TpdfDict* d = ADocument->ResolveDict(APage);
    if (d)
        for (int i = 0; i < count; ++i)
            if (ADocument->GetPage(i)->Dict() == d)
                return i;
    return -1;
}

// The name tree under Names/Dests comes first; the Dests dictionary of the catalog, keyed by the
// same bytes, is asked when the tree has no match.
TpdfObject* PdfFindNamedDest(TpdfDocument* ADocument, const TBytes& AName)
{
    TpdfDict* catalog = ADocument->Catalog();
    if (!catalog)
        return nullptr;
    TpdfObject* v = PdfLookupNameTree(ADocument, ADocument->DictDict(ADocument->DictDict(catalog, "Names"), "Dests"), AName);
    if (!v)
        if (TpdfDict* dests = ADocument->DictDict(catalog, "Dests"))
            v = ADocument->DictGet(dests, std::string(AName.begin(), AName.end()));
    // The array may be wrapped in a dictionary that holds it under D.
    if (auto* d = PdfAs<TpdfDict>(v))
        return ADocument->DictGet(d, "D");
    return v;
}

// Accepts an explicit array as well as a name or string to be looked up. Whatever does not lead to
// a non-empty array gives the default result, with PageIndex -1.
TpdfDestination PdfReadDestination(TpdfDocument* ADocument, TpdfObject* ADest)
{
    TpdfDestination r;
    TpdfObject* o = ADocument->Resolve(ADest);
    if (auto* n = PdfAs<TpdfName>(o))
        o = PdfFindNamedDest(ADocument, PdfBytes(n->Value()));
    else if (auto* s = PdfAs<TpdfString>(o))
        o = PdfFindNamedDest(ADocument, s->Bytes());
    auto* a = PdfAs<TpdfArray>(ADocument->Resolve(o));
    if (!a || a->Count() == 0)
        return r;
    r.PageIndex = PdfDestPageIndex(ADocument, a->Items(0));
    if (a->Count() > 1)
        if (auto* k = PdfAs<TpdfName>(a->Items(1)))
            r.Kind = k->Value();
    // An element that is missing or not a number leaves the preset NaN alone: [page /XYZ null 700
    // 0] gives Left NaN, Top 700 and Zoom 0.
    auto num = [&](int i, double& out) {
        if (i < a->Count())
            if (auto* n = PdfAs<TpdfNumber>(ADocument->Resolve(a->Items(i))))
                out = n->Value();
    };
    if (r.Kind == "XYZ") {
        num(2, r.Left);
        num(3, r.Top);
        num(4, r.Zoom);
    } else if ((r.Kind == "FitH" || r.Kind == "FitBH") && a->Count() >= 3) {
        num(2, r.Top);
    } else if (r.Kind == "FitR" && a->Count() >= 6) {
        // The rectangle is stored as left, bottom, right, top from index 2 on, so its top edge is
        // at index 5.
        num(2, r.Left);
        num(5, r.Top);
    }
    return r;
}

// Both outputs are reset first, so nothing of an earlier call survives. False covers other action
// types as well as a GoTo whose page was not found.
bool PdfReadAction(TpdfDocument* ADocument, TpdfDict* AAction, TpdfDestination& ADest, std::string& AUri)
{
    ADest = TpdfDestination();
    AUri.clear();
    if (!AAction)
        return false;
    std::string s = ADocument->ResolveName(AAction->Get("S"));
    if (s == "GoTo") {
        ADest = PdfReadDestination(ADocument, AAction->Get("D"));
        return ADest.PageIndex >= 0;
    }
    if (s == "URI") {
        if (auto* u = PdfAs<TpdfString>(ADocument->DictGet(AAction, "URI"))) {
            AUri = PdfBytesToStr(u->Bytes());
            return true;
        }
    }
    return false;
}

// The result is a nameless root whose children are the top-level items; it has no children when
// the catalog or the outline is absent.
std::unique_ptr<TpdfOutlineItem> PdfReadOutline(TpdfDocument* ADocument)
{
    auto root = std::make_unique<TpdfOutlineItem>("", -1);
    TpdfDict* catalog = ADocument->Catalog();
    if (!catalog)
        return root;
    std::vector<const TpdfDict*> visited;
    struct Level {
        TpdfDict* Node;
        TpdfOutlineItem* Parent;
        int Depth;
    };
    // Explicit stack: each entry is the next sibling to read at one level.
    std::vector<Level> stack;
    stack.push_back({ADocument->DictDict(ADocument->DictDict(catalog, "Outlines"), "First"), root.get(), 0});
    while (!stack.empty()) {
        Level cur = stack.back();
        stack.pop_back();
        TpdfDict* d = cur.Node;
        // The visited list ends links that lead back to a node already read, and the depth limit
        // bounds chains of First links. Siblings share the depth of their level, so a long row
        // does not reach the limit.
        if (!d || cur.Depth >= 64 || std::find(visited.begin(), visited.end(), d) != visited.end())
            continue;
        visited.push_back(d);
        TpdfOutlineItem* item = cur.Parent->Append(std::make_unique<TpdfOutlineItem>("", -1));
        if (auto* t = PdfAs<TpdfString>(ADocument->DictGet(d, "Title")))
            item->Title = t->AsText();
        if (d->Has("Dest")) {
            item->Destination = PdfReadDestination(ADocument, d->Get("Dest"));
        } else {
            TpdfDestination dest;
            std::string uri;
            if (PdfReadAction(ADocument, ADocument->DictDict(d, "A"), dest, uri)) {
                item->Destination = dest;
                item->Uri = uri;
            }
        }
        // The sign of Count carries the open state; WriteSiblings writes it back the same way.
        item->Open = ADocument->ResolveNumber(d->Get("Count"), 0) > 0;
        // Bit value 1 is italic and 2 is bold, so 3 means both.
        int64_t flags = PdfRoundEven(ADocument->ResolveNumber(d->Get("F"), 0));
        item->Italic = flags & 1;
        item->Bold = flags & 2;
        if (auto* c = ADocument->DictArray(d, "C"); c && c->Count() == 3)
            for (int i = 0; i < 3; ++i)
                item->Color.push_back(ADocument->ResolveNumber(c->Items(i), 0));
        // The next sibling is read after this item's children.
        stack.push_back({ADocument->DictDict(d, "Next"), cur.Parent, cur.Depth});
        // Pushed last and therefore popped first: for A with a child A1 and a sibling B, the items
        // are appended in the order A, A1, B.
        stack.push_back({ADocument->DictDict(d, "First"), item, cur.Depth + 1});
    }
    return root;
}

// A page index outside the document gives an empty array. Kinds other than XYZ, FitH and FitBH are
// written as a plain Fit, without coordinates.
std::unique_ptr<TpdfArray> PdfWriteDestination(TpdfDocument* ADocument, const TpdfDestination& ADest)
{
    auto a = std::make_unique<TpdfArray>();
    if (ADest.PageIndex < 0 || ADest.PageIndex >= ADocument->PageCount())
        return a;
    TpdfPage* page = ADocument->GetPage(ADest.PageIndex);
    a->Add(std::make_unique<TpdfRef>(page->Num(), page->Gen()));
    auto coord = [&](double v) { a->Add(std::isnan(v) ? TpdfObjectPtr(std::make_unique<TpdfNull>()) : TpdfObjectPtr(TpdfNumber::CreateReal(v))); };
    if (ADest.Kind.empty() || ADest.Kind == "XYZ") {
        a->AddName("XYZ");
        coord(ADest.Left);
        coord(ADest.Top);
        coord(ADest.Zoom);
    } else if (ADest.Kind == "FitH" || ADest.Kind == "FitBH") {
        a->AddName(ADest.Kind);
        coord(ADest.Top);
    } else {
        a->AddName("Fit");
    }
    return a;
}

// Spaces and control bytes are encoded too, while "%" passes through, so a URI that already holds
// escapes is not encoded twice. "a b" becomes "a%20b".
std::string PdfUriToAscii(const std::string& AUri)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : AUri) {
        auto b = static_cast<uint8_t>(c);
        if (b >= 0x80 || b < 0x21 || b == 0x7F) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

void WriteSiblings(TpdfDocument* ADocument, const std::vector<std::unique_ptr<TpdfOutlineItem>>& AItems, int32_t AParentNum,
    TpdfDict* AParent)
{
    if (AItems.empty())
        return;
    // All dictionaries of the level are added before any is filled, because Next needs the object
    // number of an item that comes later.
    std::vector<int32_t> nums;
    for (size_t i = 0; i < AItems.size(); ++i)
        nums.push_back(ADocument->AddObject(std::make_unique<TpdfDict>()));
    for (size_t i = 0; i < AItems.size(); ++i) {
        const TpdfOutlineItem& item = *AItems[i];
        auto* d = static_cast<TpdfDict*>(ADocument->GetObject(nums[i]));
        d->PutText("Title", item.Title);
        d->PutRef("Parent", AParentNum, 0);
        if (i > 0)
            d->PutRef("Prev", nums[i - 1], 0);
        if (i + 1 < AItems.size())
            d->PutRef("Next", nums[i + 1], 0);
        // A URI takes precedence over a destination; an item with neither is written as a title
        // without a target.
        if (!item.Uri.empty()) {
            auto a = std::make_unique<TpdfDict>();
            a->PutName("S", "URI");
            // Non-ASCII characters are percent-encoded as UTF-8, never cut to 8 bits.
            a->Put("URI", std::make_unique<TpdfString>(PdfBytes(PdfUriToAscii(item.Uri))));
            d->Put("A", std::move(a));
        } else if (item.Destination.PageIndex >= 0 && item.Destination.PageIndex < ADocument->PageCount()) {
            d->Put("Dest", PdfWriteDestination(ADocument, item.Destination));
        }
        int flags = (item.Bold ? 2 : 0) + (item.Italic ? 1 : 0);
        if (flags)
            d->PutInt("F", flags);
        if (item.Color.size() == 3)
            d->Put("C", TpdfArray::FromNumbers(item.Color));
        if (!item.Children().empty()) {
            WriteSiblings(ADocument, item.Children(), nums[i], d);
            d->PutInt("Count", item.Open ? item.Count() : -static_cast<int64_t>(item.Children().size()));
        }
    }
    // The early return for an empty list guarantees that front and back exist here.
    AParent->PutRef("First", nums.front(), 0);
    AParent->PutRef("Last", nums.back(), 0);
}

}

// An empty or null tree removes the Outlines entry. The root item only supplies children: its own
// title and target are not written.
void PdfWriteOutline(TpdfDocument* ADocument, const TpdfOutlineItem* ARoot)
{
    TpdfDict* catalog = ADocument->Catalog();
    if (!catalog)
        throw EpdfError("PDF-Katalog fehlt.");
    if (!ARoot || ARoot->Children().empty()) {
        catalog->Remove("Outlines");
        return;
    }
    auto outlines = std::make_unique<TpdfDict>();
    outlines->PutName("Type", "Outlines");
    // The root is added before its items, since their Parent entries need its number.
    int32_t num = ADocument->AddObject(std::move(outlines));
    auto* d = static_cast<TpdfDict*>(ADocument->GetObject(num));
    WriteSiblings(ADocument, ARoot->Children(), num, d);
    d->PutInt("Count", ARoot->Count());
    ADocument->Catalog()->PutRef("Outlines", num, 0);
}

}
