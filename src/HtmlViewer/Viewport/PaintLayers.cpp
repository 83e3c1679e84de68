/*
 * Builds and maintains the tree of paint layers, kept flat in FPaintLayers and linked by parent
 * and child indexes. BuildPaintLayers runs its stages in a fixed order (fragments, layout objects,
 * chunks, stacking contexts, layers), and the layer stage walks the contexts from the root and
 * reads what the earlier stages left in the state. BuildPreparedSceneModel runs the same build on
 * a state of its own, and AdoptPreparedSceneModel swaps the result into a viewport's state if it
 * still fits. The remaining functions work on layers that exist: they refresh the geometry of one,
 * mark layers dirty up to the root, and write them as JSON. Layers, chunks, contexts and fragments
 * refer to each other by index, so the arrays are only valid as one set.
 */
#include "HtmlViewer/Viewport/PaintLayers.h"

#include "HtmlViewer/Scene/SceneJson.h"
#include "HtmlViewer/Scene/SceneModelJson.h"
#include "HtmlViewer/Viewport/BackgroundRelease.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/PropertyTrees.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ScenePositioning.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace HtmlViewer {

namespace {

enum THtmlStackingPaintNodeKind : uint8_t { spnkChunk, spnkContext };

// One thing to paint inside a context. Kind tells which array Index points into: FPaintChunks or
// FStackingContexts. The other fields are copied out as sort keys, so chunks and child contexts
// can be ordered together.
struct THtmlStackingPaintNode {
    THtmlStackingPaintNodeKind Kind = spnkChunk;
    int32_t Index = -1;
    THtmlStackingContextPhase Phase = mscpInFlow;
    int32_t PaintOrder = 0;
    int32_t ZIndex = 0;
};

// A strict order: equal nodes give false both ways round, and the merge relies on that to keep
// them in place. With two nodes in mscpPositiveZ, one of z-index 2 and paint order 5, the other of
// z-index 1 and paint order 9, the first paints after the second although its paint order is
// lower.
bool PaintsAfter(const THtmlStackingPaintNode& A, const THtmlStackingPaintNode& B)
{
    if (A.Phase != B.Phase)
        return A.Phase > B.Phase;
    // The z-index counts only in the negative and positive phases; in the others a differing value
    // is passed over and paint order decides.
    if ((A.Phase == mscpNegativeZ || A.Phase == mscpPositiveZ) && A.ZIndex != B.ZIndex)
        return A.ZIndex > B.ZIndex;
    return A.PaintOrder > B.PaintOrder;
}

// Top-down stable merge sort; ties keep the left half first.
void MergeSortNodes(std::vector<THtmlStackingPaintNode>& ANodes, std::vector<THtmlStackingPaintNode>& AScratch,
    size_t AStart, size_t AEnd)
{
    // AEnd is exclusive. A range of no or one node is in order already, which also ends the
    // recursion.
    if (AEnd - AStart < 2)
        return;
    // For the range 0 to 5 the middle is 2, so the halves are 0-1 and 2-4. Neither half is ever
    // empty here, so ANodes[middle - 1] below belongs to the left one.
    const size_t middle = AStart + (AEnd - AStart) / 2;
    MergeSortNodes(ANodes, AScratch, AStart, middle);
    MergeSortNodes(ANodes, AScratch, middle, AEnd);
    // Both halves are sorted by now. If the last node on the left does not paint after the first
    // on the right, the whole range is in order and the merge and copy are skipped.
    if (!PaintsAfter(ANodes[middle - 1], ANodes[middle]))
        return;
    size_t left = AStart;
    size_t right = middle;
    size_t out = AStart;
    // The right node is taken only when the left one strictly paints after it, so a tie takes the
    // left one and the sort stays stable.
    while (left < middle && right < AEnd)
        AScratch[out++] = PaintsAfter(ANodes[left], ANodes[right]) ? ANodes[right++] : ANodes[left++];
    while (left < middle)
        AScratch[out++] = ANodes[left++];
    while (right < AEnd)
        AScratch[out++] = ANodes[right++];
    // The merged range goes back into ANodes, because the calling level merges from there and uses
    // the scratch only as its output.
    std::copy(AScratch.begin() + static_cast<std::ptrdiff_t>(AStart), AScratch.begin() + static_cast<std::ptrdiff_t>(AEnd),
        ANodes.begin() + static_cast<std::ptrdiff_t>(AStart));
}

// Expects the layer's effect and transform node indexes to be set already. The values are measured
// from the parent layer's nodes, not from the root, because a layer is composited into its parent.
void SetRelativeValues(const THtmlViewerViewportState& AState, THtmlPaintLayer& ALayer, int32_t AParentEffect,
    int32_t AParentTransform)
{
    const int32_t e = ALayer.EffectNodeIndex;
    const int32_t p = AParentEffect;
    ALayer.CompositeOpacity = GetRelativeOpacity(AState, e, p);
    ALayer.LocalBlurPx = GetRelativeBlur(AState, e, p);
    ALayer.LocalBrightness = GetRelativeBrightness(AState, e, p);
    ALayer.LocalGrayscale = GetRelativeGrayscale(AState, e, p);
    ALayer.RelativeTransformMatrix = GetRelativeMatrix(AState, ALayer.TransformNodeIndex, AParentTransform);
    const TMatrix& m = ALayer.RelativeTransformMatrix;
    ALayer.RelativeTransformX = m.m31;
    ALayer.RelativeTransformY = m.m32;
    // Scales are the lengths of the matrix rows and the rotation is the angle of the first row.
    // With m11 = 0 and m12 = 2 the X scale is 2 and the rotation atan2(2, 0), 90 degrees. A skew
    // cannot be rebuilt from these parts; the full matrix is kept beside them.
    ALayer.RelativeScaleX = NormalizeScaleFactor(static_cast<float>(std::hypot(m.m11, m.m12)));
    ALayer.RelativeScaleY = NormalizeScaleFactor(static_cast<float>(std::hypot(m.m21, m.m22)));
    ALayer.RelativeRotationDeg = static_cast<float>(std::atan2(m.m12, m.m11) * 57.29577951308232);
}

void SetRoundedClipFromFragment(const THtmlViewerViewportState& AState, THtmlPaintLayer& ALayer, int32_t AFragment)
{
    // Without a valid fragment the corner fields keep what they held: the defaults on a new layer,
    // the earlier values on one being recomputed.
    if (!ValidIndex(AState.FLayoutFragments, AFragment))
        return;
    const THtmlLayoutFragment& f = AState.FLayoutFragments[AFragment];
    ALayer.CornerRadius = std::max(0.0f, f.CornerRadius);
    // The radius is stored in any case, but it clips only when the fragment also hides its
    // overflow.
    ALayer.HasRoundedClip = f.OverflowHidden && ALayer.CornerRadius > 0.01f;
}

// Appends the layer and returns its index, with a parent of -1 making a root. The append may move
// the whole array, so a reference to a layer does not outlive this call; callers hold on to
// indexes instead.
int32_t Attach(THtmlViewerViewportState& AState, THtmlPaintLayer ALayer, int32_t AParent)
{
    ALayer.ParentLayerIndex = AParent;
    AState.FPaintLayers.push_back(std::move(ALayer));
    const int32_t index = static_cast<int32_t>(AState.FPaintLayers.size()) - 1;
    // The parent is checked after the append, when an index equal to the old size has become valid
    // and would name the new layer itself. The second test keeps a layer from being its own child.
    if (ValidIndex(AState.FPaintLayers, AParent) && AParent != index)
        AState.FPaintLayers[AParent].ChildLayerIndexes.push_back(index);
    return index;
}

// The layer that carries a chunk's items. Its nodes come from the fragment that owns the chunk,
// and they must be set before the relative values are worked out. Returns -1 and adds nothing for
// an invalid chunk.
int32_t AddChunkLayer(THtmlViewerViewportState& AState, int32_t AChunk, int32_t AContext, int32_t AParent,
    int32_t AParentEffect, int32_t AParentTransform)
{
    if (!ValidIndex(AState.FPaintChunks, AChunk))
        return -1;
    const THtmlPaintChunk& chunk = AState.FPaintChunks[AChunk];
    THtmlPaintLayer layer;
    layer.ContextIndex = AContext;
    layer.ChunkIndex = AChunk;
    layer.ItemIndexes = chunk.ItemIndexes;
    layer.FragmentIndexes = chunk.FragmentIndexes;
    layer.Bounds = chunk.Bounds;
    layer.IsStackingContext = chunk.IsStackingContext;
    const int32_t owner = GetChunkOwnerFragment(AState, AChunk);
    if (ValidIndex(AState.FLayoutFragments, owner)) {
        layer.ClipNodeIndex = GetClipNodeForFragment(AState, owner);
        layer.EffectNodeIndex = GetEffectNodeForFragment(AState, owner);
        layer.TransformNodeIndex = GetTransformNodeForFragment(AState, owner);
    } else {
        // A chunk without an owner takes over its parent's effect and transform nodes, so its
        // relative values are found between a node and itself.
        layer.ClipNodeIndex = 0;
        layer.EffectNodeIndex = AParentEffect;
        layer.TransformNodeIndex = AParentTransform;
    }
    SetRelativeValues(AState, layer, AParentEffect, AParentTransform);
    SetRoundedClipFromFragment(AState, layer, owner);
    TRectF clip;
    std::vector<int32_t> clipFragments;
    // A clip that already contains the bounds to within half a pixel would cut nothing visible, so
    // it is not recorded.
    if (CollectFragmentClipChain(AState, owner, clip, clipFragments) && !RectContainsWithTolerance(clip, layer.Bounds, 0.5f)) {
        layer.HasClipRect = true;
        layer.ClipRect = clip;
        layer.ClipFragmentIndexes = std::move(clipFragments);
    }
    return Attach(AState, std::move(layer), AParent);
}

// The group layer of an isolating context. It has no chunk and no items of its own; its content is
// the layers attached to it later. OwnedContextIndex is what RecomputePaintLayerGeometry uses to
// find the context again. AContext is not checked here: the caller has to pass a valid one.
int32_t AddContextLayer(THtmlViewerViewportState& AState, int32_t AContext, int32_t AParent, int32_t AParentEffect,
    int32_t AParentTransform)
{
    const THtmlStackingContext& context = AState.FStackingContexts[AContext];
    THtmlPaintLayer layer;
    layer.ContextIndex = AContext;
    layer.OwnedContextIndex = AContext;
    layer.ChunkIndex = -1;
    layer.ClipNodeIndex = context.ClipNodeIndex;
    layer.EffectNodeIndex = context.EffectNodeIndex;
    layer.TransformNodeIndex = context.TransformNodeIndex;
    layer.Bounds = context.Bounds;
    if (context.HasClipRect && !RectContainsWithTolerance(context.ClipRect, layer.Bounds, 0.5f)) {
        layer.HasClipRect = true;
        layer.ClipRect = context.ClipRect;
        layer.ClipFragmentIndexes = context.ClipFragmentIndexes;
    }
    layer.IsStackingContext = true;
    layer.IsGroupLayer = true;
    SetRelativeValues(AState, layer, AParentEffect, AParentTransform);
    SetRoundedClipFromFragment(AState, layer, context.OwnerFragmentIndex);
    if (ValidIndex(AState.FLayoutFragments, context.OwnerFragmentIndex))
        layer.FragmentIndexes.push_back(context.OwnerFragmentIndex);
    return Attach(AState, std::move(layer), AParent);
}

// The group's bounds grown by its children as they are composited into it, the blur
// margin, and the clip of its clip node when that cuts into the bounds.
TRectF GroupBoundsWithChildren(const THtmlViewerViewportState& AState, const THtmlPaintLayer& ALayer, TRectF ABase)
{
    // Only direct children are visited. That is enough while building, because a child group has
    // finished its own bounds before its parent asks for them. Each child's box goes through its
    // relative matrix first, as the union is in the group's space.
    for (int32_t child : ALayer.ChildLayerIndexes) {
        if (!ValidIndex(AState.FPaintLayers, child))
            continue;
        const THtmlPaintLayer& c = AState.FPaintLayers[child];
        ABase = UnionRect(ABase,
            ComputeTransformedVisualBounds({ c.Bounds.Left, c.Bounds.Top }, c.Bounds, c.RelativeTransformMatrix, 0));
    }
    return ABase;
}

// The margin is twice the blur on each side: with a blur of 3, a side at 10 moves to 4 and the
// opposite one from 20 to 26. A blur of 0.01 or less leaves the rectangle as it is.
TRectF InflateByBlur(const TRectF& ARect, float ABlur)
{
    if (ABlur <= 0.01f)
        return ARect;
    const float out = 2 * ABlur;
    return { ARect.Left - out, ARect.Top - out, ARect.Right + out, ARect.Bottom + out };
}

// Adds the layers of one context and of those below it, depth first. The three parent arguments
// name the layer that new ones attach to and its nodes. A context without a group passes on the
// ones it was given, so its layers land directly in the nearest group outside it.
void BuildContextLayers(THtmlViewerViewportState& AState, int32_t AContext, int32_t AParent, int32_t AParentEffect,
    int32_t AParentTransform, int ADepth)
{
    // In a tree no path is longer than the number of contexts. A greater depth means that the
    // child indexes run in a circle, and the recursion stops.
    if (!ValidIndex(AState.FStackingContexts, AContext) || ADepth > static_cast<int>(AState.FStackingContexts.size()))
        return;
    // 1. A group layer for an isolating context.
    int32_t group = -1;
    if (ContextNeedsGroupLayer(AState, AContext)) {
        group = AddContextLayer(AState, AContext, AParent, AParentEffect, AParentTransform);
        // From here on the group stands in as the parent, so what follows is attached to it and
        // measured from its nodes.
        AParent = group;
        AParentEffect = AState.FStackingContexts[AContext].EffectNodeIndex;
        AParentTransform = AState.FStackingContexts[AContext].TransformNodeIndex;
    }
    // 2. The context's own chunk first.
    const THtmlStackingContext context = AState.FStackingContexts[AContext];
    // The own chunk stays out of the sort and so comes before all other nodes, those with a
    // negative z-index included.
    if (ValidIndex(AState.FPaintChunks, context.ChunkIndex))
        AddChunkLayer(AState, context.ChunkIndex, AContext, AParent, AParentEffect, AParentTransform);
    // 3. Its chunks, then its child contexts.
    std::vector<THtmlStackingPaintNode> nodes;
    for (int32_t chunkIndex : context.ChunkIndexes) {
        if (!ValidIndex(AState.FPaintChunks, chunkIndex))
            continue;
        const THtmlPaintChunk& chunk = AState.FPaintChunks[chunkIndex];
        // A chunk's phase is worked out here from its kind, z-index and position, whereas a child
        // context brings its phase along.
        nodes.push_back({ spnkChunk, chunkIndex, GetChunkStackingPhase(chunk.Kind, chunk.ZIndex, chunk.PositionKind),
            chunk.PaintOrder, chunk.ZIndex });
    }
    for (int32_t childIndex : context.ChildContextIndexes) {
        if (!ValidIndex(AState.FStackingContexts, childIndex))
            continue;
        const THtmlStackingContext& child = AState.FStackingContexts[childIndex];
        nodes.push_back({ spnkContext, childIndex, child.Phase, child.PaintOrder, child.ZIndex });
    }
    // 4. Stacking order.
    if (nodes.size() >= 2) {
        // The merge writes to the scratch at the same positions it reads from in the nodes, so
        // both need the same size.
        std::vector<THtmlStackingPaintNode> scratch(nodes.size());
        MergeSortNodes(nodes, scratch, 0, nodes.size());
    }
    // 5.
    for (const THtmlStackingPaintNode& node : nodes) {
        if (node.Kind == spnkContext)
            BuildContextLayers(AState, node.Index, AParent, AParentEffect, AParentTransform, ADepth + 1);
        else
            AddChunkLayer(AState, node.Index, AContext, AParent, AParentEffect, AParentTransform);
    }
    // 6. The group's geometry.
    if (group >= 0) {
        // This has to wait until the children exist, as their boxes make up the bounds. The
        // reference is taken only now, because each layer added above may have moved the array.
        THtmlPaintLayer& layer = AState.FPaintLayers[group];
        layer.Bounds = InflateByBlur(GroupBoundsWithChildren(AState, layer, layer.Bounds), layer.LocalBlurPx);
        TRectF clip;
        // The clip is tested again because the grown bounds may reach past one that held the
        // context's own box.
        if (TryGetCombinedClipRect(AState, layer.ClipNodeIndex, clip) && !RectContainsWithTolerance(clip, layer.Bounds, 0.5f)) {
            layer.HasClipRect = true;
            layer.ClipRect = clip;
        }
    }
}

// Whole milliseconds, cut off and not rounded: 1.9 ms gives 1. The steady clock does not jump when
// the system time is set.
int64_t ElapsedMs(std::chrono::steady_clock::time_point AStart)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

}

