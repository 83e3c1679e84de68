#include "TestHelpers.h"

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"

using namespace HtmlViewer;

namespace HtmlViewerTests {

namespace {

void AppendShape(const THtmlNode* node, std::string& out)
{
    switch (node->Kind) {
    case hnDocument:
        break;
    case hnElement:
        out += node->TagName;
        for (const auto& attribute : node->Attributes)
            out += "[" + attribute.Name + "=" + attribute.Value + "]";
        out += "(";
        break;
    case hnText:
        out += "\"" + node->Text + "\"";
        return;
    case hnComment:
        out += "<!--" + node->Text + "-->";
        return;
    case hnDoctype:
        out += "<!" + node->Text + ">";
        return;
    case hnRawText:
        out += "{" + node->Text + "}";
        return;
    }
    for (int i = 0; i < node->Children.Count(); ++i) {
        if (i > 0)
            out += " ";
        AppendShape(node->Children[i], out);
    }
    if (node->Kind == hnElement)
        out += ")";
}

}

std::string Shape(const THtmlNode* ANode)
{
    std::string out;
    if (ANode != nullptr)
        AppendShape(ANode, out);
    return out;
}

THtmlNode* FindElement(THtmlNode* ARoot, const std::string& ATag, int AOccurrence)
{
    THtmlNode* found = nullptr;
    WalkPreOrder(ARoot, [&](THtmlNode* node) {
        if (found != nullptr)
            return false;
        if (node->Kind == hnElement && node->TagName == ATag && AOccurrence-- == 0)
            found = node;
        return true;
    });
    return found;
}

THtmlNode* FindElementById(THtmlNode* ARoot, const std::string& AId)
{
    THtmlNode* found = nullptr;
    WalkPreOrder(ARoot, [&](THtmlNode* node) {
        if (found == nullptr && node->IsElement() && node->Attr("id") == AId)
            found = node;
        return found == nullptr;
    });
    return found;
}

THtmlNode* FindText(THtmlNode* ARoot, const std::string& AText)
{
    THtmlNode* found = nullptr;
    WalkPreOrder(ARoot, [&](THtmlNode* node) {
        if (found != nullptr)
            return false;
        if (node->Kind == hnText && node->Text == AText)
            found = node;
        return true;
    });
    return found;
}

THtmlNode* LocateNode(THtmlNode* ARoot, const std::string& AWhere)
{
    if (!AWhere.empty() && AWhere[0] == '<')
        return FindElement(ARoot, AWhere.substr(1));
    return FindText(ARoot, AWhere);
}

void ExpectCaretAt(THtmlDomDocument& ADocument, const THtmlNode* ACaret, int AOffset, const std::string& AText,
    int AExpectedOffset)
{
    ASSERT_NE(ACaret, nullptr);
    EXPECT_NE(ACaret->NodeId, 0u);
    EXPECT_EQ(ADocument.FindNodeById(ACaret->NodeId), ACaret);
    EXPECT_EQ(ACaret->Text, AText);
    EXPECT_EQ(AOffset, AExpectedOffset);
}

void RunRangeCases(const std::vector<TRangeCase>& ACases)
{
    for (const TRangeCase& c : ACases) {
        SCOPED_TRACE(c.Name);
        auto document = ParseHtmlDocument(c.Html);
        THtmlNode* start = LocateNode(document->Root(), c.Start);
        THtmlNode* end = LocateNode(document->Root(), c.End);
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        const uint64_t revision = document->Revision();
        const bool changed = c.Command(*document, start->NodeId, c.StartOffset, end->NodeId, c.EndOffset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(changed);
            EXPECT_EQ(document->ToHtml(), c.Html);
            EXPECT_EQ(document->Revision(), revision);
            EXPECT_FALSE(document->Modified());
        } else {
            EXPECT_TRUE(changed);
            EXPECT_EQ(document->ToHtml(), c.Expected);
            EXPECT_EQ(document->Revision(), revision + c.Revisions);
        }
    }
}

}
