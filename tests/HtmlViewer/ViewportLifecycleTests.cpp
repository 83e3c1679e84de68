// The viewport's document lifecycle offscreen: what each load, loading text, skeleton and
// clear leaves on screen, the deferred first paint of heavy mail (placeholder, fast scene,
// exact scene), stale deferred work dropping out, the remote-image switch, the scene
// build with its cache, re-entry guard and failure text, the warm-up after images were
// allowed, and the document preloads that fetch nothing without consent.

#include "ViewerWidgetTestSupport.h"

#include "Core/Exceptions.h"
#include "HtmlViewer/Images/ImageLoadQueue.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/MailPrep/RemoteImageLoadTracker.h"
#include "HtmlViewer/Viewport/DocumentPreloads.h"
#include "HtmlViewer/Viewport/MeasureCache.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "HtmlViewer/Viewport/ViewerSelection.h"
#include "TestPeers.h"

#include <QScrollBar>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

using namespace HtmlViewer;
using HtmlViewerTests::ProcessEventsUntil;

namespace {

inline constexpr THtmlDocumentDirtyFlags LoadFlags
    = (1u << hddfStyle) | (1u << hddfLayout) | (1u << hddfPrePaint) | (1u << hddfPaint);

bool EndsWith(const std::string& AText, const std::string& ASuffix)
{
    return AText.size() >= ASuffix.size() && AText.compare(AText.size() - ASuffix.size(), ASuffix.size(), ASuffix) == 0;
}

// A plain mail of AParagraphs paragraphs of about 100 characters each.
std::string PlainMail(int AParagraphs, const std::string& AWord = "mail")
{
    std::string html = "<body style=\"margin:0\">";
    for (int i = 0; i < AParagraphs; ++i)
        html += "<p>" + AWord + " paragraph " + std::to_string(i)
            + " with enough words in it to make one ordinary line of a message body text.</p>";
    return html + "</body>";
}

// A newsletter of ASections sections, each a container of nested tables (title, text
// and a button), about 200 px tall each: their heights come from nested scenes, which the
// fast pass only estimates.
std::string SectionedNewsletter(int ASections)
{
    std::string html = "<html><body style=\"margin:0;background:#eeeeee\"><div style=\"max-width:600px;margin:0 auto\">";
    for (int i = 0; i < ASections; ++i) {
        html += std::string("<div style=\"background:") + (i % 2 ? "#ffffff" : "#f4f4f4")
            + "\"><table width=\"100%\" role=\"presentation\"><tr><td style=\"padding:20px\">"
              "<table width=\"100%\"><tr><td><h2>Article "
            + std::to_string(i) + "</h2><p>Paragraph " + std::to_string(i)
            + " with a few words, enough to wrap over two lines in a column of a mail client.</p>"
              "<table><tr><td style=\"background:#1a73e8;padding:10px\"><a href=\"https://example.com/\" "
              "style=\"color:#ffffff\">Read more</a></td></tr></table></td></tr></table></td></tr></table></div>";
    }
    return html + "</div></body></html>";
}

// A receipt: one bordered table of ARows rows of three cells (about 31 px a row).
std::string ReceiptRows(int ARows)
{
    std::string html = "<html><body><p>Your order</p><table border=\"1\" cellpadding=\"4\">";
    for (int i = 0; i < ARows; ++i)
        html += "<tr><td>Item " + std::to_string(i) + "</td><td>Widget model " + std::to_string(i * 7)
            + " with a short description</td><td align=\"right\">" + std::to_string(i % 500) + " EUR</td></tr>";
    return html + "</table><p>Thanks</p></body></html>";
}

std::string ReadFile(const std::string& APath)
{
    std::ifstream in(APath, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Empties every cache that holds layout or scenes, as a fresh start of the program would.
void ClearViewerCaches()
{
    ClearLayoutCache();
    ClearSceneCaches();
    ClearMeasureCache();
    ClearCellFlowCache();
}

// Shows AViewport at 624 x 400 without a vertical scroll bar, so that it scrolls and
// keeps its width whether or not the bar would show.
void ShowForScrolling(THtmlViewerViewport& AViewport)
{
    AViewport.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AViewport.show();
    AViewport.resize(624, 400);
}

// The viewport's screen at AScroll, painted as its canvas paints it.
THtmlBitmap PaintScreen(THtmlViewerViewport& AViewport, int AScroll)
{
    AViewport.verticalScrollBar()->setValue(AScroll);
    EXPECT_EQ(AViewport.verticalScrollBar()->value(), AScroll);
    const int width = AViewport.viewport()->width();
    const int height = AViewport.viewport()->height();
    THtmlBitmap image = THtmlBitmap::CreateSurface(width, height);
    image.Fill(0xFFFFFFFF);
    const std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(image);
    AViewport.PaintSceneToCanvas(canvas.get(), { 0, 0, static_cast<float>(width), static_cast<float>(height) });
    return image;
}

int DifferingPixels(const THtmlBitmap& A, const THtmlBitmap& B)
{
    if (A.Width() != B.Width() || A.Height() != B.Height()) {
        ADD_FAILURE() << A.Width() << "x" << A.Height() << " against " << B.Width() << "x" << B.Height();
        return -1;
    }
    int differing = 0;
    for (int y = 0; y < A.Height(); ++y)
        for (int x = 0; x < A.Width(); ++x)
            differing += A.Pixel(x, y) != B.Pixel(x, y) ? 1 : 0;
    return differing;
}

// The bound of the scene bytes a viewer keeps per line of a plain mail (about 1.9 KB now:
// two text tokens, their paint fragments and the line's kernel box).
constexpr size_t MaxSceneBytesPerPlainLine = 2048;

class ViewportLifecycleTest : public HtmlViewerTests::TViewerWidgetTest {
protected:
    void ExpectTheRefineShowsTheCapture(const std::string& AHtml);

    void Load(THtmlViewerViewport& AViewport, const std::string& AHtml)
    {
        AViewport.LoadPreparedHtml(AHtml, *BuildHtmlLayoutCached(AHtml, AViewport.GetDocumentViewportWidth()));
    }
};

TEST_F(ViewportLifecycleTest, EmptyLoadRunsAtOnceAndDoesNothing)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.LoadPreparedHtml("", {});
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpDomReady);
    EXPECT_EQ(viewport.FDocumentDirtyFlags, LoadFlags);
    EXPECT_TRUE(EndsWith(viewport.FLastLoadTrace, "deferred=False")) << viewport.FLastLoadTrace;
    EXPECT_TRUE(viewport.FLoadingText.empty());
    EXPECT_EQ(Count("scene-build kernel start"), 0);
}

TEST_F(ViewportLifecycleTest, HeavyMailShowsThePlaceholderThenTheFastThenTheExactScene)
{
    const std::string html = PlainMail(45);
    ASSERT_GE(html.size(), 4096u);
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, html);
    // The load itself lays nothing out.
    EXPECT_EQ(viewport.FLoadingText, "Nachricht wird dargestellt ...");
    EXPECT_TRUE(viewport.FItems.empty());
    EXPECT_TRUE(viewport.FSceneUsesDeferredContentPlaceholders);
    EXPECT_TRUE(viewport.FDeferredRefineQueued);
    EXPECT_EQ(viewport.Canvas()->height(), 80);
    EXPECT_TRUE(EndsWith(viewport.FLastLoadTrace, "deferred=True")) << viewport.FLastLoadTrace;
    EXPECT_EQ(Count("scene-build kernel start"), 0);

