// The helper lowering: call sites, instantiation, flattened pattern parameters, the
// local tables and their substitution, destructuring declarators, the parameter list,
// the reduction of a body to one expression, and the expansion of whole pages with its
// size and work limits.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "HtmlViewer/Script/ArrayFolds.h"
#include "HtmlViewer/Script/DocumentLoad.h"
#include "HtmlViewer/Script/EventRuntime.h"
#include "HtmlViewer/Script/HelperLowering.h"
#include "HtmlViewer/Script/ScriptBudget.h"

using namespace HtmlViewer;

namespace {

// Builds the helper definition that the tests put in a callback table or hand to
// InstantiateHelper. The event name is the parameter text up to the first comma: "ev, n = 1" gives
// "ev", and an empty list gives an empty name. It is a plain text cut, so a leading pattern such
// as "[a], x" yields "[a]".
TSimpleEventCallbackDefinition LoweringHelper(std::string AParameters, std::string ABody, std::string AIdentity = "function:1:1")
{
    TSimpleEventCallbackDefinition definition;
    definition.ParameterText = std::move(AParameters);
    definition.BodyText = std::move(ABody);
    definition.DirectlyCallable = true;
    definition.Identity = std::move(AIdentity);
    // With a single parameter there is no comma, find returns npos, and substr(0, npos) takes the
    // whole text.
    const size_t comma = definition.ParameterText.find(',');
    definition.EventObjectName = definition.ParameterText.substr(0, comma);
    // The emptiness test has to come first, because back() on an empty string is undefined and a
    // helper without parameters gets here with one.
    while (!definition.EventObjectName.empty() && definition.EventObjectName.back() == ' ')
        definition.EventObjectName.pop_back();
    return definition;
}

// "name=value" for scalars and "name:[a|b]" for collections, in declaration order; or
// "refused" with the tables as they were left.
std::string LoweringDumpLocals(const THelperLocals& ALocals)
{
    std::string out;
    // Order fixes the sequence of the output, so the expected strings in the tables below also pin
    // the order in which names were recorded.
    for (const std::string& name : ALocals.Order) {
        if (!out.empty())
            out += "; ";
        // at() throws for a name that Order lists and Mutable lacks, so tables that fell out of
        // step fail the test instead of printing something plausible. A mutable name is shown with
        // "~", as in "n~=undefined".
        const bool mutableName = ALocals.Mutable.at(name);
        if (const auto scalar = ALocals.Scalars.find(name); scalar != ALocals.Scalars.end()) {
            out += name + (mutableName ? "~" : "") + "=" + scalar->second;
        } else {
            // A name without a scalar must have a collection; at() below throws otherwise. An
            // empty collection prints as "xs:[]".
            out += name + (mutableName ? "~" : "") + ":[";
            const auto& list = ALocals.Collections.at(name);
            for (size_t i = 0; i < list.size(); ++i)
                out += (i ? "|" : "") + list[i];
            out += "]";
        }
    }
    return out;
}

// Runs the declaration statements in turn on one set of tables; a statement that fails
// adds "!" and leaves the tables alone.
std::string LoweringDeclare(const std::vector<std::string>& AStatements, bool AVarAllowed = true)
{
    // One set of tables serves all the statements, so a later one can use the names of an earlier
    // one: after "const a = 5;" the statement "const n = a + 1;" records n as "(5) + 1".
    THelperLocals locals;
    std::string failed;
    for (const std::string& statement : AStatements) {
        // The counter starts again at zero for each statement, so nothing counted in one carries
        // into the next.
        int32_t count = 0;
        // The event name is "e" here, which is why a row that declares a constant called e expects
        // a refusal.
        if (!LowerDeclarationStatement(statement, "e", AVarAllowed, locals, nullptr, count))
            failed += "!";
    }
    // The marks come before the tables, one for each failed statement. "!xs:[1|2|3]" therefore
    // says that one statement failed and that xs survived, but not which statement it was.
    return failed + LoweringDumpLocals(locals);
}

// Reduces a body with "e" as the event name and folds the outcome into one string, so a row can
// expect either the expression or "refused". The expression is read only after success.
std::string LoweringReduce(std::string_view ABody)
{
    std::string expression;
    if (!ReduceHelperBody(ABody, "e", nullptr, expression))
        return "refused";
    return expression;
}

} // namespace

// ---- call sites ---------------------------------------------------------------------------

TEST(ScriptHelperLowering, CallSitesTakeTheEventFirstOutsideStringsCommentsAndMembers)
{
    TSimpleEventCallbackTable table;
    table["check"] = LoweringHelper("ev", "ev.preventDefault();");
    table["other"] = LoweringHelper("ev", "x;");
    // The name is in the table, but the flag is off. That makes "other(e);" in the rows a test of
    // the flag and not of a missing name.
    table["other"].DirectlyCallable = false;
    struct TRow {
        const char* Body;
        const char* Sites; // name@start+length(event|tail) ...
    };
    // Positions count from the start of the body. In "x = check(e) + check(event, check(e));" the
    // first call starts at 4 and is 8 long, the second starts at 15 and is 22 long. The inner call
    // is no site of its own; it stays in the tail of the outer one. Helper and event names match
    // in any letter case, and a blank may stand before the parenthesis.
    const TRow rows[] = {
        { "check(e);", "check@0+8(e|)" },
        { "check(event);", "check@0+12(event|)" },
        { "Check (EVENT, a, b + 1);", "Check@0+23(EVENT|,a,b + 1)" },
        { "check(evt); check(); check(a, e);", "" },
        { "form.check(event); form . check(e);", "" },
        { "'check(e)'; \"check(e)\"; `check(e)`; // check(e)\n/* check(e) */", "" },
        { "other(e); 1check(e);", "" },
        { "x = check(e) + check(event, check(e));", "check@4+8(e|) check@15+22(event|,check(e))" },
        { "check(e", "" },
    };
    for (const TRow& row : rows) {
        std::string got;
        // All sites are joined into one string, so a missing, extra or misplaced site shows up in
        // a single comparison. No site at all gives the empty string.
        for (const TSimpleEventHelperCallSite& site : CollectHelperCallSites(row.Body, "e", table)) {
            if (!got.empty())
                got += ' ';
            got += site.HelperName + "@" + std::to_string(site.StartPosition) + "+" + std::to_string(site.Length) + "("
                + site.EventArgument + "|" + site.ArgumentTail + ")";
        }
        EXPECT_EQ(got, row.Sites) << row.Body;
    }
    // A blank event name stands for "event".
    EXPECT_EQ(CollectHelperCallSites("check(event); check(e);", " ", table).size(), 1u);
}

