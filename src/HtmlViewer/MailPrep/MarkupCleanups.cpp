#include "HtmlViewer/MailPrep/MarkupCleanups.h"

#include <unordered_map>
#include <vector>

#include "Core/HtmlReferences.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::CountScanWork;

// White space as the expressions' \s sees it (no Unicode classes).
bool IsRegExSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool IsBlankText(std::string_view AText)
{
    for (char c : AText)
        if (!IsRegExSpace(c))
            return false;
    return true;
}

// AHtml = CachedRegExReplace(AHtml, ...) without copying a mail that has no match
// (most passes match nothing, and a long newsletter is megabytes).
void ReplaceIn(std::string& AHtml, std::string_view APattern, std::string_view AReplacement)
{
    CachedRegExReplaceIn(AHtml, APattern, AReplacement);
}

std::string JoinTokens(const std::vector<TMarkupToken>& ATokens, const std::vector<bool>* ADropped = nullptr)
{
    size_t size = 0;
    for (const auto& token : ATokens)
        size += token.Text.size();
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < ATokens.size(); ++i)
        if (!ADropped || !(*ADropped)[i])
            out += ATokens[i].Text;
    return out;
}

bool IsTablePartName(std::string_view AName)
{
    return AName == "td" || AName == "th" || AName == "tr" || AName == "tbody" || AName == "thead"
        || AName == "tfoot" || AName == "table";
}

std::string AddCenterAlignById(std::string_view AHtml, std::string_view ATag, std::initializer_list<std::string_view> AIds)
{
    // A tag is only changed when its id is one of AIds as written (attribute values are
    // compared undecoded), so a text that holds none of them stays as it is.
    bool named = false;
    for (auto wanted : AIds)
        named = named || Velmora::Core::AsciiFindIgnoreCase(AHtml, wanted) != std::string_view::npos;
    if (!named)
        return std::string(AHtml);
    std::string pattern = "(?is)<";
    pattern += ATag; // the callers pass plain tag names, which need no escaping
    pattern += "\\b[^>]*>";
    const auto matches = CachedRegExMatches(AHtml, pattern);
    if (matches.empty())
        return std::string(AHtml);
    std::string out;
    out.reserve(AHtml.size() + matches.size() * 16);
    size_t copied = 0;
    std::string name;
    TTagAttributes attributes;
    bool selfClosing = false;
    for (const auto& match : matches) {
        const size_t start = match.Index - 1;
        out.append(AHtml.substr(copied, start - copied));
        copied = start + match.Length;
        bool centre = false;
        if (ParseStartTag(match.Value, name, attributes, selfClosing) && AsciiEqualsIgnoreCase(name, ATag)
            && IndexOfAttribute(attributes, "align") < 0) {
            const int id = IndexOfAttribute(attributes, "id");
            if (id >= 0)
                for (auto wanted : AIds)
                    if (AsciiEqualsIgnoreCase(attributes[static_cast<size_t>(id)].second, wanted))
                        centre = true;
        }
        if (!centre) {
            out += match.Value;
            continue;
        }
        const size_t insertAt = match.Value.ends_with("/>") ? match.Value.size() - 2 : match.Value.size() - 1;
        out.append(match.Value, 0, insertAt);
        out += " align=\"center\"";
        out.append(match.Value, insertAt);
    }
    out.append(AHtml.substr(copied));
    return out;
}

// Attribute names whose values are followed as addresses.
bool IsUrlAttribute(std::string_view AName)
{
    static const std::string_view names[] = { "href", "src", "action", "formaction", "background", "lowsrc",
        "dynsrc", "poster", "cite", "longdesc", "data", "codebase", "xlink:href", "srcset", "ping", "manifest" };
    for (auto name : names)
        if (AName == name)
            return true;
    return false;
}

