#include "HtmlViewer/Style/StyleResolution.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <future>
#include <iterator>
#include <optional>
#include <vector>

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Dom/NodePlaces.h"
#include "HtmlViewer/Style/CssBoxValues.h"
#include "HtmlViewer/Style/CssDeclarations.h"
#include "HtmlViewer/Style/CssStylesheet.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Style/DefaultStyle.h"
#include "HtmlViewer/Style/SelectorMatching.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/Utf16Units.h"

namespace HtmlViewer {

namespace {

    thread_local const THtmlComputedStyleMap* ActiveComputedStyleMap = nullptr;

    std::string Head(std::string_view AText, size_t AUnits)
    {
        return std::string(AText.substr(0, Utf16UnitsToBytes(AText, AUnits)));
    }

    const char* BoolText(bool AValue)
    {
        return AValue ? "True" : "False";
    }

    std::string Format(const char* AFormat, auto... AArgs)
    {
        int length = std::snprintf(nullptr, 0, AFormat, AArgs...);
        std::string text(static_cast<size_t>(std::max(length, 0)), '\0');
        std::snprintf(text.data(), text.size() + 1, AFormat, AArgs...);
        return text;
    }

}

bool IsCssTraceClass(std::string_view AClassLower)
{
    for (std::string_view name :
        { "list-one-two-module-title", "list-one-two-price", "bottomnavigation-v1-title", "item-title" })
        if (Contains(AClassLower, name))
            return true;
    return false;
}

namespace {

    // A cached style with the element's own link target.
    THtmlResolvedStyle CachedElementStyle(const THtmlResolvedStyle& ACached, const THtmlNode* ANode,
        const THtmlResolvedStyle& AParentStyle)
    {
        THtmlResolvedStyle style(ACached);
        style.LinkHref = ANode->IsTag("a") ? ANode->Attr("href") : AParentStyle.LinkHref;
        return style;
    }

    THtmlResolvedStyle CascadeElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
        THtmlCssStylesheet* AStylesheet, const THtmlRuleCandidates& ACandidates, const std::vector<int>& AMatchedHere,
        bool ACacheable, const THtmlResolvedStyleCacheKey& AKey);

    // An element's matched rules, its cascade key and, when the sheet's cache holds the
    // key, the cached style (whose LinkHref is that of the element it was made for: see
    // CachedElementStyle).
    struct TMatchedElement {
        THtmlRuleCandidatesPtr Candidates;
        std::vector<int> MatchedHere;
        bool Cacheable = false;
        THtmlResolvedStyleCacheKey Key;
        const THtmlResolvedStyle* Cached = nullptr;
    };
    TMatchedElement MatchElement(
        const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet);

    // Matching, the cache look-up and, on a miss, the cascade. Every way out returns a
    // temporary, so the caller's object is built in place (a style is over a kilobyte).
    THtmlResolvedStyle MatchAndCascade(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
        THtmlCssStylesheet* AStylesheet);

}

THtmlResolvedStyle ResolveElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    if (AStylesheet == nullptr)
        return ElementDefaultStyle(ANode, AParentStyle);
    if (ActiveComputedStyleMap != nullptr)
        if (const THtmlResolvedStyle* mapped = ActiveComputedStyleMap->Find(ANode))
            return *mapped;
    if (ANode == nullptr)
        return ElementDefaultStyle(ANode, AParentStyle);
    return MatchAndCascade(ANode, AParentStyle, AStylesheet);
}

const THtmlResolvedStyle& ResolveElementStyleRef(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, std::optional<THtmlResolvedStyle>& AStorage)
{
    if (AStylesheet != nullptr && ActiveComputedStyleMap != nullptr)
        if (const THtmlResolvedStyle* mapped = ActiveComputedStyleMap->Find(ANode))
            return *mapped;
    return AStorage.emplace(ResolveElementStyle(ANode, AParentStyle, AStylesheet));
}

