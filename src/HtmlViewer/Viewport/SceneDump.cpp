/*
 * Gathers what a viewport has built for its document into one ordered JSON object, and writes the
 * viewer's start-up trace lines. The dump is not a passive read: it first applies the pending
 * image layout, then measures the height and collects the probes, and only then copies the arrays
 * out, so that all members describe the same scene. Further down it also has owed resume
 * signatures filled into the layout fragments. The trace part is separate and shares no state with
 * the dump; a constant at the end of the file triggers it during static initialisation.
 */
#include "HtmlViewer/Viewport/SceneDump.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Scene/LayoutKernelJson.h"
#include "HtmlViewer/Scene/SceneJson.h"
#include "HtmlViewer/Scene/SceneModelJson.h"
#include "HtmlViewer/Viewport/DirtyTracking.h"
#include "HtmlViewer/Viewport/ItemClassification.h"
#include "HtmlViewer/Viewport/PaintLayers.h"
#include "HtmlViewer/Viewport/SceneItemsDump.h"
#include "HtmlViewer/Viewport/SceneModel.h"
#include "HtmlViewer/Viewport/ScenePaintOrder.h"
#include "HtmlViewer/Viewport/ViewerCanvas.h"
#include "HtmlViewer/Viewport/ViewerLinks.h"
#include "HtmlViewer/Viewport/ViewerViewport.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace HtmlViewer {

using TJson = nlohmann::ordered_json;

namespace {

TJson Round(double AValue, int ADecimals) { return RoundedJsonNumber(AValue, ADecimals); }

// Counts the entries with at least one flag set, not the flags themselves: the values 0, 3, 4 give
// 2.
int32_t CountDirty(const std::vector<THtmlDocumentDirtyFlags>& AFlags)
{
    return static_cast<int32_t>(std::count_if(AFlags.begin(), AFlags.end(), [](auto AValue) { return AValue != 0; }));
}

}

