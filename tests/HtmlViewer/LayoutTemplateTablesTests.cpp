// Template table classification: presentation and layout tables by role, wrapper
// markers and shape (with the column and row limits), single rows, cells and columns,
// the scope mark of re-serialised fragments, the leading text and the section kinds.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/TemplateTables.h"
#include "HtmlViewer/Layout/WrapperTables.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;
using HtmlViewerTests::FindElementById;

namespace {

// Builds the rows alone, with all cells and rows closed, so that callers can choose the table tag
// and its attributes and put rows of their own in front.
std::string TemplateRows(int ARows, int ACells, const std::string& ACell = "x")
{
    std::string html;
    for (int r = 0; r < ARows; ++r) {
        html += "<tr>";
        for (int c = 0; c < ACells; ++c)
            html += "<td>" + ACell + "</td>";
        html += "</tr>";
    }
    return html;
}

TEST(LayoutTemplateTables, LayoutTableLimits)
{
    // The limits come in pairs, one case just inside and one just outside, so a changed limit
    // shows up here. The rows written by hand count too: the div row plus six more makes 7, over
    // the plain limit but within the one for block content. The header and rowspan cases are small
    // enough to pass by size and fail for the th and the span alone.
    struct TCase {
        std::string Html;
        bool Layout;
    } cases[] = {
        { "<table>" + TemplateRows(3, 3) + "</table>", true },
        { "<table>" + TemplateRows(5, 3) + "</table>", false }, // plain: at most 4 rows
        { "<table><tr><th>h</th></tr>" + TemplateRows(2, 2) + "</table>", false }, // a header cell never
        { "<table border=0 cellspacing=0>" + TemplateRows(2, 5) + "</table>", true }, // zero chrome, 2 rows: 8 columns
        { "<table border=0 cellspacing=0>" + TemplateRows(3, 5) + "</table>", false }, // 3 rows: 4 columns
        { "<table style=\"min-width:300px\">" + TemplateRows(24, 2) + "</table>", true },
        { "<table style=\"min-width:300px\">" + TemplateRows(25, 2) + "</table>", false },
        { "<table><tr><td rowspan=2>a</td><td>b</td></tr><tr><td>c</td></tr></table>", false },
        { "<table><tr><td><div>a</div></td></tr>" + TemplateRows(6, 1) + "</table>", true }, // block content: 8 rows
        { "<table width=600>" + TemplateRows(16, 1) + "</table>", true }, // legacy attribute: rich, 16 rows
        { "<table width=600>" + TemplateRows(17, 1) + "</table>", false },
    };
    for (const TCase& test : cases) {
        auto tree = ParseHtmlTreeLight(test.Html);
        const THtmlNode* table = FindElement(tree.get(), "table");
        EXPECT_EQ(IsLayoutTable(table), test.Layout) << test.Html;
        // None of these tables has a role or a wrapper marker, so the presentation test has only
        // the shape to go by and must agree with the layout test.
        EXPECT_EQ(IsPresentationTable(table), test.Layout) << test.Html;
    }
    // Twelve columns are too many for the shape test, so the two predicates part here: the role
    // makes the table presentational while it still is no layout table.
    auto many = ParseHtmlTreeLight("<table role=none>" + TemplateRows(2, 12) + "</table><div role=presentation></div>");
    EXPECT_TRUE(IsPresentationTable(FindElement(many.get(), "table"))) << "role decides without a shape test";
    EXPECT_FALSE(IsLayoutTable(FindElement(many.get(), "table")));
    EXPECT_TRUE(IsPresentationTable(FindElement(many.get(), "div"))) << "the role counts on any tag";
    // Thirty rows of nine cells exceed the limits tried above, so the class must be what decides.
    // It is written with capitals to show that their use does not hide the marker.
    auto marked = ParseHtmlTreeLight("<table class=\"Email-Container\">" + TemplateRows(30, 9) + "</table>");
    EXPECT_TRUE(HasTemplateWrapperMarker(FindElement(marked.get(), "table")));
    EXPECT_TRUE(IsPresentationTable(FindElement(marked.get(), "table")));
}

TEST(LayoutTemplateTables, SingleRowsCellsAndColumns)
{
    const THtmlNode* row = nullptr;
    const THtmlNode* cell = nullptr;
    // The row sits in a tbody, so the search has to look through row groups. Comparing the cell
    // with the element found by its id checks that the very node of the tree is returned.
    auto oneBody = ParseHtmlTreeLight("<table><tbody><tr><td id=c>a</td></tr></tbody></table>");
    EXPECT_TRUE(FindSingleTableRow(FindElement(oneBody.get(), "table"), row));
    EXPECT_TRUE(IsSingleCellTable(FindElement(oneBody.get(), "table"), cell));
    EXPECT_EQ(cell, FindElementById(oneBody.get(), "c"));

    // A colspan of 2 makes one cell stand for two columns, while a value that is not a number
    // counts as 1 and leaves the cell single.
    struct TCase {
        const char* Html;
        bool SingleCell;
    } cells[] = {
        { "<table><tr><td colspan=2>a</td></tr></table>", false },
        { "<table><tr><td colspan=abc>a</td></tr></table>", true },
        { "<table><tr><td>a</td><td>b</td></tr></table>", false },
    };
    for (const TCase& test : cells) {
        auto tree = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(IsSingleCellTable(FindElement(tree.get(), "table"), cell), test.SingleCell) << test.Html;
    }

    // Table a has three rows of one cell. In table b the outer rows have one cell as well, but the
    // table nested in the first has a row of two, which is enough to refuse the outer one. In
    // table c the single cell spans two columns.
    auto columns = ParseHtmlTreeLight("<table id=a>" + TemplateRows(3, 1) + "</table>"
        + "<table id=b><tr><td><table><tr><td>1</td><td>2</td></tr></table></td></tr><tr><td>x</td></tr></table>"
        + "<table id=c><tr><td colspan=2>x</td></tr></table>");
    EXPECT_TRUE(IsSingleColumnTable(FindElementById(columns.get(), "a")));
    EXPECT_FALSE(IsSingleColumnTable(FindElementById(columns.get(), "b"))) << "nested tables count";
    EXPECT_FALSE(IsSingleColumnTable(FindElementById(columns.get(), "c")));
}

// Content the parser moves out of rows (stray text, elements beside the cells) is built
// by hand, as editing can leave it.
std::unique_ptr<THtmlNode> Element(const char* ATag, std::vector<std::unique_ptr<THtmlNode>> AChildren = {})
{
    // The children are taken over by value and moved into the new node one by one, so their order
    // in the vector becomes their order in the tree and the node owns them afterwards.
    auto node = THtmlNode::Create(hnElement);
    node->TagName = ATag;
    for (auto& child : AChildren)
        node->AppendChild(std::move(child));
    return node;
}

std::unique_ptr<THtmlNode> Text(const char* AText)
{
    auto node = THtmlNode::Create(hnText);
    node->Text = AText;
    return node;
}

// A braced list cannot be used to fill the vector, because the elements of an initializer list are
// const and a unique_ptr cannot be copied out of them. The fold over the comma operator moves the
// arguments in one at a time, from left to right.
template <typename... T>
std::vector<std::unique_ptr<THtmlNode>> Nodes(T... ANodes)
{
    std::vector<std::unique_ptr<THtmlNode>> nodes;
    (nodes.push_back(std::move(ANodes)), ...);
    return nodes;
}

TEST(LayoutTemplateTables, StrayRowContent)
{
    // The rows hang directly below the table, with no tbody between them as a parser might add.
    // Apart from the loose text this would be a plain table of one cell.
    auto looseText = Element("table", Nodes(Element("tr", Nodes(Text("x"), Element("td", Nodes(Text("a")))))));
    EXPECT_FALSE(IsLayoutTable(looseText.get())) << "loose text in a row";
    const THtmlNode* cell = nullptr;
    auto spanText = Element("table",
        Nodes(Element("tr", Nodes(Element("td", Nodes(Text("a"))), Element("span", Nodes(Text("x")))))));
    EXPECT_FALSE(IsSingleCellTable(spanText.get(), cell)) << "text beside the cell";
    // The text now lies one level deeper, in a b inside the span. The check looks at the direct
    // children of the element beside the cell and goes no further, so this table still counts as a
    // single cell.
    auto spanElement = Element("table",
        Nodes(Element("tr", Nodes(Element("td", Nodes(Text("a"))), Element("span", Nodes(Element("b", Nodes(Text("x")))))))));
    EXPECT_TRUE(IsSingleCellTable(spanElement.get(), cell)) << "only direct text counts";
    // The row after the empty tbody would pass by itself, so the false answer comes from the empty
    // group alone.
    auto emptyBody = Element("table", Nodes(Element("tbody"), Element("tr", Nodes(Element("td")))));
    const THtmlNode* row = nullptr;
    EXPECT_FALSE(FindSingleTableRow(emptyBody.get(), row)) << "an empty row group makes the answer false";
}

TEST(LayoutTemplateTables, ScopeMarks)
{
    // The value is written with blanks around it to show that they are ignored. The first
    // paragraph lies inside the marked div and the second beside it, so the mark must reach
    // descendants and not siblings.
    auto tree = ParseHtmlTreeLight("<body><div data-htmlviewer-scope=\" 1 \"><p id=in>x</p></div><p id=out>y</p></body>");
    EXPECT_TRUE(HasInheritScopeAncestor(FindElementById(tree.get(), "in")));
    EXPECT_FALSE(HasInheritScopeAncestor(FindElementById(tree.get(), "out")));
    // This predicate asks the node itself, whereas the one above asks the elements around a node.
    EXPECT_TRUE(HasInheritScopeMark(FindElement(tree.get(), "div")));
    auto above = ParseHtmlTreeLight("<div data-htmlviewer-inherit=1><body><p id=p>x</p></body></div>");
    // The parser may drop or move a div around body, and the paragraph may then stand elsewhere.
    // The condition below therefore checks the whole chain from p over body to div before anything
    // is expected of it.
    const THtmlNode* p = FindElementById(above.get(), "p");
    // The walk stops at body: a mark above it does not count (when the parser keeps one).
    if (p != nullptr && p->Parent != nullptr && p->Parent->IsTag("body") && p->Parent->Parent != nullptr
        && p->Parent->Parent->IsTag("div")) {
        EXPECT_FALSE(HasInheritScopeAncestor(p));
    }
}

TEST(LayoutTemplateTables, SectionKinds)
{
    // A default style has no box or picture, so in the table of cases only tags, classes and text
    // can decide.
    THtmlResolvedStyle plain;
    // The second case has the words of a call to action in a box with a hero class, and the class
    // wins. In the sixth, 300 letters stand before the footer word, too far on for the leading
    // text to reach it. In the seventh the footer word occurs only inside a style element, whose
    // content is not read as text.
    struct TCase {
        std::string Html;
        THtmlLayoutSectionKind Kind;
    } cases[] = {
        { "<div id=t><p>UNSUBSCRIBE here</p></div>", mlsFooter },
        { "<div id=t class=hero-banner><p>Register now for free</p></div>", mlsHero },
        { "<a id=t href=\"https://x\">Register now</a>", mlsCta },
        { "<div id=t class=\"cta-box\">Webinar</div>", mlsCta },
        { "<div id=t>Meet our team</div>", mlsSpeaker },
        { "<div id=t>" + std::string(300, 'x') + " unsubscribe</div>", mlsNone },
        { "<div id=t><style>.footer{}</style>Plain words</div>", mlsNone },
    };
    for (const TCase& test : cases) {
        auto tree = ParseHtmlTreeLight(test.Html);
        EXPECT_EQ(ClassifySectionKind(FindElementById(tree.get(), "t"), plain), test.Kind) << test.Html;
    }
    auto card = ParseHtmlTreeLight("<div id=t class=card>x</div>");
    EXPECT_EQ(ClassifySectionKind(FindElementById(card.get(), "t"), plain), mlsNone) << "a card needs a box";
    // The same element is asked again with other styles. A corner radius is enough of a box to
    // make the card class count, and further down a background picture makes it a hero in spite of
    // that class.
    THtmlResolvedStyle rounded;
    rounded.BorderRadius = 4;
    EXPECT_EQ(ClassifySectionKind(FindElementById(card.get(), "t"), rounded), mlsCard);
    THtmlResolvedStyle pictured;
    pictured.BackgroundImageUrl = "https://x/y.png";
    EXPECT_EQ(ClassifySectionKind(FindElementById(card.get(), "t"), pictured), mlsHero);

    // The budget is passed by reference and reduced by what is taken. "ab" uses two and "cde" the
    // other three, so "fg" is cut off. The result has six characters because the blank between the
    // words is not charged. The nested table is passed over without using any budget.
    int budget = 5;
    auto text = ParseHtmlTreeLight("<div id=t> ab <table><tr><td>skip</td></tr></table><b>cdefg</b></div>");
    EXPECT_EQ(CollectLeadingText(FindElementById(text.get(), "t"), 0, budget), "ab cde");
    EXPECT_EQ(budget, 0);
}

// Trees far deeper than the parser builds (editing and scripts make them) are measured
// without recursion by every classification and profile.
TEST(LayoutTemplateTables, DeepTreesAreClassifiedWithoutRecursion)
{
    auto root = THtmlNode::Create(hnDocument);
    THtmlNode* node = root.get();
    // The chain repeats table, tr, td. As 99,999 is divisible by three, the last element is a
    // table and the text ends up directly inside it.
    for (int i = 0; i < 100000; ++i) {
        auto child = THtmlNode::Create(hnElement);
        child->TagName = i % 3 == 0 ? "table" : i % 3 == 1 ? "tr" : "td";
        node = node->AppendChild(std::move(child));
    }
    auto text = THtmlNode::Create(hnText);
    text->Text = "deep text";
    node->AppendChild(std::move(text));
    const THtmlNode* table = root->Children[0];
    EXPECT_TRUE(IsLayoutTable(table)) << "a nested table makes it rich; it is not entered";
    // No row in the chain has more than one cell, so the answer stays true even though nested
    // tables count, and finding that out means going down the whole chain.
    EXPECT_TRUE(IsSingleColumnTable(table));
    int budget = 256;
    EXPECT_EQ(CollectLeadingText(table, 0, budget), "") << "nested tables are skipped";
    EXPECT_FALSE(IsFlowTextContent(table));
    EXPECT_FALSE(HasColumnLayoutMarker(table));
    EXPECT_FALSE(IsFramedArticleColumn(table));
    // No text is collected from the nested tables and the default style offers no box or picture,
    // so nothing is left that could name a kind.
    EXPECT_EQ(ClassifySectionKind(table, THtmlResolvedStyle()), mlsNone);
}

}
