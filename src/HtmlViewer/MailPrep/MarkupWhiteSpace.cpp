// The white-space collapse of the clean-up chain (MarkupCleanups.h): runs of white space
// become one space outside the elements that keep theirs.

#include "HtmlViewer/MailPrep/MarkupCleanups.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MarkupCleanupParts.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::CountScanWork;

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
#if defined(__SSE2__)
        // Sixteen places at a time up to one where this byte and the next are both at
        // most 0x20, as every white-space byte is.
        const __m128i top = _mm_set1_epi8(0x20);
        while (i + 17 <= n) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(begin + i + 1));
            const auto low = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(here, top), here))
                & _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(next, top), next)));
            if (low != 0) {
                i += static_cast<size_t>(std::countr_zero(low));
                break;
            }
            i += 16;
        }
#endif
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

// Whether the token walk hands out AText unchanged: it writes a "<" that starts no tag as
// "&lt;", and a "<" starts a tag when a letter, "/", "!" or "?" follows it and a ">"
// comes after it somewhere.
bool WalkKeepsText(std::string_view AText)
{
    const size_t lastLt = AText.rfind('<');
    if (lastLt == std::string_view::npos)
        return true;
    const size_t lastGt = AText.rfind('>');
    if (lastGt == std::string_view::npos || lastGt < lastLt)
        return false;
    CountScanWork(AText.size());
    const char* const begin = AText.data();
    const char* const end = begin + AText.size();
    for (const char* at = begin; at < end;) {
        const auto* found = static_cast<const char*>(std::memchr(at, '<', static_cast<size_t>(end - at)));
        if (found == nullptr)
            break;
        if (found + 1 >= end || !MarkupTokenDetail::StartsTag(found[1]))
            return false;
        at = found + 1;
    }
    return true;
}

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

using TCollapsingWriter = TGatheringWriter<AppendCollapsedRuns>;

}

std::string CollapseWhiteSpaceOutsidePre(std::string_view AHtml)
{
    // Without any element that keeps its white space, every token is collapsed and no
    // tag needs reading; when the walk hands out the text as it is, the tokens are the
    // text itself.
    if (!MayPreserveWhiteSpace(AHtml)) {
        std::string out;
        out.reserve(AHtml.size());
        if (WalkKeepsText(AHtml)) {
            AppendCollapsedRuns(out, AHtml);
            return out;
        }
        TCollapsingWriter writer(out, AHtml);
        WalkMarkupTokens(AHtml, [&](bool, std::string_view AText) { writer.Append(AText); });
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
            writer.Append(AText);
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

}
