#pragma once

// The item builders of scene building: one paint item per layout block (text, rule,
// image, button, container) or per run of table-row blocks, laid out in the box that
// scene building chose, with the flow bottom the block occupies.

#include "HtmlViewer/Layout/LayoutModel.h"
#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Viewport/SceneServices.h"

namespace HtmlViewer {

bool TryBuildBlockPaintItem(const THtmlLayoutBlock& ABlock, float AY, float AX, float AW, bool ARoot,
    THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel, int32_t AIndex, THtmlPaintItem& AItem,
    float& AFlowBottom);
bool TryBuildTableGroupPaintItem(const THtmlLayoutBlocks& ABlocks, int32_t AIndex, float AY, float AX, float AW,
    float AWidth, THtmlTableGroupMetricsMap* AMetrics, THtmlViewerViewport* AViewport, const THtmlLayoutKernel& AKernel,
    THtmlPaintItem& AItem, float& AFlowBottom, int32_t& ALastIndex);
THtmlPaintItem BuildTextPaintItemForBlock(const THtmlLayoutBlock& ABlock, float AX, float AY, float AW,
    const THtmlTextFlowExclusions& AExclusions);

bool TryGetClipPathInsetRect(const TRectF& ARect, bool AHasInset, float ATop, float ARight, float ABottom, float ALeft,
    bool ATopIsPercent, bool ARightIsPercent, bool ABottomIsPercent, bool ALeftIsPercent, TRectF& AClipRect);

// The text layout core with the viewer's metrics; the Ex form stops at AMaxHeight and
// fills the item's break token when the text is cut.
std::vector<THtmlTextLayoutToken> LayoutTextTokensForViewer(const std::vector<THtmlParagraph>& AParagraphs,
    const TRectF& AContentRect, float AFontSize, const std::string& AFontFamily, TAlphaColor AFontColor,
    THtmlTextAlign AAlign, float ATextIndent, const THtmlTextFlowExclusions& AExclusions, float ALineHeight,
    float& ATextHeight, THtmlDocumentMode ADocumentMode = hdmNoQuirks);
std::vector<THtmlTextLayoutToken> LayoutTextParagraphsWithViewerMetrics(const std::vector<THtmlParagraph>& AParagraphs,
    const TRectF& AContentRect, float AFontSize, const std::string& AFontFamily, TAlphaColor AFontColor,
    THtmlTextAlign AAlign, float ATextIndent, const THtmlTextFlowExclusions& AExclusions, float ALineHeight,
    float AMaxHeight, float& ATextHeight, THtmlPaintItem& AItem, THtmlDocumentMode ADocumentMode = hdmNoQuirks);

}
