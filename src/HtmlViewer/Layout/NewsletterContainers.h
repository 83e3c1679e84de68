#pragma once

// Whether a newsletter wrapper (a table, cell or div with a background, a border,
// padding, a width or a template tool's marker classes) becomes one container block
// whose content is laid out later as nested HTML inside the wrapper's box, or is
// flattened so that the walk goes on into its children. Content that reads better flat
// (flowing text, data tables, media grids, big marketing trees) is declined; every
// measurement uses the capped counters, so a decision costs the same on any mail size.
// (TryAppendContainerBlock and IsFlowTextContent are declared with the walk's rules.)

#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;
class THtmlCssStylesheet;

bool CreatesStackingContext(const THtmlResolvedStyle& AStyle);
// The highest z-index of a positioned descendant not enclosed by a stacking context
// below the node; at least 0.
int32_t ComputeEscapingPositiveZIndex(const THtmlNode* ANode, const THtmlResolvedStyle& AStyle,
    THtmlCssStylesheet* AStylesheet);
// Decisions about such a node reach the trace.
bool IsTracedContainerCandidate(const THtmlNode* ANode);
// As many closing as opening anchor tags in the fragment.
bool HasBalancedAnchors(std::string_view AHtml);
// The nearest self-or-ancestor single-column table with styled rows or a framed
// article column; none when there is none.
const THtmlNode* FindStyledWrapperTable(const THtmlNode* ANode);
// A td or th that is the only cell of its tr.
bool IsSoleCellOfRow(const THtmlNode* ANode);

}
