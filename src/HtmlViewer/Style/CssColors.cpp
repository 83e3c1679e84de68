/*
 * Reads CSS colours, and the background, border and shadow values that contain them. Colours are
 * TAlphaColor numbers laid out as 0xAARRGGBB. ParseCssColorDef is the centre: it tries
 * hexadecimal, function and named notation in turn, and the other colour readers come down to it
 * after splitting or trimming their text. Background size, repeat and position are parsed into
 * small component or token values first and then written to the resolved style. The table of named
 * colours, built on first use, is the state this code itself keeps between calls.
 */
#include "HtmlViewer/Style/CssColors.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

    // Names must be written in lower case, because the look-up lower-cases the searched text and
    // then compares exactly. They are views of string literals, which live as long as the program,
    // so they can also serve as map keys.
    struct TNamedColor {
        std::string_view Name;
        TAlphaColor Color;
    };

    // CSS Color 3 §4.3 (the SVG 1.1 keywords, gray and grey spellings).
    constexpr TNamedColor CssNamedColors[] = {
        { "aliceblue", 0xFFF0F8FF },
        { "antiquewhite", 0xFFFAEBD7 },
        { "aqua", 0xFF00FFFF },
        { "aquamarine", 0xFF7FFFD4 },
        { "azure", 0xFFF0FFFF },
        { "beige", 0xFFF5F5DC },
        { "bisque", 0xFFFFE4C4 },
        { "black", 0xFF000000 },
        { "blanchedalmond", 0xFFFFEBCD },
        { "blue", 0xFF0000FF },
        { "blueviolet", 0xFF8A2BE2 },
        { "brown", 0xFFA52A2A },
        { "burlywood", 0xFFDEB887 },
        { "cadetblue", 0xFF5F9EA0 },
        { "chartreuse", 0xFF7FFF00 },
        { "chocolate", 0xFFD2691E },
        { "coral", 0xFFFF7F50 },
        { "cornflowerblue", 0xFF6495ED },
        { "cornsilk", 0xFFFFF8DC },
        { "crimson", 0xFFDC143C },
        { "cyan", 0xFF00FFFF },
        { "darkblue", 0xFF00008B },
        { "darkcyan", 0xFF008B8B },
        { "darkgoldenrod", 0xFFB8860B },
        { "darkgray", 0xFFA9A9A9 },
        { "darkgreen", 0xFF006400 },
        { "darkgrey", 0xFFA9A9A9 },
        { "darkkhaki", 0xFFBDB76B },
        { "darkmagenta", 0xFF8B008B },
        { "darkolivegreen", 0xFF556B2F },
        { "darkorange", 0xFFFF8C00 },
        { "darkorchid", 0xFF9932CC },
        { "darkred", 0xFF8B0000 },
        { "darksalmon", 0xFFE9967A },
        { "darkseagreen", 0xFF8FBC8F },
        { "darkslateblue", 0xFF483D8B },
        { "darkslategray", 0xFF2F4F4F },
        { "darkslategrey", 0xFF2F4F4F },
        { "darkturquoise", 0xFF00CED1 },
        { "darkviolet", 0xFF9400D3 },
        { "deeppink", 0xFFFF1493 },
        { "deepskyblue", 0xFF00BFFF },
        { "dimgray", 0xFF696969 },
        { "dimgrey", 0xFF696969 },
        { "dodgerblue", 0xFF1E90FF },
        { "firebrick", 0xFFB22222 },
        { "floralwhite", 0xFFFFFAF0 },
        { "forestgreen", 0xFF228B22 },
        { "fuchsia", 0xFFFF00FF },
        { "gainsboro", 0xFFDCDCDC },
        { "ghostwhite", 0xFFF8F8FF },
        { "gold", 0xFFFFD700 },
        { "goldenrod", 0xFFDAA520 },
        { "gray", 0xFF808080 },
        { "green", 0xFF008000 },
        { "greenyellow", 0xFFADFF2F },
        { "grey", 0xFF808080 },
        { "honeydew", 0xFFF0FFF0 },
        { "hotpink", 0xFFFF69B4 },
        { "indianred", 0xFFCD5C5C },
        { "indigo", 0xFF4B0082 },
        { "ivory", 0xFFFFFFF0 },
        { "khaki", 0xFFF0E68C },
        { "lavender", 0xFFE6E6FA },
        { "lavenderblush", 0xFFFFF0F5 },
        { "lawngreen", 0xFF7CFC00 },
        { "lemonchiffon", 0xFFFFFACD },
        { "lightblue", 0xFFADD8E6 },
        { "lightcoral", 0xFFF08080 },
        { "lightcyan", 0xFFE0FFFF },
        { "lightgoldenrodyellow", 0xFFFAFAD2 },
        { "lightgray", 0xFFD3D3D3 },
        { "lightgreen", 0xFF90EE90 },
        { "lightgrey", 0xFFD3D3D3 },
        { "lightpink", 0xFFFFB6C1 },
        { "lightsalmon", 0xFFFFA07A },
        { "lightseagreen", 0xFF20B2AA },
        { "lightskyblue", 0xFF87CEFA },
        { "lightslategray", 0xFF778899 },
        { "lightslategrey", 0xFF778899 },
        { "lightsteelblue", 0xFFB0C4DE },
        { "lightyellow", 0xFFFFFFE0 },
        { "lime", 0xFF00FF00 },
        { "limegreen", 0xFF32CD32 },
        { "linen", 0xFFFAF0E6 },
        { "magenta", 0xFFFF00FF },
        { "maroon", 0xFF800000 },
        { "mediumaquamarine", 0xFF66CDAA },
        { "mediumblue", 0xFF0000CD },
        { "mediumorchid", 0xFFBA55D3 },
        { "mediumpurple", 0xFF9370DB },
        { "mediumseagreen", 0xFF3CB371 },
        { "mediumslateblue", 0xFF7B68EE },
        { "mediumspringgreen", 0xFF00FA9A },
        { "mediumturquoise", 0xFF48D1CC },
        { "mediumvioletred", 0xFFC71585 },
        { "midnightblue", 0xFF191970 },
        { "mintcream", 0xFFF5FFFA },
        { "mistyrose", 0xFFFFE4E1 },
        { "moccasin", 0xFFFFE4B5 },
        { "navajowhite", 0xFFFFDEAD },
        { "navy", 0xFF000080 },
        { "oldlace", 0xFFFDF5E6 },
        { "olive", 0xFF808000 },
        { "olivedrab", 0xFF6B8E23 },
        { "orange", 0xFFFFA500 },
        { "orangered", 0xFFFF4500 },
        { "orchid", 0xFFDA70D6 },
        { "palegoldenrod", 0xFFEEE8AA },
        { "palegreen", 0xFF98FB98 },
        { "paleturquoise", 0xFFAFEEEE },
        { "palevioletred", 0xFFDB7093 },
        { "papayawhip", 0xFFFFEFD5 },
        { "peachpuff", 0xFFFFDAB9 },
        { "peru", 0xFFCD853F },
        { "pink", 0xFFFFC0CB },
        { "plum", 0xFFDDA0DD },
        { "powderblue", 0xFFB0E0E6 },
        { "purple", 0xFF800080 },
        { "red", 0xFFFF0000 },
        { "rosybrown", 0xFFBC8F8F },
        { "royalblue", 0xFF4169E1 },
        { "saddlebrown", 0xFF8B4513 },
        { "salmon", 0xFFFA8072 },
        { "sandybrown", 0xFFF4A460 },
        { "seagreen", 0xFF2E8B57 },
        { "seashell", 0xFFFFF5EE },
        { "sienna", 0xFFA0522D },
        { "silver", 0xFFC0C0C0 },
        { "skyblue", 0xFF87CEEB },
        { "slateblue", 0xFF6A5ACD },
        { "slategray", 0xFF708090 },
        { "slategrey", 0xFF708090 },
        { "snow", 0xFFFFFAFA },
        { "springgreen", 0xFF00FF7F },
        { "steelblue", 0xFF4682B4 },
        { "tan", 0xFFD2B48C },
        { "teal", 0xFF008080 },
        { "thistle", 0xFFD8BFD8 },
        { "tomato", 0xFFFF6347 },
        { "turquoise", 0xFF40E0D0 },
        { "violet", 0xFFEE82EE },
        { "wheat", 0xFFF5DEB3 },
        { "white", 0xFFFFFFFF },
        { "whitesmoke", 0xFFF5F5F5 },
        { "yellow", 0xFFFFFF00 },
        { "yellowgreen", 0xFF9ACD32 },
    };

    // System colours with the fixed values a mail may assume.
    constexpr TNamedColor SystemColors[] = {
        { "transparent", 0x00000000 },
        { "rebeccapurple", 0xFF663399 },
        { "windowtext", 0xFF000000 },
        { "canvastext", 0xFF000000 },
        { "buttontext", 0xFF000000 },
        { "fieldtext", 0xFF000000 },
        { "menutext", 0xFF000000 },
        { "window", 0xFFFFFFFF },
        { "canvas", 0xFFFFFFFF },
        { "field", 0xFFFFFFFF },
        { "highlighttext", 0xFFFFFFFF },
        { "buttonface", 0xFFF0F0F0 },
        { "buttonshadow", 0xFF767676 },
        { "buttonborder", 0xFF767676 },
        { "graytext", 0xFF808080 },
        { "highlight", 0xFF3399FF },
        { "linktext", 0xFF0000EE },
        { "hotlight", 0xFF0000EE },
        { "visitedtext", 0xFF551A8B },
        { "activetext", 0xFFFF0000 },
    };

    // The map is built on the first call and then shared; initialisation of a local static is
    // thread-safe in C++, and the table is const afterwards. Its keys point at the literals and
    // not at copies, so don't add names held in temporary strings.
    const std::unordered_map<std::string_view, TAlphaColor>& NamedColorTable()
    {
        static const std::unordered_map<std::string_view, TAlphaColor> table = [] {
            std::unordered_map<std::string_view, TAlphaColor> t;
            for (const auto& color : CssNamedColors)
                t.emplace(color.Name, color.Color);
            // The word "null" counts as a readable colour, fully transparent, so a value of "null"
            // doesn't fall back to the caller's default.
            t.emplace("null", 0x00000000);
            return t;
        }();
        return table;
    }

    // The order is the search order of ExtractGradientFallbackColor: the first name in this list
    // that occurs in the gradient is returned, wherever it stands there. For a gradient from blue
    // to red that is "red", since it is listed before "blue".
    constexpr std::string_view GradientFallbackNames[] = { "white", "black", "red", "green", "blue", "gray",
        "grey", "silver", "maroon", "navy", "teal", "purple", "orange", "yellow", "lime", "aqua", "fuchsia" };

    // Returns 0 to 15, or -1 for another character, which callers have to check before using the
    // value in arithmetic.
    int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = AsciiLowerChar(c);
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    // Clamping comes before the cast because converting a double outside the target's range is
    // undefined. In the default rounding mode nearbyint takes halves to the even neighbour: 127.5
    // becomes 128, and 300 becomes 255.
    uint8_t RoundByte(double AValue)
    {
        return static_cast<uint8_t>(std::clamp(std::nearbyint(AValue), 0.0, 255.0));
    }

    // Reads "none" as ANone, a trailing "%" as a percentage.
    bool ReadChannel(std::string_view AText, bool& APercent, float& AValue)
    {
        std::string text = CssTrimLower(AText);
        if (text == "none")
            text = "0";
        APercent = EndsWith(text, "%");
        if (APercent)
            text.pop_back();
        return TryStrToFloatInvariant(text, AValue);
    }

    // An empty string stands for no match, so patterns passed here should not be able to match
    // empty text.
    std::string FirstMatch(std::string_view AText, std::string_view APattern)
    {
        TRegExMatch match = CachedRegExMatch(AText, APattern);
        return match.Success ? match.Value : std::string();
    }

}

