// The reply self-test's measuring rules: the percentile, the opening and typing limits,
// the text comparison, the caret origin and the paragraph shape after two Enters.

#include "UI/Compose/ReplySelfTestRules.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <numeric>

namespace Velmora::UI {

namespace {

std::vector<int64_t> ReplyRuleSamples(size_t ACount, int64_t AValue)
{
    // Parentheses choose the count-and-value constructor; braces would be read as a list of two
    // elements.
    return std::vector<int64_t>(ACount, AValue);
}

// A baseline inside every typing limit, so that a test can push a single figure over its limit and
// know which check failed. It has 292 samples per list, the count the percentile and total figures
// below are worked out for.
TReplyTypingFigures ReplyRuleFastTyping()
{
    TReplyTypingFigures figures;
    figures.DispatchMs = ReplyRuleSamples(292, 5);
    figures.EventMs = ReplyRuleSamples(292, 6);
    figures.PresentationMs = ReplyRuleSamples(292, 8);
    // The total is a field of its own and does not follow later changes to DispatchMs; a test that
    // alters samples leaves it at 1460.
    figures.DispatchTotalMs = 292 * 5;
    figures.LivePaintMaxUs = 4000;
    return figures;
}

}

TEST(SelfTestReplyRules, PercentileTakesTheNearestRank)
{
    // An empty list has no rank to take, and the answer is 0. One sample is its own percentile,
    // and three give ceil(2.85) - 1 = 2, the largest, although the input is unsorted.
    EXPECT_EQ(NearestRankPercentile95({}), 0);
    EXPECT_EQ(NearestRankPercentile95({ 7 }), 7);
    EXPECT_EQ(NearestRankPercentile95({ 3, 1, 2 }), 3);
    // 292 samples: index ceil(277.4) - 1 = 277, the 278th smallest.
    std::vector<int64_t> ranks(292);
    std::iota(ranks.begin(), ranks.end(), 1);
    // Descending input shows that the function orders the samples itself: index 277 of the list as
    // passed would hold 15.
    std::reverse(ranks.begin(), ranks.end());
    EXPECT_EQ(NearestRankPercentile95(ranks), 278);
    // 20 samples: ceil(19) - 1 = 18, the 19th smallest (no rounding up past an exact rank).
    std::vector<int64_t> twenty(20);
    std::iota(twenty.begin(), twenty.end(), 1);
    EXPECT_EQ(NearestRankPercentile95(twenty), 19);
}

TEST(SelfTestReplyRules, OneDispatchOutlierPassesThePercentileButFifteenDoNot)
{
    struct TCase {
        int Outliers;
        bool Passes;
    };
    // The percentile is the 278th smallest of 292, which leaves 14 samples above it. With 14
    // outliers 278 samples of 5 ms remain and the percentile is 5; with 15 only 277 remain and it
    // becomes 40, over the 32 ms limit.
    for (const TCase& item : { TCase { 0, true }, TCase { 1, true }, TCase { 14, true }, TCase { 15, false } }) {
        TReplyTypingFigures figures = ReplyRuleFastTyping();
        // A step of 7 gives each outlier its own index, at most 14 * 7 = 98.
        for (int i = 0; i < item.Outliers; ++i)
            figures.DispatchMs[static_cast<size_t>(i * 7)] = 40;
        std::string details;
        EXPECT_EQ(AreReplyTypingLimitsMet(figures, details), item.Passes) << item.Outliers;
        if (!item.Passes) {
            // The 40 ms maximum is within its own limit of 60, and the total still reads 1460 from
            // its field, so the percentile alone fails here.
            EXPECT_EQ(details.rfind("INPUT_DISPATCH=1460ms INPUT_DISPATCH_P95=40ms INPUT_DISPATCH_MAX=40ms ", 0), 0u) << details;
            EXPECT_NE(details.find("LIMIT=16ms_DISPATCH_AVG/32ms_DISPATCH_P95/"), std::string::npos);
        }
    }
}

TEST(SelfTestReplyRules, EachTypingLimitIsChecked)
{
    struct TCase {
        const char* Name;
        void (*Break)(TReplyTypingFigures&);
    };
    // Each row breaks one limit by the smallest step. The total of 4673 is one above 292 * 16 =
    // 4672, the 16 ms average. The first presentation sample has a tighter limit than the later
    // ones: 76 fails at index 0, while up to 150 passes elsewhere.
    const TCase cases[] = {
        { "total", [](TReplyTypingFigures& AFigures) { AFigures.DispatchTotalMs = 4673; } },
        { "dispatch max", [](TReplyTypingFigures& AFigures) { AFigures.DispatchMs[100] = 61; } },
        { "live paint", [](TReplyTypingFigures& AFigures) { AFigures.LivePaintMaxUs = 75001; } },
        { "first paint", [](TReplyTypingFigures& AFigures) { AFigures.PresentationMs[0] = 76; } },
        { "presented max", [](TReplyTypingFigures& AFigures) { AFigures.PresentationMs[200] = 151; } },
        { "presented p95", [](TReplyTypingFigures& AFigures) {
             // Fifteen samples are needed to move the 95th percentile. Starting at 1 spares index
             // 0, where 101 would already break the first paint limit, and 101 stays below the
             // maximum of 150.
             for (size_t i = 1; i < 16; ++i)
                 AFigures.PresentationMs[i * 10] = 101;
         } },
    };
    std::string details;
    TReplyTypingFigures limits = ReplyRuleFastTyping();
    // All of these figures sit exactly on their limits at once, which shows that the limits are
    // inclusive.
    limits.DispatchTotalMs = 4672;
    limits.DispatchMs[5] = 60;
    limits.LivePaintMaxUs = 75000;
    limits.PresentationMs[0] = 75;
    limits.PresentationMs[9] = 150;
    EXPECT_TRUE(AreReplyTypingLimitsMet(limits, details)) << details;
    for (const TCase& item : cases) {
        TReplyTypingFigures figures = ReplyRuleFastTyping();
        item.Break(figures);
        // Cleared so that text from an earlier run cannot satisfy the prefix check.
        details.clear();
        EXPECT_FALSE(AreReplyTypingLimitsMet(figures, details)) << item.Name;
        EXPECT_EQ(details.rfind("INPUT_DISPATCH=", 0), 0u) << item.Name;
    }
}

TEST(SelfTestReplyRules, LoadLimitIsInclusive)
{
    TReplyLoadTimings timings;
    timings.Begin = 700;
    timings.Show = 1200;
    timings.Trace = "kernel";
    std::string details;
    EXPECT_TRUE(IsReplyLoadWithinLimit(2750, ReplyLoadLimitMs, timings, details));
    // A load within the limit leaves the details untouched.
    EXPECT_TRUE(details.empty());
    EXPECT_FALSE(IsReplyLoadWithinLimit(2751, ReplyLoadLimitMs, timings, details));
    // EVENTS is what remains of the load after the two timed parts: 2751 - 700 - 1200 = 851.
    EXPECT_EQ(details.rfind("LOAD=2751ms>2750ms BEGIN=700ms SHOW=1200ms EVENTS=851ms SIZING=", 0), 0u) << details;
    EXPECT_EQ(details.substr(details.size() - 12), "TRACE=kernel");
}

TEST(SelfTestReplyRules, DifferencePositionAndCount)
{
    struct TCase {
        std::u16string_view Expected;
        std::u16string_view Actual;
        int First;
        int Count;
    };
    // Positions count from 1, and 0 means equal. The texts are compared place by place without
    // realigning, and surplus length counts as differences: "abc" against "aXcdef" differs at
    // place 2 and has three units more, so 4.
    const TCase cases[] = {
        { u"", u"", 0, 0 },
        { u"abc", u"abc", 0, 0 },
        { u"abc", u"abcde", 4, 2 },
        { u"abcde", u"abc", 4, 2 },
        { u"abcde", u"abXde", 3, 1 },
        { u"abcde", u"Xbcdf", 1, 2 },
        { u"abc", u"aXcdef", 2, 4 },
        { u"", u"x", 1, 1 },
    };
    for (const TCase& item : cases) {
        EXPECT_EQ(FirstDifferenceIndex(item.Expected, item.Actual), item.First);
        EXPECT_EQ(DifferenceCount(item.Expected, item.Actual), item.Count);
    }
}

TEST(SelfTestReplyRules, CaretOriginAllowsHalfAPixelOfScrolling)
{
    using HtmlViewer::THtmlTextSourceRange;
    struct TCase {
        bool HasSelection;
        THtmlTextSourceRange Selection;
        double X;
        double Y;
        bool AtOrigin;
    };
    // The caret counts as at the origin only with a selection that is collapsed at offset 0 of the
    // expected node, here 5, and with both scroll offsets within 0.5 in either direction, the
    // bound included.
    const TCase cases[] = {
        { true, { 5, 0, 5, 0 }, 0.0, 0.0, true },
        { true, { 5, 0, 5, 0 }, 0.5, -0.5, true },
        { true, { 5, 0, 5, 0 }, 0.0, 0.51, false },
        { true, { 5, 0, 5, 0 }, -0.6, 0.0, false },
        { false, { 5, 0, 5, 0 }, 0.0, 0.0, false },
        { true, { 5, 1, 5, 1 }, 0.0, 0.0, false },
        { true, { 5, 0, 5, 3 }, 0.0, 0.0, false },
        { true, { 6, 0, 6, 0 }, 0.0, 0.0, false },
    };
    for (const TCase& item : cases)
        EXPECT_EQ(IsCaretAtDocumentOrigin(item.HasSelection, item.Selection, 5, item.X, item.Y), item.AtOrigin)
            << item.Selection.StartTextOffset << " " << item.X << " " << item.Y;
}

TEST(SelfTestReplyRules, RepeatedEnterStructure)
{
    struct TCase {
        const char* Html;
        bool Valid;
    };
    // The text nodes R, N1 and N3 are the first three editable text nodes of each document.
    const TCase cases[] = {
        { "<div><p>R</p><p>N</p><p></p><p>T</p><p>quote</p></div>", true },
        { "<div><p>R</p><p>x</p><p>N</p><p></p><p>T</p></div>", false },
        { "<div><p>R</p><p>N</p><p>T</p><p>tail</p></div>", false },
        { "<div><p>R</p><div>N</div><p></p><p>T</p></div>", false },
        { "<div><p>R</p><p>N</p><div></div><p>T</p></div>", false },
        { "<div><p>R</p><p>N</p><p></p></div><div><p>T</p></div>", false },
        { "<ul><li>R</li><li>N</li><li></li><li>T</li></ul>", true },
    };
    for (const TCase& item : cases) {
        std::unique_ptr<HtmlViewer::THtmlDomDocument> document = HtmlViewer::THtmlDomDocument::Parse(item.Html);
        const std::vector<HtmlViewer::THtmlNode*> nodes = document->EditableTextNodes();
        // The nodes are indexed up to 2 below, so a shorter list must end the test here.
        ASSERT_GE(nodes.size(), 3u) << item.Html;
        EXPECT_EQ(IsRepeatedEnterStructureValid(nodes[0], nodes[1], nodes[2]), item.Valid) << item.Html;
    }
    std::unique_ptr<HtmlViewer::THtmlDomDocument> document = HtmlViewer::THtmlDomDocument::Parse("<p>R</p><p>N</p><p></p><p>T</p>");
    const std::vector<HtmlViewer::THtmlNode*> nodes = document->EditableTextNodes();
    ASSERT_GE(nodes.size(), 3u);
    // The arguments must be distinct nodes, and a null node is answered with false.
    EXPECT_FALSE(IsRepeatedEnterStructureValid(nodes[0], nodes[0], nodes[2]));
    EXPECT_FALSE(IsRepeatedEnterStructureValid(nodes[0], nodes[1], nodes[1]));
    EXPECT_FALSE(IsRepeatedEnterStructureValid(nullptr, nodes[1], nodes[2]));
}

}
