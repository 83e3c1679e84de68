// Tables, cross tables and charts through the object dispatcher: the table's stored cells in
// the place and height the caller gives, the cross table's fixed keys and numbers with the
// object's own sizes and totals, and the chart's sample series chosen by their expressions;
// the cross table and the chart also painted at 300 dpi and probed pixel by pixel.

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Objects/DataObjects.h"
#include "velReport/Rendering/Objects.h"
#include "velReport/Rendering/Painting.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <set>

using namespace velReport;

namespace {

std::vector<std::string> SampleTexts(const std::vector<TvrDrawItem>& AItems)
{
    std::vector<std::string> texts;
    for (const TvrDrawItem& item : AItems)
        if (item.Kind == vdkText)
            texts.push_back(item.Text);
    return texts;
}

// The smallest box around all items, as left, top, right, bottom.
std::array<TvrLength, 4> SampleBounds(const std::vector<TvrDrawItem>& AItems)
{
    std::array<TvrLength, 4> box {INT64_MAX, INT64_MAX, INT64_MIN, INT64_MIN};
    for (const TvrDrawItem& item : AItems) {
        box[0] = std::min(box[0], item.Left);
        box[1] = std::min(box[1], item.Top);
        box[2] = std::max(box[2], item.Left + item.Width);
        box[3] = std::max(box[3], item.Top + item.Height);
    }
    return box;
}

QImage SamplePainted(const std::vector<TvrDrawItem>& AItems, TvrLength AWidth, TvrLength AHeight)
{
    PaintTesting::EnsureReportGui();
    TvrRenderedPage page(AWidth, AHeight, 1);
    for (const TvrDrawItem& item : AItems)
        page.Add(item);
    return VrRenderPageImage(page, 300.0 / 25400.0);
}

// The pixel at a report position of an image painted at 300 dpi.
QRgb SamplePixelAt(const QImage& AImage, TvrLength AX, TvrLength AY)
{
    return AImage.pixel(static_cast<int>(AX * 300 / 25400), static_cast<int>(AY * 300 / 25400)) | 0xFF000000u;
}

bool SampleImageHasColor(const QImage& AImage, QRgb AColor)
{
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if ((AImage.pixel(x, y) | 0xFF000000u) == (AColor | 0xFF000000u))
                return true;
    return false;
}

} // namespace

TEST(ObjectSamples, TableCellsAsStoredInTheGivenHeight)
{
    TvrTableObject table;
    table.AssignName("Tabelle1");
    table.SetColCount(2);
    table.SetRowCount(2);
    table.ColWidths = {1, 3};
    table.RowHeights = {1, 1};
    table.SetBounds(10000, 0, 80000, 10000);
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 2; ++col)
            table.SetCell(row, col, TvrTableCell::Create(""));
    table.SetCell(0, 0, TvrTableCell::Create("[Artikel.Name]"));
    table.SetCell(1, 1, TvrTableCell::Create("Summe"));

    std::vector<TvrDrawItem> items;
    // The expander is not asked: a table's cells are drawn as typed, in design and print.
    const TvrTextExpander refuse = [](const std::string&) -> std::string { throw std::runtime_error("not expected"); };
    ASSERT_TRUE(VrRenderObject(table, 4000, 24000, refuse, false, items, nullptr));
    for (const TvrDrawItem& item : items)
        EXPECT_EQ(item.Source, "Tabelle1");
    EXPECT_EQ(SampleTexts(items), (std::vector<std::string> {"[Artikel.Name]", "Summe"}));
    // Columns 20 and 60 mm of the 80 mm, rows halves of the 24 mm given; texts inside the 1 mm padding.
    const auto text = std::find_if(items.begin(), items.end(), [](const TvrDrawItem& AItem) { return AItem.Text == "Summe"; });
    EXPECT_EQ(text->Left, 10000 + 20000 + 1000);
    EXPECT_EQ(text->Top, 4000 + 12000 + 1000);
    EXPECT_EQ(SampleBounds(items), (std::array<TvrLength, 4> {10000, 4000, 90000, 28000}));
}

TEST(ObjectSamples, CrossTabKeepsItsSizesAndTotalsWithTheSampleKeys)
{
    struct Case {
        bool RowTotals;
        bool ColumnTotals;
        std::vector<std::string> Texts;
        TvrLength Width;
        TvrLength Height;
    };
    // Header 30 mm, cells 12 mm (the totals column at least 16 mm), rows 5 mm.
    const std::vector<Case> cases = {
        {true, true,
            {"Region", "[Spalte 1]", "[Spalte 2]", "Summe", "[Zeile 1]", "1", "2", "3", "[Zeile 2]", "3", "4", "7", "Summe", "4", "6", "10"},
            30000 + 2 * 12000 + 16000, 4 * 5000},
        {false, true, {"Region", "[Spalte 1]", "[Spalte 2]", "[Zeile 1]", "1", "2", "[Zeile 2]", "3", "4", "Summe", "4", "6"},
            30000 + 2 * 12000, 4 * 5000},
        {true, false, {"Region", "[Spalte 1]", "[Spalte 2]", "Summe", "[Zeile 1]", "1", "2", "3", "[Zeile 2]", "3", "4", "7"},
            30000 + 2 * 12000 + 16000, 3 * 5000},
    };
    for (const Case& c : cases) {
        TvrCrossTabObject cross;
        cross.AssignName("Kreuz1");
        cross.SetBounds(5000, 0, 100000, 50000);
        cross.RowTotals = c.RowTotals;
        cross.ColumnTotals = c.ColumnTotals;
        cross.HeaderWidth = 30000;
        cross.CellWidth = 12000;
        cross.RowHeight = 5000;
        cross.Corner = "Region";
        cross.FontSize = 7;
        cross.DataSource = "Umsatz";
        cross.RowExpr = "[Umsatz.Region]";
        std::vector<TvrDrawItem> items;
        // Design or not, the cross table shows the sample; the height given does not stretch it.
        ASSERT_TRUE(VrRenderObject(cross, 3000, 50000, nullptr, false, items, nullptr));
        EXPECT_EQ(SampleTexts(items), c.Texts);
        EXPECT_EQ(SampleBounds(items), (std::array<TvrLength, 4> {5000, 3000, 5000 + c.Width, 3000 + c.Height}));
        for (const TvrDrawItem& item : items) {
            EXPECT_EQ(item.Source, "Kreuz1");
            if (item.Kind == vdkText) {
                EXPECT_EQ(item.FontSize, 7);
            }
        }
    }
}

