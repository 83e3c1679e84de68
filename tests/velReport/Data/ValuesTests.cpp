// Report values: the conversion table, the five comparison rules with their tolerance,
// the texts of numbers and dates, and the checks that keep NaN, infinities and doubles
// beyond the 64-bit range from reaching an integer conversion.

#include "ReportTestContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace velReport;
using velReport::Testing::ShowValue;

namespace {

// Makes a result and a failure comparable as plain strings. The "!" in front of an error message
// keeps it apart from a converted value, so one table can hold both, as with the date reading of
// "1,5". Only EvrExpressionError is caught; another exception escapes and fails the test.
std::string ConversionOutcome(const std::function<std::string()>& convert)
{
    try {
        return convert();
    } catch (const EvrExpressionError& error) {
        return std::string("!") + error.what();
    }
}

} // namespace

TEST(ReportValues, ConversionsFollowTheKind)
{
    // One value of each kind, in the same order as the rows of expected, which are matched by
    // index alone. FromDecimal takes ten-thousandths, so -25000 stands for -2.5. The rows show
    // AsInteger cutting towards zero: -2.75 gives -2 and the date 45356.75 gives 45356.
    const TvrValue values[] = { TvrValue::Null(), TvrValue::FromBool(true), TvrValue::FromInt(-7), TvrValue::FromDecimal(-25000),
        TvrValue::FromFloat(-2.75), TvrValue::FromString("1,5"), TvrValue::FromDate(45356.75) };
    // AsBoolean, AsInteger, AsDecimal (ten-thousandths), AsFloat, AsDateTime, AsText.
    const char* expected[][6] = {
        { "0", "0", "0", "0", "0", "" },
        { "1", "1", "10000", "1", "1", "Ja" },
        { "1", "-7", "-70000", "-7", "-7", "-7" },
        { "1", "-2", "-25000", "-2.5", "-2.5", "-2,5" },
        { "1", "-2", "-27500", "-2.75", "-2.75", "-2,75" },
        { "0", "1", "15000", "1.5", "!\"1,5\" ist kein Datum.", "1,5" },
        { "0", "45356", "453567500", "45356.75", "45356.75", "05.03.2024 18:00" },
    };
    // The stream default of six significant digits would print 45356.75 as 45356.8; twelve keep
    // the expected texts exact.
    auto number = [](double d) {
        std::ostringstream out;
        out.precision(12);
        out << d;
        return out.str();
    };
    for (size_t k = 0; k < std::size(values); ++k) {
        const TvrValue& v = values[k];
        // AsBoolean and AsText are called without ConversionOutcome because no row expects an
        // error from them: text that is not true, such as "1,5", simply reads as false.
        EXPECT_EQ(std::to_string(v.AsBoolean()), expected[k][0]) << k;
        EXPECT_EQ(ConversionOutcome([&] { return std::to_string(v.AsInteger()); }), expected[k][1]) << k;
        EXPECT_EQ(ConversionOutcome([&] { return std::to_string(v.AsDecimal()); }), expected[k][2]) << k;
        EXPECT_EQ(ConversionOutcome([&] { return number(v.AsFloat()); }), expected[k][3]) << k;
        EXPECT_EQ(ConversionOutcome([&] { return number(v.AsDateTime()); }), expected[k][4]) << k;
        EXPECT_EQ(v.AsText(), expected[k][5]) << k;
    }
    EXPECT_TRUE(TvrValue::FromString("TRUE").AsBoolean());
    EXPECT_TRUE(TvrValue::FromString("1").AsBoolean());
    // "Ja" is the text a true value produces, yet it does not read back as true.
    EXPECT_FALSE(TvrValue::FromString("Ja").AsBoolean());
    // Text is accepted with a decimal point as well as a decimal comma, but not with grouping:
    // "1.234,5" is refused below rather than read as 1234.5.
    EXPECT_EQ(TvrValue::FromString("1.5").AsDecimal(), 15000);
    EXPECT_EQ(ConversionOutcome([] { return std::to_string(TvrValue::FromString("1.234,5").AsFloat()); }),
        "!\"1.234,5\" ist keine Zahl.");
    // Blanks around the number are ignored, and the 2.5 is then cut to 2.
    EXPECT_EQ(TvrValue::FromString(" 2,5 ").AsInteger(), 2);
    // AsDecimal rounds to the nearest ten-thousandth where AsInteger cuts: 0.00016 is 1.6
    // ten-thousandths and becomes 2, and the negative value mirrors it with -2.
    EXPECT_EQ(TvrValue::FromFloat(0.00016).AsDecimal(), 2);
    EXPECT_EQ(TvrValue::FromFloat(-0.00016).AsDecimal(), -2);
    EXPECT_EQ(TvrValue::FromFloat(2.5).AsInteger(), 2);
}

