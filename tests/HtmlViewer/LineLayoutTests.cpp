#include "HtmlViewer/Text/LineLayout.h"

#include "HtmlViewer/Text/WebFonts.h"

#include "LayoutDigest.h"
#include "TextTestSupport.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

using namespace HtmlViewer;

namespace {

// Fake back end: 5 px per cluster at 10 px; Arial lines are 11 px (the face's ascent,
// descent and line gap, each rounded: 9 + 2 + 0)
// high with the baseline 8 px below the top.
class LineLayout : public HtmlViewerTests::FakeTextBackendTest {
protected:
    static THtmlLayoutRun Run(std::string text, uint64_t node = 1, int32_t offset = 0)
    {
        THtmlLayoutRun run;
        run.Text = std::move(text);
        run.SourceNodeId = node;
        run.SourceTextOffset = offset;
        run.FontSize = 10;
        run.FontFamily = "Arial";
        run.FontColor = 0xFF000000;
        return run;
    }

    std::vector<THtmlTextLayoutToken> Layout(const std::vector<THtmlLayoutRun>& runs, float width,
        THtmlTextAlign align = mtaLeft, const THtmlTextFlowExclusions& exclusions = {}, float indent = 0,
        float maxHeight = 0, bool resume = false, int32_t p = 0, int32_t f = 0, int32_t o = 0)
    {
        return LayoutTextParagraphsEx(nullptr, BuildParagraphsFromRuns(runs), { 0, 0, width, 1000 }, 10, "Arial",
            0xFF000000, align, indent, exclusions, Height, Truncated, Break, 0, maxHeight, resume, p, f, o);
    }

    static std::string Describe(const std::vector<THtmlTextLayoutToken>& tokens)
    {
        std::string out;
        for (const THtmlTextLayoutToken& t : tokens) {
            char buffer[160];
            std::snprintf(buffer, sizeof buffer, "[%s %g,%g,%g,%g @%d+%d]", t.Text.c_str(), t.Rect.Left, t.Rect.Top,
                t.Rect.Right, t.Rect.Bottom, t.SourceTextOffset, t.SourceTextLength);
            out += buffer;
        }
        return out;
    }

    float Height = 0;
    bool Truncated = false;
    THtmlTextLayoutBreakToken Break;
};

}

TEST_F(LineLayout, WrapsAtSpacesAndGivesTheTrimmedSpaceToTheWord)
{
    EXPECT_EQ(Describe(Layout({ Run("aaa bbb ccc") }, 50)),
        "[aaa 0,0,15,11 @0+3][  15,0,20,11 @3+1][bbb 20,0,35,11 @4+4][ccc 0,11,15,22 @8+3]");
    EXPECT_FLOAT_EQ(Height, 22);
    EXPECT_FALSE(Truncated);
}

TEST_F(LineLayout, RightAlignmentIgnoresTrailingSpaces)
{
    EXPECT_EQ(Describe(Layout({ Run("ab cd ") }, 100, mtaRight)),
        "[ab 75,0,85,11 @0+2][  85,0,90,11 @2+1][cd 90,0,100,11 @3+3]");
}

TEST_F(LineLayout, JustifiesAllButTheLastLine)
{
    EXPECT_EQ(Describe(Layout({ Run("aa bb cc dd") }, 38, mtaJustify)),
        "[aa 0,0,10,11 @0+2][  10,0,15,11 @2+1][bb 28,0,38,11 @3+3]"
        "[cc 0,11,10,22 @6+2][  10,11,15,22 @8+1][dd 15,11,25,22 @9+2]");
}

