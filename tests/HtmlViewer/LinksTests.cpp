/*
 * Checks how a parsed document sets, queries and removes links over a range given by text node ids
 * and character offsets. Texts are looked up by content, their ids go into the document's calls,
 * and the outcome is read back as serialized HTML, as the returned range and as the revision
 * counter. The table test parses a new document for each row, while the later tests make their
 * calls on a single one.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// The text is one no-break space, two bytes in UTF-8. The row that uses it puts the caret at
// offset 0 of that text and expects the entire span to be gone once the link is in.
const std::string Ph = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

struct LinkCase {
    const char* Name;
    std::string Html;
    std::string Start;
    int StartOffset;
    std::string End;
    int EndOffset;
    const char* Href;
    const char* Title;
    bool UseTitle;
    std::string Expected; // empty: refused, unchanged
    // These describe the returned range after the edit, when a text may have been split. Linking
    // offsets 1 to 3 of abcd returns a node that reads bc, with offsets 0 and 2.
    std::string LinkedStart;
    int LinkedStartOffset;
    std::string LinkedEnd;
    int LinkedEndOffset;
};

}

TEST(SetLink, Table)
{
    // Spaces around a target are cut off, but a space inside refuses it. With a caret the target
    // itself becomes the text, and both ends of the returned range land behind it, at 6 for
    // page.h. A selection over two elements gives each text its own anchor, so the b element stays
    // outside the link.
    const LinkCase cases[] = {
        { "caret inserts the target", "<p>abc</p>", "abc", 1, "abc", 1, " page.h ", "", false,
            "<p>a<a href=\"page.h\">page.h</a>bc</p>", "page.h", 6, "page.h", 6 },
        { "caret in a placeholder", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "x.html", "", false,
            "<p><a href=\"x.html\">x.html</a></p>", "x.html", 6, "x.html", 6 },
        { "selection inside one text", "<p>abcd</p>", "abcd", 1, "abcd", 3, "https://e.org/", "T", true,
            "<p>a<a href=\"https://e.org/\" title=\"T\">bc</a>d</p>", "bc", 0, "bc", 2 },
        { "selection over two texts", "<p>ab<b>cd</b></p>", "ab", 1, "cd", 1, "u", "", false,
            "<p>a<a href=\"u\">b</a><b><a href=\"u\">c</a>d</b></p>", "b", 0, "c", 1 },
        { "linked and plain text mixed", "<p><a href=\"u\">ab</a>cd</p>", "ab", 0, "cd", 2, "v", "", false, "", "",
            0, "", 0 },
        { "change a link spanning texts", "<p><a href=\"u\">a<i>b</i></a></p>", "a", 0, "b", 1, "v", "", false,
            "<p><a href=\"v\">a<i>b</i></a></p>", "a", 0, "b", 1 },
        { "change two agreeing links", "<p><a href=\"u\">ab</a><a href=\"u\">cd</a></p>", "ab", 1, "cd", 1, "w", "",
            false, "<p><a href=\"w\">ab</a><a href=\"w\">cd</a></p>", "ab", 1, "cd", 1 },
        { "links that disagree", "<p><a href=\"u\">ab</a><a href=\"v\">cd</a></p>", "ab", 1, "cd", 1, "w", "", false,
            "", "", 0, "", 0 },
        { "title dropped without AUseTitle", "<p><a href=\"u\" title=\"t\">ab</a></p>", "ab", 1, "ab", 1, "u", "",
            false, "<p><a href=\"u\">ab</a></p>", "ab", 1, "ab", 1 },
        { "empty title dropped", "<p><a href=\"u\" title=\"t\">ab</a></p>", "ab", 1, "ab", 1, "u", "", true,
            "<p><a href=\"u\">ab</a></p>", "ab", 1, "ab", 1 },
        { "nothing to change", "<p><a href=\"u\">ab</a></p>", "ab", 1, "ab", 1, "u", "", false, "", "", 0, "", 0 },
        { "target with a space", "<p>abc</p>", "abc", 1, "abc", 2, "a b", "", false, "", "", 0, "", 0 },
        { "javascript target", "<p>abc</p>", "abc", 1, "abc", 2, "javascript:alert(1)", "", false, "", "", 0, "",
            0 },
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = FindText(document->Root(), c.Start);
        THtmlNode* end = FindText(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        const uint64_t revision = document->Revision();
        // Both pointers begin as non-null, so the null checks of a refused row prove that the call
        // cleared them.
        THtmlNode* linkedStart = start;
        THtmlNode* linkedEnd = start;
        int linkedStartOffset = -1;
        int linkedEndOffset = -1;
        const bool ok = document->SetLinkById(start->NodeId, c.StartOffset, end->NodeId, c.EndOffset, c.Href,
            c.Title, c.UseTitle, linkedStart, linkedStartOffset, linkedEnd, linkedEndOffset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(linkedStart, nullptr);
            EXPECT_EQ(linkedEnd, nullptr);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            // The pointers are null here, and the checks below read through them.
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ASSERT_NE(linkedStart, nullptr);
        ASSERT_NE(linkedEnd, nullptr);
        EXPECT_EQ(linkedStart->Text, c.LinkedStart);
        EXPECT_EQ(linkedStartOffset, c.LinkedStartOffset);
        EXPECT_EQ(linkedEnd->Text, c.LinkedEnd);
        EXPECT_EQ(linkedEndOffset, c.LinkedEndOffset);
        EXPECT_EQ(document->FindNodeById(linkedStart->NodeId), linkedStart);
        // One call counts as one revision, even when it rewrites two anchors or splits a text.
        EXPECT_EQ(document->Revision(), revision + 1);
    }
}

// The middle piece of the split stays in the original node, so an id or pointer a caller holds is
// still valid. Offsets into the old text are not: b moves from 1 to 0.
TEST(SetLink, WrappedTextKeepsItsNode)
{
    auto document = ParseHtmlDocument("<p>abcd</p>");
    THtmlNode* text = FindText(document->Root(), "abcd");
    const uint64_t id = text->NodeId;
    THtmlNode* s = nullptr;
    THtmlNode* e = nullptr;
    int so = 0;
    int eo = 0;
    ASSERT_TRUE(document->SetLinkById(id, 1, id, 3, "u", "", false, s, so, e, eo));
    EXPECT_EQ(s, text);
    EXPECT_EQ(document->FindNodeById(id), text);
    EXPECT_EQ(text->Text, "bc");
}

TEST(QueryLink, AgreementRules)
{
    // Five neighbours: two links that agree once trimmed, one without a title, one with an empty
    // href, and plain text.
    auto document = ParseHtmlDocument(
        "<p><a href=\" u \" title=\"t\">ab</a><a href=\"u\" title=\"t\">cd</a><a href=\"u\">ef</a><a href=\"\">gh</a>ij</p>");
    auto id = [&](const char* text) { return FindText(document->Root(), text)->NodeId; };
    std::string href;
    std::string title;
    bool explicitTitle = false;
    // Hrefs compare trimmed; titles exactly; a missing title disagrees with a present one.
    EXPECT_TRUE(document->QueryLinkById(id("ab"), 0, id("cd"), 2, href, title, explicitTitle));
    EXPECT_EQ(href, "u");
    EXPECT_EQ(title, "t");
    EXPECT_TRUE(explicitTitle);
    EXPECT_FALSE(document->QueryLinkById(id("cd"), 0, id("ef"), 1, href, title, explicitTitle));
    EXPECT_FALSE(document->QueryLinkById(id("gh"), 1, id("gh"), 1, href, title, explicitTitle)); // empty href
    EXPECT_FALSE(document->QueryLinkById(id("ij"), 1, id("ij"), 1, href, title, explicitTitle));
    EXPECT_TRUE(document->QueryLinkById(id("ef"), 1, id("ef"), 1, href, title, explicitTitle));
    EXPECT_FALSE(explicitTitle);
    // A selection ending at offset 0 of the next node does not take that node in.
    EXPECT_TRUE(document->QueryLinkById(id("ef"), 0, id("gh"), 0, href, title, explicitTitle));
    // The range holds a link and plain text, which cannot be linked in one go; plain text alone
    // can.
    EXPECT_FALSE(document->CanSetLinkById(id("ef"), 0, id("ij"), 2));
    EXPECT_TRUE(document->CanSetLinkById(id("ij"), 0, id("ij"), 2));
}

// Only rd is selected, yet the anchor around wo and rd goes as a whole. The second link has the
// same href and stays, so the match is on the element and not on the address.
TEST(RemoveLink, UnwrapsTheWholeLink)
{
    auto document = ParseHtmlDocument("<p>x <a href=\"u\">wo<b>rd</b></a> y <a href=\"u\">z</a></p>");
    THtmlNode* rd = FindText(document->Root(), "rd");
    THtmlNode* s = nullptr;
    THtmlNode* e = nullptr;
    int so = 0;
    int eo = 0;
    ASSERT_TRUE(document->RemoveLinkById(rd->NodeId, 0, rd->NodeId, 2, s, so, e, eo));
    EXPECT_EQ(document->ToHtml(), "<p>x wo<b>rd</b> y <a href=\"u\">z</a></p>");
    EXPECT_EQ(s, rd);
    EXPECT_EQ(eo, 2);
    // Plain text: nothing to remove.
    THtmlNode* y = FindText(document->Root(), " y ");
    const uint64_t revision = document->Revision();
    EXPECT_FALSE(document->RemoveLinkById(y->NodeId, 0, y->NodeId, 2, s, so, e, eo));
    EXPECT_EQ(document->Revision(), revision);
}