TEST(ScriptHelperLowering, ArgumentTailsAndProbe)
{
    struct TRow {
        const char* Tail;
        bool Ok;
        std::vector<std::string> Arguments;
    };
    // A tail is what follows the event argument, so it is either blank or begins with a comma. A
    // lone comma promises an argument that is not there, "a,b" lacks the leading comma, and ",(a"
    // leaves a bracket open. Commas inside brackets do not split: ", f(1, 2), [3, 4]" is two
    // arguments.
    const TRow rows[] = {
        { "", true, {} },
        { "  ", true, {} },
        { ",a,b + 1", true, { "a", "b + 1" } },
        { ", f(1, 2), [3, 4]", true, { "f(1, 2)", "[3, 4]" } },
        { ",", false, {} },
        { "a,b", false, {} },
        { ",(a", false, {} },
    };
    for (const TRow& row : rows) {
        std::vector<std::string> arguments;
        EXPECT_EQ(SplitArgumentTail(row.Tail, arguments), row.Ok) << row.Tail;
        // The output vector is compared only after success; what it holds after a refusal is left
        // open.
        if (row.Ok) {
            EXPECT_EQ(arguments, row.Arguments) << row.Tail;
        }
    }
    struct TProbe {
        const char* Text;
        bool Ok;
    };
    // Names that nothing declares, such as count and n, still pass, since the probe asks whether
    // the text works as an expression. Empty, cut-off and unbalanced texts do not.
    const TProbe probes[] = {
        { "count * 2", true },
        { "a + b.c", false }, // b is the number 2, which has no member c
        { "e.detail > 1", true },
        { "'x' + n", true },
        { "undefined", true },
        { "a +", false },
        { "", false },
        { "(1", false },
    };
    for (const TProbe& probe : probes)
        EXPECT_EQ(ProbeHelperArgument(probe.Text, "e"), probe.Ok) << probe.Text;
}

// ---- instantiation ------------------------------------------------------------------------

TEST(ScriptHelperLowering, InstantiationBindsArgumentsDefaultsAndRest)
{
    struct TRow {
        const char* Parameters;
        const char* Body;
        const char* Tail;
        const char* Result; // "refused" when not instantiated
    };
    // Arguments are written in with parentheses so that they keep their grouping. For "ev, a, b =
    // a + 1" and the tail ",2", a becomes (2), the default of b becomes (2) + 1, and log(b) ends
    // as log(((2) + 1)). An undefined argument takes the default, in any letter case, while null
    // counts as a value. A rest parameter works only where its use can be rewritten: xs.length and
    // xs[1] can, a bare xs cannot.
    const TRow rows[] = {
        { "ev", "ev.preventDefault();", "", "event.preventDefault();" },
        { "", "go();", "", "go();" },
        { "", "go();", ",1", "refused" },
        { "ev, x = 5", "log(x);", "", "log((5));" },
        { "ev, x = 5", "log(x);", ",undefined", "log((5));" },
        { "ev, x = 5", "log(x);", ",Undefined", "log((5));" },
        { "ev, x = 5", "log(x);", ",null", "log((null));" },
        { "ev, a, b = a + 1", "log(b);", ",2", "log(((2) + 1));" },
        { "ev, x", "log(x);", "", "refused" },
        { "ev, x", "log(x);", ",1,2", "refused" },
        { "ev, x", "log(x);", ",", "refused" },
        { "ev, x", "log(x);", ",a +", "refused" },
        { "ev, x", "log(x);", ",count * 2", "log((count * 2));" },
        { "ev, ...xs", "log(xs.length + xs[1]);", ",1,2,3", "log(3 + (2));" },
        { "ev, ...xs", "log(xs.length);", "", "log(0);" },
        { "ev, ...xs", "log(xs);", ",1", "refused" },
        { "ev, d = ev.detail", "log(d);", "", "log((event.detail));" },
        { "ev, [a, b]", "log(a + b);", ",[1, 2]", "log((1) + (2));" },
        { "ev, [a, b]", "log(a + b);", ",list", "refused" },
        { "ev, {x, y: z = 0}", "log(x, z);", ",{x: 1}", "log((1), (0));" },
        { "[a], x", "log(x);", ",1", "refused" },
        { "ev, ev", "log(ev);", ",1", "refused" },
    };
    for (const TRow& row : rows) {
        TSimpleEventCallbackTable table;
        THelperExpansionState state;
        // The state holds a pointer to the lowering, so the returned value needs a named variable
        // that lasts through the call.
        const TScriptHelperLowering lowering = ScriptHelperLowering();
        state.Callbacks = &table;
        state.Lowering = &lowering;
        TSimpleEventCallbackDefinition definition = LoweringHelper(row.Parameters, row.Body);
        std::string text;
        // "event" is the caller's event expression and replaces the helper's own event name: a
        // body with ev.preventDefault() comes out as event.preventDefault(). The callback table is
        // empty, so no calls inside the bodies are expanded here.
        const bool ok = InstantiateHelper(definition, "event", row.Tail, "|inline:1:0|", 0, state, text);
        EXPECT_EQ(ok ? text : "refused", row.Result) << row.Parameters << " / " << row.Tail;
    }
}

