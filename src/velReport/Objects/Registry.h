#pragma once

// The object classes beyond the built-in text, line, rectangle and image: shape, check box
// and barcode, and the registry through which the report file reader finds such a class by
// its type key and the designer lists them in its insert menu.

#include "velReport/Objects/Model.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velReport {

// ---- Class references ------------------------------------------------------------------

// What the registry keeps of an object class: its type key and how to make a new object of
// it with its defaults. Every class has exactly one such record, so records compare by
// address.
struct TvrObjectClassInfo {
    const char* TypeKey;
    std::unique_ptr<TvrObject> (*Create)();
};
using TvrObjectClass = const TvrObjectClassInfo*;

// The registry of object classes that are not built in. Class-level only: the lists live as
// long as the program. The shape, check-box and barcode classes (groups "Formen",
// "Formular", "Strichcodes") and the table, cross-table, chart and subreport classes (group
// "Daten") are registered before anything else is, whoever asks first.
class TvrObjectRegistry {
public:
    TvrObjectRegistry() = delete;
    // Adds the class with its group at the end; a registered class keeps its first group.
    static void RegisterClass(TvrObjectClass AClass, const std::string& AGroup);
    // The first registered class whose type key equals AKey exactly; nullptr for none.
    static TvrObjectClass FindByKey(std::string_view AKey);
    static bool IsRegistered(TvrObjectClass AClass);
    static std::vector<TvrObjectClass> Classes();
    // Empty for a class that is not registered.
    static std::string GroupOf(TvrObjectClass AClass);
};

// ---- Enumerations of the three classes -------------------------------------------------

enum TvrShapeKind : uint8_t {
    skEllipse, skTriangle, skRightTriangle, skDiamond, skPentagon, skHexagon,
    skOctagon, skStar, skArrowRight, skArrowLeft, skArrowUp, skArrowDown
};
enum TvrCheckStyle : uint8_t { cksCheck, cksCross, cksFilled };
enum TvrBarcodeType : uint8_t { btCode128, btGs1_128, btCode39, btEan13, btEan8, btUpcA, btItf, btItf14, btQr };
enum TvrQrLevel : uint8_t { qlL, qlM, qlQ, qlH };

// A key and caption table of an enumeration, in enumeration order.
struct TvrOptionTable {
    const char* const* Keys;
    const char* const* Captions;
    int Count;
};

const TvrOptionTable& VrShapeKindTable();
const TvrOptionTable& VrCheckStyleTable();
const TvrOptionTable& VrBarcodeTypeTable();
const TvrOptionTable& VrQrLevelTable();

// The option keys and captions of an enumeration row.
void VrOptionLists(const TvrOptionTable& ATable, std::vector<std::string>& AKeys, std::vector<std::string>& ACaptions);
// The index of the key that equals AText trimmed, ignoring the case of ASCII letters;
// raises EvrError "%s: unbekannter Wert "%s"." (context, text as passed) for none.
int VrOptionIndex(const TvrOptionTable& ATable, std::string_view AText, const std::string& AContext);
// The tick test of a check box's filled-in value: ja/true/wahr/x/yes/j/y, or a number
// (comma or point) other than 0.
bool VrTextToBool(std::string_view AText);

// ---- The classes -----------------------------------------------------------------------

class TvrShapeObject : public TvrObject {
public:
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "shape"; }
    std::string TypeCaption() const override { return "Form"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrShapeObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    TvrShapeKind Kind = skEllipse;
    TvrColor FillColor = VrColorTransparentWhite;
    TvrColor StrokeColor = VrColorBlack;
    TvrLength StrokeWidth = 300;
    TvrLineStyle StrokeStyle = lsSolid;
};

class TvrCheckBoxObject : public TvrObject {
public:
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "checkbox"; }
    std::string TypeCaption() const override { return "Kontrollkästchen"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrCheckBoxObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    std::string Value = "Ja";
    TvrCheckStyle CheckStyle = cksCheck;
    TvrColor MarkColor = VrColorBlack;
    TvrColor FillColor = VrColorTransparentWhite;
    TvrColor BorderColor = VrColorBlack;
    TvrLength BorderWidth = 300;
};

class TvrBarcodeObject : public TvrObject {
public:
    static TvrObjectClass Class();
    std::string TypeKey() const override { return "barcode"; }
    std::string TypeCaption() const override { return "Strichcode"; }
    std::unique_ptr<TvrObject> NewOfSameClass() const override { return std::make_unique<TvrBarcodeObject>(); }
    void GetProperties(TvrPropertyList& AList) const override;
    bool SetProperty(const std::string& AKey, const std::string& AValue) override;
    std::string DisplayText() const override;

    std::string Text = "4006381333931";
    TvrBarcodeType BarcodeType = btEan13;
    TvrQrLevel QrLevel = qlM;
    bool ShowText = true;
    TvrColor BarColor = VrColorBlack;
    TvrColor FillColor = VrColorTransparentWhite;
    std::string FontFamily = "Roboto";
    double FontSize = 8;
    bool QuietZone = true;
};

}
