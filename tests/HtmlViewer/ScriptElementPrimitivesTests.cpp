// The single-node primitives of the script pass: attributes (set, remove, toggle and
// the names they refuse), dataset names, the reflected and boolean property tables,
// and text content; and the serializer leaving out a name no start tag can carry.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementPrimitives.h"
#include "HtmlViewer/Serializer/HtmlSerializer.h"

using namespace HtmlViewer;

namespace {

// The document of AHtml and its element with id "t".
struct TPrimitivePage {
    // Owns the tree that Target points into, so Target is valid only as long as the page object
    // lives.
    std::unique_ptr<THtmlDomDocument> Document;
    // Stays null when no element has the id, so a test with varying markup asserts it before use.
    THtmlNode* Target = nullptr;

    explicit TPrimitivePage(std::string_view AHtml) : Document(ParseHtmlDocument(AHtml))
    {
        // The callback returns false once the target is set, which ends the walk at the first
        // match in document order. The null test inside it keeps a later match from replacing the
        // first.
        WalkPreOrder(Document->Root(), [&](THtmlNode* ANode) {
            if (Target == nullptr && ANode->Kind == hnElement && ANode->Attr("id") == "t")
                Target = ANode;
            return Target == nullptr;
        });
    }

    // Writes only the target element. An element whose start tag was not changed comes out as it
    // was typed, id=t without quotes, while a changed one is rebuilt with quoted values. The
    // expected strings below rely on this difference.
    std::string TargetHtml() const { return NodeToHtml(Target); }
};

}

TEST(ScriptElementPrimitives, SetRemoveAndToggleAttributes)
{
    // Setting title from hello to Hello counts as no change, because the old and new values are
    // compared without regard to case. Setting an empty value removes the attribute, and reports
    // no change if it was not there.
    const struct {
        const char* Html;
        const char* Operation; // set NAME VALUE | remove NAME | toggle NAME | force NAME 0/1
        // Names match in any case and are written in lower case, so TITLE adds title. The toggle
        // also trims the blanks around a name, and a name of blanks alone does nothing.
        const char* Name;
        // Stored with its blanks intact, as the " b " row shows, and replaced in place so that
        // title still stands before class.
        const char* Value;
        bool Changed;
        const char* After;
    } cases[] = {
        { "<p id=t title=hello>x</p>", "set", "title", "Hello", false, "<p id=t title=hello>x</p>" },
        { "<p id=t>x</p>", "set", "TITLE", "Hello", true, "<p id=\"t\" title=\"Hello\">x</p>" },
        { "<p id=t title=a class=c>x</p>", "set", "title", " b ", true, "<p id=\"t\" title=\" b \" class=\"c\">x</p>" },
        { "<p id=t title=a>x</p>", "set", "title", "", true, "<p id=\"t\">x</p>" },
        { "<p id=t>x</p>", "set", "title", "", false, "<p id=t>x</p>" },
        { "<p id=t title=a>x</p>", "remove", "TITLE", "", true, "<p id=\"t\">x</p>" },
        { "<p id=t>x</p>", "remove", "title", "", false, "<p id=t>x</p>" },
        { "<p id=t>x</p>", "toggle", "hidden", "", true, "<p id=\"t\" hidden>x</p>" },
        { "<p id=t hidden>x</p>", "toggle", " Hidden ", "", true, "<p id=\"t\">x</p>" },
        { "<p id=t hidden=hidden>x</p>", "force", "hidden", "1", false, "<p id=t hidden=hidden>x</p>" },
        { "<p id=t>x</p>", "force", "hidden", "0", false, "<p id=t>x</p>" },
        { "<p id=t>x</p>", "toggle", "  ", "", false, "<p id=t>x</p>" },
        // Names no start tag can carry are refused, with nothing reported.
        { "<p id=t>x</p>", "set", "a><iframe src=//t.example/x", "1", false, "<p id=t>x</p>" },
        { "<p id=t>x</p>", "set", "on click", "1", false, "<p id=t>x</p>" },
        { "<p id=t>x</p>", "set", "1a", "1", false, "<p id=t>x</p>" },
        { "<p id=t>x</p>", "toggle", "a\"b", "", false, "<p id=t>x</p>" },
        { "<p id=t>x</p>", "set", "xml:lang", "de", true, "<p id=\"t\" xml:lang=\"de\">x</p>" },
    };
    for (const auto& test : cases) {
        TPrimitivePage page(test.Html);
        ASSERT_NE(page.Target, nullptr) << test.Html;
        const std::string operation = test.Operation;
        bool changed = false;
        // The last two arguments of ToggleElementAttribute are whether a state is forced and which
        // one. Without force the present state is flipped: hidden is added if absent and removed
        // if present. With force, "1" on a present attribute and "0" on an absent one change
        // nothing.
        if (operation == "set")
            changed = SetElementAttribute(page.Target, test.Name, test.Value);
        else if (operation == "remove")
            changed = RemoveElementAttribute(page.Target, test.Name);
        else if (operation == "toggle")
            changed = ToggleElementAttribute(page.Target, test.Name, false, false);
        else
            changed = ToggleElementAttribute(page.Target, test.Name, true, std::string(test.Value) == "1");
        EXPECT_EQ(changed, test.Changed) << test.Html << " " << operation << " " << test.Name;
        // The flag must agree with the returned value. If it were set without a change, the start
        // tag would be rebuilt and lose its typed form.
        EXPECT_EQ(page.Target->SyntaxModified, test.Changed) << test.Html << " " << operation << " " << test.Name;
        EXPECT_EQ(page.TargetHtml(), test.After) << test.Html << " " << operation << " " << test.Name;
    }
    EXPECT_FALSE(SetElementAttribute(nullptr, "title", "x"));
    TPrimitivePage text("<p id=t>x</p>");
    // The first child of the paragraph is its text node, which takes no attributes, so the call
    // reports false just as it does for null.
    EXPECT_FALSE(SetElementAttribute(text.Target->Children[0], "title", "x"));
}

