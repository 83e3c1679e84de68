/*
 * Checks turning paragraphs into lists and back, list styles, and the start numbers of ordered
 * lists. Edits that fit a table go to RunRangeCases, each row with its HTML, a start and end text
 * with offsets, a command and the expected HTML. Toggle and SetStyle make those commands by
 * binding a list argument to a document method. Tests that follow node identity, run queries or
 * make several calls on one document are written out instead.
 */
#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Editing/ParagraphCommands.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

// The lambda runs after this function has returned, so it has to hold its own copy of kind; a
// capture by reference would dangle.
TRangeCommand Toggle(THtmlEditorListKind kind)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.ToggleListById(s, so, e, eo, kind);
    };
}

TRangeCommand SetStyle(THtmlEditorListStyle style)
{
    return [=](THtmlDomDocument& d, uint64_t s, int so, uint64_t e, int eo) {
        return d.SetListStyleById(s, so, e, eo, style);
    };
}

// Builds the expected item for a paragraph that became one; the attribute keeps the old tag so
// that a later toggle can restore it. The extra attributes follow it as they are and need their
// own leading space, because nothing is put between them.
std::string Li(const std::string& source, const std::string& content, const std::string& extra = "")
{
    return "<li data-vel-editor-list-source-tag=\"" + source + "\"" + extra + ">" + content + "</li>";
}

const std::string Items4 = "<li>1</li><li>2</li><li>3</li><li>4</li>";

}

