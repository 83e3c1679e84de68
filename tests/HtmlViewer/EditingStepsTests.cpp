/*
 * Runs the editing steps on small parsed or hand-built trees and compares the outcome as node
 * text, serialized HTML, Shape strings and revision numbers. Some steps are methods of the
 * document, which counts revisions and finds nodes by id; others are free functions that work on
 * the nodes they are given. Node pointers are fetched before an edit and read after it, so many
 * checks also need the touched nodes to survive the step.
 */
#include "HtmlViewer/Editing/EditingSteps.h"

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

TEST(ReplaceTextRange, OneNode)
{
    auto document = ParseHtmlDocument("<p>abcdef</p>");
    THtmlNode* text = FindText(document->Root(), "abcdef");
    // An empty range with an empty replacement changes nothing, so it returns false and the
    // revision stays at 0.
    EXPECT_FALSE(document->ReplaceTextRange(text, 2, text, 2, ""));
    EXPECT_EQ(document->Revision(), 0u);
    // Put in order, the range is 1 to 3 and covers "bc", which "X" replaces.
    EXPECT_TRUE(document->ReplaceTextRange(text, 3, text, 1, "X")); // offsets put in order
    EXPECT_EQ(text->Text, "aXdef");
    // The text is down to five units by now, so 6 is refused although it would have fitted
    // "abcdef".
    EXPECT_FALSE(document->ReplaceTextRange(text, 6, text, 6, "y")); // one past the length
    // Id 0 finds no start node, and a valid end node does not make up for that.
    EXPECT_FALSE(document->ReplaceTextRangeById(0, 0, text->NodeId, 0, "y"));
}

TEST(ReplaceTextRange, OffsetsCountUtf16Units)
{
    auto document = ParseHtmlDocument("<p>\xF0\x9F\x98\x80\xC3\xA9x</p>"); // 😀 (2 units) é (1) x (1)
    THtmlNode* text = BodyOf(document->Root())->Children[0]->Children[0];
    // Units 2 to 3 are the é, which sits at bytes 4 and 5; taken as byte offsets they would cut
    // the emoji apart.
    EXPECT_TRUE(document->ReplaceTextRange(text, 2, text, 3, "e"));
    // The literal is split because "e" is a hex digit and would otherwise be read as part of the
    // \x80 escape.
    EXPECT_EQ(text->Text, "\xF0\x9F\x98\x80" "ex");
    // Four units are left in six bytes, so an end of 5 is out of range only when units are
    // counted.
    EXPECT_FALSE(document->ReplaceTextRange(text, 0, text, 5, ""));
}

TEST(ReplaceTextRange, AcrossParagraphs)
{
    auto document = ParseHtmlDocument("<p>first one</p><br><span>mid</span><img src=x><p>second two</p>");
    THtmlNode* first = FindText(document->Root(), "first one");
    THtmlNode* second = FindText(document->Root(), "second two");
    // Given end first: the positions are swapped into document order.
    EXPECT_TRUE(document->ReplaceTextRange(second, 7, first, 6, "[R]"));
    // The br and img between the two positions go, while the span only loses its text. The
    // paragraphs are not merged, and the replacement lands in the start node.
    EXPECT_EQ(document->ToHtml(), "<p>first [R]</p><span></span><p>two</p>");
    EXPECT_EQ(document->FindNodeById(first->NodeId), first); // both keep their identity
    EXPECT_EQ(document->FindNodeById(second->NodeId), second);
}

// A picture is atomic but may hold text; when the end position lies inside it the
// picture must stay, or the end node would be freed under the command.
TEST(ReplaceTextRange, AtomicElementHoldingTheEndPositionStays)
{
    auto document = ParseHtmlDocument("<p>abc</p><picture>cap<img src=x></picture>");
    THtmlNode* abc = FindText(document->Root(), "abc");
    THtmlNode* cap = FindText(document->Root(), "cap");
    EXPECT_TRUE(document->ReplaceTextRange(abc, 1, cap, 1, ""));
    // Only "c" is cut from the caption; the img follows the end position and is kept.
    EXPECT_EQ(document->ToHtml(), "<p>a</p><picture>ap<img src=x></picture>");
}

TEST(EnsureEditableTextNode, PlaceholderInEmptyBlock)
{
    auto document = ParseHtmlDocument("<p></p><div>x</div>");
    THtmlNode* p = BodyOf(document->Root())->Children[0];
    const uint64_t revision = document->Revision();
    THtmlNode* text = document->EnsureEditableTextNode(p);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text, NoBreakSpace);
    EXPECT_NE(text->NodeId, 0u);
    EXPECT_EQ(document->FindNodeById(text->NodeId), text);
    // The span and its text together count as one revision.
    EXPECT_EQ(document->Revision(), revision + 1);
    EXPECT_EQ(document->ToHtml(),
        "<p><span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span></p><div>x</div>");
    // Again: the placeholder's text is found, nothing new is made.
    EXPECT_EQ(document->EnsureEditableTextNode(p), text);
    EXPECT_EQ(document->Revision(), revision + 1);
}

