/*
 * Decides which children of a mail's layout containers belong to the story and writes them back as
 * HTML. SerializeContentPath walks down to the context's ContentNode, and SerializeStoryContent
 * writes whole subtrees from that node and from the siblings kept on the way. Both ask the Find
 * functions for ranges of child positions and join these with MergeChildRange. The Find functions
 * score the visible children, compare them with a reference child and widen a range while the
 * neighbours pass. Scores and boilerplate verdicts go into the context's memo, because several
 * finders ask for the same elements on one level.
 */
#include "HtmlViewer/MailPrep/StoryRanges.h"

#include <algorithm>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Layout/LayoutSourceIds.h"
#include "HtmlViewer/MailPrep/MailExtractionMemo.h"
#include "HtmlViewer/Parser/HtmlParser.h"

namespace HtmlViewer {

namespace {

using TWords = std::vector<std::string_view>;

// Matches lower-case h1 to h6: "hr" fails on its second character, "h7" on the digit.
bool IsHeadingTag(std::string_view ATag)
{
    return ATag.size() == 2 && ATag[0] == 'h' && ATag[1] >= '1' && ATag[1] <= '6';
}

// False for null, so callers test for null and for the node kind at once.
bool IsElement(const THtmlNode* ANode) { return ANode != nullptr && ANode->Kind == hnElement; }

// The end tag of a kept element. Void elements get none: "</br>" would read as a
// second line break.
std::string EndTagOf(const THtmlNode* ANode)
{
    return IsVoidElementTag(ANode->TagName) ? std::string() : BuildEndTagHtml(ANode);
}

// S += clamp(X, a·X up to U, b·X down to D).
void AddClamped(double& AScore, double AX, double AUp, double AUpper, double ADown, double ALower)
{
    // With 0.55 and 340, X = 800 adds 340 instead of 440. With 0.35 and -220, X = -200 takes away
    // 70. X = 0 changes nothing.
    if (AX > 0)
        AScore += std::min(AUpper, AUp * AX);
    else if (AX < 0)
        AScore += std::max(ALower, ADown * AX);
}

// A container's visible element children with their positions and styles.
struct TListed {
    // Index in the container's Children, which also counts text and hidden nodes. The score
    // vectors use the index in the list instead.
    int Position;
    const THtmlNode* Node;
    // Points at the style that Resolve returned, so that style must stay in place while later
    // children are resolved.
    const THtmlResolvedStyle* Style;
};

// Skipped nodes leave gaps in Position: for a text node, a p, a hidden div and another p, the list
// holds positions 1 and 3.
std::vector<TListed> ListVisibleChildren(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AContainerStyle)
{
    std::vector<TListed> listed;
    for (int i = 0; i < AContainer->Children.Count(); ++i) {
        const THtmlNode* child = AContainer->Children[i];
        if (child->Kind != hnElement)
            continue;
        const THtmlResolvedStyle& style = AContext.Resolve(child, AContainerStyle);
        if (IsVisibleStyle(style))
            listed.push_back({ i, child, &style });
    }
    return listed;
}

// Keeps the order of the list, so that an index means the same child here and in the score vectors
// passed to ExpandStyleRun.
std::vector<const THtmlResolvedStyle*> StylesOf(const std::vector<TListed>& AListed)
{
    std::vector<const THtmlResolvedStyle*> styles;
    styles.reserve(AListed.size());
    for (const auto& item : AListed)
        styles.push_back(item.Style);
    return styles;
}

// Falls back to ARoot, so that the comparisons have a node to work on when no descendant is found.
const THtmlNode* RepresentativeOr(TMailContext& AContext, const THtmlNode* ARoot, const THtmlResolvedStyle& AStyle,
    const THtmlNode* AReference)
{
    const THtmlNode* r = FindRepresentativeDescendant(AContext, ARoot, AStyle, AReference);
    return r != nullptr ? r : ARoot;
}

// Turns list indexes into child positions, the unit the serialisers use. In a list with positions
// 1, 3 and 4, indexes 0 and 1 give the range 1 to 3, which takes in the skipped child 2. Both
// indexes must lie within the list.
THtmlMailChildRange RangeOf(const std::vector<TListed>& AListed, int AFirst, int ALast)
{
    return { true, AListed[static_cast<size_t>(AFirst)].Position, AListed[static_cast<size_t>(ALast)].Position };
}

// Returns -1 for a node that is not listed, such as a hidden child. Callers then give up, as they
// have no anchor to grow from.
int IndexOfNode(const std::vector<TListed>& AListed, const THtmlNode* ANode)
{
    for (size_t i = 0; i < AListed.size(); ++i)
        if (AListed[i].Node == ANode)
            return static_cast<int>(i);
    return -1;
}

// Grows [l, r] one child at a time, left then right, while the test holds.
template <typename F>
void Grow(int& l, int& r, int ACount, F&& ACan)
{
    // The first child that fails ends its side, even if one further out would pass. With l and r
    // inside the list, the test gets valid list indexes and can read the score vectors unchecked.
    while (l > 0 && ACan(l - 1))
        --l;
    while (r < ACount - 1 && ACan(r + 1))
        ++r;
}

}

static bool IsBoilerplateUncached(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AParentStyle);

// Elements on the context's path do not count as boilerplate, whatever their tag or text. That
// test comes before the memo, so no verdict is stored for them. Other verdicts are stored by
// element and interned parent style, because the text statistics are collected under that style.
bool IsBoilerplateElement(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AParentStyle)
{
    if (!IsElement(AElement) || AContext.IsOnPath(AElement))
        return false;
    auto& memo = AContext.Memo().Boilerplate;
    const auto key = std::make_pair(AElement, AContext.Memo().Intern(AParentStyle));
    if (const auto found = memo.find(key); found != memo.end())
        return found->second;
    const bool result = IsBoilerplateUncached(AContext, AElement, AParentStyle);
    memo.emplace(key, result);
    return result;
}

// An ordered list of rules in which the first match decides. Tags without story text go first,
// then two rules that rescue related content, then those that drop a block for its tag, role, hint
// words or link density. With a drop rule above the rescues, related blocks that look like page
// furniture would be lost.
static bool IsBoilerplateUncached(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AParentStyle)
{
    const std::string tag = MailTagOf(AElement);
    if (tag == "script" || tag == "style" || tag == "noscript" || tag == "template")
        return true;
    const std::string& hint = BuildElementHintText(AContext, AElement);
    const std::string role = MailRoleOf(AElement);
    const bool storyHit = ContainsAnyToken(hint,
        { "content", "article", "story", "main", "post", "entry", "body", "headline", "detail", "editorial", "primary" });
    // A hint can match both lists. The story word then switches off the hint-based drop rules
    // below, but the chrome word still blocks the second rescue.
    const bool chromeHit = ContainsAnyToken(hint, { "nav", "menu", "footer", "header", "aside", "share", "social",
        "related", "recommend", "promo", "advert", "banner", "cookie", "consent", "toolbar", "breadcrumb", "sidebar",
        "comment", "subscribe" });
    const THtmlMailTextStats stats = CollectTextStats(AContext, AElement, AParentStyle, false);
    const double own = VisibleTextOf(stats);
    const double ratio = LinkRatioOf(stats);
    const bool chromeTag = tag == "nav" || tag == "aside" || tag == "footer" || tag == "form" || tag == "menu"
        || tag == "dialog";
    const bool chromeRole = role == "navigation" || role == "complementary" || role == "contentinfo";
    const bool landmarkChrome = chromeTag || chromeRole;
    const int hits = AContext.AnchorTerms.empty() ? 0 : CountAnchorTermHits(AContext, AElement);
    // A relatedness of 0 shuts landmark tags and roles out of the first rescue; the second one
    // tests landmarkChrome itself.
    const double rel = landmarkChrome ? 0 : ScoreContentRelatedness(AContext, AElement);
    const bool substance = own >= 40 || stats.HeadingCount > 0 || stats.ImageCount > 0;
    // Strong relatedness outweighs a chrome word in the hint: a block with relatedness 250, link
    // ratio 0.5 and 45 of visible text is kept.
    if (rel >= 240 && ratio <= 0.78 && substance)
        return false;
    // Weaker evidence, such as a single anchor term, needs a hint without chrome words, fewer
    // links and, without a heading or image, more text.
    if ((hits > 0 || rel >= 180) && !chromeHit && !landmarkChrome && ratio <= 0.6 && stats.LinkCount < 12
        && (own >= 60 || stats.HeadingCount > 0 || stats.ImageCount > 0))
        return false;
    // Enough text overrules the tag: a form with 900 of visible text is not dropped here and goes
    // on to the rules below.
    if (chromeTag && own < 900)
        return true;
    if (chromeRole && own < 1000)
        return true;
    // A "share" block with link ratio 0.5 and 300 of text goes at the first test. With ratio 0.2
    // it needs at least 8 links and less than 260 of text to go here.
    if (chromeHit && !storyHit) {
        if (ratio > 0.35 && own < 1200)
            return true;
        if (stats.LinkCount >= 8 && own < 260)
            return true;
    }
    // This rule and the next need no hint words and catch bare link lists. A block with 60 of
    // text, 5 links, 6 elements and no image goes here.
    if (stats.TextLength < 90 && stats.ImageCount == 0 && stats.LinkCount >= 4 && stats.ElementCount >= 4)
        return true;
    if (ratio > 0.72 && own < 220 && stats.LinkCount >= 6)
        return true;
    return false;
}

static double ScoreContentCandidateUncached(TMailContext& AContext, const THtmlNode* AElement,
    const THtmlResolvedStyle& AContainerStyle, const THtmlResolvedStyle& AStyle, THtmlMailLayoutKind AKind);

// The memo key leaves out AStyle, so it must be the style that AElement resolves to under
// AContainerStyle; with another one, a score would be stored or returned for the wrong style. The
// layout kind is in the key because an element earns different bonuses in a row, a column and a
// table section.
double ScoreContentCandidate(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AContainerStyle,
    const THtmlResolvedStyle& AStyle, THtmlMailLayoutKind AKind)
{
    if (!IsElement(AElement))
        return -1000000;
    auto& memo = AContext.Memo().CandidateScores;
    const auto key = std::make_tuple(AElement, AContext.Memo().Intern(AContainerStyle), static_cast<int>(AKind));
    if (const auto found = memo.find(key); found != memo.end())
        return found->second;
    const double score = ScoreContentCandidateUncached(AContext, AElement, AContainerStyle, AStyle, AKind);
    memo.emplace(key, score);
    return score;
}

// Adds bonuses and penalties for tag, hint words, emphasis and style to a base score taken from
// the text. The sum can be negative. The limits in the Find functions are in the same units, so a
// changed weight here shifts the ranges they find.
static double ScoreContentCandidateUncached(TMailContext& AContext, const THtmlNode* AElement,
    const THtmlResolvedStyle& AContainerStyle, const THtmlResolvedStyle& AStyle, THtmlMailLayoutKind AKind)
{
    const THtmlMailTextStats stats = CollectTextStats(AContext, AElement, AContainerStyle, false);
    const std::string tag = MailTagOf(AElement);
    const double own = VisibleTextOf(stats);
    double score;
    // For tags that are not containers, 300 of text, 1 long paragraph, 5 sentence marks, 1
    // heading, 2 images, 3 links and a link ratio of 0.1 give 300 + 160 + 120 + 80 + 30 - 30 - 70
    // = 590. The caps of 16 marks and 8 images limit what mere repetition can earn.
    if (IsContentContainerTag(tag))
        score = ScoreContentContainer(AContext, AElement, tag, stats);
    else
        score = own + 160.0 * stats.LongParagraphCount + 24.0 * std::min(stats.SentenceMarkCount, 16)
            + 80.0 * stats.HeadingCount + 15.0 * std::min(stats.ImageCount, 8) - 10.0 * stats.LinkCount
            - 700 * LinkRatioOf(stats);
    if (IsHeadingTag(tag))
        score += 520;
    else if (tag == "p" || tag == "figure")
        score += 180;
    else if (tag == "ul" || tag == "ol")
        score -= 120;
    const std::string& hint = BuildElementHintText(AContext, AElement);
    if (ContainsAnyToken(hint, { "content", "article", "story", "main", "detail", "headline" }))
        score += 260;
    score += ScoreStoryEmphasis(AContext, AElement, AStyle, stats);
    // Side by side, the width helps to tell a main column from a side column: 60% gains 320 and
    // 20% loses 220. A width of 0, or one between 24 and 45, changes nothing.
    if (IsHorizontalLayoutKind(AKind)) {
        if (AStyle.WidthPercent >= 45)
            score += 320;
        else if (AStyle.WidthPercent > 0 && AStyle.WidthPercent <= 24)
            score -= 220;
        if (AStyle.FlexGrow >= 1)
            score += 180;
        if (AStyle.GridColumnSpan > 1)
            score += 160;
        if (AStyle.Display == mdTableCell || tag == "td" || tag == "th")
            score += 220;
        if (AStyle.FloatKind == mfLeft || AStyle.FloatKind == mfRight)
            score += 140;
        if (AStyle.MarginLeftAuto && AStyle.MarginRightAuto)
            score += 90;
        if (tag == "aside" || tag == "nav")
            score -= 650;
        if (ContainsAnyToken(hint, { "sidebar", "rail", "meta", "related", "share" }))
            score -= 320;
    } else if (AKind == mlkTableSection) {
        if (AStyle.Display == mdTableRow || tag == "tr")
            score += 160;
        if (tag == "thead" || tag == "tfoot")
            score -= 90;
        if (tag == "tbody" || tag == "section")
            score += 80;
    } else if (AKind == mlkColumn) {
        if (AStyle.WidthPercent >= 60)
            score += 120;
        if (AStyle.FlexGrow >= 1)
            score += 80;
    }
    // Applies to all layout kinds, on top of the 90 given in a row: a centred column of 60% in a
    // horizontal layout collects 320 + 90 + 220 = 630. The pixel widths are looked at when the
    // percentage is outside 45 to 92, so the 220 is added once at most.
    if (AStyle.MarginLeftAuto && AStyle.MarginRightAuto) {
        if (AStyle.WidthPercent >= 45 && AStyle.WidthPercent <= 92)
            score += 220;
        else if (AStyle.MaxWidthPx >= 420 || AStyle.WidthPx >= 320)
            score += 220;
    }
    if (AStyle.PositionKind == mpAbsolute)
        score -= 120;
    // Boilerplate is marked down rather than left out. It keeps its place in the list, where its
    // low score works against a run that would pass across it.
    if (IsBoilerplateElement(AContext, AElement, AContainerStyle))
        score -= 2600;
    return score;
}

// Finds the stretch of visible children that carries the story. It picks the best child on the
// first scores, adjusts the scores by likeness to that child, then seeds a range and widens it. A
// horizontal layout is seeded with one clear winner, other kinds with the stretch of the highest
// sum. Finding none is a normal result: SerializeStoryContent then turns to the other finders.
THtmlMailChildRange FindContentRun(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle)
{
    THtmlMailChildRange none;
    if (!IsElement(AContainer))
        return none;
    // The views point at string literals, so the static list stays valid. Tags not listed, such as
    // ul or p, get no range from this function.
    static const TWords Containers = { "body", "main", "article", "section", "div", "td", "tr", "table", "tbody", "thead",
        "tfoot" };
    const std::string tag = MailTagOf(AContainer);
    if (std::find(Containers.begin(), Containers.end(), tag) == Containers.end())
        return none;
    const THtmlResolvedStyle& style = AContext.Resolve(AContainer, AParentStyle);
    if (!IsVisibleStyle(style))
        return none;
    const THtmlMailLayoutKind kind = DetectLayoutKind(AContext, AContainer, style);
    // A child must score above penalty to add to a vertical run, and the run must sum to at least
    // runMinimum. The limit bestMinimum is read for horizontal kinds only.
    double penalty = 220, runMinimum = 420, bestMinimum = 300;
    if (kind == mlkTableSection) {
        penalty = 140;
        runMinimum = 260;
    }
    if (kind == mlkImplicitRow)
        bestMinimum = 240;
    const auto listed = ListVisibleChildren(AContext, AContainer, style);
    const int count = static_cast<int>(listed.size());
    if (count < 3)
        return none;
    std::vector<double> S(listed.size());
    // Anchor terms count here only if the container is on the context's path. The bonus goes into
    // the local vector, so the score in the memo stays free of it.
    const bool bonus = !AContext.AnchorTerms.empty() && AContext.IsOnPath(AContainer);
    for (size_t j = 0; j < listed.size(); ++j) {
        S[j] = ScoreContentCandidate(AContext, listed[j].Node, style, *listed[j].Style, kind);
        if (bonus)
            S[j] += AnchorTermBonus(CountAnchorTermHits(AContext, listed[j].Node));
    }
    // On a tie the earlier child wins.
    size_t best = 0;
    for (size_t j = 1; j < S.size(); ++j)
        if (S[j] > S[best])
            best = j;
    const THtmlNode* bestNode = listed[best].Node;
    const THtmlNode* r = RepresentativeOr(AContext, bestNode, style, AContext.ContentNode);
    std::vector<double> H(listed.size()), G(listed.size()), L(listed.size());
    // The best child goes through the same adjustment, and another child may hold the top score
    // afterwards. The seed is therefore searched again below instead of reusing best.
    for (size_t j = 0; j < listed.size(); ++j) {
        const THtmlNode* rj = RepresentativeOr(AContext, listed[j].Node, style, r);
        H[j] = ScoreHintSimilarity(AContext, r, rj);
        G[j] = ScoreBlockRelatedness(AContext, r, rj);
        L[j] = ScoreStylePairSimilarity(AContext, bestNode, *listed[best].Style, listed[j].Node, *listed[j].Style, kind);
        // The three limits together let likeness add at most 820 and take away at most 680.
        AddClamped(S[j], H[j], 0.55, 340, 0.35, -220);
        AddClamped(S[j], G[j], 0.18, 200, 0.12, -180);
        AddClamped(S[j], L[j], 0.7, 280, 0.58, -280);
    }
    const auto styles = StylesOf(listed);
    auto at = [](const std::vector<double>& AValues, int AIndex) { return AValues[static_cast<size_t>(AIndex)]; };
    if (IsHorizontalLayoutKind(kind)) {
        // One pass finds the top and the runner-up: a new top hands its old value down to second.
        double top = -1e30, second = -1e30;
        int t = 0;
        for (int j = 0; j < count; ++j) {
            if (at(S, j) > top) {
                second = top;
                top = at(S, j);
                t = j;
            } else if (at(S, j) > second) {
                second = at(S, j);
            }
        }
        if (top < bestMinimum)
            return none;
        // The winner must lead by 140 points or by 22%, whichever is more. A runner-up at 500 asks
        // for a top of 640, one at 1000 for 1220. When two columns are closer than that, neither
        // is cut.
        if (second > -1e20 && std::max(second + 140, 1.22 * second) > top)
            return none;
        const TStyleRun run = ExpandStyleRun(styles, S, L, kind, t);
        int l = run.Grown ? run.First : t;
        int r2 = run.Grown ? run.Last : t;
        // Each limit is a share of the seed's own value with a fixed floor: a top of 1000 sets TS
        // to 380, and one of 300 sets it to 120 instead of 114. Without the floors, a weak seed
        // would let in almost anything.
        const double TS = std::max(120.0, 0.38 * top), TH = std::max(170.0, 0.4 * at(H, t)),
                     TL = std::max(130.0, 0.46 * at(L, t)), TG = std::max(165.0, 0.24 * at(G, t));
        // The passes build on each other: a child let in by one pass brings its outer neighbour
        // within reach of the next.
        Grow(l, r2, count, [&](int n) {
            return (at(S, n) >= TS && at(L, n) > -150) || at(L, n) >= TL || at(G, n) >= TG;
        });
        Grow(l, r2, count, [&](int n) { return at(H, n) >= TH && at(S, n) > -220; });
        Grow(l, r2, count, [&](int n) { return at(G, n) >= TG && at(S, n) > -230; });
        Grow(l, r2, count, [&](int n) { return at(L, n) >= TL && at(S, n) > -240; });
        // A range over the full list would cut nothing, so it is reported as none.
        if (l == 0 && r2 == count - 1)
            return none;
        return RangeOf(listed, l, r2);
    }
    // Vertical kinds: the stretch with the largest sum of S - penalty.
    double bestSum = -1e30, running = 0;
    int start = 0, end = count - 1, restart = 0;
    // A running sum of 0 or less cannot help what follows, so the stretch restarts there. Scores
    // of 100, 700, 500 and 50 with a penalty of 220 become -120, 480, 280 and -170. The sum peaks
    // at 760 for the second and third child, which passes the minimum of 420.
    for (int i = 0; i < count; ++i) {
        const double value = at(S, i) - penalty;
        if (running <= 0) {
            running = value;
            restart = i;
        } else {
            running += value;
        }
        if (running > bestSum) {
            bestSum = running;
            start = restart;
            end = i;
        }
    }
    if (bestSum < runMinimum || (start == 0 && end == count - 1))
        return none;
    // A short title or opening paragraph may score below the penalty and fall just outside the
    // stretch. It is taken in here, one child at most, so that it is not cut from its text. The
    // same is done below for a paragraph or figure after the stretch.
    if (start > 0) {
        const std::string before = MailTagOf(listed[static_cast<size_t>(start - 1)].Node);
        if ((IsHeadingTag(before) || before == "p") && at(S, start - 1) > -120)
            --start;
    }
    if (end < count - 1) {
        const std::string after = MailTagOf(listed[static_cast<size_t>(end + 1)].Node);
        if ((after == "p" || after == "figure") && at(S, end + 1) > -60)
            ++end;
    }
    // The widening needs a single seed, which is the highest score inside the stretch.
    int m = start;
    for (int i = start + 1; i <= end; ++i)
        if (at(S, i) > at(S, m))
            m = i;
    const TStyleRun run = ExpandStyleRun(styles, S, L, kind, m);
    // With min and max the stretch can only widen, so nothing found above is lost when the style
    // run covers less.
    if (run.Grown) {
        start = std::min(start, run.First);
        end = std::max(end, run.Last);
    }
    const double TH = std::max(185.0, 0.42 * at(H, m)), TL = std::max(125.0, 0.4 * at(L, m)),
                 TG = std::max(170.0, 0.26 * at(G, m));
    Grow(start, end, count, [&](int n) { return at(H, n) >= TH && at(S, n) > -240; });
    Grow(start, end, count, [&](int n) { return at(G, n) >= TG && at(S, n) > -235; });
    Grow(start, end, count, [&](int n) { return at(L, n) >= TL && at(S, n) > -240; });
    return RangeOf(listed, start, end);
}

// Finds the siblings that go with the child on the path. A content run that already holds this
// child is returned as it is. Otherwise the range grows from the child itself, in vertical layouts
// only. APathPosition is an index into Children, not into the list of visible children.
THtmlMailChildRange FindPathCompanionRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, int APathPosition)
{
    THtmlMailChildRange none;
    if (!IsElement(AContainer) || APathPosition < 0)
        return none;
    const THtmlMailChildRange run = FindContentRun(AContext, AContainer, AParentStyle);
    if (run.Found && run.First <= APathPosition && APathPosition <= run.Last)
        return run;
    const THtmlResolvedStyle& style = AContext.Resolve(AContainer, AParentStyle);
    if (!IsVisibleStyle(style))
        return none;
    const THtmlMailLayoutKind kind = DetectLayoutKind(AContext, AContainer, style);
    if (!IsVerticalLayoutKind(kind))
        return none;
    const auto listed = ListVisibleChildren(AContext, AContainer, style);
    const size_t count = listed.size();
    std::vector<double> S(count), E(count), H(count), P(count), M(count), G(count), L(count);
    std::vector<int> hits(count, 0);
    // Stays -1 when the child on the path is hidden or not an element, and is tested before it is
    // used as an index.
    int a = -1;
    for (size_t j = 0; j < count; ++j) {
        S[j] = ScoreContentCandidate(AContext, listed[j].Node, style, *listed[j].Style, kind);
        E[j] = ScoreStoryEmphasis(AContext, listed[j].Node, *listed[j].Style,
            CollectTextStats(AContext, listed[j].Node, style, false));
        if (!AContext.AnchorTerms.empty()) {
            hits[j] = CountAnchorTermHits(AContext, listed[j].Node);
            S[j] += AnchorTermBonus(hits[j]);
        }
        if (listed[j].Position == APathPosition)
            a = static_cast<int>(j);
    }
    if (a < 0)
        return none;
    const size_t ai = static_cast<size_t>(a);
    const THtmlNode* anchor = listed[ai].Node;
    const THtmlNode* r = RepresentativeOr(AContext, anchor, style, AContext.ContentNode);
    // H, P and M serve as tests only, while G and L also move S, within narrower limits than in
    // FindContentRun.
    for (size_t j = 0; j < count; ++j) {
        const THtmlNode* rj = RepresentativeOr(AContext, listed[j].Node, style, r);
        H[j] = ScoreHintSimilarity(AContext, r, rj);
        P[j] = ScoreLandmarkPathSimilarity(AContext, r, rj);
        M[j] = ScoreLandmarkSimilarity(AContext, r, rj);
        G[j] = ScoreBlockRelatedness(AContext, r, rj);
        L[j] = ScoreStylePairSimilarity(AContext, anchor, *listed[ai].Style, listed[j].Node, *listed[j].Style, kind);
        AddClamped(S[j], G[j], 0.14, 180, 0.1, -170);
        AddClamped(S[j], L[j], 0.64, 240, 0.55, -250);
    }
    // The limits scale with the anchor's own values, apart from TP, which is fixed. An anchor
    // score of 1000 sets TS to 160, and one of 200 sets it to the floor of 40.
    const double TS = std::max(40.0, 0.16 * S[ai]), TE = std::max(120.0, 0.45 * E[ai]),
                 TM = std::max(110.0, 0.3 * M[ai]), TP = 185, TH = std::max(180.0, 0.35 * H[ai]),
                 TL = std::max(130.0, 0.38 * L[ai]), TG = std::max(160.0, 0.24 * G[ai]);
    const TStyleRun expanded = ExpandStyleRun(StylesOf(listed), S, L, kind, a);
    int l = a, r2 = a;
    // The style run is stretched to include the anchor if it lies beside it, so the child on the
    // path stays in the range.
    if (expanded.Grown) {
        l = std::min(expanded.First, a);
        r2 = std::max(expanded.Last, a);
    }
    // Boilerplate is refused first, as a single strong likeness would otherwise let it in. After
    // that, one passed test is enough. The bounds check is needed because the loops below can ask
    // for -1 and for count.
    auto isCompanion = [&](int n) {
        if (n < 0 || n >= static_cast<int>(count))
            return false;
        const size_t i = static_cast<size_t>(n);
        if (IsBoilerplateElement(AContext, listed[i].Node, style))
            return false;
        if (H[i] >= TH || L[i] >= TL || P[i] >= TP || M[i] >= TM || G[i] >= TG || E[i] >= TE || S[i] >= TS)
            return true;
        if (hits[i] > 0 && (E[i] >= 0 || S[i] > -120))
            return true;
        const std::string tag = MailTagOf(listed[i].Node);
        // Below the limits, weaker signs still count if the score is not too low: a heading at
        // -150 passes here, one at -200 does not.
        if ((IsHeadingTag(tag) || tag == "p" || tag == "figure" || tag == "header" || tag == "blockquote") && S[i] > -180)
            return true;
        if (ContainsAnyToken(BuildElementHintText(AContext, listed[i].Node),
                { "headline", "title", "hero", "lead", "intro", "summary", "deck", "standfirst", "eyebrow", "kicker" })
            && S[i] > -260)
            return true;
        const THtmlResolvedStyle& s = *listed[i].Style;
        if (s.MarginLeftAuto && s.MarginRightAuto
            && ((s.WidthPercent >= 45 && s.WidthPercent <= 95) || s.MaxWidthPx >= 360 || s.WidthPx >= 260)
            && S[i] > -220)
            return true;
        return false;
    };
    while (isCompanion(l - 1))
        --l;
    while (isCompanion(r2 + 1))
        ++r2;
    // A range over the full list is allowed here. Without a range SerializeContentPath writes just
    // the child on the path, so the answer makes a difference there.
    if (l == a && r2 == a)
        return none;
    return RangeOf(listed, l, r2);
}

