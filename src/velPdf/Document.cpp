/*
 * Keeps a PDF document's table of numbered objects and the page view built on it. Objects load on
 * first use: GetObject parses a slot at its offset or loads its object stream, decrypts where
 * needed, and SetLoaded stores the result with its hash. The Resolve and Dict helpers end in
 * GetObject, so a plain lookup may read the file and grow the table. Objects pushed out of a slot
 * move to FRetired, which keeps raw pointers held by callers and pages valid. Pages read inherited
 * values and contents through the document, and decoding is charged to one document-wide budget.
 */
#include "velPdf/Document.h"

#include <algorithm>
#include <cmath>

#include "velPdf/Parser.h"

namespace velPdf {

namespace {

constexpr size_t kMaxWarnings = 1000;
// Lazy loading nests (a stream's indirect /Length, an object stream's filter given by
// reference); deeper chains than this give nil instead of exhausting the stack.
constexpr size_t kMaxLoadingDepth = 32;

}

// A new document is the smallest usable tree: the catalog becomes object 1, the empty page tree
// root object 2. Slot 0 is the head of the free list, which the PDF format gives generation 65535.
// The raw catalog pointer stays good after the move because the table owns the object on the heap,
// even when the slots themselves are relocated.
TpdfDocument::TpdfDocument()
    : FTrailer(std::make_unique<TpdfDict>())
    , FEndstreamCache(std::make_unique<TpdfEndstreamCache>())
{
    FSlots.resize(1);
    FSlots[0].Kind = xkFree;
    FSlots[0].Gen = 65535;
    auto root = std::make_unique<TpdfDict>();
    root->PutName("Type", "Pages");
    root->Put("Kids", std::make_unique<TpdfArray>());
    root->PutInt("Count", 0);
    auto catalog = std::make_unique<TpdfDict>();
    catalog->PutName("Type", "Catalog");
    TpdfDict* cat = catalog.get();
    int32_t c = AddObject(std::move(catalog));
    FTrailer->PutRef("Root", c, 0);
    int32_t r = AddObject(std::move(root));
    cat->PutRef("Pages", r, 0);
}

TpdfDocument::~TpdfDocument() = default;

// The list ends at kMaxWarnings + 1 entries: warning 1001 is replaced by the notice that more are
// suppressed, and after it neither branch applies.
void TpdfDocument::AddWarning(const std::string& AText)
{
    if (FWarnings.size() < kMaxWarnings)
        FWarnings.push_back(AText);
    else if (FWarnings.size() == kMaxWarnings)
        FWarnings.push_back("Weitere Warnungen unterdrückt.");
}

void TpdfDocument::EnsureSlot(int32_t ANum)
{
    if (ANum < 0)
        return;
    // Exactly one slot past the number: the table's length is one above the highest
    // number it holds, which the saves write as /Size (the vector's own growth keeps
    // repeated calls amortised).
    if (static_cast<size_t>(ANum) < FSlots.size())
        return;
    // Growing relocates the slots, so a TpdfSlot pointer or reference taken earlier is invalid
    // afterwards. Take it after this call, as SetLoaded and ReplaceObject do.
    FSlots.resize(static_cast<size_t>(ANum) + 1);
}

// Trailing slots without a kind or an object do not count: with 10 slots of which 8 and 9 are
// blank, the result is 8. Free and deleted slots keep their kind and therefore count, and slot 0
// is not trimmed.
int32_t TpdfDocument::SizeEntry() const
{
    size_t n = FSlots.size();
    while (n > 1 && FSlots[n - 1].Kind == xkNone && !FSlots[n - 1].Obj)
        --n;
    return static_cast<int32_t>(n);
}

bool TpdfDocument::InLoading(int32_t ANum) const { return std::find(FLoading.begin(), FLoading.end(), ANum) != FLoading.end(); }

// The returned pointer is borrowed; the slot owns the object. Null stands for a number out of
// range, a deleted or free slot, an unreadable object, or one that is just being loaded. A call
// can parse other objects and resize FSlots, so slot pointers must be fetched again after it.
TpdfObject* TpdfDocument::GetObject(int32_t ANum)
{
    if (ANum < 1 || static_cast<size_t>(ANum) >= FSlots.size())
        return nullptr;
    TpdfSlot* slot = &FSlots[ANum];
    if (slot->Deleted)
        return nullptr;
    // Loaded with an empty Obj records a failed read, so a broken object is not parsed again at
    // each lookup.
    if (slot->Loaded || slot->Obj)
        return slot->Obj.get();
    if (slot->Kind != xkInUse && slot->Kind != xkCompressed)
        return nullptr;
    // A number already in FLoading is asking for itself, for instance a stream whose /Length
    // refers to the stream's own number. Null breaks the loop.
    if (InLoading(ANum) || FLoading.size() >= kMaxLoadingDepth)
        return nullptr;
    // Popping in the destructor keeps FLoading balanced even if parsing throws; a number left
    // behind would make its object unreachable for good.
    struct Guard {
        std::vector<int32_t>& L;
        ~Guard() { L.pop_back(); }
    };
    if (slot->Kind == xkInUse) {
        TpdfObjectPtr obj;
        bool read;
        // Copied out of the slot first, since ParseObjectAt may load further objects and relocate
        // the table under the pointer.
        int32_t gen = slot->Gen;
        int64_t offset = slot->Offset;
        {
            FLoading.push_back(ANum);
            Guard g{FLoading};
            read = ParseObjectAt(offset, ANum, obj);
        }
        slot = &FSlots[ANum]; // the table may have grown meanwhile
        if (read) {
            // Decryption comes before SetLoaded so that the stored hash covers the plain object,
            // the form in which it is later compared.
            DecryptObject(obj.get(), ANum, gen);
            SetLoaded(ANum, std::move(obj));
        } else if (FReadingXref) {
            // Nothing is marked as loaded here, so a later call, with the table complete, tries
            // again.
            return nullptr; // the cross-reference reader is still filling the table
        } else if (!FRepaired) {
            // The first unreadable object triggers a rebuild of the table, then one more attempt
            // with the slot's new data. The retry ends only because FRepaired is set by then; a
            // second failure takes the branch below and is recorded as final.
            Reconstruct();
            return GetObject(ANum);
        } else {
            AddWarning("Objekt " + std::to_string(ANum) + " nicht lesbar.");
            SetLoaded(ANum, nullptr);
        }
        return FSlots[ANum].Obj.get();
    }
    // For a compressed object Offset holds the number of the containing object stream, not a byte
    // position. Hence the range check before it is narrowed to int32_t.
    int64_t stream = slot->Offset;
    {
        FLoading.push_back(ANum);
        Guard g{FLoading};
        if (stream >= 0 && stream <= INT32_MAX)
            LoadObjectStream(static_cast<int32_t>(stream));
    }
    slot = &FSlots[ANum];
    // If the object stream did not supply this object, the failure is recorded. The kind is tested
    // again because loading may have changed the slot; one that is no longer compressed stays open
    // for a later read.
    if (!slot->Loaded && !slot->Obj && slot->Kind == xkCompressed && !FReadingXref)
        SetLoaded(ANum, nullptr);
    return slot->Obj.get();
}

// Direct objects and null pass straight through. A reference to a reference is followed for at
// most 32 steps, so a cycle such as 5 to 6 to 5 ends in null. Only the object number is used, not
// the generation in the reference.
TpdfObject* TpdfDocument::Resolve(TpdfObject* AObject)
{
    for (int i = 0; i < 32 && AObject && AObject->Kind() == okRef; ++i)
        AObject = GetObject(static_cast<TpdfRef*>(AObject)->Num());
    if (AObject && AObject->Kind() == okRef)
        return nullptr;
    return AObject;
}

// A stream yields its dictionary, so callers can treat both kinds alike.
TpdfDict* TpdfDocument::ResolveDict(TpdfObject* AObject)
{
    TpdfObject* o = Resolve(AObject);
    if (auto* s = PdfAs<TpdfStream>(o))
        return s->Dict();
    return PdfAs<TpdfDict>(o);
}

TpdfArray* TpdfDocument::ResolveArray(TpdfObject* AObject) { return PdfAs<TpdfArray>(Resolve(AObject)); }
TpdfStream* TpdfDocument::ResolveStream(TpdfObject* AObject) { return PdfAs<TpdfStream>(Resolve(AObject)); }

double TpdfDocument::ResolveNumber(TpdfObject* AObject, double ADefault)
{
    auto* n = PdfAs<TpdfNumber>(Resolve(AObject));
    return n ? n->Value() : ADefault;
}

std::string TpdfDocument::ResolveName(TpdfObject* AObject, const std::string& ADefault)
{
    auto* n = PdfAs<TpdfName>(Resolve(AObject));
    return n ? n->Value() : ADefault;
}

TpdfObject* TpdfDocument::DictGet(const TpdfDict* ADict, std::string_view AKey) { return ADict ? Resolve(ADict->Get(AKey)) : nullptr; }
TpdfDict* TpdfDocument::DictDict(const TpdfDict* ADict, std::string_view AKey) { return ADict ? ResolveDict(ADict->Get(AKey)) : nullptr; }
TpdfArray* TpdfDocument::DictArray(const TpdfDict* ADict, std::string_view AKey) { return ADict ? ResolveArray(ADict->Get(AKey)) : nullptr; }

// Takes ownership and appends at the end of the table; numbers of deleted objects are not reused.
// With slots 0 to 2 present the new object gets number 3. A null pointer is stored as a PDF null
// object, so the slot is not empty.
int32_t TpdfDocument::AddObject(TpdfObjectPtr AObject)
{
    int32_t n = FSlots.empty() ? 1 : static_cast<int32_t>(FSlots.size());
    FSlots.resize(static_cast<size_t>(n) + 1);
    TpdfSlot& s = FSlots[n];
    s = TpdfSlot();
    s.Kind = xkInUse;
    s.Obj = AObject ? std::move(AObject) : std::make_unique<TpdfNull>();
    s.Loaded = true;
    FNumberOf[s.Obj.get()] = n;
    return n;
}

std::unique_ptr<TpdfRef> TpdfDocument::AddRef(TpdfObjectPtr AObject) { return std::make_unique<TpdfRef>(AddObject(std::move(AObject)), 0); }

namespace {

// Deliberately broad: a /Kids array can be an object of its own and looks like any other array,
// and a damaged node may lack /Type. A false hit merely costs a rebuild of the page list.
bool MayBelongToPageTree(const TpdfObject* o)
{
    if (!o)
        return false;
    if (o->Kind() == okArray)
        return true;
    if (o->Kind() != okDict)
        return false;
    auto* d = static_cast<const TpdfDict*>(o);
    std::string t = d->NameValue("Type");
    return t == "Page" || t == "Pages" || t == "Catalog" || d->Has("Kids");
}

}

void TpdfDocument::ReplaceObject(int32_t ANum, TpdfObjectPtr AObject)
{
    if (ANum < 1)
        throw EpdfError("Ungültige Objektnummer " + std::to_string(ANum) + ".");
    // Loads the present object so that it can be compared and retired. It must precede the slot
    // reference below, since loading can relocate the table.
    GetObject(ANum);
    EnsureSlot(ANum);
    TpdfSlot& s = FSlots[ANum];
    TpdfObject* old = s.Obj.get();
    bool invalidate = MayBelongToPageTree(old) || MayBelongToPageTree(AObject.get());
    // Catches a page dictionary that carries neither a page type nor /Kids but is in the page
    // list.
    if (!invalidate)
        for (const auto& p : FPages)
            if (p->FNum == ANum || (old && p->FDict == old))
                invalidate = true;
    // The slot already owns this object. Without the release, the parameter's destructor would
    // delete it while the slot still points to it.
    if (old == AObject.get()) {
        (void)AObject.release();
    } else {
        // The old object is retired, not freed: a caller or a page view may still hold it.
        if (s.Obj)
            FRetired.push_back(std::move(s.Obj));
        s.Obj = AObject ? std::move(AObject) : std::make_unique<TpdfNull>();
    }
    FNumberOf[s.Obj.get()] = ANum;
    s.Loaded = true;
    s.Deleted = false;
    if (s.Kind == xkNone || s.Kind == xkFree)
        s.Kind = xkInUse;
    if (invalidate)
        InvalidatePages();
}

// From here on GetObject gives null for the number, so references to it resolve to nothing. The
// slot keeps its kind and place; ReplaceObject can bring the number back.
void TpdfDocument::DeleteObject(int32_t ANum)
{
    if (ANum < 1 || static_cast<size_t>(ANum) >= FSlots.size())
        return;
    GetObject(ANum);
    TpdfSlot& s = FSlots[ANum];
    // Retired rather than freed: the page list or a caller may still hold the object.
    if (s.Obj)
        FRetired.push_back(std::move(s.Obj));
    s.Deleted = true;
    s.Loaded = true;
}

// Reverse lookup through FNumberOf, where each entry is just a hint checked against its slot. A
// miss rebuilds the whole map, so asking for a direct object, one nested in another, costs a full
// scan and gives -1. Objects not loaded yet are not found either, as nothing is read here.
int32_t TpdfDocument::ObjectNumber(const TpdfObject* AObject) const
{
    if (!AObject)
        return -1;
    auto hit = [this, AObject](int32_t ANum) {
        return ANum > 0 && static_cast<size_t>(ANum) < FSlots.size() && FSlots[ANum].Obj.get() == AObject;
    };
    if (auto it = FNumberOf.find(AObject); it != FNumberOf.end() && hit(it->second))
        return it->second;
    // An entry counts only while its slot still holds the object; anything else is a
    // stale hint, and the table is scanned again.
    ++FNumberScans;
    FNumberOf.clear();
    for (size_t i = 1; i < FSlots.size(); ++i)
        if (FSlots[i].Obj)
            FNumberOf.emplace(FSlots[i].Obj.get(), static_cast<int32_t>(i));
    auto it = FNumberOf.find(AObject);
    return it != FNumberOf.end() && hit(it->second) ? it->second : -1;
}

// Counts by slot kind without loading anything, so unreadable objects are included. A new document
// gives 2.
int TpdfDocument::ObjectCount() const
{
    int n = 0;
    for (size_t i = 1; i < FSlots.size(); ++i)
        if ((FSlots[i].Kind == xkInUse || FSlots[i].Kind == xkCompressed) && !FSlots[i].Deleted)
            ++n;
    return n;
}

TpdfDict* TpdfDocument::Catalog() { return ResolveDict(FTrailer->Get("Root")); }

// MD5 serves as a fingerprint of the serialised object for detecting changes. AObject must not be
// null.
TBytes TpdfDocument::ObjectHash(TpdfObject* AObject)
{
    TBytes bytes;
    TpdfOutput out(bytes);
    AObject->WriteTo(out);
    return PdfMd5(bytes);
}

// A null AObject is valid and marks the number as read without result.
void TpdfDocument::SetLoaded(int32_t ANum, TpdfObjectPtr AObject)
{
    EnsureSlot(ANum);
    TpdfSlot& s = FSlots[ANum];
    // The hash is the object as the file has it: one whose missing references are made
    // null below differs from it, so an incremental update writes it again (the file's
    // own version would name the numbers the update gives new objects).
    if (AObject)
        s.Hash = ObjectHash(AObject.get());
    NullMissingReferences(AObject.get());
    if (s.Obj)
        FRetired.push_back(std::move(s.Obj));
    s.Obj = std::move(AObject);
    s.Loaded = true;
    if (s.Obj)
        FNumberOf[s.Obj.get()] = ANum;
}

// Overwrites strings and stream data in place, so it must run exactly once per parsed object.
// Nested strings use the number and generation of the enclosing indirect object, from which the
// key is derived. The encryption dictionary is skipped because its own strings are stored
// unencrypted.
void TpdfDocument::DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen)
{
    if (!FSecurity || ANum == FEncryptNum || !AObject)
        return;
    struct Walker {
        TpdfSecurity& S;
        int32_t Num, Gen;
        void Visit(TpdfObject* o)
        {
            switch (o->Kind()) {
            case okString: {
                auto* s = static_cast<TpdfString*>(o);
                s->SetBytes(S.DecryptString(s->Bytes(), Num, Gen));
                break;
            }
            case okArray: {
                auto* a = static_cast<TpdfArray*>(o);
                for (int i = 0; i < a->Count(); ++i)
                    Visit(a->Items(i));
                break;
            }
            case okDict: {
                auto* d = static_cast<TpdfDict*>(o);
                // In a signature dictionary /Contents holds the signature value, which PDF leaves
                // unencrypted; decrypting it would destroy the signature. The other entries are
                // processed as usual.
                bool signature = d->Has("ByteRange") && d->Has("Contents");
                for (int i = 0; i < d->Count(); ++i)
                    if (!(signature && d->Keys(i) == "Contents"))
                        Visit(d->Values(i));
                break;
            }
            case okStream: {
                auto* st = static_cast<TpdfStream*>(o);
                TpdfDict* d = st->Dict();
                std::string type = d->NameValue("Type");
                // Cross-reference streams are not encrypted, so both dictionary and data stay as
                // they are.
                if (type == "XRef")
                    return;
                Visit(d);
                TpdfObject* f = d->Get("Filter");
                bool crypt = (PdfAs<TpdfName>(f) && static_cast<TpdfName*>(f)->Value() == "Crypt")
                    || (PdfAs<TpdfArray>(f) && static_cast<TpdfArray*>(f)->Count() > 0
                        && PdfAs<TpdfName>(static_cast<TpdfArray*>(f)->Items(0))
                        && static_cast<TpdfName*>(static_cast<TpdfArray*>(f)->Items(0))->Value() == "Crypt");
                // The dictionary's strings are already decrypted at this point; just the data is
                // left alone, either because metadata is stored in plain form or because the
                // stream's first filter is its own Crypt filter.
                if ((type == "Metadata" && !S.EncryptMetadata()) || crypt)
                    return;
                st->SetData(S.DecryptStream(st->Data(), Num, Gen));
                break;
            }
            default:
                break;
            }
        }
    };
    Walker{*FSecurity, ANum, AGen}.Visit(AObject);
}

