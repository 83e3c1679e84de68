/*
 * Holds the built-in palettes and the setters that change a theme and report it through OnChange.
 * Setters store the new state first and signal last, so a listener reads the finished theme. The
 * text lookup at the end is separate, process-wide state.
 */
#include "velToolBar/Theme.h"

#include <cmath>

namespace velToolBar {

TvelToolBarPalette LightToolBarPalette()
{
    return {0xFF1264A3, 0xFFF7F9FB, 0xFFFFFFFF, 0xFFE9EDF2, 0xFFD0D6DE, 0xFFC4CBD4, 0xFF1F1F1F, 0xFF8792A0,
        0xFFCFE0F2, 0xFFDCE8F4, 0xFFFFFFFF};
}

TvelToolBarPalette DarkToolBarPalette()
{
    return {0xFF4F9EE3, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF3C3C3C, 0xFF5E5E5E, 0xFF707070, 0xFFF2F2F2, 0xFFA8A8A8,
        0xFF1F5C8A, 0xFF5A5A5A, 0xFFFFFFFF};
}

namespace {

// Maps a colour index to its palette field. The order must match the indices in the header's
// colour macros. The palette has eleven colours and this table ten, so one is reachable only
// through the whole palette.
QRgb TvelToolBarPalette::*const ColourFields[TvelToolBarTheme::ColourCount] = {&TvelToolBarPalette::Accent,
    &TvelToolBarPalette::Header, &TvelToolBarPalette::Surface, &TvelToolBarPalette::Border,
    &TvelToolBarPalette::Line, &TvelToolBarPalette::Text, &TvelToolBarPalette::TextMuted,
    &TvelToolBarPalette::Selection, &TvelToolBarPalette::Hover, &TvelToolBarPalette::AccentText};

// Created on first use, so it also works when called while other static objects are being set up.
std::function<std::string(std::string_view, std::string_view)>& TextLookup()
{
    static std::function<std::string(std::string_view, std::string_view)> lookup;
    return lookup;
}

}

TvelToolBarTheme::TvelToolBarTheme()
{
    LoadModePalette();
}

// Custom mode matches no branch, so the present colours stay.
void TvelToolBarTheme::LoadModePalette()
{
    if (FMode == ttmLight)
        FPalette = LightToolBarPalette();
    else if (FMode == ttmDark)
        FPalette = DarkToolBarPalette();
    else if (FMode == ttmAutomatic)
        FPalette = SystemIsDark() ? DarkToolBarPalette() : LightToolBarPalette();
}

void TvelToolBarTheme::Changed()
{
    if (OnChange)
        OnChange(this);
}

// Copies everything except OnChange, which stays with its owner, and signals once, even when
// nothing differs.
void TvelToolBarTheme::Assign(const TvelToolBarTheme& ASource)
{
    if (&ASource == this)
        return;
    FMode = ASource.FMode;
    FPalette = ASource.FPalette;
    FRowSize = ASource.FRowSize;
    FButtonSize = ASource.FButtonSize;
    FGlyphSize = ASource.FGlyphSize;
    FGripWidth = ASource.FGripWidth;
    FBandSpacing = ASource.FBandSpacing;
    FFontSize = ASource.FFontSize;
    FFontFamily = ASource.FFontFamily;
    FCornerRadius = ASource.FCornerRadius;
    Changed();
}

void TvelToolBarTheme::ApplyPalette(const TvelToolBarPalette& APalette)
{
    FPalette = APalette;
    FMode = ttmCustom;
    Changed();
}

void TvelToolBarTheme::Refresh()
{
    if (FMode == ttmCustom)
        return;
    LoadModePalette();
    Changed();
}

// Switching to custom keeps the colours shown so far as a starting point.
void TvelToolBarTheme::SetMode(TvelToolBarThemeMode AMode)
{
    if (AMode == FMode)
        return;
    FMode = AMode;
    LoadModePalette();
    Changed();
}

// An index out of range gives 0, which is fully transparent black.
QRgb TvelToolBarTheme::Colour(int AIndex) const
{
    return AIndex >= 0 && AIndex < ColourCount ? FPalette.*ColourFields[AIndex] : 0;
}

void TvelToolBarTheme::SetColour(int AIndex, QRgb AValue)
{
    if (AIndex < 0 || AIndex >= ColourCount)
        return;
    FPalette.*ColourFields[AIndex] = AValue;
    Changed();
}

// The minimum is applied before the comparison: setting a row size of 10 gives 16, and no signal
// follows if it was 16 already. NaN and infinities are ignored.
void TvelToolBarTheme::SetMetric(float& AField, float AValue, float AMinimum)
{
    if (!std::isfinite(AValue))
        return;
    const float value = std::max(AValue, AMinimum);
    if (value == AField)
        return;
    AField = value;
    Changed();
}

void TvelToolBarTheme::SetFontFamily(const std::string& AValue)
{
    if (AValue == FFontFamily)
        return;
    FFontFamily = AValue;
    Changed();
}

TvelToolBarTheme& DefaultToolBarTheme()
{
    static TvelToolBarTheme theme;
    return theme;
}

// An empty function brings the fallback texts back.
void SetToolBarTextLookup(std::function<std::string(std::string_view, std::string_view)> ALookup)
{
    TextLookup() = std::move(ALookup);
}

std::string ToolBarText(std::string_view AKey, std::string_view AFallback)
{
    if (const auto& lookup = TextLookup())
        return lookup(AKey, AFallback);
    return std::string(AFallback);
}

}
