// The layout kernel's walk and post-passes on hand-built blocks: parents by node path,
// spaces and their owners, margins, floats and positioned blocks, tables gathered into
// wrappers and sections, flex lines, line boxes and cells; a rebuild that takes the line
// estimates of the kernel it replaces over, and one after an edit that names the blocks it
// replaced.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelLineMemo.h"
#include "HtmlViewer/Layout/KernelMeasure.h"
#include "HtmlViewer/Layout/KernelReuse.h"
#include "HtmlViewer/Layout/LayoutBlockArray.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Scene/LayoutKernelJson.h"
#include "KernelTestBlocks.h"
#include "KernelTolerance.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

const THtmlNgFragment& FragmentOf(const THtmlLayoutKernel& AKernel, int ABlock)
{
    return AKernel.Fragments.at(AKernel.BlockToFragmentIndexes.at(ABlock));
}

std::vector<const THtmlNgFragment*> FragmentsOfKind(const THtmlLayoutKernel& AKernel, THtmlNgFragmentKind AKind)
{
    std::vector<const THtmlNgFragment*> found;
    for (const THtmlNgFragment& fragment : AKernel.Fragments)
        if (fragment.Kind == AKind)
            found.push_back(&fragment);
    return found;
}

THtmlLayoutBlock CollapsingParagraph(const std::string& APath, float ATop, float ABottom, float ALineHeight)
{
    THtmlLayoutBlock block = KernelBlock(mlbParagraph, APath);
    block.AllowAdjacentParagraphMarginCollapse = true;
    block.MarginTop = ATop;
    block.MarginBottom = ABottom;
    block.LineHeight = ALineHeight;
    return block;
}

THtmlLayoutBlock Row(const std::string& APath, const std::string& AKey, int ACells = 1)
{
    THtmlLayoutBlock row = KernelBlock(mlbTableRow, APath);
    row.TableKey = AKey;
    row.MutableTable().TableColumnCount = ACells;
    for (int k = 0; k < ACells; ++k) {
        THtmlLayoutCell cell;
        cell.ColumnIndex = k;
        row.MutableTable().CellItems.push_back(cell);
    }
    return row;
}

TEST(LayoutKernel, EmptyBlockList)
{
    for (float width : { 0.0f, -5.0f, 1.0f }) {
        THtmlLayoutKernel kernel;
        kernel.Fragments.resize(3); // a kernel variable is rebuilt in place
        BuildLayoutKernel(kernel, {}, width);
        EXPECT_EQ(kernel.ConstraintSpaces.size(), 1u);
        EXPECT_EQ(kernel.Fragments.size(), 1u);
        EXPECT_EQ(kernel.EstimatedContentHeight, 0);
        EXPECT_EQ(kernel.ViewportWidth, 1);
        EXPECT_EQ(kernel.ConstraintSpaces[0].OwnerFragmentIndex, 0);
    }
}

TEST(LayoutKernel, ParentsByNodePath)
{
    THtmlLayoutBlocks blocks = {
        KernelBox("html[0]/body[0]/div[0]", 300, 100), // 0
        KernelBox("html[0]/body[0]/div[0]/div[2]/div[0]", 50, 20), // 1: no parent path, prefix match on 0
        KernelBox("html[0]/body[0]/div[0]", 200, 100), // 2: same path as 0
        KernelBox("html[0]/body[0]/div[0]/div[1]", 60, 20), // 3: attaches to 2
        KernelBox("other[0]/x[0]", 40, 20), // 4: no prefix: the viewport
    };
    blocks[1].ParentNodePath.clear();
    blocks[3].ParentNodePath = "html[0]/body[0]/div[0]";
    blocks[4].ParentNodePath = "missing";
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);
    EXPECT_EQ(FragmentOf(kernel, 1).ParentIndex, kernel.BlockToFragmentIndexes[0]);
    EXPECT_EQ(FragmentOf(kernel, 3).ParentIndex, kernel.BlockToFragmentIndexes[2]);
    EXPECT_EQ(FragmentOf(kernel, 4).ParentIndex, 0);
    for (int32_t index : kernel.BlockToFragmentIndexes)
        EXPECT_GE(index, 0);
}

TEST(LayoutKernel, SpacesAndOwners)
{
    THtmlLayoutBlocks blocks = {
        KernelBox("html[0]/body[0]/div[0]", 300, 100),
        KernelBox("html[0]/body[0]/div[0]/div[0]", 50, 20),
        KernelBox("html[0]/body[0]/div[0]/div[1]", 50, 20),
    };
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);
    const THtmlNgFragment& outer = FragmentOf(kernel, 0);
    ASSERT_NE(outer.ConstraintSpaceIndex, 0);
    const THtmlNgConstraintSpace& space = kernel.ConstraintSpaces[outer.ConstraintSpaceIndex];
    EXPECT_TRUE(space.IsFormattingContextRoot);
    EXPECT_EQ(space.Kind, mncsIndependentFormattingContext);
    EXPECT_EQ(space.OwnerBlockIndex, 0);
    // The nested blocks share the space; the last one laid out owns it.
    EXPECT_EQ(FragmentOf(kernel, 1).ConstraintSpaceIndex, outer.ConstraintSpaceIndex);
    EXPECT_EQ(FragmentOf(kernel, 2).ConstraintSpaceIndex, outer.ConstraintSpaceIndex);
    EXPECT_EQ(space.OwnerFragmentIndex, kernel.BlockToFragmentIndexes[2]);
    EXPECT_FALSE(FragmentOf(kernel, 1).IsFormattingContextRoot);
    // The space's block size is its final owner's content height.
    EXPECT_FLOAT_EQ(space.AvailableBlockSize, 20);
}

TEST(LayoutKernel, AdjacentParagraphMargins)
{
    struct TCase {
        float SecondTop;
        float SecondLineHeight;
        float Gap;
    };
    const TCase cases[] = { { 20, 20, 20 }, { 5, 20, 10 }, { 20, 0, 30 } };
    for (const TCase& test : cases) {
        THtmlLayoutBlocks blocks = {
            KernelBox("html[0]/body[0]/div[0]", 300, 0),
            CollapsingParagraph("html[0]/body[0]/div[0]/p[0]", 0, 10, 20),
            CollapsingParagraph("html[0]/body[0]/div[0]/p[1]", test.SecondTop, 0, test.SecondLineHeight),
        };
        THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);
        EXPECT_FLOAT_EQ(FragmentOf(kernel, 2).Bounds.Top - FragmentOf(kernel, 1).Bounds.Bottom, test.Gap)
            << test.SecondTop << " " << test.SecondLineHeight;
    }
}

TEST(LayoutKernel, FloatsAndPositionedBlocks)
{
    THtmlLayoutBlock container = KernelBox("html[0]/body[0]/div[0]", 400, 0);
    THtmlLayoutBlock first = KernelBox("html[0]/body[0]/div[0]/div[0]", 100, 30);
    THtmlLayoutBlock floated = KernelBox("html[0]/body[0]/div[0]/div[1]", 80, 500);
    floated.FloatKind = mfRight;
    floated.MarginRight = 10;
    THtmlLayoutBlock centred = KernelBox("html[0]/body[0]/div[0]/div[2]", 60, 20);
    centred.PositionKind = mpAbsolute;
    centred.PositionCenterX = true;
    centred.PositionCenterY = true;
    THtmlLayoutBlock next = KernelBox("html[0]/body[0]/div[0]/div[3]", 100, 70);
    THtmlLayoutKernel kernel = BuildLayoutKernel({ container, first, floated, centred, next }, 800);

    const THtmlNgFragment& f = FragmentOf(kernel, 2);
    EXPECT_FLOAT_EQ(f.Bounds.Left, 400 - 10 - 80);
    EXPECT_FLOAT_EQ(f.Bounds.Top, 30);
    EXPECT_TRUE(f.IsOutOfFlow);
    EXPECT_EQ(f.FlowKind, mnffFloat);
    EXPECT_EQ(kernel.ConstraintSpaces[f.ConstraintSpaceIndex].Kind, mncsFloatFormattingContext);
    // The float advances no cursor and does not grow its parent.
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 4).Bounds.Top, 30);
    const THtmlNgFragment& parent = FragmentOf(kernel, 0);
    EXPECT_FLOAT_EQ(parent.Bounds.Bottom, 100);
    // The positioned block ends centred in the parent's final content box.
    const THtmlNgFragment& c = FragmentOf(kernel, 3);
    EXPECT_FLOAT_EQ(c.Bounds.Left, 170);
    EXPECT_FLOAT_EQ(c.Bounds.Top, 40);
    EXPECT_EQ(c.FlowKind, mnffOutOfFlow);
    EXPECT_FLOAT_EQ(c.FragmentOffsetX, 170);
    EXPECT_FLOAT_EQ(c.FragmentOffsetY, 40);
}

