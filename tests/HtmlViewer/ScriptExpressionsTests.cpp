// The expression evaluator with its built-in objects, collection texts and the binding
// statements: tables by operation, the literal, branch and NaN rules, the depth and
// work limits, and a node oracle over generated expressions.

#include <gtest/gtest.h>

#include "ScriptTestClock.h"
#include "HtmlViewer/Script/ScriptBindings.h"
#include "HtmlViewer/Script/ScriptBuiltins.h"
#include "HtmlViewer/Script/ScriptCollections.h"
#include "HtmlViewer/Script/ScriptExpressions.h"
#include "HtmlViewer/Script/ScriptScanning.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace HtmlViewer;

namespace {

// Runs the statements (binding statements, after the hoisting scan) and then evaluates
// the expression; "kind text" of the value, or "<fails>".
struct TExprRun {
    TSimpleEventEnvironment Environment;
    THtmlViewerDomEventResult Event;
    TScriptWorkBudget Budget {StoppedScriptClock};
    TScriptEvaluationContext Context;
    // Scripts read the event through this name, so "e.type" works in the tables while "other.type"
    // fails.
    std::string EventName = "e";

    TExprRun()
    {
        Event.EventType = "input";
        Event.Bubbles = true;
        Event.Cancelable = false;
        Event.IsTrusted = true;
        Event.DetailKind = hdedNumber;
        Event.DetailText = "42";
        // The context points at this object's own budget, so a copied run would go on drawing from
        // the budget of the run it was copied from. The tests build each run in place.
        Context.Budget = &Budget;
    }

    // Hoists the declarations of the whole text first, then executes its statements one by one. A
    // false result leaves the effects of the earlier statements in the environment.
    bool RunStatements(std::string_view AStatements)
    {
        if (!HoistListenerDeclarations(AStatements, &Environment))
            return false;
        size_t at = 0, next = 0;
        std::string statement;
        while (ReadStatement(AStatements, at, statement, next)) {
            // The position moves on before the statement runs, so the next turn starts behind it.
            at = next;
            bool failed = false;
            // Two different refusals end the run: a false return means the text is no binding
            // statement, and the flag means it was one but could not be carried out. A bare
            // "s.add(1);" is of the first sort, which is why the setups write "let r = s.add(1);".
            if (!ExecuteBindingStatement(statement, EventName, Event, &Environment, failed, &Context) || failed)
                return false;
        }
        return true;
    }

