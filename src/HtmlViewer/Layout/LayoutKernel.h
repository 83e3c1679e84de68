#pragma once

// The layout kernel's entry: turns a block array into constraint spaces and fragments.
//
// Contract every implementation keeps: the result is cleared; ViewportWidth is the
// width but at least 1; constraint space 0 and fragment 0 are the root (kind viewport,
// node and formatting-context paths "viewport", parent and owner block -1, available
// inline size and inline size equal to the viewport width, formatting-context root);
// BlockToFragmentIndexes has one entry per block, -1 for a block without a fragment.
// It raises nothing of its own.
//
// LayoutKernelRoot.cpp holds the root-only kernel: it sets up the root and lays out no
// block. The formatting-context kernel replaces that file.

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

THtmlLayoutKernel ComputeLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth);

// The root space and fragment and the empty block map of the contract above; the
// kernel starts every result from this.
THtmlLayoutKernel StartLayoutKernel(size_t ABlockCount, float AViewportWidth);

}
