/*
 * Declares the palette, the mode that selects it and the theme that holds both with the font and
 * metrics. Readers take values through the getters and TokenColor, while writers go through
 * methods that end in Changed, which calls OnChange.
 */
#pragma once

// Colours, font and metrics of the code editor. A theme has one listener (the editor that
// owns it), told after every change that took effect.

#include <QtCore/QString>
#include <QtGui/QRgb>

#include <cstdint>
#include <functional>

namespace velCodingEditor {

enum TvelCodeThemeMode : uint8_t {
    ctmAutomatic,
    ctmLight,
    ctmDark,
    ctmCustom,
};

// Declared without its values so that this header need not include Lexer.h; the underlying type
// must match the definition there.
enum TvelCodeTokenKind : uint8_t;

// The built-in palettes are filled by position, so a field that is added or moved here must be
// added or moved in both of them.
struct TvelCodePalette {
    QRgb Surface = 0;
    QRgb Gutter = 0;
    QRgb GutterText = 0;
    QRgb Border = 0;
    QRgb Text = 0;
    QRgb CurrentLine = 0;
    QRgb Selection = 0;
    QRgb Caret = 0;
    QRgb ErrorLine = 0;
    QRgb Keyword = 0;
    QRgb TypeName = 0;
    QRgb Number = 0;
    QRgb Str = 0;
    QRgb Comment = 0;
    QRgb Directive = 0;
    QRgb Symbol = 0;
    QRgb Host = 0;

    bool operator==(const TvelCodePalette&) const = default;
};

TvelCodePalette LightCodePalette();
TvelCodePalette DarkCodePalette();

class TvelCodeTheme {
public:
    TvelCodeTheme();

    TvelCodeThemeMode Mode() const { return FMode; }
    void SetMode(TvelCodeThemeMode value);
    const QString& FontFamily() const { return FFontFamily; }
    void SetFontFamily(const QString& value);
    float FontSize() const { return FFontSize; }
    void SetFontSize(float value);
    float LineSpacing() const { return FLineSpacing; }
    void SetLineSpacing(float value);
    float GutterWidth() const { return FGutterWidth; }
    void SetGutterWidth(float value);
    int TabWidth() const { return FTabWidth; }
    void SetTabWidth(int value);

    void ApplyPalette(const TvelCodePalette& palette);
    void ApplySystemDark(bool dark);
    // Returns a copy; changing it has no effect until it is passed to ApplyPalette.
    TvelCodePalette Palette() const { return FPalette; }
    QRgb TokenColor(TvelCodeTokenKind kind) const;

    // Copies every setting of source and tells the listener once.
    void Assign(const TvelCodeTheme& source);

    // Holds one function, so assigning another replaces the first.
    std::function<void()> OnChange;

private:
    void Changed();

    TvelCodeThemeMode FMode = ctmAutomatic;
    TvelCodePalette FPalette;
    QString FFontFamily = QStringLiteral("Consolas");
    float FFontSize = 13;
    float FLineSpacing = 2;
    float FGutterWidth = 46;
    int FTabWidth = 2;
};

}
