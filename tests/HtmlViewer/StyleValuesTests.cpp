// CSS value parsers: lengths, calc/min/max/clamp, var(), colours, backgrounds,
// shadows, fonts, transforms, box and grid values, the record's defaults and resets.

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssBoxValues.h"
#include "HtmlViewer/Style/CssColors.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssFonts.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/CssValues.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/ResolvedStyle.h"

using namespace HtmlViewer;

namespace {

// One row for ParseCssLength. Default is what comes back when Value cannot be resolved, and a
// PercentBase of 0 means there is nothing to take a percentage of.
struct TLengthCase {
    const char* Value;
    float Default;
    float PercentBase;
    float FontSize;
    float Expected;
};

// Lengths come out in pixels at 96 to the inch: 12pt is 12 x 96 / 72 = 16, and 2.54cm is one inch.
// A comma is read as a decimal point, so 1,5em at a font size of 10 gives 15. rem counts from 16
// whatever FontSize says.
TEST(CssLengths, UnitsPercentagesAndFunctions)
{
    // A negative Expected equals the row's Default, so those rows say "not resolved"; the values
    // that do resolve here are zero or more. 50% without a base is such a row, and so is a calc()
    // holding a percentage without a base or a term that is no number.
    const TLengthCase cases[] = {
        { "12pt", -1, 0, 0, 16 },
        { "1in", -1, 0, 0, 96 },
        { "2.54cm", -1, 0, 0, 96 },
        { "1,5em", -1, 0, 10, 15 },
        { ".5em", -1, 0, 20, 10 },
        { "2em", -1, 0, 0, -1 },
        { "2ex", -1, 0, 0, 16 },
        { "50vh", -1, 800, 16, -1 },
        { "10vw", -1, 800, 0, 80 },
        { "2rem", -1, 0, 0, 32 },
        { "50%", -1, 0, 0, -1 },
        { "50%", -1, 300, 0, 150 },
        { "50 %", -1, 300, 0, 150 },
        { "auto", -7, 0, 0, -7 },
        { "inherit", -7, 0, 0, -7 },
        { "12px !important", -1, 0, 0, 12 },
        { "calc(100% - 20px)", -1, 500, 0, 480 },
        { "calc(100% - 20px)", -1, 0, 0, -1 },
        { "calc(10px + abc)", -1, 0, 0, -1 },
        { "calc(1em + 2px)", -1, 0, 0, 3 },
        { "calc(-4px + 10px)", -1, 0, 0, 6 },
        { "calc(100% / 3)", -1, 300, 0, 300 },
        { "min(10px, 20px, 5px)", -1, 0, 0, 10 },
        { "max(10px, 20px)", -1, 0, 0, 20 },
        { "clamp(10px, 50%, 200px)", -1, 1000, 0, 200 },
        { "clamp(30px, 40px, 20px)", -1, 0, 0, 20 },
        { "clamp(30px, 10px, 20px)", -1, 0, 0, 30 },
        { "min(max(5px, 8px), 20px)", -1, 0, 0, 8 },
        { "min(10px)", -3, 0, 0, -3 },
        // Bare pixel counts, the presentational attributes' usual values, on either side
        // of the seven digits read directly.
        { "0", -1, 0, 0, 0 },
        { "600", -1, 300, 16, 600 },
        { "007", -1, 0, 0, 7 },
        { "9999999", -1, 0, 0, 9999999 },
        { "12345678", -1, 0, 0, 12345678 },
        { " 600", -1, 0, 0, 600 },
        { "600px", -1, 0, 0, 600 },
    };
    // The tolerance covers rounding in the float unit conversions. The value is printed on failure
    // because all rows share this one assertion.
    for (const auto& c : cases)
        EXPECT_NEAR(ParseCssLength(c.Value, c.Default, c.PercentBase, c.FontSize), c.Expected, 0.001) << c.Value;
}

// Evaluated in full, this value would be 1, since each level takes the smaller of 1px and what is
// inside it. The expected -5 is the default, so the parser gave up at its nesting bound and did
// not return a partial result.
TEST(CssLengths, DeeplyNestedMinIsBoundedAndGivesTheDefault)
{
    // Openings and closings match, 5000 of each, so the refusal comes from the depth and not from
    // an unbalanced parenthesis.
    std::string value;
    for (int i = 0; i < 5000; ++i)
        value += "min(1px, ";
    value += "2px";
    for (int i = 0; i < 5000; ++i)
        value += ")";
    EXPECT_EQ(ParseCssLength(value, -5, 0, 0), -5);
}

// The result is a percentage held to at most 100: 150% gives 100. A value with no usable
// percentage, or one that mixes percent and pixels as calc(50% + 10px) does, gives 0; calc(50% +
// 10%) adds up to 60.
TEST(CssLengths, PercentNumbers)
{
    const std::pair<const char*, float> cases[] = { { "150%", 100 }, { "abc%", 0 }, { "calc(50% + 10%)", 60 },
        { "calc(50% + 10px)", 0 }, { "40%", 40 }, { "40px", 0 }, { "min(30%, 60%)", 30 } };
    for (const auto& [value, expected] : cases)
        EXPECT_FLOAT_EQ(ParseCssPercentNumber(value), expected) << value;
}

TEST(CssText, SplittingAndCleaning)
{
    // A semicolon inside parentheses or quotes does not end a declaration. The blank piece between
    // two semicolons is dropped, and each piece is trimmed.
    EXPECT_EQ(SplitCssDeclarations("a: url(x;y); b: 'c;d' ; ; e:f"),
        (std::vector<std::string> { "a: url(x;y)", "b: 'c;d'", "e:f" }));
    // Spaces inside parentheses do not split, so a colour function stays one token. The double
    // space before "solid" makes no empty token.
    EXPECT_EQ(SplitCssValueTokens("1px rgb(1, 2, 3)  solid", false),
        (std::vector<std::string> { "1px", "rgb(1, 2, 3)", "solid" }));
    // With the second argument true a slash becomes a token of its own even without spaces around
    // it, which is how a font size can be told from its line height.
    EXPECT_EQ(SplitCssValueTokens("12px/1.5 Arial", true), (std::vector<std::string> { "12px", "/", "1.5", "Arial" }));
    EXPECT_EQ(CleanCssValue("'Arial'"), "Arial");
    // One quote is taken from each end of the text without checking that the two belong to the
    // same string, so the inner quotes stay.
    EXPECT_EQ(CleanCssValue("'a' 'b'"), "a' 'b");
    EXPECT_EQ(CleanCssValue("red !IMPORTANT"), "red");
    // The number text is normalised for conversion: the unit goes, a bare leading point gets a
    // zero after the sign, and a decimal comma becomes a point.
    EXPECT_EQ(ExtractCssNumberText("-.5em"), "-0.5");
    EXPECT_EQ(ExtractCssNumberText("1,25"), "1.25");
    EXPECT_TRUE(HasCssDeclaration("color: red; Font-Size: 2px", "font-size"));
    EXPECT_FALSE(HasCssDeclaration("color red", "color"));
}

// A declaration is found by its name before the first colon, in any case and spacing;
// the name standing anywhere else (a value, a longer name, a string) finds nothing.
TEST(CssText, DeclarationLookUp)
{
    // Found is the answer expected from both look-ups below, the one on the raw text and the one
    // on the parsed block.
    struct TCase {
        const char* Block;
        const char* Name;
        bool Found;
    };
    // Only text in name position counts. In "a:url(x;direction:rtl)" the semicolon is inside
    // parentheses, so "direction" there still belongs to the value of "a"; "direction" without a
    // colon is no declaration, and an empty name finds nothing.
    const TCase cases[] = {
        { "TEXT-ALIGN : center", "text-align", true },
        { "color:red;  text-align:left;", "Text-Align", true },
        { "text-align-last:left", "text-align", false },
        { "content:'text-align:left'", "text-align", false },
        { "x:text-align", "text-align", false },
        { "direction", "direction", false },
        { "a:url(x;direction:rtl)", "direction", false },
        { "a:b;; direction :rtl", "direction", true },
        { "", "direction", false },
        { "direction:rtl", "", false },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(HasCssDeclaration(c.Block, c.Name), c.Found) << c.Block << " / " << c.Name;
        // The parsed block answers the same for the lower-case name (the defaults ask the
        // style attribute's block instead of splitting its text again).
        const std::string name = CssTrimLower(c.Name);
        // BlockHasDeclaration is asked with a trimmed lower-case name. The row with an empty name
        // is checked against the raw text alone.
        if (!name.empty()) {
            EXPECT_EQ(BlockHasDeclaration(ParseCssDeclarationBlock(c.Block), name), c.Found) << c.Block << " / " << c.Name;
        }
    }
}

namespace {

// Compares two parsed blocks field by field, in item order, including the handler and the effects
// read ahead. Floats are compared exactly, which works because both sides come from the same parse
// of the same text. A field added to the declaration must be added here too, or the memo tests
// will not notice a difference in it.
bool SameBlock(const THtmlCssDeclarationBlock& A, const THtmlCssDeclarationBlock& B)
{
    // The size test has to come first: the loop below indexes B with A's item count.
    if (A.Items.size() != B.Items.size() || A.AllRead != B.AllRead || A.HasImportant != B.HasImportant
        || A.HasNormal != B.HasNormal)
        return false;
    for (size_t i = 0; i < A.Items.size(); ++i) {
        const THtmlCssDeclaration& a = A.Items[i];
        const THtmlCssDeclaration& b = B.Items[i];
        if (a.Name != b.Name || a.Value != b.Value || a.Lower != b.Lower || a.Important != b.Important
            || a.Handler != b.Handler || a.Keyword != b.Keyword || a.Fixed.Mask != b.Fixed.Mask
            || a.Fixed.Floats != b.Fixed.Floats || a.Fixed.Flags != b.Fixed.Flags || a.Fixed.Colors != b.Fixed.Colors
            || a.LineHeight.Kind != b.LineHeight.Kind || a.LineHeight.Number != b.LineHeight.Number
            || a.LineHeight.Multiplier != b.LineHeight.Multiplier)
            return false;
    }
    return true;
}

}

// A text asked for again gets the block parsed the first time, the very same object; the
// block is the one a parse of the text gives, read ahead or not as asked (the two are
// kept apart), and a blank text is the empty block without a parse.
TEST(SharedCssDeclarationBlocks, RepeatedTextIsParsedOnce)
{
    // The memo and its parse counter outlive a single test. The odd custom property keeps this
    // text apart from those other tests ask for, and the counts below are compared with the one
    // taken first.
    const std::string text = "color: #123456; margin: 3px 0; line-height: 1.5; width: 50%; --memo-test-1: 1";
    const uint64_t before = SharedCssDeclarationBlockParses();
    auto first = SharedCssDeclarationBlock(text, true);
    auto again = SharedCssDeclarationBlock(text, true);
    // Compares addresses: an equal block parsed a second time would fail here.
    EXPECT_EQ(first.get(), again.get());
    EXPECT_EQ(SharedCssDeclarationBlockParses(), before + 1);
    EXPECT_TRUE(SameBlock(*first, ParseCssDeclarationBlock(text, true)));

    // The read-ahead flag is part of what the memo looks up by, so the same text with the other
    // flag costs a parse of its own and gives a second object.
    auto plain = SharedCssDeclarationBlock(text, false);
    EXPECT_NE(plain.get(), first.get());
    // The direct ParseCssDeclarationBlock call in between left the counter alone; it counts parses
    // made on behalf of the memo.
    EXPECT_EQ(SharedCssDeclarationBlockParses(), before + 2);
    EXPECT_TRUE(SameBlock(*plain, ParseCssDeclarationBlock(text, false)));
    // Shows that the flag makes a real difference to the block. Without this, handing out the
    // wrong one of the two could go unnoticed.
    EXPECT_FALSE(SameBlock(*plain, *first)) << "the read-ahead block carries the fixed effects";

    for (const char* blank : { "", "   ", "\t\n" }) {
        auto empty = SharedCssDeclarationBlock(blank, true);
        EXPECT_TRUE(empty->empty());
    }
    // Still the count from before the loop: the three blank requests added no parse.
    EXPECT_EQ(SharedCssDeclarationBlockParses(), before + 2);
}

// The memo never holds more than its capacity: the oldest texts leave first and are
// parsed again when asked for, while a block a caller still holds stays whole. A text
// longer than the memo takes is parsed on every request and never stored.
TEST(SharedCssDeclarationBlocks, MemoIsBoundedAndHeldBlocksSurvive)
{
    // Asked for before the fill, so it is older than every text the loop adds.
    const std::string oldest = "padding: 1px 2px; --memo-test-oldest: 1";
    // Keeping this pointer keeps the block alive after the memo has dropped its own entry.
    auto held = SharedCssDeclarationBlock(oldest, true);
    // Each i gives a different text, and there are more of them than the capacity, so the oldest
    // text is pushed out whatever the memo held when the test began.
    for (size_t i = 0; i < SharedCssDeclarationBlockCapacity + 16; ++i)
        SharedCssDeclarationBlock("margin-left: " + std::to_string(i) + "px; --memo-test-fill: 1", true);
    EXPECT_LE(SharedCssDeclarationBlockCount(), SharedCssDeclarationBlockCapacity);
    // Asserted rather than expected, because the next line indexes the items. The two are padding
    // and the custom property.
    ASSERT_EQ(held->Items.size(), 2u);
    EXPECT_EQ(held->Items[0].Name, "padding");
    EXPECT_TRUE(SameBlock(*held, ParseCssDeclarationBlock(oldest, true)));

    // Taken afresh, since the fill loop has raised the counter by its own parses.
    uint64_t before = SharedCssDeclarationBlockParses();
    auto reparsed = SharedCssDeclarationBlock(oldest, true);
    EXPECT_EQ(SharedCssDeclarationBlockParses(), before + 1) << "the oldest text left the memo";
    // The old block is still held, so the new one cannot have been given its address; different
    // pointers prove a second parse.
    EXPECT_NE(reparsed.get(), held.get());
    EXPECT_TRUE(SameBlock(*reparsed, *held));

    std::string longText;
    // Stops at the first length beyond the limit, so the text is too long by less than one
    // repetition.
    while (longText.size() <= SharedCssDeclarationBlockLongestText)
        longText += "color: #010203; ";
    const size_t count = SharedCssDeclarationBlockCount();
    before = SharedCssDeclarationBlockParses();
    auto longFirst = SharedCssDeclarationBlock(longText, true);
    auto longAgain = SharedCssDeclarationBlock(longText, true);
    // Two requests, two parses: the first one left nothing behind for the second to find.
    EXPECT_EQ(SharedCssDeclarationBlockParses(), before + 2);
    EXPECT_EQ(SharedCssDeclarationBlockCount(), count);
    EXPECT_TRUE(SameBlock(*longFirst, ParseCssDeclarationBlock(longText, true)));
}

// Threads asking for the same and for new texts at once (a layout and the helper of a
// split style map do) each get the block a parse of their text gives.
TEST(SharedCssDeclarationBlocks, ThreadsShareTheMemo)
{
    std::vector<std::string> texts;
    // Adding 10 keeps the number at two digits (10 to 33), so each colour has six hex digits and
    // is valid.
    for (int i = 0; i < 24; ++i)
        texts.push_back("color: #0000" + std::to_string(10 + i) + "; padding: " + std::to_string(i) + "px; --memo-test-threads: 1");
    // Parsed before any thread starts and read without a lock afterwards. The direct parse also
    // keeps the expected blocks independent of the memo under test.
    std::vector<THtmlCssDeclarationBlock> expected;
    for (const std::string& text : texts)
        expected.push_back(ParseCssDeclarationBlock(text, true));
    // The threads count mismatches here, and the sum is checked once they have all been joined.
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is captured by reference and outlives them thanks to the join below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // The text asked for at the end of a round is built from t * 1000 + round. With 200
            // rounds no two threads share such a text, so each one is new to the memo and drives
            // out older entries.
            for (int round = 0; round < 200; ++round) {
                // 7 and 24 share no factor, so a thread visits all 24 texts in 24 rounds; thread 1
                // starts with 1, 8, 15, 22, 5. In the same round the four threads ask for
                // neighbouring texts, and over time for the same ones.
                const size_t i = static_cast<size_t>((round * 7 + t) % static_cast<int>(texts.size()));
                if (!SameBlock(*SharedCssDeclarationBlock(texts[i], true), expected[i]))
                    ++wrong;
                // New texts push others out meanwhile.
                SharedCssDeclarationBlock("margin-top: " + std::to_string(t * 1000 + round) + "px; --memo-test-churn: 1", true);
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The style elements' texts: comments become one space, an unclosed one stays as written,
// and HTML comment delimiters become one space each, left to right.
TEST(CssText, StyleTextsWithoutComments)
{
    // Texts has one entry for each style element that yields text, in document order.
    struct TCase {
        const char* Html;
        std::vector<std::string> Texts;
    };
    const TCase cases[] = {
        { "<style>a{}/* x */b{}</style>", { "a{} b{}" } },
        { "<style>a{}/* x</style>", { "a{}/* x" } },
        { "<style><!-- a{} --></style>", { "  a{}  " } },
        { "<style>/**/<!---->-</style>", { "   -" } },
        { "<style>a{b:c}</style><p>x</p><STYLE type=x>--<!-</style>", { "a{b:c}", "--<!-" } },
        { "<style>/* a */ /* b */</style><styles>x</styles>", { "   " } },
        { "<style>p{}</style", {} },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ExtractStyleTexts(c.Html), c.Texts) << c.Html;
}

TEST(CssVariables, SubstitutionAndFallbacks)
{
    THtmlResolvedStyle style;
    // The property is not defined yet, so the fallback is used. Once it is set below, the same
    // call ignores the fallback, and the name is found in either case.
    EXPECT_EQ(ResolveCssVariables("var(--w, 10px)", style), "10px");
    style.SetCustomProperty("--w", "3px");
    EXPECT_EQ(ResolveCssVariables("var(--W, 10px)", style), "3px");
    // An undefined property without a fallback becomes empty text; what remains is the space
    // between the two. An unclosed var( is left as written.
    EXPECT_EQ(ResolveCssVariables("var(--a) var(--b)", style), " ");
    EXPECT_EQ(ResolveCssVariables("var(--a", style), "var(--a");
}

TEST(CssVariables, ExponentialChainIsCappedAndTheDeclarationIgnored)
{
    // Ten custom properties, each using the previous one eight times: 8^10 times the
    // length without a cap.
    std::string block = "--p0: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx;";
    // Level n holds the first text 8^n times: 512 copies at --p3, 4096 at --p4 and over a billion
    // at --p10. The cap has to act while substituting, before such a text is built.
    for (int i = 1; i <= 10; ++i) {
        block += "--p" + std::to_string(i) + ":";
        for (int j = 0; j < 8; ++j)
            block += " var(--p" + std::to_string(i - 1) + ")";
        block += ";";
    }
    // The width and the font family depend on properties beyond the cap. The colour stands among
    // them to show that one bad declaration does not take the rest of the block with it.
    block += "color: red; width: var(--p10); font-family: var(--p4);";
    THtmlResolvedStyle style;
    ApplyCssDeclarations(style, block, 0, 0, CssPhaseAll);
    // Holds for every stored value, so a later var() starts from a text of bounded length.
    for (const std::string& value : style.CustomPropertyValues)
        EXPECT_LE(value.size(), CssVariableSubstitutionLimit);
    EXPECT_EQ(style.FontColor, 0xFFFF0000u); // declarations around it still apply
    EXPECT_GE(style.IndexOfCustomProperty("--p3"), 0); // 8^3 copies still fit
    EXPECT_EQ(style.IndexOfCustomProperty("--p4"), -1); // beyond the cap: invalid, not stored
    std::string resolved;
    // One copy is exactly as long as the limit; two copies and the space between them make twice
    // the limit plus one, so the call must report failure.
    std::string huge(CssVariableSubstitutionLimit, 'a');
    style.SetCustomProperty("--big", huge);
    EXPECT_FALSE(TryResolveCssVariables("var(--big) var(--big)", style, resolved));
}

// Color is laid out as alpha, red, green, blue from the top byte down, and is compared in rows
// where Ok is true.
struct TColorCase {
    const char* Text;
    bool Ok;
    TAlphaColor Color;
};

TEST(CssColors, Syntaxes)
{
    // CSS writes alpha last and the result holds it first: #12345678 becomes 0x78123456, and #f0a8
    // is doubled to ff 00 aa 88 before the same move. Half of 255 is 127.5 and rounds up to 0x80.
    // Hues wrap, so -120deg is 240, blue. "transparent" succeeds with the value 0, which is why
    // success is reported apart from the colour.
    const TColorCase cases[] = {
        { "#f0a", true, 0xFFFF00AA },
        { "#f0a8", true, 0x88FF00AA },
        { "#12345678", true, 0x78123456 },
        { "#12345", false, 0 },
        { "#ggg", false, 0 },
        { "rgb(255,0,0)", true, 0xFFFF0000 },
        { "rgb(255 0 0)", true, 0xFFFF0000 },
        { "rgba(255, 0, 0, 1)", true, 0xFFFF0000 },
        { "rgb(100%, 50%, 0%)", true, 0xFFFF8000 },
        { "rgba(0,0,0,0.5)", true, 0x80000000 },
        { "rgb(0 0 0 / 50%)", true, 0x80000000 },
        { "rgb(1,2)", false, 0 },
        { "hsl(120, 100%, 50%)", true, 0xFF00FF00 },
        { "hsl(120, 100, 50)", false, 0 },
        { "hsl(-120deg, 100%, 50%)", true, 0xFF0000FF },
        { "hsl(0.5turn, 100%, 50%)", true, 0xFF00FFFF },
        { "TRANSPARENT", true, 0 },
        { "null", true, 0 },
        { "ButtonFace", true, 0xFFF0F0F0 },
        { "rebeccapurple", true, 0xFF663399 },
        { "lightgoldenrodyellow", true, 0xFFFAFAD2 },
        { "darkslategrey", true, 0xFF2F4F4F },
        { "red;", true, 0xFFFF0000 },
        { ",red,", true, 0xFFFF0000 },
        { "", false, 0 },
        { "#23456701", false, 0 },
        { "currentcolor", false, 0 },
        { "notacolor", false, 0 },
    };
    for (const auto& c : cases) {
        TAlphaColor color = 0;
        EXPECT_EQ(TryParseCssColor(c.Text, color), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(color, c.Color) << c.Text;
        }
    }
}

TEST(CssColors, GradientFallbackAndBackgroundShorthand)
{
    // Where a gradient has to be shown as one plain colour, its first colour stands in for it.
    EXPECT_EQ(ParseCssColorDef("linear-gradient(#ff0000, #0000ff)", 7), 0xFFFF0000u);
    EXPECT_EQ(ParseCssColorDef("linear-gradient(red, transparent)", 7), 7u);
    EXPECT_EQ(ParseCssColorDef("linear-gradient(red, rgba(0,0,0,0))", 7), 7u);
    EXPECT_EQ(ParseCssColorDef("linear-gradient(darkred, blue)", 7), 0xFFFF0000u);
    EXPECT_EQ(ParseCssColorDef("currentcolor", 7), 7u);
    EXPECT_EQ(ParseCssBackgroundColorDef("url(a.png) no-repeat #fff", 1, 2), 0xFFFFFFFFu);
    // A shorthand with a picture but no colour gives the last argument, not the second one. The
    // two differ here so that a mix-up shows.
    EXPECT_EQ(ParseCssBackgroundColorDef("url(a.png)", 1, 2), 2u);
    // With two colours in the shorthand the later one wins.
    EXPECT_EQ(ParseCssBackgroundColorDef("red blue", 1, 2), 0xFF0000FFu);
    EXPECT_EQ(ExtractCssUrl("URL( 'img/a b.png' ) no-repeat"), "img/a b.png");
    THtmlBorderSideColors sides {};
    // Three colours go to top, right and bottom, and the left side copies the right, as with
    // margins. CSS green is 0x008000, not full green.
    ASSERT_TRUE(TryParseBorderColors("red blue green", 0, sides));
    EXPECT_EQ(sides, (THtmlBorderSideColors { 0xFFFF0000, 0xFF0000FF, 0xFF008000, 0xFF0000FF }));
}

// An element's background picture from its attributes: a url() in background-image,
// data-bg or data-background first, then the plain value of background, data-bg or
// data-background; names in any case, values trimmed; nothing for an element without
// any of them.
TEST(CssBackgrounds, BackgroundImageAttribute)
{
    struct TCase {
        std::vector<std::pair<std::string, std::string>> Attributes;
        const char* Expected;
    };
    // The url() attributes are tried before any plain value, so data-bg with y.png beats
    // background with x.png. "none" in background-image holds no url() and that attribute's plain
    // value is not used, so z.png is found in background. Names must match whole:
    // "data-backgrounds" counts for nothing.
    const TCase cases[] = {
        { {}, "" },
        { { { "bgcolor", "#fff" }, { "width", "600" } }, "" },
        { { { "background", "a.png" } }, "a.png" },
        { { { "BACKGROUND", " b.png " } }, "b.png" },
        { { { "background-image", "url('c.png')" } }, "c.png" },
        { { { "Data-Bg", "url(d.png)" } }, "d.png" },
        { { { "data-background", "e.png" } }, "e.png" },
        { { { "background", "x.png" }, { "data-bg", "url(y.png)" } }, "y.png" },
        { { { "background-image", "none" }, { "background", "z.png" } }, "z.png" },
        { { { "background-image", "none" } }, "" },
        { { { "background", "   " } }, "" },
        { { { "data-backgrounds", "q.png" }, { "backgroundx", "r.png" } }, "" },
    };
    for (const TCase& c : cases) {
        auto node = THtmlNode::Create(hnElement);
        node->TagName = "td";
        // Collects the attributes as text, so that a failing row can be told from the others.
        std::string described;
        for (const auto& [name, value] : c.Attributes) {
            node->Attributes.Add(name, value);
            described += name + "=" + value + " ";
        }
        EXPECT_EQ(GetBackgroundImageAttribute(node.get()), c.Expected) << described;
    }
}

TEST(CssBackgrounds, SizeRepeatAndPosition)
{
    // One style goes through all the calls, so each check also covers what the earlier values left
    // behind.
    THtmlResolvedStyle s;
    ApplyBackgroundSize("50% auto", s);
    EXPECT_TRUE(s.HasBackgroundWidthPercent);
    EXPECT_EQ(s.BackgroundWidthPercent, 50);
    EXPECT_FALSE(s.HasBackgroundHeightPercent);
    ApplyBackgroundSize("cover", s);
    EXPECT_EQ(s.BackgroundSize, mbsCover);
    EXPECT_EQ(s.BackgroundWidthPercent, 50); // cover keeps the explicit sizes
    // "auto" in the width place leaves the pixel width at 0, while the height takes the 30.
    ApplyBackgroundSize("auto 30px", s);
    EXPECT_EQ(s.BackgroundWidthPx, 0);
    EXPECT_EQ(s.BackgroundHeightPx, 30);
    // Percentages are held at 1000, so 1500% does not pass through unchanged.
    ApplyBackgroundSize("1500%", s);
    EXPECT_EQ(s.BackgroundWidthPercent, 1000);
    EXPECT_EQ(ExtractBackgroundSizeFromShorthand("url(a.png) center / cover no-repeat"), "cover");
    // The slash inside the quoted address is not the separator. The real one is found without
    // spaces around it, and both size tokens after it are taken.
    EXPECT_EQ(ExtractBackgroundSizeFromShorthand("url('a/b.png') 0 0/50% auto"), "50% auto");

    // The two words are horizontal and vertical: repeating across but not down is mbrRepeatX. An
    // unknown single word gives the default, while "repeat space" still counts as repeat.
    EXPECT_EQ(ParseBackgroundRepeat("repeat no-repeat", mbrNoRepeat), mbrRepeatX);
    EXPECT_EQ(ParseBackgroundRepeat("space", mbrRepeatY), mbrRepeatY);
    EXPECT_EQ(ParseBackgroundRepeat("repeat space", mbrNoRepeat), mbrRepeat);

    struct TPositionCase {
        const char* Value;
        THtmlBackgroundPositionKind X;
        THtmlBackgroundPositionKind Y;
        float XPercent, YPercent, XPx, YPx;
    };
    // A single keyword sets its own axis and centres the other. Keywords may come in either order,
    // as "top right" shows. An offset belongs to the edge named before it: "right 10px bottom 20%"
    // gives 10 pixels on x and 20 percent on y, each in its own field.
    const TPositionCase cases[] = {
        { "right", mbpRight, mbpCenter, 0, 0, 0, 0 },
        { "bottom", mbpCenter, mbpBottom, 0, 0, 0, 0 },
        { "25% 75%", mbpLeft, mbpTop, 25, 75, 0, 0 },
        { "right 10px bottom 20%", mbpRight, mbpBottom, 0, 20, 10, 0 },
        { "top right", mbpRight, mbpTop, 0, 0, 0, 0 },
        { "0% 100%", mbpLeft, mbpRight, 0, 100, 0, 0 },
    };
    for (const auto& c : cases) {
        // A fresh style for each row, since offsets left from the row before would spoil the zeros
        // expected here.
        THtmlResolvedStyle p;
        ApplyBackgroundPosition(c.Value, p);
        EXPECT_EQ(p.BackgroundPositionX, c.X) << c.Value;
        EXPECT_EQ(p.BackgroundPositionY, c.Y) << c.Value;
        EXPECT_EQ(p.BackgroundPositionXPercent, c.XPercent) << c.Value;
        EXPECT_EQ(p.BackgroundPositionYPercent, c.YPercent) << c.Value;
        EXPECT_EQ(p.BackgroundPositionXPx, c.XPx) << c.Value;
        EXPECT_EQ(p.BackgroundPositionYPx, c.YPx) << c.Value;
    }
    THtmlResolvedStyle o;
    ApplyObjectPosition("left", o);
    EXPECT_EQ(o.ObjectPositionX, mbpLeft);
    EXPECT_FALSE(o.HasObjectPositionXPercent);
    EXPECT_EQ(o.ObjectPositionY, mbpCenter);
}

TEST(CssShadows, Visibility)
{
    // A layer shows when it has an offset or a blur and its colour is not fully transparent; a
    // missing colour still shows. One visible layer is enough for the list, so "none, 1px 1px red"
    // counts.
    const std::pair<const char*, bool> cases[] = { { "0 0 0 black", false }, { "0 0 4px rgba(0,0,0,0)", false },
        { "2px 2px", true }, { "none, 1px 1px red", true }, { "none", false }, { "inset 0 1px #ccc !important", true } };
    for (const auto& [value, visible] : cases)
        EXPECT_EQ(HasVisibleBoxShadow(value), visible) << value;
}

TEST(CssFonts, ShorthandSizesAndLineHeights)
{
    THtmlResolvedStyle s;
    // 12 x 1.5 gives the line height of 18. The multiplier is stored too, so that a later change
    // of font size can work the height out again.
    ApplyFontShorthand("bold italic 12px/1.5 Georgia, serif", s);
    EXPECT_TRUE(s.Bold);
    EXPECT_TRUE(s.Italic);
    EXPECT_EQ(s.FontSize, 12);
    EXPECT_EQ(s.LineHeight, 18);
    EXPECT_TRUE(s.LineHeightIsUnitless);
    EXPECT_EQ(s.LineHeightMultiplier, 1.5f);
    EXPECT_EQ(s.FontFamily, "Georgia, serif");

    THtmlResolvedStyle keep;
    keep.Bold = true;
    keep.LineHeight = 30;
    // The shorthand names no weight, and the earlier bold stays; the earlier line height of 30 is
    // cleared, because a shorthand without one sets it back to 0.
    ApplyFontShorthand("14px Arial", keep);
    EXPECT_TRUE(keep.Bold);
    EXPECT_EQ(keep.LineHeight, 0);
    THtmlResolvedStyle unchanged;
    // Without a size the whole shorthand is dropped, its "bold" included. A size of zero is
    // treated the same way.
    ApplyFontShorthand("bold Arial", unchanged);
    EXPECT_EQ(unchanged, THtmlResolvedStyle {});
    ApplyFontShorthand("0px Arial", unchanged);
    EXPECT_EQ(unchanged, THtmlResolvedStyle {});
    THtmlResolvedStyle em;
    em.FontSize = 100;
    // 2em of 100 would be 200, but the shorthand limits the size to 144. A weight of 600 already
    // counts as bold, and "/normal" is accepted as a line height.
    ApplyFontShorthand("italic 600 2em/normal x", em);
    EXPECT_TRUE(em.Italic && em.Bold);
    EXPECT_EQ(em.FontSize, 144);
    EXPECT_EQ(em.FontFamily, "x");

    // smaller is 0.85 and larger 1.2 times the parent's size. A parent size of 0 is replaced by
    // 16, hence 19.2. rem and "medium" below do not look at the parent at all.
    EXPECT_NEAR(ParseCssFontSize("smaller", 0, 10), 8.5, 1e-5);
    EXPECT_NEAR(ParseCssFontSize("larger", 0, 0), 19.2, 1e-5);
    EXPECT_EQ(ParseCssFontSize("150%", 0, 12), 18);
    EXPECT_EQ(ParseCssFontSize("2rem", 0, 12), 32);
    EXPECT_EQ(ParseCssFontSize("medium", 0, 40), 16);
    // Signed sizes count from 3 and stay within 1 to 7; unsigned ones outside 1 to 7 keep
    // the default.
    const std::pair<const char*, float> legacySizes[] = { { "+1", 18 }, { "-1", 13 }, { "-2", 10 }, { " +2 ", 24 },
        { "+9", 48 }, { "-5", 10 }, { "+0", 16 }, { "2", 13 }, { "9", 5 }, { "x", 5 }, { "+", 5 } };
    // "-5" counts to -2, is raised to 1 and gives 10; "+9" is lowered to 7 and gives 48. The
    // unsigned "9" is refused and leaves the default of 5.
    for (const auto& [value, expected] : legacySizes)
        EXPECT_EQ(LegacyFontSizeToPx(value, 5), expected) << value;

    // A small number multiplies the font size, 1.5 x 16 = 24, while the bare 12 comes back as 12
    // pixels. "normal" gives the default, -1 here.
    const std::pair<const char*, float> lineHeights[] = { { "1.5", 24 }, { "150%", 24 }, { "20px", 20 },
        { "12", 12 }, { "normal", -1 } };
    for (const auto& [value, expected] : lineHeights)
        EXPECT_EQ(ParseCssLineHeight(value, 16, -1), expected) << value;
    float m = 0;
    // Stricter than ParseCssLength, which reads a decimal comma and a leading point: a sign is
    // accepted here, those two are not.
    EXPECT_TRUE(TryParseUnitlessLineHeight("+2", m));
    EXPECT_FALSE(TryParseUnitlessLineHeight("1,5", m));
    EXPECT_FALSE(TryParseUnitlessLineHeight(".5", m));
    // Quotes are removed, and a family named twice is kept once, compared without case, in its
    // first place and spelling.
    EXPECT_EQ(NormalizeFontFamilyList("\"Arial\", 'Times New Roman', arial, sans-serif"),
        "Arial, Times New Roman, sans-serif");
    EXPECT_EQ(NormalizeFontFamilyList("'Segoe UI'"), "Segoe UI");
}

TEST(CssFonts, BorderWidthsAnglesTransformsClipAndFilters)
{
    float w = 0;
    EXPECT_TRUE(TryParseBorderWidth("2px solid red", 9, w));
    EXPECT_EQ(w, 2);
    // The words may come in any order, and "thick" stands for 5.
    EXPECT_TRUE(TryParseBorderWidth("solid thick", 9, w));
    EXPECT_EQ(w, 5);
    // On failure the default is written to the result, so the 5 from the call before does not
    // linger.
    EXPECT_FALSE(TryParseBorderWidth("1em solid", 9, w));
    EXPECT_EQ(w, 9);
    EXPECT_TRUE(TryParseBorderWidth("(3px,", 9, w));
    EXPECT_EQ(w, 3);
    EXPECT_NEAR(ParseCssAngleDegrees("100grad", 0), 90, 1e-4);
    EXPECT_NEAR(ParseCssAngleDegrees("1rad", 0), 57.29578, 1e-3);
    EXPECT_NEAR(ParseCssAngleDegrees("0.25turn", 0), 90, 1e-4);

    THtmlTransformValues t;
    EXPECT_TRUE(TryParseTransform("translate(10px, 20px) rotate(45deg)", t));
    EXPECT_EQ(t.TranslateX, 10);
    EXPECT_EQ(t.TranslateY, 20);
    EXPECT_EQ(t.Rotation, 45);
    // The identity matrix changes nothing and is reported as no transform, like "none".
    EXPECT_FALSE(TryParseTransform("matrix(1, 0, 0, 1, 0, 0)", t));
    // The angle comes from the first two numbers: atan2(1, 0) is 90 degrees, and their length, the
    // root of 0 + 1, is the scale of 1.
    EXPECT_TRUE(TryParseTransform("matrix(0, 1, -1, 0, 0, 0)", t));
    EXPECT_NEAR(t.Rotation, 90, 1e-4);
    EXPECT_NEAR(t.ScaleX, 1, 1e-6);
    EXPECT_FALSE(TryParseTransform("translateX(50%)", t));
    EXPECT_FALSE(TryParseTransform("none", t));

    float x = 0, y = 0;
    bool xp = false, yp = false;
    // A single keyword fixes its axis and puts the other at 50 percent. The two flags tell
    // percentages from pixels for each axis, so the values may be mixed.
    ASSERT_TRUE(TryParseTransformOrigin("bottom", x, y, xp, yp));
    EXPECT_TRUE(x == 50 && y == 100 && xp && yp);
    ASSERT_TRUE(TryParseTransformOrigin("right top", x, y, xp, yp));
    EXPECT_TRUE(x == 100 && y == 0);
    ASSERT_TRUE(TryParseTransformOrigin("10px 20%", x, y, xp, yp));
    EXPECT_TRUE(x == 10 && !xp && y == 20 && yp);

    THtmlClipInset inset;
    // Each side has a flag of its own for percent or pixels. The "round" part is accepted without
    // making the inset fail.
    ASSERT_TRUE(TryParseClipPathInset("inset(5% 10px round 4px)", inset));
    EXPECT_TRUE(inset.Top == 5 && inset.TopIsPercent && inset.Right == 10 && !inset.RightIsPercent);
    EXPECT_FALSE(TryParseClipPathInset("circle(50%)", inset));

    float blur = 0, brightness = 0, gray = 0;
    EXPECT_TRUE(TryParseFilter("blur(3px)", blur, brightness, gray));
    EXPECT_EQ(blur, 3);
    // A percentage is turned into a factor, 50% to 0.5, and a factor above 8 is cut to 8, as the
    // next value shows.
    TryParseFilter("brightness(50%)", blur, brightness, gray);
    EXPECT_EQ(brightness, 0.5f);
    TryParseFilter("brightness(20)", blur, brightness, gray);
    EXPECT_EQ(brightness, 8);
    TryParseFilter("grayscale(100%)", blur, brightness, gray);
    EXPECT_EQ(gray, 1);
    EXPECT_FALSE(TryParseFilter("sepia(1)", blur, brightness, gray));
}

TEST(CssBoxValues, FlexAlignmentInsetAndGrid)
{
    THtmlResolvedStyle s;
    // A single number is the grow factor; shrink becomes 1 and the basis 0, not auto.
    ApplyFlexShorthand("1", s);
    EXPECT_TRUE(s.FlexGrow == 1 && s.FlexShrink == 1 && s.FlexBasisPx == 0);
    ApplyFlexShorthand("2 3", s);
    EXPECT_TRUE(s.FlexGrow == 2 && s.FlexShrink == 3);
    // The second token is a length, so it is the basis. In "2 3" above, the second token is a
    // plain number and therefore the shrink factor.
    ApplyFlexShorthand("1 200px", s);
    EXPECT_TRUE(s.FlexGrow == 1 && s.FlexBasisPx == 200);
    // A percentage basis goes to a field apart from the pixel one, as it cannot be resolved until
    // the container's size is known.
    ApplyFlexShorthand("1 1 30%", s);
    EXPECT_EQ(s.FlexBasisPercent, 30);
    ApplyFlexShorthand("none", s);
    EXPECT_TRUE(s.FlexGrow == 0 && s.FlexShrink == 0);
    ApplyFlexShorthand("-2", s);
    EXPECT_EQ(s.FlexGrow, 0);
    ApplyFlexBasis("2em", s);
    EXPECT_EQ(s.FlexBasisPx, 32);
    ApplyFlexBasis("max-content", s);
    EXPECT_EQ(s.FlexBasisIntrinsicSize.Kind, misMaxContent);
    // The reversed variants are folded into the plain ones: the order is not reversed, but
    // direction and wrapping are kept.
    ApplyFlexFlow("column-reverse wrap-reverse", s);
    EXPECT_TRUE(s.FlexDirection == mfdColumn && s.FlexWrap == mfwWrap);

    THtmlIntrinsicSizeSpec spec;
    // Both forms of the limit are read, each into its own field, with a flag for the percentage. A
    // plain length is not an intrinsic size and is refused.
    EXPECT_TRUE(TryParseIntrinsicSize("fit-content(300px)", 0, spec));
    EXPECT_EQ(spec.LimitPx, 300);
    EXPECT_TRUE(TryParseIntrinsicSize("fit-content(40%)", 0, spec));
    EXPECT_TRUE(spec.HasPercentLimit && spec.LimitPercent == 40);
    EXPECT_FALSE(TryParseIntrinsicSize("100px", 0, spec));

    // Qualifiers such as "safe" and "last" are skipped and the keyword behind them decides. Empty
    // text gives the default.
    EXPECT_EQ(ParseAlignItemsValue("safe center", mfaEnd), mfaCenter);
    EXPECT_EQ(ParseAlignItemsValue("last baseline", mfaEnd), mfaBaseline);
    EXPECT_EQ(ParseAlignItemsValue("stretch", mfaEnd), mfaStretch);
    EXPECT_EQ(ParseAlignItemsValue("", mfaEnd), mfaEnd);
    EXPECT_EQ(ParseJustifyContentValue("space-between", mfjEnd), mfjSpaceBetween);
    // "stretch" has a fixed answer here, mfjStart; the default of mfjEnd is not used.
    EXPECT_EQ(ParseJustifyContentValue("stretch", mfjEnd), mfjStart);
    std::string first, second;
    // Without a slash the pair is split at the space; with one it is split there and both halves
    // are trimmed.
    SplitSlashPair("center start", first, second);
    EXPECT_TRUE(first == "center" && second == "start");
    SplitSlashPair("center / end", first, second);
    EXPECT_TRUE(first == "center" && second == "end");

    THtmlResolvedStyle inset;
    // Two values go to top and bottom, then right and left. The flags matter because an offset of
    // 0 differs from one that was not set.
    ApplyInsetShorthand("10px 20px", inset);
    EXPECT_TRUE(inset.HasPositionTop && inset.PositionTopPx == 10 && inset.PositionLeftPx == 20
        && inset.HasPositionLeft && inset.PositionBottomPx == 10);
    float aw = 0, ah = 0;
    // A single number is a ratio to 1. A zero width is refused, so callers do not get a ratio of
    // 0.
    EXPECT_TRUE(TryParseAspectRatio("16 / 9", aw, ah) && aw == 16 && ah == 9);
    EXPECT_TRUE(TryParseAspectRatio("1.5", aw, ah) && aw == 1.5f && ah == 1);
    EXPECT_FALSE(TryParseAspectRatio("0 / 1", aw, ah));

    // End is a line number, or a count of tracks when EndIsSpan is true.
    struct TGridCase {
        const char* Value;
        int Start, End;
        bool EndIsSpan;
        int Span;
    };
    // Span is the distance between two positive lines, 4 - 2 = 2. A negative end counts from the
    // far edge, so no distance can be taken from the text alone and Span stays at 1.
    const TGridCase grid[] = { { "2 / 4", 2, 4, false, 2 }, { "span 3", 0, 0, false, 3 }, { "1 / -1", 1, -1, false, 1 },
        { "2 / span 2", 2, 2, true, 2 } };
    for (const auto& c : grid) {
        // No row expects a 9, so a number that the parser forgot to write would show.
        int start = 9, end = 9, span = 9;
        bool isSpan = true;
        ParseGridLinePair(c.Value, start, end, isSpan, span);
        EXPECT_TRUE(start == c.Start && end == c.End && isSpan == c.EndIsSpan && span == c.Span) << c.Value;
    }
    THtmlResolvedStyle area;
    // Area names are stored in lower case.
    ApplyGridArea("Header", area);
    EXPECT_EQ(area.GridAreaName, "header");
    // The order is row start, column start, row end, column end: rows 1 to 3 and columns 2 to 4,
    // two tracks each. Line numbers also clear the name set before.
    ApplyGridArea("1 / 2 / 3 / 4", area);
    EXPECT_TRUE(area.GridRowStart == 1 && area.GridRowSpan == 2 && area.GridColumnStart == 2
        && area.GridColumnSpan == 2 && area.GridAreaName.empty());
    THtmlResolvedStyle templ;
    // The part before the slash is kept whole as the areas' text, and the sizes between its
    // strings are gathered as the rows; the part after it holds the columns.
    ApplyGridTemplate("\"a a\" 40px \"b b\" 60px / 1fr 1fr", templ);
    EXPECT_EQ(templ.GridTemplateAreasText, "\"a a\" 40px \"b b\" 60px");
    EXPECT_EQ(templ.GridTemplateRowsText, "40px 60px");
    EXPECT_EQ(templ.GridTemplateColumnsText, "1fr 1fr");
}

TEST(ResolvedStyle, DefaultsCustomPropertiesAndResets)
{
    THtmlResolvedStyle d = DefaultResolvedStyle();
    EXPECT_EQ(d, DefaultResolvedStyle());
    EXPECT_EQ(d.FontSize, 16);
    EXPECT_EQ(d.FontFamily, "Times New Roman");
    EXPECT_EQ(d.FontColor, 0xFF000000u);
    EXPECT_EQ(d.ObjectPositionXPercent, 50);
    EXPECT_TRUE(d.TransformOriginXIsPercent);
    EXPECT_EQ(d.MinHeightPx, 0);

    THtmlResolvedStyle s;
    // A name of nothing but spaces is not stored.
    s.SetCustomProperty("   ", "x");
    EXPECT_TRUE(s.CustomPropertyNames.empty());
    s.SetCustomProperty("--main", " 1 ");
    // Setting a name again replaces its value in place. Names and values are parallel lists, so an
    // index found in one is used in the other.
    s.SetCustomProperty("--main", "2");
    ASSERT_EQ(s.CustomPropertyNames.size(), 1u);
    EXPECT_EQ(s.CustomPropertyValues[0], "2");
    EXPECT_EQ(s.IndexOfCustomProperty("--MAIN"), 0);

    s.BackgroundPositionY = mbpBottom;
    s.HasBackgroundPositionYPercent = true;
    // Either axis property resets the whole position, so the y keyword and its percent flag go as
    // well. The object position below behaves the same way.
    ResetCssPropertyToInitial(s, "background-position-x");
    EXPECT_EQ(s.BackgroundPositionY, mbpAuto);
    EXPECT_FALSE(s.HasBackgroundPositionYPercent);
    s.ObjectPositionX = mbpLeft;
    ResetCssPropertyToInitial(s, "object-position-y");
    EXPECT_EQ(s.ObjectPositionX, mbpCenter);

    s.GridColumnEnd = 5;
    s.FlexBasisIntrinsicSize.Kind = misMinContent;
    s.IsFlexContainer = true;
    // Resetting display clears the container flag, but the grid and flex-basis fields belong to
    // other properties and must survive.
    ResetCssPropertyToInitial(s, "display");
    EXPECT_EQ(s.GridColumnEnd, 5);
    EXPECT_EQ(s.FlexBasisIntrinsicSize.Kind, misMinContent);
    EXPECT_FALSE(s.IsFlexContainer);

    s.BorderSideWidths = { 1, 2, 3, 4 };
    s.BorderEdges = AllBorderEdges;
    // Resetting the colour takes the whole border away, widths and edges included, while resetting
    // border-style or font, as done below, changes nothing.
    ResetCssPropertyToInitial(s, "border-color");
    EXPECT_EQ(s.BorderSideWidths, (THtmlBorderSideWidths {}));
    EXPECT_EQ(s.BorderEdges, 0);
    THtmlResolvedStyle before = s;
    ResetCssPropertyToInitial(s, "border-style");
    ResetCssPropertyToInitial(s, "font");
    EXPECT_EQ(s, before);
    EXPECT_FALSE(IsInheritedCssProperty("text-indent"));
    EXPECT_TRUE(IsInheritedCssProperty("Letter-Spacing"));
}

TEST(Declarations, ApplyYieldsTheListedFields)
{
    // Each call starts from a fresh style, so a check sees nothing but the effect of its own
    // block.
    auto apply = [](const char* block, int phase = CssPhaseAll) {
        THtmlResolvedStyle s;
        ApplyCssDeclarations(s, block, 0, 0, phase);
        return s;
    };
    EXPECT_EQ(apply("flex-wrap: nowrap").FlexWrap, mfwNoWrap);
    EXPECT_EQ(apply("flex-wrap: wrap-reverse").FlexWrap, mfwWrap);
    // 20 x 1.5 = 30 in either order: when the font size comes last, the line height is worked out
    // again from the stored multiplier.
    EXPECT_EQ(apply("font-size: 20px; line-height: 1.5").LineHeight, 30);
    EXPECT_EQ(apply("line-height: 1.5; font-size: 20px").LineHeight, 30);
    {
        // Plays a child that starts from its parent's style: the inherited 1.5 is applied to the
        // child's own size, 10 x 1.5 = 15, and the parent's 30 is not kept. "normal" then drops
        // the height and the flag.
        THtmlResolvedStyle parent = apply("font-size: 20px; line-height: 1.5");
        ApplyCssDeclarations(parent, "font-size: 10px", 0, 0, CssPhaseAll);
        EXPECT_EQ(parent.LineHeight, 15);
        ApplyCssDeclarations(parent, "line-height: normal", 0, 0, CssPhaseAll);
        EXPECT_EQ(parent.LineHeight, 0);
        EXPECT_FALSE(parent.LineHeightIsUnitless);
    }
    // Without a line style a border draws nothing, so no edge is set even though a width and a
    // colour are given.
    EXPECT_EQ(apply("border: 1px #f00").BorderEdges, 0);
    {
        // A border without a colour takes the text colour, blue here.
        THtmlResolvedStyle b = apply("color: #00f; border: 1px solid");
        EXPECT_EQ(b.BorderEdges, AllBorderEdges);
        EXPECT_EQ(b.BorderColor, 0xFF0000FFu);
        EXPECT_EQ(b.BorderSideWidths[hbeLeft], 1);
    }
    // border-width takes one to four widths, top, right, bottom and left as padding does;
    // a zero side has no edge.
    struct TBorderWidths {
        // Widest is the single BorderWidth expected beside the four side widths: the largest of
        // them.
        const char* Block;
        THtmlBorderSideWidths Widths;
        THtmlBorderEdges Edges;
        float Widest;
    };
    for (const TBorderWidths& c : std::vector<TBorderWidths> {
             { "border-style: solid; border-width: 3px", { 3, 3, 3, 3 }, AllBorderEdges, 3 },
             { "border-style: solid; border-width: 10px 18px", { 10, 18, 10, 18 }, AllBorderEdges, 18 },
             { "border-style: solid; border-width: 1px 2px 3px", { 1, 2, 3, 2 }, AllBorderEdges, 3 },
             { "border-style: solid; border-width: 0 4px 0 5px", { 0, 4, 0, 5 },
                 static_cast<THtmlBorderEdges>(BorderEdgeBit(hbeRight) | BorderEdgeBit(hbeLeft)), 5 } }) {
        const THtmlResolvedStyle b = apply(c.Block);
        EXPECT_EQ(b.BorderSideWidths, c.Widths) << c.Block;
        EXPECT_EQ(b.BorderEdges, c.Edges) << c.Block;
        EXPECT_EQ(b.BorderWidth, c.Widest) << c.Block;
    }
    EXPECT_EQ(apply("border-radius: 50%").BorderRadius, 10000);
    EXPECT_EQ(apply("border-radius: 49%").BorderRadius, 0); // a length: no percentage base here
    {
        // The shorthand clears a colour set before it, while a colour declared after it is kept,
        // so the order of the two decides.
        THtmlResolvedStyle bg = apply("background-color: red; background: url(a.png)");
        EXPECT_EQ(bg.BackgroundImageUrl, "a.png");
        EXPECT_EQ(bg.BackgroundColor, 0u);
        EXPECT_EQ(apply("background: url(a.png); background-color: red").BackgroundColor, 0xFFFF0000u);
    }
    {
        // Percent and pixel widths are kept in separate fields, and "auto" clears the percentage
        // again.
        THtmlResolvedStyle w = apply("width: 50%");
        EXPECT_EQ(w.WidthPercent, 50);
        EXPECT_EQ(w.WidthPx, 0);
        ApplyCssDeclarations(w, "width: auto", 0, 0, CssPhaseAll);
        EXPECT_EQ(w.WidthPercent, 0);
        EXPECT_EQ(apply("width: 50%; max-width: 100px; height: 10%", CssPhaseAll).HeightPx, 0);
    }
    // The normal phase skips important declarations, so the colour stays the default black. The
    // important phase applies them, and CssPhaseAll covers both.
    EXPECT_EQ(apply("color: red !important", CssPhaseNormal).FontColor, 0xFF000000u);
    EXPECT_EQ(apply("color: red !important", CssPhaseImportant).FontColor, 0xFFFF0000u);
    EXPECT_EQ(apply("color: red !important").FontColor, 0xFFFF0000u);
    {
        // Names are stored in lower case, and var() is resolved when the property is stored, so
        // the value of --b is already 5px and not a reference.
        THtmlResolvedStyle v = apply("--A: 5px; --B: var(--a); margin-top: var(--b)");
        EXPECT_EQ(v.CustomPropertyNames, (std::vector<std::string> { "--a", "--b" }));
        EXPECT_EQ(v.CustomPropertyValues[1], "5px");
        EXPECT_EQ(v.MarginTop, 5);
    }
    {
        THtmlResolvedStyle u;
        u.FontColor = 0xFF123456;
        u.MarginTop = 7;
        // "unset" leaves an inherited property such as color at the value it has, and puts one
        // that is not inherited, such as margin, back to its initial value.
        ApplyCssDeclarations(u, "color: unset; margin: unset; text-indent: 3px; text-indent: unset", 0, 0, CssPhaseAll);
        EXPECT_EQ(u.FontColor, 0xFF123456u);
        EXPECT_EQ(u.MarginTop, 0);
        EXPECT_EQ(u.TextIndent, 0);
        // "revert" acts like "initial" here: the size goes back to 16, not to what it was before
        // the 30.
        ApplyCssDeclarations(u, "color: initial; font-size: 30px; font-size: revert", 0, 0, CssPhaseAll);
        EXPECT_EQ(u.FontColor, 0xFF000000u);
        EXPECT_EQ(u.FontSize, 16);
    }
    {
        // An inline flex container is laid out as a block; the inline part is dropped.
        THtmlResolvedStyle f = apply("display: inline-flex");
        EXPECT_EQ(f.Display, mdBlock);
        EXPECT_TRUE(f.IsFlexContainer);
        EXPECT_FALSE(f.IsInlineBlock);
    }
    {
        // Three values are top, both sides and bottom. "auto" is recorded as a flag for each side,
        // and a percentage goes into a field of its own.
        THtmlResolvedStyle m = apply("margin: 1px auto 3px; padding: 1px 2px 3px 10%");
        EXPECT_TRUE(m.MarginTop == 1 && m.MarginRightAuto && m.MarginLeftAuto && m.MarginBottom == 3);
        EXPECT_TRUE(m.PaddingTop == 1 && m.PaddingRight == 2 && m.PaddingBottom == 3 && m.PaddingLeftPercent == 10);
    }
    {
        // "to right" is 90 degrees. Stops without a place are filled in, so the last one lands at
        // 1.
        THtmlResolvedStyle g = apply("background-image: linear-gradient(to right, red, blue 50%, green)");
        ASSERT_TRUE(g.HasLinearGradient);
        EXPECT_EQ(g.LinearGradientAngleDeg, 90);
        ASSERT_EQ(g.LinearGradientStops.size(), 3u);
        EXPECT_EQ(g.LinearGradientStops[1].Offset, 0.5f);
        EXPECT_EQ(g.LinearGradientStops[2].Offset, 1);
        std::vector<THtmlLinearGradientStop> stops;
        float angle = 0;
        // A stop may not lie before the one ahead of it, so blue is moved from 40 to 60 percent.
        ASSERT_TRUE(ParseLinearGradient("linear-gradient(red 60%, blue 40%)", angle, stops));
        EXPECT_EQ(stops[1].Offset, 0.6f);
    }
    {
        // pre-line keeps line breaks but still collapses spaces, hence one flag set and the other
        // not.
        THtmlResolvedStyle l = apply("list-style: square inside; text-decoration: underline line-through; "
                                     "white-space: pre-line; visibility: hidden; direction: rtl");
        EXPECT_EQ(l.ListStyleType, mlstSquare);
        EXPECT_TRUE(l.Underline && l.StrikeThrough);
        EXPECT_TRUE(l.PreserveLineBreaks && !l.PreserveWhitespace);
        EXPECT_TRUE(l.VisibilityHidden);
        EXPECT_EQ(l.TextDirection, mtdRtl);
    }
    // Treated as a line height in its own right, with no line-height declaration beside it.
    EXPECT_EQ(apply("mso-line-height-alt: 20px").LineHeight, 20);
    // An unknown property and a name without a colon are both passed over, and the colour stays
    // the default.
    EXPECT_EQ(apply("nonsense: 1; color").FontColor, 0xFF000000u);
}

}
