/*
 * Groups the paint chunks into stacking contexts and builds the clip, effect and transform trees
 * for the fragments that own those contexts, all kept in the viewport state. BuildStackingContexts
 * empties the four lists, creates the roots and the contexts, links them and then asks the three
 * node getters for each owner. Each getter collects the matching ancestors of a fragment, goes
 * through them from the outermost inwards, and reuses a fitting node or appends one, so a parent
 * stands before its children and index 0 is the neutral root. The remaining functions read the
 * finished nodes, either accumulated up to the root or relative to another node. Node indexes hold
 * only until the next build clears the lists.
 */
#include "HtmlViewer/Viewport/PropertyTrees.h"

#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/LayerGeometry.h"
#include "HtmlViewer/Viewport/SceneModel.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

bool HasPositiveArea(const TRectF& ARect) { return ARect.Width() > 0 && ARect.Height() > 0; }

bool NearTree(float A, float B, float ATolerance) { return std::fabs(A - B) <= ATolerance; }

// The defaults are the neutral values, so a fragment without a filter compares as having no
// effect.
struct TEffectValues {
    float Opacity = 1;
    float Blur = 0;
    float Brightness = 1;
    float Grayscale = 0;
};

// Brings the raw values into range in one place, so that the test for an effect, the search for a
// node and the new node all see the same numbers. An opacity of 1.4 becomes 1 and thus counts as
// no effect. Filter values are read only when HasFilter is set.
TEffectValues EffectOf(const THtmlLayoutFragment& F)
{
    TEffectValues v;
    v.Opacity = std::clamp(F.Opacity, 0.0f, 1.0f);
    if (F.HasFilter) {
        const THtmlLayoutFragmentExtras& e = F.Extras();
        v.Blur = std::max(0.0f, e.FilterBlurPx);
        v.Brightness = std::clamp(e.FilterBrightness, 0.0f, 8.0f);
        v.Grayscale = std::clamp(e.FilterGrayscale, 0.0f, 1.0f);
    }
    return v;
}

// The fragments from AFragment's tree node up to the root, innermost first, that satisfy
// APredicate. The walk ends at an invalid node or one without a valid fragment.
template <typename TPredicate>
std::vector<int32_t> CollectAncestry(const THtmlViewerViewportState& AState, int32_t AFragment, TPredicate APredicate)
{
    std::vector<int32_t> result;
    int32_t node = FragmentTreeNodeOf(AState, AFragment);
    // Allows one step more than there are nodes, which is enough for every real path and ends the
    // walk if parent links form a loop.
    size_t guard = AState.FFragmentTreeNodes.size() + 1;
    while (ValidIndex(AState.FFragmentTreeNodes, node) && guard-- > 0) {
        const int32_t f = node; // node i is fragment i
        if (!ValidIndex(AState.FLayoutFragments, f))
            break;
        if (APredicate(AState.FLayoutFragments[f]))
            result.push_back(f);
        node = AState.FFragmentTreeNodes[node].ParentIndex;
    }
    return result;
}

// The first fragment from AFragment upwards that owns a context other than the root.
int32_t FindOwningContext(const THtmlViewerViewportState& AState, const std::vector<int32_t>& AFragmentToContext,
    int32_t AFragment)
{
    // AFragmentToContext is indexed without a check of its own, so it must be as long as the
    // fragment list.
    size_t guard = AState.FLayoutFragments.size() + 1;
    for (int32_t f = AFragment; ValidIndex(AState.FLayoutFragments, f) && guard-- > 0;
         f = AState.FLayoutFragments[f].ParentIndex) {
        // Both -1 (owns none) and 0 (the root) are passed over. A walk that finds nothing ends in
        // 0, so the caller always gets a usable context.
        if (AFragmentToContext[f] > 0)
            return AFragmentToContext[f];
    }
    return 0;
}

}

// The thresholds are those with which GetEffectNodeForFragment compares nodes; a smaller deviation
// from neutral makes no node.
bool FragmentHasEffect(const THtmlLayoutFragment& AFragment)
{
    const TEffectValues v = EffectOf(AFragment);
    return std::fabs(v.Opacity - 1) > 0.001f || v.Blur > 0.01f || std::fabs(v.Brightness - 1) > 0.001f
        || v.Grayscale > 0.001f;
}

