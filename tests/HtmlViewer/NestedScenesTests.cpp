// Nested HTML scenes: built once per HTML and width, the depth limit's fallback, the
// recursion guard, the cost formula, eviction of the least recently used entry, the
// clearing of all scene caches, and the top-level containers' scenes built ahead.

#include <gtest/gtest.h>

#include "HtmlViewer/Text/LineLayout.h"
#include "HtmlViewer/Text/RegEx.h"
#include "HtmlViewer/Text/Paragraphs.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Viewport/BlockFlow.h"
#include "HtmlViewer/Viewport/IntrinsicWidths.h"
#include "HtmlViewer/Viewport/SceneBuilder.h"
#include "HtmlViewer/Viewport/SceneItemsDump.h"
#include "HtmlViewer/Viewport/NestedScenePrebuild.h"
#include "HtmlViewer/Viewport/NestedScenes.h"
#include "HtmlViewer/Viewport/SceneBuildContext.h"
#include "HtmlViewer/Viewport/SceneCache.h"
#include "HtmlViewer/Viewport/SceneServices.h"
#include "LayoutDigest.h"
#include "TextTestSupport.h"

using namespace HtmlViewer;

namespace {

class NestedScenesTest : public HtmlViewerTests::FakeTextBackendTest {
protected:
    void SetUp() override
    {
        FakeTextBackendTest::SetUp();
        ClearSceneCaches();
    }
    void TearDown() override
    {
        ClearSceneCaches();
        FakeTextBackendTest::TearDown();
    }
};

TEST_F(NestedScenesTest, BuiltOncePerHtmlAndWidth)
{
    const std::string html = "<p style=\"margin:6px 0 9px\">nested text</p>";
    const THtmlSharedSceneEntry first = BuildNestedHtmlScene(html, 300, nullptr);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->Items.size(), 1u);
    EXPECT_TRUE(first->HasLeadingCollapsibleMargin);
    EXPECT_FLOAT_EQ(first->LeadingCollapsibleMargin, 6);
    EXPECT_FLOAT_EQ(first->TrailingCollapsibleMargin, 9);
    EXPECT_EQ(BuildNestedHtmlScene(html, 300, nullptr), first); // the cached entry itself
    EXPECT_NE(BuildNestedHtmlScene(html, 200, nullptr), first);
    EXPECT_EQ(NestedSceneCacheCount(), 2u);
    ClearSceneCaches();
    EXPECT_EQ(NestedSceneCacheCount(), 0u);
    EXPECT_EQ(NestedSceneCacheTotalCost(), 0);
    EXPECT_NE(BuildNestedHtmlScene(html, 300, nullptr), first);
}

TEST_F(NestedScenesTest, DepthAbove40LaysOutTheFallbackDocument)
{
    TSceneBuildContextScope scope;
    scope.Context().NestedBuildDepth = 40;
    const THtmlSharedSceneEntry entry = BuildNestedHtmlScene("<table><tr><td>deep <b>cell</b></td></tr></table>", 300, nullptr);
    ASSERT_TRUE(entry);
    ASSERT_FALSE(entry->Items.empty());
    EXPECT_NE(entry->Items[0].Kind, mpiTableRow); // the plain text of the fallback
    EXPECT_EQ(CurrentSceneBuildContext().NestedBuildDepth, 40);
}

