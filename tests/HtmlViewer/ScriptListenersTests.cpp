// Listener bodies through the statement interpreter (executed texts, completions,
// scopes, the shared loop supply, loop heads and switch clauses) and events through the
// dispatch (path order, propagation, cancelling, validity messages, once listeners,
// diagnostics, limits).

#include <gtest/gtest.h>

#include "ScriptTestClock.h"
#include "TestDeadline.h"
#include "HtmlViewer/Dom/HtmlDocument.h"
#include "HtmlViewer/Dom/HtmlNode.h"
#include "HtmlViewer/Script/EventRuntime.h"
#include "HtmlViewer/Script/ScriptInterpreter.h"
#include "HtmlViewer/Script/ScriptLoopHeads.h"
#include "HtmlViewer/Script/ScriptRuntime.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Script/ScriptScopes.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace HtmlViewer;

namespace {

// Runs listener bodies at three levels. The body runner strips comments, hoists the declarations
// and executes the statements on its own environment, which gives the executed text and the way
// the body ended. The dispatch fixture registers bodies on a small form and checks which listeners
// ran, in what order, and what the event result holds. The last test feeds generated bodies to
// both this runtime and node and compares completion, event flags, messages and logged values.
// Hoisting has to succeed before a body is executed at all.
struct TListenerBodyRun {
    TSimpleEventEnvironment Environment;
    THtmlViewerDomEventResult Event;
    // The budget gets a clock that stands still, so a run here can end by its counted limits but
    // not by elapsed time.
    TScriptWorkBudget Budget {StoppedScriptClock};
    TScriptEvaluationContext Context;
    TScriptStatementRun Run;
    TScriptCompletion Completion;
    // Stays false when the declarations are refused, in which case nothing was executed and the
    // completion says nothing.
    bool Hoisted = false;

    // Run and Context receive pointers to the neighbouring members, so an instance must not be
    // copied: the copy would still point into the original.
    explicit TListenerBodyRun(std::string_view ABody)
    {
        Event.EventType = "click";
        Context.Budget = &Budget;
        Run.EventObjectName = "e";
        Run.EventResult = &Event;
        Run.Variables = &Environment;
        Run.Context = &Context;
        // Hoisting and execution have to see the same text, so the comments are taken out once,
        // before both.
        const std::string body = StripScriptComments(ABody);
        // Declarations are collected over the whole body first. This is why an early error leaves
        // no executed text, not even for statements that stand before the faulty one.
        Hoisted = HoistListenerDeclarations(body, &Environment);
        if (Hoisted)
            ExecuteStatements(body, 0, false, Run, Completion);
    }

    // "text | flags"
    std::string Outcome() const
    {
        // A refused body gets its own marker, because with empty text and no flags it would look
        // like a body that ran and did nothing.
        if (!Hoisted)
            return "<early error>";
        // Each flag brings its own leading blank, so a normal end reads as the text followed by a
        // blank and the bar, and a break after log(2) as log(2); | break.
        std::string flags;
        if (Completion.Failed)
            flags += " failed";
        if (Completion.Returned)
            flags += " returned";
        if (Completion.BreakPending)
            flags += " break";
        if (Completion.ContinuePending)
            flags += " continue";
        if (Completion.Thrown)
            flags += " thrown:" + ValueToSourceText(Completion.ThrownValue);
        return Run.ExecutedText + " |" + flags;
    }

