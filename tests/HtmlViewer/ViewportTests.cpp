// The viewport widget offscreen: the state after creation, the document viewport width
// and canvas sizes, editable mode, the live-viewer list, and a prepared document that
// reaches the scene through the viewport's scene build and the document scene cache,
// which the viewport never edits.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "TestPeers.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <QBuffer>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include "TestDeadline.h"

using namespace HtmlViewer;

namespace {

class ViewportTest : public ::testing::Test {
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

TEST_F(ViewportTest, CreatedEmptyWithTimersStoppedAndCanvas40High)
{
    THtmlViewerViewport viewport;
    EXPECT_TRUE(viewport.FDocumentPreloadsCompleted);
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpIdle);
    EXPECT_EQ(viewport.FDocumentBackgroundColor, 0xFFFFFFFFu);
    EXPECT_EQ(viewport.FSelection.Anchor.TokenIndex, -1);
    EXPECT_EQ(viewport.FSelection.Active.TokenIndex, -1);
    EXPECT_FALSE(viewport.FAllowRemoteImages);
    ASSERT_NE(viewport.Canvas(), nullptr);
    EXPECT_EQ(viewport.Canvas()->height(), 40);
    for (QTimer* timer : { viewport.ResizeLayoutTimer(), viewport.ImageLayoutRefreshTimer(),
             viewport.DeferredExactRefineTimer(), viewport.CaretBlinkTimer() })
        EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(viewport.ResizeLayoutTimer()->interval(), 32);
    EXPECT_EQ(viewport.ImageLayoutRefreshTimer()->interval(), 48);
    EXPECT_EQ(viewport.DeferredExactRefineTimer()->interval(), 75);
    EXPECT_EQ(viewport.CaretBlinkTimer()->interval(), 530);
    EXPECT_FALSE(viewport.SelectPopup()->isVisible());
}

TEST_F(ViewportTest, NarrowViewportLaysOutAt120)
{
    THtmlViewerViewport viewport;
    viewport.resize(100, 300);
    EXPECT_FLOAT_EQ(viewport.GetDocumentViewportWidth(), 120);
    viewport.LoadPreparedHtml("<p>x</p>", *BuildHtmlLayoutCached("<p>x</p>", 120));
    EXPECT_EQ(viewport.Canvas()->width(), 120);
    viewport.resize(624, 300);
    EXPECT_FLOAT_EQ(viewport.GetDocumentViewportWidth(), 600);
}

TEST_F(ViewportTest, EditableModeGrowsTheCanvasToTheInnerHeight)
{
    THtmlViewerViewport viewport;
    viewport.resize(400, 300);
    EXPECT_FLOAT_EQ(viewport.GetCanvasContentHeight(10), 10);
    viewport.SetEditable(true);
    EXPECT_EQ(viewport.Canvas()->height(), 300 - 24);
    EXPECT_FLOAT_EQ(viewport.GetCanvasContentHeight(10), 276);
    viewport.SetEditable(false);
    EXPECT_EQ(viewport.Canvas()->height(), 276);
}

TEST_F(ViewportTest, DestroyedViewportLeavesTheLiveViewerList)
{
    auto* viewport = new THtmlViewerViewport;
    THtmlViewerViewport other;
    EXPECT_TRUE(viewport->IsLiveViewer());
    EXPECT_EQ(THtmlViewerViewport::LiveViewers().size(), 2u);
    const THtmlViewerViewport* gone = viewport;
    delete viewport;
    EXPECT_FALSE(THtmlViewerViewport::IsLiveViewer(gone));
    const auto live = THtmlViewerViewport::LiveViewers();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(live[0], &other);
}

TEST_F(ViewportTest, DestroyReleasesTheRemoteImageDemand)
{
    {
        THtmlViewerViewport viewport;
        AddRemoteImageDemand("https://example.invalid/a.png");
        viewport.FRemoteImageDemandKeys["https://example.invalid/a.png"] = 1;
        EXPECT_EQ(GetRemoteImageDemand("https://example.invalid/a.png"), 1);
    }
    EXPECT_EQ(GetRemoteImageDemand("https://example.invalid/a.png"), 0);
}

TEST_F(ViewportTest, PreparedDocumentIsBuiltThroughTheSceneCache)
{
    const std::string html = "<body style=\"margin:0\"><p>first</p><p>second</p></body>";
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    const auto blocks = BuildHtmlLayoutCached(html, 600);
    viewport.LoadPreparedHtml(html, *blocks);
    ASSERT_EQ(viewport.FItems.size(), 2u);
    EXPECT_EQ(viewport.FDocumentGeneration, 1);
    EXPECT_EQ(viewport.Canvas()->width(), 600);
    EXPECT_GE(viewport.Canvas()->height(), static_cast<int>(viewport.FItems[1].Rect.Bottom));
    const std::string key = viewport.FLastSceneKey;
    ASSERT_TRUE(HasDocumentScene(key));

    // Editing the viewport's items leaves the cached scene as it was stored.
    viewport.FItems[0].Rect.Top += 500;
    viewport.FItems[0].Text = "patched";
    const THtmlSharedSceneEntry cached = LookupDocumentScene(key);
    ASSERT_TRUE(cached);
    EXPECT_NE(cached->Items[0].Rect.Top, viewport.FItems[0].Rect.Top);
    EXPECT_TRUE(cached->Items[0].Text.empty());

    // A second viewport of the same document and width takes the cached scene.
    THtmlViewerViewport second;
    second.resize(624, 400);
    second.LoadPreparedHtml(html, *blocks);
    EXPECT_EQ(second.FLastSceneKey, key);
    ASSERT_EQ(second.FItems.size(), 2u);
    EXPECT_EQ(second.FItems[0].Rect, cached->Items[0].Rect);
}

TEST_F(ViewportTest, RequestedRemoteImageIsLoadedByTheLoaderThreads)
{
    using namespace Velmora::Infrastructure::Testing;
    TTempFolder folder;
    const std::string root = folder.File("www");
    std::filesystem::create_directories(root);
    QImage image(30, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    WriteFile(root + "/a.png", png.toStdString());
    const uint16_t port = FreeLoopbackPort();
    TPeerProcess server({ "/usr/bin/python3", "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                            root },
        folder.File("server.log"));
    ASSERT_TRUE(server.WaitForPort(port));
    std::vector<std::string> refreshed;
    SetLoadedImagesHandler([&](const std::vector<std::string>& AKeys) { refreshed = AKeys; });
    StartImageLoaderThreads();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/a.png";
    {
        THtmlViewerViewport viewport;
        viewport.FAllowRemoteImages = true;
        ASSERT_TRUE(RequestImageLoad(viewport, url));
        EXPECT_FALSE(RequestImageLoad(viewport, url)); // pending: not queued twice
        EXPECT_EQ(GetRemoteImageDemand(url), 1);
        // Waits for the loader and the queued main-thread refresh.
        Velmora::TestWait::WaitUntil("the loaded image's refresh", [&] { return !refreshed.empty(); }, [] {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
        ASSERT_EQ(refreshed, (std::vector<std::string> { url }));
        THtmlBitmap bitmap;
        ASSERT_TRUE(TryGetCachedImageBitmap(url, bitmap));
        EXPECT_EQ(bitmap.Width(), 30);
        EXPECT_EQ(GetPendingImageLoadCount(), 0);
        // A failing key goes into back-off and is not queued again.
        const std::string missing = "http://127.0.0.1:" + std::to_string(port) + "/missing.png";
        ASSERT_TRUE(RequestImageLoad(viewport, missing));
        Velmora::TestWait::WaitUntil("the failing load to end", [] { return GetPendingImageLoadCount() == 0; });
        EXPECT_FALSE(RequestImageLoad(viewport, missing));
    }
    StopImageLoaderThreads();
    EXPECT_FALSE(ImageLoaderThreadsRunning());
    SetLoadedImagesHandler(nullptr);
}

// The same HTML without a doctype is laid out in quirks mode by the viewer and in
// standards mode by a viewer that says so (the editor's): each builds its own scene and
// never takes the other's from the cache. The line of an image alone is as tall as the
// image in quirks mode and taller in standards mode, where the font's strut counts.
TEST_F(ViewportTest, AViewerOfAnotherModeBuildsItsOwnSceneOfTheSameHtml)
{
    const std::string html = "<body style=\"margin:0\"><div><img src=\"x.png\" width=\"10\" height=\"30\"></div><p>after</p></body>";
    // The top of the word "after".
    const auto afterTop = [&](THtmlViewerViewport& AViewport) {
        for (const THtmlPaintItem& item : AViewport.FItems)
            for (const THtmlTextLayoutToken& token : item.TextTokens)
                if (token.Text == "after")
                    return token.Rect.Top;
        return -1.0f;
    };
    float tops[2][2] = {};
    for (const bool standardsFirst : { false, true }) {
        ClearSceneCaches();
        for (int i = 0; i < 2; ++i) {
            const bool standards = (i == 0) == standardsFirst;
            THtmlViewerViewport viewport;
            viewport.FDoctypelessMode = standards ? hdmNoQuirks : hdmQuirks;
            viewport.resize(624, 400);
            viewport.LoadHtml(html);
            tops[standardsFirst][standards] = afterTop(viewport);
        }
    }
    EXPECT_GT(tops[0][0], 0.0f);
    EXPECT_GT(tops[0][1], tops[0][0]) << "the standards line is taller than the quirks one";
    EXPECT_EQ(tops[1][0], tops[0][0]) << "quirks after standards";
    EXPECT_EQ(tops[1][1], tops[0][1]) << "standards after quirks";
}

TEST_F(ViewportTest, WorkerWarmUpIsHitByTheViewportBuild)
{
    const std::string html = "<body style=\"margin:0\"><p>warm</p><p>scene</p></body>";
    const auto blocks = BuildHtmlLayoutCached(html, 600);
    bool warmed = false;
    std::thread worker([&] { warmed = WarmSceneCache(html, *blocks, {}, 600, false); });
    worker.join();
    ASSERT_TRUE(warmed);
    const std::string key = BuildSceneCacheKey(html, 600, false, 0, false);
    const THtmlSharedSceneEntry warm = LookupDocumentScene(key);
    ASSERT_TRUE(warm);
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.LoadPreparedHtml(html, *blocks);
    EXPECT_EQ(viewport.FLastSceneKey, key);
    // The viewport took the warmed entry: the same object is still cached.
    EXPECT_EQ(LookupDocumentScene(key), warm);
    ASSERT_EQ(viewport.FItems.size(), warm->Items.size());
}

}

// A mail wider than the pane (a table of fixed width) scrolls sideways: the canvas takes
// the table's width, the horizontal bar shows, and the arrow keys and the wheel move it;
// a mail that fits keeps the bar hidden and the canvas at the document width.
TEST_F(ViewportTest, WideContentScrollsHorizontallyWithKeysAndWheel)
{
    const std::string wide = "<body style=\"margin:0\"><table width=\"900\" cellpadding=\"0\" cellspacing=\"0\"><tr>"
                             "<td width=\"450\">left</td><td width=\"450\" align=\"right\">right end</td></tr></table></body>";
    const std::string narrow = "<body style=\"margin:0\"><p>fits</p></body>";
    THtmlViewerViewport viewport;
    viewport.resize(424, 300);
    viewport.show();
    viewport.LoadPreparedHtml(narrow, *BuildHtmlLayoutCached(narrow, 400));
    EXPECT_EQ(viewport.Canvas()->width(), 400);
    EXPECT_EQ(viewport.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    viewport.LoadPreparedHtml(wide, *BuildHtmlLayoutCached(wide, 400));
    EXPECT_GE(viewport.Canvas()->width(), 900);
    EXPECT_EQ(viewport.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    QScrollBar* bar = viewport.horizontalScrollBar();
    QApplication::processEvents();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GE(bar->maximum(), 900 - viewport.viewport()->width());
    EXPECT_EQ(bar->value(), 0);

    // The canvas leaves Right and End to the scroll area.
    viewport.Canvas()->setFocus();
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(viewport.Canvas(), &right);
    const int afterKey = bar->value();
    EXPECT_GT(afterKey, 0);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(viewport.Canvas(), &left);
    EXPECT_LT(bar->value(), afterKey);

    // A sideways wheel turn, and Shift with the ordinary wheel, scroll sideways.
    bar->setValue(0);
    const QPointF at(20, 20);
    QWheelEvent sideways(at, viewport.viewport()->mapToGlobal(at), QPoint(), QPoint(-120, 0), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport.viewport(), &sideways);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);
    QWheelEvent shifted(at, viewport.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
        Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport.viewport(), &shifted);
    EXPECT_GT(bar->value(), 0);

    // Back to a mail that fits: no bar, nothing to scroll.
    viewport.LoadPreparedHtml(narrow, *BuildHtmlLayoutCached(narrow, 400));
    EXPECT_EQ(viewport.Canvas()->width(), 400);
    EXPECT_EQ(viewport.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}