TEST(ScriptHelperLowering, PatternParametersFlattenAgainstLiterals)
{
    struct TRow {
        const char* Parameters;
        const char* Tail;
        const char* Result; // "parameters  tail", or "refused"
    };
    // Hole names carry the path to the hole. In "e, [a, , c]" the hole is element 1 of parameter
    // 1, hence the ending _1_1. The last row ends in _3_0_0 because the array pass has already
    // split [a, b] into two parameters, which moves the object pattern from position 2 to 3. A
    // value that is absent is filled with undefined and the default travels along: {x, y: z = 0}
    // against {x: 1} gives "z=0" and "undefined".
    const TRow rows[] = {
        { "e, a", ",1", "e, a  ,1" },
        { "e, [a, b]", ",[1, 2]", "e,a,b  ,1,2" },
        { "e, [a, b]", ",list", "refused" },
        { "e, [a, , c]", ",[1, 2, 3]", "e,a,__zov_array_hole_1_1,c  ,1,2,3" },
        { "e, [a, b = 5]", ",[1, ]", "e,a,b = 5  ,1,undefined" },
        { "e, [first, ...others]", ",[1, 2, 3]", "e,first,...others  ,1,2,3" },
        { "e, [...all]", ",[1]", "refused" },
        { "e, [a, b]", ",[1, 2, 3]", "refused" },
        { "e, [a, ...r], x", ",[1, 2],3", "refused" },
        { "e, [[a, ], {k}]", ",[[1, 2], {k: 3}]", "e,a,__zov_nested_array_hole_1_0_1,k  ,1,2,3" },
        { "e, [{p: [, q]}]", ",[{p: [1, 2]}]", "e,__zov_array_object_array_hole_1_0_0_0,q  ,1,2" },
        { "e, [a] = [1]", ",[2]", "refused" },
        { "[a], x", ",1", "refused" },
        { "e, {x, y: z = 0}", ",{x: 1}", "e,x,z=0  ,1,undefined" },
        { "e, {x}", ",{x: 1, y: 2}", "refused" },
        { "e, {x}", ",{}", "refused" },
        { "e, {x}", ",{\"x\": 1}", "refused" },
        { "e, {x, x}", ",{x: 1}", "refused" },
        { "e, {x}", ",{x}", "e,x  ,x" },
        { "e, {a: [, b], c: {d: [f, ]}}", ",{a: [1, 2], c: {d: [3, 4]}}",
            "e,__zov_object_array_hole_1_0_0,b,f,__zov_object_object_array_hole_1_1_0_1  ,1,2,3,4" },
        { "e, {a: {b: {c}}}", ",{a: {b: {c: 1}}}", "refused" },
        { "e, [a, b], {c: [, d]}", ",[1, 2], {c: [3, 4]}", "e,a,b,__zov_object_array_hole_3_0_0,d  ,1,2,3,4" },
    };
    for (const TRow& row : rows) {
        std::string arrayParameters, arrayTail, parameters, tail;
        // The order matters: the object pass works on the output of the array pass, and it does
        // not run when the array pass refuses. A list without patterns, such as "e, a", goes
        // through both unchanged.
        const bool ok = FlattenArrayPatternParameters(row.Parameters, row.Tail, arrayParameters, arrayTail)
            && FlattenObjectPatternParameters(arrayParameters, arrayTail, parameters, tail);
        EXPECT_EQ(ok ? parameters + "  " + tail : "refused", row.Result) << row.Parameters << " / " << row.Tail;
    }
}

TEST(ScriptHelperLowering, ParameterLists)
{
    struct TRow {
        const char* Text;
        const char* Result; // names with "=default", then "rest N"; or "refused"
    };
    // The number after "rest" is the position of the rest parameter among the names, or -1 when
    // there is none: "e, ...rest" gives 1. The rest parameter must come last, may not be the
    // first, and takes no default. A comma inside quotes does not end a default, as in s = 'a, b'.
    const TRow rows[] = {
        { "", "rest -1" },
        { "e, a, b = 2", "e a b=2 rest -1" },
        { "e, ...rest", "e rest rest 1" },
        { "e, s = 'a, b'", "e s='a, b' rest -1" },
        { "...rest", "refused" },
        { "e, ...r, x", "refused" },
        { "e, ...r = []", "refused" },
        { "e, a, a", "refused" },
        { "e, a =", "refused" },
        { "e, [a]", "refused" },
    };
    for (const TRow& row : rows) {
        std::vector<std::string> names, defaults;
        // Starts at 0 and not at -1, so the "rest -1" rows pass only if the parser itself writes
        // that value.
        int32_t rest = 0;
        std::string got = "refused";
        if (ParseHelperParameters(row.Text, names, defaults, rest)) {
            got.clear();
            // names and defaults are read with the same index, so the parser must fill both to the
            // same length, with an empty string where there is no default.
            for (size_t i = 0; i < names.size(); ++i)
                got += names[i] + (defaults[i].empty() ? "" : "=" + defaults[i]) + " ";
            got += "rest " + std::to_string(rest);
        }
        EXPECT_EQ(got, row.Result) << row.Text;
    }
}

// ---- local tables ---------------------------------------------------------------------------