// Toggling the kind a list already has takes the selected items out; toggling the other kind
// converts them. Either way a list cut in the middle becomes a list before and a list after, both
// with copies of its attributes, as class k shows.
TEST(ToggleList, Table)
{
    // The numbers of the remaining items must not move. In the list from 5, the third item counted
    // 5 + 2 = 7 and gets value 7; a reversed list of three counts 3, 2, 1, so its second item gets
    // 2. An item goes back to its recorded tag, or without one to p, or to div when it holds
    // blocks, since p cannot contain p. Rows with an empty result are ranges or kinds the command
    // refuses.
    RunRangeCases({
        { "three paragraphs to bullets", "<p>a</p><h2>b</h2><div>c</div>", "a", 0, "c", 1, Toggle(helkBullet),
            "<ul>" + Li("p", "a") + Li("h2", "b") + Li("div", "c") + "</ul>" },
        { "back to their old tags", "<ul>" + Li("p", "a") + Li("H2", "b") + Li("div", "c") + "</ul>", "a", 0, "c", 1,
            Toggle(helkBullet), "<p>a</p><h2>b</h2><div>c</div>" },
        { "without a source tag: p, or div around blocks", "<ul><li><p>a</p></li><li>b</li></ul>", "a", 0, "b", 1,
            Toggle(helkBullet), "<div><p>a</p></div><p>b</p>" },
        { "paragraphs separated by another block", "<p>a</p><hr><p>b</p>", "a", 0, "b", 1, Toggle(helkNumbered),
            "<ol>" + Li("p", "a") + "</ol><hr><ol>" + Li("p", "b") + "</ol>" },
        { "white space and comments between paragraphs", "<p>a</p> <!--c-->\n<p>b</p>", "a", 0, "b", 1,
            Toggle(helkBullet), "<ul>" + Li("p", "a") + " <!--c-->\n" + Li("p", "b") + "</ul>" },
        { "white space between list items", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>", "a", 0, "b", 1,
            Toggle(helkBullet), "\n<p>a</p>\n<p>b</p>\n" },
        { "numbers on the 2nd of 4 bullets", "<ul class=\"k\">" + Items4 + "</ul>", "2", 0, "2", 1,
            Toggle(helkNumbered),
            "<ul class=\"k\"><li>1</li></ul><ol class=\"k\"><li>2</li></ol><ul class=\"k\"><li>3</li><li>4</li></ul>" },
        // The items after the split keep their numbers through value.
        { "numbers off the 2nd of 4 from 5", "<ol start=\"5\">" + Items4 + "</ol>", "2", 0, "2", 1,
            Toggle(helkNumbered),
            "<ol start=\"5\"><li>1</li></ol><p>2</p><ol start=\"5\"><li value=\"7\">3</li><li>4</li></ol>" },
        { "numbers off the first item", "<ol><li>1</li><li>2</li></ol>", "1", 0, "1", 1, Toggle(helkNumbered),
            "<p>1</p><ol><li value=\"2\">2</li></ol>" },
        { "numbers off the first item of a reversed list", "<ol reversed><li>1</li><li>2</li><li>3</li></ol>",
            "1", 0, "1", 1, Toggle(helkNumbered),
            "<p>1</p><ol reversed><li value=\"2\">2</li><li>3</li></ol>" },
        { "an explicit value counts on", "<ol><li value=\"10\">1</li><li>2</li><li>3</li></ol>", "1", 0, "1", 1,
            Toggle(helkNumbered), "<p value=\"10\">1</p><ol><li value=\"11\">2</li><li>3</li></ol>" },
        { "bullets off the last items", "<ul><li>1</li><li>2</li>\n<li>3</li> </ul>", "2", 0, "3", 1,
            Toggle(helkBullet), "<ul><li>1</li></ul><p>2</p>\n<p>3</p> " },
        { "bullet list converted whole", "<ol type=\"a\"><li>a</li></ol>", "a", 0, "a", 1, Toggle(helkBullet),
            "<ul type=\"a\"><li>a</li></ul>" },
        { "a list item and a paragraph", "<ul><li>a</li></ul><p>b</p>", "a", 0, "b", 1, Toggle(helkBullet),
            "<ul><li>a</li></ul><ul>" + Li("p", "b") + "</ul>" },
        { "a cell's text", "<table><tbody><tr><td>a<b>b</b></td></tr></tbody></table>", "a", 0, "b", 1,
            Toggle(helkNumbered), "<table><tbody><tr><td><ol><li>a<b>b</b></li></ol></td></tr></tbody></table>" },
        // White space between the blocks of a div belongs to no paragraph.
        { "paragraphs in a div with white space", "<div><p>a</p>\n<p>b</p></div>", "a", 0, "b", 1,
            Toggle(helkBullet), "<div><ul>" + Li("p", "a") + "\n" + Li("p", "b") + "</ul></div>" },
        { "a selection that skips an item", "<ul><li>1</li><li></li><li>3</li></ul>", "1", 0, "3", 1,
            Toggle(helkBullet), "" },
        { "an item and an item of its nested list", "<ul><li>a<ul><li>b</li></ul></li></ul>", "a", 0, "b", 1,
            Toggle(helkNumbered), "" },
        { "text outside any paragraph", "<span>a</span>", "a", 0, "a", 1, Toggle(helkBullet), "" },
        { "not a list kind", "<p>a</p>", "a", 0, "a", 1, Toggle(helkMixed), "" },
    });
}

TEST(ToggleList, RoundTripRestoresTagsAndNumbersNewNodes)
{
    const std::string html = "<h1 id=\"t\">a</h1><p>b</p>";
    auto document = ParseHtmlDocument(html);
    // Ids are kept, not pointers, and stay good for the second toggle because the text nodes
    // outlive the change of their parents.
    const uint64_t a = FindText(document->Root(), "a")->NodeId;
    const uint64_t b = FindText(document->Root(), "b")->NodeId;
    const uint64_t next = document->NextNodeId();
    THtmlNode* heading = FindElement(document->Root(), "h1");
    ASSERT_TRUE(document->ToggleListById(a, 0, b, 1, helkBullet));
    THtmlNode* list = FindElement(document->Root(), "ul");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->NodeId, next + 1); // the one new node
    EXPECT_EQ(FindElement(document->Root(), "li"), heading); // the paragraph became the item
    EXPECT_EQ(document->FindNodeById(list->NodeId), list);
    const uint64_t listId = list->NodeId; // the list is freed by the second toggle
    ASSERT_TRUE(document->ToggleListById(a, 0, b, 1, helkBullet));
    EXPECT_EQ(document->ToHtml(), html);
    EXPECT_EQ(document->FindNodeById(listId), nullptr);
    // Counted from 0 for a parsed document: one step for each toggle, however many elements it
    // touched.
    EXPECT_EQ(document->Revision(), 2u);
}

