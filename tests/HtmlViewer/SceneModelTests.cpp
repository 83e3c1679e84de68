// The scene model of a viewport built by hand from paint items and kernel boxes: layout
// fragments, layout objects and the fragment tree, paint chunks, stacking contexts with
// their shared property nodes, the paint layer tree with its relative values, dirty-flag
// tracking, and the layer and dirty JSON of the scene dump against goldens.
//
// Rebaseline the JSON goldens with
//   VELMORA_UPDATE_GOLDEN=1 build/bin/HtmlViewerTests --gtest_filter='SceneModelJson*'
// and review the diff of tests/HtmlViewer/scene/.

#include <gtest/gtest.h>

#include "HtmlViewer/Scene/SceneModelJson.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/PropertyTrees.h"
#include "HtmlViewer/Viewport/SceneModel.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace HtmlViewer;

namespace {

THtmlPaintItem Item(THtmlPaintItemKind AKind, TRectF ARect, int32_t ABlock = -1, int32_t AOrder = 0)
{
    THtmlPaintItem item;
    item.Kind = AKind;
    item.Rect = ARect;
    item.SourceBlockIndex = ABlock;
    item.PaintOrder = AOrder;
    return item;
}

THtmlPaintItem Positioned(TRectF ARect, int32_t AZ, int32_t AOrder)
{
    THtmlPaintItem item = Item(mpiText, ARect, -1, AOrder);
    item.PositionKind = mpAbsolute;
    item.ZIndex = AZ;
    return item;
}

THtmlNgFragment Box(THtmlNgFragmentKind AKind, int32_t AParent, int32_t ABlock, TRectF ARect)
{
    THtmlNgFragment box;
    box.Kind = AKind;
    box.ParentIndex = AParent;
    box.BlockIndex = ABlock;
    box.Bounds = { ARect.Left, ARect.Top, ARect.Right, ARect.Bottom };
    return box;
}

// A kernel of nested boxes: box i+1 inside box i, each for block i (the viewport box 0
// has none); block i maps to box i+1.
void NestedKernel(THtmlViewerViewportState& AState, const std::vector<TRectF>& ARects)
{
    AState.FBlocks.assign(ARects.size(), {});
    AState.FLayoutKernel.Fragments.push_back(Box(mnfViewport, -1, -1, { 0, 0, 1000, 1000 }));
    for (size_t i = 0; i < ARects.size(); ++i) {
        AState.FLayoutKernel.Fragments.push_back(
            Box(mnfBlock, static_cast<int32_t>(i), static_cast<int32_t>(i), ARects[i]));
        AState.FLayoutKernel.BlockToFragmentIndexes.push_back(static_cast<int32_t>(i) + 1);
    }
}

std::vector<int32_t> LayerChunks(const THtmlViewerViewportState& AState)
{
    std::vector<int32_t> chunks;
    for (const THtmlPaintLayer& layer : AState.FPaintLayers)
        chunks.push_back(layer.IsGroupLayer ? -100 - layer.OwnedContextIndex : layer.ChunkIndex);
    return chunks;
}

// Link, clip, transform, filter and break-token values live in a side record that a
// fragment makes only when they differ from the defaults: a mail's word fragments carry
// none, and the words of one link share one.
TEST(SceneModelFragments, OnlyClippedTransformedFilteredOrBrokenFragmentsCarryExtras)
{
    THtmlViewerViewportState state;
    THtmlPaintItem words = Item(mpiText, { 0, 0, 200, 20 });
    words.TextTokens.resize(2);
    words.TextTokens[0].Text = "two";
    words.TextTokens[1].Text = "words";
    THtmlPaintItem turned = Item(mpiText, { 0, 20, 200, 40 });
    turned.MutableEffects().HasTransform = true;
    turned.MutableEffects().TransformRotationDeg = 45;
    THtmlPaintItem clipped = Item(mpiText, { 0, 40, 200, 60 });
    clipped.HasLocalClipRect = true;
    clipped.LocalClipRect = { 1, 41, 199, 59 };
    THtmlPaintItem broken = Item(mpiText, { 0, 60, 200, 80 });
    broken.HasTextBreakToken = true;
    broken.TextBreakToken.FragmentIndex = 3;
    THtmlPaintItem table = Item(mpiTableGroup, { 0, 100, 200, 200 });
    table.MutableTable().CellRects = { { 0, 100, 100, 200 }, { 100, 100, 200, 200 } };
    table.MutableTable().CellItems.resize(2);
    table.MutableTable().CellItems[1].HasFilter = true;
    table.MutableTable().CellItems[1].FilterGrayscale = 0.5f;
    THtmlPaintItem linked = Item(mpiText, { 0, 80, 200, 100 });
    linked.TextTokens.resize(3);
    linked.TextTokens[0].LinkHref = linked.TextTokens[1].LinkHref = "https://example.com/a";
    state.FItems = { words, turned, clipped, broken, table, linked };

    BuildLayoutFragments(state, false);
    const auto& f = state.FLayoutFragments;
    const auto root = [&](int32_t AItem) -> const THtmlLayoutFragment& { return f[state.FItemRootFragmentIndexes[AItem]]; };
    int tokens = 0, cells = 0;
    std::vector<const THtmlLayoutFragment*> links;
    for (const THtmlLayoutFragment& fragment : f) {
        if (fragment.Kind == mlfTextToken && fragment.ItemIndex == 5) {
            links.push_back(&fragment);
        } else if (fragment.Kind == mlfTextToken) {
            ++tokens;
            EXPECT_FALSE(fragment.HasExtras()) << LayoutFragmentText(state, fragment);
        } else if (fragment.Kind == mlfTableCell) {
            EXPECT_EQ(fragment.HasExtras(), cells++ == 1);
        }
    }
    EXPECT_EQ(tokens, 2);
    EXPECT_EQ(cells, 2);
    ASSERT_EQ(links.size(), 3u);
    ASSERT_TRUE(links[0]->HasExtras());
    EXPECT_EQ(links[0]->Extras().Url, "https://example.com/a");
    EXPECT_EQ(&links[1]->Extras(), &links[0]->Extras());
    EXPECT_FALSE(links[2]->HasExtras());
    EXPECT_FALSE(root(0).HasExtras());
    ASSERT_TRUE(root(1).HasExtras());
    EXPECT_FLOAT_EQ(root(1).Extras().TransformRotationDeg, 45);
    EXPECT_FLOAT_EQ(root(1).Extras().TransformScaleX, 1);
    ASSERT_TRUE(root(2).HasExtras());
    EXPECT_EQ(root(2).Extras().LocalClipRect, clipped.LocalClipRect);
    ASSERT_TRUE(root(3).HasTextBreakToken);
    EXPECT_EQ(root(3).Extras().TextBreakToken.FragmentIndex, 3);

    // A changed copy leaves the record it shared alone; values back at the defaults drop
    // the copy's record.
    THtmlLayoutFragment copy = root(1);
    copy.MutableExtras().TransformRotationDeg = 90;
    EXPECT_FLOAT_EQ(root(1).Extras().TransformRotationDeg, 45);
    copy.SetExtras({});
    EXPECT_FALSE(copy.HasExtras());
    EXPECT_TRUE(root(1).HasExtras());
    copy.SetLocalClip(false, { 1, 2, 3, 4 });
    EXPECT_FALSE(copy.HasExtras());
    // A shared link record splits when one of its words changes.
    THtmlLayoutFragment word = *links[1];
    word.SetUrl("https://example.com/b");
    EXPECT_EQ(links[1]->Extras().Url, "https://example.com/a");
    EXPECT_EQ(word.Extras().Url, "https://example.com/b");
    EXPECT_FLOAT_EQ(THtmlLayoutFragment().Extras().TransformRotationDeg, 0);
}

// A fragment keeps no copy of its text: it reads its token's, its item's or its block's
// text as they are, and an empty text once that is gone.
TEST(SceneModelFragments, AFragmentReadsTheTextWhereItLives)
{
    THtmlViewerViewportState state;
    NestedKernel(state, { { 0, 0, 300, 100 }, { 0, 0, 300, 50 } });
    state.FBlocks.Mutable()[0].MetaText = "block zero";
    state.FBlocks.Mutable()[1].MetaText = "block one";
    THtmlPaintItem item = Item(mpiText, { 0, 0, 300, 50 }, 1);
    item.Text = "item";
    item.TextTokens.resize(2);
    item.TextTokens[0].Text = "first";
    item.TextTokens[1].Text = "second";
    state.FItems = { item };
    BuildLayoutFragments(state, false);
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const THtmlLayoutFragment& fragment : state.FLayoutFragments)
            out.emplace_back(LayoutFragmentText(state, fragment));
        return out;
    };
    // The viewport box, block 0's box (no item), block 1's box (the item's root), the tokens.
    EXPECT_EQ(texts(), (std::vector<std::string> { "", "block zero", "item", "first", "second" }));

    // Its source fields too: a token's fragment leads to its token, any other to none, and
    // the scene dump writes the token's fields for it.
    state.FItems[0].TextTokens[1].SourceParagraphIndex = 2;
    state.FItems[0].TextTokens[1].SourceFragmentIndex = 3;
    state.FItems[0].TextTokens[1].SourceTextOffset = 40;
    state.FItems[0].TextTokens[1].SourceTextLength = 6;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(LayoutFragmentToken(state, state.FLayoutFragments[i]), nullptr) << i;
    EXPECT_EQ(LayoutFragmentToken(state, state.FLayoutFragments[4]), &state.FItems[0].TextTokens[1]);
    const TSceneJson dumped = LayoutFragmentsToJson(state.FLayoutFragments, {},
        [&](size_t AIndex) { return LayoutFragmentToken(state, state.FLayoutFragments[AIndex]); });
    EXPECT_EQ(dumped[4]["sourceParagraphIndex"], 2);
    EXPECT_EQ(dumped[4]["sourceFragmentIndex"], 3);
    EXPECT_EQ(dumped[4]["sourceTextOffset"], 40);
    EXPECT_EQ(dumped[4]["sourceTextLength"], 6);
    EXPECT_EQ(dumped[2]["sourceParagraphIndex"], -1);
    EXPECT_EQ(dumped[2]["sourceTextLength"], 0);

    // A token changed in place (as a partial update changes it) is read as it is now.
    state.FItems[0].TextTokens[1].Text = "changed";
    EXPECT_EQ(texts()[4], "changed");
    // A token, an item or a block that is gone leaves its fragment's text empty.
    state.FItems[0].TextTokens.resize(1);
    EXPECT_EQ(texts(), (std::vector<std::string> { "", "block zero", "item", "first", "" }));
    state.FItems.clear();
    state.FBlocks.clear();
    EXPECT_EQ(texts(), (std::vector<std::string>(5)));
}