    // The next turn of the main thread's queue (queued calls only, no timers): the fast
    // scene, and the exact refine armed.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(viewport.FLoadingText.empty());
    EXPECT_FALSE(viewport.FItems.empty());
    EXPECT_TRUE(viewport.FSceneUsesDeferredContentPlaceholders);
    EXPECT_TRUE(viewport.FDeferredExactRefineQueued);
    EXPECT_TRUE(viewport.DeferredExactRefineTimer()->isActive());
    EXPECT_EQ(Count("scene-build kernel start width=600.00 blocks="), 1);
    EXPECT_NE(viewport.FLastSceneKey.find("|fast=1"), std::string::npos);

    // The exact pass replaces it.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.FDeferredExactRefineQueued; }));
    EXPECT_FALSE(viewport.FSceneUsesDeferredContentPlaceholders);
    EXPECT_NE(viewport.FLastSceneKey.find("|fast=0"), std::string::npos);
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpComplete);
    EXPECT_EQ(viewport.FDocumentDirtyFlags, 0);
    EXPECT_GE(viewport.Canvas()->height(), static_cast<int>(viewport.FItems.back().Rect.Bottom));

    // Its exact scene cached, the same mail is shown at once the next time.
    THtmlViewerViewport second;
    second.resize(624, 400);
    Load(second, html);
    EXPECT_TRUE(second.FLoadingText.empty());
    EXPECT_EQ(second.FItems.size(), viewport.FItems.size());
    EXPECT_NE(second.FLastLoadTrace.find("deferred=False"), std::string::npos) << second.FLastLoadTrace;
}

// One run of the lifecycle lays the mail out and then paints it, and the painting lays
// the cells' paragraphs out and keys cells again. The layout measures through the memo
// of the run (the one in force around it), so that the painting after it finds what the
// layout measured, shaped and keyed instead of a memo that ended with the layout.
TEST_F(ViewportLifecycleTest, TheLayoutOfALifecycleRunMeasuresThroughTheMemoAroundIt)
{
    std::string html = "<table border=\"1\" cellpadding=\"4\">";
    for (int i = 0; i < 20; ++i)
        html += "<tr><td><table><tr><td>Item " + std::to_string(i) + "</td></tr></table></td><td>Widget model "
            + std::to_string(i * 7) + " with a short description</td></tr>";
    html += "</table>";
    ClearViewerCaches();
    TSceneBuildContextScope none;
    none.Context().TextWidths = nullptr;
    const TTextWidthMemoScope run;
    const std::shared_ptr<THtmlTextWidthMemo> memo = CurrentSceneBuildContext().TextWidths;
    ASSERT_EQ(TextWidthMemoSize(), 0u);
    THtmlViewerViewport capture;
    ShowForScrolling(capture);
    capture.SetCaptureSnapshotMode(true);
    capture.LoadPreparedHtml(html, *BuildHtmlLayoutCached(html, capture.GetDocumentViewportWidth()));
    ASSERT_EQ(capture.FDocumentLifecyclePhase, hdlpComplete);
    EXPECT_EQ(CurrentSceneBuildContext().TextWidths, memo);
    EXPECT_GT(TextWidthMemoSize(), 20u);
    ClearViewerCaches();
}

// The screens of the exact scene, taken in capture mode from empty caches.
std::vector<THtmlBitmap> ExactScreens(const std::string& AHtml, const std::vector<int>& AScrolls, int& ACanvasHeight)
{
    ClearViewerCaches();
    THtmlViewerViewport capture;
    ShowForScrolling(capture);
    capture.SetCaptureSnapshotMode(true);
    capture.LoadPreparedHtml(AHtml, *BuildHtmlLayoutCached(AHtml, capture.GetDocumentViewportWidth()));
    ACanvasHeight = capture.Canvas()->height();
    std::vector<THtmlBitmap> screens;
    for (int scroll : AScrolls)
        screens.push_back(PaintScreen(capture, scroll));
    ClearViewerCaches();
    return screens;
}

TEST_F(ViewportLifecycleTest, TheFastPassShowsItsFirstScreensAsTheExactSceneWill)
{
    const std::string html = SectionedNewsletter(40);
    int exactHeight = 0;
    const std::vector<THtmlBitmap> exact = ExactScreens(html, { 0, 400 }, exactHeight);
    THtmlViewerViewport viewport;
    ShowForScrolling(viewport);
    Load(viewport, html);
    ASSERT_TRUE(viewport.FSceneUsesDeferredContentPlaceholders);
    QCoreApplication::sendPostedEvents();
    ASSERT_FALSE(viewport.FItems.empty());
    ASSERT_TRUE(viewport.FSceneUsesDeferredContentPlaceholders);
    // The blocks that start within two screens are exact, the rest estimated.
    EXPECT_GT(viewport.FFastSceneExactBlocks, 0);
    EXPECT_LT(viewport.FFastSceneExactBlocks, static_cast<int32_t>(viewport.FBlocks.size()));
    EXPECT_GE(viewport.FFastSceneExactBottom, 800.0f);
    EXPECT_EQ(DifferingPixels(PaintScreen(viewport, 0), exact[0]), 0);
    EXPECT_EQ(DifferingPixels(PaintScreen(viewport, 400), exact[1]), 0);
    // Layers far below what was shown have no bitmap yet: they are made when shown.
    int far = 0;
    for (const auto& layer : viewport.FPaintLayers) {
        if (layer.ParentLayerIndex >= 0 || layer.Bounds.Top < 2400)
            continue;
        ++far;
        EXPECT_TRUE(layer.Bitmap.IsNull()) << layer.Bounds.Top;
    }
    EXPECT_GT(far, 0);
}

