#pragma once

// Flex item layout for the layout kernel: the border-box size and top-left of one item
// of a flex container, with the index and rectangle of the line that holds it. The whole
// container is laid out (order, measuring, line breaking, growing and shrinking,
// justification, cross alignment) and the requested item's values returned; the layout
// of a container in one content rectangle is computed once per build and shared by all
// its items.

#include <cstdint>

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

class THtmlKernelBlockTree;

// The item's FlexAlignSelf when it has one, else the container's FlexAlignItems.
THtmlFlexAlignItemsKind ResolveFlexAlignSelf(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem);

// On entry the line index becomes 0 and the line rectangle the top edge of ARect. An
// invalid container or one without children writes nothing else; an item that is not
// a child of the container leaves width, height, x and y as they were.
void LayoutFlexItem(THtmlKernelBlockTree& ATree, int32_t AContainer, int32_t AItem, const THtmlRectF& ARect,
    float& AWidth, float& AHeight, float& AX, float& AY, int32_t& ALineIndex, THtmlRectF& ALineRect);

}
