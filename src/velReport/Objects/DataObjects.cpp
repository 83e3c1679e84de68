// The table, cross-table, chart and subreport objects.

#include "velReport/Objects/DataObjects.h"

#include "Core/OrderedJson.h"
#include "Core/Utf8.h"
#include "velReport/Document/Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

using DataObjJson = nlohmann::ordered_json;

// The limits hold for the count setters, the property ranges and CellsFromText. The error text
// there spells out 50 and 200 and has to change with them.
constexpr int VrDataObjMaxCols = 50;
constexpr int VrDataObjMaxRows = 200;
// Sizes in micrometres: a new table has columns 30 mm wide and rows 6 mm high.
constexpr TvrLength VrDataObjColWidth = 30000;
constexpr TvrLength VrDataObjRowHeight = 6000;
constexpr TvrLength VrDataObjMinCellSize = 1000;
// The top byte is the alpha value, here fully opaque.
constexpr TvrColor VrDataObjHeaderFill = 0xFFE8ECF1u;

// The position in these arrays is the value cast to TvrAggregateKind, so keys and captions have to
// stay in the order of that enum and of each other.
const char* const VrAggregateKeys[] = {"sum", "count", "avg", "min", "max"};
const char* const VrAggregateCaptions[] = {"Summe", "Anzahl", "Durchschnitt", "Minimum", "Maximum"};
// Same rule for TvrChartType. TvrChartObject::DisplayText also indexes the captions directly.
const char* const VrChartTypeKeys[] = {"column", "bar", "line", "area", "pie", "doughnut"};
const char* const VrChartTypeCaptions[] = {"Säulen", "Balken", "Linie", "Fläche", "Torte", "Ring"};

// A choice row whose value is the key and whose displayed text is the caption. AIndex is not
// checked and has to lie within the table.
TvrProperty VrDataObjEnumRow(const std::string& ACategory, const std::string& AKey, const std::string& ACaption,
                             const TvrOptionTable& ATable, int AIndex)
{
    std::vector<std::string> keys, captions;
    VrOptionLists(ATable, keys, captions);
    TvrProperty row = TvrProperty::CreateEnum(ACategory, AKey, ACaption, keys[AIndex], keys, captions);
    row.Display = captions[AIndex];
    return row;
}

// A blank name throws, and since callers assign the result, the font set before stays in place.
std::string VrDataObjFontFamily(const std::string& AValue)
{
    std::string family = Velmora::Core::TrimCopy(AValue);
    if (family.empty())
        throw EvrError("Schriftart: bitte eine Schrift angeben.");
    return family;
}

// The range repeats the one VrParseFontSize enforces; change both together.
TvrProperty VrDataObjFontSizeRow(double ASize)
{
    return TvrProperty::CreateNumber("Schrift", "fontSize", "Größe", ASize, 1, 400, "pt");
}

// Gives null when the object has no report or its owner is not a TvrReport, so callers have to
// test the result.
const TvrReport* VrDataObjReport(const TvrObject& AObject)
{
    return dynamic_cast<const TvrReport*>(AObject.Report());
}

// A width or height of the cells text: a JSON integer or a text of one, at least 1 mm.
TvrLength VrDataObjCellSize(const DataObjJson& AValue, TvrLength ADefault)
{
    int64_t value = ADefault;
    if (AValue.is_number_integer())
        value = AValue.get<int64_t>();
    else if (AValue.is_number_float()) {
        // Fractions are cut off, 12000.7 gives 12000. The bound keeps the cast defined, since a
        // double outside the int64_t range must not be converted.
        double d = AValue.get<double>();
        value = std::isfinite(d) && std::fabs(d) < 9e18 ? static_cast<int64_t>(d) : ADefault;
    } else if (AValue.is_string() && !VrTryParseWholeNumber(AValue.get<std::string>(), value))
        value = ADefault;
    else if (!AValue.is_string())
        value = ADefault;
    // Applies to each branch above: a size of 500, zero or below becomes 1000. A text that parses
    // has set value in the condition itself and passes through the remaining branches untouched.
    return std::max<int64_t>(value, VrDataObjMinCellSize);
}

}