// Tables nested past a number of levels become the text the fallback document shows for
// them, in one pass over the tags; shallower markup is left as it is.
TEST(NestedTableCut, TablesPastTheLevelsBecomeTheirText)
{
    struct TCase {
        const char* Name;
        const char* Html;
        int Levels;
        const char* Expected; // nullptr: no cut
    };
    const TCase cases[] = {
        { "shallow", "<table><tr><td>a<table><tr><td>b</td></tr></table></td></tr></table>", 2, nullptr },
        { "siblings at the limit", "<table><tr><td>a</td></tr></table><table><tr><td>b</td></tr></table>", 1, nullptr },
        { "one level too deep", "<table><tr><td>a<TABLE class=x><tr><td>b</td></tr></TABLE>c</td></tr></table>", 1,
            "<table><tr><td>a<div style=\"white-space:pre-line\">b</div>c</td></tr></table>" },
        { "rows keep their lines", "<table><tr><td><table><tr><td>b</td></tr><tr><td>c &amp; d</td></tr></table></td></tr></table>",
            1, "<table><tr><td><div style=\"white-space:pre-line\">b \n c &amp; d</div></td></tr></table>" },
        { "deeper ones go with it", "<table><tr><td><table><tr><td>b<table><tr><td>c</td></tr></table></td></tr></table>"
            "</td></tr></table><p>after</p>", 1,
            "<table><tr><td><div style=\"white-space:pre-line\">b c</div></td></tr></table><p>after</p>" },
        { "left open", "<table><tr><td>a<table><tr><td>b", 1,
            "<table><tr><td>a<div style=\"white-space:pre-line\">b</div>" },
        { "names that only start alike", "<table><tr><td><tables><tablet>x</tablet></tables></td></tr></table>", 0,
            "<div style=\"white-space:pre-line\">x</div>" },
    };
    for (const TCase& test : cases) {
        std::string cut;
        const bool changed = CutTablesNestedDeeperThan(test.Html, test.Levels, cut);
        EXPECT_EQ(changed, test.Expected != nullptr) << test.Name;
        EXPECT_EQ(cut, test.Expected ? test.Expected : "") << test.Name;
    }
}

TEST_F(NestedScenesTest, RecursionIntoTheSameHtmlGivesAnEmptyScene)
{
    const std::string html = "<p>again</p>";
    EnterNestedBuild(NestedHtmlGuardKey(html));
    const THtmlSharedSceneEntry entry = BuildNestedHtmlScene(html, 300, nullptr);
    LeaveNestedBuild(NestedHtmlGuardKey(html));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->Items.empty());
    EXPECT_FALSE(IsNestedBuildActive(NestedHtmlGuardKey(html)));
}

// The scan for image elements answers as the pattern it stands for: the tag names in any
// case, a word character after the name ruling it out, the end of the text after it, a
// long s (U+017F) that the pattern's caseless matching takes for the s of "svg", and
// malformed UTF-8 around the tag.
TEST(SceneCacheKeys, ImageElementScanAgreesWithThePattern)
{
    const char* const cases[] = { "", "plain text", "<img src=a>", "<IMG>", "<iMg", "<imgx>", "<img_x>", "<img-x>",
        "<img1>", "< img>", "<picture><source></picture>", "<SVG/>", "<video", "<canvas id=c>", "<object>", "<embed>",
        "<objects>", "<p>embed img svg</p>", "<<img>", "<\xC5\xBFvg>", "<\xC5\xBFvgx>", "<s\xC5\xBFg>", "\xFF<img\xFE",
        "<img\xC3\xA9>", "text <br><span>x</span><iframe>", "<a href=\"x\">img</a>" };
    for (const char* html : cases)
        EXPECT_EQ(HtmlHasImageElements(html),
            CachedRegExIsMatch(html, R"re((?is)<(?:img|picture|svg|video|canvas|object|embed)\b)re"))
            << html;
}

TEST_F(NestedScenesTest, CostAndEviction)
{
    THtmlSceneCacheEntry entry;
    entry.Items.resize(200);
    entry.ItemVisualBounds.resize(200);
    // 200 x 512 + 1000 x 2 + 200 x 16 = 102400 + 2000 + 3200
    EXPECT_EQ(NestedSceneCost(entry, 1000), 107600);
    EXPECT_EQ(NestedSceneCost(THtmlSceneCacheEntry {}, 0), 1);

    const THtmlSharedSceneEntry oldest = BuildNestedHtmlScene("<p>n0</p>", 100, nullptr);
    for (size_t i = 1; i < MaxNestedSceneEntries; ++i)
        BuildNestedHtmlScene("<p>n" + std::to_string(i) + "</p>", 100, nullptr);
    EXPECT_EQ(NestedSceneCacheCount(), MaxNestedSceneEntries);
    EXPECT_EQ(BuildNestedHtmlScene("<p>n0</p>", 100, nullptr), oldest); // now the most recent
    BuildNestedHtmlScene("<p>n-extra</p>", 100, nullptr);
    EXPECT_EQ(NestedSceneCacheCount(), MaxNestedSceneEntries);
    EXPECT_EQ(BuildNestedHtmlScene("<p>n0</p>", 100, nullptr), oldest);
}

