/*
 * Reads CSS text for font sizes, font families, line heights, border widths, angles, transforms,
 * clip insets and filters into plain numbers and strings. Readers that return a number take a
 * default and hand it back for empty text; those that return a bool report through it whether
 * there is something to use. ApplyFontShorthand is the one function here that writes into a
 * resolved style: it finds the size token first, then reads the line height against the new size
 * and joins what follows into the family list. Transform and filter lists are folded function by
 * function into one running result. Nothing is kept here between calls except through the cached
 * regular expressions.
 */
#include "HtmlViewer/Style/CssFonts.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

    // Names must be lower case, since they are compared exactly with lower-cased text.
    // IsFontSizeToken and ParseCssFontSize share the table, so a keyword added here is both
    // recognised in a font shorthand and given its size.
    struct TSizeKeyword {
        std::string_view Name;
        float Px;
    };
    constexpr TSizeKeyword FontSizeKeywords[] = { { "xx-small", 9 }, { "x-small", 10 }, { "small", 13 },
        { "medium", 16 }, { "large", 18 }, { "x-large", 24 }, { "xx-large", 32 }, { "xxx-large", 48 } };


    // The number before the first "%" of a lower-cased value, or ADefault.
    float PercentNumber(std::string_view AText, float ADefault)
    {
        // Without a "%" find returns npos, and substr then passes the whole text on.
        std::string number = ExtractCssNumberText(AText.substr(0, AText.find('%')));
        return number.empty() ? ADefault : StrToFloatInvariantDef(number, ADefault);
    }

}

// Rebuilds the list with ", " between unquoted names. Empty names are dropped, and so is a name
// FastSameText matches with an earlier one, which leaves the first spelling and the order of
// preference as they were.
std::string NormalizeFontFamilyList(std::string_view AValue)
{
    std::string_view value = CssTrim(AValue);
    std::vector<std::string> names;
    // The test is <= so that the piece after a trailing comma, or an empty value, still gets one
    // pass; the last piece sets start to size + 1, which ends the loop.
    for (size_t start = 0; start <= value.size();) {
        size_t comma = value.find(',', start);
        if (comma == std::string_view::npos)
            comma = value.size();
        std::string name = UnquoteCssString(value.substr(start, comma - start));
        if (!name.empty()
            && std::none_of(names.begin(), names.end(), [&](const std::string& n) { return FastSameText(n, name); }))
            names.push_back(std::move(name));
        start = comma + 1;
    }
    // When no name is left the value itself is returned unquoted instead of a list.
    if (names.empty())
        return UnquoteCssString(value);
    std::string result;
    for (const std::string& name : names) {
        if (!result.empty())
            result += ", ";
        result += name;
    }
    return result;
}

// Maps the sizes 1 to 7 to pixels. "+2" becomes 3 + 2 = 5 and gives 24; "-5" becomes -2, is raised
// to 1 and gives 10. An unsigned number outside 1 to 7 is not clamped but gives ADefault.
float LegacyFontSizeToPx(std::string_view AValue, float ADefault)
{
    static constexpr float Sizes[] = { 10, 13, 16, 18, 24, 32, 48 };
    std::string_view value = CssTrim(AValue);
    // A signed value is relative to the default size 3 and lands within 1 to 7.
    const bool relative = !value.empty() && (value.front() == '+' || value.front() == '-');
    int size = 0;
    if (!TryStrToIntInvariant(value, size))
        return ADefault;
    if (relative)
        size = std::clamp(3 + size, 1, 7);
    return size >= 1 && size <= 7 ? Sizes[size - 1] : ADefault;
}

// Relative sizes refer to AParentSize, or when that is not positive to ADefault, or to 16 when
// neither is. With a parent of 20, "smaller" gives 17 and "larger" 24. The result is not limited
// upwards here; ApplyFontShorthand clamps it itself.
float ParseCssFontSize(std::string_view AValue, float ADefault, float AParentSize)
{
    std::string s = CssTrimLower(CleanCssValue(AValue));
    if (s.empty())
        return ADefault;
    float reference = AParentSize > 0 ? AParentSize : (ADefault > 0 ? ADefault : 16);
    for (const auto& keyword : FontSizeKeywords)
        if (s == keyword.Name)
            return keyword.Px;
    // The floor of 1 keeps nested "smaller" elements from shrinking towards zero.
    if (s == "smaller")
        return std::max(reference * 0.85f, 1.0f);
    if (s == "larger")
        return reference * 1.2f;
    return ParseCssLength(s, ADefault, reference, reference);
}

