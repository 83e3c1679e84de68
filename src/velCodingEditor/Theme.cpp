/*
 * Supplies the two built-in palettes and the setters of the theme. A setter ignores a value that
 * is out of range or equal to the current one; otherwise it stores the value and then calls
 * Changed, so the listener already sees the new state.
 */
#include "velCodingEditor/Theme.h"

#include "velCodingEditor/Lexer.h"

namespace velCodingEditor {

// Filled by position: the 17 values follow the field order of TvelCodePalette, from Surface to
// Host. Each is 0xAARRGGBB with full opacity.
TvelCodePalette LightCodePalette()
{
    return {0xFFFFFFFF, 0xFFF3F3F3, 0xFF9A9A9A, 0xFFD6D6D6, 0xFF1E1E1E, 0xFFF2F6FC, 0xFFBFD8F5, 0xFF1E1E1E,
        0xFFFDE2E2, 0xFF0033B3, 0xFF007B7B, 0xFF1750EB, 0xFFA31515, 0xFF008000, 0xFF808000, 0xFF4A4A4A,
        0xFF7A3E9D};
}

TvelCodePalette DarkCodePalette()
{
    return {0xFF1E1E1E, 0xFF252526, 0xFF7A7A7A, 0xFF3A3A3A, 0xFFE6E6E6, 0xFF2A2D2E, 0xFF264F78, 0xFFE6E6E6,
        0xFF4A2525, 0xFF569CD6, 0xFF4EC9B0, 0xFFB5CEA8, 0xFFCE9178, 0xFF6A9955, 0xFFD7BA7D, 0xFFBFBFBF,
        0xFFC586C0};
}

TvelCodeTheme::TvelCodeTheme() : FPalette(LightCodePalette()) {}

// The listener is optional, and calling an empty std::function would throw.
void TvelCodeTheme::Changed()
{
    if (OnChange)
        OnChange();
}

void TvelCodeTheme::SetMode(TvelCodeThemeMode value)
{
    if (value == FMode)
        return;
    FMode = value;
    // Automatic mode starts out light until ApplySystemDark is called; ctmCustom keeps the palette
    // in use.
    if (value == ctmAutomatic || value == ctmLight)
        FPalette = LightCodePalette();
    else if (value == ctmDark)
        FPalette = DarkCodePalette();
    Changed();
}

void TvelCodeTheme::SetFontFamily(const QString& value)
{
    if (value == FFontFamily)
        return;
    FFontFamily = value;
    Changed();
}

void TvelCodeTheme::SetFontSize(float value)
{
    if (value < 6 || value == FFontSize)
        return;
    FFontSize = value;
    Changed();
}

void TvelCodeTheme::SetLineSpacing(float value)
{
    if (value < 0 || value == FLineSpacing)
        return;
    FLineSpacing = value;
    Changed();
}

void TvelCodeTheme::SetGutterWidth(float value)
{
    if (value < 0 || value == FGutterWidth)
        return;
    FGutterWidth = value;
    Changed();
}

void TvelCodeTheme::SetTabWidth(int value)
{
    // Both 1 and 16 are allowed.
    if (value < 1 || value > 16 || value == FTabWidth)
        return;
    FTabWidth = value;
    Changed();
}

// Switching to ctmCustom keeps ApplySystemDark from overwriting these colours. The listener is
// told even if the palette is the same.
void TvelCodeTheme::ApplyPalette(const TvelCodePalette& palette)
{
    FPalette = palette;
    FMode = ctmCustom;
    Changed();
}

void TvelCodeTheme::ApplySystemDark(bool dark)
{
    if (FMode == ctmCustom)
        return;
    FPalette = dark ? DarkCodePalette() : LightCodePalette();
    Changed();
}

QRgb TvelCodeTheme::TokenColor(TvelCodeTokenKind kind) const
{
    switch (kind) {
    case ctkKeyword: return FPalette.Keyword;
    case ctkType: return FPalette.TypeName;
    case ctkNumber: return FPalette.Number;
    case ctkString: return FPalette.Str;
    case ctkComment: return FPalette.Comment;
    case ctkDirective: return FPalette.Directive;
    case ctkSymbol: return FPalette.Symbol;
    case ctkHost: return FPalette.Host;
    // ctkText ends up here.
    default: return FPalette.Text;
    }
}

void TvelCodeTheme::Assign(const TvelCodeTheme& source)
{
    if (&source == this)
        return;
    // Writes the fields directly, because each setter would notify on its own. OnChange is not
    // copied, so both themes keep their own listeners.
    FMode = source.FMode;
    FPalette = source.FPalette;
    FFontFamily = source.FFontFamily;
    FFontSize = source.FFontSize;
    FLineSpacing = source.FLineSpacing;
    FGutterWidth = source.FGutterWidth;
    FTabWidth = source.FTabWidth;
    Changed();
}

}
