// Layout signatures, style runs and the relatedness scores of two blocks.

#include <algorithm>
#include <cmath>

#include "Core/Utf8.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/MailPrep/MailClassification.h"
#include "HtmlViewer/MailPrep/MailExtractionMemo.h"

namespace HtmlViewer {

using Velmora::Core::AsciiEqualsIgnoreCase;

namespace {

using TWords = std::vector<std::string_view>;

bool Contains(std::string_view AText, const TWords& AWords) { return ContainsAnyToken(AText, AWords); }

// Both side margins must be auto. A block with just an auto left margin is not centred;
// BuildLayoutSignature gives it "push-right" instead.
bool IsCentred(const THtmlResolvedStyle& AStyle) { return AStyle.MarginLeftAuto && AStyle.MarginRightAuto; }

// A td or th counts as a cell even when its style displays it as something else, so a table
// restyled into blocks still compares as cells. ExpandStyleRun has styles but no tags and tests
// the display alone.
bool IsCell(const THtmlResolvedStyle& AStyle, std::string_view ATag)
{
    return AStyle.Display == mdTableCell || ATag == "td" || ATag == "th";
}

bool IsElement(const THtmlNode* ANode) { return ANode != nullptr && ANode->Kind == hnElement; }

// Scores two signature lists by their common start, common end and matches in order. The start and
// the end may cover the same entries, so equal lists are paid for both. With pre 1, suf 1, m 2 and
// the weights 85, 32, 55 the score is 85 + 32 + 55 * (2 - 1) = 172. ANone is passed as a positive
// number and subtracted when nothing matches. Callers skip empty lists, which would otherwise be
// charged as a mismatch.
double PathScore(const std::vector<std::string>& A, const std::vector<std::string>& B, double APre, double ASuf,
    double AExtra, double ANone)
{
    const int pre = CommonPrefixLength(A, B);
    const int suf = CommonSuffixLength(A, B);
    const int m = CountOrderedMatches(A, B);
    double score = 0;
    if (pre > 0)
        score += APre * pre;
    if (suf > 0)
        score += ASuf * suf;
    // Matches already paid for as part of the common start are taken off, so AExtra rewards just
    // those beyond it.
    if (m > pre)
        score += AExtra * (m - pre);
    if (m == 0)
        score -= ANone;
    return score;
}

}

// Sorts a style into a coarse width class, the widest test first, so the order decides when
// several widths are set: 100% with a maximum of 600 px is "full", not "main". The ranges leave
// gaps on purpose of the comparisons alone: 35% or 260 px with nothing else set gives the empty
// class, which the callers treat as unknown. Zero and negative widths fall through to it too.
std::string ClassifyWidth(const THtmlResolvedStyle& AStyle)
{
    const float wp = AStyle.WidthPercent;
    if (wp >= 85 || AStyle.MaxWidthPercent >= 85)
        return "full";
    if (wp >= 60 || AStyle.MaxWidthPx >= 680 || AStyle.WidthPx >= 520)
        return "wide";
    // A fixed width and a maximum width have different limits: 600 px is "wide" as WidthPx but
    // "main" as MaxWidthPx.
    if ((wp >= 38 && wp < 60) || AStyle.MaxWidthPx >= 360 || AStyle.WidthPx >= 300)
        return "main";
    // The tests above zero keep an unset width from passing as a narrow one.
    if ((wp > 0 && wp <= 32) || (AStyle.MaxWidthPx > 0 && AStyle.MaxWidthPx <= 280)
        || (AStyle.WidthPx > 0 && AStyle.WidthPx <= 240))
        return "narrow";
    return {};
}

// Joins tag, layout kind and the style's traits with "|", in a fixed order so that equal layouts
// give equal strings. A td of 25% width whose kind is "flow" gives "td|flow|narrow|cell". A plain
// flow element without traits gives the empty string, which path and window builders leave out, so
// bare wrappers do not dilute a comparison.
std::string BuildLayoutSignature(TMailContext& AContext, const THtmlNode* AElement, const THtmlResolvedStyle& AStyle)
{
    if (!IsElement(AElement))
        return {};
    const std::string tag = MailTagOf(AElement);
    const std::string kind = LayoutKindName(DetectLayoutKind(AContext, AElement, AStyle));
    std::vector<std::string> rest;
    rest.push_back(ClassifyWidth(AStyle));
    if (AStyle.MarginLeftAuto && AStyle.MarginRightAuto)
        rest.push_back("center");
    else if (AStyle.MarginLeftAuto)
        rest.push_back("push-right");
    if (AStyle.FloatKind == mfLeft)
        rest.push_back("float-left");
    else if (AStyle.FloatKind == mfRight)
        rest.push_back("float-right");
    if (IsCell(AStyle, tag))
        rest.push_back("cell");
    if (AStyle.GridColumnSpan > 1)
        rest.push_back("span");
    if (AStyle.FlexGrow >= 1)
        rest.push_back("grow");
    // The width class is pushed even when it is empty, so the list has at least one entry and the
    // test must look at the contents, not the size.
    const bool restEmpty = std::all_of(rest.begin(), rest.end(), [](const std::string& APart) { return APart.empty(); });
    if (kind == "flow" && restEmpty)
        return {};
    std::string signature;
    auto add = [&](const std::string& APart) {
        if (APart.empty())
            return;
        if (!signature.empty())
            signature += '|';
        signature += APart;
    };
    add(tag);
    add(kind);
    for (const auto& part : rest)
        add(part);
    std::erase(signature, '"');
    return signature;
}

// Lists the layout signatures from the structural ancestor down to the node, outermost first. The
// result lives in the memo, and references into an unordered_map survive later insertions, so a
// caller may hold one path while it builds another.
const std::vector<std::string>& BuildLayoutSignaturePath(TMailContext& AContext, const THtmlNode* ANode)
{
    auto& memo = AContext.Memo().LayoutSignaturePaths;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    std::vector<std::string> path;
    const THtmlNode* ancestor = FindStructuralAncestor(AContext, ANode);
    if (ancestor != nullptr) {
        // The chain is collected upwards and then reversed, because a style can be resolved only
        // after its parent's. If the ancestor is not met on the way up, the path stays empty.
        std::vector<const THtmlNode*> chain;
        bool met = false;
        for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent) {
            if (node->Kind == hnElement)
                chain.push_back(node);
            if (node == ancestor) {
                met = true;
                break;
            }
        }
        if (met) {
            std::reverse(chain.begin(), chain.end());
            // The ancestor is resolved against the all-zero style, not against its real parent, so
            // the path depends on nothing above the ancestor.
            const THtmlResolvedStyle* parent = &AllZeroResolvedStyle();
            for (const THtmlNode* element : chain) {
                const THtmlResolvedStyle& style = AContext.Resolve(element, *parent);
                const std::string signature = BuildLayoutSignature(AContext, element, style);
                // Neighbouring equal signatures, compared without regard to case, become one:
                // nested tables of the same shape count as one level. Equal signatures further
                // apart are kept.
                if (!signature.empty() && (path.empty() || !AsciiEqualsIgnoreCase(path.back(), signature)))
                    path.push_back(signature);
                // Moves on even when the signature was left out, since the next element still
                // inherits from this one.
                parent = &style;
            }
        }
    }
    return memo.emplace(ANode, std::move(path)).first->second;
}

