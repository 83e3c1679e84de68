/*
 * Rewrites SVG text with regular expressions and a small scanner: it recolours drawings, strips
 * metadata, scales stroke widths and turns class or pattern fills into plain colours. The two fill
 * functions share one scheme: they first collect class rules and pattern colours into a TFills,
 * then substitute them in a copy of the text. Collection must run in that order, because a pattern
 * may take its colour from a class. Each public function takes the text and returns a new one, so
 * no drawing is kept between calls.
 */
#include "velRibbon/Glyphs/GlyphSvgPreparation.h"

#include "velRibbon/Glyphs/GlyphRegex.h"
#include "velRibbon/Glyphs/GlyphText.h"

#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>
#include <vector>

namespace velRibbon {

namespace {

using R = TGlyphRegex;
constexpr uint32_t IC = R::groIgnoreCase;
// The dot-all flag lets ".*?" run across line breaks, which elements spread over several lines
// need.
constexpr uint32_t ICDA = R::groIgnoreCase | R::groDotAll;

// A name-value table that compares names ignoring case, keeps the order of first arrival and
// lets a later value replace an earlier one.
class TFillTable {
public:
    // A replaced entry keeps its position and the spelling of its first name, so the loops over
    // Entries run in order of first arrival.
    void Set(const std::string& AName, const std::string& AValue)
    {
        for (auto& entry : FEntries)
            if (AsciiLower(entry.first) == AsciiLower(AName)) {
                entry.second = AValue;
                return;
            }
        FEntries.emplace_back(AName, AValue);
    }
    const std::string* Get(const std::string& AName) const
    {
        for (const auto& entry : FEntries)
            if (AsciiLower(entry.first) == AsciiLower(AName))
                return &entry.second;
        return nullptr;
    }
    const std::vector<std::pair<std::string, std::string>>& Entries() const { return FEntries; }

private:
    std::vector<std::pair<std::string, std::string>> FEntries;
};

// ClassFills maps a class to a colour or "none", ClassPatterns maps a class to a pattern id, and
// PatternColors maps a pattern id to the one colour that replaces it.
struct TFills {
    TFillTable ClassFills;
    TFillTable ClassPatterns;
    TFillTable PatternColors;
};

// Takes each ".name { ... }" rule and looks in its body for a fill. ".a{fill:#FF0000}" sets
// ClassFills a to #FF0000, and ".b{fill:url(#p1)}" sets ClassPatterns b to p1. When a class has
// several rules, the last one with a fill counts.
void CollectClassRules(std::string_view ACss, TFills& AFills)
{
    static const R rule(R"(\.([A-Za-z0-9_-]+)\s*\{([^}]*)\})", IC);
    static const R fill(R"(fill:\s*(#[0-9A-Fa-f]{3,8}|none))", IC);
    static const R patternFill(R"(fill:\s*url\(#([^)]+)\))", IC);
    for (const auto& match : rule.FindAll(ACss)) {
        if (auto value = fill.Find(match.Groups[2]))
            AFills.ClassFills.Set(match.Groups[1], value->Groups[1]);
        if (auto id = patternFill.Find(match.Groups[2]))
            AFills.ClassPatterns.Set(match.Groups[1], id->Groups[1]);
    }
}

// Picks one colour for each pattern: the first hexadecimal fill written in its content, else the
// first class used there whose fill is a colour. ClassFills must be filled beforehand. With a as
// "none" and b as "#00FF00", content holding class="a b" gives #00FF00. A pattern without a colour
// gets no entry.
void CollectPatternColors(std::string_view ASvg, TFills& AFills)
{
    static const R pattern(R"~(<pattern\b[^>]*id="([^"]+)"[^>]*>(.*?)</pattern>)~", ICDA);
    static const R fillColor(R"(fill\s*[:=]\s*"?\s*(#[0-9A-Fa-f]{3,8}))", IC);
    static const R classAttribute(R"~(class="([^"]+)")~", IC);
    for (const auto& match : pattern.FindAll(ASvg)) {
        const std::string& content = match.Groups[2];
        std::string color;
        if (auto direct = fillColor.Find(content)) {
            color = direct->Groups[1];
        } else {
            for (const auto& attribute : classAttribute.FindAll(content)) {
                std::istringstream names(attribute.Groups[1]);
                std::string name;
                while (names >> name) {
                    const std::string* value = AFills.ClassFills.Get(name);
                    // The test for "#" passes over classes whose fill is "none".
                    if (value && !value->empty() && (*value)[0] == '#') {
                        color = *value;
                        break;
                    }
                }
                if (!color.empty())
                    break;
            }
        }
        if (!color.empty())
            AFills.PatternColors.Set(match.Groups[1], color);
    }
}

std::string ReplacePatternReferences(std::string AText, const std::string& AId, const std::string& AColor)
{
    // The id comes from the drawing, so it is escaped; a dot in it would otherwise match any
    // character. The two replacements cover the style form fill:url(#id) and the attribute form
    // fill="url(#id)".
    const std::string id = R::Escape(AId);
    AText = R(R"(fill:\s*url\(#)" + id + R"(\))", IC).ReplaceAll(AText, "fill:" + AColor);
    return R(R"(fill="url\(#)" + id + R"~(\)")~", IC).ReplaceAll(AText, "fill=\"" + AColor + "\"");
}

std::string ReplaceClassAttribute(const std::string& AText, const std::string& AClass, const std::string& AValue)
{
    // Matches only an attribute whose whole value is this class: class="a" is replaced for a,
    // class="a b" is not.
    return R("class=\"" + R::Escape(AClass) + "\"", IC).ReplaceAll(AText, "fill=\"" + AValue + "\"");
}

}

std::string ColorText(TAlphaColor AColor)
{
    // Seven characters and the closing zero. The top byte of the colour is dropped: 0xFF2F3B46
    // gives "#2F3B46".
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", (AColor >> 16) & 0xFF, (AColor >> 8) & 0xFF, AColor & 0xFF);
    return text;
}

std::string ApplyBaseColor(std::string_view ASvg, TAlphaColor AColor)
{
    // Zero means "no colour" here and leaves the text alone. Opaque black, 0xFF000000, is not zero
    // and is applied.
    if (ASvg.empty() || AColor == 0)
        return std::string(ASvg);
    static const R drawingColor("#2F3B46", IC);
    static const R rootFill(R"(<svg\b[^>]*\bfill\s*=)", IC);
    static const R rootStart(R"(<svg\b)", IC);
    const std::string color = ColorText(AColor);
    std::string text = drawingColor.ReplaceAll(ASvg, color);
    // The fill on the svg element is inherited by shapes that set none; an svg element that
    // already has a fill keeps it.
    if (!rootFill.Matches(text))
        text = rootStart.ReplaceAll(text, "<svg fill=\"" + color + "\"");
    return text;
}

std::string ApplyCurrentColor(std::string_view ASvg, TAlphaColor AColor)
{
    if (ASvg.empty() || AColor == 0)
        return std::string(ASvg);
    static const R currentColor("currentColor", IC);
    return currentColor.ReplaceAll(ASvg, ColorText(AColor));
}

std::string NormalizeSvg(std::string_view ASvg)
{
    if (ASvg.empty())
        return {};
    // The order matters for the first two: both are anchored to the start of the text, so a
    // DOCTYPE following an XML declaration is reached only once the declaration is gone.
    static const R patterns[] = {
        R(R"(^\s*<\?xml\b[^>]*\?>\s*)", ICDA),
        R(R"(^\s*<!DOCTYPE\b.*?>\s*)", ICDA),
        R(R"(<title\b.*?</title>)", ICDA),
        R(R"(<desc\b.*?</desc>)", ICDA),
        R(R"(\sxmlns:xlink="[^"]*")", IC),
        R(R"(\sxml:space="[^"]*")", IC),
        R(R"(\sshape-rendering="[^"]*")", IC),
        R(R"(\stext-rendering="[^"]*")", IC),
        R(R"(\simage-rendering="[^"]*")", IC),
        R(R"(\sdata-name="[^"]*")", IC),
    };
    std::string text(ASvg);
    for (const R& pattern : patterns)
        text = pattern.DeleteAll(text);
    return text;
}

std::string ScaleStrokeWidths(std::string_view ASvg, double AScale)
{
    // A scale that is zero, negative or within 0.001 of 1 returns the text unchanged.
    if (ASvg.empty() || AScale <= 0 || std::fabs(AScale - 1.0) < 0.001)
        return std::string(ASvg);
    static constexpr std::string_view key = "stroke-width";
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    std::string out;
    std::size_t pos = 0;
    while (pos < ASvg.size()) {
        std::size_t found = std::string_view::npos;
        // Finds the next "stroke-width" ignoring ASCII letter case; pos marks the end of what has
        // already been copied to out.
        for (std::size_t i = pos; i + key.size() <= ASvg.size(); ++i) {
            std::size_t k = 0;
            while (k < key.size() && lower(ASvg[i + k]) == key[k])
                ++k;
            if (k == key.size()) {
                found = i;
                break;
            }
        }
        if (found == std::string_view::npos)
            break;
        std::size_t i = found + key.size();
        while (i < ASvg.size() && ASvg[i] == ' ')
            ++i;
        // Without ":" or "=" this is no setting with a value, so the text is copied as it stands
        // and the search goes on behind it.
        if (i >= ASvg.size() || (ASvg[i] != ':' && ASvg[i] != '=')) {
            out.append(ASvg.substr(pos, i - pos));
            pos = i;
            continue;
        }
        ++i;
        while (i < ASvg.size() && (ASvg[i] == ' ' || ASvg[i] == '"' || ASvg[i] == '\''))
            ++i;
        // Only digits and full stops belong to the number. A unit stays outside and is copied
        // later: "stroke-width: 2px" at scale 1.5 becomes "stroke-width: 3px".
        std::size_t end = i;
        while (end < ASvg.size() && ((ASvg[end] >= '0' && ASvg[end] <= '9') || ASvg[end] == '.'))
            ++end;
        out.append(ASvg.substr(pos, i - pos));
        const std::string number(ASvg.substr(i, end - i));
        std::istringstream in(number);
        in.imbue(std::locale::classic());
        double value = 0;
        // A word such as "inherit" gives an empty number, and "1.2.3" is not used up by the read;
        // both stay as written.
        if (!number.empty() && (in >> value) && in.eof()) {
            // "0.###": up to three decimals, no trailing zeros, full stop as separator.
            char text[64];
            std::snprintf(text, sizeof text, "%.3f", value * AScale);
            std::string formatted = text;
            // 1.5 at scale 2 is printed as 3.000 and ends as 3. Removal stops at the separator, so
            // 10.000 becomes 10 and not 1.
            while (formatted.back() == '0')
                formatted.pop_back();
            if (formatted.back() == '.')
                formatted.pop_back();
            out += formatted;
        } else {
            out += number;
        }
        pos = end;
    }
    out.append(ASvg.substr(pos));
    return out;
}

std::string InlineClassFills(std::string_view ASvg)
{
    if (ASvg.empty())
        return {};
    TFills fills;
    CollectClassRules(ASvg, fills);
    CollectPatternColors(ASvg, fills);
    std::string text(ASvg);
    // Plain fills go first. A class that has both a plain fill and a pattern gets the plain one,
    // since its class attribute is gone when the next loop runs.
    for (const auto& [name, value] : fills.ClassFills.Entries())
        text = ReplaceClassAttribute(text, name, value);
    for (const auto& [name, id] : fills.ClassPatterns.Entries())
        if (const std::string* color = fills.PatternColors.Get(id))
            text = ReplaceClassAttribute(text, name, *color);
    for (const auto& [id, color] : fills.PatternColors.Entries())
        text = ReplacePatternReferences(text, id, color);
    // The empty defs element comes last, because removing the style and pattern elements is what
    // may leave it empty.
    static const R removals[] = {
        R(R"(<style\b.*?</style>)", ICDA),
        R(R"(<pattern\b.*?</pattern>)", ICDA),
        R(R"(\sxmlns:xlink="[^"]*")", IC),
        R(R"(\sdata-name="[^"]*")", IC),
        R(R"(<defs>\s*</defs>)", ICDA),
    };
    for (const R& pattern : removals)
        text = pattern.DeleteAll(text);
    return text;
}

// Unlike InlineClassFills this keeps the style element and the class attributes and changes only
// the pattern references inside them to colours. Only a "<style>" tag without attributes is
// recognised; with no such tag the class tables stay empty and only colours written directly in a
// pattern are found.
std::string FlattenPatternFills(std::string_view ASvg)
{
    if (ASvg.empty())
        return {};
    static const R styleElement(R"(<style>(.*?)</style>)", ICDA);
    TFills fills;
    const auto style = styleElement.Find(ASvg);
    if (style)
        CollectClassRules(style->Groups[1], fills);
    CollectPatternColors(ASvg, fills);
    std::string text(ASvg);
    if (style) {
        std::string content = style->Groups[1];
        for (const auto& [name, id] : fills.ClassPatterns.Entries())
            if (const std::string* color = fills.PatternColors.Get(id))
                content = R(R"(fill:\s*url\(#)" + R::Escape(*&id) + R"(\))", IC).ReplaceAll(content, "fill:" + *color);
        // The offsets were measured in ASvg and fit text only while it is an unchanged copy, so
        // this splice must come before the replacements below. With the style element at 5, its
        // content starts at 5 + 7 = 12.
        const std::size_t contentBegin = style->Begin + std::string_view("<style>").size();
        const std::size_t contentEnd = style->End - std::string_view("</style>").size();
        text = text.substr(0, contentBegin) + content + text.substr(contentEnd);
    }
    for (const auto& [id, color] : fills.PatternColors.Entries())
        text = ReplacePatternReferences(text, id, color);
    static const R patterns(R"(<pattern\b.*?</pattern>)", ICDA);
    static const R afterStyle(R"((</style>).*?(</defs>))", ICDA);
    text = patterns.DeleteAll(text);
    // Needs the non-literal mode: $1 and $2 put both closing tags back, and what stood between
    // them is dropped.
    return afterStyle.ReplaceAll(text, "$1$2", false);
}

}