TEST(ListQueries, KindAndStyle)
{
    struct Case {
        const char* Name;
        std::string Html;
        std::string Start;
        std::string End;
        // KindOk and StyleOk are the queries' return values. Style counts only when StyleOk is
        // true; in the other rows it is filler.
        bool KindOk;
        THtmlEditorListKind Kind;
        bool StyleOk;
        THtmlEditorListStyle Style;
    };
    // An item's own declaration or type wins over what its list says. Letter types keep their
    // case, as a and A are different styles, while bullet names match in any case. The type Iv is
    // read by its first character as I, upper roman. A number type on a bullet list has no effect,
    // so the style is automatic. A paragraph in the range leaves the style query without an
    // answer, though the kind is still reported as none or mixed.
    const Case cases[] = {
        { "plain paragraph", "<p>a</p>", "a", "a", true, helkNone, false, helsAutomatic },
        { "bullet and number", "<ul><li>a</li></ul><ol><li>b</li></ol>", "a", "b", true, helkMixed, true,
            helsAutomatic },
        { "item declaration first", "<ul style=\"list-style-type:disc\"><li style=\"list-style-type: SQUARE\">a</li></ul>",
            "a", "a", true, helkBullet, true, helsSquare },
        { "item type attribute", "<ol type=\"I\"><li type=\"a\">a</li></ol>", "a", "a", true, helkNumbered, true,
            helsLowerAlpha },
        { "list type attribute, first character", "<ol type=\"Iv\"><li>a</li></ol>", "a", "a", true, helkNumbered,
            true, helsUpperRoman },
        { "list declaration, latin alias", "<ol style=\"list-style-type:upper-latin\"><li>a</li></ol>", "a", "a",
            true, helkNumbered, true, helsUpperAlpha },
        { "number type on a bullet list", "<ul type=\"A\"><li>a</li></ul>", "a", "a", true, helkBullet, true,
            helsAutomatic },
        { "bullet type any case", "<ul type=\"Circle\"><li>a</li></ul>", "a", "a", true, helkBullet, true,
            helsCircle },
        { "styles differ", "<ol><li>a</li><li type=\"i\">b</li></ol>", "a", "b", true, helkNumbered, true,
            helsMixed },
        { "an item and a paragraph", "<ul><li>a</li></ul><p>b</p>", "a", "b", true, helkMixed, false,
            helsAutomatic },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        const uint64_t start = FindText(document->Root(), c.Start)->NodeId;
        const uint64_t end = FindText(document->Root(), c.End)->NodeId;
        THtmlEditorListKind kind = helkMixed;
        EXPECT_EQ(document->QueryListKindById(start, 0, end, 1, kind), c.KindOk);
        EXPECT_EQ(kind, c.Kind);
        THtmlEditorListStyle style = helsMixed;
        EXPECT_EQ(document->QueryListStyleById(start, 0, end, 1, style), c.StyleOk);
        if (c.StyleOk) {
            EXPECT_EQ(style, c.Style);
        }
    }
}