// ---- Shared ----------------------------------------------------------------------------

const TvrOptionTable& VrAggregateKindTable()
{
    // Built once on the first call and shared from then on. The 5 has to equal the length of both
    // arrays.
    static const TvrOptionTable table {VrAggregateKeys, VrAggregateCaptions, 5};
    return table;
}

const TvrOptionTable& VrChartTypeTable()
{
    // The 6 has to equal the length of both chart type arrays.
    static const TvrOptionTable table {VrChartTypeKeys, VrChartTypeCaptions, 6};
    return table;
}

// Offers no source, the report's sources and, where needed, the current value itself. Used by the
// table, the cross table and the chart, which all answer to the key "dataSource".
void VrAddDataSourceRow(const TvrObject& AObject, TvrPropertyList& AList, const std::string& ACategory,
                        const std::string& AValue)
{
    std::vector<std::string> keys {""};
    std::vector<std::string> captions {"(keine)"};
    const TvrReport* report = VrDataObjReport(AObject);
    if (report != nullptr)
        for (const std::string& name : report->DataSourceNames()) {
            keys.push_back(name);
            captions.push_back(name);
        }
    // A name the report does not know stays selectable and is marked, so that the row can still
    // show what is set. Without a report this applies to any name that is not empty.
    if (!AValue.empty() && (report == nullptr || !report->HasDataSource(AValue))) {
        keys.push_back(AValue);
        captions.push_back(AValue + " (nicht verfügbar)");
    }
    TvrProperty row = TvrProperty::CreateEnum(ACategory, "dataSource", "Datenquelle", AValue, keys, captions);
    // The row shows the caption of the first matching key; for an empty value that is "(keine)".
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == AValue) {
            row.Display = captions[i];
            break;
        }
    AList.push_back(std::move(row));
}

double VrParseFontSize(std::string_view AText)
{
    double size = VrParseNumber(AText, "Schriftgröße");
    // Written as a negated range so that NaN, which fails every comparison, is refused as well.
    if (!(size >= 1 && size <= 400))
        throw EvrError("Schriftgröße: erlaubt sind 1 bis 400 pt.");
    return size;
}

// Refuses values outside ALow to AHigh instead of clamping them, and fractions such as 2.5 too.
// The range is tested before the cast, so the conversion to int cannot overflow.
int VrParseWholeNumber(std::string_view AText, const std::string& AContext, int ALow, int AHigh)
{
    double value = VrParseNumber(AText, AContext);
    if (!(value >= ALow && value <= AHigh) || value != std::floor(value))
        throw EvrError(AContext + ": erlaubt sind " + std::to_string(ALow) + " bis " + std::to_string(AHigh) + ".");
    return static_cast<int>(value);
}

// ---- Table -----------------------------------------------------------------------------

TvrObjectClass TvrTableObject::Class()
{
    // The address of this one static object stands for the class, so each call returns the same
    // pointer. The text is the class's key, the lambda its factory.
    static const TvrObjectClassInfo info {"table", [] { return std::unique_ptr<TvrObject>(new TvrTableObject); }};
    return &info;
}

// Starts as three by three cells. ColWidths and each row of FCells have the same length, as do
// RowHeights and FCells; whatever changes one has to change the other.
TvrTableObject::TvrTableObject()
    : ColWidths(3, VrDataObjColWidth), RowHeights(3, VrDataObjRowHeight),
      FCells(3, std::vector<TvrTableCell>(3))
{
    // The first row is set up as a header: "Spalte 1" to "Spalte 3", bold and with a fill.
    for (int c = 0; c < 3; ++c) {
        TvrTableCell& cell = FCells[0][c];
        cell.Text = "Spalte " + std::to_string(c + 1);
        cell.Bold = true;
        cell.FillColor = VrDataObjHeaderFill;
    }
}

