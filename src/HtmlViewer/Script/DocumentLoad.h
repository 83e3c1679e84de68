#pragma once

// Loading a displayed document's scripts into the event runtime. No script runs: the
// blocks of the HTML text are searched for a fixed set of statement shapes (element
// bindings, callback definitions, abort controllers, addEventListener and
// removeEventListener calls, dispatchEvent calls and abort calls), and what is found
// becomes an ordered list of operations that each block carries out before the next
// block is read.
//
// Positions are 1-based byte positions of the UTF-8 text: B of a block is where its
// "<script" match begins in the HTML, P of a statement where its match begins in the
// block's text. They only order statements and name callbacks ("kind:B:P"), and
// nothing outside the runtime reads them.
//
// All of one load draws from one work budget with a deadline; the regular-expression
// passes, bracket scans, tree searches and the start-up dispatches are counted in it.

#include "HtmlViewer/Forms/ScriptEventRecords.h"
#include "HtmlViewer/Script/EventRuntime.h"
#include "HtmlViewer/Script/ScriptPatternMatcher.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace HtmlViewer {

class THtmlNode;
class TScriptWorkBudget;
struct TRegExMatch;

enum TSimpleEventOperationKind : uint8_t {
    seoDefineCallback,
    seoDefineAbortController,
    seoAddListener,
    seoRemoveListener,
    seoDispatchEvent,
    seoAbortController,
};

struct TSimpleEventOperation {
    std::string BodyText;
    bool CallbackDirectlyCallable = false;
    std::string CallbackIdentity;
    std::string CallbackName;
    std::string CallbackParameterText;
    bool CallbackImplicitReturn = false;
    std::string EventObjectName;
    std::string EventType;
    THtmlViewerDomEventDetailKind DetailKind = hdedUndefined;
    std::string DetailText;
    TSimpleEventOperationKind Kind = seoDefineCallback;
    std::string OptionsText;
    std::string SignalIdentity;
    std::string SignalName;
    int32_t Sequence = 0;
    int32_t SourceIndex = 0;
    uint64_t TargetNodeId = 0;
    bool Bubbles = false;
    bool Cancelable = false;
    bool Composed = false;
};

// The expansion stops at this depth.
inline constexpr int32_t MaxHelperExpansionDepth = 8;
// What a helper call becomes when the helper returns a value that is no single
// expression: a constant without initializer, which makes the listener's run fail.
inline constexpr const char* InvalidHelperReturnText = "const __zov_invalid_helper_return;";

// Replaces the helper calls of ABody by the helpers' code (see TScriptHelperLowering).
// AChain holds "|identity|" for every helper being expanded; a helper on the chain is
// not expanded again, and nothing is expanded at AMaxHelperExpansionDepth or deeper.
// The result is never longer than MaxLoweredTextUnits (a body longer as written stays as
// written): a site whose expansion would pass it, or whose steps met the cap, becomes
// InvalidHelperReturnText, and so does every site once the state's work is used up.
std::string ExpandHelperCalls(std::string_view ABody, std::string_view AEventObjectName, std::string_view AChain,
    int32_t ADepth, const TSimpleEventCallbackTable& ACallbacks, const TScriptHelperLowering& ALowering);
std::string ExpandHelperCalls(std::string_view ABody, std::string_view AEventObjectName, std::string_view AChain,
    int32_t ADepth, THelperExpansionState& AState);

// The state of one LoadDocument call; its routines are the load's steps.
struct THtmlViewerJavaScriptEventRuntime::TDocumentLoad {
    enum TTargetForm : uint8_t { tfElementById, tfVariable, tfWindowOrDocument };

    TDocumentLoad(THtmlViewerJavaScriptEventRuntime& ARuntime, std::string_view AHtml, THtmlNode* ARoot,
        TScriptWorkBudget& ABudget);

    // Every block in document order; false when the budget or the deadline ran out.
    bool Run();
    void IndexNodeTree();

    // Element bindings and target resolution.
    void ScanElementBindings();
    uint64_t ResolveTargetNodeId(std::string_view AName, std::string_view AIdText);
    uint64_t ResolveVariableTarget(std::string_view AName);

    void ScanCallbackDefinitions();
    void ScanAbortControllers();
    void ScanInlineListeners(TTargetForm AForm);
    void ScanNamedListenerCalls(std::string_view AMethod, TTargetForm AForm);
    void ScanDispatchEventCalls(TTargetForm AForm);
    void ExecuteOperations();
    bool ResolveListenerSignal(std::string_view AOptionsText, std::string& ASignalIdentity);

    void RecordOperation(TSimpleEventOperation AOperation, size_t APosition);
    bool TryExtractBracedBody(const TRegExMatch& AMatch, std::string& ABody, size_t& AEndPosition);
    bool IsInsideCoveredRange(size_t APosition) const;
    void CoverRange(size_t AStart, size_t AEnd);
    std::string Identity(const char* AKind, size_t APosition) const;
    uint64_t TargetOf(const TRegExMatch& AMatch, TTargetForm AForm);

    // Matches of APattern over the block (or ASubject), counted in the budget; empty
    // once the budget is spent.
    std::vector<TRegExMatch> BlockMatches(const std::string& APattern);
    std::vector<TRegExMatch> SubjectMatches(const std::string& APattern, std::string_view ASubject);
    TRegExMatch FirstMatch(const std::string& APattern, std::string_view ASubject);
    bool DrawTextWork(size_t ABytes);
    // A listener body with its helper calls expanded, drawing from the load's budget.
    std::string ExpandListenerBody(std::string_view ABody, std::string_view AEventObjectName,
        std::string_view AIdentity);

    // The tree lookups of the load's root, answered from maps made once per load.
    THtmlNode* ElementById(std::string_view AId);
    THtmlNode* FirstBySelector(std::string_view ASelector);
    THtmlNode* NodeById(uint64_t ANodeId);

    THtmlViewerJavaScriptEventRuntime& Runtime;
    std::string_view Html;
    THtmlNode* Root;
    TScriptWorkBudget& Budget;
    bool Failed = false;

    TSimpleEventCallbackTable Callbacks;
    std::unordered_map<std::string, std::string> Signals;
    std::unordered_map<std::string, uint64_t> ElementVariables;
    std::vector<TSimpleEventOperation> Operations;
    // Covered ranges of the block: the largest end (exclusive) of the ranges that begin
    // at each position, kept as a prefix-maximum tree so a test does not walk them all.
    std::vector<size_t> CoveredEnds;
    std::string_view Block;
    size_t BlockPosition = 0;
    // The braces of the block read from its start, with their closes (see
    // MatchBracketsFromStart).
    std::unordered_map<size_t, size_t> BlockBraces;
    TScriptPatternMatcher Matcher;

    // Per block: the resolution of a variable name without id text, by lower-cased name.
    std::unordered_map<std::string, uint64_t> ResolvedVariables;
    // Per load: the tree lookups by lower-cased id, by selector and by node id.
    std::unordered_map<std::string, THtmlNode*> ElementsById;
    std::unordered_map<std::string, THtmlNode*> FirstsBySelector;
    std::unordered_map<uint64_t, THtmlNode*> NodesById;
};

}
