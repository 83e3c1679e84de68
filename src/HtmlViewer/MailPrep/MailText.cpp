#include "HtmlViewer/MailPrep/MailText.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MarkupCleanups.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "HtmlViewer/Text/DelimitedSpans.h"
#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiFindIgnoreCase;
using Velmora::Core::Trim;

bool IsSurrogateLead(std::string_view AText, size_t AAt)
{
    return AAt + 2 < AText.size() + 0 && static_cast<unsigned char>(AText[AAt]) == 0xED
        && (static_cast<unsigned char>(AText[AAt + 1]) & 0xE0) == 0xA0
        && (static_cast<unsigned char>(AText[AAt + 2]) & 0xC0) == 0x80;
}

// The 16-bit value of an encoded surrogate half at AAt.
unsigned SurrogateValue(std::string_view AText, size_t AAt)
{
    return 0xD000u | ((static_cast<unsigned char>(AText[AAt + 1]) & 0x3Fu) << 6)
        | (static_cast<unsigned char>(AText[AAt + 2]) & 0x3Fu);
}

std::string ReplaceAll(std::string_view AText, std::string_view AFrom, std::string_view ATo)
{
    std::string out;
    out.reserve(AText.size());
    size_t at = 0;
    while (true) {
        const size_t found = AText.find(AFrom, at);
        if (found == std::string_view::npos)
            break;
        out.append(AText.substr(at, found - at));
        out.append(ATo);
        at = found + AFrom.size();
    }
    out.append(AText.substr(at));
    return out;
}

constexpr std::string_view CrLf = "\r\n";

}

namespace {

// The place of the first encoded surrogate half, or npos.
size_t FirstSurrogateLead(std::string_view AText)
{
    size_t first = AText.find('\xED');
    while (first != std::string_view::npos && !IsSurrogateLead(AText, first))
        first = AText.find('\xED', first + 1);
    return first;
}

}

bool HoldsEncodedSurrogate(std::string_view AText)
{
    Velmora::Core::CountScanWork(AText.size());
    return FirstSurrogateLead(AText) != std::string_view::npos;
}

std::string ReplaceUnpairedSurrogates(std::string AText)
{
    const size_t first = FirstSurrogateLead(AText);
    Velmora::Core::CountScanWork(AText.size());
    if (first == std::string::npos)
        return AText;
    std::string out(AText, 0, first);
    out.reserve(AText.size());
    for (size_t i = first; i < AText.size();) {
        if (!IsSurrogateLead(AText, i)) {
            out += AText[i++];
            continue;
        }
        const unsigned unit = SurrogateValue(AText, i);
        if (unit < 0xDC00 && IsSurrogateLead(AText, i + 3)) {
            const unsigned low = SurrogateValue(AText, i + 3);
            if (low >= 0xDC00) {
                Velmora::Core::AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                i += 6;
                continue;
            }
        }
        out += '?';
        i += 3;
    }
    return out;
}

std::string EscapeMailText(std::string_view AText)
{
    return EscapeHtmlText(ReplaceUnpairedSurrogates(std::string(AText)));
}

std::string EscapeHtmlTextExpandingTabs(std::string_view AText) { return EscapeMailText(ReplaceAll(AText, "\t", "    ")); }

std::string WrapTextAsHtmlDocument(std::string_view AText)
{
    std::string text = ReplaceAll(ReplaceAll(EscapeMailText(AText), "\r\n", "<br/>"), "\n", "<br/>");
    return "<html><head><meta charset=\"utf-8\"></head><body style=\"font-family:Segoe UI, Arial, sans-serif; "
           "font-size:14px; margin:16px;\">"
        + text + "</body></html>";
}

std::string PlainTextToHtmlDocument(std::string_view AText)
{
    std::string text = ReplaceUnpairedSurrogates(std::string(AText));
    text = ReplaceAll(ReplaceAll(ReplaceAll(text, "\r\n", "\n"), "\n\r", "\n"), "\r", "\n");
    std::string out;
    out.reserve(text.size() + 512);
    out += "<html><head><meta charset=\"utf-8\"></head><body style=\"margin:10px; background:#ffffff; color:#000000; "
           "font-family:Calibri, 'Segoe UI', Arial, sans-serif; font-size:11pt; line-height:1.35;\">";
    int blanks = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(at, end - at);
        at = end + 1;
        if (Trim(line).empty()) {
            if (++blanks <= 2)
                out += "<div style=\"min-height:1.35em;\">&#160;</div>";
            continue;
        }
        blanks = 0;
        out += "<div style=\"margin:0; white-space:pre-wrap; overflow-wrap:break-word;\">";
        out += EscapeHtmlTextExpandingTabs(line);
        out += "</div>";
    }
    out += "</body></html>";
    return out;
}

