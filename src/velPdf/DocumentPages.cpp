// The flat page list over the page tree (ISO 32000-1 §7.7.3), page-tree editing, page
// import from another document and the document information dictionary.

#include <algorithm>
#include <deque>

#include "velPdf/Document.h"
#include "velPdf/Parser.h"
#include "velPdf/Progress.h"

namespace velPdf {

namespace {
const char* const kInheritable[4] = {"Resources", "MediaBox", "CropBox", "Rotate"};
}

void TpdfDocument::InvalidatePages() { FPages.clear(); }

void TpdfDocument::BuildPageList()
{
    // Walking loads the tree's objects, and a load that fails starts the repair, which
    // retires the page list built so far and rebuilds the table: the walk then starts
    // again on the rebuilt table, so the list is the same as for the repaired file read
    // afresh (the repair runs at most once).
    //
    // A save reads every object, and an entry that points elsewhere would start the
    // repair then and change the pages the document showed before it: so before the
    // first walk every entry in use is checked for its object's header (a few bytes
    // each), and a damaged table is repaired first.
    if (!FRepaired && !EntriesPointAtTheirObjects())
        Reconstruct();
    const bool repairedBefore = FRepaired;
    for (int pass = 0; pass < 2; ++pass) {
        FPages.clear();
        FPageTreeLoop = false;
        FPageTreeTooDeep = false;
        TpdfDict* catalog = Catalog();
        if (!catalog)
            return;
        TpdfDict* root = ResolveDict(catalog->Get("Pages"));
        int total = root ? static_cast<int>(root->IntValue("Count", 0)) : 0;
        std::vector<const TpdfDict*> visited, path;
        WalkPageNode(catalog->Get("Pages"), 0, visited, path, total);
        if (FRepaired == repairedBefore)
            return;
    }
}

bool TpdfDocument::EntriesPointAtTheirObjects()
{
    const int64_t size = static_cast<int64_t>(FData.size());
    const auto headerAt = [&](int64_t APos, int32_t ANum) {
        if (APos < 0 || APos >= size || APos > INT32_MAX)
            return false;
        TpdfParser parser(FData, static_cast<int32_t>(APos));
        int32_t num = 0;
        int32_t gen = 0;
        try {
            return parser.ParseIndirectHeader(num, gen) && num == ANum;
        } catch (const EpdfError&) {
            return false;
        }
    };
    for (size_t i = 1; i < FSlots.size(); ++i) {
        const TpdfSlot& slot = FSlots[i];
        if (slot.Kind != xkInUse || slot.Loaded || slot.Obj || slot.Deleted)
            continue;
        const auto num = static_cast<int32_t>(i);
        if (!headerAt(slot.Offset, num) && !(FHeaderOffset > 0 && headerAt(slot.Offset + FHeaderOffset, num)))
            return false;
    }
    return true;
}

void TpdfDocument::WalkPageNode(TpdfObject* ANode, int ADepth, std::vector<const TpdfDict*>& AVisited, std::vector<const TpdfDict*>& APath,
                                int ATotal)
{
    TpdfDict* d = ResolveDict(ANode);
    if (d && std::find(APath.begin(), APath.end(), d) != APath.end())
        FPageTreeLoop = true;
    if (!d || std::find(AVisited.begin(), AVisited.end(), d) != AVisited.end())
        return;
    // The walk goes no deeper than the inheritance of page attributes is followed; the
    // pages below are left out, and a caller that must have every page asks
    // PageTreeTooDeep.
    if (ADepth > kMaxPageTreeDepth) {
        if (!FPageTreeTooDeep)
            AddWarning("Seitenbaum tiefer als " + std::to_string(kMaxPageTreeDepth) + " Ebenen: tiefere Seiten fehlen.");
        FPageTreeTooDeep = true;
        return;
    }
    AVisited.push_back(d);
    TpdfArray* kids = DictArray(d, "Kids");
    if (kids && !d->IsType("Page")) {
        APath.push_back(d);
        for (int i = 0; i < kids->Count(); ++i)
            WalkPageNode(kids->Items(i), ADepth + 1, AVisited, APath, ATotal);
        APath.pop_back();
        return;
    }
    auto* r = PdfAs<TpdfRef>(ANode);
    auto page = std::make_unique<TpdfPage>(this, d, r ? r->Num() : -1, r ? r->Gen() : 0);
    page->FIndex = static_cast<int>(FPages.size());
    FPages.push_back(std::move(page));
    PdfReportProgress(static_cast<int>(FPages.size()), ATotal);
}

int TpdfDocument::PageCount()
{
    if (FPages.empty())
        BuildPageList();
    return static_cast<int>(FPages.size());
}

bool TpdfDocument::PageTreeHasLoop()
{
    if (FPages.empty())
        BuildPageList();
    return FPageTreeLoop;
}

bool TpdfDocument::PageTreeTooDeep()
{
    if (FPages.empty())
        BuildPageList();
    return FPageTreeTooDeep;
}

TpdfPage* TpdfDocument::GetPage(int AIndex)
{
    int count = PageCount();
    if (AIndex < 0 || AIndex >= count)
        throw EpdfError("Seite " + std::to_string(AIndex + 1) + " gibt es nicht (" + std::to_string(count) + " Seiten).");
    return FPages[AIndex].get();
}

TpdfDict* TpdfDocument::PagesRoot() { return DictDict(Catalog(), "Pages"); }

int32_t TpdfDocument::PagesRootNumber()
{
    TpdfDict* c = Catalog();
    auto* r = c ? PdfAs<TpdfRef>(c->Get("Pages")) : nullptr;
    return r ? r->Num() : -1;
}

TpdfDict* TpdfDocument::InfoDict(bool ACreate)
{
    if (auto* d = ResolveDict(FTrailer->Get("Info")))
        return d;
    if (!ACreate)
        return nullptr;
    auto info = std::make_unique<TpdfDict>();
    TpdfDict* raw = info.get();
    FTrailer->PutRef("Info", AddObject(std::move(info)), 0);
    return raw;
}

void TpdfDocument::NormalizePagesRoot()
{
    // A catalog whose /Pages is itself a page reads as that one page; other readers
    // want a page tree node there, so the page becomes the only kid of a new root.
    TpdfDict* catalog = Catalog();
    if (!catalog)
        return;
    TpdfDict* root = ResolveDict(catalog->Get("Pages"));
    if (!root || (DictArray(root, "Kids") && !root->IsType("Page")))
        return;
    if (PdfAs<TpdfDict>(catalog->Get("Pages")))
        catalog->Put("Pages", AddRef(catalog->Extract("Pages")));
    auto* pageRef = PdfAs<TpdfRef>(catalog->Get("Pages"));
    if (!pageRef)
        return;
    const int32_t pageNum = pageRef->Num();
    const int32_t pageGen = pageRef->Gen();
    root = ResolveDict(catalog->Get("Pages"));
    if (!root)
        return;
    auto node = std::make_unique<TpdfDict>();
    node->PutName("Type", "Pages");
    auto kids = std::make_unique<TpdfArray>();
    kids->Add(std::make_unique<TpdfRef>(pageNum, pageGen));
    node->Put("Kids", std::move(kids));
    node->PutInt("Count", 1);
    const int32_t nodeNum = AddObject(std::move(node));
    // What the walk took for a page is one: no /Kids of its own, and its type said.
    root->Remove("Kids");
    root->PutName("Type", "Page");
    root->PutRef("Parent", nodeNum, 0);
    catalog->PutRef("Pages", nodeNum, 0);
}

void TpdfDocument::FlattenPageTree()
{
    BuildPageList();
    TpdfDict* catalog = Catalog();
    if (!catalog)
        throw EpdfError("PDF-Katalog fehlt.");
    // Page dictionaries that stand directly in a /Kids array are copied out first, so
    // nothing in the page list depends on an old tree node afterwards.
    for (auto& page : FPages) {
        if (page->FNum < 0) {
            auto copy = page->FDict->CloneDict();
            page->FDict = copy.get();
            page->FNum = AddObject(std::move(copy));
            page->FGen = 0;
        }
    }
    TpdfDict* root = PagesRoot();
    int32_t rootNum = PagesRootNumber();
    if (!root || rootNum < 0) {
        auto node = std::make_unique<TpdfDict>();
        node->PutName("Type", "Pages");
        root = node.get();
        rootNum = AddObject(std::move(node));
        catalog->PutRef("Pages", rootNum, 0);
    }
    for (auto& page : FPages) {
        for (const char* key : kInheritable) {
            if (page->FDict->Has(key))
                continue;
            TpdfObject* v = nullptr;
            // The inherited value as stored (a reference stays a reference).
            TpdfDict* d = DictDict(page->FDict, "Parent");
            for (int depth = 1; depth <= kMaxPageTreeDepth && d && !v; ++depth, d = DictDict(d, "Parent"))
                v = d->Get(key);
            if (v)
                page->FDict->Put(key, v->Clone());
            else if (std::string_view(key) == "MediaBox")
                page->FDict->Put("MediaBox", TpdfArray::FromNumbers({0, 0, 612, 792}));
        }
    }
    auto kids = std::make_unique<TpdfArray>();
    for (auto& page : FPages) {
        kids->Add(std::make_unique<TpdfRef>(page->FNum, page->FGen));
        page->FDict->PutRef("Parent", rootNum, 0);
    }
    int count = kids->Count();
    root->Put("Kids", std::move(kids));
    root->PutInt("Count", count);
    for (const char* key : kInheritable)
        root->Remove(key);
    BuildPageList();
}

TpdfPage* TpdfDocument::InsertPage(int AIndex, const TpdfRect& AMediaBox)
{
    FlattenPageTree();
    int count = static_cast<int>(FPages.size());
    if (AIndex < 0 || AIndex > count)
        AIndex = count;
    TpdfDict* root = PagesRoot();
    auto page = std::make_unique<TpdfDict>();
    page->PutName("Type", "Page");
    page->PutRef("Parent", PagesRootNumber(), 0);
    page->Put("MediaBox", AMediaBox.ToArray());
    page->Put("Resources", std::make_unique<TpdfDict>());
    int32_t n = AddObject(std::move(page));
    TpdfArray* kids = DictArray(root, "Kids");
    kids->Insert(AIndex, std::make_unique<TpdfRef>(n, 0));
    root->PutInt("Count", kids->Count());
    BuildPageList();
    return FPages[AIndex].get();
}

void TpdfDocument::DeletePage(int AIndex)
{
    FlattenPageTree();
    if (AIndex < 0 || AIndex >= static_cast<int>(FPages.size()))
        throw EpdfError("Seite " + std::to_string(AIndex + 1) + " gibt es nicht.");
    TpdfDict* root = PagesRoot();
    TpdfArray* kids = DictArray(root, "Kids");
    kids->Delete(AIndex);
    root->PutInt("Count", kids->Count());
    BuildPageList();
}

void TpdfDocument::MovePage(int AFrom, int ATo)
{
    FlattenPageTree();
    int count = static_cast<int>(FPages.size());
    if (AFrom < 0 || AFrom >= count || ATo < 0 || ATo >= count)
        throw EpdfError("Seite verschieben: ungültige Position.");
    if (AFrom == ATo)
        return;
    TpdfArray* kids = DictArray(PagesRoot(), "Kids");
    TpdfObjectPtr ref = kids->Extract(AFrom);
    kids->Insert(ATo, std::move(ref));
    BuildPageList();
}

namespace {

// One level of a deep copy: references not yet mapped get a placeholder here and are
// queued, so that long reference chains (outline /Next lists) need no deep recursion.
struct TpdfImporter {
    TpdfDocument& Target;
    TpdfDocument& Source;
    std::map<int32_t, int32_t>& Map;
    std::deque<std::pair<int32_t, int32_t>> Queue;