// Accepts "#" followed by 3, 4, 6 or 8 digits. AColor is written only on success, so a caller may
// try another notation with the same variable.
bool TryParseHexColor(std::string_view AText, TAlphaColor& AColor)
{
    std::string_view text = CssTrim(AText);
    if (text.size() <= 1 || text.front() != '#')
        return false;
    std::string_view digits = text.substr(1);
    if (digits.size() != 3 && digits.size() != 4 && digits.size() != 6 && digits.size() != 8)
        return false;
    int value[8] = {};
    for (size_t i = 0; i < digits.size(); ++i) {
        value[i] = HexDigit(digits[i]);
        // One wrong character rejects the whole text, so a word such as "#main" isn't read as a
        // colour.
        if (value[i] < 0)
            return false;
    }
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    uint32_t a = 255;
    if (digits.size() <= 4) {
        // Multiplying by 17 doubles a digit, as the short notation demands: "a" is 10, and 10 * 17
        // = 170, the same as "aa". So "#abc" equals "#aabbcc".
        r = static_cast<uint32_t>(value[0] * 17);
        g = static_cast<uint32_t>(value[1] * 17);
        b = static_cast<uint32_t>(value[2] * 17);
        if (digits.size() == 4)
            a = static_cast<uint32_t>(value[3] * 17);
    } else {
        r = static_cast<uint32_t>(value[0] * 16 + value[1]);
        g = static_cast<uint32_t>(value[2] * 16 + value[3]);
        b = static_cast<uint32_t>(value[4] * 16 + value[5]);
        if (digits.size() == 8)
            a = static_cast<uint32_t>(value[6] * 16 + value[7]);
    }
    // CSS writes alpha last, while TAlphaColor holds it in the top byte: "#ff000080" becomes
    // 0x80FF0000.
    AColor = a << 24 | r << 16 | g << 8 | b;
    return true;
}

