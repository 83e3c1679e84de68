// The run context: names, parameters, fields and aggregates as the engine resolves them.

#include "RenderTestSupport.h"

#include <gtest/gtest.h>

using namespace velReport;
using namespace velReport::RenderTesting;

namespace {

// Evaluates single expressions against an engine whose result is open but which has rendered no
// page. Page, line, current row and aggregate scope are set by hand where a test needs them.
class RunContext : public ::testing::Test {
protected:
    void SetUp() override
    {
        Report = NewRenderTestReport();
        auto values = std::make_shared<TvrMemoryDataSource>("Werte");
        // Both fields are declared as text, yet the rows hold integers, a float, a decimal and
        // nulls. The tests depend on the values keeping their own kinds. By row index, v is 1, 2,
        // 2, 2.5, 0.5, null, 1, 2, and s is "b", "a" and then null.
        values->AddField("v", nftText).AddField("s", nftText);
        values->AddValues({TvrValue::FromInt(1), TvrValue::FromString("b")});
        values->AddValues({TvrValue::FromInt(2), TvrValue::FromString("a")});
        values->AddValues({TvrValue::FromInt(2), TvrValue::Null()});
        values->AddValues({TvrValue::FromFloat(2.5), TvrValue::Null()});
        // Decimals count in ten-thousandths, so 5000 is 0.5.
        values->AddValues({TvrValue::FromDecimal(5000), TvrValue::Null()});
        values->AddValues({TvrValue::Null(), TvrValue::Null()});
        values->AddValues({TvrValue::FromInt(1), TvrValue::Null()});
        values->AddValues({TvrValue::FromInt(2), TvrValue::Null()});
        Report->RegisterDataSource(values);
        auto empty = std::make_shared<TvrMemoryDataSource>("Leer");
        empty->AddField("v", nftInteger);
        Report->RegisterDataSource(empty);
        Engine = std::make_unique<TvrRenderEngine>(*Report, kRenderTestNow, nullptr);
        Engine->BeginResult();
    }

