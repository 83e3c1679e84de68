/*
 * Decides whether an element of the node tree matches a CSS selector, and works out selector
 * specificity. A complex selector is cut into compounds and combinators, then matched from the
 * last compound leftwards, each step moving to an ancestor or an earlier sibling. Ancestor hashes
 * can rule a selector out before that walk. While a TSiblingPositionScope lives on the thread,
 * sibling questions are answered from an index built once per parent, so the tree has to stay
 * unchanged until the scope ends. Matching, specificity and the keys-only test each scan compounds
 * themselves, so a syntax change must reach all of them.
 */
#include "HtmlViewer/Style/SelectorMatching.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "HtmlViewer/Dom/FlatKeyTable.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/FastText.h"

namespace HtmlViewer {

namespace {

    bool IsCompoundBreak(char c)
    {
        return c == '#' || c == '.' || c == ':' || c == '[';
    }

    // End of a name starting at AStart: the next "#", ".", ":" or "[".
    size_t NameEnd(std::string_view AText, size_t AStart)
    {
        size_t i = AStart;
        while (i < AText.size() && !IsCompoundBreak(AText[i]))
            ++i;
        return i;
    }

    // End of a pseudo-class name with its parenthesised argument.
    size_t PseudoEnd(std::string_view AText, size_t AStart)
    {
        // Breaks count only outside parentheses, so for ":not(.a:empty).b", read from behind the
        // first colon, the scan passes ".a:empty" and stops at ".b".
        int depth = 0;
        size_t i = AStart;
        while (i < AText.size()) {
            char c = AText[i];
            if (c == '(')
                ++depth;
            else if (c == ')' && depth > 0)
                --depth;
            else if (depth == 0 && IsCompoundBreak(c))
                break;
            ++i;
        }
        return i;
    }

    // The attribute's value, trimmed, without a copy.
    std::string_view AttributeView(const THtmlNode* ANode, std::string_view AName)
    {
        // The view points into the node's own attribute storage, so it is good only while the
        // node's attributes stay unchanged. A missing attribute and a blank one both come back
        // empty.
        int index = ANode->Attributes.IndexOfName(AName);
        return index < 0 ? std::string_view() : CssTrim(ANode->Attributes[index].Value);
    }

    // Declared early because the "~" step of the matcher needs it, while its body needs the
    // sibling index defined further down.
    const THtmlNode* NearestPreviousSiblingMatching(const THtmlNode* ANode, std::string_view ACompound);

    // Position after the ")" matching the "(" at AOpen, or the end.
    size_t MatchingParen(std::string_view AText, size_t AOpen)
    {
        int depth = 0;
        for (size_t i = AOpen; i < AText.size(); ++i) {
            if (AText[i] == '(')
                ++depth;
            else if (AText[i] == ')' && --depth == 0)
                return i;
        }
        // Without a matching ")" the result is the text's length, which callers use to recognise
        // an unclosed argument.
        return AText.size();
    }

    bool IsCombinator(std::string_view AToken)
    {
        return AToken == ">" || AToken == "+" || AToken == "~";
    }

    bool IsCombinatorChar(char c)
    {
        return c == '>' || c == '+' || c == '~';
    }

    // White space outside parentheses and brackets, or any ">", "+" or "~" (a
    // combinator wherever it stands): the text is no compound.
    bool HasTopLevelSpaceOrCombinator(std::string_view AText)
    {
        // In ":is(h3, h4)" the space sits at depth 1 and is accepted, while "h3 h4" is refused at
        // its space.
        int depth = 0;
        for (char c : AText) {
            if (c == '(' || c == '[')
                ++depth;
            else if ((c == ')' || c == ']') && depth > 0)
                --depth;
            else if (IsCombinatorChar(c) || (depth == 0 && IsCssSpaceChar(c)))
                return true;
        }
        return false;
    }

    // Calls AVisit with every compound of a complex selector as a view, split as
    // TokenizeComplexSelector splits it.
    template <typename F>
    void ForEachCompound(std::string_view ASelector, F&& AVisit)
    {
        int depth = 0;
        size_t start = 0;
        // Neighbouring separators leave empty pieces between them, which are skipped: "a > b" is
        // cut at the space, the ">" and the second space, and only "a" and "b" are visited.
        auto flush = [&](size_t AEnd) {
            std::string_view compound = CssTrim(ASelector.substr(start, AEnd - start));
            if (!compound.empty())
                AVisit(compound);
        };
        for (size_t i = 0; i < ASelector.size(); ++i) {
            char c = ASelector[i];
            if (c == '(' || c == '[')
                ++depth;
            else if ((c == ')' || c == ']') && depth > 0)
                --depth;
            else if (IsCombinatorChar(c) || (depth == 0 && IsCssSpaceChar(c))) {
                flush(i);
                start = i + 1;
            }
        }
        // No separator follows the last compound, so it has to be handed over here.
        flush(ASelector.size());
        Velmora::Core::CountScanWork(ASelector.size() + 1);
    }

    // Parity or exact position; an+b forms never hold.
    bool NthHolds(std::string_view AArgument, int APosition)
    {
        std::string argument = CssTrimLower(AArgument);
        // Position 0 means the node is no element child. It fails "odd" by itself, but 0 % 2 is 0,
        // so "even" needs the extra test for a position above 0.
        if (argument == "odd")
            return APosition % 2 == 1;
        if (argument == "even")
            return APosition > 0 && APosition % 2 == 0;
        if (argument.empty() || !std::all_of(argument.begin(), argument.end(), IsAsciiDigit))
            return false;
        // Nine digits reach at most 999999999, which fits an int; a longer number could make
        // std::stoi throw.
        if (argument.size() > 9)
            return false;
        int n = std::stoi(argument);
        return n > 0 && n == APosition;
    }

