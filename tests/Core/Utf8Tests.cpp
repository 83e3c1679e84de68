#include "Core/Utf8.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

using namespace Velmora::Core;

namespace {

TEST(Utf8, ReadsEveryCodePointOnceAndBadBytesAsReplacement)
{
    struct {
        std::string Text;
        std::u32string Expected;
    } cases[] = {
        { "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600" },
        { "\xC3", U"\uFFFD" },                        // truncated sequence
        { "\xC0\xAF", U"\uFFFD\uFFFD" },              // overlong "/"
        { "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD" },    // encoded surrogate
        { "\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD" }, // above U+10FFFF
        { "\x80z", U"\uFFFDz" },                      // stray continuation byte
    };
    for (const auto& c : cases) {
        std::u32string decoded;
        size_t offset = 0;
        char32_t cp;
        while (NextCodePoint(c.Text, offset, cp))
            decoded += cp;
        EXPECT_EQ(decoded, c.Expected);
    }
}

TEST(Utf8, CutsOnlyBetweenCodePoints)
{
    std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80!";
    EXPECT_EQ(CodePointCount(text), 8u);
    EXPECT_EQ(LeftCodePoints(text, 3), "Gr\xC3\xBC");
    EXPECT_EQ(LeftCodePoints(text, 7), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
    EXPECT_EQ(LeftCodePoints(text, 100), text);
}

TEST(Utf8, Utf16RoundTripAndLoneSurrogates)
{
    std::string text = "x\xC3\xA9\xF0\x9F\x98\x80";
    std::u16string wide = Utf8ToUtf16(text);
    EXPECT_EQ(wide, (std::u16string { u'x', 0x00E9, 0xD83D, 0xDE00 }));
    EXPECT_EQ(Utf16ToUtf8(wide), text);
    EXPECT_EQ(Utf16ToUtf8(std::u16string { 0xD83D, u'a' }), "\xEF\xBF\xBD" "a");
}

TEST(Utf8, AsciiFoldingLeavesOtherBytesAlone)
{
    EXPECT_EQ(AsciiLowerCase("ABC \xC3\x84 xyz"), "abc \xC3\x84 xyz");
    EXPECT_TRUE(AsciiEqualsIgnoreCase("Inbox", "INBOX"));
    EXPECT_FALSE(AsciiEqualsIgnoreCase("\xC3\x84", "\xC3\xA4")); // Ä and ä differ: only ASCII folds
    EXPECT_EQ(AsciiFindIgnoreCase("Hello World", "WORLD"), 6u);
    EXPECT_LT(AsciiCompareIgnoreCase("apple", "Banana"), 0);
}

TEST(Utf8, FindIgnoringCaseAgreesWithAPlainScan)
{
    // The candidates of each case are searched separately; every mix of cases, start offsets
    // and near misses must give what comparing at every position gives.
    auto plain = [](std::string_view hay, std::string_view needle, size_t from) {
        if (needle.empty())
            return from <= hay.size() ? from : std::string_view::npos;
        for (size_t i = from; i + needle.size() <= hay.size(); ++i)
            if (AsciiEqualsIgnoreCase(hay.substr(i, needle.size()), needle))
                return i;
        return std::string_view::npos;
    };
    const char* hays[] = {"", "m", "M", "mso-MSO-mSo-", "aAaAab", "xx<O:P>xx<o:p>", "abc", "MsMsMso", "\xC3\x84mso"};
    const char* needles[] = {"", "m", "mso-", "MSO", "aab", "<o:p>", "abcd", "mso", "c", "\xC3\x84M"};
    for (const char* hay : hays)
        for (const char* needle : needles)
            for (size_t from = 0; from <= std::string_view(hay).size() + 1; ++from)
                EXPECT_EQ(AsciiFindIgnoreCase(hay, needle, from), plain(hay, needle, from))
                    << '"' << hay << "\" \"" << needle << "\" from " << from;
}

TEST(Utf8, FindIgnoringCaseAgreesWithAPlainScanOnLongTexts)
{
    // Texts long enough for the blocks of sixteen and of thirty-two places, from bytes that
    // fold alike only under bit 0x20 ('@' and '`', CR and '-', 0x8D and 0xAD) beside letters
    // of both cases; needles of two to six characters at many starts, near misses spliced in.
    auto plain = [](std::string_view hay, std::string_view needle, size_t from) {
        for (size_t i = from; i + needle.size() <= hay.size(); ++i)
            if (AsciiEqualsIgnoreCase(hay.substr(i, needle.size()), needle))
                return i;
        return std::string_view::npos;
    };
    const std::string alphabet = "aAbB@`\r-\x8D\xAD<>";
    uint32_t seed = 12345;
    auto random = [&seed](uint32_t ALimit) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % ALimit;
    };
    for (int round = 0; round < 400; ++round) {
        std::string hay;
        const uint32_t length = random(90);
        for (uint32_t i = 0; i < length; ++i)
            hay += alphabet[random(static_cast<uint32_t>(alphabet.size()))];
        std::string needle;
        const uint32_t size = 2 + random(5);
        if (hay.size() >= size && random(2) == 0) {
            needle = hay.substr(random(static_cast<uint32_t>(hay.size() - size + 1)), size);
            for (char& c : needle)
                if (random(3) == 0 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
        } else {
            for (uint32_t i = 0; i < size; ++i)
                needle += alphabet[random(static_cast<uint32_t>(alphabet.size()))];
        }
        for (size_t from = 0; from <= hay.size() + 1; from += 1 + random(7))
            EXPECT_EQ(AsciiFindIgnoreCase(hay, needle, from), plain(hay, needle, from))
                << "round " << round << " from " << from;
    }
}

TEST(Utf8, TrimRemovesControlCharactersAndSpaceOnly)
{
    EXPECT_EQ(Trim("\t\r\n x y \x01"), "x y");
    EXPECT_EQ(Trim("\xC2\xA0x\xC2\xA0"), "\xC2\xA0x\xC2\xA0"); // no-break space stays
    EXPECT_EQ(Trim("   "), "");
}

TEST(Utf8, ValidityCheck)
{
    EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
    EXPECT_TRUE(IsValidUtf8("\xEF\xBF\xBD")); // a real U+FFFD is valid
    EXPECT_FALSE(IsValidUtf8("bad \xFF"));
    // Well-formed as RFC 3629 has it: no overlong form, no surrogate, nothing above
    // U+10FFFF, no sequence cut short, wherever it stands in a long ASCII run.
    for (const char* bad : { "\xC0\x80", "\xE0\x80\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80",
             "\xE2\x82", "\x80" })
        for (size_t before : { size_t(0), size_t(7), size_t(16), size_t(17) }) {
            EXPECT_FALSE(IsValidUtf8(std::string(before, 'a') + bad)) << before;
            EXPECT_FALSE(IsValidUtf8(std::string(before, 'a') + bad + std::string(9, 'z'))) << before;
        }
    EXPECT_TRUE(IsValidUtf8(std::string(17, 'a') + "\xF4\x8F\xBF\xBF\xED\x9F\xBF" + std::string(9, 'z')));
    EXPECT_EQ(SanitizeUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

// Every malformed byte becomes one U+FFFD, the rest is kept byte for byte.
TEST(Utf8, SanitizeKeepsWellFormedTextAndReplacesEachMalformedByte)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases {
        {"", ""},
        {"plain ASCII only", "plain ASCII only"},
        {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD"},
        {"overlong \xC0\x80!", "overlong " + fffd + fffd + "!"},
        {"surrogate \xED\xA0\x80", "surrogate " + fffd + fffd + fffd},
        {"too large \xF4\x90\x80\x80", "too large " + fffd + fffd + fffd + fffd},
        {"cut at the end \xE2\x82", "cut at the end " + fffd + fffd},
        {"\x80leading continuation", fffd + "leading continuation"},
        {"lead before ASCII \xC3" "a", "lead before ASCII " + fffd + "a"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(SanitizeUtf8(input), expected) << input;
}

}
