// The cascade's shortcuts (candidate lists, rules decided once per element key,
// declaration blocks parsed once per sheet, shared rule sets, the resolved-style cache,
// the sibling memo) against the plain cascade: every rule matched by its selector text,
// every block parsed where it is applied, no cache. Every field of every element's
// style must be equal, on the fixture corpus and on mails built to exercise the
// shortcuts.

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/MailPrep/PreparationPipeline.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssBoxValues.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Style/StyleDump.h"
#include "HtmlViewer/Style/StyleResolution.h"

using namespace HtmlViewer;

namespace {

// A declaration block as its appliers read it: nothing read beforehand.
THtmlCssDeclarationBlock PlainBlock(std::string_view AText)
{
    THtmlCssDeclarationBlock block = ParseCssDeclarationBlock(AText);
    for (THtmlCssDeclaration& declaration : block.Items) {
        declaration.Fixed = {};
        declaration.LineHeight = {};
    }
    block.AllRead = false;
    return block;
}

// The cascade in its plainest form, in the order the engine documents: defaults and
// the style attribute, presentational attributes, rules by specificity and source
// order, the style attribute, then the same for "!important".
THtmlResolvedStyle PlainCascade(const THtmlNode* ANode, const THtmlResolvedStyle& AParent, const THtmlCssStylesheet& ASheet)
{
    if (!ANode->IsElement())
        return ElementDefaultStyle(ANode, AParent);
    const std::vector<THtmlCssRule>& rules = ASheet.Rules();
    std::vector<int> matched;
    for (size_t i = 0; i < rules.size(); ++i)
        if (MatchesCssSelector(rules[i].Selector, ANode))
            matched.push_back(static_cast<int>(i));
    std::stable_sort(matched.begin(), matched.end(), [&](int a, int b) {
        return rules[static_cast<size_t>(a)].Specificity < rules[static_cast<size_t>(b)].Specificity;
    });
    const std::string styleAttribute = ANode->Attributes.Value("style");
    const std::string inlineLower = AsciiLower(styleAttribute);
    const THtmlCssDeclarationBlock inlineBlock = PlainBlock(styleAttribute);
    THtmlResolvedStyle style = ElementDefaultStyle(ANode, AParent, inlineBlock);
    ReapplyPresentationalAttributes(ANode, inlineLower, style);
    const float widthBase = std::max(AParent.WidthPx, AParent.MaxWidthPx);
    for (int phase : { CssPhaseNormal, CssPhaseImportant }) {
        for (int index : matched)
            ApplyCssDeclarationBlock(style, PlainBlock(rules[static_cast<size_t>(index)].StyleText), widthBase,
                AParent.HeightPx, phase, AParent.FontSize);
        ApplyCssDeclarationBlock(style, inlineBlock, widthBase, AParent.HeightPx, phase, AParent.FontSize);
    }
    ApplyTableDisplayFallback(ANode, style);
    ClearTableRowBoxFields(ANode, style);
    if (ANode->IsTag("img") && style.Display != mdHidden) {
        style.ReplacedIsBlock = style.Display == mdBlock && !style.IsInlineBlock;
        style.Display = mdImage;
    }
    ApplyHiddenContentRule(ANode, inlineLower, style);
    if (style.MinWidthPx > 0 && style.MaxWidthPx > 0 && style.MinWidthPx > style.MaxWidthPx)
        style.MaxWidthPx = style.MinWidthPx;
    return style;
}

std::string Describe(const THtmlNode* ANode)
{
    std::string text = ANode->IsElement() ? "<" + ANode->TagName : "#text";
    for (const char* name : { "id", "class" })
        if (!ANode->Attr(name).empty())
            text += std::string(" ") + name + "=" + ANode->Attr(name);
    return text + ">";
}

// Styles AHtml twice, the second time from the caches the first filled, and compares
// both with the plain cascade. Returns the number of elements compared.
int ExpectSameAsPlainCascade(const std::string& AName, const std::string& AHtml, float AWidth)
{
    auto document = THtmlDomDocument::Parse(AHtml);
    int compared = 0;
    for (int pass = 0; pass < 2; ++pass) {
        auto sheet = BuildDocumentStylesheet(AHtml, AWidth);
        THtmlComputedStyleMap map;
        map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
        struct TItem {
            const THtmlNode* Node;
            THtmlResolvedStyle Parent;
        };
        std::vector<TItem> pending { { document->Root(), DefaultResolvedStyle() } };
        int mismatches = 0;
        while (!pending.empty()) {
            TItem item = std::move(pending.back());
            pending.pop_back();
            THtmlResolvedStyle expected = PlainCascade(item.Node, item.Parent, *sheet);
            THtmlResolvedStyle actual;
            EXPECT_TRUE(map.TryGetStyle(item.Node, item.Parent, actual));
            if (!(actual == expected) && ++mismatches <= 5) {
                std::string differences;
                for (const std::string& property : StyleDumpProperties())
                    if (ComputedCssValue(actual, property) != ComputedCssValue(expected, property))
                        differences += " " + property + ": " + ComputedCssValue(actual, property) + " instead of "
                            + ComputedCssValue(expected, property) + ";";
                ADD_FAILURE() << AName << " pass " << pass << ": " << Describe(item.Node) << " differs from the plain cascade:"
                              << (differences.empty() ? std::string(" (fields outside the dump)") : differences);
            }
            if (item.Node->IsElement())
                ++compared;
            for (int i = item.Node->Children.Count() - 1; i >= 0; --i)
                pending.push_back({ item.Node->Children[i], expected });
        }
        EXPECT_EQ(mismatches, 0) << AName;
    }
    return compared;
}

std::string ReadFile(const std::filesystem::path& APath)
{
    std::ifstream in(APath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}

TEST(StyleCascadeIdentity, FixtureCorpusAgreesWithThePlainCascade)
{
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_TEST_DATA_DIR) + "/corpus")) {
        if (entry.path().extension() != ".html")
            continue;
        const std::string html = ReadFile(entry.path());
        for (float width : { 480.0f, 800.0f })
            EXPECT_GT(ExpectSameAsPlainCascade(entry.path().filename().string(), html, width), 0);
        ++files;
    }
    EXPECT_GE(files, 5);
}