TEST(LayoutKernel, HorizontalPlacement)
{
    THtmlLayoutBlock container = KernelBox("html[0]/body[0]/div[0]", 300, 0);
    // Both auto margins never move a wider block left of its container.
    THtmlLayoutBlock wide = KernelBox("html[0]/body[0]/div[0]/div[0]", 400, 10);
    wide.MarginLeftAuto = wide.MarginRightAuto = true;
    EXPECT_FLOAT_EQ(FragmentOf(BuildLayoutKernel({ container, wide }, 800), 1).Bounds.Left, 0);
    // Centring a positioned block can.
    THtmlLayoutBlock centred = wide;
    centred.MarginLeftAuto = centred.MarginRightAuto = false;
    centred.PositionKind = mpAbsolute;
    centred.PositionCenterX = true;
    EXPECT_FLOAT_EQ(FragmentOf(BuildLayoutKernel({ container, centred }, 800), 1).Bounds.Left, -50);

    // Presentation boxes follow their text alignment only with a width of their own.
    THtmlLayoutBlock unsized = KernelBlock(mlbContainer, "html[0]/body[0]/div[0]/div[2]");
    unsized.TableIsPresentation = true;
    unsized.TextAlign = mtaCenter;
    unsized.IsInlineBlock = true;
    unsized.HeightPx = 10;
    THtmlLayoutBlock sized = unsized;
    sized.SourceNodePath = "html[0]/body[0]/div[0]/div[3]";
    sized.WidthPx = 100;
    THtmlLayoutBlock right = sized;
    right.SourceNodePath = "html[0]/body[0]/div[0]/div[4]";
    right.TextAlign = mtaRight;
    right.MarginRight = 5;
    THtmlLayoutKernel kernel = BuildLayoutKernel({ container, unsized, sized, right }, 800);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 1).Bounds.Left, 0);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 1).Bounds.Right, 80);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 2).Bounds.Left, 100);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 3).Bounds.Left, 195);
}

TEST(LayoutKernel, ContentHeightCountsTheLastBottomMargin)
{
    THtmlLayoutBlock box = KernelBox("html[0]/body[0]/div[0]", 100, 40);
    box.MarginBottom = 25;
    THtmlLayoutKernel kernel = BuildLayoutKernel({ box }, 800);
    EXPECT_FLOAT_EQ(kernel.EstimatedContentHeight, 65);
    EXPECT_FLOAT_EQ(kernel.Fragments[0].Bounds.Bottom, 65);
    EXPECT_FLOAT_EQ(kernel.Fragments[0].BlockSize, 65);
}

TEST(LayoutKernel, TablesGatherRowsIntoWrappersAndSections)
{
    const std::string t = "html[0]/body[0]/div[0]/table[0]";
    THtmlLayoutBlocks blocks;
    blocks.push_back(KernelBox("html[0]/body[0]/div[0]", 500, 0)); // 0
    blocks.push_back(Row(t + "/tbody[0]/tr[0]", " " + t + " ", 2)); // 1
    blocks.push_back(Row(t + "/tbody[0]/tr[1]", t, 2)); // 2
    blocks.push_back(KernelBox("html[0]/body[0]/div[0]/div[1]", 100, 30)); // 3: between rows
    blocks.push_back(Row(t + "/tbody[0]/tr[2]", "HTML[0]/body[0]/div[0]/table[0]", 2)); // 4: same table
    THtmlLayoutBlock head = Row(t + "/thead[1]/tr[0]", t, 2); // 5: a head after the body
    head.MutableTable().TableSectionKind = mtsHead;
    blocks.push_back(head);
    blocks.push_back(KernelBox("html[0]/body[0]/div[1]", 500, 0)); // 6: another container
    blocks.push_back(Row("html[0]/body[0]/div[1]/table[0]/tbody[0]/tr[0]", t, 1)); // 7: same key, other parent
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 800);

    auto wrappers = FragmentsOfKind(kernel, mnfTableWrapper);
    ASSERT_EQ(wrappers.size(), 2u);
    EXPECT_EQ(wrappers[0]->SourceNodePath, t);
    auto sections = FragmentsOfKind(kernel, mnfTableSection);
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0]->SourceNodePath, t + "/tbody");
    EXPECT_EQ(sections[1]->SourceNodePath, t + "/thead");
    // Rows 1, 2 and 4 are in the body section; the box between them is placed below the
    // rows so far and does not close the table.
    const int32_t body = FragmentOf(kernel, 1).ParentIndex;
    EXPECT_EQ(kernel.Fragments[body].Kind, mnfTableSection);
    EXPECT_EQ(FragmentOf(kernel, 2).ParentIndex, body);
    EXPECT_EQ(FragmentOf(kernel, 4).ParentIndex, body);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 2).Bounds.Top, FragmentOf(kernel, 1).Bounds.Bottom);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 3).Bounds.Top, FragmentOf(kernel, 2).Bounds.Bottom);
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 4).Bounds.Top, FragmentOf(kernel, 2).Bounds.Bottom);
    // The head opens a section directly below the rows so far.
    EXPECT_EQ(kernel.Fragments[FragmentOf(kernel, 5).ParentIndex].SourceNodePath, t + "/thead");
    EXPECT_FLOAT_EQ(FragmentOf(kernel, 5).Bounds.Top, FragmentOf(kernel, 4).Bounds.Bottom);
    // The wrapper and its section grew over the rows.
    EXPECT_FLOAT_EQ(wrappers[0]->Bounds.Bottom, FragmentOf(kernel, 5).Bounds.Bottom);
    EXPECT_EQ(kernel.Fragments[wrappers[1]->ParentIndex].BlockIndex, 6);
    // Each row of the walk got its cells.
    EXPECT_EQ(FragmentsOfKind(kernel, mnfTableCell).size(), 2u * 4 + 1);
}

TEST(LayoutKernel, CellFragments)
{
    const std::string t = "html[0]/body[0]/table[0]";
    THtmlLayoutBlock row = Row(t + "/tbody[0]/tr[0]", t, 3);
    row.MutableTable().TableColumnHints = { 100, 100, 100 };
    row.TableCellSpacing = 2;
    row.HasMaxHeightPx = true;
    row.MaxHeightPx = 20;
    row.WidthPx = 304;
    row.MutableTable().CellItems[0].RowSpan = 3;
    row.MutableTable().CellItems[1].IsSpanContinuation = true;
    row.MutableTable().CellItems[2].ColSpan = 200;
    row.MutableTable().CellItems[2].PaddingLeftPercent = 10;
    THtmlLayoutKernel kernel = BuildLayoutKernel({ row }, 800);
    auto cells = FragmentsOfKind(kernel, mnfTableCell);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->SourceNodePath, t + "/tbody[0]/tr[0]/cell[0]");
    EXPECT_FLOAT_EQ(cells[0]->Bounds.Bottom - cells[0]->Bounds.Top, 64); // 20 x 3 + 2 x 2
    // The continuation has no fragment; the next cell keeps its index. A span of 200
    // counts as 96 and only the columns that exist are summed.
    EXPECT_EQ(cells[1]->SourceNodePath, t + "/tbody[0]/tr[0]/cell[2]");
    EXPECT_FLOAT_EQ(cells[1]->Bounds.Left, 204);
    EXPECT_FLOAT_EQ(cells[1]->Bounds.Right - cells[1]->Bounds.Left, 100);
    EXPECT_FLOAT_EQ(cells[1]->ContentBox.Left, 214); // 10 % of the cell's width
    EXPECT_EQ(kernel.ConstraintSpaces[cells[1]->ConstraintSpaceIndex].Kind, mncsTableCellFormattingContext);
}

