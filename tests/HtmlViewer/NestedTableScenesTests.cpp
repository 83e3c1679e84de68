// Tables nested in each other's only cell, through the viewport's scene build: the
// widths that the table solve asks of each cell's HTML are measured once per level down
// to the nesting limit of scenes, past which the plain fallback document is measured as
// it is shown, so the work grows with the mail and not with its square.

#include <gtest/gtest.h>

#include <QApplication>

#include "ViewerWidgetTestSupport.h"
#include "WidgetTestApplication.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <string>

using namespace HtmlViewer;

namespace {

class ViewportNestedTablesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { HtmlViewerTests::StartWidgetTestApplication(); }
    void SetUp() override
    {
        if (!HtmlViewerTests::WidgetTestApplicationRunning())
            GTEST_SKIP() << "a GUI application without widgets runs in this process";
        SetTextBackend(CreateFakeTextBackend());
    }
    void TearDown() override { SetTextBackend(nullptr); }
};

std::string NestedTablesMail(int ALevels)
{
    std::string html = "<html><body>";
    for (int i = 0; i < ALevels; ++i)
        html += "<table><tr><td>x";
    for (int i = 0; i < ALevels; ++i)
        html += "</td></tr></table>";
    return html + "</body></html>";
}

struct TNestedSceneWork {
    uint64_t Layouts = 0;
    uint64_t LaidOutBytes = 0;
    size_t Items = 0;
};

TNestedSceneWork LoadNestedTables(int ALevels)
{
    ClearSceneCaches();
    ClearMeasureCache();
    ClearLayoutCache();
    const std::string html = NestedTablesMail(ALevels);
    const TLayoutWorkCounters before = LayoutWorkCounters();
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.LoadPreparedHtml(html, *BuildHtmlLayoutCached(html, 600));
    // A mail this deep is shown by a fast pass first; the exact scene follows on the queue.
    EXPECT_TRUE(HtmlViewerTests::ProcessEventsUntil([&] {
        return !viewport.FDeferredRefineQueued && !viewport.FDeferredExactRefineQueued
            && !viewport.FSceneUsesDeferredContentPlaceholders;
    }));
    const TLayoutWorkCounters after = LayoutWorkCounters();
    return { after.Builds - before.Builds, after.BuiltBytes - before.BuiltBytes, viewport.FItems.size() };
}

}

TEST_F(ViewportNestedTablesTest, SceneWorkGrowsLinearlyWithTheDepth)
{
    // Both deeper than the nesting limit of scenes (40).
    const TNestedSceneWork single = LoadNestedTables(64);
    const TNestedSceneWork twice = LoadNestedTables(128);
    EXPECT_GT(single.Items, 0u);
    EXPECT_GT(twice.Items, 0u);
    // The same levels are laid out whatever lies below the limit (every level was, 105 and
    // 170 layouts) ...
    EXPECT_LE(twice.Layouts, single.Layouts + 4) << single.Layouts << " layouts of 64 levels";
    // ... each with the HTML nested in it, so the bytes grow with the mail: the forty
    // levels above the limit hold 1,740 and 4,300 levels' worth of markup here, a ratio
    // that falls towards 2 as the mail grows (it was 3.1).
    EXPECT_LE(static_cast<double>(twice.LaidOutBytes), 2.4 * static_cast<double>(single.LaidOutBytes))
        << single.LaidOutBytes << " bytes laid out for 64 levels, " << twice.LaidOutBytes << " for 128";
}
