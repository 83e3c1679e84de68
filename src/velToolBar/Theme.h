#pragma once

// The colours and metrics shared by every band and tool button of one bar area. The palette
// record, the colour blend and the system-appearance probe are the docking theme's; the
// toolbar keeps its own light and dark values and its own metrics.

#include "velDockManager/Theme.h"

#include <QtCore/QPointF>
#include <QtCore/QPoint>
#include <QtGui/QRgb>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace velToolBar {

using TvelToolBarPalette = velDockManager::TvelDockPalette;
using velDockManager::BlendColors;

enum TvelToolBarThemeMode : uint8_t {
    ttmAutomatic,
    ttmLight,
    ttmDark,
    ttmCustom,
};

TvelToolBarPalette LightToolBarPalette();
TvelToolBarPalette DarkToolBarPalette();

class TvelToolBarTheme {
public:
    TvelToolBarTheme();
    TvelToolBarTheme(const TvelToolBarTheme&) = delete;
    TvelToolBarTheme& operator=(const TvelToolBarTheme&) = delete;

    std::function<void(TvelToolBarTheme*)> OnChange;

    void Assign(const TvelToolBarTheme& ASource);
    // Takes all eleven colours and makes the theme custom.
    void ApplyPalette(const TvelToolBarPalette& APalette);
    // Loads the mode's palette again (asking the system again when automatic); nothing when
    // custom.
    void Refresh();
    bool IsDark() const { return velDockManager::IsDarkColor(FPalette.Header); }
    static bool SystemIsDark() { return velDockManager::DockSystemIsDark(); }

    TvelToolBarThemeMode Mode() const { return FMode; }
    void SetMode(TvelToolBarThemeMode AMode);
    const TvelToolBarPalette& Palette() const { return FPalette; }

    // Colours by index: 0 Accent, Header, Surface, Border, Line, Text, TextMuted, Selection,
    // Hover, 9 AccentText. A colour setter always signals and keeps the mode.
    static constexpr int ColourCount = 10;
    QRgb Colour(int AIndex) const;
    void SetColour(int AIndex, QRgb AValue);

#define VEL_TOOLBAR_THEME_COLOUR(Name, Index)                                                      \
    QRgb Name() const { return FPalette.Name; }                                                    \
    void Set##Name(QRgb AValue) { SetColour(Index, AValue); }
    VEL_TOOLBAR_THEME_COLOUR(Accent, 0)
    VEL_TOOLBAR_THEME_COLOUR(Header, 1)
    VEL_TOOLBAR_THEME_COLOUR(Surface, 2)
    VEL_TOOLBAR_THEME_COLOUR(Border, 3)
    VEL_TOOLBAR_THEME_COLOUR(Line, 4)
    VEL_TOOLBAR_THEME_COLOUR(Text, 5)
    VEL_TOOLBAR_THEME_COLOUR(TextMuted, 6)
    VEL_TOOLBAR_THEME_COLOUR(Selection, 7)
    VEL_TOOLBAR_THEME_COLOUR(Hover, 8)
    VEL_TOOLBAR_THEME_COLOUR(AccentText, 9)
#undef VEL_TOOLBAR_THEME_COLOUR

    // Metrics: a setter raises the value to its minimum and signals only a real change.
#define VEL_TOOLBAR_THEME_METRIC(Name, Minimum)                                                    \
    float Name() const { return F##Name; }                                                         \
    void Set##Name(float AValue) { SetMetric(F##Name, AValue, Minimum); }
    VEL_TOOLBAR_THEME_METRIC(RowSize, 16)
    VEL_TOOLBAR_THEME_METRIC(ButtonSize, 12)
    VEL_TOOLBAR_THEME_METRIC(GlyphSize, 8)
    VEL_TOOLBAR_THEME_METRIC(GripWidth, 4)
    VEL_TOOLBAR_THEME_METRIC(BandSpacing, 0)
    VEL_TOOLBAR_THEME_METRIC(FontSize, 6)
    VEL_TOOLBAR_THEME_METRIC(CornerRadius, 0)
#undef VEL_TOOLBAR_THEME_METRIC

    const std::string& FontFamily() const { return FFontFamily; }
    void SetFontFamily(const std::string& AValue);

private:
    void Changed();
    void LoadModePalette();
    void SetMetric(float& AField, float AValue, float AMinimum);

    TvelToolBarThemeMode FMode = ttmAutomatic;
    TvelToolBarPalette FPalette;
    float FRowSize = 32;
    float FButtonSize = 26;
    float FGlyphSize = 16;
    float FGripWidth = 10;
    float FBandSpacing = 3;
    float FFontSize = 12;
    float FCornerRadius = 3;
    std::string FFontFamily;
};

// The process-wide theme of buttons that sit in no band or bar (automatic mode).
TvelToolBarTheme& DefaultToolBarTheme();

// Implemented by the controls whose children take their theme from them (band, control bar).
class IVelToolBarThemeSource {
public:
    virtual ~IVelToolBarThemeSource() = default;
    virtual TvelToolBarTheme& ToolBarTheme() = 0;
};

class TvelToolBar;

// What a band asks of the control bar that holds it. Points are in the bar's coordinates.
class IVelToolBarHost {
public:
    virtual ~IVelToolBarHost() = default;
    virtual void BeginBandDrag(TvelToolBar* ABand, QPointF APoint) = 0;
    virtual void DragBand(TvelToolBar* ABand, QPointF APoint) = 0;
    virtual void EndBandDrag(TvelToolBar* ABand, bool ACancelled) = 0;
    virtual void BandChanged(TvelToolBar* ABand) = 0;
    virtual void ShowBandMenu(QPoint AScreenPoint) = 0;
    virtual bool IsLocked() const = 0;
};

// The suite's user-visible texts by key with their German fallback; the application may
// route them through its catalogue.
void SetToolBarTextLookup(std::function<std::string(std::string_view, std::string_view)> ALookup);
std::string ToolBarText(std::string_view AKey, std::string_view AFallback);

}
