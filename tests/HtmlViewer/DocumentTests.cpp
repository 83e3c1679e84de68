/*
 * Parses short HTML texts, and builds one tree by hand, to check how nodes are numbered, found by
 * id, edited and freed. A node written in the source gets an id worked out from its place in the
 * text, while the root, implied elements and nodes added later take theirs from a counter that
 * starts above those. Edits made through the document raise its revision only when something
 * really changes. Code that changes a child list directly has to tell the document afterwards,
 * with MarkModified after a removal or AssignNodeIds after an addition.
 */
#include "HtmlViewer/Dom/HtmlDocument.h"

#include <gtest/gtest.h>

#include "HtmlViewer/Parser/HtmlParser.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

// Even an empty text starts the counter above 0, because 0 means "no id" and is never found.
TEST(HtmlDocument, EmptyTextGivesRootWithCounterId)
{
    auto document = ParseHtmlDocument("");
    // The tree construction implies the html element (with head and body) of any input.
    ASSERT_EQ(document->Root()->Children.Count(), 1);
    EXPECT_TRUE(document->Root()->Children[0]->Implied);
    EXPECT_EQ(document->Root()->NodeId, 16u); // counter (0 + 1) * 8 + 7 = 15, then + 1
}

// A source id is the number of "<" up to the node times 8, plus 1 for an element or 2 for a text,
// plus 1. The p and its text follow the same "<" and still differ: 10 and 11.
TEST(HtmlDocument, SourceIdsFollowSegmentCount)
{
    auto document = ParseHtmlDocument("<p>a</p>");
    THtmlNode* p = BodyOf(document->Root())->Children[0];
    EXPECT_EQ(p->NodeId, 10u); // 1 * 8 + 1 + 1
    EXPECT_EQ(p->Children[0]->NodeId, 11u); // 1 * 8 + 2 + 1
    // The first 8 is the length of the text. It holds at most 8 "<", so no source id can pass 8 *
    // 8 + 3 = 67, and the counter's ids, from 80 on, cannot meet one.
    EXPECT_EQ(document->Root()->NodeId, 80u); // (8 + 1) * 8 + 8

    auto second = ParseHtmlDocument("x<br>");
    EXPECT_EQ(BodyOf(second->Root())->Children[0]->NodeId, 3u); // no "<" before the text
    // The same id as the p above: ids are unique within one document, not between documents.
    EXPECT_EQ(BodyOf(second->Root())->Children[1]->NodeId, 10u);
}

TEST(HtmlDocument, CounterStartCountsUtf16Units)
{
    // "€" is one UTF-16 unit (three bytes), "😀" two (four bytes), "<b>" three:
    // L = 6, counter start (6 + 1) * 8 + 7, and the root takes the next id, the implied
    // html, head and body the three after it.
    auto document = ParseHtmlDocument("\xE2\x82\xAC\xF0\x9F\x98\x80<b>");
    // NextNodeId gives the last id handed out, not the next free one: the root has 64, and html,
    // head and body take 65 to 67.
    EXPECT_EQ(document->NextNodeId(), (6u + 1) * 8 + 8 + 3);
    EXPECT_EQ(document->Root()->NodeId, (6u + 1) * 8 + 8);
}

TEST(HtmlDocument, SameTextSameIdsInBothModes)
{
    // The p and li elements left open and the comment make the parser close and place nodes
    // itself, where two ways of building the tree could most easily drift apart.
    const std::string html = "<html><head><title>t</title></head><body><table><tr><td>a<b>b</b></td></tr></table>"
                             "<p>one<p>two <!-- c --> <ul><li>x<li>y</ul></body></html>";
    auto first = ParseHtmlDocument(html);
    auto second = ParseHtmlDocument(html);
    std::vector<uint64_t> a, b;
    WalkPreOrder(first->Root(), [&](THtmlNode* n) { a.push_back(n->NodeId); return true; });
    WalkPreOrder(second->Root(), [&](THtmlNode* n) { b.push_back(n->NodeId); return true; });
    // Comparing the lists in walk order also catches a missing, added or moved node.
    EXPECT_EQ(a, b);

    // Every element and text node of the light tree has the id of the same node of
    // the full tree.
    auto light = ParseHtmlTreeLight(html);
    int compared = 0;
    WalkPreOrder(light.get(), [&](THtmlNode* n) {
        // Implied nodes get their ids from the counter, which a light parse does not run, so they
        // stay at 0 and have no partner to look up.
        if (n->NodeId != 0 && (n->Kind == hnElement || n->Kind == hnText)) {
            THtmlNode* full = first->FindNodeById(n->NodeId);
            EXPECT_NE(full, nullptr) << n->TagName << n->Text;
            // ASSERT cannot be used in a lambda that returns a value, so the null case is guarded
            // by hand.
            if (full != nullptr) {
                EXPECT_EQ(full->Kind, n->Kind);
                EXPECT_EQ(full->TagName, n->TagName);
            }
            ++compared;
        }
        return true;
    });
    // Without this the test would pass even if the light parse left every id at 0 and nothing was
    // compared.
    EXPECT_GT(compared, 10);
    EXPECT_EQ(light->NodeId, 0u); // a light parse runs no counter
}