// Returns the direct child of AContainer that holds ANode, or ANode itself when it is that child.
// The result is null when ANode is the container or lies outside it.
const THtmlNode* FindChildOnPath(const THtmlNode* AContainer, const THtmlNode* ANode)
{
    if (AContainer == nullptr || ANode == nullptr)
        return nullptr;
    for (const THtmlNode* node = ANode; node != nullptr; node = node->Parent)
        if (node->Parent == AContainer)
            return node;
    return nullptr;
}

// Finds the nearest parent, at most six levels up, that has two or more visible children with a
// block signature: the list or row the node is an item of. Without one it falls back to the
// structural ancestor, and gives null when that is no element either.
const THtmlNode* FindRepeatingContainer(TMailContext& AContext, const THtmlNode* ANode)
{
    auto& memo = AContext.Memo().RepeatingContainers;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    const THtmlNode* ancestor = FindStructuralAncestor(AContext, ANode);
    const THtmlNode* result = nullptr;
    const THtmlNode* node = ANode != nullptr ? ANode->Parent : nullptr;
    for (int step = 0; node != nullptr && step < 6 && result == nullptr; ++step, node = node->Parent) {
        if (node->Kind == hnElement) {
            // The verdict on a container is kept apart from the result for the node, so its other
            // descendants need not go through the children again. It can be keyed by the node
            // alone because the style is resolved against the all-zero style whoever asks.
            auto& repeats = AContext.Memo().Repeats;
            auto known = repeats.find(node);
            if (known == repeats.end()) {
                bool repeating = false;
                const THtmlResolvedStyle& style = AContext.Resolve(node, AllZeroResolvedStyle());
                if (IsVisibleStyle(style)) {
                    int signed_ = 0;
                    // Two signed children settle the question, so the count stops there.
                    for (int i = 0; i < node->Children.Count() && signed_ < 2; ++i) {
                        const THtmlNode* child = node->Children[i];
                        if (child->Kind == hnElement && IsVisibleStyle(AContext.Resolve(child, style))
                            && !BuildBlockSignature(AContext, child).empty())
                            ++signed_;
                    }
                    repeating = signed_ >= 2;
                }
                known = repeats.emplace(node, repeating).first;
            }
            if (known->second)
                result = node;
        }
        // Tested after the node itself, so the structural ancestor can still be chosen but nothing
        // above it.
        if (node == ancestor)
            break;
    }
    if (result == nullptr && IsElement(ancestor))
        result = ancestor;
    memo.emplace(ANode, result);
    return result;
}

