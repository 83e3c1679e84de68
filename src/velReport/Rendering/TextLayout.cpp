/*
 * Turns report text, plain or with a small set of HTML tags, into lines that can be measured,
 * split and drawn. Markup is first cut into runs, stretches of text with one style each; a
 * paragraph then hands the runs, or the plain text, to a QTextLayout. Measuring and splitting
 * build such a paragraph for each call, and drawing uses the same class, so equal items at equal
 * widths break into the same lines. A paragraph has to be laid out with a width before its lines
 * are read or drawn. Lengths of the report are multiplied by VrPointsScale to get layout units and
 * divided by it on the way back.
 */
#include "velReport/Rendering/TextLayout.h"

#include "velReport/Data/TextUnits.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainter>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace velReport {

namespace {

// An inch has 25400 micrometres and 72 points, so a point is about 352.78 micrometres. A font size
// in points times this and VrPointsScale is the size in layout units.
constexpr double LayoutMicrometresPerPoint = 25400.0 / 72.0;

// Changes ASCII letters only, whatever the locale. UTF-8 sequences stay intact and the length
// stays the same, so a position found in the lowered copy is valid in the original;
// VrHtmlAttribute depends on that.
std::string LayoutLower(std::string AText)
{
    for (char& c : AText)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return AText;
}

std::string LayoutTrim(const std::string& AText)
{
    size_t first = 0, last = AText.size();
    // Control characters count as blanks. The cast matters where char is signed: bytes from 0x80
    // up would be negative there, and an "ä" at either end would be trimmed away.
    while (first < last && static_cast<unsigned char>(AText[first]) <= ' ')
        ++first;
    while (last > first && static_cast<unsigned char>(AText[last - 1]) <= ' ')
        --last;
    return AText.substr(first, last - first);
}

// A number in invariant format after "pt" is dropped once and "," becomes "."; the whole
// text must be read. False (and nothing set) otherwise.
bool LayoutReadSize(std::string AText, double& AValue)
{
    AText = LayoutLower(LayoutTrim(AText));
    const size_t pt = AText.find("pt");
    if (pt != std::string::npos)
        AText.erase(pt, 2);
    std::replace(AText.begin(), AText.end(), ',', '.');
    // Trimmed a second time because "12 pt" leaves "12 " once the unit is gone, and the blank
    // would make the check for unread text fail. " 12,5PT " is read as 12.5; "12px" is refused
    // because of the remaining "px".
    AText = LayoutTrim(AText);
    if (AText.empty())
        return false;
    char* end = nullptr;
    const double value = std::strtod(AText.c_str(), &end);
    // strtod also accepts "inf" and "nan" and returns infinity on overflow, hence the test for a
    // finite value. Zero and negative numbers pass, so callers check for size > 0 themselves.
    if (end == nullptr || *end != '\0' || !std::isfinite(value))
        return false;
    AValue = value;
    return true;
}

// Line feeds of the markup source are blanks (a CR LF pair is one).
std::string LayoutSourceBlanks(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
            out += ' ';
            ++i;
        } else if (AText[i] == '\n') {
            out += ' ';
        } else {
            out += AText[i];
        }
    }
    return out;
}

struct LayoutNamedColour {
    const char* Name;
    TvrColor Colour;
};
// The names are in lower case because they are compared with lowered text. All values carry the
// alpha FF, so a named colour is opaque.
constexpr LayoutNamedColour LayoutColours[] = {
    {"black", 0xFF000000u}, {"white", 0xFFFFFFFFu}, {"red", 0xFFFF0000u}, {"green", 0xFF008000u},
    {"blue", 0xFF0000FFu}, {"gray", 0xFF808080u}, {"grey", 0xFF808080u}, {"yellow", 0xFFFFFF00u},
    {"orange", 0xFFFFA500u}, {"navy", 0xFF000080u}, {"maroon", 0xFF800000u}, {"purple", 0xFF800080u},
    {"teal", 0xFF008080u}, {"silver", 0xFFC0C0C0u}, {"lime", 0xFF00FF00u}, {"aqua", 0xFF00FFFFu},
    {"fuchsia", 0xFFFF00FFu},
};

