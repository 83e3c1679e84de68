// The table-level solve: how wide a table wants to be within the space available, and
// how wide each column is once the table's width is known.

#include "HtmlViewer/Layout/TableSolver.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"

#include <algorithm>
#include <cmath>

#include "Core/Utf8.h"

namespace HtmlViewer {

namespace {

// A width of 0 or less means not set and passes through unchanged, so chrome never turns a missing
// width into a real one. A border-box width already contains the chrome; a content-box width of
// 300 with chrome 20 becomes 320.
float AddBoxChrome(float AWidth, float AChrome, bool ABorderBox)
{
    if (ABorderBox || AWidth <= 0)
        return AWidth;
    return AWidth + std::max(0.0f, AChrome);
}

bool IsBlank(const std::string& AText)
{
    return Velmora::Core::Trim(AText).empty();
}

}

float TotalColumnWidth(const std::vector<float>& AWidths, float ACellSpacing)
{
    double sum = SumColumnWidths(AWidths);
    // An empty vector must not reach size() - 1, which would wrap around to a huge count. Three
    // columns with spacing 4 add 8; negative spacing adds nothing.
    if (AWidths.size() >= 2)
        sum += double(AWidths.size() - 1) * std::max(0.0f, ACellSpacing);
    return static_cast<float>(sum);
}

// A filled cell across all columns is required. After that one of three signs is enough: content
// in two rows, a cell that mixes text with a picture or HTML, or a row with at least two cells.
bool IsCardLikePresentationTable(const THtmlTableModel& AModel)
{
    if (AModel.Rows.size() < 2 || AModel.ColumnCount < 2)
        return false;
    auto hasContent = [](const THtmlTableModelCell& ACell) {
        const THtmlLayoutCell& c = ACell.Cell;
        return !c.Runs.empty() || !IsBlank(ACell.CellText) || !IsBlank(c.ImageUrl) || !IsBlank(c.ContentHtml)
            || !IsBlank(c.NestedHtml);
    };
    auto hasText = [](const THtmlTableModelCell& ACell) { return !ACell.Cell.Runs.empty() || !IsBlank(ACell.CellText); };
    bool banner = false;
    for (const THtmlTableModelCell& cell : AModel.Cells) {
        const THtmlLayoutCell& c = cell.Cell;
        // A ColSpan of 0 counts as 1. A lone run without cell text does not make a banner, though
        // hasContent accepts it.
        if (std::max(1, c.ColSpan) >= AModel.ColumnCount
            && (!IsBlank(cell.CellText) || c.Runs.size() > 1 || !IsBlank(c.ImageUrl) || !IsBlank(c.ContentHtml)
                || !IsBlank(c.NestedHtml)))
            banner = true;
    }
    if (!banner)
        return false;
    // Content in two different rows is enough; the first such row is all to remember.
    int32_t firstContentRow = -1;
    bool twoContentRows = false;
    for (const THtmlTableModelCell& cell : AModel.Cells) {
        if (hasContent(cell)) {
            if (firstContentRow < 0)
                firstContentRow = cell.RowIndex;
            else if (cell.RowIndex != firstContentRow)
                twoContentRows = true;
        }
        if (hasText(cell) && (!IsBlank(cell.Cell.ImageUrl) || !IsBlank(cell.Cell.ContentHtml)))
            return true;
    }
    if (twoContentRows)
        return true;
    // Reached when only the banner's row holds content: a row with two or more cells, even empty
    // ones, still makes the table card-like.
    for (size_t r = 0; r < AModel.Rows.size(); ++r)
        if (GetRowOriginCellIndexes(AModel, static_cast<int32_t>(r)).size() >= 2)
            return true;
    return false;
}

// E limits the space, the constraints and the ladder are built for E, the rungs give minimum and
// preferred widths, and these together with the block's own width settle UsedWidth. Minimum widths
// win over maximum ones, so UsedWidth can exceed AAvailableWidth.
THtmlTableWidthSolution SolveTableColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
    const THtmlLayoutBlock& ATableBlock, float AAvailableWidth, float AMeasureLimit)
{
    const THtmlLayoutBlock& block = ATableBlock;
    const float A = AAvailableWidth;
    const bool presentation = block.TableIsPresentation;
    const bool fixed = block.TableLayoutFixed;
    const float spacing = block.TableCellSpacing;
    const float chrome = HorizontalChromeOf(block);
    const bool borderBox = block.BoxSizingKind == mbxBorderBox;
    // Percentages refer to A, the space before any max-width cap, not to E. With A 600 and chrome
    // 20, 50 percent gives 320 for a content box and 300 for a border box.
    auto resolvePercent = [&](float APercent) {
        return AddBoxChrome(static_cast<float>(double(A) * APercent / 100.0), chrome, borderBox);
    };

    THtmlTableWidthSolution solution;
    // The floor comes first and the caps after it, so E can exceed a very small A, yet a max-width
    // of 50 px still brings it down to 50.
    float E = presentation ? std::max(80.0f, A) : std::max(120.0f, A);
    if (block.MaxWidthPx > 0)
        E = std::min(E, block.MaxWidthPx);
    // A percentage that resolves to 0, as it does when A is 0, must not cap E to nothing, hence
    // the second test.
    if (block.MaxWidthPercent > 0 && resolvePercent(block.MaxWidthPercent) > 0)
        E = std::min(E, resolvePercent(block.MaxWidthPercent));

    THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(AContext, AModel, block.Table().TableColumnMinHints,
        block.Table().TableColumnMinPercentHints, block.Table().TableColumnHints, block.Table().TableColumnPercentHints, fixed, presentation, E,
        AMeasureLimit);
    // Coverage is summed from the percentages as this step leaves them, so the order matters. A
    // sum of 85 percent gives coverage 0.85, which by itself makes a presentation table wide but
    // not full width.
    if (!fixed)
        NormalizeColumnPercents(constraints, E);
    double percentSum = 0;
    for (const THtmlTableColumnConstraint& c : constraints)
        percentSum += c.PercentWidth;
    const double coverage = std::clamp(percentSum / 100.0, 0.0, 1.0);

    const bool cardLike = presentation && !fixed && block.WidthPx <= 0 && block.WidthPercent <= 0
        && IsCardLikePresentationTable(AModel);
    const bool fullWidth = presentation && (block.WidthPercent >= 95 || coverage >= 0.95);
    const bool wide = presentation && (fullWidth || block.WidthPercent >= 80 || coverage >= 0.8);

    std::vector<float> minRung;
    std::vector<float> percentRung;
    std::vector<float> softRung;
    std::vector<float> maxRung;
    // The intrinsic and content widths below are derived from these rungs, so the ladder must be
    // filled first.
    BuildColumnWidthLadder(constraints, E, fixed, minRung, percentRung, softRung, maxRung);
    const std::vector<float> intrinsic = BuildIntrinsicColumnWidths(constraints, minRung);
    const std::vector<float> content = BuildContentColumnWidths(constraints, minRung, percentRung, softRung);

    solution.GridMinWidth = TotalColumnWidth(minRung, spacing);
    solution.GridMaxWidth = TotalColumnWidth(maxRung, spacing);
    // The preferred widths are capped at E but the grid widths above are not, so the grid minimum
    // can push the table past E.
    solution.IntrinsicPreferredWidth = std::min(TotalColumnWidth(intrinsic, spacing), E);
    solution.SoftPreferredWidth = std::min(TotalColumnWidth(softRung, spacing), E);
    solution.ContentPreferredWidth = std::min(TotalColumnWidth(content, spacing), E);
    // What the columns want by the table model: a column with a px width of its author that
    // width (at least its minimum), an auto column its content's widest.
    std::vector<float> wanted(constraints.size(), 0);
    solution.ModelPxColumns.assign(constraints.size(), false);
    for (size_t i = 0; i < constraints.size(); ++i) {
        const THtmlTableColumnConstraint& c = constraints[i];
        // A phantom column wants 0 and enters neither count, but TotalColumnWidth still adds a gap
        // for it.
        if (c.IsPhantom)
            continue;
        // This test comes first, so a column with both a percent and a px width counts as percent
        // and wants its widest rung.
        if (c.PercentWidth > 0) {
            ++solution.PercentWidthColumns;
        } else if (c.HasFixedWidth || c.Seeded) {
            ++solution.PxWidthColumns;
            solution.ModelPxColumns[i] = true;
            // A col element's width is the column's hint; a cell's is its specified width.
            const float hint = i < block.Table().TableColumnHints.size() ? block.Table().TableColumnHints[i] : 0.0f;
            // A fixed width beats the column hint, and the hint beats the specified width. A hint
            // of 120 over a minimum rung of 150 ends up as 150.
            const float px = c.HasFixedWidth ? c.FixedWidth : hint > 0 ? hint : c.SpecifiedWidth;
            wanted[i] = std::max(px, i < minRung.size() ? minRung[i] : 0.0f);
            continue;
        }
        wanted[i] = i < maxRung.size() ? maxRung[i] : 0;
    }
    solution.ModelPreferredWidth = TotalColumnWidth(wanted, spacing);
    solution.ModelColumnWidths = std::move(wanted);

    solution.MinTableWidth = solution.GridMinWidth;
    if (block.MinWidthPercent > 0 && resolvePercent(block.MinWidthPercent) > 0)
        solution.MinTableWidth = std::max(solution.MinTableWidth, resolvePercent(block.MinWidthPercent));
    if (block.MinWidthPx > 0)
        solution.MinTableWidth = std::max(solution.MinTableWidth, block.MinWidthPx);

    float explicitWidth = 0;
    // A percent width wins over a px width. If it resolves to 0, the table is sized as if it had
    // no width at all.
    if (block.WidthPercent > 0)
        explicitWidth = resolvePercent(block.WidthPercent);
    else if (block.WidthPx > 0)
        explicitWidth = block.WidthPx;
    if (explicitWidth > 0) {
        solution.UsedWidth = std::max(explicitWidth, solution.MinTableWidth);
    } else if (fixed) {
        solution.UsedWidth = std::max(std::min(solution.GridMaxWidth, A), solution.MinTableWidth);
    } else {
        // Auto columns are those without an author width of any kind. Once the
        // constraints are normalised every used column carries a specified and a
        // percent-min width of at least its minimum, so an author's px width shows as
        // Seeded there (phantom columns keep their zeros and count as auto).
        int32_t autoColumns = 0;
        for (const THtmlTableColumnConstraint& c : constraints)
            if (!c.HasFixedWidth && !c.Seeded && c.PercentWidth <= 0)
                ++autoColumns;
        const double f = double(autoColumns) / std::max<size_t>(1, constraints.size());
        const double Q = std::max(solution.SoftPreferredWidth, solution.IntrinsicPreferredWidth);
        // The more auto columns, the closer R moves from Q to the content width. With Q 300 and
        // content 500, half the columns auto gives a factor of 0.625 and R 425; all auto gives
        // 500, none gives 350.
        double R = Q + (double(solution.ContentPreferredWidth) - Q) * (0.75 * f + 0.25);
        // From here on R is only raised. With E 600 and coverage 0.5 this step asks for at least
        // 0.87 of E, which is 522.
        if (presentation && coverage > 0)
            R = std::max(R, double(E) * (0.78 + 0.18 * coverage));
        if (wide)
            R = std::max(R, double(E) * (0.9 + 0.08 * coverage));
        if (fullWidth)
            R = std::max(R, double(E));
        // Nine tenths of the way from Q to the content width: 480 for Q 300 and content 500.
        if (cardLike && solution.ContentPreferredWidth > Q)
            R = std::max(R, Q + 0.9 * (double(solution.ContentPreferredWidth) - Q));
        // R falls below Q when the content width does, so Q is the lower bound. The minimum is
        // applied last and therefore wins over A.
        solution.UsedWidth = std::max(solution.MinTableWidth, static_cast<float>(std::min(double(A), std::max(Q, R))));
    }

    if (block.MaxWidthPx > 0)
        solution.UsedWidth = std::min(solution.UsedWidth, block.MaxWidthPx);
    if (block.MaxWidthPercent > 0)
        solution.UsedWidth = std::min(solution.UsedWidth, resolvePercent(block.MaxWidthPercent));
    // Brings back the minimum after the caps: minimum 400 with max-width 300 ends at 400. An
    // explicit width of 800 in 600 available is cut to 600 unless the minimum is larger.
    solution.UsedWidth = ClampLowFirst(solution.UsedWidth, solution.MinTableWidth, std::max(solution.MinTableWidth, A));

    // Wide presentation tables grow toward the available width even past a max-width cap,
    // unless their width is given in pixels: a cell of width 100 % in a table of 612 px
    // takes what the table's other columns leave of its 612 px.
    const bool pixelWidth = block.WidthPx > 0 && block.WidthPercent <= 0;
    // This also reaches tables with an explicit percent width: 80 percent of 600 is 480, but with
    // E 600 and coverage 0 the table grows to 552.
    if (wide && !pixelWidth)
        solution.UsedWidth = std::max(solution.UsedWidth, std::min(A, static_cast<float>(E * (0.92 + 0.06 * coverage))));
    if (fullWidth && !pixelWidth)
        solution.UsedWidth = std::max(solution.UsedWidth, std::min(A, E));

    // The signed 64-bit subtraction keeps a table without columns at zero gaps instead of wrapping
    // around.
    const double gaps = double(std::max<int64_t>(0, int64_t(constraints.size()) - 1)) * std::max(0.0f, spacing);
    solution.ColumnAreaWidth = static_cast<float>(std::max(80.0, double(solution.UsedWidth) - gaps));
    return solution;
}

