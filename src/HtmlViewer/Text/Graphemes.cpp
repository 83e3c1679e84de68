/*
 * Cuts UTF-8 text into grapheme clusters, and works out which clusters are emoji and the image
 * keys they get. PeekCodePoint decodes for everything here; ReadGraphemeCluster builds on it, and
 * the splitting, counting, distinct and run functions call that with one advancing index until it
 * returns an empty view. Emoji tests and keys walk a cluster's code points through
 * ForEachCodePoint. No state is kept between calls, and character classes come from range tables
 * in UnicodeTables.
 */
#include "HtmlViewer/Text/Graphemes.h"

#include "HtmlViewer/Text/UnicodeTables.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <unordered_set>

namespace HtmlViewer {

namespace {

constexpr char32_t ZeroWidthJoiner = 0x200D;

// The code point at AIndex and the index after it; false at the end of the text.
bool PeekCodePoint(std::string_view text, size_t index, char32_t& codePoint, size_t& next)
{
    if (index >= text.size())
        return false;
    const auto lead = static_cast<unsigned char>(text[index]);
    if (lead < 0x80) {
        codePoint = lead;
        next = index + 1;
        return true;
    }
    next = index;
    // A failed decode, or one that consumed nothing, steps exactly one byte from index, whatever
    // the decoder left in next. The loops over this function rely on that progress to end.
    if (!Velmora::Core::NextCodePoint(text, next, codePoint) || next == index) {
        codePoint = 0xFFFD;
        next = index + 1;
    }
    return true;
}

size_t SkipGraphemeExtenders(std::string_view text, size_t index)
{
    char32_t codePoint = 0;
    size_t next = 0;
    while (PeekCodePoint(text, index, codePoint, next) && IsGraphemeExtender(codePoint))
        index = next;
    return index;
}

}

// Pastes the name twice, so each table used needs a matching constant with the suffix Count in
// UnicodeTables.
#define VELMORA_IN_TABLE(Name, CodePoint) UnicodeTables::InRanges(UnicodeTables::Name, UnicodeTables::Name##Count, CodePoint)

bool IsVariationSelector(char32_t ACodePoint)
{
    return VELMORA_IN_TABLE(VariationSelector, ACodePoint);
}

bool IsEmojiSkinToneModifier(char32_t ACodePoint)
{
    return VELMORA_IN_TABLE(EmojiSkinToneModifier, ACodePoint);
}

bool IsRegionalIndicator(char32_t ACodePoint)
{
    return VELMORA_IN_TABLE(RegionalIndicator, ACodePoint);
}

bool IsEmojiTagCharacter(char32_t ACodePoint)
{
    return VELMORA_IN_TABLE(EmojiTagCharacter, ACodePoint);
}

bool IsCombiningDiacriticCodePoint(char32_t ACodePoint)
{
    return VELMORA_IN_TABLE(CombiningDiacritic, ACodePoint);
}

bool IsEmojiPresentationCodePoint(char32_t ACodePoint)
{
    // A cut-off ahead of the table searches: a table entry below this value would have no effect
    // unless the limit is lowered too. The same holds for the limits in the next two functions.
    if (ACodePoint < 0x231A)
        return false;
    return VELMORA_IN_TABLE(EmojiPresentation, ACodePoint) || IsRegionalIndicator(ACodePoint);
}

bool IsEmojiCapableCodePoint(char32_t ACodePoint)
{
    if (ACodePoint < 0x00A9)
        return false;
    return IsEmojiPresentationCodePoint(ACodePoint) || VELMORA_IN_TABLE(EmojiCapableExtra, ACodePoint);
}

bool IsGraphemeExtender(char32_t ACodePoint)
{
    if (ACodePoint < 0x0300) // no extender below the combining diacritics
        return false;
    return IsCombiningDiacriticCodePoint(ACodePoint) || IsVariationSelector(ACodePoint)
        || IsEmojiSkinToneModifier(ACodePoint) || IsEmojiTagCharacter(ACodePoint);
}

std::string_view ReadGraphemeCluster(std::string_view AText, size_t& AIndex)
{
    // An ASCII character followed by another ASCII character (or the end) is a cluster
    // of its own, except CR before LF: nothing below U+0300 extends or joins a cluster.
    if (AIndex < AText.size() && static_cast<unsigned char>(AText[AIndex]) < 0x80
        && (AIndex + 1 == AText.size()
            || (static_cast<unsigned char>(AText[AIndex + 1]) < 0x80
                && !(AText[AIndex] == '\r' && AText[AIndex + 1] == '\n')))) {
        // The post-increment hands substr the old index and leaves AIndex one byte on.
        return AText.substr(AIndex++, 1);
    }
    char32_t first = 0;
    size_t p = 0;
    if (!PeekCodePoint(AText, AIndex, first, p))
        return {};
    char32_t second = 0;
    size_t afterSecond = 0;
    const bool hasSecond = PeekCodePoint(AText, p, second, afterSecond);
    // Regional indicators pair from the left: four in a row make two clusters, three make a pair
    // and a single one. A pair ends here without the extender loop, so an extender after it starts
    // the next cluster.
    if (hasSecond && ((first == U'\r' && second == U'\n') || (IsRegionalIndicator(first) && IsRegionalIndicator(second)))) {
        p = afterSecond;
    } else {
        for (;;) {
            p = SkipGraphemeExtenders(AText, p);
            char32_t codePoint = 0;
            size_t next = 0;
            if (!PeekCodePoint(AText, p, codePoint, next) || codePoint != ZeroWidthJoiner)
                break;
            // The joiner stays in the cluster even at the end of the text. Whatever code point
            // follows it is taken too, emoji or not: "a", U+200D, "b" is one cluster of 1 + 3 + 1
            // = 5 bytes. The loop then looks for extenders and a further joiner.
            p = next;
            if (PeekCodePoint(AText, p, codePoint, next))
                p = next;
        }
    }
    const std::string_view cluster = AText.substr(AIndex, p - AIndex);
    AIndex = p;
    return cluster;
}

std::string DistinctGraphemeClusters(std::string_view AText)
{
    constexpr size_t ShortText = 64;
    if (AText.size() <= ShortText)
        return std::string(AText);
    std::string result;
    // The views point into AText, not into result, whose buffer may move as it grows. With the
    // size limit above, 64 times "a" comes back whole, while 65 times "a" gives a single "a".
    std::unordered_set<std::string_view> seen;
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            break;
        if (seen.insert(cluster).second)
            result.append(cluster);
    }
    return result;
}

