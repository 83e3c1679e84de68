#pragma once

// The label wizard's logic without a window: the label sheets it offers, the fields a sheet
// fills, reading and checking what the user typed, and turning a page into a sheet of
// labels. TvrLabelWizardForm (LabelWizardForm.h) is the thin window over it.

#include "velReport/Objects/Types.h"

#include <string>
#include <vector>

namespace Velmora::Core {
class TVelmoraLocalizationCatalog;
}

namespace velReport {

class TvrPage;

struct TvrLabelPreset {
    std::string Name;
    double Width = 0;  // one label, millimetres
    double Height = 0;
    int Columns = 0;   // labels across and down one sheet
    int Rows = 0;
    double MarginLeft = 0;  // sheet edge to the first label
    double MarginTop = 0;
    double GapX = 0;   // between labels
    double GapY = 0;
};

// The commercial sheets in the order offered, the hand-made one last; names in the
// catalogue's language with the measures in the report's number settings.
std::vector<TvrLabelPreset> VrLabelPresets(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

// What the wizard's edits hold.
struct TvrLabelFields {
    std::string Width;
    std::string Height;
    std::string Columns;
    std::string Rows;
    std::string Left;
    std::string Top;
    std::string GapX;
    std::string GapY;
};

TvrLabelFields VrLabelFieldsOf(const TvrLabelPreset& APreset);

// Reads and checks the fields in the order shown, then the source (empty: none chosen),
// then that the labels fit across the A4 portrait sheet the layout puts on the page. On a
// refusal AError says why and ALayout is unspecified.
bool VrReadLabelFields(const TvrLabelFields& AFields, const std::string& ASource, TvrLabelPreset& ALayout, std::string& AError,
    const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog = nullptr);

// In one update batch of the page's report: A4 portrait with the sheet's left and top
// margins, the first master-data band (added when missing) one label high with the columns,
// its source ASource, and on an empty band a text object with the source's first three
// fields. Errors of the model propagate; what was set before them stays.
void VrApplyLabelLayout(TvrPage& APage, const TvrLabelPreset& ALayout, const std::string& ASource);

} // namespace velReport
