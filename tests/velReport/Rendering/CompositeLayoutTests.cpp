// Objects that read data themselves: the table with its repeated row, the cross table, the
// chart and the subreport, laid out through the band and checked for what they print and
// for the run context they leave behind.

#include "velReport/Objects/DataObjects.h"
#include "velReport/Rendering/Chart.h"

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velReport;
using namespace velReport::RenderTesting;

namespace {

// A measurer that fails on one text, to break a layout in the middle.
class TCompositeFailingMeasurer : public TFixedAdvanceMeasurer {
public:
    // Matches the text exactly, so a test breaks a layout just by putting "kaputt" into an object
    // whose height gets measured. Every other text goes to the base class and is measured as
    // usual, which lets one measurer serve both a good and a failing run.
    TvrLength MeasureHeight(const TvrDrawItem& AItem) override
    {
        if (AItem.Text == "kaputt")
            throw std::runtime_error("Messung fehlgeschlagen");
        return TFixedAdvanceMeasurer::MeasureHeight(AItem);
    }
};

// Each test gets a fresh report with one 20 mm master band, into which it puts the object under
// test. Calling LayoutBand directly skips paging, so items come back in band coordinates, in
// thousandths of a millimetre.
class CompositeLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        Report = NewRenderTestReport();
        Band = Report->GetPage(0)->AddBand(bkMasterData, 20000, "band");
        auto items = std::make_shared<TvrMemoryDataSource>("posten");
        items->AddField("n", nftInteger).AddField("name", nftText).AddField("monat", nftText).AddField("region", nftText);
        items->AddField("wert", nftFloat);
        // The numbers run 3, 1, 5, 2, 4, so table order, number order and name order all differ
        // and a lost sort shows up. Selections speak of rows by index from 0: Cäsar 0, Anna 1,
        // Emil 2, Berta 3, Dora 4. The numbers add up to 15.
        items->AddRow({3, "Cäsar", "2024-02", "Süd", 5.0});
        items->AddRow({1, "Anna", "2024-01", "Nord", 10.0});
        items->AddRow({5, "Emil", "2024-01", "Süd", 20.0});
        // The single null value of the table. Sums, averages, filters and cross table cells are
        // all checked against it.
        items->AddRow({2, "Berta", "2024-02", "Nord", nullptr});
        items->AddRow({4, "Dora", "2024-03", "Nord", 7.5});
        Report->RegisterDataSource(items);
        Report->RegisterDataSource(NewRenderTestNumbers("zahlen", 4));
        NewEngine(nullptr);
    }
    // Replaces the engine and its result, so warnings and run context start from nothing. Tests
    // that go through several cases call this between them; without it the warnings of one case
    // would still be there in the next. Pointers into the previous engine's context or result are
    // dead afterwards.
    void NewEngine(TvrTextMeasurer* AMeasurer)
    {
        Engine = std::make_unique<TvrRenderEngine>(*Report, kRenderTestNow, AMeasurer);
        Engine->BeginResult();
    }
    // Takes the column count from the first row, so ARows must not be empty and no later row may
    // be longer. Columns are 20 mm wide and the height is shared by the rows: the default 15 mm
    // gives 5 mm each for three rows, and tests with two rows pass 10000 to get the same 5 mm.
    TvrTableObject* AddTable(const std::vector<std::vector<std::string>>& ARows, TvrLength AHeight = 15000)
    {
        // This name returns in the warnings and as the Source of the drawn items, so the expected
        // texts depend on it.
        auto* table = Band->AddObject<TvrTableObject>("tabelle1");
        table->SetRowCount(static_cast<int>(ARows.size()));
        table->SetColCount(static_cast<int>(ARows.front().size()));
        table->SetBounds(2000, 3000, 20000 * table->ColCount(), AHeight);
        for (size_t r = 0; r < ARows.size(); ++r)
            for (size_t c = 0; c < ARows[r].size(); ++c)
                table->SetCell(static_cast<int>(r), static_cast<int>(c), TvrTableCell::Create(ARows[r][c]));
        return table;
    }
    // The texts of the laid-out band, one line per grid row (rows told apart by their tops).
    std::vector<std::string> TextRows(const TvrBandInstance& AInstance)
    {
        std::vector<std::string> rows;
        TvrLength top = -1;
        for (const TvrDrawItem& item : AInstance.Items) {
            if (item.Kind != vdkText)
                continue;
            // A change of top against the previous text starts a new row: tops 3000, 3000, 8000
            // give two rows, the first joined with " | ". This needs the items to arrive row by
            // row. A cell without a text item leaves no gap, so a joined row does not tell which
            // column was empty.
            if (rows.empty() || item.Top != top)
                rows.emplace_back();
            else
                rows.back() += " | ";
            rows.back() += item.Text;
            top = item.Top;
        }
        return rows;
    }
    const TvrDataTable* Posten() { return Engine->Table("posten"); }

    // Members are destroyed in reverse order, so the engine goes before the report it was built
    // on. Keep Report declared above Engine.
    std::unique_ptr<TvrReport> Report;
    TvrBand* Band = nullptr;
    std::unique_ptr<TvrRenderEngine> Engine;
};

} // namespace

