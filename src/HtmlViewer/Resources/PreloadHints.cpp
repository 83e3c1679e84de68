#include "HtmlViewer/Resources/PreloadHints.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Resources/UrlParts.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>


namespace HtmlViewer {

namespace Core = Velmora::Core;

namespace {

// Every expression below is caseless, and the scans try each one only where a match can
// start; see MatchesAtStarts.
constexpr const char* LinkTagPattern = "(?is)<link\\b[^>]*>";
constexpr const char* StyleBlockPattern = "(?is)<style\\b[^>]*>(.*?)</style>";
constexpr const char* SourceAttributePattern
    = "(?is)\\b(src|background|data-src|data-original|data-lazy-src|data-background|data-actualsrc|data-orig-src|"
      "data-src-retina|poster)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))";
// The start tags whose source attributes are no images.
constexpr const char* MediaTagPattern = "(?is)<(video|audio|source|track|script)\\b[^>]*>";
constexpr const char* SrcsetAttributePattern = "(?is)\\b(srcset|data-srcset|imagesrcset)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))";
constexpr const char* ImportPattern = "(?is)@import\\s+(?:url\\(\\s*)?(?:\"([^\"]+)\"|'([^']+)'|([^\\s;)]+))\\s*\\)?";
constexpr const char* FontFacePattern = "(?is)@font-face\\s*\\{(.*?)\\}";
constexpr const char* PreloadCssUrlPattern = "(?is)url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)";

// How the tag patterns above begin: LinkTagPattern, StyleBlockPattern, then the names of
// MediaTagPattern.
constexpr std::string_view TagOpenings[] = {"<link", "<style", "<video", "<audio", "<source", "<track", "<script"};
constexpr size_t LinkOpening = 0;
constexpr size_t StyleOpening = 1;
// The names SourceAttributePattern begins with, then those of SrcsetAttributePattern.
constexpr std::string_view AttributeNames[] = {"src", "background", "data-src", "data-original", "data-lazy-src",
    "data-background", "data-actualsrc", "data-orig-src", "data-src-retina", "poster", "srcset", "data-srcset",
    "imagesrcset"};
constexpr size_t SourceAttributeNameCount = 10;

// One bit for each literal of a list.
using TLiteralSet = uint16_t;

// For each ASCII byte, the literals of the list (all lower case) whose character at
// AIndex, counted from the end when AFromEnd, is that byte ignoring ASCII case.
template <size_t N>
constexpr std::array<TLiteralSet, 128> LiteralsByCharacter(
    const std::string_view (&ALiterals)[N], size_t AIndex, bool AFromEnd)
{
    static_assert(N <= 16);
    std::array<TLiteralSet, 128> sets {};
    for (size_t i = 0; i < N; ++i) {
        const std::string_view literal = ALiterals[i];
        const char c = literal[AFromEnd ? literal.size() - 1 - AIndex : AIndex];
        sets[static_cast<unsigned char>(c)] |= static_cast<TLiteralSet>(1u << i);
        if (c >= 'a' && c <= 'z')
            sets[static_cast<unsigned char>(c - 'a' + 'A')] |= static_cast<TLiteralSet>(1u << i);
    }
    return sets;
}

// The literals whose character matches AChar as LiteralsByCharacter has them: every
// literal for a non-ASCII byte (a case variant of a letter, see TLiteralFit).
template <size_t N>
TLiteralSet LiteralsFor(const std::array<TLiteralSet, 128>& ASets, char AChar)
{
    const auto byte = static_cast<unsigned char>(AChar);
    return byte < 0x80 ? ASets[byte] : static_cast<TLiteralSet>((1u << N) - 1);
}

constexpr std::array<TLiteralSet, 128> TagOpeningsBySecond = LiteralsByCharacter(TagOpenings, 1, false);
constexpr std::array<TLiteralSet, 128> AttributeNamesByLast = LiteralsByCharacter(AttributeNames, 0, true);
constexpr std::array<TLiteralSet, 128> AttributeNamesBySecondLast = LiteralsByCharacter(AttributeNames, 1, true);

// The characters \s stands for in the expressions (no Unicode properties are enabled).
bool IsPatternSpace(char AChar)
{
    return AChar == ' ' || (AChar >= '\t' && AChar <= '\r');
}

bool IsUtf8Continuation(char AChar)
{
    return (static_cast<unsigned char>(AChar) & 0xC0) == 0x80;
}

char FoldAscii(char AChar)
{
    return AChar >= 'A' && AChar <= 'Z' ? static_cast<char>(AChar + ('a' - 'A')) : AChar;
}

// How a caseless literal can lie at one place of the text. ASCII bytes compare ignoring
// ASCII case; a non-ASCII character may still be a case variant of a letter (U+017F is
// an "s", U+212A a "k" to a caseless UTF expression), so one ends the comparison as
// "perhaps", and the expression itself decides.
enum TLiteralFit : uint8_t { lfNo, lfYes, lfPerhaps };

// ALiteral (lower case) from byte AAt on.
TLiteralFit LiteralFitsAt(std::string_view AText, size_t AAt, std::string_view ALiteral)
{
    for (size_t i = 0; i < ALiteral.size(); ++i) {
        if (AAt + i >= AText.size())
            return lfNo;
        const char c = AText[AAt + i];
        if (static_cast<unsigned char>(c) >= 0x80)
            return lfPerhaps;
        if (FoldAscii(c) != ALiteral[i])
            return lfNo;
    }
    return lfYes;
}

// ALiteral (lower case) ending right before byte AEnd; compared from its end.
TLiteralFit LiteralFitsBefore(std::string_view AText, size_t AEnd, std::string_view ALiteral)
{
    for (size_t i = 1; i <= ALiteral.size(); ++i) {
        if (i > AEnd)
            return lfNo;
        const char c = AText[AEnd - i];
        if (static_cast<unsigned char>(c) >= 0x80)
            return lfPerhaps;
        if (FoldAscii(c) != ALiteral[ALiteral.size() - i])
            return lfNo;
    }
    return lfYes;
}

// The starts for a literal that ends right before AEnd: its one start when the bytes
// there are ASCII, every character start of the bytes it may cover (a character is at
// most four bytes) when a non-ASCII character is among them.
void AddStartsBefore(std::string_view AText, size_t AEnd, std::string_view ALiteral, std::vector<size_t>& AStarts)
{
    switch (LiteralFitsBefore(AText, AEnd, ALiteral)) {
    case lfNo:
        break;
    case lfYes:
        AStarts.push_back(AEnd - ALiteral.size());
        break;
    case lfPerhaps:
        for (size_t at = AEnd > 4 * ALiteral.size() ? AEnd - 4 * ALiteral.size() : 0; at < AEnd; ++at)
            if (!IsUtf8Continuation(AText[at]))
                AStarts.push_back(at);
        break;
    }
}

void SortStarts(std::vector<size_t>& AStarts)
{
    std::sort(AStarts.begin(), AStarts.end());
    AStarts.erase(std::unique(AStarts.begin(), AStarts.end()), AStarts.end());
}

// The byte positions of AByte in AText, in order.
template <typename F>
void ForEachByte(std::string_view AText, char AByte, F&& AOnByte)
{
    const char* const begin = AText.data();
    const char* const end = begin + AText.size();
    for (const char* at = begin; at < end;) {
        const void* found = std::memchr(at, AByte, static_cast<size_t>(end - at));
        if (found == nullptr)
            break;
        const char* const hit = static_cast<const char*>(found);
        AOnByte(static_cast<size_t>(hit - begin));
        at = hit + 1;
    }
}

// The matches of APattern over AText that CachedRegExMatches gives, in its order and
// with its rule that a match resumes the search at its end, found by trying the
// expression only at AStarts (ascending): these must hold every place where a match can
// start. Each try is the pattern behind \G, so it matches at its start or not at all, and
// it sees the whole text: \b and lookbehinds read the same characters as in a scan of
// the whole text. A try that reaches a limit ends the list, as it ends the scan.
std::vector<TRegExMatch> MatchesAtStarts(
    std::string_view AText, std::string_view APattern, const std::vector<size_t>& AStarts)
{
    std::vector<TRegExMatch> matches;
    if (AStarts.empty())
        return matches;
    std::string anchored = "\\G(?:";
    anchored.append(APattern);
    anchored += ')';
    const std::shared_ptr<TRegEx> expression = GetCachedRegEx(anchored, DefaultCachedRegExOptions);
    size_t resume = 0;
    TRegExMatch match;
    for (const size_t start : AStarts) {
        if (start < resume)
            continue;
        const TRegExAttempt attempt = expression->MatchFrom(AText, start, match);
        if (attempt == raGaveUp)
            break;
        if (attempt == raNoMatch)
            continue;
        resume = match.Index - 1 + match.Length;
        matches.push_back(std::move(match));
    }
    return matches;
}

// The places where the tag patterns can start: a "<" followed by the tag's name.
struct TTagStarts {
    std::vector<size_t> Links;
    std::vector<size_t> Media;
    std::vector<size_t> Styles;
};

TTagStarts FindTagStarts(std::string_view AText)
{
    TTagStarts starts;
    ForEachByte(AText, '<', [&](size_t AAt) {
        if (AAt + 1 >= AText.size())
            return;
        // Most tags are ruled out by their first letter, before any literal is compared.
        const TLiteralSet candidates = LiteralsFor<std::size(TagOpenings)>(TagOpeningsBySecond, AText[AAt + 1]);
        bool media = false;
        for (unsigned rest = candidates; rest != 0; rest &= rest - 1) {
            const auto i = static_cast<size_t>(std::countr_zero(rest));
            if (LiteralFitsAt(AText, AAt, TagOpenings[i]) == lfNo)
                continue;
            if (i == LinkOpening)
                starts.Links.push_back(AAt);
            else if (i == StyleOpening)
                starts.Styles.push_back(AAt);
            else
                media = true;
        }
        if (media)
            starts.Media.push_back(AAt);
    });
    return starts;
}

// The places where the attribute patterns can start: a name, then \s*, then "=".
struct TAttributeStarts {
    std::vector<size_t> Sources;
    std::vector<size_t> Srcsets;
};

TAttributeStarts FindAttributeStarts(std::string_view AText)
{
    TAttributeStarts starts;
    ForEachByte(AText, '=', [&](size_t AAt) {
        size_t nameEnd = AAt;
        while (nameEnd > 0 && IsPatternSpace(AText[nameEnd - 1]))
            --nameEnd;
        if (nameEnd < 2)
            return; // every name has at least two characters
        // Most attributes are ruled out by their last two letters, before any name is compared.
        constexpr size_t count = std::size(AttributeNames);
        const TLiteralSet candidates = LiteralsFor<count>(AttributeNamesByLast, AText[nameEnd - 1])
            & LiteralsFor<count>(AttributeNamesBySecondLast, AText[nameEnd - 2]);
        for (unsigned rest = candidates; rest != 0; rest &= rest - 1) {
            const auto i = static_cast<size_t>(std::countr_zero(rest));
            std::vector<size_t>& into = i < SourceAttributeNameCount ? starts.Sources : starts.Srcsets;
            AddStartsBefore(AText, nameEnd, AttributeNames[i], into);
        }
    });
    SortStarts(starts.Sources);
    SortStarts(starts.Srcsets);
    return starts;
}

std::vector<size_t> FindCssUrlStarts(std::string_view AText)
{
    std::vector<size_t> starts;
    ForEachByte(AText, '(', [&](size_t AAt) { AddStartsBefore(AText, AAt, "url", starts); });
    SortStarts(starts);
    return starts;
}

// The places where the style sheet patterns can start: "@import", "@font-face", "url(".
struct TCssStarts {
    std::vector<size_t> Imports;
    std::vector<size_t> FontFaces;
    std::vector<size_t> Urls;
};

TCssStarts FindCssStarts(std::string_view AText)
{
    TCssStarts starts;
    ForEachByte(AText, '@', [&](size_t AAt) {
        if (LiteralFitsAt(AText, AAt, "@import") != lfNo)
            starts.Imports.push_back(AAt);
        if (LiteralFitsAt(AText, AAt, "@font-face") != lfNo)
            starts.FontFaces.push_back(AAt);
    });
    starts.Urls = FindCssUrlStarts(AText);
    return starts;
}

std::string GroupValue(const TRegExMatch& AMatch, size_t AGroup)
{
    return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success ? AMatch.Groups[AGroup].Value : std::string();
}

// The first of the groups whose trimmed value is not empty.
std::string FirstNonBlankGroup(const TRegExMatch& AMatch, size_t AFirst, size_t ALast)
{
    for (size_t group = AFirst; group <= ALast; ++group) {
        std::string value = GroupValue(AMatch, group);
        if (!Core::Trim(value).empty())
            return value;
    }
    return {};
}

std::string EscapeForPattern(std::string_view AText)
{
    std::string escaped;
    for (char c : AText) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// &amp; &lt; &gt; &quot; &apos; and numeric references; anything else stays as written.
std::string DecodeReference(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        if (AText[i] != '&') {
            out += AText[i];
            continue;
        }
        const size_t semicolon = AText.find(';', i + 1);
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out += '&';
            continue;
        }
        const std::string_view name = AText.substr(i + 1, semicolon - i - 1);
        std::string replacement;
        if (name == "amp")
            replacement = "&";
        else if (name == "lt")
            replacement = "<";
        else if (name == "gt")
            replacement = ">";
        else if (name == "quot")
            replacement = "\"";
        else if (name == "apos")
            replacement = "'";
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            uint32_t value = 0;
            bool ok = !digits.empty();
            for (char c : digits) {
                const int digit = hex ? Core::HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
                if (digit < 0 || value > 0x10FFFF) {
                    ok = false;
                    break;
                }
                value = value * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
            }
            if (ok && value > 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                replacement = Core::CodePointToUtf8(static_cast<char32_t>(value));
        }
        if (replacement.empty()) {
            out += '&';
            continue;
        }
        out += replacement;
        i = semicolon;
    }
    return out;
}

bool HasScheme(std::string_view AText)
{
    if (AText.empty() || !((AText[0] >= 'a' && AText[0] <= 'z') || (AText[0] >= 'A' && AText[0] <= 'Z')))
        return false;
    for (size_t i = 1; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == ':')
            return true;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-'))
            return false;
    }
    return false;
}