// Rules decided by the element key next to rules matched per element, shared blocks of
// selector lists, !important, custom properties, relative sizes, sibling and
// structural selectors, @media, and look-alike elements that the caches must tell
// apart.
TEST(StyleCascadeIdentity, ShortcutsAgreeWithThePlainCascade)
{
    std::string css = R"(
        * { line-height: 1.4 }
        p, li, td.cell { color: #101010; margin: 4px 0 }
        .note { color: #202020 !important; font-size: 90% }
        #main .note { color: #303030 }
        :is(h2, h3).title { font-weight: bold; padding: calc(2px + 3px) 1em }
        :where(.a, .b) span { background-color: #404040 }
        *:not(.plain) { border-color: #505050 }
        div:not(.x):not(#main) > p { text-align: center }
        h2 ~ p { text-indent: 5px }
        li + li { color: #606060 }
        li:first-child, li:nth-child(odd) { font-style: italic }
        td:empty { display: none }
        .vars { --gap: 6px; --ink: #707070; padding-left: var(--gap); color: var(--ink) }
        .vars p { margin-left: var(--gap, 1px) }
        a[href^="mailto"] { color: #808080 }
        @media (max-width: 600px) { .note { font-size: 80%; color: #909090 } p { margin: 0 } }
        table, td { border-collapse: collapse }
    )";
    std::string body = "<div id=main class=a><h2 class=title>T</h2><p class=note style='font-size:120%'>n</p><p>m</p>"
                       "<span>s</span><ul><li>1</li><li class=plain>2</li><li>3</li></ul></div>"
                       "<div class='b vars'><p class=note>v</p><p style='color:red !important' class=note>w</p>"
                       "<span><span>deep</span></span><h3 class=title>h</h3><a href='mailto:x@y'>mail</a></div>"
                       "<table><tr><td class=cell>c</td><td></td><td class=cell style='padding:calc(1px + 1px) 0'>d</td></tr></table>";
    for (int i = 0; i < 40; ++i)
        body += "<p class='" + std::string(i % 3 == 0 ? "note" : "plain") + "' id=p" + std::to_string(i % 5) + ">"
            + std::to_string(i) + "</p>";
    const std::string html = "<html><head><style>" + css + "</style></head><body>" + body + "</body></html>";
    for (float width : { 480.0f, 800.0f })
        EXPECT_GT(ExpectSameAsPlainCascade("synthetic", html, width), 60);
}

// Declarations whose effect is read when the block is parsed (fixed margins, paddings
// and colours, unitless line heights) give what their appliers give, from unlike
// starting styles; values that depend on the style (percentages, currentcolor, bad
// text) are left to the appliers.
TEST(StyleCascadeIdentity, ValuesReadAheadAgreeWithTheirAppliers)
{
    struct TCase {
        const char* Block;
        bool ReadAhead;
    };
    const TCase cases[] = {
        { "margin: 3px 0", true },
        { "margin: 1px 2px 3px auto", true },
        { "margin: 0 auto", true },
        { "margin: calc(10px + 2em) 0", true },
        { "margin-top: 2em", true },
        { "margin-left: auto", true },
        { "margin-inline: 4px 5px", true },
        // Lengths the applier cannot read keep the style's own; the auto flags and the
        // marks of default margins are still cleared, which is the fixed part.
        { "margin: 5%", true },
        { "margin: bogus", true },
        { "margin-top: 10%", true },
        { "padding: 1px 2px 3px 4px", true },
        { "padding: 10% 2px", true },
        { "padding-left: 7pt", true },
        { "padding-block: 1px 2px", true },
        { "color: #123456", true },
        { "color: rgb(1, 2, 3)", true },
        { "color: red !important", true },
        { "color: currentcolor", false },
        { "color: nonsense", false },
        { "background-color: #abcdef", true },
        { "background-color: currentcolor", false },
        { "line-height: 1.5", true },
        { "line-height: normal", true },
        { "line-height: 12", false },
        { "line-height: 150%", false },
        { "line-height: 20px", false },
        { "color: #111; margin: 2px; line-height: 1.2", true },
        { "color: #111; font-size: 20px; line-height: 1.2", false },
    };
    THtmlResolvedStyle small = DefaultResolvedStyle();
    THtmlResolvedStyle large = DefaultResolvedStyle();
    large.FontSize = 31;
    large.FontColor = 0xff0000ff;
    large.BackgroundColor = 0xff00ff00;
    large.MarginTop = large.MarginLeft = 9;
    large.MarginLeftAuto = true;
    large.PaddingTop = 4;
    large.PaddingLeftPercent = 3;
    large.LineHeight = 40;
    large.LineHeightIsUnitless = true;
    large.LineHeightMultiplier = 1.25f;
    large.WidthPx = 640;
    THtmlResolvedStyle unsized = DefaultResolvedStyle();
    unsized.FontSize = 0;
    for (const TCase& item : cases) {
        const THtmlCssDeclarationBlock block = ParseCssDeclarationBlock(item.Block, true);
        bool readAhead = std::all_of(block.Items.begin(), block.Items.end(),
            [](const THtmlCssDeclaration& AItem) { return AItem.Fixed.Mask != 0 || AItem.LineHeight.Kind != 0; });
        EXPECT_EQ(readAhead, item.ReadAhead) << item.Block;
        EXPECT_EQ(block.AllRead, item.ReadAhead) << item.Block;
        for (const THtmlResolvedStyle* start : { &small, &large, &unsized })
            for (int phase : { CssPhaseNormal, CssPhaseImportant, CssPhaseAll })
                for (float widthBase : { 0.0f, 300.0f }) {
                    THtmlResolvedStyle quick = *start;
                    THtmlResolvedStyle plain = *start;
                    ApplyCssDeclarationBlock(quick, block, widthBase, 100, phase, 14);
                    ApplyCssDeclarationBlock(plain, PlainBlock(item.Block), widthBase, 100, phase, 14);
                    EXPECT_TRUE(quick == plain) << item.Block << " phase " << phase;
                }
    }
}

// A style attribute's block is parsed once and shared by every element that carries the
// same text, in any document: under parents of other font sizes, widths and custom
// properties, and beside rules with and without "!important", each element still takes
// the style the plain cascade gives it. Styling the mail again parses no block.
TEST(StyleCascadeIdentity, SharedStyleAttributesAgreeInEveryContext)
{
    const char* styles[] = { "margin: 1em 5%; padding: 2px 3%; color: #102030", "line-height: 1.5; font-size: 120%",
        "width: 50%; max-width: 20em; text-align: right", "color: var(--ink, #445566); padding-left: var(--gap)",
        "font-size: 0; line-height: 0; display: none", "direction: rtl; unicode-bidi: bidi-override",
        "border: 1px solid red; margin: 0 auto; display: inline-block", "color: blue !important; margin-top: 2em !important" };
    std::string body;
    int section = 0;
    for (const char* parent : { "font-size: 10px; width: 300px", "font-size: 24px; width: 640px; --ink: #778899; --gap: 7px",
             "font-size: 150%; max-width: 90%", "" }) {
        body += "<div class='s" + std::to_string(section++) + "' style='" + parent + "'>";
        for (const char* style : styles)
            body += std::string("<p style='") + style + "'>p <span style='" + style + "'>s</span></p><table><tr><td style='"
                + style + "' align=center dir=ltr>c</td></tr></table>";
        body += "<font size=5 style='" + std::string(styles[1]) + "'>f</font></div>";
    }
    const std::string css = ".s1 p { color: #111111 !important; margin: 4px } .s2 td { text-align: left } .s3 * { line-height: 2 }";
    const std::string html = "<html><head><style>" + css + "</style></head><body>" + body + "</body></html>";
    for (float width : { 480.0f, 800.0f })
        EXPECT_GT(ExpectSameAsPlainCascade("shared style attributes", html, width), 100);
    auto document = THtmlDomDocument::Parse(html);
    auto sheet = BuildDocumentStylesheet(html, 800);
    const uint64_t before = SharedCssDeclarationBlockParses();
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    EXPECT_EQ(SharedCssDeclarationBlockParses(), before);
}

// A parent style is hashed for the cascade key once, not once per child: siblings pass
// equal parent styles, and the digest of a recent one is reused. Parents that differ
// (here every other section has its own style) are still hashed each.
TEST(StyleCascadeIdentity, ParentStyleIsHashedOncePerDistinctParent)
{
    std::string body;
    for (int section = 0; section < 4; ++section) {
        body += section % 2 == 0 ? "<div class=a>" : "<div class=b>";
        for (int i = 0; i < 50; ++i)
            body += "<p class=c" + std::to_string(i % 3) + ">" + std::to_string(i) + "</p>";
        body += "</div>";
    }
    const std::string html = "<html><head><style>.a { color: #111 } .b { color: #222 } .c1 { margin: 2px }"
                             " div p { padding: 1px }</style></head><body>"
        + body + "</body></html>";
    const auto document = THtmlDomDocument::Parse(html);
    auto sheet = BuildDocumentStylesheet(html, 800);
    const uint64_t before = CascadeParentDigestComputations();
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    const uint64_t digests = CascadeParentDigestComputations() - before;
    // 200 paragraphs under 4 sections, the sections, and the few elements above them.
    EXPECT_GT(digests, 0u);
    EXPECT_LE(digests, 16u);
    EXPECT_GT(ExpectSameAsPlainCascade("sections", html, 800), 200);
}

// Look-alikes that the shared paths must tell apart: siblings that differ only in an
// attribute a selector tests, in their position (:first-child, :nth-child, +), in the
// case of their id or class, in white space around them, or in their style
// attribute; text and comments under parents whose styles differ only in what
// children inherit; elements of one tag, id and class under different ancestors.
TEST(StyleCascadeIdentity, LookAlikeSiblingsAndTheirTextKeepTheirOwnStyles)
{
    struct TCase {
        const char* Name;
        const char* Css;
        const char* Body;
    };
    const TCase cases[] = {
        { "attribute", "p[data-x] { color: #112233 } p[title=b] { font-size: 20px }",
            "<div><p>a</p><p data-x>b</p><p title=b>c<!-- n --></p><p title=c>d</p><p data-x title=b>e</p></div>" },
        { "position", "li:first-child { color: #445566 } li:nth-child(3) { font-style: italic } li + li { margin-left: 3px }"
                      "li:last-child { font-weight: bold }",
            "<ul><li>1<!-- a --></li><li>2</li><li>3<!-- b --></li><li>4</li></ul><ul><li>x</li></ul>" },
        { "case and spacing", "#Main { color: #778899 } #main { line-height: 2 } .Box { font-size: 18px } .box.wide { color: #010203 }",
            "<div id=Main>a</div><div id=main>b</div><div id=' main '>c</div><div class=Box>d</div>"
            "<div class='box  wide'>e</div><div class=' box wide '>f</div><div class=box>g</div><div>h</div>" },
        { "inline style", "span { color: #202020 }",
            "<p><span>a</span><span style='color:#303030'>b</span><span style='font-size:30px'>c</span><span>d</span></p>" },
        { "ancestors", ".a .t { color: #404040 } .b > .t { color: #505050 } .t { font-size: 11px }",
            "<div class=a><p class=t>x<!-- c --></p></div><div class=b><p class=t>y</p></div><div><p class=t>z</p></div>"
            "<div class=a><div class=b><p class=t>w</p></div></div>" },
    };
    for (const TCase& item : cases) {
        const std::string html = std::string("<html><head><style>") + item.Css + "</style></head><body>" + item.Body
            + "</body></html>";
        for (float width : { 480.0f, 800.0f })
            EXPECT_GT(ExpectSameAsPlainCascade(item.Name, html, width), 4) << item.Name;
    }
}

// A rule added to a sheet after its candidates were asked for counts from then on.
TEST(StyleCascadeIdentity, RuleAddedAfterALookUpApplies)
{
    const std::string html = "<html><body><p class=note id=n>x</p></body></html>";
    const auto document = THtmlDomDocument::Parse(html);
    const THtmlNode* paragraph = nullptr;
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        if (ANode->IsTag("p"))
            paragraph = ANode;
        return paragraph == nullptr;
    });
    ASSERT_NE(paragraph, nullptr);
    THtmlCssStylesheet sheet;
    AddStyleRules("p", "margin: 1px", sheet);
    const THtmlResolvedStyle before = ResolveElementStyle(paragraph, DefaultResolvedStyle(), &sheet);
    EXPECT_EQ(sheet.GetRuleCandidates(paragraph)->Indexes.size(), 1u);
    AddStyleRules(".note", "color: #123456", sheet);
    AddStyleRules("#n", "font-size: 21px", sheet);
    const THtmlResolvedStyle after = ResolveElementStyle(paragraph, DefaultResolvedStyle(), &sheet);
    EXPECT_EQ(sheet.GetRuleCandidates(paragraph)->Indexes.size(), 3u);
    EXPECT_NE(before.FontColor, after.FontColor);
    EXPECT_EQ(after.FontColor, 0xFF123456u);
    EXPECT_FLOAT_EQ(after.FontSize, 21);
}

// The map stores its distinct styles in blocks: a chain of nested elements, each with a
// style of its own, runs over several blocks, so every child's parent style sits in an
// earlier block or just before a block boundary. Each element keeps its own style (its
// margin and the font size it inherits through the chain) and the plain cascade's.
TEST(StyleCascadeIdentity, NestedStylesAcrossStorageBlocksKeepTheirParents)
{
    const int depth = 3 * static_cast<int>(THtmlComputedStyleMap::BlockStyles) + 5;
    std::string body;
    for (int i = 0; i < depth; ++i)
        body += "<div class=d" + std::to_string(i % 4) + " style='margin-left:" + std::to_string(i + 1) + "px'>"
            + std::to_string(i);
    for (int i = 0; i < depth; ++i)
        body += "</div>";
    const std::string html = "<html><head><style>.d0 { font-size: 10px } .d1 { font-size: 12px }"
                             " .d2 { color: #123456 } .d3 { padding-top: 3px }</style></head><body>"
        + body + "</body></html>";
    const auto document = THtmlDomDocument::Parse(html);
    auto sheet = BuildDocumentStylesheet(html, 800);
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    EXPECT_GT(map.Count(), static_cast<size_t>(depth));
    int divs = 0;
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        if (!ANode->IsTag("div"))
            return true;
        const THtmlResolvedStyle* style = map.Find(ANode);
        EXPECT_NE(style, nullptr);
        if (style == nullptr)
            return true;
        // Divs come in document order: the nth has margin n + 1 and the font size of its
        // nearest .d0 or .d1 ancestor-or-self (.d2 and .d3 inherit the .d1 above them);
        // from the first .d2 on, every div inherits its colour.
        EXPECT_FLOAT_EQ(style->MarginLeft, static_cast<float>(divs + 1)) << "div " << divs;
        EXPECT_FLOAT_EQ(style->FontSize, divs % 4 == 0 ? 10.f : 12.f) << "div " << divs;
        EXPECT_EQ(style->FontColor, divs >= 2 ? 0xFF123456u : 0xFF000000u) << "div " << divs;
        ++divs;
        return true;
    });
    EXPECT_EQ(divs, depth);
    EXPECT_GT(ExpectSameAsPlainCascade("nested chain", html, 800), depth);
}

// The map finds every node's own style whatever its id: ids out of order, below the
// first, far above the others, repeated, or none at all.
TEST(StyleCascadeIdentity, EveryNodeFindsItsOwnStyleWhateverItsId)
{
    const uint64_t ids[] = { 7, 0, 3, 7, 9, 1000000, 8, 0, 7, 12 };
    auto root = THtmlNode::Create(hnDocument);
    root->NodeId = 0;
    std::vector<const THtmlNode*> divs;
    THtmlNode* parent = root.get();
    for (size_t i = 0; i < std::size(ids); ++i) {
        auto div = THtmlNode::Create(hnElement);
        div->TagName = "div";
        div->NodeId = ids[i];
        div->Attributes.Add("style", "margin-left:" + std::to_string(i + 1) + "px");
        // Every third one nests under the one before, the others are siblings.
        THtmlNode* added = (i % 3 == 2 ? parent : root.get())->AppendChild(std::move(div));
        parent = added;
        divs.push_back(added);
    }
    THtmlCssStylesheet sheet;
    AddStyleRules("div", "padding-top: 2px", sheet);
    THtmlComputedStyleMap map;
    map.Build(root.get(), DefaultResolvedStyle(), &sheet);
    for (size_t i = 0; i < divs.size(); ++i) {
        const THtmlResolvedStyle* style = map.Find(divs[i]);
        ASSERT_NE(style, nullptr) << "div " << i;
        EXPECT_FLOAT_EQ(style->MarginLeft, static_cast<float>(i + 1)) << "div " << i << " id " << ids[i];
        EXPECT_FLOAT_EQ(style->PaddingTop, 2.f) << "div " << i;
    }
    const auto other = THtmlNode::Create(hnElement);
    other->NodeId = 7;
    EXPECT_EQ(map.Find(other.get()), nullptr);
}

// A style read in place is the active map's stored style itself where the map holds the
// node (nothing resolved into the caller's storage), and otherwise the style that
// ResolveElementStyle gives, resolved into the storage: with no map active, for a node
// of another tree, and without a sheet (the defaults, which never consult the map).
TEST(StyleCascadeIdentity, StyleReadInPlaceIsTheStoredOrTheResolvedOne)
{
    const std::string html = "<html><head><style>p { margin-left: 7px; font-family: 'A Long Font Family Name' }"
                             " .x { color: #102030 }</style></head><body><p class=x>one</p><p>two</p></body></html>";
    const auto document = THtmlDomDocument::Parse(html);
    const auto other = THtmlDomDocument::Parse(html);
    auto sheet = BuildDocumentStylesheet(html, 800);
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    std::vector<const THtmlNode*> paragraphs, otherParagraphs;
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        if (ANode->IsTag("p"))
            paragraphs.push_back(ANode);
        return true;
    });
    WalkPreOrder(other->Root(), [&](THtmlNode* ANode) {
        if (ANode->IsTag("p"))
            otherParagraphs.push_back(ANode);
        return true;
    });
    ASSERT_EQ(paragraphs.size(), 2u);
    ASSERT_EQ(otherParagraphs.size(), 2u);
    const THtmlResolvedStyle parent = DefaultResolvedStyle();
    struct TActiveGuard {
        ~TActiveGuard() { SetActiveComputedStyleMap(nullptr); }
    } guard;
    for (const bool active : { false, true }) {
        SetActiveComputedStyleMap(active ? &map : nullptr);
        for (size_t i = 0; i < paragraphs.size(); ++i) {
            const THtmlNode* node = paragraphs[i];
            std::optional<THtmlResolvedStyle> storage;
            const THtmlResolvedStyle& style = ResolveElementStyleRef(node, parent, sheet.get(), storage);
            EXPECT_EQ(style, ResolveElementStyle(node, parent, sheet.get())) << "p " << i << " active " << active;
            EXPECT_FLOAT_EQ(style.MarginLeft, 7.f) << "p " << i;
            EXPECT_EQ(style.FontColor, i == 0 ? 0xFF102030u : 0xFF000000u) << "p " << i;
            if (active) {
                EXPECT_EQ(&style, map.Find(node)) << "p " << i;
                EXPECT_FALSE(storage.has_value()) << "p " << i;
            } else {
                ASSERT_TRUE(storage.has_value()) << "p " << i;
                EXPECT_EQ(&style, &*storage) << "p " << i;
            }
            std::optional<THtmlResolvedStyle> otherStorage;
            const THtmlResolvedStyle& otherStyle
                = ResolveElementStyleRef(otherParagraphs[i], parent, sheet.get(), otherStorage);
            ASSERT_TRUE(otherStorage.has_value()) << "p " << i;
            EXPECT_EQ(&otherStyle, &*otherStorage) << "p " << i;
            EXPECT_EQ(otherStyle, style) << "p " << i;
            std::optional<THtmlResolvedStyle> plainStorage;
            const THtmlResolvedStyle& plain = ResolveElementStyleRef(node, parent, nullptr, plainStorage);
            ASSERT_TRUE(plainStorage.has_value()) << "p " << i;
            EXPECT_EQ(plain, ResolveElementStyle(node, parent, nullptr)) << "p " << i;
            EXPECT_FLOAT_EQ(plain.MarginLeft, 0.f) << "p " << i;
        }
    }
}

// Text and comment nodes take their defaults on a road of their own (they have no tag
// and no attributes, so the rules that read those are left out): every such node of the
// corpus, and of parents chosen for the steps that road keeps (hidden visibility beside
// collapsed boxes, intrinsic and clamped widths, table rows, inherited text settings),
// gets exactly the style of a look-alike node that carries one attribute no default rule
// reads, which takes the full road.
TEST(StyleCascadeIdentity, BareNodesTakeTheStyleOfTheFullDefaults)
{
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELMORA_TEST_DATA_DIR) + "/corpus"))
        if (entry.path().extension() == ".html")
            documents.emplace_back(entry.path().filename().string(), ReadFile(entry.path()));
    documents.emplace_back("parents",
        "<html><head><style>.w { width: min-content; max-width: 40px; min-width: 60px }"
        " .v { visibility: hidden; max-height: 0; overflow: hidden } tr.r { color: #123456 }</style></head>"
        "<body dir=rtl style='text-align: justify; letter-spacing: 2px; --ink: #654321'>top<!-- c -->"
        "<div class=w style='width: 30px; min-width: 10px'>clamped<!-- in --></div><div class=v>hidden<p>deep</p></div>"
        "<table><tr class=r>row text<td>cell</td></tr></table><font face='Courier New' size=5>face</font>"
        "<a href='x.html'><b><i>link</i></b></a><pre>  kept  </pre><span style='visibility:hidden'>gone</span>"
        "<ul><li style='max-height:0'>item</li></ul></body></html>");
    int compared = 0;
    for (const auto& [name, html] : documents) {
        const auto document = THtmlDomDocument::Parse(html);
        auto sheet = BuildDocumentStylesheet(html, 800);
        THtmlComputedStyleMap map;
        map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
        struct TItem {
            const THtmlNode* Node;
            THtmlResolvedStyle Parent;
        };
        std::vector<TItem> pending { { document->Root(), DefaultResolvedStyle() } };
        while (!pending.empty()) {
            TItem item = std::move(pending.back());
            pending.pop_back();
            THtmlResolvedStyle style;
            ASSERT_TRUE(map.TryGetStyle(item.Node, item.Parent, style)) << name;
            if (!item.Node->IsElement() && item.Node->TagName.empty() && item.Node->Attributes.Count() == 0) {
                auto lookAlike = THtmlNode::Create(item.Node->Kind);
                lookAlike->Text = item.Node->Text;
                lookAlike->Attributes.Add("data-probe", "1");
                const THtmlResolvedStyle full = ElementDefaultStyle(lookAlike.get(), item.Parent);
                EXPECT_EQ(ElementDefaultStyle(item.Node, item.Parent), full) << name << ": " << item.Node->Text;
                EXPECT_EQ(ElementDefaultStyle(item.Node, item.Parent, ParseCssDeclarationBlock("")), full) << name;
                ++compared;
            }
            for (int i = item.Node->Children.Count() - 1; i >= 0; --i)
                pending.push_back({ item.Node->Children[i], style });
        }
    }
    EXPECT_GT(compared, 100);
}

