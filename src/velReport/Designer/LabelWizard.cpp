/*
 * Turns a label sheet's measures into a page layout, from ready presets through editable text to
 * checked numbers. VrLabelPresets builds the presets, VrLabelFieldsOf writes one out as strings,
 * VrReadLabelFields parses such strings back into a preset, and VrApplyLabelLayout puts that on a
 * page. All measures are millimetres until the apply step converts them to report lengths. No
 * state is kept between the calls, so the layout passed to the apply step should be one that
 * VrReadLabelFields accepted; the apply step repeats none of its checks.
 */
#include "velReport/Designer/LabelWizard.h"

#include "velReport/Designer/DesignerTexts.h"
#include "velReport/Designer/TableCellsEditor.h"
#include "velReport/Document/Report.h"
#include "velReport/Objects/Model.h"

#include <cmath>
#include <memory>

namespace velReport {

namespace {

std::string LabelWizardText(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AKey, const char* AGerman)
{
    return VrDesignerText(ACatalog, std::string("reportDialog.labels.") + AKey, AGerman);
}

// The name is set last because it is put together from the measures: 3 columns and 8 rows show as
// 24 labels per sheet.
TvrLabelPreset LabelSheet(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const char* AProduct, double AWidth, double AHeight,
    int AColumns, int ARows, double ALeft, double ATop, double AGapX, double AGapY)
{
    TvrLabelPreset preset {"", AWidth, AHeight, AColumns, ARows, ALeft, ATop, AGapX, AGapY};
    preset.Name = VrDesignerFormat(ACatalog, "reportDialog.labels.presetName", "%s – %s × %s mm, %d je Blatt",
        {AProduct, VrFormatDialogNumber(AWidth), VrFormatDialogNumber(AHeight), AColumns * ARows});
    return preset;
}

// One field's check: a number within the range, else the range message with its name.
bool ReadLabelField(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog, const std::string& AText, const char* ANameKey,
    const char* AGermanName, double AMin, double AMax, double& AValue, std::string& AError)
{
    // Parsed into a local so that AValue keeps its old content on a refusal. Both limits are
    // allowed values, and a NaN fails the comparisons and is refused too.
    double value = 0;
    if (VrTryParseDialogNumber(AText, value) && value >= AMin && value <= AMax) {
        AValue = value;
        return true;
    }
    AError = VrDesignerFormat(ACatalog, "reportDialog.labels.range", "%s: bitte einen Wert von %s bis %s angeben.",
        {LabelWizardText(ACatalog, ANameKey, AGermanName), VrFormatDialogNumber(AMin), VrFormatDialogNumber(AMax)});
    return false;
}

// The rounding the counts get: to the nearest whole number, halves to even.
int LabelCount(double AValue) { return static_cast<int>(std::nearbyint(AValue)); }

} // namespace

std::vector<TvrLabelPreset> VrLabelPresets(const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // The top margin is about half the height the rows leave free on A4: 8 rows of 37 mm take 296
    // of 297 mm, hence 0.5.
    std::vector<TvrLabelPreset> presets {
        LabelSheet(ACatalog, "Zweckform 3474", 70, 37, 3, 8, 0, 0.5, 0, 0),
        LabelSheet(ACatalog, "Zweckform 3475", 70, 36, 3, 8, 0, 4.5, 0, 0),
        LabelSheet(ACatalog, "Zweckform 3422", 70, 35, 3, 8, 0, 8.5, 0, 0),
        LabelSheet(ACatalog, "Zweckform 3425", 105, 57, 2, 5, 0, 6, 0, 0),
        LabelSheet(ACatalog, "Avery L7160", 63.5, 38.1, 3, 7, 7.2, 15.1, 2.5, 0),
        LabelSheet(ACatalog, "Avery L7163", 99.1, 38.1, 2, 7, 4.7, 15.1, 2.5, 0),
    };
    // Built without LabelSheet, since this entry's name carries no measures; its numbers are just
    // a starting point to edit.
    presets.push_back({LabelWizardText(ACatalog, "custom", "Benutzerdefiniert"), 70, 37, 3, 8, 0, 0, 0, 0});
    return presets;
}

TvrLabelFields VrLabelFieldsOf(const TvrLabelPreset& APreset)
{
    // Filled by position, so the order must match the members of TvrLabelFields. Measures go
    // through the dialog number format, which VrReadLabelFields parses again.
    return {VrFormatDialogNumber(APreset.Width), VrFormatDialogNumber(APreset.Height), std::to_string(APreset.Columns),
        std::to_string(APreset.Rows), VrFormatDialogNumber(APreset.MarginLeft), VrFormatDialogNumber(APreset.MarginTop),
        VrFormatDialogNumber(APreset.GapX), VrFormatDialogNumber(APreset.GapY)};
}

bool VrReadLabelFields(const TvrLabelFields& AFields, const std::string& ASource, TvrLabelPreset& ALayout, std::string& AError,
    const Velmora::Core::TVelmoraLocalizationCatalog* ACatalog)
{
    // The counts are read as doubles because ReadLabelField handles every field alike; they become
    // whole numbers only after all fields have passed.
    double columns = 0;
    double rows = 0;
    // The chain stops at the first field refused, so AError names that one while the fields before
    // it are already stored in ALayout.
    if (!ReadLabelField(ACatalog, AFields.Width, "widthName", "Breite", 5, 300, ALayout.Width, AError) ||
        !ReadLabelField(ACatalog, AFields.Height, "heightName", "Höhe", 5, 300, ALayout.Height, AError) ||
        !ReadLabelField(ACatalog, AFields.Columns, "columnsName", "Spalten", 1, 20, columns, AError) ||
        !ReadLabelField(ACatalog, AFields.Rows, "rowsName", "Zeilen", 1, 50, rows, AError) ||
        !ReadLabelField(ACatalog, AFields.Left, "leftName", "Rand links", 0, 100, ALayout.MarginLeft, AError) ||
        !ReadLabelField(ACatalog, AFields.Top, "topName", "Rand oben", 0, 100, ALayout.MarginTop, AError) ||
        !ReadLabelField(ACatalog, AFields.GapX, "gapXName", "Abstand waagerecht", 0, 100, ALayout.GapX, AError) ||
        !ReadLabelField(ACatalog, AFields.GapY, "gapYName", "Abstand senkrecht", 0, 100, ALayout.GapY, AError))
        return false;
    // The range was checked before rounding: 0.6 columns is refused although it would round to 1.
    // As the limits are whole numbers, rounding cannot leave the range; 2.5 becomes 2 and 3.5
    // becomes 4.
    ALayout.Columns = LabelCount(columns);
    ALayout.Rows = LabelCount(rows);
    if (ASource.empty()) {
        AError = LabelWizardText(ACatalog, "noSource", "Bitte eine Datenquelle wählen (Fenster „Daten“).");
        return false;
    }
    // The sheet the labels print on is the A4 portrait one the layout sets, whatever size
    // the page has now.
    TvrPaperSize sheet;
    VrTryFindPaperSize("a4", sheet);
    // N columns have N - 1 gaps between them. Avery L7160 gives 7.2 + 3 × 63.5 + 2 × 2.5 = 202.7
    // mm, which fits 210 mm.
    const double across = ALayout.MarginLeft + ALayout.Columns * ALayout.Width + (ALayout.Columns - 1) * ALayout.GapX;
    // The 0.01 mm allowance keeps rounding from refusing sheets that fill the width exactly, such
    // as 3 × 70 mm.
    if (across > VrLengthToMm(sheet.Width) + 0.01) {
        AError = LabelWizardText(ACatalog, "tooWide", "Die Etiketten sind breiter als das Blatt.");
        return false;
    }
    return true;
}

void VrApplyLabelLayout(TvrPage& APage, const TvrLabelPreset& ALayout, const std::string& ASource)
{
    // Null when the page belongs to no TvrReport; the layout is still applied then, without an
    // update batch and without field text.
    auto* report = dynamic_cast<TvrReport*>(APage.Report());
    // Ends the batch in its destructor, so the early returns below and an exception from the model
    // also reach EndUpdate.
    struct TLabelBatch {
        TvrReport* Report;
        explicit TLabelBatch(TvrReport* AReport) : Report(AReport)
        {
            if (Report != nullptr)
                Report->BeginUpdate();
        }
        ~TLabelBatch()
        {
            if (Report != nullptr)
                Report->EndUpdate();
        }
    } batch(report);

    // The old margins are cleared first so that they never meet the new paper size; the sheet's
    // own follow once the size is set.
    APage.SetMargins(0, 0, 0, 0);
    APage.SetPaperSize("a4", orPortrait);
    APage.SetMargins(VrMmToLength(ALayout.MarginLeft), VrMmToLength(ALayout.MarginTop), 0, 0);

    // The vertical gap is part of the band's height, as the band has a column gap but gets no row
    // gap: 38 mm labels with a 2 mm gap make a 40 mm band.
    const TvrLength labelHeight = VrMmToLength(ALayout.Height + ALayout.GapY);
    TvrBand* band = nullptr;
    for (int i = 0; i < APage.Count() && band == nullptr; ++i)
        if (APage.GetBand(i)->Kind() == bkMasterData)
            band = APage.GetBand(i);
    if (band == nullptr)
        band = APage.AddBand(bkMasterData, labelHeight);
    band->DataSource = ASource;
    band->Columns = ALayout.Columns;
    band->ColumnWidth = VrMmToLength(ALayout.Width);
    band->ColumnGap = VrMmToLength(ALayout.GapX);
    band->SetHeight(labelHeight);
    // A band that already holds objects keeps them as they are, so a second run changes the
    // sheet's measures but not the label's design.
    if (band->Count() > 0)
        return;

    auto* text = band->AddObject<TvrTextObject>();
    text->VAlign = vaTop;
    text->SetText("");
    // Inset by 4 mm at the sides and 3 mm above and below, measured on the label without its gap:
    // a 70 × 37 mm label gets a 62 × 31 mm text.
    text->SetBounds(VrMmToLength(4), VrMmToLength(3), VrMmToLength(ALayout.Width - 8), VrMmToLength(ALayout.Height - 6));
    if (report == nullptr)
        return;
    const std::shared_ptr<IvrDataSource> source = report->FindDataSource(ASource);
    if (source == nullptr)
        return;
    // One bracketed reference per line: source "Kunden" with the fields Name and Ort gives
    // "[Kunden.Name]" and "[Kunden.Ort]". A source without fields leaves the text empty.
    std::string fields;
    for (int i = 0; i < source->FieldCount() && i < 3; ++i) {
        if (!fields.empty())
            fields += "\r\n";
        fields += "[" + ASource + "." + source->GetField(i).Name + "]";
    }
    text->SetText(fields);
}

} // namespace velReport
