/*
 * Answers size and position queries for one grid item by laying out its whole container and
 * keeping the boxes in the block tree, so that siblings asking with the same content rectangle
 * share one result. The layout runs strictly forward: the column count fixes the occupancy matrix,
 * placement yields the row count, column sizes come from item widths, row sizes from item heights
 * at those column widths, and positions from both. Template areas are parsed first, because they
 * add columns and rows and supply start cells. Free space is spread over columns and rows by the
 * same routine, whose effective gap then replaces the plain one when positions are computed.
 */
#include "HtmlViewer/Layout/KernelGrid.h"

#include <algorithm>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelGridTracks.h"
#include "HtmlViewer/Layout/KernelMeasure.h"

namespace HtmlViewer {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

namespace {

    // Negative margins count as 0 throughout grid sizing, so an item's outer size is never smaller
    // than its own box.
    double GridMargin(float AValue) { return std::max(0.0, double(AValue)); }

    // Bounds a line number or span from above only. Zero and negative values pass through
    // unchanged, and the callers' tests for values below 1 then treat them as auto.
    int64_t LineValue(int32_t AValue) { return std::min<int64_t>(AValue, MaxGridLineNumber); }

    // grid-*-start, grid-*-end and span of one axis: start (1-based, 0 or less = auto)
    // and span (at least 1), both bounded.
    void ResolveGridItemLines(int32_t AStart, int32_t AEnd, bool AEndIsSpan, int32_t ASpan, int64_t& AStartLine,
        int64_t& ASpanCount)
    {
        // Start 2 with end 5 gives span 3; an auto start with end 4 and span 2 gives start 2. When
        // the end is itself a span, it replaces ASpan and leaves the start alone.
        AStartLine = LineValue(AStart);
        ASpanCount = std::max<int64_t>(1, LineValue(ASpan));
        const int64_t end = LineValue(AEnd);
        if (end > 0) {
            if (AEndIsSpan)
                ASpanCount = end;
            else if (AStartLine < 1)
                AStartLine = std::max<int64_t>(1, end - ASpanCount);
            else
                ASpanCount = std::max<int64_t>(1, end - AStartLine);
        }
    }

    // Where one child landed. The area may reach past the last column or row, because line numbers
    // and track counts have separate limits and a search may end without a fit, so the sizing and
    // position steps clip it.
    struct TGridItem {
        int32_t Block = -1;
        int64_t Column = 0, Row = 0; // 0-based start cell
        int64_t ColumnSpan = 1, RowSpan = 1;
    };

    // Occupancy flags, one per column, row by row; grows by rows on demand and never
    // beyond MaxGridOccupancyCells. Counts its work against the placement budget.
    class TOccupancy {
    public:
        explicit TOccupancy(int32_t AColumns)
            : FColumns(AColumns)
        {
        }

        int64_t Steps = 0;
        // The budget belongs to the container's whole placement, not to one item. Once it is
        // spent, the remaining items take their start cell without a search.
        bool BudgetLeft() const { return Steps < MaxGridPlacementSteps; }

        // Makes rows 0 to ARows - 1 readable. On false the matrix keeps its earlier size, so
        // callers must not touch cells at or beyond FRows.
        bool Ensure(int64_t ARows)
        {
            if (ARows <= FRows)
                return true;
            if (ARows * FColumns > MaxGridOccupancyCells)
                return false;
            // Cells are stored row by row with a fixed column count, so adding rows at the end
            // leaves the index r * FColumns + c of existing cells valid.
            FCells.resize(static_cast<size_t>(ARows * FColumns), 0);
            FRowFill.resize(static_cast<size_t>(ARows), 0);
            FRows = ARows;
            return true;
        }

        bool CanPlace(int64_t AColumn, int64_t ARow, int64_t ASpan, int64_t ARowSpan)
        {
            // The call itself costs a step, so candidates rejected before any cell is read also
            // use up the budget.
            ++Steps;
            // Growing comes before the cell loop, which reads rows up to ARow + ARowSpan without a
            // further check.
            if (ARow < 0 || !Ensure(ARow + ARowSpan))
                return false;
            // Without this test, a span over the right edge would read the first cells of the next
            // row.
            if (AColumn < 0 || AColumn + ASpan > FColumns)
                return false;
            for (int64_t r = ARow; r < ARow + ARowSpan; ++r)
                for (int64_t c = AColumn; c < AColumn + ASpan; ++c) {
                    ++Steps;
                    if (FCells[static_cast<size_t>(r * FColumns + c)])
                        return false;
                }
            return true;
        }