// A plain number is already on the 0 to 255 scale and a percentage is scaled to it, so "50%" is
// 127.5 and is rounded to 128. Values outside the range are clamped and not refused.
bool ParseRgbChannel(std::string_view AText, uint8_t& AByte)
{
    bool percent = false;
    float value = 0;
    if (!ReadChannel(AText, percent, value))
        return false;
    AByte = RoundByte(percent ? value * 255.0 / 100.0 : value);
    return true;
}

// Alpha differs from the colour channels in that a plain number is a fraction of 1: "0.5" and
// "50%" both give 128. "none" gives 0, which is fully transparent.
bool ParseAlphaChannel(std::string_view AText, uint8_t& AByte)
{
    bool percent = false;
    float value = 0;
    if (!ReadChannel(AText, percent, value))
        return false;
    double fraction = percent ? value / 100.0 : value;
    AByte = RoundByte(fraction * 255.0);
    return true;
}

// Yields the words between the first "(" and the last ")", or an empty list when there is no such
// pair. Callers recognise bad input by the number of words.
std::vector<std::string> ExtractColorFunctionArgs(std::string_view AText)
{
    std::vector<std::string> args;
    size_t open = AText.find('(');
    size_t close = AText.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || open >= close)
        return args;
    std::string inner(AText.substr(open + 1, close - open - 1));
    // Commas and slashes turn into blanks, so the old and the new notation come out alike:
    // "rgb(10,20,30,0.5)" and "rgb(10 20 30 / 0.5)" both give four words.
    for (char& c : inner)
        if (c == ',' || c == '/')
            c = ' ';
    size_t start = 0;
    // The index runs one past the last character so that the end of the text closes the last word;
    // runs of blanks produce no empty words.
    for (size_t i = 0; i <= inner.size(); ++i) {
        if (i < inner.size() && !IsCssSpaceChar(inner[i]))
            continue;
        if (i > start)
            args.push_back(inner.substr(start, i - start));
        start = i + 1;
    }
    return args;
}

// Units are converted to degrees and the result is brought into one turn, so "0.5turn" gives 180.
// A number without a unit is taken as degrees, and ADegrees is untouched on failure.
bool TryParseHueDegrees(std::string_view AText, float& ADegrees)
{
    std::string text = CssTrimLower(AText);
    double factor = 1;
    if (EndsWith(text, "turn")) {
        factor = 360;
        text.resize(text.size() - 4);
    } else if (EndsWith(text, "grad")) {
        factor = 0.9;
        text.resize(text.size() - 4);
    } else if (EndsWith(text, "rad")) {
        // Degrees in one radian, 180 divided by pi.
        factor = 57.29578;
        text.resize(text.size() - 3);
    } else if (EndsWith(text, "deg")) {
        text.resize(text.size() - 3);
    }
    float number = 0;
    if (!TryStrToFloatInvariant(text, number))
        return false;
    double degrees = number * factor;
    // Flooring handles negative angles too: for -90, floor(-0.25) is -1, so one turn is added and
    // the result is 270.
    degrees -= std::floor(degrees / 360) * 360;
    ADegrees = static_cast<float>(degrees);
    return true;
}

// The percent sign is required, so a bare "50" is refused, while "none" counts as 0%. The result
// is a fraction from 0 to 1, with "150%" cut to 1.
bool TryParsePercentFraction(std::string_view AText, float& AFraction)
{
    std::string text = std::string(CssTrim(AText));
    if (FastSameText(text, "none"))
        text = "0%";
    if (!EndsWith(text, "%"))
        return false;
    text.pop_back();
    float number = 0;
    if (!TryStrToFloatInvariant(text, number))
        return false;
    AFraction = std::clamp(number / 100.0f, 0.0f, 1.0f);
    return true;
}

