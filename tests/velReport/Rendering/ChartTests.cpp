// Charts: the six types against golden dumps, the scale, the labels, the legend rules and
// the pie's slices.

#include "velReport/Rendering/Chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

using namespace velReport;

namespace {

// Every field a chart sets: kind, box, colours, stroke, texts with size and alignment, and
// the polygon's points.
std::string ChartItemsDump(const std::vector<TvrDrawItem>& AItems)
{
    std::string out;
    // Holds only the numbers and short keys. Chart texts are appended as strings below, because
    // snprintf would cut a long one off at the buffer's end.
    char buffer[200];
    for (const TvrDrawItem& item : AItems) {
        std::snprintf(buffer, sizeof buffer, "%s %s %lld,%lld %lldx%lld fill %08X stroke %08X/%lld", VrDrawKindKey(item.Kind).c_str(),
            item.Source.c_str(), static_cast<long long>(item.Left), static_cast<long long>(item.Top),
            static_cast<long long>(item.Width), static_cast<long long>(item.Height), item.FillColor, item.StrokeColor,
            static_cast<long long>(item.StrokeWidth));
        out += buffer;
        if (item.Kind == vdkText) {
            std::snprintf(buffer, sizeof buffer, " %.2f %08X", item.FontSize, item.TextColor);
            out += " \"" + item.Text + "\" " + item.FontFamily + buffer + " " + VrHAlignKey(item.Align) + "/" + VrVAlignKey(item.VAlign)
                + (item.Bold ? " bold" : "") + (item.WordWrap ? " wrap" : "");
        }
        if (item.Kind == vdkPolygon) {
            out += item.Closed ? " closed" : " open";
            for (const TvrLengthPoint& point : item.Points)
                out += " " + std::to_string(point.X) + ":" + std::to_string(point.Y);
        }
        out += "\n";
    }
    return out;
}

std::vector<TvrDrawItem> ChartDrawn(const TvrChartData& AData, const TvrChartStyle& AStyle, TvrLength AWidth = 120000,
    TvrLength AHeight = 80000)
{
    std::vector<TvrDrawItem> items;
    // The origin is off zero in both directions, so a chart that forgets to add its left or top
    // shows up in the expected positions.
    VrDrawChart(AData, AStyle, 5000, 2000, AWidth, AHeight, "Diagramm1", items);
    return items;
}

TvrChartData ChartOneSeries(std::vector<std::string> ACategories, std::vector<double> AValues, std::string AName = {})
{
    // With no name given the series is unnamed, which matters to the legend: a single unnamed
    // series gets none in a column chart.
    TvrChartData data;
    data.Categories = std::move(ACategories);
    data.Series.push_back({std::move(AName), 0xFF1F6FB2u, std::move(AValues)});
    return data;
}

std::vector<std::string> ChartTexts(const std::vector<TvrDrawItem>& AItems)
{
    std::vector<std::string> texts;
    for (const TvrDrawItem& item : AItems)
        if (item.Kind == vdkText)
            texts.push_back(item.Text);
    return texts;
}

const TvrDrawItem* ChartItemWithText(const std::vector<TvrDrawItem>& AItems, const std::string& AText)
{
    // Returns the first match, so a value that also stands on the axis finds the axis label. The
    // pointer leads into the caller's vector: keep that alive and unchanged while using it, and
    // check for null.
    for (const TvrDrawItem& item : AItems)
        if (item.Kind == vdkText && item.Text == AText)
            return &item;
    return nullptr;
}

} // namespace

TEST(ReportChart, EachTypeMatchesItsGoldenDump)
{
    const std::pair<TvrChartType, const char*> types[] = {
        {ctColumn, "column"}, {ctBar, "bar"}, {ctLine, "line"}, {ctArea, "area"}, {ctPie, "pie"}, {ctDoughnut, "doughnut"}};
    // With this variable set, the run rewrites the golden files and then compares each dump with
    // what it has just written. Look at the changed files before keeping them.
    const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
    for (const auto& [type, name] : types) {
        SCOPED_TRACE(name);
        TvrChartStyle style;
        style.ChartType = type;
        style.Title = "Umsatz";
        style.ShowValues = true;
        const std::string dump = ChartItemsDump(ChartDrawn(TvrChartData::Sample(2, {"Nord"}, {}), style));
        const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/Rendering/golden/chart-" + name + ".txt";
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the file is read back. Binary mode on both sides keeps line ends the same on each
        // platform.
        if (update)
            std::ofstream(path, std::ios::binary) << dump;
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::stringstream golden;
        golden << in.rdbuf();
        EXPECT_EQ(dump, golden.str());
    }
}

