// The preparation's warm-up of the nested layouts of a long mail's top-level containers:
// the scene pass finds them laid out and builds the same items, a failing helper leaves
// the layouts to the pass, and a preparation that raises while the helper builds waits
// for it before it returns.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Core/Exceptions.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/PrepareOptions.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Viewport/NestedScenePrebuild.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneItemsDump.h"
#include "TextTestSupport.h"

using namespace HtmlViewer;

namespace {

constexpr float Width = 600;

// A newsletter of ASections sections, each a centred box around a table (a container
// whose nested scene the scene pass asks for), each with text of its own so that no two
// nested layouts are the same; longer than the warm-up's minimum.
std::string Newsletter(int ASections)
{
    std::string html = "<html><head><style>.lead{font-size:15px}</style></head><body>";
    for (int i = 0; i < ASections; ++i) {
        const std::string n = std::to_string(i);
        html += "<div style=\"margin:0 auto;max-width:560px;background:#f4f4f4\"><table width=\"100%\"><tr><td "
                "style=\"padding:10px 25px\"><p class=\"lead\" style=\"margin:8px 0\">Article "
            + n + " with words enough to wrap in a column of the mail</p><table><tr><td>Read article " + n
            + "</td></tr></table></td></tr></table></div>";
    }
    return html + "</body></html>";
}

int CountContainers(const THtmlLayoutBlocks& ABlocks)
{
    int containers = 0;
    for (const auto& block : ABlocks)
        containers += block.Kind == mlbContainer ? 1 : 0;
    return containers;
}

void ClearAllCaches()
{
    ClearPreparedDocumentCache();
    ClearLayoutCache();
    ClearSceneCaches();
}

// The exact scene of a prepared document as the viewport builds it (its styles and width
// in the context), dumped; ABuilds gets the layouts the scene built.
std::string SceneOf(const THtmlPreparedDocument& ADocument, uint64_t& ABuilds)
{
    const uint64_t before = LayoutWorkCounters().Builds;
    TSceneBuildContextScope scope;
    scope.Context().EmbeddedStylesText = ExtractEmbeddedStyleElements(ADocument.PreparedHtml);
    scope.Context().CssViewportWidth = Width;
    const THtmlLayoutKernel kernel = BuildLayoutKernel(ADocument.Blocks.Get(), Width);
    std::vector<THtmlPaintItem> items;
    const float height = BuildSceneItems(ADocument.Blocks.Get(), Width, true, nullptr, kernel, items);
    ABuilds = LayoutWorkCounters().Builds - before;
    return DumpSceneItemsJson(items, height);
}

void FailEveryBuild(const std::string&) { throw Velmora::Core::Exception("warm-up fault"); }

class NestedLayoutWarmupTest : public HtmlViewerTests::FakeTextBackendTest {
protected:
    void SetUp() override
    {
        FakeTextBackendTest::SetUp();
        ClearAllCaches();
    }
    void TearDown() override
    {
        SetNestedLayoutWarmupFault(nullptr);
        SetPreparationLayoutBlocksFault(nullptr);
        ClearAllCaches();
        FakeTextBackendTest::TearDown();
    }
};

// A helper whose every build raises takes one container and stops: the pass lays out
// every container itself. With a working helper, the scene builds exactly as many
// layouts fewer as the helper made (each warm layout has the key the nested scene asks
// for), and the same items.
TEST_F(NestedLayoutWarmupTest, ScenePassFindsTheContainersLaidOutAndBuildsTheSameItems)
{
    if (NestedScenePrebuildHelpers() == 0)
        GTEST_SKIP() << "one processor: no warm-up";
    const std::string html = Newsletter(120);
    ASSERT_GE(html.size(), NestedLayoutWarmupMinBytes);
    const THtmlViewerPrepareOptions options = DefaultHtmlViewerPrepareOptions(Width);

    SetNestedLayoutWarmupFault(FailEveryBuild);
    const TNestedLayoutWarmupCounters failedBefore = NestedLayoutWarmupCounters();
    const THtmlPreparedDocument cold = PrepareHtmlDocumentWithOptions(html, options);
    const TNestedLayoutWarmupCounters failedAfter = NestedLayoutWarmupCounters();
    EXPECT_EQ(NestedLayoutWarmupsRunning(), 0);
    EXPECT_EQ(failedAfter.Taken - failedBefore.Taken, 1);
    EXPECT_EQ(failedAfter.Failed - failedBefore.Failed, 1);
    EXPECT_EQ(failedAfter.Built - failedBefore.Built, 0);
    ASSERT_EQ(CountContainers(cold.Blocks.Get()), 120);
    uint64_t coldBuilds = 0;
    const std::string coldScene = SceneOf(cold, coldBuilds);

    ClearAllCaches();
    SetNestedLayoutWarmupFault(nullptr);
    const TNestedLayoutWarmupCounters before = NestedLayoutWarmupCounters();
    const THtmlPreparedDocument warm = PrepareHtmlDocumentWithOptions(html, options);
    const TNestedLayoutWarmupCounters after = NestedLayoutWarmupCounters();
    EXPECT_EQ(NestedLayoutWarmupsRunning(), 0);
    const int64_t built = after.Built - before.Built;
    EXPECT_GT(built, 0);
    EXPECT_LE(after.Taken - before.Taken, 120);
    EXPECT_EQ(after.Failed - before.Failed, 0);
    EXPECT_EQ(warm.PreparedHtml, cold.PreparedHtml);
    uint64_t warmBuilds = 0;
    const std::string warmScene = SceneOf(warm, warmBuilds);
    EXPECT_EQ(coldBuilds - warmBuilds, static_cast<uint64_t>(built));
    EXPECT_EQ(warmScene, coldScene);
}

// Short documents lay out their containers in the scene alone.
TEST_F(NestedLayoutWarmupTest, ShortDocumentsHaveNoWarmup)
{
    const std::string html = Newsletter(8);
    ASSERT_LT(html.size(), NestedLayoutWarmupMinBytes);
    const TNestedLayoutWarmupCounters before = NestedLayoutWarmupCounters();
    const THtmlPreparedDocument document = PrepareHtmlDocumentWithOptions(html, DefaultHtmlViewerPrepareOptions(Width));
    ASSERT_EQ(CountContainers(document.Blocks.Get()), 8);
    EXPECT_EQ(NestedLayoutWarmupCounters().Taken, before.Taken);
}

// The helper is inside a build when the preparation raises (as a cancellation raises)
// at the end of its layout: the preparation waits for the build before the exception
// leaves it, and no helper runs afterwards.
std::atomic<bool> HelperEntered { false };
std::atomic<bool> HelperReleased { false };
std::atomic<int> HelperBuildsEnded { 0 };

void HoldHelper(const std::string&)
{
    HelperEntered = true;
    while (!HelperReleased)
        std::this_thread::yield();
    ++HelperBuildsEnded;
}

void ReleaseHelperAndAbort(THtmlLayoutBlocks&, const std::string&)
{
    while (!HelperEntered)
        std::this_thread::yield();
    EXPECT_EQ(NestedLayoutWarmupsRunning(), 1);
    HelperReleased = true;
    throw Velmora::Core::EAbort("HTML preparation cancelled.");
}

TEST_F(NestedLayoutWarmupTest, RaisingPreparationWaitsForTheHelper)
{
    if (NestedScenePrebuildHelpers() == 0)
        GTEST_SKIP() << "one processor: no warm-up";
    HelperEntered = false;
    HelperReleased = false;
    HelperBuildsEnded = 0;
    SetNestedLayoutWarmupFault(HoldHelper);
    SetPreparationLayoutBlocksFault(ReleaseHelperAndAbort);
    const TNestedLayoutWarmupCounters before = NestedLayoutWarmupCounters();
    EXPECT_THROW(PrepareHtmlDocumentWithOptions(Newsletter(120), DefaultHtmlViewerPrepareOptions(Width)),
        Velmora::Core::EAbort);
    // Every build the helper entered had ended before the exception left, and the helper
    // had stopped. (Between its release and the stop the helper may have taken further
    // containers; how many depends on the threads' timing.)
    EXPECT_EQ(NestedLayoutWarmupsRunning(), 0);
    const TNestedLayoutWarmupCounters after = NestedLayoutWarmupCounters();
    EXPECT_GE(after.Built - before.Built, 1);
    EXPECT_EQ(HelperBuildsEnded.load(), after.Built - before.Built);
    EXPECT_GE(after.Taken - before.Taken, after.Built - before.Built);
    EXPECT_EQ(PreparedDocumentCacheCount(), 0u);
}

}
