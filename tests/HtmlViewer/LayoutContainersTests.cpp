// Newsletter containers: the basic checks (empty, unbalanced links, the comment-free
// size cap), the ordered rejections with their trace lines, forced candidates, the
// container block's table and z-index fields, the flow-text profile, and containers
// made by the document walk.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/NewsletterContainers.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;
using HtmlViewerTests::FindElementById;

namespace {

// Shared by the fixture's log sink and by Traced. It lives at namespace scope because the sink
// lambda captures nothing. Lines pile up across several Offer calls in one test, so a test that
// expects silence must clear it first.
std::vector<std::string> TraceLines;

// Runs single wrapper candidates through TryAppendContainerBlock and records what the component
// log says about them. Tests call Offer, then look at its result, at Context for the added block,
// and at the trace for the reason of a rejection.
class LayoutContainers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The vector outlives each fixture object, so lines of the previous test would otherwise
        // satisfy Traced here.
        TraceLines.clear();
        ComponentLogSink = [](const std::string&, const std::string& AText) { TraceLines.push_back(AText); };
        // Tracing depends on this predicate as well as on the sink: with the predicate unset,
        // ContainerContentLengthLimit treats the candidate as having no listener.
        ComponentLogEnabledPredicate = [] { return true; };
    }
    void TearDown() override
    {
        // Both hooks are process-wide; left in place, they would keep collecting lines from other
        // tests in the same binary.
        ComponentLogSink = nullptr;
        ComponentLogEnabledPredicate = nullptr;
    }

    // Offers the element with id "c" of the fragment, its style resolved from the top.
    bool Offer(const std::string& AHtml, bool AForced = false, std::string AContent = {})
    {
        // The tree is kept in the fixture, so the node and its ancestors stay valid until the next
        // Offer replaces them.
        Tree = ParseHtmlTreeLight(AHtml);
        const THtmlNode* node = FindElementById(Tree.get(), "c");
        EXPECT_NE(node, nullptr);
        std::vector<const THtmlNode*> chain;
        // Walks up to the root and inserts at the front, so the chain runs from the outermost
        // element down to the candidate. Each element can then be resolved against its parent's
        // style.
        for (const THtmlNode* at = node; at != nullptr; at = at->Parent)
            if (at->Kind == hnElement)
                chain.insert(chain.begin(), at);
        THtmlResolvedStyle style;
        for (const THtmlNode* at : chain)
            style = ResolveElementStyle(at, style, nullptr);
        // Empty content means "serialize the candidate's own children". A test therefore cannot
        // hand over an empty string as content; the empty check is reached with white space
        // instead.
        if (AContent.empty())
            AContent = SerializeChildrenMergingEmptyLinks(node, style, nullptr);
        // A fresh context per call, so Blocks[0] is the block of the latest offer and not of an
        // earlier one.
        Context = THtmlLayoutBuildContext();
        return TryAppendContainerBlock(Context, node, style, mlsNone, AContent, AForced ? 1 : 0);
    }

    // Matches the start of a line only, so expectations can leave out trailing details. On a miss
    // it prints all recorded lines, which shows the actual rejection reason in the test output.
    bool Traced(const std::string& AStart) const
    {
        for (const std::string& line : TraceLines)
            if (line.rfind(AStart, 0) == 0)
                return true;
        for (const std::string& line : TraceLines)
            std::printf("trace: %s\n", line.c_str());
        return false;
    }

    std::unique_ptr<THtmlNode> Tree;
    THtmlLayoutBuildContext Context;
};

// Each row adds five elements (tr, td and three spans) to its table. Tables(3, 10) gives 3 tables,
// 30 rows and 150 elements beside the table tags.
std::string Tables(int ATables, int ARowsEach)
{
    std::string html;
    for (int t = 0; t < ATables; ++t) {
        html += "<table>";
        for (int r = 0; r < ARowsEach; ++r)
            html += "<tr><td><span>a</span><span>b</span><span>c</span></td></tr>";
        html += "</table>";
    }
    return html;
}

TEST_F(LayoutContainers, BasicChecksAndTheSizeCap)
{
    std::string comments;
    // The loop stops at 534 comments of 15 characters, 8010 in all. With the 22007 characters of
    // the paragraph the content is 30017 long, yet only the 22007 count.
    while (comments.size() < 8000)
        comments += "<!-- a note -->";
    std::string body(22000, 'x');
    std::string content = "<p>" + body + "</p>" + comments;
    EXPECT_TRUE(Offer("<div id=c class=banner style=\"border:1px solid red\"></div>", true, content))
        << "comments do not count toward the cap";
    // The 7 subtracted are the paragraph's own tags, which makes the content exactly 24577
    // characters. Without comments, the raw and effective lengths in the trace are equal.
    EXPECT_FALSE(Offer("<div id=c class=banner></div>", true, "<p>" + std::string(24577 - 7, 'x') + "</p>"));
    EXPECT_TRUE(Traced("container reject oversized len=24577 effective=24577 div class=banner")) << TraceLines.back();

    // The content is given by hand so that the missing end tag reaches the check as written,
    // whatever the parser and serializer would make of it.
    EXPECT_FALSE(Offer("<div id=c class=hero><a href=x>open</div>", true, "<a href=x>open"));
    EXPECT_TRUE(Traced("container reject unbalanced-anchor-fragment div class=hero"));
    EXPECT_FALSE(Offer("<div id=c class=hero>x</div>", true, "  \n"));
    EXPECT_TRUE(Traced("container reject empty div class=hero"));

    TraceLines.clear();
    EXPECT_TRUE(Offer("<div id=c>" + Tables(12, 2) + "</div>", true)) << "forced: only the basic checks apply";
    ASSERT_EQ(Context.Blocks.size(), 1u);
    EXPECT_EQ(Context.Blocks[0].Kind, mlbContainer);
    EXPECT_TRUE(TraceLines.empty()) << "a wrapper without marker or background is not traced";
}