TEST_F(LineLayout, Tabs)
{
    THtmlLayoutRun tab = Run("\t", 1, 2);
    tab.IsTabStop = true;
    tab.PreserveWhitespace = true;
    tab.TabIntervalPx = 48;
    // "ab" is 10 px; the tab runs to 48.
    std::vector<THtmlTextLayoutToken> tokens = Layout({ Run("ab", 1, 0), tab, Run("cd", 1, 3) }, 400);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_FLOAT_EQ(tokens[1].Rect.Left, 10);
    EXPECT_FLOAT_EQ(tokens[1].Rect.Right, 48);
    EXPECT_FLOAT_EQ(tokens[2].Rect.Left, 48);
    // Less than half a pixel to the next stop adds a whole interval.
    EXPECT_FLOAT_EQ(NextTabStopDistance(47.8f, 48), 48);
    EXPECT_FLOAT_EQ(TabStopX(47.8f, 0, 48), 95.8f);
    // Decimal tab at 100: "12.50" puts its point at 100 ("12" is 10 px wide).
    THtmlLayoutRun decimal = tab;
    decimal.SetTabStop(100, hetaDecimal, hetlNone);
    tokens = Layout({ Run("x", 1, 0), decimal, Run("12.50", 1, 3) }, 400);
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_FLOAT_EQ(tokens[1].Rect.Right, 90);
    EXPECT_FLOAT_EQ(tokens[2].Rect.Left, 90);
    EXPECT_FLOAT_EQ(tokens[2].Rect.Right, 115);
    // Right alignment at 100: the content ends there.
    THtmlLayoutRun right = decimal;
    right.SetTabStop(100, hetaRight, hetlNone);
    tokens = Layout({ Run("x", 1, 0), right, Run("12.50", 1, 3) }, 400);
    EXPECT_FLOAT_EQ(tokens[2].Rect.Right, 100);
}

// A tab stop's position, alignment and leader live in the token's side record: the words
// around it carry none, the tab token carries its own, and a changed copy of it leaves the
// record it shared alone.
TEST_F(LineLayout, OnlyTabStopsCarryTheirTabFields)
{
    THtmlLayoutRun tab = Run("\t", 1, 2);
    tab.IsTabStop = true;
    tab.PreserveWhitespace = true;
    tab.TabIntervalPx = 48;
    tab.SetTabStop(100, hetaRight, hetlDots);
    const std::vector<THtmlTextLayoutToken> tokens = Layout({ Run("ab", 1, 0), tab, Run("cd", 1, 3) }, 400);
    ASSERT_EQ(tokens.size(), 3u) << Describe(tokens);
    for (const size_t word : { 0u, 2u }) {
        SCOPED_TRACE(word);
        EXPECT_FALSE(tokens[word].HasObject());
        EXPECT_EQ(tokens[word].Object().TabPositionPx, 0);
        EXPECT_EQ(tokens[word].Object().TabAlignment, hetaLeft);
        EXPECT_EQ(tokens[word].Object().TabLeader, hetlNone);
    }
    ASSERT_TRUE(tokens[1].HasObject());
    EXPECT_EQ(tokens[1].TabIntervalPx, 48);
    EXPECT_EQ(tokens[1].Object().TabPositionPx, 100);
    EXPECT_EQ(tokens[1].Object().TabAlignment, hetaRight);
    EXPECT_EQ(tokens[1].Object().TabLeader, hetlDots);

    // Defaults make no record; a changed copy splits from the record it shared.
    THtmlTextLayoutToken plain;
    plain.SetTabStop(0, hetaLeft, hetlNone);
    EXPECT_FALSE(plain.HasObject());
    THtmlTextLayoutToken copy = tokens[1];
    copy.SetTabStop(20, hetaCenter, hetlNone);
    EXPECT_EQ(tokens[1].Object().TabPositionPx, 100);
    EXPECT_EQ(tokens[1].Object().TabLeader, hetlDots);
    EXPECT_EQ(copy.Object().TabPositionPx, 20);
    EXPECT_EQ(copy.Object().TabAlignment, hetaCenter);
    EXPECT_EQ(THtmlTextLayoutToken().Object().TabPositionPx, 0);
}