TEST(LayoutKernel, RowsWithoutContentHeightGetCellsAfterTheWalk)
{
    const std::string t = "html[0]/body[0]/table[0]";
    THtmlLayoutBlock row = Row(t + "/tbody[0]/tr[0]", t, 2);
    // A content height that rounds away next to the padding.
    row.HasMaxHeightPx = true;
    row.MaxHeightPx = 1e-6f;
    row.PaddingTop = 100;
    THtmlLayoutKernel kernel = BuildLayoutKernel({ row }, 800);
    // Cells of max(1, content height) high come from the pass after the walk.
    auto cells = FragmentsOfKind(kernel, mnfTableCell);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_FLOAT_EQ(cells[0]->Bounds.Bottom - cells[0]->Bounds.Top, 1);
}

TEST(LayoutKernel, TableInsideAFlexContainer)
{
    const std::string f = "html[0]/body[0]/div[0]";
    const std::string t = f + "/table[0]";
    THtmlLayoutBlock flex = KernelBox(f, 600, 0);
    flex.HeightPx = 0;
    flex.IsFlexContainer = true;
    THtmlLayoutBlock head = Row(t + "/thead[0]/tr[0]", t);
    head.MutableTable().TableSectionKind = mtsHead;
    head.ParentNodePath = f;
    THtmlLayoutBlock body1 = Row(t + "/tbody[1]/tr[0]", t);
    body1.ParentNodePath = f;
    THtmlLayoutBlock body2 = Row(t + "/tbody[1]/tr[1]", t);
    body2.ParentNodePath = f;
    THtmlLayoutKernel kernel = BuildLayoutKernel({ flex, head, body1, body2 }, 800);
    // The rows are flex items; the pass after the walk wraps them under the first
    // row's parent (its flex item wrapper).
    EXPECT_EQ(kernel.Fragments[FragmentOf(kernel, 1).ParentIndex].Kind, mnfTableSection);
    auto wrappers = FragmentsOfKind(kernel, mnfTableWrapper);
    ASSERT_EQ(wrappers.size(), 1u);
    EXPECT_EQ(kernel.Fragments[wrappers[0]->ParentIndex].Kind, mnfFlexItem);
    auto sections = FragmentsOfKind(kernel, mnfTableSection);
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(kernel.Fragments[FragmentOf(kernel, 2).ParentIndex].SourceNodePath, t + "/tbody");
    // Only the first row of each section moves under it.
    EXPECT_EQ(kernel.Fragments[FragmentOf(kernel, 3).ParentIndex].Kind, mnfFlexItem);
    EXPECT_EQ(FragmentsOfKind(kernel, mnfTableCell).size(), 3u);
    // Child lists are rebuilt in ascending order after the move.
    for (const THtmlNgFragment& fragment : kernel.Fragments)
        for (size_t k = 1; k < fragment.ChildIndexes.size(); ++k)
            EXPECT_LT(fragment.ChildIndexes[k - 1], fragment.ChildIndexes[k]);
}

TEST(LayoutKernel, FlexLinesAndLineBoxes)
{
    const std::string f = "html[0]/body[0]/div[0]";
    THtmlLayoutBlock flex = KernelBox(f, 300, 0);
    flex.HeightPx = 0;
    flex.IsFlexContainer = true;
    flex.FlexWrap = mfwWrap;
    THtmlLayoutKernel kernel = BuildLayoutKernel(
        { flex, KernelBox(f + "/div[0]", 100, 20), KernelBox(f + "/div[1]", 100, 40), KernelBox(f + "/div[2]", 200, 30) },
        800);
    auto lines = FragmentsOfKind(kernel, mnfFlexLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->SourceNodePath, f + "/flex-line[0]");
    EXPECT_FLOAT_EQ(lines[0]->Bounds.Bottom - lines[0]->Bounds.Top, 40);
    EXPECT_FLOAT_EQ(lines[1]->Bounds.Top, 40);
    auto items = FragmentsOfKind(kernel, mnfFlexItem);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2]->SourceNodePath, f + "/div[2]/flex-item[1-2]");
    EXPECT_EQ(&kernel.Fragments[items[2]->ParentIndex], lines[1]);
    EXPECT_EQ(kernel.Fragments[FragmentOf(kernel, 3).ParentIndex].Kind, mnfFlexItem);

    // Line boxes: cut to the content width, at least 1 px wide, and those below the
    // content box end at its bottom with a negative height.
    THtmlLayoutBlock paragraph = KernelBlock(mlbParagraph, "html[0]/body[0]/p[1]");
    paragraph.FontSize = 10;
    paragraph.MetaText = "abcdefghijklmnop abcd abcd abcd";
    paragraph.WidthPx = 60;
    paragraph.HasMaxHeightPx = true;
    paragraph.MaxHeightPx = 20;
    THtmlLayoutBlock empty = KernelBlock(mlbParagraph, "html[0]/body[0]/p[2]");
    THtmlLayoutBlock squeezed = KernelBlock(mlbParagraph, "html[0]/body[0]/p[3]");
    squeezed.MetaText = "abc";
    squeezed.WidthPx = 20;
    squeezed.PaddingLeft = 10;
    squeezed.PaddingRight = 10;
    kernel = BuildLayoutKernel({ paragraph, empty, squeezed }, 800);
    std::vector<const THtmlNgFragment*> boxes;
    for (const THtmlNgFragment& fragment : kernel.Fragments)
        if (fragment.Kind == mnfLineBox && fragment.ParentIndex == kernel.BlockToFragmentIndexes[0])
            boxes.push_back(&fragment);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_FLOAT_EQ(boxes[0]->Bounds.Right - boxes[0]->Bounds.Left, 60);
    EXPECT_EQ(boxes[0]->SourceNodePath, "html[0]/body[0]/p[1]/line[0]");
    EXPECT_FLOAT_EQ(boxes[2]->Bounds.Bottom, FragmentOf(kernel, 0).ContentBox.Bottom);
    EXPECT_LT(boxes[2]->Bounds.Bottom - boxes[2]->Bounds.Top, 0);
    int emptyLines = 0, squeezedLines = 0;
    for (const THtmlNgFragment& fragment : kernel.Fragments) {
        emptyLines += fragment.Kind == mnfLineBox && fragment.ParentIndex == kernel.BlockToFragmentIndexes[1];
        squeezedLines += fragment.Kind == mnfLineBox && fragment.ParentIndex == kernel.BlockToFragmentIndexes[2];
        if (fragment.Kind == mnfLineBox && fragment.ParentIndex == kernel.BlockToFragmentIndexes[1]) {
            EXPECT_FLOAT_EQ(fragment.Bounds.Right - fragment.Bounds.Left, 1);
        }
    }
    EXPECT_EQ(emptyLines, 1);
    EXPECT_EQ(squeezedLines, 0);
}

}

