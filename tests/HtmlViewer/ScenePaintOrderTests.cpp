// Paint order, content bottom and the background scene warm-up.

#include <gtest/gtest.h>

#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Viewport/CellSignatures.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"
#include "TextTestSupport.h"

#include <string>
#include <thread>

using namespace HtmlViewer;

namespace {

THtmlPaintItem OrderItem(int32_t AOrder, THtmlPositionKind APosition, int32_t AZ)
{
    THtmlPaintItem item;
    item.PaintOrder = AOrder;
    item.PositionKind = APosition;
    item.ZIndex = AZ;
    item.Rect = { 0, static_cast<float>(AOrder), 10, static_cast<float>(AOrder + 1) };
    return item;
}

std::vector<int32_t> Orders(const std::vector<THtmlPaintItem>& AItems)
{
    std::vector<int32_t> orders;
    for (const auto& item : AItems)
        orders.push_back(item.PaintOrder);
    return orders;
}

TEST(ScenePaintOrder, LayersThenZIndexThenOrder)
{
    std::vector<THtmlPaintItem> items { OrderItem(0, mpRelative, 1), OrderItem(1, mpRelative, 0), OrderItem(2, mpStatic, 0),
        OrderItem(3, mpStatic, -1), OrderItem(4, mpStatic, 0) };
    SortItemsIntoPaintOrder(items);
    EXPECT_EQ(Orders(items), (std::vector<int32_t> { 3, 2, 4, 1, 0 }));

    THtmlPaintItem escaping = OrderItem(0, mpStatic, 0);
    escaping.HasEscapingPositiveZIndex = true;
    escaping.EscapingPositiveZIndex = 5;
    items = { escaping, OrderItem(1, mpRelative, 5), OrderItem(2, mpRelative, 6), OrderItem(3, mpRelative, 4) };
    SortItemsIntoPaintOrder(items);
    EXPECT_EQ(Orders(items), (std::vector<int32_t> { 3, 0, 1, 2 }));
}

TEST(ScenePaintOrder, TableCellsGetTheirPaintOrder)
{
    THtmlPaintItem table = OrderItem(0, mpStatic, 0);
    table.Kind = mpiTableRow;
    table.MutableTable().CellItems.resize(3);
    table.MutableTable().CellItems[0].PositionKind = mpRelative;
    table.MutableTable().CellItems[0].ZIndex = 2;
    table.MutableTable().CellItems[2].ZIndex = -1;
    std::vector<THtmlPaintItem> items { table };
    SortItemsIntoPaintOrder(items);
    EXPECT_EQ(items[0].Table().CellPaintOrder, (std::vector<int32_t> { 2, 1, 0 }));
}

TEST(ScenePaintOrder, ContentBottomSkipsHiddenAndClippedContent)
{
    THtmlPaintItem hidden = OrderItem(0, mpStatic, 0);
    hidden.Rect = { 0, 0, 10, 500 };
    hidden.VisibilityHidden = true;
    THtmlPaintItem clipped;
    clipped.Kind = mpiContainer;
    clipped.Rect = { 0, 0, 100, 40 };
    clipped.NestedHtml = "<p>x</p>";
    clipped.NestedVisualHeight = 300;
    clipped.OverflowHidden = true;
    EXPECT_FLOAT_EQ(ExtendContentHeightToItems(10, { hidden, clipped }, nullptr, 8), 48);
    clipped.OverflowHidden = false;
    clipped.PaddingTop = 5;
    EXPECT_FLOAT_EQ(ExtendContentHeightToItems(10, { clipped }, nullptr, 0), 305);
}

// The bottom of a nested scene is measured from its items' rectangles moved by the content
// offset, without copying the items: the rectangle is the one a moved copy has, for
// offsets below the threshold of a move as for others.
TEST(ScenePaintOrder, AnItemsMovedRectangleIsTheOneOfItsMovedCopy)
{
    THtmlPaintItem item;
    item.Kind = mpiText;
    item.Rect = { 10.25f, 20.5f, 110.75f, 44.125f };
    item.TextTokens.resize(3);
    const TPointF offsets[] = { { 0, 0 }, { 0.0005f, -0.0005f }, { 0.002f, 0 }, { 0, -3.25f }, { 12.5f, 7 },
        { -1e-4f, 0.01f }, { 1e6f, -1e6f } };
    for (const TPointF& offset : offsets) {
        const TRectF moved = PaintItemRectWithOffset(item, offset.X, offset.Y);
        const TRectF copied = CopyPaintItemWithOffset(item, offset.X, offset.Y).Rect;
        EXPECT_EQ(moved.Left, copied.Left) << offset.X << "," << offset.Y;
        EXPECT_EQ(moved.Top, copied.Top) << offset.X << "," << offset.Y;
        EXPECT_EQ(moved.Right, copied.Right) << offset.X << "," << offset.Y;
        EXPECT_EQ(moved.Bottom, copied.Bottom) << offset.X << "," << offset.Y;
    }
}

class SceneWarmUpTest : public HtmlViewerTests::FakeTextBackendTest {
protected:
    void SetUp() override
    {
        FakeTextBackendTest::SetUp();
        ClearSceneCaches();
        ResetImageStore();
    }
};

TEST(SceneCacheKey, TheDocumentsDigestIsMadeOncePerTextUntilTheCachesAreEmptied)
{
    // A viewer keys its document's scene several times per load: the same text is
    // digested once, another text of the same length anew, and emptying the scene caches
    // forgets the digest kept.
    const std::string a(200000, 'a');
    std::string b = a;
    b[100000] = 'b';
    const std::string digestA = Md5Hex(a);
    const std::string digestB = Md5Hex(b);
    ClearSceneCaches();
    uint64_t before = Md5DigestsOnThisThread();
    const std::string keyA = BuildSceneCacheKey(a, 600, false, 0, false);
    EXPECT_EQ(keyA.substr(0, digestA.size() + 1), digestA + "|");
    EXPECT_EQ(BuildSceneCacheKey(a, 800, true, 3, true).substr(0, digestA.size()), digestA);
    EXPECT_EQ(BuildSceneCacheKey(a, 600, false, 0, false), keyA);
    EXPECT_EQ(Md5DigestsOnThisThread() - before, 1u);
    const std::string keyB = BuildSceneCacheKey(b, 600, false, 0, false);
    EXPECT_EQ(keyB.substr(0, digestB.size()), digestB);
    EXPECT_NE(keyB, keyA);
    EXPECT_EQ(BuildSceneCacheKey(a, 600, false, 0, false), keyA);
    EXPECT_EQ(Md5DigestsOnThisThread() - before, 3u);
    ClearSceneCaches();
    before = Md5DigestsOnThisThread();
    EXPECT_EQ(BuildSceneCacheKey(a, 600, false, 0, false), keyA);
    EXPECT_EQ(Md5DigestsOnThisThread() - before, 1u);
}

TEST_F(SceneWarmUpTest, WarmUpOnAWorkerStoresTheScene)
{
    const std::string html = "<p>one</p><p>two</p>";
    const auto blocks = BuildHtmlLayoutCached(html, 120);
    bool result = false;
    std::thread worker([&] { result = WarmSceneCache(html, *blocks, {}, 80, false); });
    worker.join();
    EXPECT_TRUE(result);
    // Width 80 builds and keys the scene at 120.
    const std::string key = BuildSceneCacheKey(html, 120, false, 0, false);
    const THtmlSharedSceneEntry entry = LookupDocumentScene(key);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->Items.size(), 2u);
    EXPECT_GE(entry->Height, entry->Items.back().Rect.Bottom + 8);
    EXPECT_TRUE(WarmSceneCache(html, *blocks, {}, 120, false)); // already cached
}

