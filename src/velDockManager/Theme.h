#pragma once

// The colours and sizes with which the docking controls paint themselves. A theme follows
// the system's light or dark appearance, is fixed to light or dark, or carries colours the
// application pushed in with ApplyPalette (which makes it custom).

#include <QtGui/QRgb>

#include <cstdint>
#include <functional>
#include <string>

namespace velDockManager {

enum TvelDockThemeMode : uint8_t {
    tmAutomatic,
    tmLight,
    tmDark,
    tmCustom,
};

struct TvelDockPalette {
    QRgb Accent = 0;
    QRgb Header = 0;
    QRgb Content = 0;
    QRgb Surface = 0;
    QRgb Border = 0;
    QRgb Line = 0;
    QRgb Text = 0;
    QRgb TextMuted = 0;
    QRgb Selection = 0;
    QRgb Hover = 0;
    QRgb AccentText = 0;
};

TvelDockPalette LightDockPalette();
TvelDockPalette DarkDockPalette();
// Channel by channel a + (b - a) * t, t clamped into 0..1, halves to even.
QRgb BlendColors(QRgb A, QRgb B, float T);
QRgb WithAlpha(QRgb C, uint8_t AAlpha);
// Luma of the colour's channels (299 R + 587 G + 114 B) / 1000 below 128.
bool IsDarkColor(QRgb AColor);

// How the system's appearance is learnt: by default the application palette's window colour
// (light when there is no application). Tests and the theme controller may replace it.
void SetDockSystemAppearance(std::function<bool()> AIsDark);
bool DockSystemIsDark();

class TvelDockTheme {
public:
    TvelDockTheme();

    std::function<void(TvelDockTheme*)> OnChange;

    void Assign(const TvelDockTheme& ASource);
    void BeginUpdate();
    void EndUpdate();
    void ApplyPalette(const TvelDockPalette& APalette);
    // Applies the mode's palette again (asking the system again in tmAutomatic); nothing in
    // tmCustom.
    void Refresh();
    bool IsDark() const { return IsDarkColor(FHeaderBackground); }
    static bool SystemIsDark() { return DockSystemIsDark(); }

    TvelDockThemeMode Mode() const { return FMode; }
    // Setting a palette mode applies its palette (one change) and then the mode (another).
    void SetMode(TvelDockThemeMode AMode);

#define VEL_DOCK_THEME_COLOUR(Name)                                                                \
    QRgb Name() const { return F##Name; }                                                          \
    void Set##Name(QRgb AValue) { SetColour(F##Name, AValue); }
    VEL_DOCK_THEME_COLOUR(Accent)
    VEL_DOCK_THEME_COLOUR(AccentText)
    VEL_DOCK_THEME_COLOUR(Background)
    VEL_DOCK_THEME_COLOUR(HeaderBackground)
    VEL_DOCK_THEME_COLOUR(ContentBackground)
    VEL_DOCK_THEME_COLOUR(Border)
    VEL_DOCK_THEME_COLOUR(TabText)
    VEL_DOCK_THEME_COLOUR(TabInactiveText)
    VEL_DOCK_THEME_COLOUR(TabHover)
    VEL_DOCK_THEME_COLOUR(TabActiveInactiveGroup)
    VEL_DOCK_THEME_COLOUR(Splitter)
    VEL_DOCK_THEME_COLOUR(SplitterHover)
    VEL_DOCK_THEME_COLOUR(IndicatorBackground)
    VEL_DOCK_THEME_COLOUR(IndicatorBorder)
    VEL_DOCK_THEME_COLOUR(IndicatorGlyph)
    VEL_DOCK_THEME_COLOUR(PreviewFill)
#undef VEL_DOCK_THEME_COLOUR

    float TabHeight() const { return FTabHeight; }
    void SetTabHeight(float AValue) { SetLength(FTabHeight, AValue, 18); }
    float TabMinWidth() const { return FTabMinWidth; }
    void SetTabMinWidth(float AValue) { SetLength(FTabMinWidth, AValue, 24); }
    float TabMaxWidth() const { return FTabMaxWidth; }
    void SetTabMaxWidth(float AValue) { SetLength(FTabMaxWidth, AValue, FTabMinWidth); }
    float SplitterSize() const { return FSplitterSize; }
    void SetSplitterSize(float AValue) { SetLength(FSplitterSize, AValue, 2); }
    const std::string& FontFamily() const { return FFontFamily; }
    void SetFontFamily(const std::string& AValue);
    float FontSize() const { return FFontSize; }
    void SetFontSize(float AValue) { SetLength(FFontSize, AValue, 6); }

private:
    void Changed();
    void SetColour(QRgb& AField, QRgb AValue);
    void SetLength(float& AField, float AValue, float AMinimum);

    TvelDockThemeMode FMode = tmCustom; // the constructor sets tmAutomatic
    QRgb FAccent = 0, FAccentText = 0, FBackground = 0, FHeaderBackground = 0, FContentBackground = 0;
    QRgb FBorder = 0, FTabText = 0, FTabInactiveText = 0, FTabHover = 0, FTabActiveInactiveGroup = 0;
    QRgb FSplitter = 0, FSplitterHover = 0, FIndicatorBackground = 0, FIndicatorBorder = 0;
    QRgb FIndicatorGlyph = 0, FPreviewFill = 0;
    float FTabHeight = 30;
    float FTabMinWidth = 48;
    float FTabMaxWidth = 240;
    float FSplitterSize = 3;
    std::string FFontFamily;
    float FFontSize = 12;
    int FUpdateCount = 0;
    bool FChangePending = false;
};

}