// The value as a browser would compare its scheme: references decoded, characters
// of codes up to 32 and backslash escapes removed, lower case.
std::string CanonicalValue(std::string_view AValue)
{
    const std::string decoded = Velmora::Core::DecodeHtmlReferences(AValue, Velmora::Core::hrcAttribute);
    std::string result;
    result.reserve(decoded.size());
    for (char c : decoded)
        if (static_cast<unsigned char>(c) > 32 && c != '\\')
            result += Velmora::Core::AsciiToLower(c);
    return result;
}

bool HasScriptScheme(std::string_view ACanonical)
{
    return ACanonical.starts_with("javascript:") || ACanonical.starts_with("vbscript:")
        || ACanonical.starts_with("data:text/html") || ACanonical.starts_with("livescript:");
}

// HasScriptScheme(CanonicalValue(AValue)), reading only as much of the value as the
// longest scheme needs when it holds no character reference.
bool HasScriptSchemeValue(std::string_view AValue)
{
    if (AValue.find('&') != std::string_view::npos)
        return HasScriptScheme(CanonicalValue(AValue));
    char prefix[16];
    size_t length = 0;
    for (size_t i = 0; i < AValue.size() && length < sizeof prefix; ++i)
        if (static_cast<unsigned char>(AValue[i]) > 32 && AValue[i] != '\\')
            prefix[length++] = Velmora::Core::AsciiToLower(AValue[i]);
    return HasScriptScheme(std::string_view(prefix, length));
}

bool StyleRunsCode(std::string_view ACanonical)
{
    return ACanonical.find("javascript:") != std::string_view::npos
        || ACanonical.find("vbscript:") != std::string_view::npos
        || ACanonical.find("data:text/html") != std::string_view::npos
        || ACanonical.find("expression(") != std::string_view::npos
        || ACanonical.find("-moz-binding") != std::string_view::npos
        || ACanonical.find("behavior:") != std::string_view::npos;
}

// StyleRunsCode(CanonicalValue(AValue)); a value without character references is
// brought to its canonical form in place, without a decoded copy.
bool StyleValueRunsCode(std::string_view AValue)
{
    if (AValue.find('&') != std::string_view::npos)
        return StyleRunsCode(CanonicalValue(AValue));
    std::string canonical(AValue.size(), '\0');
    size_t length = 0;
    for (char c : AValue)
        if (static_cast<unsigned char>(c) > 32 && c != '\\')
            canonical[length++] = Velmora::Core::AsciiToLower(c);
    canonical.resize(length);
    return StyleRunsCode(canonical);
}

// Appends a start tag without its event handlers and script URLs; every other byte
// of the tag stays as it was.
void AppendCleanStartTag(std::string& out, std::string_view ATag)
{
    const size_t n = ATag.size();
    size_t i = 1;
    while (i < n && IsRegExSpace(ATag[i]))
        ++i;
    while (i < n && !IsRegExSpace(ATag[i]) && ATag[i] != '/' && ATag[i] != '>')
        ++i;
    out.append(ATag.substr(0, i));
    while (i < n) {
        const size_t attributeStart = i;
        while (i < n && (IsRegExSpace(ATag[i]) || ATag[i] == '/'))
            ++i;
        if (i >= n || ATag[i] == '>') {
            out.append(ATag.substr(attributeStart));
            break;
        }
        const size_t nameStart = i;
        while (i < n && !IsRegExSpace(ATag[i]) && ATag[i] != '/' && ATag[i] != '=' && ATag[i] != '>')
            ++i;
        const std::string name = AsciiLowerCase(ATag.substr(nameStart, i - nameStart));
        size_t j = i;
        while (j < n && IsRegExSpace(ATag[j]))
            ++j;
        std::string_view value;
        if (j < n && ATag[j] == '=') {
            ++j;
            while (j < n && IsRegExSpace(ATag[j]))
                ++j;
            if (j < n && (ATag[j] == '"' || ATag[j] == '\'')) {
                const char quote = ATag[j++];
                const size_t valueStart = j;
                while (j < n && ATag[j] != quote)
                    ++j;
                if (j >= n) {
                    // The quote is still open at the tag's end: a browser reads the
                    // tag on past this ">", so the text after it would become
                    // attributes. The tag is closed here without the open attribute,
                    // and that text stays text.
                    out += '>';
                    return;
                }
                value = ATag.substr(valueStart, j - valueStart);
                ++j;
            } else {
                const size_t valueStart = j;
                while (j < n && !IsRegExSpace(ATag[j]) && ATag[j] != '>')
                    ++j;
                value = ATag.substr(valueStart, j - valueStart);
            }
            i = j;
        }
        if (i == nameStart) { // a lone "=" or similar: keep the byte and go on
            out += ATag[i++];
            continue;
        }
        bool drop = name.starts_with("on") || name == "formaction";
        if (!drop && IsUrlAttribute(name))
            drop = HasScriptSchemeValue(value);
        if (!drop && name == "style")
            drop = StyleValueRunsCode(value);
        if (!drop)
            out.append(ATag.substr(attributeStart, i - attributeStart));
    }
}