TpdfDecodeResult TpdfDocument::DecodeStream(TpdfStream* AStream) { return DecodeBudgeted(AStream, nullptr); }

// Decodes under the smaller of two allowances and charges both with what was used. With 100 bytes
// left for the document and 30 for the page, the filters get 30; if they use 20, then 80 and 10
// remain. A null APageBudget means the document's allowance alone applies.
TpdfDecodeResult TpdfDocument::DecodeBudgeted(TpdfStream* AStream, size_t* APageBudget)
{
    size_t budget = APageBudget ? std::min(FDecodeBudget, *APageBudget) : FDecodeBudget;
    const size_t before = budget;
    TpdfDecodeResult r = PdfDecodeFilters(AStream, [this](TpdfObject* o) { return Resolve(o); }, &budget);
    // Resolving the filter entries may decode an object stream first, which spends from
    // the document's budget itself: the subtraction saturates.
    const size_t used = before - budget;
    FDecodeBudget -= std::min(FDecodeBudget, used);
    if (APageBudget)
        *APageBudget -= std::min(*APageBudget, used);
    if (!r.Truncated)
        return r;
    // Finds which limit cut the data, the document's first. That one is reported once, since every
    // later stream would run into it too; if neither budget is used up, the limit per stream was
    // the cause.
    if (FDecodeBudget == 0) {
        if (!FDecodeBudgetWarned)
            AddWarning("Dekodierbudget des Dokuments erschöpft: weitere Stream-Daten abgeschnitten.");
        FDecodeBudgetWarned = true;
    } else if (APageBudget && *APageBudget == 0) {
        AddWarning("Seiteninhalt zu groß: Daten nach " + std::to_string(PdfMaxPageContentSize) + " Bytes abgeschnitten.");
    } else {
        AddWarning("Stream zu groß: Daten nach " + std::to_string(PdfMaxDecodedSize) + " Bytes abgeschnitten.");
    }
    return r;
}

