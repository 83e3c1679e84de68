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
class TpdfFontProgram;
class TpdfPage;
class TpdfStream;
class TpdfTrueType;

constexpr int PdfARuleCount = 162;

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
// Raises EpdfError, with the reason, for a document that is none to PDF/A: one without a
// page tree, or whose page tree loops.
void PdfACheckPageTree(TpdfDocument* ADocument);
// Content whose data does not decode: no reader can tell what it shows.
class EpdfContentDamaged : public EpdfError {
public:
    using EpdfError::EpdfError;
};
// The decoded content of a page, and of a form, pattern, appearance or glyph procedure;
// both raise EpdfContentDamaged for content whose data does not decode, which ends a
// validation. Flate data other readers do not take as it stands (without its zlib header,
// which they cannot decode, or ended before its end, which they warn about) raises too
// unless AUnframed is given: it is set then (for the converter, which compresses such
// content again).
TBytes PdfAPageContent(TpdfPage* APage, bool* AUnframed = nullptr);
TBytes PdfAStreamContent(TpdfDocument* ADocument, TpdfStream* AStream, bool* AUnframed = nullptr);
// Problems of JPEG 2000 data as bits: 1 component count, 2 count of colour boxes (colr), 4
// colour method, 8 CIEJab space, 16 bit depth; 0 when acceptable. Bits 2, 4 and 8 count only
// for an image without its own /ColorSpace.
uint32_t PdfAJpxProblems(const TBytes& AData, bool AHasColorSpace);
// The values PdfAJpxProblems reads from JP2 boxes (a bare codestream leaves the start values).
struct TpdfAJpxBoxes {
    int Components = 0;
    int BitDepthByte = -1;
    int ColrBoxes = 0;
    int ColrApprox1 = 0;
    int Meth = 0;
    int64_t EnumCS = -1;
    bool Bpcc = false;
};
TpdfAJpxBoxes PdfAJpxReadBoxes(const TBytes& AData);
// The width a Type 3 glyph procedure declares with d0 or d1, -1 when it declares none.
double PdfAType3ProcWidth(TpdfDocument* ADocument, TpdfDict* AFont, const std::string& AGlyphName);
// The /Widths entry of a code, -1 when the code lies outside the array or it is no number.
double PdfAWidthsEntry(TpdfDocument* ADocument, TpdfDict* AFont, uint32_t ACode);
// Platform id * 65536 + encoding id of every cmap subtable, in table order.
std::vector<uint32_t> PdfACmapSubtables(const TBytes& ACmapTable);
// Whether an XMP text is well-formed as far as tags, comments, processing instructions and
// CDATA sections go.
bool PdfAXmpWellFormed(const std::string& AText);
// Whether two objects have the same content: references followed, a stream by its
// dictionary (length and filters aside) and its decoded data.
bool PdfASameContent(TpdfDocument* ADocument, TpdfObject* AFirst, TpdfObject* ASecond, int ADepth = 0);
// Whether content holds a hexadecimal string with an odd number of digits or a character
// that is no hexadecimal digit (the data of inline images passed over).
bool PdfAContentHasBadHex(const TBytes& AContent);
// The general "%g" form with at most 15 significant digits and the decimal separator of
// the current locale.
std::string PdfAFormatReal(double AValue);
// A number rounded to an integer, 0 when it is not finite or too large to be one.
inline int64_t PdfARoundNumber(double AValue)
{
    return AValue == AValue && AValue > -9.0e18 && AValue < 9.0e18 ? static_cast<int64_t>(AValue < 0 ? AValue - 0.5 : AValue + 0.5) : 0;
}

// The default colour spaces in effect for a piece of content.
struct TpdfADefaultSpaces {
    bool Rgb = false;
    bool Cmyk = false;
    bool Gray = false;
};

// The character codes one font showed, each true when it was shown at least once in a
// visible rendering mode.
struct TpdfAFontUse {
    std::unordered_map<uint32_t, bool> Codes;
    std::vector<uint32_t> Order; // codes in the order first shown
    bool Rendered = false;
};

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
    void CheckCrossReference() const;
    void CheckFileStructure();
    // Cross-reference headers, hexadecimal strings and stream keywords and lengths, read from
    // the file's bytes.
    void CheckLexical();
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
    // Whether an /ActualText entry of the dictionary holds a private-use character.
    bool ActualTextHasPrivateUse(TpdfDict* ADict) const;
    // Output intents and colour.
    enum class TDeviceKind { Rgb, Cmyk, Gray };
    void CheckOutputIntents();
    void CheckIccProfile(TpdfStream* AProfile, int64_t AComponents);
    TpdfADefaultSpaces DefaultSpaces(TpdfDict* AResources, const TpdfADefaultSpaces& AInherited);
    void CheckDeviceSpace(TDeviceKind AKind, const TpdfADefaultSpaces& ADefaults);
    void CheckColorSpace(TpdfObject* ASpace, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults);
    void CheckExtGState(TpdfDict* AState);
    // A soft mask gives shape or opacity, not colour: its (DeviceGray) colour space is not judged.
    void CheckImage(TpdfStream* AImage, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults, bool ASoftMask = false);
    void CheckJpx(TpdfStream* AImage);
    // Content, resources and XObjects.
    void ScanContent(const TBytes& AData, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults, int ALevel, bool AInherited,
                     bool AColourSet);
    void CheckResources(TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults);
    void CheckXObject(TpdfStream* AXObject, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults, int ALevel, bool AColourSet);
    // Fonts.
    void CheckFontDict(TpdfDict* AFont);
    void RecordCodes(TpdfDict* AFont, const TBytes& ABytes, int ARenderMode);
    void CheckFonts();
    void CheckFontUse(TpdfDict* AFont, const TpdfAFontUse& AUse);
    // Pages and annotations.
    void CheckPages();
    void CheckAnnotations();

    // The codes each font showed, in the order the fonts first showed text.
    const std::vector<std::pair<TpdfDict*, TpdfAFontUse>>& FontUses() const { return FFonts; }
    // How many embedded font programs the last font check parsed.
    int FontProgramsParsed() const { return FProgramsParsed; }

    // How many form fields the last form walk popped, and how many Order arrays the last
    // optional-content check entered; both show that shared or cyclic input is walked once.
    int FieldPops() const { return FFieldPops; }
    int OrderArraysEntered() const { return FOrderArrays; }

