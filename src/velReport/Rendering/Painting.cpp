/*
 * Paints display list items, given in micrometres, through QPainter at a scale of output units per
 * micrometre. VrRenderPageImage prepares an image and passes it to VrPaintPage, which sends the
 * page's items in order to VrPaintItem. That function applies rotation, scales the item's
 * rectangle and either draws a simple shape itself or hands over to the text, image or polygon
 * painter. Clips, opacity and rotation are set between save and restore, so they do not reach the
 * next item.
 */
#include "velReport/Rendering/Painting.h"

#include "Core/SvgReferences.h"
#include "velReport/Objects/Types.h"
#include "velReport/Rendering/TextLayout.h"

#include <QBrush>
#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPaintDevice>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QRectF>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace velReport {

namespace {

QColor PaintingColor(TvrColor AColor)
{
    return QColor::fromRgba(AColor);
}

// The top byte is the alpha: 0x80FF0000 gives 0x80 and is painted, 0x00FF0000 gives 0 and its fill
// or stroke is left out.
bool PaintingHasAlpha(TvrColor AColor)
{
    return (AColor >> 24) != 0;
}

} // namespace

QPen VrMakePen(TvrColor AColor, double AWidth, TvrLineStyle AStyle)
{
    QPen pen(PaintingColor(AColor));
    // Qt draws a pen of width 0 as a one-pixel line at any scale, so thin lines are held at 0.1
    // units.
    pen.setWidthF(std::max(AWidth, 0.1));
    // Other caps would lengthen each dash and shrink the gaps. With flat caps lsDash at width 2 is
    // 8 units on and 4 off.
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    // Qt's dash lengths are in pen widths.
    switch (AStyle) {
    case lsSolid:
        break;
    case lsDash:
        pen.setDashPattern({4, 2});
        break;
    case lsDot:
        pen.setDashPattern({1, 1.5});
        break;
    case lsDashDot:
        pen.setDashPattern({4, 1.5, 1, 1.5});
        break;
    }
    return pen;
}

void VrPaintTextRect(QPainter& APainter, const TvrDrawItem& AItem, double AScale, const QRectF& ARect)
{
    if (AItem.Text.empty() || ARect.width() <= 0 || ARect.height() <= 0 || AScale <= 0)
        return;
    // Laid out in points and drawn scaled, so the lines are those the measurer counted.
    TvrParagraph paragraph(AItem);
    // Dividing output units by AScale gives micrometres, which VrPointsScale turns into points.
    const double toPoints = VrPointsScale / AScale;
    const double width = ARect.width() * toPoints;
    double height = 0;
    if (AItem.WordWrap) {
        height = paragraph.Layout(width);
    } else {
        // The first layout, on a very wide line, only finds the longest line. The second takes the
        // box width or, if greater, that line plus one point, so that long text is not broken.
        paragraph.Layout(100000);
        height = paragraph.Layout(std::max(width, paragraph.MaxLineWidth() + 1));
    }
    height /= toPoints;
    double top = ARect.top();
    // Text taller than the box starts at the top whatever its VAlign, and the clip cuts off its
    // end. Otherwise 40 units of text in a box of 100 start 30 down when centred and 60 down at
    // the bottom.
    if (height <= ARect.height()) {
        if (AItem.VAlign == vaBottom)
            top = ARect.bottom() - height;
        else if (AItem.VAlign == vaCenter)
            top = ARect.top() + (ARect.height() - height) / 2;
    }
    APainter.save();
    // Intersecting keeps a clip the caller has already set.
    APainter.setClipRect(ARect, Qt::IntersectClip);
    paragraph.Draw(APainter, ARect.left(), top, AScale);
    APainter.restore();
}

namespace {

// True when the SVG text names nothing outside itself: every href and url() points into the
// document ("#id") and every embedded image is a data: address.
bool PaintingSvgIsSelfContained(const std::string& AText)
{
    std::string lower = AText;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Skips blanks, equals signs, quotes and opening brackets, then returns up to five characters,
    // just enough to recognise "data:". Any other character, a line break for example, counts as
    // the start of the value.
    auto valueAt = [&](size_t AAt) {
        while (AAt < lower.size() && (lower[AAt] == ' ' || lower[AAt] == '=' || lower[AAt] == '"' || lower[AAt] == '\'' || lower[AAt] == '('))
            ++AAt;
        return lower.substr(AAt, 5);
    };
    // This finds "xlink:href" as well. A value of "#a" passes, "data:" passes, and "a.png" ends
    // the check with false.
    for (size_t at = lower.find("href"); at != std::string::npos; at = lower.find("href", at + 4)) {
        const std::string value = valueAt(at + 4);
        if (!value.empty() && value[0] != '#' && value.rfind("data:", 0) != 0)
            return false;
    }
    // Offset 3 is the bracket itself, which valueAt skips. A data: address is refused here, unlike
    // in an href.
    for (size_t at = lower.find("url("); at != std::string::npos; at = lower.find("url(", at + 4)) {
        const std::string value = valueAt(at + 3);
        if (!value.empty() && value[0] != '#')
            return false;
    }
    // Style sheets may import; processing instructions may name external style sheets.
    return lower.find("@import") == std::string::npos && lower.find("<?xml-stylesheet") == std::string::npos
        && lower.find("<!entity") == std::string::npos;
}

} // namespace

