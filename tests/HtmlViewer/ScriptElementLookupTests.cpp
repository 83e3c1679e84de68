// The lookups of the script pass: media queries and static conditions against the
// fixed viewport, string literals and declared constants (the date on an injected
// clock), simple selectors and the full matcher behind them, ids, navigation and
// indexed children, and the bound of ancestor walks.

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Style/SelectorMatching.h"

using namespace HtmlViewer;

namespace {

// Finds a node by id from the document root. The id is compared without regard to case: the
// selector test below asks for "A" and gets the element written id=a.
THtmlNode* LookupTestById(THtmlDomDocument& ADocument, std::string_view AId)
{
    return FindElementById(ADocument.Root(), AId);
}

// Joins the ids of the nodes in list order with single spaces, so one string comparison checks
// both membership and order. An element without an id appears under its tag name, so an unexpected
// match still shows up in the failure text. An empty list gives "".
std::string LookupTestIds(const std::vector<THtmlNode*>& ANodes)
{
    std::string out;
    for (const THtmlNode* node : ANodes)
        out += (out.empty() ? "" : " ") + (node->Attr("id").empty() ? node->TagName : node->Attr("id"));
    return out;
}

}

TEST(ScriptElementLookup, MediaQueriesAgainstTheFixedViewport)
{
    // The height is 768 whatever width is passed: (min-height: 700px) holds at width 3000 and
    // (min-height: 800px) fails at 100. Orientation compares the given width with that height, so
    // 768 counts as landscape and 500 as portrait.
    const struct {
        // In a comma list one matching part is enough, and empty parts match nothing. Only px or
        // bare numbers are read as lengths here: at width 800, 40em is not understood, so its
        // condition is false and the leading "not" makes the row true.
        const char* Query;
        // The fractional widths pin the tolerances. A maximum of 600 still accepts 600.005 but not
        // 600.02, and an exact width of 1024 accepts 1024.4 but not 1024.6.
        float Width;
        bool Expected;
    } cases[] = {
        { "(min-width: 600px)", 800, true },
        { "(min-width: 600px)", 0, true }, // judged against 1024
        { "(min-width: 1025px)", 0, false },
        { "(max-width: 600px)", 600.005f, true },
        { "(max-width: 600px)", 600.02f, false },
        { "(width: 1024px)", 1024.4f, true },
        { "(width: 1024px)", 1024.6f, false },
        { "(min-height: 700px)", 3000, true },
        { "(min-height: 800px)", 100, false },
        { "(height: 768)", 100, true },
        { "(orientation: landscape)", 768, true },
        { "(orientation: portrait)", 768, false },
        { "(orientation: PORTRAIT)", 500, true },
        { "print", 800, true },
        { "not print", 800, false },
        { "not (min-width: 40em)", 800, true },
        { "only screen and (min-width: 600px) and (max-width: 900px)", 800, true },
        { "screens and (max-width: 700px)", 800, false },
        { "(min-width: 0px)", 800, false },
        { "(color)", 800, false },
        { "(prefers-color-scheme: dark)", 800, false },
        { "(min-width: 5000px), (max-width: 2000px)", 800, true },
        { "", 800, false },
        { " , ", 800, false },
    };
    for (const auto& test : cases)
        EXPECT_EQ(EvaluateMediaQuery(test.Query, test.Width), test.Expected) << test.Query << " @" << test.Width;
    float value = 7;
    // Blanks around the number and before the unit are accepted, and the unit may be in upper
    // case.
    EXPECT_TRUE(ParseMediaLength(" 12.5 PX ", value));
    EXPECT_FLOAT_EQ(value, 12.5f);
    // Zero is refused as a length, which fits the (min-width: 0px) row above being false at width
    // 800.
    EXPECT_FALSE(ParseMediaLength("0px", value));
    EXPECT_FALSE(ParseMediaLength("1e3", value));
    // The earlier successful call left 12.5 here, so a zero shows that a refused length resets the
    // output instead of keeping the old value.
    EXPECT_EQ(value, 0);
}

TEST(ScriptElementLookup, StaticConditions)
{
    // The constant wide holds a media query rather than a literal, so resolving it takes two
    // steps: the name leads to the matchMedia call, which is then judged at the width passed in.
    // At 800 the query holds, so wide is true and !wide is false.
    const std::string script = "const wide = window.matchMedia('(min-width: 600px)').matches;\n"
                               "let flag = TRUE ;\nvar flag = false;\nvar a.b = true;";
    const struct {
        const char* Condition;
        // Recognised separates "known to be false" from "cannot be told". An unrecognised
        // condition still yields false, and a leading "!" does not turn that into true, as the
        // !unknown row shows.
        bool Recognised;
        bool Value;
    } cases[] = {
        { "true", true, true },
        { " FALSE ", true, false },
        { "!!true", true, true },
        { "!wide", true, false },
        { "wide", true, true },
        { "flag", true, true }, // the first declaration counts
        { "window.matchMedia(\"(max-width: 600px)\").matches", true, false },
        { "a && b", false, false },
        { "a.b", true, true }, // the name is escaped: the dot matches a dot
        { "aXb", false, false },
        { "!unknown", false, false },
        { "", false, false },
    };
    for (const auto& test : cases) {
        // Starts as the opposite of the expected value, so a call that left the output untouched
        // would fail the second check.
        bool value = !test.Value;
        EXPECT_EQ(EvaluateStaticCondition(script, test.Condition, 800, value), test.Recognised) << test.Condition;
        EXPECT_EQ(value, test.Value) << test.Condition;
    }
}