namespace {

// Gives the signatures of the container's children around the one that holds ANode: up to two
// before it and two after it. ALayout is part of the cache key and ASignature is not, so a caller
// must pair each flag value with one kind of signature, or the two kinds would share a list.
template <typename F>
std::vector<std::string> BuildWindow(TMailContext& AContext, const THtmlNode* ANode, bool ALayout, F&& ASignature)
{
    std::vector<std::string> window;
    const THtmlNode* container = FindRepeatingContainer(AContext, ANode);
    if (container == nullptr)
        return window;
    // There is no such child when the container is the node itself, as the fallback in
    // FindRepeatingContainer allows. The node is then not found in the positions and the window
    // starts at the first entry.
    const THtmlNode* anchorChild = FindChildOnPath(container, ANode);
    if (anchorChild == nullptr)
        anchorChild = ANode;
    // The container's list is the same for every node below it: built once.
    auto& lists = AContext.Memo().SignatureLists;
    const auto key = std::make_pair(container, ALayout);
    auto found = lists.find(key);
    if (found == lists.end()) {
        THtmlMailExtractionContext::TMemo::TSignatureList list;
        const THtmlResolvedStyle& style = AContext.Resolve(container, AllZeroResolvedStyle());
        if (IsVisibleStyle(style)) {
            for (int i = 0; i < container->Children.Count(); ++i) {
                const THtmlNode* child = container->Children[i];
                if (child->Kind != hnElement)
                    continue;
                const THtmlResolvedStyle& childStyle = AContext.Resolve(child, style);
                if (!IsVisibleStyle(childStyle))
                    continue;
                std::string signature = ASignature(child, childStyle);
                if (signature.empty())
                    continue;
                // The position is the index in the list of signatures, not among the children:
                // hidden children, text and children without a signature take no place. It must be
                // taken before the push.
                list.Positions.emplace(child, static_cast<int>(list.Signatures.size()));
                list.Signatures.push_back(std::move(signature));
            }
        }
        found = lists.emplace(key, std::move(list)).first;
    }
    const auto& list = found->second;
    if (list.Signatures.empty())
        return window;
    const auto position = list.Positions.find(anchorChild);
    // A child that has no signature of its own is not in the list either, and gets the window of
    // the first entry, that is entries 0 to 2.
    const int anchor = position == list.Positions.end() ? 0 : position->second;
    const int count = static_cast<int>(list.Signatures.size());
    // With six signatures and anchor 1 the entries 0 to 3 are taken. If they read a, b, b, c the
    // window is a, b, c: neighbouring repeats are dropped, so a window can be shorter than the
    // range it covers.
    for (int i = std::max(0, anchor - 2); i <= std::min(count - 1, anchor + 2); ++i) {
        if (!window.empty() && window.back() == list.Signatures[static_cast<size_t>(i)])
            continue;
        window.push_back(list.Signatures[static_cast<size_t>(i)]);
    }
    return window;
}

}

const std::vector<std::string>& BuildBlockSignatureWindow(TMailContext& AContext, const THtmlNode* ANode)
{
    auto& memo = AContext.Memo().BlockWindows;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    // The style is not needed here because the block signature is built from the node; the false
    // flag files the list under block signatures.
    auto window = BuildWindow(AContext, ANode, false,
        [&](const THtmlNode* AChild, const THtmlResolvedStyle&) { return BuildBlockSignature(AContext, AChild); });
    return memo.emplace(ANode, std::move(window)).first->second;
}

const std::vector<std::string>& BuildLayoutSignatureWindow(TMailContext& AContext, const THtmlNode* ANode)
{
    auto& memo = AContext.Memo().LayoutWindows;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    auto window = BuildWindow(AContext, ANode, true, [&](const THtmlNode* AChild, const THtmlResolvedStyle& AStyle) {
        return BuildLayoutSignature(AContext, AChild, AStyle);
    });
    return memo.emplace(ANode, std::move(window)).first->second;
}

// Compares the position in the layout (the paths) and the surroundings (the windows) and adds
// both. A pair with an empty path or window gets nothing for that half, rather than the penalty
// for having no match.
double ScoreLayoutSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B)
{
    if (!IsElement(A) || !IsElement(B))
        return 0;
    double score = 0;
    const auto& pa = BuildLayoutSignaturePath(AContext, A);
    const auto& pb = BuildLayoutSignaturePath(AContext, B);
    if (!pa.empty() && !pb.empty())
        score += PathScore(pa, pb, 85, 32, 55, 120);
    const auto& wa = BuildLayoutSignatureWindow(AContext, A);
    const auto& wb = BuildLayoutSignatureWindow(AContext, B);
    if (!wa.empty() && !wb.empty()) {
        score += PathScore(wa, wb, 70, 28, 60, 80);
        // The bonus asks for two matches because a single shared neighbour says little. For
        // prefix, suffix and match counts of 3 and equal lengths the window half gives 3 * 70 + 3
        // * 28 + 70 = 364.
        if (CountOrderedMatches(wa, wb) >= 2 && wa.size() == wb.size())
            score += 70;
    }
    return score;
}