// Seeds that cover every column and nearly fill the width are just scaled. Otherwise the
// table-level solve finds the column area, and the constraints are rebuilt and resolved for that
// area.
std::vector<float> SolveSeededColumnWidths(IHtmlTableIntrinsicContext& AContext, const THtmlTableModel& AModel,
    float AContentWidth, int32_t AColumnCountHint, const std::vector<float>& ASeedWidths, float ACellSpacing,
    bool ALayoutFixed, bool AIsPresentation, float AMeasureLimit)
{
    // n is never below the seed count, so the size test further down passes only when there is
    // exactly one seed per column.
    const int32_t n = std::max(GetEffectiveColumnCount(AModel, AColumnCountHint), static_cast<int32_t>(ASeedWidths.size()));
    const double W = AContentWidth;
    const double area = std::max(0.0, W - double(std::max(0, n - 1)) * std::max(0.0f, ACellSpacing));
    const double tolerance = std::max(4.0, 0.04 * area);

    // Seeds that nearly fit are scaled to fit exactly; nothing is measured.
    if (n > 0 && ASeedWidths.size() >= static_cast<size_t>(n) && W > 0) {
        double sum = 0;
        bool allPositive = true;
        for (int32_t i = 0; i < n; ++i) {
            allPositive = allPositive && ASeedWidths[static_cast<size_t>(i)] > 0;
            sum += ASeedWidths[static_cast<size_t>(i)];
        }
        // Seeds 200 and 390 for an area of 600 miss by 10, within the tolerance of 24, and become
        // about 203.4 and 396.6. A seed of 0 rules this path out.
        if (allPositive && sum > 0 && std::abs(sum - area) <= tolerance) {
            std::vector<float> result(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                result[static_cast<size_t>(i)]
                    = static_cast<float>(std::max(1.0, double(ASeedWidths[static_cast<size_t>(i)]) * area / sum));
            return result;
        }
    }

    THtmlLayoutBlock substitute;
    substitute.MutableTable().TableColumnMinHints = AModel.ColumnMinHints;
    substitute.MutableTable().TableColumnMinPercentHints = AModel.ColumnMinPercentHints;
    substitute.MutableTable().TableColumnPercentHints = AModel.ColumnPercentHints;
    substitute.MutableTable().TableColumnHints = ASeedWidths;
    substitute.TableCellSpacing = ACellSpacing;
    substitute.TableLayoutFixed = ALayoutFixed;
    substitute.TableIsPresentation = AIsPresentation;
    // A positive px width takes the explicit branch of SolveTableColumnWidths and turns off its
    // growth of wide presentation tables.
    substitute.WidthPx = AContentWidth;
    const THtmlTableWidthSolution solution
        = SolveTableColumnWidths(AContext, AModel, substitute, AContentWidth, AMeasureLimit);
    float target = std::min(AContentWidth, solution.ColumnAreaWidth);
    // A content width of 0 falls back to the solved column area, which is at least 80.
    if (target <= 0)
        target = std::max(0.0f, solution.ColumnAreaWidth);
    std::vector<float> seeds(static_cast<size_t>(n), 0.0f);
    for (size_t i = 0; i < seeds.size() && i < ASeedWidths.size(); ++i)
        seeds[i] = ASeedWidths[i];
    // Built anew rather than reused, because the width to fill is now target, with the spacing
    // already taken out.
    const THtmlTableColumnConstraints constraints = BuildTableColumnConstraints(AContext, AModel, AModel.ColumnMinHints,
        AModel.ColumnMinPercentHints, seeds, AModel.ColumnPercentHints, ALayoutFixed, AIsPresentation, target,
        AMeasureLimit);
    return ResolveColumnWidths(constraints, target, ALayoutFixed);
}

}
