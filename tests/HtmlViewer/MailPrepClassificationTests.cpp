/*
 * Checks the mail classification functions against exact strings, counts and scores, so a changed
 * weight or threshold shows up as a changed number. Most cases pass an HTML snippet to TFixture,
 * which parses it into a node tree and a style sheet, joins both in an extraction context and
 * finds elements by their id. Cases that need a shape or value without markup build nodes,
 * statistics or styles by hand. Several score checks subtract two results, so that the terms
 * common to both cancel and one rule is left. The last case runs three separate statistics walks
 * over generated markup and requires equal results.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailClassification.h"
#include "HtmlViewer/MailPrep/PrimaryContent.h"
#include "HtmlViewer/Parser/HtmlParser.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/DocumentStylesheet.h"
#include "TestHelpers.h"

using namespace HtmlViewer;
using HtmlViewerTests::FindElementById;

namespace {

// A parsed document with its style sheet and an extraction context over it.
struct TFixture {
    // Tree and style sheet are built from the same string. The context receives plain pointers
    // into both, so it must not be used after the fixture is gone.
    explicit TFixture(const std::string& AHtml)
        : Tree(ParseHtmlTreeLight(AHtml))
        , Sheet(BuildDocumentStylesheet(AHtml, 0))
    {
        Context.Stylesheet = Sheet.get();
        Context.Root = HtmlViewerTests::FindElement(Tree.get(), "body");
    }
    THtmlNode* operator[](const std::string& AId) { return FindElementById(Tree.get(), AId); }
    const THtmlResolvedStyle& Style(const std::string& AId)
    {
        // The parent is the all-zero style and not the resolved style of the real parent element,
        // so nothing set on ancestors reaches the result. A test that depends on inheritance has
        // to call Resolve with its own parent style.
        return Context.Resolve((*this)[AId], AllZeroResolvedStyle());
    }
    THtmlMailLayoutKind Kind(const std::string& AId) { return DetectLayoutKind(Context, (*this)[AId], Style(AId)); }
    THtmlMailTextStats Stats(const std::string& AId) { return CollectBlockTextStats(Context, (*this)[AId]); }

    // Members are destroyed in reverse order, so the context goes before the sheet and the tree it
    // points to. Keep it declared last.
    std::unique_ptr<THtmlNode> Tree;
    std::unique_ptr<THtmlCssStylesheet> Sheet;
    THtmlMailExtractionContext Context;
};

// Gives one unbroken word without sentence marks, so its length is exactly the text length a test
// expects. The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string Letters(int ACount) { return std::string(static_cast<size_t>(ACount), 'x'); }

}

TEST(MailClassification, HintTextsAndTokens)
{
    TFixture f("<body><div id=a class='heroBanner main_story' id2=x></div>"
               "<div id='Top-Story' class='heroBanner main_story'></div></body>");
    // Classes come before the id, capitals inside a word and the signs _ and - become word breaks,
    // and everything is lower case. The second "story", from the id, is kept: repeated words are
    // not merged at this stage.
    EXPECT_EQ(BuildElementHintText(f.Context, f["Top-Story"]), "hero banner main story top story");
    // A token ending in digits is followed by the same token without them, so box2024 also matches
    // a plain "box". The tokens promo and x1 yield nothing.
    EXPECT_EQ(ExtractHintTokens("promo box2024 abc123 x1"), (std::vector<std::string> { "box2024", "box", "abc123", "abc" }));
    // The name is what follows the last slash or hash sign, with any query cut off: a#Thing?x=1
    // becomes Thing. Addresses are split at white space, here a line break.
    EXPECT_EQ(ExtractItemTypeNames("https://schema.org/NewsArticle\nhttp://x.org/a#Thing?x=1"), "NewsArticle Thing");
    EXPECT_TRUE(IsIgnoredHintToken("ab"));
    EXPECT_TRUE(IsIgnoredHintToken("WRAPPER"));
    // The empty string needs its own check, since a loop that merely looks for a non-digit would
    // accept it.
    EXPECT_FALSE(IsDigitsOnly(""));
    EXPECT_TRUE(IsDigitsOnly("0123"));
    // Five words stand unchanged in both strings (story, lead, alpha, beta, gamma), yet 4 is
    // expected, so this is not a plain count of common words.
    EXPECT_EQ(CountSharedDescriptorTokens("div story lead main1 alpha beta gamma", "story lead alpha beta gamma main"), 4);
}

TEST(MailClassification, AnchorTerms)
{
    // The values fit 110 for each term plus 140 once there are two or more: 110 × 2 + 140 = 360
    // and 110 × 3 + 140 = 470.
    EXPECT_EQ(AnchorTermBonus(0), 0);
    EXPECT_EQ(AnchorTermBonus(1), 110);
    EXPECT_EQ(AnchorTermBonus(2), 360);
    EXPECT_EQ(AnchorTermBonus(3), 470);
    TFixture f("<body><div id=parent class=story><div id=node class='story body'><div id=inner class=storyline>"
               "</div></div></div><div id=other class='div story'></div></body>");
    // The class "story" is on both the node and its parent but is listed once, and the id "node"
    // is not among the terms.
    EXPECT_EQ(CollectContentAnchorTerms(f.Context, f["node"]), (std::vector<std::string> { "story", "body" }));
    // CountAnchorTermHits takes its terms from the context, so they must be set before the calls
    // below.
    f.Context.AnchorTerms = { "story" };
    // Terms match whole words: "storyline" is no hit for "story".
    EXPECT_EQ(CountAnchorTermHits(f.Context, f["inner"]), 0);
    EXPECT_EQ(CountAnchorTermHits(f.Context, f["other"]), 1);
}

TEST(MailClassification, TextStatistics)
{
    const std::string hundred = Letters(100);
    TFixture f("<body><p id=p>" + hundred + "</p><a id=a href=x><p>" + hundred + "</p></a>"
        "<a id=img href=x><img src=y></a><div id=d><span style='display:none'>hidden</span><script>s</script>"
        "<b>" + Letters(10) + ".</b></div><p id=seventy>" + Letters(70) + "</p><p id=sixtynine>" + Letters(69) + "</p>"
        "<div id=svg><svg><text>inside</text></svg><template>t</template>" + "</div></body>");
    EXPECT_EQ(f.Stats("p").TextLength, 100);
    EXPECT_EQ(f.Stats("p").LongParagraphCount, 1);
    // Text counts as link text at any depth below the anchor, here through a paragraph.
    EXPECT_EQ(f.Stats("a").LinkTextLength, 100);
    EXPECT_EQ(f.Stats("a").LinkCount, 1);
    EXPECT_EQ(f.Stats("img").ImageCount, 1);
    // One anchor gives 2 here but 1 for the text link above, so an image inside a link adds to the
    // link count.
    EXPECT_EQ(f.Stats("img").LinkCount, 2);
    const THtmlMailTextStats d = f.Stats("d");
    // Ten letters and the full stop. The text of the hidden span and of the script is left out.
    EXPECT_EQ(d.TextLength, 11);
    EXPECT_EQ(d.SentenceMarkCount, 1);
    EXPECT_EQ(d.ElementCount, 2); // the hidden span counts as a child; the script is skipped by the light parse
    // The limit for a long paragraph is inclusive: 70 characters qualify, 69 do not.
    EXPECT_EQ(f.Stats("seventy").LongParagraphCount, 1);
    EXPECT_EQ(f.Stats("sixtynine").LongParagraphCount, 0);
    EXPECT_EQ(f.Stats("svg").TextLength, 0);
    EXPECT_EQ(CollapseNodeText("  a \r\n\t b  "), "a b");
}

TEST(MailClassification, LayoutKinds)
{
    TFixture f("<body><table id=t><tr><td>a</td></tr><tr><td>b</td></tr><tr><td>c</td></tr></table>"
               "<table><tbody id=cells><td>1</td><td>2</td><td>3</td><td>4</td></tbody></table>"
               "<div id=floats><div style='float:left'>a</div><div style='float:right'>b</div></div>"
               "<div id=halves><div style='width:50%'>a</div><div style='width:50%'>b</div></div>"
               "<div id=one><div>a</div></div>"
               "<div id=column style='display:flex;flex-direction:column'><div>a</div></div>"
               "<div id=row style='display:flex;width:100%'><div>a</div></div></body>");
    EXPECT_EQ(f.Kind("t"), mlkTableSection);
    EXPECT_EQ(f.Kind("floats"), mlkImplicitRow);
    EXPECT_EQ(f.Kind("halves"), mlkImplicitRow);
    // A lone block child makes no implicit row; the two rows above have two children placed side
    // by side by float or by width.
    EXPECT_EQ(f.Kind("one"), mlkFlow);
    EXPECT_EQ(f.Kind("column"), mlkColumn);
    // The parts are the tag, the layout kind and the width class, 100% being "full".
    EXPECT_EQ(BuildLayoutSignature(f.Context, f["row"], f.Style("row")), "div|row|full");
    // A plain block without layout or width gets an empty signature, so callers must not take two
    // empty signatures for a match in layout.
    EXPECT_EQ(BuildLayoutSignature(f.Context, f["one"], f.Style("one")), "");
    EXPECT_EQ(LayoutKindName(static_cast<THtmlMailLayoutKind>(42)), "flow");
}

TEST(MailClassification, TableBodyOfCellsIsARow)
{
    // The parser would move bare cells into a row; the light tree is built by hand here.
    auto body = THtmlNode::Create(hnElement);
    body->TagName = "body";
    auto tbody = THtmlNode::Create(hnElement);
    tbody->TagName = "tbody";
    for (int i = 0; i < 4; ++i) {
        auto td = THtmlNode::Create(hnElement);
        td->TagName = "td";
        tbody->AppendChild(std::move(td));
    }
    // The cells are added before this move, because tbody is null afterwards. The returned pointer
    // stays valid while body owns the subtree.
    THtmlNode* section = body->AppendChild(std::move(tbody));
    // Neither style sheet nor root is set, so the result rests on the tags alone.
    THtmlMailExtractionContext context;
    const THtmlResolvedStyle& style = context.Resolve(section, AllZeroResolvedStyle());
    EXPECT_EQ(DetectLayoutKind(context, section, style), mlkTableRow);
}

TEST(MailClassification, BlockKindsAndTheirSimilarity)
{
    const std::string paragraph = "<p>" + Letters(100) + "</p>";
    TFixture f("<body><div id=b1>" + paragraph + paragraph + paragraph + "</div><div id=b2>" + paragraph + paragraph
        + paragraph + "</div><h2 id=h>Short</h2><div id=next class=next>" + Letters(12) + "</div></body>");
    EXPECT_EQ(ClassifyBlockKind(f.Context, f["b1"], f.Stats("b1")), mbkBody);
    EXPECT_EQ(ClassifyBlockKind(f.Context, f["h"], f.Stats("h")), mbkHeading);
    // Length alone does not decide the kind: five letters in an h2 are a heading, twelve in a div
    // are a lead.
    EXPECT_EQ(ClassifyBlockKind(f.Context, f["next"], f.Stats("next")), mbkLead);
    // 240 + 95 + 90 + 85 + 60.
    EXPECT_DOUBLE_EQ(ScoreBlockKindSimilarity(f.Context, f["b1"], f["b2"]), 570);
    EXPECT_EQ(BuildBlockSignature(f.Context, f["b1"]), "body|div|rich");
}

TEST(MailClassification, PathsAndStructuralAncestors)
{
    EXPECT_EQ(CountOrderedMatches({ "a", "b", "c" }, { "b", "c" }), 2);
    // Matches must keep their order in both lists, so of two swapped entries just one can count.
    EXPECT_EQ(CountOrderedMatches({ "a", "b" }, { "b", "a" }), 1);
    // Entries are compared from the end and without regard to case.
    EXPECT_EQ(CommonSuffixLength({ "x", "B" }, { "b" }), 1);
    TFixture f("<body><main id=m><section id=s1><div id=d1></div></section><section id=s2><div id=d2></div></section>"
               "<aside class=sidebar><div class='article-share'><span id=deep></span></div></aside></main>"
               "<div><span id=lost></span></div></body>");
    // The word "article" in the class article-share does not make that div a structural ancestor,
    // nor does the aside count; the search climbs on to main.
    EXPECT_EQ(FindStructuralAncestor(f.Context, f["deep"]), f["m"]);
    // The path runs from the outside in, leaves out the ancestor main and ends with the node
    // itself.
    EXPECT_EQ(BuildLandmarkPath(f.Context, f["d1"]), (std::vector<std::string> { "section|", "div|" }));
    // With no structural element on the way up, the search ends at the context's root.
    EXPECT_EQ(FindStructuralAncestor(f.Context, f["lost"]), f.Context.Root);
    TFixture g("<body><main id=m><article><section><div id=x></div></section></article><article><section>"
               "<div id=y></div></section></article></main></body>");
    const THtmlNode* x = g["x"];
    // The nearest section wins over the article and main around it.
    EXPECT_EQ(FindStructuralAncestor(g.Context, x), x->Parent);
    EXPECT_EQ(FindStructuralAncestor(g.Context, g["y"]), g["y"]->Parent);
    TFixture h("<body><div class=story><div><div id=x></div></div></div><div class=story><div><div id=y></div></div></div>"
               "</body>");
    // Equal paths of three entries: 75 × 3 + 45 × 3 + 90.
    EXPECT_EQ(BuildLandmarkPath(h.Context, h["x"]), (std::vector<std::string> { "div||story", "div|", "div|" }));
    EXPECT_DOUBLE_EQ(ScoreLandmarkPathSimilarity(h.Context, h["x"], h["y"]), 75 * 3 + 45 * 3 + 90);
    // Without a structural ancestor (a tree without body) there is no path.
    auto div = THtmlNode::Create(hnElement);
    div->TagName = "div";
    auto spanA = THtmlNode::Create(hnElement);
    spanA->TagName = "span";
    THtmlNode* a = div->AppendChild(std::move(spanA));
    auto spanB = THtmlNode::Create(hnElement);
    spanB->TagName = "span";
    THtmlNode* b = div->AppendChild(std::move(spanB));
    THtmlMailExtractionContext bare;
    // The two spans are siblings with the same tag, so the zero comes from the absent path and not
    // from a difference between them.
    EXPECT_DOUBLE_EQ(ScoreLandmarkPathSimilarity(bare, a, b), 0);
}

TEST(MailClassification, ContainerScores)
{
    EXPECT_DOUBLE_EQ(ScoreContentHints(nullptr), 0);
    TFixture f("<body><div id=nav class=navigation></div><div id=main class='main-content main-content'></div></body>");
    EXPECT_DOUBLE_EQ(ScoreContentHints(f["nav"]), -260);
    EXPECT_DOUBLE_EQ(ScoreContentHints(f["main"]), 360);
    EXPECT_DOUBLE_EQ(ScoreContentTagAndRole("MAIN", " Navigation "), 0);
    THtmlMailTextStats links;
    links.TextLength = 1000;
    links.LinkTextLength = 900;
    links.LinkCount = 30;
    links.LongParagraphCount = 1;
    // Differs from links in the link fields alone, so the subtraction below cancels the tag
    // weight, the hints of the nav node and the paragraph score. What remains is 900 + 1620 + 180
    // = 2700.
    THtmlMailTextStats plain = links;
    plain.LinkTextLength = 0;
    plain.LinkCount = 0;
    // The link ratio costs 1800 × 0.9 and the links 18 × 10, on top of the 900 less text.
    EXPECT_DOUBLE_EQ(ScoreContentContainer(f.Context, f["nav"], "section", plain)
            - ScoreContentContainer(f.Context, f["nav"], "section", links),
        900 + 1800 * 0.9 + 18 * 10);
    // Thirteen is the first count above the limit of 12. Both calls below share these statistics,
    // so the small cost of the link ratio cancels as well.
    THtmlMailTextStats thirteen = plain;
    thirteen.LinkCount = 13;
    thirteen.LinkTextLength = 1;
    // Tag weights 180 and 120 apart, a table with more than 12 links loses 450 more.
    EXPECT_DOUBLE_EQ(ScoreContentContainer(f.Context, nullptr, "td", thirteen) - (180 - 120)
            - ScoreContentContainer(f.Context, nullptr, "table", thirteen),
        450);
}

TEST(MailClassification, WidthClassesAndStyleRuns)
{
    THtmlResolvedStyle wide;
    wide.WidthPercent = 70;
    THtmlResolvedStyle full;
    full.WidthPercent = 90;
    THtmlResolvedStyle narrow;
    narrow.WidthPx = 200;
    EXPECT_EQ(ClassifyWidth(wide), "wide");
    EXPECT_EQ(ClassifyWidth(full), "full");
    EXPECT_EQ(ClassifyWidth(narrow), "narrow");
    // The relation is not symmetric, so the order of the arguments matters: "full" accepts "wide",
    // but not the reverse.
    EXPECT_TRUE(AreWidthClassesCompatible("full", "wide"));
    EXPECT_FALSE(AreWidthClassesCompatible("wide", "full"));
    // An anchor "wide" rejects a "full" sibling, unless the sibling is similar enough.
    TStyleRun run = ExpandStyleRun({ full, wide, wide }, { 500, 500, 500 }, { 0, 0, 0 }, mlkFlow, 1);
    EXPECT_EQ(run.First, 1);
    EXPECT_EQ(run.Last, 2);
    // The first sibling now joins despite its refused width class and the -200 in the second list,
    // because its entry in the third list is 200.
    run = ExpandStyleRun({ full, wide, wide }, { -200, 500, 500 }, { 200, 0, 0 }, mlkFlow, 1);
    EXPECT_EQ(run.First, 0);
    // Horizontal siblings whose widths differ by more than 28 points stop the run.
    THtmlResolvedStyle a;
    a.WidthPercent = 60;
    THtmlResolvedStyle b;
    b.WidthPercent = 31;
    // 60 and 31 are 29 points apart, just over the limit; 60 and 33 below are 27 apart, and the
    // run reaches the second sibling.
    run = ExpandStyleRun({ a, b }, { 500, 500 }, { 0, 0 }, mlkRow, 0);
    EXPECT_FALSE(run.Grown);
    b.WidthPercent = 33;
    run = ExpandStyleRun({ a, b }, { 500, 500 }, { 0, 0 }, mlkRow, 0);
    EXPECT_EQ(run.Last, 1);
    // The second list is longer than the other two; the run must come back without growth.
    EXPECT_FALSE(ExpandStyleRun({ a }, { 1, 2 }, { 0 }, mlkRow, 0).Grown);
}

// Parent styles are interned by value, whatever their widths: below zero (a table's
// width="-280"), far past any page and not a number.
TEST(MailClassification, ParentStylesOfAnyWidthAreInternedByValue)
{
    TFixture f("<body><table id=t width=\"-280\"><tr><td id=c>x</td></tr></table></body>");
    EXPECT_EQ(f.Style("t").WidthPx, -280);
    // Equal addresses prove that both calls return one stored object, although the second parent
    // is a temporary copy: the lookup goes by value and not by address. References from Style stay
    // in use while further Resolve calls run, so stored styles must not move.
    EXPECT_EQ(&f.Context.Resolve(f["c"], f.Style("t")), &f.Context.Resolve(f["c"], THtmlResolvedStyle(f.Style("t"))));
    // The huge, infinite and NaN values fit no integer type, so a lookup key that converted widths
    // to integers would have undefined behaviour here.
    const float widths[] = { -280, -1e30f, 1e30f, std::numeric_limits<float>::infinity(),
        -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (const float width : widths) {
        THtmlResolvedStyle byPixels = f.Style("t");
        byPixels.WidthPx = width;
        THtmlResolvedStyle byPercent = f.Style("t");
        byPercent.WidthPercent = width;
        byPercent.FontSize = width;
        for (const THtmlResolvedStyle& parent : { byPixels, byPercent }) {
            const THtmlResolvedStyle copy = parent;
            const THtmlResolvedStyle& first = f.Context.Resolve(f["c"], parent);
            // An equal parent is the same parent (a NaN width equals nothing, itself included).
            if (parent == copy)
                EXPECT_EQ(&f.Context.Resolve(f["c"], copy), &first) << width;
        }
    }
}

TEST(MailClassification, RelatednessOfSiblingsUnderOneAncestor)
{
    TFixture f("<body><article id=art><div id=x class=copy><p>text</p></div><div id=y class=copy><p>more</p></div>"
               "</article><nav id=nav><a href=x>a</a><div id=inside></div></nav></body>");
    // The shared structural ancestor alone is worth +280 and +320.
    const THtmlNode* x = f["x"];
    const THtmlNode* y = f["y"];
    EXPECT_EQ(FindStructuralAncestor(f.Context, x), FindStructuralAncestor(f.Context, y));
    TFixture apart("<body><article><div id=x class=copy><p>text</p></div></article><article><div id=y class=copy>"
                   "<p>more</p></div></article></body>");
    // Apart, the ancestors still share their tag (+130) but not the node itself (+280).
    EXPECT_DOUBLE_EQ(ScoreHintSimilarity(f.Context, x, y) - ScoreHintSimilarity(apart.Context, apart["x"], apart["y"]),
        280 - 130);
    // A nav element is examined but never entered.
    EXPECT_EQ(FindRepresentativeDescendant(f.Context, f["nav"], AllZeroResolvedStyle(), x), f["nav"]);
    EXPECT_EQ(FindRepresentativeDescendant(f.Context, nullptr, AllZeroResolvedStyle(), x), nullptr);
}

// The three statistics walks (the block statistics, the candidate walk of the extraction
// and the relatedness statistics) give the same numbers on random trees.
TEST(MailClassification, ThreeStatisticsWalkersAgree)
{
    // Opening and closing tags are drawn independently, so the markup is often unbalanced and the
    // trees nest in ways a handwritten case would miss. Hidden, skipped and linked content is
    // mixed in because the walks must agree on what to leave out.
    const char* const Pieces[] = { "<p>", "</p>", "<div>", "</div>", "<a href=x>", "</a>", "<img src=y>", "<h2>",
        "</h2>", "Lorem ipsum dolor sit amet. ", "<span style='display:none'>", "</span>", "<section>", "</section>",
        "<blockquote>", "</blockquote>", "<b style='visibility:hidden'>", "</b>", "Ok? ", "<table><tr><td>",
        "</td></tr></table>", "<svg><text>x</text></svg>", "<style>p{}</style>", "<noscript>n</noscript>" };
    // The fixed seed makes each run produce the same documents, so a failure can be repeated.
    uint32_t state = 63;
    for (int round = 0; round < 200; ++round) {
        std::string body;
        for (int i = 0; i < 10 + round % 50; ++i) {
            state = state * 1664525u + 1013904223u;
            // The low bits of such a generator repeat after short periods, so the lowest eight are
            // dropped before the piece is chosen.
            body += Pieces[(state >> 8) % std::size(Pieces)];
        }
        TFixture f("<html><body>" + body + "</body></html>");
        THtmlNode* root = f.Context.Root;
        // Stops the test here, since the walks below are given this node.
        ASSERT_NE(root, nullptr);
        const THtmlMailTextStats a = AccumulateBlockTextStats(f.Context, root, DefaultResolvedStyle(), false);
        const THtmlNode* best = nullptr;
        double bestScore = -1e30;
        // Each further walk gets its own context, so none can pass by reusing styles resolved for
        // another.
        THtmlMailExtractionContext fresh;
        fresh.Stylesheet = f.Sheet.get();
        // The call needs best and bestScore, but the test compares just the returned statistics.
        const THtmlMailTextStats b = CollectCandidateStats(fresh, root, DefaultResolvedStyle(), false, best, bestScore);
        THtmlMailExtractionContext third;
        third.Stylesheet = f.Sheet.get();
        const THtmlMailTextStats c = CollectTextStats(third, root, DefaultResolvedStyle(), false);
        // Comparing a with both others also proves b equal to c. The message prints the markup
        // that broke the agreement.
        EXPECT_EQ(a, b) << body;
        EXPECT_EQ(a, c) << body;
    }
}
