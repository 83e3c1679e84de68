// The kernel's estimators: line estimates, min-content, preferred and used widths, and
// block heights, against hand-computed values of their formulas.

#include <gtest/gtest.h>

#include <vector>

#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/KernelMeasure.h"
#include "KernelTestBlocks.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// Checks the size estimators against numbers that follow from the font size and the block's own
// fields. Small builders make a run or a paragraph with a known font size, the tests adjust a few
// fields, and the estimators are called directly. Line, width and baseline estimates need no more
// than the block and a size, while heights also need a block tree and the block's index in it.
// TLines pairs the two output lists of EstimateBlockLines, which have one entry for each line.
struct TLines {
    std::vector<float> Widths;
    std::vector<float> Heights;
};

TLines Lines(const THtmlLayoutBlock& ABlock, float AMaxWidth)
{
    TLines lines;
    EstimateBlockLines(ABlock, AMaxWidth, lines.Widths, lines.Heights);
    return lines;
}

THtmlLayoutRun TextRun(const std::string& AText, float AFontSize = 10)
{
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = AText;
    run.FontSize = AFontSize;
    return run;
}

// The path is the same for each paragraph made here, so a test that puts one in a tree beside
// other blocks gives it a path of its own.
THtmlLayoutBlock Paragraph(float AFontSize = 10)
{
    THtmlLayoutBlock block = KernelBlock(mlbParagraph, "html[0]/body[0]/p[0]");
    block.FontSize = AFontSize;
    return block;
}

TEST(KernelLineEstimate, CasesOfTheGreedyBreaker)
{
    // Font size 10: advance max(4, 5.6) = 5.6 per character, space max(2, 2.8) = 2.8,
    // line height max(14, 12.8) = 14.
    struct TCase {
        const char* Name;
        std::vector<THtmlLayoutRun> Runs;
        float MaxWidth;
        float Indent;
        bool PreserveBreaks;
        std::vector<float> Widths;
        std::vector<float> Heights;
    };
    // A width of 30 has room for 5 whole characters of 5.6, so the ten characters make two lines
    // of 28.
    THtmlLayoutRun breakAll = TextRun("abcdefghij");
    breakAll.WordBreakKind = mwbBreakAll;
    THtmlLayoutRun image;
    image.Kind = mlrImage;
    image.MutableObject().ImageWidth = 600;
    image.MutableObject().ImageHeight = 400;
    image.MutableObject().ImageMaxWidthPercent = 100;
    // Two words of 22.4 and a space make 47.6, which fits 50; a third would need 72.8 and starts a
    // new line. A word of 56 in a width of 30 is reported as 30. The no-break space ends its own
    // literal because the c of cd would otherwise be read as a further hex digit of the escape.
    const std::vector<TCase> cases = {
        { "spaces between words count once", { TextRun("ab   cd") }, 300, 0, false, { 25.2f }, { 14 } },
        { "a no-break space is white space here", { TextRun("ab\xC2\xA0" "cd") }, 300, 0, false, { 25.2f }, { 14 } },
        { "leading and trailing spaces are dropped", { TextRun("  ab  ") }, 300, 0, false, { 11.2f }, { 14 } },
        { "words wrap greedily", { TextRun("abcd abcd abcd") }, 50, 0, false, { 47.6f, 22.4f }, { 14, 14 } },
        { "a long word is not split and reports the maximum", { TextRun("abcdefghij") }, 30, 0, false, { 30 }, { 14 } },
        { "break-all splits per character", { breakAll }, 30, 0, false, { 28, 28 }, { 14, 14 } },
        { "an indent that leaves no room keeps its own line", { TextRun("abcde") }, 30, 20, false, { 20, 28 }, { 14, 14 } },
        { "two line feeds leave an empty line", { TextRun("ab\n\ncd") }, 300, 0, true, { 11.2f, 1, 11.2f }, { 14, 14, 14 } },
        { "a capped image scales its height", { image }, 300, 0, false, { 300 }, { 200 } },
    };
    for (const TCase& test : cases) {
        THtmlLayoutBlock block = Paragraph();
        block.Runs = test.Runs;
        block.TextIndent = test.Indent;
        block.PreserveLineBreaks = test.PreserveBreaks;
        TLines lines = Lines(block, test.MaxWidth);
        ASSERT_EQ(lines.Widths.size(), test.Widths.size()) << test.Name;
        ASSERT_EQ(lines.Heights.size(), lines.Widths.size()) << test.Name;
        for (size_t i = 0; i < test.Widths.size(); ++i) {
            EXPECT_NEAR(lines.Widths[i], test.Widths[i], 1e-4) << test.Name << " line " << i;
            EXPECT_NEAR(lines.Heights[i], test.Heights[i], 1e-4) << test.Name << " line " << i;
        }
    }
}