THtmlBrowserUrlParts ParseBase(std::string_view ABase)
{
    THtmlBrowserUrlParts parts;
    if (!TryParseBrowserUrlParts(ABase, parts))
        throw EBrowserUrlError("Die Basisadresse ist keine gültige URL: " + std::string(ABase));
    return parts;
}

std::string Authority(const THtmlBrowserUrlParts& AParts)
{
    return AParts.Scheme + "://" + AParts.Host + (AParts.Port.empty() ? std::string() : ":" + AParts.Port);
}

}

std::string ResolveBrowserUrl(std::string_view ABase, std::string_view AReference)
{
    const std::string reference(Core::Trim(AReference));
    if (reference.empty() || Core::AsciiStartsWithIgnoreCase(reference, "data:")
        || Core::AsciiStartsWithIgnoreCase(reference, "mailto:") || Core::AsciiStartsWithIgnoreCase(reference, "javascript:"))
        return reference;
    if (HasScheme(reference))
        return reference;
    const std::string_view base = Core::Trim(ABase);
    if (base.empty())
        return reference;
    const THtmlBrowserUrlParts parts = ParseBase(base);
    const std::string authority = Authority(parts);
    if (reference[0] == '#')
        return authority + parts.Path + (parts.Query.empty() ? "" : "?" + parts.Query) + reference;
    if (reference.size() > 1 && reference[0] == '/' && reference[1] == '/')
        return parts.Scheme + ":" + reference;
    if (reference[0] == '?')
        return authority + parts.Path + reference;
    // A path: query and fragment of the reference stay as written.
    const size_t tail = reference.find_first_of("?#");
    const std::string path = reference.substr(0, tail);
    const std::string rest = tail == std::string::npos ? std::string() : reference.substr(tail);
    if (!path.empty() && path[0] == '/')
        return authority + reference;
    const std::string combined = parts.Path.substr(0, parts.Path.rfind('/') + 1) + path;
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= combined.size()) {
        size_t slash = combined.find('/', start);
        if (slash == std::string::npos)
            slash = combined.size();
        const std::string segment = combined.substr(start, slash - start);
        start = slash + 1;
        if (segment == "." || segment.empty())
            continue;
        if (segment == "..") {
            if (segments.empty())
                throw EBrowserUrlError("Der relative Pfad führt über die Wurzel hinaus: " + reference);
            segments.pop_back();
            continue;
        }
        segments.push_back(segment);
    }
    std::string result = authority;
    for (const std::string& segment : segments)
        result += "/" + segment;
    if (segments.empty() || (!path.empty() && path.back() == '/'))
        result += "/";
    return result + rest;
}

