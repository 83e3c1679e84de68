#pragma once

// The scene's text paint item (one entry of its display list) and the two box painting
// routines that text painting shares with the scene: a filled box with an optional
// linear gradient, and box borders per side.

#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/LayoutTokens.h"

#include <string>
#include <vector>

namespace HtmlViewer {

struct THtmlPaintItem {
    TRectF Rect;
    std::string Text;
    std::vector<THtmlTextLayoutToken> TextTokens;
    float FontSize = 0;
    THtmlFontStyles FontStyles = 0;
    std::string FontFamily;
    TAlphaColor FontColor = 0;
    bool StrikeThrough = false;
    TAlphaColor FillColor = 0;
    bool HasLinearGradient = false;
    float LinearGradientAngleDeg = 0;
    std::vector<THtmlLinearGradientStop> LinearGradientStops;
    std::string BackgroundImageKey;
    TAlphaColor StrokeColor = 0;
    float StrokeThickness = 0;
    bool StrokeDashed = false;
    THtmlBorderEdges StrokeEdges = AllBorderEdges;
    THtmlBorderSideWidths StrokeSideWidths {};
    THtmlBorderSideColors StrokeSideColors {};
    float CornerRadius = 0;
    bool HasShadow = false;
    float TextIndent = 0;
    bool OverflowHidden = false;
    bool VisibilityHidden = false;
    THtmlBackgroundSizeKind BackgroundSize = mbsAuto;
    THtmlBackgroundRepeatKind BackgroundRepeat = mbrRepeat;
    bool HasBackgroundWidthPercent = false;
    bool HasBackgroundHeightPercent = false;
    float BackgroundWidthPercent = 0;
    float BackgroundHeightPercent = 0;
    float BackgroundWidthPx = 0;
    float BackgroundHeightPx = 0;
    THtmlBackgroundPositionKind BackgroundPositionX = mbpAuto;
    THtmlBackgroundPositionKind BackgroundPositionY = mbpAuto;
    bool HasBackgroundPositionXPercent = false;
    bool HasBackgroundPositionYPercent = false;
    bool HasBackgroundPositionXPx = false;
    bool HasBackgroundPositionYPx = false;
    float BackgroundPositionXPercent = 0;
    float BackgroundPositionYPercent = 0;
    float BackgroundPositionXPx = 0;
    float BackgroundPositionYPx = 0;
};

// Fills ARect with rounded corners: a linear gradient with the flag and at least two
// stops, else the solid colour (nothing for alpha 0). Canvas state saved around it.
void FillRectColorOrGradient(IHtmlCanvas* ACanvas, const TRectF& ARect, TAlphaColor AFillColor,
    bool AHasLinearGradient, float AGradientAngleDeg, const std::vector<THtmlLinearGradientStop>& AStops,
    float ACornerRadius);

// The gradient line of a CSS angle in unit coordinates of the box (CSS Images 3 §3.1.1:
// 0deg points up, 90deg right).
void LinearGradientPoints(float AAngleDeg, TPointF& AStart, TPointF& AEnd);

// The border of ARect: one stroke when all four sides agree, the mitred shape of a
// single visible side between transparent neighbours (the CSS triangle), else a line
// per side. A side counts when its edge bit is set; its width is its side width (the
// thickness when that is 0) and its colour its side colour (the stroke colour when 0).
void DrawBoxBorderSides(IHtmlCanvas* ACanvas, const TRectF& ARect, TAlphaColor AStrokeColor, float AThickness,
    float ACornerRadius, THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths,
    const THtmlBorderSideColors& ASideColors, bool ADashed);

}

namespace HtmlViewer {

// The band of height AContentHeight placed in ARect by AAlign (left and right kept): a
// band no taller than the rect is placed at its top, middle or bottom; one of height 0 or
// less is the rect itself, a taller one keeps the rect's top and extends below it.
TRectF AlignRectVertically(const TRectF& ARect, float AContentHeight, THtmlVerticalAlign AAlign);

}