TEST(KernelLineEstimate, BlocksWithoutRunsAndOtherKinds)
{
    // Without runs the plain text (meta text, then cells) is one run.
    THtmlLayoutBlock block = Paragraph();
    block.MetaText = "  ab ";
    block.MutableTable().Cells = { " cd " };
    TLines lines = Lines(block, 300);
    ASSERT_EQ(lines.Widths.size(), 1u);
    EXPECT_NEAR(lines.Widths[0], 11.2f + 2.8f + 11.2f, 1e-4);

    // An empty paragraph still has one line of width 1 and the block line height.
    THtmlLayoutBlock empty = Paragraph(20);
    // The block's font size of 20 decides the height: max(14, 1.28 x 20) = 25.6.
    lines = Lines(empty, 300);
    ASSERT_EQ(lines.Widths.size(), 1u);
    EXPECT_EQ(lines.Widths[0], 1);
    EXPECT_NEAR(lines.Heights[0], 25.6f, 1e-4);

    // Blocks that are not text flow have no lines; the maximum width is at least 12.
    lines = Lines(KernelBox("html[0]/body[0]/div[0]", 100, 20), 300);
    EXPECT_TRUE(lines.Widths.empty());
    block.MetaText = "abcdefghij";
    // With the cells gone one word of 56 is left. It does not fit, so the line reports the raised
    // maximum of 12 and not the 2 passed in.
    block.MutableTable().Cells.clear();
    lines = Lines(block, 2);
    ASSERT_EQ(lines.Widths.size(), 1u);
    EXPECT_EQ(lines.Widths[0], 12);
}