// Compares the own styles of two blocks laid out by the same parent; AKind is that parent's layout
// kind. A is the reference and B the candidate, and swapping them changes the score: a narrow
// candidate costs a wide reference 320, a wide candidate costs a narrow reference 260, and the
// sidebar tests look at B alone.
double ScoreStylePairSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlResolvedStyle& AStyleA,
    const THtmlNode* B, const THtmlResolvedStyle& AStyleB, THtmlMailLayoutKind AKind)
{
    if (!IsElement(A) || !IsElement(B))
        return 0;
    const std::string ca = ClassifyWidth(AStyleA);
    const std::string cb = ClassifyWidth(AStyleB);
    auto isOf = [](const std::string& AValue, std::initializer_list<std::string_view> AOptions) {
        for (std::string_view option : AOptions)
            if (AValue == option)
                return true;
        return false;
    };
    double score = 0;
    // Equal classes are settled first. The pairs not listed, such as a "wide" A with a "full" B,
    // add nothing either way.
    if (!ca.empty() && !cb.empty()) {
        if (ca == cb)
            score += 240;
        else if (isOf(ca, { "wide", "full" }) && isOf(cb, { "wide", "main" }))
            score += 135;
        else if (ca == "main" && isOf(cb, { "wide", "full" }))
            score += 80;
        else if (isOf(ca, { "wide", "full", "main" }) && cb == "narrow")
            score -= 320;
        else if (ca == "narrow" && isOf(cb, { "wide", "full", "main" }))
            score -= 260;
    } else if (ca.empty() != cb.empty()) {
        // One known and one unknown width is a mild mismatch; two unknown widths say nothing and
        // leave the score alone.
        score -= 90;
    }
    const bool centredA = IsCentred(AStyleA), centredB = IsCentred(AStyleB);
    if (centredA && centredB)
        score += 130;
    else if (centredA != centredB)
        score -= 120;
    const std::string tagA = MailTagOf(A), tagB = MailTagOf(B);
    const bool cellA = IsCell(AStyleA, tagA), cellB = IsCell(AStyleB, tagB);
    if (cellA && cellB)
        score += 90;
    else if (cellA != cellB)
        score -= 90;
    // A penalty needs two floats to opposite sides. One floated and one unfloated block neither
    // gain nor lose here.
    if (AStyleA.FloatKind != mfNone && AStyleA.FloatKind == AStyleB.FloatKind)
        score += 110;
    else if (AStyleA.FloatKind != mfNone && AStyleB.FloatKind != mfNone && AStyleA.FloatKind != AStyleB.FloatKind)
        score -= 140;
    const bool growA = AStyleA.FlexGrow >= 1, growB = AStyleB.FlexGrow >= 1;
    if (growA && growB)
        score += 100;
    else if (growA != growB)
        score -= 70;
    const bool spanA = AStyleA.GridColumnSpan > 1, spanB = AStyleB.GridColumnSpan > 1;
    if (spanA && spanB)
        score += 90;
    else if (spanA != spanB)
        score -= 80;
    const std::string& hintA = BuildElementHintText(AContext, A);
    const std::string& hintB = BuildElementHintText(AContext, B);
    // Side by side, the share of the row tells a column's part. For 70% against 25% the difference
    // of 45 costs 120 and the main-against-side test another 260; with the "wide" against "narrow"
    // penalty above, the widths take off 700 in all.
    if (IsHorizontalLayoutKind(AKind)) {
        const float wpa = AStyleA.WidthPercent, wpb = AStyleB.WidthPercent;
        if (wpa > 0 && wpb > 0) {
            const float d = std::fabs(wpa - wpb);
            // Differences above 24 and below 38 points change nothing.
            if (d <= 14)
                score += 140;
            else if (d <= 24)
                score += 50;
            else if (d >= 38)
                score -= 120;
            if (wpa >= 45 && wpb <= 28)
                score -= 260;
            else if (wpa <= 28 && wpb >= 45)
                score -= 220;
        }
        if (tagB == "aside" || tagB == "nav")
            score -= 580;
        if (Contains(hintB, { "sidebar", "rail", "meta", "related", "share", "promo", "advert", "recommend" }))
            score -= 260;
        const TWords story = { "content", "article", "story", "main", "headline" };
        if (Contains(hintA, story) && Contains(hintB, story))
            score += 190;
    } else if (IsVerticalLayoutKind(AKind)) {
        if (Contains(hintA, { "content", "article", "story", "body" })
            && Contains(hintB, { "content", "article", "story", "body", "lead", "hero" }))
            score += 120;
    }
    return score;
}

// Tells whether a candidate may join a run that starts from the anchor. An unknown width fits with
// anything. The relation is not symmetric, so the argument order matters: "narrow" accepts "main",
// but "main" does not accept "narrow".
bool AreWidthClassesCompatible(std::string_view AAnchorClass, std::string_view ACandidate)
{
    if (AAnchorClass.empty() || ACandidate.empty() || AAnchorClass == ACandidate)
        return true;
    if ((AAnchorClass == "wide" || AAnchorClass == "full") && (ACandidate == "wide" || ACandidate == "main"))
        return true;
    if (AAnchorClass == "main" && (ACandidate == "main" || ACandidate == "wide"))
        return true;
    if (AAnchorClass == "narrow" && (ACandidate == "narrow" || ACandidate == "main"))
        return true;
    return false;
}

