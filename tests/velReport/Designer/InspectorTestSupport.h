/*
 * Hands the inspector a fixed list of property rows and logs what comes back. A read appends
 * copies of the rows to the caller's list and is counted; a write is logged first, then either
 * updates the matching row or throws. A test may also change a row directly, which leaves the log
 * untouched and reaches the inspector only when it reads the rows again.
 */
#pragma once
// An element whose property rows a test sets, one of each kind the inspector knows, which
// counts and records its writes and refuses the value "abgelehnt" like a model setter.

#include "velReport/Objects/Model.h"

#include <string>
#include <vector>

namespace velReport::InspectorTesting {

class TInspectorProbe : public TvrElement {
public:
    TInspectorProbe()
    {
        // The order matters: "Allgemein" and "Schrift" each occur in two separate stretches, which
        // the test of category runs relies on. Lengths are held in micrometres, so 12500 is 12.5
        // mm.
        Rows.push_back(TvrProperty::Create("Info", "kind", "Art", "Probe"));
        Rows.push_back(TvrProperty::CreateText("Allgemein", "text", "Text", "Zeile 1\r\nZeile 2"));
        Rows.push_back(TvrProperty::CreateName("Allgemein", "name", "Name", "probe_1"));
        Rows.push_back(TvrProperty::CreateLength("Position", "left", "Links", 12500, -5000000, 5000000));
        Rows.push_back(TvrProperty::CreateNumber("Schrift", "fontSize", "Größe", 10, 1, 400, "pt"));
        Rows.push_back(TvrProperty::CreateNumber("Schrift", "opacity", "Deckkraft", 0.75, 0, 1, ""));
        Rows.push_back(TvrProperty::CreateBool("Allgemein", "visible", "Sichtbar", true));
        Rows.push_back(TvrProperty::CreateColor("Füllung", "fillColor", "Hintergrund", 0x80FF0000u));
        Rows.push_back(TvrProperty::CreateEnum("Ausrichtung", "align", "Waagerecht", "center", {"left", "center", "right"},
            {"Links", "Mittig", "Rechts"}));
        Rows.push_back(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", "DejaVu Sans"));
        Rows.push_back(TvrProperty::CreateImage("Bild", "picture", "Bild", "", "(kein Bild)"));
        Rows.push_back(TvrProperty::CreateEvent("Ereignisse", "onBeforePrint", "Vor der Ausgabe", "ProbeBeforePrint"));
        Rows.push_back(TvrProperty::CreateDialog("Daten", "highlights", "Hervorhebungen", "", "(keine)"));
        Rows.push_back(TvrProperty::CreateExpression("Daten", "dataField", "Datenfeld", "Kunden.Name"));
    }

    std::string TypeKey() const override { return "probe"; }
    std::string TypeCaption() const override { return "Probe"; }
    void GetProperties(TvrPropertyList& AList) const override
    {
        ++Reads;
        AList.insert(AList.end(), Rows.begin(), Rows.end());
    }
    bool SetProperty(const std::string& AKey, const std::string& AValue) override
    {
        // Logged before the refusal and before the key is looked up, so an empty Writes proves
        // that the setter was not called at all.
        Writes.push_back(AKey + "=" + AValue);
        if (AValue == "abgelehnt")
            throw EvrError("Wert abgelehnt.");
        for (TvrProperty& row : Rows)
            if (row.Key == AKey) {
                row.Value = AValue;
                row.Display = AValue;
                return true;
            }
        return false;
    }
    TvrProperty& Row(const std::string& AKey)
    {
        for (TvrProperty& row : Rows)
            if (row.Key == AKey)
                return row;
        // An unknown key yields the first row, "kind", so a misspelt key in a test changes that
        // row.
        return Rows.front();
    }

    TvrPropertyList Rows;
    std::vector<std::string> Writes;
    // Mutable because GetProperties is const and still has to count its calls.
    mutable int Reads = 0;
};

} // namespace velReport::InspectorTesting