// AHue is a fraction of a full turn and not degrees; the other two arguments are fractions as
// well. The result is opaque, so a caller with its own alpha has to replace the top byte.
TAlphaColor HslToRgb(float AHue, float ASaturation, float ALightness)
{
    // CSS Color 3 §4.2.4.
    auto hueToRgb = [](double m1, double m2, double h) {
        // Red and blue are sampled a third of a turn away from the hue. With AHue between 0 and 1,
        // h lies between -1/3 and 4/3, so a single correction by 1 is enough.
        if (h < 0)
            h += 1;
        if (h > 1)
            h -= 1;
        if (h * 6 < 1)
            return m1 + (m2 - m1) * h * 6;
        if (h * 2 < 1)
            return m2;
        if (h * 3 < 2)
            return m1 + (m2 - m1) * (2.0 / 3 - h) * 6;
        return m1;
    };
    double l = ALightness;
    double s = ASaturation;
    // m2 and m1 are the highest and lowest channel levels. For pure red (hue 0, saturation 1,
    // lightness 0.5) m2 is 0.5 * 2 = 1 and m1 is 0; red is sampled at 1/3 and gets m2, while green
    // at 0 gets m1, giving 0xFFFF0000.
    double m2 = l <= 0.5 ? l * (s + 1) : l + s - l * s;
    double m1 = l * 2 - m2;
    uint32_t r = RoundByte(hueToRgb(m1, m2, AHue + 1.0 / 3) * 255);
    uint32_t g = RoundByte(hueToRgb(m1, m2, AHue) * 255);
    uint32_t b = RoundByte(hueToRgb(m1, m2, AHue - 1.0 / 3) * 255);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The spellings with and without the final "a" are treated alike: the number of arguments, three
// or four, decides whether there is an alpha. AColor is written only after all the arguments have
// been read.
bool TryParseColorFunction(std::string_view AText, TAlphaColor& AColor)
{
    std::string text = CssTrimLower(AText);
    bool rgb = StartsWith(text, "rgb(") || StartsWith(text, "rgba(");
    bool hsl = StartsWith(text, "hsl(") || StartsWith(text, "hsla(");
    if (!rgb && !hsl)
        return false;
    std::vector<std::string> args = ExtractColorFunctionArgs(text);
    if (args.size() != 3 && args.size() != 4)
        return false;
    uint8_t alpha = 255;
    if (args.size() == 4 && !ParseAlphaChannel(args[3], alpha))
        return false;
    if (rgb) {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        if (!ParseRgbChannel(args[0], r) || !ParseRgbChannel(args[1], g) || !ParseRgbChannel(args[2], b))
            return false;
        AColor = static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(r) << 16
            | static_cast<uint32_t>(g) << 8 | b;
        return true;
    }
    float hue = 0;
    float saturation = 0;
    float lightness = 0;
    if (!TryParseHueDegrees(args[0], hue) || !TryParsePercentFraction(args[1], saturation)
        || !TryParsePercentFraction(args[2], lightness))
        return false;
    // The opaque alpha of HslToRgb is masked out and the parsed one put in its place. Hue is
    // divided by 360 because HslToRgb expects a fraction: for 120 degrees, full saturation and
    // half lightness the colour bits are 0x00FF00.
    AColor = (HslToRgb(hue / 360.0f, saturation, lightness) & 0x00FFFFFFu) | static_cast<uint32_t>(alpha) << 24;
    return true;
}

bool TryParseNamedColor(std::string_view AText, TAlphaColor& AColor)
{
    std::string name = CssTrimLower(AText);
    // The short system list is scanned before the map is consulted, so an entry here would win
    // over one of the same name in the map.
    for (const auto& color : SystemColors)
        if (color.Name == name) {
            AColor = color.Color;
            return true;
        }
    const auto& table = NamedColorTable();
    auto found = table.find(name);
    if (found == table.end())
        return false;
    AColor = found->second;
    return true;
}

// Picks one flat colour to stand in for a linear gradient and returns it as text, still to be
// parsed. An empty result means that the text is no linear gradient or offers no usable colour.
std::string ExtractGradientFallbackColor(std::string_view AText)
{
    std::string t = CssTrimLower(AText);
    if (!StartsWith(t, "linear-gradient"))
        return {};
    if (Contains(t, "transparent") || CachedRegExIsMatch(t, R"(rgba\s*\([^)]*,\s*0(?:\.0+)?\s*\))"))
        return {};
    // Notation takes precedence over position: a hexadecimal colour anywhere in the gradient is
    // chosen before an rgb one, and that before an hsl one. Lower-case digits suffice in the
    // pattern because t is already lower-cased.
    for (std::string_view pattern : { R"(#[0-9a-f]{3,8})", R"(rgba?\s*\([^\)]+\))", R"(hsla?\s*\([^\)]+\))" }) {
        std::string found = FirstMatch(t, pattern);
        if (!found.empty())
            return found;
    }
    for (std::string_view name : GradientFallbackNames)
        if (Contains(t, name))
            return std::string(name);
    return {};
}

// Failure is not reported: empty or unreadable text gives ADefault, which looks the same as a text
// that really names that colour. Use TryParseCssColor where the difference matters.
TAlphaColor ParseCssColorDef(std::string_view AValue, TAlphaColor ADefault)
{
    std::string v = AsciiLower(CleanCssValue(AValue));
    if (v.empty())
        return ADefault;
    if (StartsWith(v, "linear-gradient")) {
        // The gradient is replaced by the text of its fallback colour, which then goes through the
        // same three parsers as an ordinary value.
        v = ExtractGradientFallbackColor(v);
        if (v.empty())
            return ADefault;
    }
    TAlphaColor color = 0;
    if (TryParseHexColor(v, color) || TryParseColorFunction(v, color) || TryParseNamedColor(v, color))
        return color;
    return ADefault;
}

// Adds a success result to ParseCssColorDef by passing a marker as the default and checking
// whether it comes back. AColor keeps its old value on failure.
bool TryParseCssColor(std::string_view AValue, TAlphaColor& AColor)
{
    // Keep this a value that style sheets are unlikely to contain, since it is what signals
    // failure; its alpha of 1 in 255 makes it practically invisible.
    constexpr TAlphaColor sentinel = 0x01234567;
    std::string_view text = CssTrim(AValue);
    // Callers may pass words cut out of a longer value that still carry list punctuation, so
    // "red," and "red;" are read as "red".
    while (!text.empty() && (text.back() == ',' || text.back() == ';'))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ',')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    TAlphaColor color = ParseCssColorDef(text, sentinel);
    if (color == sentinel)
        return false;
    AColor = color;
    return true;
}