// The words of a link hold one shared copy of its address, not one each; words outside
// it hold none.
TEST_F(LineLayout, TheWordsOfALinkShareItsAddress)
{
    std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns({ Run("one ", 1, 0), Run("two three four", 2, 0) });
    ASSERT_EQ(paragraphs.size(), 1u);
    for (THtmlParagraphFragment& fragment : paragraphs[0].Fragments)
        if (fragment.SourceNodeId == 2)
            fragment.LinkHref = "https://example.com/a/rather/long/address";
    const std::vector<THtmlTextLayoutToken> tokens = LayoutTextParagraphsEx(nullptr, paragraphs, { 0, 0, 400, 1000 },
        10, "Arial", 0xFF000000, mtaLeft, 0, {}, Height, Truncated, Break, 0, 0, false, 0, 0, 0);
    const auto two = std::find_if(tokens.begin(), tokens.end(), [](const auto& t) { return t.Text == "two"; });
    ASSERT_NE(two, tokens.end()) << Describe(tokens);
    ASSERT_EQ(tokens.end() - two, 5) << Describe(tokens);
    for (auto it = tokens.begin(); it != two; ++it)
        EXPECT_TRUE(it->LinkHref.empty()) << it->Text;
    EXPECT_EQ(two->LinkHref, "https://example.com/a/rather/long/address");
    for (auto it = two + 1; it != tokens.end(); ++it)
        EXPECT_TRUE(it->LinkHref.SharesWith(two->LinkHref)) << it->Text;
}

// Whether a word still fits after a right tab is asked of the line as the tab would
// align it: on a 110 px line, "x" (5 px), a right tab at 100 and "aa bb cc dd" (55 px)
// fit, the words ending at 100 and the tab shrinking to 40 px; counted with the 95 px
// the tab had when it was placed, "bb" would reach 125 px and wrap.
TEST_F(LineLayout, WordsAfterARightTabFitByTheAlignedTab)
{
    THtmlLayoutRun right = Run("\t", 1, 1);
    right.IsTabStop = true;
    right.PreserveWhitespace = true;
    right.TabIntervalPx = 48;
    right.SetTabStop(100, hetaRight, hetlNone);
    const std::vector<THtmlTextLayoutToken> tokens = Layout({ Run("x", 1, 0), right, Run("aa bb cc dd", 1, 2) }, 110);
    ASSERT_EQ(tokens.size(), 9u) << Describe(tokens);
    for (const THtmlTextLayoutToken& token : tokens)
        EXPECT_FLOAT_EQ(token.Rect.Top, 0) << Describe(tokens);
    EXPECT_FLOAT_EQ(tokens[1].Rect.Width(), 40);
    EXPECT_FLOAT_EQ(tokens.back().Rect.Right, 100);
}

TEST_F(LineLayout, FloatsAndIndent)
{
    THtmlTextFlowExclusions floats;
    floats.LeftRects.push_back({ 0, 0, 30, 20 });
    std::vector<THtmlTextLayoutToken> tokens = Layout({ Run("ab") }, 100, mtaLeft, floats);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FLOAT_EQ(tokens[0].Rect.Left, 30);
    // A band of 24 px or less beside a float: the line goes 2 px below it, no indent.
    floats.LeftRects[0].Right = 80;
    tokens = Layout({ Run("ab") }, 100, mtaLeft, floats, 10);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FLOAT_EQ(tokens[0].Rect.Left, 0);
    EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 22);
    // Indent 30 on a 40 px box moves the first line by 28 only.
    tokens = Layout({ Run("a b") }, 40, mtaLeft, {}, 30);
    ASSERT_FALSE(tokens.empty());
    EXPECT_FLOAT_EQ(tokens[0].Rect.Left, 28);
}

TEST_F(LineLayout, OverlongWords)
{
    // Overflows unless the fragment breaks anywhere.
    EXPECT_EQ(Describe(Layout({ Run("aaaaaaaaaa") }, 20)), "[aaaaaaaaaa 0,0,50,11 @0+10]");
    THtmlLayoutRun anywhere = Run("aaaaaaaaaa");
    anywhere.WordBreakKind = mwbBreakAll;
    // Breaking anywhere cuts a token per cluster: four fit on a 20 px line.
    EXPECT_EQ(Describe(Layout({ anywhere }, 20)),
        "[a 0,0,5,11 @0+1][a 5,0,10,11 @1+1][a 10,0,15,11 @2+1][a 15,0,20,11 @3+1][a 0,11,5,22 @4+1]"
        "[a 5,11,10,22 @5+1][a 10,11,15,22 @6+1][a 15,11,20,22 @7+1][a 0,22,5,33 @8+1][a 5,22,10,33 @9+1]");
    // break-word splits only after the word failed to fit behind other tokens.
    THtmlLayoutRun breakWord = Run("x aaaaaaaaaa");
    breakWord.OverflowWrapKind = mowBreakWord;
    EXPECT_EQ(Describe(Layout({ breakWord }, 20)),
        "[x 0,0,5,11 @0+2][aaaa 0,11,20,22 @2+4][aaaa 0,22,20,33 @6+4][aa 0,33,10,44 @10+2]");
}

