/*
 * Turns a pasted HTML fragment into HTML that no longer needs its source document: style sheet
 * rules move into the tags, Office leftovers are tidied and local pictures become data URLs.
 * NormalizePastedHtml runs the steps in a fixed order, each taking the whole text and returning a
 * new one, while the context document supplies the style rules, the signs of Office markup and the
 * base address. Tag edits share one set of attribute patterns. A picture reference is first
 * resolved to a path inside a permitted folder, then read, recognised by its leading bytes and
 * encoded. Only compiled patterns outlive a call.
 */
#include "Application/Clipboard/PastedHtml.h"

#include "Core/Base64.h"
#include "Core/TextReplace.h"
#include "Core/Utf8.h"
#include "Domain/MailText.h"
#include "Domain/TextPattern.h"

// Must be defined before pcre2.h is included, since it selects the 8-bit functions that the header
// declares.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

namespace Velmora::Application {

namespace fs = std::filesystem;

namespace {

// With PCRE2_MATCH_INVALID_UTF, bytes that are not valid UTF-8 simply match nothing instead of
// failing the whole search.
constexpr uint32_t Utf = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
// DOTALL lets the dot cross line breaks, which the style block pattern needs for sheets of more
// than one line.
constexpr uint32_t HtmlOptions = Utf | PCRE2_CASELESS | PCRE2_DOTALL;

// An attribute value in double quotes, single quotes or bare.
constexpr std::string_view ValueAlternatives = R"re((?:"([^"]*)"|'([^']*)'|([^\s>]+)))re";
// The same three forms for callers that need just the extent. The quoted forms must come first:
// the bare form accepts a quote character too and would cut "a b" at the space.
constexpr std::string_view ValueAlternativesNoGroups = R"re((?:"[^"]*"|'[^']*'|[^\s>]+))re";

using Domain::TTextMatch;
using Domain::TTextPattern;

// Finds a question mark standing between two Office line breaks. The second break is only looked
// at, not consumed, so it can begin the next match: in break ? break ? break both question marks
// are found.
const TTextPattern& LineBreakMarks()
{
    static const TTextPattern pattern("mso-line-break",
        R"re((?is)(<br\b(?=[^>]*mso-special-character\s*:\s*line-break)[^>]*>)\s*\?\s*(?=<br\b(?=[^>]*mso-special-character\s*:\s*line-break)[^>]*>))re",
        Utf);
    return pattern;
}

// Lets an attribute name go into a pattern as literal text: "a.b" becomes "a\.b", so the dot no
// longer matches any character.
std::string EscapeForPattern(std::string_view AText)
{
    std::string out;
    for (char c : AText) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

// The attribute patterns of one name, with and without groups; the names used by the
// pipeline are compiled once.
struct TAttributePatterns {
    TTextPattern WithGroups;
    TTextPattern WithoutGroups;
    explicit TAttributePatterns(std::string_view AName)
        : WithGroups("attribute", "(?i)\\b" + EscapeForPattern(AName) + "\\s*=\\s*" + std::string(ValueAlternatives), Utf)
        , WithoutGroups(
              "attribute", "(?i)\\b" + EscapeForPattern(AName) + "\\s*=\\s*" + std::string(ValueAlternativesNoGroups), Utf)
    {
    }
};

// The three names the pipeline uses are compiled once for all threads. Other names are cached for
// each thread, which needs no lock; entries are never erased, so the returned reference holds
// until the thread ends. The lookup is case-sensitive, so "Alt" and "alt" get separate entries
// although both match the same attributes.
const TAttributePatterns& AttributePatterns(std::string_view AName)
{
    static const TAttributePatterns classPatterns("class"), stylePatterns("style"), srcPatterns("src");
    if (AName == "class")
        return classPatterns;
    if (AName == "style")
        return stylePatterns;
    if (AName == "src")
        return srcPatterns;
    thread_local std::map<std::string, std::unique_ptr<TAttributePatterns>, std::less<>> others;
    auto it = others.find(AName);
    if (it == others.end())
        it = others.emplace(std::string(AName), std::make_unique<TAttributePatterns>(AName)).first;
    return *it->second;
}

// One of the three groups is set, depending on how the value was quoted. Character references are
// decoded, so href="a&amp;b" yields a&b.
std::string ValueOf(std::string_view ASubject, const TTextMatch& AMatch)
{
    for (size_t group = 1; group <= 3; ++group)
        if (AMatch.Groups.size() > group && AMatch.Groups[group].IsSet())
            return Domain::DecodeHtmlCharacterReferences(AMatch.Group(ASubject, group));
    return {};
}

// A missing attribute, an empty value and a failed match all give an empty string; callers cannot
// tell them apart.
std::string AttributeOf(std::string_view ATag, const TAttributePatterns& APatterns)
{
    auto match = APatterns.WithGroups.TryMatchFirst(ATag);
    if (!match || !*match)
        return {};
    return ValueOf(ATag, **match);
}

// Replaces the first occurrence of the attribute or adds it. The new value is always written in
// double quotes, so a double quote is the one character escaped; an ampersand goes in as it is.
std::string SetAttribute(std::string_view ATag, std::string_view AName, const TAttributePatterns& APatterns, std::string_view AValue)
{
    std::string attribute = std::string(AName) + "=\"";
    for (char c : AValue) {
        if (c == '"')
            attribute += "&quot;";
        else
            attribute += c;
    }
    attribute += '"';
    auto match = APatterns.WithoutGroups.TryMatchFirst(ATag);
    if (match && *match) {
        // Name, equals sign and old value go together: <img src=a.png> with the value b.png
        // becomes <img src="b.png">.
        const auto whole = (*match)->Groups[0];
        return std::string(ATag.substr(0, whole.Begin)) + attribute + std::string(ATag.substr(whole.End));
    }
    size_t insertAt = ATag.size();
    // A new attribute goes before the closing ">" or "/>": <br/> becomes <br style="..."/>. Text
    // that does not end in ">" gets it at its end.
    if (!ATag.empty() && ATag.back() == '>')
        insertAt = ATag.size() >= 2 && ATag[ATag.size() - 2] == '/' ? ATag.size() - 2 : ATag.size() - 1;
    return std::string(ATag.substr(0, insertAt)) + " " + attribute + std::string(ATag.substr(insertAt));
}

// Rewrites every match of APattern through ARewrite (which gives the new text of the
// match, or nothing to keep it), building the result in one pass: the same as rewriting
// from the last match to the first in place, without moving the rest of the text per tag.
std::string RewriteMatches(std::string_view AHtml, const TTextPattern& APattern,
    const std::function<std::optional<std::string>(std::string_view, const TTextMatch&)>& ARewrite)
{
    // When matching itself fails, the text passes through unchanged, so a paste loses a clean-up
    // step but no content.
    auto matches = APattern.TryMatchAll(AHtml);
    if (!matches)
        return std::string(AHtml);
    std::string out;
    out.reserve(AHtml.size());
    size_t copied = 0;
    for (const auto& match : *matches) {
        const auto whole = match.Groups[0];
        std::string_view text = AHtml.substr(whole.Begin, whole.End - whole.Begin);
        auto replacement = ARewrite(text, match);
        // Nothing is copied here and the copied position stays, so the next append carries the
        // kept match along. An empty string, by contrast, deletes the match.
        if (!replacement)
            continue;
        out.append(AHtml.substr(copied, whole.Begin - copied));
        out += *replacement;
        copied = whole.End;
    }
    out.append(AHtml.substr(copied));
    return out;
}

bool ContainsIgnoringCase(std::string_view AText, std::string_view ANeedle)
{
    return Core::AsciiFindIgnoreCase(AText, ANeedle) != std::string_view::npos;
}

// Switches the two Office steps on. It is a plain text search, so "mso" in visible words counts as
// well.
bool HasOfficeMarkup(std::string_view AHtml, std::string_view AContext)
{
    return ContainsIgnoringCase(AHtml, "mso") || ContainsIgnoringCase(AContext, "mso")
        || ContainsIgnoringCase(AContext, "schemas-microsoft-com:office");
}

// Compares whole tag names, ignoring case: "<thead" does not pass for "th" because an "e" follows.
// Closing tags never match, since "/" comes after "<". The text must begin with the tag itself.
bool StartsWithTag(std::string_view AText, std::initializer_list<std::string_view> ANames)
{
    if (AText.empty() || AText[0] != '<')
        return false;
    for (auto name : ANames) {
        if (AText.size() < 1 + name.size() || !Core::AsciiEqualsIgnoreCase(AText.substr(1, name.size()), name))
            continue;
        // \b: the name must not go on with a word character.
        if (AText.size() == 1 + name.size())
            return true;
        char next = AText[1 + name.size()];
        bool word = (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9') || next == '_';
        if (!word)
            return true;
    }
    return false;
}

// Puts the first break back and drops the question mark with the white space around it.
std::string CollapseMsoLineBreakMarks(std::string_view AHtml) { return LineBreakMarks().ReplaceAll(AHtml, "$1", false); }

// A selection from inside a table may begin with cells or rows, which an HTML parser discards when
// no table surrounds them. The levels missing above the first tag are added: cells get table, body
// and row, while rows get table and body. Leading white space is skipped just for this test and
// stays in the result.
std::string WrapTableFragment(std::string_view AHtml)
{
    std::string_view trimmed = AHtml;
    while (!trimmed.empty() && std::string_view(" \t\r\n\f\v").find(trimmed.front()) != std::string_view::npos)
        trimmed.remove_prefix(1);
    if (StartsWithTag(trimmed, {"td", "th"}))
        return "<table><tbody><tr>" + std::string(AHtml) + "</tr></tbody></table>";
    if (StartsWithTag(trimmed, {"tr"}))
        return "<table><tbody>" + std::string(AHtml) + "</tbody></table>";
    if (StartsWithTag(trimmed, {"caption", "colgroup", "thead", "tbody", "tfoot"}))
        return "<table>" + std::string(AHtml) + "</table>";
    return std::string(AHtml);
}

// The rules "([^{}]+)\{([^{}]*)\}" of one style sheet, scanned by hand: a run of
// characters without braces followed by "{", a run without braces and "}". The result
// equals the regular expression's matches, in linear time on any input.
void ForEachCssRule(std::string_view ASheet, const std::function<void(std::string_view, std::string_view)>& AOnRule)
{
    size_t at = 0;
    while (at < ASheet.size()) {
        // A selector needs at least one character, so a brace at the start of a run is passed
        // over; this also skips the closing brace of an @media block.
        if (ASheet[at] == '{' || ASheet[at] == '}') {
            ++at;
            continue;
        }
        size_t selectorEnd = ASheet.find_first_of("{}", at);
        if (selectorEnd == std::string_view::npos)
            return;
        if (ASheet[selectorEnd] == '}') {
            at = selectorEnd + 1;
            continue;
        }
        // For "@media print{.a{color:red}}" the first run after a brace ends at another "{", so
        // the scan restarts behind "print{" and reports ".a" with "color:red".
        size_t declarationsEnd = ASheet.find_first_of("{}", selectorEnd + 1);
        if (declarationsEnd == std::string_view::npos)
            return;
        if (ASheet[declarationsEnd] == '{') {
            at = selectorEnd + 1; // the run after "{" may itself be a selector
            continue;
        }
        AOnRule(ASheet.substr(at, selectorEnd - at), ASheet.substr(selectorEnd + 1, declarationsEnd - selectorEnd - 1));
        at = declarationsEnd + 1;
    }
}

// A digit cannot begin a class name, so the dot in a number such as ".5" is not taken for a class.
bool IsClassStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsClassPart(char c) { return IsClassStart(c) || (c >= '0' && c <= '9') || c == '-'; }

// Maps each lower-case class name to the declarations of the rules that mention it. Combinators,
// element names and pseudo-classes are ignored: ".a .b{color:red}" gives the colour to both a and
// b.
std::map<std::string, std::string> BuildClassTable(std::string_view AContext)
{
    static const TTextPattern styleBlocks("style-blocks", R"re(<style\b[^>]*>(.*?)</style\s*>)re", HtmlOptions);
    std::map<std::string, std::string> table;
    // No block can end after the last closing tag: searching only up to there keeps an
    // unclosed "<style" from making the lazy group scan to the end again and again.
    const std::string lower = Core::AsciiLowerCase(AContext);
    const size_t lastClosing = lower.rfind("</style");
    if (lastClosing == std::string::npos)
        return table;
    const size_t closingEnd = lower.find('>', lastClosing);
    // Lowering ASCII letters keeps the length, so positions found in the lower-case copy are valid
    // in AContext.
    std::string_view searched = AContext.substr(0, closingEnd == std::string::npos ? AContext.size() : closingEnd + 1);
    auto blocks = styleBlocks.TryMatchAll(searched);
    if (!blocks)
        return table;
    for (const auto& block : *blocks) {
        ForEachCssRule(block.Group(searched, 1), [&](std::string_view ASelector, std::string_view ADeclarations) {
            std::string declarations = Core::TrimCopy(ADeclarations);
            if (declarations.empty())
                return;
            for (size_t i = 0; i + 1 < ASelector.size(); ++i) {
                if (ASelector[i] != '.' || !IsClassStart(ASelector[i + 1]))
                    continue;
                size_t end = i + 1;
                while (end < ASelector.size() && IsClassPart(ASelector[end]))
                    ++end;
                std::string name = Core::AsciiLowerCase(ASelector.substr(i + 1, end - i - 1));
                auto [it, added] = table.emplace(name, declarations);
                // Later rules are added behind earlier ones. In a style attribute the last
                // declaration of a property wins, so ".a{color:red}" followed by ".a{color:blue}"
                // ends up blue, as in the sheet.
                if (!added)
                    it->second += ";" + declarations;
                // The loop's own increment then continues right behind the name, so ".a.b" yields
                // both classes.
                i = end - 1;
            }
        });
    }
    return table;
}

// A letter must follow "<", which leaves out closing tags, comments and doctype declarations.
const TTextPattern& OpeningTags()
{
    static const TTextPattern pattern("opening-tags", R"re(<[a-zA-Z][^<>]*>)re", Utf | PCRE2_DOTALL);
    return pattern;
}

// Copies the declarations of a tag's classes into its style attribute, because the style sheet in
// the context does not travel with the fragment. The class attribute stays in place;
// ApplyMsoParagraphSpacing still reads it afterwards.
std::string InlineCssClasses(std::string_view AHtml, std::string_view AContext)
{
    if (AContext.empty())
        return std::string(AHtml);
    const auto table = BuildClassTable(AContext);
    if (table.empty())
        return std::string(AHtml);
    return RewriteMatches(AHtml, OpeningTags(), [&](std::string_view ATag, const TTextMatch&) -> std::optional<std::string> {
        const std::string classes = AttributeOf(ATag, AttributePatterns("class"));
        std::string joined;
        size_t at = 0;
        while (at < classes.size()) {
            size_t end = classes.find_first_of(" \t\n\r", at);
            if (end == std::string::npos)
                end = classes.size();
            if (end > at) {
                // Looked up in lower case, the way BuildClassTable stores the names. Classes
                // without a rule are skipped.
                auto it = table.find(Core::AsciiLowerCase(std::string_view(classes).substr(at, end - at)));
                if (it != table.end())
                    joined += (joined.empty() ? "" : ";") + it->second;
            }
            at = end + 1;
        }
        // Without a known class the tag keeps its exact text.
        if (joined.empty())
            return std::nullopt;
        const std::string style = AttributeOf(ATag, AttributePatterns("style"));
        // The tag's own style goes last so that it still overrides the class rules: with
        // "color:red" from the class and "color:blue" from the tag, the text stays blue.
        if (!style.empty())
            joined += ";" + style;
        return SetAttribute(ATag, "style", AttributePatterns("style"), joined);
    });
}

// Sets the paragraph margins to zero and the line height to 1 in Office content; other content
// passes through unchanged.
std::string ApplyMsoParagraphSpacing(std::string_view AHtml, std::string_view AContext)
{
    static const TTextPattern paragraphs("mso-paragraphs", R"re(<(?:p|div|li)\b[^<>]*>)re", HtmlOptions);
    if (!HasOfficeMarkup(AHtml, AContext))
        return std::string(AHtml);
    return RewriteMatches(AHtml, paragraphs, [](std::string_view ATag, const TTextMatch&) -> std::optional<std::string> {
        size_t at = 1;
        while (at < ATag.size() && std::string_view(" \t\r\n\f\v").find(ATag[at]) != std::string_view::npos)
            ++at;
        size_t end = at;
        while (end < ATag.size() && std::isalnum(static_cast<unsigned char>(ATag[end])))
            ++end;
        const std::string name = Core::AsciiLowerCase(ATag.substr(at, end - at));
        std::string style = AttributeOf(ATag, AttributePatterns("style"));
        // Each p is changed, but a div or li only when its class contains "msonormal" or its style
        // "mso-no-spacing", in any letter case.
        if (name != "p") {
            const bool office = Core::AsciiLowerCase(AttributeOf(ATag, AttributePatterns("class"))).find("msonormal") != std::string::npos
                || Core::AsciiLowerCase(style).find("mso-no-spacing") != std::string::npos;
            if (!office)
                return std::nullopt;
        }
        if (!style.empty() && style.back() != ';')
            style += ';';
        // Appended at the end so that it overrides earlier values: "margin-top:12pt" becomes
        // "margin-top:12pt;margin-top:0;margin-bottom:0;line-height:1". The semicolon added above
        // keeps the last old declaration apart from the first new one.
        style += "margin-top:0;margin-bottom:0;line-height:1";
        return SetAttribute(ATag, "style", AttributePatterns("style"), style);
    });
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Repeatedly removing "<span\b[^>]*>\s*</span\s*>" until nothing changes, done in one
// pass with a stack: an opening span stays removable while only white space and other
// removable openings follow it; a closing span then removes the innermost one together
// with the white space in between. Nested empty spans vanish from the inside out, as
// with the repeated replacement, in time linear in the text.
std::string RemoveEmptyMsoSpans(std::string_view AHtml, std::string_view AContext)
{
    if (!HasOfficeMarkup(AHtml, AContext))
        return std::string(AHtml);
    std::string out;
    out.reserve(AHtml.size());
    // Holds the spans that have had no content so far, the innermost last.
    std::vector<std::pair<size_t, size_t>> open; // output offsets: tag start, after the tag
    size_t at = 0;
    while (at < AHtml.size()) {
        char c = AHtml[at];
        if (c == '<' && StartsWithTag(AHtml.substr(at), {"span"})) {
            size_t close = AHtml.find('>', at);
            // A span tag that is never closed by ">" cannot be judged; the rest of the text is
            // copied as it is.
            if (close == std::string_view::npos) {
                out.append(AHtml.substr(at));
                break;
            }
            size_t start = out.size();
            out.append(AHtml.substr(at, close + 1 - at));
            open.emplace_back(start, out.size());
            at = close + 1;
            continue;
        }
        if (c == '<' && at + 6 < AHtml.size() + 1 && Core::AsciiStartsWithIgnoreCase(AHtml.substr(at), "</span")) {
            size_t end = at + 6;
            while (end < AHtml.size() && IsHtmlSpace(AHtml[end]))
                ++end;
            // Without a ">" here, as in "</spans>", this is no closing span; the code below then
            // treats it as ordinary content.
            if (end < AHtml.size() && AHtml[end] == '>') {
                if (!open.empty()) {
                    // Cutting the output back to the start of the tag drops the tag and the white
                    // space written since. For "<span><span> </span></span>x" the inner pair goes
                    // first, the outer one next, and "x" remains.
                    out.resize(open.back().first);
                    open.pop_back();
                } else {
                    // The matching opening span has content and has left the stack, so its closing
                    // tag must be kept.
                    out.append(AHtml.substr(at, end + 1 - at));
                }
                at = end + 1;
                continue;
            }
        }
        // Any visible character or other tag gives content to all the spans around it, so none of
        // them may be removed any more.
        if (!IsHtmlSpace(c))
            open.clear();
        out += c;
        ++at;
    }
    return out;
}

// Chooses the address that relative picture references are resolved against. A "file:" source URL
// takes precedence over a base element; otherwise the base element's href counts, and the source
// URL is the last resort. An address other than "file:" yields no base directory later on.
std::string ResolvePasteBaseUrl(std::string_view AContext, std::string_view ASourceUrl)
{
    static const TTextPattern baseElement(
        "base-href", R"re(<base\b[^>]*\bhref\s*=\s*)re" + std::string(ValueAlternatives), HtmlOptions);
    std::string base = Core::TrimCopy(ASourceUrl);
    if (Core::AsciiStartsWithIgnoreCase(base, "file:"))
        return base;
    auto match = baseElement.TryMatchFirst(AContext);
    if (match && *match) {
        for (size_t group = 1; group <= 3; ++group)
            if ((*match)->Groups.size() > group && (*match)->Groups[group].IsSet())
                return Domain::DecodeHtmlCharacterReferences(Core::Trim((*match)->Group(AContext, group)));
    }
    return base;
}

// ---- Local files --------------------------------------------------------------------

// Percent-decoding; a malformed escape fails.
bool TryUrlDecode(std::string_view AText, std::string& AOut)
{
    // Cleared first, so AOut must not own the characters AText refers to; callers decode into a
    // separate string. After a failure it holds the part decoded so far.
    AOut.clear();
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '%') {
            // A plus sign stays a plus sign; it is not read as a space as in form data.
            AOut += AText[i];
            continue;
        }
        // Both digits must be present: "%20" gives 2 × 16 + 0 = 32, a space, while "%2" at the end
        // of the text fails.
        if (i + 2 >= AText.size() + 0 || !Core::IsHexDigit(AText[i + 1]) || !Core::IsHexDigit(AText[i + 2]))
            return false;
        AOut += static_cast<char>(Core::HexDigitValue(AText[i + 1]) * 16 + Core::HexDigitValue(AText[i + 2]));
        i += 2;
    }
    return true;
}

// The path of a "file:" URL whose host is empty or "localhost", decoded; nothing for
// any other URL.
std::optional<std::string> FileUrlPath(std::string_view AUrl)
{
    if (!Core::AsciiStartsWithIgnoreCase(AUrl, "file:"))
        return std::nullopt;
    std::string_view rest = AUrl.substr(5);
    // Cut before decoding, so an escaped "%23" remains part of the file name while a bare "#" ends
    // it.
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string_view::npos)
        rest = rest.substr(0, cut);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !Core::AsciiEqualsIgnoreCase(host, "localhost"))
            return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    std::string path;
    if (!TryUrlDecode(rest, path) || path.empty())
        return std::nullopt;
    return path;
}

// The absolute form with "." and ".." resolved and symbolic links of the existing part
// followed, so a prefix test on it says where the file really is.
std::string ResolvedPath(const fs::path& APath)
{
    std::error_code error;
    fs::path absolute = fs::absolute(APath, error);
    // A failure gives an empty path, which IsInside rejects for any folder.
    if (error)
        return {};
    // Unlike fs::canonical this accepts a path whose last parts do not exist, so the position can
    // be checked before the file itself.
    fs::path resolved = fs::weakly_canonical(absolute, error);
    if (error)
        return {};
    return resolved.lexically_normal().string();
}

std::string AsFolder(std::string APath)
{
    if (!APath.empty() && APath.back() != '/')
        APath += '/';
    return APath;
}

// A plain prefix test, so both paths must come from ResolvedPath and AFolder must end in "/":
// without the slash "/home/ab/x" would pass for "/home/a". An empty folder contains nothing, and a
// folder is not inside itself.
bool IsInside(const std::string& APath, const std::string& AFolder)
{
    return !AFolder.empty() && APath.size() > AFolder.size() && APath.compare(0, AFolder.size(), AFolder) == 0;
}

// The folder of a file: base address, resolved, with a trailing "/"; empty otherwise.
std::string BaseDirectory(std::string_view ABaseUrl)
{
    auto path = FileUrlPath(Core::Trim(ABaseUrl));
    if (!path)
        return {};
    fs::path folder = fs::path(*path).parent_path();
    std::string resolved = ResolvedPath(folder);
    return resolved.empty() ? std::string() : AsFolder(resolved);
}

// Errors such as a missing file or a denied access count as false and do not throw.
bool IsRegularFile(const std::string& APath)
{
    std::error_code error;
    return fs::is_regular_file(APath, error);
}

// The one existing file of that name (or of the name without "clip_") directly in the
// signature folder or one of its immediate subfolders.
bool TryFindOutlookSignatureImage(std::string_view AReference, std::string& APath)
{
    std::string text = Core::TrimCopy(AReference);
    if (Core::AsciiStartsWithIgnoreCase(text, "cid:"))
        text.erase(0, 4);
    // A content id may carry a suffix after "@": "cid:image001.png@x" is looked up as
    // "image001.png".
    text = text.substr(0, text.find('@'));
    if (Core::AsciiStartsWithIgnoreCase(text, "file:")) {
        auto path = FileUrlPath(text);
        if (!path)
            return false;
        // FileUrlPath has already decoded this path, so unlike the other branch it is not decoded
        // again.
        text = *path;
    } else {
        std::string decoded;
        if (!TryUrlDecode(text, decoded))
            return false;
        text = decoded;
    }
    // Directories in the reference are dropped; the file is searched for by its name alone.
    const std::string name = fs::path(text).filename().string();
    if (name.empty())
        return false;
    static const std::set<std::string> extensions {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".ico"};
    if (!extensions.count(Core::AsciiLowerCase(fs::path(name).extension().string())))
        return false;
    std::vector<std::string> candidates {name};
    // The length test keeps the shortened name from being empty. "clip_image001.png" is also
    // looked for as "image001.png".
    if (name.size() > 5 && Core::AsciiStartsWithIgnoreCase(name, "clip_"))
        candidates.push_back(name.substr(5));
    const std::string folder = OutlookSignatureFolder();
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error))
        return false;
    std::vector<fs::path> folders {folder};
    // If the folder cannot be opened, the iterator is empty and just the folder itself is
    // searched.
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_directory(error))
            folders.push_back(entry.path());
    // A set of resolved paths, so a file reached twice, for instance through a link, counts once.
    // The test for being inside follows the resolving, which keeps links that lead out of the
    // folder from being accepted.
    std::set<std::string> found;
    for (const auto& candidate : candidates)
        for (const auto& where : folders) {
            std::string path = ResolvedPath(where / candidate);
            if (!path.empty() && IsRegularFile(path) && IsInside(path, folder))
                found.insert(path);
        }
    // Two different files of the same name leave open which one is meant, so neither is used.
    if (found.size() != 1)
        return false;
    // Written only on success and after AReference has been copied, which lets TryEmbedImageSource
    // pass the same string for both.
    APath = *found.begin();
    return true;
}

