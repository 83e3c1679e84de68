// Per-column constraints of a table: what each column's content needs (minimum), what it
// would take without wrapping (max-content) and which author widths apply (fixed,
// percentage, explicit px), from the markup's column hints and the measured cells.

#include "HtmlViewer/Layout/TableSolver.h"

#include <algorithm>
#include <cstdio>

#include "Core/Utf8.h"
#include "HtmlViewer/Text/ComponentLog.h"

namespace HtmlViewer {

// Ranks a column by the kind of width it has. A phantom column answers -1 before anything else is
// looked at, and a fixed width counts even in a column that was never seeded.
int32_t ColumnExtraWidthClass(const THtmlTableColumnConstraint& AConstraint)
{
    if (AConstraint.IsPhantom)
        return -1;
    if (AConstraint.HasFixedWidth)
        return 3;
    // This test has to precede the width tests. The last pass of BuildTableColumnConstraints
    // raises SpecifiedWidth and IntrinsicPercentWidth to the minimum, so both can be positive in a
    // column no author width has touched.
    if (!AConstraint.Seeded)
        return 0;
    if (AConstraint.PercentWidth > 0 || AConstraint.IntrinsicPercentWidth > 0)
        return 1;
    if (AConstraint.SpecifiedWidth > 0)
        return 2;
    return 0;
}

// Unlike ColumnExtraWidthClass, this ranks a px width above a percentage and looks at neither
// IsPhantom nor Seeded. A column with both 120 px and 30% answers 2.
int32_t ColumnSpanClass(const THtmlTableColumnConstraint& AConstraint)
{
    if (AConstraint.HasFixedWidth)
        return 3;
    if (AConstraint.SpecifiedWidth > 0)
        return 2;
    if (AConstraint.PercentWidth > 0 || AConstraint.IntrinsicPercentWidth > 0)
        return 1;
    return 0;
}

// Returns indices into AModel.Cells, not cells. Single-column cells come first in model order,
// then the spanning ones by growing span, so column widths are known before a wider cell is spread
// over them. Spans of 3, 1, 2, 1 give the order 1, 3, 2, 0.
std::vector<int32_t> OrderCellsBySpan(const THtmlTableModel& AModel)
{
    std::vector<int32_t> single;
    std::vector<int32_t> spanning;
    for (size_t i = 0; i < AModel.Cells.size(); ++i)
        (AModel.Cells[i].Cell.ColSpan < 2 ? single : spanning).push_back(static_cast<int32_t>(i));
    // The sort is stable, so cells of equal span keep their model order and the result does not
    // vary between runs.
    std::stable_sort(spanning.begin(), spanning.end(), [&](int32_t A, int32_t B) {
        return AModel.Cells[static_cast<size_t>(A)].Cell.ColSpan < AModel.Cells[static_cast<size_t>(B)].Cell.ColSpan;
    });
    single.insert(single.end(), spanning.begin(), spanning.end());
    return single;
}

namespace {

// The per-table parameters and the adjustments that soften presentation auto tables.
struct TTableParameters {
    // The defaults are the neutral case: with PresentationAuto false both Adjust methods return
    // their argument unchanged, and columns keep a floor of 24.
    bool PresentationAuto = false;
    float Floor = 24;
    float PercentFactor = 1;
    float SpanFactor = 1;