// A name planted in the tree by any road, that no start tag can carry, is left out
// when the element is written from its fields.
TEST(ScriptElementPrimitives, TheSerializerLeavesOutNamesNoTagCanCarry)
{
    TPrimitivePage page("<p id=t>x</p>");
    // Adds the names straight to the attribute list, past the name check of SetElementAttribute.
    // Between them they hold a space, an equals sign, a slash, both kinds of quote, both angle
    // brackets and a control character. The hex escape in the last one ends before n, which is not
    // a hex digit.
    for (const char* name : { "a><iframe src=//t.example/x", "b c", "d=e", "f/g", "h\"i", "j'k", "l<m", "\x01n" })
        page.Target->Attributes.Add(name, "1");
    page.Target->Attributes.Add("data-ok", "1");
    // Forces the start tag to be built from the attribute list. With the flag clear it would be
    // written as typed, and the added names would not be put to the test.
    page.Target->SyntaxModified = true;
    EXPECT_EQ(page.TargetHtml(), "<p id=\"t\" data-ok=\"1\">x</p>");
    // Repeats the check through the writer of the whole document, not just that of a single node.
    page.Document->MarkModified();
    EXPECT_EQ(page.Document->ToHtml().find("iframe"), std::string::npos);
}

TEST(ScriptElementPrimitives, DatasetNames)
{
    // Each capital becomes a dash and its lower-case letter, so userID gives user-i-d and not
    // user-id. A name that already has a dash is refused, as is one that starts with a digit.
    const struct {
        std::string Name;
        bool Converts;
        // Null skips the comparison of the text, used for the 128-character name where only
        // acceptance matters. One character more is refused.
        const char* Attribute;
    } cases[] = {
        { "fooBar", true, "data-foo-bar" },
        { "userID", true, "data-user-i-d" },
        { "_x", true, "data-_x" },
        { " trimmed ", true, "data-trimmed" },
        { "user-id", false, "" },
        { "1st", false, "" },
        { "", false, "" },
        { std::string(128, 'a'), true, nullptr },
        { std::string(129, 'a'), false, "" },
    };
    for (const auto& test : cases) {
        // A refused name must empty this preset text, not leave it in place.
        std::string attribute = "stale";
        EXPECT_EQ(DatasetNameToAttributeName(test.Name, attribute), test.Converts) << test.Name;
        if (test.Attribute) {
            EXPECT_EQ(attribute, test.Attribute) << test.Name;
        }
    }
    TPrimitivePage page("<p id=t>x</p>");
    EXPECT_TRUE(SetDatasetValue(page.Target, "userID", "7"));
    EXPECT_EQ(page.Target->Attr("data-user-i-d"), "7");
    EXPECT_FALSE(SetDatasetValue(page.Target, "user-id", "7"));
    EXPECT_TRUE(DeleteDatasetValue(page.Target, "userID"));
    // The first call already removed the attribute, so the second has nothing to delete and
    // reports false.
    EXPECT_FALSE(DeleteDatasetValue(page.Target, "userID"));
    EXPECT_FALSE(page.Target->Attributes.Has("data-user-i-d"));
}

