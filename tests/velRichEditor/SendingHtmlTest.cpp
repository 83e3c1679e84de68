// The editor's document as it goes out: the HTML without the editor's own marks and bare
// spans, the plain text with list, number and quote markers.

#include "velRichEditor/Export/SendingHtml.h"

#include <gtest/gtest.h>

namespace {

using velRichEditor::HtmlForSending;
using velRichEditor::PlainTextForSending;

// Every case runs through the same html and body wrapper on the input and the expected side, and
// the whole result is compared. A change to the markup around the fragment therefore fails the
// test just as a change inside it does.
TEST(SendingHtml, LeavesOutTheEditorsMarksAndSpansThatCarryNothing)
{
    struct TCase {
        const char* Name;
        std::string Html;
        std::string Expected;
    };
    // Of the three nested spans only the middle one carries a style, so the outer and inner ones
    // go and their text moves up into it. A style attribute with an empty value counts as none.
    // The caret placeholder goes together with its no-break space although it has a style, which
    // leaves an empty paragraph. On the picture only the data-vel attributes go; src and style
    // stay.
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
        // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the name
        // tells which one failed.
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
    // Blocks are joined by CR LF with none after the last. The inner list starts its own count at
    // 1 and is indented by two blanks, and a quote in a quote doubles the sign before its single
    // blank. A paragraph holding just a line break gives one empty line, not two. The
    // placeholder's no-break space is dropped but its paragraph still counts as a line, so that
    // result begins with CR LF; the title in the head adds nothing.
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

// A reply's quoted original (between the two comments, wherever they stand), a plain
// original in a pre block and links: the plain text keeps every line of the quote, each
// after "> ", and writes a link's address after its text.
TEST(SendingHtml, ThePlainTextQuotesTheMarkedOriginalLineByLineAndKeepsLinkAddresses)
{
    struct TCase {
        const char* Name;
        std::string Html;
        std::string Expected;
    };
    // A mail address is written without its scheme, and no address follows when the link text
    // already equals it or when the link is a fragment or cid reference. An empty line in the
    // quote becomes the bare sign with no blank after it. A blockquote inside the marked part adds
    // to its depth, giving two signs. When the start comment sits inside a div and the end comment
    // outside, the paragraph between them is still quoted. An end without a start quotes nothing.
    const std::vector<TCase> cases = {
        { "pre lines", "<pre>eins\nzwei\n\nvier</pre>", "eins\r\nzwei\r\n\r\nvier" },
        { "pre-wrap keeps blanks", "<div style=\"font-family:x; WHITE-SPACE: pre-wrap\">a  b\r\nc</div>", "a  b\r\nc" },
        { "pre-line collapses blanks", "<div style=\"white-space:pre-line\">a  b\nc</div>", "a b\r\nc" },
        { "link", "<p>Hier ist <a href=\"https://example.test/plan?x=1\">ein Link</a>.</p>", "Hier ist ein Link <https://example.test/plan?x=1>." },
        { "link that is its address", "<p><a href=\"https://example.test/\">https://example.test/</a></p>", "https://example.test/" },
        { "mail link", "<p><a href=\"mailto:max@example.test\">Max</a> und <a href=\"mailto:eva@example.test\">eva@example.test</a></p>",
            "Max <max@example.test> und eva@example.test" },
        { "fragment and picture links", "<p><a href=\"#oben\">oben</a> <a href=\"cid:bild\">Bild</a></p>", "oben Bild" },
        { "marked quote", "<p>Danke!</p><!--q-start--><div><div><b>Von:</b> Max</div>"
                          "<pre>Zeile eins\nZeile zwei\n\nZeile vier</pre><p>mit <a href=\"https://example.test\">Link</a></p></div><!--q-end-->"
                          "<p>Gru&szlig;</p>",
            "Danke!\r\n> Von: Max\r\n> Zeile eins\r\n> Zeile zwei\r\n>\r\n> Zeile vier\r\n> mit Link <https://example.test>\r\nGruß" },
        { "quote inside the marked one", "<!--q-start--><p>a</p><blockquote><p>b</p></blockquote><!--q-end-->", "> a\r\n>> b" },
        { "markers in other places of the tree", "<div><!--q-start--><p>a</p></div><p>b</p><!--q-end--><p>c</p>", "> a\r\n> b\r\nc" },
        { "an end without a start", "<p>a</p><!--q-end--><p>b</p>", "a\r\nb" },
    };
    // The pair holds the texts of the start and end comments, without the comment signs. Cases
    // that contain neither comment get the pair too, so they also show that it changes nothing
    // there.
    for (const TCase& c : cases)
        EXPECT_EQ(PlainTextForSending("<html><body>" + c.Html + "</body></html>", { "q-start", "q-end" }), c.Expected) << c.Name;
}

}