bool TryResolveSignatureRelativePath(std::string_view ASource, std::string& APath)
{
    const std::string folder = OutlookSignatureFolder();
    if (folder.empty())
        return false;
    std::string decoded;
    // Absolute paths and anything with a colon, such as a URL scheme or a drive letter, are not
    // relative references. A ".." is let through here because the resolved path is checked against
    // the folder below.
    if (!TryUrlDecode(Core::Trim(ASource), decoded) || decoded.empty() || decoded.front() == '/'
        || decoded.find(':') != std::string::npos || decoded.starts_with("//"))
        return false;
    std::string path = ResolvedPath(fs::path(folder) / decoded);
    if (!IsInside(path, folder) || !IsRegularFile(path))
        return false;
    APath = path;
    return true;
}

bool TryReadImageFile(const std::string& APath, std::string& ADataUrl)
{
    std::error_code error;
    const auto size = fs::file_size(APath, error);
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (error || size < 1 || size > MaxPastedImageBytes)
        return false;
    std::ifstream file(APath, std::ios::binary);
    std::string data(size, '\0');
    // Fails as well when the file has become shorter since its size was taken.
    if (!file.read(data.data(), static_cast<std::streamsize>(size)))
        return false;
    return TryBuildImageDataUrl(data, ADataUrl);
}

