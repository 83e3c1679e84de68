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
