/*
 * Delivers one DOM event to the registered listeners and gathers the outcome in a
 * THtmlViewerDomEventResult. DispatchEventCore checks the target, builds the path from
 * FParentByNodeId and calls InvokeListeners for each node and phase; that picks the matching
 * listeners and has ExecuteListener run each body with fresh variables. A listener's effects are
 * taken after its run, when DispatchReadEffects scans the recorded ExecutedText for calls such as
 * preventDefault. The stop flags in the result and TDispatchRun::Stopped steer the loops, and one
 * work budget spans the whole dispatch.
 */
#include "HtmlViewer/Script/EventRuntime.h"

#include "HtmlViewer/Script/ScriptExpressions.h"
#include "HtmlViewer/Script/ScriptInterpreter.h"
#include "HtmlViewer/Script/ScriptRuntime.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Script/ScriptScopes.h"
#include "HtmlViewer/Style/CssText.h"

#include <cstdio>

namespace HtmlViewer {

namespace {

constexpr const char* DispatchRejectedTargetText = "DOM event target is not part of the document";
constexpr const char* DispatchEarlyErrorText = "Listener execution rejected by a declaration early error";
constexpr const char* DispatchInvalidBindingText = "Listener execution stopped after an invalid local binding operation";
// Ends in a colon and a blank because the text of the thrown value is appended.
constexpr const char* DispatchUncaughtThrowText = "Listener execution stopped after an uncaught throw: ";
constexpr const char* DispatchLoopControlText = "Listener execution rejected a loop control statement outside a loop";

bool DispatchWordChar(char AChar)
{
    return (AChar >= 'A' && AChar <= 'Z') || (AChar >= 'a' && AChar <= 'z') || (AChar >= '0' && AChar <= '9')
        || AChar == '_';
}

void DispatchSkipSpace(std::string_view AText, size_t& AAt)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    while (AAt < AText.size() && (AText[AAt] == ' ' || (AText[AAt] >= '\t' && AText[AAt] <= '\r')))
        ++AAt;
}

// AAt moves only on a match. The end of the word is not checked, so "true" also matches the start
// of "trueValue"; a caller that needs a whole word has to test the next character itself.
bool DispatchMatchWord(std::string_view AText, size_t& AAt, std::string_view AWord)
{
    if (AAt + AWord.size() > AText.size())
        return false;
    for (size_t i = 0; i < AWord.size(); ++i) {
        char c = AText[AAt + i], w = AWord[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
        if (w >= 'A' && w <= 'Z')
            w = char(w + 32);
        if (c != w)
            return false;
    }
    AAt += AWord.size();
    return true;
}

// Blanks, then each token in turn with blanks between (letter case ignored).
bool DispatchMatchTokens(std::string_view AText, size_t& AAt, std::initializer_list<std::string_view> ATokens)
{
    for (const std::string_view token : ATokens) {
        DispatchSkipSpace(AText, AAt);
        if (!DispatchMatchWord(AText, AAt, token))
            return false;
    }
    return true;
}

// The event object at AAt: "event" or the listener's own name, at a word start.
bool DispatchMatchEventName(std::string_view AText, size_t& AAt, std::string_view AName)
{
    // Without this test, the "event" inside "myevent" would count as the event object.
    if (AAt > 0 && DispatchWordChar(AText[AAt - 1]))
        return false;
    size_t at = AAt;
    if (DispatchMatchWord(AText, at, "event")) {
        AAt = at;
        return true;
    }
    at = AAt;
    if (!AName.empty() && DispatchMatchWord(AText, at, AName)) {
        AAt = at;
        return true;
    }
    return false;
}

// A call's one string-literal argument, read as the evaluator reads string literals,
// then ")".
bool DispatchReadMessageArgument(std::string_view AText, size_t& AAt, std::string& AMessage)
{
    DispatchSkipSpace(AText, AAt);
    // Only a quoted literal directly followed by the closing parenthesis is accepted, so
    // setCustomValidity('a' + b) yields no message. AAt may have moved on failure.
    if (AAt >= AText.size() || (AText[AAt] != '\'' && AText[AAt] != '"'))
        return false;
    if (!ReadScriptStringLiteral(AText, AAt, AMessage))
        return false;
    DispatchSkipSpace(AText, AAt);
    if (AAt >= AText.size() || AText[AAt] != ')')
        return false;
    ++AAt;
    return true;
}

// At most AMaxUnits UTF-16 units of AText, cut between characters.
std::string DispatchCapText(std::string_view AText, size_t AMaxUnits)
{
    size_t units = 0;
    size_t at = 0;
    while (at < AText.size()) {
        const auto lead = static_cast<unsigned char>(AText[at]);
        // The lead byte gives the UTF-8 length. A four-byte character costs two units, a surrogate
        // pair in UTF-16, and is kept whole or dropped: "a", such a character and "b" with a cap
        // of 2 give just "a", as 1 + 2 exceeds 2.
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off at the end of the text must not carry the position past it.
        length = std::min(length, AText.size() - at);
        const size_t cost = length == 4 ? 2 : 1;
        if (units + cost > AMaxUnits)
            break;
        units += cost;
        at += length;
    }
    return std::string(AText.substr(0, at));
}

// What one listener asked for, before the result's rules on passive listeners and cancelable
// events are applied. Messages are kept apart by the node they go to: the event's target or the
// node whose listener runs.
struct TDispatchEffects {
    bool StopImmediate = false;
    bool Stop = false;
    bool Prevent = false;
    std::vector<std::string> TargetMessages;
    std::vector<std::string> CurrentMessages;
};

// Tries the known forms at each word start of the text. Each form begins again from the position
// after the event name, because a failed match may have moved its copy. The flags only ever turn
// on, so a form found once is enough, while the messages are collected in text order.
TDispatchEffects DispatchReadEffects(std::string_view AText, std::string_view AName)
{
    TDispatchEffects effects;
    for (size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (!DispatchWordChar(c) || (i > 0 && DispatchWordChar(AText[i - 1])))
            continue;
        size_t at = i;
        if (DispatchMatchEventName(AText, at, AName)) {
            const size_t afterName = at;
            size_t p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "stopImmediatePropagation", "(", ")"}))
                effects.StopImmediate = true;
            p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "stopPropagation", "(", ")"}))
                effects.Stop = true;
            p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "cancelBubble", "=", "true"})
                && (p >= AText.size() || !DispatchWordChar(AText[p])))
                effects.Stop = true;
            p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "preventDefault", "(", ")"}))
                effects.Prevent = true;
            p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "returnValue", "=", "false"})
                && (p >= AText.size() || !DispatchWordChar(AText[p])))
                effects.Prevent = true;
            std::string targetMessage;
            p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "target", ".", "setCustomValidity", "("})
                && DispatchReadMessageArgument(AText, p, targetMessage))
                effects.TargetMessages.push_back(std::move(targetMessage));
            std::string currentMessage;
            p = afterName;
            if (DispatchMatchTokens(AText, p, {".", "currentTarget", ".", "setCustomValidity", "("})
                && DispatchReadMessageArgument(AText, p, currentMessage))
                effects.CurrentMessages.push_back(std::move(currentMessage));
        }
        at = i;
        std::string message;
        // "this" stands for the node whose listener runs, so its message joins those of
        // currentTarget.
        if (DispatchMatchWord(AText, at, "this") && DispatchMatchTokens(AText, at, {".", "setCustomValidity", "("})
            && DispatchReadMessageArgument(AText, at, message))
            effects.CurrentMessages.push_back(std::move(message));
    }
    return effects;
}

} // namespace

