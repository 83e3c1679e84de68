/*
 * Finds the page colour by trying a fixed chain of searches over the raw HTML, where the first
 * success wins. Each search cuts out a start tag or a rule's declarations with a regular
 * expression, and the shared helpers read a colour from it, ending in ParseColorValue. Success is
 * reported by the bool result, and AColor is written only then, so one variable can be passed down
 * the chain. Match positions count from 1, so the code subtracts 1 before using them as string
 * offsets.
 */
#include "HtmlViewer/Viewport/DocumentBackground.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Text/DelimitedSpans.h"
#include "HtmlViewer/Text/RegEx.h"

#include <array>

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiLowerCase;
using Velmora::Core::Trim;

// Every ASCII character that is not a letter or digit escaped, which PCRE2 reads as
// the character itself.
std::string EscapeForRegEx(std::string_view AText)
{
    std::string result;
    for (const char c : AText) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are copied as they are, since a backslash inside a UTF-8 sequence
        // would split the character. As an example, "a.b" becomes "a\.b" and "bodyCell" is
        // unchanged.
        if (u < 0x80 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            result += '\\';
        result += c;
    }
    return result;
}

// A colour parses only when two different defaults give the same answer, so a value
// that fell back to the default does not count.
bool ParseColorValue(std::string_view AValue, bool ABackgroundShorthand, TAlphaColor& AColor)
{
    constexpr TAlphaColor first = 0x00000000;
    constexpr TAlphaColor second = 0x01020304;
    // The background parser also wants a current colour; opaque black is passed because the
    // element's text colour is not looked up here.
    constexpr TAlphaColor currentColor = 0xFF000000;
    const auto parse = [&](TAlphaColor ADefault) {
        return ABackgroundShorthand ? ParseCssBackgroundColorDef(AValue, currentColor, ADefault)
                                    : ParseCssColorDef(AValue, ADefault);
    };
    // One default would not do: a result of 0 could be a real colour or the fallback. A value that
    // cannot be parsed gives 0 and then 0x01020304, which differ, so it is refused.
    const TAlphaColor a = parse(first);
    if (a != parse(second))
        return false;
    AColor = a;
    return true;
}

bool TryGetDeclarationsColor(std::string_view ADeclarations, TAlphaColor& AColor)
{
    // The longhand is asked first wherever it stands in the list, so "background: red;
    // background-color: blue" gives blue. If its value is not a colour, the shorthand still gets
    // its turn.
    return TryGetStyleBackgroundColor(ADeclarations, "background-color", AColor)
        || TryGetStyleBackgroundColor(ADeclarations, "background", AColor);
}

// bgcolor first, then the style attribute's background-color and background.
bool TryGetStartTagBackgroundColor(std::string_view ATag, TAlphaColor& AColor)
{
    const std::string bgcolor = GetHtmlAttributeValue(ATag, "bgcolor");
    // A bgcolor that does not parse does not end the search; the style attribute is tried next.
    if (!bgcolor.empty() && ParseColorValue(bgcolor, false, AColor))
        return true;
    const std::string style = GetHtmlAttributeValue(ATag, "style");
    return !style.empty() && TryGetDeclarationsColor(style, AColor);
}

}

std::string GetHtmlAttributeValue(std::string_view ATag, std::string_view AName)
{
    // Lower-casing ASCII keeps the length, so an offset found in this copy is also valid in ATag,
    // from which the value is cut with its case intact.
    const std::string tag = AsciiLowerCase(ATag);
    const std::string name = AsciiLowerCase(AName) + "=";
    size_t at = tag.find(name);
    // A size of 1 means an empty name, whose pattern "=" would match the first attribute of any
    // name.
    if (name.size() == 1 || at == std::string::npos)
        return {};
    at += name.size();
    while (at < ATag.size() && (ATag[at] == ' ' || ATag[at] == '\t'))
        ++at;
    if (at >= ATag.size())
        return {};
    size_t end;
    // A quoted value ends at the same kind of quote, so it may hold blanks and the other quote; an
    // unquoted one ends at a blank, a tab or ">". In <td width="600"> the name is found at 4, the
    // value starts at 11 and ends at 14, giving 600. Without a closing quote the value runs to the
    // end of the tag.
    if (ATag[at] == '"' || ATag[at] == '\'') {
        const char quote = ATag[at++];
        end = ATag.find(quote, at);
    } else {
        end = ATag.find_first_of(" \t>", at);
    }
    if (end == std::string_view::npos)
        end = ATag.size();
    return std::string(Trim(ATag.substr(at, end - at)));
}

