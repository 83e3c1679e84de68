// Flex and grid item layout on hand-built blocks: the placement rules, the bounds that
// keep hostile grids cheap, and the memos that keep nested containers linear.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelFlex.h"
#include "HtmlViewer/Layout/KernelGrid.h"
#include "HtmlViewer/Layout/KernelMeasure.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "KernelTestBlocks.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

struct TPlaced {
    float X = -1, Y = -1, Width = -1, Height = -1;
    int32_t Line = -1;
};

TPlaced Flex(THtmlKernelBlockTree& ATree, int32_t AItem, const THtmlRectF& ARect)
{
    TPlaced placed;
    THtmlRectF line;
    LayoutFlexItem(ATree, 0, AItem, ARect, placed.Width, placed.Height, placed.X, placed.Y, placed.Line, line);
    return placed;
}

TPlaced Grid(THtmlKernelBlockTree& ATree, int32_t AItem, const THtmlRectF& ARect)
{
    TPlaced placed;
    LayoutGridItem(ATree, 0, AItem, ARect, placed.Width, placed.Height, placed.X, placed.Y);
    return placed;
}

THtmlLayoutBlock Container(bool AGrid)
{
    THtmlLayoutBlock block = KernelBlock(mlbContainer, "html[0]/body[0]/div[0]");
    block.IsFlexContainer = !AGrid;
    block.IsGridContainer = AGrid;
    return block;
}

THtmlLayoutBlock Item(int AIndex, float AWidth, float AHeight)
{
    return KernelBox("html[0]/body[0]/div[0]/div[" + std::to_string(AIndex) + "]", AWidth, AHeight);
}

const THtmlRectF Rect600 { 0, 0, 600, 0 };

TEST(KernelFlexItems, OrderShrinkAndJustify)
{
    THtmlLayoutBlocks blocks { Container(false) };
    for (int i = 0; i < 3; ++i) {
        THtmlLayoutBlock item = Item(i, 300, 20);
        item.FlexShrink = 1;
        blocks.push_back(item);
    }
    blocks[2].FlexOrder = -1;
    blocks[3].FlexShrink = 0;
    THtmlKernelBlockTree tree(blocks);
    // No wrap: one line; 900 in 600 shrinks the two shrinkable items by 150 each.
    TPlaced moved = Flex(tree, 2, Rect600);
    EXPECT_EQ(moved.Line, 0);
    EXPECT_FLOAT_EQ(moved.X, 0);
    EXPECT_FLOAT_EQ(moved.Width, 150);
    EXPECT_FLOAT_EQ(Flex(tree, 1, Rect600).X, 150);
    EXPECT_FLOAT_EQ(Flex(tree, 3, Rect600).Width, 300);
    // Never below 12 px.
    THtmlLayoutBlocks tight { Container(false), Item(0, 20, 10), Item(1, 1000, 10) };
    tight[1].FlexShrink = tight[2].FlexShrink = 1;
    THtmlKernelBlockTree tightTree(tight);
    EXPECT_FLOAT_EQ(Flex(tightTree, 1, { 0, 0, 100, 0 }).Width, 12);

    // space-around with gap 10, two items and 100 px remaining starts at 30; a single
    // item with space-between sits at the start.
    THtmlLayoutBlocks around { Container(false), Item(0, 245, 10), Item(1, 245, 10) };
    around[0].FlexJustify = mfjSpaceAround;
    around[0].FlexGap = 10;
    THtmlKernelBlockTree aroundTree(around);
    EXPECT_FLOAT_EQ(Flex(aroundTree, 1, Rect600).X, 30);
    THtmlLayoutBlocks single { Container(false), Item(0, 100, 10) };
    single[0].FlexJustify = mfjSpaceBetween;
    THtmlKernelBlockTree singleTree(single);
    EXPECT_FLOAT_EQ(Flex(singleTree, 1, Rect600).X, 0);
}

TEST(KernelFlexItems, WrapStretchAndColumns)
{
    THtmlLayoutBlocks blocks { Container(false), Item(0, 400, 30), Item(1, 400, 50), Item(2, 100, 0) };
    blocks[0].FlexWrap = mfwWrap;
    blocks[3].HeightPx = 0;
    THtmlKernelBlockTree tree(blocks);
    TPlaced stretched = Flex(tree, 3, Rect600);
    // The third item joins the second line and stretches to its height at its offset.
    EXPECT_EQ(stretched.Line, 1);
    EXPECT_FLOAT_EQ(stretched.Y, 30);
    EXPECT_FLOAT_EQ(stretched.Height, 50);
    // A requested block that is not a child leaves the outputs alone.
    TPlaced stranger;
    THtmlRectF line;
    LayoutFlexItem(tree, 0, 0, Rect600, stranger.Width, stranger.Height, stranger.X, stranger.Y, stranger.Line, line);
    EXPECT_EQ(stranger.X, -1);
    EXPECT_EQ(stranger.Line, 0);

    // A column of zero height neither grows nor justifies.
    THtmlLayoutBlocks column { Container(false), Item(0, 100, 30), Item(1, 100, 30) };
    column[0].FlexDirection = mfdColumn;
    column[0].FlexJustify = mfjEnd;
    column[1].FlexGrow = 1;
    THtmlKernelBlockTree columnTree(column);
    TPlaced second = Flex(columnTree, 2, Rect600);
    EXPECT_FLOAT_EQ(second.Y, 30);
    EXPECT_FLOAT_EQ(Flex(columnTree, 1, Rect600).Height, 30);
}

