// The partial layout update in a real viewport, offscreen: typing through the editor's
// incremental replacement lays out only the edited item (only its last line at a
// paragraph's end), moves later items by the kernel's shift, refreshes the scene model in
// place and leaves cached scenes as they were; outside an edit (an arriving image) the
// fragments' resume signatures decide whether an item is still the one they were built
// from, and the result equals the full build's; whatever it cannot do in place falls
// back to the full build with a reason.

#include "WidgetTestApplication.h"
#include "HtmlViewer/Control/HtmlViewer.h"
#include "HtmlViewer/Images/ImageStore.h"
#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Scene/SceneModelJson.h"
#include "HtmlViewer/Text/QtTextBackend.h"
#include "HtmlViewer/Text/TextBackend.h"
#include "HtmlViewer/Viewport/BlockBox.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/LiveViewers.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/PartialLayout.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"
#include "HtmlViewer/Viewport/ViewportEditing.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QKeyEvent>

#include <cmath>
#include <cstdio>
#include <functional>

using namespace HtmlViewer;

namespace {

class ViewportPartialLayoutTest : public ::testing::Test {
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

    static void Load(THtmlViewerViewport& AViewport, const std::string& AHtml)
    {
        AViewport.LoadPreparedHtml(AHtml, BuildHtmlLayout(AHtml, AViewport.GetDocumentViewportWidth()));
    }

    // The block and run that hold AText at their start.
    static bool FindRun(const THtmlViewerViewport& AViewport, const std::string& AText, int32_t& ABlock, uint64_t& ANode,
        int32_t& AEnd)
    {
        for (size_t b = 0; b < AViewport.FBlocks.size(); ++b) {
            for (const THtmlLayoutRun& run : AViewport.FBlocks[b].Runs) {
                if (run.Text.rfind(AText, 0) == 0) {
                    ABlock = static_cast<int32_t>(b);
                    ANode = run.SourceNodeId;
                    AEnd = run.SourceTextOffset + RunSourceLength(run);
                    return true;
                }
            }
        }
        return false;
    }

    static int32_t ItemOfBlock(const THtmlViewerViewport& AViewport, int32_t ABlock)
    {
        for (size_t i = 0; i < AViewport.FItems.size(); ++i) {
            if (AViewport.FItems[i].SourceBlockIndex == ABlock)
                return static_cast<int32_t>(i);
        }
        return -1;
    }

    static bool Type(THtmlViewerViewport& AViewport, uint64_t ANode, int32_t AOffset, const std::string& AText)
    {
        return TryApplyEditableTextReplacement(AViewport, { ANode, AOffset, ANode, AOffset }, AText, {}, false);
    }

    static bool KernelHasPartialLine(const THtmlViewerViewport& AViewport)
    {
        for (const THtmlNgFragment& fragment : AViewport.FLayoutKernel.Fragments) {
            if (fragment.SourceNodePath.ends_with("/partial-line"))
                return true;
        }
        return false;
    }
};

TEST_F(ViewportPartialLayoutTest, TypingAtTheEndOfTheOnlyRunTakesTheTailLinePathAndInTheMiddleDoesNot)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>Hello world</p><p>Second</p></body></html>");
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Hello", block, node, end));
    const uint64_t layersBefore = viewport.FPaintLayers.size();

    struct TCase {
        const char* Name;
        int32_t Offset;
        const char* Fast;
    };
    // The middle insertion comes second, at the start of the text.
    for (const TCase& c : { TCase { "end", end, "fast=True" }, TCase { "middle", 0, "fast=False" } }) {
        ASSERT_TRUE(Type(viewport, node, c.Offset, "x")) << c.Name;
        EXPECT_TRUE(viewport.FLastLayoutUsedPartialUpdate) << c.Name << ": " << viewport.FLastPartialLayoutRejectReason;
        EXPECT_NE(viewport.FLastLoadTrace.find(std::string("editable-partial candidates=1 changed=1 shifted=0 ") + c.Fast),
            std::string::npos)
            << c.Name << ": " << viewport.FLastLoadTrace;
    }
    // The scene model was refreshed, not rebuilt, and shows both insertions.
    EXPECT_EQ(viewport.FPaintLayers.size(), layersBefore);
    std::string text;
    for (const THtmlTextLayoutToken& token : viewport.FItems[static_cast<size_t>(ItemOfBlock(viewport, block))].TextTokens)
        text += token.Text;
    EXPECT_EQ(text, "xHello worldx");
}