TEST_F(LineLayout, EmptyParagraphsAndGaps)
{
    // Lines ended by line breaks are not separated; paragraphs get ParagraphGap.
    THtmlLayoutRun lines = Run("a\nb");
    lines.PreserveLineBreaks = true;
    std::vector<THtmlTextLayoutToken> tokens = Layout({ lines }, 100);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 11);
    THtmlLayoutRun paragraphs = Run("a" "\xE2\x80\xA9" "b");
    paragraphs.PreserveLineBreaks = true;
    tokens = Layout({ paragraphs }, 100);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_FLOAT_EQ(tokens[1].Rect.Top, 11 + ParagraphGap(10));
    // An empty paragraph adds one default line height.
    THtmlLayoutRun empty = Run("\n\nb");
    empty.PreserveLineBreaks = true;
    tokens = Layout({ empty }, 100);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 2 * DefaultLineHeight(10));
    // Another family: lines of at least 1.2 x size (the fake gives 12.5).
    THtmlLayoutRun calibri = Run("a");
    calibri.FontFamily = "Calibri";
    tokens = Layout({ calibri }, 100);
    ASSERT_EQ(tokens.size(), 1u);
    EXPECT_FLOAT_EQ(tokens[0].Rect.Height(), 12.5f);
}

// A long mail keeps every paragraph's token list for its whole scene: a list keeps no
// spare half of a doubling, and the tokens of one family or script share its name.
TEST_F(LineLayout, TokenListsKeepNoSpareRoomAndShareTheirNames)
{
    const auto lines = [](const char* line, int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += std::string(line) + "\n";
        return text;
    };
    struct TCase {
        const char* Name;
        std::vector<THtmlLayoutRun> Runs;
    };
    THtmlLayoutRun broken = Run(lines("x", 2000));
    broken.PreserveLineBreaks = true;
    THtmlLayoutRun plain = Run(lines("a plain line of mail text, as people write it", 300));
    plain.PreserveLineBreaks = true;
    plain.FontFamily = "Calibri, 'Segoe UI', Arial, sans-serif";
    THtmlLayoutRun anywhere = Run(std::string(300, 'a'));
    anywhere.WordBreakKind = mwbBreakAll;
    THtmlLayoutRun spaces = Run("a    b  c \t d");
    spaces.PreserveWhitespace = true;
    THtmlLayoutRun other = Run(" and another family");
    other.FontFamily = "Georgia, 'Times New Roman', serif";
    const TCase cases[] = {
        { "words", { Run("a short line of words") } },
        { "line breaks", { broken } },
        { "long family", { plain } },
        { "cut anywhere", { anywhere } },
        { "preserved spaces", { spaces } },
        { "two families", { Run("one family"), other } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<THtmlTextLayoutToken> tokens = Layout(c.Runs, 200);
        ASSERT_FALSE(tokens.empty());
        EXPECT_LE(tokens.capacity() - tokens.size(), tokens.size() / 16 + 1);
        for (const THtmlTextLayoutToken& token : tokens) {
            EXPECT_TRUE(token.FontFamily == c.Runs[0].FontFamily || token.FontFamily == c.Runs.back().FontFamily);
            for (const THtmlTextLayoutToken& first : tokens) {
                if (&first == &token)
                    break;
                if (first.FontFamily == token.FontFamily) {
                    EXPECT_TRUE(first.FontFamily.SharesWith(token.FontFamily)) << token.Text;
                }
                if (first.PrimaryScript == token.PrimaryScript) {
                    EXPECT_TRUE(first.PrimaryScript.SharesWith(token.PrimaryScript)) << token.Text;
                }
            }
            if (&token - tokens.data() > 40)
                break;
        }
    }
}

TEST(SharedText, ComparesByTextAndCopiesShare)
{
    const THtmlSharedText a("Arial"), b(std::string("Arial")), none;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.SharesWith(b));
    EXPECT_TRUE(a == "Arial");
    EXPECT_FALSE(a == "Arial Black");
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(none == "");
    EXPECT_EQ(THtmlSharedText("").size(), 0u);
    const THtmlSharedText copy = a;
    EXPECT_TRUE(copy.SharesWith(a));
    EXPECT_EQ(static_cast<const std::string&>(copy), "Arial");
    THtmlSharedTextPool pool;
    const THtmlSharedText first = pool.Get("latin");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(pool.Get("family " + std::to_string(i)).Str(), "family " + std::to_string(i));
    EXPECT_LE(pool.size(), 16u);
    // A text the pool let go stays whole in the tokens that hold it.
    EXPECT_EQ(first.Str(), "latin");
    EXPECT_TRUE(pool.Get("family 39").SharesWith(pool.Get("family 39")));
}

