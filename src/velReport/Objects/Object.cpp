// The object base: position, size, visibility and the before-print event of everything
// placed on a band.

#include "velReport/Objects/Model.h"

namespace velReport {

// Lists the common rows and takes their values back by the same keys. Derived classes call
// GetProperties first, add their own rows and close with AddEventProperties; their SetProperty
// hands keys they don't know to this one, which passes the rest to TvrElement. Values are parsed
// and range-checked before a setter stores them and calls Changed.
void TvrObject::GetProperties(TvrPropertyList& AList) const
{
    TvrElement::GetProperties(AList);
    AList.push_back(TvrProperty::CreateBool("Allgemein", "visible", "Sichtbar", FVisible));
    AList.push_back(TvrProperty::CreateLength("Position", "left", "Links", FLeft, -VrMaxLength, VrMaxLength));
    AList.push_back(TvrProperty::CreateLength("Position", "top", "Oben", FTop, -VrMaxLength, VrMaxLength));
    AList.push_back(TvrProperty::CreateLength("Position", "width", "Breite", FWidth, 0, VrMaxLength));
    AList.push_back(TvrProperty::CreateLength("Position", "height", "Höhe", FHeight, 0, VrMaxLength));
}

// Kept apart from GetProperties so that the event row can follow the rows of the derived class.
void TvrObject::AddEventProperties(TvrPropertyList& AList) const
{
    AList.push_back(TvrProperty::CreateEvent("Ereignisse", "onBeforePrint", "Vor der Ausgabe", FOnBeforePrint));
}

bool TvrObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "onBeforePrint") {
        FOnBeforePrint = VrCheckRoutineName(AValue, "Vor der Ausgabe");
        // Needed here because the field is written directly; the other branches notify through
        // their setters.
        Changed();
        return true;
    }
    if (AKey == "visible") {
        SetVisible(VrParseBool(AValue, "Sichtbar"));
        return true;
    }
    if (AKey == "left") {
        SetLeft(VrCheckLengthRange(VrParseLength(AValue, "Links"), -VrMaxLength, VrMaxLength, "Links"));
        return true;
    }
    if (AKey == "top") {
        SetTop(VrCheckLengthRange(VrParseLength(AValue, "Oben"), -VrMaxLength, VrMaxLength, "Oben"));
        return true;
    }
    // Text is stricter than the setter: "width" below 0 raises, while SetWidth(-1) stores 0.
    if (AKey == "width") {
        SetWidth(VrCheckLengthRange(VrParseLength(AValue, "Breite"), 0, VrMaxLength, "Breite"));
        return true;
    }
    if (AKey == "height") {
        SetHeight(VrCheckLengthRange(VrParseLength(AValue, "Höhe"), 0, VrMaxLength, "Höhe"));
        return true;
    }
    return TvrElement::SetProperty(AKey, AValue);
}

void TvrObject::SetLeft(TvrLength AValue)
{
    FLeft = AValue;
    Changed();
}

void TvrObject::SetTop(TvrLength AValue)
{
    FTop = AValue;
    Changed();
}

void TvrObject::SetWidth(TvrLength AValue)
{
    FWidth = AValue < 0 ? 0 : AValue;
    Changed();
}

void TvrObject::SetHeight(TvrLength AValue)
{
    FHeight = AValue < 0 ? 0 : AValue;
    Changed();
}

void TvrObject::SetVisible(bool AValue)
{
    FVisible = AValue;
    Changed();
}

// Writes the fields itself, since going through the four setters would notify four times.
void TvrObject::SetBounds(TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
{
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth < 0 ? 0 : AWidth;
    FHeight = AHeight < 0 ? 0 : AHeight;
    Changed();
}

// SetProperty is virtual, so rows of derived classes are copied too. A refused value raises midway
// and leaves the earlier rows applied.
void TvrObject::AssignProperties(const TvrObject& ASource)
{
    TvrPropertyList rows;
    ASource.GetProperties(rows);
    for (const TvrProperty& row : rows)
        if (row.Kind != pkReadOnly && row.Kind != pkName)
            SetProperty(row.Key, row.Value);
}

}