TEST_F(ViewportPartialLayoutTest, KeysTypedIntoAnEditableViewerControlAreLaidOutInPlace)
{
    THtmlViewer viewer;
    viewer.resize(600, 400);
    viewer.SetEditable(true);
    viewer.LoadHtml("<html><body><p>Dear reader</p><p>Below</p></body></html>");
    THtmlViewerViewport& viewport = *viewer.Viewport();
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Dear", block, node, end));
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewport, { node, end, node, end }));
    // The editor: each replacement shown at once, the caret after it.
    std::vector<std::string> traces;
    viewer.SetOnEditCommand([&](QObject*, THtmlViewerEditAction AAction, const THtmlTextSourceRange& ARange,
                                const std::string& AText, bool& AAccepted) {
        AAccepted = AAction == heaReplaceText && TryApplyEditableTextReplacement(viewport, ARange, AText, {}, false);
        traces.push_back(viewport.FLastLoadTrace);
        const int32_t caret = ARange.StartTextOffset + static_cast<int32_t>(AText.size());
        SetEditingSelectionSourceRange(viewport, { node, caret, node, caret });
    });
    const uint64_t tokenBuilds = viewport.SelectionTokenBuildCount();
    for (const char* key : { ",", "!" }) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Comma, Qt::NoModifier, key);
        QCoreApplication::sendEvent(viewport.Canvas(), &press);
    }
    ASSERT_EQ(traces.size(), 2u);
    for (const std::string& trace : traces)
        EXPECT_NE(trace.find("partial=True snapshot=deferred editable-partial candidates=1 changed=1 shifted=0 fast=True"),
            std::string::npos)
            << trace;
    // The caret found its place in the kept tokens: no collection of the whole list.
    EXPECT_EQ(viewport.SelectionTokenBuildCount(), tokenBuilds);
    EXPECT_EQ(viewport.FBlocks[static_cast<size_t>(block)].Runs[0].Text, "Dear reader,!");
}

TEST_F(ViewportPartialLayoutTest, ALineBreakInTheReplacementNeverTakesTheTailLinePath)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><p>Hello</p></body></html>");
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Hello", block, node, end));
    const THtmlPaintItem old = viewport.FItems[static_cast<size_t>(ItemOfBlock(viewport, block))];
    TRectF outer, content;
    ASSERT_TRUE(TryGetBlockFragmentBoxes(viewport.FLayoutKernel, block, outer, content));
    viewport.FEditableTextUpdateActive = true;
    viewport.FEditableTextRange = { node, end - 1, node, end - 1 };
    THtmlPaintItem rebuilt;
    for (const char* replacement : { "o", "\n", "a\rb" }) {
        viewport.FEditableTextReplacement = replacement;
        EXPECT_EQ(TryRelayoutTailLine(viewport, viewport.FBlocks[static_cast<size_t>(block)], old, outer, rebuilt),
            std::string(replacement) == "o")
            << replacement;
    }
    viewport.FEditableTextUpdateActive = false;
}

TEST_F(ViewportPartialLayoutTest, AParagraphThatGainsALinePatchesTheKernelAndMovesEveryLaterBlock)
{
    THtmlViewerViewport viewport;
    viewport.resize(224, 400);
    viewport.SetEditable(true);
    Load(viewport,
        "<html><body><p style=\"line-height:18px\">Grow</p><p style=\"line-height:18px\">Next one</p>"
        "<p style=\"line-height:18px\">Last</p></body></html>");
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Grow", block, node, end));
    viewport.EnsureSelectionTokens();
    const int32_t item = ItemOfBlock(viewport, block);
    const std::vector<THtmlPaintItem> before = viewport.FItems;
    ASSERT_GE(before.size(), 3u);
    // Words until the paragraph wraps onto a second line.
    float growth = 0;
    for (int k = 0; k < 60 && growth < 0.5f; ++k) {
        ASSERT_TRUE(Type(viewport, node, end, " word")) << k;
        end += 5;
        growth = viewport.FItems[static_cast<size_t>(item)].Rect.Height() - before[static_cast<size_t>(item)].Rect.Height();
        if (growth < 0.5f) {
            EXPECT_NE(viewport.FLastLoadTrace.find("shifted=0 fast=True"), std::string::npos) << viewport.FLastLoadTrace;
        }
    }
    ASSERT_NEAR(growth, 18, 0.5f);
    EXPECT_TRUE(viewport.FLastLayoutUsedPartialUpdate) << viewport.FLastPartialLayoutRejectReason;
    EXPECT_NE(viewport.FLastLoadTrace.find("shifted=2 fast=True"), std::string::npos) << viewport.FLastLoadTrace;
    EXPECT_TRUE(KernelHasPartialLine(viewport));
    for (size_t i = 0; i < before.size(); ++i) {
        if (before[i].SourceBlockIndex > block) {
            EXPECT_NEAR(viewport.FItems[i].Rect.Top - before[i].Rect.Top, 18, 0.5f) << i;
        }
    }
    // The selection tokens were kept in step: the later blocks' tokens moved with them,
    // and the list equals a fresh collection from the new items.
    ASSERT_TRUE(viewport.FSelectionTokensValid);
    const THtmlSelectableTextTokens kept = viewport.FSelectionTokens;
    viewport.InvalidateSelectionTokens();
    viewport.EnsureSelectionTokens();
    ASSERT_EQ(kept.size(), viewport.FSelectionTokens.size());
    for (size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept[k].Text, viewport.FSelectionTokens[k].Text) << k;
        EXPECT_NEAR(kept[k].Rect.Top, viewport.FSelectionTokens[k].Rect.Top, 0.5f) << k;
    }
    // The patched kernel places the later blocks where a rebuilt one does.
    const THtmlLayoutKernel rebuilt = BuildLayoutKernel(viewport.FBlocks, viewport.GetDocumentViewportWidth());
    for (int32_t b = block + 1; b < static_cast<int32_t>(viewport.FBlocks.size()); ++b) {
        TRectF patched, fresh, content;
        ASSERT_TRUE(TryGetBlockFragmentBoxes(viewport.FLayoutKernel, b, patched, content));
        ASSERT_TRUE(TryGetBlockFragmentBoxes(rebuilt, b, fresh, content));
        EXPECT_NEAR(patched.Top, fresh.Top, 0.5f) << b;
    }
}