// Finds neighbours that are laid out like the anchor. The anchor may lie deep below the container,
// so the child k on the way to it gives the place in the list, while the likeness scores compare
// AAnchor itself with the representative of each child.
THtmlMailChildRange FindLayoutNeighbourRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor)
{
    THtmlMailChildRange none;
    if (!IsElement(AContainer) || AAnchor == nullptr)
        return none;
    const THtmlResolvedStyle& style = AContext.Resolve(AContainer, AParentStyle);
    if (!IsVisibleStyle(style))
        return none;
    const THtmlNode* k = FindChildOnPath(AContainer, AAnchor);
    if (k == nullptr)
        return none;
    const THtmlMailLayoutKind kind = DetectLayoutKind(AContext, AContainer, style);
    const auto listed = ListVisibleChildren(AContext, AContainer, style);
    const int a = IndexOfNode(listed, k);
    const size_t count = listed.size();
    if (count < 2 || a < 0)
        return none;
    const size_t ai = static_cast<size_t>(a);
    std::vector<double> S(count), B(count), Y(count), M(count), L(count);
    for (size_t j = 0; j < count; ++j) {
        S[j] = ScoreContentCandidate(AContext, listed[j].Node, style, *listed[j].Style, kind);
        const THtmlNode* rj = RepresentativeOr(AContext, listed[j].Node, style, AAnchor);
        B[j] = ScoreBlockSignatureSimilarity(AContext, AAnchor, rj);
        Y[j] = ScoreLayoutSimilarity(AContext, AAnchor, rj);
        M[j] = ScoreLandmarkSimilarity(AContext, AAnchor, rj);
    }
    for (size_t j = 0; j < count; ++j) {
        L[j] = ScoreStylePairSimilarity(AContext, k, *listed[ai].Style, listed[j].Node, *listed[j].Style, kind);
        AddClamped(S[j], Y[j], 0.46, 200, 0.34, -180);
        AddClamped(S[j], L[j], 0.62, 220, 0.48, -220);
    }
    // An anchor score of 1000 sets TS to 120, and one of 200 falls back on the floor of 35.
    const double TS = std::max(35.0, 0.12 * S[ai]), TB = std::max(160.0, 0.42 * B[ai]),
                 TY = std::max(120.0, 0.38 * Y[ai]), TL = std::max(135.0, 0.44 * L[ai]),
                 TM = std::max(120.0, 0.32 * M[ai]);
    const TStyleRun run = ExpandStyleRun(StylesOf(listed), S, L, kind, a);
    int l = a, r = a;
    if (run.Grown) {
        l = std::min(run.First, a);
        r = std::max(run.Last, a);
    }
    const int n = static_cast<int>(count);
    Grow(l, r, n, [&](int x) {
        const size_t i = static_cast<size_t>(x);
        // Likeness in block signature, layout or style also needs a minimum score. A landmark
        // match or a good enough score passes alone.
        return (B[i] >= TB && S[i] > -260) || (Y[i] >= TY && S[i] > -240) || (L[i] >= TL && S[i] > -240) || M[i] >= TM
            || S[i] >= TS;
    });
    // The anchor alone and the full list both count as no answer.
    if ((l == a && r == a) || (l == 0 && r == n - 1))
        return none;
    return RangeOf(listed, l, r);
}

