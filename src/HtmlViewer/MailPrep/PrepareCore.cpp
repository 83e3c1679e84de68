#include "HtmlViewer/MailPrep/PrepareCore.h"

#include <bit>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MailPrepareEntries.h"
#include "HtmlViewer/MailPrep/MailText.h"
#include "HtmlViewer/MailPrep/MailViewUrls.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AppendUtf8;
using Velmora::Core::AsciiEndsWithIgnoreCase;
using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::HexDigitValue;
using Velmora::Core::Trim;
using Velmora::Core::TrimCopy;

constexpr size_t MinimumAppendedBreaks = 16;

// The start of a code point written as a placeholder: the marker, six hex digits, "__".
constexpr std::string_view Utf32PlaceholderMarker = "__VELMORA_UTF32_";

// Drops one trailing line break tag from AHead; false when it does not end with one.
bool DropTrailingBreak(std::string_view& AHead)
{
    static constexpr std::string_view Breaks[] = { "<br>", "<br/>", "<br />", "</br>" };
    for (std::string_view tag : Breaks)
        if (AsciiEndsWithIgnoreCase(AHead, tag)) {
            AHead.remove_suffix(tag.size());
            return true;
        }
    return false;
}

bool IsPrepareCidTerminator(char c)
{
    return static_cast<unsigned char>(c) <= 0x20 || c == '"' || c == '\'' || c == '(' || c == ')' || c == '<'
        || c == '>';
}

bool IsMimeTokenChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '!' || c == '#'
        || c == '$' || c == '&' || c == '^' || c == '_' || c == '.' || c == '+' || c == '-';
}

// "type/subtype" made of MIME token characters, else application/octet-stream.
std::string SafeMimeType(std::string_view AType)
{
    const std::string_view type = Trim(AType);
    const size_t slash = type.find('/');
    bool ok = slash != std::string_view::npos && slash > 0 && slash + 1 < type.size();
    for (size_t i = 0; ok && i < type.size(); ++i)
        ok = i == slash || IsMimeTokenChar(type[i]);
    return ok ? AsciiLowerCase(type) : std::string("application/octet-stream");
}

// Base64 text with white space removed, or empty when it holds anything else.
std::string CleanBase64(std::string_view AText)
{
    std::string out;
    out.reserve(AText.size());
    for (char c : AText) {
        if (static_cast<unsigned char>(c) <= 0x20)
            continue;
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+'
            || c == '/' || c == '=';
        if (!ok)
            return {};
        out += c;
    }
    return out;
}

bool IsAttributeNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':'
        || c == '_';
}

constexpr char32_t Windows1252High[32] = { 0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
    0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
    0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178 };

}

std::string PrepareMailHtmlCore(std::string_view AHtml, const TMailViewerMessageDto& AMessage)
{
    std::string html = TruncateAppendedDocument(AHtml);
    html = ReplaceUnpairedSurrogates(std::move(html));
    // A step with nothing to do would hand back a copy of the whole mail: it is only
    // run when its input holds what it changes.
    if (!AMessage.Attachments.empty())
        html = ReplaceCidReferences(html, AMessage);
    if (HasQuotedPrintableLeftovers(html))
        html = RepairQuotedPrintableLeftovers(html);
    if (html.find(Utf32PlaceholderMarker) != std::string::npos)
        html = DecodeUtf32Placeholders(html);
    if (html.find('[') != std::string::npos)
        html = StripConditionalComments(html);
    return ReplaceUnpairedSurrogates(std::move(html));
}

std::string PrepareMailHtmlDocument(std::string_view AHtml, const TMailViewerMessageDto& AMessage,
    const THtmlViewerPrepareOptions& AOptions, THtmlViewerJavaScriptResult& AScriptResult)
{
    return PrepareViewerHtml(PrepareMailHtmlCore(AHtml, AMessage), AOptions, AScriptResult);
}

std::string PrepareMailHtmlDocumentLenient(std::string_view AHtml, const TMailViewerMessageDto& AMessage)
{
    return PrepareViewerHtmlLenient(PrepareMailHtmlCore(AHtml, AMessage), false);
}

std::string TruncateAppendedDocument(std::string_view AHtml)
{
    // Found by the "<" and the "p": many tags end in "e", and hardly any has a "p" six
    // bytes after its "<".
    const size_t d1 = FastFindTextKeyed(AHtml, "<!doctype", 7);
    if (d1 == std::string_view::npos)
        return std::string(AHtml);
    const size_t d2 = FastFindTextKeyed(AHtml, "<!doctype", 7, d1 + 9);
    if (d2 == std::string_view::npos)
        return std::string(AHtml);
    std::string_view head = AHtml.substr(0, d2);
    size_t breaks = 0;
    while (true) {
        head = Velmora::Core::TrimRight(head);
        if (!DropTrailingBreak(head))
            break;
        ++breaks;
    }
    if (breaks < MinimumAppendedBreaks)
        return std::string(AHtml);
    std::string out(head);
    if (AsciiFindIgnoreCase(out, "<body") != std::string::npos && AsciiFindIgnoreCase(out, "</body") == std::string::npos)
        out += "</body>";
    if (AsciiFindIgnoreCase(out, "<html") != std::string::npos && AsciiFindIgnoreCase(out, "</html") == std::string::npos)
        out += "</html>";
    return out;
}