    // Reads a variable left in the outer scope after the run. A name that is not there gives a
    // marker instead of failing, so the comparison shows what was missing.
    std::string Value(const char* AName)
    {
        TSimpleEventValue value;
        if (!Environment.TryGetValue(AName, value))
            return "<none>";
        return ValueToSourceText(value);
    }
};

TEST(ScriptInterpreter, ExecutedTextsAndCompletions)
{
    struct TRow {
        const char* Body;
        const char* Expected; // executed text " |" flags
    };
    // Executed text holds the plain statements that were reached, with bound variables replaced by
    // their values: log(i) in a loop becomes log(0);log(1). String literals and member names such
    // as o.m are not replaced. Declarations leave no text. A bare s.add(1) is only recorded, so
    // the size stays 0, whereas let r = s.add(1) is evaluated and the set grows to one member.
    const TRow rows[] = {
        {"for (let i = 0; i < 3; i++) log(i);", "log(0);log(1);log(2); |"},
        {"let a = 2; if (a > 1) { x(); } else { y(); }", "x(); |"},
        {"let a = 0; if (a > 1) { x(); } else { y(); }", "y(); |"},
        {"let a = 0; if (a > 1) x(); else y();", "y(); |"},
        {"if (false) { e.preventDefault(); }", " |"},
        // a condition the evaluator cannot read: nothing of the if counts
        {"if (unknown(x)) { e.preventDefault(); } z();", " | failed"},
        {"if (a b) { x(); }", " | failed"},
        // a "{" without its "}" (the else branch reads as far as its first ";")
        {"let a = 0; if (a) { b(); } else if (a) { d(); }", " | failed"},
        {"{ a(); ", "<early error>"},
        {"break;", " | break"},
        {"Break;", " | break"},
        {"continue;", " | continue"},
        {"return; after();", " | returned"},
        {"Return 1; after();", " | returned"},
        {"return nope(;", " | failed"},
        {"throw new Error('y')", " | thrown:new Error(\"y\")"},
        {"THROW 1;", " | thrown:1"},
        {"throw;", " | failed"},
        {"throw(1);", " | failed"},
        {"If (a) b();", "If (a) b(); |"},
        {"let s = new Set(); s.add(1); let n = s.size; log(n);", "new Set([]).add(1);log(0); |"},
        {"let s = new Set(); let r = s.add(1); log(s.size);", "log(new Set([1]).size); |"},
        {"let m = 'x'; log(m, 'm', o.m);", "log(\"x\", 'm', o.m); |"},
        {"x(); // y();\nz();", "x();z(); |"},
        {"a/*/b();", "ab(); |"},
        {"let late = 1; { log(late2); let late2 = 2; }", " | failed"},
        {"for (let i = 0; i < 3; i++) { if (i === 1) continue; log(i); }", "log(0);log(2); |"},
        {"for (let i = 0; i < 9; i++) { if (i === 2) break; log(i); }", "log(0);log(1); |"},
        {"let i = 0; while (i < 2) { log(i); i++; }", "log(0);log(1); |"},
        {"let i = 5; do { log(i); i++; } while (i < 2);", "log(5); |"},
        {"let i = 0; do i++; while (i < 3) log(i);", "log(3); |"},
        {"for (const k in {a: 1, b: 2}) log(k);", "log(\"a\");log(\"b\"); |"},
        {"for (const v of [1,,3]) log(v);", "log(1);log(undefined);log(3); |"},
        {"for (const i in [1,,3]) log(i);", "log(\"0\");log(\"2\"); |"},
        {"for (const c of 'ab') log(c);", "log(\"a\");log(\"b\"); |"},
        {"for (const c in 'ab') log(c);", "log(\"0\");log(\"1\"); |"},
        {"for (const v of {a: 1}) log(v);", " | failed"},
        {"for (const [k, v] of new Map()) log(k);", " | failed"},
        {"for (const k of Object.keys({a: 1, b: 2})) log(k);", "log(\"a\");log(\"b\"); |"},
        {"for (const k of Object.values({a: 1, b: 2})) log(k);", "log(1);log(2); |"},
        {"for (const k in Object.keys({a: 1, b: 2})) log(k);", "log(\"0\");log(\"1\"); |"},
        {"for (const k of Object.keys({a: 1}).length) log(k);", " | failed"},
        {"for (const v in new Set([1])) log(v);", " |"},
        {"for (const v of new Set([1, 2])) log(v);", "log(1);log(2); |"},
        {"for (const v of new Map([['a', 1]])) log(v);", "log([\"a\",1]); |"},
        {"const it = [1, 2, 3].values(); for (const v of it) log(v); for (const w of it) log(w);",
            "log(1);log(2);log(3); |"},
        {"var x; for (x IN {a: 1}) log(x);", "log(\"a\"); |"},
        {"for (y of [1]) log(y);", " | failed"}, // no such variable to assign
        {"switch (2) { case 1: a(); case 2: b(); case 3: c(); break; default: d(); }", "b();c(); |"},
        {"switch (4) { case 1: a(); case 2: b(); case 3: c(); break; default: d(); }", "d(); |"},
        {"switch (2) { Case 1: a(); DEFAULT: d(); }", "d(); |"},
        {"switch (1) { default: a(); default: b(); }", " | failed"},
        {"switch (1) { x(); case 1: a(); }", " | failed"},
        {"switch (1) { }", " |"},
        {"switch (1) { case 1: let q = 1; log(q); break; case 2: let r = 2; }", "log(1); |"},
        {"for (let i = 0; i < 2; i++) { switch (i) { case 0: continue; } log(i); }", "log(1); |"},
        {"let m = ''; try { throw new Error('x'); } catch (err) { m = err.message; } log(m);", "log(\"x\"); |"},
        {"try { return; } finally { throw 1; }", " | thrown:1"},
        {"try { throw 1; } finally { }", " | thrown:1"},
        {"try { throw 1; } catch { log(2); }", "log(2); |"},
        {"try { throw 1; } catch () { log(2); }", " | failed"},
        {"try { x(); }", " | failed"},
        {"try { if (nope()) {} } catch (e2) { log(1); }", " | failed"}, // a failure is not caught
        {"try { log(1); } finally { log(2); } log(3);", "log(1);log(2);log(3); |"},
        {"try { break; } finally { log(2); }", "log(2); | break"},
        {"try { log(1); } finally { return; } log(3);", "log(1); | returned"},
    };
    for (const auto& row : rows) {
        // A new runner for each row, so variables, loop supply and completion of one body cannot
        // reach the next.
        TListenerBodyRun run(row.Body);
        EXPECT_EQ(run.Outcome(), row.Expected) << row.Body;
        // Whatever ends the body, be it a failure, a throw or a break out of nested blocks, the
        // scopes it opened must be closed again, leaving the outermost one.
        EXPECT_EQ(run.Environment.ScopeCount(), 1u) << "a scope was left open: " << row.Body;
    }
}

TEST(ScriptInterpreter, OneLoopSupplyForTheWholeRun)
{
    // The condition never becomes false, so the loop ends when the supply of 1,024 iterations is
    // used up. That counts as a failure, and n shows that exactly 1,024 bodies ran.
    TListenerBodyRun endless("let n = 0; while (true) { n++; }");
    EXPECT_TRUE(endless.Completion.Failed);
    EXPECT_EQ(endless.Value("n"), "1024");

    // Nested loops draw from the same 1,024: 32 outer iterations of 31 inner ones use
    // 32 + 32 * 31 = 1,024.
    TListenerBodyRun fits("let n = 0; for (let i = 0; i < 32; i++) { for (let j = 0; j < 31; j++) { n++; } }");
    EXPECT_FALSE(fits.Completion.Failed);
    // Only the inner loop increments n: 32 * 31 = 992. The other 32 iterations of the supply went
    // to the outer loop.
    EXPECT_EQ(fits.Value("n"), "992");
    // One more inner iteration per round needs 32 + 32 * 32 = 1,056, which is more than 1,024, so
    // the run fails.
    TListenerBodyRun over("let n = 0; for (let i = 0; i < 32; i++) { for (let j = 0; j < 32; j++) { n++; } }");
    EXPECT_TRUE(over.Completion.Failed);
    // The supply stops at exactly 0 and does not go below it.
    EXPECT_EQ(over.Run.LoopBudget, 0);
}

TEST(ScriptInterpreter, DepthLimitAndTextCapFailTheRun)
{
    // 31 nested blocks run; the body at depth 32 is neither run nor copied.
    auto nested = [](int ADepth) {
        // Puts ADepth opening braces before the statement and as many closing ones after it, so
        // the braces balance at each depth and only the depth can fail the run.
        return std::string(static_cast<size_t>(ADepth), '{') + " log(1); " + std::string(static_cast<size_t>(ADepth), '}');
    };
    EXPECT_EQ(TListenerBodyRun(nested(31)).Outcome(), "log(1); |");
    EXPECT_EQ(TListenerBodyRun(nested(32)).Outcome(), " | failed");
    // Forty iterations are far below the loop supply, so it is the growth that fails this run: two
    // characters doubled 40 times would be 2^41.
    EXPECT_EQ(TListenerBodyRun("let s = 'ab'; for (let i = 0; i < 40; i++) { s += s; }").Completion.Failed, true);

    // A 2 KB statement appended 1,000 times would pass 1 MiB: the run fails before that.
    const std::string statement = "log('" + std::string(2048, 'x') + "');";
    TListenerBodyRun big("for (let i = 0; i < 1000; i++) { " + statement + " }");
    EXPECT_TRUE(big.Completion.Failed);
    // The upper bound shows that the cap is checked before a statement is appended, not
    // afterwards.
    EXPECT_LE(big.Run.ExecutedText.size(), TScriptStatementRun::MaxExecutedTextBytes);
    // The lower bound shows that the run used the space up to less than about one statement. A run
    // that failed early for another reason would stop well short of it.
    EXPECT_GT(big.Run.ExecutedText.size(), TScriptStatementRun::MaxExecutedTextBytes - statement.size() - 1);
}

TEST(ScriptLoopHeads, HeadersAndLabels)
{
    struct TForRow {
        const char* Header;
        bool Splits;
        const char* Init;
        const char* Test;
        const char* Update;
    };
    // A header splits only when exactly two semicolons stand outside brackets and quotes: f(a; b)
    // and ';' stay whole, while one or three separators fail. The parts come back trimmed and may
    // be empty, as in ;; which is a loop without start, test or update.
    const TForRow forRows[] = {
        {"let i = 0; i < 3; i++", true, "let i = 0", "i < 3", "i++"},
        {"i = 0; f(a; b); i++", true, "i = 0", "f(a; b)", "i++"},
        {";;", true, "", "", ""},
        {"a; b", false, "", "", ""},
        {"a; b; c; d", false, "", "", ""},
        {"a; ';'; b", true, "a", "';'", "b"},
    };
    for (const auto& row : forRows) {
        std::string init, test, update;
        // The parts are compared only for rows that split; after a failure their content is not
        // checked.
        ASSERT_EQ(SplitForHeader(row.Header, init, test, update), row.Splits) << row.Header;
        if (row.Splits) {
            EXPECT_EQ(init + "|" + test + "|" + update, std::string(row.Init) + "|" + row.Test + "|" + row.Update);
        }
    }
    struct TInOfRow {
        const char* Header;
        const char* Expected; // left|keyword|right, or "" when it fails
    };
    // The keyword counts only outside brackets, so f(a in b) stays part of the right side. It is
    // matched without case and returned in lower case. Two keywords, a missing left side or a
    // header with semicolons are refused.
    const TInOfRow inOfRows[] = {
        {"const k in obj", "const k|in|obj"},
        {"x IN list", "x|in|list"},
        {"const index of list", "const index|of|list"},
        {"let i = 0; i < n; i++", ""},
        {"a of b of c", ""},
        {"of b", ""},
        {"const k of f(a in b)", "const k|of|f(a in b)"},
    };
    for (const auto& row : inOfRows) {
        std::string left, keyword, right;
        const bool splits = SplitForInOfHeader(row.Header, left, keyword, right);
        // A failed split is turned into an empty string, so one expected text per row covers both
        // outcomes.
        EXPECT_EQ(splits ? left + "|" + keyword + "|" + right : std::string(), row.Expected) << row.Header;
    }
    bool isDefault = false;
    std::string caseText;
    size_t colon = 0;
    // The colon that ends the label is not simply the first one. The colon of a conditional
    // expression belongs to the case value, and so does a colon inside quotes in the next call.
    ASSERT_TRUE(TryParseSwitchLabel("case a ? 1 : 2: x();", 0, isDefault, caseText, colon));
    EXPECT_EQ(caseText, "a ? 1 : 2");
    ASSERT_TRUE(TryParseSwitchLabel("case 'x:y': x();", 0, isDefault, caseText, colon));
    EXPECT_EQ(caseText, "'x:y'");
    // A label without a value is refused rather than read as an empty case.
    EXPECT_FALSE(TryParseSwitchLabel("case : x();", 0, isDefault, caseText, colon));
    // The word case after a dot is a property name and must be passed over. The expected position
    // is searched for in the same text instead of being counted by hand.
    EXPECT_EQ(FindNextSwitchLabel(" a(); x.case = 1; case 2:", 0), std::string_view(" a(); x.case = 1; case 2:").find("case 2"));

    THtmlViewerDomEventResult event;
    TSimpleEventEnvironment environment;
    TScriptWorkBudget budget {StoppedScriptClock};
    TScriptEvaluationContext context;
    context.Budget = &budget;
    // The site bundles what is needed to evaluate the case values. It is built from pointers to
    // the locals above, which have to outlive it.
    TScriptEvaluationSite site{"e", &event, &environment, &context};
    std::string runText, allText;
    // The value 2 matches the second clause, and the selection falls through to the end: b and
    // then c, but not a. Each clause is followed by a line break of its own.
    ASSERT_TRUE(TrySelectSwitchClauses(" case 1: a(); case 2: b(); default: c(); ", "2", site, runText, allText));
    EXPECT_EQ(runText, " b(); \r\n c(); \r\n");
    // No case equals 5, so the run starts at the default clause. Here it is the last one, and only
    // its text is taken.
    ASSERT_TRUE(TrySelectSwitchClauses(" case 1: a(); case 2: b(); default: c(); ", "5", site, runText, allText));
    EXPECT_EQ(runText, " c(); \r\n");
    // allText holds the text of each clause in source order whichever one was selected.
    EXPECT_EQ(allText, " a(); \r\n b(); \r\n c(); \r\n");
}

// ---- dispatch -------------------------------------------------------------------------

// The dispatch tests' document; its text has no script, so a load only learns the tree.
constexpr const char* DispatchTestHtml = "<form id=f><input id=i name=i></form>";

class ScriptDispatchTest : public ::testing::Test {
protected:
    // The runtime gets its clock first, then the document, and only then can the node ids be asked
    // for. A failed ASSERT in here keeps the test body from running with ids of 0.
    void SetUp() override
    {
        FDocument = THtmlDomDocument::Parse(DispatchTestHtml);
        // The clock reads a member that stays 0, so no time passes during a dispatch unless a test
        // sets another clock.
        FRuntime.SetClock([this] { return FNow; });
        FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
        ASSERT_TRUE(FRuntime.TryFindElementNodeId("f", FForm));
        ASSERT_TRUE(FRuntime.TryFindElementNodeId("i", FInput));
        // Names for the ids, used to print the invocation order. The id of the document node is
        // known only after the load.
        FNames[WindowNodeId] = "window";
        FNames[FRuntime.DocumentNodeId()] = "document";
        FNames[FForm] = "form";
        FNames[FInput] = "input";
    }