bool IsEmbeddingName(std::string_view AName)
{
    return AName == "iframe" || AName == "frame" || AName == "frameset" || AName == "object" || AName == "embed"
        || AName == "applet" || AName == "base";
}

bool IsPreformattedName(std::string_view AName)
{
    return AName == "pre" || AName == "textarea" || AName == "listing" || AName == "xmp" || AName == "plaintext";
}

bool StylePreservesWhiteSpace(std::string_view AStyle)
{
    // No letter of "white" has a case partner outside ASCII, so a style without it
    // cannot match, and most styles are answered without the expression.
    return !AStyle.empty() && Velmora::Core::AsciiFindIgnoreCase(AStyle, "white") != std::string_view::npos
        && CachedRegExIsMatch(AStyle, "(?i)white-space\\s*:\\s*(?:pre|break-spaces)");
}

// ParseStartTag's reading of a start tag, keeping only the name and the value of the
// style attribute (empty when the tag has none, or an empty one), so that the white-space
// walk builds no attribute list per tag.
bool ReadStartTagStyle(std::string_view AToken, std::string& AName, std::string_view& AStyle, bool& ASelfClosing)
{
    AStyle = {};
    return ScanStartTag(AToken, AName, ASelfClosing, [&](std::string_view AAttribute, std::string_view AValue) {
        // The last style attribute decides; an empty one removes an earlier one.
        if (AsciiEqualsIgnoreCase(AAttribute, "style"))
            AStyle = AValue;
    });
}

// Appends AText with every run of two or more white-space characters as one space.
void AppendCollapsedRuns(std::string& AOut, std::string_view AText)
{
    const size_t n = AText.size();
    size_t i = 0;
    while (i < n) {
        const size_t start = i;
        while (i < n && !IsRegExSpace(AText[i]))
            ++i;
        AOut.append(AText.data() + start, i - start);
        if (i >= n)
            break;
        size_t end = i;
        while (end < n && IsRegExSpace(AText[end]))
            ++end;
        AOut += end - i >= 2 ? ' ' : AText[i];
        i = end;
    }
}

}

// The passes that are regular-expression replacements alone, in place: the repair
// runs them one after the other on the same text.
namespace {

void RepairQuotedTagNamesIn(std::string& AHtml)
{
    ReplaceIn(AHtml, "(?is)<(/?)([a-z][a-z0-9:-]*)[\"']+(?=[\\s/>])", "<$1span");
}

void StripStyleTypeAttributesIn(std::string& AHtml)
{
    ReplaceIn(AHtml,
        "(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s+id\\s*=\\s*[\"'][^\"']*[\"']\\s*>", "$1");
    ReplaceIn(AHtml, "(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s*>", "$1");
}

void StripOfficeHtmlMarkupIn(std::string& AHtml);
void StripDocumentWrapperTagsIn(std::string& AHtml, bool AGenericProfile);
void RemoveEmptyContainerWrappersIn(std::string& AHtml);
void RemoveTrackingImagesIn(std::string& AHtml);
void RepairStrayAnchorClosesIn(std::string& AHtml);
void FixZeroLineHeightIn(std::string& AHtml);
void RemoveImageMapsIn(std::string& AHtml);
void RemoveStrayCellCloseInRowIn(std::string& AHtml);

}

