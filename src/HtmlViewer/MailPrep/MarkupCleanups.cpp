#include "HtmlViewer/MailPrep/MarkupCleanups.h"

#include <bit>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/HtmlReferences.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"
#include "HtmlViewer/Text/DelimitedSpans.h"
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

// How often a byte stands in mail markup, roughly: lower is rarer. Only the choice of
// the bytes that a literal is looked for at depends on it.
int MarkupByteFrequency(char c)
{
    static constexpr std::string_view letters = "zqxjkvbpygfwmucldrhsnioate"; // rarest first
    const char lower = Velmora::Core::AsciiToLower(c);
    if (lower >= 'a' && lower <= 'z')
        return 10 + static_cast<int>(letters.find(lower));
    switch (c) {
    case '<': case '>': case '/': case '=': case '"': case '\'': case ':': case ';': case '-': case ' ': case '.':
        return 40;
    default:
        return 0;
    }
}

// A byte with bit 5 set: ASCII letters of either case become the same byte; other
// bytes may meet others, which only adds places to compare.
inline unsigned char Folded(char c) { return static_cast<unsigned char>(c) | 0x20; }

// Calls AAccept with the position of every place where ANeedle stands in AText (ASCII
// letters compared ignoring case) until it accepts one; true then. The places are found
// by the needle's rarest pair of neighbouring bytes, sixteen places at a time.
template <typename TAccept>
bool AnyOccurrenceIgnoringAsciiCase(std::string_view AText, std::string_view ANeedle, TAccept&& AAccept)
{
    const size_t n = AText.size();
    const size_t m = ANeedle.size();
    if (m == 0 || m > n)
        return false;
    CountScanWork(n);
    const auto matchesAt = [&](size_t AStart) {
        for (size_t i = 0; i < m; ++i)
            if (Velmora::Core::AsciiToLower(AText[AStart + i]) != Velmora::Core::AsciiToLower(ANeedle[i]))
                return false;
        return true;
    };
    if (m == 1) {
        for (size_t i = 0; i < n; ++i)
            if (matchesAt(i) && AAccept(i))
                return true;
        return false;
    }
    size_t pair = 0;
    for (size_t i = 1; i + 1 < m; ++i)
        if (MarkupByteFrequency(ANeedle[i]) + MarkupByteFrequency(ANeedle[i + 1])
            < MarkupByteFrequency(ANeedle[pair]) + MarkupByteFrequency(ANeedle[pair + 1]))
            pair = i;
    const unsigned char first = Folded(ANeedle[pair]);
    const unsigned char second = Folded(ANeedle[pair + 1]);
    // The pair at AAt: the needle would start at AAt - pair.
    const auto candidate = [&](size_t AAt) {
        if (AAt < pair || AAt - pair + m > n)
            return false;
        const size_t start = AAt - pair;
        return matchesAt(start) && AAccept(start);
    };
    const char* const data = AText.data();
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i wantFirst = _mm_set1_epi8(static_cast<char>(first));
    const __m128i wantSecond = _mm_set1_epi8(static_cast<char>(second));
    for (; at + 17 <= n; at += 16) {
        const __m128i here = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), fold);
        const __m128i next = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1)), fold);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, wantFirst), _mm_cmpeq_epi8(next, wantSecond))));
        while (mask != 0) {
            if (candidate(at + static_cast<size_t>(std::countr_zero(mask))))
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; at + 1 < n; ++at)
        if (Folded(data[at]) == first && Folded(data[at + 1]) == second && candidate(at))
            return true;
    return false;
}

// AHtml = CachedRegExReplace(AHtml, ...) without copying a mail that has no match
// (most passes match nothing, and a long newsletter is megabytes).
void ReplaceIn(std::string& AHtml, std::string_view APattern, std::string_view AReplacement)
{
    CachedRegExReplaceIn(AHtml, APattern, AReplacement);
}