// Knows lower-case digits only: "A" gives -1. Callers lower their text first.
int LayoutHexDigit(char AChar)
{
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    return -1;
}

} // namespace

// ---- Markup ----------------------------------------------------------------------------

bool VrParseHtmlColor(const std::string& AText, TvrColor& AColor)
{
    // AColor is written on success only. The markup parser relies on this: it passes the colour of
    // the current style and ignores the result, so an unknown colour name leaves the text in the
    // colour it had.
    const std::string text = LayoutLower(LayoutTrim(AText));
    if ((text.size() == 7 || text.size() == 4) && text[0] == '#') {
        uint32_t rgb = 0;
        for (size_t i = 1; i < text.size(); ++i) {
            const int digit = LayoutHexDigit(text[i]);
            if (digit < 0)
                return false;
            // In the short form each digit stands for a doubled one, and times 17 does that:
            // "#f80" gives 15 * 17 = 0xFF, 8 * 17 = 0x88 and 0, the same as "#ff8800".
            rgb = text.size() == 7 ? rgb * 16 + static_cast<uint32_t>(digit) : rgb * 256 + static_cast<uint32_t>(digit * 17);
        }
        AColor = 0xFF000000u | rgb;
        return true;
    }
    for (const LayoutNamedColour& named : LayoutColours)
        if (text == named.Name) {
            AColor = named.Colour;
            return true;
        }
    return false;
}

// Works in one pass and does not look at its own output again, so "&amp;lt;" becomes "&lt;" and
// not "<".
std::string VrDecodeHtmlEntities(const std::string& AText)
{
    std::string out;
    out.reserve(AText.size());
    size_t i = 0;
    while (i < AText.size()) {
        if (AText[i] != '&') {
            out += AText[i++];
            continue;
        }
        // The ";" is looked for within reach only, so a text of many "&" stays linear.
        size_t semicolon = std::string::npos;
        // The ";" may stand at most 10 bytes after the "&", which leaves up to nine for the name.
        // The longest usual forms, "&#1114111;" and "&#x10FFFF;", need eight.
        for (size_t k = i + 1; k < AText.size() && k - i <= 10; ++k)
            if (AText[k] == ';') {
                semicolon = k;
                break;
            }
        if (semicolon == std::string::npos) {
            out += AText[i++];
            continue;
        }
        const std::string name = LayoutLower(AText.substr(i + 1, semicolon - i - 1));
        bool replaced = true;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name == "nbsp")
            out += "\xC2\xA0";
        else if (name == "euro")
            out += "\xE2\x82\xAC";
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string digits = name.substr(hex ? 2 : 1);
            uint64_t code = 0;
            bool valid = !digits.empty();
            for (char c : digits) {
                const int digit = hex ? LayoutHexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (digit < 0) {
                    valid = false;
                    break;
                }
                code = code * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
                // Tested after each digit, so the number cannot grow until it wraps round to a
                // valid code. "&#8364;" and "&#x20AC;" both give 0x20AC, the same character as
                // "&euro;".
                if (code > 0x10FFFF) {
                    valid = false;
                    break;
                }
            }
            // NUL, surrogates and numbers beyond U+10FFFF name no character: kept as written.
            if (valid && code != 0 && !(code >= 0xD800 && code <= 0xDFFF))
                VrAppendUtf8(out, static_cast<char32_t>(code));
            else
                replaced = false;
        } else {
            replaced = false;
        }
        // Copied from the source and not from the lowered name, so an unknown entity keeps its
        // spelling, with "&" and ";".
        if (!replaced)
            out.append(AText, i, semicolon - i + 1);
        i = semicolon + 1;
    }
    return out;
}

