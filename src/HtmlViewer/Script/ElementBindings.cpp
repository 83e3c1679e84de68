// Element variables of a script block: which variables the block binds to elements of
// the displayed tree, read from the shapes of its declarations and assignments, and the
// node a listener call's or a dispatch's target expression names.

#include "HtmlViewer/Script/DocumentLoad.h"

#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/RegEx.h"

#include <charconv>

namespace HtmlViewer {

namespace {

// The derived binding sweeps stop after this many, and target resolution follows at
// most this many names (the variable and its alias steps).
constexpr int BindingMaxSweeps = 8;
// Counts the first name too, so a lookup takes at most eight alias steps.
constexpr int BindingMaxAliasNames = 9;
// The index patterns accept up to three digits, so 256 to 999 can be written in a script but leave
// their variable unbound.
constexpr int32_t BindingMaxChildIndex = 256;

bool BindingSameText(std::string_view A, std::string_view B)
{
    // Comparing the sizes first avoids two lower-cased copies for texts that cannot be equal;
    // ASCII lower-casing keeps the length.
    return A.size() == B.size() && AsciiLower(A) == AsciiLower(B);
}

}

// Works in two phases. The direct forms are matched pass by pass and may overwrite each other, so
// for one name the last pass that finds an element wins, wherever its statement stands in the
// block. The derived forms come afterwards and fill in only names still unbound, so they never
// replace a direct binding.
void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ScanElementBindings()
{
    ElementVariables.clear();
    // Keys are lower-cased because the patterns ignore case; every lookup in ElementVariables has
    // to use the lower-cased name as well. A null element leaves an earlier binding of the name in
    // place.
    const auto bind = [&](const TRegExMatch& AMatch, THtmlNode* AElement) {
        if (AElement != nullptr)
            ElementVariables[AsciiLower(GroupText(AMatch, 1))] = AElement->NodeId;
    };
    // Group 1 is the variable, group 2 the opening quote that \2 must meet again, and group 3 the
    // id: const a = document.getElementById('main'); binds a to the element with the id main.
    for (const TRegExMatch& match : BlockMatches(
             R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.getElementById\(\s*(['"])(.*?)\2\s*\)\s*;?)re"))
        bind(match, ElementById(GroupText(match, 3)));
    for (const TRegExMatch& match : BlockMatches(
             R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.querySelector\(\s*(['"])(.*?)\2\s*\)\s*;?)re")) {
        const std::string selector = GroupText(match, 3);
        if (!selector.empty())
            bind(match, FirstBySelector(selector));
    }
    for (const TRegExMatch& match :
        BlockMatches(R"re((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*id\s*=\s*(['"])(.*?)\2\s*;)re"))
        bind(match, ElementById(GroupText(match, 3)));
    // Two quoted strings take two quote groups here, which moves the id to group 4.
    for (const TRegExMatch& match : BlockMatches(
             R"re((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*setAttribute\s*\(\s*(['"])id\2\s*,\s*(['"])(.*?)\3\s*\)\s*;)re"))
        bind(match, ElementById(GroupText(match, 4)));
    for (const TRegExMatch& match : BlockMatches(
             R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*document\.createElement\(\s*(['"])[A-Za-z][A-Za-z0-9:_-]*\2\s*\)\s*;?)re")) {
        // The created element is found through the id the script gives it later on.
        const std::string name = EscapeScriptRegExText(GroupText(match, 1));
        // Index is 1-based, so this is the 0-based offset just behind the match: Index 5 with
        // Length 10 covers offsets 4 to 13 and gives 14.
        const size_t after = match.Index - 1 + match.Length;
        // Searching only behind the creation keeps an id given earlier to a variable of the same
        // name out of it. The min is needed because substr throws when its start lies past the
        // end.
        const std::string_view rest = Block.substr(std::min(after, Block.size()));
        std::string id;
        // The escaped name brings no capture group of its own, so the quote stays group 1 and the
        // id group 2.
        const TRegExMatch assigned
            = FirstMatch("(?is)\\b" + name + R"re(\s*\.\s*id\s*=\s*(['"])(.*?)\1\s*;)re", rest);
        if (assigned.Success) {
            id = GroupText(assigned, 2);
        } else {
            const TRegExMatch attribute = FirstMatch(
                "(?is)\\b" + name + R"re(\s*\.\s*setAttribute\(\s*(['"])id\1\s*,\s*(['"])(.*?)\2\s*\)\s*;)re", rest);
            if (attribute.Success)
                id = GroupText(attribute, 3);
        }
        bind(match, ElementById(id));
    }
    // Once the budget is spent, match lists come back empty, so the direct bindings may be
    // incomplete and nothing is derived from them.
    if (Failed)
        return;

    // The derived forms bind a new variable (group 1) from one already bound (group 2).
    enum TDerivedForm { dfAlias, dfNavigation, dfChildIndex, dfDescendant };
    // Keeps the form with its match because all four forms share one list and their groups from 3
    // on mean different things.
    struct TDerivedMatch {
        TDerivedForm Form;
        TRegExMatch Match;
    };
    // The order must follow TDerivedForm, since the array index is cast to the form. Group 3 is
    // the property or method; a child index is in group 4 when written [n] and in group 5 when
    // written .item(n); a selector is in group 5, behind its quote in group 4.
    static const char* const derivedPatterns[] = {
        R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;)re",
        R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(parentNode|parentElement|firstChild|lastChild|firstElementChild|lastElementChild|previousSibling|nextSibling|previousElementSibling|nextElementSibling)\s*;)re",
        R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(children|childNodes)\s*(?:\[\s*([0-9]{1,3})\s*\]|\.\s*item\(\s*([0-9]{1,3})\s*\))\s*;)re",
        R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*(closest|querySelector)\(\s*(['"])(.*?)\4\s*\)\s*;)re",
    };
    std::vector<TDerivedMatch> derived;
    for (int form = 0; form < 4; ++form)
        for (TRegExMatch& match : BlockMatches(derivedPatterns[form]))
            derived.push_back({ static_cast<TDerivedForm>(form), std::move(match) });
    // Searches below a node are remembered for the load: the tree does not change.
    std::unordered_map<std::string, uint64_t> searched;
    // Repeated because a source may be bound later in the list than its user. With a bound, var b
    // = a.firstChild; var c = b; is listed with the alias first: sweep 1 skips c and binds b,
    // sweep 2 binds c, and sweep 3 changes nothing and ends the loop.
    for (int sweep = 0; sweep < BindingMaxSweeps && !Failed; ++sweep) {
        bool changed = false;
        for (const TDerivedMatch& item : derived) {
            const std::string name = AsciiLower(GroupText(item.Match, 1));
            if (ElementVariables.contains(name))
                continue;
            const auto source = ElementVariables.find(AsciiLower(GroupText(item.Match, 2)));
            if (source == ElementVariables.end())
                continue;
            THtmlNode* node = NodeById(source->second);
            if (node == nullptr)
                continue;
            THtmlNode* element = nullptr;
            switch (item.Form) {
            case dfAlias:
                element = node;
                break;
            case dfNavigation:
                // The result is not needed: a null element already means that nothing is bound.
                TryNavigateNode(node, GroupText(item.Match, 3), element);
                break;
            case dfChildIndex: {
                std::string digits = GroupText(item.Match, 4);
                if (digits.empty())
                    digits = GroupText(item.Match, 5);
                // from_chars leaves the index untouched when it cannot read a number, so -1 stays
                // and fails the range test.
                int32_t index = -1;
                std::from_chars(digits.data(), digits.data() + digits.size(), index);
                if (index >= 0 && index < BindingMaxChildIndex)
                    TryGetIndexedChild(node, GroupText(item.Match, 3), index, element);
                break;
            }
            case dfDescendant: {
                const bool closest = BindingSameText(GroupText(item.Match, 3), "closest");
                const std::string selector = GroupText(item.Match, 5);
                // The letter keeps the two searches apart, as they differ for the same node and
                // selector. The selector comes last, so a bar inside it cannot make two keys
                // equal.
                const std::string key
                    = std::to_string(node->NodeId) + (closest ? "|c|" : "|q|") + selector;
                const auto known = searched.find(key);
                if (known != searched.end()) {
                    element = NodeById(known->second);
                } else {
                    // Paid before the search runs. A descendant search can visit much of the tree
                    // and is charged by the number of known nodes, while closest only climbs and
                    // costs 1. When the draw fails, the bindings made so far stay.
                    if (!DrawTextWork(closest ? 1 : NodesById.size() * 16))
                        return;
                    element = closest ? FindClosestAncestor(node, selector)
                                      : QuerySelectorFirstDescendant(node, selector);
                    // A search without a result is stored as 0, so later sweeps do not pay for it
                    // again.
                    searched.emplace(key, element != nullptr ? element->NodeId : 0);
                }
                break;
            }
            }
            if (element != nullptr) {
                ElementVariables.emplace(name, element->NodeId);
                changed = true;
            }
        }
        // Without a new binding the next sweep would meet the same state.
        if (!changed)
            break;
    }
}

// Returns 0 when no node is found. The names window and document are tested first and win over any
// id text.
uint64_t THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ResolveTargetNodeId(
    std::string_view AName, std::string_view AIdText)
{
    if (BindingSameText(AName, "window"))
        return WindowNodeId;
    if (BindingSameText(AName, "document"))
        return Runtime.FDocumentNodeId;
    // An id text decides alone: if no element has it, the answer is 0 and the variable name is not
    // tried.
    if (!AIdText.empty()) {
        THtmlNode* element = ElementById(AIdText);
        return element != nullptr ? element->NodeId : 0;
    }
    // ElementVariables and ResolvedVariables are keyed by lower-cased names, and
    // ResolveVariableTarget expects its name in that form.
    const std::string name = AsciiLower(TrimScriptText(AName));
    // Neither the block nor the tree changes while the block is scanned, so a name
    // resolves the same way every time it is asked.
    const auto known = ResolvedVariables.find(name);
    if (known != ResolvedVariables.end())
        return known->second;
    const uint64_t resolved = ResolveVariableTarget(name);
    // Unresolved names are stored too, as 0, which saves their pattern searches on the next call.
    ResolvedVariables.emplace(name, resolved);
    return resolved;
}

// Tries each name in turn: an existing binding, an id shape, a querySelector shape, and last an
// alias to another name, with which the loop starts over. The searches cover the whole block, so a
// declaration behind the call counts as well.
uint64_t THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ResolveVariableTarget(std::string_view AName)
{
    std::string name(AName);
    // The limit also ends circular aliases such as let a = b; let b = a; which would otherwise
    // alternate forever.
    for (int names = 1; !Failed; ++names) {
        const auto bound = ElementVariables.find(name);
        if (bound != ElementVariables.end())
            return bound->second;
        const std::string escaped = EscapeScriptRegExText(name);
        std::string id;
        TRegExMatch match = FirstMatch(R"re((?is)\b(?:const|let|var)\s+)re" + escaped
                + R"re(\s*=\s*document\.getElementById\(\s*(['"])(.*?)\1\s*\))re",
            Block);
        // The first shape that matches supplies the id. If the tree has no element with that id,
        // the remaining id shapes are skipped and querySelector is next.
        if (match.Success) {
            id = GroupText(match, 2);
        } else {
            match = FirstMatch(R"re((?is)\b)re" + escaped + R"re(\s*\.\s*id\s*=\s*(['"])(.*?)\1\s*;)re", Block);
            if (match.Success) {
                id = GroupText(match, 2);
            } else {
                match = FirstMatch(R"re((?is)\b)re" + escaped
                        + R"re(\s*\.\s*setAttribute\s*\(\s*(['"])id\1\s*,\s*(['"])(.*?)\2\s*\))re",
                    Block);
                if (match.Success)
                    id = GroupText(match, 3);
            }
        }
        if (THtmlNode* element = ElementById(id)) {
            // Binds the name reached at this point, which after alias steps is not the one asked
            // for; the caller stores the answer for that one.
            ElementVariables[name] = element->NodeId;
            return element->NodeId;
        }
        match = FirstMatch(R"re((?is)\b(?:const|let|var)\s+)re" + escaped
                + R"re(\s*=\s*document\.querySelector\(\s*(['"])(.*?)\1\s*\))re",
            Block);
        if (match.Success) {
            if (THtmlNode* element = FirstBySelector(GroupText(match, 2))) {
                ElementVariables[name] = element->NodeId;
                return element->NodeId;
            }
        }
        match = FirstMatch(
            R"re((?is)\b(?:const|let|var)\s+)re" + escaped + R"re(\s*=\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*;)re", Block);
        if (!match.Success || names >= BindingMaxAliasNames)
            return 0;
        name = AsciiLower(GroupText(match, 1));
    }
    return 0;
}

}