// ReplaceIn where AMayMatch says whether the text holds what every match of the
// expression holds: an expression tries a match at every "<" of a mail, a literal is
// looked for at its rarest byte only.
void ReplaceInIf(bool AMayMatch, std::string& AHtml, std::string_view APattern, std::string_view AReplacement)
{
    if (AMayMatch)
        CachedRegExReplaceIn(AHtml, APattern, AReplacement);
}

// The places of anchor end tags ("</a>", any case) that the stray anchor repair's
// expressions need, with only white space around the end tag: between a ">" and a
// "<a"; between a ">" and a "<" or the end of the text; before a "<a".
enum TAnchorEndContext : uint8_t {
    aecBetweenTagAndAnchor = 1,
    aecBetweenTagAndTagOrEnd = 2,
    aecBeforeAnchor = 4,
};

uint8_t AnchorEndContexts(std::string_view AText)
{
    constexpr uint8_t all = aecBetweenTagAndAnchor | aecBetweenTagAndTagOrEnd | aecBeforeAnchor;
    uint8_t found = 0;
    AnyOccurrenceIgnoringAsciiCase(AText, "</a>", [&](size_t AAt) {
        size_t before = AAt;
        while (before > 0 && IsRegExSpace(AText[before - 1]))
            --before;
        const bool afterTag = before > 0 && AText[before - 1] == '>';
        size_t after = AAt + 4;
        while (after < AText.size() && IsRegExSpace(AText[after]))
            ++after;
        const bool tagOrEnd = after >= AText.size() || AText[after] == '<';
        const bool anchor = after + 1 < AText.size() && AText[after] == '<'
            && Velmora::Core::AsciiToLower(AText[after + 1]) == 'a';
        if (afterTag && anchor)
            found |= aecBetweenTagAndAnchor;
        if (afterTag && tagOrEnd)
            found |= aecBetweenTagAndTagOrEnd;
        if (anchor)
            found |= aecBeforeAnchor;
        return found == all;
    });
    return found;
}

// Whether AText holds a tag whose name starts with a namespace prefix of Office markup
// (o, v, w, m or st1, then ":"; the "s" may be the long s, which a caseless expression
// takes for it): a ":" after a byte of those prefixes is looked for sixteen places at
// a time.
bool HasOfficePrefixedTag(std::string_view AText)
{
    const auto opensTag = [&](size_t AAt) { // a tag name starts at AAt
        return (AAt >= 1 && AText[AAt - 1] == '<') || (AAt >= 2 && AText[AAt - 1] == '/' && AText[AAt - 2] == '<');
    };
    const auto prefixedColon = [&](size_t AAt) { // AText[AAt] is ":"
        if (AAt >= 1) {
            const char prefix = Velmora::Core::AsciiToLower(AText[AAt - 1]);
            if ((prefix == 'o' || prefix == 'v' || prefix == 'w' || prefix == 'm') && opensTag(AAt - 1))
                return true;
        }
        if (AAt >= 3 && AText[AAt - 1] == '1' && Velmora::Core::AsciiToLower(AText[AAt - 2]) == 't') {
            if (Velmora::Core::AsciiToLower(AText[AAt - 3]) == 's' && opensTag(AAt - 3))
                return true;
            if (AAt >= 4 && AText[AAt - 3] == '\xBF' && AText[AAt - 4] == '\xC5' && opensTag(AAt - 4))
                return true;
        }
        return false;
    };
    const char* const data = AText.data();
    const size_t n = AText.size();
    CountScanWork(n);
    size_t at = 1;
#if defined(__SSE2__)
    const __m128i colon = _mm_set1_epi8(':');
    const __m128i fold = _mm_set1_epi8(0x20);
    for (; at + 16 <= n; at += 16) {
        // A ":" at at + i with o, v, w, m or 1 (any case) before it.
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i before = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at - 1)), fold);
        const __m128i prefix = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('o')), _mm_cmpeq_epi8(before, _mm_set1_epi8('v'))),
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(before, _mm_set1_epi8('w')), _mm_cmpeq_epi8(before, _mm_set1_epi8('m'))),
                _mm_cmpeq_epi8(before, _mm_set1_epi8('1'))));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, colon), prefix)));
        while (mask != 0) {
            if (prefixedColon(at + static_cast<size_t>(std::countr_zero(mask))))
                return true;
            mask &= mask - 1;
        }
    }