TEST_F(LayoutContainers, MarketingTreesPassByMarkersOrAsHeroes)
{
    // Three tables of ten rows: 150 elements, not compact.
    std::string markers = "<p class=u-row>1</p><p class=u-row>2</p>";
    EXPECT_TRUE(Offer("<div id=c class=banner>" + markers + Tables(3, 10) + "</div>"));
    TraceLines.clear();
    // Same tree as above without the two u-row classes: the marker count drops to 0 and the size
    // of the tree decides.
    EXPECT_FALSE(Offer("<div id=c class=banner><p>1</p><p>2</p>" + Tables(3, 10) + "</div>"));
    EXPECT_TRUE(Traced("container reject marketing-tree tables=3 rows=30 elems=")) << TraceLines.size();
    EXPECT_NE(TraceLines.back().find("markers=0 hero=False div class=banner"), std::string::npos) << TraceLines.back();
    EXPECT_TRUE(Offer("<div id=c class=banner style=\"background-color:#eee\"><p>1</p><p>2</p>" + Tables(3, 10) + "</div>"))
        << "a background with a table makes it a hero";
}

TEST_F(LayoutContainers, MediaGridsFlowTextAndSilentRejections)
{
    // Gives the traced numbers: 5 divs (the outer one and four columns), 2 images, 2 spans and 4 b
    // elements make 13. The candidate itself is not counted.
    std::string media = "<div><div><img src=a.png></div><div><img src=b.png></div><div><span>x</span><span>y</span>"
                        "</div><div><b>1</b><b>2</b><b>3</b><b>4</b></div></div>";
    EXPECT_FALSE(Offer("<div id=c class=banner>" + media + "</div>"));
    EXPECT_TRUE(Traced("container reject div-media elems=13 divs=5 images=2 div class=banner"));
    EXPECT_TRUE(Offer("<div id=c class=banner style=\"padding:20px\">" + media + "</div>")) << "a padded column";

    std::string paragraph = "<p>" + std::string(200, 'w') + "</p>";
    TraceLines.clear();
    EXPECT_FALSE(Offer("<div id=c class=hero>" + paragraph + "</div>"));
    EXPECT_TRUE(Traced("container reject flow-text div class=hero"));
    // The same paragraph that was rejected above passes once the wrapper has a border and padding
    // of its own.
    EXPECT_TRUE(Offer("<div id=c style=\"border:1px solid #ccc;padding:8px\">" + paragraph + "</div>"));
    ASSERT_EQ(Context.Blocks.size(), 1u);
    // NestedHtml starts with the paragraph, so it holds the wrapper's children and not the
    // wrapper's own tag.
    EXPECT_EQ(Context.Blocks[0].NestedHtml.find("<p"), 0u);

    // Twelve identified descendants, three of them styled, three tables: test 7, no line.
    std::string identified;
    for (int i = 0; i < 9; ++i)
        identified += "<span class=s" + std::to_string(i) + ">t</span>";
    identified += "<table class=a style=\"x\"><tr><td>1</td></tr></table><table class=b style=\"x\"><tr><td>2</td></tr>"
                  "</table><table class=c style=\"x\"><tr><td>3</td></tr></table>";
    TraceLines.clear();
    EXPECT_FALSE(Offer("<div id=c>" + identified + "</div>"));
    EXPECT_TRUE(TraceLines.empty());
    EXPECT_TRUE(Offer("<div id=c style=\"border:1px solid red\">" + identified + "</div>")) << "decorated";
}

TEST_F(LayoutContainers, StyledWrapperCells)
{
    // Three sibling cells with a background or padding of their own surround the candidate; the
    // candidate cell has none, only its class.
    std::string rows = "<tr><td style=\"background-color:#eee\">a</td></tr><tr><td style=\"background-color:#ddd\">b</td></tr>"
                       "<tr><td style=\"padding:4px\">c</td></tr>";
    std::string cell = "<table style=\"background-color:#fff\">" + rows + "<tr><td id=c class=hero>" + Tables(1, 1)
        + "</td></tr></table>";
    EXPECT_FALSE(Offer(cell));
    EXPECT_TRUE(Traced("container reject styled-wrapper-cell td class=hero"));
    std::string plainDiv = "<table>" + rows + "<tr><td><div id=c class=banner><p>just text here</p></div></td></tr></table>";
    EXPECT_FALSE(Offer(plainDiv));
    EXPECT_TRUE(Traced("container reject neutral-wrapper-in-cell div class=banner"));
}

