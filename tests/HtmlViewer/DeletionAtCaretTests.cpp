/*
 * Deletes at a caret in small parsed documents and checks the markup, the new caret and the
 * revision that result. The loop parses a table row's markup, finds the caret's node by its text
 * and passes its id to DeleteAtById. A refused delete must leave markup and revision as they were,
 * an accepted one must raise the revision. A second test passes an image's id and the id 0.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// Rows fill the fields by position, so a field inserted in the middle shifts the values of every
// row.
struct DeleteCase {
    const char* Name;
    const char* Html;
    const char* Text; // the caret's text node
    // Counted in UTF-16 code units, not in the UTF-8 bytes of Text: "a" and a thumbs-up with a
    // skin tone make 1 + 2 + 2 = 5, though they take 9 bytes. Offset 2 in "a", emoji, "b" falls
    // between two surrogates, and the whole emoji still goes.
    int Offset;
    bool Backwards;
    const char* Expected; // nullptr: nothing to delete, the document unchanged
    // Tells apart results whose markup is the same: removing an image from "ab" and "cd" leaves
    // the caret in "ab" at 2, while joining two paragraphs leaves it in the merged "abcd" at 2.
    const char* CaretText;
    int CaretOffset;
};

// Must match the output of ToHtml byte for byte, since whole documents are compared as strings.
const char* const Placeholder = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

}

TEST(DeleteAt, Table)
{
    // Named strings, because the rows keep c_str() pointers into them that the loop reads later.
    const std::string onlyPlaceholder = std::string("<p>") + Placeholder + "</p>";
    const std::string placeholderAfter = std::string("<p>ab</p><p>") + Placeholder + "</p>";
    const DeleteCase cases[] = {
        { "combining mark goes with its base", "<p>ae\xCC\x81</p>", "ae\xCC\x81", 3, true, "<p>a</p>", "a", 1 },
        { "emoji with skin tone", "<p>a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD</p>", "a\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 5,
            true, "<p>a</p>", "a", 1 },
        { "ZWJ sequence as one unit", "<p>\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x</p>",
            "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9x", 0, false, "<p>x</p>", "x", 0 },
        { "delete inside a surrogate pair", "<p>a\xF0\x9F\x98\x80" "b</p>", "a\xF0\x9F\x98\x80" "b", 2, false,
            "<p>ab</p>", "ab", 1 },
        { "last character leaves a placeholder", "<p>a</p>", "a", 1, true, onlyPlaceholder.c_str(), "\xC2\xA0", 0 },
        { "line break before the caret", "<p>ab<br>cd</p>", "cd", 0, true, "<p>abcd</p>", "cd", 0 },
        { "line break after the caret", "<p>ab<br>cd</p>", "ab", 2, false, "<p>abcd</p>", "ab", 2 },
        { "image with text before", "<p>ab<img src=x>cd</p>", "cd", 0, true, "<p>abcd</p>", "ab", 2 },
        { "image with text after only", "<p><img src=x>cd</p>", "cd", 0, true, "<p>cd</p>", "cd", 0 },
        // The texts that meet where two paragraphs join are one text node, as a parse of
        // the joined paragraph gives.
        { "backspace joins sibling paragraphs", "<p>ab</p><p>c<b>d</b></p>", "c", 0, true, "<p>abc<b>d</b></p>", "abc",
            2 },
        { "delete joins sibling paragraphs", "<p>ab</p><p>cd</p>", "ab", 2, false, "<p>abcd</p>", "abcd", 2 },
        { "join across an hr keeps it", "<p>ab</p><hr><p>cd</p>", "cd", 0, true, "<p>abcd</p><hr>", "abcd", 2 },
        { "join of a format and a text", "<p><b>ab</b></p><p>cd</p>", "cd", 0, true, "<p><b>ab</b>cd</p>", "ab", 2 },
        { "blank paragraph goes, skipping a list", "<p>ab</p><ul><li>x</li></ul><p>   </p>", "   ", 1, true,
            "<p>ab</p><ul><li>x</li></ul>", "ab", 2 },
        { "placeholder paragraph goes on Delete", placeholderAfter.c_str(), "\xC2\xA0", 0, false, nullptr, nullptr,
            0 },
        { "placeholder paragraph goes on Backspace", placeholderAfter.c_str(), "\xC2\xA0", 0, true, "<p>ab</p>", "ab",
            2 },
        { "lone placeholder paragraph stays", onlyPlaceholder.c_str(), "\xC2\xA0", 0, true, nullptr, nullptr, 0 },
        { "tab span before the caret", "<p>ab<span data-vel-editor-tab=\"1\">\t</span>cd</p>", "\t", 1, true,
            "<p>abcd</p>", "abcd", 2 },
        { "tab span after the caret", "<p>ab<span data-vel-editor-tab=\"1\">\t</span>cd</p>", "ab", 2, false,
            "<p>abcd</p>", "abcd", 2 },
        { "items of two lists are not joined", "<ul><li>a</li></ul><ul><li>b</li></ul>", "b", 0, true, nullptr,
            nullptr, 0 },
        { "start of the first paragraph", "<p>ab</p>", "ab", 0, true, nullptr, nullptr, 0 },
        { "end of the last paragraph", "<p>ab</p>", "ab", 2, false, nullptr, nullptr, 0 },
        { "text directly in a cell", "<table><tbody><tr><td>abc</td></tr></tbody></table>", "abc", 1, true, nullptr, nullptr, 0 },
        { "blank text directly in a cell", "<table><tbody><tr><td><p>x</p> </td></tr></tbody></table>", " ", 0, true,
            "<table><tbody><tr><td><p>x</p></td></tr></tbody></table>", "x", 1 },
        { "offset past the end", "<p>ab</p>", "ab", 3, true, nullptr, nullptr, 0 },
    };
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* text = FindText(document->Root(), c.Text);
        ASSERT_NE(text, nullptr);
        const uint64_t revision = document->Revision();
        // Start values that differ from null and 0, so that a refusal has to reset both.
        THtmlNode* caret = text;
        int offset = -1;
        const bool ok = document->DeleteAtById(text->NodeId, c.Offset, c.Backwards, caret, offset);
        if (c.Expected == nullptr) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(offset, 0);
            // Compared with the input itself, so the markup of a refused row must be spelled as
            // ToHtml writes it, quoted attributes included.
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ExpectCaretAt(*document, caret, offset, c.CaretText, c.CaretOffset);
        EXPECT_GT(document->Revision(), revision);
    }
}

TEST(DeleteAt, RefusesNonTextNodes)
{
    auto document = ParseHtmlDocument("<p>ab<img src=x></p>");
    THtmlNode* caret = nullptr;
    int offset = 0;
    EXPECT_FALSE(document->DeleteAtById(FindElement(document->Root(), "img")->NodeId, 0, true, caret, offset));
    EXPECT_FALSE(document->DeleteAtById(0, 0, true, caret, offset));
    // A parse leaves the revision at 0, and neither refused call may raise it.
    EXPECT_EQ(document->Revision(), 0u);
}