std::string ReadTagAttribute(std::string_view ATagText, std::string_view AName)
{
    const std::string name = EscapeForPattern(AName);
    TRegExMatch quoted = CachedRegExMatch(ATagText, "(?is)\\b" + name + "\\s*=\\s*([\"'])(.*?)\\1");
    if (quoted.Success)
        return GroupValue(quoted, 2);
    TRegExMatch bare = CachedRegExMatch(ATagText, "(?is)\\b" + name + "\\s*=\\s*([^\\s>]+)");
    return bare.Success ? GroupValue(bare, 1) : std::string();
}

THtmlBrowserPreloadKind PreloadKindFromAs(std::string_view AValue)
{
    const std::string value = Core::AsciiLowerCase(Core::Trim(AValue));
    if (value == "style")
        return hbpkStylesheet;
    if (value == "image" || value == "imagesrcset")
        return hbpkImage;
    if (value == "script")
        return hbpkScript;
    if (value == "font")
        return hbpkFont;
    return hbpkUnknown;
}

THtmlBrowserPreloadKind PreloadKindFromUrl(std::string_view AUrl)
{
    const std::string url = Core::AsciiLowerCase(Core::Trim(AUrl));
    if (url.ends_with(".css"))
        return hbpkStylesheet;
    if (url.ends_with(".js"))
        return hbpkScript;
    for (const char* ending : {".woff", ".woff2", ".ttf", ".otf", ".eot"})
        if (url.ends_with(ending))
            return hbpkFont;
    for (const char* ending : {".png", ".jpg", ".jpeg", ".gif", ".bmp", ".webp", ".svg"})
        if (url.ends_with(ending))
            return hbpkImage;
    if (url.starts_with("data:image/"))
        return hbpkImage;
    return hbpkUnknown;
}