namespace {

// A copy of AHtml rewritten in place by ARewrite: the text-returning form of the passes.
template <typename F>
std::string Rewritten(std::string_view AHtml, F ARewrite)
{
    std::string html(AHtml);
    ARewrite(html);
    return html;
}

}

std::string RepairQuotedTagNames(std::string_view AHtml) { return Rewritten(AHtml, RepairQuotedTagNamesIn); }

std::string StripStyleTypeAttributes(std::string_view AHtml) { return Rewritten(AHtml, StripStyleTypeAttributesIn); }

std::string StripOfficeHtmlMarkup(std::string_view AHtml) { return Rewritten(AHtml, StripOfficeHtmlMarkupIn); }

namespace {

void StripOfficeHtmlMarkupIn(std::string& AHtml)
{
    static const std::pair<std::string_view, std::string_view> steps[] = {
        { "(?is)<\\?xml\\b.*?\\?>", " " },
        { "(?is)<\\?xml:namespace\\b.*?\\?>", " " },
        { "(?is)<xml\\b[^>]*>.*?</xml>", " " },
        { "(?is)<script\\b[^>]*>.*?</script>", " " },
        { "(?is)<noscript\\b[^>]*>.*?</noscript>", " " },
        { "(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", "$1" },
        { "(?is)<!\\[if\\b.*?<!\\[endif\\]>", " " },
        { "(?is)<!--\\[if\\b.*?<!\\[endif\\]-->", " " },
        { "(?is)<!--(?!\\[if).*?-->", " " },
        { "(?is)<o:p\\b[^>]*>(.*?)</o:p>", "$1" },
        { "(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>", " " },
        { "(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>", " " },
        { "(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']", "" },
    };
    for (const auto& [pattern, replacement] : steps)
        ReplaceIn(AHtml, pattern, replacement);
}

}

std::string UnwrapTableOnlySpans(std::string_view AHtml)
{
    struct TSpan {
        size_t Start = 0;          // token index of the span start tag
        size_t FirstTable = 0;     // token index of its first table
        int TableDepth = 0;
        bool OnlyTables = true;
        bool SawTable = false;
    };
    auto tokens = TokenizeMarkup(AHtml);
    std::vector<bool> dropped(tokens.size(), false);
    std::vector<TSpan> spans;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        const std::string name = token.IsTag ? ExtractTagName(token.Text) : std::string();
        const bool end = token.IsTag && IsEndTagToken(token.Text);
        if (token.IsTag && name == "span" && !end && !IsSelfClosingToken(token.Text)) {
            spans.push_back({ i, 0, 0, true, false });
            continue;
        }
        if (spans.empty())
            continue;
        TSpan& span = spans.back();
        if (token.IsTag && name == "span" && end) {
            if (span.TableDepth == 0 && span.OnlyTables && span.SawTable) {
                for (size_t d = span.Start; d < span.FirstTable; ++d)
                    dropped[d] = true;
                dropped[i] = true;
            }
            spans.pop_back();
            if (!spans.empty() && spans.back().TableDepth == 0)
                spans.back().OnlyTables = false;
            continue;
        }
        if (token.IsTag && name == "table") {
            if (!end) {
                if (span.TableDepth == 0 && !span.SawTable) {
                    span.SawTable = true;
                    span.FirstTable = i;
                }
                ++span.TableDepth;
            } else if (span.TableDepth > 0) {
                --span.TableDepth;
            } else {
                span.OnlyTables = false;
            }
            continue;
        }
        if (span.TableDepth == 0 && !(!token.IsTag && IsBlankText(token.Text)))
            span.OnlyTables = false;
    }
    CountScanWork(tokens.size());
    return JoinTokens(tokens, &dropped);
}

