/*
 * Fills the build context's current block for one table row: first the row's own box, then what
 * the table supplies where the row has none, then the cells from left to right between the
 * continuations of spans from above. The block and the style its cells inherit are filled side by
 * side. What rows share lives in the context: the open spans of each row group and two caches per
 * table. Rows of a group must therefore be built in document order, and the block is flushed once
 * cells and column count are set. A second entry point gives the same table box to whatever block
 * is current.
 */
#include "HtmlViewer/Layout/TableRows.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/BlockEmission.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutStyleFields.h"
#include "HtmlViewer/Layout/TableCells.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Style/StyleResolution.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;

    // The row a cell of ARow that spans ASpan rows ends in: rows span within their row
    // group only.
    const THtmlNode* SpanEndRow(const THtmlNode* ARow, int32_t ASpan)
    {
        // Starts from the row itself and moves on with each later tr sibling. In a group of rows
        // A, B and C, a span of 5 from A ends in C, because the siblings run out first.
        const THtmlNode* end = ARow;
        const THtmlNode* group = ARow->Parent;
        if (group == nullptr || ASpan <= 1)
            return end;
        int32_t left = ASpan - 1;
        bool after = false;
        for (int i = 0; i < group->Children.Count() && left > 0; ++i) {
            const THtmlNode* child = group->Children[i];
            if (child == ARow) {
                after = true;
                continue;
            }
            if (after && child->IsTag("tr")) {
                end = child;
                --left;
            }
        }
        return end;
    }

    // Collapsed borders: two neighbouring cells share one border, the wider of their two
    // sides, and each of them holds half of it; the sides at the table's edges stay whole
    // (the bottom one also for a cell whose rows reach down to the table's last row).
    // Cells without a border on a side take none of a neighbour's.
    void CollapseRowCellBorders(std::vector<THtmlLayoutCell>& ACells, size_t AFirst, bool AFirstRow, bool ALastRow,
        const THtmlNode* ARow, const THtmlNode* ATableLastRow)
    {
        if (AFirst >= ACells.size())
            return;
        // The whole widths of all cells are copied before anything changes. The loop below
        // rewrites the cells in place, so reading a neighbour's side from the cell itself would
        // give an already halved value for the left one.
        std::vector<std::array<float, 4>> sides(ACells.size() - AFirst);
        for (size_t i = AFirst; i < ACells.size(); ++i)
            for (const THtmlBorderEdge edge : { hbeTop, hbeRight, hbeBottom, hbeLeft })
                sides[i - AFirst][edge] = std::max(0.0f, BorderSideOf(ACells[i], edge));
        for (size_t i = AFirst; i < ACells.size(); ++i) {
            const std::array<float, 4>& own = sides[i - AFirst];
            if (own[hbeTop] <= 0 && own[hbeRight] <= 0 && own[hbeBottom] <= 0 && own[hbeLeft] <= 0)
                continue;
            std::array<float, 4> collapsed = own;
            // The rows above and below are not looked at: top and bottom are simply half of the
            // cell's own side, while left and right compare with the neighbour in the list.
            if (!AFirstRow)
                collapsed[hbeTop] = own[hbeTop] * 0.5f;
            const bool reachesLastRow = ALastRow
                || (!ACells[i].IsSpanContinuation && ACells[i].RowSpan > 1 && ARow != nullptr
                    && SpanEndRow(ARow, ACells[i].RowSpan) == ATableLastRow);
            if (!reachesLastRow)
                collapsed[hbeBottom] = own[hbeBottom] * 0.5f;
            // A right side of 4 beside a left side of 2 makes both cells hold 2, half of the wider
            // one. The first and last cell of the row have no neighbour on the outer side and keep
            // it whole.
            if (i > AFirst && own[hbeLeft] > 0)
                collapsed[hbeLeft] = std::max(own[hbeLeft], sides[i - AFirst - 1][hbeRight]) * 0.5f;
            if (i + 1 < ACells.size() && own[hbeRight] > 0)
                collapsed[hbeRight] = std::max(own[hbeRight], sides[i - AFirst + 1][hbeLeft]) * 0.5f;
            THtmlLayoutCell& cell = ACells[i];
            for (const THtmlBorderEdge edge : { hbeTop, hbeRight, hbeBottom, hbeLeft })
                if (own[edge] > 0)
                    cell.BorderSideWidths[edge] = collapsed[edge];
            // Content-box widths counted the whole borders beside the content.
            const float given = own[hbeLeft] + own[hbeRight] - collapsed[hbeLeft] - collapsed[hbeRight];
            // With left and right borders of 4 each, both collapsed to 2, given is 4, and a
            // content width of 100 becomes 96. Border-box widths already contain the borders and
            // stay. Zero means unset and must not turn into a size.
            if (cell.BoxSizingKind != mbxBorderBox && given > 0)
                for (float* width : { &cell.MinWidthPx, &cell.WidthPx, &cell.MaxWidthPx })
                    if (*width > 0)
                        *width = std::max(0.0f, *width - given);
        }
    }

    // The table box on a row block or on the style its cells inherit.
    template <typename TBox>
    void ApplyTableBox(TBox& ABox, const THtmlTableBoxConstraints& AConstraints, THtmlFloatKind ATableFloat)
    {
        // Each size is taken from the table only where the box has none, so a row's own
        // declaration wins. The steps depend on their order, since the later ones read what these
        // have filled in.
        if (ABox.WidthPx <= 0 && AConstraints.WidthPx > 0)
            ABox.WidthPx = AConstraints.WidthPx;
        if (ABox.WidthPercent <= 0 && AConstraints.WidthPercent > 0)
            ABox.WidthPercent = AConstraints.WidthPercent;
        if (ABox.MaxWidthPx <= 0 && AConstraints.MaxWidthPx > 0)
            ABox.MaxWidthPx = AConstraints.MaxWidthPx;
        if (ABox.MaxWidthPercent <= 0 && AConstraints.MaxWidthPercent > 0)
            ABox.MaxWidthPercent = AConstraints.MaxWidthPercent;
        float width = AConstraints.WidthPx;
        // A pixel width beside a percentage turns into an upper limit. A box of 100 percent in a
        // table of 600 px gets MaxWidthPx 600 and then loses its WidthPx, so it fills the space up
        // to 600; with a maximum of 480 of its own it keeps 480.
        if (width > 0 && (ABox.WidthPercent > 0 || AConstraints.WidthPercent > 0 || (ABox.MaxWidthPx <= 0 && ABox.WidthPx <= 0)))
            ABox.MaxWidthPx = ABox.MaxWidthPx <= 0 ? width : std::min(ABox.MaxWidthPx, width);
        if (ABox.WidthPercent > 0)
            ABox.WidthPx = 0;
        ABox.MarginLeftAuto = ABox.MarginLeftAuto || AConstraints.MarginLeftAuto;
        ABox.MarginRightAuto = ABox.MarginRightAuto || AConstraints.MarginRightAuto;
        // Auto margins of the table win over its float, and a float the box already has is kept.
        if (ABox.FloatKind == mfNone && !AConstraints.MarginLeftAuto && !AConstraints.MarginRightAuto
            && ATableFloat != mfNone)
            ABox.FloatKind = ATableFloat;
    }

    // The table's background where the box has none: colour with its corner radius,
    // gradient, image with its layer fields. True when the image was taken.
    template <typename TBox>
    bool TakeTableBackground(TBox& ABox, const THtmlResolvedStyle& ATable)
    {
        // Colour, gradient and image are taken independently of each other, so a row with its own
        // colour can still receive the table's image. The radius comes along only with the colour.
        if (ABox.BackgroundColor == 0 && ATable.BackgroundColor != 0) {
            ABox.BackgroundColor = ATable.BackgroundColor;
            if (ABox.BorderRadius <= 0)
                ABox.BorderRadius = ATable.BorderRadius;
        }
        if (!ABox.HasLinearGradient && ATable.HasLinearGradient) {
            ABox.HasLinearGradient = true;
            ABox.LinearGradientAngleDeg = ATable.LinearGradientAngleDeg;
            ABox.LinearGradientStops = ATable.LinearGradientStops;
        }
        // The address is trimmed for the test, so one made of blanks counts as no image on either
        // side.
        if (Trim(ABox.BackgroundImageUrl).empty() && !Trim(ATable.BackgroundImageUrl).empty()) {
            ABox.BackgroundImageUrl = ATable.BackgroundImageUrl;
#define VEL_COPY_FIELD(F) ABox.F = ATable.F;
            VEL_LAYOUT_BACKGROUND_LAYER_FIELDS(VEL_COPY_FIELD)
#undef VEL_COPY_FIELD
            return true;
        }
        return false;
    }

    // The first and last row of a table, found once per table and build: every row of
    // a long table asks.
    const THtmlNode* TableRowEnd(THtmlLayoutBuildContext& AContext, const THtmlNode* ATable, THtmlTableRowEnd AEnd)
    {
        // Both ends are looked up on the first request and stored together. The entries are keyed
        // by node address and hold row pointers, so they are good only as long as the tree does
        // not change during the build.
        auto found = AContext.TableEdgeRows.find(ATable);
        if (found == AContext.TableEdgeRows.end())
            found = AContext.TableEdgeRows
                        .emplace(ATable, std::make_pair(FindTableRow(ATable, htreFirst), FindTableRow(ATable, htreLast)))
                        .first;
        return AEnd == htreFirst ? found->second.first : found->second.second;
    }

    bool HasCells(const THtmlNode* ARow)
    {
        // Looks at direct children by tag alone, without resolving styles, so a row whose cells
        // are all hidden still counts as having cells.
        for (int i = 0; i < ARow->Children.Count(); ++i)
            if (ARow->Children[i]->IsTag("td") || ARow->Children[i]->IsTag("th"))
                return true;
        return false;
    }

    // How many rows without cells stand before the table's first row of cells and after
    // its last, found once per table and build. Such a row has no height, but the
    // spacing between it and its neighbours stays (CSS 2 §17.6.1).
    std::pair<int, int> TableEmptyEdgeRows(THtmlLayoutBuildContext& AContext, const THtmlNode* ATable)
    {
        auto found = AContext.TableEmptyEdgeRows.find(ATable);
        if (found != AContext.TableEmptyEdgeRows.end())
            return found->second;
        std::vector<bool> rows;
        VisitTableRows(ATable, [&](const THtmlNode* ARow) {
            rows.push_back(HasCells(ARow));
            return true;
        });
        std::pair<int, int> counts { 0, 0 };
        const auto first = std::find(rows.begin(), rows.end(), true);
        // For rows without, with, without, without cells the counts are 1 and 2. A table with no
        // cells at all keeps 0 and 0; otherwise every row would be counted at both edges.
        if (first != rows.end()) {
            counts.first = static_cast<int>(first - rows.begin());
            counts.second = static_cast<int>(std::find(rows.rbegin(), rows.rend(), true) - rows.rbegin());
        }
        return AContext.TableEmptyEdgeRows.emplace(ATable, counts).first->second;
    }

}