TEST_F(NestedScenesTest, EmbeddedStylesLeaveTheFragment)
{
    EXPECT_EQ(StripEmbeddedStyleElements("<style data-htmlviewer-embedded-styles=\"1\">p{}</style><p>x</p>"), "<p>x</p>");
    EXPECT_EQ(StripEmbeddedStyleElements("<style>p{}</style>"), "<style>p{}</style>");
}

}

#include "HtmlViewer/Viewport/InheritedStyle.h"

namespace {

TEST(InheritedStyle, WrapperTexts)
{
    THtmlInheritedTextStyle style;
    style.FontFamily = "\"Open Sans\", Arial";
    style.FontSize = 13;
    style.FontColor = 0x80FF0000;
    style.LetterSpacing = -0.5f;
    style.Underline = true;
    style.StrikeThrough = true;
    style.PreserveWhitespace = true;
    const std::string wrapped = WrapHtmlWithInheritedStyle("  <p>x</p> ", style);
    EXPECT_EQ(wrapped.rfind("<div data-htmlviewer-inherit=\"1\" style=\"display:block;margin:0;", 0), 0u) << wrapped;
    for (const char* part : { "font-family:'Open Sans', Arial;", "font-size:13.00px;", "color:rgba(255,0,0,0.502);",
             "line-height:normal;", "letter-spacing:-0.50px;", "text-align:left;", "white-space:normal;",
             "text-decoration:underline line-through;", "\"><p>x</p></div>" })
        EXPECT_NE(wrapped.find(part), std::string::npos) << part << " in " << wrapped;
    EXPECT_EQ(WrapHtmlWithInheritedStyle(wrapped, style), wrapped);
    EXPECT_EQ(WrapHtmlWithInheritedStyle("<DIV DATA-HTMLVIEWER-INHERIT=\"1\">a</DIV>", style),
        "<DIV DATA-HTMLVIEWER-INHERIT=\"1\">a</DIV>");
    EXPECT_EQ(WrapHtmlWithInheritedStyle("   ", style), "");
    EXPECT_EQ(FormatCssColor(0xFF1A2B3C), "#1A2B3C");
    EXPECT_EQ(FormatCssNumber(13), "13.00");
    EXPECT_STREQ(WhiteSpaceCssName(true, true, false), "pre-wrap");
    EXPECT_STREQ(WhiteSpaceCssName(true, false, true), "pre");

    THtmlLayoutCell cell;
    cell.Align = mtaRight;
    const std::string table = BuildCellInheritedNestedHtml(cell, "<table><tr><td>t</td></tr></table>");
    EXPECT_NE(table.find("data-htmlviewer-box-align=\"right\""), std::string::npos);
    EXPECT_NE(table.find("text-align:left;"), std::string::npos);
    const std::string text = BuildCellInheritedNestedHtml(cell, "<p>t</p>");
    EXPECT_EQ(text.find("box-align"), std::string::npos);
    EXPECT_NE(text.find("text-align:right;"), std::string::npos);

    TAlphaColor colour = 0;
    EXPECT_TRUE(TryParseCssColorExact("#00ff00", colour));
    EXPECT_EQ(colour, 0xFF00FF00u);
    EXPECT_FALSE(TryParseCssColorExact("not a colour", colour));
}

}

#include "HtmlViewer/Viewport/SceneServices.h"