// Takes the run from ExpandStyleRun as the whole result, with no further tests of its own. Before
// that, the scores are shifted by block relatedness and style likeness to the anchor's child.
// Unlike in FindLayoutNeighbourRange, the run is not stretched to include the anchor.
THtmlMailChildRange FindRelatedNeighbourRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor)
{
    THtmlMailChildRange none;
    if (!IsElement(AContainer) || AAnchor == nullptr)
        return none;
    const THtmlResolvedStyle& style = AContext.Resolve(AContainer, AParentStyle);
    if (!IsVisibleStyle(style))
        return none;
    const THtmlNode* k = FindChildOnPath(AContainer, AAnchor);
    if (k == nullptr)
        return none;
    const THtmlMailLayoutKind kind = DetectLayoutKind(AContext, AContainer, style);
    const auto listed = ListVisibleChildren(AContext, AContainer, style);
    const int a = IndexOfNode(listed, k);
    const size_t count = listed.size();
    if (count < 2 || a < 0)
        return none;
    const size_t ai = static_cast<size_t>(a);
    std::vector<double> S(count), L(count);
    const THtmlNode* r = RepresentativeOr(AContext, k, style, AAnchor);
    for (size_t j = 0; j < count; ++j) {
        S[j] = ScoreContentCandidate(AContext, listed[j].Node, style, *listed[j].Style, kind);
        const THtmlNode* rj = RepresentativeOr(AContext, listed[j].Node, style, r);
        const double g = ScoreBlockRelatedness(AContext, r, rj);
        L[j] = ScoreStylePairSimilarity(AContext, k, *listed[ai].Style, listed[j].Node, *listed[j].Style, kind);
        AddClamped(S[j], g, 0.12, 160, 0.08, -140);
        AddClamped(S[j], L[j], 0.55, 180, 0.42, -180);
    }
    const TStyleRun run = ExpandStyleRun(StylesOf(listed), S, L, kind, a);
    if (!run.Grown || (run.First == 0 && run.Last == static_cast<int>(count) - 1))
        return none;
    return RangeOf(listed, run.First, run.Last);
}