// Decodes a base64 data URL and builds it anew, so the type comes from the image's own bytes and
// not from what the URL claims. Data without the ";base64" mark is refused.
bool TryReencodeDataUrl(std::string_view ASource, std::string& ADataUrl)
{
    if (ASource.size() > MaxReencodedDataUrlCharacters)
        return false;
    size_t comma = ASource.find(',');
    if (comma == std::string_view::npos
        || Core::AsciiLowerCase(ASource.substr(0, comma)).find(";base64") == std::string::npos)
        return false;
    std::string payload(ASource.substr(comma + 1));
    if (payload.find('%') != std::string::npos) {
        std::string plusKept;
        // Each "+" is escaped as "%2B" and decoded back to "+", so this base64 character survives
        // the percent-decoding.
        for (char c : payload)
            plusKept += c == '+' ? std::string("%2B") : std::string(1, c);
        if (!TryUrlDecode(plusKept, payload))
            return false;
    }
    // Long base64 text is often broken into lines; the white space is taken out before decoding.
    std::string compact;
    for (char c : payload)
        if (!IsHtmlSpace(c))
            compact += c;
    return TryBuildImageDataUrl(Core::Base64Decode(compact), ADataUrl);
}

// Tells which pictures lose their reference when they cannot be embedded: an empty source, "cid:",
// "file:" and paths without a scheme. A tag with an http:, https: or data: address is kept as it
// is.
bool IsLocalImageReference(std::string_view ASource)
{
    std::string_view s = Core::Trim(ASource);
    return s.empty() || Core::AsciiStartsWithIgnoreCase(s, "cid:") || Core::AsciiStartsWithIgnoreCase(s, "file:")
        || s.front() == '/' || (s.find(':') == std::string_view::npos && !s.starts_with("//"));
}