TEST(KernelGridItems, PlacementCases)
{
    // Three auto items in 1fr 1fr.
    THtmlLayoutBlocks blocks { Container(true), Item(0, 0, 10), Item(1, 0, 10), Item(2, 0, 10) };
    blocks[0].GridTemplateColumnsText = "1fr 1fr";
    THtmlKernelBlockTree tree(blocks);
    EXPECT_FLOAT_EQ(Grid(tree, 1, Rect600).X, 0);
    EXPECT_FLOAT_EQ(Grid(tree, 2, Rect600).X, 300);
    TPlaced third = Grid(tree, 3, Rect600);
    EXPECT_FLOAT_EQ(third.X, 0);
    EXPECT_FLOAT_EQ(third.Y, 10);

    // grid-column 2 / 4 widens a one-column template to three columns.
    THtmlLayoutBlocks lines { Container(true), Item(0, 0, 10), Item(1, 0, 10) };
    lines[0].GridTemplateColumnsText = "100px";
    lines[2].GridColumnStart = 2;
    lines[2].GridColumnEnd = 4;
    THtmlKernelBlockTree linesTree(lines);
    TPlaced spanning = Grid(linesTree, 2, Rect600);
    EXPECT_FLOAT_EQ(spanning.X, 100);
    EXPECT_FLOAT_EQ(spanning.Width, 120); // two auto tracks, each half the item's min-content of 120

    // Areas: a spans both columns of the first row.
    THtmlLayoutBlocks areas { Container(true), Item(0, 0, 10), Item(1, 0, 10) };
    areas[0].GridTemplateColumnsText = "100px 200px";
    areas[0].GridTemplateAreasText = "\"a a\" 'b c'";
    areas[1].GridAreaName = " A ";
    areas[2].GridAreaName = "c";
    THtmlKernelBlockTree areasTree(areas);
    EXPECT_FLOAT_EQ(Grid(areasTree, 1, Rect600).Width, 300);
    TPlaced c = Grid(areasTree, 2, Rect600);
    EXPECT_FLOAT_EQ(c.X, 100);
    EXPECT_FLOAT_EQ(c.Y, 10);
    THtmlGridAreas parsed = ParseGridTemplateAreas("\"a a\" 'b c'");
    EXPECT_EQ(parsed.RowCount, 2);
    EXPECT_EQ(parsed.ColumnCount, 2);
    EXPECT_EQ(FindGridArea(parsed, "B"), 1);

    // Dense flow fills the hole a wide item left; without dense the cursor moves on.
    for (bool dense : { true, false }) {
        THtmlLayoutBlocks flow { Container(true), Item(0, 0, 10), Item(1, 0, 10), Item(2, 0, 10) };
        flow[0].GridTemplateColumnsText = "repeat(3, 100px)";
        flow[0].GridAutoFlowDense = dense;
        flow[1].GridColumnSpan = 2;
        flow[2].GridColumnSpan = 2;
        THtmlKernelBlockTree flowTree(flow);
        TPlaced small = Grid(flowTree, 3, Rect600);
        EXPECT_FLOAT_EQ(small.X, 200);
        EXPECT_FLOAT_EQ(small.Y, dense ? 0 : 10) << dense;
    }
}

TEST(KernelGridItems, AlignmentAndDistribution)
{
    THtmlLayoutBlocks blocks { Container(true), Item(0, 50, 10), Item(1, 0, 0) };
    blocks[0].GridTemplateColumnsText = "100px 100px";
    blocks[0].FlexJustify = mfjCenter;
    blocks[1].HasGridJustifySelf = true;
    blocks[1].GridJustifySelf = mfaCenter;
    blocks[2].MarginLeft = 5;
    blocks[2].MarginRight = 15;
    blocks[2].HeightPx = 0;
    THtmlKernelBlockTree tree(blocks);
    TPlaced centred = Grid(tree, 1, Rect600);
    EXPECT_FLOAT_EQ(centred.X, 200 + 25);
    EXPECT_FLOAT_EQ(centred.Width, 50);
    TPlaced stretched = Grid(tree, 2, Rect600);
    EXPECT_FLOAT_EQ(stretched.X, 305);
    EXPECT_FLOAT_EQ(stretched.Width, 80);
    // Wider than the content: no offset.
    float offset = -1, gap = -1;
    DistributeGridContent(mfjCenter, 2, 100, 150, 10, offset, gap);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(gap, 10);
    DistributeGridContent(mfjSpaceEvenly, 2, 130, 100, 0, offset, gap);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(gap, 10);
}

