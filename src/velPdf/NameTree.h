#pragma once

// Name trees (ISO 32000-1 §7.9.6): reading into a flat list, lookup, building one node.

#include <vector>

#include "velPdf/Objects.h"

namespace velPdf {

class TpdfDocument;

struct TpdfNameEntry {
    TBytes Key;
    TpdfObject* Value = nullptr; // as found in /Names, not resolved; owned by the tree
    std::string KeyText() const;
};

std::vector<TpdfNameEntry> PdfReadNameTree(TpdfDocument* ADocument, TpdfDict* ARoot);
TpdfObject* PdfLookupNameTree(TpdfDocument* ADocument, TpdfDict* ARoot, const TBytes& AKey);
std::unique_ptr<TpdfDict> PdfBuildNameTree(const std::vector<TBytes>& AKeys, std::vector<TpdfObjectPtr> AValues);
int PdfCompareKeys(const TBytes& A, const TBytes& B);

}