// Shifts and angles count from 0.01, scales from a deviation of 0.001. The origin is not looked
// at, since it has no effect without one of the other values.
bool FragmentHasTransform(const THtmlLayoutFragment& AFragment)
{
    const THtmlLayoutFragmentExtras& F = AFragment.Extras();
    return AFragment.HasTransform
        && (std::fabs(F.TransformTranslateX) > 0.01f || std::fabs(F.TransformTranslateY) > 0.01f
            || std::fabs(NormalizeScaleFactor(F.TransformScaleX) - 1) > 0.001f
            || std::fabs(NormalizeScaleFactor(F.TransformScaleY) - 1) > 0.001f
            || std::fabs(F.TransformRotationDeg) > 0.01f || std::fabs(F.TransformSkewXDeg) > 0.01f
            || std::fabs(F.TransformSkewYDeg) > 0.01f);
}

bool FragmentClips(const THtmlLayoutFragment& AFragment) { return AFragment.OverflowHidden || AFragment.HasLocalClipRect; }

// An explicit clip rectangle comes first, then the item's rectangle when the fragment is the root
// fragment of its item, then the fragment's own bounds. An invalid index gives an empty rectangle,
// which the callers here drop for lack of area.
TRectF GetFragmentClipRect(const THtmlViewerViewportState& AState, int32_t AFragment)
{
    if (!ValidIndex(AState.FLayoutFragments, AFragment))
        return {};
    const THtmlLayoutFragment& f = AState.FLayoutFragments[AFragment];
    if (f.HasLocalClipRect)
        return f.Extras().LocalClipRect;
    if (ValidIndex(AState.FItems, f.ItemIndex) && ValidIndex(AState.FItemRootFragmentIndexes, f.ItemIndex)
        && AState.FItemRootFragmentIndexes[f.ItemIndex] == AFragment)
        return AState.FItems[f.ItemIndex].Rect;
    return f.Bounds;
}

// The getters use 0 both as the start of every chain and as the answer for a fragment without
// nodes, so each tree needs its root at that index. Only empty lists are filled, which makes
// repeated calls harmless.
void EnsurePropertyTreeRoots(THtmlViewerViewportState& AState)
{
    if (AState.FClipNodes.empty()) {
        THtmlClipPropertyNode root;
        root.IsRoot = true;
        AState.FClipNodes.push_back(root);
    }
    if (AState.FEffectNodes.empty()) {
        THtmlEffectPropertyNode root;
        root.IsRoot = true;
        AState.FEffectNodes.push_back(root);
    }
    if (AState.FTransformNodes.empty()) {
        THtmlTransformPropertyNode root;
        root.IsRoot = true;
        AState.FTransformNodes.push_back(root);
    }
}

// Walks from the fragment to the root and intersects the clips on the way. AFragments receives the
// clipping fragments innermost first. On false it is empty.
bool CollectFragmentClipChain(const THtmlViewerViewportState& AState, int32_t AFragment, TRectF& AClipRect,
    std::vector<int32_t>& AFragments)
{
    AClipRect = {};
    AFragments.clear();
    bool taken = false;
    int32_t node = FragmentTreeNodeOf(AState, AFragment);
    size_t guard = AState.FFragmentTreeNodes.size() + 1;
    while (ValidIndex(AState.FFragmentTreeNodes, node) && guard-- > 0) {
        const int32_t f = node; // node i is fragment i
        if (!ValidIndex(AState.FLayoutFragments, f))
            break;
        if (FragmentClips(AState.FLayoutFragments[f])) {
            const TRectF clip = GetFragmentClipRect(AState, f);
            // A clip without area takes no part in the chain.
            if (HasPositiveArea(clip)) {
                // The first clip is taken as it is, because the empty start value would make every
                // intersection empty. After that 0 to 100 met by an outer 50 to 200 leaves 50 to
                // 100.
                AClipRect = taken ? IntersectRectOrEmpty(AClipRect, clip) : clip;
                taken = true;
                AFragments.push_back(f);
                // Clips further out can only make the rectangle smaller, so nothing is gained by
                // going on.
                if (!HasPositiveArea(AClipRect))
                    break;
            }
        }
        node = AState.FFragmentTreeNodes[node].ParentIndex;
    }
    const bool result = taken && HasPositiveArea(AClipRect);
    if (!result)
        AFragments.clear();
    return result;
}