TEST(EnsureEditableTextNode, EmptyTextOutsideAnyBlockGivesNil)
{
    auto document = ParseHtmlDocument("<span>x</span>");
    THtmlNode* text = FindText(document->Root(), "x");
    document->SetNodeText(text, "");
    EXPECT_EQ(document->EnsureEditableTextNode(text), nullptr);
    // A node without a parent has no block to be found either.
    auto detached = THtmlNode::Create(hnText);
    EXPECT_EQ(document->EnsureEditableTextNode(detached.get()), nullptr);
}

TEST(EditingSteps, CaretPlaceholders)
{
    auto parent = THtmlNode::Create(hnElement);
    parent->TagName = "p";
    parent->AppendChild(THtmlNode::Create(hnText));
    parent->AppendChild(THtmlNode::Create(hnText));
    // The index is clamped: -5 inserts at the front, and 99 below appends.
    InsertCaretPlaceholder(parent.get(), -5);
    EXPECT_TRUE(FindCaretPlaceholder(parent->Children[0]) != nullptr);
    THtmlNode* appended = InsertCaretPlaceholder(parent.get(), 99);
    // The returned node is the text inside the placeholder, not the span itself.
    EXPECT_EQ(appended->Parent, parent->Children.Last());
    EXPECT_EQ(NodeToHtml(parent->Children[0]),
        "<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span>");

    // One keeps its no-break space, one becomes blank: only the blank one goes.
    parent->Children[0]->Children[0]->Text = " ";
    EXPECT_TRUE(RemoveEmptyCaretPlaceholders(parent.get()));
    // Two texts and two placeholders made four children; the empty text nodes are not swept away
    // with the blank placeholder.
    EXPECT_EQ(parent->Children.Count(), 3);
    EXPECT_EQ(FindCaretPlaceholder(parent->Children.Last()->Children[0]), parent->Children.Last());
}

TEST(EditingSteps, SplitElementAtPosition)
{
    auto document = ParseHtmlDocument("<p class=k>abc<b id=i>def</b>tail</p>");
    THtmlNode* p = BodyOf(document->Root())->Children[0];
    THtmlNode* def = FindText(document->Root(), "def");
    THtmlNode* caret = nullptr;
    // The cut falls after "d". The original keeps what comes before it, the returned clone takes
    // the rest, and caret receives the text that opens the second half.
    auto clone = SplitElementAtPosition(*document, p, def, 1, caret);
    EXPECT_EQ(Shape(p), "p[class=k](\"abc\" b[id=i](\"d\"))");
    // Elements along the cut are copied with their attributes, so both halves carry id=i.
    EXPECT_EQ(Shape(clone.get()), "p[class=k](b[id=i](\"ef\") \"tail\")");
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->Text, "ef");
    EXPECT_EQ(clone->NodeId, 0u);
    EXPECT_TRUE(clone->SyntaxModified);

    auto elsewhere = ParseHtmlDocument("<p>x</p>");
    // The position node is not inside p, so nothing is moved and caret is reset to null instead of
    // keeping its earlier value.
    auto empty = SplitElementAtPosition(*document, p, FindText(elsewhere->Root(), "x"), 0, caret);
    EXPECT_EQ(caret, nullptr);
    EXPECT_EQ(empty->Children.Count(), 0);
}

TEST(EditingSteps, AncestorQueriesAndMarks)
{
    auto document = ParseHtmlDocument(
        "<div data-vel-editor-scaffold=\"1\"><table><tr><td><span data-vel-editor-tab=1>x</span></td></tr></table></div>");
    THtmlNode* x = FindText(document->Root(), "x");
    EXPECT_EQ(FindParagraphBlockOrCell(x)->TagName, "td");
    // This search passes over the cell that the previous query stops at and goes on to the div.
    EXPECT_EQ(FindEditorParagraphBlock(x)->TagName, "div");
    EXPECT_EQ(FindEditorTab(x)->TagName, "span");
    EXPECT_EQ(FindAncestorElement(x, { "TABLE" })->TagName, "table");
    THtmlNode* div = BodyOf(document->Root())->Children[0];
    EXPECT_EQ(FindChildContaining(div, x)->TagName, "table");
    // With the arguments swapped, the div does not lie below x, so there is no child to return.
    EXPECT_EQ(FindChildContaining(x, div), nullptr);
    EXPECT_TRUE(HasNonBlankText(div));
    EXPECT_TRUE(IsFlowContainer(document->Root()));
    EXPECT_FALSE(IsEditorParagraphBlock(FindElement(document->Root(), "td")));
    // Starting from the text, the clearing climbs through the cell and table to the marked div.
    ClearScaffoldMarks(x);
    EXPECT_FALSE(div->Attributes.Has("data-vel-editor-scaffold"));
    EXPECT_TRUE(div->SyntaxModified);
    EXPECT_TRUE(IsBlankText(" \t\r\n"));
    // This is the difference that lets an untouched caret placeholder stay while one holding a
    // plain space is removed.
    EXPECT_FALSE(IsBlankText(NoBreakSpace));
}
