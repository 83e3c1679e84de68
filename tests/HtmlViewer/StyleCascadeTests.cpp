// Selector matching, the rule store and its caches, user-agent defaults, the cascade
// and document style sheets with media queries.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Style/StyleResolution.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElement;

namespace {

THtmlNode* ById(THtmlNode* ARoot, const std::string& AId)
{
    return HtmlViewerTests::FindElementById(ARoot, AId);
}

// The table runs twice over the same tree, first with sibling positions worked out for each call
// and then inside an index scope. A case added to the table therefore covers both paths, which
// must agree.
TEST(SelectorMatching, TableOfSelectorsOnAParsedTree)
{
    // The markup carries the edge cases the table needs: class names in mixed case, a comment node
    // between the two paragraphs, an empty href, a span holding just a space and a comment, and a
    // class attribute whose two words are separated by a tab. The comment must not break the
    // sibling relation, so "h1 ~ p" still reaches p2.
    auto document = THtmlDomDocument::Parse(
        "<div id=outer class='Box'><h1 id=h>T</h1><p id=p1 class='Note x'>a</p><!--c--><p id=p2>b</p>"
        "<ul><li id=l1>1</li><li id=l2>2</li><li id=l3>3</li></ul>"
        "<a id=a1 href=''>e</a><a id=a2 href='mailto:x@y'>m</a><span id=empty> <!--x--></span>"
        "<span id=tab class=\"a\tb\">t</span></div>");
    THtmlNode* root = document->Root();
    struct TCase {
        const char* Selector;
        const char* Id;
        bool Matches;
    };
    // These are the answers this matcher is held to, and CSS would not give all of them. Class
    // words are split at spaces, so ".a" misses "a<tab>b". An empty href fails [href] yet passes
    // [href^='']. The formula 2n+1 is expected to fail on the first item although the keyword odd
    // matches the third. Names compare without regard to case, as p.NOTE and #OUTER show.
    const TCase cases[] = {
        { "div p", "p1", true },
        { "div > p", "p1", true },
        { "body > p", "p1", false },
        { "h1 + p", "p1", true },
        { "h1 + p", "p2", false },
        { "h1 ~ p", "p2", true },
        { "p.NOTE", "p1", true },
        { "#OUTER p", "p1", true },
        { ".a", "tab", false },
        { "a[href]", "a1", false },
        { "a[href^='']", "a1", true },
        { "a[href*='']", "a2", false },
        { "a[href^=mailto]", "a2", true },
        { "a[href$=\"@y\"]", "a2", true },
        { "*.x", "p1", true },
        { "*", "l2", true },
        { "li:nth-child(odd)", "l3", true },
        { "li:nth-child(odd)", "l2", false },
        { "li:nth-child(2)", "l2", true },
        { "li:nth-child(2n+1)", "l1", false },
        { "li:nth-last-child(1)", "l3", true },
        { "li:first-child", "l1", true },
        { "li:last-child", "l3", true },
        { "p:first-of-type", "p1", true },
        { "p:last-of-type", "p2", true },
        { "p:not(.x)", "p2", true },
        { "p:not(.x)", "p1", false },
        { "p:not(.x .y)", "p2", false },
        { "p:is(.a, .x)", "p1", true },
        { "p:is(.a,.x)", "p1", true },
        { "a:hover", "a2", false },
        { "a:link", "a2", true },
        { "span:empty", "empty", true },
        { "div > ul > li + li", "l2", true },
        { "p::before", "p1", false },
    };
    for (const auto& c : cases) {
        THtmlNode* node = ById(root, c.Id);
        // Stops the test on a misspelt id. The second loop repeats the lookup without this check,
        // because each id has been found by then.
        ASSERT_NE(node, nullptr) << c.Id;
        EXPECT_EQ(MatchesCssSelector(c.Selector, node), c.Matches) << c.Selector << " on #" << c.Id;
    }
    // The same answers from sibling positions indexed once per parent, as a style pass
    // uses them.
    TSiblingPositionScope scope;
    for (const auto& c : cases)
        EXPECT_EQ(MatchesCssSelector(c.Selector, ById(root, c.Id)), c.Matches) << c.Selector << " on #" << c.Id << " (indexed)";
}

// Nested content laid out as a document of its own holds the subtree below a node and a
// bare body and html around it: what a selector needs of the ancestors from that node up
// is not there.
TEST(SelectorMatching, BelowANodeTheAncestorsAboveItAreGone)
{
    // Two tables are nested, and the cell with id=cell is the boundary. The classes "page" and "c"
    // sit on the boundary or above it, while "k" sits inside, so a selector's class tells which
    // side it depends on.
    auto document = THtmlDomDocument::Parse(
        "<body class=page><table><tr><td id=cell class=c><table id=inner><tr><td id=in class=k>"
        "<div id=d><p id=p>x</p></div></td><td><span id=s1>a</span><span id=s2>b</span></td></tr></table>"
        "</td></tr></table></body>");
    THtmlNode* root = document->Root();
    THtmlNode* cell = ById(root, "cell");
    ASSERT_NE(cell, nullptr);
    struct TCase {
        const char* Selector;
        const char* Id;
        bool Here; // in the whole tree
        bool Below; // below the cell
    };
    // The boundary node itself is out of reach from below: ".c div" fails there because c is the
    // cell's own class. "body div" still holds through the bare body, but "body.page div" fails
    // since that body has no class. "body > table" turns from false to true: in the whole tree the
    // inner table's parent is the cell, while seen from below it is a direct child of the bare
    // body.
    const TCase cases[] = {
        { ".c div", "d", true, false },
        { "td.c > table td", "in", true, false },
        { ".k div", "d", true, true },
        { "table div", "d", true, true },
        { "body div", "d", true, true },
        { "body.page div", "d", true, false },
        { "body table td div > p", "p", true, true },
        { ":root div", "d", true, true },
        { "body > table", "inner", false, true },
        { "#inner .k", "in", true, true },
        { "span + span", "s2", true, true },
        { "div", "d", true, true },
    };
    for (const TCase& c : cases) {
        THtmlNode* node = ById(root, c.Id);
        ASSERT_NE(node, nullptr) << c.Id;
        // Both matchers get the same token list, so a differing answer can come from nothing but
        // the boundary.
        const std::vector<std::string> tokens = TokenizeComplexSelector(c.Selector);
        EXPECT_EQ(MatchesTokenizedSelector(tokens, node), c.Here) << c.Selector;
        EXPECT_EQ(MatchesTokenizedSelectorBelow(tokens, node, cell), c.Below) << c.Selector << " below the cell";
    }
}

// Specificity is one integer: an id adds 10000, a class, attribute or simple pseudo-class 100, a
// tag 1. So "#a.b c" is 10000 + 100 + 1 = 10101 and "a[href] > b" is 1 + 100 + 1 = 102. :is()
// counts as its strongest argument, 10000 for (#a,.b) and not 10100, while :where() adds nothing
// and leaves the 1 of p. A pseudo-element adds 200 here.
TEST(SelectorMatching, Specificity)
{
    const std::pair<const char*, int> cases[] = { { "#a.b c", 10101 }, { "p:not(.x)", 101 }, { "p:where(.x)", 1 },
        { "p::before", 201 }, { ":is(#a,.b)", 10000 }, { ":is(#a, .b)", 10000 }, { "*", 0 },
        { "a[href] > b", 102 } };
    for (const auto& [selector, expected] : cases)
        EXPECT_EQ(SelectorSpecificity(selector), expected) << selector;
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += ".c";
    EXPECT_EQ(SelectorSpecificity(many), 10000); // a hundred classes carry into the ids
    // A combinator left dangling at the end is skipped, so the compound before it is returned and
    // not an empty string.
    EXPECT_EQ(LastCompoundOfSelector("div > p.x ~"), "p.x");
    // Splitting trims each entry, drops the empty one between the two commas and leaves the comma
    // inside the parentheses alone.
    EXPECT_EQ(SplitSelectorList(" h1 , h2,, :is(a,b) "), (std::vector<std::string> { "h1", "h2", ":is(a,b)" }));
}

// Builds a rule with the fields the store files it by. The key comes from the last compound, since
// that is the part the element itself has to satisfy: "div p.x" is keyed as tag p with class x,
// and "ul > li" as tag li. The specificity still covers the whole selector.
THtmlCssRule Rule(const std::string& ASelector, const std::string& AStyle)
{
    THtmlCssRule rule;
    rule.Selector = ASelector;
    rule.StyleText = AStyle;
    rule.Specificity = SelectorSpecificity(ASelector);
    THtmlCssSelectorKind kind = mskComplex;
    // When the compound has no single key, as with ".a.b", the kind keeps its default and the
    // names are cleared, because the parser may have written some of them before it gave up. A
    // leftover name would describe a key the rule does not have.
    if (ParseSelectorKey(LastCompoundOfSelector(ASelector), kind, rule.TagName, rule.ClassName, rule.IdName))
        rule.SelectorKind = kind;
    else
        rule.TagName.clear(), rule.ClassName.clear(), rule.IdName.clear();
    return rule;
}

TEST(RuleStore, KeysAndCandidateOrder)
{
    struct TKeyCase {
        const char* Key;
        bool Ok;
        THtmlCssSelectorKind Kind;
    };
    // A key is a tag, a class, an id, a tag with one class or one id, or the star. Two classes, an
    // id with a class, a pseudo-class, an attribute test and a class dot with no name after it are
    // refused.
    const TKeyCase keys[] = { { "p.Note", true, mskTagClass }, { "*", true, mskUniversal }, { ".a.b", false, mskComplex },
        { "p#x.y", false, mskComplex }, { "a:hover", false, mskComplex }, { "input[type=text]", false, mskComplex },
        { "div", true, mskTag }, { "#Id", true, mskId }, { "p#x", true, mskTagId }, { "p.", false, mskTagClass } };
    for (const auto& c : keys) {
        THtmlCssSelectorKind kind = mskUniversal;
        std::string tag, cls, id;
        EXPECT_EQ(ParseSelectorKey(c.Key, kind, tag, cls, id), c.Ok) << c.Key;
        // The kind is compared just where parsing succeeded. The kinds listed in the refused rows
        // are never read, such as mskTagClass beside "p.".
        if (c.Ok) {
            EXPECT_EQ(kind, c.Kind) << c.Key;
        }
    }
    THtmlCssStylesheet sheet;
    // The numbers are the rule indexes the lists below consist of, given by the order of the
    // AddRule calls. Rules 0 and 1 differ in letter case alone, so both have to be found for class
    // "note", and as their specificity is equal the source order places 0 before 1.
    sheet.AddRule(Rule("p.note", "a:1")); // 0
    sheet.AddRule(Rule("P.Note", "a:2")); // 1
    sheet.AddRule(Rule("div p.x", "a:3")); // 2
    sheet.AddRule(Rule("ul > li", "a:4")); // 3: complex, universal list
    sheet.AddRule(Rule("#i", "a:5")); // 4
    sheet.AddRule(Rule("p", "a:6")); // 5
    sheet.AddRule(Rule(".a.b", "a:7")); // 6: no single key, universal list
    auto document = THtmlDomDocument::Parse("<div><p id=i class='x note'>a</p></div><ul><li>x</li></ul>");
    THtmlNode* p = FindElement(document->Root(), "p");
    THtmlNode* div = FindElement(document->Root(), "div");
    THtmlNode* li = FindElement(document->Root(), "li");
    // By specificity, then source order: p(1), p.note and P.Note (11), div p.x (12),
    // .a.b (200), #i (10000). "ul > li" is filed under its rightmost compound "li".
    EXPECT_EQ(*sheet.GetCandidateRuleIndexes(p), (std::vector<int> { 5, 0, 1, 2, 6, 4 }));
    // Candidates are a prefilter and not matches. The div has no class at all and still gets rule
    // 6, because a rule without a single key is offered to elements whatever their tag or class;
    // the full selector has to be tested afterwards.
    EXPECT_EQ(*sheet.GetCandidateRuleIndexes(div), (std::vector<int> { 6 }));
    EXPECT_EQ(*sheet.GetCandidateRuleIndexes(li), (std::vector<int> { 3, 6 }));
}

TEST(RuleStore, CandidateCacheSharesListsAndEvictsTheOldest)
{
    THtmlCssStylesheet sheet;
    // The cache is counted by a function that takes no sheet, so it reaches beyond this one
    // object. The test uses a namespace of its own within it.
    sheet.SetCacheNamespace("eviction-test");
    sheet.AddRule(Rule(".a", "x:1"));
    auto document = THtmlDomDocument::Parse("<p class='a b'>x</p><p class='b a'>y</p>");
    THtmlNode* first = FindElement(document->Root(), "p", 0);
    THtmlNode* second = FindElement(document->Root(), "p", 1);
    // Holding this list to the end keeps it alive, so the pointer comparison after the fill means
    // something: a rebuilt list cannot turn up at the same address.
    THtmlCandidateList a = sheet.GetCandidateRuleIndexes(first);
    EXPECT_EQ(sheet.GetCandidateRuleIndexes(first).get(), a.get()); // cached, shared
    THtmlCandidateList b = sheet.GetCandidateRuleIndexes(second);
    EXPECT_NE(a.get(), b.get()); // "b a" is another key
    // The key takes the class attribute as written, so "a b" and "b a" get separate entries, but
    // the rules found for them are the same.
    EXPECT_EQ(*a, *b);
    // Fill far beyond the capacity: the oldest key goes, the cache stays bounded.
    for (size_t i = 0; i < CandidateRuleCacheCapacity + 10; ++i) {
        // Each round uses a class name not seen before and so adds a new key. Together with the
        // two keys from above, that is 12 more than the cache may hold.
        auto fill = THtmlDomDocument::Parse("<p class='k" + std::to_string(i) + "'>z</p>");
        sheet.GetCandidateRuleIndexes(FindElement(fill->Root(), "p"));
    }
    EXPECT_LE(CandidateRuleCacheCount(), CandidateRuleCacheCapacity);
    // The first element's entry was the oldest and has been dropped, so asking again builds a new
    // list.
    EXPECT_NE(sheet.GetCandidateRuleIndexes(first).get(), a.get());
}

// Eight threads ask for candidates through clones of one sheet while they also push unrelated keys
// through the cache. A list that was mixed up or torn would show as a wrong size.
TEST(RuleStore, CandidateCacheUnderConcurrentUse)
{
    THtmlCssStylesheet master;
    master.SetCacheNamespace("concurrency-test");
    for (int i = 0; i < 50; ++i)
        master.AddRule(Rule(".c" + std::to_string(i), "color:red"));
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    // The thread number is captured by value because the loop goes on changing t. The rest is
    // captured by reference, which holds because the threads are joined before those locals go
    // away.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread has its own clone, document and nodes, so what the threads share is the
            // candidate cache and the master they copy from.
            auto sheet = master.CloneRulesOnly();
            auto document = THtmlDomDocument::Parse("<p class='c1 c2'>a</p><p class='c3'>b</p>");
            THtmlNode* p = FindElement(document->Root(), "p", t % 2);
            for (int i = 0; i < 3000; ++i) {
                // Even threads look at class "c1 c2", for which two rules exist, and odd ones at
                // "c3", for which there is one.
                size_t expected = (t % 2) == 0 ? 2 : 1;
                if (sheet->GetCandidateRuleIndexes(p)->size() != expected)
                    ++wrong;
                // Sixty class numbers for each of eight threads make 480 different keys. There are
                // rules for c0 to c49, so the numbers 50 to 59 also exercise elements with an
                // empty result.
                auto other = THtmlDomDocument::Parse("<i class='c" + std::to_string(i % 60) + " u" + std::to_string(t) + "'></i>");
                sheet->GetCandidateRuleIndexes(FindElement(other->Root(), "i"));
            }
        });
    // Joining comes before the counter is read. The threads report through this atomic, so one
    // final assertion covers them all.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Where the candidate test clones one sheet, this one goes through the document sheet cache and a