TEST(ScriptHelperLowering, ConstantDeclaratorsRecordTheirValues)
{
    struct TRow {
        std::vector<std::string> Statements;
        const char* Tables;
    };
    // Shared first statement of many rows. Where a later value uses a, the 5 appears as "(5)", so
    // the substitution is visible in the dump.
    const std::string a = "const a = 5;";
    const std::string xs = "const xs = [a, 2];";
    // An object is stored as a marker followed by keys and values in turn; a repeated key keeps
    // its first place and takes the last value, so {a: 1, b: 2, a: 3} is a|3|b|2. A map is kept as
    // a marker and its source text. Only const literals become collections: "let xs = [1, 2];"
    // stays scalar text. Chains of slice or concat are accepted up to two calls and refused at
    // three. In "const x = 1, x = 2;" the second declarator fails and the first x is gone as well.
    const TRow rows[] = {
        { { a, "const n = a + 1;" }, "a=5; n=(5) + 1" },
        { { a, xs }, "a=5; xs:[(5)|2]" },
        { { a, xs, "const ys = [...xs, 3];" }, "a=5; xs:[(5)|2]; ys:[(5)|2|3]" },
        { { a, "const o = {k: a, b: 7};" }, "a=5; o:[#zov-object-rest#|k|(5)|b|7]" },
        { { a, xs, "const ys = [...xs, 3];", "const zs = xs.concat([9], ys);" },
            "a=5; xs:[(5)|2]; ys:[(5)|2|3]; zs:[(5)|2|9|(5)|2|3]" },
        { { a, xs, "const ds = xs.map(v => v * 2);" }, "a=5; xs:[(5)|2]; ds:[#zov-static-pipeline#|xs.map(v => v * 2)]" },
        { { "const ys = [1, 2, 3];", "const t = ys.slice(-2);" }, "ys:[1|2|3]; t:[2|3]" },
        { { "const o = {b: 7};", "const u = o;" }, "o:[#zov-object-rest#|b|7]; u:[#zov-object-rest#|b|7]" },
        { { "const xs = [];", "const o = {};" }, "xs:[]; o:[#zov-object-rest#]" },
        { { "const xs = [1, , 2];" }, "!" },
        { { "const xs = [1, 2,];" }, "!" },
        { { "const o = {a: 1,};" }, "!" },
        { { "const o = {'a': 1};" }, "!" },
        { { "const o = {...p};" }, "!" },
        { { "const o = {__proto__: p};" }, "!" },
        { { "const o = {a: 1, b: 2, a: 3};" }, "o:[#zov-object-rest#|a|3|b|2]" },
        { { "let xs = [1, 2];" }, "xs~=[1, 2]" },
        { { "let n;" }, "n~=undefined" },
        { { "const n;" }, "!" },
        { { "const c = f ? [1] : [2];" }, "!" },
        { { "const x = 1, y = x + 1;" }, "x=1; y=(1) + 1" },
        { { "const x = 1, x = 2;" }, "!" },
        { { "const e = 1;" }, "!" },
        { { "const xs = [1, 2, 3];", "const s = xs.slice(2, 1);" }, "xs:[1|2|3]; s:[]" },
        { { "const xs = [1, 2, 3];", "const s = xs.slice(1).slice(1);" }, "xs:[1|2|3]; s:[3]" },
        { { "const xs = [1, 2, 3];", "const s = xs.slice(1).slice(1).slice(0);" }, "!xs:[1|2|3]" },
        { { "const xs = [1, 2, 3];", "const s = xs.slice(i);" }, "!xs:[1|2|3]" },
        { { "const xs = [1];", "const c = xs.concat(1).concat(2);" }, "xs:[1]; c:[1|1|2]" },
        { { "const xs = [1];", "const c = xs.concat(1).concat(2).concat(3);" }, "!xs:[1]" },
        { { "const xs = [1];", "const c = xs.concat();" }, "xs:[1]; c:[1]" },
        { { "const o = {a: 1};", "const p = o.concat(1);" }, "!o:[#zov-object-rest#|a|1]" },
        { { "const Object = 1;", "const o = {a: 1};", "const k = Object.keys(o).map(f);" },
            "!Object=1; o:[#zov-object-rest#|a|1]" },
    };
    // The last statement labels a failure, since it is the one the row is about; those before it
    // only set up the tables.
    for (const TRow& row : rows)
        EXPECT_EQ(LoweringDeclare(row.Statements), row.Tables) << row.Statements.back();
}

TEST(ScriptHelperLowering, CollectionsHoldAtMost256Elements)
{
    // Both literals get 256 elements in the loop. The last append then gives the second one its
    // 257th, so the pair sits on either side of the limit.
    std::string exact = "const xs = [", over = "const ys = [";
    for (int i = 0; i < 256; ++i) {
        exact += (i ? ",1" : "1");
        over += (i ? ",1" : "1");
    }
    exact += "];";
    over += ",2];";
    // Only the first character is compared, because the dump of 256 elements is long and "!" alone
    // tells a refusal.
    EXPECT_NE(LoweringDeclare({ exact }).substr(0, 1), "!");
    EXPECT_EQ(LoweringDeclare({ over }), "!");
    // The limit applies to the elements after spreading: the literal has just two entries, but 256
    // spread elements plus one make 257.
    EXPECT_EQ(LoweringDeclare({ exact, "const zs = [...xs, 3];" }).substr(0, 1), "!");
}

TEST(ScriptHelperLowering, SubstitutionWritesLocalsInAndSettles)
{
    THelperLocals locals;
    int32_t count = 0;
    // The statements build on each other, xs and n on a, ds on xs, so the test stops at the first
    // that fails. ds stays a pipeline over xs and is resolved only when used.
    for (const char* statement : { "const a = 5;", "const xs = [a, 2];", "const ds = xs.map(v => v * 2);",
             "const n = a + 1;" })
        ASSERT_TRUE(LowerDeclarationStatement(statement, "e", true, locals, nullptr, count)) << statement;
    // ds.length becomes 2, because map keeps the number of elements and xs has two. n holds "(5) +
    // 1" and gets parentheses of its own, so the sum keeps its grouping.
    EXPECT_EQ(SubstituteLocals("ds.length + n", locals, nullptr), "2 + ((5) + 1)");
    // An index into a collection gives the element in parentheses, here (2). For a.b only the base
    // is replaced and the member access stays.
    EXPECT_EQ(SubstituteLocals("xs[1] + a.b", locals, nullptr), "(2) + (5).b");
    // A use that cannot be rewritten makes the whole text the marker.
    EXPECT_EQ(SubstituteLocals("f(xs) + n", locals, nullptr), UnsupportedLocalReferenceMarker);
    // Member names are not protected.
    THelperLocals scalar;
    ASSERT_TRUE(LowerDeclarationStatement("const a = 1;", "e", true, scalar, nullptr, count));
    EXPECT_EQ(SubstituteLocals("a + b.a", scalar, nullptr), "(1) + b.(1)");
    // Two pipelines naming each other never settle: the passes stop after N + 2.
    THelperLocals cycle;
    // The two entries are written by hand so that p leads to q and q back to p. Each holds the
    // pipeline marker followed by its source text, the same layout that a map declaration
    // produces.
    cycle.Collections["p"] = { StaticPipelineMarker, "q" };
    cycle.Collections["q"] = { StaticPipelineMarker, "p" };
    // Mutable and Order are filled as well, to keep the hand-made tables in the same shape as
    // declared ones.
    cycle.Mutable["p"] = cycle.Mutable["q"] = false;
    cycle.Order = { "p", "q" };
    EXPECT_EQ(SubstituteLocals("p", cycle, nullptr), UnsupportedLocalReferenceMarker);
}

