/*
 * Turns a solved set of columns into the width a table takes in its band, and offers the helpers
 * that merge, scale and print column widths or measure cells. ResolvePreferredTableWidth is the
 * centre: it computes the hint share, tests for shrink-to-fit, then narrows a floor, a ceiling and
 * a running width step by step, with early returns for fit-content, floating and plain auto
 * tables. The group metrics code calls it while it is still filling the record it passes in. The
 * last functions hand the viewer's measuring contexts and the shared measure limit to the solver.
 */
#include "HtmlViewer/Viewport/TableWidthRules.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TableIntrinsicWidths.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Text/TextPainting.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"

#include <algorithm>
#include <cstdio>

namespace HtmlViewer {

namespace {

using Velmora::Core::Trim;

bool IsBlankRuleText(std::string_view AText) { return Trim(AText).empty(); }

// Minimum widths do not count as a width of the table's own.
bool HasOwnWidth(const THtmlLayoutBlock& ATable) { return ATable.WidthPx > 0 || ATable.WidthPercent > 0; }

}

float TableHintPercentCoverage(const THtmlLayoutBlock& ATable)
{
    double sum = 0;
    for (float hint : ATable.Table().TableColumnPercentHints)
        sum += hint;
    double largestMinimum = 0;
    for (float hint : ATable.Table().TableColumnMinPercentHints)
        largestMinimum = std::max(largestMinimum, double(hint));
    // Percent hints of 30 and 40 with a largest minimum of 80 give 0.8; hints of 60 and 60 are cut
    // to 1.
    return static_cast<float>(std::clamp(std::max(sum, largestMinimum) / 100.0, 0.0, 1.0));
}

bool IsShrinkToFitPresentationTable(const THtmlLayoutBlock& ATable, float AShare)
{
    // Negated comparisons treat zero, negative and NaN widths as not set. A share of exactly 0.35
    // still shrinks.
    return ATable.TableIsPresentation && ATable.FloatKind == mfNone && !ATable.TableLayoutFixed && !(ATable.WidthPx > 0)
        && !(ATable.WidthPercent > 0) && !(ATable.MinWidthPx > 0) && !(ATable.MinWidthPercent > 0) && AShare <= 0.35f;
}

// Falls back in order: the solution's preferred widths, its used width, the metrics' preferred
// widths, then their overall width. Zero comes back when none is positive.
float GetSolvedTablePreferredWidth(const THtmlTableWidthSolution& ASolution, const THtmlTableGroupMetrics& AMetrics,
    bool AHasMetrics)
{
    float result = std::max({ ASolution.ContentPreferredWidth, ASolution.IntrinsicPreferredWidth, ASolution.SoftPreferredWidth });
    if (!(result > 0))
        result = ASolution.UsedWidth;
    if (!(result > 0) && AHasMetrics) {
        result = std::max({ AMetrics.ContentPreferredWidth, AMetrics.IntrinsicPreferredWidth, AMetrics.SoftPreferredWidth });
        if (!(result > 0))
            result = AMetrics.PreferredWidth;
    }
    return result;
}

float ClampShrinkToFitTableWidth(const THtmlLayoutBlock& ATable, float AAvailableWidth, float AMinimum, float APreferred)
{
    // The floor outranks the band: an ordinary table in a band of 60 still gets 80, a presentation
    // table may go down to 24.
    const float floor = std::max(ATable.TableIsPresentation ? 24.0f : 80.0f, AMinimum);
    if (AAvailableWidth <= 0)
        return floor;
    return std::max(floor, std::min(AAvailableWidth, std::max(floor, APreferred)));
}

// Throughout, m is the floor, u the width the content would like and t the running result; A is
// the band. m and u only grow, so later steps can rely on what earlier ones established.
float ResolvePreferredTableWidth(const THtmlLayoutBlock& ATable, const THtmlTableWidthSolution& S,
    const THtmlTableGroupMetrics& M, bool AHasMetrics, float A)
{
    const float share = TableHintPercentCoverage(ATable);
    const bool shrink = IsShrinkToFitPresentationTable(ATable, share);
    const float used = S.UsedWidth;
    // 1. and 2.: the solution's own preferred widths.
    float m = std::max(S.SoftPreferredWidth, S.IntrinsicPreferredWidth);
    float u = std::max(m, S.ContentPreferredWidth > 0 ? S.ContentPreferredWidth : used);
    // Leaves slack beyond the widest grid, 6 % but at least 4 px: 200 becomes 212, 50 becomes 54.
    if (shrink)
        u = std::max(u, S.GridMaxWidth + std::max(4.0f, S.GridMaxWidth * 0.06f));
    // The used width held between m and u: with m 100, u 300 and used 250 it is 250.
    float t = std::max(m, std::min(used, u));
    if (shrink && u > m)
        t = std::max(t, u);
    // 3. The group metrics of the whole table.
    if (AHasMetrics) {
        m = std::max(m, std::max(M.SoftPreferredWidth, M.IntrinsicPreferredWidth));
        if (M.ContentPreferredWidth > 0)
            u = std::max(u, M.ContentPreferredWidth);
        else if (M.PreferredWidth > 0)
            u = std::max(u, M.PreferredWidth);
        // Other tables move 30 % of the way to the group's width: 200 against 300 gives 230, still
        // held between m and u. A shrinking table takes u instead.
        if (M.PreferredWidth > 0)
            t = shrink ? std::max(t, u) : std::max(m, std::min(u, 0.7f * t + 0.3f * M.PreferredWidth));
    }
    // 4. fit-content.
    if (ATable.WidthIntrinsicSize.Kind == misFitContent) {
        // Returns before the floating rule, so a floating fit-content table is sized here. A
        // widest value of 400 gains 24 and becomes 424, cut to the band.
        float v = std::max({ S.MinTableWidth, S.GridMinWidth, S.GridMaxWidth, u });
        v += std::max(4.0f, 0.06f * v);
        return std::min(A, v);
    }
    // 5. Floating tables shrink to fit.
    if (ATable.FloatKind != mfNone && !HasOwnWidth(ATable) && !ATable.TableLayoutFixed)
        return ClampShrinkToFitTableWidth(
            ATable, A, std::max(S.MinTableWidth, S.GridMinWidth), GetSolvedTablePreferredWidth(S, M, AHasMetrics));
    // 6. Sized tables take the band; auto tables go most of the way to their content.
    if (HasOwnWidth(ATable) || ATable.TableLayoutFixed) {
        // A sized or fixed table fills the band and passes it when its minimum is wider.
        t = std::max(S.MinTableWidth, A);
    } else {
        // With m 200 and u 300 this is 282. It acts as a ceiling on t below, so raising d lets a
        // table stay wider but does not widen it.
        float d = m + (u - m) * 0.82f;
        if (ATable.TableIsPresentation) {
            if (shrink && u > m)
                d = std::max(d, u);
            // A larger share allows more of the used width: 500 px at a share of 0.5 allows 92 %,
            // or 460.
            d = std::max(d, used * (0.88f + 0.08f * share));
            if (AHasMetrics && M.PreferredWidth > 0)
                d = std::max(d, std::min(A, 0.7f * used + 0.3f * M.PreferredWidth));
        }
        t = std::max(m, std::min(t, d));
    }
    // 7. Presentation tables whose columns claim most of the band fill it.
    if (ATable.TableIsPresentation) {
        // The three tests stack and each can only raise t. With 600 used in a band of 580, a share
        // of 0.6 gives at least 552, 0.8 gives 576 and 0.95 gives 580.
        if (ATable.WidthPercent >= 60 || share >= 0.6f)
            t = std::max(t, std::min(A, 0.92f * used));
        if (ATable.WidthPercent >= 80 || share >= 0.8f)
            t = std::max(t, std::min(A, 0.96f * used));
        if (ATable.WidthPercent >= 95 || share >= 0.95f)
            t = std::max(t, std::min(A, used));
    }
    // A table without a width of its own, whose columns are auto or px wide, is as wide as
    // its content wants (its columns, the spacing around them and its paddings) where that
    // fits. A column with a px width wants that width (or its minimum), not its text's.
    if (!HasOwnWidth(ATable) && !ATable.TableLayoutFixed && ATable.FloatKind == mfNone && share <= 0
        && ATable.WidthIntrinsicSize.Kind == misNone && S.GridMaxWidth > 0) {
        // Spacing counts at both outer edges. Spacing 2 and side paddings of 5 make 14, so a grid
        // of 150 asks for 164.
        const float chrome = 2 * std::max(0.0f, ATable.TableCellSpacing) + std::max(0.0f, ATable.Table().TablePaddingLeft)
            + std::max(0.0f, ATable.Table().TablePaddingRight);
        // The model's width applies only when px columns are present and percent columns are not;
        // any mix with percent falls back to the grid's widest.
        const float wanted
            = S.PxWidthColumns > 0 && S.PercentWidthColumns == 0 ? S.ModelPreferredWidth : S.GridMaxWidth;
        // Here the band wins even over the minimum widths, and the 80 px floor below does not
        // apply.
        return std::min(A, std::max({ S.MinTableWidth, S.GridMinWidth + chrome, wanted + chrome }));
    }
    // 8.
    const float low = std::max({ 80.0f, S.MinTableWidth, m });
    // High can end up below low: in a band of 60 with no minimum, m 40 and u and t 50, low is 80
    // and high 50. std::clamp is undefined for such bounds, so do not swap it in.
    const float high = std::max({ S.MinTableWidth, m, std::min(A, std::max(u, t)) });
    return ClampLowFirst(t, low, high);
}

bool ShouldTableFillAvailableWidth(const THtmlLayoutBlock& ATable, const THtmlTableModel& AModel,
    const THtmlTableWidthSolution& ASolution, float A)
{
    if (!ATable.TableIsPresentation || ATable.TableLayoutFixed || ATable.FloatKind != mfNone || HasOwnWidth(ATable))
        return false;
    // Limited to two to four columns that use less than 85 % of the band; in a band of 600 that
    // means under 510.
    if (AModel.ColumnCount < 2 || AModel.ColumnCount > 4 || !(A > 0) || !(ASolution.UsedWidth < 0.85f * A))
        return false;
    bool wide = false;
    bool padded = false;
    for (const THtmlTableModelCell& modelCell : AModel.Cells) {
        const THtmlLayoutCell& cell = modelCell.Cell;
        // The continuation of a span is not a cell of its own and must not supply either sign.
        if (cell.IsSpanContinuation)
            continue;
        // A minimum width counts as well, from 180 px in a band of 600.
        if (cell.WidthPx >= 0.3f * A || cell.MinWidthPx >= 0.3f * A)
            wide = true;
        // The other sign is an unsized cell with at least 32 px of side padding and some HTML. One
        // cell can give both signs if it is wide through its minimum width.
        if (!(cell.WidthPx > 0) && !(cell.WidthPercent > 0) && cell.PaddingLeft + cell.PaddingRight >= 32
            && (!IsBlankRuleText(cell.ContentHtml) || !IsBlankRuleText(cell.NestedHtml)))
            padded = true;
    }
    return wide && padded;
}

bool TableGroupMetricsHasValues(const THtmlTableGroupMetrics& AMetrics)
{
    // Grid minimum, intrinsic width and height do not count, so metrics holding just those are
    // treated as empty.
    return AMetrics.SoftPreferredWidth > 0 || AMetrics.ContentPreferredWidth > 0 || AMetrics.PreferredWidth > 0
        || !AMetrics.ColumnWidths.empty();
}

int32_t ComputeTableColumnCount(const std::vector<THtmlLayoutCell>& ACells, int32_t ADeclaredCount)
{
    int32_t count = ADeclaredCount;
    for (const THtmlLayoutCell& cell : ACells) {
        // Summed in 64 bits so a huge index plus span cannot overflow. Index 3 with span 2 reaches
        // 5, and a span of 0 counts as 1.
        const int64_t reach = int64_t(std::max(0, cell.ColumnIndex)) + (cell.ColSpan > 0 ? cell.ColSpan : 1);
        count = std::max(count, static_cast<int32_t>(std::min<int64_t>(reach, MaxTableSolverColumns)));
    }
    return ClampTableColumnCount(count);
}

void MergeColumnWidthsMax(std::vector<float>& ATarget, const std::vector<float>& ASource)
{
    // Grown with zeros so the extra source columns win the max; a longer target keeps its tail.
    // 100, 50 merged with 80, 60, 40 gives 100, 60, 40.
    if (ATarget.size() < ASource.size())
        ATarget.resize(ASource.size(), 0);
    for (size_t i = 0; i < ASource.size(); ++i)
        ATarget[i] = std::max(ATarget[i], ASource[i]);
}

std::vector<float> ScaleWidthsToTotal(const std::vector<float>& AWidths, float ATotal)
{
    std::vector<float> result = AWidths;
    const float sum = SumColumnWidths(AWidths);
    // Without a positive total and sum there is no ratio to scale by, so the widths come back
    // unchanged.
    if (result.empty() || !(ATotal > 0) || !(sum > 0))
        return result;
    // Widths 50 and 150 scaled to 100 become 25 and 75. The 1 px floor can push the sum past the
    // total: 1 and 999 become 1 and 99.9.
    for (float& width : result)
        width = std::max(1.0f, static_cast<float>(double(width) * ATotal / sum));
    return result;
}

std::vector<float> BlendWidths(const std::vector<float>& A, const std::vector<float>& B, float AWeight)
{
    std::vector<float> result = A;
    // Lists of different lengths have no matching columns, so A is returned as it is.
    if (A.empty() || B.size() != A.size())
        return result;
    // The weight is B's part: 100 and 200 at 0.25 give 125. Weights outside 0..1 are clamped, and
    // no blended column falls below 1 px.
    const double w = std::clamp(double(AWeight), 0.0, 1.0);
    for (size_t i = 0; i < result.size(); ++i)
        result[i] = std::max(1.0f, static_cast<float>(A[i] * (1 - w) + B[i] * w));
    return result;
}

// Two decimals joined by commas without spaces: 120 and 80.5 become 120.00,80.50.
std::string FormatWidthList(const std::vector<float>& AWidths)
{
    std::string text;
    char number[32];
    for (size_t i = 0; i < AWidths.size(); ++i) {
        std::snprintf(number, sizeof number, "%.2f", AWidths[i]);
        if (i > 0)
            text += ',';
        text += number;
    }
    return text;
}

std::string CellLogText(const THtmlLayoutCell& ACell)
{
    std::string text = BuildCellPlainText(ACell);
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\t')
            c = ' ';
    // Trimmed after the replacement, so breaks at either end go too, and before the cut, so
    // leading blanks do not use up the 60 characters. Cutting by code points keeps UTF-8 sequences
    // whole.
    text = std::string(Trim(text));
    return std::string(Velmora::Core::LeftCodePoints(text, 60));
}

float MeasureCellParagraphsHeight(const THtmlLayoutCell& ACell, float AWidth)
{
    const std::string key = BuildCellParagraphsKey(ACell, AWidth);
    float cached = 0;
    if (TryGetMeasureCacheValue(key, cached))
        return cached;
    const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(ACell.Runs);
    // Returns without storing, so a cell with no paragraphs is rebuilt at each call.
    if (paragraphs.empty())
        return 0;
    const float size = ACell.FontSize > 0 ? ACell.FontSize : 13;
    // Text is laid out at no less than 24 px, whatever the column gives; the large height leaves
    // room for long text.
    const TRectF rect { 0, 0, std::max(24.0f, AWidth), 10000 };
    // The cell's declared height less its vertical paddings, held at zero when the paddings are
    // larger or no height is set.
    const float clip
        = GetCellOverflowClipHeight(ACell, std::max(0.0f, ACell.HeightPx - ACell.PaddingTop - ACell.PaddingBottom));
    float height = 0;
    // A clipped cell needs the paragraph layout that takes a clip height. That call also fills a
    // paint item, which is thrown away here; just the height is kept.
    if (clip > 0) {
        THtmlPaintItem scratch;
        LayoutTextParagraphsWithViewerMetrics(paragraphs, rect, size, ACell.FontFamily, ACell.FontColor, ACell.Align, 0,
            {}, ACell.LineHeight, clip, height, scratch, ACell.DocumentMode);
    } else {
        LayoutTextTokensForViewer(paragraphs, rect, size, ACell.FontFamily, ACell.FontColor, ACell.Align, 0, {},
            ACell.LineHeight, height, ACell.DocumentMode);
    }
    StoreMeasureCacheValue(key, height);
    return height;
}

float MeasureCellHeight(const THtmlLayoutCell& ACell, float AWidth, const THtmlBitmap* ABitmap)
{
    // Unlike the paragraph height above, nothing is cached at this level.
    return MeasureTableCellHeightWithBitmaps(*GetViewerTableCellFlowContext(), ACell, AWidth, ABitmap);
}

float ComputeCellIntrinsicMinWidth(const THtmlLayoutCell& ACell)
{
    // Calls the solver's overload that takes a context first, not itself; the argument list alone
    // tells the two apart.
    return ComputeCellIntrinsicMinWidth(*GetViewerTableIntrinsicContext(), ACell, TableMeasureLimit);
}

float ComputeCellIntrinsicPreferredWidth(const THtmlLayoutCell& ACell)
{
    return ComputeCellIntrinsicPreferredWidth(*GetViewerTableIntrinsicContext(), ACell, TableMeasureLimit);
}

THtmlTableWidthSolution SolveTableWidthsForViewer(const THtmlTableModel& AModel, const THtmlLayoutBlock& ATable,
    float AAvailableWidth)
{
    // ATable carries the width limits to apply, so a caller wanting natural widths passes a copy
    // without them, as the group metrics do for their first solve.
    return SolveTableColumnWidths(*GetViewerTableIntrinsicContext(), AModel, ATable, AAvailableWidth, TableMeasureLimit);
}

std::vector<float> SolveSeededColumnWidthsForViewer(const THtmlTableModel& AModel, float AContentWidth,
    int32_t AColumnCount, const std::vector<float>& ASeedWidths, float ACellSpacing, bool ALayoutFixed,
    bool AIsPresentation)
{
    // Takes the layout flags and spacing as plain values, so a caller can seed the columns with
    // hints or with widths from elsewhere without a table block.
    return SolveSeededColumnWidths(*GetViewerTableIntrinsicContext(), AModel, AContentWidth, AColumnCount, ASeedWidths,
        ACellSpacing, ALayoutFixed, AIsPresentation, TableMeasureLimit);
}

}
