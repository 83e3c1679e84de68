#pragma once

// The layout kernel's entry: turns a block array into constraint spaces and fragments.
//
// The result is cleared first; ViewportWidth is the width but at least 1; constraint
// space 0 and fragment 0 are the root (kind viewport, node and formatting-context paths
// "viewport", parent and owner block -1, available inline size and inline size equal to
// the viewport width, formatting-context root); BlockToFragmentIndexes has one entry per
// block, the index of the block's own fragment. Measuring lives in KernelMeasure.h,
// flex and grid items in KernelFlex.h and KernelGrid.h, the table columns in
// KernelTableColumns.h. Raises nothing of its own and keeps no state between calls: what
// one build hands the next travels in the kernel (its line estimates and block records,
// KernelLineMemo.h and KernelReuse.h).

#include "HtmlViewer/Layout/KernelReuse.h"
#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// Fills AKernel in place (its arrays are emptied first). With AEarlier, the kernel this
// build replaces (may be AKernel itself), text-flow blocks whose inputs that build
// estimated at the same width take its line estimates over instead of estimating again;
// the result is the same as without.
void ComputeLayoutKernel(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    const THtmlLayoutKernel* AEarlier = nullptr);
THtmlLayoutKernel ComputeLayoutKernel(
    const THtmlLayoutBlocks& ABlocks, float AViewportWidth, const THtmlLayoutKernel* AEarlier = nullptr);
// After an edit that replaced the blocks ASplice names (KernelReuse.h): the blocks it
// left alone take over what AEarlier found for them when AEarlier carries the revision
// the splice started from, and the blocks behind the edit, where they are plain, its
// spaces and fragments moved by the edit's shift; else as above. The result is the same
// as without, positions behind the edit up to float rounding.
void ComputeLayoutKernel(THtmlLayoutKernel& AKernel, const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    const THtmlLayoutKernel* AEarlier, const THtmlKernelSplice* ASplice);
THtmlLayoutKernel ComputeLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    const THtmlLayoutKernel& AEarlier, const THtmlKernelSplice& ASplice);
// The same for a holder that replaces AEarlier by the result: where the build takes the
// tail over, it takes AEarlier's array of fragments with it (the tail renumbered and moved
// where it lies: no new array, no copy), and where it keeps the blocks before the edit
// (KernelReuse.h), the array with their fragments where they lie (the others moved out
// and back); either way it leaves AEarlier a kernel of its block fragments alone, which
// still tells where each of its blocks was (their boxes, by the same block map) and from
// which a build starts as from nothing but for the line estimates. Else AEarlier stays as
// it was. A block typed into since AEarlier was built (its StaleBlock) that the splice
// leaves alone is measured again; it is taken over with the blocks around it, its line
// boxes made from its new lines, where it keeps its box and its count of lines.
THtmlLayoutKernel ComputeLayoutKernelTakingTail(const THtmlLayoutBlocks& ABlocks, float AViewportWidth,
    THtmlLayoutKernel& AEarlier, const THtmlKernelSplice& ASplice);

// The root space and fragment and the empty block map of the contract above; the
// kernel starts every result from this.
THtmlLayoutKernel StartLayoutKernel(size_t ABlockCount, float AViewportWidth);

}
