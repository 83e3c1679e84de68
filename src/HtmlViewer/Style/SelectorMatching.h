#pragma once

// CSS selector matching on selector text, right to left, without a selector object.
// Supported: type, universal, id, class and attribute selectors, the combinators
// " ", ">", "+", "~", and the structural and logical pseudo-classes of mail HTML.
//
// Deliberate deviations from Selectors Level 4, kept because mail relies on them:
// ids and classes compare with A-Z folding (quirks-mode behaviour, which most mail
// renders in); every ">", "+" and "~" is a combinator wherever it stands (white space
// inside parentheses and brackets is not); dynamic
// pseudo-classes (:hover, :focus, :visited) and pseudo-elements never match; an+b
// arguments of :nth-child() never match; each combinator step takes the nearest
// candidate and never backtracks.
//
// Specificity: ids x 10000 + (classes, attributes, pseudo-classes) x 100 + types,
// the columns carrying into each other.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

// Nesting of parenthesised arguments (":is(", ":not(") that matching evaluates and
// specificity counts; rules nested deeper are dropped when they are added.
inline constexpr int MaxSelectorNesting = 32;

bool MatchesCssSelector(std::string_view ASelector, const THtmlNode* ANode);
bool MatchesCompoundSelector(std::string_view ACompound, const THtmlNode* ANode);
int SelectorSpecificity(std::string_view ASelector);
void CountCompoundSpecificity(std::string_view ACompound, int& AIds, int& AClasses, int& ATypes);
std::string LastCompoundOfSelector(std::string_view ASelector);
// The selectors of a list, split at commas outside parentheses, brackets and quotes.
std::vector<std::string> SplitSelectorList(std::string_view AText);
std::vector<std::string_view> SplitSelectorListViews(std::string_view AText);
// The deepest nesting of parentheses in the selector.
int SelectorNestingDepth(std::string_view ASelector);
std::string NormalizeSelectorWhitespace(std::string_view AText);
bool ClassListContainsWord(std::string_view AClassAttribute, std::string_view AWord);
std::string UnquoteSelectorValue(std::string_view AText);

// The complex selector as compounds and combinator tokens.
std::vector<std::string> TokenizeComplexSelector(std::string_view ASelector);
// MatchesCssSelector on a selector tokenized once beforehand.
bool MatchesTokenizedSelector(const std::vector<std::string>& ATokens, const THtmlNode* ANode);
// Whether the selector matches ANode in a document made of the subtree below AOutside
// alone (inside a bare body and html): the ancestors from AOutside up are not there.
// Nested content that is laid out as a document of its own is matched so.
bool MatchesTokenizedSelectorBelow(const std::vector<std::string>& ATokens, const THtmlNode* ANode, const THtmlNode* AOutside);

// True when the selector is one compound of types, ids, classes and :not(), :is() and
// :where() of such compounds: whether it matches depends on an element's tag, id and
// class attribute alone.
bool SelectorDependsOnlyOnKeys(const std::vector<std::string>& ATokens);

// A quick necessary condition for complex selectors, in the manner of the ancestor
// filters of browser engines: the tag, id and classes that compounds left of a child or
// descendant combinator require must occur on some ancestor. SelectorAncestorKeys
// gives a selector's required keys (false when it has a sibling combinator, which the
// filter cannot judge); THtmlAncestorFilter holds the keys of one element's ancestors.
bool SelectorAncestorKeys(const std::vector<std::string>& ATokens, std::vector<uint64_t>& AKeys);

class THtmlAncestorFilter {
public:
    explicit THtmlAncestorFilter(const THtmlNode* ANode);
    // False only when the selector certainly does not match.
    bool MayMatch(const std::vector<uint64_t>& AKeys) const;

private:
    std::vector<uint64_t> FKeys; // sorted
};

// While a scope is alive on its thread, the sibling positions below are computed once
// per parent, for all its children at once, so a style pass over a parent with n
// children costs O(n) instead of O(n) per child. The tree must not change while a
// scope is alive; scopes nest.
class TSiblingPositionScope {
public:
    TSiblingPositionScope();
    ~TSiblingPositionScope();
    TSiblingPositionScope(const TSiblingPositionScope&) = delete;
    TSiblingPositionScope& operator=(const TSiblingPositionScope&) = delete;

    struct TPositions;

private:
    std::unique_ptr<TPositions> FPositions;
    TPositions* FOuter;
};

const THtmlNode* PreviousElementSibling(const THtmlNode* ANode);
bool IsFirstElementChild(const THtmlNode* ANode);
bool IsLastElementChild(const THtmlNode* ANode);
bool IsOnlyElementChild(const THtmlNode* ANode);
int ElementChildIndex(const THtmlNode* ANode);
int ElementChildCount(const THtmlNode* ANode);
int ElementOfTypeIndex(const THtmlNode* ANode);
int ElementOfTypeCount(const THtmlNode* ANode);
bool IsOnlyOfType(const THtmlNode* ANode);
bool IsEmptyElement(const THtmlNode* ANode);
bool IsRootElement(const THtmlNode* ANode);
bool HasLinkHref(const THtmlNode* ANode);

}