TEST(KernelWidths, TableOfEstimates)
{
    THtmlLayoutBlock row = KernelBlock(mlbTableRow, "html[0]/body[0]/table[0]/tbody[0]/tr[0]");
    row.MutableTable().TableColumnCount = 5;
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(row, 600), 200); // max(120, 600 / 3)
    EXPECT_FLOAT_EQ(EstimatePreferredWidth(row, 600), 200);

    THtmlLayoutBlock select = KernelBlock(mlbButton, "html[0]/body[0]/select[0]");
    select.FormControlKind = hfckSelect;
    select.MetaText = "Choose";
    select.FontSize = 10;
    // A copy that differs in the control kind alone, so the differences below isolate the extra 4
    // a select gets.
    THtmlLayoutBlock text = select;
    text.FormControlKind = hfckText;
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(select, 600) - EstimateMinContentWidth(text, 600), 4);
    EXPECT_FLOAT_EQ(EstimatePreferredWidth(select, 600) - EstimatePreferredWidth(text, 600), 4);
    // Six letters at half the font size of 10 are 30; the other 20 include the 4 of the select.
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(select, 600), 6 * 5 + 20);

    THtmlLayoutBlock image = KernelBlock(mlbImage, "html[0]/body[0]/img[0]");
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(image, 600), 160);
    // With a height but no ratio the preferred width is 140; once a 2 to 1 ratio is set, the width
    // follows from the height: 100 x 2 / 1 = 200.
    image.MetaHeight = 100;
    EXPECT_FLOAT_EQ(EstimatePreferredWidth(image, 600), 140);
    image.HasAspectRatio = true;
    image.AspectRatioWidth = 2;
    image.AspectRatioHeight = 1;
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(image, 600), 200);

    THtmlLayoutBlock container = KernelBlock(mlbContainer, "html[0]/body[0]/div[0]");
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(container, 600), 120);
    EXPECT_FLOAT_EQ(EstimatePreferredWidth(container, 600), 80);
    EXPECT_FLOAT_EQ(EstimateMinContentWidth(container, 10), 12); // clamp(56, 12, 12)

    // Min-content of text: the longest word at 0.56 of the font size plus chrome.
    THtmlLayoutBlock paragraph = Paragraph();
    // The longest word is abcdef with 6 characters: 6 x 5.6 = 33.6. The border width counts twice,
    // left and right, the padding once.
    paragraph.Runs = { TextRun("a abcdef ab") };
    paragraph.PaddingLeft = 3;
    paragraph.BorderWidth = 1;
    paragraph.BorderEdges = AllBorderEdges;
    EXPECT_NEAR(EstimateMinContentWidth(paragraph, 600), 6 * 5.6 + 3 + 2, 1e-4);
    // Preferred: the text weight (11) at 0.48 of the font size plus chrome.
    EXPECT_NEAR(EstimatePreferredWidth(paragraph, 600), 11 * 4.8 + 5, 1e-4);
}

TEST(KernelWidths, UsedWidth)
{
    THtmlLayoutBlock block = KernelBlock(mlbContainer, "html[0]/body[0]/div[0]");
    // An available width of 20 is raised to a floor of 32, but a maximum width of 20 beats the
    // floor.
    EXPECT_FLOAT_EQ(ResolveUsedWidth(block, 20, kstFill), 32);
    block.MaxWidthPx = 20;
    EXPECT_FLOAT_EQ(ResolveUsedWidth(block, 20, kstFill), 20);
    block.MaxWidthPx = 0;
    // 50 percent of 600 is 300, which the minimum raises to 350. The maximum of 40 percent, 240,
    // then wins even though it is below the minimum.
    block.WidthPercent = 50;
    block.MinWidthPx = 350;
    EXPECT_FLOAT_EQ(ResolveUsedWidth(block, 600, kstFill), 350);
    block.MaxWidthPercent = 40;
    EXPECT_FLOAT_EQ(ResolveUsedWidth(block, 600, kstFill), 240);
    // Shrink-to-fit takes the preferred width.
    THtmlLayoutBlock plain = KernelBlock(mlbContainer, "html[0]/body[0]/div[1]");
    EXPECT_FLOAT_EQ(ResolveUsedWidth(plain, 600, kstShrinkToFit), 80);
    EXPECT_FLOAT_EQ(ResolveUsedWidth(plain, 600, kstFill), 600);
    // fit-content(100px) lies between min-content (120) and max-content (120).
    plain.WidthIntrinsicSize = { misFitContent, 100, 0, false };
    EXPECT_FLOAT_EQ(ResolveUsedWidth(plain, 600, kstFill), 120);
}