TEST(ScriptHelperLowering, DestructuringDeclarators)
{
    struct TRow {
        std::vector<std::string> Statements;
        const char* Tables;
    };
    const std::string xs = "const xs = [1, 2, 3];";
    const std::string o = "const o = {a: 1, b: 2};";
    // From a literal the default is settled at once: [a, b = 5] = [1] gives b=5. From a recorded
    // collection the choice is written out as a test against undefined, as for [a = 0] = xs. Names
    // past the end get undefined and a rest past the end is empty. From a pipeline, first is the
    // callback applied to element 0, giving ((1)) + 1, and others becomes a new pipeline over
    // p.slice(1). A source declared with let is refused, since only constants are recorded as
    // collections.
    const TRow rows[] = {
        { { "const [a, , b] = [1, 2, 3];" }, "a=1; b=3" },
        { { "const [a, b = 5] = [1];" }, "a=1; b=5" },
        { { "const [a = 5] = [undefined];" }, "a=5" },
        { { "const [a = 5] = [null];" }, "a=null" },
        { { xs, "const [x, ...rest] = xs;" }, "xs:[1|2|3]; x=(1); rest:[2|3]" },
        { { xs, "const [a, b, c, d, ...r] = xs;" }, "xs:[1|2|3]; a=(1); b=(2); c=(3); d=undefined; r:[]" },
        { { xs, "const [a = 0] = xs;" }, "xs:[1|2|3]; a=((((1))===undefined)?(0):((1)))" },
        { { xs, "const p = xs.map(v => v + 1);", "const [first, ...others] = p;" },
            "xs:[1|2|3]; p:[#zov-static-pipeline#|xs.map(v => v + 1)]; first=(((1)) + 1); others:[#zov-static-pipeline#|p.slice(1)]" },
        { { xs, "const [] = xs;" }, "!xs:[1|2|3]" },
        { { xs, "const [[a, b]] = xs;" }, "!xs:[1|2|3]" },
        { { xs, "const [...r, x] = xs;" }, "!xs:[1|2|3]" },
        { { xs, "const [...r = []] = xs;" }, "!xs:[1|2|3]" },
        { { "const [a] = f();" }, "!" },
        { { o, "const [a] = o;" }, "!o:[#zov-object-rest#|a|1|b|2]" },
        { { "let ys = [1];", "const [a] = ys;" }, "!ys~=[1]" },
        { { "const [a] = [1, 2][0];" }, "!" },
        { { "let [a, b] = [1, 2];" }, "a~=1; b~=2" },
        { { "const {a, b: c = 2, ...r} = {a: 1, d: 4};" }, "a=1; c=2; r:[#zov-object-rest#|d|4]" },
        { { "const {a} = {a: undefined};" }, "a=undefined" },
        { { "const {a = 3} = {a: undefined};" }, "a=3" },
        { { "const {x = 3} = {a: 1};" }, "x=3" },
        { { o, "const {} = o;" }, "!o:[#zov-object-rest#|a|1|b|2]" },
        { { o, "const {a,} = o;" }, "!o:[#zov-object-rest#|a|1|b|2]" },
        { { o, "const {a: {b}} = o;" }, "!o:[#zov-object-rest#|a|1|b|2]" },
        { { o, "const {['a']: x} = o;" }, "!o:[#zov-object-rest#|a|1|b|2]" },
        { { "const {__proto__: x} = {__proto__: 1};" }, "x=1" },
        { { o, "const {b, ...r} = o;" }, "o:[#zov-object-rest#|a|1|b|2]; b=2; r:[#zov-object-rest#|a|1]" },
        // A failing declarator takes back what the statement recorded before it.
        { { "const [a, b] = [1, 2], c = f ? [1] : [2];" }, "!" },
    };
    // A failed statement must leave the earlier ones in place, which is why the refusal rows still
    // expect the dump of xs or o after the mark.
    for (const TRow& row : rows)
        EXPECT_EQ(LoweringDeclare(row.Statements), row.Tables) << row.Statements.back();
}

// ---- reduction -------------------------------------------------------------------------------

TEST(ScriptHelperLowering, BodiesReduceToOneExpression)
{
    struct TRow {
        const char* Body;
        const char* Expression;
    };
    // Statements are folded into values. For "let s = 'n'; if (a) { s = 'y'; } return s;" the
    // branch turns s into (a)?('y'):('n'), and the return writes that in. x++ puts a unary plus
    // before the old value, because ++ works on numbers: with '1' it gives 2, while += 1 would
    // join to '11'. A body is refused when a path yields no value, as in "if (c) return 1;", when
    // a statement follows the return, or when a const is assigned.
    const TRow rows[] = {
        { "return a + 1;", "a + 1" },
        { "return a + 1", "a + 1" },
        { "const t = a * 2; return t + 1;", "(a * 2) + 1" },
        { "if (a > 1) return 'x'; return 'y';", "((a > 1)?('x'):('y'))" },
        { "if (c) { return 1; } else { return 2; }", "((c)?(1):(2))" },
        { "let s = 'n'; if (a) { s = 'y'; } return s;", "(((a)?('y'):('n')))" },
        { "let n = 1; n += 2; return n;", "((1)+(2))" },
        { "let s = 1; if (c) { let t = 2; s = t; } return s;", "(((c)?((2)):(1)))" },
        { "let x = 1; x = x + 2; return x;", "((1) + 2)" },
        { "let x = 1; const y = 3; x *= y; return x;", "((1)*((3)))" },
        { "let x = 1; x %= 4; return x;", "((1)%(4))" },
        { "let x = 1; x++; return x;", "((+(1))+1)" },
        { "let x = 1; ++x; return x;", "((+(1))+1)" },
        { "let x = 1; x--; return x;", "((+(1))-1)" },
        { "let x = 1; return x;", "(1)" },
        { "var x = 1; return x;", "(1)" },
        { "const x = 1, y = x + 1; return y;", "((1) + 1)" },
        { "let s = 1; if (c) s = 2; else s = 3; return s;", "(((c)?(2):(3)))" },
        { "{ return a; }", "a" },
        { "const xs = [a, 2]; return xs.length + xs[0];", "2 + (a)" },
        { "const {k, ...r} = {k: 1, m: 2}; return k + Object.keys(r).length;", "(1) + 1" },
        { "ev.preventDefault();", "refused" },
        { "let x = 1; return x; x = 2;", "refused" },
        { "let x = 1; if (c) { var y = 2; x = y; } return x;", "refused" },
        { "const x = 1; x = 2; return x;", "refused" },
        { "let x = 1; x.y = 2; return x;", "refused" },
        { "const x = 1, x = 2; return x;", "refused" },
        { "const c = f ? [1] : [2]; return c;", "refused" },
        { "if (c) return 1; else if (d) return 2; else return 3;", "refused" },
        { "if (c) return 1;", "refused" },
        { "if (c) { x = 1; return x; }", "refused" },
        { "ifx = 1; return ifx;", "refused" },
        { "If (c) return 1; return 2;", "refused" },
        { "let s = 1; if (c) {} return s;", "refused" },
        { "const xs = [1]; return f(xs);", "refused" },
    };
    for (const TRow& row : rows)
        EXPECT_EQ(LoweringReduce(row.Body), row.Expression) << row.Body;
}

