// Paragraph and list commands over ranges of ordinary mail markup: source white space
// between the blocks of the usual wrappers (div, td, blockquote) belongs to no paragraph,
// and the work of a command grows with the paragraphs of its range, not their square.

#include <gtest/gtest.h>

#include "Core/ScanWork.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "TestHelpers.h"

#include <functional>

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

std::string Li(const std::string& source, const std::string& content)
{
    return "<li data-vel-editor-list-source-tag=\"" + source + "\">" + content + "</li>";
}

TRangeCommand Toggle(THtmlEditorListKind kind)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) { return d.ToggleListById(s, so, e, eo, kind); };
}

TRangeCommand Heading(THtmlEditorParagraphStyle style)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.ApplyParagraphStyleById(s, so, e, eo, style);
    };
}

}

TEST(EditingRanges, WhiteSpaceBetweenBlocksOfMailWrappers)
{
    const std::string ps = "\n<p>a</p>\n  <p>b</p>\n";
    const std::string items = "\n<ul>" + Li("p", "a") + "\n  " + Li("p", "b") + "</ul>\n";
    RunRangeCases({
        { "div: bullets", "<div>" + ps + "</div>", "a", 0, "b", 1, Toggle(helkBullet), "<div>" + items + "</div>" },
        { "blockquote: bullets", "<blockquote>" + ps + "</blockquote>", "a", 0, "b", 1, Toggle(helkBullet),
            "<blockquote>" + items + "</blockquote>" },
        { "cell: bullets", "<table><tbody><tr><td>" + ps + "</td></tr></tbody></table>", "a", 0, "b", 1,
            Toggle(helkBullet), "<table><tbody><tr><td>" + items + "</td></tr></tbody></table>" },
        { "div: headings", "<div>" + ps + "</div>", "a", 0, "b", 1, Heading(hepsHeading2),
            "<div>\n<h2>a</h2>\n  <h2>b</h2>\n</div>" },
        { "cell: headings", "<table><tbody><tr><td>" + ps + "</td></tr></tbody></table>", "a", 0, "b", 1,
            Heading(hepsHeading2), "<table><tbody><tr><td>\n<h2>a</h2>\n  <h2>b</h2>\n</td></tr></tbody></table>" },
        // Blank text among inline content is the paragraph's own.
        { "a space between inline elements", "<p><b>a</b> <i>b</i></p>", " ", 0, " ", 1, Toggle(helkBullet),
            "<ul>" + Li("p", "<b>a</b> <i>b</i>") + "</ul>" },
        // Text of a wrapper beside its blocks still makes the wrapper a paragraph, which
        // holds the other: refused.
        { "wrapper text beside a block", "<div>x\n<p>a</p></div>", "x\n", 0, "a", 1, Toggle(helkBullet), "" },
    });
    auto document = ParseHtmlDocument("<blockquote>" + ps + "</blockquote>");
    THtmlEditorListKind kind = helkMixed;
    ASSERT_TRUE(document->QueryListKindById(FindText(document->Root(), "a")->NodeId, 0, FindText(document->Root(), "b")->NodeId, 1, kind));
    EXPECT_EQ(kind, helkNone);
}

// The work of a command over every paragraph of a document of ACount paragraphs.
uint64_t RangeWork(size_t ACount, const std::string& AWrapper, const std::function<bool(THtmlDomDocument&, uint64_t, uint64_t)>& ACommand)
{
    std::string html = "<" + AWrapper + ">";
    for (size_t i = 0; i < ACount; ++i)
        html += "<p>p" + std::to_string(i) + "</p>\n";
    html += "</" + AWrapper + ">";
    auto document = ParseHtmlDocument(html);
    const uint64_t first = FindText(document->Root(), "p0")->NodeId;
    const uint64_t last = FindText(document->Root(), "p" + std::to_string(ACount - 1))->NodeId;
    bool done = false;
    const uint64_t work = Velmora::Core::MeasureScanWork([&] { done = ACommand(*document, first, last); });
    EXPECT_TRUE(done) << AWrapper << " " << ACount;
    return work;
}

TEST(EditingRanges, CommandsOverManyParagraphsStayLinear)
{
    struct Case {
        const char* Name;
        std::function<bool(THtmlDomDocument&, uint64_t, uint64_t)> Command;
    };
    const Case cases[] = {
        { "bullets on", [](THtmlDomDocument& d, uint64_t s, uint64_t e) { return d.ToggleListById(s, 0, e, 1, helkBullet); } },
        { "bullets on and off", [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
             return d.ToggleListById(s, 0, e, 1, helkNumbered) && d.ToggleListById(s, 0, e, 1, helkNumbered);
         } },
        { "list kind", [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
             THtmlEditorListKind kind = helkMixed;
             return d.QueryListKindById(s, 0, e, 1, kind) && kind == helkNone;
         } },
        { "heading", [](THtmlDomDocument& d, uint64_t s, uint64_t e) { return d.ApplyParagraphStyleById(s, 0, e, 1, hepsHeading3); } },
        { "alignment", [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
             return d.ApplyParagraphAlignmentById(s, 0, e, 1, hepaCenter);
         } },
    };
    for (const Case& c : cases)
        for (const char* wrapper : { "body", "div" }) {
            const uint64_t work = RangeWork(2000, wrapper, c.Command);
            const uint64_t workTwice = RangeWork(4000, wrapper, c.Command);
            EXPECT_LT(static_cast<double>(workTwice), 2.2 * static_cast<double>(work) + 100) << c.Name << " in " << wrapper;
        }
}