// Judges by form alone whether a token of a font shorthand is its size. The part from a slash on
// is cut off first, because the pattern is anchored at the end: "12px/1.5" is tested as "12px".
bool IsFontSizeToken(std::string_view AToken)
{
    std::string token = CssTrimLower(AToken);
    size_t slash = token.find('/');
    if (slash != std::string::npos)
        token.resize(slash);
    for (const auto& keyword : FontSizeKeywords)
        if (token == keyword.Name)
            return true;
    if (token == "smaller" || token == "larger")
        return true;
    // Math functions pass on their opening alone; ApplyFontShorthand then also asks
    // ParseCssFontSize for a size above 0.
    if (StartsWith(token, "calc(") || StartsWith(token, "min(") || StartsWith(token, "max(")
        || StartsWith(token, "clamp("))
        return true;
    // The unit is mandatory, which keeps a bare weight such as 700 from being taken for the size.
    return CachedRegExIsMatch(token, R"(^[-+]?(?:\d+(?:[.,]\d+)?|[.,]\d+)(?:px|pt|pc|em|rem|ex|ch|in|cm|mm|%)$)");
}

// Nothing is written to the style until a usable size is found, so a shorthand without one leaves
// the style untouched.
void ApplyFontShorthand(std::string_view AValue, THtmlResolvedStyle& AStyle, float AParentSize)
{
    // Copied before FontSize is overwritten below, so that em and % refer to the old size and not
    // to the result.
    const float parentSize = AParentSize > 0 ? AParentSize : AStyle.FontSize;
    std::vector<std::string> tokens = SplitCssValueTokens(AValue, true);
    if (tokens.empty())
        return;
    size_t sizeIndex = tokens.size();
    // The first token that both looks like a size and resolves above 0 wins. Passing 0 as the
    // default makes an unreadable token fail the test.
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] != "/" && IsFontSizeToken(tokens[i]) && ParseCssFontSize(tokens[i], 0, parentSize) > 0) {
            sizeIndex = i;
            break;
        }
    if (sizeIndex == tokens.size())
        return;
    std::string sizeText = tokens[sizeIndex];
    std::string lineHeightText;
    bool hasLineHeight = false;
    size_t familyStart = sizeIndex + 1;
    // A slash kept inside the size token (within parentheses or quotes) splits it; the
    // family then starts with the next token.
    size_t innerSlash = sizeText.find('/');
    if (innerSlash != std::string::npos) {
        lineHeightText = sizeText.substr(innerSlash + 1);
        sizeText.resize(innerSlash);
        hasLineHeight = true;
    } else if (sizeIndex + 2 < tokens.size() && tokens[sizeIndex + 1] == "/") {
        // With the tokens "12px", "/", "1.5", "Arial" the size is at 0, the line height at 2 and
        // the family starts at 3.
        lineHeightText = tokens[sizeIndex + 2];
        hasLineHeight = true;
        familyStart = sizeIndex + 3;
    }
    // Style and weight are looked for only before the size. Numeric weights count as bold from
    // 600, so 500 changes nothing; other words are passed over.
    for (size_t i = 0; i < sizeIndex; ++i) {
        std::string token = CssTrimLower(tokens[i]);
        int weight = 0;
        if (token == "italic" || token == "oblique")
            AStyle.Italic = true;
        else if (token == "bold" || token == "bolder")
            AStyle.Bold = true;
        else if (TryStrToIntInvariant(token, weight) && weight >= 600)
            AStyle.Bold = true;
    }
    // Must come before the line height, which is computed from the new size: "20px/1.5" gives a
    // line height of 30.
    AStyle.FontSize = std::clamp(ParseCssFontSize(sizeText, AStyle.FontSize, parentSize), 1.0f, 144.0f);
    if (hasLineHeight && AsciiLower(CleanCssValue(lineHeightText)) != "normal") {
        AStyle.LineHeight = ParseCssLineHeight(lineHeightText, AStyle.FontSize, AStyle.LineHeight);
        // The multiplier is set to 0 when this returns false, so flag and multiplier stay in step.
        AStyle.LineHeightIsUnitless = TryParseUnitlessLineHeight(lineHeightText, AStyle.LineHeightMultiplier);
    } else {
        // A shorthand with no line height, or with "normal", clears the one the style had before.
        AStyle.LineHeight = 0;
        AStyle.LineHeightIsUnitless = false;
        AStyle.LineHeightMultiplier = 0;
    }
    std::string family;
    // A family name of several unquoted words arrives as several tokens, so they are joined with
    // blanks before the list is split at its commas.
    for (size_t i = familyStart; i < tokens.size(); ++i) {
        if (tokens[i] == "/")
            continue;
        if (!family.empty())
            family += ' ';
        family += tokens[i];
    }
    if (!family.empty())
        AStyle.FontFamily = NormalizeFontFamilyList(family);
}