std::vector<std::string_view> SplitGraphemeClusters(std::string_view AText)
{
    // The views share AText's bytes, so the caller must keep that text alive while using them.
    std::vector<std::string_view> clusters;
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            break;
        clusters.push_back(cluster);
    }
    return clusters;
}

int32_t CountGraphemeClusters(std::string_view AText)
{
    if (IsPrintableAsciiText(AText))
        return static_cast<int32_t>(AText.size());
    int32_t count = 0;
    size_t index = 0;
    while (!ReadGraphemeCluster(AText, index).empty())
        ++count;
    return count;
}

bool TryReadCodePoint(std::string_view AText, size_t AIndex, char32_t& ACodePoint, size_t& ALength)
{
    size_t next = 0;
    if (!PeekCodePoint(AText, AIndex, ACodePoint, next)) {
        // PeekCodePoint leaves its outputs untouched at the end of the text, so they are cleared
        // here.
        ACodePoint = 0;
        ALength = 0;
        return false;
    }
    ALength = next - AIndex;
    return true;
}

namespace {

// The callback returns false to stop the walk and true to go on, also for a code point it merely
// skips.
template <typename F>
void ForEachCodePoint(std::string_view text, F&& f)
{
    size_t index = 0;
    char32_t codePoint = 0;
    size_t next = 0;
    while (PeekCodePoint(text, index, codePoint, next)) {
        if (!f(codePoint))
            return;
        index = next;
    }
}

}