    // Each call makes a new callback identity. Without it, two listeners with the same target,
    // type and capture would count as duplicates and the second would be refused. The same rising
    // number serves as the source index, which therefore follows registration order.
    void Listen(uint64_t ATarget, const char* AType, const std::string& ABody, const char* AOptions = "",
        const char* AName = "e")
    {
        const auto callback = ++FCallbacks;
        FRuntime.AddListener(ATarget, AType, "cb:" + std::to_string(callback), AName, ABody, AOptions, "", callback);
    }

    // Expects the dispatch to be accepted. Tests of rejected events have to call the runtime
    // themselves, since this helper would report a failure.
    THtmlViewerDomEventResult Dispatch(const char* AType, uint64_t ATarget, bool ABubbles = true, bool ACancelable = true)
    {
        THtmlViewerDomEventResult result;
        EXPECT_TRUE(FRuntime.DispatchEvent(AType, ATarget, ABubbles, ACancelable, result));
        return result;
    }

    // "node:phase" per invocation
    std::string Order(const THtmlViewerDomEventResult& AResult)
    {
        // Indexed by the invocation's phase value, so the order of these names has to follow the
        // values 0, 1 and 2 of that enumeration.
        static const char* phases[] = {"capture", "target", "bubble"};
        std::string text;
        for (const auto& invocation : AResult.Invocations)
            text += (text.empty() ? "" : " ") + FNames[invocation.CurrentTargetNodeId] + ":" + phases[invocation.Phase];
        return text;
    }

