// Painting of the design surface: background, pages, rulers, band strips, grid dots, the
// objects (simple kinds directly, contents from the per-object image cache), guides,
// selection marks and the rubber band.

#include "velReport/Designer/Surface.h"
#include "velReport/Designer/SurfaceCacheEntry.h"

#include "velReport/Objects/Registry.h"
#include "velReport/Rendering/Objects.h"
#include "velReport/Rendering/Painting.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velReport {

namespace {

// fromRgba keeps the alpha byte; QColor's plain constructor from a QRgb would make every colour
// opaque.
QColor SurfaceColor(TvrColor AColor) { return QColor::fromRgba(AColor); }

QRectF SurfaceQRect(const TvrSurfaceRect& ARect) { return QRectF(QPointF(ARect.Left, ARect.Top), QPointF(ARect.Right, ARect.Bottom)); }

// A 1 px (or wider) pen in the colour, dashed like the line style.
QPen SurfacePen(TvrColor AColor, double AWidth, TvrLineStyle AStyle)
{
    QPen pen = VrMakePen(AColor, AWidth, AStyle);
    // Flat caps end a stroke exactly at its end points; square or round ones would lengthen each
    // line and dash by the pen's width.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

std::string SurfaceNumberKey(double AValue)
{
    char buffer[32];
    // to_chars writes the shortest text that reads back as the same double, whatever the locale,
    // so equal values give equal cache keys and different values different ones. The longest such
    // text has 24 characters and fits the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue);
    return std::string(buffer, result.ptr);
}

std::string SurfaceHexKey(uint32_t AValue)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, AValue, 16);
    return std::string(buffer, result.ptr);
}

