#include "velPdf/StructTree.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>

#include "velPdf/Document.h"
#include "velPdf/NameTree.h"

namespace velPdf {

namespace {

const char* const StructNs17 = "http://iso.org/pdf/ssn";
const char* const StructNs20 = "http://iso.org/pdf2/ssn";
const char* const StructNsMathMl = "http://www.w3.org/1998/Math/MathML";
constexpr int StructMaxDepth = 200;
constexpr int StructRoleIterations = 32;

bool StructIsStandard17(const std::string& AType)
{
    static const std::set<std::string> types = {"Document", "Part", "Art", "Sect", "Div", "BlockQuote", "Caption", "TOC", "TOCI",
        "Index", "NonStruct", "Private", "P", "H", "H1", "H2", "H3", "H4", "H5", "H6", "L", "LI", "Lbl", "LBody", "Table", "TR",
        "TH", "TD", "THead", "TBody", "TFoot", "Span", "Quote", "Note", "Reference", "BibEntry", "Code", "Link", "Annot", "Ruby",
        "RB", "RT", "RP", "Warichu", "WT", "WP", "Figure", "Formula", "Form"};
    return types.count(AType) > 0;
}

bool StructIsStandard20(const std::string& AType)
{
    static const std::set<std::string> types = {"Document", "DocumentFragment", "Part", "Sect", "Div", "Aside", "NonStruct", "P",
        "H", "Title", "FENote", "Sub", "Lbl", "Span", "Em", "Strong", "Link", "Annot", "Form", "Ruby", "RB", "RT", "RP",
        "Warichu", "WT", "WP", "L", "LI", "LBody", "Table", "TR", "TH", "TD", "THead", "TBody", "TFoot", "Caption", "Figure",
        "Formula", "Artifact"};
    if (types.count(AType))
        return true;
    if (AType.size() < 2 || AType[0] != 'H' || AType[1] < '1' || AType[1] > '9')
        return false;
    return std::all_of(AType.begin() + 1, AType.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The insertion rule shared by every operation that places a kid.
int StructInsertPos(int AIndex, int ACount) { return AIndex < 0 || AIndex > ACount ? ACount : AIndex; }

int32_t StructTruncate(double AValue)
{
    if (!std::isfinite(AValue))
        return -1;
    double t = std::trunc(AValue);
    if (t > 2147483647.0 || t < -2147483648.0)
        return -1;
    return static_cast<int32_t>(t);
}

} // namespace

// --- kids ---

TpdfStructKid::TpdfStructKid() = default;
TpdfStructKid::~TpdfStructKid() = default;

// --- elements ---

TpdfStructElement::TpdfStructElement(TpdfStructTree* ATree) : FTree(ATree) {}
TpdfStructElement::~TpdfStructElement() = default;

bool TpdfStructElement::IsRoot() const { return FTree && FTree->Root() == this; }

std::string TpdfStructElement::StandardType() const
{
    if (IsRoot())
        return {};
    return FTree->StandardTypeOf(FStructType, FNamespace);
}

void TpdfStructElement::InsertKid(std::unique_ptr<TpdfStructKid> AKid, int AIndex)
{
    int pos = StructInsertPos(AIndex, KidCount());
    FKids.insert(FKids.begin() + pos, std::move(AKid));
}

TpdfStructElement* TpdfStructElement::AddElement(const std::string& AType, int AIndex)
{
    auto kid = std::make_unique<TpdfStructKid>();
    kid->FKind = skElement;
    kid->FPageIndex = -1;
    kid->FMcid = -1;
    kid->FElement = std::make_unique<TpdfStructElement>(FTree);
    kid->FElement->FParent = this;
    kid->FElement->FStructType = AType;
    TpdfStructElement* e = kid->FElement.get();
    InsertKid(std::move(kid), AIndex);
    return e;
}

TpdfStructKid* TpdfStructElement::AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int AIndex)
{
    if (IsRoot())
        throw EpdfError("Inhalte gehören unter ein Strukturelement, nicht unter die Wurzel.");
    auto kid = std::make_unique<TpdfStructKid>();
    kid->FKind = skContent;
    kid->FPageIndex = APageIndex;
    kid->FMcid = AMcid;
    kid->FOwner = AOwner;
    TpdfStructKid* k = kid.get();
    InsertKid(std::move(kid), AIndex);
    FTree->NoteMcid(APageIndex, AOwner, AMcid);
    if (FPageIndex < 0)
        FPageIndex = APageIndex;
    return k;
}

TpdfStructKid* TpdfStructElement::AddObject(int32_t APageIndex, int32_t AObjNum, int AIndex)
{
    if (IsRoot())
        throw EpdfError("Objekte gehören unter ein Strukturelement, nicht unter die Wurzel.");
    auto kid = std::make_unique<TpdfStructKid>();
    kid->FKind = skObject;
    kid->FPageIndex = APageIndex;
    kid->FMcid = -1;
    kid->FObjNum = AObjNum;
    TpdfStructKid* k = kid.get();
    InsertKid(std::move(kid), AIndex);
    if (FPageIndex < 0)
        FPageIndex = APageIndex;
    return k;
}

void TpdfStructElement::DeleteKid(int AIndex)
{
    TpdfStructKid* kid = GetKid(AIndex);
    if (kid->FKind == skElement && kid->FElement) {
        kid->FElement->Remove(false);
        return;
    }
    FKids.erase(FKids.begin() + AIndex);
}

void TpdfStructElement::CollectDeleted(std::vector<int32_t>& AOut) const
{
    if (FNum > 0)
        AOut.push_back(FNum);
    for (const auto& k : FKids)
        if (k->FElement)
            k->FElement->CollectDeleted(AOut);
}

void TpdfStructElement::Remove(bool AKeepChildren)
{
    if (IsRoot() || !FParent)
        throw EpdfError("Die Wurzel kann nicht entfernt werden.");
    TpdfStructElement* p = FParent;
    int i = IndexInParent();
    if (i < 0)
        throw EpdfError("Die Wurzel kann nicht entfernt werden.");
    if (!AKeepChildren) {
        CollectDeleted(FTree->FDeleted);
    } else {
        bool toRoot = p->IsRoot();
        int moved = 0;
        std::vector<std::unique_ptr<TpdfStructKid>> kids = std::move(FKids);
        FKids.clear();
        for (auto& k : kids) {
            if (k->FKind == skElement) {
                if (k->FElement)
                    k->FElement->FParent = p;
            } else if (toRoot) {
                continue; // content and objects may not sit under the root
            }
            p->FKids.insert(p->FKids.begin() + (i + 1 + moved), std::move(k));
            ++moved;
        }
        if (FNum > 0)
            FTree->FDeleted.push_back(FNum);
    }
    p->FKids.erase(p->FKids.begin() + i); // frees this element
}

void TpdfStructElement::MoveTo(TpdfStructElement* ANewParent, int AIndex)
{
    if (IsRoot() || !ANewParent || ANewParent == this || IsAncestorOf(ANewParent) || !FParent || ANewParent->FTree != FTree)
        throw EpdfError("Ungültiges Ziel für das Strukturelement.");
    TpdfStructElement* old = FParent;
    int i = IndexInParent();
    if (i < 0)
        throw EpdfError("Ungültiges Ziel für das Strukturelement.");
    std::unique_ptr<TpdfStructKid> kid = std::move(old->FKids[i]);
    old->FKids.erase(old->FKids.begin() + i);
    if (ANewParent == old && AIndex > i)
        --AIndex;
    FParent = ANewParent;
    ANewParent->InsertKid(std::move(kid), AIndex);
}

int TpdfStructElement::IndexInParent() const
{
    if (!FParent)
        return -1;
    for (int i = 0; i < FParent->KidCount(); ++i)
        if (FParent->FKids[i]->FElement.get() == this)
            return i;
    return -1;
}

bool TpdfStructElement::IsAncestorOf(const TpdfStructElement* AElement) const
{
    if (!AElement)
        return false;
    for (const TpdfStructElement* e = AElement->FParent; e; e = e->FParent)
        if (e == this)
            return true;
    return false;
}

void TpdfStructElement::SetAttribute(const std::string& AOwner, const std::string& AKey, TpdfObjectPtr AValue)
{
    TpdfDocument* doc = FTree->Document();
    TpdfDict* d = nullptr;
    if (FNum <= 0) {
        if (!FTemplate)
            FTemplate = std::make_unique<TpdfDict>();
        d = FTemplate.get();
    } else {
        d = doc->ResolveDict(doc->GetObject(FNum));
    }
    if (!d)
        return; // AValue is freed here
    auto newOwnerDict = [&] {
        auto a = std::make_unique<TpdfDict>();
        a->PutName("O", AOwner);
        return a;
    };
    TpdfObject* a = doc->Resolve(d->Get("A"));
    TpdfDict* target = nullptr;
    if (TpdfDict* ad = PdfAs<TpdfDict>(a)) {
        if (ad->NameValue("O") == AOwner) {
            target = ad;
        } else {
            TpdfObjectPtr old = d->Extract("A");
            auto arr = std::make_unique<TpdfArray>();
            arr->Add(std::move(old));
            target = static_cast<TpdfDict*>(arr->Add(newOwnerDict()));
            d->Put("A", std::move(arr));
        }
    } else if (TpdfArray* arr = PdfAs<TpdfArray>(a)) {
        for (int i = 0; i < arr->Count(); ++i) {
            TpdfDict* item = doc->ResolveDict(arr->Items(i));
            if (item && item->NameValue("O") == AOwner)
                target = item;
        }
        if (!target)
            target = static_cast<TpdfDict*>(arr->Add(newOwnerDict()));
    } else {
        target = static_cast<TpdfDict*>(d->Put("A", newOwnerDict()));
    }
    target->Put(AKey, std::move(AValue));
}

std::vector<TpdfStructElement*> TpdfStructElement::Elements() const
{
    std::vector<TpdfStructElement*> out;
    for (const auto& k : FKids)
        if (k->FKind == skElement && k->FElement)
            out.push_back(k->FElement.get());
    return out;
}

void TpdfStructElement::CollectPages(std::vector<int32_t>& AOut) const
{
    for (const auto& k : FKids) {
        if (k->FKind == skElement) {
            if (k->FElement)
                k->FElement->CollectPages(AOut);
        } else if (k->FPageIndex >= 0) {
            AOut.push_back(k->FPageIndex);
        }
    }
}

std::vector<int32_t> TpdfStructElement::Pages() const
{
    std::vector<int32_t> out;
    CollectPages(out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int TpdfStructElement::Depth() const
{
    int d = 0;
    for (const TpdfStructElement* e = FParent; e; e = e->FParent)
        ++d;
    return d;
}

// --- the tree: reading ---

TpdfStructTree::TpdfStructTree(TpdfDocument* ADocument) : FDocument(ADocument)
{
    FRoot = std::make_unique<TpdfStructElement>(this);
    FRoot->FStructType = "StructTreeRoot";
    int count = FDocument->PageCount();
    for (int i = 0; i < count; ++i)
        FPageOfNum[FDocument->GetPage(i)->Num()] = i;
    TpdfDict* catalog = FDocument->Catalog();
    if (!catalog)
        return;
    TpdfObject* rootValue = catalog->Get("StructTreeRoot");
    TpdfDict* root = FDocument->ResolveDict(rootValue);
    if (!root)
        return;
    FExisted = true;
    if (TpdfRef* r = PdfAs<TpdfRef>(rootValue))
        FRootNum = r->Num();
    if (TpdfDict* rm = FDocument->DictDict(root, "RoleMap"))
        for (int i = 0; i < rm->Count(); ++i)
            if (TpdfName* n = PdfAs<TpdfName>(FDocument->Resolve(rm->Values(i))))
                FRoleMap[rm->Keys(i)] = n->Value();
    if (TpdfArray* nss = FDocument->DictArray(root, "Namespaces"))
        for (int i = 0; i < nss->Count(); ++i) {
            TpdfObject* item = nss->Items(i);
            TpdfDict* nd = FDocument->ResolveDict(item);
            if (!nd)
                continue;
            TpdfString* uri = PdfAs<TpdfString>(FDocument->DictGet(nd, "NS"));
            if (!uri)
                continue;
            FNamespaces[uri->AsText()] = nd;
            if (TpdfRef* r = PdfAs<TpdfRef>(item))
                FNamespaceNums[uri->AsText()] = r->Num();
        }
    if (FRootNum > 0)
        FVisited.insert(FRootNum);
    ReadKids(root->Get("K"), FRoot.get(), 0);
    FVisited.clear();
}

TpdfStructTree::~TpdfStructTree() = default;

void TpdfStructTree::NoteMcid(int32_t APage, int32_t AOwner, int32_t AMcid)
{
    auto [it, inserted] = FMaxMcid.emplace(PairKey(APage, AOwner), AMcid);
    if (!inserted && it->second < AMcid)
        it->second = AMcid;
}

int32_t TpdfStructTree::PageFromPg(TpdfObject* APg, int32_t ADefault) const
{
    if (TpdfRef* r = PdfAs<TpdfRef>(APg)) {
        auto it = FPageOfNum.find(r->Num());
        if (it != FPageOfNum.end())
            return it->second;
    }
    return ADefault;
}

void TpdfStructTree::ReadKids(TpdfObject* AK, TpdfStructElement* AParent, int ADepth)
{
    if (!AK)
        return;
    if (TpdfArray* arr = FDocument->ResolveArray(AK)) {
        for (int i = 0; i < arr->Count(); ++i)
            ReadKid(arr->Items(i), AParent, ADepth);
        return;
    }
    ReadKid(AK, AParent, ADepth);
}

void TpdfStructTree::ReadKid(TpdfObject* AKid, TpdfStructElement* AParent, int ADepth)
{
    if (ADepth > StructMaxDepth) {
        FWarnings.push_back("Strukturbaum zu tief verschachtelt.");
        return;
    }
    TpdfRef* ref = PdfAs<TpdfRef>(AKid);
    if (ref && FVisited.count(ref->Num())) {
        FWarnings.push_back("Strukturelement " + std::to_string(ref->Num()) + " mehrfach im Baum (Kreis).");
        return;
    }
    TpdfObject* v = FDocument->Resolve(AKid);
    bool underRoot = AParent->IsRoot();
    if (TpdfNumber* n = PdfAs<TpdfNumber>(v)) {
        if (underRoot)
            return;
        auto kid = std::make_unique<TpdfStructKid>();
        kid->FKind = skContent;
        kid->FPageIndex = AParent->FPageIndex;
        kid->FMcid = StructTruncate(n->Value());
        NoteMcid(kid->FPageIndex, 0, kid->FMcid);
        AParent->FKids.push_back(std::move(kid));
        return;
    }
    TpdfDict* d = PdfAs<TpdfDict>(v);
    if (!d)
        return;
    std::string type = FDocument->ResolveName(d->Get("Type"));
    bool hasS = d->Has("S");
    if (type == "MCR" || (!hasS && d->Has("MCID"))) {
        if (underRoot)
            return;
        auto kid = std::make_unique<TpdfStructKid>();
        kid->FKind = skContent;
        kid->FPageIndex = PageFromPg(d->Get("Pg"), AParent->FPageIndex);
        TpdfNumber* m = PdfAs<TpdfNumber>(FDocument->Resolve(d->Get("MCID")));
        kid->FMcid = m ? StructTruncate(m->Value()) : -1;
        if (TpdfRef* stm = PdfAs<TpdfRef>(d->Get("Stm")))
            kid->FOwner = stm->Num();
        NoteMcid(kid->FPageIndex, kid->FOwner, kid->FMcid);
        AParent->FKids.push_back(std::move(kid));
        return;
    }
    if (type == "OBJR" || (!hasS && d->Has("Obj"))) {
        if (underRoot)
            return;
        auto kid = std::make_unique<TpdfStructKid>();
        kid->FKind = skObject;
        kid->FPageIndex = PageFromPg(d->Get("Pg"), AParent->FPageIndex);
        kid->FMcid = -1;
        if (TpdfRef* obj = PdfAs<TpdfRef>(d->Get("Obj")))
            kid->FObjNum = obj->Num();
        AParent->FKids.push_back(std::move(kid));
        return;
    }
    if (!hasS)
        return;
    auto kid = std::make_unique<TpdfStructKid>();
    kid->FKind = skElement;
    kid->FPageIndex = -1;
    kid->FMcid = -1;
    kid->FElement = std::make_unique<TpdfStructElement>(this);
    TpdfStructElement* e = kid->FElement.get();
    e->FParent = AParent;
    if (ref) {
        e->FNum = ref->Num();
        FVisited.insert(ref->Num());
    } else {
        e->FTemplate = d->CloneDict();
    }
    AParent->FKids.push_back(std::move(kid));
    ReadEntries(e, d);
    ReadKids(d->Get("K"), e, ADepth + 1);
}

void TpdfStructTree::ReadEntries(TpdfStructElement* AElement, TpdfDict* ADict)
{
    TpdfName* s = PdfAs<TpdfName>(ADict->Get("S"));
    AElement->FStructType = s ? s->Value() : std::string();
    AElement->FPageIndex = PageFromPg(ADict->Get("Pg"), -1);
    auto text = [&](const char* AKey, bool* AHas) {
        TpdfString* str = PdfAs<TpdfString>(FDocument->Resolve(ADict->Get(AKey)));
        if (AHas)
            *AHas = str != nullptr;
        return str ? str->AsText() : std::string();
    };
    AElement->FTitle = text("T", nullptr);
    AElement->FAlt = text("Alt", &AElement->FHasAlt);
    AElement->FActualText = text("ActualText", &AElement->FHasActualText);
    AElement->FExpansion = text("E", nullptr);
    AElement->FLang = text("Lang", nullptr);
    AElement->FId = text("ID", nullptr);
    AElement->FNamespace.clear();
    if (TpdfDict* ns = FDocument->DictDict(ADict, "NS"))
        if (TpdfString* uri = PdfAs<TpdfString>(FDocument->DictGet(ns, "NS")))
            AElement->FNamespace = uri->AsText();
}

// --- the tree: queries ---

std::string TpdfStructTree::StandardTypeOf(const std::string& AType, const std::string& ANamespace) const
{
    std::string t = AType, ns = ANamespace;
    for (int iteration = 0; iteration < StructRoleIterations; ++iteration) {
        if (ns.empty() || ns == StructNs17) {
            if (StructIsStandard17(t))
                return t;
            if (ns.empty()) {
                auto it = FRoleMap.find(t);
                if (it != FRoleMap.end()) {
                    t = it->second;
                    continue;
                }
            }
        }
        if (ns == StructNs20 && StructIsStandard20(t))
            return t;
        if (ns == StructNsMathMl)
            return t;
        if (ns.empty())
            return {};
        auto known = FNamespaces.find(ns);
        if (known == FNamespaces.end())
            return {};
        TpdfDict* rm = FDocument->DictDict(known->second, "RoleMapNS");
        if (!rm || !rm->Has(t))
            return {};
        TpdfObject* entry = FDocument->Resolve(rm->Get(t));
        if (TpdfName* n = PdfAs<TpdfName>(entry)) {
            t = n->Value();
            ns = StructNs17;
            continue;
        }
        TpdfArray* arr = PdfAs<TpdfArray>(entry);
        if (!arr || arr->Count() < 2)
            return {};
        TpdfName* n0 = PdfAs<TpdfName>(FDocument->Resolve(arr->Items(0)));
        t = n0 ? n0->Value() : std::string();
        TpdfDict* nd = FDocument->ResolveDict(arr->Items(1));
        TpdfString* uri = nd ? PdfAs<TpdfString>(FDocument->DictGet(nd, "NS")) : nullptr;
        if (!uri)
            return {};
        ns = uri->AsText();
    }
    return {};
}

std::vector<TpdfStructElement*> TpdfStructTree::AllElements() const
{
    std::vector<TpdfStructElement*> out;
    // Iterative, so that a deep tree built in memory cannot exhaust the stack.
    std::vector<std::pair<const TpdfStructElement*, size_t>> stack{{FRoot.get(), 0}};
    while (!stack.empty()) {
        auto& [e, next] = stack.back();
        if (next >= e->FKids.size()) {
            stack.pop_back();
            continue;
        }
        TpdfStructElement* child = e->FKids[next++]->FElement.get();
        if (child) {
            out.push_back(child);
            stack.emplace_back(child, 0);
        }
    }
    return out;
}

TpdfStructElement* TpdfStructTree::FindContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner) const
{
    for (TpdfStructElement* e : AllElements())
        for (const auto& k : e->FKids)
            if (k->FKind == skContent && k->FPageIndex == APageIndex && k->FMcid == AMcid && k->FOwner == AOwner)
                return e;
    return nullptr;
}

TpdfStructElement* TpdfStructTree::FindObject(int32_t AObjNum) const
{
    for (TpdfStructElement* e : AllElements())
        for (const auto& k : e->FKids)
            if (k->FKind == skObject && k->FObjNum == AObjNum)
                return e;
    return nullptr;
}

}