TEST(ReportChart, AColumnSitsOnTheZeroLineOfItsPlotArea)
{
    // A line is 3810 (8 pt), the category band 4953; the plot starts 12 mm right of the
    // chart and half a line down and leaves 2 mm on the right.
    TvrChartStyle style;
    style.ShowGrid = false;
    std::vector<TvrDrawItem> items;
    // The unnamed series brings no legend, whose swatches are rectangles too, so the column is the
    // only rectangle the loop can find.
    VrDrawChart(ChartOneSeries({"Q1"}, {80}), style, 0, 0, 100000, 60000, "D", items);
    const TvrDrawItem* column = nullptr;
    for (const TvrDrawItem& item : items)
        if (item.Kind == vdkRect)
            column = &item;
    ASSERT_NE(column, nullptr);
    // The plot is 100000 - 12000 - 2000 = 86000 wide and the column takes 70 % of it, 60200,
    // centred: 12000 + 12900 = 24900.
    EXPECT_EQ(column->Left, 24900);
    EXPECT_EQ(column->Top, 1905);
    EXPECT_EQ(column->Width, 60200);
    // The scale ends at 80, so a column of 80 fills the plot from 1905 down to the zero line at
    // 54047. The category label starts 500 below that line.
    EXPECT_EQ(column->Height, 52142);
    EXPECT_EQ(column->FillColor, 0xFF1F6FB2u);
    const TvrDrawItem* label = ChartItemWithText(items, "Q1");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Left, 12000);
    EXPECT_EQ(label->Top, 54547);
    EXPECT_EQ(label->Width, 86000);
    EXPECT_EQ(label->Height, 4953);
}

TEST(ReportChart, NoSeriesOrNoCategoriesGiveOnlyKeineDaten)
{
    TvrChartData noSeries;
    noSeries.Categories = {"A", "B"};
    const TvrChartData noCategories = ChartOneSeries({}, {1, 2}, "Reihe");
    for (TvrChartType type : {ctColumn, ctPie}) {
        for (const TvrChartData* data : std::vector<const TvrChartData*> {&noSeries, &noCategories}) {
            TvrChartStyle style;
            style.ChartType = type;
            std::vector<TvrDrawItem> items = ChartDrawn(*data, style);
            // A single item means that neither axes nor legend are drawn. The message takes the
            // whole chart box and is centred in it.
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].Text, "Keine Daten");
            EXPECT_EQ(items[0].Left, 5000);
            EXPECT_EQ(items[0].Top, 2000);
            EXPECT_EQ(items[0].Width, 120000);
            EXPECT_EQ(items[0].Height, 80000);
            EXPECT_EQ(items[0].Align, haCenter);
            EXPECT_EQ(items[0].VAlign, vaCenter);
            EXPECT_FALSE(items[0].Bold);
            style.Title = "Titel";
            items = ChartDrawn(*data, style);
            // The title is still drawn, and before the message.
            EXPECT_EQ(ChartTexts(items), (std::vector<std::string> {"Titel", "Keine Daten"}));
        }
    }
}

