#pragma once

// The viewer's image sizing rule: the rendered size of an image from its size hints,
// its natural size (from the bitmap, the size recorded for the bitmap, or the size
// recorded for its key) and the width available to it.

#include "HtmlViewer/Layout/TableCellFlow.h"
#include "HtmlViewer/Layout/TableRowHeights.h"
#include "HtmlViewer/Text/Canvas.h"

#include <string_view>
#include <vector>

namespace HtmlViewer {

void ComputeFittedImageSize(float ANaturalWidth, float ANaturalHeight, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
void ComputeRenderedImageSizeForBitmap(const THtmlBitmap& ABitmap, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
void ComputeRenderedImageSize(std::string_view AImageKey, const THtmlBitmap& ABitmap, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
float ComputeRenderedImageHeightForKey(std::string_view AImageKey, const THtmlBitmap& ABitmap, float AKnownWidth,
    float AKnownHeight, float AContentWidth, bool AConstrainToContent);

// The row heights of one table: with the viewer's bitmaps, a cell whose image is in the
// shared cache is measured with that bitmap (under a measure key of its own, so that a
// height measured before the image arrived is not reused after it); without, every cell
// is measured from its content estimate.
void MeasureTableRowHeights(IHtmlTableCellFlowContext& AContext, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments);
void MeasureTableRowHeightsWithoutViewer(IHtmlTableCellFlowContext& AContext, const std::vector<THtmlLayoutBlock>& ARows,
    const std::vector<float>& AColumnWidths, float ACellSpacing, std::vector<float>& AHeights,
    std::vector<THtmlPaintTableRowSpanAdjustment>& AAdjustments);

}
