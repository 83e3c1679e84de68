#pragma once

// The per-node statement applier: every supported statement about one variable in a
// statement text, applied to each node the variable stands for, in a fixed order of
// forms (attribute calls, text, text children, class lists, inline style, dataset,
// reflected and boolean properties). Values and conditions resolve against the whole
// script text. Nothing here runs code.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlNode;
class TScriptWorkBudget;

// What one applier call shares with the statements it applies: the document root (a
// target that no longer lies below it is skipped), the pass's budget, and the nodes the
// call took out of the tree, kept alive until the call ends so that no target list
// points at freed memory.
struct TScriptStatementScope {
    THtmlNode* Root = nullptr;
    TScriptWorkBudget* Budget = nullptr;
    std::vector<std::unique_ptr<THtmlNode>> Owned;
    // What a whole-tree search costs: a step per 16 nodes below the root when the call
    // began (as a text search costs a step per 64 bytes).
    int64_t WalkCost = 1;

    // Draws steps from the budget; false once it is spent.
    bool Draw(int64_t ASteps);
    // True when ANode is the root or lies below it (parents walked, one step per node).
    bool Connected(const THtmlNode* ANode);
    // Replaces the children of an element by one text node; the former children move
    // to Owned. False when the only child already is that text.
    bool SetText(THtmlNode* ANode, std::string_view AText);
};

int64_t CountScriptTreeNodes(const THtmlNode* ARoot);

// The body with a leading static if or if/else replaced by the branch its condition
// selects (or nothing); unchanged when the first if has no static condition.
std::string ResolveStaticIfElse(std::string_view AScriptText, std::string_view ABodyText, float AViewportWidth);

void ApplyNodeStatements(TScriptStatementScope& AScope, std::string_view AScriptText, std::string_view AVariableName,
    std::string_view AStatementText, float AViewportWidth, const std::vector<THtmlNode*>& ATargets,
    int32_t& AMutationCount);
void ApplyStyleAndPropertyStatements(TScriptStatementScope& AScope, std::string_view AScriptText,
    std::string_view AVariableName, std::string_view AStatementText, float AViewportWidth,
    const std::vector<THtmlNode*>& ATargets, int32_t& AMutationCount);

}
