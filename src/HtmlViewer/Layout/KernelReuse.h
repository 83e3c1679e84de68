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
// content box width for the lines. Positions, spaces and fragments are always made again
// (line boxes from copies of the earlier ones, for their paths), so they equal those of a
// whole build.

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

    static constexpr uint64_t NoLineDigest = ~0ull;
};

struct THtmlKernelBlockRecords {
    std::vector<THtmlKernelBlockRecord> Blocks;
};

}
