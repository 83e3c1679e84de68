#pragma once

// The cascade: an element's resolved style from its parent's style and the document's
// style sheet. Order, weakest first: inherited values and user-agent defaults,
// presentational attributes, style-sheet rules by specificity and source order, the
// style attribute, "!important" rule declarations, "!important" style-attribute
// declarations.

#include <memory>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

THtmlResolvedStyle ResolveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet);

// The resolved styles of a whole tree, built once so that later calls are lookups.
class THtmlComputedStyleMap {
public:
    void Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle, THtmlCssStylesheet* AStylesheet);
    bool TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, THtmlResolvedStyle& AStyle) const;
    // The stored style of ANode, or nullptr; valid while the map is unchanged.
    const THtmlResolvedStyle* Find(const THtmlNode* ANode) const;
    // The number of distinct stored styles (nodes with equal styles share one).
    size_t Count() const { return FStyles.size(); }

private:
    // The styles in one block reserved for the whole tree (a style is over a kilobyte:
    // one allocation per node made the allocator's work grow with the tree), found
    // through a small index; equal styles of neighbouring nodes are stored once.
    std::vector<THtmlResolvedStyle> FStyles;
    std::unordered_map<const THtmlNode*, uint32_t> FIndex;
    // By node id from FFirstNodeId, when the tree's ids are dense: the node (to tell a
    // node of another tree with the same id) and its stored style.
    uint64_t FFirstNodeId = 0;
    std::vector<const THtmlNode*> FDenseNodes;
    std::vector<uint32_t> FDenseStyles;
};

// The calling thread's active map (not owned), consulted by ResolveElementStyle.
void SetActiveComputedStyleMap(const THtmlComputedStyleMap* AMap);

// Trace classes: elements whose class attribute names one of the template classes
// that style traces follow.
bool IsCssTraceClass(std::string_view AClassLower);

}
