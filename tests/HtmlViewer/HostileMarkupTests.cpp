// Hostile markup stays linear to parse: many attributes in one tag, many fostered nodes
// before one table.

#include "HtmlViewer/Parser/HtmlParser.h"

#include <gtest/gtest.h>

#include "Core/ScanWork.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/KernelBlockTree.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutMemo.h"
#include "HtmlViewer/Layout/TableColumnLayout.h"
#include "HtmlViewer/Layout/TableStructure.h"
#include "HtmlViewer/Layout/TemplateSections.h"
#include "HtmlViewer/Layout/TemplateStructure.h"
#include "HtmlViewer/Layout/TemplateTables.h"
#include "HtmlViewer/Layout/TextAppenders.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "Core/Utf8.h"
#include "TestHelpers.h"

#include <functional>
#include <set>
#include <pthread.h>

using namespace HtmlViewer;
using namespace HtmlViewerTests;

namespace {

std::string Repeat(std::string_view AText, size_t ATimes)
{
    std::string result;
    for (size_t i = 0; i < ATimes; ++i)
        result += AText;
    return result;
}

std::string ManyAttributes(size_t ACount)
{
    std::string html = "<p";
    for (size_t i = 0; i < ACount; ++i)
        html += " a" + std::to_string(i) + "=" + std::to_string(i);
    return html + ">x</p>";
}

// Runs AWork on a thread with a stack of ABytes: a walk that recursed per element level
// would overflow it.
void RunOnSmallStack(size_t ABytes, const std::function<void()>& AWork)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, ABytes);
    pthread_t thread;
    auto body = [](void* AArgument) -> void* {
        (*static_cast<const std::function<void()>*>(AArgument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&AWork)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

std::string ManyFostered(size_t ACount)
{
    return "<div><table><tr>" + Repeat("<div>d</div>", ACount) + "<td>c</td></tr></table></div>";
}

// Paragraphs and tables in turn: each paragraph is fostered before the table opened
// last, and each table opens in that paragraph, so every fostering is before another
// table, below the nesting cap among a growing row of siblings.
std::string TablesFosteredInTurn(size_t ACount)
{
    return Repeat("<p><table><p><table>", ACount / 10);
}

}

// The first attribute of a repeated name wins (HTML §13.2.5.33), in a tag of many names.
TEST(HostileMarkup, RepeatedAttributesKeepTheirFirstValue)
{
    std::string html = "<p";
    for (int i = 0; i < 20; ++i)
        html += " a" + std::to_string(i) + "=" + std::to_string(i);
    html += " A3=again a19 a0=\"\" a5=five>x</p>";
    auto root = ParseHtmlTree(html, hpmFullFidelity);
    const THtmlNode* p = BodyOf(root.get())->Children[0];
    ASSERT_EQ(p->Attributes.Count(), 20);
    EXPECT_EQ(p->Attributes[0].Value, "0");
    EXPECT_EQ(p->Attributes[3].Value, "3");
    EXPECT_EQ(p->Attributes[5].Value, "5");
    EXPECT_EQ(p->Attributes[19].Value, "19");
}

TEST(HostileMarkup, FosteredNodesKeepTheirOrderBeforeTheTable)
{
    for (THtmlParseMode mode : {hpmLight, hpmFullFidelity})
        EXPECT_EQ(Shape(ParseHtmlTree("<div><table><tr><b>1</b>2<i>3</i><td>c</td></tr></table></div>", mode).get()),
            "div(b(\"1\") \"2\" i(\"3\") table(tbody(tr(td(\"c\")))))")
            << mode;
}

// The look-ups of attribute names and of the table among its parent's children grow
// with the input, not with its square, for one table and for many.
TEST(HostileMarkup, LookUpsGrowLinearly)
{
    struct Case {
        const char* Name;
        std::function<std::string(size_t)> Make;
    };
    const Case cases[] = {{"attributes of one tag", ManyAttributes}, {"fostered nodes", ManyFostered},
        {"tables fostered in turn", TablesFosteredInTurn}};
    for (const Case& c : cases)
        for (THtmlParseMode mode : {hpmLight, hpmFullFidelity}) {
            const std::string single = c.Make(20000);
            const std::string twice = c.Make(40000);
            const uint64_t work = Velmora::Core::MeasureScanWork([&] { ParseHtmlTree(single, mode); });
            const uint64_t workTwice = Velmora::Core::MeasureScanWork([&] { ParseHtmlTree(twice, mode); });
            EXPECT_LT(static_cast<double>(workTwice), 2.5 * static_cast<double>(work) + 100) << c.Name << " " << mode;
            EXPECT_LT(workTwice, 10 * twice.size()) << c.Name << " " << mode;
        }
}

// The caret anchors a loaded document gets before it is edited (a reply or a forward
// of the mail, a draft opened): the walk visits each node a bounded number of times, in
// a run of formatting elements that the parser's nesting cap turns into a chain of 512
// with the rest of the run below its last (the adoption agency's shape: a run of <b>,
// 100 <div>, one </b>) as in elements nested below the cap: a few steps per node (the
// visit, its attribute look-ups, its id). Each node used to be walked again by the search
// for a caret place of every ancestor.
TEST(HostileMarkup, CaretAnchorsVisitEachNodeABoundedNumberOfTimes)
{
    struct Case {
        const char* Name;
        std::function<std::string(size_t)> Make;
    };
    const Case cases[] = {
        { "run of formatting elements", [](size_t ABytes) { return Repeat("<b>", ABytes / 3) + Repeat("<div>", 100) + "</b>"; } },
        // The empty blocks below the chain of 512 cannot hold an anchor (a parse puts
        // anything in them beside them); the paragraph before the run takes one.
        { "run with text", [](size_t ABytes) { return "<p></p>" + Repeat("<b>x", ABytes / 4) + Repeat("<div>", 100) + "</b>"; } },
        { "nested below the cap", [](size_t ABytes) { return Repeat("<span>", ABytes / 6) + "<p></p>"; } },
    };
    for (const Case& c : cases) {
        const size_t bytes = c.Name[0] == 'n' ? 1200 : 30000;
        uint64_t work[2] = {};
        for (int k = 0; k < 2; ++k) {
            const std::unique_ptr<THtmlDomDocument> document = THtmlDomDocument::Parse(c.Make(bytes << k));
            size_t nodes = 0;
            WalkPreOrder(document->Root(), [&](THtmlNode*) {
                ++nodes;
                return true;
            });
            work[k] = Velmora::Core::MeasureScanWork([&] { EXPECT_GT(document->EnsureEditorCaretAnchors(), 0) << c.Name; });
            EXPECT_LE(work[k], 6 * nodes) << c.Name << " at " << (bytes << k) << " bytes";
        }
        EXPECT_LT(static_cast<double>(work[1]), 2.25 * static_cast<double>(work[0])) << c.Name;
    }
}

// A paragraph that opens 500 formatting elements of distinct attributes and closes
// them all with its end tag, then short paragraphs: the standard reconstructs all 500 in
// every later paragraph. The elements a parse makes of its own are bounded in proportion
// to its input; the text of every paragraph stays.
TEST(HostileMarkup, ReconstructedFormattingElementsAreBoundedByTheInput)
{
    const auto make = [](size_t AParagraphs) {
        std::string html = "<p>";
        for (int i = 0; i < 500; ++i)
            html += "<b class=c" + std::to_string(i) + ">";
        return html + "</p>" + Repeat("<p>x</p>", AParagraphs);
    };
    const auto count = [](const THtmlNode* ARoot, size_t& AElements, size_t& ATexts) {
        AElements = ATexts = 0;
        WalkPreOrder(const_cast<THtmlNode*>(ARoot), [&](THtmlNode* ANode) {
            AElements += ANode->IsElement() ? 1 : 0;
            ATexts += ANode->IsText() && ANode->Text == "x" ? 1 : 0;
            return true;
        });
    };
    for (THtmlParseMode mode : {hpmLight, hpmFullFidelity}) {
        size_t elements[2], texts[2], sizes[2];
        for (int k = 0; k < 2; ++k) {
            const size_t paragraphs = 400u << k;
            const std::string html = make(paragraphs);
            sizes[k] = html.size();
            count(ParseHtmlTree(html, mode).get(), elements[k], texts[k]);
            EXPECT_EQ(texts[k], paragraphs) << mode;
            EXPECT_LT(elements[k], sizes[k] / 2) << mode << " " << paragraphs;
        }
        EXPECT_LT(static_cast<double>(elements[1]), 1.5 * static_cast<double>(elements[0]) * sizes[1] / sizes[0]) << mode;
    }
}

// Tables nested in each other's only cell: measuring a cell asks for the widths of the
// HTML nested in it several times (minimum, preferred, raw preferred, column
// constraints), and each of those used to lay out and solve every level below again,
// so the work grew by a factor at every level. Now each level is laid out a bounded
// number of times per measurement of the outer table.
TEST(HostileMarkup, NestedTablesAreMeasuredInWorkLinearInTheirDepth)
{
    for (const int depth : { 4, 7 }) {
        std::string html = "<html><body>";
        for (int i = 0; i < depth; ++i)
            html += "<table width=\"100%\"><tr><td>level " + std::to_string(i);
        for (int i = 0; i < depth; ++i)
            html += "</td></tr></table>";
        html += "</body></html>";
        ClearLayoutCache();
        const uint64_t before = LayoutNestedTableLayoutCount();
        const THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 640);
        for (size_t i = 0; i < blocks.size(); ++i)
            if (blocks[i].Kind == mlbTableRow)
                SolveLayoutTable(blocks, i, 640);
        const uint64_t layouts = LayoutNestedTableLayoutCount() - before;
        EXPECT_LE(layouts, 12u * depth) << depth << " levels";
    }
}

