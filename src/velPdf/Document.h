#pragma once

// The PDF document: the object table with lazy loading from the file bytes, repair of
// damaged cross-reference data, page access and editing, and saving.
//
// Objects handed out are borrowed; the document owns its table. Objects that leave the
// table while callers may still hold them (a repair after loading, DeleteObject) are
// retired and freed with the document, so borrowed pointers never dangle.

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "velPdf/Crypt.h"
#include "velPdf/Filters.h"
#include "velPdf/Objects.h"
#include "velPdf/Types.h"

namespace velPdf {

class EpdfPasswordError : public EpdfError {
public:
    using EpdfError::EpdfError;
};

class EpdfCertificateRequired : public EpdfPasswordError {
public:
    using EpdfPasswordError::EpdfPasswordError;
};

// Decoding budgets. Every stream a document decodes draws from one budget per document
// (a base plus a multiple of the file's size), and the content streams of a page draw
// together from a much smaller one on each ContentData call, so that a small hostile
// file cannot make loading, reading pages and saving decode gigabytes. What is cut is
// reported in Warnings.
constexpr size_t PdfDocumentDecodeBase = size_t(512) << 20;
constexpr size_t PdfDocumentDecodeFactor = 64;
constexpr size_t PdfMaxPageContentSize = size_t(64) << 20;
// Levels of the page tree walked below its root, and of /Parent followed for inherited
// page attributes.
constexpr int kMaxPageTreeDepth = 64;

enum TpdfXrefKind : uint8_t { xkNone, xkFree, xkInUse, xkCompressed };

struct TpdfSlot {
    TpdfXrefKind Kind = xkNone;
    int64_t Offset = 0;
    int32_t Gen = 0;
    TpdfObjectPtr Obj;
    bool Loaded = false;
    TBytes Hash;
    bool Deleted = false;
};

enum TpdfSaveMode : uint8_t { smFull, smIncremental };

struct TpdfSaveOptions {
    TpdfSaveMode Mode = smFull;
    bool CompressStreams = true;
    bool ObjectStreams = false;
    std::string MinVersion;

    static TpdfSaveOptions Default() { return {}; }
    static TpdfSaveOptions Incremental()
    {
        TpdfSaveOptions o;
        o.Mode = smIncremental;
        return o;
    }
};

class TpdfDocument;
class TpdfLexer;
struct TpdfEndstreamCache;

class TpdfPage {
public:
    TpdfPage(TpdfDocument* ADocument, TpdfDict* ADict, int32_t ANum, int32_t AGen);

    TpdfDict* Dict() const { return FDict; }
    int32_t Num() const { return FNum; }
    int32_t Gen() const { return FGen; }
    int Index() const { return FIndex; }
    TpdfDocument* Document() const { return FDocument; }

    TpdfObject* InheritedValue(std::string_view AKey) const;
    TpdfRect MediaBox() const;
    TpdfRect CropBox() const;
    int Rotate() const;
    void SetRotate(int ADegrees);
    double ViewWidth() const;
    double ViewHeight() const;
    TpdfDict* Resources() const;
    TpdfDict* ResourcesForWrite();
    std::vector<TpdfStream*> ContentStreams() const;
    // The content streams joined with line feeds, decoded under the page's budget;
    // ADamaged, when given, is set when a stream's result is, AUnframed when a stream's
    // Flate data is unframed or ended early (see TpdfDecodeResult): data other readers do
    // not take as it stands.
    TBytes ContentData(bool* ADamaged = nullptr, bool* AUnframed = nullptr) const;
    // One of ContentStreams() decoded, drawing from ABudget (start at PdfMaxPageContentSize),
    // so that a reader can take the page's content one stream at a time.
    TBytes ContentStreamData(TpdfStream* AStream, size_t& ABudget) const;
    void SetContentData(const TBytes& AData, bool ACompress);
    void AddContent(const TBytes& AData, bool AFront);
    TpdfArray* Annotations(bool ACreate);

private:
    friend class TpdfDocument;
    TpdfDocument* FDocument;
    TpdfDict* FDict;
    int32_t FNum;
    int32_t FGen;
    int FIndex = 0;
};

class TpdfDocument {
public:
    TpdfDocument();
    ~TpdfDocument();
    TpdfDocument(const TpdfDocument&) = delete;
    TpdfDocument& operator=(const TpdfDocument&) = delete;

    // --- loading ---
    static std::unique_ptr<TpdfDocument> LoadFromBytes(const TBytes& AData, const std::string& APassword = {});
    static std::unique_ptr<TpdfDocument> LoadFromFile(const std::string& AFileName, const std::string& APassword = {});
    static bool NeedsPassword(const TBytes& AData);
    static bool NeedsCertificate(const TBytes& AData);