namespace {

constexpr std::string_view MarkupTagPattern = "(?i)<[a-z!/][^>]*>";

}

int CountMarkupTags(std::string_view AText)
{
    return static_cast<int>(CachedRegExMatches(Trim(AText), MarkupTagPattern).size());
}

namespace {

// CountMarkupTags(AText) > ALimit, counting no further than needed.
bool HasMoreMarkupTagsThan(std::string_view AText, size_t ALimit)
{
    return GetCachedRegEx(MarkupTagPattern, DefaultCachedRegExOptions)->CountMatches(Trim(AText), ALimit + 1) > ALimit;
}

}

bool IsPlainTextBody(std::string_view AText)
{
    // The repair of surrogate halves copies the whole mail: only when it has any to repair.
    std::string clean;
    if (HoldsEncodedSurrogate(AText)) {
        clean = ReplaceUnpairedSurrogates(std::string(AText));
        AText = clean;
    }
    const std::string_view text = Trim(AText);
    return !text.empty() && !HasMoreMarkupTagsThan(text, 0);
}

bool IsFlattenedTextHtml(std::string_view AHtml)
{
    const std::string_view text = Trim(AHtml);
    if (text.empty())
        return false;
    if (CachedRegExIsMatch(text, "(?is)<a\\b[^>]*\\bhref\\s*=") || HasMoreMarkupTagsThan(text, 2))
        return false;
    return AsciiFindIgnoreCase(text, "{behavior:url(#default#VML)}") != std::string_view::npos
        || text.find("&#43;") != std::string_view::npos || AsciiFindIgnoreCase(text, "http://") != std::string_view::npos
        || AsciiFindIgnoreCase(text, "https://") != std::string_view::npos;
}

std::string DecodeBasicCharacterReferences(std::string_view AText)
{
    static const std::pair<std::string_view, std::string_view> named[] = {
        { "&amp;", "&" }, { "&apos;", "'" }, { "&gt;", ">" }, { "&lt;", "<" }, { "&quot;", "\"" } };
    std::string out;
    out.reserve(AText.size());
    for (size_t i = 0; i < AText.size();) {
        if (AText[i] != '&') {
            out += AText[i++];
            continue;
        }
        bool done = false;
        for (const auto& [reference, character] : named)
            if (AText.substr(i, reference.size()) == reference) {
                out += character;
                i += reference.size();
                done = true;
                break;
            }
        if (done)
            continue;
        if (AText.substr(i, 2) == "&#") {
            size_t j = i + 2;
            int base = 10;
            if (j < AText.size() && (AText[j] == 'x' || AText[j] == 'X' || AText[j] == '$')) {
                base = 16;
                ++j;
            } else if (AText.substr(j, 2) == "0x") {
                base = 16;
                j += 2;
            }
            const size_t digits = j;
            uint32_t value = 0;
            while (j < AText.size() && j - digits < 8) {
                const int digit = base == 16 ? Velmora::Core::HexDigitValue(AText[j])
                                             : (AText[j] >= '0' && AText[j] <= '9' ? AText[j] - '0' : -1);
                if (digit < 0)
                    break;
                value = value * static_cast<uint32_t>(base) + static_cast<uint32_t>(digit);
                ++j;
            }
            if (j > digits && j < AText.size() && AText[j] == ';' && value <= 0x10FFFF) {
                Velmora::Core::AppendUtf8(out, value);
                i = j + 1;
                continue;
            }
        }
        out += AText[i++];
    }
    return out;
}