// Out-of-range counts are clamped. Added columns take the width of the last one: widths of 30000,
// 30000 and 20000 grown to five columns end in three times 20000. Shrinking drops the cells on the
// right with their contents.
void TvrTableObject::SetColCount(int ACount)
{
    ACount = std::clamp(ACount, 1, VrDataObjMaxCols);
    while (ColCount() < ACount)
        ColWidths.push_back(ColWidths.empty() ? VrDataObjColWidth : ColWidths.back());
    // After the loop this can only shorten the list.
    ColWidths.resize(ACount);
    for (auto& row : FCells)
        row.resize(ACount);
}

// The counterpart for rows: new ones copy the height of the last row and shrinking drops rows from
// the bottom.
void TvrTableObject::SetRowCount(int ACount)
{
    ACount = std::clamp(ACount, 1, VrDataObjMaxRows);
    while (RowCount() < ACount)
        RowHeights.push_back(RowHeights.empty() ? VrDataObjRowHeight : RowHeights.back());
    RowHeights.resize(ACount);
    // New rows are created with ColCount() cells, which keeps the grid rectangular.
    FCells.resize(ACount, std::vector<TvrTableCell>(ColCount()));
    // DataRow counts from 1, with 0 for none. If its row is cut off, as with row 5 when four are
    // left, it is reset instead of moving to another row.
    if (ACount < DataRow)
        DataRow = 0;
}

// Writes the whole grid as compact JSON that CellsFromText reads back. Apart from the text, an
// attribute is written only when it says something: an alignment other than left, bold, a fill
// that is not fully transparent, a span above 1.
std::string TvrTableObject::CellsToText() const
{
    DataObjJson root = DataObjJson::object();
    root["cols"] = ColWidths;
    root["rows"] = RowHeights;
    DataObjJson rows = DataObjJson::array();
    for (const auto& row : FCells) {
        DataObjJson cells = DataObjJson::array();
        for (const TvrTableCell& cell : row) {
            DataObjJson entry = DataObjJson::object();
            entry["text"] = cell.Text;
            if (cell.Align != haLeft)
                entry["align"] = VrHAlignKey(cell.Align);
            if (cell.Bold)
                entry["bold"] = true;
            if ((cell.FillColor >> 24) != 0)
                entry["fill"] = VrColorToText(cell.FillColor);
            if (cell.ColSpan > 1)
                entry["span"] = cell.ColSpan;
            cells.push_back(std::move(entry));
        }
        rows.push_back(std::move(cells));
    }
    root["cells"] = std::move(rows);
    return root.dump(-1, ' ', true, DataObjJson::error_handler_t::replace);
}