// State shared by all listeners of one dispatch. Budget may refer to OwnBudget inside the same
// object, so OwnBudget has to be declared first and the object is handed on by reference.
struct THtmlViewerJavaScriptEventRuntime::TDispatchRun {
    TScriptWorkBudget OwnBudget;
    // The dispatch's own budget, or the load's for a start-up dispatch.
    TScriptWorkBudget& Budget;
    TScriptEvaluationContext Context;
    bool Cancelable = false;
    // Set once the deadline or the budget stopped the dispatch.
    bool Stopped = false;

    TDispatchRun(const TScriptWorkBudget::TClock& AClock, TScriptWorkBudget* ALoadBudget)
        : OwnBudget(AClock, DispatchDeadlineMs)
        , Budget(ALoadBudget != nullptr ? *ALoadBudget : OwnBudget)
    {
        // Points at the budget chosen above, so the evaluation of expressions draws on the same
        // allowance as the listener loop.
        Context.Budget = &Budget;
    }
};

// Sends a trusted event that is not composed and has no detail.
bool THtmlViewerJavaScriptEventRuntime::DispatchEvent(std::string_view AEventType, uint64_t ATargetNodeId,
    bool ABubbles, bool ACancelable, THtmlViewerDomEventResult& AResult)
{
    return DispatchEventCore(AEventType, ATargetNodeId, ABubbles, ACancelable, false, true, hdedUndefined, {}, AResult);
}

