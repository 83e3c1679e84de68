// Saving: the full save (reachable objects renumbered from 1, optional compression and
// object streams) and the incremental update appended to the loaded bytes
// (ISO 32000-1 §7.5.6), and the encryption choice for the next save.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "velPdf/Document.h"
#include "velPdf/Random.h"

namespace velPdf {

namespace {

std::string Pad(int64_t v, int width)
{
    std::string s = std::to_string(v);
    if (static_cast<int>(s.size()) < width)
        s.insert(0, width - s.size(), '0');
    return s;
}

bool IsCryptFiltered(TpdfObject* o)
{
    auto* s = PdfAs<TpdfStream>(o);
    if (!s)
        return false;
    TpdfObject* f = s->Dict()->Get("Filter");
    if (auto* n = PdfAs<TpdfName>(f))
        return n->Value() == "Crypt";
    if (auto* a = PdfAs<TpdfArray>(f))
        return a->Count() > 0 && PdfAs<TpdfName>(a->Items(0)) && static_cast<TpdfName*>(a->Items(0))->Value() == "Crypt";
    return false;
}

// Sets the encryption hooks for one indirect object. Metadata stays plain when the
// handler says so; a stream whose filter chain starts with /Crypt was never decrypted
// and is written as it stands.
void SetupEncryption(TpdfOutput& AOut, const TpdfSecurity* ASecurity, int32_t ANum, int32_t AGen, TpdfObject* AObject)
{
    AOut.EncryptString = nullptr;
    AOut.EncryptStream = nullptr;
    if (!ASecurity)
        return;
    AOut.EncryptString = [ASecurity, ANum, AGen](const TBytes& b) { return ASecurity->EncryptString(b, ANum, AGen); };
    AOut.EncryptStream = [ASecurity, ANum, AGen](const TBytes& b) { return ASecurity->EncryptStream(b, ANum, AGen); };
    if (auto* s = PdfAs<TpdfStream>(AObject)) {
        if ((s->Dict()->IsType("Metadata") && !ASecurity->EncryptMetadata()) || IsCryptFiltered(AObject))
            AOut.EncryptStream = nullptr;
    }
}

void PdfWriteXrefStream(TpdfOutput& AOut, int32_t ANum, const TBytes& ATypes, const std::vector<int64_t>& AField2,
    const std::vector<int32_t>& AField3, std::unique_ptr<TpdfDict> ADict, const std::vector<int32_t>& AIndex)
{
    int64_t m = 0;
    for (int64_t v : AField2)
        m = std::max(m, v);
    int w = 1;
    while (w < 8 && static_cast<uint64_t>(m) >= (uint64_t(1) << (8 * w)))
        ++w;
    TBytes rows;
    rows.reserve(ATypes.size() * (3 + w));
    for (size_t i = 0; i < ATypes.size(); ++i) {
        rows.push_back(ATypes[i]);
        for (int k = w - 1; k >= 0; --k)
            rows.push_back(static_cast<uint8_t>(static_cast<uint64_t>(AField2[i]) >> (8 * k)));
        rows.push_back(static_cast<uint8_t>((AField3[i] >> 8) & 0xFF));
        rows.push_back(static_cast<uint8_t>(AField3[i] & 0xFF));
    }
    ADict->PutName("Type", "XRef");
    auto wa = std::make_unique<TpdfArray>();
    wa->AddInt(1).AddInt(w).AddInt(2);
    ADict->Put("W", std::move(wa));
    auto index = std::make_unique<TpdfArray>();
    for (int32_t v : AIndex)
        index->AddInt(v);
    ADict->Put("Index", std::move(index));
    TpdfStream stream(std::move(ADict));
    PdfSetStreamData(&stream, rows, true);
    AOut.EncryptString = nullptr;
    AOut.EncryptStream = nullptr;
    AOut.MapRef = nullptr;
    AOut.WriteRaw(std::to_string(ANum) + " 0 obj\n");
    stream.WriteTo(AOut);
    AOut.WriteRaw("\nendobj\n");
}

TpdfObjectPtr HexString(TBytes b) { return std::make_unique<TpdfString>(std::move(b), true); }

}

TBytes TpdfDocument::SaveToBytes(const TpdfSaveOptions& AOptions)
{
    TBytes out;
    SaveToStream(out, AOptions);
    return out;
}

void TpdfDocument::SaveToStream(TBytes& AStream, const TpdfSaveOptions& AOptions)
{
    // The pages are read first, as showing the document reads them: a damaged table found
    // then is repaired before anything is collected, so a document saved straight after
    // loading writes the pages it shows (the table as the file gives it could hold an
    // older version of the page tree that the repair replaces).
    PageCount();
    // An update leaves the objects it does not write as the file has them, and one of them
    // may name a number past the table (meaning null) that a new object takes now: so
    // before an update that adds objects every object is read, which makes such a name
    // null and the object one to write again. (A repair this starts saves in full.)
    if (AOptions.Mode == smIncremental && FInputBound > 0) {
        bool adds = false;
        for (size_t i = static_cast<size_t>(FInputBound); i < FSlots.size() && !adds; ++i)
            adds = FSlots[i].Obj != nullptr && !FSlots[i].Deleted;
        for (int32_t num = 1; adds && num < FInputBound && !FRepaired; ++num)
            GetObject(num);
    }
    // A repaired file's cross-reference data cannot be pointed back to, and a trailer that
    // names a number past the table would name a new object through the older trailer an
    // update keeps: both are saved in full.
    if (AOptions.Mode == smIncremental && !FData.empty() && !FNewSecurity && !FRemoveEncryption && !FRepaired
        && !FTrailerNamedMissing)
        SaveIncremental(AStream);
    else
        SaveFull(AStream, AOptions);
}

void TpdfDocument::SaveToFile(const std::string& AFileName, const TpdfSaveOptions& AOptions)
{
    TBytes bytes = SaveToBytes(AOptions);
    std::string temp = AFileName + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), AFileName);
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (!error && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && !error)
        error = errno;
    if (!error) {
        chmod(name.data(), 0644);
        if (rename(name.data(), AFileName.c_str()) != 0)
            error = errno;
    }
    if (error) {
        unlink(name.data());
        throw std::system_error(error, std::generic_category(), AFileName);
    }
}

