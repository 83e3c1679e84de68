/*
 * Shows a glyph or raw SVG text in a widget. The setters store a changed value and ask for a
 * paint; paintEvent then works out the target rectangle and the bitmap size in device pixels, has
 * the glyph renderer supply the bitmap and draws it. The fixed colour serves as both base and
 * current colour.
 */
#include "velRibbon/Glyphs/SvgImage.h"

#include "velRibbon/Glyphs/DevicePixels.h"
#include "velRibbon/Glyphs/GlyphText.h"
#include "velRibbon/Glyphs/Glyphs.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace velRibbon {

TVelSvgImage::TVelSvgImage(QWidget* AOwner) : QWidget(AOwner)
{
    resize(32, 32);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TVelSvgImage::SetFixedColor(TAlphaColor AValue)
{
    if (FFixedColor == AValue)
        return;
    FFixedColor = AValue;
    Repaint();
}

void TVelSvgImage::SetGlyph(const std::string& AValue)
{
    if (FGlyph == AValue)
        return;
    FGlyph = AValue;
    Repaint();
}

void TVelSvgImage::SetGlyphCollections(const std::string& AValue)
{
    if (FGlyphCollections == AValue)
        return;
    FGlyphCollections = AValue;
    Repaint();
}

void TVelSvgImage::SetKeepAspect(bool AValue)
{
    if (FKeepAspect == AValue)
        return;
    FKeepAspect = AValue;
    Repaint();
}

void TVelSvgImage::SetSvgText(const std::string& AValue)
{
    if (FSvgText == AValue)
        return;
    FSvgText = AValue;
    Repaint();
}

std::vector<std::string> TVelSvgImage::Collections() const
{
    std::string text = FGlyphCollections;
    std::replace(text.begin(), text.end(), ',', ';');
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes text.size(), so the part after the last separator is handled too. "a,
    // b;;c" gives a, b and c; text without a usable part gives the default pair.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        std::string part = TrimAsciiSpace(std::string_view(text).substr(start, end - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = end + 1;
    }
    if (parts.empty())
        parts = {"RibbonIconsColor", "RibbonIconsWhite"};
    return parts;
}

QRectF TVelSvgImage::TargetRect() const
{
    QRectF target(0, 0, width(), height());
    if (FKeepAspect) {
        // The largest centred square: a widget of 40 by 30 gives a side of 30 starting at x = 5, y
        // = 0.
        const double side = std::min(target.width(), target.height());
        target = QRectF((target.width() - side) / 2, (target.height() - side) / 2, side, side);
    }
    return target;
}

QSize TVelSvgImage::BitmapSize(const QRectF& ATarget, double AScaleX, double AScaleY)
{
    // Scales below 1 count as 1, and no side falls below 1 pixel. nearbyint normally rounds halves
    // to the even number, so at scale 1.5 a side of 33 (49.5) gives 50 and one of 31 (46.5) gives
    // 46.
    const double sx = std::max(1.0, AScaleX), sy = std::max(1.0, AScaleY);
    const int w = std::max(1, static_cast<int>(std::nearbyint(std::max(1.0, ATarget.width()) * sx)));
    const int h = std::max(1, static_cast<int>(std::nearbyint(std::max(1.0, ATarget.height()) * sy)));
    return QSize(w, h);
}

void TVelSvgImage::Repaint()
{
    update();
}

double TVelSvgImage::PixelScaleX() const
{
    return devicePixelRatioF();
}

double TVelSvgImage::PixelScaleY() const
{
    return devicePixelRatioF();
}

void TVelSvgImage::paintEvent(QPaintEvent* AEvent)
{
    QWidget::paintEvent(AEvent);
    if (width() <= 0 || height() <= 0)
        return;
    const QRectF target = TargetRect();
    const QSize size = BitmapSize(target, PixelScaleX(), PixelScaleY());
    std::unique_ptr<QImage> own;
    const QImage* bitmap = nullptr;
    // SVG text takes precedence: when it gives no bitmap, the glyph name is not tried. Its bitmap
    // belongs to own, which must live until drawImage is done; a glyph's bitmap stays with the
    // cache.
    if (!FSvgText.empty()) {
        try {
            own = RenderGlyphSvg(FSvgText, size.width(), size.height(), FFixedColor, FFixedColor);
        } catch (const std::exception&) {
            own.reset();
        }
        bitmap = own.get();
    } else if (!FGlyph.empty()) {
        bitmap = RenderGlyphBitmap(FGlyph, Collections(), size.width(), size.height(), FFixedColor, FFixedColor);
    }
    if (!bitmap)
        return;
    QPainter painter(this);
    // The bitmap was made for the device's pixels, so smoothing would only blur it.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(SnapRectToPixels(target, std::max(PixelScaleX(), PixelScaleY())), *bitmap);
}

}