TEST_F(ViewportPartialLayoutTest, AScenePatchedInPlacePaintsWhatAFullRebuildPaints)
{
    // Measured and drawn with the same fonts, so that a joined token paints where its
    // parts did.
    SetTextBackend(CreateQtTextBackend());
    THtmlViewerViewport viewport;
    viewport.resize(224, 300);
    viewport.SetEditable(true);
    Load(viewport,
        "<html><body><p style=\"background:#cc2020\">Grow</p><p style=\"background:#2040c0\">Next one</p>"
        "<div style=\"background:#20a040;height:30px\"></div><p style=\"background:#e0c000\">Last</p></body></html>");
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Grow", block, node, end));
    const float height = viewport.FItems[static_cast<size_t>(ItemOfBlock(viewport, block))].Rect.Height();
    for (int k = 0; k < 60 && viewport.FItems[static_cast<size_t>(ItemOfBlock(viewport, block))].Rect.Height() < height + 0.5f;
         ++k) {
        ASSERT_TRUE(Type(viewport, node, end, " word"));
        end += 5;
    }
    ASSERT_TRUE(viewport.FLastLayoutUsedPartialUpdate) << viewport.FLastPartialLayoutRejectReason;
    ASSERT_EQ(viewport.FLastLoadTrace.find("shifted=0 "), std::string::npos) << viewport.FLastLoadTrace;
    const auto paint = [&] {
        THtmlBitmap target = THtmlBitmap::CreateSurface(200, 260);
        std::unique_ptr<IHtmlCanvas> canvas = CreateBitmapCanvas(target);
        viewport.PaintSceneToCanvas(canvas.get(), { 0, 0, 200, 260 });
        canvas.reset();
        return target;
    };
    const THtmlBitmap patched = paint();
    // The same blocks laid out and painted from scratch.
    viewport.AddDocumentDirtyFlags(DocumentRelayoutFlags);
    viewport.RunDocumentLifecycle(false);
    ASSERT_FALSE(viewport.FLastLayoutUsedPartialUpdate);
    const THtmlBitmap rebuilt = paint();
    int differing = 0, coloured = 0;
    for (int y = 0; y < 260; ++y) {
        for (int x = 0; x < 200; ++x) {
            differing += patched.Pixel(x, y) != rebuilt.Pixel(x, y);
            coloured += rebuilt.Pixel(x, y) != 0xFFFFFFFFu;
        }
    }
    // Joined tokens are drawn as one run: glyph edges may round differently, nothing more.
    EXPECT_LT(differing, 20);
    EXPECT_GT(coloured, 2000);
}

TEST_F(ViewportPartialLayoutTest, OnlyAGrowthOfUpTo64PxPatchesTheKernel)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    Load(viewport, "<html><body><p>Grow</p><p>Next</p></body></html>");
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Grow", block, node, end));
    for (const float delta : { 18.0f, 64.0f, 70.0f, 0.4f, -18.0f }) {
        THtmlLayoutKernel kernel = viewport.FLayoutKernel;
        const float height = kernel.EstimatedContentHeight;
        const bool patched = TryGrowKernelLine(kernel, viewport.FBlocks, block, delta);
        EXPECT_EQ(patched, delta > 0.5f && delta <= 64) << delta;
        EXPECT_NEAR(kernel.EstimatedContentHeight - height, patched ? delta : 0, 0.01f) << delta;
    }
    // Through the shift: a 70 px taller item rebuilds the kernel from the blocks.
    viewport.FEditableTextUpdateActive = true;
    THtmlPartialLayoutWork work;
    const int32_t item = ItemOfBlock(viewport, block);
    work.Candidates = { item };
    THtmlPaintItem taller = viewport.FItems[static_cast<size_t>(item)];
    taller.Rect.Bottom += 70;
    EXPECT_TRUE(TryShiftFollowingItems(viewport, work, item, block, viewport.FItems[static_cast<size_t>(item)], taller));
    EXPECT_FALSE(work.KernelPatched);
    EXPECT_FALSE(KernelHasPartialLine(viewport));
    viewport.FEditableTextUpdateActive = false;
}

