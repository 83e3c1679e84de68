/*
 * Checks the decimal type through its texts, its arithmetic and its errors. A value is the integer
 * FMantissa divided by ten to the power FScale, and a separate empty state stands beside zero.
 * Operands mostly come from D, and results are compared as printed text, or by FMantissa and
 * FScale where the text would hide the difference. Operations that must fail run inside
 * DecimalErrorOf, which turns the exception into a string to compare with the expected message.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "velEInvoice/Decimal.h"

using namespace velEInvoice;

namespace {

// Compared word for word with what the exception carries, so rewording a message in the library
// fails these tests. Division reports overflow with a text of its own.
const char* const ScaleError = "Dezimalzahl: Stellenzahl außerhalb des Bereichs";
const char* const OverflowError = "Dezimalzahl: Überlauf";
const char* const DivZeroError = "Dezimalzahl: Division durch null";
const char* const DivOverflowError = "Dezimalzahl: Überlauf bei Division";

// Parsing drops trailing zeros, so D("1.50") holds 15 at scale 1. A test that needs the zeros kept
// builds its value with Create, as in 1500 at scale 3.
TeiDecimal D(const char* AText)
{
    return TeiDecimal::Parse(AText);
}

// Catches EeiDecimalError alone; an exception of another type passes through and fails the running
// test. D may throw inside the operation too, so a mistyped operand shows up as an unexpected
// message.
template <typename F>
std::string DecimalErrorOf(F&& AOperation)
{
    try {
        AOperation();
    } catch (const EeiDecimalError& e) {
        return e.what();
    }
    // Equals none of the expected messages, so an operation that wrongly succeeds fails the
    // comparison.
    return "(no error)";
}

// Mantissa and Scale are expected after trailing zeros are gone: "-0.050" becomes -5 at scale 2,
// which is -5/100.
struct TParseCase {
    const char* Text;
    int64_t Mantissa;
    int Scale;
    const char* Printed;
};

TEST(Decimal, ParsesValidTexts)
{
    // Spaces and control characters around the number are ignored, and a digit may be missing on
    // one side of the point. The 21 zeros pass although 18 fraction digits are the limit, because
    // trailing zeros do not count.
    const TParseCase cases[] = {
        {"1.50", 15, 1, "1.5"},
        {" -0.050 ", -5, 2, "-0.05"},
        {"+7", 7, 0, "7"},
        {"2.000", 2, 0, "2"},
        {"5.", 5, 0, "5"},
        {".5", 5, 1, "0.5"},
        {"\t\r\n12\x01", 12, 0, "12"},
        {"-0", 0, 0, "0"},
        {"0.123456789012345678", 123456789012345678, 18, "0.123456789012345678"},
        {"0.000000000000000000000", 0, 0, "0"},         // 21 zeros
        {"9223372036854775807", INT64_MAX, 0, "9223372036854775807"},
        {"-9.223372036854775807", -INT64_MAX, 18, "-9.223372036854775807"},
        {"0.000000000000000001", 1, 18, "0.000000000000000001"},
    };
    for (const auto& c : cases) {
        TeiDecimal v;
        // Stops at the first refused text, since the fields compared below mean nothing without a
        // parsed value.
        ASSERT_TRUE(TeiDecimal::TryParse(c.Text, v)) << c.Text;
        EXPECT_EQ(v.FMantissa, c.Mantissa) << c.Text;
        EXPECT_EQ(v.FScale, c.Scale) << c.Text;
        EXPECT_TRUE(v.HasValue()) << c.Text;
        EXPECT_EQ(v.ToString(), c.Printed) << c.Text;
    }
    // The argument is a minimum number of fraction digits: 2 is padded to 2.00, but 1.234 keeps
    // its third digit.
    EXPECT_EQ(D("1.50").ToString(2), "1.50");
    EXPECT_EQ(D("2").ToString(2), "2.00");
    EXPECT_EQ(D("1.234").ToString(2), "1.234");
    EXPECT_EQ(D("0.05").ToString(3), "0.050");
}

TEST(Decimal, RefusesInvalidTextsWithTheTextAsPassed)
{
    // The last three are limits of the mantissa: 922337203685477580.8 would need
    // 9223372036854775808, one above INT64_MAX. The same digits with a minus sign are refused as
    // well, although arithmetic can reach that value.
    const char* const cases[] = {
        "", "   ", "-", "+", ".", "-.", "1,5", "1e3", "1 000", "\xd9\xa1\xd9\xa2" /* Arabic-Indic 12 */,
        "\xef\xbc\x91" /* fullwidth 1 */, "1.2.3", "--1", "+-1", "0x10", "12a",
        "0.0000000000000000001", // the 19th fraction digit
        "9223372036854775808", "-9223372036854775808", "922337203685477580.8",
    };
    for (const char* text : cases) {
        // Starts from 42 so that the check for empty proves that a failed TryParse clears its
        // result instead of leaving the old value.
        TeiDecimal v = TeiDecimal::FromInt(42);
        EXPECT_FALSE(TeiDecimal::TryParse(text, v)) << text;
        EXPECT_TRUE(v.IsEmpty()) << text;
        EXPECT_EQ(DecimalErrorOf([&] { TeiDecimal::Parse(text); }), std::string("Keine gültige Dezimalzahl: \"") + text + "\"") << text;
    }
    // The message quotes the blanks too, so the text is reported before trimming.
    EXPECT_EQ(DecimalErrorOf([] { TeiDecimal::Parse(" 1,5 "); }), "Keine gültige Dezimalzahl: \" 1,5 \"");
}

