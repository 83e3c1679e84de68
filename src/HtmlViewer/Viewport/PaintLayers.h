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
