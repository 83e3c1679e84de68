/*
 * Lays out a flex container as a whole and hands out the boxes of its items one at a time. A
 * request for an item first looks for the container's layout in the tree's memo; only on a miss
 * are the children sorted, measured, broken into lines, grown or shrunk, justified and placed.
 * Measuring goes through the height estimate, which works on the same tree. Sizes are computed in
 * double and narrowed to float when a box is filled in. The main axis is the width for a row and
 * the height for a column.
 */
#include "HtmlViewer/Layout/KernelFlex.h"

#include <algorithm>

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelMeasure.h"

namespace HtmlViewer {

namespace {

    // Base values come from measuring; target values start as copies of them and change only when
    // the line grows or shrinks. The outer values include the margins on their axis, which line
    // breaking and justification add up.
    struct TFlexItem {
        int32_t Block = -1;
        double BaseMain = 0;
        double OuterBaseMain = 0;
        double OuterCross = 0;
        double TargetMain = 0;
        double OuterTargetMain = 0;
        double Width = 0; // row: the measured width; column: the cross size
        double Height = 0; // row: the cross size; column: the measured height
    };

    // FirstItem and LastItem are inclusive positions in the sorted item list, not block indices.
    // CrossOffset is the distance from the top of the content rectangle.
    struct THtmlFlexLine {
        int32_t FirstItem = 0;
        int32_t LastItem = 0;
        double CrossSize = 1;
        double Baseline = 0;
        double CrossOffset = 0;
    };

    // Negative margins count as 0, so an outer size is never smaller than the size inside it.
    double Margin(float AValue) { return std::max(0.0, double(AValue)); }

