/*
 * Moves finished paint items to where the position fields of their layout block put them. Relative
 * offsets, absolute placement and centring each work out a distance, pass it to TranslatePaintItem
 * and then take over the block's stacking values. A move has to carry the box, the cell and row
 * rects and the text tokens together. The functions taking an offset for a copy or a rectangle
 * share one threshold, so they agree on which offsets count as a move.
 */
#include "HtmlViewer/Viewport/ScenePositioning.h"

#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

// The z-order sort ranks an item by these two values, so each way of positioning an item has to
// set them.
void CopyStacking(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock)
{
    AItem.ZIndex = ABlock.ZIndex;
    AItem.PositionKind = ABlock.PositionKind;
}

void MoveRect(TRectF& ARect, float ADx, float ADy)
{
    if (ADx != 0) {
        ARect.Left += ADx;
        ARect.Right += ADx;
    }
    ARect.Top += ADy;
    ARect.Bottom += ADy;
}

// Only values above zero count as a constraint; zero means that the block sets none.
bool HasExplicitWidthConstraint(const THtmlLayoutBlock& ABlock)
{
    return ABlock.WidthPx > 0 || ABlock.WidthPercent > 0 || ABlock.MinWidthPx > 0 || ABlock.MinWidthPercent > 0
        || ABlock.MaxWidthPx > 0 || ABlock.MaxWidthPercent > 0;
}

}

// Shrinks an absolute block to its content. With a minimum of 80 and a preferred width of 240 it
// gets 240 out of 600 available, but 200 out of 200. Blocks with a width constraint, table rows
// and blocks pinned on both sides keep the available width, as do blocks without any intrinsic
// width.
float ClampAbsoluteBlockWidth(const THtmlLayoutBlock& ABlock, float AAvailableWidth)
{
    if (HasExplicitWidthConstraint(ABlock) || ABlock.Kind == mlbTableRow || (ABlock.HasPositionLeft && ABlock.HasPositionRight))
        return AAvailableWidth;
    float minimum = 0;
    float preferred = 0;
    ComputeBlockIntrinsicWidths(ABlock, minimum, preferred);
    float candidate;
    if (preferred > 0)
        candidate = std::max(minimum, preferred);
    else if (minimum > 0)
        candidate = minimum;
    else
        return AAvailableWidth;
    // The available width has the last word, even below the intrinsic minimum.
    return std::min(candidate, AAvailableWidth);
}

void TranslatePaintItem(THtmlPaintItem& AItem, float ADx, float ADy)
{
    // Returning here for a zero move also avoids MutableTable, so copies of the item go on sharing
    // their table record.
    if (ADx == 0 && ADy == 0)
        return;
    MoveRect(AItem.Rect, ADx, ADy);
    // Only a table item has rects of rows and cells (another has no table record to make).
    if (AItem.HasTable()) {
        THtmlPaintItemTable& table = AItem.MutableTable();
        for (auto& rect : table.CellRects)
            MoveRect(rect, ADx, ADy);
        for (auto& rect : table.TableRowRects)
            MoveRect(rect, ADx, ADy);
    }
    // The tokens take the move when they are read next.
    AItem.TextTokens.Move(ADx, ADy);
}

namespace {

// UnionRect, here where it runs once per token of a long paragraph.
inline void Unite(TRectF& ABounds, const TRectF& ARect)
{
    // A rect counts when either side is above zero, so one that is 0 wide and 12 high still does.
    // Bounds without extent are replaced instead of united, or an empty rect at the origin would
    // stretch the result to 0, 0.
    const auto hasArea = [](const TRectF& R) { return R.Right - R.Left > 0 || R.Bottom - R.Top > 0; };
    if (!hasArea(ABounds)) {
        ABounds = ARect;
    } else if (hasArea(ARect)) {
        ABounds = { std::min(ABounds.Left, ARect.Left), std::min(ABounds.Top, ARect.Top),
            std::max(ABounds.Right, ARect.Right), std::max(ABounds.Bottom, ARect.Bottom) };
    }
}

// ARectOf gives a reference to the rect inside an entry, so the same walk serves tokens and plain
// rects and moves them in place.
template <typename TRects, typename TRectOf>
void MoveAndUnite(TRects& ARects, TRectOf ARectOf, float ADx, float ADy, TRectF& ABounds)
{
    if (ADx == 0 && ADy == 0) {
        for (auto& entry : ARects)
            Unite(ABounds, ARectOf(entry));
        return;
    }
    for (auto& entry : ARects) {
        TRectF& rect = ARectOf(entry);
        MoveRect(rect, ADx, ADy);
        Unite(ABounds, rect);
    }
}

}

