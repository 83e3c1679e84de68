/*
 * Converts, compares, parses and formats the values that report expressions work with. A value
 * carries a kind that selects its payload field; the As... methods switch on that kind and raise
 * EvrExpressionError when a text or number does not fit, while the VrTry... functions answer false
 * instead. Decimals are int64 counts of ten-thousandths, and dates are day numbers from 30
 * December 1899 with the time as fraction. Pattern formatting is passed to the script runtime with
 * one shared settings object.
 */
#include "velReport/Data/Values.h"

#include "velReport/Data/TextUnits.h"
#include "velPascalScript/Runtime.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace velReport {

namespace vps = velPascalScript;

namespace {

// Days from 1 January 1970 to 30 December 1899.
constexpr int64_t kReportEpochOffset = -25569;
// 1 January 0001 and 31 December 9999 as report days.
constexpr double kFirstReportDay = -693593;
constexpr double kLastReportDay = 2958465;

// Being noreturn, it lets switch cases end with this call without falling into the next kind.
[[noreturn]] void RaiseNoNumber(std::string_view text)
{
    throw EvrExpressionError("\"" + std::string(text) + "\" ist keine Zahl.");
}

[[noreturn]] void RaiseNoDate(std::string_view text)
{
    throw EvrExpressionError("\"" + std::string(text) + "\" ist kein Datum.");
}

// Removes control characters as well as blanks. The unsigned cast matters where char is signed:
// UTF-8 bytes from 0x80 up would otherwise be negative and be cut off.
std::string_view TrimBlanks(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// A double truncated toward zero into int64, when it is finite and in range.
bool TryTruncToInt64(double value, int64_t& out)
{
    if (!std::isfinite(value))
        return false;
    double t = std::trunc(value);
    // The upper bound is exclusive because 2^63 is a double but not an int64; casting it would be
    // undefined behaviour. The lower bound, -2^63, does fit.
    if (t < -9223372036854775808.0 || t >= 9223372036854775808.0)
        return false;
    out = static_cast<int64_t>(t);
    return true;
}

// Howard Hinnant's days-from-civil and civil-from-days (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d)
{
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. 1 January 1970 becomes year 1969 with era 4, yoe 369, doy 306 and doe
    // 135080; 4 * 146097 + 135080 - 719468 is 0.
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day)
{
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative day counts, so doe stays
    // within 0..146096.
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March: day 0 gives doy 306 and mp 10, which becomes January, and the
    // year is raised by one again below.
    int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12, since it indexes the table; the date readers test the month first.
int DaysInMonth(int y, int m)
{
    static const int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// One day of slack on each side admits the times of the first and last day, such as 2958465.75.
// VrDecodeDate then refuses what falls outside the years 1 to 9999. The bound also keeps the later
// cast to an integer in range.
bool InReportRange(double date) { return std::isfinite(date) && date >= kFirstReportDay - 1 && date <= kLastReportDay + 1; }

// Milliseconds of the day (the fraction of a negative date counts from its midnight too).
int64_t MillisecondsOfDay(double date)
{
    // -1.25 is 06:00 on 29 December 1899: the whole part names the day and the size of the
    // fraction is the time.
    double fraction = std::fabs(date - std::trunc(date));
    int64_t ms = static_cast<int64_t>(std::nearbyint(fraction * 86400000.0));
    // Rounding can reach a full day; holding it at the last millisecond avoids an hour of 24
    // beside an unchanged date.
    return ms >= 86400000 ? 86399999 : ms;
}

void AppendTwoDigits(std::string& out, int value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// Reads exactly count digits at pos.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value)
{
    // pos moves only when all digits were read, but value may be overwritten on failure, so
    // callers use it only after true.
    if (pos + count > text.size())
        return false;
    value = 0;
    for (size_t k = 0; k < count; ++k) {
        char c = text[pos + k];
        if (!IsAsciiDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

const vps::TvpsFormatSettings& ScriptSideSettings()
{
    // Built on the first call and shared by all later ones; initialization of a local static is
    // thread-safe.
    static const vps::TvpsFormatSettings settings = [] {
        TvrFormatSettings report = VrReportFormatSettings();
        vps::TvpsFormatSettings s;
        s.DecimalSeparator = static_cast<char16_t>(report.DecimalSeparator);
        s.ThousandSeparator = static_cast<char16_t>(report.ThousandSeparator);
        s.DateSeparator = static_cast<char16_t>(report.DateSeparator);
        s.TimeSeparator = static_cast<char16_t>(report.TimeSeparator);
        s.ShortDateFormat = vps::VpsFromUtf8(report.ShortDateFormat);
        s.LongDateFormat = vps::VpsFromUtf8(report.LongDateFormat);
        s.ShortTimeFormat = vps::VpsFromUtf8(report.ShortTimeFormat);
        s.LongTimeFormat = vps::VpsFromUtf8(report.LongTimeFormat);
        s.CurrencyString = vps::VpsFromUtf8(report.CurrencyString);
        for (size_t k = 0; k < 12; ++k) {
            s.ShortMonthNames[k] = vps::VpsFromUtf8(report.ShortMonthNames[k]);
            s.LongMonthNames[k] = vps::VpsFromUtf8(report.LongMonthNames[k]);
        }
        for (size_t k = 0; k < 7; ++k) {
            s.ShortDayNames[k] = vps::VpsFromUtf8(report.ShortDayNames[k]);
            s.LongDayNames[k] = vps::VpsFromUtf8(report.LongDayNames[k]);
        }
        return s;
    }();
    return settings;
}

int CompareDoubles(double a, double b)
{
    // The tolerance follows the smaller magnitude but never drops below 1e-12. Around one million
    // it is about 1e-6, so 1000000 and 1000000.0000005 count as equal.
    double tolerance = std::max(std::min(std::fabs(a), std::fabs(b)) * 1e-12, 1e-12);
    if (std::fabs(a - b) <= tolerance)
        return 0;
    return a < b ? -1 : 1;
}

// An integer against a decimal, exactly.
int CompareScaled(__int128 a, __int128 b) { return a < b ? -1 : (a > b ? 1 : 0); }

std::string DateText(double date)
{
    int y, m, d;
    // A date outside the years 1 to 9999 has no text, so AsText raises for it.
    if (!VrDecodeDate(date, y, m, d))
        RaiseNoDate(VrFloatToReportText(date));
    double whole = std::trunc(date);
    std::string out;
    auto appendDate = [&] {
        AppendTwoDigits(out, d);
        out += '.';
        AppendTwoDigits(out, m);
        out += '.';
        out += static_cast<char>('0' + y / 1000 % 10);
        out += static_cast<char>('0' + y / 100 % 10);
        AppendTwoDigits(out, y % 100);
    };
    auto appendTime = [&] {
        int64_t ms = MillisecondsOfDay(date);
        AppendTwoDigits(out, static_cast<int>(ms / 3600000));
        out += ':';
        AppendTwoDigits(out, static_cast<int>(ms / 60000 % 60));
    };
    // A whole number shows the date alone, so 0 gives 30.12.1899. With a fraction, day 0 counts as
    // a pure time: 0.5 gives 12:00, while 2.25 gives 01.01.1900 06:00. Seconds are cut off, not
    // rounded.
    if (date == whole) {
        appendDate();
    } else if (whole != 0) {
        appendDate();
        out += ' ';
        appendTime();
    } else {
        appendTime();
    }
    return out;
}

} // namespace

// ---- Constructors ----------------------------------------------------------------------

TvrValue TvrValue::FromBool(bool value)
{
    TvrValue v;
    v.Kind = vkBool;
    v.B = value;
    return v;
}

TvrValue TvrValue::FromInt(int64_t value)
{
    TvrValue v;
    v.Kind = vkInt;
    v.I = value;
    return v;
}

// The argument is already scaled: 12500 stands for 1,25.
TvrValue TvrValue::FromDecimal(int64_t value)
{
    TvrValue v;
    v.Kind = vkDecimal;
    v.D = value;
    return v;
}

TvrValue TvrValue::FromFloat(double value)
{
    TvrValue v;
    v.Kind = vkFloat;
    v.F = value;
    return v;
}

TvrValue TvrValue::FromString(std::string value)
{
    TvrValue v;
    v.Kind = vkString;
    v.S = std::move(value);
    return v;
}

// The day number is stored unchecked; a date out of range is noticed only when it is decoded for
// display.
TvrValue TvrValue::FromDate(double value)
{
    TvrValue v;
    v.Kind = vkDate;
    v.T = value;
    return v;
}

// ---- Conversions -----------------------------------------------------------------------

bool TvrValue::AsBoolean() const
{
    switch (Kind) {
    case vkNull:
        return false;
    case vkBool:
        return B;
    case vkInt:
        return I != 0;
    case vkDecimal:
        return D != 0;
    case vkFloat:
        return F != 0;
    case vkString:
        // Setting bit 0x20 folds ASCII letters to lower case, so TRUE and True match. Other texts
        // are false without an error.
        return S == "1"
            || (S.size() == 4 && (S[0] | 0x20) == 't' && (S[1] | 0x20) == 'r' && (S[2] | 0x20) == 'u' && (S[3] | 0x20) == 'e');
    case vkDate:
        return false;
    }
    return false;
}

int64_t TvrValue::AsInteger() const
{
    int64_t out = 0;
    switch (Kind) {
    case vkNull:
        return 0;
    case vkBool:
        return B ? 1 : 0;
    case vkInt:
        return I;
    case vkDecimal:
        // Integer division cuts toward zero, as the float branch does: -15000 gives -1.
        return D / kVrDecimalScale;
    case vkFloat:
        if (!TryTruncToInt64(F, out))
            RaiseNoNumber(VrFloatToReportText(F));
        return out;
    case vkString:
        // Text is read as a number first and then cut, so "12,9" gives 12. The error quotes the
        // text as it was given.
        if (!TryTruncToInt64(AsFloat(), out))
            RaiseNoNumber(S);
        return out;
    case vkDate:
        if (!TryTruncToInt64(T, out))
            RaiseNoNumber(VrFloatToReportText(T));
        return out;
    }
    return 0;
}

int64_t TvrValue::AsDecimal() const
{
    int64_t out = 0;
    switch (Kind) {
    case vkNull:
        return 0;
    case vkBool:
        return B ? kVrDecimalScale : 0;
    case vkInt:
        // Scaling by 10000 overflows for integers beyond about 922 trillion; these raise instead
        // of wrapping.
        if (__builtin_mul_overflow(I, kVrDecimalScale, &out))
            RaiseNoNumber(AsText());
        return out;
    case vkDecimal:
        return D;
    case vkFloat:
        if (!VrTryFloatToDecimal(F, out))
            RaiseNoNumber(VrFloatToReportText(F));
        return out;
    case vkString: {
        // The comma becomes a point for the invariant grammar. Only one point is allowed there, so
        // "1.234,5" turns into "1.234.5" and is refused rather than misread. The copy keeps S
        // intact for the error message.
        std::string text = S;
        for (char& c : text)
            if (c == ',')
                c = '.';
        if (!VrTryTextToDecimal(text, out))
            RaiseNoNumber(S);
        return out;
    }
    case vkDate:
        // A date counts its days, as AsFloat does.
        if (!VrTryFloatToDecimal(T, out))
            RaiseNoNumber(VrFloatToReportText(T));
        return out;
    }
    return 0;
}

double TvrValue::AsFloat() const
{
    switch (Kind) {
    case vkNull:
        return 0;
    case vkBool:
        return B ? 1 : 0;
    case vkInt:
        return static_cast<double>(I);
    case vkDecimal:
        return static_cast<double>(D) / kVrDecimalScale;
    case vkFloat:
        return F;
    case vkString: {
        // The same comma rule as in AsDecimal, so both accept the same spellings.
        std::string text = S;
        for (char& c : text)
            if (c == ',')
                c = '.';
        double out = 0;
        if (!VrTryTextToFloat(text, out))
            RaiseNoNumber(S);
        return out;
    }
    case vkDate:
        return T;
    }
    return 0;
}

// Numbers are taken as day numbers as they stand, without a range check.
double TvrValue::AsDateTime() const
{
    switch (Kind) {
    case vkNull:
        return 0;
    case vkBool:
        return B ? 1 : 0;
    case vkInt:
        return static_cast<double>(I);
    case vkDecimal:
        return static_cast<double>(D) / kVrDecimalScale;
    case vkFloat:
        return F;
    case vkString: {
        double out = 0;
        // The two readers cannot both match one text, since one needs points and the other hyphens
        // between the parts.
        if (VrTryReportDateText(S, out) || VrTryIsoDateText(S, out))
            return out;
        RaiseNoDate(S);
    }
    case vkDate:
        return T;
    }
    return 0;
}

std::string TvrValue::AsText() const
{
    switch (Kind) {
    case vkNull:
        return {};
    case vkBool:
        return B ? "Ja" : "Nein";
    case vkInt: {
        // The longest int64 text has 20 characters, sign included, so to_chars cannot run out of
        // room.
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, I);
        return std::string(buffer, result.ptr);
    }
    case vkDecimal:
        return VrDecimalToText(D);
    case vkFloat:
        return VrFloatToReportText(F);
    case vkString:
        return S;
    case vkDate:
        return DateText(T);
    }
    return {};
}

// ---- Comparison ------------------------------------------------------------------------

int TvrValue::CompareTo(const TvrValue& other) const
{
    // 1. Null sorts before everything else.
    if (IsNull() || other.IsNull()) {
        // Two nulls are equal. Handling null here keeps it apart from 0, false and the empty text,
        // which the conversions below would make of it.
        if (IsNull() && other.IsNull())
            return 0;
        return IsNull() ? -1 : 1;
    }
    // 2. Numbers: as doubles when one is a float, otherwise exactly.
    if (IsNumeric() && other.IsNumeric()) {
        // A float on either side brings in the tolerance of CompareDoubles; integers and decimals
        // compare without one.
        if (Kind == vkFloat || other.Kind == vkFloat)
            return CompareDoubles(AsFloat(), other.AsFloat());
        // An int64 times 10000 can exceed 64 bits, hence the 128-bit type. The integer 2 becomes
        // 20000 and so equals the decimal stored as 20000.
        auto scaled = [](const TvrValue& v) -> __int128 {
            return v.Kind == vkInt ? static_cast<__int128>(v.I) * kVrDecimalScale : static_cast<__int128>(v.D);
        };
        return CompareScaled(scaled(*this), scaled(other));
    }
    // 3. Dates.
    if (Kind == vkDate || other.Kind == vkDate)
        return CompareDoubles(AsDateTime(), other.AsDateTime());
    // 4. Booleans.
    if (Kind == vkBool && other.Kind == vkBool)
        return B == other.B ? 0 : (B ? 1 : -1);
    // 5. Texts, ordinally.
    if (Kind == vkString && other.Kind == vkString)
        return VrCompareUtf16Order(S, other.S);
    // Mixed kinds left over compare by their display texts, so true equals the text "Ja".
    return VrCompareUtf16Order(AsText(), other.AsText());
}

// ---- Texts of numbers ------------------------------------------------------------------

std::string VrDecimalToText(int64_t value)
{
    // Negating as unsigned also works for the smallest int64, whose magnitude has no signed
    // counterpart.
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    std::string out = value < 0 ? "-" : "";
    out += std::to_string(magnitude / kVrDecimalScale);
    uint64_t fraction = magnitude % kVrDecimalScale;
    if (fraction != 0) {
        // All four places are written before trailing zeros go, which keeps leading ones: 10500
        // has fraction 500, digits 0500, and reads 1,05. The trimming loop ends because fraction
        // is not zero.
        char digits[5] = { static_cast<char>('0' + fraction / 1000), static_cast<char>('0' + fraction / 100 % 10),
            static_cast<char>('0' + fraction / 10 % 10), static_cast<char>('0' + fraction % 10), 0 };
        size_t length = 4;
        while (digits[length - 1] == '0')
            --length;
        out += ',';
        out.append(digits, length);
    }
    return out;
}

std::string VrFloatToReportText(double value)
{
    std::string out = vps::VpsToUtf8(vps::VpsFloatToText(value));
    for (char& c : out)
        if (c == '.')
            c = ',';
    return out;
}

bool VrTryTextToInt64(std::string_view text, int64_t& value)
{
    // from_chars does not accept a plus sign, so it is removed here. The check for a following
    // minus stops "+-5" from passing as -5.
    if (!text.empty() && text[0] == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text[0] == '-')
            return false;
    }
    if (text.empty())
        return false;
    // Blanks are not trimmed, and the whole text must be used up. For "12x" value is already 12
    // when false is returned, so it counts only after true.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

namespace {

// The invariant number grammar: sign, digits, an optional point with digits, at least one
// digit in all, an optional exponent. Where the mantissa ends (exponent start or end).
bool ScanInvariantNumber(std::string_view text, size_t& mantissaEnd, bool& hasExponent)
{
    size_t pos = 0, digits = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
        ++pos;
    while (pos < text.size() && IsAsciiDigit(text[pos]))
        ++pos, ++digits;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsAsciiDigit(text[pos]))
            ++pos, ++digits;
    }
    // "5." and ".5" pass, while a lone point, a lone sign or an empty text has no digit and fails.
    if (digits == 0)
        return false;
    mantissaEnd = pos;
    hasExponent = false;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        ++pos;
        if (pos < text.size() && (text[pos] == '+' || text[pos] == '-'))
            ++pos;
        size_t exponentDigits = 0;
        while (pos < text.size() && IsAsciiDigit(text[pos]))
            ++pos, ++exponentDigits;
        // An "e" without digits behind it makes the whole text invalid instead of ending the
        // number early.
        if (exponentDigits == 0)
            return false;
        hasExponent = true;
    }
    return pos == text.size();
}

} // namespace

bool VrTryTextToFloat(std::string_view text, double& value)
{
    text = TrimBlanks(text);
    size_t mantissaEnd = 0;
    bool hasExponent = false;
    // The grammar check comes first because from_chars alone would accept "inf" and "nan". It also
    // guarantees a first character for the test below.
    if (!ScanInvariantNumber(text, mantissaEnd, hasExponent))
        return false;
    if (text[0] == '+')
        text.remove_prefix(1);
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for a double, such as 1e400, sets an error code and is refused.
    return result.ec == std::errc() && result.ptr == text.data() + text.size() && std::isfinite(value);
}

bool VrTryFloatToDecimal(double value, int64_t& out)
{
    if (!std::isfinite(value))
        return false;
    // 0.03125 scales to 312.5 and becomes 312, while 0.09375 scales to 937.5 and becomes 938. A
    // product that overflows to infinity fails the range test below.
    double scaled = std::nearbyint(value * kVrDecimalScale); // ties to even (default rounding)
    if (scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0)
        return false;
    out = static_cast<int64_t>(scaled);
    return true;
}

bool VrTryTextToDecimal(std::string_view text, int64_t& out)
{
    text = TrimBlanks(text);
    size_t mantissaEnd = 0;
    bool hasExponent = false;
    if (!ScanInvariantNumber(text, mantissaEnd, hasExponent))
        return false;
    // A number with an exponent takes the way through double; plain digits are handled in integers
    // below and stay exact.
    if (hasExponent) {
        double value = 0;
        return VrTryTextToFloat(text, value) && VrTryFloatToDecimal(value, out);
    }
    size_t pos = 0;
    bool negative = false;
    if (text[pos] == '+' || text[pos] == '-')
        negative = text[pos++] == '-';
    unsigned __int128 magnitude = 0;
    // Checked after each digit, so a long text cannot overflow 128 bits. The four places added
    // later need only a factor of 10000 more.
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 64;
    for (; pos < text.size() && IsAsciiDigit(text[pos]); ++pos) {
        magnitude = magnitude * 10 + static_cast<unsigned>(text[pos] - '0');
        if (magnitude > limit)
            return false;
    }
    int places = 0;
    bool roundUp = false;
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        // After the grammar check only digits can follow the point, so they need no further test.
        for (; pos < text.size() && places < 4; ++pos, ++places)
            magnitude = magnitude * 10 + static_cast<unsigned>(text[pos] - '0');
        if (pos < text.size()) {
            // The fifth place and what follows decide: above a half up, an exact half to even.
            int fifth = text[pos] - '0';
            bool restNonZero = false;
            for (size_t k = pos + 1; k < text.size(); ++k)
                restNonZero |= text[k] != '0';
            // With five places and an exact half, the fourth decides: 1.23455 keeps 12345, which
            // is odd, and becomes 12346; 1.23445 keeps 12344. In 1.234451 the rest is not zero, so
            // 12344 goes up to 12345.
            bool lastOdd = (static_cast<unsigned>(magnitude % 10) & 1) != 0;
            roundUp = fifth > 5 || (fifth == 5 && (restNonZero || lastOdd));
        }
    }
    // Fills missing places: 1.5 has collected 15 and becomes 15000.
    for (; places < 4; ++places)
        magnitude *= 10;
    if (roundUp)
        ++magnitude;
    if (negative) {
        // The negative side reaches one further than the positive, so 2^63 is allowed here and
        // turns into the smallest int64. Rounding works on the magnitude and is therefore the same
        // for both signs.
        if (magnitude > static_cast<unsigned __int128>(1) << 63)
            return false;
        out = static_cast<int64_t>(0 - static_cast<uint64_t>(magnitude));
    } else {
        if (magnitude >= static_cast<unsigned __int128>(1) << 63)
            return false;
        out = static_cast<int64_t>(magnitude);
    }
    return true;
}

// ---- Dates -----------------------------------------------------------------------------

double VrEncodeDate(int year, int month, int day)
{
    // 1 January 1900 lies 25567 days before 1970, so it becomes -25567 + 25569 = 2. The arguments
    // are not checked here; the text readers do so before calling.
    return static_cast<double>(DaysFromCivil(year, month, day) - kReportEpochOffset);
}

double VrEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    double date = VrEncodeDate(year, month, day);
    double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / 86400000.0;
    // Before day 0 the time is subtracted, to match how MillisecondsOfDay reads it: 06:00 on 29
    // December 1899 is -1 - 0.25 = -1.25.
    return date >= 0 ? date + time : date - time;
}

bool VrDecodeDate(double date, int& year, int& month, int& day)
{
    if (!InReportRange(date))
        return false;
    // Truncation, not floor, finds the day, because -1.25 belongs to day -1.
    int64_t whole = static_cast<int64_t>(std::trunc(date));
    CivilFromDays(whole + kReportEpochOffset, year, month, day);
    // The three outputs are already written when this answers false, so they count only after
    // true.
    return year >= 1 && year <= 9999;
}

bool VrTryReportDateText(std::string_view text, double& date)
{
    text = TrimBlanks(text);
    int parts[3] = { 0, 0, 0 };
    size_t lengths[3] = { 0, 0, 0 };
    size_t part = 0;
    for (char c : text) {
        if (c == '.') {
            // Refusing a third point also keeps part within the arrays.
            if (++part > 2)
                return false;
        } else if (IsAsciiDigit(c)) {
            // At most four digits per part, so the sum cannot overflow.
            if (++lengths[part] > 4)
                return false;
            parts[part] = parts[part] * 10 + (c - '0');
        } else {
            return false;
        }
    }
    // Day and month may have one or two digits, but the year needs four: 1.2.2024 passes, 1.2.24
    // does not.
    if (part != 2 || lengths[0] == 0 || lengths[0] > 2 || lengths[1] == 0 || lengths[1] > 2 || lengths[2] != 4)
        return false;
    int d = parts[0], m = parts[1], y = parts[2];
    // The month is tested before DaysInMonth uses it as an index, so the order of these conditions
    // matters.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    date = VrEncodeDate(y, m, d);
    return true;
}

bool VrTryIsoDateText(std::string_view text, double& date)
{
    text = TrimBlanks(text);
    size_t pos = 0;
    int y, m, d;
    // Each separator is read only after its bounds test, and the short-circuit order keeps pos
    // inside the text.
    if (!ReadDigits(text, pos, 4, y) || pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, m)
        || pos >= text.size() || text[pos++] != '-' || !ReadDigits(text, pos, 2, d))
        return false;
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(y, m))
        return false;
    int hour = 0, minute = 0, second = 0;
    double fraction = 0;
    int offsetMinutes = 0;
    // A date alone is complete and means midnight. A time must follow after T, with hours and
    // minutes required and seconds optional.
    if (pos < text.size()) {
        if (text[pos] != 'T' && text[pos] != 't')
            return false;
        ++pos;
        if (!ReadDigits(text, pos, 2, hour) || pos >= text.size() || text[pos++] != ':' || !ReadDigits(text, pos, 2, minute))
            return false;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!ReadDigits(text, pos, 2, second))
                return false;
            if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
                ++pos;
                double scale = 0.1;
                size_t digits = 0;
                while (pos < text.size() && IsAsciiDigit(text[pos])) {
                    fraction += (text[pos++] - '0') * scale;
                    scale /= 10;
                    ++digits;
                }
                if (digits == 0)
                    return false;
            }
        }
        // 24:00 is allowed only as the exact end of the day; the calculation below turns it into
        // midnight of the next day.
        if (hour > 24 || minute > 59 || second > 59 || (hour == 24 && (minute != 0 || second != 0 || fraction != 0)))
            return false;
        if (pos < text.size()) {
            char zone = text[pos++];
            if (zone == 'Z' || zone == 'z') {
                if (pos != text.size())
                    return false;
            } else if (zone == '+' || zone == '-') {
                int oh = 0, om = 0;
                if (!ReadDigits(text, pos, 2, oh))
                    return false;
                if (pos < text.size() && text[pos] == ':')
                    ++pos;
                if (pos < text.size() && !ReadDigits(text, pos, 2, om))
                    return false;
                if (pos != text.size() || oh > 23 || om > 59)
                    return false;
                // The offset is positive east of UTC and is subtracted below:
                // 2000-01-01T01:00+02:00 becomes 23:00 on 31 December 1999. Without a zone the
                // time is used as written.
                offsetMinutes = (oh * 60 + om) * (zone == '-' ? -1 : 1);
            } else {
                return false;
            }
        }
    }
    // As one instant: the wall time minus its offset is UTC. Before 30 December 1899 the
    // time of day still counts forward from the day's midnight (the day number is negative).
    double seconds = VrEncodeDate(y, m, d) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction - offsetMinutes * 60.0;
    // Floor keeps the time between 0 and 1 on both sides of day 0. 1899-12-29T06:00 gives -64800
    // seconds, so day -1 and time 0.25, stored as -1.25.
    double day = std::floor(seconds / 86400.0);
    double time = (seconds - day * 86400.0) / 86400.0;
    date = day >= 0 ? day + time : day - time;
    return true;
}

