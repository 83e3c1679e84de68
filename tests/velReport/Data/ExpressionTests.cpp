// The expression language as report authors meet it: results and kinds of expressions,
// every German message word for word, the deep-nesting guard, and texts with bracketed
// parts.

#include "ReportTestContext.h"

#include <gtest/gtest.h>

using namespace velReport;
using velReport::Testing::ShowValue;
using velReport::Testing::TReportTestContext;

namespace {

// The value as ShowValue writes it, or "!" and the message of the error.
std::string EvalOutcome(const std::string& text, TvrExpressionContext* context)
{
    // Compiling and evaluating share one try block, so a syntax error such as "1 +" and a runtime
    // error such as "1 / 0" come back in the same form. An exception of an unrelated class is not
    // turned into text and fails the calling test.
    try {
        TvrExpression expression(text);
        return ShowValue(expression.Evaluate(context));
    } catch (const EvrExpressionError& error) {
        return std::string("!") + error.what();
    }
}

std::unique_ptr<TvrDataTable> OrdersTable()
{
    TvrMemoryDataSource source("Orders");
    source.AddField("Amount", nftDecimal).AddField("Name", nftText).AddField("Qty", nftInteger);
    // Currency arguments count ten-thousandths: 105000 is 10,5, 24500 is 2,45 and -5000 is -0,5.
    // The null Qty in the second row and the null Name in the third let the aggregate cases tell
    // counted values from counted rows.
    source.AddRow({ TvrCurrencyArg { 105000 }, "Anna", 2 });
    source.AddRow({ TvrCurrencyArg { 24500 }, "Bert", nullptr });
    source.AddRow({ TvrCurrencyArg { -5000 }, nullptr, 5 });
    return std::make_unique<TvrDataTable>(source);
}

struct TExprCase {
    const char* Text;
    // Written the way EvalOutcome returns it: kind, colon and text for a value, "!" and the
    // message for an error.
    const char* Expected;
};

} // namespace