// Line numbers, spans and the occupancy matrix are bounded: placing items with huge
// lines and spans finishes with bounded work and keeps every track count bounded.
TEST(KernelGridItems, HostileLinesAndSpansAreBounded)
{
    THtmlLayoutBlocks blocks { Container(true) };
    blocks[0].GridTemplateColumnsText = "repeat(100000000, 1px)";
    blocks[0].GridAutoFlowDense = true;
    for (int i = 0; i < 300; ++i) {
        THtmlLayoutBlock item = Item(i, 0, 10);
        item.GridColumnSpan = 2000000000;
        item.GridRowSpan = i % 2 ? 2000000000 : 1;
        item.GridRowStart = i % 3 ? 0 : 2147483647;
        item.GridColumnEnd = i % 5 ? 0 : -2147483647 + i;
        blocks.push_back(item);
    }
    THtmlKernelBlockTree tree(blocks);
    const uint64_t before = LayoutKernelWorkCounters().GridPlacementSteps;
    TPlaced placed = Grid(tree, 5, { 0, 0, 600, 0 });
    EXPECT_GE(placed.Width, 1);
    EXPECT_LE(LayoutKernelWorkCounters().GridPlacementSteps - before, static_cast<uint64_t>(MaxGridPlacementSteps) + 2000000);
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);
    EXPECT_EQ(kernel.BlockToFragmentIndexes.size(), blocks.size());
    EXPECT_LT(kernel.EstimatedContentHeight, 1e9f);
}

// Nested containers: every container's layout and height is computed once per build
// and rectangle, so ten levels of nested flex and grid containers cost work linear in
// the blocks, and a 1,000-item dense grid places its items once.
TEST(KernelContainerMemos, NestedContainersAreLaidOutOnce)
{
    THtmlLayoutBlocks blocks;
    std::string path = "html[0]/body[0]";
    const int depth = 10;
    for (int level = 0; level < depth; ++level) {
        path += "/div[0]";
        THtmlLayoutBlock container = KernelBlock(mlbContainer, path);
        container.IsFlexContainer = level % 2 == 0;
        container.IsGridContainer = level % 2 == 1;
        container.GridTemplateColumnsText = "1fr 1fr 1fr";
        container.EstablishesFormattingContext = true;
        blocks.push_back(container);
        for (int sibling = 1; sibling <= 3; ++sibling)
            blocks.push_back(KernelBox(path.substr(0, path.size() - 3) + std::to_string(sibling) + "]", 30, 20));
    }
    // The siblings were appended after their container's own path: fix their parents.
    for (THtmlLayoutBlock& block : blocks) {
        size_t slash = block.SourceNodePath.rfind('/');
        block.ParentNodePath = block.SourceNodePath.substr(0, slash);
    }
    const TLayoutKernelWorkCounters before = LayoutKernelWorkCounters();
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);
    const TLayoutKernelWorkCounters after = LayoutKernelWorkCounters();
    const uint64_t layouts = (after.FlexLayouts - before.FlexLayouts) + (after.GridLayouts - before.GridLayouts);
    // Each container in at most two rectangles per width asked (the height estimate and
    // the walk), never per item or per nesting level above it.
    EXPECT_LE(layouts, 4u * depth);
    EXPECT_LE(after.ContainerHeights - before.ContainerHeights, 4u * depth);
    for (int32_t index : kernel.BlockToFragmentIndexes)
        EXPECT_GE(index, 0);

    THtmlLayoutBlocks dense { Container(true) };
    dense[0].GridTemplateColumnsText = "repeat(8, 1fr)";
    dense[0].GridAutoFlowDense = true;
    for (int i = 0; i < 1000; ++i) {
        THtmlLayoutBlock item = Item(i, 0, 10);
        item.GridColumnSpan = 1 + i % 3;
        dense.push_back(item);
    }
    const TLayoutKernelWorkCounters denseBefore = LayoutKernelWorkCounters();
    kernel = BuildLayoutKernel(dense, 800);
    const TLayoutKernelWorkCounters denseAfter = LayoutKernelWorkCounters();
    EXPECT_LE(denseAfter.GridLayouts - denseBefore.GridLayouts, 2u);
    EXPECT_LE(denseAfter.GridPlacementSteps - denseBefore.GridPlacementSteps, 2u * 1000 * 40);
    EXPECT_EQ(kernel.Fragments.size(), 1u + 1 + 2 * 1000);
}

}
