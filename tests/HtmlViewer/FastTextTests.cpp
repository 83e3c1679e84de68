#include "HtmlViewer/Text/FastText.h"
#include "HtmlViewer/Text/Utf16Units.h"

#include "Core/Utf8.h"

#include <algorithm>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include <string>

#include "HtmlViewer/Text/Utf16Units.h"

using namespace HtmlViewer;

TEST(FastText, FoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(FastSameText("DIV", "div"));
    EXPECT_FALSE(FastSameText("\xC3\x84", "\xC3\xA4")); // Ä and ä differ
    EXPECT_FALSE(FastSameText("div", "divs"));
    EXPECT_FALSE(FastSameText("@", "`")); // 0x40 and 0x60 are not letters
    EXPECT_TRUE(FastSameText("", ""));
}

TEST(FastText, IndexAndMatch)
{
    EXPECT_EQ(FastIndexText("TD", { "tr", "td", "th" }), 1);
    EXPECT_EQ(FastIndexText("x", { "tr", "td" }), -1);
    EXPECT_TRUE(FastMatchText("Th", { "td", "th" }));
}

TEST(FastText, StartsEndsPos)
{
    struct TCase {
        const char* Sub;
        const char* Text;
        size_t Offset;
        size_t Pos;
    };
    const TCase cases[] = {
        { "", "abc", 1, 0 }, // empty sub text is never found
        { "B", "abcb", 0, 2 }, // offset 0 counts as 1
        { "B", "abcb", 3, 4 },
        { "B", "abcb", 5, 0 },
        { "abcd", "abc", 1, 0 },
        { "CB", "abcb", 1, 3 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FastPosText(c.Sub, c.Text, c.Offset), c.Pos) << c.Sub << " in " << c.Text << " from " << c.Offset;
    EXPECT_TRUE(FastStartsText("", "abc"));
    EXPECT_TRUE(FastStartsText("AB", "abc"));
    EXPECT_FALSE(FastStartsText("abcd", "abc"));
    EXPECT_TRUE(FastEndsText("BC", "abc"));
    EXPECT_FALSE(FastEndsText("ab", "abc"));
    EXPECT_TRUE(FastContainsText("Hello World", "WORLD"));
}

TEST(FastText, Utf16LengthBelowAnswersAsTheFullCount)
{
    // ASCII, two-byte, three-byte and four-byte (two units) characters, and a malformed
    // byte (one unit), around the bound.
    const std::string texts[] = { "", "abc", "\xC3\xA4\xC3\xA4", "\xE2\x82\xAC", "a\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80",
        "\xFFz", std::string(40, 'x') + "\xF0\x9F\x98\x80" };
    for (const std::string& text : texts)
        for (size_t limit = 0; limit <= 45; ++limit)
            EXPECT_EQ(Utf16LengthBelow(text, limit), Utf16Length(text) < limit) << text << " limit " << limit;
}

// The position search against a byte-by-byte reference: every offset of texts with
// letters in both cases, non-letters that differ from letters only in the case bit, and
// bytes above 127, which fold to nothing.
TEST(FastText, PosTextAgreesWithAByteByByteSearch)
{
    const auto reference = [](std::string_view ASub, std::string_view AText, size_t AOffset) -> size_t {
        const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (ASub.empty())
            return 0;
        for (size_t i = std::max<size_t>(AOffset, 1) - 1; i + ASub.size() <= AText.size(); ++i) {
            size_t k = 0;
            while (k < ASub.size() && fold(AText[i + k]) == fold(ASub[k]))
                ++k;
            if (k == ASub.size())
                return i + 1;
        }
        return 0;
    };
    const std::string texts[] = { "<STYLE>a</style><Style>", "abAB@`ab", "x\xC3\x84\xC3\xA4<style", "aaaAAAaaa", "" };
    const std::string subs[] = { "<style", "AB", "@", "`", "\xC3\xA4", "aAa", "style>", "zz" };
    for (const std::string& text : texts)
        for (const std::string& sub : subs)
            for (size_t offset = 0; offset <= text.size() + 1; ++offset)
                EXPECT_EQ(FastPosText(sub, text, offset), reference(sub, text, offset))
                    << sub << " in " << text << " from " << offset;
}

// UTF-16 lengths against a code point by code point count: ASCII runs of every length
// from 0 to 20 before and after two-, three- and four-byte characters and malformed
// bytes, so that every alignment of the eight-byte steps meets a non-ASCII byte.
TEST(Utf16Units, LengthAgreesWithACodePointCount)
{
    const auto reference = [](std::string_view AText) {
        size_t units = 0;
        size_t offset = 0;
        while (offset < AText.size()) {
            char32_t cp = 0;
            Velmora::Core::NextCodePoint(AText, offset, cp);
            units += cp > 0xFFFF ? 2 : 1;
        }
        return units;
    };
    const std::string others[] = { "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xFF", "\xC3", "\xE2\x82", "" };
    for (size_t before = 0; before <= 20; ++before)
        for (size_t after = 0; after <= 20; after += 3)
            for (const std::string& other : others) {
                const std::string text = std::string(before, 'a') + other + std::string(after, 'b') + other;
                EXPECT_EQ(Utf16Length(text), reference(text)) << before << " " << after;
            }
}
