#pragma once

// The expression evaluator of the interaction-time script runtime. It computes while it
// reads: a recursive-descent reader walks one expression text left to right and works
// out each operand as soon as it has read it, with no syntax tree. Variables come from
// the listener's environment, event properties from the dispatched event's record, and
// members, indexes and constructors of the built-in objects from ScriptBuiltins.
//
// The operand a conditional, "||" or "&&" does not take is read for its syntax only:
// nothing in it is computed or stored back. Every evaluation draws work steps from the
// budget of its context and counts its nesting against the context's depth, which
// nested evaluations (collection items) share, so hostile text fails instead of
// exhausting the time, the memory or the stack.

#include "HtmlViewer/Forms/ScriptEventRecords.h"
#include "HtmlViewer/Script/ScriptBudget.h"
#include "HtmlViewer/Script/ScriptScopes.h"
#include "HtmlViewer/Script/ScriptValues.h"

#include <string_view>

namespace HtmlViewer {

// What the evaluations of one run share: the work budget and the nesting depth.
struct TScriptEvaluationContext {
    static constexpr int32_t MaxDepth = 256;
    // Without a budget an evaluation draws from one of its own on the steady clock.
    TScriptWorkBudget* Budget = nullptr;
    int32_t Depth = 0;
    // Set once an evaluation failed because the budget ran out.
    bool WorkLimitReached = false;
    // Single steps not drawn yet: they go to the budget (which reads its clock on
    // every draw) sixteen at a time.
    int32_t PendingSteps = 0;
};

// One unit of work of an evaluation or a statement run; false once the budget is spent
// or its deadline has passed (WorkLimitReached is then set).
bool DrawScriptStep(TScriptEvaluationContext& AContext);

// Where one evaluation reads from. StoredText marks the reading of a composite's stored
// text: it holds formatted values only, so no variable is looked up in it and the
// number texts "NAN" and "INF" read as numbers.
struct TScriptEvaluationSite {
    std::string_view EventName;
    const THtmlViewerDomEventResult* EventResult = nullptr;
    TSimpleEventEnvironment* Variables = nullptr;
    TScriptEvaluationContext* Context = nullptr;
    bool StoredText = false;
};

// True when the whole text is one valid expression; AValue is meaningful only then. An
// empty event name stands for "event". Store-backs made before a failure remain.
bool EvaluateExpressionValue(std::string_view AExpression, std::string_view AEventName,
    const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, TSimpleEventValue& AValue,
    TScriptEvaluationContext* AContext = nullptr);
// As above; AValue is the truth of the value, false when the evaluation failed.
bool EvaluateExpressionBoolean(std::string_view AExpression, std::string_view AEventName,
    const THtmlViewerDomEventResult& AEventResult, TSimpleEventEnvironment* AVariables, bool& AValue,
    TScriptEvaluationContext* AContext = nullptr);

// The same over a site whose context is set.
bool EvaluateExpressionAt(std::string_view AExpression, const TScriptEvaluationSite& ASite, TSimpleEventValue& AValue);

// Reads one string literal (double quote, single quote or backtick) at APosition of
// AText: "\n", "\r" and "\t" are the control characters, any other escaped character
// stands for itself. On success APosition is past the closing quote.
bool ReadScriptStringLiteral(std::string_view AText, size_t& APosition, std::string& AValue);

// "undefined", "null", "boolean", "number", "string", "array", "object", "error",
// "set", "map", "iterator" or "builtin".
std::string_view ScriptValueKindName(TSimpleEventValueKind AKind);

// The one-character strings of a text by UTF-16 code unit; a unit of a surrogate pair
// gives U+FFFD, which is all UTF-8 can say of half a character.
std::vector<std::string> ScriptUtf16Units(std::string_view AText);

}
