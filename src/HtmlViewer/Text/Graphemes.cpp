#include "HtmlViewer/Text/Graphemes.h"

#include "Core/Utf8.h"

namespace HtmlViewer {

namespace {

constexpr char32_t ZeroWidthJoiner = 0x200D;

// The code point at AIndex and the index after it; false at the end of the text.
bool PeekCodePoint(std::string_view text, size_t index, char32_t& codePoint, size_t& next)
{
    if (index >= text.size())
        return false;
    next = index;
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

bool IsVariationSelector(char32_t ACodePoint)
{
    return (ACodePoint >= 0xFE00 && ACodePoint <= 0xFE0F) || (ACodePoint >= 0xE0100 && ACodePoint <= 0xE01EF);
}

bool IsEmojiSkinToneModifier(char32_t ACodePoint)
{
    return ACodePoint >= 0x1F3FB && ACodePoint <= 0x1F3FF;
}

bool IsRegionalIndicator(char32_t ACodePoint)
{
    return ACodePoint >= 0x1F1E6 && ACodePoint <= 0x1F1FF;
}

bool IsEmojiTagCharacter(char32_t ACodePoint)
{
    return ACodePoint >= 0xE0020 && ACodePoint <= 0xE007F;
}

bool IsCombiningDiacriticCodePoint(char32_t ACodePoint)
{
    return (ACodePoint >= 0x0300 && ACodePoint <= 0x036F) || (ACodePoint >= 0x1AB0 && ACodePoint <= 0x1AFF)
        || (ACodePoint >= 0x1DC0 && ACodePoint <= 0x1DFF) || (ACodePoint >= 0x20D0 && ACodePoint <= 0x20FF)
        || (ACodePoint >= 0xFE20 && ACodePoint <= 0xFE2F);
}

bool IsGraphemeExtender(char32_t ACodePoint)
{
    return IsCombiningDiacriticCodePoint(ACodePoint) || IsVariationSelector(ACodePoint)
        || IsEmojiSkinToneModifier(ACodePoint) || IsEmojiTagCharacter(ACodePoint);
}

std::string_view ReadGraphemeCluster(std::string_view AText, size_t& AIndex)
{
    char32_t first = 0;
    size_t p = 0;
    if (!PeekCodePoint(AText, AIndex, first, p))
        return {};
    char32_t second = 0;
    size_t afterSecond = 0;
    const bool hasSecond = PeekCodePoint(AText, p, second, afterSecond);
    if (hasSecond && ((first == U'\r' && second == U'\n') || (IsRegionalIndicator(first) && IsRegionalIndicator(second)))) {
        p = afterSecond;
    } else {
        for (;;) {
            p = SkipGraphemeExtenders(AText, p);
            char32_t codePoint = 0;
            size_t next = 0;
            if (!PeekCodePoint(AText, p, codePoint, next) || codePoint != ZeroWidthJoiner)
                break;
            p = next;
            if (PeekCodePoint(AText, p, codePoint, next))
                p = next;
        }
    }
    const std::string_view cluster = AText.substr(AIndex, p - AIndex);
    AIndex = p;
    return cluster;
}

std::vector<std::string_view> SplitGraphemeClusters(std::string_view AText)
{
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
    return static_cast<int32_t>(SplitGraphemeClusters(AText).size());
}

}
