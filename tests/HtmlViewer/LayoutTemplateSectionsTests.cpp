// Template sections: which wrappers may be promoted to a container (and the vetoes that
// keep banners, plain wrapper cells and tool columns as tables), the promoted content
// HTML and its full-width first table, tool section elements, div sections, structured
// content, content beside nested tables and spacer boxes; then the same rules through
// the layout entry and the mail preparation, and on very deep documents.

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/TemplateSections.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTally.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;
using HtmlViewerTests::FindElementById;

namespace {

// A fragment, its element with id "c" and that element's style resolved down from the
// root (as the walk resolves it).
struct TFragment {
    explicit TFragment(const std::string& AHtml)
        : Tree(ParseHtmlTreeLight(AHtml))
        , Sheet(BuildDocumentStylesheet(AHtml, 800))
    {
        Node = FindElementById(Tree.get(), "c");
        EXPECT_NE(Node, nullptr) << AHtml;
        Style = StyleOf(Node);
    }

    THtmlResolvedStyle StyleOf(const THtmlNode* ANode) const
    {
        std::vector<const THtmlNode*> chain;
        for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
            if (node->Kind == hnElement)
                chain.insert(chain.begin(), node);
        THtmlResolvedStyle style = DefaultResolvedStyle();
        for (const THtmlNode* node : chain)
            style = ResolveElementStyle(node, style, Sheet.get());
        return style;
    }

