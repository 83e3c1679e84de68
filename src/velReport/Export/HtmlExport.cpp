/*
 * Turns a rendered report into a single HTML page with its styles, SVG drawings and base64 images
 * inline. VrExportHtmlText writes the head and one positioned box per page, and HtmlWriteItem
 * appends the items in list order, so later items lie over earlier ones. Both add to one output
 * string and share one set of anchors across all pages. Rich text is never copied as markup:
 * VrRichTextToSafeHtml recognises a few tags and writes its own spans from parsed values. Lengths
 * go out in millimetres, in CSS and in SVG alike.
 */
#include "velReport/Export/HtmlExport.h"
#include "velReport/Export/TextGrid.h"

#include "velReport/Objects/Types.h"

#include "Core/Base64.h"
#include "Core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <vector>

namespace velReport {

namespace {

// A number with at most APlaces decimals, no trailing zeros, "." whatever the locale.
std::string HtmlExportNumber(double AValue, int APlaces)
{
    // With three places 12.5 becomes "12.500" and then "12.5", and 10 becomes "10.000", "10." and
    // at last "10".
    const double scale = std::pow(10.0, APlaces);
    double rounded = std::nearbyint(AValue * scale) / scale;
    // Negative zero compares equal to 0, so the assignment replaces it with positive zero.
    if (rounded == 0)
        rounded = 0;  // no "-0"
    char buffer[64];
    // std::to_chars ignores the locale; printf could write a decimal comma, which CSS and SVG do
    // not accept.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, APlaces);
    std::string text(buffer, result.ptr);
    // Zeros are cut only behind a decimal point. Without this test a 10 written with no decimals
    // would shrink to "1".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    return text;
}

// A TvrLength counts thousandths of a millimetre, so 12500 gives "12.5", and three places lose
// nothing.
std::string HtmlSvgNumber(TvrLength ALength)
{
    return HtmlExportNumber(static_cast<double>(ALength) / 1000.0, 3);
}

// The top byte is the opacity; a colour with 0 there is invisible, whatever its other bytes hold.
bool HtmlColorShows(TvrColor AColor)
{
    return (AColor >> 24) != 0;
}

// ---- Rich text ------------------------------------------------------------------------

struct THtmlNamedColor {
    const char* Name;
    TvrColor Color;
};

// Names must be lower case, because the lookup lower-cases only the text it is given. Each value
// needs FF in its top byte to be opaque.
constexpr THtmlNamedColor kHtmlNamedColors[] = {{"black", 0xFF000000u}, {"navy", 0xFF000080u}, {"white", 0xFFFFFFFFu},
    {"maroon", 0xFF800000u}, {"red", 0xFFFF0000u}, {"purple", 0xFF800080u}, {"green", 0xFF008000u}, {"teal", 0xFF008080u},
    {"blue", 0xFF0000FFu}, {"silver", 0xFFC0C0C0u}, {"gray", 0xFF808080u}, {"lime", 0xFF00FF00u}, {"grey", 0xFF808080u},
    {"aqua", 0xFF00FFFFu}, {"yellow", 0xFFFFFF00u}, {"fuchsia", 0xFFFF00FFu}, {"orange", 0xFFFFA500u}};

// Accepts "#RRGGBB", "#RGB" and the names in the table, ignoring case and outer blanks. The result
// is opaque in each case. On failure AColor is not written, so the caller has to check the return
// value.
bool HtmlParseMarkupColor(std::string_view AText, TvrColor& AColor)
{
    const std::string text = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AText));
    auto hex = [](char c) { return Velmora::Core::HexDigitValue(c); };
    if (text.size() == 7 && text[0] == '#') {
        TvrColor color = 0xFF000000u;
        for (size_t i = 1; i < 7; ++i) {
            if (hex(text[i]) < 0)
                return false;
            // Puts each digit into its four bits: the first is shifted by 20, the last by 0.
            color |= static_cast<TvrColor>(hex(text[i])) << (4 * (6 - i));
        }
        AColor = color;
        return true;
    }
    if (text.size() == 4 && text[0] == '#') {
        TvrColor color = 0xFF000000u;
        for (size_t i = 1; i < 4; ++i) {
            if (hex(text[i]) < 0)
                return false;
            // Times 17 doubles a hex digit: 8 becomes 136, which is 0x88. "#f80" therefore equals
            // "#ff8800".
            color |= static_cast<TvrColor>(hex(text[i]) * 17) << (8 * (3 - i));
        }
        AColor = color;
        return true;
    }
    for (const THtmlNamedColor& named : kHtmlNamedColors)
        if (text == named.Name) {
            AColor = named.Color;
            return true;
        }
    return false;
}