// The parser keeps 500 levels; the layout walk visits them with a stack of its own, so a
// thread of 1 MiB lays them out (each level used to take kilobytes of thread stack).
TEST(HostileMarkup, DeepNestingIsWalkedWithoutThreadStackPerLevel)
{
    const std::pair<std::string, std::string> shapes[] = {
        { "<span>", "</span>" },
        { "<b><i>", "</i></b>" },
        { "<div style=\"margin-left:1px\">", "</div>" },
        { "<li>", "</li>" },
        { "<blockquote>", "</blockquote>" },
    };
    for (const auto& [open, close] : shapes) {
        const int levels = open == "<b><i>" ? 240 : 480;
        const std::string html
            = "<html><body><p>start</p>" + Repeat(open, levels) + "deep text" + Repeat(close, levels) + "<p>end</p></body></html>";
        size_t count = 0;
        bool sawDeepText = false;
        RunOnSmallStack(1024 * 1024, [&] {
            ClearLayoutCache();
            const THtmlLayoutBlocks blocks = BuildHtmlLayout(html, 640);
            count = blocks.size();
            for (const auto& block : blocks) {
                // A container carries its content as nested HTML.
                sawDeepText = sawDeepText || block.NestedHtml.find("deep text") != std::string::npos;
                for (const auto& run : block.Runs)
                    sawDeepText = sawDeepText || run.Text.find("deep text") != std::string::npos;
            }
        });
        EXPECT_GE(count, 3u) << open;
        EXPECT_TRUE(sawDeepText) << open;
    }
}

