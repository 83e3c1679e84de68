// The registry of object classes and the shape, check-box and barcode objects.

#include "velReport/Objects/Registry.h"

#include "velReport/Objects/DataObjects.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

// Keeps the ordered list of object classes with their group names and handles property editing for
// the shape, check box and barcode objects. A class is a descriptor recognised by its address, and
// the registry methods reach the shared list through VrRegistry, which fills it on first use. For
// the three objects, GetProperties turns fields into typed rows, and SetProperty takes a key with
// text back, passing keys it does not handle to TvrObject. Choices go through option tables whose
// positions are cast to enum values, so the order of keys, captions and enumerators has to agree.
constexpr TvrLength VrRegShapeMaxStroke = 20000;
constexpr TvrLength VrRegCheckMaxBorder = 5000;
constexpr double VrRegBarcodeMinFont = 1;
constexpr double VrRegBarcodeMaxFont = 400;

// The position in this list is the enum value: "diamond" stands at 3, is stored as kind 3 and is
// shown as "Raute". A new or moved entry needs the same change in the captions, in TvrShapeKind
// and in the count given in VrShapeKindTable.
const char* const VrShapeKindKeys[] = {"ellipse", "triangle", "rightTriangle", "diamond", "pentagon", "hexagon",
                                       "octagon", "star", "arrowRight", "arrowLeft", "arrowUp", "arrowDown"};
const char* const VrShapeKindCaptions[] = {"Ellipse", "Dreieck", "Rechtwinkliges Dreieck", "Raute",
                                           "Fünfeck", "Sechseck", "Achteck", "Stern", "Pfeil nach rechts",
                                           "Pfeil nach links", "Pfeil nach oben", "Pfeil nach unten"};
const char* const VrCheckStyleKeys[] = {"check", "cross", "filled"};
const char* const VrCheckStyleCaptions[] = {"Haken", "Kreuz", "Gefüllt"};
// Same rule as for the shape kinds: "ean13" is index 3 here, in the captions and in
// TvrBarcodeType.
const char* const VrBarcodeTypeKeys[] = {"code128", "gs1-128", "code39", "ean13", "ean8",
                                         "upca", "itf", "itf14", "qr"};
const char* const VrBarcodeTypeCaptions[] = {"Code 128", "GS1-128", "Code 39", "EAN-13", "EAN-8",
                                             "UPC-A", "Interleaved 2 of 5", "ITF-14", "QR-Code"};
const char* const VrQrLevelKeys[] = {"L", "M", "Q", "H"};
const char* const VrQrLevelCaptions[] = {"L (7 %)", "M (15 %)", "Q (25 %)", "H (30 %)"};

// Line styles share the keys of the model's enumeration; the shape's context caption is
// its own.
TvrLineStyle VrRegParseStrokeStyle(std::string_view AText)
{
    // The index found is cast straight to TvrLineStyle, so "dot" becomes value 2 and the list must
    // follow the order of that enumeration. The captions only complete the table, as the lookup
    // compares keys alone.
    static const char* const keys[] = {"solid", "dash", "dot", "dashDot"};
    static const char* const captions[] = {"Durchgezogen", "Gestrichelt", "Gepunktet", "Strich-Punkt"};
    static const TvrOptionTable table {keys, captions, 4};
    return static_cast<TvrLineStyle>(VrOptionIndex(table, AText, "Rahmenstil"));
}

// Builds a choice row from an option table and the current value of an enum field. AIndex
// subscripts both lists directly and so must lie between 0 and the table's count minus 1.
TvrProperty VrRegEnumRow(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                         const TvrOptionTable& ATable, int AIndex)
{
    std::vector<std::string> keys, captions;
    VrOptionLists(ATable, keys, captions);
    TvrProperty row = TvrProperty::CreateEnum(ACategory, AKey, ACaption, keys[AIndex], keys, captions);
    // The row keeps the key as its value but shows the caption: shape index 3 gives the value
    // "diamond" and the display "Raute".
    row.Display = captions[AIndex];
    return row;
}

// Two parallel lists: Groups[i] belongs to Classes[i]. VrRegistryAdd appends to both together, and
// GroupOf depends on the equal positions.
struct VrRegistryLists {
    std::vector<TvrObjectClass> Classes;
    std::vector<std::string> Groups;
};

// Appends a class once. A null or already listed class is ignored without an error, so the first
// registration decides the group: adding the table class again under another name leaves it in
// "Daten".
void VrRegistryAdd(VrRegistryLists& ALists, TvrObjectClass AClass, const std::string& AGroup)
{
    if (AClass == nullptr || std::find(ALists.Classes.begin(), ALists.Classes.end(), AClass) != ALists.Classes.end())
        return;
    ALists.Classes.push_back(AClass);
    ALists.Groups.push_back(AGroup);
}