TEST_F(SceneWarmUpTest, WarmUpKeysEachCellOfALongTableOncePerText)
{
    // The warm-up lays the table out with the memos of one document layout: the solver
    // asks for each cell's height, paragraphs and content signature, and a cell's key is
    // built once with its text and once without, however many rows the table has.
    // Without the memos every ask built the key anew (four or more per cell).
    for (const int rows : { 30, 120 }) {
        ClearSceneCaches();
        std::string html = "<table border=\"1\" cellpadding=\"4\">";
        for (int i = 0; i < rows; ++i)
            html += "<tr><td>Item " + std::to_string(i) + "</td><td>Widget model " + std::to_string(i * 7)
                + " with a short description</td><td align=\"right\">" + std::to_string(i % 50) + ".50 EUR</td></tr>";
        html += "</table>";
        const auto blocks = BuildHtmlLayoutCached(html, 600);
        bool stored = false;
        uint64_t builds = 0;
        std::thread worker([&] {
            const uint64_t before = CellSignatureBuilds();
            stored = WarmSceneCache(html, *blocks, {}, 600, false);
            builds = CellSignatureBuilds() - before;
        });
        worker.join();
        ASSERT_TRUE(stored) << rows;
        const uint64_t cells = 3 * static_cast<uint64_t>(rows);
        EXPECT_GE(builds, cells) << rows;
        EXPECT_LE(builds, 2 * cells) << rows;
    }
}

TEST_F(SceneWarmUpTest, CancelledWarmUpStoresNothing)
{
    const std::string html = "<p>one</p><p>two</p><p>three</p>";
    const auto blocks = BuildHtmlLayoutCached(html, 600);
    int asked = 0;
    // Cancelled after the checks before the build: the build aborts at its first block.
    EXPECT_FALSE(WarmSceneCache(html, *blocks, {}, 600, false, [&] { return ++asked > 2; }));
    EXPECT_EQ(DocumentSceneCacheCount(), 0u);
    EXPECT_FALSE(WarmSceneCache(html, {}, {}, 600, false));
    EXPECT_FALSE(WarmSceneCache(" ", *blocks, {}, 600, false));
}

TEST_F(SceneWarmUpTest, ImagesArrivingDuringTheBuildMakeItStale)
{
    const std::string html = "<p>x</p>";
    const auto blocks = BuildHtmlLayoutCached(html, 600);
    const std::vector<THtmlBrowserPreloadHint> hints { { "https://a/i.png", hbpkImage, "", "" } };
    int asked = 0;
    const bool result = WarmSceneCache(html, *blocks, hints, 600, true, [&] {
        // Between the first snapshot and the second one a natural size becomes known.
        if (++asked == 3) {
            TImageStoreLock lock;
            StoreImageNaturalSize(lock, "https://a/i.png", { 10, 10 });
        }
        return false;
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(DocumentSceneCacheCount(), 0u);
}

}
