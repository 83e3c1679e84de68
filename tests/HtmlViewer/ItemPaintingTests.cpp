// The item painters of the viewer on a recording canvas: the rule's top edge, images
// loaded (object-fit box, frame, caption band), blocked (placeholder, nothing queued) and
// loading (fallback or bare icon, queued), the consent of containers' background images,
// the corner radius clamp, nested documents placed in the content box, table rows and
// cells culled to the visible area (all of them into a layer bitmap) with row chrome
// before cells, the three placeholder figures, and items painted at an offset drawing
// exactly what a moved copy of them draws.

#include <gtest/gtest.h>

#include <QApplication>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImagePlaceholders.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Viewport/ItemPainting.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePainting.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "RecordingCanvas.h"
#include "TextTestSupport.h"

#include <cstdio>
#include <cstdlib>

using namespace HtmlViewer;
using HtmlViewerTests::TCanvasCall;
using HtmlViewerTests::TRecordingCanvas;

namespace {

// The text backend, the scene caches and the image store are reached through free functions and
// shared by all tests of the process. Each test therefore starts by installing the fake backend
// and emptying both stores, and builds its own viewport and canvas.
class ViewportPaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        // GTEST_SKIP leaves SetUp at once and the test body is not run. TearDown still is, so it
        // has to work without the steps below having happened.
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        // Installed before the caches are cleared, so that no scene laid out with another backend
        // is left for the test to find.
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        // Tests compare the number of pending loads and the remote demand with absolute values, so
        // requests left over from an earlier test would break them.
        ResetImageStore();
    }
    void TearDown() override
    {
        ResetImageStore();
        SetTextBackend(nullptr);
    }
    // A failed ASSERT_TRUE ends only this helper, not the test that called it; the test then goes
    // on without the bitmap and fails at its own checks.
    static void Cache(const std::string& AKey, int AWidth, int AHeight)
    {
        THtmlBitmap bitmap = THtmlBitmap::Create(AWidth, AHeight);
        // One opaque colour for every pixel, so the eviction test can read back a single pixel and
        // know whose bitmap it was.
        bitmap.Fill(0xFF3366CC);
        ASSERT_TRUE(AdmitImageBitmap(AKey, bitmap, { float(AWidth), float(AHeight) }, false));
    }
    // Leaves alt text, caption and stroke at their defaults; a test that needs them sets them on
    // the returned item.
    static THtmlPaintItem Image(const std::string& AKey, TRectF ARect)
    {
        THtmlPaintItem item;
        item.Kind = mpiImage;
        item.ImageKey = AKey;
        item.Rect = ARect;
        return item;
    }
    // Keeps the order in which the texts were drawn, so comparing with a list checks number and
    // sequence too.
    static std::vector<std::string> Texts(const TRecordingCanvas& ACanvas)
    {
        std::vector<std::string> texts;
        for (const TCanvasCall& call : ACanvas.Of("text"))
            texts.push_back(call.Text);
        return texts;
    }
};

TEST_F(ViewportPaintTest, RuleDrawsItsTopEdgeOnlyAtLeastOnePixelThick)
{
    THtmlViewerViewport viewport;
    TRecordingCanvas canvas;
    THtmlPaintItem rule;
    rule.Kind = mpiRule;
    // The rect is 20 high, but the line expected below runs along y = 20 only. No stroke thickness
    // is set, and the line still comes out 1 thick.
    rule.Rect = { 10, 20, 110, 40 };
    rule.StrokeColor = 0xFF112233;
    PaintSceneItem(viewport, canvas, rule, { 0, 0 });
    ASSERT_EQ(canvas.Calls.size(), 1u);
    EXPECT_EQ(canvas.Calls[0].Kind, "line");
    EXPECT_EQ(canvas.Calls[0].Rect, (TRectF { 10, 20, 110, 20 }));
    EXPECT_EQ(canvas.Calls[0].Thickness, 1);
    // The offset moves the item onto the canvas.
    canvas.Calls.clear();
    PaintSceneItem(viewport, canvas, rule, { 5, 100 });
    EXPECT_EQ(canvas.Calls[0].Rect, (TRectF { 15, 120, 115, 120 }));
}