TEST(ReportExpressions, ValuesKindsAndMessagesOfTheLanguage)
{
    // The rows pin rounding and precedence as well as results. Decimals round halves to even at
    // the fourth place: 1.23445 becomes 1,2344 and 1.23455 becomes 1,2346. ROUND takes halves away
    // from zero instead, so ROUND(2.5) is 3 and ROUND(-2.5) is -3. Because mod binds tighter than
    // minus, "-9223372036854775807 - 1 mod -1" subtracts 0. The bracketed form takes the smallest
    // int64 mod -1, which is undefined for the C++ operator % and has to give 0 here.
    const TExprCase cases[] = {
        // Arithmetic classes.
        { "10 / 4", "dec:2,5" },
        { "7 mod 3", "int:1" },
        { "-7 mod 3", "int:-1" },
        { "7 mod -3", "int:1" },
        { "1 / 0", "!Division durch null." },
        { "1 mod 0", "!Division durch null." },
        { "1.5 mod 0", "!Division durch null." },
        { "2 * 3 + 1", "int:7" },
        { "2 + 3 * 4 - 1", "int:13" },
        { "(2 + 3) * 4", "int:20" },
        { "1.5 * 1.5", "dec:2,25" },
        { "0.0001 * 0.5", "dec:0" }, // 0,00005 to even
        { "0.0003 * 0.5", "dec:0,0002" }, // 0,00015 to even
        { "1 / 3", "dec:0,3333" },
        { "2 / 3", "dec:0,6667" },
        { "5.5 mod 2", "dec:1,5" },
        { "-5.5 mod 2", "dec:-1,5" },
        { "9223372036854775807 + 1", "int:-9223372036854775808" },
        { "-9223372036854775807 - 1 mod -1", "int:-9223372036854775807" },
        { "(-9223372036854775807 - 1) mod -1", "int:0" },
        { "-(-9223372036854775807 - 1)", "int:-9223372036854775808" },
        { "9223372036854775808", "!Ungültige Zahl \"9223372036854775808\"." },
        { "1.2.3", "!Ungültige Zahl \"1.2.3\"." },
        { "1.23456", "dec:1,2346" },
        { "1.23455", "dec:1,2346" },
        { "1.23445", "dec:1,2344" },
        // Texts and numbers.
        { "1 + '2'", "str:12" },
        { "'5' * 2", "dec:10" },
        { "'1,5' * 2", "dec:3" },
        { "'abc' * 2", "!\"abc\" ist keine Zahl." },
        { "'1.234,5' * 1", "!\"1.234,5\" ist keine Zahl." },
        { "'a' & 'b' & 1", "str:ab1" },
        { "\"it's\" + 'x'", "str:it'sx" },
        { "'don''t'", "str:don't" },
        { "true + 'x'", "str:Jax" },
        { "1.5 + ''", "str:1,5" },
        // Null rules.
        { "null + 1", "null:" },
        { "not null", "bool:Ja" },
        { "null = null", "bool:Ja" },
        { "null < 0", "bool:Ja" },
        { "null = ''", "bool:Nein" },
        { "-null", "null:" },
        // Comparison.
        { "1 = '1'", "bool:Ja" },
        { "2.5 = '2,5'", "bool:Ja" },
        { "true = 'Ja'", "bool:Ja" },
        { "false < true", "bool:Ja" },
        { "'a' < 'b'", "bool:Ja" },
        { "'B' < 'a'", "bool:Ja" },
        { "1 = 1.0", "bool:Ja" },
        { "'10' < '9'", "bool:Ja" },
        { "1 = 2 = false", "bool:Ja" },
        { "not 1 = 2", "bool:Ja" },
        // Logic and laziness.
        { "true and 1 / 0 = 1 or true", "!Division durch null." },
        { "false and 1 / 0", "bool:Nein" },
        { "true or 1 / 0", "bool:Ja" },
        { "1 and 'true'", "bool:Ja" },
        { "not not true", "bool:Ja" },
        { "- -1", "int:1" },
        { "+1", "int:1" },
        { "+ -1", "!Wert erwartet." },
        { "-'2'", "dec:-2" },
        { "-true", "dec:-1" },
        // Functions.
        { "ROUND(2.345, 2)", "dec:2,35" },
        { "ROUND(-2.345, 2)", "dec:-2,35" },
        { "ROUND(2.345, 7)", "dec:2,345" },
        { "ROUND(2.5)", "dec:3" },
        { "ROUND(-2.5)", "dec:-3" },
        { "ROUND(7)", "int:7" },
        { "ROUND(null, 2)", "null:" },
        { "IF(1 > 0, 'ja', 1/0)", "str:ja" },
        { "IIF(0, 1/0, 'nein')", "str:nein" },
        { "if(1, 2)", "!IF: falsche Anzahl Argumente (2)." },
        { "COALESCE(null, '', 'x')", "str:" },
        { "COALESCE(null, null)", "null:" },
        { "COALESCE()", "!COALESCE: falsche Anzahl Argumente (0)." },
        { "foo(1)", "!Unbekannte Funktion \"FOO\"." },
        { "foo(1/0)", "!Division durch null." },
        { "MID('abcdef', 2, 3)", "str:bcd" },
        { "MID('abc', 0, 2)", "str:ab" },
        { "MID('abc', 4)", "str:" },
        { "MID('abc', 2)", "str:bc" },
        { "MID('abc', 2, -1)", "str:" },
        { "RIGHT('abc', 5)", "str:abc" },
        { "RIGHT('abc', 0)", "str:" },
        { "RIGHT('abc', 2)", "str:bc" },
        { "LEFT('abc', -1)", "str:" },
        { "LEFT('abc', 9)", "str:abc" },
        { "LEFT('äöü', 2)", "str:äö" },
        { "LEN('äb')", "int:2" },
        { "LEN('😀')", "int:2" },
        { "LEN(null)", "int:0" },
        { "UPPER('straße äö')", "str:STRAßE ÄÖ" }, // one code point to one
        { "LOWER('ÄÖ ABC')", "str:äö abc" },
        { "TRIM('  a b  ')", "str:a b" },
        { "ABS(-3)", "int:3" },
        { "ABS(-2.5)", "dec:2,5" },
        { "ABS('-2')", "dec:2" },
        { "INT(3.7)", "int:3" },
        { "INT(-3.7)", "int:-3" },
        { "STR(42)", "str:42" },
        { "ISNULL('')", "bool:Ja" },
        { "ISNULL(0)", "bool:Nein" },
        { "FORMAT(1234.5, '#,##0.00')", "str:1.234,50" },
        { "FORMAT(-1234.5, '#,##0.00')", "str:-1.234,50" },
        { "FORMAT(7, '000')", "str:007" },
        { "FORMAT('x', '0.00')", "str:x" },
        { "FORMATDATE(null, 'dd.mm.yyyy')", "str:" },
        { "FORMATDATE('2024-03-05T08:09:00', 'dd.mm.yyyy hh:nn')", "str:05.03.2024 08:09" },
        { "FORMATDATE('05.03.2024', 'd.m.yy')", "str:5.3.24" },
        { "FORMATDATE('x', 'dd')", "!\"x\" ist kein Datum." },
        { "YEAR('05.03.2024')", "int:2024" },
        { "MONTH('2024-03-05')", "int:3" },
        { "DAY('2024-03-05')", "int:5" },
        { "UPPER(1, 2)", "!UPPER: falsche Anzahl Argumente (2)." },
        { "SUM(1, 2)", "!SUM: falsche Anzahl Argumente (2)." },
        { "COUNT(1, 2)", "!COUNT: falsche Anzahl Argumente (2)." },
        { "SUM(Amount)", "!SUM ist hier nicht möglich (nur im Gruppen- oder Reportfuß)." },
        { "COUNT()", "!COUNT ist hier nicht möglich (nur im Gruppen- oder Reportfuß)." },
        // Names and syntax.
        { "Unbekannt", "!Unbekannter Name \"Unbekannt\"." },
        { "`Order Lines`.`Unit Price`", "!Unbekannter Name \"Order Lines.Unit Price\"." },
        { "a.1", "!Unerwartetes Zeichen \".\"." },
        { "1e5", "!Unerwartet: \"e5\"." },
        { "a.", "!Unerwartetes Zeichen \".\"." },
        { "1 # 2", "!Unerwartetes Zeichen \"#\"." },
        { "", "!Leerer Ausdruck." },
        { "   ", "!Leerer Ausdruck." },
        { "1 2", "!Unerwartet: \"2\"." },
        { "(1 + 2", "!\")\" erwartet." },
        { "upper('a'", "!upper: \")\" erwartet." },
        { "'abc", "!Text ohne schließendes Anführungszeichen." },
        { "`abc", "!Name ohne schließendes `." },
        { "1 +", "!Wert erwartet." },
        { "TRUE", "bool:Ja" },
        { "Null", "null:" },
    };
    // A null context knows no names and no aggregates, which is why "Unbekannt" and SUM(Amount)
    // expect errors. EXPECT_EQ goes on after a mismatch, and the streamed text names the row that
    // failed.
    for (const TExprCase& c : cases)
        EXPECT_EQ(EvalOutcome(c.Text, nullptr), c.Expected) << c.Text;
}

