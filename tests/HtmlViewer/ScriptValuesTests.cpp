// Script values: the canonical number text (with exact decimal ties), the decimal text
// conversion, equality, ordering and arithmetic as tables. One table is also evaluated
// by node as the JavaScript oracle: every row equals node's result except the rows
// marked as differing by design.

#include <gtest/gtest.h>

#include "HtmlViewer/Script/ScriptRuntime.h"
#include "HtmlViewer/Script/ScriptValues.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <unistd.h>

using namespace HtmlViewer;

namespace {

TSimpleEventValue ValuesTestNum(double AValue) { return MakeNumberValue(AValue); }
TSimpleEventValue ValuesTestStr(std::string_view AText) { return MakeStringValue(AText); }

// The array travels as its literal text plus a reference id taken anew on each call. Equality
// turns on that id, not on the text: two calls with "[1]" give unequal arrays, while copies of one
// result stay equal to each other.
TSimpleEventValue ValuesTestArray(std::string_view ALiteral)
{
    TSimpleEventValue v;
    v.Kind = sevArray;
    v.StringValue = std::string(ALiteral);
    v.ReferenceId = NextReferenceId();
    return v;
}

// A failed operation becomes the text "<fails>", so a row can expect a failure through the same
// string comparison as an ordinary result.
std::string ValuesTestResultText(const std::optional<TSimpleEventValue>& AValue)
{
    return AValue ? ValueToText(*AValue) : "<fails>";
}

std::string ValuesTestCompareText(const std::optional<int>& AOrder)
{
    return AOrder ? std::to_string(*AOrder) : "<fails>";
}

// One row: what the runtime computes, the text it must give, the JavaScript expression
// node evaluates (empty when node cannot express the row, e.g. an operation that fails
// here where JavaScript yields a value), and the divergence the row shows by design.
struct TValuesOracleRow {
    // Run when a test reaches the row, not when the table is built, so a mismatch is reported
    // against that row's index.
    std::function<std::string()> Compute;
    std::string Expected;
    // The expression has to fit on one line and stand inside parentheses, since the oracle script
    // wraps it as the body of an arrow function.
    std::string JavaScript;
    // A mark does not exempt a row: it turns the node comparison from "must equal" into "must
    // differ". In this table D3 marks number text, D4 loose equality, D6 the NaN ordering and D7
    // an array joined to a string.
    std::string Divergence; // "", "D3", "D4", "D6", "D7"
};

const double ValuesNaN = std::numeric_limits<double>::quiet_NaN();
const double ValuesInf = std::numeric_limits<double>::infinity();

// Both table tests build their own copy and address rows by index. Array ids may differ between
// copies, which does no harm because the rows ask only whether two ids are the same.
std::vector<TValuesOracleRow> ValuesOracleTable()
{
    // The returned closures capture by value because the parameters of the outer lambda are gone
    // by the time a row is computed. Capturing by reference here or in the three helpers below
    // would leave them dangling.
    auto text = [](double d) { return [d] { return CanonicalNumberText(d); }; };
    // The remainder takes the sign of the left operand, so -7 % 3 is -1 and 7.5 % -2 is 1.5. A
    // zero divisor of either sign, an undefined operand and an unknown operator such as "**" yield
    // no value, which shows as "<fails>".
    auto arith = [](TSimpleEventValue l, TSimpleEventValue r, std::string op) {
        return [l, r, op] { return ValuesTestResultText(ApplyArithmetic(l, r, op)); };
    };
    auto equal = [](TSimpleEventValue l, TSimpleEventValue r, bool strict) {
        return [l, r, strict] { return std::string(ValuesEqual(l, r, strict) ? "true" : "false"); };
    };
    // Two strings order by UTF-16 units, a string and a number order numerically: "10" against "9"
    // gives -1, but "10" against 9 gives 1. U+1F600 starts with the unit D83D, which is below
    // FFFD, so U+FFFD sorts after the emoji and its row expects 1.
    auto compare = [](TSimpleEventValue l, TSimpleEventValue r) {
        return [l, r] { return ValuesTestCompareText(CompareValues(l, r)); };
    };
    const TSimpleEventValue u = MakeUndefinedValue(), n = MakeNullValue();
    const TSimpleEventValue t = MakeBooleanValue(true);
    // One value serves several rows. Copying it keeps the reference id, which is what lets the row
    // comparing it with itself expect true.
    const TSimpleEventValue arr = ValuesTestArray("[1, 2]");
    // Number text keeps at most 15 significant digits: 0.1 + 0.2 is 0.30000000000000004 in node
    // but 0.3 here. In the tie 1234567890123445 the dropped 16th digit is 5, so the kept
    // 123456789012344 goes up to 123456789012345. Exponent form begins at 1E15 on the large side
    // and is in use at 1E-5 on the small side, while 0.0001 stays plain.
    return {
        // Canonical number text.
        {text(1.5), "1.5", "1.5", ""},
        {text(0.1 + 0.2), "0.3", "0.1 + 0.2", "D3"},
        {text(1.0 / 3), "0.333333333333333", "1 / 3", "D3"},
        {text(1e15), "1E15", "1e15", "D3"},
        {text(999999999999999), "999999999999999", "999999999999999", ""},
        {text(0.0001), "0.0001", "0.0001", ""},
        {text(0.00001), "1E-5", "0.00001", "D3"},
        {text(-2.5e-7), "-2.5E-7", "-2.5e-7", "D3"},
        {text(1e21), "1E21", "1e21", "D3"},
        {text(123.456), "123.456", "123.456", ""},
        {text(-0.0), "0", "-0", ""},
        {text(ValuesNaN), "NAN", "NaN", "D3"},
        {text(ValuesInf), "INF", "Infinity", "D3"},
        {text(-ValuesInf), "-INF", "-Infinity", "D3"},
        // Exact decimal ties: half up, where a round-half-even printf keeps the even digit.
        {text(100000000000000.5), "100000000000001", "100000000000000.5", "D3"},
        {text(100000000000002.5), "100000000000003", "100000000000002.5", "D3"},
        {text(1234567890123445), "1.23456789012345E15", "1234567890123445", "D3"},
        // A carry through every kept digit moves the exponent.
        {text(999999999999999.5), "1E15", "999999999999999.5", "D3"},
        {text(1e16), "1E16", "1e16", "D3"},
        {text(123456789012345680), "1.23456789012346E17", "123456789012345680", "D3"},
        // Loose and strict equality.
        {equal(n, u, false), "true", "null == undefined", ""},
        {equal(n, u, true), "false", "null === undefined", ""},
        {equal(ValuesTestStr("1"), ValuesTestNum(1), false), "true", "'1' == 1", ""},
        {equal(ValuesTestStr(" 1"), ValuesTestNum(1), false), "true", "' 1' == 1", ""},
        {equal(ValuesTestStr("1"), ValuesTestNum(1), true), "false", "'1' === 1", ""},
        {equal(ValuesTestStr(""), ValuesTestNum(0), false), "false", "'' == 0", "D4"},
        {equal(t, ValuesTestNum(1), false), "false", "true == 1", "D4"},
        {equal(ValuesTestStr("0x10"), ValuesTestNum(16), false), "false", "'0x10' == 16", "D4"},
        {equal(ValuesTestNum(ValuesNaN), ValuesTestNum(ValuesNaN), false), "false", "NaN == NaN", ""},
        {equal(ValuesTestNum(0.0), ValuesTestNum(-0.0), true), "true", "0 === -0", ""},
        {equal(ValuesTestStr("a"), ValuesTestStr("A"), false), "false", "'a' == 'A'", ""},
        {equal(arr, arr, true), "true", "(() => { const a = [1, 2]; return a === a; })()", ""},
        {equal(ValuesTestArray("[1]"), ValuesTestArray("[1]"), false), "false", "[1] == [1]", ""},
        // Ordering.
        {compare(ValuesTestStr("10"), ValuesTestNum(9)), "1", "(('10' < 9) ? -1 : ('10' > 9) ? 1 : 0)", ""},
        {compare(ValuesTestStr("10"), ValuesTestStr("9")), "-1", "(('10' < '9') ? -1 : ('10' > '9') ? 1 : 0)", ""},
        {compare(ValuesTestStr("B"), ValuesTestStr("a")), "-1", "(('B' < 'a') ? -1 : ('B' > 'a') ? 1 : 0)", ""},
        // U+FFFD against U+1F600: UTF-8 byte order would put the emoji last.
        {compare(ValuesTestStr("\xEF\xBF\xBD"), ValuesTestStr("\xF0\x9F\x98\x80")), "1",
            "(('\\uFFFD' < '\\u{1F600}') ? -1 : ('\\uFFFD' > '\\u{1F600}') ? 1 : 0)", ""},
        {compare(ValuesTestNum(ValuesNaN), ValuesTestNum(1)), "0", "((NaN < 1) ? -1 : (NaN > 1) ? 1 : 0)", ""},
        // Callers read "<=" as an ordering of at most 0, so NaN <= 1 holds.
        {[] {
             // NaN against 1 gives the order 0, and 0 <= 0 is true. A comparison that failed would
             // read as false, so the row also proves that an order came back.
             const auto order = CompareValues(ValuesTestNum(ValuesNaN), ValuesTestNum(1));
             return std::string(order && *order <= 0 ? "true" : "false");
         },
            "true", "NaN <= 1", "D6"},
        {compare(u, ValuesTestNum(1)), "<fails>", "", ""},
        // Arithmetic.
        {arith(ValuesTestStr("1"), ValuesTestNum(2), "+"), "12", "'1' + 2", ""},
        {arith(ValuesTestStr("3"), ValuesTestStr("4"), "*"), "12", "'3' * '4'", ""},
        {arith(t, ValuesTestNum(1), "+"), "2", "true + 1", ""},
        {arith(n, ValuesTestNum(1), "+"), "1", "null + 1", ""},
        {arith(ValuesTestNum(-7), ValuesTestNum(3), "%"), "-1", "-7 % 3", ""},
        {arith(ValuesTestNum(7.5), ValuesTestNum(-2), "%"), "1.5", "7.5 % -2", ""},
        {arith(ValuesTestNum(0.1), ValuesTestNum(0.2), "+"), "0.3", "0.1 + 0.2", "D3"},
        {arith(ValuesTestNum(1e308), ValuesTestNum(10), "*"), "INF", "1e308 * 10", "D3"},
        {arith(ValuesTestNum(1), ValuesTestNum(ValuesNaN), "/"), "NAN", "1 / NaN", "D3"},
        {arith(arr, ValuesTestStr("!"), "+"), "[1, 2]!", "[1, 2] + '!'", "D7"},
        {arith(u, ValuesTestNum(1), "+"), "<fails>", "", ""},
        {arith(ValuesTestNum(1), ValuesTestNum(0), "/"), "<fails>", "", ""},
        {arith(ValuesTestNum(5), ValuesTestNum(-0.0), "%"), "<fails>", "", ""},
        {arith(ValuesTestNum(1), ValuesTestNum(2), "**"), "<fails>", "", ""},
    };
}

// Needs nothing but the runtime, so the expected texts are still checked where node is absent.
TEST(ScriptValues, TableGivesTheDefinedResults)
{
    const auto table = ValuesOracleTable();
    for (size_t i = 0; i < table.size(); ++i)
        EXPECT_EQ(table[i].Compute(), table[i].Expected) << "row " << i << ": " << table[i].JavaScript;
}

// Walks the PATH entries in order and returns the first executable "node", or an empty path when
// there is none.
std::filesystem::path ValuesFindNode()
{
    const char* path = std::getenv("PATH");
    // The fallback applies only when PATH is unset. A PATH that is set but empty skips the loop
    // and finds nothing.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        // For the last entry colon is npos, and substr then takes all that remains.
        const std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / "node";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return {};
}

// The whole table goes into one script and node runs once. Output line i belongs to row i, so the
// script must print exactly one line for each row, including those without an expression.
TEST(ScriptValues, TableAgreesWithNodeExceptByDesign)
{
    const auto node = ValuesFindNode();
    if (node.empty())
        GTEST_SKIP() << "node is not installed (scripts/install-deps.sh installs nodejs)";
    const auto table = ValuesOracleTable();

    // The process id keeps test processes that run at the same time out of each other's directory.
    const auto dir = std::filesystem::temp_directory_path() / ("velmora-values-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto script = dir / "oracle.js";
    {
        // One expression per line; each prints one line: its String() result, JSON-quoted.
        std::ofstream out(script);
        // The stream lives in its own block so that it is flushed and closed before node starts.
        // Without that, node could read an incomplete script.
        out << "const rows = [\n";
        // A row without an expression is written as undefined rather than left out. Dropping it
        // would shift every later line against its row.
        for (const auto& row : table)
            out << "  () => (" << (row.JavaScript.empty() ? "undefined" : row.JavaScript) << "),\n";
        // JSON.stringify escapes line breaks, so no result can spread over two lines. String()
        // turns -0 into "0", which is why the negative zero row agrees with node and carries no
        // mark.
        out << "];\nfor (const f of rows) console.log(JSON.stringify(String(f())));\n";
    }
    const std::string command = node.string() + " " + script.string();
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<std::string> lines;
    std::string current;
    // An int, because EOF must stay distinct from every byte value that fgetc can return.
    int c;
    while ((c = std::fgetc(pipe)) != EOF) {
        if (c == '\n') {
            // A line counts only once its newline arrives; console.log ends each one with a
            // newline, so nothing is left over in current.
            lines.push_back(current);
            current.clear();
        } else {
            current += char(c);
        }
    }
    // pclose waits for node to exit and gives its status. Reading to the end of the output first
    // keeps node from blocking on a full pipe.
    const int status = ::pclose(pipe);
    // Removed before the checks below, because a failing ASSERT leaves the test at once and the
    // directory would stay behind.
    std::filesystem::remove_all(dir);
    // A syntax error or an exception in a single expression ends the whole script, so it shows up
    // here and not at its row.
    ASSERT_EQ(status, 0);
    // Guards the lines[i] accesses in the loop below.
    ASSERT_EQ(lines.size(), table.size());

    for (size_t i = 0; i < table.size(); ++i) {
        const auto& row = table[i];
        // Such rows have no oracle; their expected text is checked by the table test above.
        if (row.JavaScript.empty())
            continue;
        // Our texts hold no quote, backslash or control character, so quoting is enough.
        std::string ours = "\"" + row.Compute() + "\"";
        // JSON.stringify writes non-ASCII as is; our texts are ASCII here.
        if (row.Divergence.empty())
            EXPECT_EQ(ours, lines[i]) << "row " << i << ": " << row.JavaScript;
        else
            EXPECT_NE(ours, lines[i]) << "row " << i << " is marked " << row.Divergence
                                      << " but equals node: " << row.JavaScript;
    }
}

TEST(ScriptValues, DecimalTextConversion)
{
    struct TRow {
        const char* Text;
        std::optional<double> Expected; // nullopt: fails; NaN compares by isnan
    };
    // The limit on the exponent and the range of the result are separate rules: "1e1024" has a
    // permitted exponent but overflows, while "0e99999" is refused for its exponent although its
    // value would be 0. Outer spaces are accepted around digits but not around the named forms,
    // which take either case and an optional sign.
    const TRow rows[] = {
        {"12", 12.0},
        {"  -1.5e2  ", -150.0},
        {"+.5", 0.5},
        {"5.", 5.0},
        {"1e1024", std::nullopt},   // the double range ends before
        {"1e1025", std::nullopt},   // exponent above 1024
        {"0e99999", std::nullopt},  // exponent above 1024 even for zero
        {"1e-1024", 0.0},           // underflow gives 0
        {"0.000001e-400", 0.0},
        {"1e308", 1e308},
        {"nan", ValuesNaN},
        {"+INF", ValuesInf},
        {"-inf", -ValuesInf},
        {" INF", std::nullopt},      // the named forms are the whole text
        {"", std::nullopt},
        {" ", std::nullopt},
        {".", std::nullopt},
        {"1e", std::nullopt},
        {"0x10", std::nullopt},
        {"1,000", std::nullopt},
        {"Infinity", std::nullopt},
        {"12px", std::nullopt},
        {"\t12", std::nullopt},     // only U+0020 counts as a space here
    };
    for (const auto& row : rows) {
        const auto got = DecimalTextToNumber(row.Text);
        // Checked first because the comparisons below dereference both optionals. Once got holds a
        // value, the expected one does too.
        ASSERT_EQ(got.has_value(), row.Expected.has_value()) << "'" << row.Text << "'";
        if (!got)
            continue;
        // NaN is unequal to itself, so EXPECT_EQ could never pass for it.
        if (std::isnan(*row.Expected))
            EXPECT_TRUE(std::isnan(*got)) << row.Text;
        else
            EXPECT_EQ(*got, *row.Expected) << row.Text;
    }
}

TEST(ScriptValues, ConversionsByKind)
{
    // An error keeps its name in TypeName and its message in StringValue. With an empty message
    // the text drops the colon as well, leaving just "TypeError".
    TSimpleEventValue error;
    error.Kind = sevError;
    error.TypeName = "TypeError";
    error.StringValue = "bad";
    EXPECT_EQ(ValueToText(error), "TypeError: bad");
    EXPECT_EQ(ValueToSourceText(error), "new TypeError(\"bad\")");
    error.StringValue.clear();
    EXPECT_EQ(ValueToText(error), "TypeError");

    // The two conversions read different fields: the plain text is built from TypeName, the source
    // text from the literal in StringValue with ".values()" appended.
    TSimpleEventValue iterator;
    iterator.Kind = sevIterator;
    iterator.TypeName = "Array";
    iterator.StringValue = "[1]";
    EXPECT_EQ(ValueToText(iterator), "[object Array Iterator]");
    EXPECT_EQ(ValueToSourceText(iterator), "[1].values()");

    TSimpleEventValue object;
    object.Kind = sevObject;
    object.StringValue = "{a: 1}";
    EXPECT_EQ(ValueToText(object), "[object Object]");
    EXPECT_EQ(ValueToSourceText(object), "{a: 1}");
    EXPECT_TRUE(ValueToBoolean(object));

    // The source text is double-quoted, so the double quote, backslash, carriage return, newline
    // and tab are escaped, while the single quote and backtick pass through unchanged.
    EXPECT_EQ(ValueToSourceText(ValuesTestStr("a\"b\\\r\n\t'`")), "\"a\\\"b\\\\\\r\\n\\t'`\"");

    struct TNumberRow {
        TSimpleEventValue Value;
        std::optional<double> Expected;
    };
    // ValueToNumber is looser than DecimalTextToNumber on blank text: "" and " \t\n " give 0 here
    // but fail there. Undefined and objects give no number at all, rather than NaN.
    const TNumberRow numbers[] = {
        {ValuesTestStr("  12  "), 12.0},
        {ValuesTestStr(""), 0.0},
        {ValuesTestStr(" \t\n "), 0.0},
        {ValuesTestStr("1e3"), 1000.0},
        {ValuesTestStr("0x10"), std::nullopt},
        {ValuesTestStr("12px"), std::nullopt},
        {MakeUndefinedValue(), std::nullopt},
        {object, std::nullopt},
        {MakeNullValue(), 0.0},
        {MakeBooleanValue(true), 1.0},
    };
    for (const auto& row : numbers) {
        const auto got = ValueToNumber(row.Value);
        ASSERT_EQ(got.has_value(), row.Expected.has_value()) << ValueToText(row.Value);
        if (got) {
            EXPECT_EQ(*got, *row.Expected);
        }
    }
    EXPECT_TRUE(std::isnan(*ValueToNumber(ValuesTestStr("nan"))));

    // A string is false only when it is empty, so "0" is true although its number is 0. NaN and
    // negative zero are false.
    EXPECT_FALSE(ValueToBoolean(ValuesTestNum(ValuesNaN)));
    EXPECT_FALSE(ValueToBoolean(ValuesTestNum(-0.0)));
    EXPECT_FALSE(ValueToBoolean(ValuesTestStr("")));
    EXPECT_TRUE(ValueToBoolean(ValuesTestStr("0")));
    EXPECT_FALSE(ValueToBoolean(MakeNullValue()));

    // Builtins match by name without regard to case, even under strict equality.
    TSimpleEventValue builtinA, builtinB;
    builtinA.Kind = builtinB.Kind = sevBuiltin;
    builtinA.TypeName = "Map";
    builtinB.TypeName = "mAP";
    EXPECT_TRUE(ValuesEqual(builtinA, builtinB, true));
}

TEST(ScriptValues, RemainderOfAnOverflowingQuotientDoesNotTrap)
{
    // 1e300 / 1e-10 overflows to infinity, and -1e300 / 3 is finite but far outside any 64-bit
    // integer. Converting such a quotient to an integer is undefined in C++. The loop asks only
    // for a result of number kind, not for a particular value.
    for (const auto& [l, r] : {std::pair{1e300, 1e-10}, std::pair{-1e300, 3.0}, std::pair{ValuesInf, 2.0},
             std::pair{1.0, ValuesNaN}}) {
        const auto result = ApplyArithmetic(ValuesTestNum(l), ValuesTestNum(r), "%");
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->Kind, sevNumber);
    }
}

TEST(ScriptValues, DoublingAStringStopsAtTheStringCap)
{
    TSimpleEventValue text = ValuesTestStr("ab");
    int doublings = 0;
    // The refused concatenation is the way out, and text then still holds the last string that
    // fitted. Starting from 2 units, 15 doublings reach 65536 and the 16th is refused.
    while (true) {
        const auto next = ApplyArithmetic(text, text, "+");
        if (!next)
            break;
        text = *next;
        // Ends the test if the cap ever stops working, instead of letting the string grow until
        // memory runs out.
        ASSERT_LT(++doublings, 64);
    }
    EXPECT_EQ(text.StringValue.size(), MaxScriptStringUnits); // 2 * 2^15 units
    // A result of exactly the cap is allowed; one unit more is not.
    EXPECT_FALSE(ApplyArithmetic(text, ValuesTestStr("x"), "+").has_value());
    // The cap counts UTF-16 units, not bytes: an emoji is two units in four bytes, so
    // 2 x 16384 emojis (131072 bytes) make exactly the cap.
    std::string emojis;
    for (int i = 0; i < 16384; ++i)
        emojis += "\xF0\x9F\x98\x80";
    const auto joined = ApplyArithmetic(ValuesTestStr(emojis), ValuesTestStr(emojis), "+");
    ASSERT_TRUE(joined.has_value());
    EXPECT_FALSE(ApplyArithmetic(*joined, ValuesTestStr("x"), "+").has_value());
}

TEST(ScriptValues, ArithmeticDrawsFromTheBudget)
{
    // The budget reads this variable through the lambda's reference, so it is declared first and
    // outlives the budget. Assigning to it moves the clock.
    int64_t now = 0;
    TScriptWorkBudget budget([&] { return now; });
    const auto one = ValuesTestNum(1);
    ASSERT_TRUE(ApplyArithmetic(one, one, "+", &budget).has_value());
    EXPECT_EQ(budget.StepsDrawn(), 1);
    now = TScriptWorkBudget::DeadlineMs + 1; // the deadline passes
    // The operands are the same as in the call that succeeded, so the deadline alone makes this
    // one fail.
    EXPECT_FALSE(ApplyArithmetic(one, one, "+", &budget).has_value());
    now = 0;
    EXPECT_FALSE(ApplyArithmetic(one, one, "+", &budget).has_value()); // spent stays spent
    // Without a budget argument the same addition is not limited, even after the budget above is
    // spent.
    EXPECT_TRUE(ApplyArithmetic(one, one, "+").has_value());
}

}