// A long table starting on the first screen: the fast pass measures the rows of its
// first two screens and places the others on an estimate (their cells get no resume
// signature, so nothing resumes from them), and those screens are already the exact
// scene's, column widths included.
TEST_F(ViewportLifecycleTest, TheFastPassMeasuresOnlyTheRowsOfItsFirstScreensInALongTable)
{
    const std::string html = ReceiptRows(600);
    ClearViewerCaches();
    THtmlViewerViewport viewport;
    ShowForScrolling(viewport);
    Load(viewport, html);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(viewport.FSceneUsesDeferredContentPlaceholders);
    const THtmlPaintItem* table = nullptr;
    for (const THtmlPaintItem& item : viewport.FItems)
        if (item.Table().TableCells.size() == 1800)
            table = &item;
    ASSERT_NE(table, nullptr);
    int measured = 0;
    float measuredBottom = 0;
    for (const THtmlPaintTableCellMeta& cell : table->Table().TableCells)
        if (!cell.ContentResumeSignature.empty()) {
            ++measured;
            measuredBottom = std::max(measuredBottom, cell.Rect.Bottom);
        }
    EXPECT_GE(measuredBottom, 800.0f);
    EXPECT_LT(measured, 3 * 40) << "rows measured by the fast pass";
    EXPECT_GE(viewport.FFastSceneExactBottom, 800.0f);
    EXPECT_LE(viewport.FFastSceneExactBottom, measuredBottom + 4);
    const THtmlBitmap fastScreens[] = { PaintScreen(viewport, 0), PaintScreen(viewport, 400) };
    // The exact scene from the warm-up thread: every row measured, the same two screens.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.FDeferredExactRefineQueued; }));
    ASSERT_FALSE(viewport.FSceneUsesDeferredContentPlaceholders);
    EXPECT_GT(viewport.Canvas()->height(), 15000);
    for (const THtmlPaintItem& item : viewport.FItems)
        for (const THtmlPaintTableCellMeta& cell : item.Table().TableCells)
            EXPECT_FALSE(cell.ContentResumeSignature.empty()) << cell.RowIndex;
    EXPECT_EQ(DifferingPixels(PaintScreen(viewport, 0), fastScreens[0]), 0);
    EXPECT_EQ(DifferingPixels(PaintScreen(viewport, 400), fastScreens[1]), 0);
}

// The exact pass after a fast one finds nothing the fast pass estimated: every screen,
// down to the last, is the one a capture from empty caches shows. The exact scene comes
// from the warm-up thread, and the layers' bitmaps from idle slices. The MJML mail (ten
// two-column sections, as the MJML tool writes them) is the kind whose nested heights the
// fast pass gets wrong.
TEST_F(ViewportLifecycleTest, TheExactSceneAfterTheFastPassIsTheCapturedOne)
{
    for (const std::string& html :
        { SectionedNewsletter(40), ReadFile(std::string(VELMORA_TEST_DATA_DIR) + "/scene/mjml-sections.html") }) {
        SCOPED_TRACE(html.substr(0, 60));
        ExpectTheRefineShowsTheCapture(html);
    }
}

void ViewportLifecycleTest::ExpectTheRefineShowsTheCapture(const std::string& AHtml)
{
    int exactHeight = 0;
    ExactScreens(AHtml, {}, exactHeight);
    ASSERT_GT(exactHeight, 2000);
    const std::vector<int> scrolls { 0, exactHeight / 2, exactHeight - 400 };
    THtmlViewerViewport viewport;
    ShowForScrolling(viewport);
    HtmlViewerTests::TTraceLines::Instance().Clear();
    Load(viewport, AHtml);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(viewport.FSceneUsesDeferredContentPlaceholders);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.FDeferredExactRefineQueued; }));
    ASSERT_FALSE(viewport.FSceneUsesDeferredContentPlaceholders);
    EXPECT_EQ(viewport.Canvas()->height(), exactHeight);
    // The exact scene was built on the warm-up thread: the main thread built only the
    // fast one and took the exact one from the cache.
    EXPECT_EQ(Count("scene-build items start"), 1);
    EXPECT_EQ(Count("scene-cache hit key="), 1);
    // Idle slices then make the bitmaps of every layer the paint phase left.
    ASSERT_TRUE(ProcessEventsUntil([&] { return viewport.FFarLayerRefreshNext < 0; }));
    for (const auto& layer : viewport.FPaintLayers)
        EXPECT_TRUE(layer.ParentLayerIndex >= 0 || !layer.Dirty) << layer.Bounds.Top;
    std::vector<THtmlBitmap> shown;
    for (int scroll : scrolls)
        shown.push_back(PaintScreen(viewport, scroll));
    // The capture runs after, from empty caches, so nothing of the viewport's builds helps it.
    int captureHeight = 0;
    const std::vector<THtmlBitmap> exact = ExactScreens(AHtml, scrolls, captureHeight);
    for (size_t i = 0; i < scrolls.size(); ++i)
        EXPECT_EQ(DifferingPixels(shown[i], exact[i]), 0) << "scroll " << scrolls[i];
}

// A mail opened while the warm-up thread still builds the exact scene of the one before:
// that warm-up gives way, and the new mail's exact scene is built on the thread too.
TEST_F(ViewportLifecycleTest, TheNextMailsExactSceneIsBuiltOffTheMainThreadToo)
{
    THtmlViewerViewport viewport;
    ShowForScrolling(viewport);
    Load(viewport, SectionedNewsletter(40));
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(ProcessEventsUntil([&] { return viewport.HasImageSceneWarmThread(); }));
    HtmlViewerTests::TTraceLines::Instance().Clear();
    const std::string next = SectionedNewsletter(41);
    Load(viewport, next);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.FDeferredExactRefineQueued; }));
    EXPECT_EQ(viewport.FHtml, next);
    EXPECT_FALSE(viewport.FSceneUsesDeferredContentPlaceholders);
    // Only the fast scene was built on the main thread; the exact one came from the cache.
    EXPECT_EQ(Count("scene-build items start"), 1);
    EXPECT_EQ(Count("scene-cache hit key="), 1);
}

