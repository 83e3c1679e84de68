/*
 * Checks the rules an editor needs before it may change a document: which node and offset a caret
 * position stands for, which of two positions comes first, which inline formats apply to a text,
 * and which URLs a link or an image may have. Positions arrive as a node id with an offset, which
 * counts children in an ordinary element and characters in a text. They are resolved to a text or
 * to an element treated as one unit, and a bad offset is refused, not clamped.
 */
#include "HtmlViewer/Editing/EditingPositions.h"

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

struct TResolved {
    bool Ok;
    THtmlNode* Node;
    int Offset;
};

// Sends the same position as both ends of a range, so the result is a caret and its start tells
// all. A null node is sent as id 0, which no node has.
TResolved Resolve(THtmlDomDocument& document, THtmlNode* node, int offset)
{
    uint64_t startId, endId;
    int startOffset, endOffset;
    const bool ok = document.NormalizeEditorRangeById(node != nullptr ? node->NodeId : 0, offset,
        node != nullptr ? node->NodeId : 0, offset, startId, startOffset, endId, endOffset);
    // A refusal clears both ids, so a caller that ignores the result finds no node; below, Node
    // becomes null the same way.
    if (!ok) {
        EXPECT_EQ(startId, 0u);
        EXPECT_EQ(endId, 0u);
    }
    return { ok, document.FindNodeById(startId), startOffset };
}

}

TEST(EditingPositions, ElementPositionsResolveToLeaves)
{
    auto document = ParseHtmlDocument("<p>abc<b>de</b></p><p></p><p>xyz</p>");
    THtmlNode* first = BodyOf(document->Root())->Children[0];
    THtmlNode* empty = BodyOf(document->Root())->Children[1];
    THtmlNode* last = BodyOf(document->Root())->Children[2];

    // Offset 0 in the paragraph stands before its first child, which is the start of "abc".
    auto r = Resolve(*document, first, 0);
    EXPECT_TRUE(r.Ok);
    EXPECT_EQ(r.Node, FindText(document->Root(), "abc"));
    EXPECT_EQ(r.Offset, 0);

    // The paragraph has two children, the text and the b. The 2 passed in counts them; the 2 that
    // comes back counts the characters of "de".
    r = Resolve(*document, first, 2); // after the last child: end of "de"
    EXPECT_EQ(r.Node, FindText(document->Root(), "de"));
    EXPECT_EQ(r.Offset, 2);

    r = Resolve(*document, empty, 0); // up, then forward into the next paragraph first
    EXPECT_EQ(r.Node, FindText(document->Root(), "xyz"));
    EXPECT_EQ(r.Offset, 0);

    // The 3 passed in counts the body's paragraphs, while the 3 expected below is the length of
    // "xyz".
    r = Resolve(*document, BodyOf(document->Root()), 3); // after everything: backward
    EXPECT_EQ(r.Node, last->Children[0]);
    EXPECT_EQ(r.Offset, 3);
}

TEST(EditingPositions, SearchPassesOverNonEditableElements)
{
    auto document = ParseHtmlDocument(
        "<div><style>s</style><title>t</title><span contenteditable=FALSE>n</span><script>x</script>y</div>");
    // The search starts before the style element and passes four children to reach "y". The value
    // FALSE of contenteditable counts in any case.
    auto r = Resolve(*document, BodyOf(document->Root())->Children[0], 0);
    EXPECT_EQ(r.Node, FindText(document->Root(), "y"));
    // A position on the title's own text resolves like any other.
    THtmlNode* t = FindText(document->Root(), "t");
    EXPECT_EQ(Resolve(*document, t, 1).Node, t);
}