// Everything is read into local variables first and moved into the members at the end, so a text
// that throws leaves the table as it was.
void TvrTableObject::CellsFromText(const std::string& AText)
{
    DataObjJson root = Velmora::Core::ParseOrderedJson(AText);
    if (root.is_discarded() || !root.is_object())
        throw EvrError("Tabelle: ungültige Zellen (JSON-Objekt erwartet).");
    auto cols = root.find("cols");
    auto rows = root.find("rows");
    if (cols == root.end() || rows == root.end() || !cols->is_array() || !rows->is_array())
        throw EvrError("Tabelle: \"cols\" und \"rows\" fehlen.");
    size_t colCount = cols->size();
    size_t rowCount = rows->size();
    // Checked before anything is allocated, so the grid stays within 50 by 200 cells.
    if (colCount < 1 || colCount > VrDataObjMaxCols || rowCount < 1 || rowCount > VrDataObjMaxRows)
        throw EvrError("Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen.");
    std::vector<TvrLength> widths, heights;
    for (const auto& value : *cols)
        widths.push_back(VrDataObjCellSize(value, VrDataObjColWidth));
    for (const auto& value : *rows)
        heights.push_back(VrDataObjCellSize(value, VrDataObjRowHeight));
    // The size comes from "cols" and "rows" alone. Cells missing in the text keep their defaults,
    // surplus ones are ignored.
    std::vector<std::vector<TvrTableCell>> cells(rowCount, std::vector<TvrTableCell>(colCount));
    auto cellRows = root.find("cells");
    // "cells" is optional; without it the table has the given sizes and blank cells.
    if (cellRows != root.end() && cellRows->is_array())
        for (size_t r = 0; r < rowCount && r < cellRows->size(); ++r) {
            const DataObjJson& rowEntry = (*cellRows)[r];
            if (!rowEntry.is_array())
                continue;
            for (size_t c = 0; c < colCount && c < rowEntry.size(); ++c) {
                const DataObjJson& entry = rowEntry[c];
                if (!entry.is_object())
                    continue;
                TvrTableCell& cell = cells[r][c];
                if (auto text = entry.find("text"); text != entry.end() && text->is_string())
                    cell.Text = text->get<std::string>();
                if (auto align = entry.find("align"); align != entry.end()) {
                    // A value that is no string is turned into its JSON text, so it runs through
                    // the same parser and shows up in the message: 3 becomes "3".
                    std::string key = align->is_string() ? align->get<std::string>() : align->dump();
                    if (!VrTryParseHAlign(key, cell.Align))
                        throw EvrError("Tabelle: unbekannte Ausrichtung \"" + key + "\".");
                }
                // Text, bold and span of the wrong type are passed over, while an unknown
                // alignment throws.
                if (auto bold = entry.find("bold"); bold != entry.end() && bold->is_boolean())
                    cell.Bold = bold->get<bool>();
                if (auto fill = entry.find("fill"); fill != entry.end())
                    cell.FillColor = VrParseColor(fill->is_string() ? fill->get<std::string>() : fill->dump(),
                                                  "Tabelle, Hintergrund");
                if (auto span = entry.find("span"); span != entry.end() && span->is_number()) {
                    double value = span->get<double>();
                    // A span ends at the right edge at the latest: in the third of four columns
                    // high is 2, so a span of 5 becomes 2. Clamping the double before the cast
                    // keeps huge values within int, and fractions are cut off.
                    double high = static_cast<double>(colCount - c);
                    cell.ColSpan = static_cast<int>(std::isnan(value) ? 1 : std::clamp(value, 1.0, high));
                }
            }
        }
    // From here on nothing is refused any more. All three are replaced together, which keeps sizes
    // and cells in step.
    ColWidths = std::move(widths);
    RowHeights = std::move(heights);
    FCells = std::move(cells);
    // The new grid may have fewer rows than the old one, in which case the data row no longer
    // exists.
    if (DataRow > RowCount())
        DataRow = 0;
}

// Lists the inherited rows first, then the table's own. Each key added here needs its branch in
// SetProperty, and the ranges repeat the limits applied there.
void TvrTableObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    AList.push_back(TvrProperty::CreateNumber("Tabelle", "columnCount", "Spalten", ColCount(), 1, VrDataObjMaxCols, ""));
    AList.push_back(TvrProperty::CreateNumber("Tabelle", "rowCount", "Zeilen", RowCount(), 1, VrDataObjMaxRows, ""));
    // The value is the full JSON of the grid; the row itself shows a short text such as "3 × 3
    // Zellen".
    AList.push_back(TvrProperty::CreateDialog("Tabelle", "cells", "Zellen", CellsToText(),
                                              std::to_string(RowCount()) + " × " + std::to_string(ColCount()) +
                                                  " Zellen"));
    AList.push_back(TvrProperty::CreateBool("Tabelle", "canGrow", "Zeilen wachsen mit", CanGrow));
    VrAddDataSourceRow(*this, AList, "Daten", DataSource);
    // The upper limit follows the current number of rows.
    AList.push_back(TvrProperty::CreateNumber("Daten", "dataRow", "Zeile je Datensatz (0 = keine)", DataRow, 0,
                                              RowCount(), ""));
    AList.push_back(TvrProperty::CreateExpression("Daten", "filter", "Filter", Filter));
    AList.push_back(TvrProperty::CreateExpression("Daten", "sort", "Sortierung", Sort));
    AList.push_back(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", FontFamily));
    AList.push_back(VrDataObjFontSizeRow(FontSize));
    AList.push_back(TvrProperty::CreateColor("Schrift", "textColor", "Farbe", TextColor));
    AList.push_back(TvrProperty::CreateColor("Rahmen", "borderColor", "Farbe", BorderColor));
    AList.push_back(TvrProperty::CreateLength("Rahmen", "borderWidth", "Stärke", BorderWidth, 0, 5000));
    AList.push_back(TvrProperty::CreateLength("Innenabstand", "padding", "Innenabstand", Padding, 0, 20000));
    AddEventProperties(AList);
}