std::string ReflowFlattenedMailText(std::string_view AHtml)
{
    const std::string clean = ReplaceUnpairedSurrogates(std::string(AHtml));
    std::string t(Trim(clean));
    CachedRegExReplaceIn(t, "(?i)^\\s*(?:[a-z\\\\\\.\\#\\:\\*\\s,_-]+\\{(?=[^{}]*:)[^{}]*\\}\\s*)+", "");
    CachedRegExReplaceIn(t, "(?i)<[^>]+>", " ");
    t = DecodeBasicCharacterReferences(DecodeBasicCharacterReferences(t));
    t = ReplaceAll(t, " -- ", "\r\n\r\n");
    // The rules in the order they are applied; the German phrases are the ones the
    // flattened newsletters seen in practice carry.
    static const std::pair<std::string_view, std::string_view> rules[] = {
        { "\\.\\s+([A-ZÄÖÜ][a-zäöüß]{3,})", ".\r\n\r\n$1" },
        { "(?i):\\s+([A-ZÄÖÜ][^:]{8,40}\\s+:)", ":\r\n$1" },
        { "(?i)\\s+(https?://\\S+)", "\r\n$1" },
        { "\\s+([A-Z][a-z]+(?:\\s+[A-Z][a-z]+){0,3}\\s*/\\s*[A-Z][a-z]+)", "\r\n$1" },
        { "(?i)\\s+(E-Mail:\\s*)", "\r\n$1" },
        { "(?i)\\s+(Tel\\.:\\s*)", "\r\n$1" },
        { "(?i)\\s+(P\\.S\\.:)", "\r\n\r\n$1" },
        { "(?i)\\s+(Sie möchten keine Mails mehr erhalten\\?)", "\r\n\r\n$1" },
        { "(?i)\\s+(Vier Gründe,\\s+warum.*?:)", "\r\n\r\n$1" },
        { "(?i)\\s+((?:Kundenvertrauen stärken|Top-Talente gewinnen|Wettbewerbsdifferenzierung|Digitale Sichtbarkeit "
          "erhöhen)\\s*:)",
            "\r\n$1" },
        { "(?i)\\s+(Sehr geehrte [^,]+,)", "\r\n\r\n$1\r\n\r\n" },
        { "[ \\t]{2,}", " " },
        { "(\r\n\\s*){3,}", "\r\n\r\n" },
    };
    for (const auto& [pattern, replacement] : rules)
        CachedRegExReplaceIn(t, pattern, replacement);
    return std::string(Trim(t));
}

std::string BuildFallbackHtmlDocument(std::string_view AText)
{
    std::string t = ReplaceUnpairedSurrogates(std::string(AText));
    if (IsPlainTextBody(t))
        return PlainTextToHtmlDocument(t);
    if (AsciiFindIgnoreCase(t, "<body") != std::string::npos) {
        const auto matches = CachedRegExMatches(t, "(?is)<body\\b[^>]*>(.*?)</body>");
        if (!matches.empty()) {
            std::string joined;
            for (const auto& match : matches) {
                if (!joined.empty())
                    joined += "\r\n\r\n";
                joined += match.Groups[1].Value;
            }
            t = std::move(joined);
        }
    }
    static const std::pair<std::string_view, std::string_view> steps[] = {
        { "(?is)<style\\b[^>]*>.*?</style>", " " },
        { "(?is)<script\\b[^>]*>.*?</script>", " " },
        { "(?is)<noscript\\b[^>]*>.*?</noscript>", " " },
        { "(?is)<head\\b[^>]*>.*?</head>", " " },
        { {}, " " }, // comments, in one pass
        { "(?is)<([a-z][\\w:-]*)\\b[^>]*\\baria-hidden\\s*=\\s*[\"']true[\"'][^>]*>.*?</\\1\\s*>", " " },
        { "(?is)<br\\s*/?>", "\r\n" },
        { "(?is)</(?:p|div|tr|table|section|article|li|h[1-6])\\s*>", "\r\n" },
        { "(?is)<[^>]+>", " " },
    };
    for (const auto& [pattern, replacement] : steps) {
        if (pattern.empty())
            ReplaceHtmlCommentsIn(t, replacement);
        else
            CachedRegExReplaceIn(t, pattern, replacement);
    }
    t = DecodeBasicCharacterReferences(DecodeBasicCharacterReferences(t));
    CachedRegExReplaceIn(t, "[ \\t]{2,}", " ");
    CachedRegExReplaceIn(t, "(\\r?\\n\\s*){2,}", "\r\n");
    std::string_view trimmed = Trim(t);
    if (trimmed.empty())
        trimmed = "HTML-Inhalt konnte nicht direkt dargestellt werden.";
    return WrapTextAsHtmlDocument(trimmed);
}

namespace {

// The places of "<style" and "</style>" with the "s" in either case or written as the long
// s, which a caseless expression takes for it. Each form's next place is remembered, so a
// form the text does not hold is looked for once, not once for each style element.
class TStyleNameFinder {
public:
    explicit TStyleNameFinder(std::string_view AText)
        : FText(AText)
    {
    }

