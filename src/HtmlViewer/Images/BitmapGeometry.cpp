/*
 * Computes the rectangle a bitmap takes inside a CSS box and draws backgrounds and shadows through
 * a canvas. ComputeObjectFitRect borrows FitBitmapRect for contain and cover, and sends natural or
 * specified sizes to PlaceObjectRect, which resolves one axis at a time. The resulting rectangle
 * may reach outside the box, so a caller that paints it has to clip, as
 * DrawBackgroundBitmapClipped does with the clip it is given. No state is kept between calls.
 */
#include "HtmlViewer/Images/BitmapGeometry.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

// One axis of a background position (CSS Backgrounds 3 §3.6).
float BackgroundAxis(float AStart, float AEnd, float ALength, THtmlBackgroundPositionKind AKind,
    THtmlBackgroundPositionKind AFarKind, bool AHasPercent, float APercent, bool AHasPx, float APx)
{
    // The free space, box less ALength, is negative when the bitmap is larger than the box, and
    // the percentage then moves it outwards: box 100, length 140, 50% gives an offset of -20. A
    // percentage wins over both the keyword and the pixel offset.
    const float box = AEnd - AStart;
    if (AHasPercent)
        return AStart + (box - ALength) * APercent / 100;
    if (AHasPx) {
        if (AKind == mbpCenter)
            return AStart + (box - ALength) / 2 + APx;
        // From the far edge the offset counts inwards: AEnd 200, length 50 and 10 px give 140.
        if (AKind == AFarKind)
            return AEnd - ALength - APx;
        return AStart + APx;
    }
    if (AKind == mbpCenter)
        return AStart + (box - ALength) / 2;
    if (AKind == AFarKind)
        return AEnd - ALength;
    return AStart;
}

}

TRectF FitBitmapRect(float ANaturalWidth, float ANaturalHeight, const TRectF& ABox, THtmlBackgroundSizeKind ASizeKind,
    bool AHasWidthPercent, bool AHasHeightPercent, float AWidthPercent, float AHeightPercent, float AWidthPx,
    float AHeightPx, const THtmlBitmapPosition& APosition)
{
    // 1.
    if (!(ANaturalWidth > 0) || !(ANaturalHeight > 0))
        return ABox;
    // 2. Scale.
    double scale = 1;
    // A 100 x 100 bitmap in a 200 x 100 box has ratios 2 and 1: cover takes 2 and overflows to 200
    // x 200, contain takes 1 and leaves 100 free across.
    const double sx = ABox.Width() / static_cast<double>(ANaturalWidth);
    const double sy = ABox.Height() / static_cast<double>(ANaturalHeight);
    if (ASizeKind == mbsCover)
        scale = std::max(sx, sy);
    else if (ASizeKind == mbsContain)
        scale = std::min(sx, sy);
    // An empty box yields a scale of 0; falling back to 1 keeps the natural size instead of an
    // empty rectangle.
    if (!(scale > 0))
        scale = 1;
    // 3-4. Explicit sizes.
    double width = AHasWidthPercent ? std::max(0.0, ABox.Width() * AWidthPercent / 100.0) : (AWidthPx > 0 ? AWidthPx : 0);
    double height
        = AHasHeightPercent ? std::max(0.0, ABox.Height() * AHeightPercent / 100.0) : (AHeightPx > 0 ? AHeightPx : 0);
    // Zero means "not given", also for a percentage that works out as 0. One known side sets the
    // other by the natural ratio: 200 x 100 with width 50 becomes 50 x 25. The cover or contain
    // scale counts only when both sides are missing.
    if (width == 0 || height == 0) {
        if (width > 0)
            height = width * ANaturalHeight / ANaturalWidth;
        else if (height > 0)
            width = height * ANaturalWidth / ANaturalHeight;
        else {
            width = ANaturalWidth * scale;
            height = ANaturalHeight * scale;
        }
    }
    // 5-6. Position.
    const float x = BackgroundAxis(ABox.Left, ABox.Right, static_cast<float>(width), APosition.PositionX, mbpRight,
        APosition.HasXPercent, APosition.XPercent, APosition.HasXPx, APosition.XPx);
    const float y = BackgroundAxis(ABox.Top, ABox.Bottom, static_cast<float>(height), APosition.PositionY, mbpBottom,
        APosition.HasYPercent, APosition.YPercent, APosition.HasYPx, APosition.YPx);
    return { x, y, x + static_cast<float>(width), y + static_cast<float>(height) };
}

float ResolveObjectPositionAxis(float AStart, float ABoxLength, float ALength, THtmlBackgroundPositionKind AKind,
    bool AHasPercent, bool AHasPx, float APercent, float APx)
{
    // Same order of precedence as BackgroundAxis, but right and bottom are both accepted on either
    // axis, so the caller need not say which keyword is the far one.
    if (AHasPercent)
        return AStart + (ABoxLength - ALength) * APercent / 100;
    if (AKind == mbpCenter)
        return AStart + (ABoxLength - ALength) / 2 + (AHasPx ? APx : 0);
    if (AKind == mbpRight || AKind == mbpBottom)
        return AStart + ABoxLength - ALength - (AHasPx ? APx : 0);
    return AStart + (AHasPx ? APx : 0);
}