// Arithmetic counts an empty operand as zero and gives a real value, while Round and Abs pass the
// emptiness on. IsZero is true for empty although it does not equal Zero, so telling the two apart
// takes HasValue or IsEmpty.
TEST(Decimal, EmptyAndZero)
{
    TeiDecimal empty = TeiDecimal::Empty();
    EXPECT_EQ(empty.ToString(), "");
    EXPECT_EQ(empty.ToString(2), "");
    TeiDecimal sum = empty + empty;
    EXPECT_TRUE(sum.HasValue());
    EXPECT_EQ(sum, TeiDecimal::Zero());
    EXPECT_FALSE(empty == TeiDecimal::Zero());
    EXPECT_TRUE(empty != TeiDecimal::Zero());
    EXPECT_TRUE(empty < TeiDecimal(1));
    EXPECT_TRUE(empty <= TeiDecimal::Zero());
    EXPECT_TRUE(empty.IsZero());
    EXPECT_EQ(empty.OrZero(), TeiDecimal::Zero());
    EXPECT_TRUE((empty - TeiDecimal(3)).HasValue());
    EXPECT_EQ((empty * TeiDecimal(3)).ToString(), "0");
    EXPECT_TRUE(empty.Round(2).IsEmpty());
    EXPECT_TRUE(empty.Abs().IsEmpty());
    EXPECT_EQ(D("1.5"), D("1.50"));
    EXPECT_EQ(D("1.50").Compare(D("1.5")), 0);
    EXPECT_EQ(D("-2").Sign(), -1);
    EXPECT_EQ(D("1.2300").Decimals(), 2);
    EXPECT_DOUBLE_EQ(D("-3.25").ToDouble(), -3.25);
}

struct TRoundCase {
    const char* Value;
    int Decimals;
    const char* Expected;
};

