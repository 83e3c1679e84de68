// The image sizing rule over its table of edge cases (exact single-precision results),
// the natural size taken from a cached bitmap before its downscale and from the key when
// no bitmap is given, the cache lookup that marks a key recently used, and table row
// heights measured with and without the cached bitmaps of their cells.

#include <gtest/gtest.h>

#include "HtmlViewer/Images/ImageSizing.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "TableTestContexts.h"

namespace {

using namespace HtmlViewer;

struct TSizingCase {
    const char* Name;
    float NaturalWidth;
    float NaturalHeight;
    float KnownWidth;
    float KnownHeight;
    float ContentWidth;
    bool Constrain;
    float Width;
    float Height;
};

TEST(ImageSizing, EdgeCaseTable)
{
    const TSizingCase cases[] = {
        { "nothing known, wide content", 0, 0, 0, 0, 600, false, 28, 28 },
        { "nothing known, 300", 0, 0, 0, 0, 300, false, 24, 24 },
        { "nothing known, no content width", 0, 0, 0, 0, 0, false, 24, 24 },
        { "nothing known, negative content width", 0, 0, 0, 0, -50, false, 24, 24 },
        { "nothing known, negative natural size", -5, -5, 0, 0, 600, false, 28, 28 },
        { "width hint only", 0, 0, 300, 0, 600, false, 300, 18 },
        { "height hint only", 0, 0, 0, 50, 600, false, 28, 50 },
        { "height hint with natural size: width from aspect", 200, 100, 0, 50, 600, false, 100, 50 },
        { "hints beat the natural ratio", 200, 200, 400, 100, 600, false, 400, 100 },
        { "hints constrained to the content", 200, 200, 400, 100, 300, true, 300, 75 },
        { "natural size", 800, 600, 0, 0, 1000, false, 800, 600 },
        { "natural size constrained", 800, 600, 0, 0, 400, true, 400, 300 },
        { "natural size clamped at 32768", 40000, 20000, 0, 0, 600, false, 32768, 16384 },
        { "constrained to no width", 0, 0, 200, 0, 0, true, 1, 18 },
        { "natural width without height", 10, 0, 0, 0, 600, false, 10, 24 },
        { "aspect width not bounded by the natural width", 100, 50, 0, 200, 1000, false, 400, 200 },
        { "fractions are kept", 300, 200, 0, 0, 100, true, 100, 66.6666641f },
    };
    for (const TSizingCase& c : cases) {
        float width = -1;
        float height = -1;
        ComputeFittedImageSize(c.NaturalWidth, c.NaturalHeight, c.KnownWidth, c.KnownHeight, c.ContentWidth, c.Constrain,
            width, height);
        EXPECT_EQ(width, c.Width) << c.Name;
        EXPECT_EQ(height, c.Height) << c.Name;
    }
}

class ImageSizingStore : public ::testing::Test {
protected:
    void SetUp() override { ResetImageStore(); }
    void TearDown() override { ResetImageStore(); }
};

TEST_F(ImageSizingStore, DownscaledBitmapIsLaidOutAtItsNaturalSize)
{
    THtmlBitmap bitmap = THtmlBitmap::Create(2048, 1024);
    ASSERT_TRUE(AdmitImageBitmap("https://img.example/big.png", bitmap, { 4096, 2048 }, false));
    THtmlBitmap cached;
    ASSERT_TRUE(TryGetCachedImageBitmap("https://img.example/big.png", cached));
    float width = 0;
    float height = 0;
    ComputeRenderedImageSizeForBitmap(cached, 0, 0, 600, false, width, height);
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(height, 2048);
    // Without a bitmap the size recorded for the key answers, also after eviction.
    ComputeRenderedImageSize("https://img.example/big.png", THtmlBitmap(), 0, 0, 1000, true, width, height);
    EXPECT_EQ(width, 1000);
    EXPECT_EQ(height, 500);
    EXPECT_EQ(ComputeRenderedImageHeightForKey("https://img.example/unknown.png", THtmlBitmap(), 0, 0, 600, false), 28);
}

TEST_F(ImageSizingStore, CacheLookupNormalisesAndMarksTheKeyRecentlyUsed)
{
    THtmlBitmap bitmap;
    EXPECT_FALSE(TryGetCachedImageBitmap("", bitmap));
    EXPECT_FALSE(TryGetCachedImageBitmap("   ", bitmap));
    EXPECT_TRUE(bitmap.IsNull());
    for (int i = 0; i < MaxCachedImageBitmaps; ++i)
        ASSERT_TRUE(AdmitImageBitmap("https://a.example/" + std::to_string(i), THtmlBitmap::Create(1, 1), { 1, 1 }, false));
    // A URL that normalises to the oldest key finds it and makes it the newest.
    ASSERT_TRUE(TryGetCachedImageBitmap("  '//a.example/0'  ", bitmap));
    EXPECT_FALSE(bitmap.IsNull());
    ASSERT_TRUE(AdmitImageBitmap("https://a.example/new", THtmlBitmap::Create(1, 1), { 1, 1 }, false));
    EXPECT_TRUE(TryGetCachedImageBitmap("https://a.example/0", bitmap));
    EXPECT_FALSE(TryGetCachedImageBitmap("https://a.example/1", bitmap));
}

// Images as tall as their bitmap when one is given, else as their height hint.
class TBitmapAwareFlowContext : public HtmlViewerTests::TFixedFlowContext {
public:
    float ComputeRenderedImageHeight(const std::string&, const THtmlBitmap* ABitmap, float, float AKnownHeight, float,
        bool) override
    {
        return ABitmap && !ABitmap->IsNull() ? static_cast<float>(ABitmap->Height()) : AKnownHeight;
    }
};

TEST_F(ImageSizingStore, RowHeightsUseTheCachedBitmapOnlyWithTheViewer)
{
    THtmlLayoutBlock row;
    row.Kind = mlbTableRow;
    THtmlLayoutCell cell;
    cell.ImageUrl = "https://img.example/tall.png";
    cell.ImageHeight = 20;
    cell.ImageWidth = 40;
    row.MutableTable().CellItems = { cell };
    const std::vector<THtmlLayoutBlock> rows { row };
    TBitmapAwareFlowContext context;
    std::vector<float> before;
    std::vector<THtmlPaintTableRowSpanAdjustment> adjustments;
    MeasureTableRowHeights(context, rows, { 100 }, 0, before, adjustments);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_TRUE(AdmitImageBitmap(cell.ImageUrl, THtmlBitmap::Create(40, 90), { 40, 90 }, false));
    std::vector<float> with;
    std::vector<float> without;
    MeasureTableRowHeights(context, rows, { 100 }, 0, with, adjustments);
    MeasureTableRowHeightsWithoutViewer(context, rows, { 100 }, 0, without, adjustments);
    ASSERT_EQ(with.size(), 1u);
    ASSERT_EQ(without.size(), 1u);
    // The height measured before the bitmap came is not reused after it.
    EXPECT_EQ(without[0], before[0]);
    EXPECT_GE(with[0], 90);
    EXPECT_LT(without[0], 90);
}

}
