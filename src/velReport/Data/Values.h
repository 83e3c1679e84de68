#pragma once
// Report values: the one tagged value of every expression, data field and report
// parameter, its conversions, its comparison and its display formats, and the fixed
// German format settings that all report number and date texts use (never the locale).
//
// Texts are UTF-8. Decimals count ten-thousandths in a signed 64-bit integer (four fixed
// places); dates are days since 30 December 1899 plus the fraction of the day.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velReport {

// Every error of expressions and value conversions, with its German message. It derives
// from the general exception base, not from the report element error.
class EvrExpressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TvrValueKind : uint8_t { vkNull, vkBool, vkInt, vkDecimal, vkFloat, vkString, vkDate };

// One ten-thousandth: the unit of a decimal.
inline constexpr int64_t kVrDecimalScale = 10000;

// Only the field that matches Kind carries meaning; the constructors clear the others.
struct TvrValue {
    TvrValueKind Kind = vkNull;
    bool B = false;
    int64_t I = 0;
    int64_t D = 0; // ten-thousandths
    double F = 0;
    std::string S;
    double T = 0; // days since 30 December 1899

    static TvrValue Null() { return {}; }
    static TvrValue FromBool(bool value);
    static TvrValue FromInt(int64_t value);
    // value counts ten-thousandths: FromDecimal(25000) is 2,5.
    static TvrValue FromDecimal(int64_t value);
    static TvrValue FromFloat(double value);
    static TvrValue FromString(std::string value);
    static TvrValue FromDate(double value);

    bool IsNull() const { return Kind == vkNull; }
    bool IsNumeric() const { return Kind == vkInt || Kind == vkDecimal || Kind == vkFloat; }

    bool AsBoolean() const;
    // Conversions that cannot give a value (a text that is no number or date, a NaN, an
    // infinity or a double beyond the 64-bit range) raise EvrExpressionError.
    int64_t AsInteger() const;
    int64_t AsDecimal() const; // ten-thousandths
    double AsFloat() const;
    double AsDateTime() const;
    std::string AsText() const;

    // Negative, 0 or positive.
    int CompareTo(const TvrValue& other) const;
};

// The report format settings: the invariant culture (English month and day names) with
// German separators and date forms. Built once, never changed.
struct TvrFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '.';
    char TimeSeparator = ':';
    std::string ShortDateFormat = "dd.mm.yyyy";
    std::string LongDateFormat = "dd.mm.yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string CurrencyString = "\u20ac";
    std::array<std::string, 12> ShortMonthNames { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov",
        "Dec" };
    std::array<std::string, 12> LongMonthNames { "January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December" };
    std::array<std::string, 7> ShortDayNames { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
    std::array<std::string, 7> LongDayNames { "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday" };
};

// A copy of the report format settings.
TvrFormatSettings VrReportFormatSettings();

// The display text of a value under a display format: an empty format gives AsText;
// integers and decimals take the number pattern exactly, floats from their double, dates
// the date pattern; null, Boolean and text ignore the format.
std::string VrFormatValue(const TvrValue& value, std::string_view format);

// The number pattern ("#,##0.00") applied to an exact decimal or to a double, and the
// date pattern ("dd.mm.yyyy hh:nn") to a date, with the report settings.
std::string VrFormatDecimal(std::string_view pattern, int64_t tenThousandths);
std::string VrFormatFloat(std::string_view pattern, double value);
std::string VrFormatDate(std::string_view pattern, double date);

// Texts of numbers with the report's decimal comma: "2,5", "-7", "1E15".
std::string VrDecimalToText(int64_t tenThousandths);
std::string VrFloatToReportText(double value);

// A number text read in the invariant form (point separator, no grouping, an exponent
// allowed), blanks around it ignored. The decimal form keeps four places (an exact half
// of the fifth going to the even neighbour). False when the text is no number or out of
// range.
bool VrTryTextToFloat(std::string_view text, double& value);
bool VrTryTextToDecimal(std::string_view text, int64_t& tenThousandths);
bool VrTryTextToInt64(std::string_view text, int64_t& value);
// A double in ten-thousandths, the nearest one, a tie to the even neighbour; false for
// NaN, infinities and values beyond the range.
bool VrTryFloatToDecimal(double value, int64_t& tenThousandths);

// Dates. A date alone in the report form (day, month and a four-digit year, separated by
// "."); an ISO 8601 date or date-time, a zone designator or offset converted to UTC and a
// text without one taken as it stands.
bool VrTryReportDateText(std::string_view text, double& date);
bool VrTryIsoDateText(std::string_view text, double& date);
double VrEncodeDate(int year, int month, int day);
double VrEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0);
// Year, month and day of a date; false when the date is not finite or beyond year 9999.
bool VrDecodeDate(double date, int& year, int& month, int& day);

// Case mapping of every letter (one code point to one), for UPPER, LOWER and the call
// names of expressions.
std::string VrUpperText(std::string_view text);
std::string VrLowerText(std::string_view text);

} // namespace velReport