// ---- Display formats -------------------------------------------------------------------

TvrFormatSettings VrReportFormatSettings()
{
    static const TvrFormatSettings settings;
    return settings;
}

std::string VrFormatDecimal(std::string_view pattern, int64_t tenThousandths)
{
    return vps::VpsToUtf8(vps::VpsFormatCurr(vps::VpsFromUtf8(std::string(pattern)), tenThousandths, ScriptSideSettings()));
}

std::string VrFormatFloat(std::string_view pattern, double value)
{
    // Infinities and NaN have no digits for a pattern to place, so they get their plain text.
    if (!std::isfinite(value))
        return VrFloatToReportText(value);
    // A double stands for its 15 significant digits (0.015 is 0,015 and rounds to 0,02):
    // when those have at most four places, the pattern rounds that decimal exactly.
    char buffer[40];
    // Fifteen digits drop the binary residue: the sum of 0.1 and 0.2 is written as 0.3 and goes on
    // as the decimal 3000.
    auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string_view digits(buffer, static_cast<size_t>(written.ptr - buffer));
    size_t point = digits.find('.');
    int64_t exact = 0;
    // The limit of 1e14 keeps the scaled value near 1e18, within int64. Numbers written with an
    // exponent or with more than four places go to the float formatter.
    if (digits.find('e') == std::string_view::npos && (point == std::string_view::npos || digits.size() - point - 1 <= 4)
        && std::fabs(value) < 1e14 && VrTryTextToDecimal(digits, exact))
        return VrFormatDecimal(pattern, exact);
    return vps::VpsToUtf8(vps::VpsFormatFloat(vps::VpsFromUtf8(std::string(pattern)), value, ScriptSideSettings()));
}