TEST(SceneModelFragments, KernelBoxesItemsAndTheirChildren)
{
    THtmlViewerViewportState state;
    state.FBlocks.resize(1);
    state.FBlocks.Mutable()[0].HasClipPathInset = true;
    state.FBlocks.Mutable()[0].ClipPathInsetTop = 5;
    state.FLayoutKernel.Fragments = { Box(mnfViewport, -1, -1, { 0, 0, 500, 500 }),
        Box(mnfBlock, 0, 0, { 0, 0, 200, 50 }), Box(mnfTableCell, 0, -1, { 0, 60, 50, 80 }),
        Box(mnfTableSection, 0, -1, { 0, 60, 200, 90 }) };
    state.FLayoutKernel.BlockToFragmentIndexes = { 1 };
    THtmlPaintItem first = Item(mpiText, { 0, 0, 200, 50 }, 0);
    first.TextTokens.resize(2);
    first.TextTokens[1].Text = "word";
    first.TextTokens[1].Rect = { 10, 10, 40, 20 };
    THtmlPaintItem second = Item(mpiText, { 0, 50, 200, 60 }, 0);
    second.HasLocalClipRect = true;
    second.LocalClipRect = { 1, 51, 199, 59 };
    THtmlPaintItem table = Item(mpiTableGroup, { 0, 100, 300, 200 });
    table.MutableTable().CellRects = { { 0, 100, 100, 200 }, { 100, 100, 200, 200 }, { 200, 100, 300, 200 } };
    table.MutableTable().CellItems.resize(2);
    table.MutableTable().CellItems[1].Opacity = 0.4f;
    table.MutableTable().CellItems[1].HasTransform = true;
    table.MutableTable().CellItems[1].TransformScaleX = 0;
    table.MutableTable().TableRowRects = { { 0, 100, 300, 200 } };
    state.FItems = { first, second, table };

    BuildLayoutFragments(state, false);
    const auto& f = state.FLayoutFragments;
    struct TRow {
        THtmlLayoutFragmentKind Kind;
        int32_t Parent;
        int32_t Item;
    };
    // Kernel boxes, the second item under its block's box, the table item at top level,
    // then the children of each item in item order.
    const TRow expected[] = { { mlfContainer, -1, -1 }, { mlfBlock, 0, 0 }, { mlfBlock, 0, -1 }, { mlfContainer, 0, -1 },
        { mlfBlock, 1, 1 }, { mlfTableRow, -1, 2 }, { mlfTextToken, 1, 0 }, { mlfTextToken, 1, 0 },
        { mlfTableRow, 5, 2 }, { mlfTableCell, 5, 2 }, { mlfTableCell, 5, 2 }, { mlfTableCell, 5, 2 } };
    ASSERT_EQ(f.size(), std::size(expected));
    for (size_t i = 0; i < f.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(f[i].Kind, expected[i].Kind);
        EXPECT_EQ(f[i].ParentIndex, expected[i].Parent);
        EXPECT_EQ(f[i].ItemIndex, expected[i].Item);
    }
    EXPECT_EQ(state.FItemRootFragmentIndexes, (std::vector<int32_t> { 1, 4, 5 }));
    // The block's clip-path stays where the item has no clip; an item's own clip wins.
    EXPECT_TRUE(f[1].HasLocalClipRect);
    EXPECT_FLOAT_EQ(f[1].Extras().LocalClipRect.Top, 5);
    EXPECT_EQ(f[4].Extras().LocalClipRect, second.LocalClipRect);
    EXPECT_EQ(LayoutFragmentText(state, f[7]), "word");
    EXPECT_EQ(f[7].Bounds, (TRectF { 10, 10, 40, 20 }));
    // Cells: values of their cell items, defaults for the third; scale 0 taken as 1.
    EXPECT_FLOAT_EQ(f[9].Opacity, 1);
    EXPECT_FLOAT_EQ(f[10].Opacity, 0.4f);
    EXPECT_FLOAT_EQ(f[10].Extras().TransformScaleX, 1);
    EXPECT_FLOAT_EQ(f[11].Opacity, 1);
    EXPECT_FALSE(f[11].HasTransform);
    EXPECT_FALSE(f[11].HasFilter);
    EXPECT_EQ(state.FDirtyFragmentFlags.size(), f.size());

    // An edited fragment: tokens only for tables, so the text item has none.
    BuildLayoutFragments(state, true);
    int tokens = 0;
    for (const auto& fragment : state.FLayoutFragments)
        tokens += fragment.Kind == mlfTextToken;
    EXPECT_EQ(tokens, 0);
    EXPECT_EQ(state.FLayoutFragments.size(), f.size());
}

