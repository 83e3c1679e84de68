#include "HtmlViewer/Resources/DocumentLoader.h"

#include "Core/Utf8.h"
#include "HtmlViewer/Resources/UrlParts.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/WebFonts.h"

#include <functional>
#include <memory>

namespace HtmlViewer {

namespace Core = Velmora::Core;

namespace {

constexpr const char* CssUrlPattern = "(?is)url\\(\\s*([\"']?)([^)'\"\"]+)\\1\\s*\\)";
constexpr const char* FontAccept = "font/woff2,font/woff,font/ttf,font/otf,application/font-sfnt;q=0.9,*/*;q=0.2";

std::string Group(const TRegExMatch& AMatch, size_t AGroup)
{
    return AGroup < AMatch.Groups.size() && AMatch.Groups[AGroup].Success ? AMatch.Groups[AGroup].Value : std::string();
}

// Rebuilds AText with every match replaced by what AReplace returns (nullopt keeps the
// match). AReplace may stop the walk by setting AStop; the rest is then copied unchanged.
std::string ReplaceMatches(std::string_view AText, const std::vector<TRegExMatch>& AMatches,
    const std::function<bool(const TRegExMatch&, std::string&, bool&)>& AReplace)
{
    std::string out;
    out.reserve(AText.size());
    size_t position = 0;
    bool stop = false;
    for (const TRegExMatch& match : AMatches) {
        const size_t start = match.Index - 1;
        if (start < position)
            continue;
        std::string replacement;
        const bool replaced = AReplace(match, replacement, stop);
        if (stop)
            break;
        out.append(AText.substr(position, start - position));
        out += replaced ? replacement : match.Value;
        position = start + match.Length;
    }
    out.append(AText.substr(position));
    return out;
}

std::string WrapMedia(std::string_view AMedia, const std::string& ACss)
{
    const std::string_view media = Core::Trim(AMedia);
    if (media.empty() || Core::AsciiEqualsIgnoreCase(media, "all"))
        return ACss;
    return "@media " + std::string(media) + " {\r\n" + ACss + "\r\n}";
}

// Sub-resources of a page from the network never come from local files.
THtmlBrowserLocalFiles LocalFilesFor(std::string_view ABaseUrl)
{
    const std::string_view base = Core::Trim(ABaseUrl);
    return Core::AsciiStartsWithIgnoreCase(base, "http://") || Core::AsciiStartsWithIgnoreCase(base, "https://") ? hblfRefused
                                                                                                                 : hblfAllowed;
}

bool FetchStylesheetText(THtmlBrowserResourceLoader& ALoader, const std::string& AUrl, std::string_view ABaseUrl, std::string& AText,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    AText.clear();
    try {
        return ALoader.FetchText(AUrl, AText, hbrkStylesheet, AShouldCancel, LocalFilesFor(ABaseUrl));
    } catch (const Velmora::Core::Exception&) {
        AText.clear();
        return false;
    }
}

}

std::string RewriteCssUrls(std::string_view ACss, std::string_view ABaseUrl)
{
    return ReplaceMatches(ACss, CachedRegExMatches(ACss, CssUrlPattern), [&](const TRegExMatch& AMatch, std::string& AOut, bool&) {
        const std::string reference = Core::TrimCopy(Group(AMatch, 2));
        if (reference.empty() || Core::AsciiStartsWithIgnoreCase(reference, "data:") || reference[0] == '#')
            return false;
        const std::string quote = Group(AMatch, 1);
        AOut = "url(" + quote + ResolveBrowserUrl(ABaseUrl, reference) + quote + ")";
        return true;
    });
}

std::string InlineCssImports(THtmlBrowserResourceLoader& ALoader, std::string_view ACss, std::string_view ABaseUrl, int ADepth,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    if (ADepth >= MaxInlinedImportDepth)
        return std::string(ACss);
    const auto matches = CachedRegExMatches(ACss, "(?is)@import\\s+(?:url\\(\\s*)?[\"']?([^\"'\\)\\s;]+)[\"']?\\s*\\)?\\s*([^;]*);");
    return ReplaceMatches(ACss, matches, [&](const TRegExMatch& AMatch, std::string& AOut, bool& AStop) {
        if (IsCancelRequested(AShouldCancel)) {
            AStop = true;
            return false;
        }
        const std::string url = ResolveBrowserUrl(ABaseUrl, Group(AMatch, 1));
        std::string text;
        if (!FetchStylesheetText(ALoader, url, ABaseUrl, text, AShouldCancel))
            return false;
        text = RewriteCssUrls(InlineCssImports(ALoader, text, url, ADepth + 1, AShouldCancel), url);
        AOut = WrapMedia(Group(AMatch, 2), text);
        return true;
    });
}

std::string InlineLinkedStylesheets(THtmlBrowserResourceLoader& ALoader, std::string_view AHtml, std::string_view ABaseUrl,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    if (Core::Trim(AHtml).empty())
        return std::string(AHtml);
    const auto links = CachedRegExMatches(AHtml, "(?is)<link\\b[^>]*>");
    if (links.empty())
        return std::string(AHtml);
    bool cancelled = false;
    std::string result = ReplaceMatches(AHtml, links, [&](const TRegExMatch& AMatch, std::string& AOut, bool& AStop) {
        if (IsCancelRequested(AShouldCancel)) {
            cancelled = AStop = true;
            return false;
        }
        const std::string& tag = AMatch.Value;
        const std::string href = Core::TrimCopy(ReadTagAttribute(tag, "href"));
        if (Core::AsciiLowerCase(ReadTagAttribute(tag, "rel")).find("stylesheet") == std::string::npos || href.empty())
            return false;
        const std::string url = ResolveBrowserUrl(ABaseUrl, href);
        if (PreloadKindFromUrl(url) == hbpkFont)
            return false;
        std::string text;
        if (!FetchStylesheetText(ALoader, url, ABaseUrl, text, AShouldCancel))
            return false;
        text = CachedRegExReplace(text, "(?is)^\\s*@charset\\s+[\"'][^\"']+[\"']\\s*;", "");
        text = RewriteCssUrls(InlineCssImports(ALoader, text, url, 0, AShouldCancel), url);
        AOut = "<style>" + WrapMedia(ReadTagAttribute(tag, "media"), text) + "</style>";
        return true;
    });
    return cancelled ? std::string(AHtml) : result;
}

void LoadCssFontFaces(THtmlBrowserResourceLoader& ALoader, std::string_view ACss, std::string_view ABaseUrl,
    THtmlWebFontScope& AFonts, const THtmlBrowserCancelQuery& AShouldCancel)
{
    for (const TRegExMatch& face : CachedRegExMatches(ACss, "(?is)@font-face\\s*\\{(.*?)\\}")) {
        if (IsCancelRequested(AShouldCancel))
            return;
        const std::string rule = Group(face, 1);
        const TRegExMatch family = CachedRegExMatch(rule, "(?is)font-family\\s*:\\s*(?:\"([^\"]+)\"|'([^']+)'|([^;]+))\\s*;");
        std::string name;
        for (size_t group = 1; group <= 3 && name.empty(); ++group)
            name = Core::TrimCopy(Group(family, group));
        if (name.empty())
            continue;
        for (const TRegExMatch& source : CachedRegExMatches(rule, CssUrlPattern)) {
            if (IsCancelRequested(AShouldCancel))
                return;
            const std::string reference = Core::TrimCopy(Group(source, 2));
            if (reference.empty())
                continue;
            try {
                std::string bytes, finalUrl, mimeType;
                if (ALoader.FetchBytes(ResolveBrowserUrl(ABaseUrl, reference), bytes, finalUrl, mimeType, hbrkBinary, FontAccept,
                        AShouldCancel, LocalFilesFor(ABaseUrl))
                    && AFonts.RegisterWebFont(name, bytes))
                    break;
            } catch (const Velmora::Core::Exception&) {
                // The next source is tried.
            }
        }
    }
}

std::string InlineDocumentStyles(THtmlBrowserResourceLoader& ALoader, std::string_view AHtml, std::string_view ABaseUrl,
    THtmlWebFontScope& AFonts, const THtmlBrowserCancelQuery& AShouldCancel)
{
    const std::string linked = InlineLinkedStylesheets(ALoader, AHtml, ABaseUrl, AShouldCancel);
    if (Core::Trim(linked).empty() || IsCancelRequested(AShouldCancel))
        return linked;
    bool cancelled = false;
    std::string result = ReplaceMatches(linked, CachedRegExMatches(linked, "(?is)(<style\\b[^>]*>)(.*?)</style\\s*>"),
        [&](const TRegExMatch& AMatch, std::string& AOut, bool& AStop) {
            if (IsCancelRequested(AShouldCancel)) {
                cancelled = AStop = true;
                return false;
            }
            const std::string css = RewriteCssUrls(InlineCssImports(ALoader, Group(AMatch, 2), ABaseUrl, 0, AShouldCancel), ABaseUrl);
            LoadCssFontFaces(ALoader, css, ABaseUrl, AFonts, AShouldCancel);
            AOut = Group(AMatch, 1) + css + "</style>";
            return true;
        });
    return cancelled ? linked : result;
}

std::string InjectBaseElement(std::string_view AHtml, std::string_view ABaseUrl)
{
    if (Core::Trim(AHtml).empty() || Core::Trim(ABaseUrl).empty() || Core::AsciiFindIgnoreCase(AHtml, "<base ") != std::string_view::npos)
        return std::string(AHtml);
    const std::string base = "<base href=\"" + std::string(ABaseUrl) + "\">";
    const auto heads = CachedRegExMatches(AHtml, "(?is)<head\\b[^>]*>");
    if (heads.empty())
        return "<html><head>" + base + "</head><body>" + std::string(AHtml) + "</body></html>";
    return ReplaceMatches(AHtml, heads, [&](const TRegExMatch& AMatch, std::string& AOut, bool&) {
        AOut = AMatch.Value + base;
        return true;
    });
}

std::string RewriteSrcsetUrls(std::string_view ABaseUrl, std::string_view ASrcset)
{
    const std::string_view srcset = Core::Trim(ASrcset);
    if (srcset.empty())
        return {};
    std::string out;
    size_t start = 0;
    while (start <= srcset.size()) {
        size_t comma = srcset.find(',', start);
        if (comma == std::string_view::npos)
            comma = srcset.size();
        const std::string_view candidate = Core::Trim(srcset.substr(start, comma - start));
        start = comma + 1;
        std::vector<std::string> tokens;
        size_t from = 0;
        while (from < candidate.size()) {
            size_t space = candidate.find(' ', from);
            if (space == std::string_view::npos)
                space = candidate.size();
            if (space > from)
                tokens.emplace_back(candidate.substr(from, space - from));
            from = space + 1;
        }
        if (tokens.empty())
            continue;
        tokens[0] = ResolveBrowserUrl(ABaseUrl, tokens[0]);
        if (!out.empty())
            out += ", ";
        for (size_t i = 0; i < tokens.size(); ++i)
            out += (i ? " " : "") + tokens[i];
    }
    return out;
}

std::string RewriteResourceAttributeUrls(std::string_view AHtml, std::string_view ABaseUrl)
{
    const std::string first = ReplaceMatches(AHtml,
        CachedRegExMatches(AHtml, "(?is)\\b(src|href|background|data-src|data-original|data-lazy-src|data-background|data-actualsrc|"
                                  "data-orig-src|data-src-retina|poster)\\s*=\\s*[\"']([^\"']+)[\"']"),
        [&](const TRegExMatch& AMatch, std::string& AOut, bool&) {
            AOut = Group(AMatch, 1) + "=\"" + ResolveBrowserUrl(ABaseUrl, Group(AMatch, 2)) + "\"";
            return true;
        });
    return ReplaceMatches(first, CachedRegExMatches(first, "(?is)\\b(srcset|data-srcset|imagesrcset)\\s*=\\s*[\"']([^\"']+)[\"']"),
        [&](const TRegExMatch& AMatch, std::string& AOut, bool&) {
            AOut = Group(AMatch, 1) + "=\"" + RewriteSrcsetUrls(ABaseUrl, Group(AMatch, 2)) + "\"";
            return true;
        });
}

THtmlBrowserDocumentLoadResult BuildDocumentLoadResult(THtmlBrowserResourceLoader& ALoader, std::string_view AHtml,
    std::string_view AFinalUrl, const THtmlBrowserCancelQuery& AShouldCancel)
{
    THtmlBrowserDocumentLoadResult result;
    result.FinalUrl = Core::TrimCopy(AFinalUrl);
    result.Html = std::string(AHtml);
    if (!result.FinalUrl.empty()) {
        result.Html = InlineLinkedStylesheets(ALoader, result.Html, result.FinalUrl, AShouldCancel);
        if (IsCancelRequested(AShouldCancel))
            return {};
        result.Html = RewriteResourceAttributeUrls(InjectBaseElement(result.Html, result.FinalUrl), result.FinalUrl);
    }
    result.PreloadHints = DiscoverPreloadHints(result.Html, result.FinalUrl);
    return result;
}

bool LoadDocumentFromUrl(THtmlBrowserResourceLoader& ALoader, std::string_view AUrl, THtmlBrowserDocumentLoadResult& AResult,
    const THtmlBrowserCancelQuery& AShouldCancel)
{
    AResult = {};
    const std::string url(Core::Trim(AUrl));
    if (url.empty() || IsCancelRequested(AShouldCancel))
        return false;
    std::string html, finalUrl;
    if (!ALoader.FetchDocument(url, html, finalUrl, AShouldCancel, LocalFilesFor(url)) || IsCancelRequested(AShouldCancel))
        return false;
    if (Core::Trim(finalUrl).empty())
        finalUrl = url;
    AResult = BuildDocumentLoadResult(ALoader, html, finalUrl, AShouldCancel);
    return !IsCancelRequested(AShouldCancel) && !Core::Trim(AResult.Html).empty();
}

bool IsSameDocumentUrl(std::string_view AFirst, std::string_view ASecond)
{
    if (Core::Trim(AFirst).empty() || Core::Trim(ASecond).empty())
        return false;
    const auto withoutFragment = [](std::string_view AUrl) {
        const std::string_view url = Core::Trim(AUrl);
        return std::string(url.substr(0, url.find('#')));
    };
    const std::string first = withoutFragment(AFirst);
    const std::string second = withoutFragment(ASecond);
    THtmlBrowserUrlParts a, b;
    if (!TryParseBrowserUrlParts(first, a, hbupWithDefault) || !TryParseBrowserUrlParts(second, b, hbupWithDefault))
        return first == second;
    return a.Scheme == b.Scheme && Core::AsciiEqualsIgnoreCase(a.Host, b.Host) && a.Port == b.Port && a.Path == b.Path
        && a.Query == b.Query;
}

}
