#pragma once

// What a kernel build after an edit takes over from the kernel it replaces, for the
// blocks the edit left alone. An Enter or a paste in a long reply changes one block or
// a few; estimating the height and the lines of every other block again (a digest of
// each block's text to find its lines in the line memo, then the lines themselves) was
// most of a rebuild.
//
// The edit names what it replaced as a splice of the block list, together with the
// revision of the viewer's block array (THtmlLayoutBlockArray::Revision) it started
// from. The kernel it hands on carries the revision it is exact for, which only the
// holder that built it from those very blocks sets; any change to the array since (a
// typed letter, a table edit, an undo) takes a new revision. A road that changes blocks
// without saying so therefore only costs the next build its reuse, never its result:
// with another revision, or without a splice, every block is measured as in a first
// build (with the line memo of KernelLineMemo.h).
//
// A block the splice leaves alone takes over its line digest, and a text-flow block its
// height and the lines of its line boxes, when the inputs they were made from are
// bitwise the same: its used width and its containing block's width for the height, the
// content box width for the lines.
//
// The blocks behind the edit take over more: where every one of them is a plain block in
// the flow (no table row, flex or grid container or item, float or positioned block) and
// the containers they share with the edit place the first of their children behind it one
// and the same distance lower (or higher) than the earlier build did, their spaces and
// fragments are the earlier ones moved by that distance and renumbered; only the blocks
// before the end of the edit are placed again, and the containers around it grow over
// the moved children. A whole build adds the heights up again, so positions behind the
// edit equal a whole build's up to float rounding (a few ulps); everything else exactly.
// A kernel moved more than MaxTailShifts times in a row is placed whole again, so the
// rounding cannot add up over many edits.
//
// The blocks before the edit are placed as before whatever comes after them: a block's
// place depends on the blocks before it alone. Where the edit starts in the root's flow
// and every block before it is plain, a build that takes the earlier kernel's array
// (ComputeLayoutKernelTakingTail) keeps their fragments and spaces where they lie and goes
// on from the root's flow as the earlier walk left it before the edit's first block; an
// Enter near the end of a long reply then places the blocks it made, not the reply.

#include <cstdint>
#include <memory>
#include <vector>

#include "HtmlViewer/Layout/KernelLineMemo.h"

namespace HtmlViewer {

// Blocks [First, First + OldCount) of the earlier list became [First, First + NewCount)
// of the new one; every other block is the earlier block, unchanged, in the same order.
struct THtmlKernelSplice {
    // The block array's revision the earlier kernel must carry: read before the edit
    // changed the array.
    uint64_t EarlierRevision = 0;
    int32_t First = 0;
    int32_t OldCount = 0;
    int32_t NewCount = 0;

    // The index in the earlier list of new block ANew, or -1 for a block of the edit.
    int32_t EarlierIndexOf(int32_t ANew) const
    {
        if (ANew < First)
            return ANew;
        if (ANew < First + NewCount)
            return -1;
        return ANew - NewCount + OldCount;
    }
};

// One block as the build placed it.
struct THtmlKernelBlockRecord {
    // Placed by the walk (false for a block it never reached).
    bool Placed = false;
    // The inputs of the height, bitwise: containing block width and used width.
    float ContainerWidth = 0;
    float Width = 0;
    float Height = 0;
    // The lines its line boxes were made from, at the content box width LinesWidth;
    // null without line boxes.
    float LinesWidth = 0;
    THtmlKernelLinesPtr Lines;
    // Its line boxes in the kernel: the first one's index and how many.
    int32_t FirstLineFragment = -1;
    int32_t LineCount = 0;
    // DigestBlockLineInputs of the block, when the build needed it; else NoLineDigest.
    uint64_t LineDigest = NoLineDigest;
    // The first fragment and space its placing made (the walk makes them in block order).
    int32_t FirstFragment = -1;
    int32_t FirstSpace = -1;
    // The left and right of its containing block's content box as the walk placed it.
    float ContainerLeft = 0;
    float ContainerRight = 0;
    // A plain block in the flow: its placing made its own fragment and line boxes only,
    // in a block container, from the container's cursor (see above).
    bool Plain = false;
    // A block of the root's flow, and the root's flow just before the walk placed it (or
    // before a build that moved it would have): the root's cursor, the bottom margin of
    // its last in-flow child and that child's block.
    bool RootFlow = false;
    float RootCursorBefore = 0;
    float RootLastBottomMarginBefore = 0;
    int32_t RootLastInFlowChildBefore = -1;

    static constexpr uint64_t NoLineDigest = ~0ull;
};

struct THtmlKernelBlockRecords {
    std::vector<THtmlKernelBlockRecord> Blocks;
    // The fragments and spaces the walk made; the passes after it appended the rest.
    int32_t WalkFragmentCount = 0;
    int32_t WalkSpaceCount = 0;
    // The root's cursor after the walk.
    float RootCursor = 0;
    // Every block from this one on is plain.
    int32_t PlainFrom = 0;
    // Every block before this one is plain.
    int32_t PlainUntil = 0;
    // How many builds in a row moved their tail instead of placing it.
    int32_t TailShifts = 0;

    static constexpr int32_t MaxTailShifts = 16;
};

}