TBytes TpdfDocument::StreamData(TpdfStream* AStream) { return DecodeStream(AStream).Data; }

// --- page view ---

TpdfPage::TpdfPage(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t AGen)
    : FDocument(ADocument)
    , FDict(ADict)
    , FNum(ANum)
    , FGen(AGen)
{
}

// Starts at the page itself and climbs /Parent until a value resolves, so an entry pointing to a
// missing object counts as absent. The depth limit also ends a /Parent loop. The result is already
// resolved.
TpdfObject* TpdfPage::InheritedValue(std::string_view AKey) const
{
    TpdfDict* d = FDict;
    for (int i = 0; i <= kMaxPageTreeDepth && d; ++i) {
        if (TpdfObject* v = FDocument->DictGet(d, AKey))
            return v;
        d = FDocument->DictDict(d, "Parent");
    }
    return nullptr;
}

TpdfRect TpdfPage::MediaBox() const
{
    // US Letter in points: 8.5 by 11 inches at 72 points per inch.
    const TpdfRect def{0, 0, 612, 792};
    auto* a = FDocument->ResolveArray(InheritedValue("MediaBox"));
    if (!a)
        return def;
    // The four values may themselves be references, so they are resolved into a temporary array of
    // plain numbers; anything that is not a number becomes 0.
    std::vector<double> v;
    for (int i = 0; i < a->Count(); ++i)
        v.push_back(FDocument->ResolveNumber(a->Items(i), 0));
    TpdfArray tmp;
    for (double x : v)
        tmp.AddReal(x);
    TpdfRect r = TpdfRect::FromArray(&tmp, def);
    // Written as a negated comparison so that NaN falls back to the default as well.
    if (!(r.Width() > 0) || !(r.Height() > 0))
        return def;
    return r;
}