// Names and side records count their holders themselves: a copy shares, a change splits
// the changed holder alone, and a value lives while any holder keeps it (the pool lets go
// of the oldest name while tokens still hold it).
TEST(SharedName, CopiesShareAndOutliveThePool)
{
    const THtmlSharedName a("Arial"), b(std::string("Arial")), none;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.SharesWith(b));
    EXPECT_TRUE(a == THtmlSharedText("Arial"));
    EXPECT_FALSE(a == "Arial Black");
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(THtmlSharedName("").empty());
    THtmlSharedName copy = a;
    EXPECT_TRUE(copy.SharesWith(a));
    copy = copy;
    EXPECT_EQ(copy.Str(), "Arial");
    THtmlSharedName moved = std::move(copy);
    EXPECT_TRUE(moved.SharesWith(a));
    EXPECT_TRUE(copy.empty());
    moved = THtmlSharedName("Times");
    EXPECT_EQ(a.Str(), "Arial");
    EXPECT_EQ(moved.Str(), "Times");

    THtmlSharedNamePool pool;
    const THtmlSharedName first = pool.Get("latin");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(pool.Get("family " + std::to_string(i)).Str(), "family " + std::to_string(i));
    EXPECT_LE(pool.size(), 16u);
    EXPECT_EQ(first.Str(), "latin");
    EXPECT_TRUE(pool.Get("family 39").SharesWith(pool.Get("family 39")));
}

TEST(SideRecord, AChangeSplitsTheChangedHolderAlone)
{
    TSharedSideRecord<std::string> one;
    EXPECT_FALSE(one.IsSet());
    EXPECT_EQ(one.Get(), "");
    one.Mutable() = "image";
    TSharedSideRecord<std::string> two = one;
    TSharedSideRecord<std::string> three;
    three = two;
    three = three;
    two.Mutable() += " two";
    EXPECT_EQ(one.Get(), "image");
    EXPECT_EQ(two.Get(), "image two");
    EXPECT_EQ(three.Get(), "image");
    EXPECT_EQ(&one.Get(), &three.Get()) << "the holders that did not change still share";
    TSharedSideRecord<std::string> moved = std::move(one);
    EXPECT_FALSE(one.IsSet());
    one = std::move(moved);
    three.Clear();
    EXPECT_FALSE(three.IsSet());
    EXPECT_EQ(one.Get(), "image");
}

TEST_F(LineLayout, MaximumHeightAndResume)
{
    std::vector<THtmlTextLayoutToken> tokens = Layout({ Run("aaa bbb ccc") }, 20, mtaLeft, {}, 0, 30);
    EXPECT_TRUE(Truncated);
    EXPECT_EQ(Describe(tokens), "[aaa 0,0,15,11 @0+4][bbb 0,11,15,22 @4+4]");
    EXPECT_FLOAT_EQ(Height, 22);
    EXPECT_EQ(Break.ParagraphIndex, 0);
    EXPECT_EQ(Break.FragmentIndex, 0);
    EXPECT_EQ(Break.FragmentTextOffset, 8);
    EXPECT_EQ(Break.FragmentTextLength, 3);
    tokens = Layout({ Run("aaa bbb ccc") }, 20, mtaLeft, {}, 0, 0, true, Break.ParagraphIndex, Break.FragmentIndex,
        Break.FragmentTextOffset);
    EXPECT_EQ(Describe(tokens), "[ccc 0,0,15,11 @8+3]");
    EXPECT_FALSE(Truncated);
    // A first line that does not fit: nothing, truncated, break at the first line.
    tokens = Layout({ Run("aaa") }, 100, mtaLeft, {}, 0, 5);
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(Truncated);
    EXPECT_EQ(Break.FragmentTextOffset, 0);
}

