/*
 * Makes changed copies of text, lower-cased or stripped of outer white space; it tests plain ASCII
 * characters without the locale, so bytes outside ASCII pass through unchanged.
 */
#pragma once

// ASCII text helpers of the glyph code: names and identifiers are plain ASCII.

#include <string>
#include <string_view>

namespace velRibbon {

inline std::string AsciiLower(std::string_view AText)
{
    std::string result(AText);
    for (char& c : result)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return result;
}

inline std::string TrimAsciiSpace(std::string_view AText)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    std::size_t begin = 0, end = AText.size();
    while (begin < end && isSpace(AText[begin]))
        ++begin;
    // Stopping at begin makes text of nothing but spaces come out empty.
    while (end > begin && isSpace(AText[end - 1]))
        --end;
    return std::string(AText.substr(begin, end - begin));
}

}
