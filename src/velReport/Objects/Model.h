#pragma once

// The report model: the property protocol through which every page, band and object shows
// and takes its settings, the value helpers and German messages of that protocol, the
// element and object base, and the basic objects (text, line, rectangle, image).
//
// Values travel as text in a storage form: lengths as whole micrometres, numbers with "."
// as decimal separator, Booleans "true"/"false", colours "#AARRGGBB", enumerations by key,
// images as one-line Base64 and structured values as compact JSON. A setter checks the
// whole value before it stores anything and raises EvrError on refusal; an unknown key
// answers false. Display texts ("15,0 mm", "12,35 pt") follow the process's current number
// settings, storage forms never do.
//
// Elements take no locks: a report and its elements are used by one thread at a time.

#include "velReport/Objects/Types.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velReport {

// ---- Number settings of display texts --------------------------------------------------

// The separators the display texts use. One record for the process: it follows the user's
// regional settings (LC_NUMERIC, LC_ALL, LANG) when first read; tests set it to German.
struct TvrNumberSettings {
    std::string DecimalSeparator = ".";
};

TvrNumberSettings VrCurrentNumberSettings();
void VrSetNumberSettings(const TvrNumberSettings& ASettings);
TvrNumberSettings VrGermanNumberSettings();

// ---- Property rows -------------------------------------------------------------------

enum TvrPropertyKind : uint8_t {
    pkReadOnly,
    pkText,
    pkName,
    pkLength,
    pkNumber,
    pkBool,
    pkColor,
    pkEnum,
    pkFont,
    pkImage,
    pkEvent,
    pkDialog,
    pkExpression
};

// One row of an element's property list.
struct TvrProperty {
    std::string Key;
    std::string Caption;
    std::string Category;
    TvrPropertyKind Kind = pkReadOnly;
    std::string Value;    // storage form, what SetProperty accepts back
    std::string Display;  // as shown to the user
    std::vector<std::string> Options;
    std::vector<std::string> OptionCaptions;
    double MinValue = 0;
    double MaxValue = 0;

    static TvrProperty Create(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                              const std::string& AValue);
    static TvrProperty Create(const std::string& AKey, const std::string& ACaption, const std::string& AValue);
    static TvrProperty CreateText(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                  const std::string& AText);
    static TvrProperty CreateName(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                  const std::string& AName);
    static TvrProperty CreateEvent(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                   const std::string& ARoutine);
    static TvrProperty CreateFont(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                  const std::string& AFamily);
    static TvrProperty CreateExpression(const std::string& ACategory, const std::string& AKey,
                                        const std::string& ACaption, const std::string& AExpression);
    static TvrProperty CreateLength(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    TvrLength ALength, TvrLength AMin, TvrLength AMax);
    static TvrProperty CreateNumber(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    double ANumber, double AMin, double AMax, const std::string& AUnit);
    static TvrProperty CreateBool(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                  bool AFlag);
    static TvrProperty CreateColor(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                   TvrColor AColor);
    static TvrProperty CreateEnum(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                  const std::string& AValue, const std::vector<std::string>& AOptions,
                                  const std::vector<std::string>& AOptionCaptions);
    static TvrProperty CreateImage(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                   const std::string& AValue, const std::string& ADisplay);
    static TvrProperty CreateDialog(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                                    const std::string& AValue, const std::string& ADisplay);
};

using TvrPropertyList = std::vector<TvrProperty>;
using TvrKeyValueList = std::vector<std::pair<std::string, std::string>>;

// ---- Text forms (never raise) ----------------------------------------------------------

std::string VrLengthToText(TvrLength ALength);  // "15,0 mm" under German settings
std::string VrBoolToText(bool AFlag);
// 15 significant digits, trailing zeros dropped, "." as separator; scientific only above
// 15 integer digits or below 0.00001.
std::string VrFloatToText(double AValue);
// The number with at most two decimals in the current number settings ("12,35").
std::string VrNumberToDisplay(double AValue);
void VrLineStyleOptions(std::vector<std::string>& AKeys, std::vector<std::string>& ACaptions);

// ---- Parse functions (raise EvrError with the German message naming ACaption) ----------

TvrLength VrParseLength(std::string_view AText, const std::string& ACaption);
double VrParseNumber(std::string_view AText, const std::string& ACaption);
bool VrParseBool(std::string_view AText, const std::string& ACaption);
TvrColor VrParseColor(std::string_view AText, const std::string& ACaption);
TvrLength VrCheckLengthRange(TvrLength AValue, TvrLength AMin, TvrLength AMax, const std::string& ACaption);
TvrLineStyle VrParseLineStyle(std::string_view AText, const std::string& ACaption);
std::string VrCheckRoutineName(std::string_view AText, const std::string& ACaption);

// Non-raising readers of the same forms.
bool VrTryParseInvariantNumber(std::string_view AText, double& AValue);
bool VrTryParseWholeNumber(std::string_view AText, int64_t& AValue);
bool VrIsIdentifier(std::string_view AText);