// A prepared mail's blocks stand once in memory: the layout cache, the prepared
// document, its cache's hit and the viewport showing it share one array, so the bytes
// they hold are one array's and grow with the mail (at most 2.2 times per doubling;
// with a copy each they were three arrays). An edit in the viewport copies the array
// first: the others keep what they had.
TEST_F(ViewportLifecycleTest, AMailsBlocksStandOnceForTheCachesAndTheViewport)
{
    size_t previous = 0;
    for (const int paragraphs : { 300, 600, 1200 }) {
        ClearViewerCaches();
        ClearPreparedDocumentCache();
        const std::string html = PlainMail(paragraphs);
        const THtmlPreparedDocument prepared = PrepareHtmlDocumentForViewport(html, 600);
        const THtmlPreparedDocument hit = PrepareHtmlDocumentForViewport(html, 600);
        THtmlViewerViewport viewport;
        ShowForScrolling(viewport);
        ASSERT_EQ(viewport.GetDocumentViewportWidth(), 600);
        viewport.LoadPreparedHtml(prepared.PreparedHtml, prepared.Blocks);
        EXPECT_TRUE(ProcessEventsUntil([&] {
            return viewport.FLoadingText.empty() && !viewport.FDeferredRefineQueued && !viewport.FDeferredExactRefineQueued;
        }));
        ASSERT_FALSE(viewport.FItems.empty());
        const THtmlSharedLayoutBlocks cached = BuildHtmlLayoutCached(prepared.PreparedHtml, 600);
        const std::set<const THtmlLayoutBlocks*> arrays
            = { cached.get(), &prepared.Blocks.Get(), &hit.Blocks.Get(), &viewport.FBlocks.Get() };
        EXPECT_EQ(arrays.size(), 1u) << paragraphs;
        size_t held = 0;
        for (const THtmlLayoutBlocks* array : arrays)
            held += EstimateLayoutBytes(*array);
        ASSERT_GT(held, 0u);
        if (previous != 0) {
            EXPECT_LE(static_cast<double>(held), 2.2 * static_cast<double>(previous))
                << previous << " bytes before doubling, " << held << " after";
        }
        previous = held;

        const std::string dump = DumpLayoutBlocks(prepared.Blocks);
        viewport.FBlocks.Mutable()[0].Runs.clear();
        EXPECT_FALSE(viewport.FBlocks.SharesBlocksWith(prepared.Blocks));
        EXPECT_TRUE(hit.Blocks.SharesBlocksWith(prepared.Blocks));
        EXPECT_EQ(prepared.Blocks.Shared(), cached);
        EXPECT_EQ(DumpLayoutBlocks(prepared.Blocks), dump);
        EXPECT_NE(DumpLayoutBlocks(viewport.FBlocks), dump);
    }
}

TEST_F(ViewportLifecycleTest, WhatDefersTheFirstPaint)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    const auto blocks = *BuildHtmlLayoutCached("<p>short</p>", 600);
    std::string atLimit(4096, 'x');
    std::string belowLimit(4095, 'x');
    EXPECT_TRUE(viewport.ShouldUseFastLayoutPass(atLimit, blocks));
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass(belowLimit, blocks));
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass("  ", blocks));
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass(atLimit, {}));
    viewport.SetPreferDeferredFirstPaint(true);
    EXPECT_TRUE(viewport.ShouldUseFastLayoutPass("<p>short</p>", blocks));
    // Editing, capturing and batch work never defer.
    viewport.SetEditable(true);
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass(atLimit, blocks));
    viewport.SetEditable(false);
    viewport.SetCaptureSnapshotMode(true);
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass(atLimit, blocks));
    viewport.SetCaptureSnapshotMode(false);
    viewport.SetSuspendAsyncRefresh(true);
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass(atLimit, blocks));
    viewport.SetSuspendAsyncRefresh(false);
    // Heavy structure: four containers.
    THtmlLayoutBlocks containers(4);
    for (auto& block : containers)
        block.Kind = mlbContainer;
    viewport.SetPreferDeferredFirstPaint(false);
    EXPECT_TRUE(viewport.ShouldUseFastLayoutPass("<div></div>", containers));
    containers.pop_back();
    EXPECT_FALSE(viewport.ShouldUseFastLayoutPass("<div></div>", containers));
}

TEST_F(ViewportLifecycleTest, ASecondLoadDropsTheRefineOfTheFirst)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, PlainMail(45, "first"));
    const std::string second = PlainMail(45, "second");
    Load(viewport, second);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.FDeferredExactRefineQueued && !viewport.FItems.empty(); }));
    EXPECT_EQ(viewport.FHtml, second);
    // One fast build on the main thread and one exact build on the warm-up thread, which
    // the lifecycle then takes from the cache: both of the second mail.
    EXPECT_EQ(Count("scene-build kernel start"), 1);
    EXPECT_EQ(Count("scene-cache miss"), 1);
    EXPECT_EQ(Count("scene-cache hit"), 1);
    EXPECT_FALSE(viewport.FSceneUsesDeferredContentPlaceholders);

    // A deferred load followed by a loading text: nothing is built at all.
    HtmlViewerTests::TTraceLines::Instance().Clear();
    Load(viewport, PlainMail(45, "third"));
    viewport.ShowLoading("Lade ...");
    HtmlViewerTests::ProcessEventsFor(20);
    EXPECT_EQ(Count("scene-build kernel start"), 0);
    EXPECT_EQ(viewport.FLoadingText, "Lade ...");
    EXPECT_FALSE(viewport.FDeferredExactRefineQueued);
}