namespace {

// The bytes of node path text that the blocks, a copy of them and their kernel hold,
// each buffer counted once, and the bytes of the distinct path texts among them.
struct TPathBytes {
    // What the links of all paths hold, each link once, and the short suffixes.
    size_t Held = 0;
    // What the distinct paths would take as texts of their own.
    size_t Texts = 0;
    size_t Elements = 0;
};

TPathBytes MeasurePathBytes(const std::string& AHtml)
{
    ClearLayoutCache();
    const THtmlLayoutBlocks blocks = BuildHtmlLayout(AHtml, 640);
    const THtmlLayoutBlocks copy = blocks; // as a copy of the blocks would keep them
    const THtmlLayoutKernel kernel = BuildLayoutKernel(blocks, 640);
    std::set<const void*> links;
    std::set<std::string> texts;
    TPathBytes bytes;
    const auto count = [&](const THtmlNodePath& APath) {
        for (THtmlNodePath link = APath; !link.empty() && links.insert(link.Identity()).second; link = link.Parent())
            bytes.Held += link.OwnBytes();
        if (!APath.empty() && texts.insert(APath.Text()).second)
            bytes.Texts += APath.size();
    };
    const auto countFragmentPath = [&](const THtmlFragmentPath& APath) {
        count(APath.Base());
        bytes.Held += APath.Suffix().size();
    };
    for (const THtmlLayoutBlocks* array : { &blocks, &copy })
        for (const THtmlLayoutBlock& block : *array) {
            count(block.SourceNodePath);
            count(block.ParentNodePath);
            count(block.FormattingContextPath);
        }
    for (const THtmlNgFragment& fragment : kernel.Fragments) {
        countFragmentPath(fragment.SourceNodePath);
        countFragmentPath(fragment.FormattingContextPath);
    }
    for (const THtmlNgConstraintSpace& space : kernel.ConstraintSpaces) {
        countFragmentPath(space.OwnerNodePath);
        countFragmentPath(space.FormattingContextPath);
    }
    bytes.Elements = blocks.size();
    return bytes;
}

}