TEST_F(ViewportPaintTest, LoadedImageFitsItsBoxAndCaptionBand)
{
    THtmlViewerViewport viewport;
    // At 100 x 50 the bitmap has the same 2:1 shape as the 200 x 100 rect below, so fitting it
    // leaves no free margin.
    Cache("https://img.example/a.png", 100, 50);
    // Plain: the bitmap fills the whole rect, clipped to it, canvas state restored.
    {
        TRecordingCanvas canvas;
        PaintSceneItem(viewport, canvas, Image("https://img.example/a.png", { 0, 0, 200, 100 }), { 0, 0 });
        ASSERT_EQ(canvas.Of("clip").size(), 1u);
        EXPECT_EQ(canvas.Of("clip")[0].Rect, (TRectF { 0, 0, 200, 100 }));
        ASSERT_EQ(canvas.Of("bitmap").size(), 1u);
        EXPECT_EQ(canvas.Of("bitmap")[0].Rect, (TRectF { 0, 0, 200, 100 }));
        EXPECT_TRUE(canvas.Of("stroke").empty());
        EXPECT_EQ(canvas.Depth, 0);
    }
    // With a caption: frame, the box inset by 8 ending 34 above the bottom, the caption
    // in the band 28 to 6 above the bottom.
    {
        TRecordingCanvas canvas;
        THtmlPaintItem item = Image("https://img.example/a.png", { 0, 0, 200, 150 });
        // The blanks around the caption are expected to reach the canvas unchanged, whereas a
        // placeholder trims its alt text.
        item.ImageCaption = "  Figure 1 ";
        item.StrokeColor = 0xFF808080;
        PaintSceneItem(viewport, canvas, item, { 0, 0 });
        ASSERT_EQ(canvas.Of("stroke").size(), 1u);
        EXPECT_EQ(canvas.Of("stroke")[0].Radius, 6);
        EXPECT_EQ(canvas.Of("stroke")[0].Thickness, 1); // opaque stroke of thickness 0: 1 px
        // With the item 150 high the box ends at 150 - 34 = 116, and the inset of 8 gives the
        // other three sides.
        EXPECT_EQ(canvas.Of("clip")[0].Rect, (TRectF { 8, 8, 192, 116 }));
        const auto texts = canvas.Of("text");
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].Text, "  Figure 1 ");
        // The band runs from 150 - 28 = 122 to 150 - 6 = 144, and the text keeps 10 clear at
        // either side.
        EXPECT_EQ(texts[0].Rect, (TRectF { 10, 122, 190, 144 }));
        EXPECT_EQ(texts[0].Color, ImageCaptionColor);
        EXPECT_EQ(texts[0].FontSize, 12);
    }
    // A short captioned item keeps its box at least 16 high.
    {
        TRecordingCanvas canvas;
        THtmlPaintItem item = Image("https://img.example/a.png", { 0, 0, 200, 40 });
        item.ImageCaption = "c";
        PaintSceneItem(viewport, canvas, item, { 0, 0 });
        // The usual bottom edge would be 40 - 34 = 6, above the box's top at 8. The minimum height
        // puts it at 8 + 16 = 24 instead.
        EXPECT_EQ(canvas.Of("clip")[0].Rect, (TRectF { 8, 8, 192, 24 }));
    }
}

// Forwards to a recording canvas; evicts every cached bitmap when the painter sets its
// clip, i.e. after the lookup and before the draw, as a loader thread trimming the cache
// at that moment would.
class TEvictingCanvas final : public IHtmlCanvas {
public:
    // Holds the recorded calls; tests read them here, since this class only passes calls on.
    TRecordingCanvas Inner;
    // The bottom right pixel of the bitmap drawn last. It stays 0 when nothing was drawn and
    // becomes 0 for a null bitmap.
    TAlphaColor DrawnPixel = 0;
    void SaveState() override { Inner.SaveState(); }
    void RestoreState() override { Inner.RestoreState(); }
    void MultiplyMatrix(const THtmlCanvasMatrix& AMatrix) override { Inner.MultiplyMatrix(AMatrix); }
    void MultiplyOpacity(float AOpacity) override { Inner.MultiplyOpacity(AOpacity); }
    void IntersectClipRect(const TRectF& ARect) override
    {
        // Admits one bitmap more than the cache's maximum, each under a key of its own, to push
        // out what the test had cached. This happens before the clip is passed on, so the painter
        // reaches its draw call with the entry already gone.
        for (int i = 0; i < MaxCachedImageBitmaps + 1; ++i)
            AdmitImageBitmap("https://evict.example/" + std::to_string(i), THtmlBitmap::Create(1, 1), { 1, 1 }, false);
        Inner.IntersectClipRect(ARect);
    }
    void SetFont(float ASize, THtmlFontStyles AStyles, const std::string& AFamily) override
    {
        Inner.SetFont(ASize, AStyles, AFamily);
    }
    void SetFillColor(TAlphaColor AColor) override { Inner.SetFillColor(AColor); }
    // The getters answer from the inner canvas, where the setters put their values; a copy kept
    // here could drift away from it.
    float FontSize() const override { return Inner.FontSize(); }
    THtmlFontStyles FontStyles() const override { return Inner.FontStyles(); }
    std::string FontFamily() const override { return Inner.FontFamily(); }
    TAlphaColor FillColor() const override { return Inner.FillColor(); }
    void FillText(const TRectF& ARect, std::string_view AText, THtmlCanvasTextAlign AH, THtmlCanvasTextAlign AV,
        THtmlTextDirectionKind AD, float AO) override
    {
        Inner.FillText(ARect, AText, AH, AV, AD, AO);
    }
    float TextWidth(std::string_view AText) override { return Inner.TextWidth(AText); }
    void FillRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AO) override
    {
        Inner.FillRect(ARect, ARadius, AColor, AO);
    }
    void FillRectLinearGradient(const TRectF& ARect, float ARadius, const std::vector<THtmlLinearGradientStop>& AStops,
        TPointF AStart, TPointF AEnd) override
    {
        Inner.FillRectLinearGradient(ARect, ARadius, AStops, AStart, AEnd);
    }
    void StrokeRect(const TRectF& ARect, float ARadius, TAlphaColor AColor, float AThickness, bool ADashed) override
    {
        Inner.StrokeRect(ARect, ARadius, AColor, AThickness, ADashed);
    }
    void DrawLine(TPointF AFrom, TPointF ATo, TAlphaColor AColor, float AThickness, bool ADashed, float AO) override
    {
        Inner.DrawLine(AFrom, ATo, AColor, AThickness, ADashed, AO);
    }
    void FillPolygon(const std::vector<TPointF>& APoints, TAlphaColor AColor) override { Inner.FillPolygon(APoints, AColor); }
    void DrawBitmap(const THtmlBitmap& ABitmap, const TRectF& ASource, const TRectF& ADest, float AO, bool AFast) override
    {
        // Reads the pixel data during the draw call itself, which is the moment at which the
        // painter's hold on the bitmap matters.
        DrawnPixel = ABitmap.IsNull() ? 0 : ABitmap.Pixel(ABitmap.Width() - 1, ABitmap.Height() - 1);
        Inner.DrawBitmap(ABitmap, ASource, ADest, AO, AFast);
    }
};

