#pragma once

// The state of one kernel build, shared by the walk over the blocks (LayoutKernel.cpp)
// and the builders of flex lines, line boxes and table cells (KernelFragments.cpp).
// Internal to the kernel; exists only during one build.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelReuse.h"
#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// The table whose rows the walk is gathering.
struct TKernelOpenTable {
    std::string Key;
    int32_t FirstRow = -1;
    int32_t Wrapper = -1;
    int32_t TableSpace = -1;
    int32_t ParentFragment = -1;
    int32_t Section = -1;
    int32_t SectionSpace = -1;
    THtmlLayoutTableSectionKind SectionKind = mtsBody;
    THtmlRectF Content;
    float StackedHeight = 0;
};

class TKernelWalk {
public:
    TKernelWalk(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks);

    THtmlLayoutKernel& Kernel;
    const THtmlLayoutBlocks& Blocks;
    THtmlKernelBlockTree Tree;

    // Per fragment: the height used inside its content box (from ContentBox.Top), the
    // bottom margin of its last in-flow child and that child's block.
    std::vector<float> Cursor;
    std::vector<float> LastBottomMargin;
    std::vector<int32_t> LastInFlowChild;
    // Per block (flex containers only): line index -> flex-line fragment.
    std::vector<std::vector<int32_t>> FlexLines;
    TKernelOpenTable Open;
    // Per block: what this build found (KernelReuse.h), and the earlier build's records
    // with the splice that maps the blocks onto them (null without an edit to follow).
    std::vector<THtmlKernelBlockRecord> Records;
    const THtmlKernelBlockRecords* Earlier = nullptr;
    THtmlKernelSplice Splice;
    // The earlier list's block typed into since that build, outside the splice, whose
    // record no longer tells its lines (THtmlLayoutKernel::StaleBlock); -1 for none.
    int32_t StaleEarlier = -1;
    // The earlier kernel's fragments, whose line boxes the records name, and the kernel
    // itself, whose tail the build may take over; null when the build replaces that very
    // kernel.
    const std::vector<THtmlNgFragment>* EarlierFragments = nullptr;
    const THtmlLayoutKernel* EarlierKernel = nullptr;
    // The same kernel when the build may take its array of fragments along with the tail.
    THtmlLayoutKernel* TakeFrom = nullptr;

    // The earlier build's record of block ABlock when the edit left it alone; else null.
    const THtmlKernelBlockRecord* EarlierRecord(int32_t ABlock) const
    {
        if (Earlier == nullptr)
            return nullptr;
        const int32_t earlier = Splice.EarlierIndexOf(ABlock);
        if (earlier < 0 || static_cast<size_t>(earlier) >= Earlier->Blocks.size() || earlier == StaleEarlier)
            return nullptr;
        const THtmlKernelBlockRecord& record = Earlier->Blocks[static_cast<size_t>(earlier)];
        return record.Placed ? &record : nullptr;
    }

    bool IsFragment(int32_t AIndex) const
    {
        return AIndex >= 0 && static_cast<size_t>(AIndex) < Kernel.Fragments.size();
    }
    bool IsSpace(int32_t AIndex) const
    {
        return AIndex >= 0 && static_cast<size_t>(AIndex) < Kernel.ConstraintSpaces.size();
    }

    int32_t AppendFragment(int32_t AParent, int32_t ASpace, int32_t ABlock, THtmlFragmentPath ASourcePath,
        THtmlNodePath AContextPath, THtmlNgFragmentKind AKind, const THtmlRectF& ARect, float AInlineSize,
        float ABlockSize, bool AIsFormattingContextRoot);
    int32_t AppendSpace(int32_t AParent, int32_t AOwnerBlock, THtmlNgConstraintSpaceKind AKind, THtmlFragmentPath AOwnerPath,
        THtmlNodePath AContextPath, float AAvailableInlineSize, float AOriginX, float AOriginY, bool AIsRoot);
    void EnsureFragmentSlot(int32_t AIndex);
    bool HasChildFragmentOfKind(int32_t AFragment, THtmlNgFragmentKind AKind) const;
    void ResetOpenTable();

    // The kernel's column layout of a table, solved once per first row and width (every
    // row of a table asks for the columns of its first row, the rows of nested tables
    // come in between, and the pass after the walk asks again).
    void TableColumns(int32_t AFirstRow, float AWidth, std::vector<float>& AWidths, std::vector<float>& AOffsets);

private:
    struct TColumns {
        std::vector<float> Widths;
        std::vector<float> Offsets;
    };
    std::unordered_map<uint64_t, TColumns> FColumns;
};

// Line box k of a block with content box ACb, its top at ATop: the line's width (at least
// 1, at most the box's) and height, its bottom not below the box. The top is not limited:
// a line that starts below the content box gets a negative height.
inline THtmlRectF LineBoxRect(const THtmlRectF& ACb, double ATop, float AWidth, float AHeight)
{
    return { ACb.Left, static_cast<float>(ATop),
        static_cast<float>(double(ACb.Left) + std::min(double(ACb.Right - ACb.Left), std::max(1.0, double(AWidth)))),
        static_cast<float>(std::min(double(ACb.Bottom), ATop + AHeight)) };
}

THtmlRectF DeflateRectClamped(const THtmlRectF& ARect, float ALeft, float ATop, float ARight, float ABottom);
inline float RectWidth(const THtmlRectF& ARect) { return ARect.Right - ARect.Left; }
inline float RectHeight(const THtmlRectF& ARect) { return ARect.Bottom - ARect.Top; }
// Cell spacing of a table: 0 with collapsed borders.
float TableCellSpacingOf(const THtmlLayoutBlock& ARow);

// Fragment builders of the walk and the table pass after it.
int32_t GetOrCreateFlexLineFragment(TKernelWalk& AWalk, int32_t ABlock, int32_t AContainerFragment, int32_t ALine,
    const THtmlRectF& ALineRect);
void BuildLineBoxFragments(TKernelWalk& AWalk, int32_t ABlock, const THtmlLayoutBlock& ABlockCopy, int32_t AFragment);
void BuildTableCellFragments(TKernelWalk& AWalk, int32_t ARow, int32_t AFragment);
void BuildRemainingTableFragments(TKernelWalk& AWalk);

}