TRectF PlaceObjectRect(const TRectF& ABox, float AWidth, float AHeight, const THtmlBitmapPosition& APosition)
{
    const float x = ResolveObjectPositionAxis(ABox.Left, ABox.Width(), AWidth, APosition.PositionX, APosition.HasXPercent,
        APosition.HasXPx, APosition.XPercent, APosition.XPx);
    const float y = ResolveObjectPositionAxis(ABox.Top, ABox.Height(), AHeight, APosition.PositionY, APosition.HasYPercent,
        APosition.HasYPx, APosition.YPercent, APosition.YPx);
    return { x, y, x + AWidth, y + AHeight };
}

TRectF ComputeObjectFitRect(float ANaturalWidth, float ANaturalHeight, const TRectF& ABox, float ASpecifiedWidth,
    float ASpecifiedHeight, THtmlObjectFitKind AFit, const THtmlBitmapPosition& APosition)
{
    if (!(ANaturalWidth > 0) || !(ANaturalHeight > 0))
        return ABox;
    // The completed size serves only none and scale-down; contain and cover start again from the
    // natural size.
    double width = ASpecifiedWidth;
    double height = ASpecifiedHeight;
    if (width > 0 && !(height > 0))
        height = width * ANaturalHeight / ANaturalWidth;
    else if (height > 0 && !(width > 0))
        width = height * ANaturalWidth / ANaturalHeight;
    else if (!(width > 0) && !(height > 0)) {
        width = ANaturalWidth;
        height = ANaturalHeight;
    }
    const auto fitted = [&](THtmlBackgroundSizeKind AKind) {
        return FitBitmapRect(ANaturalWidth, ANaturalHeight, ABox, AKind, false, false, 0, 0, 0, 0, APosition);
    };
    switch (AFit) {
    case mofContain:
        return fitted(mbsContain);
    case mofCover:
        return fitted(mbsCover);
    case mofNone:
        return PlaceObjectRect(ABox, static_cast<float>(width), static_cast<float>(height), APosition);
    case mofScaleDown:
        // The 0.01 keeps rounding in the box size from shrinking a bitmap that fits exactly.
        if (ABox.Width() + 0.01 >= width && ABox.Height() + 0.01 >= height)
            return PlaceObjectRect(ABox, static_cast<float>(width), static_cast<float>(height), APosition);
        return fitted(mbsContain);
    // Fill stretches to the box and ignores the position.
    case mofFill:
        break;
    }
    return ABox;
}

void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClipRect,
    const TRectF& ATileRect, THtmlBackgroundRepeatKind ARepeat)
{
    // The loops below advance by these sizes, so a zero tile would never reach the clip's end. The
    // negated comparison also turns away NaN.
    const float tileWidth = ATileRect.Width();
    const float tileHeight = ATileRect.Height();
    if (ABitmap.IsNull() || !(tileWidth > 0) || !(tileHeight > 0))
        return;
    // Paired with RestoreState at the end, so that the clip does not stay in force for the
    // caller's later drawing.
    ACanvas.SaveState();
    ACanvas.IntersectClipRect(AClipRect);
    const TRectF source { 0, 0, static_cast<float>(ABitmap.Width()), static_cast<float>(ABitmap.Height()) };
    const auto tile = [&](float AX, float AY) {
        ACanvas.DrawBitmap(ABitmap, source, { AX, AY, AX + tileWidth, AY + tileHeight }, 1, true);
    };
    // The first tile position at or before the clip's start, in whole tiles.
    const auto start = [](float AFrom, float ALength, float AClipStart) {
        // A tile at 25 of length 10 with the clip at 0 moves back by ceil(2.5) = 3 tiles to -5,
        // which keeps the pattern's phase. A tile already before the clip stays where it is.
        if (AFrom > AClipStart)
            AFrom -= std::ceil((AFrom - AClipStart) / ALength) * ALength;
        return AFrom;
    };
    switch (ARepeat) {
    case mbrNoRepeat:
        tile(ATileRect.Left, ATileRect.Top);
        break;
    case mbrRepeatX:
        for (float x = start(ATileRect.Left, tileWidth, AClipRect.Left); x < AClipRect.Right; x += tileWidth)
            tile(x, ATileRect.Top);
        break;
    case mbrRepeatY:
        for (float y = start(ATileRect.Top, tileHeight, AClipRect.Top); y < AClipRect.Bottom; y += tileHeight)
            tile(ATileRect.Left, y);
        break;
    case mbrRepeat:
        for (float y = start(ATileRect.Top, tileHeight, AClipRect.Top); y < AClipRect.Bottom; y += tileHeight)
            for (float x = start(ATileRect.Left, tileWidth, AClipRect.Left); x < AClipRect.Right; x += tileWidth)
                tile(x, y);
        break;
    }
    ACanvas.RestoreState();
}

void DrawSoftShadow(IHtmlCanvas& ACanvas, const TRectF& ARect, float ARadius)
{
    // Same size as the box but moved 1 right and 2 down, so a box painted over it leaves a thin
    // edge showing at the right and bottom.
    ACanvas.FillRect({ ARect.Left + 1, ARect.Top + 2, ARect.Right + 1, ARect.Bottom + 2 }, ARadius, 0x16000000, 1);
}

}