// Takes the styles by value and hands on pointers to them. The pointers are used during the call
// alone; the run holds positions, not styles.
TStyleRun ExpandStyleRun(const std::vector<THtmlResolvedStyle>& AStyles, const std::vector<double>& AScores,
    const std::vector<double>& ASimilarities, THtmlMailLayoutKind AKind, int AAnchor)
{
    std::vector<const THtmlResolvedStyle*> styles;
    styles.reserve(AStyles.size());
    for (const auto& style : AStyles)
        styles.push_back(&style);
    return ExpandStyleRun(styles, AScores, ASimilarities, AKind, AAnchor);
}

// Grows a run of neighbours from the anchor to both sides. The three lists must be parallel, one
// entry per block; with unequal sizes or an anchor out of range a default run comes back.
TStyleRun ExpandStyleRun(const std::vector<const THtmlResolvedStyle*>& AStyles, const std::vector<double>& AScores,
    const std::vector<double>& ASimilarities, THtmlMailLayoutKind AKind, int AAnchor)
{
    TStyleRun run;
    const int count = static_cast<int>(AStyles.size());
    if (AAnchor < 0 || AAnchor >= count || AScores.size() != AStyles.size() || ASimilarities.size() != AStyles.size())
        return run;
    const THtmlResolvedStyle& anchor = *AStyles[static_cast<size_t>(AAnchor)];
    const std::string anchorClass = ClassifyWidth(anchor);
    const bool anchorCentred = IsCentred(anchor);
    const bool anchorCell = anchor.Display == mdTableCell;
    // The limits scale with the anchor's own values but have a floor, so a weak anchor does not
    // take in everything. An anchor with similarity 500 and score 400 gives max(120, 210) = 210
    // and max(25, 40) = 40.
    const double simThreshold = std::max(120.0, 0.42 * ASimilarities[static_cast<size_t>(AAnchor)]);
    const double scoreThreshold = std::max(25.0, 0.1 * AScores[static_cast<size_t>(AAnchor)]);
    auto canJoin = [&](int n) {
        if (n < 0 || n >= count)
            return false;
        const size_t i = static_cast<size_t>(n);
        // A strongly similar neighbour joins without the width, centring, cell and float tests
        // below; just a score of -280 or less keeps it out.
        if (ASimilarities[i] >= simThreshold)
            return AScores[i] > -280;
        if (AScores[i] < scoreThreshold)
            return false;
        const THtmlResolvedStyle& style = *AStyles[i];
        if (!AreWidthClassesCompatible(anchorClass, ClassifyWidth(style)))
            return false;
        // With the limit of 210 an uncentred neighbour of a centred anchor needs a similarity of
        // 157.5, so one with 150 is refused however good its score is. The cell test below works
        // the same way with 0.8, that is 168.
        if (anchorCentred && !IsCentred(style) && ASimilarities[i] < 0.75 * simThreshold)
            return false;
        if (anchorCell && style.Display != mdTableCell && ASimilarities[i] < 0.8 * simThreshold)
            return false;
        if (anchor.FloatKind != mfNone && style.FloatKind != mfNone && anchor.FloatKind != style.FloatKind)
            return false;
        if (IsHorizontalLayoutKind(AKind) && anchor.WidthPercent > 0 && style.WidthPercent > 0
            && std::fabs(anchor.WidthPercent - style.WidthPercent) > 28.0f)
            return false;
        return true;
    };
    // Each side stops at the first block that cannot join, so the run has no gaps. Candidates are
    // measured against the anchor and not against the block last added, which keeps a run from
    // drifting step by step and makes the order of the two loops irrelevant.
    run.First = run.Last = AAnchor;
    while (canJoin(run.First - 1))
        --run.First;
    while (canJoin(run.Last + 1))
        ++run.Last;
    run.Grown = run.First != AAnchor || run.Last != AAnchor;
    return run;
}

// --- relatedness

double ScoreBlockSignatureSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B)
{
    if (!IsElement(A) || !IsElement(B))
        return 0;
    // Block signatures are weighed like the layout ones in ScoreLayoutSimilarity, with higher
    // weights throughout.
    double score = 0;
    const auto& pa = BuildBlockSignaturePath(AContext, A);
    const auto& pb = BuildBlockSignaturePath(AContext, B);
    if (!pa.empty() && !pb.empty()) {
        score += PathScore(pa, pb, 95, 40, 65, 140);
        // The last entries count once more here, on top of their part in the common suffix: ending
        // in the same kind of block matters more than sharing outer levels.
        if (pa.back() == pb.back())
            score += 120;
    }
    const auto& wa = BuildBlockSignatureWindow(AContext, A);
    const auto& wb = BuildBlockSignatureWindow(AContext, B);
    if (!wa.empty() && !wb.empty()) {
        score += PathScore(wa, wb, 80, 35, 70, 90);
        if (CountOrderedMatches(wa, wb) >= 2 && wa.size() == wb.size())
            score += 90;
    }
    // The layout similarity is already part of this score, also when the block paths and windows
    // are empty. Whoever adds ScoreLayoutSimilarity to it raises its weight rather than
    // introducing it.
    return score + 0.82 * ScoreLayoutSimilarity(AContext, A, B);
}

