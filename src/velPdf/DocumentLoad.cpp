// Opening a file: header, cross-reference chain (tables, streams, hybrids), trailer,
// decryption and catalog; the repair that rebuilds the table by scanning for object
// headers; lazy reading of single objects and object streams (ISO 32000-1 §7.5).

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "velPdf/Document.h"
#include "velPdf/Parser.h"

namespace velPdf {

namespace {

// Object numbers beyond this are damage: the table stays dense, so a huge number would
// ask for a huge table. Numbers are also bounded by the file size (with a floor), so a
// small hostile file cannot ask for millions of slots.
constexpr int64_t kMaxObjectNumber = 9999999;
constexpr int64_t kMinNumberBound = 65536;
// Lazy loading may parse at most this many bytes per byte of the file (plus a constant):
// overlapping objects in a hostile file cannot make reading quadratic.
constexpr int64_t kParseBudgetFactor = 16;
constexpr int64_t kParseBudgetBase = int64_t(64) << 20;

int32_t ClampInt(int64_t v) { return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v))); }

}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromBytes(const TBytes& AData, const std::string& APassword)
{
    auto doc = std::make_unique<TpdfDocument>();
    doc->FTrailer->Clear();
    doc->FSlots.resize(1);
    doc->FData = AData;
    doc->LoadData(APassword);
    return doc;
}

std::unique_ptr<TpdfDocument> TpdfDocument::LoadFromFile(const std::string& AFileName, const std::string& APassword)
{
    std::ifstream in(AFileName, std::ios::binary);
    if (!in)
        throw EpdfError("Datei \"" + AFileName + "\" kann nicht gelesen werden.");
    TBytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return LoadFromBytes(data, APassword);
}

bool TpdfDocument::NeedsPassword(const TBytes& AData)
{
    try {
        LoadFromBytes(AData, "");
        return false;
    } catch (const EpdfPasswordError&) {
        return true;
    }
}

bool TpdfDocument::NeedsCertificate(const TBytes& AData)
{
    try {
        LoadFromBytes(AData, "");
        return false;
    } catch (const EpdfCertificateRequired&) {
        return true;
    } catch (const EpdfPasswordError&) {
        return false;
    }
}

void TpdfDocument::LoadData(const std::string& APassword)
{
    if (FData.size() < 8)
        throw EpdfError("Datei ist zu kurz für ein PDF.");
    if (FData.size() > static_cast<size_t>(INT32_MAX))
        throw EpdfError("Datei ist zu groß für ein PDF.");
    FParseBudget = static_cast<int64_t>(FData.size()) * kParseBudgetFactor + kParseBudgetBase;
    FDecodeBudget = FData.size() * PdfDocumentDecodeFactor + PdfDocumentDecodeBase;
    int64_t header = PdfFindNext(FData, "%PDF-", 0, 1024);
    if (header < 0)
        throw EpdfError("Kein PDF: Dateikopf \"%PDF-\" fehlt.");
    FHeaderOffset = static_cast<int32_t>(header);
    FVersion = "1.4";
    if (static_cast<size_t>(header) + 8 <= FData.size()) {
        char a = static_cast<char>(FData[header + 5]), b = static_cast<char>(FData[header + 6]), c = static_cast<char>(FData[header + 7]);
        if ((a == '1' || a == '2') && b == '.')
            FVersion = std::string{a, b, c};
    }
    try {
        int64_t start = FindStartxref();
        if (start < 0)
            throw EpdfError("startxref fehlt.");
        ReadXrefChain(start);
        if (!FTrailer->Has("Root"))
            throw EpdfError("Trailer ohne /Root.");
    } catch (const EpdfError&) {
        FReadingXref = false;
        Reconstruct();
    }
    SealInputTable();
    if (FTrailer->Has("Encrypt")) {
        TpdfObject* e = FTrailer->Get("Encrypt");
        if (auto* r = PdfAs<TpdfRef>(e))
            FEncryptNum = r->Num();
        TBytes id0;
        if (auto* ids = ResolveArray(FTrailer->Get("ID")); ids && ids->Count() > 0)
            if (auto* s = PdfAs<TpdfString>(ids->Items(0)))
                id0 = s->Bytes();
        TpdfDict* encrypt = PdfAs<TpdfDict>(Resolve(e));
        // Without a dictionary there is no handler to build; opening such a file as
        // unencrypted would show ciphertext as content.
        if (!encrypt)
            throw EpdfError("Verschlüsselungs-Wörterbuch /Encrypt fehlt oder ist ungültig.");
        FSecurity = std::make_unique<TpdfSecurity>(encrypt, id0);
        if (!FSecurity->Authenticate(APassword)) {
            if (FSecurity->IsPubSec())
                throw EpdfCertificateRequired("Das PDF ist mit Zertifikaten verschlüsselt; die passende digitale ID fehlt.");
            throw EpdfPasswordError("Das PDF ist kennwortgeschützt; das Kennwort ist falsch oder fehlt.");
        }
    }
    if (!Catalog() && !FRepaired)
        Reconstruct();
    TpdfDict* catalog = Catalog();
    if (!catalog)
        throw EpdfError("PDF-Katalog fehlt.");
    if (auto* v = PdfAs<TpdfName>(catalog->Get("Version")); v && v->Value() > FVersion)
        FVersion = v->Value();
}

