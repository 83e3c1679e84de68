#pragma once
// The logical structure of a tagged PDF (ISO 32000-1 §14.7): the structure tree root,
// structure elements with their kids (marked-content references, object references,
// nested elements), the role map and the PDF 2.0 namespaces, read from a document,
// edited in memory and written back by Save.
//
// Ownership: the tree owns its root; an element owns its kid list and its template; a kid
// owns its nested element, so freeing a kid frees the subtree below it. Dictionaries read
// from the file stay owned by the document, which must outlive the tree.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "velPdf/Objects.h"
#include "velPdf/Text.h"
#include "velPdf/Types.h"

namespace velPdf {

class TpdfDocument;
class TpdfStructElement;
class TpdfStructTree;

// The highest MCID a saved parent tree refers to (its arrays hold one entry per MCID).
constexpr int32_t PdfMaxStructMcid = (1 << 20) - 1;

enum TpdfStructKidKind : uint8_t { skElement, skContent, skObject };

class TpdfStructKid {
public:
    TpdfStructKid();
    ~TpdfStructKid();
    TpdfStructKidKind Kind() const { return FKind; }
    TpdfStructElement* Element() const { return FElement.get(); }
    int32_t PageIndex() const { return FPageIndex; }
    int32_t Mcid() const { return FMcid; }
    int32_t Owner() const { return FOwner; }
    int32_t ObjNum() const { return FObjNum; }

private:
    friend class TpdfStructElement;
    friend class TpdfStructTree;
    TpdfStructKidKind FKind = skElement;
    std::unique_ptr<TpdfStructElement> FElement;
    int32_t FPageIndex = 0;
    int32_t FMcid = 0;
    int32_t FOwner = 0;
    int32_t FObjNum = 0;
};

class TpdfStructElement {
public:
    explicit TpdfStructElement(TpdfStructTree* ATree);
    ~TpdfStructElement();
    TpdfStructElement(const TpdfStructElement&) = delete;
    TpdfStructElement& operator=(const TpdfStructElement&) = delete;

    TpdfStructTree* Tree() const { return FTree; }
    TpdfStructElement* Parent() const { return FParent; }
    int KidCount() const { return static_cast<int>(FKids.size()); }
    // Raises std::out_of_range outside 0..KidCount-1.
    TpdfStructKid* GetKid(int AIndex) const { return FKids.at(AIndex).get(); }
    int32_t ObjNum() const { return FNum; }

    const std::string& StructType() const { return FStructType; }
    void SetStructType(std::string AValue) { FStructType = std::move(AValue); }
    const std::string& Namespace() const { return FNamespace; }
    void SetNamespace(std::string AValue) { FNamespace = std::move(AValue); }
    const std::string& Title() const { return FTitle; }
    void SetTitle(std::string AValue) { FTitle = std::move(AValue); }
    const std::string& Alt() const { return FAlt; }
    void SetAlt(std::string AValue)
    {
        FAlt = std::move(AValue);
        FHasAlt = true;
    }
    const std::string& ActualText() const { return FActualText; }
    void SetActualText(std::string AValue)
    {
        FActualText = std::move(AValue);
        FHasActualText = true;
    }
    const std::string& Expansion() const { return FExpansion; }
    void SetExpansion(std::string AValue) { FExpansion = std::move(AValue); }
    const std::string& Lang() const { return FLang; }
    void SetLang(std::string AValue) { FLang = std::move(AValue); }
    const std::string& Id() const { return FId; }
    void SetId(std::string AValue) { FId = std::move(AValue); }
    bool HasAlt() const { return FHasAlt; }
    void SetHasAlt(bool AValue) { FHasAlt = AValue; }
    bool HasActualText() const { return FHasActualText; }
    void SetHasActualText(bool AValue) { FHasActualText = AValue; }
    int32_t PageIndex() const { return FPageIndex; }
    void SetPageIndex(int32_t AValue) { FPageIndex = AValue; }

    bool IsRoot() const;
    std::string StandardType() const;
    // An index below 0 or above KidCount appends; any other inserts before that kid.
    TpdfStructElement* AddElement(const std::string& AType, int AIndex);
    TpdfStructKid* AddContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner, int AIndex);
    TpdfStructKid* AddObject(int32_t APageIndex, int32_t AObjNum, int AIndex);
    void DeleteKid(int AIndex);
    void MoveTo(TpdfStructElement* ANewParent, int AIndex);
    void Remove(bool AKeepChildren);
    int IndexInParent() const;
    bool IsAncestorOf(const TpdfStructElement* AElement) const;
    // Takes ownership of AValue.
    void SetAttribute(const std::string& AOwner, const std::string& AKey, TpdfObjectPtr AValue);
    std::vector<TpdfStructElement*> Elements() const;
    std::vector<int32_t> Pages() const;
    int Depth() const;

private:
    friend class TpdfStructTree;
    void InsertKid(std::unique_ptr<TpdfStructKid> AKid, int AIndex);
    void CollectDeleted(std::vector<int32_t>& AOut) const;
    void CollectPages(std::vector<int32_t>& AOut) const;

