#pragma once

// The style rules of one document, filed by the key of their rightmost compound (tag,
// class, id, tag with class, tag with id; anything else in one universal list), with
// a per-sheet cache of resolved styles and a process-wide cache of candidate lists.
//
// A sheet is built once and then only read. The rules, their parsed declaration blocks
// and indexes are one immutable set shared by every copy (CloneRulesOnly copies a
// pointer); each copy has its own resolved-style cache, which makes a copy
// single-threaded: each thread uses its own. The candidate cache is shared by all
// threads under one lock.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "HtmlViewer/Style/CssDeclarations.h"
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
    // StyleText parsed once; AddRule parses it when it is missing.
    std::shared_ptr<const THtmlCssDeclarationBlock> Declarations;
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

// The candidate rules of one element key (tag, id, classes), in cascade order. Rules
// whose selector is one compound of tags, ids, classes and :not()/:is()/:where() of
// those depend on nothing else: they are matched once per key, and only the others are
// matched per element.
struct THtmlRuleCandidates {
    std::vector<int> Indexes; // every rule that can match
    std::vector<int> Matched; // decided by the key, and matching
    std::vector<int> ToMatch; // to be matched against each element
    uint64_t MatchedHashA = 0; // of Matched, for the cascade cache key
    uint64_t MatchedHashB = 0;
};
using THtmlRuleCandidatesPtr = std::shared_ptr<const THtmlRuleCandidates>;

inline constexpr size_t CandidateRuleCacheCapacity = 8192;
inline constexpr size_t ResolvedStyleCacheCapacity = 512;

class THtmlCssStylesheet {
public:
    THtmlCssStylesheet() = default;
    THtmlCssStylesheet(const THtmlCssStylesheet&) = delete;
    THtmlCssStylesheet& operator=(const THtmlCssStylesheet&) = delete;

    const std::vector<THtmlCssRule>& Rules() const { return FSet->Rules; }
    float ViewportWidth() const { return FViewportWidth; }
    void SetViewportWidth(float AWidth) { FViewportWidth = AWidth; }
    const std::string& CacheNamespace() const { return FCacheNamespace; }
    void SetCacheNamespace(std::string ANamespace) { FCacheNamespace = std::move(ANamespace); }

    void AddRule(const THtmlCssRule& ARule);
    // The selector of rule AIndex as compounds and combinators, tokenized when the
    // rule was added (matching runs for every candidate of every element).
    const std::vector<std::string>& RuleSelectorTokens(int AIndex) const { return FSet->Tokens[static_cast<size_t>(AIndex)]; }
    // The ancestor keys of rule AIndex (SelectorAncestorKeys); empty when none apply.
    const std::vector<uint64_t>& RuleAncestorKeys(int AIndex) const { return FSet->AncestorKeys[static_cast<size_t>(AIndex)]; }
    // Rules with the same selector tokens share a group number (below
    // SelectorGroupCount): one match result serves them all for an element.
    int RuleSelectorGroup(int AIndex) const { return FSet->SelectorGroup[static_cast<size_t>(AIndex)]; }
    size_t SelectorGroupCount() const { return FSet->SelectorGroups.size(); }
    // The parsed declaration block of rule AIndex.
    const THtmlCssDeclarationBlock& RuleDeclarations(int AIndex) const { return *FSet->Rules[static_cast<size_t>(AIndex)].Declarations; }
    // Indexes of every rule that can match ANode, by specificity, then source order.
    THtmlCandidateList GetCandidateRuleIndexes(const THtmlNode* ANode) const;
    THtmlRuleCandidatesPtr GetRuleCandidates(const THtmlNode* ANode) const;
    // True when rule A comes before rule B in cascade order.
    bool CascadesBefore(int A, int B) const;

