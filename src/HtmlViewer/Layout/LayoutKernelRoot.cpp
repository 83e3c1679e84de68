/*
 * Makes a kernel that holds just the viewport's constraint space and fragment, which refer to each
 * other by index 0, plus a block map with every entry still at none.
 */
#include "HtmlViewer/Layout/LayoutKernel.h"

#include <algorithm>

namespace HtmlViewer {

THtmlLayoutKernel StartLayoutKernel(size_t ABlockCount, float AViewportWidth)
{
    THtmlLayoutKernel result;
    // Widths of 0 or -20 become 1 and 640 stays 640; with the constant as first argument, a NaN
    // width also gives 1.
    result.ViewportWidth = std::max(1.0f, AViewportWidth);
    result.RootFragmentIndex = 0;
    result.RootConstraintSpaceIndex = 0;

    THtmlNgConstraintSpace root;
    root.ParentIndex = -1;
    root.OwnerBlockIndex = -1;
    // Names the fragment pushed further down, which gets index 0 because the array is still empty.
    root.OwnerFragmentIndex = 0;
    root.Kind = mncsViewport;
    root.OwnerNodePath = "viewport";
    root.FormattingContextPath = "viewport";
    root.AvailableInlineSize = result.ViewportWidth;
    root.AvailableBlockSize = 0;
    root.IsFormattingContextRoot = true;
    result.ConstraintSpaces.push_back(root);

    THtmlNgFragment fragment;
    fragment.ParentIndex = -1;
    fragment.ConstraintSpaceIndex = 0;
    fragment.BlockIndex = -1;
    fragment.SourceNodePath = "viewport";
    fragment.FormattingContextPath = "viewport";
    fragment.Kind = mnfViewport;
    fragment.FlowKind = mnffInFlow;
    fragment.InlineSize = result.ViewportWidth;
    fragment.BlockSize = 0;
    // Left is 0, so Right equals the width; the height starts at zero.
    fragment.Bounds = { 0, 0, result.ViewportWidth, 0 };
    fragment.BorderBox = fragment.Bounds;
    fragment.ContentBox = fragment.Bounds;
    fragment.IsFormattingContextRoot = true;
    result.Fragments.push_back(fragment);

    // Sized up front so that each block index is valid before its block is placed; zero blocks
    // give an empty map beside the root.
    result.BlockToFragmentIndexes.assign(ABlockCount, -1);
    return result;
}

// Root only: no block gets a fragment until the formatting contexts lay them out.
THtmlLayoutKernel ComputeLayoutKernel(const THtmlLayoutBlocks& ABlocks, float AViewportWidth)
{
    return StartLayoutKernel(ABlocks.size(), AViewportWidth);
}

}