TEST_F(ViewportLifecycleTest, LoadingTextSkeletonAndClear)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 300);
    const std::string html = "<p>kept</p>";
    Load(viewport, html);
    const int32_t generation = viewport.FDocumentGeneration;

    struct TCase {
        int32_t Requested;
        int32_t Shown;
    };
    for (const TCase& test : { TCase { 9, 4 }, TCase { -1, 0 }, TCase { 2, 2 }, TCase { 4, 4 }, TCase { 0, 0 } }) {
        viewport.ShowDocumentSkeleton(test.Requested);
        EXPECT_EQ(viewport.FSkeletonImagePlaceholderCount, test.Shown) << test.Requested;
        EXPECT_TRUE(viewport.FShowDocumentSkeleton);
        EXPECT_GE(viewport.Canvas()->height(), 480);
        // The document stays underneath.
        EXPECT_EQ(viewport.FHtml, html);
        EXPECT_FALSE(viewport.FItems.empty());
    }
    EXPECT_EQ(viewport.FDocumentGeneration, generation + 5);

    viewport.ShowLoading("Wird geladen ...");
    EXPECT_FALSE(viewport.FShowDocumentSkeleton);
    EXPECT_TRUE(viewport.FHtml.empty());
    EXPECT_TRUE(viewport.FItems.empty());
    EXPECT_EQ(viewport.FLoadingText, "Wird geladen ...");
    EXPECT_EQ(viewport.Canvas()->height(), 80);
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpIdle);

    Load(viewport, html);
    EXPECT_TRUE(viewport.FLoadingText.empty());
    viewport.Clear();
    EXPECT_TRUE(viewport.FHtml.empty());
    EXPECT_TRUE(viewport.FItems.empty());
    EXPECT_TRUE(viewport.FLoadingText.empty());
    EXPECT_EQ(viewport.Canvas()->height(), 40);
    EXPECT_EQ(viewport.GetDocumentText(), "");
    EXPECT_EQ(viewport.FDocumentGeneration, generation + 8);
}

TEST_F(ViewportLifecycleTest, SwitchingRemoteImagesOffAlwaysStopsTheLoads)
{
    THtmlViewerViewport viewport;
    const std::string key = "https://example.invalid/a.png";
    AddRemoteImageDemand(key);
    viewport.FRemoteImageDemandKeys[key] = 1;
    viewport.RemoteImageLoadTracker()->BeginLoad({ key });
    ASSERT_FALSE(viewport.FAllowRemoteImages);
    viewport.SetAllowRemoteImages(false);
    EXPECT_EQ(GetRemoteImageDemand(key), 0);
    EXPECT_FALSE(viewport.RemoteImageLoadTracker()->Active());

    // On with no document: only a repaint, nothing to refresh.
    viewport.SetAllowRemoteImages(true);
    EXPECT_TRUE(viewport.FAllowRemoteImages);
    EXPECT_FALSE(viewport.FPendingImageLayoutRefresh);
}

TEST_F(ViewportLifecycleTest, LoadRemoteImagesWithoutRemoteImagesCompletesAtOnce)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    std::vector<bool> results;
    QObject* sender = nullptr;
    viewport.FOnRemoteImagesLoadComplete = [&](QObject* ASender, bool ASucceeded) {
        sender = ASender;
        results.push_back(ASucceeded);
    };
    Load(viewport, "<p>no images</p>");
    viewport.LoadRemoteImages();
    EXPECT_EQ(results, std::vector<bool> { true });
    EXPECT_EQ(sender, &viewport);
    EXPECT_TRUE(viewport.FAllowRemoteImages);
    // A blank document starts nothing.
    viewport.Clear();
    viewport.LoadRemoteImages();
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(ViewportLifecycleTest, AllowingRemoteImagesRebuildsThroughTheWarmUp)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, "<body style=\"margin:0\"><p>warm</p><p>up</p></body>");
    const std::string before = viewport.FLastSceneKey;
    HtmlViewerTests::TTraceLines::Instance().Clear();
    viewport.SetAllowRemoteImages(true);
    EXPECT_TRUE(viewport.FPendingImageLayoutRefresh);
    EXPECT_TRUE(viewport.ImageLayoutRefreshTimer()->isActive());
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return !viewport.FPendingImageLayoutRefresh && !viewport.HasImageSceneWarmThread()
            && viewport.FDocumentLifecyclePhase == hdlpComplete;
    }));
    // The worker built the scene; the main thread only took it from the cache.
    EXPECT_NE(viewport.FLastSceneKey, before);
    EXPECT_EQ(Count("scene-cache hit"), 1);
    EXPECT_EQ(Count("scene-build kernel start"), 0);

    // Switching off shows the scene without remote images at once.
    viewport.SetAllowRemoteImages(false);
    EXPECT_EQ(viewport.FLastSceneKey, before);
}

TEST_F(ViewportLifecycleTest, AWarmUpOfAnOlderDocumentDropsOut)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, PlainMail(3, "older"));
    viewport.FPendingImageLayoutRefresh = true;
    viewport.StartImageSceneWarm();
    ASSERT_TRUE(viewport.HasImageSceneWarmThread());
    // A new document arrives before the warm-up reports back.
    const std::string newer = PlainMail(3, "newer");
    Load(viewport, newer);
    HtmlViewerTests::TTraceLines::Instance().Clear();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.HasImageSceneWarmThread(); }));
    HtmlViewerTests::ProcessEventsFor(5);
    // Its result ran no lifecycle for the newer document and started no new warm-up.
    EXPECT_EQ(Count("scene-cache"), 0);
    EXPECT_EQ(Count("image scene warmup missed"), 0);
    EXPECT_EQ(viewport.FHtml, newer);
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpComplete);
}

TEST_F(ViewportLifecycleTest, ABurstOfResizesLaysTheDocumentOutOnce)
{
    THtmlViewerViewport viewport;
    ShowForScrolling(viewport);
    Load(viewport, PlainMail(3));
    HtmlViewerTests::TTraceLines::Instance().Clear();
    for (int width : { 600, 560, 504 })
        viewport.resize(width, 400);
    EXPECT_TRUE(viewport.FResizeLayoutPending);
    EXPECT_TRUE(viewport.ResizeLayoutTimer()->isActive());
    ASSERT_TRUE(ProcessEventsUntil([&] { return !viewport.FResizeLayoutPending; }));
    EXPECT_EQ(Count("scene-build kernel start"), 1);
    EXPECT_EQ(Count("scene-build kernel start width=480.00"), 1);
    EXPECT_EQ(viewport.Canvas()->width(), 480);

    // An empty viewport schedules nothing.
    viewport.Clear();
    viewport.resize(400, 300);
    EXPECT_FALSE(viewport.FResizeLayoutPending);
    EXPECT_EQ(viewport.Canvas()->width(), 376);
}