// A command over two paragraphs of a long mail visits the nodes of its range, not the
// whole mail: the work is the same beside 200 and beside 2,000 other paragraphs, after
// the range and before it (there in a wrapper of their own: finding the range's place
// among its siblings is a scan of the sibling list, not of their nodes).
TEST(EditingRanges, CommandsOverTwoParagraphsVisitOnlyTheirRange)
{
    struct Case {
        const char* Name;
        std::function<bool(THtmlDomDocument&, uint64_t, uint64_t)> Command;
    };
    const Case cases[] = {
        { "bullets on", [](THtmlDomDocument& d, uint64_t s, uint64_t e) { return d.ToggleListById(s, 0, e, 1, helkBullet); } },
        { "bullets on and off", [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
             return d.ToggleListById(s, 0, e, 1, helkNumbered) && d.ToggleListById(s, 0, e, 1, helkNumbered);
         } },
        { "list kind", [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
             THtmlEditorListKind kind = helkMixed;
             return d.QueryListKindById(s, 0, e, 1, kind) && kind == helkNone;
         } },
        { "heading", [](THtmlDomDocument& d, uint64_t s, uint64_t e) { return d.ApplyParagraphStyleById(s, 0, e, 1, hepsHeading3); } },
        { "alignment", [](THtmlDomDocument& d, uint64_t s, uint64_t e) {
             return d.ApplyParagraphAlignmentById(s, 0, e, 1, hepaCenter);
         } },
    };
    auto work = [](const Case& c, size_t others, bool rangeFirst) {
        std::string rest;
        for (size_t i = 0; i < others; ++i)
            rest += "<p>x" + std::to_string(i) + "</p>\n";
        const std::string range = "<div><p>a</p>\n<p>b</p></div>";
        auto document = ParseHtmlDocument(rangeFirst ? range + rest : "<div>" + rest + "</div>" + range);
        const uint64_t first = FindText(document->Root(), "a")->NodeId;
        const uint64_t last = FindText(document->Root(), "b")->NodeId;
        bool done = false;
        const uint64_t steps = Velmora::Core::MeasureScanWork([&] { done = c.Command(*document, first, last); });
        EXPECT_TRUE(done) << c.Name;
        return steps;
    };
    for (const Case& c : cases)
        for (const bool rangeFirst : { true, false })
            EXPECT_EQ(work(c, 200, rangeFirst), work(c, 2000, rangeFirst)) << c.Name << (rangeFirst ? " before" : " after");
}

// A position inside a deep chain of elements without text goes up the chain to the
// nearest text, before it or after it. Each level looks only at the children it has not
// looked at yet, so the work stays within a few steps an element (looking into the child
// it came from again at every level made it the depth times the elements: the chain's
// elements past the parser's nesting cap stand side by side at its deepest level).
TEST(EditingRanges, APositionDeepInAnEmptyChainFindsTheNearestTextInWorkLinearInTheDepth)
{
    struct Case {
        const char* Name;
        const char* Before;
        const char* After;
        const char* Found;
        int Offset;
    };
    const Case cases[] = {
        { "text before the chain", "<p>x</p>", "", "x", 1 },
        { "text after the chain", "", "<p>y</p>", "y", 0 },
    };
    for (const Case& c : cases) {
        const auto work = [&](int ADepth) {
            std::string html = c.Before;
            for (int i = 0; i < ADepth; ++i)
                html += "<span>";
            for (int i = 0; i < ADepth; ++i)
                html += "</span>";
            html += c.After;
            auto document = ParseHtmlDocument(html);
            // Down through html and body, then the chain of spans.
            THtmlNode* deepest = document->Root();
            while (THtmlNode* span = [&]() -> THtmlNode* {
                for (int i = 0; i < deepest->Children.Count(); ++i) {
                    THtmlNode* child = deepest->Children[i];
                    if (child->IsTag("span") || child->IsTag("body") || child->IsTag("html"))
                        return child;
                }
                return nullptr;
            }())
                deepest = span;
            EXPECT_TRUE(deepest->IsTag("span")) << c.Name;
            uint64_t start = 0, end = 0;
            int startOffset = -1, endOffset = -1;
            bool done = false;
            const uint64_t steps = Velmora::Core::MeasureScanWork([&] {
                done = document->NormalizeEditorRangeById(deepest->NodeId, 0, deepest->NodeId, 0, start, startOffset,
                    end, endOffset);
            });
            EXPECT_TRUE(done) << c.Name;
            const THtmlNode* found = document->FindNodeById(start);
            EXPECT_TRUE(found != nullptr && found->Kind == hnText && found->Text == c.Found) << c.Name;
            EXPECT_EQ(startOffset, c.Offset) << c.Name;
            return steps;
        };
        const uint64_t small = work(2000);
        const uint64_t large = work(4000);
        EXPECT_GT(small, 0u) << c.Name;
        EXPECT_LE(small, 4u * 2000) << c.Name;
        EXPECT_LE(large, small * 5 / 2) << c.Name << ": " << small << " steps at 2000, " << large << " at 4000";
    }
}
