// Scopes and bindings of one listener execution: the hoisting scan with its early
// errors, block predeclaration, the temporal dead zone flag, const protection, and
// shadowing across block scopes.

#include <gtest/gtest.h>

#include "HtmlViewer/Script/ScriptScopes.h"

using namespace HtmlViewer;

namespace {

// Each body gets a fresh environment, so a row fails only through its own text. The scan refuses a
// let or const whose name is already taken in the same scope, and a var counts for the function
// scope however deep its block is: "{ var x; } let x;" fails, while "{ let x; } let x;" passes
// because the first x belongs to the block.
TEST(ScriptScopes, HoistingScanAndItsEarlyErrors)
{
    struct TRow {
        const char* Body;
        bool Passes;
    };
    const TRow rows[] = {
        {"let x = 1; let x = 2;", false},
        {"var x = 1; var x = 2;", true},
        {"let x; var x;", false},
        {"var x; let x;", false},
        {"{ var x; } let x;", false},
        {"{ let x; } let x;", true},
        {"var x; { let x; }", true},
        {"const c;", false},
        {"const c = 1;", true},
        {"const c\n= 1;", true},
        {"obj.let = 1; obj . const = 2;", true},
        {"for (let i = 0; i < 3; i++) {} let i = 1;", true},
        {"for ( const k of [1]) {} const k = 2;", true},
        {"for (var i = 0; ;) {} let i;", false}, // the for's var is hoisted
        {"LET x = 1; Var x;", false},            // keywords in any letter case
        {"var s = 'let x; }'; let x;", true},    // strings are skipped
        {"// let x\nlet x;", false},             // comments are not
        {"let [a, b] = [1, 2]; let a;", true},   // destructuring is not predeclared
        {"}", false},
        {"{", false},
        {"var s = 'open;", false},
        {"let x = `a${'}'}`;", true},
    };
    for (const auto& row : rows) {
        TSimpleEventEnvironment environment;
        EXPECT_EQ(HoistListenerDeclarations(row.Body, &environment), row.Passes) << row.Body;
    }
    // A null environment is answered with false, not dereferenced, even when there is no text to
    // scan.
    EXPECT_FALSE(HoistListenerDeclarations("", nullptr));
}

TEST(ScriptScopes, HoistedBindingsAndTheTemporalDeadZone)
{
    TSimpleEventEnvironment environment;
    // The scan creates a, c and v in the function scope. The steps below build on these bindings,
    // hence the ASSERT.
    ASSERT_TRUE(HoistListenerDeclarations("let a = 1; const c = 2; if (x) { var v = 3; let inner = 4; }", &environment));
    // The 9 is a marker: a failed or undefined lookup must overwrite it, so the Kind checks below
    // would notice an output left untouched.
    TSimpleEventValue value = MakeNumberValue(9);

    // The var is initialised (undefined); the block's let was not hoisted.
    EXPECT_TRUE(environment.TryGetValue("v", value));
    EXPECT_EQ(value.Kind, sevUndefined);
    EXPECT_FALSE(environment.TryGetValue("inner", value));
    EXPECT_FALSE(environment.HadUninitializedAccess());

    // Before its declaration runs, a let is in its dead zone.
    value = MakeNumberValue(9);
    EXPECT_FALSE(environment.TryGetValue("a", value));
    EXPECT_EQ(value.Kind, sevUndefined);
    // The flag tells a dead-zone access from an unknown name: the failed lookup of "inner" above
    // left it unset. It is cleared after each probe so that the next expectation proves its own
    // access.
    EXPECT_TRUE(environment.HadUninitializedAccess());
    environment.ClearAccessError();
    // The true would let Assign create a missing name, but it does not help here: a exists and is
    // uninitialised, so the write fails and a stays undeclared.
    EXPECT_FALSE(environment.Assign("a", MakeNumberValue(5), true));
    EXPECT_TRUE(environment.HadUninitializedAccess());
    environment.ClearAccessError();
    EXPECT_FALSE(environment.MutateValue("a", MakeNumberValue(5)));
    EXPECT_TRUE(environment.HadUninitializedAccess());
    environment.ClearAccessError();

    // Running the declaration ends the dead zone. The last argument says whether the declaration
    // has an initialiser.
    EXPECT_TRUE(environment.DeclareBinding("a", MakeNumberValue(1), sebkLet, true));
    EXPECT_TRUE(environment.TryGetValue("a", value));
    EXPECT_EQ(value.NumberValue, 1);
    EXPECT_FALSE(environment.DeclareBinding("a", MakeNumberValue(2), sebkLet, true)); // already initialised
    EXPECT_FALSE(environment.DeclareBinding("c", MakeNumberValue(2), sebkLet, true)); // kind mismatch
    EXPECT_FALSE(environment.DeclareBinding("c", MakeUndefinedValue(), sebkConst, false));
    // No scan predeclared this name, and a let cannot be declared without that step.
    EXPECT_FALSE(environment.DeclareBinding("never", MakeUndefinedValue(), sebkLet, false));
    // c is still uninitialised after the two refusals above, so a refused declaration neither
    // stores a value nor uses up the binding.
    EXPECT_TRUE(environment.DeclareBinding("c", MakeNumberValue(2), sebkConst, true));

    // A const refuses assignment without the flag, but takes a store-back.
    EXPECT_FALSE(environment.Assign("c", MakeNumberValue(3), false));
    EXPECT_FALSE(environment.HadUninitializedAccess());
    // MutateValue passes over const protection only; on the uninitialised a above it failed like
    // Assign.
    EXPECT_TRUE(environment.MutateValue("c", MakeNumberValue(4)));
    EXPECT_TRUE(environment.TryGetValue("c", value));
    EXPECT_EQ(value.NumberValue, 4);

    // A repeated "var v;" keeps the value.
    EXPECT_TRUE(environment.DeclareBinding("v", MakeNumberValue(7), sebkVar, true));
    EXPECT_TRUE(environment.DeclareBinding("v", MakeUndefinedValue(), sebkVar, false));
    EXPECT_TRUE(environment.TryGetValue("v", value));
    EXPECT_EQ(value.NumberValue, 7);
    EXPECT_FALSE(environment.DeclareBinding("a", MakeUndefinedValue(), sebkVar, false)); // a is a let
}

TEST(ScriptScopes, BlocksShadowAndLeaveTheFunctionScope)
{
    TSimpleEventEnvironment environment;
    // Leaving the function scope does nothing, so one scope is left however often LeaveBlock is
    // called.
    environment.LeaveBlock();
    EXPECT_EQ(environment.ScopeCount(), 1u);
    ASSERT_TRUE(environment.PredeclareBinding("x", sebkLet));
    ASSERT_TRUE(environment.DeclareBinding("x", MakeNumberValue(1), sebkLet, true));

    environment.EnterBlock();
    // Only the block's own level is predeclared: x and k, not deep in the nested block, and not
    // the member name in "obj.let".
    ASSERT_TRUE(PredeclareBlockLexicals(" let x = 2; const k = x; { let deep = 1; } obj.let = 3; ", &environment));
    TSimpleEventValue value;
    // Lookup stops at the uninitialised inner x and does not fall through to the outer one, which
    // holds 1.
    EXPECT_FALSE(environment.TryGetValue("x", value)); // the inner x is in its dead zone
    EXPECT_FALSE(environment.TryGetValue("deep", value));
    environment.ClearAccessError();
    ASSERT_TRUE(environment.DeclareBinding("x", MakeNumberValue(2), sebkLet, true));
    EXPECT_TRUE(environment.Assign("x", MakeNumberValue(20), false));
    // With the flag set, an unknown name is created in the function scope, not in the current
    // block, which is why it is still readable after LeaveBlock.
    EXPECT_TRUE(environment.Assign("undeclared", MakeNumberValue(5), true));
    EXPECT_FALSE(environment.Assign("other", MakeNumberValue(5), false));
    EXPECT_FALSE(environment.MutateValue("other", MakeNumberValue(5)));
    environment.LeaveBlock();

    EXPECT_TRUE(environment.TryGetValue("x", value));
    EXPECT_EQ(value.NumberValue, 1); // only the inner x changed
    EXPECT_TRUE(environment.TryGetValue("undeclared", value));
    EXPECT_EQ(value.NumberValue, 5);
    // k left with its block, so it is now an unknown name and no longer a dead-zone access.
    EXPECT_FALSE(environment.TryGetValue("k", value));
    EXPECT_FALSE(environment.HadUninitializedAccess());
    environment.LeaveBlock();
    environment.LeaveBlock();
    EXPECT_EQ(environment.ScopeCount(), 1u);
    EXPECT_TRUE(environment.TryGetValue("undeclared", value));
}

TEST(ScriptScopes, BlockPredeclarationFailures)
{
    struct TRow {
        const char* Block;
        bool Passes;
    };
    const TRow rows[] = {
        {"let a; let a;", false},
        {"let a; { let a; }", true},
        {"for (let i = 0; ;) {} let i;", true},
        {"var v; let v;", true}, // var is left to the hoisting scan
        {"const c;", true},      // no initialiser check here
        {"}", false},
        {"{", false},
        {"let s = '", false},
    };
    for (const auto& row : rows) {
        TSimpleEventEnvironment environment;
        // The names go into a block scope of their own, as they do when a block runs.
        environment.EnterBlock();
        EXPECT_EQ(PredeclareBlockLexicals(row.Block, &environment), row.Passes) << row.Block;
    }
    EXPECT_FALSE(PredeclareBlockLexicals("", nullptr));
}

// Position is the index of the let. The check looks back from there for an opening bracket and
// then the word for: in "for (let i" the let is at 5, the bracket at 4. "xfor" fails because the
// word is the tail of a longer name, and "a, let" because the bracket is not directly before it.
TEST(ScriptScopes, ForHeadKeyword)
{
    struct TRow {
        const char* Text;
        size_t Position;
        bool Expected;
    };
    const TRow rows[] = {
        {"for (let i", 5, true},
        {"FOR\t(\n let i", 7, true},
        {"xfor (let i", 6, false},
        {"if (let", 4, false},
        {"for (a, let", 8, false},
        {"let", 0, false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsForHeadKeyword(row.Text, row.Position), row.Expected) << row.Text;
}

}