TEST_F(ViewportLifecycleTest, AResizeOfTheInnerViewportAloneLeavesTheLayoutAsItIs)
{
    THtmlViewerViewport viewport;
    ShowForScrolling(viewport);
    Load(viewport, PlainMail(3));
    // A vertical scroll bar that comes with a long document takes its width from the inner
    // viewport only; the document's width is the scroll area's, and stays.
    QWidget* inner = viewport.viewport();
    inner->resize(inner->width() - 14, inner->height());
    EXPECT_FALSE(viewport.FResizeLayoutPending);
    EXPECT_FALSE(viewport.ResizeLayoutTimer()->isActive());
    // The scroll area itself narrower: laid out again.
    viewport.resize(viewport.width() - 40, viewport.height());
    EXPECT_TRUE(viewport.FResizeLayoutPending);
    EXPECT_TRUE(viewport.ResizeLayoutTimer()->isActive());
}

TEST_F(ViewportLifecycleTest, TokensCollectedApartAreTheViewersOwnAndAreTakenOnlyForTheSceneShown)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, PlainMail(3));
    THtmlSelectableTextTokens apart;
    ASSERT_TRUE(TryCollectSelectableTokensApart(viewport.FItems, apart));
    viewport.EnsureSelectionTokens();
    ASSERT_EQ(apart.size(), viewport.FSelectionTokens.size());
    for (size_t i = 0; i < apart.size(); ++i) {
        EXPECT_EQ(apart[i].Text, viewport.FSelectionTokens[i].Text) << i;
        EXPECT_EQ(apart[i].SourceNodeId, viewport.FSelectionTokens[i].SourceNodeId) << i;
        EXPECT_FLOAT_EQ(apart[i].Rect.Top, viewport.FSelectionTokens[i].Rect.Top) << i;
    }
    // Only for the scene shown, and only while its own are not collected.
    EXPECT_FALSE(viewport.AdoptSelectionTokens(THtmlSelectableTextTokens(apart), viewport.FLastSceneKey));
    viewport.InvalidateSelectionTokens();
    EXPECT_FALSE(viewport.AdoptSelectionTokens(THtmlSelectableTextTokens(apart), viewport.FLastSceneKey + "x"));
    EXPECT_TRUE(viewport.AdoptSelectionTokens(THtmlSelectableTextTokens(apart), viewport.FLastSceneKey));
    EXPECT_EQ(viewport.FSelectionTokens.size(), apart.size());
    // A table's cells are laid out again through the viewer for their tokens.
    Load(viewport, "<html><body><table><tr><td>eins</td><td>zwei</td></tr></table></body></html>");
    EXPECT_FALSE(TryCollectSelectableTokensApart(viewport.FItems, apart));
}

TEST_F(ViewportLifecycleTest, AViewportDestroyedDuringItsWarmUpGoesQuietly)
{
    auto* viewport = new THtmlViewerViewport;
    viewport->resize(624, 400);
    Load(*viewport, PlainMail(3));
    viewport->FPendingImageLayoutRefresh = true;
    viewport->StartImageSceneWarm();
    ASSERT_TRUE(viewport->HasImageSceneWarmThread());
    delete viewport;
    // The completion, had it been queued, is dropped with the viewport.
    HtmlViewerTests::ProcessEventsFor(20);
    SUCCEED();
}

TEST_F(ViewportLifecycleTest, ASecondViewerOfTheSameMailTakesTheCachedScene)
{
    const std::string html = PlainMail(3);
    THtmlViewerViewport first;
    first.resize(624, 400);
    Load(first, html);
    EXPECT_EQ(Count("scene-cache miss"), 1);
    THtmlViewerViewport second;
    second.resize(624, 400);
    second.FLastSceneKernelMs = -7;
    second.FLastSceneItemsMs = -7;
    Load(second, html);
    EXPECT_EQ(Count("scene-cache hit key=" + first.FLastSceneKey.substr(0, 18) + " items="), 1);
    EXPECT_EQ(Count("scene-build kernel start"), 1);
    // A hit builds nothing and leaves the durations of the last build alone.
    EXPECT_EQ(second.FLastSceneKernelMs, -7);
    EXPECT_EQ(second.FLastSceneItemsMs, -7);
    EXPECT_EQ(second.FItems.size(), first.FItems.size());
}

// A scene larger than the cache's budget (a long mail's) is not kept as a second copy
// beside the viewer's: one warmed for the viewer waits apart, and the viewer that shows
// the mail takes it over, leaving the cache empty.
TEST_F(ViewportLifecycleTest, AScenePastTheCacheBudgetIsHandedOverNotKept)
{
    const std::string html = PlainMail(3);
    THtmlViewerViewport first;
    first.resize(624, 400);
    Load(first, html);
    const std::string key = first.FLastSceneKey;
    const THtmlSharedSceneEntry built = LookupDocumentScene(key);
    ASSERT_TRUE(built);
    // The same scene with room reserved for more items than the budget holds (reserved,
    // never touched, so the test does not hold the memory it claims).
    auto large = std::make_shared<THtmlSceneCacheEntry>(*built);
    large->Items.reserve(MaxDocumentSceneCacheBytes / sizeof(THtmlPaintItem) + 1);
    ASSERT_GT(DocumentSceneEntryBytes(*large), MaxDocumentSceneCacheBytes);
    const THtmlPaintItem* const largeItems = large->Items.data();
    ClearSceneCaches();
    EXPECT_TRUE(StoreDocumentScene(key, large));
    large.reset();
    EXPECT_TRUE(HasDocumentScene(key));

    THtmlViewerViewport second;
    second.resize(624, 400);
    HtmlViewerTests::TTraceLines::Instance().Clear();
    Load(second, html);
    EXPECT_EQ(Count("scene-cache hit key=" + key.substr(0, 18) + " items="), 1);
    EXPECT_EQ(Count("scene-build kernel start"), 0);
    // Taken over whole: the viewer holds the very items, and the cache holds nothing.
    EXPECT_EQ(second.FItems.data(), largeItems);
    EXPECT_EQ(second.FItems.size(), first.FItems.size());
    EXPECT_FALSE(HasDocumentScene(key));
    EXPECT_EQ(DocumentSceneCacheBytes(), 0u);
}

// What a viewer keeps of a plain long mail (its scene items with their text tokens, the
// layout kernel and the paint fragments) grows by a bounded number of bytes per line.
TEST_F(ViewportLifecycleTest, APlainLongMailKeepsABoundedSceneSizePerLine)
{
    constexpr size_t Lines = 2000;
    std::string html;
    for (size_t i = 0; i < Lines; ++i)
        html += "x<br>";
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    Load(viewport, html);
    QCoreApplication::sendPostedEvents();
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return !viewport.FItems.empty() && !viewport.FDeferredExactRefineQueued
            && !viewport.FSceneUsesDeferredContentPlaceholders && !viewport.HasImageSceneWarmThread();
    }));
    const size_t scene = DocumentSceneBytes(viewport.FItems, viewport.FLayoutKernel)
        + viewport.FLayoutFragments.capacity() * sizeof(THtmlLayoutFragment);
    EXPECT_LE(scene / Lines, MaxSceneBytesPerPlainLine);
    // The cache holds the fast scene and the exact one, nothing more.
    EXPECT_LE(DocumentSceneCacheBytes(), 2 * scene);
}