int32_t GetClipNodeForFragment(THtmlViewerViewportState& AState, int32_t AFragment)
{
    EnsurePropertyTreeRoots(AState);
    TRectF rect;
    std::vector<int32_t> chain;
    if (!CollectFragmentClipChain(AState, AFragment, rect, chain))
        return 0;
    int32_t p = 0;
    // The chain is innermost first and is read backwards, so that the node of an outer clip exists
    // before an inner one names it as parent.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int32_t f = *it;
        const TRectF clip = GetFragmentClipRect(AState, f);
        if (!HasPositiveArea(clip))
            continue;
        int32_t found = -1;
        // A node fits only with the same parent, the same fragment and nearly the same rectangle.
        // Fragments below a common clipping ancestor therefore share its node instead of each
        // adding a copy.
        for (int32_t n = 0; n < static_cast<int32_t>(AState.FClipNodes.size()); ++n) {
            const THtmlClipPropertyNode& node = AState.FClipNodes[n];
            if (node.ParentIndex == p && node.FragmentIndex == f && node.HasClipRect
                && NearTree(node.ClipRect.Left, clip.Left, 0.05f) && NearTree(node.ClipRect.Top, clip.Top, 0.05f)
                && NearTree(node.ClipRect.Right, clip.Right, 0.05f) && NearTree(node.ClipRect.Bottom, clip.Bottom, 0.05f)) {
                found = n;
                break;
            }
        }
        if (found < 0) {
            THtmlClipPropertyNode node;
            node.ParentIndex = p;
            node.FragmentIndex = f;
            node.HasClipRect = true;
            node.ClipRect = clip;
            // A reference into the list that is appended to below; it must not be used after the
            // push_back, which may move the nodes.
            const THtmlClipPropertyNode& parent = AState.FClipNodes[p];
            // Holds the clips of all ancestors in one rectangle, so readers need not walk the
            // tree. A parent clip of 0 to 100 and an own clip of 60 to 150 combine to 60 to 100.
            // Below the root, which has no clip, the own clip is the whole result.
            node.CombinedClipRect
                = parent.HasCombinedClipRect ? IntersectRectOrEmpty(parent.CombinedClipRect, clip) : clip;
            node.HasCombinedClipRect = HasPositiveArea(node.CombinedClipRect);
            if (!node.HasCombinedClipRect)
                node.CombinedClipRect = {};
            AState.FClipNodes.push_back(node);
            found = static_cast<int32_t>(AState.FClipNodes.size()) - 1;
        }
        p = found;
    }
    return std::clamp(p, 0, static_cast<int32_t>(AState.FClipNodes.size()) - 1);
}

// Works like the clip getter, with the ancestors that have an effect. A fragment with none on its
// path gets 0, the root.
int32_t GetEffectNodeForFragment(THtmlViewerViewportState& AState, int32_t AFragment)
{
    EnsurePropertyTreeRoots(AState);
    const std::vector<int32_t> chain = CollectAncestry(AState, AFragment, FragmentHasEffect);
    int32_t p = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int32_t f = *it;
        const TEffectValues v = EffectOf(AState.FLayoutFragments[f]);
        int32_t found = -1;
        for (int32_t n = 0; n < static_cast<int32_t>(AState.FEffectNodes.size()); ++n) {
            const THtmlEffectPropertyNode& node = AState.FEffectNodes[n];
            // The local values are compared, not the combined ones; the same parent index already
            // stands for the same effects further out.
            if (node.ParentIndex == p && node.FragmentIndex == f && NearTree(node.LocalOpacity, v.Opacity, 0.001f)
                && NearTree(node.LocalBlurPx, v.Blur, 0.01f) && NearTree(node.LocalBrightness, v.Brightness, 0.001f)
                && NearTree(node.LocalGrayscale, v.Grayscale, 0.001f)) {
                found = n;
                break;
            }
        }
        if (found < 0) {
            THtmlEffectPropertyNode node;
            node.ParentIndex = p;
            node.FragmentIndex = f;
            node.LocalOpacity = v.Opacity;
            node.LocalBlurPx = v.Blur;
            node.LocalBrightness = v.Brightness;
            node.LocalGrayscale = v.Grayscale;
            // Opacities multiply along the path: 0.5 inside 0.8 gives 0.4.
            node.CombinedOpacity = GetCombinedOpacity(AState, p) * v.Opacity;
            if (ValidIndex(AState.FEffectNodes, p)) {
                const THtmlEffectPropertyNode& parent = AState.FEffectNodes[p];
                // Blur adds up without a limit, so 2 inside 3 gives 5. Brightness multiplies up to
                // 8, so 4 inside 3 gives 8, and grayscale adds up to 1, so 0.6 inside 0.7 gives 1.
                node.CombinedBlurPx = parent.CombinedBlurPx + v.Blur;
                node.CombinedBrightness = std::clamp(parent.CombinedBrightness * v.Brightness, 0.0f, 8.0f);
                node.CombinedGrayscale = std::clamp(parent.CombinedGrayscale + v.Grayscale, 0.0f, 1.0f);
            } else {
                node.CombinedBlurPx = v.Blur;
                node.CombinedBrightness = v.Brightness;
                node.CombinedGrayscale = v.Grayscale;
            }
            AState.FEffectNodes.push_back(node);
            found = static_cast<int32_t>(AState.FEffectNodes.size()) - 1;
        }
        p = found;
    }
    return p;
}