namespace {

void StripDocumentWrapperTagsIn(std::string& AHtml, bool AGenericProfile)
{
    static const std::string_view common[] = {
        "(?is)<!DOCTYPE\\b[^>]*>",
        "(?is)</?(?:html|body)\\b[^>]*>",
        "(?is)<head\\b[^>]*>.*?</head>",
        "(?is)<title\\b[^>]*>.*?</title>",
        "(?is)<meta\\b[^>]*>",
        "(?is)<link\\b[^>]*>",
        "(?is)<base\\b[^>]*>",
    };
    static const std::string_view forms[] = {
        "(?is)<form\\b[^>]*>",
        "(?is)</form>",
        "(?is)<(?:input|button|textarea|select|optgroup|option)\\b[^>]*>",
        "(?is)</(?:button|textarea|select|optgroup|option)>",
    };
    for (auto pattern : common)
        ReplaceIn(AHtml, pattern, " ");
    if (!AGenericProfile)
        for (auto pattern : forms)
            ReplaceIn(AHtml, pattern, " ");
    ReplaceIn(AHtml, "(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>", " ");
}

void RemoveEmptyContainerWrappersIn(std::string& AHtml)
{
    ReplaceIn(AHtml,
        "(?is)<div\\b[^>]*class\\s*=\\s*[\"'](?:header|body|footer)-container-wrapper[\"'][^>]*>\\s*</div>", "");
}

void RemoveTrackingImagesIn(std::string& AHtml)
{
    ReplaceIn(AHtml,
        "(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
        "(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
        "(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>",
        " ");
    ReplaceIn(AHtml,
        "(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|opacity\\s*:\\s*0|display\\s*:\\s*none)"
        "[^\"']*[\"'][^>]*>",
        " ");
}

void RepairStrayAnchorClosesIn(std::string& AHtml)
{
    ReplaceIn(AHtml, "(?is)(<(?:div|table|center|section|article)\\b[^>]*>)\\s*</a>(\\s*<a\\b)", "$1$2");
    ReplaceIn(AHtml, "(?is)(</(?:table|div|center|section|article)>\\s*)</a>(\\s*(?:<span\\b|</body>|$))", "$1$2");
    ReplaceIn(AHtml, "(?is)(Unsub)\\s*</a>\\s*<a\\b", "$1 <a");
}

}

std::string StripDocumentWrappers(std::string_view AHtml, bool AGenericProfile)
{
    std::string html(AHtml);
    StripDocumentWrapperTagsIn(html, AGenericProfile);
    return UnwrapTableOnlySpans(html);
}

std::string RemoveEmptyContainerWrappers(std::string_view AHtml) { return Rewritten(AHtml, RemoveEmptyContainerWrappersIn); }

std::string RemoveTrackingImages(std::string_view AHtml) { return Rewritten(AHtml, RemoveTrackingImagesIn); }

std::string RepairStrayAnchorCloses(std::string_view AHtml) { return Rewritten(AHtml, RepairStrayAnchorClosesIn); }