TEST_F(CompositeLayout, TableRepeatsItsDataRowAndTheFooterSumsThePrintedRows)
{
    TvrTableObject* table = AddTable({{"Nr", "Name"}, {"[Line]. [posten.n]", "[posten.name]"}, {"Summe", "[SUM(posten.n)] / [COUNT()]"}});
    table->DataSource = "posten";
    // Counts from 1, so this is the second template row. It is printed once per selected row,
    // while the rows above and below it print once: 1 + 5 + 1 = 7 rows.
    table->DataRow = 2;
    const TvrBandInstance band = Engine->LayoutBand(*Band);
    EXPECT_EQ(TextRows(band), (std::vector<std::string> {"Nr | Name", "1. 3 | Cäsar", "2. 1 | Anna", "3. 5 | Emil", "4. 2 | Berta",
                                  "5. 4 | Dora", "Summe | 15 / 5"}));
    // Seven rows of the template row height (15 mm over three rows); the band grows by the
    // table's growth and keeps the 2 mm the design left below it.
    EXPECT_EQ(band.Height, 3000 + 7 * 5000 + 2000);
    // The footer is the seventh row, so six rows of 5 mm lie above it within the table: 3000 +
    // 30000 = 33000.
    EXPECT_EQ(band.Items.back().Top, 3000 + 6 * 5000);
    EXPECT_EQ(band.Items.back().Source, "tabelle1");
    EXPECT_TRUE(Engine->Result()->Warnings.empty());
}

// The filter removes Dora, who has number 4. January then lists 5 before 1 and February 3 before
// 2, because only the second sort part descends. The footer adds the rows that are left, 5 + 1 + 3
// + 2 = 11, and not the 15 of the whole source.
TEST_F(CompositeLayout, TableFilterAndSortChooseAndOrderTheRows)
{
    TvrTableObject* table = AddTable({{"[posten.monat] [posten.name]"}, {"[SUM(posten.n)]"}}, 10000);
    table->DataSource = "posten";
    table->DataRow = 1;
    table->Filter = "posten.n <> 4";
    table->Sort = "posten.monat; posten.n DESC";
    EXPECT_EQ(TextRows(Engine->LayoutBand(*Band)),
        (std::vector<std::string> {"2024-01 Emil", "2024-01 Anna", "2024-02 Cäsar", "2024-02 Berta", "11"}));
}