private:
    void CheckConfiguration(TpdfDict* AConfig, TpdfArray* AOCGs, std::vector<std::string>& ANames);
    void CheckColorSpaceIn(TpdfObject* ASpace, TpdfDict* AResources, const TpdfADefaultSpaces& ADefaults,
                           std::unordered_set<const TpdfObject*>& AEntered);
    // The colour space that stands in for the output intent where content is drawn: the
    // blending space of the innermost transparency group with a CIE-based one, else the
    // page's own output intent (PDF/A-4), else the document's. Without groups: the intents only.
    std::string OutputSpace(bool AWithGroups = true) const;
    // The colour space family of a page group or isolated form group ("RGB ", "CMYK",
    // "GRAY"), empty for a device or missing space; AProfile, when given, receives the
    // profile stream of an ICC-based one.
    std::string GroupSpaceOf(TpdfDict* AGroup, bool APage, TpdfStream** AProfile = nullptr);
    // The device blending space of a transparency group that the output intent does not
    // match ("DeviceRGB" or "DeviceCMYK"), empty otherwise and without any intent; with groups, the enclosing
    // groups' blending space stands in for the intent.
    std::string GroupDeviceMismatch(TpdfDict* AGroup, bool AWithGroups);
    void EnterPage(TpdfDict* APage);
    void LeavePage();
    bool StateTransparent(TpdfDict* AState);
    // Marks the current page transparent when a graphics state or XObject of the resources is.
    void MarkTransparency(TpdfDict* AResources);
    // Remembers a Separation array by its colorant name; another of the same name with a
    // different alternate space or tint transform is a finding.
    void RecordSeparation(TpdfArray* ASeparation);
    TpdfObject* LookupResource(TpdfDict* AResources, const char* ACategory, const std::string& AName, bool AInherited);
    void CheckImplicitColour(bool AFill, bool AStroke, bool AFillSet, bool AStrokeSet, const TpdfADefaultSpaces& ADefaults);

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
    // Whether the document (or, in PDF/A-4, the current page) has output intents at all.
    bool FHasIntents = false;
    bool FPageHasIntents = false;
    TBytes FOutputProfile;
    std::vector<TpdfObject*> FAssociated;
    std::vector<std::string> FGroupSpaces;
    // Level A of parts 2 and 3: the open marked-content sequences (true where a replacement
    // text covers them) and the marked-content identifiers of the current page whose
    // structure element, or one above it, has an /ActualText.
    std::vector<bool> FMarkedActual;
    std::unordered_set<int64_t> FPageActualMcids;
    void CollectActualMcids(TpdfDict* APage);
    std::vector<TpdfStream*> FGroupProfiles; // beside FGroupSpaces: the ICC profile of each, or none
    std::string FPageOutputCS;
    bool FTransparent = false;
    // Inside the alternate space of a Separation or DeviceN space.
    int FAlternate = 0;
    std::unordered_map<std::string, TpdfArray*> FSeparations;
    // Per page: whether it shows transparency and has neither output intent nor group space.
    std::vector<char> FPageTransparent, FPageNeedsSpace;
    // Per page: the device blending space of its group that the output intent does not match.
    std::vector<std::string> FPageBlendMismatch;
    std::vector<std::pair<TpdfDict*, TpdfAFontUse>> FFonts;
    std::unordered_map<const TpdfDict*, size_t> FFontIndex;
    struct TFontModels {
        std::unique_ptr<TpdfTrueType> TrueType;
        std::unique_ptr<TpdfFontProgram> Program;
        bool Loaded = false;
    };
    std::unordered_map<const TpdfStream*, TFontModels> FFontModels;
    int FProgramsParsed = 0;
    // The Type 0 fonts (or none, for a CIDFont met on its own) whose CIDFontType2 lacks its
    // CIDToGIDMap, and the Type 0 font whose descendant is being checked.
    std::vector<TpdfDict*> FCidMapMissing;
    TpdfDict* FCurrentType0 = nullptr;
    int FFieldPops = 0;
    int FOrderArrays = 0;
};

}