// The local file a reference names, confined to the trusted folder: the base
// directory of a file: base address, else the signature folder.
bool TryLocateLocalImage(const std::string& ASource, std::string_view ABaseUrl, std::string& APath)
{
    const std::string baseDirectory = BaseDirectory(ABaseUrl);
    const std::string trusted = baseDirectory.empty() ? OutlookSignatureFolder() : baseDirectory;
    if (Core::AsciiStartsWithIgnoreCase(ASource, "cid:")) {
        // Without a base directory a content id can only be matched by name in the signature
        // folder; with one, the file is expected directly in that directory, so
        // "cid:image001.png@x" under "/mail/" gives "/mail/image001.png".
        if (baseDirectory.empty())
            return TryFindOutlookSignatureImage(ASource, APath);
        std::string reference = ASource.substr(4);
        reference = reference.substr(0, reference.find('@'));
        std::string decoded;
        if (!TryUrlDecode(reference, decoded))
            return false;
        const std::string name = fs::path(decoded).filename().string();
        if (name.empty() || name == "." || name == "..")
            return false;
        APath = ResolvedPath(fs::path(baseDirectory) / name);
        return IsInside(APath, baseDirectory);
    }
    if (Core::AsciiStartsWithIgnoreCase(ASource, "file:")) {
        auto path = FileUrlPath(ASource);
        if (!path)
            return false;
        // The path is resolved before the test, so ".." parts and links cannot make a place
        // outside look like one inside.
        APath = ResolvedPath(*path);
        return IsInside(APath, trusted);
    }
    // ASource must not be empty here; TryEmbedImageSource has ruled that out.
    if (ASource.front() == '/') {
        APath = ResolvedPath(ASource);
        return IsInside(APath, trusted);
    }
    if (baseDirectory.empty())
        return TryResolveSignatureRelativePath(ASource, APath);
    std::string relative = ASource.substr(0, ASource.find_first_of("?#"));
    std::string decoded;
    if (!TryUrlDecode(relative, decoded) || decoded.empty())
        return false;
    // If the decoded text begins with "/", fs::path's operator/ drops the base directory, so the
    // test must be made on the joined and resolved path. The file need not exist yet; the caller
    // checks that.
    APath = ResolvedPath(fs::path(baseDirectory) / decoded);
    return IsInside(APath, baseDirectory);
}