    // Tests one pseudo-class, given without its leading colon. An unknown name, or a known one
    // with an argument where none belongs (or the reverse), does not hold. :is(), :where() and
    // :not() call back into MatchesCompoundSelector, which limits how deep this recursion goes.
    bool PseudoClassHolds(std::string_view APseudo, const THtmlNode* ANode)
    {
        size_t open = APseudo.find('(');
        std::string name = AsciiLower(APseudo.substr(0, open));
        std::string_view argument;
        if (open != std::string_view::npos) {
            // The last ")" closes the argument, so nested parentheses stay inside it:
            // "not(:is(a))" yields ":is(a)".
            size_t close = APseudo.rfind(')');
            if (close == std::string_view::npos || close < open)
                return false;
            argument = APseudo.substr(open + 1, close - open - 1);
        }
        bool hasArgument = open != std::string_view::npos;
        if (!hasArgument) {
            if (name == "first-child")
                return IsFirstElementChild(ANode);
            if (name == "last-child")
                return IsLastElementChild(ANode);
            if (name == "only-child")
                return IsOnlyElementChild(ANode);
            if (name == "first-of-type")
                return ElementOfTypeIndex(ANode) == 1;
            if (name == "last-of-type")
                return ElementOfTypeIndex(ANode) > 0 && ElementOfTypeIndex(ANode) == ElementOfTypeCount(ANode);
            if (name == "only-of-type")
                return IsOnlyOfType(ANode);
            if (name == "empty")
                return IsEmptyElement(ANode);
            if (name == "root")
                return IsRootElement(ANode);
            if (name == "link" || name == "any-link")
                return HasLinkHref(ANode);
            return false;
        }
        if (name == "nth-child")
            return NthHolds(argument, ElementChildIndex(ANode));
        if (name == "nth-last-child") {
            // Counts from the end: the fourth of five children has position 5 - 4 + 1 = 2. The
            // test for index > 0 keeps a node that is no element child from getting a position of
            // count + 1.
            int index = ElementChildIndex(ANode);
            return index > 0 && NthHolds(argument, ElementChildCount(ANode) - index + 1);
        }
        if (name == "nth-of-type")
            return NthHolds(argument, ElementOfTypeIndex(ANode));
        if (name == "nth-last-of-type") {
            int index = ElementOfTypeIndex(ANode);
            return index > 0 && NthHolds(argument, ElementOfTypeCount(ANode) - index + 1);
        }
        if (name == "is" || name == "where") {
            std::string_view trimmed = CssTrim(argument);
            if (trimmed.empty())
                return false;
            // One matching item is enough. Each item must be a single compound, since
            // MatchesCompoundSelector refuses items with combinators or top-level spaces.
            for (std::string_view item : SplitSelectorListViews(trimmed))
                if (MatchesCompoundSelector(item, ANode))
                    return true;
            return false;
        }
        if (name == "not") {
            std::string_view trimmed = CssTrim(argument);
            // This has to be refused before the negation: MatchesCompoundSelector returns false
            // for a text that is no compound, and negating that would make the pseudo-class hold
            // for every element.
            if (trimmed.empty() || HasTopLevelSpaceOrCombinator(trimmed))
                return false;
            return !MatchesCompoundSelector(trimmed, ANode);
        }
        return false;
    }

    // Tests the text between "[" and "]". With an operator, the name is the part before it and the
    // expected value the part after it, with or without quotes.
    bool AttributeTestHolds(std::string_view ATest, const THtmlNode* ANode)
    {
        std::string_view test = CssTrim(ATest);
        if (test.empty())
            return false;
        std::string_view op;
        size_t at = std::string_view::npos;
        // The plain "=" comes last because the other operators contain it; tried earlier, it would
        // split "lang|=en" into "lang|" and "en".
        for (std::string_view candidate : { "|=", "^=", "$=", "*=", "=" }) {
            at = test.find(candidate);
            if (at != std::string_view::npos) {
                op = candidate;
                break;
            }
        }
        std::string name = CssTrimLower(op.empty() ? test : test.substr(0, at));
        if (name.empty())
            return false;
        std::string value = ANode->Attr(name);
        if (op.empty())
            return !value.empty();
        std::string expected = UnquoteSelectorValue(test.substr(at + op.size()));
        if (op == "=")
            return FastSameText(value, expected);
        if (op == "^=")
            return FastStartsText(expected, value);
        if (op == "$=")
            return FastEndsText(expected, value);
        if (op == "*=")
            return !expected.empty() && FastContainsText(value, expected);
        // "|="
        return FastSameText(value, expected)
            || (value.size() > expected.size() && FastStartsText(expected, value) && value[expected.size()] == '-');
    }

    // Nesting of :is()/:not() arguments evaluated; deeper arguments never match.
    thread_local int SelectorNesting = 0;

}

namespace {