TEST(SceneModelFragments, ARebuildAfterAnEditGivesAFreshBuildsFragmentsAndTreeAndAnEditorReusesTheirMemory)
{
    const auto build = [](bool AEditable, int ATokens, THtmlViewerViewportState& AState) {
        AState.FEditable = AEditable;
        AState.FLayoutKernel = {};
        NestedKernel(AState, { { 0, 0, 300, 2000 } });
        THtmlPaintItem item = Item(mpiText, { 0, 0, 300, 2000 }, 0);
        item.TextTokens.resize(static_cast<size_t>(ATokens));
        for (int k = 0; k < ATokens; ++k) {
            item.TextTokens[static_cast<size_t>(k)].Text = "w" + std::to_string(k);
            item.TextTokens[static_cast<size_t>(k)].Rect
                = { 0, 10.0f * static_cast<float>(k), 40, 10.0f * static_cast<float>(k) + 10 };
        }
        AState.FItems = { item };
        ClearSceneModel(AState);
        BuildLayoutFragments(AState, false);
        BuildLayoutObjects(AState);
    };
    for (const bool editable : { false, true }) {
        SCOPED_TRACE(editable ? "editor" : "viewer");
        THtmlViewerViewportState state;
        build(editable, 200, state);
        const auto& f = state.FLayoutFragments;
        EXPECT_LE(f.capacity() - f.size(), f.size() / 16);
        const THtmlLayoutFragment* memory = f.data();
        const THtmlFragmentTreeNode* treeMemory = state.FFragmentTreeNodes.data();
        // The edit adds a word: the same fragments as a new viewer's, box by box.
        build(editable, 201, state);
        THtmlViewerViewportState fresh;
        build(editable, 201, fresh);
        ASSERT_EQ(f.size(), fresh.FLayoutFragments.size());
        for (size_t i = 0; i < f.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(f[i].Kind, fresh.FLayoutFragments[i].Kind);
            EXPECT_EQ(f[i].ParentIndex, fresh.FLayoutFragments[i].ParentIndex);
            EXPECT_EQ(f[i].Bounds, fresh.FLayoutFragments[i].Bounds);
            EXPECT_EQ(LayoutFragmentText(state, f[i]), LayoutFragmentText(fresh, fresh.FLayoutFragments[i]));
        }
        EXPECT_EQ(state.FItemRootFragmentIndexes, fresh.FItemRootFragmentIndexes);
        EXPECT_LE(f.capacity() - f.size(), f.size() / 16);
        // The fragment tree too, written over the one before: node by node, with its links.
        const auto& nodes = state.FFragmentTreeNodes;
        ASSERT_EQ(nodes.size(), fresh.FFragmentTreeNodes.size());
        for (size_t i = 0; i < nodes.size(); ++i) {
            SCOPED_TRACE(i);
            const THtmlFragmentTreeNode& a = nodes[i];
            const THtmlFragmentTreeNode& b = fresh.FFragmentTreeNodes[i];
            EXPECT_EQ(a.ParentIndex, b.ParentIndex);
            EXPECT_EQ(a.LayoutObjectIndex, b.LayoutObjectIndex);
            EXPECT_EQ(a.FirstChildIndex, b.FirstChildIndex);
            EXPECT_EQ(a.NextSiblingIndex, b.NextSiblingIndex);
            EXPECT_EQ(a.Bounds, b.Bounds);
            EXPECT_EQ(a.Kind, b.Kind);
            EXPECT_EQ(a.IsLayoutObjectRoot, b.IsLayoutObjectRoot);
        }
        ASSERT_EQ(state.FLayoutObjects.size(), fresh.FLayoutObjects.size());
        for (size_t o = 0; o < state.FLayoutObjects.size(); ++o)
            EXPECT_EQ(state.FLayoutObjects[o].FragmentTreeNodeIndex, fresh.FLayoutObjects[o].FragmentTreeNodeIndex);
        EXPECT_LE(nodes.capacity() - nodes.size(), nodes.size() / 16);
        // An editor's list and tree had room for the word.
        if (editable) {
            EXPECT_EQ(f.data(), memory);
            EXPECT_EQ(nodes.data(), treeMemory);
        }
    }
}

