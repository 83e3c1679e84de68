#include "HtmlViewer/MailPrep/MarkupCleanups.h"

#include <bit>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>
#include <span>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/MailPrep/MarkupCleanupParts.h"
#include "HtmlViewer/MailPrep/TagBalancer.h"
#include "HtmlViewer/Text/DelimitedSpans.h"
#include "HtmlViewer/Text/RegEx.h"

namespace HtmlViewer {

namespace {

using Velmora::Core::AsciiEqualsIgnoreCase;
using Velmora::Core::AsciiLowerCase;
using Velmora::Core::CountScanWork;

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

// The byte offsets of every "<" of a text, in order. The tag expressions below keep it in
// step with the text they rewrite, and the other steps rebuild it when they change the
// text, so that an expression every match of which starts with "<" and a name is tried
// only where that name stands, not at each of the mail's tens of thousands of tags.
class TTagOpenIndex {
public:
    explicit TTagOpenIndex(std::string_view AText) { Rebuild(AText); }

    // The places are grouped by the byte after the "<" (a letter in lower case), those
    // of "</" by the byte after that: a start is looked for among the places of its own
    // byte. The last group holds the "<" and "</" that end the text.
    static constexpr size_t GroupCount = 513;

    static uint16_t GroupOf(std::string_view AText, size_t AAt)
    {
        if (AAt + 1 >= AText.size())
            return GroupCount - 1;
        if (AText[AAt + 1] != '/')
            return static_cast<unsigned char>(Velmora::Core::AsciiToLower(AText[AAt + 1]));
        if (AAt + 2 >= AText.size())
            return GroupCount - 1;
        return static_cast<uint16_t>(256 + static_cast<unsigned char>(Velmora::Core::AsciiToLower(AText[AAt + 2])));
    }

    // The places of group AGroup, in order.
    std::span<const size_t> Group(size_t AGroup)
    {
        if (!FGrouped) {
            FGroupStart.assign(GroupCount + 1, 0);
            for (const uint16_t group : FGroups)
                ++FGroupStart[group + 1];
            for (size_t g = 1; g <= GroupCount; ++g)
                FGroupStart[g] += FGroupStart[g - 1];
            FByGroup.resize(FPositions.size());
            std::vector<size_t> next(FGroupStart.begin(), FGroupStart.end() - 1);
            for (size_t k = 0; k < FPositions.size(); ++k)
                FByGroup[next[FGroups[k]]++] = FPositions[k];
            FGrouped = true;
            CountScanWork(FPositions.size());
        }
        return std::span<const size_t>(FByGroup).subspan(FGroupStart[AGroup], FGroupStart[AGroup + 1] - FGroupStart[AGroup]);
    }

    const std::vector<size_t>& Positions() const { return FPositions; }
    const std::vector<uint16_t>& Groups() const { return FGroups; }

    // APositions, each of group AGroups, are the places of the text now.
    void Assign(std::vector<size_t>&& APositions, std::vector<uint16_t>&& AGroups)
    {
        FPositions = std::move(APositions);
        FGroups = std::move(AGroups);
        FGrouped = false;
    }

