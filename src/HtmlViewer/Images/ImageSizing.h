#pragma once

// The viewer's image sizing rule: the rendered size of an image from its size hints,
// its natural size (from the bitmap, the size recorded for the bitmap, or the size
// recorded for its key) and the width available to it.

#include "HtmlViewer/Text/Canvas.h"

#include <string_view>

namespace HtmlViewer {

void ComputeFittedImageSize(float ANaturalWidth, float ANaturalHeight, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
void ComputeRenderedImageSizeForBitmap(const THtmlBitmap& ABitmap, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
void ComputeRenderedImageSize(std::string_view AImageKey, const THtmlBitmap& ABitmap, float AKnownWidth, float AKnownHeight,
    float AContentWidth, bool AConstrainToContent, float& AWidth, float& AHeight);
float ComputeRenderedImageHeightForKey(std::string_view AImageKey, const THtmlBitmap& ABitmap, float AKnownWidth,
    float AKnownHeight, float AContentWidth, bool AConstrainToContent);

}
