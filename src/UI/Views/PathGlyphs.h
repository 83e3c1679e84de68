#pragma once

// Small stroked glyphs of the painted views, drawn from SVG path data: the path is scaled
// uniformly to fit a rectangle and centred in it.

#include <QtGui/QPainterPath>

#include <cstdint>
#include <string_view>

class QPainter;
class QColor;
class QRectF;

namespace Velmora::UI {

// Absolute and relative M, L and C commands (with implicit repeats); anything else ends
// the path. Linear in the length of the text.
QPainterPath ParseSvgPath(std::string_view AData);

// The path scaled by min(width ratio, height ratio) of its bounds and centred in ARect,
// stroked with round caps and joins.
void StrokePathGlyph(QPainter& APainter, const QPainterPath& APath, const QRectF& ARect, const QColor& AColor,
    double AWidth);

// The views' chevron, centred in ARect in a 12-unit box (half-extents 3.36 and 4.08),
// stroked 1.65 wide with round caps and joins: ADirection 'r' points right, 'd' down, any
// other up.
void DrawChevron(QPainter& APainter, const QRectF& ARect, uint32_t AColor, char ADirection);

}