    // FNV-1a of a kind letter and the A-Z folded name.
    uint64_t AncestorKey(char AKind, std::string_view AName)
    {
        // The kind letter goes in first, so a tag, a class and an id of the same name get
        // different keys. Folding gives "UL" and "ul" one key. Selector and ancestor keys both
        // come from here; if they were hashed differently, the filter would reject selectors that
        // match.
        uint64_t hash = 0xCBF29CE484222325ull;
        hash = (hash ^ static_cast<uint8_t>(AKind)) * 0x100000001B3ull;
        for (char c : AName)
            hash = (hash ^ static_cast<uint8_t>(AsciiLowerChar(c))) * 0x100000001B3ull;
        return hash;
    }

}

// Collects a key for each tag, id and class that some ancestor must have for the selector to
// match. For "ul.nav > li a" these are tag ul, class nav and tag li. False means that the filter
// cannot be used, and AKeys is then empty.
bool SelectorAncestorKeys(const std::vector<std::string>& ATokens, std::vector<uint64_t>& AKeys)
{
    AKeys.clear();
    // A compound before "+" or "~" is matched against a sibling, which the ancestor filter does
    // not hold, so a selector with such a combinator yields no keys at all.
    for (const std::string& token : ATokens)
        if (token == "+" || token == "~")
            return false;
    // The last token is left out because it describes the element itself and not an ancestor.
    for (size_t t = 0; t + 1 < ATokens.size(); ++t) {
        std::string_view c = ATokens[t];
        if (c == ">")
            continue;
        // Only the plain leading pieces: pseudo-classes (:not, :is) and attribute tests
        // are left to the matcher.
        size_t i = 0;
        while (i < c.size()) {
            char head = c[i];
            // Stopping here also skips plain pieces that follow. That is harmless, since fewer
            // keys only make the filter less strict, whereas reading a name out of :not(.x) would
            // demand a class that must be absent.
            if (head == ':' || head == '[')
                break;
            if (head == '#' || head == '.') {
                size_t end = NameEnd(c, i + 1);
                if (end > i + 1)
                    AKeys.push_back(AncestorKey(head == '#' ? 'i' : 'c', c.substr(i + 1, end - i - 1)));
                i = end;
            } else if (head == '*') {
                ++i;
            } else {
                size_t end = NameEnd(c, i);
                AKeys.push_back(AncestorKey('t', c.substr(i, end - i)));
                i = end;
            }
        }
    }
    // A selector such as "* > p" gives nothing to look up, so it is reported as unusable as well.
    return !AKeys.empty();
}

// Takes a snapshot of the tags, ids and classes of all element ancestors, starting at the parent;
// the node's own names are not included. Later changes to the tree or its attributes do not reach
// it. A null node gives an empty filter.
THtmlAncestorFilter::THtmlAncestorFilter(const THtmlNode* ANode)
{
    for (const THtmlNode* node = ANode != nullptr ? ANode->Parent : nullptr; node != nullptr; node = node->Parent) {
        if (!node->IsElement())
            continue;
        FKeys.push_back(AncestorKey('t', node->TagName));
        std::string id = node->Attr("id");
        if (!id.empty())
            FKeys.push_back(AncestorKey('i', id));
        std::string classes = node->Attr("class");
        size_t start = 0;
        // Running to i == size() closes the last class name, which no space follows. The list is
        // cut at spaces and trimmed just as in ClassListContainsWord; a class found there but
        // missing here would wrongly rule a selector out.
        for (size_t i = 0; i <= classes.size(); ++i) {
            if (i < classes.size() && classes[i] != ' ')
                continue;
            std::string_view name = CssTrim(std::string_view(classes).substr(start, i - start));
            if (!name.empty())
                FKeys.push_back(AncestorKey('c', name));
            start = i + 1;
        }
    }
    // MayMatch searches by halves and so relies on this order. Duplicate keys from several
    // ancestors may stay.
    std::sort(FKeys.begin(), FKeys.end());
}

// A false result is final, as equal names always have equal keys. True only means that the full
// match has to run: the order of the ancestors is not checked, the keys may come from different
// ancestors than the selector demands, and two names can share a hash. No keys at all gives true.
bool THtmlAncestorFilter::MayMatch(const std::vector<uint64_t>& AKeys) const
{
    for (uint64_t key : AKeys)
        if (!std::binary_search(FKeys.begin(), FKeys.end(), key))
            return false;
    return true;
}

std::string NormalizeSelectorWhitespace(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (char c : AText) {
        if (c == '\t' || c == '\r' || c == '\n')
            c = ' ';
        // Drops leading spaces and all but the first of a run, so tabs and line breaks between
        // words shrink to one space. At most one trailing space is left for the loop below.
        if (c == ' ' && (result.empty() || result.back() == ' '))
            continue;
        result += c;
    }
    while (!result.empty() && result.back() == ' ')
        result.pop_back();
    return std::string(CssTrim(result));
}

// Splits a complex selector into compounds and one-character combinators, in source order. "ul >
// li:is(.a, .b)" gives "ul", ">" and "li:is(.a, .b)". A descendant combinator gets no token of its
// own: two compounds standing side by side mean it. The text is one selector and not a
// comma-separated list.
std::vector<std::string> TokenizeComplexSelector(std::string_view ASelector)
{
    // White space inside parentheses and brackets belongs to its compound (":is(h3, h4)",
    // "[title='a b']"); elsewhere it separates compounds.
    std::vector<std::string> tokens;
    std::string current;
    int depth = 0;
    auto flush = [&] {
        while (!current.empty() && current.back() == ' ')
            current.pop_back();
        if (!current.empty())
            tokens.push_back(std::move(current));
        // A moved-from string has an unspecified value, so it is cleared before the next compound
        // is gathered.
        current.clear();
    };
    for (char c : ASelector) {
        if (IsCombinatorChar(c)) {
            flush();
            tokens.emplace_back(1, c);
            continue;
        }
        if (IsCssSpaceChar(c)) {
            if (depth == 0)
                flush();
            else if (!current.empty() && current.back() != ' ')
                current += ' ';
            continue;
        }
        if (c == '(' || c == '[')
            ++depth;
        else if ((c == ')' || c == ']') && depth > 0)
            --depth;
        current += c;
    }
    flush();
    Velmora::Core::CountScanWork(ASelector.size() + 1);
    return tokens;
}

// Tokenizes the text on each call, so code that tests one selector against many nodes does better
// to keep the tokens and use MatchesTokenizedSelector.
bool MatchesCssSelector(std::string_view ASelector, const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    return MatchesTokenizedSelector(TokenizeComplexSelector(ASelector), ANode);
}

namespace {