    // --- the object table ---
    TpdfObject* GetObject(int32_t ANum);
    TpdfObject* Resolve(TpdfObject* AObject);
    TpdfDict* ResolveDict(TpdfObject* AObject);
    TpdfArray* ResolveArray(TpdfObject* AObject);
    TpdfStream* ResolveStream(TpdfObject* AObject);
    double ResolveNumber(TpdfObject* AObject, double ADefault);
    std::string ResolveName(TpdfObject* AObject, const std::string& ADefault = {});
    TpdfObject* DictGet(const TpdfDict* ADict, std::string_view AKey);
    TpdfDict* DictDict(const TpdfDict* ADict, std::string_view AKey);
    TpdfArray* DictArray(const TpdfDict* ADict, std::string_view AKey);
    int32_t AddObject(TpdfObjectPtr AObject);
    std::unique_ptr<TpdfRef> AddRef(TpdfObjectPtr AObject);
    void ReplaceObject(int32_t ANum, TpdfObjectPtr AObject);
    void DeleteObject(int32_t ANum);
    // The number of the table slot holding AObject, -1 when none does. Answered from a map
    // of objects to numbers, checked against the table on every hit; a miss rescans the
    // table once (counted by ObjectNumberScans).
    int32_t ObjectNumber(const TpdfObject* AObject) const;
    int64_t ObjectNumberScans() const { return FNumberScans; }
    int32_t MaxObjectNumber() const { return static_cast<int32_t>(FSlots.size()) - 1; }
    int ObjectCount() const;
    TpdfDict* Catalog();
    bool IsEncrypted() const { return FSecurity != nullptr; }
    TpdfSecurity* Security() const { return FSecurity.get(); }
    bool Repaired() const { return FRepaired; }
    const std::vector<std::string>& Warnings() const { return FWarnings; }
    const TBytes& OriginalData() const { return FData; }
    TpdfDict* Trailer() const { return FTrailer.get(); }
    const std::string& Version() const { return FVersion; }
    void SetVersion(const std::string& AVersion) { FVersion = AVersion; }
    const TpdfSlot& Slot(int32_t ANum) const { return FSlots.at(ANum); }
    TBytes StreamData(TpdfStream* AStream);
    TpdfDecodeResult DecodeStream(TpdfStream* AStream);
    // The bytes this document may still decode: set when it is loaded, lowered by every
    // decode. A caller may set it, for example lower for a preview.
    size_t DecodeBudget() const { return FDecodeBudget; }
    void SetDecodeBudget(size_t ABytes) { FDecodeBudget = ABytes; }
    // Characters the text extraction has kept from this document's pages so far.
    size_t TextCharsKept() const { return FTextCharsKept; }
    void AddTextCharsKept(size_t ACount) { FTextCharsKept += ACount; }

    void EnsureSlot(int32_t ANum);
    // One above the highest object number the table defines: the /Size a cross-reference
    // section writes (ISO 32000-1 §7.5.5).
    int32_t SizeEntry() const;
    static TBytes ObjectHash(TpdfObject* AObject);
    void SetLoaded(int32_t ANum, TpdfObjectPtr AObject);
    void DecryptObject(TpdfObject* AObject, int32_t ANum, int32_t AGen);
    void AddWarning(const std::string& AText);

    // --- pages ---
    int PageCount();
    // Whether the page tree names one of a node's own ancestors among its kids: a loop,
    // which the page list leaves out, and which other readers refuse.
    bool PageTreeHasLoop();
    // Whether the page tree goes deeper than kMaxPageTreeDepth levels below its root: the
    // page list then leaves out the pages below (with a warning).
    bool PageTreeTooDeep();
    TpdfPage* GetPage(int AIndex);
    void InvalidatePages();
    TpdfDict* InfoDict(bool ACreate);
    TpdfPage* InsertPage(int AIndex, const TpdfRect& AMediaBox);
    void DeletePage(int AIndex);
    void MovePage(int AFrom, int ATo);
    TpdfObjectPtr ImportObject(TpdfDocument* ASource, TpdfObject* AObject, std::map<int32_t, int32_t>& AMap);
    void ImportPages(TpdfDocument* ASource, const std::vector<int>& AIndices, int AAt);