TEST(SceneModelObjects, ObjectsParentsAndFragmentTree)
{
    THtmlViewerViewportState state;
    NestedKernel(state, { { 0, 0, 300, 300 }, { 10, 10, 200, 200 } });
    THtmlPaintItem outer = Item(mpiContainer, { 0, 0, 300, 300 }, 0);
    THtmlPaintItem inner = Item(mpiImage, { 10, 10, 200, 200 }, 1);
    THtmlPaintItem loose = Item(mpiText, { 0, 400, 100, 420 });
    loose.TextTokens.resize(1);
    state.FItems = { outer, inner, loose };
    BuildLayoutFragments(state, false);
    BuildLayoutObjects(state);
    ASSERT_EQ(state.FLayoutObjects.size(), 3u);
    EXPECT_EQ(state.FLayoutObjects[0].Kind, mloContainer);
    EXPECT_EQ(state.FLayoutObjects[1].Kind, mloImage);
    EXPECT_EQ(state.FLayoutObjects[1].ParentIndex, 0);
    EXPECT_EQ(state.FLayoutObjects[0].ChildObjectIndexes, (std::vector<int32_t> { 1 }));
    EXPECT_EQ(state.FLayoutObjects[2].ParentIndex, -1);
    // The token shares its item's object; the viewport box has none.
    const int32_t token = static_cast<int32_t>(state.FLayoutFragments.size()) - 1;
    EXPECT_EQ(FragmentLayoutObjectOf(state, token), 2);
    EXPECT_EQ(FragmentLayoutObjectOf(state, 0), -1);
    EXPECT_EQ(FragmentLayoutObjectOf(state, 99), -1);
    for (int32_t i = 0; i < static_cast<int32_t>(state.FFragmentTreeNodes.size()); ++i) {
        EXPECT_EQ(FragmentTreeNodeOf(state, i), i);
        EXPECT_EQ(state.FFragmentTreeNodes[i].ParentIndex, state.FLayoutFragments[i].ParentIndex);
    }
    EXPECT_TRUE(state.FFragmentTreeNodes[1].IsLayoutObjectRoot);
    EXPECT_FALSE(state.FFragmentTreeNodes[token].IsLayoutObjectRoot);
    EXPECT_EQ(FragmentTreeChildren(state.FFragmentTreeNodes, 0), (std::vector<int32_t> { 1 }));
}