// "currentcolor" has to be caught here because it depends on the element: the parsers below
// receive no current colour and can't resolve it.
bool TryParseCssColorOrCurrent(std::string_view AValue, TAlphaColor ACurrent, TAlphaColor& AColor)
{
    if (FastSameText(CssTrim(AValue), "currentcolor")) {
        AColor = ACurrent;
        return true;
    }
    return TryParseCssColor(AValue, AColor);
}

// Goes through the words of a background shorthand and lets the last readable colour win. If no
// word is a colour, the value is tried once more as a whole before ADefault is used.
TAlphaColor ParseCssBackgroundColorDef(std::string_view AValue, TAlphaColor ACurrent, TAlphaColor ADefault)
{
    bool found = false;
    TAlphaColor result = ADefault;
    for (const std::string& token : SplitCssValueTokens(AValue, false)) {
        // Image addresses are skipped so that their contents are never tried as a colour.
        if (FastStartsText("url(", token))
            continue;
        TAlphaColor color = 0;
        if (TryParseCssColorOrCurrent(token, ACurrent, color)) {
            result = color;
            found = true;
        }
    }
    return found ? result : ParseCssColorDef(AValue, ADefault);
}

// Takes one to four colours and is all or nothing: the words are parsed into a local array first,
// so a bad word leaves AColors as it was.
bool TryParseBorderColors(std::string_view AValue, TAlphaColor ACurrent, THtmlBorderSideColors& AColors)
{
    std::vector<std::string> tokens = SplitCssValueTokens(AValue, false);
    if (tokens.empty() || tokens.size() > 4)
        return false;
    TAlphaColor parsed[4] = {};
    for (size_t i = 0; i < tokens.size(); ++i)
        if (!TryParseCssColorOrCurrent(tokens[i], ACurrent, parsed[i]))
            return false;
    std::vector<TAlphaColor> colors(parsed, parsed + tokens.size());
    auto side = DistributeBoxSides(colors);
    // The sides come in the order of the inset shorthand: 0 top, 1 right, 2 bottom, 3 left. The
    // entries are dereferenced, so colors must outlive side.
    for (size_t i = 0; i < 4; ++i)
        AColors[i] = *side[i];
    return true;
}

// AColor receives ADefault at once, so it is usable after a false result too. True means that
// something in the value was taken for a colour.
bool TryExtractBorderColor(std::string_view AValue, TAlphaColor ADefault, TAlphaColor& AColor)
{
    AColor = ADefault;
    // These notations are searched for in the whole value before it is cut at blanks, because a
    // function such as "rgb(1, 2, 3)" contains blanks and would be torn apart by the loop below.
    for (std::string_view pattern : { R"(#[0-9a-fA-F]{3,8})", R"(rgba?\s*\([^\)]+\))", R"(hsla?\s*\([^\)]+\))" }) {
        std::string found = FirstMatch(AValue, pattern);
        if (!found.empty()) {
            AColor = ParseCssColorDef(found, ADefault);
            return true;
        }
    }
    size_t start = 0;
    // What remains are named colours. In "1px solid red" the pieces "1px" and "solid" are refused
    // and "red" is taken; the first piece that parses ends the search.
    for (size_t i = 0; i <= AValue.size(); ++i) {
        if (i < AValue.size() && AValue[i] != ' ')
            continue;
        if (i > start) {
            TAlphaColor color = 0;
            if (TryParseCssColor(AValue.substr(start, i - start), color)) {
                AColor = color;
                return true;
            }
        }
        start = i + 1;
    }
    return false;
}

std::string ExtractCssUrl(std::string_view AValue)
{
    // Most values asked about hold no url() at all (an element's absent background
    // attribute is the empty text): they are answered without the expression.
    if (Velmora::Core::AsciiFindIgnoreCase(AValue, "url(") == std::string_view::npos)
        return {};
    // Quotes around the address are optional and stay outside the captured group, so url('a.png')
    // and url(a.png) both give "a.png".
    TRegExMatch match = CachedRegExMatchEx(AValue, R"(url\(\s*['"]?(.*?)['"]?\s*\))",
        RegExOptions({ roIgnoreCase }));
    if (!match.Success || match.Groups.size() < 2)
        return {};
    return std::string(CssTrim(match.Groups[1].Value));
}

std::string GetBackgroundImageAttribute(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return {};
    // Most elements carry none of the four attributes: one pass over their attributes
    // answers that without the six look-ups below.
    constexpr std::string_view names[] = { "background", "background-image", "data-bg", "data-background" };
    bool present = false;
    for (int i = 0; i < ANode->Attributes.Count() && !present; ++i)
        for (std::string_view name : names)
            if (FastSameText(ANode->Attributes[i].Name, name)) {
                present = true;
                break;
            }
    if (!present)
        return {};
    // First round: an address inside url() is preferred, whichever of these attributes holds it.
    // With background="a.png" and data-bg="url(b.png)" the result is "b.png".
    for (std::string_view name : { "background-image", "data-bg", "data-background" }) {
        std::string url = ExtractCssUrl(ANode->Attr(name));
        if (!url.empty())
            return url;
    }
    // Second round: the raw attribute text is taken as the address. "background-image" is left out
    // here, so without a url() it contributes nothing.
    for (std::string_view name : { "background", "data-bg", "data-background" }) {
        std::string value = ANode->Attr(name);
        if (!value.empty())
            return value;
    }
    return {};
}

