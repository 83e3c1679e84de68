// Row heights of solved tables: base heights, single-row cells, the three ways a
// row-spanning cell's missing height is spread and their records; the column-width
// helpers around the solver.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "HtmlViewer/Layout/TableRowHeights.h"

namespace {

using namespace HtmlViewer;

// Measures every cell as the height its test gives it, by its text.
class TTextHeightMeasure : public IHtmlTableCellHeightMeasure {
public:
    std::function<float(const THtmlLayoutCell&, float)> Height;
    std::vector<float> Widths;
    float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) override
    {
        Widths.push_back(ASpanWidth);
        return Height ? Height(ACell, ASpanWidth) : 0;
    }
};

THtmlLayoutCell HeightsCell(int32_t AColumn, float AHeight, int32_t ARowSpan = 1, bool AContinuation = false)
{
    THtmlLayoutCell cell;
    cell.ColumnIndex = AColumn;
    cell.RowSpan = ARowSpan;
    cell.IsSpanContinuation = AContinuation;
    cell.HeightPx = AHeight; // the measure double reads it back
    return cell;
}

THtmlLayoutBlock HeightsRow(std::vector<THtmlLayoutCell> ACells)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.MutableTable().CellItems = std::move(ACells);
    return row;
}

THtmlLayoutBlock RowOfHeight(std::vector<THtmlLayoutCell> ACells, float AHeight)
{
    THtmlLayoutBlock row = HeightsRow(std::move(ACells));
    row.HeightPx = AHeight;
    return row;
}

struct TResult {
    std::vector<float> Heights;
    std::vector<THtmlPaintTableRowSpanAdjustment> Adjustments;
};

TResult Compute(const std::vector<THtmlLayoutBlock>& ARows, float ASpacing, std::vector<float> AColumns = { 100, 100 })
{
    TTextHeightMeasure measure;
    measure.Height = [](const THtmlLayoutCell& ACell, float) { return ACell.HeightPx; };
    TResult result;
    ComputeTableRowHeights(measure, ARows, AColumns, ASpacing, result.Heights, result.Adjustments);
    return result;
}

TEST(TableRowHeights, BaseHeightTakesPaddingAndTheCap)
{
    THtmlLayoutBlock row = HeightsRow({});
    row.HeightPx = 30;
    row.PaddingTop = 25;
    row.PaddingBottom = 15;
    EXPECT_FLOAT_EQ(ResolveRowBaseHeight(row), 40);
    row.HasMaxHeightPx = true;
    row.MaxHeightPx = 35;
    EXPECT_FLOAT_EQ(ResolveRowBaseHeight(row), 35);
    // the cap holds only for the base: a cell may still raise the row
    row.MutableTable().CellItems = { HeightsCell(0, 50) };
    EXPECT_EQ(Compute({ row }, 0).Heights, std::vector<float>({ 50 }));
}

TEST(TableRowHeights, NarrowColumnsAreMeasuredAtTwentyFourPixels)
{
    TTextHeightMeasure measure;
    std::vector<float> heights;
    std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
    ComputeTableRowHeights(measure, { HeightsRow({ HeightsCell(0, 0) }) }, { 10 }, 0, heights, adjustments);
    EXPECT_EQ(measure.Widths, std::vector<float>({ 24 }));
}

TEST(TableRowHeights, EveryCellIsMeasuredContinuationsIncluded)
{
    TTextHeightMeasure measure;
    measure.Height = [](const THtmlLayoutCell& ACell, float) { return ACell.HeightPx; };
    std::vector<float> heights;
    std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
    ComputeTableRowHeights(measure, { HeightsRow({ HeightsCell(0, 10, 2), HeightsCell(1, 5) }), HeightsRow({ HeightsCell(0, 999, 1, true), HeightsCell(1, 5) }) },
        { 100, 100 }, 0, heights, adjustments);
    EXPECT_EQ(measure.Widths.size(), 4u);
    EXPECT_EQ(heights, std::vector<float>({ 5, 5 })); // the continuation raises nothing
}

struct TSpanCase {
    const char* Name;
    std::vector<THtmlLayoutBlock> Rows;
    float Spacing;
    std::vector<float> Heights;
    const char* Mode; // nullptr: no record
    float Current;
    float Added;
};