// The value of NAME= in a tag text, quoted or up to a blank, "/" or ">".
std::string HtmlMarkupAttribute(std::string_view ATag, std::string_view AName)
{
    // The search ignores case, and a tag without the attribute gives an empty string, the same as
    // an empty value.
    const std::string key = std::string(AName) + "=";
    const size_t at = Velmora::Core::AsciiFindIgnoreCase(ATag, key);
    if (at == std::string_view::npos)
        return {};
    size_t start = at + key.size();
    if (start < ATag.size() && (ATag[start] == '"' || ATag[start] == '\'')) {
        const char quote = ATag[start++];
        // A quoted value may contain blanks, "/" and ">". If the closing quote is missing, the
        // value runs to the end of the tag text.
        const size_t end = ATag.find(quote, start);
        return std::string(ATag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    const size_t end = ATag.find_first_of(" /> ", start);
    return std::string(ATag.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

// Decodes each entity once and does not look at the result again: "&amp;lt;" gives the text
// "&lt;", not "<". Anything it does not recognise stays as written.
std::string HtmlDecodeEntities(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '&') {
            out += AText[i];
            continue;
        }
        const size_t semi = AText.find(';', i);
        // The longest numeric form in hex, "&#x10FFFF;", has its semicolon 9 characters after the
        // "&". A more distant one belongs to other text, so the "&" stands for itself.
        if (semi == std::string_view::npos || semi - i > 10) {
            out += '&';
            continue;
        }
        const std::string name = Velmora::Core::AsciiLowerCase(AText.substr(i + 1, semi - i - 1));
        char32_t code = 0;
        if (name == "amp")
            code = '&';
        else if (name == "lt")
            code = '<';
        else if (name == "gt")
            code = '>';
        else if (name == "quot")
            code = '"';
        else if (name == "apos")
            code = '\'';
        else if (name == "nbsp")
            code = 0xA0;
        else if (name.size() > 1 && name[0] == '#') {
            // The name is already lower-cased, so "&#X41;" is read as hex too and gives "A".
            const bool isHex = name[1] == 'x';
            const std::string_view digits = std::string_view(name).substr(isHex ? 2 : 1);
            uint32_t value = 0;
            const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, isHex ? 16 : 10);
            // The digits must fill the whole name, and the value must be a Unicode character: not
            // 0, not above 0x10FFFF and no surrogate, which UTF-8 cannot encode.
            if (error == std::errc() && end == digits.data() + digits.size() && value > 0 && value <= 0x10FFFF
                && !(value >= 0xD800 && value <= 0xDFFF))
                code = value;
        }
        // Only the "&" is written here; the loop then copies the characters behind it as plain
        // text.
        if (code == 0) {
            out += '&';
            continue;
        }
        Velmora::Core::AppendUtf8(out, code);
        i = semi;
    }
    return out;
}

// A family name keeps letters, digits, blanks and hyphens only.
std::string HtmlSafeFamily(std::string_view AFamily)
{
    // Also keeps "_" and bytes from 0x80 up, so names with umlauts survive. Quotes, semicolons and
    // backslashes drop out, so a name cannot end the quoted CSS string it is put in. The loop
    // variable is unsigned because std::isalnum is undefined for negative values.
    std::string out;
    for (unsigned char c : AFamily)
        if (std::isalnum(c) || c == ' ' || c == '-' || c == '_' || c >= 0x80)
            out += static_cast<char>(c);
    return std::string(Velmora::Core::Trim(out));
}

// Reads "12pt", "12" and "10,5 pt", taking a comma as the decimal point. Zero, negative, infinite
// and unreadable sizes give false and leave AValue alone; sizes above 1000 are cut to 1000.
bool HtmlReadPoints(std::string AText, double& AValue)
{
    AText = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AText));
    if (const size_t pt = AText.find("pt"); pt != std::string::npos)
        AText.erase(pt, 2);
    std::replace(AText.begin(), AText.end(), ',', '.');
    const std::string_view text = Velmora::Core::Trim(AText);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Written as !(value > 0) so that NaN, for which every comparison is false, is refused as
    // well.
    if (error != std::errc() || !(value > 0) || !std::isfinite(value))
        return false;
    AValue = std::min(value, 1000.0);
    return true;
}

