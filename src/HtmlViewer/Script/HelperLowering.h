#pragma once

// The records the expansion of helper calls in listener bodies works with: a callback
// definition of the document's scripts, a call of one inside a listener body, and the
// steps of the helper lowering that turn such a call into the helper's code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace HtmlViewer {

class TScriptWorkBudget;

struct TSimpleEventCallbackDefinition {
    std::string BodyText;
    bool DirectlyCallable = false;
    std::string EventObjectName;
    std::string Identity;
    bool ImplicitReturn = false;
    std::string ParameterText;
};

// A call of a script-defined helper inside a listener body: the helper's name, the
// text of its first argument (the event), the rest of the argument list, and the
// 0-based byte range of the call in the body.
struct TSimpleEventHelperCallSite {
    std::string HelperName;
    std::string EventArgument;
    std::string ArgumentTail;
    size_t StartPosition = 0;
    size_t Length = 0;
};

// The callback table of one load: lower-cased name to definition.
using TSimpleEventCallbackTable = std::unordered_map<std::string, TSimpleEventCallbackDefinition>;

struct TScriptHelperLowering;

// The longest text, in UTF-16 code units, the helper lowering writes: a lowered listener
// body, an instantiated helper and every text the local substitution builds.
inline constexpr size_t MaxLoweredTextUnits = 65536;
// All the helper text the expansion of one listener body may produce, its abandoned
// attempts included; every instantiation counts at least MinInstantiationCharge.
inline constexpr size_t MaxExpansionWorkUnits = 4 * MaxLoweredTextUnits;
inline constexpr size_t MinInstantiationCharge = 64;

// What the steps share while one listener body is expanded: the load's callbacks, the
// steps themselves, the load's work budget (none: unbounded), and what went wrong.
struct THelperExpansionState {
    const TSimpleEventCallbackTable* Callbacks = nullptr;
    const TScriptHelperLowering* Lowering = nullptr;
    TScriptWorkBudget* Budget = nullptr;
    // Helper text produced so far (see MaxExpansionWorkUnits).
    size_t WorkUnits = 0;
    // Set by a step whose text would pass MaxLoweredTextUnits; the site being expanded
    // then becomes the invalid-return statement.
    bool CapExceeded = false;
    // The sites that became the invalid-return statement because of the cap.
    size_t CapHits = 0;
    // Set once the budget is spent; nothing more is expanded.
    bool OutOfWork = false;

    // Draws the work of reading or writing ABytes from the budget.
    bool DrawWork(size_t ABytes);
    // False (and CapExceeded set) when AText passes MaxLoweredTextUnits.
    bool WithinCap(std::string_view AText);
};

// The three steps of the helper lowering that the expansion of helper calls goes
// through. An empty step finds no site, instantiates nothing and reduces nothing, so
// every body stays as written.
struct TScriptHelperLowering {
    std::function<std::vector<TSimpleEventHelperCallSite>(
        std::string_view ABody, std::string_view AEventObjectName, const TSimpleEventCallbackTable& ACallbacks)>
        CollectHelperCallSites;
    std::function<bool(const TSimpleEventCallbackDefinition& ADefinition, std::string_view AEventArgument,
        std::string_view AArgumentTail, std::string_view AChain, int32_t ADepth, THelperExpansionState& AState,
        std::string& AText)>
        InstantiateHelper;
    std::function<bool(std::string_view ACandidate, std::string_view AEventArgument, THelperExpansionState& AState,
        std::string& AExpression)>
        ReduceHelperBody;
};

// The program's lowering: the steps below.
TScriptHelperLowering ScriptHelperLowering();

// ---- call sites and instantiation ------------------------------------------------------

// The calls of directly callable helpers in ABody whose first argument is the event
// (AEventObjectName, "event" when blank, or "event"), outside strings and comments and
// not after a ".", in body order. Positions are 0-based.
std::vector<TSimpleEventHelperCallSite> CollectHelperCallSites(
    std::string_view ABody, std::string_view AEventObjectName, const TSimpleEventCallbackTable& ACallbacks);
// The helper's body bound to one call: destructured parameters flattened, each argument
// or default expanded, probed and written in bracketed, a rest parameter's uses
// rewritten over its arguments, and the event parameter replaced by the event argument.
bool InstantiateHelper(const TSimpleEventCallbackDefinition& ADefinition, std::string_view AEventArgument,
    std::string_view AArgumentTail, std::string_view AChain, int32_t ADepth, THelperExpansionState& AState,
    std::string& AText);
