/*
 * Fits logical lengths, rectangles and arrow shapes to whole device pixels. The widget overloads
 * take their scale from ControlPixelScale, which is never below 1, and pass it to the plain
 * numeric versions; FillArrowTriangle does the same with ArrowTriangle and paints the corners it
 * gets back.
 */
#include "velRibbon/Glyphs/DevicePixels.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QBrush>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPolygonF>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace velRibbon {

namespace {

// nearbyint follows the current floating-point rounding mode; in the default mode 2.5 gives 2 and
// 3.5 gives 4.
double RoundHalfEven(double AValue)
{
    return std::nearbyint(AValue);
}

}

double ControlPixelScale(double AScaleX, double AScaleY, double ASceneScale)
{
    // fabs lets a mirrored axis count by its size: scales -2 and 1 with scene scale 1.5 give 3.
    return std::max(1.0, std::max(std::fabs(AScaleX), std::fabs(AScaleY)) * ASceneScale);
}

double ControlPixelScale(const QWidget* AControl)
{
    if (!AControl)
        return 1;
    // Widgets carry no scale of their own; the screen's device-pixel ratio is the scene scale.
    return ControlPixelScale(1, 1, AControl->devicePixelRatioF());
}

int ScaledPixelSize(double AScale, double ALength)
{
    // The 1e-9 absorbs rounding noise, so a product of 20.0000000000001 gives 20 and not 21. A
    // length of 0.4 counts as 1, which at scale 1.5 gives 2.
    return std::max(1, static_cast<int>(std::ceil(std::max(1.0, ALength) * AScale - 1e-9)));
}

int ScaledPixelSize(const QWidget* AControl, double ALength)
{
    return ScaledPixelSize(ControlPixelScale(AControl), ALength);
}

QRectF SnapRectToPixels(const QRectF& ARect, double AScale)
{
    const double s = std::max(1.0, AScale);
    // Each edge is rounded by itself, so rectangles sharing an edge still meet after snapping,
    // though a width may change: at scale 1.5 the edges 1 and 3 land on pixels 2 and 4, making 3
    // pixels into 2.
    const double left = RoundHalfEven(ARect.left() * s) / s;
    const double top = RoundHalfEven(ARect.top() * s) / s;
    const double right = RoundHalfEven(ARect.right() * s) / s;
    const double bottom = RoundHalfEven(ARect.bottom() * s) / s;
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

TArrowTriangle ArrowTriangle(double AScale, double ACenterX, double ACenterY, double AWidth, double AHeight, int ADirection)
{
    const double s = AScale;
    const double cx = RoundHalfEven(ACenterX * s) / s;
    const double cy = RoundHalfEven(ACenterY * s) / s;
    // a and b are half extents of at least one device pixel, so AScale must be above zero. At
    // scale 1 a width of 5 gives round(2.5) = 2, a base 4 pixels wide.
    const double a = std::max(1 / s, RoundHalfEven(std::max(2.0, AWidth) * s * 0.5) / s);
    const double b = std::max(1 / s, RoundHalfEven(std::max(2.0, AHeight) * s * 0.5) / s);
    switch (ADirection) {
    case adUp:
        return {{cx - a, cx + a, cx}, {cy + b, cy + b, cy - b}};
    case adLeft:
        return {{cx + a, cx + a, cx - a}, {cy - b, cy + b, cy}};
    case adRight:
        return {{cx - a, cx - a, cx + a}, {cy - b, cy + b, cy}};
    default:
        return {{cx - a, cx + a, cx}, {cy - b, cy - b, cy + b}};
    }
}

void FillArrowTriangle(const QWidget* AControl, QPainter* ACanvas, const QPointF& ACenter, double AWidth, double AHeight,
                       int ADirection, TAlphaColor AColor, double AOpacity)
{
    if (!ACanvas)
        return;
    const TArrowTriangle t = ArrowTriangle(ControlPixelScale(AControl), ACenter.x(), ACenter.y(), AWidth, AHeight, ADirection);
    // Set before save() so that restore() leaves this brush in place while the pen and opacity
    // return to their former values.
    ACanvas->setBrush(QBrush(QColor::fromRgba(AColor)));
    const double opacity = ACanvas->opacity();
    ACanvas->save();
    ACanvas->setPen(Qt::NoPen);
    ACanvas->setOpacity(opacity * AOpacity);
    const QPointF corners[3] = {{t.X[0], t.Y[0]}, {t.X[1], t.Y[1]}, {t.X[2], t.Y[2]}};
    ACanvas->drawPolygon(corners, 3);
    ACanvas->restore();
}

}