    // The first place at or after AFrom of a start (or an end, AClose); ALength is set to
    // the length of what stands there.
    size_t Next(size_t AFrom, bool AClose, size_t& ALength)
    {
        TForm* const forms = AClose ? FEnds : FStarts;
        size_t best = std::string_view::npos;
        for (size_t i = 0; i < 2; ++i) {
            TForm& form = forms[i];
            if (!form.Known || (form.At != std::string_view::npos && form.At < AFrom)) {
                // Each is found by its "<" and its "y".
                form.At = FastFindTextKeyed(FText, form.Text, form.Text.find('y'), AFrom);
                form.Known = true;
            }
            if (form.At < best) {
                best = form.At;
                ALength = form.Text.size();
            }
        }
        return best;
    }

private:
    struct TForm {
        std::string_view Text;
        bool Known = false;
        size_t At = std::string_view::npos;
    };
    std::string_view FText;
    TForm FStarts[2] = { { "<style" }, { "<\xC5\xBFtyle" } };
    TForm FEnds[2] = { { "</style>" }, { "</\xC5\xBFtyle>" } };
};

// The bound on the text the lazy part of the style expression passes over, well below the
// engine's match limit (about one step a character there).
constexpr size_t StyleBlockLazyBound = 500000;

// The matches of "(?is)<style\\b[^>]*>.*?</style>" in AText, in order, as the expression
// engine finds them, to AOnMatch; false when the engine might not find a match as read
// here: one too long to be sure of its match limit, or one holding malformed UTF-8 (of
// which the expression matches no character; elsewhere such bytes change no match).
template <typename TOnMatch>
bool ForEachStyleBlock(std::string_view AText, TOnMatch&& AOnMatch)
{
    const auto isWordByte = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    TStyleNameFinder names(AText);
    size_t length = 0;
    size_t at = names.Next(0, false, length);
    while (at != std::string_view::npos) {
        const size_t nameEnd = at + length;
        if (nameEnd < AText.size() && isWordByte(AText[nameEnd])) {
            at = names.Next(at + 1, false, length);
            continue;
        }
        // Every later start needs a ">" after it and an end after that: without them here
        // there is no match anywhere after.
        const size_t gt = AText.find('>', nameEnd);
        if (gt == std::string_view::npos)
            return true;
        size_t endLength = 0;
        const size_t end = names.Next(gt + 1, true, endLength);
        if (end == std::string_view::npos)
            return true;
        // A malformed sequence in the match would stop the expression there.
        if (end - (gt + 1) > StyleBlockLazyBound || !Velmora::Core::IsValidUtf8(AText.substr(nameEnd, end - nameEnd)))
            return false;
        AOnMatch(AText.substr(at, end + endLength - at));
        at = names.Next(end + endLength, false, length);
    }
    return true;
}

}

std::string ExtractStyleBlocks(std::string_view AHtml)
{
    std::string clean;
    if (HoldsEncodedSurrogate(AHtml)) {
        clean = ReplaceUnpairedSurrogates(std::string(AHtml));
        AHtml = clean;
    }
    // Read by hand at the style starts; by the expression where that might differ.
    std::string out;
    if (ForEachStyleBlock(AHtml, [&](std::string_view ABlock) {
            out += ABlock;
            out += CrLf;
        }))
        return out;
    out.clear();
    for (const auto& match : CachedRegExMatches(AHtml, "(?is)<style\\b[^>]*>.*?</style>")) {
        out += match.Value;
        out += CrLf;
    }
    return out;
}

std::string ExtractOrBuildHead(std::string_view AHtml)
{
    const auto match = CachedRegExMatch(AHtml, "(?is)<head\\b[^>]*>.*?</head>");
    if (match.Success)
        return match.Value;
    return "<head><meta charset=\"utf-8\">" + ExtractStyleBlocks(AHtml) + "</head>";
}

std::string SliceBodyInnerHtml(std::string_view AHtml)
{
    const size_t p = AsciiFindIgnoreCase(AHtml, "<body");
    if (p == std::string_view::npos)
        return std::string(AHtml);
    const size_t q = AHtml.find('>', p);
    if (q == std::string_view::npos)
        return std::string(AHtml);
    const size_t e = AsciiFindIgnoreCase(AHtml, "</body>", q + 1);
    return std::string(AHtml.substr(q + 1, e == std::string_view::npos ? std::string_view::npos : e - q - 1));
}