    // Declared before the runtime and so destroyed after it; the runtime was given the root of
    // this tree.
    std::unique_ptr<THtmlDomDocument> FDocument;
    THtmlViewerJavaScriptEventRuntime FRuntime;
    std::map<uint64_t, std::string> FNames;
    uint64_t FForm = 0, FInput = 0;
    int64_t FNow = 0;
    int FCallbacks = 0;
};

TEST_F(ScriptDispatchTest, CaptureTargetAndBubbleOrder)
{
    for (const uint64_t node : {WindowNodeId, FRuntime.DocumentNodeId(), FForm})
        Listen(node, "input", "log(1);", "true");
    // Registered from the target outwards, while the capturing ones above go from the window
    // inwards, so each group's order of registration equals its expected order of calls.
    for (const uint64_t node : {FInput, FForm, FRuntime.DocumentNodeId(), WindowNodeId})
        Listen(node, "input", "log(2);");
    // This listener captures, but at the target itself it is reported in the target phase, which
    // is why the expected text holds input:target twice.
    Listen(FInput, "input", "log(3);", "{capture: true}");
    EXPECT_EQ(Order(Dispatch("input", FInput)),
        "window:capture document:capture form:capture input:target input:target form:bubble document:bubble "
        "window:bubble");
    // not bubbling: the ancestors' capturing listeners and the target's
    EXPECT_EQ(Order(Dispatch("input", FInput, false)),
        "window:capture document:capture form:capture input:target input:target");
    // the window alone: its capturing listeners, then its others, all at target
    EXPECT_EQ(Order(Dispatch("input", WindowNodeId)), "window:target window:target");
    // An event nobody listens to is still dispatched: it succeeds, returns true and reports 0
    // listeners.
    const auto none = Dispatch("click", FInput);
    EXPECT_EQ(none.DiagnosticText, "DOM event click dispatched to 0 listener(s), defaultPrevented=False");
    EXPECT_TRUE(none.DispatchReturnValue);
    // An id outside the loaded document is rejected with a message and a false return value,
    // unlike the event without listeners above.
    THtmlViewerDomEventResult rejected;
    EXPECT_FALSE(FRuntime.DispatchEvent("input", 987654321, true, true, rejected));
    EXPECT_EQ(rejected.DiagnosticText, "DOM event target is not part of the document");
    EXPECT_FALSE(rejected.DispatchReturnValue);
    // A type made of blanks alone is rejected although the target is valid.
    EXPECT_FALSE(FRuntime.DispatchEvent("  ", FInput, true, true, rejected));
}

TEST_F(ScriptDispatchTest, StoppingPropagationInEveryPhase)
{
    struct TRow {
        const char* Where;  // which listener stops
        const char* How;    // its body
        const char* Order;  // the invocations that ran
    };
    // Where names one listener out of the nine set up below, and How is its body. stopPropagation
    // lets the other listeners of the same node finish and ends the walk after that node;
    // stopImmediatePropagation ends it at once. So form-capture gives form:capture twice with the
    // first and once with the second. Assigning true to cancelBubble acts like stopPropagation.
    const TRow rows[] = {
        {"form-capture", "e.stopPropagation();", "window:capture form:capture form:capture"},
        {"form-capture", "e.stopImmediatePropagation();", "window:capture form:capture"},
        {"form-capture", "e.cancelBubble = true;", "window:capture form:capture form:capture"},
        {"input-capture", "e.stopPropagation();",
            "window:capture form:capture form:capture input:target input:target input:target"},
        {"input-capture", "e.stopImmediatePropagation();", "window:capture form:capture form:capture input:target"},
        {"input", "e.stopPropagation();",
            "window:capture form:capture form:capture input:target input:target input:target"},
        {"input", "event.stopImmediatePropagation();",
            "window:capture form:capture form:capture input:target input:target"},
        {"form", "e.stopPropagation();",
            "window:capture form:capture form:capture input:target input:target input:target form:bubble form:bubble"},
        {"form", "e.stopImmediatePropagation();",
            "window:capture form:capture form:capture input:target input:target input:target form:bubble"},
        {"form", "if (false) { e.stopPropagation(); }",
            "window:capture form:capture form:capture input:target input:target input:target form:bubble form:bubble "
            "window:bubble"},
    };
    for (const auto& row : rows) {
        // Clear drops the listeners and the document, so the document has to be loaded again. The
        // tree is the same one, and the element ids taken in SetUp remain valid.
        FRuntime.Clear();
        FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
        // Gives the row's body to the listener named in Where and a harmless call to the others.
        // The name is made a string first, since comparing char pointers would compare addresses.
        auto body = [&](const char* AWhere) { return std::string(AWhere) == row.Where ? std::string(row.How) : "x();"; };
        Listen(WindowNodeId, "input", "w();", "true");
        Listen(FForm, "input", body("form-capture"), "true");
        Listen(FForm, "input", "x();", "true");
        Listen(FInput, "input", body("input-capture"), "true");
        Listen(FInput, "input", body("input"));
        Listen(FInput, "input", "x();");
        Listen(FForm, "input", body("form"));
        Listen(FForm, "input", "x();");
        Listen(WindowNodeId, "input", "w();");
        const auto result = Dispatch("input", FInput);
        EXPECT_EQ(Order(result), row.Order) << row.Where << ": " << row.How;
        // The row whose stop stands under if (false) is exempt by its first word: there the
        // statement is never executed, and the event goes on to the window.
        EXPECT_TRUE(result.PropagationStopped || std::string(row.How).starts_with("if")) << row.How;
    }
}

TEST_F(ScriptDispatchTest, CancellingPassiveAndValidity)
{
    struct TRow {
        const char* Body;
        const char* Options;
        bool Cancelable;
        bool Prevented;
    };
    // A call takes effect only when it is reached, on the event object, and when the event is
    // cancelable and the listener not passive. The event answers to the name event as well as e. A
    // body that ends in a throw or runs out of loop supply keeps what it had already prevented,
    // while a break outside a loop voids the body, so its earlier preventDefault does not count.
    const TRow rows[] = {
        {"e.preventDefault();", "", true, true},
        {"event.preventDefault();", "", true, true},
        {"e.returnValue = false;", "", true, true},
        {"E.PREVENTDEFAULT();", "", true, true},
        {"e.preventDefault();", "{passive: true}", true, false},
        {"e.preventDefault();", "", false, false},
        {"if (false) { e.preventDefault(); }", "", true, false},
        {"return; e.preventDefault();", "", true, false},
        {"if (unknown(x)) { e.preventDefault(); }", "", true, false},
        {"e.preventDefault(); throw new Error('x');", "", true, true},
        {"e.preventDefault(); break;", "", true, false},
        {"let n = 0; e.preventDefault(); while (true) { n++; }", "", true, true},
        {"other.preventDefault();", "", true, false},
    };
    for (const auto& row : rows) {
        FRuntime.Clear();
        FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
        Listen(FInput, "submit", row.Body, row.Options);
        const auto result = Dispatch("submit", FInput, true, row.Cancelable);
        EXPECT_EQ(result.DefaultPrevented, row.Prevented) << row.Body;
        // The return value is the opposite of defaultPrevented, as with dispatchEvent in a
        // browser.
        EXPECT_EQ(result.DispatchReturnValue, !row.Prevented) << row.Body;
    }

    // Messages: on the target first, then on the current target, each in text order;
    // string literals are read with their escapes, and a message may hold ")".
    FRuntime.Clear();
    FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
    // The listener sits on the form and the event goes to the input, so e.target and
    // e.currentTarget are different nodes. Here this means the form as well.
    Listen(FForm, "input",
        "this.setCustomValidity('form one'); e.target.setCustomValidity(\"say \\\"hi\\\"\"); "
        "e.currentTarget.setCustomValidity('form two'); e.target.setCustomValidity('a\") b'); "
        "let m = 'bound \\n'; e.target.setCustomValidity(m); e.target.setCustomValidity('');");
    const auto result = Dispatch("input", FInput);
    std::vector<std::string> changes;
    for (const auto& change : result.CustomValidityChanges)
        changes.push_back(FNames[change.TargetNodeId] + "=" + change.MessageText);
    // The form's first message stands first in the body but comes after the four for the input.
    // The bound variable m is read as its value, with the escape turned into a line break, and the
    // empty message is kept as a change of its own.
    EXPECT_EQ(changes, (std::vector<std::string>{"input=say \"hi\"", "input=a\") b", "input=bound \n", "input=",
                           "form=form one", "form=form two"}));

    // A long message is cut at 1,024 characters.
    FRuntime.Clear();
    FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
    Listen(FInput, "input", "e.target.setCustomValidity('" + std::string(5000, 'y') + "');");
    const auto cut = Dispatch("input", FInput);
    // Fatal, because the next line reads the first element.
    ASSERT_EQ(cut.CustomValidityChanges.size(), 1u);
    EXPECT_EQ(cut.CustomValidityChanges[0].MessageText, std::string(1024, 'y'));
}

TEST_F(ScriptDispatchTest, OnceListenersAndDiagnostics)
{
    Listen(FInput, "click", "log(1);", "{once: true}");
    Listen(FInput, "click", "log(2);");
    const auto first = Dispatch("click", FInput);
    ASSERT_EQ(first.Invocations.size(), 2u);
    // The once listener has already been spent, but its entry is still at position 0, since
    // removal only marks it.
    EXPECT_EQ(first.Invocations[0].ListenerSequence, FRuntime.Listeners()[0].Sequence);
    // The second click reaches only the listener without once.
    EXPECT_EQ(Dispatch("click", FInput).Invocations.size(), 1u);

    struct TRow {
        const char* Body;
        const char* Diagnostic;
    };
    // A problem in the body is reported in front of the usual summary, joined by a semicolon, and
    // the listener still counts as dispatched. In the first row the default stays prevented
    // although the body threw. The loop that uses up its supply is reported with the text for an
    // invalid binding operation. The last row shows that these calls add no message.
    const TRow rows[] = {
        {"e.preventDefault(); throw new Error('x');",
            "Listener execution stopped after an uncaught throw: Error: x; DOM event submit dispatched to 1 listener(s), "
            "defaultPrevented=True"},
        {"break;",
            "Listener execution rejected a loop control statement outside a loop; DOM event submit dispatched to 1 "
            "listener(s), defaultPrevented=False"},
        {"let x = 1; let x = 2;",
            "Listener execution rejected by a declaration early error; DOM event submit dispatched to 1 listener(s), "
            "defaultPrevented=False"},
        {"let n = 0; while (true) { n++; }",
            "Listener execution stopped after an invalid local binding operation; DOM event submit dispatched to 1 "
            "listener(s), defaultPrevented=False"},
        {"btn.removeEventListener('click', h); el.dispatchEvent(new Event('x'));",
            "DOM event submit dispatched to 1 listener(s), defaultPrevented=False"},
    };
    for (const auto& row : rows) {
        FRuntime.Clear();
        FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
        Listen(FInput, "submit", row.Body);
        EXPECT_EQ(Dispatch("submit", FInput).DiagnosticText, row.Diagnostic) << row.Body;
        // The listener remains registered in each row: neither a body that fails nor the calls in
        // the last row take it out.
        EXPECT_EQ(FRuntime.ListenerCount(), 1) << row.Body;
    }
    // A thrown value's text is cut at 1,024 characters.
    FRuntime.Clear();
    FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
    // The thrown string appears without quotes, and the limit applies to its text alone; the
    // summary behind it is still complete.
    Listen(FInput, "submit", "throw '" + std::string(3000, 'z') + "';");
    EXPECT_EQ(Dispatch("submit", FInput).DiagnosticText,
        "Listener execution stopped after an uncaught throw: " + std::string(1024, 'z')
            + "; DOM event submit dispatched to 1 listener(s), defaultPrevented=False");
}

TEST(ScriptListenerIndex, ListenersOfOneTargetInListOrder)
{
    TScriptListenerRegistry registry;
    registry.AddListener(7, "click", "a", "e", "", "", "", 30);
    registry.AddListener(8, "click", "b", "e", "", "", "", 10);
    registry.AddListener(7, "input", "c", "e", "", "", "", 20);
    registry.AddListener(7, "click", "d", "e", "", "", "", 5);
    // ListenersOf returns positions in the registry's list, not listeners, so each has to be
    // looked up in Listeners().
    auto callbacks = [&](uint64_t ATarget) {
        std::string text;
        for (const size_t position : registry.ListenersOf(ATarget))
            text += registry.Listeners()[position].CallbackIdentity;
        return text;
    };
    // Target 7 owns positions 0, 2 and 3; position 1 belongs to target 8.
    EXPECT_EQ(callbacks(7), "acd");
    // The sources 5, 10, 20, 30 put the list in the order d, b, c, a. The positions kept per
    // target would now point at other listeners unless they are rebuilt with the sort.
    registry.SortBySourceIndex();
    EXPECT_EQ(callbacks(7), "dca"); // the registry's order after sorting by source position
    EXPECT_EQ(callbacks(8), "b");
    registry.RemoveListener(7, "input", "c", "");
    EXPECT_EQ(callbacks(7), "dca"); // dead entries stay listed; the walk skips them
    // A target without listeners gives an empty result rather than an error.
    EXPECT_EQ(callbacks(9), "");
    registry.Clear();
    EXPECT_EQ(callbacks(7), "");
}

TEST_F(ScriptDispatchTest, DeadlineAndWorkLimit)
{
    // The clock moves 10 ms every time it is read, so the deadline passes after a few
    // listeners, and the rest do not start.
    for (int i = 0; i < 8; ++i)
        Listen(FInput, "click", "log(1);");
    // The first reading is 0, the second 10, and so on. The counter is a local held by reference,
    // so this clock may not be used once the test body has ended.
    int calls = 0;
    FRuntime.SetClock([&] { return int64_t(calls++) * 10; });
    const auto result = Dispatch("click", FInput);
    // The checks give a range and not a number, because how many listeners start depends on how
    // often the runtime reads the clock.
    EXPECT_LT(result.Invocations.size(), 8u);
    EXPECT_GE(result.Invocations.size(), 1u);
    EXPECT_NE(result.DiagnosticText.find("Internal JS runtime stopped at its work limit"), std::string::npos);
    // The summary counts the listeners that ran, not the eight that were registered.
    EXPECT_NE(result.DiagnosticText.find("dispatched to " + std::to_string(result.Invocations.size()) + " listener(s)"),
        std::string::npos);

    // With the clock standing still, heavy listeners end at the step budget: every
    // listener after the one that spent it does not run.
    FRuntime.SetClock([] { return int64_t(0); });
    FRuntime.Clear();
    FRuntime.LoadDocument(DispatchTestHtml, FDocument->Root());
    // Builds an array literal of 200 different strings, each more than 100 characters long, so
    // that one listener already costs many steps.
    std::string members = "[";
    for (int i = 0; i < 200; ++i)
        members += std::string(i ? "," : "") + "'" + std::string(100, 'm') + std::to_string(i) + "'";
    members += "]";
    // The loop uses exactly the 1,024 iterations a body may have, so it is not the loop supply
    // that ends the run. The set does not contain q, so k stays 0 and each round only pays for the
    // lookup.
    for (int i = 0; i < 50; ++i)
        Listen(FInput, "click",
            "const s = new Set(" + members + "); let k = 0; for (let i = 0; i < 1024; i++) { if (s.has('q')) { k++; } } "
            "e.preventDefault();");
    const auto heavy = Dispatch("click", FInput);
    // Fewer than 50 ran, so the step budget is shared by the listeners of one dispatch; a budget
    // for each body would have let them all start.
    EXPECT_LT(heavy.Invocations.size(), 50u);
    EXPECT_NE(heavy.DiagnosticText.find("Internal JS runtime stopped at its work limit"), std::string::npos);
}

// ---- node oracle ---------------------------------------------------------------------

std::filesystem::path ListenFindNode()
{
    // PATH may be unset, and a string_view must not be built from a null pointer.
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        // For the last entry find returns npos, and substr then takes the whole rest.
        const size_t colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / "node";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Needed for the end of the loop: npos + 1 wraps round to 0, so the line below would
        // remove nothing and the last entry would be tried forever.
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    // An empty path means that node was not found, and the caller skips its test on it.
    return {};
}

// The log() values of a run: every "log(...)" statement of its executed text, its
// argument read back as a value over the same event (its properties stay unreplaced in
// the executed text).
nlohmann::json ListenLogValues(const std::string& AExecutedText, const THtmlViewerDomEventResult& AEvent)
{
    nlohmann::json logs = nlohmann::json::array();
    size_t at = 0, next = 0;
    std::string statement;
    const THtmlViewerDomEventResult& event = AEvent;
    while (ReadStatement(AExecutedText, at, statement, next)) {
        // Moved on before the filter below, since the continue would otherwise read the same
        // statement again.
        at = next;
        std::string_view text = TrimScriptText(statement);
        if (!text.starts_with("log(") || !text.ends_with(");"))
            continue;
        // Takes off the four characters of log( and the two of ); at the end, so a text of seven
        // characters such as log(1); leaves 1.
        text = text.substr(4, text.size() - 6);
        TSimpleEventValue value;
        // No environment is passed, because variables were already replaced by their values in the
        // executed text.
        if (!EvaluateExpressionValue(text, "e", event, nullptr, value)) {
            // Kept as an entry of its own kind rather than skipped, so the caller can tell that
            // the case cannot be compared.
            logs.push_back({{"k", "unreadable"}, {"v", std::string(text)}});
            continue;
        }
        // The kind is stored beside the value, so the number 1 and the string 1 do not count as
        // equal. For undefined and null, which both carry an empty value, only the kind makes the
        // difference.
        switch (value.Kind) {
        case sevNumber: logs.push_back({{"k", "number"}, {"v", value.NumberValue}}); break;
        case sevString: logs.push_back({{"k", "string"}, {"v", value.StringValue}}); break;
        case sevBoolean: logs.push_back({{"k", "boolean"}, {"v", value.BooleanValue}}); break;
        case sevUndefined: logs.push_back({{"k", "undefined"}, {"v", nullptr}}); break;
        case sevNull: logs.push_back({{"k", "null"}, {"v", nullptr}}); break;
        default: logs.push_back({{"k", "other"}, {"v", ValueToText(value)}}); break;
        }
    }
    return logs;
}

bool ListenLogsEqual(const nlohmann::json& AOurs, const nlohmann::json& ATheirs)
{
    if (AOurs.size() != ATheirs.size())
        return false;
    for (size_t i = 0; i < AOurs.size(); ++i) {
        if (AOurs[i]["k"] != ATheirs[i]["k"])
            return false;
        // Numbers have travelled through text on both sides and are compared with a tolerance:
        // 1e-9 for values up to 1, relative above that, so 2,000 allows a difference of 0.000002.
        // Other kinds have to match exactly.
        if (AOurs[i]["k"] == "number") {
            const double a = AOurs[i]["v"].get<double>(), b = ATheirs[i]["v"].get<double>();
            if (std::fabs(a - b) > 1e-9 * std::max(1.0, std::fabs(b)))
                return false;
        } else if (AOurs[i]["v"] != ATheirs[i]["v"]) {
            return false;
        }
    }
    return true;
}

namespace {

// The harness's answer for one case run again with the shared test deadline as its time
// limit: its 50 ms tell an endless loop from a busy machine only most of the time.
nlohmann::json RunNodeCaseAgain(const std::filesystem::path& ANode, const std::filesystem::path& AHarness, const nlohmann::json& ALine)
{
    // The process id keeps test processes that run at the same time from writing to one file.
    const auto file = std::filesystem::temp_directory_path() / ("listener-oracle-" + std::to_string(::getpid()) + ".json");
    // The stream is a temporary and is destroyed at the end of this statement, so the file is
    // written and closed before the command below reads it.
    std::ofstream(file) << nlohmann::json {{"body", ALine["body"]}, {"type", ALine["type"]}, {"detail", ALine["detail"]},
        {"cancelable", ALine["cancelable"]}}.dump();
    const std::string command = ANode.string() + " " + AHarness.string() + " --one " + file.string() + " "
        + std::to_string(Velmora::TestWait::WaitDeadlineMilliseconds());
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        ::pclose(pipe);
    }
    // The file may go only now: pclose has waited for the harness to finish.
    std::filesystem::remove(file);
    // If the harness could not be started or printed nothing, the first answer stands and the case
    // remains a timeout.
    if (output.empty())
        return ALine;
    // The case stays what the generator made it: a body written to diverge keeps its mark.
    nlohmann::json again = nlohmann::json::parse(output);
    // The new answer replaces the old line as a whole, so the mark has to be carried over by hand.
    if (ALine.contains("divergence"))
        again["divergence"] = ALine["divergence"];
    return again;
}

}

