#pragma once

// The statement interpreter of listener bodies. It walks the body text itself: blocks,
// if, do, while, for (counted, for-in, for-of), switch, try, break, continue, return and
// throw are carried out here, binding statements go to the binding executor, and every
// other statement is collected into the executed text (bound names replaced by their
// values) in the order it ran. Listener execution reads the effects on the event from
// that text.
//
// What the run cannot account for fails it instead of passing text on: a condition
// that cannot be evaluated, a body nested too deep, a "{" without its "}" and an if
// whose parts cannot be read. All loops of one run share one iteration supply, the
// executed text has a cap, and every statement draws a work step from the budget.

#include "HtmlViewer/Script/ScriptExpressions.h"

#include <string>
#include <string_view>

namespace HtmlViewer {

struct TScriptCompletion {
    bool Failed = false;
    bool Returned = false;
    bool BreakPending = false;
    bool ContinuePending = false;
    bool Thrown = false;
    TSimpleEventValue ThrownValue;

    bool Any() const { return Failed || Returned || BreakPending || ContinuePending || Thrown; }
};

// What the nested runs of one listener execution share.
struct TScriptStatementRun {
    static constexpr int32_t MaxDepth = 32;
    static constexpr int32_t LoopIterations = 1024;
    static constexpr size_t MaxExecutedTextBytes = 1024 * 1024;

    std::string_view EventObjectName;
    const THtmlViewerDomEventResult* EventResult = nullptr;
    TSimpleEventEnvironment* Variables = nullptr;
    TScriptEvaluationContext* Context = nullptr;
    int32_t LoopBudget = LoopIterations;
    // The executed text of the whole run, in the order the statements ran.
    std::string ExecutedText;
};

// Runs ABody at ADepth; AOwnBlock gives the body a scope of its own with its let and
// const hoisted into it. The run's context must have a budget.
void ExecuteStatements(std::string_view ABody, int32_t ADepth, bool AOwnBlock, TScriptStatementRun& ARun,
    TScriptCompletion& ACompletion);

// The text without its comments ("//" to the line end, "/*" to the first "/" after a
// "*", where the opener's "*" counts); strings are kept whole.
std::string StripScriptComments(std::string_view AText);

}
