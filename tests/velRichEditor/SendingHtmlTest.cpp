// The editor's document as it goes out: the HTML without the editor's own marks and bare
// spans, the plain text with list, number and quote markers.

#include "velRichEditor/Export/SendingHtml.h"

#include <gtest/gtest.h>

namespace {

using velRichEditor::HtmlForSending;
using velRichEditor::PlainTextForSending;

TEST(SendingHtml, LeavesOutTheEditorsMarksAndSpansThatCarryNothing)
{
    struct TCase {
        const char* Name;
        std::string Html;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        { "bare span per line", "<p><span>eins</span></p><p><span>zwei</span></p>", "<p>eins</p><p>zwei</p>" },
        { "nested bare spans", "<p><span><span style=\"font-weight:bold\"><span>fett</span></span></span></p>",
            "<p><span style=\"font-weight:bold\">fett</span></p>" },
        { "empty spans", "<p>a<span></span><span style=\"\"></span>b</p>", "<p>ab</p>" },
        { "object marks", "<p><img src=\"cid:x\" data-vel-object-id=\"0f8fad5b-d9cb-469f-a165-70867728950e\" "
                          "data-vel-object-anchor=\"inline\" data-vel-object-wrap=\"inline\" style=\"width:12px\"></p>",
            "<p><img src=\"cid:x\" style=\"width:12px\"></p>" },
        { "caret placeholder", "<p><span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span></p>",
            "<p></p>" },
        { "list mark", "<ul data-vel-editor-list-source-tag=\"p\"><li>x</li></ul>", "<ul><li>x</li></ul>" },
        { "styled span stays", "<p><span style=\"color:#ff0000\">rot</span></p>", "<p><span style=\"color:#ff0000\">rot</span></p>" },
    };
    for (const TCase& c : cases) {
        const std::string html = HtmlForSending("<html><body>" + c.Html + "</body></html>");
        EXPECT_EQ(html, "<html><body>" + c.Expected + "</body></html>") << c.Name;
    }
}

TEST(SendingHtml, ThePlainTextKeepsListNumberAndQuoteMarkers)
{
    struct TCase {
        const char* Name;
        std::string Html;
        std::string Expected;
    };
    const std::vector<TCase> cases = {
        { "paragraphs", "<p><span>eins</span></p><p>zwei</p>", "eins\r\nzwei" },
        { "bullets", "<p>Liste:</p><ul><li>Punkt eins</li><li>Punkt zwei</li></ul>", "Liste:\r\n- Punkt eins\r\n- Punkt zwei" },
        { "numbers from the start", "<ol start=\"3\"><li>drei</li><li>vier</li></ol>", "3. drei\r\n4. vier" },
        { "nested list", "<ul><li>a<ol><li>b</li></ol></li></ul>", "- a\r\n  1. b" },
        { "quote", "<p>Ja.</p><blockquote><p>Kommst du?</p><blockquote><p>Wann?</p></blockquote></blockquote>",
            "Ja.\r\n> Kommst du?\r\n>> Wann?" },
        { "line break and empty line", "<p>a<br>b</p><p><br></p><p>c</p>", "a\r\nb\r\n\r\nc" },
        { "table cells", "<table><tr><td>A</td><td>B</td></tr></table>", "A\tB" },
        { "placeholder and head", "<head><title>T</title></head><p><span data-vel-editor-placeholder=\"1\">\xC2\xA0</span></p><p>x</p>",
            "\r\nx" },
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PlainTextForSending("<html><body>" + c.Html + "</body></html>"), c.Expected) << c.Name;
}

}
