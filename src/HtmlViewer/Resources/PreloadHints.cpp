#include "HtmlViewer/Resources/PreloadHints.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Resources/UrlParts.h"
#include "HtmlViewer/Text/RegEx.h"

#include <utility>


namespace HtmlViewer {

namespace Core = Velmora::Core;

namespace {

constexpr const char* SourceAttributePattern
    = "(?is)\\b(src|background|data-src|data-original|data-lazy-src|data-background|data-actualsrc|data-orig-src|"
      "data-src-retina|poster)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))";
// The start tags whose source attributes are no images.
constexpr const char* MediaTagPattern = "(?is)<(video|audio|source|track|script)\\b[^>]*>";
constexpr const char* SrcsetAttributePattern = "(?is)\\b(srcset|data-srcset|imagesrcset)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))";
constexpr const char* ImportPattern = "(?is)@import\\s+(?:url\\(\\s*)?(?:\"([^\"]+)\"|'([^']+)'|([^\\s;)]+))\\s*\\)?";
constexpr const char* FontFacePattern = "(?is)@font-face\\s*\\{(.*?)\\}";
constexpr const char* PreloadCssUrlPattern = "(?is)url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)";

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
    for (const TRegExMatch& match : CachedRegExMatches(ACss, ImportPattern)) {
        const std::string reference = Core::TrimCopy(FirstNonBlankGroup(match, 1, 3));
        if (reference.empty() || reference[0] == '#')
            continue;
        imports.insert(Core::AsciiLowerCase(reference));
        Add(ABase, reference, hbpkStylesheet);
    }
    for (const TRegExMatch& face : CachedRegExMatches(ACss, FontFacePattern))
        for (const TRegExMatch& match : CachedRegExMatches(GroupValue(face, 1), PreloadCssUrlPattern)) {
            const std::string reference = Core::TrimCopy(GroupValue(match, 2));
            if (reference.empty() || reference[0] == '#')
                continue;
            fonts.insert(Core::AsciiLowerCase(reference));
            Add(ABase, reference, hbpkFont);
        }
    for (const TRegExMatch& match : CachedRegExMatches(ACss, PreloadCssUrlPattern)) {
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

std::vector<THtmlBrowserPreloadHint> DiscoverPreloadHints(std::string_view AHtml, std::string_view ABaseUrl)
{
    THtmlBrowserPreloadHintList hints;
    if (Core::Trim(AHtml).empty())
        return {};
    for (const TRegExMatch& link : CachedRegExMatches(AHtml, "(?is)<link\\b[^>]*>")) {
        const std::string& tag = link.Value;
        const std::string rel = Core::AsciiLowerCase(ReadTagAttribute(tag, "rel"));
        const std::string href = ReadTagAttribute(tag, "href");
        const std::string as = ReadTagAttribute(tag, "as");
        const std::string media = ReadTagAttribute(tag, "media");
        const std::string type = ReadTagAttribute(tag, "type");
        if (rel.find("stylesheet") != std::string::npos)
            hints.Add(ABaseUrl, href, hbpkStylesheet, media, type);
        else if (rel.find("preload") != std::string::npos || rel.find("prefetch") != std::string::npos)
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
    for (const TRegExMatch& tag : CachedRegExMatches(AHtml, MediaTagPattern)) {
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
    for (const TRegExMatch& match : CachedRegExMatches(AHtml, SourceAttributePattern)) {
        const bool poster = Core::AsciiLowerCase(GroupValue(match, 1)) == "poster";
        if (inside(mediaTags, media, match.Index) && !poster)
            continue;
        hints.Add(ABaseUrl, FirstNonBlankGroup(match, 2, 4), inside(scriptTags, script, match.Index) ? hbpkScript : hbpkImage);
    }
    for (const TRegExMatch& match : CachedRegExMatches(AHtml, SrcsetAttributePattern))
        hints.AddSrcset(ABaseUrl, FirstNonBlankGroup(match, 2, 4));
    for (const TRegExMatch& block : CachedRegExMatches(AHtml, "(?is)<style\\b[^>]*>(.*?)</style>"))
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
    for (const THtmlBrowserPreloadHint& hint : AHints) {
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
