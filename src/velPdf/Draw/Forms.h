#pragma once

// Interactive form fields (AcroForm, ISO 32000-1 §12.7): the terminal fields of a document
// with their inherited attributes and widgets, filling of text, choice, check-box and
// radio fields with new appearance streams, and flattening of a form into page content.
//
// Appearances are drawn with the canvas into form XObjects in one installed face (the
// family Helvetica through the writer fonts), with the size and colour of the field's
// default appearance string. A password field shows asterisks and its value is never
// stored in the file.
//
// Every operation reads the fields anew, so values set earlier are seen by later calls.
// The four errors of the set operations are raised before anything is written.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velPdf/Types.h"

namespace velPdf {

class TpdfDict;
class TpdfDocument;
class TpdfObject;
class TpdfWriterFont;
class TpdfWriterFonts;

enum TpdfFieldType : uint8_t { ftText, ftCheckBox, ftRadio, ftPushButton, ftCombo, ftList, ftSignature, ftUnknown };

struct TpdfWidget {
    TpdfDict* Dict = nullptr;
    int32_t Num = -1;
    int32_t PageIndex = -1;
    TpdfRect Rect;
    std::string OnState;
};

constexpr int32_t PdfFieldFlagReadOnly = 1;
constexpr int32_t PdfFieldFlagRequired = 2;
constexpr int32_t PdfFieldFlagMultiline = 4096;
constexpr int32_t PdfFieldFlagPassword = 8192;
constexpr int32_t PdfFieldFlagRadio = 32768;
constexpr int32_t PdfFieldFlagPushButton = 65536;
constexpr int32_t PdfFieldFlagCombo = 131072;
constexpr int32_t PdfFieldFlagComb = 16777216;

struct TpdfField {
    std::string FullName;
    std::string PartialName;
    TpdfFieldType FieldType = ftUnknown;
    std::string Value;
    // Whether the field (or its widget, see PdfReadFields) gives a value at all.
    bool HasValue = false;
    std::string DefaultValue;
    std::vector<std::string> Options;
    std::vector<std::string> ExportValues;
    int32_t Flags = 0;
    int32_t MaxLen = 0;
    int32_t Alignment = 0;
    std::string DA;
    std::vector<TpdfWidget> Widgets;
    TpdfDict* Dict = nullptr;

    bool ReadOnly() const { return (Flags & PdfFieldFlagReadOnly) != 0; }
    bool Required() const { return (Flags & PdfFieldFlagRequired) != 0; }
    bool Multiline() const { return (Flags & PdfFieldFlagMultiline) != 0; }
    bool Password() const { return (Flags & PdfFieldFlagPassword) != 0; }
    bool Checked() const { return !Value.empty() && Value != "Off"; }
    bool IsChecked() const { return Checked(); }
};

// Every terminal field of the AcroForm, in depth-first order.
std::vector<TpdfField> PdfReadFields(TpdfDocument* ADocument);
std::string PdfFieldText(TpdfDocument* ADocument, TpdfObject* AObject);
std::string PdfWidgetOnState(TpdfDocument* ADocument, TpdfDict* AWidget);
// The index of the first page whose /Annots holds the widget; -1 when none.
int32_t PdfWidgetPageIndex(TpdfDocument* ADocument, TpdfDict* AWidget, int32_t ANum);
// Work done by the page look-ups of widgets, for benchmarks and tests: the annotation maps
// built (one per PdfReadFields) and the /Annots items they visited, process-wide.
struct TpdfFormWork {
    int64_t PageMaps = 0;
    int64_t AnnotItems = 0;
};
TpdfFormWork PdfFormWork();
// Size (0 when absent: automatic) and RGB colour of a default appearance string.
void PdfParseDA(const std::string& ADA, double& ASize, double& AR, double& AG, double& AB);
// The widget's /AP becomes << /N AXObject 0 R >>.
void PdfSetNormalAppearance(TpdfDict* AWidget, int32_t AXObject);

class TpdfFormFiller {
public:
    // AFonts may be null: the filler then makes and owns its own set.
    TpdfFormFiller(TpdfDocument* ADocument, TpdfWriterFonts* AFonts);
    ~TpdfFormFiller();
    TpdfFormFiller(const TpdfFormFiller&) = delete;
    TpdfFormFiller& operator=(const TpdfFormFiller&) = delete;

    void SetText(const std::string& AName, const std::string& AValue);
    void SetTextDisplay(const std::string& AName, const std::string& AValue, const std::string& ADisplay);
    void SetChoice(const std::string& AName, const std::string& AValue);
    void SetChecked(const std::string& AName, bool AChecked);
    void SetRadio(const std::string& AName, const std::string& AExportValue);
    void Flatten();
    // Embeds the fonts the generated appearances use; after filling, before saving.
    void Finish();

private:
    TpdfWriterFont* GetFont();
    bool FindField(const std::string& AName, TpdfField& AField);
    TpdfField RequireField(const std::string& AName);
    void ClearNeedAppearances();
    void StoreText(const TpdfField& AField, const std::string& AValue, const std::string& AShown);
    void BuildTextAppearance(const TpdfField& AField, const TpdfWidget& AWidget, const std::string& AText);
    void BuildCheckAppearance(const TpdfWidget& AWidget, const std::string& AOnState);

    TpdfDocument* FDocument;
    TpdfWriterFonts* FFonts;
    std::unique_ptr<TpdfWriterFonts> FOwnedFonts;
    TpdfWriterFont* FFont = nullptr;
};

}
