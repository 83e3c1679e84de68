#pragma once

// Where a bitmap lands in a box, as CSS places it: background images (background-size,
// -position, -repeat) and replaced images (object-fit, object-position); drawing a
// background clipped and tiled; the soft shadow under boxes that have one.

#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Text/Canvas.h"

namespace HtmlViewer {

struct THtmlBitmapPosition {
    THtmlBackgroundPositionKind PositionX = mbpAuto;
    THtmlBackgroundPositionKind PositionY = mbpAuto;
    bool HasXPercent = false;
    bool HasYPercent = false;
    bool HasXPx = false;
    bool HasYPx = false;
    float XPercent = 0;
    float YPercent = 0;
    float XPx = 0;
    float YPx = 0;
};

TRectF FitBitmapRect(float ANaturalWidth, float ANaturalHeight, const TRectF& ABox, THtmlBackgroundSizeKind ASizeKind,
    bool AHasWidthPercent, bool AHasHeightPercent, float AWidthPercent, float AHeightPercent, float AWidthPx,
    float AHeightPx, const THtmlBitmapPosition& APosition);
float ResolveObjectPositionAxis(float AStart, float ABoxLength, float ALength, THtmlBackgroundPositionKind AKind,
    bool AHasPercent, bool AHasPx, float APercent, float APx);
TRectF PlaceObjectRect(const TRectF& ABox, float AWidth, float AHeight, const THtmlBitmapPosition& APosition);
TRectF ComputeObjectFitRect(float ANaturalWidth, float ANaturalHeight, const TRectF& ABox, float ASpecifiedWidth,
    float ASpecifiedHeight, THtmlObjectFitKind AFit, const THtmlBitmapPosition& APosition);
void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClipRect,
    const TRectF& ATileRect, THtmlBackgroundRepeatKind ARepeat);
void DrawSoftShadow(IHtmlCanvas& ACanvas, const TRectF& ARect, float ARadius);

}