// The bounds start from the moved box, grow by the tokens, cells and rows, and are completed by
// PaintItemVisualBoundsOver. The box must therefore move before it is copied into r.
TRectF TranslatePaintItemWithVisualBounds(THtmlPaintItem& AItem, float ADx, float ADy)
{
    if (ADx != 0 || ADy != 0)
        MoveRect(AItem.Rect, ADx, ADy);
    TRectF r = AItem.Rect;
    // The tokens are moved directly instead of through TextTokens.Move, because their new rects
    // are needed at once.
    MoveAndUnite(AItem.TextTokens, [](THtmlTextLayoutToken& AToken) -> TRectF& { return AToken.Rect; }, ADx, ADy, r);
    // A table item's rects: read in place when nothing moves (copies of the item share them).
    if (AItem.HasTable() && ADx == 0 && ADy == 0) {
        for (const TRectF& rect : AItem.Table().CellRects)
            Unite(r, rect);
        for (const TRectF& rect : AItem.Table().TableRowRects)
            Unite(r, rect);
    } else if (AItem.HasTable()) {
        THtmlPaintItemTable& table = AItem.MutableTable();
        MoveAndUnite(table.CellRects, [](TRectF& ARect) -> TRectF& { return ARect; }, ADx, ADy, r);
        MoveAndUnite(table.TableRowRects, [](TRectF& ARect) -> TRectF& { return ARect; }, ADx, ADy, r);
    }
    return PaintItemVisualBoundsOver(AItem, r);
}

namespace {

// One axis above the threshold is enough. An offset of 0.0005 and 3 moves the item by both values,
// while 0.0005 and 0.0005 does not move it.
bool OffsetMovesPaintItem(float ADx, float ADy) { return std::fabs(ADx) > 0.001f || std::fabs(ADy) > 0.001f; }

}

TPointF PaintItemMoveOffset(float ADx, float ADy)
{
    if (!OffsetMovesPaintItem(ADx, ADy))
        return {};
    return { ADx, ADy };
}

THtmlPaintItem CopyPaintItemWithOffset(const THtmlPaintItem& AItem, float ADx, float ADy)
{
    THtmlPaintItem copy = AItem;
    if (OffsetMovesPaintItem(ADx, ADy))
        TranslatePaintItem(copy, ADx, ADy);
    return copy;
}

// Applies the threshold of CopyPaintItemWithOffset, so a caller that needs just the box gets the
// same rectangle without copying tokens.
TRectF PaintItemRectWithOffset(const THtmlPaintItem& AItem, float ADx, float ADy)
{
    TRectF rect = AItem.Rect;
    if (OffsetMovesPaintItem(ADx, ADy) && (ADx != 0 || ADy != 0))
        MoveRect(rect, ADx, ADy);
    return rect;
}

// Left wins over right and top over bottom. A right offset of 10 moves the item by -10, and an
// axis without an offset stays. The stacking values are copied even when nothing moves.
void ApplyRelativeOffsetToPaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock)
{
    const float dx = ABlock.HasPositionLeft ? ABlock.PositionLeftPx : (ABlock.HasPositionRight ? -ABlock.PositionRightPx : 0);
    const float dy = ABlock.HasPositionTop ? ABlock.PositionTopPx : (ABlock.HasPositionBottom ? -ABlock.PositionBottomPx : 0);
    TranslatePaintItem(AItem, dx, dy);
    CopyStacking(AItem, ABlock);
}

// On each axis centring wins, then left or top, then right or bottom; with none of them the item
// stays. Each distance is the target minus the present edge, in a box that starts at 0, 0. In a
// width of 600 an item 100 wide at left 20 with right 10 moves by 470, so it ends at 590.
void PositionAbsolutePaintItem(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock, float AWidth, float AHeight)
{
    const float w = AItem.Rect.Width();
    const float h = AItem.Rect.Height();
    float dx = 0;
    if (ABlock.PositionCenterX)
        dx = (AWidth - w) * 0.5f - AItem.Rect.Left;
    else if (ABlock.HasPositionLeft)
        dx = ABlock.PositionLeftPx - AItem.Rect.Left;
    else if (ABlock.HasPositionRight)
        dx = AWidth - ABlock.PositionRightPx - w - AItem.Rect.Left;
    float dy = 0;
    if (ABlock.PositionCenterY)
        dy = (AHeight - h) * 0.5f - AItem.Rect.Top;
    else if (ABlock.HasPositionTop)
        dy = ABlock.PositionTopPx - AItem.Rect.Top;
    else if (ABlock.HasPositionBottom)
        dy = AHeight - ABlock.PositionBottomPx - h - AItem.Rect.Top;
    TranslatePaintItem(AItem, dx, dy);
    CopyStacking(AItem, ABlock);
}

// A false result leaves the item untouched, so another placement can still follow. An axis that is
// not centred keeps its place, since the left and top offsets are not read here.
bool TryCenterAbsoluteItemOverFlow(THtmlPaintItem& AItem, const THtmlLayoutBlock& ABlock,
    const std::vector<THtmlPaintItem>& AFlowItems)
{
    if (AFlowItems.size() != 1 || !(ABlock.PositionCenterX || ABlock.PositionCenterY))
        return false;
    const TRectF& flow = AFlowItems[0].Rect;
    const float w = AItem.Rect.Width();
    const float h = AItem.Rect.Height();
    // Exactly half of the flow item's width or height still passes.
    if (w > flow.Width() / 2 || h > flow.Height() / 2)
        return false;
    // Over a flow item at left 50 with width 400, an item 100 wide at left 0 moves by 200.
    const float dx = ABlock.PositionCenterX ? flow.Left + (flow.Width() - w) * 0.5f - AItem.Rect.Left : 0;
    const float dy = ABlock.PositionCenterY ? flow.Top + (flow.Height() - h) * 0.5f - AItem.Rect.Top : 0;
    TranslatePaintItem(AItem, dx, dy);
    CopyStacking(AItem, ABlock);
    return true;
}

}