namespace {

// These groups are used in one direction: the scores below fall when the first block lies in a
// main area and the second in a chrome area, not the other way round.
bool IsMainish(std::string_view ATag) { return ATag == "main" || ATag == "article" || ATag == "section"; }
bool IsChromeTag(std::string_view ATag) { return ATag == "aside" || ATag == "nav" || ATag == "footer"; }
bool IsMainRole(std::string_view ARole) { return ARole == "main" || ARole == "article"; }
bool IsChromeRole(std::string_view ARole)
{
    return ARole == "complementary" || ARole == "navigation" || ARole == "contentinfo";
}

}

// Scores what the hint texts, descriptor tokens, landmarks and signatures of two blocks have in
// common, then adjusts by their structural ancestors.
double ScoreHintSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B)
{
    if (!IsElement(A) || !IsElement(B))
        return 0;
    double score = 0;
    const int a = CountSharedStoryWords(BuildElementHintText(AContext, A), BuildElementHintText(AContext, B));
    if (a > 0)
        score += 55.0 * a;
    const int b = CountSharedDescriptorTokensOf(AContext, A, B);
    // Sharing no descriptor token costs 45, while sharing no story word costs nothing.
    score += b > 0 ? 75.0 * b : -45.0;
    score += 0.6 * ScoreLandmarkPathSimilarity(AContext, A, B) + ScoreStoryLandmarkPathSimilarity(AContext, A, B)
        + 0.85 * ScoreBlockKindSimilarity(AContext, A, B) + 0.7 * ScoreBlockSignatureSimilarity(AContext, A, B);
    const THtmlNode* sa = FindStructuralAncestor(AContext, A);
    const THtmlNode* sb = FindStructuralAncestor(AContext, B);
    if (sa == nullptr || sb == nullptr)
        return score;
    // A common ancestor ends the comparison with a fixed bonus. Comparing its tag and role with
    // themselves would add points that say nothing new.
    if (sa == sb)
        return score + 280;
    const std::string tagA = MailTagOf(sa), tagB = MailTagOf(sb);
    const std::string roleA = MailRoleOf(sa), roleB = MailRoleOf(sb);
    if (tagA == tagB)
        score += 130;
    if (!roleA.empty() && roleA == roleB)
        score += 140;
    if (IsMainish(tagA) && IsChromeTag(tagB))
        score -= 220;
    if (IsMainRole(roleA) && IsChromeRole(roleB))
        score -= 240;
    return score;
}

// Scores how alike the landmarks around two blocks are: their own tags, roles and hint words, then
// their structural ancestors, then up to five parents of each. Only the ancestor tests take points
// off directly; the other tests here add or leave alone, apart from what the called scores bring
// in.
double ScoreLandmarkSimilarity(TMailContext& AContext, const THtmlNode* A, const THtmlNode* B)
{
    if (!IsElement(A) || !IsElement(B))
        return 0;
    static const TWords Fourteen = { "article", "story", "headline", "hero", "lead", "intro", "summary", "standfirst",
        "deck", "kicker", "eyebrow", "content", "body", "primary" };
    double score = 0;
    const std::string tagA = MailTagOf(A), tagB = MailTagOf(B);
    const std::string roleA = MailRoleOf(A), roleB = MailRoleOf(B);
    if (tagA == tagB)
        score += 140;
    if (!roleA.empty() && roleA == roleB)
        score += 120;
    // These pairs are a container and a part it commonly holds. Two section elements pass both
    // this test and the equal-tag test and get 140 + 90 = 230.
    if ((tagA == "article" || tagA == "main" || tagA == "section")
        && (tagB == "header" || tagB == "section" || tagB == "div" || tagB == "figure"))
        score += 90;
    if (tagA == "header" && (tagB == "article" || tagB == "section" || tagB == "div"))
        score += 90;
    const std::string& hintA = BuildElementHintText(AContext, A), hintB = BuildElementHintText(AContext, B);
    // A plain substring search that minds case: "story" is also found in "history". Each word
    // counts once, however often it occurs.
    for (std::string_view word : Fourteen)
        if (hintA.find(word) != std::string::npos && hintB.find(word) != std::string::npos)
            score += 60;
    const int b = CountSharedDescriptorTokensOf(AContext, A, B);
    if (b > 0)
        score += 45.0 * b;
    score += ScoreLandmarkPathSimilarity(AContext, A, B) + 0.75 * ScoreStoryLandmarkPathSimilarity(AContext, A, B)
        + 0.4 * ScoreBlockKindSimilarity(AContext, A, B) + 0.5 * ScoreBlockSignatureSimilarity(AContext, A, B);
    const THtmlNode* sa = FindStructuralAncestor(AContext, A);
    const THtmlNode* sb = FindStructuralAncestor(AContext, B);
    if (sa != nullptr && sb != nullptr) {
        if (sa == sb) {
            score += 320;
        } else {
            const std::string sTagA = MailTagOf(sa), sTagB = MailTagOf(sb);
            const std::string sRoleA = MailRoleOf(sa), sRoleB = MailRoleOf(sb);
            if (sTagA == sTagB)
                score += 150;
            if (!sRoleA.empty() && sRoleA == sRoleB)
                score += 170;
            const int h = CountSharedStoryWords(BuildElementHintText(AContext, sa), BuildElementHintText(AContext, sb));
            if (h > 0)
                score += 55.0 * h;
            const int d
                = CountSharedDescriptorTokensOf(AContext, sa, sb);
            if (d > 0)
                score += 35.0 * d;
            if (IsMainish(sTagA) && IsChromeTag(sTagB))
                score -= 240;
            if (IsMainRole(sRoleA) && IsChromeRole(sRoleB))
                score -= 260;
        }
    }
    // Ancestor grid: up to five ancestors of each, nearer pairs weigh more.
    const THtmlNode* ai = A->Parent;
    // Both indices count steps up from the block, so "near" means about the same height above each
    // block, not close to the block. Every pair is scored, and an ancestor shared by both is also
    // compared with itself. Five parents each of one tag that is no landmark give 25 * 35 = 875
    // points, which ScoreBlockRelatedness scales by 0.22 to 192.5.
    for (int i = 0; ai != nullptr && i < 5; ++i, ai = ai->Parent) {
        const std::string aTag = MailTagOf(ai), aRole = MailRoleOf(ai);
        const std::string& aHint = BuildElementHintText(AContext, ai);
        const THtmlNode* bj = B->Parent;
        for (int j = 0; bj != nullptr && j < 5; ++j, bj = bj->Parent) {
            const bool near = std::abs(i - j) <= 1;
            const std::string bTag = MailTagOf(bj), bRole = MailRoleOf(bj);
            if (aTag == bTag)
                score += near && IsLandmarkTag(aTag) ? 85 : 35;
            // The test for an empty role keeps two elements without a role from counting as a
            // match.
            if (!aRole.empty() && aRole == bRole)
                score += near && IsLandmarkRole(aRole) ? 95 : 45;
            const int c = CountSharedStoryWords(aHint, BuildElementHintText(AContext, bj));
            if (c > 0)
                score += (near ? 35.0 : 18.0) * c;
            const int d = CountSharedDescriptorTokensOf(AContext, ai, bj);
            if (d > 0)
                score += (near ? 22.0 : 12.0) * d;
        }
    }
    return score;
}