// A transparent premultiplied image of the item's size at the scale.
QImage SurfaceNewBitmap(TvrLength AWidth, TvrLength AHeight, double AScale)
{
    // Rounded up so that a fractional last pixel is not cut off: 50000 at a scale of 96 / 25400 is
    // 188.98 and gives 189 pixels. At least 1, because a QImage without width or height is null
    // and cannot be painted on.
    const int width = std::max(1, static_cast<int>(std::ceil(static_cast<double>(AWidth) * AScale)));
    const int height = std::max(1, static_cast<int>(std::ceil(static_cast<double>(AHeight) * AScale)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it must be cleared before anything is drawn over
    // it.
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// An object has one entry at most, found by its address, and the key tells whether that image
// still shows the present state. On a different key the caller gets nullptr, renders anew and
// replaces the entry through StoreCacheEntry.
const TvrDesignSurface::TTextCacheEntry* TvrDesignSurface::FindCacheEntry(const TvrObject* AObject, const std::string& AKey) const
{
    const auto it = FTextCache.find(AObject);
    return it != FTextCache.end() && it->second->Key == AKey ? it->second.get() : nullptr;
}

// Replaces the object's entry only once its new image is complete: a painter that raised
// leaves the previous entry.
const TvrDesignSurface::TTextCacheEntry* TvrDesignSurface::StoreCacheEntry(const TvrObject* AObject, std::string AKey, QImage ABitmap)
{
    auto& entry = FTextCache[AObject];
    // The assignment destroys the object's former entry, so a pointer obtained earlier from
    // FindCacheEntry or CachedImage for this object must not be used afterwards.
    entry = std::make_unique<TTextCacheEntry>(TTextCacheEntry {std::move(AKey), std::move(ABitmap)});
    ++FRenderCount;
    return entry.get();
}

// Device pixels per unit of report length, with 25400 units to the inch. At zoom 2 on a canvas of
// 1.5 device pixels per surface pixel, one inch is 2 * 96 * 1.5 = 288 device pixels. The canvas
// factor is the one the latest Paint stored.
double TvrDesignSurface::ScaledLength() const { return FZoom * 96.0 / 25400.0 * FCanvasScale; }

void TvrDesignSurface::Paint(QPainter& APainter, const TvrSurfaceRect& AClip, double AOpacity, double ACanvasScale)
{
    // Set before anything is drawn, because ScaledLength and the cache keys read it. A canvas with
    // another pixel ratio therefore changes the keys, and the images are rendered again instead of
    // being stretched.
    FCanvasScale = ACanvasScale > 0 ? ACanvasScale : 1;
    APainter.save();
    APainter.setOpacity(AOpacity);
    APainter.setRenderHint(QPainter::Antialiasing, false);
    APainter.fillRect(SurfaceQRect(AClip), SurfaceColor(FColors.Background));
    for (const TvrSurfaceRect& page : FPages) {
        // The shadow goes under the paper, which covers all of it but a 3 px strip at the right
        // and bottom.
        APainter.fillRect(SurfaceQRect(page).translated(3, 3), QColor::fromRgba(0x30000000u));
        APainter.fillRect(SurfaceQRect(page), SurfaceColor(FColors.Paper));
    }
    // PaintRulers reads the report's pages without a check of its own, so the null test has to
    // stay here.
    if (FShowRulers && FReport != nullptr)
        PaintRulers(APainter, AOpacity);

    QFont captionFont;
    captionFont.setPixelSize(10);
    for (const TvrSurfaceBand& entry : FBands) {
        // Bands outside the clip are skipped with their objects, whose images are then not
        // rendered either. The 2 px margin takes in strokes that lie on the edges and keeps a body
        // of height 0 from being an empty rectangle.
        if (!SurfaceQRect(entry.Bar.Inflated(2)).united(SurfaceQRect(entry.Body.Inflated(2))).intersects(SurfaceQRect(AClip)))
            continue;
        APainter.fillRect(SurfaceQRect(entry.Bar), SurfaceColor(FColors.BandBar));
        APainter.setFont(captionFont);
        APainter.setPen(SurfaceColor(FColors.BandBarText));
        APainter.drawText(QRectF(QPointF(entry.Bar.Left + 6, entry.Bar.Top), QPointF(entry.Bar.Right - 6, entry.Bar.Bottom)),
            Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromStdString(BandCaption(*entry.Band)));
        APainter.setPen(SurfacePen(FColors.Guide, 1, lsDash));
        // Half a pixel up, the line's centre lies in the last pixel row of the body and not on the
        // border to what follows.
        APainter.drawLine(QPointF(entry.Body.Left, entry.Body.Bottom - 0.5), QPointF(entry.Body.Right, entry.Body.Bottom - 0.5));
        // The grid comes before the objects so that their fills cover the dots.
        if (FShowGrid)
            PaintGrid(APainter, entry.Body, AOpacity);
        for (int o = 0; o < entry.Band->Count(); ++o) {
            const TvrObject* object = entry.Band->GetObject(o);
            // PaintObject changes pen, opacity and clip and leaves them changed. Without this save
            // and the restore after it, the next object would be clipped to its overlap with this
            // one. Objects are drawn in list order, so a later one lies on top.
            APainter.save();
            PaintObject(APainter, *object, ObjectRect(object), AOpacity);
            APainter.restore();
        }
        // A hidden band keeps its objects on the surface, paled by a white veil of alpha 0x50,
        // about 31 percent, which must be drawn after them.
        if (!entry.Band->Visible)
            APainter.fillRect(SurfaceQRect(entry.Body), QColor::fromRgba(0x50FFFFFFu));
    }
    PaintGuides(APainter);
    PaintSelection(APainter);
    if (FDragMode == sdmRubber && FDragMoved) {
        // The rubber band may be pulled up or to the left: from (200, 150) to (120, 90) the raw
        // rectangle is -80 by -60, and normalized makes it 80 by 60 at (120, 90).
        const QRectF rubber = QRectF(QPointF(FDragStart.X, FDragStart.Y), QPointF(FDragPoint.X, FDragPoint.Y)).normalized();
        APainter.setOpacity(0.12 * AOpacity);
        APainter.fillRect(rubber, SurfaceColor(FColors.Accent));
        APainter.setOpacity(AOpacity);
        APainter.setPen(SurfacePen(FColors.Accent, 1, lsDash));
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(rubber);
    }
    APainter.restore();
}

// Ticks from the inner edge B outwards, one per millimetre step, labelled in whole
// centimetres at the label step.
void TvrDesignSurface::PaintRulers(QPainter& APainter, double)
{
    // Kept as a fraction, about 3.78 at zoom 1. Each position below is a product with i and not a
    // running sum, so rounding errors do not add up along the ruler.
    const double pxPerMm = LengthToPixels(VrMmToLength(1));
    const int tick = RulerTickStep();
    const int label = RulerLabelStep();
    QFont rulerFont;
    rulerFont.setPixelSize(8);
    APainter.setFont(rulerFont);
    auto ticks = [&](bool ATopRuler, double AStart, double AEnd, double AOuter, double AInner) {
        APainter.setPen(SurfacePen(FColors.BandBarText, 1, lsSolid));
        for (int i = 0;; ++i) {
            const double position = AStart + i * pxPerMm;
            // The half pixel of tolerance keeps a tick that falls on the end edge when rounding
            // puts it slightly beyond.
            if (position > AEnd + 0.5)
                break;
            if (i % tick != 0)
                continue;
            // The tick's share of the ruler's thickness: 30 mm gets 0.6, 35 mm 0.4 and 32 mm 0.22,
            // as far as the tick step lets them through.
            const double factor = i % 10 == 0 ? 0.6 : i % 5 == 0 ? 0.4 : 0.22;
            const double length = factor * (AInner - AOuter);
            const double at = position + 0.5;
            if (ATopRuler)
                APainter.drawLine(QPointF(at, AInner), QPointF(at, AInner - length));
            else
                APainter.drawLine(QPointF(AInner, at), QPointF(AInner - length, at));
            // The zero is not labelled. The division by 10 below drops any remainder, so the label
            // step must be a multiple of 10 for the numbers to be exact; 40 mm reads 4.
            if (i > 0 && i % label == 0) {
                const QString text = QString::number(i / 10);
                const QRectF box = ATopRuler ? QRectF(QPointF(position + 2, AOuter), QPointF(position + 30, AOuter + 10))
                                             : QRectF(QPointF(AOuter, position + 1), QPointF(AInner - 3, position + 11));
                APainter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
            }
        }
    };
    // The page rectangles date from the last Rebuild and are matched to the report's pages by
    // index, so the smaller count bounds the loop when the two differ.
    const int count = std::min<int>(FReport->PageCount(), static_cast<int>(FPages.size()));
    for (int p = 0; p < count; ++p) {
        const TvrPage* page = FReport->GetPage(p);
        const TvrSurfaceRect& rect = FPages[p];
        const TvrSurfaceRect top = RulerTop(page);
        APainter.fillRect(SurfaceQRect(top), SurfaceColor(FColors.BandBar));
        // The paper colour marks the width between the margins, while the margins keep the bar
        // colour. Both fills come before the ticks, which they would otherwise hide.
        APainter.fillRect(QRectF(QPointF(rect.Left + LengthToPixels(page->MarginLeft), top.Top),
                              QPointF(rect.Left + LengthToPixels(page->MarginLeft + page->ContentWidth()), top.Bottom)),
            SurfaceColor(FColors.Paper));
        // Counting starts at the paper's left edge and not at the margin, the same origin as a
        // vertical guide's Pos.
        ticks(true, rect.Left, rect.Right, top.Top, top.Bottom);
        const TvrSurfaceRect left = RulerLeft(page);
        APainter.fillRect(SurfaceQRect(left), SurfaceColor(FColors.BandBar));
        // The left ruler starts again at zero in each band's body, as a horizontal guide's Pos
        // does; the stretches between bodies stay in the bar colour without ticks.
        for (const TvrSurfaceBand& entry : FBands) {
            if (entry.Band->Page() != page)
                continue;
            APainter.fillRect(QRectF(QPointF(left.Left, entry.Body.Top), QPointF(left.Right, entry.Body.Bottom)), SurfaceColor(FColors.Paper));
            ticks(false, entry.Body.Top, entry.Body.Bottom, left.Left, left.Right);
        }
    }
}

void TvrDesignSurface::PaintGrid(QPainter& APainter, const TvrSurfaceRect& ABody, double AOpacity)
{
    const double g = LengthToPixels(FGridSize);
    // A step of 0 would keep the loops below from ending; written this way, the test also rejects
    // NaN.
    if (!(g > 0))
        return;
    // The smallest whole multiple of the grid size that is at least 6 px, so dots thin out when
    // zoomed out but stay on grid positions. A grid of 2500 is 9.45 px at zoom 1 and drawn as it
    // is; at zoom 0.25 it is 2.36 px, 6 / 2.36 rounds up to 3, and every third position is drawn,
    // 7.09 px apart. The 1e-9 keeps a quotient that is whole but for rounding from going up by
    // one.
    const double step = g * std::max(1.0, std::ceil(6.0 / g - 1e-9));
    APainter.save();
    APainter.setOpacity(0.9 * AOpacity);
    const QColor color = SurfaceColor(FColors.Guide);
    for (double y = ABody.Top; y <= ABody.Bottom; y += step)
        for (double x = ABody.Left; x <= ABody.Right; x += step)
            APainter.fillRect(QRectF(x - 0.5, y - 0.5, 1, 1), color);
    APainter.restore();
}

void TvrDesignSurface::PaintGuides(QPainter& APainter)
{
    APainter.setPen(SurfacePen(VrGuideLineColor, 1, lsDash));
    for (const TvrGuide& guide : FGuides) {
        TvrSurfacePoint from;
        TvrSurfacePoint to;
        // A guide whose page or band is not laid out is passed over and stays in the list.
        if (GuideLine(guide, from, to))
            APainter.drawLine(QPointF(from.X + 0.5, from.Y + 0.5), QPointF(to.X + 0.5, to.Y + 0.5));
    }
}

// Two styles share this method. A single selection, which may be an object, a band or a page, gets
// a frame, with handles for objects only; several objects get a frame and a corner mark each. It
// runs after all bands, so no object covers the marks.
void TvrDesignSurface::PaintSelection(QPainter& APainter)
{
    const QColor accent = SurfaceColor(FColors.Accent);
    APainter.setBrush(Qt::NoBrush);
    if (FSelection.size() < 2 && FSelected != nullptr) {
        TvrSurfaceRect rect;
        const auto* object = dynamic_cast<const TvrObject*>(FSelected);
        if (object != nullptr) {
            rect = ObjectRect(object);
        } else if (const auto* band = dynamic_cast<const TvrBand*>(FSelected)) {
            rect = ElementBounds(band);
        } else if (const auto* page = dynamic_cast<const TvrPage*>(FSelected)) {
            // The page is framed only when the report finds this very object under its name; a
            // different page of the same name does not count.
            if (FReport == nullptr || FReport->FindElement(page->Name()) != page)
                return;
            rect = PageRect(page);
        }
        // This test must precede the inflation, which would turn an empty rectangle into a 2 by 2
        // px box. It also ends the method for elements of any other kind, whose rectangle was left
        // empty.
        if (rect.IsEmpty())
            return;
        rect = rect.Inflated(1);
        APainter.setPen(SurfacePen(FColors.Accent, 1.5, lsSolid));
        APainter.drawRect(SurfaceQRect(rect));
        if (object != nullptr)
            for (int i = 0; i < 8; ++i) {
                // The handles are 6 px squares centred on their points, the same size at every
                // zoom.
                const TvrSurfacePoint h = HandlePoint(i);
                APainter.fillRect(QRectF(h.X - 3, h.Y - 3, 6, 6), accent);
            }
        return;
    }
    for (TvrElement* element : FSelection) {
        const auto* object = dynamic_cast<const TvrObject*>(element);
        if (object == nullptr)
            continue;
        const TvrSurfaceRect rect = ObjectRect(object).Inflated(1);
        if (rect.IsEmpty())
            continue;
        // The thicker frame tells the primary element, FSelected, from the rest of the selection.
        APainter.setPen(SurfacePen(FColors.Accent, element == FSelected ? 2 : 1, lsSolid));
        APainter.drawRect(SurfaceQRect(rect));
        APainter.fillRect(QRectF(QPointF(rect.Left - 2, rect.Top - 2), QPointF(rect.Left + 3, rect.Top + 3)), accent);
    }
}

// ---- Objects ---------------------------------------------------------------------------

void TvrDesignSurface::PaintObject(QPainter& APainter, const TvrObject& AObject, const TvrSurfaceRect& ARect, double AOpacity)
{
    if (ARect.IsEmpty())
        return;
    // Hidden objects stay visible and selectable by eye at 35 percent of the surface's opacity:
    // 0.5 becomes 0.175.
    const double opacity = AObject.Visible() ? AOpacity : AOpacity * 0.35;
    const QRectF rect = SurfaceQRect(ARect);
    // At least one pixel, so thin lines do not fade out when zoomed out: a width of 100 is 0.38 px
    // at zoom 1 and is drawn as 1.
    auto strokeWidth = [this](TvrLength ALength) { return std::max(LengthToPixels(ALength), 1.0); };
    auto designFrame = [&] {
        APainter.setOpacity(0.8 * opacity);
        APainter.setPen(SurfacePen(FColors.Guide, 1, lsDot));
        // Four lines, not a rectangle: Qt strokes a dashed rectangle's outline as a path
        // (about ten times the time of the whole object's image), its lines one by one.
        const QLineF edges[] = {QLineF(rect.topLeft(), rect.topRight()), QLineF(rect.topRight(), rect.bottomRight()),
            QLineF(rect.bottomRight(), rect.bottomLeft()), QLineF(rect.bottomLeft(), rect.topLeft())};
        APainter.drawLines(edges, 4);
        APainter.setOpacity(opacity);
    };
    APainter.setOpacity(opacity);
    if (const auto* text = dynamic_cast<const TvrTextObject*>(&AObject)) {
        // Greater than 0x00FFFFFF means that the alpha byte is not 0, so a fully transparent fill
        // is skipped whatever its other bytes hold.
        if (text->FillColor > 0x00FFFFFFu)
            APainter.fillRect(rect, SurfaceColor(text->FillColor));
        // Drawn before the borders, so that a real border covers the dotted design frame on its
        // side.
        designFrame();
        if (text->BorderSides != 0 && text->BorderWidth > 0) {
            APainter.setPen(SurfacePen(text->BorderColor, strokeWidth(text->BorderWidth), text->BorderStyle));
            if (text->BorderSides & VrBorderSideBit(bsLeft))
                APainter.drawLine(rect.topLeft(), rect.bottomLeft());
            if (text->BorderSides & VrBorderSideBit(bsTop))
                APainter.drawLine(rect.topLeft(), rect.topRight());
            if (text->BorderSides & VrBorderSideBit(bsRight))
                APainter.drawLine(rect.topRight(), rect.bottomRight());
            if (text->BorderSides & VrBorderSideBit(bsBottom))
                APainter.drawLine(rect.bottomLeft(), rect.bottomRight());
        }
        const TvrSurfaceRect inner {ARect.Left + LengthToPixels(text->PaddingLeft), ARect.Top + LengthToPixels(text->PaddingTop),
            ARect.Right - LengthToPixels(text->PaddingRight), ARect.Bottom - LengthToPixels(text->PaddingBottom)};
        if (!inner.IsEmpty() && !text->Text().empty()) {
            // The clip is the whole object and not the inner area, so text may run into the
            // padding but not beyond the object. Intersecting keeps a clip the painter already
            // has.
            APainter.setClipRect(rect, Qt::IntersectClip);
            PaintTextCached(APainter, *text, inner, opacity);
        }
    } else if (const auto* line = dynamic_cast<const TvrLineObject*>(&AObject)) {
        APainter.setPen(SurfacePen(line->Color, strokeWidth(line->Thickness), line->Style));
        // The end point comes from the line's own width and height and not from the far corner of
        // ARect, so the slope is the object's whatever rectangle is passed in.
        APainter.drawLine(QPointF(ARect.Left, ARect.Top),
            QPointF(ARect.Left + LengthToPixels(line->Width()), ARect.Top + LengthToPixels(line->Height())));
    } else if (const auto* box = dynamic_cast<const TvrRectObject*>(&AObject)) {
        const double radius = LengthToPixels(box->CornerRadius);
        QPainterPath path;
        if (radius > 0)
            path.addRoundedRect(rect, radius, radius);
        else
            path.addRect(rect);
        // The fill comes first, because the stroke is centred on the same path and its inner half
        // would otherwise be covered.
        if ((box->FillColor >> 24) != 0)
            APainter.fillPath(path, SurfaceColor(box->FillColor));
        if (box->StrokeWidth > 0)
            APainter.strokePath(path, SurfacePen(box->StrokeColor, strokeWidth(box->StrokeWidth), box->StrokeStyle));
    } else if (const auto* image = dynamic_cast<const TvrImageObject*>(&AObject)) {
        if (image->FillColor > 0x00FFFFFFu)
            APainter.fillRect(rect, SurfaceColor(image->FillColor));
        APainter.setClipRect(rect, Qt::IntersectClip);
        PaintImageCached(APainter, *image, ARect, opacity);
    } else if (TvrObjectRegistry::FindByKey(AObject.TypeKey()) != nullptr) {
        designFrame();
        APainter.setClipRect(rect, Qt::IntersectClip);
        PaintItemsCached(APainter, AObject, ARect, opacity);
    }
    // Takes AOpacity and not the reduced value, so the mark is as strong on a hidden object as on
    // a visible one.
    if (AObject.IsInherited())
        PaintInheritedMark(APainter, ARect, AOpacity);
}

void TvrDesignSurface::PaintInheritedMark(QPainter& APainter, const TvrSurfaceRect& ARect, double AOpacity)
{
    QPainterPath triangle;
    triangle.moveTo(ARect.Left, ARect.Top);
    triangle.lineTo(ARect.Left + 7, ARect.Top);
    triangle.lineTo(ARect.Left, ARect.Top + 7);
    triangle.closeSubpath();
    APainter.setOpacity(0.7 * AOpacity);
    APainter.fillPath(triangle, SurfaceColor(FColors.Accent));
}

namespace {

// Draws an entry's image at the corner at its logical size (device pixels over the scale).
// The corner is put on a whole device pixel: the image's pixels then land on the canvas's
// one to one (sharp, and copied instead of resampled).
void SurfaceDrawBitmap(QPainter& APainter, const QImage& ABitmap, double ALeft, double ATop, double ACanvasScale, double AOpacity)
{
    APainter.setOpacity(AOpacity);
    // With a scale of 1.5, a left edge of 10.3 is 15.45 device pixels, rounded to 15 and thus
    // drawn at 10.0; the shift is at most half a device pixel.
    const double left = std::round(ALeft * ACanvasScale) / ACanvasScale;
    const double top = std::round(ATop * ACanvasScale) / ACanvasScale;
    APainter.drawImage(QRectF(left, top, ABitmap.width() / ACanvasScale, ABitmap.height() / ACanvasScale), ABitmap);
}

} // namespace

// Copies the text object into a draw item, builds a key from the item and renders only when the
// cached key differs. A new item field that affects the look must also go into the key, or the old
// image stays on the surface after a change.
void TvrDesignSurface::PaintTextCached(QPainter& APainter, const TvrTextObject& AObject, const TvrSurfaceRect& AInner, double AOpacity)
{
    TvrDrawItem item;
    item.Kind = vdkText;
    // Paddings wider than the object would give a negative size: 1000 less 600 on both sides is
    // -200 and becomes 0.
    item.Width = std::max<TvrLength>(0, AObject.Width() - AObject.PaddingLeft - AObject.PaddingRight);
    item.Height = std::max<TvrLength>(0, AObject.Height() - AObject.PaddingTop - AObject.PaddingBottom);
    item.Text = AObject.Text();
    item.FontFamily = AObject.FontFamily;
    item.FontSize = AObject.FontSize;
    item.Bold = AObject.Bold;
    item.Italic = AObject.Italic;
    item.Underline = AObject.Underline;
    item.Align = AObject.Align;
    item.VAlign = AObject.VAlign;
    item.WordWrap = AObject.WordWrap;
    item.TextDirection = AObject.TextDirection;
    item.TextColor = AObject.Color;
    item.RichText = AObject.Html;
    const double scale = ScaledLength();
    // The separators keep neighbouring numbers apart, since 12 and 3 would otherwise read like 1
    // and 23. The scale is part of the key, so a change of zoom makes a new image.
    std::string key = item.Text + "|" + item.FontFamily + "|" + SurfaceNumberKey(item.FontSize) + "|" + std::to_string(item.Bold)
        + std::to_string(item.Italic) + std::to_string(item.Underline) + "|" + SurfaceHexKey(item.TextColor) + "|"
        + std::to_string(item.Align) + "|" + std::to_string(item.VAlign) + "|" + std::to_string(item.WordWrap) + "|"
        + std::to_string(item.Width) + "|" + std::to_string(item.Height) + "|" + SurfaceNumberKey(scale) + "|"
        + std::to_string(item.TextDirection);
    if (item.RichText)
        key += "|html";
    const TTextCacheEntry* entry = FindCacheEntry(&AObject, key);
    if (entry == nullptr) {
        QImage bitmap = SurfaceNewBitmap(item.Width, item.Height, scale);
        {
            // The block ends the painter before the image is moved into the cache; a painter must
            // not be active on an image that is given away.
            QPainter painter(&bitmap);
            VrPaintItem(painter, item, scale);
        }
        entry = StoreCacheEntry(&AObject, std::move(key), std::move(bitmap));
    }
    // Opacity is applied while drawing and is not in the key, so hiding or showing an object
    // reuses its image.
    SurfaceDrawBitmap(APainter, entry->Bitmap, AInner.Left, AInner.Top, FCanvasScale, AOpacity);
}

void TvrDesignSurface::PaintImageCached(QPainter& APainter, const TvrImageObject& AObject, const TvrSurfaceRect& ARect, double AOpacity)
{
    // Without data there is nothing to render or cache; a crossed box marks the place instead.
    if (AObject.Data().empty()) {
        const QRectF rect = SurfaceQRect(ARect);
        APainter.setOpacity(AOpacity);
        APainter.setPen(SurfacePen(FColors.Guide, 1, lsSolid));
        APainter.setBrush(Qt::NoBrush);
        APainter.drawRect(rect);
        APainter.drawLine(rect.topLeft(), rect.bottomRight());
        APainter.drawLine(rect.topRight(), rect.bottomLeft());
        return;
    }
    const double scale = ScaledLength();
    const std::string& data = AObject.Data();
    // The key holds the data's length and hash in place of the bytes, which keeps it short. The
    // hash still runs over the whole data at each paint, also when the image is already cached.
    std::string key = "img|" + std::to_string(data.size()) + "|"
        + std::to_string(static_cast<int32_t>(VrHashLittle(data.data(), data.size(), 0))) + "|" + std::to_string(AObject.Mode) + "|"
        + std::to_string(AObject.Width()) + "|" + std::to_string(AObject.Height()) + "|" + SurfaceNumberKey(scale);
    const TTextCacheEntry* entry = FindCacheEntry(&AObject, key);
    if (entry == nullptr) {
        TvrDrawItem item;
        item.Kind = vdkImage;
        item.ImageData = data;
        item.ImageMode = AObject.Mode;
        item.Width = AObject.Width();
        item.Height = AObject.Height();
        QImage bitmap = SurfaceNewBitmap(item.Width, item.Height, scale);
        {
            QPainter painter(&bitmap);
            VrPaintItem(painter, item, scale);
        }
        entry = StoreCacheEntry(&AObject, std::move(key), std::move(bitmap));
    }
    SurfaceDrawBitmap(APainter, entry->Bitmap, ARect.Left, ARect.Top, FCanvasScale, AOpacity);
}

// Serves the registered object kinds without drawing code of their own here. The property rows are
// read at each paint to form the key, so a look that depends on anything besides these rows, the
// size and the scale would not be refreshed.
void TvrDesignSurface::PaintItemsCached(QPainter& APainter, const TvrObject& AObject, const TvrSurfaceRect& ARect, double AOpacity)
{
    const double scale = ScaledLength();
    std::string key = "obj|" + std::to_string(AObject.Width()) + "|" + std::to_string(AObject.Height()) + "|" + SurfaceNumberKey(scale);
    TvrPropertyList properties;
    AObject.GetProperties(properties);
    // Every row that can change the look; the position cannot (the items are made relative
    // to the object), so moving an object keeps its image.
    for (const TvrProperty& property : properties)
        if (property.Key != "left" && property.Key != "top")
            key += "|" + property.Key + "=" + property.Value;
    const TTextCacheEntry* entry = FindCacheEntry(&AObject, key);
    if (entry == nullptr) {
        std::vector<TvrDrawItem> items;
        // The callback returns each text unchanged, so nothing is substituted in the design view.
        VrRenderObject(AObject, 0, AObject.Height(), [](const std::string& AText) { return AText; }, true, items, nullptr);
        QImage bitmap = SurfaceNewBitmap(AObject.Width(), AObject.Height(), scale);
        {
            QPainter painter(&bitmap);
            for (TvrDrawItem& item : items) {
                // The items' left positions include the object's own, while the image starts at
                // the object's corner: with the object at 20000, an item at 25000 belongs at 5000.
                // Tops are used as they come.
                item.Left -= AObject.Left();
                VrPaintItem(painter, item, scale);
            }
        }
        entry = StoreCacheEntry(&AObject, std::move(key), std::move(bitmap));
    }
    SurfaceDrawBitmap(APainter, entry->Bitmap, ARect.Left, ARect.Top, FCanvasScale, AOpacity);
}

} // namespace velReport
