// The line and the rectangle.

#include "velReport/Objects/Model.h"

namespace velReport {

namespace {

// Exposes the line's and the rectangle's fields as property rows and writes edited text back into
// them. In both classes GetProperties puts the base rows first and the event rows last, and
// SetProperty parses a value, stores it and calls Changed. Keys that a class does not know go to
// TvrObject. Both methods share the limits below, so a row and its check state the same range.
constexpr TvrLength VrShapeMaxStroke = 20000;
constexpr TvrLength VrShapeMaxCornerRadius = 100000;

}

void TvrLineObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    std::vector<std::string> keys, captions;
    VrLineStyleOptions(keys, captions);
    AList.push_back(TvrProperty::CreateLength("Linie", "thickness", "Stärke", Thickness, 0, VrShapeMaxStroke));
    AList.push_back(TvrProperty::CreateColor("Linie", "color", "Farbe", Color));
    AList.push_back(TvrProperty::CreateEnum("Linie", "style", "Stil", VrLineStyleKey(Style), keys, captions));
    AddEventProperties(AList);
}

// Assignment comes after parsing, so a parser that throws leaves the line as it was and nothing is
// reported as changed.
bool TvrLineObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "thickness")
        Thickness = VrCheckLengthRange(VrParseLength(AValue, "Linienstärke"), 0, VrShapeMaxStroke, "Linienstärke");
    else if (AKey == "color")
        Color = VrParseColor(AValue, "Linienfarbe");
    else if (AKey == "style")
        Style = VrParseLineStyle(AValue, "Linienstil");
    else
        return TvrObject::SetProperty(AKey, AValue);
    // Not reached for keys passed to the base class, which returns directly.
    Changed();
    return true;
}

void TvrRectObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    std::vector<std::string> keys, captions;
    VrLineStyleOptions(keys, captions);
    AList.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Füllfarbe", FillColor));
    AList.push_back(TvrProperty::CreateColor("Rahmen", "strokeColor", "Farbe", StrokeColor));
    AList.push_back(TvrProperty::CreateLength("Rahmen", "strokeWidth", "Stärke", StrokeWidth, 0, VrShapeMaxStroke));
    AList.push_back(TvrProperty::CreateEnum("Rahmen", "strokeStyle", "Stil", VrLineStyleKey(StrokeStyle), keys, captions));
    // The upper limit is a fixed length and does not depend on the size of the rectangle.
    AList.push_back(TvrProperty::CreateLength("Rahmen", "cornerRadius", "Eckenradius", CornerRadius, 0,
                                              VrShapeMaxCornerRadius));
    AddEventProperties(AList);
}

// Stroke width and corner radius go through VrCheckLengthRange with the same bounds as their rows;
// a changed limit must reach both places, which the shared constants ensure.
bool TvrRectObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "fillColor")
        FillColor = VrParseColor(AValue, "Füllfarbe");
    else if (AKey == "strokeColor")
        StrokeColor = VrParseColor(AValue, "Rahmenfarbe");
    else if (AKey == "strokeWidth")
        StrokeWidth = VrCheckLengthRange(VrParseLength(AValue, "Rahmenstärke"), 0, VrShapeMaxStroke, "Rahmenstärke");
    else if (AKey == "strokeStyle")
        StrokeStyle = VrParseLineStyle(AValue, "Rahmenstil");
    else if (AKey == "cornerRadius")
        CornerRadius = VrCheckLengthRange(VrParseLength(AValue, "Eckenradius"), 0, VrShapeMaxCornerRadius, "Eckenradius");
    else
        return TvrObject::SetProperty(AKey, AValue);
    Changed();
    return true;
}

}