// A group is needed when the content has to be clipped or given an effect as one picture. The root
// context 0 never gets one. A transform or a z-index alone does not ask for one either: the layers
// then go straight to the outer parent.
bool ContextNeedsGroupLayer(const THtmlViewerViewportState& AState, int32_t AContext)
{
    if (AContext <= 0 || !ValidIndex(AState.FStackingContexts, AContext))
        return false;
    const THtmlStackingContext& context = AState.FStackingContexts[AContext];
    if (context.HasClipRect)
        return true;
    if (ValidIndex(AState.FLayoutFragments, context.OwnerFragmentIndex)) {
        const THtmlLayoutFragment& owner = AState.FLayoutFragments[context.OwnerFragmentIndex];
        if (owner.IsolationIsolate || (owner.OverflowHidden && owner.CornerRadius > 0.01f))
            return true;
    }
    // The small margins keep rounding noise from costing a layer: an opacity of 0.9995 counts as
    // 1, while 0.99 makes a group.
    const int32_t e = context.EffectNodeIndex;
    return std::fabs(GetLocalOpacity(AState, e) - 1) > 0.001f || GetLocalBlur(AState, e) > 0.01f
        || std::fabs(GetLocalBrightness(AState, e) - 1) > 0.001f || GetLocalGrayscale(AState, e) > 0.001f;
}