std::string VrHtmlAttribute(const std::string& ATag, const std::string& AName)
{
    // The search runs on the lowered copy and the value is cut from the original, so a font name
    // keeps its case. A missing attribute and an empty value both give an empty string; callers
    // treat either as not given.
    const std::string lower = LayoutLower(ATag), key = LayoutLower(AName) + "=";
    const size_t at = lower.find(key);
    if (at == std::string::npos)
        return {};
    size_t start = at + key.size();
    if (start < ATag.size() && (ATag[start] == '"' || ATag[start] == '\'')) {
        const char quote = ATag[start];
        const size_t end = ATag.find(quote, start + 1);
        // Without a closing quote the value runs to the end of the tag.
        return ATag.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
    }
    size_t end = start;
    while (end < ATag.size() && ATag[end] != ' ' && ATag[end] != '/' && ATag[end] != '>')
        ++end;
    return ATag.substr(start, end - start);
}

std::string VrRichTextPlainText(const std::string& AMarkup)
{
    std::string text;
    // The base style and the scale of 1.0 influence sizes, not text, so any would do here.
    // "<p>A</p><p>B &amp; C</p>" gives "A", a line feed and "B & C".
    for (const TvrRichRun& run : VrParseRichText(TRichStyle {}, AMarkup, 1.0))
        text += run.Text;
    return text;
}