// The lists, with this unit's classes registered first whatever is asked first.
VrRegistryLists& VrRegistry()
{
    // The initialiser runs once, on the first call, so the result does not depend on the order in
    // which static objects of other units are constructed.
    static VrRegistryLists lists = [] {
        // Filled through VrRegistryAdd on a local object, because RegisterClass would call
        // VrRegistry again while its static is still being initialised.
        VrRegistryLists result;
        // The order of these calls is the order in which Classes returns the entries and FindByKey
        // searches them.
        VrRegistryAdd(result, TvrShapeObject::Class(), "Formen");
        VrRegistryAdd(result, TvrCheckBoxObject::Class(), "Formular");
        VrRegistryAdd(result, TvrBarcodeObject::Class(), "Strichcodes");
        VrRegistryAdd(result, TvrTableObject::Class(), "Daten");
        VrRegistryAdd(result, TvrCrossTabObject::Class(), "Daten");
        VrRegistryAdd(result, TvrChartObject::Class(), "Daten");
        VrRegistryAdd(result, TvrSubreportObject::Class(), "Daten");
        return result;
    }();
    return lists;
}

}

// ---- Option tables ---------------------------------------------------------------------

const TvrOptionTable& VrShapeKindTable()
{
    // The count is not derived from the arrays. It bounds the search in VrOptionIndex and the
    // copying in VrOptionLists, so it must change together with both arrays.
    static const TvrOptionTable table {VrShapeKindKeys, VrShapeKindCaptions, 12};
    return table;
}

const TvrOptionTable& VrCheckStyleTable()
{
    static const TvrOptionTable table {VrCheckStyleKeys, VrCheckStyleCaptions, 3};
    return table;
}

const TvrOptionTable& VrBarcodeTypeTable()
{
    static const TvrOptionTable table {VrBarcodeTypeKeys, VrBarcodeTypeCaptions, 9};
    return table;
}

const TvrOptionTable& VrQrLevelTable()
{
    static const TvrOptionTable table {VrQrLevelKeys, VrQrLevelCaptions, 4};
    return table;
}

// Replaces whatever the two vectors held, so a caller can reuse them without clearing them first.
void VrOptionLists(const TvrOptionTable& ATable, std::vector<std::string>& AKeys, std::vector<std::string>& ACaptions)
{
    AKeys.assign(ATable.Keys, ATable.Keys + ATable.Count);
    ACaptions.assign(ATable.Captions, ATable.Captions + ATable.Count);
}

// Finds a key after trimming the text and ignoring ASCII case, so " Diamond " gives 3 in the shape
// table. An unknown text throws EvrError with AContext in front instead of returning a marker
// value; that is why callers can cast the result at once.
int VrOptionIndex(const TvrOptionTable& ATable, std::string_view AText, const std::string& AContext)
{
    std::string_view text = Velmora::Core::Trim(AText);
    for (int i = 0; i < ATable.Count; ++i)
        if (Velmora::Core::AsciiEqualsIgnoreCase(text, ATable.Keys[i]))
            return i;
    throw EvrError(AContext + ": unbekannter Wert \"" + std::string(AText) + "\".");
}

// Reads a truth value leniently: first the listed words, then any number other than zero. Text
// that is neither gives false and raises no error.
bool VrTextToBool(std::string_view AText)
{
    std::string text = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AText));
    for (const char* word : {"ja", "true", "wahr", "x", "yes", "j", "y"})
        if (text == word)
            return true;
    // A decimal comma is turned into a point before the number is parsed, so "0,5" is read as 0.5
    // and counts as true, while "0,0" is false.
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    return VrTryParseInvariantNumber(text, value) && value != 0;
}

// ---- Registry --------------------------------------------------------------------------

void TvrObjectRegistry::RegisterClass(TvrObjectClass AClass, const std::string& AGroup)
{
    // VrRegistry is evaluated before the class is added, so the built-in classes are already
    // listed. A class registered from outside therefore comes after them and cannot change their
    // group.
    VrRegistryAdd(VrRegistry(), AClass, AGroup);
}

// Compares the key exactly, including case, and returns null if nothing matches. Registration
// rejects repeated addresses but not repeated keys; of two classes with the same key, the one
// registered first is found.
TvrObjectClass TvrObjectRegistry::FindByKey(std::string_view AKey)
{
    for (TvrObjectClass cls : VrRegistry().Classes)
        if (AKey == cls->TypeKey)
            return cls;
    return nullptr;
}

