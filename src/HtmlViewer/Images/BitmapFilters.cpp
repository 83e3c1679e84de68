/*
 * Changes the pixels of a bitmap in place: a box blur, a brightness and grayscale adjustment, and
 * a cut to a rounded rectangle. Each operation first gets the underlying QImage as 32-bit
 * premultiplied ARGB, which lets the loops treat a scan line as an array of QRgb, and does nothing
 * when the bitmap is null. ApplyBitmapFilters chains blur and colour in that order, while the mask
 * is a separate call.
 */
#include "HtmlViewer/Images/BitmapFilters.h"

#include "HtmlViewer/Viewport/LayerGeometry.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <vector>

namespace HtmlViewer {

namespace {

QImage* Image(THtmlBitmap& ABitmap) { return ABitmap.IsNull() ? nullptr : static_cast<QImage*>(ABitmap.NativeImage()); }

// The bitmap's pixels as premultiplied ARGB, converted in place when needed.
QImage* PremultipliedImage(THtmlBitmap& ABitmap)
{
    QImage* image = Image(ABitmap);
    // The conversion replaces the image's contents, so a scan line pointer fetched earlier must
    // not be used afterwards.
    if (image && image->format() != QImage::Format_ARGB32_Premultiplied)
        *image = image->convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// ACount must not be zero. The blur windows always include the pixel itself, so they count at
// least 1.
int Average(int ASum, int ACount) { return static_cast<int>(std::lround(static_cast<double>(ASum) / ACount)); }

}

void BlurBitmap(THtmlBitmap& ABitmap, float ARadius)
{
    // A radius below 0.5 rounds to 0 and leaves the bitmap untouched, its format included. The cap
    // of 12 limits each pass to 25 reads per pixel.
    const int radius = std::clamp(static_cast<int>(std::lround(ARadius)), 0, 12);
    QImage* image = radius > 0 ? PremultipliedImage(ABitmap) : nullptr;
    if (!image)
        return;
    const int width = image->width();
    const int height = image->height();
    // Both passes read from these buffers and not from the image, so pixels already written by
    // pass 2 never feed into later averages.
    std::vector<QRgb> source(static_cast<size_t>(width) * height);
    std::vector<QRgb> horizontal(source.size());
    for (int y = 0; y < height; ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(image->constScanLine(y)), width, source.begin() + static_cast<size_t>(y) * width);
    const auto at = [&](const std::vector<QRgb>& APixels, int AX, int AY) { return APixels[static_cast<size_t>(AY) * width + AX]; };
    // Pass 1: rows. Averaging premultiplied channels keeps colour within alpha.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int a = 0, r = 0, g = 0, b = 0, n = 0;
            // The window is cut off at the borders and n counts only the pixels really read. With
            // a width of 5 and a radius of 2, x = 0 averages columns 0 to 2 and divides by 3, so
            // the edges do not fade.
            for (int i = std::max(0, x - radius); i <= std::min(width - 1, x + radius); ++i, ++n) {
                const QRgb p = at(source, i, y);
                a += qAlpha(p);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            horizontal[static_cast<size_t>(y) * width + x] = qRgba(Average(r, n), Average(g, n), Average(b, n), Average(a, n));
        }
    }
    // Pass 2: columns, back into the bitmap.
    for (int y = 0; y < height; ++y) {
        // scanLine detaches the pixel data when another QImage shares it, so copies of the image
        // keep their old pixels.
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < width; ++x) {
            int a = 0, r = 0, g = 0, b = 0, n = 0;
            for (int i = std::max(0, y - radius); i <= std::min(height - 1, y + radius); ++i, ++n) {
                const QRgb p = at(horizontal, x, i);
                a += qAlpha(p);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
            row[x] = qRgba(Average(r, n), Average(g, n), Average(b, n), Average(a, n));
        }
    }
}

void ApplyBrightnessGrayscale(THtmlBitmap& ABitmap, float ABrightness, float AGrayscale)
{
    // Neutral settings return early, which spares the pixels the rounding of unpremultiplying and
    // premultiplying again.
    if (std::fabs(ABrightness - 1) <= 0.001f && AGrayscale <= 0.001f)
        return;
    QImage* image = PremultipliedImage(ABitmap);
    if (!image)
        return;
    const double g = std::clamp(static_cast<double>(AGrayscale), 0.0, 1.0);
    const double b = std::clamp(static_cast<double>(ABrightness), 0.0, 8.0);
    for (int y = 0; y < image->height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (int x = 0; x < image->width(); ++x) {
            // The filter works on straight colour; the result is premultiplied again.
            const QRgb straight = qUnpremultiply(row[x]);
            const double luma = std::clamp(0.299 * qRed(straight) + 0.587 * qGreen(straight) + 0.114 * qBlue(straight), 0.0, 255.0);
            const auto channel = [&](int AValue) {
                // Mixes the channel with the luma by g, then scales by b. For pure red with g =
                // 0.5 and b = 2, luma is 76.245: red reaches 331 and is clamped to 255, while
                // green and blue become 76.
                return std::clamp(static_cast<int>(std::lround((AValue * (1 - g) + luma * g) * b)), 0, 255);
            };
            // Alpha is carried over unchanged; only colour is filtered.
            row[x] = qPremultiply(qRgba(channel(qRed(straight)), channel(qGreen(straight)), channel(qBlue(straight)), qAlpha(straight)));
        }
    }
}

void ApplyBitmapFilters(THtmlBitmap& ABitmap, float ABlurRadius, float ABrightness, float AGrayscale)
{
    if (ABlurRadius > 0.01f)
        BlurBitmap(ABitmap, ABlurRadius);
    if (std::fabs(ABrightness - 1) > 0.001f || AGrayscale > 0.001f)
        ApplyBrightnessGrayscale(ABitmap, ABrightness, AGrayscale);
}

void MaskBitmapToRoundedRect(THtmlBitmap& ABitmap, const TRectF& ARect, float ARadius)
{
    QImage* image = PremultipliedImage(ABitmap);
    if (!image)
        return;
    TRectF rect = ARect;
    // Written as negated comparisons so that a NaN size also falls back to the whole image, just
    // like an empty or negative one.
    if (!(rect.Width() > 0) || !(rect.Height() > 0))
        rect = { 0, 0, static_cast<float>(image->width()), static_cast<float>(image->height()) };
    for (int y = 0; y < image->height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image->scanLine(y));
        // Pixels are tested at their centres, so (0, 0) is judged at (0.5, 0.5). Each one is
        // either kept or cleared, without partial alpha along the curve.
        for (int x = 0; x < image->width(); ++x) {
            // A transparent premultiplied pixel has no colour either.
            if (!PointInRoundedRect({ x + 0.5f, y + 0.5f }, rect, ARadius))
                row[x] = 0;
        }
    }
}

}