namespace {

THtmlLayoutRun TextRun(const std::string& AText, uint64_t ANode, int32_t AOffset)
{
    THtmlLayoutRun run;
    run.Text = AText;
    run.SourceNodeId = ANode;
    run.SourceTextOffset = AOffset;
    run.SourceTextLength = static_cast<int32_t>(AText.size());
    run.FontSize = 14;
    return run;
}

TEST(BlockParagraphs, MergingBreaksFontsAndColours)
{
    THtmlLayoutBlock block;
    block.Runs = { TextRun("ab", 5, 0), TextRun("cd", 5, 2) };
    auto paragraphs = BuildBlockParagraphs(block);
    ASSERT_EQ(paragraphs.size(), 1u);
    ASSERT_EQ(paragraphs[0].Fragments.size(), 1u);
    EXPECT_EQ(paragraphs[0].Fragments[0].Text, "abcd");
    EXPECT_EQ(paragraphs[0].Fragments[0].SourceTextLength, 4);

    block.Runs = { TextRun("a\r\nb", 6, 0) };
    paragraphs = BuildBlockParagraphs(block);
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(paragraphs[0].BreakKind, mpbLineBreak);
    EXPECT_EQ(paragraphs[1].BreakKind, mpbParagraph);
    EXPECT_EQ(paragraphs[1].Fragments[0].SourceTextOffset, 3);

    block.Runs = { TextRun("", 0, 0) };
    block.Runs[0].SourceTextLength = 0;
    paragraphs = BuildBlockParagraphs(block);
    EXPECT_TRUE(paragraphs.empty() || paragraphs[0].Fragments.empty());

    block.Kind = mlbHeading;
    block.Runs = { TextRun("h", 0, 0) };
    block.Runs[0].FontSize = 12;
    block.FontColor = 0xFF112233;
    EXPECT_FLOAT_EQ(BuildBlockParagraphs(block)[0].Fragments[0].FontSize, 16);
    EXPECT_EQ(BuildBlockParagraphs(block)[0].Fragments[0].FontColor, 0xFF112233u);
    block.FontColor = 0;
    EXPECT_EQ(BuildBlockParagraphs(block)[0].Fragments[0].FontColor, 0xFF000000u);
    block.Kind = mlbPreformatted;
    EXPECT_EQ(BuildBlockParagraphs(block)[0].Fragments[0].FontFamily, "Consolas");
}

// A list handed out ASize paragraphs at a time.
class TSplitParagraphChunks final : public IHtmlParagraphChunks {
public:
    TSplitParagraphChunks(const std::vector<THtmlParagraph>& AParagraphs, size_t ASize)
        : FParagraphs(AParagraphs)
        , FSize(ASize)
    {
    }
    const std::vector<THtmlParagraph>* Next(bool& AMore) override
    {
        FChunk.assign(FParagraphs.begin() + static_cast<std::ptrdiff_t>(std::min(FAt, FParagraphs.size())),
            FParagraphs.begin() + static_cast<std::ptrdiff_t>(std::min(FAt + FSize, FParagraphs.size())));
        FAt += FSize;
        AMore = FAt < FParagraphs.size();
        return FChunk.empty() ? nullptr : &FChunk;
    }
    void Restart() override { FAt = 0; }

private:
    const std::vector<THtmlParagraph>& FParagraphs;
    size_t FSize;
    size_t FAt = 0;
    std::vector<THtmlParagraph> FChunk;
};

// Paragraphs ended by a paragraph break get the gap after them unless they end the
// list: one that ends a chunk but not the list keeps it.
TEST(BlockParagraphs, ChunkEndsAreNotTheListEnd)
{
    const std::string separator = "\xE2\x80\xA9"; // U+2029
    THtmlLayoutRun run = TextRun("one" + separator + "two three" + separator + "four", 1, 0);
    run.PreserveLineBreaks = true;
    const std::vector<THtmlParagraph> whole = BuildParagraphsFromRun(run);
    ASSERT_EQ(whole.size(), 3u);
    float wholeHeight = 0;
    const auto expected = LayoutTextParagraphs(nullptr, whole, { 0, 0, 200, 1000 }, 14, "Arial", 0xFF000000, mtaLeft, 0,
        {}, wholeHeight, 0);
    for (const size_t size : { 1, 2 }) {
        TSplitParagraphChunks chunks(whole, size);
        float height = 0;
        bool cut = false;
        THtmlTextLayoutBreakToken breakToken;
        const auto tokens = LayoutTextParagraphChunksEx(nullptr, chunks, { 0, 0, 200, 1000 }, 14, "Arial", 0xFF000000,
            mtaLeft, 0, {}, height, cut, breakToken, 0, 0, false, 0, 0, 0);
        EXPECT_EQ(HtmlViewerTests::LayoutTokensDigest(tokens), HtmlViewerTests::LayoutTokensDigest(expected)) << size;
        EXPECT_FLOAT_EQ(height, wholeHeight) << size;
    }
}

// The block's paragraphs handed to the line layout a few at a time lay out as the whole
// list does: the numbering of paragraphs across chunks (tokens, break token, resume
// point), empty paragraphs and structural breaks at a chunk's end, and a height limit
// that stops inside a later chunk.
TEST(BlockParagraphs, ChunksLayOutAsTheWholeList)
{
    THtmlLayoutBlock block;
    THtmlLayoutRun br = TextRun("\r\n", 9, 0);
    br.IsStructuralBreak = true;
    br.SourceTextLength = 1;
    THtmlLayoutRun image;
    image.Kind = mlrImage;
    image.MutableObject().ImageUrl = "cid:logo";
    image.MutableObject().ImageWidth = 20;
    image.MutableObject().ImageHeight = 10;
    block.Runs = { TextRun("one two\r\nthree four five six seven", 1, 0), br, TextRun("eight", 2, 0), image, br,
        TextRun("\r\n\r\nnine ten eleven twelve\r\nthirteen", 3, 0), TextRun(" fourteen", 3, 40), br };
    const std::vector<THtmlParagraph> whole = BuildBlockParagraphs(block);
    ASSERT_EQ(whole.size(), 7u);
    struct TCase {
        float MaxHeight;
        bool Resume;
        int32_t Paragraph, Fragment, Offset;
    };
    // Without a limit, cut in the second paragraph and in the sixth (past the first
    // chunks), and resumed in the sixth.
    for (const TCase c : { TCase { 0, false, 0, 0, 0 }, TCase { 70, false, 0, 0, 0 }, TCase { 150, false, 0, 0, 0 },
             TCase { 0, true, 5, 0, 4 } }) {
        float wholeHeight = 0;
        bool wholeCut = false;
        THtmlTextLayoutBreakToken wholeBreak;
        const auto expected = LayoutTextParagraphsEx(nullptr, whole, { 0, 0, 60, 1000 }, 14, "Arial", 0xFF000000, mtaLeft,
            0, {}, wholeHeight, wholeCut, wholeBreak, 0, c.MaxHeight, c.Resume, c.Paragraph, c.Fragment, c.Offset);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(wholeCut, c.MaxHeight > 0);
        for (const size_t size : { 1, 2, 3, 7, 512 }) {
            SCOPED_TRACE("chunk " + std::to_string(size) + " limit " + std::to_string(c.MaxHeight));
            THtmlBlockParagraphChunks chunks(block, size);
            float height = 0;
            bool cut = false;
            THtmlTextLayoutBreakToken breakToken;
            const auto tokens = LayoutTextParagraphChunksEx(nullptr, chunks, { 0, 0, 60, 1000 }, 14, "Arial", 0xFF000000,
                mtaLeft, 0, {}, height, cut, breakToken, 0, c.MaxHeight, c.Resume, c.Paragraph, c.Fragment, c.Offset);
            EXPECT_EQ(HtmlViewerTests::LayoutTokensDigest(tokens), HtmlViewerTests::LayoutTokensDigest(expected));
            EXPECT_FLOAT_EQ(height, wholeHeight);
            EXPECT_EQ(cut, wholeCut);
            EXPECT_TRUE(breakToken == wholeBreak);
        }
    }
    // Every chunk but the last holds the size asked for; the chunks are the whole list.
    THtmlBlockParagraphChunks chunks(block, 3);
    std::vector<size_t> sizes;
    bool more = true;
    while (const std::vector<THtmlParagraph>* chunk = chunks.Next(more)) {
        sizes.push_back(chunk->size());
        EXPECT_EQ(more, sizes.size() < 3);
    }
    EXPECT_EQ(sizes, (std::vector<size_t> { 3, 3, 1 }));
    // The count made without the paragraphs is theirs; with a limit it stops at or just
    // past the limit.
    size_t estimated = 0;
    for (const THtmlParagraph& paragraph : whole)
        estimated += EstimatedLayoutTokens(paragraph);
    size_t counted = 0;
    EXPECT_TRUE(chunks.CountTokens(SIZE_MAX, counted));
    EXPECT_EQ(counted, estimated);
    EXPECT_TRUE(chunks.CountTokens(3, counted));
    EXPECT_GE(counted, 3u);
    EXPECT_LT(counted, estimated);
}

TEST(BlockParagraphs, NestedHtmlTests)
{
    EXPECT_FALSE(NestedHtmlHasMeaningfulContent("<style>p{}</style><!-- note -->"));
    EXPECT_FALSE(NestedHtmlHasMeaningfulContent("<p>&nbsp;\xC2\xA0</p>"));
    EXPECT_TRUE(NestedHtmlHasMeaningfulContent("<img src=x>"));
    EXPECT_FALSE(NestedHtmlHasExplicitHeight("<p style='line-height:20px;height:0'>"));
    EXPECT_TRUE(NestedHtmlHasExplicitHeight("<td height=\"1\">"));
    std::string table = "<table>";
    for (int i = 0; i < 30; ++i)
        table += "<tr><td>c</td></tr>";
    table += "</table>";
    // max(22 x 2, 48) = 48, raised to 26 x 24 rows = 624, within max(96, 4 x 500).
    EXPECT_FLOAT_EQ(EstimateNestedHtmlHeight(table, 500), 624);
}

// Inside one document layout the line layout analyses each word once: the same text
// laid out again (as at the next nesting level of a table mail) computes no shaping
// signature, and every layout gives the tokens a layout outside any document gives.
TEST_F(NestedScenesTest, WordsAreAnalysedOncePerLayout)
{
    THtmlLayoutRun run;
    run.Kind = mlrText;
    run.Text = "Summer sale starts today with free shipping on orders over $49, while stock lasts";
    run.SourceNodeId = 1;
    const std::vector<THtmlParagraph> paragraphs = BuildParagraphsFromRuns({ run });
    std::vector<THtmlTextLayoutToken> tokens;
    const auto layout = [&] {
        float height = 0;
        tokens = LayoutTextParagraphs(GetViewerTextLayoutMetrics(), paragraphs, { 0, 0, 120, 1000 }, 14, "Arial",
            0xFF000000, mtaLeft, 0, {}, height, 0);
    };
    layout();
    ASSERT_GT(tokens.size(), 10u);
    const std::string outside = HtmlViewerTests::LayoutTokensDigest(tokens);

    TSceneBuildContextScope scope;
    scope.Context().TextWidths = CreateTextWidthMemo();
    uint64_t before = Md5DigestsOnThisThread();
    layout();
    EXPECT_GT(Md5DigestsOnThisThread(), before);
    EXPECT_EQ(HtmlViewerTests::LayoutTokensDigest(tokens), outside);
    for (int level = 0; level < 3; ++level) {
        before = Md5DigestsOnThisThread();
        layout();
        EXPECT_EQ(Md5DigestsOnThisThread(), before) << level;
        EXPECT_EQ(HtmlViewerTests::LayoutTokensDigest(tokens), outside) << level;
    }
}

// Inside one document layout a text is measured once per font; the layout's memo holds
// what a later measure of the same text at the same font returns.
TEST_F(NestedScenesTest, TextWidthsAreMeasuredOncePerLayout)
{
    const float outside = MeasureViewerTextWidth("Read more", 14, 0, "", 0);
    EXPECT_EQ(TextWidthMemoSize(), 0u);
    TSceneBuildContextScope scope;
    scope.Context().TextWidths = CreateTextWidthMemo();
    EXPECT_FLOAT_EQ(MeasureViewerTextWidth("Read more", 14, 0, "", 0), outside);
    EXPECT_FLOAT_EQ(MeasureViewerTextWidth("Read more", 14, 0, "", 0), outside);
    EXPECT_EQ(TextWidthMemoSize(), 1u);
    EXPECT_GT(MeasureViewerTextWidth("Read more", 20, 0, "", 0), outside);
    MeasureViewerTextWidth("Read more", 14, hfsBold, "", 0);
    MeasureViewerTextWidth("Read more", 14, 0, "serif", 0);
    MeasureViewerTextWidth("Read more", 14, 0, "", 1);
    MeasureViewerTextWidth("Read less", 14, 0, "", 0);
    EXPECT_EQ(TextWidthMemoSize(), 6u);
    // The widest unbreakable piece is remembered apart from the advance width.
    const float piece = MeasureViewerMinContentWidth("Read more", 14, 0, "", 0);
    EXPECT_LT(piece, outside);
    EXPECT_FLOAT_EQ(MeasureViewerMinContentWidth("Read more", 14, 0, "", 0), piece);
    EXPECT_EQ(TextWidthMemoSize(), 7u);
    // Heights are remembered per wrapping width.
    const float wide = MeasureViewerTextHeight("Read more about it", 400, 14, 0, "");
    const float narrow = MeasureViewerTextHeight("Read more about it", 30, 14, 0, "");
    EXPECT_GT(narrow, wide);
    EXPECT_FLOAT_EQ(MeasureViewerTextHeight("Read more about it", 30, 14, 0, ""), narrow);
    EXPECT_EQ(TextWidthMemoSize(), 9u);
    // Shaping signatures of runs too.
    const std::string shaping = ViewerShapingRunSignature("Read more", "", mtdLtr);
    EXPECT_EQ(ViewerShapingRunSignature("Read more", "", mtdLtr), shaping);
    EXPECT_EQ(TextWidthMemoSize(), 10u);
}

// A memo scope gives a context without a memo one for its extent and leaves a memo that
// is there in place, so that a layout inside it and the painting after that layout see
// the same memo.
TEST_F(NestedScenesTest, AMemoScopeKeepsAMemoThatIsThereAndEndsOnlyItsOwn)
{
    TSceneBuildContextScope none;
    none.Context().TextWidths = nullptr;
    {
        const TTextWidthMemoScope outer;
        ASSERT_TRUE(CurrentSceneBuildContext().TextWidths);
        const std::shared_ptr<THtmlTextWidthMemo> made = CurrentSceneBuildContext().TextWidths;
        MeasureViewerTextWidth("Read more", 14, 0, "", 0);
        EXPECT_EQ(TextWidthMemoSize(), 1u);
        {
            const TTextWidthMemoScope inner;
            EXPECT_EQ(CurrentSceneBuildContext().TextWidths, made);
            MeasureViewerTextWidth("Read less", 14, 0, "", 0);
        }
        EXPECT_EQ(CurrentSceneBuildContext().TextWidths, made);
        EXPECT_EQ(TextWidthMemoSize(), 2u);
    }
    EXPECT_FALSE(CurrentSceneBuildContext().TextWidths);
    EXPECT_EQ(TextWidthMemoSize(), 0u);
}

}