    TvrValue Eval(const std::string& AText)
    {
        TvrExpression expression(AText);
        return expression.Evaluate(&Engine->Context());
    }
    // Returns the message of the exception, or an empty text when the evaluation succeeds, so an
    // empty result means "no error".
    std::string EvalError(const std::string& AText)
    {
        try {
            Eval(AText);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // Limits aggregates to the listed rows. The list has to be set after SetAggregateScope, which
    // drops an earlier one, and the range 0 to -1 is empty, so only the list can supply rows.
    void Scope(const std::vector<int>& ARows)
    {
        Engine->SetAggregateScope(Engine->Table("werte"), 0, -1);
        Engine->Context().FAggRows = ARows;
    }

    // The engine refers to the report. Members are destroyed in reverse order, so Engine, declared
    // second, goes first.
    std::unique_ptr<TvrReport> Report;
    std::unique_ptr<TvrRenderEngine> Engine;
};

} // namespace

TEST_F(RunContext, BuiltInNamesInAnyCase)
{
    Engine->Context().FPage = 7;
    Engine->Context().FLine = 3;
    for (const char* name : {"page", "PAGE", "Page"})
        EXPECT_EQ(Eval(name).AsText(), "7") << name;
    EXPECT_EQ(Eval("line").AsInteger(), 3);
    EXPECT_EQ(Eval("TITLE").AsText(), "Probe");
    EXPECT_EQ(Eval("date").Kind, vkDate);
    // The time is a day number with the time of day as its fraction: 45356.5 splits into the date
    // 45356.0 and the time 0.5, which is noon.
    EXPECT_DOUBLE_EQ(Eval("Date").T, 45356.0);
    EXPECT_DOUBLE_EQ(Eval("time").T, 0.5);
    EXPECT_DOUBLE_EQ(Eval("now").T, kRenderTestNow);
    // The number of pages is not known while pages are still being made, so the name gives a
    // placeholder text instead of a number.
    EXPECT_EQ(Eval("totalpages").S, VrTotalPagesPlaceholder);
    EXPECT_EQ(VrTotalPagesPlaceholder, "\xEE\x80\x80TP\xEE\x80\x80");
}

// A text that does not fit its type raises no error. Numbers become 0, so "12a" is 0 and not 12, a
// boolean becomes false, and a date stays the text it was. An empty number is null, not 0. The
// date with an offset is turned to UTC: 12:00 at +02:00 gives 10:00.
TEST_F(RunContext, ParametersByType)
{
    struct TCase {
        TvrParameterType Type;
        const char* Text;
        TvrValue Expected;
    };
    const TCase cases[] = {
        {ptInteger, "12a", TvrValue::FromInt(0)},
        {ptInteger, "42", TvrValue::FromInt(42)},
        {ptNumber, "1,5", TvrValue::FromFloat(1.5)},
        {ptNumber, "inf", TvrValue::FromFloat(0)},
        {ptNumber, "nan", TvrValue::FromFloat(0)},
        {ptNumber, "", TvrValue::Null()},
        {ptInteger, "", TvrValue::Null()},
        {ptBoolean, "TRUE", TvrValue::FromBool(true)},
        {ptBoolean, "ja", TvrValue::FromBool(false)},
        {ptDate, "2024-03-05T12:00:00+02:00", TvrValue::FromDate(VrEncodeDateTime(2024, 3, 5, 10, 0, 0))},
        {ptDate, "2024-03-05", TvrValue::FromDate(VrEncodeDate(2024, 3, 5))},
        {ptDate, "morgen", TvrValue::FromString("morgen")},
        {ptText, "frei", TvrValue::FromString("frei")},
    };
    for (const TCase& c : cases) {
        // Each case replaces the whole list, and the engine sees it at the next evaluation. The
        // parameter is named "P" but asked for as "Param.p".
        Report->Parameters = {TvrReportParameter {"P", "P", c.Type, c.Text, {}, false}};
        TvrValue value = Eval("Param.p");
        EXPECT_EQ(value.Kind, c.Expected.Kind) << c.Text;
        if (value.Kind == vkDate) {
            // Dates are floating-point day numbers, so they are compared with a tolerance of 1e-9
            // days, less than a tenth of a millisecond.
            EXPECT_NEAR(value.T, c.Expected.T, 1e-9) << c.Text;
        } else {
            EXPECT_EQ(value.CompareTo(c.Expected), 0) << c.Text << " gave " << value.AsText();
        }
    }
    // A parameter that does not exist is an error, while one with an empty text was null above.
    Report->Parameters.clear();
    EXPECT_EQ(EvalError("Param.p"), "Unbekannter Name \"Param.p\".");
}

// Without a current row a field reads row zero, here "b"; after SetRow it reads row 1, "a". A
// source without rows gives null. An unknown field, or a source named without a field, is an error
// that repeats the name as written.
TEST_F(RunContext, FieldsReadTheCurrentRowOrRowZero)
{
    EXPECT_EQ(Eval("werte.s").AsText(), "b");
    EXPECT_EQ(Eval("WERTE.S").AsText(), "b");
    Engine->Context().SetRow(Engine->Table("Werte"), 1);
    EXPECT_EQ(Eval("werte.s").AsText(), "a");
    EXPECT_TRUE(Eval("leer.v").IsNull());
    EXPECT_EQ(EvalError("werte.fehlt"), "Unbekannter Name \"werte.fehlt\".");
    EXPECT_EQ(EvalError("werte"), "Unbekannter Name \"werte\".");
}

// The kind of a sum follows its values: 1 + 2 stays an integer, 1 + 2.5 becomes a float, and 1 +
// 0.5 with a decimal becomes a decimal. The average of 1, 2 and 2 is a decimal rounded to four
// places, 1.6667. COUNT() counts rows and COUNT(werte.v) only values, so the null in row 5 makes 3
// and 2.
TEST_F(RunContext, Aggregates)
{
    struct TCase {
        const char* Expression;
        std::vector<int> Rows;
        TvrValueKind Kind;
        const char* Text;
    };
    const TCase cases[] = {
        {"SUM(werte.v)", {0, 3}, vkFloat, "3,5"},
        {"SUM(werte.v)", {0, 1}, vkInt, "3"},
        {"SUM(werte.v)", {0, 4}, vkDecimal, "1,5"},
        {"AVG(werte.v)", {0, 1, 2}, vkDecimal, "1,6667"},
        {"COUNT()", {0, 1, 5}, vkInt, "3"},
        {"COUNT(werte.v)", {0, 1, 5}, vkInt, "2"},
        {"MIN(werte.s)", {0, 1, 2}, vkString, "a"},
        {"MAX(werte.s)", {0, 1, 2}, vkString, "b"},
    };
    for (const TCase& c : cases) {
        Scope(c.Rows);
        TvrValue value = Eval(c.Expression);
        EXPECT_EQ(value.Kind, c.Kind) << c.Expression;
        EXPECT_EQ(value.AsText(), c.Text) << c.Expression;
    }
}

// Over no rows SUM is the integer 0 and COUNT is 0, while AVG has nothing to divide by and gives
// null. MIN also gives null when each row in scope holds null.
TEST_F(RunContext, AggregatesOverNothing)
{
    Engine->SetAggregateScope(Engine->Table("werte"), 0, -1);
    EXPECT_EQ(Eval("SUM(werte.v)").Kind, vkInt);
    EXPECT_EQ(Eval("SUM(werte.v)").I, 0);
    EXPECT_TRUE(Eval("AVG(werte.v)").IsNull());
    EXPECT_EQ(Eval("COUNT()").I, 0);
    Scope({2, 3, 4});
    EXPECT_TRUE(Eval("MIN(werte.s)").IsNull());
    // The range is used when no row list is set: rows 5 to 7 are null, 1, 2.
    Engine->SetAggregateScope(Engine->Table("werte"), 5, 7);
    // The null in row 5 counts neither in the sum nor in the divisor: (1 + 2) / 2 = 1.5, where
    // three rows would give 1.
    EXPECT_EQ(Eval("AVG(werte.v)").AsText(), "1,5");
}

TEST_F(RunContext, AverageTiesGoToTheEvenDigit)
{
    // Ten-thousandths: (1 + 2) / 2 = 1.5 goes up to 2, (1 + 0) / 2 = 0.5 down to 0,
    // (1 + 4) / 2 = 2.5 down to 2, (4 + 3) / 2 = 3.5 up to 4; a null is not counted.
    auto source = std::make_shared<TvrMemoryDataSource>("Fein");
    source->AddField("v", nftText);
    // The cases below list row indexes, not values: rows 0 to 4 hold 1, 2, 0, 4 and 3, and row 5
    // holds the null. {0, 3} is therefore the average of 1 and 4.
    for (int64_t d : {1, 2, 0, 4, 3})
        source->AddValues({TvrValue::FromDecimal(d)});
    source->AddValues({TvrValue::Null()});
    Report->RegisterDataSource(source);
    struct TCase {
        std::vector<int> Rows;
        int64_t Expected;
    };
    const TCase cases[] = {{{0, 1}, 2}, {{0, 2}, 0}, {{0, 3}, 2}, {{3, 4}, 4}, {{0, 5, 1}, 2}};
    for (const TCase& c : cases) {
        Engine->SetAggregateScope(Engine->Table("fein"), 0, -1);
        Engine->Context().FAggRows = c.Rows;
        TvrValue value = Eval("AVG(fein.v)");
        EXPECT_EQ(value.Kind, vkDecimal);
        // D is the raw count of ten-thousandths, so the rounding is checked without any formatting
        // in between.
        EXPECT_EQ(value.D, c.Expected) << c.Rows[0] << "," << c.Rows[1];
    }
}

// No scope is set here, which differs from a scope without rows: that one gives 0, this one is an
// error.
TEST_F(RunContext, AggregateOutsideAScopeFails)
{
    EXPECT_EQ(EvalError("SUM(werte.v)"), "SUM ist hier nicht möglich (nur im Gruppen- oder Reportfuß).");
}

// An aggregate moves the table's current row while it evaluates its argument. It must put the row
// back even when the argument throws, or fields evaluated afterwards would read the wrong row.
TEST_F(RunContext, CurrentRowComesBackAlsoWhenTheArgumentFails)
{
    const TvrDataTable* table = Engine->Table("werte");
    Engine->Context().SetRow(table, 1);
    Scope({0, 1, 2});
    EXPECT_FALSE(EvalError("SUM(werte.s)").empty());
    EXPECT_EQ(Engine->Context().CurrentRow(table), 1);
    // The second state to bring back is "no current row". A field would read row zero then anyway,
    // so HasRow is asked to tell it from a row 0 left behind.
    Engine->Context().ClearRow(table);
    EXPECT_FALSE(EvalError("SUM(werte.s)").empty());
    EXPECT_FALSE(Engine->Context().HasRow(table));
}