    std::vector<int32_t> SortFlexItemsByOrder(const THtmlKernelBlockTree& ATree, int32_t AContainer)
    {
        // Sorts a copy: the tree's own child list has to stay in block order, since ChildOrdinals
        // index into it. Items of equal order keep their block order.
        std::vector<int32_t> order = ATree.Children[AContainer];
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
            int32_t oa = ATree.Blocks[a].FlexOrder, ob = ATree.Blocks[b].FlexOrder;
            return oa != ob ? oa < ob : a < b;
        });
        return order;
    }

    // Fills in the base sizes of one item. The main size is taken from the first basis that is
    // set, in the order intrinsic, pixels, percent; only pixel and percent values above 0 count.
    // Without one, a row item takes its used width and a column item its estimated height.
    void MeasureFlexItem(THtmlKernelBlockTree& ATree, TFlexItem& AItem, bool ARow, double AContainerWidth,
        double AContentHeight)
    {
        const THtmlLayoutBlock& item = ATree.Blocks[AItem.Block];
        const double ml = Margin(item.MarginLeft), mr = Margin(item.MarginRight);
        const double mt = Margin(item.MarginTop), mb = Margin(item.MarginBottom);
        // The floor of 24 keeps a very narrow or negative container width away from the width
        // resolvers.
        const float availableWidth = static_cast<float>(std::max(24.0, AContainerWidth));
        // Items with an explicit width constraint keep it; only the others may shrink to their
        // content.
        const TKernelShrinkToFit shrink = ShrinkToFitWhen(!HasExplicitWidthConstraint(item));
        if (ARow) {
            double width;
            if (item.FlexBasisIntrinsicSize.Kind != misNone)
                width = ResolveIntrinsicWidth(item, availableWidth, item.FlexBasisIntrinsicSize);
            else if (item.FlexBasisPx > 0)
                width = item.FlexBasisPx;
            else if (item.FlexBasisPercent > 0)
                width = std::max(1.0, AContainerWidth * item.FlexBasisPercent * 0.01);
            else
                width = ResolveUsedWidth(item, availableWidth, shrink);
            // The height depends on the width, so it can only be estimated once the basis has been
            // resolved.
            double height = EstimateBlockHeight(ATree, AItem.Block, item, static_cast<float>(width));
            AItem.Width = width;
            AItem.Height = height;
            AItem.BaseMain = width;
            AItem.OuterBaseMain = width + ml + mr;
            AItem.OuterCross = height + mt + mb;
        } else {
            // In a column the width is the cross size, so the flex basis has no say in it; the
            // basis replaces the height further down.
            double width = ResolveUsedWidth(item, availableWidth, shrink);
            const double mainSize = std::max(1.0, AContentHeight);
            double height;
            if (item.FlexBasisIntrinsicSize.Kind != misNone)
                height = ResolveIntrinsicWidth(item, static_cast<float>(std::max(24.0, mainSize)), item.FlexBasisIntrinsicSize);
            else if (item.FlexBasisPx > 0)
                height = item.FlexBasisPx;
            else if (item.FlexBasisPercent > 0)
                height = std::max(1.0, mainSize * item.FlexBasisPercent * 0.01);
            else
                height = EstimateBlockHeight(ATree, AItem.Block, item, static_cast<float>(width));
            AItem.Width = width;
            AItem.Height = height;
            AItem.BaseMain = height;
            AItem.OuterBaseMain = height + mt + mb;
            AItem.OuterCross = width + ml + mr;
        }
        AItem.TargetMain = AItem.BaseMain;
        AItem.OuterTargetMain = AItem.OuterBaseMain;
    }

    // The whole container in one content rectangle, one entry per child ordinal.
    std::vector<THtmlKernelItemBox> LayOutFlexContainer(THtmlKernelBlockTree& ATree, int32_t AContainer,
        const THtmlRectF& ARect)
    {
        // Counted here, behind the memo lookup, so that the counter shows layouts computed and not
        // layouts asked for.
        KernelCounters::CountFlexLayout();
        const THtmlLayoutBlock& container = ATree.Blocks[AContainer];
        const bool row = container.FlexDirection == mfdRow;
        // One gap serves both axes: between the items of a line and between the lines.
        const double g = std::max(0.0, double(container.FlexGap));
        const double w = double(ARect.Right) - ARect.Left;
        const double contentHeight = double(ARect.Bottom) - ARect.Top;
        // The space available on the main axis. When it is 0, as for a column in a rectangle
        // without height, the items neither grow nor shrink and justification has nothing to
        // distribute.
        const double s = row ? w : std::max(0.0, contentHeight);

        // 1-2. Order and measuring.
        std::vector<int32_t> order = SortFlexItemsByOrder(ATree, AContainer);
        std::vector<TFlexItem> items(order.size());
        for (size_t k = 0; k < order.size(); ++k) {
            items[k].Block = order[k];
            MeasureFlexItem(ATree, items[k], row, w, contentHeight);
        }

        // 3. Line breaking (rows only, and only with wrap).
        std::vector<THtmlFlexLine> lines;
        {
            int32_t count = 0, first = 0;
            double extent = 0, cross = 0, baseline = 0;
            // The count test keeps a container without items from producing a line. The minimum of
            // 1 gives every line some extent on the cross axis.
            auto close = [&](int32_t ALast) {
                if (count > 0)
                    lines.push_back({ first, ALast, std::max(1.0, cross), std::max(0.0, baseline), 0 });
            };
            for (int32_t k = 0; k < static_cast<int32_t>(items.size()); ++k) {
                const TFlexItem& item = items[k];
                // The test on count lets an item wider than the container have a line of its own
                // instead of breaking endlessly before it. With w 300, gap 10 and three items of
                // 140, the second fits (140 + 10 + 140 = 290) and the third breaks (290 + 10 + 140
                // = 440).
                if (row && container.FlexWrap == mfwWrap && count > 0 && w > 0 && extent + g + item.OuterBaseMain > w) {
                    close(k - 1);
                    count = 0;
                    first = k;
                    extent = cross = baseline = 0;
                }
                extent += (count > 0 ? g : 0) + item.OuterBaseMain;
                cross = std::max(cross, item.OuterCross);
                if (row) {
                    const THtmlLayoutBlock& block = ATree.Blocks[item.Block];
                    double mt = Margin(block.MarginTop), mb = Margin(block.MarginBottom);
                    double inner = std::max(1.0, item.OuterCross - mt - mb);
                    // The line's baseline is the lowest one among its items, measured from the
                    // line's top with the upper margin included. Placement repeats the same sum to
                    // find how far an item has to move down.
                    baseline = std::max(baseline, mt + EstimateItemBaseline(block, static_cast<float>(inner)));
                }
                ++count;
            }
            close(static_cast<int32_t>(items.size()) - 1);
        }

        // 4. Line offsets on the cross axis.
        for (size_t l = 1; l < lines.size(); ++l)
            lines[l].CrossOffset = lines[l - 1].CrossOffset + lines[l - 1].CrossSize + g;

        // Indexed by child ordinal and not by sorted position, because that is how LayoutFlexItem
        // reads it.
        std::vector<THtmlKernelItemBox> result(ATree.Children[AContainer].size());
        for (size_t l = 0; l < lines.size(); ++l) {
            THtmlFlexLine& line = lines[l];
            const int32_t n = line.LastItem - line.FirstItem + 1;

            // 5. Growing and shrinking.
            double used = g * (n - 1), grow = 0, shrink = 0;
            for (int32_t k = line.FirstItem; k <= line.LastItem; ++k) {
                const THtmlLayoutBlock& block = ATree.Blocks[items[k].Block];
                used += items[k].OuterBaseMain;
                grow += std::max(0.0, double(block.FlexGrow));
                // Shrinking is weighted by the base size, so large items give up more than small
                // ones with the same factor.
                shrink += std::max(0.0, double(block.FlexShrink) * items[k].BaseMain);
            }
            // Positive when there is room to grow, negative when the line overflows.
            const double free = s > 0 ? s - used : 0;
            for (int32_t k = line.FirstItem; k <= line.LastItem; ++k) {
                TFlexItem& item = items[k];
                const THtmlLayoutBlock& block = ATree.Blocks[item.Block];
                // With s 400, gap 10, two bases of 100 without margins and grow factors 1 and 3,
                // free is 190 and the targets become 147.5 and 242.5. For shrinking, bases of 100
                // and 300 with factor 1, no gap and s 300 have free -100 and end at 75 and 225.
                if (free > 0 && grow > 0)
                    item.TargetMain = item.BaseMain + free * std::max(0.0, double(block.FlexGrow)) / grow;
                else if (free < 0 && shrink > 0)
                    item.TargetMain = std::max(12.0,
                        item.BaseMain + free * std::max(0.0, double(block.FlexShrink) * item.BaseMain) / shrink);
                double margins = row ? Margin(block.MarginLeft) + Margin(block.MarginRight)
                                     : Margin(block.MarginTop) + Margin(block.MarginBottom);
                item.OuterTargetMain = item.TargetMain + margins;
            }

            // 6. Justification.
            double targets = g * (n - 1);
            for (int32_t k = line.FirstItem; k <= line.LastItem; ++k)
                targets += items[k].OuterTargetMain;
            // Summed again from the targets, since growing may have used up the free space;
            // justification then has no effect. The lower bound of 0 keeps an overflowing line at
            // the start edge.
            const double remaining = s > 0 ? std::max(0.0, s - targets) : 0;
            double o = 0, e = g;
            switch (container.FlexJustify) {
            case mfjCenter:
                o = remaining * 0.5;
                break;
            case mfjEnd:
                o = remaining;
                break;
            case mfjSpaceBetween:
                // Three items with gap 10 and 60 remaining are placed 10 + 60 / 2 = 40 apart. The
                // test on n avoids dividing by zero for a single item, which stays at the start.
                e = n > 1 ? g + remaining / (n - 1) : g;
                break;
            case mfjSpaceAround:
                e = g + remaining / std::max(1, n);
                o = e * 0.5;
                break;
            case mfjSpaceEvenly:
                e = g + remaining / (n + 1);
                o = e;
                break;
            default:
                break;
            }

            // 7. Placement.
            double p = o;
            for (int32_t k = line.FirstItem; k <= line.LastItem; ++k) {
                const TFlexItem& item = items[k];
                const THtmlLayoutBlock& block = ATree.Blocks[item.Block];
                const double ml = Margin(block.MarginLeft), mr = Margin(block.MarginRight);
                const double mt = Margin(block.MarginTop), mb = Margin(block.MarginBottom);
                const THtmlFlexAlignItemsKind align = ResolveFlexAlignSelf(container, block);
                THtmlKernelItemBox box;
                double x, y, width, height;
                if (row) {
                    width = item.TargetMain;
                    height = std::max(1.0, item.OuterCross - mt - mb);
                    x = ARect.Left + p + ml;
                    const double top = double(ARect.Top) + line.CrossOffset;
                    switch (align) {
                    case mfaStretch:
                        y = top + mt;
                        // An explicit height wins over stretching. Other items take the line's
                        // cross size less their margins, and the line is as high as its largest
                        // outer item.
                        if (!HasExplicitHeightConstraint(block))
                            height = std::max(1.0, line.CrossSize - mt - mb);
                        break;
                    case mfaCenter:
                        y = top + std::max(0.0, (line.CrossSize - item.OuterCross) * 0.5) + mt;
                        break;
                    case mfaEnd:
                        y = top + std::max(0.0, line.CrossSize - item.OuterCross) + mt;
                        break;
                    case mfaBaseline:
                        // Moves the item down until its baseline meets the line's: 12 in a line
                        // with 20 moves by 8, and the item that set the line's baseline does not
                        // move.
                        y = top
                            + std::max(0.0, line.Baseline - (mt + EstimateItemBaseline(block, static_cast<float>(height))))
                            + mt;
                        break;
                    default:
                        y = top + mt;
                        break;
                    }
                    box.LineIndex = static_cast<int32_t>(l);
                    box.LineRect = { ARect.Left, static_cast<float>(top), static_cast<float>(ARect.Left + std::max(1.0, w)),
                        static_cast<float>(top + line.CrossSize) };
                } else {
                    height = item.TargetMain;
                    width = std::max(1.0, item.OuterCross - ml - mr);
                    // A stretched column item fills the width of the rectangle, not the widest
                    // item's width, unless it has an explicit width constraint.
                    if (align == mfaStretch && !HasExplicitWidthConstraint(block) && w > 0)
                        width = std::max(1.0, w - ml - mr);
                    y = ARect.Top + p + mt;
                    switch (align) {
                    case mfaCenter:
                        x = ARect.Left + std::max(0.0, (w - item.OuterCross) * 0.5) + ml;
                        break;
                    case mfaEnd:
                        x = double(ARect.Right) - item.OuterCross + ml;
                        break;
                    // Stretch and baseline alignment both end up here, at the left edge.
                    default:
                        x = ARect.Left + ml;
                        break;
                    }
                    box.LineIndex = static_cast<int32_t>(l);
                    box.LineRect = { ARect.Left, ARect.Top, ARect.Right,
                        static_cast<float>(ARect.Top + std::max(1.0, contentHeight)) };
                }
                box.Width = static_cast<float>(width);
                box.Height = static_cast<float>(height);
                box.X = static_cast<float>(x);
                box.Y = static_cast<float>(y);
                result[ATree.ChildOrdinals[item.Block]] = box;
                // The step uses the outer size, which already holds both margins; x and y add only
                // the leading one.
                p += item.OuterTargetMain + e;
            }
        }
        return result;
    }

}