// --- story roles

std::string ClassifyStoryRole(TMailContext& AContext, const THtmlNode* AChild, const THtmlNode* ARepresentative)
{
    // The hint words come from both nodes, the statistics from the representative and the tag from
    // the child. An empty role means that the child cannot join a range by its role.
    if (!IsElement(AChild) || !IsElement(ARepresentative))
        return {};
    const THtmlMailTextStats stats = CollectBlockTextStats(AContext, ARepresentative);
    const THtmlMailBlockKind kind = ClassifyBlockKind(AContext, ARepresentative, stats);
    const std::string text
        = BuildElementHintText(AContext, AChild) + " " + BuildElementHintText(AContext, ARepresentative);
    const std::string tag = MailTagOf(AChild);
    const double own = VisibleTextOf(stats);
    const double ratio = LinkRatioOf(stats);
    static const TWords Continuation = { "next", "continue", "readmore", "pagination", "page", "series", "chapter",
        "followup", "coverage", "latest", "previous", "prev" };
    static const TWords Card = { "card", "teaser", "tile", "item", "entry", "post", "listing", "result", "module",
        "collection", "stream" };
    static const TWords Main = { "article", "story", "content", "body", "detail", "editorial", "headline", "hero", "lead",
        "main", "primary", "feature" };
    // Comes before the test of the block kind, so that a "next" block is not taken for meta. Such
    // blocks consist largely of links, hence the high limit: 20 of text with 3 links and a ratio
    // of 0.9 is a story-flow, with a ratio of 1.0 it falls through.
    if (ContainsAnyToken(text, Continuation) && (stats.HeadingCount > 0 || own >= 8) && stats.LinkCount <= 18
        && ratio <= 0.94)
        return "story-flow";
    // Must precede the card words: a meta block with "item" in its hint would otherwise become a
    // story-card and could join a range.
    if (kind == mbkMeta)
        return "meta";
    if (ContainsAnyToken(text, Card)
        || ((tag == "article" || tag == "li") && (stats.HeadingCount > 0 || stats.LongParagraphCount > 0) && own >= 40))
        return "story-card";
    // Without a main word or 40 of text, a heading or media block gets no role, but
    // FindStoryRoleRange may still step across it.
    if (kind == mbkHeading || kind == mbkMedia)
        return ContainsAnyToken(text, Main) || own >= 40 ? "story-aux" : "";
    if (kind == mbkHero || kind == mbkLead || kind == mbkBody)
        return "story-main";
    return ContainsAnyToken(text, Main) ? "story-main" : "";
}