namespace {

// A long mail as newsletters nest one: wrappers down to ASections sections of a table
// each, styled through classes, positions, siblings, ancestors, inherited sizes and
// style attributes, so that both halves of the split meet every kind of rule. A
// paragraph of the first section has the id "first", one of the last section "last".
std::string LongSectionsMail(int ASections)
{
    std::string html = "<html><head><style>"
                       ".s { font-size: 1.1em; color: #102030 } .s:nth-child(3n) { background-color: #eeeeee }"
                       " .s + .s td { padding-top: 2px } .wrap .s:last-child p { font-weight: bold }"
                       " td:first-child { text-align: right } tr:nth-child(even) td { color: #404040 }"
                       " .s p.k { margin-left: 4px } #first, #last { font-style: italic }"
                       "</style></head><body><div class=wrap><div class=inner>";
    for (int s = 0; s < ASections; ++s) {
        html += "<div class=s style='margin-top:" + std::to_string(s % 7) + "px'><table><tbody>";
        for (int r = 0; r < 4; ++r) {
            html += "<tr><td>cell " + std::to_string(r) + "</td><td><p class=" + (r % 2 ? "k" : "n");
            if (r == 1 && s == 0)
                html += " id=first";
            if (r == 1 && s == ASections - 1)
                html += " id=last";
            html += ">text <b>" + std::to_string(s) + "</b></p></td></tr>";
        }
        html += "</tbody></table></div>";
    }
    return html + "</div></div></body></html>";
}

std::atomic<int> FaultCalls { 0 };
std::atomic<int> HelperFaultCalls { 0 };
std::thread::id FaultMainThread;

// Raises at the element with id "first" (the thread that calls Build resolves it) once
// the helper has resolved an element of its own, so the raise comes while it runs.
void RaiseAtFirstWhileHelperRuns(const THtmlNode* ANode)
{
    ++FaultCalls;
    if (std::this_thread::get_id() != FaultMainThread) {
        ++HelperFaultCalls;
        return;
    }
    if (ANode->Attr("id") == "first") {
        while (HelperFaultCalls.load() == 0)
            std::this_thread::yield();
        throw std::runtime_error("raised at first");
    }
}

// Raises at the element with id "last" (the helper resolves it).
void RaiseAtLast(const THtmlNode* ANode)
{
    ++FaultCalls;
    if (std::this_thread::get_id() != FaultMainThread)
        ++HelperFaultCalls;
    if (ANode->Attr("id") == "last")
        throw std::runtime_error("raised at last");
}

struct TStyleMapFaultGuard {
    ~TStyleMapFaultGuard() { SetStyleMapElementFault(nullptr); }
};

}