// Works like the effect getter, with the ancestors that have a transform. The fragment's bounds go
// into the matrix but not into the comparison, so a node is good only for the layout it was built
// from.
int32_t GetTransformNodeForFragment(THtmlViewerViewportState& AState, int32_t AFragment)
{
    EnsurePropertyTreeRoots(AState);
    const std::vector<int32_t> chain = CollectAncestry(AState, AFragment, FragmentHasTransform);
    int32_t p = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const int32_t f = *it;
        const THtmlLayoutFragment& fragment = AState.FLayoutFragments[f];
        const THtmlLayoutFragmentExtras& fr = fragment.Extras();
        // The normalized factors are both stored and compared; searching with the raw ones could
        // miss a node made from the same fragment.
        const float sx = NormalizeScaleFactor(fr.TransformScaleX);
        const float sy = NormalizeScaleFactor(fr.TransformScaleY);
        int32_t found = -1;
        for (int32_t n = 0; n < static_cast<int32_t>(AState.FTransformNodes.size()); ++n) {
            const THtmlTransformPropertyNode& node = AState.FTransformNodes[n];
            if (node.ParentIndex == p && node.FragmentIndex == f && NearTree(node.TranslateX, fr.TransformTranslateX, 0.01f)
                && NearTree(node.TranslateY, fr.TransformTranslateY, 0.01f) && NearTree(node.ScaleX, sx, 0.001f)
                && NearTree(node.ScaleY, sy, 0.001f) && NearTree(node.RotationDeg, fr.TransformRotationDeg, 0.01f)
                && NearTree(node.OriginX, fragment.TransformOriginX, 0.01f) && NearTree(node.OriginY, fragment.TransformOriginY, 0.01f)
                && node.OriginXIsPercent == fragment.TransformOriginXIsPercent
                && node.OriginYIsPercent == fragment.TransformOriginYIsPercent
                && NearTree(node.SkewXDeg, fr.TransformSkewXDeg, 0.01f) && NearTree(node.SkewYDeg, fr.TransformSkewYDeg, 0.01f)) {
                found = n;
                break;
            }
        }
        if (found < 0) {
            THtmlTransformPropertyNode node;
            node.ParentIndex = p;
            node.FragmentIndex = f;
            node.TranslateX = fr.TransformTranslateX;
            node.TranslateY = fr.TransformTranslateY;
            node.ScaleX = sx;
            node.ScaleY = sy;
            node.RotationDeg = fr.TransformRotationDeg;
            node.OriginX = fragment.TransformOriginX;
            node.OriginY = fragment.TransformOriginY;
            node.OriginXIsPercent = fragment.TransformOriginXIsPercent;
            node.OriginYIsPercent = fragment.TransformOriginYIsPercent;
            node.SkewXDeg = fr.TransformSkewXDeg;
            node.SkewYDeg = fr.TransformSkewYDeg;
            node.LocalMatrix = BuildTransformMatrix(fragment.Bounds, node.TranslateX, node.TranslateY, sx, sy,
                node.RotationDeg, node.OriginX, node.OriginY, node.OriginXIsPercent, node.OriginYIsPercent,
                node.SkewXDeg, node.SkewYDeg);
            // The local matrix stands on the left, so it acts on a point before those of the
            // ancestors. A scale by 2 inside a shift by 10 takes x = 5 to 10 and then to 20.
            node.CombinedMatrix = node.LocalMatrix * GetCombinedMatrix(AState, p);
            // Refers to the local matrix alone; the combined one may still carry the transforms of
            // ancestors.
            node.IsIdentity = IsIdentityMatrix(node.LocalMatrix);
            AState.FTransformNodes.push_back(node);
            found = static_cast<int32_t>(AState.FTransformNodes.size()) - 1;
        }
        p = found;
    }
    return p;
}

