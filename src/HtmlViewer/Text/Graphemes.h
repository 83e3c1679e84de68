#pragma once

// Grapheme clusters as the HTML engine's text operations cut them: a base code point
// with its combining diacritics, variation selectors, skin-tone modifiers and tag
// characters, joined by ZWJ to further such groups; a CR LF pair; a pair of regional
// indicators (a flag). Texts are UTF-8; a malformed byte is one code point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

bool IsVariationSelector(char32_t ACodePoint);
bool IsEmojiSkinToneModifier(char32_t ACodePoint);
bool IsRegionalIndicator(char32_t ACodePoint);
bool IsEmojiTagCharacter(char32_t ACodePoint);
bool IsCombiningDiacriticCodePoint(char32_t ACodePoint);
bool IsGraphemeExtender(char32_t ACodePoint);

// The cluster that starts at byte AIndex; AIndex moves past it. Empty, AIndex
// unchanged, when AIndex is at or past the end.
std::string_view ReadGraphemeCluster(std::string_view AText, size_t& AIndex);
std::vector<std::string_view> SplitGraphemeClusters(std::string_view AText);
// The text's grapheme clusters, each once, in the order of their first place; a text of
// up to 64 bytes as it is. What a line of the text needs in height is what this needs.
std::string DistinctGraphemeClusters(std::string_view AText);
int32_t CountGraphemeClusters(std::string_view AText);
// Non-empty and printable ASCII only (space to tilde): every character is a cluster of
// its own (nothing there extends or joins a character; CR LF holds no printable byte).
inline bool IsPrintableAsciiText(std::string_view AText)
{
    if (AText.empty())
        return false;
    for (char c : AText)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// The code point at byte AIndex and its length in bytes; false (0, 0) at or past the
// end. A malformed byte reads as U+FFFD of length 1.
bool TryReadCodePoint(std::string_view AText, size_t AIndex, char32_t& ACodePoint, size_t& ALength);

// Emoji: a cluster is drawn as an image when it holds an emoji-presentation code
// point, the keycap U+20E3, or U+FE0F together with an emoji-capable code point.
bool IsEmojiPresentationCodePoint(char32_t ACodePoint);
bool IsEmojiCapableCodePoint(char32_t ACodePoint);
bool IsEmojiGrapheme(std::string_view AText);

// The file-name key of an emoji image: code points as lower-case hex joined by "-",
// U+FE0E/U+FE0F and skin tones left out unless kept, cut at the first ZWJ on request.
std::string BuildEmojiAssetKey(std::string_view AText, bool AKeepVariationSelectors, bool AKeepSkinTones,
    bool AStopAtZwj);
// Up to five keys, the full sequence first and the bare base last; empty unless the
// text is an emoji grapheme.
std::vector<std::string> BuildEmojiAssetKeyCandidates(std::string_view AText);

enum TEmojiTextRunKind : uint8_t { etrText, etrEmoji };

struct TEmojiTextRun {
    TEmojiTextRunKind Kind = etrText;
    std::string Text; // whole clusters; exactly one for an emoji run
    std::string AssetKey; // first asset-key candidate of an emoji run
    bool operator==(const TEmojiTextRun&) const = default;
};

// Alternating text and emoji runs, in order.
std::vector<TEmojiTextRun> SplitEmojiTextRuns(std::string_view AText);

// An emoji image is a square as wide and high as the font size (at least 1).
float EmojiGlyphSize(float AFontSize);

}