TEST_F(ViewportPartialLayoutTest, AFloatingBlockRejectsTextCandidatesAndTheFullBuildShowsTheEdit)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    viewport.SetEditable(true);
    Load(viewport, "<html><body><div style=\"float:left;width:40px\">F</div><p>Hello</p></body></html>");
    bool floats = false;
    for (const THtmlLayoutBlock& b : viewport.FBlocks)
        floats = floats || b.FloatKind != mfNone;
    ASSERT_TRUE(floats);
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewport, "Hello", block, node, end));
    ASSERT_TRUE(Type(viewport, node, end, "!"));
    EXPECT_FALSE(viewport.FLastLayoutUsedPartialUpdate);
    EXPECT_EQ(viewport.FLastPartialLayoutRejectReason, "float-layout");
    std::string text;
    for (const THtmlTextLayoutToken& token : viewport.FItems[static_cast<size_t>(ItemOfBlock(viewport, block))].TextTokens)
        text += token.Text;
    EXPECT_EQ(text, "Hello!");
}

TEST_F(ViewportPartialLayoutTest, WithoutAFragmentOwingLayoutTheReasonCountsTheSceneAndSaysSo)
{
    THtmlViewerViewport viewport;
    viewport.resize(600, 400);
    Load(viewport, "<html><body><p>One</p><p>Two</p></body></html>");
    ClearFragmentDirtyFlags(viewport);
    EXPECT_FALSE(TryPartialLayoutUpdate(viewport, false));
    const std::string expected = "eligibility-state items=" + std::to_string(viewport.FItems.size())
        + " blocks=" + std::to_string(viewport.FBlocks.size()) + " fragments="
        + std::to_string(viewport.FLayoutFragments.size()) + " objects=" + std::to_string(viewport.FLayoutObjects.size())
        + " kernel=" + std::to_string(viewport.FLayoutKernel.Fragments.size()) + " style=False layout-dirty=False";
    EXPECT_EQ(viewport.FLastPartialLayoutRejectReason, expected);
    EXPECT_FALSE(TryPartialLayoutUpdate(viewport, true));
    EXPECT_EQ(viewport.FLastPartialLayoutRejectReason, "deferred-scene");
}

TEST_F(ViewportPartialLayoutTest, TypingInAViewerWhoseSceneCameFromTheCacheLeavesTheCachedEntryAsItWas)
{
    const std::string html = "<html><body><p>Cached text</p><p>Below it</p></body></html>";
    THtmlViewerViewport reader;
    reader.resize(600, 400);
    Load(reader, html);
    const THtmlSharedSceneEntry entry = LookupDocumentScene(reader.FLastSceneKey);
    ASSERT_TRUE(entry);
    const std::vector<THtmlPaintItem> items = entry->Items;
    const size_t kernelFragments = entry->LayoutKernel.Fragments.size();

    THtmlViewerViewport editor;
    editor.resize(600, 400);
    editor.SetEditable(true);
    Load(editor, html);
    ASSERT_EQ(editor.FLastSceneKey, reader.FLastSceneKey);
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(editor, "Cached", block, node, end));
    for (int k = 0; k < 40; ++k) {
        ASSERT_TRUE(Type(editor, node, end, " more"));
        end += 5;
    }
    EXPECT_TRUE(editor.FLastLayoutUsedPartialUpdate) << editor.FLastPartialLayoutRejectReason;
    ASSERT_EQ(entry->Items.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(entry->Items[i].Rect, items[i].Rect) << i;
        ASSERT_EQ(entry->Items[i].TextTokens.size(), items[i].TextTokens.size()) << i;
        for (size_t t = 0; t < items[i].TextTokens.size(); ++t)
            EXPECT_EQ(entry->Items[i].TextTokens[t].Text, items[i].TextTokens[t].Text);
    }
    EXPECT_EQ(entry->LayoutKernel.Fragments.size(), kernelFragments);
    // A third viewer still gets the scene of the unedited document.
    THtmlViewerViewport third;
    third.resize(600, 400);
    Load(third, html);
    ASSERT_EQ(third.FItems.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(third.FItems[i].Rect, items[i].Rect) << i;
}

// A scene model of N plain items stacked 10 px apart, built the way the pre-paint phase
// builds it.
THtmlViewerViewportState StackedScene(int32_t ACount)
{
    THtmlViewerViewportState state;
    for (int32_t i = 0; i < ACount; ++i) {
        THtmlPaintItem item;
        item.Kind = mpiRule;
        item.SourceBlockIndex = i;
        item.SourceBlockCount = 1;
        item.PaintOrder = i;
        item.Rect = { 0, 10.0f * i, 100, 10.0f * i + 8 };
        item.FillColor = 0xFF000000;
        state.FItems.push_back(item);
    }
    BuildPaintLayers(state, false);
    return state;
}