namespace {

THtmlResolvedStyle MatchAndCascade(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet)
{
    TMatchedElement matched = MatchElement(ANode, AParentStyle, AStylesheet);
    if (matched.Cached != nullptr)
        return CachedElementStyle(*matched.Cached, ANode, AParentStyle);
    return CascadeElementStyle(ANode, AParentStyle, AStylesheet, *matched.Candidates, matched.MatchedHere,
        matched.Cacheable, matched.Key);
}

TMatchedElement MatchElement(
    const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle, THtmlCssStylesheet* AStylesheet)
{
    // Matching comes first: the rules that match enter the cache key, so an element
    // whose cascade differs from a look-alike's (another sibling position, ancestor,
    // attribute or child) never receives that element's cached style. Rules decided by
    // the element's tag, id and classes come matched with the candidates.
    TMatchedElement result;
    result.Candidates = AStylesheet->GetRuleCandidates(ANode);
    const THtmlRuleCandidatesPtr& candidates = result.Candidates;
    std::vector<int>& matchedHere = result.MatchedHere;
    std::optional<THtmlAncestorFilter> ancestors;
    // Many rules of a sheet repeat a selector ("div p" with another declaration each):
    // each distinct selector is matched once per element.
    thread_local std::vector<uint32_t> groupStamps;
    thread_local std::vector<uint8_t> groupResults;
    thread_local uint32_t stamp = 0;
    if (groupStamps.size() < AStylesheet->SelectorGroupCount()) {
        groupStamps.resize(AStylesheet->SelectorGroupCount(), 0);
        groupResults.resize(AStylesheet->SelectorGroupCount(), 0);
    }
    if (++stamp == 0) {
        std::fill(groupStamps.begin(), groupStamps.end(), 0);
        stamp = 1;
    }
    for (int index : candidates->ToMatch) {
        size_t group = static_cast<size_t>(AStylesheet->RuleSelectorGroup(index));
        if (groupStamps[group] != stamp) {
            groupStamps[group] = stamp;
            const std::vector<uint64_t>& keys = AStylesheet->RuleAncestorKeys(index);
            bool matches = true;
            if (!keys.empty()) {
                if (!ancestors)
                    ancestors.emplace(ANode);
                matches = ancestors->MayMatch(keys);
            }
            groupResults[group] = matches && MatchesTokenizedSelector(AStylesheet->RuleSelectorTokens(index), ANode);
        }
        if (groupResults[group] != 0)
            matchedHere.push_back(index);
    }

    result.Cacheable = IsCascadeCacheable(ANode);
    result.Key = ComputeCascadeCacheKey(ANode, AParentStyle, *candidates, matchedHere);
    if (result.Cacheable)
        result.Cached = AStylesheet->FindResolvedStyle(result.Key);
    return result;
}

THtmlResolvedStyle CascadeElementStyle(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    THtmlCssStylesheet* AStylesheet, const THtmlRuleCandidates& ACandidates, const std::vector<int>& AMatchedHere,
    bool ACacheable, const THtmlResolvedStyleCacheKey& AKey)
{
    const THtmlRuleCandidates* candidates = &ACandidates;
    const std::vector<int>& matchedHere = AMatchedHere;
    const std::vector<THtmlCssRule>& rules = AStylesheet->Rules();
    // The texts below serve the cascade itself: a cached style needs none of them.
    std::string styleAttribute = ANode->Attributes.Value("style");
    std::string inlineLower = AsciiLower(styleAttribute);
    std::string classLower = AsciiLower(ANode->Attr("class"));
    bool trace = IsCssTraceClass(classLower);
    std::vector<int> matched;
    matched.reserve(candidates->Matched.size() + matchedHere.size());
    std::merge(candidates->Matched.begin(), candidates->Matched.end(), matchedHere.begin(), matchedHere.end(),
        std::back_inserter(matched), [&](int a, int b) { return AStylesheet->CascadesBefore(a, b); });

    const std::shared_ptr<const THtmlCssDeclarationBlock> inlineShared = SharedCssDeclarationBlock(styleAttribute, true);
    const THtmlCssDeclarationBlock& inlineBlock = *inlineShared;
    THtmlResolvedStyle style = ElementDefaultStyle(ANode, AParentStyle, inlineBlock);
    std::string tag = AsciiLower(ANode->TagName);
    if (trace) {
        bool hasModule = false;
        bool hasBottom = false;
        for (const THtmlCssRule& rule : rules) {
            std::string selector = CssTrimLower(rule.Selector);
            hasModule = hasModule || Contains(selector, ".list-one-two-module-title");
            hasBottom = hasBottom || Contains(selector, ".bottomnavigation-v1-title");
            if (hasModule && hasBottom)
                break;
        }
        std::string parentClass = ANode->Parent != nullptr ? AsciiLower(ANode->Parent->Attr("class")) : std::string();
        WriteComponentLog(MailHtmlLogChannel,
            Format("css-trace start tag=%s class=%s parentClass=%s inline=%s candidates=%d viewport=%.2f "
                   "parentWidth=%.2f parentMax=%.2f rules=%d hasModule=%s hasBottom=%s",
                tag.c_str(), Head(classLower, 120).c_str(), Head(parentClass, 120).c_str(),
                Head(inlineLower, 180).c_str(), static_cast<int>(candidates->Indexes.size()),
                static_cast<double>(AStylesheet->ViewportWidth()), static_cast<double>(AParentStyle.WidthPx),
                static_cast<double>(AParentStyle.MaxWidthPx), static_cast<int>(rules.size()), BoolText(hasModule),
                BoolText(hasBottom)));
    }
    ReapplyPresentationalAttributes(ANode, inlineLower, style);
    float widthBase = std::max(AParentStyle.WidthPx, AParentStyle.MaxWidthPx);
    float heightBase = AParentStyle.HeightPx;
    for (int phase : { CssPhaseNormal, CssPhaseImportant }) {
        for (int index : matched) {
            const THtmlCssRule& rule = rules[static_cast<size_t>(index)];
            if (trace)
                WriteComponentLog(MailHtmlLogChannel,
                    Format("css-trace match phase=%s tag=%s class=%s selector=%s style=%s",
                        phase == CssPhaseNormal ? "normal" : "important", tag.c_str(), Head(classLower, 120).c_str(),
                        Head(rule.Selector, 160).c_str(), Head(AsciiLower(rule.StyleText), 180).c_str()));
            ApplyCssDeclarationBlock(style, *rule.Declarations, widthBase, heightBase, phase, AParentStyle.FontSize);
        }
        ApplyCssDeclarationBlock(style, inlineBlock, widthBase, heightBase, phase, AParentStyle.FontSize);
    }
    ApplyTableDisplayFallback(ANode, style);
    ClearTableRowBoxFields(ANode, style);
    if (tag == "img" && style.Display != mdHidden) {
        style.ReplacedIsBlock = style.Display == mdBlock && !style.IsInlineBlock;
        style.Display = mdImage;
    }
    ApplyHiddenContentRule(ANode, inlineLower, style);
    if (trace)
        WriteComponentLog(MailHtmlLogChannel,
            Format("css-trace final tag=%s class=%s font=%.2f line=%.2f bold=%s display=%d align=%d", tag.c_str(),
                Head(classLower, 120).c_str(), static_cast<double>(style.FontSize),
                static_cast<double>(style.LineHeight), BoolText(style.Bold), static_cast<int>(style.Display),
                static_cast<int>(style.TextAlign)));
    if (style.MinWidthPx > 0 && style.MaxWidthPx > 0 && style.MinWidthPx > style.MaxWidthPx)
        style.MaxWidthPx = style.MinWidthPx;
    if (ACacheable)
        AStylesheet->StoreResolvedStyle(AKey, style);
    return style;
}

}

