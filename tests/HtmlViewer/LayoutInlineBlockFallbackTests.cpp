// The inline-block fallback: rows of inline-block boxes written as presentation tables
// (percent and pixel row breaks, fixed layout, separators, hidden and text children),
// numbers with a full stop under a comma locale, empty links merged around the block
// they wrap, the reset scope, the serialization bounded by the container length check,
// the stand-alone fragment test, and the walk's use of the fallback for template column
// rows.

#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/InlineBlockFallback.h"
#include "HtmlViewer/Layout/LayoutDump.h"
#include "HtmlViewer/Layout/LayoutEntry.h"
#include "HtmlViewer/Layout/LayoutInput.h"
#include "HtmlViewer/Layout/WalkRules.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/ResolvedStyle.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/Utf16Units.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElementById;

namespace {

int CountOccurrences(const std::string& AText, const std::string& APart)
{
    int count = 0;
    for (size_t at = AText.find(APart); at != std::string::npos; at = AText.find(APart, at + 1))
        ++count;
    return count;
}

// The fallback table of the element with id "c" (its own style from inline styles).
std::string TableOf(const std::string& AHtml, float AWidth = 0)
{
    auto tree = ParseHtmlTreeLight(AHtml);
    const THtmlNode* container = FindElementById(tree.get(), "c");
    EXPECT_NE(container, nullptr);
    THtmlResolvedStyle style = ResolveElementStyle(container, THtmlResolvedStyle(), nullptr);
    return BuildInlineBlockFallbackTable(container, style, nullptr, false, AWidth);
}

std::string Boxes(const char* AWidth, int ACount)
{
    std::string html;
    for (int i = 0; i < ACount; ++i)
        html += std::string("<div style=\"display:inline-block;width:") + AWidth + "\">box " + std::to_string(i) + "</div>";
    return html;
}

TEST(LayoutInlineBlockFallback, RowsOfInlineBlocks)
{
    std::string halves = TableOf("<div id=c>" + Boxes("50%", 2) + "</div>");
    EXPECT_EQ(halves.find("<table data-htmlviewer-inlineblock-fallback=\"1\" role=\"presentation\" style=\"width:100%;"
                          "table-layout:fixed;border-collapse:collapse;border-spacing:0;\"><tr>"),
        0u)
        << halves;
    EXPECT_EQ(CountOccurrences(halves, "<td style=\"vertical-align:top;width:50%;\">"), 2) << halves;
    EXPECT_EQ(CountOccurrences(halves, "</tr><tr>"), 0);

    EXPECT_EQ(CountOccurrences(TableOf("<div id=c>" + Boxes("40%", 3) + "</div>"), "</tr><tr>"), 1) << "80 + 40 > 100.5";
    EXPECT_EQ(CountOccurrences(TableOf("<div id=c>" + Boxes("50.2%", 2) + "</div>"), "</tr><tr>"), 0) << "100.4 fits";
    EXPECT_EQ(CountOccurrences(TableOf("<div id=c>" + Boxes("50.3%", 2) + "</div>"), "</tr><tr>"), 1) << "100.6 does not";
    std::string pixels = TableOf("<div id=c style=\"width:500px\"><div style=\"display:inline-block;max-width:300px\">a</div>"
                                 "<div style=\"display:inline-block;max-width:300px\">b</div></div>");
    EXPECT_EQ(CountOccurrences(pixels, "</tr><tr>"), 1) << "300 + 300 > 500.5: " << pixels;

    EXPECT_TRUE(TableOf("<div id=c>" + Boxes("50%", 2) + "loose text</div>").empty());
    EXPECT_TRUE(TableOf("<div id=c>" + Boxes("50%", 1) + "</div>").empty());
    EXPECT_TRUE(TableOf("<div id=c>" + Boxes("2%", 49) + "</div>").empty());
    EXPECT_TRUE(TableOf("<div id=c>" + Boxes("30%", 2) + "<div>block</div></div>").empty());

    std::string separated = TableOf("<div id=c><div style=\"display:inline-block;width:30%\">a</div><span>|</span>"
                                    "<div style=\"display:inline-block;width:30%\">b</div><div style=\"display:none\">x</div>"
                                    "<style>p{}</style></div>");
    EXPECT_EQ(CountOccurrences(separated, "<td "), 3) << separated;
    EXPECT_EQ(separated.find("table-layout:fixed"), std::string::npos) << "separators make it not fixed";
    EXPECT_EQ(separated.find(">x<"), std::string::npos) << "hidden children are not written";
    EXPECT_EQ(separated.find("p{}"), std::string::npos);
}

std::vector<std::string> FallbackTrace;
void CollectFallbackTrace(const std::string&, const std::string& AText) { FallbackTrace.push_back(AText); }
bool FallbackTraceOn() { return true; }

// With a listener, the decisions about a template column container are traced, the
// built row with its length in UTF-16 units; without one nothing is written.
TEST(LayoutInlineBlockFallback, ColumnContainerDecisionsAreTracedWhenSomeoneListens)
{
    auto tree = ParseHtmlTreeLight("<div id=c class=\"mj-column-per-100\">" + Boxes("50%", 2) + "</div>");
    const THtmlNode* container = FindElementById(tree.get(), "c");
    ASSERT_NE(container, nullptr);
    const THtmlResolvedStyle style = ResolveElementStyle(container, THtmlResolvedStyle(), nullptr);
    FallbackTrace.clear();
    ComponentLogSink.store(CollectFallbackTrace);
    const std::string table = BuildInlineBlockFallbackTable(container, style, nullptr, true, 0);
    ComponentLogEnabledPredicate.store(FallbackTraceOn);
    BuildInlineBlockFallbackTable(container, style, nullptr, false, 0);
    BuildInlineBlockFallbackTable(container, style, nullptr, true, 0);
    const std::string single = "<div id=c class=\"mj-column-per-100\">" + Boxes("50%", 1) + "</div>";
    auto singleTree = ParseHtmlTreeLight(single);
    BuildInlineBlockFallbackTable(FindElementById(singleTree.get(), "c"), style, nullptr, true, 0);
    ComponentLogSink.store(nullptr);
    ComponentLogEnabledPredicate.store(nullptr);
    ASSERT_FALSE(table.empty());
    ASSERT_EQ(FallbackTrace.size(), 2u);
    EXPECT_EQ(FallbackTrace[0],
        "inlineblock fallback build inline=2 visible=2 len=" + std::to_string(Utf16Length(table))
            + " tag=div class=mj-column-per-100");
    EXPECT_EQ(FallbackTrace[1], "inlineblock fallback skip visible=1 tag=div class=mj-column-per-100");
}

TEST(LayoutInlineBlockFallback, NumbersUseAFullStopUnderACommaLocale)
{
    const std::string html = "<div id=c>" + Boxes("33.3333%", 3) + "</div>";
    std::string before = TableOf(html);
    EXPECT_EQ(CountOccurrences(before, "width:33.333%;"), 3) << before;
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    if (!HtmlViewerTests::SetDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma could be set up";
    std::string under = TableOf(html);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(under, before);
}

TEST(LayoutInlineBlockFallback, EmptyLinksWrapTheBlockAfterThem)
{
    auto tree = ParseHtmlTreeLight("<div id=c><a href=\"https://x\"> </a> <table><tr><td>t</td></tr></table>"
                                   "<a href=\"https://x\"></a><a href=\"https://y\"></a><a href=\"https://z\"></a><span>s</span>"
                                   "</div>");
    const THtmlNode* div = FindElementById(tree.get(), "c");
    std::string html = SerializeChildrenMergingEmptyLinks(div, THtmlResolvedStyle(), nullptr);
    EXPECT_EQ(html.find("<a href=\"https://x\"><table"), 0u) << html;
    EXPECT_NE(html.find("</table></a><a href=\"https://y\"></a>"), std::string::npos) << "the duplicate is dropped: " << html;
    EXPECT_NE(html.find("<a href=\"https://z\"></a>"), std::string::npos) << "a link before a span stays as it is";

    std::string scoped = SerializeChildrenInResetScope(div, THtmlResolvedStyle(), nullptr);
    EXPECT_EQ(scoped.find("<div id=\"c\" data-htmlviewer-scope=\"1\" style=\"display:block;margin:0;"), 0u) << scoped;
}

TEST(LayoutInlineBlockFallback, WholeFragments)
{
    std::string table;
    EXPECT_TRUE(TryBuildInlineBlockFallbackHtml("<div>" + Boxes("50%", 2) + "</div>", 0, "", table));
    EXPECT_NE(table.find("data-htmlviewer-inlineblock-fallback"), std::string::npos);
    EXPECT_FALSE(TryBuildInlineBlockFallbackHtml("<h1>Title</h1><div>" + Boxes("50%", 2) + "</div>", 0, "", table))
        << "the row is not the fragment's sole content";
    EXPECT_TRUE(TryBuildInlineBlockFallbackHtml("<div class=col>" + std::string("<div class=b>a</div><div class=b>b</div>")
            + "</div>",
        600, "<style>.b{display:inline-block;width:50%}</style>", table))
        << "the style HTML's rules apply";
}

// Through the layout entry: a column row of a template becomes a container whose
// nested HTML is the fallback table.
TEST(LayoutInlineBlockFallback, TheWalkOffersTheRowAsAContainer)
{
    THtmlLayoutBlocks blocks = BuildHtmlLayout("<!DOCTYPE html><body><div class=\"mj-row\">"
                                               "<div class=\"mj-column-per-50\" style=\"display:inline-block;width:50%\">"
                                               "<p>Left column</p></div><div class=\"mj-column-per-50\" "
                                               "style=\"display:inline-block;width:50%\"><p>Right column</p></div></div></body>",
        800);
    ASSERT_EQ(blocks.size(), 1u) << DumpLayoutBlocks(blocks);
    EXPECT_EQ(blocks[0].Kind, mlbContainer);
    EXPECT_NE(blocks[0].NestedHtml.find("data-htmlviewer-inlineblock-fallback=\"1\""), std::string::npos);
    EXPECT_NE(blocks[0].NestedHtml.find("Right column"), std::string::npos);
}

}

// A serialization bounded by a length answers the container length check as the full
// one does: it is the full one while that stays within the limit, and past the limit
// when the full one is. The fragments hold what the bound must not overcount: white
// space the trim removes, hidden children, a comment opened in one child and closed
// in a later one (whatever lies between counts nothing), a comment opening at the end
// of a child, and text whose code points are several bytes or two UTF-16 units.
TEST(LayoutInlineBlockFallback, ABoundedSerializationMeasuresAsTheFullOne)
{
    std::string paragraphs;
    for (int i = 0; i < 40; ++i)
        paragraphs += "<p>paragraph " + std::to_string(i) + "</p>";
    std::string trailing = paragraphs;
    for (int i = 0; i < 6; ++i)
        trailing += "<span> </span>" + std::string(64, ' ');
    const std::vector<std::pair<const char*, std::string>> fragments = {
        { "paragraphs", paragraphs },
        { "leading and trailing blanks", std::string(80, ' ') + "<b>x</b>" + std::string(300, ' ') + "<b>y</b>"
                + std::string(300, ' ') },
        { "blank children at the end", trailing },
        { "hidden children", "<div style=\"display:none\">" + paragraphs + "</div><p>shown</p>"
                + "<div style=\"display:none\">" + paragraphs + "</div>" },
        { "a comment across children", "<p>before</p><b title=\"<!--\">x</b>" + paragraphs
                + "<b title=\"-->\">y</b><p>after</p>" },
        { "a comment never closed", "<p>before</p><b title=\"<!--\">x</b>" + paragraphs },
        { "a comment opening at a child's end", "" },
        { "wide code points", "<p>\xC3\xA9\xC3\xA9\xE2\x82\xAC</p><p>\xF0\x9F\x98\x80\xF0\x9F\x98\x80</p>" + paragraphs },
    };
    for (const auto& [name, inner] : fragments) {
        auto tree = ParseHtmlTreeLight("<div id=c>" + inner + "</div>");
        THtmlNode* div = const_cast<THtmlNode*>(FindElementById(tree.get(), "c"));
        ASSERT_NE(div, nullptr);
        if (inner.empty()) {
            // Built by hand: text children are written as they are, so one can end in
            // "<!-" and the next finish the comment's opening.
            auto text = [&](const char* AText) {
                THtmlNode* node = div->AppendChild(THtmlNode::Create(hnText));
                node->Text = AText;
            };
            text("a<!-");
            text("-");
            for (int i = 0; i < 40; ++i)
                text("text of the comment ");
            text("-->b");
        }
        const std::string full = SerializeChildrenMergingEmptyLinks(div, THtmlResolvedStyle(), nullptr);
        const std::string fullScoped = SerializeChildrenInResetScope(div, THtmlResolvedStyle(), nullptr);
        const size_t length = TextLengthWithoutComments(full);
        std::vector<size_t> limits = { 0, 1, 2, 3, 4, 5, 10, length / 3, length / 2 };
        for (size_t near = length > 6 ? length - 6 : 0; near <= length + 2; ++near)
            limits.push_back(near);
        for (size_t limit : limits) {
            const std::string bounded = SerializeChildrenMergingEmptyLinks(div, THtmlResolvedStyle(), nullptr, limit);
            const bool over = TextLengthWithoutCommentsExceeds(full, limit);
            EXPECT_EQ(TextLengthWithoutCommentsExceeds(bounded, limit), over) << name << " limit " << limit;
            if (!over) {
                EXPECT_EQ(bounded, full) << name << " limit " << limit;
            }
            const std::string scoped = SerializeChildrenInResetScope(div, THtmlResolvedStyle(), nullptr, limit);
            EXPECT_EQ(TextLengthWithoutCommentsExceeds(scoped, limit), TextLengthWithoutCommentsExceeds(fullScoped, limit))
                << name << " limit " << limit;
            if (!over) {
                EXPECT_EQ(scoped, fullScoped) << name << " limit " << limit;
            }
        }
    }
}

// The bound stops the writing: a long run of children is written only a little past
// the limit.
TEST(LayoutInlineBlockFallback, ABoundedSerializationStopsPastTheLimit)
{
    std::string inner;
    for (int i = 0; i < 2000; ++i)
        inner += "<div><p>paragraph</p></div>";
    auto tree = ParseHtmlTreeLight("<div id=c>" + inner + "</div>");
    const THtmlNode* div = FindElementById(tree.get(), "c");
    ASSERT_NE(div, nullptr);
    const std::string full = SerializeChildrenMergingEmptyLinks(div, THtmlResolvedStyle(), nullptr);
    const std::string bounded = SerializeChildrenMergingEmptyLinks(div, THtmlResolvedStyle(), nullptr, 1000);
    EXPECT_GT(full.size(), 40000u);
    EXPECT_TRUE(TextLengthWithoutCommentsExceeds(bounded, 1000));
    EXPECT_LT(TextLengthWithoutComments(bounded), 1100u) << "the writing went on past the limit";
}

// Comments and declarations are left out of the serialization at every level, as the
// plain serializer leaves them: a source marker before a text is read for the text and
// written once, with it, and the texts keep their order.
TEST(LayoutInlineBlockFallback, SerializationLeavesOutCommentsAndDeclarations)
{
    const std::string marker = "<!--" + std::string(LayoutTextSourceMarker);
    for (THtmlParseMode mode : { hpmLight, hpmFullFidelity }) {
        auto tree = ParseHtmlTree("<div id=c>" + marker + "501-->alpha<!-- note --><!DOCTYPE odd><span>" + marker
                + "502-->beta<!-- inner --></span>gamma</div>",
            mode);
        const THtmlNode* div = FindElementById(tree.get(), "c");
        ASSERT_NE(div, nullptr);
        const std::string html = SerializeNodeWithInlineBlockFallback(div, THtmlResolvedStyle(), nullptr, 600);
        for (const char* left : { "note", "inner", "DOCTYPE", "odd" })
            EXPECT_EQ(html.find(left), std::string::npos) << left << " in " << html;
        EXPECT_EQ(CountOccurrences(html, marker + "501-->alpha"), 1) << html;
        EXPECT_EQ(CountOccurrences(html, marker + "502-->beta"), 1) << html;
        EXPECT_EQ(CountOccurrences(html, marker), 3) << html;
        const size_t alpha = html.find("alpha"), beta = html.find("beta"), gamma = html.find("gamma");
        ASSERT_NE(gamma, std::string::npos) << html;
        EXPECT_LT(alpha, beta);
        EXPECT_LT(beta, gamma);
        for (int i = 0; i < div->Children.Count(); ++i) {
            if (div->Children[i]->Kind == hnComment || div->Children[i]->Kind == hnDoctype) {
                EXPECT_EQ(SerializeNodeWithInlineBlockFallback(div->Children[i], THtmlResolvedStyle(), nullptr, 600), "");
            }
        }
    }
}