void TpdfDocument::SetEncryption(const std::string& AUserPassword, const std::string& AOwnerPassword, TpdfPermissions APermissions)
{
    FNewSecurity.reset();
    FNewEncrypt.reset();
    FNewSecurity = TpdfSecurity::CreateAes256(AUserPassword, AOwnerPassword, APermissions, FNewEncrypt);
    FRemoveEncryption = false;
}

void TpdfDocument::SetCustomEncryption(std::unique_ptr<TpdfSecurity> ASecurity, std::unique_ptr<TpdfDict> AEncrypt)
{
    FNewSecurity = std::move(ASecurity);
    FNewEncrypt = std::move(AEncrypt);
    FRemoveEncryption = false;
}

void TpdfDocument::RemoveEncryption()
{
    FNewSecurity.reset();
    FNewEncrypt.reset();
    FRemoveEncryption = true;
}

void TpdfDocument::SaveFull(TBytes& AStream, const TpdfSaveOptions& AOptions)
{
    // 1. Encryption source.
    const TpdfSecurity* security = nullptr;
    TpdfDict* encryptDict = nullptr;
    if (FNewSecurity) {
        security = FNewSecurity.get();
        encryptDict = FNewEncrypt.get();
    } else if (FSecurity && !FRemoveEncryption) {
        security = FSecurity.get();
        encryptDict = ResolveDict(FTrailer->Get("Encrypt"));
    }
    // 2. Collecting, depth first through a stack. Each object is kept as found, so the
    // writing below works on the same objects even if the table changes.
    std::map<int32_t, int32_t> map;
    std::vector<TpdfObject*> objects;
    std::vector<TpdfObject*> stack;
    auto collect = [&](TpdfObject* x) {
        std::vector<TpdfObject*> local{x};
        while (!local.empty()) {
            TpdfObject* o = local.back();
            local.pop_back();
            if (!o)
                continue;
            switch (o->Kind()) {
            case okRef: {
                int32_t n = static_cast<TpdfRef*>(o)->Num();
                if (map.count(n) || n == FEncryptNum)
                    break;
                TpdfObject* target = GetObject(n);
                if (!target)
                    break;
                map[n] = static_cast<int32_t>(map.size()) + 1;
                objects.push_back(target);
                stack.push_back(target);
                break;
            }
            case okArray: {
                auto* a = static_cast<TpdfArray*>(o);
                for (int i = a->Count() - 1; i >= 0; --i)
                    local.push_back(a->Items(i));
                break;
            }
            case okDict: {
                auto* d = static_cast<TpdfDict*>(o);
                for (int i = d->Count() - 1; i >= 0; --i)
                    local.push_back(d->Values(i));
                break;
            }
            case okStream:
                local.push_back(static_cast<TpdfStream*>(o)->Dict());
                break;
            default:
                break;
            }
        }
    };
    auto collectAll = [&] {
        map.clear();
        objects.clear();
        stack.clear();
        NormalizePagesRoot();
        // A direct /Root (or /Info) in the trailer becomes an indirect object, so that the
        // new trailer can refer to it.
        for (const char* key : {"Root", "Info"}) {
            TpdfObject* v = FTrailer->Get(key);
            if (PdfAs<TpdfDict>(v))
                FTrailer->Put(key, AddRef(FTrailer->Extract(key)));
        }
        collect(FTrailer->Get("Root"));
        collect(FTrailer->Get("Info"));
        while (!stack.empty()) {
            TpdfObject* o = stack.back();
            stack.pop_back();
            collect(o);
        }
    };
    // Loading an object while collecting may start the repair, which rebuilds the table
    // and the trailer: what was collected before it belongs to the old table, so the
    // collection starts again on the rebuilt one (the repair runs at most once).
    const bool repairedBefore = FRepaired;
    collectAll();
    if (FRepaired != repairedBefore)
        collectAll();
    // A file without its catalog opens nowhere: refused before anything is written. (A
    // repair during the save can lose it, when the catalog lay in an object stream the
    // scan cannot see.)
    auto* root = PdfAs<TpdfRef>(FTrailer->Get("Root"));
    if (!root || !map.count(root->Num()) || !PdfAs<TpdfDict>(objects[map[root->Num()] - 1]))
        throw EpdfError("PDF-Katalog fehlt.");
    // 3. Counting.
    const int32_t n = static_cast<int32_t>(objects.size());
    const int32_t encryptNum = encryptDict ? n + 1 : -1;
    int32_t count = n + (encryptDict ? 1 : 0);
    TpdfOutput out(AStream);
    // 4. Renumbering: a reference to an object that is not written comes out as null.
    out.MapRef = [&map](int32_t& num, int32_t& gen) {
        auto it = map.find(num);
        num = it == map.end() ? -1 : it->second;
        gen = 0;
    };
    // 5. Header.
    std::string version = FVersion;
    if (!AOptions.MinVersion.empty() && AOptions.MinVersion > version)
        version = AOptions.MinVersion;
    if (AOptions.ObjectStreams && version < "1.5")
        version = "1.5";
    if (security && security->Revision() >= 6 && version < "1.7")
        version = "1.7";
    out.WriteRaw("%PDF-" + version + "\n");
    const uint8_t binary[6] = {0x25, 0xE2, 0xE3, 0xCF, 0xD3, 0x0A};
    out.WriteBytes(binary, 6);
    // 6. Compression of plain streams.
    if (AOptions.CompressStreams) {
        for (TpdfObject* o : objects) {
            auto* s = PdfAs<TpdfStream>(o);
            if (s && !s->Dict()->Has("Filter") && !s->Dict()->IsType("Metadata") && s->Data().size() > 64) {
                TBytes data = s->Data();
                PdfSetStreamData(s, data, true);
            }
        }
    }
    // 7. Object-stream members.
    std::vector<int64_t> offsets(static_cast<size_t>(count) + 1, 0);
    std::vector<int32_t> container(static_cast<size_t>(count) + 1, 0), indexIn(static_cast<size_t>(count) + 1, 0);
    std::vector<int32_t> members;
    if (AOptions.ObjectStreams)
        for (int32_t k = 1; k <= n; ++k)
            if (objects[k - 1]->Kind() != okStream)
                members.push_back(k);
    std::vector<bool> isMember(static_cast<size_t>(n) + 1, false);
    for (int32_t k : members)
        isMember[k] = true;
    // 8. Plain objects.
    for (int32_t k = 1; k <= n; ++k) {
        if (isMember[k])
            continue;
        TpdfObject* o = objects[k - 1];
        offsets[k] = out.Position();
        SetupEncryption(out, security, k, 0, o);
        out.WriteRaw(std::to_string(k) + " 0 obj\n");
        o->WriteTo(out);
        out.WriteRaw("\nendobj\n");
    }
    // 9. The Encrypt dictionary, never encrypted.
    if (encryptDict) {
        offsets[encryptNum] = out.Position();
        out.EncryptString = nullptr;
        out.EncryptStream = nullptr;
        out.WriteRaw(std::to_string(encryptNum) + " 0 obj\n");
        encryptDict->WriteTo(out);
        out.WriteRaw("\nendobj\n");
    }
    // 10. Object streams of at most 100 members each.
    for (size_t startAt = 0; startAt < members.size(); startAt += 100) {
        size_t end = std::min(members.size(), startAt + 100);
        TBytes header, body;
        TpdfOutput bodyOut(body);
        bodyOut.MapRef = out.MapRef;
        int32_t s = count + 1;
        for (size_t i = startAt; i < end; ++i) {
            int32_t k = members[i];
            std::string h = std::to_string(k) + " " + std::to_string(body.size()) + " ";
            header.insert(header.end(), h.begin(), h.end());
            objects[k - 1]->WriteTo(bodyOut);
            body.push_back('\n');
            container[k] = s;
            indexIn[k] = static_cast<int32_t>(i - startAt);
        }
        auto dict = std::make_unique<TpdfDict>();
        dict->PutName("Type", "ObjStm");
        dict->PutInt("N", static_cast<int64_t>(end - startAt));
        dict->PutInt("First", static_cast<int64_t>(header.size()));
        TpdfStream stream(std::move(dict));
        header.insert(header.end(), body.begin(), body.end());
        PdfSetStreamData(&stream, header, true);
        ++count;
        offsets.resize(static_cast<size_t>(count) + 1, 0);
        container.resize(static_cast<size_t>(count) + 1, 0);
        indexIn.resize(static_cast<size_t>(count) + 1, 0);
        offsets[s] = out.Position();
        SetupEncryption(out, security, s, 0, &stream);
        out.WriteRaw(std::to_string(s) + " 0 obj\n");
        stream.WriteTo(out);
        out.WriteRaw("\nendobj\n");
    }
    // 11. Trailer dictionary.
    auto trailer = std::make_unique<TpdfDict>();
    for (const char* key : {"Root", "Info"}) {
        auto* r = PdfAs<TpdfRef>(FTrailer->Get(key));
        if (r && map.count(r->Num()))
            trailer->PutRef(key, map[r->Num()], 0);
    }
    if (encryptDict)
        trailer->PutRef("Encrypt", encryptNum, 0);
    // 12. File identifier. A file that keeps its encryption keeps the first identifier
    // its key was derived from (revisions 2 to 4 hash it into the key): an empty string
    // when the loaded file had no /ID, as ISO 32000-1 §7.6.3.3 allows. A new one would
    // make the output unreadable under every password.
    TBytes id0;
    auto* ids = ResolveArray(FTrailer->Get("ID"));
    if (security && security == FSecurity.get())
        id0 = FSecurity->Id0();
    else if (ids && ids->Count() > 0 && PdfAs<TpdfString>(ids->Items(0)) && !FNewSecurity &&
             !static_cast<TpdfString*>(ids->Items(0))->Bytes().empty())
        id0 = static_cast<TpdfString*>(ids->Items(0))->Bytes(); // an empty one identifies nothing
    else
        id0 = PdfRandomBytes(16);
    auto idArray = std::make_unique<TpdfArray>();
    idArray->Add(HexString(id0));
    idArray->Add(HexString(PdfRandomBytes(16)));
    trailer->Put("ID", std::move(idArray));
    // 13, 14. Cross-reference section.
    out.EncryptString = nullptr;
    out.EncryptStream = nullptr;
    out.MapRef = nullptr;
    int64_t xref = out.Position();
    if (AOptions.ObjectStreams) {
        int32_t x = count + 1;
        TBytes types(static_cast<size_t>(x) + 1);
        std::vector<int64_t> f2(static_cast<size_t>(x) + 1);
        std::vector<int32_t> f3(static_cast<size_t>(x) + 1);
        types[0] = 0;
        f3[0] = 65535;
        for (int32_t k = 1; k <= count; ++k) {
            if (k <= n && isMember[k]) {
                types[k] = 2;
                f2[k] = container[k];
                f3[k] = indexIn[k];
            } else {
                types[k] = 1;
                f2[k] = offsets[k];
            }
        }
        types[x] = 1;
        f2[x] = xref;
        trailer->PutInt("Size", x + 1);
        PdfWriteXrefStream(out, x, types, f2, f3, std::move(trailer), {0, x + 1});
    } else {
        trailer->PutInt("Size", count + 1);
        std::string table = "xref\n0 " + std::to_string(count + 1) + "\n0000000000 65535 f\r\n";
        table.reserve(table.size() + static_cast<size_t>(count) * 20);
        for (int32_t k = 1; k <= count; ++k)
            table += Pad(offsets[k], 10) + " 00000 n\r\n";
        out.WriteRaw(table);
        out.WriteRaw("trailer\n");
        trailer->WriteTo(out);
        out.WriteRaw("\n");
    }
    out.WriteRaw("startxref\n" + std::to_string(xref) + "\n%%EOF\n");
}