// Parsers throw before the assignment, so a refused value leaves the property unchanged. Counts
// out of range are refused, whereas border width and padding are clamped: a border of 7 mm becomes
// 5 mm. "dataRow" is checked against the current rows, so with three rows a 4 is refused until
// "rowCount" or "cells" has added one.
bool TvrTableObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "columnCount")
        SetColCount(VrParseWholeNumber(AValue, "Spalten", 1, VrDataObjMaxCols));
    else if (AKey == "rowCount")
        SetRowCount(VrParseWholeNumber(AValue, "Zeilen", 1, VrDataObjMaxRows));
    else if (AKey == "cells")
        CellsFromText(AValue);
    else if (AKey == "canGrow")
        CanGrow = VrParseBool(AValue, "Zeilen wachsen mit");
    else if (AKey == "dataSource")
        DataSource = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "dataRow")
        DataRow = VrParseWholeNumber(AValue, "Zeile je Datensatz", 0, RowCount());
    else if (AKey == "filter")
        Filter = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "sort")
        Sort = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "fontFamily")
        FontFamily = VrDataObjFontFamily(AValue);
    else if (AKey == "fontSize")
        FontSize = VrParseFontSize(AValue);
    else if (AKey == "textColor")
        TextColor = VrParseColor(AValue, "Schriftfarbe");
    else if (AKey == "borderColor")
        BorderColor = VrParseColor(AValue, "Rahmenfarbe");
    else if (AKey == "borderWidth")
        BorderWidth = std::clamp<TvrLength>(VrParseLength(AValue, "Rahmenstärke"), 0, 5000);
    else if (AKey == "padding")
        Padding = std::clamp<TvrLength>(VrParseLength(AValue, "Innenabstand"), 0, 20000);
    else
        return TvrObject::SetProperty(AKey, AValue);
    // Reached for the table's own keys only, after the new value is in place; keys passed on to
    // TvrObject have returned before.
    Changed();
    return true;
}

// Gives the element's text, then rows before columns and the data source if one is set, for
// example ": 3 × 4 · Kunden" after the element's part.
std::string TvrTableObject::DisplayText() const
{
    std::string text = TvrElement::DisplayText() + ": " + std::to_string(RowCount()) + " × " + std::to_string(ColCount());
    if (!DataSource.empty())
        text += " · " + DataSource;
    return text;
}

// ---- Cross table -----------------------------------------------------------------------

TvrObjectClass TvrCrossTabObject::Class()
{
    // One static object per class, with the same role as in TvrTableObject::Class.
    static const TvrObjectClassInfo info {"crosstab", [] { return std::unique_ptr<TvrObject>(new TvrCrossTabObject); }};
    return &info;
}

