// Scene building from hand-made layout blocks: margin collapsing through empty blocks,
// float caps, table margins, absolute placement and centring, escaping z-index pairs,
// form-control items, cancellation, the item builders' mail floors, block boxes and the
// float band search. Text is measured by the fake back end (0.5 em per cluster).

#include <gtest/gtest.h>

#include "Core/Exceptions.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutKernel.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/BlockPaintItems.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "TextTestSupport.h"

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace HtmlViewer;

namespace {

// Empties the image store around each test, because the size checks rely on images that have not
// loaded and the store outlives a single test. Teardown runs in the reverse order of setup, so the
// base class is still set up when the store is reset.
class SceneBuildTest : public HtmlViewerTests::FakeTextBackendTest {
protected:
    void SetUp() override
    {
        FakeTextBackendTest::SetUp();
        ResetImageStore();
    }
    void TearDown() override
    {
        ResetImageStore();
        FakeTextBackendTest::TearDown();
    }

    // Runs the whole builder with a newly started kernel, into which no fragment has been put, so
    // boxes come from the blocks' own values. Returns the scene height. Tests reuse one item
    // vector for several calls and count on each call replacing its content.
    float Build(const THtmlLayoutBlocks& ABlocks, float AWidth, std::vector<THtmlPaintItem>& AItems, bool ARoot = true)
    {
        const THtmlLayoutKernel kernel = StartLayoutKernel(ABlocks.size(), AWidth);
        return BuildSceneItems(ABlocks, AWidth, ARoot, nullptr, kernel, AItems);
    }
};

THtmlLayoutBlock Paragraph(const std::string& AText, float AMarginTop = 0, float AMarginBottom = 0)
{
    THtmlLayoutBlock block;
    block.Kind = mlbParagraph;
    block.FontSize = 16;
    block.MarginTop = AMarginTop;
    block.MarginBottom = AMarginBottom;
    THtmlLayoutRun run;
    run.Text = AText;
    run.FontSize = 16;
    block.Runs.push_back(run);
    return block;
}

// No runs, nested HTML, height or border: nothing separates the top margin from the bottom one,
// which is what lets both collapse through the block.
THtmlLayoutBlock EmptyContainer(float AMarginTop, float AMarginBottom)
{
    THtmlLayoutBlock block;
    block.Kind = mlbContainer;
    block.MarginTop = AMarginTop;
    block.MarginBottom = AMarginBottom;
    return block;
}

// The .invalid domain is reserved and never resolves, so the image stays unloaded and its size
// must come from the hints given here. A hint of 0 stands for an unknown size.
THtmlLayoutBlock Image(float AWidth, float AHeight, const std::string& AUrl = "https://example.invalid/a.png")
{
    THtmlLayoutBlock block;
    block.Kind = mlbImage;
    block.MetaUrl = AUrl;
    block.MetaWidth = AWidth;
    block.MetaHeight = AHeight;
    return block;
}

// The key is derived from the node id (7 gives n7), so controls with different ids stay distinct
// within a block. The 100 x 24 size is kept in the run's object part, reached through
// MutableObject.
THtmlLayoutRun FormControlRun(THtmlViewerFormControlKind AKind, uint64_t ANodeId)
{
    THtmlLayoutRun run;
    run.Kind = mlrFormControl;
    run.FormControlKind = AKind;
    run.SourceNodeId = ANodeId;
    run.MutableObject().FormControlKey = "n" + std::to_string(ANodeId);
    run.MutableObject().FormControlWidth = 100;
    run.MutableObject().FormControlHeight = 24;
    run.FontSize = 13;
    return run;
}

TEST_F(SceneBuildTest, NoBlocksGiveNoItemsAndHeightZero)
{
    std::vector<THtmlPaintItem> items;
    EXPECT_EQ(Build({}, 600, items), 0);
    EXPECT_TRUE(items.empty());
}

TEST_F(SceneBuildTest, AdjoiningParagraphMarginsTakeTheLarger)
{
    std::vector<THtmlPaintItem> items;
    Build({ Paragraph("one", 0, 20), Paragraph("two", 30, 0) }, 600, items);
    ASSERT_EQ(items.size(), 2u);
    // max(20, 30) = 30, not 20 + 30.
    EXPECT_FLOAT_EQ(items[1].Rect.Top - items[0].Rect.Bottom, 30);
    EXPECT_EQ(items[0].PaintOrder, 0);
    EXPECT_EQ(items[1].PaintOrder, 1);
    EXPECT_EQ(items[1].SourceBlockIndex, 1);
}

TEST_F(SceneBuildTest, EmptyBlockMarginsCollapseThroughIt)
{
    // Four margins meet between the two paragraphs: 8 from above, 10 and the varied one from the
    // container, 12 from below. A negative margin is taken off the largest positive one instead of
    // competing with it.
    struct TCase {
        float ContainerBottom;
        float Gap;
    } cases[] = {
        // collapse(collapse(8, 10), 25) = 25; then max(25, 12) = 25.
        { 25, 25 },
        // collapse(collapse(8, 10), -5) = 10 - 5 = 5; then max(5, 12) = 12.
        { -5, 12 },
    };
    for (const auto& c : cases) {
        std::vector<THtmlPaintItem> items;
        Build({ Paragraph("above", 0, 8), EmptyContainer(10, c.ContainerBottom), Paragraph("below", 12, 0) }, 600, items);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_FLOAT_EQ(items[1].Rect.Top - items[0].Rect.Bottom, c.Gap) << c.ContainerBottom;
    }
}

TEST_F(SceneBuildTest, LastBottomMarginIsPartOfTheHeight)
{
    std::vector<THtmlPaintItem> items;
    const float height = Build({ Paragraph("only", 0, 17) }, 600, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(height, items[0].Rect.Bottom + 17);
}

TEST_F(SceneBuildTest, LeftFloatingTextIsCappedAndStartsAtItsMargin)
{
    struct TCase {
        float Width;
        float Cap;
    } cases[] = { { 500, 240 }, { 300, 180 } };
    for (const auto& c : cases) {
        THtmlLayoutBlock floating = Paragraph(std::string(200, 'x'));
        floating.FloatKind = mfLeft;
        floating.MarginLeft = 6;
        // Each level after the first indents by 14 px: level 2 starts at 14, to which the margin
        // of 6 is added, giving 20.
        floating.Level = 2;
        std::vector<THtmlPaintItem> items;
        Build({ floating }, c.Width, items);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_LE(items[0].Rect.Width(), c.Cap + 0.01f) << c.Width;
        EXPECT_FLOAT_EQ(items[0].Rect.Left, 14 + 6) << c.Width;
    }
}

TEST_F(SceneBuildTest, MarginsDoNotCollapseBesideAnActiveFloat)
{
    THtmlLayoutBlock floating = Paragraph("float");
    floating.FloatKind = mfLeft;
    floating.HeightPx = 400;
    std::vector<THtmlPaintItem> items;
    Build({ Paragraph("a", 0, 20), floating, Paragraph("b", 30, 0) }, 600, items);
    ASSERT_EQ(items.size(), 3u);
    // The float keeps the pending margin 20 (text blocks pass theirs on); beside it 20 + 30.
    EXPECT_FLOAT_EQ(items[2].Rect.Top - items[0].Rect.Bottom, 50);
}

TEST_F(SceneBuildTest, TableBottomMarginNeverCollapses)
{
    // A bottom margin of 20 and a top margin of 10 would collapse to 20 between two paragraphs;
    // after a table row they add up to 30. A row that is alone under its key stays a plain row
    // item, not a group.
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.TableKey = "t1";
    row.MarginBottom = 20;
    THtmlLayoutCell cell;
    cell.Text = "cell";
    row.MutableTable().CellItems.push_back(cell);
    std::vector<THtmlPaintItem> items;
    Build({ row, Paragraph("after", 10, 0) }, 600, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind, mpiTableRow);
    EXPECT_FLOAT_EQ(items[1].Rect.Top - items[0].Rect.Bottom, 30);
}

TEST_F(SceneBuildTest, TableRowsWithEqualKeysFormOneGroup)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.TableKey = "T1";
    // The copy differs only in the case of its key, so the two rows group only if keys are
    // compared without regard to case.
    THtmlLayoutBlock second = row;
    second.TableKey = "t1";
    std::vector<THtmlPaintItem> items;
    Build({ row, second }, 600, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Kind, mpiTableGroup);
    EXPECT_EQ(items[0].SourceBlockCount, 2);

    // A blank key names no table. Two equal blank keys must not join the rows, or unrelated tables
    // would merge into one.
    row.TableKey = " ";
    second.TableKey = " ";
    Build({ row, second }, 600, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Kind, mpiTableRow);
    EXPECT_EQ(items[1].Kind, mpiTableRow);
}

TEST_F(SceneBuildTest, AbsoluteBlockWithoutFragmentIsAtLeast80Wide)
{
    THtmlLayoutBlock badge = Paragraph("abs");
    badge.PositionKind = mpAbsolute;
    std::vector<THtmlPaintItem> items;
    Build({ badge }, 600, items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FLOAT_EQ(items[0].Rect.Left, 0);

    badge.HasPositionLeft = true;
    badge.PositionLeftPx = 50;
    badge.WidthPx = 1; // an explicit constraint keeps the available width
    // Without runs there is no text whose width could shrink the box, and the explicit height
    // keeps the block from being empty.
    badge.Runs.clear();
    badge.HeightPx = 10;
    Build({ badge }, 100, items);
    ASSERT_EQ(items.size(), 1u);
    // max(80, 100 - 50) = 80, placed at left 50.
    EXPECT_FLOAT_EQ(items[0].Rect.Width(), 80);
    EXPECT_FLOAT_EQ(items[0].Rect.Left, 50);
    EXPECT_EQ(items[0].PositionKind, mpAbsolute);
}

TEST_F(SceneBuildTest, CentredBadgeOverSingleHeroImage)
{
    THtmlLayoutBlock hero = Image(600, 300);
    hero.SectionKind = mlsHero;
    THtmlLayoutBlock badge = Image(40, 20, "https://example.invalid/badge.png");
    badge.PositionKind = mpAbsolute;
    badge.PositionCenterX = true;
    badge.PositionCenterY = true;
    badge.ZIndex = 3;
    std::vector<THtmlPaintItem> items;
    // The hero is the only flow item, so the badge is centred on that item's rectangle. Centres
    // are compared instead of corners, so the test need not know the hero's final size.
    Build({ hero, badge }, 600, items);
    ASSERT_EQ(items.size(), 2u);
    const TRectF& flow = items[0].Rect;
    const TRectF& b = items[1].Rect;
    EXPECT_FLOAT_EQ(b.Left + b.Width() / 2, flow.Left + flow.Width() / 2);
    EXPECT_FLOAT_EQ(b.Top + b.Height() / 2, flow.Top + flow.Height() / 2);
    EXPECT_EQ(items[1].ZIndex, 3);

    // With two flow items the badge centres against the scene width and flow height.
    const float height = Build({ hero, Paragraph("caption"), badge }, 600, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_FLOAT_EQ(items[2].Rect.Left, (600 - 40) / 2.0f);
    EXPECT_FLOAT_EQ(items[2].Rect.Top, (height - 20) / 2);
}

TEST_F(SceneBuildTest, EscapingZIndexContainerGivesBoxThenContent)
{
    THtmlLayoutBlock container;
    container.Kind = mlbContainer;
    container.BackgroundColor = 0xFF336699;
    container.HeightPx = 50;
    container.NestedHtml = "<p>inside</p>";
    // The flag splits the container into two items. The first keeps the background and loses the
    // nested HTML and the flag; the second keeps the content and the z-index of 5 but has no fill,
    // so the background is painted once and below the content.
    container.HasEscapingPositiveZIndex = true;
    container.EscapingPositiveZIndex = 5;
    std::vector<THtmlPaintItem> items;
    Build({ container }, 600, items);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].PaintOrder, 0);
    EXPECT_EQ(items[1].PaintOrder, 1);
    EXPECT_TRUE(items[0].NestedHtml.empty());
    EXPECT_FALSE(items[0].HasEscapingPositiveZIndex);
    EXPECT_EQ(items[0].FillColor, 0xFF336699u);
    EXPECT_EQ(items[1].FillColor, 0u);
    EXPECT_NE(items[1].NestedHtml.find("<p>inside</p></div>"), std::string::npos);
    EXPECT_EQ(items[1].EscapingPositiveZIndex, 5);
}

TEST_F(SceneBuildTest, WhetherNestedHtmlShowsAnythingDecidesContainerHeights)
{
    // A plain container whose nested HTML shows nothing has no height; a hero without
    // content shows the placeholder; chrome or content keeps the content's height.
    struct TCase {
        const char* Name;
        const char* Nested;
        THtmlLayoutSectionKind Section;
        TAlphaColor Background;
        float Expected; // < 0: more than zero and not the placeholder's height
    };
    // The non-breaking space is the borderline case: with no background the container collapses to
    // 0, while a background makes the same line count and gives it height. Comments and style
    // elements show nothing. 40 is the height set in the markup, 120 that of the hero placeholder.
    const TCase cases[] = {
        { "plain with text", "<p>inside</p>", mlsNone, 0, -1 },
        { "plain with an image", "<img src=\"https://example.invalid/a.png\" width=\"40\" height=\"30\">", mlsNone, 0, -1 },
        { "plain with a blank line", "<div>&nbsp;<!-- note --></div>", mlsNone, 0, 0 },
        { "plain with a style only", "<div><style>p { color: red }</style></div>", mlsNone, 0, 0 },
        { "plain with a set height only", "<div style=\"height:40px\"></div>", mlsNone, 0, 40 },
        { "coloured with a blank line", "<div>&nbsp;</div>", mlsNone, 0xFF336699, -1 },
        { "hero without content", "<div><!-- nothing --></div>", mlsHero, 0, 120 },
        { "hero with text", "<p>inside</p>", mlsHero, 0, -1 },
    };
    for (const TCase& entry : cases) {
        THtmlLayoutBlock container;
        container.Kind = mlbContainer;
        container.NestedHtml = entry.Nested;
        container.SectionKind = entry.Section;
        container.BackgroundColor = entry.Background;
        std::vector<THtmlPaintItem> items;
        Build({ container }, 600, items);
        const auto item = std::find_if(
            items.begin(), items.end(), [](const THtmlPaintItem& AItem) { return AItem.Kind == mpiContainer; });
        ASSERT_NE(item, items.end()) << entry.Name;
        if (entry.Expected >= 0)
            EXPECT_FLOAT_EQ(item->Rect.Height(), entry.Expected) << entry.Name;
        else {
            EXPECT_GT(item->Rect.Height(), 0) << entry.Name;
            EXPECT_NE(item->Rect.Height(), 120) << entry.Name;
        }
    }
}

TEST_F(SceneBuildTest, FormControlTokensBecomeItemsOfTheirOwn)
{
    THtmlLayoutBlock block = Paragraph("Name ");
    // Of the three controls the hidden one gives no item, so the text, the text field and the
    // checkbox make three. A control's item takes its node id from the run and its opacity from
    // the block.
    block.Runs.push_back(FormControlRun(hfckText, 7));
    block.Runs.push_back(FormControlRun(hfckCheckbox, 8));
    block.Runs.push_back(FormControlRun(hfckHidden, 9));
    block.Opacity = 0.5f;
    std::vector<THtmlPaintItem> items;
    Build({ block }, 600, items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].FormControlKind, hfckText);
    EXPECT_EQ(items[1].SourceNodeId, 7u);
    EXPECT_EQ(items[2].FormControlKind, hfckCheckbox);
    EXPECT_FLOAT_EQ(items[1].Opacity, 0.5f);
    EXPECT_EQ(items[2].PaintOrder, 2);
}