void TpdfDocument::SaveIncremental(TBytes& AStream)
{
    const size_t streamStart = AStream.size();
    // 1. Objects that changed since they were read, and deleted ones.
    std::vector<int32_t> list;
    for (size_t i = 1; i < FSlots.size(); ++i) {
        TpdfSlot& s = FSlots[i];
        if (!s.Loaded)
            continue;
        if (s.Deleted) {
            if (s.Kind == xkInUse || s.Kind == xkCompressed)
                list.push_back(static_cast<int32_t>(i));
            continue;
        }
        if (!s.Obj)
            continue;
        if (!s.Hash.empty() && s.Hash == ObjectHash(s.Obj.get()))
            continue;
        list.push_back(static_cast<int32_t>(i));
    }
    TpdfOutput out(AStream);
    out.WriteBytes(FData);
    if (FData.empty() || FData.back() != 0x0A)
        out.WriteByte(0x0A);
    std::map<int32_t, int64_t> offsets;
    std::map<int32_t, int32_t> gens;
    for (int32_t num : list) {
        TpdfSlot& s = FSlots[num];
        int32_t gen = s.Kind == xkInUse ? s.Gen : 0;
        gens[num] = gen;
        if (s.Deleted)
            continue;
        offsets[num] = out.Position();
        SetupEncryption(out, num == FEncryptNum ? nullptr : FSecurity.get(), num, gen, s.Obj.get());
        out.WriteRaw(std::to_string(num) + " " + std::to_string(gen) + " obj\n");
        s.Obj->WriteTo(out);
        out.WriteRaw("\nendobj\n");
        s.Hash = ObjectHash(s.Obj.get());
    }
    out.EncryptString = nullptr;
    out.EncryptStream = nullptr;
    auto trailer = std::make_unique<TpdfDict>();
    for (int i = 0; i < FTrailer->Count(); ++i) {
        const std::string& key = FTrailer->Keys(i);
        if (key == "Prev" || key == "XRefStm" || key == "Type" || key == "W" || key == "Index" || key == "Filter"
            || key == "DecodeParms" || key == "Length")
            continue;
        trailer->Put(key, FTrailer->Values(i)->Clone());
    }
    trailer->PutInt("Prev", FLastXref);
    auto* ids = ResolveArray(FTrailer->Get("ID"));
    if (ids && ids->Count() > 0) {
        auto idArray = std::make_unique<TpdfArray>();
        idArray->Add(ids->Items(0)->Clone());
        idArray->Add(HexString(PdfRandomBytes(16)));
        trailer->Put("ID", std::move(idArray));
    }
    // Offsets in the update count from where the loaded file's own offsets count.
    const int64_t base = FXrefBase;
    int64_t xref = out.Position();
    auto freedGen = [&](int32_t num) { return std::min(gens[num] + 1, 65535); };
    if (FLastXrefIsStream) {
        int32_t x = SizeEntry();
        trailer->PutInt("Size", x + 1);
        TBytes types;
        std::vector<int64_t> f2;
        std::vector<int32_t> f3, index;
        for (int32_t num : list) {
            index.push_back(num);
            index.push_back(1);
            bool deleted = FSlots[num].Deleted;
            types.push_back(deleted ? 0 : 1);
            f2.push_back(deleted ? 0 : offsets[num] - base);
            f3.push_back(deleted ? freedGen(num) : gens[num]);
        }
        index.push_back(x);
        index.push_back(1);
        types.push_back(1);
        f2.push_back(xref - base);
        f3.push_back(0);
        PdfWriteXrefStream(out, x, types, f2, f3, std::move(trailer), index);
        // The stream is an object of the file now: a later update numbers above it.
        EnsureSlot(x);
        FSlots[x].Kind = xkInUse;
        FSlots[x].Offset = xref;
        FSlots[x].Gen = 0;
    } else {
        trailer->PutInt("Size", SizeEntry());
        std::string text = "xref\n";
        std::vector<int32_t> numbers = list;
        if (numbers.empty() || numbers.front() != 1)
            text += "0 1\n0000000000 65535 f\r\n";
        else
            numbers.insert(numbers.begin(), 0);
        for (size_t i = 0; i < numbers.size();) {
            size_t j = i;
            while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
                ++j;
            text += std::to_string(numbers[i]) + " " + std::to_string(j - i + 1) + "\n";
            for (size_t k = i; k <= j; ++k) {
                int32_t num = numbers[k];
                if (num == 0)
                    text += "0000000000 65535 f\r\n";
                else if (FSlots[num].Deleted)
                    text += "0000000000 " + Pad(freedGen(num), 5) + " f\r\n";
                else
                    text += Pad(offsets[num] - base, 10) + " " + Pad(gens[num], 5) + " n\r\n";
            }
            i = j + 1;
        }
        out.WriteRaw(text);
        out.WriteRaw("trailer\n");
        trailer->WriteTo(out);
        out.WriteRaw("\n");
    }
    out.WriteRaw("startxref\n" + std::to_string(xref - base) + "\n%%EOF\n");
    // The saved bytes become the document's file, so a further incremental save builds on
    // this one instead of repeating the loaded state.
    FData.assign(AStream.begin() + static_cast<std::ptrdiff_t>(streamStart), AStream.end());
    FLastXref = xref - base;
    FInputBound = std::max(FInputBound, SizeEntry());
    for (auto& [num, offset] : offsets) {
        TpdfSlot& s = FSlots[num];
        if (s.Kind == xkNone || s.Kind == xkFree || s.Kind == xkCompressed) {
            s.Kind = xkInUse;
            s.Gen = gens[num];
        }
        s.Offset = offset;
    }
}

}