bool THtmlViewerJavaScriptEventRuntime::DispatchEventCore(std::string_view AEventType, uint64_t ATargetNodeId,
    bool ABubbles, bool ACancelable, bool AComposed, bool AIsTrusted, THtmlViewerDomEventDetailKind ADetailKind,
    std::string_view ADetailText, THtmlViewerDomEventResult& AResult)
{
    AResult = {};
    AResult.EventType = CssTrimLower(AEventType);
    AResult.TargetNodeId = ATargetNodeId;
    AResult.Bubbles = ABubbles;
    AResult.Cancelable = ACancelable;
    AResult.Composed = AComposed;
    AResult.IsTrusted = AIsTrusted;
    AResult.DetailKind = ADetailKind;
    AResult.DetailText = std::string(ADetailText);
    // The window needs no entry in the parent map; another target must have one. A refused event
    // reaches neither a listener nor the observer.
    if (AResult.EventType.empty() || ATargetNodeId == 0
        || (ATargetNodeId != WindowNodeId && !FParentByNodeId.contains(ATargetNodeId))) {
        AResult.DiagnosticText = DispatchRejectedTargetText;
        return false;
    }

    // Runs from the target outwards, so path[0] is the target. The walk ends at the window, at a
    // parent of 0, at a node without an entry or at MaxPathLength nodes, which also bounds a loop
    // among the parents.
    std::vector<uint64_t> path;
    for (uint64_t id = ATargetNodeId; id != 0 && path.size() < static_cast<size_t>(MaxPathLength);) {
        path.push_back(id);
        if (id == WindowNodeId)
            break;
        const auto parent = FParentByNodeId.find(id);
        if (parent == FParentByNodeId.end())
            break;
        id = parent->second;
    }

    TDispatchRun run(FClock, FLoadBudget);
    run.Cancelable = ACancelable;
    // The test sees i before the decrement and the body after it: with three nodes the body gets
    // 2, then 1, from the outermost inwards. Index 0, the target, is left to the next step.
    for (size_t i = path.size(); i-- > 1 && !AResult.PropagationStopped && !run.Stopped;)
        InvokeListeners(ATargetNodeId, path[i], hdepCapturing, true, run, AResult);
    if (!AResult.PropagationStopped && !run.Stopped) {
        InvokeListeners(ATargetNodeId, path[0], hdepAtTarget, true, run, AResult);
        // A plain stopPropagation in a capturing listener on the target does not hold back the
        // target's other listeners; only the immediate form does.
        if (!AResult.ImmediatePropagationStopped && !run.Stopped)
            InvokeListeners(ATargetNodeId, path[0], hdepAtTarget, false, run, AResult);
    }
    if (ABubbles && !AResult.PropagationStopped) {
        for (size_t i = 1; i < path.size() && !AResult.PropagationStopped && !run.Stopped; ++i)
            InvokeListeners(ATargetNodeId, path[i], hdepBubbling, false, run, AResult);
    }
    // Fills in the limit text when the stop came between two listeners; a diagnostic already left
    // by a listener is kept.
    if (run.Stopped && AResult.DiagnosticText.empty())
        AResult.DiagnosticText = ScriptPassWorkLimitText;

    // The event type can be of any length, so it is joined as a string below and stays out of this
    // fixed buffer.
    char summary[160];
    std::snprintf(summary, sizeof summary, " dispatched to %d listener(s), defaultPrevented=%s",
        static_cast<int>(AResult.Invocations.size()), AResult.DefaultPrevented ? "True" : "False");
    const std::string text = "DOM event " + AResult.EventType + summary;
    AResult.DiagnosticText = AResult.DiagnosticText.empty() ? text : AResult.DiagnosticText + "; " + text;
    AResult.DispatchReturnValue = !AResult.DefaultPrevented;
    // Called last, when the result is complete, and also for a dispatch that the budget cut short.
    if (FDispatchObserver)
        FDispatchObserver(AResult);
    return true;
}