// The item's own alignment counts only when its flag is set, as the enum value alone cannot tell
// an unset one.
THtmlFlexAlignItemsKind ResolveFlexAlignSelf(const THtmlLayoutBlock& AContainer, const THtmlLayoutBlock& AItem)
{
    return AItem.HasFlexAlignSelf ? AItem.FlexAlignSelf : AContainer.FlexAlignItems;
}

// Reads one item's box out of the memoized container layout, so asking for the items in turn lays
// the container out once per rectangle.
void LayoutFlexItem(THtmlKernelBlockTree& ATree, int32_t AContainer, int32_t AItem, const THtmlRectF& ARect,
    float& AWidth, float& AHeight, float& AX, float& AY, int32_t& ALineIndex, THtmlRectF& ALineRect)
{
    ALineIndex = 0;
    ALineRect = { ARect.Left, ARect.Top, ARect.Right, ARect.Top };
    if (!ATree.IsBlock(AContainer) || ATree.Children[AContainer].empty())
        return;
    if (!ATree.IsBlock(AItem) || ATree.Parents[AItem] != AContainer)
        return;
    const std::vector<THtmlKernelItemBox>* layout = ATree.FindContainerLayout(AContainer, ARect);
    // The layout is complete before the store touches its own slot, so measuring may add layouts
    // of nested containers to the same memo in the meantime.
    if (layout == nullptr)
        layout = &ATree.StoreContainerLayout(AContainer, ARect, LayOutFlexContainer(ATree, AContainer, ARect));
    // The parent test above ensures that the item has an ordinal within this container's layout.
    const THtmlKernelItemBox& box = (*layout)[ATree.ChildOrdinals[AItem]];
    AWidth = box.Width;
    AHeight = box.Height;
    AX = box.X;
    AY = box.Y;
    ALineIndex = box.LineIndex;
    ALineRect = box.LineRect;
}

}