#endif
    for (; at < n; ++at)
        if (data[at] == ':' && prefixedColon(at))
            return true;
    return false;
}

// Whether AText holds an image start tag ("<img", any case) whose reach holds one of
// AWords (any case). The reach runs from the "<" through the first quote after the
// tag's first ">": an attribute value quoted before that ">" ends at a quote.
bool HasImageTagHolding(std::string_view AText, std::initializer_list<std::string_view> AWords)
{
    return AnyOccurrenceIgnoringAsciiCase(AText, "<img", [&](size_t AAt) {
        const size_t end = AText.find('>', AAt);
        if (end == std::string_view::npos)
            return false;
        const size_t quote = AText.find_first_of("\"'", end);
        const std::string_view reach
            = AText.substr(AAt, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - AAt);
        for (std::string_view word : AWords)
            if (Velmora::Core::AsciiFindIgnoreCase(reach, word) != std::string_view::npos)
                return true;
        return false;
    });
}

// Whether AText holds "type" (any case) with only white space between a ">" and it, as
// the style type repair's expressions need.
bool HasTypeAfterTagEnd(std::string_view AText)
{
    return AnyOccurrenceIgnoringAsciiCase(AText, "type", [&](size_t AAt) {
        size_t before = AAt;
        while (before > 0 && IsRegExSpace(AText[before - 1]))
            --before;
        return before > 0 && AText[before - 1] == '>';
    });
}

// The tokens of a text for the passes that look ahead or edit tokens: views of the
// text (or of the list's own storage for text with an escaped "<"), each tag with its
// lower-case name.
struct TListedToken {
    bool IsTag = false;
    bool IsEnd = false;
    std::string_view Text;
    std::string_view Name; // lower case; empty for text
    std::string* Edited = nullptr; // the token's text once a pass changed it
};

class TTokenList {
public:
    explicit TTokenList(std::string_view AHtml)
    {
        const std::less<const char*> before;
        std::string scratch;
        WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) {
            TListedToken token;
            token.IsTag = AIsTag;
            token.Text = AText;
            // Text is a view of the input unless it was assembled for an escaped "<".
            if (!AIsTag && (before(AText.data(), AHtml.data()) || before(AHtml.data() + AHtml.size(), AText.data() + AText.size())))
                token.Text = FStorage.emplace_back(AText);
            if (AIsTag) {
                token.IsEnd = IsEndTagToken(AText);
                token.Name = LowerTagName(AText, scratch);
                if (token.Name.data() == scratch.data())
                    token.Name = FStorage.emplace_back(scratch);
            }
            Tokens.push_back(token);
        });
    }

    std::vector<TListedToken> Tokens;

    // The text of token AIndex as it stands now.
    std::string_view TextOf(size_t AIndex) const
    {
        const TListedToken& token = Tokens[AIndex];
        return token.Edited ? std::string_view(*token.Edited) : token.Text;
    }

    // The text of token AIndex, to change: a copy that is the token's text from now on.
    std::string& Edit(size_t AIndex)
    {
        TListedToken& token = Tokens[AIndex];
        if (!token.Edited)
            token.Edited = &FStorage.emplace_back(token.Text);
        return *token.Edited;
    }

    // The tokens' texts joined, leaving out those ADropped marks.
    std::string Join(const std::vector<bool>* ADropped = nullptr) const
    {
        size_t size = 0;
        for (size_t i = 0; i < Tokens.size(); ++i)
            size += TextOf(i).size();
        std::string out;
        out.reserve(size);
        for (size_t i = 0; i < Tokens.size(); ++i)
            if (!ADropped || !(*ADropped)[i])
                out += TextOf(i);
        return out;
    }

