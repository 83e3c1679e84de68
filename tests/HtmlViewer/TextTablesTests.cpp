/*
 * Checks bidi classes, bracket lookup and emoji handling in two ways. The table tests compare
 * range counts with fixed numbers and then look up each code point listed in the system's
 * UnicodeData.txt, so they depend on the Unicode data the tables were built from. The remaining
 * tests pin hand-picked inputs, built from code points by a local helper. No test leaves state for
 * another, so their order is free.
 */
#include "HtmlViewer/Text/BidiClasses.h"
#include "HtmlViewer/Text/Graphemes.h"
#include "HtmlViewer/Text/UnicodeTables.h"

#include "Core/Utf8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace HtmlViewer;
using Velmora::Core::CodePointToUtf8;

namespace {

std::string U(std::initializer_list<char32_t> ACodePoints)
{
    std::string text;
    for (char32_t cp : ACodePoints)
        text += CodePointToUtf8(cp);
    return text;
}

}

// Position i in the expected list must match table i, so reordering the tables breaks this even
// when every range is right.
TEST(TextTables, GeneratedRangeCountsOfTheInstalledUnicodeData)
{
    // Unicode 15.0 (Debian's unicode-data): the classes whose assignments did not change
    // since then (ES, ET, CS, WS, BN) hold exactly the ranges a 16.0 build holds.
    const size_t expected[11] = { 378, 32, 22, 13, 7, 9, 24, 13, 312, 7, 13 };
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(UnicodeTables::BidiClassTables[i].Count, expected[i]) << "class " << i;
    EXPECT_EQ(UnicodeTables::BidiBracketCount, 128u);
}

TEST(TextTables, EveryAssignedCodePointHasItsUnicodeBidiClass)
{
    std::ifstream in("/usr/share/unicode/UnicodeData.txt");
    ASSERT_TRUE(in) << "unicode-data is not installed";
    // Lookup goes through at(), which throws on a class name not listed here, so a new class in
    // the data fails the test instead of passing unnoticed.
    const std::map<std::string, THtmlBidiTokenClass> mapping = {
        { "L", hbtcStrongLtr }, { "R", hbtcStrongRtl }, { "AL", hbtcArabicLetter },
        { "EN", hbtcEuropeanNumber }, { "AN", hbtcArabicNumber }, { "ES", hbtcEuropeanSeparator },
        { "ET", hbtcEuropeanTerminator }, { "CS", hbtcCommonSeparator }, { "NSM", hbtcNonSpacingMark },
        { "WS", hbtcWhitespace }, { "BN", hbtcBoundaryNeutral }, { "B", hbtcNeutral }, { "S", hbtcNeutral },
        { "ON", hbtcNeutral },
        // The explicit controls are boundary neutrals for the token-level algorithm.
        { "LRE", hbtcBoundaryNeutral }, { "RLE", hbtcBoundaryNeutral }, { "LRO", hbtcBoundaryNeutral },
        { "RLO", hbtcBoundaryNeutral }, { "PDF", hbtcBoundaryNeutral }, { "LRI", hbtcBoundaryNeutral },
        { "RLI", hbtcBoundaryNeutral }, { "FSI", hbtcBoundaryNeutral }, { "PDI", hbtcBoundaryNeutral },
    };
    std::string line;
    size_t checked = 0, wrong = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream stream(line);
        for (std::string field; std::getline(stream, field, ';');)
            fields.push_back(field);
        // The bidi class is the fifth semicolon-separated field, index 4, after the hexadecimal
        // code point in field 0.
        ASSERT_GE(fields.size(), 5u);
        const char32_t cp = static_cast<char32_t>(std::stoul(fields[0], nullptr, 16));
        const THtmlBidiTokenClass want = mapping.at(fields[4]);
        // Each mismatch raises the counter, but only the first nine are printed, which keeps a
        // badly broken table from flooding the log.
        if (BidiClassOfCodePoint(cp) != want && ++wrong < 10)
            ADD_FAILURE() << std::hex << "U+" << static_cast<uint32_t>(cp) << " " << fields[4];
        ++checked;
    }
    // Guards against an empty or truncated file, which would otherwise pass with zero mismatches.
    EXPECT_GT(checked, 30000u);
    EXPECT_EQ(wrong, 0u);
}