TEST_F(ViewportLifecycleTest, TheCacheKeepsThirtyTwoScenesAndEvictsTheLeastRecentlyUsed)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    std::vector<std::string> keys;
    for (int i = 0; i < 32; ++i) {
        Load(viewport, "<p>document " + std::to_string(i) + "</p>");
        keys.push_back(viewport.FLastSceneKey);
    }
    EXPECT_EQ(DocumentSceneCacheCount(), 32u);
    // Using the first again makes the second the oldest.
    Load(viewport, "<p>document 0</p>");
    EXPECT_EQ(Count("scene-cache hit"), 1);
    Load(viewport, "<p>document 32</p>");
    EXPECT_EQ(DocumentSceneCacheCount(), 32u);
    EXPECT_TRUE(HasDocumentScene(keys[0]));
    EXPECT_FALSE(HasDocumentScene(keys[1]));
    Load(viewport, "<p>document 33</p>");
    EXPECT_FALSE(HasDocumentScene(keys[2]));
    EXPECT_TRUE(HasDocumentScene(keys[3]));
}

TEST_F(ViewportLifecycleTest, RequestsDuringABuildGiveExactlyOneMorePass)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    int probes = 0;
    SetViewportSceneBuildProbe([&](THtmlViewerViewport& AViewport) {
        ++probes;
        for (int i = 0; i < 3; ++i)
            BuildSceneForViewport(AViewport, false);
        EXPECT_TRUE(AViewport.FBuildScenePending);
    });
    Load(viewport, PlainMail(2));
    // The first pass missed and asked three times; the one further pass hit its scene.
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(Count("scene-cache miss"), 1);
    EXPECT_EQ(Count("scene-cache hit"), 1);
    EXPECT_FALSE(viewport.FBuildSceneBusy);
    EXPECT_FALSE(viewport.FBuildScenePending);
}

TEST_F(ViewportLifecycleTest, AFailingBuildShowsTheFailureTextAndCachesNothing)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    SetViewportSceneBuildProbe([](THtmlViewerViewport& AViewport) {
        AViewport.FPendingImageLayoutRefresh = true;
        throw Velmora::Core::EInvalidOperation("items pass broke");
    });
    const std::string html = "<p>broken</p>";
    viewport.SetDocumentPreloadHints({ { "https://example.invalid/logo.png", hbpkImage, {}, {} } });
    Load(viewport, html);
    EXPECT_EQ(viewport.FLoadingText, "HTML konnte nicht dargestellt werden.");
    EXPECT_TRUE(viewport.FItems.empty());
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpIdle);
    EXPECT_EQ(viewport.FDocumentDirtyFlags, 0);
    EXPECT_TRUE(viewport.FDocumentPreloadHints.empty());
    EXPECT_FALSE(viewport.FPendingImageLayoutRefresh);
    EXPECT_FALSE(viewport.FBuildSceneBusy);
    EXPECT_EQ(viewport.Canvas()->height(), 80);
    EXPECT_FALSE(HasDocumentScene(viewport.FLastSceneKey));
    EXPECT_EQ(Count("BuildScene exception: "), 1);
    // Editable, the failure fills the client area.
    viewport.SetEditable(true);
    Load(viewport, html);
    EXPECT_EQ(viewport.Canvas()->height(), 400 - 24);
}

// A loopback web server that records the paths it was asked for.
class TRecordingServer {
public:
    TRecordingServer()
    {
        using namespace Velmora::Infrastructure::Testing;
        const std::string root = FFolder.File("www");
        std::filesystem::create_directories(root);
        WriteFile(root + "/style.css", "p { color: red }");
        WriteFile(root + "/font.woff", "font");
        WriteFile(root + "/a.png", "not really a png");
        for (const char* name : { "/poster.png", "/clip.mp4", "/clip.webm", "/song.mp3", "/subs.vtt" })
            WriteFile(root + name, "media");
        FPort = FreeLoopbackPort();
        FLog = FFolder.File("server.log");
        FServer = std::make_unique<TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", "-u", "-m", "http.server", std::to_string(FPort), "--bind",
                "127.0.0.1", "--directory", root },
            FLog);
        FReady = FServer->WaitForPort(FPort);
    }
    bool Ready() const { return FReady; }
    std::string Url(const std::string& APath) const { return "http://127.0.0.1:" + std::to_string(FPort) + APath; }
    // Request lines seen so far ("GET /style.css ...").
    int Requests()
    {
        std::ifstream in(FLog);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        int count = 0;
        for (size_t at = text.find("\"GET "); at != std::string::npos; at = text.find("\"GET ", at + 1))
            ++count;
        return count;
    }
    // Whether a request line for APath was seen.
    bool Requested(const std::string& APath)
    {
        std::ifstream in(FLog);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("\"GET " + APath + " ") != std::string::npos;
    }

private:
    Velmora::Infrastructure::Testing::TTempFolder FFolder;
    std::unique_ptr<Velmora::Infrastructure::Testing::TPeerProcess> FServer;
    std::string FLog;
    uint16_t FPort = 0;
    bool FReady = false;
};

TEST_F(ViewportLifecycleTest, PreloadsFetchNothingWithoutConsentForRemoteContent)
{
    TRecordingServer server;
    ASSERT_TRUE(server.Ready());
    const std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + server.Url("/style.css")
        + "\"><style>@font-face { src: url(" + server.Url("/font.woff") + ") }</style></head><body><p>hello</p><img src=\""
        + server.Url("/a.png") + "\"></body></html>";
    const auto hints = DiscoverPreloadHints(html, {});
    ASSERT_GE(hints.size(), 3u);
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.SetDocumentPreloadHints(hints);
    Load(viewport, html);
    // The lifecycle ran its preload scan; with no consent it settled without a fetch.
    EXPECT_TRUE(viewport.FDocumentPreloadsCompleted);
    EXPECT_FALSE(viewport.FDocumentPreloadsQueued);
    HtmlViewerTests::ProcessEventsFor(20);
    EXPECT_EQ(server.Requests(), 0);

    // With consent the same hints are fetched (which shows the server would have seen a
    // request).
    viewport.SetAllowRemoteImages(true);
    EXPECT_FALSE(viewport.FDocumentPreloadsCompleted);
    Load(viewport, html);
    EXPECT_TRUE(viewport.FDocumentPreloadsQueued);
    ASSERT_TRUE(ProcessEventsUntil([&] { return viewport.FDocumentPreloadsCompleted; }));
    EXPECT_GE(server.Requests(), 2);
}