// ---- Conditional formatting of text objects --------------------------------------------

struct TvrHighlight {
    std::string Condition;
    bool SetColor = false;
    TvrColor Color = VrColorBlack;
    bool SetFill = false;
    TvrColor FillColor = 0xFFFFFFFFu;
    bool SetFont = false;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Hide = false;
};

TvrHighlight VrNewHighlight(const std::string& ACondition);
std::string VrHighlightsToJson(const std::vector<TvrHighlight>& ARules);
std::vector<TvrHighlight> VrHighlightsFromJson(std::string_view AText);

// ---- Report parameters -----------------------------------------------------------------

enum TvrParameterType : uint8_t { ptText, ptInteger, ptNumber, ptDate, ptBoolean };

struct TvrReportParameter {
    std::string Name;
    std::string Caption;
    TvrParameterType ParamType = ptText;
    std::string DefaultValue;
    std::vector<std::string> Options;
    bool Required = false;
};

std::string VrParameterTypeKey(TvrParameterType AType);
bool VrTryParseParameterType(std::string_view AText, TvrParameterType& AType);
std::string VrParametersToJson(const std::vector<TvrReportParameter>& AParams);
std::vector<TvrReportParameter> VrParametersFromJson(std::string_view AText);
// A user's value checked for the parameter and given back in storage form.
std::string VrNormalizeParameterValue(const TvrReportParameter& AParam, std::string_view AText);

// ---- Elements --------------------------------------------------------------------------

class TvrElement;
class TvrBand;

// What an element asks of the report it belongs to. The report document implements it and
// attaches every page, band and object it holds (TvrElement::Attach).
class TvrElementHost {
public:
    virtual ~TvrElementHost() = default;
    // Something in the document changed (the report fires its change callback unless an
    // update batch is open).
    virtual void Changed() = 0;
    // Checks the name rule and uniqueness, renames through TvrElement::AssignName and
    // notifies; the same name again changes nothing.
    virtual void RenameElement(TvrElement& AElement, const std::string& ANewName) = 0;
};

// A named part of a report that describes itself through property rows and can remember
// the values it had in a base report.
class TvrElement {
public:
    TvrElement() = default;
    virtual ~TvrElement() = default;
    TvrElement(const TvrElement&) = delete;
    TvrElement& operator=(const TvrElement&) = delete;

    virtual std::string TypeKey() const = 0;
    virtual std::string TypeCaption() const = 0;
    virtual void GetProperties(TvrPropertyList& AList) const;
    virtual bool SetProperty(const std::string& AKey, const std::string& AValue);
    // The designer inspector's entry: what a person typed or picked. The same as
    // SetProperty except where a form is honoured only from a person (an image's "file:").
    virtual bool SetPropertyInteractive(const std::string& AKey, const std::string& AValue);
    virtual std::string DisplayText() const;
    virtual std::vector<std::string> StoredExtKeys() const;

    std::string GetPropertyValue(const std::string& AKey) const;

    const std::string& Name() const { return FName; }
    TvrElementHost* Report() const { return FReport; }

    // Called by the report when it takes the element in: sets the name and the report.
    void Attach(TvrElementHost* AReport, const std::string& AName);
    // Called by the report's rename after its checks.
    void AssignName(const std::string& AName) { FName = AName; }

    // Base-report inheritance.
    bool IsInherited() const { return FBaseValues != nullptr; }
    void MarkInherited();
    void ClearInheritance();
    bool BaseValue(const std::string& AKey, std::string& AValue) const;
    bool IsOverridden(const std::string& AKey) const;
    void GetOverrides(TvrKeyValueList& AList) const;
    bool ResetToBase(const std::string& AKey);

protected:
    void Changed();

private:
    std::string FName;
    TvrElementHost* FReport = nullptr;
    std::unique_ptr<std::map<std::string, std::string>> FBaseValues;
};

// What every object placed on a band has: position and size (from the band's top-left
// corner), visibility and a before-print event.
class TvrObject : public TvrElement {
public:
    TvrObject() = default;

    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;

    TvrBand* Band() const { return FBand; }
    // Called by the band that adopts the object (nullptr when it lets go of it).
    void SetBandLink(TvrBand* ABand) { FBand = ABand; }

    TvrLength Left() const { return FLeft; }
    TvrLength Top() const { return FTop; }
    TvrLength Width() const { return FWidth; }
    TvrLength Height() const { return FHeight; }
    bool Visible() const { return FVisible; }
    const std::string& OnBeforePrint() const { return FOnBeforePrint; }
    void SetLeft(TvrLength AValue);
    void SetTop(TvrLength AValue);
    void SetWidth(TvrLength AValue);   // negative gives 0
    void SetHeight(TvrLength AValue);  // negative gives 0
    void SetVisible(bool AValue);
    void SetOnBeforePrint(const std::string& AValue) { FOnBeforePrint = AValue; }
    // All four at once, negative sizes becoming 0, one notification.
    void SetBounds(TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight);

