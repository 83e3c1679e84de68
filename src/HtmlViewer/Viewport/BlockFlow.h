#pragma once

// The block-flow context of one scene build: where the flow stands, the bottom margin
// still open for collapsing, and the floats active beside the flow; the operations on
// it (floats, clearance, the free band beside floats), the margin-collapse rules and
// the estimates a block needs before it is placed (height, minimum width).

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Viewport/SceneServices.h"

#include <vector>

namespace HtmlViewer {

struct THtmlBlockFlowContext {
    float TopPos = 0;
    float FloatBandTop = -1;
    float FloatBandBottom = -1;
    std::vector<TRectF> LeftFloatRects;
    std::vector<TRectF> RightFloatRects;
    float PendingBottomMargin = 0;
    bool PreviousCollapsible = false;
};

void ResetBlockFlowContext(THtmlBlockFlowContext& AContext);
void RefreshBlockFlowFloats(THtmlBlockFlowContext& AContext);
void ApplyBlockClearance(THtmlClearKind AClearKind, float& ATopPos, float& AFloatBandTop, float& AFloatBandBottom,
    std::vector<TRectF>& ALeftFloatRects, std::vector<TRectF>& ARightFloatRects);
void AddBlockFlowFloat(THtmlFloatKind AFloatKind, const TRectF& ARect, float& AFloatBandTop, float& AFloatBandBottom,
    std::vector<TRectF>& ALeftFloatRects, std::vector<TRectF>& ARightFloatRects);
THtmlTextFlowExclusions GetBlockFlowExclusions(float AFloatBandTop, const std::vector<TRectF>& ALeftFloatRects,
    const std::vector<TRectF>& ARightFloatRects);
void FindBlockPlacementBesideFloats(float AY, float AWidth, float AHeight, float AMinimumWidth,
    const THtmlTextFlowExclusions& AExclusions, float& ABoxY, float& ABoxX, float& ABoxW);
void RecomputeFloatBand(const std::vector<TRectF>& ALeftFloatRects, const std::vector<TRectF>& ARightFloatRects,
    float& ATop, float& ABottom);
// Sorts a float list by top, then bottom, and drops floats shadowed by an earlier one.
void PruneFloatRects(std::vector<TRectF>& ARects, bool ALeft);

float CollapseAdjoiningMargins(float A, float B);
bool BlockMarginsCanCollapse(const THtmlLayoutBlock& ABlock);
bool IsEmptyMarginCollapseBlock(const THtmlLayoutBlock& ABlock);
bool BlockUsesBoxWidth(const THtmlLayoutBlock& ABlock);
// The nested scene whose leading margin CollapseNestedLeadingMargin takes for ABlock
// (placed in a flow AWidth wide): its HTML and width; false when it takes none.
bool NestedLeadingMarginRequest(const THtmlLayoutBlock& ABlock, float AWidth, THtmlViewerViewport* AViewport,
    std::string& ANested, float& ANestedWidth);
void CollapseNestedLeadingMargin(THtmlLayoutBlock& ABlock, float AWidth, THtmlViewerViewport* AViewport);

float BlockMinimumWidth(const THtmlLayoutBlock& ABlock, float AWidth);
float ResolveBlockMinimumWidth(const THtmlLayoutBlock& ABlock, float AWidth, const THtmlTableGroupMetricsMap* AMetrics,
    const THtmlLayoutKernel& AKernel, int32_t AIndex);
float EstimateBlockHeight(const THtmlLayoutBlock& ABlock, float AWidth, THtmlViewerViewport* AViewport,
    const THtmlTableGroupMetricsMap* AMetrics, const THtmlLayoutKernel& AKernel, int32_t AIndex);

}
