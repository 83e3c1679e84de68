#pragma once

// The paint layer tree: the stacking contexts and their paint chunks as an ordered tree
// of layers, each cached as a bitmap and composited with its opacity, transform, clip,
// rounded corners and filters relative to its parent. Group layers exist only for
// contexts that need isolation, so a plain document is a flat list of chunk layers; the
// top-level layers in array order are the document's paint order.

#include "HtmlViewer/Viewport/ViewportState.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <vector>

namespace HtmlViewer {

// Rebuilds the whole scene model (fragments, objects, chunks, contexts) and the layers
// from the state's items; AStructuralFragment is handed to BuildLayoutFragments.
void BuildPaintLayers(THtmlViewerViewportState& AState, bool AStructuralFragment);
// The scene model of a scene (its items, kernel and blocks, for an editable viewer or not)
// as the viewport's pre-paint would build it, in a state of its own: on any thread, for a
// viewport to take with AdoptPreparedSceneModel.
std::unique_ptr<THtmlViewerViewportState> BuildPreparedSceneModel(const std::vector<THtmlPaintItem>& AItems,
    const THtmlLayoutKernel& AKernel, const THtmlLayoutBlockArray& ABlocks, bool AEditable);
// Takes the state's prepared scene model when it was built for the scene shown (its key,
// item count and editability) in place of a BuildPaintLayers of that scene; the old scene
// model goes to the releasing thread. False, and the prepared model dropped, otherwise.
// (The scene build of that key takes the model's items and kernel instead of copying the
// cached scene's.)
bool AdoptPreparedSceneModel(THtmlViewerViewportState& AState);
// The visual bounds of the viewer's item AOldIndex, now AItem (moved out of the item list
// by an edit), after AItem moved by (ADx, ADy): for an item that did not move and still has
// the box and tokens it had at the last paint-layer build, those of that build; otherwise
// TranslatePaintItemWithVisualBounds's, which moves the item and walks its tokens.
TRectF KeptItemVisualBounds(const THtmlViewerViewportState& AState, int32_t AOldIndex, THtmlPaintItem& AItem,
    float ADx, float ADy);
bool ContextNeedsGroupLayer(const THtmlViewerViewportState& AState, int32_t AContext);
// Re-derives one layer's bounds, property nodes, relative values and clip.
void RecomputePaintLayerGeometry(THtmlViewerViewportState& AState, int32_t ALayer);
void InvalidatePaintLayers(THtmlViewerViewportState& AState);
void InvalidatePaintLayerChain(THtmlViewerViewportState& AState, int32_t ALayer);
// Marks the layers whose items use one of the keys, and their fragments: layout and
// paint flags when the key can change the layout, paint flags when it only repaints.
void InvalidatePaintLayersForImageKeys(THtmlViewerViewportState& AState, const std::vector<std::string>& AKeys);

nlohmann::ordered_json PaintLayersToJson(const std::vector<THtmlPaintLayer>& ALayers);

}
