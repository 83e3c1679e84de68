#pragma once

// Drawing of the report objects that are neither text, line, rectangle nor image: tables,
// cross tables, charts, subreport placeholders, shapes, check boxes and barcodes become draw
// items of the display list. The render engine calls it for the shapes, check boxes and
// barcodes of a band being laid out (tables, cross tables, charts and subreports with data
// have layouts of their own); the design surface calls it for every kind, with sample
// content where the real content would need data.

#include "velReport/Objects/Registry.h"
#include "velReport/Rendering/DisplayList.h"

#include <functional>
#include <string>
#include <vector>

namespace velReport {

class TvrSubreportObject;

using TvrTextExpander = std::function<std::string(const std::string&)>;

// A zeroed item of the kind with the object's name as its source and the given rectangle.
TvrDrawItem VrNewObjectItem(const TvrObject& AObject, TvrDrawKind AKind, TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight);
// A point given as fractions of the item's size, relative to its top-left corner.
TvrLengthPoint VrScalePoint(const TvrDrawItem& AItem, double AFx, double AFy);

// Appends the object's items for its own Left and Width and the given Top and Height;
// false (and nothing appended) for a kind not drawn here. A table shows its cells as typed,
// a cross table fixed keys and numbers in its own sizes, a chart sample values for the
// series that have an expression (the first always). AExpand fills in the templates of
// a check box's value or a barcode's content; AWarnings (optional) receives barcode errors.
bool VrRenderObject(const TvrObject& AObject, TvrLength ATop, TvrLength AHeight, const TvrTextExpander& AExpand, bool ADesignMode,
    std::vector<TvrDrawItem>& AItems, std::vector<std::string>* AWarnings);

void VrDrawShape(const TvrShapeObject& AShape, TvrLength ATop, TvrLength AHeight, std::vector<TvrDrawItem>& AItems);
void VrDrawCheckBox(const TvrCheckBoxObject& ACheckBox, TvrLength ATop, TvrLength AHeight, bool AChecked, std::vector<TvrDrawItem>& AItems);
void VrDrawSubreport(const TvrSubreportObject& ASubreport, TvrLength ATop, TvrLength AHeight, std::vector<TvrDrawItem>& AItems);

// The symbol of AContent (already expanded) centred in the barcode's rectangle; an encoder
// refusal becomes the red error frame and, when AWarnings is given, a line "Name: message".
void VrDrawBarcode(const TvrBarcodeObject& ABarcode, TvrLength ATop, TvrLength AHeight, const std::string& AContent,
    std::vector<TvrDrawItem>& AItems, std::vector<std::string>* AWarnings);
std::string VrBarcodeSampleText(TvrBarcodeType ABarcodeType);
void VrDrawBarcodeError(const TvrBarcodeObject& ABarcode, TvrLength ATop, TvrLength AHeight, const std::string& AMessage, std::vector<TvrDrawItem>& AItems);

} // namespace velReport