namespace {

// The starts that the matches of the Office noise expressions have, as bits.
enum TOfficeNoiseStart : unsigned {
    onsNoscript = 1, // "<no"
    onsXmlDeclaration = 2, // "<?xml"
    onsXmlIsland = 4, // "<xml"
    onsOfficeParagraph = 8, // "<o:p"
    onsOfficeTag = 16, // "<o:"
    onsVmlTag = 32, // "<v:" or "</v:"
    onsWordTag = 64, // "<w:" or "</w:"
    onsAll = 127,
};

// Which of those starts AText holds, ASCII letters in any case, found in one walk over
// its "<"s, sixteen places at a time. A caseless expression also takes the long s for "s"
// (and the Kelvin sign for "k"): "<noscript" is told by its "<no" alone.
unsigned OfficeNoiseStarts(std::string_view AText)
{
    const char* const data = AText.data();
    const size_t n = AText.size();
    // The byte at AAt, lower case; none past the end.
    const auto lowerAt = [&](size_t AAt) { return AAt < n ? Velmora::Core::AsciiToLower(data[AAt]) : '\0'; };
    unsigned found = 0;
    // AAt is the place of a "<".
    const auto classify = [&](size_t AAt) {
        const char second = lowerAt(AAt + 2);
        switch (lowerAt(AAt + 1)) {
        case 'n':
            if (second == 'o')
                found |= onsNoscript;
            break;
        case '?':
            if (second == 'x' && lowerAt(AAt + 3) == 'm' && lowerAt(AAt + 4) == 'l')
                found |= onsXmlDeclaration;
            break;
        case 'x':
            if (second == 'm' && lowerAt(AAt + 3) == 'l')
                found |= onsXmlIsland;
            break;
        case 'o':
            if (second == ':')
                found |= onsOfficeTag | (lowerAt(AAt + 3) == 'p' ? onsOfficeParagraph : 0u);
            break;
        case 'v':
            if (second == ':')
                found |= onsVmlTag;
            break;
        case 'w':
            if (second == ':')
                found |= onsWordTag;
            break;
        case '/':
            if (lowerAt(AAt + 3) == ':')
                found |= second == 'v' ? onsVmlTag : second == 'w' ? onsWordTag : 0u;
            break;
        default:
            break;
        }
        return found == onsAll;
    };
    size_t at = 0;
#if defined(__SSE2__)
    const __m128i lt = _mm_set1_epi8('<');
    for (; at + 16 <= n; at += 16) {
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), lt)));
        for (; mask != 0; mask &= mask - 1)
            if (classify(at + static_cast<size_t>(std::countr_zero(mask))))
                return found;
    }
#endif
    for (; at < n; ++at)
        if (data[at] == '<' && classify(at))
            return found;
    return found;
}

}

std::string RemoveOfficeNoise(std::string_view AHtml)
{
    // Every expression tries a match at every "<" of the mail: each is run only when the
    // text holds the start that all of its matches have, all looked for in one walk. A
    // step that puts a space for its matches leaves no start that the text before it did
    // not hold (none of them holds a space); the one that keeps the content of its matches
    // can join a "<" before a match with the start of the content, so after it changed the
    // text the walk is done again.
    static const struct {
        unsigned Start;
        bool KeepsContent;
        std::string_view Pattern;
        std::string_view Replacement;
    } steps[] = {
        // The view runs no script: a noscript's content is the mail's, read as markup (HTML
        // §13.2.6.4.4 and §13.2.6.4.7 with scripting off). Its start tags go; an end tag then
        // closes nothing and the repair drops it.
        { onsNoscript, false, "(?is)<noscript\\b[^>]*>", " " },
        { onsXmlDeclaration, false, "(?is)<\\?xml\\b.*?\\?>", " " },
        { onsXmlIsland, false, "(?is)<xml\\b[^>]*>.*?</xml>", " " },
        { onsOfficeParagraph, true, "(?is)<o:p\\b[^>]*>(.*?)</o:p>", "$1" },
        { onsOfficeTag, false, "(?is)<o:[^>]+>.*?</o:[^>]+>", " " },
        { onsVmlTag, false, "(?is)</?v:[^>]+>", " " },
        { onsWordTag, false, "(?is)</?w:[^>]+>", " " },
    };
    std::string t = ReplaceUnpairedSurrogates(std::string(AHtml));
    // Comments, in one pass.
    ReplaceHtmlCommentsIn(t, " ");
    unsigned starts = OfficeNoiseStarts(t);
    for (const auto& step : steps)
        if ((starts & step.Start) && CachedRegExReplaceIn(t, step.Pattern, step.Replacement) && step.KeepsContent)
            starts = OfficeNoiseStarts(t);
    return CollapseWhiteSpaceOutsidePre(t);
}

THtmlNode* FindFirstElementByTag(THtmlNode* ARoot, std::string_view ATag)
{
    THtmlNode* found = nullptr;
    WalkPreOrder(ARoot, [&](THtmlNode* ANode) {
        if (found)
            return false;
        if (ANode->IsElement() && Velmora::Core::AsciiEqualsIgnoreCase(ANode->TagName, ATag)) {
            found = ANode;
            return false;
        }
        return true;
    });
    return found;
}

}