TEST(TableRowHeights, RowSpanDistributionModes)
{
    const TSpanCase cases[] = {
        // heights 20 and 0 under a 50 px cell, spacing 2: current 22, extra 28, all to the
        // only non-empty row
        { "proportional-nonempty", { HeightsRow({ HeightsCell(0, 50, 2), HeightsCell(1, 20) }), HeightsRow({ HeightsCell(1, 0) }) }, 2, { 48, 0 },
            "proportional-nonempty", 22, 28 },
        // 10, 10, 10 under a 60 px cell while the second row starts a span: 30 to it alone
        { "originating-rows",
            { RowOfHeight({ HeightsCell(0, 60, 3), HeightsCell(1, 0) }, 10), RowOfHeight({ HeightsCell(1, 10, 2) }, 10),
                RowOfHeight({ HeightsCell(1, 10, 1, true) }, 10) },
            0,
            { 10, 40, 10 }, "originating-rows", 30, 30 },
        // three empty rows under a 30 px cell: the last row takes it
        { "last-row", { HeightsRow({ HeightsCell(0, 30, 3) }), HeightsRow({}), HeightsRow({}) }, 0, { 0, 0, 30 }, "last-row", 0, 30 },
        // rows already tall enough: no record
        { "tall-enough", { HeightsRow({ HeightsCell(0, 30, 2), HeightsCell(1, 20) }), HeightsRow({ HeightsCell(1, 20) }) }, 0, { 20, 20 }, nullptr, 0, 0 },
        // a span clipped to one row raises nothing
        { "clipped", { HeightsRow({ HeightsCell(0, 10) }), HeightsRow({ HeightsCell(0, 80, 4) }) }, 0, { 10, 0 }, nullptr, 0, 0 },
        // proportional over two rows of 10 and 30: extra 40 split 10 : 30
        { "proportional-two", { HeightsRow({ HeightsCell(0, 80, 2), HeightsCell(1, 10) }), HeightsRow({ HeightsCell(1, 30) }) }, 0, { 20, 60 },
            "proportional-nonempty", 40, 40 },
    };
    for (const TSpanCase& test : cases) {
        SCOPED_TRACE(test.Name);
        TResult result = Compute(test.Rows, test.Spacing);
        EXPECT_EQ(result.Heights, test.Heights);
        if (test.Mode == nullptr) {
            EXPECT_TRUE(result.Adjustments.empty());
            continue;
        }
        ASSERT_EQ(result.Adjustments.size(), 1u);
        EXPECT_EQ(result.Adjustments[0].DistributionMode, test.Mode);
        EXPECT_EQ(result.Adjustments[0].StartRow, 0);
        EXPECT_FLOAT_EQ(result.Adjustments[0].CurrentSpanHeight, test.Current);
        EXPECT_FLOAT_EQ(result.Adjustments[0].AddedHeight, test.Added);
    }
}

// Cells measured as tall as their minimum height, so that a cell's own height (HeightPx)
// marks its row as one of a given height.
TResult ComputeByMinimum(const std::vector<THtmlLayoutBlock>& ARows)
{
    TTextHeightMeasure measure;
    measure.Height = [](const THtmlLayoutCell& ACell, float) { return std::max(ACell.MinHeightPx, ACell.HeightPx); };
    TResult result;
    ComputeTableRowHeights(measure, ARows, { 100, 100 }, 0, result.Heights, result.Adjustments);
    return result;
}

THtmlLayoutCell MeasuredCell(int32_t AColumn, float AHeight, float AGivenHeight = 0, int32_t ARowSpan = 1)
{
    THtmlLayoutCell cell = HeightsCell(AColumn, AGivenHeight, ARowSpan);
    cell.MinHeightPx = AHeight;
    return cell;
}

TEST(TableRowHeights, RowsOfAGivenHeightKeepItWhileRowsOfAutomaticHeightGrow)
{
    struct TCase {
        const char* Name;
        std::vector<THtmlLayoutBlock> Rows;
        std::vector<float> Heights;
    };
    const TCase cases[] = {
        // a 60-px header cell beside a 200-px sidebar: the lead's row below takes the 120
        { "given-then-auto",
            { HeightsRow({ MeasuredCell(0, 0, 60), MeasuredCell(1, 200, 0, 2) }), HeightsRow({ MeasuredCell(0, 20) }) },
            { 60, 140 } },
        // the row's own height counts as much as a cell's
        { "row-height", { RowOfHeight({ MeasuredCell(0, 10), MeasuredCell(1, 200, 0, 2) }, 30), HeightsRow({ MeasuredCell(0, 20) }) },
            { 30, 170 } },
        // two rows of given heights share by their heights
        { "both-given",
            { HeightsRow({ MeasuredCell(0, 0, 20), MeasuredCell(1, 200, 0, 2) }), HeightsRow({ MeasuredCell(0, 0, 30) }) },
            { 80, 120 } },
        // an empty row of automatic height takes nothing: the given row grows
        { "auto-empty",
            { HeightsRow({ MeasuredCell(0, 0, 20), MeasuredCell(1, 200, 0, 2) }), HeightsRow({ MeasuredCell(0, 0) }) },
            { 200, 0 } },
        // the spanning cell's own height is no height of its first row
        { "span-height", { HeightsRow({ MeasuredCell(0, 20), MeasuredCell(1, 0, 200, 2) }), HeightsRow({ MeasuredCell(0, 20) }) },
            { 100, 100 } },
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        EXPECT_EQ(ComputeByMinimum(test.Rows).Heights, test.Heights);
    }
}