TEST_F(ViewportPaintTest, BitmapEvictedWhilePaintedStaysValidForThePainter)
{
    THtmlViewerViewport viewport;
    Cache("https://img.example/held.png", 64, 32);
    TEvictingCanvas canvas;
    PaintSceneItem(viewport, canvas, Image("https://img.example/held.png", { 0, 0, 64, 32 }), { 0, 0 });
    THtmlBitmap gone;
    // Proves that the eviction really took place. With the bitmap still cached, the pixel check
    // below would show nothing about who keeps it alive.
    EXPECT_FALSE(TryGetCachedImageBitmap("https://img.example/held.png", gone)); // evicted mid-paint
    ASSERT_EQ(canvas.Inner.Of("bitmap").size(), 1u);
    EXPECT_EQ(canvas.DrawnPixel, 0xFF3366CCu); // the pixels the painter drew are still its own
}

TEST_F(ViewportPaintTest, RemoteImagesAreBlockedUntilAllowedAndThenRequested)
{
    THtmlViewerViewport viewport;
    const std::string key = "https://tracker.example/pixel.png";
    TRecordingCanvas blocked;
    PaintSceneItem(viewport, blocked, Image(key, { 0, 0, 200, 60 }), { 0, 0 });
    // Consent is off in a new viewport, so the first paint already shows the blocked text.
    EXPECT_EQ(Texts(blocked), (std::vector<std::string> { "[Externes Bild blockiert]" }));
    EXPECT_EQ(blocked.Of("rect").back().Color, ImagePlaceholderFillColor);
    // A blocked image must leave no trace in the loader: neither a queued load nor a counted
    // demand.
    EXPECT_EQ(GetPendingImageLoadCount(), 0);
    EXPECT_EQ(GetRemoteImageDemand(key), 0);
    THtmlPaintItem withAlt = Image(key, { 0, 0, 200, 60 });
    withAlt.ImageAlt = "  Logo ";
    blocked.Calls.clear();
    PaintSceneItem(viewport, blocked, withAlt, { 0, 0 });
    // Alt text takes the place of the blocked notice and is trimmed first.
    EXPECT_EQ(Texts(blocked), (std::vector<std::string> { "Logo" }));
    EXPECT_EQ(GetPendingImageLoadCount(), 0);

    // The flag is read at each paint, so the same viewport asks for the image the next time it is
    // painted, with no other step between.
    viewport.FAllowRemoteImages = true;
    TRecordingCanvas loading;
    PaintSceneItem(viewport, loading, Image(key, { 0, 0, 200, 60 }), { 0, 0 });
    EXPECT_EQ(Texts(loading), (std::vector<std::string> { "[Bild wird geladen]" }));
    EXPECT_EQ(loading.Of("stroke").size(), 1u); // the broken-image icon
    // Painting is what queues the load: one paint with consent gives one pending request and a
    // demand of one.
    EXPECT_EQ(GetPendingImageLoadCount(), 1);
    EXPECT_EQ(GetRemoteImageDemand(key), 1);
}

TEST_F(ViewportPaintTest, LocalImagesWithoutBitmapShowTheIconAndTheAltText)
{
    THtmlViewerViewport viewport;
    TRecordingCanvas bare;
    // A cid key is not remote, so no consent is needed: the load is queued at once and no blocked
    // notice appears.
    PaintSceneItem(viewport, bare, Image("cid:logo@mail", { 0, 0, 100, 40 }), { 0, 0 });
    EXPECT_TRUE(Texts(bare).empty());
    ASSERT_EQ(bare.Of("stroke").size(), 1u);
    // The icon starts 6 inside the item and measures 22 x 22, hence 28 at the right and bottom.
    EXPECT_EQ(bare.Of("stroke")[0].Rect, (TRectF { 6, 6, 28, 28 }));
    EXPECT_EQ(bare.Of("stroke")[0].Color, MissingImageIconColor);
    EXPECT_EQ(bare.Of("line").size(), 2u);
    EXPECT_EQ(GetPendingImageLoadCount(), 1); // requested, not remote: no demand
    TRecordingCanvas withAlt;
    // A key of blanks counts as no key. The count below therefore stays at the one load queued by
    // the first item, while icon and alt text are drawn as usual.
    THtmlPaintItem item = Image("   ", { 0, 0, 100, 40 });
    item.ImageAlt = "Chart";
    PaintSceneItem(viewport, withAlt, item, { 0, 0 });
    EXPECT_EQ(Texts(withAlt), (std::vector<std::string> { "Chart" }));
    EXPECT_EQ(withAlt.Of("stroke").size(), 1u);
    EXPECT_EQ(GetPendingImageLoadCount(), 1); // the empty key is ignored
}

TEST_F(ViewportPaintTest, CachedRemoteImageIsDrawnWhileBlockedButNotAsBackground)
{
    THtmlViewerViewport viewport;
    Cache("https://img.example/seen.png", 10, 10);
    TRecordingCanvas canvas;
    // Consent governs fetching an image as content, not drawing it: one that is already cached
    // appears although remote images are blocked.
    PaintSceneItem(viewport, canvas, Image("https://img.example/seen.png", { 0, 0, 10, 10 }), { 0, 0 });
    EXPECT_EQ(canvas.Of("bitmap").size(), 1u);
    THtmlPaintItem box;
    box.Kind = mpiContainer;
    box.Rect = { 0, 0, 100, 100 };
    box.BackgroundImageKey = "https://img.example/seen.png";
    // Without repetition the background is a single bitmap call, so the count of one below is
    // exact.
    box.MutableEffects().BackgroundRepeat = mbrNoRepeat;
    canvas.Calls.clear();
    // As a container's background the same cached image needs consent, so the box is painted
    // without it.
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    EXPECT_TRUE(canvas.Of("bitmap").empty());
    viewport.FAllowRemoteImages = true;
    // The canvas need not be cleared here, as the blocked paint just before added no bitmap call.
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    EXPECT_EQ(canvas.Of("bitmap").size(), 1u);
}