void THtmlBrowserPreloadHintList::Add(std::string_view ABase, std::string_view AReference, THtmlBrowserPreloadKind AKind,
    std::string_view AMedia, std::string_view AMimeType)
{
    std::string url = Core::TrimCopy(DecodeReference(Core::Trim(AReference)));
    if (url.empty())
        return;
    if (!Core::Trim(ABase).empty()) {
        try {
            url = Core::TrimCopy(ResolveBrowserUrl(ABase, url));
        } catch (const EBrowserUrlError&) {
            // One reference that cannot be resolved costs only itself.
            ++FSkipped;
            return;
        }
        if (url.empty())
            return;
    }
    std::string key = Core::AsciiLowerCase(url);
    key += '\x01';
    key += static_cast<char>('0' + AKind);
    if (!FSeen.insert(std::move(key)).second)
        return;
    FHints.push_back({std::move(url), AKind, Core::TrimCopy(AMedia), Core::TrimCopy(AMimeType)});
}

void THtmlBrowserPreloadHintList::AddSrcset(std::string_view ABase, std::string_view ASrcset)
{
    size_t start = 0;
    while (start <= ASrcset.size()) {
        size_t comma = ASrcset.find(',', start);
        if (comma == std::string_view::npos)
            comma = ASrcset.size();
        const std::string_view candidate = Core::Trim(ASrcset.substr(start, comma - start));
        start = comma + 1;
        const std::string_view first = candidate.substr(0, candidate.find(' '));
        if (!first.empty())
            Add(ABase, first, hbpkImage);
    }
}