// Returns the line height in pixels. "normal", empty text and text without a number give ADefault,
// as do % and em when the font size is not positive.
float ParseCssLineHeight(std::string_view AValue, float AFontSize, float ADefault)
{
    std::string s = AsciiLower(CleanCssValue(AValue));
    if (s.empty() || s == "normal")
        return ADefault;
    std::string number = ExtractCssNumberText(s);
    if (number.empty())
        return ADefault;
    double v = StrToFloatInvariantDef(number, ADefault);
    if (Contains(s, "%"))
        return AFontSize > 0 ? static_cast<float>(AFontSize * v / 100) : ADefault;
    // Tested before "em", because "1.5rem" ends with "em" too and would otherwise be multiplied by
    // the font size instead of the fixed 16.
    if (EndsWith(s, "rem"))
        return static_cast<float>(v * 16);
    if (EndsWith(s, "em"))
        return AFontSize > 0 ? static_cast<float>(v * AFontSize) : ADefault;
    if (EndsWith(s, "px"))
        return static_cast<float>(v);
    if (EndsWith(s, "pt"))
        return static_cast<float>(v * 1.3333333333333333);
    if (EndsWith(s, "pc"))
        return static_cast<float>(v * 16);
    if (EndsWith(s, "in"))
        return static_cast<float>(v * 96);
    if (EndsWith(s, "cm"))
        return static_cast<float>(v * 37.79527559055118);
    if (EndsWith(s, "mm"))
        return static_cast<float>(v * 3.779527559055118);
    // A plain number up to 10 is a multiple of the font size, a larger one is pixels: at a font
    // size of 16, "1.5" gives 24 and "20" gives 20.
    if (v > 0 && v <= 10 && AFontSize > 0)
        return static_cast<float>(AFontSize * v);
    return static_cast<float>(v);
}

// Succeeds only when the number is the whole text, so "1.5em" and "150%" fail. The upper limit of
// 10 matches ParseCssLineHeight, so that a value treated there as a multiple is reported here as
// one.
bool TryParseUnitlessLineHeight(std::string_view AValue, float& AMultiplier)
{
    AMultiplier = 0;
    std::string s = AsciiLower(CleanCssValue(AValue));
    std::string number = ExtractCssNumberText(s);
    if (number.empty() || number != s)
        return false;
    float m = StrToFloatInvariantDef(number, 0);
    if (!(m > 0 && m <= 10))
        return false;
    AMultiplier = m;
    return true;
}

// Takes the first part of a border value that reads as a width, wherever it stands, so "solid 2px
// red" works. When there is none AWidth holds ADefault and the result is false.
bool TryParseBorderWidth(std::string_view AValue, float ADefault, float& AWidth)
{
    AWidth = ADefault;
    for (const std::string& raw : SplitAtAnyOf(AValue, " \t")) {
        std::string part = CssTrimLower(raw);
        // The value is split at blanks without regard to brackets, so parts can carry leftover
        // punctuation; "3px;" is read as "3px".
        while (!part.empty() && (part.back() == ')' || part.back() == ',' || part.back() == ';'))
            part.pop_back();
        size_t lead = 0;
        while (lead < part.size() && (part[lead] == '(' || part[lead] == ','))
            ++lead;
        part.erase(0, lead);
        if (part.empty())
            continue;
        if (part == "thin" || part == "medium" || part == "thick") {
            AWidth = part == "thin" ? 1.0f : (part == "medium" ? 3.0f : 5.0f);
            return true;
        }
        char c = part[0];
        if (IsAsciiDigit(c) || c == '+' || c == '-' || c == '.') {
            // The default of -1 marks an unreadable length. Negative widths are refused by the
            // same test and the search goes on, while 0 is a valid width.
            float width = ParseCssLength(part, -1, 0, 0);
            if (width >= 0) {
                AWidth = width;
                return true;
            }
        }
    }
    return false;
}