void PlacePendingRowSpans(THtmlLayoutBuildContext& AContext, std::vector<TPendingRowSpan>& ASpans, int32_t& AColumn)
{
    bool placed = true;
    // Placing a span moves AColumn, which may bring it to a span that stands earlier in the list,
    // hence the repeated passes. With spans at columns 2 and 0, the latter two columns wide, the
    // first pass places the one at 0 and the second pass the one at 2. The loop ends after a pass
    // that places nothing.
    while (placed && !ASpans.empty()) {
        placed = false;
        std::vector<TPendingRowSpan> live;
        live.reserve(ASpans.size());
        for (TPendingRowSpan& span : ASpans) {
            if (AColumn >= MaxLayoutTableColumns)
                // The row is full: the spans not looked at yet end here.
                break;
            if (span.ColumnIndex == AColumn) {
                AppendRowCell(AContext, span.Cell);
                // The step is at least 1, so AColumn has left the span's own column and the same
                // span cannot be placed twice in one row.
                AColumn += std::clamp(span.Cell.ColSpan, 1, MaxLayoutTableColumns);
                --span.RemainingRows;
                placed = true;
            }
            if (span.RemainingRows > 0)
                live.push_back(std::move(span));
        }
        ASpans = std::move(live);
    }
}

bool BuildTableRowBlock(THtmlLayoutBuildContext& AContext, const THtmlNode* ARow, const THtmlResolvedStyle& ARowStyle,
    const THtmlResolvedStyle& AParentStyle, THtmlLayoutSectionKind ASectionKind, const THtmlNode* ATable,
    THtmlTextAlign AHint)
{
    // 1.-3. The row's own box; its background may come from presentational markup.
    THtmlResolvedStyle rowStyle = ARowStyle;
    // Done before the block begins and before the style is copied for the cells, so both see the
    // presentational colour.
    if (rowStyle.BackgroundColor == 0)
        rowStyle.BackgroundColor = ReadPresentationalBackground(ARow);
    BeginStyledBlock(AContext, mlbTableRow, 0, rowStyle, ASectionKind, ARow);
    THtmlLayoutBlock& block = AContext.CurrentBlock;
    block.MutableTable().TableSectionKind = mtsBody;
    // The group is the key under which open spans are stored. Rows in thead, tbody and tfoot use
    // that element, and rows with another parent use the table, which keeps a span from continuing
    // in a different section.
    const THtmlNode* group = ATable;
    const THtmlNode* parent = ARow->Parent;
    if (parent != nullptr && parent->IsTag("thead")) {
        block.MutableTable().TableSectionKind = mtsHead;
        group = parent;
    } else if (parent != nullptr && parent->IsTag("tfoot")) {
        block.MutableTable().TableSectionKind = mtsFoot;
        group = parent;
    } else if (parent != nullptr && parent->IsTag("tbody"))
        group = parent;
    // A working copy that collects the table's box and background next to the block. The cells are
    // resolved against it further down, so whatever they should see has to be set here before the
    // cell loop.
    THtmlResolvedStyle cellParentStyle = rowStyle;

    // 4. The table's box.
    THtmlTableBoxConstraints constraints;
    if (ComputeTableBoxConstraints(ARow, AParentStyle, AContext.Stylesheet, constraints)) {
        THtmlFloatKind tableFloat = GetTableFloatKind(ARow, AParentStyle, AContext.Stylesheet);
        ApplyTableBox(block, constraints, tableFloat);
        // Only the block takes the table's alignment, and only while its own is automatic; the
        // style handed to the cells keeps its alignment.
        if (block.TextAlign == mtaAuto)
            block.TextAlign = constraints.Align;
        ApplyTableBox(cellParentStyle, constraints, tableFloat);
    }

    // 5. A table centred or right-aligned by its wrapper.
    for (bool* leftAuto : { &block.MarginLeftAuto, &cellParentStyle.MarginLeftAuto })
        if (AHint == mtaCenter || AHint == mtaRight)
            *leftAuto = true;
    // Centring needs auto margins on both sides, right alignment only on the left. This runs after
    // the table's box was applied because it also clears a float taken from there, which would
    // otherwise compete with the margins.
    if (AHint == mtaCenter)
        block.MarginRightAuto = cellParentStyle.MarginRightAuto = true;
    if (AHint == mtaCenter || AHint == mtaRight)
        block.FloatKind = cellParentStyle.FloatKind = mfNone;

    // 6.-7. Table fields and the table's background where the row has none.
    block.MutableTable().Cells.clear();
    block.MutableTable().CellItems.clear();
    block.TableKey = AContext.NodePaths.PathOf(ATable);
    // The reference below may point into this storage, so it has to live as long as tableStyle is
    // read, which is until the end of the function.
    std::optional<THtmlResolvedStyle> tableStyleStorage;
    const THtmlResolvedStyle& tableStyle
        = ResolveElementStyleRef(ATable, AParentStyle, AContext.Stylesheet, tableStyleStorage);
    // Only an image makes the layer span the table; a colour or gradient taken from the table does
    // not set the flag. The second call fills the cells' style, and its result is not needed.
    if (TakeTableBackground(block, tableStyle))
        block.BackgroundLayerSpansTable = true;
    TakeTableBackground(cellParentStyle, tableStyle);
    // The search up the ancestors runs only when neither the row nor the table gave a colour, and
    // its result goes to both boxes so that they agree.
    if (block.BackgroundColor == 0 && cellParentStyle.BackgroundColor == 0) {
        TAlphaColor ancestor = NearestAncestorBackground(ATable, AContext.Stylesheet);
        if (ancestor != 0)
            block.BackgroundColor = cellParentStyle.BackgroundColor = ancestor;
    }

    // 8. Declared columns, spacing, the table's paddings.
    THtmlTableColumnHints hints = BuildColumnHints(ATable, tableStyle, AContext.Stylesheet);
    block.MutableTable().TableColumnMinHints = std::move(hints.MinWidthPx);
    block.MutableTable().TableColumnMinPercentHints = std::move(hints.MinWidthPercent);
    block.MutableTable().TableColumnHints = std::move(hints.WidthPx);
    block.MutableTable().TableColumnPercentHints = std::move(hints.WidthPercent);
    block.TableCellSpacing = GetTableCellSpacing(ATable, tableStyle);
    block.MutableTable().TablePaddingLeft = tableStyle.PaddingLeft;
    block.MutableTable().TablePaddingTop = tableStyle.PaddingTop;
    block.MutableTable().TablePaddingRight = tableStyle.PaddingRight;
    block.MutableTable().TablePaddingBottom = tableStyle.PaddingBottom;
    // The table's border sits outside its paddings, inside its box (in the collapsing
    // border model it is shared with the cells' borders and takes no room of its own).
    if (tableStyle.BorderWidth > 0 && tableStyle.BorderEdges != 0) {
        block.MutableTable().TableBorderColor = tableStyle.BorderColor;
        block.MutableTable().TableBorderWidth = tableStyle.BorderWidth;
        block.MutableTable().TableBorderDashed = tableStyle.BorderDashed;
        block.MutableTable().TableBorderEdges = tableStyle.BorderEdges;
        block.MutableTable().TableBorderSideWidths = tableStyle.BorderSideWidths;
        block.MutableTable().TableBorderSideColors = tableStyle.BorderSideColors;
        // An edge that is not switched on counts 0, and one without a width of its own uses the
        // common width. With a common width of 1, a top width of 3 and paddings of 5, the top
        // padding becomes 8 and the left one 6.
        const auto side = [&](THtmlBorderEdge AEdge) {
            if ((tableStyle.BorderEdges & BorderEdgeBit(AEdge)) == 0)
                return 0.0f;
            const float width = tableStyle.BorderSideWidths[AEdge];
            return std::max(0.0f, width > 0 ? width : tableStyle.BorderWidth);
        };
        if (!tableStyle.BorderCollapse) {
            block.MutableTable().TablePaddingLeft += side(hbeLeft);
            block.MutableTable().TablePaddingTop += side(hbeTop);
            block.MutableTable().TablePaddingRight += side(hbeRight);
            block.MutableTable().TablePaddingBottom += side(hbeBottom);
        }
    }

    // The empty rows before the first row of cells and after the last keep the spacing
    // around them: it stands with the table's paddings.
    if (!tableStyle.BorderCollapse && block.TableCellSpacing > 0) {
        const std::pair<int, int> empty = TableEmptyEdgeRows(AContext, ATable);
        // Two empty rows before the first cells with a spacing of 2 add 4 at the top. The values
        // are the table's and not the row's, so each row block of the table carries the same sums.
        block.MutableTable().TablePaddingTop += empty.first * block.TableCellSpacing;
        block.MutableTable().TablePaddingBottom += empty.second * block.TableCellSpacing;
    }

    // 9. The table's vertical margins go to its first and last row.
    if (TableRowEnd(AContext, ATable, htreFirst) == ARow)
        block.MarginTop += tableStyle.MarginTop;
    // The margins add to the row's own, and the row of a single-row table receives both.
    if (TableRowEnd(AContext, ATable, htreLast) == ARow)
        block.MarginBottom += tableStyle.MarginBottom;

    // 10. The table's own surface and layout.
    block.MutableTable().TableBackgroundColor = tableStyle.BackgroundColor;
    block.MutableTable().TableBorderRadius = tableStyle.BorderRadius;
    block.MutableTable().TableHeightPx = tableStyle.HeightPx;
    block.MutableTable().TableMinHeightPx = tableStyle.MinHeightPx;
    block.TableLayoutFixed = IsTableLayoutFixed(ATable, tableStyle);
    block.TableIsPresentation = IsPresentationTable(ATable);
    block.TableBorderCollapse = tableStyle.BorderCollapse;

    THtmlTableCellContext table;
    table.Table = ATable;
    table.IsPresentation = block.TableIsPresentation;
    table.IsLayoutFixed = block.TableLayoutFixed;
    // The constraints stay at their defaults when no table box was found above. The minimum
    // percentage comes from the table's style instead.
    table.WidthPercent = constraints.WidthPercent;
    table.MaxWidthPercent = constraints.MaxWidthPercent;
    table.MinWidthPercent = tableStyle.MinWidthPercent;

    // 11.-13. The cells in their columns, between the continuations of spans above.
    std::vector<TPendingRowSpan> spans;
    auto stored = AContext.PendingRowSpans.find(group);
    // Moving the list out leaves the map entry in an unspecified state, so it has to be erased or
    // overwritten once the cells are done.
    if (stored != AContext.PendingRowSpans.end())
        spans = std::move(stored->second);
    int32_t column = 0;
    const size_t firstCell = AContext.CurrentBlock.Table().CellItems.size();
    for (int i = 0; i < ARow->Children.Count() && column <= MaxLayoutTableColumns - 1; ++i) {
        const THtmlNode* child = ARow->Children[i];
        if (!child->IsTag("td") && !child->IsTag("th"))
            continue;
        std::optional<THtmlResolvedStyle> cellStyleStorage;
        const THtmlResolvedStyle& cellStyle
            = ResolveElementStyleRef(child, cellParentStyle, AContext.Stylesheet, cellStyleStorage);
        // A hidden cell is skipped before any span is placed, so it takes no column and the next
        // cell moves into its place.
        if (cellStyle.Display == mdHidden)
            continue;
        // Spans from above come first: with one open at column 0, the row's first own cell lands
        // in column 1. They can also fill the row up, hence the new test of the column afterwards.
        PlacePendingRowSpans(AContext, spans, column);
        if (column >= MaxLayoutTableColumns)
            break;
        if (!BuildTableCell(AContext, child, cellStyle, column, spans, table))
            break;
        // Relies on BuildTableCell having appended a cell whenever it returns true, since back()
        // reads that cell's span. The clamp makes even a ColSpan of 0 advance one column.
        column += std::clamp(AContext.CurrentBlock.Table().CellItems.back().ColSpan, 1, MaxLayoutTableColumns);
    }
    // Continuations that follow directly on the row's last own cell have no later cell to trigger
    // them, so they are placed here.
    PlacePendingRowSpans(AContext, spans, column);
    // Has to wait until own cells and continuations all stand in the list, because the halving
    // looks at the neighbours on both sides.
    if (tableStyle.BorderCollapse)
        CollapseRowCellBorders(AContext.CurrentBlock.MutableTable().CellItems, firstCell, TableRowEnd(AContext, ATable, htreFirst) == ARow,
            TableRowEnd(AContext, ATable, htreLast) == ARow, ARow, TableRowEnd(AContext, ATable, htreLast));

    // 14.-15.
    AContext.CurrentBlock.MutableTable().TableColumnCount
        = std::clamp(std::max(AContext.CurrentBlock.Table().TableColumnCount, column), 1, MaxLayoutTableColumns);
    // What is left goes back under the group's key for its next row; an empty list is removed
    // instead of stored.
    if (spans.empty())
        AContext.PendingRowSpans.erase(group);
    else
        AContext.PendingRowSpans[group] = std::move(spans);
    // Comes last because the flush hands the current block on, so anything set after it would miss
    // this row.
    FlushPendingParagraph(AContext);
    return true;
}

