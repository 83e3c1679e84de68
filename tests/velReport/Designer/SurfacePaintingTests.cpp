// The design surface painted onto an image: object painting rules probed by pixel, the
// selection marks, and the per-object image cache with its keys.

#include "SurfaceTestSupport.h"

#include "../Painting/ReportGuiSupport.h"

#include "velReport/Objects/Registry.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>

using namespace velReport;
using namespace velReport::SurfaceTesting;

namespace {

// Paints the whole surface into an image and reads pixels back to check fills, opacity, frames and
// selection marks. A test places objects, sets their look, paints and probes points taken from the
// surface's rectangles. Those rectangles are in surface pixels, which match image pixels only at a
// scale of 1, so pixels are probed only in images of that scale. The cache tests also compare the
// render count and the stored image size from one painting to the next.
class SurfacePainting : public SurfaceFixture {
protected:
    // GoogleTest runs this once, before the first test of the class, so the setup is in place
    // before anything is painted.
    static void SetUpTestSuite() { PaintTesting::EnsureReportGui(); }
    // Grid dots would sit under the probed pixels.
    void SetUp() override
    {
        // The override replaces the fixture's own setup, so that has to be called, and before the
        // surface is changed.
        SurfaceFixture::SetUp();
        Surface.SetShowGrid(false);
    }

