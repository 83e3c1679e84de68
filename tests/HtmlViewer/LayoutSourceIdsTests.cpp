// Source-id serialization: markers on text and atomic elements, escaping, void
// elements, the tag builders, node paths, and ids surviving a light re-parse.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Editing/EditingPositions.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

std::unique_ptr<THtmlNode> Node(THtmlNodeKind AKind, std::string ATagOrText, uint64_t AId = 0)
{
    auto node = THtmlNode::Create(AKind);
    if (AKind == hnElement)
        node->TagName = std::move(ATagOrText);
    else
        node->Text = std::move(ATagOrText);
    node->NodeId = AId;
    return node;
}

THtmlNode* Add(THtmlNode* AParent, std::unique_ptr<THtmlNode> AChild)
{
    return AParent->AppendChild(std::move(AChild));
}

TEST(LayoutSourceIds, TextNodesCarryTheirIdInAMarker)
{
    auto div = Node(hnElement, "div");
    Add(div.get(), Node(hnText, "a<b", 7));
    EXPECT_EQ(SerializeNodeHtml(div->Children[0]), "<!--velmora-layout-text-source-id=7-->a&lt;b");
    Add(div.get(), Node(hnText, "x & y", 0));
    EXPECT_EQ(SerializeNodeHtml(div->Children[1]), "x &amp; y") << "id 0: no marker";
    EXPECT_EQ(BuildTextSourceIdMarker(div.get()), "") << "not a text node";
    EXPECT_EQ(SerializeNodeHtml(nullptr), "");
    EXPECT_EQ(ReadLayoutSourceId(nullptr), 0u);
}

TEST(LayoutSourceIds, AtomicElementsGetTheIdAttributeLast)
{
    auto img = Node(hnElement, "img", 12);
    img->Attributes.Add("src", "a.png");
    EXPECT_EQ(SerializeNodeHtml(img.get()), "<img src=\"a.png\" data-vel-layout-source-id=\"12\">");
    // An id from an earlier serialization stands; no second attribute.
    img->Attributes.Add("data-vel-layout-source-id", "5");
    EXPECT_EQ(SerializeNodeHtml(img.get()), "<img src=\"a.png\" data-vel-layout-source-id=\"5\">");
    EXPECT_EQ(ReadLayoutSourceId(img.get()), 5u);

    for (const char* tag : { "div", "p", "span" }) {
        auto element = Node(hnElement, tag, 3);
        EXPECT_EQ(SerializeNodeHtml(element.get()), std::string("<") + tag + "></" + tag + ">");
    }
    // Inside a picture the picture carries the id, not its img.
    auto picture = Node(hnElement, "picture", 20);
    Add(picture.get(), Node(hnElement, "img", 21));
    EXPECT_EQ(SerializeNodeHtml(picture.get()), "<picture data-vel-layout-source-id=\"20\"><img></picture>");
    auto br = Node(hnElement, "BR", 4);
    EXPECT_EQ(SerializeNodeHtml(br.get()), "<BR data-vel-layout-source-id=\"4\">");
}

TEST(LayoutSourceIds, VoidElementsCommentsAndEscaping)
{
    auto root = Node(hnDocument, "");
    Add(root.get(), Node(hnDoctype, "!DOCTYPE html"));
    THtmlNode* p = Add(root.get(), Node(hnElement, "p"));
    p->Attributes.Add("title", "say \"a\" & 'b'");
    p->Attributes.Add("hidden", "");
    Add(p, Node(hnComment, " note "));
    THtmlNode* img = Add(p, Node(hnElement, "Img"));
    Add(img, Node(hnText, "lost child"));
    THtmlNode* style = Add(root.get(), Node(hnElement, "style"));
    Add(style, Node(hnRawText, "p{color:red}"));
    EXPECT_EQ(SerializeNodeHtml(root.get()),
        "<p title=\"say &quot;a&quot; &amp; 'b'\" hidden=\"\"><Img></p><style></style>");
    EXPECT_EQ(EscapeHtmlAttributeValue("\"&<>'"), "&quot;&amp;&lt;&gt;'");
}

TEST(LayoutSourceIds, TagBuilders)
{
    auto img = Node(hnElement, "img", 9);
    img->Attributes.Add("alt", "a\"b");
    EXPECT_EQ(BuildStartTagHtml(img.get()), "<img alt=\"a&quot;b\">") << "no source id";
    EXPECT_EQ(BuildEndTagHtml(img.get()), "</img>") << "the tag builders ignore the void list";
    auto text = Node(hnText, "t", 1);
    EXPECT_EQ(BuildStartTagHtml(text.get()), "");
    EXPECT_EQ(BuildEndTagHtml(text.get()), "");
}