void THtmlBrowserPreloadHintList::ScanCss(std::string_view ACss, std::string_view ABase)
{
    std::unordered_set<std::string> imports;
    std::unordered_set<std::string> fonts;
    const TCssStarts starts = FindCssStarts(ACss);
    for (const TRegExMatch& match : MatchesAtStarts(ACss, ImportPattern, starts.Imports)) {
        const std::string reference = Core::TrimCopy(FirstNonBlankGroup(match, 1, 3));
        if (reference.empty() || reference[0] == '#')
            continue;
        imports.insert(Core::AsciiLowerCase(reference));
        Add(ABase, reference, hbpkStylesheet);
    }
    for (const TRegExMatch& face : MatchesAtStarts(ACss, FontFacePattern, starts.FontFaces)) {
        const std::string body = GroupValue(face, 1);
        for (const TRegExMatch& match : MatchesAtStarts(body, PreloadCssUrlPattern, FindCssUrlStarts(body))) {
            const std::string reference = Core::TrimCopy(GroupValue(match, 2));
            if (reference.empty() || reference[0] == '#')
                continue;
            fonts.insert(Core::AsciiLowerCase(reference));
            Add(ABase, reference, hbpkFont);
        }
    }
    for (const TRegExMatch& match : MatchesAtStarts(ACss, PreloadCssUrlPattern, starts.Urls)) {
        const std::string reference = Core::TrimCopy(GroupValue(match, 2));
        if (reference.empty() || reference[0] == '#')
            continue;
        const std::string folded = Core::AsciiLowerCase(reference);
        if (imports.contains(folded) || fonts.contains(folded))
            continue;
        const THtmlBrowserPreloadKind kind = PreloadKindFromUrl(reference);
        Add(ABase, reference, kind == hbpkUnknown ? hbpkImage : kind);
    }
}