// Tags and styles are parallel stacks: styles[d] is the style that was in force before tags[d] was
// opened, and closing that tag returns to it. Both must grow and shrink together, along with the
// counts in open. Sizes written in the markup are points and are multiplied by APointsToUnits; the
// size in ABase is already in the caller's units.
std::vector<TvrRichRun> VrParseRichText(const TRichStyle& ABase, const std::string& AMarkup, double APointsToUnits)
{
    std::vector<TvrRichRun> runs;
    TRichStyle style = ABase;
    std::vector<std::string> tags;
    std::vector<TRichStyle> styles;
    std::map<std::string, size_t> open;  // entries of each name on the tag stack
    bool seenParagraph = false;
    auto add = [&](const std::string& AText) {
        if (AText.empty())
            return;
        // Text whose style equals that of the last run is appended to it, so "a<b></b>b" ends up
        // as one run. A field added to the style has to be compared here too, or text differing in
        // that field alone would be merged. Sizes are compared bit by bit.
        if (!runs.empty() && std::memcmp(&runs.back().Style.Size, &style.Size, sizeof style.Size) == 0 && runs.back().Style.Family == style.Family
            && runs.back().Style.Bold == style.Bold && runs.back().Style.Italic == style.Italic && runs.back().Style.Underline == style.Underline
            && runs.back().Style.Strike == style.Strike && runs.back().Style.Color == style.Color)
            runs.back().Text += AText;
        else
            runs.push_back({AText, style});
    };
    size_t pos = 0;
    while (pos < AMarkup.size()) {
        const size_t lt = AMarkup.find('<', pos);
        // Entities are decoded after the text has been cut at "<", so "&lt;b&gt;" shows as "<b>"
        // and does not act as a tag.
        add(VrDecodeHtmlEntities(LayoutSourceBlanks(AMarkup.substr(pos, lt == std::string::npos ? std::string::npos : lt - pos))));
        if (lt == std::string::npos)
            break;
        const size_t gt = AMarkup.find('>', lt);
        // A "<" with no ">" after it opens no tag, and the rest is shown as text: "a < b" comes
        // out unchanged.
        if (gt == std::string::npos) {
            add(VrDecodeHtmlEntities(AMarkup.substr(lt)));
            break;
        }
        std::string tag = LayoutTrim(AMarkup.substr(lt + 1, gt - lt - 1));
        pos = gt + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing)
            tag = LayoutTrim(tag.substr(1));
        std::string name = LayoutLower(tag.substr(0, tag.find(' ')));
        // Removing the slash makes "br/" the same as "br". The slash of a closing tag has been
        // noted and cut off before this.
        name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
        if (name == "br") {
            add("\n");
            continue;
        }
        if (name == "p") {
            // The break is written when a later paragraph opens and not when one closes, so no
            // empty line follows the last. Paragraph tags are not stacked; bold or colour opened
            // before one carries on through it.
            if (!closing && seenParagraph)
                add("\n");
            seenParagraph = true;
            continue;
        }
        if (closing) {
            if (name == "strong")
                name = "b";
            else if (name == "em")
                name = "i";
            else if (name == "strike" || name == "del")
                name = "s";
            // Only a name that is open is looked for; what the search passes is closed with
            // it, so closing stays linear over the whole text.
            if (open[name] == 0)
                continue;
            // Searched from the innermost tag outwards. In "<b>x<i>y</b>z" the "</b>" closes the
            // italic as well and "z" has the base style; a later "</i>" finds no open entry and is
            // ignored.
            for (size_t d = tags.size(); d-- > 0;)
                if (tags[d] == name) {
                    style = styles[d];
                    for (size_t k = d; k < tags.size(); ++k)
                        --open[tags[k]];
                    tags.resize(d);
                    styles.resize(d);
                    break;
                }
            continue;
        }
        TRichStyle next = style;
        // The stack holds one name for tags of equal meaning, so "<strong>" can be closed by
        // "</b>". The closing branch maps its names the same way, and the two have to be kept in
        // step.
        std::string pushed = name;
        if (name == "b" || name == "strong") {
            pushed = "b";
            next.Bold = true;
        } else if (name == "i" || name == "em") {
            pushed = "i";
            next.Italic = true;
        } else if (name == "u") {
            next.Underline = true;
        } else if (name == "s" || name == "strike" || name == "del") {
            pushed = "s";
            next.Strike = true;
        } else if (name == "sup" || name == "sub" || name == "small") {
            // The factor applies to the current size, so nested tags multiply: a "small" within a
            // "small" is 0.49 of the outer size.
            next.Size = static_cast<float>(next.Size * 0.7);
        } else if (name == "big") {
            next.Size = static_cast<float>(next.Size * 1.25);
        } else if (name == "font") {
            const std::string colour = VrHtmlAttribute(tag, "color");
            if (!colour.empty())
                VrParseHtmlColor(colour, next.Color);
            const std::string face = VrHtmlAttribute(tag, "face");
            if (!face.empty())
                next.Family = face;
            double size = 0;
            if (LayoutReadSize(VrHtmlAttribute(tag, "size"), size) && size > 0)
                next.Size = static_cast<float>(size * APointsToUnits);
        } else if (name == "span") {
            std::string declarations = VrHtmlAttribute(tag, "style");
            size_t start = 0;
            while (start <= declarations.size()) {
                size_t end = declarations.find(';', start);
                if (end == std::string::npos)
                    end = declarations.size();
                const std::string declaration = declarations.substr(start, end - start);
                start = end + 1;
                const size_t colon = declaration.find(':');
                const std::string value = LayoutTrim(colon == std::string::npos ? declaration : declaration.substr(colon + 1));
                // The whole declaration is lowered and then compared by its beginning, so
                // "Font-Size: 12pt" is recognised without cutting the property name out. The value
                // is taken from the unlowered text.
                const std::string property = LayoutLower(LayoutTrim(declaration));
                if (property.rfind("color", 0) == 0) {
                    VrParseHtmlColor(value, next.Color);
                } else if (property.rfind("font-size", 0) == 0) {
                    double size = 0;
                    if (LayoutReadSize(value, size) && size > 0)
                        next.Size = static_cast<float>(size * APointsToUnits);
                } else if (property.rfind("font-weight", 0) == 0) {
                    const std::string weight = LayoutLower(value);
                    char* endOfNumber = nullptr;
                    long number = std::strtol(weight.c_str(), &endOfNumber, 10);
                    // Weights that are not plain numbers count as 400: "normal" is not bold,
                    // "bold" is by its name, and "700" by its number.
                    if (weight.empty() || endOfNumber == nullptr || *endOfNumber != '\0')
                        number = 400;
                    next.Bold = weight == "bold" || number >= 600;
                } else if (property.rfind("font-style", 0) == 0) {
                    next.Italic = LayoutLower(value) == "italic";
                } else if (property.rfind("font-family", 0) == 0) {
                    std::string family = value;
                    family.erase(std::remove(family.begin(), family.end(), '\''), family.end());
                    next.Family = LayoutTrim(family);
                } else if (property.rfind("text-decoration", 0) == 0) {
                    const std::string decoration = LayoutLower(value);
                    // Both flags are set from the one value, so "none" also switches off an
                    // underline or strike-out inherited from an outer tag.
                    next.Underline = decoration.find("underline") != std::string::npos;
                    next.Strike = decoration.find("line-through") != std::string::npos;
                }
                if (end == declarations.size())
                    break;
            }
        } else {
            continue;  // not a tag of the markup: dropped with its closing tag
        }
        tags.push_back(pushed);
        ++open[pushed];
        // The style in force until now is saved before next replaces it; the other way round,
        // closing the tag would restore the tag's own style.
        styles.push_back(style);
        style = next;
    }
    return runs;
}