std::string VrFormatDate(std::string_view pattern, double date)
{
    int y, m, d;
    // The decode serves as a range check here; its three results are not used further.
    if (!VrDecodeDate(date, y, m, d))
        RaiseNoDate(VrFloatToReportText(date));
    return vps::VpsToUtf8(vps::VpsFormatDateTime(vps::VpsFromUtf8(std::string(pattern)), date, ScriptSideSettings()));
}

std::string VrFormatValue(const TvrValue& value, std::string_view format)
{
    // Without a pattern each kind uses its standard text. Null, booleans and texts ignore a
    // pattern as well, through the default branch.
    if (format.empty())
        return value.AsText();
    switch (value.Kind) {
    case vkInt:
    case vkDecimal:
        // An integer is scaled by AsDecimal first, so one too large for that raises an error here.
        return VrFormatDecimal(format, value.AsDecimal());
    case vkFloat:
        return VrFormatFloat(format, value.F);
    case vkDate:
        return VrFormatDate(format, value.T);
    default:
        return value.AsText();
    }
}

// ---- Case ------------------------------------------------------------------------------

namespace {

template <typename Map> std::string MapCodePoints(std::string_view text, Map map)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[pos]);
        // ASCII needs no decoding, and its case partners are ASCII too, so one byte stays one
        // byte.
        if (c < 0x80) {
            out += static_cast<char>(map(c));
            ++pos;
            continue;
        }
        // An invalid byte decodes to U+FFFD and is written out as that character, so the result
        // can be longer than the input.
        VrAppendUtf8(out, static_cast<char32_t>(map(static_cast<UChar32>(VrNextCodePoint(text, pos)))));
    }
    return out;
}

} // namespace

std::string VrUpperText(std::string_view text)
{
    // u_toupper maps one code point to one, so letters whose capital form needs two stay as they
    // are: "straße" becomes "STRAßE".
    return MapCodePoints(text, [](UChar32 c) { return u_toupper(c); });
}

std::string VrLowerText(std::string_view text)
{
    return MapCodePoints(text, [](UChar32 c) { return u_tolower(c); });
}

} // namespace velReport
