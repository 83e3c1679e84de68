/*
 * Judges what kind of content an HTML subtree holds, such as flowing text, a lone image, an image
 * card, a row of linked images or a template block, and reads background colours from inline
 * styles. The shape tests count descendant tags, headings and class markers up to a limit and
 * compare the counts and the text length with fixed thresholds. They build on each other: the
 * template test asks the gallery test, and the lone image test asks about nested tables. Colour
 * reading goes from the style text to a property value and then to a number, with gradients
 * reduced to one colour text first. The tests only read the nodes, and a null node is accepted.
 */
#include "HtmlViewer/Layout/ContentShapes.h"

#include <algorithm>
#include <array>
#include <vector>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/DescendantWalk.h"
#include "HtmlViewer/Layout/LayoutGeometry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    using Velmora::Core::AsciiLowerCase;
    using Velmora::Core::Trim;
    using Velmora::Core::TrimCopy;

    // Decides in TryGetInlineStyleValue whether bytes can be compared by hand; an empty text
    // counts as ASCII.
    bool IsAsciiText(std::string_view AText)
    {
        for (const char c : AText)
            if (static_cast<unsigned char>(c) >= 0x80)
                return false;
        return true;
    }

    // The length is in UTF-16 units, so the text thresholds below are in that unit and not in
    // UTF-8 bytes.
    size_t TextLength(const THtmlNode* ANode)
    {
        return TrimmedNodeTextUtf16Length(ANode);
    }

    // Callers that compare the result with a threshold pass a higher limit, such as 8 for "at most
    // 6"; with a limit at or below the threshold a capped count could not exceed it.
    int Tags(const THtmlNode* ANode, std::string_view ATag, int ALimit)
    {
        return CountDescendantTags(ANode, ATag, ALimit);
    }

    // The headings h1 to h<ALast> below ANode, each level counted up to ALimit, in one
    // walk (a walk per level read the subtree six times).
    int Headings(const THtmlNode* ANode, int ALast, int ALimit)
    {
        if (ANode == nullptr || ALimit <= 0)
            return 0;
        // Indexed by the heading digit, so slot 0 stays unused and ALast must not exceed 6.
        std::array<int, 7> counts {};
        int open = ALast; // the levels below their limit
        VisitDescendantElements(ANode, [&](const THtmlNode* AElement) {
            const std::string& tag = AElement->TagName;
            // The digit test also drops two-letter tags such as hr, and levels past ALast: with
            // ALast 4, h5 is skipped.
            if (tag.size() != 2 || (tag[0] != 'h' && tag[0] != 'H') || tag[1] < '1' || tag[1] > '0' + ALast)
                return true;
            int& count = counts[static_cast<size_t>(tag[1] - '0')];
            // A level stops counting at ALimit, so open falls once per level. With ALimit 2 and
            // three h1 elements the count goes 1, 2, 2, and open drops from 6 to 5 at the second.
            if (count < ALimit && ++count == ALimit)
                --open;
            // False ends the walk once each level has reached its limit, since further elements
            // could not change the sum.
            return open > 0;
        });
        int count = 0;
        for (int level = 1; level <= ALast; ++level)
            count += counts[static_cast<size_t>(level)];
        return count;
    }

    // The tags that make a child count as a block in CountTextBearingBlockChildren; a li, span or
    // blockquote child does not count there.
    bool IsTextBlockTag(const THtmlNode* AElement)
    {
        for (const char* tag : { "div", "p", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table" })
            if (AElement->IsTag(tag))
                return true;
        return false;
    }

    // AFrom must not be empty: an empty search text is found at every position, so the loop would
    // not end with a non-empty ATo.
    void ReplaceAll(std::string& AText, std::string_view AFrom, std::string_view ATo)
    {
        size_t at = 0;
        while ((at = AText.find(AFrom, at)) != std::string::npos) {
            AText.replace(at, AFrom.size(), ATo);
            // Going on behind the inserted text keeps a replacement that contains AFrom from being
            // replaced again.
            at += ATo.size();
        }
    }

    // ALength is the number of bytes to remove: 1 for CR or LF, 3 for U+2028 or U+2029 in UTF-8.
    // It is left unchanged when the result is false. CR LF counts as two breaks, one for each
    // call.
    bool StartsWithLineBreak(std::string_view AText, size_t& ALength)
    {
        if (!AText.empty() && (AText.front() == '\n' || AText.front() == '\r')) {
            ALength = 1;
            return true;
        }
        if (AText.substr(0, 3) == "\xE2\x80\xA8" || AText.substr(0, 3) == "\xE2\x80\xA9") {
            ALength = 3;
            return true;
        }
        return false;
    }

    bool EndsWithLineBreak(std::string_view AText, size_t& ALength)
    {
        if (!AText.empty() && (AText.back() == '\n' || AText.back() == '\r')) {
            ALength = 1;
            return true;
        }
        // The size check comes first because size() - 3 would wrap round for a shorter text and
        // substr would throw.
        if (AText.size() >= 3
            && (AText.substr(AText.size() - 3) == "\xE2\x80\xA8" || AText.substr(AText.size() - 3) == "\xE2\x80\xA9")) {
            ALength = 3;
            return true;
        }
        return false;
    }

    // Puts a backslash before characters with a meaning in a pattern, so a property name matches
    // literally: background-color becomes background\-color.
    std::string EscapeRegExText(std::string_view AText)
    {
        std::string out;
        for (char c : AText) {
            if (std::string_view("\\^$.|?*+()[]{}-/").find(c) != std::string_view::npos)
                out += '\\';
            out += c;
        }
        return out;
    }

}

// Gives the text of a run as it is compared and shown: whitespace by the style's rules, special
// spaces made plain, case transformed, and blanks and line breaks removed from both ends.
std::string NormalizeRunText(std::string_view AText, const THtmlResolvedStyle& AStyle)
{
    std::string text = NormalizeTextWhitespace(AText, AStyle.PreserveWhitespace, AStyle.PreserveLineBreaks);
    // No-break spaces (U+00A0 and U+202F) become plain spaces and word joiners (U+2060) vanish.
    // This runs after the whitespace pass, so that pass does not collapse the spaces made here.
    ReplaceAll(text, "\xC2\xA0", " ");
    ReplaceAll(text, "\xE2\x80\xAF", " ");
    ReplaceAll(text, "\xE2\x81\xA0", "");
    text = ApplyTextTransform(text, AStyle.TextTransform);
    std::string_view view = Trim(text);
    // Each round takes one break off, from the start as long as there is one and then from the
    // end: U+2028 U+2028 Buy U+2029 needs three rounds. The view points into text, which must not
    // change until the final copy.
    for (;;) {
        size_t length = 0;
        if (StartsWithLineBreak(view, length))
            view.remove_prefix(length);
        else if (EndsWithLineBreak(view, length))
            view.remove_suffix(length);
        else
            break;
    }
    return TrimCopy(view);
}

// Finds the last declaration of a property in a style text: for color, "color:red; color:blue"
// gives blue. False with an empty AValue means that the property is absent or that its last value
// is blank.
bool TryGetInlineStyleValue(std::string_view AStyleText, std::string_view AName, std::string& AValue)
{
    AValue.clear();
    if (Trim(AStyleText).empty() || Trim(AName).empty())
        return false;
    // Most elements' styles do not name the property at all: an ASCII style text without
    // it cannot match, and the expression is left unrun (the layout asks this of every
    // element of every nesting level). Outside ASCII the expression decides, since its
    // case-insensitive match folds letters such as the Kelvin sign to ASCII ones.
    if (Velmora::Core::AsciiFindIgnoreCase(AStyleText, Trim(AName)) == std::string_view::npos
        && IsAsciiText(AStyleText))
        return false;
    const std::string_view name = Trim(AName);
    if (IsAsciiText(AStyleText) && IsAsciiText(name)) {
        // The expression below, read by hand for ASCII texts (every element of a mail's
        // nested levels asks for its background): a match starts at the text's start or
        // at a semicolon, and none holds a semicolon past its first character, so the
        // matches are the starts where blanks, the name in any case, blanks, a colon and
        // blanks follow, each value running to the next semicolon; the last one counts.
        // Blanks are the expression's white space: tab, line feed, vertical tab, form
        // feed, carriage return and space.
        const auto isSpace = [](char AChar) { return AChar == ' ' || (AChar >= '\t' && AChar <= '\r'); };
        const std::string_view text = AStyleText;
        std::string_view last;
        bool found = false;
        // Tries one declaration start. For background, "background-color:red" is refused because a
        // hyphen and not a colon follows the name; for color it is refused because the name must
        // stand at the start.
        const auto tryAt = [&](size_t AAt) {
            while (AAt < text.size() && isSpace(text[AAt]))
                ++AAt;
            // AAt never passes the end of the text, so the subtraction cannot wrap round, even
            // when the text ends with a semicolon.
            if (text.size() - AAt < name.size() || !Velmora::Core::AsciiEqualsIgnoreCase(text.substr(AAt, name.size()), name))
                return;
            AAt += name.size();
            while (AAt < text.size() && isSpace(text[AAt]))
                ++AAt;
            if (AAt >= text.size() || text[AAt] != ':')
                return;
            ++AAt;
            while (AAt < text.size() && isSpace(text[AAt]))
                ++AAt;
            // Without a further semicolon find returns npos, and min turns that into the end of
            // the text.
            const size_t end = std::min(text.find(';', AAt), text.size());
            last = text.substr(AAt, end - AAt);
            found = true;
        };
        tryAt(0);
        for (size_t at = text.find(';'); at != std::string_view::npos; at = text.find(';', at + 1))
            tryAt(at + 1);
        if (!found)
            return false;
        AValue = TrimCopy(last);
        return !AValue.empty();
    }
    std::string pattern = "(?i)(?:^|;)\\s*" + EscapeRegExText(name) + "\\s*:\\s*([^;]*)";
    std::vector<TRegExMatch> matches = CachedRegExMatches(AStyleText, pattern);
    if (matches.empty())
        return false;
    // The last match counts here too, so both ways of reading agree on repeated declarations.
    AValue = TrimCopy(matches.back().Groups.size() > 1 ? matches.back().Groups[1].Value : std::string());
    return !AValue.empty();
}

// Picks one colour text to stand for a linear gradient: the first hex colour, else the first rgb
// or rgba value, else a known name. For "linear-gradient(to right, #ff0000, #00f)" it gives
// #ff0000. Other values give an empty text.
std::string GradientFallbackColorText(std::string_view AValue)
{
    std::string value = AsciiLowerCase(Trim(AValue));
    // A gradient with a fully transparent stop has no single colour to stand for it. The
    // expression matches an alpha of 0 or 0.0 but not 0.5.
    if (value.rfind("linear-gradient", 0) != 0 || value.find("transparent") != std::string::npos
        || CachedRegExIsMatch(value, R"(rgba\s*\([^)]*,\s*0(?:\.0+)?\s*\))"))
        return {};
    TRegExMatch hex = CachedRegExMatch(value, "#[0-9a-f]{3,8}");
    if (hex.Success)
        return hex.Value;
    TRegExMatch rgb = CachedRegExMatch(value, R"(rgba?\s*\([^)]+\))");
    if (rgb.Success)
        return rgb.Value;
    // Names are tried in the order of this list, not of the gradient: "linear-gradient(red,
    // white)" gives white.
    for (const char* name : { "white", "black", "red", "green", "blue", "gray", "grey", "silver", "maroon", "navy", "teal",
             "purple", "orange", "yellow", "lime", "aqua", "fuchsia" })
        if (value.find(name) != std::string::npos)
            return name;
    return {};
}

// Reads #rgb, #rrggbb, rgb() and gradients that reduce to one of these, as an opaque colour with
// alpha FF in the top byte. Colour names and rgba() give false.
bool TryParseSimpleColor(std::string_view AText, TAlphaColor& AColor)
{
    AColor = 0;
    std::string text = AsciiLowerCase(Trim(AText));
    if (text.empty())
        return false;
    if (text.rfind("linear-gradient", 0) == 0) {
        text = GradientFallbackColorText(text);
        if (text.empty())
            return false;
    }
    if (text[0] == '#') {
        std::string digits = text.substr(1);
        // Each short digit is doubled, so #f80 becomes ff8800 and the result is 0xFFFF8800.
        // Lengths other than 3 and 6 are refused.
        if (digits.size() == 3)
            digits = { digits[0], digits[0], digits[1], digits[1], digits[2], digits[2] };
        else if (digits.size() != 6)
            return false;
        uint32_t value = 0;
        for (char c : digits) {
            int digit = Velmora::Core::HexDigitValue(c);
            if (digit < 0) {
                value = 0;
                break;
            }
            value = value * 16 + static_cast<uint32_t>(digit);
        }
        AColor = 0xFF000000u | value;
        return true;
    }
    TRegExMatch match = CachedRegExMatch(text, R"(rgb\s*\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\))");
    if (!match.Success || match.Groups.size() < 4)
        return false;
    uint32_t channels[3];
    // Channels above 255 are clamped, so "rgb(300, 0, 16)" gives 0xFFFF0010. The pattern allows at
    // most three digits, which keeps stoi in range.
    for (int i = 0; i < 3; ++i)
        channels[i] = static_cast<uint32_t>(std::min(255, std::stoi(match.Groups[i + 1].Value)));
    AColor = 0xFF000000u + channels[0] * 65536u + channels[1] * 256u + channels[2];
    return true;
}

// Returns 0 for no colour, which cannot be mistaken for a parsed one, since those have alpha FF.
TAlphaColor ReadInlineBackgroundColor(const THtmlNode* ANode)
{
    if (ANode == nullptr || ANode->Kind != hnElement)
        return 0;
    std::string style = ANode->Attr("style");
    TAlphaColor color = 0;
    std::string value;
    // The longhand is tried first, wherever it stands in the style. If it is missing or cannot be
    // parsed, the shorthand decides: "background-color:white; background:#eee" gives 0xFFEEEEEE.
    for (const char* name : { "background-color", "background" })
        if (TryGetInlineStyleValue(style, name, value) && TryParseSimpleColor(value, color))
            return color;
    return 0;
}

std::string CleanButtonText(const std::string& AText)
{
    return NormalizeRunText(AText, THtmlResolvedStyle());
}

// Looks at direct children only, and blocks with blank text do not count. A null element gives 0
// through the loop condition.
int CountTextBearingBlockChildren(const THtmlNode* AElement)
{
    int count = 0;
    for (int i = 0; AElement != nullptr && i < AElement->Children.Count(); ++i) {
        const THtmlNode* child = AElement->Children[i];
        if (child->Kind == hnElement && IsTextBlockTag(child) && !Trim(GetNodeText(child)).empty())
            ++count;
    }
    return count;
}

bool HasMultipleBlockContentChildren(const THtmlNode* ANode)
{
    return CountTextBearingBlockChildren(ANode) > 1;
}

// Looks for a link displayed as a block that holds at least two blocks with text. The search uses
// its own stack, and children are pushed in reverse so that they are visited in document order.
bool HasBlockLinkList(const THtmlNode* AElement)
{
    if (AElement == nullptr)
        return false;
    std::vector<std::pair<const THtmlNode*, int>> pending;
    for (int i = AElement->Children.Count() - 1; i >= 0; --i)
        pending.emplace_back(AElement->Children[i], 1);
    while (!pending.empty()) {
        auto [node, depth] = pending.back();
        pending.pop_back();
        // A skipped node's children are skipped as well, so nothing inside a nested table or more
        // than seven levels down is found.
        if (node->Kind != hnElement || depth > 7 || node->IsTag("table"))
            continue;
        if (node->IsTag("a")) {
            std::string style = AsciiLowerCase(node->Attr("style"));
            // Spaces are removed so that "display: block" and "display:block" both match;
            // "display:inline-block" still does not.
            style.erase(std::remove(style.begin(), style.end(), ' '), style.end());
            if (style.find("display:block") != std::string::npos && CountTextBearingBlockChildren(node) > 1)
                return true;
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.emplace_back(node->Children[i], depth + 1);
    }
    return false;
}

// A heading, a list or two paragraphs or quotes are enough whatever their length. Weaker signs
// need text too.
bool IsTextBlockContent(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    int headings = Headings(ANode, 6, 2);
    int p = Tags(ANode, "p", 8), quotes = Tags(ANode, "blockquote", 4);
    int lists = Tags(ANode, "ul", 4) + Tags(ANode, "ol", 4) + Tags(ANode, "li", 16);
    int divs = Tags(ANode, "div", 16) + Tags(ANode, "center", 6);
    if (headings > 0 || lists > 0 || p + quotes >= 2)
        return true;
    size_t length = TextLength(ANode);
    // One paragraph beside a div needs 48 units of text, and two divs without a paragraph need 80.
    // The link list search comes last, only when the counts did not decide.
    return (p + quotes >= 1 && divs >= 1 && length >= 48) || (divs >= 2 && length >= 80) || HasBlockLinkList(ANode);
}

// Needs at least one paragraph and refuses headings, lists, div, center, tables and images; inline
// elements such as links or spans are not checked.
bool IsPlainParagraphContent(const THtmlNode* ANode)
{
    if (ANode == nullptr || Tags(ANode, "p", 6) == 0)
        return false;
    if (Headings(ANode, 6, 2) > 0 || Tags(ANode, "ul", 3) + Tags(ANode, "ol", 3) + Tags(ANode, "li", 8) > 0
        || Tags(ANode, "div", 6) + Tags(ANode, "center", 3) > 0 || Tags(ANode, "table", 3) > 0 || Tags(ANode, "img", 3) > 0)
        return false;
    return TextLength(ANode) <= 800;
}

// Next to an image, a paragraph or center element is enough even without text. Otherwise a div
// needs 24 units of text, or two br elements need 32.
bool IsImageWithTextContent(const THtmlNode* ANode)
{
    if (ANode == nullptr || Tags(ANode, "img", 8) == 0)
        return false;
    if (Tags(ANode, "p", 12) > 0 || Tags(ANode, "center", 8) > 0)
        return true;
    size_t length = TextLength(ANode);
    return (Tags(ANode, "div", 16) > 0 && length >= 24) || (Tags(ANode, "br", 24) >= 2 && length >= 32);
}

// Accepts exactly one image with a moderate amount of text and little structure. A nested table
// rules it out, however simple.
bool IsImageTextCard(const THtmlNode* ANode)
{
    if (ANode == nullptr || Tags(ANode, "img", 4) != 1 || Tags(ANode, "table", 4) > 0)
        return false;
    size_t length = TextLength(ANode);
    int markers = CountDescendantMarkerClasses(ANode, "buttonblock", 4) + CountDescendantMarkerClasses(ANode, "default-button", 4)
        + CountDescendantMarkerClasses(ANode, "cta", 4);
    return length >= 24 && length <= 1200 && Tags(ANode, "p", 8) <= 6 && Headings(ANode, 4, 2) <= 1
        && Tags(ANode, "div", 8) + Tags(ANode, "center", 4) <= 6 && Tags(ANode, "br", 16) <= 12 && markers <= 2;
}

bool IsImageLinkGallery(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    // A picture element and the img inside it count as two images.
    int images = Tags(ANode, "img", 16) + Tags(ANode, "picture", 8);
    if (images < 2 || images > 12 || Tags(ANode, "a", 16) < images)
        return false;
    if (Tags(ANode, "table", 24) > 0) {
        // Tables are accepted only when the node's own class or id has one of these markers. The
        // space between the two keeps a marker from forming across their border.
        std::string names = AsciiLowerCase(ANode->Attr("class")) + " " + AsciiLowerCase(ANode->Attr("id"));
        if (names.find("mcnimagegroup") == std::string::npos && names.find("mcnfollow") == std::string::npos
            && names.find("socialshare") == std::string::npos)
            return false;
    }
    if (Tags(ANode, "p", 4) > 0 || Headings(ANode, 4, 2) > 0 || Tags(ANode, "ul", 3) + Tags(ANode, "ol", 3) + Tags(ANode, "li", 8) > 0
        || Tags(ANode, "div", 8) + Tags(ANode, "center", 4) > 0 || Tags(ANode, "br", 8) > 1)
        return false;
    std::string text = TrimCopy(NormalizeTextWhitespace(GetNodeText(ANode), false, false));
    // Up to 8 units of text are allowed, enough for separators between the links but not for real
    // captions.
    return Utf16Length(text) <= 8;
}

bool IsTemplateBlockContainer(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    auto markers = [&](const char* AMarker, int ALimit) { return CountDescendantMarkerClasses(ANode, AMarker, ALimit); };
    int core = markers("stylingblock-content-wrapper", 32) + markers("camarker-inner", 32) + markers("responsive-td", 24)
        + markers("mj-column-per-", 24) + markers("mj-outlook-group-fix", 24);
    int aux = markers("content_padding", 12) + markers("header", 12) + markers("footer", 12);
    int social = markers("socialshare-wrapper", 8) + markers("socialshare-innertable", 12);
    // A plain row of linked images is not returned as a template block here, but the button and
    // core marker tests below can still accept it.
    if (social > 0 && !IsImageLinkGallery(ANode))
        return true;
    if (markers("buttonblock", 12) > 0)
        return true;
    size_t length = TextLength(ANode);
    // Two core markers need 24 units of text. A single one needs an auxiliary marker and 48 units.
    return (core >= 2 && length >= 24) || (core >= 1 && aux >= 1 && length >= 48);
}

// The cell is only an output that IsSingleCellTable requires; the counts are taken over the whole
// table.
bool IsSingleImageCellTable(const THtmlNode* ANode)
{
    const THtmlNode* cell = nullptr;
    if (ANode == nullptr || !ANode->IsTag("table") || !IsSingleCellTable(ANode, cell))
        return false;
    return Tags(ANode, "img", 3) == 1 && Tags(ANode, "p", 3) == 0 && Headings(ANode, 6, 2) == 0
        && Tags(ANode, "ul", 2) + Tags(ANode, "ol", 2) + Tags(ANode, "li", 4) == 0 && Tags(ANode, "br", 6) <= 1
        && Tags(ANode, "a", 4) <= 2 && TextLength(ANode) <= 24;
}

// True when there are no nested tables. AElement itself is not tested, even if it is a table.
bool AllNestedTablesAreImageCells(const THtmlNode* AElement)
{
    if (AElement == nullptr)
        return true;
    std::vector<const THtmlNode*> pending { AElement };
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        for (int i = 0; i < node->Children.Count(); ++i) {
            const THtmlNode* child = node->Children[i];
            if (child->Kind != hnElement)
                continue;
            if (child->IsTag("table") && !IsSingleImageCellTable(child))
                return false;
            // Accepted tables are entered too, so a table inside another must pass the same test.
            pending.push_back(child);
        }
    }
    return true;
}

// Accepts one image inside a few wrappers: up to six div, span and center elements, two links, one
// br and 24 units of text.
bool IsLoneImageBlock(const THtmlNode* ANode)
{
    if (ANode == nullptr || Tags(ANode, "img", 3) != 1)
        return false;
    if (HasDescendantTable(ANode) && !AllNestedTablesAreImageCells(ANode))
        return false;
    return Tags(ANode, "p", 4) == 0 && Headings(ANode, 6, 2) == 0
        && Tags(ANode, "ul", 2) + Tags(ANode, "ol", 2) + Tags(ANode, "li", 4) == 0 && Tags(ANode, "br", 6) <= 1
        && Tags(ANode, "div", 8) + Tags(ANode, "span", 8) + Tags(ANode, "center", 4) <= 6 && Tags(ANode, "a", 4) <= 2
        && TextLength(ANode) <= 24;
}

// Searches the markup as text without parsing it, so one "padding:" anywhere makes the whole
// answer false. The colon matters: "margin-top:" is not matched by "margin:".
bool HtmlHasUnstyledTextBlocks(const std::string& AHtml)
{
    if (Trim(AHtml).empty())
        return false;
    std::string html = AsciiLowerCase(AHtml);
    for (const char* styled : { "background:", "background-color", "bgcolor=", "border-radius", "box-shadow", "padding:", "margin:" })
        if (html.find(styled) != std::string::npos)
            return false;
    for (const char* block : { "<p", "<h1", "<h2", "<h3", "<h4", "<h5", "<h6", "<ul", "<ol", "<li", "<blockquote" })
        if (html.find(block) != std::string::npos)
            return true;
    return false;
}

bool HtmlHasTextFormatting(const std::string& AHtml)
{
    if (Trim(AHtml).empty())
        return false;
    std::string html = AsciiLowerCase(AHtml);
    for (const char* format : { "text-align", "line-height", "mso-line-height-alt", "font-size", "font-family",
             "letter-spacing", "direction:", "white-space", "word-break", "<br" })
        if (html.find(format) != std::string::npos)
            return true;
    size_t first = html.find("<p");
    // Two "<p" openings count as formatting, since paragraph spacing then shows. Searching from
    // first + 2 steps over the one already found.
    return first != std::string::npos && html.find("<p", first + 2) != std::string::npos;
}

}