private:
    std::deque<std::string> FStorage;
};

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
        named = named || ContainsIgnoringAsciiCase(AHtml, wanted);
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

// Attribute names whose values are followed as addresses; for a name as written,
// compared ignoring ASCII case.
bool IsUrlAttribute(std::string_view AName)
{
    static const std::string_view names[] = { "href", "src", "action", "formaction", "background", "lowsrc",
        "dynsrc", "poster", "cite", "longdesc", "data", "codebase", "xlink:href", "srcset", "ping", "manifest" };
    for (auto name : names)
        if (EqualsLowerAscii(AName, name))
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
// brought to its canonical form in AScratch, without a decoded copy.
bool StyleValueRunsCode(std::string_view AValue, std::string& AScratch)
{
    if (AValue.find('&') != std::string_view::npos)
        return StyleRunsCode(CanonicalValue(AValue));
    AScratch.resize(AValue.size());
    size_t length = 0;
    for (char c : AValue)
        if (static_cast<unsigned char>(c) > 32 && c != '\\')
            AScratch[length++] = Velmora::Core::AsciiToLower(c);
    return StyleRunsCode(std::string_view(AScratch.data(), length));
}

// Appends a start tag without its event handlers and script URLs; every other byte
// of the tag stays as it was. AScratch is working storage.
void AppendCleanStartTag(std::string& out, std::string_view ATag, std::string& AScratch)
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
        // As written; compared ignoring ASCII case, as its lower-case form.
        const std::string_view name = ATag.substr(nameStart, i - nameStart);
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
        bool drop = (name.size() >= 2 && Velmora::Core::AsciiToLower(name[0]) == 'o'
                        && Velmora::Core::AsciiToLower(name[1]) == 'n')
            || EqualsLowerAscii(name, "formaction");
        if (!drop && IsUrlAttribute(name))
            drop = HasScriptSchemeValue(value);
        if (!drop && EqualsLowerAscii(name, "style"))
            drop = StyleValueRunsCode(value, AScratch);
        if (!drop)
            out.append(ATag.substr(attributeStart, i - attributeStart));
    }
}

// For a name as written, compared ignoring ASCII case.
bool IsEmbeddingName(std::string_view AName)
{
    return EqualsLowerAscii(AName, "iframe") || EqualsLowerAscii(AName, "frame") || EqualsLowerAscii(AName, "frameset")
        || EqualsLowerAscii(AName, "object") || EqualsLowerAscii(AName, "embed") || EqualsLowerAscii(AName, "applet")
        || EqualsLowerAscii(AName, "base");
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
        if (EqualsLowerAscii(AAttribute, "style"))
            AStyle = AValue;
    });
}

// Whether some two neighbouring bytes of the eight at APosition may both be white
// space: false only when no two are. Every white-space byte is below 0x21, and the
// word test flags every byte below 0x21 (and, past one, perhaps others), so a false
// answer is exact.
bool MayHoldSpacePair(const char* APosition)
{
    uint64_t word;
    std::memcpy(&word, APosition, sizeof word);
    constexpr uint64_t ones = 0x0101010101010101ull;
    constexpr uint64_t highs = 0x8080808080808080ull;
    const uint64_t low = (word - ones * 0x21) & ~word & highs; // bytes below 0x21, by their top bit
    // A byte and the next one, in memory order, both flagged.
    if constexpr (std::endian::native == std::endian::little)
        return (low & (low >> 8)) != 0;
    else
        return (low & (low << 8)) != 0;
}

