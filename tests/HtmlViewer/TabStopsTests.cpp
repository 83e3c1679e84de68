/*
 * Checks two document edits behind the Tab key by running tables of cases on freshly parsed HTML.
 * Each case finds its text node, passes that node's id with an offset to the document, and
 * compares the serialized HTML, the returned caret and the revision counter with the expected
 * values. InsertTabById puts a tab span into paragraph text and refuses list items and cells,
 * while HandleStructuralTabById moves list items or steps between cells. The comparison is on
 * exact strings, so attribute order and spacing in the expected markup matter.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// The two escaped bytes are one UTF-8 no-break space, so the placeholder holds a real text node
// where a caret can sit.
const std::string Ph = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";
const std::string Nbsp = "\xC2\xA0";
// Starts with a space because TabSpan joins it directly to the attribute before it.
const std::string TabStyle = " style=\"white-space:pre;tab-size:4;-moz-tab-size:4;mso-tab-count:1\"";

// Extra attributes land between the interval and the style, and the caller must supply their
// leading space, as in " data-vel-tab-leader=\"dots\"".
std::string TabSpan(const std::string& extra = "")
{
    return "<span data-vel-editor-tab=\"1\" data-vel-tab-interval-px=\"48\"" + extra + TabStyle + ">\t</span>";
}

}

TEST(InsertTab, Table)
{
    struct Case {
        const char* Name;
        std::string Html;
        std::string Text;
        int Offset;
        float Position;
        THtmlEditorTabAlignment Alignment;
        THtmlEditorTabLeader Leader;
        std::string Expected; // empty: refused
        std::string CaretText;
    };
    // Position 100/3 is written as 33.333 and 200000 is cut to 100000. At 7.9 the position and
    // alignment attributes are both left out, yet the leader stays. An offset equal to the text
    // length is valid (4 in "abcd"), but 3 in "ab" is refused.
    const Case cases[] = {
        { "default tab in the middle", "<p>abcd</p>", "abcd", 2, 0, hetaLeft, hetlNone, "<p>ab" + TabSpan() + "cd</p>",
            "cd" },
        { "at the end a placeholder follows", "<p>abcd</p>", "abcd", 4, 0, hetaLeft, hetlNone,
            "<p>abcd" + TabSpan() + Ph + "</p>", Nbsp },
        { "at the start", "<p>abcd</p>", "abcd", 0, 0, hetaLeft, hetlNone, "<p>" + TabSpan() + "abcd</p>", "abcd" },
        { "in a placeholder", "<p>" + Ph + "</p>", Nbsp, 0, 0, hetaLeft, hetlNone, "<p>" + TabSpan() + Ph + "</p>",
            Nbsp },
        { "position with one decimal", "<p>ab</p>", "ab", 1, 120.5f, hetaRight, hetlDots,
            "<p>a" + TabSpan(" data-vel-tab-position-px=\"120.5\" data-vel-tab-alignment=\"right\" data-vel-tab-leader=\"dots\"")
                + "b</p>",
            "b" },
        { "position rounded to three decimals", "<p>ab</p>", "ab", 1, 100.0f / 3, hetaCenter, hetlMiddleDot,
            "<p>a" + TabSpan(" data-vel-tab-position-px=\"33.333\" data-vel-tab-alignment=\"center\" data-vel-tab-leader=\"middle-dot\"")
                + "b</p>",
            "b" },
        { "position clamped", "<p>ab</p>", "ab", 1, 200000, hetaDecimal, hetlUnderline,
            "<p>a" + TabSpan(" data-vel-tab-position-px=\"100000\" data-vel-tab-alignment=\"decimal\" data-vel-tab-leader=\"underline\"")
                + "b</p>",
            "b" },
        { "position below 8 not written", "<p>ab</p>", "ab", 1, 7.9f, hetaLeft, hetlDashes,
            "<p>a" + TabSpan(" data-vel-tab-leader=\"dashes\"") + "b</p>", "b" },
        { "not in a list item", "<ul><li>ab</li></ul>", "ab", 1, 0, hetaLeft, hetlNone, "", "" },
        { "not in a cell", "<table><tbody><tr><td>ab</td></tr></tbody></table>", "ab", 1, 0, hetaLeft, hetlNone, "",
            "" },
        { "offset past the end", "<p>ab</p>", "ab", 3, 0, hetaLeft, hetlNone, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* text = FindText(document->Root(), c.Text);
        ASSERT_NE(text, nullptr);
        // Starts non-null, with the offset at -1, so the checks below prove that the call wrote
        // both: null on refusal, offset 0 on success.
        THtmlNode* caret = text;
        int offset = -1;
        const bool ok
            = document->InsertTabById(text->NodeId, c.Offset, c.Position, c.Alignment, c.Leader, caret, offset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(document->ToHtml(), c.Html);
            // A refused call must leave the counter where parsing left it, at 0.
            EXPECT_EQ(document->Revision(), 0u);
            continue;
        }
        // A failed ASSERT returns from the whole test, so the remaining cases would not run.
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ASSERT_NE(caret, nullptr);
        EXPECT_EQ(caret->Text, c.CaretText);
        EXPECT_EQ(offset, 0);
        // The caret node must be registered under its own id, because later edits address nodes by
        // id.
        EXPECT_EQ(document->FindNodeById(caret->NodeId), caret);
        // Splitting the text, adding the span and adding a placeholder together count as one
        // revision.
        EXPECT_EQ(document->Revision(), 1u);
    }
}

TEST(StructuralTab, Table)
{
    struct Case {
        const char* Name;
        std::string Html;
        std::string Text;
        int Offset;
        bool Backwards;
        bool Handled;
        std::string Expected; // the document afterwards
        std::string CaretText;
        int CaretOffset;
        bool Changed;
    };
    // The spaces around "cd" show that cell text is kept as is: moving forward puts the caret at
    // 0, before the leading space, while moving back into "ab" puts it at the end, 2.
    const std::string twoCells = "<table><tbody><tr><td>ab</td><td> cd </td></tr></tbody></table>";
    const std::string nested = "<table><tbody><tr><td><table><tbody><tr><td>in</td></tr></tbody></table></td>"
                               "<td>out</td></tr></tbody></table>";
    // Outdenting "a" from a, b, c places it after its former parent "p", and b and c stay nested
    // there. Tab in the last cell copies the row's cell tags and attributes, such as class and
    // colspan, but not its text, and only the first new cell gets a placeholder.
    const Case cases[] = {
        { "indent into the previous item's list", "<ul><li>a<ul><li>x</li></ul></li><li>b</li></ul>", "b", 1, false,
            true, "<ul><li>a<ul><li>x</li><li>b</li></ul></li></ul>", "b", 1, true },
        { "indent makes a list of the same kind", "<ul><li>a<ol><li>x</li></ol></li><li>b</li></ul>", "b", 0, false,
            true, "<ul><li>a<ol><li>x</li></ol><ul><li>b</li></ul></li></ul>", "b", 0, true },
        { "first item cannot be indented", "<ul><li>a</li></ul>", "a", 0, false, false, "<ul><li>a</li></ul>", "", 0,
            false },
        { "outdent the first of three", "<ul><li>p<ul><li>a</li><li>b</li><li>c</li></ul></li></ul>", "a", 0, true,
            true, "<ul><li>p<ul><li>b</li><li>c</li></ul></li><li>a</li></ul>", "a", 0, true },
        { "outdent the only item drops the list", "<ul><li>p<ul><li>a</li></ul></li></ul>", "a", 1, true, true,
            "<ul><li>p</li><li>a</li></ul>", "a", 1, true },
        { "outdent from a top-level list", "<ul><li>a</li></ul>", "a", 0, true, false, "<ul><li>a</li></ul>", "", 0,
            false },
        { "next cell", twoCells, "ab", 1, false, true, twoCells, " cd ", 0, false },
        { "previous cell", twoCells, " cd ", 0, true, true, twoCells, "ab", 2, false },
        { "first cell backwards", twoCells, "ab", 0, true, false, twoCells, "", 0, false },
        { "last cell adds a row", "<table><tbody><tr><th class=\"h\">a</th><td colspan=\"2\">b</td></tr></tbody></table>",
            "b", 0, false, true,
            "<table><tbody><tr><th class=\"h\">a</th><td colspan=\"2\">b</td></tr><tr><th class=\"h\">" + Ph
                + "</th><td colspan=\"2\"></td></tr></tbody></table>",
            Nbsp, 0, true },
        { "nested table is its own", nested, "in", 0, false, true,
            "<table><tbody><tr><td><table><tbody><tr><td>in</td></tr><tr><td>" + Ph
                + "</td></tr></tbody></table></td><td>out</td></tr></tbody></table>",
            Nbsp, 0, true },
        { "outside lists and tables", "<p>a</p>", "a", 0, false, false, "<p>a</p>", "", 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* text = FindText(document->Root(), c.Text);
        ASSERT_NE(text, nullptr);
        THtmlNode* caret = text;
        int offset = -1;
        // Starts true so that unhandled cases and plain cell moves prove the call resets it to
        // false.
        bool changed = true;
        const bool handled = document->HandleStructuralTabById(text->NodeId, c.Offset, c.Backwards, caret, offset, changed);
        EXPECT_EQ(handled, c.Handled);
        EXPECT_EQ(changed, c.Changed);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        // Only tests whether the counter moved, so a structural edit may take more than one step.
        EXPECT_EQ(document->Revision() > 0, c.Changed);
        if (!handled) {
            EXPECT_EQ(caret, nullptr);
            continue;
        }
        ExpectCaretAt(*document, caret, offset, c.CaretText, c.CaretOffset);
    }
}
