#pragma once

// Pixel operations of layer effects on bitmaps: box blur, brightness and grayscale, and
// clipping to a rounded rectangle. Layer bitmaps are stored premultiplied: every
// operation keeps each colour channel at most its alpha, so no light appears in pixels
// that became transparent.

#include "HtmlViewer/Text/Canvas.h"

namespace HtmlViewer {

// The blur radius rounded and limited to 0..12; horizontal then vertical passes.
void BlurBitmap(THtmlBitmap& ABitmap, float ARadius);
void ApplyBrightnessGrayscale(THtmlBitmap& ABitmap, float ABrightness, float AGrayscale);
void ApplyBitmapFilters(THtmlBitmap& ABitmap, float ABlurRadius, float ABrightness, float AGrayscale);
// Pixels whose centre lies outside the rounded rect become fully transparent (all
// channels 0). An empty rect means the whole bitmap.
void MaskBitmapToRoundedRect(THtmlBitmap& ABitmap, const TRectF& ARect, float ARadius);

}