TEST_F(ViewportPaintTest, ContainerRadiusIsCutToHalfTheShorterSide)
{
    THtmlViewerViewport viewport;
    TRecordingCanvas canvas;
    THtmlPaintItem box;
    box.Kind = mpiContainer;
    box.Rect = { 0, 0, 40, 20 };
    // Half the shorter side is 20 / 2 = 10, so a wanted radius of 100 comes out as 10.
    box.CornerRadius = 100;
    box.FillColor = 0xFFE0E0E0;
    box.StrokeColor = 0xFF000000;
    box.StrokeThickness = 1;
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    ASSERT_EQ(canvas.Of("rect").size(), 1u);
    EXPECT_EQ(canvas.Of("rect")[0].Radius, 10);
    // The border follows the same radius, drawn half a stroke inside the box.
    ASSERT_EQ(canvas.Of("stroke").size(), 1u);
    // The border's centre line lies half of the stroke thickness of 1 further in, which takes 0.5
    // off the radius: 10 - 0.5 = 9.5.
    EXPECT_EQ(canvas.Of("stroke")[0].Radius, 9.5);
    // A negative radius is raised to 0, so the clamp works at both ends.
    EXPECT_EQ(ClampBoxCornerRadius(-3, box.Rect), 0);
}

TEST_F(ViewportPaintTest, NestedDocumentIsPaintedInTheContentBoxOnlyWhenItHasRoom)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    THtmlPaintItem box;
    box.Kind = mpiContainer;
    box.Rect = { 100, 50, 400, 250 };
    // Moves the content box to 100 + 10 = 110 at the left and 50 + 20 = 70 at the top. The nested
    // document has to start there, not at the border of the box.
    box.PaddingLeft = 10;
    box.PaddingTop = 20;
    box.NestedHtml = "<p style=\"margin:0\">inside</p>";
    TRecordingCanvas canvas;
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    const auto texts = canvas.Of("text");
    ASSERT_FALSE(texts.empty());
    EXPECT_GE(texts[0].Rect.Left, 110);
    EXPECT_GE(texts[0].Rect.Top, 70);
    // Without overflow hidden the nested content is not clipped, so it may run past the box.
    EXPECT_TRUE(canvas.Of("clip").empty());
    // Clipped to the content box with overflow hidden.
    box.OverflowHidden = true;
    canvas.Calls.clear();
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    ASSERT_FALSE(canvas.Of("clip").empty());
    // No right or bottom padding is set, so the content box reaches the item's own edges at 400
    // and 250.
    EXPECT_EQ(canvas.Of("clip")[0].Rect, (TRectF { 110, 70, 400, 250 }));
    EXPECT_EQ(canvas.Depth, 0);
    // No width, or no height with overflow hidden: nothing nested.
    box.PaddingLeft = 300;
    canvas.Calls.clear();
    // The padding of 300 uses up the box's whole width of 400 - 100, which leaves no room for the
    // content.
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    EXPECT_TRUE(canvas.Of("text").empty());
    box.PaddingLeft = 10;
    // The same for the height: 250 - 50 = 200 is all padding. The left padding is back at 10, so
    // the missing height alone decides.
    box.PaddingTop = 200;
    canvas.Calls.clear();
    PaintSceneItem(viewport, canvas, box, { 0, 0 });
    EXPECT_TRUE(canvas.Of("text").empty());
}

// Kept outside the test because the log sink is a plain function, which cannot capture a local
// variable.
std::vector<std::string> NestedLog;
void CollectNestedLog(const std::string&, const std::string& AText) { NestedLog.push_back(AText); }

TEST_F(ViewportPaintTest, NestedDrawingStopsAtItsDepthLimitAndOutsideTheVisibleArea)
{
    THtmlViewerViewport viewport;
    // Sets the visible area directly, so culling does not depend on the size of a widget that is
    // never shown.
    viewport.FHasPaintVisibleRectOverride = true;
    viewport.FPaintVisibleRectOverride = { 0, 0, 600, 400 };
    const std::string html = "<p style=\"margin:0\">deep</p>";
    NestedLog.clear();
    ComponentLogSink = &CollectNestedLog;
    // Switches logging on; the message checked below is expected through the sink.
    ComponentLogEnabledPredicate = [] { return true; };
    TRecordingCanvas canvas;
    {
        TSceneBuildContextScope scope;
        // Puts the counter straight to the limit instead of nesting that many documents. The scope
        // keeps the changed context to this block.
        scope.Context().NestedDrawDepth = 45;
        DrawNestedHtml(viewport, canvas, { 0, 0, 300, 100 }, html);
        // A refused draw must give the counter back unchanged, or every later draw in the same
        // context would be judged by a wrong depth.
        EXPECT_EQ(scope.Context().NestedDrawDepth, 45);
    }
    EXPECT_TRUE(canvas.Calls.empty());
    ASSERT_EQ(NestedLog.size(), 1u);
    // A result of 0 from rfind with start position 0 means that the line begins with this text.
    // The html that follows is left uncompared.
    EXPECT_EQ(NestedLog[0].rfind("nested-scene draw depth limit hit depth=45 html=", 0), 0u);
    // Sink and predicate are global and would otherwise go on collecting messages from later
    // tests.
    ComponentLogSink = nullptr;
    ComponentLogEnabledPredicate = nullptr;
    // Far below the visible area nothing is built, unless painting into a layer bitmap.
    const size_t built = NestedSceneCacheCount();
    // The rect starts at 2000 while the visible area ends at 400. An unchanged cache count shows
    // that the scene was not even built, rather than built and then not drawn.
    DrawNestedHtml(viewport, canvas, { 0, 2000, 300, 2100 }, html);
    EXPECT_EQ(NestedSceneCacheCount(), built);
    EXPECT_TRUE(canvas.Calls.empty());
    viewport.FPaintingLayerBitmap = true;
    // The same rect again: a layer bitmap is filled whole, so the visible area no longer limits
    // what is built and drawn.
    DrawNestedHtml(viewport, canvas, { 0, 2000, 300, 2100 }, html);
    EXPECT_GT(NestedSceneCacheCount(), built);
    ASSERT_FALSE(canvas.Of("text").empty());
    EXPECT_GE(canvas.Of("text")[0].Rect.Top, 2000);
}