TEST(LayoutSourceIds, NodePaths)
{
    auto root = ParseHtmlTreeLight("<html><body>x<b>y</b>z<p>a</p></body></html>");
    EXPECT_EQ(BuildNodePath(root.get()), "");
    THtmlNode* body = FindElement(root.get(), "body");
    ASSERT_GE(body->Children.Count(), 3);
    std::string path = BuildNodePath(body->Children[2]);
    EXPECT_EQ(path.substr(path.rfind('/')), "/[2]") << path;
    TNodePathMemo memo;
    EXPECT_EQ(memo.PathOf(body->Children[2]), path);
    EXPECT_EQ(memo.ParentPathOf(body->Children[2]), BuildNodePath(body));
}

// A path made from its text and one made link by link below its parent are the same
// path: equal, of one hash and length, with the same parent and last segment, and their
// text is the text they came from; comparisons with texts read the links.
TEST(LayoutSourceIds, NodePathsFromTextsAndLinksAgree)
{
    const char* const texts[] = { "html[0]", "html[0]/body[0]/div[3]", "a//b", "[2]/[0]" };
    for (const char* text : texts) {
        const THtmlNodePath parsed(text);
        const std::string_view whole(text);
        const size_t slash = whole.rfind('/');
        const THtmlNodePath built = slash == std::string_view::npos
            ? THtmlNodePath::Child({}, whole)
            : THtmlNodePath::Child(THtmlNodePath(whole.substr(0, slash)), whole.substr(slash + 1));
        EXPECT_EQ(parsed.Text(), text);
        EXPECT_EQ(built.Text(), text);
        EXPECT_EQ(parsed, built) << text;
        EXPECT_FALSE(parsed.SharesTextWith(built)) << text;
        EXPECT_EQ(parsed.Hash(), built.Hash()) << text;
        EXPECT_EQ(parsed.size(), whole.size()) << text;
        EXPECT_EQ(parsed.LastSegment(), slash == std::string_view::npos ? whole : whole.substr(slash + 1)) << text;
        EXPECT_EQ(parsed.Parent().Text(), slash == std::string_view::npos ? "" : std::string(whole.substr(0, slash)))
            << text;
        EXPECT_TRUE(parsed == whole) << text;
        EXPECT_TRUE(parsed.EndsWith(whole)) << text;
        EXPECT_FALSE(parsed == std::string(text) + "x") << text;
        EXPECT_FALSE(parsed.EndsWith("q" + std::string(text))) << text;
    }
    const THtmlNodePath path("html[0]/body[0]/div[3]");
    // Tails that end inside a segment, on a slash and across links.
    for (const char* tail : { "", "]", "div[3]", "/div[3]", "0]/div[3]", "body[0]/div[3]" })
        EXPECT_TRUE(path.EndsWith(tail)) << tail;
    for (const char* tail : { "div[4]", "x/div[3]", "body[0]div[3]", "/html[0]/body[0]/div[3]" })
        EXPECT_FALSE(path.EndsWith(tail)) << tail;
    EXPECT_NE(path, THtmlNodePath("html[0]/body[0]/div[4]"));
    EXPECT_NE(path, THtmlNodePath("html[0]/body[0]"));
    EXPECT_TRUE(THtmlNodePath("").empty());
    EXPECT_EQ(THtmlNodePath(), THtmlNodePath(""));
    // A fragment path compares and ends with its suffix as one text.
    const THtmlFragmentPath line(path, "/line[2]");
    EXPECT_EQ(line, "html[0]/body[0]/div[3]/line[2]");
    EXPECT_FALSE(line == "html[0]/body[0]/div[3]/line[1]");
    EXPECT_TRUE(line.ends_with("div[3]/line[2]"));
    EXPECT_TRUE(line.ends_with("[2]"));
    EXPECT_FALSE(line.ends_with("div[4]/line[2]"));
    EXPECT_EQ(line, THtmlFragmentPath("html[0]/body[0]/div[3]/line[2]"));
}