    // A compound that an element of tag ATag with no attributes matches wherever it
    // stands: the universal selector, the bare tag, and for the root :root.
    bool MatchesBareElement(std::string_view ACompound, std::string_view ATag)
    {
        const std::string_view compound = CssTrim(ACompound);
        if (compound == "*" || Velmora::Core::AsciiEqualsIgnoreCase(compound, ATag))
            return true;
        return ATag == "html"
            && (Velmora::Core::AsciiEqualsIgnoreCase(compound, ":root")
                || Velmora::Core::AsciiEqualsIgnoreCase(compound, "html:root"));
    }

    // Matches the tokens right to left from ANode. With AOutside, the ancestors above it (and
    // AOutside itself) are replaced by a bare body and html, as a document holding only the
    // subtree below AOutside has them; without it the walk ends at the tree's root.
    bool MatchesTokensWithAncestry(const std::vector<std::string>& tokens, const THtmlNode* ANode, const THtmlNode* AOutside)
    {
        if (ANode == nullptr)
            return false;
        // The last compound has to match the element itself. Testing it first ends most failing
        // calls before any walk, and it also rejects an empty selector and one that ends in a
        // combinator.
        if (tokens.empty() || IsCombinator(tokens.back()) || !MatchesCompoundSelector(tokens.back(), ANode))
            return false;
        // Steps above the subtree: 0 in it, 1 at the bare body, 2 at the bare html.
        int bare = 0;
        auto bareTag = [&]() { return bare == 1 ? std::string_view("body") : std::string_view("html"); };
        const THtmlNode* current = ANode;
        auto parentOf = [&](const THtmlNode* ANodeInTree) -> const THtmlNode* {
            const THtmlNode* parent = ANodeInTree->Parent;
            // AOutside counts as the end of the tree. When it is null, the same comparison simply
            // returns null at the real root.
            return parent == AOutside ? nullptr : parent;
        };
        // Moves one step up: false above the bare html (or above the root of the tree).
        auto stepUp = [&]() {
            // Once above the subtree, current stays where it was and only the counter moves: 1 is
            // body, 2 is html, and 3 ends the walk.
            if (bare > 0) {
                ++bare;
                return bare <= 2;
            }
            const THtmlNode* parent = parentOf(current);
            if (parent == nullptr) {
                // A whole document has nothing above its root.
                if (AOutside == nullptr)
                    return false;
                // For a p directly below AOutside, "body p" matches here: the step up lands on the
                // bare body, whatever AOutside really is.
                bare = 1;
                return true;
            }
            current = parent;
            return true;
        };
        auto matchesHere = [&](const std::string& ACompound) {
            return bare > 0 ? MatchesBareElement(ACompound, bareTag()) : MatchesCompoundSelector(ACompound, current);
        };
        // Set after a ">" has been read and valid for the next compound to its left, which then
        // gets exactly one step up instead of a search.
        bool child = false;
        // The index is signed because it runs below zero: a selector of one compound starts at -1
        // and skips the loop.
        for (int i = static_cast<int>(tokens.size()) - 2; i >= 0; --i) {
            const std::string& token = tokens[static_cast<size_t>(i)];
            if (token == ">") {
                child = true;
                continue;
            }
            if (token == "+" || token == "~") {
                // A sibling combinator needs a compound on its left, and the bare body and html
                // have no siblings.
                if (i == 0 || bare > 0)
                    return false;
                const std::string& compound = tokens[static_cast<size_t>(i - 1)];
                if (IsCombinator(compound))
                    return false;
                const THtmlNode* sibling = nullptr;
                if (token == "+") {
                    sibling = PreviousElementSibling(current);
                    if (sibling == nullptr || !MatchesCompoundSelector(compound, sibling))
                        return false;
                } else {
                    sibling = NearestPreviousSiblingMatching(current, compound);
                    if (sibling == nullptr)
                        return false;
                }
                current = sibling;
                // The compound left of the combinator has been used up here. For "h2 + p" i goes
                // from 1 to 0, and the loop's own step then ends at -1, so "h2" is not matched a
                // second time as an ancestor.
                --i;
                child = false;
                continue;
            }
            if (child) {
                if (!stepUp() || !matchesHere(token))
                    return false;
                child = false;
                continue;
            }
            bool found = false;
            // A descendant step climbs until some ancestor matches; running out of ancestors fails
            // the whole selector.
            while (!found && stepUp())
                found = matchesHere(token);
            if (!found)
                return false;
        }
        return true;
    }

}

bool MatchesTokenizedSelector(const std::vector<std::string>& tokens, const THtmlNode* ANode)
{
    return MatchesTokensWithAncestry(tokens, ANode, nullptr);
}

// Matches as if the subtree below AOutside were a document of its own, so real ancestors from
// AOutside upwards have no influence on the result.
bool MatchesTokenizedSelectorBelow(const std::vector<std::string>& ATokens, const THtmlNode* ANode, const THtmlNode* AOutside)
{
    return MatchesTokensWithAncestry(ATokens, ANode, AOutside);
}

// Tests one element against a compound such as "a.b[href]:first-child". All pieces have to hold,
// and a malformed piece makes the whole compound fail. It recurses through :is(), :where() and
// :not(), with the depth kept per thread.
bool MatchesCompoundSelector(std::string_view ACompound, const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    // Compounds of a tokenized selector hold no white space: only other texts need
    // normalising.
    Velmora::Core::CountScanWork(1);
    std::string_view compound = CssTrim(ACompound);
    if (compound.empty() || HasTopLevelSpaceOrCombinator(compound))
        return false;
    if (compound == "*")
        return true;
    if (SelectorNesting >= MaxSelectorNesting)
        return false;
    ++SelectorNesting;
    // The guard undoes the increment on each of the many returns below. It is declared directly
    // after the increment; a return placed between the two would leave the depth raised for the
    // rest of the thread's life.
    struct TGuard {
        ~TGuard() { --SelectorNesting; }
    } guard;

    // Classes, attribute tests and pseudo-classes are tested as they are read, so a
    // failing compound stops at its first failing piece; the type and the id are the
    // last ones written and are tested at the end.
    std::string_view c = compound;
    std::string_view type;
    std::string_view id;
    std::string_view classAttribute;
    // The class attribute is looked up at the first class piece only and then reused, so ".a.b.c"
    // costs one look-up and a compound without classes none.
    bool classRead = false;
    size_t i = 0;
    if (c[0] == '*')
        i = 1;
    while (i < c.size()) {
        char head = c[i];
        if (head == '#' || head == '.') {
            size_t end = NameEnd(c, i + 1);
            // A "#" or "." with no name after it makes the compound invalid.
            if (end == i + 1)
                return false;
            std::string_view name = c.substr(i + 1, end - i - 1);
            if (head == '#') {
                id = name;
            } else {
                if (!classRead) {
                    classAttribute = AttributeView(ANode, "class");
                    classRead = true;
                }
                if (!ClassListContainsWord(classAttribute, name))
                    return false;
            }
            i = end;
        } else if (head == '[') {
            size_t close = c.find(']', i + 1);
            if (close == std::string_view::npos || CssTrim(c.substr(i + 1, close - i - 1)).empty())
                return false;
            if (!AttributeTestHolds(c.substr(i + 1, close - i - 1), ANode))
                return false;
            i = close + 1;
        } else if (head == ':') {
            // A double colon as in "::before" ends at once with an empty name, so a compound with
            // a pseudo-element matches no element.
            size_t end = PseudoEnd(c, i + 1);
            if (end == i + 1 || !PseudoClassHolds(c.substr(i + 1, end - i - 1), ANode))
                return false;
            i = end;
        } else {
            // The current character starts no other piece, so the name has at least one character
            // and the loop always advances.
            size_t end = NameEnd(c, i);
            type = c.substr(i, end - i);
            i = end;
        }
    }
    if (!type.empty() && type != "*" && !(ANode->IsElement() && FastSameText(ANode->TagName, type)))
        return false;
    if (!id.empty() && !FastSameText(AttributeView(ANode, "id"), id))
        return false;
    return true;
}

namespace {