// Gives the visual bounds of an item after a move by ADx, ADy, and moves AItem itself on the way.
// AOldIndex is the item's place in FItems when the bounds were kept; a negative one means there is
// none, and the bounds are found anew.
TRectF KeptItemVisualBounds(const THtmlViewerViewportState& AState, int32_t AOldIndex, THtmlPaintItem& AItem,
    float ADx, float ADy)
{
    // The same item has the same bounds: nothing of it changed since they were found, or the
    // road that changed it would have dropped the list or marked its entry stale. The box
    // and the token count are checked besides, as cheap guards.
    if (AOldIndex >= 0 && static_cast<size_t>(AOldIndex) < AState.FKeptItemVisualBounds.size()
        && AState.FKeptItemVisualBounds.size() == AState.FItems.size()) {
        // The kept list is matched to items by position only, so a list of another length than
        // FItems is not used at all.
        const THtmlViewerViewportState::TKeptItemVisualBounds& kept
            = AState.FKeptItemVisualBounds[static_cast<size_t>(AOldIndex)];
        if (kept.HoldsFor(AItem.Rect, AItem.TextTokens.size())) {
            if (ADx == 0 && ADy == 0)
                return kept.Bounds;
            // Moved, bounds that are the union of its boxes move with them: a float sum keeps
            // the order of the sides it is added to, so the union of the moved boxes is the
            // moved union, to the bit. Outsets and transforms are added after the union and
            // would round apart; those items unite their boxes again.
            if (VisualBoundsAreBoxUnion(AItem)) {
                TranslatePaintItem(AItem, ADx, ADy);
                return { kept.Bounds.Left + ADx, kept.Bounds.Top + ADy, kept.Bounds.Right + ADx,
                    kept.Bounds.Bottom + ADy };
            }
        }
    }
    return TranslatePaintItemWithVisualBounds(AItem, ADx, ADy);
}