    TpdfStructTree* FTree;
    TpdfStructElement* FParent = nullptr;
    std::vector<std::unique_ptr<TpdfStructKid>> FKids;
    int32_t FNum = -1;
    std::unique_ptr<TpdfDict> FTemplate;
    std::string FStructType, FNamespace, FTitle, FAlt, FActualText, FExpansion, FLang, FId;
    bool FHasAlt = false;
    bool FHasActualText = false;
    int32_t FPageIndex = -1;
};

// What the analysis of a page knows about one marked-content sequence.
struct TpdfStructContentEntry {
    std::vector<TpdfTextChar> Chars; // in extraction order
    TpdfRect Box;
    bool BoxValid = false;
    bool TextDone = false;
    std::string Text;
    // Grows the box; unlike TpdfRect::Union a zero-size rectangle counts.
    void Include(const TpdfRect& R);
};

// The analysed content of one page, keyed by owner << 32 | MCID (as unsigned).
struct TpdfStructPageContent {
    std::map<int64_t, TpdfStructContentEntry> Entries;
};

class TpdfStructTree {
public:
    // Reads the document's structure tree at once; the document must outlive the tree.
    explicit TpdfStructTree(TpdfDocument* ADocument);
    ~TpdfStructTree();
    TpdfStructTree(const TpdfStructTree&) = delete;
    TpdfStructTree& operator=(const TpdfStructTree&) = delete;

    TpdfDocument* Document() const { return FDocument; }
    TpdfStructElement* Root() const { return FRoot.get(); }
    bool Existed() const { return FExisted; }
    std::map<std::string, std::string>& RoleMap() { return FRoleMap; }
    const std::vector<std::string>& Warnings() const { return FWarnings; }

    std::string StandardTypeOf(const std::string& AType, const std::string& ANamespace) const;
    std::vector<TpdfStructElement*> AllElements() const;
    TpdfStructElement* FindContent(int32_t APageIndex, int32_t AMcid, int32_t AOwner) const;
    TpdfStructElement* FindObject(int32_t AObjNum) const;
    // Queries on the page content; a page is analysed once and cached until
    // InvalidateContent. Coordinates are in the page's default user space.
    std::vector<int64_t> ContentKeys(int32_t APageIndex);
    std::string ContentText(int32_t APageIndex, int32_t AMcid, int32_t AOwner);
    TpdfRect ContentBounds(int32_t APageIndex, int32_t AMcid, int32_t AOwner);
    // At most AMaxLength characters and an ellipsis when AMaxLength > 0.
    std::string ElementText(const TpdfStructElement* AElement, int AMaxLength);
    TpdfRect ElementBounds(const TpdfStructElement* AElement, int32_t APageIndex);
    TpdfStructElement* ElementAt(int32_t APageIndex, const TpdfPoint& P);
    int32_t NextMcid(int32_t APageIndex, int32_t AOwner);
    // Forgets the analysis of the page, of all pages when the index is negative.
    void InvalidateContent(int32_t APageIndex);

    // Writes the tree into the document's objects (root, elements, parent tree, keys on
    // pages, forms and objects, ID tree, role map, namespaces, MarkInfo). A kid on a page
    // the document no longer has, or with an MCID above PdfMaxStructMcid, raises before
    // any object is touched.
    void Save();

private:
    friend class TpdfStructElement;
    static int64_t PairKey(int32_t APage, int32_t AOwner) { return (int64_t(APage) << 32) | int64_t(uint32_t(AOwner)); }
    void NoteMcid(int32_t APage, int32_t AOwner, int32_t AMcid);
    int32_t PageFromPg(TpdfObject* APg, int32_t ADefault) const;
    void ReadKids(TpdfObject* AK, TpdfStructElement* AParent, int ADepth);
    void ReadKid(TpdfObject* AKid, TpdfStructElement* AParent, int ADepth);
    void ReadEntries(TpdfStructElement* AElement, TpdfDict* ADict);
    int32_t NamespaceNum(const std::string& AUri);
    void CheckKidPages() const;
    TpdfStructPageContent* PageContent(int32_t APageIndex);
    void GatherElementText(const TpdfStructElement* AElement, int AMaxLength, std::string& AText);
    void GatherElementBounds(const TpdfStructElement* AElement, int32_t APageIndex, TpdfStructContentEntry& ABox);

    TpdfDocument* FDocument;
    std::unique_ptr<TpdfStructElement> FRoot;
    int32_t FRootNum = -1;
    bool FExisted = false;
    std::map<std::string, std::string> FRoleMap;
    std::map<std::string, TpdfDict*> FNamespaces;
    std::map<std::string, int32_t> FNamespaceNums;
    std::map<int32_t, int32_t> FPageOfNum;
    std::vector<int32_t> FDeleted;
    std::map<int64_t, int32_t> FMaxMcid;
    std::map<int32_t, std::unique_ptr<TpdfStructPageContent>> FContent;
    std::vector<std::string> FWarnings;
    std::set<int32_t> FVisited;
};

}