TEST_F(LineLayout, ImagesAndFormControls)
{
    THtmlLayoutRun image;
    image.Kind = mlrImage;
    image.MutableObject().ImageUrl = "cid:logo";
    image.MutableObject().ImageWidth = 40;
    image.MutableObject().ImageHeight = 20;
    image.SourceNodeId = 9;
    THtmlLayoutRun control;
    control.Kind = mlrFormControl;
    control.FormControlKind = hfckButton;
    control.MutableObject().FormControlWidth = 30;
    control.MutableObject().FormControlHeight = 16;
    control.SourceNodeId = 10;
    THtmlCachedTextLayoutMetrics metrics;
    float height = 0;
    bool truncated = false;
    THtmlTextLayoutBreakToken breakToken;
    const std::vector<THtmlTextLayoutToken> tokens = LayoutTextParagraphsEx(&metrics,
        BuildParagraphsFromRuns({ Run("ab"), image, control }), { 0, 0, 200, 500 }, 10, "Arial", 0xFF000000, mtaLeft,
        0, {}, height, truncated, breakToken, 0, 0, false, 0, 0, 0);
    ASSERT_EQ(tokens.size(), 3u);
    // All on one baseline: the image (20 high, baseline at its bottom) sets the ascent.
    EXPECT_EQ(tokens[1].Kind, mlrImage);
    EXPECT_EQ(tokens[1].Rect, (TRectF { 10, 0, 50, 20 }));
    EXPECT_EQ(tokens[1].SourceTextLength, 1);
    EXPECT_FLOAT_EQ(tokens[0].Rect.Top, 20 - 8);
    EXPECT_EQ(tokens[2].Kind, mlrFormControl);
    EXPECT_FLOAT_EQ(tokens[2].Rect.Left, 50);
    EXPECT_FLOAT_EQ(tokens[2].Rect.Width(), 30);
}

namespace {

// Mixed content for the memo checks: repeated words in several styles, bidi, emoji,
// CJK, Arabic, combining marks, no-break spaces, a hyphen break and a family list.
std::vector<THtmlLayoutRun> MixedRuns(const std::string& family)
{
    using HtmlViewerTests::U8;
    const auto run = [&](std::string text, bool bold, float spacing, uint64_t node) {
        THtmlLayoutRun r;
        r.Text = std::move(text);
        r.SourceNodeId = node;
        r.FontSize = 10;
        r.FontFamily = family;
        r.FontColor = 0xFF000000;
        r.Bold = bold;
        r.LetterSpacing = spacing;
        return r;
    };
    std::vector<THtmlLayoutRun> runs = { run("the sale the sale e-mail the ", false, 0, 1), run("sale the", true, 0, 2),
        run(" abc " + U8({ 0x05E9, 0x05DC, 0x05D5, 0x05DD }) + " 123 abc ", false, 0, 3),
        run("hi " + U8({ 0x1F44D, 0x1F3FD }) + " ok " + U8({ 0x4E2D, 0x6587 }) + " the", false, 1.5f, 4),
        run(" " + U8({ 0x0645, 0x0631, 0x062D, 0x0628, 0x0627 }) + " cafe" + U8({ 0x0301 }) + U8({ 0x00A0 })
                + "the sale",
            false, 0, 5) };
    runs[4].LineHeight = 18;
    // A word that wraps only by being cut (its cuts depend on the width) and embedded
    // right-to-left text: a fragment laid out again may be cut otherwise than before.
    runs.push_back(run(" supercalifragilisticexpialidocious x", false, 0, 6));
    runs.back().OverflowWrapKind = mowBreakWord;
    runs.push_back(run(" a" + U8({ 0x202B }) + "b 12 c" + U8({ 0x202C }) + " d", false, 0, 7));
    return runs;
}

std::string LayoutDigestOf(IHtmlTextLayoutMetrics* metrics, const std::vector<THtmlLayoutRun>& runs, float width)
{
    float height = 0;
    bool truncated = false;
    THtmlTextLayoutBreakToken breakToken;
    return HtmlViewerTests::LayoutTokensDigest(LayoutTextParagraphsEx(metrics, BuildParagraphsFromRuns(runs),
        { 0, 0, width, 1000 }, 10, "Arial", 0xFF000000, mtaJustify, 0, {}, height, truncated, breakToken, 0, 0,
        false, 0, 0, 0));
}

}