TEST(ReportChart, NiceScaleContainsZeroInStepsOfOneTwoOrFive)
{
    struct Case {
        double Low, High;
        double Min, Max, Step;
    };
    // The range is first widened to include zero, then a fifth of it is rounded up to 1, 2 or 5
    // times a power of ten: 33 / 5 = 6.6 gives 10. The ends move outwards to whole steps, so -30
    // to 50 with step 20 becomes -40 to 60. An empty range counts as 0 to 1.
    const Case cases[] = {
        {0, 0, 0, 1, 0.2},
        {30, 80, 0, 80, 20},  // raw step 16, f 1.6
        {-30, 50, -40, 60, 20},
        {0, 0.7, 0, 0.8, 0.2},
        {0, 1000, 0, 1000, 200},
        {0, 5000, 0, 5000, 1000},
        {-5, -1, -5, 0, 1},
        {0, 33, 0, 40, 10},
    };
    for (const Case& c : cases) {
        const TvrNiceScale scale = VrNiceScale(c.Low, c.High);
        // Steps such as 0.2 have no exact binary form, so the comparison allows a tiny difference.
        EXPECT_NEAR(scale.Min, c.Min, 1e-9) << c.Low << " " << c.High;
        EXPECT_NEAR(scale.Max, c.Max, 1e-9) << c.Low << " " << c.High;
        EXPECT_NEAR(scale.Step, c.Step, 1e-9) << c.Low << " " << c.High;
    }
}

TEST(ReportChart, AxisLabelsFollowTheScale)
{
    TvrChartStyle style;
    EXPECT_EQ(ChartTexts(ChartDrawn(ChartOneSeries({"A", "B"}, {0, 0}), style)),
        (std::vector<std::string> {"0", "0,2", "0,4", "0,6", "0,8", "1", "A", "B"}));
    EXPECT_EQ(ChartTexts(ChartDrawn(ChartOneSeries({"A", "B", "C", "D"}, {40, 65, 30, 80}), style)),
        (std::vector<std::string> {"0", "20", "40", "60", "80", "A", "B", "C", "D"}));
    // Grid lines come before their labels, one per tick, then the zero line.
    const std::vector<TvrDrawItem> items = ChartDrawn(ChartOneSeries({"A"}, {80}), style);
    // The loop and the check after it index up to item 10: five ticks of two items each, then the
    // zero line. Stop here rather than read past the end.
    ASSERT_GE(items.size(), 11u);
    for (size_t tick = 0; tick < 5; ++tick) {
        EXPECT_EQ(items[2 * tick].Kind, vdkLine);
        EXPECT_EQ(items[2 * tick].StrokeColor, 0xFFDDDDDDu);
        EXPECT_EQ(items[2 * tick + 1].Kind, vdkText);
    }
    EXPECT_EQ(items[10].StrokeColor, 0xFF808080u);
    EXPECT_EQ(items[10].StrokeWidth, 250);
}

TEST(ReportChart, ChartValueTextsUseTheGermanNumberForm)
{
    // At most two decimals, without trailing zeros: 1234567.891 ends in ,89 and 2.0000000001 is a
    // plain 2. Thousands are grouped by points.
    const std::pair<double, const char*> cases[] = {
        {1234.5, "1.234,5"}, {1000, "1.000"}, {0.25, "0,25"}, {-3, "-3"}, {2.0000000001, "2"}, {1234567.891, "1.234.567,89"}, {0.2, "0,2"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(VrFormatChartValue(value), text) << value;
}

TEST(ReportChart, NegativeColumnsHangFromTheZeroLineWithLabelsAboveIt)
{
    TvrChartStyle style;
    style.ShowValues = true;
    // Without the grid the zero line is the only line item, so the loop below can pick it by kind
    // alone.
    style.ShowGrid = false;
    const std::vector<TvrDrawItem> items = ChartDrawn(ChartOneSeries({"A", "B"}, {20, -35}), style);
    const TvrDrawItem* zero = nullptr;
    std::vector<const TvrDrawItem*> columns;
    for (const TvrDrawItem& item : items) {
        if (item.Kind == vdkLine)
            zero = &item;
        if (item.Kind == vdkRect)
            columns.push_back(&item);
    }
    ASSERT_NE(zero, nullptr);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0]->Top + columns[0]->Height, zero->Top);
    EXPECT_EQ(columns[1]->Top, zero->Top);
    EXPECT_GT(columns[1]->Height, columns[0]->Height);
    // The axis runs from -40 to 20 in steps of 20, so -35 can only be the value label. It ends at
    // the zero line, on the side away from its column.
    const TvrDrawItem* label = ChartItemWithText(items, "-35");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->Top + label->Height, zero->Top);
    EXPECT_EQ(label->VAlign, vaBottom);
    // The scale reaches below zero.
    EXPECT_NE(ChartItemWithText(items, "-40"), nullptr);
}