TEST(PartialLayoutSceneRefresh, MostOfTheSceneTakesTheFullRefreshAndOtherwiseOnlyTheChainsAbove)
{
    struct TCase {
        int32_t Items;
        bool Full;
    };
    for (const TCase c : { TCase { 256, true }, TCase { 257, false } }) {
        THtmlViewerViewportState state = StackedScene(c.Items);
        ASSERT_FALSE(state.FPaintLayers.empty());
        std::vector<int32_t> listed;
        for (int32_t i = 0; i < 128; ++i)
            listed.push_back(i);
        EXPECT_EQ(RefreshSceneGeometryForItems(state, listed) < 0, c.Full) << c.Items;
    }
    // A moved item: its fragment moves, the chunk above follows, and nothing changes for
    // offsets that do not pair up with the items.
    THtmlViewerViewportState state = StackedScene(4);
    const std::vector<THtmlLayoutFragment> fragments = state.FLayoutFragments;
    OffsetFragmentsOfItems(state, { 0, 1, 2 }, { { 0, 5 }, { 0, 5 } });
    for (size_t f = 0; f < fragments.size(); ++f)
        EXPECT_EQ(state.FLayoutFragments[f].Bounds, fragments[f].Bounds) << f;
    for (THtmlPaintItem& item : state.FItems) {
        if (item.SourceBlockIndex == 3) {
            item.Rect.Top += 30;
            item.Rect.Bottom += 30;
        }
    }
    int32_t moved = -1;
    for (size_t i = 0; i < state.FItems.size(); ++i) {
        if (state.FItems[i].SourceBlockIndex == 3)
            moved = static_cast<int32_t>(i);
    }
    OffsetFragmentsOfItems(state, { moved }, { { 0, 30 } });
    EXPECT_GT(RefreshSceneGeometryForItems(state, { moved }), 0);
    float bottom = 0;
    for (const THtmlPaintChunk& chunk : state.FPaintChunks)
        bottom = std::max(bottom, chunk.Bounds.Bottom);
    EXPECT_NEAR(bottom, 68, 0.01f);
}

TEST(PartialLayoutSelectionTokens, AnOldRunFoundTwiceMakesThePatchFail)
{
    THtmlPaintItem item;
    item.Kind = mpiText;
    THtmlTextLayoutToken token;
    token.Text = "abc";
    token.SourceNodeId = 7;
    token.SourceTextLength = 3;
    token.Rect = { 0, 0, 30, 16 };
    item.TextTokens = { token };
    THtmlSelectableTextToken selectable;
    ASSERT_TRUE(ToSelectableTextToken(token, true, selectable));
    THtmlPaintItem grown = item;
    grown.TextTokens[0].Text = "abcd";
    grown.TextTokens[0].Rect.Right = 40;

    THtmlSelectableTextTokens once { selectable };
    EXPECT_TRUE(PatchSelectionTokens(once, item, grown));
    ASSERT_EQ(once.size(), 1u);
    EXPECT_EQ(once[0].Text, "abcd");
    THtmlSelectableTextTokens twice { selectable, selectable };
    EXPECT_FALSE(PatchSelectionTokens(twice, item, grown));
    THtmlSelectableTextTokens never;
    EXPECT_FALSE(PatchSelectionTokens(never, item, grown));
}

}

namespace {

// Every paint item and every layout fragment (with its resume signature, built where it
// is still owed) as the scene dump writes them.
std::string SceneDumpOf(THtmlViewerViewport& AViewport)
{
    EnsureResumeSignatures(AViewport);
    std::string text;
    for (size_t i = 0; i < AViewport.FItems.size(); ++i)
        text += PaintItemToJson(static_cast<int32_t>(i), AViewport.FItems[i]).dump() + "\n";
    return text
        + LayoutFragmentsToJson(
            AViewport.FLayoutFragments,
            [&](size_t AIndex) { return LayoutFragmentText(AViewport, AViewport.FLayoutFragments[AIndex]); },
            [&](size_t AIndex) { return LayoutFragmentToken(AViewport, AViewport.FLayoutFragments[AIndex]); })
              .dump();
}

// The same document laid out from scratch in the viewport.
std::string FullLayoutDumpOf(THtmlViewerViewport& AViewport)
{
    ClearSceneCaches();
    ClearFragmentDirtyFlags(AViewport);
    AViewport.AddDocumentDirtyFlags(DocumentRelayoutFlags);
    AViewport.RunDocumentLifecycle(false);
    EXPECT_FALSE(AViewport.FLastLayoutUsedPartialUpdate);
    return SceneDumpOf(AViewport);
}

}