    void Rebuild(std::string_view AText)
    {
        FGrouped = false;
        FPositions.clear();
        FGroups.clear();
        const char* const begin = AText.data();
        const char* const end = begin + AText.size();
        for (const char* at = begin; at < end;) {
            const void* found = std::memchr(at, '<', static_cast<size_t>(end - at));
            if (found == nullptr)
                break;
            at = static_cast<const char*>(found);
            FPositions.push_back(static_cast<size_t>(at - begin));
            FGroups.push_back(GroupOf(AText, FPositions.back()));
            ++at;
        }
        CountScanWork(AText.size());
    }

private:
    std::vector<size_t> FPositions;
    std::vector<uint16_t> FGroups; // GroupOf each place
    bool FGrouped = false;
    std::vector<size_t> FGroupStart; // per group, where its places start in FByGroup
    std::vector<size_t> FByGroup;    // the places ordered by group, each group in order
};

// How many bytes of AText from AAt the lower-case literal ALiteral matches as a caseless
// expression matches it: an ASCII letter in either case, "s" also as the long s (U+017F)
// and "k" also as the Kelvin sign (U+212A), the only other characters that PCRE folds
// onto ASCII letters; every other byte as itself. 0 when it does not match there.
size_t CaselessLiteralLengthAt(std::string_view AText, size_t AAt, std::string_view ALiteral)
{
    size_t at = AAt;
    for (const char c : ALiteral) {
        if (at >= AText.size())
            return 0;
        if (Velmora::Core::AsciiToLower(AText[at]) == c) {
            ++at;
        } else if (c == 's' && AText.substr(at, 2) == "\xC5\xBF") {
            at += 2;
        } else if (c == 'k' && AText.substr(at, 3) == "\xE2\x84\xAA") {
            at += 3;
        } else {
            return 0;
        }
    }
    return at - AAt;
}

// A byte of a word character as \b sees it without Unicode properties: every other
// character, including all non-ASCII ones, is a non-word character.
bool IsAsciiWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Appends AReplacement for AMatch: "$" and a digit stand for that group (nothing for a
// group that did not take part), every other byte for itself. The fixed replacements of
// the tag expressions use no other form; they mean there what they mean to the
// expression layer's replace.
void AppendGroupReplacement(std::string& AOut, std::string_view AReplacement, const TRegExMatch& AMatch)
{
    for (size_t i = 0; i < AReplacement.size(); ++i) {
        const char c = AReplacement[i];
        if (c == '$' && i + 1 < AReplacement.size() && AReplacement[i + 1] >= '0' && AReplacement[i + 1] <= '9') {
            const auto group = static_cast<size_t>(AReplacement[++i] - '0');
            if (group < AMatch.Groups.size() && AMatch.Groups[group].Success)
                AOut += AMatch.Groups[group].Value;
            continue;
        }
        AOut += c;
    }
}

// What every match of a tag expression starts with: "<" and the lower-case literals of
// AStarts (each written with its "<"), a word boundary after it when AWordBoundary.
struct TTagExpressionStart {
    std::initializer_list<std::string_view> Starts;
    bool WordBoundary = true;
};

// CachedRegExReplaceIn(AHtml, APattern, AReplacement) for an expression every match of
// which begins with one of AStart's literals (no look-behind, nothing that reads the
// text before the match). Each place of AIndex that starts so and that AMayMatchAt
// (AText, AAt) does not rule out is handed to the expression, which then searches on from
// there as it would have searched on from the end of the match before: every place it
// passed over meanwhile fails at its first bytes. A search from there that finds nothing
// (or gives up at a limit) ends the replacement, as it ends the expression layer's. The
// "<" of AIndex are updated to the new text. True when something matched.
template <typename TMayMatchAt>
bool ReplaceTagExpressionIn(std::string& AHtml, TTagOpenIndex& AIndex, std::string_view APattern,
    const TTagExpressionStart& AStart, std::string_view AReplacement, TMayMatchAt&& AMayMatchAt)
{
    const std::string_view text(AHtml);
    // The groups of the index that the starts' places fall in (a letter's group holds
    // both cases; "s" and "k" also stand as the long s and the Kelvin sign, whose first
    // bytes have groups of their own), and the bytes that may follow there.
    bool groups[TTagOpenIndex::GroupCount] = {};
    bool following[256] = {};
    bool anyGroup = false;
    for (std::string_view start : AStart.Starts) {
        const size_t at = start.size() >= 2 && start[1] == '/' ? 2 : 1;
        if (at >= start.size()) {
            anyGroup = true;
            break;
        }
        const size_t base = at == 2 ? 256 : 0;
        groups[base + static_cast<unsigned char>(start[at])] = true;
        if (start[at] == 's')
            groups[base + 0xC5] = true;
        if (start[at] == 'k')
            groups[base + 0xE2] = true;
        if (at + 1 >= start.size()) {
            std::fill(std::begin(following), std::end(following), true);
            continue;
        }
        const char c = start[at + 1];
        following[static_cast<unsigned char>(c)] = true;
        if (c >= 'a' && c <= 'z')
            following[static_cast<unsigned char>(c - 32)] = true;
        if (c == 's')
            following[0xC5] = true;
        if (c == 'k')
            following[0xE2] = true;
    }
    const auto startsAt = [&](size_t AAt) {
        if (!anyGroup) {
            // The byte after the group's byte, unless that one starts a longer character.
            const size_t group = AAt + 1 < text.size() && text[AAt + 1] == '/' ? AAt + 2 : AAt + 1;
            if (group + 1 < text.size() && static_cast<unsigned char>(text[group]) < 0x80
                && !following[static_cast<unsigned char>(text[group + 1])])
                return false;
        }
        for (std::string_view start : AStart.Starts) {
            const size_t length = CaselessLiteralLengthAt(text, AAt, start);
            if (length == 0)
                continue;
            // No boundary between two word characters; the long s and the Kelvin sign are
            // none, so after them a boundary needs a word character.
            if (AStart.WordBoundary && AAt + length < text.size()
                && static_cast<unsigned char>(text[AAt + length - 1]) < 0x80 && IsAsciiWordByte(text[AAt + length]))
                continue;
            return true;
        }
        return false;
    };
    const std::vector<size_t>& positions = AIndex.Positions();
    const std::vector<uint16_t>& positionGroups = AIndex.Groups();
    // The candidates in order: the places of the chosen groups, merged.
    std::vector<std::span<const size_t>> lists;
    if (anyGroup) {
        lists.emplace_back(positions);
    } else {
        for (size_t g = 0; g < TTagOpenIndex::GroupCount; ++g)
            if (groups[g]) {
                const std::span<const size_t> group = AIndex.Group(g);
                if (!group.empty())
                    lists.push_back(group);
            }
    }
    std::vector<size_t> heads(lists.size(), 0);
    std::vector<TRegExMatch> matches;
    std::vector<size_t> starts; // 0-based start of each match in AHtml
    size_t from = 0;
    while (true) {
        size_t best = lists.size();
        for (size_t l = 0; l < lists.size(); ++l)
            if (heads[l] < lists[l].size() && (best == lists.size() || lists[l][heads[l]] < lists[best][heads[best]]))
                best = l;
        if (best == lists.size())
            break;
        const size_t at = lists[best][heads[best]++];
        CountScanWork(1);
        if (at < from || !startsAt(at) || !AMayMatchAt(text, at))
            continue;
        TRegExMatch match = CachedRegExMatch(text.substr(at), APattern);
        if (!match.Success)
            break;
        const size_t start = at + match.Index - 1;
        from = start + match.Length;
        starts.push_back(start);
        matches.push_back(std::move(match));
    }
    if (matches.empty())
        return false;
    std::string out;
    out.reserve(text.size());
    std::vector<size_t> kept;
    std::vector<uint16_t> keptGroups;
    kept.reserve(positions.size());
    keptGroups.reserve(positions.size());
    // The places whose group is taken again from the new text: those of the replacements
    // and those whose next two bytes reach into a match.
    std::vector<size_t> regroup;
    const auto keep = [&](size_t AFrom, size_t AUntil, size_t ACopied, size_t ANext) {
        const size_t first = kept.size();
        kept.resize(first + (AUntil - AFrom));
        for (size_t k = AFrom; k < AUntil; ++k)
            kept[first + (k - AFrom)] = positions[k] - ACopied + out.size();
        keptGroups.insert(keptGroups.end(), positionGroups.begin() + static_cast<std::ptrdiff_t>(AFrom),
            positionGroups.begin() + static_cast<std::ptrdiff_t>(AUntil));
        for (size_t k = AUntil; k > AFrom && positions[k - 1] + 2 >= ANext; --k)
            regroup.push_back(first + (k - 1 - AFrom));
    };
    size_t copied = 0;
    size_t k = 0;
    for (size_t m = 0; m < matches.size(); ++m) {
        const size_t start = starts[m];
        size_t until = k;
        while (until < positions.size() && positions[until] < start)
            ++until;
        keep(k, until, copied, start);
        k = until;
        out.append(text.substr(copied, start - copied));
        const size_t replaced = out.size();
        AppendGroupReplacement(out, AReplacement, matches[m]);
        for (size_t lt = out.find('<', replaced); lt != std::string::npos; lt = out.find('<', lt + 1)) {
            regroup.push_back(kept.size());
            kept.push_back(lt);
            keptGroups.push_back(0);
        }
        copied = start + matches[m].Length;
        while (k < positions.size() && positions[k] < copied)
            ++k;
    }
    keep(k, positions.size(), copied, std::string_view::npos);
    out.append(text.substr(copied));
    for (const size_t index : regroup)
        keptGroups[index] = TTagOpenIndex::GroupOf(out, kept[index]);
    AHtml = std::move(out);
    AIndex.Assign(std::move(kept), std::move(keptGroups));
    return true;
}

bool ReplaceTagExpressionIn(std::string& AHtml, TTagOpenIndex& AIndex, std::string_view APattern,
    const TTagExpressionStart& AStart, std::string_view AReplacement)
{
    return ReplaceTagExpressionIn(AHtml, AIndex, APattern, AStart, AReplacement, [](std::string_view, size_t) { return true; });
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
        // Mail markup has a token every few dozen bytes; room for one every sixteen saves
        // the copies of a growing list.
        Tokens.reserve(AHtml.size() / 16 + 16);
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

}

// The passes that are regular-expression replacements alone, in place: the repair
// runs them one after the other on the same text.
namespace {

bool RepairQuotedTagNamesIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    // A match is "<", perhaps "/", a name that starts with a letter and holds letters,
    // digits, ":" and "-", then a quote; a shorter name would be followed by a byte of
    // the name, not a quote. Letters are those a caseless class takes, the long s and
    // the Kelvin sign among them.
    const auto quotedName = [](std::string_view AText, size_t AAt) {
        size_t at = AAt + 1;
        if (at < AText.size() && AText[at] == '/')
            ++at;
        const auto letterLength = [&](size_t APosition) -> size_t {
            if (APosition >= AText.size())
                return 0;
            const char c = Velmora::Core::AsciiToLower(AText[APosition]);
            if (c >= 'a' && c <= 'z')
                return 1;
            if (static_cast<unsigned char>(c) < 0x80)
                return 0;
            if (AText.substr(APosition, 2) == "\xC5\xBF")
                return 2;
            if (AText.substr(APosition, 3) == "\xE2\x84\xAA")
                return 3;
            return 0;
        };
        size_t length = letterLength(at);
        if (length == 0)
            return false;
        at += length;
        while (at < AText.size()) {
            const auto c = static_cast<unsigned char>(AText[at]);
            const auto folded = static_cast<unsigned char>(c | 0x20);
            if ((folded >= 'a' && folded <= 'z') || (c >= '0' && c <= '9') || c == ':' || c == '-') {
                ++at;
            } else if (c >= 0x80 && (length = letterLength(at)) != 0) {
                at += length;
            } else {
                break;
            }
        }
        return at < AText.size() && (AText[at] == '"' || AText[at] == '\'');
    };
    return ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<(/?)([a-z][a-z0-9:-]*)[\"']+(?=[\\s/>])", { { "<" }, false },
        "<$1span", quotedName);
}

bool StripStyleTypeAttributesIn(std::string& AHtml)
{
    // Every match holds a ">", white space and "type".
    if (!HasTypeAfterTagEnd(AHtml))
        return false;
    bool changed = CachedRegExReplaceIn(AHtml,
        "(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s+id\\s*=\\s*[\"'][^\"']*[\"']\\s*>", "$1");
    changed = CachedRegExReplaceIn(AHtml, "(?is)(<style\\b[^>]*>)\\s*type\\s*=\\s*[\"'][^\"']*[\"']\\s*>", "$1") || changed;
    return changed;
}

void StripOfficeHtmlMarkupIn(std::string& AHtml, TTagOpenIndex& AIndex);
void StripDocumentWrapperTagsIn(std::string& AHtml, bool AGenericProfile, TTagOpenIndex& AIndex);
bool RemoveEmptyContainerWrappersIn(std::string& AHtml);
void RemoveTrackingImagesIn(std::string& AHtml, TTagOpenIndex& AIndex);
bool RepairStrayAnchorClosesIn(std::string& AHtml);
void FixZeroLineHeightIn(std::string& AHtml, TTagOpenIndex& AIndex);
void RemoveImageMapsIn(std::string& AHtml, TTagOpenIndex& AIndex);
void RemoveStrayCellCloseInRowIn(std::string& AHtml, TTagOpenIndex& AIndex);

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

// The same for a pass that keeps an index of the text's "<" in step.
template <typename F>
std::string RewrittenIndexed(std::string_view AHtml, F ARewrite)
{
    std::string html(AHtml);
    TTagOpenIndex index(html);
    ARewrite(html, index);
    return html;
}

}

std::string RepairQuotedTagNames(std::string_view AHtml) { return RewrittenIndexed(AHtml, RepairQuotedTagNamesIn); }

std::string StripStyleTypeAttributes(std::string_view AHtml) { return Rewritten(AHtml, StripStyleTypeAttributesIn); }

std::string StripOfficeHtmlMarkup(std::string_view AHtml) { return RewrittenIndexed(AHtml, StripOfficeHtmlMarkupIn); }

namespace {

// "(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']" replaced by nothing. A match starts
// where a run of white space starts that ends before "xmlns:" (the "s" perhaps the
// long s): the expression is handed the text from the first such run on and searches
// on from there as it would have from the end of the match before, since every run it
// passed over meanwhile was not followed by the name.
bool RemoveOfficeNamespaceDeclarationsIn(std::string& AHtml)
{
    const std::string_view text(AHtml);
    std::string out;
    size_t copied = 0;
    size_t from = 0;
    bool changed = false;
    while (from < text.size()) {
        size_t name = Velmora::Core::AsciiFindIgnoreCase(text, "xmln", from + 1);
        while (name != std::string_view::npos
            && (!IsRegExSpace(text[name - 1]) || CaselessLiteralLengthAt(text, name, "xmlns:") == 0))
            name = Velmora::Core::AsciiFindIgnoreCase(text, "xmln", name + 1);
        if (name == std::string_view::npos)
            break;
        size_t run = name - 1;
        while (run > from && IsRegExSpace(text[run - 1]))
            --run;
        const TRegExMatch match
            = CachedRegExMatch(text.substr(run), "(?is)\\s+xmlns:(?:o|v|w|m|st1)\\s*=\\s*[\"'][^\"']*[\"']");
        if (!match.Success)
            break;
        const size_t start = run + match.Index - 1;
        if (!changed)
            out.reserve(text.size());
        changed = true;
        out.append(text.substr(copied, start - copied));
        copied = from = start + match.Length;
    }
    if (!changed)
        return false;
    out.append(text.substr(copied));
    AHtml = std::move(out);
    return true;
}

// "<!-->" and "<!--->" where a comment starts: each is a whole, empty comment (HTML
// §13.2.5.43 f., an abrupt closing), by a space. Read as the start of a comment, it took
// the text up to the next "-->" with it. The comments before are passed over as the
// comment step after this one reads them, and so are conditional comments' openers.
void ReplaceEmptyCommentsIn(std::string& AHtml)
{
    std::string out;
    size_t copied = 0;
    size_t at = AHtml.find("<!--");
    while (at != std::string::npos) {
        const size_t length = AHtml.compare(at, 5, "<!-->") == 0 ? 5 : AHtml.compare(at, 6, "<!--->") == 0 ? 6 : 0;
        if (length == 0 && AsciiEqualsIgnoreCase(std::string_view(AHtml).substr(at + 4, 3), "[if")) {
            // Not read as a comment by the step after this one either.
            at = AHtml.find("<!--", at + 1);
            continue;
        }
        if (length == 0) {
            const size_t close = AHtml.find("-->", at + 4);
            if (close == std::string::npos)
                break;
            at = AHtml.find("<!--", close + 3);
            continue;
        }
        out.append(AHtml, copied, at - copied);
        out += ' ';
        copied = at + length;
        at = AHtml.find("<!--", copied);
    }
    CountScanWork(AHtml.size());
    if (copied == 0)
        return;
    out.append(AHtml, copied, std::string::npos);
    AHtml = std::move(out);
}

void StripOfficeHtmlMarkupIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    // The expressions that start with "<" and a name are tried where that name stands;
    // the others are run only when the text holds what every one of their matches holds
    // ("xmlns" by letters that the long s cannot stand for), tested on the text as the
    // steps before left it.
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<\\?xml\\b.*?\\?>", { { "<?xml" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<\\?xml:namespace\\b.*?\\?>", { { "<?xml:namespace" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<xml\\b[^>]*>.*?</xml>", { { "<xml" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<script\\b[^>]*>.*?</script>", { { "<script" } }, " ");
    // A noscript's content is the mail's (the view runs no script): only its start tags go.
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<noscript\\b[^>]*>", { { "<noscript" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<!\\[if\\s+!vml\\]>(.*?)<!\\[endif\\]>", { { "<![if" }, false }, "$1");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<!\\[if\\b.*?<!\\[endif\\]>", { { "<![if" } }, " ");
    // The comment steps scan once whatever the mail holds: an unclosed "<!--" would make
    // their lazy expressions rescan the rest of the mail from every later opener. Each
    // span they replace is longer than its replacement.
    const size_t size = AHtml.size();
    ReplaceDelimitedSpansIn(AHtml, "<!--[if", "<![endif]-->", " ", [](std::string_view AText, size_t AAt) {
        const char c = AAt + 7 < AText.size() ? AText[AAt + 7] : ' ';
        return !(std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    });
    ReplaceEmptyCommentsIn(AHtml);
    ReplaceDelimitedSpansIn(AHtml, "<!--", "-->", " ", [](std::string_view AText, size_t AAt) {
        return !AsciiEqualsIgnoreCase(AText.substr(AAt + 4, 3), "[if");
    });
    if (AHtml.size() != size)
        AIndex.Rebuild(AHtml);
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<o:p\\b[^>]*>(.*?)</o:p>", { { "<o:p" } }, "$1");
    // Both need a tag with a prefix; the first one changes the text only where it matches.
    if (HasOfficePrefixedTag(AHtml)) {
        ReplaceTagExpressionIn(AHtml, AIndex,
            "(?is)<(?:o|v|w|m|st1):([a-z0-9_-]+)\\b[^>]*>.*?</(?:o|v|w|m|st1):\\1>",
            { { "<o:", "<v:", "<w:", "<m:", "<st1:" }, false }, " ");
        ReplaceTagExpressionIn(AHtml, AIndex, "(?is)</?(?:o|v|w|m|st1):[a-z0-9_-]+\\b[^>]*>",
            { { "<o:", "<v:", "<w:", "<m:", "<st1:", "</o:", "</v:", "</w:", "</m:", "</st1:" }, false }, " ");
    }
    if (RemoveOfficeNamespaceDeclarationsIn(AHtml))
        AIndex.Rebuild(AHtml);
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

void StripDocumentWrapperTagsIn(std::string& AHtml, bool AGenericProfile, TTagOpenIndex& AIndex)
{
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<!DOCTYPE\\b[^>]*>", { { "<!doctype" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)</?(?:html|body)\\b[^>]*>", { { "<html", "</html", "<body", "</body" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<head\\b[^>]*>.*?</head>", { { "<head" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<title\\b[^>]*>.*?</title>", { { "<title" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<meta\\b[^>]*>", { { "<meta" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<link\\b[^>]*>", { { "<link" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<base\\b[^>]*>", { { "<base" } }, " ");
    if (!AGenericProfile) {
        ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<form\\b[^>]*>", { { "<form" } }, " ");
        ReplaceTagExpressionIn(AHtml, AIndex, "(?is)</form>", { { "</form>" }, false }, " ");
        ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<(?:input|button|textarea|select|optgroup|option)\\b[^>]*>",
            { { "<input", "<button", "<textarea", "<select", "<optgroup", "<option" } }, " ");
        ReplaceTagExpressionIn(AHtml, AIndex, "(?is)</(?:button|textarea|select|optgroup|option)>",
            { { "</button>", "</textarea>", "</select>", "</optgroup>", "</option>" }, false }, " ");
    }
    // A match's start tag ends at the first ">" after its "<"; white space and the
    // at-rule follow.
    const auto fontFaceFollows = [](std::string_view AText, size_t AAt) {
        size_t at = AText.find('>', AAt);
        if (at == std::string_view::npos)
            return false;
        ++at;
        while (at < AText.size() && IsRegExSpace(AText[at]))
            ++at;
        return CaselessLiteralLengthAt(AText, at, "@font-face") != 0;
    };
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<style\\b[^>]*>\\s*@font-face\\b.*?</style>", { { "<style" } }, " ",
        fontFaceFollows);
}

bool RemoveEmptyContainerWrappersIn(std::string& AHtml)
{
    return ContainsIgnoringAsciiCase(AHtml, "-wrapper")
        && CachedRegExReplaceIn(AHtml,
            "(?is)<div\\b[^>]*class\\s*=\\s*[\"'](?:header|body|footer)-container-wrapper[\"'][^>]*>\\s*</div>", "");
}

// Whether AText holds AName (a lower-case literal without "s" or "k"), white space, ":",
// white space and AValue (the same), ASCII letters in any case.
bool HasSpacedDeclaration(std::string_view AText, std::string_view AName, std::string_view AValue)
{
    for (size_t at = Velmora::Core::AsciiFindIgnoreCase(AText, AName); at != std::string_view::npos;
         at = Velmora::Core::AsciiFindIgnoreCase(AText, AName, at + 1)) {
        size_t i = at + AName.size();
        while (i < AText.size() && IsRegExSpace(AText[i]))
            ++i;
        if (i >= AText.size() || AText[i] != ':')
            continue;
        ++i;
        while (i < AText.size() && IsRegExSpace(AText[i]))
            ++i;
        if (CaselessLiteralLengthAt(AText, i, AValue) != 0)
            return true;
    }
    return false;
}

// The part of AText that an image tag's expression can read from the "<" at AAt: through
// the first quote after the tag's first ">" (an attribute value quoted before that ">"
// ends at a quote); empty without a ">".
std::string_view ImageTagReach(std::string_view AText, size_t AAt)
{
    const size_t end = AText.find('>', AAt);
    if (end == std::string_view::npos)
        return {};
    const size_t quote = AText.find_first_of("\"'", end);
    return AText.substr(AAt, quote == std::string_view::npos ? std::string_view::npos : quote + 1 - AAt);
}

void RemoveTrackingImagesIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    // Each expression matches an image tag whose source or style value holds one of
    // its words ("track" as "trac"); an image whose reach holds none is passed over.
    ReplaceTagExpressionIn(AHtml, AIndex,
        "(?is)<img\\b(?=[^>]*\\bsrc\\s*=\\s*[\"'](?:https?:)?//[^\"']*(?:track|/q/|open\\.aspx|pixel|beacon)[^\"']*[\"'])"
        "(?=[^>]*\\bwidth\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))"
        "(?=[^>]*\\bheight\\s*=\\s*[\"']?(?:0|1)(?:px)?(?:[\"']|\\s|/|>))[^>]*>",
        { { "<img" } }, " ", [](std::string_view AText, size_t AAt) {
            const std::string_view reach = ImageTagReach(AText, AAt);
            for (std::string_view word : { "trac", "/q/", "open.a", "pixel", "beacon" })
                if (Velmora::Core::AsciiFindIgnoreCase(reach, word) != std::string_view::npos)
                    return true;
            return false;
        });
    // The declarations by their parts without "s" or "k" ("visibility" as "ibility",
    // "display" as "play").
    ReplaceTagExpressionIn(AHtml, AIndex,
        "(?is)<img\\b[^>]*style\\s*=\\s*[\"'][^\"']*(?:visibility\\s*:\\s*hidden|opacity\\s*:\\s*0|display\\s*:\\s*none)"
        "[^\"']*[\"'][^>]*>",
        { { "<img" } }, " ", [](std::string_view AText, size_t AAt) {
            const std::string_view reach = ImageTagReach(AText, AAt);
            return HasSpacedDeclaration(reach, "play", "none") || HasSpacedDeclaration(reach, "ibility", "hidden")
                || HasSpacedDeclaration(reach, "opacity", "0");
        });
}

bool RepairStrayAnchorClosesIn(std::string& AHtml)
{
    // Every match holds an anchor end tag between the context its expression names; the
    // text is looked at again after an expression changed it.
    bool changed = false;
    uint8_t contexts = AnchorEndContexts(AHtml);
    if ((contexts & aecBetweenTagAndAnchor) && CachedRegExReplaceIn(AHtml,
            "(?is)(<(?:div|table|center|section|article)\\b[^>]*>)\\s*</a>(\\s*<a\\b)", "$1$2")) {
        changed = true;
        contexts = AnchorEndContexts(AHtml);
    }
    if ((contexts & aecBetweenTagAndTagOrEnd) && CachedRegExReplaceIn(AHtml,
            "(?is)(</(?:table|div|center|section|article)>\\s*)</a>(\\s*(?:<span\\b|</body>|$))", "$1$2")) {
        changed = true;
        contexts = AnchorEndContexts(AHtml);
    }
    if ((contexts & aecBeforeAnchor) && CachedRegExReplaceIn(AHtml, "(?is)(Unsub)\\s*</a>\\s*<a\\b", "$1 <a"))
        changed = true;
    return changed;
}

}

std::string StripDocumentWrappers(std::string_view AHtml, bool AGenericProfile)
{
    std::string html(AHtml);
    TTagOpenIndex index(html);
    StripDocumentWrapperTagsIn(html, AGenericProfile, index);
    return UnwrapTableOnlySpans(html);
}

std::string RemoveEmptyContainerWrappers(std::string_view AHtml) { return Rewritten(AHtml, RemoveEmptyContainerWrappersIn); }

std::string RemoveTrackingImages(std::string_view AHtml) { return RewrittenIndexed(AHtml, RemoveTrackingImagesIn); }

std::string RepairStrayAnchorCloses(std::string_view AHtml) { return Rewritten(AHtml, RepairStrayAnchorClosesIn); }

std::string ExtendAnchorOverFollowingTable(std::string_view AHtml)
{
    const TTokenList list(AHtml);
    const auto& tokens = list.Tokens;
    std::vector<std::string_view> stack; // views of the token list's names, or literals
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

void FixZeroLineHeightIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    ReplaceTagExpressionIn(AHtml, AIndex,
        "(?is)(<p\\b[^>]*style\\s*=\\s*[\"'][^\"']*?)line-height\\s*:\\s*0(?:px|pt|em|%)?\\s*;?", { { "<p" } },
        "$1line-height:1.25em;");
}

void RemoveImageMapsIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    // "usemap" by letters that the long s cannot stand for.
    if (ContainsIgnoringAsciiCase(AHtml, "emap") && CachedRegExReplaceIn(AHtml, "(?is)\\susemap\\s*=\\s*[\"']#[^\"']*[\"']", ""))
        AIndex.Rebuild(AHtml);
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<map\\b[^>]*>.*?</map>", { { "<map" } }, " ");
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<area\\b[^>]*>", { { "<area" } }, " ");
}

void RemoveStrayCellCloseInRowIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    // The row's start tag ends at its first ">"; only white space may stand around the
    // two end tags after it.
    const auto cellCloseFollows = [](std::string_view AText, size_t AAt) {
        size_t at = AText.find('>', AAt);
        if (at == std::string_view::npos)
            return false;
        for (std::string_view end : { "</td>", "</tr>" }) {
            ++at;
            while (at < AText.size() && IsRegExSpace(AText[at]))
                ++at;
            const size_t length = CaselessLiteralLengthAt(AText, at, end);
            if (length == 0)
                return false;
            at += length - 1;
        }
        return true;
    };
    ReplaceTagExpressionIn(AHtml, AIndex, "(?is)<tr\\b([^>]*)>\\s*</td>\\s*</tr>", { { "<tr" } }, "<tr$1></tr>",
        cellCloseFollows);
}

}

std::string FixZeroLineHeight(std::string_view AHtml) { return RewrittenIndexed(AHtml, FixZeroLineHeightIn); }

std::string RemoveImageMaps(std::string_view AHtml) { return RewrittenIndexed(AHtml, RemoveImageMapsIn); }

namespace {

// Whether a start tag named ALowerName (a lower-case ASCII name without "s" or "k")
// holds one of AIds (ASCII letters in any case) before its first ">": where
// "(?is)<name\\b[^>]*>" matches, AddCenterAlignById reads the id.
bool TagMayHoldId(std::string_view AText, TTagOpenIndex& AIndex, std::string_view ALowerName,
    std::initializer_list<std::string_view> AIds)
{
    for (const size_t at : AIndex.Group(static_cast<unsigned char>(ALowerName[0]))) {
        const size_t after = at + 1 + ALowerName.size();
        if (after > AText.size() || !EqualsLowerAscii(AText.substr(at + 1, ALowerName.size()), ALowerName)
            || (after < AText.size() && IsAsciiWordByte(AText[after])))
            continue;
        const size_t end = AText.find('>', after);
        if (end == std::string_view::npos)
            break;
        const std::string_view tag = AText.substr(at, end - at);
        for (std::string_view id : AIds)
            if (Velmora::Core::AsciiFindIgnoreCase(tag, id) != std::string_view::npos)
                return true;
    }
    return false;
}

// CenterTemplateTables in place, keeping AIndex in step.
void CenterTemplateTablesIn(std::string& AHtml, TTagOpenIndex& AIndex)
{
    if (TagMayHoldId(AHtml, AIndex, "table", { "templateTable", "contentTableInner", "contentTableOuter" })) {
        AHtml = AddCenterAlignById(AHtml, "table", { "templateTable", "contentTableInner", "contentTableOuter" });
        AIndex.Rebuild(AHtml);
    }
    if (TagMayHoldId(AHtml, AIndex, "td", { "contentCell" })) {
        AHtml = AddCenterAlignById(AHtml, "td", { "contentCell" });
        AIndex.Rebuild(AHtml);
    }
}

}

std::string CenterTemplateTables(std::string_view AHtml) { return RewrittenIndexed(AHtml, CenterTemplateTablesIn); }

std::string RemoveStrayCellCloseInRow(std::string_view AHtml) { return RewrittenIndexed(AHtml, RemoveStrayCellCloseInRowIn); }


namespace {

// Whether the token walk hands out AText unchanged: it writes a "<" that starts no tag as
// "&lt;", and a "<" starts a tag when a letter, "/", "!" or "?" follows it and a ">"
// comes after it somewhere.
bool WalkKeepsText(std::string_view AText, const TTagOpenIndex& AIndex)
{
    const std::vector<size_t>& positions = AIndex.Positions();
    if (positions.empty())
        return true;
    const size_t lastGt = AText.rfind('>');
    if (lastGt == std::string_view::npos || lastGt < positions.back())
        return false;
    CountScanWork(positions.size());
    for (const size_t at : positions)
        if (at + 1 >= AText.size() || !MarkupTokenDetail::StartsTag(AText[at + 1]))
            return false;
    return true;
}

// When the walk hands out a text as it is (WalkKeepsText), its tag tokens are the runs
// from a "<" to the first ">" after it, each one that follows a token's end starting one.

// The run from the "<" at AAt through the first ">" after it; without one, the rest.
std::string_view TagRunAt(std::string_view AText, size_t AAt)
{
    const size_t end = AText.find('>', AAt + 1);
    return AText.substr(AAt, end == std::string_view::npos ? std::string_view::npos : end + 1 - AAt);
}

// Whether ExtendAnchorOverFollowingTable could carry an anchor over a table in a text the
// walk keeps: it does so only at an anchor end tag after which, past blank text and
// nameless tags, come end tags of table parts and then a table start tag (what its
// look-ahead requires). The anchor end tags are the runs of the index's groups of "</a"
// and of "</" with a byte that the name reading trims.
bool HasAnchorEndBeforeTable(std::string_view AText, TTagOpenIndex& AIndex)
{
    std::string scratch;
    const auto tableFollows = [&](size_t AFrom) {
        bool sawEnd = false;
        for (size_t at = AFrom; at < AText.size();) {
            const size_t lt = AText.find('<', at);
            if (!IsBlankText(AText.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at))
                || lt == std::string_view::npos)
                return false;
            const std::string_view tag = TagRunAt(AText, lt);
            if (tag.back() != '>')
                return true; // not a text the walk keeps: let the pass decide
            at = lt + tag.size();
            const std::string_view name = LowerTagName(tag, scratch);
            if (name.empty())
                continue;
            if (IsEndTagToken(tag)) {
                if (!IsTablePartName(name))
                    return false;
                sawEnd = true;
                continue;
            }
            return sawEnd && name == "table";
        }
        return false;
    };
    for (size_t group = 256; group <= 256 + 'a'; group = group == 256 + ' ' ? 256 + 'a' : group + 1)
        for (const size_t at : AIndex.Group(group)) {
            const std::string_view tag = TagRunAt(AText, at);
            if (tag.back() != '>' || !IsEndTagToken(tag) || LowerTagName(tag, scratch) != "a")
                continue;
            if (tableFollows(at + tag.size()))
                return true;
        }
    return false;
}

// Whether some "<" of AText is followed by ALowerName (ASCII letters in any case, as the
// walk's tag names compare) and a byte that ends a start tag's name there.
bool MayHoldStartTag(std::string_view AText, const TTagOpenIndex& AIndex, std::string_view ALowerName)
{
    CountScanWork(AIndex.Positions().size());
    for (const size_t at : AIndex.Positions()) {
        if (at + 1 + ALowerName.size() >= AText.size() || Velmora::Core::AsciiToLower(AText[at + 1]) != ALowerName[0]
            || !EqualsLowerAscii(AText.substr(at + 1, ALowerName.size()), ALowerName))
            continue;
        const char next = AText[at + 1 + ALowerName.size()];
        if (MarkupTokenDetail::IsSpace(next) || next == '/' || next == '>' || Velmora::Core::IsTrimmable(next))
            return true;
    }
    return false;
}

}

// A "<!", "<?" or "</" before a byte that starts no name, with no ">" after it, opens a
// comment that the end of the text closes (HTML §13.2.5.6, §13.2.5.7, §13.2.5.41 f.): no
// reader sees it, and the passes, which read it as text, would show it. After the last
// ">" the text is in the data state as far as the passes read it (the texts of
// text-only elements are held out of it).
void DropUnreadMarkupAtTheEndsIn(std::string& AHtml)
{
    // The doctype's first ">" ends it (HTML §13.2.5.53 ff.), also where a comment in an
    // internal subset holds it; the passes would remove the comment first and the doctype
    // up to a later ">", with the text between.
    if (CaselessLiteralLengthAt(AHtml, 0, "<!doctype") != 0) {
        const size_t gt = AHtml.find('>');
        AHtml.erase(0, gt == std::string::npos ? std::string::npos : gt + 1);
    }
    const size_t lastGt = AHtml.rfind('>');
    for (size_t at = AHtml.find('<', lastGt == std::string::npos ? 0 : lastGt + 1);
         at != std::string::npos && at + 1 < AHtml.size(); at = AHtml.find('<', at + 1)) {
        const char next = AHtml[at + 1];
        const bool comment = next == '!' || next == '?'
            || (next == '/' && at + 2 < AHtml.size() && !std::isalpha(static_cast<unsigned char>(AHtml[at + 2])));
        if (comment) {
            AHtml.erase(at);
            break;
        }
    }
    CountScanWork(AHtml.size());
}

namespace {

std::string RepairHeldHtmlMarkup(std::string_view AHtml, bool AGenericProfile)
{
    const std::string_view trimmed = Velmora::Core::Trim(AHtml);
    if (trimmed.empty())
        return {};
    std::string html(trimmed);
    DropUnreadMarkupAtTheEndsIn(html);
    // The "<" of the text, for the steps that look for tags by name; the steps that
    // change the text without keeping it in step rebuild it.
    TTagOpenIndex index(html);
    RepairQuotedTagNamesIn(html, index);
    if (StripStyleTypeAttributesIn(html))
        index.Rebuild(html);
    StripOfficeHtmlMarkupIn(html, index);
    StripDocumentWrapperTagsIn(html, AGenericProfile, index);
    // Without a span start tag the walk of the unwrapping changes nothing but a "<"
    // that starts no tag.
    if (!WalkKeepsText(html, index) || MayHoldStartTag(html, index, "span")) {
        html = UnwrapTableOnlySpans(html);
        index.Rebuild(html);
    }
    if (RemoveEmptyContainerWrappersIn(html))
        index.Rebuild(html);
    RemoveTrackingImagesIn(html, index);
    if (RepairStrayAnchorClosesIn(html))
        index.Rebuild(html);
    // Without an anchor end before a table, the walk of the next pass changes nothing but
    // a "<" that starts no tag.
    if (!WalkKeepsText(html, index) || HasAnchorEndBeforeTable(html, index)) {
        html = ExtendAnchorOverFollowingTable(html);
        index.Rebuild(html);
    }
    FixZeroLineHeightIn(html, index);
    RemoveImageMapsIn(html, index);
    CenterTemplateTablesIn(html, index);
    RemoveStrayCellCloseInRowIn(html, index);
    html = RepairTableStructure(html);
    html = BalanceHtmlTags(html);
    if (!AGenericProfile)
        html = RemoveActiveContent(html);
    return CollapseWhiteSpaceOutsidePre(html);
}

}

std::string RepairHtmlMarkup(std::string_view AHtml, bool AGenericProfile,
    const std::function<std::string(std::string_view)>& ABefore)
{
    if (Velmora::Core::Trim(AHtml).empty())
        return {};
    // Held before the ends are trimmed: a plaintext's text runs to the end of the mail.
    std::string html(AHtml);
    const THeldElementTexts held = HoldElementTexts(html);
    if (ABefore)
        html = ABefore(html);
    return RestoreElementTexts(RepairHeldHtmlMarkup(html, AGenericProfile), held);
}

bool ContainsIgnoringAsciiCase(std::string_view AText, std::string_view ANeedle)
{
    return AnyOccurrenceIgnoringAsciiCase(AText, ANeedle, [](size_t) { return true; });
}

}
