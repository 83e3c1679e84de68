#pragma once

// The document walk: visits the parsed mail depth first and decides element by element
// what each becomes (a run of the current paragraph, a block of its own, a container of
// nested HTML, a table row, or nothing). The order in which the rules are asked is fixed
// here; the rules themselves are in WalkRules.h.

#include "HtmlViewer/Layout/LayoutModel.h"

namespace HtmlViewer {

// AHint carries the centring of a table or box from a wrapper down to the element that
// can use it: mtaAuto (none), mtaLeft, mtaCenter or mtaRight.
void BuildLayoutBlocksFromDom(THtmlLayoutBuildContext& AContext, const THtmlNode* ANode,
    const THtmlResolvedStyle& AParentStyle, THtmlTextAlign AHint);

}