// Converts to degrees: "100grad" gives 90 and "0.5turn" gives 180. A number without a unit is
// taken as degrees.
float ParseCssAngleDegrees(std::string_view AValue, float ADefault)
{
    std::string s = CssTrimLower(CleanCssValue(AValue));
    if (s.empty())
        return ADefault;
    auto before = [&](size_t ASuffix) { return std::string_view(s).substr(0, s.size() - ASuffix); };
    if (EndsWith(s, "deg"))
        return ParseCssLengthPx(before(3), ADefault);
    // Has to precede the "rad" test, since "grad" ends with "rad" as well.
    if (EndsWith(s, "grad"))
        return static_cast<float>(ParseCssLengthPx(before(4), 0) * 0.9);
    if (EndsWith(s, "rad"))
        return static_cast<float>(ParseCssLengthPx(before(3), 0) * 57.29577951308232);
    if (EndsWith(s, "turn"))
        return static_cast<float>(ParseCssLengthPx(before(4), 0) * 360.0);
    return ParseCssLengthPx(s, ADefault);
}

// Folds the function list into one set of values: translations and angles are added, scales
// multiplied. The functions are not composed as matrices, so "scale(2) translate(10px)" keeps a
// translation of 10. ATransform is reset first, and the result is false when the sum has no
// visible effect.
bool TryParseTransform(std::string_view AValue, THtmlTransformValues& ATransform)
{
    ATransform = THtmlTransformValues {};
    std::string s = AsciiLower(CleanCssValue(AValue));
    if (s.empty() || s == "none")
        return false;
    THtmlTransformValues& t = ATransform;
    auto length = [](const std::string& a) { return ParseCssLength(a, 0, 0, 0); };
    auto number = [](const std::string& a, float d) { return ParseCssLengthPx(a, d); };
    auto angle = [](const std::string& a) { return ParseCssAngleDegrees(a, 0); };
    for (const TRegExMatch& match : CachedRegExMatchesEx(s,
             R"((translate(?:3d|x|y)?|scale(?:3d|x|y)?|rotate(?:z)?|skew(?:x|y)?|matrix(?:3d)?)\s*\(([^\)]*)\))",
             RegExOptions({ roIgnoreCase }))) {
        if (match.Groups.size() < 3)
            continue;
        std::string name = CssTrimLower(match.Groups[1].Value);
        std::vector<std::string> args;
        for (const std::string& part : SplitAtAnyOf(match.Groups[2].Value, ","))
            args.emplace_back(CssTrim(part));
        // Arguments separated by blanks instead of commas arrive as one piece and are split again
        // here; empty pieces are removed afterwards, so args[0] exists once the check below has
        // passed.
        if (args.size() == 1)
            args = SplitAtAnyOf(CssTrim(args[0]), " ");
        std::erase_if(args, [](const std::string& a) { return CssTrim(a).empty(); });
        for (std::string& a : args)
            a = std::string(CssTrim(a));
        if (args.empty())
            continue;
        if (name == "translatex") {
            t.TranslateX += length(args[0]);
        } else if (name == "translatey") {
            t.TranslateY += length(args[0]);
        } else if (name == "translate" || name == "translate3d") {
            t.TranslateX += length(args[0]);
            if (args.size() > 1)
                t.TranslateY += length(args[1]);
        } else if (name == "matrix" || name == "matrix3d") {
            bool is3d = name == "matrix3d";
            // A matrix with too few numbers is skipped whole, which also guards the fixed indexes
            // below.
            if (args.size() < (is3d ? 16u : 6u))
                continue;
            double a = number(args[0], 1);
            double b = number(args[1], 0);
            // The 4 by 4 form lists its columns one after the other, so the second axis starts at
            // 4 and the translation at 12, against 2 and 4 in the short form.
            double c = number(args[is3d ? 4 : 2], 0);
            double d = number(args[is3d ? 5 : 3], 1);
            t.TranslateX += length(args[is3d ? 12 : 4]);
            t.TranslateY += length(args[is3d ? 13 : 5]);
            // The scales are the lengths of the two axis vectors and the rotation is the direction
            // of the first: a = 0, b = 2, c = -2, d = 0 gives scales of 2 and a rotation of 90
            // degrees.
            double sa = std::hypot(a, b);
            double sd = std::hypot(c, d);
            if (sa > 0.001)
                t.ScaleX = static_cast<float>(t.ScaleX * sa);
            if (sd > 0.001)
                t.ScaleY = static_cast<float>(t.ScaleY * sd);
            t.Rotation = static_cast<float>(t.Rotation + std::atan2(b, a) * 57.29577951308232);
        } else if (name == "scale") {
            t.ScaleX *= number(args[0], 1);
            // A single factor applies to both axes, unlike translate and skew, where a missing
            // second argument leaves Y alone.
            t.ScaleY *= number(args.size() > 1 ? args[1] : args[0], 1);
        } else if (name == "scalex") {
            t.ScaleX *= number(args[0], 1);
        } else if (name == "scaley") {
            t.ScaleY *= number(args[0], 1);
        } else if (name == "scale3d") {
            t.ScaleX *= number(args[0], 1);
            if (args.size() > 1)
                t.ScaleY *= number(args[1], 1);
        } else if (name == "rotate" || name == "rotatez") {
            t.Rotation += angle(args[0]);
        } else if (name == "skewx") {
            t.SkewX += angle(args[0]);
        } else if (name == "skewy") {
            t.SkewY += angle(args[0]);
        } else if (name == "skew") {
            t.SkewX += angle(args[0]);
            if (args.size() > 1)
                t.SkewY += angle(args[1]);
        }
    }
    // Compared with small tolerances, so functions that cancel out, such as rotate(30deg) with
    // rotate(-30deg), count as no transform.
    return std::fabs(t.TranslateX) > 0.01f || std::fabs(t.TranslateY) > 0.01f || std::fabs(t.ScaleX - 1) > 0.001f
        || std::fabs(t.ScaleY - 1) > 0.001f || std::fabs(t.Rotation) > 0.01f || std::fabs(t.SkewX) > 0.01f
        || std::fabs(t.SkewY) > 0.01f;
}