std::string ExtendAnchorOverFollowingTable(std::string_view AHtml)
{
    const auto tokens = TokenizeMarkup(AHtml);
    std::vector<std::string> stack;
    int openAnchors = 0;
    bool deferred = false;
    int depth = 0;
    std::string out;
    out.reserve(AHtml.size());
    auto truncate = [&](size_t ASize) {
        while (stack.size() > ASize) {
            if (stack.back() == "a")
                --openAnchors;
            stack.pop_back();
        }
    };
    auto innermost = [&](std::string_view AName) -> int {
        if (AName == "a" && openAnchors == 0)
            return -1;
        for (int i = static_cast<int>(stack.size()) - 1; i >= 0; --i)
            if (stack[static_cast<size_t>(i)] == AName) {
                CountScanWork(stack.size() - static_cast<size_t>(i));
                return i;
            }
        CountScanWork(stack.size());
        return -1;
    };
    // Only end tags of table parts, then a table start, follow token AIndex.
    auto tableFollows = [&](size_t AIndex) {
        bool sawEnd = false;
        for (size_t j = AIndex + 1; j < tokens.size(); ++j) {
            CountScanWork(1);
            const auto& token = tokens[j];
            if (!token.IsTag) {
                if (IsBlankText(token.Text))
                    continue;
                return false;
            }
            const std::string name = ExtractTagName(token.Text);
            if (name.empty())
                continue;
            if (IsEndTagToken(token.Text)) {
                if (!IsTablePartName(name))
                    return false;
                sawEnd = true;
                continue;
            }
            return sawEnd && name == "table";
        }
        return false;
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        const std::string name = token.IsTag ? ExtractTagName(token.Text) : std::string();
        if (!token.IsTag || name.empty()) {
            out += token.Text;
            continue;
        }
        if (!IsEndTagToken(token.Text)) {
            out += token.Text;
            if (!IsSelfClosingToken(token.Text) && !IsVoidRepairTag(name) && name[0] != '!' && name[0] != '?') {
                stack.push_back(name);
                if (name == "a")
                    ++openAnchors;
            }
            if (deferred && name == "table")
                ++depth;
            continue;
        }
        if (name == "a" && !deferred) {
            const int a = innermost("a");
            if (a >= 0) {
                bool cell = false;
                bool table = false;
                for (int k = 0; k < a; ++k) {
                    const auto& below = stack[static_cast<size_t>(k)];
                    cell = cell || below == "td" || below == "th";
                    table = table || below == "table" || below == "tbody" || below == "thead" || below == "tfoot"
                        || below == "tr";
                }
                CountScanWork(static_cast<uint64_t>(a));
                if (cell && table && tableFollows(i)) {
                    deferred = true;
                    continue;
                }
            }
        }
        out += token.Text;
        const int k = innermost(name);
        if (k >= 0) {
            const int a = deferred ? innermost("a") : -1;
            if (deferred && IsTablePartName(name) && a > k) {
                truncate(static_cast<size_t>(k));
                stack.push_back("a");
                ++openAnchors;
            } else {
                truncate(static_cast<size_t>(k));
            }
        }
        if (deferred && name == "table" && depth >= 1) {
            --depth;
            if (depth == 0) {
                out += "</a>";
                const int a = innermost("a");
                if (a >= 0)
                    truncate(static_cast<size_t>(a));
                deferred = false;
                depth = 0;
            }
        }
    }
    if (deferred && openAnchors > 0)
        out += "</a>";
    return out;
}

namespace {

void FixZeroLineHeightIn(std::string& AHtml)
{
    ReplaceIn(AHtml, "(?is)(<p\\b[^>]*style\\s*=\\s*[\"'][^\"']*?)line-height\\s*:\\s*0(?:px|pt|em|%)?\\s*;?",
        "$1line-height:1.25em;");
}

void RemoveImageMapsIn(std::string& AHtml)
{
    ReplaceIn(AHtml, "(?is)\\susemap\\s*=\\s*[\"']#[^\"']*[\"']", "");
    ReplaceIn(AHtml, "(?is)<map\\b[^>]*>.*?</map>", " ");
    ReplaceIn(AHtml, "(?is)<area\\b[^>]*>", " ");
}

void RemoveStrayCellCloseInRowIn(std::string& AHtml)
{
    ReplaceIn(AHtml, "(?is)<tr\\b([^>]*)>\\s*</td>\\s*</tr>", "<tr$1></tr>");
}

}

std::string FixZeroLineHeight(std::string_view AHtml) { return Rewritten(AHtml, FixZeroLineHeightIn); }

std::string RemoveImageMaps(std::string_view AHtml) { return Rewritten(AHtml, RemoveImageMapsIn); }