TEST(ReportExpressions, DatesPrintAndCountDays)
{
    TReportTestContext context; // runs on 5 March 2024 at 14:30
    // Dates are day numbers: 5 March 2024 is 45356, so "1 + Date" gives the decimal 45357, while
    // "Date + 1" stays a date. 14:30 is about 0.604 of a day, hence the comparison with 0.6. ISO
    // texts with an offset are compared in UTC: 01:00 at +01:00 is midnight UTC and therefore
    // equals Date.
    const TExprCase cases[] = {
        { "Date", "date:05.03.2024" },
        { "Now", "date:05.03.2024 14:30" },
        { "Time", "date:14:30" },
        { "Date + 1", "date:06.03.2024" },
        { "Date - 0.5", "date:04.03.2024 12:00" },
        { "Date - '2024-03-01'", "!\"2024-03-01\" ist keine Zahl." },
        { "Date + 'x'", "str:05.03.2024x" },
        { "Date - Date", "float:0" },
        { "Now - Date > 0.6", "bool:Ja" },
        { "1 + Date", "dec:45357" },
        { "Date = '05.03.2024'", "bool:Ja" },
        { "Date > '2024-03-04T23:00:00Z'", "bool:Ja" },
        { "Date = '2024-03-05T01:00:00+01:00'", "bool:Ja" },
        { "Date < 'morgen'", "!\"morgen\" ist kein Datum." },
        { "FORMATDATE(Now, 'dd.mm.yyyy hh:nn:ss')", "str:05.03.2024 14:30:00" },
        { "FORMAT(Date, 'yyyy-mm-dd')", "str:2024-03-05" },
        { "YEAR(Date) * 100 + MONTH(Date)", "int:202403" },
    };
    for (const TExprCase& c : cases)
        EXPECT_EQ(EvalOutcome(c.Text, &context), c.Expected) << c.Text;
}