namespace {

std::atomic<THtmlStyleMapElementFault> StyleMapElementFault { nullptr };

// The source position at which ANode starts: its id, or for a node the parser made
// without one (an implied element, the document), that of its first child.
uint64_t SourceBegin(const THtmlNode* ANode)
{
    while (ANode->NodeId == 0 && ANode->Children.Count() > 0)
        ANode = ANode->Children[0];
    return ANode->NodeId;
}

// The source position of the last node under ANode (or of ANode).
uint64_t SourceLast(const THtmlNode* ANode)
{
    while (ANode->Children.Count() > 0)
        ANode = ANode->Children[ANode->Children.Count() - 1];
    return ANode->NodeId;
}

}

void SetStyleMapElementFault(THtmlStyleMapElementFault AFault)
{
    StyleMapElementFault.store(AFault);
}

void THtmlComputedStyleMap::Clear()
{
    FBlocks.clear();
    FCount = 0;
    FPlaces.Clear();
    FWalked = 0;
    FPart.reset();
}

void THtmlComputedStyleMap::Build(const THtmlNode* ARoot, const THtmlResolvedStyle& ABaseStyle,
    THtmlCssStylesheet* AStylesheet, THtmlStyleMapSplit ASplit)
{
    Clear();
    if (ARoot == nullptr)
        return;
    // Node ids count the tags before a node (eight ids a tag), so they measure the source
    // a subtree spans. From the root down, the split goes into the child holding three
    // quarters or more of its parent's span, and otherwise is made at that level: the
    // helper takes the children from the first one starting past the middle of the span.
    // (A mail's tree is a chain of wrappers down to a long list of sections.) A style that
    // another map of this thread would answer for a node is left to one walk, as it would
    // be answered there.
    TSplitPoint split;
    uint64_t begin = SourceBegin(ARoot);
    uint64_t end = SourceLast(ARoot) + 1;
    if (ASplit == smsSplitLargeTrees && ActiveComputedStyleMap == nullptr && begin != 0 && end > begin
        && (end - begin) / 8 >= SplitMinTags) {
        const THtmlNode* node = ARoot;
        for (int depth = 0; depth < 64 && split.Parent == nullptr; ++depth) {
            const int count = node->Children.Count();
            const THtmlNode* widest = nullptr;
            uint64_t widestBegin = 0;
            uint64_t widestEnd = 0;
            bool ordered = count > 1;
            for (int i = 0; i < count && ordered; ++i) {
                const uint64_t childBegin = SourceBegin(node->Children[i]);
                const uint64_t childEnd = i + 1 < count ? SourceBegin(node->Children[i + 1]) : end;
                // In tags: the nodes between two tags share the later tag's eight ids, so a
                // text before an element may carry a higher id than the element.
                ordered = childBegin / 8 >= begin / 8 && childEnd / 8 >= childBegin / 8 && childEnd / 8 <= end / 8;
                if (ordered && childEnd < childBegin)
                    continue;
                if (ordered && (widest == nullptr || childEnd - childBegin > widestEnd - widestBegin)) {
                    widest = node->Children[i];
                    widestBegin = childBegin;
                    widestEnd = childEnd;
                }
            }
            if (count == 1) {
                widest = node->Children[0];
                widestBegin = std::max(begin, SourceBegin(widest));
                widestEnd = end;
            } else if (!ordered) {
                break;
            }
            if (widest == nullptr)
                break;
            if (count == 1 || (widestEnd - widestBegin) * 4 >= (end - begin) * 3) {
                node = widest;
                begin = widestBegin;
                end = widestEnd;
                if ((end - begin) / 8 < SplitMinTags)
                    break;
                continue;
            }
            const uint64_t middle = begin + (end - begin) / 2;
            for (int i = 1; i < count; ++i)
                if (SourceBegin(node->Children[i]) >= middle) {
                    split = { node, i };
                    break;
                }
            break;
        }
    }
    if (split.Parent == nullptr) {
        Walk({ { ARoot, UINT32_MAX } }, ABaseStyle, AStylesheet, split, nullptr, [](const THtmlResolvedStyle&) { });
        return;
    }

    // The helper owns its map, its copy of the sheet (the rules are shared and never change;
    // the memos are the copy's) and its copy of the split parent's style; it reads the tree,
    // which nothing changes during Build.
    // Declared before the guard, which waits for the helper before they go.
    auto part = std::make_unique<THtmlComputedStyleMap>();
    std::unique_ptr<THtmlCssStylesheet> helperSheet = AStylesheet != nullptr ? AStylesheet->CloneRulesOnly() : nullptr;
    std::atomic<bool> stop { false };
    std::exception_ptr helperError;
    std::future<void> helper;
    struct THelperGuard {
        std::atomic<bool>& Stop;
        std::future<void>& Helper;
        ~THelperGuard()
        {
            Stop.store(true);
            if (Helper.valid())
                Helper.wait();
        }
    } guard { stop, helper };
    auto startHelper = [&](const THtmlResolvedStyle& AParentStyle) {
        std::vector<TWalkItem> items;
        const int count = split.Parent->Children.Count();
        for (int i = count - 1; i >= split.FirstHelperChild; --i)
            items.push_back({ split.Parent->Children[i], UINT32_MAX });
        helper = std::async(std::launch::async,
            [&, items = std::move(items), parentStyle = AParentStyle, map = part.get(), sheet = helperSheet.get()]() mutable {
                try {
                    map->Walk(std::move(items), parentStyle, sheet, {}, &stop, [](const THtmlResolvedStyle&) { });
                } catch (...) {
                    helperError = std::current_exception();
                }
            });
    };
    Walk({ { ARoot, UINT32_MAX } }, ABaseStyle, AStylesheet, split, nullptr, startHelper);
    if (helper.valid())
        helper.wait();
    if (helperError)
        std::rethrow_exception(helperError);
    FPart = std::move(part);
}

