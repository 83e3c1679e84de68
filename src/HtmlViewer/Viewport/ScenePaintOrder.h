#pragma once

// Paint order of a scene's items, the real content bottom of an item list, and the
// warm-up that builds a prepared document's scene on a worker thread ahead of display.

#include "HtmlViewer/Resources/PreloadHints.h"
#include "HtmlViewer/Scene/TablePaintModel.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <functional>
#include <string>
#include <vector>

namespace HtmlViewer {

// Stable merge sort of the items by (layer, z-index, paint order); table items get their
// cell paint order (the table paint model's z-order rules, which it shares).
void SortItemsIntoPaintOrder(std::vector<THtmlPaintItem>& AItems);
// Whether the sort would leave the items' order as it is.
bool ItemsInPaintOrder(const std::vector<THtmlPaintItem>& AItems);
float ExtendContentHeightToItems(float AHeight, const std::vector<THtmlPaintItem>& AItems, THtmlViewerViewport* AViewport,
    float ABottomMargin);
// The document width AWidth, or the right edge of the widest item where one reaches
// further (positioned items that are placed off to the side do not count).
float SceneContentWidth(const std::vector<THtmlPaintItem>& AItems, float AWidth);
// Builds and caches the scene of a document; true when the cache holds a scene for this
// document, width and image state afterwards. Runs on a worker thread. AOnBuilt, when
// given, sees a scene this call built, with its cache key, before the cache has it.
// ABlocksLayoutWidth: the width ABlocks were laid out at from AHtml alone, 0 when not
// known (THtmlSceneCacheEntry::BlocksLayoutWidth).
using THtmlWarmedSceneVisitor = std::function<void(const std::string& AKey, const THtmlSceneCacheEntry& AEntry)>;
bool WarmSceneCache(const std::string& AHtml, const THtmlLayoutBlocks& ABlocks,
    const std::vector<THtmlBrowserPreloadHint>& AHints, float AWidth, bool ARemoteImages,
    const THtmlSceneCancelQuery& ACancel = {}, const THtmlWarmedSceneVisitor& AOnBuilt = {},
    float ABlocksLayoutWidth = 0);

}
