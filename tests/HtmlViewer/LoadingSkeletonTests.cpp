// The loading skeleton's column, bars and image boxes, the deferred-content bars, and a
// golden picture of the skeleton as the Qt canvas paints it.

#include "HtmlViewer/Viewport/LoadingSkeleton.h"

#include "RecordingCanvas.h"
#include "HtmlViewer/Text/QtTextBackend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvas;

namespace {

// Keeps the recorded rect calls whose colour matches exactly, in the order they were painted, so
// the tests tell bars from image boxes by colour alone and an index into the result is a position
// in paint order.
std::vector<HtmlViewerTests::TCanvasCall> FillsOf(const TRecordingCanvas& ACanvas, TAlphaColor AColor)
{
    std::vector<HtmlViewerTests::TCanvasCall> calls;
    for (const auto& call : ACanvas.Of("rect"))
        if (call.Color == AColor)
            calls.push_back(call);
    return calls;
}

TEST(LoadingSkeleton, ColumnFollowsTheViewportWidth)
{
    TRecordingCanvas narrow;
    // 200 px is narrower than the smallest column: the bars are still measured against 220 px and
    // start 16 px from the left.
    PaintDocumentSkeleton(narrow, 200, 0);
    const auto bars = FillsOf(narrow, SkeletonBarColor);
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_FLOAT_EQ(bars[0].Rect.Left, 16);
    EXPECT_FLOAT_EQ(bars[0].Rect.Top, 22);
    EXPECT_FLOAT_EQ(bars[0].Rect.Width(), 220 * 0.58f);
    EXPECT_FLOAT_EQ(bars[0].Radius, 17 * 0.35f);
    // Top, height and gap of the heading bar add up to 49, the base the next expectation builds
    // on.
    EXPECT_FLOAT_EQ(bars[1].Rect.Top, 22 + 17 + 10);
    EXPECT_FLOAT_EQ(bars[2].Rect.Top, 49 + 10 + 10 + 8); // no image box
    EXPECT_FLOAT_EQ(bars[2].Rect.Width(), 220 * 0.92f);

    TRecordingCanvas wide;
    PaintDocumentSkeleton(wide, 1000, 0);
    const auto wideBars = FillsOf(wide, SkeletonBarColor);
    ASSERT_EQ(wideBars.size(), 5u);
    // A 1000 px viewport holds a 600 px column in its centre, (1000 - 600) / 2 = 200.
    EXPECT_FLOAT_EQ(wideBars[0].Rect.Left, 200);
    EXPECT_FLOAT_EQ(wideBars[2].Rect.Width(), 600 * 0.92f);
}

TEST(LoadingSkeleton, ImagePlaceholderCountIsClamped)
{
    struct TCase {
        int32_t Count;
        size_t Boxes;
        size_t Bars;
    };
    // Negative counts act as 0 and counts above 3 as 3; a sixth bar joins from two images on.
    for (const TCase& c : { TCase { 0, 0, 5 }, TCase { 1, 1, 5 }, TCase { 2, 2, 6 }, TCase { 9, 3, 6 },
             TCase { -3, 0, 5 } }) {
        TRecordingCanvas canvas;
        PaintDocumentSkeleton(canvas, 640, c.Count);
        EXPECT_EQ(FillsOf(canvas, SkeletonImageFillColor).size(), c.Boxes) << c.Count;
        size_t borders = 0;
        // Strokes are counted by border colour, so each image box must have exactly one border and
        // other strokes would not disturb the count.
        for (const auto& call : canvas.Of("stroke"))
            borders += call.Color == SkeletonImageBorderColor ? 1 : 0;
        EXPECT_EQ(borders, c.Boxes) << c.Count;
        EXPECT_EQ(FillsOf(canvas, SkeletonBarColor).size(), c.Bars) << c.Count;
    }
    // Count 3 and up: two tiles side by side, 12 px apart, under a 190 px box.
    TRecordingCanvas canvas;
    // A count of 4 is already past the clamp, so three boxes come out: the large one first, then
    // the left and right tiles.
    PaintDocumentSkeleton(canvas, 1000, 4);
    const auto boxes = FillsOf(canvas, SkeletonImageFillColor);
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_FLOAT_EQ(boxes[0].Rect.Height(), 174); // min(190, max(110, 600 x 0.29))
    EXPECT_FLOAT_EQ(boxes[1].Rect.Width(), 294);  // (600 - 12) / 2
    EXPECT_FLOAT_EQ(boxes[2].Rect.Left, 200 + 294 + 12);
    EXPECT_FLOAT_EQ(boxes[1].Rect.Height(), 120); // min(120, max(78, 294 x 0.55))
    EXPECT_EQ(canvas.Of("stroke")[0].Color, SkeletonImageBorderColor);
}

TEST(LoadingSkeleton, DeferredPlaceholderBarsFitTheirRect)
{
    struct TCase {
        TRectF Rect;
        size_t Bars;
    };
    // The number of bars grows with the height, 30 px giving one, 40 two and 60 three; a rectangle
    // without width or with a negative height paints nothing.
    for (const TCase& c : { TCase { { 0, 0, 100, 30 }, 1 }, TCase { { 0, 0, 100, 60 }, 3 },
             TCase { { 0, 0, 100, 40 }, 2 }, TCase { { 0, 0, 0, 60 }, 0 }, TCase { { 0, 0, 100, -1 }, 0 } }) {
        TRecordingCanvas canvas;
        PaintDeferredContentPlaceholder(canvas, c.Rect);
        EXPECT_EQ(canvas.Of("rect").size(), c.Bars) << c.Rect.Height();
    }
    TRecordingCanvas canvas;
    // The rectangle is given by its edges, so it is 100 px wide and 60 px tall, and the inner
    // width is 100 - 2 x 6 = 88.
    PaintDeferredContentPlaceholder(canvas, { 10, 20, 110, 80 });
    const auto bars = canvas.Of("rect");
    ASSERT_EQ(bars.size(), 3u);
    // ix = 6, iy = 7.2, b = 6, g = 4.8, iw = 88.
    EXPECT_FLOAT_EQ(bars[0].Rect.Left, 16);
    EXPECT_FLOAT_EQ(bars[0].Rect.Top, 27.2f);
    EXPECT_FLOAT_EQ(bars[0].Rect.Width(), 88 * 0.88f);
    EXPECT_FLOAT_EQ(bars[1].Rect.Top, 27.2f + 6 + 4.8f);
    // The bars are black with falling opacity, the alpha in the top byte: 30, 22, then 18 of 255.
    EXPECT_EQ(bars[0].Color, 0x1E000000u);
    EXPECT_EQ(bars[1].Color, 0x16000000u);
    EXPECT_EQ(bars[2].Color, 0x12000000u);
    EXPECT_FLOAT_EQ(bars[2].Rect.Width(), 88 * 0.58f);
}

// The skeleton as pixels, against golden/loading-skeleton.png (regenerate with
// VELMORA_UPDATE_GOLDEN=1 and review the picture).
TEST(LoadingSkeleton, GoldenPicture)
{
    // Qt picks its platform plugin when the application object is created, so this has to come
    // before the next call.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    EnsureOffscreenGuiApplication();
    THtmlBitmap bitmap = THtmlBitmap::CreateSurface(480, 540);
    // The translucent deferred bars blend with what lies beneath, so the expected pixels depend on
    // this opaque white ground.
    bitmap.Fill(0xFFFFFFFF);
    {
        // The canvas lives only in this block, so it is destroyed before the bitmap is saved or
        // its pixels are read.
        const auto canvas = CreateBitmapCanvas(bitmap);
        PaintDocumentSkeleton(*canvas, 480, 3);
        PaintDeferredContentPlaceholder(*canvas, { 16, 460, 464, 530 });
    }
    const std::string golden = std::string(VELMORA_TEST_DATA_DIR) + "/golden/loading-skeleton.png";
    // Only the variable's presence counts, so even a value of 0 rewrites the golden picture and
    // ends the test without comparing.
    if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr) {
        ASSERT_TRUE(bitmap.SavePng(golden));
        return;
    }
    const THtmlBitmap expected = THtmlBitmap::LoadFile(golden);
    ASSERT_FALSE(expected.IsNull()) << golden;
    // Equal sizes are asserted first because the loops below read both pictures at the same
    // coordinates.
    ASSERT_EQ(expected.Width(), bitmap.Width());
    ASSERT_EQ(expected.Height(), bitmap.Height());
    int differing = 0;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TAlphaColor a = bitmap.Pixel(x, y);
            const TAlphaColor b = expected.Pixel(x, y);
            // Each 8-bit channel may differ by up to 8: 0x10 against 0x18 passes, against 0x19 it
            // counts. The break counts a pixel once, however many channels differ.
            for (int shift = 0; shift < 32; shift += 8)
                if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 8) {
                    ++differing;
                    break;
                }
        }
    if (differing > 0) {
        // The process id in the name keeps test processes running side by side from overwriting
        // each other's picture.
        const auto path = std::filesystem::temp_directory_path() / ("loading-skeleton-" + std::to_string(getpid()) + ".png");
        bitmap.SavePng(path.string());
        ADD_FAILURE() << differing << " pixels differ; painted " << path;
    }
    // The first bar's colour, probed in its middle.
    EXPECT_EQ(bitmap.Pixel(100, 30), SkeletonBarColor);
}

}