// A long mail's styles are built in two parts, the later sections' by a helper with its
// own copy of the sheet's memos: every node finds the style that one walk stores for it
// and that the plain cascade gives it; a short mail is built on one thread. The same for
// the prepared mail as the layout parses it: its texts carry the ids of the source's
// positions (from the preparation's markers) beside elements numbered by the prepared
// text, so a text before a wrapper may have a higher id than the wrapper, and the split
// still finds the list of sections.
TEST(StyleCascadeIdentity, LongTreeSplitOverAHelperKeepsEveryStyle)
{
    const std::string source = LongSectionsMail(400);
    for (const std::string& html : { source, PrepareHtmlDocumentForViewport(source, 800).PreparedHtml.Str() }) {
        SCOPED_TRACE(html == source ? "source" : "prepared");
        // Parsed as the preparation and the layout parse, with node ids by source position.
        const std::unique_ptr<THtmlNode> tree = ParseHtmlTreeLight(html);
        auto sheet = BuildDocumentStylesheet(html, 800);
        THtmlComputedStyleMap split;
        split.Build(tree.get(), DefaultResolvedStyle(), sheet.get());
        auto oneThreadSheet = BuildDocumentStylesheet(html, 800);
        THtmlComputedStyleMap oneWalk;
        oneWalk.Build(tree.get(), DefaultResolvedStyle(), oneThreadSheet.get(), smsOneThread);
        EXPECT_EQ(oneWalk.HelperNodeCount(), 0u);
        size_t nodes = 0;
        int elements = 0;
        int mismatches = 0;
        WalkPreOrder(tree.get(), [&](THtmlNode* ANode) {
            ++nodes;
            const THtmlResolvedStyle* found = split.Find(ANode);
            const THtmlResolvedStyle* expected = oneWalk.Find(ANode);
            const THtmlResolvedStyle* parent = ANode->Parent != nullptr ? oneWalk.Find(ANode->Parent) : nullptr;
            bool same = found != nullptr && expected != nullptr && *found == *expected;
            if (same && ANode->IsElement()) {
                ++elements;
                same = *found == PlainCascade(ANode, parent != nullptr ? *parent : DefaultResolvedStyle(), *sheet);
            }
            if (!same && ++mismatches <= 5)
                ADD_FAILURE() << Describe(ANode) << " differs from the style of one walk or of the plain cascade";
            return true;
        });
        EXPECT_EQ(mismatches, 0);
        EXPECT_GT(elements, 9000);
        // The helper took the sections from about the middle on: about half the nodes.
        EXPECT_GT(split.HelperNodeCount(), nodes / 3);
        EXPECT_LT(split.HelperNodeCount(), 2 * nodes / 3);
    }

    const std::string shortHtml = LongSectionsMail(20);
    const std::unique_ptr<THtmlNode> shortTree = ParseHtmlTreeLight(shortHtml);
    auto shortSheet = BuildDocumentStylesheet(shortHtml, 800);
    THtmlComputedStyleMap shortMap;
    shortMap.Build(shortTree.get(), DefaultResolvedStyle(), shortSheet.get());
    EXPECT_EQ(shortMap.HelperNodeCount(), 0u);
}