// Rebuilds the whole model from FItems, which should already be in paint order: chunks, layers and
// kept bounds refer to items by their position. The two early returns, for no items and for no
// chunks, leave the state without layers and write no trace.
void BuildPaintLayers(THtmlViewerViewportState& AState, bool AStructuralFragment)
{
    ++AState.FSceneModelBuildCount;
    // 1. An editor's fragment list and fragment tree stay as they are for the builds, which
    // write into their memory or drop them. What an editor drops (its layout objects, and a
    // fragment list or tree that does not fit) goes to the releasing thread in one piece
    // once the objects are built: the first command after a long mail's load would
    // otherwise destroy a fragment and a tree node per word of the load.
    std::vector<THtmlLayoutFragment> kept;
    TBackgroundReleaseBatch dropped;
    if (AState.FEditable) {
        // The fragments are swapped out before ClearSceneModel runs, so that the list survives the
        // clearing.
        kept.swap(AState.FLayoutFragments);
        dropped.Add(AState.FLayoutObjects);
    }
    ClearSceneModel(AState);
    // Old bounds belong to old item positions. The list stays empty until the new ones are
    // complete, so it never describes a mix of two scenes.
    AState.FKeptItemVisualBounds.clear();
    EnsureSceneDirtyFlags(AState);
    ClearSceneDirtyFlags(AState);
    // 2.
    if (AState.FItems.empty()) {
        // Clearing keeps the vector's memory, and moving it back leaves an emptied editor with
        // that room for its next content.
        kept.clear();
        AState.FLayoutFragments = std::move(kept);
        dropped.Release(SceneReleaser());
        return;
    }
    AState.FLayoutFragments = std::move(kept);
    // 3.
    auto started = std::chrono::steady_clock::now();
    // One list of item bounds serves the chunk build and, for an editor, the next edit as well.
    std::vector<TRectF> visualBounds;
    BuildLayoutFragments(AState, AStructuralFragment, &visualBounds, &dropped);
    const int64_t fragmentsMs = ElapsedMs(started);
    started = std::chrono::steady_clock::now();
    BuildLayoutObjects(AState, &dropped);
    // An editor's load makes the room its first edit's scene will be written into.
    if (AState.FEditable && !AStructuralFragment)
        PrepareEditFragmentRoom(AState, &dropped);
    // The releaser gets the batch only after the last call that may add to it. The time this takes
    // counts as part of the objects.
    dropped.Release(SceneReleaser());
    const int64_t objectsMs = ElapsedMs(started);
    started = std::chrono::steady_clock::now();
    BuildPaintChunks(AState, &visualBounds);
    // An editable viewer keeps the bounds for the next edit's kept items.
    if (AState.FEditable && visualBounds.size() == AState.FItems.size()) {
        AState.FKeptItemVisualBounds.reserve(visualBounds.size());
        for (size_t i = 0; i < visualBounds.size(); ++i) {
            const THtmlPaintItem& item = AState.FItems[i];
            // The box and the token count are stored with the bounds, as KeptItemVisualBounds
            // compares them with the item before it trusts an entry.
            AState.FKeptItemVisualBounds.push_back({ visualBounds[i], item.Rect, item.TextTokens.size() });
        }
    }
    const int64_t chunksMs = ElapsedMs(started);
    started = std::chrono::steady_clock::now();
    BuildStackingContexts(AState);
    const int64_t contextsMs = ElapsedMs(started);
    // 4.
    if (AState.FPaintChunks.empty())
        return;
    started = std::chrono::steady_clock::now();
    // The walk starts at context 0 with no parent layer, and measures from effect and transform
    // node 0.
    BuildContextLayers(AState, 0, -1, 0, 0, 0);
    const int64_t layersMs = ElapsedMs(started);
    // The flags were last brought up to date before the build, and the arrays they describe have
    // been filled since.
    EnsureSceneDirtyFlags(AState);
    ClearSceneDirtyFlags(AState);
    // The labels take 45 characters and five 64-bit numbers at most 20 each, so 145 and the
    // closing zero fit.
    char trace[160];
    std::snprintf(trace, sizeof trace, "fragments=%lld objects=%lld chunks=%lld contexts=%lld layers=%lld",
        static_cast<long long>(fragmentsMs), static_cast<long long>(objectsMs), static_cast<long long>(chunksMs),
        static_cast<long long>(contextsMs), static_cast<long long>(layersMs));
    AState.FLastPaintLayersTrace = trace;
}