TEST(ScriptListenerOracle, GeneratedBodiesAgreeWithNode)
{
    const auto node = ListenFindNode();
    if (node.empty())
        GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs nodejs)";
    const auto harness = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/script-listener-oracle.js";
    // One tree serves each case, while the runtime is made anew for each, so no listener of an
    // earlier body is still registered.
    auto document = THtmlDomDocument::Parse("<input id=t>");
    for (const int seed : {1, 2, 3}) {
        const std::string command = node.string() + " " + harness.string() + " " + std::to_string(seed) + " 400";
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            output.append(buffer, n);
        // pclose returns the exit status, so a harness that stops with an error fails the test
        // here, before its output is taken for a full set.
        ASSERT_EQ(::pclose(pipe), 0);
        int compared = 0, failed = 0, divergent = 0;
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            // The last line may come without a line break.
            if (end == std::string::npos)
                end = output.size();
            auto line = nlohmann::json::parse(output.substr(start, end - start));
            start = end + 1;
            const std::string body = line["body"];
            THtmlViewerJavaScriptEventRuntime runtime;
            runtime.LoadDocument("<input id=t>", document->Root());
            uint64_t target = 0;
            ASSERT_TRUE(runtime.TryFindElementNodeId("t", target));
            runtime.AddListener(target, line["type"].get<std::string>(), "cb", "e", body, "", "", 0);
            THtmlViewerDomEventResult result;
            ASSERT_TRUE(runtime.DispatchEventCore(line["type"].get<std::string>(), target, true, line["cancelable"], false,
                true, hdedNumber, line["detail"].get<std::string>(), result));
            const std::string throwPrefix = "Listener execution stopped after an uncaught throw: ";
            const bool thrown = result.DiagnosticText.starts_with(throwPrefix);
            // An uncaught throw is a valid way for a body to end and is compared with node. The
            // other messages with this beginning, and the work limit, mean that this runtime gave
            // up.
            const bool ourFailure = (!thrown && result.DiagnosticText.starts_with("Listener execution"))
                || result.DiagnosticText.starts_with("Internal JS runtime");
            // Only the doubtful case is run again: node ran out of time but this runtime finished.
            // If both gave up, the answers already agree and the longer wait is spared.
            if (line["completion"] == "timeout" && !ourFailure)
                line = RunNodeCaseAgain(node, harness, line);
            // The line may have been replaced just above. If it still says timeout, the body
            // really does not end, and this runtime must have stopped it too.
            if (line["completion"] == "timeout") {
                EXPECT_TRUE(ourFailure) << "seed " << seed << ": node timed out, we did not fail: " << body;
                continue;
            }
            // A body this interpreter refuses is counted, not compared. The minimum at the end
            // keeps such cases from taking over.
            if (ourFailure) {
                ++failed;
                continue;
            }
            // The log values come from the executed text of the same body.
            nlohmann::json theirs = {{"completion", line["completion"]}, {"prevented", line["prevented"]},
                {"stopped", line["stopped"]}, {"immediate", line["immediate"]}, {"validity", line["validity"]}};
            nlohmann::json ours = {{"completion", thrown ? "thrown" : "normal"}, {"prevented", result.DefaultPrevented},
                {"stopped", result.PropagationStopped}, {"immediate", result.ImmediatePropagationStopped},
                {"validity", nlohmann::json::array()}};
            for (const auto& change : result.CustomValidityChanges)
                ours["validity"].push_back(change.MessageText);
            // Cuts the thrown text out from between the prefix and the summary: a diagnostic with
            // Error: x; DOM event submit gives Error: x.
            if (thrown)
                ours["thrown"] = result.DiagnosticText.substr(throwPrefix.size(),
                    result.DiagnosticText.find("; DOM event ") - throwPrefix.size());
            // The key is set on a side only if that side threw, so when just one of them did, the
            // objects differ in this as well as in completion.
            if (line["completion"] == "thrown")
                theirs["thrown"] = line["thrown"];
            // A second run of the body with the same event gives its executed text.
            const nlohmann::json ourLogs = [&] {
                // The event is built anew with the same type, flags and detail as in the dispatch.
                // The used result cannot serve, since the first run has already changed it.
                TSimpleEventEnvironment environment;
                THtmlViewerDomEventResult event;
                event.EventType = line["type"];
                event.Bubbles = true;
                event.Cancelable = line["cancelable"];
                event.IsTrusted = true;
                event.DetailKind = hdedNumber;
                event.DetailText = line["detail"];
                TScriptWorkBudget budget {StoppedScriptClock};
                TScriptEvaluationContext context;
                context.Budget = &budget;
                TScriptStatementRun statements;
                statements.EventObjectName = "e";
                statements.EventResult = &event;
                statements.Variables = &environment;
                statements.Context = &context;
                const std::string stripped = StripScriptComments(body);
                TScriptCompletion completion;
                if (HoistListenerDeclarations(stripped, &environment))
                    ExecuteStatements(stripped, 0, false, statements, completion);
                return ListenLogValues(statements.ExecutedText, event);
            }();
            // A log argument our evaluator cannot read would have failed the run had it
            // been evaluated: there is nothing to compare.
            if (ourLogs.dump().find("\"unreadable\"") != std::string::npos) {
                ++failed;
                continue;
            }
            // Completion, flags and messages must be identical; only the logged numbers have the
            // tolerance.
            const bool same = ours == theirs && ListenLogsEqual(ourLogs, line["logs"]);
            const std::string divergence = line.value("divergence", "");
            if (!divergence.empty()) {
                ++divergent;
                // A marked case must really differ. Once the two sides agree, the mark is out of
                // date and the test fails until it is taken away.
                EXPECT_FALSE(same) << "seed " << seed << ": marked " << divergence << " but equals node: " << body;
                continue;
            }
            ++compared;
            EXPECT_TRUE(same) << "seed " << seed << ": " << body << "\n  node: " << theirs.dump() << " logs "
                              << line["logs"].dump() << "\n  ours: " << ours.dump() << " logs " << ourLogs.dump()
                              << "\n  diagnostic: " << result.DiagnosticText;
        }
        // Without a minimum the test would pass even if nearly every body were refused and nothing
        // compared.
        EXPECT_GT(compared, 200) << "seed " << seed << ": " << failed << " failed, " << divergent << " divergent";
        // Shows that the marked cases were generated and reached the check above.
        EXPECT_GT(divergent, 0) << "seed " << seed;
    }
}

}
