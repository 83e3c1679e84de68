// Inline styles of the script pass: property names, the declaration parser and its
// normal form, and the node operations writing the whole list back to the attribute.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/InlineStyles.h"

using namespace HtmlViewer;

// Runs tables of style names, style texts and node edits through the inline-style functions and
// compares each outcome with a fixed text. A name is brought to its CSS form, a style text is
// parsed into a list of declarations, and the list is written back as one normalised string. The
// node operations join these steps on the style attribute and drop it once nothing is left. A
// refused edit leaves the attribute as it was.
TEST(ScriptInlineStyles, PropertyNames)
{
    // An upper-case letter becomes a hyphen and its lower-case form, so COLOR gives -c-o-l-o-r.
    // cssFloat is matched before that step, trimmed and without regard to case. Custom names keep
    // their case. The limit of 128 characters counts the two leading hyphens: 2 + 126 passes, 2 +
    // 127 does not.
    const struct {
        std::string Name;
        std::string Css; // empty: refused
    } cases[] = {
        { "backgroundColor", "background-color" },
        { "WebkitTransform", "-webkit-transform" },
        { "webkitTransform", "webkit-transform" },
        { "msTransform", "-ms-transform" },
        { "font-size", "font-size" },
        { "COLOR", "-c-o-l-o-r" },
        { " CSSFLOAT ", "float" },
        { "--Main", "--Main" },
        { "--1x", "" },
        { "my_prop", "" },
        { "$x", "" },
        { "", "" },
        { "9lives", "" },
        { std::string(128, 'a'), std::string(128, 'a') },
        { std::string(129, 'a'), "" },
        { "--" + std::string(126, 'a'), "--" + std::string(126, 'a') },
        { "--" + std::string(127, 'a'), "" },
    };
    for (const auto& test : cases) {
        std::string css = "stale";
        const bool converted = NormalizeStylePropertyName(test.Name, css);
        EXPECT_EQ(converted, !test.Css.empty()) << test.Name;
        if (!test.Css.empty()) {
            EXPECT_EQ(css, test.Css) << test.Name;
        }
    }
    // Ordinary names compare without case, custom properties with it, so --Main and --main are two
    // properties.
    EXPECT_TRUE(SameStylePropertyName("Color", "color"));
    EXPECT_FALSE(SameStylePropertyName("--Main", "--main"));
}

TEST(ScriptInlineStyles, ParseAndNormalForm)
{
    // A repeated property drops its earlier entry and takes the later place: color, margin, color
    // comes out as margin, color. Semicolons inside quotes or brackets do not split. A declaration
    // with a bad name or no value is skipped on its own, while an unbalanced bracket or an open
    // quote fails the whole text.
    const struct {
        std::string Text;
        bool Parses;
        const char* Normal;
    } cases[] = {
        { "color: red; margin: 0 !important", true, "color: red; margin: 0 !important;" },
        { "color: red; margin: 0; color: blue", true, "margin: 0; color: blue;" },
        { "content: ';'; color: red", true, "content: ';'; color: red;" },
        { "width: calc(100% - 10px); color: red", true, "width: calc(100% - 10px); color: red;" },
        { "background: url(a;b.png)", true, "background: url(a;b.png);" },
        { "color: red !IMPORTANT ; x: ;: y; ; bad_name: 1; top: ! important", true, "color: red !important;" },
        { "content: '\\'; color: red'", true, "content: '\\'; color: red';" },
        { "color: red)", false, "" },
        { "font-family: 'Arial", false, "" },
        { "width: calc(1px", false, "" },
        { "", true, "" },
        { std::string(65537, ' '), false, "" },
    };
    for (const auto& test : cases) {
        // The entry put in beforehand shows both outcomes: a successful parse has to replace it,
        // and a failed one has to leave the list at its one entry.
        std::vector<TSimpleDomStyleDeclaration> list = { { "kept", "", "1" } };
        EXPECT_EQ(ParseStyleDeclarations(test.Text, &list), test.Parses) << test.Text.substr(0, 40);
        if (test.Parses)
            EXPECT_EQ(SerializeStyleDeclarations(list), test.Normal) << test.Text;
        else
            EXPECT_EQ(list.size(), 1u) << test.Text.substr(0, 40);
    }
    EXPECT_FALSE(ParseStyleDeclarations("color: red", nullptr));
}