TEST(ReportValues, NonFiniteAndOutOfRangeDoublesRaiseTheNumberError)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 1e19 lies above the largest 64-bit integer, about 9.22e18, so it fails even though it is
    // finite. Messages quote numbers in the report's own notation, 1E19, but quote a string as it
    // was given, 1e300.
    const std::pair<TvrValue, std::string> cases[] = {
        { TvrValue::FromFloat(nan), "\"NAN\" ist keine Zahl." },
        { TvrValue::FromFloat(inf), "\"INF\" ist keine Zahl." },
        { TvrValue::FromFloat(-inf), "\"-INF\" ist keine Zahl." },
        { TvrValue::FromFloat(1e19), "\"1E19\" ist keine Zahl." },
        { TvrValue::FromDate(-1e300), "\"-1E300\" ist keine Zahl." },
        { TvrValue::FromString("1e300"), "\"1e300\" ist keine Zahl." },
        { TvrValue::FromString("nan"), "\"nan\" ist keine Zahl." },
    };
    for (const auto& [value, message] : cases) {
        // The init capture is needed because C++17 lambdas cannot capture a structured binding
        // directly.
        EXPECT_EQ(ConversionOutcome([&value = value] { return std::to_string(value.AsInteger()); }), "!" + message) << value.AsText();
        EXPECT_EQ(ConversionOutcome([&value = value] { return std::to_string(value.AsDecimal()); }), "!" + message) << value.AsText();
    }
    // Decimals beyond their range are refused too.
    EXPECT_EQ(
        ConversionOutcome([] { return std::to_string(TvrValue::FromFloat(1e15).AsDecimal()); }), "!\"1E15\" ist keine Zahl.");
    // INT64_MAX is a valid integer value, but a decimal stores it times 10000, which no longer
    // fits into 64 bits. The 1e15 above fails for the same reason: as ten-thousandths it would be
    // 1e19.
    EXPECT_EQ(ConversionOutcome([] { return std::to_string(TvrValue::FromInt(INT64_MAX).AsDecimal()); }),
        "!\"9223372036854775807\" ist keine Zahl.");
    // Dates beyond year 9999 have no text.
    EXPECT_EQ(ConversionOutcome([] { return TvrValue::FromDate(1e9).AsText(); }), "!\"1000000000\" ist kein Datum.");
}