TEST(ReportChart, TheLegendShowsWhenThereIsSomethingToName)
{
    struct Case {
        const char* Name;
        TvrChartType Type;
        TvrChartData Data;
        bool ShowLegend;
        bool Shown;
    };
    TvrChartData two = ChartOneSeries({"A"}, {1});
    two.Series.push_back({"", 0xFFE07B24u, {2}});
    const Case cases[] = {
        {"one unnamed series", ctColumn, ChartOneSeries({"A"}, {1}), true, false},
        {"one named series", ctColumn, ChartOneSeries({"A"}, {1}, "Umsatz"), true, true},
        {"two unnamed series", ctLine, two, true, true},
        {"pie of an unnamed series", ctPie, ChartOneSeries({"A"}, {1}), true, true},
        {"legend off", ctPie, ChartOneSeries({"A"}, {1}, "Umsatz"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TvrChartStyle style;
        style.ChartType = c.Type;
        style.ShowLegend = c.ShowLegend;
        const std::vector<TvrDrawItem> items = ChartDrawn(c.Data, style);
        // The legend's swatches sit right of the plot: 120 mm wide, legend band 36 mm.
        bool swatch = false;
        // The legend band starts at 5000 + 120000 - 36000 and the swatch 2000 further in, at
        // 91000. Testing this exact left edge tells swatches from columns, which are rectangles as
        // well.
        for (const TvrDrawItem& item : items)
            swatch |= item.Kind == vdkRect && item.Left == 5000 + 120000 + 2000 - 36000;
        EXPECT_EQ(swatch, c.Shown);
    }
    // A pie lists its categories in palette colours.
    TvrChartStyle pie;
    pie.ChartType = ctPie;
    // Slices are polygons, so each rectangle here is a swatch. The series name is left out, as the
    // entries are its categories.
    const std::vector<TvrDrawItem> items = ChartDrawn(ChartOneSeries({"Nord", "Süd"}, {1, 1}, "Umsatz"), pie);
    std::vector<TvrColor> swatches;
    for (const TvrDrawItem& item : items)
        if (item.Kind == vdkRect)
            swatches.push_back(item.FillColor);
    EXPECT_EQ(swatches, (std::vector<TvrColor> {0xFF1F6FB2u, 0xFFE07B24u}));
    EXPECT_NE(ChartItemWithText(items, "Nord"), nullptr);
    EXPECT_EQ(ChartItemWithText(items, "Umsatz"), nullptr);
}

TEST(ReportChart, PieSlicesInThreeDegreeSegmentsWithPercentagesOnlyOnWideSlices)
{
    TvrChartStyle style;
    style.ChartType = ctPie;
    style.ShowLegend = false;
    // 3 % of the circle is 0.188 rad: no label. The negative value counts as 0 and draws
    // nothing.
    const std::vector<TvrDrawItem> items = ChartDrawn(ChartOneSeries({"A", "B", "C", "D"}, {72, 25, 3, -50}), style);
    std::vector<size_t> pointCounts;
    for (const TvrDrawItem& item : items) {
        if (item.Kind != vdkPolygon)
            continue;
        {
            pointCounts.push_back(item.Points.size());
            EXPECT_TRUE(item.Closed);
            EXPECT_EQ(item.StrokeColor, 0xFFFFFFFFu);
            EXPECT_EQ(item.StrokeWidth, 300);
        }
    }
    // 259.2 degrees: 87 segments; 90: 30; 10.8: 4 (centre plus segments + 1 points).
    EXPECT_EQ(pointCounts, (std::vector<size_t> {89, 32, 6}));
    EXPECT_EQ(ChartTexts(items), (std::vector<std::string> {"72 %", "25 %"}));
    // The first slice starts at 12 o'clock: its first rim point is straight above the centre.
    const TvrDrawItem& first = items.front();
    // Points are relative to the item's own box, and point 0 is the centre. A Y of 0 therefore
    // means the top edge of that box.
    EXPECT_EQ(first.Points[1].X, first.Points[0].X);
    EXPECT_EQ(first.Points[1].Y, 0);

    // Nothing above zero: no slice, the legend still lists the categories.
    style.ShowLegend = true;
    // The total is 0 here, so no share can be computed from it.
    const std::vector<TvrDrawItem> empty = ChartDrawn(ChartOneSeries({"A", "B"}, {0, -1}), style);
    for (const TvrDrawItem& item : empty)
        EXPECT_NE(item.Kind, vdkPolygon);
    EXPECT_EQ(ChartTexts(empty), (std::vector<std::string> {"A", "B"}));
}

TEST(ReportChart, DoughnutEndsWithAWhiteHoleOfHalfTheRadius)
{
    TvrChartStyle style;
    style.ChartType = ctDoughnut;
    style.ShowLegend = false;
    const std::vector<TvrDrawItem> items = ChartDrawn(ChartOneSeries({"A", "B"}, {1, 3}), style, 100000, 60000);
    ASSERT_FALSE(items.empty());
    // The slices reach the centre as in a pie, and the hole only covers them. It must stay the
    // last item, or a slice would be painted over it.
    const TvrDrawItem& hole = items.back();
    EXPECT_EQ(hole.Kind, vdkEllipse);
    EXPECT_EQ(hole.FillColor, 0xFFFFFFFFu);
    const TvrDrawItem& slice = items.front();
    // The centre's X within the slice's box is the radius, because the box starts at the circle's
    // left edge.
    const TvrLength r = slice.Points[0].X;
    EXPECT_EQ(hole.Width, 2 * std::llround(r * 0.5));
    EXPECT_EQ(hole.Left + hole.Width / 2, slice.Left + r);
}

TEST(ReportChart, TextsWithoutRoomAreDropped)
{
    // A bar chart 3 mm wide has an axis band of 0.75 mm: its category labels, 1 mm narrower
    // than the band, have no room, while the value labels below the plot keep theirs.
    TvrChartStyle style;
    style.ChartType = ctBar;
    const std::vector<TvrDrawItem> items = ChartDrawn(ChartOneSeries({"Kategorie"}, {5}), style, 3000, 40000);
    const std::vector<std::string> texts = ChartTexts(items);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Kategorie"), 0);
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "5"), 1);
    for (const TvrDrawItem& item : items) {
        if (item.Kind == vdkText) {
            EXPECT_GT(item.Width, 0);
        }
    }
    std::vector<TvrDrawItem> dropped;
    // The builder appends to the vector it is given, so the drops can be checked there. One empty
    // text, one zero width and one negative height must each add nothing.
    TvrChartBuilder builder(dropped, "D", style);
    builder.AddText("", 0, 0, 1000, 1000, haLeft, vaTop, false, 1);
    builder.AddText("x", 0, 0, 0, 1000, haLeft, vaTop, false, 1);
    builder.AddText("x", 0, 0, 1000, -1, haLeft, vaTop, false, 1);
    EXPECT_TRUE(dropped.empty());
    // A line keeps its direction: from 10,20 to 4,5 the size is -6 by -15, not a normalized box.
    // Code that reads line items has to expect negative sizes.
    builder.AddLine(10, 20, 4, 5, 0xFF000000u, 100);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_EQ(dropped[0].Width, -6);
    EXPECT_EQ(dropped[0].Height, -15);
    EXPECT_EQ(dropped[0].Source, "D");
}