        // Marks the cells of the area that lie inside the matrix (while the budget
        // lasts: once it is spent, placement no longer looks at the matrix).
        void Occupy(int64_t AColumn, int64_t ARow, int64_t ASpan, int64_t ARowSpan)
        {
            if (!BudgetLeft())
                return;
            const int64_t firstColumn = std::max<int64_t>(0, AColumn);
            const int64_t lastColumn = std::min<int64_t>(FColumns, AColumn + ASpan);
            // The result is not needed here: if the matrix could not grow, the limit by FRows
            // below keeps the loop inside the rows that exist.
            Ensure(ARow + ARowSpan);
            const int64_t lastRow = std::min(FRows, ARow + ARowSpan);
            for (int64_t r = std::max<int64_t>(0, ARow); r < lastRow; ++r)
                for (int64_t c = firstColumn; c < lastColumn; ++c) {
                    ++Steps;
                    uint8_t& cell = FCells[static_cast<size_t>(r * FColumns + c)];
                    // Areas can overlap, so a cell is counted only the first time it is taken.
                    // Counting it twice would make a row look full while it still has a free cell.
                    if (!cell) {
                        cell = 1;
                        ++FRowFill[static_cast<size_t>(r)];
                    }
                }
        }

        // The first row with a free cell: rows above it cannot take any item.
        int64_t FirstOpenRow()
        {
            // The mark only moves forward, which holds because cells are never freed. Over the
            // whole placement this loop therefore passes each row at most once.
            while (FFirstOpen < FRows && FRowFill[static_cast<size_t>(FFirstOpen)] >= FColumns)
                ++FFirstOpen;
            return FFirstOpen;
        }

    private:
        int64_t FColumns;
        int64_t FRows = 0;
        int64_t FFirstOpen = 0;
        std::vector<uint8_t> FCells;
        // Number of taken cells per row, kept in step with FCells so that a full row is recognized
        // without scanning it.
        std::vector<int32_t> FRowFill;
    };

    // Moves to the next candidate cell: down and then right for column flow, right and then down
    // otherwise. With 3 columns and span 2, the step from column 1 reaches column 2, where 2 + 2
    // exceeds 3, so it wraps to column 0 of the next row.
    void AdvanceGridCursor(THtmlGridAutoFlowKind AFlow, int64_t AColumns, int64_t& AColumn, int64_t& ARow, int64_t ASpan,
        int64_t ARowSpan, int64_t ARowLimit)
    {
        if (AFlow == mgafColumn) {
            ++ARow;
            if (ARow + ARowSpan > std::max<int64_t>(1, ARowLimit)) {
                ARow = 0;
                ++AColumn;
            }
        } else {
            ++AColumn;
            if (AColumn + ASpan > AColumns) {
                AColumn = 0;
                ++ARow;
            }
        }
    }

    THtmlFlexAlignItemsKind ResolveGridJustifySelf(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem)
    {
        return AItem.HasGridJustifySelf ? AItem.GridJustifySelf : AContainer.GridJustifyItems;
    }

    THtmlFlexAlignItemsKind ResolveGridAlignSelf(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem)
    {
        return AItem.HasFlexAlignSelf ? AItem.FlexAlignSelf : AContainer.FlexAlignItems;
    }

    // Size of the columns (or rows) from AStart over ASpan tracks that lie inside the
    // grid, joined by AGap.
    double SpanExtent(const std::vector<float>& ASizes, int64_t AStart, int64_t ASpan, double AGap)
    {
        double extent = 0;
        // A separate flag rather than a test for extent above 0: a leading track of size 0 must
        // still be followed by a gap.
        bool first = true;
        for (int64_t k = std::max<int64_t>(0, AStart); k < AStart + ASpan && k < static_cast<int64_t>(ASizes.size()); ++k) {
            if (!first)
                extent += AGap;
            extent += ASizes[static_cast<size_t>(k)];
            first = false;
        }
        return extent;
    }