TEST(ReportValues, CompareToFollowsItsFiveRules)
{
    struct TCase {
        TvrValue A, B;
        int Expected;
    };
    // Null sorts below everything else, even the empty string. The INT64_MAX pair would be equal
    // if both sides went through a double. The float tolerance grows with the size of the numbers:
    // a gap of 1e-7 counts as equal near 1e6, while 1e-11 already counts as different near 1. Next
    // to zero a small gap such as 5e-13 is still accepted. Integer 10 against the string "9" is
    // compared as text, so "1" before "9" decides.
    const TCase cases[] = {
        { TvrValue::Null(), TvrValue::Null(), 0 },
        { TvrValue::Null(), TvrValue::FromInt(-5), -1 },
        { TvrValue::FromString(""), TvrValue::Null(), 1 },
        // Numbers: exact between integers and decimals, with the tolerance where a float is.
        { TvrValue::FromInt(2), TvrValue::FromDecimal(20000), 0 },
        { TvrValue::FromInt(2), TvrValue::FromDecimal(20001), -1 },
        { TvrValue::FromInt(INT64_MAX), TvrValue::FromInt(INT64_MAX - 1), 1 },
        { TvrValue::FromFloat(1.0), TvrValue::FromFloat(1.0 + 1e-13), 0 },
        { TvrValue::FromFloat(1.0), TvrValue::FromFloat(1.0 + 1e-11), -1 },
        { TvrValue::FromFloat(1e6), TvrValue::FromFloat(1e6 + 1e-7), 0 },
        { TvrValue::FromFloat(1e6), TvrValue::FromFloat(1e6 + 1e-5), -1 },
        { TvrValue::FromFloat(0), TvrValue::FromFloat(5e-13), 0 },
        { TvrValue::FromFloat(2.5), TvrValue::FromDecimal(25000), 0 },
        // Dates: the other side read as a date.
        { TvrValue::FromDate(45356), TvrValue::FromString("05.03.2024"), 0 },
        { TvrValue::FromDate(45356), TvrValue::FromInt(45357), -1 },
        // Booleans, then texts.
        { TvrValue::FromBool(false), TvrValue::FromBool(true), -1 },
        { TvrValue::FromBool(true), TvrValue::FromString("Ja"), 0 },
        { TvrValue::FromInt(1), TvrValue::FromString("1"), 0 },
        { TvrValue::FromInt(10), TvrValue::FromString("9"), -1 },
        { TvrValue::FromString("a"), TvrValue::FromString("B"), 1 },
        // UTF-16 order: a character beyond U+FFFF sorts before U+FFFD.
        { TvrValue::FromString("\U0001F600"), TvrValue::FromString("\uFFFD"), -1 },
        { TvrValue::FromString("\u00E4"), TvrValue::FromString("z"), 1 },
    };
    for (const TCase& c : cases) {
        int result = c.A.CompareTo(c.B);
        // Only the sign of the result is a promise, so it is reduced to -1, 0 or 1 before the
        // comparison.
        EXPECT_EQ((result > 0) - (result < 0), c.Expected) << ShowValue(c.A) << " vs " << ShowValue(c.B);
        // Swapping the sides must flip the sign. Rules that depend on one side's kind, such as the
        // date rule, therefore have to work whichever side holds that kind.
        int reverse = c.B.CompareTo(c.A);
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.Expected) << ShowValue(c.B) << " vs " << ShowValue(c.A);
    }
    // Text that cannot be read as a date raises an error against a date; the comparison does not
    // fall back to comparing texts.
    EXPECT_THROW(TvrValue::FromDate(1).CompareTo(TvrValue::FromString("bald")), EvrExpressionError);
}

