// Fragments that belong to no single block: flex lines, line boxes of inline content,
// table cells, and for table rows the walk did not gather into a table (rows of a table
// inside a flex or grid container, rows out of flow) the wrapper and sections too.

#include <algorithm>
#include <bit>
#include <charconv>
#include <string>

#include "Core/Utf8.h"
#include "HtmlViewer/Layout/KernelMeasure.h"
#include "HtmlViewer/Layout/KernelTableColumns.h"
#include "HtmlViewer/Layout/KernelWalk.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"

namespace HtmlViewer {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::Trim;

namespace {

    // "/line[K]": written in place, a kernel of a long document makes one per line.
    std::string LineSuffix(size_t AIndex)
    {
        char text[32] = "/line[";
        char* end = std::to_chars(text + 6, text + sizeof text - 1, AIndex).ptr;
        *end++ = ']';
        return std::string(text, end);
    }

    // The union of two rectangles; an inverted second one is ignored, and a union
    // without width or height is the empty rectangle.
    THtmlRectF UnionRect(const THtmlRectF& A, const THtmlRectF& B)
    {
        THtmlRectF result = A;
        if (!(B.Left > B.Right || B.Top > B.Bottom)) {
            result.Left = std::min(A.Left, B.Left);
            result.Top = std::min(A.Top, B.Top);
            result.Right = std::max(A.Right, B.Right);
            result.Bottom = std::max(A.Bottom, B.Bottom);
        }
        if (RectWidth(result) <= 0 || RectHeight(result) <= 0)
            return {};
        return result;
    }

    // Cells of one row under its fragment: one cell space and one cell fragment per cell
    // that is not the continuation of a spanning cell, placed by the table's columns.
    void AppendRowCells(TKernelWalk& AWalk, int32_t ARow, int32_t ARowFragment, const std::vector<float>& AWidths,
        const std::vector<float>& AOffsets, float ASpacing)
    {
        if (AWidths.empty())
            return;
        const THtmlLayoutBlock& row = AWalk.Blocks[ARow];
        const THtmlRectF rb = AWalk.Kernel.Fragments[ARowFragment].ContentBox;
        const int32_t rowSpace = AWalk.Kernel.Fragments[ARowFragment].ConstraintSpaceIndex;
        const int32_t count = static_cast<int32_t>(AWidths.size());
        for (size_t k = 0; k < row.Table().CellItems.size(); ++k) {
            const THtmlLayoutCell& cell = row.Table().CellItems[k];
            if (cell.IsSpanContinuation)
                continue;
            const int32_t start = std::clamp(cell.ColumnIndex, 0, count - 1);
            const int32_t span = ClampTableSpan(cell.ColSpan);
            double sum = 0;
            for (int32_t c = start; c < start + span && c < count; ++c) {
                if (sum > 0)
                    sum += ASpacing;
                sum += AWidths[c];
            }
            double h = std::max(1.0f, RectHeight(rb));
            if (cell.RowSpan >= 2)
                h = h * cell.RowSpan + double(ASpacing) * (cell.RowSpan - 1);
            const float left = static_cast<float>(double(rb.Left) + AOffsets[start]);
            const THtmlRectF rect { left, rb.Top, static_cast<float>(left + std::max(1.0, sum)),
                static_cast<float>(rb.Top + h) };
            const THtmlFragmentPath path(row.SourceNodePath, "/cell[" + std::to_string(k) + "]");
            const int32_t space = AWalk.AppendSpace(rowSpace, ARow, mncsTableCellFormattingContext, path,
                row.FormattingContextPath, RectWidth(rect), rect.Left, rect.Top, true);
            const int32_t fragment = AWalk.AppendFragment(ARowFragment, space, -1, path, row.FormattingContextPath,
                mnfTableCell, rect, RectWidth(rect), RectHeight(rect), true);
            // The cell's paddings against the cell's width (a copy of the box only: cells
            // carry their nested markup).
            THtmlLayoutCell box;
            box.PaddingLeft = cell.PaddingLeft;
            box.PaddingTop = cell.PaddingTop;
            box.PaddingRight = cell.PaddingRight;
            box.PaddingBottom = cell.PaddingBottom;
            box.PaddingLeftPercent = cell.PaddingLeftPercent;
            box.PaddingTopPercent = cell.PaddingTopPercent;
            box.PaddingRightPercent = cell.PaddingRightPercent;
            box.PaddingBottomPercent = cell.PaddingBottomPercent;
            ResolveCellPercentPadding(box, RectWidth(rect));
            AWalk.Kernel.Fragments[fragment].ContentBox = DeflateRectClamped(rect, box.PaddingLeft + BorderSideOf(cell, hbeLeft),
                box.PaddingTop + BorderSideOf(cell, hbeTop), box.PaddingRight + BorderSideOf(cell, hbeRight), box.PaddingBottom + BorderSideOf(cell, hbeBottom));
        }
    }

