#include "velDockManager/Theme.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>

#include <algorithm>
#include <cmath>

namespace velDockManager {

namespace {

std::function<bool()>& SystemAppearance()
{
    static std::function<bool()> appearance;
    return appearance;
}

}

TvelDockPalette LightDockPalette()
{
    return {0xFF1264A3, 0xFFEEF1F5, 0xFFFFFFFF, 0xFFD9DEE5, 0xFFC4CBD4, 0xFFD5DAE1, 0xFF1F1F1F, 0xFF5A6270,
        0xFFDCE8F4, 0xFFE1E7EF, 0xFFFFFFFF};
}

TvelDockPalette DarkDockPalette()
{
    return {0xFF1F5C8A, 0xFF4A4A4A, 0xFFDCDCDC, 0xFF3C3C3C, 0xFF5E5E5E, 0xFF666666, 0xFFF2F2F2, 0xFFC8C8C8,
        0xFF5A5F66, 0xFF575757, 0xFFFFFFFF};
}

QRgb BlendColors(QRgb A, QRgb B, float T)
{
    const double t = std::clamp(static_cast<double>(T), 0.0, 1.0);
    QRgb result = 0;
    for (int shift : {24, 16, 8, 0}) {
        const double a = (A >> shift) & 0xFF;
        const double b = (B >> shift) & 0xFF;
        const auto channel = static_cast<QRgb>(std::nearbyint(a + (b - a) * t));
        result |= (channel & 0xFF) << shift;
    }
    return result;
}

QRgb WithAlpha(QRgb C, uint8_t AAlpha)
{
    return (C & 0x00FFFFFF) | (static_cast<QRgb>(AAlpha) << 24);
}

bool IsDarkColor(QRgb AColor)
{
    return (299 * qRed(AColor) + 587 * qGreen(AColor) + 114 * qBlue(AColor)) / 1000 < 128;
}

void SetDockSystemAppearance(std::function<bool()> AIsDark)
{
    SystemAppearance() = std::move(AIsDark);
}

bool DockSystemIsDark()
{
    if (SystemAppearance())
        return SystemAppearance()();
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return IsDarkColor(QGuiApplication::palette().color(QPalette::Window).rgba());
}

TvelDockTheme::TvelDockTheme()
{
    SetMode(tmAutomatic);
}

void TvelDockTheme::Changed()
{
    if (FUpdateCount > 0) {
        FChangePending = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

void TvelDockTheme::BeginUpdate()
{
    ++FUpdateCount;
}

void TvelDockTheme::EndUpdate()
{
    if (FUpdateCount == 0)
        return;
    if (--FUpdateCount == 0 && FChangePending) {
        FChangePending = false;
        if (OnChange)
            OnChange(this);
    }
}

void TvelDockTheme::SetColour(QRgb& AField, QRgb AValue)
{
    if (AField == AValue)
        return;
    AField = AValue;
    Changed();
}

void TvelDockTheme::SetLength(float& AField, float AValue, float AMinimum)
{
    const float value = AValue < AMinimum ? AMinimum : AValue; // NaN stays NaN
    if (value == AField)
        return;
    AField = value;
    Changed();
}

void TvelDockTheme::SetFontFamily(const std::string& AValue)
{
    if (AValue == FFontFamily)
        return;
    FFontFamily = AValue;
    Changed();
}

void TvelDockTheme::Assign(const TvelDockTheme& ASource)
{
    if (&ASource == this)
        return;
    BeginUpdate();
    FMode = ASource.FMode;
    FAccent = ASource.FAccent;
    FAccentText = ASource.FAccentText;
    FBackground = ASource.FBackground;
    FHeaderBackground = ASource.FHeaderBackground;
    FContentBackground = ASource.FContentBackground;
    FBorder = ASource.FBorder;
    FTabText = ASource.FTabText;
    FTabInactiveText = ASource.FTabInactiveText;
    FTabHover = ASource.FTabHover;
    FTabActiveInactiveGroup = ASource.FTabActiveInactiveGroup;
    FSplitter = ASource.FSplitter;
    FSplitterHover = ASource.FSplitterHover;
    FIndicatorBackground = ASource.FIndicatorBackground;
    FIndicatorBorder = ASource.FIndicatorBorder;
    FIndicatorGlyph = ASource.FIndicatorGlyph;
    FPreviewFill = ASource.FPreviewFill;
    FTabHeight = ASource.FTabHeight;
    FTabMinWidth = ASource.FTabMinWidth;
    FTabMaxWidth = ASource.FTabMaxWidth;
    FSplitterSize = ASource.FSplitterSize;
    FFontFamily = ASource.FFontFamily;
    FFontSize = ASource.FFontSize;
    Changed();
    EndUpdate();
}

void TvelDockTheme::ApplyPalette(const TvelDockPalette& P)
{
    BeginUpdate();
    if (FMode != tmCustom) {
        FMode = tmCustom;
        Changed();
    }
    SetAccent(P.Accent);
    SetAccentText(P.AccentText);
    SetBackground(P.Surface);
    SetHeaderBackground(P.Header);
    SetContentBackground(P.Content);
    SetBorder(P.Border);
    SetTabText(P.Text);
    SetTabInactiveText(P.TextMuted);
    SetTabHover(P.Hover);
    SetTabActiveInactiveGroup(P.Selection);
    SetSplitter(P.Surface);
    SetSplitterHover(BlendColors(P.Surface, P.Accent, 0.55f));
    SetIndicatorBackground(IsDark() ? BlendColors(P.Header, 0xFF000000, 0.15f) : 0xFFFFFFFF);
    SetIndicatorBorder(P.Border);
    SetIndicatorGlyph(P.Accent);
    SetPreviewFill(WithAlpha(P.Accent, 85));
    Changed();
    EndUpdate();
}

void TvelDockTheme::SetMode(TvelDockThemeMode AMode)
{
    if (AMode == FMode)
        return;
    if (AMode == tmCustom) {
        FMode = tmCustom;
        Changed();
        return;
    }
    const bool dark = AMode == tmDark || (AMode == tmAutomatic && SystemIsDark());
    ApplyPalette(dark ? DarkDockPalette() : LightDockPalette());
    FMode = AMode;
    Changed();
}

void TvelDockTheme::Refresh()
{
    if (FMode == tmCustom)
        return;
    const TvelDockThemeMode mode = FMode;
    const bool dark = mode == tmDark || (mode == tmAutomatic && SystemIsDark());
    BeginUpdate();
    ApplyPalette(dark ? DarkDockPalette() : LightDockPalette());
    FMode = mode;
    EndUpdate();
}

}
