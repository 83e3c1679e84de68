#pragma once

// Painting of the display list with Qt: one draw item, a page, and a page as a raster image.
// A scale is output units (pixels, points) per micrometre.

#include "velReport/Rendering/DisplayList.h"

class QImage;
class QPainter;
class QPen;
class QRectF;

namespace velReport {

enum TvrPaintStyle : uint8_t { psFill, psStroke };

// A fill pen is empty (no outline); a stroke pen is at least 0.1 units wide and dashed by the
// line style in multiples of its width.
QPen VrMakePen(TvrColor AColor, double AWidth, TvrLineStyle AStyle);

void VrPaintItem(QPainter& APainter, const TvrDrawItem& AItem, double AScale);
void VrPaintTextRect(QPainter& APainter, const TvrDrawItem& AItem, double AScale, const QRectF& ARect);
void VrPaintImageRect(QPainter& APainter, const TvrDrawItem& AItem, double AScale, const QRectF& ARect);
// SVG from the item's bytes only: a document that refers to a file or a network address
// (an href, url() or import that does not point into itself) draws nothing.
void VrPaintSvg(QPainter& APainter, const TvrDrawItem& AItem, const QRectF& ARect);
void VrPaintPolygon(QPainter& APainter, const TvrDrawItem& AItem, double AScale);
// With APaintBackground the page rectangle is first filled white.
void VrPaintPage(QPainter& APainter, const TvrRenderedPage& APage, double AScale, bool APaintBackground);
// Premultiplied ARGB of max(1, round(size x scale)) pixels, cleared to white.
QImage VrRenderPageImage(const TvrRenderedPage& APage, double AScale);

} // namespace velReport