template <typename TStartHelper>
void THtmlComputedStyleMap::Walk(std::vector<TWalkItem> APending, const THtmlResolvedStyle& ABaseStyle,
    THtmlCssStylesheet* AStylesheet, const TSplitPoint& ASplit, const std::atomic<bool>* AStop,
    TStartHelper&& AStartHelper)
{
    // A parsed document numbers its nodes densely: the index is then an array by node
    // id (a hash map of a few hundred thousand nodes missed the caches on every look-up),
    // grown during the walk; a node goes there when its id lies at most about twice the
    // nodes walked so far past the first id. Nodes without an id, ids below the first or
    // too far above it, and a second node with an id use the hash map. (A walk to count
    // and range the nodes first read every node once more, and a long mail's tree does
    // not stay in the caches between two walks.)
    size_t& walked = FWalked;
    const THtmlStyleMapElementFault fault = StyleMapElementFault.load();
    // Nodes with equal styles share one stored style: siblings mostly come out alike,
    // and storing a style of over a kilobyte per node made the map's memory (and its
    // page faults) the largest cost on long documents. The candidates are the last
    // four styles stored for children of a parent with the same stored style (rows
    // and cells often alternate between a few styles).
    constexpr uint32_t none = UINT32_MAX;
    constexpr size_t recentCount = 4;
    // Both tables have an entry per parent style: the base style's first, then one per
    // stored style, added as it is stored.
    std::vector<std::array<uint32_t, recentCount>> recentChildren(1, { none, none, none, none });
    // The stored style of a parent's bare text children and of its bare comments, once
    // the first of each is resolved.
    std::vector<std::array<uint32_t, 2>> bareChildStyles(1, { none, none });
    // Iterative pre-order walk carrying the parent style down.
    std::vector<TWalkItem>& pending = APending;
    // Structural pseudo-classes and sibling combinators look at sibling positions; one
    // indexing per parent keeps long sibling lists linear.
    TSiblingPositionScope siblingPositions;
    // Each stored style's cascade digest, made when its first child is resolved: the
    // stored styles neither move (their blocks stay put) nor change, so the children's keys
    // take the digest by the style's address.
    std::vector<std::optional<THtmlStyleDigest>> digests;
    struct THintGuard {
        ~THintGuard() { SetCascadeParentDigestHint(nullptr, {}); }
    } hintGuard;
    while (!pending.empty()) {
        if (AStop != nullptr && AStop->load(std::memory_order_relaxed))
            return;
        TWalkItem item = pending.back();
        pending.pop_back();
        const THtmlResolvedStyle& parentStyle = item.Parent == none ? ABaseStyle : Stored(item.Parent);
        if (item.Parent != none && item.Node->IsElement()) {
            std::optional<THtmlStyleDigest>& digest = digests[item.Parent];
            if (!digest)
                digest = ComputeCascadeParentDigest(parentStyle);
            SetCascadeParentDigestHint(&parentStyle, *digest);
        } else {
            SetCascadeParentDigestHint(nullptr, {});
        }
        // Text and comment nodes without a tag name or attributes take a style that
        // depends on the parent's style alone (the defaults read nothing else of such a
        // node): one per stored parent style serves every such child of every parent
        // sharing it.
        const size_t parentSlot = item.Parent == none ? 0 : static_cast<size_t>(item.Parent) + 1;
        const bool bareNode = (item.Node->Kind == hnText || item.Node->Kind == hnComment)
            && item.Node->TagName.empty() && item.Node->Attributes.Count() == 0;
        uint32_t stored = bareNode ? bareChildStyles[parentSlot][item.Node->Kind == hnText ? 0 : 1] : none;
        if (stored == none) {
            if (fault != nullptr && item.Node->IsElement())
                fault(item.Node);
            std::array<uint32_t, recentCount>& recent = recentChildren[parentSlot];
            // The parent's own style is a candidate too: down a chain of elements that
            // come out alike (a run of nested blocks, formatting opened again in each of
            // them) each level would otherwise store its own copy, since its parent's
            // recent styles are those of a parent stored one level up.
            auto findRecent = [&](const THtmlResolvedStyle& AStyle) {
                for (uint32_t candidate : recent)
                    if (candidate != none && Stored(candidate) == AStyle)
                        return candidate;
                if (item.Parent != none && parentStyle == AStyle)
                    return item.Parent;
                return none;
            };
            // A style goes to the store unless a recent style equals it (ACompared: the
            // recent styles were compared with it already). One from the sheet's cache is
            // compared where it lies: most such styles equal a recent one, and copying
            // each (strings and all) only to drop the copy cost more than the comparison.
            // It is copied when it is stored, or when the element's link is not the one
            // it was cached with.
            auto place = [&](THtmlResolvedStyle&& AStyle, bool ACompared) {
                if (!ACompared)
                    stored = findRecent(AStyle);
                if (stored != none)
                    return;
                stored = Store(std::move(AStyle));
                std::move_backward(recent.begin(), recent.end() - 1, recent.end());
                recent[0] = stored;
                // The new style's entries (after the last use of recent: the tables move).
                recentChildren.push_back({ none, none, none, none });
                bareChildStyles.push_back({ none, none });
                digests.emplace_back();
            };
            if (item.Node->IsElement() && AStylesheet != nullptr
                && (ActiveComputedStyleMap == nullptr || ActiveComputedStyleMap->Find(item.Node) == nullptr)) {
                TMatchedElement matched = MatchElement(item.Node, parentStyle, AStylesheet);
                if (matched.Cached != nullptr) {
                    std::string linkHref = item.Node->IsTag("a") ? item.Node->Attr("href") : parentStyle.LinkHref;
                    const bool sameLink = matched.Cached->LinkHref == linkHref;
                    if (sameLink)
                        stored = findRecent(*matched.Cached);
                    if (stored == none) {
                        THtmlResolvedStyle style(*matched.Cached);
                        style.LinkHref = std::move(linkHref);
                        place(std::move(style), sameLink);
                    }
                } else {
                    place(CascadeElementStyle(item.Node, parentStyle, AStylesheet, *matched.Candidates,
                              matched.MatchedHere, matched.Cacheable, matched.Key),
                        false);
                }
            } else {
                place(item.Node->IsElement() ? ResolveElementStyle(item.Node, parentStyle, AStylesheet)
                                             : ElementDefaultStyle(item.Node, parentStyle),
                    false);
            }
            if (bareNode)
                bareChildStyles[parentSlot][item.Node->Kind == hnText ? 0 : 1] = stored;
        }
        ++walked;
        // A node is walked once; the array follows the places of the nodes walked so
        // far, and a place far beyond them goes to the flat table.
        FPlaces.TryEmplace(item.Node, stored, 4 * static_cast<uint64_t>(walked) + 64);
        int children = item.Node->Children.Count();
        if (item.Node == ASplit.Parent) {
            AStartHelper(Stored(stored));
            children = ASplit.FirstHelperChild;
        }
        for (int i = children - 1; i >= 0; --i)
            pending.push_back({ item.Node->Children[i], stored });
    }
}