    // The two counters call each other: a selector is counted compound by compound, and a compound
    // with :is() counts each item of its list as a selector.
    void CountSelectorSpecificity(std::string_view ASelector, int ANesting, int& AIds, int& AClasses, int& ATypes);

    // The columns of one compound whose arguments sit ANesting levels deep; arguments
    // at the nesting limit count nothing (their rules are dropped when added).
    void CountCompound(std::string_view ACompound, int ANesting, int& AIds, int& AClasses, int& ATypes)
    {
        std::string_view c = ACompound;
        size_t i = 0;
        while (i < c.size()) {
            char head = c[i];
            if (head == '#') {
                ++AIds;
                i = NameEnd(c, i + 1);
            } else if (head == '.') {
                ++AClasses;
                i = NameEnd(c, i + 1);
            } else if (head == ':') {
                std::string_view rest = c.substr(i + 1);
                bool isNot = FastStartsText("not(", rest);
                bool isIs = FastStartsText("is(", rest);
                // The argument decides the weight here, not the pseudo-class itself: :not() adds
                // the counts of its argument, :is() those of its heaviest item, and :where() adds
                // nothing.
                if (isNot || isIs || FastStartsText("where(", rest)) {
                    // The test above has already seen the "(", so this search cannot fail.
                    size_t open = c.find('(', i);
                    size_t close = MatchingParen(c, open);
                    Velmora::Core::CountScanWork(close - open + 1);
                    std::string_view argument = CssTrim(c.substr(open + 1, std::min(close, c.size()) - open - 1));
                    if (ANesting + 1 < MaxSelectorNesting && !argument.empty()) {
                        if (isNot) {
                            CountCompound(argument, ANesting + 1, AIds, AClasses, ATypes);
                        } else if (isIs) {
                            int best = 0;
                            for (std::string_view item : SplitSelectorListViews(argument)) {
                                int ids = 0, classes = 0, types = 0;
                                CountSelectorSpecificity(item, ANesting + 1, ids, classes, types);
                                // The three counts are packed into one number so that items can be
                                // compared, and unpacked afterwards: 10203 stands for 1 id, 2
                                // classes and 3 types.
                                best = std::max(best, ids * 10000 + classes * 100 + types);
                            }
                            AIds += best / 10000;
                            AClasses += (best % 10000) / 100;
                            ATypes += best % 100;
                        }
                    }
                    // close is the index of the ")" itself, so scanning goes on one past it. For
                    // an unclosed argument it equals the length, and the loop ends.
                    i = close + 1;
                } else {
                    // Other pseudo-classes weigh as much as a class, as attribute tests do below.
                    ++AClasses;
                    i = NameEnd(c, i + 1);
                }
            } else if (head == '[') {
                ++AClasses;
                size_t close = c.find(']', i + 1);
                i = close == std::string_view::npos ? c.size() : close + 1;
            } else if (head == '*') {
                ++i;
            } else {
                ++ATypes;
                i = NameEnd(c, i);
            }
        }
    }

