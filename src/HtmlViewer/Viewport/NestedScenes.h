#pragma once

// Scenes of nested HTML (the content of containers and cells), laid out on their own
// and cached process-wide by scene key: at most 4096 entries and a total cost of
// 100663296, least recently used out first. A request map finds the scene of a raw HTML
// text before it is prepared. Nesting deeper than 40 builds lays out the plain fallback
// document; a build that would recurse into itself gives an empty scene.

#include "HtmlViewer/Parser/DocumentMode.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <cstdint>
#include <string>

namespace HtmlViewer {

inline constexpr size_t MaxNestedSceneEntries = 4096;
inline constexpr int64_t MaxNestedSceneCost = 100663296;
inline constexpr int32_t MaxNestedSceneDepth = 40;

int32_t NestedSceneCost(const THtmlSceneCacheEntry& AEntry, size_t AHtmlLength);
size_t NestedSceneCacheCount();
int64_t NestedSceneCacheTotalCost();
// The HTML without the style elements that carry data-htmlviewer-embedded-styles="1".
std::string StripEmbeddedStyleElements(const std::string& AHtml);
void ComputeCollapsibleMargins(const THtmlLayoutBlocks& ABlocks, THtmlSceneCacheEntry& AEntry);
// AHtml with every table nested more than ALevels tables deep replaced by a div of the
// plain text the fallback document shows for it; false (and ACut empty) when no table is
// nested that deep. One scan over the tags.
bool CutTablesNestedDeeperThan(const std::string& AHtml, int32_t ALevels, std::string& ACut);
// The text a nested scene at ADepth lays out for AHtml, and in AWidth the width it lays
// it out at: without the embedded styles when AStylesInContext (they are in force
// through the build context), with the tables nested past the depth limit cut to their
// text, and a long text at least 40 px wide.
std::string NestedSceneLayoutText(
    const std::string& AHtml, bool AStylesInContext, int32_t ADepth, float& AWidth, THtmlDocumentMode ADocumentMode);

}