// The memo's paths are links below their parents' paths: a child's parent is its
// parent's path itself, not an equal copy.
TEST(LayoutSourceIds, MemoPathsShareTheirParentsLinks)
{
    auto root = ParseHtmlTreeLight("<html><body><div><p>a</p><p>b</p></div></body></html>");
    const THtmlNode* div = FindElement(root.get(), "div");
    TNodePathMemo memo;
    const THtmlNodePath first = memo.PathOf(div->Children[0]);
    const THtmlNodePath second = memo.PathOf(div->Children[1]);
    EXPECT_EQ(first, BuildNodePath(div->Children[0]));
    EXPECT_EQ(second, BuildNodePath(div->Children[1]));
    EXPECT_TRUE(first.Parent().SharesTextWith(memo.PathOf(div)));
    EXPECT_TRUE(second.Parent().SharesTextWith(first.Parent()));
    EXPECT_TRUE(memo.ParentPathOf(div->Children[0]).SharesTextWith(first.Parent()));
}

TEST(LayoutSourceIds, IdsSurviveSerializeAndLightReparse)
{
    auto original = ParseHtmlTreeLight(
        "<div><p>one <b>two</b> three</p><img src=a.png><picture><img src=b.png></picture>x<br>y<hr></div>");
    THtmlNode* div = FindElement(original.get(), "div");
    std::string html = SerializeNodeHtml(div);
    auto copy = ParseHtmlTreeLight(html);
    // Walk both trees in pre-order side by side: every text node and atomic element of
    // the copy reports the id of the node it was written from.
    std::vector<const THtmlNode*> from, to;
    WalkPreOrder(div, [&](THtmlNode* ANode) {
        if ((ANode->Kind == hnText || IsAtomicElementNode(ANode)) && ANode->NodeId != 0)
            from.push_back(ANode);
        return true;
    });
    WalkPreOrder(FindElement(copy.get(), "div"), [&](THtmlNode* ANode) {
        if (ANode->Kind == hnText || IsAtomicElementNode(ANode))
            to.push_back(ANode);
        return true;
    });
    ASSERT_EQ(from.size(), to.size()) << html;
    ASSERT_GE(from.size(), 9u);
    for (size_t i = 0; i < from.size(); ++i) {
        EXPECT_EQ(ReadLayoutSourceId(to[i]), from[i]->NodeId) << i << " in " << html;
        EXPECT_NE(to[i]->NodeId, from[i]->NodeId) << "the copy numbers its own nodes";
    }
    // Serialized a second time, the copy still writes the original ids.
    EXPECT_EQ(SerializeNodeHtml(FindElement(copy.get(), "div")), html);
}

TEST(LayoutSourceIds, ABlankTextBetweenMarkerAndTextBreaksTheLink)
{
    auto div = Node(hnElement, "div");
    Add(div.get(), Node(hnComment, "velmora-layout-text-source-id=44"));
    THtmlNode* linked = Add(div.get(), Node(hnText, "a", 3));
    EXPECT_EQ(ReadLayoutSourceId(linked), 44u);
    div->InsertChild(1, Node(hnText, " ", 5));
    EXPECT_EQ(ReadLayoutSourceId(linked), 3u) << "only the immediately preceding sibling counts";
    // Marker texts that are no positive decimal number fall back to the node's id.
    for (const char* marker : { "velmora-layout-text-source-id=0", "velmora-layout-text-source-id=x1",
             "VELMORA-LAYOUT-TEXT-SOURCE-ID= 8 ", "velmora-layout-text-source-id=18446744073709551616" }) {
        auto parent = Node(hnElement, "div");
        Add(parent.get(), Node(hnComment, marker));
        THtmlNode* text = Add(parent.get(), Node(hnText, "t", 6));
        uint64_t expected = std::string(marker).find(" 8 ") != std::string::npos ? 8 : 6;
        EXPECT_EQ(ReadLayoutSourceId(text), expected) << marker;
    }
}

TEST(LayoutSourceIds, DeepTreesSerializeWithoutRecursion)
{
    // Built by hand: the parser would cap the nesting, the serializer must not rely on it.
    auto root = Node(hnElement, "div");
    THtmlNode* node = root.get();
    for (int i = 0; i < 100000; ++i)
        node = Add(node, Node(hnElement, "div"));
    Add(node, Node(hnText, "deep", 1));
    std::string html = SerializeNodeHtml(root.get());
    EXPECT_EQ(html.size(), 100001 * 11 + std::string("<!--velmora-layout-text-source-id=1-->deep").size());
}

}