double ScoreBlockRelatedness(TMailContext& AContext, const THtmlNode* AReference, const THtmlNode* AOther)
{
    // Spent before the memo is looked up, so a repeated pair is charged as well.
    AContext.Spend();
    auto& memo = AContext.Memo().Relatedness;
    // The pair is ordered: the kind and text of AOther alone are judged below, so the score of (a,
    // b) is not that of (b, a).
    const auto key = std::make_pair(AReference, AOther);
    if (const auto found = memo.find(key); found != memo.end())
        return found->second;
    // The parts overlap. ScoreBlockSignatureSimilarity is also inside the hint and landmark
    // scores, which brings its weight to 1 + 0.18 * 0.7 + 0.22 * 0.5 = 1.236. Layout similarity
    // comes in with it and once more here: 1.236 * 0.82 + 0.36, about 1.37. Changing one factor
    // therefore shifts more than its own line.
    double s = ScoreBlockSignatureSimilarity(AContext, AReference, AOther)
        + 0.36 * ScoreLayoutSimilarity(AContext, AReference, AOther)
        + 0.18 * ScoreHintSimilarity(AContext, AReference, AOther)
        + 0.22 * ScoreLandmarkSimilarity(AContext, AReference, AOther)
        + 0.12 * ScoreLandmarkPathSimilarity(AContext, AReference, AOther);
    // From here on the score no longer depends on the reference: it asks whether the other block
    // looks like content at all.
    const THtmlMailTextStats stats = CollectBlockTextStats(AContext, AOther);
    switch (ClassifyBlockKind(AContext, AOther, stats)) {
    case mbkHeading: s += 70; break;
    case mbkHero: s += 110; break;
    case mbkLead: s += 95; break;
    case mbkBody: s += 145; break;
    case mbkMedia: s += 45; break;
    case mbkMeta: s -= 260; break;
    default: break;
    }
    const double own = VisibleTextOf(stats);
    const double ratio = LinkRatioOf(stats);
    // An amount of 120 gives 26.4 points and the limit of 130 is reached at about 591. Amounts
    // from 36 up to 120 change nothing.
    if (own >= 120)
        s += std::min(130.0, 0.22 * own);
    else if (own < 36)
        s -= 55;
    // A single long paragraph is neutral. A block with none, no heading, no image and an amount of
    // 20 loses 55 above and 70 here.
    if (stats.LongParagraphCount > 1)
        s += 90;
    else if (stats.LongParagraphCount == 0 && stats.HeadingCount == 0 && stats.ImageCount == 0 && own < 90)
        s -= 70;
    // The limits are reached at the third heading and the fourth image, so a long list of teasers
    // cannot win by number.
    if (stats.HeadingCount > 0)
        s += std::min(70.0, 24.0 * stats.HeadingCount);
    if (stats.ImageCount > 0)
        s += std::min(45.0, 12.0 * stats.ImageCount);
    // Short text that is nearly all links is typical of navigation. Long link lists, from 260 up,
    // escape the penalty but do not get the bonus.
    if (ratio > 0.78 && own < 260)
        s -= 180;
    else if (ratio < 0.34 && own >= 120)
        s += 55;
    memo.emplace(key, s);
    return s;
}