// The box is clipped to the media box: with a media box of 0 0 612 792, a crop box of -10 -10 300
// 400 becomes 0 0 300 400. If nothing is left, the whole media box is used.
TpdfRect TpdfPage::CropBox() const
{
    TpdfRect m = MediaBox();
    auto* a = FDocument->ResolveArray(InheritedValue("CropBox"));
    if (!a)
        return m;
    TpdfRect c = TpdfRect::FromArray(a, m).Intersect(m);
    return (c.Width() > 0 && c.Height() > 0) ? c : m;
}

int TpdfPage::Rotate() const
{
    double v = FDocument->ResolveNumber(InheritedValue("Rotate"), 0);
    int64_t r = PdfRoundEven(v);
    // The remainder of a negative number is negative in C++, hence the added 360. So -90 gives
    // 270, and the next line lowers 100 to 90.
    r = ((r % 360) + 360) % 360;
    return static_cast<int>(r / 90 * 90);
}

// Writes to the page's own dictionary, which takes precedence over an inherited value, and snaps
// down to a quarter turn as Rotate does.
void TpdfPage::SetRotate(int ADegrees)
{
    int r = ((ADegrees % 360) + 360) % 360 / 90 * 90;
    FDict->PutInt("Rotate", r);
}

// At 90 and 270 degrees the sides swap: a 612 by 792 page turned by 90 is 792 wide.
double TpdfPage::ViewWidth() const
{
    TpdfRect c = CropBox();
    return Rotate() % 180 == 90 ? c.Height() : c.Width();
}