TEST_F(ViewportPartialLayoutTest, AnArrivingImageWhoseBoxIsKnownIsLaidOutInPlaceInAReadOnlyViewer)
{
    // The size is known before the load (the bitmap arrives later), so the image keeps its
    // box and only its layout owes a check.
    const std::string url = "https://img.example/first.png";
    {
        TImageStoreLock lock;
        StoreImageNaturalSize(lock, url, { 40, 60 });
    }
    // Not shown: the viewer keeps the owed layout for its next lifecycle run.
    THtmlViewerViewport viewer;
    viewer.resize(600, 400);
    viewer.FAllowRemoteImages = true;
    viewer.LoadHtml("<html><body><img src=\"" + url + "\" style=\"display:block\"></body></html>");
    ASSERT_EQ(viewer.FItems.size(), 1u);
    // Twice: the first update leaves the signatures for the second.
    for (int k = 0; k < 2; ++k) {
        THtmlViewerViewport::RefreshLiveViewersForLoadedImages({ url });
        ASSERT_TRUE(viewer.FPendingImageLayoutRefresh) << k;
        viewer.RunDocumentLifecycle(false);
        EXPECT_TRUE(viewer.FLastLayoutUsedPartialUpdate) << k << ": " << viewer.FLastPartialLayoutRejectReason;
        EXPECT_FALSE(viewer.FPendingImageLayoutRefresh) << k;
    }
    const std::string partial = SceneDumpOf(viewer);
    EXPECT_EQ(partial, FullLayoutDumpOf(viewer));
}

TEST_F(ViewportPartialLayoutTest, OutsideAnEditOnlyAnItemTheFragmentsWereBuiltFromIsLaidOutInPlace)
{
    struct TCase {
        const char* Name;
        std::function<void(THtmlViewerViewport&, int32_t)> Change;
        const char* Reason; // empty: laid out in place
    };
    const auto rootOf = [](THtmlViewerViewport& AViewer, int32_t AItem) -> THtmlLayoutFragment& {
        return AViewer.FLayoutFragments[static_cast<size_t>(AViewer.FItemRootFragmentIndexes[static_cast<size_t>(AItem)])];
    };
    const auto firstTokenOf = [](THtmlViewerViewport& AViewer, int32_t AItem) -> THtmlLayoutFragment* {
        for (THtmlLayoutFragment& fragment : AViewer.FLayoutFragments) {
            if (fragment.ItemIndex == AItem && fragment.Kind == mlfTextToken)
                return &fragment;
        }
        return nullptr;
    };
    const TCase cases[] = {
        { "unchanged", [](THtmlViewerViewport&, int32_t) {}, "" },
        { "root signature of another item",
            [&](THtmlViewerViewport& AViewer, int32_t AItem) { rootOf(AViewer, AItem).ResumeSignature = "0123"; },
            "scene-fragment-root-signature" },
        { "token signature of another token",
            [&](THtmlViewerViewport& AViewer, int32_t AItem) { firstTokenOf(AViewer, AItem)->ResumeSignature = "0123"; },
            "scene-fragment-text-signature" },
        { "block text changed",
            [](THtmlViewerViewport& AViewer, int32_t AItem) {
                AViewer.FBlocks.Mutable()[static_cast<size_t>(AViewer.FItems[static_cast<size_t>(AItem)].SourceBlockIndex)]
                    .Runs[0]
                    .Text = "Seven";
            },
            "scene-child-shape" },
    };
    for (const TCase& c : cases) {
        THtmlViewerViewport viewer;
        viewer.resize(600, 400);
        Load(viewer, "<html><body><p>One two</p><p>Three</p></body></html>");
        int32_t block = -1, end = 0;
        uint64_t node = 0;
        ASSERT_TRUE(FindRun(viewer, "One", block, node, end));
        const int32_t item = ItemOfBlock(viewer, block);
        ASSERT_GE(item, 0);
        ASSERT_NE(firstTokenOf(viewer, item), nullptr);
        EnsureResumeSignatures(viewer);
        c.Change(viewer, item);
        // The item's own fragments owe layout (its kernel boxes have no layout object).
        for (size_t f = 0; f < viewer.FLayoutFragments.size(); ++f) {
            if (viewer.FLayoutFragments[f].ItemIndex == item)
                viewer.FDirtyFragmentFlags[f] |= DirtyLayoutAndPaint;
        }
        viewer.AddDocumentDirtyFlags(DocumentRelayoutFlags);
        viewer.RunDocumentLifecycle(false);
        if (*c.Reason == 0) {
            EXPECT_TRUE(viewer.FLastLayoutUsedPartialUpdate) << c.Name << ": " << viewer.FLastPartialLayoutRejectReason;
            const std::string partial = SceneDumpOf(viewer);
            EXPECT_EQ(partial, FullLayoutDumpOf(viewer)) << c.Name;
        } else {
            EXPECT_FALSE(viewer.FLastLayoutUsedPartialUpdate) << c.Name;
            EXPECT_EQ(viewer.FLastPartialLayoutRejectReason, c.Reason) << c.Name;
        }
    }
}