TEST_F(ViewportPaintTest, FastPassScenesDrawPlaceholderBarsForNestedHtml)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.FHasPaintVisibleRectOverride = true;
    viewport.FPaintVisibleRectOverride = { 0, 0, 600, 400 };
    const std::string html = "<p style=\"margin:0\">later</p>";
    const size_t built = NestedSceneCacheCount();
    // Marks the scene as a quick first pass, in which nested html is only hinted at.
    viewport.FSceneUsesDeferredContentPlaceholders = true;
    TRecordingCanvas canvas;
    DrawNestedHtml(viewport, canvas, { 10, 20, 110, 80 }, html);
    // Three bars and no text; no nested scene is built for them.
    EXPECT_TRUE(canvas.Of("text").empty());
    ASSERT_EQ(canvas.Of("rect").size(), 3u);
    EXPECT_EQ(canvas.Of("rect")[0].Color, 0x1E000000u);
    // The point of the bars is to save the work, so the cache of nested scenes must not have
    // grown.
    EXPECT_EQ(NestedSceneCacheCount(), built);
    // A snapshot paints the content itself.
    viewport.FCaptureSnapshotMode = true;
    canvas.Calls.clear();
    // The placeholder flag is still set here; snapshot mode takes precedence over it.
    DrawNestedHtml(viewport, canvas, { 10, 20, 110, 80 }, html);
    EXPECT_FALSE(canvas.Of("text").empty());
}

THtmlPaintItem TwoRowTable()
{
    // Row and cell 0 on screen, row and cell 1 far below it.
    THtmlPaintItem table;
    table.Kind = mpiTableGroup;
    // The item's rect covers both rows, so the table as a whole is visible and any culling has to
    // happen per row and per cell.
    table.Rect = { 0, 0, 300, 3020 };
    // The lists run in parallel: a row's chrome and rect share one index, and so do a cell's item,
    // text, rect and meta. Each pass must add to all of them, or later entries would be matched
    // with the wrong rect.
    for (int row = 0; row < 2; ++row) {
        const float top = row == 0 ? 0.0f : 3000.0f;
        THtmlPaintTableRow chrome;
        // Rows and cells have four different colours, so a list of fill colours tells exactly what
        // was painted and in which order.
        chrome.BackgroundColor = row == 0 ? 0xFF0000AA : 0xFF0000BB;
        table.MutableTable().TableRows.push_back(chrome);
        table.MutableTable().TableRowRects.push_back({ 0, top, 300, top + 20 });
        THtmlLayoutCell cell;
        cell.Text = "cell" + std::to_string(row);
        cell.BackgroundColor = row == 0 ? 0xFF00AA00 : 0xFF00BB00;
        table.MutableTable().CellItems.push_back(cell);
        table.MutableTable().Cells.push_back(cell.Text);
        table.MutableTable().CellRects.push_back({ 0, top, 300, top + 20 });
        THtmlPaintTableCellMeta meta;
        // Ties the cell to its row; the cell lists themselves are flat and hold no row borders.
        meta.RowIndex = row;
        table.MutableTable().TableCells.push_back(meta);
    }
    return table;
}

TEST_F(ViewportPaintTest, TableRowsAndCellsOutsideTheVisibleAreaAreNotPainted)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.FHasPaintVisibleRectOverride = true;
    viewport.FPaintVisibleRectOverride = { 0, 0, 600, 400 };
    const THtmlPaintItem table = TwoRowTable();
    TRecordingCanvas canvas;
    // The visible area ends at 400 and row 1 starts at 3000, so only row 0 and its cell may reach
    // the canvas.
    PaintSceneItem(viewport, canvas, table, { 0, 0 });
    // Neighbouring fills of one colour are merged into one entry. A colour that came back after
    // another one would be listed again, so a wrong order still shows.
    std::vector<TAlphaColor> fills;
    // The colours in the order they are first filled (a cell's background may take several fills).
    for (const TCanvasCall& call : canvas.Of("rect"))
        if (fills.empty() || fills.back() != call.Color)
            fills.push_back(call.Color);
    // Row chrome first, then the cell; nothing of row 1.
    EXPECT_EQ(fills, (std::vector<TAlphaColor> { 0xFF0000AA, 0xFF00AA00 }));
    // Into a layer bitmap every row and cell is painted, all chrome before any cell.
    viewport.FPaintingLayerBitmap = true;
    canvas.Calls.clear();
    // The visible area is still set to 400 high; painting into a layer bitmap overrides it, so row
    // 1 appears as well.
    PaintSceneItem(viewport, canvas, table, { 0, 0 });
    fills.clear();
    for (const TCanvasCall& call : canvas.Of("rect"))
        if (fills.empty() || fills.back() != call.Color)
            fills.push_back(call.Color);
    EXPECT_EQ(fills, (std::vector<TAlphaColor> { 0xFF0000AA, 0xFF0000BB, 0xFF00AA00, 0xFF00BB00 }));
    EXPECT_EQ(canvas.Depth, 0);
}