// Elements nested to the parser's limit and beyond: every element's path runs to
// kilobytes as text, but a path is one link below its parent's, shared by the element's
// blocks, fragments, constraint spaces and every copy of the blocks, so the bytes the
// paths hold grow with the elements, a few dozen bytes each.
TEST(HostileMarkup, DeeplyNestedBlocksShareTheirNodePaths)
{
    const auto nested = [](size_t ACount) {
        return "<html><body>" + Repeat("<div>x", ACount) + Repeat("</div>", ACount) + "</body></html>";
    };
    const TPathBytes single = MeasurePathBytes(nested(2000));
    const TPathBytes twice = MeasurePathBytes(nested(4000));
    ASSERT_GT(single.Texts, 2000u * 1000u); // the paths below the cap are long
    ASSERT_GE(single.Elements, 2000u);
    EXPECT_LT(single.Held, single.Texts / 20);
    EXPECT_LT(single.Held / single.Elements, 200u) << single.Held << " bytes for " << single.Elements << " blocks";
    EXPECT_LT(twice.Held / twice.Elements, 200u) << twice.Held << " bytes for " << twice.Elements << " blocks";
    EXPECT_LE(static_cast<double>(twice.Held), 2.2 * static_cast<double>(single.Held))
        << single.Held << " bytes before doubling, " << twice.Held << " after";
}

// The layout's own estimate of a deeply nested mail's blocks (records, texts and path
// links) grows with the mail: what each doubling adds is at most 2.2 times what the
// doubling before it added, and little more than the block record an element (a path
// text per element added kilobytes to each at the parser's depth limit). The elements
// nested up to the parser's depth limit make fewer blocks than the flat ones after them,
// so the totals alone would double by more than the growth does.
TEST(HostileMarkup, NestedBlocksEstimateGrowsLinearly)
{
    const auto nested = [](size_t ACount) {
        return "<html><body>" + Repeat("<div>", ACount) + "x" + Repeat("</div>", ACount) + "</body></html>";
    };
    std::vector<size_t> sizes;
    for (const size_t count : { 2000u, 4000u, 8000u }) {
        const THtmlLayoutBlocks blocks = BuildHtmlLayout(nested(count), 640);
        ASSERT_GE(blocks.size(), count / 2) << count;
        const size_t bytes = EstimateLayoutBytes(blocks);
        EXPECT_LT(bytes / count, 2600u) << bytes << " bytes for " << count << " elements";
        sizes.push_back(bytes);
    }
    for (size_t i = 2; i < sizes.size(); ++i)
        EXPECT_LE(static_cast<double>(sizes[i] - sizes[i - 1]), 2.2 * static_cast<double>(sizes[i - 1] - sizes[i - 2]))
            << sizes[i - 2] << ", " << sizes[i - 1] << " then " << sizes[i] << " bytes per doubling";
}