TEST(TextTables, BidiClassEdgeCases)
{
    EXPECT_EQ(BidiClassOfCodePoint(0x202B), hbtcBoundaryNeutral); // RLE
    EXPECT_EQ(BidiClassOfCodePoint(U'\t'), hbtcNeutral); // S
    EXPECT_EQ(BidiClassOfCodePoint(0x2029), hbtcNeutral); // B
    EXPECT_EQ(BidiClassOfCodePoint(0x05D0), hbtcStrongRtl);
    EXPECT_EQ(BidiClassOfCodePoint(0x0627), hbtcArabicLetter);
    EXPECT_EQ(BidiClassOfCodePoint(0x0661), hbtcArabicNumber);
    // Unassigned code points merge into the class around them.
    EXPECT_EQ(BidiClassOfCodePoint(0x50000), hbtcStrongLtr);
    EXPECT_EQ(BidiClassOfCodePoint(0x05FF), hbtcStrongRtl);

    // Digits are not strong, so the scan passes "12" and the Hebrew letter decides; digits alone
    // leave the direction automatic.
    EXPECT_EQ(FirstStrongTextDirection("12" + U({ 0x05D0 })), mtdRtl);
    EXPECT_EQ(FirstStrongTextDirection("123"), mtdAuto);
    // The literal is split because a hex escape takes every hex digit that follows: "\x80a" would
    // be read as one escape.
    EXPECT_EQ(FirstStrongTextDirection("\xED\xA0\x80" "a"), mtdLtr); // a lone high surrogate, then a
    EXPECT_EQ(FirstStrongTextDirection(""), mtdAuto);

    int32_t open = 0, close = 0;
    bool opening = false;
    ASSERT_TRUE(LookupBidiBracket(U'(', open, opening));
    EXPECT_TRUE(opening);
    ASSERT_TRUE(LookupBidiBracket(U')', close, opening));
    EXPECT_FALSE(opening);
    // Both halves of a pair share one identifier of at least 1, and only the opening flag tells
    // them apart.
    EXPECT_EQ(open, close);
    EXPECT_GE(open, 1);
    EXPECT_FALSE(LookupBidiBracket(0x201C, open, opening));
    // The variable still held the parenthesis's identifier, so 0 shows that a failed lookup
    // overwrites it.
    EXPECT_EQ(open, 0);
    EXPECT_FALSE(opening);
}

TEST(TextTables, EmojiGraphemesAndAssetKeys)
{
    const std::string family = U({ 0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467 });
    EXPECT_EQ(BuildEmojiAssetKeyCandidates(family),
        (std::vector<std::string> { "1f468-200d-1f469-200d-1f467", "1f468" }));
    // Candidates run from the full sequence to the bare base: first without FE0F, then without the
    // skin tone, then without both.
    const std::string thumbs = U({ 0x1F44D, 0x1F3FD, 0xFE0F });
    ASSERT_EQ(CountGraphemeClusters(thumbs), 1);
    EXPECT_EQ(BuildEmojiAssetKeyCandidates(thumbs),
        (std::vector<std::string> { "1f44d-1f3fd-fe0f", "1f44d-1f3fd", "1f44d-fe0f", "1f44d" }));

    struct Case {
        std::string Text;
        bool Emoji;
    };
    // U+00A9 becomes an emoji only with the selector FE0F, while a digit followed by U+20E3 counts
    // even without it.
    const Case cases[] = {
        { "", false },
        { U({ 0xA9 }), false },
        { U({ 0xA9, 0xFE0F }), true },
        { U({ '#', 0xFE0F, 0x20E3 }), true },
        { U({ '1', 0x20E3 }), true },
        { U({ 0x1F600 }), true },
        { U({ 0x2190 }), false },
        { U({ 0x1F1E9, 0x1F1EA }), true },
        { "a", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsEmojiGrapheme(c.Text), c.Emoji) << c.Text;
    EXPECT_TRUE(BuildEmojiAssetKeyCandidates("a").empty());
    EXPECT_EQ(BuildEmojiAssetKey(U({ 0xA9, 0xFE0F }), false, false, false), "a9");

    // Only the emoji run carries an asset key; the text runs around it keep theirs empty.
    const std::vector<TEmojiTextRun> runs = SplitEmojiTextRuns("ab" + U({ 0x1F600 }) + "cd");
    EXPECT_EQ(runs,
        (std::vector<TEmojiTextRun> { { etrText, "ab", "" }, { etrEmoji, U({ 0x1F600 }), "1f600" },
            { etrText, "cd", "" } }));
    EXPECT_TRUE(SplitEmojiTextRuns("").empty());
    // Zero and negative sizes give 1, while 14.5 passes through unrounded.
    EXPECT_EQ(EmojiGlyphSize(0), 1.0f);
    EXPECT_EQ(EmojiGlyphSize(-3), 1.0f);
    EXPECT_EQ(EmojiGlyphSize(14.5f), 14.5f);
}