namespace {

// Whether a rel attribute's value (lower case) holds the keyword AToken.
bool HasRelToken(std::string_view ARel, std::string_view AToken)
{
    size_t at = 0;
    while (at < ARel.size()) {
        while (at < ARel.size() && Core::IsTrimmable(ARel[at]))
            ++at;
        size_t end = at;
        while (end < ARel.size() && !Core::IsTrimmable(ARel[end]))
            ++end;
        if (end > at && ARel.substr(at, end - at) == AToken)
            return true;
        at = end;
    }
    return false;
}

}

std::vector<THtmlBrowserPreloadHint> DiscoverPreloadHints(std::string_view AHtml, std::string_view ABaseUrl)
{
    THtmlBrowserPreloadHintList hints;
    if (Core::Trim(AHtml).empty())
        return {};
    const TTagStarts tagStarts = FindTagStarts(AHtml);
    for (const TRegExMatch& link : MatchesAtStarts(AHtml, LinkTagPattern, tagStarts.Links)) {
        const std::string& tag = link.Value;
        const std::string rel = Core::AsciiLowerCase(ReadTagAttribute(tag, "rel"));
        const std::string href = ReadTagAttribute(tag, "href");
        const std::string as = ReadTagAttribute(tag, "as");
        const std::string media = ReadTagAttribute(tag, "media");
        const std::string type = ReadTagAttribute(tag, "type");
        // A prefetch (for a later page) or a dns-prefetch names nothing the mail shows:
        // only style sheets and preloads are hints.
        const bool preload = HasRelToken(rel, "preload") || HasRelToken(rel, "modulepreload");
        if (rel.find("stylesheet") != std::string::npos)
            hints.Add(ABaseUrl, href, hbpkStylesheet, media, type);
        else if (preload)
            hints.Add(ABaseUrl, href, PreloadKindFromAs(as), media, type);
        if (PreloadKindFromAs(as) == hbpkImage) {
            const std::string srcset = ReadTagAttribute(tag, "imagesrcset");
            if (!Core::Trim(srcset).empty())
                hints.AddSrcset(ABaseUrl, srcset);
        }
    }
    // The source attributes of media elements (video, audio and their source and track
    // children) name no image: a viewer that plays no media fetches nothing for them; a
    // video's poster is an image. A script's source is a script.
    std::vector<std::pair<size_t, size_t>> mediaTags;
    std::vector<std::pair<size_t, size_t>> scriptTags;
    for (const TRegExMatch& tag : MatchesAtStarts(AHtml, MediaTagPattern, tagStarts.Media)) {
        const bool script = Core::AsciiLowerCase(GroupValue(tag, 1)) == "script";
        (script ? scriptTags : mediaTags).emplace_back(tag.Index, tag.Index + tag.Length);
    }
    size_t media = 0;
    size_t script = 0;
    const auto inside = [](const std::vector<std::pair<size_t, size_t>>& ATags, size_t& ANext, size_t AAt) {
        while (ANext < ATags.size() && ATags[ANext].second <= AAt)
            ++ANext;
        return ANext < ATags.size() && ATags[ANext].first <= AAt;
    };
    const TAttributeStarts attributeStarts = FindAttributeStarts(AHtml);
    for (const TRegExMatch& match : MatchesAtStarts(AHtml, SourceAttributePattern, attributeStarts.Sources)) {
        const bool poster = Core::AsciiLowerCase(GroupValue(match, 1)) == "poster";
        if (inside(mediaTags, media, match.Index) && !poster)
            continue;
        hints.Add(ABaseUrl, FirstNonBlankGroup(match, 2, 4), inside(scriptTags, script, match.Index) ? hbpkScript : hbpkImage);
    }
    for (const TRegExMatch& match : MatchesAtStarts(AHtml, SrcsetAttributePattern, attributeStarts.Srcsets))
        hints.AddSrcset(ABaseUrl, FirstNonBlankGroup(match, 2, 4));
    for (const TRegExMatch& block : MatchesAtStarts(AHtml, StyleBlockPattern, tagStarts.Styles))
        hints.ScanCss(GroupValue(block, 1), ABaseUrl);
    hints.ScanCss(AHtml, ABaseUrl);
    return hints.Take();
}