TEST_F(ViewportLifecycleTest, PreloadsWaitWhileBatchWorkHoldsRefreshesBack)
{
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.SetSuspendAsyncRefresh(true);
    viewport.FAllowRemoteImages = true;
    viewport.SetDocumentPreloadHints({ { "https://example.invalid/style.css", hbpkStylesheet, {}, {} } });
    Load(viewport, "<p>batch</p>");
    EXPECT_FALSE(viewport.FDocumentPreloadsQueued);
    EXPECT_FALSE(viewport.FDocumentPreloadsCompleted);
    EXPECT_EQ(viewport.FDocumentLifecyclePhase, hdlpComplete);
}

// Consent given to a mail already shown (LoadRemoteImages, no new load) fetches its
// stylesheet and font as what they are, and its images; the sources of its video, audio
// and their source and track children are never fetched (the viewer plays no media),
// while a video's poster is an image.
TEST_F(ViewportLifecycleTest, ConsentFetchesStylesheetsAndFontsButNoMedia)
{
    TRecordingServer server;
    ASSERT_TRUE(server.Ready());
    const std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + server.Url("/style.css")
        + "\"><style>@font-face { src: url(" + server.Url("/font.woff") + ") }</style></head><body><p>hello</p><img src=\""
        + server.Url("/a.png") + "\"><video src=\"" + server.Url("/clip.mp4") + "\" poster=\"" + server.Url("/poster.png")
        + "\"><source src=\"" + server.Url("/clip.webm") + "\"><track src=\"" + server.Url("/subs.vtt")
        + "\"></video><audio src=\"" + server.Url("/song.mp3") + "\"></audio></body></html>";
    const auto hints = DiscoverPreloadHints(html, {});
    THtmlViewerViewport viewport;
    viewport.resize(624, 400);
    viewport.SetDocumentPreloadHints(hints);
    Load(viewport, html);
    HtmlViewerTests::ProcessEventsFor(20);
    EXPECT_EQ(server.Requests(), 0);

    viewport.LoadRemoteImages();
    ASSERT_TRUE(ProcessEventsUntil([&] {
        return viewport.FDocumentPreloadsCompleted && server.Requested("/style.css") && server.Requested("/font.woff")
            && server.Requested("/a.png") && server.Requested("/poster.png");
    })) << "requests seen: " << server.Requests();
    for (const char* media : { "/clip.mp4", "/clip.webm", "/subs.vtt", "/song.mp3" })
        EXPECT_FALSE(server.Requested(media)) << media;
}

}

namespace {

// The scripted peer with its slow route: a stylesheet fetched from it is still arriving
// long after the test has looked.
class TSlowPeer {
public:
    TSlowPeer()
    {
        using namespace Velmora::Infrastructure::Testing;
        FPort = FreeLoopbackPort();
        FLog = FFolder.File("peer.log");
        FPeer = std::make_unique<TPeerProcess>(
            std::vector<std::string> { "/usr/bin/python3", std::string(VELMORA_TEST_DATA_DIR) + "/resources/loader_peer.py",
                std::to_string(FPort), FLog },
            FFolder.File("peer.out"));
        FReady = FPeer->WaitForPort(FPort);
    }
    bool Ready() const { return FReady; }
    std::string Url(const std::string& APathAndQuery) const
    {
        return "http://127.0.0.1:" + std::to_string(FPort) + APathAndQuery;
    }
    bool Requested(const std::string& APathAndQuery)
    {
        std::ifstream in(FLog);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return text.find("GET " + APathAndQuery + " ") != std::string::npos;
    }

private:
    Velmora::Infrastructure::Testing::TTempFolder FFolder;
    std::unique_ptr<Velmora::Infrastructure::Testing::TPeerProcess> FPeer;
    std::string FLog;
    uint16_t FPort = 0;
    bool FReady = false;
};

}

// A viewport that goes (or a program that ends) while the preload fetch of its mail is
// still arriving waits for the fetch's thread: no fetch writes into the loader and the
// image store after they are gone. Both roads: the viewport's own end, and the stop of
// every fetch at the program's shutdown while the viewport still stands.
TEST_F(ViewportLifecycleTest, NoPreloadFetchOutlivesItsViewportOrTheProgram)
{
    TSlowPeer peer;
    ASSERT_TRUE(peer.Ready());
    StopDocumentPreloads();
    ASSERT_EQ(GetRunningDocumentPreloadCount(), 0);
    for (const bool viewportEnds : { true, false }) {
        SCOPED_TRACE(viewportEnds ? "viewport ends" : "program shuts down");
        const std::string path = std::string("/slow?case=") + (viewportEnds ? "viewport" : "program");
        const std::string html = "<html><head><link rel=\"stylesheet\" href=\"" + peer.Url(path)
            + "\"></head><body><p>slow</p></body></html>";
        auto viewport = std::make_unique<THtmlViewerViewport>();
        viewport->resize(624, 400);
        viewport->SetDocumentPreloadHints(DiscoverPreloadHints(html, {}));
        Load(*viewport, html);
        viewport->SetAllowRemoteImages(true);
        ASSERT_TRUE(ProcessEventsUntil([&] { return peer.Requested(path); }));
        EXPECT_EQ(GetRunningDocumentPreloadCount(), 1);
        EXPECT_FALSE(viewport->FDocumentPreloadsCompleted);
        if (viewportEnds) {
            viewport.reset();
            EXPECT_EQ(GetRunningDocumentPreloadCount(), 0);
        } else {
            StopDocumentPreloads();
            EXPECT_EQ(GetRunningDocumentPreloadCount(), 0);
            // The stopped fetch completes nothing; the viewport still goes quietly.
            HtmlViewerTests::ProcessEventsFor(20);
            EXPECT_FALSE(viewport->FDocumentPreloadsCompleted);
            viewport.reset();
        }
    }
}