TJson BuildSceneDumpJson(THtmlViewerViewport& AViewport)
{
    THtmlViewerViewport& v = AViewport;
    // 1. Images that arrived since the last build are laid out first (at once when
    // capturing, otherwise on the warm-up thread while the dump shows the current scene).
    v.ApplyPendingImageLayoutRefresh();
    // 2. Content height: the canvas (or scroll content), extended to the items' bottom.
    float height = v.Canvas() ? static_cast<float>(v.Canvas()->height())
                              : (v.widget() ? static_cast<float>(v.widget()->height()) : 0.0f);
    // Has to follow the image refresh, which can change the items. Without a canvas the height
    // starts from the scroll content, and without either from 0, so the items alone can still
    // extend it.
    height = ExtendContentHeightToItems(height, v.FItems, &v, 8);
    // 3. Probes.
    THtmlSceneProbes textProbes;
    THtmlSceneProbes imageProbes;
    // One call fills both lists, from the same items that are written out below.
    CollectSceneProbes(v, v.FItems, { 0, 0 }, textProbes, imageProbes, 0);

    // An ordered_json keeps its members in the order of their first assignment, so the order of
    // the statements below is the order in the output. Moving one changes the text of the dump
    // even when no value differs.
    TJson dump;
    dump["sceneVersion"] = SceneDumpVersion;
    dump["htmlLength"] = TextUnitLength(v.FHtml);
    dump["blockCount"] = v.FBlocks.size();
    dump["availableWidth"] = Round(v.GetDocumentViewportWidth(), 2);
    dump["contentHeight"] = Round(height, 2);
    dump["documentBackgroundColor"] = ColorToHexString(v.FDocumentBackgroundColor);
    dump["allowRemoteImages"] = v.FAllowRemoteImages;
    dump["lifecyclePhase"] = LifecyclePhaseName(v.FDocumentLifecyclePhase);
    dump["dirtyFlags"] = DirtyFlagsToText(v.FDocumentDirtyFlags);
    dump["preloadHintCount"] = v.FDocumentPreloadHints.size();
    dump["preloadsQueued"] = v.FDocumentPreloadsQueued;
    dump["preloadsCompleted"] = v.FDocumentPreloadsCompleted;
    dump["paintLayerCount"] = v.FPaintLayers.size();
    dump["paintChunkCount"] = v.FPaintChunks.size();
    dump["layoutKernelConstraintSpaceCount"] = v.FLayoutKernel.ConstraintSpaces.size();
    dump["layoutKernelFragmentCount"] = v.FLayoutKernel.Fragments.size();
    dump["layoutFragmentCount"] = v.FLayoutFragments.size();
    dump["layoutObjectCount"] = v.FLayoutObjects.size();
    dump["fragmentTreeNodeCount"] = v.FFragmentTreeNodes.size();
    dump["dirtyFragmentCount"] = CountDirty(v.FDirtyFragmentFlags);
    dump["dirtyLayoutObjectCount"] = CountDirty(v.FDirtyLayoutObjectFlags);
    dump["dirtyPaintChunkCount"] = CountDirty(v.FDirtyPaintChunkFlags);
    dump["dirtyContextCount"] = CountDirty(v.FDirtyContextFlags);
    dump["dirtyPaintLayerCount"] = CountDirty(v.FDirtyPaintLayerFlags);
    dump["clipNodeCount"] = v.FClipNodes.size();
    dump["effectNodeCount"] = v.FEffectNodes.size();
    dump["itemCount"] = v.FItems.size();
    dump["transformNodeCount"] = v.FTransformNodes.size();
    TJson items = TJson::array();
    // The index passed along is the item's position in FItems, the same number that ItemIndex
    // holds in fragments and layout objects.
    for (size_t i = 0; i < v.FItems.size(); ++i)
        items.push_back(PaintItemToJson(static_cast<int32_t>(i), v.FItems[i]));
    dump["items"] = std::move(items);
    dump["layoutKernelConstraintSpaces"] = NgConstraintSpacesToJson(v.FLayoutKernel.ConstraintSpaces);
    dump["layoutKernelFragments"] = NgFragmentsToJson(v.FLayoutKernel.Fragments);
    dump["layoutKernelBlockToFragment"] = IntegerArrayToJson(v.FLayoutKernel.BlockToFragmentIndexes);
    dump["layoutKernelRootFragmentIndex"] = v.FLayoutKernel.RootFragmentIndex;
    dump["layoutKernelEstimatedContentHeight"] = Round(v.FLayoutKernel.EstimatedContentHeight, 2);
    // After a full build the items' signatures are only marked as pending, and their fragments
    // hold empty ones. They must be filled in before the fragments are written in the next
    // statement, or the dump would show them empty. The call writes into the viewport's own
    // fragments and clears the pending marks, so a second dump of the same scene finds nothing
    // left to do.
    EnsureResumeSignatures(v);
    // A fragment stores where its text comes from (a token, an item or a block) and an index, not
    // the text itself. The two callbacks look it up in the viewport; the token one gives null for
    // a fragment whose source is not a token.
    dump["layoutFragments"] = LayoutFragmentsToJson(
        v.FLayoutFragments, [&](size_t AIndex) { return LayoutFragmentText(v, v.FLayoutFragments[AIndex]); },
        [&](size_t AIndex) { return LayoutFragmentToken(v, v.FLayoutFragments[AIndex]); });
    dump["layoutObjects"] = LayoutObjectsToJson(v.FLayoutObjects);
    dump["fragmentTreeNodes"] = FragmentTreeNodesToJson(v.FFragmentTreeNodes);
    dump["paintChunks"] = PaintChunksToJson(v.FPaintChunks);
    dump["clipNodes"] = ClipPropertyNodesToJson(v.FClipNodes);
    dump["effectNodes"] = EffectPropertyNodesToJson(v.FEffectNodes);
    dump["transformNodes"] = TransformPropertyNodesToJson(v.FTransformNodes);
    dump["paintLayers"] = PaintLayersToJson(v.FPaintLayers);
    dump["dirtyFragments"] = DirtyFlagsToJson(v.FDirtyFragmentFlags);
    dump["stackingContexts"] = StackingContextsToJson(v.FStackingContexts);
    // One less than the length of the list above: three contexts give 2. The size is made signed
    // before the subtraction, so an empty list gives -1, raised to 0, instead of wrapping round to
    // a huge number.
    dump["stackingContextCount"] = std::max<int64_t>(0, static_cast<int64_t>(v.FStackingContexts.size()) - 1);
    dump["textProbeCount"] = textProbes.size();
    dump["imageProbeCount"] = imageProbes.size();
    dump["textProbes"] = SceneProbesToJson(textProbes, false);
    dump["imageProbes"] = SceneProbesToJson(imageProbes, true);
    return dump;
}

// ---------------------------------------------------------------------------------------
// Start-up trace

void WriteUnitBootstrapTrace(const std::string& AEvent)
{
    WriteBootstrapTraceLine("uHtmlViewer", AEvent);
}

void EnsureHtmlViewerUnitInitialized()
{
    // fetch_add returns the value before the addition: the first caller gets 0 and goes on, the
    // next gets 1 and returns. Being atomic, this also holds for callers on several threads,
    // though a later one may return before the first has written its lines.
    static std::atomic<int> counter { 0 };
    if (counter.fetch_add(1) != 0)
        return;
    WriteUnitBootstrapTrace("initialization-start");
    WriteUnitBootstrapTrace("initialization-done");
}

namespace {

// The component's start is traced when the program starts.
const bool UnitInitialized = (EnsureHtmlViewerUnitInitialized(), true);

}

}