std::string CenterTemplateTables(std::string_view AHtml)
{
    const std::string html = AddCenterAlignById(AHtml, "table", { "templateTable", "contentTableInner", "contentTableOuter" });
    return AddCenterAlignById(html, "td", { "contentCell" });
}

std::string RemoveStrayCellCloseInRow(std::string_view AHtml) { return Rewritten(AHtml, RemoveStrayCellCloseInRowIn); }

std::string WrapStrayTableBodyContent(std::string_view AHtml)
{
    enum TPhase { phRows, phInRow, phStray, phOther };
    struct TBody {
        TPhase Phase = phRows;
        int RowDepth = 0;
        size_t StrayStart = 0;
    };
    auto tokens = TokenizeMarkup(AHtml);
    std::vector<TBody> bodies;
    for (size_t i = 0; i < tokens.size(); ++i) {
        auto& token = tokens[i];
        const std::string name = token.IsTag ? ExtractTagName(token.Text) : std::string();
        const bool end = token.IsTag && IsEndTagToken(token.Text);
        if (token.IsTag && name == "tbody" && !end) {
            if (!bodies.empty() && bodies.back().Phase == phRows)
                bodies.back().Phase = phOther;
            if (!IsSelfClosingToken(token.Text))
                bodies.push_back({});
            continue;
        }
        if (bodies.empty())
            continue;
        TBody& body = bodies.back();
        if (token.IsTag && end && name == "tbody") {
            if (body.Phase == phStray && i > body.StrayStart) {
                tokens[body.StrayStart].Text.insert(0, "<tr><td>");
                auto& last = tokens[i - 1];
                size_t keep = last.Text.size();
                if (!last.IsTag)
                    while (keep > 0 && IsRegExSpace(last.Text[keep - 1]))
                        --keep;
                last.Text.insert(keep, "</td></tr>");
            }
            bodies.pop_back();
            continue;
        }
        if (token.IsTag && end && name == "table" && body.Phase != phInRow) {
            bodies.pop_back(); // the table ended without closing its body
            continue;
        }
        switch (body.Phase) {
        case phRows:
            if (!token.IsTag) {
                if (!IsBlankText(token.Text))
                    body.Phase = phOther;
            } else if (name == "tr" && !end) {
                body.Phase = phInRow;
                body.RowDepth = 1;
            } else if (!end
                && (name == "a" || name == "img" || name == "div" || name == "center" || name == "section"
                    || name == "article" || name == "map")) {
                body.Phase = phStray;
                body.StrayStart = i;
            } else {
                body.Phase = phOther;
            }
            break;
        case phInRow:
            if (token.IsTag && name == "tr")
                body.RowDepth += end ? -1 : 1;
            if (body.RowDepth == 0)
                body.Phase = phRows;
            break;
        case phStray:
        case phOther:
            break;
        }
    }
    CountScanWork(tokens.size());
    return JoinTokens(tokens);
}

namespace {

// Whether some start tag of AHtml may keep its white space: a tag token starts with "<"
// and its name, so a preformatted element needs "<" and its name in the text, and a
// style that keeps white space needs "white" (see StylePreservesWhiteSpace).
bool MayPreserveWhiteSpace(std::string_view AHtml)
{
    if (Velmora::Core::AsciiFindIgnoreCase(AHtml, "white") != std::string_view::npos)
        return true;
    static constexpr std::string_view Names[] = { "pre", "textarea", "listing", "xmp", "plaintext" };
    for (size_t at = AHtml.find('<'); at != std::string_view::npos; at = AHtml.find('<', at + 1)) {
        const std::string_view rest = AHtml.substr(at + 1);
        if (rest.empty())
            break;
        const char first = Velmora::Core::AsciiToLower(rest.front());
        if (first != 'p' && first != 't' && first != 'l' && first != 'x')
            continue;
        for (std::string_view name : Names)
            if (rest.size() >= name.size() && AsciiEqualsIgnoreCase(rest.substr(0, name.size()), name))
                return true;
    }
    return false;
}

}