std::string ReplaceCidReferences(std::string_view AHtml, const TMailViewerMessageDto& AMessage)
{
    // Lower-case id to URL; the first attachment with an id wins, as the first
    // replacement would have.
    std::unordered_map<std::string, std::string> urls;
    for (const auto& attachment : AMessage.Attachments) {
        std::string id;
        for (char c : Trim(attachment.ContentId))
            if (c != '<' && c != '>')
                id += c;
        id = TrimCopy(id);
        if (id.empty())
            continue;
        std::string url;
        const std::string base64 = CleanBase64(attachment.ContentBase64);
        if (!base64.empty())
            url = "data:" + SafeMimeType(attachment.MimeType) + ";base64," + base64;
        else if (!Trim(attachment.FilePath).empty())
            url = BuildPlainFileUrl(Trim(attachment.FilePath));
        if (!url.empty())
            urls.emplace(AsciiLowerCase(id), std::move(url));
    }
    if (urls.empty() || AHtml.empty())
        return std::string(AHtml);
    const std::string lower = AsciiLowerCase(AHtml);
    std::string out;
    out.reserve(AHtml.size());
    size_t at = 0;
    size_t from = 0;
    while (true) {
        const size_t p = lower.find("cid:", from);
        if (p == std::string::npos)
            break;
        size_t idStart = p + 4;
        size_t end;
        std::string_view id;
        if (idStart < AHtml.size() && AHtml[idStart] == '<') {
            ++idStart;
            const size_t close = AHtml.find('>', idStart);
            id = AHtml.substr(idStart, (close == std::string_view::npos ? AHtml.size() : close) - idStart);
            end = close == std::string_view::npos ? AHtml.size() : close + 1;
        } else {
            end = idStart;
            while (end < AHtml.size() && !IsPrepareCidTerminator(AHtml[end]))
                ++end;
            id = AHtml.substr(idStart, end - idStart);
        }
        const auto found = id.empty() ? urls.end() : urls.find(AsciiLowerCase(Trim(id)));
        if (found != urls.end()) {
            out.append(AHtml.substr(at, p - at));
            out += found->second;
            at = end;
        }
        from = end > p + 4 ? end : p + 4;
    }
    out.append(AHtml.substr(at));
    return out;
}

bool HasQuotedPrintableLeftovers(std::string_view AHtml)
{
    // Two of the markers, looked for in one pass: a place is a candidate when its first two
    // bytes start one of them ("=3", "3D", "=E", "?=", "=C"), sixteen places at a time.
    static constexpr std::string_view Markers[] = { "=3D", "3D&quot;", "=E2=80", "?=\"\"", "=C2=" };
    unsigned found = 0;
    // True once two markers are found.
    const auto candidate = [&](size_t AAt) {
        const std::string_view rest = AHtml.substr(AAt);
        for (size_t m = 0; m < std::size(Markers); ++m)
            if (rest.starts_with(Markers[m]))
                found |= 1u << m;
        return std::popcount(found) >= 2;
    };
    const char* const data = AHtml.data();
    const size_t n = AHtml.size();
    size_t at = 0;
#if defined(__SSE2__)
    const auto is = [](__m128i ABytes, char AByte) { return _mm_cmpeq_epi8(ABytes, _mm_set1_epi8(AByte)); };
    for (; at + 17 <= n; at += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1));
        const __m128i afterEquals = _mm_or_si128(_mm_or_si128(is(next, '3'), is(next, 'E')), is(next, 'C'));
        const __m128i starts = _mm_or_si128(_mm_and_si128(is(here, '='), afterEquals),
            _mm_or_si128(_mm_and_si128(is(here, '3'), is(next, 'D')), _mm_and_si128(is(here, '?'), is(next, '='))));
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(starts)); mask != 0; mask &= mask - 1)
            if (candidate(at + static_cast<size_t>(std::countr_zero(mask))))
                return true;
    }
#endif
    for (; at < n; ++at)
        if ((data[at] == '=' || data[at] == '3' || data[at] == '?') && candidate(at))
            return true;
    return false;
}

std::string DecodeQuotedPrintableBytes(std::string_view ABytes)
{
    if (ABytes.empty())
        return {};
    if (Velmora::Core::IsValidUtf8(ABytes) && ABytes.find("\xEF\xBF\xBD") == std::string_view::npos)
        return std::string(ABytes);
    std::string out;
    out.reserve(ABytes.size() * 2);
    for (unsigned char byte : ABytes) {
        if (byte < 0x80)
            out += static_cast<char>(byte);
        else if (byte < 0xA0)
            AppendUtf8(out, Windows1252High[byte - 0x80]);
        else
            AppendUtf8(out, byte);
    }
    return out;
}

