/*
 * Checks how a parsed document is written back as HTML: from its source text where nothing
 * changed, and regenerated where a node was edited or touched. Most tests parse a literal, find a
 * node in the tree, change it through the document and compare the whole output. ToHtml keeps the
 * editor's marker attributes, while the two export writers drop them and differ over object ids.
 */
#include "HtmlViewer/Serializer/HtmlSerializer.h"

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using namespace HtmlViewerTests;

TEST(HtmlSerializer, UnmodifiedDocumentGivesTheSourceBack)
{
    // The markup is broken on purpose, so the repaired tree differs from the source and equal
    // output cannot come from writing the tree.
    const std::string html = "<!DOCTYPE html>\n<td>x</br><P Class=a>&eacute;t&eacute; <b>b</p></table>";
    auto document = ParseHtmlDocument(html);
    EXPECT_EQ(document->ToHtml(), html);
    // The writers show the repaired tree (the br end tag is a line break).
    EXPECT_EQ(NodeToHtml(document->Root()),
        "<!DOCTYPE html>\n<table><tbody><tr><td>x<br><P Class=a>&eacute;t&eacute; <b>b</b></p></td></tr></tbody></table>");
    EXPECT_EQ(document->ToHtmlForExport(), NodeToHtml(document->Root()));
}

TEST(HtmlSerializer, EditedTextIsEscapedAndTheRestKeepsItsSource)
{
    auto document = ParseHtmlDocument("<p CLASS=x>caf&eacute; &amp; co</p><p>b &lt; c</p>");
    THtmlNode* text = FindText(document->Root(), "b < c");
    ASSERT_NE(text, nullptr);
    // The new text is plain characters, not markup: < and & come back escaped, while the no-break
    // space stays as its two UTF-8 bytes.
    document->SetNodeText(text, "b < c & d\xC2\xA0");
    EXPECT_EQ(document->ToHtml(), "<p CLASS=x>caf&eacute; &amp; co</p><p>b &lt; c &amp; d\xC2\xA0</p>");
}

// Editing a text that holds a named reference used to write "&amp;eacute;": the
// reference is decoded on parse, so the recipient gets the character.
TEST(HtmlSerializer, EditingTextWithNamedReferencesKeepsTheCharacters)
{
    auto document = ParseHtmlDocument("<p>Caf&eacute; &copy; 2024&mdash;</p>");
    THtmlNode* text = BodyOf(document->Root())->Children[0]->Children[0];
    // Offsets count decoded characters: the word is 4 long although its source spelling takes 11,
    // so 0 to 4 leaves the space.
    EXPECT_TRUE(document->ReplaceTextRange(text, 0, text, 4, "Tea"));
    EXPECT_EQ(document->ToHtml(), "<p>Tea \xC2\xA9 2024\xE2\x80\x94</p>");
}

TEST(HtmlSerializer, RegeneratedStartTag)
{
    auto document = ParseHtmlDocument("<IMG SRC=a ALT='say &quot;hi&quot;'><div ID=d><b>x</b></div>");
    THtmlNode* img = BodyOf(document->Root())->Children[0];
    THtmlNode* div = BodyOf(document->Root())->Children[1];
    document->SetAttribute(div, "class", "c");
    // Touching changes no value, yet the tag is regenerated with lower-case names and
    // double-quoted values.
    document->TouchNode(img);
    EXPECT_EQ(document->ToHtml(), "<img src=\"a\" alt=\"say &quot;hi&quot;\"><div id=\"d\" class=\"c\"><b>x</b></div>");
}

TEST(HtmlSerializer, ExportDropsEditorMarkers)
{
    const std::string html
        = "<p>a<span data-vel-editor-placeholder=\"1\" style=\"color:transparent\">\xC2\xA0</span></p>"
          "<div data-vel-editor-scaffold=\"1\"><p>s</p></div>"
          "<ul data-vel-editor-list-source-tag=\"ol\"><li>i</li></ul>"
          "<img src=a data-vel-object-id=\"o1\"><img src=b data-vel-object-id=\"o2\">";
    auto document = ParseHtmlDocument(html);
    THtmlNode* second = FindElement(document->Root(), "img", 1);
    // The untouched first image is copied from source and keeps its object id in both exports; the
    // regenerated second loses it in ToHtmlForExport.
    document->TouchNode(second);
    EXPECT_EQ(document->ToHtmlForExport(),
        "<p>a</p><ul><li>i</li></ul><img src=a data-vel-object-id=\"o1\"><img src=\"b\">");
    EXPECT_EQ(document->ToHtmlForDocumentExport(),
        "<p>a</p><ul><li>i</li></ul><img src=a data-vel-object-id=\"o1\"><img src=\"b\" data-vel-object-id=\"o2\">");
    // Plain writing keeps everything.
    EXPECT_NE(document->ToHtml().find("data-vel-editor-placeholder"), std::string::npos);
}

TEST(HtmlSerializer, EscapeFunctions)
{
    EXPECT_EQ(EscapeHtmlText("a&b<c>\"'\xC2\xA0"), "a&amp;b&lt;c&gt;\"'\xC2\xA0");
    // Only the double quote needs escaping here, as regenerated values stand in double quotes.
    EXPECT_EQ(EscapeHtmlAttribute("a&\"'"), "a&amp;&quot;'");
}

TEST(HtmlSerializer, SerializedTextNodeSpan)
{
    auto document = ParseHtmlDocument("<p>\xE2\x82\xAC<b>x&amp;y</b></p>");
    THtmlNode* b = FindElement(document->Root(), "b");
    THtmlNode* text = b->Children[0];
    std::string html;
    int start = -1, length = -1;
    ASSERT_TRUE(document->TryGetSerializedTextNodeSpan(text->NodeId, html, start, length));
    // The start is one-based, and the euro sign counts as one unit despite its three UTF-8 bytes.
    EXPECT_EQ(start, 8); // "<p>€<b>" is 7 UTF-16 units
    EXPECT_EQ(length, 7); // "x&amp;y"

    EXPECT_FALSE(document->TryGetSerializedTextNodeSpan(b->NodeId, html, start, length));
    // The successful call above filled these outputs, so this shows that failure resets them.
    EXPECT_TRUE(html.empty());
    EXPECT_EQ(start, 0);
    EXPECT_FALSE(document->TryGetSerializedTextNodeSpan(0, html, start, length));

    document->SetNodeText(text, "");
    // An emptied text node still has a span, of length 0, which differs from failure.
    ASSERT_TRUE(document->TryGetSerializedTextNodeSpan(text->NodeId, html, start, length));
    EXPECT_EQ(length, 0);
}
