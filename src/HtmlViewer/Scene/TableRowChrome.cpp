/*
 * Paints a table row's box in steps that each draw over the one before. One corner radius is
 * worked out first and shared by shadow, fill and border, so their outlines agree. The background
 * image depends on a cache and may be absent from a paint.
 */
#include "HtmlViewer/Scene/TableRowChrome.h"

#include <algorithm>

#include "Core/Utf8.h"

namespace HtmlViewer {

namespace {

bool IsCardSection(THtmlLayoutSectionKind AKind)
{
    return AKind == mlsCta || AKind == mlsSpeaker || AKind == mlsCard;
}

}

float ResolveRowCornerRadius(const THtmlPaintTableRow& ARow)
{
    const float radius = std::max(0.0f, ARow.BorderRadius);
    if (radius <= 0 && !ARow.TableIsPresentation && IsCardSection(ARow.SectionKind))
        return 4;
    return radius;
}

bool RowHasSoftShadow(const THtmlPaintTableRow& ARow)
{
    // A declared shadow holds even in a presentation table; only the shadow implied by a card
    // section is withheld there.
    if (ARow.HasShadow)
        return true;
    if (ARow.TableIsPresentation)
        return false;
    return IsCardSection(ARow.SectionKind);
}

void PaintTableRowChrome(IHtmlTableRowPaintContext* AContext, IHtmlCanvas& ACanvas, const TRectF& ARowRect,
    const THtmlPaintTableRow& ARow, const TRectF& ABackgroundRect)
{
    if (AContext == nullptr)
        return;
    const TRectF background = ABackgroundRect.Width() > 0 && ABackgroundRect.Height() > 0 ? ABackgroundRect : ARowRect;
    // The cap is half the shorter side: a card row 200 wide and 6 high gets radius 3 instead of 4.
    const float radius
        = std::min(ResolveRowCornerRadius(ARow), std::max(0.0f, std::min(ARowRect.Width(), ARowRect.Height()) * 0.5f));
    if (RowHasSoftShadow(ARow))
        AContext->DrawSoftShadow(ACanvas, ARowRect, radius);
    if (ARow.BackgroundColor != 0)
        ACanvas.FillRect(ARowRect, radius, ARow.BackgroundColor, 1);
    const std::string& key = ARow.BackgroundImageKey;
    if (!Velmora::Core::Trim(key).empty() && MayLoadImageUrl(*AContext, key)) {
        THtmlBitmap bitmap;
        if (AContext->TryGetCachedBitmap(key, bitmap) && !bitmap.IsNull()) {
            const TRectF fitted = AContext->FitBitmapRect(bitmap.Width(), bitmap.Height(), background, BackgroundLayerOf(ARow));
            AContext->DrawBackgroundBitmapClipped(ACanvas, bitmap, ARowRect, fitted, ARow.BackgroundRepeat);
        } else {
            // A missing or null bitmap is only requested here; this paint goes on with the colour
            // and border.
            AContext->QueueImageLoad(key);
        }
    }
    if (ARow.BorderWidth > 0)
        ACanvas.StrokeRect(ARowRect, radius, ARow.BorderColor, ARow.BorderWidth, false);
}

}