TEST_F(CompositeLayout, TableWithoutUsableDataPrintsEachTemplateRowOnce)
{
    // Warning is null where the case must stay silent: only a source that cannot be found is
    // reported, a data row outside the template is not.
    struct Case {
        const char* Name;
        std::string Source;
        int DataRow;
        const char* Warning;
    };
    const Case cases[] = {
        {"missing source", "fehlt", 2, "tabelle1: Datenquelle \"fehlt\" ist nicht verfügbar."},
        {"no data row", "posten", 0, nullptr},
        // A report file can carry a data row beyond the template rows.
        {"data row beyond the rows", "posten", 4, nullptr},
    };
    TvrTableObject* table = AddTable({{"Kopf"}, {"Daten [Line]"}, {"Fuß"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        NewEngine(nullptr);
        table->DataSource = c.Source;
        table->DataRow = c.DataRow;
        // With nothing to repeat, the middle row prints as an ordinary row, and [Line] shows the 0
        // of a fresh context since no data row was counted.
        EXPECT_EQ(TextRows(Engine->LayoutBand(*Band)), (std::vector<std::string> {"Kopf", "Daten 0", "Fuß"}));
        if (c.Warning)
            EXPECT_EQ(Engine->Result()->Warnings, (std::vector<std::string> {c.Warning}));
        else
            EXPECT_TRUE(Engine->Result()->Warnings.empty());
    }
}

TEST_F(CompositeLayout, AnEmptySelectionAggregatesNothingInsteadOfTheScopeAround)
{
    // The band runs inside a scope over rows 0 to 3 of the numbers; the table's filter
    // keeps no row, so its footer sees an empty scope, not rows 0 to 3 of its own table.
    TvrTableObject* table
        = AddTable({{"[posten.name]"}, {"[SUM(posten.n)]|[COUNT()]|[AVG(posten.n)]|[MIN(posten.n)]|[MAX(posten.n)]"}},
            10000);
    // The footer refers to the table's own source while the scope around it is over another one.
    // Had the range 0 to 3 been applied to this source, the sum would read 3 + 1 + 5 + 2 = 11.
    table->DataSource = "posten";
    table->DataRow = 1;
    table->Filter = "posten.n > 100";
    const TvrDataTable* numbers = Engine->Table("zahlen");
    Engine->SetAggregateScope(numbers, 0, 3);
    // Sum and count of nothing are 0, while average, minimum and maximum are empty texts, which
    // leaves the three bars at the end. The data row prints no line at all.
    EXPECT_EQ(TextRows(Engine->LayoutBand(*Band)), (std::vector<std::string> {"0|0|||"}));
    // The scope around comes back.
    const TvrRunContext& context = Engine->Context();
    EXPECT_EQ(context.FAggTable, numbers);
    EXPECT_EQ(context.FAggFrom, 0);
    EXPECT_EQ(context.FAggTo, 3);
    EXPECT_TRUE(context.FAggRows.empty());
    // Evaluating through the context proves that the restored scope also works: both ends of the
    // range count, so rows 0 to 3 give 1 + 2 + 3 + 4 = 10.
    TvrExpression sum("SUM(zahlen.n)");
    EXPECT_EQ(sum.Evaluate(&Engine->Context()).AsInteger(), 10);
}

TEST_F(CompositeLayout, TableLeavesRowLineAndScopeAsTheyWere)
{
    TvrTableObject* table = AddTable({{"[posten.n]"}, {"[SUM(posten.n)]"}}, 10000);
    table->DataSource = "posten";
    table->DataRow = 1;
    AddRenderTestText(Band, "danach", "[posten.name] [Line] [SUM(posten.n)]", 30000, 5000);
    const TvrDataTable* posten = Posten();
    // Row, line and scope are set to values that the table run itself does not end on: row 3 is
    // Berta, and rows 1 to 2 add up to 1 + 5 = 6. The same source drives the table, so its current
    // row really is moved in between.
    Engine->Context().SetRow(posten, 3);
    Engine->Context().FLine = 42;
    Engine->SetAggregateScope(posten, 1, 2);
    const TvrBandInstance band = Engine->LayoutBand(*Band);
    EXPECT_EQ(band.Items.back().Text, "Berta 42 6");
    EXPECT_EQ(Engine->Context().CurrentRow(posten), 3);
    EXPECT_EQ(Engine->Context().FLine, 42);
}

TEST_F(CompositeLayout, GrowingTableRowsTakeTheMeasuredHeightOfTheirCells)
{
    TFixedAdvanceMeasurer measurer;
    NewEngine(&measurer);
    // 20 mm columns less 2 mm padding: nine characters a line, each line 5 mm.
    TvrTableObject* table = AddTable({{"kurz"}, {"eins zwei drei vier"}}, 8000);
    AddRenderTestText(Band, "darunter", "x", 12000, 5000);
    const TvrBandInstance grown = Engine->LayoutBand(*Band);
    // Both rows are 4 mm by design. Row 1 needs one line and the padding, 7 mm; row 2 needs
    // three lines, 17 mm. The text below moves down by the table's growth.
    ASSERT_EQ(grown.Items.size(), 5u);
    // Each one-cell row yields two items, an inset one and one as high as the row, so indexes 0
    // and 1 belong to the first row, 2 and 3 to the second, and 4 is the text below. The extra
    // 1000 in the next check is the padding at the top of the cell.
    EXPECT_EQ(grown.Items[1].Height, 7000);
    EXPECT_EQ(grown.Items[2].Top, 3000 + 7000 + 1000);
    EXPECT_EQ(grown.Items[3].Height, 17000);
    EXPECT_EQ(grown.Items[4].Text, "x");
    // The rows need 24 mm against 8 mm by design, so the text moves by 16 mm, from 12000 to 28000.
    EXPECT_EQ(grown.Items[4].Top, 12000 + (7000 + 17000 - 8000));
    // The same table is laid out again with the same engine. The text being back at its design
    // position shows two things: growth is off, and the first layout did not write its measured
    // heights into the template.
    table->CanGrow = false;
    const TvrBandInstance fixed = Engine->LayoutBand(*Band);
    EXPECT_EQ(fixed.Items[4].Top, 12000);
}

// SelectRows returns row indexes of the table in print order, so the expected lists can be read
// against the rows in SetUp. A sort is a list of expressions split at semicolons, each with an
// optional direction in any letter case, and empty parts are skipped.
TEST_F(CompositeLayout, RowSelectionSortsStablyAndWarnsOnFailingFilters)
{
    const TvrDataTable* posten = Posten();
    struct Case {
        const char* Filter;
        const char* Sort;
        std::vector<int> Rows;
    };
    const Case cases[] = {
        {"", "", {0, 1, 2, 3, 4}},
        {"", "posten.region; posten.monat desc", {4, 3, 1, 0, 2}},
        {"", "posten.region ASC ; ; posten.n desc", {4, 3, 1, 2, 0}},
        {"", "posten.monat", {1, 2, 0, 3, 4}},  // equal months keep table order
        {"", "desc", {0, 1, 2, 3, 4}},          // an expression, not a direction
        {"posten.wert > 6", "posten.wert desc", {2, 1, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Filter) + " / " + c.Sort);
        EXPECT_EQ(Engine->SelectRows(*posten, c.Filter, c.Sort, "Objekt"), c.Rows);
    }
    // Covers all cases above, among them the comparison with Berta's null value: that row is left
    // out without counting as a failure.
    EXPECT_TRUE(Engine->Result()->Warnings.empty());
    // A filter that fails on a row drops it with a warning; the current row stays.
    Engine->Context().SetRow(posten, 2);
    EXPECT_EQ(Engine->SelectRows(*posten, "posten.wert > 6", "", "Objekt"), (std::vector<int> {1, 2, 4}));
    // For Cäsar the divisor is 3 - 3 = 0, so evaluation fails and his row is dropped. Emil gives 1
    // / 2 and Dora 1 / 1, which pass; Anna and Berta come out negative.
    EXPECT_EQ(Engine->SelectRows(*posten, "1 / (posten.n - 3) > 0", "", "Objekt"), (std::vector<int> {2, 4}));
    ASSERT_EQ(Engine->Result()->Warnings.size(), 1u);
    // rfind with start position 0 is a test for the beginning of the text. The object name and the
    // quoted filter are fixed, the evaluator's own message after them is left open.
    EXPECT_EQ(Engine->Result()->Warnings[0].rfind("Objekt: Filter \"1 / (posten.n - 3) > 0\": ", 0), 0u);
    EXPECT_EQ(Engine->Context().CurrentRow(posten), 2);
}

TEST_F(CompositeLayout, CrossTabListsSortedKeysWithEmptyCellsAndTotals)
{
    auto* cross = Band->AddObject<TvrCrossTabObject>("kreuz1");
    // The object takes the upper 10 mm of the 20 mm band. The other 10 mm are the design space
    // that the height check below expects to find again under the grown grid.
    cross->SetBounds(0, 0, 100000, 10000);
    cross->DataSource = "posten";
    cross->RowExpr = "posten.monat";
    cross->ColumnExpr = "posten.region";
    cross->ValueExpr = "posten.wert";
    cross->Corner = "Monat";
    struct Case {
        TvrAggregateKind Kind;
        const char* ValueExpr;
        std::vector<std::string> Rows;
    };
    // TextRows drops empty cells, so "2024-02 | 5 | 5" is Süd and the row total with Nord empty,
    // while in "2024-03 | 7,5 | 7,5" it is Süd that is empty. Totals aggregate the entries
    // themselves: the overall average is 42.5 / 4 = 10.625, printed as 10,63.
    const Case cases[] = {
        // Berta's null value leaves her row out.
        {akSum, "posten.wert",
            {"Monat | Nord | Süd | Summe", "2024-01 | 10 | 20 | 30", "2024-02 | 5 | 5", "2024-03 | 7,5 | 7,5",
                "Summe | 17,5 | 25 | 42,5"}},
        // A count ignores the value, even one that does not compile.
        {akCount, "((",
            {"Monat | Nord | Süd | Summe", "2024-01 | 1 | 1 | 2", "2024-02 | 1 | 1 | 2", "2024-03 | 1 | 1", "Summe | 3 | 2 | 5"}},
        // An average without entries is empty.
        {akAvg, "posten.wert",
            {"Monat | Nord | Süd | Summe", "2024-01 | 10 | 20 | 15", "2024-02 | 5 | 5", "2024-03 | 7,5 | 7,5",
                "Summe | 8,75 | 12,5 | 10,63"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ValueExpr);
        NewEngine(nullptr);
        cross->Aggregate = c.Kind;
        cross->ValueExpr = c.ValueExpr;
        const TvrBandInstance band = Engine->LayoutBand(*Band);
        EXPECT_EQ(TextRows(band), c.Rows);
        TvrLength bottom = 0;
        for (const TvrDrawItem& item : band.Items)
            bottom = std::max(bottom, item.Top + item.Height);
        // The height comes from the number of printed rows, header and total row included, and not
        // from the object's designed height: five rows here make five times RowHeight.
        EXPECT_EQ(bottom, static_cast<TvrLength>(c.Rows.size()) * cross->RowHeight);
        EXPECT_EQ(band.Height, bottom + 10000);  // the design space below the object stays
        EXPECT_TRUE(Engine->Result()->Warnings.empty());
    }
    // A region whose only value is null is no column at all.
    NewEngine(nullptr);
    cross->Aggregate = akSum;
    cross->ValueExpr = "posten.wert";
    cross->RowExpr = "posten.region";
    // The names are the columns now. Berta has nothing but her null value, so she gets no column,
    // and the other four appear sorted instead of in table order. With the totals switched off,
    // the header line ends at Emil.
    cross->ColumnExpr = "posten.name";
    cross->RowTotals = cross->ColumnTotals = false;
    EXPECT_EQ(TextRows(Engine->LayoutBand(*Band)).front(), "Monat | Anna | Cäsar | Dora | Emil");
}

// All three steps run on one engine, so the warnings pile up: the one for the missing source is
// still first in the list when the last step is checked. An object that prints nothing leaves the
// band at its designed 20 mm.
TEST_F(CompositeLayout, CrossTabWithoutSourceOrExpressionsPrintsNothing)
{
    auto* cross = Band->AddObject<TvrCrossTabObject>("kreuz1");
    cross->SetBounds(0, 0, 100000, 12000);
    cross->DataSource = "fehlt";
    cross->RowExpr = "posten.monat";
    cross->ColumnExpr = "posten.region";
    TvrBandInstance band = Engine->LayoutBand(*Band);
    EXPECT_TRUE(band.Items.empty());
    EXPECT_EQ(band.Height, 20000);
    EXPECT_EQ(Engine->Result()->Warnings, (std::vector<std::string> {"kreuz1: Datenquelle \"fehlt\" ist nicht verfügbar."}));
    cross->DataSource = "posten";
    cross->ValueExpr = "";
    band = Engine->LayoutBand(*Band);
    EXPECT_TRUE(band.Items.empty());
    // An evaluation error names the object and skips the row.
    cross->ValueExpr = "1 / (posten.n - 3)";
    band = Engine->LayoutBand(*Band);
    EXPECT_FALSE(band.Items.empty());
    ASSERT_EQ(Engine->Result()->Warnings.size(), 2u);
    EXPECT_EQ(Engine->Result()->Warnings[1].rfind("kreuz1: ", 0), 0u);
}

TEST_F(CompositeLayout, ChartDrawsTheSetSeriesOverCategoriesInFirstAppearanceOrder)
{
    auto* chart = Band->AddObject<TvrChartObject>("diagramm1");
    chart->SetBounds(5000, 1000, 120000, 60000);
    chart->DataSource = "posten";
    chart->CategoryExpr = "posten.region";
    chart->Filter = "posten.n <> 3";
    chart->SetSeriesExpr(0, "posten.wert");
    chart->SetSeriesName(0, "Wert");
    // Series 1 is left without an expression on purpose. Unset slots must not reach the chart, so
    // the expected data holds two series although the second sits in slot 2.
    chart->SetSeriesExpr(2, "posten.n");
    chart->SetSeriesName(2, "Nummer");
    chart->SetSeriesColor(2, 0xFF000080u);
    chart->Aggregate = akAvg;
    const TvrBandInstance band = Engine->LayoutBand(*Band);

    TvrChartData data;
    data.Categories = {"Nord", "Süd"};  // Cäsar (Süd) is filtered out: Anna (Nord) comes first
    // Nord has Anna, Berta and Dora. Berta's null counts neither in the sum nor in the divisor,
    // hence (10 + 7.5) / 2 = 8.75, while the series of numbers has all three rows and divides 7 by
    // 3.
    data.Series.push_back({"Wert", chart->GetSeriesColor(0), {(10 + 7.5) / 2, 20}});
    data.Series.push_back({"Nummer", 0xFF000080u, {(1 + 2 + 4) / 3.0, 5}});
    std::vector<TvrDrawItem> expected;
    // The expected items come from the same drawing function, fed with data written by hand. The
    // test therefore checks how the object collects its data, style and position, and stays valid
    // when the drawing itself changes.
    VrDrawChart(data, VrChartStyleFromObject(*chart), 5000, 1000, 120000, 60000, "diagramm1", expected);
    // Must stop the test on a difference, because the loop indexes both lists with the same i.
    ASSERT_EQ(band.Items.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(band.Items[i].Kind, expected[i].Kind) << i;
        EXPECT_EQ(band.Items[i].Left, expected[i].Left) << i;
        EXPECT_EQ(band.Items[i].Top, expected[i].Top) << i;
        EXPECT_EQ(band.Items[i].Height, expected[i].Height) << i;
        EXPECT_EQ(band.Items[i].Text, expected[i].Text) << i;
    }
    // The condition is constant and yields 61000: the chart ends at 1000 + 60000, below the band's
    // 20 mm, so the band grows to hold it.
    EXPECT_EQ(band.Height, 20000 < 61000 ? 61000 : 20000);

    // An average over a category whose values are all null is 0 in a chart.
    NewEngine(nullptr);
    // Only Berta's row is left. The category still exists, with 0 in place of an average, so its
    // label must be drawn. Clearing the expression of slot 2 takes that series out again.
    chart->Filter = "posten.n = 2";
    chart->SetSeriesExpr(2, "");
    const TvrBandInstance empty = Engine->LayoutBand(*Band);
    data.Categories = {"Nord"};
    data.Series = {{"Wert", chart->GetSeriesColor(0), {0}}};
    expected.clear();
    VrDrawChart(data, VrChartStyleFromObject(*chart), 5000, 1000, 120000, 60000, "diagramm1", expected);
    ASSERT_EQ(empty.Items.size(), expected.size());
    EXPECT_NE(std::find_if(empty.Items.begin(), empty.Items.end(), [](const TvrDrawItem& AItem) { return AItem.Text == "Nord"; }),
        empty.Items.end());

    // A missing source draws the empty chart.
    NewEngine(nullptr);
    chart->DataSource = "fehlt";
    const TvrBandInstance none = Engine->LayoutBand(*Band);
    ASSERT_EQ(none.Items.size(), 1u);
    EXPECT_EQ(none.Items[0].Text, "Keine Daten");
    EXPECT_EQ(Engine->Result()->Warnings, (std::vector<std::string> {"diagramm1: Datenquelle \"fehlt\" ist nicht verfügbar."}));
}

TEST_F(CompositeLayout, AChartWhoseSumOverflowsIsStillDrawn)
{
    // Three rows of 1.5e308 in Nord add up beyond the number range; Süd's stays finite.
    auto big = std::make_shared<TvrMemoryDataSource>("gross");
    big->AddField("region", nftText).AddField("wert", nftFloat);
    // A double ends near 1.8e308, so the three Nord values add up to infinity, while the single
    // Süd value stays finite.
    for (const char* region : {"Nord", "Süd", "Nord", "Nord"})
        big->AddRow({region, 1.5e308});
    Report->RegisterDataSource(big);
    // The engine made in SetUp is older than this source, so a new one is built after the
    // registration.
    NewEngine(nullptr);
    auto* chart = Band->AddObject<TvrChartObject>("diagramm1");
    chart->SetBounds(5000, 1000, 120000, 60000);
    chart->DataSource = "gross";
    chart->CategoryExpr = "gross.region";
    chart->SetSeriesExpr(0, "gross.wert");
    chart->Aggregate = akSum;
    // The value labels join the position checks below, including the one for the overflowing sum.
    chart->ShowValues = true;
    const TvrBandInstance band = Engine->LayoutBand(*Band);
    std::vector<std::string> texts;
    for (const TvrDrawItem& item : band.Items) {
        if (item.Kind == vdkText)
            texts.push_back(item.Text);
        // The limit is one metre, far outside the 120 mm chart. An infinite value carried into the
        // geometry would give positions beyond it.
        EXPECT_LT(std::abs(item.Left), 1000000) << item.Text;
        EXPECT_LT(std::abs(item.Top), 1000000) << item.Text;
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Nord"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Süd"), texts.end());
}

TEST_F(CompositeLayout, SubreportEmbedsItsPageAndRefusesOthers)
{
    TvrPage* sub = Report->AddPage("unter");
    sub->Subreport = true;
    TvrBand* subBand = sub->AddBand(bkMasterData, 8000, "unterband");
    AddRenderTestText(subBand, "untertext", "[zahlen.n]", 1000, 5000);
    subBand->DataSource = "zahlen";
    auto* object = Band->AddObject<TvrSubreportObject>("unter1");
    object->SetBounds(7000, 2000, 60000, 10000);
    object->PageName = "unter";
    // The page's band runs once per number inside the object's bounds, and its items are shifted
    // by the object's position: the fourth text lands at 2000 + 3 * 8000 + 1000 = 27000. The band
    // ends at 2000 + 32000, plus the 20000 - 2000 - 10000 = 8000 that were free below the object.
    TvrBandInstance band = Engine->LayoutBand(*Band);
    ASSERT_EQ(band.Items.size(), 4u);
    EXPECT_EQ(band.Items[0].Text, "1");
    EXPECT_EQ(band.Items[3].Text, "4");
    EXPECT_EQ(band.Items[3].Left, 7000);
    EXPECT_EQ(band.Items[3].Top, 2000 + 3 * 8000 + 1000);
    EXPECT_EQ(band.Height, 2000 + 4 * 8000 + 8000);  // design space below the object kept
    EXPECT_TRUE(Engine->Result()->Warnings.empty());

    // A normal page is no subreport: nothing prints, the height is 0.
    sub->Subreport = false;
    band = Engine->LayoutBand(*Band);
    EXPECT_TRUE(band.Items.empty());
    EXPECT_EQ(Engine->Result()->Warnings, (std::vector<std::string> {"unter1: Unterberichtsseite \"unter\" fehlt."}));
}

TEST_F(CompositeLayout, SelfEmbeddingSubreportStopsAfterFiveLevelsWithOneWarning)
{
    TvrPage* sub = Report->AddPage("ring");
    sub->Subreport = true;
    TvrBand* subBand = sub->AddBand(bkMasterData, 10000, "ringband");
    AddRenderTestText(subBand, "ringtext", "Ebene", 0, 5000);
    // The page contains an object that names the page itself, so only the depth limit ends the
    // recursion.
    auto* inner = subBand->AddObject<TvrSubreportObject>("ringunter");
    inner->SetBounds(1000, 5000, 50000, 5000);
    inner->PageName = "ring";
    auto* outer = Band->AddObject<TvrSubreportObject>("unter1");
    outer->SetBounds(0, 0, 60000, 5000);
    outer->PageName = "ring";
    const TvrBandInstance band = Engine->LayoutBand(*Band);
    int levels = 0;
    for (const TvrDrawItem& item : band.Items)
        levels += item.Text == "Ebene";
    EXPECT_EQ(levels, 5);
    // Five levels print and the sixth is refused. Each level embeds the page just once, so there
    // is a single refusal, reported under the inner object's name and not under unter1.
    EXPECT_EQ(Engine->Result()->Warnings, (std::vector<std::string> {"ringunter: Unterberichte zu tief verschachtelt (Ringbezug?)."}));
    // Each level sits 1 mm further right.
    EXPECT_EQ(band.Items.back().Left, 4000);
}

TEST_F(CompositeLayout, SubreportLeavesTheBandsRowsLineAndScopeExactlyAsBeforeAlsoWhenItFails)
{
    TCompositeFailingMeasurer measurer;
    NewEngine(&measurer);
    TvrPage* sub = Report->AddPage("unter");
    sub->Subreport = true;
    TvrBand* subBand = sub->AddBand(bkMasterData, 8000, "unterband");
    subBand->DataSource = "posten";
    TvrTextObject* subText = AddRenderTestText(subBand, "untertext", "[posten.name] [Line] [SUM(posten.n)]", 0, 5000);
    // Growing is what makes the layout ask the measurer for a height, and so what lets "kaputt"
    // throw in the middle of the subreport.
    subText->CanGrow = true;
    auto* object = Band->AddObject<TvrSubreportObject>("unter1");
    object->SetBounds(0, 0, 60000, 5000);
    object->PageName = "unter";
    AddRenderTestText(Band, "danach", "[posten.name] [zahlen.n] [Line] [Page] [SUM(zahlen.n)]", 10000, 5000);

    const TvrDataTable* posten = Posten();
    const TvrDataTable* numbers = Engine->Table("zahlen");
    // Both rounds use the same engine, the good one first. The state is set anew in each, so the
    // checks at the end of the loop apply equally to a normal return and to an exception.
    for (bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        subText->SetText(fails ? "kaputt" : "[posten.name] [Line] [SUM(posten.n)]");
        TvrRunContext& context = Engine->Context();
        context.SetRow(posten, 4);
        context.SetRow(numbers, 1);
        context.FLine = 7;
        context.FPage = 3;
        Engine->SetAggregateScope(numbers, 1, 2);
        if (fails) {
            EXPECT_THROW(Engine->LayoutBand(*Band), std::runtime_error);
        } else {
            const TvrBandInstance band = Engine->LayoutBand(*Band);
            EXPECT_EQ(band.Items.back().Text, "Dora 2 7 3 5");
        }
        EXPECT_EQ(context.CurrentRow(posten), 4);
        EXPECT_EQ(context.CurrentRow(numbers), 1);
        // Exactly the two rows set above are known, so the subreport neither leaves an entry
        // behind nor loses one.
        EXPECT_EQ(context.CurrentRows().size(), 2u);
        EXPECT_EQ(context.FLine, 7);
        EXPECT_EQ(context.FPage, 3);
        EXPECT_EQ(context.FAggTable, numbers);
        EXPECT_EQ(context.FAggFrom, 1);
        EXPECT_EQ(context.FAggTo, 2);
        ASSERT_NE(Engine->Result(), nullptr);
        // Laying out a band adds no page to the result, and a failure leaves the result in place.
        EXPECT_EQ(Engine->Result()->Count(), 0);
    }
}

TEST_F(CompositeLayout, ARenderedReportPrintsATablePerMasterRow)
{
    // The road through the engine: a master band over the numbers with a table of the
    // items whose number is below the master's.
    Band->DataSource = "zahlen";
    TvrTableObject* table = AddTable({{"Bis [zahlen.n]:"}, {"[posten.name]"}, {"[COUNT()] Posten"}}, 15000);
    table->DataSource = "posten";
    table->DataRow = 2;
    // The filter reads the current row of the master band, so the selection is made anew for each
    // number. For 1 nothing is below it: the data row disappears and the count in the last row is
    // 0.
    table->Filter = "posten.n < zahlen.n";
    table->Sort = "posten.n";
    std::unique_ptr<TvrRenderedReport> result = TvrRenderEngine::Render(Report.get(), kRenderTestNow, nullptr);
    std::vector<std::string> texts;
    // Reading only the first page is enough: the bands are 15, 20, 25 and 30 mm high, 90 mm
    // together.
    for (const TvrDrawItem& item : result->GetPage(0).Items)
        if (item.Kind == vdkText)
            texts.push_back(item.Text);
    EXPECT_EQ(texts, (std::vector<std::string> {"Bis 1:", "0 Posten", "Bis 2:", "Anna", "1 Posten", "Bis 3:", "Anna", "Berta",
                         "2 Posten", "Bis 4:", "Anna", "Berta", "Cäsar", "3 Posten"}));
    EXPECT_TRUE(result->Warnings.empty());
}