// The style of one recognised opening tag, as CSS written from parsed values only.
std::string HtmlRichTagStyle(const std::string& AName, std::string_view ATag)
{
    // AName must already be lower case and reduced to the short form, as VrRichTextToSafeHtml does
    // it: "strong" arrives here as "b".
    if (AName == "b")
        return "font-weight:bold";
    if (AName == "i")
        return "font-style:italic";
    if (AName == "u")
        return "text-decoration:underline";
    if (AName == "s")
        return "text-decoration:line-through";
    if (AName == "sup" || AName == "sub" || AName == "small")
        return "font-size:70%";
    if (AName == "big")
        return "font-size:125%";
    std::string style;
    auto add = [&style](const std::string& ADeclaration) {
        if (!style.empty())
            style += ';';
        style += ADeclaration;
    };
    TvrColor color = 0;
    double size = 0;
    if (AName == "font") {
        // Each attribute stands alone: one that is absent or cannot be read is left out, and the
        // others still count. With none left the style is empty.
        if (HtmlParseMarkupColor(HtmlMarkupAttribute(ATag, "color"), color))
            add("color:" + VrCssColor(color));
        if (const std::string face = HtmlSafeFamily(HtmlMarkupAttribute(ATag, "face")); !face.empty())
            add("font-family:'" + face + "'");
        if (HtmlReadPoints(HtmlMarkupAttribute(ATag, "size"), size))
            add("font-size:" + HtmlExportNumber(size, 2) + "pt");
        return style;
    }
    // span: its style declarations, each property recognised by its prefix.
    const std::string declarations = HtmlMarkupAttribute(ATag, "style");
    size_t start = 0;
    // Steps through the declarations between semicolons. The last one has no semicolon, so end is
    // set to the length and start then passes it, which ends the loop. Empty declarations match no
    // prefix and add nothing.
    while (start <= declarations.size()) {
        size_t end = declarations.find(';', start);
        if (end == std::string::npos)
            end = declarations.size();
        const std::string declaration = declarations.substr(start, end - start);
        start = end + 1;
        const std::string lower = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(declaration));
        const size_t colon = declaration.find(':');
        const std::string value
            = std::string(Velmora::Core::Trim(colon == std::string::npos ? declaration : declaration.substr(colon + 1)));
        const std::string lowerValue = Velmora::Core::AsciiLowerCase(value);
        if (lower.rfind("color", 0) == 0) {
            if (HtmlParseMarkupColor(value, color))
                add("color:" + VrCssColor(color));
        } else if (lower.rfind("font-size", 0) == 0) {
            if (HtmlReadPoints(value, size))
                add("font-size:" + HtmlExportNumber(size, 2) + "pt");
        } else if (lower.rfind("font-weight", 0) == 0) {
            int weight = 400;
            // A word such as "bold" is no number, and lowerValue is compared for that case.
            // Numbers from 600 up count as bold, so "700" gives bold and "500" normal.
            Velmora::Core::TryParseInt32(lowerValue, weight);
            add(lowerValue == "bold" || weight >= 600 ? "font-weight:bold" : "font-weight:normal");
        } else if (lower.rfind("font-style", 0) == 0) {
            add(lowerValue == "italic" ? "font-style:italic" : "font-style:normal");
        } else if (lower.rfind("font-family", 0) == 0) {
            if (const std::string family = HtmlSafeFamily(value); !family.empty())
                add("font-family:'" + family + "'");
        } else if (lower.rfind("text-decoration", 0) == 0) {
            // Both lines can apply at once, and CSS needs them in one declaration, since a second
            // text-decoration would replace the first.
            const bool under = lowerValue.find("underline") != std::string::npos;
            const bool through = lowerValue.find("line-through") != std::string::npos;
            add(std::string("text-decoration:") + (under && through ? "underline line-through" : under ? "underline" : through ? "line-through" : "none"));
        }
    }
    return style;
}

