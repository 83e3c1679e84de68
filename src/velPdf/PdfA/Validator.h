#pragma once

// The PDF/A validator: one TValidator per validation reads a loaded document (changing
// nothing in it) and records findings under the rule numbers of a constant rule table,
// which maps each rule to its clause and test in each part of ISO 19005.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "velPdf/Objects.h"
#include "velPdf/PdfA/Flavour.h"

namespace velPdf {

class TpdfDocument;
class TpdfFontCache;

constexpr int PdfARuleCount = 144;

struct TpdfARuleRow {
    const char* Cells[4]; // identifiers of parts 1 to 4, "" where the rule does not exist
    const char* Message;  // the first message of the rule, as a format where it has fields
};

const TpdfARuleRow& PdfARuleRow(int ARule);
// Whether a check that records the rule runs in TValidator::Run yet.
bool PdfARuleChecked(int ARule);

// Validates against part 1 to 4 (level B for parts 1 to 3, no level for part 4), or the
// level the document declares for that same part.
std::vector<TpdfAIssue> PdfAValidate(TpdfDocument* ADocument, int32_t APart);
// An invalid flavour raises "Unbekannte PDF/A-Variante." before the document is read.
std::vector<TpdfAIssue> PdfAValidateFlavour(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour);
// Whether an XMP text is well-formed as far as tags, comments, processing instructions and
// CDATA sections go.
bool PdfAXmpWellFormed(const std::string& AText);
// The general "%g" form with at most 15 significant digits and the decimal separator of
// the current locale.
std::string PdfAFormatReal(double AValue);

class TValidator {
public:
    TValidator(TpdfDocument* ADocument, const TpdfAFlavour& AFlavour);
    ~TValidator();
    TValidator(const TValidator&) = delete;
    TValidator& operator=(const TValidator&) = delete;

    std::vector<TpdfAIssue> Run();
    std::string RuleCell(int ARule) const;
    void AddIssue(int ARule, const std::string& AMessage);
    TpdfDict* DictOf(TpdfObject* AObject) const;

    // File structure and syntax limits.
    void CheckFileStructure();
    void CheckSyntaxLimits();
    void CheckObject(TpdfObject* AObject, int ADepth);
    // Catalog, actions, form and optional content.
    enum class TActionOwner { Catalog, Page, Annotation, FormField };
    void CheckCatalog();
    void CheckAction(TpdfObject* AAction, int ADepth);
    void CheckAdditionalActions(TpdfObject* AObject, TActionOwner AOwner);
    void CheckDocumentActions();
    void CheckAcroForm();
    void CheckOptionalContent();
    void CheckInfoOfPart4();
    // Metadata.
    void CheckMetadata();
    void CheckExtensionSchemas(const std::string& AXmp);
    void CheckInfoConsistency(const std::string& AXmp);
    // Embedded files, language and logical structure.
    void CheckEmbeddedFiles();
    void CollectAssociated(TpdfObject* AObject, int ADepth);
    void CheckFileSpec(TpdfDict* ASpec);
    bool IsValidLang(const std::string& AText) const;
    void CheckStructure();

    // How many form fields the last form walk popped, and how many Order arrays the last
    // optional-content check entered; both show that shared or cyclic input is walked once.
    int FieldPops() const { return FFieldPops; }
    int OrderArraysEntered() const { return FOrderArrays; }

private:
    void CheckConfiguration(TpdfDict* AConfig, TpdfArray* AOCGs, std::vector<std::string>& ANames);

    TpdfDocument* FDoc;
    int32_t FPart;
    char16_t FLevel;
    int32_t FRuleCol;
    std::vector<TpdfAIssue> FIssues;
    std::unordered_map<std::string, size_t> FIndex;
    std::unordered_set<const TpdfObject*> FVisited;
    std::unordered_set<const TpdfObject*> FScanned;
    std::unordered_set<const TpdfObject*> FChecked;
    std::unique_ptr<TpdfFontCache> FFontCache;
    std::string FOutputCS;
    TBytes FOutputProfile;
    std::vector<TpdfObject*> FAssociated;
    int FFieldPops = 0;
    int FOrderArrays = 0;
};

}