TEST(SceneModelObjects, FragmentTreeListsChildrenInOrderAndSurvivesDamagedLinks)
{
    THtmlViewerViewportState state;
    THtmlPaintItem words = Item(mpiText, { 0, 0, 200, 20 });
    words.TextTokens.resize(3);
    THtmlPaintItem other = Item(mpiText, { 0, 20, 200, 40 });
    other.TextTokens.resize(2);
    state.FItems = { words, other };
    BuildLayoutFragments(state, false);
    BuildLayoutObjects(state);
    const auto& nodes = state.FFragmentTreeNodes;
    // Every node's children are the fragments that name it as their parent, in order.
    for (int32_t n = 0; n < static_cast<int32_t>(nodes.size()); ++n) {
        std::vector<int32_t> expected;
        for (int32_t f = 0; f < static_cast<int32_t>(state.FLayoutFragments.size()); ++f)
            if (state.FLayoutFragments[f].ParentIndex == n)
                expected.push_back(f);
        EXPECT_EQ(FragmentTreeChildren(nodes, n), expected) << n;
    }
    const int32_t root = state.FItemRootFragmentIndexes[0];
    ASSERT_EQ(FragmentTreeChildren(nodes, root).size(), 3u);
    EXPECT_TRUE(FragmentTreeChildren(nodes, -1).empty());
    EXPECT_TRUE(FragmentTreeChildren(nodes, static_cast<int32_t>(nodes.size())).empty());

    // A sibling link back to the first child ends after one round; one out of the array
    // ends at once.
    auto damaged = nodes;
    const std::vector<int32_t> children = FragmentTreeChildren(nodes, root);
    damaged[children[2]].NextSiblingIndex = children[0];
    EXPECT_LE(FragmentTreeChildren(damaged, root).size(), damaged.size());
    damaged[children[0]].NextSiblingIndex = 1 << 20;
    EXPECT_EQ(FragmentTreeChildren(damaged, root), (std::vector<int32_t> { children[0] }));
}