// Rebuilds everything from the current chunks and fragments. The order of steps matters: all
// contexts must exist before parents are searched, plain chunks must have joined before bounds are
// passed up, and the trees are filled last, from the owners.
void BuildStackingContexts(THtmlViewerViewportState& AState)
{
    // 1.
    AState.FStackingContexts.clear();
    AState.FClipNodes.clear();
    AState.FEffectNodes.clear();
    AState.FTransformNodes.clear();
    // Without chunks all four lists stay empty, even without roots. The readers below cope with
    // that, since an invalid node index gives them neutral values.
    if (AState.FPaintChunks.empty())
        return;
    // 2. Roots.
    EnsurePropertyTreeRoots(AState);
    // For each fragment the context it owns, or -1. It is filled in step 3 and is how steps 5 and
    // 6 find the nearest context.
    std::vector<int32_t> fragmentToContext(AState.FLayoutFragments.size(), -1);
    THtmlStackingContext root;
    root.IsRoot = true;
    AState.FStackingContexts.push_back(root);
    // A reference to the list itself, which stays valid while contexts are appended; one to a
    // single element would not.
    std::vector<THtmlStackingContext>& contexts = AState.FStackingContexts;

    // 3. One context per stacking chunk.
    for (int32_t j = 0; j < static_cast<int32_t>(AState.FPaintChunks.size()); ++j) {
        THtmlPaintChunk& chunk = AState.FPaintChunks[j];
        // Clears the index of an earlier build. Stacking chunks get theirs a few lines below,
        // plain chunks in step 6.
        chunk.ContextIndex = -1;
        if (!chunk.IsStackingContext)
            continue;
        THtmlStackingContext context;
        context.ChunkIndex = j;
        context.OwnerFragmentIndex = GetChunkOwnerFragment(AState, j);
        context.OwnerLayoutObjectIndex = FragmentLayoutObjectOf(AState, context.OwnerFragmentIndex);
        context.OwnerFragmentTreeNodeIndex = FragmentTreeNodeOf(AState, context.OwnerFragmentIndex);
        context.Bounds = chunk.Bounds;
        context.PaintOrder = chunk.PaintOrder;
        context.ZIndex = chunk.ZIndex;
        context.PositionKind = chunk.PositionKind;
        context.Phase = GetChunkStackingPhase(chunk.Kind, chunk.ZIndex, chunk.PositionKind);
        contexts.push_back(std::move(context));
        chunk.ContextIndex = static_cast<int32_t>(contexts.size()) - 1;
        // If several stacking chunks have the same owner, the last one is found through the
        // fragment.
        if (ValidIndex(fragmentToContext, contexts.back().OwnerFragmentIndex))
            fragmentToContext[contexts.back().OwnerFragmentIndex] = chunk.ContextIndex;
    }

    // 5. Parents.
    const int32_t contextCount = static_cast<int32_t>(contexts.size());
    for (int32_t c = 1; c < contextCount; ++c) {
        const int32_t owner = contexts[c].OwnerFragmentIndex;
        // The search starts at the owner's parent, because at the owner itself it would find the
        // context's own entry. An invalid owner gives -1, for which the search returns the root.
        const int32_t parentFragment = ValidIndex(AState.FLayoutFragments, owner) ? AState.FLayoutFragments[owner].ParentIndex : -1;
        int32_t parent = FindOwningContext(AState, fragmentToContext, parentFragment);
        // A context must not become its own parent; the root takes it instead.
        if (parent == c)
            parent = 0;
        contexts[c].ParentIndex = parent;
        contexts[parent].ChildContextIndexes.push_back(c);
    }

    // 6. Plain chunks join the context of their owner fragment.
    for (int32_t j = 0; j < static_cast<int32_t>(AState.FPaintChunks.size()); ++j) {
        THtmlPaintChunk& chunk = AState.FPaintChunks[j];
        if (chunk.IsStackingContext)
            continue;
        // Here the search starts at the owner itself, unlike for parents, since a plain chunk
        // belongs to a context that its own fragment opens.
        const int32_t context = FindOwningContext(AState, fragmentToContext, GetChunkOwnerFragment(AState, j));
        chunk.ContextIndex = context;
        contexts[context].ChunkIndexes.push_back(j);
        // Step 7 relies on this: it passes up the bounds with the plain chunks already taken in.
        contexts[context].Bounds = UnionRect(contexts[context].Bounds, chunk.Bounds);
    }

    // 7. Every context's bounds reach all its ancestors.
    for (int32_t c = 1; c < contextCount; ++c) {
        // Each context walks up to the root by itself, so the result does not depend on whether
        // children or parents come first in the list. The guard ends the walk if parents form a
        // loop.
        int32_t a = contexts[c].ParentIndex;
        int32_t guard = contextCount;
        while (ValidIndex(contexts, a) && guard-- > 0) {
            contexts[a].Bounds = UnionRect(contexts[a].Bounds, contexts[c].Bounds);
            a = contexts[a].ParentIndex;
        }
    }

    // 8. Clips and property nodes of the owners.
    for (int32_t c = 1; c < contextCount; ++c) {
        const int32_t owner = contexts[c].OwnerFragmentIndex;
        contexts[c].ClipFragmentIndexes.clear();
        // The clip is kept twice, as a finished rectangle with its fragments and as a node in the
        // clip tree. Both come from the same chain.
        contexts[c].HasClipRect
            = CollectFragmentClipChain(AState, owner, contexts[c].ClipRect, contexts[c].ClipFragmentIndexes);
        contexts[c].ClipNodeIndex = GetClipNodeForFragment(AState, owner);
        contexts[c].EffectNodeIndex = GetEffectNodeForFragment(AState, owner);
        contexts[c].TransformNodeIndex = GetTransformNodeForFragment(AState, owner);
    }

    // 9. The root's order values.
    THtmlStackingContext& top = contexts[0];
    // The root has no chunk of its own, so it takes its order values from its first plain chunk
    // or, without one, from its first child context. If it has neither, the defaults stay.
    if (!top.ChunkIndexes.empty()) {
        const THtmlPaintChunk& first = AState.FPaintChunks[top.ChunkIndexes.front()];
        top.PaintOrder = first.PaintOrder;
        top.ZIndex = first.ZIndex;
        top.PositionKind = first.PositionKind;
    } else if (!top.ChildContextIndexes.empty()) {
        const THtmlStackingContext& first = contexts[top.ChildContextIndexes.front()];
        top.PaintOrder = first.PaintOrder;
        top.ZIndex = first.ZIndex;
        top.PositionKind = first.PositionKind;
    }
}