int64_t TpdfDocument::FindStartxref()
{
    int64_t at = PdfFindLast(FData, "startxref", static_cast<int64_t>(FData.size()));
    if (at < 0)
        return -1;
    TpdfLexer lexer(FData, static_cast<int32_t>(at + 9));
    TpdfToken t = lexer.NextToken();
    return (t.Kind == tkNumber && t.IsInt) ? t.IntValue : -1;
}

void TpdfDocument::ReadXrefChain(int64_t AOffset)
{
    // One visited list guards both /Prev and /XRefStm, so no section is read twice. A
    // /Prev that leads back to a section already read is damage, not the end of the
    // chain: the sections the loop skips would be missing (a newest update that points at
    // itself hides the whole original table), so the file is rebuilt by the repair.
    std::vector<int64_t> visited;
    bool first = true;
    FReadingXref = true;
    int64_t pos = AOffset;
    while (pos >= 0) {
        if (std::find(visited.begin(), visited.end(), pos) != visited.end())
            throw EpdfError("Querverweise an Position " + std::to_string(pos) + " bilden eine Schleife.");
        visited.push_back(pos);
        int64_t prev = -1;
        bool isStream = false;
        int32_t base = 0;
        bool ok = ReadXrefAt(pos, prev, isStream, visited);
        if (!ok && FHeaderOffset > 0) {
            base = FHeaderOffset;
            ok = ReadXrefAt(pos + FHeaderOffset, prev, isStream, visited);
        }
        if (!ok)
            throw EpdfError("Querverweise an Position " + std::to_string(pos) + " nicht lesbar.");
        if (first) {
            FLastXref = pos;
            FLastXrefIsStream = isStream;
            FXrefBase = base;
            first = false;
        }
        pos = prev;
    }
    FReadingXref = false;
}

bool TpdfDocument::ReadXrefAt(int64_t AOffset, int64_t& APrev, bool& AIsStream, std::vector<int64_t>& AVisited)
{
    APrev = -1;
    AIsStream = false;
    if (AOffset < 0 || AOffset >= static_cast<int64_t>(FData.size()))
        return false;
    TpdfLexer lexer(FData, static_cast<int32_t>(AOffset));
    TpdfParser parser(lexer);
    parser.EndstreamCache = FEndstreamCache.get();
    TpdfToken t = lexer.PeekToken();
    if (t.Kind == tkKeyword && t.Text == "xref") {
        lexer.NextToken();
        ReadXrefTable(lexer);
        TpdfToken k = lexer.NextToken();
        if (!(k.Kind == tkKeyword && k.Text == "trailer"))
            return false;
        TpdfObjectPtr obj = parser.ParseObject();
        auto* dict = PdfAs<TpdfDict>(obj.get());
        if (!dict)
            return false;
        if (auto* x = PdfAs<TpdfNumber>(dict->Get("XRefStm")); x && x->IsInt() && x->IntValue() > 0) {
            int64_t at = x->IntValue();
            if (std::find(AVisited.begin(), AVisited.end(), at) == AVisited.end()) {
                AVisited.push_back(at);
                int64_t ignoredPrev;
                bool ignoredKind;
                ReadXrefAt(at, ignoredPrev, ignoredKind, AVisited);
            }
        }
        MergeTrailer(dict);
        APrev = dict->IntValue("Prev", -1);
        return true;
    }
    if (t.Kind == tkNumber) {
        parser.OnResolveLength = [](int32_t, int32_t) -> int64_t { return -1; };
        int32_t num, gen;
        TpdfObjectPtr obj = parser.ParseIndirect(num, gen);
        auto* s = PdfAs<TpdfStream>(obj.get());
        if (!s || !s->Dict()->IsType("XRef"))
            return false;
        ReadXrefStream(s);
        MergeTrailer(s->Dict());
        APrev = s->Dict()->IntValue("Prev", -1);
        AIsStream = true;
        return true;
    }
    return false;
}