double TpdfPage::ViewHeight() const
{
    TpdfRect c = CropBox();
    return Rotate() % 180 == 90 ? c.Width() : c.Height();
}

TpdfDict* TpdfPage::Resources() const { return FDocument->ResolveDict(InheritedValue("Resources")); }

// A page without usable resources of its own first gets a copy of the inherited ones, so an entry
// added here does not show up in the parent node and its other pages.
TpdfDict* TpdfPage::ResourcesForWrite()
{
    if (FDict->Has("Resources"))
        if (auto* d = FDocument->ResolveDict(FDict->Get("Resources")))
            return d;
    TpdfDict* inherited = Resources();
    auto copy = inherited ? inherited->CloneDict() : std::make_unique<TpdfDict>();
    return static_cast<TpdfDict*>(FDict->Put("Resources", std::move(copy)));
}

// Keeps the array's order, because the streams form one program when joined; entries that are not
// streams are skipped.
std::vector<TpdfStream*> TpdfPage::ContentStreams() const
{
    std::vector<TpdfStream*> out;
    TpdfObject* c = FDocument->Resolve(FDict->Get("Contents"));
    if (auto* s = PdfAs<TpdfStream>(c)) {
        out.push_back(s);
    } else if (auto* a = PdfAs<TpdfArray>(c)) {
        for (int i = 0; i < a->Count(); ++i)
            if (auto* st = FDocument->ResolveStream(a->Items(i)))
                out.push_back(st);
    }
    return out;
}