// Different roles go together unless one of them is meta: "story-main" with "story-card" is true,
// "meta" with "story-main" is false, "meta" with "meta" is true. An empty role fits nothing, not
// even another empty one.
bool AreStoryRolesCompatible(std::string_view ARoleA, std::string_view ARoleB)
{
    if (ARoleA.empty() || ARoleB.empty())
        return false;
    return Velmora::Core::AsciiEqualsIgnoreCase(ARoleA, ARoleB) || (ARoleA != "meta" && ARoleB != "meta");
}

// Grows a range from the child that holds AAnchor over siblings whose role fits, and can step
// across one unfitting child to reach a fitting one. The test canJoin decides whether a child
// belongs by itself, and isBridge whether it may be stepped across. Both take list indexes and
// refuse those outside the list.
THtmlMailChildRange FindStoryRoleRange(TMailContext& AContext, const THtmlNode* AContainer,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AAnchor)
{
    THtmlMailChildRange none;
    if (!IsElement(AContainer) || AAnchor == nullptr)
        return none;
    const THtmlResolvedStyle& style = AContext.Resolve(AContainer, AParentStyle);
    if (!IsVisibleStyle(style))
        return none;
    const THtmlMailLayoutKind kind = DetectLayoutKind(AContext, AContainer, style);
    if (!IsVerticalLayoutKind(kind))
        return none;
    const THtmlNode* k = FindChildOnPath(AContainer, AAnchor);
    if (k == nullptr)
        return none;
    const auto listed = ListVisibleChildren(AContext, AContainer, style);
    const int a = IndexOfNode(listed, k);
    const int count = static_cast<int>(listed.size());
    if (count < 2 || a < 0)
        return none;
    const THtmlNode* r = RepresentativeOr(AContext, k, style, AAnchor);
    const std::string anchorRole = ClassifyStoryRole(AContext, k, r);
    // An empty role fits no sibling and meta fits only other meta blocks, so neither can lead to
    // story content.
    if (anchorRole.empty() || anchorRole == "meta")
        return none;
    const size_t n = listed.size();
    const size_t ai = static_cast<size_t>(a);
    std::vector<double> S(n), B(n), M(n), L(n);
    std::vector<std::string> hints(n), roles(n);
    std::vector<const THtmlNode*> reps(n);
    for (size_t j = 0; j < n; ++j) {
        S[j] = ScoreContentCandidate(AContext, listed[j].Node, style, *listed[j].Style, kind);
        reps[j] = RepresentativeOr(AContext, listed[j].Node, style, r);
        hints[j] = BuildElementHintText(AContext, listed[j].Node);
        // When the child is its own representative, adding the hint again would just repeat the
        // words.
        if (reps[j] != listed[j].Node)
            hints[j] += " " + BuildElementHintText(AContext, reps[j]);
        roles[j] = ClassifyStoryRole(AContext, listed[j].Node, reps[j]);
        B[j] = ScoreBlockSignatureSimilarity(AContext, r, reps[j]);
        M[j] = ScoreLandmarkSimilarity(AContext, r, reps[j]);
        L[j] = ScoreStylePairSimilarity(AContext, k, *listed[ai].Style, listed[j].Node, *listed[j].Style, kind);
    }
    // TS may be negative: an anchor at 1000 gives 60, one at -2000 gives -80, so an anchor that
    // was marked down can still find neighbours.
    const double TB = std::max(170.0, 0.34 * B[ai]), TM = std::max(120.0, 0.28 * M[ai]),
                 TL = std::max(120.0, 0.34 * L[ai]), TS = std::max(-80.0, 0.06 * S[ai]);
    static const TWords Continuation = { "next", "continue", "readmore", "pagination", "page", "series", "chapter",
        "followup", "coverage", "latest", "previous", "prev" };
    static const TWords HeadingLike = { "headline", "title", "header", "summary", "deck", "kicker", "eyebrow", "subhead",
        "standfirst", "intro", "byline", "date", "timestamp", "meta" };
    auto canJoin = [&](int x) {
        if (x < 0 || x >= count)
            return false;
        const size_t i = static_cast<size_t>(x);
        if (!AreStoryRolesCompatible(anchorRole, roles[i]))
            return false;
        const bool flow = roles[i] == "story-flow";
        // Continuation blocks get a lower floor and, below, a share of the usual limits. With TB
        // at 170 and TM at 120, a block with a continuation word joins from 81.6 and 52.8.
        if (S[i] <= (flow ? -360 : -280))
            return false;
        if (flow) {
            if (ContainsAnyToken(hints[i], Continuation) && B[i] >= 0.48 * TB && M[i] >= 0.44 * TM)
                return true;
            if (B[i] >= 0.62 * TB && M[i] >= 0.56 * TM && L[i] >= 0.46 * TL)
                return true;
        }
        // Open to each fitting role: one strong match in block signature or landmarks is enough,
        // while style likeness also needs the score.
        if (B[i] >= TB || M[i] >= TM)
            return true;
        return L[i] >= TL && S[i] >= TS;
    };
    // Judges a child without asking for a fitting role, so that a short subtitle or date line does
    // not cut the story in two. The caps on links and text keep long or link-heavy blocks from
    // serving as a bridge.
    auto isBridge = [&](int x) {
        if (x < 0 || x >= count)
            return false;
        const size_t i = static_cast<size_t>(x);
        if (S[i] <= -320)
            return false;
        const THtmlMailTextStats stats = CollectBlockTextStats(AContext, reps[i]);
        const double own = VisibleTextOf(stats);
        const double ratio = LinkRatioOf(stats);
        const std::string text = BuildElementHintText(AContext, listed[i].Node) + " " + BuildElementHintText(AContext, reps[i]);
        if (roles[i] == "story-aux" && ratio <= 0.7 && own <= 360 && (stats.HeadingCount > 0 || own >= 20))
            return true;
        // The shares lie a little below those in canJoin, such as 0.46 of TB against 0.48, in
        // return for caps on the links.
        if (roles[i] == "story-flow") {
            if (ratio <= 0.84 && stats.LinkCount < 28 && B[i] >= 0.52 * TB && M[i] >= 0.5 * TM && L[i] >= 0.38 * TL
                && (own >= 12 || stats.HeadingCount > 0))
                return true;
            if (ContainsAnyToken(text, Continuation) && ratio <= 0.94 && stats.LinkCount < 24 && B[i] >= 0.46 * TB
                && M[i] >= 0.42 * TM && (own >= 4 || stats.HeadingCount > 0))
                return true;
        }
        if (ContainsAnyToken(text, HeadingLike) && ratio <= 0.74 && stats.LinkCount < 14 && own <= 420
            && (own >= 12 || stats.HeadingCount > 0))
            return true;
        if (stats.HeadingCount > 0 && ratio <= 0.68 && own <= 220)
            return true;
        return M[i] >= 0.7 * TM && B[i] >= 0.55 * TB && ratio <= 0.66 && stats.LinkCount < 10;
    };
    // Plain growth comes first, then steps of two. With the anchor at 3, a date line at 2 that
    // cannot join and a paragraph at 1 that can, g goes from 3 to 1 and the date line comes along.
    // A bridge is taken only together with the child behind it, so it does not become the outer
    // end.
    int g = a, i = a;
    while (g > 0 && canJoin(g - 1))
        --g;
    while (i < count - 1 && canJoin(i + 1))
        ++i;
    while (g > 1 && isBridge(g - 1) && canJoin(g - 2))
        g -= 2;
    while (i < count - 2 && isBridge(i + 1) && canJoin(i + 2))
        i += 2;
    // A step across a bridge can bring more fitting children within reach, so plain growth runs
    // once more.
    while (g > 0 && canJoin(g - 1))
        --g;
    while (i < count - 1 && canJoin(i + 1))
        ++i;
    if ((g == a && i == a) || (g == 0 && i == count - 1))
        return none;
    return RangeOf(listed, g, i);
}