// HasValue tells a readable component from an unreadable one, and "auto" is readable: it sets
// HasValue together with IsAuto. Callers therefore have to test IsAuto before they use Px, which
// isn't set in that case.
THtmlBackgroundSizeComponent ParseBackgroundSizeComponent(std::string_view AText)
{
    THtmlBackgroundSizeComponent component;
    std::string text = AsciiLower(CleanCssValue(AText));
    if (text.empty())
        return component;
    if (text == "auto") {
        component.HasValue = true;
        component.IsAuto = true;
        return component;
    }
    std::string number = ExtractCssNumberText(text);
    if (number.empty())
        return component;
    float n = StrToFloatInvariantDef(number, 0);
    component.HasValue = true;
    if (Contains(text, "%")) {
        component.IsPercent = true;
        // Percentages are limited to the range 0 to 1000, and pixel sizes below only from beneath,
        // at 0.
        component.Percent = std::clamp(n, 0.0f, 1000.0f);
    } else {
        component.Px = std::max(0.0f, n);
    }
    return component;
}


// "cover" and "contain" change just the kind and leave the width and height fields as they are.
// Any other value resets these fields first and then fills in what it can read, so "50% 20px"
// stores a width of 50 percent and a height of 20 pixels.
void ApplyBackgroundSize(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    std::string value = AsciiLower(CleanCssValue(AValue));
    if (value == "cover") {
        AStyle.BackgroundSize = mbsCover;
        return;
    }
    if (value == "contain") {
        AStyle.BackgroundSize = mbsContain;
        return;
    }
    // With the kind mbsAuto, a dimension whose flag is false and whose pixel size is 0 is
    // automatic. Clearing all of them here keeps a percentage from an earlier rule from surviving
    // next to a new pixel size.
    AStyle.BackgroundSize = mbsAuto;
    AStyle.HasBackgroundWidthPercent = false;
    AStyle.HasBackgroundHeightPercent = false;
    AStyle.BackgroundWidthPercent = 0;
    AStyle.BackgroundHeightPercent = 0;
    AStyle.BackgroundWidthPx = 0;
    AStyle.BackgroundHeightPx = 0;
    std::vector<std::string> parts = SplitAtAnyOf(value, " \t\r\n");
    if (parts.empty())
        return;
    THtmlBackgroundSizeComponent w = ParseBackgroundSizeComponent(parts[0]);
    // An unreadable width ends the work, so the height isn't looked at and both dimensions remain
    // automatic.
    if (!w.HasValue)
        return;
    if (w.IsPercent) {
        AStyle.HasBackgroundWidthPercent = true;
        AStyle.BackgroundWidthPercent = w.Percent;
    } else if (!w.IsAuto) {
        AStyle.BackgroundWidthPx = w.Px;
    }
    // A missing second word is read as "auto", which leaves the height fields in their reset
    // state.
    THtmlBackgroundSizeComponent h = ParseBackgroundSizeComponent(parts.size() > 1 ? parts[1] : "auto");
    if (h.IsPercent) {
        AStyle.HasBackgroundHeightPercent = true;
        AStyle.BackgroundHeightPercent = h.Percent;
    } else if (h.HasValue && !h.IsAuto) {
        AStyle.BackgroundHeightPx = h.Px;
    }
}

// In the background shorthand the size follows the position after a slash. The result is text for
// ApplyBackgroundSize, or empty if there is no slash or nothing readable behind it: "url(a/b.png)
// center / cover" gives "cover".
std::string ExtractBackgroundSizeFromShorthand(std::string_view AValue)
{
    int depth = 0;
    char quote = 0;
    size_t slash = std::string_view::npos;
    // Looks for the first slash outside quotes and parentheses, so the slashes of an address in
    // url() are passed over. The loop ends as soon as the slash is found.
    for (size_t i = 0; i < AValue.size() && slash == std::string_view::npos; ++i) {
        char c = AValue[i];
        if (quote != 0) {
            // A backslash inside quotes also consumes the next character, so an escaped quote
            // doesn't end the string.
            if (c == '\\' && i + 1 < AValue.size())
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '(')
            ++depth;
        else if (c == ')') {
            // A stray ")" must not take the depth below 0, because a slash counts only at depth 0
            // and later ones would then be missed.
            if (depth > 0)
                --depth;
        } else if (c == '/' && depth == 0)
            slash = i;
    }
    if (slash == std::string_view::npos)
        return {};
    std::vector<std::string> parts = SplitAtAnyOf(CssTrim(AValue.substr(slash + 1)), " \t\r\n");
    if (parts.empty())
        return {};
    std::string first = AsciiLower(parts[0]);
    if (first == "cover" || first == "contain")
        return parts[0];
    if (!ParseBackgroundSizeComponent(parts[0]).HasValue)
        return {};
    // The second word belongs to the size only if it reads as one; otherwise it is left out and
    // the first word stands alone.
    if (parts.size() > 1 && ParseBackgroundSizeComponent(parts[1]).HasValue)
        return parts[0] + " " + parts[1];
    return parts[0];
}

// Two words are taken as horizontal and vertical behaviour first; a value that isn't settled that
// way is searched for the known keywords. ADefault is returned for empty text and for text without
// any of them.
THtmlBackgroundRepeatKind ParseBackgroundRepeat(std::string_view AValue, THtmlBackgroundRepeatKind ADefault)
{
    std::string value = AsciiLower(CleanCssValue(AValue));
    if (value.empty())
        return ADefault;
    std::vector<std::string> parts = SplitAtAnyOf(value, " \t\r\n");
    if (parts.size() >= 2) {
        bool firstRepeat = parts[0] == "repeat";
        bool firstNo = parts[0] == "no-repeat";
        bool secondRepeat = parts[1] == "repeat";
        bool secondNo = parts[1] == "no-repeat";
        // Repeating across but not down is the same as repeat-x; the reverse pair just below is
        // repeat-y.
        if (firstRepeat && secondNo)
            return mbrRepeatX;
        if (firstNo && secondRepeat)
            return mbrRepeatY;
        if (firstRepeat && secondRepeat)
            return mbrRepeat;
        if (firstNo && secondNo)
            return mbrNoRepeat;
    }
    // The order of these searches matters: "repeat" is contained in the other three keywords, so
    // it must be tested last.
    if (Contains(value, "repeat-x"))
        return mbrRepeatX;
    if (Contains(value, "repeat-y"))
        return mbrRepeatY;
    if (Contains(value, "no-repeat"))
        return mbrNoRepeat;
    if (Contains(value, "repeat"))
        return mbrRepeat;
    return ADefault;
}