TEST(ReportChart, SampleDataClampsTheSeriesAndFillsNamesAndColours)
{
    // The series count is kept between 1 and 3: 0 gives one series, and 9 gives three below.
    const TvrChartData one = TvrChartData::Sample(0, {}, {});
    ASSERT_EQ(one.Series.size(), 1u);
    EXPECT_EQ(one.Categories, (std::vector<std::string> {"A", "B", "C", "D"}));
    EXPECT_EQ(one.Series[0].Name, "Reihe 1");
    EXPECT_EQ(one.Series[0].Values, (std::vector<double> {40, 65, 30, 80}));
    EXPECT_EQ(one.Series[0].Color, 0xFF1F6FB2u);
    // An empty name and a missing one are both filled with the series number. Missing colours come
    // from the palette by position, so the second series gets the second palette colour.
    const TvrChartData three = TvrChartData::Sample(9, {"Nord", ""}, {0xFF000001u});
    ASSERT_EQ(three.Series.size(), 3u);
    EXPECT_EQ(three.Series[0].Name, "Nord");
    EXPECT_EQ(three.Series[1].Name, "Reihe 2");
    EXPECT_EQ(three.Series[2].Name, "Reihe 3");
    EXPECT_EQ(three.Series[0].Color, 0xFF000001u);
    EXPECT_EQ(three.Series[1].Color, 0xFFE07B24u);
    EXPECT_EQ(three.Series[2].Values, (std::vector<double> {15, 20, 25, 35}));
    // Only the top byte changes: 144 is 0x90, and the colour itself stays.
    EXPECT_EQ(VrWithAlpha(0xFF123456u, 144), 0x90123456u);
}

