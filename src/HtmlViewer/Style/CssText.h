#pragma once

// Small text helpers of the CSS value parsers. Trimming removes every byte at or
// below U+0020; lower-casing and comparisons fold A-Z only.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

constexpr bool IsCssTrimChar(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

constexpr bool IsCssSpaceChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

constexpr bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr char AsciiLowerChar(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

inline std::string_view CssTrim(std::string_view AText)
{
    size_t begin = 0;
    size_t end = AText.size();
    while (begin < end && IsCssTrimChar(AText[begin]))
        ++begin;
    while (end > begin && IsCssTrimChar(AText[end - 1]))
        --end;
    return AText.substr(begin, end - begin);
}

// The parts of AText between the ASeparator characters that stand outside quotes and
// parentheses (and, with ABrackets, outside square brackets), each trimmed; empty parts
// are dropped. One pass over the text.
std::vector<std::string_view> SplitCssTopLevel(std::string_view AText, char ASeparator, bool ABrackets = false);

inline std::string AsciiLower(std::string_view AText)
{
    std::string result(AText);
    for (char& c : result)
        c = AsciiLowerChar(c);
    return result;
}

// The trimmed, lower-cased text.
inline std::string CssTrimLower(std::string_view AText)
{
    return AsciiLower(CssTrim(AText));
}

inline bool StartsWith(std::string_view AText, std::string_view APrefix)
{
    return AText.substr(0, APrefix.size()) == APrefix;
}

inline bool EndsWith(std::string_view AText, std::string_view ASuffix)
{
    return AText.size() >= ASuffix.size() && AText.substr(AText.size() - ASuffix.size()) == ASuffix;
}

inline bool Contains(std::string_view AText, std::string_view APart)
{
    return AText.find(APart) != std::string_view::npos;
}

// The pieces between any of the separator characters, empty pieces dropped.
inline std::vector<std::string> SplitAtAnyOf(std::string_view AText, std::string_view ASeparators)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= AText.size(); ++i) {
        if (i < AText.size() && ASeparators.find(AText[i]) == std::string_view::npos)
            continue;
        if (i > start)
            parts.emplace_back(AText.substr(start, i - start));
        start = i + 1;
    }
    return parts;
}

// The box shorthands' distribution of 1 to 4 values (CSS Box Model 3 §5): the value
// each side (top, right, bottom, left) takes. AParts must not be empty; values past
// the fourth are ignored.
template <typename T>
std::array<const T*, 4> DistributeBoxSides(const std::vector<T>& AParts)
{
    static constexpr int Sides[5][4] = { {}, { 0, 0, 0, 0 }, { 0, 1, 0, 1 }, { 0, 1, 2, 1 }, { 0, 1, 2, 3 } };
    const int* pick = Sides[AParts.size() < 4 ? AParts.size() : 4];
    return { &AParts[static_cast<size_t>(pick[0])], &AParts[static_cast<size_t>(pick[1])],
        &AParts[static_cast<size_t>(pick[2])], &AParts[static_cast<size_t>(pick[3])] };
}

}
