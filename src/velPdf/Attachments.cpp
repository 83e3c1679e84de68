/*
 * Reads and edits the files embedded in a PDF through two places in the catalog: the EmbeddedFiles
 * name tree under Names, and the AF array. Listing merges both into one vector of records;
 * extraction and removal search that list, so they see the same entries in the same order. Adding
 * first removes a same-named entry, then stores the data stream and its file specification as two
 * objects and links them. Listing and removal recognise a file specification by its resolved
 * dictionary pointer, not by its name.
 */
#include "velPdf/Attachments.h"

#include "Core/Utf8.h"

#include <cmath>

#include "velPdf/Crypt.h"
#include "velPdf/Document.h"
#include "velPdf/NameTree.h"

namespace velPdf {

namespace {

// Indexed by the enum value in both directions, so the order must stay that of TpdfAFRelationship.
const char* const kRelationships[8] = {"Unspecified", "Source", "Data", "Alternative", "Supplement", "EncryptedPayload",
    "FormData", "Schema"};

bool SameAsciiCase(const std::string& a, const std::string& b) { return Velmora::Core::AsciiEqualsIgnoreCase(a, b); }

// Compares object identity: two file specifications with equal contents still count as different.
bool IsInAF(TpdfDocument* ADocument, TpdfDict* AFileSpec)
{
    TpdfArray* af = ADocument->DictArray(ADocument->Catalog(), "AF");
    if (!af)
        return false;
    for (int i = 0; i < af->Count(); ++i)
        if (ADocument->ResolveDict(af->Items(i)) == AFileSpec)
            return true;
    return false;
}

TpdfAttachment ReadAttachment(TpdfDocument* ADocument, TpdfDict* AFileSpec, const std::string& AKey)
{
    TpdfAttachment a;
    a.Key = AKey;
    a.FileSpec = AFileSpec;
    a.FileName = PdfFileSpecName(ADocument, AFileSpec);
    // Without a usable UF or F entry the key stands in, so the entry can still be shown and found.
    if (a.FileName.empty())
        a.FileName = AKey;
    if (auto* d = PdfAs<TpdfString>(ADocument->DictGet(AFileSpec, "Desc")))
        a.Description = d->AsText();
    if (auto* r = PdfAs<TpdfName>(ADocument->DictGet(AFileSpec, "AFRelationship"))) {
        a.Relationship = PdfAFRelationshipFromName(r->Value());
        // An unknown name also yields afrUnspecified; this flag tells a relationship that is
        // present from one that is absent.
        a.HasRelationship = true;
    }
    if (TpdfStream* s = PdfEmbeddedFileStream(ADocument, AFileSpec)) {
        a.MimeType = s->Dict()->NameValue("Subtype");
        if (TpdfDict* params = ADocument->DictDict(s->Dict(), "Params")) {
            TpdfObject* size = ADocument->DictGet(params, "Size");
            // With Params present but no numeric Size the result is -1. Without Params or without
            // a stream the field keeps its default of 0.
            a.Size = PdfAs<TpdfNumber>(size) ? PdfRoundEven(static_cast<TpdfNumber*>(size)->Value()) : -1;
            TDateTime d;
            // A date that fails to decode leaves ModDate at 0.
            if (auto* m = PdfAs<TpdfString>(ADocument->DictGet(params, "ModDate")); m && PdfTryDecodeDate(m->AsText(), d))
                a.ModDate = d;
            if (auto* c = PdfAs<TpdfString>(ADocument->DictGet(params, "CheckSum")))
                a.Checksum = c->Bytes();
        }
    }
    a.InAF = IsInAF(ADocument, AFileSpec);
    return a;
}

}

// The mask keeps the index within the eight names whatever value was cast to the enum.
const char* PdfAFRelationshipName(TpdfAFRelationship ARelationship) { return kRelationships[ARelationship & 7]; }

TpdfAFRelationship PdfAFRelationshipFromName(const std::string& AName)
{
    for (int i = 0; i < 8; ++i)
        if (SameAsciiCase(AName, kRelationships[i]))
            return static_cast<TpdfAFRelationship>(i);
    return afrUnspecified;
}

// UF, the Unicode name, wins over F. The result is empty when neither is a string.
std::string PdfFileSpecName(TpdfDocument* ADocument, TpdfDict* AFileSpec)
{
    if (auto* uf = PdfAs<TpdfString>(ADocument->DictGet(AFileSpec, "UF")))
        return uf->AsText();
    if (auto* f = PdfAs<TpdfString>(ADocument->DictGet(AFileSpec, "F")))
        return f->AsText();
    return {};
}

TpdfStream* PdfEmbeddedFileStream(TpdfDocument* ADocument, TpdfDict* AFileSpec)
{
    TpdfDict* ef = ADocument->DictDict(AFileSpec, "EF");
    if (!ef)
        return nullptr;
    // Get returns the entry as stored, so it is resolved here. F is tried when UF leads to no
    // stream.
    if (auto* s = ADocument->ResolveStream(ef->Get("UF")))
        return s;
    return ADocument->ResolveStream(ef->Get("F"));
}

// Name tree entries come first, then those found only in AF. The FileSpec pointers refer to
// dictionaries of the document.
std::vector<TpdfAttachment> PdfListAttachments(TpdfDocument* ADocument)
{
    std::vector<TpdfAttachment> out;
    TpdfDict* catalog = ADocument->Catalog();
    if (!catalog)
        return out;
    TpdfDict* tree = ADocument->DictDict(ADocument->DictDict(catalog, "Names"), "EmbeddedFiles");
    for (const auto& e : PdfReadNameTree(ADocument, tree))
        if (auto* fs = PdfAs<TpdfDict>(ADocument->Resolve(e.Value)))
            out.push_back(ReadAttachment(ADocument, fs, e.KeyText()));
    // A file specification already taken from the name tree is skipped, so its record keeps the
    // tree key. The tree itself is not filtered: two keys for one dictionary give two records.
    if (TpdfArray* af = ADocument->DictArray(catalog, "AF")) {
        for (int i = 0; i < af->Count(); ++i) {
            auto* fs = PdfAs<TpdfDict>(ADocument->Resolve(af->Items(i)));
            if (!fs)
                continue;
            bool listed = false;
            for (const auto& a : out)
                listed = listed || a.FileSpec == fs;
            // AF has no keys, so the file name serves as the key.
            if (!listed)
                out.push_back(ReadAttachment(ADocument, fs, PdfFileSpecName(ADocument, fs)));
        }
    }
    return out;
}

// AName may be the file name or the tree key. A match without a stream is passed over and the
// search goes on. Check the result rather than the size of AData, since an attachment can be
// empty.
bool PdfExtractAttachment(TpdfDocument* ADocument, const std::string& AName, TBytes& AData)
{
    AData.clear();
    for (const auto& a : PdfListAttachments(ADocument)) {
        if (!SameAsciiCase(a.FileName, AName) && !SameAsciiCase(a.Key, AName))
            continue;
        if (TpdfStream* s = PdfEmbeddedFileStream(ADocument, a.FileSpec)) {
            AData = ADocument->StreamData(s);
            return true;
        }
    }
    return false;
}

// Removes one attachment per call, the first match in list order, but drops the references to that
// dictionary from both the tree and AF. The file specification and stream objects themselves are
// not touched here.
bool PdfRemoveAttachment(TpdfDocument* ADocument, const std::string& AName)
{
    TpdfDict* target = nullptr;
    for (const auto& a : PdfListAttachments(ADocument))
        if (SameAsciiCase(a.FileName, AName) || SameAsciiCase(a.Key, AName)) {
            target = a.FileSpec;
            break;
        }
    if (!target)
        return false;
    TpdfDict* catalog = ADocument->Catalog();
    TpdfDict* names = ADocument->DictDict(catalog, "Names");
    if (TpdfDict* tree = ADocument->DictDict(names, "EmbeddedFiles")) {
        std::vector<TBytes> keys;
        std::vector<TpdfObjectPtr> values;
        // The tree is rebuilt from the remaining entries instead of being edited in place. Keys
        // and values run in parallel, and the values are cloned so that the new tree owns its own
        // objects.
        for (const auto& e : PdfReadNameTree(ADocument, tree)) {
            if (ADocument->Resolve(e.Value) == target)
                continue;
            keys.push_back(e.Key);
            values.push_back(e.Value->Clone());
        }
        // No empty tree is left behind; the AF array is treated the same way below.
        if (keys.empty())
            names->Remove("EmbeddedFiles");
        else
            names->Put("EmbeddedFiles", PdfBuildNameTree(keys, std::move(values)));
    }
    if (TpdfArray* af = ADocument->DictArray(catalog, "AF")) {
        // Runs backwards because Delete moves later items down: after deleting item 2, the old
        // item 3 sits at 2 and has already been checked.
        for (int i = af->Count() - 1; i >= 0; --i)
            if (ADocument->ResolveDict(af->Items(i)) == target)
                af->Delete(i);
        if (af->Count() == 0)
            catalog->Remove("AF");
    }
    return true;
}

void PdfAddAttachment(TpdfDocument* ADocument, const std::string& AFileName, const TBytes& AData, const std::string& AMimeType,
    const std::string& ADescription, TpdfAFRelationship ARelationship, bool AAddToAF)
{
    // Makes the call a replacement when a file name or key matches. The result is ignored because
    // a new name is equally fine.
    PdfRemoveAttachment(ADocument, AFileName);
    TDateTime now = PdfNowUtc();
    auto stream = std::make_unique<TpdfStream>();
    PdfSetStreamData(stream.get(), AData, true);
    TpdfDict* sd = stream->Dict();
    sd->PutName("Type", "EmbeddedFile");
    if (!AMimeType.empty())
        sd->PutName("Subtype", AMimeType);
    auto params = std::make_unique<TpdfDict>();
    // Size and CheckSum describe the plain data passed in, not the bytes as stored in the stream.
    params->PutInt("Size", static_cast<int64_t>(AData.size()));
    params->Put("ModDate", TpdfString::FromAscii(PdfEncodeDate(now)));
    params->Put("CheckSum", std::make_unique<TpdfString>(PdfMd5(AData), true));
    sd->Put("Params", std::move(params));
    // The stream has to become an object first, since its number is needed for the references in
    // EF.
    int32_t streamNum = ADocument->AddObject(std::move(stream));

    auto fs = std::make_unique<TpdfDict>();
    fs->PutName("Type", "Filespec");
    fs->PutText("F", AFileName);
    // The bytes FE FF mark a PDF text string as UTF-16BE. The name "ä" (U+00E4) is written as FE
    // FF 00 E4.
    TBytes uf{0xFE, 0xFF};
    for (char16_t u : PdfUtf8ToUtf16(AFileName)) {
        uf.push_back(static_cast<uint8_t>(u >> 8));
        uf.push_back(static_cast<uint8_t>(u & 0xFF));
    }
    fs->Put("UF", std::make_unique<TpdfString>(uf, false));
    if (!ADescription.empty())
        fs->PutText("Desc", ADescription);
    fs->PutName("AFRelationship", PdfAFRelationshipName(ARelationship));
    auto ef = std::make_unique<TpdfDict>();
    // Both keys point at the same stream, so a reader that looks up only one of them still finds
    // the data.
    ef->PutRef("F", streamNum, 0);
    ef->PutRef("UF", streamNum, 0);
    fs->Put("EF", std::move(ef));
    int32_t fsNum = ADocument->AddObject(std::move(fs));

    TpdfDict* catalog = ADocument->Catalog();
    if (!catalog)
        throw EpdfError("PDF-Katalog fehlt.");
    TpdfDict* names = ADocument->DictDict(catalog, "Names");
    if (!names)
        names = static_cast<TpdfDict*>(catalog->Put("Names", std::make_unique<TpdfDict>()));
    std::vector<TBytes> keys;
    std::vector<TpdfObjectPtr> values;
    // Existing entries are carried over and the new one is appended. No sorting happens here; the
    // order of the keys is left to PdfBuildNameTree.
    for (const auto& e : PdfReadNameTree(ADocument, ADocument->DictDict(names, "EmbeddedFiles"))) {
        keys.push_back(e.Key);
        values.push_back(e.Value->Clone());
    }
    keys.push_back(PdfEncodeText(AFileName));
    values.push_back(std::make_unique<TpdfRef>(fsNum, 0));
    names->Put("EmbeddedFiles", PdfBuildNameTree(keys, std::move(values)));
    if (AAddToAF) {
        TpdfArray* af = ADocument->DictArray(catalog, "AF");
        if (!af)
            af = static_cast<TpdfArray*>(catalog->Put("AF", std::make_unique<TpdfArray>()));
        af->Add(std::make_unique<TpdfRef>(fsNum, 0));
    }
    // Compared as text, which works for single-digit parts: 1.4 is raised to 1.7, while 2.0 stays.
    if (ADocument->Version() < "1.7")
        ADocument->SetVersion("1.7");
}

}