TEST(ScriptElementPrimitives, PropertyTables)
{
    // Boolean picks the table to ask. The two are separate: hidden is not known to the reflected
    // one, nor title to the boolean one.
    const struct {
        bool Boolean;
        const char* Property;
        bool Known;
        // Filled in even when the property is unknown, then simply with the name in lower case:
        // innerHTML gives innerhtml. Callers have to go by the returned value, not by whether this
        // is empty.
        const char* Attribute;
    } cases[] = {
        { false, "HTMLFOR", true, "for" },
        { false, "TABINDEX", true, "tabindex" },
        { false, "colSpan", true, "colspan" },
        { false, "contentEditable", true, "contenteditable" },
        { false, "innerHTML", false, "innerhtml" },
        { false, "hidden", false, "hidden" },
        { true, "readOnly", true, "readonly" },
        { true, "AUTOPLAY", true, "autoplay" },
        { true, "inert", false, "inert" },
        { true, "title", false, "title" },
    };
    for (const auto& test : cases) {
        std::string attribute;
        const bool known = test.Boolean ? TryMapBooleanProperty(test.Property, attribute)
                                        : TryMapReflectedProperty(test.Property, attribute);
        EXPECT_EQ(known, test.Known) << test.Property;
        EXPECT_EQ(attribute, test.Attribute) << test.Property;
    }
}

TEST(ScriptElementPrimitives, TextContent)
{
    {
        TPrimitivePage page("<p id=t>Hi</p>");
        // Text is compared exactly, unlike attribute values: the same Hi is no change, but hi is
        // one.
        EXPECT_FALSE(SetElementTextContent(page.Target, "Hi"));
        EXPECT_TRUE(SetElementTextContent(page.Target, "hi"));
        EXPECT_EQ(page.TargetHtml(), "<p id=t>hi</p>");
    }
    {
        TPrimitivePage page("<p id=t>a<b>b</b>c</p>");
        // The three children are replaced by a single text node. The text is taken as plain
        // characters, not markup, and its < is escaped only when written out.
        EXPECT_TRUE(SetElementTextContent(page.Target, "x < y"));
        ASSERT_EQ(page.Target->Children.Count(), 1);
        // Only the content changed, so the start tag keeps its typed form.
        EXPECT_FALSE(page.Target->SyntaxModified);
        EXPECT_EQ(page.TargetHtml(), "<p id=t>x &lt; y</p>");
    }
    {
        TPrimitivePage page("<p id=t><b>b</b></p>");
        EXPECT_TRUE(SetElementTextContent(page.Target, ""));
        // Empty text still leaves one text node rather than no children.
        ASSERT_EQ(page.Target->Children.Count(), 1);
        EXPECT_EQ(page.Target->Children[0]->Kind, hnText);
    }
    {
        TPrimitivePage page("<p id=t><b>b</b></p>");
        // The last argument chooses the end: false appends and true puts the text first, hence b,
        // the element, then a.
        EXPECT_TRUE(InsertElementTextChild(page.Target, "a", false));
        EXPECT_TRUE(InsertElementTextChild(page.Target, "b", true));
        // Unlike SetElementTextContent, inserting a text child marks the element as modified, so
        // its id is written with quotes.
        EXPECT_TRUE(page.Target->SyntaxModified);
        EXPECT_EQ(page.TargetHtml(), "<p id=\"t\">b<b>b</b>a</p>");
    }
    EXPECT_FALSE(SetElementTextContent(nullptr, "x"));
    EXPECT_FALSE(InsertElementTextChild(nullptr, "x", true));
}