// Classifies one word of a position. Horizontal and Vertical say which axes it can apply to:
// "left" fits one, while "center" and numbers fit both. Without HasValue the word is not a
// position and should be ignored.
THtmlPositionToken ParseBackgroundPositionToken(std::string_view AText)
{
    THtmlPositionToken token;
    std::string text = AsciiLower(CleanCssValue(AText));
    size_t slash = text.find('/');
    // In a shorthand the size may be attached to the position, so "center/cover" is cut to
    // "center".
    if (slash != std::string::npos)
        text.resize(slash);
    text = std::string(CssTrim(text));
    if (text.empty())
        return token;
    // Fills in the captured token and returns a copy of it, so that each keyword below can be
    // handled in one statement.
    auto keyword = [&](THtmlBackgroundPositionKind AKind, bool AHorizontal, bool AVertical) {
        token.HasValue = true;
        token.Kind = AKind;
        token.Horizontal = AHorizontal;
        token.Vertical = AVertical;
        return token;
    };
    if (Contains(text, "left"))
        return keyword(mbpLeft, true, false);
    if (Contains(text, "right"))
        return keyword(mbpRight, true, false);
    if (Contains(text, "top"))
        return keyword(mbpTop, false, true);
    if (Contains(text, "bottom"))
        return keyword(mbpBottom, false, true);
    if (Contains(text, "center"))
        return keyword(mbpCenter, true, true);
    std::string number = ExtractCssNumberText(text);
    if (number.empty())
        return token;
    float n = StrToFloatInvariantDef(number, -1000);
    token.HasValue = true;
    token.Horizontal = true;
    token.Vertical = true;
    if (!Contains(text, "%")) {
        // The kind stays mbpAuto because a pixel distance names no edge yet; ApplyPositionAxis
        // chooses the edge once the axis is known.
        token.HasPx = true;
        token.Px = n;
        token.Kind = mbpAuto;
        return token;
    }
    token.HasPercent = true;
    token.Percent = std::clamp(n, 0.0f, 100.0f);
    // Percentages close to an edge or the middle are also given the matching keyword kind, with a
    // tolerance of 1: 0.5 counts as left, 49 as centre and 99 as right. The exact number stays in
    // Percent.
    if (token.Percent <= 1)
        token.Kind = mbpLeft;
    else if (token.Percent >= 99)
        token.Kind = mbpRight;
    else if (std::fabs(token.Percent - 50) <= 1)
        token.Kind = mbpCenter;
    else
        token.Kind = mbpAuto;
    return token;
}

// Writes one axis from one token, replacing kind, percentage and pixels together so that nothing
// of an earlier position remains. A token without a value leaves the axis untouched.
void ApplyPositionAxis(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent, bool& AHasPx,
    float& APx, const THtmlPositionToken& AToken, bool AHorizontal)
{
    if (!AToken.HasValue)
        return;
    AKind = AToken.Kind;
    AHasPercent = AToken.HasPercent;
    AHasPx = AToken.HasPx;
    APercent = AToken.HasPercent ? AToken.Percent : 0;
    APx = AToken.HasPx ? AToken.Px : 0;
    // For a bare number the edge is now known: the start of the axis, left or top. A lone "20px"
    // on the vertical axis is stored as mbpTop with 20 pixels.
    if (AKind == mbpAuto)
        AKind = AHorizontal ? mbpLeft : mbpTop;
}

void ApplyPositionAxisWithOffset(THtmlBackgroundPositionKind& AKind, bool& AHasPercent, float& APercent,
    bool& AHasPx, float& APx, const THtmlPositionToken& AKeyword, const THtmlPositionToken& AOffset,
    bool AHorizontal)
{
    // The keyword has to be applied before the offset, since ApplyPositionAxis resets the
    // percentage and pixel fields. For "right 10px" the kind stays mbpRight and the 10 pixels are
    // added to it.
    ApplyPositionAxis(AKind, AHasPercent, APercent, AHasPx, APx, AKeyword, AHorizontal);
    if (!AOffset.HasValue)
        return;
    if (AOffset.HasPercent) {
        AHasPercent = true;
        APercent = AOffset.Percent;
        AHasPx = false;
        APx = 0;
    } else {
        AHasPx = true;
        APx = AOffset.Px;
        AHasPercent = false;
        APercent = 0;
    }
}