// ---- Paragraphs ------------------------------------------------------------------------

struct TvrParagraph::TImpl {
    // A one-pixel image that is not painted on; it lends its resolution to the layout font.
    QImage Device;
    QString Text;
    std::vector<size_t> Utf8At;  // per UTF-16 unit (and one past the end): its byte in the item's text
    QTextLayout Layout;
    TvrColor Colour = 0;
    // Set by Layout and zero until then.
    double MaxWidth = 0;

    // Appends UTF-8 text, each unit mapped to AOffset plus its byte; line feeds become line
    // separators and a CR of a CR LF pair is left out.
    void Append(const std::string& AText, size_t AOffset, bool AMapBytes)
    {
        size_t i = 0;
        while (i < AText.size()) {
            const unsigned char lead = static_cast<unsigned char>(AText[i]);
            // The sequence length comes from the lead byte. A stray continuation byte, or a
            // sequence cut off at the end of the text, is taken as one byte, so the loop moves on
            // and does not read past the end.
            size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
            if (i + length > AText.size())
                length = 1;
            // Markup text has no fixed place in the item's source, so rich runs map all their
            // units to AOffset.
            const size_t at = AMapBytes ? AOffset + i : AOffset;
            if (AText[i] == '\r' && i + 1 < AText.size() && AText[i + 1] == '\n') {
                ++i;
                continue;
            }
            if (AText[i] == '\n') {
                // QTextLayout breaks a line at U+2028, not at a line feed.
                Text += QChar(QChar::LineSeparator);
                Utf8At.push_back(at);
            } else {
                const QString piece = QString::fromUtf8(AText.data() + i, static_cast<qsizetype>(length));
                for (QChar unit : piece) {
                    Text += unit;
                    // One entry per UTF-16 unit keeps the map as long as the text; both halves of
                    // a surrogate pair get the same byte. For "aä€" the entries are 0, 1 and 3,
                    // and the constructor adds 6 as the end.
                    Utf8At.push_back(at);
                }
            }
            i += length;
        }
    }
};