bool TryGetStyleBackgroundColor(std::string_view ADeclarations, std::string_view AProperty, TAlphaColor& AColor)
{
    const std::string wanted = AsciiLowerCase(AProperty);
    size_t start = 0;
    // The last part sets start to size + 1, which ends the loop. A start equal to the size is
    // still valid for substr and yields an empty part, which is skipped for lack of a colon.
    while (start <= ADeclarations.size()) {
        size_t end = ADeclarations.find(';', start);
        if (end == std::string_view::npos)
            end = ADeclarations.size();
        const std::string_view part = ADeclarations.substr(start, end - start);
        start = end + 1;
        const size_t colon = part.find(':');
        if (colon == std::string_view::npos)
            continue;
        if (AsciiLowerCase(Trim(part.substr(0, colon))) != wanted)
            continue;
        // The property name also picks the parser: "background" may hold more than a colour and
        // goes to the shorthand parser.
        return ParseColorValue(Trim(part.substr(colon + 1)), wanted == "background", AColor);
    }
    return false;
}

// Whether the start tag sets its element's width in pixels: a width attribute of a
// number, or a width declaration of a number or a px length.
bool HasPixelWidth(std::string_view ATag)
{
    // "600", "600px" and "37.5" pass. "100%" and "auto" fail on their other characters, and "0"
    // fails because a digit from 1 to 9 is required.
    const auto pixels = [](std::string_view AValue) {
        std::string value = AsciiLowerCase(Trim(AValue));
        if (value.size() > 2 && value.ends_with("px"))
            value.resize(value.size() - 2);
        return !value.empty() && value.find_first_not_of("0123456789.") == std::string::npos
            && value.find_first_of("123456789") != std::string::npos;
    };
    if (pixels(GetHtmlAttributeValue(ATag, "width")))
        return true;
    const std::string style = GetHtmlAttributeValue(ATag, "style");
    size_t start = 0;
    while (start < style.size()) {
        size_t end = style.find(';', start);
        if (end == std::string::npos)
            end = style.size();
        const std::string_view part = std::string_view(style).substr(start, end - start);
        start = end + 1;
        const size_t colon = part.find(':');
        // The property name must match in full, so a max-width declaration does not count. A width
        // that is not in pixels does not end the loop, so a later one can still decide.
        if (colon != std::string_view::npos && AsciiLowerCase(Trim(part.substr(0, colon))) == "width"
            && pixels(part.substr(colon + 1)))
            return true;
    }
    return false;
}

bool TryGetBodyTagBackgroundColor(std::string_view AHtml, TAlphaColor& AColor)
{
    // Only the first body start tag is looked at. The word boundary keeps longer tag names that
    // begin with "body" from matching.
    const TRegExMatch match = CachedRegExMatch(AHtml, "(?is)<body\\b[^>]*>");
    return match.Success && TryGetStartTagBackgroundColor(match.Value, AColor);
}

bool TryGetElementIdBackgroundColor(std::string_view AHtml, std::string_view AId, TAlphaColor& AColor)
{
    if (Trim(AId).empty())
        return false;
    // The id must fill the quotes, so "bodyCell2" is not taken for "bodyCell", but letter case is
    // ignored because the option covers the whole pattern. Escaping makes punctuation in the id
    // match literally. Only the first matching tag is asked for a colour.
    const std::string pattern = "(?is)<\\w+\\b[^>]*\\bid\\s*=\\s*[\"']" + EscapeForRegEx(AId) + "[\"'][^>]*>";
    const TRegExMatch match = CachedRegExMatch(AHtml, pattern);
    return match.Success && TryGetStartTagBackgroundColor(match.Value, AColor);
}

bool TryGetCssRuleBackgroundColor(std::string_view AHtml, std::string_view ASelector, TAlphaColor& AColor)
{
    const std::string selector = AsciiLowerCase(Trim(ASelector));
    if (selector.empty())
        return false;
    bool found = false;
    for (const TRegExMatch& style : CachedRegExMatches(AHtml, "(?is)<style\\b[^>]*>(.*?)</style\\s*>")) {
        if (style.Groups.size() < 2 || !style.Groups[1].Success)
            continue;
        // Comments go first, since one could hold braces or stand inside a selector and upset the
        // split into rules. From here on offsets refer to css, not to AHtml.
        const std::string css = CachedRegExReplace(style.Groups[1].Value, "(?is)/\\*.*?\\*/", "");
        // Neither part may contain a brace, so the pattern finds innermost blocks. In "@media
        // print{body{...}}" it matches "body{...}" at offset 13, where the brace depth is 1, and
        // the test below drops it.
        for (const TRegExMatch& rule : CachedRegExMatches(css, "(?is)([^{}]+)\\{([^{}]*)\\}")) {
            if (rule.Groups.size() < 3 || CssBraceDepthAt(css, rule.Index - 1) > 0)
                continue;
            const std::string& selectors = rule.Groups[1].Value;
            bool applies = false;
            size_t start = 0;
            while (!applies && start <= selectors.size()) {
                size_t end = selectors.find(',', start);
                if (end == std::string::npos)
                    end = selectors.size();
                // Each selector of the list is compared as a whole: "html, body" applies to
                // "body", but "body p" and "body.dark" do not.
                applies = AsciiLowerCase(Trim(std::string_view(selectors).substr(start, end - start))) == selector;
                start = end + 1;
            }
            TAlphaColor color = 0;
            // The loops go on after a hit so that a later rule overwrites an earlier one, across
            // style elements too. A later rule that names no colour leaves the earlier result in
            // place.
            if (applies && TryGetDeclarationsColor(rule.Groups[2].Value, color)) {
                AColor = color;
                found = true;
            }
        }
    }
    return found;
}

