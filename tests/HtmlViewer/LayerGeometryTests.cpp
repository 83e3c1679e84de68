// Layer geometry (transforms, inverse, visual bounds, rounded rects), the pixel filters
// of layer effects on premultiplied bitmaps, and the item classification of the scene
// model.

#include <gtest/gtest.h>

#include "HtmlViewer/Images/BitmapFilters.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"

#include <QImage>

using namespace HtmlViewer;

namespace {

// Gives direct access to the stored pixels behind a surface. The cast holds only while the native
// image is a QImage, and the reference must not outlive the bitmap.
QImage& Pixels(THtmlBitmap& ABitmap) { return *static_cast<QImage*>(ABitmap.NativeImage()); }

// The colour is written as stored, without conversion, so a half-transparent colour has to be
// premultiplied by the caller, as the brightness test does with qPremultiply.
THtmlBitmap Surface(int AWidth, int AHeight, QRgb APremultiplied)
{
    THtmlBitmap bitmap = THtmlBitmap::CreateSurface(AWidth, AHeight);
    Pixels(bitmap).fill(APremultiplied);
    return bitmap;
}

TEST(LayerGeometry, TransformMatrices)
{
    const TRectF box { 0, 0, 100, 50 };
    // The two flags make the origin 50, 50 a percentage of the box, here the point (50, 25). A
    // pure translation ignores the origin and ends up unchanged in m31 and m32.
    const TMatrix translate = BuildTransformMatrix(box, 3, 4, 1, 1, 0, 50, 50, true, true, 0, 0);
    EXPECT_FLOAT_EQ(translate.m31, 3);
    EXPECT_FLOAT_EQ(translate.m32, 4);
    EXPECT_FLOAT_EQ(translate.m11, 1);
    // The identity check has a tolerance: a shift of 0.005 px still counts as no transform.
    EXPECT_TRUE(IsIdentityMatrix(BuildTransformMatrix(box, 0.005f, 0, 1, 1, 0, 0, 0, false, false, 0, 0)));
    // Scale 0 counts as 1: only the (ignored) origin moves.
    const TMatrix zero = BuildTransformMatrix(box, 0, 0, 0, 1, 0, 50, 50, true, true, 0, 0);
    EXPECT_TRUE(IsIdentityMatrix(zero));
    // A quarter turn about the centre (50, 25) swaps the sides: 100 x 50 becomes 50 x 100, so the
    // left edge is 50 - 25 = 25 and the top edge 25 - 50 = -25. With a pixel origin of (50, 50)
    // the bounds would lie elsewhere.
    const TMatrix turned = BuildTransformMatrix(box, 0, 0, 1, 1, 90, 50, 50, true, true, 0, 0);
    const TRectF bounds = TransformRectBounds(box, turned);
    EXPECT_NEAR(bounds.Left, 25, 0.01);
    EXPECT_NEAR(bounds.Top, -25, 0.01);
    EXPECT_NEAR(bounds.Width(), 50, 0.01);
    EXPECT_NEAR(bounds.Height(), 100, 0.01);
    // The determinant is 1e-4 x 1e-3 = 1e-7, too small to divide by, so the inverse falls back to
    // the identity and not to huge factors.
    TMatrix flat;
    flat.m11 = 1e-4f;
    flat.m22 = 1e-3f;
    EXPECT_TRUE(IsIdentityMatrix(InvertAffineMatrix(flat)));
    const TMatrix inverse = InvertAffineMatrix(turned);
    const TPointF back = inverse.Map(turned.Map({ 10, 20 }));
    EXPECT_NEAR(back.X, 10, 0.001);
    EXPECT_NEAR(back.Y, 20, 0.001);
}

TEST(LayerGeometry, VisualBoundsOutsets)
{
    THtmlPaintItem item;
    item.Rect = { 10, 10, 110, 60 };
    item.HasShadow = true;
    item.StrokeThickness = 0.5f;
    // The shadow and stroke widen the rect by 12 on each side: 10 - 12 = -2 and 110 + 12 = 122.
    // With the blur of 10 below, the outset is 20 in total: 10 - 20 = -10 and 60 + 20 = 80.
    EXPECT_EQ(ComputePaintItemVisualBounds(item), (TRectF { -2, -2, 122, 72 }));
    item.MutableEffects().HasFilter = true;
    item.MutableEffects().FilterBlurPx = 10;
    EXPECT_EQ(ComputePaintItemVisualBounds(item), (TRectF { -10, -10, 130, 80 }));
    // An empty rect is neutral in a union. If it counted as a point at the origin, the result
    // would start at 0, 0.
    EXPECT_EQ(UnionRect({}, { 1, 2, 3, 4 }), (TRectF { 1, 2, 3, 4 }));
    // Rects that only touch at x = 10 share no area and give the default empty rect, not one of
    // zero width at 10.
    EXPECT_EQ(IntersectRectOrEmpty({ 0, 0, 10, 10 }, { 10, 0, 20, 10 }), TRectF {});
}

TEST(BitmapFilters, BlurRadiusRoundsAndClamps)
{
    THtmlBitmap bitmap = Surface(5, 1, 0);
    Pixels(bitmap).setPixel(2, 0, 0xFFFFFFFF);
    // 0.4 rounds to radius 0, so the white pixel does not spread and is still whole for the second
    // blur.
    BlurBitmap(bitmap, 0.4f);
    EXPECT_EQ(Pixels(bitmap).pixel(1, 0), 0u);
    // The sum is divided by the pixels that exist in the row. Dividing by the full window of 25
    // would darken the ends to about 10.
    BlurBitmap(bitmap, 30);
    // Radius 12 covers the row: 255 / 5 = 51 everywhere.
    EXPECT_EQ(qAlpha(Pixels(bitmap).pixel(0, 0)), 51);
}

TEST(BitmapFilters, GrayscaleAndBrightness)
{
    THtmlBitmap bitmap = Surface(1, 1, 0xFFFF0000);
    // Brightness comes first, then the grayscale amount: 1, 1 keeps the brightness and removes all
    // colour, while 8, 0 below only brightens.
    ApplyBrightnessGrayscale(bitmap, 1, 1);
    EXPECT_EQ(Pixels(bitmap).pixel(0, 0), 0xFF4C4C4Cu); // 0.299 x 255 = 76
    // A half-transparent pixel brightened eight times stays a valid premultiplied pixel.
    THtmlBitmap half = Surface(1, 1, qPremultiply(qRgba(100, 20, 200, 128)));
    ApplyBrightnessGrayscale(half, 8, 0);
    const QRgb raw = reinterpret_cast<const QRgb*>(Pixels(half).constScanLine(0))[0];
    EXPECT_EQ(qAlpha(raw), 128);
    EXPECT_LE(qRed(raw), 128);
    // Green does not clamp: 20 x 8 = 160, stored as about 80 at alpha 128.
    EXPECT_LE(qGreen(raw), 128);
    EXPECT_LE(qBlue(raw), 128);
    EXPECT_EQ(qRed(raw), 128); // 800 clamps to 255, premultiplied at alpha 128
}

TEST(BitmapFilters, RoundedMaskClearsWholePixels)
{
    THtmlBitmap bitmap = Surface(10, 10, 0xFFFF8000);
    MaskBitmapToRoundedRect(bitmap, {}, 5);
    const auto raw = [&](int AX, int AY) { return reinterpret_cast<const QRgb*>(Pixels(bitmap).constScanLine(AY))[AX]; };
    EXPECT_EQ(raw(5, 5), 0xFFFF8000u);
    // Outside the corner nothing is left: no colour without alpha.
    EXPECT_EQ(raw(0, 0), 0u);
    // On a 10 x 10 rect radius 5 leaves a circle about (5, 5). The point (0.5, 0.5) is about 6.4
    // away from that centre and so lies outside.
    EXPECT_TRUE(PointInRoundedRect({ 5, 5 }, { 0, 0, 10, 10 }, 5));
    EXPECT_FALSE(PointInRoundedRect({ 0.5f, 0.5f }, { 0, 0, 10, 10 }, 5));
}

TEST(ItemClassification, StackingContextsChunksAndPhases)
{
    THtmlPaintItem item;
    // Opacity this close to 1 counts as opaque, so rounding noise does not create a stacking
    // context; 0.998 already does.
    item.Opacity = 0.9995f;
    EXPECT_FALSE(PaintItemNeedsStackingContext(item));
    item.Opacity = 0.998f;
    EXPECT_TRUE(PaintItemNeedsStackingContext(item));
    item.Opacity = 1;
    item.PositionKind = mpRelative;
    EXPECT_EQ(GetPaintItemChunkKind(item), mpcPositioned);
    item.ZIndex = 2;
    EXPECT_EQ(GetPaintItemChunkKind(item), mpcStackingContext);
    // A positive z-index lifts a stacking context, but a static float stays in the float phase
    // even with 3. A negative one moves the float too.
    EXPECT_EQ(GetChunkStackingPhase(mpcStackingContext, 2, mpRelative), mscpPositiveZ);
    EXPECT_EQ(GetChunkStackingPhase(mpcFloat, 3, mpStatic), mscpFloat);
    EXPECT_EQ(GetChunkStackingPhase(mpcFloat, -1, mpStatic), mscpNegativeZ);
    THtmlPaintItem floating;
    floating.FloatKind = mfLeft;
    EXPECT_TRUE(PaintItemFormsLayoutObject(floating));
    THtmlPaintItem image;
    image.Kind = mpiImage;
    EXPECT_FALSE(PaintItemFormsLayoutObject(image));
    EXPECT_EQ(PaintItemFragmentKind(image), mlfImage);
    // The flag enumerators are bit positions, so they have to be shifted before they are combined.
    EXPECT_EQ(DirtyFlagsToText((1u << hddfLayout) | (1u << hddfPaint)), "layout,paint");
    EXPECT_EQ(DirtyFlagsToText(0), "none");
    EXPECT_EQ(LifecyclePhaseName(hdlpPrePaint), "prepaint");
}

TEST(ItemClassification, ImageDependencyOfItems)
{
    const std::string url = "https://a/i.png";
    THtmlPaintItem image;
    image.Kind = mpiImage;
    image.ImageKey = url;
    image.ImageWidthHint = 100;
    // The result is 2 while one side of the image is unknown and drops to 1 once both hints are
    // set.
    EXPECT_EQ(GetPaintItemImageDependency(image, url), 2);
    image.ImageHeightHint = 50;
    EXPECT_EQ(GetPaintItemImageDependency(image, url), 1);
    THtmlPaintItem container;
    container.Kind = mpiContainer;
    container.NestedHtml = "<img src='https://a/i.png'>";
    // The address is found inside the nested HTML as well. Clipping the overflow lowers the
    // dependency from 2 to 1, just as a complete size does for an image.
    EXPECT_EQ(GetPaintItemImageDependency(container, url), 2);
    container.OverflowHidden = true;
    EXPECT_EQ(GetPaintItemImageDependency(container, url), 1);
}

}
