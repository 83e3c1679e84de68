/*
 * Copies a range of a document out as an HTML fragment and checks the exact markup, then checks
 * that such a fragment can be pasted into another document. A range is given by two node ids with
 * an offset in each node, and the ids come from looking up a string in the parsed tree. The table
 * runs each range in both container modes on the same document and then confirms that copying
 * changed nothing. The paste test takes the bare form, puts it at a caret in an empty paragraph
 * and compares plain text instead of markup.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "HtmlViewer/Viewport/ClipboardExport.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// One range and its two fragments. An empty expected string means that the call must return false,
// so a row cannot describe a call that succeeds with no output.
struct FragmentCase {
    const char* Name;
    std::string Html;
    std::string Start; // as LocateNode reads it
    // In a text the offset counts from its start, so 1 to 3 in "abcd" copies "bc". On an img or
    // hr, 0 is in front of the element and 1 behind it.
    int StartOffset;
    std::string End;
    int EndOffset;
    std::string Preserved; // APreserveContainer true; empty: false
    std::string Bare;      // APreserveContainer false; empty: false
};

}

TEST(RangeFragment, Table)
{
    // The bare form drops a common container that is a p, ul or table, but keeps a body, tbody, tr
    // or inline b, so those rows expect the same markup twice. A lone hr is copied only in the
    // preserving mode, while a lone img is copied in both. The two ends are not symmetric: a start
    // at the end of "ab" drops that paragraph, but an end at offset 0 of "cd" still leaves an
    // empty p for it.
    const FragmentCase cases[] = {
        { "piece of one text keeps its inline elements", "<p>x<b class=\"k\">abcd</b></p>", "abcd", 1, "abcd", 3,
            "<b class=\"k\">bc</b>", "<b class=\"k\">bc</b>" },
        { "two words of one p", "<p class=\"k\">ab <i>cd</i> ef</p>", "ab ", 1, " ef", 2,
            "<p class=\"k\">b <i>cd</i> e</p>", "b <i>cd</i> e" },
        { "two paragraphs under body", "<body class=\"b\"><p>ab</p><p>cd</p></body>", "ab", 1, "cd", 1,
            "<body class=\"b\"><p>b</p><p>c</p></body>", "<body class=\"b\"><p>b</p><p>c</p></body>" },
        { "cells of one row", "<table><tbody><tr><td>ab</td><td>cd</td></tr></tbody></table>", "ab", 1, "cd", 1,
            "<tr><td>b</td><td>c</td></tr>", "<tr><td>b</td><td>c</td></tr>" },
        { "cells of two rows", "<table><tbody><tr><td>ab</td></tr><tr><td>cd</td></tr></tbody></table>", "ab", 1,
            "cd", 1, "<tbody><tr><td>b</td></tr><tr><td>c</td></tr></tbody>",
            "<tbody><tr><td>b</td></tr><tr><td>c</td></tr></tbody>" },
        { "rows of two sections", "<table><thead><tr><td>ab</td></tr></thead><tbody><tr><td>cd</td></tr></tbody></table>",
            "ab", 1, "cd", 1, "<table><thead><tr><td>b</td></tr></thead><tbody><tr><td>c</td></tr></tbody></table>",
            "<thead><tr><td>b</td></tr></thead><tbody><tr><td>c</td></tr></tbody>" },
        { "piece of cell text stops at the cell", "<table><tbody><tr><td><b>abc</b></td></tr></tbody></table>", "abc",
            1, "abc", 2, "<b>b</b>", "<b>b</b>" },
        { "piece of cell text without inline elements", "<table><tbody><tr><td>abc</td></tr></tbody></table>", "abc",
            0, "abc", 2, "ab", "ab" },
        { "end at offset 0 of the next text", "<body><p>ab</p><p>cd</p></body>", "ab", 1, "cd", 0,
            "<body><p>b</p><p></p></body>", "<body><p>b</p><p></p></body>" },
        { "start at the end of a text", "<body><p>ab</p><p>cd</p></body>", "ab", 2, "cd", 1, "<body><p>c</p></body>",
            "<body><p>c</p></body>" },
        { "empty p wholly inside", "<body><p>ab</p><p></p><p>cd</p></body>", "ab", 1, "cd", 1,
            "<body><p>b</p><p></p><p>c</p></body>", "<body><p>b</p><p></p><p>c</p></body>" },
        { "img copied whole", "<p>a<img src=\"x.png\" alt=\"X\" data-vel-object-id=\"1\">b</p>", "a", 0, "b", 1,
            "<p>a<img src=\"x.png\" alt=\"X\" data-vel-object-id=\"1\">b</p>",
            "a<img src=\"x.png\" alt=\"X\" data-vel-object-id=\"1\">b" },
        { "range ending before the img", "<p>a<img src=\"x.png\">b</p>", "a", 0, "<img", 0, "<p>a</p>", "a" },
        { "exactly one img", "<p>a<img src=\"x.png\">b</p>", "<img", 0, "<img", 1, "<img src=\"x.png\">",
            "<img src=\"x.png\">" },
        { "exactly one hr", "<body><hr class=\"r\"><p>a</p></body>", "<hr", 0, "<hr", 1, "<hr class=\"r\">", "" },
        { "comment only", "<p>a<!--c-->b</p>", "a", 1, "b", 0, "", "" },
        { "collapsed", "<p>ab</p>", "ab", 1, "ab", 1, "", "" },
        { "backward", "<p>ab</p><p>cd</p>", "cd", 1, "ab", 1, "", "" },
        { "backward in one text", "<p>abc</p>", "abc", 2, "abc", 1, "", "" },
        { "offset beyond the text", "<p>abc</p>", "abc", 1, "abc", 4, "", "" },
        { "markers copied", "<p>a<span data-vel-editor-placeholder=\"1\">b</span>c</p>", "a", 0, "c", 1,
            "<p>a<span data-vel-editor-placeholder=\"1\">b</span>c</p>",
            "a<span data-vel-editor-placeholder=\"1\">b</span>c" },
        { "list items", "<ul><li>ab</li><li>cd</li></ul>", "ab", 1, "cd", 1, "<ul><li>b</li><li>c</li></ul>",
            "<li>b</li><li>c</li>" },
    };
    for (const FragmentCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        // Taken before both passes, so a change made by either one shows in the checks after the
        // inner loop.
        const uint64_t revision = document->Revision();
        for (const bool preserve : { true, false }) {
            SCOPED_TRACE(preserve ? "preserve" : "bare");
            const std::string& expected = preserve ? c.Preserved : c.Bare;
            // Starts filled, because a refused call has to clear the output: the expected text is
            // then empty and "stale" would fail the comparison.
            std::string html = "stale";
            const bool ok = document->SerializeEditorRangeFragmentById(start->NodeId, c.StartOffset, end->NodeId,
                c.EndOffset, html, preserve);
            EXPECT_EQ(ok, !expected.empty());
            EXPECT_EQ(html, expected);
        }
        // This compares with the source string itself, so a new row needs markup that parsing and
        // writing out return unchanged.
        EXPECT_EQ(document->ToHtml(), c.Html);
        EXPECT_EQ(document->Revision(), revision);
        EXPECT_FALSE(document->Modified());
    }
}

// Checks that block boundaries survive the trip: a range over three paragraphs comes back as three
// lines, and inline elements add no break.
TEST(RangeFragment, PastesBackAsTheSelectedText)
{
    // In the first row, offset 2 in "one " leaves "e " and offset 3 in " three" leaves " th",
    // which gives "e two th" around the bold word.
    const struct {
        std::string Html;
        std::string Start;
        int StartOffset;
        std::string End;
        int EndOffset;
        const char* Text;
    } cases[] = {
        { "<p>one <b>two</b> three</p>", "one ", 2, " three", 3, "e two th" },
        { "<body><p>ab</p><p>cd</p><p>ef</p></body>", "ab", 1, "ef", 1, "b\ncd\ne" },
        { "<ul><li>ab</li><li>cd</li></ul>", "ab", 0, "cd", 2, "ab\ncd" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Html);
        auto document = ParseHtmlDocument(c.Html);
        std::string fragment;
        // The lookup results are used without a null check, so Start and End must occur in the
        // row's Html.
        ASSERT_TRUE(document->SerializeEditorRangeFragmentById(LocateNode(document->Root(), c.Start)->NodeId,
            c.StartOffset, LocateNode(document->Root(), c.End)->NodeId, c.EndOffset, fragment, false));
        auto target = ParseHtmlDocument("<p></p>");
        // The empty p has no text to hold a caret, so a placeholder is added. Ids are assigned
        // after that, since the paste names the caret by its node id.
        THtmlNode* caret = AppendCaretPlaceholder(FindElement(target->Root(), "p"));
        target->AssignNodeIds(target->Root());
        THtmlNode* newCaret = nullptr;
        int offset = 0;
        // Start and end are the same point, so nothing is replaced and the fragment is purely
        // inserted.
        ASSERT_TRUE(
            target->ReplaceEditorRangeWithHtmlFragmentById(caret->NodeId, 0, caret->NodeId, 0, fragment, newCaret, offset))
            << fragment;
        EXPECT_TRUE(HtmlPlainTextEquals(target->ToHtml(), c.Text)) << target->ToHtml();
    }
}