TEST(TableRowHeights, LaterSpansSeeEarlierDistributions)
{
    // The first span (rows 0-1) lifts row 1; the second (rows 1-2) then needs less.
    TResult result = Compute({ HeightsRow({ HeightsCell(0, 40, 2) }), HeightsRow({ HeightsCell(1, 60, 2) }), HeightsRow({}) }, 0);
    ASSERT_EQ(result.Adjustments.size(), 2u);
    EXPECT_EQ(result.Adjustments[0].DistributionMode, "originating-rows");
    EXPECT_FLOAT_EQ(result.Adjustments[1].CurrentSpanHeight, 40);
    EXPECT_FLOAT_EQ(result.Adjustments[1].AddedHeight, 20);
    EXPECT_EQ(result.Heights, std::vector<float>({ 0, 60, 0 }));
}

TEST(TableRowHeights, DistributeReportsNoneWithoutExtra)
{
    std::vector<float> heights = { 1, 2 };
    EXPECT_EQ(DistributeRowSpanExtraHeight(heights, { HeightsRow({}), HeightsRow({}) }, 0, 2, 0), "none");
    EXPECT_EQ(DistributeRowSpanExtraHeight(heights, { HeightsRow({}), HeightsRow({}) }, 0, 0, 5), "none");
    EXPECT_EQ(heights, std::vector<float>({ 1, 2 }));
}

TEST(TableRowHeights, SpannedColumnWidths)
{
    EXPECT_FLOAT_EQ(SumSpannedColumnWidths({ 50, 60 }, 1, 3, 4), 68); // 60 + 2 x 4
    EXPECT_FLOAT_EQ(SumSpannedColumnWidths({ 50, 60 }, 0, 1, 4), 50);
    EXPECT_FLOAT_EQ(SumSpannedColumnWidths({ 50, 60 }, 0, 2, -3), 110);
    EXPECT_FLOAT_EQ(SumSpannedColumnWidths({ 50, 60 }, 5, 1, 4), 0);
}

TEST(TableRowHeights, ExpandColumnWidthsToTarget)
{
    std::vector<float> widths = { 100, 0 };
    ExpandColumnWidthsToTarget(300, 10, widths); // surplus 190, all to the first
    EXPECT_EQ(widths, std::vector<float>({ 290, 0 }));
    widths = { 0, 0, 0 };
    ExpandColumnWidthsToTarget(90, 0, widths);
    EXPECT_EQ(widths, std::vector<float>({ 30, 30, 30 }));
    widths = { -5, 10 };
    ExpandColumnWidthsToTarget(30, 0, widths); // -5 counts as 0
    EXPECT_EQ(widths, std::vector<float>({ 0, 30 }));
    widths = { 100, 100 };
    ExpandColumnWidthsToTarget(150, 0, widths);
    EXPECT_EQ(widths, std::vector<float>({ 100, 100 }));
}

}

// Heights down to a limit: the rows above it are measured as the whole table measures
// them, the cells of the rows below it are not measured (their rows take the mean of the
// measured ones or their own base height), and a row span measures everything.
TEST(TableRowHeights, HeightsUntilALimitMeasureOnlyTheRowsAboveIt)
{
    std::vector<THtmlLayoutBlock> rows;
    for (int i = 0; i < 200; ++i)
        rows.push_back(HeightsRow({ HeightsCell(0, i % 2 ? 30.0f : 20.0f), HeightsCell(1, 10) }));
    rows[150].HeightPx = 60; // a base height above the estimate
    const TResult whole = Compute(rows, 2);

    TTextHeightMeasure measure;
    measure.Height = [](const THtmlLayoutCell& ACell, float) { return ACell.HeightPx; };
    std::vector<float> heights;
    std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
    // Rows start at 100, 22 and 32 px apart in turn: rows 0..9 start above 370 (row 10 at it).
    const int32_t measured = ComputeTableRowHeightsUntil(measure, rows, { 100, 100 }, 2, 100, 370, heights, adjustments);
    EXPECT_EQ(measured, 10);
    EXPECT_EQ(measure.Widths.size(), 20u) << "cells measured";
    ASSERT_EQ(heights.size(), rows.size());
    for (int r = 0; r < measured; ++r)
        EXPECT_FLOAT_EQ(heights[r], whole.Heights[r]) << r;
    EXPECT_FLOAT_EQ(heights[10], 25);
    EXPECT_FLOAT_EQ(heights[150], 60);
    EXPECT_FLOAT_EQ(heights[199], 25);

    // Nothing above the limit: no cell is measured, and no row has a mean to take.
    measure.Widths.clear();
    EXPECT_EQ(ComputeTableRowHeightsUntil(measure, rows, { 100, 100 }, 2, 500, 370, heights, adjustments), 0);
    EXPECT_TRUE(measure.Widths.empty());
    EXPECT_FLOAT_EQ(heights[0], 0);
    EXPECT_FLOAT_EQ(heights[150], 60);

    // A cell spanning rows ties rows on both sides of any cut: the whole table is measured.
    rows[40].MutableTable().CellItems[0].RowSpan = 2;
    rows[41].MutableTable().CellItems.insert(rows[41].Table().CellItems.begin(), HeightsCell(0, 0, 1, true));
    measure.Widths.clear();
    EXPECT_EQ(ComputeTableRowHeightsUntil(measure, rows, { 100, 100 }, 2, 100, 370, heights, adjustments), 200);
    EXPECT_EQ(heights, Compute(rows, 2).Heights);
}