// What either side raises leaves Build, the helper stopped and waited for before the
// tree, the map and the helper's copy of the sheet go (the sanitizers see any late read).
TEST(StyleCascadeIdentity, RaiseOnEitherSideOfTheSplitLeavesBuild)
{
    const std::string html = LongSectionsMail(400);
    const std::unique_ptr<THtmlNode> tree = ParseHtmlTreeLight(html);
    auto sheet = BuildDocumentStylesheet(html, 800);
    {
        THtmlComputedStyleMap split;
        split.Build(tree.get(), DefaultResolvedStyle(), sheet.get());
        // Otherwise the first case would wait for a helper that never starts.
        ASSERT_GT(split.HelperNodeCount(), 0u);
    }
    TStyleMapFaultGuard guard;
    FaultMainThread = std::this_thread::get_id();
    struct TCase {
        const char* Name;
        THtmlStyleMapElementFault Fault;
        const char* Message;
    };
    for (const TCase& c : { TCase { "this thread", RaiseAtFirstWhileHelperRuns, "raised at first" },
             TCase { "helper", RaiseAtLast, "raised at last" } }) {
        FaultCalls = 0;
        HelperFaultCalls = 0;
        SetStyleMapElementFault(c.Fault);
        {
            THtmlComputedStyleMap map;
            try {
                map.Build(tree.get(), DefaultResolvedStyle(), sheet.get());
                ADD_FAILURE() << c.Name << ": Build returned";
            } catch (const std::runtime_error& error) {
                EXPECT_EQ(std::string(error.what()), c.Message) << c.Name;
            }
            // Nothing resolves after Build has left.
            const int calls = FaultCalls.load();
            std::this_thread::yield();
            EXPECT_EQ(FaultCalls.load(), calls) << c.Name;
            EXPECT_GT(HelperFaultCalls.load(), 0) << c.Name;
        }
        SetStyleMapElementFault(nullptr);
        // Without the fault the tree builds split again.
        THtmlComputedStyleMap again;
        again.Build(tree.get(), DefaultResolvedStyle(), sheet.get());
        EXPECT_GT(again.HelperNodeCount(), 0u) << c.Name;
    }
}