int32_t PreloadHintedResources(THtmlBrowserResourceLoader& ALoader, const std::vector<THtmlBrowserPreloadHint>& AHints,
    THtmlBrowserRemoteConsent AConsent, const THtmlBrowserCancelQuery& AShouldCancel,
    const THtmlPreloadFailureReport& AOnFailure)
{
    // Every kind waits for the consent: a stylesheet, a font or an @import reaches a
    // tracker as surely as an image does.
    if (AConsent != hbrcAllowed)
        return 0;
    int32_t fetched = 0;
    // The hints, and after them what the fetched style sheets name (their imports, fonts
    // and other urls, resolved against the sheet), as a browser fetches them; a few
    // hundred at most, so that sheets importing each other end.
    constexpr size_t MaxNamedBySheets = 256;
    std::vector<THtmlBrowserPreloadHint> pending = AHints;
    std::unordered_set<std::string> seen;
    const auto keyOf = [](const THtmlBrowserPreloadHint& AHint) {
        return Core::AsciiLowerCase(AHint.Url) + '\x01' + static_cast<char>('0' + AHint.Kind);
    };
    for (const THtmlBrowserPreloadHint& hint : pending)
        seen.insert(keyOf(hint));
    size_t named = 0;
    for (size_t next = 0; next < pending.size(); ++next) {
        const THtmlBrowserPreloadHint hint = pending[next];
        if (IsCancelRequested(AShouldCancel))
            break;
        // Inline images are decoded by the viewer, not fetched.
        if (Core::AsciiStartsWithIgnoreCase(Core::Trim(hint.Url), "data:"))
            continue;
        try {
            bool ok = false;
            if (hint.Kind == hbpkStylesheet) {
                std::string text;
                ok = ALoader.FetchText(hint.Url, text, hbrkStylesheet, AShouldCancel, hblfRefused);
                if (ok) {
                    THtmlBrowserPreloadHintList sheet;
                    sheet.ScanCss(text, hint.Url);
                    for (THtmlBrowserPreloadHint& found : sheet.Take()) {
                        if (named < MaxNamedBySheets && seen.insert(keyOf(found)).second) {
                            pending.push_back(std::move(found));
                            ++named;
                        }
                    }
                }
            } else {
                std::string bytes, finalUrl, mimeType;
                ok = ALoader.FetchBytes(hint.Url, bytes, finalUrl, mimeType, hint.Kind == hbpkImage ? hbrkImage : hbrkBinary, {},
                    AShouldCancel, hblfRefused);
            }
            if (ok)
                ++fetched;
        } catch (const Velmora::Core::Exception& error) {
            // A failed preload is a missing resource, nothing more.
            if (AOnFailure)
                AOnFailure(hint, error);
        }
    }
    return fetched;
}

}