void VrPaintSvg(QPainter& APainter, const TvrDrawItem& AItem, const QRectF& ARect)
{
    if (!PaintingSvgIsSelfContained(AItem.ImageData))
        return;
    // The renderer reads it within the bounds the mail images keep (Core/SvgReferences.h).
    std::string svg;
    std::string refusal;
    if (!Velmora::Core::StripExternalSvgReferences(AItem.ImageData, svg, refusal))
        return;
    QSvgRenderer renderer(QByteArray(svg.data(), static_cast<qsizetype>(svg.size())));
    if (!renderer.isValid())
        return;
    // The size comes from the viewBox, else from the default size, else from the target, so that
    // the fit below has something to divide by.
    QSizeF own = renderer.viewBoxF().size();
    if (own.width() <= 0 || own.height() <= 0)
        own = renderer.defaultSize();
    if (own.width() <= 0 || own.height() <= 0)
        own = ARect.size();
    QRectF target = ARect;
    if (AItem.ImageMode == imCenter) {
        // The drawing's size counts as pixels at 96 per inch, or 25400 micrometres. The scale is
        // not passed in and is recovered as ARect.width() / AItem.Width: a drawing 96 wide in an
        // item of 50800 painted 144 units wide becomes 72 units.
        const double w = own.width() * 25400.0 / 96.0 * ARect.width() / std::max<double>(AItem.Width, 1);
        const double h = own.height() * 25400.0 / 96.0 * ARect.height() / std::max<double>(AItem.Height, 1);
        target = QRectF(ARect.center().x() - w / 2, ARect.center().y() - h / 2, w, h);
    } else if (AItem.ImageMode == imFit) {
        // The smaller ratio shows the whole drawing in proportion: 200 by 100 in a box of 100 by
        // 100 gets factor 0.5 and is centred at 100 by 50. Modes other than these two fill ARect.
        const double factor = std::min(ARect.width() / own.width(), ARect.height() / own.height());
        target = QRectF(ARect.center().x() - own.width() * factor / 2, ARect.center().y() - own.height() * factor / 2, own.width() * factor,
            own.height() * factor);
    }
    APainter.save();
    APainter.setClipRect(ARect, Qt::IntersectClip);
    renderer.render(&APainter, target);
    APainter.restore();
}

void VrPaintImageRect(QPainter& APainter, const TvrDrawItem& AItem, double AScale, const QRectF& ARect)
{
    if (AItem.ImageData.empty() || ARect.width() <= 0 || ARect.height() <= 0)
        return;
    // Transparency acts on raster images only.
    if (VrDetectImageFormat(AItem.ImageData) == "svg") {
        VrPaintSvg(APainter, AItem, ARect);
        return;
    }
    // fromRawData does not copy, so the item's ImageData must stay unchanged until the reader is
    // done.
    QByteArray bytes = QByteArray::fromRawData(AItem.ImageData.data(), static_cast<qsizetype>(AItem.ImageData.size()));
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // Qt's SVG plugin would read an SVG the detection above did not take (a compressed
    // one) outside the bounds of VrPaintSvg.
    if (!reader.canRead() || reader.format().startsWith("svg"))
        return;
    const QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return;
    QRectF target = ARect;
    if (AItem.ImageMode == imCenter) {
        // At 72 units per inch a picture 192 pixels wide, 50800 micrometres, becomes 144 units.
        const double w = image.width() * 25400.0 / 96.0 * AScale, h = image.height() * 25400.0 / 96.0 * AScale;
        target = QRectF(ARect.center().x() - w / 2, ARect.center().y() - h / 2, w, h);
    } else if (AItem.ImageMode == imFit) {
        const double factor = std::min(ARect.width() / image.width(), ARect.height() / image.height());
        const double w = image.width() * factor, h = image.height() * factor;
        target = QRectF(ARect.center().x() - w / 2, ARect.center().y() - h / 2, w, h);
    }
    APainter.save();
    APainter.setClipRect(ARect, Qt::IntersectClip);
    // A transparency of 0.25 gives opacity 0.75; values above 1 are clamped to invisible.
    if (AItem.Transparency > 0)
        APainter.setOpacity(std::clamp(1.0 - AItem.Transparency, 0.0, 1.0));
    APainter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    APainter.drawImage(target, image);
    APainter.restore();
}