// The line boxes of a text block are the estimated lines at its content width, for a
// block the kernel measures as stored and for one it measures as a copy (negative
// paddings resolved), and the stored block is as tall as its lines.
TEST(LayoutKernel, LineBoxesAreTheEstimatedLinesOfStoredAndResolvedBlocks)
{
    THtmlLayoutBlock stored = KernelBlock(mlbParagraph, "html[0]/body[0]/p[1]");
    stored.FontSize = 10;
    stored.MetaText = "eins zwei drei vier fuenf sechs sieben acht neun zehn elf zwoelf dreizehn";
    stored.WidthPx = 120;
    THtmlLayoutBlock resolved = stored;
    resolved.SourceNodePath = "html[0]/body[0]/p[2]";
    resolved.PaddingLeft = -4;
    const THtmlLayoutKernel kernel = BuildLayoutKernel({ stored, resolved }, 800);
    for (int32_t block = 0; block < 2; ++block) {
        SCOPED_TRACE(block);
        const THtmlNgFragment& box = FragmentOf(kernel, block);
        std::vector<float> widths, heights;
        EstimateBlockLines(block == 0 ? stored : resolved, box.ContentBox.Right - box.ContentBox.Left, widths, heights);
        std::vector<const THtmlNgFragment*> lines;
        for (const THtmlNgFragment& fragment : kernel.Fragments)
            if (fragment.Kind == mnfLineBox && fragment.ParentIndex == kernel.BlockToFragmentIndexes[block])
                lines.push_back(&fragment);
        ASSERT_GT(widths.size(), 1u);
        ASSERT_EQ(lines.size(), widths.size());
        // The block lists its line boxes in order, each placed from the block's content box.
        std::vector<const THtmlNgFragment*> children;
        for (int32_t child : box.ChildIndexes)
            children.push_back(&kernel.Fragments[static_cast<size_t>(child)]);
        EXPECT_EQ(children, lines);
        for (const THtmlNgFragment* line : lines) {
            EXPECT_FLOAT_EQ(line->FragmentOffsetX, line->Bounds.Left - box.ContentBox.Left);
            EXPECT_FLOAT_EQ(line->FragmentOffsetY, line->Bounds.Top - box.ContentBox.Top);
        }
        float sum = 0;
        for (size_t k = 0; k < lines.size(); ++k) {
            EXPECT_FLOAT_EQ(lines[k]->Bounds.Bottom - lines[k]->Bounds.Top, heights[k]) << k;
            EXPECT_LE(lines[k]->Bounds.Right - lines[k]->Bounds.Left, std::max(1.0f, widths[k]) + 0.01f) << k;
            sum += heights[k];
        }
        if (block == 0) {
            EXPECT_FLOAT_EQ(box.ContentBox.Bottom - box.ContentBox.Top, sum);
        }
    }
}

namespace {

// After any change to a block's line inputs, or to the list around it, a kernel built
// from the one before is the one a build from nothing gives, and only the blocks whose
// inputs changed are estimated again.
THtmlLayoutRun MemoTextRun(const std::string& AText)
{
    THtmlLayoutRun run;
    run.Text = AText;
    run.FontSize = 12;
    return run;
}

// A paragraph of three runs that wraps over a few lines at 400 px.
THtmlLayoutBlock MemoParagraph(int AOrdinal)
{
    THtmlLayoutBlock block = KernelBlock(mlbParagraph, "html[0]/body[0]/p[" + std::to_string(AOrdinal) + "]");
    block.FontSize = 12;
    block.MarginBottom = 10;
    block.Runs = { MemoTextRun("Absatz " + std::to_string(AOrdinal) + " mit etwas Text, der umbricht, "),
        MemoTextRun("fett"), MemoTextRun(" und noch mehr Text bis zum Ende des Absatzes, damit es Zeilen gibt.") };
    return block;
}

THtmlLayoutBlocks MemoDocument()
{
    THtmlLayoutBlocks blocks;
    for (int i = 0; i < 6; ++i)
        blocks.push_back(MemoParagraph(i));
    return blocks;
}

std::string KernelText(const THtmlLayoutKernel& AKernel)
{
    return NgConstraintSpacesToJson(AKernel.ConstraintSpaces).dump() + NgFragmentsToJson(AKernel.Fragments).dump()
        + std::to_string(AKernel.EstimatedContentHeight);
}

uint64_t EstimatedLineCount() { return LayoutKernelWorkCounters().LineEstimates; }

TEST(KernelLineMemo, ARebuildAfterAnEditIsTheWholeBuildAndEstimatesOnlyTheChangedBlocks)
{
    struct TCase {
        const char* Name;
        std::function<void(THtmlLayoutBlocks&)> Edit;
        uint64_t Estimated; // blocks estimated again
    };
    const std::vector<TCase> cases = {
        { "nothing changed", [](THtmlLayoutBlocks&) {}, 0 },
        // Same length, other breaks: a space becomes a letter.
        { "a run's text edited in place", [](THtmlLayoutBlocks& B) { B[2].Runs[2].Text[4] = 'X'; }, 1 },
        { "a run's text grew", [](THtmlLayoutBlocks& B) { B[2].Runs[0].Text += "und mehr und mehr und mehr "; }, 1 },
        { "a run got bolder and larger", [](THtmlLayoutBlocks& B) { B[3].Runs[1].FontSize = 30; }, 1 },
        { "a run keeps its white space", [](THtmlLayoutBlocks& B) {
             B[3].Runs[2].PreserveWhitespace = true;
             B[3].Runs[2].Text = "   viel      Raum      dazwischen      und         mehr         davon";
         }, 1 },
        { "a run breaks anywhere", [](THtmlLayoutBlocks& B) {
             B[1].Runs[0].WordBreakKind = mwbBreakAll;
             B[1].Runs[0].Text = std::string(120, 'w');
         }, 1 },
        { "a run became an image", [](THtmlLayoutBlocks& B) {
             B[1].Runs[1].Kind = mlrImage;
             B[1].Runs[1].MutableObject().ImageWidth = 380;
             B[1].Runs[1].MutableObject().ImageHeight = 90;
         }, 1 },
        { "the block's letter spacing and indent", [](THtmlLayoutBlocks& B) {
             B[4].LetterSpacing = 3;
             B[4].TextIndent = 120;
         }, 1 },
        { "the block's line height", [](THtmlLayoutBlocks& B) { B[4].LineHeight = 40; }, 1 },
        { "a paragraph split in two", [](THtmlLayoutBlocks& B) {
             THtmlLayoutBlock second = MemoParagraph(9);
             second.Runs.erase(second.Runs.begin());
             B[2].Runs.pop_back();
             B.insert(B.begin() + 3, second);
         }, 2 },
        { "the first block removed", [](THtmlLayoutBlocks& B) { B.erase(B.begin()); }, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const THtmlLayoutBlocks before = MemoDocument();
        const THtmlLayoutKernel earlier = BuildLayoutKernel(before, 400);
        THtmlLayoutBlocks after = before;
        c.Edit(after);
        const uint64_t estimated = EstimatedLineCount();
        const THtmlLayoutKernel rebuilt = BuildLayoutKernel(after, 400, earlier);
        EXPECT_EQ(EstimatedLineCount() - estimated, c.Estimated);
        EXPECT_EQ(KernelText(rebuilt), KernelText(BuildLayoutKernel(after, 400)));
        // The memo goes on: a second edit of the rebuilt list takes the first's over.
        after.back().Runs[0].Text += " noch ein Satz dazu, damit die letzte Zeile wächst.";
        const uint64_t again = EstimatedLineCount();
        const THtmlLayoutKernel next = BuildLayoutKernel(after, 400, rebuilt);
        EXPECT_EQ(EstimatedLineCount() - again, 1u);
        EXPECT_EQ(KernelText(next), KernelText(BuildLayoutKernel(after, 400)));
    }
}

// The memo trusts the digest: texts that differ in any one byte, or only by trailing
// zero bytes, digest apart; a text built apart digests alike.
TEST(KernelLineMemo, TextsThatDifferAnywhereDigestApart)
{
    const auto digestOf = [](const std::string& AText) {
        THtmlLayoutBlock block = MemoParagraph(0);
        block.Runs[1].Text = AText;
        return DigestBlockLineInputs(block);
    };
    for (size_t length : { 1, 7, 8, 15, 16, 17, 31, 32, 33, 1000 }) {
        SCOPED_TRACE(length);
        std::string text;
        for (size_t i = 0; i < length; ++i)
            text += static_cast<char>('a' + i % 23);
        const uint64_t digest = digestOf(text);
        EXPECT_EQ(digestOf(std::string(text.begin(), text.end())), digest);
        for (size_t at : { size_t(0), length / 2, length - 1 }) {
            std::string changed = text;
            changed[at] = 'Z';
            EXPECT_NE(digestOf(changed), digest) << "byte " << at;
        }
        EXPECT_NE(digestOf(text + std::string(1, '\0')), digest);
        EXPECT_NE(digestOf(text.substr(0, length - 1)), digest);
    }
}

// Another width is another estimate; a kernel rebuilt in place from itself keeps working.
TEST(KernelLineMemo, AnotherWidthEstimatesAgainAndAKernelRebuildsFromItself)
{
    const THtmlLayoutBlocks blocks = MemoDocument();
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 400);
    uint64_t estimated = EstimatedLineCount();
    kernel = BuildLayoutKernel(blocks, 300, kernel);
    EXPECT_EQ(EstimatedLineCount() - estimated, blocks.size());
    EXPECT_EQ(KernelText(kernel), KernelText(BuildLayoutKernel(blocks, 300)));
    estimated = EstimatedLineCount();
    ComputeLayoutKernel(kernel, blocks, 300, &kernel);
    EXPECT_EQ(EstimatedLineCount() - estimated, 0u);
    EXPECT_EQ(KernelText(kernel), KernelText(BuildLayoutKernel(blocks, 300)));
}

}