    // The environment outlives the call, so a change made by one expression is seen by the next
    // one on the same run. The kind comes first to keep 1 apart from '1': "number 1" and "string
    // 1".
    std::string Eval(std::string_view AExpression)
    {
        TSimpleEventValue value;
        if (!EvaluateExpressionValue(AExpression, EventName, Event, &Environment, value, &Context))
            return "<fails>";
        return std::string(ScriptValueKindName(value.Kind)) + " " + ValueToText(value);
    }
};

std::string ExprEval(std::string_view AStatements, std::string_view AExpression)
{
    // A fresh run per call keeps bindings, budget and depth from leaking between rows.
    TExprRun run;
    // This text differs from "<fails>", so a broken setup can't pass for a row that expects its
    // expression to fail.
    if (!run.RunStatements(AStatements))
        return "<statements fail>";
    return run.Eval(AExpression);
}

struct TExprRow {
    const char* Statements;
    const char* Expression;
    const char* Expected;
};

void ExprCheckRows(const std::vector<TExprRow>& ARows)
{
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The message
    // repeats both texts because the failure location is the same for all rows.
    for (const auto& row : ARows)
        EXPECT_EQ(ExprEval(row.Statements, row.Expression), row.Expected)
            << "statements: " << row.Statements << "\nexpression: " << row.Expression;
}

// Operators of one level group from the left: 10 - 4 - 3 is 6 - 3 = 3, and 2 * 3 % 4 is 6 % 4 = 2.
// Conditionals nest to the right, so false ? 1 : true ? 2 : 3 reads the second conditional as its
// last operand and gives 2. The whole text has to be one expression, so even a trailing semicolon
// fails.
TEST(ScriptExpressions, GrammarLevels)
{
    // Several rows differ from JavaScript on purpose and must not be "corrected": 1 && 2 is a
    // boolean, 1 / 0 fails, [] is no instance of Array, NEW works in capitals, and a template text
    // keeps its ${y}. '10' < 9 compares numbers and is false, while '10' < '9' compares texts and
    // is true. Of the two rows with sixteen arguments only has() fails, so there the method
    // refuses the count, not the argument reader.
    ExprCheckRows({
        {"", "1 + 2 * 3", "number 7"},
        {"", "(1 + 2) * 3", "number 9"},
        {"", "10 - 4 - 3", "number 3"},
        {"", "2 * 3 % 4", "number 2"},
        {"", "-2 * 3", "number -6"},
        {"", " 1 + 1 ", "number 2"},
        {"", "1 + 1;", "<fails>"},
        {"", "", "<fails>"},
        {"", "1 < 2 < 3", "<fails>"},       // relational is not associative
        {"", "1 == 1 == true", "<fails>"},  // nor is equality
        {"", "1 < 2 == true", "boolean true"},
        {"", "true ? 1 : 0", "number 1"},
        {"", "false ? 1 : true ? 2 : 3", "number 2"},
        {"", "true ? 1 : x.y", "number 1"}, // the branch not taken is read for its syntax
        {"", "true ? 1 : (", "<fails>"},    // ... which still has to be right
        {"", "1 && 2", "boolean true"},
        {"", "0 || 'x'", "boolean true"},
        {"", "!0", "boolean true"},
        {"", "!!''", "boolean false"},
        {"", "'a' + 1", "string a1"},
        {"", "-'3'", "number -3"},
        {"", "+true", "number 1"},
        {"", "-'x'", "<fails>"},
        {"", "1 / 0", "<fails>"},
        {"", "'10' < 9", "boolean false"},
        {"", "'10' < '9'", "boolean true"},
        {"", "new TypeError('m') instanceof Error", "boolean true"},
        {"", "new TypeError('m') instanceof RangeError", "boolean false"},
        {"", "[] instanceof Array", "boolean false"},
        {"", "NEW Set().size", "number 0"},
        {"", "True", "<fails>"},
        {"", "typeof x", "<fails>"},
        {"", "1 ** 2", "<fails>"},
        {"", "x = 1", "<fails>"},
        {"", "0x1F", "<fails>"},
        {"", "'a\\nb'.length", "number 3"},
        {"", "`${y}`", "string ${y}"},
        {"", "'\\u0041'", "string u0041"},
        {"", "'open", "<fails>"},
        {"", ".5", "number 0.5"},
        {"", "5.", "number 5"},
        {"", "1.5e3", "number 1500"},
        {"", "1e", "<fails>"},
        // event properties: the listener's own name and "event"; no others
        {"", "e.type", "string input"},
        {"", "event.type", "string input"},
        {"", "other.type", "<fails>"},
        {"", "e.detail + 1", "number 43"},
        {"", "e.bubbles && !e.cancelable", "boolean true"},
        {"", "e.isTrusted", "boolean true"},
        {"", "e.composed", "boolean false"},
        {"", "e.type.length", "number 5"},
        {"", "e", "<fails>"},
        {"", "e.target", "<fails>"},
        {"", "e.target.value", "<fails>"},
        // sixteen arguments are read, seventeen are not; no trailing comma
        {"", "new Set([1]).has(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)", "<fails>"},
        {"", "Error(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16).message", "string 1"},
        {"", "Error(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17).message", "<fails>"},
        {"", "Error(1,).message", "<fails>"},
        {"let x = 5;", "x * 2", "number 10"},
        {"let x;", "x", "undefined undefined"},
    });
}

TEST(ScriptExpressions, NaNIsUnordered)
{
    // The grammar has no NaN literal; the binding holds one as a computed value would.
    TExprRun run;
    TSimpleEventValue nan = MakeNumberValue(std::nan(""));
    // ASSERT, because without the binding the expressions below would give "<fails>" and say
    // nothing about NaN.
    ASSERT_TRUE(run.Environment.Assign("n", nan, true));
    // "<=" and ">=" are listed because computing n <= 1 as !(n > 1) is right for ordinary numbers
    // but gives true for NaN.
    for (const char* expression : {"n < 1", "n <= 1", "n > 1", "n >= 1", "1 <= n", "1 >= n", "n <= n", "n >= n"})
        EXPECT_EQ(run.Eval(expression), "boolean false") << expression;
    // Unlike the orderings, "!==" is the plain negation of "===", so exactly one of these two is
    // true.
    EXPECT_EQ(run.Eval("n === n"), "boolean false");
    EXPECT_EQ(run.Eval("n !== n"), "boolean true");
}

TEST(ScriptExpressions, PostfixChainStoresBack)
{
    // Methods such as add, set and next change a value, and the changed value has to go back to
    // the variable at the head of the chain, not the chain's result. In "let a = it.next().value"
    // a gets 1 while it keeps the advanced iterator, so the second call yields 2 and a + b is 3.
    // This works on const variables too, since their contents change without an assignment. The
    // row with o.s.add(2) gives 1 where JavaScript gives 2.
    ExprCheckRows({
        {"const s = new Set();", "s.add(1).add(2).size", "number 2"},
        {"const s = new Set(); let r = s.add(1).add(2);", "s.size", "number 2"},
        {"const s = new Set(); let r = s.add(1); r = s.add(1);", "s.size", "number 1"},
        {"const m = new Map(); let r = m.set('k', 5);", "m.get('k')", "number 5"},
        {"const m = new Map(); let r = m.set('k', 5).set('k', 6);", "m.size + m.get('k')", "number 7"},
        {"const it = [1, 2].values(); let a = it.next().value; let b = it.next().value;", "a + b", "number 3"},
        {"const it = [1, 2].values(); let a = it.next().value; let b = it.next().value;", "it.next().done",
            "boolean true"},
        // a change to a value that is not the variable's own stays out of the variable
        {"const o = {s: new Set([1])}; let r = o.s.add(2);", "o.s.size", "number 1"},
        {"const it = [1].values(); let r = it.next().value;", "it.next().done", "boolean true"},
        // a changed value from no variable is dropped
        {"", "new Set().add(1).add(2).size", "number 2"},
    });
}

// Strings are measured in UTF-16 units, so Array.from on one emoji gives 2 elements where
// JavaScript gives 1. A blank after the last comma makes another element: "[1, 2, ]" has three,
// "[1,2,]" has two. A repeated map key keeps the later value and counts once, and a set keeps 1
// and '1' apart.
TEST(ScriptExpressions, BuiltInMembers)
{
    // An index is converted to a number first: true and '1' both mean 1, 'x' fails, and -1 is
    // simply out of range, whereas at(-1) counts from the end. Built-in method names ignore letter
    // case, as AT(0) shows, but object keys do not, so ({a: 1}).A is undefined. A numeric key is
    // stored as the number's text, which is how 1.50 is found under '1.5'.
    ExprCheckRows({
        {"", "[1, 2, 3].length", "number 3"},
        {"", "[1,,3].length", "number 3"},
        {"", "[1,,3][1]", "undefined undefined"},
        {"", "[1, 2, ].length", "number 3"},
        {"", "[1,2,].length", "number 2"},
        {"", "[10, 20, 30].at(-1)", "number 30"},
        {"", "[10, 20, 30].at(1.5)", "<fails>"},
        {"", "[10, 20, 30].at(5)", "undefined undefined"},
        {"", "['a'].AT(0)", "string a"},
        {"", "[10, 20][true]", "number 20"},
        {"", "[10, 20]['1']", "number 20"},
        {"", "[10, 20]['x']", "<fails>"},
        {"", "[10, 20][-1]", "undefined undefined"},
        {"", "'abc'.length", "number 3"},
        {"", "'abc'[1]", "string b"},
        {"", "'abc'['1']", "string b"},
        {"", "'abc'[3]", "undefined undefined"},
        {"", "'abc'.toUpperCase()", "<fails>"},
        {"", "'\xC3\xA4\xF0\x9F\x98\x80'.length", "number 3"},  // ä and an emoji: 1 + 2 units
        {"", "'\xC3\xA4\xF0\x9F\x98\x80'[0]", "string \xC3\xA4"},
        {"", "'\xC3\xA4\xF0\x9F\x98\x80'[2]", "string \xEF\xBF\xBD"}, // half a pair
        {"", "Array.from('\xF0\x9F\x98\x80').length", "number 2"},
        {"", "new Set([1, 1, '1']).size", "number 2"},
        {"", "new Set(1)", "<fails>"},
        {"", "new Set([1], [2])", "<fails>"},
        {"", "new Set('abc').has('b')", "boolean true"},
        {"", "new Set([NaN]).has(NaN)", "<fails>"}, // no NaN identifier at all
        {"", "new Map([['a', 1], ['a', 2]]).get('a')", "number 2"},
        {"", "new Map([['a', 1], ['a', 2]]).size", "number 1"},
        {"", "new Map([['a']])", "<fails>"},
        {"", "new Map([1])", "<fails>"},
        {"", "new Map([['a', 1]]).has('b')", "boolean false"},
        {"", "new Map([['a', 1]]).get('b')", "undefined undefined"},
        {"", "new Map([['a', 1], ['b', 2]]).keys().next().value", "string a"},
        {"", "new Map([['a', 1], ['b', 2]]).entries().next().value[1]", "number 1"},
        {"", "new Set([3]).entries().next().value.length", "number 2"},
        {"", "[7, 8].keys().next().value", "number 0"},
        {"", "[7, 8].entries().next().value[1]", "number 7"},
        {"", "Object.keys({a: 1, b: 2})", "array [\"a\",\"b\"]"},
        {"", "Object.values({a: 1, b: 'x'})", "array [1,\"x\"]"},
        {"", "Object.entries({a: 1})", "array [[\"a\",1]]"},
        {"", "Object.keys(5)", "<fails>"},
        {"", "Object.assign({}, x)", "<fails>"},
        {"", "Array.from('hi')", "array [\"h\",\"i\"]"},
        {"", "Array.from({a: 1})", "<fails>"},
        {"", "Array.from(new Set([1, 2])).length", "number 2"},
        {"", "new TypeError('bad').message", "string bad"},
        {"", "new TypeError('bad').name", "string TypeError"},
        {"", "new TypeError('bad').toString()", "string TypeError: bad"},
        {"", "new Error().toString()", "string Error"},
        {"", "new AggregateError([], 'm').message", "string m"},
        {"", "RangeError('r') instanceof RangeError", "boolean true"},
        {"", "Set(1)", "<fails>"},
        {"", "({a: 1}).hasOwnProperty('a')", "boolean true"},
        {"", "({a: 1}).A", "undefined undefined"},
        {"", "({1: 'x'})[1]", "string x"},
        {"", "({a: 1})[1.5]", "<fails>"},
        {"", "({a: 1, }).a", "<fails>"},
        {"", "({'b c': 2})['b c']", "number 2"},
        {"", "({1.50: 'y'})['1.5']", "string y"},
        {"", "({a: 1}).keys()", "<fails>"},
        {"", "(5).length", "<fails>"},
        {"", "null.x", "<fails>"},
    });
}

TEST(ScriptExpressions, LiteralSplittingAndWriters)
{
    struct TRow {
        const char* Text;
        // When this is false the split has to fail, and Items is left empty because it is not
        // compared.
        bool Splits;
        std::vector<std::string> Items;
    };
    // A comma ends an item, and an entirely empty rest after the last comma adds none: "1,2,"
    // gives two items. A blank there counts, so "1,2, " gives a third, empty item, and "," alone
    // gives one. Commas inside quotes or brackets do not split, and an unbalanced bracket or open
    // quote fails the whole text.
    const TRow rows[] = {
        {"", true, {}},
        {"  ", true, {}},
        {"1,2,", true, {"1", "2"}},
        {"1,2, ", true, {"1", "2", ""}},
        {"a, [b, c], {d: e}", true, {"a", "[b, c]", "{d: e}"}},
        {"'a,b', \"c\\\",d\"", true, {"'a,b'", "\"c\\\",d\""}},
        {",", true, {""}},
        {"a)", false, {}},
        {"'a", false, {}},
        {"(a", false, {}},
    };
    for (const auto& row : rows) {
        std::vector<std::string> items;
        EXPECT_EQ(SplitLiteralItems(row.Text, items), row.Splits) << row.Text;
        // What a failed split leaves in the list is not part of the contract, so it is only
        // compared on success.
        if (row.Splits) {
            EXPECT_EQ(items, row.Items) << row.Text;
        }
    }
    EXPECT_EQ(FindTopLevelColon("a: 1"), 1u);
    // The quoted key takes positions 0 to 4, and the colon inside it is passed over, so the result
    // is 5.
    EXPECT_EQ(FindTopLevelColon("'x:y': 1"), 5u);
    // The colon belongs to a conditional inside parentheses and is not at the top level, so the
    // search finds nothing.
    EXPECT_EQ(FindTopLevelColon("f(a ? b : c)"), std::string_view::npos);

    // Holes: written as nothing between commas, a hole at the end as a blank so that
    // the text reads back with the same length.
    const std::vector<TSimpleEventValue> values = {MakeNumberValue(1), MakeUndefinedValue(), MakeStringValue("x")};
    // The flags run parallel to the values, and false marks a hole.
    const std::vector<bool> present = {true, false, true};
    EXPECT_EQ(FormatArrayText(values, &present), "[1,,\"x\"]");
    // The same values without flags: the undefined in the middle is now an element of its own and
    // is written out by name. The pair of calls shows that a hole and an undefined element differ
    // only through the flags.
    EXPECT_EQ(FormatArrayText(values), "[1,undefined,\"x\"]");
    const std::vector<bool> trailingHole = {true, true, false};
    // The flag wins over the value: "x" is the third value but is not written. The blank matters,
    // as "[1,undefined,]" would read back with two elements.
    EXPECT_EQ(FormatArrayText(values, &trailingHole), "[1,undefined, ]");
    // "[1, 2, , ]" has the items 1, 2, a blank and a final blank, hence 4. Spread, computed keys
    // and a key without a value are refused, and the later of two equal keys wins. Object.keys
    // gives the keys in the order written, with "3" last, where JavaScript would put it first. The
    // last row covers the text form of nested values, with the inner quote escaped so that it can
    // be read again.
    ExprCheckRows({
        {"", "[1, 2, , ].length", "number 4"},
        // [1, hole]: stored as "[1, ]", which reads back with two elements
        {"let a = [1, ,];", "a.length", "number 2"},
        {"let a = [1, ,]; let b = [a[0], a[1],];", "b.length", "number 2"},
        {"let a = [1, ,];", "a[1]", "undefined undefined"},
        {"", "[...[1]]", "<fails>"},
        {"", "({[k]: 1})", "<fails>"},
        {"", "({...o})", "<fails>"},
        {"", "({a:})", "<fails>"},
        {"let x = 3;", "({x}).x", "number 3"},
        {"", "({a: 1, a: 2}).a", "number 2"},
        {"", "({a: 1, 'b c': 2, 3: true})", "object [object Object]"},
        {"", "Object.keys({a: 1, 'b c': 2, 3: true})", "array [\"a\",\"b c\",\"3\"]"},
        {"", "[1, 'a\"b', [2, 3], {k: 'v'}, new Set([1]), new TypeError('t')]",
            "array [1,\"a\\\"b\",[2,3],{k:\"v\"},new Set([1]),new TypeError(\"t\")]"},
    });

    // Element lists: 256 units of a string, not 257; an iterator from its position.
    TExprRun run;
    // The site holds pointers into the run, so the run has to outlive it.
    TScriptEvaluationSite site{"e", &run.Event, &run.Environment, &run.Context};
    TScriptElementList list;
    EXPECT_TRUE(TryGetElementList(MakeStringValue(std::string(256, 'a')), site, list));
    EXPECT_EQ(list.Values.size(), 256u);
    // A string that is too long fails outright instead of being cut to its first 256 units.
    EXPECT_FALSE(TryGetElementList(MakeStringValue(std::string(300, 'a')), site, list));
    TSimpleEventValue iterator = MakeIteratorValue({MakeNumberValue(1), MakeNumberValue(2), MakeNumberValue(3)}, "Array");
    // For an iterator the number is its position. At 2 the first two of three elements are used up
    // and only the third is left.
    iterator.NumberValue = 2;
    ASSERT_TRUE(TryGetElementList(iterator, site, list));
    // The list held 256 elements from the earlier call, so a size of 1 also shows that it is
    // replaced, not appended to.
    ASSERT_EQ(list.Values.size(), 1u);
    EXPECT_EQ(ValueToText(list.Values[0]), "3");
    TSimpleEventValue map;
    map.Kind = sevMap;
    // A map's content is stored as the text of an array of pairs and parsed on reading. The entry
    // [3] has no value, so the whole read fails instead of skipping that entry.
    map.StringValue = "[[1,2],[3]]";
    std::vector<TSimpleEventValue> keys, mapValues;
    EXPECT_FALSE(TryGetMapEntries(map, site, keys, mapValues));
    map.StringValue = "[[1,2],[3,4]]";
    EXPECT_TRUE(TryGetMapEntries(map, site, keys, mapValues));
}

TEST(ScriptExpressions, SameSimpleValue)
{
    TExprRun run;
    // Arrays compare by identity, not by content. These are made by script statements so that b is
    // a copy of a through a binding, while c is a separate array with the same text.
    ASSERT_TRUE(run.RunStatements("let a = [1]; let b = a; let c = [1];"));
    TSimpleEventValue a, b, c;
    ASSERT_TRUE(run.Environment.TryGetValue("a", a));
    ASSERT_TRUE(run.Environment.TryGetValue("b", b));
    ASSERT_TRUE(run.Environment.TryGetValue("c", c));
    TSimpleEventValue setBuiltin, upperBuiltin;
    // Two built-ins are the same when their names match without regard to letter case, so "Set"
    // and "SET" are equal below.
    setBuiltin.Kind = upperBuiltin.Kind = sevBuiltin;
    setBuiltin.TypeName = "Set";
    upperBuiltin.TypeName = "SET";
    struct TRow {
        TSimpleEventValue Left, Right;
        bool Same;
    };
    // The NaN and negative zero rows pin the rules of "===": NaN differs from itself, and 0 equals
    // -0.
    const TRow rows[] = {
        {a, b, true},   // two copies of one array
        {a, c, false},  // equal texts, two arrays
        {MakeNumberValue(1), MakeStringValue("1"), false},
        {MakeNumberValue(std::nan("")), MakeNumberValue(std::nan("")), false},
        {MakeNumberValue(0), MakeNumberValue(-0.0), true},
        {setBuiltin, upperBuiltin, true},
        {MakeNullValue(), MakeUndefinedValue(), false},
        {MakeUndefinedValue(), MakeUndefinedValue(), true},
        {MakeStringValue("x"), MakeStringValue("x"), true},
    };
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_EQ(SameSimpleValue(rows[i].Left, rows[i].Right), rows[i].Same) << "row " << i;
    // Sets use the same notion of equality: the last 1 repeats the first, while '1' and true stay
    // separate members, so six items leave five.
    EXPECT_EQ(run.Eval("new Set([1, '1', true, null, undefined, 1]).size"), "number 5");
}

TEST(ScriptExpressions, BindingStatements)
{
    struct TRow {
        const char* Setup;     // binding statements run first
        const char* Statement; // the statement under test
        // False means the text is not a binding statement, and the rows that expect this also
        // expect the variables unchanged. True with Failed set means it was recognised but
        // refused.
        bool Handled;
        bool Failed;
        const char* Check;    // an expression afterwards
        const char* Expected; // its result
    };
    // The failing rows check that a refused statement leaves the old value: n /= 0 keeps 4. Plain
    // assignment to an unknown name creates it, but "y += 5" fails since there is no value to
    // start from; that row checks only "1", because reading y would fail too. Incrementing '5'
    // converts it and gives the number 6. "q[0] = 2" and "q.a = 2" are not handled here, as the
    // target has to be a plain name.
    const TRow rows[] = {
        {"let i = 1;", "i++;", true, false, "i", "number 2"},
        {"let i = 1;", "++i", true, false, "i", "number 2"},
        {"let i = 1;", "i--", true, false, "i", "number 0"},
        {"let i = 1;", "--i", true, false, "i", "number 0"},
        {"let i = 1;", "++i--", true, true, "i", "number 1"},
        {"let i = '5';", "i++", true, false, "i", "number 6"},
        {"let i;", "i++", true, true, "i", "undefined undefined"},
        {"const c = 1;", "c++", true, true, "c", "number 1"},
        {"let x = 1;", "x;", false, false, "x", "number 1"},
        {"", "y = 5", true, false, "y", "number 5"},
        {"", "y += 5", true, true, "1", "number 1"},
        {"let s = 'a';", "s += 'x'", true, false, "s", "string ax"},
        {"let n = 4;", "n /= 0", true, true, "n", "number 4"},
        {"let n = 7;", "n %= 4", true, false, "n", "number 3"},
        {"let n = 7;", "n *= 2;", true, false, "n", "number 14"},
        {"let n = 7;", "n -= 2  ;  ", true, false, "n", "number 5"},
        {"const c = 1;", "c = 2", true, true, "c", "number 1"},
        {"const s = new Set();", "s.add(1)", false, false, "s.size", "number 0"},
        {"let x = 1;", "x == 1;", true, true, "x", "number 1"},
        {"let a = 1;", "a = 1; b = 2", true, true, "a", "number 1"},
        {"var v = 3;", "var v;", true, false, "v", "number 3"},
        {"let q = 1;", "q = q + 1", true, false, "q", "number 2"},
        {"let q = 1;", "q = ", true, true, "q", "number 1"},
        {"let q = [1];", "q[0] = 2", false, false, "q[0]", "number 1"},
        {"let q = {a: 1};", "q.a = 2", false, false, "q.a", "number 1"},
    };
    for (const auto& row : rows) {
        TExprRun run;
        // ASSERT, as a row whose setup did not run would test its statement against the wrong
        // bindings.
        ASSERT_TRUE(run.RunStatements(row.Setup)) << row.Setup;
        bool failed = false;
        EXPECT_EQ(ExecuteBindingStatement(row.Statement, run.EventName, run.Event, &run.Environment, failed, &run.Context),
            row.Handled)
            << row.Statement;
        EXPECT_EQ(failed, row.Failed) << row.Statement;
        // Evaluated after the statement on the same run, so it shows the state the statement left
        // behind.
        EXPECT_EQ(run.Eval(row.Check), row.Expected) << row.Statement;
    }

    // Declarations need their predeclaration; the keyword in any letter case.
    struct TDeclarationRow {
        const char* Body; // hoisted, then its statements run one by one
        bool Passes;
        const char* Check;
        const char* Expected;
    };
    // "let a =;" and "const c;" fail for want of a value, and their check is the constant 1
    // because the name has none to show. The second "var v;" in one body must not reset v to
    // undefined, so 1 survives.
    const TDeclarationRow declarations[] = {
        {"let a = 1 + 2;", true, "a", "number 3"},
        {"LET a = 1;", true, "a", "number 1"},
        {"let a =;", false, "1", "number 1"},
        {"const c;", false, "1", "number 1"},
        {"let a = 1; let b = a * 2; const c = [a, b];", true, "c[1]", "number 2"},
        {"var v = 1; var v;", true, "v", "number 1"},
        {"let t = e.type;", true, "t", "string input"},
    };
    for (const auto& row : declarations) {
        TExprRun run;
        // A failing body does not end the row: the run must still evaluate the check expression
        // afterwards.
        EXPECT_EQ(run.RunStatements(row.Body), row.Passes) << row.Body;
        EXPECT_EQ(run.Eval(row.Check), row.Expected) << row.Body;
    }
    // Without a predeclaration a let has nowhere to go.
    TExprRun bare;
    bool failed = false;
    // The statement is handled, since it is clearly a declaration, yet fails. RunStatements avoids
    // this by hoisting first. This call also leaves out the context argument.
    EXPECT_TRUE(ExecuteBindingStatement("let z = 1", "e", bare.Event, &bare.Environment, failed));
    EXPECT_TRUE(failed);
    // With no environment nothing counts as a binding statement. The flag still holds true from
    // the call above, so only the return value says something here.
    EXPECT_FALSE(ExecuteBindingStatement("x = 1", "e", bare.Event, nullptr, failed));
}

TEST(ScriptExpressions, SubstituteBindings)
{
    TExprRun run;
    // The script escape \n makes s hold a real line break, which the second check below needs.
    ASSERT_TRUE(run.RunStatements("let a = 1; let b = true; let s = 'say \"hi\"\\n';"));
    // Only free names are replaced: a and b become 1 and true, but 'a' is a string and the a in
    // obj.a is a member name.
    EXPECT_EQ(SubstituteBindings("f(a, b, 'a', obj.a)", &run.Environment), "f(1, true, 'a', obj.a)");
    // A string goes in as a quoted literal with its quotes and line break escaped, so the result
    // is still one valid argument.
    EXPECT_EQ(SubstituteBindings("log(s)", &run.Environment), "log(\"say \\\"hi\\\"\\n\")");
    // Blanks around the dot do not turn a member name into a free name; only the last a is
    // replaced.
    EXPECT_EQ(SubstituteBindings("obj . a + a", &run.Environment), "obj . a + 1");
    EXPECT_EQ(SubstituteBindings("event.preventDefault()", &run.Environment), "event.preventDefault()");
    // The escaped quote does not end the string. If it did, the a behind it would be taken for the
    // variable.
    EXPECT_EQ(SubstituteBindings("'it\\'s a' + a", &run.Environment), "'it\\'s a' + 1");
    EXPECT_EQ(SubstituteBindings("x", nullptr), "x");

    // A binding in its dead zone stays and sets the access flag.
    TSimpleEventEnvironment environment;
    // Predeclared but never given a value, which is the state of a let before its statement has
    // run.
    ASSERT_TRUE(environment.PredeclareBinding("late", sebkLet));
    EXPECT_EQ(SubstituteBindings("log(late)", &environment), "log(late)");
    EXPECT_TRUE(environment.HadUninitializedAccess());
}

// Literals are read once: their items are evaluated when the expression reads the
// literal, and a later read sees the values stored then.
TEST(ScriptExpressions, LiteralsAreEvaluatedOnce)
{
    // The last row is the telling one: the set had one member when the literal was read and has
    // two afterwards, so evaluating the item again would give 2 + 2 + 2 = 6 instead of 3.
    ExprCheckRows({
        {"let x = 1; let o = {a: x}; x = 2;", "o.a", "number 1"},
        {"let x = 1; let a = [x]; x = 2;", "a[0]", "number 1"},
        {"const s = new Set(); let a = [s.add(1)];", "a.length + a.length + a.length + s.size", "number 4"},
        {"const s = new Set(); let a = [s.add(1).size]; let r = s.add(2);", "a[0] + a[0] + a[0]", "number 3"},
    });

    // A chain of nested objects: each level's stored text stays small, so reading it
    // costs the same at level 30 as at level 2 (the steps drawn grow linearly).
    auto stepsForChain = [](int ALevels) {
        // A fresh run, so the steps returned belong to this chain alone.
        TExprRun run;
        std::string body = "let o0 = {a: 1, b: 1};";
        for (int k = 1; k <= ALevels; ++k) {
            const std::string p = "o" + std::to_string(k - 1);
            // Each level reads the level before it three times. If literals kept their source text
            // and evaluated it on reading, the work would triple per level.
            body += " let o" + std::to_string(k) + " = {a: " + p + ".a + " + p + ".b, b: " + p + ".a};";
        }
        // EXPECT, because ASSERT returns without a value and can't be used in a lambda that
        // returns a number.
        EXPECT_TRUE(run.RunStatements(body));
        EXPECT_EQ(run.Eval("o" + std::to_string(ALevels) + ".a > 0"), "boolean true");
        return run.Budget.StepsDrawn();
    };
    const int64_t steps15 = stepsForChain(15);
    const int64_t steps30 = stepsForChain(30);
    // Twice the levels should cost about twice the steps. The factor 3 leaves room for fixed costs
    // and longer numbers, yet growth by a factor per level would go far beyond it.
    EXPECT_LT(steps30, steps15 * 3) << steps15 << " then " << steps30;
    // With a and b both 1 at level 0, each level's a is the sum of the pair before it and its b is
    // the old a: a is 2, 3 and 5 at levels 1 to 3, and the 32nd Fibonacci number at level 30.
    EXPECT_EQ(ExprEval([] {
        std::string body = "let o0 = {a: 1, b: 1};";
        for (int k = 1; k <= 30; ++k) {
            const std::string p = "o" + std::to_string(k - 1);
            body += " let o" + std::to_string(k) + " = {a: " + p + ".a + " + p + ".b, b: " + p + ".a};";
        }
        return body;
    }(), "o30.a"), "number 2178309"); // Fibonacci: 1, 2, 3, 5, ...
}

// The operand a conditional, "||" or "&&" does not take is not evaluated.
TEST(ScriptExpressions, BranchesNotTakenHaveNoEffect)
{
    // The set serves as the witness: an operand that was evaluated has left its member in s, so
    // the size tells which ones ran. The rows with x.size depend on the skipping, since reading a
    // member of undefined would fail the whole expression.
    ExprCheckRows({
        {"let ok = true; const s = new Set(); let r = ok ? s.add(1) : s.add(2);", "s.size", "number 1"},
        {"let ok = true; const s = new Set(); let r = ok ? s.add(1) : s.add(2);", "s.has(1)", "boolean true"},
        {"let ok = false; const s = new Set(); let r = ok ? s.add(1) : s.add(2);", "s.has(2) && !s.has(1)",
            "boolean true"},
        {"let x;", "x !== undefined && x.size > 0", "boolean false"},
        {"let x = new Set([1]);", "x !== undefined && x.size > 0", "boolean true"},
        {"let x;", "x === undefined || x.size > 0", "boolean true"},
        {"const s = new Set(); let r = true || s.add(1);", "s.size", "number 0"},
        {"const s = new Set(); let r = false && s.add(1);", "s.size", "number 0"},
        {"const s = new Set(); let r = false || s.add(1);", "s.size", "number 1"},
        {"const s = new Set(); let r = true && s.add(1) && s.add(2);", "s.size", "number 2"},
        // still booleans, as the grammar gives them
        {"", "1 && 'x'", "boolean true"},
        {"", "0 || 0", "boolean false"},
        // skipped text still has to be an expression
        {"", "true || )", "<fails>"},
        {"", "false && [1, 2", "<fails>"},
        {"", "true ? 1 : 2 3", "<fails>"},
    });
}

TEST(ScriptExpressions, DeepNestingFailsCleanly)
{
    // Recursion this deep could exhaust the call stack, so the limit has to turn it into an
    // ordinary failure. Parentheses, prefix operators, array literals and index brackets are tried
    // in turn because each form nests through its own part of the grammar.
    const std::string parens = std::string(10000, '(') + "1" + std::string(10000, ')');
    EXPECT_EQ(ExprEval("", parens), "<fails>");
    // The limit must not be too tight either: 100 levels still evaluate.
    EXPECT_EQ(ExprEval("", std::string(100, '(') + "1" + std::string(100, ')')), "number 1");
    EXPECT_EQ(ExprEval("", std::string(10000, '!') + "1"), "<fails>");
    EXPECT_EQ(ExprEval("", std::string(10000, '[') + std::string(10000, ']')), "<fails>");
    EXPECT_EQ(ExprEval("", "e.type" + std::string(10000, '[') + "0" + std::string(10000, ']')), "<fails>");

    // a_k = [a_{k-1}[0]]: each literal keeps the value it read, so the chain stays flat
    // and costs the same per level.
    std::string flat = "let a0 = [1];";
    for (int k = 1; k <= 300; ++k)
        flat += " let a" + std::to_string(k) + " = [a" + std::to_string(k - 1) + "[0]];";
    EXPECT_EQ(ExprEval(flat, "a300[0]"), "number 1");

    // a_k = [a_{k-1}]: a300's text nests 300 arrays, and reading it back nests 300
    // literal reads, past the limit.
    std::string nested = "let a0 = [1];";
    for (int k = 1; k <= 300; ++k)
        nested += " let a" + std::to_string(k) + " = [a" + std::to_string(k - 1) + "];";
    TExprRun run;
    // Building the chain passes; only reading the deep value back fails below.
    ASSERT_TRUE(run.RunStatements(nested));
    EXPECT_EQ(run.Eval("a300[0]"), "<fails>");
    // Even the length fails, although a300 has a single element, because finding it means reading
    // the nested text.
    EXPECT_EQ(run.Eval("a300.length"), "<fails>");
    // Two steps down from a100 is a98, an array of one element, and its nesting is still within
    // the limit.
    EXPECT_EQ(run.Eval("a100[0][0].length"), "number 1");
    // Failed evaluations count here too. A level not given back would shrink the limit for
    // everything evaluated later with the same context.
    EXPECT_EQ(run.Context.Depth, 0); // every way out gives its levels back
}

TEST(ScriptExpressions, CollectionReadsDrawFromTheWorkBudget)
{
    // 256 members of 200 characters each: one read is about 3,200 steps, so a few
    // hundred reads spend the whole budget.
    TExprRun run;
    std::string members = "[";
    for (int i = 0; i < 256; ++i)
        members += std::string(i ? "," : "") + "'" + std::string(200, char('a' + i % 26)) + std::to_string(i) + "'";
    members += "]";
    ASSERT_TRUE(run.RunStatements("const s = new Set(" + members + ");"));
    EXPECT_EQ(run.Eval("s.size"), "number 256");
    int reads = 0;
    // The loop ends once the answer is no longer "boolean false", which happens when the budget
    // runs out and the evaluation fails. The count of 100000 stops it if reads were to draw
    // nothing.
    while (run.Eval("s.has('x')") == "boolean false" && reads < 100000)
        ++reads;
    EXPECT_LT(reads, 1000);
    // Checks the reason as well: the loop must have ended through the budget, and the context has
    // to report that to its caller.
    EXPECT_TRUE(run.Budget.Exhausted());
    EXPECT_TRUE(run.Context.WorkLimitReached);
    EXPECT_EQ(run.Eval("1"), "<fails>"); // a spent budget fails every later evaluation

    // Adding a 257th member fails.
    TExprRun full;
    std::string numbers = "[";
    for (int i = 0; i < 256; ++i)
        numbers += std::string(i ? "," : "") + std::to_string(i);
    numbers += "]";
    ASSERT_TRUE(full.RunStatements("const s = new Set(" + numbers + ");"));
    // 5 is already a member, so adding it to a full set succeeds and changes nothing. Only a new
    // member such as 256 goes over the limit.
    EXPECT_EQ(full.Eval("s.add(5).size"), "number 256");
    EXPECT_EQ(full.Eval("s.add(256)"), "<fails>");
    // The refused add must leave the stored set as it was.
    EXPECT_EQ(full.Eval("s.size"), "number 256");
}

// ---- node oracle --------------------------------------------------------------------

std::filesystem::path ExprFindNode()
{
    // Searches PATH by hand and gives the first executable match, or an empty path, which makes
    // the test skip. Without PATH two common directories are tried.
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // On the last entry there is no colon, and substr with npos takes the whole rest.
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / "node";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

std::string ExprRunCommand(const std::string& ACommand, int& AStatus)
{
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    std::string out;
    if (pipe == nullptr) {
        // -1 marks a command that could not be started; otherwise the status is the one from
        // pclose, where 0 means a normal exit with code 0. Only standard output is captured.
        AStatus = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end before closing, so the command can't block on a full pipe or lose output.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    AStatus = ::pclose(pipe);
    return out;
}

// The harness generates expressions from a seed, evaluates each in a vm context with
// the same bindings and event, and prints one JSON line per case: the setup
// statements, the expression, node's kind and value, and the divergence it belongs to
// when the case is one where we differ by design.
TEST(ScriptExpressions, GeneratedExpressionsAgreeWithNode)
{
    const auto node = ExprFindNode();
    if (node.empty())
        GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs nodejs)";
    const std::filesystem::path harness = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/script-expression-oracle.js";
    // Fixed seeds keep the cases the same from run to run, so a failure can be repeated.
    for (const int seed : {1, 2, 3}) {
        int status = 0;
        const std::string output =
            ExprRunCommand(node.string() + " " + harness.string() + " " + std::to_string(seed) + " 1500", status);
        // The output is shown on failure, as it may hold what the harness printed before it
        // stopped.
        ASSERT_EQ(status, 0) << output;
        int compared = 0, failed = 0, divergent = 0;
        size_t start = 0;
        while (start < output.size()) {
            size_t end = output.find('\n', start);
            // The last line may come without a line break; start then lands past the end and the
            // loop stops.
            if (end == std::string::npos)
                end = output.size();
            const auto line = nlohmann::json::parse(output.substr(start, end - start));
            start = end + 1;
            TExprRun run;
            run.Event.EventType = line["type"].get<std::string>();
            run.Event.DetailKind = hdedNumber;
            run.Event.DetailText = line["detail"].get<std::string>();
            // The setup has to work in our subset, so a failure here is an error. A failing
            // expression is only counted below.
            ASSERT_TRUE(run.RunStatements(line["setup"].get<std::string>())) << line.dump();
            const std::string expression = line["expr"].get<std::string>();
            TSimpleEventValue value;
            // A refused expression is not a disagreement, since the subset is smaller than
            // JavaScript. It is counted so that the minimum at the end can show when too many are
            // refused.
            if (!EvaluateExpressionValue(expression, run.EventName, run.Event, &run.Environment, value, &run.Context)) {
                ++failed;
                continue;
            }
            const std::string kind = line["kind"].get<std::string>();
            const std::string divergence = line.value("divergence", "");
            // Stays false when the kinds differ, so our string "1" does not match node's number 1.
            bool same = false;
            if (kind == "number" && value.Kind == sevNumber) {
                const double theirs = line["value"].get<double>();
                // The tolerance is relative above 1 and absolute below: a value near 1000 may
                // differ by 1e-6, one near 0.001 by 1e-9. This allows for rounding in the printed
                // numbers.
                same = std::fabs(value.NumberValue - theirs) <= 1e-9 * std::max(1.0, std::fabs(theirs));
            } else if (kind == "string" && value.Kind == sevString) {
                same = value.StringValue == line["value"].get<std::string>();
            } else if (kind == "boolean" && value.Kind == sevBoolean) {
                same = value.BooleanValue == line["value"].get<bool>();
            } else if (kind == "undefined" || kind == "null") {
                // These two kinds have a single value each, so equal kinds are enough.
                same = ScriptValueKindName(value.Kind) == kind;
            }
            if (!divergence.empty()) {
                ++divergent;
                // A marked case must really differ. If the evaluator comes to agree with node,
                // this fails and the mark has to go.
                EXPECT_FALSE(same) << "seed " << seed << ": marked " << divergence << " but equals node: " << expression;
                continue;
            }
            ++compared;
            EXPECT_TRUE(same) << "seed " << seed << ": " << expression << "\n  setup: " << line["setup"]
                              << "\n  node: " << kind << " " << line["value"].dump() << "\n  ours: "
                              << ScriptValueKindName(value.Kind) << " " << ValueToText(value);
        }
        // Most generated cases are inside the subset; a generator that drifted out of
        // it would compare nothing.
        EXPECT_GT(compared, 500) << "seed " << seed << ": " << failed << " failed, " << divergent << " divergent";
        // Without a marked case the check on divergences above would never have run for this seed.
        EXPECT_GT(divergent, 0) << "seed " << seed;
    }
}

}