// The keys have to match those in SetProperty below, and the length ranges are the ones it clamps
// to.
void TvrCrossTabObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    VrAddDataSourceRow(*this, AList, "Kreuztabelle", DataSource);
    AList.push_back(TvrProperty::CreateExpression("Kreuztabelle", "rowExpr", "Zeilen nach", RowExpr));
    AList.push_back(TvrProperty::CreateExpression("Kreuztabelle", "columnExpr", "Spalten nach", ColumnExpr));
    AList.push_back(TvrProperty::CreateExpression("Kreuztabelle", "valueExpr", "Wert", ValueExpr));
    // Aggregate serves directly as the index into the table of kinds.
    AList.push_back(VrDataObjEnumRow("Kreuztabelle", "aggregate", "Zusammenfassen", VrAggregateKindTable(), Aggregate));
    AList.push_back(TvrProperty::CreateBool("Kreuztabelle", "rowTotals", "Zeilensummen", RowTotals));
    AList.push_back(TvrProperty::CreateBool("Kreuztabelle", "columnTotals", "Spaltensummen", ColumnTotals));
    AList.push_back(TvrProperty::CreateText("Kreuztabelle", "displayFormat", "Anzeigeformat", DisplayFormat));
    AList.push_back(TvrProperty::CreateText("Kreuztabelle", "corner", "Text oben links", Corner));
    AList.push_back(TvrProperty::CreateLength("Kreuztabelle", "headerWidth", "Breite Zeilenkopf", HeaderWidth, 5000, 200000));
    AList.push_back(TvrProperty::CreateLength("Kreuztabelle", "cellWidth", "Breite Wertspalte", CellWidth, 5000, 200000));
    AList.push_back(TvrProperty::CreateLength("Kreuztabelle", "rowHeight", "Zeilenhöhe", RowHeight, 2000, 50000));
    AList.push_back(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", FontFamily));
    AList.push_back(VrDataObjFontSizeRow(FontSize));
    AList.push_back(TvrProperty::CreateColor("Füllung", "headerFill", "Kopfzeilen", HeaderFill));
    AList.push_back(TvrProperty::CreateColor("Rahmen", "borderColor", "Farbe", BorderColor));
    AddEventProperties(AList);
}

// Names and expressions are trimmed, while display format and corner text are stored as given,
// blanks included. Expressions are not checked here. Lengths are clamped, so a column width of 1
// mm becomes 5 mm; an unknown aggregate, colour or font size throws and changes nothing.
bool TvrCrossTabObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey == "dataSource")
        DataSource = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "rowExpr")
        RowExpr = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "columnExpr")
        ColumnExpr = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "valueExpr")
        ValueExpr = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "aggregate")
        Aggregate = static_cast<TvrAggregateKind>(VrOptionIndex(VrAggregateKindTable(), AValue, "Zusammenfassen"));
    else if (AKey == "rowTotals")
        RowTotals = VrParseBool(AValue, "Zeilensummen");
    else if (AKey == "columnTotals")
        ColumnTotals = VrParseBool(AValue, "Spaltensummen");
    else if (AKey == "displayFormat")
        DisplayFormat = AValue;
    else if (AKey == "corner")
        Corner = AValue;
    else if (AKey == "headerWidth")
        HeaderWidth = std::clamp<TvrLength>(VrParseLength(AValue, "Breite Zeilenkopf"), 5000, 200000);
    else if (AKey == "cellWidth")
        CellWidth = std::clamp<TvrLength>(VrParseLength(AValue, "Breite Wertspalte"), 5000, 200000);
    else if (AKey == "rowHeight")
        RowHeight = std::clamp<TvrLength>(VrParseLength(AValue, "Zeilenhöhe"), 2000, 50000);
    else if (AKey == "fontFamily")
        FontFamily = VrDataObjFontFamily(AValue);
    else if (AKey == "fontSize")
        FontSize = VrParseFontSize(AValue);
    else if (AKey == "headerFill")
        HeaderFill = VrParseColor(AValue, "Kopfzeilen");
    else if (AKey == "borderColor")
        BorderColor = VrParseColor(AValue, "Rahmenfarbe");
    else
        return TvrObject::SetProperty(AKey, AValue);
    // Runs once per accepted key of this class, after the assignment.
    Changed();
    return true;
}

// The data source is added only when one is set, so no colon is left hanging at the end.
std::string TvrCrossTabObject::DisplayText() const
{
    std::string text = TvrElement::DisplayText();
    if (!DataSource.empty())
        text += ": " + DataSource;
    return text;
}