// ---- whole pages -----------------------------------------------------------------------------

namespace {

std::string LoweredListenerBody(const std::string& AScript, int32_t AIndex = 0)
{
    // The runtime is local to the call, so the body text is handed back by value.
    THtmlViewerJavaScriptEventRuntime runtime;
    runtime.LoadHtml("<script>" + AScript + "</script>");
    // An index past the registered listeners gives a text that no row expects, so a page that
    // registered nothing fails with a readable message instead of reading past the end.
    if (runtime.ListenerCount() <= AIndex)
        return "<no listener>";
    return runtime.Listeners()[static_cast<size_t>(AIndex)].BodyText;
}

}

TEST(ScriptHelperLowering, PagesRegisterListenersWithTheirHelpersExpanded)
{
    struct TRow {
        const char* Script;
        const char* Body;
    };
    // A helper called as a statement has its body put in place of the call, and the caller's own
    // semicolon stays behind it. One used as a value becomes a parenthesised expression. An early
    // return inside an if cannot be spliced, so the text becomes a const without a value, which
    // JavaScript rejects as a syntax error. Calls that cannot be expanded, such as the recursive
    // again(e) or more(e, 2) with one argument too many, stay as written. The join begins with ""
    // so that the result is a string.
    const TRow rows[] = {
        { "function check(ev) { ev.preventDefault(); } document.addEventListener('x', (e) => { check(e); });",
            "  e.preventDefault(); ; " },
        { "function check(ev) { if (a) { return; } ev.preventDefault(); }"
          "document.addEventListener('x', (e) => { check(e); });",
            " const __zov_invalid_helper_return;; " },
        { "function valid(ev) { return ev.detail > 1; }"
          "document.addEventListener('x', (e) => { if (valid(e)) { e.preventDefault(); } });",
            " if ((e.detail > 1)) { e.preventDefault(); } " },
        { "function again(ev) { again(ev); } document.addEventListener('x', (e) => { again(e); });", "  again(e); ; " },
        { "const label = (ev, n = 1) => 'n' + n; function show(ev, ...parts) { log(label(ev), parts.join('-')); }"
          "document.addEventListener('x', function (event) { show(event, 'a', 'b'); });",
            "  log(('n' + (1)), (\"\"+('a')+('-')+('b'))); ; " },
        { "function pick(ev, {a, b: c = 2}) { const t = a + c; return t; }"
          "document.addEventListener('x', (e) => { log(pick(e, {a: 1})); });",
            " log((((1) + (2)))); " },
        { "function more(ev) { return 1; } document.addEventListener('x', (e) => { log(more(e, 2)); });",
            " log(more(e, 2)); " },
    };
    for (const TRow& row : rows)
        EXPECT_EQ(LoweredListenerBody(row.Script), row.Body) << row.Script;
}

namespace {

// Result of one load and dispatch. When Loaded is false the dispatch did not take place, and Body
// and Diagnostic are still empty.
struct TExpansionCase {
    std::string Script;
    std::string Body;
    bool Loaded = false;
    std::string Diagnostic;
    int64_t Steps = 0;
};

// Loads the page on a clock that stands still, so only the work limits end it, and
// dispatches "x" to the document.
TExpansionCase LoweringLoadAndDispatch(std::string AScript)
{
    TExpansionCase result;
    result.Script = std::move(AScript);
    THtmlViewerJavaScriptEventRuntime runtime;
    // The clock has to be set before LoadHtml, since helpers are expanded during the load.
    runtime.SetClock([] { return int64_t(0); });
    runtime.LoadHtml("<script>" + result.Script + "</script>");
    // Exactly one listener is required. Each script registers one, and the code below reads entry
    // 0.
    result.Loaded = runtime.ListenerCount() == 1;
    if (!result.Loaded)
        return result;
    result.Body = runtime.Listeners()[0].BodyText;
    THtmlViewerDomEventResult dispatched;
    runtime.DispatchEvent("x", runtime.DocumentNodeId(), true, true, dispatched);
    result.Diagnostic = dispatched.DiagnosticText;
    return result;
}

}

TEST(ScriptHelperLowering, FanOutAndDoublingStopAtTheCap)
{
    // Four calls per helper over eight levels.
    std::string fan;
    // Each of h0 to h6 calls the next helper four times, so full expansion would hold 4^7 = 16384
    // copies of h7, each with four statements: 65536 in all from a page of a few hundred
    // characters.
    for (int level = 0; level < 8; ++level) {
        const std::string next = level == 7 ? "e.preventDefault();" : "";
        fan += "function h" + std::to_string(level) + "(ev) { ";
        for (int k = 0; k < 4; ++k)
            fan += level == 7 ? "ev.stopPropagation(); " : "h" + std::to_string(level + 1) + "(ev); ";
        fan += "} ";
    }
    fan += "document.addEventListener('x', (e) => { h0(e); });";
    // A local doubled forty times.
    std::string doubling = "function d(ev) { let x = 'ab'; ";
    // Each round uses the previous value twice, so forty rounds would write the two letters out
    // 2^40 times.
    for (int i = 0; i < 40; ++i)
        doubling += "x = x + x; ";
    doubling += "return x; } document.addEventListener('x', (e) => { log(d(e)); });";
    // An argument written in eight times.
    const std::string wide = "function w(ev, a) { log(a, a, a, a, a, a, a, a); }"
                             "document.addEventListener('x', (e) => { w(e, '"
        + std::string(10000, 'z') + "'); });";
    // The third script needs only one call: a is used eight times and the argument has 10000
    // letters, so the text would grow to more than 80000 characters.
    for (const std::string& script : { fan, doubling, wide }) {
        const TExpansionCase loaded = LoweringLoadAndDispatch(script);
        // Going over the cap does not fail the load. The listener is still registered, and the
        // refusal shows in its body and in the diagnostic of the dispatch.
        ASSERT_TRUE(loaded.Loaded) << script.substr(0, 80);
        EXPECT_LE(loaded.Body.size(), MaxLoweredTextUnits);
        EXPECT_NE(loaded.Body.find(InvalidHelperReturnText), std::string::npos);
        EXPECT_NE(loaded.Diagnostic.find("Listener execution rejected by a declaration early error"), std::string::npos)
            << loaded.Diagnostic;
    }
    // A body already past the cap as written stays as written.
    std::string big = "function k(ev) { ev.preventDefault(); } document.addEventListener('x', (e) => { k(e); ";
    // The blanks alone fill the cap, so the body is too long before any helper is expanded.
    big += std::string(MaxLoweredTextUnits, ' ') + "});";
    const TExpansionCase longBody = LoweringLoadAndDispatch(big);
    ASSERT_TRUE(longBody.Loaded);
    // The call itself must still be there, in contrast to the scripts above, where the body holds
    // the invalid-return text.
    EXPECT_NE(longBody.Body.find("k(e);"), std::string::npos);
}