// Builds a complete model in a state of its own from copies of the items, kernel and blocks, and
// touches no viewport. The caller owns the result. AEditable has to match the state that is to
// adopt it, or the adoption is refused.
std::unique_ptr<THtmlViewerViewportState> BuildPreparedSceneModel(const std::vector<THtmlPaintItem>& AItems,
    const THtmlLayoutKernel& AKernel, const THtmlLayoutBlockArray& ABlocks, bool AEditable)
{
    auto model = std::make_unique<THtmlViewerViewportState>();
    model->FEditable = AEditable;
    model->FBlocks = ABlocks;
    model->FLayoutKernel = AKernel;
    // The room is reserved before the copy, since assigning into a buffer that is large enough
    // reuses it and leaves the spare places for later edits.
    if (AEditable)
        model->FItems.reserve(EditableItemCapacity(AItems.size()));
    model->FItems = AItems;
    // As the pre-paint phase: the items in paint order, then the whole model.
    SortItemsIntoPaintOrder(model->FItems);
    BuildPaintLayers(*model, false);
    return model;
}

namespace {

// A scene model given to the releasing thread whole.
struct TReleasedSceneModel final : TBackgroundReleased {
    std::unique_ptr<THtmlViewerViewportState> Model;
};

// Takes over the model and wraps it in a type the releaser accepts, so that its many arrays are
// not destroyed in the caller's turn.
void ReleaseSceneModel(std::unique_ptr<THtmlViewerViewportState> AModel)
{
    auto released = std::make_unique<TReleasedSceneModel>();
    released->Model = std::move(AModel);
    // A pointer to the derived type would not bind to the reference that Release takes, hence the
    // step through the base type.
    std::unique_ptr<TBackgroundReleased> whole = std::move(released);
    SceneReleaser().Release(whole);
}

}