    bool TryGetResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, THtmlResolvedStyle& AStyle) const;
    // The stored style under AKey, or nullptr; valid until the next StoreResolvedStyle.
    const THtmlResolvedStyle* FindResolvedStyle(const THtmlResolvedStyleCacheKey& AKey) const;
    // Keeps the first style stored under a key; the oldest of more than 512 goes.
    void StoreResolvedStyle(const THtmlResolvedStyleCacheKey& AKey, const THtmlResolvedStyle& AStyle);
    size_t ResolvedStyleCount() const { return FResolvedCache.size(); }

    // The rules and indexes with an empty resolved-style cache.
    std::unique_ptr<THtmlCssStylesheet> CloneRulesOnly() const;
    // Takes AFrom's resolved styles and candidate lists (AFrom keeps none) when both are
    // copies of one rule set with one cache namespace and viewport width and this copy has
    // resolved nothing yet; true when taken. A resolved style follows from its key and the
    // rules alone, so what one document's cascade resolved serves the next document of
    // the same rules (the nested fragments of a mail).
    bool AdoptResolvedStyles(THtmlCssStylesheet& AFrom);

private:
    using TBuckets = std::vector<std::vector<int>>;
    struct TKeyIndex {
        std::vector<std::string> Keys;
        TBuckets Lists;
        std::unordered_map<std::string, size_t> Positions;
        const std::vector<int>* Find(const std::string& AKey) const;
        void Add(const std::string& AKey, int AIndex);
    };
    struct TRuleSet {
        std::vector<THtmlCssRule> Rules;
        std::vector<std::vector<std::string>> Tokens;
        std::vector<std::vector<uint64_t>> AncestorKeys;
        std::vector<bool> DecidedByKey;
        std::vector<int> SelectorGroup;
        std::unordered_map<std::string, int> SelectorGroups; // by the tokens joined
        std::vector<int> UniversalRules;
        TKeyIndex TagRules;
        TKeyIndex ClassRules;
        TKeyIndex IdRules;
        TKeyIndex TagClassRules;
        TKeyIndex TagIdRules;
    };

    void IndexRule(const THtmlCssRule& ARule, int AIndex);
    // GetRuleCandidates without this copy's memo.
    THtmlRuleCandidatesPtr CollectRuleCandidates(const THtmlNode* ANode) const;

    std::shared_ptr<TRuleSet> FSet = std::make_shared<TRuleSet>(); // shared only once it is complete
    // This copy's candidate lists by the element's tag, id and class attribute as
    // written (before folding): most look-ups are answered here, without composing the
    // shared cache's key or taking its lock. Emptied when a rule is added.
    mutable std::unordered_map<std::string, THtmlRuleCandidatesPtr> FCandidateMemo;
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
// The same key from an element's candidates and the rules of ToMatch that matched it.
THtmlResolvedStyleCacheKey ComputeCascadeCacheKey(const THtmlNode* ANode, const THtmlResolvedStyle& AParentStyle,
    const THtmlRuleCandidates& ACandidates, const std::vector<int>& AMatchedToMatch);
// False for elements whose defaults depend on facts no key holds (select: its options).
bool IsCascadeCacheable(const THtmlNode* ANode);

// The digest of a parent style that cascade keys hold in place of the style.
struct THtmlStyleDigest {
    uint64_t A = 0;
    uint64_t B = 0;
};
THtmlStyleDigest ComputeCascadeParentDigest(const THtmlResolvedStyle& AStyle);
// On the calling thread, until the next call: a cascade key whose parent is the object
// at AStyle takes ADigest (computed by ComputeCascadeParentDigest of it) without
// looking at the style. The caller keeps the object unchanged while it is set and
// clears it (nullptr) before it changes or goes.
void SetCascadeParentDigestHint(const THtmlResolvedStyle* AStyle, THtmlStyleDigest ADigest);

// How many times the calling thread hashed a parent style for a cascade key (for tests).
uint64_t CascadeParentDigestComputations();

// Number of entries in the process-wide candidate cache (for tests).
size_t CandidateRuleCacheCount();

}