// ---- node oracle ---------------------------------------------------------------------------

namespace {

// Looks through the PATH entries in order and returns the first executable called node, or an
// empty path, on which the test skips itself.
std::filesystem::path HelperOracleNode()
{
    const char* path = std::getenv("PATH");
    // The view points into the text that getenv returned, so nothing may change the environment
    // while the loop runs. With PATH unset, two usual directories are tried.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // Without a further colon substr takes the rest of the list. An empty entry yields plain
        // "node", looked up in the current directory, as a shell would do.
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / "node";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // The last entry has no colon after it; going on would compute npos + 1, which is 0, and
        // look at the same entry forever.
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// The generator's seed; VELMORA_HELPER_ORACLE_SEED picks another for a longer search.
std::string HelperOracleSeed()
{
    const char* seed = std::getenv("VELMORA_HELPER_ORACLE_SEED");
    // An empty variable counts as unset. The value passes through strtoul and to_string, so only
    // digits reach the command line; text that is no number becomes "0".
    return seed != nullptr && *seed != 0 ? std::to_string(std::strtoul(seed, nullptr, 10)) : "20261218";
}

std::string HelperOracleRun(const std::string& ACommand)
{
    std::string output;
    // popen hands the command to a shell, so quoting and redirection in ACommand take effect. If
    // no pipe can be opened the output is empty, and the caller then fails on its count of cases.
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[65536];
    // fread returns 0 at the end of the output or on an error. The buffer has no terminating zero,
    // so each block is appended with its length.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

}

// Node calls the generated helpers for real; we lower them into the listener at load and
// dispatch. Where our run does not fail, the event comes out the same.
TEST(ScriptHelperLowering, NodeRunsTheHelpersAsTheLoweredListenerDoes)
{
    const auto node = HelperOracleNode();
    if (node.empty())
        GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs nodejs)";
    const auto harness = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/script-helper-oracle.js";
    // Asks the harness for 600 cases, printed as one JSON object per line. The single quotes keep
    // paths with blanks in one piece, and error output is dropped so that it cannot mix with the
    // JSON.
    const std::string generated
        = HelperOracleRun("'" + node.string() + "' '" + harness.string() + "' " + HelperOracleSeed() + " 600 2>/dev/null");
    std::istringstream lines(generated);
    std::string line;
    size_t cases = 0, compared = 0;
    while (std::getline(lines, line)) {
        ++cases;
        const nlohmann::json item = nlohmann::json::parse(line);
        const std::string script = item["script"];
        THtmlViewerJavaScriptEventRuntime runtime;
        runtime.LoadHtml("<div id=t></div><script>" + script + "</script>");
        // One listener must exist even where a helper could not be lowered; such a case shows up
        // later, in the diagnostic.
        ASSERT_EQ(runtime.ListenerCount(), 1) << script;
        uint64_t target = 0;
        ASSERT_TRUE(runtime.TryFindElementNodeId("t", target));
        THtmlViewerDomEventResult result;
        // The detail is an integer in the JSON, but the dispatch takes it as text together with
        // hdedNumber for its type.
        const std::string detail = std::to_string(item["detail"].get<int>());
        ASSERT_TRUE(runtime.DispatchEventCore("x", target, true, true, false, false, hdedNumber, detail, result));
        // A run that ended in one of these diagnostics says nothing about agreement with node, so
        // it is left out of the comparison. It still counts in cases, which keeps the share
        // checked at the end honest.
        if (result.DiagnosticText.starts_with("Listener execution") || result.DiagnosticText.starts_with("Internal JS"))
            continue;
        ++compared;
        std::vector<std::string> messages;
        for (const THtmlViewerDomCustomValidityChange& change : result.CustomValidityChanges)
            messages.push_back(change.MessageText);
        // Carries the script, the detail and the lowered body into each failure message, since a
        // generated case is hard to find again without them.
        const std::string context = script + "detail " + detail + "\nlowered: " + runtime.Listeners()[0].BodyText;
        EXPECT_EQ(result.DefaultPrevented, item["prevented"].get<bool>()) << context;
        EXPECT_EQ(result.PropagationStopped, item["stopped"].get<bool>()) << context;
        EXPECT_EQ(result.ImmediatePropagationStopped, item["immediate"].get<bool>()) << context;
        // The whole list is compared, so the messages must agree in number, order and text.
        EXPECT_EQ(messages, item["messages"].get<std::vector<std::string>>()) << context;
    }
    // Guards against a pass with nothing compared: if the harness fails or stops early, the loop
    // sees fewer lines. With 600 cases, more than 450 must have been compared as well.
    ASSERT_EQ(cases, 600u);
    // Most generated listeners run to their end in the subset.
    EXPECT_GT(compared, cases * 3 / 4);
    std::printf("helper cases compared with node: %zu of %zu\n", compared, cases);
}

// The array-method folds reached through a loaded page: helpers whose locals or rest
// parameters are folded, lowered into the listener and run by a dispatch.
TEST(ScriptHelperLowering, FoldedHelpersDecideADispatch)
{
    struct TRow {
        const char* Helper;
        const char* Test;
    };
    // The detail in the dispatch below is 2. The first row thus searches [2, 3, 5] and finds 5; in
    // the filter row [4, 7] remains and gives 2 * 10 + 7 = 27; in the last one rest is [8, 9], and
    // 9 - 2 = 7.
    const TRow rows[] = {
        { "function h(ev) { const xs = [ev.detail, 3, 5]; return xs.some(v => v > 4); }", "h(e) === true" },
        { "function h(ev, ...ns) { return ns.reduce((a, n) => a + n, 0); }", "h(e, 1, 2, 3) === 6" },
        { "function h(ev, ...ns) { return ns.includes(2) ? ns.indexOf(2) : -1; }", "h(e, 1, 2) === 1" },
        { "function h(ev) { const {a, ...r} = {a: 1, b: 2, c: 3}; return Object.keys(r).length + a; }", "h(e) === 3" },
        { "function h(ev) { const xs = ['a', 'b']; const ys = xs.concat(['c']); return ys.join('-'); }",
            "h(e) === 'a-b-c'" },
        { "function h(ev) { const xs = [4, 1, 7]; const big = xs.filter(v => v > 2); return big.length * 10 + big[1]; }",
            "h(e) === 27" },
        { "function h(ev) { const [first, ...rest] = [ev.detail, 8, 9]; return rest.at(-1) - first; }", "h(e) === 7" },
    };
    for (const TRow& row : rows) {
        const std::string script = std::string(row.Helper)
            + " document.getElementById('t').addEventListener('x', (e) => { if (" + row.Test + ") { e.preventDefault(); } });";
        THtmlViewerJavaScriptEventRuntime runtime;
        runtime.LoadHtml("<div id=t></div><script>" + script + "</script>");
        ASSERT_EQ(runtime.ListenerCount(), 1) << script;
        // The call must be gone from the listener. Without this check a row could pass although
        // its helper was left as a call and not folded.
        EXPECT_EQ(runtime.Listeners()[0].BodyText.find("h(e"), std::string::npos) << runtime.Listeners()[0].BodyText;
        uint64_t target = 0;
        ASSERT_TRUE(runtime.TryFindElementNodeId("t", target));
        THtmlViewerDomEventResult result;
        ASSERT_TRUE(runtime.DispatchEventCore("x", target, true, true, false, false, hdedNumber, "2", result));
        // preventDefault runs only if the folded value meets the row's test, so this one flag
        // shows that the value is right.
        EXPECT_TRUE(result.DefaultPrevented) << script << "\n" << runtime.Listeners()[0].BodyText << "\n"
                                             << result.DiagnosticText;
    }
}

TEST(ScriptHelperLowering, ExpansionDrawsFromTheLoadBudget)
{
    TSimpleEventCallbackTable table;
    table["check"] = LoweringHelper("ev, n = 1", "if (n > 0) { ev.preventDefault(); }");
    const TScriptHelperLowering lowering = ScriptHelperLowering();
    // Each run gets a fresh state and shares only the budget passed in, so the steps drawn belong
    // to that one expansion.
    const auto expand = [&](TScriptWorkBudget& ABudget, bool& AOutOfWork) {
        THelperExpansionState state;
        state.Callbacks = &table;
        state.Lowering = &lowering;
        state.Budget = &ABudget;
        std::string body = ExpandHelperCalls("check(e); check(e, 2);", "e", "|inline:1:0|", 0, state);
        AOutOfWork = state.OutOfWork;
        return body;
    };
    TScriptWorkBudget budget([] { return int64_t(0); });
    // Starts as true, so the check after the first run passes only if that run reported false.
    bool outOfWork = true;
    // The first call leaves n out and gets its default (1), the second passes (2). Both bodies are
    // spliced in, each followed by the semicolon of its call.
    EXPECT_EQ(expand(budget, outOfWork), "if ((1) > 0) { e.preventDefault(); }; if ((2) > 0) { e.preventDefault(); };");
    EXPECT_FALSE(outOfWork);
    // The cost is measured and not written as a number, so the test below still holds when the
    // price of a step changes.
    const int64_t drawn = budget.StepsDrawn();
    EXPECT_GT(drawn, 0);
    // With only a few steps left the expansion stops and says so; the load then fails.
    TScriptWorkBudget spent([] { return int64_t(0); });
    // Leaves drawn / 2 steps, about half of what the same expansion has just used, so it has to
    // run out on the way.
    ASSERT_TRUE(spent.DrawSteps(TScriptWorkBudget::MaxSteps - drawn / 2));
    // The returned text is ignored; after running out only the two flags below count.
    expand(spent, outOfWork);
    EXPECT_TRUE(outOfWork);
    EXPECT_TRUE(spent.Exhausted());
}

// Code after a helper's return never runs, so its effects do not reach the event.
TEST(ScriptHelperLowering, StatementsAfterAReturnHaveNoEffect)
{
    // The first helper is called for its effect alone, the second for its value. With a detail of
    // 2 the second condition holds and the listener goes on to stopPropagation, yet the
    // preventDefault behind the return must still not happen.
    const char* scripts[] = {
        "function h(ev) { return 1; ev.preventDefault(); } document.getElementById('t').addEventListener('x', (e) => { h(e); });",
        "const h = (ev) => { return ev.detail; ev.preventDefault(); };"
        "document.getElementById('t').addEventListener('x', (e) => { if (h(e) > 1) { e.stopPropagation(); } });",
    };
    for (const char* script : scripts) {
        THtmlViewerJavaScriptEventRuntime runtime;
        runtime.LoadHtml(std::string("<div id=t></div><script>") + script + "</script>");
        ASSERT_EQ(runtime.ListenerCount(), 1) << script;
        uint64_t target = 0;
        ASSERT_TRUE(runtime.TryFindElementNodeId("t", target));
        THtmlViewerDomEventResult result;
        ASSERT_TRUE(runtime.DispatchEventCore("x", target, true, true, false, false, hdedNumber, "2", result));
        EXPECT_FALSE(result.DefaultPrevented) << script << "\n" << runtime.Listeners()[0].BodyText;
    }
    std::string expression;
    // A body counts as a single return only if nothing follows its semicolon. In the next call the
    // semicolons stand inside quotes and do not end the expression, while the closing semicolon
    // and the blank after it are dropped.
    EXPECT_FALSE(TryReadReturnExpression("return a; b();", expression));
    EXPECT_TRUE(TryReadReturnExpression("return f(';', \"a;b\"); ", expression));
    EXPECT_EQ(expression, "f(';', \"a;b\")");
}