TEST(ListStyle, Set)
{
    // The style is written on the items, not on the list element. A bullet or number style first
    // brings the range to the matching kind of list: decimal turns ul into ol. None names no kind,
    // so it needs a list that is already there. Other declarations survive: color:red gets a
    // semicolon and the new declaration behind it. Automatic cuts the list-style-type declaration
    // and the type, and a style attribute left empty goes too.
    RunRangeCases({
        // One change to the document: the toggle's.
        { "disc on plain paragraphs wraps them first", "<p>a</p><p>b</p>", "a", 0, "b", 1, SetStyle(helsDisc),
            "<ul>" + Li("p", "a", " style=\"list-style-type:disc\"") + Li("p", "b", " style=\"list-style-type:disc\"")
                + "</ul>" },
        { "decimal on a bullet converts the list", "<ul><li style=\"color:red\">a</li></ul>", "a", 0, "a", 1,
            SetStyle(helsDecimal), "<ol><li style=\"color:red;list-style-type:decimal\">a</li></ol>" },
        { "automatic removes declaration and type",
            "<ol><li type=\"a\" style=\"list-style-type:lower-roman\">a</li><li style=\"color:red; list-style-type:x\">b</li></ol>",
            "a", 0, "b", 1, SetStyle(helsAutomatic), "<ol><li>a</li><li style=\"color:red;\">b</li></ol>" },
        { "none on an existing list", "<ul><li>a</li></ul>", "a", 0, "a", 1, SetStyle(helsNone),
            "<ul><li style=\"list-style-type:none\">a</li></ul>" },
        { "none needs a list", "<p>a</p>", "a", 0, "a", 1, SetStyle(helsNone), "" },
        { "automatic on a mixed range", "<ul><li>a</li></ul><p>b</p>", "a", 0, "b", 1, SetStyle(helsAutomatic), "" },
        { "already so", "<ul><li style=\"list-style-type:disc\">a</li></ul>", "a", 0, "a", 1, SetStyle(helsDisc), "" },
        { "mixed is not a style", "<ul><li>a</li></ul>", "a", 0, "a", 1, SetStyle(helsMixed), "" },
    });
}

TEST(ListStart, QueryAndSet)
{
    // A reversed list without a start begins at its item count, so these four items count 4, 3, 2,
    // 1.
    auto document = ParseHtmlDocument("<ol reversed><li>a</li><li>b</li><li>c</li><li>d</li></ol><ol><li>e</li></ol>");
    auto id = [&](const char* text) { return FindText(document->Root(), text)->NodeId; };
    // The presets differ from what the first query must report, so values left unwritten show up.
    int start = 0;
    bool explicitStart = true;
    bool reversed = false;
    EXPECT_TRUE(document->QueryOrderedListStartById(id("a"), 0, id("b"), 1, start, explicitStart, reversed));
    EXPECT_EQ(start, 4);
    EXPECT_FALSE(explicitStart);
    EXPECT_TRUE(reversed);
    EXPECT_FALSE(document->QueryOrderedListStartById(id("d"), 0, id("e"), 1, start, explicitStart, reversed));
    // A range over two lists has no single start, and the refused query puts 1 here in place of
    // the earlier 4.
    EXPECT_EQ(start, 1);

    EXPECT_FALSE(document->SetOrderedListStartById(id("e"), 0, id("e"), 1, 1000001));
    EXPECT_FALSE(document->SetOrderedListStartById(id("d"), 0, id("e"), 1, 3));
    EXPECT_EQ(document->Revision(), 0u);
    // The default is still written.
    EXPECT_TRUE(document->SetOrderedListStartById(id("e"), 0, id("e"), 1, 1));
    // The attribute is now there with this value, so there is nothing to change.
    EXPECT_FALSE(document->SetOrderedListStartById(id("e"), 0, id("e"), 1, 1));
    EXPECT_TRUE(document->SetOrderedListStartById(id("a"), 0, id("a"), 1, -1000000));
    EXPECT_EQ(document->Revision(), 2u);
    EXPECT_EQ(document->ToHtml(),
        "<ol reversed start=\"-1000000\"><li>a</li><li>b</li><li>c</li><li>d</li></ol><ol start=\"1\"><li>e</li></ol>");
    // A caret is enough for the query. The number is 1 as it was by default, but it now comes from
    // the attribute.
    EXPECT_TRUE(document->QueryOrderedListStartById(id("e"), 0, id("e"), 0, start, explicitStart, reversed));
    EXPECT_EQ(start, 1);
    EXPECT_TRUE(explicitStart);
    EXPECT_FALSE(reversed);
}