// Appends AText with every run of two or more white-space characters as one space.
void AppendCollapsedRuns(std::string& AOut, std::string_view AText)
{
    const char* const begin = AText.data();
    const size_t n = AText.size();
    size_t copied = 0;
    size_t i = 0;
    while (i < n) {
        // Eight bytes at a time past stretches without two white-space bytes in a row;
        // the windows overlap by one byte so that no pair falls between them.
        while (i + 8 <= n && !MayHoldSpacePair(begin + i))
            i += 7;
        if (i + 1 >= n)
            break;
        if (!IsRegExSpace(begin[i]) || !IsRegExSpace(begin[i + 1])) {
            ++i;
            continue;
        }
        AOut.append(begin + copied, i - copied);
        AOut += ' ';
        i += 2;
        while (i < n && IsRegExSpace(begin[i]))
            ++i;
        copied = i;
    }
    AOut.append(begin + copied, n - copied);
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
    // Every match holds a ">", white space and "type".
    if (!HasTypeAfterTagEnd(AHtml))
        return;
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
    // The expressions that start with "<" and a fixed byte find their places fast; the
    // others are run only when the text holds what every one of their matches holds
    // ("script" and "xmlns" by letters that the long s cannot stand for), tested on the
    // text as the steps before left it.
    ReplaceIn(AHtml, "(?is)<\\?xml\\b.*?\\?>", " ");
    ReplaceIn(AHtml, "(?is)<\\?xml:namespace\\b.*?\\?>", " ");
    ReplaceIn(AHtml, "(?is)<xml\\b[^>]*>.*?</xml>", " ");
    ReplaceInIf(ContainsIgnoringAsciiCase(AHtml, "cript>"), AHtml, "(?is)<script\\b[^>]*>.*?</script>", " ");
    ReplaceIn(AHtml, "(?is)<noscript\\b[^>]*>.*?</noscript>", " ");
    ReplaceIn(AHtml, "(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", "$1");
    ReplaceIn(AHtml, "(?is)<!\\[if\\b.*?<!\\[endif\\]>", " ");
    // The comment steps scan once whatever the mail holds: an unclosed "<!--" would make
    // their lazy expressions rescan the rest of the mail from every later opener.
    ReplaceDelimitedSpansIn(AHtml, "<!--[if", "<![endif]-->", " ", [](std::string_view AText, size_t AAt) {
        const char c = AAt + 7 < AText.size() ? AText[AAt + 7] : ' ';
        return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    });
    ReplaceDelimitedSpansIn(AHtml, "<!--", "-->", " ", [](std::string_view AText, size_t AAt) {
        return !AsciiEqualsIgnoreCase(AText.substr(AAt + 4, 3), "[if");
    });
    ReplaceIn(AHtml, "(?is)<o:p\\b[^>]*>(.*?)</o:p>", "$1");
    // Both need a tag with a prefix; the first one changes the text only where it matches.
    if (HasOfficePrefixedTag(AHtml)) {
        ReplaceIn(AHtml, "(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>", " ");
        ReplaceIn(AHtml, "(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>", " ");
    }
    ReplaceInIf(ContainsIgnoringAsciiCase(AHtml, "xmln"), AHtml, "(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']", "");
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
    const TTokenList list(AHtml);
    const auto& tokens = list.Tokens;
    std::vector<bool> dropped(tokens.size(), false);
    std::vector<TSpan> spans;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        const std::string_view name = token.Name;
        const bool end = token.IsEnd;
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
    return list.Join(&dropped);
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
    ReplaceInIf(ContainsIgnoringAsciiCase(AHtml, "@font-face"), AHtml, "(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>", " ");
}

void RemoveEmptyContainerWrappersIn(std::string& AHtml)
{
    ReplaceInIf(ContainsIgnoringAsciiCase(AHtml, "-wrapper"), AHtml,
        "(?is)<div\\b[^>]*class\\s*=\\s*[\"'](?:header|body|footer)-container-wrapper[\"'][^>]*>\\s*</div>", "");
}