TEST(ScriptElementLookup, StringValuesAndConstants)
{
    // The literal tail is lazy across lines, so the token stands last: a quote after it
    // would end a literal that begins at 'id-'.
    const std::string script = "const name = 'first'; const name = 'second';\n"
                               "const label = '';\n"
                               "const today = new Date();\nconst stamp = today.toLocaleDateString('en-US', options);\n"
                               "const token = 'id-' + Math.floor(100000000 + Math.random() * 900000000);\n";
    // 5 March 2026, noon UTC: the same local date in every time zone within eleven hours.
    const TScriptWallClock clock = [] { return std::time_t(1772712000); };
    // The token row expects a fixed nine-digit number in place of the random one. 123456789 lies
    // within the range of the script's expression, 100000000 up to just below 1000000000, and
    // keeps the result repeatable.
    const struct {
        const char* Argument;
        // An empty literal resolves to an empty string, but the constant label, declared as '',
        // counts as unresolved. Callers must therefore not take false to mean that no declaration
        // exists.
        bool Resolved;
        // Only the outer quotes are taken off a literal. A backslash followed by n stays two
        // characters, and 'a' + 'b' is not joined but keeps its inner quotes and plus sign.
        const char* Value;
    } cases[] = {
        { "'abc'", true, "abc" },
        { " \"a\\nb\" ", true, "a\\nb" },
        { "''", true, "" },
        { "'a' + 'b'", true, "a' + 'b" },
        { "name", true, "first" },
        { "token", true, "id-123456789" },
        { "stamp", true, "March 5, 2026" },
        { "label", false, "" },
        { "undeclared", false, "" },
        { "", false, "" },
    };
    for (const auto& test : cases) {
        // The preset text proves that a failed lookup clears the output.
        std::string value = "stale";
        EXPECT_EQ(ResolveStringValue(script, test.Argument, value, clock), test.Resolved) << test.Argument;
        EXPECT_EQ(value, test.Value) << test.Argument;
    }
    // Without the Date declaration the date tail is not recognised.
    EXPECT_EQ(ResolveDeclaredStringConstant("const stamp = today.toLocaleDateString('en-US', options);", "stamp", clock), "");
}

TEST(ScriptElementLookup, SimpleSelectorsAndTheFullMatcher)
{
    // The div c carries data-x with an empty value and is not found by div[data-x], so the simple
    // path treats an empty attribute as absent. The input takes no children, which makes the span
    // e its sibling.
    auto document = ParseHtmlDocument("<div id=a data-x=1><p id=b class=note>x</p><div id=c data-x=''></div>"
                                      "<input id=d type=checkbox><span id=e data-x='a'></span></div><p id=f></p>");
    const struct {
        const char* Selector;
        // Tells whether ParseSimpleSelector accepts the text: a tag name, an attribute test or
        // both, compared without regard to case. Ids, classes, combinators and lists are turned
        // down and go to the full matcher.
        bool Simple;
        const char* Found;
    } cases[] = {
        { "div[data-x]", true, "a" },
        { "INPUT[TYPE=Checkbox]", true, "d" },
        { "[data-x='A']", true, "e" },
        { "p", true, "b f" },
        { "#b", false, "b" },
        { ".note", false, "b" },
        { "div p", false, "b" },
        { "span, input", false, "" }, // a list is the full matcher's to judge
        { "div > :not(p)", false, "c d e" },
    };
    for (const auto& test : cases) {
        TSimpleScriptSelector selector;
        EXPECT_EQ(ParseSimpleSelector(test.Selector, selector), test.Simple) << test.Selector;
        const std::vector<THtmlNode*> found = QuerySelectorAllNodes(document->Root(), test.Selector);
        EXPECT_EQ(LookupTestIds(found), test.Found) << test.Selector;
        // The same answer as the full matcher node by node, for the selectors it owns.
        if (!test.Simple) {
            std::vector<THtmlNode*> expected;
            // Collects the matches in document order. The vector comparison after it checks order
            // as well as content, so the lookup must return the same nodes in the same sequence.
            WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
                if (ANode->Kind == hnElement && MatchesCssSelector(test.Selector, ANode))
                    expected.push_back(ANode);
                return true;
            });
            EXPECT_EQ(found, expected) << test.Selector;
        }
    }
    THtmlNode* a = LookupTestById(*document, "A");
    // Stops the test here on a failed lookup, because a is dereferenced below.
    ASSERT_NE(a, nullptr);
    // The start node itself is a candidate for QuerySelectorAllNodes, while
    // QuerySelectorFirstDescendant looks only below it: from a, the selector div gives a in the
    // first case and c in the second.
    EXPECT_EQ(QuerySelectorAllNodes(a, "div").front(), a);
    EXPECT_EQ(LookupTestIds(QuerySelectorAllNodes(document->Root(), "[id]")).substr(0, 1), "a");
    EXPECT_EQ(QuerySelectorFirstDescendant(a, "div"), LookupTestById(*document, "c"));
    EXPECT_EQ(QuerySelectorFirstDescendant(a, "  "), nullptr);
    EXPECT_EQ(FindClosestAncestor(LookupTestById(*document, "b"), "div[data-x]"), a);
    // One character over the limit gives an empty result. The next check repeats this with a
    // descendant selector, so the limit is tested for text that is not a simple selector too.
    EXPECT_TRUE(QuerySelectorAllNodes(document->Root(), std::string(MaxScriptSelectorLength + 1, 'p')).empty());
    EXPECT_TRUE(QuerySelectorAllNodes(document->Root(), "div " + std::string(MaxScriptSelectorLength, '*')).empty());
    EXPECT_EQ(FindNodeByNodeId(document->Root(), a->NodeId), a);
    EXPECT_EQ(FindNodeByNodeId(document->Root(), 0xFFFFFFFFFFFFull), nullptr);
}