// Past the parser's depth limit the elements stand side by side 512 deep, inside
// elements without blocks of their own: the kernel's block tree finds each one's parent
// (none) in a few steps, not by walking up the whole depth for every sibling, so its
// steps grow with the blocks (the whole walk took 512 steps a block).
TEST(HostileMarkup, DeepSiblingsFindTheirParentsInStepsLinearInTheBlocks)
{
    const auto nested = [](size_t ACount) {
        return "<html><body>" + Repeat("<div>", ACount) + "x" + Repeat("</div>", ACount) + "</body></html>";
    };
    uint64_t previous = 0;
    for (const size_t count : { 2000u, 4000u, 8000u }) {
        const THtmlLayoutBlocks blocks = BuildHtmlLayout(nested(count), 640);
        const uint64_t before = LayoutKernelWorkCounters().ParentSearchSteps;
        const THtmlKernelBlockTree tree(blocks);
        const uint64_t steps = LayoutKernelWorkCounters().ParentSearchSteps - before;
        ASSERT_EQ(tree.Parents.size(), blocks.size());
        EXPECT_LT(steps, 8 * blocks.size() + 1024) << steps << " steps for " << blocks.size() << " blocks";
        if (previous != 0) {
            EXPECT_LE(static_cast<double>(steps), 2.2 * static_cast<double>(previous))
                << previous << " steps before doubling, " << steps << " after";
        }
        previous = steps;
    }
}

namespace {

const THtmlNode* FirstElementNamed(const THtmlNode* ANode, const char* ATag)
{
    if (ANode->Kind == hnElement && ANode->IsTag(ATag))
        return ANode;
    for (int i = 0; i < ANode->Children.Count(); ++i)
        if (const THtmlNode* found = FirstElementNamed(ANode->Children[i], ATag))
            return found;
    return nullptr;
}

}

// An element's text is its children's texts, each after one blank, trimmed at every
// level: blanks inside a text stay, an empty element between two texts leaves two blanks,
// a no-break space is a blank that trims, entities are decoded.
TEST(HostileMarkup, NodeTextKeepsItsBlanksWhereEveryLevelTrimsItsOwn)
{
    const std::pair<const char*, const char*> cases[] = {
        { "<div>plain</div>", "plain" },
        { "<div>  padded  </div>", "padded" },
        { "<div>a<b>b</b>c</div>", "a b c" },
        { "<div>one  two</div>", "one  two" },
        { "<div>a <i> </i> b</div>", "a    b" },
        { "<div>a<span></span>b</div>", "a  b" },
        { "<div><span> </span><span>x </span> y</div>", "x  y" },
        { "<div><p> lead</p><p>trail </p></div>", "lead trail" },
        { "<div>&nbsp;x&nbsp;</div>", "x" },
        { "<div>&amp;amp; &lt;</div>", "& <" },
        { "<div><b><i> deep </i></b>\n</div>", "deep" },
        { "<div>\xC3\xA4<br>\xE2\x82\xAC</div>", "\xC3\xA4  \xE2\x82\xAC" },
        { "<div><span>  </span></div>", "" },
    };
    for (const auto& [html, expected] : cases) {
        auto root = ParseHtmlTree(std::string("<html><body>") + html + "</body></html>", hpmLight);
        const THtmlNode* div = FirstElementNamed(root.get(), "div");
        ASSERT_NE(div, nullptr) << html;
        EXPECT_EQ(GetNodeText(div), expected) << html;
        const size_t units = Velmora::Core::Utf8ToUtf16(expected).size();
        EXPECT_TRUE(NodeTextReachesUtf16(div, units)) << html;
        EXPECT_FALSE(NodeTextReachesUtf16(div, units + 1)) << html;
    }
}

// Blocks nested to the parser's limit, each with a word: the text of the outermost is
// built in work linear in its depth (joining the trimmed texts of every level copied each
// word once per level above it), and the length test at 24 units reads a few levels only.
TEST(HostileMarkup, NodeTextOfDeepNestingIsBuiltInLinearWork)
{
    const auto textWork = [](size_t ADepth, size_t AUnits) {
        auto root = ParseHtmlTree("<html><body>" + Repeat("<div>word ", ADepth) + Repeat("</div>", ADepth) + "</body></html>",
            hpmLight);
        const THtmlNode* outer = FirstElementNamed(root.get(), "div");
        std::pair<uint64_t, uint64_t> work;
        work.first = Velmora::Core::MeasureScanWork([&] { EXPECT_EQ(GetNodeText(outer).size(), 6 * ADepth - 2); });
        work.second = Velmora::Core::MeasureScanWork([&] { EXPECT_TRUE(NodeTextReachesUtf16(outer, AUnits)); });
        return work;
    };
    const auto single = textWork(240, 24);
    const auto twice = textWork(480, 24);
    EXPECT_LT(static_cast<double>(twice.first), 2.2 * static_cast<double>(single.first));
    EXPECT_LT(twice.first, 20u * 480u);
    EXPECT_EQ(twice.second, single.second);
    EXPECT_LT(twice.second, 100u);
}

