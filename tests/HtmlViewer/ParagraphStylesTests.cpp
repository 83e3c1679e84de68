/*
 * Checks how a range of paragraphs reports its style and how a style is applied to it. Queries go
 * by the node ids of the start and end texts, while applying runs through RunRangeCases and
 * compares HTML. Both refuse a range that touches text sitting directly in a list item.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

TEST(ParagraphStyle, Query)
{
    struct Case {
        const char* Name;
        std::string Html;
        std::string Start;
        std::string End;
        bool Ok;
        // Compared only when the query succeeds; failing rows hold a filler.
        THtmlEditorParagraphStyle Expected;
    };
    // A div and a p both count as normal, so together they are not mixed. One text directly in a
    // list item or cell fails the whole query, wherever it comes in the range.
    const Case cases[] = {
        { "p and h2", "<p>a</p><h2>b</h2>", "a", "b", true, hepsMixed },
        { "div and p", "<div>a</div><p>b</p>", "a", "b", true, hepsNormal },
        { "one quote", "<blockquote>a</blockquote>", "a", "a", true, hepsQuote },
        { "h6 and pre mixed", "<h6>a</h6><pre>b</pre>", "a", "b", true, hepsMixed },
        { "text directly in a list item", "<p>a</p><ul><li>b</li></ul>", "a", "b", false, hepsNormal },
        { "text in a cell first", "<table><tbody><tr><td>a</td></tr></tbody></table><p>b</p>", "a", "b", false,
            hepsNormal },
        { "no paragraph at all", "<span>a</span>", "a", "a", false, hepsNormal },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        // No row expects preformatted, so a query that reports success without writing its result
        // is caught.
        THtmlEditorParagraphStyle style = hepsPreformatted;
        const uint64_t start = FindText(document->Root(), c.Start)->NodeId;
        const uint64_t end = FindText(document->Root(), c.End)->NodeId;
        EXPECT_EQ(document->QueryParagraphStyleById(start, 0, end, 1, style), c.Ok);
        if (c.Ok) {
            EXPECT_EQ(style, c.Expected);
        }
    }
}

TEST(ParagraphStyle, Apply)
{
    // Binds the style by value, leaving the range to RunRangeCases.
    auto apply = [](THtmlEditorParagraphStyle style) -> TRangeCommand {
        return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
            return d.ApplyParagraphStyleById(s, so, e, eo, style);
        };
    };
    // Applying a style renames the element and keeps its attributes and children. Paragraphs that
    // already match are left alone, so an h3 followed by a p yields two h3 and changes only the
    // second. A div becomes a p or a heading only while it holds no blocks, because those elements
    // cannot contain a p. An empty expected string again means that nothing changed.
    RunRangeCases({
        { "div without blocks becomes p", "<div class=\"x\">a</div>", "a", 0, "a", 1, apply(hepsNormal),
            "<p class=\"x\">a</p>" },
        { "quote keeps attributes and children", "<p style=\"color:red\">a<b>b</b></p>", "a", 0, "b", 1,
            apply(hepsQuote), "<blockquote style=\"color:red\">a<b>b</b></blockquote>" },
        { "two paragraphs to heading 1", "<p>a</p><div>b</div>", "a", 0, "b", 1, apply(hepsHeading1),
            "<h1>a</h1><h1>b</h1>" },
        { "only the ones that differ", "<h3>a</h3><p>b</p>", "a", 0, "b", 1, apply(hepsHeading3),
            "<h3>a</h3><h3>b</h3>" },
        { "heading 2 on a heading 2", "<h2>a</h2>", "a", 0, "a", 1, apply(hepsHeading2), "" },
        { "mixed is not a style", "<p>a</p>", "a", 0, "a", 1, apply(hepsMixed), "" },
        { "text in a list item refuses the whole range", "<p>a</p><ul><li>b</li></ul>", "a", 0, "b", 1,
            apply(hepsHeading1), "" },
        { "text in a dd", "<dl><dd>a</dd></dl>", "a", 0, "a", 1, apply(hepsPreformatted), "" },
        // White space beside the blocks of a div belongs to no paragraph.
        { "a div holding a collected p", "<div> <p>a</p></div>", " ", 0, "a", 1, apply(hepsQuote),
            "<div> <blockquote>a</blockquote></div>" },
        { "a div around blocks keeps its tag", "<div>x<p>a</p></div>", "x", 0, "x", 1, apply(hepsHeading1), "" },
        { "a div around blocks already right", "<div>x<p>a</p></div>", "x", 0, "x", 1, apply(hepsNormal), "" },
    });
}