    TpdfObjectPtr Copy(TpdfObject* o)
    {
        if (!o)
            return std::make_unique<TpdfNull>();
        switch (o->Kind()) {
        case okRef: {
            int32_t n = static_cast<TpdfRef*>(o)->Num();
            auto it = Map.find(n);
            if (it != Map.end())
                return std::make_unique<TpdfRef>(it->second, 0);
            if (!Source.GetObject(n))
                return std::make_unique<TpdfNull>();
            int32_t m = Target.AddObject(std::make_unique<TpdfNull>());
            Map[n] = m;
            Queue.push_back({n, m});
            return std::make_unique<TpdfRef>(m, 0);
        }
        case okStream: {
            auto* s = static_cast<TpdfStream*>(o);
            auto dict = CopyDict(s->Dict());
            return std::make_unique<TpdfStream>(std::move(dict), s->Data());
        }
        case okDict:
            return CopyDict(static_cast<TpdfDict*>(o));
        case okArray: {
            auto* a = static_cast<TpdfArray*>(o);
            auto out = std::make_unique<TpdfArray>();
            for (int i = 0; i < a->Count(); ++i)
                out->Add(Copy(a->Items(i)));
            return out;
        }
        default:
            return o->Clone();
        }
    }

    std::unique_ptr<TpdfDict> CopyDict(TpdfDict* d)
    {
        auto out = std::make_unique<TpdfDict>();
        bool page = d->IsType("Page");
        for (int i = 0; i < d->Count(); ++i) {
            if (page && d->Keys(i) == "Parent")
                continue;
            out->Put(d->Keys(i), Copy(d->Values(i)));
        }
        return out;
    }