TEST(ReportValues, TextsOfNumbersAndDates)
{
    // INT64_MIN has no positive counterpart in 64 bits, so its text cannot come from simply
    // negating the number. Floats keep 15 significant digits and change to the exponent form at
    // 1E15, while the 15-digit number below it stays plain. In a date the whole part counts days
    // from 30.12.1899 and the fraction is the time of day, counted forwards even for negative
    // values: -1.25 is day -1, 29.12.1899, at 06:00. A value of 0.5 shows only the time.
    const std::pair<TvrValue, const char*> cases[] = {
        { TvrValue::FromDecimal(25000), "2,5" },
        { TvrValue::FromDecimal(-1), "-0,0001" },
        { TvrValue::FromDecimal(INT64_MIN), "-922337203685477,5808" },
        { TvrValue::FromFloat(1.0 / 3), "0,333333333333333" },
        { TvrValue::FromFloat(1e15), "1E15" },
        { TvrValue::FromFloat(123456789012345.0), "123456789012345" },
        { TvrValue::FromFloat(0.0001), "0,0001" },
        { TvrValue::FromFloat(-1.5e-7), "-1,5E-7" },
        { TvrValue::FromDate(45356), "05.03.2024" },
        { TvrValue::FromDate(0.5), "12:00" },
        { TvrValue::FromDate(0), "30.12.1899" },
        { TvrValue::FromDate(-1.25), "29.12.1899 06:00" },
        { TvrValue::FromDate(VrEncodeDate(1, 1, 1)), "01.01.0001" },
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(value.AsText(), text);
    // The pattern is written with a point for decimals and a comma for grouping, while the output
    // uses the report's separators. Decimal 5 is 0.0005, which three places round up to 0,001.
    // Booleans and null ignore a number pattern, and an empty pattern gives the plain text. Month
    // and day names come out in English.
    const std::tuple<TvrValue, const char*, const char*> formats[] = {
        { TvrValue::FromFloat(1234.5), "#,##0.00", "1.234,50" },
        { TvrValue::FromDecimal(12345000), "#,##0.00", "1.234,50" },
        { TvrValue::FromInt(1234567), "#,##0", "1.234.567" },
        { TvrValue::FromDecimal(5), "0.000", "0,001" },
        { TvrValue::FromDate(45356.5), "dd.mm.yyyy hh:nn", "05.03.2024 12:00" },
        { TvrValue::FromDate(45356.5), "d mmm yyyy, dddd", "5 Mar 2024, Tuesday" },
        { TvrValue::FromBool(true), "0.00", "Ja" },
        { TvrValue::Null(), "0.00", "" },
        { TvrValue::FromFloat(2.5), "", "2,5" },
    };
    for (const auto& [value, format, text] : formats)
        EXPECT_EQ(VrFormatValue(value, format), text) << format;
    TvrFormatSettings settings = VrReportFormatSettings();
    EXPECT_EQ(settings.DecimalSeparator, ',');
    EXPECT_EQ(settings.ThousandSeparator, '.');
    EXPECT_EQ(settings.ShortDateFormat, "dd.mm.yyyy");
    EXPECT_EQ(settings.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(settings.CurrencyString, "€");
    // The month names are indexed from 0, so 2 is March.
    EXPECT_EQ(settings.LongMonthNames[2], "March");
}

TEST(ReportValues, DateTextsInTheReportFormAndIso8601)
{
    // A time with an offset is converted to UTC: 12:00 at +02:00 becomes 10:00, and 01:00 at +0300
    // falls back to 22:00 on the previous day. The offset may be written with or without its
    // colon, and a German date may leave out leading zeros.
    const std::pair<const char*, double> accepted[] = {
        { "05.03.2024", VrEncodeDate(2024, 3, 5) },
        { "5.3.2024", VrEncodeDate(2024, 3, 5) },
        { "29.02.2024", VrEncodeDate(2024, 2, 29) },
        { "2024-03-05", VrEncodeDate(2024, 3, 5) },
        { "2024-03-05T12:00", VrEncodeDate(2024, 3, 5) + 0.5 },
        { "2024-03-05T12:00:00Z", VrEncodeDate(2024, 3, 5) + 0.5 },
        { "2024-03-05T12:00:00+02:00", VrEncodeDate(2024, 3, 5) + 10.0 / 24 },
        { "2024-03-05T01:00:00+0300", VrEncodeDate(2024, 3, 4) + 22.0 / 24 },
    };
    for (const auto& [text, date] : accepted) {
        // The tolerance is in days, so 1e-9 is less than a tenth of a millisecond. It is needed
        // because fractions such as 10/24 have no exact double.
        EXPECT_NEAR(TvrValue::FromString(text).AsDateTime(), date, 1e-9) << text;
    }
    // A date followed by a blank and a time is refused in both notations, although AsText writes
    // exactly that form for a German date with a time. Days and months that do not exist,
    // two-digit years and empty text raise the error too.
    for (const char* text : { "05.03.2024 12:00", "30.02.2024", "05.03.24", "2024-13-01", "2024-03-05 12:00", "heute", "" }) {
        EXPECT_THROW(TvrValue::FromString(text).AsDateTime(), EvrExpressionError) << text;
    }
}