// The cell of every level of nested tables holds the HTML of all levels inside it, and
// the table solve asks for the cell's structured HTML at every measurement and width:
// each HTML is parsed for its inline text once, so the parses grow with the depth.
TEST_F(NestedScenesTest, NestedTablesParseEachCellsInlineTextOnce)
{
    const auto parses = [](int ADepth) {
        std::string html = "<html><body>";
        for (int i = 0; i < ADepth; ++i)
            html += "<table><tr><td>x";
        for (int i = 0; i < ADepth; ++i)
            html += "</td></tr></table>";
        html += "</body></html>";
        ClearSceneCaches();
        ClearLayoutCache();
        const uint64_t before = IntrinsicInlineMetricsExtractionCount();
        const auto blocks = BuildHtmlLayoutCached(html, 800);
        const THtmlLayoutKernel kernel = BuildLayoutKernel(*blocks, 800);
        std::vector<THtmlPaintItem> items;
        BuildSceneItems(*blocks, 800, true, nullptr, kernel, items);
        EXPECT_FALSE(items.empty());
        return IntrinsicInlineMetricsExtractionCount() - before;
    };
    // At most the content and the nested HTML of each level (the shallow levels hold
    // too little HTML to be asked at all); each level used to be parsed again for every
    // question and width of every level above it.
    for (const int depth : { 16, 32 })
        EXPECT_LE(parses(depth), 2u * depth) << depth << " levels";
}