namespace {

QFont LayoutFontOf(const std::string& AFamily, double ASize, bool ABold, bool AItalic, bool AUnderline, bool AStrike)
{
    QFont font;
    if (!AFamily.empty())
        font.setFamilies({QString::fromStdString(AFamily)});
    // Qt does not accept point sizes of zero or less, so the size is kept at 1 or above.
    font.setPointSizeF(std::max(1.0, ASize));
    font.setWeight(ABold ? QFont::Bold : QFont::Normal);
    font.setItalic(AItalic);
    font.setUnderline(AUnderline);
    font.setStrikeOut(AStrike);
    // Hinting would fit glyph widths to one pixel size. Without it they grow in proportion, which
    // lets Draw scale a finished layout.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

} // namespace

TvrParagraph::TvrParagraph(const TvrDrawItem& AItem)
    : FImpl(std::make_unique<TImpl>())
{
    // Points as layout units: a device of 72 dots per inch.
    FImpl->Device = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch are 72 / 0.0254 = 2834.6 dots per metre, rounded to 2835. At that
    // resolution a point size is also a pixel size.
    FImpl->Device.setDotsPerMeterX(2835);
    FImpl->Device.setDotsPerMeterY(2835);
    FImpl->Colour = AItem.TextColor;
    const double size = std::max(1.0, AItem.FontSize * LayoutMicrometresPerPoint * VrPointsScale);
    const QFont base = LayoutFontOf(AItem.FontFamily, size, AItem.Bold, AItem.Italic, AItem.Underline, false);
    QList<QTextLayout::FormatRange> formats;
    if (AItem.RichText) {
        TRichStyle style;
        style.Family = AItem.FontFamily;
        style.Size = static_cast<float>(size);
        style.Bold = AItem.Bold;
        style.Italic = AItem.Italic;
        style.Underline = AItem.Underline;
        style.Color = AItem.TextColor;
        for (const TvrRichRun& run : VrParseRichText(style, AItem.Text, LayoutMicrometresPerPoint * VrPointsScale)) {
            // Format ranges count UTF-16 units of the joined text. They are taken from its length
            // before and after the append, since the byte length of a run differs as soon as it
            // holds an umlaut.
            const int start = static_cast<int>(FImpl->Text.size());
            FImpl->Append(run.Text, 0, false);
            QTextCharFormat format;
            format.setFont(LayoutFontOf(run.Style.Family.empty() ? AItem.FontFamily : run.Style.Family, run.Style.Size, run.Style.Bold,
                run.Style.Italic, run.Style.Underline, run.Style.Strike));
            format.setForeground(QColor::fromRgba(run.Style.Color));
            formats.append({start, static_cast<int>(FImpl->Text.size()) - start, format});
        }
    } else {
        FImpl->Append(AItem.Text, 0, true);
    }
    // The entry past the end gives LineStart a valid element even for an empty text.
    FImpl->Utf8At.push_back(AItem.RichText ? 0 : AItem.Text.size());
    FImpl->Layout.setText(FImpl->Text);
    FImpl->Layout.setFont(QFont(base, &FImpl->Device));
    FImpl->Layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(AItem.WordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTextDirection(AItem.TextDirection == tdRightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    Qt::Alignment align = Qt::AlignLeft;
    if (AItem.Align == haCenter)
        align = Qt::AlignHCenter;
    else if (AItem.Align == haRight)
        align = Qt::AlignRight;
    else if (AItem.Align == haJustify)
        align = Qt::AlignJustify;
    // Without AlignAbsolute Qt would mirror left and right in a right-to-left paragraph; with it
    // haRight stays on the right.
    option.setAlignment(align | Qt::AlignAbsolute);
    FImpl->Layout.setTextOption(option);
}

TvrParagraph::~TvrParagraph() = default;

// Returns the total height in layout units. It can be called again with another width: beginLayout
// drops the earlier lines, and the largest width starts from zero.
double TvrParagraph::Layout(double AWidth)
{
    QTextLayout& layout = FImpl->Layout;
    double y = 0;
    FImpl->MaxWidth = 0;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width comes first, because it decides which text falls into the line and so how high
        // the line is.
        line.setLineWidth(AWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
        FImpl->MaxWidth = std::max(FImpl->MaxWidth, line.naturalTextWidth());
    }
    layout.endLayout();
    return y;
}

double TvrParagraph::MaxLineWidth() const
{
    return FImpl->MaxWidth;
}

int TvrParagraph::LineCount() const
{
    return FImpl->Layout.lineCount();
}

size_t TvrParagraph::LineStart(int AIndex) const
{
    const int start = FImpl->Layout.lineAt(AIndex).textStart();
    // Gives a byte position in the item's text, usable as a cut in UTF-8. For rich text it is 0
    // for each line, which is why SplitText turns such items away.
    return FImpl->Utf8At[static_cast<size_t>(std::clamp(start, 0, static_cast<int>(FImpl->Utf8At.size()) - 1))];
}

double TvrParagraph::LineBottom(int AIndex) const
{
    const QTextLine line = FImpl->Layout.lineAt(AIndex);
    return line.y() + line.ascent() + line.descent();
}

void TvrParagraph::Draw(QPainter& APainter, double AOriginX, double AOriginY, double AScale) const
{
    APainter.save();
    APainter.translate(AOriginX, AOriginY);
    // The lines were laid out at VrPointsScale, so the painter is scaled by the ratio and nothing
    // is laid out again. At twice that scale the factor is 2 and the line breaks stay where they
    // were.
    const double factor = AScale / VrPointsScale;
    APainter.scale(factor, factor);
    APainter.setPen(QColor::fromRgba(FImpl->Colour));
    FImpl->Layout.draw(&APainter, QPointF(0, 0));
    APainter.restore();
}

// ---- The measurer ----------------------------------------------------------------------

TvrLength TvrReportTextMeasurer::MeasureHeight(const TvrDrawItem& AItem)
{
    if (AItem.Text.empty())
        return 0;
    TvrParagraph paragraph(AItem);
    // Without word wrap lines end at line breaks alone, and the width is just a large stand-by
    // value.
    const double height = paragraph.Layout(AItem.WordWrap ? std::max(1.0, AItem.Width * VrPointsScale) : 100000.0);
    // Rounded up, so the returned height is not smaller than the text needs. The small deduction
    // absorbs floating-point noise: 5000.0000001 stays 5000 and does not become 5001.
    return static_cast<TvrLength>(std::ceil(height / VrPointsScale - 1e-6));
}

bool TvrReportTextMeasurer::SplitText(const TvrDrawItem& AItem, TvrLength AHeight, std::string& AFirst, std::string& ARest)
{
    // Set before the first test, so that each return of false leaves AFirst empty and ARest with
    // the whole text.
    AFirst.clear();
    ARest = AItem.Text;
    if (AItem.Text.empty() || !AItem.WordWrap || AItem.RichText)
        return false;
    TvrParagraph paragraph(AItem);
    paragraph.Layout(std::max(1.0, AItem.Width * VrPointsScale));
    int fitting = 0;
    while (fitting < paragraph.LineCount() && paragraph.LineBottom(fitting) / VrPointsScale <= static_cast<double>(AHeight) + 1e-6)
        ++fitting;
    // With no fitting line there is nothing to put first, and with all lines fitting nothing
    // remains; neither is a split.
    if (fitting == 0 || fitting == paragraph.LineCount())
        return false;
    const size_t cut = paragraph.LineStart(fitting);
    std::string first = AItem.Text.substr(0, cut);
    // Blanks and the line break at the cut are dropped, or the first part would end in an empty
    // line. "ab", a line feed and "cd" with room for one line is cut at byte 3 and gives "ab" and
    // "cd".
    while (!first.empty() && (first.back() == ' ' || first.back() == '\t' || first.back() == '\n' || first.back() == '\r'))
        first.pop_back();
    std::string rest = AItem.Text.substr(cut);
    if (first.empty() || rest.empty())
        return false;
    // The results are handed over after the last test, so a first part of nothing but blanks
    // leaves the defaults in place.
    AFirst = std::move(first);
    ARest = std::move(rest);
    return true;
}

// One measurer shared by all callers. It stays owned by this function and must not be deleted.
TvrReportTextMeasurer* VrReportTextMeasurer()
{
    static TvrReportTextMeasurer measurer;
    return &measurer;
}

} // namespace velReport
