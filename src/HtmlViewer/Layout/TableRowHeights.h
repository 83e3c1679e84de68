#pragma once

// Row heights of a table whose column widths are solved: every row starts from its own
// block's height, single-row cells raise their row to their measured height, and
// row-spanning cells then spread the height they lack over the rows they cover. Each
// spreading is kept as a record for diagnostics. Measuring a cell is asked of the
// caller's IHtmlTableCellHeightMeasure. Also the width of a cell spanning columns and
// the widening of a column set to a target width.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

struct THtmlPaintTableRowSpanAdjustment {
    int32_t StartRow = 0;
    int32_t SpanRows = 0;
    float DesiredHeight = 0;
    float CurrentSpanHeight = 0;
    float AddedHeight = 0;
    std::string DistributionMode; // "originating-rows", "proportional-nonempty", "last-row"
};

class IHtmlTableCellHeightMeasure {
public:
    virtual ~IHtmlTableCellHeightMeasure() = default;
    // The border-box content height of the cell laid out at ASpanWidth.
    virtual float MeasureCellHeight(const THtmlLayoutCell& ACell, float ASpanWidth) = 0;
};

// The columns from AStart over ASpan (clipped at the last column) plus the spacing of
// the requested span.
float SumSpannedColumnWidths(const std::vector<float>& AColumnWidths, int32_t AStart, int32_t ASpan,
    float ACellSpacing);

// Widens the columns so that widths plus spacings reach ATarget, in proportion to the
// widths (evenly when all are 0); the last column takes the rounding.
void ExpandColumnWidthsToTarget(float ATarget, float ACellSpacing, std::vector<float>& AColumnWidths);

// One height per row block and the records of every row-span distribution.
void ComputeTableRowHeights(IHtmlTableCellHeightMeasure& AMeasure, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments);

// The same heights for the rows that start above AUntil, where the first row starts at
// ATop and each next one a height and a spacing lower; the cells of the later rows are
// not measured, and such a row is as high as the mean of the measured rows with cells (or
// its own base height, where that is larger). Returns how many rows were measured: all
// of them in a table where a cell spans rows, since a span ties the heights of rows on
// both sides of the cut. For a first screen that must not wait for a long table.
int32_t ComputeTableRowHeightsUntil(IHtmlTableCellHeightMeasure& AMeasure, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, float ATop, float AUntil, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments);

// The height of the row before its cells count.
float ResolveRowBaseHeight(const THtmlLayoutBlock& ARow);

// Spreads AExtra over rows ARow .. ARow + ACount - 1 and returns how ("none" when there
// was nothing to spread): to the later rows that start a span of their own, else to the
// rows with content by their heights (those of automatic height alone where some rows
// have a given height), else to the last row.
std::string DistributeRowSpanExtraHeight(std::vector<float>& AHeights, const std::vector<THtmlLayoutBlock>& ARows,
    int32_t ARow, int32_t ACount, float AExtra);

}