TEST(ScriptInlineStyles, NodeOperationsWriteTheWholeList)
{
    // Setting an existing property keeps its place, as color before top shows; a new one goes to
    // the end. Writing RED over red counts as no change. When the present style cannot be parsed,
    // set and remove refuse, but css still replaces it.
    const struct {
        const char* Style; // nullptr: no style attribute
        const char* Operation; // set | remove | css
        const char* Name;
        const char* Value;
        const char* Priority;
        bool Changed;
        const char* After; // nullptr: no style attribute
    } cases[] = {
        { "color: red; margin: 0; color: blue", "set", "border", "none", "", true, "margin: 0; color: blue; border: none;" },
        { nullptr, "set", "color", "red", "important", true, "color: red !important;" },
        { nullptr, "set", "color", "red", "high", false, nullptr },
        { nullptr, "set", "backgroundColor", "red", "", true, "background-color: red;" },
        { nullptr, "set", "cssFloat", "left", "", true, "float: left;" },
        { "--Main: x", "remove", "--main", "", "", false, "--Main: x" },
        { "--Main: x", "remove", "--Main", "", "", true, nullptr },
        { "color: red)", "set", "color", "blue", "", false, "color: red)" },
        { "font-family: 'Arial", "remove", "font-family", "", "", false, "font-family: 'Arial" },
        { "font-family: 'Arial", "css", "", "color: blue", "", true, "color: blue;" },
        { "color: red", "remove", "color", "", "", true, nullptr },
        { "color: red", "css", "", "", "", true, nullptr },
        { nullptr, "css", "", "", "", false, nullptr },
        { "color: red;", "set", "color", "red", "", false, "color: red;" },
        { "color: red;", "set", "color", "RED", "", false, "color: red;" },
        { "color: red; top: 0", "set", "color", "blue", "important", true, "color: blue !important; top: 0;" },
        { nullptr, "set", "color", "red; x: y", "", true, "color: red; x: y;" },
        { nullptr, "set", "bad_name", "1", "", false, nullptr },
    };
    for (const auto& test : cases) {
        // The style text goes between double quotes, so a row may use only single quotes. A null
        // Style leaves the attribute out, which differs from an empty one.
        const std::string html = test.Style ? std::string("<p id=t style=\"") + test.Style + "\">x</p>" : "<p id=t>x</p>";
        auto document = ParseHtmlDocument(html);
        THtmlNode* node = FindElementById(document->Root(), "t");
        ASSERT_NE(node, nullptr);
        // Held as a string because == on two char pointers would compare addresses.
        const std::string operation = test.Operation;
        bool changed = false;
        if (operation == "set")
            changed = SetStyleProperty(node, test.Name, test.Value, test.Priority);
        else if (operation == "remove")
            changed = RemoveStyleProperty(node, test.Name);
        else
            changed = SetStyleCssText(node, test.Value);
        EXPECT_EQ(changed, test.Changed) << html << " " << operation << " " << test.Name;
        EXPECT_EQ(node->Attributes.Has("style"), test.After != nullptr) << html << " " << operation;
        if (test.After) {
            EXPECT_EQ(node->Attributes.Value("style"), test.After) << html << " " << operation;
        }
    }
    // A value set through setProperty is stored unchanged: a later parse sees what it holds.
    auto document = ParseHtmlDocument("<p id=t>x</p>");
    THtmlNode* node = FindElementById(document->Root(), "t");
    ASSERT_TRUE(SetStyleProperty(node, "color", "red; top: 1px", ""));
    // This call parses the stored text, finds color and top as two declarations and appends
    // margin, hence three in the result.
    ASSERT_TRUE(SetStyleProperty(node, "margin", "0", ""));
    EXPECT_EQ(node->Attributes.Value("style"), "color: red; top: 1px; margin: 0;");
    EXPECT_FALSE(SetStyleProperty(nullptr, "color", "red", ""));
}

// The priority is read from the third argument in the statement's source text, with its case kept.
// Two arguments, or more code after the call, give an empty priority.
TEST(ScriptInlineStyles, SetPropertyPriorityArgument)
{
    const struct {
        const char* Statement;
        const char* Priority;
    } cases[] = {
        { "el.style.setProperty('color', 'red', 'important');", "important" },
        { "el.style.setProperty(\"color\", value, \"IMPORTANT\")  ", "IMPORTANT" },
        { "el.style.setProperty('color', 'red');", "" },
        { "el.style.setProperty('color', 'red', 'important'); more();", "" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ExtractSetPropertyPriority(test.Statement), test.Priority) << test.Statement;
}