namespace {

std::string MarkedText(uint64_t ANode, const std::string& AText)
{
    return "<!--velmora-layout-text-source-id=" + std::to_string(ANode) + "-->" + AText;
}

// What the viewer shows, without node ids (a reload numbers the nodes anew): each item's
// box, then each selectable token's text and box.
struct TShownBox {
    std::string Text;
    TRectF Rect;
};
std::vector<TShownBox> ShownBoxesOf(THtmlViewerViewport& AViewport)
{
    std::vector<TShownBox> boxes;
    for (const THtmlPaintItem& item : AViewport.FItems)
        boxes.push_back({ "item", item.Rect });
    AViewport.EnsureSelectionTokens();
    for (const THtmlSelectableTextToken& token : AViewport.FSelectionTokens)
        boxes.push_back({ token.Text, token.Rect });
    return boxes;
}

// The same boxes and texts, each edge within a pixel: the partial update places the new
// paragraph from the layout's estimate, a reload from the measured lines.
void ExpectShowsTheSame(THtmlViewerViewport& APartial, THtmlViewerViewport& AReloaded)
{
    const std::vector<TShownBox> partial = ShownBoxesOf(APartial);
    const std::vector<TShownBox> reloaded = ShownBoxesOf(AReloaded);
    ASSERT_EQ(partial.size(), reloaded.size());
    for (size_t i = 0; i < partial.size(); ++i) {
        const TRectF& a = partial[i].Rect;
        const TRectF& b = reloaded[i].Rect;
        EXPECT_EQ(partial[i].Text, reloaded[i].Text) << i;
        EXPECT_TRUE(std::fabs(a.Left - b.Left) < 1 && std::fabs(a.Top - b.Top) < 1 && std::fabs(a.Right - b.Right) < 1
            && std::fabs(a.Bottom - b.Bottom) < 1)
            << i << " " << partial[i].Text << ": " << a.Left << "," << a.Top << " - " << a.Right << "," << a.Bottom
            << " against " << b.Left << "," << b.Top << " - " << b.Right << "," << b.Bottom;
    }
}

std::string BlocksTextOf(const THtmlViewerViewport& AViewport)
{
    std::string text;
    for (const THtmlLayoutBlock& block : AViewport.FBlocks) {
        for (const THtmlLayoutRun& run : block.Runs)
            text += std::to_string(run.SourceNodeId) + ":" + run.Text + "|";
        text += "\n";
    }
    return text;
}

std::string LongDocument(int ASplitAfter, const std::string& ANewParagraph)
{
    std::string html = "<html><body>";
    for (int i = 0; i < 60; ++i) {
        html += "<p>Absatz " + std::to_string(i) + " mit etwas Text, der hier und da umbricht, wenn die Zeile voll ist.</p>";
        if (i == ASplitAfter)
            html += "<p>" + ANewParagraph + "</p>";
    }
    return html + "</body></html>";
}

}

TEST_F(ViewportPartialLayoutTest, EnterAtTheEndOfAParagraphInALongDocumentShowsWhatAReloadShows)
{
    THtmlViewerViewport viewer;
    viewer.resize(600, 400);
    viewer.SetEditable(true);
    Load(viewer, LongDocument(-1, {}));
    int32_t block = -1, end = 0;
    uint64_t node = 0;
    ASSERT_TRUE(FindRun(viewer, "Absatz 30 ", block, node, end));
    const std::string text = viewer.FBlocks[static_cast<size_t>(block)].Runs.at(0).Text;
    const int32_t offset = static_cast<int32_t>(text.size());
    ASSERT_TRUE(SetEditingSelectionSourceRange(viewer, { node, offset, node, offset }));
    const std::string before = BlocksTextOf(viewer);
    const int32_t generation = viewer.FDocumentGeneration;
    // Refused once the blocks were gathered (the new block is of another kind, or has no
    // text): the viewer keeps its blocks and its scene.
    for (const std::string& refused :
        { "<html><body><p>" + MarkedText(node, text) + "</p><table><tr><td>" + MarkedText(9001, "x")
                + "</td></tr></table></body></html>",
            "<html><body><p>" + MarkedText(node, text) + "</p><div style=\"height:30px\"></div></body></html>" }) {
        EXPECT_FALSE(TryApplyEditableStructuralFragment(
            viewer, { node, offset, node, offset }, { 9001, 0, 9001, 0 }, {}, refused))
            << refused;
        EXPECT_EQ(BlocksTextOf(viewer), before);
        EXPECT_EQ(viewer.FDocumentGeneration, generation);
    }
    // The editor hands over the two paragraphs inside the document's body and html elements.
    const std::string fragment
        = "<html><body><p>" + MarkedText(node, text) + "</p><p>" + MarkedText(9001, "Neu") + "</p></body></html>";
    ASSERT_TRUE(TryApplyEditableStructuralFragment(
        viewer, { node, offset, node, offset }, { 9001, 0, 9001, 0 }, {}, fragment));
    ASSERT_EQ(viewer.FBlocks.size(), 61u);
    EXPECT_TRUE(viewer.FSelectionTokensValid);
    THtmlViewerViewport reloaded;
    reloaded.resize(600, 400);
    reloaded.SetEditable(true);
    Load(reloaded, LongDocument(30, "Neu"));
    ExpectShowsTheSame(viewer, reloaded);
}

