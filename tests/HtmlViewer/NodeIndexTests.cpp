#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/NodePlaces.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

std::map<uint64_t, THtmlNode*> NodesById(THtmlNode* root)
{
    std::map<uint64_t, THtmlNode*> nodes;
    WalkPreOrder(root, [&](THtmlNode* node) {
        nodes[node->NodeId] = node;
        return true;
    });
    return nodes;
}

// Every node of the tree is found under its id, and every id that left the tree is
// found no more (the look-up never hands out a freed node).
void ExpectIndexMatchesTree(THtmlDomDocument& document, const std::map<uint64_t, THtmlNode*>& before)
{
    const auto now = NodesById(document.Root());
    for (const auto& [id, node] : now)
        EXPECT_EQ(document.FindNodeById(id), node) << id;
    for (const auto& [id, node] : before) {
        if (now.count(id) == 0) {
            EXPECT_EQ(document.FindNodeById(id), nullptr) << id;
        }
    }
}

}

TEST(NodeIndex, StaysCurrentThroughEditsWithoutRebuilding)
{
    auto document = ParseHtmlDocument(
        "<p>first <b>bold</b> text</p><p>second</p><ul><li>one</li><li>two</li></ul><p><a href=\"u\">link</a> end</p>");
    auto id = [&](const char* text) { return FindText(document->Root(), text)->NodeId; };
    THtmlNode* caret = nullptr;
    int offset = 0;
    THtmlNode* s = nullptr;
    THtmlNode* e = nullptr;
    int so = 0;
    int eo = 0;
    const std::vector<std::pair<const char*, std::function<bool()>>> edits = {
        { "type", [&] { return document->ReplaceEditorRangeById(id("second"), 3, id("second"), 3, "x", caret, offset); } },
        { "backspace", [&] { return document->DeleteAtById(caret->NodeId, offset, true, caret, offset); } },
        { "enter", [&] { return document->InsertParagraphBreakById(id("second"), 3, id("second"), 3, caret, offset); } },
        { "join paragraphs", [&] { return document->ReplaceEditorRangeById(id("first "), 2, id("sec"), 1, "", caret, offset); } },
        { "bold", [&] { return document->ApplyInlineFormatById(id("two"), 1, id("two"), 2, heifBold, true, s, so, e, eo); } },
        { "list off", [&] { return document->ToggleListById(id("one"), 0, id("one"), 1, helkBullet); } },
        { "unlink", [&] { return document->RemoveLinkById(id("link"), 1, id("link"), 1, s, so, e, eo); } },
        { "delete across blocks", [&] { return document->ReplaceEditorRangeById(id("fi"), 0, id(" end"), 2, "new", caret, offset); } },
    };
    for (const auto& [name, edit] : edits) {
        SCOPED_TRACE(name);
        const auto before = NodesById(document->Root());
        ASSERT_TRUE(edit());
        ExpectIndexMatchesTree(*document, before);
    }
    EXPECT_EQ(document->NodeIndexRebuildCount(), 0u);
    // A full rebuild gives the same answers and is counted.
    const auto before = NodesById(document->Root());
    document->RebuildNodeIndex();
    ExpectIndexMatchesTree(*document, before);
    EXPECT_EQ(document->NodeIndexRebuildCount(), 1u);
}

TEST(NodeIndex, ManyTextEditsKeepLookUpsRight)
{
    auto document = ParseHtmlDocument("<p>abc</p><p>def</p>");
    THtmlNode* caret = FindText(document->Root(), "abc");
    const uint64_t farId = FindText(document->Root(), "def")->NodeId;
    THtmlNode* far = document->FindNodeById(farId);
    int offset = 3;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(document->ReplaceEditorRangeById(caret->NodeId, offset, caret->NodeId, offset, "x", caret, offset));
        ASSERT_EQ(document->FindNodeById(caret->NodeId), caret);
        ASSERT_EQ(document->FindNodeById(farId), far);
        document->SetNodeText(far, i % 2 == 0 ? "DEF" : "def");
    }
    EXPECT_EQ(Utf16Length(caret->Text), 203u);
    EXPECT_EQ(document->NodeIndexRebuildCount(), 0u);
}