    void Drain()
    {
        while (!Queue.empty()) {
            auto [n, m] = Queue.front();
            Queue.pop_front();
            Target.ReplaceObject(m, Copy(Source.GetObject(n)));
        }
    }
};

}

TpdfObjectPtr TpdfDocument::ImportObject(TpdfDocument* ASource, TpdfObject* AObject, std::map<int32_t, int32_t>& AMap)
{
    TpdfImporter importer{*this, *ASource, AMap, {}};
    TpdfObjectPtr result = importer.Copy(AObject);
    importer.Drain();
    return result;
}

void TpdfDocument::ImportPages(TpdfDocument* ASource, const std::vector<int>& AIndices, int AAt)
{
    // Every index is checked before anything is inserted, so a bad one changes nothing.
    int sourceCount = ASource->PageCount();
    for (int index : AIndices)
        if (index < 0 || index >= sourceCount)
            ASource->GetPage(index); // raises the page-range error
    FlattenPageTree();
    int count = static_cast<int>(FPages.size());
    if (AAt < 0 || AAt > count)
        AAt = count;
    // The source's page dictionaries and inherited values are taken before copying: an
    // import into the document itself rebuilds the page list while it runs.
    struct Pending {
        TpdfDict* Dict;
        TpdfObject* Inherited[4];
    };
    std::vector<Pending> pending;
    if (ASource == this)
        sourceCount = ASource->PageCount();
    for (int index : AIndices) {
        TpdfPage* p = ASource->GetPage(index);
        Pending item{p->Dict(), {}};
        for (int k = 0; k < 4; ++k)
            item.Inherited[k] = p->InheritedValue(kInheritable[k]);
        pending.push_back(item);
    }
    std::map<int32_t, int32_t> map;
    std::vector<int32_t> numbers;
    for (const Pending& item : pending) {
        TpdfObjectPtr copy = ImportObject(ASource, item.Dict, map);
        auto* dict = static_cast<TpdfDict*>(copy.get());
        for (int k = 0; k < 4; ++k)
            if (!dict->Has(kInheritable[k]) && item.Inherited[k])
                dict->Put(kInheritable[k], ImportObject(ASource, item.Inherited[k], map));
        dict->Remove("StructParents");
        dict->Remove("B");
        dict->PutRef("Parent", PagesRootNumber(), 0);
        numbers.push_back(AddObject(std::move(copy)));
    }
    TpdfDict* root = PagesRoot();
    TpdfArray* kids = DictArray(root, "Kids");
    for (size_t i = 0; i < numbers.size(); ++i)
        kids->Insert(AAt + static_cast<int>(i), std::make_unique<TpdfRef>(numbers[i], 0));
    root->PutInt("Count", kids->Count());
    BuildPageList();
}

}
