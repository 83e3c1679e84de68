/*
 * Declares the helpers that turn CSS colour and background text into TAlphaColor values, small
 * token structs and fields of THtmlResolvedStyle. The Try functions report success as a bool and
 * hand the value back through a reference, while ParseCssColorDef and ParseCssBackgroundColorDef
 * return the colour itself and take a default. The Apply functions write straight into the style,
 * or into the fields of one axis passed by reference.
 */
#pragma once

// CSS colours (hexadecimal forms, rgb()/rgba(), hsl()/hsla() in comma and space
// syntax, the named colours of CSS Color 3 with the system colours, transparent and
// currentcolor), the single fallback colour of a linear-gradient(), and the background
// values: url(), background-size, -repeat, -position (which object-position shares)
// and the visibility of a box shadow.

#include <string>
#include <string_view>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

// A pointer to the node is enough for the declarations below, so the header does without its full
// definition.
class THtmlNode;

bool TryParseHexColor(std::string_view AText, TAlphaColor& AColor);
bool ParseRgbChannel(std::string_view AText, uint8_t& AByte);
bool ParseAlphaChannel(std::string_view AText, uint8_t& AByte);
std::vector<std::string> ExtractColorFunctionArgs(std::string_view AText);
bool TryParseHueDegrees(std::string_view AText, float& ADegrees);
bool TryParsePercentFraction(std::string_view AText, float& AFraction);
bool TryParseColorFunction(std::string_view AText, TAlphaColor& AColor);
bool TryParseNamedColor(std::string_view AText, TAlphaColor& AColor);
std::string ExtractGradientFallbackColor(std::string_view AText);
TAlphaColor ParseCssColorDef(std::string_view AValue, TAlphaColor ADefault);
bool TryParseCssColor(std::string_view AValue, TAlphaColor& AColor);
bool TryParseCssColorOrCurrent(std::string_view AValue, TAlphaColor ACurrent, TAlphaColor& AColor);
// The background shorthand passes the style's font colour as ACurrent and 0 as ADefault.
TAlphaColor ParseCssBackgroundColorDef(std::string_view AValue, TAlphaColor ACurrent, TAlphaColor ADefault);
bool TryParseBorderColors(std::string_view AValue, TAlphaColor ACurrent, THtmlBorderSideColors& AColors);
bool TryExtractBorderColor(std::string_view AValue, TAlphaColor ADefault, TAlphaColor& AColor);

// HSL (each 0..1) to an opaque colour.
TAlphaColor HslToRgb(float AHue, float ASaturation, float ALightness);

std::string ExtractCssUrl(std::string_view AValue);
std::string GetBackgroundImageAttribute(const THtmlNode* ANode);

// Percent and Px are 0 by default, which can't be told from a declared 0, so the flags have to be
// tested before either number is used.
struct THtmlBackgroundSizeComponent {
    bool HasValue = false;
    bool IsAuto = false;
    bool IsPercent = false;
    float Percent = 0;
    float Px = 0;
};

// Two separate axis flags let a token belong to one axis, to neither or to both. HasPercent and
// HasPx mark which number counts, since 0 is a valid position too.
struct THtmlPositionToken {
    bool HasValue = false;
    bool Horizontal = false;
    bool Vertical = false;
    THtmlBackgroundPositionKind Kind = mbpAuto;
    bool HasPercent = false;
    bool HasPx = false;
    float Percent = 0;
    float Px = 0;
};

THtmlBackgroundSizeComponent ParseBackgroundSizeComponent(std::string_view AText);
void ApplyBackgroundSize(std::string_view AValue, THtmlResolvedStyle& AStyle);
std::string ExtractBackgroundSizeFromShorthand(std::string_view AValue);
THtmlBackgroundRepeatKind ParseBackgroundRepeat(std::string_view AValue, THtmlBackgroundRepeatKind ADefault);
THtmlPositionToken ParseBackgroundPositionToken(std::string_view AText);
void ApplyPositionAxis(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent, bool& AHasPx,
    float& APx, const THtmlPositionToken& AToken, bool AHorizontal);
void ApplyPositionAxisWithOffset(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent,
    bool& AHasPx, float& APx, const THtmlPositionToken& AKeyword, const THtmlPositionToken& AOffset,
    bool AHorizontal);
void ApplyBackgroundPosition(std::string_view AValue, THtmlResolvedStyle& AStyle);
void ApplyObjectPosition(std::string_view AValue, THtmlResolvedStyle& AStyle);

bool HasVisibleBoxShadow(std::string_view AValue);

}