    bool SameTableKey(std::string_view A, std::string_view B) { return AsciiEqualsIgnoreCase(Trim(A), Trim(B)); }

}

int32_t GetOrCreateFlexLineFragment(TKernelWalk& AWalk, int32_t ABlock, int32_t AContainerFragment, int32_t ALine,
    const THtmlRectF& ALineRect)
{
    if (!AWalk.Tree.IsBlock(ABlock) || ALine < 0)
        return -1;
    std::vector<int32_t>& lines = AWalk.FlexLines[ABlock];
    if (lines.size() < static_cast<size_t>(ALine) + 1)
        lines.resize(static_cast<size_t>(ALine) + 1, -1);
    const int32_t existing = lines[ALine];
    if (AWalk.IsFragment(existing)) {
        THtmlNgFragment& line = AWalk.Kernel.Fragments[existing];
        line.Bounds = UnionRect(line.Bounds, ALineRect);
        line.BorderBox = line.Bounds;
        line.ContentBox = line.Bounds;
        line.InlineSize = RectWidth(line.Bounds);
        line.BlockSize = RectHeight(line.Bounds);
        return existing;
    }
    const THtmlLayoutBlock& block = AWalk.Blocks[ABlock];
    const int32_t space = AWalk.IsFragment(AContainerFragment)
        ? AWalk.Kernel.Fragments[AContainerFragment].ConstraintSpaceIndex
        : -1;
    const int32_t fragment = AWalk.AppendFragment(AContainerFragment, space, -1,
        THtmlFragmentPath(block.SourceNodePath, "/flex-line[" + std::to_string(ALine) + "]"), block.FormattingContextPath, mnfFlexLine,
        ALineRect, RectWidth(ALineRect), RectHeight(ALineRect), false);
    lines[ALine] = fragment;
    return fragment;
}

void BuildLineBoxFragments(TKernelWalk& AWalk, int32_t ABlock, const THtmlLayoutBlock& ABlockCopy, int32_t AFragment)
{
    if (!AWalk.Tree.IsBlock(ABlock) || !AWalk.IsFragment(AFragment)
        || AWalk.HasChildFragmentOfKind(AFragment, mnfLineBox) || !IsTextFlowBlock(ABlockCopy))
        return;
    const THtmlRectF cb = AWalk.Kernel.Fragments[AFragment].ContentBox;
    if (RectWidth(cb) <= 0 || RectHeight(cb) <= 0)
        return;
    // The lines of a block the edit left alone, at the same width, are the earlier
    // build's; else estimated (or found in the line memos).
    const float width = RectWidth(cb);
    THtmlKernelLinesPtr shared;
    THtmlKernelLines scratch;
    const THtmlKernelLines* found = nullptr;
    const THtmlKernelBlockRecord* earlier = AWalk.EarlierRecord(ABlock);
    if (earlier != nullptr && earlier->Lines != nullptr
        && std::bit_cast<uint32_t>(earlier->LinesWidth) == std::bit_cast<uint32_t>(width)) {
        shared = earlier->Lines;
        AWalk.Tree.KeepLines(ABlock, width, shared);
        found = shared.get();
    } else {
        found = &EstimateBlockLines(AWalk.Tree, ABlock, ABlockCopy, width, scratch);
        if (found != &scratch)
            shared = AWalk.Tree.SharedLines(ABlock, width);
    }
    const THtmlKernelLines& lines = *found;
    const std::vector<float>& widths = lines.Widths;
    const std::vector<float>& heights = lines.Heights;
    std::vector<THtmlNgFragment>& fragments = AWalk.Kernel.Fragments;
    const int32_t space = fragments[AFragment].ConstraintSpaceIndex;
    const int32_t first = static_cast<int32_t>(fragments.size());
    if (shared != nullptr && static_cast<size_t>(ABlock) < AWalk.Records.size()) {
        THtmlKernelBlockRecord& record = AWalk.Records[static_cast<size_t>(ABlock)];
        record.Lines = shared;
        record.LinesWidth = width;
        record.FirstLineFragment = first;
        record.LineCount = static_cast<int32_t>(widths.size());
    }
    // Lines taken over come with the earlier build's line boxes of the same block: their
    // paths are copied rather than written again (a long mail has tens of thousands).
    const THtmlNgFragment* copies = nullptr;
    if (shared != nullptr && earlier != nullptr && shared == earlier->Lines && AWalk.EarlierFragments != nullptr
        && earlier->FirstLineFragment >= 0 && earlier->LineCount == static_cast<int32_t>(widths.size())
        && static_cast<size_t>(earlier->FirstLineFragment) + widths.size() <= AWalk.EarlierFragments->size()) {
        const THtmlNgFragment* head = AWalk.EarlierFragments->data() + earlier->FirstLineFragment;
        if (!widths.empty() && head->Kind == mnfLineBox
            && head->SourceNodePath.Base().SharesTextWith(ABlockCopy.SourceNodePath)
            && head->FormattingContextPath.SharesTextWith(ABlockCopy.FormattingContextPath))
            copies = head;
    }
    double y = cb.Top;
    for (size_t k = 0; k < widths.size(); ++k) {
        const THtmlRectF rect = LineBoxRect(cb, y, widths[k], heights[k]);
        // AppendFragment without the parent's child list and the offsets: a long document
        // has a line box per line, and the walk's last pass makes every child list and
        // offset from the parent links again. Nothing in the walk reads the line boxes
        // of a block below it.
        THtmlNgFragment* fragment = &fragments.emplace_back();
        if (copies != nullptr)
            fragment->SourceNodePath = copies[k].SourceNodePath;
        else
            fragment->SourceNodePath = THtmlFragmentPath(ABlockCopy.SourceNodePath, LineSuffix(k));
        fragment->FormattingContextPath = ABlockCopy.FormattingContextPath;
        fragment->ParentIndex = AFragment;
        fragment->ConstraintSpaceIndex = space;
        fragment->Kind = mnfLineBox;
        fragment->FlowKind = mnffInFlow;
        fragment->Bounds = fragment->BorderBox = fragment->ContentBox = rect;
        fragment->InlineSize = RectWidth(rect);
        fragment->BlockSize = RectHeight(rect);
        y += heights[k];
    }
    // The last line box owns the block's space, as each one did in turn.
    if (!widths.empty()) {
        const int32_t last = static_cast<int32_t>(fragments.size()) - 1;
        if (AWalk.IsSpace(space))
            AWalk.Kernel.ConstraintSpaces[space].OwnerFragmentIndex = last;
        AWalk.EnsureFragmentSlot(last);
    }
}

void BuildTableCellFragments(TKernelWalk& AWalk, int32_t ARow, int32_t AFragment)
{
    if (!AWalk.Tree.IsBlock(ARow) || !AWalk.IsFragment(AFragment) || AWalk.HasChildFragmentOfKind(AFragment, mnfTableCell)
        || !AWalk.Tree.IsBlock(AWalk.Open.FirstRow) || RectWidth(AWalk.Open.Content) <= 0
        || RectHeight(AWalk.Kernel.Fragments[AFragment].ContentBox) <= 0)
        return;
    std::vector<float> widths, offsets;
    AWalk.TableColumns(AWalk.Open.FirstRow, std::max(1.0f, RectWidth(AWalk.Open.Content)), widths, offsets);
    AppendRowCells(AWalk, ARow, AFragment, widths, offsets, TableCellSpacingOf(AWalk.Blocks[AWalk.Open.FirstRow]));
}

void BuildRemainingTableFragments(TKernelWalk& AWalk)
{
    THtmlLayoutKernel& kernel = AWalk.Kernel;
    const THtmlLayoutBlocks& blocks = AWalk.Blocks;
    size_t i = 0;
    while (i < blocks.size()) {
        const THtmlLayoutBlock& first = blocks[i];
        if (first.Kind != mlbTableRow || Trim(first.TableKey).empty()) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < blocks.size() && blocks[j + 1].Kind == mlbTableRow && SameTableKey(blocks[j + 1].TableKey, first.TableKey))
            ++j;
        const size_t next = j + 1;
        const std::string key(Trim(first.TableKey));
        const int32_t a = kernel.BlockToFragmentIndexes[i];
        if (!AWalk.IsFragment(a)) {
            i = next;
            continue;
        }
        const int32_t b = kernel.Fragments[a].ParentIndex;

        int32_t wrapper = -1, tableSpace = -1, section = -1;
        THtmlRectF content;
        const int32_t e = AWalk.IsFragment(b) ? kernel.Fragments[b].ParentIndex : -1;
        if (AWalk.IsFragment(b) && kernel.Fragments[b].Kind == mnfTableSection && AWalk.IsFragment(e)
            && kernel.Fragments[e].Kind == mnfTableWrapper) {
            wrapper = e;
            tableSpace = kernel.Fragments[e].ConstraintSpaceIndex;
            content = kernel.Fragments[e].ContentBox;
            section = b;
        } else {
            const THtmlRectF t = kernel.Fragments[a].Bounds;
            tableSpace = AWalk.AppendSpace(AWalk.IsFragment(b) ? kernel.Fragments[b].ConstraintSpaceIndex : -1,
                static_cast<int32_t>(i), mncsTableFormattingContext, key, first.FormattingContextPath, RectWidth(t), t.Left,
                t.Top, true);
            wrapper = AWalk.AppendFragment(b, tableSpace, -1, key, first.FormattingContextPath, mnfTableWrapper, t,
                RectWidth(t), RectHeight(t), true);
            // The first row as stored: its percent paddings are not resolved here.
            content = DeflateRectClamped(t, first.PaddingLeft + BorderSideOf(first, hbeLeft), first.PaddingTop + BorderSideOf(first, hbeTop),
                first.PaddingRight + BorderSideOf(first, hbeRight), first.PaddingBottom + BorderSideOf(first, hbeBottom));
            kernel.Fragments[wrapper].ContentBox = content;
        }

        std::vector<float> widths, offsets;
        AWalk.TableColumns(static_cast<int32_t>(i), std::max(1.0f, RectWidth(content)), widths, offsets);
        const float spacing = TableCellSpacingOf(first);
        THtmlLayoutTableSectionKind sectionKind = mtsBody;
        for (size_t r = i; r <= j; ++r) {
            const int32_t l = kernel.BlockToFragmentIndexes[r];
            if (!AWalk.IsFragment(l) || AWalk.HasChildFragmentOfKind(l, mnfTableCell))
                continue;
            const THtmlLayoutBlock& row = blocks[r];
            const int32_t parent = kernel.Fragments[l].ParentIndex;
            if (AWalk.IsFragment(parent) && kernel.Fragments[parent].Kind == mnfTableSection) {
                section = parent;
                sectionKind = row.Table().TableSectionKind;
            } else if (!AWalk.IsFragment(section) || sectionKind != row.Table().TableSectionKind) {
                sectionKind = row.Table().TableSectionKind;
                const std::string path = key + "/" + TableSectionTagName(sectionKind);
                const THtmlRectF bounds = kernel.Fragments[l].Bounds;
                const int32_t space = AWalk.AppendSpace(tableSpace, static_cast<int32_t>(r),
                    mncsTableSectionFormattingContext, path, key, RectWidth(content), content.Left, bounds.Top, true);
                section = AWalk.AppendFragment(wrapper, space, -1, path, key, mnfTableSection, bounds, RectWidth(content),
                    RectHeight(bounds), true);
                // Only the first row of each new section moves under it; the child
                // lists are rebuilt after this pass.
                kernel.Fragments[l].ParentIndex = section;
            }
            AppendRowCells(AWalk, static_cast<int32_t>(r), l, widths, offsets, spacing);
        }
        i = next;
    }
}

}
