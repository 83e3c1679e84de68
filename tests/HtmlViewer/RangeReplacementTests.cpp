/*
 * Exercises edits that replace a range with plain text, or delete it when the text is empty, and
 * checks the markup, the caret and the document's revision. Ranges between two nodes and ranges
 * around a single object each have a table whose rows are run on a freshly parsed document. A null
 * expected string marks a refusal, which must leave the document as it was and reset the caret
 * outputs. The last test covers the helpers that pick the text nodes a caret may use and that
 * remove placeholders.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// One edit and its result. When Expected is null the caret fields are not read, because the loop
// moves on after the refusal checks.
struct RangeCase {
    const char* Name;
    const char* Html;
    const char* Start;
    int StartOffset;
    const char* End;
    int EndOffset;
    const char* Replacement;
    const char* Expected; // nullptr: refused, the document unchanged
    // The text the caret must end in, with the offset inside it. After a join this is the start's
    // text alone: "abc" cut at 1 with "x" put in gives "ax" at 2, although the paragraph reads
    // "axf".
    const char* CaretText;
    int CaretOffset;
};

}

TEST(ReplaceEditorRange, Table)
{
    // These strings are named locals because the rows hold bare pointers from c_str(); a temporary
    // would be gone before the loop reads it.
    const std::string nbsp = NoBreakSpace.data();
    // The span that keeps an otherwise empty place usable for a caret. Its only text is a no-break
    // space, two bytes in UTF-8, and the caret is expected at offset 0 of it.
    const std::string placeholder = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";
    const std::string table = "<table><tbody><tr><td>ab</td><td>cd</td></tr></tbody></table>";
    // A range over several cells clears text but removes no cell: from "ab" at 1 to "cd" at 1, the
    // middle td stays and is empty, so the row still has three cells.
    const std::string tableWithMiddle = "<table><tbody><tr><td>ab</td><td>mid</td><td>cd</td></tr></tbody></table>";
    // When the range runs from the start of the first cell's text to the end of the last and no
    // text is given, the whole table goes. The caret then prefers the end of the text before it,
    // here "before" at 6.
    const std::string beforeTable = "<p>before</p>" + table + "<p>after</p>";
    // With no text in front, the caret falls to the start of the text behind the table, "after" at
    // 0.
    const std::string tableAfter = table + "<p>after</p>";
    // With no text on either side, a placeholder takes the table's place inside the div.
    const std::string tableAlone = "<div>" + table + "</div>";
    // One end is in a cell and the other outside the table, so a join would pull content across
    // the table's edge; the row expects a refusal.
    const std::string cellToOutside = "<table><tbody><tr><td>ab</td></tr></tbody></table><p>cd</p>";
    // Deleting all the text keeps the p and fills it with a placeholder, so the caret still has a
    // text node.
    const std::string onlyPlaceholder = "<p>" + placeholder + "</p>";
    const std::string placeholderInDiv = "<div>" + placeholder + "</div>";
    // A join keeps the start's block, moves what is left of the end's block into it and drops what
    // lies between: "abc" from 1 and "def" up to 2 leave "a" and "f" in one p, and the hr is gone.
    // Containers emptied by this go too, such as a ul that loses its single li. Ends given in
    // reverse order yield the same result as in forward order, unlike copying a fragment, which
    // refuses them. Inside one text the replacement becomes part of that text, so "XY" at 1 puts
    // the caret at 1 + 2 = 3.
    const RangeCase cases[] = {
        { "sibling join over hr", "<p>abc</p><hr><p>def</p>", "abc", 1, "def", 2, "", "<p>af</p>", "a", 1 },
        { "sibling join with text", "<p>abc</p><hr><p>def</p>", "abc", 1, "def", 2, "x", "<p>axf</p>", "ax", 2 },
        { "end given first", "<p>abc</p><p>def</p>", "def", 2, "abc", 1, "", "<p>af</p>", "a", 1 },
        { "join keeps inline markup of the end", "<p>a<b>bc</b></p><p><i>de</i>f</p>", "bc", 1, "de", 1, "",
            "<p>a<b>b</b><i>e</i>f</p>", "b", 1 },
        { "nested join climbs to the common container",
            "<div><blockquote><p>one</p><p>two</p></blockquote><p>mid</p><ul><li>i1</li><li>i2x</li><li>i3</li></ul></div>",
            "one", 1, "i2x", 2, "", "<div><blockquote><p>ox</p></blockquote><ul><li>i3</li></ul></div>", "o", 1 },
        { "nested join frees the emptied list", "<div><blockquote><p>one</p></blockquote><ul><li>xy</li></ul></div>",
            "one", 3, "xy", 0, "", "<div><blockquote><p>onexy</p></blockquote></div>", "one", 3 },
        { "block holding the start's block refused", "<ul><li><p>ab</p>cd</li></ul>", "ab", 1, "cd", 1, "", nullptr,
            nullptr, 0 },
        { "cell to outside refused", cellToOutside.c_str(), "ab", 1, "cd", 1, "", nullptr, nullptr, 0 },
        { "two cells keep every cell", tableWithMiddle.c_str(), "ab", 1, "cd", 1, "",
            "<table><tbody><tr><td>a</td><td></td><td>d</td></tr></tbody></table>", "a", 1 },
        { "whole table, caret before", beforeTable.c_str(), "ab", 0, "cd", 2, "", "<p>before</p><p>after</p>",
            "before", 6 },
        { "whole table, caret after", tableAfter.c_str(), "ab", 0, "cd", 2, "", "<p>after</p>", "after", 0 },
        { "whole table, placeholder", tableAlone.c_str(), "ab", 0, "cd", 2, "", placeholderInDiv.c_str(),
            nbsp.c_str(), 0 },
        { "whole table with text keeps the table", table.c_str(), "ab", 0, "cd", 2, "x",
            "<table><tbody><tr><td>x</td><td></td></tr></tbody></table>", "x", 1 },
        { "only text of a paragraph", "<p>abc</p>", "abc", 0, "abc", 3, "", onlyPlaceholder.c_str(), nbsp.c_str(),
            0 },
        { "inside one text", "<p>abc</p>", "abc", 2, "abc", 1, "XY", "<p>aXYc</p>", "aXYc", 3 },
        { "empty range without text changes nothing", "<p>abc</p>", "abc", 1, "abc", 1, "", nullptr, nullptr, 0 },
        { "offset past the end refused", "<p>abc</p><p>d</p>", "abc", 4, "d", 1, "", nullptr, nullptr, 0 },
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        const uint64_t revision = document->Revision();
        // Compared after a refusal to show that no node was created on the way, even one thrown
        // away again.
        const uint64_t nextId = document->NextNodeId();
        THtmlNode* caret = document->FindNodeById(start->NodeId); // must be reset
        // A value that differs from the 0 a refusal must write, so an untouched output is noticed.
        int caretOffset = -1;
        const bool ok = document->ReplaceEditorRangeById(
            start->NodeId, c.StartOffset, end->NodeId, c.EndOffset, c.Replacement, caret, caretOffset);
        if (c.Expected == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(caretOffset, 0);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            EXPECT_EQ(document->NextNodeId(), nextId);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ExpectCaretAt(*document, caret, caretOffset, c.CaretText, c.CaretOffset);
        // Asks only for growth, as a range edit may raise the revision by more than one; the
        // object table below demands exactly one.
        EXPECT_GT(document->Revision(), revision);
        EXPECT_TRUE(document->Modified());
    }
}

// A caret on an atomic element: the range is resolved to the element itself.
TEST(ReplaceEditorRange, AcrossAnImageEndpoint)
{
    // Offset 0 on the first image and 1 on the second enclose both, so they are removed and the
    // paragraphs join. The images have no text to hold the caret, so it lands at the end of "ab".
    auto document = ParseHtmlDocument("<p>ab<img src=x></p><p><img src=y>cd</p>");
    THtmlNode* first = FindElement(document->Root(), "img", 0);
    THtmlNode* second = FindElement(document->Root(), "img", 1);
    THtmlNode* caret = nullptr;
    int offset = 0;
    ASSERT_TRUE(document->ReplaceEditorRangeById(first->NodeId, 0, second->NodeId, 1, "", caret, offset));
    EXPECT_EQ(document->ToHtml(), "<p>abcd</p>");
    ExpectCaretAt(*document, caret, offset, "ab", 2);
}

// A range on one element. Equal offsets insert in front of it (0) or behind it (1), and different
// offsets replace the element itself.
struct ObjectCase {
    const char* Name;
    const char* Html;
    // May be greater than EndOffset: the row with 1 and 0 replaces the image just as 0 and 1
    // would.
    int StartOffset;
    int EndOffset;
    const char* Replacement;
    const char* Expected; // nullptr: refused
    const char* CaretText;
    int CaretOffset;
};

TEST(ReplaceObjectRange, Table)
{
    const std::string placeholder = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";
    // Removing the only content of a p leaves a placeholder there, whereas the same image alone in
    // a table cell makes the call refuse.
    const std::string onlyImage = "<p>" + placeholder + "</p>";
    // New text joins a text node directly beside the image: "ab" put behind it and in front of
    // "cd" gives "abcd" with the caret at 2, and in front of it after "zz" gives "zzab" with the
    // caret at 4. Text inside a neighbouring b does not count, so there "ab" becomes a node of its
    // own.
    const ObjectCase cases[] = {
        { "after, before text", "<p><img src=x>cd</p>", 1, 1, "ab", "<p><img src=x>abcd</p>", "abcd", 2 },
        { "before, no text", "<p><img src=x></p>", 0, 0, "ab", "<p>ab<img src=x></p>", "ab", 2 },
        { "before, after text", "<p>zz<img src=x></p>", 0, 0, "ab", "<p>zzab<img src=x></p>", "zzab", 4 },
        { "after, no text", "<p><img src=x><b>q</b></p>", 1, 1, "ab", "<p><img src=x>ab<b>q</b></p>", "ab", 2 },
        { "whole with text", "<p>zz<img src=x>cd</p>", 1, 0, "ab", "<p>zzabcd</p>", "zzab", 4 },
        { "whole, text before", "<p>ab<img src=x>cd</p>", 0, 1, "", "<p>abcd</p>", "ab", 2 },
        { "whole, only text after", "<p><img src=x>cd</p>", 0, 1, "", "<p>cd</p>", "cd", 0 },
        { "whole, no text", "<p><img src=x></p>", 0, 1, "", onlyImage.c_str(), "\xC2\xA0", 0 },
        { "no caret place refused", "<table><tbody><tr><td><img src=x></td></tr></tbody></table>", 0, 1, "", nullptr, nullptr,
            0 },
        { "collapsed without text", "<p><img src=x></p>", 1, 1, "", nullptr, nullptr, 0 },
        { "offset out of range", "<p><img src=x></p>", 0, 2, "", nullptr, nullptr, 0 },
    };
    for (const ObjectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* image = FindElement(document->Root(), "img");
        const uint64_t revision = document->Revision();
        // Starts on a real node so that the null expected after a refusal has to be written by the
        // call.
        THtmlNode* caret = image;
        int offset = -1;
        const bool ok = document->ReplaceObjectRangeById(
            image->NodeId, c.StartOffset, c.EndOffset, c.Replacement, caret, offset);
        if (c.Expected == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(offset, 0);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            EXPECT_FALSE(document->Modified());
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ExpectCaretAt(*document, caret, offset, c.CaretText, c.CaretOffset);
        // Exactly one step, even where the image is removed and text is put in as well.
        EXPECT_EQ(document->Revision(), revision + 1);
    }
}

// The offsets 0 and 1 would be valid on an object, so the refusals here come from the node or the
// id and not from the range.
TEST(ReplaceObjectRange, RefusesTextNodesAndUnknownIds)
{
    auto document = ParseHtmlDocument("<p>ab</p>");
    THtmlNode* caret = nullptr;
    int offset = 0;
    EXPECT_FALSE(document->ReplaceObjectRangeById(FindText(document->Root(), "ab")->NodeId, 0, 1, "", caret, offset));
    EXPECT_FALSE(document->ReplaceObjectRangeById(0, 0, 1, "", caret, offset));
    EXPECT_FALSE(document->ReplaceObjectRangeById(999999, 0, 1, "x", caret, offset));
}

TEST(CaretTextNodes, SkipBlankTextAndPlaceholders)
{
    // The div starts with a blank text and a placeholder and ends with a blank text inside an i,
    // so a search from either side must pass over something before it finds a match.
    auto document = ParseHtmlDocument("<div> <span data-vel-editor-placeholder=\"1\">z</span><b>one</b>two <i> </i></div>");
    THtmlNode* div = FindElement(document->Root(), "div");
    EXPECT_EQ(FirstCaretTextNode(div), FindText(document->Root(), "one"));
    EXPECT_EQ(LastCaretTextNode(div), FindText(document->Root(), "two "));
    // The marker is on the span and not on its text, so the search must also look at the parents
    // of the node it is given.
    EXPECT_EQ(FirstCaretTextNode(FindText(document->Root(), "z")), nullptr);
    EXPECT_EQ(LeafLength(FindText(document->Root(), "one")), 3);
    // An element with children has no leaf length, and -1 keeps that apart from an empty text.
    EXPECT_EQ(LeafLength(div), -1);
    RemoveCaretPlaceholders(div);
    EXPECT_EQ(FindText(document->Root(), "z"), nullptr);
}