// Elements nested below the parser's depth limit, the text at the bottom or at a few
// levels: the structure tests of the layout ask every element about its subtree (does its
// text reach a length, what text does it lead with, does a table stand below it, which
// table is it in), and each answer walked the subtree or the path to the root, so the
// work was the depth times the elements. In a build the answers come from one pass, and
// the scan work of the whole build grows at most 2.2 times per doubling.
TEST(HostileMarkup, NestedElementsAreLaidOutInScanWorkLinearInTheirCount)
{
    const std::pair<const char*, std::function<std::string(size_t)>> shapes[] = {
        { "divs, text at the bottom",
            [](size_t ACount) { return Repeat("<div>", ACount) + "some text here" + Repeat("</div>", ACount); } },
        { "divs and spans, text at the bottom",
            [](size_t ACount) {
                std::string open, close;
                for (size_t i = 0; i < ACount; ++i) {
                    open += i % 2 == 0 ? "<div>" : "<span>";
                    close.insert(0, i % 2 == 0 ? "</div>" : "</span>");
                }
                return open + "some text here" + close;
            } },
        { "divs with classes, text at the bottom",
            [](size_t ACount) {
                std::string html;
                for (size_t i = 0; i < ACount; ++i)
                    html += "<div class=\"c" + std::to_string(i % 7) + "\">";
                return html + "some text here" + Repeat("</div>", ACount);
            } },
    };
    for (const auto& [name, shape] : shapes) {
        uint64_t previous = 0;
        for (const size_t count : { 100u, 200u, 400u }) {
            const std::string html = "<html><body>" + shape(count) + "</body></html>";
            const uint64_t work = Velmora::Core::MeasureScanWork([&] { BuildHtmlLayout(html, 640); });
            if (previous != 0) {
                EXPECT_LE(static_cast<double>(work), 2.2 * static_cast<double>(previous))
                    << name << ": " << previous << " steps before doubling to " << count << ", " << work << " after";
            }
            previous = work;
        }
    }
}

namespace {

struct TSubtreeAnswers {
    size_t TextUnits = 0; // the first length NodeTextReachesUtf16 denies, less one
    size_t TrimmedTextUnits = 0;
    size_t PlainTextUnits = 0;
    std::string LeadingText;
    std::string ShortLeadingText; // at a budget of 3
    int BudgetLeft = 0;
    std::vector<int> Counts;
    const THtmlNode* NearestTable = nullptr;
    bool ColumnLayoutMarker = false;
    bool operator==(const TSubtreeAnswers&) const = default;
};

TSubtreeAnswers SubtreeAnswers(const THtmlNode* ANode)
{
    TSubtreeAnswers answers;
    while (NodeTextReachesUtf16(ANode, answers.TextUnits + 1))
        ++answers.TextUnits;
    int budget = 256;
    answers.LeadingText = CollectLeadingText(ANode, 0, budget);
    answers.BudgetLeft = budget;
    budget = 3;
    answers.ShortLeadingText = CollectLeadingText(ANode, 0, budget);
    answers.TrimmedTextUnits = TrimmedNodeTextUtf16Length(ANode);
    answers.PlainTextUnits = PlainTextLength(ANode);
    for (const char* tag : { "table", "td", "img", "p", "b" })
        answers.Counts.push_back(CountDescendantTags(ANode, tag, 3));
    for (const char* marker : { "buttonblock", "default-button", "cta", "stylingblock-content-wrapper", "camarker-inner",
             "responsive-td", "mj-column-per-", "mj-outlook-group-fix", "content_padding", "header", "footer",
             "socialshare-wrapper", "socialshare-innertable" })
        answers.Counts.push_back(CountDescendantMarkerClasses(ANode, marker, 3));
    answers.NearestTable = FindNearestTable(ANode);
    answers.ColumnLayoutMarker = HasColumnLayoutMarker(ANode);
    return answers;
}

void CollectNodes(const THtmlNode* ANode, std::vector<const THtmlNode*>& ANodes)
{
    ANodes.push_back(ANode);
    for (int i = 0; i < ANode->Children.Count(); ++i)
        CollectNodes(ANode->Children[i], ANodes);
}

}