// An editable viewer shown a document whose scene another viewer laid out takes its kernel
// as its own only for the very blocks it was built from: the blocks of that HTML laid out
// at the same width. Its first Enter then places only the blocks it made; given blocks laid
// out at another width, or at a width the loader did not tell, the Enter places every block
// (the kernel's records are not those blocks'), and with the same blocks it shows what a
// reload shows. A viewer that takes back the scene it laid out itself from the blocks it
// still holds keeps its kernel, whatever it was told of their width.
TEST_F(ViewportPartialLayoutTest, AKernelFromTheSceneCacheServesAnEditOnlyForTheBlocksItWasBuiltFrom)
{
    struct TCase {
        const char* Name;
        float BlocksWidth; // the width the loader lays the blocks out at (0: the viewer's)
        bool ToldWidth; // the loader tells it
        bool PlacesAll;
        bool Own = false; // no other viewer: the viewer builds its scene again from the cache
    };
    const TCase cases[] = {
        { "the same blocks", 0, true, false },
        { "blocks laid out at another width", 420, true, true },
        { "blocks of an untold width", 0, false, true },
        { "its own blocks of an untold width, its scene built again", 0, false, false, true },
    };
    const std::string html = "<html><head><style>@media (max-width: 500px) { p { margin-bottom: 30px } }</style></head>"
                             "<body>" + LongDocument(-1, {}).substr(12);
    for (const TCase& c : cases) {
        ClearSceneCaches();
        THtmlViewerViewport first;
        first.resize(600, 400);
        first.SetEditable(true);
        if (!c.Own)
            first.LoadHtml(html);
        THtmlViewerViewport viewer;
        viewer.resize(600, 400);
        viewer.SetEditable(true);
        const float width = c.BlocksWidth > 0 ? c.BlocksWidth : viewer.GetDocumentViewportWidth();
        viewer.LoadPreparedHtml(html, BuildHtmlLayout(html, width), {}, c.ToldWidth ? width : 0);
        if (c.Own) {
            ASSERT_TRUE(viewer.IsCurrentSceneCached()) << c.Name;
            BuildSceneForViewport(viewer, false);
        } else {
            ASSERT_EQ(viewer.FLastSceneKey, first.FLastSceneKey) << c.Name;
        }
        int32_t block = -1, end = 0;
        uint64_t node = 0;
        ASSERT_TRUE(FindRun(viewer, "Absatz 30 ", block, node, end)) << c.Name;
        const std::string text = viewer.FBlocks[static_cast<size_t>(block)].Runs.at(0).Text;
        const int32_t offset = static_cast<int32_t>(text.size());
        ASSERT_TRUE(SetEditingSelectionSourceRange(viewer, { node, offset, node, offset })) << c.Name;
        const size_t blocks = viewer.FBlocks.size();
        const uint64_t placed = LayoutKernelWorkCounters().PlacedBlocks;
        ASSERT_TRUE(TryApplyEditableStructuralFragment(viewer, { node, offset, node, offset }, { 9001, 0, 9001, 0 }, {},
            "<html><body><p>" + MarkedText(node, text) + "</p><p>" + MarkedText(9001, "Neu") + "</p></body></html>"))
            << c.Name;
        const uint64_t placedNow = LayoutKernelWorkCounters().PlacedBlocks - placed;
        ASSERT_EQ(viewer.FBlocks.size(), blocks + 1) << c.Name;
        if (c.PlacesAll) {
            EXPECT_GE(placedNow, blocks) << c.Name;
            continue;
        }
        EXPECT_LT(placedNow, blocks / 2) << c.Name << ": the Enter placed every block again";
        THtmlViewerViewport reloaded;
        reloaded.resize(600, 400);
        reloaded.SetEditable(true);
        const std::string after = "<html><head><style>@media (max-width: 500px) { p { margin-bottom: 30px } }</style></head>"
                                  "<body>" + LongDocument(30, "Neu").substr(12);
        reloaded.LoadHtml(after);
        ExpectShowsTheSame(viewer, reloaded);
    }
}
