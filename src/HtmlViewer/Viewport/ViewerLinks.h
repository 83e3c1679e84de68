#pragma once

// Walks over a scene's paint items that also look inside the nested HTML of containers
// and table cells: the scene probes (what a reader sees: text runs and images with their
// links), the first link of a document, and the top of the content painted for a set of
// source node ids. Every rectangle they report is in the coordinates of the top-level
// scene; none of them walks deeper than MaxSceneQueryDepth nested documents.

#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Scene/SceneProbes.h"
#include "HtmlViewer/Viewport/ViewerEvents.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace HtmlViewer {

class THtmlViewerViewport;

inline constexpr int MaxSceneQueryDepth = 40;

// Pointer shapes of the hover feedback, numbered as the platform's cursor identifiers.
enum THtmlCursor : int8_t {
    crDefault = 0,
    crIBeam = -4,
    crSizeNESW = -6,
    crSizeNS = -7,
    crSizeNWSE = -8,
    crSizeWE = -9,
    crHandPoint = -21,
    crSizeAll = -22,
};
THtmlCursor ResizeHandleCursor(THtmlImageResizeHandle AHandle);

void CollectSceneProbes(THtmlViewerViewport& AViewport, const std::vector<THtmlPaintItem>& AItems, TPointF AOffset,
    THtmlSceneProbes& ATextProbes, THtmlSceneProbes& AImageProbes, int ADepth);
bool TryGetFirstLinkInItems(THtmlViewerViewport& AViewport, const std::vector<THtmlPaintItem>& AItems,
    TPointF AOffset, std::string& AHref, uint64_t& ASourceNodeId, TPointF& APoint, int ADepth = 0);
bool TryGetTopOfNodesInItems(THtmlViewerViewport& AViewport, const std::unordered_set<uint64_t>& ANodeIds,
    const std::vector<THtmlPaintItem>& AItems, TPointF AOffset, float& ATop, int ADepth = 0);

// The activation of a link of the document AHtml: the trimmed href, and the download
// attribute of its anchor (the nearest "a" with that href from the source node upwards,
// else the only such anchor in the document). False for a blank href or no anchor.
bool TryBuildLinkActivation(const std::string& AHtml, const std::string& AHref, uint64_t ASourceNodeId,
    THtmlViewerLinkActivation& ALink);

}