TEST(NodeIndex, NodesOfAnotherDocumentMoveOver)
{
    auto target = ParseHtmlDocument("<p>a</p>");
    auto source = ParseHtmlDocument("<div><span>moved</span></div>");
    THtmlNode* span = FindElement(source->Root(), "span");
    const uint64_t spanId = span->NodeId;
    ASSERT_EQ(source->FindNodeById(spanId), span);
    std::unique_ptr<THtmlNode> owned = span->Detach();
    THtmlNode* p = FindElement(target->Root(), "p");
    p->AppendChild(std::move(owned));
    target->AssignNodeIds(p);
    EXPECT_EQ(target->FindNodeById(spanId), span);
    EXPECT_EQ(source->FindNodeById(spanId), nullptr);
    source.reset();
    EXPECT_EQ(target->FindNodeById(spanId), span);
    p->Children.Delete(1);
    EXPECT_EQ(target->FindNodeById(spanId), nullptr);
}

// A parsed tree's nodes have places of their own, two per "<" at most, close together;
// the place table finds each by its place, a node of another parse of the same text (same
// ids, so same places) not at all, and nodes without an id or a free place through its
// flat table. The first value entered for a node stays.
TEST(NodePlaceTable, FindsTheNodesOfItsTreeByPlaceAndOthersByAddress)
{
    const std::string html = "<div><p>a<b>b</b>c</p><!-- note --><p>d</p>text<br>tail</div>";
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(html, hpmFullFidelity);
    const std::unique_ptr<THtmlNode> other = ParseHtmlTree(html, hpmFullFidelity);
    std::vector<THtmlNode*> nodes;
    std::map<uint64_t, int> places;
    uint64_t first = UINT64_MAX, last = 0;
    WalkPreOrder(tree.get(), [&](THtmlNode* ANode) {
        nodes.push_back(ANode);
        if (const uint64_t place = NodeSourcePlace(ANode->NodeId); place != 0) {
            ++places[place];
            first = std::min(first, place);
            last = std::max(last, place);
        }
        return true;
    });
    for (const auto& [place, count] : places)
        EXPECT_EQ(count, 1) << place;
    ASSERT_LE(last - first, 4 * nodes.size());

    TNodePlaceTable<uint32_t> table;
    ASSERT_TRUE(table.ReservePlaces(first, last));
    THtmlNode unnumbered(hnElement);
    for (size_t i = 0; i < nodes.size(); ++i)
        EXPECT_TRUE(table.TryEmplace(nodes[i], static_cast<uint32_t>(i)));
    EXPECT_TRUE(table.TryEmplace(&unnumbered, 99));
    EXPECT_FALSE(table.TryEmplace(nodes[1], 7));
    EXPECT_FALSE(table.TryEmplace(&unnumbered, 7));
    for (size_t i = 0; i < nodes.size(); ++i) {
        const uint32_t* found = table.Find(nodes[i]);
        ASSERT_NE(found, nullptr) << i;
        EXPECT_EQ(*found, i);
    }
    EXPECT_EQ(*table.Find(&unnumbered), 99u);
    WalkPreOrder(other.get(), [&](THtmlNode* ANode) {
        EXPECT_EQ(table.Find(ANode), nullptr) << ANode->NodeId;
        return true;
    });
    // The array is set once, by an empty table: later nodes of the other tree, whose
    // places it covers but holds, go to the flat table.
    EXPECT_TRUE(table.ReservePlaces(first, last));
    EXPECT_FALSE(table.ReservePlaces(first, last + 100));
    THtmlNode* another = other->Children[0];
    EXPECT_TRUE(table.TryEmplace(another, 5));
    EXPECT_EQ(*table.Find(another), 5u);
}