// ---- Chart -----------------------------------------------------------------------------

TvrObjectClass TvrChartObject::Class()
{
    static const TvrObjectClassInfo info {"chart", [] { return std::unique_ptr<TvrObject>(new TvrChartObject); }};
    return &info;
}

// Counts the expressions that are not blank, wherever they stand. With series 1 and 3 filled it
// gives 2, so the result is a count and not a bound for indexing FSeriesExpr.
int TvrChartObject::SeriesCount() const
{
    return static_cast<int>(std::count_if(FSeriesExpr.begin(), FSeriesExpr.end(), [](const std::string& AExpr) {
        return !Velmora::Core::Trim(AExpr).empty();
    }));
}

// Chart settings come first, then the data with three rows for each series, then the font and the
// events.
void TvrChartObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    AList.push_back(VrDataObjEnumRow("Diagramm", "chartType", "Art", VrChartTypeTable(), ChartType));
    AList.push_back(TvrProperty::CreateText("Diagramm", "title", "Titel", Title));
    AList.push_back(TvrProperty::CreateBool("Diagramm", "showLegend", "Legende", ShowLegend));
    AList.push_back(TvrProperty::CreateBool("Diagramm", "showValues", "Werte anzeigen", ShowValues));
    AList.push_back(TvrProperty::CreateBool("Diagramm", "showGrid", "Gitterlinien", ShowGrid));
    VrAddDataSourceRow(*this, AList, "Daten", DataSource);
    AList.push_back(TvrProperty::CreateExpression("Daten", "filter", "Filter", Filter));
    AList.push_back(TvrProperty::CreateExpression("Daten", "categoryExpr", "Kategorie", CategoryExpr));
    AList.push_back(VrDataObjEnumRow("Daten", "aggregate", "Zusammenfassen", VrAggregateKindTable(), Aggregate));
    // The arrays are indexed from 0, the keys and captions from 1: FSeriesExpr[0] belongs to
    // "series1". SetProperty undoes this shift.
    for (int i = 0; i < 3; ++i) {
        std::string n = std::to_string(i + 1);
        AList.push_back(TvrProperty::CreateExpression("Daten", "series" + n, "Reihe " + n + ": Wert", FSeriesExpr[i]));
        AList.push_back(TvrProperty::CreateText("Daten", "seriesName" + n, "Reihe " + n + ": Name", FSeriesName[i]));
        AList.push_back(TvrProperty::CreateColor("Daten", "seriesColor" + n, "Reihe " + n + ": Farbe", FSeriesColor[i]));
    }
    AList.push_back(TvrProperty::CreateFont("Schrift", "fontFamily", "Schriftart", FontFamily));
    AList.push_back(VrDataObjFontSizeRow(FontSize));
    AddEventProperties(AList);
}

