/*
 * Paints a box's background and border on a canvas, and fits content vertically into a rectangle.
 * The two painting functions draw nothing without a canvas or in an empty rectangle, and they
 * enclose their drawing in SaveState and RestoreState, so an early return after the save has to
 * restore first. For a plain fill or border colour, a zero alpha byte (the top eight bits) means
 * not drawn.
 */
#include "HtmlViewer/Scene/PaintItem.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace HtmlViewer {

// The points are fractions of the box, with y growing downwards and angles running clockwise from
// "up". 0 degrees gives (0.5, 1) to (0.5, 0), 90 degrees (0, 0.5) to (1, 0.5). The factor h
// stretches the line for slanted angles: 45 degrees gives (0, 1) to (1, 0), corner to corner.
void LinearGradientPoints(float AAngleDeg, TPointF& AStart, TPointF& AEnd)
{
    const double a = AAngleDeg * std::numbers::pi / 180.0;
    const double s = std::sin(a);
    const double c = -std::cos(a);
    const double h = (std::fabs(s) + std::fabs(c)) / 2;
    AStart = TPointF { static_cast<float>(0.5 - s * h), static_cast<float>(0.5 - c * h) };
    AEnd = TPointF { static_cast<float>(0.5 + s * h), static_cast<float>(0.5 + c * h) };
}

void FillRectColorOrGradient(IHtmlCanvas* ACanvas, const TRectF& ARect, TAlphaColor AFillColor,
    bool AHasLinearGradient, float AGradientAngleDeg, const std::vector<THtmlLinearGradientStop>& AStops,
    float ACornerRadius)
{
    if (ACanvas == nullptr || ARect.Width() <= 0 || ARect.Height() <= 0)
        return;
    ACanvas->SaveState();
    // With fewer than two stops there is no gradient to draw, and the plain fill colour is used
    // instead.
    if (AHasLinearGradient && AStops.size() >= 2) {
        std::vector<THtmlLinearGradientStop> stops = AStops;
        for (THtmlLinearGradientStop& stop : stops)
            stop.Offset = std::clamp(stop.Offset, 0.0f, 1.0f);
        TPointF start;
        TPointF end;
        LinearGradientPoints(AGradientAngleDeg, start, end);
        ACanvas->FillRectLinearGradient(ARect, ACornerRadius, stops, start, end);
    } else if ((AFillColor >> 24) != 0) {
        ACanvas->FillRect(ARect, ACornerRadius, AFillColor, 1);
    }
    ACanvas->RestoreState();
}