namespace {

// A reply as the editor holds it: two paragraphs, a padded quote of five wrapping
// paragraphs (a container with children) and a paragraph after it.
THtmlLayoutBlock ReuseParagraph(const std::string& APath, int AOrdinal)
{
    THtmlLayoutBlock block = MemoParagraph(AOrdinal);
    const THtmlLayoutBlock placed = KernelBlock(mlbParagraph, APath);
    block.SourceNodePath = placed.SourceNodePath;
    block.ParentNodePath = placed.ParentNodePath;
    block.FormattingContextPath = placed.FormattingContextPath;
    return block;
}

const std::string ReuseQuote = "html[0]/body[0]/blockquote[2]";

THtmlLayoutBlocks ReuseDocument()
{
    THtmlLayoutBlocks blocks { MemoParagraph(0), MemoParagraph(1) };
    THtmlLayoutBlock quote = KernelBlock(mlbContainer, ReuseQuote);
    quote.MarginLeft = 40;
    quote.PaddingLeft = 8;
    quote.BorderWidth = 0;
    blocks.push_back(quote);
    for (int i = 0; i < 5; ++i)
        blocks.push_back(ReuseParagraph(ReuseQuote + "/p[" + std::to_string(i) + "]", 10 + i));
    blocks.push_back(MemoParagraph(3));
    return blocks;
}

uint64_t DigestedCount() { return LayoutKernelWorkCounters().LineDigests; }

// After an edit that names the blocks it replaced, the kernel built from the one before is
// the one a build from nothing gives, and only the new blocks' texts are digested; a
// block the edit left alone whose containing block changed width is estimated again.
TEST(KernelReuse, ASplicedRebuildIsTheWholeBuildAndDigestsOnlyTheNewBlocks)
{
    struct TCase {
        const char* Name;
        // Changes the list and gives the splice's first block, old and new counts.
        std::function<THtmlKernelSplice(THtmlLayoutBlocks&)> Edit;
        uint64_t Digested;
        uint64_t Estimated;
    };
    const auto halves = [](THtmlLayoutBlocks& B, int AAt) {
        THtmlLayoutBlock second = B[AAt];
        second.SourceNodePath = THtmlNodePath::Child(B[AAt].ParentNodePath, "p[9]");
        second.Runs.erase(second.Runs.begin(), second.Runs.begin() + 2);
        B[AAt].Runs.pop_back();
        B.insert(B.begin() + AAt + 1, second);
    };
    const std::vector<TCase> cases = {
        { "nothing replaced", [](THtmlLayoutBlocks&) { return THtmlKernelSplice { 0, 0, 0, 0 }; }, 0, 0 },
        // Enter: the later paragraphs move up, those of the quote and the one after it.
        { "a quoted paragraph split in two", [&](THtmlLayoutBlocks& B) {
             halves(B, 4);
             return THtmlKernelSplice { 0, 4, 1, 2 };
         }, 2, 2 },
        { "a paragraph above the quote split in two", [&](THtmlLayoutBlocks& B) {
             halves(B, 0);
             return THtmlKernelSplice { 0, 0, 1, 2 };
         }, 2, 2 },
        // A longer paragraph: every block after it lies lower.
        { "a quoted paragraph grew by lines", [](THtmlLayoutBlocks& B) {
             B[3].Runs[0].Text += std::string(400, 'w') + " und noch mehr Worte am Ende";
             return THtmlKernelSplice { 0, 3, 1, 1 };
         }, 1, 1 },
        { "three paragraphs pasted for one", [](THtmlLayoutBlocks& B) {
             B.insert(B.begin() + 6, { ReuseParagraph(ReuseQuote + "/p[20]", 20), ReuseParagraph(ReuseQuote + "/p[21]", 21) });
             B[5].Runs[1].Text = "kursiv";
             return THtmlKernelSplice { 0, 5, 1, 3 };
         }, 3, 3 },
        { "the first paragraph removed", [](THtmlLayoutBlocks& B) {
             B.erase(B.begin());
             return THtmlKernelSplice { 0, 0, 1, 0 };
         }, 0, 0 },
        // The quoted paragraphs are left alone but lie in a narrower box: their heights
        // and lines are estimated again, from the digests they had.
        { "the quote's padding grew", [](THtmlLayoutBlocks& B) {
             B[2].PaddingLeft = 60;
             return THtmlKernelSplice { 0, 2, 1, 1 };
         }, 0, 5 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THtmlLayoutBlockArray blocks(ReuseDocument());
        THtmlLayoutKernel earlier = BuildLayoutKernel(blocks, 400);
        earlier.BlocksRevision = blocks.Revision();
        THtmlKernelSplice splice = c.Edit(blocks.Mutable());
        splice.EarlierRevision = earlier.BlocksRevision;
        const uint64_t digested = DigestedCount();
        const uint64_t estimated = EstimatedLineCount();
        THtmlLayoutKernel rebuilt = BuildLayoutKernel(blocks, 400, earlier, splice);
        EXPECT_EQ(DigestedCount() - digested, c.Digested);
        EXPECT_EQ(EstimatedLineCount() - estimated, c.Estimated);
        KernelTolerance::ExpectKernelAsWholeBuild(rebuilt, BuildLayoutKernel(blocks, 400), "rebuilt");
        // The next edit takes over from the rebuilt kernel: the last paragraph grows.
        rebuilt.BlocksRevision = blocks.Revision();
        const uint64_t revision = blocks.Revision();
        blocks.Mutable().back().Runs[0].Text += " noch ein Satz dazu, damit die letzte Zeile wächst.";
        const int32_t last = static_cast<int32_t>(blocks.size()) - 1;
        const uint64_t again = DigestedCount();
        const THtmlLayoutKernel next = BuildLayoutKernel(blocks, 400, rebuilt, THtmlKernelSplice { revision, last, 1, 1 });
        EXPECT_EQ(DigestedCount() - again, 1u);
        KernelTolerance::ExpectKernelAsWholeBuild(next, BuildLayoutKernel(blocks, 400), "next");
    }
}

uint64_t PlacedCount() { return LayoutKernelWorkCounters().PlacedBlocks; }

// Behind an edit the earlier kernel's fragments move by the edit's shift instead of being
// placed again, where every block behind it is a plain block in the flow; each container
// around the edit moves its own children (a quote's paragraphs by the lines the edit
// added, the paragraph after the quote not at all, as a whole build places it after the
// quote's own box). Anything else behind the edit is placed again. Either way the kernel
// is a whole build's (positions within a few float ulps, KernelTolerance.h).
TEST(KernelReuse, TheBlocksBehindAnEditMoveWhereTheyArePlainAndArePlacedElsewhere)
{
    const auto document = [] {
        THtmlLayoutBlocks blocks = ReuseDocument();
        for (int i = 4; i < 24; ++i)
            blocks.push_back(MemoParagraph(i));
        return blocks;
    };
    const auto halves = [](THtmlLayoutBlocks& B, int AAt) {
        THtmlLayoutBlock second = B[AAt];
        second.SourceNodePath = THtmlNodePath::Child(B[AAt].ParentNodePath, "p[99]");
        second.Runs.erase(second.Runs.begin(), second.Runs.begin() + 2);
        B[AAt].Runs.pop_back();
        B.insert(B.begin() + AAt + 1, second);
        return THtmlKernelSplice { 0, AAt, 1, 2 };
    };
    struct TCase {
        const char* Name;
        std::function<void(THtmlLayoutBlocks&)> Shape; // the document before the edit
        std::function<THtmlKernelSplice(THtmlLayoutBlocks&)> Edit;
        bool Moves;
    };
    const auto none = [](THtmlLayoutBlocks&) {};
    const std::vector<TCase> cases = {
        { "Enter at the top", none, [&](auto& B) { return halves(B, 0); }, true },
        { "Enter in the middle of the quote", none, [&](auto& B) { return halves(B, 5); }, true },
        { "Enter in the middle of the paragraphs after the quote", none, [&](auto& B) { return halves(B, 15); }, true },
        { "Enter in the last paragraph", none, [&](auto& B) { return halves(B, static_cast<int>(B.size()) - 1); }, false },
        { "a paragraph removed", none, [](auto& B) {
             B.erase(B.begin() + 1);
             return THtmlKernelSplice { 0, 1, 1, 0 };
         }, true },
        { "a paragraph grown by lines above collapsing margins", [](auto& B) {
             for (THtmlLayoutBlock& block : B) {
                 block.AllowAdjacentParagraphMarginCollapse = true;
                 block.MarginTop = 6;
             }
         }, [](auto& B) {
             B[1].Runs[0].Text += std::string(300, 'w') + " und mehr";
             return THtmlKernelSplice { 0, 1, 1, 1 };
         }, true },
        // A table behind the edit: its rows are gathered by the walk, placed again.
        { "Enter above a table", [](auto& B) {
             B.insert(B.begin() + 12, { Row("html[0]/body[0]/table[0]/tr[0]", "t"), Row("html[0]/body[0]/table[0]/tr[1]", "t") });
         }, [&](auto& B) { return halves(B, 0); }, false },
        { "Enter above a float", [](auto& B) { B[14].FloatKind = mfLeft; }, [&](auto& B) { return halves(B, 0); }, false },
        { "Enter above a positioned block", [](auto& B) {
             B[14].PositionKind = mpAbsolute;
             B[14].HasPositionTop = true;
             B[14].PositionTopPx = 5;
         }, [&](auto& B) { return halves(B, 0); }, false },
        // Below the table the blocks are plain again.
        { "Enter below a table", [](auto& B) {
             B.insert(B.begin() + 1, { Row("html[0]/body[0]/table[0]/tr[0]", "t"), Row("html[0]/body[0]/table[0]/tr[1]", "t") });
         }, [&](auto& B) { return halves(B, 5); }, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THtmlLayoutBlocks start = document();
        c.Shape(start);
        THtmlLayoutBlockArray blocks(std::move(start));
        THtmlLayoutKernel earlier = BuildLayoutKernel(blocks, 400);
        earlier.BlocksRevision = blocks.Revision();
        THtmlKernelSplice splice = c.Edit(blocks.Mutable());
        splice.EarlierRevision = earlier.BlocksRevision;
        const uint64_t placed = PlacedCount();
        const THtmlLayoutKernel rebuilt = BuildLayoutKernel(blocks, 400, earlier, splice);
        const uint64_t placedNow = PlacedCount() - placed;
        if (c.Moves)
            EXPECT_EQ(placedNow, static_cast<uint64_t>(splice.First + splice.NewCount));
        else
            EXPECT_EQ(placedNow, blocks.size());
        KernelTolerance::ExpectKernelAsWholeBuild(rebuilt, BuildLayoutKernel(blocks, 400), c.Name);
    }
}

// A build that takes the array of the kernel it replaces along with its tail leaves that
// kernel telling where every one of its blocks was (what the edit road reads of it before
// it takes the new kernel), and a build from it after all (the road refused, the blocks
// are back) is a whole build.
TEST(KernelReuse, AKernelWhoseArrayWasTakenStillTellsWhereItsBlocksWere)
{
    THtmlLayoutBlocks start = ReuseDocument();
    for (int i = 4; i < 12; ++i)
        start.push_back(MemoParagraph(i));
    const THtmlLayoutBlocks original = start;
    THtmlLayoutBlockArray blocks(std::move(start));
    THtmlLayoutKernel earlier = BuildLayoutKernel(blocks, 400);
    earlier.BlocksRevision = blocks.Revision();
    const THtmlLayoutKernel copy = earlier;
    THtmlLayoutBlock second = blocks[0];
    second.SourceNodePath = THtmlNodePath::Child(blocks[0].ParentNodePath, "p[99]");
    blocks.Mutable().insert(blocks.Mutable().begin() + 1, second);
    const uint64_t placed = PlacedCount();
    const THtmlLayoutKernel kernel
        = ComputeLayoutKernelTakingTail(blocks, 400, earlier, THtmlKernelSplice { earlier.BlocksRevision, 0, 1, 2 });
    EXPECT_EQ(PlacedCount() - placed, 2u);
    KernelTolerance::ExpectKernelAsWholeBuild(kernel, BuildLayoutKernel(blocks, 400), "taken");
    ASSERT_EQ(earlier.BlockToFragmentIndexes.size(), copy.BlockToFragmentIndexes.size());
    for (size_t m = 0; m < copy.BlockToFragmentIndexes.size(); ++m) {
        SCOPED_TRACE(m);
        const int32_t a = earlier.BlockToFragmentIndexes[m];
        const int32_t b = copy.BlockToFragmentIndexes[m];
        ASSERT_TRUE(a >= 0 && static_cast<size_t>(a) < earlier.Fragments.size());
        const THtmlNgFragment& was = copy.Fragments[static_cast<size_t>(b)];
        const THtmlNgFragment& told = earlier.Fragments[static_cast<size_t>(a)];
        for (const auto& [x, y] : { std::pair { told.Bounds, was.Bounds }, std::pair { told.BorderBox, was.BorderBox },
                 std::pair { told.ContentBox, was.ContentBox } })
            EXPECT_TRUE(x.Left == y.Left && x.Top == y.Top && x.Right == y.Right && x.Bottom == y.Bottom);
    }
    EXPECT_EQ(earlier.BlocksRevision, 0u);
    EXPECT_EQ(KernelText(BuildLayoutKernel(original, 400, earlier)), KernelText(BuildLayoutKernel(original, 400)));
}

// A build that takes the earlier kernel's array keeps the fragments of the blocks before
// the edit where they lie, where the edit starts in the root's flow and every block before
// it is plain: it places the blocks the edit made (and those behind it that cannot move),
// not the document above them. Enter in the closing paragraphs below a long quote placed
// every block of the reply. Anything else before the edit is placed again. Either way the
// kernel is a whole build's, the kernel it replaced still tells where its blocks were, and
// the next edit builds on the result as on a whole build.
TEST(KernelReuse, TheBlocksBeforeAnEditStayInTheTakenArrayWhereTheyArePlain)
{
    const auto document = [] {
        THtmlLayoutBlocks blocks = ReuseDocument();
        for (int i = 4; i < 24; ++i)
            blocks.push_back(MemoParagraph(i));
        return blocks;
    };
    const auto halves = [](THtmlLayoutBlocks& B, int AAt) {
        THtmlLayoutBlock second = B[AAt];
        second.SourceNodePath = THtmlNodePath::Child(B[AAt].ParentNodePath, "p[" + std::to_string(90 + AAt) + "]");
        second.Runs.erase(second.Runs.begin(), second.Runs.begin() + 2);
        B[AAt].Runs.pop_back();
        B.insert(B.begin() + AAt + 1, second);
        return THtmlKernelSplice { 0, AAt, 1, 2 };
    };
    const auto last = [](const THtmlLayoutBlocks& B) { return static_cast<int>(B.size()) - 1; };
    struct TCase {
        const char* Name;
        std::function<void(THtmlLayoutBlocks&)> Shape; // the document before the edit
        std::function<THtmlKernelSplice(THtmlLayoutBlocks&)> Edit;
        // The blocks placed: the edit's alone, or every block up to the end of the edit.
        bool HeadKept;
    };
    const auto none = [](THtmlLayoutBlocks&) {};
    const std::vector<TCase> cases = {
        { "Enter in the last paragraph", none, [&](auto& B) { return halves(B, last(B)); }, true },
        { "Enter in the paragraph before the last", none, [&](auto& B) { return halves(B, last(B) - 1); }, true },
        { "Enter in the middle of the paragraphs after the quote", none, [&](auto& B) { return halves(B, 15); }, true },
        { "the paragraph before the last removed", none, [&](auto& B) {
             B.erase(B.begin() + last(B) - 1);
             return THtmlKernelSplice { 0, last(B), 1, 0 };
         }, true },
        // Inside the quote the flow is the quote's, which the blocks behind grow.
        { "Enter in the last quoted paragraph", none, [&](auto& B) { return halves(B, 7); }, false },
        { "Enter below a table", [](auto& B) {
             B.insert(B.begin() + 1, { Row("html[0]/body[0]/table[0]/tr[0]", "t"), Row("html[0]/body[0]/table[0]/tr[1]", "t") });
         }, [&](auto& B) { return halves(B, last(B) - 1); }, false },
        { "Enter below a float", [](auto& B) { B[14].FloatKind = mfLeft; }, [&](auto& B) { return halves(B, last(B) - 1); },
            false },
        // A short run of blocks above the edit is placed again rather than moving the
        // long tail out of the array and back.
        { "Enter in the second paragraph", none, [&](auto& B) { return halves(B, 1); }, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THtmlLayoutBlocks start = document();
        c.Shape(start);
        THtmlLayoutBlockArray blocks(std::move(start));
        THtmlLayoutKernel earlier = BuildLayoutKernel(blocks, 400);
        earlier.BlocksRevision = blocks.Revision();
        const THtmlLayoutKernel copy = earlier;
        THtmlKernelSplice splice = c.Edit(blocks.Mutable());
        splice.EarlierRevision = earlier.BlocksRevision;
        const uint64_t placed = PlacedCount();
        THtmlLayoutKernel kernel = ComputeLayoutKernelTakingTail(blocks, 400, earlier, splice);
        EXPECT_EQ(PlacedCount() - placed, static_cast<uint64_t>(c.HeadKept ? splice.NewCount : splice.First + splice.NewCount));
        KernelTolerance::ExpectKernelAsWholeBuild(kernel, BuildLayoutKernel(blocks, 400), "taken");
        ASSERT_EQ(earlier.BlockToFragmentIndexes.size(), copy.BlockToFragmentIndexes.size());
        for (size_t m = 0; m < copy.BlockToFragmentIndexes.size(); ++m) {
            const int32_t a = earlier.BlockToFragmentIndexes[m];
            ASSERT_TRUE(a >= 0 && static_cast<size_t>(a) < earlier.Fragments.size()) << m;
            const THtmlRectF was = copy.Fragments[static_cast<size_t>(copy.BlockToFragmentIndexes[m])].Bounds;
            const THtmlRectF told = earlier.Fragments[static_cast<size_t>(a)].Bounds;
            EXPECT_TRUE(told.Left == was.Left && told.Top == was.Top && told.Right == was.Right && told.Bottom == was.Bottom)
                << m;
        }
        // The next edit builds on this kernel: Enter at the end of the last paragraph keeps
        // every block before it, from the root's flow the records tell.
        kernel.BlocksRevision = blocks.Revision();
        THtmlLayoutBlocks& b = blocks.Mutable();
        THtmlLayoutBlock added = b.back();
        added.SourceNodePath = THtmlNodePath::Child(b.back().ParentNodePath, "p[99]");
        b.push_back(added);
        const THtmlKernelSplice next { kernel.BlocksRevision, last(b) - 1, 1, 2 };
        const uint64_t placedNext = PlacedCount();
        const THtmlLayoutKernel again = ComputeLayoutKernelTakingTail(blocks, 400, kernel, next);
        if (c.HeadKept) {
            EXPECT_EQ(PlacedCount() - placedNext, 2u);
        }
        KernelTolerance::ExpectKernelAsWholeBuild(again, BuildLayoutKernel(blocks, 400), "next");
    }
}

// A letter typed into a paragraph that moved no box leaves the kernel as it was, naming
// that block (StaleBlock). An edit elsewhere next measures that block again and takes the
// blocks around it over as it would without the letter: where the typed block keeps its
// height and its count of lines, its fragments are taken along and its line boxes take the
// new lines; else the blocks before the edit are placed again. It placed every block of
// the reply, its records refused for the one typed into. The kernel is a whole build's.
TEST(KernelReuse, AnEditAfterALetterTypedElsewhereTakesTheBlocksAroundItOver)
{
    const auto halves = [](THtmlLayoutBlocks& B, int AAt) {
        THtmlLayoutBlock second = B[AAt];
        second.SourceNodePath = THtmlNodePath::Child(B[AAt].ParentNodePath, "p[" + std::to_string(90 + AAt) + "]");
        second.Runs.erase(second.Runs.begin(), second.Runs.begin() + 2);
        B[AAt].Runs.pop_back();
        B.insert(B.begin() + AAt + 1, second);
        return THtmlKernelSplice { 0, AAt, 1, 2 };
    };
    struct TCase {
        const char* Name;
        int Typed;           // the block typed into
        const char* Letters; // appended to its first run
        int Enter;           // the paragraph split (-1: the last)
        // The blocks placed: the edit's alone (and those before it when the edit is at the
        // top), or every block up to the end of the edit.
        bool AroundTaken;
    };
    const TCase cases[] = {
        { "a letter in the quote, Enter in the last paragraph", 5, "x", -1, true },
        { "a letter in the last paragraph but two, Enter at the top", 26, "x", 0, true },
        { "a letter above, Enter in the middle of the paragraphs after the quote", 1, "x", 15, true },
        // The typed paragraph grew by lines: it moved its box after all.
        { "lines typed in the quote, Enter in the last paragraph", 5, " und noch viel mehr Text, der die Zeile weit "
            "überläuft und noch eine weitere und noch eine Zeile füllt, bis zum Ende", -1, false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THtmlLayoutBlocks start = ReuseDocument();
        for (int i = 4; i < 24; ++i)
            start.push_back(MemoParagraph(i));
        THtmlLayoutBlockArray blocks(std::move(start));
        THtmlLayoutKernel earlier = BuildLayoutKernel(blocks, 400);
        // The letter, and the holder's stamp: exact for the blocks but the one typed into.
        blocks.Mutable()[static_cast<size_t>(c.Typed)].Runs[0].Text += c.Letters;
        earlier.BlocksRevision = blocks.Revision();
        earlier.StaleBlock = c.Typed;
        const int at = c.Enter < 0 ? static_cast<int>(blocks.size()) - 1 : c.Enter;
        THtmlKernelSplice splice = halves(blocks.Mutable(), at);
        splice.EarlierRevision = earlier.BlocksRevision;
        const uint64_t placed = PlacedCount();
        const THtmlLayoutKernel kernel = ComputeLayoutKernelTakingTail(blocks, 400, earlier, splice);
        EXPECT_EQ(PlacedCount() - placed,
            static_cast<uint64_t>(c.AroundTaken && at > 1 ? splice.NewCount : splice.First + splice.NewCount));
        KernelTolerance::ExpectKernelAsWholeBuild(kernel, BuildLayoutKernel(blocks, 400), c.Name);
    }
}

// A hundred edits in a row, each building on the kernel of the one before: the moved
// positions stay within a few ulps of a whole build (a kernel moved many times in a row is
// placed whole again), and the tail is moved again after that.
TEST(KernelReuse, ALongRunOfEditsStaysWithTheWholeBuild)
{
    THtmlLayoutBlocks start = ReuseDocument();
    for (int i = 4; i < 40; ++i)
        start.push_back(MemoParagraph(i));
    THtmlLayoutBlockArray blocks(std::move(start));
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 400);
    kernel.BlocksRevision = blocks.Revision();
    uint64_t moved = 0;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const uint64_t revision = blocks.Revision();
        // Enter at the top, a paragraph of the quote growing, one removed again.
        THtmlKernelSplice splice { revision, 0, 1, 1 };
        THtmlLayoutBlocks& b = blocks.Mutable();
        switch (round % 3) {
        case 0: {
            THtmlLayoutBlock added = b[0];
            added.SourceNodePath = THtmlNodePath::Child(b[0].ParentNodePath, "p[" + std::to_string(100 + round) + "]");
            b.insert(b.begin() + 1, added);
            splice = { revision, 0, 1, 2 };
            break;
        }
        case 1:
            b[4].Runs[0].Text += " noch ein paar Worte";
            splice = { revision, 4, 1, 1 };
            break;
        default:
            b.erase(b.begin() + 1);
            splice = { revision, 1, 1, 0 };
            break;
        }
        const uint64_t placed = PlacedCount();
        THtmlLayoutKernel next = BuildLayoutKernel(blocks, 400, kernel, splice);
        if (PlacedCount() - placed < blocks.size())
            ++moved;
        const THtmlLayoutKernel whole = BuildLayoutKernel(blocks, 400);
        KernelTolerance::ExpectKernelAsWholeBuild(next, whole, "round " + std::to_string(round));
        for (size_t i = 0; i < whole.Fragments.size(); ++i)
            ASSERT_LE(std::fabs(next.Fragments[i].Bounds.Top - whole.Fragments[i].Bounds.Top), 0.05f) << "fragment " << i;
        kernel = std::move(next);
        kernel.BlocksRevision = blocks.Revision();
    }
    EXPECT_GT(moved, 80u);
}

// The same run through the road that takes the earlier kernel's array, with edits near the
// end that keep the blocks before them: the kept blocks carry the moves they were made by,
// so the rounding stays bounded, and every kernel is a whole build's.
TEST(KernelReuse, ALongRunOfEditsTakingTheArrayStaysWithTheWholeBuild)
{
    THtmlLayoutBlocks start = ReuseDocument();
    for (int i = 4; i < 40; ++i)
        start.push_back(MemoParagraph(i));
    THtmlLayoutBlockArray blocks(std::move(start));
    THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 400);
    kernel.BlocksRevision = blocks.Revision();
    uint64_t kept = 0; // edits below the top that placed their own blocks alone
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const uint64_t revision = blocks.Revision();
        THtmlLayoutBlocks& b = blocks.Mutable();
        const int32_t last = static_cast<int32_t>(b.size()) - 1;
        // Enter at the top, a paragraph near the end growing, Enter in the last paragraph,
        // the paragraph before the last removed.
        THtmlKernelSplice splice { revision, 0, 1, 1 };
        switch (round % 4) {
        case 0: {
            THtmlLayoutBlock added = b[0];
            added.SourceNodePath = THtmlNodePath::Child(b[0].ParentNodePath, "p[" + std::to_string(100 + round) + "]");
            b.insert(b.begin() + 1, added);
            splice = { revision, 0, 1, 2 };
            break;
        }
        case 1:
            b[static_cast<size_t>(last - 3)].Runs[0].Text += " noch ein paar Worte";
            splice = { revision, last - 3, 1, 1 };
            break;
        case 2: {
            THtmlLayoutBlock added = b.back();
            added.SourceNodePath = THtmlNodePath::Child(b.back().ParentNodePath, "p[" + std::to_string(200 + round) + "]");
            b.push_back(added);
            splice = { revision, last, 1, 2 };
            break;
        }
        default:
            b.erase(b.begin() + last - 1);
            splice = { revision, last - 1, 1, 0 };
            break;
        }
        const uint64_t placed = PlacedCount();
        THtmlLayoutKernel next = ComputeLayoutKernelTakingTail(blocks, 400, kernel, splice);
        if (round % 4 != 0 && PlacedCount() - placed <= static_cast<uint64_t>(splice.NewCount))
            ++kept;
        const THtmlLayoutKernel whole = BuildLayoutKernel(blocks, 400);
        KernelTolerance::ExpectKernelAsWholeBuild(next, whole, "round " + std::to_string(round));
        for (size_t i = 0; i < whole.Fragments.size(); ++i)
            ASSERT_LE(std::fabs(next.Fragments[i].Bounds.Top - whole.Fragments[i].Bounds.Top), 0.05f) << "fragment " << i;
        kernel = std::move(next);
        kernel.BlocksRevision = blocks.Revision();
    }
    // Of the 75 edits below the top, all but the whole builds that bound the moves.
    EXPECT_GT(kept, 65u);
}

// A kernel is taken over only when it is exact for the blocks the splice started from: a
// change no splice named (a road that changed a block and kept the kernel) gives a new
// revision, and so does a kernel no holder vouched for, or one at another width. Each
// builds as from nothing (a splice naming nothing would otherwise keep the old heights).
TEST(KernelReuse, AKernelThatIsNotExactForTheBlocksIsNotTakenOver)
{
    struct TCase {
        const char* Name;
        float Width;
        bool Stamped;
    };
    for (const TCase& c : { TCase { "a change no splice named", 400, true }, TCase { "a kernel nobody vouched for", 400, false },
             TCase { "another width", 300, true } }) {
        SCOPED_TRACE(c.Name);
        THtmlLayoutBlockArray blocks(ReuseDocument());
        THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 400);
        if (c.Stamped)
            kernel.BlocksRevision = blocks.Revision();
        if (c.Width == 400)
            blocks.Mutable()[4].Runs[0].Text += std::string(300, 'x') + " und mehr";
        // The next edit starts from the blocks as they are.
        const THtmlLayoutKernel rebuilt
            = BuildLayoutKernel(blocks, c.Width, kernel, THtmlKernelSplice { blocks.Revision(), 0, 0, 0 });
        EXPECT_EQ(KernelText(rebuilt), KernelText(BuildLayoutKernel(blocks, c.Width)));
    }
    // Every change through the array takes a new revision.
    THtmlLayoutBlockArray blocks(ReuseDocument());
    const uint64_t revision = blocks.Revision();
    blocks.Mutable();
    EXPECT_NE(blocks.Revision(), revision);
    THtmlLayoutBlockArray shared = blocks;
    EXPECT_EQ(shared.Revision(), blocks.Revision());
    shared.Mutable();
    EXPECT_NE(shared.Revision(), blocks.Revision());
}

}
