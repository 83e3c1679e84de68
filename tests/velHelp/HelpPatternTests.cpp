#include "velHelp/ChatPack.h"
#include "velHelp/HelpPattern.h"

#include <gtest/gtest.h>

using namespace velHelp;

namespace {

// The same answers in every call, in either case mode of one pattern, and after other
// patterns were matched in between.
TEST(HelpPattern, MatchesGroupsOffsetsAndReplacements)
{
    const struct {
        const char* Pattern;
        const char* Text;
        bool Caseless;
        bool Matches;
    } cases[] = {
        {"^ (mehr|more) $", " mehr ", false, true},
        {"^ (mehr|more) $", " mehr dazu ", false, false},
        {" (wie|wo) (\\w+ )?(ich|man) ", " wie kann ich ", false, true},
        {"<(strong|b)>[^<]*Speichern[^<]*</(strong|b)>", "<p>Mit <B>speichern</B>.</p>", true, true},
        {"<(strong|b)>[^<]*Speichern[^<]*</(strong|b)>", "<p>Mit <B>speichern</B>.</p>", false, false},
        {"^[\\p{L}\\p{N}_.#\\-]+$", "kalender#1", false, true},
        {"^[\\p{L}\\p{N}_.#\\-]+$", "k\u00e4se", false, true},
        {"^[\\p{L}\\p{N}_.#\\-]+$", "a b", false, false},
    };
    for (int round = 0; round < 2; ++round)
        for (const auto& c : cases)
            EXPECT_EQ(HelpPatternMatches(c.Pattern, c.Text, c.Caseless), c.Matches) << c.Pattern << " on " << c.Text;

    const std::vector<std::string> name = HelpPatternFirst(
        "(?i)\\s(?:ich hei(?:\u00df|ss)e|my name is)\\s+([\\p{L}][\\p{L}\\-]{1,30})", " Ich hei\u00dfe J\u00fcrgen ");
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[1], "J\u00fcrgen");
    EXPECT_TRUE(HelpPatternFirst("(x)(y)?", "abc").empty());
    EXPECT_EQ(HelpPatternFirst("(a)(y)?", "abc"), (std::vector<std::string>{"a", "a", ""}));
    EXPECT_EQ(HelpPatternOffsets("<h2[ >]", "<h2>a<h2 id=x>b<h2x>", true), (std::vector<size_t>{0, 5}));
    EXPECT_EQ(HelpPatternReplace("[\\d.,+]", "12 + 3,5", " "), std::string(8, ' '));
    EXPECT_EQ(HelpPatternReplace("x*", "ab", "-"), "-a-b-");
}

// A pattern that does not compile, or whose match runs away, fails instead of answering
// or hanging; a text that is no UTF-8 fails too.
TEST(HelpPattern, FailuresAreReported)
{
    EXPECT_THROW(HelpPatternMatches("(unclosed", "text"), EVelHelpChatPack);
    EXPECT_THROW(HelpPatternMatches("(unclosed", "text"), EVelHelpChatPack);
    EXPECT_THROW(HelpPatternMatches("^(a+)+$", std::string(40, 'a') + "b"), EVelHelpChatPack);
    EXPECT_THROW(HelpPatternMatches("a", "\xC3"), EVelHelpChatPack);
    // The loops over all matches check the text once, at their first match, however late
    // the broken byte comes.
    EXPECT_THROW(HelpPatternOffsets("a", "a a a \xC3"), EVelHelpChatPack);
    EXPECT_THROW(HelpPatternReplace("a", "a a a \xC3", "b"), EVelHelpChatPack);
    EXPECT_TRUE(HelpPatternMatches("^(a+)+$", std::string(40, 'a')));
}

}