bool TryGetBodyWrapperBackgroundColor(std::string_view AHtml, TAlphaColor& AColor)
{
    // 1. The first wrapper element after the body start tag.
    const TRegExMatch wrapper
        = CachedRegExMatch(AHtml, "(?is)<body\\b[^>]*>.*?(<(div|table|center|section|article)\\b[^>]*>)");
    if (!wrapper.Success || wrapper.Groups.size() < 3 || !wrapper.Groups[1].Success)
        return false;
    const size_t wrapperStart = wrapper.Groups[1].Index - 1;
    const std::string& startTag = wrapper.Groups[1].Value;
    // 2. Its end: where the nesting count of its tag name returns to 0.
    const std::string tagName = AsciiLowerCase(wrapper.Groups[2].Value);
    size_t wrapperEnd = std::string_view::npos;
    int depth = 0;
    for (const TRegExMatch& tag : CachedRegExMatches(AHtml, "(?is)</?" + EscapeForRegEx(tagName) + "\\b[^>]*>")) {
        const size_t at = tag.Index - 1;
        // Tags of the same name before the wrapper are skipped, so the count starts with the
        // wrapper itself. For <div><div></div></div> it runs 1, 2, 1, 0, and the end is taken just
        // after the last tag.
        if (at < wrapperStart)
            continue;
        depth += tag.Value.size() > 1 && tag.Value[1] == '/' ? -1 : 1;
        if (depth == 0) {
            wrapperEnd = at + tag.Length;
            break;
        }
    }
    // A wrapper that is never closed has no known end, so what follows it cannot be checked.
    if (wrapperEnd == std::string_view::npos)
        return false;
    // 3. Only when nothing but comments and blanks follows it inside the body.
    size_t bodyEnd = AsciiLowerCase(AHtml).find("</body", wrapperEnd);
    // Without a body end tag, everything up to the end of the text counts as body.
    if (bodyEnd == std::string::npos)
        bodyEnd = AHtml.size();
    std::string rest(AHtml.substr(wrapperEnd, bodyEnd - wrapperEnd));
    ReplaceHtmlCommentsIn(rest, "");
    // Non-breaking spaces written as entities count as blanks, but Trim would see them as text, so
    // they are removed before the test.
    rest = CachedRegExReplace(rest, "(?i)&nbsp;", "");
    if (!Trim(rest).empty())
        return false;
    // 4. A wrapper of a width in pixels is a box on the page, not the page.
    if (HasPixelWidth(startTag))
        return false;
    return TryGetStartTagBackgroundColor(startTag, AColor);
}

// Scans from the start of the text on each call and keeps no state. A position past the end gives
// the depth after the whole text.
int CssBraceDepthAt(std::string_view ACss, size_t APosition)
{
    const size_t end = std::min(APosition, ACss.size());
    int braces = 0;
    int parentheses = 0;
    char quote = 0;
    for (size_t i = 0; i < end; ++i) {
        const char c = ACss[i];
        if (quote != 0) {
            // The character after a backslash is skipped, so an escaped quote does not close the
            // string.
            if (c == '\\')
                ++i;
            else if (c == quote)
                quote = 0;
            continue;
        }
        if (c == '"' || c == '\'')
            quote = c;
        else if (c == '(')
            ++parentheses;
        else if (c == ')')
            parentheses = std::max(0, parentheses - 1);
        else if (c == '{' && parentheses == 0)
            ++braces;
        else if (c == '}' && parentheses == 0)
            braces = std::max(0, braces - 1);
    }
    return braces;
}

TAlphaColor TryExtractDocumentBackgroundColor(std::string_view AHtml)
{
    TAlphaColor color = 0;
    // The || chain stops at the first search that returns true, so its order is the order of
    // precedence. The bool decides, not the value: a colour of 0 that was really found is returned
    // as it is and does not lead on to the next search.
    if (TryGetBodyTagBackgroundColor(AHtml, color) || TryGetCssRuleBackgroundColor(AHtml, "body", color)
        || TryGetElementIdBackgroundColor(AHtml, "bodyCell", color)
        || TryGetElementIdBackgroundColor(AHtml, "bodyTable", color)
        || TryGetCssRuleBackgroundColor(AHtml, "#bodyCell", color)
        || TryGetCssRuleBackgroundColor(AHtml, "#bodyTable", color)
        || TryGetCssRuleBackgroundColor(AHtml, "html", color) || TryGetBodyWrapperBackgroundColor(AHtml, color))
        return color;
    return 0xFFFFFFFF;
}

}