    void CountSelectorSpecificity(std::string_view ASelector, int ANesting, int& AIds, int& AClasses, int& ATypes)
    {
        ForEachCompound(ASelector, [&](std::string_view ACompound) { CountCompound(ACompound, ANesting, AIds, AClasses, ATypes); });
    }

}

void CountCompoundSpecificity(std::string_view ACompound, int& AIds, int& AClasses, int& ATypes)
{
    CountCompound(ACompound, 0, AIds, AClasses, ATypes);
}

// For "#nav li:is(.a, b) a" the id gives 10000, the heavier item .a gives 100, and li and a give 1
// each, 10102 in total. A larger value means a more specific selector.
int SelectorSpecificity(std::string_view ASelector)
{
    int ids = 0;
    int classes = 0;
    int types = 0;
    CountSelectorSpecificity(ASelector, 0, ids, classes, types);
    return ids * 10000 + classes * 100 + types;
}

// Counts parentheses of every kind, so ":nth-child(2)" has depth 1 and ":not(:is(a))" depth 2. A
// stray ")" is ignored, which keeps the depth from going negative.
int SelectorNestingDepth(std::string_view ASelector)
{
    int depth = 0;
    int deepest = 0;
    for (char c : ASelector) {
        if (c == '(')
            deepest = std::max(deepest, ++depth);
        else if (c == ')' && depth > 0)
            --depth;
    }
    Velmora::Core::CountScanWork(ASelector.size() + 1);
    return deepest;
}

namespace {

    // True when the result depends on nothing but the element's tag, id and classes, so that two
    // elements alike in these get the same answer. Attribute tests and pseudo-classes about
    // position, content or links give false, and so do malformed or too deeply nested texts.
    bool CompoundDependsOnlyOnKeys(std::string_view ACompound, int ANesting)
    {
        std::string_view c = CssTrim(ACompound);
        if (c.empty() || ANesting >= MaxSelectorNesting || HasTopLevelSpaceOrCombinator(c))
            return false;
        size_t i = 0;
        while (i < c.size()) {
            char head = c[i];
            if (head == '#' || head == '.') {
                size_t end = NameEnd(c, i + 1);
                if (end == i + 1)
                    return false;
                i = end;
            } else if (head == '[') {
                return false;
            } else if (head == ':') {
                std::string_view rest = c.substr(i + 1);
                bool isNot = FastStartsText("not(", rest);
                if (!isNot && !FastStartsText("is(", rest) && !FastStartsText("where(", rest))
                    return false;
                size_t open = c.find('(', i);
                size_t close = MatchingParen(c, open);
                // An argument that is never closed is refused.
                if (close >= c.size())
                    return false;
                std::string_view argument = CssTrim(c.substr(open + 1, close - open - 1));
                if (argument.empty())
                    return false;
                if (isNot) {
                    if (!CompoundDependsOnlyOnKeys(argument, ANesting + 1))
                        return false;
                } else {
                    // Each item has to pass, because any one of them can decide the result of the
                    // list.
                    for (std::string_view item : SplitSelectorListViews(argument))
                        if (!CompoundDependsOnlyOnKeys(item, ANesting + 1))
                            return false;
                }
                i = close + 1;
                // Only the end of the compound or another piece may follow.
                if (i < c.size() && !IsCompoundBreak(c[i]))
                    return false;
            } else {
                // The type (or "*"), which matching reads up to the next piece.
                i = NameEnd(c, i);
            }
        }
        return true;
    }

}

bool SelectorDependsOnlyOnKeys(const std::vector<std::string>& ATokens)
{
    // A second token would bring in an ancestor or a sibling, whose names are not the element's
    // own.
    return ATokens.size() == 1 && CompoundDependsOnlyOnKeys(ATokens[0], 0);
}

std::string LastCompoundOfSelector(std::string_view ASelector)
{
    std::vector<std::string> tokens = TokenizeComplexSelector(ASelector);
    // Trailing combinators are passed over, so "ul > li >" still gives "li". A text without any
    // compound gives an empty string.
    for (auto it = tokens.rbegin(); it != tokens.rend(); ++it)
        if (!IsCombinator(*it))
            return *it;
    return {};
}

std::vector<std::string_view> SplitSelectorListViews(std::string_view AText)
{
    Velmora::Core::CountScanWork(AText.size() + 1);
    return SplitCssTopLevel(AText, ',', true);
}

std::vector<std::string> SplitSelectorList(std::string_view AText)
{
    std::vector<std::string> items;
    // Each item is copied into a string of its own, so the result stays usable after AText is
    // gone.
    for (std::string_view item : SplitSelectorListViews(AText))
        items.emplace_back(item);
    return items;
}

bool ClassListContainsWord(std::string_view AClassAttribute, std::string_view AWord)
{
    std::string_view word = CssTrim(AWord);
    // An empty word has to be refused here: two spaces in a row leave an empty piece in the loop
    // below, which would count as equal to it.
    if (CssTrim(AClassAttribute).empty() || word.empty())
        return false;
    size_t start = 0;
    // The extra round at i == size() compares the last word, which has no space after it.
    for (size_t i = 0; i <= AClassAttribute.size(); ++i) {
        if (i < AClassAttribute.size() && AClassAttribute[i] != ' ')
            continue;
        if (FastSameText(CssTrim(AClassAttribute.substr(start, i - start)), word))
            return true;
        start = i + 1;
    }
    return false;
}

std::string UnquoteSelectorValue(std::string_view AText)
{
    std::string_view text = CssTrim(AText);
    // The length test keeps a lone quote character from serving as both opening and closing quote.
    // Quotes that do not pair up remain part of the value, and white space just inside a pair is
    // trimmed.
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') && text.back() == text.front())
        text = CssTrim(text.substr(1, text.size() - 2));
    return std::string(text);
}

// The element positions of every child of the parents met so far.
struct TSiblingPositionScope::TPositions {
    // Indexes are 1-based; 0 means that the node has no place among element children.
    struct TPosition {
        const THtmlNode* PreviousElement = nullptr;
        int ElementIndex = 0;
        int ElementCount = 0;
        int OfTypeIndex = 0;
        int OfTypeCount = 0;
    };
    // By node address, in flat tables: an allocation per child made the memory of long
    // sibling lists, not the matching, the cost of styling them.
    TFlatKeyTable<TPosition> ByNode;
    // Parents whose children are already in ByNode. Each is indexed once, so children added or
    // removed later in the scope's life go unnoticed.
    TFlatKeyTable<bool> IndexedParents;
    // Per parent and compound of a "~" combinator: the element indexes (1-based) of
    // the children that match the compound, ascending. Only matches are stored, so
    // memory stays within the matching work.
    struct TMatchesKey {
        const THtmlNode* Parent;
        uint64_t CompoundHash;
        bool operator==(const TMatchesKey&) const = default;
    };
    struct TMatchesKeyHash {
        size_t operator()(const TMatchesKey& AKey) const
        {
            return std::hash<const void*>()(AKey.Parent) ^ static_cast<size_t>(AKey.CompoundHash * 0x9E3779B97F4A7C15ull);
        }
    };
    struct TMatches {
        // The full text is kept beside its hash so that two compounds with the same hash can be
        // told apart. Indexes and Nodes run in parallel: entry k of one belongs to entry k of the
        // other.
        std::string Compound;
        std::vector<int> Indexes;
        std::vector<const THtmlNode*> Nodes;
    };
    std::unordered_map<TMatchesKey, TMatches, TMatchesKeyHash> SiblingMatches;