// The answers a layout build remembers are those the walks give, for every node of trees
// with blanks, entities, broken UTF-8, comments, skipped and nested tables and the leading
// text's visit limit, whether the build asks the outer nodes first or the inner ones.
TEST(HostileMarkup, RememberedSubtreeAnswersAreTheWalksAnswers)
{
    const std::string cases[] = {
        "<div>a<b>b</b>c</div><div>a <i> </i> b</div><div><span> </span><span>x </span> y</div>",
        "<div>&nbsp;x&nbsp;<p>&amp;amp; &lt;</p> <b><i> deep </i></b>\n</div><div><span>  </span></div>",
        "<div>\xC3\xA4<br>\xE2\x82\xAC</div><div>cut \xE2\x82<b>\xF0</b>\x80 end</div>",
        "<div>one<!-- note --><script>skip()</script><style>p{}</style>two</div>",
        "<table><tr><td>outer<table><tr><td>inner <img src=x.png></td></tr></table>after</td></tr></table>",
        "<div><p>first</p><table><tr><td><p>in table</p></td></tr></table><p>last</p></div>",
        "<div>" + Repeat("\xC3\xA4", 300) + "<p>" + Repeat("word ", 80) + "</p></div>",
        "<div>" + Repeat("<i></i>", 4093) + "at the limit</div>",
        "<div>" + Repeat("<i></i>", 4094) + "past the limit</div>",
        "<div>" + Repeat("<div><b>x</b>", 60) + Repeat("</div>", 60) + "</div>",
        "<div class=\" Header \"><p id=Site-Footer class=\"content_padding CTA\">x&nbsp;</p><span class=header>"
            "<b class=\"buttonblock default-button\" id=\" mj-column-per-100 \">go</b></span>"
            "<i class=ctabutton>\xC2</i><i class=\"socialshare-wrapper socialshare-innertable\">&nbsp;</i>"
            "<b class=\"header footer\" id=header></b><b class=header></b><b class=header></b></div>",
        "<table><tr><td class=\"U-Row x\"><div><i class=\"a u-col-6\">c</i></div></td><td id=u-row>no</td></tr></table>"
            "<div><p class=u-row-container></p></div><div id=\"x MJ-Outlook-Group-Fix\"><b></b></div>",
    };
    for (const std::string& body : cases) {
        auto root = ParseHtmlTree("<html><head><title>t</title></head><body>" + body + "</body></html>", hpmLight);
        std::vector<const THtmlNode*> nodes;
        CollectNodes(root.get(), nodes);
        std::vector<TSubtreeAnswers> walked;
        for (const THtmlNode* node : nodes) {
            walked.push_back(SubtreeAnswers(node));
            const size_t trimmed = Velmora::Core::Utf8ToUtf16(Velmora::Core::Trim(GetNodeText(node))).size();
            EXPECT_EQ(walked.back().TrimmedTextUnits, trimmed) << body.substr(0, 100);
            std::string plain = GetNodeText(node);
            for (size_t at = plain.find("\xC2\xA0"); at != std::string::npos; at = plain.find("\xC2\xA0", at))
                plain.replace(at, 2, " ");
            EXPECT_EQ(walked.back().PlainTextUnits, Velmora::Core::Utf8ToUtf16(Velmora::Core::Trim(plain)).size())
                << body.substr(0, 100);
        }
        for (const bool innerFirst : { false, true }) {
            TLayoutPredicateMemoScope memo;
            std::vector<TSubtreeAnswers> remembered(nodes.size());
            for (size_t i = 0; i < nodes.size(); ++i) {
                const size_t at = innerFirst ? nodes.size() - 1 - i : i;
                remembered[at] = SubtreeAnswers(nodes[at]);
            }
            for (size_t i = 0; i < nodes.size(); ++i) {
                EXPECT_EQ(remembered[i].TextUnits, walked[i].TextUnits) << i << " in " << body.substr(0, 100);
                EXPECT_EQ(remembered[i].LeadingText, walked[i].LeadingText) << i << " in " << body.substr(0, 100);
                EXPECT_EQ(remembered[i], walked[i]) << i << " in " << body.substr(0, 100);
            }
        }
    }
}