// --- serialisers

void MergeChildRange(THtmlMailChildRange& ARange, bool AOk, int AFirst, int ALast)
{
    if (!AOk)
        return;
    if (!ARange.Found) {
        ARange = { true, AFirst, ALast };
        return;
    }
    // Ranges that overlap or touch become one; others are dropped, so the result has no gaps and
    // the order of the calls matters. With 2 to 4 in place, 5 to 6 gives 2 to 6, while 6 to 7
    // changes nothing.
    if (ALast >= ARange.First - 1 && AFirst <= ARange.Last + 1) {
        ARange.First = std::min(ARange.First, AFirst);
        ARange.Last = std::max(ARange.Last, ALast);
    }
}

// Rebuilds the elements above ContentNode as wrappers, one call for each level, so that the story
// keeps its nesting. At ContentNode itself it hands over to SerializeStoryContent. A hidden
// element, or one with just blank content, gives an empty string, so its parent leaves it out.
std::string SerializeContentPath(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
{
    if (!IsElement(ANode))
        return {};
    if (ANode == AContext.ContentNode)
        return Velmora::Core::TrimCopy(SerializeStoryContent(AContext, ANode, AParentStyle));
    const THtmlResolvedStyle& style = AContext.Resolve(ANode, AParentStyle);
    if (!IsVisibleStyle(style))
        return {};
    const THtmlNode* pathChild = nullptr;
    int p = -1;
    // The position p counts text and hidden nodes too, as FindPathCompanionRange expects.
    for (int i = 0; i < ANode->Children.Count(); ++i)
        if (ANode->Children[i]->Kind == hnElement && AContext.IsOnPath(ANode->Children[i])) {
            pathChild = ANode->Children[i];
            p = i;
            break;
        }
    THtmlMailChildRange range;
    if (pathChild != nullptr) {
        // The companion range leads, and the others extend it where they touch it. If it was not
        // found, the first range found takes its place.
        range = FindPathCompanionRange(AContext, ANode, AParentStyle, p);
        MergeChildRange(range, FindLayoutNeighbourRange(AContext, ANode, AParentStyle, pathChild));
        MergeChildRange(range, FindRelatedNeighbourRange(AContext, ANode, AParentStyle, pathChild));
        MergeChildRange(range, FindStoryRoleRange(AContext, ANode, AParentStyle, pathChild));
    }
    std::string collected;
    // Without a range only the child on the path is written. With one, the siblings inside it and
    // the text between them follow in document order.
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        if (range.Found && (i < range.First || i > range.Last))
            continue;
        const THtmlNode* child = ANode->Children[i];
        std::string text;
        if (child->Kind == hnElement && AContext.IsOnPath(child))
            text = SerializeContentPath(AContext, child, style);
        else if (range.Found)
            text = SerializeStoryContent(AContext, child, style);
        else
            continue;
        if (!Velmora::Core::Trim(text).empty())
            collected += text;
    }
    if (Velmora::Core::Trim(collected).empty())
        return {};
    return BuildStartTagHtml(ANode) + collected + EndTagOf(ANode);
}