TEST(ScriptElementLookup, NavigationAndIndexedChildren)
{
    auto document = ParseHtmlDocument("<div id=root><p id=p>t<b id=b>b</b><i id=i>i</i></p></div>");
    THtmlNode* p = LookupTestById(*document, "p");
    THtmlNode* b = LookupTestById(*document, "b");
    THtmlNode* i = LookupTestById(*document, "i");
    // The table below reads p->Children[0], so the pointers must be valid before it is built.
    ASSERT_TRUE(p && b && i);
    const struct {
        THtmlNode* From;
        const char* Property;
        // Known says that the property is a navigation property and there is a node to start from.
        // A known property with no node in that direction gives true with a null target, as for
        // the nextSibling of the last child.
        bool Known;
        THtmlNode* Target;
    } cases[] = {
        { b, "PARENTNODE", true, p },
        { b, "parentElement", true, p },
        { p, "firstChild", true, p->Children[0] },
        { p, "firstElementChild", true, b },
        { p, "lastChild", true, i },
        { b, "previousSibling", true, p->Children[0] },
        { b, "previousElementSibling", true, nullptr },
        { p->Children[0], "previousSibling", true, nullptr },
        { b, "nextElementSibling", true, i },
        { i, "nextSibling", true, nullptr },
        { b, "ownerDocument", false, nullptr },
        { nullptr, "parentNode", false, nullptr },
    };
    for (const auto& test : cases) {
        // A non-null marker that is only compared, never dereferenced. It shows that the target is
        // set to null in the unknown cases as well.
        THtmlNode* target = reinterpret_cast<THtmlNode*>(1);
        EXPECT_EQ(TryNavigateNode(test.From, test.Property, target), test.Known) << test.Property;
        EXPECT_EQ(target, test.Target) << test.Property;
    }
    const struct {
        const char* Collection;
        // The paragraph holds a text node, b and i. Index 1 is therefore i among children, which
        // counts elements only, but b among childNodes. An index past the end is known with a null
        // target, whereas a negative one is not known at all.
        int32_t Index;
        bool Known;
        THtmlNode* Target;
    } indexed[] = {
        { "children", 1, true, i },
        { "childNodes", 1, true, b },
        { "CHILDNODES", 3, true, nullptr },
        { "children", 2, true, nullptr },
        { "children", -1, false, nullptr },
        { "items", 0, false, nullptr },
    };
    for (const auto& test : indexed) {
        THtmlNode* target = reinterpret_cast<THtmlNode*>(1);
        EXPECT_EQ(TryGetIndexedChild(p, test.Collection, test.Index, target), test.Known) << test.Collection;
        EXPECT_EQ(target, test.Target) << test.Collection << test.Index;
    }
}

TEST(ScriptElementLookup, AncestorWalksStopAfter512Nodes)
{
    // The depths straddle the limit named in the test's title. With 510 divs the section is 511
    // levels up and is found; with 511 it is 512 levels up and the walk ends before reaching it.
    // The divs are left unclosed, so each one nests inside the previous.
    for (const int depth : { 510, 511, 512 }) {
        std::string html = "<section>";
        for (int level = 0; level < depth; ++level)
            html += "<div>";
        html += "<span id=leaf></span>";
        auto document = ParseHtmlDocument(html);
        THtmlNode* leaf = LookupTestById(*document, "leaf");
        ASSERT_NE(leaf, nullptr);
        // The section stands depth + 1 levels above the leaf.
        EXPECT_EQ(FindClosestAncestor(leaf, "section") != nullptr, depth + 1 < MaxScriptAncestorWalk) << depth;
    }
}
