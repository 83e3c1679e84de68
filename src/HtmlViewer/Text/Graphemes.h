#pragma once

// Grapheme clusters as the HTML engine's text operations cut them: a base code point
// with its combining diacritics, variation selectors, skin-tone modifiers and tag
// characters, joined by ZWJ to further such groups; a CR LF pair; a pair of regional
// indicators (a flag). Texts are UTF-8; a malformed byte is one code point.

#include <cstddef>
#include <cstdint>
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
int32_t CountGraphemeClusters(std::string_view AText);

}