TEST(EditingPositions, AtomicElementsAndBadOffsets)
{
    auto document = ParseHtmlDocument("<p>a<br>b</p><picture><img src=x></picture>");
    THtmlNode* br = FindElement(document->Root(), "br");
    THtmlNode* text = FindText(document->Root(), "a");
    // An element such as br is kept as the position itself: 0 is before it, 1 after it, and
    // nothing else is valid.
    EXPECT_EQ(Resolve(*document, br, 0).Node, br);
    EXPECT_EQ(Resolve(*document, br, 1).Offset, 1);
    EXPECT_FALSE(Resolve(*document, br, 2).Ok);
    // "a" has one character, so 1 is the last offset in it.
    EXPECT_FALSE(Resolve(*document, text, 2).Ok);
    EXPECT_FALSE(Resolve(*document, text, -1).Ok);
    EXPECT_FALSE(Resolve(*document, nullptr, 0).Ok);

    THtmlNode* picture = FindElement(document->Root(), "picture");
    THtmlNode* img = FindElement(document->Root(), "img");
    EXPECT_TRUE(IsAtomicElementNode(picture));
    EXPECT_FALSE(IsAtomicElementNode(img)); // part of the atomic picture
    // The position stays on the picture and does not go down to the img, so the two are edited as
    // one.
    EXPECT_EQ(Resolve(*document, picture, 0).Node, picture);
}

TEST(EditingPositions, LogicalIndexSkipsEmptyTextNodes)
{
    auto document = ParseHtmlDocument("<p>a</p><p>b</p><p>c</p>");
    THtmlNode* b = FindText(document->Root(), "b");
    THtmlNode* c = FindText(document->Root(), "c");
    // The emptied node stays in the tree, as an edit may leave it.
    document->SetNodeText(b, "");
    // "b" no longer counts, so "c" moves from index 2 to 1, and "b" itself has no index (-1).
    EXPECT_EQ(document->EditableTextNodeLogicalIndex(c->NodeId), 1);
    EXPECT_EQ(document->EditableTextNodeLogicalIndex(b->NodeId), -1);
    EXPECT_EQ(document->EditableTextNodeLogicalIndex(0), -1);
    // This list, unlike the index, still includes the empty node, so its positions must not be
    // used as logical indexes.
    EXPECT_EQ(document->EditableTextNodes().size(), 3u);
}

TEST(EditingPositions, OrderTextRange)
{
    auto document = ParseHtmlDocument("<p>abc</p><p>def</p>");
    THtmlNode* abc = FindText(document->Root(), "abc");
    THtmlNode* def = FindText(document->Root(), "def");
    // The range is given backwards, as when a selection is dragged upwards.
    THtmlNode* start = def;
    THtmlNode* end = abc;
    int so = 1, eo = 2;
    // Nodes and offsets are swapped together: (def, 1) to (abc, 2) becomes (abc, 2) to (def, 1).
    ASSERT_TRUE(document->OrderTextRange(start, so, end, eo));
    EXPECT_EQ(start, abc);
    EXPECT_EQ(so, 2);
    EXPECT_EQ(end, def);
    // With both ends in one node only the offsets can tell the order, so 3 and 1 change places.
    start = end = abc;
    so = 3;
    eo = 1;
    ASSERT_TRUE(document->OrderTextRange(start, so, end, eo));
    EXPECT_EQ(so, 1);
    EXPECT_EQ(eo, 3);
    // One past the end of "abc": the call fails instead of moving the offset to 3.
    so = 4;
    EXPECT_FALSE(document->OrderTextRange(start, so, end, eo));
}

