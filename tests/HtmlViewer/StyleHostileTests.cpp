// Hostile style sheets and style attributes: nesting that would exhaust the stack,
// selectors and declarations whose work would grow faster than the mail, and the
// selector lists, shorthands and relative sizes that such mails showed going wrong.
// Work is read from the scan counter (Core/ScanWork.h), depth on a thread with a
// small stack; nothing is timed.

#include <pthread.h>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "Core/ScanWork.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "TestHelpers.h"

using namespace HtmlViewer;

namespace {

std::string Repeat(std::string_view AText, size_t ATimes)
{
    std::string text;
    text.reserve(AText.size() * ATimes);
    for (size_t i = 0; i < ATimes; ++i)
        text += AText;
    return text;
}

// Runs AWork on a thread with a 256 KB stack: recursion per nesting level would
// overflow it long before the inputs below end.
void RunOnSmallStack(const std::function<void()>& AWork)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t thread;
    auto body = [](void* AArgument) -> void* {
        (*static_cast<const std::function<void()>*>(AArgument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&AWork)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

THtmlNode* HostileById(THtmlNode* ARoot, const std::string& AId)
{
    return HtmlViewerTests::FindElementById(ARoot, AId);
}

struct TStyled {
    std::unique_ptr<THtmlDomDocument> Document;
    std::unique_ptr<THtmlCssStylesheet> Sheet;
    THtmlComputedStyleMap Map;
    uint64_t Work = 0; // scan steps of building the sheet and the styles

    THtmlResolvedStyle Of(const std::string& AId)
    {
        THtmlResolvedStyle style;
        EXPECT_TRUE(Map.TryGetStyle(HostileById(Document->Root(), AId), style, style)) << AId;
        return style;
    }
};

std::unique_ptr<TStyled> Style(const std::string& AHtml)
{
    auto result = std::make_unique<TStyled>();
    result->Document = THtmlDomDocument::Parse(AHtml);
    result->Work = Velmora::Core::MeasureScanWork([&] {
        result->Sheet = BuildDocumentStylesheet(AHtml, 800);
        result->Map.Build(result->Document->Root(), DefaultResolvedStyle(), result->Sheet.get());
    });
    return result;
}

// The work of styling AMake(n) and AMake(2n): twice the input may cost about twice
// the work, never four times.
void ExpectLinearWork(const char* AName, const std::function<std::string(int)>& AMake, int AUnits)
{
    const uint64_t single = Style(AMake(AUnits))->Work;
    const uint64_t twice = Style(AMake(2 * AUnits))->Work;
    EXPECT_GT(single, 0u) << AName;
    EXPECT_LT(static_cast<double>(twice), 2.4 * static_cast<double>(single)) << AName << ": " << single << " -> "
                                                                           << twice;
}

}

// 120 KB of nested ":not(" or ":is(" in one selector: specificity is counted to the
// matching path's nesting limit and the rule is dropped, on a stack that recursion per
// level would overflow.
TEST(StyleHostile, DeeplyNestedSelectorsKeepTheStack)
{
    for (std::string_view open : { ":not(", ":is(a,", ":where(", "p:is(" }) {
        const size_t levels = 120 * 1024 / open.size();
        const std::string selector = Repeat(open, levels) + "b" + std::string(levels, ')');
        RunOnSmallStack([&] {
            int ids = 0, classes = 0, types = 0;
            CountCompoundSpecificity(selector, ids, classes, types);
            SelectorSpecificity(selector);
            auto sheet = BuildDocumentStylesheet("<style>" + selector + "{color:red} p{color:blue}</style>", 800);
            ASSERT_EQ(sheet->Rules().size(), 1u) << open;
            EXPECT_EQ(sheet->Rules()[0].Selector, "p") << open;
            auto document = THtmlDomDocument::Parse("<p>x</p>");
            EXPECT_FALSE(MatchesCssSelector(selector, HtmlViewerTests::FindElement(document->Root(), "p")));
        });
    }
    // Within the limit the rule stays, with the specificity of its deepest argument.
    const std::string nested = Repeat(":is(", 20) + "#a" + std::string(20, ')');
    EXPECT_EQ(SelectorSpecificity(nested), 10000);
    EXPECT_EQ(BuildDocumentStylesheet("<style>" + nested + "{color:red}</style>", 800)->Rules().size(), 1u);
}

// Specificity walks views of the selector: nested ":is(" lists cost work in
// proportion to their length (they used to copy the rest of the selector per level).
TEST(StyleHostile, SpecificityWorkIsLinear)
{
    for (std::string_view open : { ":is(a,", ":not(", ":is(.x, " }) {
        auto make = [&](size_t ALevels) { return Repeat(open, ALevels) + "b" + std::string(ALevels, ')'); };
        const std::string single = make(4000);
        const std::string twice = make(8000);
        const uint64_t work = Velmora::Core::MeasureScanWork([&] { SelectorSpecificity(single); });
        const uint64_t workTwice = Velmora::Core::MeasureScanWork([&] { SelectorSpecificity(twice); });
        EXPECT_GT(work, 0u);
        EXPECT_LT(static_cast<double>(workTwice), 2.4 * static_cast<double>(work)) << open;
        EXPECT_LT(workTwice, 256 * twice.size()) << open; // a few scans per level to the nesting limit
    }
}

// Sibling combinators whose left side matches nowhere (or everywhere) over one long
// list of siblings: each element used to walk back over all earlier siblings.
TEST(StyleHostile, SiblingCombinatorsAreLinear)
{
    const std::pair<const char*, const char*> cases[] = {
        { "h1 ~ p", "<p>x</p>" },
        { "h1 ~ p ~ p", "<p>x</p>" },
        { ".q ~ p", "<p class=r>x</p>" },
        { "p + p + p", "<p>x</p>" },
        { "p ~ p ~ p ~ p", "<p>x</p>" },
        { "div > p ~ span", "<p>x</p><span>y</span>" },
    };
    for (const auto& [selector, unit] : cases)
        ExpectLinearWork(selector, [&selector = selector, &unit = unit](int AUnits) {
            return std::string("<style>") + selector + "{color:#123456}</style><div>" + Repeat(unit, AUnits) + "</div>";
        }, 2000);
}

// The nearest-match memo gives the same answers as walking the siblings.
TEST(StyleHostile, SiblingCombinatorsStillMatch)
{
    auto r = Style("<style>h1 ~ p{color:#010101} .q ~ p ~ p{color:#020202} b + i + u{color:#030303}</style>"
                   "<div><p id=p0>a</p><h1>t</h1><p id=p1>b</p><span class=q></span><p id=p2>c</p><p id=p3>d</p>"
                   "<b></b><i></i><u id=u1></u><b></b><u id=u2></u></div><div><p id=p4>e</p></div>");
    EXPECT_NE(r->Of("p0").FontColor, 0xFF010101u);
    EXPECT_EQ(r->Of("p1").FontColor, 0xFF010101u);
    EXPECT_EQ(r->Of("p2").FontColor, 0xFF010101u); // only one p after .q
    EXPECT_EQ(r->Of("p3").FontColor, 0xFF020202u);
    EXPECT_NE(r->Of("p4").FontColor, 0xFF010101u); // another parent
    EXPECT_EQ(r->Of("u1").FontColor, 0xFF030303u);
    EXPECT_NE(r->Of("u2").FontColor, 0xFF030303u);
}

// Universal rules that match nearly everything ("*:not(.cN)"), many of them over many
// elements: decided once per distinct element key, not per rule and element.
TEST(StyleHostile, UniversalRulesAreLinear)
{
    ExpectLinearWork("*:not(.cN)", [](int AUnits) {
        std::string html = "<style>";
        for (int i = 0; i < AUnits; ++i)
            html += "*:not(.c" + std::to_string(i) + "){color:#" + std::to_string(100000 + i % 900000) + "}";
        html += "</style><div>";
        for (int i = 0; i < AUnits; ++i)
            html += "<p class=c" + std::to_string(i % 7) + ">x</p>";
        return html + "</div>";
    }, 500);
}

TEST(StyleHostile, UniversalRulesStillMatch)
{
    auto r = Style("<style>*:not(.a){background-color:#010101} *:not(.b){padding-left:3px} :not(p){font-size:20px}"
                   "</style><div><p id=x class=a>x</p><p id=y class='b a'>y</p><span id=z class=B>z</span></div>");
    EXPECT_EQ(r->Of("x").BackgroundColor, 0u);
    EXPECT_EQ(r->Of("x").PaddingLeft, 3);
    EXPECT_EQ(r->Of("y").BackgroundColor, 0u);
    EXPECT_EQ(r->Of("y").PaddingLeft, 0);
    EXPECT_EQ(r->Of("z").BackgroundColor, 0xFF010101u);
    EXPECT_EQ(r->Of("z").PaddingLeft, 0); // classes compare with A-Z folding
    EXPECT_EQ(r->Of("z").FontSize, 20);
    EXPECT_EQ(r->Of("x").FontSize, 20); // inherited from the div
}

// A chain of custom properties, each defined by the one before: every var() is one
// look-up, not a scan over all properties defined so far.
TEST(StyleHostile, CustomPropertyChainsAreLinear)
{
    auto make = [](int AUnits) {
        std::string block = "--v0: 3px;";
        for (int i = 1; i < AUnits; ++i)
            block += "--v" + std::to_string(i) + ": var(--v" + std::to_string(i - 1) + ");";
        return block + "padding-left: var(--v" + std::to_string(AUnits - 1) + ")";
    };
    auto work = [&](int AUnits, float& APadding) {
        const std::string block = make(AUnits);
        THtmlResolvedStyle style;
        const uint64_t steps = Velmora::Core::MeasureScanWork([&] { ApplyCssDeclarations(style, block, 0, 0, CssPhaseAll); });
        APadding = style.PaddingLeft;
        return steps;
    };
    float padding = 0;
    const uint64_t single = work(4000, padding);
    EXPECT_EQ(padding, 3);
    const uint64_t twice = work(8000, padding);
    EXPECT_EQ(padding, 3);
    EXPECT_GT(single, 0u);
    EXPECT_LT(static_cast<double>(twice), 2.4 * static_cast<double>(single));
}

// Selector lists split at top-level commas only: ":is()" and ":where()" keep their
// lists, white space inside them included.
TEST(StyleHostile, SelectorListsSplitAtTopLevelCommas)
{
    auto r = Style("<style>:is(h3,h4){color:#010101} :where(em, i){color:#020202} h5:is(.a, .b){color:#030303}"
                   "a[title='x,y']{color:#040404} :is(h6, .k) b, u{color:#050505}</style>"
                   "<h3 id=h3>a</h3><h4 id=h4>b</h4><em id=em>c</em><i id=i>d</i><h5 id=h5a class=a>e</h5>"
                   "<h5 id=h5b class=b>f</h5><h5 id=h5c>g</h5><a id=a title='x,y'>h</a><h6><b id=b>i</b></h6>"
                   "<u id=u>j</u>");
    ASSERT_EQ(r->Sheet->Rules().size(), 6u);
    EXPECT_EQ(r->Of("h3").FontColor, 0xFF010101u);
    EXPECT_EQ(r->Of("h4").FontColor, 0xFF010101u);
    EXPECT_EQ(r->Of("em").FontColor, 0xFF020202u);
    EXPECT_EQ(r->Of("i").FontColor, 0xFF020202u);
    EXPECT_EQ(r->Of("h5a").FontColor, 0xFF030303u);
    EXPECT_EQ(r->Of("h5b").FontColor, 0xFF030303u);
    EXPECT_NE(r->Of("h5c").FontColor, 0xFF030303u);
    EXPECT_EQ(r->Of("a").FontColor, 0xFF040404u);
    EXPECT_EQ(r->Of("b").FontColor, 0xFF050505u);
    EXPECT_EQ(r->Of("u").FontColor, 0xFF050505u);
    EXPECT_EQ(SelectorSpecificity(":is(#a, .b)"), 10000);
    EXPECT_EQ(SelectorSpecificity("h5:is(.a, .b) > :where(#x, #y)"), 101);
}

// The margin and padding shorthands split at top-level spaces: a calc() with spaces
// is one value (it used to give padding-bottom the second term and the rest 0).
TEST(StyleHostile, BoxShorthandsKeepCalcWhole)
{
    THtmlResolvedStyle s;
    ApplyCssDeclarations(s, "padding: calc(10px + 20px) 0", 0, 0, CssPhaseAll);
    EXPECT_EQ(s.PaddingTop, 30);
    EXPECT_EQ(s.PaddingBottom, 30);
    EXPECT_EQ(s.PaddingLeft, 0);
    EXPECT_EQ(s.PaddingRight, 0);
    THtmlResolvedStyle m;
    ApplyCssDeclarations(m, "margin: 4px calc( 1px + 2px ) calc(5px + 5px)", 0, 0, CssPhaseAll);
    EXPECT_EQ(m.MarginTop, 4);
    EXPECT_EQ(m.MarginRight, 3);
    EXPECT_EQ(m.MarginBottom, 10);
    EXPECT_EQ(m.MarginLeft, 3);
}

// A relative font-size in a style attribute counts once, against the parent's size,
// as in Chromium's computed style (it used to be applied again after the rules: 80 %
// gave 64 %).
TEST(StyleHostile, RelativeFontSizeInAStyleAttributeCountsOnce)
{
    auto r = Style("<style>.half{font-size:50%} .big{font-size:20px}</style><div style='font-size:20px'>"
                   "<p id=a style='font-size:80%'>x</p><p id=b class=half style='font-size:80%'>y</p>"
                   "<p id=c style='font-size:1.5em'>z</p><p id=d class=big style='font-size:smaller'>w</p>"
                   "<span id=e class=half>v</span></div>");
    EXPECT_FLOAT_EQ(r->Of("a").FontSize, 16); // 80 % of 20
    EXPECT_FLOAT_EQ(r->Of("b").FontSize, 16);
    EXPECT_FLOAT_EQ(r->Of("c").FontSize, 30);
    EXPECT_FLOAT_EQ(r->Of("d").FontSize, 17); // smaller: 0.85 x the parent's 20
    EXPECT_FLOAT_EQ(r->Of("e").FontSize, 10);
}

// A long list of like siblings stores its styles once, not once per node (a style is
// over a kilobyte); siblings that differ keep styles of their own.
TEST(StyleHostile, LikeSiblingsShareOneStoredStyle)
{
    struct TCase {
        std::string Body;
        size_t AtMost;
        size_t AtLeast;
    };
    std::string distinct;
    for (int i = 0; i < 2000; ++i)
        distinct += "<p style=\"padding-left:" + std::to_string(i) + "px\">x</p>";
    const TCase cases[] = {
        { Repeat("<p>x</p>", 2000), 20, 1 },
        { Repeat("<p class=a>x</p><p class=b>y</p>", 1000), 30, 1 },
        { distinct, 10000, 2000 },
    };
    for (const TCase& item : cases) {
        const std::string html = "<html><head><style>.a{color:#123456} .b{margin:2px}</style></head><body><div>"
            + item.Body + "</div></body></html>";
        auto document = THtmlDomDocument::Parse(html);
        auto sheet = BuildDocumentStylesheet(html, 800);
        THtmlComputedStyleMap map;
        map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
        EXPECT_LE(map.Count(), item.AtMost);
        EXPECT_GE(map.Count(), item.AtLeast);
    }
}

// The map finds every node of its tree, by node id when the ids are dense and through
// its hash map when they are not, and no node of another tree with the same ids.
TEST(StyleHostile, StyleMapFindsItsOwnNodesOnly)
{
    const std::string html = "<html><body><div><p class=a>x</p><p>y</p></div>" + Repeat("<p>z</p>", 50) + "</body></html>";
    auto document = THtmlDomDocument::Parse(html);
    auto other = THtmlDomDocument::Parse(html);
    auto sparse = THtmlDomDocument::Parse(html);
    // One node without an id: the index cannot be an array by id.
    sparse->Root()->Children[0]->NodeId = 0;
    auto sheet = BuildDocumentStylesheet(html, 800);
    for (THtmlDomDocument* tree : { document.get(), sparse.get() }) {
        THtmlComputedStyleMap map;
        map.Build(tree->Root(), DefaultResolvedStyle(), sheet.get());
        int found = 0;
        int nodes = 0;
        WalkPreOrder(tree->Root(), [&](THtmlNode* ANode) {
            THtmlResolvedStyle style;
            ++nodes;
            found += map.TryGetStyle(ANode, DefaultResolvedStyle(), style) ? 1 : 0;
            return true;
        });
        EXPECT_EQ(found, nodes);
        int foreign = 0;
        WalkPreOrder(other->Root(), [&](THtmlNode* ANode) {
            THtmlResolvedStyle style;
            foreign += map.TryGetStyle(ANode, DefaultResolvedStyle(), style) ? 1 : 0;
            return true;
        });
        EXPECT_EQ(foreign, 0);
    }
}