TEST(Decimal, RoundsHalfAwayFromZero)
{
    // A negative number of decimals acts as 0. 2.45 at 0 gives 2, because rounding happens once;
    // going through 2.5 would give 3. In the last case the carry runs through all the nines up to
    // 1.
    const TRoundCase cases[] = {
        {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"2.344", 2, "2.34"}, {"-2.344", 2, "-2.34"},
        {"2.5", -1, "3"},     {"-2.5", -3, "-3"},     {"2.45", 0, "2"},     {"1.2", 5, "1.2"},
        {"0.005", 2, "0.01"}, {"-0.005", 2, "-0.01"}, {"0.999999999999999999", 17, "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(D(c.Value).Round(c.Decimals).ToString(), c.Expected) << c.Value << " " << c.Decimals;
    TeiDecimal r = D("2.5").Round(-1);
    EXPECT_EQ(r.FScale, 0);
    // Unlike Round, WithScale also adds digits: 1.5 becomes 1500 at scale 3.
    EXPECT_EQ(D("1.5").WithScale(3).FMantissa, 1500);
    EXPECT_EQ(D("1.555").WithScale(2).ToString(), "1.56");
    EXPECT_EQ(DecimalErrorOf([] { D("1").WithScale(19); }), ScaleError);
}

struct TDivideCase {
    const char* A;
    const char* B;
    int Decimals;
    const char* Expected;
};

TEST(Decimal, DividesWithRoundingOfTheExactQuotient)
{
    // The last case shows the scales cancelling: both operands have 18 fraction digits, so the
    // result is -9223372036854775807 / 7, which divides evenly.
    const TDivideCase cases[] = {
        {"10", "3", 2, "3.33"},
        {"2", "3", 2, "0.67"},
        {"-1", "8", 2, "-0.13"}, // -0.125 away from zero
        {"1", "-8", 2, "-0.13"},
        {"-1", "-8", 2, "0.13"},
        {"0", "7", 2, "0"},
        {"1", "3", 17, "0.33333333333333333"},
        {"0.000000000000000001", "3", 0, "0"},
        {"123456789.123456789", "0.000000001", 0, "123456789123456789"},
        // Dividends above 9·10^17: the quotient is exact, not that of a shortened divisor.
        {"950000000000000001", "123456789", 2, "7695000070.02"},
        {"922337203685477580.7", "1.000000001", 0, "922337202763140378"},
        {"-9.223372036854775807", "0.000000000000000007", 0, "-1317624576693539401"},
    };
    for (const auto& c : cases) {
        TeiDecimal q = D(c.A).Divide(D(c.B), c.Decimals);
        EXPECT_EQ(q.ToString(), c.Expected) << c.A << " / " << c.B;
        EXPECT_TRUE(q.HasValue());
    }
    EXPECT_EQ(D("10").Divide(D("3"), 2).FScale, 2);
    EXPECT_TRUE(TeiDecimal::Empty().Divide(D("3"), 2).HasValue());
    // An empty divisor counts as zero and is refused like one, whereas an empty dividend simply
    // gives zero.
    EXPECT_EQ(DecimalErrorOf([] { D("1").Divide(TeiDecimal::Empty(), 2); }), DivZeroError);
    EXPECT_EQ(DecimalErrorOf([] { D("1").Divide(D("0.00"), 2); }), DivZeroError);
    // Division accepts one digit fewer than the type can hold: 17 decimals work above, 18 do not.
    EXPECT_EQ(DecimalErrorOf([] { D("1").Divide(D("3"), 18); }), ScaleError);
    // The quotient of about 2.49·10^18 would fit as an integer; the two decimals asked for push
    // the mantissa to about 2.49·10^20.
    EXPECT_EQ(DecimalErrorOf([] { D("9223372036854775807").Divide(D("3.7"), 2); }), DivOverflowError);
    EXPECT_EQ(DecimalErrorOf([] { D("9223372036854775807").Divide(D("0.1"), 0); }), DivOverflowError);
    // The lowest mantissa is a quotient too.
    EXPECT_EQ(D("-4611686018427387904").Divide(D("0.5"), 0).FMantissa, INT64_MIN);
}

TEST(Decimal, MultipliesWithinEighteenFractionDigits)
{
    // 0.1 × 10^-18: the right operand is rounded to 17 digits, so the product is 0 at 18.
    TeiDecimal p = D("0.1") * D("0.000000000000000001");
    EXPECT_EQ(p.FMantissa, 0);
    EXPECT_EQ(p.FScale, 18);
    // The left operand has more digits: it is the one rounded.
    TeiDecimal q = D("0.123456789012345678") * D("0.5");
    // 0.123456789012345678 is first rounded to 0.12345678901234568, so that 17 digits and the one
    // of 0.5 make 18; half of that is the expected text.
    EXPECT_EQ(q.ToString(), "0.06172839450617284");
    // Trailing zeros do not count against the limit.
    EXPECT_EQ((TeiDecimal::Create(1500, 3) * D("0.00000000000000001")).ToString(), "0.000000000000000015");
    EXPECT_EQ((D("1.5") * D("-2")).ToString(), "-3");
    EXPECT_EQ(DecimalErrorOf([] { D("4611686018427387904") * D("2"); }), OverflowError);
    // The product would be exactly INT64_MIN, yet multiplication refuses it, while subtraction and
    // division may return that mantissa.
    EXPECT_EQ(DecimalErrorOf([] { D("-4611686018427387904") * D("2"); }), OverflowError);
}

TEST(Decimal, AddsAtTheCommonScaleWithOverflowTests)
{
    // 1.5 is brought to scale 2 first: 150 + 25 = 175, printed as 1.75.
    EXPECT_EQ((D("1.5") + D("0.25")).ToString(), "1.75");
    EXPECT_EQ((D("1.5") + D("0.25")).FScale, 2);
    EXPECT_EQ((D("1.5") - D("0.25")).ToString(), "1.25");
    EXPECT_EQ(DecimalErrorOf([] { D("9223372036854775807") + D("1"); }), OverflowError);
    EXPECT_EQ(DecimalErrorOf([] { D("9223372036854775807") + D("0.1"); }), OverflowError); // alignment
    // The sum may reach the lowest mantissa; negating it is out of range.
    TeiDecimal lowest = D("-9223372036854775807") - D("1");
    EXPECT_EQ(lowest.FMantissa, INT64_MIN);
    EXPECT_EQ(DecimalErrorOf([&] { lowest.Negate(); }), OverflowError);
    EXPECT_EQ(DecimalErrorOf([&] { lowest.Abs(); }), OverflowError);
    EXPECT_EQ(DecimalErrorOf([&] { -lowest; }), OverflowError);
    EXPECT_EQ(DecimalErrorOf([&] { D("0") - lowest; }), OverflowError);
    EXPECT_EQ((lowest + D("0")).FMantissa, INT64_MIN);
}

TEST(Decimal, ConstructorsRefuseScalesAbove18)
{
    EXPECT_EQ(DecimalErrorOf([] { TeiDecimal::Create(1, 19); }), ScaleError);
    EXPECT_EQ(DecimalErrorOf([] { TeiDecimal::Create(1, -1); }), ScaleError);
    EXPECT_EQ(TeiDecimal::Create(1, 18).ToString(), "0.000000000000000001");
    // Padding on output obeys the same limit of 18 as the stored scale.
    EXPECT_EQ(DecimalErrorOf([] { D("1").ToString(19); }), ScaleError);
    EXPECT_EQ(TeiDecimal(7).FScale, 0);
    EXPECT_TRUE(TeiDecimal(0).HasValue());
    EXPECT_EQ(TeiDecimal::FromInt(-12).ToString(), "-12");
}

TEST(Decimal, FromDoubleKeepsAtMostTheGivenDigits)
{
    EXPECT_EQ(TeiDecimal::FromDouble(1.25, 2).ToString(), "1.25");
    EXPECT_EQ(TeiDecimal::FromDouble(1.5, 4).FScale, 1); // trailing zeros dropped
    EXPECT_EQ(TeiDecimal::FromDouble(2.0, 2).FScale, 0);
    EXPECT_EQ(TeiDecimal::FromDouble(-19.999, 2).ToString(), "-20");
    // The binary sum is slightly above 0.3; three digits give 0.300, and the zeros are dropped.
    EXPECT_EQ(TeiDecimal::FromDouble(0.1 + 0.2, 3).ToString(), "0.3");
    // Beyond the mantissa the text is no decimal of this type.
    EXPECT_EQ(DecimalErrorOf([] { TeiDecimal::FromDouble(1e20, 0); }), "Keine gültige Dezimalzahl: \"100000000000000000000\"");
}

}
