#pragma once

// Value parsers for fonts (family lists, size keywords, the legacy font element's
// sizes, the font shorthand), line height, border widths, transforms reduced to one
// translation, two scales, a rotation and two skews, transform-origin, clip-path
// inset() and the blur, brightness and grayscale filters.

#include <string>
#include <string_view>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

std::string NormalizeFontFamilyList(std::string_view AValue);
float LegacyFontSizeToPx(std::string_view AValue, float ADefault);
float ParseCssFontSize(std::string_view AValue, float ADefault, float AParentSize);
bool IsFontSizeToken(std::string_view AToken);
// AParentSize: what a relative size refers to; 0 for the style's own size.
void ApplyFontShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle, float AParentSize = 0);
float ParseCssLineHeight(std::string_view AValue, float AFontSize, float ADefault);
bool TryParseUnitlessLineHeight(std::string_view AValue, float& AMultiplier);
bool TryParseBorderWidth(std::string_view AValue, float ADefault, float& AWidth);
float ParseCssAngleDegrees(std::string_view AValue, float ADefault);

struct THtmlTransformValues {
    float TranslateX = 0;
    float TranslateY = 0;
    float ScaleX = 1;
    float ScaleY = 1;
    float Rotation = 0;
    float SkewX = 0;
    float SkewY = 0;
};
// True when the reduced transform differs from the identity.
bool TryParseTransform(std::string_view AValue, THtmlTransformValues& ATransform);

bool ParseTransformOriginAxis(std::string_view AValue, bool AHorizontal, float& APosition, bool& AIsPercent);
bool TryParseTransformOrigin(std::string_view AValue, float& AX, float& AY, bool& AXIsPercent, bool& AYIsPercent);

bool ParseClipInsetComponent(std::string_view AValue, float& AInset, bool& AIsPercent);

struct THtmlClipInset {
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    float Left = 0;
    bool TopIsPercent = false;
    bool RightIsPercent = false;
    bool BottomIsPercent = false;
    bool LeftIsPercent = false;
};
bool TryParseClipPathInset(std::string_view AValue, THtmlClipInset& AInset);

// True when the filter is not the identity.
bool TryParseFilter(std::string_view AValue, float& ABlurPx, float& ABrightness, float& AGrayscale);

}