void VrPaintPolygon(QPainter& APainter, const TvrDrawItem& AItem, double AScale)
{
    if (AItem.Points.size() < 2)
        return;
    QPainterPath path;
    for (size_t i = 0; i < AItem.Points.size(); ++i) {
        // Points are offsets from the item's Left and Top, in micrometres.
        const QPointF point((AItem.Left + AItem.Points[i].X) * AScale, (AItem.Top + AItem.Points[i].Y) * AScale);
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    if (AItem.Closed)
        path.closeSubpath();
    // An open polygon is never filled, only stroked as a line through its points.
    if (AItem.Closed && PaintingHasAlpha(AItem.FillColor))
        APainter.fillPath(path, PaintingColor(AItem.FillColor));
    if (AItem.StrokeWidth > 0 && PaintingHasAlpha(AItem.StrokeColor)) {
        QPen pen = VrMakePen(AItem.StrokeColor, AItem.StrokeWidth * AScale, AItem.LineStyle);
        // Overrides the mitre joins and flat caps of VrMakePen, so corners and line ends come out
        // rounded.
        pen.setJoinStyle(Qt::RoundJoin);
        pen.setCapStyle(Qt::RoundCap);
        APainter.strokePath(path, pen);
    }
}

void VrPaintItem(QPainter& APainter, const TvrDrawItem& AItem, double AScale)
{
    const QRectF rect(AItem.Left * AScale, AItem.Top * AScale, AItem.Width * AScale, AItem.Height * AScale);
    if (AItem.Rotation != 0) {
        APainter.save();
        // QPainter rotates about its origin, so the origin moves to the item's centre and back.
        // Qt's positive angles run clockwise on screen; the minus sign makes the item's run
        // counterclockwise.
        APainter.translate(rect.center());
        APainter.rotate(-AItem.Rotation);
        APainter.translate(-rect.center());
        TvrDrawItem upright = AItem;
        // With rotation 0 the nested call takes the normal path, so the recursion ends after one
        // level.
        upright.Rotation = 0;
        VrPaintItem(APainter, upright, AScale);
        APainter.restore();
        return;
    }
    APainter.setRenderHint(QPainter::Antialiasing, true);
    const bool stroke = AItem.StrokeWidth > 0 && PaintingHasAlpha(AItem.StrokeColor);
    switch (AItem.Kind) {
    case vdkRect:
    case vdkEllipse: {
        QPainterPath path;
        const double radius = AItem.CornerRadius * AScale;
        if (AItem.Kind == vdkEllipse)
            path.addEllipse(rect);
        else if (radius > 0)
            path.addRoundedRect(rect, radius, radius);
        else
            path.addRect(rect);
        // The fill goes first, as it would otherwise cover the inner half of the outline.
        if (PaintingHasAlpha(AItem.FillColor))
            APainter.fillPath(path, PaintingColor(AItem.FillColor));
        if (stroke)
            APainter.strokePath(path, VrMakePen(AItem.StrokeColor, AItem.StrokeWidth * AScale, AItem.LineStyle));
        break;
    }
    case vdkLine:
        if (stroke) {
            APainter.setPen(VrMakePen(AItem.StrokeColor, AItem.StrokeWidth * AScale, AItem.LineStyle));
            APainter.drawLine(QPointF(AItem.Left * AScale, AItem.Top * AScale),
                QPointF((AItem.Left + AItem.Width) * AScale, (AItem.Top + AItem.Height) * AScale));
        }
        break;
    case vdkText:
        VrPaintTextRect(APainter, AItem, AScale, rect);
        break;
    case vdkImage:
        VrPaintImageRect(APainter, AItem, AScale, rect);
        break;
    case vdkPolygon:
        VrPaintPolygon(APainter, AItem, AScale);
        break;
    }
}

void VrPaintPage(QPainter& APainter, const TvrRenderedPage& APage, double AScale, bool APaintBackground)
{
    if (APaintBackground)
        APainter.fillRect(QRectF(0, 0, APage.Width * AScale, APage.Height * AScale), Qt::white);
    // Items are stacked in list order, a later one over an earlier one.
    for (const TvrDrawItem& item : APage.Items)
        VrPaintItem(APainter, item, AScale);
}

QImage VrRenderPageImage(const TvrRenderedPage& APage, double AScale)
{
    // A width of 210000 micrometres at 96 / 25400 is 793.7 and becomes 794 pixels. An image of 0
    // pixels would be null and could not be painted on.
    const int width = std::max(1, static_cast<int>(std::lround(APage.Width * AScale)));
    const int height = std::max(1, static_cast<int>(std::lround(APage.Height * AScale)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Filling all of it also covers the edge gained by
    // rounding, so VrPaintPage need not paint a background.
    image.fill(Qt::white);
    QPainter painter(&image);
    VrPaintPage(painter, APage, AScale, false);
    painter.end();
    return image;
}

} // namespace velReport