TEST_F(ViewportPaintTest, RowsSharingATableWideBackgroundFitItToTheirUnion)
{
    THtmlViewerViewport viewport;
    // Takes the visible area out of play, as the viewport has been given no size here.
    viewport.FPaintingLayerBitmap = true;
    // The two keys differ only in the case of one letter. Both are cached, so each row finds a
    // bitmap under its own spelling, and the rows are still treated as sharing one background.
    Cache("cid:Band@mail", 30, 4);
    Cache("cid:band@mail", 30, 4);
    THtmlPaintItem table;
    table.Kind = mpiTableGroup;
    table.Rect = { 0, 0, 300, 40 };
    // Only rows are added and no cells, so the two bitmap calls counted below come from the row
    // backgrounds.
    for (const char* key : { "cid:Band@mail", "cid:band@mail" }) {
        THtmlPaintTableRow row;
        row.BackgroundImageKey = key;
        row.BackgroundLayerSpansTable = true;
        row.BackgroundSize = mbsCover;
        row.BackgroundRepeat = mbrNoRepeat;
        table.MutableTable().TableRows.push_back(row);
    }
    // Together the rects cover 0 to 40, the height to which the shared image is fitted; either row
    // alone is only 20 high.
    table.MutableTable().TableRowRects = { { 0, 0, 300, 20 }, { 0, 20, 300, 40 } };
    table.MutableTable().TableRowPaintOrder = { 1 }; // shorter than the rows: the computed order is used
    TRecordingCanvas canvas;
    PaintSceneItem(viewport, canvas, table, { 0, 0 });
    const auto bitmaps = canvas.Of("bitmap");
    ASSERT_EQ(bitmaps.size(), 2u);
    // One image over both rows (300 x 40 covered by 30 x 4 scaled by 10), each row
    // drawing its own part of it.
    EXPECT_EQ(bitmaps[0].Rect, (TRectF { 0, 0, 300, 40 }));
    // Equal target rects mean that the image runs on across the border between the rows instead of
    // starting anew in the second.
    EXPECT_EQ(bitmaps[1].Rect, bitmaps[0].Rect);
}

TEST_F(ViewportPaintTest, PlaceholderFigures)
{
    // A 30 x 30 placeholder: icon 18 x 18 at the inner corner, caption area right of it (empty).
    {
        TRecordingCanvas canvas;
        // An inset of 6 on each side leaves 30 - 12 = 18 for the inner square. The icon fills it,
        // so no width remains for the caption and no text is drawn.
        DrawImagePlaceholder(canvas, { 0, 0, 30, 30 }, "blocked");
        EXPECT_EQ(canvas.Of("rect")[0].Color, ImagePlaceholderFillColor);
        EXPECT_EQ(canvas.Of("stroke")[0].Color, ImagePlaceholderStrokeColor);
        // Stroke 0 is the frame of the placeholder, stroke 1 the icon inside it.
        EXPECT_EQ(canvas.Of("stroke")[1].Rect, (TRectF { 6, 6, 24, 24 }));
        EXPECT_TRUE(canvas.Of("text").empty());
    }
    // 20 x 40: no icon, the caption wraps in the inner rect.
    {
        TRecordingCanvas canvas;
        // At 2 per byte "ab cd" is 10 wide, but the inner rect has only 20 - 12 = 8. Each word is
        // 4 wide, so the text breaks at the blank.
        canvas.AdvancePerByte = 2;
        DrawImagePlaceholder(canvas, { 0, 0, 20, 60 }, "ab cd");
        // The single stroke is the frame; an icon would have added a second one.
        EXPECT_EQ(canvas.Of("stroke").size(), 1u);
        const auto texts = canvas.Of("text");
        ASSERT_EQ(texts.size(), 2u);
        EXPECT_EQ(texts[0].Text, "ab");
        EXPECT_EQ(texts[0].Rect.Left, 6);
        EXPECT_EQ(texts[0].Rect.Top, 6);
        EXPECT_EQ(texts[1].Text, "cd");
        EXPECT_GT(texts[1].Rect.Top, texts[0].Rect.Top);
        EXPECT_EQ(texts[0].Color, ImagePlaceholderTextColor);
    }
    // Fallback: transparent colour draws black, size 0 draws at 16; text 18 right of the left.
    {
        TRecordingCanvas canvas;
        DrawBrowserImageFallback(canvas, { 10, 10, 200, 40 }, "Alt", 0x00FF0000, 0, "");
        // Here the icon sits right in the corner of the rect, without the inset of 6 used in a
        // placeholder: 10 + 22 = 32.
        EXPECT_EQ(canvas.Of("stroke")[0].Rect, (TRectF { 10, 10, 32, 32 }));
        const auto texts = canvas.Of("text");
        ASSERT_EQ(texts.size(), 1u);
        // The alpha of 0x00FF0000 is zero, and its red is dropped with it: the text is opaque
        // black, not opaque red.
        EXPECT_EQ(texts[0].Color, 0xFF000000u);
        EXPECT_EQ(texts[0].FontSize, 16);
        // The text starts at 10 + 18 = 28, which is 4 before the right edge of the icon at 32.
        EXPECT_EQ(texts[0].Rect, (TRectF { 28, 10, 200, 40 }));
    }
    // A 12 x 12 fallback: a 12 x 12 icon and a text area of no width at the right edge.
    {
        TRecordingCanvas canvas;
        DrawBrowserImageFallback(canvas, { 0, 0, 12, 12 }, "x", 0xFF102030, 11, "");
        EXPECT_EQ(canvas.Of("stroke")[0].Rect, (TRectF { 0, 0, 12, 12 }));
        // A start at 0 + 18 would lie outside a rect 12 wide, so it is held at the right edge. The
        // text call is still made, with an area of no width.
        EXPECT_EQ(canvas.Of("text")[0].Rect, (TRectF { 12, 0, 12, 12 }));
        EXPECT_EQ(canvas.Of("text")[0].Color, 0xFF102030u);
    }
    // Alt text of spaces: the icon only; a rect without area: nothing.
    {
        TRecordingCanvas canvas;
        // Blank alt text counts as none, so the icon stands alone, as it does for an image without
        // any alt text.
        DrawBrowserImageFallback(canvas, { 0, 0, 100, 30 }, "   ", 0xFF000000, 12, "");
        EXPECT_TRUE(canvas.Of("text").empty());
        EXPECT_EQ(canvas.Of("stroke").size(), 1u);
        canvas.Calls.clear();
        // A width of 0 stops the drawing before the icon, even though there is alt text to show.
        DrawBrowserImageFallback(canvas, { 0, 0, 0, 30 }, "alt", 0xFF000000, 12, "");
        EXPECT_TRUE(canvas.Calls.empty());
        // The width of 15 leaves less than 10 once the inset of 6 is taken off, so no icon is
        // drawn, however high the box is.
        DrawMissingImageIcon(canvas, { 0, 0, 15, 40 });
        EXPECT_TRUE(canvas.Calls.empty()); // a box narrower than 10
    }
}

