#pragma once

// Drawing whole token lists and the scene's text paint items: token backgrounds, tab
// leaders, inline images with rounded corners and each token's text; for a paint item
// its shadow, background box, background image, border, overflow clip and text.
// Everything that needs the viewer (culling, the image cache, remote-image consent,
// background fitting, shadows) goes through the draw contexts it implements.

#include "HtmlViewer/Scene/PaintItem.h"
#include "HtmlViewer/Text/Canvas.h"
#include "HtmlViewer/Text/LayoutTokens.h"

#include <string>
#include <vector>

namespace HtmlViewer {

class IHtmlTextTokenDrawContext {
public:
    virtual ~IHtmlTextTokenDrawContext() = default;
    virtual bool IsRectVisible(const TRectF& ARect) = 0;
    virtual bool TryGetCachedBitmap(const std::string& AUrl, THtmlBitmap& ABitmap) = 0;
    virtual void QueueImageLoad(const std::string& AUrl) = 0;
    // Remote-content consent. An inline image in text (a tracking pixel, say) whose key
    // is remote is neither drawn nor requested while remote images are not allowed.
    virtual bool AllowRemoteImages() = 0;
    virtual bool IsRemoteUrl(const std::string& AUrl) = 0;
};

class IHtmlTextPaintItemDrawContext : public IHtmlTextTokenDrawContext {
public:
    virtual TRectF FitBitmapRect(int ABitmapWidth, int ABitmapHeight, const TRectF& ATargetRect,
        THtmlBackgroundSizeKind ASize, bool AHasSizeWPct, bool AHasSizeHPct, float ASizeWPct, float ASizeHPct,
        float ASizeWPx, float ASizeHPx, THtmlBackgroundPositionKind APosX, THtmlBackgroundPositionKind APosY,
        bool AHasPosXPct, bool AHasPosYPct, bool AHasPosXPx, bool AHasPosYPx, float APosXPct, float APosYPct,
        float APosXPx, float APosYPx)
        = 0;
    virtual void DrawBackgroundBitmapClipped(IHtmlCanvas& ACanvas, const THtmlBitmap& ABitmap, const TRectF& AClipRect,
        const TRectF& ABaseRect, THtmlBackgroundRepeatKind ARepeat)
        = 0;
    virtual void DrawSoftShadow(IHtmlCanvas& ACanvas, const TRectF& ARect, float ACornerRadius) = 0;
};

// ARect moved by AOffset, as a copy of its item moved by AOffset would hold it: the same
// additions, so that an item painted at an offset lands on exactly the pixels of such a
// copy, fractional offsets included, without the copy.
inline TRectF MovedPaintRect(const TRectF& ARect, TPointF AOffset)
{
    return { ARect.Left + AOffset.X, ARect.Top + AOffset.Y, ARect.Right + AOffset.X, ARect.Bottom + AOffset.Y };
}

// AOffset moves every rectangle read from the item or the tokens (culling included); the
// context sees the moved rectangles.
void DrawTextPaintItem(IHtmlTextPaintItemDrawContext* AContext, IHtmlCanvas& ACanvas, const THtmlPaintItem& AItem,
    TPointF AOffset = {});
void DrawTextLayoutTokens(IHtmlTextTokenDrawContext* AContext, IHtmlCanvas& ACanvas,
    const std::vector<THtmlTextLayoutToken>& ATokens, TPointF AOffset = {});
void DrawTabLeader(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken);
// The leader drawn in ARect in place of the token's own rectangle.
void DrawTabLeader(IHtmlCanvas& ACanvas, const THtmlTextLayoutToken& AToken, const TRectF& ARect);
std::string BuildTabLeaderText(THtmlEditorTabLeader ALeader, float AWidth, float AFontSize, THtmlFontStyles AStyles,
    const std::string& AFontFamily);
// The bitmap stretched into ADest with its corners cut round: pixels of a corner square
// of side r outside the corner's circle become transparent (colour bits kept).
void DrawBitmapWithRoundedCorners(IHtmlCanvas* ACanvas, const THtmlBitmap& ABitmap, const TRectF& ADest, float ARadius);
// The intermediate bitmap of DrawBitmapWithRoundedCorners: ABitmap scaled to the size
// (each side rounded up) with the corners masked; null for a size below 1 px.
THtmlBitmap BuildRoundedCornerBitmap(const THtmlBitmap& ABitmap, float AWidth, float AHeight, float ARadius);

}