bool TvrObjectRegistry::IsRegistered(TvrObjectClass AClass)
{
    const auto& classes = VrRegistry().Classes;
    return AClass != nullptr && std::find(classes.begin(), classes.end(), AClass) != classes.end();
}

// Returns a copy, so a caller can keep iterating over it even if further classes are registered
// meanwhile.
std::vector<TvrObjectClass> TvrObjectRegistry::Classes() { return VrRegistry().Classes; }

// An unknown class gives an empty string, which looks the same as a class registered with an empty
// group; IsRegistered tells the two apart.
std::string TvrObjectRegistry::GroupOf(TvrObjectClass AClass)
{
    const VrRegistryLists& lists = VrRegistry();
    for (size_t i = 0; i < lists.Classes.size(); ++i)
        if (lists.Classes[i] == AClass)
            return lists.Groups[i];
    return {};
}

// ---- Shape -----------------------------------------------------------------------------

TvrObjectClass TvrShapeObject::Class()
{
    // The address of this static is the identity of the class, since the registry compares
    // pointers, and it stays valid for the rest of the run. The key is what FindByKey matches, and
    // the lambda hands each new object to its caller as owner.
    static const TvrObjectClassInfo info {"shape", [] { return std::unique_ptr<TvrObject>(new TvrShapeObject); }};
    return &info;
}

// Rows appear in the order they are added: those of the base class, then the shape's own, then the
// events. Each key used here needs its branch in SetProperty.
void TvrShapeObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    std::vector<std::string> keys, captions;
    // The choices offered come from VrLineStyleOptions, while SetProperty reads them with
    // VrRegParseStrokeStyle. The keys of both must stay the same, or an offered style would be
    // refused.
    VrLineStyleOptions(keys, captions);
    AList.push_back(VrRegEnumRow("Allgemein", "shape", "Form", VrShapeKindTable(), Kind));
    AList.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Füllfarbe", FillColor));
    AList.push_back(TvrProperty::CreateColor("Rahmen", "strokeColor", "Farbe", StrokeColor));
    AList.push_back(TvrProperty::CreateLength("Rahmen", "strokeWidth", "Stärke", StrokeWidth, 0, VrRegShapeMaxStroke));
    AList.push_back(TvrProperty::CreateEnum("Rahmen", "strokeStyle", "Stil", VrLineStyleKey(StrokeStyle), keys, captions));
    AddEventProperties(AList);
}

// Each value is parsed before its field is assigned, so a parser that throws leaves the old value
// in place and Changed is not reached. The stroke width is clamped without a message: 25000
// becomes 20000 and a negative width becomes 0.
bool TvrShapeObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "shape")
        Kind = static_cast<TvrShapeKind>(VrOptionIndex(VrShapeKindTable(), AValue, "Form"));
    else if (AKey == "fillColor")
        FillColor = VrParseColor(AValue, "Füllfarbe");
    else if (AKey == "strokeColor")
        StrokeColor = VrParseColor(AValue, "Rahmenfarbe");
    else if (AKey == "strokeWidth")
        StrokeWidth = std::clamp<TvrLength>(VrParseLength(AValue, "Rahmenstärke"), 0, VrRegShapeMaxStroke);
    else if (AKey == "strokeStyle")
        StrokeStyle = VrRegParseStrokeStyle(AValue);
    else
        return TvrObject::SetProperty(AKey, AValue);
    // Reached only for keys handled above. For other keys the base class has already returned its
    // own result.
    Changed();
    return true;
}

// Kind subscripts the captions directly, so it must hold one of the table's values. Kind 3 ends
// the text with ": Raute".
std::string TvrShapeObject::DisplayText() const
{
    return TvrElement::DisplayText() + ": " + VrShapeKindCaptions[Kind];
}

// ---- Check box -------------------------------------------------------------------------

TvrObjectClass TvrCheckBoxObject::Class()
{
    static const TvrObjectClassInfo info {"checkbox", [] { return std::unique_ptr<TvrObject>(new TvrCheckBoxObject); }};
    return &info;
}

void TvrCheckBoxObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    // The value is offered as free text, not as a yes/no row, because the field holds a string
    // that SetProperty stores just as it was entered.
    AList.push_back(TvrProperty::CreateText("Allgemein", "value", "Wert", Value));
    AList.push_back(VrRegEnumRow("Allgemein", "checkStyle", "Zeichen", VrCheckStyleTable(), CheckStyle));
    AList.push_back(TvrProperty::CreateColor("Allgemein", "markColor", "Zeichenfarbe", MarkColor));
    AList.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Hintergrund", FillColor));
    AList.push_back(TvrProperty::CreateColor("Rahmen", "borderColor", "Farbe", BorderColor));
    AList.push_back(TvrProperty::CreateLength("Rahmen", "borderWidth", "Stärke", BorderWidth, 0, VrRegCheckMaxBorder));
    AddEventProperties(AList);
}

