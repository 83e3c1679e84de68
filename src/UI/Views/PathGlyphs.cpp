/*
 * Turns SVG path text into a QPainterPath and strokes such paths, or a fixed chevron, with a
 * QPainter. ParseSvgPath moves a small cursor over the text, decides at each step whether a
 * command letter or more numbers come next, and carries the current point on which relative
 * coordinates build. StrokePathGlyph takes a finished path and derives its fit from the path's
 * bounds, while DrawChevron computes its three points directly.
 */
#include "UI/Views/PathGlyphs.h"

#include <QtGui/QPainter>
#include <QtGui/QPen>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace Velmora::UI {

namespace {

// Holds a view and no copy, so the text must outlive the reader. The position only moves forward.
class TPathReader {
public:
    explicit TPathReader(std::string_view AData)
        : FData(AData)
    {
    }

    void SkipSeparators()
    {
        while (FAt < FData.size() && (std::isspace(static_cast<unsigned char>(FData[FAt])) || FData[FAt] == ','))
            ++FAt;
    }
    bool AtEnd()
    {
        SkipSeparators();
        return FAt >= FData.size();
    }
    bool AtNumber()
    {
        SkipSeparators();
        if (FAt >= FData.size())
            return false;
        const char c = FData[FAt];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // Has no bounds check: AtEnd() must have returned false just before, which also leaves the
    // cursor past any separators.
    char Command() { return FData[FAt++]; }
    bool Number(double& AValue)
    {
        if (!AtNumber())
            return false;
        // strtod needs a terminated string, which a view does not promise. Copying at most 32
        // characters keeps the cost of each number independent of the text left.
        const std::string text(FData.substr(FAt, std::min<size_t>(32, FData.size() - FAt)));
        char* end = nullptr;
        AValue = std::strtod(text.c_str(), &end);
        // A lone sign or dot passes AtNumber() but converts to nothing, and the cursor then stays
        // where it is.
        if (end == text.c_str())
            return false;
        // Advancing only by what was converted lets numbers follow without a separator: "10-5"
        // reads as 10, then -5.
        FAt += static_cast<size_t>(end - text.c_str());
        return true;
    }

private:
    std::string_view FData;
    size_t FAt = 0;
};

}

QPainterPath ParseSvgPath(std::string_view AData)
{
    QPainterPath path;
    TPathReader reader(AData);
    QPointF current;
    char command = 0;
    while (!reader.AtEnd()) {
        if (!reader.AtNumber()) {
            command = reader.Command();
            if (std::string_view("MmLlCc").find(command) == std::string_view::npos)
                break;
        } else if (command == 0) {
            // Numbers before the first command belong to nothing, so the result is an empty path.
            break;
        }
        const bool relative = std::islower(static_cast<unsigned char>(command)) != 0;
        // With the current point at (10, 10), "l 5 0" leads to (15, 10) and "L 5 0" to (5, 0).
        const QPointF origin = relative ? current : QPointF();
        if (command == 'M' || command == 'm' || command == 'L' || command == 'l') {
            double x = 0;
            double y = 0;
            if (!reader.Number(x) || !reader.Number(y))
                break;
            current = origin + QPointF(x, y);
            if (command == 'M' || command == 'm') {
                path.moveTo(current);
                // Pairs after a move are lines.
                command = relative ? 'l' : 'L';
            } else {
                path.lineTo(current);
            }
        } else {
            double v[6];
            bool complete = true;
            // After a failed read the && skips the remaining ones. An incomplete curve adds
            // nothing, but the segments before it are still returned.
            for (double& value : v)
                complete = complete && reader.Number(value);
            if (!complete)
                break;
            const QPointF c1 = origin + QPointF(v[0], v[1]);
            const QPointF c2 = origin + QPointF(v[2], v[3]);
            current = origin + QPointF(v[4], v[5]);
            path.cubicTo(c1, c2, current);
        }
    }
    return path;
}

void StrokePathGlyph(QPainter& APainter, const QPainterPath& APath, const QRectF& ARect, const QColor& AColor,
    double AWidth)
{
    const QRectF bounds = APath.boundingRect();
    // A purely horizontal or vertical line has one zero extent and is still drawn.
    if (bounds.width() <= 0 && bounds.height() <= 0)
        return;
    // A zero extent gets a huge ratio so that the other side decides. Bounds of 24 x 12 in a 12 x
    // 12 rectangle give min(0.5, 1) = 0.5.
    const double scale = std::min(bounds.width() > 0 ? ARect.width() / bounds.width() : 1e9,
        bounds.height() > 0 ? ARect.height() / bounds.height() : 1e9);
    QTransform transform;
    // The step added last acts on the points first: centre of the bounds to the origin, then
    // scaling, then the move to the rectangle's centre.
    transform.translate(ARect.center().x(), ARect.center().y());
    transform.scale(scale, scale);
    transform.translate(-bounds.center().x(), -bounds.center().y());
    APainter.save();
    QPen pen(AColor, AWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    APainter.setPen(pen);
    APainter.setBrush(Qt::NoBrush);
    // Mapping the path instead of transforming the painter keeps the pen width unscaled.
    APainter.drawPath(transform.map(APath));
    APainter.restore();
}

void DrawChevron(QPainter& APainter, const QRectF& ARect, uint32_t AColor, char ADirection)
{
    // The smaller half-extent lies along the pointing direction. Around (6, 6), 'r' gives (2.64,
    // 1.92), (9.36, 6) and (2.64, 10.08).
    const double a = 12 * 0.28;
    const double b = 12 * 0.34;
    const QPointF c = ARect.center();
    QPolygonF points;
    if (ADirection == 'r')
        points << QPointF(c.x() - a, c.y() - b) << QPointF(c.x() + a, c.y()) << QPointF(c.x() - a, c.y() + b);
    else if (ADirection == 'd')
        points << QPointF(c.x() - b, c.y() - a) << QPointF(c.x(), c.y() + a) << QPointF(c.x() + b, c.y() - a);
    else
        points << QPointF(c.x() - b, c.y() + a) << QPointF(c.x(), c.y() - a) << QPointF(c.x() + b, c.y() + a);
    APainter.setPen(QPen(QColor::fromRgba(AColor), 1.65, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    APainter.setBrush(Qt::NoBrush);
    APainter.drawPolyline(points);
}

}