TEST(SceneModelChunks, RunsSplitByKindAndOwnObjects)
{
    struct TCase {
        const char* Name;
        std::vector<THtmlPaintItem> Items;
        std::vector<std::vector<int32_t>> Chunks;
    };
    THtmlPaintItem text = Item(mpiText, { 0, 0, 100, 20 });
    THtmlPaintItem floating = text;
    floating.FloatKind = mfLeft;
    THtmlPaintItem box = Item(mpiContainer, { 0, 0, 100, 20 });
    THtmlPaintItem raised = text;
    raised.ZIndex = 3;
    const TCase cases[] = {
        { "plain texts share", { text, text }, { { 0, 1 } } },
        { "a float splits", { text, floating, text }, { { 0 }, { 1 }, { 2 } } },
        { "a container is alone", { text, box, text, text }, { { 0 }, { 1 }, { 2, 3 } } },
        { "another z-index splits", { text, raised, text }, { { 0 }, { 1 }, { 2 } } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THtmlViewerViewportState state;
        state.FItems = c.Items;
        BuildLayoutFragments(state, false);
        BuildLayoutObjects(state);
        BuildPaintChunks(state);
        std::vector<std::vector<int32_t>> chunks;
        for (const THtmlPaintChunk& chunk : state.FPaintChunks)
            chunks.push_back(chunk.ItemIndexes);
        EXPECT_EQ(chunks, c.Chunks);
    }
    THtmlViewerViewportState empty;
    BuildPaintLayers(empty, false);
    EXPECT_TRUE(empty.FLayoutFragments.empty());
    EXPECT_TRUE(empty.FPaintChunks.empty());
}

// The stacking order and group layers of the layer tree, case by case: the layers in
// array order (a group layer as -100 - its context), and the composite opacities.
TEST(SceneModelLayers, GroupsOrderAndRelativeValues)
{
    // Opacity 0.5 inside opacity 0.5: two group layers, each 0.5 against its parent.
    {
        THtmlViewerViewportState state;
        NestedKernel(state, { { 0, 0, 300, 300 }, { 10, 10, 200, 200 } });
        THtmlPaintItem outer = Item(mpiContainer, { 0, 0, 300, 300 }, 0, 0);
        outer.Opacity = 0.5f;
        THtmlPaintItem inner = Item(mpiText, { 10, 10, 200, 200 }, 1, 1);
        inner.Opacity = 0.5f;
        state.FItems = { outer, inner };
        BuildPaintLayers(state, false);
        ASSERT_EQ(state.FStackingContexts.size(), 3u);
        EXPECT_EQ(state.FStackingContexts[2].ParentIndex, 1);
        EXPECT_NEAR(state.FEffectNodes[2].CombinedOpacity, 0.25, 1e-6);
        EXPECT_NEAR(GetRelativeOpacity(state, 2, 1), 0.5, 1e-6);
        EXPECT_EQ(LayerChunks(state), (std::vector<int32_t> { -101, 0, -102, 1 }));
        EXPECT_NEAR(state.FPaintLayers[0].CompositeOpacity, 0.5, 1e-6);
        EXPECT_NEAR(state.FPaintLayers[1].CompositeOpacity, 1, 1e-6);
        EXPECT_NEAR(state.FPaintLayers[2].CompositeOpacity, 0.5, 1e-6);
        EXPECT_EQ(state.FPaintLayers[2].ParentLayerIndex, 0);
        EXPECT_EQ(state.FPaintLayers[0].ChildLayerIndexes, (std::vector<int32_t> { 1, 2 }));
        EXPECT_EQ(state.FPaintLayers[3].ParentLayerIndex, 2);
        // Re-deriving a layer's geometry from the model gives what the build gave.
        for (int32_t l = static_cast<int32_t>(state.FPaintLayers.size()) - 1; l >= 0; --l) {
            const THtmlPaintLayer built = state.FPaintLayers[l];
            state.FPaintLayers[l].Bounds = {};
            state.FPaintLayers[l].CompositeOpacity = 0.1f;
            RecomputePaintLayerGeometry(state, l);
            EXPECT_EQ(state.FPaintLayers[l].Bounds, built.Bounds) << l;
            EXPECT_FLOAT_EQ(state.FPaintLayers[l].CompositeOpacity, built.CompositeOpacity) << l;
            EXPECT_EQ(state.FPaintLayers[l].HasClipRect, built.HasClipRect) << l;
        }
    }
    // Negative z first, then the flow, then positive z by z-index whatever the paint
    // order; no group layers for contexts without effects.
    {
        THtmlViewerViewportState state;
        state.FItems = { Item(mpiText, { 0, 0, 100, 20 }, -1, 0), Positioned({ 0, 30, 100, 50 }, 5, 1),
            Positioned({ 0, 60, 100, 80 }, 2, 2), Positioned({ 0, 90, 100, 110 }, -1, 3) };
        BuildPaintLayers(state, false);
        EXPECT_EQ(LayerChunks(state), (std::vector<int32_t> { 3, 0, 2, 1 }));
        EXPECT_EQ(state.FStackingContexts[0].ChunkIndexes, (std::vector<int32_t> { 0 }));
        EXPECT_EQ(state.FStackingContexts[0].ChildContextIndexes.size(), 3u);
        for (const THtmlPaintLayer& layer : state.FPaintLayers)
            EXPECT_EQ(layer.ParentLayerIndex, -1);
        EXPECT_FALSE(state.FLastPaintLayersTrace.empty());
    }
    // A 90 degree turn inside a group: the turned context is a group of its own (its
    // effect node is the outer one's, at opacity 0.5), turned 90 degrees at scale 1
    // against the outer group, which grows to the turned bounds.
    {
        THtmlViewerViewportState state;
        NestedKernel(state, { { 0, 0, 100, 100 }, { 0, 40, 200, 60 } });
        THtmlPaintItem group = Item(mpiContainer, { 0, 0, 100, 100 }, 0, 0);
        group.Opacity = 0.5f;
        THtmlPaintItem turned = Item(mpiText, { 0, 40, 200, 60 }, 1, 1);
        turned.MutableEffects().HasTransform = true;
        turned.MutableEffects().TransformRotationDeg = 90;
        turned.TransformOriginX = 50;
        turned.TransformOriginY = 50;
        turned.TransformOriginXIsPercent = turned.TransformOriginYIsPercent = true;
        state.FItems = { group, turned };
        BuildPaintLayers(state, false);
        ASSERT_EQ(LayerChunks(state), (std::vector<int32_t> { -101, 0, -102, 1 }));
        EXPECT_TRUE(IsIdentityMatrix(state.FPaintLayers[3].RelativeTransformMatrix));
        EXPECT_NEAR(state.FPaintLayers[2].CompositeOpacity, 1, 1e-6);
        const THtmlPaintLayer& layer = state.FPaintLayers[2];
        EXPECT_NEAR(layer.RelativeRotationDeg, 90, 0.01);
        EXPECT_NEAR(layer.RelativeScaleX, 1, 0.001);
        EXPECT_NEAR(layer.RelativeScaleY, 1, 0.001);
        const TRectF& bounds = state.FPaintLayers[0].Bounds;
        EXPECT_NEAR(bounds.Left, 0, 0.01);
        EXPECT_NEAR(bounds.Top, -50, 0.01);
        EXPECT_NEAR(bounds.Right, 200, 0.01);
        EXPECT_NEAR(bounds.Bottom, 150, 0.01);
    }
    // Blur 3 under blur 2: the inner group blurs 3 more; its bounds are the item's visual
    // bounds (already 6 px out for the item's blur) inflated by twice its own blur.
    {
        THtmlViewerViewportState state;
        NestedKernel(state, { { 0, 0, 100, 100 }, { 10, 10, 50, 50 } });
        THtmlPaintItem outer = Item(mpiContainer, { 0, 0, 100, 100 }, 0, 0);
        outer.MutableEffects().HasFilter = true;
        outer.MutableEffects().FilterBlurPx = 2;
        outer.MutableEffects().FilterBrightness = 4;
        THtmlPaintItem inner = Item(mpiContainer, { 10, 10, 50, 50 }, 1, 1);
        inner.MutableEffects().HasFilter = true;
        inner.MutableEffects().FilterBlurPx = 3;
        inner.MutableEffects().FilterBrightness = 4;
        state.FItems = { outer, inner };
        BuildPaintLayers(state, false);
        ASSERT_EQ(LayerChunks(state), (std::vector<int32_t> { -101, 0, -102, 1 }));
        EXPECT_NEAR(state.FEffectNodes[2].CombinedBlurPx, 5, 1e-5);
        EXPECT_NEAR(state.FEffectNodes[2].CombinedBrightness, 8, 1e-5);
        EXPECT_NEAR(GetRelativeBlur(state, 2, 1), 3, 1e-5);
        EXPECT_NEAR(GetRelativeBrightness(state, 2, 1), 2, 1e-5);
        EXPECT_NEAR(state.FPaintLayers[2].LocalBlurPx, 3, 1e-5);
        EXPECT_NEAR(state.FPaintLayers[2].LocalBrightness, 2, 1e-5);
        EXPECT_EQ(state.FPaintLayers[3].Bounds, (TRectF { 4, 4, 56, 56 }));
        EXPECT_EQ(state.FPaintLayers[2].Bounds, (TRectF { -2, -2, 62, 62 }));
    }
}

TEST(SceneModelContexts, SiblingsUnderOneClipShareItsNode)
{
    THtmlViewerViewportState state;
    state.FBlocks.resize(3);
    state.FLayoutKernel.Fragments = { Box(mnfViewport, -1, -1, { 0, 0, 500, 500 }),
        Box(mnfContainer, 0, 0, { 0, 0, 200, 100 }), Box(mnfBlock, 1, 1, { 0, 0, 300, 40 }),
        Box(mnfBlock, 1, 2, { 0, 50, 300, 90 }) };
    state.FLayoutKernel.BlockToFragmentIndexes = { 1, 2, 3 };
    THtmlPaintItem clip = Item(mpiContainer, { 0, 0, 200, 100 }, 0, 0);
    clip.OverflowHidden = true;
    THtmlPaintItem a = Positioned({ 0, 0, 300, 40 }, 1, 1);
    a.SourceBlockIndex = 1;
    THtmlPaintItem b = Positioned({ 0, 50, 300, 90 }, 2, 2);
    b.SourceBlockIndex = 2;
    state.FItems = { clip, a, b };
    BuildPaintLayers(state, false);
    ASSERT_EQ(state.FStackingContexts.size(), 3u);
    EXPECT_EQ(state.FStackingContexts[1].ClipNodeIndex, 1);
    EXPECT_EQ(state.FStackingContexts[2].ClipNodeIndex, 1);
    EXPECT_EQ(state.FClipNodes.size(), 2u);
    EXPECT_TRUE(state.FStackingContexts[1].HasClipRect);
    EXPECT_EQ(state.FStackingContexts[1].ClipFragmentIndexes, (std::vector<int32_t> { 1 }));
    // A context that is clipped gets a group layer with the clip.
    ASSERT_GE(state.FPaintLayers.size(), 3u);
    EXPECT_TRUE(state.FPaintLayers[1].IsGroupLayer);
    EXPECT_TRUE(state.FPaintLayers[1].HasClipRect);
    EXPECT_EQ(state.FPaintLayers[1].ClipRect, (TRectF { 0, 0, 200, 100 }));

    // Clips that do not overlap end the chain empty: the root node.
    state.FLayoutFragments[2].OverflowHidden = true;
    state.FLayoutFragments[2].Bounds = { 300, 0, 400, 40 };
    state.FItems[1].Rect = { 300, 0, 400, 40 };
    TRectF rect;
    std::vector<int32_t> chain;
    EXPECT_FALSE(CollectFragmentClipChain(state, 2, rect, chain));
    EXPECT_TRUE(chain.empty());
    EXPECT_EQ(GetClipNodeForFragment(state, 2), 0);
}

TEST(SceneModelProperties, RelativeValuesAndNeutralTransforms)
{
    THtmlViewerViewportState state;
    EnsurePropertyTreeRoots(state);
    THtmlEffectPropertyNode transparent;
    transparent.ParentIndex = 0;
    transparent.CombinedOpacity = 0;
    state.FEffectNodes.push_back(transparent);
    THtmlEffectPropertyNode inner = transparent;
    inner.CombinedOpacity = 0.3f;
    state.FEffectNodes.push_back(inner);
    THtmlEffectPropertyNode clear = transparent;
    state.FEffectNodes.push_back(clear);
    // Against a fully transparent node: 1 unless the node itself is transparent.
    EXPECT_FLOAT_EQ(GetRelativeOpacity(state, 2, 1), 1);
    EXPECT_FLOAT_EQ(GetRelativeOpacity(state, 3, 1), 0);
    EXPECT_FLOAT_EQ(GetCombinedOpacity(state, 42), 1);
    EXPECT_TRUE(IsIdentityMatrix(GetCombinedMatrix(state, -1)));

    // HasTransform with neutral values makes no node.
    THtmlLayoutFragment neutral;
    neutral.HasTransform = true;
    neutral.MutableExtras().TransformScaleX = 0;
    EXPECT_FALSE(FragmentHasTransform(neutral));
    THtmlViewerViewportState scene;
    NestedKernel(scene, { { 0, 0, 100, 100 } });
    THtmlPaintItem item = Item(mpiText, { 0, 0, 100, 100 }, 0);
    item.MutableEffects().HasTransform = true;
    scene.FItems = { item };
    BuildPaintLayers(scene, false);
    EXPECT_EQ(GetTransformNodeForFragment(scene, 1), 0);
    EXPECT_EQ(scene.FTransformNodes.size(), 1u);
}

TEST(SceneModelDirty, FlagsReachLayersAndReset)
{
    THtmlViewerViewportState state;
    NestedKernel(state, { { 0, 0, 300, 300 }, { 10, 10, 200, 200 } });
    THtmlPaintItem outer = Item(mpiContainer, { 0, 0, 300, 300 }, 0, 0);
    outer.Opacity = 0.5f;
    THtmlPaintItem inner = Item(mpiText, { 10, 10, 200, 200 }, 1, 1);
    state.FItems = { outer, inner };
    BuildPaintLayers(state, false);
    for (THtmlPaintLayer& layer : state.FPaintLayers)
        layer.Dirty = false;

    EXPECT_FALSE(HasDirtyFragment(state, 0));
    AddFragmentSubtreeDirtyFlags(state, 1, DirtyLayout);
    EXPECT_FALSE(HasDirtyFragment(state, 0));
    EXPECT_TRUE(HasDirtyFragment(state, DirtyLayout));
    // The subtree of fragment 1 holds fragment 2.
    EXPECT_EQ(state.FDirtyFragmentFlags[2], DirtyLayout);
    EXPECT_EQ(state.FDirtyFragmentFlags[0], 0);
    // Layout alone flags the layers but leaves their bitmaps valid.
    PropagateFragmentDirtyFlags(state);
    for (size_t l = 0; l < state.FPaintLayers.size(); ++l) {
        EXPECT_FALSE(state.FPaintLayers[l].Dirty) << l;
    }
    EXPECT_NE(state.FDirtyPaintLayerFlags[1], 0);
    AddPaintChunkDirtyFlags(state, 1, DirtyPaint);
    EXPECT_TRUE(state.FPaintLayers[2].Dirty);
    EXPECT_TRUE(state.FPaintLayers[0].Dirty);
    EXPECT_FALSE(state.FPaintLayers[1].Dirty);

    // The document still owes layout: no incremental update.
    state.FDocumentDirtyFlags = DirtyLayout;
    AddFragmentSubtreeDirtyFlags(state, 2, DirtyPaint);
    EXPECT_FALSE(CanUpdateSceneIncrementally(state));
    state.FDocumentDirtyFlags = 0;
    EXPECT_TRUE(CanUpdateSceneIncrementally(state));

    // A rebuild with more fragments gives empty sets for the new ones.
    state.FLayoutFragments.resize(state.FLayoutFragments.size() + 2);
    EnsureFragmentDirtyFlags(state);
    EXPECT_EQ(state.FDirtyFragmentFlags.back(), 0);

    SetDocumentPreloadHints(state, {});
    EXPECT_TRUE(state.FDocumentPreloadsCompleted);
    THtmlBrowserPreloadHint hint;
    hint.Url = "https://example.com/a.css";
    SetDocumentPreloadHints(state, { hint });
    EXPECT_FALSE(state.FDocumentPreloadsCompleted);
    for (THtmlPaintLayer& layer : state.FPaintLayers)
        layer.Dirty = false;
    ResetDocumentLifecycle(state);
    EXPECT_EQ(state.FDocumentLifecyclePhase, hdlpIdle);
    EXPECT_FALSE(HasDirtyFragment(state, 0xFF));
    EXPECT_FALSE(state.FDocumentPreloadsCompleted);
    for (const THtmlPaintLayer& layer : state.FPaintLayers)
        EXPECT_TRUE(layer.Dirty);
}

// A fragment that never entered the tree gets the flags itself.
TEST(SceneModelDirty, FragmentWithoutTreeNode)
{
    THtmlViewerViewportState state;
    state.FLayoutFragments.resize(3);
    AddFragmentSubtreeDirtyFlags(state, 1, DirtyPaint);
    EXPECT_EQ(state.FDirtyFragmentFlags, (std::vector<THtmlDocumentDirtyFlags> { 0, DirtyPaint, 0 }));
    AddFragmentSubtreeDirtyFlags(state, 7, DirtyPaint);
    AddFragmentSubtreeDirtyFlags(state, 0, 0);
    EXPECT_EQ(state.FDirtyFragmentFlags, (std::vector<THtmlDocumentDirtyFlags> { 0, DirtyPaint, 0 }));
}

void ExpectGolden(const std::string& AName, const std::string& AText)
{
    const std::string path = std::string(VELMORA_TEST_DATA_DIR) + "/scene/" + AName;
    if (std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr)
        std::ofstream(path, std::ios::binary) << AText;
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "no golden " << path << " (see the top of this file)";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(AText, expected.str()) << AName;
}

// A clipped, rounded, half-transparent group with a shifted child and a positioned
// sibling; an image arrives that the shifted child lays out by.
TEST(SceneModelJson, LayersAndDirtyFlagsMatchGoldens)
{
    THtmlViewerViewportState state;
    state.FBlocks.resize(3);
    state.FLayoutKernel.Fragments = { Box(mnfViewport, -1, -1, { 0, 0, 600, 400 }),
        Box(mnfContainer, 0, 0, { 10, 10, 310, 210 }), Box(mnfBlock, 1, 1, { 20, 20, 400, 60 }),
        Box(mnfBlock, 0, 2, { 10, 250, 200, 280 }) };
    state.FLayoutKernel.BlockToFragmentIndexes = { 1, 2, 3 };
    THtmlPaintItem card = Item(mpiContainer, { 10, 10, 310, 210 }, 0, 0);
    card.Opacity = 0.8f;
    card.OverflowHidden = true;
    card.CornerRadius = 8;
    THtmlPaintItem picture = Item(mpiImage, { 20, 20, 400, 60 }, 1, 1);
    picture.ImageKey = "https://example.com/banner.png";
    picture.MutableEffects().HasTransform = true;
    picture.MutableEffects().TransformTranslateX = 12.5f;
    picture.MutableEffects().TransformTranslateY = -4;
    THtmlPaintItem badge = Positioned({ 10, 250, 200, 280 }, 1, 2);
    badge.SourceBlockIndex = 2;
    state.FItems = { card, picture, badge };
    BuildPaintLayers(state, false);
    ExpectGolden("paint-layers.json", PaintLayersToJson(state.FPaintLayers).dump(1) + "\n");

    for (THtmlPaintLayer& layer : state.FPaintLayers)
        layer.Dirty = false;
    InvalidatePaintLayersForImageKeys(state, { "https://example.com/banner.png" });
    ExpectGolden("dirty-flags.json", DirtyFlagsToJson(state.FDirtyFragmentFlags).dump(1) + "\n");
    // The image's layer and the groups around it must be repainted; the card's own chunk
    // and the badge need not.
    std::vector<bool> dirty;
    for (const THtmlPaintLayer& layer : state.FPaintLayers)
        dirty.push_back(layer.Dirty);
    EXPECT_EQ(LayerChunks(state), (std::vector<int32_t> { -101, 0, -102, 1, 2 }));
    EXPECT_EQ(dirty, (std::vector<bool> { true, false, true, true, false }));
}

}