TEST_F(SceneBuildTest, CancellationRaisesAtTheFirstBlock)
{
    // Build passes no context on; the builder picks up the one this scope puts in place, so the
    // scope must stay alive during the call.
    TSceneBuildContextScope scope;
    scope.Context().CancelQuery = [] { return true; };
    std::vector<THtmlPaintItem> items;
    try {
        Build({ Paragraph("x") }, 600, items);
        FAIL() << "no abort";
    } catch (const Velmora::Core::EAbort& error) {
        EXPECT_STREQ(error.what(), "HTML scene preparation cancelled.");
    }
}

TEST_F(SceneBuildTest, ImageFloorsOfUnloadedImages)
{
    struct TCase {
        const char* Name;
        THtmlLayoutBlock Block;
        bool Root;
        float Height;
        float Width;
    };
    // With no width or height hint only a floor gives this image a height: 80 in the root
    // document, 72 in nested HTML and 24 when it is marked as presentation.
    THtmlLayoutBlock unsized = Image(0, 0);
    unsized.MetaText = "alt";
    THtmlLayoutBlock presentation = unsized;
    presentation.TableIsPresentation = true;
    THtmlLayoutBlock tall = Image(600, 900);
    // A 1 x 1 image counts as a spacer and is exempt from the floors: both sides stay exactly 1.
    THtmlLayoutBlock spacer = Image(1, 1);
    TCase cases[] = {
        { "root", unsized, true, 80, -1 },
        { "nested", unsized, false, 72, -1 },
        { "presentation", presentation, true, 24, -1 },
        { "tall", tall, true, 600 * 900.0f / 600, -1 },
        { "spacer", spacer, true, 1, 1 },
    };
    for (const auto& c : cases) {
        std::vector<THtmlPaintItem> items;
        const float height = Build({ c.Block }, 600, items, c.Root);
        ASSERT_EQ(items.size(), 1u) << c.Name;
        EXPECT_GE(items[0].Rect.Height(), c.Height) << c.Name;
        if (c.Width > 0) {
            EXPECT_FLOAT_EQ(items[0].Rect.Width(), c.Width) << c.Name;
            EXPECT_FLOAT_EQ(items[0].Rect.Height(), c.Height) << c.Name;
            // The spacer adds 2 px of flow below itself in the root document.
            EXPECT_FLOAT_EQ(height, items[0].Rect.Bottom + 2) << c.Name;
        }
    }
    // A tall image is at least 160 high before it loads.
    THtmlPaintItem item;
    float flowBottom = 0;
    THtmlLayoutBlock narrowTall = Image(100, 130);
    EXPECT_TRUE(TryBuildBlockPaintItem(narrowTall, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(item.Rect.Height(), 160);
}

TEST_F(SceneBuildTest, CentredImageSitsInTheMiddleExceptInHeroSections)
{
    THtmlLayoutBlock image = Image(200, 100);
    image.TextAlign = mtaCenter;
    THtmlPaintItem item;
    float flowBottom = 0;
    ASSERT_TRUE(TryBuildBlockPaintItem(image, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(item.Rect.Left, 200);
    EXPECT_FLOAT_EQ(item.Rect.Width(), 200);
    // In a hero section the image takes the full 600 instead of its own 200, which leaves nothing
    // to centre.
    image.SectionKind = mlsHero;
    ASSERT_TRUE(TryBuildBlockPaintItem(image, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(item.Rect.Left, 0);
    EXPECT_FLOAT_EQ(item.Rect.Width(), 600);
}

TEST_F(SceneBuildTest, ButtonShrinksToItsLabel)
{
    THtmlLayoutBlock button;
    button.Kind = mlbButton;
    button.MetaText = "OK";
    button.FontSize = 16;
    THtmlPaintItem item;
    float flowBottom = 0;
    ASSERT_TRUE(TryBuildBlockPaintItem(button, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    // "OK" at 16 px is 16 wide (0.5 em per cluster); + 24 = 40, raised to 72.
    EXPECT_FLOAT_EQ(item.Rect.Width(), 72);
    EXPECT_FLOAT_EQ(item.Rect.Left, (600 - 72) / 2.0f); // centred by the automatic alignment
    button.MetaText = std::string(10, 'W');
    ASSERT_TRUE(TryBuildBlockPaintItem(button, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(item.Rect.Width(), 80 + 24);
}

TEST_F(SceneBuildTest, RuleLiesBelowTheTopAndOccupiesMoreFlow)
{
    THtmlLayoutBlock rule;
    rule.Kind = mlbRule;
    THtmlPaintItem item;
    float flowBottom = 0;
    // In the root document the line lies 8 below the start and 6 more follow: 100 + 8 = 108, 108 +
    // 6 = 114. The rectangle has no height; the line shows only through its stroke.
    ASSERT_TRUE(TryBuildBlockPaintItem(rule, 100, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(item.Rect.Top, 108);
    EXPECT_FLOAT_EQ(item.Rect.Bottom, 108);
    EXPECT_FLOAT_EQ(flowBottom, 114);
    EXPECT_EQ(item.StrokeColor, 0xFFD7DDE4u);
    // Nested HTML halves the space above to 4 and keeps the 6 below, so the flow ends at 110.
    ASSERT_TRUE(TryBuildBlockPaintItem(rule, 100, 0, 600, false, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(item.Rect.Top, 104);
    EXPECT_FLOAT_EQ(flowBottom, 110);
}

TEST_F(SceneBuildTest, ClipPathInsetInPercent)
{
    TRectF clip;
    // Percentages refer to their own axis: 10 % of 200 takes 20 off left and right, 10 % of 100
    // takes 10 off top and bottom.
    ASSERT_TRUE(TryGetClipPathInsetRect({ 0, 0, 200, 100 }, true, 10, 10, 10, 10, true, true, true, true, clip));
    EXPECT_EQ(clip, (TRectF { 20, 10, 180, 90 }));
    // Now the insets are pixels. 60 from the top and 60 from the bottom exceed the height of 100,
    // so no rectangle is left and the call returns false.
    EXPECT_FALSE(TryGetClipPathInsetRect({ 0, 0, 200, 100 }, true, 60, 0, 60, 0, false, false, false, false, clip));
}

TEST_F(SceneBuildTest, ContainerTrailingMarginEscapes)
{
    THtmlLayoutBlock container;
    container.Kind = mlbContainer;
    container.NestedHtml = "<p style=\"margin:0 0 30px 0\">text</p>";
    container.MarginBottom = 10;
    THtmlPaintItem item;
    float flowBottom = 0;
    ASSERT_TRUE(TryBuildBlockPaintItem(container, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    // The child's bottom margin of 30 collapses with the container's 10 to 30. The container's own
    // 10 is not part of flowBottom, so only the excess of 20 appears between the rectangle and the
    // end of the flow.
    EXPECT_FLOAT_EQ(flowBottom - item.Rect.Bottom, 20);
    // Bottom padding separates the child's margin from the container's, so the 30 stays inside and
    // no excess escapes.
    container.PaddingBottom = 4;
    ASSERT_TRUE(TryBuildBlockPaintItem(container, 0, 0, 600, true, nullptr, StartLayoutKernel(1, 600), 0, item, flowBottom));
    EXPECT_FLOAT_EQ(flowBottom, item.Rect.Bottom);
}

TEST_F(SceneBuildTest, BlockBoxes)
{
    THtmlLayoutBlock paragraph = Paragraph("p");
    // Two levels beyond the first give 2 x 14 = 28 on the left, and the width shrinks by the same
    // amount: 600 - 28 = 572.
    paragraph.Level = 3;
    THtmlBlockBox box = ResolveTextBlockBox(paragraph, 0, 600);
    EXPECT_FLOAT_EQ(box.Left, 28);
    EXPECT_FLOAT_EQ(box.Width, 572);

    THtmlLayoutBlock container;
    container.Kind = mlbContainer;
    container.TableIsPresentation = true;
    container.WidthPx = 300;
    container.TextAlign = mtaCenter;
    EXPECT_FLOAT_EQ(ResolveTextBlockBox(container, 0, 600).Left, 150);

    THtmlLayoutBlock centred = Paragraph("c");
    centred.MarginLeftAuto = centred.MarginRightAuto = true;
    centred.WidthPx = 200;
    EXPECT_FLOAT_EQ(ResolveTextBlockBox(centred, 0, 600).Left, 200);

    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    row.MarginLeftAuto = row.MarginRightAuto = true;
    // Centring would put the row at (600 - 590) / 2 = 5; the expected 3 is its own left margin, so
    // the automatic margins do not centre this row.
    row.WidthPx = 590;
    row.MarginLeft = 3;
    EXPECT_FLOAT_EQ(ResolveTextBlockBox(row, 0, 600).Left, 3);

    EXPECT_FLOAT_EQ(ResolveTextBlockBox(Paragraph("n"), 0, 60).Width, 60);

    THtmlLayoutBlock capped = Paragraph("k");
    capped.MaxWidthPx = 500;
    capped.PaddingLeft = 10;
    THtmlLayoutKernel kernel = StartLayoutKernel(1, 800);
    THtmlNgFragment fragment;
    fragment.BlockIndex = 0;
    // The fragment is 700 wide, more than the block's maximum of 500. The maximum must win over
    // the fragment, and the left padding of 10 then leaves 490 for content.
    fragment.Bounds = { 0, 0, 700, 20 };
    fragment.BorderBox = fragment.Bounds;
    fragment.ContentBox = fragment.Bounds;
    kernel.Fragments.push_back(fragment);
    kernel.BlockToFragmentIndexes[0] = 1;
    box = ResolveTextBlockBox(capped, 0, 800, &kernel, 0);
    EXPECT_FLOAT_EQ(box.Width, 500);
    EXPECT_FLOAT_EQ(box.ContentWidth, 490);

    THtmlLayoutBlock item = Paragraph("item");
    item.Kind = mlbListItem;
    // The marker hangs to the left of the text inside the inset, so the box starts at 24 - 10 =
    // 14. The result must be the same with and without a fragment.
    item.ListContentInset = 24;
    item.ListMarkerText = "1."; // 10 px at 10 px (two clusters of 5)
    item.FontSize = 10;
    EXPECT_FLOAT_EQ(ResolveTextBlockBox(item, 0, 600).Left, 14);
    EXPECT_FLOAT_EQ(ResolveTextBlockBox(item, 0, 800, &kernel, 0).Left, 14);
}

TEST_F(SceneBuildTest, FloatBandsAndClearance)
{
    THtmlTextFlowExclusions exclusions;
    float y = 0;
    float x = 0;
    float w = 0;
    FindBlockPlacementBesideFloats(10, 600, 50, 500, exclusions, y, x, w);
    EXPECT_EQ((std::array<float, 3> { y, x, w }), (std::array<float, 3> { 10, 0, 600 }));

    exclusions.LeftRects.push_back({ 0, 0, 200, 100 });
    // The float leaves 600 - 200 = 400 beside it. A block that needs 500 goes 2 px below the
    // float's bottom, to 102, with the full width again; one that needs 300 stays at 0 and starts
    // at x = 200.
    FindBlockPlacementBesideFloats(0, 600, 50, 500, exclusions, y, x, w);
    EXPECT_EQ((std::array<float, 3> { y, x, w }), (std::array<float, 3> { 102, 0, 600 }));
    FindBlockPlacementBesideFloats(0, 600, 50, 300, exclusions, y, x, w);
    EXPECT_EQ((std::array<float, 3> { y, x, w }), (std::array<float, 3> { 0, 200, 400 }));

    float top = 0;
    float bandTop = 0;
    float bandBottom = 150;
    std::vector<TRectF> left { { 0, 0, 100, 150 } };
    std::vector<TRectF> right;
    // Clearing moves the top to 150 + 2 = 152, drops the cleared floats and sets the band's top to
    // -1, which marks that no band is active.
    ApplyBlockClearance(mcLeft, top, bandTop, bandBottom, left, right);
    EXPECT_FLOAT_EQ(top, 152);
    EXPECT_TRUE(left.empty());
    EXPECT_FLOAT_EQ(bandTop, -1);

    // The second rectangle lies wholly within the reach of the first (right edge 150 against 200,
    // 10 to 90 within 0 to 100), so it narrows no line further and is removed.
    std::vector<TRectF> floats { { 0, 0, 200, 100 }, { 0, 10, 150, 90 } };
    PruneFloatRects(floats, true);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_FLOAT_EQ(floats[0].Right, 200);

    EXPECT_FLOAT_EQ(CollapseAdjoiningMargins(10, 20), 20);
    EXPECT_FLOAT_EQ(CollapseAdjoiningMargins(-5, -15), -15);
    EXPECT_FLOAT_EQ(CollapseAdjoiningMargins(10, -5), 5);

    THtmlLayoutBlock bordered = Paragraph("b");
    bordered.BorderWidth = 1;
    EXPECT_FALSE(BlockMarginsCanCollapse(bordered));
    EXPECT_TRUE(IsEmptyMarginCollapseBlock(EmptyContainer(5, 5)));

    THtmlLayoutBlock button;
    button.Kind = mlbButton;
    button.MetaText = "Go";
    // 16 px label: one line of the default line height, + 6, at least 32.
    EXPECT_GE(EstimateBlockHeight(button, 600, nullptr, nullptr, StartLayoutKernel(1, 600), 0), 32);
}

TEST(VelhtmlScene, DumpsTheSceneItemsAsJson)
{
    const std::string tool = std::string(VELMORA_BIN_DIR) + "/velhtml";
    int status = 0;
    // The HTML goes in through standard input, which the final dash selects, and is quoted for the
    // shell as a whole. The offscreen platform lets Qt run without a display.
    const std::string output = HtmlViewerTests::RunCommand("printf '%s' "
            + HtmlViewerTests::ShellQuote("<body style=\"margin:0\"><p>Hello <input type=text name=q></p><hr>"
                                          "<img src=\"https://example.invalid/x.png\" width=120 height=60 alt=logo></body>")
            + " | QT_QPA_PLATFORM=offscreen '" + tool + "' scene --width 600 -",
        status);
    ASSERT_EQ(status, 0) << output;
    const auto json = nlohmann::json::parse(output);
    const auto& items = json.at("items");
    std::vector<std::string> kinds;
    for (const auto& item : items)
        kinds.push_back(item.at("kind"));
    EXPECT_EQ(kinds, (std::vector<std::string> { "text", "text", "rule", "image" }));
    EXPECT_EQ(items[1].at("formControlKind"), static_cast<int>(hfckText));
    EXPECT_EQ(items[3].at("imageKey"), "https://example.invalid/x.png");
    EXPECT_EQ(items[3].at("rect").at("width"), 120);
    // The height may also hold trailing margins, so it is checked only to reach the image's lower
    // edge, its top plus 60.
    EXPECT_GE(json.at("height").get<double>(), items[3].at("rect").at("top").get<double>() + 60);
}

}