TEST(ReportChart, StyleComesFromTheChartObject)
{
    TvrChartObject chart;
    chart.ChartType = ctArea;
    chart.Title = "T";
    // The three flags are set against the defaults of TvrChartStyle, where legend and grid are on
    // and values off, so a flag that isn't copied fails the test.
    chart.ShowLegend = false;
    chart.ShowValues = true;
    chart.ShowGrid = false;
    chart.FontFamily = "DejaVu Sans";
    chart.FontSize = 12;
    const TvrChartStyle style = VrChartStyleFromObject(chart);
    EXPECT_EQ(style.ChartType, ctArea);
    EXPECT_EQ(style.Title, "T");
    EXPECT_FALSE(style.ShowLegend);
    EXPECT_TRUE(style.ShowValues);
    EXPECT_FALSE(style.ShowGrid);
    EXPECT_EQ(style.FontFamily, "DejaVu Sans");
    EXPECT_EQ(style.FontSize, 12);
}

TEST(ReportChart, ValuesBeyondTheNumberRangeStayInsideTheChart)
{
    // Sums that overflowed, a value that is not a number, and the ends of the range: each
    // chart type draws in and about its box.
    const double inf = std::numeric_limits<double>::infinity();
    // The pair 1e308 and -1e308 is finite, but its span of 2e308 overflows to infinity. 5e-324 is
    // the smallest positive double, so dividing it further gives zero.
    const std::vector<std::vector<double>> sets
        = {{inf, 1}, {-inf, 3}, {std::nan(""), 2}, {1e308, -1e308}, {1e300, 1}, {5e-324, 0}, {-1e-300, 1e-300}};
    for (TvrChartType type : {ctColumn, ctBar, ctLine, ctArea, ctPie, ctDoughnut})
        for (const auto& values : sets) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << ": " << values[0] << ", " << values[1]);
            TvrChartStyle style;
            style.ChartType = type;
            style.ShowValues = true;
            std::vector<TvrDrawItem> items;
            VrDrawChart(ChartOneSeries({"A", "B"}, values), style, 10000, 20000, 100000, 60000, "D", items);
            ASSERT_FALSE(items.empty());
            // Bounds the number of ticks: a step that is far too small for its range would
            // otherwise flood the chart with lines and labels.
            EXPECT_LT(items.size(), 400u);
            for (const TvrDrawItem& item : items) {
                // A line may have a negative size and then runs left or up from its start, so its
                // start is the right or lower edge.
                const TvrLength right = item.Left + std::max<TvrLength>(item.Width, 0), bottom = item.Top + std::max<TvrLength>(item.Height, 0);
                // Value labels may stand beside the longest bar or above the highest column.
                EXPECT_TRUE(item.Left >= 10000 - 25000 && right <= 110000 + 25000 && item.Top >= 20000 - 25000 && bottom <= 80000 + 25000)
                    << item.Kind << " " << item.Text << " at " << item.Left << "," << item.Top << " size " << item.Width << "x" << item.Height;
            }
        }
}
