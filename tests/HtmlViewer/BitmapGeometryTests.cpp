// Background and object-fit geometry, tiled background drawing and the soft shadow.

#include <gtest/gtest.h>

#include "HtmlViewer/Images/BitmapGeometry.h"
#include "RecordingCanvas.h"

using namespace HtmlViewer;

namespace {

// Sets only the two position kinds and leaves the other fields at their defaults, so a case that
// needs a pixel offset adds it afterwards.
THtmlBitmapPosition Position(THtmlBackgroundPositionKind AX, THtmlBackgroundPositionKind AY)
{
    THtmlBitmapPosition position;
    position.PositionX = AX;
    position.PositionY = AY;
    return position;
}

TEST(BitmapGeometry, BackgroundSizes)
{
    const TRectF box { 0, 0, 200, 200 };
    // Cover takes the larger of 200/100 and 200/50, so the image becomes 400 x 200 and centring
    // puts its left edge at (200 - 400) / 2 = -100.
    EXPECT_EQ(FitBitmapRect(100, 50, box, mbsCover, false, false, 0, 0, 0, 0, Position(mbpCenter, mbpCenter)),
        (TRectF { -100, 0, 300, 200 }));
    // Contain takes the smaller scale, 2, and the 100 px left over go above the image because it
    // sits at the bottom.
    EXPECT_EQ(FitBitmapRect(100, 50, box, mbsContain, false, false, 0, 0, 0, 0, Position(mbpAuto, mbpBottom)),
        (TRectF { 0, 100, 200, 200 }));
    // The width is 50 percent of 300 = 150, and the automatic height keeps the 2:1 ratio, giving
    // 75.
    EXPECT_EQ(FitBitmapRect(100, 50, { 0, 0, 300, 100 }, mbsAuto, true, false, 50, 0, 0, 0, Position(mbpAuto, mbpAuto)),
        (TRectF { 0, 0, 150, 75 }));
    // A source without width has no ratio to scale by, so the box comes back unchanged.
    EXPECT_EQ(FitBitmapRect(0, 50, box, mbsCover, false, false, 0, 0, 0, 0, {}), box);
}

TEST(BitmapGeometry, ObjectFit)
{
    // Scale-down never enlarges: 100 px stay 100 in a 150 px box, while the 50 x 80 box below
    // halves them.
    EXPECT_EQ(ComputeObjectFitRect(100, 100, { 0, 0, 150, 150 }, 0, 0, mofScaleDown, {}), (TRectF { 0, 0, 100, 100 }));
    EXPECT_EQ(ComputeObjectFitRect(100, 100, { 0, 0, 50, 80 }, 0, 0, mofScaleDown, {}), (TRectF { 0, 0, 50, 50 }));
    THtmlBitmapPosition right = Position(mbpRight, mbpAuto);
    right.HasXPx = true;
    right.XPx = 10;
    // The offset counts inwards from the right edge: 200 - 10 = 190.
    EXPECT_FLOAT_EQ(ComputeObjectFitRect(40, 40, { 0, 0, 200, 100 }, 0, 0, mofNone, right).Right, 190);
    EXPECT_EQ(ComputeObjectFitRect(0, 0, { 1, 2, 3, 4 }, 0, 0, mofCover, {}), (TRectF { 1, 2, 3, 4 }));
    EXPECT_EQ(ComputeObjectFitRect(100, 50, { 0, 0, 200, 200 }, 0, 0, mofFill, {}), (TRectF { 0, 0, 200, 200 }));
}

TEST(BitmapGeometry, RepeatXStartsLeftOfTheClip)
{
    HtmlViewerTests::TRecordingCanvas canvas;
    const THtmlBitmap bitmap = THtmlBitmap::Create(4, 4);
    // Tiles are 40 px wide, like the placed rectangle. Stepping back from 30 gives -10, which
    // still covers x = 0, and the next tile after 70 would start at 110, outside the box.
    DrawBackgroundBitmapClipped(canvas, bitmap, { 0, 0, 100, 50 }, { 30, 0, 70, 20 }, mbrRepeatX);
    std::vector<float> lefts;
    for (const auto& call : canvas.Of("bitmap"))
        lefts.push_back(call.Rect.Left);
    EXPECT_EQ(lefts, (std::vector<float> { -10, 30, 70 }));
    canvas.Calls.clear();
    DrawBackgroundBitmapClipped(canvas, bitmap, { 0, 0, 100, 50 }, { 30, 0, 70, 20 }, mbrRepeat);
    EXPECT_EQ(canvas.Of("bitmap").size(), 9u); // rows at 0, 20, 40
    canvas.Calls.clear();
    // An empty bitmap must lead to no draw call at all.
    DrawBackgroundBitmapClipped(canvas, THtmlBitmap(), { 0, 0, 100, 50 }, { 30, 0, 70, 20 }, mbrRepeat);
    EXPECT_TRUE(canvas.Calls.empty());
}

TEST(BitmapGeometry, SoftShadowSitsOneRightTwoDown)
{
    HtmlViewerTests::TRecordingCanvas canvas;
    DrawSoftShadow(canvas, { 10, 10, 50, 30 }, 4);
    const auto rects = canvas.Of("rect");
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0].Rect, (TRectF { 11, 12, 51, 32 }));
    EXPECT_EQ(rects[0].Color, 0x16000000u);
}

}