// Reads one axis; AIsPercent tells whether APosition is a percentage or a length. Keywords become
// percentages: left and top 0, center 50, right and bottom 100. Empty text leaves both outputs as
// they were.
bool ParseTransformOriginAxis(std::string_view AValue, bool AHorizontal, float& APosition, bool& AIsPercent)
{
    std::string s = CssTrimLower(CleanCssValue(AValue));
    if (s.empty())
        return false;
    AIsPercent = true;
    if (s == "center") {
        APosition = 50;
        return true;
    }
    if ((AHorizontal && s == "left") || (!AHorizontal && s == "top")) {
        APosition = 0;
        return true;
    }
    if ((AHorizontal && s == "right") || (!AHorizontal && s == "bottom")) {
        APosition = 100;
        return true;
    }
    if (Contains(s, "%")) {
        APosition = PercentNumber(s, 50);
        return true;
    }
    AIsPercent = false;
    APosition = ParseCssLength(s, 0, 0, 0);
    return true;
}

// Both axes start at 50%, so an axis that is not given stays centred: "top" alone sets Y to 0 and
// leaves X at 50. Parts after the second are ignored.
bool TryParseTransformOrigin(std::string_view AValue, float& AX, float& AY, bool& AXIsPercent, bool& AYIsPercent)
{
    AX = AY = 50;
    AXIsPercent = AYIsPercent = true;
    std::string value = CleanCssValue(AValue);
    std::replace(value.begin(), value.end(), ',', ' ');
    std::vector<std::string> parts = SplitAtAnyOf(value, " ");
    if (parts.empty())
        return false;
    auto lower = [&](size_t i) { return CssTrimLower(parts[i]); };
    bool ok = true;
    if (parts.size() == 1 && (lower(0) == "top" || lower(0) == "bottom")) {
        ok = ParseTransformOriginAxis(parts[0], false, AY, AYIsPercent);
    } else if (parts.size() >= 2 && (lower(0) == "top" || lower(0) == "bottom")
        && (lower(1) == "left" || lower(1) == "right")) {
        // Keywords may come vertical first, so for "top left" the second part is read as X and the
        // first as Y.
        ok = ParseTransformOriginAxis(parts[1], true, AX, AXIsPercent)
            && ParseTransformOriginAxis(parts[0], false, AY, AYIsPercent);
    } else {
        ok = ParseTransformOriginAxis(parts[0], true, AX, AXIsPercent);
        if (ok && parts.size() > 1)
            ok = ParseTransformOriginAxis(parts[1], false, AY, AYIsPercent);
    }
    return ok;
}