    std::vector<THtmlKernelItemBox> LayOutGridContainer(THtmlKernelBlockTree& ATree, int32_t AContainer,
        const THtmlRectF& ARect)
    {
        // Counts container layouts, not item queries, as this function runs only when no stored
        // layout matches.
        KernelCounters::CountGridLayout();
        const THtmlLayoutBlock& container = ATree.Blocks[AContainer];
        const std::vector<int32_t>& children = ATree.Children[AContainer];
        // A gap of 0 counts as not set: columns then use FlexGap, and rows use the resolved column
        // gap. With GridColumnGap 12 and GridRowGap 0, both gaps are 12.
        const double cg = container.GridColumnGap > 0 ? double(container.GridColumnGap) : std::max(0.0, double(container.FlexGap));
        const double rg = container.GridRowGap > 0 ? double(container.GridRowGap) : cg;
        const double contentWidth = double(ARect.Right) - ARect.Left;
        const double contentHeight = double(ARect.Bottom) - ARect.Top;
        const THtmlGridAreas areas = ParseGridTemplateAreas(container.GridTemplateAreasText);
        const int32_t hint = std::max(1, static_cast<int32_t>(children.size()));

        // 4. Column count.
        std::vector<TGridItem> items(children.size());
        int64_t columns = static_cast<int64_t>(ExpandGridTrackList(container.GridTemplateColumnsText,
            static_cast<float>(std::max(1.0, contentWidth)), static_cast<float>(cg), hint)
                                                   .size());
        columns = std::max<int64_t>(columns, areas.ColumnCount);
        // Explicit lines can widen the grid beyond its template: start 3 with span 2 needs 4
        // columns. This must be settled before placement, because the occupancy matrix cannot gain
        // columns later.
        for (size_t k = 0; k < children.size(); ++k) {
            const THtmlLayoutBlock& item = ATree.Blocks[children[k]];
            int64_t s, n;
            ResolveGridItemLines(item.GridColumnStart, item.GridColumnEnd, item.GridColumnEndIsSpan, item.GridColumnSpan, s, n);
            columns = std::max<int64_t>(columns, std::max<int64_t>(1, s + n - 1));
        }
        columns = std::clamp<int64_t>(columns, 1, MaxGridColumns);

        // 5. Placement.
        TOccupancy occupancy(static_cast<int32_t>(columns));
        // Bounds the cells tried for one item. With 12 columns and 10 children it is 140; small
        // grids get 64.
        const int64_t searchLimit = std::max<int64_t>(64, (columns + 2) * static_cast<int64_t>(children.size()));
        const THtmlGridAutoFlowKind flow = container.GridAutoFlow;
        const bool dense = container.GridAutoFlowDense;
        int64_t cursorColumn = 0, cursorRow = 0, largestRowEnd = 0;
        for (size_t k = 0; k < children.size(); ++k) {
            const THtmlLayoutBlock& block = ATree.Blocks[children[k]];
            TGridItem& item = items[k];
            item.Block = children[k];
            int64_t s, n, t, m;
            ResolveGridItemLines(block.GridColumnStart, block.GridColumnEnd, block.GridColumnEndIsSpan, block.GridColumnSpan, s, n);
            ResolveGridItemLines(block.GridRowStart, block.GridRowEnd, block.GridRowEndIsSpan, block.GridRowSpan, t, m);

            // The cell the search starts from: the explicit line turned 0-based, else the origin
            // for a dense search, else the cursor left by the previous item.
            int64_t column = s >= 1 ? s - 1 : (dense ? 0 : std::max<int64_t>(0, cursorColumn));
            int64_t row = t >= 1 ? t - 1 : ((dense && flow != mgafColumn) ? 0 : std::max<int64_t>(0, cursorRow));
            int32_t area = -1;
            std::string areaName = AsciiLowerCase(Trim(block.GridAreaName));
            if (!areaName.empty())
                area = FindGridArea(areas, areaName);
            if (area >= 0) {
                const THtmlGridArea& a = areas.Areas[area];
                // A named area fills in only the axes without an explicit start, and its span
                // applies only when the item has no larger span of its own. An item with a row
                // start but no column start thus takes just its columns from the area.
                if (s < 1) {
                    column = std::max<int64_t>(0, LineValue(a.ColumnStart) - 1);
                    if (n <= 1)
                        n = std::max<int64_t>(1, LineValue(a.ColumnSpan));
                }
                if (t < 1) {
                    row = std::max<int64_t>(0, LineValue(a.RowStart) - 1);
                    if (m <= 1)
                        m = std::max<int64_t>(1, LineValue(a.RowSpan));
                }
            }
            // Rows above the first open row are full: a dense search from the top would
            // only step through them.
            if (dense && flow == mgafRow && s < 1 && t < 1 && area < 0)
                row = std::max(row, occupancy.FirstOpenRow());

            // The loop ends at a free area, at the search limit or when the budget is spent. In
            // the last two cases the item still takes the current cell, so it may overlap others
            // or lie outside the columns.
            for (int64_t advances = 0; advances < searchLimit && occupancy.BudgetLeft()
                 && !occupancy.CanPlace(column, row, n, m);
                 ++advances)
                AdvanceGridCursor(flow, columns, column, row, n, m, std::max<int64_t>(1, largestRowEnd + m + 1));

            occupancy.Occupy(column, row, n, m);
            item.Column = column;
            item.Row = row;
            item.ColumnSpan = n;
            item.RowSpan = m;
            // Rows that placement reaches, limited to MaxGridRows. This becomes the least row
            // count in step 6.
            largestRowEnd = std::min<int64_t>(MaxGridRows, std::max(largestRowEnd, row + m));
            // The cursor continues from this item even when its cell came from explicit lines or
            // an area. The wrap test uses this item's spans; whether the next item fits is decided
            // by CanPlace.
            cursorColumn = column;
            cursorRow = row;
            AdvanceGridCursor(flow, columns, cursorColumn, cursorRow, n, m, std::max<int64_t>(1, largestRowEnd));
        }
        KernelCounters::CountGridPlacementSteps(static_cast<uint64_t>(occupancy.Steps));

        // 6. Row count.
        int64_t rows = std::max<int64_t>(1, largestRowEnd);
        rows = std::max<int64_t>(rows,
            static_cast<int64_t>(ExpandGridTrackList(container.GridTemplateRowsText,
                static_cast<float>(std::max(1.0, contentHeight)), static_cast<float>(rg), static_cast<int32_t>(rows))
                                     .size()));
        rows = std::clamp<int64_t>(std::max<int64_t>(rows, std::max(1, areas.RowCount)), 1, MaxGridRows);

        // 7. Column sizes from the items' min-content and max-content widths.
        const float measureWidth = static_cast<float>(std::max(24.0, contentWidth));
        std::vector<float> minShares(static_cast<size_t>(columns), 0), maxShares(static_cast<size_t>(columns), 0);
        for (const TGridItem& item : items) {
            const THtmlLayoutBlock& block = ATree.Blocks[item.Block];
            const double margins = GridMargin(block.MarginLeft) + GridMargin(block.MarginRight);
            const double minWidth = EstimateMinContentWidth(block, measureWidth) + margins;
            const double maxWidth = EstimateMaxContentWidth(block, measureWidth) + margins;
            const double n = static_cast<double>(item.ColumnSpan);
            // Inner gaps carry part of a spanning item, so they come off before dividing: 210 wide
            // over 2 columns with a gap of 10 asks 100 of each. Each column keeps the largest
            // share asked of it.
            const float minShare = static_cast<float>(std::max(0.0, minWidth - cg * (n - 1)) / n);
            const float maxShare = static_cast<float>(std::max(0.0, maxWidth - cg * (n - 1)) / n);
            for (int64_t c = std::max<int64_t>(0, item.Column); c < item.Column + item.ColumnSpan && c < columns; ++c) {
                minShares[static_cast<size_t>(c)] = std::max(minShares[static_cast<size_t>(c)], minShare);
                maxShares[static_cast<size_t>(c)] = std::max(maxShares[static_cast<size_t>(c)], maxShare);
            }
        }
        std::vector<float> columnSizes = ResolveGridTrackSizes(container.GridTemplateColumnsText,
            static_cast<float>(std::max(1.0, contentWidth)), static_cast<float>(cg), static_cast<int32_t>(columns),
            container.GridAutoColumnsText, minShares, maxShares);
        // Position code indexes columnSizes up to columns - 1, so the vector must have exactly
        // that length; tracks the resolver did not return become 1 wide.
        columnSizes.resize(static_cast<size_t>(columns), 1.0f);
        // The plain gaps are part of the used size, so what DistributeGridContent finds left over
        // is purely free space.
        double usedWidth = cg * double(columns - 1);
        for (float size : columnSizes)
            usedWidth += size;
        float columnOffset = 0, columnGap = 0;
        DistributeGridContent(container.FlexJustify, static_cast<int32_t>(columns),
            static_cast<float>(std::max(1.0, contentWidth)), static_cast<float>(usedWidth), static_cast<float>(cg),
            columnOffset, columnGap);

        // 8. Row sizes from the items' heights at their spanned widths.
        std::vector<float> rowSizes(static_cast<size_t>(rows), 0);
        // Needs final column sizes, since an item's height depends on the width it wraps at.
        // Moving row sizing ahead of step 7 would measure against unset columns.
        auto itemHeightAt = [&](const TGridItem& AItem, double AGap) {
            const THtmlLayoutBlock& block = ATree.Blocks[AItem.Block];
            const double span = SpanExtent(columnSizes, AItem.Column, AItem.ColumnSpan, AGap);
            const float width = std::max(1.0f, ResolveUsedWidth(block, static_cast<float>(std::max(1.0, span)),
                                                   ShrinkToFitWhen(!HasExplicitWidthConstraint(block))));
            return double(EstimateBlockHeight(ATree, AItem.Block, block, width));
        };
        auto forRows = [&](const TGridItem& AItem, auto&& AVisit) {
            for (int64_t r = std::max<int64_t>(0, AItem.Row); r < AItem.Row + AItem.RowSpan && r < rows; ++r)
                AVisit(static_cast<size_t>(r));
        };
        for (const TGridItem& item : items) {
            // An item's height is split evenly over its rows: 90 over 3 rows asks 30 of each.
            const float share = static_cast<float>(itemHeightAt(item, columnGap) / double(item.RowSpan));
            forRows(item, [&](size_t r) { rowSizes[r] = std::max(rowSizes[r], share); });
        }
        if (!Trim(container.GridTemplateRowsText).empty()) {
            std::vector<float> contributions(static_cast<size_t>(rows), 0);
            for (const TGridItem& item : items) {
                const THtmlLayoutBlock& block = ATree.Blocks[item.Block];
                const double height = itemHeightAt(item, cg) + GridMargin(block.MarginTop) + GridMargin(block.MarginBottom);
                const float share = static_cast<float>(height / double(item.RowSpan));
                forRows(item, [&](size_t r) { contributions[r] = std::max(contributions[r], share); });
            }
            std::vector<float> resolved = ResolveGridTrackSizes(container.GridTemplateRowsText,
                static_cast<float>(std::max(1.0, contentHeight)), static_cast<float>(rg), static_cast<int32_t>(rows),
                container.GridAutoRowsText, contributions, contributions);
            // The row template can raise a row above the share measured from its items, but not
            // lower it.
            for (size_t r = 0; r < rowSizes.size() && r < resolved.size(); ++r)
                rowSizes[r] = std::max(rowSizes[r], resolved[r]);
        }
        double usedHeight = rg * double(rows - 1);
        for (float size : rowSizes)
            usedHeight += size;
        float rowOffset = 0, rowGap = 0;
        DistributeGridContent(container.GridAlignContent, static_cast<int32_t>(rows),
            static_cast<float>(std::max(1.0, contentHeight)), static_cast<float>(usedHeight), static_cast<float>(rg),
            rowOffset, rowGap);

        // 10. Positions.
        std::vector<double> columnEnds(columnSizes.size()), rowEnds(rowSizes.size());
        // Running end offsets, so a start is found without summing again. Sizes 100 and 50 with
        // gap 10 end at 100 and 160, and column 1 starts at 110.
        for (size_t c = 0; c < columnSizes.size(); ++c)
            columnEnds[c] = (c == 0 ? 0.0 : columnEnds[c - 1] + columnGap) + columnSizes[c];
        for (size_t r = 0; r < rowSizes.size(); ++r)
            rowEnds[r] = (r == 0 ? 0.0 : rowEnds[r - 1] + rowGap) + rowSizes[r];

        std::vector<THtmlKernelItemBox> result(children.size());
        for (size_t k = 0; k < items.size(); ++k) {
            const TGridItem& item = items[k];
            const THtmlLayoutBlock& block = ATree.Blocks[item.Block];
            // An item placed partly or wholly outside the columns (or rows) is drawn from
            // the last track it can reach.
            const int64_t c = std::clamp<int64_t>(item.Column, 0, columns - 1);
            const int64_t r = std::clamp<int64_t>(item.Row, 0, rows - 1);
            double x = double(ARect.Left) + columnOffset + (c > 0 ? columnEnds[c - 1] + columnGap : 0.0);
            double y = double(ARect.Top) + rowOffset + (r > 0 ? rowEnds[r - 1] + rowGap : 0.0);
            // The span is recounted from the clamped track, so the area still ends where the item
            // did. SpanExtent drops whatever lies beyond the last track.
            const double areaWidth = SpanExtent(columnSizes, c, std::max<int64_t>(1, item.Column + item.ColumnSpan - c), columnGap);
            const double areaHeight = SpanExtent(rowSizes, r, std::max<int64_t>(1, item.Row + item.RowSpan - r), rowGap);
            const double ml = GridMargin(block.MarginLeft), mr = GridMargin(block.MarginRight);
            const double mt = GridMargin(block.MarginTop), mb = GridMargin(block.MarginBottom);
            const THtmlFlexAlignItemsKind justify = ResolveGridJustifySelf(container, block);
            const THtmlFlexAlignItemsKind align = ResolveGridAlignSelf(container, block);
            const bool explicitWidth = HasExplicitWidthConstraint(block);
            double width;
            // Only a stretched item without an explicit width fills its area less margins; other
            // items get their used width.
            if (justify != mfaStretch || explicitWidth)
                width = std::max(1.0f, ResolveUsedWidth(block, static_cast<float>(areaWidth), ShrinkToFitWhen(!explicitWidth)));
            else
                width = std::max(1.0, areaWidth - ml - mr);
            // Measured after the width is final, because the content wraps at that width.
            // Stretching may then replace the result, unless the item has an explicit height.
            double height = EstimateBlockHeight(ATree, item.Block, block, static_cast<float>(width));
            if (align == mfaStretch && !HasExplicitHeightConstraint(block))
                height = std::max(1.0, areaHeight - mt - mb);
            const double outerWidth = width + ml + mr, outerHeight = height + mt + mb;
            // In an area 200 wide, an item 100 wide with margins 10 and 30 has outer width 140, so
            // centering shifts it by 30 and the left margin by 10 more. An item larger than its
            // area gets no shift and overflows at the end side.
            if (justify == mfaCenter)
                x += std::max(0.0, (areaWidth - outerWidth) * 0.5);
            else if (justify == mfaEnd)
                x += std::max(0.0, areaWidth - outerWidth);
            x += ml;
            if (align == mfaCenter)
                y += std::max(0.0, (areaHeight - outerHeight) * 0.5);
            else if (align == mfaEnd)
                y += std::max(0.0, areaHeight - outerHeight);
            y += mt;
            // Stored by child ordinal, the index LayoutGridItem reads with.
            THtmlKernelItemBox& box = result[static_cast<size_t>(ATree.ChildOrdinals[item.Block])];
            box.Width = static_cast<float>(width);
            box.Height = static_cast<float>(height);
            box.X = static_cast<float>(x);
            box.Y = static_cast<float>(y);
        }
        return result;
    }

}

// Each quoted string with at least one name is a row. The rows "a a b" and "c c b" give 3 columns
// and 2 rows, with a at column 1 spanning 2 and b at column 3 spanning both rows. Lines are
// 1-based.
THtmlGridAreas ParseGridTemplateAreas(std::string_view AText)
{
    THtmlGridAreas result;
    if (Trim(AText).empty())
        return result;
    std::unordered_map<std::string, int32_t>& index = result.Index;
    auto addCell = [&](const std::string& AName, int32_t AColumn, int32_t ARow) {
        // A dot still takes up a column in its row, since the caller counts names before this
        // test, but it creates no area.
        if (AName.empty() || AName == ".")
            return;
        auto found = index.find(AName);
        if (found == index.end()) {
            index.emplace(AName, static_cast<int32_t>(result.Areas.size()));
            result.Areas.push_back({ AName, AColumn, 1, ARow, 1 });
            return;
        }
        THtmlGridArea& area = result.Areas[found->second];
        // Right and bottom edges are taken from the old start and span, so they must be computed
        // before the start moves. The area grows to the rectangle around all cells of its name,
        // even if these do not form one.
        int32_t right = std::max(area.ColumnStart + area.ColumnSpan - 1, AColumn);
        int32_t bottom = std::max(area.RowStart + area.RowSpan - 1, ARow);
        area.ColumnStart = std::min(area.ColumnStart, AColumn);
        area.RowStart = std::min(area.RowStart, ARow);
        area.ColumnSpan = right - area.ColumnStart + 1;
        area.RowSpan = bottom - area.RowStart + 1;
    };
    int32_t row = 0;
    size_t i = 0;
    while (i < AText.size()) {
        char quote = AText[i];
        if (quote != '"' && quote != '\'') {
            ++i;
            continue;
        }
        size_t close = AText.find(quote, i + 1);
        // An unclosed quote takes the rest of the text. For a quote in the last position, i + 1
        // equals the size, which substr accepts and answers with an empty view.
        std::string_view body = AText.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1);
        i = close == std::string_view::npos ? AText.size() : close + 1;
        std::vector<std::string> names;
        std::string current;
        for (char c : Trim(body)) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (!current.empty())
                    names.push_back(std::move(current));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // name is collected.
                current.clear();
            } else
                current += c;
        }
        if (!current.empty())
            names.push_back(std::move(current));
        // An empty or blank string adds no row, so later strings do not shift down.
        if (names.empty())
            continue;
        ++row;
        result.RowCount = std::max(result.RowCount, row);
        result.ColumnCount = std::max(result.ColumnCount, static_cast<int32_t>(names.size()));
        for (size_t k = 0; k < names.size(); ++k)
            addCell(AsciiLowerCase(Trim(names[k])), static_cast<int32_t>(k + 1), row);
    }
    return result;
}