// Tries the prepared model once: it leaves the state whether it fits or not. On false the state's
// scene arrays are untouched.
bool AdoptPreparedSceneModel(THtmlViewerViewportState& AState)
{
    std::unique_ptr<THtmlViewerViewportState> model = std::move(AState.FPreparedSceneModel);
    const std::string key = std::move(AState.FPreparedSceneModelKey);
    // A moved-from string holds an unspecified value, so it is emptied explicitly.
    AState.FPreparedSceneModelKey.clear();
    if (!model)
        return false;
    // The model must belong to the scene now shown. The count of item roots is compared too,
    // because its chunks and layers point into FItems by position and the state keeps its own
    // items.
    if (key.empty() || key != AState.FLastSceneKey || AState.FEditableSceneDetached || model->FEditable != AState.FEditable
        || model->FItemRootFragmentIndexes.size() != AState.FItems.size()) {
        ReleaseSceneModel(std::move(model));
        return false;
    }
    // The old scene model changes places with the new one and goes with the model's rest
    // (its copies of the items and the kernel, or the cached entry's) to the releasing
    // thread in one piece, as BuildPaintLayers lets the old arrays go.
    for (THtmlPaintLayer& layer : AState.FPaintLayers) {
        // The old layers let go of their bitmaps here, so only plain scene data travels to the
        // releasing thread.
        layer.Bitmap = {};
        layer.ViewportBitmap = {};
    }
    // All these arrays have to change together: one left behind would be read with indexes meant
    // for its counterpart. An array added to the scene model needs its swap here as well.
    std::swap(AState.FLayoutFragments, model->FLayoutFragments);
    std::swap(AState.FItemRootFragmentIndexes, model->FItemRootFragmentIndexes);
    std::swap(AState.FEditFragmentRoom, model->FEditFragmentRoom);
    std::swap(AState.FEditTreeNodeRoom, model->FEditTreeNodeRoom);
    std::swap(AState.FKeptItemVisualBounds, model->FKeptItemVisualBounds);
    std::swap(AState.FPendingResumeSignatures, model->FPendingResumeSignatures);
    std::swap(AState.FLayoutObjects, model->FLayoutObjects);
    std::swap(AState.FFragmentTreeNodes, model->FFragmentTreeNodes);
    std::swap(AState.FPaintChunks, model->FPaintChunks);
    std::swap(AState.FStackingContexts, model->FStackingContexts);
    std::swap(AState.FClipNodes, model->FClipNodes);
    std::swap(AState.FEffectNodes, model->FEffectNodes);
    std::swap(AState.FTransformNodes, model->FTransformNodes);
    std::swap(AState.FPaintLayers, model->FPaintLayers);
    std::swap(AState.FDirtyFragmentFlags, model->FDirtyFragmentFlags);
    std::swap(AState.FDirtyFragmentTreeNodeFlags, model->FDirtyFragmentTreeNodeFlags);
    std::swap(AState.FDirtyLayoutObjectFlags, model->FDirtyLayoutObjectFlags);
    std::swap(AState.FDirtyPaintChunkFlags, model->FDirtyPaintChunkFlags);
    std::swap(AState.FDirtyContextFlags, model->FDirtyContextFlags);
    std::swap(AState.FDirtyPaintLayerFlags, model->FDirtyPaintLayerFlags);
    AState.FPreparedItemVisualBounds.clear();
    // The prefix tells an adopted build from one made in place. The text is read before the model
    // is given away.
    AState.FLastPaintLayersTrace = "prepared " + model->FLastPaintLayersTrace;
    ReleaseSceneModel(std::move(model));
    return true;
}