// The host's memo of token facts gives what computing them afresh gives, on a first
// layout and on later ones at other widths.
TEST_F(LineLayout, TheHostMemoGivesTheFreshResult)
{
    TFakeTextBackendOptions options;
    options.BoldExtraPerEm = 0.1f; // bold and regular words differ in width
    SetTextBackend(CreateFakeTextBackend(options));
    for (const std::string family : { "Arial", "'Nowhere Sans', serif", "Calibri" }) {
        THtmlCachedTextLayoutMetrics metrics;
        for (float width : { 400.0f, 60.0f, 400.0f, 33.0f }) {
            const std::vector<THtmlLayoutRun> runs = MixedRuns(family);
            const std::string fresh = LayoutDigestOf(nullptr, runs, width);
            EXPECT_EQ(LayoutDigestOf(&metrics, runs, width), fresh) << family << " at " << width;
            THtmlCachedTextLayoutMetrics other;
            EXPECT_EQ(LayoutDigestOf(&other, runs, width), fresh) << family << " at " << width;
        }
    }
}

// A fragment laid out again takes its tokens from the record of the last cut where it
// reaches a recorded start; the record must give what cutting gives, also where the
// tokens fall otherwise at the new width (a cut word's tail, a direction change inside
// a word), where white space collapses over several bytes, is kept as it is, or the
// fragment does not wrap, and where the same text comes in other settings.
TEST_F(LineLayout, TheHostMemoReplaysARecordedCutOnlyWhereItHolds)
{
    using HtmlViewerTests::U8;
    const std::string hebrew = U8({ 0x05E9, 0x05DC, 0x05D5, 0x05DD });
    const std::string words = "alpha  \t beta\u00A0gamma abc" + hebrew + "def  delta-epsilon zeta ";
    const auto styled = [&](int shape) {
        THtmlLayoutRun run = Run(words, 1);
        if (shape == 1)
            run.PreserveWhitespace = true;
        if (shape == 2)
            run.NoWrapText = true;
        if (shape == 3)
            run.WordBreakKind = mwbBreakAll;
        if (shape == 4)
            run.OverflowWrapKind = mowBreakWord;
        return run;
    };
    for (int shape = 0; shape < 5; ++shape) {
        THtmlCachedTextLayoutMetrics metrics;
        for (float width : { 400.0f, 23.0f, 400.0f, 41.0f, 12.0f, 400.0f }) {
            // The same text twice in the paragraph, the second time after a bidi
            // embedding, and once more in every other shape, into the same memo.
            std::vector<THtmlLayoutRun> runs = { styled(shape), Run(" " + U8({ 0x202B }) + "x", 2), styled(shape) };
            for (int other = 0; other < 5; ++other)
                if (other != shape)
                    runs.push_back(styled(other));
            const std::string fresh = LayoutDigestOf(nullptr, runs, width);
            EXPECT_EQ(LayoutDigestOf(&metrics, runs, width), fresh) << "shape " << shape << " at " << width;
        }
    }
}