std::string HtmlRichRun(std::string_view ARun)
{
    std::string text;
    text.reserve(ARun.size());
    // The page's stylesheet uses pre-wrap, which would show line breaks of the markup source as
    // breaks. Each LF or CR LF therefore becomes one blank; breaks in the text come from tags.
    for (size_t i = 0; i < ARun.size(); ++i) {
        if (ARun[i] == '\r' && i + 1 < ARun.size() && ARun[i + 1] == '\n') {
            text += ' ';
            ++i;
        } else if (ARun[i] == '\n') {
            text += ' ';
        } else {
            text += ARun[i];
        }
    }
    // Decoding must come before escaping. "&lt;b&gt;" becomes "<b>" and is then escaped again, so
    // it shows as text and does not turn into a tag.
    return VrHtmlEscape(HtmlDecodeEntities(text));
}

} // namespace

// 12500 gives "12.5mm".
std::string VrCssLength(TvrLength ALength)
{
    return HtmlSvgNumber(ALength) + "mm";
}

// Opaque colours use the hex form, others rgba: 0x80FF0000 has opacity 128 / 255 and gives
// "rgba(255,0,0,0.502)".
std::string VrCssColor(TvrColor AColor)
{
    const unsigned a = AColor >> 24, r = (AColor >> 16) & 0xFF, g = (AColor >> 8) & 0xFF, b = AColor & 0xFF;
    char buffer[64];
    if (a == 255) {
        std::snprintf(buffer, sizeof buffer, "#%06X", AColor & 0xFFFFFFu);
        return buffer;
    }
    std::snprintf(buffer, sizeof buffer, "rgba(%u,%u,%u,", r, g, b);
    return buffer + HtmlExportNumber(a / 255.0, 3) + ")";
}

std::string VrHtmlEscape(std::string_view AText)
{
    return VrEscapeMarkupText(AText, true);
}

std::string VrImageMimeType(std::string_view ABytes)
{
    // The type is taken from the bytes, not from a file name. Data of no known format gets the
    // generic binary type.
    const std::string format = VrDetectImageFormat(ABytes);
    if (format.empty())
        return "application/octet-stream";
    // SVG is the one format whose MIME type is not simply its name behind "image/".
    if (format == "svg")
        return "image/svg+xml";
    return "image/" + format;
}

// The result starts with a blank and can be put directly behind another attribute; a solid line
// needs none and gives an empty string. The numbers are in units of the viewBox, which in
// HtmlSvgOpen are millimetres, so a dash is 3 mm with a gap of 2 mm.
std::string VrSvgDashArray(TvrLineStyle AStyle)
{
    switch (AStyle) {
    case lsDash: return " stroke-dasharray=\"3,2\"";
    case lsDot: return " stroke-dasharray=\"1,1.5\"";
    case lsDashDot: return " stroke-dasharray=\"3,1.5,1,1.5\"";
    case lsSolid: break;
    }
    return {};
}