bool ParseClipInsetComponent(std::string_view AValue, float& AInset, bool& AIsPercent)
{
    std::string s = CssTrimLower(CleanCssValue(AValue));
    if (s.empty())
        return false;
    AIsPercent = Contains(s, "%");
    AInset = AIsPercent ? PercentNumber(s, 0) : ParseCssLength(s, 0, 0, 0);
    return true;
}

// Accepts only the inset() form. AInset is reset at the start and filled only when all four sides
// were read, so a failure leaves no mix of old and new sides.
bool TryParseClipPathInset(std::string_view AValue, THtmlClipInset& AInset)
{
    AInset = THtmlClipInset {};
    std::string cleaned = CleanCssValue(AValue);
    std::string_view t = CssTrim(cleaned);
    // 7 is the length of "inset(" and ")" together; checking it first keeps the size - 7 below
    // from wrapping around.
    if (t.size() < 7 || !FastStartsText("inset(", t) || t.back() != ')')
        return false;
    std::string inner(CssTrim(t.substr(6, t.size() - 7)));
    // Corner radii after "round" are dropped. The position found in the lower-cased copy is used
    // on the original text.
    size_t round = AsciiLower(inner).find(" round ");
    if (round != std::string::npos)
        inner = std::string(CssTrim(std::string_view(inner).substr(0, round)));
    std::vector<std::string> parts = SplitAtAnyOf(inner, " \t\r\n");
    if (parts.empty())
        return false;
    // The sides are used in the CSS order top, right, bottom, left.
    auto side = DistributeBoxSides(parts);
    THtmlClipInset result;
    if (!ParseClipInsetComponent(*side[0], result.Top, result.TopIsPercent)
        || !ParseClipInsetComponent(*side[1], result.Right, result.RightIsPercent)
        || !ParseClipInsetComponent(*side[2], result.Bottom, result.BottomIsPercent)
        || !ParseClipInsetComponent(*side[3], result.Left, result.LeftIsPercent))
        return false;
    AInset = result;
    return true;
}

// Combines repeated functions: blurs add up, brightness factors multiply, grayscale amounts add up
// to at most 1, so 60% and 70% give 1. Other filter functions are ignored. The outputs start at
// their neutral values, and the result is false when they end there, as with brightness 50%
// followed by 200%.
bool TryParseFilter(std::string_view AValue, float& ABlurPx, float& ABrightness, float& AGrayscale)
{
    ABlurPx = 0;
    ABrightness = 1;
    AGrayscale = 0;
    std::string s = AsciiLower(CleanCssValue(AValue));
    if (s.empty() || s == "none")
        return false;
    for (const TRegExMatch& match :
        CachedRegExMatchesEx(s, R"((blur|brightness|grayscale)\s*\(([^\)]*)\))", RegExOptions({ roIgnoreCase }))) {
        if (match.Groups.size() < 3)
            continue;
        std::string name = CssTrimLower(match.Groups[1].Value);
        std::vector<std::string> args = SplitAtAnyOf(match.Groups[2].Value, ",");
        if (args.empty())
            continue;
        std::string arg(CssTrim(args[0]));
        if (name == "blur") {
            // A negative radius counts as 0, so it cannot reduce the blur collected so far.
            ABlurPx += std::max(0.0f, ParseCssLength(arg, 0, 0, 0));
        } else if (name == "brightness") {
            // Percentages and plain factors mean the same: "150%" and "1.5" both give 1.5. Each
            // factor is limited to 0 to 8 before it is multiplied in, not the product.
            float factor = Contains(arg, "%") ? PercentNumber(arg, 100) / 100 : ParseCssLengthPx(arg, 1);
            ABrightness *= std::clamp(factor, 0.0f, 8.0f);
        } else if (name == "grayscale") {
            float amount = Contains(arg, "%") ? PercentNumber(arg, 0) / 100 : ParseCssLengthPx(arg, 0);
            AGrayscale = std::clamp(AGrayscale + amount, 0.0f, 1.0f);
        }
    }
    return ABlurPx > 0.01f || std::fabs(ABrightness - 1) > 0.001f || AGrayscale > 0.001f;
}

}