// full cascade in each thread.
TEST(DocumentStylesheet, CacheAndCascadeUnderConcurrentUse)
{
    std::vector<std::thread> threads;
    std::atomic<int> wrong { 0 };
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Five style texts and the widths 400, 500 and 600 make 15 combinations. Threads t
                // and t + 3 use the same width, so pairs of threads ask for the same sheet at
                // about the same time.
                std::string html = "<style>.k" + std::to_string(i % 5) + " p{color:#0000ff} p{margin:2px}</style><div class=k"
                    + std::to_string(i % 5) + "><p id=x>a</p></div>";
                auto sheet = BuildDocumentStylesheet(html, static_cast<float>(400 + 100 * (t % 3)));
                auto document = THtmlDomDocument::Parse(html);
                THtmlComputedStyleMap map;
                map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
                THtmlResolvedStyle style;
                map.TryGetStyle(ById(document->Root(), "x"), style, style);
                // Colours are held as alpha, red, green, blue, so #0000ff reads 0xFF0000FF. The
                // margin of 2 must come from the sheet, as a paragraph has a default margin of 16
                // without it.
                if (style.FontColor != 0xFF0000FFu || style.MarginTop != 2)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(RuleStore, ResolvedStyleCacheKeepsTheFirstAndEvictsTheOldest)
{
    THtmlCssStylesheet sheet;
    THtmlResolvedStyle a;
    a.FontSize = 1;
    THtmlResolvedStyle b;
    b.FontSize = 2;
    sheet.StoreResolvedStyle({ 1, 1 }, a);
    // A second store under an existing key is ignored, so the font size read back below is 1 and
    // not 2.
    sheet.StoreResolvedStyle({ 1, 1 }, b);
    THtmlResolvedStyle out;
    ASSERT_TRUE(sheet.TryGetResolvedStyle({ 1, 1 }, out));
    EXPECT_EQ(out.FontSize, 1);
    // The loop adds exactly as many new keys as the cache holds. With {1,1} already inside that is
    // one too many, so one entry has to go: {1,1}, the oldest, while {2,0}, the next oldest,
    // stays.
    for (uint64_t i = 2; i <= ResolvedStyleCacheCapacity + 1; ++i)
        sheet.StoreResolvedStyle({ i, 0 }, a);
    EXPECT_EQ(sheet.ResolvedStyleCount(), ResolvedStyleCacheCapacity);
    EXPECT_FALSE(sheet.TryGetResolvedStyle({ 1, 1 }, out));
    EXPECT_TRUE(sheet.TryGetResolvedStyle({ 2, 0 }, out));
    // A clone takes the rules and starts without resolved styles.
    EXPECT_EQ(sheet.CloneRulesOnly()->ResolvedStyleCount(), 0u);
}

// Keeps the document, its sheet and the finished style map together. The map is asked by node, so
// the document it was built on has to live as long as the map is used.
struct TResolved {
    std::unique_ptr<THtmlDomDocument> Document;
    std::unique_ptr<THtmlCssStylesheet> Sheet;
    THtmlComputedStyleMap Map;

    // An element without a style is recorded as a failure, but the test goes on with the style
    // object as it stands, so the comparisons after it may fail as well.
    THtmlResolvedStyle Of(const std::string& AId)
    {
        THtmlResolvedStyle style;
        EXPECT_TRUE(Map.TryGetStyle(ById(Document->Root(), AId), style, style)) << AId;
        return style;
    }
};

// Runs the whole path: parse the tree, build the sheet from the same HTML text, then resolve each
// element against it. The sheet comes from the raw text and not from the tree. The width decides
// which media queries hold. The result lives on the heap, so the address of its map stays the same
// when the pointer is handed on.
std::unique_ptr<TResolved> Resolve(const std::string& AHtml, float AWidth = 800)
{
    auto result = std::make_unique<TResolved>();
    result->Document = THtmlDomDocument::Parse(AHtml);
    result->Sheet = BuildDocumentStylesheet(AHtml, AWidth);
    result->Map.Build(result->Document->Root(), DefaultResolvedStyle(), result->Sheet.get());
    return result;
}

// A hostile mail with tens of thousands of siblings under structural rules: the style
// pass indexes each parent's children once (it used to walk the sibling list for every
// child and rule, quadratic in the list's length) and still gives each its position.
TEST(Cascade, LongSiblingListsKeepTheirPositions)
{
    constexpr int Items = 30000;
    // Each rule has its own colour, so the colour of an item names the rule that reached it.
    std::string html = "<style>li:first-child{color:#010101} li:nth-child(2){color:#020202} "
                       "li:last-of-type{color:#030303} li:nth-last-child(2){color:#040404} "
                       "b + li{color:#050505} li:nth-of-type(3){color:#060606}</style><ul>";
    // One <b> goes in before the 500th item, which gives the list 30001 children. That item is the
    // sole match for "b + li", and child positions after it run one ahead of item numbers.
    for (int i = 1; i <= Items; ++i)
        html += i == 500 ? "<b></b><li></li>" : "<li></li>";
    html += "</ul>";
    auto r = Resolve(html);
    THtmlNode* list = FindElement(r->Document->Root(), "ul");
    ASSERT_NE(list, nullptr);
    // Just the li children are collected, so items[n - 1] is the nth item whatever lies between
    // them.
    std::vector<THtmlNode*> items;
    for (int i = 0; i < list->Children.Count(); ++i)
        if (list->Children[i]->IsTag("li"))
            items.push_back(list->Children[i]);
    ASSERT_EQ(items.size(), static_cast<size_t>(Items));
    auto colorOf = [&](THtmlNode* ANode) {
        THtmlResolvedStyle style;
        EXPECT_TRUE(r->Map.TryGetStyle(ANode, DefaultResolvedStyle(), style));
        return style.FontColor;
    };
    EXPECT_EQ(colorOf(items[0]), 0xFF010101u);
    EXPECT_EQ(colorOf(items[1]), 0xFF020202u);
    EXPECT_EQ(colorOf(items[2]), 0xFF060606u);
    EXPECT_EQ(colorOf(items[499]), 0xFF050505u); // right after the <b>
    EXPECT_EQ(colorOf(items[Items - 2]), 0xFF040404u);
    EXPECT_EQ(colorOf(items[Items - 1]), 0xFF030303u);
    // No rule matches an item in the middle, so its colour is the one inherited from the list.
    EXPECT_EQ(colorOf(items[1000]), colorOf(list));
}

TEST(Cascade, ImportanceSpecificityAndSourceOrder)
{
    // The important rule beats the plain style attribute on p1, and an important style attribute
    // beats the rule on p2. The three .b rules tie at 100, so the last one, #111, wins for d1. For
    // the element with id=c the id's 10000 outweighs that later rule.
    auto r = Resolve("<style>p{color:red!important} .b{color:green} .b{color:#00f} #c{color:#0f0} .b{color:#111}</style>"
                     "<p id=p1 style='color:blue'>a</p><p id=p2 style='color:blue !important'>b</p>"
                     "<div id=d1 class=b>c</div><div id=c class=b>d</div>");
    EXPECT_EQ(r->Of("p1").FontColor, 0xFFFF0000u);
    EXPECT_EQ(r->Of("p2").FontColor, 0xFF0000FFu);
    EXPECT_EQ(r->Of("d1").FontColor, 0xFF111111u);
    EXPECT_EQ(r->Of("c").FontColor, 0xFF00FF00u);
}

TEST(Cascade, PostRulesForTablesImagesAndHiddenContent)
{
    // Some results are corrected after the cascade has finished. Cells and tables keep their table
    // display whatever the style asks for, and a row drops its margin and width.
    auto r = Resolve("<style>td{display:block} tr{margin:10px;width:50%}</style><table id=t style='display:inline-block'>"
                     "<tr id=r><td id=td>x</td></tr></table>"
                     "<div id=h style='visibility:hidden;height:0'>a</div>"
                     "<div id=k style='visibility:hidden;height:0;background-color:red'>b</div>"
                     "<img id=i src=a.png style='visibility:hidden'>");
    EXPECT_EQ(r->Of("td").Display, mdTableCell);
    EXPECT_EQ(r->Of("t").Display, mdTable);
    EXPECT_EQ(r->Of("r").MarginTop, 0);
    EXPECT_EQ(r->Of("r").WidthPercent, 0);
    EXPECT_EQ(r->Of("h").Display, mdHidden);
    // This box differs from the hidden one above just in having a background colour, and that is
    // enough to keep it as a block. The image below is hidden by its visibility alone, with no
    // height set.
    EXPECT_EQ(r->Of("k").Display, mdBlock);
    EXPECT_EQ(r->Of("i").Display, mdHidden);
}

TEST(Cascade, CacheKeyCoversWhatMatchingDependsOn)
{
    // Look-alike elements (same tag, attributes and parent style) whose cascade differs
    // through sibling position, ancestors, attributes outside the key and children.
    auto r = Resolve("<style>td:first-child{padding-left:0} td{padding-left:9px} "
                     "td:first-child{padding-left:0} .x > p{color:red} a[href^=mailto]{color:green} "
                     "[lang]{font-size:20px} span:empty{background:blue} h2 + p{margin-top:3px}</style>"
                     "<table><tr><td id=c1>a</td><td id=c2>b</td><td id=c3>c</td></tr></table>"
                     "<div><p id=plain>x</p></div><div class=x><p id=inx>y</p></div>"
                     "<a id=m1 href='mailto:a@b'>m</a> <a id=m2 href='http://h'>h</a>"
                     "<span id=s1>t</span><span id=s2></span><span id=s3>u</span>"
                     "<div><i id=l0>q</i><i id=l1 lang=de>q</i></div>"
                     "<div><h2>h</h2><p id=after>p</p><p id=later>p</p></div>");
    // "td:first-child" stands both before and after "td" in the sheet. Its 101 beats 1 either way,
    // so the first cell gets 0 and the others 9. Taking over the first cell's result for the
    // second would show as 0.
    EXPECT_EQ(r->Of("c1").PaddingLeft, 0);
    EXPECT_EQ(r->Of("c2").PaddingLeft, 9);
    EXPECT_EQ(r->Of("c3").PaddingLeft, 9);
    EXPECT_EQ(r->Of("plain").FontColor, 0xFF000000u);
    EXPECT_EQ(r->Of("inx").FontColor, 0xFFFF0000u);
    EXPECT_EQ(r->Of("m1").FontColor, 0xFF008000u);
    // The second link fails the mailto test and keeps the default link colour.
    EXPECT_EQ(r->Of("m2").FontColor, 0xFF4169E1u);
    EXPECT_EQ(r->Of("s1").BackgroundColor, 0u);
    EXPECT_EQ(r->Of("s2").BackgroundColor, 0xFF0000FFu);
    // This span looks like the empty one before it except for its text, so the blue background
    // must not carry over.
    EXPECT_EQ(r->Of("s3").BackgroundColor, 0u);
    EXPECT_EQ(r->Of("l0").FontSize, 16);
    EXPECT_EQ(r->Of("l1").FontSize, 20);
    EXPECT_EQ(r->Of("after").MarginTop, 3);
    // A paragraph after a paragraph is not matched by "h2 + p" and falls back to the default
    // margin of 16.
    EXPECT_EQ(r->Of("later").MarginTop, 16);
}

TEST(Cascade, CacheKeyCoversUserAgentFactsOfLinksAndControls)
{
    // The pairs share tag and parent style, and no rule in the sheet sets them apart. The
    // difference comes from the defaults, which look at the children of a link, the cols of a text
    // area and the options of a select.
    auto r = Resolve("<style>p{margin:1px}</style><a id=block href=x><div>d</div></a><a id=inline href=x>t</a>"
                     "<textarea id=t1 cols=0></textarea><textarea id=t2 cols=40></textarea>"
                     "<select id=s1><option>a</option></select><select id=s2><option>a long option text</option></select>");
    // A link that holds a block element becomes a block itself and loses its underline; one that
    // holds plain text stays underlined.
    EXPECT_EQ(r->Of("block").Display, mdBlock);
    EXPECT_FALSE(r->Of("block").Underline);
    EXPECT_TRUE(r->Of("inline").Underline);
    // A cols value of 0 still gives a usable width of 162, against 308 for 40 columns.
    EXPECT_EQ(r->Of("t1").WidthPx, 162);
    EXPECT_EQ(r->Of("t2").WidthPx, 308);
    // The width follows the option text. The check pins which select is wider, not by how much.
    EXPECT_LT(r->Of("s1").WidthPx, r->Of("s2").WidthPx);
}

TEST(Cascade, CacheHitTakesTheLinkOfTheCurrentParent)
{
    // The two <b> elements are alike in tag, attributes and matching rule, so one resolved style
    // can serve both. The link address has to be taken from the parent at hand, or the second
    // would point to "one".
    auto r = Resolve("<style>b{color:red}</style><a href=one><b id=b1>x</b></a><a href=two><b id=b2>y</b></a>");
    EXPECT_EQ(r->Of("b1").LinkHref, "one");
    EXPECT_EQ(r->Of("b2").LinkHref, "two");
    // Siblings: the second anchor's cached style was made for the first, whose stored
    // style is the one the walk compares with; the link tells them apart.
    auto siblings = Resolve("<style>a{color:red}</style><p><a id=a1 href=one>x</a><a id=a2 href=two>y</a>"
                            "<a id=a3 href=one>z</a><b id=b3>w</b></p>");
    EXPECT_EQ(siblings->Of("a1").LinkHref, "one");
    EXPECT_EQ(siblings->Of("a2").LinkHref, "two");
    EXPECT_EQ(siblings->Of("a3").LinkHref, "one");
    // An element after the anchors, not inside one, must not pick up their link.
    EXPECT_EQ(siblings->Of("b3").LinkHref, "");
    EXPECT_EQ(siblings->Of("a2").FontColor, siblings->Of("a1").FontColor);
}

TEST(Cascade, ActiveMapAndNoStylesheet)
{
    auto r = Resolve("<p id=p style='color:red'>a</p>");
    THtmlNode* p = ById(r->Document->Root(), "p");
    THtmlResolvedStyle odd;
    // 99 stands out from the ordinary size of 16, so the result shows whether the parent passed in
    // was used.
    odd.FontSize = 99;
    EXPECT_EQ(ResolveElementStyle(p, odd, nullptr).FontSize, 99); // no sheet: defaults on the given parent
    EXPECT_EQ(ResolveElementStyle(p, odd, nullptr).FontColor, 0xFFFF0000u);
    // With an active map the stored style wins over the parent passed in, which gives 16 in place
    // of 99.
    SetActiveComputedStyleMap(&r->Map);
    EXPECT_EQ(ResolveElementStyle(p, odd, r->Sheet.get()).FontSize, 16);
    // The active map is a pointer kept outside this test. It has to be cleared before r is
    // destroyed, or later lookups would follow it to a map that no longer exists.
    SetActiveComputedStyleMap(nullptr);
    EXPECT_EQ(ResolveElementStyle(p, odd, r->Sheet.get()).FontSize, 99);
}

TEST(DefaultStyle, TagDefaultsAndPresentationalAttributes)
{
    // One page gathers many tag and attribute defaults, each on an element with its own id, so a
    // case can be added without disturbing the others. Nesting matters for the lists, the span
    // inside the centred div and the table inside <font>.
    auto r = Resolve("<body marginwidth=0 topmargin=5><div align=center><span id=sp>t</span></div>"
                     "<ul><li>a<ul id=u2><li>b<ul id=u3><li id=deep>c</li></ul></li></ul></li></ul>"
                     "<ol id=o type=i><li>x</li></ol><ul><li id=la type=A>y</li></ul>"
                     "<a id=bg href=x style='background:#eee'>b</a><a id=cls class='my-button' href=x>c</a>"
                     "<font size=5><table id=ft><tr><td>t</td></tr></table></font>"
                     "<font id=fs size=5 style='font-size:11px'>f</font>"
                     "<input id=in><img id=im width=50% src=a.png><img id=im2 width=50% style='width:10px' src=a.png>"
                     "<div id=hid class='hiddenimg' style='display:block'>h</div>"
                     "<table id=tb border=1><tr><td>x</td></tr></table></body>");
    THtmlNode* body = FindElement(r->Document->Root(), "body");
    THtmlResolvedStyle b;
    r->Map.TryGetStyle(body, b, b);
    // marginwidth sets the left and right margin and topmargin the top one. The bottom is not
    // named by either attribute and keeps the default 8.
    EXPECT_TRUE(b.MarginLeft == 0 && b.MarginRight == 0 && b.MarginTop == 5 && b.MarginBottom == 8);
    THtmlResolvedStyle sp = r->Of("sp");
    EXPECT_EQ(sp.Display, mdInline);
    // Alignment is inherited from the div, while display and margins are not.
    EXPECT_EQ(sp.TextAlign, mtaCenter);
    EXPECT_EQ(sp.MarginTop, 0);
    // The bullet follows the nesting depth: the second level gets a circle and the third a square.
    EXPECT_EQ(r->Of("u2").ListStyleType, mlstCircle);
    EXPECT_EQ(r->Of("u3").ListStyleType, mlstSquare);
    EXPECT_EQ(r->Of("o").ListStyleType, mlstLowerRoman);
    // A type on the item itself leaves the bullet of its list in place, unlike the type on <ol>
    // above.
    EXPECT_EQ(r->Of("la").ListStyleType, mlstDisc);
    // A link counts as a button when its style gives it a background, or when its class name says
    // button.
    EXPECT_EQ(r->Of("bg").Display, mdButton);
    EXPECT_EQ(r->Of("cls").Display, mdButton);
    // A table does not take the size of the <font> around it but starts again at 16.
    EXPECT_EQ(r->Of("ft").FontSize, 16);
    EXPECT_EQ(r->Of("fs").FontSize, 11);
    EXPECT_EQ(r->Of("in").WidthPx, 169);
    EXPECT_EQ(r->Of("in").HeightPx, 15);
    EXPECT_EQ(r->Of("im").WidthPercent, 50);
    EXPECT_EQ(r->Of("im2").WidthPx, 10);
    // Both units are separate fields. A pixel width from the style attribute has to clear the
    // percentage that came from the width attribute, or the element would carry two widths.
    EXPECT_EQ(r->Of("im2").WidthPercent, 0);
    // The template class hides the element's own default style whatever its style says.
    EXPECT_EQ(ElementDefaultStyle(ById(r->Document->Root(), "hid"), DefaultResolvedStyle()).Display, mdHidden);
    EXPECT_EQ(r->Of("tb").BorderWidth, 1);
    EXPECT_EQ(r->Of("tb").BorderEdges, AllBorderEdges);
    EXPECT_EQ(r->Of("tb").BorderSideColors[0], 0u);
}

// A table cell is padded 1 px on each side unless its table's cellpadding or its own
// style says otherwise (a style sheet's padding:0 included).
TEST(DefaultStyle, TableCellsArePaddedOnePixelUnlessTold)
{
    auto r = Resolve("<style>.flat td{padding:0}</style><table><tr><td id=plain>a</td><td id=own style='padding:5px'>b"
                     "</td></tr></table><table cellpadding=0><tr><td id=zero>c</td></tr></table>"
                     "<table cellpadding=4><tr><th id=four>d</th></tr></table>"
                     "<table class=flat><tr><td id=sheet>e</td></tr></table>");
    // The last case is the telling one: a padding of 0 from the sheet has to be told apart from no
    // padding given, which would leave the default 1.
    struct TCase {
        const char* Id;
        float Padding;
    } cases[] = { { "plain", 1 }, { "own", 5 }, { "zero", 0 }, { "four", 4 }, { "sheet", 0 } };
    for (const TCase& test : cases) {
        const THtmlResolvedStyle style = r->Of(test.Id);
        EXPECT_EQ(style.PaddingLeft, test.Padding) << test.Id;
        EXPECT_EQ(style.PaddingTop, test.Padding) << test.Id;
        EXPECT_EQ(style.PaddingRight, test.Padding) << test.Id;
        EXPECT_EQ(style.PaddingBottom, test.Padding) << test.Id;
    }
}

TEST(MediaQueries, FeaturesAndPreludes)
{
    // The width is 600 and the last field, the height, is 0 for unknown. With 768 assumed in its
    // place, 600 is portrait and 800 further down is landscape.
    THtmlMediaContext c { 600, 1280, 0 };
    struct TCase {
        const char* Prelude;
        bool Holds;
    };
    // The bounds are inclusive: max-width 600px holds at 600 and fails at 601. A prelude joined by
    // "or" is expected to fail although 600 meets its first half. An unknown feature is plainly
    // false, so "not" in front of it gives true.
    const TCase cases[] = {
        { "@media only screen and (max-width: 600px)", true },
        { "@media print", false },
        { "@media not print", true },
        { "@media screen, print", true },
        { "@media (min-width: 480px) and (max-width: 320px)", false },
        { "@media (min-width: 480px) or (max-width: 320px)", false },
        { "@media (400px < width <= 700px)", true },
        { "@media (width >= 601px)", false },
        { "@media (orientation: portrait)", true },
        { "@media (-webkit-min-device-pixel-ratio: 2)", false },
        { "@media (min-resolution: 96dpi)", true },
        { "@media (prefers-color-scheme: dark)", false },
        { "@media (hover: hover)", false },
        { "@media (pointer: fine)", true },
        { "@media (unknown-feature)", false },
        { "@media not (unknown-feature)", true },
    };
    for (const auto& q : cases)
        EXPECT_EQ(EvaluateMediaPrelude(q.Prelude, c), q.Holds) << q.Prelude;
    THtmlMediaContext wide { 601, 1280, 0 };
    EXPECT_FALSE(EvaluateMediaPrelude("@media only screen and (max-width: 600px)", wide));
    THtmlMediaContext land { 800, 1280, 0 };
    EXPECT_TRUE(EvaluateMediaFeature("orientation: landscape", land)); // height 768 when unknown
}

TEST(DocumentStylesheet, RulesAtRulesCommentsAndTheCache)
{
    // The text packs in what the parser has to step over: HTML comment marks, a commented rule, an
    // import, a charset whose quoted semicolon must not end the statement, and font-face and
    // keyframes blocks.
    const std::string html = "<style><!-- /* p{color:red} */ @import url(x.css); @charset 'a;b'; h1 , h2, .c {color:blue}"
                             "@font-face{font-family:x} @keyframes k{from{top:0}} @supports (display:grid){b{x:1}}"
                             "@media print{i{x:2}} --></style><p>x</p>";
    auto sheet = BuildDocumentStylesheet(html, 640);
    std::vector<std::string> selectors;
    for (const auto& rule : sheet->Rules())
        selectors.push_back(rule.Selector);
    // The selector list becomes three rules, and the rule inside @supports is kept while the one
    // for print is dropped.
    EXPECT_EQ(selectors, (std::vector<std::string> { "h1", "h2", ".c", "b" }));
    EXPECT_EQ(sheet->Rules()[0].StyleText, "color:blue");
    // The same text at the same width gives a new sheet object with equal rules and the same
    // namespace. Callers do not share one object, but their candidate lists can be found under one
    // name.
    auto again = BuildDocumentStylesheet(html, 640);
    EXPECT_NE(again.get(), sheet.get());
    EXPECT_EQ(again->Rules().size(), sheet->Rules().size());
    EXPECT_EQ(again->CacheNamespace(), sheet->CacheNamespace());
    // A style element holding nothing but a comment is left out, and the one that is kept gains a
    // marker attribute.
    EXPECT_EQ(ExtractEmbeddedStyleElements("<style>a{x:1}</style><style>/* only */</style>"),
        "<style data-htmlviewer-embedded-styles=\"1\">a{x:1}</style>");
    // Sixty different texts go through the cache, and the count must stay within its capacity.
    for (int i = 0; i < 60; ++i)
        BuildDocumentStylesheet("<style>.f" + std::to_string(i) + "{x:1}</style>", 640);
    EXPECT_LE(DocumentStylesheetCacheCount(), DocumentStylesheetCacheCapacity);
}

TEST(DocumentStylesheet, HostileStyleSheetIsLinearAndBounded)
{
    std::string hostile = "<style>";
    // Each round opens an @media block that is never closed. A round is 97 characters long, so a
    // megabyte nests more than ten thousand levels deep, which a parser calling itself for each
    // level would have to survive.
    while (hostile.size() < 1024 * 1024) {
        hostile += "@media screen{";
        hostile += ".a .b > .c ~ d:not(.e)[f^='g']{color:var(--x, var(--y, red));width:calc(1px + 2px)}";
    }
    hostile += "</style><style><style><style>";
    for (int i = 0; i < 20000; ++i)
        hostile += "<div class='a b c'><d class=e f=g>";
    auto sheet = BuildDocumentStylesheet(hostile, 800);
    auto document = THtmlDomDocument::Parse(hostile.substr(0, 200000));
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    // No time is measured here. The test holds when the work ends and at least one rule came
    // through.
    EXPECT_GT(sheet->Rules().size(), 0u);
}

}