// A layout cut off by a maximum height and resumed gives, with the host's memo, what it
// gives afresh (the resumed fragment starts inside its text).
TEST_F(LineLayout, TheHostMemoGivesTheFreshResultOnResume)
{
    THtmlCachedTextLayoutMetrics metrics;
    const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns(MixedRuns("Arial"));
    const auto layout = [&](IHtmlTextLayoutMetrics* host, float maxHeight, bool resume,
                            const THtmlTextLayoutBreakToken& from, THtmlTextLayoutBreakToken& out) {
        float height = 0;
        bool truncated = false;
        return HtmlViewerTests::LayoutTokensDigest(LayoutTextParagraphsEx(host, paragraphs, { 0, 0, 70, 1000 }, 10,
            "Arial", 0xFF000000, mtaLeft, 0, {}, height, truncated, out, 0, maxHeight, resume, from.ParagraphIndex,
            from.FragmentIndex, from.FragmentTextOffset));
    };
    THtmlTextLayoutBreakToken none, cut, cutFresh, ignored;
    EXPECT_EQ(layout(&metrics, 0, false, none, ignored), layout(nullptr, 0, false, none, ignored));
    EXPECT_EQ(layout(&metrics, 40, false, none, cut), layout(nullptr, 40, false, none, cutFresh));
    ASSERT_EQ(cut, cutFresh);
    ASSERT_GT(cut.FragmentTextOffset + cut.FragmentIndex + cut.ParagraphIndex, 0);
    EXPECT_EQ(layout(&metrics, 0, true, cut, ignored), layout(nullptr, 0, true, cut, ignored));
    EXPECT_EQ(layout(&metrics, 0, false, none, ignored), layout(nullptr, 0, false, none, ignored));
}

// More distinct words than the memo keeps: it forgets them in the middle of a fragment
// and of a layout, and the result stays the fresh one.
TEST_F(LineLayout, TheHostMemoForgetsInTheMiddleOfALayout)
{
    std::vector<THtmlLayoutRun> runs;
    for (int r = 0; r < 12; ++r) {
        std::string words;
        for (int i = 0; i < 60; ++i)
            words += "w" + std::to_string(r * 60 + i) + (i % 7 == 0 ? "-x " : " ");
        runs.push_back(Run(words, static_cast<uint64_t>(r + 1)));
    }
    runs.push_back(Run("the sale the sale", 99));
    THtmlCachedTextLayoutMetrics metrics(300);
    const std::string fresh = LayoutDigestOf(nullptr, runs, 300);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(LayoutDigestOf(&metrics, runs, 300), fresh) << round;
}

// A memo filled under one font state is not used under another: another back end, the
// installed-family answers forgotten, a web-font scope active or ended.
TEST_F(LineLayout, TheHostMemoFollowsTheFontState)
{
    THtmlCachedTextLayoutMetrics metrics;
    const std::vector<THtmlLayoutRun> runs = MixedRuns("Roboto, Arial");
    const std::string before = LayoutDigestOf(&metrics, runs, 200);

    TFakeTextBackendOptions wide;
    wide.AdvancePerEm = 0.75f;
    wide.InstalledFamilies = { "Arial", "Segoe UI" };
    SetTextBackend(CreateFakeTextBackend(wide));
    const std::string widened = LayoutDigestOf(nullptr, runs, 200);
    EXPECT_NE(widened, before);
    EXPECT_EQ(LayoutDigestOf(&metrics, runs, 200), widened);

    std::ifstream file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    ASSERT_FALSE(bytes.str().empty());
    std::string scoped;
    {
        THtmlWebFontScope scope;
        THtmlWebFontScopeActivation active(&scope);
        EXPECT_EQ(LayoutDigestOf(&metrics, runs, 200), widened); // nothing registered yet
        ASSERT_TRUE(scope.RegisterWebFont("Roboto", bytes.str()));
        scoped = LayoutDigestOf(nullptr, runs, 200);
        EXPECT_NE(scoped, widened); // the web family resolves to the scope's internal name
        EXPECT_EQ(LayoutDigestOf(&metrics, runs, 200), scoped);
    }
    EXPECT_EQ(LayoutDigestOf(&metrics, runs, 200), widened);
    {
        // A new scope (perhaps at the old one's address) with the same family name.
        THtmlWebFontScope scope;
        ASSERT_TRUE(scope.RegisterWebFont("Roboto", bytes.str()));
        THtmlWebFontScopeActivation active(&scope);
        const std::string again = LayoutDigestOf(nullptr, runs, 200);
        EXPECT_NE(again, scoped); // another internal family
        EXPECT_EQ(LayoutDigestOf(&metrics, runs, 200), again);
    }
    ResetFontFamilyAnswers();
    EXPECT_EQ(LayoutDigestOf(&metrics, runs, 200), widened);
}