    // --- saving ---
    TBytes SaveToBytes(const TpdfSaveOptions& AOptions = TpdfSaveOptions::Default());
    // Appends the saved bytes to AStream; offsets count from where it stood.
    void SaveToStream(TBytes& AStream, const TpdfSaveOptions& AOptions = TpdfSaveOptions::Default());
    // Writes a temporary file beside the target, flushes it and renames it over the target.
    void SaveToFile(const std::string& AFileName, const TpdfSaveOptions& AOptions = TpdfSaveOptions::Default());
    void SetEncryption(const std::string& AUserPassword, const std::string& AOwnerPassword, TpdfPermissions APermissions);
    void SetCustomEncryption(std::unique_ptr<TpdfSecurity> ASecurity, std::unique_ptr<TpdfDict> AEncrypt);
    void RemoveEncryption();

private:
    friend class TpdfPage;
    // loading (DocumentLoad.cpp)
    void LoadData(const std::string& APassword);
    int64_t FindStartxref();
    void ReadXrefChain(int64_t AOffset);
    bool ReadXrefAt(int64_t AOffset, int64_t& APrev, bool& AIsStream, std::vector<int64_t>& AVisited);
    void ReadXrefTable(TpdfLexer& ALexer);
    void ReadXrefStream(TpdfStream* AStream);
    void MergeTrailer(const TpdfDict* ADict);
    void Reconstruct();
    bool ParseObjectAt(int64_t AOffset, int32_t ANum, TpdfObjectPtr& AObject, int32_t ALimit = -1);
    bool TryAt(int64_t APos, int32_t ANum, TpdfObjectPtr& AObject, int32_t ALimit);
    void LoadObjectStream(int32_t ANum);
    bool InLoading(int32_t ANum) const;
    void CheckXrefNumber(int64_t ANum) const;
    int64_t NumberBound() const;
    void RetireAll();
    // Fixes the numbers the loaded file defines (below SizeEntry()) and makes null every
    // reference past them in what was read so far; objects read later get the same in
    // SetLoaded (NullMissingReferences, true when it changed something).
    void SealInputTable();
    bool NullMissingReferences(TpdfObject* AObject);
    // Decodes through the document's budget and, for page content, the page's (lowered
    // by what was decoded).
    TpdfDecodeResult DecodeBudgeted(TpdfStream* AStream, size_t* APageBudget);
    // pages (DocumentPages.cpp)
    void BuildPageList();
    bool EntriesPointAtTheirObjects();
    void WalkPageNode(TpdfObject* ANode, int ADepth, std::vector<const TpdfDict*>& AVisited, std::vector<const TpdfDict*>& APath,
                      int ATotal);
    TpdfDict* PagesRoot();
    int32_t PagesRootNumber();
    void FlattenPageTree();
    void NormalizePagesRoot();
    // saving (DocumentSave.cpp)
    void SaveFull(TBytes& AStream, const TpdfSaveOptions& AOptions);
    void SaveIncremental(TBytes& AStream);

    TBytes FData;
    int32_t FHeaderOffset = 0;
    std::string FVersion = "1.7";
    std::vector<TpdfSlot> FSlots;
    std::unique_ptr<TpdfDict> FTrailer;
    std::unique_ptr<TpdfSecurity> FSecurity;
    int32_t FEncryptNum = -1;
    std::unique_ptr<TpdfSecurity> FNewSecurity;
    std::unique_ptr<TpdfDict> FNewEncrypt;
    bool FRemoveEncryption = false;
    std::vector<std::unique_ptr<TpdfPage>> FPages;
    bool FPageTreeLoop = false;
    bool FPageTreeTooDeep = false;
    int64_t FLastXref = 0;
    // Where the offsets of the newest section count from: 0, or the header's position
    // for a file with bytes before its header whose offsets count from the header. An
    // update appended to such a file counts from the same place.
    int32_t FXrefBase = 0;
    bool FLastXrefIsStream = false;
    bool FRepaired = false;
    // One above the highest number the loaded file defines; 0 while the table is read.
    int32_t FInputBound = 0;
    // Whether the file's trailer named a number past its table: an update appended to it
    // would leave that entry in the older trailer, whose keys a reader merges.
    bool FTrailerNamedMissing = false;
    std::vector<int32_t> FLoading;
    std::vector<std::string> FWarnings;
    // Objects and page views that left the table while callers may hold them.
    std::vector<TpdfObjectPtr> FRetired;
    std::vector<std::unique_ptr<TpdfPage>> FRetiredPages;
    std::vector<std::unique_ptr<TpdfDict>> FRetiredTrailers;
    bool FReadingXref = false;
    int64_t FParseBudget = 0;
    size_t FDecodeBudget = PdfDocumentDecodeBase;
    bool FDecodeBudgetWarned = false;
    size_t FTextCharsKept = 0;
    std::unique_ptr<TpdfEndstreamCache> FEndstreamCache;
    // Object identity to slot number, a hint kept by AddObject, ReplaceObject and
    // SetLoaded and rebuilt by a scan when a lookup misses.
    mutable std::unordered_map<const TpdfObject*, int32_t> FNumberOf;
    mutable int64_t FNumberScans = 0;
};

}
