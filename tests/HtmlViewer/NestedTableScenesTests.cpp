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
#include <vector>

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
    // All deeper than the nesting limit of scenes (40).
    std::vector<TNestedSceneWork> work;
    for (const int levels : { 64, 128, 256 })
        work.push_back(LoadNestedTables(levels));
    for (size_t i = 0; i < work.size(); ++i) {
        EXPECT_GT(work[i].Items, 0u) << i;
        if (i == 0)
            continue;
        const TNestedSceneWork& single = work[i - 1];
        const TNestedSceneWork& twice = work[i];
        // The same levels are laid out whatever lies below the limit (every level was: 105
        // and 170 layouts for 64 and 128 levels) ...
        EXPECT_LE(twice.Layouts, single.Layouts + 4) << single.Layouts << " layouts before doubling";
        // ... and the markup below the limit reaches them as its text, cut once, so the
        // bytes they lay out grow with the mail (they grew 3.1 times per doubling).
        EXPECT_LE(static_cast<double>(twice.LaidOutBytes), 2.2 * static_cast<double>(single.LaidOutBytes))
            << single.LaidOutBytes << " bytes laid out before doubling, " << twice.LaidOutBytes << " after";
    }
}