std::string CollapseWhiteSpaceOutsidePre(std::string_view AHtml)
{
    // Without any element that keeps its white space, every token is collapsed and no
    // tag needs reading.
    if (!MayPreserveWhiteSpace(AHtml)) {
        std::string out;
        out.reserve(AHtml.size());
        ForEachMarkupToken(AHtml, [&](bool, std::string_view AText) { AppendCollapsedRuns(out, AText); });
        return out;
    }
    struct TOpen {
        std::string Name;
        bool Preserve = false;
    };
    std::vector<TOpen> open;
    std::unordered_map<std::string, int> openByName;
    std::string out;
    out.reserve(AHtml.size());
    std::string name;
    std::string_view style;
    bool selfClosing = false;
    ForEachMarkupToken(AHtml, [&](bool AIsTag, std::string_view AText) {
        const bool preserve = !open.empty() && open.back().Preserve;
        if (preserve)
            out += AText;
        else
            AppendCollapsedRuns(out, AText);
        if (!AIsTag)
            return;
        if (IsEndTagToken(AText)) {
            const std::string endName = ExtractTagName(AText);
            auto found = openByName.find(endName);
            if (found == openByName.end())
                return;
            while (!open.empty()) {
                const bool last = open.back().Name == endName;
                auto count = openByName.find(open.back().Name);
                if (--count->second == 0)
                    openByName.erase(count);
                open.pop_back();
                CountScanWork(1);
                if (last)
                    break;
            }
            return;
        }
        if (!ReadStartTagStyle(AText, name, style, selfClosing) || selfClosing || IsVoidRepairTag(name))
            return;
        const bool keep = preserve || IsPreformattedName(name) || StylePreservesWhiteSpace(style);
        ++openByName[name];
        open.push_back({ name, keep });
    });
    return out;
}

std::string RemoveActiveContent(std::string_view AHtml)
{
    std::string out;
    out.reserve(AHtml.size());
    bool inScript = false;
    size_t count = 0;
    ForEachMarkupToken(AHtml, [&](bool AIsTag, std::string_view AText) {
        ++count;
        if (!AIsTag) {
            if (!inScript)
                out += AText;
            return;
        }
        const std::string name = ExtractTagName(AText);
        const bool end = IsEndTagToken(AText);
        if (inScript) {
            if (end && name == "script")
                inScript = false;
            return;
        }
        if (name == "script") {
            inScript = !end && !IsSelfClosingToken(AText);
            return;
        }
        if (IsEmbeddingName(name))
            return;
        if (end || name.empty() || name[0] == '!' || name[0] == '?')
            out += AText;
        else
            AppendCleanStartTag(out, AText);
    });
    CountScanWork(count);
    return out;
}

std::string RepairHtmlMarkup(std::string_view AHtml, bool AGenericProfile)
{
    const std::string_view trimmed = Velmora::Core::Trim(AHtml);
    if (trimmed.empty())
        return {};
    std::string html(trimmed);
    RepairQuotedTagNamesIn(html);
    StripStyleTypeAttributesIn(html);
    StripOfficeHtmlMarkupIn(html);
    StripDocumentWrapperTagsIn(html, AGenericProfile);
    html = UnwrapTableOnlySpans(html);
    RemoveEmptyContainerWrappersIn(html);
    RemoveTrackingImagesIn(html);
    RepairStrayAnchorClosesIn(html);
    html = ExtendAnchorOverFollowingTable(html);
    FixZeroLineHeightIn(html);
    RemoveImageMapsIn(html);
    html = CenterTemplateTables(html);
    RemoveStrayCellCloseInRowIn(html);
    html = WrapStrayTableBodyContent(html);
    html = RepairTableStructure(html);
    html = BalanceHtmlTags(html);
    if (!AGenericProfile)
        html = RemoveActiveContent(html);
    return CollapseWhiteSpaceOutsidePre(html);
}

}