// The name is trimmed and lower-cased as it was when indexed, so lookup ignores ASCII case. The
// result is a position in Areas, or -1.
int32_t FindGridArea(const THtmlGridAreas& AAreas, std::string_view AName)
{
    auto found = AAreas.Index.find(AsciiLowerCase(Trim(AName)));
    return found == AAreas.Index.end() ? -1 : found->second;
}

void DistributeGridContent(THtmlFlexJustifyKind AKind, int32_t ACount, float ASize, float AUsed, float AGap,
    float& AOffset, float& AEffectiveGap)
{
    AOffset = 0;
    AEffectiveGap = AGap;
    // A grid that fills or overflows its container keeps offset 0 and the plain gap, so tracks are
    // never pulled closer together or moved before the start.
    if (ACount < 1 || AUsed >= ASize)
        return;
    const double free = std::max(0.0, double(ASize) - AUsed);
    double offset = 0, gap = AGap;
    switch (AKind) {
    case mfjCenter:
        offset = free * 0.5;
        break;
    case mfjEnd:
        offset = free;
        break;
    case mfjSpaceBetween:
        // With 3 tracks, size 300, used 220 and gap 10, the free 80 goes into 2 gaps, which become
        // 50 each. A single track has no gap to widen, and the test also avoids dividing by 0.
        gap = ACount > 1 ? AGap + free / (ACount - 1) : AGap;
        break;
    case mfjSpaceAround:
        gap = AGap + free / std::max(1, ACount);
        offset = gap * 0.5;
        break;
    case mfjSpaceEvenly:
        gap = AGap + free / (ACount + 1);
        offset = gap;
        break;
    default:
        break;
    }
    AOffset = static_cast<float>(offset);
    AEffectiveGap = static_cast<float>(gap);
}

// An invalid container or item, or an item of another parent, leaves all four outputs as they
// were, so callers must set them beforehand.
void LayoutGridItem(THtmlKernelBlockTree& ATree, int32_t AContainer, int32_t AItem, const THtmlRectF& ARect,
    float& AWidth, float& AHeight, float& AX, float& AY)
{
    if (!ATree.IsBlock(AContainer) || ATree.Children[AContainer].empty())
        return;
    if (!ATree.IsBlock(AItem) || ATree.Parents[AItem] != AContainer)
        return;
    // The content rectangle is part of the lookup: asking for the same container with another
    // rectangle needs its own layout.
    const std::vector<THtmlKernelItemBox>* layout = ATree.FindContainerLayout(AContainer, ARect);
    if (layout == nullptr)
        layout = &ATree.StoreContainerLayout(AContainer, ARect, LayOutGridContainer(ATree, AContainer, ARect));
    const THtmlKernelItemBox& box = (*layout)[static_cast<size_t>(ATree.ChildOrdinals[AItem])];
    AWidth = box.Width;
    AHeight = box.Height;
    AX = box.X;
    AY = box.Y;
}

}
