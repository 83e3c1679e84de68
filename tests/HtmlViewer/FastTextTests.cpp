#include "HtmlViewer/Text/FastText.h"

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
