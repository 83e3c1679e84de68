/*
 * Flattens a name tree into a list of key and value pairs in document order, searches that list,
 * and builds a new tree as one sorted node. Lookup reads the whole tree through PdfReadNameTree on
 * each call, so a caller with many keys does better to read once and keep the list. PdfCompareKeys
 * is shared by lookup and building, so both use plain byte order.
 */
#include "velPdf/NameTree.h"

#include <algorithm>
#include <numeric>

#include "velPdf/Document.h"

namespace velPdf {

std::string TpdfNameEntry::KeyText() const { return TpdfString(Key).AsText(); }

std::vector<TpdfNameEntry> PdfReadNameTree(TpdfDocument* ADocument, TpdfDict* ARoot)
{
    std::vector<TpdfNameEntry> out;
    std::vector<const TpdfDict*> visited;
    // Depth first with an explicit stack; kids are pushed in reverse to keep their order.
    std::vector<std::pair<TpdfDict*, int>> stack{{ARoot, 0}};
    while (!stack.empty()) {
        auto [node, depth] = stack.back();
        stack.pop_back();
        // Nodes already seen are skipped, so a kid that points back to an ancestor cannot loop;
        // nesting deeper than 32 levels is ignored.
        if (!node || depth > 32 || std::find(visited.begin(), visited.end(), node) != visited.end())
            continue;
        visited.push_back(node);
        if (auto* names = ADocument->DictArray(node, "Names")) {
            // A last key without a value is dropped.
            for (int i = 0; i + 1 < names->Count(); i += 2)
                if (auto* key = PdfAs<TpdfString>(ADocument->Resolve(names->Items(i))))
                    out.push_back({key->Bytes(), names->Items(i + 1)});
        }
        if (auto* kids = ADocument->DictArray(node, "Kids"))
            for (int i = kids->Count() - 1; i >= 0; --i)
                stack.push_back({ADocument->ResolveDict(kids->Items(i)), depth + 1});
    }
    return out;
}

TpdfObject* PdfLookupNameTree(TpdfDocument* ADocument, TpdfDict* ARoot, const TBytes& AKey)
{
    // Linear scan that does not rely on sorted keys; of duplicates, the first wins.
    for (const auto& e : PdfReadNameTree(ADocument, ARoot))
        if (PdfCompareKeys(e.Key, AKey) == 0)
            return ADocument->Resolve(e.Value);
    return nullptr;
}

int PdfCompareKeys(const TBytes& A, const TBytes& B)
{
    size_t n = std::min(A.size(), B.size());
    for (size_t i = 0; i < n; ++i)
        if (A[i] != B[i])
            return static_cast<int>(A[i]) - static_cast<int>(B[i]);
    // A prefix sorts first: "AB" against "ABC" gives 2 - 3 = -1.
    return static_cast<int>(A.size()) - static_cast<int>(B.size());
}

std::unique_ptr<TpdfDict> PdfBuildNameTree(const std::vector<TBytes>& AKeys, std::vector<TpdfObjectPtr> AValues)
{
    std::vector<size_t> index(AKeys.size());
    std::iota(index.begin(), index.end(), 0);
    std::sort(index.begin(), index.end(), [&](size_t a, size_t b) { return PdfCompareKeys(AKeys[a], AKeys[b]) < 0; });
    auto dict = std::make_unique<TpdfDict>();
    auto names = std::make_unique<TpdfArray>();
    for (size_t i : index) {
        names->Add(std::make_unique<TpdfString>(AKeys[i], false));
        // Keys without a matching value get null, which Add stores as a TpdfNull.
        names->Add(i < AValues.size() ? std::move(AValues[i]) : nullptr);
    }
    dict->Put("Names", std::move(names));
    return dict;
}

}