// A node that does not exist counts as fully opaque, which is what the root would give.
float GetCombinedOpacity(const THtmlViewerViewportState& AState, int32_t ANode)
{
    return ValidIndex(AState.FEffectNodes, ANode) ? std::clamp(AState.FEffectNodes[ANode].CombinedOpacity, 0.0f, 1.0f) : 1;
}

float GetLocalOpacity(const THtmlViewerViewportState& AState, int32_t ANode)
{
    return ValidIndex(AState.FEffectNodes, ANode) ? std::clamp(AState.FEffectNodes[ANode].LocalOpacity, 0.0f, 1.0f) : 1;
}

float GetLocalBlur(const THtmlViewerViewportState& AState, int32_t ANode)
{
    return ValidIndex(AState.FEffectNodes, ANode) ? std::max(0.0f, AState.FEffectNodes[ANode].LocalBlurPx) : 0;
}

float GetLocalBrightness(const THtmlViewerViewportState& AState, int32_t ANode)
{
    return ValidIndex(AState.FEffectNodes, ANode) ? std::clamp(AState.FEffectNodes[ANode].LocalBrightness, 0.0f, 8.0f)
                                                  : 1;
}

float GetLocalGrayscale(const THtmlViewerViewportState& AState, int32_t ANode)
{
    return ValidIndex(AState.FEffectNodes, ANode) ? std::clamp(AState.FEffectNodes[ANode].LocalGrayscale, 0.0f, 1.0f)
                                                  : 0;
}