// Gives a data URL for an embedded or local picture; ADataUrl is empty whenever the result is
// false.
bool TryEmbedImageSource(std::string_view ASource, std::string_view ABaseUrl, std::string& ADataUrl)
{
    ADataUrl.clear();
    const std::string source = Domain::DecodeHtmlCharacterReferences(Core::Trim(ASource));
    if (source.empty())
        return false;
    if (Core::AsciiStartsWithIgnoreCase(source, "data:image/"))
        return TryReencodeDataUrl(source, ADataUrl);
    // Web pictures are not downloaded; false leaves their tag unchanged, because
    // IsLocalImageReference does not count them either.
    if (Core::AsciiStartsWithIgnoreCase(source, "http:") || Core::AsciiStartsWithIgnoreCase(source, "https:"))
        return false;
    std::string path;
    if (!TryLocateLocalImage(source, ABaseUrl, path))
        return false;
    // A path that names no file gets a second chance: its file name is searched for in the
    // signature folder.
    if (!IsRegularFile(path) && !TryFindOutlookSignatureImage(path, path))
        return false;
    if (!TryReadImageFile(path, ADataUrl)) {
        ADataUrl.clear();
        return false;
    }
    return true;
}

std::string EmbedPastedImages(std::string_view AHtml, std::string_view ABaseUrl, std::string_view AFallbackImage)
{
    static const TTextPattern images("img-tags", R"re(<img\b[^<>]*>)re", HtmlOptions);
    std::string fallback;
    // The fallback goes through the same check as any other source; one that is no usable image
    // counts as absent.
    if (!AFallbackImage.empty() && !TryEmbedImageSource(AFallbackImage, {}, fallback))
        fallback.clear();
    auto matches = images.TryMatchAll(AHtml);
    if (!matches)
        return std::string(AHtml);
    // Decided from the last tag to the first (the fallback goes to the last local image
    // that cannot be resolved), then written in document order.
    std::vector<std::optional<std::string>> replacements(matches->size());
    // Without a fallback it counts as already used, so the loop needs no separate case for that.
    bool fallbackUsed = fallback.empty();
    for (size_t i = matches->size(); i-- > 0;) {
        const auto whole = (*matches)[i].Groups[0];
        std::string_view tag = AHtml.substr(whole.Begin, whole.End - whole.Begin);
        const std::string source = AttributeOf(tag, AttributePatterns("src"));
        std::string dataUrl;
        if (TryEmbedImageSource(source, ABaseUrl, dataUrl)) {
            replacements[i] = SetAttribute(tag, "src", AttributePatterns("src"), dataUrl);
        } else if (IsLocalImageReference(source)) {
            if (!fallbackUsed) {
                replacements[i] = SetAttribute(tag, "src", AttributePatterns("src"), fallback);
                fallbackUsed = true;
            } else {
                // An empty replacement removes the tag. With three unresolvable local pictures and
                // a fallback, the third receives the fallback and the first two disappear.
                replacements[i] = std::string();
            }
        }
    }
    std::string out;
    size_t copied = 0;
    for (size_t i = 0; i < matches->size(); ++i) {
        if (!replacements[i])
            continue;
        const auto whole = (*matches)[i].Groups[0];
        out.append(AHtml.substr(copied, whole.Begin - copied));
        out += *replacements[i];
        copied = whole.End;
    }
    out.append(AHtml.substr(copied));
    return out;
}

}