// Growing with the entries: the array starts at the first place entered and takes the
// places within reach; a place out of reach, or a node without an id, goes to the flat
// table, and a node entered there stays there when the array grows over its place.
TEST(NodePlaceTable, GrowsWithEntriesInDocumentOrder)
{
    std::string html;
    for (int i = 0; i < 200; ++i)
        html += "<p>t" + std::to_string(i) + "</p>";
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTree(html, hpmFullFidelity);
    std::vector<THtmlNode*> nodes;
    WalkPreOrder(tree.get(), [&](THtmlNode* ANode) {
        if (ANode->NodeId != 0)
            nodes.push_back(ANode);
        return true;
    });
    ASSERT_GT(nodes.size(), 300u);
    TNodePlaceTable<uint32_t> table;
    THtmlNode unnumbered(hnElement);
    // The last node first, with a reach too short for it once the array starts below it.
    EXPECT_TRUE(table.TryEmplace(nodes[0], 0, 64));
    EXPECT_TRUE(table.TryEmplace(nodes.back(), 99, 64));
    EXPECT_TRUE(table.TryEmplace(&unnumbered, 7, 64));
    for (size_t i = 1; i + 1 < nodes.size(); ++i)
        EXPECT_TRUE(table.TryEmplace(nodes[i], static_cast<uint32_t>(i), 4 * (i + 1) + 64)) << i;
    // Now the array reaches the last node's place: it is found once, in the flat table.
    EXPECT_FALSE(table.TryEmplace(nodes.back(), 5, 1u << 20));
    EXPECT_EQ(table.FindPlaced(nodes.back()), nullptr);
    ASSERT_NE(table.FindIndexed(nodes.back()), nullptr);
    EXPECT_EQ(*table.Find(nodes.back()), 99u);
    EXPECT_EQ(*table.FindIndexed(&unnumbered), 7u);
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        ASSERT_NE(table.FindPlaced(nodes[i]), nullptr) << i;
        EXPECT_EQ(*table.Find(nodes[i]), i);
    }
    table.Clear();
    EXPECT_EQ(table.Find(nodes[0]), nullptr);
}

// A copied attribute list shares its entries until one of the two changes them; every
// way of changing them leaves the other list as it was, the reopened formatting
// elements of a parse included.
TEST(HtmlAttributeList, ACopyChangesApartFromItsOriginal)
{
    const std::vector<std::pair<const char*, std::function<void(THtmlAttributeList&)>>> changes = {
        { "add", [](THtmlAttributeList& AList) { AList.Add("title", "t"); } },
        { "delete", [](THtmlAttributeList& AList) { AList.Delete(0); } },
        { "write", [](THtmlAttributeList& AList) { AList[1].Value = "changed"; } },
        { "clear", [](THtmlAttributeList& AList) { AList.Clear(); } },
        { "reserve and add", [](THtmlAttributeList& AList) {
             AList.Reserve(8);
             AList.Add("lang", "de");
         } },
    };
    for (const auto& [name, change] : changes) {
        THtmlAttributeList original;
        original.Add("class", "a");
        original.Add("id", "x");
        for (const bool changeTheCopy : { true, false }) {
            THtmlAttributeList first = original;
            THtmlAttributeList second = first;
            change(changeTheCopy ? second : first);
            const THtmlAttributeList& kept = changeTheCopy ? first : second;
            ASSERT_EQ(kept.Count(), 2) << name;
            EXPECT_EQ(kept.Value("class"), "a") << name;
            EXPECT_EQ(kept.Value("id"), "x") << name;
        }
        EXPECT_EQ(original.Count(), 2) << name;
    }

    // The b reopened in the second paragraph carries the first one's attributes; a change
    // to either is its own.
    std::unique_ptr<THtmlNode> tree = ParseHtmlTree("<p><b class=a id=x>1<p>2", hpmFullFidelity);
    std::vector<THtmlNode*> bold;
    WalkPreOrder(tree.get(), [&](THtmlNode* node) {
        if (node->IsTag("b"))
            bold.push_back(node);
        return true;
    });
    ASSERT_EQ(bold.size(), 2u);
    EXPECT_EQ(bold[1]->Attributes.Value("class"), "a");
    bold[1]->Attributes[0].Value = "b";
    bold[1]->Attributes.Add("title", "t");
    EXPECT_EQ(bold[0]->Attributes.Value("class"), "a");
    EXPECT_EQ(bold[0]->Attributes.Count(), 2);
    EXPECT_EQ(bold[1]->Attributes.Value("class"), "b");
    EXPECT_EQ(bold[1]->Attributes.Count(), 3);
}
