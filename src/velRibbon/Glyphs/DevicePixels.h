#pragma once

// Device-pixel helpers of the ribbon controls: the pixel scale of a control, the pixel size of a
// logical length, snapping a rectangle to the pixel grid and a solid arrow triangle. Rounding is
// to the nearest integer, halves to the even neighbour.

#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

class QPainter;
class QPointF;
class QRectF;
class QWidget;

namespace velRibbon {

// Device pixels per logical unit: at least 1; the larger absolute axis scale times the scene scale.
double ControlPixelScale(double AScaleX, double AScaleY, double ASceneScale);
// For a widget: its device-pixel ratio (1 without a widget).
double ControlPixelScale(const QWidget* AControl);

// At least 1: ceil(max(1, length) * scale).
int ScaledPixelSize(double AScale, double ALength);
int ScaledPixelSize(const QWidget* AControl, double ALength);

QRectF SnapRectToPixels(const QRectF& ARect, double AScale);

enum TArrowDirection : int { adUp = 0, adDown = 1, adLeft = 2, adRight = 3 };

// The three corners of the arrow (for tests and painters alike).
struct TArrowTriangle {
    double X[3];
    double Y[3];
};
TArrowTriangle ArrowTriangle(double AScale, double ACenterX, double ACenterY, double AWidth, double AHeight, int ADirection);

// Fills the triangle in AColor with AOpacity; the painter keeps the solid brush afterwards.
void FillArrowTriangle(const QWidget* AControl, QPainter* ACanvas, const QPointF& ACenter, double AWidth, double AHeight,
                       int ADirection, TAlphaColor AColor, double AOpacity);

}
