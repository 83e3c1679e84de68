/*
 * Paints laid-out tokens and whole paint items: boxes, pictures, tab leaders and text.
 * DrawTextPaintItem paints one box from back to front, from shadow to border, then passes its
 * tokens to DrawTextLayoutTokens, which sends each to the picture, tab leader or text code.
 * Pictures come from the context's cache; one that is missing is queued for loading and left out
 * of this paint. Clips and canvas state are set between SaveState and RestoreState, so they do not
 * reach what is drawn next.
 */
#include "HtmlViewer/Text/TokenDrawing.h"

#include "HtmlViewer/Text/TextMeasurement.h"
#include "HtmlViewer/Text/TextPainting.h"

#include <algorithm>
#include <cmath>

namespace HtmlViewer {

namespace {

// Remote keys only with consent; a context-less caller never loads anything.
bool MayUseImage(IHtmlTextTokenDrawContext& context, const std::string& key)
{
    // The blank test comes first, so the context is never asked about an empty key. A local key
    // passes without consent; a remote one also needs AllowRemoteImages.
    return !IsBlankName(key) && (!context.IsRemoteUrl(key) || context.AllowRemoteImages());
}

}

// Repeats the leader's pattern as often as it fits in AWidth and returns an empty string when
// there is nothing to draw: a width under 1, a kind without a pattern, or a pattern that does not
// fit once.
std::string BuildTabLeaderText(THtmlEditorTabLeader ALeader, float AWidth, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily)
{
    if (AWidth < 1)
        return {};
    std::string pattern;
    switch (ALeader) {
    case hetlDots: pattern = ". "; break;
    case hetlDashes: pattern = "-"; break;
    case hetlUnderline: pattern = "_"; break;
    case hetlMiddleDot: pattern = "\xC2\xB7 "; break;
    default: return {};
    }
    const auto measure = [&](const std::string& text) {
        return MeasureShapedTextWidth(PaintingMeasureCache(), text, AFontSize, AStyles, AFontFamily, 0, mtdLtr);
    };
    const float p = measure(pattern);
    // A pattern that measures next to nothing would make the division below give a huge or
    // infinite count.
    if (p <= 0.1f)
        return {};
    // Rounded down, so a width of 50 with a pattern of 6.2 gives 8 repetitions, and a width of 5
    // gives none.
    const double count = std::floor(AWidth / p);
    if (count <= 0)
        return {};
    // A leader never holds more repetitions than fit at the pattern's own width.
    const size_t n = static_cast<size_t>(std::min(count, 100000.0));
    std::string text;
    text.reserve(pattern.size() * n);
    for (size_t i = 0; i < n; ++i)
        text += pattern;
    // The whole text can measure wider than the sum of its patterns, so it is measured again and
    // shortened until it fits. Whole patterns are removed by byte length, so a character of
    // several bytes is never cut in two.
    while (!text.empty() && measure(text) > AWidth + 0.05f)
        text.resize(text.size() - pattern.size());
    return text;
}

void DrawTabLeader(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken) { DrawTabLeader(ACanvas, AToken, AToken.Rect); }

void DrawTabLeader(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken, const TRectF& ARect)
{
    const std::string leader = BuildTabLeaderText(AToken.Object().TabLeader, ARect.Width(), AToken.FontSize,
        AToken.FontStyles, AToken.FontFamily);
    // Leaves before SaveState, so saves and restores stay paired.
    if (leader.empty())
        return;
    ACanvas.SaveState();
    // Keeps glyph ink inside the tab's own space, away from the text on either side. RestoreState
    // lifts the clip again.
    ACanvas.IntersectClipRect(ARect);
    ACanvas.SetFillColor(AToken.FontColor);
    const std::string family = ResolveCanvasFontFamily(AToken.FontFamily, leader);
    ACanvas.SetFont(CanvasFontSize(AToken.FontSize), AToken.FontStyles, family);
    // The leader is drawn left to right whatever the token's direction, matching the direction it
    // was measured in.
    DrawStyledText(ACanvas, ARect, leader, AToken.FontSize, AToken.FontStyles, family, 0, AToken.FontColor, false,
        mtdLtr);
    ACanvas.RestoreState();
}

// Returns a copy of the bitmap scaled to the target size, with the pixels outside the rounded
// corners made transparent. ABitmap itself is not changed. The result is null when the source is
// null, a side is not above zero, or no target can be created.
THtmlBitmap BuildRoundedCornerBitmap(const THtmlBitmap& ABitmap, float AWidth, float AHeight, float ARadius)
{
    // Written as a negated comparison so that a NaN side is refused too.
    if (ABitmap.IsNull() || !(AWidth > 0) || !(AHeight > 0))
        return {};
    // Sides are rounded up to whole pixels: 40.3 becomes 41. The caller scales the result back
    // into its exact rectangle.
    const int width = std::max(1, static_cast<int>(std::ceil(AWidth)));
    const int height = std::max(1, static_cast<int>(std::ceil(AHeight)));
    THtmlBitmap target = THtmlBitmap::Create(width, height);
    if (target.IsNull())
        return {};
    {
        // The inner scope ends the canvas before the loop below reads and writes the pixels of the
        // same bitmap.
        auto canvas = CreateBitmapCanvas(target);
        canvas->DrawBitmap(ABitmap,
            TRectF { 0, 0, static_cast<float>(ABitmap.Width()), static_cast<float>(ABitmap.Height()) },
            TRectF { 0, 0, static_cast<float>(width), static_cast<float>(height) }, 1, false);
    }
    // No more than half of the shorter side, so that the corner squares cannot overlap: 30 by 10
    // with a radius of 8 uses 5.
    const float r = std::min(ARadius, std::min(width, height) * 0.5f);
    const int extent = static_cast<int>(std::ceil(r));
    // Each corner square of side r; the circle centre lies r in from the corner.
    for (int y = 0; y < height; ++y) {
        const float cy = y + 0.5f;
        const bool top = cy < r;
        const bool bottom = cy > height - r;
        if (!top && !bottom)
            continue;
        for (int x = 0; x < width; ++x) {
            // Skips the columns between the corner squares. The extent is rounded up, so with a
            // radius of 2.5 the third column is still tested.
            if (x >= extent && x < width - extent)
                continue;
            const float cx = x + 0.5f;
            const bool left = cx < r;
            const bool right = cx > width - r;
            if (!left && !right)
                continue;
            const float ox = left ? r : width - r;
            const float oy = top ? r : height - r;
            const float dx = cx - ox;
            const float dy = cy - oy;
            // Pixels are tested at their centres. With a radius of 8, pixel 0,0 is 7.5 off on both
            // axes, and 112.5 is above 64, so it is cleared; pixel 2,2 is 5.5 off, and 60.5 keeps
            // it. Clearing sets only the top byte, the alpha, to zero. Each pixel is kept or
            // cleared whole, with no soft edge.
            if (dx * dx + dy * dy > r * r)
                target.SetPixel(x, y, target.Pixel(x, y) & 0x00FFFFFFu);
        }
    }
    return target;
}

// The masked copy is built anew on each call, at the size of ADest, so rounded pictures cost more
// to paint than square ones. Nothing is drawn without a canvas, a bitmap or a rectangle with an
// area.
void DrawBitmapWithRoundedCorners(IHtmlCanvas* ACanvas, const THtmlBitmap& ABitmap, const TRectF& ADest, float ARadius)
{
    if (ACanvas == nullptr || ABitmap.IsNull() || ADest.Width() <= 0 || ADest.Height() <= 0)
        return;
    const float r = std::min(std::max(0.0f, ARadius), std::min(ADest.Width(), ADest.Height()) * 0.5f);
    // With practically no radius the source is drawn directly, which saves the copy and the pixel
    // loop.
    if (r <= 0.01f) {
        ACanvas->DrawBitmap(ABitmap,
            TRectF { 0, 0, static_cast<float>(ABitmap.Width()), static_cast<float>(ABitmap.Height()) }, ADest, 1, true);
        return;
    }
    const THtmlBitmap masked = BuildRoundedCornerBitmap(ABitmap, ADest.Width(), ADest.Height(), r);
    if (masked.IsNull())
        return;
    ACanvas->DrawBitmap(masked, TRectF { 0, 0, static_cast<float>(masked.Width()), static_cast<float>(masked.Height()) },
        ADest, 1, true);
}

// AContext may be null: every token then counts as visible and images are left out, while
// backgrounds, tab leaders and text are still painted. AOffset moves the rectangles only for this
// paint; the tokens stay as they are.
void DrawTextLayoutTokens(IHtmlTextTokenDrawContext* AContext, IHtmlCanvas& ACanvas,
    const std::vector<THtmlTextLayoutToken>& ATokens, TPointF AOffset)
{
    for (const THtmlTextLayoutToken& token : ATokens) {
        const TRectF tokenRect = MovedPaintRect(token.Rect, AOffset);
        if ((AContext != nullptr && !AContext->IsRectVisible(tokenRect)) || token.IsEditorPlaceholder)
            continue;
        if (token.Kind == mlrFormControl)
            continue; // the viewer paints form controls itself
        if (token.Kind == mlrImage) {
            if (AContext == nullptr || !MayUseImage(*AContext, token.Object().ImageKey))
                continue;
            THtmlBitmap bitmap;
            // A cache hit with a null bitmap counts as a miss. In both cases the load is queued
            // and the picture's place stays empty in this paint.
            if (AContext->TryGetCachedBitmap(token.Object().ImageKey, bitmap) && !bitmap.IsNull())
                DrawBitmapWithRoundedCorners(&ACanvas, bitmap, tokenRect, token.Object().ImageBorderRadius);
            else
                AContext->QueueImageLoad(token.Object().ImageKey);
            continue;
        }
        // A background whose alpha byte is zero is invisible and is skipped. The fill comes before
        // the whitespace test below, so blanks between words get their background too.
        if ((token.BackgroundColor >> 24) != 0)
            ACanvas.FillRect(tokenRect, 0, token.BackgroundColor, 1);
        if (token.IsTabStop) {
            DrawTabLeader(ACanvas, token, tokenRect);
        } else if (!token.IsCollapsibleWhitespace && !token.Text.empty()) {
            ACanvas.SetFillColor(token.FontColor);
            ACanvas.SetFont(CanvasFontSize(token.FontSize), token.FontStyles,
                ResolveCanvasFontFamily(token.FontFamily, token.Text));
            DrawLayoutTokenText(ACanvas, token, tokenRect);
        }
    }
}

// The order of the steps is the stacking order: shadow, fill, background picture, border, then
// text. The overflow clip is set after the border, so it limits only the text and inline pictures.
void DrawTextPaintItem(IHtmlTextPaintItemDrawContext* AContext, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset)
{
    if (AContext == nullptr || AItem.VisibilityHidden)
        return;
    ACanvas.SaveState();
    const TRectF rect = MovedPaintRect(AItem.Rect, AOffset);
    // Limits the radius to half of the shorter side, so 20 on a box of 60 by 24 becomes 12. The
    // outer lower bound covers a box with a negative size.
    const float radius = std::min(std::max(0.0f, AItem.CornerRadius),
        std::max(0.0f, std::min(rect.Width(), rect.Height()) * 0.5f));
    if (AItem.HasShadow)
        AContext->DrawSoftShadow(ACanvas, rect, radius);
    FillRectColorOrGradient(&ACanvas, rect, AItem.FillColor, AItem.HasLinearGradient, AItem.LinearGradientAngleDeg,
        AItem.LinearGradientStops, radius);
    // Background pictures follow the same consent rule and the same queueing on a cache miss as
    // image tokens.
    if (MayUseImage(*AContext, AItem.BackgroundImageKey)) {
        THtmlBitmap bitmap;
        if (AContext->TryGetCachedBitmap(AItem.BackgroundImageKey, bitmap) && !bitmap.IsNull()) {
            const TRectF base = AContext->FitBitmapRect(bitmap.Width(), bitmap.Height(), rect, AItem.Effects().BackgroundSize,
                AItem.Effects().HasBackgroundWidthPercent, AItem.Effects().HasBackgroundHeightPercent, AItem.Effects().BackgroundWidthPercent,
                AItem.Effects().BackgroundHeightPercent, AItem.Effects().BackgroundWidthPx, AItem.Effects().BackgroundHeightPx,
                AItem.Effects().BackgroundPositionX, AItem.Effects().BackgroundPositionY, AItem.Effects().HasBackgroundPositionXPercent,
                AItem.Effects().HasBackgroundPositionYPercent, AItem.Effects().HasBackgroundPositionXPx, AItem.Effects().HasBackgroundPositionYPx,
                AItem.Effects().BackgroundPositionXPercent, AItem.Effects().BackgroundPositionYPercent, AItem.Effects().BackgroundPositionXPx,
                AItem.Effects().BackgroundPositionYPx);
            AContext->DrawBackgroundBitmapClipped(ACanvas, bitmap, rect, base, AItem.Effects().BackgroundRepeat);
        } else {
            AContext->QueueImageLoad(AItem.BackgroundImageKey);
        }
    }
    if (AItem.StrokeThickness > 0)
        DrawBoxBorderSides(&ACanvas, rect, AItem.StrokeColor, AItem.StrokeThickness, radius, AItem.StrokeEdges,
            AItem.StrokeSideWidths, AItem.StrokeSideColors, AItem.StrokeDashed);
    if (AItem.OverflowHidden) {
        // Glyph ink may pass the box by up to 3 px above and below.
        TRectF clip = rect;
        // The clip grows only as far as the text needs, and by at most 3. With the box top at 100,
        // text starting at 98 moves the clip to 98, and text starting at 96 moves it to 97. The
        // left and right edges are not widened, even for italics.
        for (const THtmlTextLayoutToken& token : AItem.TextTokens) {
            if (token.Kind != mlrText)
                continue;
            const TRectF bounds = ComputeTokenTextBounds(token, MovedPaintRect(token.Rect, AOffset));
            if (bounds.Top < clip.Top)
                clip.Top = std::max(bounds.Top, rect.Top - 3);
            if (bounds.Bottom > clip.Bottom)
                clip.Bottom = std::min(bounds.Bottom, rect.Bottom + 3);
        }
        ACanvas.IntersectClipRect(clip);
    }
    if (!AItem.TextTokens.empty()) {
        DrawTextLayoutTokens(AContext, ACanvas, AItem.TextTokens, AOffset);
    } else {
        // An item without tokens is drawn from its own text as one piece, with the direction left
        // automatic.
        ACanvas.SetFillColor(AItem.FontColor);
        const std::string family = IsBlankName(AItem.FontFamily) ? std::string()
                                                             : ResolveCanvasFontFamily(AItem.FontFamily, AItem.Text);
        ACanvas.SetFont(CanvasFontSize(AItem.FontSize), AItem.FontStyles, family);
        TRectF textRect = rect;
        // The indent may not push the start closer than 12 px to the right edge: a box from 0 to
        // 100 with an indent of 95 starts its text at 88.
        if (AItem.TextIndent != 0)
            textRect.Left = std::min(rect.Right - 12, rect.Left + AItem.TextIndent);
        // Strike-through is passed as false because the line is drawn just below; passing it here
        // as well would draw it twice.
        DrawStyledText(ACanvas, textRect, AItem.Text, AItem.FontSize, AItem.FontStyles, AItem.FontFamily, 0,
            AItem.FontColor, false, mtdAuto);
        if (AItem.StrikeThrough)
            DrawStrikeThroughLine(ACanvas, textRect, AItem.FontColor, AItem.FontSize);
    }
    ACanvas.RestoreState();
}

}
