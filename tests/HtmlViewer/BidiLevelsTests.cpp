#include "HtmlViewer/Text/BidiLevels.h"
#include "HtmlViewer/Text/LineLayout.h"

#include "TextTestSupport.h"

#include "Core/Utf8.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace HtmlViewer;
using HtmlViewerTests::U8;

namespace {

class BidiLevels : public HtmlViewerTests::FakeTextBackendTest {
protected:
    // One line laid out wide enough; the tokens in visual (left-to-right) order.
    std::vector<THtmlTextLayoutToken> Visual(const std::string& text, THtmlTextDirectionKind direction)
    {
        THtmlLayoutRun run;
        run.Text = text;
        run.FontSize = 10;
        run.FontFamily = "Arial";
        run.TextDirection = direction;
        float height = 0;
        std::vector<THtmlTextLayoutToken> tokens = LayoutTextParagraphs(nullptr, BuildParagraphsFromRun(run),
            { 0, 0, 100000, 1000 }, 10, "Arial", 0xFF000000, mtaLeft, 0, {}, height, 0);
        std::stable_sort(tokens.begin(), tokens.end(),
            [](const THtmlTextLayoutToken& a, const THtmlTextLayoutToken& b) { return a.Rect.Left < b.Rect.Left; });
        return tokens;
    }

    // The visual string: tokens in visual order, the code points of odd-level tokens reversed.
    std::string VisualString(const std::string& text, THtmlTextDirectionKind direction)
    {
        std::string out;
        for (const THtmlTextLayoutToken& token : Visual(text, direction)) {
            if ((token.BidiLevel & 1) == 0) {
                out += token.Text;
                continue;
            }
            std::u32string cps;
            size_t offset = 0;
            char32_t cp = 0;
            while (Velmora::Core::NextCodePoint(token.Text, offset, cp))
                cps.push_back(cp);
            for (auto it = cps.rbegin(); it != cps.rend(); ++it)
                Velmora::Core::AppendUtf8(out, *it);
        }
        return out;
    }
};

const std::string Shalom = U8({ 0x05E9, 0x05DC, 0x05D5, 0x05DD });
const std::string Olam = U8({ 0x05E2, 0x05D5, 0x05DC, 0x05DD });
const std::string Salam = U8({ 0x0633, 0x0644, 0x0627, 0x0645 });

}

TEST_F(BidiLevels, EdgeCases)
{
    // RTL: Hebrew, space, 123, space, Hebrew -> second word leftmost; the number at level 2.
    std::vector<THtmlTextLayoutToken> v = Visual(Shalom + " 123 " + Olam, mtdRtl);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].Text, Olam);
    EXPECT_EQ(v[2].Text, "123");
    EXPECT_EQ(v[2].BidiLevel, 2);
    EXPECT_EQ(v[4].Text, Shalom);
    // 1 + 2 in an RTL paragraph stays in that order.
    v = Visual("1 + 2", mtdRtl);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].Text, "1");
    EXPECT_EQ(v[4].Text, "2");
    // A space between Arabic and an Arabic-Indic number is rtl.
    v = Visual(Salam + " " + U8({ 0x0661, 0x0662 }), mtdLtr);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].Text, " ");
    EXPECT_EQ(v[1].BidiLevel & 1, 1);
    // Auto direction: a line starting with Hebrew is rtl and right-aligned when automatic.
    THtmlLayoutRun run;
    run.Text = Shalom + " abc";
    run.FontSize = 10;
    float height = 0;
    const std::vector<THtmlTextLayoutToken> aligned = LayoutTextParagraphs(nullptr, BuildParagraphsFromRun(run),
        { 0, 0, 200, 100 }, 10, "Arial", 0, mtaAuto, 0, {}, height, 0);
    ASSERT_FALSE(aligned.empty());
    float right = 0;
    for (const THtmlTextLayoutToken& token : aligned)
        right = std::max(right, token.Rect.Right);
    EXPECT_FLOAT_EQ(right, 200);
}

// A token's own strong direction: its first letter where an ASCII start reaches one
// (whatever follows), none for ASCII without a letter, and past the first non-ASCII
// byte what the text without its embedding controls gives.
TEST_F(BidiLevels, TokenTextStrongDirections)
{
    const std::string hebrew = U8({ 0x05D0 });
    const std::string rle = U8({ 0x202B }), pdf = U8({ 0x202C });
    const struct {
        std::string Text;
        THtmlTextDirectionKind Want;
    } cases[] = {
        { "", mtdAuto },
        { "123", mtdAuto },
        { "$49,", mtdAuto },
        { "sale123", mtdLtr },
        { "12a", mtdLtr },
        { "1a" + rle + hebrew + pdf, mtdLtr },
        { "12" + hebrew + "a", mtdRtl },
        { "12" + rle + "a" + pdf, mtdLtr },
        { rle + pdf + "12", mtdAuto },
        { "1" + U8({ 0x00E9 }) + hebrew, mtdLtr },
        { "(" + hebrew + ")", mtdRtl },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TokenTextStrongDirection(c.Text), c.Want) << c.Text;
}

