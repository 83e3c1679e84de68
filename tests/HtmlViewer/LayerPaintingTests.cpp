// Painting the paint layer tree: whole-layer bitmaps, the band bitmap of a tall layer
// and its reuse, the direct path for layers too large for a bitmap and for editable
// documents, opacity 0, the rounded mask of a layer bitmap, per-layer and per-item
// failure logging, and a group whose child cannot have a bitmap of its own.
//
// Items are painted by a test painter that fills each item's rect with its fill colour
// and counts its calls; an item whose text is "fail" throws.

#include <gtest/gtest.h>

#include "Core/Exceptions.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/LayerPainting.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "RecordingCanvas.h"

#include <QImage>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvas;

namespace {

std::vector<std::string> LoggedLines;

struct TLogCapture {
    TLogCapture()
    {
        LoggedLines.clear();
        ComponentLogSink = [](const std::string&, const std::string& AText) { LoggedLines.push_back(AText); };
        ComponentLogEnabledPredicate = [] { return true; };
    }
    ~TLogCapture()
    {
        ComponentLogSink = nullptr;
        ComponentLogEnabledPredicate = nullptr;
    }
};

struct TScene {
    THtmlViewerViewportState State;
    int Painted = 0;

    THtmlLayerPaintHost Host(float AViewportHeight)
    {
        THtmlLayerPaintHost host { State, AViewportHeight, {}, nullptr };
        host.PaintItem = [this](IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem, TPointF AOffset) {
            ++Painted;
            if (AItem.Text == "fail")
                throw Velmora::Core::EInvalidOperation("broken item");
            ACanvas.FillRect(OffsetRectBy(AItem.Rect, AOffset), 0, AItem.FillColor, 1);
        };
        return host;
    }
};

THtmlPaintItem Box(TRectF ARect, TAlphaColor AColor, int32_t ABlock = -1, int32_t AOrder = 0)
{
    THtmlPaintItem item;
    item.Kind = mpiContainer;
    item.Rect = ARect;
    item.FillColor = AColor;
    item.SourceBlockIndex = ABlock;
    item.PaintOrder = AOrder;
    return item;
}

THtmlNgFragment PaintingKernelBox(int32_t AParent, int32_t ABlock, TRectF ARect)
{
    THtmlNgFragment box;
    box.Kind = AParent < 0 ? mnfViewport : mnfContainer;
    box.ParentIndex = AParent;
    box.BlockIndex = ABlock;
    box.Bounds = { ARect.Left, ARect.Top, ARect.Right, ARect.Bottom };
    return box;
}

// Box 1 for block 0 inside the viewport box, box 2 for block 1 inside box 1.
void TwoNestedBoxes(THtmlViewerViewportState& AState, TRectF AOuter, TRectF AInner)
{
    AState.FBlocks.resize(2);
    AState.FLayoutKernel.Fragments
        = { PaintingKernelBox(-1, -1, { 0, 0, 5000, 10000 }), PaintingKernelBox(0, 0, AOuter), PaintingKernelBox(1, 1, AInner) };
    AState.FLayoutKernel.BlockToFragmentIndexes = { 1, 2 };
}

// The stored (premultiplied) pixel of a surface.
TAlphaColor PixelAt(const THtmlBitmap& ABitmap, int AX, int AY) { return ABitmap.Pixel(AX, AY); }

TEST(LayerPainting, TallNarrowLayerIsCachedAsReusedBand)
{
    TScene scene;
    scene.State.FItems = { Box({ 0, 0, 100, 9000 }, 0xFFFF0000) };
    BuildPaintLayers(scene.State, false);
    THtmlLayerPaintHost host = scene.Host(600);
    ASSERT_EQ(scene.State.FPaintLayers.size(), 1u);
    EXPECT_FALSE(LayerUsesBitmap(host, 0));

    TRecordingCanvas canvas;
    PaintLayersToCanvas(host, canvas, { 0, 1000, 100, 1600 }, { 0, -1000 });
    const THtmlPaintLayer& layer = scene.State.FPaintLayers[0];
    ASSERT_FALSE(layer.ViewportBitmap.IsNull());
    EXPECT_TRUE(layer.Bitmap.IsNull());
    // Margin 600 above the visible top, 3 x 600 high.
    EXPECT_EQ(layer.ViewportBitmapBounds, (TRectF { 0, 400, 100, 2200 }));
    EXPECT_EQ(layer.ViewportBitmap.Height(), 1800);
    ASSERT_EQ(canvas.Of("bitmap").size(), 1u);
    EXPECT_EQ(canvas.Of("bitmap")[0].Rect, (TRectF { 0, -600, 100, 1200 }));
    EXPECT_EQ(scene.Painted, 1);

    // Scrolling within the band recomposites without repainting.
    PaintLayersToCanvas(host, canvas, { 0, 1200, 100, 1800 }, { 0, -1200 });
    EXPECT_EQ(scene.Painted, 1);
    EXPECT_EQ(canvas.Of("bitmap").size(), 2u);
    // Leaving it paints a new band.
    PaintLayersToCanvas(host, canvas, { 0, 5000, 100, 5600 }, { 0, -5000 });
    EXPECT_EQ(scene.Painted, 2);
    EXPECT_EQ(scene.State.FPaintLayers[0].ViewportBitmapBounds.Top, 4400);
}

TEST(LayerPainting, LayerOverTheAreaLimitIsPaintedDirectly)
{
    TScene scene;
    scene.State.FItems = { Box({ 0, 0, 4000, 3000 }, 0xFF00FF00) };
    BuildPaintLayers(scene.State, false);
    // A band would be the whole layer (3 x 1000 px), 12,000,000 px.
    THtmlLayerPaintHost host = scene.Host(1000);
    EXPECT_FALSE(LayerUsesBitmap(host, 0));
    TRecordingCanvas canvas;
    PaintLayersToCanvas(host, canvas, { 0, 0, 4000, 1000 }, { 0, 0 });
    EXPECT_TRUE(scene.State.FPaintLayers[0].Bitmap.IsNull());
    EXPECT_TRUE(scene.State.FPaintLayers[0].ViewportBitmap.IsNull());
    EXPECT_TRUE(canvas.Of("bitmap").empty());
    ASSERT_EQ(canvas.Of("rect").size(), 1u);
    EXPECT_EQ(canvas.Of("rect")[0].Rect, (TRectF { 0, 0, 4000, 3000 }));
}

TEST(LayerPainting, FailingItemLogsOneLineAndTheRestIsPainted)
{
    struct TCase {
        const char* Name;
        bool Editable;
        bool Layers;
        const char* Line;
    };
    const TCase cases[] = {
        { "cached", false, true, "paint layer composite failed idx=0 chunk=0 err=EInvalidOperation: broken item" },
        { "direct", true, true, "direct paint layer failed idx=0 chunk=0 err=EInvalidOperation: broken item" },
        { "no layers", false, false, "paint fallback item failed idx=0 kind=5 err=EInvalidOperation: broken item" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        TScene scene;
        THtmlPaintItem broken = Box({ 0, 0, 100, 50 }, 0xFF0000FF);
        broken.Text = "fail";
        scene.State.FItems = { broken, Box({ 0, 60, 100, 110 }, 0xFF00FF00, -1, 1) };
        scene.State.FEditable = c.Editable;
        if (c.Layers)
            BuildPaintLayers(scene.State, false);
        THtmlLayerPaintHost host = scene.Host(600);
        TRecordingCanvas canvas;
        PaintLayersToCanvas(host, canvas, { 0, 0, 600, 600 }, { 0, 0 });
        ASSERT_EQ(LoggedLines.size(), 1u);
        EXPECT_EQ(LoggedLines[0], c.Line);
        EXPECT_EQ(scene.Painted, 2);
        // The second item reached the canvas, as a cached bitmap or directly.
        EXPECT_EQ(canvas.Of("bitmap").size() + canvas.Of("rect").size(), 1u);
        EXPECT_EQ(canvas.Depth, 0);
    }
}

// A half-transparent group whose child (a tall container with nested HTML) may not have
// a bitmap of its own: the child is painted into the group's bitmap directly.
TEST(LayerPainting, GroupChildWithoutBitmapStillShows)
{
    TScene scene;
    TwoNestedBoxes(scene.State, { 0, 0, 100, 2000 }, { 0, 0, 100, 2000 });
    THtmlPaintItem group = Box({ 0, 0, 100, 2000 }, 0, 0, 0);
    group.Opacity = 0.5f;
    THtmlPaintItem nested = Box({ 0, 0, 100, 2000 }, 0xFFFF0000, 1, 1);
    nested.NestedHtml = "<p>inside</p>";
    scene.State.FItems = { group, nested };
    BuildPaintLayers(scene.State, false);
    THtmlLayerPaintHost host = scene.Host(600);
    ASSERT_EQ(scene.State.FPaintLayers.size(), 3u);
    ASSERT_TRUE(scene.State.FPaintLayers[0].IsGroupLayer);
    EXPECT_TRUE(LayerUsesBitmap(host, 0));
    EXPECT_FALSE(LayerUsesBitmap(host, 2));

    THtmlBitmap target = THtmlBitmap::CreateSurface(100, 2000);
    {
        std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(target);
        PaintLayersToCanvas(host, *canvas, { 0, 0, 100, 2000 }, { 0, 0 });
    }
    // Red at half opacity (premultiplied: red as high as alpha).
    const TAlphaColor pixel = PixelAt(target, 50, 1000);
    EXPECT_NEAR(static_cast<int>(pixel >> 24), 128, 2);
    EXPECT_NEAR(static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>(pixel >> 24), 2);
    EXPECT_EQ(pixel & 0xFFFF, 0u);
    EXPECT_TRUE(scene.State.FPaintLayers[2].Bitmap.IsNull());
    // The group is clean afterwards: the next paint recomposites it without repainting.
    const int painted = scene.Painted;
    EXPECT_FALSE(scene.State.FPaintLayers[0].Dirty);
    TRecordingCanvas again;
    PaintLayersToCanvas(host, again, { 0, 0, 100, 2000 }, { 0, 0 });
    EXPECT_EQ(scene.Painted, painted);
    EXPECT_EQ(again.Of("bitmap").size(), 1u);
}

TEST(LayerPainting, ZeroOpacityNeverShowsAndEditablePaintsWithoutEffects)
{
    for (bool editable : { false, true }) {
        SCOPED_TRACE(editable);
        TScene scene;
        THtmlPaintItem hidden = Box({ 0, 0, 100, 100 }, 0xFF0000FF);
        hidden.Opacity = 0;
        THtmlPaintItem half = Box({ 0, 200, 100, 300 }, 0xFF00FF00, -1, 1);
        half.Opacity = 0.5f;
        scene.State.FItems = { hidden, half };
        scene.State.FEditable = editable;
        BuildPaintLayers(scene.State, false);
        THtmlLayerPaintHost host = scene.Host(600);
        TRecordingCanvas canvas;
        PaintLayersToCanvas(host, canvas, { 0, 0, 600, 600 }, { 0, 0 });
        // The transparent box is painted into its cached bitmap at most, never shown.
        EXPECT_EQ(scene.Painted, editable ? 1 : 2);
        if (editable) {
            // Nothing cached, the half-transparent box drawn at full colour.
            ASSERT_EQ(canvas.Of("rect").size(), 1u);
            EXPECT_FLOAT_EQ(canvas.Of("rect")[0].CanvasOpacity, 1);
            EXPECT_TRUE(canvas.Of("bitmap").empty());
            for (const THtmlPaintLayer& layer : scene.State.FPaintLayers)
                EXPECT_TRUE(layer.Bitmap.IsNull());
        } else {
            ASSERT_EQ(canvas.Of("bitmap").size(), 1u);
            EXPECT_FLOAT_EQ(canvas.Of("bitmap")[0].Opacity, 0.5f);
        }
    }
}

// The rounded mask leaves pixels outside the corners fully empty (no colour without
// alpha), and the brightness filter keeps colour within alpha.
TEST(LayerPainting, RoundedBrightLayerBitmapStaysPremultiplied)
{
    TScene scene;
    THtmlPaintItem card = Box({ 0, 0, 80, 60 }, 0x80FF8040);
    card.OverflowHidden = true;
    card.CornerRadius = 20;
    card.MutableEffects().HasFilter = true;
    card.MutableEffects().FilterBrightness = 8;
    scene.State.FItems = { card };
    BuildPaintLayers(scene.State, false);
    THtmlLayerPaintHost host = scene.Host(600);
    ASSERT_TRUE(scene.State.FPaintLayers[0].IsGroupLayer);
    ASSERT_TRUE(scene.State.FPaintLayers[0].HasRoundedClip);
    EnsureLayerBitmap(host, 0);
    const THtmlBitmap& bitmap = scene.State.FPaintLayers[0].Bitmap;
    ASSERT_FALSE(bitmap.IsNull());
    EXPECT_FALSE(scene.State.FPaintLayers[0].Dirty);
    const QImage& image = *static_cast<const QImage*>(bitmap.NativeImage());
    EXPECT_EQ(image.pixel(1, 1), 0u);
    const QRgb centre = image.pixel(40, 30);
    EXPECT_GT(qAlpha(centre), 0);
    EXPECT_LE(qRed(centre), qAlpha(centre));
    EXPECT_LE(qGreen(centre), qAlpha(centre));
    EXPECT_LE(qBlue(centre), qAlpha(centre));
    // Clean now: a second refresh paints nothing.
    scene.Painted = 0;
    RefreshDirtyLayerBitmaps(host);
    EXPECT_EQ(scene.Painted, 0);
    InvalidatePaintLayers(scene.State);
    RefreshDirtyLayerBitmaps(host);
    EXPECT_EQ(scene.Painted, 1);
}

}

namespace {

// Cached bitmaps of one viewport stay within their pixel budget: a layer that would
// exceed it is painted directly and shows all the same.
TEST(LayerPainting, LayersBeyondTheBitmapBudgetArePaintedDirectly)
{
    TScene scene;
    scene.State.FItems = { Box({ 0, 0, 100, 100 }, 0xFFFF0000), Box({ 0, 100, 100, 200 }, 0xFF00FF00, -1, 1) };
    BuildPaintLayers(scene.State, false);
    THtmlLayerPaintHost host = scene.Host(600);
    host.BitmapPixelBudget = 15000;
    TRecordingCanvas canvas;
    PaintLayersToCanvas(host, canvas, { 0, 0, 600, 600 }, { 0, 0 });
    EXPECT_FALSE(scene.State.FPaintLayers[0].Bitmap.IsNull());
    EXPECT_TRUE(scene.State.FPaintLayers[1].Bitmap.IsNull());
    EXPECT_EQ(host.BitmapPixels, 10000);
    ASSERT_EQ(canvas.Of("bitmap").size(), 1u);
    ASSERT_EQ(canvas.Of("rect").size(), 1u);
    EXPECT_EQ(canvas.Of("rect")[0].Color, 0xFF00FF00u);
}

}

// A surface makes its pixels on first use: before that it has its size and is no null
// bitmap; a copy taken before the first use shares the pixels made later; the pixels
// start transparent everywhere and keep what is set and filled, also after the bitmap
// they were made for is gone.
TEST(BitmapSurfaces, PixelsMadeOnFirstUseStartTransparentAndAreShared)
{
    const std::pair<int, int> sizes[] = { { 1, 1 }, { 255, 256 }, { 1000, 700 }, { 7, 20000 } };
    for (const auto& [width, height] : sizes) {
        THtmlBitmap copy;
        {
            THtmlBitmap surface = THtmlBitmap::CreateSurface(width, height);
            ASSERT_FALSE(surface.IsNull()) << width << "x" << height;
            EXPECT_EQ(surface.Width(), width);
            EXPECT_EQ(surface.Height(), height);
            copy = surface;
            int nonZero = 0;
            for (int y = 0; y < height; y += std::max(1, height / 50))
                for (int x = 0; x < width; x += std::max(1, width / 50))
                    nonZero += surface.Pixel(x, y) != 0;
            nonZero += surface.Pixel(width - 1, height - 1) != 0;
            EXPECT_EQ(nonZero, 0) << width << "x" << height;
            surface.SetPixel(width - 1, height - 1, 0xFF336699);
            EXPECT_EQ(surface.Pixel(width - 1, height - 1), 0xFF336699u);
        }
        EXPECT_EQ(copy.Pixel(width - 1, height - 1), 0xFF336699u) << width << "x" << height;
        copy.Fill(0xFF00FF00);
        EXPECT_EQ(copy.Pixel(0, 0), 0xFF00FF00u);
        EXPECT_EQ(copy.Pixel(width / 2, height / 2), 0xFF00FF00u);
    }
    EXPECT_TRUE(THtmlBitmap::CreateSurface(0, 5).IsNull());
    EXPECT_EQ(THtmlBitmap::CreateSurface(5, 0).Width(), 0);

    // Drawn through a canvas before any pixel is read.
    THtmlBitmap drawn = THtmlBitmap::CreateSurface(40, 30);
    {
        std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(drawn);
        canvas->FillRect({ 10, 10, 20, 20 }, 0, 0xFFFF0000, 1);
    }
    EXPECT_EQ(drawn.Pixel(15, 15), 0xFFFF0000u);
    EXPECT_EQ(drawn.Pixel(5, 5), 0u);
}