// Fixed keys are compared directly, the nine series keys through seriesIndex. A key that matches
// neither goes to TvrObject.
bool TvrChartObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    // The series keys: the word and the series number 1 to 3.
    auto seriesIndex = [&AKey](std::string_view AWord) {
        // The exact length keeps the words apart, since all three begin with "series":
        // "seriesName1" has 11 characters and so is no match for "series", which needs 7.
        if (AKey.size() != AWord.size() + 1 || AKey.compare(0, AWord.size(), AWord) != 0)
            return -1;
        char digit = AKey.back();
        // "seriesColor2" gives 1. "series4" gives -1, matches no branch and ends up in the base
        // class.
        return digit >= '1' && digit <= '3' ? digit - '1' : -1;
    };
    // Assigned within the conditions below, so a branch is entered with an index from 0 to 2.
    int index = -1;
    if (AKey == "chartType")
        ChartType = static_cast<TvrChartType>(VrOptionIndex(VrChartTypeTable(), AValue, "Diagrammart"));
    else if (AKey == "title")
        Title = AValue;
    else if (AKey == "showLegend")
        ShowLegend = VrParseBool(AValue, "Legende");
    else if (AKey == "showValues")
        ShowValues = VrParseBool(AValue, "Werte anzeigen");
    else if (AKey == "showGrid")
        ShowGrid = VrParseBool(AValue, "Gitterlinien");
    else if (AKey == "dataSource")
        DataSource = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "filter")
        Filter = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "categoryExpr")
        CategoryExpr = Velmora::Core::TrimCopy(AValue);
    else if (AKey == "aggregate")
        Aggregate = static_cast<TvrAggregateKind>(VrOptionIndex(VrAggregateKindTable(), AValue, "Zusammenfassen"));
    else if ((index = seriesIndex("series")) >= 0)
        FSeriesExpr[index] = Velmora::Core::TrimCopy(AValue);
    else if ((index = seriesIndex("seriesName")) >= 0)
        FSeriesName[index] = AValue;
    else if ((index = seriesIndex("seriesColor")) >= 0)
        FSeriesColor[index] = VrParseColor(AValue, "Reihe " + std::to_string(index + 1) + ": Farbe");
    else if (AKey == "fontFamily")
        FontFamily = VrDataObjFontFamily(AValue);
    else if (AKey == "fontSize")
        FontSize = VrParseFontSize(AValue);
    else
        return TvrObject::SetProperty(AKey, AValue);
    // Not reached when a parser throws, so a refused value reports no change.
    Changed();
    return true;
}

std::string TvrChartObject::DisplayText() const
{
    // ChartType is used as an index without a check; SetProperty sets it only from an index found
    // in the chart type table.
    return TvrElement::DisplayText() + ": " + VrChartTypeCaptions[ChartType];
}

// ---- Subreport -------------------------------------------------------------------------

TvrObjectClass TvrSubreportObject::Class()
{
    static const TvrObjectClassInfo info {"subreport", [] { return std::unique_ptr<TvrObject>(new TvrSubreportObject); }};
    return &info;
}

// Offers the report's pages that are marked as subreports, identified by name. Without a report
// the list holds only "(keine)" and the current page, if one is set.
void TvrSubreportObject::GetProperties(TvrPropertyList& AList) const
{
    TvrObject::GetProperties(AList);
    std::vector<std::string> keys {""};
    std::vector<std::string> captions {"(keine)"};
    bool found = false;
    if (const TvrReport* report = VrDataObjReport(*this))
        for (int i = 0; i < report->PageCount(); ++i) {
            const TvrPage* page = report->GetPage(i);
            if (!page->Subreport)
                continue;
            keys.push_back(page->Name());
            captions.push_back(page->DisplayText());
            // Remembers whether the set page was among them; one that exists but is no subreport
            // counts as missing.
            found = found || page->Name() == PageName;
        }
    // The missing name stays in the list with a mark, so the row can show it and the setting is
    // not lost from view.
    if (!PageName.empty() && !found) {
        keys.push_back(PageName);
        captions.push_back(PageName + " (fehlt)");
    }
    TvrProperty row = TvrProperty::CreateEnum("Daten", "page", "Seite", PageName, keys, captions);
    // Shows the caption of the first key equal to the page name; an empty name matches the first
    // entry.
    for (size_t i = 0; i < keys.size(); ++i)
        if (keys[i] == PageName) {
            row.Display = captions[i];
            break;
        }
    AList.push_back(std::move(row));
    AddEventProperties(AList);
}

// The name is stored without looking the page up, so it may be set before that page exists. A
// blank value clears it.
bool TvrSubreportObject::SetProperty(const std::string& AKey, const std::string& AValue)
{
    if (AKey != "page")
        return TvrObject::SetProperty(AKey, AValue);
    PageName = Velmora::Core::TrimCopy(AValue);
    Changed();
    return true;
}

// Shows the stored page name as it is, whether or not such a page exists.
std::string TvrSubreportObject::DisplayText() const
{
    std::string text = TvrElement::DisplayText();
    if (!PageName.empty())
        text += ": " + PageName;
    return text;
}

}