TEST_F(BidiLevels, ExplicitControls)
{
    THtmlBidiContext context;
    context.ParagraphDirection = mtdLtr;
    ApplyBidiControlToken(context, U8({ 0x2067 }), ""); // RLI
    ApplyBidiControlToken(context, U8({ 0x202C }), ""); // PDF inside the isolate: nothing
    ASSERT_EQ(context.Stack.size(), 1u);
    EXPECT_EQ(context.Stack[0].EmbeddingLevel, 1);
    ApplyBidiControlToken(context, U8({ 0x202A }), ""); // LRE
    EXPECT_EQ(context.Stack.back().EmbeddingLevel, 2);
    ApplyBidiControlToken(context, U8({ 0x2069 }), ""); // PDI closes the isolate and the LRE
    EXPECT_TRUE(context.Stack.empty());
    ApplyBidiControlToken(context, U8({ 0x2069 }), ""); // PDI without an isolate
    EXPECT_TRUE(context.Stack.empty());
    ApplyBidiControlToken(context, U8({ 0x2068 }), Shalom + U8({ 0x2069 }) + "abc"); // FSI
    ASSERT_EQ(context.Stack.size(), 1u);
    EXPECT_EQ(context.Stack[0].TextDirection, mtdRtl);
}

TEST_F(BidiLevels, TrailingSpacesOfAnRtlLineGetTheBaseLevel)
{
    std::vector<THtmlTextLayoutToken> tokens(3);
    tokens[0].Text = "abc";
    tokens[1].Text = " ";
    tokens[2].Text = " ";
    ResolveTokenBidiLevels(tokens, mtdRtl);
    EXPECT_EQ(tokens[0].BidiLevel, 2);
    EXPECT_EQ(tokens[1].BidiLevel, 1);
    EXPECT_EQ(tokens[2].BidiLevel, 1);
}

TEST_F(BidiLevels, BracketsAroundAHebrewWordInALatinLine)
{
    const std::vector<THtmlTextLayoutToken> v = Visual("see ( " + Shalom + " ) now", mtdLtr);
    std::string order;
    for (const THtmlTextLayoutToken& token : v)
        if (token.Text != " ")
            order += token.Text + "|";
    EXPECT_EQ(order, "see|(|" + Shalom + "|)|now|");
}

// The reference: fribidi's visual order of plain mixed-direction lines (no brackets, so
// mirroring does not matter), compared after reversing the text of odd-level tokens.
// Not in the table, by design: punctuation written against a word belongs to the word's
// token; neutrals between two European numbers in an rtl line stay ltr ("1 + 2"); and
// Arabic, which fribidi's command line shapes into presentation forms.
TEST_F(BidiLevels, VisualOrderAgreesWithFribidi)
{
    int status = 0;
    HtmlViewerTests::RunCommand("command -v fribidi >/dev/null", status);
    if (status != 0)
        GTEST_SKIP() << "fribidi (libfribidi-bin) is not installed";
    struct Case {
        std::string Text;
        THtmlTextDirectionKind Direction;
    };
    const Case cases[] = {
        { "hello " + Shalom + " " + Olam + " world", mtdLtr },
        { "hello " + Shalom + " " + Olam + " world", mtdRtl },
        { Shalom + " abc def " + Olam, mtdRtl },
        { Shalom + " abc def " + Olam, mtdLtr },
        { Shalom + " 123 " + Olam, mtdRtl },
        { "abc " + Shalom + " 2024 " + Olam + " xyz", mtdLtr },
        { "price " + Shalom + " 12.50 " + Olam, mtdLtr },
        { Shalom + ", " + Olam + ".", mtdRtl },
        { "one , " + Shalom + " , two", mtdLtr },
    };
    for (const Case& c : cases) {
        const std::string flag = c.Direction == mtdRtl ? "--rtl" : "--ltr";
        std::string expected = HtmlViewerTests::RunCommand(
            "printf '%s' " + HtmlViewerTests::ShellQuote(c.Text) + " | fribidi --nopad --nobreak " + flag, status);
        ASSERT_EQ(status, 0);
        while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' '))
            expected.pop_back();
        std::string ours = VisualString(c.Text, c.Direction);
        while (!ours.empty() && ours.back() == ' ')
            ours.pop_back();
        // fribidi keeps trailing/leading spaces in place of the base level; compare trimmed.
        size_t lead = 0;
        while (lead < expected.size() && expected[lead] == ' ')
            ++lead;
        expected.erase(0, lead);
        lead = 0;
        while (lead < ours.size() && ours[lead] == ' ')
            ++lead;
        ours.erase(0, lead);
        EXPECT_EQ(ours, expected) << c.Text;
    }
}

