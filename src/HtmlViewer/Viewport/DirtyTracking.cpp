/*
 * Keeps a set of work flags for the document and, beside the element arrays of the viewport state,
 * arrays of sets matched to them by index. Work usually starts at fragments:
 * AddFragmentSubtreeDirtyFlags marks downward, then PropagateFragmentDirtyFlags carries the sets
 * to tree nodes, layout objects, chunks and layers and up their parent links. The Add functions
 * only OR flags in, so sets grow until a Clear function or ResetDocumentLifecycle empties them,
 * and propagating twice changes nothing. A paint layer's Dirty mark is separate from its flags:
 * code here raises it but does not lower it.
 */
#include "HtmlViewer/Viewport/DirtyTracking.h"

#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/SceneModel.h"

#include <nlohmann/json.hpp>

namespace HtmlViewer {

namespace {

template <typename T>
void Fit(std::vector<THtmlDocumentDirtyFlags>& AFlags, const std::vector<T>& AElements)
{
    // Flags stay with their index, not with the element: {8, 0} fitted to three elements becomes
    // {8, 0, 0}, and fitted to one becomes {8}.
    AFlags.resize(AElements.size(), 0);
}

void Clear(std::vector<THtmlDocumentDirtyFlags>& AFlags) { std::fill(AFlags.begin(), AFlags.end(), 0); }

// Layout alone (2) has no bit in common with 28, so it leaves cached bitmaps alone, while paint
// (8) does not.
bool TouchesBitmaps(THtmlDocumentDirtyFlags AFlags) { return (AFlags & DirtyPrePaintAndPaint) != 0; }

}

void SetDocumentLifecyclePhase(THtmlViewerViewportState& AState, THtmlDocumentLifecyclePhase APhase)
{
    AState.FDocumentLifecyclePhase = APhase;
}

void AddDocumentDirtyFlags(THtmlViewerViewportState& AState, THtmlDocumentDirtyFlags AFlags)
{
    // This marks no fragment or layer. CanUpdateSceneIncrementally reads both the document's set
    // and the fragments' sets, so paint work noted only here does not let it return true.
    AState.FDocumentDirtyFlags |= AFlags;
}

void EnsureFragmentDirtyFlags(THtmlViewerViewportState& AState) { Fit(AState.FDirtyFragmentFlags, AState.FLayoutFragments); }

void ClearFragmentDirtyFlags(THtmlViewerViewportState& AState) { Clear(AState.FDirtyFragmentFlags); }

void EnsureSceneDirtyFlags(THtmlViewerViewportState& AState)
{
    // The fragment array is not among these five, which is why PropagateFragmentDirtyFlags and
    // ResetDocumentLifecycle call EnsureFragmentDirtyFlags as well.
    Fit(AState.FDirtyFragmentTreeNodeFlags, AState.FFragmentTreeNodes);
    Fit(AState.FDirtyLayoutObjectFlags, AState.FLayoutObjects);
    Fit(AState.FDirtyPaintChunkFlags, AState.FPaintChunks);
    Fit(AState.FDirtyContextFlags, AState.FStackingContexts);
    Fit(AState.FDirtyPaintLayerFlags, AState.FPaintLayers);
}

void ClearSceneDirtyFlags(THtmlViewerViewportState& AState)
{
    // Only the flag sets go; the layers' Dirty marks stay raised, so a layer that still needs
    // repainting is not forgotten.
    Clear(AState.FDirtyFragmentTreeNodeFlags);
    Clear(AState.FDirtyLayoutObjectFlags);
    Clear(AState.FDirtyPaintChunkFlags);
    Clear(AState.FDirtyContextFlags);
    Clear(AState.FDirtyPaintLayerFlags);
}

bool HasDirtyFragment(const THtmlViewerViewportState& AState, THtmlDocumentDirtyFlags AFlags)
{
    if (AFlags == 0)
        return false;
    for (THtmlDocumentDirtyFlags flags : AState.FDirtyFragmentFlags) {
        // One shared bit is enough: a fragment that owes only paint (8) answers a query for 28.
        if (flags & AFlags)
            return true;
    }
    return false;
}

bool CanUpdateSceneIncrementally(const THtmlViewerViewportState& AState)
{
    // An update in place needs a scene built earlier, so an empty array in this list rules it out,
    // as does style or layout work owed by the document. The last test needs a fragment to start
    // from: with every fragment set at 0 the result is false, even when the document itself owes
    // paint.
    return !AState.FItems.empty() && !AState.FLayoutFragments.empty() && !AState.FPaintChunks.empty()
        && !AState.FStackingContexts.empty() && !AState.FPaintLayers.empty()
        && (AState.FDocumentDirtyFlags & (DirtyStyle | DirtyLayout)) == 0
        && HasDirtyFragment(AState, DirtyPrePaintAndPaint);
}

void AddFragmentSubtreeDirtyFlags(THtmlViewerViewportState& AState, int32_t AFragment, THtmlDocumentDirtyFlags AFlags)
{
    EnsureFragmentDirtyFlags(AState);
    if (!ValidIndex(AState.FLayoutFragments, AFragment) || AFlags == 0)
        return;
    // The walk goes down to the children, unlike the parent climbs below; ancestors get their
    // share later through PropagateFragmentDirtyFlags.
    const int32_t start = FragmentTreeNodeOf(AState, AFragment);
    // A fragment with no tree node has no known children, so it alone is marked.
    if (start < 0) {
        AState.FDirtyFragmentFlags[AFragment] |= AFlags;
        return;
    }
    std::vector<int32_t> stack { start };
    // Each node is visited at most once even if the tree links were damaged.
    std::vector<bool> seen(AState.FFragmentTreeNodes.size(), false);
    while (!stack.empty()) {
        const int32_t node = stack.back();
        stack.pop_back();
        // Nodes are tested when popped, not when pushed, so a node can be on the stack twice but
        // its children are added once.
        if (!ValidIndex(AState.FFragmentTreeNodes, node) || seen[node])
            continue;
        seen[node] = true;
        // Node i is fragment i.
        if (ValidIndex(AState.FDirtyFragmentFlags, node))
            AState.FDirtyFragmentFlags[node] |= AFlags;
        const std::vector<int32_t> children = FragmentTreeChildren(AState.FFragmentTreeNodes, node);
        stack.insert(stack.end(), children.begin(), children.end());
    }
}

void AddTreeNodeDirtyFlags(THtmlViewerViewportState& AState, int32_t ANode, THtmlDocumentDirtyFlags AFlags)
{
    EnsureSceneDirtyFlags(AState);
    // The climb takes at most as many steps as there are nodes. That covers the longest chain
    // without a repeat and ends the loop if parent links form a ring. The object, layer and
    // context climbs use the same guard.
    size_t guard = AState.FFragmentTreeNodes.size();
    for (int32_t n = ANode; AFlags != 0 && ValidIndex(AState.FFragmentTreeNodes, n) && guard-- > 0;
         n = AState.FFragmentTreeNodes[n].ParentIndex)
        AState.FDirtyFragmentTreeNodeFlags[n] |= AFlags;
}

void AddLayoutObjectDirtyFlags(THtmlViewerViewportState& AState, int32_t AObject, THtmlDocumentDirtyFlags AFlags)
{
    EnsureSceneDirtyFlags(AState);
    size_t guard = AState.FLayoutObjects.size();
    for (int32_t o = AObject; AFlags != 0 && ValidIndex(AState.FLayoutObjects, o) && guard-- > 0;
         o = AState.FLayoutObjects[o].ParentIndex)
        AState.FDirtyLayoutObjectFlags[o] |= AFlags;
}

void AddPaintLayerDirtyFlags(THtmlViewerViewportState& AState, int32_t ALayer, THtmlDocumentDirtyFlags AFlags)
{
    EnsureSceneDirtyFlags(AState);
    size_t guard = AState.FPaintLayers.size();
    for (int32_t l = ALayer; AFlags != 0 && ValidIndex(AState.FPaintLayers, l) && guard-- > 0;
         l = AState.FPaintLayers[l].ParentLayerIndex) {
        AState.FDirtyPaintLayerFlags[l] |= AFlags;
        // The mark is raised on the layer and on each ancestor the climb reaches. Other flags are
        // recorded without forcing a repaint.
        if (TouchesBitmaps(AFlags))
            AState.FPaintLayers[l].Dirty = true;
    }
}

void AddPaintChunkDirtyFlags(THtmlViewerViewportState& AState, int32_t AChunk, THtmlDocumentDirtyFlags AFlags)
{
    EnsureSceneDirtyFlags(AState);
    if (!ValidIndex(AState.FPaintChunks, AChunk) || AFlags == 0)
        return;
    AState.FDirtyPaintChunkFlags[AChunk] |= AFlags;
    size_t guard = AState.FStackingContexts.size();
    // The climb starts at the chunk's own context, which is marked along with its ancestors.
    for (int32_t c = AState.FPaintChunks[AChunk].ContextIndex; ValidIndex(AState.FStackingContexts, c) && guard-- > 0;
         c = AState.FStackingContexts[c].ParentIndex)
        AState.FDirtyContextFlags[c] |= AFlags;
    // Several layers may name the same chunk, so the search does not stop at the first. Each one
    // found also marks its parent layers.
    for (int32_t l = 0; l < static_cast<int32_t>(AState.FPaintLayers.size()); ++l) {
        if (AState.FPaintLayers[l].ChunkIndex == AChunk)
            AddPaintLayerDirtyFlags(AState, l, AFlags);
    }
}

int32_t FindPaintChunkOfLayoutObject(const THtmlViewerViewportState& AState, int32_t AObject)
{
    if (!ValidIndex(AState.FLayoutObjects, AObject))
        return -1;
    // An object is looked up by its root fragment alone. The first chunk that lists this fragment
    // wins, and -1 means that no chunk does.
    const int32_t root = AState.FLayoutObjects[AObject].RootFragmentIndex;
    for (int32_t c = 0; c < static_cast<int32_t>(AState.FPaintChunks.size()); ++c) {
        for (int32_t f : AState.FPaintChunks[c].FragmentIndexes) {
            if (f == root)
                return c;
        }
    }
    return -1;
}

void PropagateFragmentDirtyFlags(THtmlViewerViewportState& AState)
{
    // Both calls come first because the loop runs over the fragment sets and the steps inside it
    // write the other five arrays.
    EnsureFragmentDirtyFlags(AState);
    EnsureSceneDirtyFlags(AState);
    for (int32_t f = 0; f < static_cast<int32_t>(AState.FDirtyFragmentFlags.size()); ++f) {
        // The fragment's set is read, not cleared, so HasDirtyFragment still gives the same answer
        // after propagation.
        const THtmlDocumentDirtyFlags flags = AState.FDirtyFragmentFlags[f];
        if (flags == 0)
            continue;
        const int32_t node = FragmentTreeNodeOf(AState, f);
        if (ValidIndex(AState.FFragmentTreeNodes, node))
            AddTreeNodeDirtyFlags(AState, node, flags);
        const int32_t object = FragmentLayoutObjectOf(AState, f);
        if (ValidIndex(AState.FLayoutObjects, object)) {
            AddLayoutObjectDirtyFlags(AState, object, flags);
            // An object whose root fragment is in no chunk passes its flags to its parent objects
            // only; no context or layer is marked for it.
            const int32_t chunk = FindPaintChunkOfLayoutObject(AState, object);
            if (chunk >= 0)
                AddPaintChunkDirtyFlags(AState, chunk, flags);
        }
    }
}

void ResetDocumentLifecycle(THtmlViewerViewportState& AState)
{
    AState.FDocumentLifecyclePhase = hdlpIdle;
    AState.FDocumentDirtyFlags = 0;
    AState.FDocumentPreloadsQueued = false;
    // With no hints there is nothing to wait for, so preloading counts as complete at once. The
    // hints themselves are kept.
    AState.FDocumentPreloadsCompleted = AState.FDocumentPreloadHints.empty();
    // Fitting before clearing leaves the arrays as long as the present element arrays, even if the
    // scene was rebuilt since the last call.
    EnsureFragmentDirtyFlags(AState);
    ClearFragmentDirtyFlags(AState);
    EnsureSceneDirtyFlags(AState);
    ClearSceneDirtyFlags(AState);
    // The cleared flags no longer ask for any painting, so the layers are marked directly to have
    // their bitmaps painted anew.
    for (THtmlPaintLayer& layer : AState.FPaintLayers)
        layer.Dirty = true;
}

void SetDocumentPreloadHints(THtmlViewerViewportState& AState, const std::vector<THtmlBrowserPreloadHint>& AHints)
{
    AState.FDocumentPreloadHints = AHints;
    // A new list starts over: whatever was queued or completed for the old hints no longer counts.
    AState.FDocumentPreloadsQueued = false;
    AState.FDocumentPreloadsCompleted = AHints.empty();
}

nlohmann::ordered_json DirtyFlagsToJson(const std::vector<THtmlDocumentDirtyFlags>& AFlags)
{
    // Starting from an explicit array makes the result [] rather than null when no set has flags.
    // The sets {0, 8, 0} give one entry, with index 1.
    nlohmann::ordered_json result = nlohmann::ordered_json::array();
    for (size_t i = 0; i < AFlags.size(); ++i) {
        if (AFlags[i] == 0)
            continue;
        nlohmann::ordered_json entry;
        entry["fragmentIndex"] = static_cast<int64_t>(i);
        entry["flags"] = DirtyFlagsToText(AFlags[i]);
        result.push_back(std::move(entry));
    }
    return result;
}

}
