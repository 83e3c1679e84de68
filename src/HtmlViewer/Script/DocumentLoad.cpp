#include "HtmlViewer/Script/DocumentLoad.h"

#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/ElementLookup.h"
#include "HtmlViewer/Script/ScriptBudget.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Style/CssText.h"
#include "HtmlViewer/Text/ComponentLog.h"
#include "HtmlViewer/Text/RegEx.h"

#include <algorithm>
#include <cstdio>

namespace HtmlViewer {

namespace {

// A regular-expression pass or a bracket scan costs one step and one more for every
// 256 bytes it reads, so the text work of a load is counted like its other work.
constexpr size_t LoadBytesPerStep = 256;

constexpr const char* LoadScriptBlockPattern = R"re((?is)<script\b[^>]*>(.*?)</script>)re";

constexpr const char* LoadTargetPatterns[] = {
    R"re((?is)document\s*\.\s*getElementById\s*\(\s*(['"])([^'"]+)\1\s*\))re",
    R"re((?is)\b((?!(?:window|document)\b)[A-Za-z_$][A-Za-z0-9_$]*)())re",
    R"re((?is)\b(window|document))re",
};

// The callback definition forms, in scan order.
constexpr const char* LoadCallbackPatterns[] = {
    R"re((?is)\bfunction\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*\(((?:[^()]|\([^()]*\))*)\)\s*\{)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*((?:[^()]|\([^()]*\))*)\)\s*\{)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(?:\(\s*((?:[^()]|\([^()]*\))*)\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>\s*\{)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*(?:\(\s*((?:[^()]|\([^()]*\))*)\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>(?!\s*\{)\s*([^;]+)\s*;)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)\s*\{)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*:\s*function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)\s*\{)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*:\s*(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>\s*\{)re",
    R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*\{\s*handleEvent\s*:\s*(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>(?!\s*\{)\s*([^,}]+)\s*,?\s*\}\s*;?)re",
};

std::string LoadLower(std::string_view AText) { return AsciiLower(AText); }

bool LoadSameText(std::string_view A, std::string_view B)
{
    if (A.size() != B.size())
        return false;
    for (size_t i = 0; i < A.size(); ++i) {
        char a = A[i], b = B[i];
        if (a >= 'A' && a <= 'Z')
            a = char(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char(b + 32);
        if (a != b)
            return false;
    }
    return true;
}

// The composed pattern of a target form and the rest of a statement, whose
// back-references are written for the two groups of T1 and T2: after T3, which has one,
// every "\N" is one lower.
std::string LoadComposePattern(int AForm, std::string_view ARest)
{
    std::string pattern = LoadTargetPatterns[AForm];
    if (AForm != 2) {
        pattern += ARest;
        return pattern;
    }
    for (size_t i = 0; i < ARest.size(); ++i) {
        if (ARest[i] == '\\' && i + 1 < ARest.size()) {
            const char next = ARest[i + 1];
            if (next >= '2' && next <= '9') {
                pattern += '\\';
                pattern += char(next - 1);
            } else {
                pattern += '\\';
                pattern += next;
            }
            ++i;
            continue;
        }
        pattern += ARest[i];
    }
    return pattern;
}

// The first identifier of a parameter list; empty for a destructured first parameter.
std::string LoadFirstIdentifier(std::string_view AParameterText)
{
    size_t at = 0;
    SkipScriptWhitespace(AParameterText, at);
    while (at < AParameterText.size() && static_cast<unsigned char>(AParameterText[at]) <= 32)
        ++at;
    if (at >= AParameterText.size() || !IsScriptIdentifierStart(AParameterText[at]))
        return {};
    size_t end = at + 1;
    while (end < AParameterText.size() && IsScriptIdentifierPart(AParameterText[end]))
        ++end;
    return std::string(AParameterText.substr(at, end - at));
}

bool LoadOptionFlag(std::string_view AOptionsText, const char* AName)
{
    return CachedRegExIsMatchEx(AOptionsText, std::string("(?is)\\b") + AName + "\\s*:\\s*true\\b", 0);
}

}

namespace {

// The expansion of ABody, or false when its result would be longer than ARoom units
// (AResult is then meaningless).
bool ExpandHelperCallsWithin(std::string_view ABody, std::string_view AEventObjectName, std::string_view AChain,
    int32_t ADepth, THelperExpansionState& AState, size_t ARoom, std::string& AResult)
{
    AResult.assign(ABody);
    const TScriptHelperLowering* lowering = AState.Lowering;
    if (TrimScriptText(ABody).empty() || ADepth >= MaxHelperExpansionDepth || lowering == nullptr
        || !lowering->CollectHelperCallSites || AState.Callbacks == nullptr)
        return Utf16UnitCount(ABody) <= ARoom;
    size_t units = Utf16UnitCount(ABody);
    if (units > ARoom)
        return false;
    if (!AState.DrawWork(ABody.size()))
        return true;
    const TSimpleEventCallbackTable& callbacks = *AState.Callbacks;
    const std::vector<TSimpleEventHelperCallSite> sites
        = lowering->CollectHelperCallSites(AResult, AEventObjectName, callbacks);
    // From the last site to the first, so that the positions of the sites not yet
    // handled stay valid.
    for (size_t i = sites.size(); i-- > 0;) {
        const TSimpleEventHelperCallSite& site = sites[i];
        if (site.StartPosition > AResult.size() || site.Length > AResult.size() - site.StartPosition)
            continue;
        const auto found = callbacks.find(LoadLower(site.HelperName));
        if (found == callbacks.end() || !found->second.DirectlyCallable)
            continue;
        const TSimpleEventCallbackDefinition& definition = found->second;
        const std::string marker = "|" + definition.Identity + "|";
        if (AChain.find(marker) != std::string_view::npos)
            continue;
        const size_t siteUnits = Utf16UnitCount(std::string_view(AResult).substr(site.StartPosition, site.Length));
        const size_t siteRoom = ARoom - (units - siteUnits);
        std::string replacement;
        const bool outerCap = AState.CapExceeded;
        AState.CapExceeded = false;
        bool fits = true;
        if (AState.OutOfWork || AState.WorkUnits >= MaxExpansionWorkUnits) {
            // The expansion has done all the work one listener may cost.
            fits = false;
        } else {
            std::string instantiated;
            if (!lowering->InstantiateHelper
                || !lowering->InstantiateHelper(definition, site.EventArgument, site.ArgumentTail, AChain, ADepth,
                    AState, instantiated)) {
                if (!AState.CapExceeded) {
                    // Not instantiated: the call stays as written.
                    AState.CapExceeded = outerCap;
                    continue;
                }
                fits = false;
            } else {
                AState.WorkUnits += std::max(MinInstantiationCharge, instantiated.size());
                const std::string candidate
                    = definition.ImplicitReturn ? "return " + instantiated : std::move(instantiated);
                const std::string chain = std::string(AChain) + definition.Identity + "|";
                std::string expression;
                std::string inner;
                if (lowering->ReduceHelperBody
                    && lowering->ReduceHelperBody(candidate, site.EventArgument, AState, expression)) {
                    fits = siteRoom >= 2
                        && ExpandHelperCallsWithin(
                            expression, site.EventArgument, chain, ADepth + 1, AState, siteRoom - 2, inner);
                    replacement = "(" + inner + ")";
                } else if (definition.ImplicitReturn || CachedRegExIsMatchEx(candidate, R"re((?is)\breturn\b)re", 0)) {
                    replacement = InvalidHelperReturnText;
                } else {
                    fits = ExpandHelperCallsWithin(
                        candidate, site.EventArgument, chain, ADepth + 1, AState, siteRoom, replacement);
                }
            }
        }
        if (!fits || AState.CapExceeded) {
            replacement = InvalidHelperReturnText;
            ++AState.CapHits;
        }
        AState.CapExceeded = outerCap;
        const size_t replacementUnits = Utf16UnitCount(replacement);
        if (replacementUnits > siteRoom)
            return false;
        AResult.replace(site.StartPosition, site.Length, replacement);
        units = units - siteUnits + replacementUnits;
    }
    return true;
}

}

bool THelperExpansionState::DrawWork(size_t ABytes)
{
    if (OutOfWork)
        return false;
    if (Budget != nullptr && !Budget->DrawSteps(1 + static_cast<int64_t>(ABytes / LoadBytesPerStep))) {
        OutOfWork = true;
        return false;
    }
    return true;
}

bool THelperExpansionState::WithinCap(std::string_view AText)
{
    if (AText.size() <= MaxLoweredTextUnits || Utf16UnitCount(AText) <= MaxLoweredTextUnits)
        return true;
    CapExceeded = true;
    return false;
}

std::string ExpandHelperCalls(std::string_view ABody, std::string_view AEventObjectName, std::string_view AChain,
    int32_t ADepth, THelperExpansionState& AState)
{
    std::string result;
    if (!ExpandHelperCallsWithin(ABody, AEventObjectName, AChain, ADepth, AState, MaxLoweredTextUnits, result))
        return std::string(ABody);
    return result;
}

std::string ExpandHelperCalls(std::string_view ABody, std::string_view AEventObjectName, std::string_view AChain,
    int32_t ADepth, const TSimpleEventCallbackTable& ACallbacks, const TScriptHelperLowering& ALowering)
{
    THelperExpansionState state;
    state.Callbacks = &ACallbacks;
    state.Lowering = &ALowering;
    return ExpandHelperCalls(ABody, AEventObjectName, AChain, ADepth, state);
}

THtmlViewerJavaScriptEventRuntime::TDocumentLoad::TDocumentLoad(THtmlViewerJavaScriptEventRuntime& ARuntime,
    std::string_view AHtml, THtmlNode* ARoot, TScriptWorkBudget& ABudget)
    : Runtime(ARuntime)
    , Html(AHtml)
    , Root(ARoot)
    , Budget(ABudget)
{
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::IndexNodeTree()
{
    // Pre-order without recursion: a pending node carries its parent's id.
    std::vector<std::pair<THtmlNode*, uint64_t>> pending { { Root, WindowNodeId } };
    while (!pending.empty()) {
        const auto [node, parent] = pending.back();
        pending.pop_back();
        if (node == nullptr || node->NodeId == 0)
            continue;
        Runtime.FParentByNodeId[node->NodeId] = parent;
        if (node->IsElement()) {
            std::string id = LoadLower(TrimScriptText(node->Attr("id")));
            if (!id.empty())
                Runtime.FNodeByElementId.emplace(std::move(id), node->NodeId);
        }
        for (int i = node->Children.Count() - 1; i >= 0; --i)
            pending.emplace_back(node->Children[i], node->NodeId);
    }
    // The load's own lookups answer as the searches from the root would: the first
    // element in document order with an id equal ignoring letter case, and any node by
    // its node id.
    WalkPreOrder(Root, [&](THtmlNode* ANode) {
        if (ANode->IsElement()) {
            std::string id = LoadLower(ANode->Attr("id"));
            if (!id.empty())
                ElementsById.emplace(std::move(id), ANode);
        }
        NodesById.emplace(ANode->NodeId, ANode);
        return true;
    });
}

std::string THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ExpandListenerBody(
    std::string_view ABody, std::string_view AEventObjectName, std::string_view AIdentity)
{
    THelperExpansionState state;
    state.Callbacks = &Callbacks;
    state.Lowering = &Runtime.FHelperLowering;
    state.Budget = &Budget;
    std::string body = ExpandHelperCalls(ABody, AEventObjectName, "|" + std::string(AIdentity) + "|", 0, state);
    if (state.OutOfWork || Budget.Exhausted())
        Failed = true;
    return body;
}

bool THtmlViewerJavaScriptEventRuntime::TDocumentLoad::DrawTextWork(size_t ABytes)
{
    if (Failed || !Budget.DrawSteps(1 + static_cast<int64_t>(ABytes / LoadBytesPerStep))) {
        Failed = true;
        return false;
    }
    return true;
}

std::vector<TRegExMatch> THtmlViewerJavaScriptEventRuntime::TDocumentLoad::SubjectMatches(
    const std::string& APattern, std::string_view ASubject)
{
    if (!DrawTextWork(ASubject.size()))
        return {};
    return GetCachedRegEx(APattern, 0)->Matches(ASubject);
}

std::vector<TRegExMatch> THtmlViewerJavaScriptEventRuntime::TDocumentLoad::BlockMatches(const std::string& APattern)
{
    if (Failed)
        return {};
    size_t work = 0;
    std::vector<TRegExMatch> matches = Matcher.Matches(APattern, work);
    if (!DrawTextWork(work))
        return {};
    return matches;
}

TRegExMatch THtmlViewerJavaScriptEventRuntime::TDocumentLoad::FirstMatch(
    const std::string& APattern, std::string_view ASubject)
{
    if (!DrawTextWork(ASubject.size()))
        return {};
    return GetCachedRegEx(APattern, 0)->Match(ASubject);
}

THtmlNode* THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ElementById(std::string_view AId)
{
    if (AId.empty())
        return nullptr;
    const auto found = ElementsById.find(LoadLower(AId));
    return found == ElementsById.end() ? nullptr : found->second;
}

THtmlNode* THtmlViewerJavaScriptEventRuntime::TDocumentLoad::FirstBySelector(std::string_view ASelector)
{
    const std::string key(ASelector);
    const auto known = FirstsBySelector.find(key);
    if (known != FirstsBySelector.end())
        return known->second;
    // A search of the whole tree: a step for every 16 nodes.
    if (!DrawTextWork(NodesById.size() * LoadBytesPerStep / 16))
        return nullptr;
    const std::vector<THtmlNode*> nodes = QuerySelectorAllNodes(Root, ASelector);
    THtmlNode* first = nodes.empty() ? nullptr : nodes.front();
    FirstsBySelector.emplace(key, first);
    return first;
}

THtmlNode* THtmlViewerJavaScriptEventRuntime::TDocumentLoad::NodeById(uint64_t ANodeId)
{
    const auto found = NodesById.find(ANodeId);
    return found == NodesById.end() ? nullptr : found->second;
}

std::string THtmlViewerJavaScriptEventRuntime::TDocumentLoad::Identity(const char* AKind, size_t APosition) const
{
    char text[96];
    std::snprintf(text, sizeof text, "%s:%d:%d", AKind, static_cast<int>(BlockPosition), static_cast<int>(APosition));
    return text;
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::RecordOperation(TSimpleEventOperation AOperation, size_t APosition)
{
    AOperation.Sequence = static_cast<int32_t>(Operations.size());
    AOperation.SourceIndex = static_cast<int32_t>(BlockPosition + APosition);
    Operations.push_back(std::move(AOperation));
}

bool THtmlViewerJavaScriptEventRuntime::TDocumentLoad::TryExtractBracedBody(
    const TRegExMatch& AMatch, std::string& ABody, size_t& AEndPosition)
{
    ABody.clear();
    AEndPosition = 0;
    const size_t last = AMatch.Index + AMatch.Length - 1; // 1-based
    if (AMatch.Length == 0 || last < 1 || last > Block.size() || Block[last - 1] != '{')
        return false;
    size_t close = 0;
    bool closed = false;
    const auto known = BlockBraces.find(last - 1);
    if (known != BlockBraces.end()) {
        // A brace read as syntax from the block's start closes where that pass found,
        // so a body that never closes costs no scan to the end of the block.
        closed = known->second != std::string_view::npos;
        close = closed ? known->second : 0;
        if (!DrawTextWork(0) || !closed)
            return false;
    } else {
        closed = FindMatchingBracket(Block, last - 1, '{', '}', close);
        if (!DrawTextWork((closed ? close : Block.size()) - (last - 1)) || !closed)
            return false;
    }
    ABody.assign(Block.substr(last, close - last));
    AEndPosition = close + 2;
    return true;
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::CoverRange(size_t AStart, size_t AEnd)
{
    if (AStart == 0 || AEnd <= AStart || CoveredEnds.empty())
        return;
    for (size_t i = std::min(AStart, CoveredEnds.size() - 1); i < CoveredEnds.size(); i += i & (~i + 1))
        CoveredEnds[i] = std::max(CoveredEnds[i], AEnd);
}

bool THtmlViewerJavaScriptEventRuntime::TDocumentLoad::IsInsideCoveredRange(size_t APosition) const
{
    // Some range (s, n) with s < p < s + n: the largest end among the ranges that begin
    // before p lies beyond it.
    size_t largest = 0;
    for (size_t i = std::min(APosition > 0 ? APosition - 1 : 0, CoveredEnds.size() - 1); i > 0; i -= i & (~i + 1))
        largest = std::max(largest, CoveredEnds[i]);
    return largest > APosition;
}

uint64_t THtmlViewerJavaScriptEventRuntime::TDocumentLoad::TargetOf(const TRegExMatch& AMatch, TTargetForm AForm)
{
    if (AForm == tfWindowOrDocument)
        return ResolveTargetNodeId(GroupText(AMatch, 1), {});
    return ResolveTargetNodeId(GroupText(AMatch, 1), GroupText(AMatch, 2));
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ScanCallbackDefinitions()
{
    for (int form = 0; form < 8 && !Failed; ++form) {
        const bool expressionBody = form == 3 || form == 7;
        for (const TRegExMatch& match : BlockMatches(LoadCallbackPatterns[form])) {
            if (Failed)
                return;
            std::string body;
            size_t end = 0;
            if (expressionBody) {
                const std::string expression = GroupText(match, 4);
                if (expression.empty())
                    continue;
                body = expression + ";";
            } else if (!TryExtractBracedBody(match, body, end)) {
                continue;
            }
            TSimpleEventOperation operation;
            operation.Kind = seoDefineCallback;
            operation.CallbackName = GroupText(match, 1);
            operation.BodyText = std::move(body);
            if (form <= 3) {
                operation.CallbackParameterText = GroupText(match, 2);
                if (operation.CallbackParameterText.empty() && form >= 2)
                    operation.CallbackParameterText = GroupText(match, 3);
                operation.EventObjectName = LoadFirstIdentifier(operation.CallbackParameterText);
                operation.CallbackIdentity = Identity(form == 0 ? "function" : "variable", match.Index);
                operation.CallbackDirectlyCallable = true;
                operation.CallbackImplicitReturn = form == 3;
            } else {
                operation.EventObjectName = GroupText(match, 2);
                if (operation.EventObjectName.empty() && form >= 6)
                    operation.EventObjectName = GroupText(match, 3);
                operation.CallbackIdentity = Identity("object", match.Index);
            }
            if (expressionBody)
                CoverRange(match.Index, match.Index + match.Length);
            else
                CoverRange(match.Index, end);
            if (form == 0) {
                // A function declaration is known to every statement of its block and
                // of the blocks after it.
                TSimpleEventCallbackDefinition& definition = Callbacks[LoadLower(operation.CallbackName)];
                definition.BodyText = std::move(operation.BodyText);
                definition.DirectlyCallable = true;
                definition.EventObjectName = std::move(operation.EventObjectName);
                definition.Identity = std::move(operation.CallbackIdentity);
                definition.ImplicitReturn = false;
                definition.ParameterText = std::move(operation.CallbackParameterText);
                continue;
            }
            RecordOperation(std::move(operation), match.Index);
        }
    }
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ScanAbortControllers()
{
    for (const TRegExMatch& match :
        BlockMatches(R"re((?is)\b(?:const|let|var)\s+([A-Za-z_$][A-Za-z0-9_$]*)\s*=\s*new\s+AbortController\s*\(\s*\)\s*;?)re")) {
        TSimpleEventOperation operation;
        operation.Kind = seoDefineAbortController;
        operation.SignalName = GroupText(match, 1);
        operation.SignalIdentity = Identity("signal", match.Index);
        RecordOperation(std::move(operation), match.Index);
        CoverRange(match.Index, match.Index + match.Length);
    }
    if (Failed)
        return;
    for (const TRegExMatch& match : BlockMatches(R"re((?is)\b([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*abort\s*\(\s*[^)]*\)\s*;?)re")) {
        if (IsInsideCoveredRange(match.Index))
            continue;
        TSimpleEventOperation operation;
        operation.Kind = seoAbortController;
        operation.SignalName = GroupText(match, 1);
        RecordOperation(std::move(operation), match.Index);
    }
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ScanInlineListeners(TTargetForm AForm)
{
    static const std::string patterns[3] = {
        LoadComposePattern(0, R"re(\s*\.\s*addEventListener\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\3\s*,\s*(?:function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>)\s*\{)re"),
        LoadComposePattern(1, R"re(\s*\.\s*addEventListener\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\3\s*,\s*(?:function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>)\s*\{)re"),
        LoadComposePattern(2, R"re(\s*\.\s*addEventListener\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\3\s*,\s*(?:function(?:\s+[A-Za-z_$][A-Za-z0-9_$]*)?\s*\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|(?:\(\s*([A-Za-z_$][A-Za-z0-9_$]*)?[^)]*\)|([A-Za-z_$][A-Za-z0-9_$]*))\s*=>)\s*\{)re"),
    };
    static const std::string tailPattern = R"re((?is)^\s*(?:,\s*([^)]*?))?\s*\)\s*;?)re";
    const int shift = AForm == tfWindowOrDocument ? 1 : 0;
    for (const TRegExMatch& match : BlockMatches(patterns[AForm])) {
        if (Failed)
            return;
        if (IsInsideCoveredRange(match.Index))
            continue;
        std::string body;
        size_t end = 0;
        if (!TryExtractBracedBody(match, body, end))
            continue;
        // The rest of the call is read where it stands in the block.
        const std::string_view tail = Block.substr(end - 1);
        const TRegExMatch rest = FirstMatch(tailPattern, tail);
        if (!rest.Success)
            continue;
        TSimpleEventOperation operation;
        operation.Kind = seoAddListener;
        operation.TargetNodeId = TargetOf(match, AForm);
        operation.EventType = GroupText(match, 4 - shift);
        for (int group = 5 - shift; group <= 7 - shift && operation.EventObjectName.empty(); ++group)
            operation.EventObjectName = GroupText(match, group);
        operation.BodyText = std::move(body);
        operation.OptionsText = GroupText(rest, 1);
        operation.CallbackIdentity = Identity("inline", match.Index);
        RecordOperation(std::move(operation), match.Index);
        CoverRange(match.Index, end + rest.Length);
    }
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ScanNamedListenerCalls(std::string_view AMethod, TTargetForm AForm)
{
    const std::string rest = std::string(R"re(\s*\.\s*)re") + std::string(AMethod)
        + R"re(\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\3\s*,\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*(?:,\s*([^)]*?))?\s*\)\s*;?)re";
    const bool add = AMethod == "addEventListener";
    const int shift = AForm == tfWindowOrDocument ? 1 : 0;
    for (const TRegExMatch& match : BlockMatches(LoadComposePattern(AForm, rest))) {
        if (Failed)
            return;
        if (IsInsideCoveredRange(match.Index))
            continue;
        TSimpleEventOperation operation;
        operation.Kind = add ? seoAddListener : seoRemoveListener;
        operation.TargetNodeId = TargetOf(match, AForm);
        operation.EventType = GroupText(match, 4 - shift);
        operation.CallbackName = GroupText(match, 5 - shift);
        operation.OptionsText = GroupText(match, 6 - shift);
        RecordOperation(std::move(operation), match.Index);
    }
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ScanDispatchEventCalls(TTargetForm AForm)
{
    static const std::string patterns[3] = {
        LoadComposePattern(0, R"re(\s*\.\s*dispatchEvent\s*\(\s*new\s+(Event|CustomEvent)\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\4\s*(?:,\s*([^)]*?))?\)\s*\)\s*;?)re"),
        LoadComposePattern(1, R"re(\s*\.\s*dispatchEvent\s*\(\s*new\s+(Event|CustomEvent)\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\4\s*(?:,\s*([^)]*?))?\)\s*\)\s*;?)re"),
        LoadComposePattern(2, R"re(\s*\.\s*dispatchEvent\s*\(\s*new\s+(Event|CustomEvent)\s*\(\s*(['"])([A-Za-z][A-Za-z0-9:_-]*)\4\s*(?:,\s*([^)]*?))?\)\s*\)\s*;?)re"),
    };
    static const std::string detailPattern
        = R"re((?is)\bdetail\s*:\s*(?:(['"])(.*?)\1|([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)\b|(true|false)\b|(null)\b))re";
    const int shift = AForm == tfWindowOrDocument ? 1 : 0;
    for (const TRegExMatch& match : BlockMatches(patterns[AForm])) {
        if (Failed)
            return;
        if (IsInsideCoveredRange(match.Index))
            continue;
        TSimpleEventOperation operation;
        operation.Kind = seoDispatchEvent;
        operation.TargetNodeId = TargetOf(match, AForm);
        operation.EventType = GroupText(match, 5 - shift);
        operation.OptionsText = GroupText(match, 6 - shift);
        operation.Bubbles = LoadOptionFlag(operation.OptionsText, "bubbles");
        operation.Cancelable = LoadOptionFlag(operation.OptionsText, "cancelable");
        operation.Composed = LoadOptionFlag(operation.OptionsText, "composed");
        if (LoadSameText(GroupText(match, 3 - shift), "CustomEvent")) {
            const TRegExMatch detail = FirstMatch(detailPattern, operation.OptionsText);
            if (detail.Success) {
                if (!GroupText(detail, 1).empty()) {
                    operation.DetailKind = hdedString;
                    operation.DetailText = GroupText(detail, 2);
                } else if (!GroupText(detail, 3).empty()) {
                    operation.DetailKind = hdedNumber;
                    operation.DetailText = GroupText(detail, 3);
                } else if (!GroupText(detail, 4).empty()) {
                    operation.DetailKind = hdedBoolean;
                    operation.DetailText = LoadLower(GroupText(detail, 4));
                } else {
                    operation.DetailKind = hdedNull;
                    operation.DetailText = "null";
                }
            }
        }
        RecordOperation(std::move(operation), match.Index);
    }
}

bool THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ResolveListenerSignal(
    std::string_view AOptionsText, std::string& ASignalIdentity)
{
    ASignalIdentity.clear();
    const TRegExMatch match = FirstMatch(
        R"re((?is)\bsignal\s*:\s*([A-Za-z_$][A-Za-z0-9_$]*)\s*\.\s*signal\b)re", AOptionsText);
    if (!match.Success)
        return true;
    const auto found = Signals.find(LoadLower(GroupText(match, 1)));
    if (found == Signals.end())
        return false;
    ASignalIdentity = found->second;
    return true;
}

void THtmlViewerJavaScriptEventRuntime::TDocumentLoad::ExecuteOperations()
{
    // The order is total (a sequence is unique in its block), so the records stay where
    // they are and only their positions are sorted.
    std::vector<size_t> order(Operations.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t A, size_t B) {
        const TSimpleEventOperation& a = Operations[A];
        const TSimpleEventOperation& b = Operations[B];
        return a.SourceIndex != b.SourceIndex ? a.SourceIndex < b.SourceIndex : a.Sequence < b.Sequence;
    });
    for (const size_t position : order) {
        TSimpleEventOperation& operation = Operations[position];
        if (Failed || !Budget.DrawSteps(1)) {
            Failed = true;
            return;
        }
        switch (operation.Kind) {
        case seoDefineCallback: {
            TSimpleEventCallbackDefinition& definition = Callbacks[LoadLower(operation.CallbackName)];
            definition.BodyText = std::move(operation.BodyText);
            definition.DirectlyCallable = operation.CallbackDirectlyCallable;
            definition.EventObjectName = std::move(operation.EventObjectName);
            definition.Identity = std::move(operation.CallbackIdentity);
            definition.ImplicitReturn = operation.CallbackImplicitReturn;
            definition.ParameterText = std::move(operation.CallbackParameterText);
            break;
        }
        case seoDefineAbortController:
            Signals[LoadLower(operation.SignalName)] = operation.SignalIdentity;
            break;
        case seoAddListener: {
            std::string signal;
            if (!ResolveListenerSignal(operation.OptionsText, signal))
                break;
            if (!operation.CallbackName.empty()) {
                const auto found = Callbacks.find(LoadLower(operation.CallbackName));
                if (found == Callbacks.end())
                    break;
                const TSimpleEventCallbackDefinition& definition = found->second;
                const std::string body = ExpandListenerBody(definition.BodyText, definition.EventObjectName,
                    definition.Identity);
                Runtime.AddListener(operation.TargetNodeId, operation.EventType, definition.Identity,
                    definition.EventObjectName, body, operation.OptionsText, signal, operation.SourceIndex);
            } else {
                const std::string body = ExpandListenerBody(operation.BodyText, operation.EventObjectName,
                    operation.CallbackIdentity);
                Runtime.AddListener(operation.TargetNodeId, operation.EventType, operation.CallbackIdentity,
                    operation.EventObjectName, body, operation.OptionsText, signal, operation.SourceIndex);
            }
            break;
        }
        case seoRemoveListener: {
            const auto found = Callbacks.find(LoadLower(operation.CallbackName));
            if (found != Callbacks.end())
                Runtime.RemoveListener(
                    operation.TargetNodeId, operation.EventType, found->second.Identity, operation.OptionsText);
            break;
        }
        case seoDispatchEvent: {
            THtmlViewerDomEventResult result;
            if (Runtime.DispatchEventCore(operation.EventType, operation.TargetNodeId, operation.Bubbles,
                    operation.Cancelable, operation.Composed, false, operation.DetailKind, operation.DetailText,
                    result))
                Runtime.AddStartupDispatch(result);
            if (Budget.Exhausted())
                Failed = true;
            break;
        }
        case seoAbortController: {
            const auto found = Signals.find(LoadLower(operation.SignalName));
            if (found != Signals.end())
                Runtime.AbortSignal(found->second);
            break;
        }
        }
    }
}

bool THtmlViewerJavaScriptEventRuntime::TDocumentLoad::Run()
{
    for (const TRegExMatch& script : SubjectMatches(LoadScriptBlockPattern, Html)) {
        if (Failed)
            return false;
        if (script.Groups.size() < 2 || !script.Groups[1].Success)
            continue;
        Block = Html.substr(script.Groups[1].Index - 1, script.Groups[1].Length);
        BlockPosition = script.Index;
        Operations.clear();
        CoveredEnds.assign(Block.size() + 2, 0);
        ResolvedVariables.clear();
        if (!DrawTextWork(Block.size()))
            return false;
        BlockBraces = MatchBracketsFromStart(Block, '{', '}');
        Matcher.Reset(Block);
        ScanElementBindings();
        ScanCallbackDefinitions();
        ScanAbortControllers();
        for (const TTargetForm form : { tfElementById, tfVariable, tfWindowOrDocument })
            ScanInlineListeners(form);
        for (const std::string_view method : { std::string_view("addEventListener"), std::string_view("removeEventListener") })
            for (const TTargetForm form : { tfElementById, tfVariable, tfWindowOrDocument })
                ScanNamedListenerCalls(method, form);
        for (const TTargetForm form : { tfElementById, tfVariable, tfWindowOrDocument })
            ScanDispatchEventCalls(form);
        if (Failed)
            return false;
        ExecuteOperations();
    }
    return !Failed;
}

void THtmlViewerJavaScriptEventRuntime::LoadDocument(std::string_view AHtml, const THtmlNode* ARoot)
{
    Clear();
    if (TrimScriptText(AHtml).empty() || ARoot == nullptr)
        return;
    FDocumentNodeId = ARoot->NodeId;
    TScriptWorkBudget budget(FClock, LoadDeadlineMs);
    TDocumentLoad load(*this, AHtml, const_cast<THtmlNode*>(ARoot), budget);
    load.IndexNodeTree();
    FLoadBudget = &budget;
    const bool loaded = load.Run();
    FLoadBudget = nullptr;
    if (!loaded) {
        // A page whose scripts cannot be read in time acts as if it had none.
        FListeners.Clear();
        FStartupDispatches.clear();
        WriteComponentLog(MailHtmlLogChannel,
            "Script load stopped at its work limit or deadline; the page keeps no listeners and no start-up results");
    }
    // Dispatch runs the listeners of one node and phase in source order.
    FListeners.SortBySourceIndex();
}

void THtmlViewerJavaScriptEventRuntime::LoadHtml(std::string_view AHtml)
{
    Clear();
    if (TrimScriptText(AHtml).empty())
        return;
    const std::unique_ptr<THtmlDomDocument> document = ParseHtmlDocument(AHtml);
    if (document && document->Root() != nullptr)
        LoadDocument(AHtml, document->Root());
}

}