uint32_t THtmlComputedStyleMap::Store(THtmlResolvedStyle&& AStyle)
{
    if (FCount % BlockStyles == 0) {
        FBlocks.emplace_back();
        FBlocks.back().reserve(BlockStyles);
    }
    FBlocks.back().push_back(std::move(AStyle));
    return static_cast<uint32_t>(FCount++);
}

const THtmlResolvedStyle* THtmlComputedStyleMap::Find(const THtmlNode* ANode) const
{
    if (ANode == nullptr)
        return nullptr;
    // A node is in one map only, and there in its array or its index: the arrays of this
    // map and of the helper's part are tried first, since a probe of this map's index
    // for each of the part's nodes (half of a split tree) missed the caches every time.
    for (const THtmlComputedStyleMap* map = this; map != nullptr; map = map->FPart.get())
        if (const uint32_t* found = map->FPlaces.FindPlaced(ANode))
            return &map->Stored(*found);
    for (const THtmlComputedStyleMap* map = this; map != nullptr; map = map->FPart.get())
        if (const uint32_t* found = map->FPlaces.FindIndexed(ANode))
            return &map->Stored(*found);
    return nullptr;
}

bool THtmlComputedStyleMap::TryGetStyle(const THtmlNode* ANode, const THtmlResolvedStyle&, THtmlResolvedStyle& AStyle) const
{
    const THtmlResolvedStyle* found = Find(ANode);
    if (found == nullptr)
        return false;
    AStyle = *found;
    return true;
}

void SetActiveComputedStyleMap(const THtmlComputedStyleMap* AMap)
{
    ActiveComputedStyleMap = AMap;
}

}