// A list of what is accepted, so a scheme such as "javascript:" is refused without being named.
// Case and outer blanks are ignored; HtmlWriteItem trims the link again before writing it, so that
// the written text is the checked one.
bool VrHtmlLinkAllowed(std::string_view AHref)
{
    const std::string href = Velmora::Core::AsciiLowerCase(Velmora::Core::Trim(AHref));
    return href.rfind("http://", 0) == 0 || href.rfind("https://", 0) == 0 || href.rfind("mailto:", 0) == 0 || href.rfind('#', 0) == 0;
}

// Keeps the names of the open spans in a stack and closes those still open at the end, so the
// output is balanced however the input is nested. Unknown tags vanish, but the text between them
// stays.
std::string VrRichTextToSafeHtml(std::string_view AMarkup)
{
    std::string out;
    std::vector<std::string> tags;
    bool seenParagraph = false;
    size_t pos = 0;
    while (pos < AMarkup.size()) {
        const size_t lt = AMarkup.find('<', pos);
        out += HtmlRichRun(AMarkup.substr(pos, lt == std::string_view::npos ? std::string_view::npos : lt - pos));
        if (lt == std::string_view::npos)
            break;
        const size_t gt = AMarkup.find('>', lt);
        // A "<" with no ">" behind it is no tag: the rest is written as text.
        if (gt == std::string_view::npos) {
            out += HtmlRichRun(AMarkup.substr(lt));
            break;
        }
        // Set before the tag is examined, because the many continue statements below rely on it to
        // move on.
        pos = gt + 1;
        std::string_view tag = Velmora::Core::Trim(AMarkup.substr(lt + 1, gt - lt - 1));
        const bool closing = !tag.empty() && tag.front() == '/';
        if (closing)
            tag = Velmora::Core::Trim(tag.substr(1));
        std::string name = Velmora::Core::AsciiLowerCase(tag.substr(0, tag.find(' ')));
        // Makes "br/" from "<br/>" into "br".
        name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
        if (name == "br") {
            out += "<br>";
            continue;
        }
        if (name == "p") {
            // Paragraphs become breaks between them, so "<p>a</p><p>b</p>" gives "a<br>b" with no
            // empty line at the start.
            if (!closing && seenParagraph)
                out += "<br>";
            seenParagraph = true;
            continue;
        }
        if (name == "strong")
            name = "b";
        else if (name == "em")
            name = "i";
        else if (name == "strike" || name == "del")
            name = "s";
        // The names must match those HtmlRichTagStyle handles; it treats whatever it does not test
        // for as a span.
        static const std::set<std::string> known {"b", "i", "u", "s", "sup", "sub", "small", "big", "font", "span"};
        if (!known.count(name))
            continue;
        if (closing) {
            // Searches from the innermost tag outwards and also closes the ones opened inside the
            // match. For "<b>x<i>y</b>z</i>" the "</b>" closes both spans, and the later "</i>"
            // finds nothing and is ignored.
            for (size_t depth = tags.size(); depth-- > 0;)
                if (tags[depth] == name) {
                    for (size_t n = depth; n < tags.size(); ++n)
                        out += "</span>";
                    tags.resize(depth);
                    break;
                }
            continue;
        }
        tags.push_back(name);
        const std::string style = HtmlRichTagStyle(name, tag);
        // A span is written even without a style, because its closing tag will write a "</span>"
        // that needs a partner.
        out += style.empty() ? "<span>" : "<span style=\"" + VrHtmlEscape(style) + "\">";
    }
    for (size_t n = 0; n < tags.size(); ++n)
        out += "</span>";
    return out;
}