// Refreshes one layer without rebuilding the tree. The parent's node indexes and the children's
// bounds and matrices are read as they stand, so they should be current before the call.
void RecomputePaintLayerGeometry(THtmlViewerViewportState& AState, int32_t ALayer)
{
    if (!ValidIndex(AState.FPaintLayers, ALayer))
        return;
    // 1. Base rect.
    TRectF base = AState.FPaintLayers[ALayer].Bounds;
    const THtmlPaintLayer& current = AState.FPaintLayers[ALayer];
    // The base is the raw box of the chunk or context, not the layer's own bounds, which already
    // contain the blur margin. Starting from those, a blur of 5 would add another 10 on each side
    // at every call.
    if (ValidIndex(AState.FPaintChunks, current.ChunkIndex))
        base = AState.FPaintChunks[current.ChunkIndex].Bounds;
    else if (ValidIndex(AState.FStackingContexts, current.OwnedContextIndex))
        base = AState.FStackingContexts[current.OwnedContextIndex].Bounds;
    else if (ValidIndex(AState.FStackingContexts, current.ContextIndex))
        base = AState.FStackingContexts[current.ContextIndex].Bounds;
    // 2. Parent nodes.
    int32_t parentEffect = 0;
    int32_t parentTransform = 0;
    // A layer without a parent is measured from node 0, just as in the full build.
    if (ValidIndex(AState.FPaintLayers, current.ParentLayerIndex)) {
        parentEffect = AState.FPaintLayers[current.ParentLayerIndex].EffectNodeIndex;
        parentTransform = AState.FPaintLayers[current.ParentLayerIndex].TransformNodeIndex;
    }
    // 3. Own nodes (node look-ups may grow the property arrays, not the layers).
    const bool group = current.IsGroupLayer && ValidIndex(AState.FStackingContexts, current.OwnedContextIndex);
    // A group takes its nodes from its context, so no owner fragment is looked up. A chunk layer
    // without a valid owner keeps the nodes it has.
    const int32_t owner = group ? -1 : GetChunkOwnerFragment(AState, current.ChunkIndex);
    int32_t clipNode = current.ClipNodeIndex;
    int32_t effectNode = current.EffectNodeIndex;
    int32_t transformNode = current.TransformNodeIndex;
    if (group) {
        const THtmlStackingContext& context = AState.FStackingContexts[current.OwnedContextIndex];
        clipNode = context.ClipNodeIndex;
        effectNode = context.EffectNodeIndex;
        transformNode = context.TransformNodeIndex;
    } else if (ValidIndex(AState.FLayoutFragments, owner)) {
        clipNode = GetClipNodeForFragment(AState, owner);
        effectNode = GetEffectNodeForFragment(AState, owner);
        transformNode = GetTransformNodeForFragment(AState, owner);
    }
    THtmlPaintLayer& layer = AState.FPaintLayers[ALayer];
    layer.ClipNodeIndex = clipNode;
    layer.EffectNodeIndex = effectNode;
    layer.TransformNodeIndex = transformNode;
    if (!group)
        SetRoundedClipFromFragment(AState, layer, owner);
    // 4.
    SetRelativeValues(AState, layer, parentEffect, parentTransform);
    // 5-6.
    if (layer.IsGroupLayer)
        base = GroupBoundsWithChildren(AState, layer, base);
    // The blur margin comes last, as it uses the LocalBlurPx that SetRelativeValues has just
    // written and has to surround the children too.
    layer.Bounds = InflateByBlur(base, layer.LocalBlurPx);
    // 7.
    TRectF clip;
    // The flag is assigned either way, so a clip that no longer cuts into the bounds is dropped
    // and its rectangle reset.
    layer.HasClipRect = TryGetCombinedClipRect(AState, layer.ClipNodeIndex, clip)
        && !RectContainsWithTolerance(clip, layer.Bounds, 0.5f);
    layer.ClipRect = layer.HasClipRect ? clip : TRectF {};
}

void InvalidatePaintLayers(THtmlViewerViewportState& AState)
{
    for (THtmlPaintLayer& layer : AState.FPaintLayers)
        layer.Dirty = true;
}

// A layer's picture is part of the picture of each layer above it, so all of them up to the root
// have to be drawn again.
void InvalidatePaintLayerChain(THtmlViewerViewportState& AState, int32_t ALayer)
{
    // A chain cannot hold more layers than there are; the counter ends the walk should the parent
    // links form a loop.
    size_t guard = AState.FPaintLayers.size();
    for (int32_t l = ALayer; ValidIndex(AState.FPaintLayers, l) && guard-- > 0; l = AState.FPaintLayers[l].ParentLayerIndex)
        AState.FPaintLayers[l].Dirty = true;
}