float GetRelativeOpacity(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    const float ca = GetCombinedOpacity(AState, A);
    const float cb = GetCombinedOpacity(AState, B);
    if (cb > 0.0001f)
        return std::clamp(ca / cb, 0.0f, 1.0f);
    return ca > 0 ? 1 : 0;
}

// Blur was added up along the path, so it is taken apart by subtraction: 5 against 2 leaves 3. If
// B has more than A, the result is 0.
float GetRelativeBlur(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    float value = ValidIndex(AState.FEffectNodes, A) ? std::max(0.0f, AState.FEffectNodes[A].CombinedBlurPx) : 0;
    if (ValidIndex(AState.FEffectNodes, B))
        value -= std::max(0.0f, AState.FEffectNodes[B].CombinedBlurPx);
    return std::max(0.0f, value);
}

// Brightness was multiplied and is therefore divided: 3 against 1.5 gives 2. With a B close to 0
// the neutral 1 is returned instead of dividing.
float GetRelativeBrightness(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    const float a = ValidIndex(AState.FEffectNodes, A) ? std::clamp(AState.FEffectNodes[A].CombinedBrightness, 0.0f, 8.0f) : 1;
    if (!ValidIndex(AState.FEffectNodes, B))
        return a;
    const float b = std::clamp(AState.FEffectNodes[B].CombinedBrightness, 0.0f, 8.0f);
    return b > 0.0001f ? std::clamp(a / b, 0.0f, 8.0f) : 1;
}

// Subtracts as for blur, with both values and the result held between 0 and 1.
float GetRelativeGrayscale(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    float value = ValidIndex(AState.FEffectNodes, A) ? std::clamp(AState.FEffectNodes[A].CombinedGrayscale, 0.0f, 1.0f) : 0;
    if (ValidIndex(AState.FEffectNodes, B))
        value -= std::clamp(AState.FEffectNodes[B].CombinedGrayscale, 0.0f, 1.0f);
    return std::clamp(value, 0.0f, 1.0f);
}

TMatrix GetCombinedMatrix(const THtmlViewerViewportState& AState, int32_t ANode)
{
    return ValidIndex(AState.FTransformNodes, ANode) ? AState.FTransformNodes[ANode].CombinedMatrix : TMatrix::Identity();
}

// Removes B's part from A's combined matrix. When B is an ancestor of A, the combined matrix is
// the part below B times that of B, so the inverse on the right leaves only the part below B. An
// invalid B counts as identity and leaves all of A.
TMatrix GetRelativeMatrix(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    return GetCombinedMatrix(AState, A) * InvertAffineMatrix(GetCombinedMatrix(AState, B));
}

TPointF GetRelativeTranslation(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    const TMatrix m = GetRelativeMatrix(AState, A, B);
    return { m.m31, m.m32 };
}

// The lengths of the two matrix rows, that is of the transformed unit axes, so a rotation does not
// disturb the result: a scale by 2 turned by 90 degrees still gives 2. Lengths have no sign, so
// mirroring does not show.
TPointF GetRelativeScale(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    const TMatrix m = GetRelativeMatrix(AState, A, B);
    return { NormalizeScaleFactor(static_cast<float>(std::hypot(m.m11, m.m12))),
        NormalizeScaleFactor(static_cast<float>(std::hypot(m.m21, m.m22))) };
}

// The angle of the transformed x axis, turned from radians into degrees by 180/π. The result lies
// between -180 and 180, so full turns are lost.
float GetRelativeRotation(const THtmlViewerViewportState& AState, int32_t A, int32_t B)
{
    const TMatrix m = GetRelativeMatrix(AState, A, B);
    return static_cast<float>(std::atan2(m.m12, m.m11) * 57.29577951308232);
}

// False means that no clip applies up to the root, and ARect is then empty. Callers have to look
// at the result, not at the rectangle, to tell unclipped from clipped away.
bool TryGetCombinedClipRect(const THtmlViewerViewportState& AState, int32_t ANode, TRectF& ARect)
{
    if (ValidIndex(AState.FClipNodes, ANode) && AState.FClipNodes[ANode].HasCombinedClipRect) {
        ARect = AState.FClipNodes[ANode].CombinedClipRect;
        return true;
    }
    ARect = {};
    return false;
}

}