int64_t TpdfDocument::NumberBound() const
{
    return std::min<int64_t>(kMaxObjectNumber, std::max<int64_t>(kMinNumberBound, static_cast<int64_t>(FData.size())));
}

void TpdfDocument::CheckXrefNumber(int64_t ANum) const
{
    if (ANum > NumberBound())
        throw EpdfError("Querverweistabelle beschädigt.");
}

void TpdfDocument::ReadXrefTable(TpdfLexer& ALexer)
{
    for (;;) {
        TpdfToken s = ALexer.PeekToken();
        if (s.Kind != tkNumber)
            return;
        ALexer.NextToken();
        TpdfToken c = ALexer.NextToken();
        if (c.Kind != tkNumber)
            throw EpdfError("Querverweistabelle beschädigt.");
        int64_t start = s.IntValue, count = c.IntValue;
        for (int64_t i = 0; i < count; ++i) {
            TpdfToken off = ALexer.NextToken();
            TpdfToken gen = ALexer.NextToken();
            TpdfToken type = ALexer.NextToken();
            if (off.Kind != tkNumber || gen.Kind != tkNumber || type.Kind != tkKeyword)
                throw EpdfError("Querverweistabelle beschädigt.");
            // A first subsection "1 N" that opens with the free head entry (generation
            // 65535) was meant to start at 0: all its entries count from 0.
            if (start == 1 && i == 0 && type.Text == "f" && gen.IntValue == 65535)
                start = 0;
            int64_t num = start + i;
            if (num < 0)
                continue;
            CheckXrefNumber(num);
            EnsureSlot(static_cast<int32_t>(num));
            TpdfSlot& slot = FSlots[num];
            if (slot.Kind != xkNone)
                continue;
            if (type.Text == "n") {
                slot.Kind = xkInUse;
                slot.Offset = off.IntValue;
                slot.Gen = ClampInt(gen.IntValue);
            } else {
                slot.Kind = xkFree;
                slot.Gen = ClampInt(gen.IntValue);
            }
        }
    }
}

void TpdfDocument::ReadXrefStream(TpdfStream* AStream)
{
    TBytes data = StreamData(AStream);
    TpdfDict* d = AStream->Dict();
    TpdfArray* w = ResolveArray(d->Get("W"));
    if (!w || w->Count() < 3)
        throw EpdfError("Querverweis-Stream ohne /W.");
    int64_t w0 = PdfRoundEven(w->NumberAt(0, 0)), w1 = PdfRoundEven(w->NumberAt(1, 0)), w2 = PdfRoundEven(w->NumberAt(2, 0));
    // A negative width would make entries overlap or read before the data: refused.
    if (w0 < 0 || w1 < 0 || w2 < 0 || w0 > 8 || w1 > 8 || w2 > 8)
        throw EpdfError("Querverweis-Stream ohne /W.");
    int64_t e = w0 + w1 + w2;
    if (e <= 0)
        return;
    std::vector<std::pair<int64_t, int64_t>> sections;
    TpdfArray* index = ResolveArray(d->Get("Index"));
    if (index && index->Count() > 1) {
        for (int i = 0; i + 1 < index->Count(); i += 2)
            sections.push_back({PdfRoundEven(index->NumberAt(i, 0)), PdfRoundEven(index->NumberAt(i + 1, 0))});
    } else {
        sections.push_back({0, d->IntValue("Size", static_cast<int64_t>(data.size()) / e)});
    }
    size_t pos = 0;
    auto field = [&](int64_t width) {
        uint64_t v = 0;
        for (int64_t k = 0; k < width; ++k)
            v = (v << 8) | data[pos++];
        return v;
    };
    for (auto [first, count] : sections) {
        for (int64_t i = 0; i < count; ++i) {
            if (pos + static_cast<size_t>(e) > data.size())
                return;
            uint64_t type = w0 == 0 ? 1 : field(w0);
            uint64_t f2 = field(w1);
            uint64_t f3 = field(w2);
            int64_t num = first + i;
            if (num < 0)
                continue;
            if (type > 2)
                continue;
            CheckXrefNumber(num);
            EnsureSlot(static_cast<int32_t>(num));
            TpdfSlot& slot = FSlots[num];
            if (slot.Kind != xkNone)
                continue;
            slot.Kind = type == 0 ? xkFree : type == 1 ? xkInUse : xkCompressed;
            if (type != 0)
                slot.Offset = static_cast<int64_t>(std::min<uint64_t>(f2, INT64_MAX));
            slot.Gen = static_cast<int32_t>(static_cast<uint32_t>(f3));
        }
    }
}