TEST(KernelHeights, TableOfEstimates)
{
    THtmlLayoutBlocks blocks;
    THtmlLayoutBlock rule = KernelBlock(mlbRule, "html[0]/body[0]/hr[0]");
    rule.BorderWidth = 3;
    blocks.push_back(rule);
    THtmlLayoutBlock box = KernelBox("html[0]/body[0]/div[1]", 100, 50);
    box.PaddingTop = 5;
    box.PaddingBottom = 5;
    box.BorderWidth = 2;
    blocks.push_back(box);
    THtmlLayoutBlock capped = KernelBox("html[0]/body[0]/div[2]", 100, 50);
    capped.HasMaxHeightPx = true;
    capped.MaxHeightPx = 30;
    blocks.push_back(capped);
    THtmlLayoutBlock paragraph = Paragraph();
    paragraph.SourceNodePath = "html[0]/body[0]/p[3]";
    paragraph.Runs = { TextRun("abcd abcd abcd") };
    blocks.push_back(paragraph);
    THtmlLayoutBlock button = KernelBlock(mlbButton, "html[0]/body[0]/a[4]");
    button.MetaText = "Go";
    button.FontSize = 20;
    blocks.push_back(button);

    // Built once all blocks are in the list; the index passed with each of them below is its
    // position there.
    THtmlKernelBlockTree tree(blocks);
    EXPECT_FLOAT_EQ(EstimateBlockHeight(tree, 0, blocks[0], 600), 9); // 3 + 2 x 3
    EXPECT_FLOAT_EQ(EstimateBlockHeight(tree, 1, blocks[1], 100), 50 + 10 + 4);
    EXPECT_FLOAT_EQ(EstimateBlockHeight(tree, 2, blocks[2], 100), 30);
    EXPECT_FLOAT_EQ(EstimateBlockHeight(tree, 3, blocks[3], 58), 28); // two lines of 14 at content width 58
    EXPECT_NEAR(EstimateBlockHeight(tree, 4, blocks[4], 100), 25.6 * 1.8, 1e-4); // max(LH x 1.8, 32)
    // Any block is at least twice its border high.
    THtmlLayoutBlock thin = KernelBox("html[0]/body[0]/div[5]", 100, 1);
    thin.BorderWidth = 4;
    // The block is not in the tree, so -1 stands for its index. Content of 1 plus two borders of 4
    // gives 9, already above the lower bound of 8.
    EXPECT_FLOAT_EQ(EstimateBlockHeight(tree, -1, thin, 100), 9);
}

TEST(KernelHeights, FlexContainerLaysOutItsItems)
{
    THtmlLayoutBlocks blocks;
    THtmlLayoutBlock flex = KernelBlock(mlbContainer, "html[0]/body[0]/div[0]");
    flex.IsFlexContainer = true;
    flex.FlexDirection = mfdColumn;
    flex.FlexGap = 10;
    flex.PaddingTop = 4;
    blocks.push_back(flex);
    // These boxes become items through their paths, which extend the path of the container;
    // nothing else given to KernelBox names a parent.
    blocks.push_back(KernelBox("html[0]/body[0]/div[0]/div[0]", 50, 30));
    blocks.push_back(KernelBox("html[0]/body[0]/div[0]/div[1]", 50, 40));
    THtmlKernelBlockTree tree(blocks);
    // A column of 30 + 10 + 40 = 80 plus the top padding.
    EXPECT_FLOAT_EQ(EstimateBlockHeight(tree, 0, blocks[0], 300), 84);
    // Without items the container is an empty box: max(LH x 2, 24) with LH 14.
    THtmlLayoutBlocks alone { flex };
    // The empty box is max(28, 24) = 28 high and the top padding of 4 is added; the gap of 10 adds
    // nothing without items.
    THtmlKernelBlockTree empty(alone);
    EXPECT_FLOAT_EQ(EstimateBlockHeight(empty, 0, alone[0], 300), 28 + 4);
}

TEST(KernelBaselines, ImagesUseTheirHeight)
{
    THtmlLayoutBlock image = KernelBlock(mlbImage, "html[0]/body[0]/img[0]");
    EXPECT_FLOAT_EQ(EstimateItemBaseline(image, 40), 40);
    THtmlLayoutBlock text = Paragraph(20);
    // The baseline lies at 0.8 of the line height, 20.48, and is limited to the item's height, so
    // an item 10 high gives 10.
    EXPECT_NEAR(EstimateItemBaseline(text, 40), 0.8 * 25.6, 1e-4);
    EXPECT_FLOAT_EQ(EstimateItemBaseline(text, 10), 10);
}

}