void DrawBoxBorderSides(IHtmlCanvas* ACanvas, const TRectF& ARect, TAlphaColor AStrokeColor, float AThickness,
    float ACornerRadius, THtmlBorderEdges AEdges, const THtmlBorderSideWidths& ASideWidths,
    const THtmlBorderSideColors& ASideColors, bool ADashed)
{
    if (ACanvas == nullptr || ARect.Width() <= 0 || ARect.Height() <= 0)
        return;
    // Sides in the order top, right, bottom, left.
    float widths[4];
    TAlphaColor colors[4];
    bool on[4];
    for (int i = 0; i < 4; ++i) {
        // Bit i stands for side i, so an AEdges of 5 (bits 0 and 2) turns on top and bottom.
        on[i] = (AEdges & (1u << i)) != 0;
        // A side that is off gets width 0, which the corner points further down rely on; a side
        // that is on without a width of its own takes AThickness.
        widths[i] = on[i] ? (ASideWidths[static_cast<size_t>(i)] > 0 ? ASideWidths[static_cast<size_t>(i)] : AThickness) : 0;
        // A colour of exactly 0 counts as not set and takes AStrokeColor. A side's own transparent
        // colour needs some other bit set, such as 0x00FFFFFF.
        colors[i] = ASideColors[static_cast<size_t>(i)] != 0 ? ASideColors[static_cast<size_t>(i)] : AStrokeColor;
    }
    const auto visible = [&](int i) { return on[i] && widths[i] > 0 && (colors[i] >> 24) != 0; };
    bool uniform = true;
    for (int i = 1; i < 4; ++i)
        uniform = uniform && on[i] && on[0] && std::fabs(widths[i] - widths[0]) <= 0.01f && colors[i] == colors[0];
    ACanvas->SaveState();
    if (uniform) {
        if (visible(0)) {
            const float w = widths[0];
            // Inset by half the width, so that a stroke centred on this path stays within ARect:
            // width 4 on a box from 0 to 100 runs from 2 to 98, and a radius of 10 becomes 8.
            const TRectF inner { ARect.Left + w / 2, ARect.Top + w / 2, ARect.Right - w / 2, ARect.Bottom - w / 2 };
            ACanvas->StrokeRect(inner, std::max(0.0f, ACornerRadius - w / 2), colors[0], w, ADashed);
        }
        ACanvas->RestoreState();
        return;
    }
    int visibleCount = 0;
    int single = -1;
    for (int i = 0; i < 4; ++i)
        if (visible(i)) {
            ++visibleCount;
            single = i;
        }
    const float l = ARect.Left;
    const float t = ARect.Top;
    const float r = ARect.Right;
    const float b = ARect.Bottom;
    const float wt = widths[0];
    const float wr = widths[1];
    const float wb = widths[2];
    const float wl = widths[3];
    const auto transparentNeighbour = [&](int i) { return widths[i] > 0 && (colors[i] >> 24) == 0; };
    // The sides next to side i are (i + 1) % 4 and (i + 3) % 4. In a 20 by 10 box with transparent
    // left and right sides of 10 and a visible bottom of 10, the shape is (0, 10), (20, 10), (10,
    // 0), (10, 0): an upward triangle. A plain line would fill the whole rectangle.
    if (visibleCount == 1 && (transparentNeighbour((single + 1) % 4) || transparentNeighbour((single + 3) % 4))) {
        // The side's mitred shape: a triangle when the box has no content between.
        std::vector<TPointF> shape;
        switch (single) {
        case 0: shape = { { l, t }, { r, t }, { r - wr, t + wt }, { l + wl, t + wt } }; break;
        case 1: shape = { { r, t }, { r, b }, { r - wr, b - wb }, { r - wr, t + wt } }; break;
        case 2: shape = { { l, b }, { r, b }, { r - wr, b - wb }, { l + wl, b - wb } }; break;
        default: shape = { { l, t }, { l, b }, { l + wl, b - wb }, { l + wl, t + wt } }; break;
        }
        ACanvas->FillPolygon(shape, colors[single]);
        ACanvas->RestoreState();
        return;
    }
    // The lines run the full length of the box and share its corners, so the drawing order decides
    // which side lies on top there.
    if (visible(0))
        ACanvas->DrawLine({ l, t + wt / 2 }, { r, t + wt / 2 }, colors[0], wt, ADashed, 1);
    if (visible(1))
        ACanvas->DrawLine({ r - wr / 2, t }, { r - wr / 2, b }, colors[1], wr, ADashed, 1);
    if (visible(2))
        ACanvas->DrawLine({ l, b - wb / 2 }, { r, b - wb / 2 }, colors[2], wb, ADashed, 1);
    if (visible(3))
        ACanvas->DrawLine({ l + wl / 2, t }, { l + wl / 2, b }, colors[3], wl, ADashed, 1);
    ACanvas->RestoreState();
}

}

namespace HtmlViewer {

// Content shorter than the rectangle gets a band of its own height: 20 in a rectangle from 10 to
// 50 gives 10 to 30 at the top, 20 to 40 in the middle and 30 to 50 at the bottom. Taller content
// keeps the top and extends the bottom, so 60 gives 10 to 70, whatever the alignment.
TRectF AlignRectVertically(const TRectF& ARect, float AContentHeight, THtmlVerticalAlign AAlign)
{
    const float height = ARect.Height();
    if (AContentHeight > 0 && AContentHeight < height) {
        float top = ARect.Top;
        if (AAlign == mvaMiddle)
            top = static_cast<float>(ARect.Top + (double(height) - AContentHeight) * 0.5);
        else if (AAlign == mvaBottom)
            top = ARect.Bottom - AContentHeight;
        return { ARect.Left, top, ARect.Right, top + AContentHeight };
    }
    return { ARect.Left, ARect.Top, ARect.Right, ARect.Top + std::max(height, AContentHeight) };
}

}
