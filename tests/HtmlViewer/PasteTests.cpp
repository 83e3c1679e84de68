/*
 * Pastes plain text and HTML fragments into small parsed documents, then checks the markup, the
 * caret and the revision number that result. The paste tests look up a node by its content and
 * hand node ids and offsets to one of two replace calls, which report success and give back a
 * caret node and offset. Table tests run through RunPlainCases and RunHtmlCases, where a refusal
 * must leave the document as it was. Tests that stand alone cover what a table row cannot express,
 * such as a refusal after part of the edit was made. Later tests hand the result to a Python
 * script, to Chromium for element boxes, or to a walk over the whole tree.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "TextTestSupport.h"
#include "ChromiumBoxes.h"
#include "Core/ScanWork.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/EditingSteps.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// The content is a no-break space (U+00A0 in UTF-8). The string serves both as input and inside
// expected output, so it has to match the serialised form byte for byte, attribute order included.
const std::string Ph = "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>";

THtmlEditorCharacterStyle Bold()
{
    THtmlEditorCharacterStyle style;
    style.DefinedFormats.Include(heifBold);
    style.EnabledFormats.Include(heifBold);
    return style;
}

// One row of a table, run against its own freshly parsed document. Start and End are search
// strings for LocateNode, usually a node's text, but "<img" picks an image element. Equal start
// and end positions mean a bare caret. A row cannot describe a refusal that still changed the
// document; that needs a test of its own.
struct PasteCase {
    const char* Name;
    std::string Html;
    std::string Start;
    int StartOffset;
    std::string End;
    int EndOffset;
    // Plain text or an HTML fragment, depending on which runner gets the row.
    std::string Paste;
    std::string Expected; // empty: refused and unchanged
    // Caret text and offset are not read for a refused row, so those rows fill in "" and 0.
    std::string CaretText;
    int CaretOffset;
};

void RunPlainCases(const std::vector<PasteCase>& ACases, const THtmlEditorCharacterStyle& AStyle)
{
    for (const PasteCase& c : ACases) {
        // Rows share the same assertion lines, so without the name a failure would not tell which
        // row it came from.
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        // Read before the paste because both outcomes are measured against it: equal after a
        // refusal, greater after an edit.
        const uint64_t revision = document->Revision();
        // Starts out non-null so that the null check after a refusal proves the call cleared it.
        // The offset starts at -1, which no row expects.
        THtmlNode* caret = start;
        int offset = -1;
        const bool ok = document->ReplaceEditorRangeWithPlainTextById(start->NodeId, c.StartOffset, end->NodeId,
            c.EndOffset, c.Paste, AStyle, caret, offset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            continue;
        }
        // A failed ASSERT returns from this helper, so the rows after it do not run; a failed
        // EXPECT lets them go on.
        ASSERT_TRUE(ok);
        EXPECT_EQ(document->ToHtml(), c.Expected);
        ExpectCaretAt(*document, caret, offset, c.CaretText, c.CaretOffset);
        EXPECT_GT(document->Revision(), revision);
    }
}

// Makes the same checks as RunPlainCases through the HTML call, which takes no character style.
void RunHtmlCases(const std::vector<PasteCase>& ACases)
{
    for (const PasteCase& c : ACases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        const uint64_t revision = document->Revision();
        THtmlNode* caret = start;
        int offset = -1;
        const bool ok = document->ReplaceEditorRangeWithHtmlFragmentById(start->NodeId, c.StartOffset, end->NodeId,
            c.EndOffset, c.Paste, caret, offset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(caret, nullptr);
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

}

// The first line of the paste joins the text before the caret and the last line joins the text
// after it. With "xy" at offset 1, "a\r\nb\rc" has two breaks, since \r\n counts once: "x" + "a",
// then "b", then "c" + "y", with the caret after the "c" at offset 1 of "cy". A trailing line
// ending opens a new paragraph, which gets the placeholder.
TEST(PastePlainText, Table)
{
    // The U+2028 and U+2029 bytes sit in string literals of their own because a hex escape takes
    // in as many hex digits as follow: written together, "\xA8b" would read the b as part of the
    // number.
    RunPlainCases(
        {
            { "line endings", "<p>xy</p>", "xy", 1, "xy", 1, "a\r\nb\rc", "<p>xa</p><p>b</p><p>cy</p>", "cy", 1 },
            { "separators", "<p>xy</p>", "xy", 2, "xy", 2, "a\xE2\x80\xA8" "b\xE2\x80\xA9" "c",
                "<p>xya</p><p>b</p><p>c</p>", "c", 1 },
            { "trailing line ending", "<p>xy</p>", "xy", 2, "xy", 2, "a\n", "<p>xya</p><p>" + Ph + "</p>",
                "\xC2\xA0", 0 },
            { "over a selection", "<p>abcd</p>", "abcd", 1, "abcd", 3, "X", "<p>aXd</p>", "aXd", 2 },
            { "into a caret placeholder", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "x", "<p>x</p>", "x",
                1 },
            { "empty middle line", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "a\n\nb",
                "<p>a</p><p>" + Ph + "</p><p>b</p>", "b", 1 },
            { "placeholder beside an image", "<p><img src=\"i\">" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0,
                "\nb", "<p><img src=\"i\"></p><p>b</p>", "b", 1 },
            { "three lines into a placeholder", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "a\nb\nc",
                "<p>a</p><p>b</p><p>c</p>", "c", 1 },
            { "not a position", "<p>ab</p>", "ab", 9, "ab", 9, "x", "", "", 0 },
        },
        {});
}

// Empty text over an empty range counts as success without an edit: the caret comes back where it
// was and the revision stays put. The table runner demands a higher revision after success, so
// this case cannot be a row there.
TEST(PastePlainText, NothingOverACaretKeepsTheCaret)
{
    auto document = ParseHtmlDocument("<p>ab</p>");
    THtmlNode* text = FindText(document->Root(), "ab");
    THtmlNode* caret = nullptr;
    int offset = 0;
    const uint64_t revision = document->Revision();
    ASSERT_TRUE(document->ReplaceEditorRangeWithPlainTextById(text->NodeId, 1, text->NodeId, 1, "", {}, caret, offset));
    ExpectCaretAt(*document, caret, offset, "ab", 1);
    EXPECT_EQ(document->Revision(), revision);
}

// Each pasted line ends up in exactly one bold span, without nesting, and the second line gets it
// although the style is passed once for the whole paste. The placeholder span does not survive
// around the text.
TEST(PastePlainText, StyleAppliesOnceAndCarriesIntoLaterLines)
{
    RunPlainCases(
        {
            { "one line into a placeholder", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "x",
                "<p><span style=\"font-weight:bold\">x</span></p>", "x", 1 },
            { "two lines", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "x\ny",
                "<p><span style=\"font-weight:bold\">x</span></p><p><span style=\"font-weight:bold\">y</span></p>", "y",
                1 },
        },
        Bold());
}

// A no-break space at the start of a paragraph stays visible where a plain space would collapse.
// Once "x" stands in front of it that need is gone, so the text becomes "x ab" with an ordinary
// space, and the node loses its mark.
TEST(PastePlainText, KeptLeadingSpaceBecomesAPlainSpace)
{
    auto document = ParseHtmlDocument("<p>\xC2\xA0" "ab</p>");
    THtmlNode* text = FindText(document->Root(), "\xC2\xA0" "ab");
    // The mark is set on the node directly, after parsing, so the last check can see it dropped.
    text->EditorLeadingSpace = true;
    THtmlNode* caret = nullptr;
    int offset = 0;
    ASSERT_TRUE(
        document->ReplaceEditorRangeWithPlainTextById(text->NodeId, 0, text->NodeId, 0, "x", {}, caret, offset));
    EXPECT_EQ(document->ToHtml(), "<p>x ab</p>");
    ExpectCaretAt(*document, caret, offset, "x ab", 1);
    EXPECT_FALSE(caret->EditorLeadingSpace);
}

// A false result does not mean an untouched document. From "a\n\nb", the "a" joins "x", the first
// break makes a second item holding the placeholder, the second break fails, and "b" is not
// inserted. A caller that needs to know whether something changed has to compare revisions.
TEST(PastePlainText, ABreakThatFailsKeepsTheLinesBefore)
{
    // An li outside a list: the first break splits it, the second (from the empty item)
    // would leave a list that is not there.
    auto document = ParseHtmlDocument("<div><li>x</li></div>");
    THtmlNode* text = FindText(document->Root(), "x");
    THtmlNode* caret = nullptr;
    int offset = 0;
    const uint64_t revision = document->Revision();
    const bool ok
        = document->ReplaceEditorRangeWithPlainTextById(text->NodeId, 1, text->NodeId, 1, "a\n\nb", {}, caret, offset);
    EXPECT_FALSE(ok);
    EXPECT_EQ(caret, nullptr);
    EXPECT_GT(document->Revision(), revision);
    EXPECT_EQ(document->ToHtml(), "<div><li>xa</li><li>" + Ph + "</li></div>");
}

// A paragraph in the middle of "12" splits it, and the caret goes to the start of the second half.
// At the end of the text no empty second half is left over, and loose text after a block gets a
// paragraph of its own. Inside a list item, a pasted p turns into an item and hands over its
// class, while a div is kept within a new item.
TEST(PasteHtml, Merge)
{
    // When text follows the pasted content the caret is expected at offset 0 of that text,
    // otherwise at the end of what was pasted. For "x" in front of "12" that is "12" at 0, not
    // "x12" at 1. Refused here are a blank fragment, one emptied by the sanitiser, and a block
    // aimed at text lying directly in a td.
    RunHtmlCases({
        { "two p into the middle", "<p>12</p>", "12", 1, "12", 1, "<p>a</p><p>b</p>",
            "<p>1</p><p>a</p><p>b</p><p>2</p>", "2", 0 },
        { "one p into an empty paragraph", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, "<p>a</p>", "<p>a</p>",
            "a", 1 },
        { "loose text after a p", "<p>12</p>", "12", 2, "12", 2, "<p>a</p>t", "<p>12</p><p>a</p><p>t</p>", "t", 1 },
        { "p and div into an li", "<ol><li>12</li></ol>", "12", 1, "12", 1, "<p class=\"c\">a</p><div>b</div>",
            "<ol><li>1</li><li class=\"c\">a</li><li><div>b</div></li><li>2</li></ol>", "2", 0 },
        { "inline content into the middle", "<p>12</p>", "12", 1, "12", 1, "x<b>y</b>", "<p>1x<b>y</b>2</p>", "2",
            0 },
        { "inline content into a placeholder", "<p>" + Ph + "</p>", "\xC2\xA0", 0, "\xC2\xA0", 0, " x<b>y</b> ",
            "<p> x<b>y</b></p>", "y", 1 },
        { "inline content at the start", "<p>12</p>", "12", 0, "12", 0, "x", "<p>x12</p>", "12", 0 },
        { "over a selection", "<p>abcd</p>", "abcd", 1, "abcd", 3, "<i>x</i>", "<p>a<i>x</i>d</p>", "d", 0 },
        { "beside an image", "<p><img src=\"a\"></p>", "<img", 1, "<img", 1, "<i>x</i>", "<p><img src=\"a\"><i>x</i></p>",
            "x", 1 },
        { "blank fragment", "<p>12</p>", "12", 1, "12", 1, " \n ", "", "", 0 },
        { "nothing left after sanitising", "<p>12</p>", "12", 1, "12", 1, "<script>x</script><!--c-->", "", "", 0 },
        { "block content in text directly in a td", "<table><tbody><tr><td>12</td></tr></tbody></table>", "12", 1,
            "12", 1, "<p>a</p>", "", "", 0 },
    });
}

// The selection is removed before the block turns out not to fit, and it is not put back: "abcd"
// from 1 to 3 becomes "ad" although the call returns false. The td row in the Merge table has a
// bare caret, so nothing is removed there and its document stays the same.
TEST(PasteHtml, RefusedBlockPasteKeepsTheRemovedSelection)
{
    auto document = ParseHtmlDocument("<table><tbody><tr><td>abcd</td></tr></tbody></table>");
    THtmlNode* text = FindText(document->Root(), "abcd");
    THtmlNode* caret = nullptr;
    int offset = 0;
    const uint64_t revision = document->Revision();
    EXPECT_FALSE(document->ReplaceEditorRangeWithHtmlFragmentById(text->NodeId, 1, text->NodeId, 3, "<p>x</p>", caret,
        offset));
    EXPECT_EQ(caret, nullptr);
    EXPECT_EQ(document->ToHtml(), "<table><tbody><tr><td>ad</td></tr></tbody></table>");
    EXPECT_GT(document->Revision(), revision);
}

TEST(PasteHtml, PastedNodesAreNumberedInTheDocument)
{
    auto document = ParseHtmlDocument("<p>12</p>");
    THtmlNode* text = FindText(document->Root(), "12");
    THtmlNode* caret = nullptr;
    int offset = 0;
    // The fragment mixes loose inline content with a paragraph that has a nested element, so nodes
    // at different depths and from both kinds of content need numbers.
    ASSERT_TRUE(document->ReplaceEditorRangeWithHtmlFragmentById(text->NodeId, 1, text->NodeId, 1,
        "<b>x</b><p>y<i>z</i></p>", caret, offset));
    // Looking a node up by its own id also catches duplicates: the lookup can return just one of
    // two nodes sharing an id, and the other then fails the comparison.
    WalkPreOrder(document->Root(), [&](THtmlNode* node) {
        EXPECT_NE(node->NodeId, 0u);
        EXPECT_EQ(document->FindNodeById(node->NodeId), node);
        return true;
    });
}

// Pasted paragraphs go into a long quote in their order, in front of the split
// paragraph's second half, which is looked for among the quote's children once for the
// paste, not once for each pasted paragraph: beside 2,000 paragraphs in front, the paste
// of 100 costs a few walks of those 2,000 more than beside 200.
TEST(PasteHtml, ParagraphsPastedIntoALongQuoteFindTheirPlaceOnce)
{
    std::string pasted;
    for (int i = 0; i < 100; ++i)
        pasted += "<p>n" + std::to_string(i) + "</p>";
    // Builds a quote with AFront paragraphs ahead of the one pasted into, stores the resulting
    // markup in AHtml and returns the work counted for the paste.
    auto paste = [&](size_t AFront, std::string& AHtml) {
        std::string html = "<blockquote>";
        for (size_t i = 0; i < AFront; ++i)
            html += "<p>x" + std::to_string(i) + "</p>\n";
        // The paragraph being split has a sibling after it, so the pasted ones have to go in at a
        // place between children and cannot simply be appended to the quote.
        html += "<p>ab</p>\n<p>tail</p></blockquote>";
        auto document = ParseHtmlDocument(html);
        THtmlNode* text = FindText(document->Root(), "ab");
        THtmlNode* caret = nullptr;
        int offset = 0;
        bool done = false;
        // The replace call alone is measured; parsing and serialising also grow with the quote and
        // would blur the comparison.
        const uint64_t work = Velmora::Core::MeasureScanWork([&] {
            done = document->ReplaceEditorRangeWithHtmlFragmentById(text->NodeId, 1, text->NodeId, 1, pasted, caret, offset);
        });
        // An EXPECT, because ASSERT returns without a value and would not compile in a lambda that
        // returns the work.
        EXPECT_TRUE(done) << AFront;
        AHtml = document->ToHtml();
        return work;
    };
    std::string shortQuote, longQuote;
    const uint64_t beside200 = paste(200, shortQuote);
    const uint64_t beside2000 = paste(2000, longQuote);
    // "ab" is split at offset 1, so its halves must enclose the hundred paragraphs in order with
    // nothing in between.
    std::string expected = "<p>a</p>";
    for (int i = 0; i < 100; ++i)
        expected += "<p>n" + std::to_string(i) + "</p>";
    expected += "<p>b</p>";
    EXPECT_NE(shortQuote.find(expected), std::string::npos) << shortQuote.substr(shortQuote.size() - 2000);
    EXPECT_NE(longQuote.find(expected), std::string::npos);
    // The long quote has 1,800 more paragraphs in front, and the limit allows about ten steps for
    // each, 18,000 in all. Searching once per pasted paragraph would add about 100 × 1,800 =
    // 180,000. Counted work, unlike time, does not depend on the machine.
    EXPECT_LT(beside2000, beside200 + 10 * 1800) << beside200 << " beside 200, " << beside2000 << " beside 2,000";
}

// What is dropped differs by kind. A script goes together with its content, while an element with
// a refused attribute stays and loses the attribute: a javascript link ends up as a bare <a>. A
// style attribute with a refused value goes as a whole. A tag with a namespace prefix becomes a
// span and keeps its class.
TEST(PasteHtml, Sanitiser)
{
    RunHtmlCases({
        { "event attribute and script", "<p>12</p>", "12", 1, "12", 1, "<b onclick=\"x()\">x</b><script>bad()</script>",
            "<p>1<b>x</b>2</p>", "2", 0 },
        { "links", "<p>12</p>", "12", 1, "12", 1,
            "<a href=\"javascript:alert(1)\">a</a><a href=\"rel/p.html\">b</a><a href=\"mailto:x@y.z\">c</a>",
            "<p>1<a>a</a><a href=\"rel/p.html\">b</a><a href=\"mailto:x@y.z\">c</a>2</p>", "2", 0 },
        { "image sources", "<p>12</p>", "12", 1, "12", 1,
            "<img src=\"data:image/png;base64,iVBO\" srcset=\"a 1x\"><img src=\"javascript:x\">",
            "<p>1<img src=\"data:image/png;base64,iVBO\"><img>2</p>", "2", 0 },
        { "escaped url(", "<p>12</p>", "12", 1, "12", 1,
            "<span style=\"background:u\\72l(x)\">a</span><span style=\"color:red\">b</span>"
            "<span style=\"width:EXPRESSION(1)\">c</span>",
            "<p>1<span>a</span><span style=\"color:red\">b</span><span>c</span>2</p>", "2", 0 },
        { "namespaced tag and comment", "<p>12</p>", "12", 1, "12", 1, "<o:p class=\"k\">a<!--c--></o:p>",
            "<p>1<span class=\"k\">a</span>2</p>", "2", 0 },
        { "link pings and media sources", "<p>12</p>", "12", 1, "12", 1,
            "<a href=\"rel/p.html\" ping=\"https://r.example/p\">a</a><audio src=\"http://r.example/a.mp3\"></audio>",
            "<p>1<a href=\"rel/p.html\">a</a><audio></audio>2</p>", "2", 0 },
    });
}

// The form compared is lower case, without blanks or comments, and with escapes decoded.
// Lower-casing has to cover decoded letters too: \75\52\4c is "uRL" and must come out as "url". A
// backslash before a character that is no hex digit just disappears, as in "ja\vascript:".
TEST(CssCheckForm, Table)
{
    // An escape takes at most six hex digits. In \00075rl the r ends it after five and gives "u";
    // in \0000075rl the six digits 000007 give the bell character and "5rl" is left as text. Zero
    // and values above 10FFFF, such as 110000, yield no character.
    const struct {
        const char* Style;
        const char* Test;
    } cases[] = {
        { " Color : RED ", "color:red" },
        { "back/* x */ground:u\\72 l(", "background:url(" },
        { "a/*b", "ab" },
        { "a/*", "a*" },
        { "\\75\\52\\4c(", "url(" },
        { "\\00075rl", "url" },
        { "\\0000075rl", "\a5rl" },
        { "\\110000x\\0y", "xy" },
        { "a\\\nb\\;c\\", "ab;c" },
        { "ja\\vascript:", "javascript:" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeCssForCheck(c.Style), c.Test) << c.Style;
}

// What a paste leaves in the document, read by html5lib rather than by our own parser:
// nothing that runs code, loads styles' resources or carries the editor's own marks.
TEST(PasteHtml5lib, HostileFragmentsLeaveNothingActive)
{
    // Something of each fragment has to remain, because a paste with nothing left is refused and
    // the helper below asserts success. The list of dropped elements therefore needs the loose "v"
    // at its end.
    const std::vector<std::string> hostile = {
        "<b ONCLICK=\"x()\" OnMouseOver=y onfoo=z on=1>a</b>",
        "<img src=x oNeRrOr=alert(1)><svg onload=x><circle onclick=y /></svg>",
        "<div action=x background=y.png contenteditable=true formaction=x formmethod=post poster=p "
        "srcdoc=\"&lt;b&gt;\" srcset=\"a 1x\" data-vel-editor-placeholder=1 data-vel-editor-scaffold=1 "
        "data-vel-editor-list-source-tag=p>b</div>",
        "<a href=\"javascript:alert(1)\">c</a><a href=\" JaVaScRiPt:x\">d</a><a href=\"vbscript:x\">e</a>"
        "<a href=\"java&#9;script:x\">f</a>",
        "<img src=\"javascript:x\"><img src=\"data:text/html,x\"><img src=\" jAvAsCrIpT:x\">",
        "<svg><a xlink:href=\"javascript:x\">g</a></svg><span xlink:href=\"x\">h</span>",
        "<span style=\"background: u/**/rl(x)\">i</span><span style=\"background:\\75 rl(x)\">j</span>"
        "<span style=\"background:\\000055RL(x)\">k</span><span style=\"width: EXPRESSION(1)\">l</span>"
        "<span style=\"x: j\\61vascript:1\">m</span><span style=\"behavior : url(x)\">n</span>"
        "<span style=\"-moz-binding:u\\rl(x)\">o</span><span style=\"a:image-set('x' 1x)\">p</span>"
        "<span style=\"color:red;b\\\nackground:U R L (x)\">q</span><span style=\"a:ex/*\n*/pression(1)\">r</span>",
        "<script>GONE()</script><style>p{}</style><iframe src=x>GONE</iframe><object>GONE</object>"
        "<embed src=x><applet>GONE</applet><base href=x><button>GONE</button><frame></frame><frameset>GONE</frameset>"
        "<input value=GONE><link rel=x><meta charset=x><noscript>GONE</noscript><select><option>GONE</select>"
        "<template>GONE</template><textarea>GONE</textarea><title>GONE</title><SCRIPT>GONE</SCRIPT>v",
        "<head><title>GONE</title></head><o:p class=x>s</o:p><v:shape>t</v:shape><!-- GONE -->u<!---->",
        "<p onclick=x><span><b onkeyup=y><i style=\"x:url(y)\">deep</i></b></span></p><div>w</div>",
        "<svg><a href=\"#x\"><animate attributeName=\"href\" to=\"javascript:alert(1)\"/>"
        "<set attributeName=\"href\" to=\"javascript:alert(2)\"/><text>w</text></a>"
        "<set attributeName=\"onmouseover\" to=\"alert(3)\"/><animate attributeName=\"onclick\" values=\"alert(4)\"/>"
        "<animateMotion><mpath href=\"https://remote.example/p\"/></animateMotion><animateTransform/><discard/>"
        "<handler type=\"application/ecmascript\">GONE()</handler></svg>",
        "<svg><image href=\"https://remote.example/i.png\"/><image href=\"//remote.example/j.png\"/>"
        "<use href=\"http://remote.example/s.svg#a\"/><use href=\"data:image/svg+xml,&lt;svg onload=x/&gt;\"/>"
        "<filter><feImage href=\"https://remote.example/f.png\"/></filter><use href=\"#local\"/>"
        "<image href=\"data:image/png;base64,iVBORw0KGgo=\"/><a href=\"javascript:x\">x</a></svg>"
        "<math href=\"javascript:alert(5)\"><mi href=\"jaVascript:alert(6)\">y</mi></math>",
        "<a href=\"rel/x.html\" ping=\"https://remote.example/p\">p</a><audio src=\"http://remote.example/a.mp3\"></audio>"
        "<video src=\"https://remote.example/v.mp4\"><source src=\"//remote.example/s.webm\">"
        "<track src=\"https://remote.example/t.vtt\"></video><audio><source src=\"http://remote.example/b.ogg\"></audio>",
        "<b data-vel-editor-clipboard-fragment-root=\"1\">z</b><span data-vel-editor-tab=\"1\">t</span>"
        "<div data-vel-editor-clipboard-fragment-root=\"1\"><i>inner</i></div>",
    };
    // The counterpart to the list above: a relative link, a mailto link, an embedded image and a
    // plain colour, saved under a different extension.
    const std::string allowed = "<p class=\"k\">x <a href=\"rel/page.html\">r</a> <a href=\"mailto:a@b.example\">m</a> "
                                "<img src=\"data:image/png;base64,iVBORw0KGgo=\"><span style=\"color:red\">c</span></p>";
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("velmora-paste-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Names the files 0, 1, 2 and so on, and ends up as the total the script has to report.
    int count = 0;
    // A failed ASSERT leaves this lambda and not the test: that fragment writes no file and is not
    // counted, so the total still matches the folder.
    auto paste = [&](const std::string& AFragment, const char* AExtension) {
        auto document = ParseHtmlDocument("<p>12</p>");
        THtmlNode* text = FindText(document->Root(), "12");
        THtmlNode* caret = nullptr;
        int offset = 0;
        ASSERT_TRUE(document->ReplaceEditorRangeWithHtmlFragmentById(text->NodeId, 1, text->NodeId, 1, AFragment,
            caret, offset))
            << AFragment;
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before the script reads it.
        std::ofstream(folder / (std::to_string(count++) + AExtension), std::ios::binary) << document->ToHtml();
    };
    for (const std::string& fragment : hostile) {
        paste(fragment, ".hostile");
        // Wrapped in a div, the same content arrives as a block rather than inline and is merged
        // into the paragraph differently.
        paste("<div>" + fragment + "</div>", ".hostile");
    }
    paste(allowed, ".allowed");
    paste("<div>" + allowed + "</div>", ".allowed");
    const std::string script = std::string(VELMORA_TEST_DATA_DIR) + "/paste/sanitised_check.py";
    // Error output is joined to the normal output, so if Python fails to start or the script
    // throws, its message shows up in the failed comparison.
    const std::string output = RunCommand("/usr/bin/python3 '" + script + "' '" + folder.string() + "' 2>&1");
    EXPECT_EQ(output, "ok " + std::to_string(count) + "\n");
    std::filesystem::remove_all(folder);
}

// An empty line of pasted text stays a line a browser shows: its paragraph keeps the
// placeholder that gives it a height.
TEST(PastePlainTextChromium, AnEmptyLineKeepsItsHeight)
{
    std::string page = "<!DOCTYPE html><html><head><style>body{margin:0;font:16px/20px monospace}p{margin:0}</style>"
                       "</head><body>";
    for (const char* text : { "a\nb", "a\n\nb" }) {
        auto document = ParseHtmlDocument("<div><p>" + std::string(Ph) + "</p></div>");
        THtmlNode* caret = FindText(document->Root(), "\xC2\xA0");
        THtmlNode* end = nullptr;
        int offset = 0;
        ASSERT_TRUE(document->ReplaceEditorRangeWithPlainTextById(caret->NodeId, 0, caret->NodeId, 0, text, {}, end,
            offset));
        // "a\nb" has three characters and becomes "one"; "a\n\nb" has four and becomes "two".
        const std::string id = std::string(text).size() == 3 ? "one" : "two";
        document->SetAttribute(FindElement(document->Root(), "div"), "id", id);
        // The caret ends in the text of the last line, so its parent is the paragraph holding "b".
        document->SetAttribute(end->Parent, "id", id + "-b");
        page += document->ToHtml();
    }
    page += "</body></html>";
    const auto boxes = HtmlViewerTests::RunChromiumElementBoxes(page, 600);
    ASSERT_FALSE(boxes.empty()) << "Chromium did not run";
    ASSERT_TRUE(boxes.count("one") && boxes.count("one-b") && boxes.count("two") && boxes.count("two-b")) << page;
    // Measured from the top of its own div, so the place of the two documents on the shared page
    // does not matter.
    const double one = boxes.at("one-b").Top - boxes.at("one").Top;
    const double two = boxes.at("two-b").Top - boxes.at("two").Top;
    EXPECT_NEAR(one, 20, 0.5);
    // The "b" comes after two lines, "a" and the empty one. An empty paragraph without the
    // placeholder would have no height, and the distance would be 20 as in the first document.
    EXPECT_NEAR(two, 40, 0.5);
}

namespace {

// Every node of the tree numbered, found under its id and pointing at its parent.
void ExpectConsistentTree(THtmlDomDocument& ADocument)
{
    WalkPreOrder(ADocument.Root(), [&](THtmlNode* node) {
        EXPECT_NE(node->NodeId, 0u);
        EXPECT_EQ(ADocument.FindNodeById(node->NodeId), node);
        // Links are checked from parent to child, so the root's own Parent is not looked at.
        for (int i = 0; i < node->Children.Count(); ++i)
            EXPECT_EQ(node->Children[i]->Parent, node);
        return true;
    });
}

}

// Copies of every range between text positions of a document pasted at every text
// position of another: each paste either refuses or leaves a tree whose nodes are all
// numbered and linked, and a copy never changes its document.
TEST(PasteHtml, CopiesPastedAtEveryPositionKeepTheTreeConsistent)
{
    const std::string source = "<body><p>ab <b>cd</b></p><ul><li>ef</li><li>g<i>h</i></li></ul>"
                               "<table><tbody><tr><td>ij</td><td><p>kl</p></td></tr></tbody></table>"
                               "<div>m<img src=\"x.png\">n</div></body>";
    // The places to paste into differ on purpose of coverage: a paragraph, a list item, text
    // directly in a td, a placeholder and text on both sides of an image.
    const std::string target = "<body><p>12</p><ol><li>34</li></ol><table><tbody><tr><td>56</td></tr></tbody></table>"
                               "<p>" + Ph + "</p><div><p>7<img src=\"y.png\">8</p></div></body>";
    auto copies = ParseHtmlDocument(source);
    // Holds plain pointers into the copies document, which must therefore stay alive and unedited
    // while the ranges are serialised.
    std::vector<std::pair<THtmlNode*, int>> positions;
    for (THtmlNode* text : copies->EditableTextNodes()) {
        // Runs up to and including the size, since the end of the text is a position too.
        for (int k = 0; k <= static_cast<int>(text->Text.size()); ++k)
            positions.emplace_back(text, k);
    }
    std::vector<std::string> fragments;
    // The steps of 2 and 3 take a sample of the pairs, which keeps the number of fragments down; b
    // stays behind a in the list.
    for (size_t a = 0; a < positions.size(); a += 2) {
        for (size_t b = a + 1; b < positions.size(); b += 3) {
            std::string fragment;
            // The index a is even throughout, so the last argument depends on b alone, and b's
            // step of 3 flips it from one range to the next.
            if (copies->SerializeEditorRangeFragmentById(positions[a].first->NodeId, positions[a].second,
                    positions[b].first->NodeId, positions[b].second, fragment, (a + b) % 2 == 0))
                fragments.push_back(fragment);
        }
    }
    EXPECT_EQ(copies->ToHtml(), source);
    // Without enough fragments the loop below would pass while testing little or nothing.
    ASSERT_GT(fragments.size(), 50u);
    size_t pasted = 0;
    for (size_t f = 0; f < fragments.size(); ++f) {
        // This parse serves to choose the position. The id found here is then used in a second
        // parse of the same markup, which relies on both parses numbering the nodes alike.
        auto probe = ParseHtmlDocument(target);
        const std::vector<THtmlNode*> texts = probe->EditableTextNodes();
        const THtmlNode* text = texts[f % texts.size()];
        const uint64_t id = text->NodeId;
        const int offset = static_cast<int>(f % (text->Text.size() + 1));
        // A fresh document for each fragment keeps one paste from affecting the next.
        auto document = ParseHtmlDocument(target);
        THtmlNode* caret = nullptr;
        int caretOffset = 0;
        SCOPED_TRACE(fragments[f] + " at " + text->Text + ":" + std::to_string(offset));
        if (document->ReplaceEditorRangeWithHtmlFragmentById(id, offset, id, offset, fragments[f], caret,
                caretOffset)) {
            ++pasted;
            ASSERT_NE(caret, nullptr);
            EXPECT_EQ(document->FindNodeById(caret->NodeId), caret);
        }
        // Runs after a refusal as well, since a refused paste may already have changed the
        // document.
        ExpectConsistentTree(*document);
    }
    // Refusing everything would satisfy the tree checks, so more than half of the pastes have to
    // succeed.
    EXPECT_GT(pasted, fragments.size() / 2);
}