    float AdjustPercent(float AValue) const
    {
        return PresentationAuto && AValue > 0 ? AValue * PercentFactor : AValue;
    }
    // A width of 0 or less means none was given and passes through, so the floor cannot turn it
    // into a real width. Only spanning cells are scaled: in a three-column presentation table 200
    // px stays 200 for one column and becomes 184 across two.
    float AdjustCellPx(float AWidth, int32_t ASpan) const
    {
        if (!PresentationAuto || AWidth <= 0)
            return AWidth;
        return ASpan <= 1 ? std::max(Floor, AWidth) : std::max(Floor, AWidth * SpanFactor);
    }
};

// Softening needs both a presentation table and auto layout. More columns mean smaller factors: a
// 50% width counts as 45% with three columns, 47% with two and 48% with one.
TTableParameters ParametersFor(bool ALayoutFixed, bool AIsPresentation, int32_t AColumns)
{
    TTableParameters parameters;
    if (!AIsPresentation || ALayoutFixed)
        return parameters;
    parameters.PresentationAuto = true;
    parameters.Floor = 1;
    if (AColumns >= 3) {
        parameters.PercentFactor = 0.9f;
        parameters.SpanFactor = 0.92f;
    } else if (AColumns == 2) {
        parameters.PercentFactor = 0.94f;
        parameters.SpanFactor = 0.95f;
    } else {
        parameters.PercentFactor = 0.96f;
        parameters.SpanFactor = 0.96f;
    }
    return parameters;
}

// Turns a content-box width into the width of the whole cell. A border-box width already holds
// padding and borders, and a width of 0 or less stays as it is, so chrome alone never becomes a
// width.
float AddBoxChrome(float AWidth, float AChrome, bool ABorderBox)
{
    if (ABorderBox || AWidth <= 0)
        return AWidth;
    return AWidth + std::max(0.0f, AChrome);
}

// Looks at the cell's own image and at the images among its runs. An image with a percentage width
// follows the cell and so does not hold it open; the half pixel absorbs rounding.
bool CellHasImageWiderThan(const THtmlLayoutCell& ACell, float AWidth)
{
    if (ACell.ImageWidth > AWidth + 0.5f && ACell.ImageWidthPercent <= 0)
        return true;
    return std::any_of(ACell.Runs.begin(), ACell.Runs.end(), [&](const THtmlLayoutRun& ARun) {
        return ARun.Kind == mlrImage && ARun.Object().ImageWidth > AWidth + 0.5f
            && ARun.Object().ImageWidthPercent <= 0;
    });
}

// The widest declared width of a table in the cell's markup with the cell's padding and
// borders (0 without one): a table is never narrower than its width says, so neither is
// the cell.
float CellDeclaredTableWidth(const THtmlLayoutCell& ACell, float AChrome)
{
    // Nested markup wins over content markup when both are present; only one of the two is
    // searched.
    const std::string& html = !Velmora::Core::Trim(ACell.NestedHtml).empty() ? ACell.NestedHtml : ACell.ContentHtml;
    if (Velmora::Core::Trim(html).empty())
        return 0;
    const float declared = ExtractDeclaredTableWidth(html);
    return declared > 0 ? declared + std::max(0.0f, AChrome) : 0.0f;
}

bool CellHasTableWiderThan(const THtmlLayoutCell& ACell, float AWidth, float AChrome)
{
    return CellDeclaredTableWidth(ACell, AChrome) > AWidth + 0.5f;
}

// The hint vectors may be shorter than the column count; a column past the end counts as having no
// hint.
float HintAt(const std::vector<float>& AHints, size_t AColumn)
{
    return AColumn < AHints.size() ? AHints[AColumn] : 0.0f;
}

// Widths holds the widest explicit width found for each column, Count the number of columns that
// have one and Total their sum. The three must change together, because the promotion compares
// Count and Total with the whole table.
struct TExplicitWidthTracker {
    std::vector<float> Widths;
    int32_t Count = 0;
    double Total = 0;
};

}

// Works in passes whose order matters: markup hints seed the columns, cells add their needs,
// explicit widths that fill the table are promoted, unused columns become phantoms, and a last
// pass brings the numbers of each column into order. Percentages resolve against AAvailableWidth,
// while cells are measured against AMeasureLimit. Nearly every step only raises a value with max,
// so a later, smaller width does not undo an earlier one.
THtmlTableColumnConstraints BuildTableColumnConstraints(IHtmlTableIntrinsicContext& AContext,
    const THtmlTableModel& AModel, const std::vector<float>& AMinHints, const std::vector<float>& AMinPercentHints,
    const std::vector<float>& AWidthHints, const std::vector<float>& APercentHints, bool ALayoutFixed,
    bool AIsPresentation, float AAvailableWidth, float AMeasureLimit)
{
    const int32_t n = GetEffectiveColumnCount(AModel, 0);
    const float available = AAvailableWidth;
    const TTableParameters table = ParametersFor(ALayoutFixed, AIsPresentation, n);
    THtmlTableColumnConstraints constraints(static_cast<size_t>(n));
    // Each column starts at the table's floor. Phantom and spacer columns get a lower one after
    // the cells have been seen.
    for (THtmlTableColumnConstraint& constraint : constraints)
        constraint.LayoutMinWidthFloor = table.Floor;
    auto capToMeasure = [&](float AWidth) { return AWidth > 0 ? std::min(AMeasureLimit, AWidth) : AWidth; };

    // Hints of the markup.
    std::vector<bool> used(static_cast<size_t>(n), false);
    for (size_t c = 0; c < constraints.size(); ++c) {
        THtmlTableColumnConstraint& constraint = constraints[c];
        if (c < AMinHints.size()) {
            const float h = AMinHints[c];
            // A presentation table takes 82% of a minimum hint, so a hint of 100 asks for 82.
            constraint.MinWidth = std::max(constraint.MinWidth, table.PresentationAuto ? h * 0.82f : h);
        }
        // With 600 available a hint of 20% asks for 120, or for 108 in a three-column presentation
        // table, where it is softened to 18%.
        if (c < AMinPercentHints.size())
            constraint.MinWidth = std::max(constraint.MinWidth,
                static_cast<float>(double(available) * table.AdjustPercent(AMinPercentHints[c]) / 100.0));
        if (c < AWidthHints.size()) {
            const float h = AWidthHints[c];
            if (h > 0) {
                // The hint gives up a tenth and is held to the available width, but never falls
                // below the minimum set just above: 200 of 600 becomes 180.
                if (table.PresentationAuto)
                    constraint.MaxContentWidth
                        = std::max(constraint.MaxContentWidth, std::max(constraint.MinWidth, std::min(available, h * 0.9f)));
                else
                    constraint.MaxContentWidth = std::max(constraint.MaxContentWidth, h);
                // Only fixed layout turns a width hint into a binding width. In auto layout it
                // feeds the max-content width and marks the column as seeded.
                if (ALayoutFixed) {
                    constraint.SpecifiedWidth = std::max(constraint.SpecifiedWidth, h);
                    constraint.MinWidth = std::max(constraint.MinWidth, h);
                    constraint.FixedWidth = std::max(constraint.FixedWidth, h);
                    constraint.HasFixedWidth = true;
                }
                constraint.Seeded = true;
            }
            if (c < APercentHints.size()) {
                const float p = table.AdjustPercent(APercentHints[c]);
                constraint.PercentWidth = std::max(constraint.PercentWidth, p);
                if (available > 0)
                    constraint.IntrinsicPercentWidth
                        = std::max(constraint.IntrinsicPercentWidth, static_cast<float>(double(available) * p / 100.0));
            }
        }
        // A column with a positive hint counts as used even if no cell starts in it, which keeps
        // it from becoming a phantom.
        used[c] = HintAt(AMinHints, c) > 0 || HintAt(AMinPercentHints, c) > 0 || HintAt(AWidthHints, c) > 0
            || HintAt(APercentHints, c) > 0;
    }
    const int32_t referenceRow = GetTableReferenceRowIndex(AModel);

    TExplicitWidthTracker tracker;
    tracker.Widths.assign(static_cast<size_t>(n), 0.0f);
    // Columns whose cells of their own are all image spacers: the widest spacer, or -1
    // once a cell of other content stands there.
    std::vector<float> spacerWidths(static_cast<size_t>(n), 0.0f);

    for (int32_t cellIndex : OrderCellsBySpan(AModel)) {
        const THtmlTableModelCell& modelCell = AModel.Cells[static_cast<size_t>(cellIndex)];
        // In fixed layout the cells of the reference row alone set the columns; other rows are
        // skipped before they can contribute anything.
        if (ALayoutFixed && modelCell.RowIndex != referenceRow)
            continue;
        const THtmlLayoutCell& cell = modelCell.Cell;
        const int32_t span = std::clamp(std::max(1, cell.ColSpan), 1, MaxTableSolverColumns);
        // The clamp needs n to be at least 1. A cell placed beyond the last column is charged to
        // the last one.
        const int32_t c = std::clamp(modelCell.ColumnIndex, 0, n - 1);
        // Only the column where the cell starts is marked. A column that is merely covered by
        // spans, without a hint or a cell of its own, becomes a phantom below.
        used[static_cast<size_t>(c)] = true;
        const bool borderBox = cell.BoxSizingKind == mbxBorderBox;
        const float chrome = CellHorizontalChromeWidth(cell);
        THtmlTableColumnConstraint& column = constraints[static_cast<size_t>(c)];

        // Explicit single-column widths, for the promotion below.
        if (span == 1 && table.PresentationAuto) {
            // Tracks the width as the author gave it, without the softening factors, since the
            // promotion asks whether those widths fill the table. A px width wins over a
            // percentage.
            float a = 0;
            if (cell.WidthPx > 0)
                a = std::min(available, cell.WidthPx);
            else if (cell.WidthPercent > 0 && available > 0)
                a = std::min(available, static_cast<float>(double(available) * cell.WidthPercent / 100.0));
            float& stored = tracker.Widths[static_cast<size_t>(c)];
            if (a > 0 && a > stored) {
                if (stored <= 0)
                    ++tracker.Count;
                // Adds only the growth over the earlier width. Cells of 200 and then 250 in one
                // column leave Count at 1 and Total at 250.
                tracker.Total += double(a) - stored;
                stored = a;
            }
        }

        if (cell.MinWidthPercent > 0) {
            const float pct = table.AdjustPercent(cell.MinWidthPercent);
            DistributeSpanPercent(constraints, c, span, pct, available);
            // A border-box percentage already covers the chrome. Otherwise the chrome comes on
            // top: 20% of 600 with 10 of chrome asks for 130.
            if (!borderBox)
                DistributeSpanningWidth(constraints, c, span,
                    AddBoxChrome(static_cast<float>(double(available) * pct / 100.0), chrome, borderBox), 1);
        }

        // Fixed layout reads declared widths only and leaves the loop body before any content is
        // measured.
        if (ALayoutFixed) {
            if (cell.WidthPercent > 0) {
                DistributeSpanPercent(constraints, c, span, cell.WidthPercent, available);
                if (!borderBox)
                    DistributeSpanningWidth(constraints, c, span,
                        AddBoxChrome(static_cast<float>(double(available) * cell.WidthPercent / 100.0), chrome, borderBox), 1);
                column.Seeded = true;
            }
            if (cell.WidthPx > 0) {
                const float w = std::min(available, table.AdjustCellPx(cell.WidthPx, span));
                DistributeFixedSpanWidth(constraints, c, span, w, false, false);
                DistributeFixedSpanWidth(constraints, c, span, w, true, false);
                // A spanning cell's width is shared out by the calls above; only a single-column
                // cell can fix its column outright.
                if (span == 1) {
                    column.FixedWidth = std::max(column.FixedWidth, w);
                    column.SpecifiedWidth = std::max(column.SpecifiedWidth, w);
                    column.HasFixedWidth = true;
                }
                column.Seeded = true;
            }
            continue;
        }

        // Auto layout.
        if (span == 1) {
            // Once -1, the entry stays -1, because the test for 0 or more fails for each later
            // cell. One cell of other content therefore ends the spacer treatment for good,
            // whatever the row order.
            float& spacer = spacerWidths[static_cast<size_t>(c)];
            if (spacer >= 0 && ShowsOnlyPixelWideImage(AContext, cell))
                spacer = std::max(spacer, std::min(available, cell.ImageWidth) + chrome);
            else
                spacer = -1;
        }
        float minWidth = 0;
        float preferred = 0;
        float extendedPreferred = 0;
        // Either markup must reach 256 bytes after trimming, and the cell must have a width of its
        // own to be taken at. Without one the content still has to be measured.
        const bool largeMarkup = AIsPresentation && span == 1
            && (Velmora::Core::Trim(cell.ContentHtml).size() >= 256 || Velmora::Core::Trim(cell.NestedHtml).size() >= 256)
            && (cell.WidthPx > 0 || cell.WidthPercent > 0);
        if (largeMarkup) {
            // Long markup with an explicit width is taken at its word rather than laid out.
            const float a = cell.WidthPx > 0
                ? std::min(available, table.AdjustCellPx(cell.WidthPx, span))
                : static_cast<float>(double(available) * table.AdjustPercent(cell.WidthPercent) / 100.0);
            // The minimum comes from the author's minimum, not from the width itself: 300 px with
            // no minimum leaves just the floor of 1. A nested table declared 280 wide in a cell
            // with 20 of chrome then lifts it to 300.
            minWidth = std::max(table.Floor, std::min(a, std::max(table.Floor, cell.MinWidthPx)));
            minWidth = std::max(minWidth, std::min(available, CellDeclaredTableWidth(cell, chrome)));
            preferred = std::max(a, minWidth);
            extendedPreferred = preferred;
        } else {
            minWidth = ComputeCellIntrinsicMinWidth(AContext, cell, AMeasureLimit);
            preferred = ComputeCellIntrinsicPreferredWidth(AContext, cell, AMeasureLimit);
            // The raw width skips the shrinking that ComputeCellIntrinsicWidths applies to
            // presentation cells, so the column's max-content still knows the full unwrapped
            // width.
            extendedPreferred = std::max(preferred, ComputeCellRawPreferredWidth(AContext, cell, AMeasureLimit));
        }
        if (cell.MinWidthPx > 0)
            minWidth = std::max(minWidth, std::min(available, cell.MinWidthPx));
        bool explicitlySized = false;
        float pct = 0;
        if (cell.WidthPercent > 0) {
            pct = table.AdjustPercent(cell.WidthPercent);
            explicitlySized = true;
            DistributeSpanPercent(constraints, c, span, pct, available);
            if (!borderBox)
                DistributeSpanningWidth(
                    constraints, c, span, AddBoxChrome(static_cast<float>(double(available) * pct / 100.0), chrome, borderBox), 1);
        }
        float b = 0;
        if (cell.WidthPx > 0) {
            // Held to the measuring limit, not to the available width, and raises both preferred
            // widths so the content never asks for less than its author width.
            b = capToMeasure(table.AdjustCellPx(cell.WidthPx, span));
            explicitlySized = true;
            preferred = std::max(preferred, b);
            extendedPreferred = std::max(extendedPreferred, b);
        }
        if (table.PresentationAuto && span == 1) {
            // An explicit width lets a presentation cell's content wrap below its measured
            // minimum, unless an image in it or a table of a declared width is wider.
            if (b > 0) {
                // A measured minimum of 180 drops to 120 in a cell 120 wide; with a 150 px image
                // inside it stays at 180.
                if (!CellHasImageWiderThan(cell, b) && !CellHasTableWiderThan(cell, b, chrome))
                    minWidth = std::min(minWidth, std::max(table.Floor, b));
            } else if (pct > 0 && !cell.NoWrapText) {
                minWidth = std::min(minWidth,
                    std::max(table.Floor,
                        AddBoxChrome(static_cast<float>(double(available) * pct / 100.0), chrome, borderBox)));
            }
        }
        if (span == 1) {
            // Mode 0 carries the minimum and mode 3 the preferred width, here the extended one.
            DistributeSpanningWidth(constraints, c, span, minWidth, 0);
            DistributeSpanningWidth(constraints, c, span, extendedPreferred, 3);
        } else {
            // An explicitly sized spanning cell of a presentation table does not push its
            // content's minimum into the columns. Its preferred width is still spread below, and
            // so is a px minimum.
            if (!(table.PresentationAuto && explicitlySized)) {
                DistributeCellFragmentsOverSpan(AContext, constraints, c, span, cell, 0, false, AMeasureLimit);
                if (cell.MinWidthPercent > 0 || pct > 0)
                    DistributeCellFragmentsOverSpan(AContext, constraints, c, span, cell, 1, false, AMeasureLimit);
            }
            DistributeCellFragmentsOverSpan(AContext, constraints, c, span, cell, 3, true, AMeasureLimit);
            if (cell.MinWidthPx > 0)
                DistributeSpanningWidth(constraints, c, span, minWidth, 0);
        }
        if (cell.WidthPercent > 0)
            DistributeSpanningWidth(constraints, c, span,
                AddBoxChrome(static_cast<float>(double(available) * cell.WidthPercent / 100.0), chrome, borderBox), 1);
        if (cell.WidthPx > 0) {
            const float w = capToMeasure(table.AdjustCellPx(cell.WidthPx, span));
            if (span == 1)
                DistributeSpanningWidth(constraints, c, span, w, 2);
            DistributeSpanningWidth(constraints, c, span, w, 3);
            // Only a cell of one column can say what that column specifies; for a span the width
            // has merely been distributed.
            if (span == 1) {
                column.SpecifiedWidth = std::max(column.SpecifiedWidth, w);
                column.MaxContentWidth = std::max(column.MaxContentWidth, w);
                column.Seeded = true;
            }
        }
        // Applies only when the author gave no width, minimum or maximum. The gap of 12 leaves out
        // cells that would gain little: minimum 60 and preferred 100 specify 100, while a
        // preferred width of 70 changes nothing.
        if (span == 1 && table.PresentationAuto && cell.WidthPx <= 0 && cell.WidthPercent <= 0 && cell.MinWidthPx <= 0
            && cell.MinWidthPercent <= 0 && cell.MaxWidthPx <= 0 && cell.MaxWidthPercent <= 0
            && (AContext.IsCompactActionCell(cell) || AContext.HasCompactActionLinkChrome(cell))
            && preferred > minWidth + 12) {
            // Buttons and short link bars keep their one-line width.
            column.SpecifiedWidth = std::max(column.SpecifiedWidth, preferred);
            column.MaxContentWidth = std::max(column.MaxContentWidth, preferred);
            column.Seeded = true;
        }
    }

    // Explicit widths that nearly fill the table are taken as they stand.
    if (table.PresentationAuto && tracker.Count == n && tracker.Total > 0 && available > 0
        && (tracker.Total >= 0.94 * available || std::abs(tracker.Total - available) <= std::max(12.0, 0.04 * available))) {
        if (IsComponentLogEnabled()) {
            char line[160];
            std::snprintf(line, sizeof line, "table explicit-span promote target=%.2f total=%.2f cols=%d", double(available),
                tracker.Total, n);
            WriteComponentLog(MailHtmlLogChannel, line);
        }
        for (size_t c = 0; c < constraints.size(); ++c) {
            const float w = tracker.Widths[c];
            if (w <= 0)
                continue;
            // Restores what softening took from percentages: 50% of 600 counts as 300 here, not as
            // the 270 of a three-column table.
            constraints[c].SpecifiedWidth = std::max(constraints[c].SpecifiedWidth, w);
            constraints[c].MaxContentWidth = std::max(constraints[c].MaxContentWidth, w);
            constraints[c].Seeded = true;
        }
    }

    if (!ALayoutFixed) {
        const bool anyUsed = std::find(used.begin(), used.end(), true) != used.end();
        const bool allUsed = std::find(used.begin(), used.end(), false) == used.end();
        // If no column is used at all, none becomes a phantom, so an empty table keeps ordinary
        // columns.
        if (anyUsed && !allUsed) {
            for (size_t c = 0; c < constraints.size(); ++c) {
                if (!used[c]) {
                    constraints[c].IsPhantom = true;
                    // Without this the last pass and later readers would still see the table's
                    // floor on a column nothing stands in.
                    constraints[c].LayoutMinWidthFloor = 0;
                }
            }
        }
    }

    // A column of spacers is as narrow as its widest spacer, below the floor of columns of
    // text.
    if (!ALayoutFixed)
        for (size_t c = 0; c < constraints.size(); ++c)
            if (spacerWidths[c] > 0 && !constraints[c].IsPhantom)
                constraints[c].LayoutMinWidthFloor = std::min(constraints[c].LayoutMinWidthFloor, spacerWidths[c]);

    // Leaves each ordinary column with minimum <= specified <= max-content. The minimum has to be
    // settled first, because the other values are raised to it.
    for (THtmlTableColumnConstraint& constraint : constraints) {
        // A spacer column 8 wide gets a floor of 8 instead of 24. A floor of 0 falls back to the
        // table's.
        const float floor
            = std::min(table.Floor, constraint.LayoutMinWidthFloor > 0 ? constraint.LayoutMinWidthFloor : table.Floor);
        // Phantoms skip the floor, so one that received nothing stays at width 0.
        if (constraint.IsPhantom) {
            constraint.MinWidth = std::max(0.0f, constraint.MinWidth);
            constraint.MaxContentWidth = std::max(constraint.MinWidth, constraint.SpecifiedWidth);
            continue;
        }
        constraint.MinWidth = std::max(floor, constraint.MinWidth);
        constraint.IntrinsicPercentWidth = std::max(constraint.MinWidth, constraint.IntrinsicPercentWidth);
        constraint.SpecifiedWidth = std::max(constraint.MinWidth, constraint.SpecifiedWidth);
        constraint.MaxContentWidth = std::max({ constraint.MinWidth, constraint.SpecifiedWidth, constraint.MaxContentWidth });
        // Raising both values keeps the order intact when the fixed width exceeds what the column
        // specified.
        if (constraint.HasFixedWidth) {
            constraint.SpecifiedWidth = std::max(constraint.SpecifiedWidth, constraint.FixedWidth);
            constraint.MaxContentWidth = std::max(constraint.MaxContentWidth, constraint.FixedWidth);
        }
        if (!constraint.Seeded) {
            constraint.MinWidth = std::max(constraint.MinWidth, floor);
            // In fixed layout a column without a width of its own asks for at least an equal
            // share: 200 for each of three columns in 600.
            if (ALayoutFixed)
                constraint.MaxContentWidth = std::max(constraint.MaxContentWidth, std::max(table.Floor, available / n));
        }
    }
    return constraints;
}

}