// Every call a recording canvas saw, with its numbers written exactly (hexadecimal
// floats), so that two paints compare equal only when each coordinate is the same float.
std::vector<std::string> ExactCalls(const TRecordingCanvas& ACanvas)
{
    std::vector<std::string> lines;
    char number[64];
    const auto put = [&](std::string& ALine, float AValue) {
        // Widening a float to double is exact and %a writes every bit of it, so two different
        // numbers never give the same text; even 0 and -0 differ. Decimal output with few digits
        // would hide small deviations.
        std::snprintf(number, sizeof number, " %a", static_cast<double>(AValue));
        ALine += number;
    };
    for (const TCanvasCall& call : ACanvas.Calls) {
        std::string line = call.Kind + " '" + call.Text + "' " + call.FontFamily;
        for (const float value : { call.Rect.Left, call.Rect.Top, call.Rect.Right, call.Rect.Bottom,
                 static_cast<float>(call.Color), call.Thickness, call.Radius, call.FontSize, call.Opacity,
                 call.CanvasOpacity, call.Matrix.M31, call.Matrix.M32 })
            put(line, value);
        // Adds the corner points of calls that have them, which the rect alone would not describe.
        // Their number changes the length of the line, so a missing point shows too.
        for (const TPointF& point : call.Points) {
            put(line, point.X);
            put(line, point.Y);
        }
        lines.push_back(line);
    }
    return lines;
}