TEST(HtmlDocument, FindNodeByIdAndRemoval)
{
    auto document = ParseHtmlDocument("<p>a</p><p>b</p>");
    EXPECT_EQ(document->FindNodeById(0), nullptr);
    THtmlNode* second = BodyOf(document->Root())->Children[1];
    // Copied before the removal, since the pointer must not be used once the node has left the
    // tree.
    const uint64_t id = second->NodeId;
    EXPECT_EQ(document->FindNodeById(id), second);
    BodyOf(document->Root())->Children.Delete(1);
    // The child list was changed without the document's knowledge. This call makes the next lookup
    // stop relying on what it knew before.
    document->MarkModified();
    EXPECT_EQ(document->FindNodeById(id), nullptr);
}

TEST(HtmlDocument, AssignNodeIdsCountsOnAndRaisesCounter)
{
    auto document = ParseHtmlDocument("<p>a</p>");
    const uint64_t counter = document->NextNodeId();
    THtmlNode* p = BodyOf(document->Root())->Children[0];
    auto span = THtmlNode::Create(hnElement);
    span->TagName = "span";
    THtmlNode* added = p->AppendChild(std::move(span));
    document->AssignNodeIds(p);
    // Only the node without an id is numbered, and it takes the next one after the counter.
    EXPECT_EQ(added->NodeId, counter + 1);

    auto carried = THtmlNode::Create(hnElement);
    carried->TagName = "i";
    // Stands for a node that brings an id along, well above the counter.
    carried->NodeId = counter + 100;
    p->AppendChild(std::move(carried));
    // This call has no node to number, but it lifts the counter to the carried id. Otherwise the u
    // below would get counter + 2, and later nodes would in time reach counter + 100 a second
    // time.
    document->AssignNodeIds(p);
    auto fresh = THtmlNode::Create(hnElement);
    fresh->TagName = "u";
    THtmlNode* later = p->AppendChild(std::move(fresh));
    document->AssignNodeIds(p);
    EXPECT_EQ(later->NodeId, counter + 101);
    EXPECT_EQ(document->FindNodeById(counter + 101), later);
}

TEST(HtmlDocument, AttributesAndRevision)
{
    auto document = ParseHtmlDocument("<a HREF=' x '>l</a>");
    THtmlNode* a = BodyOf(document->Root())->Children[0];
    // The name is looked up in any case, and the blanks around the value are gone.
    EXPECT_EQ(a->Attr("HREF"), "x");
    EXPECT_EQ(a->Attr(""), "");

    document->SetAttribute(a, " Title ", "t");
    // The name is trimmed and put in lower case before it is stored, behind href at index 0.
    EXPECT_EQ(a->Attributes[1].Name, "title");
    EXPECT_EQ(document->Revision(), 1u);
    EXPECT_TRUE(a->SyntaxModified);
    document->SetAttribute(a, "title", "t"); // same value: nothing
    EXPECT_EQ(document->Revision(), 1u);
    document->SetAttribute(a, "title", ""); // empty removes, and touches
    EXPECT_FALSE(a->Attributes.Has("title"));
    EXPECT_EQ(document->Revision(), 2u);
    document->RemoveAttribute(a, "absent");
    EXPECT_EQ(document->Revision(), 2u);
    document->RemoveAttribute(a, " HREF");
    EXPECT_FALSE(a->Attributes.Has("href"));
    EXPECT_EQ(document->Revision(), 3u);
}

TEST(HtmlDocument, SetNodeTextOnlyForCharacterNodes)
{
    auto document = ParseHtmlDocument("<p>a</p>");
    THtmlNode* p = BodyOf(document->Root())->Children[0];
    // A p holds no text of its own, so the call is ignored and the revision stays at 0.
    document->SetNodeText(p, "x");
    EXPECT_EQ(document->Revision(), 0u);
    document->SetNodeText(p->Children[0], "a");
    EXPECT_EQ(document->Revision(), 0u);
    EXPECT_FALSE(document->Modified());
    // Finding by id stays valid after a text change (no index rebuild needed).
    const uint64_t id = p->Children[0]->NodeId;
    // Looking up before the edit makes the same lookup after it a check that the text change left
    // the index usable.
    EXPECT_EQ(document->FindNodeById(id), p->Children[0]);
    document->SetNodeText(p->Children[0], "b");
    EXPECT_EQ(document->Revision(), 1u);
    EXPECT_TRUE(document->Modified());
    // The text as parsed is kept beside the edited one.
    EXPECT_EQ(p->Children[0]->SourceText(), "a");
    EXPECT_EQ(document->FindNodeById(id), p->Children[0]);
}

TEST(HtmlDocument, DeepTreesAreWalkedAndFreedWithoutRecursion)
{
    // A hand-built chain far deeper than any stack frame budget.
    auto root = THtmlNode::Create(hnDocument);
    THtmlNode* node = root.get();
    for (int i = 0; i < 200000; ++i) {
        auto child = THtmlNode::Create(hnElement);
        child->TagName = "div";
        // AppendChild returns the node it took over, so each round goes one level deeper.
        node = node->AppendChild(std::move(child));
    }
    THtmlDomDocument document("", std::move(root));
    // The last id given out belongs to a node, so the hand-built tree was numbered and searched to
    // that node.
    EXPECT_NE(document.FindNodeById(document.NextNodeId()), nullptr);
    // Each level writes "<div></div>", 11 characters, and the document node writes none. The tree
    // is freed when the test ends, where one nested destructor call per level would exhaust the
    // stack.
    EXPECT_EQ(document.ToHtmlForExport().size(), 200000u * 11);
}