TEST(ReportExpressions, NamesParametersFieldsAndAggregatesComeFromTheContext)
{
    TReportTestContext context;
    // Row 0 is current, so plain field names read Anna's row.
    context.AddTable(OrdersTable(), 0);
    // Keys are lower case because ResolveName lowers the name before the lookup: "Param.Kunde"
    // finds "kunde", and a key in mixed case would never match.
    context.Params["kunde"] = { TReportTestContext::ptText, "Brimvale" };
    context.Params["anzahl"] = { TReportTestContext::ptInteger, "12" };
    // A parameter without a value resolves to null, unlike "Param.Fehlt", which has no entry and
    // ends as an unknown name.
    context.Params["leer"] = { TReportTestContext::ptText, std::nullopt };
    // These run before SetAggregation, so Aggregate finds no table and returns false, which the
    // expression reports as SUM not being possible here. TotalPages is still negative and yields
    // its placeholder text.
    const TExprCase before[] = {
        { "Orders.Amount", "dec:10,5" },
        { "orders.name & ' / ' & Orders.Qty", "str:Anna / 2" },
        { "Param.Kunde", "str:Brimvale" },
        { "Param.Anzahl + 1", "int:13" },
        { "Param.Leer", "null:" },
        { "Param.Fehlt", "!Unbekannter Name \"Param.Fehlt\"." },
        { "Orders.Fehlt", "!Unbekannter Name \"Orders.Fehlt\"." },
        { "SUM(Orders.Amount)", "!SUM ist hier nicht möglich (nur im Gruppen- oder Reportfuß)." },
        { "Page & '/' & TotalPages", "str:1/\uE000TP\uE000" },
        { "Title", "str:Monatsbericht" },
    };
    for (const TExprCase& c : before)
        EXPECT_EQ(EvalOutcome(c.Text, &context), c.Expected) << c.Text;

    // Both ends are included, so 0 to 2 covers all three orders.
    context.SetAggregation("Orders", 0, 2);
    // The sum is 10,5 + 2,45 - 0,5 = 12,45 and the average a third of it, 4,15. COUNT() counts
    // rows, while COUNT(Orders.Name) leaves out the null and gives 2. The argument is evaluated
    // for each row before adding up: Amount * 2 sums to 24,9, and divided by 3 rows that is 8,3.
    const TExprCase aggregates[] = {
        { "SUM(Orders.Amount)", "dec:12,45" }, { "COUNT()", "int:3" }, { "COUNT(Orders.Name)", "int:2" },
        { "SUM(Orders.Qty)", "int:7" }, { "AVG(Orders.Amount)", "dec:4,15" }, { "MIN(Orders.Amount)", "dec:-0,5" },
        { "MAX(Orders.Name)", "str:Bert" }, { "SUM(Orders.Amount * 2) / COUNT()", "dec:8,3" },
        { "IF(COUNT() > 2, 'viele', 'wenige')", "str:viele" }, { "SUM(1)", "int:3" },
        { "Orders.Name", "str:Anna" }, // the current row is back after the aggregate
    };
    for (const TExprCase& c : aggregates)
        EXPECT_EQ(EvalOutcome(c.Text, &context), c.Expected) << c.Text;
}

TEST(ReportExpressions, CollectNamesAndHasAggregateWalkTheWholeTree)
{
    // Names recur in other places and spellings (a and A, b inside SUM), so the test covers both
    // the walk through nested calls and the dropping of duplicates.
    TvrExpression expression("IF(a > b, UPPER(`Order Lines`.Name), A + c) & SUM(x * b)");
    // Names already in the list count as seen: c stays first and is not added again when the walk
    // meets it.
    std::vector<std::string> names = { "c" };
    expression.CollectNames(names);
    // New names follow in the order of their first appearance. Duplicates are found without regard
    // to case, so A adds nothing after a, and the quoted name arrives without its backticks.
    EXPECT_EQ(names, (std::vector<std::string> { "c", "a", "b", "Order Lines.Name", "x" }));
    EXPECT_TRUE(expression.HasAggregate());
    // The aggregate sits below both + and ROUND, so a look at the root node alone would miss it.
    EXPECT_TRUE(TvrExpression("1 + ROUND(MAX(x), 2)").HasAggregate());
    // A name that merely begins like SUM is no aggregate.
    EXPECT_FALSE(TvrExpression("ROUND(x, 2) + summe").HasAggregate());
    // The text comes back exactly as passed in, backticks and spacing included.
    EXPECT_EQ(expression.Text(), "IF(a > b, UPPER(`Order Lines`.Name), A + c) & SUM(x * b)");
}

