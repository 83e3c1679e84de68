/*
 * Checks line-wise tokenizing, the word sets that decide a word's kind, and the colour theme of
 * the editor. The tokenizer sees one line at a time, and a state passed by reference carries an
 * open comment from line to line. A table of cases gives start state, expected tokens and end
 * state for single lines, and a separate test follows the state through several lines. The theme
 * tests count change notifications to tell accepted values from ignored ones.
 */
#include "velCodingEditor/Lexer.h"
#include "velCodingEditor/Theme.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velCodingEditor;

namespace {

// Indexed by the enum value, so the names must stay in the order of the token kinds.
const char* LexKindName(TvelCodeTokenKind kind)
{
    static const char* names[] = {"text", "keyword", "type", "number", "string", "comment", "directive", "symbol",
        "host"};
    return names[kind];
}

// "text/kind" per token, blanks included, so gaps and overlaps show too.
std::vector<std::string> LexTokens(const QString& line, const TvelCodeLanguage& language, TvelCodeLineState& state)
{
    std::vector<std::string> out;
    // Token starts count from 1, and each token must begin where the previous one ended. For
    // "a:=b;" the starts are 1, 2, 4 and 5, and the final value 6 is the size plus one; an empty
    // line gives no tokens and stays at 1.
    int expectedStart = 1;
    for (const TvelCodeToken& token : TokenizeCodeLine(line, language, state)) {
        EXPECT_EQ(token.Start, expectedStart) << line.toStdString();
        EXPECT_GE(token.Length, 1);
        expectedStart = token.Start + token.Length;
        // mid counts from 0, hence the minus one.
        out.push_back(line.mid(token.Start - 1, token.Length).toStdString() + "/" + LexKindName(token.Kind));
    }
    EXPECT_EQ(expectedStart, line.size() + 1) << line.toStdString();
    return out;
}

// startState is what the line before left open, and endState is what this line hands on.
struct LexCase {
    const char* line;
    TvelCodeLineState startState;
    std::vector<std::string> tokens;
    TvelCodeLineState endState;
};

class LexLineTest : public ::testing::TestWithParam<LexCase> {};

TEST_P(LexLineTest, TokensAndEndState)
{
    const LexCase& c = GetParam();
    TvelCodeLanguage language;
    // Given in one spelling and met in another in the "sender.SUMME" case, as host names match
    // regardless of case.
    language.SetHostNames({"Sender", "Summe"});
    TvelCodeLineState state = c.startState;
    // LexTokens changes state in place, so the end state can be compared only after this call.
    EXPECT_EQ(LexTokens(QString::fromUtf8(c.line), language, state), c.tokens) << c.line;
    EXPECT_EQ(state, c.endState) << c.line;
}

// An unclosed directive hands on the same state as a brace comment, while an unclosed string hands
// on nothing. In "(*)" the star belongs to the opening and cannot also close it. A number stops
// before "..", and "1e-5" falls into three tokens because the sign is not part of the number. A
// run of symbols ends where a comment begins.
INSTANTIATE_TEST_SUITE_P(Lines, LexLineTest,
    ::testing::Values(LexCase{"{$R+}", clsNormal, {"{$R+}/directive"}, clsNormal},
        LexCase{"{ R+ }", clsNormal, {"{ R+ }/comment"}, clsNormal},
        LexCase{"x { open", clsNormal, {"x/text", " /text", "{ open/comment"}, clsBraceComment},
        LexCase{"{$IFDEF open", clsNormal, {"{$IFDEF open/directive"}, clsBraceComment},
        LexCase{"still } a } b", clsBraceComment, {"still }/comment", " /text", "a/text", " /text", "}/symbol",
                                                      " /text", "b/text"},
            clsNormal},
        LexCase{"no close here", clsBraceComment, {"no close here/comment"}, clsBraceComment},
        LexCase{"", clsBraceComment, {}, clsBraceComment},
        LexCase{"(*)", clsNormal, {"(*)/comment"}, clsParenComment},
        LexCase{"(* a *) b", clsNormal, {"(* a *)/comment", " /text", "b/text"}, clsNormal},
        LexCase{"end *) x", clsParenComment, {"end *)/comment", " /text", "x/text"}, clsNormal},
        LexCase{"'it''s' x", clsNormal, {"'it''s'/string", " /text", "x/text"}, clsNormal},
        LexCase{"'open string", clsNormal, {"'open string/string"}, clsNormal},
        LexCase{"1..5", clsNormal, {"1/number", "../symbol", "5/number"}, clsNormal},
        LexCase{"1e-5", clsNormal, {"1e/number", "-/symbol", "5/number"}, clsNormal},
        LexCase{"3.14", clsNormal, {"3.14/number"}, clsNormal},
        LexCase{"#13#10", clsNormal, {"#13/number", "#10/number"}, clsNormal},
        LexCase{"$FF", clsNormal, {"$FF/number"}, clsNormal},
        LexCase{"Begin BEGIN Result String", clsNormal,
            {"Begin/keyword", " /text", "BEGIN/keyword", " /text", "Result/keyword", " /text", "String/type"},
            clsNormal},
        LexCase{"sender.SUMME", clsNormal, {"sender/host", "./symbol", "SUMME/host"}, clsNormal},
        LexCase{"a:=b;", clsNormal, {"a/text", ":=/symbol", "b/text", ";/symbol"}, clsNormal},
        LexCase{"x); // note", clsNormal, {"x/text", ");/symbol", " /text", "// note/comment"}, clsNormal},
        LexCase{"a<>(*c*)", clsNormal, {"a/text", "<>/symbol", "(*c*)/comment"}, clsNormal},
        LexCase{"Größe_1\t", clsNormal, {"Größe_1/text", "\t/text"}, clsNormal}));

TEST(CodeLineStates, CommentsCarryAndStringsDoNot)
{
    TvelCodeLanguage language;
    // Six lines give seven states: entry i is the state in which line i starts, and the last one
    // is what remains after the final line. The string left open in the third line does not carry
    // over, and the brace behind // in the fifth opens nothing.
    const QStringList lines{"a { open", "inside", "} closed 'str", "(* paren", "*) x // {", "{$X"};
    const std::vector<TvelCodeLineState> states = ComputeLineStates(lines, language);
    EXPECT_EQ(states, (std::vector<TvelCodeLineState>{clsNormal, clsBraceComment, clsBraceComment, clsNormal,
                          clsParenComment, clsNormal, clsBraceComment}));
}

TEST(CodeLanguage, WordSetsIgnoreCaseAndFirstSetWins)
{
    TvelCodeLanguage language;
    // Names are trimmed and blank ones dropped, which is why only two are counted below.
    language.AddHostName("  Begin ");
    language.AddHostName("   ");
    language.AddHostName("Report");
    EXPECT_EQ(language.KindOfWord("begin"), ctkKeyword);
    EXPECT_EQ(language.KindOfWord("REPORT"), ctkHost);
    EXPECT_EQ(language.HostNames().size(), 2);
    // "Begin" was a host name all along but the keyword set is asked first, so it shows as host
    // only once the keywords are emptied.
    language.SetKeywords({});
    EXPECT_EQ(language.KindOfWord("begin"), ctkHost);
    // Refills keywords and types; the host names stay until they are cleared.
    language.UsePascalScript();
    EXPECT_EQ(language.KindOfWord("Begin"), ctkKeyword);
    EXPECT_EQ(language.KindOfWord("TDateTime"), ctkType);
    language.ClearHostNames();
    EXPECT_EQ(language.KindOfWord("report"), ctkText);
}

TEST(CodeTheme, RejectedValuesLeaveTheOldOneAndFireNothing)
{
    TvelCodeTheme theme;
    int changes = 0;
    theme.OnChange = [&] { ++changes; };
    // Sizes below 6 and tab widths of 0 or above 16 are refused, as are negative spacing and
    // gutter values. The old value stays in place.
    theme.SetFontSize(5);
    theme.SetTabWidth(0);
    theme.SetTabWidth(17);
    theme.SetLineSpacing(-1);
    theme.SetGutterWidth(-3);
    theme.SetFontFamily("Consolas");
    // Setting the value the theme already has is no change and fires nothing.
    theme.SetTabWidth(2);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(theme.FontSize(), 13);
    EXPECT_EQ(theme.TabWidth(), 2);
    EXPECT_EQ(theme.LineSpacing(), 2);
    EXPECT_EQ(theme.GutterWidth(), 46);
    // The limits themselves, 16 and 6, are accepted, with one notification for each call.
    theme.SetTabWidth(16);
    theme.SetFontSize(6);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(theme.TabWidth(), 16);
}

TEST(CodeTheme, PaletteFollowsModeUntilCustom)
{
    TvelCodeTheme theme;
    EXPECT_EQ(theme.Mode(), ctmAutomatic);
    EXPECT_EQ(theme.Palette(), LightCodePalette());
    int changes = 0;
    theme.OnChange = [&] { ++changes; };
    theme.SetMode(ctmDark);
    EXPECT_EQ(theme.Palette(), DarkCodePalette());
    EXPECT_EQ(theme.TokenColor(ctkKeyword), 0xFF569CD6u);
    EXPECT_EQ(theme.TokenColor(ctkText), 0xFFE6E6E6u);
    // The system setting replaces the palette here although the mode had been set to dark.
    theme.ApplySystemDark(false);
    EXPECT_EQ(theme.Palette(), LightCodePalette());

    TvelCodePalette custom = LightCodePalette();
    custom.Keyword = 0xFF112233;
    // Applying a palette switches the mode to custom, and from then on the system setting neither
    // alters the colours nor fires. Choosing another mode explicitly gives up the custom palette.
    theme.ApplyPalette(custom);
    EXPECT_EQ(theme.Mode(), ctmCustom);
    const int before = changes;
    theme.ApplySystemDark(true);
    EXPECT_EQ(changes, before);
    EXPECT_EQ(theme.TokenColor(ctkKeyword), 0xFF112233u);
    theme.SetMode(ctmLight);
    EXPECT_EQ(theme.Palette(), LightCodePalette());

    TvelCodeTheme copy;
    int copyChanges = 0;
    copy.OnChange = [&] { ++copyChanges; };
    theme.SetTabWidth(4);
    theme.SetFontFamily("DejaVu Sans Mono");
    // Takes over several properties but notifies once, through the copy's own callback.
    copy.Assign(theme);
    EXPECT_EQ(copyChanges, 1);
    EXPECT_EQ(copy.TabWidth(), 4);
    EXPECT_EQ(copy.FontFamily(), "DejaVu Sans Mono");
    EXPECT_EQ(copy.Mode(), ctmLight);
}

}
