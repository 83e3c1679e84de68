#include "HtmlViewer/Viewport/LoadingSkeleton.h"

#include "HtmlViewer/Images/ImagePlaceholders.h"

#include <algorithm>

namespace HtmlViewer {

namespace {

// The icon is a square centred in the box. It isn't shrunk to fit, so the box must be larger than
// AIconSide.
void PaintImageBox(IHtmlCanvas& ACanvas, const TRectF& ABox, float AIconSide)
{
    ACanvas.FillRect(ABox, 3, SkeletonImageFillColor, 1);
    ACanvas.StrokeRect(ABox, 3, SkeletonImageBorderColor, 1, false);
    const float cx = (ABox.Left + ABox.Right) * 0.5f;
    const float cy = (ABox.Top + ABox.Bottom) * 0.5f;
    const float half = AIconSide * 0.5f;
    DrawMissingImageIcon(ACanvas, TRectF { cx - half, cy - half, cx + half, cy + half });
}

}

void PaintDocumentSkeleton(IHtmlCanvas& ACanvas, float AWidth, int32_t AImagePlaceholderCount)
{
    // 1. The column.
    const float cw = std::min(600.0f, std::max(220.0f, AWidth - 32));
    // Centres the column but keeps a 16 px margin on the left. A width of 800 gives a 600 px
    // column at x = 100; a width of 400 gives 368 px at x = 16.
    const float x0 = std::max(16.0f, (AWidth - cw) * 0.5f);
    float y = 22;
    // 2. One bar of a fraction of the column, then a 10 px gap.
    const auto bar = [&](float AFraction, float AHeight) {
        // Advances the shared y, so the order of the bar calls is the order on the page.
        ACanvas.FillRect(TRectF { x0, y, x0 + cw * AFraction, y + AHeight }, AHeight * 0.35f, SkeletonBarColor, 1);
        y += AHeight + 10;
    };
    // 3. Title bars.
    bar(0.58f, 17);
    bar(0.34f, 10);
    y += 8;
    // 4-5. The large image box.
    const int32_t count = std::clamp(AImagePlaceholderCount, 0, MaxSkeletonImagePlaceholders);
    if (count >= 1) {
        // For a 600 px column the box is 174 px high; for 368 px the factor gives about 107,
        // raised to 110.
        const float height = std::min(190.0f, std::max(110.0f, cw * 0.29f));
        PaintImageBox(ACanvas, TRectF { x0, y, x0 + cw, y + height }, 34);
        y += height + 18;
    }
    // 6. Text bars.
    bar(0.92f, 12);
    bar(0.78f, 12);
    bar(0.86f, 12);
    // 7. One or two tiles and a last bar.
    if (count >= 2) {
        y += 8;
        // Two tiles and the 12 px between them fill the column: 600 px gives tiles of 294 px.
        // Their height would be about 162 px and is capped at 120.
        const float tw = (cw - 12) * 0.5f;
        const float th = std::min(120.0f, std::max(78.0f, tw * 0.55f));
        PaintImageBox(ACanvas, TRectF { x0, y, x0 + tw, y + th }, 30);
        // With a count of 2 just the left tile is drawn and the right half stays empty; the row
        // takes the same height either way.
        if (count >= 3)
            PaintImageBox(ACanvas, TRectF { x0 + tw + 12, y, x0 + tw + 12 + tw, y + th }, 30);
        y += th + 16;
        bar(0.64f, 12);
    }
}

void PaintDeferredContentPlaceholder(IHtmlCanvas& ACanvas, const TRectF& ARect)
{
    // 1.
    const float w = ARect.Width();
    const float h = ARect.Height();
    // Written as negated tests so that a NaN size is turned away too.
    if (!(w > 0) || !(h > 0))
        return;
    // 2.
    const float ix = std::min(18.0f, std::max(6.0f, w * 0.06f));
    // Insets, bar height and gap scale with the rect within limits. A rect of 300 by 100 gives
    // insets of 18 and 12, bars of 8, a gap of 6.4 and an inner width of 264.
    const float iy = std::min(18.0f, std::max(6.0f, h * 0.12f));
    const float b = std::min(14.0f, std::max(6.0f, h * 0.08f));
    const float g = std::max(4.0f, b * 0.8f);
    const float iw = std::max(24.0f, w - 2 * ix);
    const float left = ARect.Left + ix;
    float top = ARect.Top + iy;
    // 3-5. Each further bar only when the rect has room for it.
    ACanvas.FillRect(TRectF { left, top, left + iw * 0.88f, top + b }, b * 0.35f, 0x1E000000, 1);
    // In that example the second bar needs a height of 42.4 and the third 58.8, so all three are
    // drawn. The first is drawn in any rect that isn't empty.
    if (h < iy + 2 * b + g + 8)
        return;
    top += b + g;
    ACanvas.FillRect(TRectF { left, top, left + iw * 0.72f, top + b }, b * 0.35f, 0x16000000, 1);
    if (h < iy + 3 * b + 2 * g + 10)
        return;
    top += b + g;
    ACanvas.FillRect(TRectF { left, top, left + iw * 0.58f, top + b }, b * 0.35f, 0x12000000, 1);
}

}
