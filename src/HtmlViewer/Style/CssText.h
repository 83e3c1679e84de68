#pragma once

// Small text helpers of the CSS value parsers. Trimming removes every byte at or
// below U+0020; lower-casing and comparisons fold A-Z only.

#include <string>
#include <string_view>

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

}