    // Copies the settable rows of another object through this object's SetProperty, in the
    // source's row order; keys this object does not know are skipped.
    void AssignProperties(const TvrObject& ASource);

    // A new object of the same class with its defaults, not attached to any report.
    virtual std::unique_ptr<TvrObject> NewOfSameClass() const = 0;

protected:
    // The closing row of every object's list.
    void AddEventProperties(TvrPropertyList& AList) const;

private:
    TvrBand* FBand = nullptr;
    TvrLength FLeft = 0;
    TvrLength FTop = 0;
    TvrLength FWidth = 0;
    TvrLength FHeight = 0;
    bool FVisible = true;
    std::string FOnBeforePrint;
};

// ---- Basic objects ---------------------------------------------------------------------

class TvrTextObject : public TvrObject {
public:
    TvrTextObject() = default;

    std::string TypeKey() const override { return "text"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrTextObject>(); }
    std::string TypeCaption() const override { return "Textfeld"; }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;
    std::vector<std::string> StoredExtKeys() const override { return {"highlights"}; }

    const std::string& Text() const { return FText; }
    void SetText(const std::string& AText);

    // The fields below are written directly, without a notification.
    std::string FontFamily = "Roboto";
    double FontSize = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    TvrColor Color = VrColorBlack;
    TvrHAlign Align = haLeft;
    TvrVAlign VAlign = vaCenter;
    bool WordWrap = true;
    TvrColor FillColor = VrColorTransparentWhite;
    TvrBorderSides BorderSides = 0;
    TvrColor BorderColor = VrColorBlack;
    TvrLength BorderWidth = 200;
    TvrLineStyle BorderStyle = lsSolid;
    TvrLength PaddingLeft = 0;
    TvrLength PaddingTop = 0;
    TvrLength PaddingRight = 0;
    TvrLength PaddingBottom = 0;
    bool CanGrow = false;
    bool CanShrink = false;
    std::string DisplayFormat;
    TvrTextDirection TextDirection = tdLeftToRight;
    std::string Hyperlink;
    std::string Anchor;
    bool Html = false;
    std::vector<TvrHighlight> Highlights;

private:
    std::string FText;
};

class TvrLineObject : public TvrObject {
public:
    std::string TypeKey() const override { return "line"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrLineObject>(); }
    std::string TypeCaption() const override { return "Linie"; }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;

    TvrLength Thickness = 300;
    TvrColor Color = VrColorBlack;
    TvrLineStyle Style = lsSolid;
};

class TvrRectObject : public TvrObject {
public:
    std::string TypeKey() const override { return "rect"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrRectObject>(); }
    std::string TypeCaption() const override { return "Rechteck"; }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;

    TvrColor FillColor = VrColorTransparentWhite;
    TvrColor StrokeColor = VrColorBlack;
    TvrLength StrokeWidth = 300;
    TvrLineStyle StrokeStyle = lsSolid;
    TvrLength CornerRadius = 0;
};

// The largest image file the designer reads.
inline constexpr size_t VrMaxImageFileSize = 32u * 1024u * 1024u;

class TvrImageObject : public TvrObject {
public:
    std::string TypeKey() const override { return "image"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrImageObject>(); }
    std::string TypeCaption() const override { return "Bild"; }
    void GetProperties(TvrPropertyList& AList) const override;
    // "image" takes Base64 only: a "file:" value is refused without reading anything, since
    // report files, pastes, base reports and scripts reach this setter.
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    // "image" with "file:" and a path reads that file (LoadFromFile); anything else as
    // SetProperty.
    bool SetPropertyInteractive(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    const std::string& Data() const { return FData; }
    const std::string& FileName() const { return FFileName; }

    // Stores a copy of the data (empty removes the image); refuses data of no known format.
    // A non-empty AFileName becomes the file name, without folders.
    void LoadFromBytes(std::string_view AData, const std::string& AFileName);
    // Reads a regular file of at most VrMaxImageFileSize bytes, never through a link,
    // FIFO or device; anything else is "Bilddatei nicht gefunden: %s".
    void LoadFromFile(const std::string& AFileName);

    TvrImageMode Mode = imFit;
    TvrColor FillColor = VrColorTransparentWhite;

private:
    std::string FData;
    std::string FFileName;
};

// Reads a regular file of at most AMaxBytes whole: the open never blocks and the type is
// checked on the open descriptor, so a link to a FIFO or device is never read from. False
// (and AData empty) for anything else.
bool VrReadRegularFile(const std::string& APath, size_t AMaxBytes, std::string& AData);

// Strict Base64 (RFC 4648 §4): the standard alphabet with "=" padding to a multiple of four,
// nothing else. False for any other text.
bool VrTryDecodeBase64(std::string_view AText, std::string& AData);

}