void RemoveTrackingImagesIn(std::string& AHtml)
{
    // Each expression matches an image tag whose source or style value holds one of
    // its words ("track" as "trac").
    ReplaceInIf(HasImageTagHolding(AHtml, { "trac", "/q/", "open.a", "pixel", "beacon" }), AHtml,
        "(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
        "(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
        "(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>",
        " ");
    ReplaceInIf(HasImageTagHolding(AHtml, { "hidden", "opacity", "none" }), AHtml,
        "(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|opacity\\s*:\\s*0|display\\s*:\\s*none)"
        "[^\"']*[\"'][^>]*>",
        " ");
}

void RepairStrayAnchorClosesIn(std::string& AHtml)
{
    // Every match holds an anchor end tag between the context its expression names; the
    // text is looked at again after an expression changed it.
    uint8_t contexts = AnchorEndContexts(AHtml);
    if ((contexts & aecBetweenTagAndAnchor) && CachedRegExReplaceIn(AHtml,
            "(?is)(<(?:div|table|center|section|article)\\b[^>]*>)\\s*</a>(\\s*<a\\b)", "$1$2"))
        contexts = AnchorEndContexts(AHtml);
    if ((contexts & aecBetweenTagAndTagOrEnd) && CachedRegExReplaceIn(AHtml,
            "(?is)(</(?:table|div|center|section|article)>\\s*)</a>(\\s*(?:<span\\b|</body>|$))", "$1$2"))
        contexts = AnchorEndContexts(AHtml);
    if (contexts & aecBeforeAnchor)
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
    const TTokenList list(AHtml);
    const auto& tokens = list.Tokens;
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
            const std::string_view name = token.Name;
            if (name.empty())
                continue;
            if (token.IsEnd) {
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
        const std::string_view name = token.Name;
        if (!token.IsTag || name.empty()) {
            out += token.Text;
            continue;
        }
        if (!token.IsEnd) {
            out += token.Text;
            if (!IsSelfClosingToken(token.Text) && !(TagClassesOfLowerName(name) & tcVoid) && name[0] != '!' && name[0] != '?') {
                stack.emplace_back(name);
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
    TTokenList list(AHtml);
    const auto& tokens = list.Tokens;
    std::vector<TBody> bodies;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const auto& token = tokens[i];
        const std::string_view name = token.Name;
        const bool end = token.IsEnd;
        if (token.IsTag && name == "tbody" && !end) {
            if (!bodies.empty() && bodies.back().Phase == phRows)
                bodies.back().Phase = phOther;
            if (!IsSelfClosingToken(list.TextOf(i)))
                bodies.push_back({});
            continue;
        }
        if (bodies.empty())
            continue;
        TBody& body = bodies.back();
        if (token.IsTag && end && name == "tbody") {
            if (body.Phase == phStray && i > body.StrayStart) {
                list.Edit(body.StrayStart).insert(0, "<tr><td>");
                std::string& last = list.Edit(i - 1);
                size_t keep = last.size();
                if (!tokens[i - 1].IsTag)
                    while (keep > 0 && IsRegExSpace(last[keep - 1]))
                        --keep;
                last.insert(keep, "</td></tr>");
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
                if (!IsBlankText(list.TextOf(i)))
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
    return list.Join();
}

namespace {

// Whether some start tag of AHtml may keep its white space: a tag token starts with "<"
// and its name, so a preformatted element needs "<" and its name in the text, and a
// style that keeps white space needs "white" (see StylePreservesWhiteSpace).
bool MayPreserveWhiteSpace(std::string_view AHtml)
{
    if (ContainsIgnoringAsciiCase(AHtml, "white"))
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
            if (rest.size() >= name.size() && EqualsLowerAscii(rest.substr(0, name.size()), name))
                return true;
    }
    return false;
}


// Whether APiece lies inside AText.
bool IsViewInside(std::string_view APiece, std::string_view AText)
{
    const auto at = reinterpret_cast<uintptr_t>(APiece.data());
    const auto start = reinterpret_cast<uintptr_t>(AText.data());
    return at >= start && at - start <= AText.size() && APiece.size() <= AText.size() - (at - start);
}

// The cleaned forms of start tags that one walk of the sanitiser met before, by the tag's
// text: mail templates repeat the same tags many times over, and cleaning a tag depends
// on its text alone. Two entries per set, so that a tag costs one hash and at most two
// comparisons however the tags of a hostile mail collide.
class TCleanTagCache {
public:
    // Tags shorter than this are cleaned each time.
    static constexpr size_t MinimumLength = 16;

    explicit TCleanTagCache(size_t AInputSize)
    {
        size_t sets = 0;
        if (AInputSize >= 4096) {
            sets = 32;
            while (sets < 2048 && sets * 512 < AInputSize)
                sets *= 2;
        }
        FEntries.resize(sets * 2);
        FNextWay.resize(sets);
    }

    // The cleaned form of ATag when a tag of the same text was stored; valid until the
    // next Store.
    bool Find(std::string_view ATag, std::string_view& ACleaned) const
    {
        if (FEntries.empty() || ATag.size() < MinimumLength)
            return false;
        const size_t set = SetOf(ATag);
        for (size_t way = 0; way < 2; ++way) {
            const TEntry& entry = FEntries[set * 2 + way];
            if (entry.Tag.size() == ATag.size() && entry.Tag == ATag) {
                ACleaned = entry.Same ? ATag : std::string_view(FCleaned).substr(entry.Offset, entry.Size);
                return true;
            }
        }
        return false;
    }

    // ATag, a view that outlives the cache, came out cleaned as ACleaned.
    void Store(std::string_view ATag, std::string_view ACleaned)
    {
        if (FEntries.empty() || ATag.size() < MinimumLength)
            return;
        const size_t set = SetOf(ATag);
        TEntry& entry = FEntries[set * 2 + FNextWay[set]];
        FNextWay[set] ^= 1;
        entry.Tag = ATag;
        entry.Same = ACleaned == ATag;
        if (!entry.Same) {
            entry.Offset = FCleaned.size();
            entry.Size = ACleaned.size();
            FCleaned += ACleaned;
        }
    }

private:
    struct TEntry {
        std::string_view Tag;
        bool Same = false;
        size_t Offset = 0;
        size_t Size = 0;
    };
    std::vector<TEntry> FEntries; // two per set, a power of two of sets
    std::vector<uint8_t> FNextWay; // per set, the entry that the next store replaces
    std::string FCleaned;         // the cleaned forms that differ from their tags

    // From the length and three words of the tag (at least MinimumLength bytes).
    size_t SetOf(std::string_view ATag) const
    {
        uint64_t head, middle, tail;
        std::memcpy(&head, ATag.data(), 8);
        std::memcpy(&middle, ATag.data() + ATag.size() / 2 - 4, 8);
        std::memcpy(&tail, ATag.data() + ATag.size() - 8, 8);
        uint64_t hash = (head * 0x9E3779B97F4A7C15ull) ^ (middle * 0xC2B2AE3D27D4EB4Full) ^ (tail * 0x165667B19E3779F9ull)
            ^ (ATag.size() * 0x27D4EB2F165667C5ull);
        hash ^= hash >> 29;
        return static_cast<size_t>(hash * 0x94D049BB133111EBull >> 32) & (FNextWay.size() - 1);
    }
};

// The collapse's output: pieces of the input that follow one another there are gathered
// and collapsed in one go, as runs of white space never cross from one token into the
// next (a tag starts with "<" and ends with ">").
class TCollapsingWriter {
public:
    TCollapsingWriter(std::string& AOut, std::string_view AInput) : FOut(AOut), FInput(AInput) {}

    void Collapsed(std::string_view APiece)
    {
        if (FEnd != nullptr && APiece.data() == FEnd && IsViewInside(APiece, FInput)) {
            FEnd += APiece.size();
            return;
        }
        Flush();
        if (IsViewInside(APiece, FInput)) {
            FStart = APiece.data();
            FEnd = FStart + APiece.size();
        } else {
            AppendCollapsedRuns(FOut, APiece);
        }
    }

    void Verbatim(std::string_view APiece)
    {
        Flush();
        FOut += APiece;
    }

    void Flush()
    {
        if (FStart != FEnd)
            AppendCollapsedRuns(FOut, std::string_view(FStart, static_cast<size_t>(FEnd - FStart)));
        FStart = FEnd = nullptr;
    }

private:
    std::string& FOut;
    std::string_view FInput;
    const char* FStart = nullptr;
    const char* FEnd = nullptr;
};

}

std::string CollapseWhiteSpaceOutsidePre(std::string_view AHtml)
{
    // Without any element that keeps its white space, every token is collapsed and no
    // tag needs reading.
    if (!MayPreserveWhiteSpace(AHtml)) {
        std::string out;
        out.reserve(AHtml.size());
        TCollapsingWriter writer(out, AHtml);
        WalkMarkupTokens(AHtml, [&](bool, std::string_view AText) { writer.Collapsed(AText); });
        writer.Flush();
        return out;
    }
    struct TOpen {
        std::string Name;
        bool Preserve = false;
    };
    std::vector<TOpen> open;
    TOpenNameCounts openByName;
    std::string out;
    out.reserve(AHtml.size());
    TCollapsingWriter writer(out, AHtml);
    std::string name;
    std::string scratch;
    std::string_view style;
    bool selfClosing = false;
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) {
        const bool preserve = !open.empty() && open.back().Preserve;
        if (preserve)
            writer.Verbatim(AText);
        else
            writer.Collapsed(AText);
        if (!AIsTag)
            return;
        if (IsEndTagToken(AText)) {
            const std::string_view endName = LowerTagName(AText, scratch);
            if (!openByName.Contains(endName))
                return;
            while (!open.empty()) {
                const bool last = open.back().Name == endName;
                openByName.Remove(open.back().Name);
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
        openByName.Add(name);
        open.push_back({ name, keep });
    });
    writer.Flush();
    return out;
}

std::string RemoveActiveContent(std::string_view AHtml)
{
    std::string out;
    out.reserve(AHtml.size());
    bool inScript = false;
    size_t count = 0;
    std::string scratch;
    TCleanTagCache cleaned(AHtml.size());
    WalkMarkupTokens(AHtml, [&](bool AIsTag, std::string_view AText) {
        ++count;
        if (!AIsTag) {
            if (!inScript)
                out += AText;
            return;
        }
        // The name as written, compared ignoring ASCII case: the lower-case name it stands for.
        const std::string_view name = TagNameSpan(AText);
        const bool end = IsEndTagToken(AText);
        if (inScript) {
            if (end && EqualsLowerAscii(name, "script"))
                inScript = false;
            return;
        }
        if (EqualsLowerAscii(name, "script")) {
            inScript = !end && !IsSelfClosingToken(AText);
            return;
        }
        if (IsEmbeddingName(name))
            return;
        if (end || name.empty() || name[0] == '!' || name[0] == '?') {
            out += AText;
            return;
        }
        // A tag's text is a view of AHtml, which outlives the cache.
        std::string_view known;
        if (cleaned.Find(AText, known)) {
            out += known;
            return;
        }
        const size_t start = out.size();
        AppendCleanStartTag(out, AText, scratch);
        cleaned.Store(AText, std::string_view(out).substr(start));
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

bool ContainsIgnoringAsciiCase(std::string_view AText, std::string_view ANeedle)
{
    return AnyOccurrenceIgnoringAsciiCase(AText, ANeedle, [](size_t) { return true; });
}

}