TEST_F(LayoutContainers, ContainerFieldsFromTheTableAndPositionedContent)
{
    ASSERT_TRUE(Offer("<table cellpadding=0><tr><td id=c style=\"border:1px solid red\"><p>inside a cell of text</p>"
                      "</td></tr></table>",
        true));
    EXPECT_TRUE(Context.Blocks[0].TableIsPresentation);
    EXPECT_TRUE(Context.Blocks[0].Table().PreserveNestedTableMinContent);

    ASSERT_TRUE(Offer("<div id=c><div style=\"position:relative;z-index:5\">x</div></div>", true));
    EXPECT_EQ(Context.Blocks[0].EscapingPositiveZIndex, 5);
    EXPECT_TRUE(Context.Blocks[0].HasEscapingPositiveZIndex);
    // Opacity below 1 opens a stacking context in CSS, so the inner z-index of 5 stays confined to
    // it and nothing escapes the container.
    ASSERT_TRUE(Offer("<div id=c><div style=\"opacity:0.5\"><div style=\"position:relative;z-index:5\">x</div></div></div>",
        true));
    EXPECT_EQ(Context.Blocks[0].EscapingPositiveZIndex, 0);
}

TEST_F(LayoutContainers, FlowTextProfile)
{
    struct TCase {
        const char* Html;
        bool Flow;
    } cases[] = {
        { "<div id=c><p>Some words that flow along.</p></div>", true },
        { "<div id=c><p>short</p></div>", false },
        { "<div id=c><p>Some words that flow along.</p><ul><li>x</li></ul></div>", false },
        { "<div id=c><h1>Title</h1><p>one paragraph</p><p>two paragraphs</p></div>", false },
        { "<div id=c><p>Some &amp;amp; words that flow.</p><a class=buttonclass href=x>go</a></div>", false },
    };
    for (const TCase& test : cases) {
        auto tree = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(IsFlowTextContent(FindElementById(tree.get(), "c")), test.Flow) << test.Html;
    }
    // Tag names match in any case, a blank before the closing bracket is accepted, and abbr is not
    // mistaken for an anchor.
    EXPECT_TRUE(HasBalancedAnchors("<A HREF=x>a</a ><abbr>b</abbr>"));
    EXPECT_FALSE(HasBalancedAnchors("<a href=x>a<a href=y>b</a>"));
}

TEST_F(LayoutContainers, TheWalkMakesHeroWrappersContainers)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><body><div class=hero style=\"background-color:#123456;"
                                               "padding:20px\"><img src=\"https://x/h.png\" width=300><p>Big news</p></div>"
                                               "<p>after</p></body>",
        800);
    ASSERT_GE(blocks.size(), 2u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Kind, mlbContainer);
    EXPECT_NE(blocks[0].NestedHtml.find("h.png"), std::string::npos);
    // The colour is stored with full alpha in the top byte: #123456 becomes 0xFF123456.
    EXPECT_EQ(blocks[0].BackgroundColor, 0xFF123456u);
    EXPECT_TRUE(Traced("container add nestedLen=")) << "hero wrappers are traced";
    EXPECT_EQ(blocks.back().Kind, mlbParagraph);
}

// The walk serializes a wrapper's content only as far as the length check needs, but a
// traced candidate, while someone listens, is serialized in full so that the trace
// reports its whole length; without a listener the length limit applies.
TEST_F(LayoutContainers, TracedOversizedWrappersAreMeasuredInFull)
{
    std::string rows;
    // Each paragraph is 12 characters, so the source content is about 36000. The bound of 40000
    // below relies on the serialized form being longer than the source.
    for (int i = 0; i < 3000; ++i)
        rows += "<p>row " + std::to_string(i % 10) + "</p>";
    const std::string html = "<!DOCTYPE html><body><div class=banner style=\"background-color:#123456;padding:20px\">"
                             "<table><tr><td>t</td></tr></table>" + rows + "</div></body>";
    BuildHtmlLayout(html, 800);
    size_t reported = 0;
    for (const std::string& line : TraceLines)
        if (line.rfind("container reject oversized len=", 0) == 0)
            reported = std::stoul(line.substr(std::string("container reject oversized len=").size()));
    EXPECT_GT(reported, 40000u) << "the trace saw a shortened content";

    Tree = ParseHtmlTreeLight("<div id=c class=banner></div><div id=d></div>");
    EXPECT_EQ(ContainerContentLengthLimit(FindElementById(Tree.get(), "c")), SIZE_MAX);
    EXPECT_EQ(ContainerContentLengthLimit(FindElementById(Tree.get(), "d")), MaxContainerContentLength)
        << "an untraced candidate";
    // The sink is still set here; clearing the predicate alone is enough to bring the limit back.
    ComponentLogEnabledPredicate = nullptr;
    EXPECT_EQ(ContainerContentLengthLimit(FindElementById(Tree.get(), "c")), MaxContainerContentLength)
        << "nobody listens";
}

}