// Resolved styles go over only between copies of one rule set at one viewport width, to
// a copy that has resolved nothing yet.
TEST(RuleStore, ResolvedStylesGoOverOnlyToAFreshCopyOfTheSameRules)
{
    const std::string html = "<style>.a{color:#f00} p{margin:3px}</style><div class=a><p id=x>t</p></div>";
    const auto document = THtmlDomDocument::Parse(html);
    // Building a map fills the sheet's store of resolved styles on the way. The map itself is
    // thrown away; the filled store is what the test needs.
    const auto resolveAll = [&](THtmlCssStylesheet& ASheet) {
        THtmlComputedStyleMap map;
        map.Build(document->Root(), DefaultResolvedStyle(), &ASheet);
    };
    auto first = BuildDocumentStylesheet(html, 800);
    resolveAll(*first);
    const size_t resolved = first->ResolvedStyleCount();
    ASSERT_GT(resolved, 0u);

    // Three refusals follow, each with one reason: another viewport width, other rules, and a copy
    // that has already resolved styles of its own.
    auto otherWidth = BuildDocumentStylesheet(html, 801);
    EXPECT_FALSE(otherWidth->AdoptResolvedStyles(*first));
    auto otherRules = BuildDocumentStylesheet("<style>.a{color:#00f}</style>", 800);
    EXPECT_FALSE(otherRules->AdoptResolvedStyles(*first));
    auto used = BuildDocumentStylesheet(html, 800);
    resolveAll(*used);
    EXPECT_FALSE(used->AdoptResolvedStyles(*first));
    // A refused takeover leaves the source as it was, so it can still be offered to another copy.
    EXPECT_EQ(first->ResolvedStyleCount(), resolved);

    auto next = BuildDocumentStylesheet(html, 800);
    ASSERT_TRUE(next->AdoptResolvedStyles(*first));
    EXPECT_EQ(next->ResolvedStyleCount(), resolved);
    // Styles are moved and not copied, so the source ends up empty.
    EXPECT_EQ(first->ResolvedStyleCount(), 0u);
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), next.get());
    THtmlResolvedStyle style;
    ASSERT_TRUE(map.TryGetStyle(ById(document->Root(), "x"), style, style));
    EXPECT_EQ(style.FontColor, 0xFFFF0000u);
    EXPECT_EQ(style.MarginTop, 3);
    // The count has not grown, so the build found each style it needed among the adopted ones.
    EXPECT_EQ(next->ResolvedStyleCount(), resolved);
}
