/*
 * Turns solved column widths and the cells of the rows into one height per row, in two passes. The
 * first raises each row to the tallest of its single-row cells and notes the spanning ones; the
 * second goes over those in the order they were met and hands the height they lack to the rows
 * they cover. The partial variant stops measuring at a vertical limit and estimates the rest, but
 * runs the full computation when a span is present. Sums run in double and are stored as float,
 * and the last receiver of a spreading takes the remainder, so rounding loses nothing noticeable.
 */
#include "HtmlViewer/Layout/TableRowHeights.h"

#include <algorithm>

namespace HtmlViewer {

// With widths 50, 60 and 70, AStart 1, ASpan 3 and spacing 4, columns 1 and 2 give 130 and the two
// gaps of the requested span give 8, together 138.
float SumSpannedColumnWidths(const std::vector<float>& AColumnWidths, int32_t AStart, int32_t ASpan,
    float ACellSpacing)
{
    const int64_t span = std::max(ASpan, 1);
    // The 64-bit sum cannot overflow for a huge ASpan. With no columns the limit falls to -1 or
    // lower, so the loop does not run.
    const int64_t last = std::min<int64_t>(int64_t(AStart) + span - 1, int64_t(AColumnWidths.size()) - 1);
    double sum = 0;
    for (int64_t c = std::max<int64_t>(AStart, 0); c <= last; ++c)
        sum += AColumnWidths[static_cast<size_t>(c)];
    if (ASpan >= 2)
        sum += double(span - 1) * std::max(0.0f, ACellSpacing);
    return static_cast<float>(sum);
}

// Widths 40 and 60 with spacing 10 and target 210 leave a surplus of 100, shared 40 to 60, which
// gives 80 and 120. Columns that already reach the target stay as they are; nothing is ever
// narrowed.
void ExpandColumnWidthsToTarget(float ATarget, float ACellSpacing, std::vector<float>& AColumnWidths)
{
    if (ATarget <= 0 || AColumnWidths.empty())
        return;
    double sum = 0;
    for (float w : AColumnWidths)
        sum += std::max(0.0f, w);
    const size_t n = AColumnWidths.size();
    const double surplus = double(ATarget) - (sum + double(n - 1) * std::max(0.0f, ACellSpacing));
    if (surplus <= 0)
        return;
    double remaining = surplus;
    for (size_t j = 0; j < n; ++j) {
        // A negative width counts as 0 here just as it did in the sum; otherwise the shares would
        // not add up to the surplus.
        const double width = std::max(0.0f, AColumnWidths[j]);
        double share;
        if (j + 1 == n)
            share = remaining;
        else if (sum > 0)
            share = width / sum * surplus;
        else
            share = surplus / double(n);
        AColumnWidths[j] = static_cast<float>(width + share);
        remaining -= share;
    }
}

// Height 10 with paddings 8 and 8 gives 16, and a maximum of 12 then brings it down to 12. The
// maximum has to come last to limit the paddings too, but it does not bind the cells: callers
// raise the result to the measured heights afterwards.
float ResolveRowBaseHeight(const THtmlLayoutBlock& ARow)
{
    float height = std::max(0.0f, ARow.HeightPx);
    if (ARow.PaddingTop > 0 || ARow.PaddingBottom > 0)
        height = std::max(height, static_cast<float>(double(ARow.PaddingTop) + ARow.PaddingBottom));
    if (ARow.HasMaxHeightPx && ARow.MaxHeightPx > 0)
        height = std::min(height, ARow.MaxHeightPx);
    return height;
}

namespace {

bool RowOriginatesRowSpan(const THtmlLayoutBlock& ARow)
{
    return std::any_of(ARow.Table().CellItems.begin(), ARow.Table().CellItems.end(),
        [](const THtmlLayoutCell& ACell) { return ACell.RowSpan > 1 && !ACell.IsSpanContinuation; });
}

// A row whose height is given: its own height, or the height of one of the cells that
// stand in it alone (a spanning cell's own height belongs to its span).
bool RowHasFixedHeight(const THtmlLayoutBlock& ARow)
{
    return ARow.HeightPx > 0
        || std::any_of(ARow.Table().CellItems.begin(), ARow.Table().CellItems.end(), [](const THtmlLayoutCell& ACell) {
               return ACell.RowSpan <= 1 && !ACell.IsSpanContinuation && ACell.HeightPx > 0;
           });
}

// A spanning cell put aside until the single-row cells have set their rows: the row it starts in,
// the rows it covers within the table, and its measured height.
struct TPendingSpan {
    int32_t Row = 0;
    int32_t Count = 0;
    float Desired = 0;
};

}

// AHeights and ARows run in parallel and must both reach ARow + ACount - 1, since the rows are
// indexed without a check.
std::string DistributeRowSpanExtraHeight(std::vector<float>& AHeights, const std::vector<THtmlLayoutBlock>& ARows,
    int32_t ARow, int32_t ACount, float AExtra)
{
    if (AExtra <= 0 || ACount <= 0)
        return "none";
    std::vector<int32_t> originating;
    std::vector<int32_t> nonEmpty;
    std::vector<int32_t> unfixed;
    double positiveSum = 0;
    double unfixedSum = 0;
    for (int32_t i = 0; i < ACount; ++i) {
        const int32_t row = ARow + i;
        // The first row is left out because the span being served normally starts there itself,
        // which would make this case apply to nearly every call.
        if (i > 0 && RowOriginatesRowSpan(ARows[static_cast<size_t>(row)]))
            originating.push_back(row);
        if (AHeights[static_cast<size_t>(row)] > 0) {
            nonEmpty.push_back(row);
            positiveSum += AHeights[static_cast<size_t>(row)];
            if (!RowHasFixedHeight(ARows[static_cast<size_t>(row)])) {
                unfixed.push_back(row);
                unfixedSum += AHeights[static_cast<size_t>(row)];
            }
        }
    }
    if (!originating.empty()) {
        const double share = double(AExtra) / double(originating.size());
        double left = AExtra;
        for (size_t k = 0; k < originating.size(); ++k) {
            const double add = k + 1 == originating.size() ? left : share;
            float& height = AHeights[static_cast<size_t>(originating[k])];
            height = static_cast<float>(height + add);
            left -= add;
        }
        return "originating-rows";
    }
    // Rows of a given height keep it while a row of automatic height has content to
    // grow with: the rows of automatic height take the extra by their heights.
    if (!unfixed.empty() && unfixed.size() < nonEmpty.size()) {
        nonEmpty = std::move(unfixed);
        positiveSum = unfixedSum;
    }
    if (!nonEmpty.empty() && positiveSum > 0) {
        double left = AExtra;
        for (size_t k = 0; k < nonEmpty.size(); ++k) {
            float& height = AHeights[static_cast<size_t>(nonEmpty[k])];
            // The share reads the height before this row grows, and positiveSum was taken before
            // the loop, so the proportions are those of the original heights.
            const double add = k + 1 == nonEmpty.size() ? left : double(AExtra) * (double(height) / positiveSum);
            height = static_cast<float>(height + add);
            left -= add;
        }
        return "proportional-nonempty";
    }
    // Reached when no covered row has any height yet, so there are no proportions to follow.
    float& last = AHeights[static_cast<size_t>(ARow + ACount - 1)];
    last = static_cast<float>(double(last) + AExtra);
    return "last-row";
}

void ComputeTableRowHeights(IHtmlTableCellHeightMeasure& AMeasure, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments)
{
    const int32_t rowCount = static_cast<int32_t>(ARows.size());
    AHeights.assign(ARows.size(), 0.0f);
    AAdjustments.clear();
    for (size_t r = 0; r < ARows.size(); ++r)
        AHeights[r] = ResolveRowBaseHeight(ARows[r]);

    std::vector<TPendingSpan> pending;
    for (int32_t r = 0; r < rowCount; ++r) {
        for (const THtmlLayoutCell& cell : ARows[static_cast<size_t>(r)].Table().CellItems) {
            const float width
                = std::max(24.0f, SumSpannedColumnWidths(AColumnWidths, cell.ColumnIndex, std::max(cell.ColSpan, 1), ACellSpacing));
            const float measured = AMeasure.MeasureCellHeight(cell, width);
            if (cell.IsSpanContinuation)
                continue;
            if (cell.RowSpan <= 1) {
                AHeights[static_cast<size_t>(r)] = std::max(AHeights[static_cast<size_t>(r)], measured);
                continue;
            }
            // A span reaching past the table's end is cut there: RowSpan 5 in the second of four
            // rows covers 3.
            const int32_t count = std::min(cell.RowSpan, rowCount - r);
            if (count >= 2 && measured > 0)
                pending.push_back({ r, count, measured });
        }
    }

    // A cell 74 high over automatic rows of 20 and 30 with spacing 4 finds 54 and lacks 20, so the
    // rows grow to 28 and 42. Each span sees the heights left by the ones before it, so
    // overlapping spans do not add the same missing height twice.
    for (const TPendingSpan& span : pending) {
        double current = double(span.Count - 1) * ACellSpacing;
        for (int32_t i = 0; i < span.Count; ++i)
            current += AHeights[static_cast<size_t>(span.Row + i)];
        const float currentHeight = static_cast<float>(current);
        if (span.Desired <= currentHeight)
            continue;
        const float extra = static_cast<float>(double(span.Desired) - current);
        std::string mode = DistributeRowSpanExtraHeight(AHeights, ARows, span.Row, span.Count, extra);
        AAdjustments.push_back({ span.Row, span.Count, span.Desired, currentHeight, extra, std::move(mode) });
    }
}

int32_t ComputeTableRowHeightsUntil(IHtmlTableCellHeightMeasure& AMeasure, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, float ATop, float AUntil, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments)
{
    const int32_t rowCount = static_cast<int32_t>(ARows.size());
    const bool spans = std::any_of(ARows.begin(), ARows.end(), [](const THtmlLayoutBlock& ARow) {
        return std::any_of(ARow.Table().CellItems.begin(), ARow.Table().CellItems.end(),
            [](const THtmlLayoutCell& ACell) { return ACell.RowSpan > 1 || ACell.IsSpanContinuation; });
    });
    if (spans) {
        ComputeTableRowHeights(AMeasure, ARows, AColumnWidths, ACellSpacing, AHeights, AAdjustments);
        return rowCount;
    }
    AHeights.assign(ARows.size(), 0.0f);
    AAdjustments.clear();
    const float spacing = std::max(0.0f, ACellSpacing);
    double top = ATop;
    double measuredSum = 0;
    int32_t measuredWithCells = 0;
    int32_t r = 0;
    // The test is on the row's top, so a row that begins above AUntil is measured even if it ends
    // below. With ATop 0, AUntil 100, spacing 2 and rows 40 high, the tops are 0, 42, 84 and 126,
    // so three rows are measured.
    for (; r < rowCount && top < AUntil; ++r) {
        const THtmlLayoutBlock& row = ARows[static_cast<size_t>(r)];
        float height = ResolveRowBaseHeight(row);
        for (const THtmlLayoutCell& cell : row.Table().CellItems) {
            const float width
                = std::max(24.0f, SumSpannedColumnWidths(AColumnWidths, cell.ColumnIndex, std::max(cell.ColSpan, 1), ACellSpacing));
            height = std::max(height, AMeasure.MeasureCellHeight(cell, width));
        }
        AHeights[static_cast<size_t>(r)] = height;
        // Rows without cells stay out of the mean; their mostly small heights would pull the
        // estimate down for rows that do have content.
        if (!row.Table().CellItems.empty()) {
            measuredSum += height;
            ++measuredWithCells;
        }
        top += double(height) + spacing;
    }
    // If no row with cells was measured, the estimate is 0 and the later rows keep their base
    // heights.
    const float estimate = measuredWithCells > 0 ? static_cast<float>(measuredSum / measuredWithCells) : 0.0f;
    for (int32_t later = r; later < rowCount; ++later) {
        const THtmlLayoutBlock& row = ARows[static_cast<size_t>(later)];
        AHeights[static_cast<size_t>(later)] = std::max(ResolveRowBaseHeight(row), row.Table().CellItems.empty() ? 0.0f : estimate);
    }
    return r;
}

}