// Hostile nesting is refused with its position instead of exhausting the stack, and long
// flat chains (which build deep trees without nesting) are bounded too.
TEST(ReportExpressions, DeepNestingIsRefusedWithItsPosition)
{
    // Positions count from 1: 256 brackets are accepted, and the 257th character opens one too
    // many.
    const std::string tooDeep = "Zu tiefe Verschachtelung an Position 257 (höchstens 256 Ebenen).";
    const size_t n = 100000;
    // The position reported is that of the first token beyond 256 levels, so it depends on the
    // length of the repeated piece.
    const std::pair<std::string, std::string> cases[] = {
        { std::string(n, '(') + "1" + std::string(n, ')'), tooDeep },
        { [&] {
             // Each "not " takes four characters, so the 257th begins at 256 * 4 + 1 = 1025.
             std::string s;
             for (size_t k = 0; k < n; ++k)
                 s += "not ";
             return s + "true";
         }(),
            "Zu tiefe Verschachtelung an Position 1025 (höchstens 256 Ebenen)." },
        { [&] {
             // Each "- " takes two characters, so the 257th begins at 256 * 2 + 1 = 513.
             std::string s;
             for (size_t k = 0; k < n; ++k)
                 s += "- ";
             return s + "1";
         }(),
            "Zu tiefe Verschachtelung an Position 513 (höchstens 256 Ebenen)." },
        { [&] {
             // Each "UPPER(" takes six characters, which gives 256 * 6 + 1 = 1537: the start of
             // the function name, not its bracket.
             std::string s;
             for (size_t k = 0; k < n; ++k)
                 s += "UPPER(";
             return s + "'x'" + std::string(n, ')');
         }(),
            "Zu tiefe Verschachtelung an Position 1537 (höchstens 256 Ebenen)." },
    };
    // Twelve characters are enough to tell the cases apart; the whole text would flood the output
    // with more than 100000 characters.
    for (const auto& [text, message] : cases)
        EXPECT_EQ(EvalOutcome(text, nullptr), "!" + message) << text.substr(0, 12);

    // 256 levels still compile and evaluate.
    EXPECT_EQ(EvalOutcome(std::string(256, '(') + "1" + std::string(256, ')'), nullptr), "int:1");
    // A flat chain nests nothing in the source, but each + puts the tree built so far below a new
    // node, so the height grows by one per operator. 1000 additions stay within the 1024 levels.
    std::string chain = "1";
    for (int k = 0; k < 1000; ++k)
        chain += " + 1";
    EXPECT_EQ(EvalOutcome(chain, nullptr), "int:1001");
    for (int k = 0; k < 100000; ++k)
        chain += " + 1";
    // The k-th plus stands at position 4k - 1, so 4095 belongs to the 1024th. Together with the
    // leaf its node would make 1025 levels.
    EXPECT_EQ(EvalOutcome(chain, nullptr), "!Zu tiefe Verschachtelung an Position 4095 (höchstens 1024 Ebenen).");
}

TEST(ReportExpressions, ExceptionsOfTheContextPassThrough)
{
    struct TThrowingContext : TvrExpressionContext {
        // Evaluate has to let this exception out unchanged. VrEvaluateTemplate behaves
        // differently: it turns even a thrown int into a message.
        bool ResolveName(const std::string&, TvrValue&) override { throw std::logic_error("Kontextfehler"); }
    } context;
    TvrExpression expression("x + 1");
    EXPECT_THROW(expression.Evaluate(&context), std::logic_error);
    TvrValue value;
    // The qualified call reaches the base class's own Aggregate, which refuses by returning false
    // and leaves the value null. A context that overrides only ResolveName therefore offers no
    // aggregates.
    EXPECT_FALSE(context.TvrExpressionContext::Aggregate(agSum, nullptr, value));
    EXPECT_TRUE(value.IsNull());
}