// Read from the environment on each call. Without APPDATA it is empty, and then the searches in
// the signature folder find nothing. The trailing "/" is what IsInside needs.
std::string OutlookSignatureFolder()
{
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr || *appData == '\0')
        return {};
    std::string resolved = ResolvedPath(fs::path(appData) / "Microsoft" / "Signatures");
    return resolved.empty() ? std::string() : AsFolder(resolved);
}

// Goes by the leading bytes alone, so a file name or declared type has no influence; unknown data
// gives an empty string.
std::string DetectImageMimeType(std::string_view AData)
{
    auto startsWith = [&](std::string_view ABytes, size_t AOffset = 0) {
        // The size is tested first because substr throws when the offset lies beyond the end.
        return AData.size() >= AOffset + ABytes.size() && AData.substr(AOffset, ABytes.size()) == ABytes;
    };
    using namespace std::string_view_literals;
    if (startsWith("\x89PNG\r\n\x1A\n"sv))
        return "image/png";
    if (startsWith("\xFF\xD8\xFF"sv))
        return "image/jpeg";
    if (AData.size() >= 6 && startsWith("GIF8"sv) && (AData[4] == '7' || AData[4] == '9') && AData[5] == 'a')
        return "image/gif";
    if (startsWith("BM"sv))
        return "image/bmp";
    // In a RIFF file the four bytes after the signature hold a length, so the format name is
    // compared at offset 8.
    if (startsWith("RIFF"sv) && startsWith("WEBP"sv, 8))
        return "image/webp";
    // The sv suffix keeps the zero bytes. As a plain C string this signature would end at its
    // first byte, have length 0 and match any data.
    if (startsWith("\x00\x00\x01\x00"sv))
        return "image/x-icon";
    return {};
}