// Only the border width is limited here, by clamping: 6000 becomes 5000. An unknown mark or an
// unreadable value throws before the field changes.
bool TvrCheckBoxObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "value")
        Value = AValue;
    else if (AKey == "checkStyle")
        CheckStyle = static_cast<TvrCheckStyle>(VrOptionIndex(VrCheckStyleTable(), AValue, "Zeichen"));
    else if (AKey == "markColor")
        MarkColor = VrParseColor(AValue, "Zeichenfarbe");
    else if (AKey == "fillColor")
        FillColor = VrParseColor(AValue, "Hintergrund");
    else if (AKey == "borderColor")
        BorderColor = VrParseColor(AValue, "Rahmenfarbe");
    else if (AKey == "borderWidth")
        BorderWidth = std::clamp<TvrLength>(VrParseLength(AValue, "Rahmenstärke"), 0, VrRegCheckMaxBorder);
    else
        return TvrObject::SetProperty(AKey, AValue);
    Changed();
    return true;
}

// Shows the stored text itself, not whether the box would count as ticked.
std::string TvrCheckBoxObject::DisplayText() const { return TvrElement::DisplayText() + ": " + Value; }

// ---- Barcode ---------------------------------------------------------------------------

TvrObjectClass TvrBarcodeObject::Class()
{
    static const TvrObjectClassInfo info {"barcode", [] { return std::unique_ptr<TvrObject>(new TvrBarcodeObject); }};
    return &info;
}

void TvrBarcodeObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    AList.push_back(VrRegEnumRow("Allgemein", "barcodeType", "Codeart", VrBarcodeTypeTable(), BarcodeType));
    AList.push_back(TvrProperty::CreateText("Allgemein", "text", "Inhalt", Text));
    // The row is listed for all code types, not just for QR, so the chosen level survives a change
    // of type and back.
    AList.push_back(VrRegEnumRow("Allgemein", "qrLevel", "Fehlerkorrektur (QR)", VrQrLevelTable(), QrLevel));
    AList.push_back(TvrProperty::CreateBool("Allgemein", "showText", "Klarschrift", ShowText));
    AList.push_back(TvrProperty::CreateBool("Allgemein", "quietZone", "Ruhezone", QuietZone));
    AList.push_back(TvrProperty::CreateColor("Allgemein", "barColor", "Strichfarbe", BarColor));
    AList.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Hintergrund", FillColor));
    AList.push_back(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", FontFamily));
    AList.push_back(TvrProperty::CreateNumber("Schrift", "fontSize", "Größe", FontSize, VrRegBarcodeMinFont,
                                              VrRegBarcodeMaxFont, "pt"));
    AddEventProperties(AList);
}

// The content is stored unchanged and is not compared with the code type, so both keys can be set
// in either order. The font family is trimmed, and an empty one is accepted here.
bool TvrBarcodeObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "barcodeType")
        BarcodeType = static_cast<TvrBarcodeType>(VrOptionIndex(VrBarcodeTypeTable(), AValue, "Codeart"));
    else if (AKey == "text")
        Text = AValue;
    else if (AKey == "qrLevel")
        QrLevel = static_cast<TvrQrLevel>(VrOptionIndex(VrQrLevelTable(), AValue, "Fehlerkorrektur"));
    else if (AKey == "showText")
        ShowText = VrParseBool(AValue, "Klarschrift");
    else if (AKey == "quietZone")
        QuietZone = VrParseBool(AValue, "Ruhezone");
    else if (AKey == "barColor")
        BarColor = VrParseColor(AValue, "Strichfarbe");
    else if (AKey == "fillColor")
        FillColor = VrParseColor(AValue, "Hintergrund");
    else if (AKey == "fontFamily")
        FontFamily = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "fontSize") {
        double size = VrParseNumber(AValue, "Schriftgröße");
        // std::clamp passes NaN through, because comparisons with it are false, so NaN is replaced
        // by the minimum first. Otherwise 0.5 becomes 1 and 500 becomes 400.
        FontSize = std::isnan(size) ? VrRegBarcodeMinFont : std::clamp(size, VrRegBarcodeMinFont, VrRegBarcodeMaxFont);
    } else
        return TvrObject::SetProperty(AKey, AValue);
    Changed();
    return true;
}

// The type subscripts the captions, so type 0 with the content ABC ends as ": Code 128 ABC".
std::string TvrBarcodeObject::DisplayText() const
{
    return TvrElement::DisplayText() + ": " + VrBarcodeTypeCaptions[BarcodeType] + " " + Text;
}

}