TEST(EditingPositions, InlineFormats)
{
    struct TCase {
        const char* Html;
        THtmlEditorInlineFormat Format;
        bool Expected;
    };
    // A style nearer to the text overrides what a tag further out implies: normal weight inside b
    // is not bold. Weights count as bold at 600 but not at 500, and a link is underlined unless a
    // style says otherwise.
    const TCase cases[] = {
        { "<a href=x>t</a>", heifUnderline, true },
        { "<a href=x><span style=\"text-decoration:none\">t</span></a>", heifUnderline, false },
        { "<u><span style=\"text-decoration-line: line-through\">t</span></u>", heifStrikeThrough, true },
        { "<b><span style=\"font-weight:normal\">t</span></b>", heifBold, false },
        { "<span style=\"font-weight:600\">t</span>", heifBold, true },
        { "<span style=\"font-weight:500\">t</span>", heifBold, false },
        { "<span style=\"FONT-WEIGHT: Bold !important\">t</span>", heifBold, true },
        { "<h2>t</h2>", heifBold, true },
        { "<em>t</em>", heifItalic, true },
        { "<i style=\"font-style:normal\">t</i>", heifItalic, false },
        { "<del>t</del>", heifStrikeThrough, true },
    };
    for (const auto& c : cases) {
        auto document = ParseHtmlDocument(c.Html);
        EXPECT_EQ(NodeHasInlineFormat(FindText(document->Root(), "t"), c.Format), c.Expected) << c.Html;
    }
    std::string value;
    // Here the last declaration of a name wins, as in CSS, and the "x" without a colon is passed
    // over. TryGetStyleBackgroundColor lets the first one decide, so the two cannot stand in for
    // each other.
    EXPECT_TRUE(TryGetStyleDeclaration("color: red; COLOR: blue ;x", "color", value));
    EXPECT_EQ(value, "blue");
    // The whole property name has to match; an ending such as "color" is not enough.
    EXPECT_FALSE(TryGetStyleDeclaration("background-color: red", "color", value));
}

TEST(EditingPositions, UrlRules)
{
    struct TCase {
        const char* Url;
        bool Link;
        bool Image;
    };
    // Links and images have separate lists: mailto and tel only make sense for a link, while cid,
    // file and base64 PNG data are accepted only for an image. SVG data is refused for both, as is
    // a blank, tab or line break inside a URL.
    const TCase cases[] = {
        { "images/a.png", true, true },
        { "mailto:a@b.example", true, false },
        { "https://example.org/x", true, true },
        { "javascript:alert(1)", false, false },
        { "JavaScript:alert(1)", false, false },
        { "http://a b", false, false },
        { "http://a\tb", false, false },
        { "cid:part1", false, true },
        { "file:///tmp/a.png", false, true },
        { "data:image/png;base64,iVBORw0KGgo=", false, true },
        { "DATA:IMAGE/PNG;BASE64,iVBORw0KGgo=", false, true },
        { "data:image/svg+xml;base64,PHN2Zz4=", false, false },
        { "data:image/png;base64,iVBO\nRw0K", false, false },
        { "a/b:c", true, true }, // the ":" comes after a "/": relative
        { ":nothing", false, false },
        { "  ", false, false },
        { "tel:+4930", true, false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAllowedLinkUrl(c.Url), c.Link) << c.Url;
        EXPECT_EQ(IsAllowedImageUrl(c.Url), c.Image) << c.Url;
    }
    std::string scheme;
    EXPECT_TRUE(TryGetUrlScheme("HTTP://x", scheme));
    // The scheme comes back in lower case, so callers can compare it directly.
    EXPECT_EQ(scheme, "http");
}

TEST(EditingPositions, CharacterStyleEmptiness)
{
    THtmlEditorCharacterStyle style;
    style.EnabledFormats.Include(heifBold); // not looked at
    EXPECT_TRUE(IsEditorCharacterStyleEmpty(style));
    // The flag alone makes the style count as set, though no size was assigned here.
    style.FontSizeDefined = true;
    EXPECT_FALSE(IsEditorCharacterStyleEmpty(style));
}

// The body of a mail whose head was never closed stands outside the head, so the
// editor finds a position in it.
TEST(EditingPositions, UnclosedHeadLeavesTheBodyEditable)
{
    auto document = ParseHtmlDocument("<html><head><title>T</title><body><p>Hello</p>");
    // From the document node the search goes down past the title, whose text is no place to edit,
    // and on into the body.
    auto r = Resolve(*document, document->Root(), 0);
    ASSERT_TRUE(r.Ok);
    EXPECT_EQ(r.Node, FindText(document->Root(), "Hello"));
}
