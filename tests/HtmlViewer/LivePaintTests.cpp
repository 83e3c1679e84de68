// The viewport's live repaint and scene painting offscreen: a fixture mail painted
// through its paint layers into a bitmap (kept as PNG beside the test's temporary
// files), the loading text, the scroll position's mapping into a destination rect, the
// live paint metrics, and which viewers a repaint request reaches.

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "RecordingCanvas.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

using namespace HtmlViewer;
using HtmlViewerTests::TRecordingCanvas;

namespace {

class ViewportLivePaintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
        ClearSceneCaches();
        ResetImageStore();
    }
    void TearDown() override { SetTextBackend(nullptr); }
};

class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* AEvent) override
    {
        if (AEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

THtmlPaintItem LiveBox(TRectF ARect, TAlphaColor AColor)
{
    THtmlPaintItem item;
    item.Kind = mpiContainer;
    item.Rect = ARect;
    item.FillColor = AColor;
    return item;
}

// A painted cell measures its nested HTML again outside the layout's build scope; that
// measure uses the painted viewport's styles and CSS width, as the layout did, and so
// finds the nested scene the layout built instead of building another one.
TEST_F(ViewportLivePaintTest, PaintTimeCellMeasureFindsTheLayoutsNestedScene)
{
    const std::string html = "<html><head><style>.gap{padding-top:30px}</style></head><body>"
                             "<table width=\"100%\"><tr><td><div class=\"gap\">cell text</div></td></tr></table>"
                             "</body></html>";
    THtmlViewerViewport viewport;
    viewport.resize(624, 900);
    viewport.FCaptureSnapshotMode = true;
    viewport.LoadPreparedHtml(html, *BuildHtmlLayoutCached(html, 600));
    ASSERT_FALSE(viewport.FEmbeddedStylesText.empty());
    const std::string nested = "<div class=\"gap\">nested text</div>";
    float measured = 0;
    {
        TSceneBuildContextScope scope;
        scope.Context().ActiveViewport = &viewport;
        scope.Context().EmbeddedStylesText = viewport.FEmbeddedStylesText;
        measured = MeasureNestedHtmlHeight(nested, 300, &viewport);
    }
    const size_t built = NestedSceneCacheCount();
    ASSERT_GT(measured, 30);
    const std::shared_ptr<IHtmlTableCellRenderContext> paint = CreateTableCellRenderContext(&viewport);
    ASSERT_TRUE(paint);
    EXPECT_FLOAT_EQ(paint->MeasureNestedHtmlLayoutHeight(nested, 300), measured);
    EXPECT_EQ(NestedSceneCacheCount(), built);
}

TEST_F(ViewportLivePaintTest, FixtureMailIsPaintedThroughItsLayers)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/scene/layered-mail.html", std::ios::binary);
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();
    const std::string html = text.str();
    THtmlViewerViewport viewport;
    viewport.resize(624, 900);
    // A snapshot paints the whole scene at once, without the deferred first paint.
    viewport.FCaptureSnapshotMode = true;
    viewport.LoadPreparedHtml(html, *BuildHtmlLayoutCached(html, 600));
    ASSERT_FALSE(viewport.FItems.empty());
    ASSERT_FALSE(viewport.FPaintLayers.empty());
    EXPECT_FALSE(viewport.FLastPaintLayersTrace.empty());

    THtmlBitmap target = THtmlBitmap::CreateSurface(600, 900);
    {
        std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(target);
        viewport.PaintSceneToCanvas(canvas.get(), { 0, 0, 600, 900 });
    }
    const std::string png = ::testing::TempDir() + "velmora-layered-mail-scene.png";
    EXPECT_TRUE(target.SavePng(png));
    std::cout << "scene painted to " << png << '\n';
    // The mail's coloured boxes show on the white page: the header at full colour, the
    // half-transparent red box blended with white.
    int coloured = 0;
    for (int y = 0; y < 900; y += 4) {
        for (int x = 0; x < 600; x += 4)
            coloured += target.Pixel(x, y) != 0xFFFFFFFF;
    }
    EXPECT_GT(coloured, 1000);
    EXPECT_EQ(target.Pixel(300, 40), 0xFF1F4E79u);
    const TAlphaColor blended = target.Pixel(300, 272);
    EXPECT_NEAR(static_cast<int>((blended >> 16) & 0xFF), (0xC0 + 0xFF) / 2, 2);
    EXPECT_NEAR(static_cast<int>(blended & 0xFF), (0x2B + 0xFF) / 2, 2);
    // Outside the rounded corner of the second box the page stays white.
    EXPECT_EQ(target.Pixel(21, 97), 0xFFFFFFFFu);
    // Cached layers are clean after the paint.
    for (const THtmlPaintLayer& layer : viewport.FPaintLayers) {
        if (layer.ParentLayerIndex < 0 && !layer.Bitmap.IsNull()) {
            EXPECT_FALSE(layer.Dirty);
        }
    }
}

// A capture paints a long mail's layer bitmap only in the rows a composite shows, adding
// rows as other parts are shown. Each screen must come out as it does from a bitmap whose
// rows were all painted at once: boxes that cross the edge of a painted run, runs grown
// upwards and downwards, and a screen at the bottom of the document.
TEST_F(ViewportLivePaintTest, CaptureScreensPaintedRowByRowMatchAWholeLayerPaint)
{
    std::string html = "<html><body style=\"margin:0\"><table width=\"100%\"><tr><td>";
    const char* colours[] = { "#1f4e79", "#c02b2b", "#2b8a3e", "#e0a800" };
    for (int i = 0; i < 40; ++i)
        html += std::string("<div style=\"background:") + colours[i % 4] + ";height:" + std::to_string(50 + i % 7 * 9)
            + "px;margin:3px 0 5px " + std::to_string(i % 5 * 7) + "px\">row " + std::to_string(i) + "</div>";
    html += "</td></tr></table></body></html>";
    constexpr int Width = 600, Height = 400;
    auto load = [&](THtmlViewerViewport& AViewport) {
        AViewport.resize(Width + 24, Height);
        AViewport.FCaptureSnapshotMode = true;
        AViewport.LoadPreparedHtml(html, *BuildHtmlLayoutCached(html, Width));
        // Shown, so that the scroll bar takes the document's range.
        AViewport.show();
        QApplication::processEvents();
    };
    auto screen = [](THtmlViewerViewport& AViewport, int AScroll, int AHeight) {
        AViewport.verticalScrollBar()->setValue(AScroll);
        THtmlBitmap image = THtmlBitmap::CreateSurface(Width, AHeight);
        image.Fill(0xFFFFFFFF);
        const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(image);
        AViewport.PaintSceneToCanvas(canvas.get(), { 0, 0, static_cast<float>(Width), static_cast<float>(AHeight) });
        return image;
    };
    auto sameScreen = [](const THtmlBitmap& A, const THtmlBitmap& B) {
        for (int y = 0; y < A.Height(); ++y)
            for (int x = 0; x < A.Width(); ++x)
                if (A.Pixel(x, y) != B.Pixel(x, y))
                    return testing::AssertionFailure() << "pixel " << x << "," << y;
        return testing::AssertionSuccess();
    };

    THtmlViewerViewport whole;
    load(whole);
    ASSERT_GT(whole.GetDocumentHeight(), 4 * Height);
    // One composite over the whole document paints every row of the layer.
    screen(whole, 0, static_cast<int>(whole.GetDocumentHeight()));
    const int bottom = whole.verticalScrollBar()->maximum();
    ASSERT_GT(bottom, 3 * Height);

    THtmlViewerViewport rows;
    load(rows);
    // Showing painted the rows of the first screen; marked for repainting, the layer starts
    // its run again where the next screen is, so that the screens after it grow the run
    // upwards as well as downwards.
    for (THtmlPaintLayer& layer : rows.FPaintLayers)
        layer.Dirty = true;
    // Into the middle first, then a run grown upwards twice, one grown down to the
    // bottom over a gap, and a screen inside what is painted.
    for (const int scroll : { 1000, 770, 0, bottom, 1330 }) {
        SCOPED_TRACE("scroll " + std::to_string(scroll));
        const THtmlBitmap expected = screen(whole, scroll, Height);
        EXPECT_TRUE(sameScreen(screen(rows, scroll, Height), expected));
        if (scroll == 1000) {
            // The run starts at this screen, not at the top of the layer.
            for (const THtmlPaintLayer& layer : rows.FPaintLayers)
                if (!layer.Bitmap.IsNull() && layer.Bitmap.Height() > 2 * Height) {
                    EXPECT_GT(layer.BitmapPaintedTop, 0);
                }
        }
    }
    // The first screen painted only the rows around it.
    THtmlViewerViewport first;
    load(first);
    screen(first, 0, Height);
    bool deferred = false;
    for (const THtmlPaintLayer& layer : first.FPaintLayers)
        deferred = deferred || (!layer.Bitmap.IsNull() && layer.BitmapPaintedBottom < layer.Bitmap.Height());
    EXPECT_TRUE(deferred);
}

TEST_F(ViewportLivePaintTest, LoadingTextPaintsOnlyBackgroundAndText)
{
    THtmlViewerViewport viewport;
    viewport.FItems = { LiveBox({ 0, 0, 100, 100 }, 0xFFFF0000) };
    viewport.FLoadingText = "Nachricht wird dargestellt ...";
    viewport.FDocumentBackgroundColor = 0xFFEEEEEE;
    TRecordingCanvas canvas;
    viewport.PaintSceneToCanvas(&canvas, { 5, 5, 305, 205 });
    ASSERT_EQ(canvas.Calls.size(), 2u);
    EXPECT_EQ(canvas.Calls[0].Kind, "rect");
    EXPECT_EQ(canvas.Calls[0].Color, 0xFFEEEEEEu);
    EXPECT_EQ(canvas.Calls[1].Kind, "text");
    EXPECT_EQ(canvas.Calls[1].Text, "Nachricht wird dargestellt ...");
    EXPECT_EQ(canvas.Calls[1].Color, 0xFF5C6670u);
    EXPECT_EQ(canvas.Calls[1].Rect, (TRectF { 5, 5, 305, 205 }));
    viewport.PaintSceneToCanvas(nullptr, { 0, 0, 10, 10 });
}

TEST_F(ViewportLivePaintTest, ScrolledDocumentLandsInTheDestinationRect)
{
    THtmlViewerViewport viewport;
    viewport.resize(224, 200);
    viewport.Canvas()->resize(200, 2000);
    viewport.show();
    QApplication::processEvents();
    viewport.verticalScrollBar()->setValue(500);
    ASSERT_EQ(viewport.verticalScrollBar()->value(), 500);
    viewport.FHtml = "<p>x</p>";
    viewport.FItems = { LiveBox({ 0, 500, 100, 550 }, 0xFF00FF00), LiveBox({ 0, 1500, 100, 1550 }, 0xFF0000FF) };
    BuildPaintLayers(viewport, false);
    TRecordingCanvas canvas;
    viewport.PaintSceneToCanvas(&canvas, { 10, 20, 210, 220 });
    // Document y = 500 at canvas y = 20; the box far below is not touched.
    const auto bitmaps = canvas.Of("bitmap");
    ASSERT_EQ(bitmaps.size(), 1u);
    EXPECT_EQ(bitmaps[0].Rect, (TRectF { 10, 20, 110, 70 }));
    ASSERT_FALSE(canvas.Of("clip").empty());
    EXPECT_EQ(canvas.Of("clip")[0].Rect, (TRectF { 10, 20, 210, 220 }));
    EXPECT_TRUE(viewport.FPaintLayers[1].Bitmap.IsNull());
    EXPECT_EQ(canvas.Depth, 0);
}

TEST_F(ViewportLivePaintTest, LivePaintMetricsAddUp)
{
    THtmlViewerViewport viewport;
    viewport.RecordLivePaint(5000);
    viewport.ResetLivePaintMetrics();
    EXPECT_EQ(viewport.FLivePaintCount, 0);
    const int64_t before = THtmlViewerViewport::LivePaintStopwatchTicks();
    const int64_t perUs = THtmlViewerViewport::LivePaintStopwatchFrequency() / 1000000;
    for (int64_t us : { 1, 2, 4 })
        viewport.RecordLivePaint(us * perUs);
    EXPECT_EQ(viewport.FLivePaintCount, 3);
    EXPECT_EQ(viewport.FLivePaintTotalUs, 7);
    EXPECT_EQ(viewport.FLastLivePaintElapsedUs, 4);
    EXPECT_GE(viewport.FLastLivePaintCompletedTicks, before);
    // Half a microsecond rounds to the nearest whole one.
    viewport.RecordLivePaint(perUs * 3 / 2);
    EXPECT_EQ(viewport.FLastLivePaintElapsedUs, 2);
}

TEST_F(ViewportLivePaintTest, RepaintRequestsReachVisibleDocumentsOnly)
{
    QWidget window;
    window.resize(700, 500);
    auto* shown = new THtmlViewerViewport(&window);
    shown->setGeometry(0, 0, 300, 400);
    shown->FHtml = "<p>shown</p>";
    auto* empty = new THtmlViewerViewport(&window);
    empty->setGeometry(350, 0, 300, 400);
    QWidget hiddenWindow;
    auto* hidden = new THtmlViewerViewport(&hiddenWindow);
    hidden->FHtml = "<p>hidden</p>";
    window.show();
    QApplication::processEvents();

    TPaintCounter shownPaints, emptyPaints, hiddenPaints;
    shown->Canvas()->installEventFilter(&shownPaints);
    empty->Canvas()->installEventFilter(&emptyPaints);
    hidden->Canvas()->installEventFilter(&hiddenPaints);
    THtmlViewerViewport::RepaintLiveViewers();
    QApplication::processEvents();
    EXPECT_GE(shownPaints.Paints, 1);
    EXPECT_EQ(emptyPaints.Paints, 0);
    EXPECT_EQ(hiddenPaints.Paints, 0);

    // Suspended live repaints stop RepaintCanvas, not RequestLiveCanvasRepaint.
    shown->FSuspendLiveCanvasRepaint = true;
    shownPaints.Paints = 0;
    shown->RepaintCanvas();
    QApplication::processEvents();
    EXPECT_EQ(shownPaints.Paints, 0);
    shown->RequestLiveCanvasRepaint();
    QApplication::processEvents();
    EXPECT_GE(shownPaints.Paints, 1);
}

}