void TpdfDocument::MergeTrailer(const TpdfDict* ADict)
{
    for (int i = 0; i < ADict->Count(); ++i) {
        const std::string& key = ADict->Keys(i);
        if (key == "Prev" || key == "XRefStm" || FTrailer->Has(key))
            continue;
        FTrailer->Put(key, ADict->Values(i)->Clone());
    }
}

bool TpdfDocument::ParseObjectAt(int64_t AOffset, int32_t ANum, TpdfObjectPtr& AObject, int32_t ALimit)
{
    if (TryAt(AOffset, ANum, AObject, ALimit))
        return true;
    return FHeaderOffset > 0 && TryAt(AOffset + FHeaderOffset, ANum, AObject, ALimit);
}

bool TpdfDocument::TryAt(int64_t APos, int32_t ANum, TpdfObjectPtr& AObject, int32_t ALimit)
{
    AObject.reset();
    if (APos < 0 || APos >= static_cast<int64_t>(FData.size()))
        return false;
    if (FParseBudget <= 0)
        return false;
    TpdfParser parser(FData, static_cast<int32_t>(APos), ALimit);
    parser.EndstreamCache = FEndstreamCache.get();
    parser.OnResolveLength = [this](int32_t num, int32_t) -> int64_t {
        if (InLoading(num))
            return -1;
        auto* n = PdfAs<TpdfNumber>(GetObject(num));
        return n && n->IsInt() ? n->IntValue() : -1;
    };
    int32_t num, gen;
    // The header is checked before the body is read: a wrong number costs nothing.
    if (!parser.ParseIndirectHeader(num, gen))
        return false;
    if (ANum >= 0 && num != ANum)
        return false;
    TpdfObjectPtr obj = parser.ParseIndirectBody();
    FParseBudget -= std::max<int64_t>(1, parser.Lexer().Position() - APos);
    AObject = std::move(obj);
    return true;
}

void TpdfDocument::LoadObjectStream(int32_t ANum)
{
    auto* s = PdfAs<TpdfStream>(GetObject(ANum));
    if (!s)
        return;
    TBytes data = StreamData(s);
    int64_t n = s->Dict()->IntValue("N", 0), first = s->Dict()->IntValue("First", 0);
    int64_t headerEnd = std::min<int64_t>(std::max<int64_t>(first, 0), static_cast<int64_t>(data.size()));
    std::vector<std::pair<int64_t, int64_t>> members;
    {
        TpdfParser header(data, 0, static_cast<int32_t>(headerEnd));
        for (int64_t i = 0; i < n; ++i) {
            TpdfObjectPtr a = header.ParseObject();
            if (!a)
                break;
            TpdfObjectPtr b = header.ParseObject();
            auto* na = PdfAs<TpdfNumber>(a.get());
            auto* nb = PdfAs<TpdfNumber>(b.get());
            members.push_back({na ? na->IntValue() : -1, nb ? nb->IntValue() : -1});
            if (!b)
                break;
        }
    }
    for (auto [m, rel] : members) {
        if (m < 1 || m >= static_cast<int64_t>(FSlots.size()))
            continue;
        TpdfSlot& slot = FSlots[m];
        if (slot.Kind != xkCompressed || slot.Offset != ANum || slot.Loaded || slot.Obj)
            continue;
        int64_t start = first + rel;
        if (rel < 0 || start < 0 || start >= static_cast<int64_t>(data.size()))
            continue;
        TpdfParser p(data, static_cast<int32_t>(start));
        TpdfObjectPtr obj;
        try {
            obj = p.ParseObject();
        } catch (const EpdfError&) {
            obj.reset();
        }
        SetLoaded(static_cast<int32_t>(m), std::move(obj));
    }
}

