/*
 * Checks the table, cross tab, chart and subreport objects through their property rows, and the
 * table also through the JSON text of its cells. Objects that need no surroundings are built
 * alone; those whose rows list the report's sources or pages are added to the first band of a
 * default report. Values are set as strings, then compared as fields, as rows or as the message of
 * the EvrError raised. The last test saves all four with a report, loads them again and compares
 * the two.
 */
#include "velReport/Objects/DataObjects.h"

#include "velReport/Document/Report.h"
#include "velReport/Storage/ReportStorage.h"

#include "Core/Utf8.h"

#include "ReportTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace velReport;
using namespace velReportTest;

namespace {

class ReportDataObjects : public ::testing::Test {
protected:
    // The number settings are not part of any object, so they are set before each test and no test
    // depends on what ran earlier.
    void SetUp() override { VrSetNumberSettings(VrGermanNumberSettings()); }
};

// Gives the message of an EvrError, or a fixed text if the action went through, so one string
// comparison covers both the refusal and its wording. Other exceptions are not caught.
std::string DataObjRefusal(const std::function<void()>& AAction)
{
    try {
        AAction();
    } catch (const EvrError& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// The pointer leads into the list passed in and is nullptr for an unknown key. With a temporary
// list it may be used within the same expression, but not kept.
const TvrProperty* DataObjRow(const TvrPropertyList& ARows, const std::string& AKey)
{
    for (const TvrProperty& row : ARows)
        if (row.Key == AKey)
            return &row;
    return nullptr;
}

// Returns a list of its own that does not follow later changes to the element, so the tests call
// it again after setting a property.
TvrPropertyList DataObjRows(const TvrElement& AElement)
{
    TvrPropertyList rows;
    AElement.GetProperties(rows);
    return rows;
}

// The exact text of a new table: three columns of 30 mm, three rows of 6 mm, and a bold, filled
// heading row. Cells write only what differs from the defaults, apart from "text", which is there
// even when empty. The comparison is by string, so key order and the lack of blanks count.
const char* const DataObjNewTableCells =
    R"({"cols":[30000,30000,30000],"rows":[6000,6000,6000],"cells":[)"
    R"([{"text":"Spalte 1","bold":true,"fill":"#FFE8ECF1"},{"text":"Spalte 2","bold":true,"fill":"#FFE8ECF1"},)"
    R"({"text":"Spalte 3","bold":true,"fill":"#FFE8ECF1"}],)"
    R"([{"text":""},{"text":""},{"text":""}],[{"text":""},{"text":""},{"text":""}]]})";

}

TEST_F(ReportDataObjects, TheFourClassesAreRegisteredInTheDataGroup)
{
    // Three ways to the same class must agree: the class itself, the lookup by its key, which has
    // to return the same pointer, and the key of an object created from it.
    for (TvrObjectClass cls : {TvrTableObject::Class(), TvrCrossTabObject::Class(), TvrChartObject::Class(),
                               TvrSubreportObject::Class()}) {
        EXPECT_EQ(TvrObjectRegistry::GroupOf(cls), "Daten") << cls->TypeKey;
        EXPECT_EQ(TvrObjectRegistry::FindByKey(cls->TypeKey), cls);
        EXPECT_EQ(cls->Create()->TypeKey(), cls->TypeKey);
    }
}

TEST_F(ReportDataObjects, ANewTableShowsItsSizeAndItsSource)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrTableObject* table = report->GetPage(0)->GetBand(0)->AddObject<TvrTableObject>("umsatz");
    EXPECT_EQ(table->DisplayText(), "umsatz: 3 × 3");
    // The name is stored without its outer blanks and then joins the display text behind the size.
    table->SetProperty("dataSource", "  kunden ");
    EXPECT_EQ(table->DataSource, "kunden");
    EXPECT_EQ(table->DisplayText(), "umsatz: 3 × 3 · kunden");
    EXPECT_EQ(DataObjRow(DataObjRows(*table), "cells")->Display, "3 × 3 Zellen");
}

TEST_F(ReportDataObjects, ColumnAndRowCountsResizeAndRefuseWhatIsOutOfBounds)
{
    TvrTableObject table;
    // The last column gets a width of its own, so the check below can tell a copied width from the
    // default of 30000.
    table.ColWidths[2] = 42000;
    ASSERT_TRUE(table.SetProperty("columnCount", "4"));
    ASSERT_EQ(table.ColCount(), 4);
    EXPECT_EQ(table.ColWidths[3], 42000);
    // The new cells are plain in all rows. The one in the heading row does not take over the bold
    // type and fill of its neighbours.
    for (int r = 0; r < table.RowCount(); ++r)
        EXPECT_EQ(table.GetCell(r, 3), TvrTableCell::Create("")) << r;
    // Just outside both limits, and a fraction within them: all three get the range message, and
    // the count stays at 4.
    for (const char* text : {"0", "51", "2.5"})
        EXPECT_EQ(DataObjRefusal([&] { table.SetProperty("columnCount", text); }), "Spalten: erlaubt sind 1 bis 50.")
            << text;
    EXPECT_EQ(table.ColCount(), 4);

    // The data row counts from 1 and may not exceed the number of rows, here 3. The value 0 stands
    // for none and is allowed too.
    table.SetProperty("dataRow", "3");
    EXPECT_EQ(table.DataRow, 3);
    EXPECT_EQ(DataObjRefusal([&] { table.SetProperty("dataRow", "4"); }), "Zeile je Datensatz: erlaubt sind 0 bis 3.");
    // Data row 3 no longer exists with two rows, so it falls back to 0 instead of moving to the
    // last row.
    table.SetProperty("rowCount", "2");
    EXPECT_EQ(table.RowCount(), 2);
    EXPECT_EQ(table.DataRow, 0);
    table.SetProperty("dataRow", "0");
    EXPECT_EQ(DataObjRefusal([&] { table.SetProperty("rowCount", "201"); }), "Zeilen: erlaubt sind 1 bis 200.");
    // Growing from two rows to four adds rows of 6000. The table still has four columns, so its
    // last cell is (3, 3).
    table.SetProperty("rowCount", "4");
    EXPECT_EQ(table.RowHeights, (std::vector<TvrLength> {6000, 6000, 6000, 6000}));
    EXPECT_EQ(table.GetCell(3, 3), TvrTableCell::Create(""));
}

TEST_F(ReportDataObjects, CellsTextOfANewTableIsExactAndReadsBack)
{
    TvrTableObject table;
    EXPECT_EQ(table.CellsToText(), DataObjNewTableCells);
    TvrTableObject other;
    // The second table starts with one column, so the reading has to replace the shape and not
    // merely fill the cells that are there.
    other.SetProperty("columnCount", "1");
    other.CellsFromText(DataObjNewTableCells);
    EXPECT_EQ(other.CellsToText(), DataObjNewTableCells);
    EXPECT_EQ(other.GetCell(0, 1), table.GetCell(0, 1));
}

TEST_F(ReportDataObjects, CellsTextReadsForgivingWidthsButRefusesBadShapes)
{
    struct Case {
        const char* Text;
        const char* Refusal;  // nullptr: reads
    };
    // Builds a list of 51 widths, one more than a table may have.
    const std::string cols51 = [] {
        std::string text = "[";
        for (int i = 0; i < 51; ++i)
            text += i == 0 ? "1000" : ",1000";
        return text + "]";
    }();
    // The case table keeps a bare pointer into this string, so it has to be a named variable that
    // outlives the loop.
    const std::string wide = R"({"cols":)" + cols51 + R"(,"rows":[6000]})";
    // "cols" and "rows" must both be lists: an empty object in place of one counts as missing, and
    // an empty list fails on the count instead. The star marks the case where just a part of the
    // message is compared.
    const Case cases[] = {
        {"[1,2]", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
        {"kein json", "Tabelle: ungültige Zellen (JSON-Objekt erwartet)."},
        {R"({"cols":[1000]})", "Tabelle: \"cols\" und \"rows\" fehlen."},
        {R"({"cols":{},"rows":[1000]})", "Tabelle: \"cols\" und \"rows\" fehlen."},
        {wide.c_str(), "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
        {R"({"cols":[],"rows":[1000]})", "Tabelle: 1 bis 50 Spalten und 1 bis 200 Zeilen."},
        {R"({"cols":[1000],"rows":[1000],"cells":[[{"text":"a","align":"mitte"}]]})",
         "Tabelle: unbekannte Ausrichtung \"mitte\"."},
        {R"({"cols":[1000],"rows":[1000],"cells":[[{"fill":"rot"}]]})", "*"},
    };
    for (const Case& c : cases) {
        TvrTableObject table;
        // A valid read with fewer rows would reset this to 0. Together with the cell text taken
        // below it shows that a refused text changes nothing, not even in part.
        table.SetProperty("dataRow", "3");
        std::string before = table.CellsToText();
        std::string refusal = DataObjRefusal([&] { table.CellsFromText(c.Text); });
        if (std::string(c.Refusal) == "*")
            EXPECT_NE(refusal.find("Tabelle, Hintergrund"), std::string::npos) << refusal;
        else
            EXPECT_EQ(refusal, c.Refusal) << c.Text;
        EXPECT_EQ(table.CellsToText(), before) << c.Text;
        EXPECT_EQ(table.DataRow, 3);
    }

    TvrTableObject table;
    table.SetProperty("dataRow", "3");
    // Widths are repaired rather than refused: 0 and -5 rise to 1000, "abc" becomes the default of
    // 30000, and the string "7000" is read as a number. The span of 9 starts in the second of
    // three columns and is cut to 2. The "x" is no cell object and becomes an empty cell, and the
    // second row of cells is ignored since "rows" has one entry.
    table.CellsFromText(R"({"cols":[0,"abc",-5],"rows":["7000"],)"
                        R"("cells":[[{"text":"a"},{"text":"b","span":9,"align":"RIGHT"},"x"],[{"text":"zu viel"}]]})");
    EXPECT_EQ(table.ColWidths, (std::vector<TvrLength> {1000, 30000, 1000}));
    EXPECT_EQ(table.RowHeights, (std::vector<TvrLength> {7000}));
    EXPECT_EQ(table.GetCell(0, 1).ColSpan, 2);
    EXPECT_EQ(table.GetCell(0, 1).Align, haRight);
    EXPECT_EQ(table.GetCell(0, 2), TvrTableCell::Create(""));
    // One row is left, so the former data row 3 is gone and the field is back at 0.
    EXPECT_EQ(table.DataRow, 0);

    // "cells" may be missing altogether. The table then has the given shape, and the cells left
    // from the read above do not show through.
    table.CellsFromText(R"({"cols":[1000,2000],"rows":[1000,1000]})");
    EXPECT_EQ(table.GetCell(0, 0), TvrTableCell::Create(""));
    EXPECT_EQ(table.GetCell(1, 1), TvrTableCell::Create(""));
}

TEST_F(ReportDataObjects, UmlautsTravelAsEscapesAndComeBackUnchanged)
{
    TvrTableObject table;
    TvrTableCell cell = TvrTableCell::Create("Größe \"ä\"\n€");
    cell.Align = haCenter;
    table.SetCell(1, 0, cell);
    std::string text = table.CellsToText();
    EXPECT_NE(text.find(R"("text":"Gr\u00f6\u00dfe \"\u00e4\"\n\u20ac","align":"center")"), std::string::npos) << text;
    // The unsigned type matters: as a signed char, a byte from 0x80 up would be negative and pass
    // the comparison.
    for (unsigned char ch : text)
        EXPECT_LT(ch, 0x80);
    TvrTableObject other;
    // Goes through the "cells" property instead of CellsFromText, so this way in is covered as
    // well.
    ASSERT_TRUE(other.SetProperty("cells", text));
    EXPECT_EQ(other.GetCell(1, 0), cell);
}

TEST_F(ReportDataObjects, LengthsAreClampedAndFontsChecked)
{
    TvrTableObject table;
    TvrCrossTabObject cross;
    // Lengths out of range are moved to the nearest limit without a message: 9000 becomes 5000
    // here, and a header width of 1000 is raised to 5000 below. Font size and font name are
    // refused instead.
    table.SetProperty("borderWidth", "9000");
    EXPECT_EQ(table.BorderWidth, 5000);
    table.SetProperty("padding", "30000");
    EXPECT_EQ(table.Padding, 20000);
    cross.SetProperty("headerWidth", "1000");
    EXPECT_EQ(cross.HeaderWidth, 5000);
    cross.SetProperty("rowHeight", "60000");
    EXPECT_EQ(cross.RowHeight, 50000);
    // The casts give both pointers one type, which the braced list needs.
    for (TvrObject* object : {static_cast<TvrObject*>(&table), static_cast<TvrObject*>(&cross)}) {
        EXPECT_EQ(DataObjRefusal([&] { object->SetProperty("fontSize", "0"); }), "Schriftgröße: erlaubt sind 1 bis 400 pt.");
        EXPECT_EQ(DataObjRefusal([&] { object->SetProperty("fontFamily", "  "); }),
                  "Schriftart: bitte eine Schrift angeben.");
        // After the refusals both objects still hold their default font and size.
        EXPECT_EQ(object->GetPropertyValue("fontFamily"), "Roboto");
        EXPECT_EQ(object->GetPropertyValue("fontSize"), "9");
    }
    // Outer blanks and case are ignored when the key is matched.
    cross.SetProperty("aggregate", "  AVG ");
    EXPECT_EQ(cross.Aggregate, akAvg);
    EXPECT_EQ(DataObjRefusal([&] { cross.SetProperty("aggregate", "median"); }),
              "Zusammenfassen: unbekannter Wert \"median\".");
}

TEST_F(ReportDataObjects, ASourceTheReportCannotServeIsListedAsUnavailable)
{
    TempFolder folder;
    std::string csv = folder.File("kunden.csv");
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the report gets it as a source.
    std::ofstream(csv) << "a\n1\n";
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    report->AddCsvSource("kunden", csv);
    TvrBand* band = report->GetPage(0)->GetBand(0);
    TvrCrossTabObject* cross = band->AddObject<TvrCrossTabObject>();
    // The report has no such source, yet the name is accepted and stored. The row then lists it
    // last with a note, so the current value remains among the choices.
    cross->SetProperty("dataSource", "lager");
    TvrPropertyList rows = DataObjRows(*cross);
    const TvrProperty* row = DataObjRow(rows, "dataSource");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Category, "Kreuztabelle");
    EXPECT_EQ(row->Options, (std::vector<std::string> {"", "kunden", "lager"}));
    EXPECT_EQ(row->OptionCaptions, (std::vector<std::string> {"(keine)", "kunden", "lager (nicht verfügbar)"}));
    cross->SetProperty("dataSource", "kunden");
    // Once the stored name is a known source, the extra entry is gone and the empty choice and
    // "kunden" remain.
    EXPECT_EQ(DataObjRow(DataObjRows(*cross), "dataSource")->Options.size(), 2u);

    // This chart belongs to no report, so there are no sources to offer and even "kunden" counts
    // as unavailable.
    TvrChartObject loose;
    loose.SetProperty("dataSource", "kunden");
    // Assigning the list makes the old row pointer useless, so it has to be looked up again in the
    // next line.
    rows = DataObjRows(loose);
    row = DataObjRow(rows, "dataSource");
    EXPECT_EQ(row->OptionCaptions, (std::vector<std::string> {"(keine)", "kunden (nicht verfügbar)"}));
}

TEST_F(ReportDataObjects, ANewChartAndItsSeries)
{
    TvrChartObject chart;
    EXPECT_EQ(chart.ChartType, ctColumn);
    EXPECT_TRUE(chart.ShowLegend);
    EXPECT_TRUE(chart.ShowGrid);
    EXPECT_FALSE(chart.ShowValues);
    EXPECT_EQ(chart.FontFamily, "Roboto");
    EXPECT_EQ(chart.FontSize, 8);
    EXPECT_EQ(chart.Aggregate, akSum);
    EXPECT_EQ(chart.SeriesCount(), 0);
    EXPECT_EQ(chart.GetSeriesColor(0), 0xFF1F6FB2u);
    EXPECT_EQ(chart.GetSeriesColor(1), 0xFFE07B24u);
    EXPECT_EQ(chart.GetSeriesColor(2), 0xFF3A9E4Fu);
    // The chart has no given name, so just the end of the display text is compared.
    EXPECT_TRUE(chart.DisplayText().ends_with(": Säulen")) << chart.DisplayText();

    // The keys count the series from 1 and the methods from 0, so "series2" is index 1.
    chart.SetProperty("series2", " umsatz ");
    EXPECT_EQ(chart.GetSeriesExpr(1), "umsatz");
    chart.SetProperty("series3", "   ");
    EXPECT_EQ(chart.GetSeriesExpr(2), "");
    // The count is the number of series with an expression, not the highest one in use: index 1 is
    // filled, 0 and 2 are blank, so it is 1.
    EXPECT_EQ(chart.SeriesCount(), 1);
    chart.SetSeriesExpr(0, " ");
    EXPECT_EQ(chart.SeriesCount(), 1);

    // A position of 0 means that the message starts with the series and its caption; the rest is
    // left open.
    EXPECT_EQ(DataObjRefusal([&] { chart.SetProperty("seriesColor2", "lila"); }).find("Reihe 2: Farbe"), 0u);
    EXPECT_EQ(chart.GetSeriesColor(1), 0xFFE07B24u);
    chart.SetProperty("seriesColor2", "#FF010203");
    EXPECT_EQ(chart.GetSeriesColor(1), 0xFF010203u);
    // Keys are matched exactly, with one number from 1 to 3: "Series1" fails on its case, and
    // "series12" must not pass as series 1. An unknown key returns false and raises nothing,
    // unlike a bad value.
    for (const char* key : {"series0", "Series1", "series4", "seriesName", "series12"})
        EXPECT_FALSE(chart.SetProperty(key, "x")) << key;

    chart.SetProperty("chartType", "PIE");
    EXPECT_EQ(chart.ChartType, ctPie);
    EXPECT_EQ(DataObjRefusal([&] { chart.SetProperty("chartType", "radar"); }),
              "Diagrammart: unbekannter Wert \"radar\".");

    TvrPropertyList rows = DataObjRows(chart);
    std::vector<std::string> seriesKeys;
    // The prefix also catches the name and colour rows, so the list shows that value, name and
    // colour of one series stand together before the next series begins.
    for (const TvrProperty& row : rows)
        if (row.Key.rfind("series", 0) == 0)
            seriesKeys.push_back(row.Key + "|" + row.Caption);
    EXPECT_EQ(seriesKeys, (std::vector<std::string> {
                              "series1|Reihe 1: Wert", "seriesName1|Reihe 1: Name", "seriesColor1|Reihe 1: Farbe",
                              "series2|Reihe 2: Wert", "seriesName2|Reihe 2: Name", "seriesColor2|Reihe 2: Farbe",
                              "series3|Reihe 3: Wert", "seriesName3|Reihe 3: Name", "seriesColor3|Reihe 3: Farbe"}));
}

TEST_F(ReportDataObjects, ThePageRowListsSubreportPagesAndAMissingNameLast)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    TvrPage* plain = report->AddPage("anhang");
    TvrPage* sub = report->AddPage("positionen");
    // The flag makes this page eligible for the list. The other added page lacks it and must not
    // be offered.
    sub->Subreport = true;
    (void)plain;
    TvrSubreportObject* object = report->GetPage(0)->GetBand(0)->AddObject<TvrSubreportObject>("teil");
    // Three ways to miss: a name that differs from the page in its capital letter, a page that is
    // no subreport page, and a page that does not exist. In each case the trimmed name is stored
    // and listed last as missing.
    for (const char* name : {"  Positionen ", "anhang", "nirgends"}) {
        ASSERT_TRUE(object->SetProperty("page", name));
        TvrPropertyList rows = DataObjRows(*object);
        const TvrProperty* row = DataObjRow(rows, "page");
        ASSERT_NE(row, nullptr);
        std::string stored = Velmora::Core::TrimCopy(name);
        EXPECT_EQ(object->PageName, stored);
        EXPECT_EQ(row->Options, (std::vector<std::string> {"", "positionen", stored})) << name;
        EXPECT_EQ(row->OptionCaptions,
                  (std::vector<std::string> {"(keine)", sub->DisplayText(), stored + " (fehlt)"}));
    }
    // With the exact name there is no extra entry: the empty choice and the page itself remain.
    object->SetProperty("page", "positionen");
    EXPECT_EQ(DataObjRow(DataObjRows(*object), "page")->Options.size(), 2u);
    EXPECT_EQ(object->DisplayText(), "teil: positionen");
}

TEST_F(ReportDataObjects, TheFourTravelThroughTheReportFile)
{
    std::unique_ptr<TvrReport> report = TvrReport::CreateDefault();
    report->AddPage("positionen")->Subreport = true;
    TvrBand* band = report->GetPage(0)->GetBand(0);
    TvrTableObject* table = band->AddObject<TvrTableObject>("tabelle");
    // The size comes first: the cell at (4, 1) and data row 5 both need the fifth row, and a new
    // table has three.
    table->SetProperty("rowCount", "5");
    table->SetProperty("columnCount", "4");
    TvrTableCell cell = TvrTableCell::Create("[Menge] Stück");
    cell.Align = haJustify;
    // Two columns from index 1 fit into the four there are, so the span is not cut when the file
    // is read.
    cell.ColSpan = 2;
    cell.FillColor = 0x80112233u;
    table->SetCell(4, 1, cell);
    table->SetProperty("dataRow", "5");
    table->SetProperty("dataSource", "posten");
    table->SetProperty("canGrow", "false");
    TvrCrossTabObject* cross = band->AddObject<TvrCrossTabObject>("kreuz");
    cross->SetProperty("aggregate", "max");
    cross->SetProperty("corner", "Monat \\ Jahr");
    cross->SetProperty("columnTotals", "false");
    TvrChartObject* chart = band->AddObject<TvrChartObject>("bild");
    chart->SetProperty("chartType", "doughnut");
    // The first two series stay empty, so the file has to keep the gap and not move the third one
    // up. The colour set below belongs to a series without an expression and must survive as well.
    chart->SetProperty("series3", "[Betrag]");
    chart->SetProperty("seriesName3", "Betrag");
    chart->SetProperty("seriesColor1", "#FF000001");
    TvrSubreportObject* sub = band->AddObject<TvrSubreportObject>("teil");
    sub->SetProperty("page", "positionen");

    std::string text = TvrReportStorage::SaveToString(*report);
    TvrMessageList messages;
    std::unique_ptr<TvrReport> loaded = TvrReportStorage::LoadFromString(text, &messages);
    // The first message is read only if the check fails, when the list has at least one entry.
    EXPECT_TRUE(messages.empty()) << messages.front();
    TvrBand* loadedBand = loaded->GetPage(0)->GetBand(0);
    for (const char* name : {"tabelle", "kreuz", "bild", "teil"}) {
        TvrElement* before = report->FindElement(name);
        TvrElement* after = loaded->FindElement(name);
        ASSERT_NE(after, nullptr) << name;
        EXPECT_EQ(after->TypeKey(), before->TypeKey());
        TvrPropertyList rowsBefore = DataObjRows(*before), rowsAfter = DataObjRows(*after);
        // Stops the test if the counts differ, since the loop uses one index for both lists.
        ASSERT_EQ(rowsAfter.size(), rowsBefore.size()) << name;
        for (size_t i = 0; i < rowsBefore.size(); ++i)
            EXPECT_EQ(rowsAfter[i].Key + "=" + rowsAfter[i].Value, rowsBefore[i].Key + "=" + rowsBefore[i].Value);
    }
    // Looks at the cell itself, with its alignment, span and half transparent fill, besides the
    // text comparison of the rows.
    EXPECT_EQ(static_cast<TvrTableObject*>(loaded->FindElement("tabelle"))->GetCell(4, 1), cell);
    EXPECT_EQ(static_cast<TvrTableObject*>(loaded->FindElement("tabelle"))->DataRow, 5);
    EXPECT_EQ(loadedBand->Count(), band->Count());
    // Saving the loaded report must give the same text again, which also covers stored values that
    // no row shows.
    EXPECT_EQ(TvrReportStorage::SaveToString(*loaded), text);
}