bool IsEmojiGrapheme(std::string_view AText)
{
    // The flags are gathered over the whole text, so U+FE0F and the capable code point need not be
    // adjacent.
    bool presentation = false, keycap = false, emojiSelector = false, capable = false;
    ForEachCodePoint(AText, [&](char32_t cp) {
        presentation = presentation || IsEmojiPresentationCodePoint(cp);
        keycap = keycap || cp == 0x20E3;
        emojiSelector = emojiSelector || cp == 0xFE0F;
        capable = capable || IsEmojiCapableCodePoint(cp);
        return true;
    });
    return presentation || keycap || (emojiSelector && capable);
}

std::string BuildEmojiAssetKey(std::string_view AText, bool AKeepVariationSelectors, bool AKeepSkinTones,
    bool AStopAtZwj)
{
    static constexpr char Hex[] = "0123456789abcdef";
    std::string key;
    ForEachCodePoint(AText, [&](char32_t cp) {
        if (AStopAtZwj && cp == ZeroWidthJoiner)
            return false;
        if ((cp == 0xFE0E || cp == 0xFE0F) && !AKeepVariationSelectors)
            return true;
        if (IsEmojiSkinToneModifier(cp) && !AKeepSkinTones)
            return true;
        char digits[8];
        int count = 0;
        // Digits come out lowest first and are appended in reverse, without zero padding: U+00A9
        // gives "a9". Testing after the first digit lets U+0000 give "0", and eight digits hold
        // any 32-bit value.
        do {
            digits[count++] = Hex[cp & 0xF];
            cp >>= 4;
        } while (cp != 0);
        if (!key.empty())
            key += '-';
        while (count > 0)
            key += digits[--count];
        return true;
    });
    return key;
}

std::vector<std::string> BuildEmojiAssetKeyCandidates(std::string_view AText)
{
    std::vector<std::string> keys;
    if (!IsEmojiGrapheme(AText))
        return keys;
    // Keys are lower-case hex already, so equal ignoring case means equal.
    const auto add = [&](std::string key) {
        if (!key.empty() && std::find(keys.begin(), keys.end(), key) == keys.end())
            keys.push_back(std::move(key));
    };
    // From most to least specific, with repeats dropped by add. The keycap "1", U+FE0F, U+20E3
    // gives "31-fe0f-20e3", then "31-20e3"; the other three calls repeat one of these.
    add(BuildEmojiAssetKey(AText, true, true, false));
    add(BuildEmojiAssetKey(AText, false, true, false));
    add(BuildEmojiAssetKey(AText, true, false, false));
    add(BuildEmojiAssetKey(AText, false, false, false));
    add(BuildEmojiAssetKey(AText, false, false, true));
    return keys;
}

std::vector<TEmojiTextRun> SplitEmojiTextRuns(std::string_view AText)
{
    std::vector<TEmojiTextRun> runs;
    size_t index = 0;
    for (;;) {
        const std::string_view cluster = ReadGraphemeCluster(AText, index);
        if (cluster.empty())
            break;
        if (IsEmojiGrapheme(cluster)) {
            std::vector<std::string> keys = BuildEmojiAssetKeyCandidates(cluster);
            // The front key is the one that keeps selectors and skin tones. Emoji runs are never
            // merged, even side by side, while neighbouring text clusters join one run; the run
            // texts put together give AText again.
            runs.push_back({ etrEmoji, std::string(cluster), keys.empty() ? std::string() : keys.front() });
        } else if (!runs.empty() && runs.back().Kind == etrText) {
            runs.back().Text += cluster;
        } else {
            runs.push_back({ etrText, std::string(cluster), {} });
        }
    }
    return runs;
}

float EmojiGlyphSize(float AFontSize)
{
    // With 1.0f as the first argument a NaN size also yields 1, since std::max returns its first
    // argument when the comparison is false.
    return std::max(1.0f, AFontSize);
}

}