// ",a,b + 1" gives "a" and "b + 1"; an empty tail gives none; a lone or trailing comma
// fails.
bool SplitArgumentTail(std::string_view ATail, std::vector<std::string>& AArguments);
// True when AText evaluates with every free name standing for the number 2 and the event
// name for a probe event.
bool ProbeHelperArgument(std::string_view AText, std::string_view AEventObjectName);

// Array and object patterns among the parameters after the first, resolved against
// literal arguments of the same shape into plain parameters and arguments; unchanged
// when there are none. Elisions become parameters named "__zov_*_hole_*".
bool FlattenArrayPatternParameters(std::string_view AParameters, std::string_view ATail,
    std::string& ANewParameters, std::string& ANewTail);
bool FlattenObjectPatternParameters(std::string_view AParameters, std::string_view ATail,
    std::string& ANewParameters, std::string& ANewTail);

// Names, default texts (empty without one) and the index of the rest parameter (-1
// without one) of a helper's parameter list.
bool ParseHelperParameters(std::string_view AText, std::vector<std::string>& ANames,
    std::vector<std::string>& ADefaults, int32_t& ARestIndex);

// ---- locals of a helper body under reduction --------------------------------------------

// The whole text SubstituteLocals gives when a local collection cannot be written in.
inline constexpr const char* UnsupportedLocalReferenceMarker = "__zov_unsupported_local_rest_reference__";
// The first of the two texts of a local array computed by a map, filter or slice chain.
inline constexpr const char* StaticPipelineMarker = "#zov-static-pipeline#";
// The most elements a local collection built from literals, spreads or concat holds.
inline constexpr size_t MaxLocalCollectionElements = 256;

struct THelperLocals {
    std::unordered_map<std::string, std::string> Scalars;
    // Local name to its element texts: an array, an object rest (ObjectRestMarker, then
    // keys and values) or a deferred pipeline (StaticPipelineMarker and its text).
    std::unordered_map<std::string, std::vector<std::string>> Collections;
    std::unordered_map<std::string, bool> Mutable;
    // Order of declaration, so that substitution visits names the same way every time.
    std::vector<std::string> Order;
};

struct THelperDeclaration {
    std::string Keyword;
    std::string EventArgument;
    THelperLocals* Locals = nullptr;
    THelperExpansionState* State = nullptr;
    std::vector<std::string> RecordedNames;
    int32_t BindingCount = 0;

    bool Constant() const;
};

// AText with the recorded locals written in: collections first, in passes until nothing
// changes (at most one more pass than there are collections), then every scalar once
// in brackets. The marker instead when a collection use cannot be rewritten, the passes
// do not settle, or a text passes the cap.
std::string SubstituteLocals(std::string_view AText, const THelperLocals& ALocals, THelperExpansionState* AState);

bool RecordScalarDeclarator(THelperDeclaration& AContext, std::string_view ADeclarator);
bool RecordLiteralConstant(THelperDeclaration& AContext, std::string_view ADeclarator);
bool RecordConcatConstant(THelperDeclaration& AContext, std::string_view ADeclarator);
bool RecordPipelineConstant(THelperDeclaration& AContext, std::string_view ADeclarator);
bool RecordSliceConstant(THelperDeclaration& AContext, std::string_view ADeclarator);
bool RecordAliasConstant(THelperDeclaration& AContext, std::string_view ADeclarator);
bool CollectArrayLiteralElements(THelperDeclaration& AContext, std::string_view AText, std::vector<std::string>& AList);
bool AppendSpreadElements(THelperDeclaration& AContext, std::string_view AName, std::vector<std::string>& AList);
bool LowerArrayPattern(THelperDeclaration& AContext, std::string_view ADeclarator);
bool LowerObjectPattern(THelperDeclaration& AContext, std::string_view ADeclarator);

// ---- reduction to one expression -------------------------------------------------------

bool LowerDeclarationStatement(std::string_view AStatement, std::string_view AEventArgument, bool AVarAllowed,
    THelperLocals& ALocals, THelperExpansionState* AState, int32_t& ABindingCount);
bool LowerLocalAssignment(std::string_view AStatement, const THelperLocals& ALocals, THelperExpansionState* AState,
    std::string& AName, std::string& AValue);
// The expression that stands for the result of a helper body made of local declarations,
// assignments and if statements ending in a return (or an if whose branches return).
bool ReduceHelperBody(std::string_view ABody, std::string_view AEventArgument, THelperExpansionState* AState,
    std::string& AExpression);

}