// The flag of a part is true for an expression, whose text comes without the outer brackets, and
// false for literal text.
TEST(ReportTemplates, SplitPartsAsWritten)
{
    using P = std::vector<TvrTextPart>;
    // A doubled "[[" stands for one literal bracket, so "[[x]" is the text "[x]". Inside an
    // expression brackets nest, and those within quotes do not count, so "[ 'x]' ]" ends at its
    // last bracket. An opening bracket that is never closed stays text, as a part of its own after
    // "x ". "[]" yields an expression with empty text, while an empty template yields no parts at
    // all.
    const std::pair<std::string, P> cases[] = {
        { "Summe: [SUM(x)] €", P { { false, "Summe: " }, { true, "SUM(x)" }, { false, " €" } } },
        { "[[x]", P { { false, "[x]" } } },
        { "[a", P { { false, "[a" } } },
        { "x [a", P { { false, "x " }, { false, "[a" } } },
        { "[ 'x]' ]", P { { true, " 'x]' " } } },
        { "[\"]\"]", P { { true, "\"]\"" } } },
        { "[a[b]c]d", P { { true, "a[b]c" }, { false, "d" } } },
        { "[]", P { { true, "" } } },
        { "a]b", P { { false, "a]b" } } },
        { "", P {} },
    };
    for (const auto& [text, parts] : cases)
        EXPECT_EQ(VrSplitTextParts(text), parts) << text;
}

TEST(ReportTemplates, FailingPartsStayAsWrittenWithOneMessageEach)
{
    TReportTestContext context;
    // Row 1 is current, so Orders.Name is Bert and Orders.Amount is 2,45.
    context.AddTable(OrdersTable(), 1);
    const struct {
        const char* Text;
        const char* Format;
        const char* Expected;
        // One entry for each failing part, in template order: the part with its brackets, a colon
        // and the error message.
        std::vector<std::string> Messages;
    } cases[] = {
        { "Summe: [SUM(Amount)]", "", "Summe: [SUM(Amount)]",
            { "[SUM(Amount)]: SUM ist hier nicht möglich (nur im Gruppen- oder Reportfuß)." } },
        { "[[x]", "", "[x]", {} },
        { "[a", "", "[a", {} },
        { "[ 'x]' ]", "", "x]", {} },
        { "ohne Klammern", "", "ohne Klammern", {} },
        { "[Orders.Name]: [Orders.Amount] €", "", "Bert: 2,45 €", {} },
        { "[Orders.Amount]", "#,##0.00", "2,45", {} },
        { "[1/0] und [1 +] und [Orders.Name]", "", "[1/0] und [1 +] und Bert",
            { "[1/0]: Division durch null.", "[1 +]: Wert erwartet." } },
        { "[]", "", "[]", { "[]: Leerer Ausdruck." } },
    };
    for (const auto& c : cases) {
        // A new list for each case keeps the messages of earlier templates out of the comparison.
        std::vector<std::string> messages;
        // A failing part does not stop the ones after it: the case with "[1/0]" and "[1 +]" still
        // ends in Bert. The first fails in evaluation, the second in compiling, and both are
        // reported alike.
        EXPECT_EQ(VrEvaluateTemplate(c.Text, &context, c.Format, &messages), c.Expected) << c.Text;
        EXPECT_EQ(messages, c.Messages) << c.Text;
        // Without a message list, and the second time (compiled text kept), the same text.
        EXPECT_EQ(VrEvaluateTemplate(c.Text, &context, c.Format), c.Expected) << c.Text;
    }
    // A long text (compiled on every call rather than kept) expands the same way.
    std::string longText;
    // 3000 pieces of 14 characters make a template of 42000 characters.
    for (int k = 0; k < 3000; ++k)
        longText += "[Orders.Name] ";
    std::string expanded = VrEvaluateTemplate(longText, &context, "");
    // Each piece becomes "Bert" and its blank, five characters.
    EXPECT_EQ(expanded.size(), 3000u * 5);
    EXPECT_EQ(expanded.substr(0, 10), "Bert Bert ");
    // Aggregates are handed to the context.
    context.SetAggregation("Orders", 0, 2);
    // The pattern applies to the value of the expression and leaves the literal "Summe: " alone.
    EXPECT_EQ(VrEvaluateTemplate("Summe: [SUM(Orders.Amount)]", &context, "#,##0.00"), "Summe: 12,45");
    // A context exception of any class is caught there.
    struct TOddContext : TvrExpressionContext {
        // A thrown int carries no message of its own, so the entry expected below is the general
        // "Unbekannter Fehler.".
        bool ResolveName(const std::string&, TvrValue&) override { throw 42; }
    } odd;
    std::vector<std::string> messages;
    EXPECT_EQ(VrEvaluateTemplate("a [x] b", &odd, "", &messages), "a [x] b");
    EXPECT_EQ(messages, std::vector<std::string> { "[x]: Unbekannter Fehler." });
}