bool TryBuildImageDataUrl(std::string_view AData, std::string& ADataUrl)
{
    ADataUrl.clear();
    // The limit applies to the raw bytes; base64 makes the URL longer by about a third, 4
    // characters for 3 bytes.
    if (AData.empty() || AData.size() > MaxPastedImageBytes)
        return false;
    const std::string type = DetectImageMimeType(AData);
    if (type.empty())
        return false;
    ADataUrl = "data:" + type + ";base64," + Core::Base64Encode(AData);
    return true;
}

// Expects the text of a single tag, since the first match anywhere in ATag is taken.
std::string GetHtmlAttribute(std::string_view ATag, std::string_view AName)
{
    return AttributeOf(ATag, AttributePatterns(AName));
}

std::string SetHtmlAttribute(std::string_view ATag, std::string_view AName, std::string_view AValue)
{
    return SetAttribute(ATag, AName, AttributePatterns(AName), AValue);
}

std::string NormalizePastedHtml(
    std::string_view AHtml, std::string_view AContextHtml, std::string_view ASourceUrl, std::string_view AFallbackImage)
{
    std::string html = CollapseMsoLineBreakMarks(AHtml);
    // An ampersand that was escaped twice would show "&nbsp;" as visible text; all three spellings
    // become one real non-breaking space.
    for (std::string_view escaped : {"&amp;nbsp;", "&#38;nbsp;", "&#x26;nbsp;"})
        html = Core::AsciiReplaceAllIgnoreCase(html, escaped, "&nbsp;");
    html = WrapTableFragment(html);
    // Must precede the paragraph spacing: class margins are then already in the style attribute,
    // and the spacing appended after them overrides them.
    html = InlineCssClasses(html, AContextHtml);
    html = ApplyMsoParagraphSpacing(html, AContextHtml);
    html = RemoveEmptyMsoSpans(html, AContextHtml);
    const std::string baseUrl = ResolvePasteBaseUrl(AContextHtml, ASourceUrl);
    // Done last so that the passes above need not search the newly embedded pictures, whose base64
    // letters could by chance spell "mso".
    return EmbedPastedImages(html, baseUrl, AFallbackImage);
}

}
