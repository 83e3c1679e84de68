#include "HtmlViewer/MailPrep/PrepareCore.h"

#include <bit>
#include <unordered_map>

#if defined(__SSE2__)
#include <immintrin.h>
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

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// The first place from AFrom whose two bytes start a quoted-printable marker ("=3", "3D",
// "=E", "?=", "=C"), thirty-two places at a time; npos when there is none before the last
// whole block, with AFrom moved to the first place not read.
__attribute__((target("avx2"))) size_t NextLeftoverCandidate32(std::string_view AHtml, size_t& AFrom)
{
    const char* const data = AHtml.data();
    const size_t n = AHtml.size();
    const __m256i equals = _mm256_set1_epi8('=');
    const __m256i three = _mm256_set1_epi8('3');
    for (; AFrom + 33 <= n; AFrom += 32) {
        const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + AFrom));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + AFrom + 1));
        const __m256i afterEquals = _mm256_or_si256(
            _mm256_or_si256(_mm256_cmpeq_epi8(next, three), _mm256_cmpeq_epi8(next, _mm256_set1_epi8('E'))),
            _mm256_cmpeq_epi8(next, _mm256_set1_epi8('C')));
        const __m256i threeD
            = _mm256_and_si256(_mm256_cmpeq_epi8(here, three), _mm256_cmpeq_epi8(next, _mm256_set1_epi8('D')));
        const __m256i questionEquals
            = _mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('?')), _mm256_cmpeq_epi8(next, equals));
        const __m256i starts = _mm256_or_si256(
            _mm256_and_si256(_mm256_cmpeq_epi8(here, equals), afterEquals), _mm256_or_si256(threeD, questionEquals));
        const unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(starts));
        if (mask != 0)
            return AFrom + static_cast<size_t>(std::countr_zero(mask));
    }
    return std::string_view::npos;
}
#endif

}