TEST(ReportExpressions, FloatsFromTheContextKeepTheirKind)
{
    struct TFloatContext : TvrExpressionContext {
        bool ResolveName(const std::string& name, TvrValue& value) override
        {
            // The comma operator assigns the value first and then yields true as the return value.
            // The comparison is exact, so "X" would be unknown here.
            if (name == "x")
                return value = TvrValue::FromFloat(1234.5678), true;
            if (name == "y")
                return value = TvrValue::FromFloat(-2.5), true;
            return false;
        }
    } context;
    // A float operand makes the arithmetic result a float, whatever number stands on the other
    // side. mod keeps the sign of the dividend: 7 mod -2,5 is 7 - 5 = 2. INT cuts y toward zero to
    // -2, whereas ROUND takes it to -3. ROUND(x, -2) rounds to hundreds, and ROUND(x, 400) returns
    // x unchanged, since 10 to the power of 400 is beyond the range of a double.
    const TExprCase cases[] = {
        { "ROUND(x, 2)", "float:1234,57" },
        { "ROUND(x, -2)", "float:1200" },
        { "ROUND(y)", "float:-3" },
        { "ROUND(x, 400)", "float:1234,5678" },
        { "ABS(y)", "float:2,5" },
        { "-y", "float:2,5" },
        { "x + 1", "float:1235,5678" },
        { "y * 2", "float:-5" },
        { "7 / y", "float:-2,8" },
        { "7 mod y", "float:2" },
        { "y / 0", "!Division durch null." },
        { "y mod 0.0", "!Division durch null." },
        { "INT(y)", "int:-2" },
        { "x = 1234.5678", "bool:Ja" },
        { "FORMAT(x, '#,##0.00')", "str:1.234,57" },
    };
    for (const TExprCase& c : cases)
        EXPECT_EQ(EvalOutcome(c.Text, &context), c.Expected) << c.Text;
}

// Letters, digits and white space of every script: names, numbers and blanks as Unicode
// classifies them.
TEST(ReportExpressions, UnicodeNamesDigitsAndBlanks)
{
    // Handing the name back as a string shows how the parser spells it when it asks the context.
    struct TEchoContext : TvrExpressionContext {
        bool ResolveName(const std::string& name, TvrValue& value) override { return value = TvrValue::FromString(name), true; }
    } context;
    const TExprCase cases[] = {
        { "Größe.Länge", "str:Größe.Länge" },
        { "\u00A01\u2003+\u30002", "int:3" },
        { "Ωμέγα_2", "str:Ωμέγα_2" },
        { "\u0663", "!Ungültige Zahl \"\u0663\"." },
        { "a\u0663", "str:a\u0663" },
        { "`a.b`.c", "str:a.b.c" },
        { "Upper('ä') = 'Ä'", "bool:Ja" },
        { "größe(1)", "!Unbekannte Funktion \"GRÖßE\"." },
        { "1 € 2", "!Unerwartetes Zeichen \"€\"." },
    };
    for (const TExprCase& c : cases)
        EXPECT_EQ(EvalOutcome(c.Text, &context), c.Expected) << c.Text;
}

// A tree far deeper than the parser allows (as a caller could build one) is freed without
// recursing once per level.
TEST(ReportExpressions, DeepTreesAreFreedWithoutRecursion)
{
    TvrExprNodePtr node(new TConstNode(TvrValue::FromBool(true)));
    // Each round moves the whole tree into a new node and makes that node the root, which gives a
    // million levels without passing the parser's limits.
    for (int k = 0; k < 1000000; ++k)
        node = TvrExprNodePtr(new TUnaryNode("not", std::move(node)));
    // The call node on top makes the release pass through an argument list as well as through
    // unary nodes.
    std::vector<TvrExprNodePtr> args;
    args.push_back(std::move(node));
    args.push_back(TvrExprNodePtr(new TConstNode(TvrValue::FromInt(1))));
    TvrExprNodePtr call(new TCallNode("COALESCE", std::move(args)));
    // The constant counts 1, the "not" nodes 1000000 and the call 1. Only the higher argument
    // matters, so the second one adds nothing.
    EXPECT_EQ(call->Height, 1000002);
    // Released here so that the end of the test is reached only after the tree is gone. One nested
    // call per level would need a million stack frames and would probably crash the process
    // instead of failing an expectation.
    call.reset();
    SUCCEED();
}