    // Gives null for a node without a parent and for one that is no element. The first question
    // about any child indexes all children of its parent. The pointer leads into a table that
    // grows as more parents are indexed, so callers copy what they need straight away.
    const TPosition* Find(const THtmlNode* ANode)
    {
        if (ANode == nullptr || ANode->Parent == nullptr || !ANode->IsElement())
            return nullptr;
        if (IndexedParents.TryEmplace(NodeKey(ANode->Parent), true).second)
            IndexChildren(ANode->Parent);
        return ByNode.Find(NodeKey(ANode));
    }

private:
    void IndexChildren(const THtmlNode* AParent)
    {
        const THtmlNodeList& children = AParent->Children;
        // Makes room for the whole list up front, so the table need not grow repeatedly while a
        // long one is entered.
        ByNode.Reserve(ByNode.Size() + static_cast<size_t>(children.Count()));
        std::unordered_map<std::string_view, int> ofType;
        const THtmlNode* previous = nullptr;
        int elements = 0;
        for (int i = 0; i < children.Count(); ++i) {
            const THtmlNode* child = children[i];
            if (!child->IsElement())
                continue;
            TPosition& position = ByNode[NodeKey(child)];
            position.PreviousElement = previous;
            position.ElementIndex = ++elements;
            position.OfTypeIndex = ++ofType[child->TagName];
            previous = child;
        }
        // Totals are known only after the first pass, hence the second. For the children p, text,
        // p, h2 the second p ends up as element 2 of 3 and as 2 of 2 of its type; the text gets no
        // entry.
        for (int i = 0; i < children.Count(); ++i) {
            const THtmlNode* child = children[i];
            if (!child->IsElement())
                continue;
            TPosition& position = ByNode[NodeKey(child)];
            position.ElementCount = elements;
            position.OfTypeCount = ofType[child->TagName];
        }
    }
};

namespace {

    // One pointer per thread, so a scope speeds up only the matching done on the thread that
    // created it.
    thread_local TSiblingPositionScope::TPositions* ActiveSiblingPositions = nullptr;

}

// A nested scope begins with empty tables and hides the outer one until it ends. The previous
// pointer is saved before the body replaces it, so scopes must end in the reverse order of their
// creation, on the same thread.
TSiblingPositionScope::TSiblingPositionScope()
    : FPositions(std::make_unique<TPositions>())
    , FOuter(ActiveSiblingPositions)
{
    ActiveSiblingPositions = FPositions.get();
}

TSiblingPositionScope::~TSiblingPositionScope()
{
    ActiveSiblingPositions = FOuter;
}

namespace {

    using TSiblingPosition = TSiblingPositionScope::TPositions::TPosition;

    // A node's place among its parent's element children: from the style pass's index
    // when one is active, else from one walk of the siblings.
    TSiblingPosition PositionAmongSiblings(const THtmlNode* ANode)
    {
        // The entry is returned as a copy, so later growth of the index cannot affect it. Nodes
        // without an entry fall through to the code below.
        if (ActiveSiblingPositions != nullptr)
            if (const TSiblingPosition* indexed = ActiveSiblingPositions->Find(ANode))
                return *indexed;
        TSiblingPosition position;
        if (ANode == nullptr || ANode->Parent == nullptr)
            return position;
        const THtmlNode* previous = nullptr;
        const THtmlNodeList& children = ANode->Parent->Children;
        for (int i = 0; i < children.Count(); ++i) {
            const THtmlNode* child = children[i];
            // Taken before the element test, so a text node also learns which element precedes it,
            // although its own index stays 0.
            if (child == ANode)
                position.PreviousElement = previous;
            if (!child->IsElement())
                continue;
            ++position.ElementCount;
            // Types are compared by exact tag name, as in IndexChildren, so both ways give the
            // same counts.
            if (child->TagName == ANode->TagName)
                ++position.OfTypeCount;
            if (child == ANode) {
                // Both counters already include the node here, which makes the indexes 1-based.
                // The walk then goes on to complete the totals.
                position.ElementIndex = position.ElementCount;
                position.OfTypeIndex = position.OfTypeCount;
            }
            previous = child;
        }
        return position;
    }

}

namespace {