void ApplyEnclosingTableBox(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AStyle)
{
    THtmlLayoutBlock& block = AContext.CurrentBlock;
    // Chrome without a size marks a box that is visible at its own extent, and a table's width
    // would stretch or shrink it. A plain block, or one that has both, goes on, and the table then
    // fills only the sizes still unset, apart from the limit a pixel width puts on a percentage.
    bool chrome = block.BackgroundColor != 0 || !block.BackgroundImageUrl.empty() || block.BorderWidth > 0
        || block.BorderRadius > 0 || block.HasShadow || block.PaddingLeft > 0 || block.PaddingTop > 0
        || block.PaddingRight > 0 || block.PaddingBottom > 0;
    bool sized = block.WidthPx > 0 || block.WidthPercent > 0 || block.MinWidthPx > 0 || block.MinWidthPercent > 0
        || block.MaxWidthPx > 0 || block.MaxWidthPercent > 0 || block.MarginLeftAuto || block.MarginRightAuto;
    if (chrome && !sized)
        return;
    THtmlTableBoxConstraints constraints;
    // The search for a table comes first, so a node outside any table ends here without its
    // constraints being computed.
    if (FindNearestTable(ANode) == nullptr || !ComputeTableBoxConstraints(ANode, AStyle, AContext.Stylesheet, constraints))
        return;
    ApplyTableBox(block, constraints, GetTableFloatKind(ANode, AStyle, AContext.Stylesheet));
}

}