// The map finds a parsed tree's nodes by their place in the source (two per "<"), and
// only those nodes: a node of another parse of the same text has the same id and must
// not take the style stored at that place, and a node added without an id is found
// through the index.
TEST(StyleCascadeIdentity, MapFindsItsOwnNodesByPlaceAndNoOthers)
{
    std::string body;
    for (int i = 0; i < 400; ++i)
        body += "<p class=c" + std::to_string(i % 4) + ">t" + std::to_string(i) + "<!-- n --><b>b</b> tail</p>";
    const std::string html = "<html><head><style>.c1 { color: #123456 } b { margin: 3px }</style></head><body>" + body
        + "</body></html>";
    const auto document = THtmlDomDocument::Parse(html);
    const auto other = THtmlDomDocument::Parse(html);
    auto sheet = BuildDocumentStylesheet(html, 800);
    THtmlNode* body2 = nullptr;
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        if (body2 == nullptr && ANode->IsTag("body"))
            body2 = ANode;
        return body2 == nullptr;
    });
    ASSERT_NE(body2, nullptr);
    auto added = THtmlNode::Create(hnElement);
    added->TagName = "b";
    THtmlNode* unnumbered = body2->AppendChild(std::move(added));
    ASSERT_EQ(unnumbered->NodeId, 0u);
    THtmlComputedStyleMap map;
    map.Build(document->Root(), DefaultResolvedStyle(), sheet.get());
    int found = 0;
    WalkPreOrder(document->Root(), [&](THtmlNode* ANode) {
        found += map.Find(ANode) != nullptr ? 1 : 0;
        return true;
    });
    int foreign = 0, nodes = 0;
    WalkPreOrder(other->Root(), [&](THtmlNode* ANode) {
        ++nodes;
        foreign += map.Find(ANode) != nullptr ? 1 : 0;
        return true;
    });
    EXPECT_EQ(found, nodes + 1);
    EXPECT_EQ(foreign, 0);
    ASSERT_NE(map.Find(unnumbered), nullptr);
    EXPECT_EQ(map.Find(unnumbered)->MarginTop, 3);
    EXPECT_GT(ExpectSameAsPlainCascade("numbered places", html, 800), 1000);
}