    // The text is hashed as written, without folding; the caller compares the full text as well.
    uint64_t CompoundHash(std::string_view AText)
    {
        uint64_t hash = 0xCBF29CE484222325ull;
        for (char c : AText)
            hash = (hash ^ static_cast<uint8_t>(c)) * 0x100000001B3ull;
        return hash;
    }

    // The nearest element sibling before ANode that matches ACompound. While a sibling
    // scope is active the parent's children are matched against the compound once and
    // each look-up is a binary search; otherwise the siblings are walked.
    const THtmlNode* NearestPreviousSiblingMatching(const THtmlNode* ANode, std::string_view ACompound)
    {
        TSiblingPositionScope::TPositions* positions = ActiveSiblingPositions;
        const TSiblingPosition* position = positions != nullptr ? positions->Find(ANode) : nullptr;
        if (position == nullptr) {
            // Each step back asks for a position again, which without a scope is a walk over all
            // children of the parent, so long sibling lists are costly on this path.
            const THtmlNode* sibling = PreviousElementSibling(ANode);
            while (sibling != nullptr && !MatchesCompoundSelector(ACompound, sibling))
                sibling = PreviousElementSibling(sibling);
            return sibling;
        }
        // Copied out of the table first, since matching the compound below can query the same
        // index.
        const int elementIndex = position->ElementIndex;
        TSiblingPositionScope::TPositions::TMatchesKey key { ANode->Parent, CompoundHash(ACompound) };
        auto found = positions->SiblingMatches.find(key);
        // A hit on the key alone is not enough: the stored text has to be the same, or the matches
        // of another compound would be used.
        if (found == positions->SiblingMatches.end() || found->second.Compound != ACompound) {
            TSiblingPositionScope::TPositions::TMatches matches;
            matches.Compound = std::string(ACompound);
            const THtmlNodeList& children = ANode->Parent->Children;
            int elements = 0;
            for (int i = 0; i < children.Count(); ++i) {
                const THtmlNode* child = children[i];
                if (!child->IsElement())
                    continue;
                ++elements;
                if (MatchesCompoundSelector(ACompound, child)) {
                    // Children are visited in order, so the indexes are ascending, as the binary
                    // search needs.
                    matches.Indexes.push_back(elements);
                    matches.Nodes.push_back(child);
                }
            }
            // A hash shared by two compounds of one parent: the later one is walked.
            if (found != positions->SiblingMatches.end()) {
                // The stored entry stays with the compound that came first. The fresh list answers
                // this one call and is then dropped, so the second compound is matched anew each
                // time.
                const TSiblingPositionScope::TPositions::TMatches& other = matches;
                auto below = std::lower_bound(other.Indexes.begin(), other.Indexes.end(), elementIndex);
                return below == other.Indexes.begin() ? nullptr : other.Nodes[static_cast<size_t>(below - other.Indexes.begin() - 1)];
            }
            found = positions->SiblingMatches.emplace(key, std::move(matches)).first;
        }
        const TSiblingPositionScope::TPositions::TMatches& matches = found->second;
        // Finds the first match at or after the element, so the entry before it is the nearest
        // earlier one. With matches at 2, 5 and 7, element 5 gets 2, not itself, element 6 gets 5,
        // and element 2 gets null.
        auto below = std::lower_bound(matches.Indexes.begin(), matches.Indexes.end(), elementIndex);
        Velmora::Core::CountScanWork(1);
        return below == matches.Indexes.begin() ? nullptr : matches.Nodes[static_cast<size_t>(below - matches.Indexes.begin() - 1)];
    }

}

const THtmlNode* PreviousElementSibling(const THtmlNode* ANode)
{
    return PositionAmongSiblings(ANode).PreviousElement;
}

bool IsFirstElementChild(const THtmlNode* ANode)
{
    return ElementChildIndex(ANode) == 1;
}

bool IsLastElementChild(const THtmlNode* ANode)
{
    const TSiblingPosition position = PositionAmongSiblings(ANode);
    // Index and count are both 0 for a node without a parent, which would look like a last child
    // without the first test.
    return position.ElementIndex > 0 && position.ElementIndex == position.ElementCount;
}

bool IsOnlyElementChild(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Parent != nullptr && ElementChildCount(ANode) == 1;
}

int ElementChildIndex(const THtmlNode* ANode) { return PositionAmongSiblings(ANode).ElementIndex; }

int ElementChildCount(const THtmlNode* ANode) { return PositionAmongSiblings(ANode).ElementCount; }

int ElementOfTypeIndex(const THtmlNode* ANode) { return PositionAmongSiblings(ANode).OfTypeIndex; }

int ElementOfTypeCount(const THtmlNode* ANode) { return PositionAmongSiblings(ANode).OfTypeCount; }

bool IsOnlyOfType(const THtmlNode* ANode)
{
    return ANode != nullptr && ANode->Parent != nullptr && ElementOfTypeCount(ANode) == 1;
}

// Text made up of white space only does not count as content, and neither does a child that is
// neither element nor text.
bool IsEmptyElement(const THtmlNode* ANode)
{
    if (ANode == nullptr)
        return false;
    for (int i = 0; i < ANode->Children.Count(); ++i) {
        const THtmlNode* child = ANode->Children[i];
        if (child->IsElement())
            return false;
        if (child->IsText() && !CssTrim(child->Text).empty())
            return false;
    }
    return true;
}

bool IsRootElement(const THtmlNode* ANode)
{
    // The top element of a detached subtree counts as a root too, and so does each element whose
    // parent is no element.
    return ANode != nullptr && ANode->IsElement() && (ANode->Parent == nullptr || !ANode->Parent->IsElement());
}

bool HasLinkHref(const THtmlNode* ANode)
{
    // The tag is not looked at: :link and :any-link hold for any node with a non-empty href.
    return ANode != nullptr && !ANode->Attr("href").empty();
}

}