    QImage PaintSurface(double AScale = 1)
    {
        // Sizes are rounded up, so that a fraction of a pixel at the right or bottom still has
        // room.
        QImage image(static_cast<int>(std::ceil(Surface.Width() * AScale)), static_cast<int>(std::ceil(Surface.Height() * AScale)),
            QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter takes coordinates in surface pixels while the image
        // holds AScale times as many each way. That is why the rectangle passed to Paint is not
        // scaled.
        image.setDevicePixelRatio(AScale);
        // A new QImage has undefined content. On black, a spot the surface leaves unpainted also
        // stands out from white paper.
        image.fill(Qt::black);
        QPainter painter(&image);
        Surface.Paint(painter, {0, 0, Surface.Width(), Surface.Height()}, 1, AScale);
        return image;
    }
    static QColor At(const QImage& AImage, double AX, double AY)
    {
        // Rounding down picks the pixel that contains the point.
        return AImage.pixelColor(static_cast<int>(std::floor(AX)), static_cast<int>(std::floor(AY)));
    }
    // Alpha is not compared. Each colour channel may be off by the tolerance, which takes up
    // rounding; callers pass a larger one where a thin line blends with its ground.
    static bool Near(const QColor& AColor, TvrColor AExpected, int ATolerance = 3)
    {
        const QColor expected = QColor::fromRgba(AExpected);
        return std::abs(AColor.red() - expected.red()) <= ATolerance && std::abs(AColor.green() - expected.green()) <= ATolerance
            && std::abs(AColor.blue() - expected.blue()) <= ATolerance;
    }
    // The darkest red channel in the rectangle (pixels).
    static int DarkestRed(const QImage& AImage, int ALeft, int ATop, int ARight, int ABottom)
    {
        // The bounds are inclusive, and an empty rectangle gives 255. One channel is enough to
        // tell the marks looked for from light paper.
        int darkest = 255;
        for (int y = ATop; y <= ABottom; ++y)
            for (int x = ALeft; x <= ARight; ++x)
                darkest = std::min(darkest, AImage.pixelColor(x, y).red());
        return darkest;
    }
    static std::string Describe(const QColor& AColor) { return AColor.name(QColor::HexArgb).toStdString(); }
};

} // namespace

TEST_F(SurfacePainting, AnEmptyTextShowsOnlyFillFrameAndBorders)
{
    auto* empty = Place<TvrTextObject>(Data, 10000, 5000, 30000, 10000);
    empty->FillColor = 0xFFFF0000u;
    empty->BorderSides = VrBorderSideBit(bsBottom);
    empty->BorderWidth = 500;
    auto* padded = Place<TvrTextObject>(Data, 60000, 5000, 30000, 10000);
    padded->SetText("XXXXXXXXXXXX");
    padded->FillColor = 0xFFFF0000u;
    // 15 mm on each side use up the whole width of 30, so this text has no room and must look like
    // an empty one.
    padded->PaddingLeft = 15000;
    padded->PaddingRight = 15000;
    const QImage image = PaintSurface();
    for (const TvrTextObject* object : {empty, padded}) {
        const TvrSurfaceRect r = Surface.ObjectRect(object);
        // Inside the frame: nothing but the fill.
        for (double x = r.Left + 3; x < r.Right - 3; x += 1)
            ASSERT_TRUE(Near(At(image, x, (r.Top + r.Bottom) / 2), 0xFFFF0000u)) << object->Name() << " at " << x;
    }
    // Neither object has text to show, so no image was rendered for either.
    EXPECT_EQ(Surface.CacheCount(), 0);
    // The bottom border (0.5 mm = 1.9 px) in black.
    const TvrSurfaceRect r = Surface.ObjectRect(empty);
    EXPECT_TRUE(Near(At(image, (r.Left + r.Right) / 2, r.Bottom - 0.5), 0xFF000000u)) << Describe(At(image, (r.Left + r.Right) / 2, r.Bottom));
}

TEST_F(SurfacePainting, TransparentWhiteIsNotFilledButOpaqueWhiteIs)
{
    TvrSurfaceColors colors;
    // On white paper a missing fill and a white one would look the same, so the paper is made
    // grey.
    colors.Paper = 0xFF808080u;
    Surface.ApplyColors(colors);
    auto* transparent = Place<TvrTextObject>(Data, 10000, 5000, 30000, 10000);
    // The leading byte is the alpha: the colour is white in both objects, but only the second one
    // is opaque.
    transparent->FillColor = 0x00FFFFFFu;
    auto* white = Place<TvrTextObject>(Data, 60000, 5000, 30000, 10000);
    white->FillColor = 0xFFFFFFFFu;
    const QImage image = PaintSurface();
    EXPECT_TRUE(Near(At(image, Centre(transparent).X, Centre(transparent).Y), 0xFF808080u));
    EXPECT_TRUE(Near(At(image, Centre(white).X, Centre(white).Y), 0xFFFFFFFFu));
}

TEST_F(SurfacePainting, AnInvisibleObjectIsPaintedAtThirtyFivePercentAndItsFrameAtEightTenthsOfThat)
{
    auto* shown = Place<TvrRectObject>(Data, 10000, 5000, 30000, 10000);
    shown->FillColor = 0xFF000000u;
    shown->StrokeWidth = 0;
    auto* hidden = Place<TvrRectObject>(Data, 60000, 5000, 30000, 10000);
    hidden->FillColor = 0xFF000000u;
    hidden->StrokeWidth = 0;
    hidden->SetVisible(false);
    auto* hiddenText = Place<TvrTextObject>(Data, 110000, 5000, 30000, 10000);
    hiddenText->SetVisible(false);
    auto* shownText = Place<TvrTextObject>(Data, 110000, 18000, 30000, 10000);
    const QImage image = PaintSurface();
    EXPECT_NEAR(At(image, Centre(shown).X, Centre(shown).Y).red(), 0, 1);
    // Black at 0.35 over white paper: 255 x 0.65.
    EXPECT_NEAR(At(image, Centre(hidden).X, Centre(hidden).Y).red(), 166, 2);
    // The dotted frame in the guide colour (red 0xB8): at 0.8, and at 0.8 x 0.35 when hidden.
    auto frameDarkness = [&](const TvrTextObject* AText) {
        const TvrSurfaceRect r = Surface.ObjectRect(AText);
        // The frame is dotted, so a single probe could fall into a gap. The darkest pixel of three
        // rows along the top edge is sure to be on a dot.
        return DarkestRed(image, int(r.Left) + 2, int(r.Top) - 1, int(r.Right) - 2, int(r.Top) + 1);
    };
    // 0xB8 is 184, which is 71 below white: 0.8 x 71 = 57 gives 198 for the visible text, and 0.28
    // x 71 = 20 gives 235 for the hidden one.
    EXPECT_NEAR(frameDarkness(shownText), 255 - 0.8 * (255 - 0xB8), 3);
    EXPECT_NEAR(frameDarkness(hiddenText), 255 - 0.28 * (255 - 0xB8), 3);
}

TEST_F(SurfacePainting, AHorizontalLineSpansItsWidthAndAnImageWithoutDataShowsItsDiagonals)
{
    auto* line = Place<TvrLineObject>(Data, 10000, 10000, 50000, 0);
    line->Thickness = 300;
    auto* image = Place<TvrImageObject>(Data, 100000, 2000, 40000, 20000);
    const QImage picture = PaintSurface();
    const TvrSurfaceRect r = Surface.ObjectRect(line);
    // Samples 7 pixels apart over three rows find the line even if it is drawn a pixel higher or
    // lower.
    for (double x = r.Left + 1; x < r.Right - 1; x += 7)
        EXPECT_LT(DarkestRed(picture, int(x), int(r.Top) - 1, int(x), int(r.Top) + 1), 60) << x;
    // From 3 to 8 pixels past the end everything is light, so the line does not run beyond its
    // width.
    EXPECT_GT(DarkestRed(picture, int(r.Right) + 3, int(r.Top) - 1, int(r.Right) + 8, int(r.Top) + 1), 200);
    const TvrSurfaceRect box = Surface.ObjectRect(image);
    // A quarter along each diagonal, and the middle of the top edge.
    const QColor down = At(picture, box.Left + box.Width() / 4, box.Top + box.Height() / 4);
    const QColor up = At(picture, box.Right - box.Width() / 4, box.Top + box.Height() / 4);
    EXPECT_TRUE(Near(down, Surface.Colors().Guide, 40)) << Describe(down);
    EXPECT_TRUE(Near(up, Surface.Colors().Guide, 40)) << Describe(up);
    // At a quarter of the width and half the height neither diagonal passes, so the paper shows.
    EXPECT_TRUE(Near(At(picture, box.Left + box.Width() / 4, box.Top + box.Height() / 2), 0xFFFFFFFFu));
}

TEST_F(SurfacePainting, AnInheritedObjectCarriesTheAccentTriangle)
{
    auto* plain = Place<TvrRectObject>(Data, 10000, 5000, 30000, 10000);
    auto* inherited = Place<TvrRectObject>(Data, 60000, 5000, 30000, 10000);
    // Without an outline, nothing else is drawn in the corner where the triangle is probed.
    for (TvrRectObject* object : {plain, inherited})
        object->StrokeWidth = 0;
    inherited->MarkInherited();
    const QImage image = PaintSurface();
    const TvrSurfaceRect a = Surface.ObjectRect(inherited);
    const TvrSurfaceRect b = Surface.ObjectRect(plain);
    const QColor corner = At(image, a.Left + 1, a.Top + 1);
    // Accent at 0.7 over white.
    EXPECT_NEAR(corner.blue(), 255 - 0.7 * (255 - 0xA3), 6) << Describe(corner);
    // 0x12 is 18, so red comes to 255 - 0.7 x 237 = 89, and blue, from 0xA3 = 163, to 255 - 0.7 x
    // 92 = 191. Six pixels in from the corner the triangle has already ended.
    EXPECT_NEAR(corner.red(), 255 - 0.7 * (255 - 0x12), 6) << Describe(corner);
    EXPECT_TRUE(Near(At(image, a.Left + 6, a.Top + 6), 0xFFFFFFFFu));
    EXPECT_TRUE(Near(At(image, b.Left + 1, b.Top + 1), 0xFFFFFFFFu));
}

TEST_F(SurfacePainting, TwoSelectedObjectsHaveNoHandlesAndThePrimaryHasTheWiderFrame)
{
    auto* a = Place<TvrTextObject>(Data, 10000, 10000, 30000, 10000);
    auto* b = Place<TvrTextObject>(Data, 60000, 10000, 30000, 10000);
    Surface.SetSelected(a);
    QImage image = PaintSurface();
    // Handle 4 is the one at the bottom right. Its point is read while a single object is
    // selected, since two have no handles; further down the same corner is worked out from the
    // object's rectangle.
    const TvrSurfacePoint handle = Surface.HandlePoint(4);
    EXPECT_TRUE(Near(At(image, handle.X + 2, handle.Y + 2), Surface.Colors().Accent)) << "a single selection's handle";

    Surface.SelectObjects({a, b}, a);
    image = PaintSurface();
    // The selection frame runs one pixel outside the object, so the rectangles are grown by that
    // before they are probed.
    const TvrSurfaceRect ga = Surface.ObjectRect(a).Inflated(1);
    const TvrSurfaceRect gb = Surface.ObjectRect(b).Inflated(1);
    EXPECT_FALSE(Near(At(image, ga.Right + 2, ga.Bottom + 2), Surface.Colors().Accent)) << "no handle";
    // The marker square at the top-left corner.
    EXPECT_TRUE(Near(At(image, ga.Left - 1, ga.Top - 1), Surface.Colors().Accent));
    EXPECT_TRUE(Near(At(image, gb.Left - 1, gb.Top - 1), Surface.Colors().Accent));
    // Frames: count the accent rows across the top edge in the middle.
    auto frameRows = [&](const TvrSurfaceRect& AGrown) {
        int rows = 0;
        // Seven rows around the top edge are looked at in the middle of its width, away from the
        // squares at the corners.
        for (int y = int(AGrown.Top) - 3; y <= int(AGrown.Top) + 3; ++y)
            rows += Near(image.pixelColor(int((AGrown.Left + AGrown.Right) / 2), y), Surface.Colors().Accent, 40) ? 1 : 0;
        return rows;
    };
    // The primary's frame is two rows thick and the other's one, which is how the two can be told
    // apart.
    EXPECT_EQ(frameRows(ga), 2);
    EXPECT_EQ(frameRows(gb), 1);
}

TEST_F(SurfacePainting, AZeroHeightLineIsSelectedWithItsFrameAndHandles)
{
    auto* line = Place<TvrLineObject>(Data, 10000, 10000, 50000, 0);
    Surface.SetSelected(line);
    const QImage image = PaintSurface();
    // The line is one pixel tall on the surface, so its upper, middle and lower handles lie close
    // together, yet all eight have to be there.
    for (int i = 0; i < 8; ++i) {
        const TvrSurfacePoint handle = Surface.HandlePoint(i);
        EXPECT_TRUE(Near(At(image, handle.X + 1, handle.Y + 1), Surface.Colors().Accent)) << i;
    }
}

TEST_F(SurfacePainting, AHiddenBandIsVeiled)
{
    auto* box = Place<TvrRectObject>(Data, 10000, 5000, 30000, 10000);
    box->FillColor = 0xFF000000u;
    // The band is hidden here, not the object: the box is painted in full black and the veil goes
    // over it, which leaves 0x50 = 80 of 255.
    Data->Visible = false;
    const QImage image = PaintSurface();
    // White at 0x50 over black.
    EXPECT_NEAR(At(image, Centre(box).X, Centre(box).Y).red(), 0x50, 2);
}

TEST_F(SurfacePainting, ABarcodeIsRenderedAgainForANewTextButNotForAMove)
{
    auto* barcode = static_cast<TvrBarcodeObject*>(Data->AddObject(TvrBarcodeObject::Class()->Create()));
    barcode->SetBounds(10000, 2000, 40000, 20000);
    // The barcode was added to the band directly, so the surface has to be rebuilt before it can
    // paint it.
    Surface.Rebuild();
    PaintSurface();
    EXPECT_EQ(Surface.RenderCount(), 1);
    std::string key;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(Surface.CacheEntry(barcode, key, width, height));
    // 40 mm at 96 dpi: 151.2 px, rounded up.
    EXPECT_EQ(width, 152);
    EXPECT_EQ(height, 76);
    // Nothing has changed, so the second painting has to use the stored image.
    PaintSurface();
    EXPECT_EQ(Surface.RenderCount(), 1);
    // Position alone changes and the size stays at 40 by 20 mm, so the stored image still fits and
    // is drawn elsewhere.
    barcode->SetBounds(30000, 4000, 40000, 20000);
    PaintSurface();
    EXPECT_EQ(Surface.RenderCount(), 1);
    // The text is part of what the image shows, so this change must make the stored one invalid.
    ASSERT_TRUE(barcode->SetProperty("text", "9783161484100"));
    const QImage image = PaintSurface();
    EXPECT_EQ(Surface.RenderCount(), 2);
    // The bars are drawn: something dark in the middle of the object.
    const TvrSurfaceRect r = Surface.ObjectRect(barcode);
    EXPECT_LT(DarkestRed(image, int(r.Left) + 10, int(r.Top) + 10, int(r.Right) - 10, int(r.Top) + 30), 60);
}

TEST_F(SurfacePainting, ZoomAndCanvasScaleRenderAtTheirPixelsAndDeletedObjectsLeaveTheCache)
{
    auto* text = Place<TvrTextObject>(Data, 10000, 2000, 40000, 10000);
    text->SetText("Betreff");
    PaintSurface();
    std::string key;
    int width = 0;
    int height = 0;
    ASSERT_TRUE(Surface.CacheEntry(text, key, width, height));
    EXPECT_EQ(width, 152);
    Surface.SetZoom(2);
    PaintSurface();
    ASSERT_TRUE(Surface.CacheEntry(text, key, width, height));
    // 40 mm are 302.4 pixels at zoom 2, rounded up to 303; the 10 mm of height are 75.6, rounded
    // up to 76.
    EXPECT_EQ(width, 303);
    EXPECT_EQ(height, 76);
    EXPECT_EQ(Surface.RenderCount(), 2);
    Surface.SetZoom(1);
    PaintSurface();
    ASSERT_TRUE(Surface.CacheEntry(text, key, width, height));
    EXPECT_EQ(width, 152);
    // Going back to zoom 1 renders a third time: the image for zoom 2 replaced the first one, so
    // sizes used earlier are not kept.
    EXPECT_EQ(Surface.RenderCount(), 3);
    // A canvas of two device pixels per pixel renders again at twice the pixels.
    PaintSurface(2);
    ASSERT_TRUE(Surface.CacheEntry(text, key, width, height));
    // Zoom 1 at a scale of 2 gives the same 303 as zoom 2 at a scale of 1, so the stored size
    // counts device pixels.
    EXPECT_EQ(width, 303);
    EXPECT_EQ(Surface.RenderCount(), 4);
    PaintSurface(2);
    EXPECT_EQ(Surface.RenderCount(), 4);

    Data->RemoveObject(text);
    // Removing the object leaves its image in the cache; it goes with the next rebuild.
    EXPECT_EQ(Surface.CacheCount(), 1);
    Surface.Rebuild();
    EXPECT_EQ(Surface.CacheCount(), 0);
}

TEST(SurfaceLookup3, MatchesTheReferenceValues)
{
    struct THashCase {
        const char* Text;
        uint32_t Init;
        uint32_t Expected;
    };
    // The values of lookup3.c's own self-test.
    const THashCase cases[] = {{"", 0, 0xdeadbeefu}, {"", 0xdeadbeefu, 0xbd5b7ddeu}, {"Four score and seven years ago", 0, 0x17770551u},
        {"Four score and seven years ago", 1, 0xcd628161u}};
    // The length is passed separately, without the terminating zero. The last two rows hash the
    // same sentence and differ only in Init, so the start value has to enter the result.
    for (const THashCase& c : cases)
        EXPECT_EQ(VrHashLittle(c.Text, std::strlen(c.Text), c.Init), c.Expected) << c.Text << " " << c.Init;
}
