#pragma once

// How the script statements reach the document and the few values they may use:
// elements by selector, id or node id; navigation by DOM property name or child index;
// string literals and declared constants; static conditions, media queries among them,
// decided against a fixed viewport (the given width, 1024 when not positive; height
// 768). Nothing here keeps state, changes a node or raises.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class THtmlNode;

// The wall clock the date constant is read from; without one, the process clock.
using TScriptWallClock = std::function<std::time_t()>;

struct TSimpleScriptSelector {
    std::string TagName;
    std::string AttrName;
    std::string AttrValue;
    bool HasAttributeFilter = false;
    bool HasExplicitValue = false;
};

// Selectors longer than this match nothing.
inline constexpr size_t MaxScriptSelectorLength = 4096;
// Ancestor walks visit at most this many nodes, the node itself counted.
inline constexpr int MaxScriptAncestorWalk = 512;

// The text as a regular expression that matches exactly that text.
std::string EscapeScriptRegExText(std::string_view AText);

bool ParseMediaLength(std::string_view AText, float& AValue);
bool EvaluateMediaQuery(std::string_view AQueryList, float AViewportWidth);
bool EvaluateStaticCondition(std::string_view AScriptText, std::string_view ACondition, float AViewportWidth,
    bool& AValue);
bool ResolveStringValue(std::string_view AScriptText, std::string_view AArgumentText, std::string& AValue,
    const TScriptWallClock& AClock = {});
std::string ResolveDeclaredStringConstant(std::string_view AScriptText, std::string_view AName,
    const TScriptWallClock& AClock = {});

bool ParseSimpleSelector(std::string_view ASelectorText, TSimpleScriptSelector& ASelector);
bool MatchesSimpleSelector(const THtmlNode* ANode, const TSimpleScriptSelector& ASelector);
std::vector<THtmlNode*> QuerySelectorAllNodes(THtmlNode* AStart, std::string_view ASelectorText);
THtmlNode* QuerySelectorFirstDescendant(THtmlNode* ANode, std::string_view ASelectorText);
THtmlNode* FindClosestAncestor(THtmlNode* ANode, std::string_view ASelectorText);
THtmlNode* FindElementById(THtmlNode* AStart, std::string_view AId);
THtmlNode* FindNodeByNodeId(THtmlNode* AStart, uint64_t ANodeId);
bool TryNavigateNode(THtmlNode* ANode, std::string_view APropertyName, THtmlNode*& ATarget);
bool TryGetIndexedChild(THtmlNode* ANode, std::string_view ACollectionName, int32_t AIndex, THtmlNode*& ATarget);

}