void TpdfDocument::RetireAll()
{
    for (auto& s : FSlots) {
        if (s.Obj)
            FRetired.push_back(std::move(s.Obj));
        s = TpdfSlot();
    }
    // Page views hold dictionaries of the old table: they stay valid until the document ends.
    for (auto& p : FPages)
        FRetiredPages.push_back(std::move(p));
    FPages.clear();
    FRetiredTrailers.push_back(std::move(FTrailer));
    FTrailer = std::make_unique<TpdfDict>();
}

void TpdfDocument::Reconstruct()
{
    FInputBound = 0;
    FTrailerNamedMissing = false;
    FRepaired = true;
    FReadingXref = false;
    AddWarning("Querverweise beschädigt: Datei wurde neu eingelesen (Reparatur).");
    RetireAll();
    const int64_t size = static_cast<int64_t>(FData.size());
    auto white = [&](int64_t i) { return PdfIsWhite(FData[i]); };
    auto digit = [&](int64_t i) { return FData[i] >= '0' && FData[i] <= '9'; };
    // Step 3: object headers "N G obj"; the later of two headers of one number wins.
    std::vector<int64_t> headers;
    for (int64_t h = PdfFindNext(FData, "obj", 0); h >= 0; h = PdfFindNext(FData, "obj", h + 3)) {
        if (h + 3 < size && !white(h + 3) && !PdfIsDelimiter(FData[h + 3]))
            continue;
        int64_t i = h - 1;
        while (i >= 0 && white(i))
            --i;
        int64_t genEnd = i;
        while (i >= 0 && digit(i) && genEnd - i < 12)
            --i;
        if (i == genEnd || i < 0 || !white(i))
            continue;
        int64_t genStart = i + 1;
        while (i >= 0 && white(i))
            --i;
        int64_t numEnd = i;
        while (i >= 0 && digit(i) && numEnd - i < 12)
            --i;
        if (i == numEnd || (i >= 0 && digit(i)))
            continue;
        int64_t numStart = i + 1;
        int64_t num = 0, gen = 0;
        for (int64_t k = numStart; k <= numEnd; ++k)
            num = num * 10 + (FData[k] - '0');
        for (int64_t k = genStart; k <= genEnd; ++k)
            gen = gen * 10 + (FData[k] - '0');
        if (num < 1 || num > NumberBound() || gen > 65534)
            continue;
        EnsureSlot(static_cast<int32_t>(num));
        TpdfSlot& slot = FSlots[num];
        slot.Kind = xkInUse;
        slot.Offset = numStart;
        slot.Gen = static_cast<int32_t>(gen);
        headers.push_back(numStart);
    }
    // Step 4: trailers from the end backwards until one gives /Root.
    for (int64_t t = PdfFindLast(FData, "trailer", size); t >= 0 && !FTrailer->Has("Root");
         t = t > 0 ? PdfFindLast(FData, "trailer", t - 1) : -1) {
        TpdfParser p(FData, static_cast<int32_t>(t + 7));
        p.EndstreamCache = FEndstreamCache.get();
        TpdfObjectPtr o = p.ParseObject();
        if (auto* d = PdfAs<TpdfDict>(o.get()))
            MergeTrailer(d);
    }
    // Step 5: object streams and cross-reference streams. Each object is read up to the
    // next header in the file, so the scan stays linear.
    std::sort(headers.begin(), headers.end());
    std::vector<int32_t> objectStreams;
    for (size_t n = 1; n < FSlots.size(); ++n) {
        if (FSlots[n].Kind != xkInUse)
            continue;
        int64_t offset = FSlots[n].Offset;
        auto next = std::upper_bound(headers.begin(), headers.end(), offset);
        int32_t limit = next == headers.end() ? -1 : static_cast<int32_t>(*next);
        TpdfObjectPtr o;
        if (!ParseObjectAt(offset, static_cast<int32_t>(n), o, limit))
            continue;
        if (auto* s = PdfAs<TpdfStream>(o.get())) {
            if (s->Dict()->IsType("ObjStm"))
                objectStreams.push_back(static_cast<int32_t>(n));
            else if (s->Dict()->IsType("XRef") && !FTrailer->Has("Root"))
                MergeTrailer(s->Dict());
        }
    }
    // Step 6: members of object streams fill slots no header claimed.
    for (int32_t sn : objectStreams) {
        TpdfObjectPtr o;
        if (!ParseObjectAt(FSlots[sn].Offset, sn, o))
            continue;
        auto* s = PdfAs<TpdfStream>(o.get());
        if (!s)
            continue;
        if (FSecurity)
            s->SetData(FSecurity->DecryptStream(s->Data(), sn, FSlots[sn].Gen));
        TBytes data = StreamData(s);
        int64_t count = s->Dict()->IntValue("N", 0), first = s->Dict()->IntValue("First", 0);
        int64_t headerEnd = std::min<int64_t>(std::max<int64_t>(first, 0), static_cast<int64_t>(data.size()));
        TpdfParser header(data, 0, static_cast<int32_t>(headerEnd));
        for (int64_t j = 0; j < count; ++j) {
            TpdfObjectPtr a = header.ParseObject();
            if (!a)
                break;
            TpdfObjectPtr b = header.ParseObject();
            auto* na = PdfAs<TpdfNumber>(a.get());
            if (na && PdfAs<TpdfNumber>(b.get()) && na->IntValue() >= 1 && na->IntValue() <= NumberBound()) {
                int32_t m = static_cast<int32_t>(na->IntValue());
                EnsureSlot(m);
                if (FSlots[m].Kind == xkNone) {
                    FSlots[m].Kind = xkCompressed;
                    FSlots[m].Offset = sn;
                    FSlots[m].Gen = static_cast<int32_t>(std::min<int64_t>(j, INT32_MAX));
                }
            }
            if (!b)
                break;
        }
    }
    // Step 7: the first catalog found stands in for a missing /Root.
    if (!FTrailer->Has("Root")) {
        for (size_t n = 1; n < FSlots.size(); ++n) {
            TpdfXrefKind kind = FSlots[n].Kind;
            if (kind != xkInUse && kind != xkCompressed)
                continue;
            auto* d = PdfAs<TpdfDict>(GetObject(static_cast<int32_t>(n)));
            if (d && d->IsType("Catalog")) {
                FTrailer->PutRef("Root", static_cast<int32_t>(n), kind == xkInUse ? FSlots[n].Gen : 0);
                break;
            }
        }
    }
    if (!FTrailer->Has("Root"))
        throw EpdfError("Kein PDF-Katalog gefunden – Datei ist kein lesbares PDF.");
    FTrailer->PutInt("Size", static_cast<int64_t>(FSlots.size()));
    SealInputTable();
}

