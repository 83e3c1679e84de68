// Writing the structure tree back into the document's objects.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "velPdf/Document.h"
#include "velPdf/NameTree.h"
#include "velPdf/StructTree.h"

namespace velPdf {

namespace {

// A StructParents/StructParent value that counts as a key: 0 <= v < 2^31-1.
bool StructSaveKeyOf(TpdfDocument* ADoc, TpdfDict* ADict, const char* AName, int32_t& AKey)
{
    TpdfNumber* n = PdfAs<TpdfNumber>(ADoc->Resolve(ADict->Get(AName)));
    if (!n)
        return false;
    double v = n->Value();
    // Written as a negated condition so that NaN is refused too. The upper bound leaves room for
    // Save to add one to the key within int32_t. A fractional 3.7 passes and is rounded down to 3.
    if (!(v >= 0 && v < 2147483647.0))
        return false;
    AKey = static_cast<int32_t>(std::floor(v));
    return true;
}

} // namespace

// Changes nothing and reports by throwing, which is why Save can run it ahead of its first write.
void TpdfStructTree::CheckKidPages() const
{
    int count = FDocument->PageCount();
    for (TpdfStructElement* e : AllElements())
        for (const auto& k : e->FKids) {
            // Nested elements carry no page or MCID of their own; AllElements brings up their kids
            // separately.
            if (k->FKind == skElement)
                continue;
            if (k->FPageIndex >= count)
                FDocument->GetPage(k->FPageIndex); // raises the page list's range error
            // The parent tree holds one entry per MCID up to the highest: a hostile MCID
            // would make it gigabytes.
            if (k->FKind == skContent && k->FPageIndex >= 0 && k->FMcid > PdfMaxStructMcid)
                throw EpdfError("MCID " + std::to_string(k->FMcid) + " ist zu groß (höchstens " + std::to_string(PdfMaxStructMcid) + ").");
        }
}

// Returns the object number of the namespace dictionary for a URI, and creates and registers one
// on first use. Save must have set FRootNum before, because a new namespace is also entered in the
// root's Namespaces array.
int32_t TpdfStructTree::NamespaceNum(const std::string& AUri)
{
    auto it = FNamespaceNums.find(AUri);
    if (it != FNamespaceNums.end())
        return it->second;
    auto d = std::make_unique<TpdfDict>();
    d->PutName("Type", "Namespace");
    d->PutText("NS", AUri);
    // The plain pointer is taken before the move; afterwards the document owns the dictionary and
    // FNamespaces only borrows it.
    TpdfDict* dict = d.get();
    int32_t num = FDocument->AddObject(std::move(d));
    TpdfDict* root = FDocument->ResolveDict(FDocument->GetObject(FRootNum));
    TpdfArray* nss = FDocument->DictArray(root, "Namespaces");
    if (!nss)
        nss = static_cast<TpdfArray*>(root->Put("Namespaces", std::make_unique<TpdfArray>()));
    nss->Add(std::make_unique<TpdfRef>(num, 0));
    FNamespaces[AUri] = dict;
    FNamespaceNums[AUri] = num;
    return num;
}

// The order of the steps matters: the root and all elements need object numbers before any
// dictionary can refer to them, and the element pass collects the lists from which the parent tree
// and ID tree are built. Existing dictionaries are edited in place, so keys not handled here
// survive.
void TpdfStructTree::Save()
{
    // Every page a kid names must exist before anything is written: a refusal half-way
    // would leave deleted objects and half-rewritten dictionaries behind.
    CheckKidPages();
    TpdfDocument* doc = FDocument;
    int pageCount = doc->PageCount();
    auto pageRef = [&](int32_t AIndex) {
        TpdfPage* p = doc->GetPage(AIndex);
        return std::make_unique<TpdfRef>(p->Num(), p->Gen());
    };

    // 1. root object
    TpdfDict* catalog = doc->Catalog();
    // Still ahead of the first write, so the document stays as it was.
    if (!catalog)
        throw EpdfError("Das Dokument hat keinen Katalog.");
    TpdfObject* rootValue = catalog->Get("StructTreeRoot");
    TpdfDict* root = doc->ResolveDict(rootValue);
    if (root && PdfAs<TpdfRef>(rootValue)) {
        FRootNum = PdfAs<TpdfRef>(rootValue)->Num();
    } else {
        // A root written directly into the catalog is lifted out with its content and becomes an
        // object of its own, because elements directly below it need a reference for P. If there
        // is no usable root, an empty dictionary takes its place.
        TpdfObjectPtr direct = root ? catalog->Extract("StructTreeRoot") : nullptr;
        TpdfObjectPtr value = direct ? std::move(direct) : std::make_unique<TpdfDict>();
        root = static_cast<TpdfDict*>(value.get());
        FRootNum = doc->AddObject(std::move(value));
        catalog->PutRef("StructTreeRoot", FRootNum, 0);
    }
    root->PutName("Type", "StructTreeRoot");
    FExisted = true;

    // 2. deleted elements
    for (int32_t num : FDeleted)
        doc->DeleteObject(num);
    FDeleted.clear();

    // 3. element objects
    std::vector<TpdfStructElement*> all = AllElements();
    // A pass of its own: parents point to kids and kids to parents, so every number must exist
    // before the first dictionary is filled. An element whose object no longer resolves gets a new
    // one, built from its template if it has one.
    for (TpdfStructElement* e : all) {
        if (e->FNum > 0 && !doc->ResolveDict(doc->GetObject(e->FNum)))
            e->FNum = -1;
        if (e->FNum <= 0) {
            std::unique_ptr<TpdfDict> d = e->FTemplate ? std::move(e->FTemplate) : std::make_unique<TpdfDict>();
            e->FNum = doc->AddObject(std::move(d));
        }
    }

    // 4. element dictionaries
    std::map<int64_t, std::vector<int32_t>> parentLists;
    std::map<int32_t, int32_t> objectParents;
    std::vector<std::pair<std::string, int32_t>> ids;
    for (TpdfStructElement* e : all) {
        TpdfDict* d = doc->ResolveDict(doc->GetObject(e->FNum));
        d->PutName("Type", "StructElem");
        d->PutName("S", e->FStructType);
        d->PutRef("P", e->FParent->IsRoot() ? FRootNum : e->FParent->FNum, 0);
        int32_t page = -1;
        // Pg follows the first content or object kid that names a page. Without such a kid the
        // element's own page index is kept if the document still has that page; otherwise Pg is
        // dropped.
        for (const auto& k : e->FKids)
            if (k->FKind != skElement && k->FPageIndex >= 0) {
                page = k->FPageIndex;
                break;
            }
        if (page < 0 && e->FPageIndex >= 0 && e->FPageIndex < pageCount)
            page = e->FPageIndex;
        e->FPageIndex = page;
        if (page < 0)
            d->Remove("Pg");
        else
            d->Put("Pg", pageRef(page));
        auto putText = [&](const char* AKey, const std::string& AText, bool APresent) {
            if (APresent)
                d->PutText(AKey, AText);
            else
                d->Remove(AKey);
        };
        putText("T", e->FTitle, !e->FTitle.empty());
        // Alt and ActualText go by their flags, since an empty string is a meaningful value there.
        // The other texts are removed when empty.
        putText("Alt", e->FAlt, e->FHasAlt);
        putText("ActualText", e->FActualText, e->FHasActualText);
        putText("E", e->FExpansion, !e->FExpansion.empty());
        putText("Lang", e->FLang, !e->FLang.empty());
        putText("ID", e->FId, !e->FId.empty());
        if (!e->FNamespace.empty())
            d->PutRef("NS", NamespaceNum(e->FNamespace), 0);
        else
            d->Remove("NS");
        auto k = std::make_unique<TpdfArray>();
        for (const auto& kid : e->FKids) {
            if (kid->FKind == skElement) {
                if (kid->FElement)
                    k->Add(std::make_unique<TpdfRef>(kid->FElement->FNum, 0));
                continue;
            }
            if (kid->FKind == skContent) {
                // A bare integer is enough when the content lies in the page's own stream and on
                // the element's Pg page. With Pg on page 3, a kid on page 3 is written as its
                // number, while one on page 4 needs an MCR dictionary with its own Pg.
                if (kid->FOwner == 0 && kid->FPageIndex == page) {
                    k->AddInt(kid->FMcid);
                } else {
                    auto mcr = std::make_unique<TpdfDict>();
                    mcr->PutName("Type", "MCR");
                    if (kid->FPageIndex >= 0)
                        mcr->Put("Pg", pageRef(kid->FPageIndex));
                    if (kid->FOwner > 0)
                        mcr->PutRef("Stm", kid->FOwner, 0);
                    mcr->PutInt("MCID", kid->FMcid);
                    k->Add(std::move(mcr));
                }
                if (kid->FPageIndex >= 0 && kid->FMcid >= 0) {
                    std::vector<int32_t>& list = parentLists[PairKey(kid->FPageIndex, kid->FOwner)];
                    // The position in the list is the MCID, and gaps hold -1. MCID 5 in an empty
                    // list makes it six long with the element at the end. CheckKidPages has
                    // limited the size this can reach. If two elements claim the same MCID, the
                    // later one stays.
                    if (list.size() <= static_cast<size_t>(kid->FMcid))
                        list.resize(static_cast<size_t>(kid->FMcid) + 1, -1);
                    list[kid->FMcid] = e->FNum;
                }
                continue;
            }
            auto objr = std::make_unique<TpdfDict>();
            objr->PutName("Type", "OBJR");
            if (kid->FPageIndex >= 0)
                objr->Put("Pg", pageRef(kid->FPageIndex));
            objr->PutRef("Obj", kid->FObjNum, 0);
            k->Add(std::move(objr));
            objectParents[kid->FObjNum] = e->FNum;
        }
        // A single kid is stored without an array around it, and an element without kids loses a K
        // left from before.
        if (k->Count() == 0)
            d->Remove("K");
        else if (k->Count() == 1)
            d->Put("K", k->Extract(0));
        else
            d->Put("K", std::move(k));
        if (!e->FId.empty())
            ids.emplace_back(e->FId, e->FNum);
    }

    // 5. root kids
    {
        auto k = std::make_unique<TpdfArray>();
        for (TpdfStructElement* e : FRoot->Elements())
            k->Add(std::make_unique<TpdfRef>(e->FNum, 0));
        if (k->Count() == 0)
            root->Remove("K");
        else if (k->Count() == 1)
            root->Put("K", k->Extract(0));
        else
            root->Put("K", std::move(k));
    }

    // 6. pages already keyed keep an entry
    for (int i = 0; i < pageCount; ++i)
        if (doc->GetPage(i)->Dict()->Has("StructParents"))
            parentLists[PairKey(i, 0)];

    // 7./8. pairs (the map is sorted by pair key) and the next key
    auto ownerDict = [&](int64_t APair) -> TpdfDict* {
        // Reverses PairKey: the page index is in the upper half and the owner in the lower.
        int32_t page = static_cast<int32_t>(APair >> 32);
        int32_t owner = static_cast<int32_t>(static_cast<uint32_t>(APair & 0xFFFFFFFF));
        if (owner == 0)
            return doc->GetPage(page)->Dict();
        TpdfStream* s = PdfAs<TpdfStream>(doc->GetObject(owner));
        // An owner that is not a stream yields null, and the loops below then leave its pair out.
        return s ? s->Dict() : nullptr;
    };
    // Starts above the highest valid key found on these owners, so a fresh key cannot take one
    // that a later owner still expects to keep.
    int64_t nextKey = 0;
    int32_t value = 0;
    for (const auto& [pair, list] : parentLists)
        if (TpdfDict* od = ownerDict(pair); od && StructSaveKeyOf(doc, od, "StructParents", value))
            nextKey = std::max<int64_t>(nextKey, int64_t(value) + 1);
    for (const auto& [obj, parent] : objectParents)
        if (TpdfDict* od = doc->ResolveDict(doc->GetObject(obj)); od && StructSaveKeyOf(doc, od, "StructParent", value))
            nextKey = std::max<int64_t>(nextKey, int64_t(value) + 1);

    // 9. keys
    std::set<int64_t> used;
    std::map<int64_t, TpdfObjectPtr> entries;
    auto assign = [&](TpdfDict* ADict, const char* AName) {
        int32_t key = 0;
        // An owner keeps its key unless an earlier one has claimed it. If two pages both carry 4
        // and nothing is higher, the first keeps 4 and the second is given 5.
        if (StructSaveKeyOf(doc, ADict, AName, key) && !used.count(key)) {
            used.insert(key);
            return int64_t(key);
        }
        int64_t candidate = nextKey;
        while (used.count(candidate))
            ++candidate;
        nextKey = candidate + 1;
        ADict->PutInt(AName, candidate);
        used.insert(candidate);
        return candidate;
    };
    std::map<int64_t, int64_t> pairKeys;
    for (const auto& [pair, list] : parentLists)
        if (TpdfDict* od = ownerDict(pair))
            pairKeys[pair] = assign(od, "StructParents");
    for (const auto& [obj, parent] : objectParents)
        if (TpdfDict* od = doc->ResolveDict(doc->GetObject(obj)))
            entries[assign(od, "StructParent")] = std::make_unique<TpdfRef>(parent, 0);
    for (const auto& [pair, key] : pairKeys) {
        auto arr = std::make_unique<TpdfArray>();
        // Nulls fill the gaps so that each reference stays at the index of its MCID.
        for (int32_t num : parentLists[pair]) {
            if (num > 0)
                arr->Add(std::make_unique<TpdfRef>(num, 0));
            else
                arr->Add(std::make_unique<TpdfNull>());
        }
        entries[key] = doc->AddRef(std::move(arr));
    }

    // 10. parent tree: one flat node
    {
        auto nums = std::make_unique<TpdfArray>();
        // The map delivers the keys in ascending order, which a number tree requires.
        for (auto& [key, v] : entries) {
            nums->AddInt(key);
            nums->Add(std::move(v));
        }
        auto tree = std::make_unique<TpdfDict>();
        tree->Put("Nums", std::move(nums));
        root->Put("ParentTree", doc->AddRef(std::move(tree)));
    }

    // 11.
    root->PutInt("ParentTreeNextKey", used.empty() ? 0 : *used.rbegin() + 1);

    // 12. ID tree
    if (!ids.empty()) {
        std::vector<TBytes> keys;
        std::vector<TpdfObjectPtr> values;
        // Keys and values are filled in step, because the name tree pairs them by position.
        for (const auto& [id, num] : ids) {
            keys.push_back(PdfEncodeText(id));
            values.push_back(std::make_unique<TpdfRef>(num, 0));
        }
        root->Put("IDTree", PdfBuildNameTree(keys, std::move(values)));
    } else {
        root->Remove("IDTree");
    }

    // 13. role map
    if (!FRoleMap.empty()) {
        // Built anew from FRoleMap, so mappings erased in memory disappear from the document as
        // well.
        auto rm = std::make_unique<TpdfDict>();
        for (const auto& [from, to] : FRoleMap)
            rm->PutName(from, to);
        root->Put("RoleMap", std::move(rm));
    } else {
        root->Remove("RoleMap");
    }

    // 14. MarkInfo
    TpdfDict* mark = doc->DictDict(catalog, "MarkInfo");
    // An existing MarkInfo keeps its other entries; only Marked is set.
    if (!mark)
        mark = static_cast<TpdfDict*>(catalog->Put("MarkInfo", std::make_unique<TpdfDict>()));
    mark->PutBool("Marked", true);
}

}
