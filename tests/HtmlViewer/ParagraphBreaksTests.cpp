/*
 * Runs paragraph and line breaks on small parsed documents and compares the serialised HTML, the
 * caret, the revision and the node ids afterwards. A table drives most of it: a row names its
 * start and end nodes by text or tag, the loop turns them into node ids, and one flag picks the
 * command. Rows for refused breaks check that the document stayed as it was. A separate test looks
 * at node identity and at the order in which new nodes are numbered, which the HTML alone cannot
 * show.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// Compared as part of whole HTML strings, so attribute order and spacing must match what ToHtml
// writes.
const std::string Ph = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";
// UTF-8 bytes of the no-break space. It is also the text inside the placeholder, so rows use it to
// name a start node or a caret that sits in one.
const std::string Nbsp = "\xC2\xA0";

struct BreakCase {
    const char* Name;
    bool LineBreak;
    std::string Html;
    std::string Start; // text of the start node; "<tag" for an element
    int StartOffset;
    std::string End;
    int EndOffset;
    std::string Expected; // empty: refused, unchanged
    // Checked only for breaks that go through; refused rows leave this and the offset at dummy
    // values.
    std::string CaretText;
    int CaretOffset;
};

}

TEST(Breaks, Table)
{
    // The list rows carry the least obvious arithmetic: leaving item 3 of 5 makes a second list
    // whose first item gets value 4, and leaving the first item of a list started at 7 gives the
    // next one value 8.
    const BreakCase cases[] = {
        { "split in the middle", false, "<p>abcd</p>", "abcd", 2, "abcd", 2, "<p>ab</p><p>cd</p>", "cd", 0 },
        { "split at the end repeats inline ancestors", false, "<p class=\"k\"><b>abcd</b></p>", "abcd", 4, "abcd", 4,
            "<p class=\"k\"><b>abcd</b></p><p class=\"k\"><b>" + Ph + "</b></p>", Nbsp, 0 },
        { "split at the start", false, "<p>abcd</p>", "abcd", 0, "abcd", 0, "<p>" + Ph + "</p><p>abcd</p>", "abcd",
            0 },
        { "leading spaces of the new paragraph kept", false, "<p>ab  x</p>", "ab  x", 2, "ab  x", 2,
            "<p>ab</p><p>" + Nbsp + "x</p>", Nbsp + "x", 0 },
        { "split a list item", false, "<ul><li>abcd</li></ul>", "abcd", 1, "abcd", 1, "<ul><li>a</li><li>bcd</li></ul>",
            "bcd", 0 },
        // The caret ends the joined text: the right part starts with a placeholder.
        { "selection deleted first", false, "<p>abc</p><p>def</p>", "abc", 1, "def", 2, "<p>a</p><p>" + Ph + "f</p>",
            Nbsp, 0 },
        { "list exit keeps the numbering of the rest", false,
            "<ol><li>1</li><li>2</li><li>" + Ph + "</li><li>4</li><li>5</li></ol>", Nbsp, 0, Nbsp, 0,
            "<ol><li>1</li><li>2</li></ol><p>" + Ph + "</p><ol><li value=\"4\">4</li><li>5</li></ol>", Nbsp, 0 },
        { "list exit from a started list", false, "<ol start=\"7\"><li>" + Ph + "</li><li>b</li></ol>", Nbsp, 0,
            Nbsp, 0, "<p>" + Ph + "</p><ol start=\"7\"><li value=\"8\">b</li></ol>", Nbsp, 0 },
        { "only item: the list goes", false, "<ul><li>" + Ph + "</li></ul>", Nbsp, 0, Nbsp, 0, "<p>" + Ph + "</p>",
            Nbsp, 0 },
        { "cell content becomes two paragraphs", false, "<table><tbody><tr><td>abcd</td></tr></tbody></table>",
            "abcd", 2, "abcd", 2, "<table><tbody><tr><td><p>ab</p><p>cd</p></td></tr></tbody></table>", "cd", 0 },
        { "text outside any block", false, "abc", "abc", 1, "abc", 1, "", "", 0 },
        { "position on an image", false, "<p><img src=x>ab</p>", "<img", 0, "<img", 0, "", "", 0 },
        { "nested empty item is outdented", false, "<ul><li>a<ul><li>" + Ph + "</li></ul></li></ul>", Nbsp, 0,
            Nbsp, 0, "<ul><li>a</li><li>" + Ph + "</li></ul>", Nbsp, 0 },
        { "line break at the end", true, "<p>abc</p>", "abc", 3, "abc", 3, "<p>abc<br>" + Ph + "</p>", Nbsp, 0 },
        { "line break in the middle", true, "<p><i>abc</i></p>", "abc", 1, "abc", 1, "<p><i>a<br>bc</i></p>", "bc",
            0 },
        { "line break over a selection", true, "<p>abc</p><p>def</p>", "abc", 1, "def", 2, "<p>a<br>" + Ph + "f</p>",
            Nbsp, 0 },
        { "line break needs a text position", true, "<p><img src=x>ab</p>", "<img", 0, "<img", 0, "", "", 0 },
    };
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        const uint64_t revision = document->Revision();
        const uint64_t nextId = document->NextNodeId();
        // Caret and offset start at values a refusal must not leave behind, so the nullptr and 0
        // expected below prove that the call wrote them.
        THtmlNode* caret = start;
        int offset = -1;
        const bool ok = c.LineBreak
            ? document->InsertLineBreakById(start->NodeId, c.StartOffset, end->NodeId, c.EndOffset, caret, offset)
            : document->InsertParagraphBreakById(start->NodeId, c.StartOffset, end->NodeId, c.EndOffset, caret, offset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(offset, 0);
            // Works only for input that survives parsing and writing unchanged, as the unquoted
            // src=x does.
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ExpectCaretAt(*document, caret, offset, c.CaretText, c.CaretOffset);
        EXPECT_GT(document->Revision(), revision);
        EXPECT_GE(document->NextNodeId(), nextId);
    }
}

TEST(Breaks, LeftPartKeepsItsNodeAndRightPartIsNumberedFirst)
{
    auto document = ParseHtmlDocument("<p>ab  x</p>");
    THtmlNode* text = FindText(document->Root(), "ab  x");
    const uint64_t id = text->NodeId;
    const uint64_t nextId = document->NextNodeId();
    THtmlNode* caret = nullptr;
    int offset = 0;
    ASSERT_TRUE(document->InsertParagraphBreakById(id, 2, id, 2, caret, offset));
    // Same pointer under the same id: the split shortens the existing text node instead of
    // replacing it.
    EXPECT_EQ(document->FindNodeById(id), text);
    EXPECT_EQ(text->Text, "ab");
    // The two spaces before the x became one no-break space, and the node that holds it carries
    // this flag.
    EXPECT_TRUE(caret->EditorLeadingSpace);
    // Strictly greater, so the caret's text did not receive the first free number.
    EXPECT_GT(caret->NodeId, nextId);
    // At the start the left part gets a placeholder after the right part's nodes.
    auto second = ParseHtmlDocument("<p>abcd</p>");
    THtmlNode* abcd = FindText(second->Root(), "abcd");
    ASSERT_TRUE(second->InsertParagraphBreakById(abcd->NodeId, 0, abcd->NodeId, 0, caret, offset));
    THtmlNode* placeholder = FindText(second->Root(), Nbsp);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_GT(placeholder->NodeId, caret->NodeId);
}