// The line layout leaves the resolution out for a line of plain left-to-right tokens;
// here the full resolution is run over such lines (numbers, separators, terminators,
// brackets, marks, accented letters, images) and must give level 0 everywhere.
TEST(BidiPlainLines, PlainLtrTokensResolveToLevelZero)
{
    const auto text = [](const std::string& value) {
        THtmlTextLayoutToken token;
        token.Text = value;
        return token;
    };
    THtmlTextLayoutToken image;
    image.Kind = mlrImage;
    image.TextDirection = mtdLtr;
    THtmlTextLayoutToken control;
    control.Kind = mlrFormControl;
    const std::vector<std::vector<THtmlTextLayoutToken>> lines = {
        { text("1"), text(" "), text("+"), text(" "), text("2") },
        { text("$49,"), text(" "), text("50%"), text(" "), text("-"), text("3.5") },
        { text("("), text(" "), text("12"), text(" "), text(")"), text(" ") },
        { text("["), text("abc"), text("]"), text(U8({ 0x0301 })), text(" ") },
        { text(U8({ 0x00E9, 0x00E8 })), text(" "), image, text(" "), control, text("9") },
        { text(U8({ 0x200E })), text("#"), text(" "), text(U8({ 0x0436, 0x03B1 })), text(" ") },
        { text(" "), text("..."), text(" ") },
        { text("x"), text(U8({ 0x2212 })), text("1") },
    };
    for (const THtmlTextDirectionKind paragraph : { mtdAuto, mtdLtr }) {
        for (size_t l = 0; l < lines.size(); ++l) {
            std::vector<THtmlTextLayoutToken> tokens = lines[l];
            for (const THtmlTextLayoutToken& token : tokens)
                ASSERT_TRUE(IsPlainLtrToken(token, TextHasRtlBidiClasses(token.Text))) << l;
            for (THtmlTextLayoutToken& token : tokens)
                token.BidiLevel = 7;
            EXPECT_EQ(ResolveLineBaseDirection(tokens, paragraph), mtdLtr) << l;
            ResolveTokenBidiLevels(tokens, paragraph);
            std::vector<int32_t> identity(tokens.size());
            for (size_t i = 0; i < tokens.size(); ++i) {
                EXPECT_EQ(tokens[i].BidiLevel, 0) << "line " << l << " token " << i;
                identity[i] = static_cast<int32_t>(i);
            }
            EXPECT_EQ(BuildVisualTokenOrder(tokens, mtdLtr), identity) << l;
        }
    }
}

TEST(BidiPlainLines, WhatIsNotPlain)
{
    // The ASCII shortcuts rely on this: of ASCII only the letters are strong.
    for (char32_t c = 0; c < 0x80; ++c) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        EXPECT_EQ(BidiClassOfCodePoint(c) == hbtcStrongLtr, letter) << static_cast<int>(c);
        const THtmlBidiTokenClass cls = BidiClassOfCodePoint(c);
        EXPECT_TRUE(cls != hbtcStrongRtl && cls != hbtcArabicLetter && cls != hbtcArabicNumber);
    }
    EXPECT_TRUE(TextHasRtlBidiClasses(Shalom));
    EXPECT_TRUE(TextHasRtlBidiClasses("abc" + Salam));
    EXPECT_TRUE(TextHasRtlBidiClasses(U8({ 0x0661, 0x0662 }))); // Arabic-Indic digits: AN
    EXPECT_TRUE(TextHasRtlBidiClasses(U8({ 0x200F }))); // RLM
    EXPECT_FALSE(TextHasRtlBidiClasses(U8({ 0x05BF - 0x3F }))); // Armenian, same lead byte as Hebrew
    THtmlTextLayoutToken token;
    token.Text = "abc";
    EXPECT_TRUE(IsPlainLtrToken(token, false));
    token.EmbeddingLevelHint = 2;
    EXPECT_FALSE(IsPlainLtrToken(token, false));
    token.EmbeddingLevelHint = 0;
    token.UnicodeBidiKind = mubIsolate;
    EXPECT_FALSE(IsPlainLtrToken(token, false));
    THtmlTextLayoutToken image;
    image.Kind = mlrImage;
    image.TextDirection = mtdRtl;
    EXPECT_FALSE(IsPlainLtrToken(image, false));
}