void THtmlViewerJavaScriptEventRuntime::InvokeListeners(uint64_t ATarget, uint64_t ACurrent,
    THtmlViewerDomEventPhase APhase, bool ACapture, TDispatchRun& ARun, THtmlViewerDomEventResult& AResult)
{
    // A copy of the positions, so the loop does not depend on the registry's own list while
    // entries are marked removed.
    const std::vector<size_t> positions = FListeners.ListenersOf(ACurrent);
    for (const size_t position : positions) {
        const TScriptListenerRegistry::TListener& listener = FListeners.Listeners()[position];
        // The type is compared exactly with the trimmed, lower-cased one in the result.
        if (listener.Removed || listener.Capture != ACapture || listener.EventType != AResult.EventType)
            continue;
        // Past the deadline no further listener starts.
        if (!ARun.Budget.Check()) {
            ARun.Stopped = true;
            return;
        }
        THtmlViewerDomEventInvocation invocation;
        invocation.EventType = AResult.EventType;
        invocation.TargetNodeId = ATarget;
        invocation.CurrentTargetNodeId = ACurrent;
        invocation.Phase = APhase;
        invocation.ListenerSequence = listener.Sequence;
        invocation.Capture = listener.Capture;
        // Recorded before the run, so a listener that fails or runs out of budget still counts in
        // the summary.
        AResult.Invocations.push_back(std::move(invocation));
        // Listener code cannot change the registry, so the entry stays where it is
        // while it runs.
        const bool once = listener.Once;
        ExecuteListener(listener, ATarget, ACurrent, ARun, AResult);
        // Comes before the stop test, so a once listener that ends the dispatch is used up too.
        if (once)
            FListeners.MarkRemoved(position);
        if (AResult.ImmediatePropagationStopped || ARun.Stopped)
            return;
    }
}

void THtmlViewerJavaScriptEventRuntime::ExecuteListener(const TScriptListenerRegistry::TListener& AListener,
    uint64_t ATarget, uint64_t ACurrent, TDispatchRun& ARun, THtmlViewerDomEventResult& AResult)
{
    TSimpleEventEnvironment environment;
    // Without comments, a call that is commented out can neither run nor be found by the scan for
    // effects.
    const std::string body = StripScriptComments(AListener.BodyText);
    TScriptStatementRun run;
    run.EventObjectName = AListener.EventObjectName;
    run.EventResult = &AResult;
    run.Variables = &environment;
    run.Context = &ARun.Context;
    run.LoopBudget = TScriptStatementRun::LoopIterations;
    run.ExecutedText.reserve(std::min(body.size(), TScriptStatementRun::MaxExecutedTextBytes));
    // This failure comes before the first statement, so the listener has no effects; the dispatch
    // goes on with the next one.
    if (!HoistListenerDeclarations(body, &environment)) {
        AResult.DiagnosticText = DispatchEarlyErrorText;
        return;
    }
    // The evaluator reads the event's properties; the listener's effects are applied
    // only after its run.
    TScriptCompletion completion;
    ExecuteStatements(body, 0, false, run, completion);
    // The limit is tested first because it alone ends the whole dispatch, through Stopped. After a
    // failure or a throw the next listener still gets its turn.
    if (ARun.Context.WorkLimitReached || ARun.Budget.Exhausted()) {
        ARun.Stopped = true;
        AResult.DiagnosticText = ScriptPassWorkLimitText;
    } else if (completion.Failed) {
        if (AResult.DiagnosticText.empty())
            AResult.DiagnosticText = DispatchInvalidBindingText;
    } else if (completion.Thrown) {
        AResult.DiagnosticText = std::string(DispatchUncaughtThrowText)
            + DispatchCapText(ValueToText(completion.ThrownValue), MaxReportedTextUnits);
    } else if (completion.BreakPending || completion.ContinuePending) {
        // Emptying the text drops this listener's effects: a preventDefault() before a stray break
        // does not count. After a throw the text is kept, so effects recorded up to then still
        // apply.
        run.ExecutedText.clear();
        AResult.DiagnosticText = DispatchLoopControlText;
    }

    const TDispatchEffects effects = DispatchReadEffects(run.ExecutedText, AListener.EventObjectName);
    if (effects.StopImmediate) {
        AResult.ImmediatePropagationStopped = true;
        AResult.PropagationStopped = true;
    } else if (effects.Stop) {
        AResult.PropagationStopped = true;
    }
    // The flag is only ever set here, so a later listener cannot undo an earlier one's
    // preventDefault.
    if (ARun.Cancelable && !AListener.Passive && effects.Prevent)
        AResult.DefaultPrevented = true;
    for (const std::string& message : effects.TargetMessages)
        if (ATarget != 0)
            AResult.CustomValidityChanges.push_back({ATarget, DispatchCapText(message, MaxReportedTextUnits)});
    for (const std::string& message : effects.CurrentMessages)
        if (ACurrent != 0)
            AResult.CustomValidityChanges.push_back({ACurrent, DispatchCapText(message, MaxReportedTextUnits)});
}

}