std::string RepairQuotedPrintableLeftovers(std::string_view AHtml)
{
    if (!HasQuotedPrintableLeftovers(AHtml))
        return std::string(AHtml);
    std::string out;
    out.reserve(AHtml.size());
    bool inTag = false;
    size_t i = 0;
    while (i < AHtml.size()) {
        const char c = AHtml[i];
        if (c == '<')
            inTag = true;
        if (c == '=') {
            if (i + 1 < AHtml.size() && (AHtml[i + 1] == '\r' || AHtml[i + 1] == '\n')) {
                i += 1;
                while (i < AHtml.size() && (AHtml[i] == '\r' || AHtml[i] == '\n'))
                    ++i;
                continue;
            }
            const bool assignment = inTag && i > 0 && IsAttributeNameChar(AHtml[i - 1]);
            if (!assignment) {
                std::string bytes;
                size_t j = i;
                while (j + 2 < AHtml.size() + 0 && AHtml[j] == '=' && HexDigitValue(AHtml[j + 1]) >= 0
                    && HexDigitValue(AHtml[j + 2]) >= 0) {
                    bytes += static_cast<char>(HexDigitValue(AHtml[j + 1]) * 16 + HexDigitValue(AHtml[j + 2]));
                    j += 3;
                }
                if (!bytes.empty()) {
                    out += DecodeQuotedPrintableBytes(bytes);
                    i = j;
                    continue;
                }
            }
        }
        out += c;
        if (c == '>')
            inTag = false;
        ++i;
    }
    CachedRegExReplaceIn(out, "(?is)=\\s*\"3D&quot;([^<>\"\\r\\n]*?)&quot;\"=?", "=\"$1\"");
    CachedRegExReplaceIn(out, "(?is)\\b([a-zA-Z_:][a-zA-Z0-9_:\\-]*)\\s*=\\s*3D&quot;([^<>\"\\r\\n]*?)&quot;",
        "$1=\"$2\"");
    CachedRegExReplaceIn(out, "(?is)\\?=\"\"", "");
    // Preformatted text keeps its spaces and line breaks.
    return CollapseWhiteSpaceOutsidePre(out);
}

std::string DecodeUtf32Placeholders(std::string_view AHtml)
{
    constexpr std::string_view Marker = Utf32PlaceholderMarker;
    size_t next = AHtml.find(Marker);
    if (next == std::string_view::npos)
        return std::string(AHtml);
    std::string out;
    out.reserve(AHtml.size());
    size_t at = 0;
    while (next != std::string_view::npos) {
        out.append(AHtml.substr(at, next - at));
        const size_t digits = next + Marker.size();
        bool valid = digits + 8 <= AHtml.size() && AHtml.substr(digits + 6, 2) == "__";
        char32_t value = 0;
        for (size_t k = 0; valid && k < 6; ++k) {
            const int digit = HexDigitValue(AHtml[digits + k]);
            valid = digit >= 0;
            value = value * 16 + static_cast<char32_t>(digit < 0 ? 0 : digit);
        }
        valid = valid && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
        if (valid) {
            AppendUtf8(out, value);
            at = digits + 8;
        } else {
            out += Marker;
            at = digits;
        }
        next = AHtml.find(Marker, at);
    }
    out.append(AHtml.substr(at));
    return out;
}

std::string StripConditionalComments(std::string_view AHtml)
{
    if (AHtml.find("[") == std::string_view::npos)
        return std::string(AHtml);
    // Each pass runs only when the text holds what every match of its pattern contains:
    // "<![" (no letters, so no case), or "[if" in any case. A pass that cannot match would
    // only scan and copy the whole mail (a long newsletter is megabytes, passed on five
    // times).
    // "<![" holds no letter, so the search that ignores case finds what an exact one finds;
    // it looks for the "<" and the "[" together instead of stopping at every "<".
    auto mayMatchOpenBracket
        = [](std::string_view AText) { return FastFindTextKeyed(AText, "<![", 2) != std::string_view::npos; };
    std::string html = mayMatchOpenBracket(AHtml)
        ? CachedRegExReplace(AHtml, "(?is)<!--\\s*\\[if\\s+(?!\\!)[^\\]]+\\]\\s*>.*?<!\\[\\s*endif\\s*\\]\\s*-->", "")
        : std::string(AHtml);
    if (AsciiFindIgnoreCase(html, "[if") != std::string::npos)
        CachedRegExReplaceIn(html, "(?is)<!--\\s*\\[if\\s+![^\\]]+\\]\\s*>\\s*(?:<!-->|<!---->)", "");
    if (!mayMatchOpenBracket(html))
        return html;
    CachedRegExReplaceIn(html, "(?is)<!--\\s*<!\\[endif\\]\\s*-->", "");
    if (!mayMatchOpenBracket(html))
        return html;
    CachedRegExReplaceIn(html, "(?is)<!\\[\\s*if\\s+![^\\]]+\\]\\s*>", "");
    if (!mayMatchOpenBracket(html))
        return html;
    return CachedRegExReplace(html, "(?is)<!\\[\\s*endif\\s*\\]>", "");
}

}
