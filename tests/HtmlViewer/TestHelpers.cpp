/*
 * Writes a parsed tree as a short string, finds nodes in it and runs tables of range commands
 * against fixture documents. Shape recurses through two local functions that hand control to each
 * other, one node and then its children. The searches return null when nothing matches and
 * otherwise point into the tree given, so a result lasts no longer than that tree. RunRangeCases
 * resolves each case's two positions through LocateNode and passes them to the command as node
 * ids. SetDecimalCommaLocale stands apart: it changes the numeric locale of the whole process.
 */
#include "TestHelpers.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"

using namespace HtmlViewer;

namespace HtmlViewerTests {

namespace {

void AppendChildShapes(const THtmlNode* node, std::string& out);

void AppendShape(const THtmlNode* node, std::string& out)
{
    // An implied html, head or body stands as its children, as the writers give it (an
    // empty implied head gives nothing).
    if (node->Implied && node->Attributes.Empty()) {
        // No tag or brackets are written for the wrapper: an implied html around an implied body
        // holding an empty p gives just p().
        AppendChildShapes(node, out);
        return;
    }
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
    AppendChildShapes(node, out);
    // A document node also gets here but opened no bracket, so only elements close one.
    if (node->Kind == hnElement)
        out += ")";
}

void AppendChildShapes(const THtmlNode* node, std::string& out)
{
    bool first = true;
    for (int i = 0; i < node->Children.Count(); ++i) {
        const THtmlNode* child = node->Children[i];
        // This test comes before the separator, so an empty implied head leaves no stray space.
        if (child->Implied && child->Attributes.Empty() && child->Children.Empty())
            continue;
        if (!first)
            out += " ";
        first = false;
        AppendShape(child, out);
    }
}

}

THtmlNode* BodyOf(THtmlNode* ARoot)
{
    // A null root skips the loop and comes back as null.
    for (int i = 0; ARoot != nullptr && i < ARoot->Children.Count(); ++i) {
        THtmlNode* html = ARoot->Children[i];
        if (!html->IsTag("html"))
            continue;
        for (int k = 0; k < html->Children.Count(); ++k)
            if (html->Children[k]->IsTag("body"))
                return html->Children[k];
    }
    return ARoot;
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
        // AOccurrence counts from zero and drops only on a matching tag, since && stops earlier
        // otherwise. With 1, the first match compares 1 and leaves 0, and the second is taken.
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
        // The whole text must be equal; a part of a longer text node does not match.
        if (node->Kind == hnText && node->Text == AText)
            found = node;
        return true;
    });
    return found;
}

THtmlNode* LocateNode(THtmlNode* ARoot, const std::string& AWhere)
{
    // "<p" looks for the tag p, so the name takes no closing bracket.
    if (!AWhere.empty() && AWhere[0] == '<')
        return FindElement(ARoot, AWhere.substr(1));
    return FindText(ARoot, AWhere);
}

void ExpectCaretAt(THtmlDomDocument& ADocument, const THtmlNode* ACaret, int AOffset, const std::string& AText,
    int AExpectedOffset)
{
    ASSERT_NE(ACaret, nullptr);
    EXPECT_NE(ACaret->NodeId, 0u);
    // Looking the id up again proves that the caret is this document's own node, not a detached
    // one with equal text.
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
        // A failed ASSERT returns from this function, so the cases after it do not run.
        ASSERT_NE(start, nullptr);
        ASSERT_NE(end, nullptr);
        const uint64_t revision = document->Revision();
        const bool changed = c.Command(*document, start->NodeId, c.StartOffset, end->NodeId, c.EndOffset);
        if (c.Expected.empty()) {
            EXPECT_FALSE(changed);
            // The source is compared with the serialised document, so a refusal case needs Html
            // that ToHtml gives back unchanged.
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

// Qt programs run in the user's locale; a German one writes "12,5". Without an installed
// German locale the test compiles one into its temporary folder with localedef.
bool SetDecimalCommaLocale()
{
    // The setting is not restored here; the caller has to put LC_NUMERIC back.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr)
        return true;
    // The process id keeps test programs running side by side out of each other's folder.
    std::filesystem::path folder
        = std::filesystem::path(::testing::TempDir()) / ("velmora-locale-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::string command = "localedef -i de_DE -f UTF-8 '" + (folder / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    // localedef can report failure for mere warnings and still write the locale, so only a missing
    // result counts as failure.
    if (std::system(command.c_str()) != 0 && !std::filesystem::exists(folder / "de_DE.UTF-8"))
        return false;
    ::setenv("LOCPATH", folder.c_str(), 1);
    // glibc reads LOCPATH during this call, so it has to be set before it.
    bool set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    ::unsetenv("LOCPATH");
    // The loaded locale stays in memory; its files are no longer needed.
    std::error_code ignored;
    // With an error code the removal does not throw, and a failed clean-up leaves the result as it
    // is.
    std::filesystem::remove_all(folder, ignored);
    return set;
}

}