// Searches a subtree for the visible element most related to the reference, so that a wrapper is
// judged by its best part. Given two elements the result is not null; it is ARoot itself when
// ARoot is hidden.
const THtmlNode* FindRepresentativeDescendant(TMailContext& AContext, const THtmlNode* ARoot,
    const THtmlResolvedStyle& AParentStyle, const THtmlNode* AReference)
{
    if (!IsElement(ARoot) || !IsElement(AReference))
        return nullptr;
    auto& memo = AContext.Memo().Representatives;
    // The parent style belongs to the key because it can change what is visible below it. It
    // enters as its interned id, so equal styles at different addresses share one result.
    const auto key = std::make_tuple(ARoot, AContext.Memo().Intern(AParentStyle), AReference);
    if (const auto found = memo.find(key); found != memo.end())
        return found->second;
    struct TEntry {
        const THtmlNode* Node;
        const THtmlResolvedStyle* ParentStyle;
        int Depth;
    };
    std::vector<TEntry> pending { { ARoot, &AParentStyle, 0 } };
    const THtmlNode* best = nullptr;
    double bestScore = 0;
    int visited = 0;
    // Hidden elements count as visited too. The limit bounds the work on huge subtrees, at the
    // price that later parts of them may not be looked at.
    while (!pending.empty() && visited < 48) {
        // Copied, because the pop and the pushes below would leave a reference into the vector
        // dangling.
        const TEntry entry = pending.back();
        pending.pop_back();
        ++visited;
        const THtmlResolvedStyle& style = AContext.Resolve(entry.Node, *entry.ParentStyle);
        // Leaves out the whole subtree, as its children are not pushed.
        if (!IsVisibleStyle(style))
            continue;
        // Depth costs 18 a level and the root gets 26 extra, so a child must beat the root by more
        // than 44 points to replace it. That favours the outer element when both are about equally
        // good.
        double score = ScoreBlockRelatedness(AContext, AReference, entry.Node) - 18.0 * entry.Depth;
        if (entry.Node == ARoot)
            score += 26;
        // The strict comparison lets the element visited first win a tie.
        if (best == nullptr || score > bestScore) {
            best = entry.Node;
            bestScore = score;
        }
        const std::string tag = MailTagOf(entry.Node);
        const std::string role = MailRoleOf(entry.Node);
        // Such an element is scored itself, but nothing inside it can stand for the root.
        const bool boundary = tag == "nav" || tag == "footer" || tag == "menu" || tag == "form" || tag == "dialog"
            || role == "navigation" || role == "contentinfo";
        // Pushed last to first, so that the stack hands the children out in document order. The
        // entries point to the style returned by Resolve, which has to stay in place until they
        // are popped.
        if (entry.Depth < 4 && !boundary)
            for (int i = entry.Node->Children.Count() - 1; i >= 0; --i)
                if (entry.Node->Children[i]->Kind == hnElement)
                    pending.push_back({ entry.Node->Children[i], &style, entry.Depth + 1 });
    }
    const THtmlNode* result = best != nullptr ? best : ARoot;
    memo.emplace(key, result);
    return result;
}

// Scores a block against the context's content node, which itself scores 0. The memo key is the
// block alone, so the stored scores hold for one ContentNode and one set of AnchorTerms; changing
// either during an extraction would leave stale values.
double ScoreContentRelatedness(TMailContext& AContext, const THtmlNode* ANode)
{
    const THtmlNode* content = AContext.ContentNode;
    if (!IsElement(content) || !IsElement(ANode) || ANode == content)
        return 0;
    auto& memo = AContext.Memo().ContentRelatedness;
    if (const auto found = memo.find(ANode); found != memo.end())
        return found->second;
    // If ANode encloses the content node, the search can reach that node and compare it with
    // itself.
    const THtmlNode* r = FindRepresentativeDescendant(AContext, ANode, AllZeroResolvedStyle(), content);
    if (r == nullptr)
        r = ANode;
    double score = ScoreBlockRelatedness(AContext, content, r);
    const THtmlNode* parent = content->Parent;
    // Widths, floats and cells are comparable between siblings, which share one parent layout, so
    // other pairs skip this part. It compares the styles of ANode, not of the representative,
    // since ANode is what stands beside the content.
    if (parent != nullptr && parent == ANode->Parent && parent->Kind == hnElement) {
        const THtmlResolvedStyle& parentStyle = AContext.Resolve(parent, AllZeroResolvedStyle());
        if (IsVisibleStyle(parentStyle)) {
            const THtmlResolvedStyle& contentStyle = AContext.Resolve(content, parentStyle);
            const THtmlResolvedStyle& nodeStyle = AContext.Resolve(ANode, parentStyle);
            score += 0.44
                * ScoreStylePairSimilarity(AContext, content, contentStyle, ANode, nodeStyle,
                    DetectLayoutKind(AContext, parent, parentStyle));
        }
    }
    // The term hits are counted in the representative, the same element the relatedness was scored
    // on.
    if (!AContext.AnchorTerms.empty())
        score += 0.35 * AnchorTermBonus(CountAnchorTermHits(AContext, r));
    memo.emplace(ANode, score);
    return score;
}

}