bool HasQuotedPrintableLeftovers(std::string_view AHtml)
{
    // Two of the markers, looked for in one pass: a place is a candidate when its first two
    // bytes start one of them ("=3", "3D", "=E", "?=", "=C"), thirty-two places at a time
    // with AVX2, else sixteen.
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
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        for (size_t next = NextLeftoverCandidate32(AHtml, at); next != std::string_view::npos;
             next = NextLeftoverCandidate32(AHtml, at)) {
            if (candidate(next))
                return true;
            at = next + 1;
        }
#endif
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

namespace {

// The conditional comment expressions' "\\s": the ASCII white space of the expression
// engine (space, tab, LF, VT, FF, CR).
bool IsExpressionSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t SkipExpressionSpaces(std::string_view AText, size_t AAt)
{
    while (AAt < AText.size() && IsExpressionSpace(AText[AAt]))
        ++AAt;
    return AAt;
}

// Whether ALiteral (lower case) stands at AAt, ASCII letters in any case.
bool LiteralAt(std::string_view AText, size_t AAt, std::string_view ALiteral)
{
    return AAt <= AText.size() && AText.size() - AAt >= ALiteral.size()
        && Velmora::Core::AsciiEqualsIgnoreCase(AText.substr(AAt, ALiteral.size()), ALiteral);
}

// What a matcher below says of the place of a "<!--".
enum TCommentMatch : uint8_t {
    cmNone,   // no match starts here
    cmMatch,  // a match starts here and ends at the end it gives
    cmNoMore, // no match starts here or anywhere after
    cmUnsure, // the expression engine might not find the match (its match limit)
};

// The first "]" at or after a place, remembered for the next: the "<!--"s are tried in
// order, and the first "]" after one is the first after each later one up to it. A text of
// many openers without a "]" is read once instead of once for each of them.
class TBracketFinder {
public:
    size_t Next(std::string_view AText, size_t AAt)
    {
        if (!FKnown || AAt < FFrom || (FFound != std::string_view::npos && AAt > FFound)) {
            FKnown = true;
            FFrom = AAt;
            FFound = AText.find(']', AAt);
        }
        return FFound;
    }

private:
    bool FKnown = false;
    size_t FFrom = 0;
    size_t FFound = std::string_view::npos;
};

// The bound on the text the lazy part of the hidden-block expression passes over, well
// below the engine's match limit (it counts about one step a character there).
constexpr size_t HiddenBlockLazyBound = 500000;

// "(?is)<!--\\s*\\[if\\s+(?!\\!)[^\\]]+\\]\\s*>.*?<!\\[\\s*endif\\s*\\]\\s*-->" at AAt, for a
// text well-formed where the match stands. The name part runs to the first "]" after the
// "if" whichever way the white space before it is split; a "!" or "]" right after that
// white space is passed over by giving its last white-space character to the name part, so
// it needs two.
TCommentMatch MatchHiddenBlock(std::string_view AText, size_t AAt, size_t& AEnd, TBracketFinder& ABrackets)
{
    size_t i = SkipExpressionSpaces(AText, AAt + 4);
    if (!LiteralAt(AText, i, "[if"))
        return cmNone;
    const size_t spaces = i + 3;
    i = SkipExpressionSpaces(AText, spaces);
    if (i == spaces || i >= AText.size())
        return cmNone;
    if ((AText[i] == '!' || AText[i] == ']') && i - spaces < 2)
        return cmNone;
    const size_t close = ABrackets.Next(AText, AText[i] == ']' ? i : i + 1);
    // Without a "]" after it no later opener has one either.
    if (close == std::string_view::npos)
        return cmNoMore;
    i = SkipExpressionSpaces(AText, close + 1);
    if (i >= AText.size() || AText[i] != '>')
        return cmNone;
    const size_t content = i + 1;
    // The first end the lazy part reaches.
    for (size_t at = FastFindTextKeyed(AText, "<![", 2, content); at != std::string_view::npos;
         at = FastFindTextKeyed(AText, "<![", 2, at + 1)) {
        i = SkipExpressionSpaces(AText, at + 3);
        if (!LiteralAt(AText, i, "endif"))
            continue;
        i = SkipExpressionSpaces(AText, i + 5);
        if (!LiteralAt(AText, i, "]"))
            continue;
        i = SkipExpressionSpaces(AText, i + 1);
        if (!LiteralAt(AText, i, "-->"))
            continue;
        if (at - content > HiddenBlockLazyBound)
            return cmUnsure;
        AEnd = i + 3;
        return cmMatch;
    }
    // Every later match would need an end after its name part, which ends here or later.
    return cmNoMore;
}

// "(?is)<!--\\s*\\[if\\s+![^\\]]+\\]\\s*>\\s*(?:<!-->|<!---->)" at AAt, for a text well-formed there.
TCommentMatch MatchRevealedOpener(std::string_view AText, size_t AAt, size_t& AEnd, TBracketFinder& ABrackets)
{
    size_t i = SkipExpressionSpaces(AText, AAt + 4);
    if (!LiteralAt(AText, i, "[if"))
        return cmNone;
    const size_t spaces = i + 3;
    i = SkipExpressionSpaces(AText, spaces);
    if (i == spaces || !LiteralAt(AText, i, "!") || LiteralAt(AText, i + 1, "]"))
        return cmNone;
    const size_t close = ABrackets.Next(AText, i + 1);
    if (close == std::string_view::npos)
        return cmNoMore;
    i = SkipExpressionSpaces(AText, close + 1);
    if (!LiteralAt(AText, i, ">"))
        return cmNone;
    i = SkipExpressionSpaces(AText, i + 1);
    if (LiteralAt(AText, i, "<!-->"))
        AEnd = i + 5;
    else if (LiteralAt(AText, i, "<!---->"))
        AEnd = i + 7;
    else
        return cmNone;
    return cmMatch;
}

// "(?is)<!--\\s*<!\\[endif\\]\\s*-->" at AAt.
TCommentMatch MatchRevealedCloser(std::string_view AText, size_t AAt, size_t& AEnd)
{
    size_t i = SkipExpressionSpaces(AText, AAt + 4);
    if (!LiteralAt(AText, i, "<![endif]"))
        return cmNone;
    i = SkipExpressionSpaces(AText, i + 9);
    if (!LiteralAt(AText, i, "-->"))
        return cmNone;
    AEnd = i + 3;
    return cmMatch;
}

// AText with every match of an expression that starts with "<!--" removed, as replacing
// its matches with nothing does: each match is looked for at the "<!--"s from the end of
// the one before. False, with AOut undefined, when AMatchAt is unsure or a match holds
// malformed UTF-8.
template <typename TMatchAt>
bool RemoveCommentMatches(std::string_view AText, TMatchAt&& AMatchAt, std::string& AOut)
{
    AOut.clear();
    size_t copied = 0;
    size_t at = FastFindTextKeyed(AText, "<!--", 2);
    while (at != std::string_view::npos) {
        size_t end = 0;
        const TCommentMatch match = AMatchAt(AText, at, end);
        if (match == cmUnsure)
            return false;
        if (match == cmNoMore)
            break;
        if (match == cmNone) {
            at = FastFindTextKeyed(AText, "<!--", 2, at + 1);
            continue;
        }
        // A malformed sequence in the match would stop the expression there (elsewhere such
        // bytes change no match).
        if (!Velmora::Core::IsValidUtf8(AText.substr(at, end - at)))
            return false;
        if (AOut.empty())
            AOut.reserve(AText.size());
        AOut.append(AText.substr(copied, at - copied));
        copied = end;
        at = FastFindTextKeyed(AText, "<!--", 2, end);
    }
    AOut.append(AText.substr(copied));
    return true;
}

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
    // The three passes over comments are read by hand, at the "<!--"s only; by the
    // expressions where a match holds malformed UTF-8 (they match no character of it) or is
    // a hidden block too long to be sure of the engine's match limit.
    std::string stripped;
    std::string html;
    TBracketFinder hiddenBrackets;
    const auto hidden = [&](std::string_view AText, size_t AAt, size_t& AEnd) {
        return MatchHiddenBlock(AText, AAt, AEnd, hiddenBrackets);
    };
    if (!mayMatchOpenBracket(AHtml))
        html.assign(AHtml);
    else if (RemoveCommentMatches(AHtml, hidden, stripped))
        html = std::move(stripped);
    else
        html = CachedRegExReplace(AHtml, "(?is)<!--\\s*\\[if\\s+(?!\\!)[^\\]]+\\]\\s*>.*?<!\\[\\s*endif\\s*\\]\\s*-->", "");
    if (AsciiFindIgnoreCase(html, "[if") != std::string::npos) {
        TBracketFinder brackets;
        const auto opener = [&](std::string_view AText, size_t AAt, size_t& AEnd) {
            return MatchRevealedOpener(AText, AAt, AEnd, brackets);
        };
        if (RemoveCommentMatches(html, opener, stripped))
            html.swap(stripped);
        else
            CachedRegExReplaceIn(html, "(?is)<!--\\s*\\[if\\s+![^\\]]+\\]\\s*>\\s*(?:<!-->|<!---->)", "");
    }
    if (!mayMatchOpenBracket(html))
        return html;
    if (RemoveCommentMatches(html, MatchRevealedCloser, stripped))
        html.swap(stripped);
    else
        CachedRegExReplaceIn(html, "(?is)<!--\\s*<!\\[endif\\]\\s*-->", "");
    if (!mayMatchOpenBracket(html))
        return html;
    CachedRegExReplaceIn(html, "(?is)<!\\[\\s*if\\s+![^\\]]+\\]\\s*>", "");
    if (!mayMatchOpenBracket(html))
        return html;
    return CachedRegExReplace(html, "(?is)<!\\[\\s*endif\\s*\\]>", "");
}

}
