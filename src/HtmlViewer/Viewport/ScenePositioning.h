#pragma once

// Positioning of paint items: relative offsets, absolute placement in the containing box,
// centring an absolute item over a single flow item, and moving items.

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Scene/PaintItem.h"

#include <vector>

namespace HtmlViewer {

inline bool IsAbsolutelyPositionedBlock(const THtmlLayoutBlock& ABlock) { return ABlock.PositionKind == mpAbsolute; }
float ClampAbsoluteBlockWidth(const THtmlLayoutBlock& ABlock, float AAvailableWidth);
// Moves the item's box, cells and rows; its tokens take the move when they are read next.
void TranslatePaintItem(THtmlPaintItem& AItem, float ADx, float ADy);
// TranslatePaintItem, giving the moved item's ComputePaintItemVisualBounds from the same
// walk over its tokens (a long paragraph's tokens are walked once, not twice).
TRectF TranslatePaintItemWithVisualBounds(THtmlPaintItem& AItem, float ADx, float ADy);
THtmlPaintItem CopyPaintItemWithOffset(const THtmlPaintItem& AItem, float ADx, float ADy);
// The offset CopyPaintItemWithOffset(AItem, ADx, ADy) moves the item by: zero for one
// below a thousandth of a pixel on both axes.
TPointF PaintItemMoveOffset(float ADx, float ADy);
// The rectangle of CopyPaintItemWithOffset(AItem, ADx, ADy), without copying the item.
TRectF PaintItemRectWithOffset(const THtmlPaintItem& AItem, float ADx, float ADy);
void ApplyRelativeOffsetToPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock);
void PositionAbsolutePaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AWidth, float AHeight);
bool TryCenterAbsoluteItemOverFlow(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
    const std::vector<THtmlPaintItem>& AFlowItems);

}