namespace {

void HtmlRotationStyle(const TvrDrawItem& AItem, std::string& AStyle)
{
    // CSS turns clockwise for positive angles while Rotation counts the other way, hence the
    // minus: 90 gives "rotate(-90deg)". The turn is about the centre of the box, the CSS default.
    if (AItem.Rotation != 0)
        AStyle += "transform:rotate(" + HtmlExportNumber(-static_cast<double>(AItem.Rotation), 2) + "deg);";
}

// Leaves the tag open behind the style attribute: the caller adds a class or an id and must write
// the ">".
std::string HtmlItemBox(const TvrDrawItem& AItem, const std::string& AStyle)
{
    return "<div style=\"left:" + VrCssLength(AItem.Left) + ";top:" + VrCssLength(AItem.Top) + ";width:" + VrCssLength(AItem.Width)
        + ";height:" + VrCssLength(AItem.Height) + ";" + AStyle + "\"";
}

std::string HtmlSvgOpen(TvrLength ALeft, TvrLength ATop, TvrLength AWidth, TvrLength AHeight)
{
    // Both sizes are raised to at least one thousandth of a millimetre. A horizontal polyline has
    // height 0, and SVG does not draw anything in a viewBox of zero size.
    if (AWidth < 2)
        AWidth = 1;
    if (AHeight < 2)
        AHeight = 1;
    // The viewBox repeats the position and size of the box in millimetres, so shapes inside are
    // given in page coordinates without conversion.
    return "<svg class=\"g\" style=\"left:" + VrCssLength(ALeft) + ";top:" + VrCssLength(ATop) + ";width:" + VrCssLength(AWidth)
        + ";height:" + VrCssLength(AHeight) + "\" viewBox=\"" + HtmlSvgNumber(ALeft) + " " + HtmlSvgNumber(ATop) + " "
        + HtmlSvgNumber(AWidth) + " " + HtmlSvgNumber(AHeight) + "\">";
}

void HtmlWriteItem(const TvrDrawItem& AItem, std::set<std::string>& AAnchors, std::string& AOut)
{
    std::string style;
    switch (AItem.Kind) {
    case vdkRect: {
        HtmlRotationStyle(AItem, style);
        if (HtmlColorShows(AItem.FillColor))
            style += "background:" + VrCssColor(AItem.FillColor) + ";";
        if (AItem.StrokeWidth > 0 && HtmlColorShows(AItem.StrokeColor)) {
            // A CSS border has no dash-dot pattern, so lsDashDot is drawn as dashed.
            const char* word = AItem.LineStyle == lsDot ? "dotted" : AItem.LineStyle == lsSolid ? "solid" : "dashed";
            style += "border:" + VrCssLength(AItem.StrokeWidth) + " " + word + " " + VrCssColor(AItem.StrokeColor) + ";";
        }
        if (AItem.CornerRadius > 0)
            style += "border-radius:" + VrCssLength(AItem.CornerRadius) + ";";
        AOut += HtmlItemBox(AItem, style) + "></div>\n";
        break;
    }
    case vdkLine: {
        if (AItem.StrokeWidth <= 0 || !HtmlColorShows(AItem.StrokeColor))
            break;
        // Width and Height may be negative, for a line that runs left or up, so the box comes from
        // the smaller end and the absolute lengths. It is wider by the stroke on each side: from
        // 10000 with width -4000 and stroke 200 it starts at 5800 and is 4400 wide.
        const TvrLength x2 = AItem.Left + AItem.Width, y2 = AItem.Top + AItem.Height, w = AItem.StrokeWidth;
        AOut += HtmlSvgOpen(std::min(AItem.Left, x2) - w, std::min(AItem.Top, y2) - w, std::llabs(AItem.Width) + 2 * w,
            std::llabs(AItem.Height) + 2 * w);
        AOut += "<line x1=\"" + HtmlSvgNumber(AItem.Left) + "\" y1=\"" + HtmlSvgNumber(AItem.Top) + "\" x2=\"" + HtmlSvgNumber(x2)
            + "\" y2=\"" + HtmlSvgNumber(y2) + "\" stroke=\"" + VrCssColor(AItem.StrokeColor) + "\" stroke-width=\"" + HtmlSvgNumber(w)
            + "\"" + VrSvgDashArray(AItem.LineStyle) + "/></svg>";
        break;
    }
    case vdkText: {
        if (AItem.Text.empty())
            break;
        HtmlRotationStyle(AItem, style);
        std::string family = VrHtmlEscape(AItem.FontFamily);
        family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
        style += "font-family:'" + family + "',sans-serif;font-size:" + HtmlExportNumber(AItem.FontSize, 2)
            + "pt;color:" + VrCssColor(AItem.TextColor) + ";";
        if (AItem.Bold)
            style += "font-weight:bold;";
        if (AItem.Italic)
            style += "font-style:italic;";
        if (AItem.Underline)
            style += "text-decoration:underline;";
        // The box is a flex container: justify-content places the text block as a whole,
        // text-align the lines within it.
        switch (AItem.Align) {
        case haCenter: style += "justify-content:center;text-align:center;"; break;
        case haRight: style += "justify-content:flex-end;text-align:right;"; break;
        case haJustify: style += "text-align:justify;"; break;
        case haLeft: break;
        }
        switch (AItem.VAlign) {
        case vaTop: style += "align-items:flex-start;"; break;
        case vaCenter: style += "align-items:center;"; break;
        case vaBottom: style += "align-items:flex-end;"; break;
        }
        // Overrides the pre-wrap of class "t", so that lines break only where the text has a
        // break.
        if (!AItem.WordWrap)
            style += "white-space:pre;";
        if (AItem.TextDirection == tdRightToLeft)
            style += "direction:rtl;";
        // Report data may hold any link: only web, mail and in-document targets become one.
        if (!AItem.Hyperlink.empty() && VrHtmlLinkAllowed(AItem.Hyperlink))
            AOut += "<a href=\"" + VrHtmlEscape(std::string(Velmora::Core::Trim(AItem.Hyperlink))) + "\" style=\"left:"
                + VrCssLength(AItem.Left) + ";top:" + VrCssLength(AItem.Top) + ";width:" + VrCssLength(AItem.Width) + ";height:"
                + VrCssLength(AItem.Height) + "\"></a>";
        AOut += HtmlItemBox(AItem, style) + " class=\"t\"";
        // A repeated anchor names only its first item, so that ids stay unique.
        if (!AItem.Anchor.empty() && AAnchors.insert(AItem.Anchor).second)
            AOut += " id=\"" + VrHtmlEscape(AItem.Anchor) + "\"";
        // The inner span makes the whole text one flex item. Without it each formatted run would
        // become an item of its own, and the runs would stand side by side like columns.
        AOut += "><span>" + (AItem.RichText ? VrRichTextToSafeHtml(AItem.Text) : VrHtmlEscape(AItem.Text)) + "</span></div>\n";
        break;
    }
    case vdkImage: {
        if (AItem.ImageData.empty())
            break;
        HtmlRotationStyle(AItem, style);
        style += AItem.ImageMode == imFit ? "object-fit:contain;" : AItem.ImageMode == imCenter ? "object-fit:none;" : "object-fit:fill;";
        // Transparency is a fraction and opacity its complement: 0.25 gives "opacity:0.75".
        if (AItem.Transparency > 0)
            style += "opacity:" + HtmlExportNumber(1.0 - AItem.Transparency, 2) + ";";
        AOut += "<img alt=\"\" style=\"position:absolute;left:" + VrCssLength(AItem.Left) + ";top:" + VrCssLength(AItem.Top)
            + ";width:" + VrCssLength(AItem.Width) + ";height:" + VrCssLength(AItem.Height) + ";" + style + "\" src=\"data:"
            + VrImageMimeType(AItem.ImageData) + ";base64," + Velmora::Core::Base64Encode(AItem.ImageData) + "\">\n";
        break;
    }
    case vdkEllipse: {
        // SVG wants the centre and the radii, so the half sizes are added to the corner. The outer
        // half of the stroke lies outside the box and shows because class "g" has visible
        // overflow.
        const TvrLength rx = AItem.Width / 2, ry = AItem.Height / 2;
        AOut += HtmlSvgOpen(AItem.Left, AItem.Top, AItem.Width, AItem.Height);
        AOut += "<ellipse cx=\"" + HtmlSvgNumber(AItem.Left + rx) + "\" cy=\"" + HtmlSvgNumber(AItem.Top + ry) + "\" rx=\""
            + HtmlSvgNumber(rx) + "\" ry=\"" + HtmlSvgNumber(ry) + "\" fill=\""
            + (HtmlColorShows(AItem.FillColor) ? VrCssColor(AItem.FillColor) : std::string("none")) + "\" stroke=\""
            + (AItem.StrokeWidth > 0 ? VrCssColor(AItem.StrokeColor) : std::string("none")) + "\" stroke-width=\""
            + HtmlSvgNumber(AItem.StrokeWidth) + "\"/></svg>";
        break;
    }
    case vdkPolygon: {
        std::string points;
        // The points are relative to the item's corner, while the viewBox uses page coordinates,
        // so the corner is added to each.
        for (const TvrLengthPoint& point : AItem.Points)
            points += HtmlSvgNumber(AItem.Left + point.X) + "," + HtmlSvgNumber(AItem.Top + point.Y) + " ";
        points = std::string(Velmora::Core::Trim(points));
        AOut += HtmlSvgOpen(AItem.Left, AItem.Top, AItem.Width, AItem.Height);
        // An open shape is never filled, even if it has a fill colour, because SVG would fill a
        // polyline as though its ends were joined.
        AOut += std::string(AItem.Closed ? "<polygon" : "<polyline") + " points=\"" + points + "\" fill=\""
            + (AItem.Closed && HtmlColorShows(AItem.FillColor) ? VrCssColor(AItem.FillColor) : std::string("none")) + "\" stroke=\""
            + (AItem.StrokeWidth > 0 ? VrCssColor(AItem.StrokeColor) : std::string("none")) + "\" stroke-width=\""
            + HtmlSvgNumber(AItem.StrokeWidth) + "\" stroke-linejoin=\"round\"/></svg>";
        break;
    }
    }
}

} // namespace