// A newsletter of sections, each a container whose nested scene holds a table: while the
// exact pass walks the blocks, helper threads build those scenes ahead; every container is
// built once, by a helper or by the pass, and the items are those of a pass that built
// every scene on this thread.
TEST_F(NestedScenesTest, TopLevelContainersAreBuiltAheadWithTheSameItems)
{
    if (NestedScenePrebuildHelpers() == 0)
        GTEST_SKIP() << "one processor: nothing is built ahead";
    std::string html = "<html><body>";
    constexpr int sections = 40; // more than the helpers may go ahead of the pass
    for (int i = 0; i < sections; ++i)
        html += "<div style=\"margin:0 auto;max-width:600px;background:#f4f4f4\"><table width=\"100%\"><tr><td "
                "style=\"padding:10px 25px\"><p style=\"margin:8px 0\">Article "
            + std::to_string(i) + " with words enough to wrap in a column</p><table><tr><td>Read "
            + std::to_string(i) + "</td></tr></table></td></tr></table></div>";
    html += "</body></html>";
    const THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 600, 600, "");
    const THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 600);
    int containers = 0;
    for (const auto& block : blocks)
        containers += block.Kind == mlbContainer ? 1 : 0;
    ASSERT_EQ(containers, sections);

    // Every container's scene built here, then the pass.
    for (const auto& block : blocks) {
        THtmlLayoutBlock copy = block;
        CollapseNestedLeadingMargin(copy, 600, nullptr);
    }
    const size_t scenes = NestedSceneCacheCount();
    ASSERT_GE(scenes, static_cast<size_t>(sections));
    std::vector<THtmlPaintItem> items;
    const std::string here = DumpSceneItemsJson(items, BuildSceneItems(blocks, 600, true, nullptr, kernel, items));
    EXPECT_EQ(NestedSceneCacheCount(), scenes);

    // The pass's walk with a prebuild: each container is a helper's or the pass's.
    ClearSceneCaches();
    {
        TNestedScenePrebuild prebuild(blocks, 600, nullptr);
        for (int32_t i = 0; i < static_cast<int32_t>(blocks.size()); ++i) {
            prebuild.Reach(i);
            THtmlLayoutBlock copy = blocks[static_cast<size_t>(i)];
            CollapseNestedLeadingMargin(copy, 600, nullptr);
        }
        EXPECT_EQ(prebuild.BuiltAhead() + prebuild.KeptByPass(), sections);
        EXPECT_EQ(NestedSceneCacheCount(), scenes);
    }

    // The pass itself, with its helpers: the same items.
    ClearSceneCaches();
    const std::string ahead = DumpSceneItemsJson(items, BuildSceneItems(blocks, 600, true, nullptr, kernel, items));
    EXPECT_EQ(NestedSceneCacheCount(), scenes);
    EXPECT_EQ(ahead, here);
}