TEST_F(ViewportPaintTest, ItemsPaintedAtAnOffsetDrawExactlyWhatTheirMovedCopiesDraw)
{
    // A layer bitmap paints its items moved by the layer's fractional origin; painting
    // through the offset must land every coordinate, the culling of tokens, rows and cells
    // included, on the float the moved copy held: half pixels, an offset below the
    // thousandth that moves nothing, and coordinates so large that the order of the
    // additions would show.
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.FHasPaintVisibleRectOverride = true;
    // Keeps culling active in the pass without a layer bitmap, so a token, row or cell dropped in
    // one paint but not in the other makes the call lists differ.
    viewport.FPaintVisibleRectOverride = { 0, 0, 600, 400 };
    Cache("cid:pic@mail", 16, 8);

    std::vector<std::pair<std::string, THtmlPaintItem>> items;
    {
        THtmlPaintItem text;
        text.Kind = mpiText;
        text.Rect = { 10.25f, 20.5f, 310.75f, 380.125f };
        text.FillColor = 0xFFF0F0F0;
        text.CornerRadius = 3.5f;
        text.StrokeColor = 0xFF202020;
        text.StrokeThickness = 1;
        text.OverflowHidden = true;
        // Returns the new token so that a caller can set one more property on it. The reference is
        // good only until the next token is added, which may move the stored ones, so each token
        // is finished before the next begins.
        const auto token = [&](const std::string& AText, TRectF ARect) -> THtmlTextLayoutToken& {
            THtmlTextLayoutToken& added = text.TextTokens.emplace_back();
            added.Text = AText;
            added.Rect = ARect;
            added.FontSize = 13.5f;
            added.FontColor = 0xFF000000;
            return added;
        };
        token("plain", { 10.25f, 20.5f, 60.75f, 36.5f });
        token("marked", { 61.125f, 20.5f, 110.5f, 36.5f }).BackgroundColor = 0xFFFFFF00;
        token("slanted", { 10.25f, 37.25f, 70.5f, 53.25f }).FontStyles = hfsItalic;
        THtmlTextLayoutToken& tab = token("", { 70.5f, 37.25f, 150.5f, 53.25f });
        tab.IsTabStop = true;
        // Gives the empty tab token something to draw, so the leader's positions are compared as
        // well.
        tab.MutableObject().TabLeader = hetlDots;
        THtmlTextLayoutToken& picture = token("", { 150.5f, 37.25f, 166.5f, 45.25f });
        picture.Kind = mlrImage;
        picture.MutableObject().ImageKey = "cid:pic@mail";
        picture.MutableObject().ImageBorderRadius = 2.5f;
        token("struck", { 10.25f, 54.5f, 60.5f, 70.5f }).StrikeThrough = true;
        // Near the bottom edge of the visible area: culled or not by where it lands.
        token("edge", { 10.25f, 360.5f, 60.5f, 380.125f });
        items.emplace_back("text with tokens", text);
        // An item without tokens has its text placed from its own rect, indent and font size,
        // which is another route through the painter than the tokens above.
        THtmlPaintItem plain;
        plain.Kind = mpiText;
        plain.Rect = { 5.5f, 7.25f, 205.5f, 27.25f };
        plain.Text = "one run of text";
        plain.FontSize = 12.5f;
        plain.TextIndent = 4.5f;
        plain.StrikeThrough = true;
        items.emplace_back("text without tokens", plain);
    }
    {
        THtmlPaintItem rule;
        rule.Kind = mpiRule;
        rule.Rect = { 8.5f, 100.5f, 408.5f, 102.5f };
        rule.StrokeColor = 0xFF808080;
        items.emplace_back("rule", rule);
        THtmlPaintItem framed = Image("cid:pic@mail", { 20.5f, 30.5f, 220.25f, 180.75f });
        framed.ImageCaption = "caption";
        framed.StrokeColor = 0xFF808080;
        items.emplace_back("framed image", framed);
        // This key is never cached, so the fallback is painted. With alt text it draws icon and
        // text, and without it, in the item added after this one, only the icon.
        THtmlPaintItem missing = Image("missing-local.png", { 0.5f, 0.5f, 40.5f, 30.5f });
        missing.ImageAlt = "alt text";
        items.emplace_back("image fallback", missing);
        items.emplace_back("image icon", Image("missing-local.png", { 0.5f, 0.5f, 40.5f, 30.5f }));
    }
    {
        THtmlPaintItem box;
        box.Kind = mpiContainer;
        box.Rect = { 100.5f, 50.25f, 400.75f, 250.5f };
        box.CornerRadius = 6.5f;
        // Gradient, border, background image and nested document each work out coordinates of
        // their own, so one box covers several places where the offset is added.
        box.HasLinearGradient = true;
        box.LinearGradientAngleDeg = 90;
        box.LinearGradientStops = { { 0xFFFF0000, 0 }, { 0xFF0000FF, 1 } };
        box.StrokeColor = 0xFF000000;
        box.StrokeThickness = 1.5f;
        box.PaddingLeft = 10.5f;
        box.PaddingTop = 20.25f;
        box.BackgroundImageKey = "cid:pic@mail";
        box.NestedHtml = "<p style=\"margin:0\">inside <b>bold</b></p>";
        items.emplace_back("container", box);
        // The list holds copies, so changing the box now leaves the entry added before it as it
        // was.
        box.OverflowHidden = true;
        items.emplace_back("clipped container", box);
    }
    {
        THtmlPaintItem table = TwoRowTable();
        table.StrokeColor = 0xFF000000;
        table.StrokeThickness = 1;
        table.StrokeEdges = 15;
        // Shifts the cells by fractions against their rows. Cells and rows then have different
        // coordinates, and a cell painted at its row's position would be noticed.
        for (TRectF& rect : table.MutableTable().CellRects) {
            rect.Left += 0.5f;
            rect.Top += 0.25f;
        }
        items.emplace_back("table", table);
    }

    // The offset of -2990.5 brings the table's second row from 3000 up to 9.5, into the visible
    // area, and -360.25 lifts the "edge" token from 360.5 to 0.25. At 262143.7 neighbouring floats
    // are 1/64 apart, and 1/32 from 262144 on, so sums are rounded and adding in another order can
    // give another number.
    const std::vector<TPointF> offsets { { 0.5f, 0.5f }, { -0.25f, 12.75f }, { 0.0004f, -0.0009f },
        { 0.3f, 0.0001f }, { 1.0f / 3, -100.1f }, { 0.5f, -360.25f }, { 0.5f, -2990.5f }, { 7.1f, 262143.7f } };
    // The first pass paints with culling to the visible area, the second paints everything as for
    // a layer bitmap. The offset has to be right in both.
    for (const bool intoLayerBitmap : { false, true }) {
        viewport.FPaintingLayerBitmap = intoLayerBitmap;
        for (const auto& [name, item] : items) {
            for (const TPointF offset : offsets) {
                SCOPED_TRACE(name + " at " + std::to_string(offset.X) + ", " + std::to_string(offset.Y)
                    + (intoLayerBitmap ? " into a layer bitmap" : ""));
                TRecordingCanvas moved;
                PaintSceneItem(viewport, moved, item, offset);
                TRecordingCanvas copied;
                // The reference: the offset is added to the item's own coordinates first, and the
                // copy is painted without any offset.
                PaintSceneItem(viewport, copied, CopyPaintItemWithOffset(item, offset.X, offset.Y), { 0, 0 });
                // Comparing the whole lists covers the number and order of the calls as well as
                // each coordinate.
                EXPECT_EQ(ExactCalls(moved), ExactCalls(copied));
                EXPECT_EQ(moved.Depth, 0);
            }
        }
    }
}

}
