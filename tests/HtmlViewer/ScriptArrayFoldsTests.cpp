// The array-method folds' shared pieces (sources, callbacks, literals, arguments and
// the Count, Any and Str builders), the single-return reader, and the direct folds of
// one method with their size rules.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "HtmlViewer/Forms/ScriptEventRecords.h"
#include "HtmlViewer/Script/ArrayFolds.h"
#include "HtmlViewer/Script/ScriptBindings.h"
#include "HtmlViewer/Script/ScriptExpressions.h"
#include "HtmlViewer/Script/ScriptScanning.h"
#include "HtmlViewer/Script/ScriptScopes.h"
#include "HtmlViewer/Script/ScriptValues.h"

using namespace HtmlViewer;

namespace {

// Holds the storage a fold context points to. Context() hands out the addresses of Elements and
// Output, so the fixture must outlive the contexts made from it, and a test reads the folded text
// from Output after the call.
struct TFoldFixture {
    std::vector<std::string> Elements;
    std::string Output;

    // The defaults suit a plain array called xs. Tests of destructured rest objects pass "rest" as
    // the name, and pass false last to switch the Object.keys and Object.values forms off.
    TArrayFoldContext Context(std::string_view ABody, std::string_view AName = "xs", bool AAllowObject = true)
    {
        TArrayFoldContext context;
        context.Body = ABody;
        context.BindingName = AName;
        context.Elements = &Elements;
        context.AllowObjectForms = AAllowObject;
        context.Output = &Output;
        return context;
    }
};

TEST(ScriptArrayFolds, PipelineSources)
{
    TFoldFixture array {{"1", "2"}, {}};
    size_t after = 0;
    // On a match, after is the offset just behind the source, where the method call begins: 2 for
    // "xs" in "xs.map".
    EXPECT_TRUE(TryMatchPipelineSource(array.Context("xs.map"), 0, pskArray, after));
    EXPECT_EQ(after, 2u);
    // Offset 2 does hold "xs", but the letter before it makes it the tail of the longer name myxs.
    // The next two refusals cover a name that runs on to the right and a name in different case.
    EXPECT_FALSE(TryMatchPipelineSource(array.Context("myxs.map"), 2, pskArray, after));
    EXPECT_EQ(after, 2u);
    EXPECT_FALSE(TryMatchPipelineSource(array.Context("xsa"), 0, pskArray, after));
    EXPECT_FALSE(TryMatchPipelineSource(array.Context("Xs.map"), 0, pskArray, after));
    // Purely textual: a member name after a dot matches too.
    EXPECT_TRUE(TryMatchPipelineSource(array.Context("o.xs.map(f).length"), 2, pskArray, after));
    EXPECT_EQ(after, 4u);
    // The binding's element list decides which kinds match. A list without ObjectRestMarker in
    // front is a plain array, so the Object.keys form refuses it.
    EXPECT_FALSE(TryMatchPipelineSource(array.Context("Object.keys(xs)"), 0, pskKeys, after));
    // The count and element helpers work from the element list and the kind, which is why an empty
    // body is enough here. The element comes back in parentheses, so that an operator written next
    // to it later cannot split its expression.
    EXPECT_EQ(PipelineSourceCount(array.Context(""), pskArray), 2u);
    EXPECT_EQ(PipelineSourceElement(array.Context(""), pskArray, 1), "(2)");

    // An object rest is stored flat: the marker first, then key and value by turns. These five
    // entries therefore describe the two properties a: 1 and b: "x".
    TFoldFixture rest {{ObjectRestMarker, "a", "1", "b", "\"x\""}, {}};
    EXPECT_TRUE(TryMatchPipelineSource(rest.Context("Object . keys ( rest )", "rest"), 0, pskKeys, after));
    // Blanks between the tokens are allowed and counted: the closing parenthesis of "Object . keys
    // ( rest )" is the 22nd character, so matching ends at 22. The compact Object.values(rest)
    // below ends at 19.
    EXPECT_EQ(after, 22u);
    EXPECT_TRUE(TryMatchPipelineSource(rest.Context("Object.values(rest).x", "rest"), 0, pskValues, after));
    EXPECT_EQ(after, 19u);
    EXPECT_FALSE(TryMatchPipelineSource(rest.Context("Object.keys(rest)", "rest", false), 0, pskKeys, after));
    EXPECT_FALSE(TryMatchPipelineSource(rest.Context("Object.keysx(rest)", "rest"), 0, pskKeys, after));
    EXPECT_FALSE(TryMatchPipelineSource(rest.Context("Object.keys(rests)", "rest"), 0, pskKeys, after));
    EXPECT_FALSE(TryMatchPipelineSource(rest.Context("MyObject.keys(rest)", "rest"), 2, pskKeys, after));
    // The reverse of the plain array case: a list with the marker is no array, so a bare "rest"
    // does not match as one and the marker cannot leak in as an element.
    EXPECT_FALSE(TryMatchPipelineSource(rest.Context("rest.map", "rest"), 0, pskArray, after));
    // Five entries less the marker make two pairs, so both object kinds count 2. Element 1 is the
    // second pair: its key as a quoted string without parentheses, its value as an expression
    // inside them.
    EXPECT_EQ(PipelineSourceCount(rest.Context("", "rest"), pskKeys), 2u);
    EXPECT_EQ(PipelineSourceElement(rest.Context("", "rest"), pskKeys, 1), "\"b\"");
    EXPECT_EQ(PipelineSourceElement(rest.Context("", "rest"), pskValues, 1), "(\"x\")");
}

TEST(ScriptArrayFolds, ValueAndReducerCallbacks)
{
    // One callback text and the parts expected from it. A refused row expects empty strings in the
    // other fields, so the parser must leave nothing half filled in.
    struct TValueRow {
        const char* Text;
        bool Accepted;
        const char* Element;
        const char* Index;
        const char* Expression;
    };
    // A block body is accepted after the function keyword when it is a single return, but refused
    // after an arrow. Duplicate names, defaults, destructuring, a third parameter, a function name
    // and trailing text refuse as well. The last row makes sure that a parameter name beginning
    // with "function" is not taken for the keyword.
    const TValueRow values[] = {
        {"x => x * 2", true, "x", "", "x * 2"},
        {" (x, i) => x + i ", true, "x", "i", "x + i"},
        {"(x) =>\n  x.a  ", true, "x", "", "x.a"},
        {"(x, x) => x", false, "", "", ""},
        {"x => { return x; }", false, "", "", ""},
        {"x =>", false, "", "", ""},
        {"function (v, k) { return v + k; }", true, "v", "k", "v + k"},
        {"function(v) { return v }", true, "v", "", "v"},
        {"function f(v) { return v; }", false, "", "", ""},
        {"function (v) { v; }", false, "", "", ""},
        {"function (v) { return v; } extra", false, "", "", ""},
        {"function (v, v) { return v; }", false, "", "", ""},
        {"function (v = 1) { return v; }", false, "", "", ""},
        {"function ({a}) { return a; }", false, "", "", ""},
        {"function (a, b, c) { return a; }", false, "", "", ""},
        {"functional => 1", true, "functional", "", "1"},
    };
    for (const TValueRow& row : values) {
        // A fresh callback for each row, so that names left by an accepted row cannot hide or fake
        // the empty fields of a refused one.
        TFoldValueCallback callback;
        EXPECT_EQ(TryParseValueCallback(row.Text, callback), row.Accepted) << row.Text;
        EXPECT_EQ(callback.ElementName, row.Element) << row.Text;
        EXPECT_EQ(callback.IndexName, row.Index) << row.Text;
        EXPECT_EQ(callback.Expression, row.Expression) << row.Text;
    }
    // Like the rows above, with the accumulator as an additional leading parameter.
    struct TReducerRow {
        const char* Text;
        bool Accepted;
        const char* Accumulator;
        const char* Element;
        const char* Index;
        const char* Expression;
    };
    // A reducer needs at least the accumulator and the element; the index is optional. The names
    // must differ, since substitution goes by name: in (a, x, a) the text "a" would stand for both
    // the accumulator and the index.
    const TReducerRow reducers[] = {
        {"(acc, x) => acc + x", true, "acc", "x", "", "acc + x"},
        {"(acc, x, i) => acc + x * i", true, "acc", "x", "i", "acc + x * i"},
        {"(acc, acc) => acc", false, "", "", "", ""},
        {"(a, x, a) => a", false, "", "", "", ""},
        {"acc => acc", false, "", "", "", ""},
        {"(a, x) => { return a; }", false, "", "", "", ""},
        {"function (a, x) { return a + x; }", true, "a", "x", "", "a + x"},
        {"function (a, x, i) { return i; }", true, "a", "x", "i", "i"},
        {"function (a) { return a; }", false, "", "", "", ""},
        {"function (a, x, a) { return a; }", false, "", "", "", ""},
    };
    for (const TReducerRow& row : reducers) {
        TFoldReducerCallback callback;
        EXPECT_EQ(TryParseReducerCallback(row.Text, callback), row.Accepted) << row.Text;
        EXPECT_EQ(callback.AccumulatorName, row.Accumulator) << row.Text;
        EXPECT_EQ(callback.ElementName, row.Element) << row.Text;
        EXPECT_EQ(callback.IndexName, row.Index) << row.Text;
        EXPECT_EQ(callback.Expression, row.Expression) << row.Text;
    }
}

TEST(ScriptArrayFolds, LiteralsArgumentsAndReturns)
{
    // Blanks around a literal, a leading sign, an exponent, a missing integer part and escaped
    // quotes are all accepted.
    for (const char* literal : {"'a'", " \"b\\\"c\" ", "-1.5e3", ".5", "+7", "null", "true", "false", "undefined", "''"})
        EXPECT_TRUE(IsStaticLiteral(literal)) << literal;
    // The expectation is computed per entry: "1." is the one that must be accepted, the others
    // must be refused. 'a' + 'b' starts and ends with a quote, so looking at the outer characters
    // alone would wrongly take it for one string.
    for (const char* other : {"x", "1 + 1", "`a`", "'a' + 'b'", "'a", "NaN", "1.", "TRUE"})
        EXPECT_EQ(IsStaticLiteral(other), std::string(other) == "1.") << other;

    int64_t value = 0;
    EXPECT_TRUE(ParseFoldIntegerArgument(" -12 ", value));
    EXPECT_EQ(value, -12);
    EXPECT_TRUE(ParseFoldIntegerArgument("+3", value));
    EXPECT_EQ(value, 3);
    EXPECT_FALSE(ParseFoldIntegerArgument("1.5", value));
    // Twenty nines do not fit into 64 bits. The parser must refuse such a number instead of
    // wrapping or clamping it, because the result is used as an element position.
    EXPECT_FALSE(ParseFoldIntegerArgument("99999999999999999999", value));
    EXPECT_FALSE(ParseFoldIntegerArgument("", value));

    std::string separator;
    // The separator is kept as source text with its quotes, ready to be pasted into the folded
    // expression. A blank argument yields a quoted comma, the default of JavaScript's join.
    EXPECT_TRUE(ParseJoinSeparator("  ", separator));
    EXPECT_EQ(separator, "\",\"");
    EXPECT_TRUE(ParseJoinSeparator(" '; ' ", separator));
    EXPECT_EQ(separator, "'; '");
    // A lone quote would pass a check that compares the first and last characters without looking
    // at the length, since both are the same character.
    EXPECT_FALSE(ParseJoinSeparator("'", separator));
    EXPECT_FALSE(ParseJoinSeparator("'a\"", separator));
    EXPECT_FALSE(ParseJoinSeparator("sep", separator));
    EXPECT_FALSE(ParseJoinSeparator("'a', 'b'", separator));

    struct TReturnRow {
        const char* Text;
        const char* Expression; // empty: refused
    };
    // Matching ignores case, and a semicolon inside the expression survives: of "return (a;b);"
    // just the last one is dropped. "returnx" is an identifier, and a statement before the return
    // refuses.
    const TReturnRow returns[] = {
        {"return a + 1;", "a + 1"},
        {"  return a + 1  ", "a + 1"},
        {"RETURN x;", "x"},
        {"return (a;b);", "(a;b)"},
        {"return;", ""},
        // The second pattern reads the ";" as the expression, as written.
        {"return ;", ";"},
        {"returnx;", ""},
        {"x = 1; return x;", ""},
    };
    for (const TReturnRow& row : returns) {
        std::string expression;
        // An empty expected text stands for a refusal, so the first character of the row's
        // expression also tells whether the call should succeed.
        EXPECT_EQ(TryReadReturnExpression(row.Text, expression), *row.Expression != 0) << row.Text;
        EXPECT_EQ(expression, row.Expression) << row.Text;
    }

    // The second argument says how many of the conditions are taken, from the front. With 2 both
    // are summed, with 0 the bare start value remains. The same text thus serves as the total
    // count and as the position of an element after a filter.
    EXPECT_EQ(SurvivorCountText({"a", "b"}, 2), "(0+((a)?1:0)+((b)?1:0))");
    EXPECT_EQ(SurvivorCountText({"a", "b"}, 0), "(0)");
    EXPECT_EQ(AnySurvivorText({"a", "b"}, 2), "(false||(a)||(b))");
    // With no conditions the leading false is all that is left, which is what some() gives for an
    // empty array.
    EXPECT_EQ(AnySurvivorText({}, 0), "(false)");
    // JavaScript's join writes null and undefined as empty text, so a value is wrapped in this
    // test before it is concatenated. The operand appears three times in the result, which matters
    // for the size of the folded text.
    EXPECT_EQ(NullSafeStringText("x"), "(((x)===null||(x)===undefined)?\"\":(x))");
}

// Each fold over a body; "refused" when it does not fold.
std::string DirectFold(const std::vector<std::string>& AElements, const std::string& ABody, const char* AWhich,
    size_t APosition = 0, const std::string& AName = "xs")
{
    // The fixture is local and the context points into it, so the result is built from Output
    // before the function returns.
    TFoldFixture fixture {AElements, {}};
    const TArrayFoldContext context = fixture.Context(ABody, AName);
    const std::string which = AWhich;
    size_t after = APosition;
    bool folded = false;
    // The tests name a family and not a method: the loop offers the body to each method in turn
    // and stops calling after the first success. "refused" therefore means that no method of the
    // family took it, which is how xs.someone shows that "some" does not match as a prefix.
    if (which == "pred")
        for (const char* method : {"some", "every", "find", "findIndex"})
            folded = folded || TryFoldArrayPredicate(context, APosition, method, after);
    else if (which == "keys" || which == "values")
        for (const char* method : {"some", "every", "find", "findIndex"})
            folded = folded || TryFoldRestPredicate(context, APosition, which == "keys" ? pskKeys : pskValues, method, after);
    else if (which == "reduce")
        for (const char* method : {"reduce", "reduceRight"})
            folded = folded || TryFoldReduce(context, APosition, pskArray, method, after);
    else
        for (const char* method : {"includes", "indexOf", "lastIndexOf"})
            folded = folded || TryFoldLiteralSearch(context, APosition, method, after);
    // A refusal must leave no trace: no partial text in Output and the position where the caller
    // left it, so that the caller can offer the same place to the next fold.
    if (!folded) {
        EXPECT_TRUE(fixture.Output.empty());
        EXPECT_EQ(after, APosition);
        return "refused";
    }
    // The text and the end offset are joined as text@offset, so one comparison checks both. An
    // offset that is too small would leave part of the call behind the folded text.
    return fixture.Output + "@" + std::to_string(after);
}

TEST(ScriptArrayFolds, DirectFolds)
{
    const std::vector<std::string> two = {"1", "2"};
    const std::vector<std::string> none;
    struct TRow {
        const std::vector<std::string>* Elements;
        const char* Body;
        const char* Which;
        const char* Folded;
    };
    // Elements go in with parentheses and indexes as bare numbers: every((x, i) => x > i) over 1,
    // 2 gives ((1) > 0)&&((2) > 1). find and findIndex nest conditionals so that the first hit
    // wins. A reduction nests its accumulator: seed 0, then 0 + 1, then that + 2. On an empty
    // array the results are false, true, undefined, -1 and the seed.
    const TRow rows[] = {
        {&two, "xs.some(x => x > 1)", "pred", "(((1) > 1)||((2) > 1))@19"},
        {&two, "xs.every((x, i) => x > i)", "pred", "(((1) > 0)&&((2) > 1))@25"},
        {&two, "xs.find(x => x > 1)", "pred", "(((1) > 1)?(1):(((2) > 1)?(2):undefined))@19"},
        {&two, "xs.findIndex(x => x === 2)", "pred", "(((1) === 2)?0:(((2) === 2)?1:-1))@26"},
        {&two, "xs . some ( function (v) { return v; } ) + 1", "pred", "(((1))||((2)))@40"},
        {&none, "xs.some(x => x)", "pred", "(false)@15"},
        {&none, "xs.every(x => x)", "pred", "(true)@16"},
        {&none, "xs.find(x => x)", "pred", "undefined@15"},
        {&none, "xs.findIndex(x => x)", "pred", "-1@20"},
        {&two, "xs.someone(x => x)", "pred", "refused"},
        {&two, "xs.some(x => x, 1)", "pred", "refused"},
        {&two, "xs.some(f)", "pred", "refused"},
        {&two, "xs.reduce((a, x) => a + x, 0)", "reduce", "(((((0)) + ((1)))) + ((2)))@29"},
        {&two, "xs.reduceRight((a, x) => a + x, 0)", "reduce", "(((((0)) + ((2)))) + ((1)))@34"},
        {&two, "xs.reduce((a, x, i) => a + i, '')", "reduce", "((((('')) + 0)) + 1)@33"},
        {&none, "xs.reduce((a, x) => a + x, 7)", "reduce", "(7)@29"},
        {&two, "xs.reduce(f)", "reduce", "refused"},
        {&two, "xs.reduce((a, x) => { return a + x; }, 0)", "reduce", "refused"},
        {&two, "xs.reduce((a, x) => a + x, )", "reduce", "refused"},
        {&two, "xs.includes('b')", "search", "(false||(((1))===('b'))||(((2))===('b')))@16"},
        {&two, "xs.indexOf(2)", "search", "((((1))===(2))?0:((((2))===(2))?1:-1))@13"},
        {&two, "xs.lastIndexOf(2)", "search", "((((2))===(2))?1:((((1))===(2))?0:-1))@17"},
        {&none, "xs.includes(1)", "search", "(false)@14"},
        {&none, "xs.indexOf(1)", "search", "-1@13"},
        {&two, "xs.includes(y)", "search", "refused"},
        {&two, "xs.indexOf(1, 1)", "search", "refused"},
        {&two, "xs.includes(`a`)", "search", "refused"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(DirectFold(*row.Elements, row.Body, row.Which), row.Folded) << row.Body;
    // The fold starts where it is offered: after "y = " here.
    EXPECT_EQ(DirectFold(two, "y = xs.some(x => x)", "pred", 4), "(((1))||((2)))@19");

    const std::vector<std::string> rest = {ObjectRestMarker, "a", "1", "b", "2"};
    // Keys are substituted as quoted strings in parentheses, so the comparison with 'a' works on
    // text even for keys that are valid identifiers.
    EXPECT_EQ(DirectFold(rest, "Object.keys(rest).some(k => k === 'a')", "keys", 0, "rest"),
        "(((\"a\") === 'a')||((\"b\") === 'a'))@38");
    EXPECT_EQ(DirectFold(rest, "Object.values(rest).find(v => v > 1)", "values", 0, "rest"),
        "((((1)) > 1)?(1):((((2)) > 1)?(2):undefined))@36");
    // The index counts properties, not list entries: a is 0 and b is 1, although they sit at
    // positions 1 and 3 behind the marker.
    EXPECT_EQ(DirectFold(rest, "Object.keys(rest).findIndex((k, i) => i > 0)", "keys", 0, "rest"),
        "((0 > 0)?0:((1 > 0)?1:-1))@44");
    EXPECT_EQ(DirectFold(rest, "rest.some(k => k)", "pred", 0, "rest"), "refused");
}

TEST(ScriptArrayFolds, SizeRules)
{
    // A predicate fold past 65,536 code units refuses as a whole, like a reduction whose
    // accumulator passes the cap.
    const std::vector<std::string> many(400, std::string(200, '1'));
    EXPECT_EQ(DirectFold(many, "xs.some(x => x > 0)", "pred"), "refused");
    EXPECT_EQ(DirectFold(many, "xs.findIndex(x => x > 0)", "pred"), "refused");
    // The counterpart to the refusal below: 40 steps that use the accumulator once grow the text
    // by a fixed amount per step and stay well under the limit.
    const std::vector<std::string> reducible(40, "1");
    EXPECT_NE(DirectFold(reducible, "xs.reduce((a, x) => a + x, 0)", "reduce"), "refused");
    // The callback uses the accumulator twice, so the text at least doubles with each step.
    // Starting from one character, 17 doublings give 131,072, so the limit is passed long before
    // the 1000th element.
    const std::vector<std::string> deep(1000, "1");
    EXPECT_EQ(DirectFold(deep, "xs.reduce((a, x) => a + a + x, 0)", "reduce"), "refused");
    // Code units, not bytes: 30,000 two-byte characters fit, where their 60,000 bytes
    // and the rest would not.
    const std::vector<std::string> wide(2, "'" + std::string(30000 / 2 * 2, 'a') + "'");
    EXPECT_NE(DirectFold(wide, "xs.some(x => x)", "pred"), "refused");
    // The two bytes C3 A4 are one character in UTF-8 and one UTF-16 code unit. The two elements
    // below hold 120,000 bytes of such text but 60,000 units, so a limit counted in bytes would
    // refuse them.
    std::string umlauts;
    for (int i = 0; i < 30000; ++i)
        umlauts += "\xC3\xA4";
    const std::vector<std::string> twoByte(2, "'" + umlauts + "'");
    EXPECT_NE(DirectFold(twoByte, "xs.some(x => x)", "pred"), "refused");
    // 256 elements with 200-character callbacks, through every predicate.
    const std::vector<std::string> elements(256, "7");
    // The callback grows to 202 characters with 50 uses of x. Its 197-character expression times
    // 256 is 50,432 and would fit, but each x becomes "(7)", which makes it 297 characters and
    // 76,032 in total. The limit must therefore apply to the substituted text.
    std::string callback = "x => x";
    while (callback.size() < 200)
        callback += " + x";
    for (const char* method : {"some", "every", "find", "findIndex"}) {
        const std::string body = std::string("xs.") + method + "(" + callback + ")";
        EXPECT_EQ(DirectFold(elements, body, "pred"), "refused") << method;
    }
}

// Offers a body to the short forms of an object rest at offset 0, with the binding named rest. The
// result has the same text@offset form as in DirectFold, and a refusal must leave Output empty.
std::string RestFold(const std::vector<std::string>& AElements, const std::string& ABody, bool AAllowObject = true)
{
    TFoldFixture fixture {AElements, {}};
    size_t after = 0;
    if (!TryFoldObjectRestForm(fixture.Context(ABody, "rest", AAllowObject), 0, after)) {
        EXPECT_TRUE(fixture.Output.empty());
        return "refused";
    }
    return fixture.Output + "@" + std::to_string(after);
}

TEST(ScriptArrayFolds, ObjectRestForms)
{
    const std::vector<std::string> pairs = {ObjectRestMarker, "a", "1", "b", "\"x\""};
    // The marker alone is an object with no properties left. It differs from an empty list, which
    // would be an empty array.
    const std::vector<std::string> empty = {ObjectRestMarker};
    struct TRow {
        const std::vector<std::string>* Elements;
        const char* Body;
        const char* Folded;
    };
    // Keys are known strings, so includes and indexOf on them are decided while folding and give
    // true or a number. Values are expressions, so their searches become comparisons to be
    // evaluated later. A negative at() counts from the end: at(-1) of two is position 1, at(-3) is
    // -1 and gives undefined. Joins start with "" so that + concatenates even when the values are
    // numbers.
    const TRow rows[] = {
        {&pairs, "Object.keys(rest).length + 1", "2@24"},
        {&pairs, "Object.keys(rest) . length", "2@26"},
        {&pairs, "Object.keys(rest).lengthy", "refused"},
        {&pairs, "Object.keys(rest).includes('a')", "true@31"},
        {&pairs, "Object.keys(rest).includes(\"c\")", "false@31"},
        {&pairs, "Object.keys(rest).includes(name)", "refused"},
        {&pairs, "Object.keys(rest).includes('a b')", "refused"},
        {&pairs, "Object.keys(rest)[1]", "\"b\"@20"},
        {&pairs, "Object.keys(rest)[ 2 ]", "undefined@22"},
        {&pairs, "Object.keys(rest)[2147483648]", "refused"},
        {&pairs, "Object.keys(rest).at(-1)", "\"b\"@24"},
        {&pairs, "Object.keys(rest).at(-3)", "undefined@24"},
        {&pairs, "Object.keys(rest).at(+0)", "\"a\"@24"},
        {&pairs, "Object.keys(rest).at(- 1)", "refused"},
        {&pairs, "Object.keys(rest).indexOf('b')", "1@30"},
        {&pairs, "Object.keys(rest).lastIndexOf('b')", "1@34"},
        {&pairs, "Object.keys(rest).indexOf('z')", "-1@30"},
        {&pairs, "Object.keys(rest).join()", "(\"\"+\"a\"+(\",\")+\"b\")@24"},
        {&pairs, "Object.keys(rest).join(' | ')", "(\"\"+\"a\"+(' | ')+\"b\")@29"},
        {&pairs, "Object.keys(rest).join(sep)", "refused"},
        {&pairs, "Object.keys(rest).map(k => k)", "refused"},
        {&pairs, "Object.values(rest).length", "2@26"},
        {&pairs, "Object.values(rest)[0]", "(1)@22"},
        {&pairs, "Object . values ( rest ) . at ( -1 )", "(\"x\")@36"},
        {&pairs, "Object.values(rest).join('-')",
            "(\"\"+(((1)===null||(1)===undefined)?\"\":(1))+('-')+(((\"x\")===null||(\"x\")===undefined)?\"\":(\"x\")))@29"},
        {&pairs, "Object.values(rest).includes(1)", "(((1)===(1))||((\"x\")===(1)))@31"},
        {&pairs, "Object.values(rest).indexOf(1)", "((1)===(1)?0:((\"x\")===(1)?1:-1))@30"},
        {&pairs, "Object.values(rest).lastIndexOf(1)", "((\"x\")===(1)?1:((1)===(1)?0:-1))@34"},
        {&pairs, "Object.values(rest).includes(v)", "refused"},
        {&empty, "Object.keys(rest).length", "0@24"},
        {&empty, "Object.keys(rest).includes('a')", "false@31"},
        {&empty, "Object.values(rest).includes(1)", "(false)@31"},
        {&empty, "Object.keys(rest).indexOf('a')", "-1@30"},
        {&empty, "Object.values(rest).indexOf(1)", "-1@30"},
        {&empty, "Object.values(rest)[0]", "undefined@22"},
        {&empty, "Object.keys(rest).join()", "(\"\")@24"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(RestFold(*row.Elements, row.Body), row.Folded) << row.Body;
    // With the Object forms switched off, even the simplest of them must refuse.
    EXPECT_EQ(RestFold(pairs, "Object.keys(rest).length", false), "refused");
}

// Without ASingle the body goes through the pipeline fold; with it, through the fold for a single
// transform of that method name. Both start at offset 0 of a body over xs.
std::string PipelineFold(const std::vector<std::string>& AElements, const std::string& ABody, const char* ASingle = nullptr)
{
    TFoldFixture fixture {AElements, {}};
    size_t after = 0;
    const TArrayFoldContext context = fixture.Context(ABody);
    const bool folded = ASingle != nullptr ? TryFoldSingleTransform(context, 0, pskArray, ASingle, after)
                                           : TryFoldStaticPipeline(context, 0, pskArray, after);
    if (!folded) {
        EXPECT_TRUE(fixture.Output.empty());
        return "refused";
    }
    return fixture.Output + "@" + std::to_string(after);
}

TEST(ScriptArrayFolds, StaticPipelines)
{
    const std::vector<std::string> three = {"1", "2", "3"};
    const std::vector<std::string> five = {"1", "2", "3", "4", "5"};
    const std::vector<std::string> none;
    struct TRow {
        const std::vector<std::string>* Elements;
        const char* Body;
        const char* Folded;
    };
    // A map keeps the number of elements, so its length is a constant, while a filter's length is
    // a sum over its conditions. Three maps or three slices refuse, yet a chain of four with two
    // of each folds. In that row the second slice tests the count of earlier survivors: over three
    // elements the terms are 0, 1 and 1, so the length is 2.
    const TRow rows[] = {
        {&three, "xs.map(x => x * 2).length", "3@25"},
        {&three, "xs.map(x => x * 2)[1]", "(((2)) * 2)@21"},
        {&three, "xs.filter(x => x > 1).length", "(0+((((1)) > 1)?1:0)+((((2)) > 1)?1:0)+((((3)) > 1)?1:0))@28"},
        {&three, "xs.map(x => x).at(-1)", "(((3)))@21"},
        {&three, "xs.map(x => x).at(-4)", "undefined@21"},
        {&three, "xs.map(x => x)[3]", "undefined@17"},
        {&none, "xs.map(x => x).length", "0@21"},
        {&none, "xs.map(x => x).join()", "(\"\")@21"},
        {&none, "xs.map(x => x).includes(1)", "(false)@26"},
        {&none, "xs.map(x => x).indexOf(1)", "-1@25"},
        {&none, "xs.map(x => x).findIndex(x => x)", "-1@32"},
        {&none, "xs.map(x => x)[0]", "undefined@17"},
        {&none, "xs.map(x => x).find(x => x)", "undefined@27"},
        {&none, "xs.map(x => x).some(x => x)", "(false)@27"},
        {&none, "xs.map(x => x).every(x => x)", "(true)@28"},
        {&none, "xs.map(x => x).reduce((a, x) => a + x, 5)", "(5)@41"},
        {&three, "xs.map(f).length", "refused"},
        {&three, "xs.map(x => x).map(x => x).map(x => x).length", "refused"},
        {&three, "xs.map(x => x).slice(1).slice(1).slice(1).length", "refused"},
        {&three, "xs.slice(1).length", "refused"},
        {&three, "xs.map(x => x)", "refused"},
        {&three, "xs.map(x => x).toString()", "refused"},
        {&three, "xs.map(x => x).includes(y)", "refused"},
        {&three, "xs.map(x => x).at(1.5)", "refused"},
        {&three, "xs.map(x => x).join(sep)", "refused"},
        {&three, "xs.map(x => x).reduce((a, x) => a + x)", "refused"},
        {&three, "xs.map(x => x).slice(1).map(x => x).slice(0, 2).length",
            "(0+((((((0)>=1))&&((((0))<2))))?1:0)+((((((1)>=1))&&((((0+((((0)>=1))?1:0)))<2))))?1:0)"
            "+((((((2)>=1))&&((((0+((((0)>=1))?1:0)+((((1)>=1))?1:0)))<2))))?1:0))@54"},
        {&three, "xs.map(x => x).join('-')",
            "(\"\"+(((((1)))===null||(((1)))===undefined)?\"\":(((1))))+('-')+(((((2)))===null||(((2)))===undefined)?\"\":(((2))))"
            "+('-')+(((((3)))===null||(((3)))===undefined)?\"\":(((3)))))@24"},
        {&three, "xs.map(x => x).reduceRight((a, x) => a + x, '')",
            "((((((('')) + (((3))))) + (((2))))) + (((1))))@47"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(PipelineFold(*row.Elements, row.Body), row.Folded) << row.Body;

    // slice(-2) on five elements: a condition on every element from the count.
    TFoldFixture fixture {five, {}};
    std::string output;
    size_t after = 0;
    fixture.Output.clear();
    ASSERT_TRUE(TryFoldStaticPipeline(fixture.Context("xs.map(x => x).slice(-2).length"), 0, pskArray, after));
    // The offset 5 is the length of "(0+((", the opening of the count text, so the condition of
    // element 0 must come first. For slice(-2) over five elements it asks whether 0+2>=5, which is
    // false; for element 4 it asks 4+2>=5, which is true. Elements 3 and 4 remain.
    EXPECT_EQ(fixture.Output.find("((((5)<=2)||((0)+2>=(5))))"), 5u);
    EXPECT_NE(fixture.Output.find("((((5)<=2)||((4)+2>=(5))))"), std::string::npos);
    // A negative start larger than the count keeps all elements, so no conditions are written and
    // the length folds to the constant 5. A start past the end, below, writes a false condition
    // for each element instead, which sums to 0.
    EXPECT_EQ(PipelineFold(five, "xs.map(x => x).slice(-9).length"), "5@31");
    EXPECT_EQ(PipelineFold(five, "xs.map(x => x).slice(7).length"),
        "(0+(((false))?1:0)+(((false))?1:0)+(((false))?1:0)+(((false))?1:0)+(((false))?1:0))@30");
    // The index of a map after a filter counts the survivors before it.
    const std::string indexed = PipelineFold(three, "xs.filter(x => x > 1).map((x, i) => i)[0]");
    // This is the index of the third element. Of the two before it, 1 fails x > 1 and 2 passes, so
    // the sum is 1: after the filter, 3 stands at position 1 and no longer at 2.
    EXPECT_NE(indexed.find("((0+((((1)) > 1)?1:0)+((((2)) > 1)?1:0)))"), std::string::npos) << indexed;
    // The single transform writes the index as the bare element number.
    EXPECT_EQ(PipelineFold(three, "xs.map((x, i) => x + i)[2]", "map"), "(((3)) + 2)@26");
    // A second transform refuses here although the pipeline fold takes such chains, and so does a
    // method other than the one asked for in the next line.
    EXPECT_EQ(PipelineFold(three, "xs.map((x, i) => x + i).slice(1).length", "map"), "refused");
    EXPECT_EQ(PipelineFold(three, "xs.filter(x => x).length", "map"), "refused");
}

// Rewrites a body with the Object forms switched on. "fails" stands for a refusal and cannot be
// confused with a rewritten body in these tests.
std::string RewriteTest(const std::vector<std::string>& AElements, const std::string& ABody, const std::string& AName)
{
    // The result starts out filled, so that the check for an empty string proves that a failed
    // rewrite clears it and does not just leave it alone.
    std::string result = "stale";
    if (!RewriteCollectionReferences(ABody, AName, AElements, true, result)) {
        EXPECT_TRUE(result.empty());
        return "fails";
    }
    return result;
}

TEST(ScriptArrayFolds, CollectionReferenceRewriting)
{
    const std::vector<std::string> abc = {"a", "b", "c"};
    const std::vector<std::string> none;
    const std::vector<std::string> object = {ObjectRestMarker, "a", "1", "b", "x + 1"};
    // The object has a property of its own called hasOwnProperty. A call by that name would reach
    // the property and not the built-in method, so the rewrite must not answer it with true or
    // false.
    const std::vector<std::string> own = {ObjectRestMarker, "hasOwnProperty", "1"};
    struct TRow {
        const std::vector<std::string>* Elements;
        const char* Name;
        const char* Body;
        const char* Result;
    };
    // The rewrite is all or nothing: one use of the name that has no static form, such as f(xs),
    // xs.push(1) or a computed key, fails the whole body. Strings, templates, comments and longer
    // identifiers that contain the name are copied unchanged. Positions outside the array become
    // undefined, even one too large for 32 bits.
    const TRow rows[] = {
        {&abc, "xs", "xs.length + xs[1]", "3 + (b)"},
        {&abc, "xs", "xs.at(-1)", "(c)"},
        {&abc, "xs", "xs.at(3) + xs[10] + xs [ 0 ]", "undefined + undefined + (a)"},
        {&abc, "xs", "xs[99999999999]", "undefined"},
        {&abc, "xs", "xs.join()", "(\"\"+(a)+(\",\")+(b)+(\",\")+(c))"},
        {&abc, "xs", "xs.join(' - ')", "(\"\"+(a)+(' - ')+(b)+(' - ')+(c))"},
        {&abc, "xs", "xs.join(sep)", "fails"},
        {&none, "xs", "xs.length", "0"},
        {&none, "xs", "xs.join()", "(\"\")"},
        {&abc, "xs", "'xs.push' + \"xs\" + `xs` // xs.push\n/* xs */ xs2 + myxs", "'xs.push' + \"xs\" + `xs` // xs.push\n/* xs */ xs2 + myxs"},
        {&abc, "xs", "obj.xs.length", "obj.3"},
        {&abc, "xs", "xs.push(1)", "fails"},
        {&abc, "xs", "f(xs)", "fails"},
        {&abc, "xs", "[...xs]", "fails"},
        {&abc, "xs", "xs", "fails"},
        // The folds come first.
        {&abc, "xs", "xs.includes('b') && xs.length", "(false||(((a))===('b'))||(((b))===('b'))||(((c))===('b'))) && 3"},
        {&abc, "xs", "xs.map(x => x + 1).length", "3"},
        {&object, "o", "o.a", "(1)"},
        {&object, "o", "o['b'] + o[\"b\"]", "(x + 1) + (x + 1)"},
        {&object, "o", "o.c", "undefined"},
        {&object, "o", "o.a.toFixed(1)", "(1).toFixed(1)"},
        {&object, "o", "o.hasOwnProperty('a') && !o.hasOwnProperty(\"z\")", "true && !false"},
        {&object, "o", "o.hasOwnProperty(k)", "fails"},
        {&object, "o", "o[k]", "fails"},
        {&object, "o", "Object.keys(o).length + Object.values(o)[1]", "2 + (x + 1)"},
        {&own, "o", "o.hasOwnProperty('a')", "fails"},
        {&own, "o", "o.hasOwnProperty", "fails"},
        {&abc, "", "xs", "fails"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(RewriteTest(*row.Elements, row.Body, row.Name), row.Result) << row.Body;
    // Without the Object forms, Object.keys(o) is a use of o that cannot be rewritten.
    std::string result;
    EXPECT_FALSE(RewriteCollectionReferences("Object.keys(o).length", "o", object, false, result));
    // A predicate fold past the cap refuses, and the use it leaves cannot be rewritten.
    const std::vector<std::string> many(400, std::string(200, '1'));
    EXPECT_EQ(RewriteTest(many, "xs.some(x => x > 0)", "xs"), "fails");
    // The length needs no element text, so the same elements that are too large for the predicate
    // fold still give a plain number.
    EXPECT_EQ(RewriteTest(many, "xs.length", "xs"), "400");
}

// ---- node oracle ---------------------------------------------------------------------

std::filesystem::path FoldOracleNode()
{
    // Searches the directories of PATH in order for an executable node, with a short default list
    // when the variable is unset. An empty path is returned when there is none, and the test is
    // then skipped.
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // When no colon is left, find returns npos and substr takes the whole rest, so the last
        // directory needs no special case before the break below.
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / "node";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// Runs a shell command and returns what it writes to standard output. A command that cannot be
// started gives empty text and the exit status is dropped, so callers must detect a failure by the
// number of lines they get back.
std::string FoldOracleRun(const std::string& ACommand)
{
    std::string output;
    FILE* pipe = ::popen(ACommand.c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    ::pclose(pipe);
    return output;
}

// The case's call folded by the direct fold its source and method name ask for.
bool FoldOracleFold(const nlohmann::json& ACase, std::string& AFolded)
{
    // The case is a const object, and nlohmann's const operator[] requires the key to exist, so
    // body, elements and name must be present in each generated line.
    const std::string body = ACase["body"];
    const std::vector<std::string> elements = ACase["elements"];
    const std::string name = ACase["name"];
    std::string output;
    // The context points to the local elements and output, and the folded text is copied to
    // AFolded before they go out of scope.
    TArrayFoldContext context;
    context.Body = body;
    context.BindingName = name;
    context.Elements = &elements;
    context.Output = &output;
    const TPipelineSourceKind kind
        = body.starts_with("Object.keys(") ? pskKeys : body.starts_with("Object.values(") ? pskValues : pskArray;
    // Holds the offset behind the source. The folds are still offered offset 0 because they match
    // the source themselves; this offset is needed further down to read the method name.
    size_t source = 0;
    if (!TryMatchPipelineSource(context, 0, kind, source))
        return false;
    size_t after = 0;
    // The order the rewrite offers them: pipelines, direct folds, the rest's short forms.
    if (TryFoldStaticPipeline(context, 0, kind, after) || (kind != pskArray && TryFoldObjectRestForm(context, 0, after))) {
        AFolded = output;
        // A fold that stops before the end of the body has replaced part of it, and that part's
        // value could not be compared with node's value for the whole call.
        return after == body.size();
    }
    // The pipeline and short forms did not take the call, so its method name is read to choose the
    // direct fold. A body that is no method call counts as not folded.
    std::string method, arguments;
    if (!ReadFoldMethodCall(body, source, {}, method, arguments, after))
        return false;
    bool folded = false;
    if (method == "reduce" || method == "reduceRight")
        folded = TryFoldReduce(context, 0, kind, method, after);
    else if (method == "includes" || method == "indexOf" || method == "lastIndexOf")
        folded = TryFoldLiteralSearch(context, 0, method, after);
    else if (kind == pskArray)
        folded = TryFoldArrayPredicate(context, 0, method, after);
    else
        folded = TryFoldRestPredicate(context, 0, kind, method, after);
    if (!folded || after != body.size())
        return false;
    AFolded = output;
    return true;
}

// The folded text through our expression evaluator under the case's bindings, against
// node's value of the same text: booleans as truth values, numbers by value. An
// evaluation that fails (the subset refuses typeof, or comparing a string with a
// number) is a harmless divergence and is counted apart.
bool FoldOracleOursAgree(const nlohmann::json& ACase, const nlohmann::json& AAnswer, int& AFailed)
{
    // Each case gets its own environment, so bindings of an earlier case cannot satisfy a name in
    // this one.
    TSimpleEventEnvironment environment;
    std::string statements;
    // The bindings hold JavaScript source text, so they are written out as let statements and run
    // through the same statement reader and evaluator as page script, which also tests how those
    // values are read.
    for (const auto& [name, value] : ACase["bindings"].items())
        statements += "let " + name + " = " + value.get<std::string>() + ";";
    // The declarations are hoisted before the statements run, so that the names exist in the
    // environment when the initialisers are assigned. A failure in this setup counts as a
    // disagreement, unlike a folded text that cannot be evaluated.
    if (!HoistListenerDeclarations(statements, &environment))
        return false;
    THtmlViewerDomEventResult event;
    size_t at = 0, next = 0;
    std::string statement;
    while (ReadStatement(statements, at, statement, next)) {
        at = next;
        bool failed = false;
        if (!ExecuteBindingStatement(statement, "e", event, &environment, failed) || failed)
            return false;
    }
    const std::string folded = ACase["folded"];
    TSimpleEventValue value;
    if (!EvaluateExpressionValue(folded, "e", event, &environment, value)) {
        ++AFailed;
        return true;
    }
    const std::string type = AAnswer["type"];
    // One boolean side is enough for a comparison by truth. If the evaluator gives true where node
    // gives the number 2, both count as true; undefined and null leave theirs at false.
    if (type == "boolean" || value.Kind == sevBoolean) {
        bool truth = false;
        EvaluateExpressionBoolean(folded, "e", event, &environment, truth);
        bool theirs = false;
        if (type == "boolean")
            theirs = AAnswer["value"].get<bool>();
        else if (type == "number")
            theirs = AAnswer["value"].get<double>() != 0;
        else if (type == "string")
            theirs = !AAnswer["value"].get<std::string>().empty();
        return truth == theirs;
    }
    // JSON has no NaN, so JavaScript writes it as null. On our side NaN is recognised as the one
    // number that is not equal to itself.
    if (type == "number" && AAnswer["value"].is_null()) // NaN
        return value.Kind == sevNumber && value.NumberValue != value.NumberValue;
    if (type == "number")
        return value.Kind == sevNumber && value.NumberValue == AAnswer["value"].get<double>();
    if (type == "string")
        return value.Kind == sevString && value.StringValue == AAnswer["value"].get<std::string>();
    if (type == "undefined")
        return value.Kind == sevUndefined;
    // In JavaScript typeof null is "object", so null is the one value of this type that can agree;
    // arrays and real objects fall to a disagreement.
    if (type == "object")
        return value.Kind == sevNull && AAnswer["value"].is_null();
    return false;
}

// Compares the folds with a real JavaScript engine in two runs of the harness. The first generates
// calls, which are folded here; the second gets each case with its folded text and reports whether
// both have the same value. The answers are then also held against our own evaluator.
TEST(ScriptArrayFolds, NodeEvaluatesTheFoldedTextAsTheOriginalCall)
{
    const auto node = FoldOracleNode();
    if (node.empty())
        GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs nodejs)";
    const auto harness = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/HtmlViewer/script-fold-oracle.js";
    // The paths are quoted for the shell because they may contain blanks. Error output is
    // discarded, so a harness that breaks shows up as missing lines in the count below.
    const std::string generated
        = FoldOracleRun("'" + node.string() + "' '" + harness.string() + "' generate 20261218 1000 2>/dev/null");
    std::istringstream lines(generated);
    std::string line;
    std::vector<nlohmann::json> cases;
    std::string checks;
    size_t generatedCount = 0;
    while (std::getline(lines, line)) {
        ++generatedCount;
        nlohmann::json item = nlohmann::json::parse(line);
        std::string folded;
        // A conditional chain's text grows fast: past the cap the fold refuses, which
        // is its rule, not a fault.
        if (!FoldOracleFold(item, folded))
            continue;
        // The folded text becomes part of the case itself, so the harness and FoldOracleOursAgree
        // read the same string.
        item["folded"] = folded;
        checks += item.dump() + "\n";
        cases.push_back(item);
    }
    // Asserted before the second run: a generator that printed nothing would otherwise leave no
    // cases, and the comparison loop would pass without having checked any.
    ASSERT_EQ(generatedCount, 1000u);
    // Refusals are skipped above, so this lower bound keeps folds that suddenly refuse too much
    // from passing unnoticed.
    EXPECT_GT(cases.size(), 900u);
    // The process id in the name keeps test runs that go on at the same time from overwriting each
    // other's input.
    const std::filesystem::path input
        = std::filesystem::path(::testing::TempDir()) / ("velmora-folds-" + std::to_string(::getpid()) + ".jsonl");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before the harness opens it on the next line.
    std::ofstream(input, std::ios::binary) << checks;
    const std::string answers = FoldOracleRun(
        "'" + node.string() + "' '" + harness.string() + "' check < '" + input.string() + "' 2>/dev/null");
    std::filesystem::remove(input);
    std::istringstream results(answers);
    size_t n = 0;
    int oursFailed = 0;
    while (std::getline(results, line)) {
        // Answers are matched to cases by their order alone, so a surplus line must stop the test
        // before it indexes past the end of cases.
        ASSERT_LT(n, cases.size());
        const nlohmann::json answer = nlohmann::json::parse(line);
        EXPECT_TRUE(answer["ok"].get<bool>()) << cases[n]["body"] << " over " << cases[n]["elements"].dump() << "\n"
                                              << cases[n]["folded"] << "\n"
                                              << answer.dump();
        // Our evaluator reads the folded text as node does.
        EXPECT_TRUE(FoldOracleOursAgree(cases[n], answer, oursFailed)) << cases[n]["folded"] << "\n" << answer.dump();
        ++n;
    }
    // The loop ends quietly when the answers run out, so a harness that stopped half way is
    // noticed here.
    EXPECT_EQ(n, cases.size());
    // Most folded texts are inside the subset.
    EXPECT_LT(oursFailed, static_cast<int>(cases.size()) / 2);
    std::printf("folded texts our evaluator refuses: %d of %zu\n", oursFailed, cases.size());
}

}