// Collects the readable words as tokens and then assigns them to the axes according to their
// number and order. Unknown words are dropped, so a whole shorthand may be passed; with no
// readable word the style keeps its position.
void ApplyBackgroundPosition(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    std::vector<THtmlPositionToken> tokens;
    for (const std::string& part : SplitAtAnyOf(CleanCssValue(AValue), " \t\r\n")) {
        THtmlPositionToken token = ParseBackgroundPositionToken(part);
        if (token.HasValue)
            tokens.push_back(token);
        // Four tokens are the most that the cases below look at, so stopping at eight only bounds
        // the work on very long values.
        if (tokens.size() == 8)
            break;
    }
    if (tokens.empty())
        return;
    THtmlResolvedStyle& s = AStyle;
    auto setX = [&](const THtmlPositionToken& t, const THtmlPositionToken& offset) {
        ApplyPositionAxisWithOffset(s.BackgroundPositionX, s.HasBackgroundPositionXPercent,
            s.BackgroundPositionXPercent, s.HasBackgroundPositionXPx, s.BackgroundPositionXPx, t, offset, true);
    };
    auto setY = [&](const THtmlPositionToken& t, const THtmlPositionToken& offset) {
        ApplyPositionAxisWithOffset(s.BackgroundPositionY, s.HasBackgroundPositionYPercent,
            s.BackgroundPositionYPercent, s.HasBackgroundPositionYPx, s.BackgroundPositionYPx, t, offset, false);
    };
    // An empty token means "no offset" for setX and setY, because its HasValue is not set. The
    // token named center fills the axis that a one-word position leaves open.
    const THtmlPositionToken none;
    THtmlPositionToken center;
    center.HasValue = true;
    center.Horizontal = center.Vertical = true;
    center.Kind = mbpCenter;
    auto isNumber = [](const THtmlPositionToken& t) { return t.HasPercent || t.HasPx; };
    // Keywords tied to one axis. "center" fails both this test and the vertical one because it is
    // marked for both axes.
    auto horizontalKeyword = [&](const THtmlPositionToken& t) { return !isNumber(t) && t.Horizontal && !t.Vertical; };
    auto verticalKeyword = [&](const THtmlPositionToken& t) { return !isNumber(t) && t.Vertical && !t.Horizontal; };
    auto offsetAt = [&](size_t i) { return i < tokens.size() && isNumber(tokens[i]) ? tokens[i] : none; };

    // One word sets its own axis and centres the other: "top" gives a centred X and mbpTop for Y.
    // A number goes to X, so "30%" means 30 percent across and centred vertically.
    if (tokens.size() == 1) {
        const THtmlPositionToken& t = tokens[0];
        if (horizontalKeyword(t)) {
            setX(t, none);
            setY(center, none);
        } else if (verticalKeyword(t)) {
            setX(center, none);
            setY(t, none);
        } else {
            setX(t, none);
            setY(t.Kind == mbpCenter && !isNumber(t) ? t : center, none);
        }
        return;
    }
    // Edge with offset, then the other axis: "right 10px bottom 20px" sets X to right plus 10 and
    // Y to bottom plus 20. The fourth word may be absent, in which case offsetAt returns the empty
    // token.
    if (tokens.size() >= 3 && horizontalKeyword(tokens[0]) && isNumber(tokens[1]) && tokens[2].Vertical) {
        setX(tokens[0], tokens[1]);
        setY(tokens[2], offsetAt(3));
        return;
    }
    // The same form with the vertical edge first, as in "bottom 20px right 10px".
    if (tokens.size() >= 3 && verticalKeyword(tokens[0]) && isNumber(tokens[1]) && tokens[2].Horizontal) {
        setY(tokens[0], tokens[1]);
        setX(tokens[2], offsetAt(3));
        return;
    }
    // A vertical keyword in front means the pair is in reverse order, as in "top left", and it is
    // swapped. Otherwise the first token is X and the second Y, so "left 20px" is left and 20
    // pixels from the top.
    if (verticalKeyword(tokens[0]) && tokens[1].Horizontal) {
        setX(tokens[1], none);
        setY(tokens[0], none);
    } else {
        setX(tokens[0], none);
        setY(tokens[1], none);
    }
}

// object-position has the same syntax, so the background parser does the work on a scratch style,
// which keeps the element's own background position out of it. The current object position is
// copied in first: if the value can't be read, the parser changes nothing and the same position is
// copied back.
void ApplyObjectPosition(std::string_view AValue, THtmlResolvedStyle& AStyle)
{
    THtmlResolvedStyle scratch;
    AStyle.CopyObjectPositionToBackgroundPosition(scratch);
    ApplyBackgroundPosition(AValue, scratch);
    scratch.CopyBackgroundPositionToObjectPosition(AStyle);
}

// A shadow is visible if at least one layer has a length other than zero and a colour that isn't
// fully transparent. The position of the lengths within the layer doesn't matter.
bool HasVisibleBoxShadow(std::string_view AValue)
{
    std::string text;
    // Drops "!important" in any letter case, ten characters, wherever it occurs. The length test
    // before substr keeps a shorter rest of the text from being compared.
    for (size_t i = 0; i < AValue.size();) {
        if (AValue[i] == '!' && i + 10 <= AValue.size() && FastSameText(AValue.substr(i, 10), "!important")) {
            i += 10;
            continue;
        }
        text += AValue[i++];
    }
    std::string_view trimmed = CssTrim(text);
    if (trimmed.empty() || FastMatchText(trimmed, { "none", "initial", "unset", "inherit" }))
        return false;
    // Layers at commas outside parentheses (an empty layer is invisible anyway).
    std::vector<std::string> layers = SplitCssCommaList(trimmed);
    for (const std::string& layer : layers) {
        TAlphaColor color = 0xFF000000;
        bool colorSeen = false;
        bool nonZero = false;
        for (const std::string& token : SplitCssValueTokens(layer, false)) {
            if (FastSameText(token, "inset"))
                continue;
            // Measures the numeric start of the word, so "10px" is read as 10 and the unit is
            // ignored; for a test against zero the unit makes no difference. Colour names and "#"
            // notations have a run of 0 and go on to the colour parser.
            size_t run = 0;
            while (run < token.size()
                && (token[run] == '+' || token[run] == '-' || token[run] == '.' || IsAsciiDigit(token[run])))
                ++run;
            float number = 0;
            if (run > 0 && TryStrToFloatInvariant(std::string_view(token).substr(0, run), number)) {
                if (std::fabs(number) > 0.0001f)
                    nonZero = true;
                continue;
            }
            TAlphaColor parsed = 0;
            if (TryParseCssColor(token, parsed)) {
                color = parsed;
                colorSeen = true;
            }
        }
        // A layer without a colour is drawn in a default one, so it counts as visible: "0 2px 4px"
        // gives true. "0 2px 4px transparent" fails on its alpha of 0, and "0 0 0 black" fails
        // because all lengths are zero.
        if (nonZero && (!colorSeen || (color >> 24) != 0))
            return true;
    }
    return false;
}

}