    std::unique_ptr<THtmlNode> Tree;
    std::unique_ptr<THtmlCssStylesheet> Sheet;
    const THtmlNode* Node = nullptr;
    THtmlResolvedStyle Style;
};

bool Promotable(const std::string& AHtml)
{
    TFragment fragment(AHtml);
    return IsPromotableSection(fragment.Node, fragment.Sheet.get());
}

// Tables of one column, each row one cell holding "x" and AFillers spans in its first
// cell, inside the div with id "c".
std::string TablesSection(int ATables, int ARowsEach, int AFillers)
{
    std::string html = "<div id=c>";
    for (int t = 0; t < ATables; ++t) {
        html += "<table role=presentation>";
        for (int r = 0; r < ARowsEach; ++r) {
            html += "<tr><td>x";
            if (t == 0 && r == 0)
                for (int f = 0; f < AFillers; ++f)
                    html += "<span>y</span>";
            html += "</td></tr>";
        }
        html += "</table>";
    }
    return html + "</div>";
}

std::string ReadFixture(const std::string& AName)
{
    std::ifstream in(std::string(VELMORA_TEST_DATA_DIR) + "/layout/tables/" + AName, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const THtmlLayoutBlock* FindBlock(const THtmlLayoutBlocks& ABlocks, THtmlLayoutBlockKind AKind, const std::string& APathEnd)
{
    for (const THtmlLayoutBlock& block : ABlocks)
        if (block.Kind == AKind && block.SourceNodePath.size() >= APathEnd.size()
            && block.SourceNodePath.compare(block.SourceNodePath.size() - APathEnd.size(), APathEnd.size(), APathEnd) == 0)
            return &block;
    return nullptr;
}

}

TEST(LayoutTemplateSections, PromotableSectionVetoes)
{
    struct TCase {
        std::string Html;
        bool Promotable;
        const char* Why;
    } cases[] = {
        { "<table id=c role=presentation><tr><td><table data-x=1><tr><td><img src=a.png></td></tr></table></td></tr>"
          "</table>",
            false, "an image without width attribute or declaration" },
        { "<table id=c role=presentation><tr><td><table><tr><td><img src=a.png width=600></td></tr></table></td></tr>"
          "</table>",
            true, "the same image with width=600" },
        { "<table id=c role=presentation><tr><td><table><tr><td><img src=a.png style=\"width:600px\"></td></tr></table>"
          "</td></tr></table>",
            true, "a width declaration sizes it as well" },
        { "<table><tr><td id=c> <table role=presentation><tr><td>inner text</td></tr></table> </td></tr></table>", false,
            "a plain cell around one table" },
        { "<table><tr><td id=c bgcolor=#eeeeee><table role=presentation><tr><td>inner text</td></tr></table></td></tr>"
          "</table>",
            true, "the same cell with bgcolor passes" },
        { "<div data-htmlviewer-scope=1><table id=c role=presentation width=600 align=center bgcolor=#eeeeee><tr><td>"
          "<img src=a.png width=600><br>Ten chars.</td></tr></table></div>",
            false, "a centred banner alone in a scope element" },
        { "<div data-htmlviewer-scope=1><table id=c role=presentation width=600 align=center bgcolor=#eeeeee><tr><td>"
          "<img src=a.png width=600><p>One paragraph</p><p>Two paragraph</p><p>Three paragraph</p><p>Four</p>"
          "</td></tr></table></div>",
            true, "with four paragraphs it is no banner" },
        { "<div id=c><div class=\"mj-column-per-50\"><table role=presentation><tr><td>a</td></tr></table></div>"
          "<div class=\"mj-column-per-50\"><table role=presentation><tr><td>b</td></tr></table></div></div>",
            false, "two tool columns are left to the column rules" },
        { "<div id=c><div class=\"mj-column-per-100\"><table role=presentation><tr><td>a</td></tr></table></div></div>",
            true, "one tool column" },
        { TablesSection(6, 5, 28), false, "6 tables, 30 rows, 100 elements" },
        { TablesSection(5, 6, 28), true, "5 tables" },
        { TablesSection(6, 3, 52) + "", true, "6 tables, 18 rows, 100 elements" },
        { "<table><tr><td id=c style=\"padding:8px\">One line of plain text</td></tr></table>", false,
            "a small text cell with a padding declaration" },
        { "<table><tr><td id=c>One line of plain text</td></tr></table>", true, "the same cell without a box" },
        { "<table><tr><td id=c></td></tr></table>", false, "nothing to promote" },
    };
    for (const TCase& test : cases)
        EXPECT_EQ(Promotable(test.Html), test.Promotable) << test.Why << "\n" << test.Html;

    // The counts the cap cases rely on.
    TFragment six(TablesSection(6, 5, 28));
    EXPECT_EQ(CountDescendantTags(six.Node, "table", 10), 6);
    EXPECT_EQ(CountDescendantTags(six.Node, "tr", 40), 30);
    EXPECT_EQ(CountDescendantElements(six.Node, 250), 6 * (2 + 10) + 28);
    TFragment few(TablesSection(6, 3, 52));
    EXPECT_EQ(CountDescendantElements(few.Node, 250), 6 * (2 + 6) + 52);
}

TEST(LayoutTemplateSections, PromotedContentIsNeverPromotedAgain)
{
    const std::string html = "<table id=c role=presentation class=wrapper style=\"width:600px;max-width:600px\" width=\"600\">"
                             "<tr><td><table role=presentation><tr><td>inner</td></tr></table></td></tr>"
                             "<tr><td>second row</td></tr></table>";
    TFragment fragment(html);
    ASSERT_TRUE(IsPromotableSection(fragment.Node, fragment.Sheet.get()));
    ASSERT_EQ(fragment.Style.WidthPx, 600);
    std::string source = BuildPromotedContainerSource(fragment.Node, fragment.Style, fragment.Sheet.get(), 800);
    ASSERT_EQ(source.rfind("<table data-htmlviewer-promoted-container-source=\"1\"", 0), 0u) << source;
    std::string head = source.substr(0, source.find('>') + 1);
    EXPECT_NE(head.find(" width=\"100%\""), std::string::npos) << head;
    EXPECT_EQ(head.find("width=\"600\""), std::string::npos) << head;
    EXPECT_EQ(head.find("style=\"width:600px"), std::string::npos) << "the width declaration is gone: " << head;
    EXPECT_NE(head.find("max-width:600px"), std::string::npos) << head;
    EXPECT_NE(source.find("inner"), std::string::npos);

    // Laid out again, the marked table is a table, not a second section.
    auto again = ParseHtmlTreeLight(source);
    EXPECT_FALSE(IsPromotableSection(FindElement(again.get(), "table"), nullptr));
    THtmlLayoutBlocks blocks = BuildHtmlLayout(source, 800);
    for (const THtmlLayoutBlock& block : blocks)
        EXPECT_NE(block.Kind, mlbContainer) << DumpLayoutBlocks(blocks);

    // A section that is not a table gives its children: it is the container itself.
    TFragment div("<div id=c style=\"background:#eee\"><h2>Title</h2><p>Text</p></div>");
    std::string children = BuildPromotedContainerSource(div.Node, div.Style, div.Sheet.get(), 800);
    EXPECT_EQ(children.rfind("<h2>", 0), 0u) << children;
    EXPECT_EQ(children.find("<div"), std::string::npos) << children;
}

TEST(LayoutTemplateSections, FirstTableTakesTheFullWidth)
{
    struct TCase {
        const char* Html;
        const char* Expected;
    } cases[] = {
        { "<table width='500' style=\"width: 500px; color:red\"><tr><td><table width=\"300\"></table></td></tr></table>",
            "<table width=\"100%\" style=\" color:red\"><tr><td><table width=\"300\"></table></td></tr></table>" },
        { "<TABLE class=x>", "<TABLE width=\"100%\" class=x>" },
        { "<table style=\"min-width:10px;width:5px\">", "<table width=\"100%\" style=\"min-width:10px;\">" },
        { "<div width=5>", "<div width=5>" },
        { "<table", "<table" },
    };
    for (const auto& test : cases)
        EXPECT_EQ(ForceFirstTableFullWidth(test.Html), test.Expected) << test.Html;

    // Byte for byte the same under a locale that writes numbers with a decimal comma.
    TFragment row("<div id=c style=\"width:600px\"><table><tr><td style=\"display:inline-block;width:33.3%\">a</td>"
                  "<td style=\"display:inline-block;width:66.7%\">b</td></tr></table></div>");
    TFragment table("<table id=c style=\"width:600px\"><tr><td><span style=\"display:inline-block;width:33.3%\">a</span>"
                    "<span style=\"display:inline-block;width:66.7%;padding:1.5px\">b</span></td></tr></table>");
    std::string before = BuildPromotedContainerSource(table.Node, table.Style, table.Sheet.get(), 600.5f);
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    if (!HtmlViewerTests::SetDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    std::string under = BuildPromotedContainerSource(table.Node, table.Style, table.Sheet.get(), 600.5f);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(under, before);
}

TEST(LayoutTemplateSections, ToolSectionElements)
{
    struct TCase {
        const char* Html;
        bool Section;
    } cases[] = {
        { "<div id=c class=\"MceSection\" style=\"padding:10px\"><p>a</p></div>", true },
        { "<div id=c class=\"mceSection\" align=center><p>a</p></div>", true },
        { "<div id=c class=\"mcesection\"><p>a</p><table><tr><td>t</td></tr></table></div>", true },
        { "<div id=c class=\"mcesection\"><p>a</p></div>", false },
        { "<div id=c class=\"mcesection\" style=\"padding:10px\"></div>", false },
        { "<div id=c style=\"position:relative\"><p>a</p></div>", true },
        { "<section id=c><p>a</p></section>", false },
        { "<td id=c data-htmlviewer-inherit=1 style=\"position:relative\">a</td>", false },
    };
    for (const auto& test : cases) {
        TFragment fragment(test.Html);
        EXPECT_EQ(IsTemplateSectionElement(fragment.Node, fragment.Style), test.Section) << test.Html;
    }
}

TEST(LayoutTemplateSections, StructuredContentAndDivSections)
{
    struct TCase {
        const char* Html;
        bool Structured;
    } structured[] = {
        { "<div id=c><h2>Title</h2></div>", true },
        { "<div id=c>One short line</div>", false },
        { "<div id=c><img src=a.png><br><br></div>", true },
        { "<div id=c><div class=\"u-row \">a</div></div>", false },
        { "<div id=c><div class=\"u-row \"><img src=a.png></div></div>", true },
        { "<div id=c><div>a</div><div>a longer text of enough characters</div></div>", true },
    };
    for (const auto& test : structured) {
        TFragment fragment(test.Html);
        EXPECT_EQ(HasStructuredTemplateContent(fragment.Node), test.Structured) << test.Html;
    }

    struct TDivCase {
        const char* Html;
        bool Candidate;
    } divs[] = {
        { "<div id=c style=\"background-color:#eee\"><h2>Title</h2><p>Text</p></div>", true },
        { "<div id=c style=\"display:inline-block;background-color:#eee\"><h2>Title</h2></div>", false },
        { "<style>.b{display:inline-block}</style><div id=c class=b style=\"background-color:#eee\"><h2>Title</h2></div>",
            true },
        { "<div id=c><table><tr><td><h2>Title</h2></td></tr></table></div>", false },
        { "<div id=c style=\"margin:0 24px\"><table><tr><td><h2>Title</h2></td></tr></table></div>", true },
        { "<div id=c style=\"background:transparent\"><p>Text</p></div>", false },
        { "<p id=c style=\"background:#eee\">Text</p>", false },
    };
    for (const auto& test : divs) {
        TFragment fragment(test.Html);
        EXPECT_EQ(IsDivSectionCandidate(fragment.Node, fragment.Style, fragment.Sheet.get()), test.Candidate) << test.Html;
    }
}

// Each rejection of a div section on a fixture that only it rejects, beside a control
// that gets past it.
TEST(LayoutTemplateSections, DivSectionRejections)
{
    std::string nineDivs, tenDivs;
    for (int i = 0; i < 9; ++i)
        nineDivs += "<div>x</div>";
    tenDivs = nineDivs + "<div>x</div>";
    const std::string rows4 = "<table><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr><tr><td>d</td></tr></table>";
    struct TCase {
        std::string Html;
        bool Candidate;
        const char* Why;
    } cases[] = {
        { "<div id=c class=s><h2>T</h2><div class=a>x</div>" + tenDivs.substr(12) + "</div>", false,
            "1: ten divs without box or size" },
        { "<div id=c class=s><h2>T</h2><div class=a>x</div>" + nineDivs.substr(12) + "</div>", true, "1: nine divs" },
        { "<div id=c class=s><h2>T</h2><div class=a>x</div><div class=b>y</div></div>", false,
            "2: three identified elements and two divs" },
        { "<div id=c class=s><h2>T</h2><div class=a>x</div><div>y</div></div>", true, "2: two identified" },
        { "<div id=c><h2>T</h2><p>x</p></div>", false, "3: one identified element, no table, no box" },
        { "<div id=c style=\"border:1px solid #000\"><h2>T</h2><p>x</p></div>", true, "3: with a box" },
        { "<div id=c><h2>T</h2><p>a</p><p>b</p><p>c</p><table><tr><td>t</td></tr></table></div>", false,
            "4: three paragraphs and a table, no box or size" },
        { "<div id=c><h2>T</h2><p>a</p><p>b</p><table><tr><td>t</td></tr></table></div>", true, "4: two paragraphs" },
        { "<div id=c><table><tr><td><h2>T</h2></td></tr></table></div>", false, "5: a bare wrapper of one table" },
        { "<div id=c><p>x</p><table width=600><tr><td>a</td><td>b</td></tr></table></div>", false,
            "6: a compact multi-column table" },
        { "<div id=c style=\"max-width:600px\"><p>x</p><table width=600><tr><td>a</td><td>b</td></tr></table></div>",
            true, "6: in a centred box" },
        { "<div id=c>" + rows4 + rows4 + "</div>", false, "7: two tables of eight rows" },
        { "<div id=c style=\"max-width:600px\">" + rows4 + rows4 + "</div>", true, "7: in a centred box" },
        { "<div id=c style=\"background-color:#eee\">Just some text here</div>", false, "8: text alone in a box" },
        { "<div id=c style=\"background-color:#eee\">Just some text <img src=a.png width=5></div>", true,
            "8: with an image beside it" },
        { "<div id=c style=\"border:1px solid #000\"><span>x</span>text</div>", false,
            "direct text, neither centred nor a hero nor a table" },
        { "<div id=c style=\"border:1px solid #000;text-align:center\"><span>x</span>text</div>", true, "centred" },
    };
    for (const TCase& test : cases) {
        TFragment fragment(test.Html);
        EXPECT_EQ(IsDivSectionCandidate(fragment.Node, fragment.Style, fragment.Sheet.get()), test.Candidate)
            << test.Why << "\n" << test.Html;
    }
}

// The subtree tally answers what the bounded counters answer, for every element and at
// every limit, whether it is memoised (and made from its children's tallies) or not.
TEST(LayoutTemplateSections, TallyMatchesTheBoundedCounters)
{
    const std::string html = ReadFixture("mjml-digest.html") + ReadFixture("template-sections.html");
    auto tree = ParseHtmlTreeLight(html);
    std::vector<const THtmlNode*> elements;
    std::vector<const THtmlNode*> pending { tree.get() };
    while (!pending.empty()) {
        const THtmlNode* node = pending.back();
        pending.pop_back();
        if (node->Kind == hnElement)
            elements.push_back(node);
        for (int i = 0; i < node->Children.Count(); ++i)
            pending.push_back(node->Children[i]);
    }
    ASSERT_GT(elements.size(), 80u);
    const std::pair<const char*, TTemplateTallyField> tags[]
        = { { "table", ttTable }, { "tr", ttTr }, { "div", ttDiv }, { "p", ttP }, { "img", ttImg }, { "a", ttA } };
    for (bool memoised : { false, true }) {
        std::unique_ptr<TLayoutPredicateMemoScope> scope;
        if (memoised)
            scope = std::make_unique<TLayoutPredicateMemoScope>();
        // Inner elements first under the memo, so the outer tallies are made from theirs.
        for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
            const THtmlNode* node = *it;
            TTemplateTally tally = TallyTemplateDescendants(node);
            for (int limit : { 1, 8, 250 }) {
                for (const auto& [tag, field] : tags)
                    ASSERT_EQ(tally.Of(field, limit), CountDescendantTags(node, tag, limit)) << tag << " " << limit;
                ASSERT_EQ(tally.Of(ttElements, limit), CountDescendantElements(node, limit));
                ASSERT_EQ(tally.Of(ttMjColumnPer, limit), CountDescendantMarkerClasses(node, "mj-column-per-", limit));
                ASSERT_EQ(tally.Of(ttURowWord, limit), CountDescendantMarkerClasses(node, "u-row ", limit));
                ASSERT_EQ(tally.Of(ttIdentified, limit), CountIdentifiedDescendants(node, limit));
            }
        }
    }
}

// A reply quotes the original inside a decorated div, whose section test tallies every
// element of the mail and asks whether a compact grid table stands below it. Elements
// nested as deep as a run of unclosed <b> tags count one field or two each: the memo
// keeps those and the tallies' index, not a whole tally per element (94 bytes, more than
// the parsed element itself), and the grid test answers from the tally that there is no
// table below, where it walked and kept an answer per element.
TEST(LayoutTemplateSections, QuoteWrapperTestsKeepLittleMoreThanTheTallyIndexPerElement)
{
    constexpr size_t depth = 32000;
    std::string html = "<div id=c style=\"border-left:2px solid #d9d9d9;padding:10px 0 0 12px\">";
    for (size_t i = 0; i < depth; ++i)
        html += "<b>x";
    html += "</div>";
    TFragment fragment(html);
    ASSERT_NE(fragment.Node, nullptr);
    TLayoutPredicateMemoScope scope;
    const THtmlLayoutPredicateMemo* memo = ActiveLayoutPredicateMemo();
    ASSERT_NE(memo, nullptr);
    (void)IsDivSectionCandidate(fragment.Node, fragment.Style, fragment.Sheet.get());
    EXPECT_FALSE(IsCompactMultiColumnTable(fragment.Node));
    EXPECT_EQ(TallyTemplateDescendants(fragment.Node).Of(ttElements, 0xFFFF), static_cast<int>(depth));
    // The index: a slot of 16 bytes, at most half of them taken, so 32 to 64 bytes an
    // element; the packed counts: 10 bytes an element, and the list may double.
    const size_t held = memo->TemplateTallyBytes() + memo->CompactGridSubtrees.SlotBytes();
    EXPECT_LE(held, depth * 56);
    // Asked again, and about an element inside: answered from the memo as it is.
    const THtmlNode* inner = fragment.Node->Children[0];
    EXPECT_EQ(TallyTemplateDescendants(inner).Of(ttElements, 0xFFFF), static_cast<int>(depth - 1));
    EXPECT_FALSE(IsCompactMultiColumnTable(inner));
    EXPECT_EQ(memo->TemplateTallyBytes() + memo->CompactGridSubtrees.SlotBytes(), held);
}

TEST(LayoutTemplateSections, ContentBesideTablesAndSpacers)
{
    const std::string table = "<table role=presentation><tr><td>nested</td></tr></table>";
    const std::string logo = "<a href=\"https://x/\"><img src=logo.png width=120></a>";
    TFragment plain("<table><tr><td id=c>" + table + logo + "</td></tr></table>");
    EXPECT_TRUE(HasContentBesideTables(plain.Node, plain.Style, plain.Sheet.get())) << "the logo counts";
    EXPECT_FALSE(HasContentBesideTablesAndImages(plain.Node, plain.Style, plain.Sheet.get())) << "images left out";
    TFragment spaced("<table><tr><td id=c>" + table + logo
        + "<div style=\"height:1px;background-color:#ccc\"></div></td></tr></table>");
    EXPECT_TRUE(HasContentBesideTablesAndImages(spaced.Node, spaced.Style, spaced.Sheet.get())) << "a spacer box";
    TFragment text("<table><tr><td id=c>" + table + " caption</td></tr></table>");
    EXPECT_TRUE(HasContentBesideTablesAndImages(text.Node, text.Style, text.Sheet.get()));
    TFragment only("<table><tr><td id=c>" + table + "<span style=\"display:none\">hidden</span></td></tr></table>");
    EXPECT_FALSE(HasContentBesideTables(only.Node, only.Style, only.Sheet.get()));

    TFragment breakOnly("<div id=c><br></div>");
    EXPECT_TRUE(IsVisibleSpacerBox(breakOnly.Node, breakOnly.Style));
    TFragment empty("<div id=c></div>");
    EXPECT_FALSE(IsVisibleSpacerBox(empty.Node, empty.Style));
    TFragment linked("<a id=c href=\"#\"><span><img src=a.png></span></a>");
    EXPECT_TRUE(IsImageOnlyElement(linked.Node, linked.Style, linked.Sheet.get()));
    TFragment captioned("<a id=c href=\"#\"><img src=a.png> go</a>");
    EXPECT_FALSE(IsImageOnlyElement(captioned.Node, captioned.Style, captioned.Sheet.get()));
}

// Through the layout entry, which the mail preparation and the viewer call for every
// mail: the sections of a newsletter become containers, each as the Part of the walk
// that found it says, and their nested HTML, laid out again, promotes nothing.
TEST(LayoutTemplateSections, NewsletterSectionsThroughTheLayoutEntry)
{
    const std::string html = ReadFixture("template-sections.html");
    ASSERT_FALSE(html.empty());
    THtmlSharedLayoutBlocks blocks = BuildHtmlLayoutCached(html, 800);
    const std::string dump = DumpLayoutBlocks(*blocks);

    // A tool section table of two columns (4.14): its own HTML, marked, stretched to the
    // container, which takes the section's 600 px.
    const THtmlLayoutBlock* tool = FindBlock(*blocks, mlbContainer, "/table[1]");
    ASSERT_NE(tool, nullptr) << dump;
    EXPECT_EQ(tool->WidthPx, 600) << dump;
    EXPECT_EQ(tool->NestedHtml.rfind("<table width=\"100%\" data-htmlviewer-promoted-container-source=\"1\"", 0), 0u)
        << tool->NestedHtml;
    // A one-column wrapper table (4.13): marked, its width kept.
    const THtmlLayoutBlock* column = FindBlock(*blocks, mlbContainer, "/table[3]");
    ASSERT_NE(column, nullptr) << dump;
    EXPECT_EQ(column->NestedHtml.rfind("<table data-htmlviewer-promoted-container-source=\"1\"", 0), 0u)
        << column->NestedHtml;
    // A section div with a background (5.4): its children inside a scope whose box is
    // reset, so the background is painted once, by the container.
    const THtmlLayoutBlock* div = FindBlock(*blocks, mlbContainer, "/div[5]");
    ASSERT_NE(div, nullptr) << dump;
    EXPECT_EQ(div->BackgroundColor, 0xFF203040u);
    EXPECT_NE(div->NestedHtml.find("data-htmlviewer-scope=\"1\""), std::string::npos) << div->NestedHtml;
    EXPECT_NE(div->NestedHtml.find("background:none"), std::string::npos);
    // A plain paragraph after them stays a paragraph.
    EXPECT_EQ(blocks->back().Kind, mlbParagraph) << dump;

    for (const THtmlLayoutBlock* block : { tool, column }) {
        THtmlLayoutBlocks nested = BuildHtmlLayout(block->NestedHtml, 600);
        for (const THtmlLayoutBlock& inner : nested)
            EXPECT_NE(inner.Kind, mlbContainer) << "promoted twice:\n" << DumpLayoutBlocks(nested);
    }

    // The mail preparation lays the prepared mail out through the same entry.
    THtmlPreparedDocument prepared = PrepareHtmlDocumentForViewport(html, 800);
    int promoted = 0;
    for (const THtmlLayoutBlock& block : prepared.Blocks)
        if (block.Kind == mlbContainer
            && block.NestedHtml.find("data-htmlviewer-promoted-container-source=\"1\"") != std::string::npos)
            ++promoted;
    EXPECT_EQ(promoted, 2) << DumpLayoutBlocks(prepared.Blocks);
}

// The walk's other section steps: a block link box with structure of its own, an
// indented single child, and a padded wrapper too large for one container, which keeps
// its vertical padding as spacers around its content.
TEST(LayoutTemplateSections, WalkStepsForLinkBoxesInsetsAndLargeWrappers)
{
    THtmlLayoutBlocks link = BuildHtmlLayout(
        "<!DOCTYPE html><body><a href=\"https://x.example/\" style=\"display:block;padding:8px;background-color:#eeeeee\">"
        "<h2>Title of the box</h2></a></body>",
        800);
    ASSERT_EQ(link.size(), 1u) << DumpLayoutBlocks(link);
    EXPECT_EQ(link[0].Kind, mlbContainer);
    EXPECT_NE(link[0].NestedHtml.find("<h2>"), std::string::npos);

    THtmlLayoutBlocks inset = BuildHtmlLayout(
        "<!DOCTYPE html><body><div style=\"margin:0 24px\"><p>Indented text of the wrapper</p></div></body>", 800);
    ASSERT_EQ(inset.size(), 1u) << DumpLayoutBlocks(inset);
    EXPECT_EQ(inset[0].Kind, mlbContainer);
    EXPECT_EQ(inset[0].MarginLeft, 24 + 8) << "its own margin and the body's";

    std::string rows;
    const std::string text(400, 'w');
    for (int i = 0; i < 70; ++i)
        rows += "<tr><td>" + text + " " + std::to_string(i) + "</td></tr>";
    THtmlLayoutBlocks large = BuildHtmlLayout(
        "<!DOCTYPE html><body><div style=\"padding:30px 0 12px\"><table>" + rows + "</table></div></body>", 800);
    ASSERT_GE(large.size(), 72u) << "two spacers around the rows";
    EXPECT_EQ(large.front().Kind, mlbContainer);
    EXPECT_TRUE(large.front().NestedHtml.empty());
    EXPECT_EQ(large.front().HeightPx, 30);
    EXPECT_EQ(large.front().PaddingTop, 0);
    EXPECT_EQ(large[1].Kind, mlbTableRow);
    EXPECT_EQ(large.back().Kind, mlbContainer);
    EXPECT_EQ(large.back().HeightPx, 12);
}

// Very deep documents: the section tests walk with explicit stacks and the subtree tally,
// so they do not exhaust the stack. (The parser bounds the depth of parsed mail; this
// tree is built by hand, 30,000 levels deep: far more than the stack holds of a walk
// that recurses once per level with a style on each frame.)
TEST(LayoutTemplateSections, DeepDocumentsStayWithinTheStack)
{
    auto element = [](const char* ATag) {
        auto node = THtmlNode::Create(hnElement);
        node->TagName = ATag;
        return node;
    };
    auto root = THtmlNode::Create(hnDocument);
    THtmlNode* cell = root->AppendChild(element("td"));
    THtmlNode* section = cell->AppendChild(element("div"));
    section->Attributes.Add("class", "mceSection");
    THtmlNode* node = section;
    for (int i = 0; i < 30000; ++i)
        node = node->AppendChild(element(i % 2 == 0 ? "div" : "span"));
    THtmlNode* image = node->AppendChild(element("img"));
    image->Attributes.Add("src", "a.png");
    image->Attributes.Add("width", "10");
    node->AppendChild(element("h2"));

    THtmlResolvedStyle style = ResolveElementStyle(section, DefaultResolvedStyle(), nullptr);
    for (bool memoised : { false, true }) {
        std::unique_ptr<TLayoutPredicateMemoScope> scope;
        if (memoised)
            scope = std::make_unique<TLayoutPredicateMemoScope>();
        EXPECT_TRUE(HasStructuredTemplateContent(section));
        EXPECT_FALSE(HasUnsizedImage(section));
        EXPECT_EQ(CountDescendantTags(section, "img", 5), 1);
        EXPECT_FALSE(IsTemplateSectionElement(section, style)) << "a marker alone, without box or table";
        EXPECT_FALSE(IsPromotableSection(section, nullptr)) << "text blocks without a table";
        EXPECT_FALSE(IsDivSectionCandidate(section, style, nullptr));
    }
    // These resolve the style of every level on their way down.
    EXPECT_FALSE(IsImageOnlyElement(section, style, nullptr)) << "the heading at the bottom is no image";
    EXPECT_TRUE(HasContentBesideTables(cell, style, nullptr));
}