// Both flags are set but not cleared, so the caller must initialise them to false. One budget
// covers all the streams of the page together.
TBytes TpdfPage::ContentData(bool* ADamaged, bool* AUnframed) const
{
    TBytes out;
    size_t budget = PdfMaxPageContentSize;
    for (TpdfStream* s : ContentStreams()) {
        TpdfDecodeResult r = FDocument->DecodeBudgeted(s, &budget);
        if (ADamaged && r.Damaged)
            *ADamaged = true;
        if (AUnframed && (r.Unframed || r.EndedEarly))
            *AUnframed = true;
        TBytes d = std::move(r.Data);
        if (out.empty()) {
            out = std::move(d);
            continue;
        }
        // A stream may end without white space; joined directly, a final Q and a following q would
        // read as the single token Qq.
        out.push_back(10);
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

TBytes TpdfPage::ContentStreamData(TpdfStream* AStream, size_t& ABudget) const
{
    return FDocument->DecodeBudgeted(AStream, &ABudget).Data;
}

// Stores a new stream object instead of changing the old one, which another page may be using.
void TpdfPage::SetContentData(const TBytes& AData, bool ACompress)
{
    auto s = std::make_unique<TpdfStream>();
    PdfSetStreamData(s.get(), AData, ACompress);
    int32_t n = FDocument->AddObject(std::move(s));
    FDict->PutRef("Contents", n, 0);
}

// Builds a new /Contents array around references to the existing streams and leaves those
// untouched. Appended data follows q, old content, Q, so graphics state set by the old content
// does not carry over. Data put in front gets no such bracket; a caller changing the state there
// must restore it itself.
void TpdfPage::AddContent(const TBytes& AData, bool AFront)
{
    auto newStream = [&](const TBytes& data, bool compress) {
        auto s = std::make_unique<TpdfStream>();
        PdfSetStreamData(s.get(), data, compress);
        return FDocument->AddRef(std::move(s));
    };
    auto array = std::make_unique<TpdfArray>();
    std::vector<TpdfObjectPtr> existing;
    TpdfObject* c = FDict->Get("Contents");
    if (auto* r = PdfAs<TpdfRef>(c)) {
        TpdfObject* target = FDocument->Resolve(r);
        if (PdfAs<TpdfStream>(target)) {
            existing.push_back(r->Clone());
        } else if (auto* a = PdfAs<TpdfArray>(target)) {
            for (int i = 0; i < a->Count(); ++i)
                existing.push_back(a->Items(i)->Clone());
        }
    } else if (auto* a = PdfAs<TpdfArray>(c)) {
        for (int i = 0; i < a->Count(); ++i)
            existing.push_back(a->Items(i)->Clone());
    }
    bool hasContent = !existing.empty();
    if (AFront)
        array->Add(newStream(AData, true));
    else if (hasContent)
        array->Add(newStream(PdfBytes("q\n"), false));
    for (auto& e : existing)
        array->Add(std::move(e));
    if (!AFront) {
        if (hasContent) {
            // The leading line break keeps Q apart from the last operator of the old content, the
            // trailing one from AData; together they make the 3 extra bytes.
            TBytes d(AData.size() + 3);
            d[0] = '\n';
            d[1] = 'Q';
            d[2] = '\n';
            std::copy(AData.begin(), AData.end(), d.begin() + 3);
            array->Add(newStream(d, true));
        } else {
            array->Add(newStream(AData, true));
        }
    }
    // Must come last: replacing the entry can free the old array, whose items were cloned above.
    FDict->Put("Contents", std::move(array));
}

// With ACreate, a missing /Annots or one that is not an array is replaced by an empty array held
// directly in the page dictionary. An existing indirect array is returned itself, so edits go to
// that object.
TpdfArray* TpdfPage::Annotations(bool ACreate)
{
    if (auto* a = FDocument->ResolveArray(FDict->Get("Annots")))
        return a;
    if (!ACreate)
        return nullptr;
    return static_cast<TpdfArray*>(FDict->Put("Annots", std::make_unique<TpdfArray>()));
}

}