std::string VrExportHtmlText(const TvrRenderedReport& AReport)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>" + VrHtmlEscape(AReport.Title)
        + "</title>"
          "<style>body{background:#888;margin:0;padding:8mm 0;font-family:Roboto,Arial,sans-serif}.p{position:relative;"
          "background:#fff;margin:0 auto 8mm;overflow:hidden;box-shadow:0 1mm 3mm rgba(0,0,0,.35)}.p>div,.p>svg,.p>a{position:"
          "absolute;box-sizing:border-box}.t{display:flex;overflow:hidden;white-space:pre-wrap;line-height:1.2}.g{overflow:"
          "visible}@media print{body{background:none;padding:0}.p{margin:0;box-shadow:none;page-break-after:always}}</style>"
          "</head><body>\n";
    // Lives across all pages, because an id must be unique in the whole document and not just on
    // its page.
    std::set<std::string> anchors;
    for (int p = 0; p < AReport.Count(); ++p) {
        const TvrRenderedPage& page = AReport.GetPage(p);
        // Page ids count from 1, so a link to "#seite-2" leads to the second page.
        out += "<div class=\"p\" id=\"seite-" + std::to_string(p + 1) + "\" style=\"width:" + VrCssLength(page.Width) + ";height:"
            + VrCssLength(page.Height) + "\">\n";
        for (const TvrDrawItem& item : page.Items)
            HtmlWriteItem(item, anchors, out);
        out += "</div>\n";
    }
    out += "</body></html>\n";
    return out;
}

} // namespace velReport
