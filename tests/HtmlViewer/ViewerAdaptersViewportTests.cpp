// The viewer adapters with a viewport (offscreen widgets): visibility around the
// scrolled-in area and while a layer bitmap is painted, remote-image consent, cell height
// keys of a fast layout pass, cell heights measured with a cached bitmap, and the probes
// of nested HTML.

#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>

#include "WidgetTestApplication.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerAdapters.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <cstdlib>

using namespace HtmlViewer;

namespace {

class ViewerAdaptersViewport : public ::testing::Test {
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
    void TearDown() override
    {
        ResetImageStore();
        SetTextBackend(nullptr);
    }
};

TEST_F(ViewerAdaptersViewport, VisibleAreaReachesTwoHundredPixelsBelowTheView)
{
    THtmlViewerViewport viewport;
    viewport.resize(400, 300);
    viewport.Canvas()->setMinimumHeight(4000);
    viewport.Canvas()->resize(376, 4000);
    viewport.verticalScrollBar()->setValue(500);
    const auto context = CreateTableCellRenderContext(&viewport);
    const float bottom = static_cast<float>(viewport.verticalScrollBar()->value() + viewport.viewport()->height());
    EXPECT_TRUE(context->IsRectVisible({ 0, bottom + 199, 10, bottom + 220 }));
    EXPECT_FALSE(context->IsRectVisible({ 0, bottom + 201, 10, bottom + 220 }));
    // A rect that only touches the edge is not visible.
    EXPECT_FALSE(context->IsRectVisible({ 0, bottom + 200, 10, bottom + 220 }));
    // A layer bitmap takes everything of its layer.
    viewport.FPaintingLayerBitmap = true;
    EXPECT_TRUE(context->IsRectVisible({ 0, bottom + 5000, 10, bottom + 5010 }));
    viewport.FPaintingLayerBitmap = false;
    // The paint-visible override replaces the scrolled area, without a margin.
    viewport.FHasPaintVisibleRectOverride = true;
    viewport.FPaintVisibleRectOverride = { 0, 0, 100, 100 };
    EXPECT_TRUE(CreateTextPaintItemDrawContext(&viewport)->IsRectVisible({ 50, 50, 60, 60 }));
    EXPECT_FALSE(CreateTextPaintItemDrawContext(&viewport)->IsRectVisible({ 50, 150, 60, 160 }));
}

TEST_F(ViewerAdaptersViewport, RemoteImagesFollowTheViewportsConsent)
{
    THtmlViewerViewport viewport;
    const auto row = CreateTableRowPaintContext(&viewport);
    EXPECT_FALSE(row->AllowRemoteImages());
    viewport.FAllowRemoteImages = true;
    EXPECT_TRUE(row->AllowRemoteImages());
    EXPECT_TRUE(CreateTableCellRenderContext(&viewport)->AllowRemoteImages());
    EXPECT_FALSE(CreateTableCellRenderContext(nullptr)->AllowRemoteImages());
}

TEST_F(ViewerAdaptersViewport, FastPassHeightsAreKeptApart)
{
    THtmlViewerViewport viewport;
    THtmlLayoutCell cell;
    cell.Text = "cell";
    TSceneBuildContextScope scope;
    scope.Context().ActiveViewport = &viewport;
    const std::string exact = GetViewerTableCellFlowContext()->MakeCellHeightKey(cell, 120);
    viewport.FFastLayoutPassActive = true;
    const std::string fast = GetViewerTableCellFlowContext()->MakeCellHeightKey(cell, 120);
    EXPECT_NE(fast, exact);
    EXPECT_EQ(fast, exact + "|deferred=1");
}

TEST_F(ViewerAdaptersViewport, CellHeightsUseTheBitmapOnceCached)
{
    THtmlViewerViewport viewport;
    THtmlLayoutCell cell;
    cell.ImageUrl = "data:image/png;base64,cached";
    TViewerTableCellHeightMeasure withViewer(&viewport);
    TMeasuredTableCellHeightMeasure measured;
    const float before = withViewer.MeasureCellHeight(cell, 300);
    EXPECT_EQ(measured.MeasureCellHeight(cell, 300), before);
    THtmlBitmap bitmap = THtmlBitmap::Create(300, 150);
    ASSERT_TRUE(AdmitImageBitmap(cell.ImageUrl, bitmap, { 300, 150 }, true));
    EXPECT_FLOAT_EQ(withViewer.MeasureCellHeight(cell, 300), 150);
    // Without a viewport the cache is not consulted: the image keys carry the image
    // generation, so the measurement is new but follows the same unloaded rule.
    THtmlLayoutCell other = cell;
    other.ImageUrl = "data:image/png;base64,other";
    EXPECT_EQ(measured.MeasureCellHeight(other, 300), before);
}

TEST_F(ViewerAdaptersViewport, NestedHtmlProbesComeFromItsScene)
{
    THtmlViewerViewport viewport;
    const auto context = CreateTableCellRenderContext(&viewport);
    THtmlSceneProbes text;
    THtmlSceneProbes images;
    context->CollectNestedSceneProbes("<p>hello probe</p>", { 10, 20, 310, 220 }, text, images, 0);
    ASSERT_FALSE(text.empty());
    EXPECT_GE(text.front().Rect.Left, 10);
    EXPECT_GE(text.front().Rect.Top, 20);
    text.clear();
    context->CollectNestedSceneProbes("  ", { 10, 20, 310, 220 }, text, images, 0);
    context->CollectNestedSceneProbes("<p>x</p>", { 10, 20, 10, 220 }, text, images, 0);
    EXPECT_TRUE(text.empty());
}

}