// For each layer the strongest dependency of its items on the given images decides: 0 leaves it
// alone, 1 asks for painting, 2 or more for layout as well.
void InvalidatePaintLayersForImageKeys(THtmlViewerViewportState& AState, const std::vector<std::string>& AKeys)
{
    if (AState.FPaintLayers.empty())
        return;
    for (int32_t l = 0; l < static_cast<int32_t>(AState.FPaintLayers.size()); ++l) {
        const std::vector<int32_t> items = AState.FPaintLayers[l].ItemIndexes;
        THtmlImageDependency level = 0;
        for (int32_t item : items) {
            if (!ValidIndex(AState.FItems, item))
                continue;
            for (const std::string& key : AKeys) {
                level = std::max(level, GetPaintItemImageDependency(AState.FItems[item], key));
                // Nothing above level 2 changes the outcome, so the search ends there.
                if (level >= 2)
                    break;
            }
            if (level >= 2)
                break;
        }
        if (level == 0)
            continue;
        InvalidatePaintLayerChain(AState, l);
        const THtmlDocumentDirtyFlags flags = level >= 2 ? DirtyLayoutAndPaint : DirtyPaintAndComposite;
        // The flags go to every item of the layer that has a root fragment, not only to those
        // showing the image: if one of three items uses it, all three are marked.
        for (int32_t item : items) {
            if (ValidIndex(AState.FItemRootFragmentIndexes, item) && AState.FItemRootFragmentIndexes[item] >= 0)
                AddFragmentSubtreeDirtyFlags(AState, AState.FItemRootFragmentIndexes[item], flags);
        }
    }
}

// The ordered JSON type keeps the keys in the order they are written here, so dumps can be
// compared line by line. Numbers are rounded to 2 or 3 decimals, which hides tiny float
// differences. Bitmaps are not written.
nlohmann::ordered_json PaintLayersToJson(const std::vector<THtmlPaintLayer>& ALayers)
{
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (size_t i = 0; i < ALayers.size(); ++i) {
        const THtmlPaintLayer& layer = ALayers[i];
        nlohmann::ordered_json o = nlohmann::ordered_json::object();
        o["index"] = static_cast<int64_t>(i);
        o["parentLayerIndex"] = layer.ParentLayerIndex;
        o["contextIndex"] = layer.ContextIndex;
        o["ownedContextIndex"] = layer.OwnedContextIndex;
        o["chunkIndex"] = layer.ChunkIndex;
        o["clipNodeIndex"] = layer.ClipNodeIndex;
        o["effectNodeIndex"] = layer.EffectNodeIndex;
        o["transformNodeIndex"] = layer.TransformNodeIndex;
        o["bounds"] = RectToJson(layer.Bounds);
        o["hasClipRect"] = layer.HasClipRect;
        // Without a clip the value is null, so an unused rectangle does not look like a real one.
        o["clipRect"] = layer.HasClipRect ? RectToJson(layer.ClipRect) : nlohmann::ordered_json(nullptr);
        o["clipFragmentIndexes"] = IntegerArrayToJson(layer.ClipFragmentIndexes);
        o["childLayerIndexes"] = IntegerArrayToJson(layer.ChildLayerIndexes);
        o["itemIndexes"] = IntegerArrayToJson(layer.ItemIndexes);
        o["fragmentIndexes"] = IntegerArrayToJson(layer.FragmentIndexes);
        o["compositeOpacity"] = RoundSceneNumber(layer.CompositeOpacity, 3);
        o["relativeTransformX"] = RoundSceneNumber(layer.RelativeTransformX, 2);
        o["relativeTransformY"] = RoundSceneNumber(layer.RelativeTransformY, 2);
        o["relativeScaleX"] = RoundSceneNumber(layer.RelativeScaleX, 3);
        o["relativeScaleY"] = RoundSceneNumber(layer.RelativeScaleY, 3);
        o["relativeRotationDeg"] = RoundSceneNumber(layer.RelativeRotationDeg, 3);
        o["relativeTransformMatrix"] = MatrixToJson(layer.RelativeTransformMatrix);
        o["localBlurPx"] = RoundSceneNumber(layer.LocalBlurPx, 2);
        o["localBrightness"] = RoundSceneNumber(layer.LocalBrightness, 3);
        o["localGrayscale"] = RoundSceneNumber(layer.LocalGrayscale, 3);
        o["cornerRadius"] = RoundSceneNumber(layer.CornerRadius, 2);
        o["hasRoundedClip"] = layer.HasRoundedClip;
        o["dirty"] = layer.Dirty;
        o["isStackingContext"] = layer.IsStackingContext;
        o["isGroupLayer"] = layer.IsGroupLayer;
        array.push_back(std::move(o));
    }
    return array;
}

}
