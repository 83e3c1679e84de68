#pragma once

// The style rules of one document, filed by the key of their rightmost compound (tag,
// class, id, tag with class, tag with id; anything else in one universal list), with
// a per-sheet cache of resolved styles and a process-wide cache of candidate lists.
//
// A sheet is built once and then only read; its resolved-style cache makes it
// single-threaded: each thread uses its own copy (CloneRulesOnly). The candidate cache
// is shared by all threads under one lock.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Style/ResolvedStyle.h"

namespace HtmlViewer {

class THtmlNode;

enum THtmlCssSelectorKind : uint8_t {
    mskUniversal,
    mskTag,
    mskClass,
    mskId,
    mskTagClass,
    mskTagId,
    mskComplex,
};

struct THtmlCssRule {
    std::string Selector; // trimmed, case kept
    std::string StyleText; // the declaration block, trimmed
    THtmlCssSelectorKind SelectorKind = mskComplex;
    std::string TagName;
    std::string ClassName;
    std::string IdName;
    int32_t Specificity = 0;
};

struct THtmlResolvedStyleCacheKey {
    uint64_t HashA = 0;
    uint64_t HashB = 0;
    bool operator==(const THtmlResolvedStyleCacheKey&) const = default;
};

struct THtmlResolvedStyleCacheKeyHash {
    size_t operator()(const THtmlResolvedStyleCacheKey& AKey) const { return static_cast<size_t>(AKey.HashA ^ (AKey.HashB * 31)); }
};

// A finished, immutable candidate list (rule indexes in cascade order).
using THtmlCandidateList = std::shared_ptr<const std::vector<int>>;

inline constexpr size_t CandidateRuleCacheCapacity = 8192;
inline constexpr size_t ResolvedStyleCacheCapacity = 512;

class THtmlCssStylesheet {
public:
    THtmlCssStylesheet() = default;
    THtmlCssStylesheet(const THtmlCssStylesheet&) = delete;
    THtmlCssStylesheet& operator=(const THtmlCssStylesheet&) = delete;

    const std::vector<THtmlCssRule>& Rules() const { return FRules; }
    float ViewportWidth() const { return FViewportWidth; }
    void SetViewportWidth(float AWidth) { FViewportWidth = AWidth; }
    const std::string& CacheNamespace() const { return FCacheNamespace; }
    void SetCacheNamespace(std::string ANamespace) { FCacheNamespace = std::move(ANamespace); }

    void AddRule(const THtmlCssRule& ARule);
    // The selector of rule AIndex as compounds and combinators, tokenized when the
    // rule was added (matching runs for every candidate of every element).
    const std::vector<std::string>& RuleSelectorTokens(int AIndex) const { return FRuleTokens[static_cast<size_t>(AIndex)]; }
    // The ancestor keys of rule AIndex (SelectorAncestorKeys); empty when none apply.
    const std::vector<uint64_t>& RuleAncestorKeys(int AIndex) const { return FRuleAncestorKeys[static_cast<size_t>(AIndex)]; }
    // Indexes of every rule that can match ANode, by specificity, then source order.
    THtmlCandidateList GetCandidateRuleIndexes(const THtmlNode* ANode) const;

    bool TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const;
    // Keeps the first style stored under a key; the oldest of more than 512 goes.
    void StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle);
    size_t ResolvedStyleCount() const { return FResolvedCache.size(); }

    // The rules and indexes with an empty resolved-style cache.
    std::unique_ptr<THtmlCssStylesheet> CloneRulesOnly() const;

private:
    using TBuckets = std::vector<std::vector<int>>;
    struct TKeyIndex {
        std::vector<std::string> Keys;
        TBuckets Lists;
        std::unordered_map<std::string, size_t> Positions;
        const std::vector<int>* Find(const std::string& AKey) const;
        void Add(const std::string& AKey, int AIndex);
    };

    void IndexRule(const THtmlCssRule& ARule, int AIndex);

    std::vector<THtmlCssRule> FRules;
    std::vector<std::vector<std::string>> FRuleTokens;
    std::vector<std::vector<uint64_t>> FRuleAncestorKeys;
    std::vector<int> FUniversalRules;
    TKeyIndex FTagRules;
    TKeyIndex FClassRules;
    TKeyIndex FIdRules;
    TKeyIndex FTagClassRules;
    TKeyIndex FTagIdRules;
    std::unordered_map<THtmlResolvedStyleCacheKey, THtmlResolvedStyle, THtmlResolvedStyleCacheKeyHash> FResolvedCache;
    std::deque<THtmlResolvedStyleCacheKey> FResolvedCacheOrder;
    std::string FCacheNamespace;
    float FViewportWidth = 0;
};

bool ParseSelectorKey(std::string_view AKeyText, THtmlCssSelectorKind& AKind, std::string& ATag, std::string& AClass,
    std::string& AId);

// The hash of the element (tag, the 30 attributes the user-agent defaults read) and of
// the whole parent style except LinkHref.
THtmlResolvedStyleCacheKey ComputeResolvedStyleCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle);

// The key the cascade uses: ComputeResolvedStyleCacheKey extended by everything else
// the result depends on: the rules that matched (which covers sibling position,
// ancestors, attributes and :empty) and the facts the user-agent defaults read beyond
// the 30 attributes (a link's block content, control sizes, list nesting).
THtmlResolvedStyleCacheKey ComputeCascadeCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    const std::vector<int>& AMatchedRules);
// False for elements whose defaults depend on facts no key holds (select: its options).
bool IsCascadeCacheable(const THtmlNode* ANode);

// Number of entries in the process-wide candidate cache (for tests).
size_t CandidateRuleCacheCount();

}