TEST(ObjectSamples, CrossTabPaintsHeaderFillAndWhiteCells)
{
    TvrCrossTabObject cross;
    cross.AssignName("Kreuz1");
    cross.SetBounds(5000, 0, 100000, 30000);
    cross.HeaderFill = 0xFF2060C0u;
    std::vector<TvrDrawItem> items;
    ASSERT_TRUE(VrRenderObject(cross, 5000, 30000, nullptr, true, items, nullptr));
    const QImage image = SamplePainted(items, 140000, 40000);
    // Default sizes: header 35 mm, cells 25 mm, rows 6 mm. The corner and the row keys carry
    // the header fill, the value cells none.
    EXPECT_EQ(SamplePixelAt(image, 5000 + 2000, 5000 + 3000), 0xFF2060C0u);
    EXPECT_EQ(SamplePixelAt(image, 5000 + 2000, 5000 + 6000 + 5500), 0xFF2060C0u);
    EXPECT_EQ(SamplePixelAt(image, 5000 + 35000 + 2000, 5000 + 6000 + 5500), 0xFFFFFFFFu);
    // The footer row of column totals is header-filled again.
    EXPECT_EQ(SamplePixelAt(image, 5000 + 35000 + 2000, 5000 + 18000 + 5500), 0xFF2060C0u);
}

TEST(ObjectSamples, ChartShowsTheSeriesThatHaveExpressions)
{
    struct Case {
        std::vector<std::string> Exprs;  // of the three series
        std::vector<std::string> Names;
        std::vector<std::string> Legend;
    };
    const std::vector<Case> cases = {
        // The second series has no expression: the first and the third are drawn, the unnamed
        // third called by its place among the drawn ones.
        {{"[U.Netto]", "", "[U.Brutto]"}, {"Netto", "Steuer", ""}, {"Netto", "Reihe 2"}},
        {{"[U.Netto]", "[U.Steuer]", "[U.Brutto]"}, {"", "Steuer", "Brutto"}, {"Reihe 1", "Steuer", "Brutto"}},
        // The first series is drawn even without an expression.
        {{"", "", "[U.Brutto]"}, {"", "", "Brutto"}, {"Reihe 1", "Brutto"}},
    };
    const TvrColor colors[3] = {0xFFC02020u, 0xFF20A040u, 0xFF2040C0u};
    for (const Case& c : cases) {
        TvrChartObject chart;
        chart.AssignName("Diagramm1");
        chart.SetBounds(5000, 0, 120000, 60000);
        chart.Title = "Umsatz";
        for (int i = 0; i < 3; ++i) {
            chart.SetSeriesExpr(i, c.Exprs[i]);
            chart.SetSeriesName(i, c.Names[i]);
            chart.SetSeriesColor(i, colors[i]);
        }
        std::vector<TvrDrawItem> items;
        ASSERT_TRUE(VrRenderObject(chart, 2000, 70000, nullptr, true, items, nullptr));
        const std::vector<std::string> texts = SampleTexts(items);
        for (const std::string& name : c.Legend)
            EXPECT_NE(std::find(texts.begin(), texts.end(), name), texts.end()) << name;
        EXPECT_EQ(texts.front(), "Umsatz");
        // The columns: four sample categories for each drawn series, in the series' colours.
        std::set<TvrColor> fills;
        for (const TvrDrawItem& item : items)
            if (item.Kind == vdkRect)
                fills.insert(item.FillColor);
        for (int i = 0; i < 3; ++i) {
            const bool drawn = i == 0 || !c.Exprs[i].empty();
            EXPECT_EQ(fills.count(colors[i]), drawn ? 1u : 0u) << i;
        }
        const auto box = SampleBounds(items);
        EXPECT_GE(box[0], 5000);
        EXPECT_GE(box[1], 2000);
        EXPECT_LE(box[2], 125000);
        EXPECT_LE(box[3], 72000);
    }
}

TEST(ObjectSamples, ChartPaintsOnlyTheDrawnSeriesColours)
{
    TvrChartObject chart;
    chart.AssignName("Diagramm1");
    chart.SetBounds(5000, 0, 120000, 60000);
    chart.SetSeriesExpr(0, "[U.Netto]");
    chart.SetSeriesExpr(2, "[U.Brutto]");
    chart.SetSeriesColor(0, 0xFFC02020u);
    chart.SetSeriesColor(1, 0xFF20A040u);
    chart.SetSeriesColor(2, 0xFF2040C0u);
    std::vector<TvrDrawItem> items;
    ASSERT_TRUE(VrRenderObject(chart, 5000, 60000, nullptr, false, items, nullptr));
    const QImage image = SamplePainted(items, 130000, 70000);
    EXPECT_TRUE(SampleImageHasColor(image, 0xFFC02020u));
    EXPECT_TRUE(SampleImageHasColor(image, 0xFF2040C0u));
    EXPECT_FALSE(SampleImageHasColor(image, 0xFF20A040u));
}