// A reference to a number the file does not define means null (ISO 32000-1 §7.3.10).
// The numbers past the table are the ones AddObject hands out, so such a reference left
// standing would come to name whatever object an edit adds (an ICC profile, a font, an
// appearance) and the page would draw what the file never drew. It is made null as the
// object is read, before anything can be added.
void TpdfDocument::SealInputTable()
{
    FInputBound = SizeEntry();
    for (const TpdfSlot& s : FSlots)
        NullMissingReferences(s.Obj.get());
    // The trailer's /Encrypt stays as written: a file naming a missing one is refused as
    // encrypted without its dictionary, not opened as a plain file.
    TpdfObjectPtr encrypt = FTrailer->Has("Encrypt") ? FTrailer->Extract("Encrypt") : nullptr;
    FTrailerNamedMissing = NullMissingReferences(FTrailer.get());
    if (encrypt)
        FTrailer->Put("Encrypt", std::move(encrypt));
}

bool TpdfDocument::NullMissingReferences(TpdfObject* AObject)
{
    if (FInputBound <= 0 || !AObject)
        return false;
    bool changed = false;
    auto missing = [this](const TpdfObject* o) {
        return o && o->Kind() == okRef && static_cast<const TpdfRef*>(o)->Num() >= FInputBound;
    };
    std::vector<TpdfObject*> stack{AObject};
    while (!stack.empty()) {
        TpdfObject* o = stack.back();
        stack.pop_back();
        if (auto* s = PdfAs<TpdfStream>(o))
            o = s->Dict();
        if (auto* d = PdfAs<TpdfDict>(o)) {
            // A null entry is an absent one, as the parser reads "/Key null".
            if (!d->ExtractWhere([&](const std::string&, TpdfObject* AValue) { return missing(AValue); }).empty())
                changed = true;
            for (int i = 0; i < d->Count(); ++i)
                stack.push_back(d->Values(i));
        } else if (auto* a = PdfAs<TpdfArray>(o)) {
            for (int i = 0; i < a->Count(); ++i) {
                if (missing(a->Items(i))) {
                    a->Put(i, std::make_unique<TpdfNull>());
                    changed = true;
                } else {
                    stack.push_back(a->Items(i));
                }
            }
        }
    }
    return changed;
}

}