// Writes a subtree and leaves out, on each level, the children outside the range found there.
// Children inside it are judged again in their own call, so hidden and boilerplate elements still
// drop out. AParentStyle must be the resolved style of the parent, since the node's style and
// boilerplate verdict are derived from it.
std::string SerializeStoryContent(TMailContext& AContext, const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle)
{
    AContext.Spend();
    if (ANode == nullptr)
        return {};
    if (ANode->Kind == hnText)
        return ANode->Text;
    // Such a node gets no tags and no style of its own, so its children are written with the
    // parent's style.
    if (ANode->Kind != hnElement) {
        std::string out;
        for (int i = 0; i < ANode->Children.Count(); ++i)
            out += SerializeStoryContent(AContext, ANode->Children[i], AParentStyle);
        return out;
    }
    if (IsBoilerplateElement(AContext, ANode, AParentStyle))
        return {};
    const THtmlResolvedStyle& style = AContext.Resolve(ANode, AParentStyle);
    if (!IsVisibleStyle(style))
        return {};
    THtmlMailChildRange run = FindContentRun(AContext, ANode, AParentStyle);
    const THtmlMailLayoutKind kind = DetectLayoutKind(AContext, ANode, style);
    const THtmlNode* best = nullptr;
    double bestScore = -1e30;
    // Picks the anchor for the three finders below by plain score. Without a visible element child
    // there is no anchor, and no finder narrows the children.
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->Kind != hnElement)
            continue;
        const THtmlResolvedStyle& childStyle = AContext.Resolve(child, style);
        if (!IsVisibleStyle(childStyle))
            continue;
        const double score = ScoreContentCandidate(AContext, child, style, childStyle, kind);
        if (score > bestScore) {
            bestScore = score;
            best = child;
        }
    }
    if (best != nullptr) {
        const THtmlMailChildRange layout = FindLayoutNeighbourRange(AContext, ANode, AParentStyle, best);
        const THtmlMailChildRange related = FindRelatedNeighbourRange(AContext, ANode, AParentStyle, best);
        const THtmlMailChildRange roles = FindStoryRoleRange(AContext, ANode, AParentStyle, best);
        const bool runFound = run.Found;
        MergeChildRange(run, layout);
        MergeChildRange(run, related);
        MergeChildRange(run, roles);
        // Without a content run the first range found is the seed, and one dropped early may touch
        // the range after it has grown. Layout 5 to 6, related 2 to 3 and roles 4 to 6 give 4 to 6
        // in the first round, and the second round adds 2 to 3.
        if (!runFound && run.Found) {
            MergeChildRange(run, layout);
            MergeChildRange(run, related);
            MergeChildRange(run, roles);
        }
    }
    std::string collected;
    // No range means all children here, unlike in SerializeContentPath, where it means just the
    // child on the path.
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        if (run.Found && (i < run.First || i > run.Last))
            continue;
        collected += SerializeStoryContent(AContext, ANode->Children[i], style);
    }
    // The tags are written even if nothing was collected, because elements such as img and br have
    // no children and would be lost otherwise.
    return BuildStartTagHtml(ANode) + collected + EndTagOf(ANode);
}

}
