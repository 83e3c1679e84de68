#pragma once

// The ribbon's colour presets: the eighteen colours a style sets, and the values the colours
// hold before any preset is applied.

#include "velRibbon/Ribbon/Types.h"

#include <cstdint>

namespace velRibbon {

enum TVelRibbonStyle : uint8_t { vrsCustom, vrsStyle2026White, vrsStyle2026Gray, vrsStyle2026Black, vrsStyle2026Pink };

struct TVelRibbonStyleColors {
    TAlphaColor ButtonAccentColor;
    TAlphaColor BorderColor;
    TAlphaColor ButtonCheckedColor;
    TAlphaColor ButtonColor;
    TAlphaColor ButtonHotColor;
    TAlphaColor ButtonPressedColor;
    TAlphaColor GlyphColor;
    TAlphaColor HeaderColor;
    TAlphaColor MutedTextColor;
    TAlphaColor QATColor;
    TAlphaColor QATButtonAccentColor;
    TAlphaColor QATButtonColor;
    TAlphaColor QATButtonCheckedColor;
    TAlphaColor QATButtonHotColor;
    TAlphaColor QATButtonPressedColor;
    TAlphaColor QATBorderColor;
    TAlphaColor SurfaceColor;
    TAlphaColor TextColor;
    bool operator==(const TVelRibbonStyleColors&) const = default;
};

// The colours before a preset is applied (also what a window description leaves out).
const TVelRibbonStyleColors& DefaultRibbonColors();
// The preset of a named style; vrsCustom has none and gives false.
bool RibbonStylePreset(TVelRibbonStyle AStyle, TVelRibbonStyleColors& AColors);

}
