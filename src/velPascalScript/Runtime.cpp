/*
 * Supplies the functions a script can call and the formatting and date code behind them.
 * VpsRegisterStandardLibrary enters one small lambda per function into the registry; the lambda
 * converts its arguments, calls a helper and wraps the result in a TvpsValue. Number output runs
 * through decimal digit strings that are rounded here, and dates are day numbers with the time as
 * a fraction. Format settings and the memory budget are reached through pointers and must outlive
 * the registered functions. Much of the text building asks the budget before it allocates. The
 * random seed is shared by the whole process and guarded by a mutex.
 */
#include "velPascalScript/Runtime.h"

#include <unicode/uchar.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

namespace velPascalScript {

namespace {

using TvpsArgsRef = const TvpsArgs&;


// The setters fill an existing value. These wrappers return a finished one, so that a lambda can
// give its result in a single expression.
TvpsValue MakeInt(int64_t n) {
  TvpsValue v;
  VpsInt(v, n);
  return v;
}
TvpsValue MakeFloat(double f) {
  TvpsValue v;
  VpsFloat(v, f);
  return v;
}
TvpsValue MakeCurr(TvpsCurrency c) {
  TvpsValue v;
  VpsCurr(v, c);
  return v;
}
TvpsValue MakeBool(bool b) {
  TvpsValue v;
  VpsBool(v, b);
  return v;
}
TvpsValue MakeStr(TvpsText s) {
  TvpsValue v;
  VpsStr(v, std::move(s));
  return v;
}

// Positions, indexes and counts are the low 32 bits of the integer argument.
int32_t Int32Arg(const TvpsValue& v) {
  // Going through unsigned types makes the cut well defined: 4294967297 becomes 1, and 4294967295
  // becomes -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(VpsToInt(v))));
}

// Maps one code unit to one, so the length does not change; "ß" stays as it is instead of growing
// to "SS".
TvpsText Upper(TvpsText s) {
  for (char16_t& c : s) c = static_cast<char16_t>(u_toupper(c));
  return s;
}
TvpsText Lower(TvpsText s) {
  for (char16_t& c : s) c = static_cast<char16_t>(u_tolower(c));
  return s;
}

// Folding for the routines that ignore letter case: one code unit to one.
TvpsText Fold(const TvpsText& s) { return Lower(s); }

// Searches in the folded copy but copies from the original, so the text between matches keeps its
// case. This works because folding preserves the length and thus the positions. Inserted text is
// not searched again: replacing "a" by "aa" in "ba" gives "baa".
TvpsText ReplaceAll(const TvpsText& text, const TvpsText& old, const TvpsText& with, bool ignoreCase,
                    const TvpsBudget& budget) {
  // An empty search text would match at the same position for ever, because pos would not move on.
  if (old.empty()) return text;
  const TvpsText hay = ignoreCase ? Fold(text) : text;
  const TvpsText needle = ignoreCase ? Fold(old) : old;
  TvpsText out;
  size_t pos = 0;
  for (;;) {
    size_t found = hay.find(needle, pos);
    size_t piece = (found == TvpsText::npos ? text.size() : found) - pos;
    // Asked before the append, so a text that grows beyond the limit stops before the memory is
    // taken.
    budget.CheckText(static_cast<int64_t>(out.size() + piece + (found == TvpsText::npos ? 0 : with.size())));
    out.append(text, pos, piece);
    if (found == TvpsText::npos) break;
    out += with;
    pos = found + old.size();
  }
  return out;
}

// Returns the difference of the first unequal code units, or else of the lengths. With folding,
// "abc" against "ABD" gives 67 - 68 = -1; "ab" against "abc" also gives -1.
int64_t CompareUnits(const TvpsText& a, const TvpsText& b, bool foldAscii) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int64_t x = a[i], y = b[i];
    if (foldAscii) {
      // Folds towards upper case, which decides where the characters between "Z" and "a" sort: "_"
      // (95) comes after a letter "a", which counts as 65. Letters beyond ASCII are not folded.
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
    }
    if (x != y) return x - y;
  }
  return static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size());
}

// ---- Numbers ---------------------------------------------------------------------------

constexpr double kRuntimeTwo63 = 9223372036854775808.0;

// Chooses the message: one for NaN, one for numbers that are too large. It does not return, so
// callers need no branch after it.
[[noreturn]] void NotAnInteger(double f) {
  if (std::isnan(f)) throw VpsRuntimeError(VpsFloatToText(f) + u" ist keine Zahl.");
  throw VpsRuntimeError(VpsFloatToText(f) + u" ist zu groß für eine Ganzzahl.");
}

// NaN, infinities and values beyond the result's range are refused before converting,
// which would be undefined for them.
int64_t CheckedInt64(double f) {
  // The upper bound is excluded because 2^63 no longer fits, while -2^63 does. The condition is
  // written as a negation so that NaN, for which both comparisons are false, is caught too.
  if (!(f >= -kRuntimeTwo63 && f < kRuntimeTwo63)) NotAnInteger(f);
  return static_cast<int64_t>(f);
}

int64_t CheckedInt32(double f) {
  if (!(f >= -2147483648.0 && f <= 2147483647.0)) NotAnInteger(f);
  return static_cast<int64_t>(f);
}


// The decimal digits of |value| rounded half away from zero to `decimals` places, from
// its 17 significant digits (so 1.005, stored as 1.00499999999999989..., gives 1.00).
// intDigits receives the digits before the point.
// A currency amount (exact) rounds from its own four decimals.
void DecimalDigits(double value, int decimals, std::string& intDigits, std::string& fracDigits,
                   const TvpsCurrency* exact = nullptr) {
  // Works on a digit string and the place of its decimal point. 999.95 with one decimal has point
  // 3 and keep 4: "9999" is followed by a 5, the carry turns it into "10000" with point 4, and the
  // result is "1000" and "0".
  double a = std::fabs(value);
  intDigits = "0";
  fracDigits.assign(static_cast<size_t>(std::max(decimals, 0)), '0');
  std::string digits;
  int point = 0;  // the decimal point stands after this many digits
  if (exact) {
    if (*exact == 0) return;
    // The magnitude is formed in unsigned arithmetic because the smallest amount has no positive
    // counterpart in int64_t.
    uint64_t magnitude = *exact < 0 ? 0 - static_cast<uint64_t>(*exact) : static_cast<uint64_t>(*exact);
    digits = std::to_string(magnitude);
    // An amount is a count of ten-thousandths, so the last four digits are decimals. 12345 means
    // 1.2345 and gets point 1; 5 means 0.0005 and gets point -3.
    point = static_cast<int>(digits.size()) - 4;
  } else {
    if (a == 0 || !std::isfinite(a)) return;
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 16);
    std::string sci(buffer, r.ptr);
    size_t e = sci.find('e');
    // Joins the digit before the point with the sixteen behind it. The scientific exponent counts
    // from the first digit, hence the 1 added to it in the next line.
    digits = sci.substr(0, 1) + sci.substr(2, e - 2);  // 17 digits
    point = std::stoi(sci.substr(e + 1)) + 1;
  }
  int keep = point + decimals;  // digits kept
  // The first rounding place lies in front of the first significant digit. 0.05 without decimals
  // has point -1, so nothing can round up and the zeros set at the start are the result.
  if (keep < 0) return;
  // Where more places are wanted than there are digits, zeros fill up the rest; no digits beyond
  // the 17 are made up.
  std::string kept = keep <= static_cast<int>(digits.size()) ? digits.substr(0, static_cast<size_t>(keep))
                                                             : digits + std::string(keep - digits.size(), '0');
  // With keep equal to 0 nothing is kept, yet the first digit can still round up. 0.5 without
  // decimals starts from an empty string, and the carry below makes it "1".
  bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5';
  if (up) {
    int i = static_cast<int>(kept.size()) - 1;
    while (i >= 0 && kept[static_cast<size_t>(i)] == '9') kept[static_cast<size_t>(i--)] = '0';
    if (i >= 0)
      ++kept[static_cast<size_t>(i)];
    else {
      // All kept digits were nines, or there were none. The new leading 1 shifts the point by one
      // place.
      kept.insert(kept.begin(), '1');
      ++point;
    }
  }
  // Now kept has point + decimals digits (point may be <= 0).
  int total = point + decimals;
  if (static_cast<int>(kept.size()) < total) kept.append(static_cast<size_t>(total) - kept.size(), '0');
  if (point <= 0) {
    intDigits = "0";
    // The number is below 1, so zeros stand between the point and its first digit. 0.0096 with two
    // decimals arrives with kept "1" and point -1 and gives "01".
    fracDigits = std::string(static_cast<size_t>(-point), '0') + kept;
    fracDigits.resize(static_cast<size_t>(decimals), '0');
  } else {
    intDigits = kept.substr(0, static_cast<size_t>(point));
    fracDigits = kept.substr(static_cast<size_t>(point));
  }
  size_t nz = intDigits.find_first_not_of('0');
  intDigits = nz == std::string::npos ? "0" : intDigits.substr(nz);
}

// The first `precision` significant digits of a > 0 and its decimal exponent, rounded half
// away from zero from 17 significant digits.
void SignificantDigits(double a, int precision, std::string& mant, int& exponent) {
  char buffer[64];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, a, std::chars_format::scientific, 16);
  std::string sci(buffer, r.ptr);
  size_t e = sci.find('e');
  std::string digits = sci.substr(0, 1) + sci.substr(2, e - 2);
  exponent = std::stoi(sci.substr(e + 1));
  // Seventeen digits are all there is; a higher precision is filled with zeros.
  if (precision >= static_cast<int>(digits.size())) {
    mant = digits + std::string(static_cast<size_t>(precision) - digits.size(), '0');
    return;
  }
  mant = digits.substr(0, static_cast<size_t>(precision));
  if (digits[static_cast<size_t>(precision)] >= '5') {
    int i = precision - 1;
    while (i >= 0 && mant[static_cast<size_t>(i)] == '9') mant[static_cast<size_t>(i--)] = '0';
    if (i >= 0) {
      ++mant[static_cast<size_t>(i)];
    } else {
      // The carry ran through every digit: 9.996 with three digits becomes "000", then "1000".
      // Dropping the last zero and raising the exponent gives 1.00 times 10 to the power 1.
      mant.insert(mant.begin(), '1');
      mant.pop_back();
      ++exponent;
    }
  }
}

TvpsText Group(const std::string& intDigits, char16_t sep) {
  TvpsText out;
  size_t n = intDigits.size();
  for (size_t i = 0; i < n; ++i) {
    // A separator goes in wherever the number of digits still to come is a multiple of three,
    // except at the very start: "1234567" is split before the 2 and before the 5.
    if (i > 0 && (n - i) % 3 == 0) out += sep;
    out += static_cast<char16_t>(intDigits[i]);
  }
  return out;
}

// Fixed notation ("f", "n" and the currency amount): minus sign, digits, the separators.
TvpsText FixedText(double value, int decimals, bool thousands, const TvpsFormatSettings& fs, bool& negative,
                   const TvpsCurrency* exact = nullptr) {
  // The text comes back without a sign, which is reported through negative. CurrencyText needs it
  // that way, because its patterns put the minus in different places.
  std::string ip, fp;
  DecimalDigits(value, decimals, ip, fp, exact);
  // The sign depends on the rounded digits, so -0.001 with two decimals prints as zero without a
  // minus.
  negative = value < 0 && (ip != "0" || fp.find_first_not_of('0') != std::string::npos);
  TvpsText out = thousands ? Group(ip, fs.ThousandSeparator) : VpsAscii(ip.c_str());
  if (decimals > 0) {
    out += fs.DecimalSeparator;
    out += VpsAscii(fp.c_str());
  }
  return out;
}

// VpsFloatToText writes a point, which is swapped for the separator of the settings. No thousands
// separators are added.
TvpsText GeneralText(double value, const TvpsFormatSettings& fs) {
  TvpsText t = VpsFloatToText(value);
  for (char16_t& c : t)
    if (c == u'.') c = fs.DecimalSeparator;
  return t;
}

// Scientific: d.ddd (precision significant digits) "E" sign and at least expDigits digits.
TvpsText ExponentText(double value, int precision, int expDigits, bool plusSign, const TvpsFormatSettings& fs) {
  // Limits the length of the mantissa; at least one digit is needed because mant[0] is written
  // unconditionally. 1234.5 with precision 4 and three exponent digits gives 1.235E+003 when the
  // separator is a point.
  precision = std::clamp(precision, 1, 18);
  double a = std::fabs(value);
  std::string mant = std::string(static_cast<size_t>(precision), '0');
  int exponent = 0;
  if (a != 0 && std::isfinite(a)) SignificantDigits(a, precision, mant, exponent);
  TvpsText out = value < 0 ? u"-" : u"";
  out += static_cast<char16_t>(mant[0]);
  if (mant.size() > 1) {
    out += fs.DecimalSeparator;
    out += VpsAscii(mant.substr(1).c_str());
  }
  out += u'E';
  if (exponent < 0)
    out += u'-';
  else if (plusSign)
    out += u'+';
  std::string ed = std::to_string(std::abs(exponent));
  if (static_cast<int>(ed.size()) < expDigits) ed.insert(0, static_cast<size_t>(expDigits) - ed.size(), '0');
  out += VpsAscii(ed.c_str());
  return out;
}

// The amount is first written without a sign and with thousands separators; the settings then
// choose the place of symbol and minus. An amount that rounds to zero counts as not negative and
// takes the positive pattern.
TvpsText CurrencyText(double amount, int decimals, const TvpsFormatSettings& fs, const TvpsCurrency* exact) {
  bool negative = false;
  TvpsText n = FixedText(amount, decimals, true, fs, negative, exact);
  const TvpsText& c = fs.CurrencyString;
  if (!negative) {
    switch (fs.CurrencyFormat) {
      case 0: return c + n;
      case 1: return n + c;
      case 2: return c + u" " + n;
      default: return n + u" " + c;
    }
  }
  // Number 8 has no case of its own: it is the default, minus, amount, space, symbol, and also
  // serves numbers outside the list.
  switch (fs.NegCurrFormat) {
    case 0: return u"(" + c + n + u")";
    case 1: return u"-" + c + n;
    case 2: return c + u"-" + n;
    case 3: return c + n + u"-";
    case 4: return u"(" + n + c + u")";
    case 5: return u"-" + n + c;
    case 6: return n + u"-" + c;
    case 7: return n + c + u"-";
    case 9: return u"-" + c + u" " + n;
    case 10: return n + u" " + c + u"-";
    case 11: return c + u" " + n + u"-";
    case 12: return c + u" -" + n;
    case 13: return n + u"- " + c;
    case 14: return u"(" + c + u" " + n + u")";
    case 15: return u"(" + n + u" " + c + u")";
    default: return u"-" + n + u" " + c;
  }
}

// ---- Dates -----------------------------------------------------------------------------

constexpr double kMsPerDay = 86400000.0;
constexpr int64_t kUnixToOle = 25569;  // OLE day of 1 January 1970

// Counts days from 1 January 1970 in the Gregorian calendar. Years are taken to begin in March, so
// the leap day falls at the very end, and 400 years form a block of 146097 days. 1 March 2000
// starts block 5: 5 * 146097 - 719468 = 11017.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  // Division in C++ rounds towards zero; the correction makes it round down for negative years,
  // which keeps yoe between 0 and 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil with the same March-based year. Day 0 gives block 4, year 369 in
// it, day of year 306 and month index 10, which is 1 January 1970.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must lie between 1 and 12, because it is used as an index without a check.
int DaysInMonth(int y, int m) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Gives the day number counted from 30 December 1899: 1 January 1970 yields 25569. On failure out
// is left alone.
bool TryEncodeDate(int64_t y, int64_t m, int64_t d, double& out) {
  // The order matters: DaysInMonth runs last, when year and month are known to be in range and fit
  // into an int.
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > DaysInMonth(static_cast<int>(y), static_cast<int>(m)))
    return false;
  out = static_cast<double>(DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + kUnixToOle);
  return true;
}

// The time becomes a fraction of a day, so 12:00 gives 43200000 / 86400000 = 0.5. A leap second 60
// is refused.
bool TryEncodeTime(int64_t h, int64_t n, int64_t s, int64_t ms, double& out) {
  if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
  out = static_cast<double>(((h * 60 + n) * 60 + s) * 1000 + ms) / kMsPerDay;
  return true;
}

// The defaults describe day number 0, 30 December 1899, a Saturday. DayOfWeek runs from 1 for
// Sunday to 7.
struct TvpsDateParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Ms = 0, DayOfWeek = 7;
};

int64_t DayNumber(double d) {
  // Admits one day on either side of 1 January 0001 (-693593) and 31 December 9999 (2958465). NaN
  // fails both comparisons and is refused with them.
  if (!(d > -693594.0 - 1 && d < 2958466.0 + 1)) NotAnInteger(d);
  return static_cast<int64_t>(std::trunc(d));
}

int64_t TimeMs(double d) {
  double frac = std::fabs(d - std::trunc(d));
  // Rounds to the nearest millisecond, because a fraction such as one third of a day is not stored
  // exactly and cutting it off could show a second too few.
  int64_t ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
  // A time just before midnight can round up to 86400000. The day part would not move along, so
  // the value is held at 23:59:59.999.
  return std::min<int64_t>(ms, 86399999);
}

// Day and time are read separately, the time from the absolute fraction. 1.5 is 31 December 1899,
// 12:00, and -1.25 is 29 December 1899, 06:00.
TvpsDateParts Decode(double d) {
  TvpsDateParts p;
  int64_t day = DayNumber(d);
  CivilFromDays(day - kUnixToOle, p.Year, p.Month, p.Day);
  int64_t ms = TimeMs(d);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.Ms = static_cast<int>(ms % 1000);
  int64_t stamp = day + 693594;
  // The offset makes 1 January 0001 stamp 1, a Monday with the result 2. The second remainder
  // keeps the result positive for negative stamps.
  p.DayOfWeek = static_cast<int>(((stamp % 7) + 7) % 7 + 1);
  return p;
}

// Day and time of day back into one value (a negative day counts its time backwards).
double Combine(double date, double time) { return date >= 0 ? date + time : date - time; }

double TimeOfDay(double d) { return std::fabs(d - std::trunc(d)); }

// Counts months from zero across all years. 31 January 2024 plus 1 gives 24289, hence year 2024
// and month 2, and the day is cut to 29. The time of day is carried over.
double IncMonths(double d, int64_t months) {
  TvpsDateParts p = Decode(d);
  int64_t total = static_cast<int64_t>(p.Year) * 12 + (p.Month - 1) + months;
  // Rounds down for negative totals as well, so that the month worked out below stays between 1
  // and 12.
  int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
  int m = static_cast<int>(total - y * 12) + 1;
  double date;
  // The length of the month is looked up for years from 1 to 9999 only. Other years keep their day
  // and are then refused by TryEncodeDate.
  int day = y >= 1 && y <= 9999 ? std::min(p.Day, DaysInMonth(static_cast<int>(y), m)) : p.Day;
  if (!TryEncodeDate(y, m, day, date)) throw VpsRuntimeError(u"Ungültiges Argument zum Codieren des Datums");
  return Combine(date, TimeOfDay(d));
}

// The local date, the local time or both, all taken from a single reading of the clock, so date
// and time cannot straddle midnight.
double NowValue(bool date, bool time) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  double d = 0, tm = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, d);
  // tm_sec may be 60 during a leap second, which TryEncodeTime would refuse; it is counted as 59.
  TryEncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), ms, tm);
  return (date ? d : 0) + (time ? tm : 0);
}

std::mutex gRandomMutex;
// Begins at 0, so without Randomize a process starts with the same sequence: the first number
// drawn is 1, the second 134775814.
uint32_t gRandSeed = 0;

}  // namespace

// ---- Settings, budget, random ----------------------------------------------------------

TvpsFormatSettings VpsScriptFormatSettings() { return TvpsFormatSettings(); }

void TvpsBudget::Exceeded() { throw EvpsAbort(u"Das Skript braucht zu viel Speicher."); }

// Tests whether a text of this many UTF-16 units, at two bytes each, would fit on top of what is
// booked. It books nothing; that is the job of Charge.
void TvpsBudget::CheckText(int64_t units) const {
  if (units > kMaxTextUnits || FUsed + units * 2 > kMaxTotalBytes) Exceeded();
}

void TvpsBudget::CheckArray(int64_t elements) const {
  if (elements > kMaxArrayElements ||
      FUsed + elements * static_cast<int64_t>(sizeof(TvpsValue)) > kMaxTotalBytes)
    Exceeded();
}

void TvpsBudget::Charge(int64_t bytes) {
  // Compares with the remaining room instead of adding first, so a huge request cannot overflow
  // the sum.
  if (bytes > kMaxTotalBytes - FUsed) Exceeded();
  FUsed += bytes;
}

// Releasing more than was booked ends at zero instead of a negative balance, which would enlarge
// the budget.
void TvpsBudget::Release(int64_t bytes) { FUsed = std::max<int64_t>(0, FUsed - bytes); }

// One step of a linear congruential generator. The arithmetic is unsigned and wraps at 2^32. Step
// and read happen under the same lock, so two threads cannot receive the same step.
uint32_t VpsNextRandom() {
  std::lock_guard<std::mutex> lock(gRandomMutex);
  gRandSeed = gRandSeed * 134775813u + 1u;
  return gRandSeed;
}

void VpsSetRandSeed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(gRandomMutex);
  gRandSeed = seed;
}

// ---- Format ----------------------------------------------------------------------------

TvpsText VpsFormatArgs(const TvpsText& format, const std::vector<TvpsValue>& args,
                       const TvpsFormatSettings& fs, const TvpsBudget& budget) {
  // Handles placeholders of the form % [index:] [-] [width] [.precision] type. "%-8.2f" is
  // left-aligned in eight columns with two decimals. The parts are read in exactly this order,
  // with i as the shared cursor of the lambdas below.
  TvpsText out;
  size_t argIndex = 0;
  size_t i = 0;
  while (i < format.size()) {
    char16_t c = format[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    size_t start = i++;
    // A doubled percent sign stands for itself and uses up no argument.
    if (i < format.size() && format[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    // The placeholder as far as it has been read, for the error messages; it is cut at the end of
    // the format so that a lone "%" can be shown too.
    auto spec = [&] { return format.substr(start, std::min(i + 1, format.size()) - start); };
    auto invalid = [&]() -> EvpsRuntimeError {
      return VpsRuntimeError(u"Format: Format '" + spec() + u"' ungültig oder nicht kompatibel mit Argument");
    };
    auto nextArg = [&]() -> const TvpsValue& {
      if (argIndex >= args.size()) throw VpsRuntimeError(u"Format: Kein Argument für Format '" + spec() + u"'");
      return args[argIndex++];
    };
    // A number, or "*" taking it from the next argument.
    auto number = [&](int64_t& value) -> bool {
      if (i < format.size() && format[i] == u'*') {
        ++i;
        const TvpsValue& a = nextArg();
        // A star needs an integer argument and uses it up, so in "%*d" the width comes first and
        // the number second.
        if (a.Kind != vskInt && a.Kind != vskBool) throw invalid();
        value = a.I;
        return true;
      }
      size_t b = i;
      value = 0;
      while (i < format.size() && format[i] >= u'0' && format[i] <= u'9') {
        // Capped at 2^40, so a long row of digits cannot overflow. The limit is far above a usable
        // width, which the budget then refuses.
        value = std::min<int64_t>(value * 10 + (format[i] - u'0'), int64_t{1} << 40);
        ++i;
      }
      return i > b;
    };
    int64_t n = 0;
    size_t save = i;
    bool digits = i < format.size() && format[i] >= u'0' && format[i] <= u'9';
    // Digits mean an index only if a colon follows. Testing for a digit first keeps a star out of
    // this attempt, because the argument it takes would not be given back by resetting i.
    if (digits && number(n) && i < format.size() && format[i] == u':') {
      // Later placeholders carry on from here: after "%0:s" the next one without an index takes
      // argument 1.
      argIndex = static_cast<size_t>(n);
      ++i;
    } else {
      // No colon, so the digits are read again as the width: "%5d" gives width 5.
      i = save;
    }
    bool left = false;
    if (i < format.size() && format[i] == u'-') {
      left = true;
      ++i;
    }
    int64_t width = -1, precision = -1;
    // -1 means "not given". For the precision this differs from 0, which is what a lone point
    // stands for.
    if (!number(width)) width = -1;
    if (i < format.size() && format[i] == u'.') {
      ++i;
      if (!number(precision)) precision = 0;
    }
    if (i >= format.size()) throw invalid();
    char16_t type = format[i];
    if (type >= u'A' && type <= u'Z') type = static_cast<char16_t>(type + 32);
    const TvpsValue& arg = nextArg();
    bool isInt = arg.Kind == vskInt || arg.Kind == vskBool;
    bool isFloat = arg.Kind == vskFloat || arg.Kind == vskCurr;
    // Currency is turned into a double for the general branches; the fixed formats also get the
    // exact amount below.
    double fv = arg.Kind == vskCurr ? static_cast<double>(arg.C) / 10000.0 : arg.F;
    // Must come before the padding with zeros, which would otherwise reserve memory for whatever
    // precision the format asks for.
    if (precision > 0) budget.CheckText(precision);
    TvpsText piece;
    switch (type) {
      case u'd':
      case u'u': {
        if (!isInt) throw invalid();
        // The magnitude is taken in unsigned arithmetic so that the smallest integer can be
        // printed.
        uint64_t mag = arg.I < 0 ? 0 - static_cast<uint64_t>(arg.I) : static_cast<uint64_t>(arg.I);
        // Shows the bit pattern as an unsigned number: -1 prints as 18446744073709551615.
        if (type == u'u') mag = static_cast<uint64_t>(arg.I);
        TvpsText digits = VpsAscii(std::to_string(mag).c_str());
        // For integers the precision is a minimum number of digits: "%.5d" with -42 gives -00042,
        // the sign not counted.
        if (precision > static_cast<int64_t>(digits.size()))
          digits.insert(0, static_cast<size_t>(precision) - digits.size(), u'0');
        piece = (type == u'd' && arg.I < 0 ? u"-" : u"") + digits;
        break;
      }
      case u'x': {
        if (!isInt) throw invalid();
        char buffer[32];
        // Negative numbers appear in two's complement, so -1 gives sixteen times F. "%.4x" with
        // 255 gives 00FF.
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(arg.I), 16);
        piece = Upper(VpsAscii(std::string(buffer, r.ptr).c_str()));
        if (precision > static_cast<int64_t>(piece.size()))
          piece.insert(0, static_cast<size_t>(precision) - piece.size(), u'0');
        break;
      }
      case u'e':
        if (!isFloat) throw invalid();
        piece = ExponentText(fv, precision < 0 ? 15 : static_cast<int>(std::min<int64_t>(precision, 18)), 3, true, fs);
        break;
      case u'f':
      case u'n': {
        if (!isFloat) throw invalid();
        bool negative = false;
        int decimals = precision < 0 ? 2 : static_cast<int>(std::min<int64_t>(precision, 18));
        // For currency the digits come from the stored amount and not from the double, which keeps
        // the rounding exact.
        piece = FixedText(fv, decimals, type == u'n', fs, negative, arg.Kind == vskCurr ? &arg.C : nullptr);
        if (negative) piece.insert(0, 1, u'-');
        break;
      }
      case u'g':
        if (!isFloat) throw invalid();
        piece = GeneralText(fv, fs);
        break;
      case u'm': {
        if (!isFloat) throw invalid();
        int decimals = precision < 0 ? fs.CurrencyDecimals : static_cast<int>(std::min<int64_t>(precision, 18));
        piece = CurrencyText(fv, decimals, fs, arg.Kind == vskCurr ? &arg.C : nullptr);
        break;
      }
      case u's': {
        // Numbers and booleans are refused here, not converted. For text the precision is a
        // maximum length: "%.3s" cuts "abcdef" to "abc".
        if (isInt || isFloat) throw invalid();
        piece = VpsToText(arg);
        if (precision >= 0 && precision < static_cast<int64_t>(piece.size())) piece.resize(static_cast<size_t>(precision));
        break;
      }
      case u'p': {
        if (!isInt) throw invalid();
        char buffer[32];
        auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(arg.I), 16);
        piece = Upper(VpsAscii(std::string(buffer, r.ptr).c_str()));
        // Fills up to sixteen digits. The inner min keeps the unsigned subtraction from wrapping.
        piece.insert(0, 16 - std::min<size_t>(16, piece.size()), u'0');
        break;
      }
      default:
        throw invalid();
    }
    ++i;
    if (width > static_cast<int64_t>(piece.size())) {
      // The width comes from the script, so it is checked before the padding is built. A negative
      // width from a star is smaller than every length and adds nothing.
      budget.CheckText(static_cast<int64_t>(out.size()) + width);
      TvpsText pad(static_cast<size_t>(width) - piece.size(), u' ');
      piece = left ? piece + pad : pad + piece;
    }
    budget.CheckText(static_cast<int64_t>(out.size() + piece.size()));
    out += piece;
  }
  return out;
}

// ---- Number pictures -------------------------------------------------------------------

namespace {

// Declared ahead, because the two functions that follow use it before its definition.
TvpsText FormatPicture(const TvpsText& picture, double value, const TvpsCurrency* exact, const TvpsFormatSettings& fs);

}  // namespace

TvpsText VpsFormatFloat(const TvpsText& picture, double value, const TvpsFormatSettings& fs) {
  return FormatPicture(picture, value, nullptr, fs);
}

TvpsText VpsFormatCurr(const TvpsText& picture, TvpsCurrency value, const TvpsFormatSettings& fs) {
  // Passes the amount itself along with the double: the double decides section and sign, the
  // amount supplies the digits.
  return FormatPicture(picture, static_cast<double>(value) / 10000.0, &value, fs);
}

namespace {

TvpsText FormatPicture(const TvpsText& picture, double value, const TvpsCurrency* exact, const TvpsFormatSettings& fs) {
  // Sections: positive; negative; zero. Quoted text never separates them.
  std::vector<TvpsText> sections(1);
  for (size_t i = 0; i < picture.size(); ++i) {
    char16_t c = picture[i];
    if (c == u'\'' || c == u'"') {
      size_t end = picture.find(c, i + 1);
      // A quote that is not closed runs to the end of the picture; the loop then stops.
      if (end == TvpsText::npos) end = picture.size() - 1;
      sections.back() += picture.substr(i, end - i + 1);
      i = end;
    } else if (c == u';' && sections.size() < 3) {
      sections.emplace_back();
    } else {
      sections.back() += c;
    }
  }
  // An empty picture asks for the plain number, and infinities and NaN have no digits to place.
  if (picture.empty() || !std::isfinite(value)) return GeneralText(value, fs);
  TvpsText section = sections[0];
  bool useSign = true;
  // The negative section shows the sign by its own text, so no minus is added. If it is left
  // empty, as in "0;;-", the positive section is used and the minus stays.
  if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    useSign = false;
  }
  // Analyse the picture.
  struct Shape {
    int IntZeros = 0, IntDigits = 0, FracZeros = 0, FracDigits = 0, ExpDigits = 0;
    bool Point = false, Thousands = false, Scientific = false, ExpPlus = false;
    size_t First = TvpsText::npos, Last = 0;
  };
  // Counts the placeholders and notes where they begin and end. "#,##0.0#" gives four integer
  // digits with one compulsory, two decimals with one compulsory, and thousands separators.
  auto analyse = [](const TvpsText& s) {
    Shape sh;
    bool seenZero = false;
    for (size_t i = 0; i < s.size(); ++i) {
      char16_t c = s[i];
      if (c == u'\'' || c == u'"') {
        size_t end = s.find(c, i + 1);
        i = end == TvpsText::npos ? s.size() : end;
        continue;
      }
      // The number ends with its exponent. Later placeholders do not count, but quoted text is
      // still skipped as a whole above.
      if (sh.Scientific) continue;
      if (c == u'0' || c == u'#') {
        if (sh.First == TvpsText::npos) sh.First = i;
        sh.Last = i;
        if (!sh.Point) {
          ++sh.IntDigits;
          if (c == u'0') seenZero = true;
          // From the first 0 on, integer places are compulsory, so "0##" demands three digits just
          // as "000" does.
          if (seenZero) ++sh.IntZeros;
        } else {
          ++sh.FracDigits;
          // Decimals are compulsory up to the last 0: "0.0#0" demands three.
          if (c == u'0') sh.FracZeros = sh.FracDigits;
        }
      } else if (c == u'.' && !sh.Point) {
        sh.Point = true;
        if (sh.First == TvpsText::npos) sh.First = i;
        sh.Last = i;
      } else if (c == u',') {
        sh.Thousands = true;
        if (sh.First == TvpsText::npos) sh.First = i;
        sh.Last = i;
      } else if ((c == u'E' || c == u'e') && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
        sh.Scientific = true;
        sh.ExpPlus = s[i + 1] == u'+';
        size_t j = i + 2;
        while (j < s.size() && s[j] == u'0') ++j, ++sh.ExpDigits;
        if (sh.First == TvpsText::npos) sh.First = i;
        sh.Last = j - 1;
      }
    }
    return sh;
  };
  Shape sh = analyse(section);
  TvpsText number;
  bool negative = false;
  if (sh.Scientific) {
    // All integer places are filled, so they join the decimals in one mantissa. 12345 with
    // "00.0E+0" takes the three digits "123".
    int digits = std::max(1, sh.IntDigits) + sh.FracDigits;
    double a = std::fabs(value);
    int exponent = 0;
    std::string mant(static_cast<size_t>(digits), '0');
    if (a != 0) {
      SignificantDigits(a, digits, mant, exponent);
      // Two integer places use up one power of ten. The exponent 4 of 12345 becomes 3, and the
      // result is 12.3E+3.
      exponent -= std::max(1, sh.IntDigits) - 1;
    }
    int intCount = std::max(1, sh.IntDigits);
    number = VpsAscii(mant.substr(0, static_cast<size_t>(intCount)).c_str());
    std::string frac = mant.substr(static_cast<size_t>(intCount));
    while (static_cast<int>(frac.size()) > sh.FracZeros && !frac.empty() && frac.back() == '0') frac.pop_back();
    if (!frac.empty()) number += fs.DecimalSeparator + VpsAscii(frac.c_str());
    number += u'E';
    if (exponent < 0)
      number += u'-';
    else if (sh.ExpPlus)
      number += u'+';
    std::string ed = std::to_string(std::abs(exponent));
    if (static_cast<int>(ed.size()) < sh.ExpDigits) ed.insert(0, static_cast<size_t>(sh.ExpDigits) - ed.size(), '0');
    number += VpsAscii(ed.c_str());
    negative = value < 0;
  } else {
    std::string ip, fp;
    DecimalDigits(value, sh.FracDigits, ip, fp, exact);
    // Judged after rounding, so 0.004 under "0.00" counts as zero and may use the third section.
    bool isZero = ip == "0" && fp.find_first_not_of('0') == std::string::npos;
    if (isZero && sections.size() >= 3 && !sections[2].empty()) {
      section = sections[2];
      // The zero section has placeholders of its own, so shape and digits are worked out again for
      // it.
      sh = analyse(section);
      DecimalDigits(0, sh.FracDigits, ip, fp);
      useSign = false;
    }
    negative = value < 0 && !isZero;
    // Without a compulsory integer place the leading zero is dropped: 0.5 under "#.00" gives
    // ".50", written with the separator of the settings.
    if (ip == "0" && sh.IntZeros == 0) ip.clear();
    // Fills up with leading zeros: 7 under "000" gives "007".
    if (static_cast<int>(ip.size()) < sh.IntZeros) ip.insert(0, static_cast<size_t>(sh.IntZeros) - ip.size(), '0');
    while (static_cast<int>(fp.size()) > sh.FracZeros && fp.back() == '0') fp.pop_back();
    number = sh.Thousands ? Group(ip, fs.ThousandSeparator) : VpsAscii(ip.c_str());
    if (ip.empty()) number.clear();
    if (!fp.empty()) number += fs.DecimalSeparator + VpsAscii(fp.c_str());
  }
  // Literal text before the first and after the last placeholder stays where it is.
  TvpsText prefix, suffix;
  // Copies text without its quotes and leaves out the placeholder characters. Inside quotes they
  // are kept, which is how a literal 0 or # gets into the output.
  auto literal = [](const TvpsText& s, size_t from, size_t to) {
    TvpsText out;
    for (size_t i = from; i < to && i < s.size(); ++i) {
      char16_t c = s[i];
      if (c == u'\'' || c == u'"') {
        size_t end = s.find(c, i + 1);
        if (end == TvpsText::npos) end = s.size();
        out += s.substr(i + 1, end - i - 1);
        i = end;
      } else if (c != u'#' && c != u'0' && c != u',') {
        out += c;
      }
    }
    return out;
  };
  // A section without placeholders is a fixed text; the number does not appear, which is useful
  // for something like "none" as the zero section.
  if (sh.First == TvpsText::npos) return literal(section, 0, section.size());
  prefix = literal(section, 0, sh.First);
  suffix = literal(section, sh.Last + 1, section.size());
  // The minus goes directly before the number and after the leading text: -5 under "EUR 0.00"
  // reads "EUR -5.00".
  return prefix + (negative && useSign ? u"-" : u"") + number + suffix;
}

}  // namespace

// ---- Date pictures ---------------------------------------------------------------------

TvpsText VpsFormatDateTime(const TvpsText& picture, double value, const TvpsFormatSettings& fs,
                           const TvpsBudget* budget) {
  // Decodes the value once; the nested formats below write parts of the same moment into the same
  // out.
  TvpsDateParts p = Decode(value);
  TvpsText out;
  auto two = [](int n) {
    TvpsText t = VpsAscii(std::to_string(n).c_str());
    return t.size() < 2 ? u"0" + t : t;
  };
  auto lowerAt = [&](const TvpsText& s, size_t i) -> char16_t {
    char16_t c = s[i];
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
  };
  // A std::function, because the lambda calls itself for the letters that stand for a whole format
  // from the settings. depth ends this at two levels, so a ShortDateFormat that contains "c"
  // cannot recurse without end.
  std::function<void(const TvpsText&, int)> emit = [&](const TvpsText& f, int depth) {
    bool lastWasHour = false;
    for (size_t i = 0; i < f.size();) {
      // One picture letter writes at most a name or a nested format: the text grows by a
      // bounded amount per step, so checking before each step keeps it within the budget.
      if (budget) budget->CheckText(static_cast<int64_t>(out.size()) + 256);
      char16_t c = lowerAt(f, i);
      // The length of a run of the same letter, ignoring case. It selects the form, and the
      // branches then skip as many letters as that form covers.
      auto run = [&](char16_t ch) {
        size_t j = i;
        while (j < f.size() && lowerAt(f, j) == ch) ++j;
        return j - i;
      };
      auto startsWith = [&](const char16_t* word) {
        size_t n = std::char_traits<char16_t>::length(word);
        if (i + n > f.size()) return false;
        for (size_t k = 0; k < n; ++k)
          if (lowerAt(f, i + k) != word[k]) return false;
        return true;
      };
      // A 12-hour clock when an am/pm token follows the hour.
      auto twelve = [&]() {
        // Looks at the rest of the format from the hour on, so a marker that stands before the
        // hour has no effect.
        TvpsText rest = VpsLowerAscii(f.substr(i));
        return rest.find(u"am/pm") != TvpsText::npos || rest.find(u"a/p") != TvpsText::npos ||
               rest.find(u"ampm") != TvpsText::npos;
      };
      if (f[i] == u'\'' || f[i] == u'"') {
        size_t end = f.find(f[i], i + 1);
        if (end == TvpsText::npos) end = f.size();
        out += f.substr(i + 1, end - i - 1);
        i = end + 1;
        continue;
      }
      switch (c) {
        // One or two letters give the number, three or four the name, five or more the short or
        // long date. The name tables begin with Sunday, matching DayOfWeek 1.
        case u'd': {
          size_t n = run(u'd');
          if (n == 1) out += VpsAscii(std::to_string(p.Day).c_str());
          else if (n == 2) out += two(p.Day);
          else if (n == 3) out += fs.ShortDayNames[p.DayOfWeek - 1];
          else if (n == 4) out += fs.LongDayNames[p.DayOfWeek - 1];
          else if (n == 5 && depth < 2) emit(fs.ShortDateFormat, depth + 1);
          else if (depth < 2) emit(fs.LongDateFormat, depth + 1);
          i += std::min<size_t>(n, 6);
          lastWasHour = false;
          continue;
        }
        case u'm': {
          size_t n = run(u'm');
          // "m" can mean month or minute. Directly after an hour, with separators in between, one
          // or two letters mean minutes: in "hh:mm dd.mm" the first pair is the minute and the
          // second the month.
          if (lastWasHour && n <= 2) {
            out += n == 1 ? VpsAscii(std::to_string(p.Minute).c_str()) : two(p.Minute);
          } else if (n == 1) out += VpsAscii(std::to_string(p.Month).c_str());
          else if (n == 2) out += two(p.Month);
          else if (n == 3) out += fs.ShortMonthNames[p.Month - 1];
          else out += fs.LongMonthNames[p.Month - 1];
          i += std::min<size_t>(n, 4);
          lastWasHour = false;
          continue;
        }
        case u'y': {
          size_t n = run(u'y');
          if (n <= 2) out += two(p.Year % 100);
          else {
            TvpsText y = VpsAscii(std::to_string(p.Year).c_str());
            while (y.size() < 4) y.insert(0, 1, u'0');
            out += y;
          }
          i += n;
          lastWasHour = false;
          continue;
        }
        case u'h': {
          size_t n = run(u'h');
          int h = p.Hour;
          if (twelve()) {
            // Maps 0 to 12 and 13 to 1, as on a clock face.
            h %= 12;
            if (h == 0) h = 12;
          }
          out += n == 1 ? VpsAscii(std::to_string(h).c_str()) : two(h);
          i += std::min<size_t>(n, 2);
          lastWasHour = true;
          continue;
        }
        case u'n': {
          size_t n = run(u'n');
          out += n == 1 ? VpsAscii(std::to_string(p.Minute).c_str()) : two(p.Minute);
          i += std::min<size_t>(n, 2);
          lastWasHour = false;
          continue;
        }
        case u's': {
          size_t n = run(u's');
          out += n == 1 ? VpsAscii(std::to_string(p.Second).c_str()) : two(p.Second);
          i += std::min<size_t>(n, 2);
          lastWasHour = false;
          continue;
        }
        case u'z': {
          size_t n = run(u'z');
          TvpsText ms = VpsAscii(std::to_string(p.Ms).c_str());
          // Three letters fill with zeros, so 7 milliseconds read "007"; a shorter run writes the
          // bare number.
          if (n >= 3)
            while (ms.size() < 3) ms.insert(0, 1, u'0');
          out += ms;
          i += std::min<size_t>(n, 3);
          continue;
        }
        case u't': {
          size_t n = run(u't');
          if (depth < 2) emit(n == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, depth + 1);
          i += std::min<size_t>(n, 2);
          continue;
        }
        case u'c': {
          if (depth < 2) {
            emit(fs.ShortDateFormat, depth + 1);
            // The time is left out at midnight, so a pure date shows no 00:00:00.
            if (TimeMs(value) != 0) {
              out += u' ';
              emit(fs.LongTimeFormat, depth + 1);
            }
          }
          ++i;
          continue;
        }
        case u'a':
          if (startsWith(u"am/pm")) {
            // Taken from the format in its own spelling: "AM/PM" writes capitals and "am/pm" small
            // letters. "ampm" uses the strings of the settings instead.
            TvpsText word = f.substr(i, 5);
            out += p.Hour < 12 ? word.substr(0, 2) : word.substr(3, 2);
            i += 5;
            continue;
          }
          if (startsWith(u"a/p")) {
            out += p.Hour < 12 ? f[i] : f[i + 2];
            i += 3;
            continue;
          }
          if (startsWith(u"ampm")) {
            out += p.Hour < 12 ? fs.TimeAMString : fs.TimePMString;
            i += 4;
            continue;
          }
          out += f[i++];
          continue;
        case u'/':
          out += fs.DateSeparator;
          ++i;
          continue;
        case u':':
          out += fs.TimeSeparator;
          ++i;
          continue;
        default:
          out += f[i++];
      }
    }
  };
  // An empty picture means date and time, like "c".
  emit(picture.empty() ? u"c" : picture, 0);
  return out;
}

// Reads a date and, if withTime is set, a time behind it. Failure is reported by false, and value
// is written only at the very end, so a failed call leaves it untouched.
bool VpsTryStrToDateTime(const TvpsText& text, const TvpsFormatSettings& fs, bool withTime, double& value) {
  TvpsText s = VpsTrimText(text, true, true);
  size_t i = 0;
  auto readNumber = [&](int64_t& n, int& digits) {
    digits = 0;
    // Nine digits at most are taken, which keeps the number small. Further digits remain in the
    // text and make a later step fail.
    n = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && digits < 9) n = n * 10 + (s[i++] - u'0'), ++digits;
    return digits > 0;
  };
  // The order of day, month and year comes from the short date format.
  TvpsText order;
  // Takes the first appearance of each letter: "dd.mm.yyyy" gives "dmy". A format that lacks one
  // of the three falls back to that order.
  for (char16_t c : VpsLowerAscii(fs.ShortDateFormat))
    if ((c == u'd' || c == u'm' || c == u'y') && order.find(c) == TvpsText::npos) order += c;
  if (order.size() != 3) order = u"dmy";
  int64_t parts[3] = {0, 0, 0};
  int digits[3] = {0, 0, 0};
  int count = 0;
  while (count < 3) {
    if (!readNumber(parts[count], digits[count])) return false;
    ++count;
    if (i < s.size() && s[i] == fs.DateSeparator) {
      ++i;
      continue;
    }
    break;
  }
  if (count < 2) return false;
  int64_t d = 0, m = 0, y = 0;
  int yearDigits = 4;
  if (count == 2) {
    // Day and month in the order of the format; the current year.
    TvpsText dm;
    // Removing the year from the order leaves "dm" or "md", which assigns the two numbers.
    for (char16_t c : order)
      if (c != u'y') dm += c;
    for (int k = 0; k < 2; ++k) (dm[k] == u'd' ? d : m) = parts[k];
    y = Decode(NowValue(true, false)).Year;
  } else {
    for (int k = 0; k < 3; ++k) {
      if (order[k] == u'd') d = parts[k];
      else if (order[k] == u'm') m = parts[k];
      else y = parts[k], yearDigits = digits[k];
    }
  }
  // The digits typed decide, not the value, so a year written as 0030 is left as year 30.
  if (yearDigits <= 2) {
    int now = Decode(NowValue(true, false)).Year;
    // The window begins this many years before the current one. With 2024 and a window of 50 the
    // pivot is 1974: 80 becomes 1980, and 30 first becomes 1930 and then, lying below the pivot,
    // 2030.
    int64_t pivot = now - fs.TwoDigitYearCenturyWindow;
    y += pivot / 100 * 100;
    if (fs.TwoDigitYearCenturyWindow > 0 && y < pivot) y += 100;
  }
  double date;
  if (!TryEncodeDate(y, m, d, date)) return false;
  double time = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  if (i < s.size()) {
    // Whatever follows the date is an error when just a date was asked for.
    if (!withTime) return false;
    int64_t h = 0, n = 0, sec = 0, ms = 0;
    int dg;
    if (!readNumber(h, dg)) return false;
    // Minutes, seconds and milliseconds are optional from the right; missing ones remain 0. The
    // digits after the point are read as a whole number of milliseconds.
    if (i < s.size() && s[i] == fs.TimeSeparator) {
      ++i;
      if (!readNumber(n, dg)) return false;
      if (i < s.size() && s[i] == fs.TimeSeparator) {
        ++i;
        if (!readNumber(sec, dg)) return false;
        if (i < s.size() && (s[i] == u'.' || s[i] == fs.DecimalSeparator)) {
          ++i;
          if (!readNumber(ms, dg)) return false;
        }
      }
    }
    while (i < s.size() && s[i] == u' ') ++i;
    if (i < s.size()) {
      TvpsText rest = VpsLowerAscii(s.substr(i));
      if ((rest == u"pm" || rest == VpsLowerAscii(fs.TimePMString)) && h < 12) h += 12;
      else if ((rest == u"am" || rest == VpsLowerAscii(fs.TimeAMString)) && h == 12) h = 0;
      else if (rest != u"am" && rest != VpsLowerAscii(fs.TimeAMString)) return false;
    }
    if (!TryEncodeTime(h, n, sec, ms, time)) return false;
  }
  value = date + time;
  return true;
}

// ---- Registration ----------------------------------------------------------------------

void VpsRegisterStandardLibrary(TvpsHostRegistry& reg, const TvpsFormatSettings& settings,
                                TvpsOutputProc output, TvpsBudget& budget) {
  // The lambdas capture these pointers and not copies, so a later change of the settings is seen
  // by the functions. Both objects must exist for as long as the registry can be called.
  const TvpsFormatSettings* fsp = &settings;
  TvpsBudget* bp = &budget;
  // Passes an entry on to the registry. proc is set for the routines that return nothing but an
  // empty value.
  auto add = [&](const char16_t* name, int32_t minArgs, int32_t maxArgs, TvpsNativeFunction f, bool proc = false) {
    reg.AddFunction(name, minArgs, maxArgs, std::move(f), proc);
  };
  auto text = [](TvpsArgsRef a, size_t i) { return VpsToText(a[i]); };
  // Joins the arguments without a separator and asks the budget before each one is added.
  auto joined = [bp](TvpsArgsRef a) {
    TvpsText line;
    for (const TvpsValue& v : a) {
      TvpsText t = VpsToText(v);
      bp->CheckText(static_cast<int64_t>(line.size() + t.size()));
      line += t;
    }
    return line;
  };

  add(u"WriteLn", 0, -1, [output, joined](TvpsArgsRef a) {
    // Without an output target the arguments are not even converted to text.
    if (output) output(joined(a), true);
    return TvpsValue();
  }, true);
  add(u"Write", 0, -1, [output, joined](TvpsArgsRef a) {
    if (output) output(joined(a), false);
    return TvpsValue();
  }, true);
  add(u"Length", 1, 1, [](TvpsArgsRef a) {
    // An array variable without an array yields a null pointer and is then measured by its text,
    // like other values.
    if (IvpsArray* arr = a[0].Kind == vskArray ? a[0].Array() : nullptr) return MakeInt(arr->GetCount());
    return MakeInt(static_cast<int64_t>(VpsToText(a[0]).size()));
  });
  add(u"Copy", 2, 3, [bp](TvpsArgsRef a) {
    if (a[0].Kind == vskArray) {
      IvpsArray* src = a[0].Array();
      // Without an array the count is 0, both clamps end at 0, and src is not touched.
      int64_t count = src ? src->GetCount() : 0;
      // Arrays count from 0, strings below from 1. With five elements, start 3 and count 10, the
      // second clamp leaves the last two.
      int64_t start = std::clamp<int64_t>(Int32Arg(a[1]), 0, count);
      int64_t n = a.size() > 2 ? Int32Arg(a[2]) : 2147483647;
      n = std::clamp<int64_t>(n, 0, count - start);
      bp->CheckArray(n);
      TvpsValue out;
      VpsNewArray(out, static_cast<int32_t>(n));
      for (int64_t k = 0; k < n; ++k)
        VpsCopyValue(*out.Array()->ItemPtr(static_cast<int32_t>(k)), *src->ItemPtr(static_cast<int32_t>(start + k)));
      return out;
    }
    TvpsText s = VpsToText(a[0]);
    int64_t index = Int32Arg(a[1]);
    int64_t n = a.size() > 2 ? Int32Arg(a[2]) : 2147483647;
    if (index < 1) index = 1;
    if (index > static_cast<int64_t>(s.size()) || n < 0) return MakeStr(u"");
    // substr shortens a count that goes beyond the end, so the "to the end" value 2147483647 needs
    // no special case.
    return MakeStr(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(n)));
  });
  add(u"Pos", 2, 3, [text](TvpsArgsRef a) {
    TvpsText sub = text(a, 0), s = text(a, 1);
    int64_t offset = a.size() > 2 ? Int32Arg(a[2]) : 1;
    // An offset outside the text gives 0 like a text that is not found; results count from 1.
    // Searching "b" in "abcb" from offset 3 gives 4.
    if (sub.empty() || s.empty() || offset < 1 || offset > static_cast<int64_t>(s.size())) return MakeInt(0);
    size_t found = s.find(sub, static_cast<size_t>(offset - 1));
    return MakeInt(found == TvpsText::npos ? 0 : static_cast<int64_t>(found) + 1);
  });
  add(u"Trim", 1, 1, [text](TvpsArgsRef a) { return MakeStr(VpsTrimText(text(a, 0), true, true)); });
  add(u"TrimLeft", 1, 1, [text](TvpsArgsRef a) { return MakeStr(VpsTrimText(text(a, 0), true, false)); });
  add(u"TrimRight", 1, 1, [text](TvpsArgsRef a) { return MakeStr(VpsTrimText(text(a, 0), false, true)); });
  for (const char16_t* name : {u"UpperCase", u"LowerCase", u"AnsiUpperCase", u"AnsiLowerCase"}) {
    // Index 4 is the first letter after "Ansi", so one test covers both pairs of names. With or
    // without the prefix the same Unicode mapping is used.
    bool upper = name[0] == u'U' || name[4] == u'U';
    add(name, 1, 1, [text, upper](TvpsArgsRef a) { return MakeStr(upper ? Upper(text(a, 0)) : Lower(text(a, 0))); });
  }
  add(u"StringReplace", 3, 4, [text, bp](TvpsArgsRef a) {
    bool ignore = a.size() > 3 && VpsToBool(a[3]);
    return MakeStr(ReplaceAll(text(a, 0), text(a, 1), text(a, 2), ignore, *bp));
  });
  add(u"ReplaceStr", 3, 3, [text, bp](TvpsArgsRef a) {
    return MakeStr(ReplaceAll(text(a, 0), text(a, 1), text(a, 2), false, *bp));
  });
  add(u"ReplaceText", 3, 3, [text, bp](TvpsArgsRef a) {
    return MakeStr(ReplaceAll(text(a, 0), text(a, 1), text(a, 2), true, *bp));
  });
  add(u"LeftStr", 2, 2, [text](TvpsArgsRef a) {
    TvpsText s = text(a, 0);
    int64_t n = Int32Arg(a[1]);
    return MakeStr(n <= 0 ? TvpsText() : s.substr(0, static_cast<size_t>(n)));
  });
  add(u"RightStr", 2, 2, [text](TvpsArgsRef a) {
    TvpsText s = text(a, 0);
    int64_t n = Int32Arg(a[1]);
    if (n <= 0) return MakeStr(u"");
    // The comparison has to come first: with n larger than the length the unsigned subtraction
    // would wrap.
    return MakeStr(n >= static_cast<int64_t>(s.size()) ? s : s.substr(s.size() - static_cast<size_t>(n)));
  });
  add(u"MidStr", 3, 3, [text](TvpsArgsRef a) {
    TvpsText s = text(a, 0);
    // An index below 1 is raised to 1 without shortening the count.
    int64_t index = std::max<int64_t>(Int32Arg(a[1]), 1), n = Int32Arg(a[2]);
    if (index > static_cast<int64_t>(s.size()) || n < 0) return MakeStr(u"");
    return MakeStr(s.substr(static_cast<size_t>(index - 1), static_cast<size_t>(n)));
  });
  add(u"StringOfChar", 2, 2, [text, bp](TvpsArgsRef a) {
    TvpsText c = text(a, 0);
    if (c.size() != 1) throw VpsRuntimeError(u"StringOfChar: erstes Argument muss ein Zeichen sein.");
    int64_t n = std::max<int64_t>(Int32Arg(a[1]), 0);
    bp->CheckText(n);
    return MakeStr(TvpsText(static_cast<size_t>(n), c[0]));
  });
  add(u"QuotedStr", 1, 1, [text, bp](TvpsArgsRef a) {
    TvpsText s = text(a, 0);
    // Counts the worst case, a text of nothing but quotes, where every character is doubled and
    // two more enclose it.
    bp->CheckText(static_cast<int64_t>(s.size()) * 2 + 2);
    TvpsText out = u"'";
    for (char16_t c : s) {
      out += c;
      if (c == u'\'') out += c;
    }
    return MakeStr(out + u"'");
  });
  // SameText and CompareText ignore case for ASCII letters only, so "Ä" and "ä" differ.
  // ContainsText, StartsText and EndsText fold with the Unicode mapping and treat them as equal.
  add(u"SameText", 2, 2, [text](TvpsArgsRef a) { return MakeBool(CompareUnits(text(a, 0), text(a, 1), true) == 0); });
  add(u"SameStr", 2, 2, [text](TvpsArgsRef a) { return MakeBool(text(a, 0) == text(a, 1)); });
  add(u"CompareText", 2, 2, [text](TvpsArgsRef a) { return MakeInt(CompareUnits(text(a, 0), text(a, 1), true)); });
  add(u"CompareStr", 2, 2, [text](TvpsArgsRef a) { return MakeInt(CompareUnits(text(a, 0), text(a, 1), false)); });
  add(u"ContainsText", 2, 2, [text](TvpsArgsRef a) {
    return MakeBool(Fold(text(a, 0)).find(Fold(text(a, 1))) != TvpsText::npos);
  });
  add(u"ContainsStr", 2, 2, [text](TvpsArgsRef a) { return MakeBool(text(a, 0).find(text(a, 1)) != TvpsText::npos); });
  auto startsWith = [](const TvpsText& sub, const TvpsText& s) { return s.compare(0, sub.size(), sub) == 0 && s.size() >= sub.size(); };
  auto endsWith = [](const TvpsText& sub, const TvpsText& s) {
    // The length is tested first because the start position would wrap for a shorter text.
    return s.size() >= sub.size() && s.compare(s.size() - sub.size(), sub.size(), sub) == 0;
  };
  add(u"StartsText", 2, 2, [text, startsWith](TvpsArgsRef a) { return MakeBool(startsWith(Fold(text(a, 0)), Fold(text(a, 1)))); });
  add(u"EndsText", 2, 2, [text, endsWith](TvpsArgsRef a) { return MakeBool(endsWith(Fold(text(a, 0)), Fold(text(a, 1)))); });
  add(u"StartsStr", 2, 2, [text, startsWith](TvpsArgsRef a) { return MakeBool(startsWith(text(a, 0), text(a, 1))); });
  add(u"EndsStr", 2, 2, [text, endsWith](TvpsArgsRef a) { return MakeBool(endsWith(text(a, 0), text(a, 1))); });
  add(u"ReverseString", 1, 1, [text](TvpsArgsRef a) {
    TvpsText s = text(a, 0);
    return MakeStr(TvpsText(s.rbegin(), s.rend()));
  });
  add(u"Chr", 1, 1, [](TvpsArgsRef a) {
    int64_t n = VpsToInt(a[0]);
    if (n < 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
      throw VpsRuntimeError(
          u"Ungültiger UTF32-Zeichenwert.  Muss >= 0 und <= $10FFFF sein, ausgenommen Ersatzpaarbereiche");
    if (n <= 0xFFFF) return MakeStr(TvpsText(1, static_cast<char16_t>(n)));
    // Characters beyond U+FFFF need two UTF-16 units. For $1F600 the rest is $F600; its upper bits
    // give $D83D and its lower ten $DE00.
    n -= 0x10000;
    TvpsText pair;
    pair += static_cast<char16_t>(0xD800 + (n >> 10));
    pair += static_cast<char16_t>(0xDC00 + (n & 0x3FF));
    return MakeStr(pair);
  });
  add(u"Ord", 1, 1, [](TvpsArgsRef a) {
    if (a[0].Kind == vskString) {
      if (a[0].S.empty()) throw VpsRuntimeError(u"Ord: leere Zeichenkette.");
      // The first UTF-16 unit counts; the rest of the text is ignored.
      return MakeInt(a[0].S[0]);
    }
    return MakeInt(VpsToInt(a[0]));
  });
  add(u"UpCase", 1, 1, [text](TvpsArgsRef a) { return MakeStr(Upper(text(a, 0))); });

  // ---- Conversion and formatting ----
  add(u"IntToStr", 1, 1, [](TvpsArgsRef a) { return MakeStr(VpsIntText(VpsToInt(a[0]))); });
  // Turns the argument into text first, so that a number passed by mistake goes through the same
  // text conversion as a string.
  add(u"StrToInt", 1, 1, [](TvpsArgsRef a) { return MakeInt(VpsToInt(MakeStr(VpsToText(a[0])))); });
  add(u"StrToIntDef", 2, 2, [](TvpsArgsRef a) {
    int64_t n = 0;
    if (VpsTryTextToInt(VpsTrimText(VpsToText(a[0]), true, true), n)) return MakeInt(n);
    // The default is converted only when it is needed, so an unsuitable one does no harm while the
    // text is valid.
    return MakeInt(VpsToInt(a[1]));
  });
  add(u"IntToHex", 2, 2, [bp](TvpsArgsRef a) {
    char buffer[32];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(VpsToInt(a[0])), 16);
    TvpsText hex = Upper(VpsAscii(std::string(buffer, r.ptr).c_str()));
    int64_t digits = Int32Arg(a[1]);
    // The second argument is a minimum: 255 with 4 gives 00FF, and longer numbers are not cut.
    if (digits > static_cast<int64_t>(hex.size())) {
      bp->CheckText(digits);
      hex.insert(0, static_cast<size_t>(digits) - hex.size(), u'0');
    }
    return MakeStr(hex);
  });
  add(u"FloatToStr", 1, 1, [fsp](TvpsArgsRef a) { return MakeStr(GeneralText(VpsToFloat(a[0]), *fsp)); });
  add(u"CurrToStr", 1, 1, [fsp](TvpsArgsRef a) {
    TvpsText t = VpsCurrToText(VpsToCurr(a[0]));
    for (char16_t& c : t)
      if (c == u'.') c = fsp->DecimalSeparator;
    return MakeStr(t);
  });
  // A number text with the script's settings first, then with the invariant ones.
  auto readFloat = [fsp](const TvpsText& raw, double& f) {
    TvpsText t = VpsTrimText(raw, true, true);
    if (fsp->DecimalSeparator != u'.') {
      // The local separator is tried only if the text has no point. With a comma in the settings
      // "1,5" is read as 1.5, and "1.5" goes unchanged to the second attempt.
      if (t.find(u'.') == TvpsText::npos) {
        TvpsText local = t;
        for (char16_t& c : local)
          if (c == fsp->DecimalSeparator) c = u'.';
        if (VpsTryTextToFloat(local, f)) return true;
      }
    }
    return VpsTryTextToFloat(t, f);
  };
  add(u"StrToFloat", 1, 1, [readFloat](TvpsArgsRef a) {
    TvpsText t = VpsToText(a[0]);
    double f = 0;
    if (!readFloat(t, f)) throw VpsRuntimeError(u"\"" + t + u"\" ist keine Zahl.");
    return MakeFloat(f);
  });
  add(u"StrToFloatDef", 2, 2, [readFloat](TvpsArgsRef a) {
    double f = 0;
    if (readFloat(VpsToText(a[0]), f)) return MakeFloat(f);
    return MakeFloat(VpsToFloat(a[1]));
  });
  add(u"StrToCurr", 1, 1, [readFloat](TvpsArgsRef a) {
    TvpsText t = VpsToText(a[0]);
    double f = 0;
    if (!readFloat(t, f)) throw VpsRuntimeError(u"\"" + t + u"\" ist keine Zahl.");
    return MakeCurr(VpsToCurr(MakeFloat(f)));
  });
  add(u"BoolToStr", 1, 2, [](TvpsArgsRef a) {
    bool b = VpsToBool(a[0]);
    if (a.size() > 1 && VpsToBool(a[1])) return MakeStr(b ? u"True" : u"False");
    return MakeStr(b ? u"-1" : u"0");
  });
  add(u"StrToBool", 1, 1, [](TvpsArgsRef a) {
    TvpsText t = VpsToText(a[0]);
    double f = 0;
    // Numbers are tried before words: "0" is false and every other number is true.
    if (VpsTryTextToFloat(t, f)) return MakeBool(f != 0);
    TvpsText l = VpsLowerAscii(t);
    if (l == u"true") return MakeBool(true);
    if (l == u"false") return MakeBool(false);
    throw VpsRuntimeError(u"'" + t + u"' ist kein gültiger boolescher Wert");
  });
  add(u"VarToStr", 1, 1, [text](TvpsArgsRef a) { return MakeStr(text(a, 0)); });
  add(u"Format", 2, 2, [fsp, bp](TvpsArgsRef a) {
    if (a[1].Kind != vskArray)
      throw VpsRuntimeError(u"Format: zweites Argument muss ein Array sein, z. B. Format('%d', [X]).");
    std::vector<TvpsValue> args;
    IvpsArray* arr = a[1].Array();
    for (int32_t k = 0; arr && k < arr->GetCount(); ++k) {
      const TvpsValue& e = *arr->ItemPtr(k);
      // VpsFormatArgs takes integers for %d and texts for %s. Booleans are therefore passed as 1
      // or 0, and whatever is not a number as its text.
      if (e.Kind == vskBool || e.Kind == vskInt || e.Kind == vskFloat || e.Kind == vskCurr)
        args.push_back(e.Kind == vskBool ? MakeInt(e.I ? 1 : 0) : e);
      else
        args.push_back(MakeStr(VpsToText(e)));
    }
    return MakeStr(VpsFormatArgs(VpsToText(a[0]), args, *fsp, *bp));
  });
  // A picture's text is at most a third longer than the picture itself (the thousands
  // separators), so the budget is checked on the result.
  add(u"FormatFloat", 2, 2, [fsp, bp](TvpsArgsRef a) {
    TvpsText out = VpsFormatFloat(VpsToText(a[0]), VpsToFloat(a[1]), *fsp);
    bp->CheckText(static_cast<int64_t>(out.size()));
    return MakeStr(std::move(out));
  });
  add(u"FormatCurr", 2, 2, [fsp, bp](TvpsArgsRef a) {
    TvpsText out = VpsFormatCurr(VpsToText(a[0]), VpsToCurr(a[1]), *fsp);
    bp->CheckText(static_cast<int64_t>(out.size()));
    return MakeStr(std::move(out));
  });

  // ---- Mathematics ----
  add(u"Abs", 1, 1, [](TvpsArgsRef a) {
    // Negates through unsigned arithmetic, because the smallest integer has no positive
    // counterpart and signed negation would be undefined.
    if (a[0].Kind == vskInt) return MakeInt(a[0].I < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a[0].I)) : a[0].I);
    if (a[0].Kind == vskCurr) return MakeCurr(a[0].C < 0 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a[0].C)) : a[0].C);
    return MakeFloat(std::fabs(VpsToFloat(a[0])));
  });
  add(u"Round", 1, 1, [](TvpsArgsRef a) {
    double f = VpsToFloat(a[0]);
    // Refuses infinities and NaN before rounding; the range is tested afterwards on the rounded
    // value.
    if (!std::isfinite(f)) NotAnInteger(f);
    return MakeInt(CheckedInt64(VpsRoundHalfEven(f)));
  });
  add(u"Trunc", 1, 1, [](TvpsArgsRef a) { return MakeInt(CheckedInt64(std::trunc(VpsToFloat(a[0])))); });
  add(u"Frac", 1, 1, [](TvpsArgsRef a) {
    double f = VpsToFloat(a[0]);
    return MakeFloat(f - std::trunc(f));
  });
  add(u"Int", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::trunc(VpsToFloat(a[0]))); });
  // Ceil and Floor are limited to the 32-bit range, whereas Round and Trunc may use 64 bits.
  add(u"Ceil", 1, 1, [](TvpsArgsRef a) { return MakeInt(CheckedInt32(std::ceil(VpsToFloat(a[0])))); });
  add(u"Floor", 1, 1, [](TvpsArgsRef a) { return MakeInt(CheckedInt32(std::floor(VpsToFloat(a[0])))); });
  add(u"Sqrt", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::sqrt(VpsToFloat(a[0]))); });
  add(u"Sqr", 1, 1, [](TvpsArgsRef a) {
    // Integers stay integers; a product that is too large wraps in unsigned arithmetic instead of
    // causing undefined behaviour.
    if (a[0].Kind == vskInt)
      return MakeInt(static_cast<int64_t>(static_cast<uint64_t>(a[0].I) * static_cast<uint64_t>(a[0].I)));
    double f = VpsToFloat(a[0]);
    return MakeFloat(f * f);
  });
  add(u"Power", 2, 2, [](TvpsArgsRef a) {
    double base = VpsToFloat(a[0]), exponent = VpsToFloat(a[1]);
    // Comes first, so 0 to the power 0 gives 1.
    if (exponent == 0) return MakeFloat(1);
    if (base == 0 && exponent > 0) return MakeFloat(0);
    if (exponent == std::trunc(exponent) && std::fabs(exponent) <= 2147483647.0) {
      // By squaring: at most 31 rounds whatever the exponent.
      uint64_t n = static_cast<uint64_t>(std::fabs(exponent));
      double result = 1, factor = base;
      // Each round handles one bit of the exponent and squares the factor. For 2 to the power 10,
      // binary 1010, the factors 4 and 256 are used, which gives 1024.
      while (n) {
        if (n & 1) result *= factor;
        n >>= 1;
        if (n) factor *= factor;
      }
      return MakeFloat(exponent < 0 ? 1 / result : result);
    }
    // A fractional power of a negative number has no real result, and the logarithm below needs a
    // positive base.
    if (base < 0) return MakeFloat(std::numeric_limits<double>::quiet_NaN());
    return MakeFloat(std::exp(exponent * std::log(base)));
  });
  add(u"Exp", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::exp(VpsToFloat(a[0]))); });
  add(u"Ln", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::log(VpsToFloat(a[0]))); });
  add(u"Sin", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::sin(VpsToFloat(a[0]))); });
  add(u"Cos", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::cos(VpsToFloat(a[0]))); });
  add(u"ArcTan", 1, 1, [](TvpsArgsRef a) { return MakeFloat(std::atan(VpsToFloat(a[0]))); });
  add(u"Pi", 0, 0, [](TvpsArgsRef) { return MakeFloat(3.141592653589793); });
  add(u"Odd", 1, 1, [](TvpsArgsRef a) { return MakeBool((VpsToInt(a[0]) & 1) != 0); });
  // Returns one of the arguments itself, so its kind is kept. If both are equal, the first is
  // returned; Max does the same.
  add(u"Min", 2, 2, [](TvpsArgsRef a) { return a[0].Compare(a[1]) > 0 ? a[1] : a[0]; });
  add(u"Max", 2, 2, [](TvpsArgsRef a) { return a[0].Compare(a[1]) < 0 ? a[1] : a[0]; });
  add(u"Random", 0, 1, [](TvpsArgsRef a) {
    // Dividing by 2^32, one more than the largest possible number, keeps the result below 1.
    if (a.empty()) return MakeFloat(static_cast<double>(VpsNextRandom()) / 4294967296.0);
    uint32_t n = static_cast<uint32_t>(static_cast<uint64_t>(VpsToInt(a[0])));
    // Takes the upper half of the 64-bit product, which lies between 0 and n - 1: the number 2^31
    // with n = 10 gives 5. For n = 0 the result is 0.
    return MakeInt(static_cast<int64_t>((static_cast<uint64_t>(VpsNextRandom()) * n) >> 32));
  });
  add(u"Randomize", 0, 0, [](TvpsArgsRef) {
    VpsSetRandSeed(static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return TvpsValue();
  }, true);
  add(u"RoundTo", 2, 2, [](TvpsArgsRef a) {
    int64_t digits = Int32Arg(a[1]);
    double f = std::pow(10.0, static_cast<double>(digits));
    auto roundTo = [f](double v) {
      // The tiny addend helps values that fall a hair short of a half in binary: a scaled
      // 234.49999999999997 still becomes 235. The second argument counts the decimals, so it is 2
      // here for 2.345.
      double scaled = std::fabs(v) * f + 0.5 + 0.000000001;
      // The scaled number has to fit into 32 bits; with two decimals, amounts from about
      // 21474836.48 raise an error.
      double r = static_cast<double>(CheckedInt32(std::floor(scaled))) / f;
      return v < 0 ? -r : r;
    };
    if (a[0].Kind == vskCurr) {
      double r = roundTo(static_cast<double>(a[0].C) / 10000.0) * 10000.0;
      return MakeCurr(CheckedInt64(VpsRoundHalfEven(r)));
    }
    return MakeFloat(roundTo(VpsToFloat(a[0])));
  });

  // ---- Date and time ----
  auto dateArg = [](TvpsArgsRef a, size_t i) { return VpsToFloat(a[i]); };
  add(u"Now", 0, 0, [](TvpsArgsRef) { return MakeFloat(NowValue(true, true)); });
  add(u"Date", 0, 0, [](TvpsArgsRef) { return MakeFloat(NowValue(true, false)); });
  add(u"Time", 0, 0, [](TvpsArgsRef) { return MakeFloat(NowValue(false, true)); });
  add(u"EncodeDate", 3, 3, [](TvpsArgsRef a) {
    double d;
    if (!TryEncodeDate(VpsToInt(a[0]), VpsToInt(a[1]), VpsToInt(a[2]), d))
      throw VpsRuntimeError(u"Ungültiges Argument zum Codieren des Datums");
    return MakeFloat(d);
  });
  add(u"EncodeTime", 3, 4, [](TvpsArgsRef a) {
    double t;
    if (!TryEncodeTime(VpsToInt(a[0]), VpsToInt(a[1]), VpsToInt(a[2]), a.size() > 3 ? VpsToInt(a[3]) : 0, t))
      throw VpsRuntimeError(u"Ungültiges Argument zum Codieren der Uhrzeit");
    return MakeFloat(t);
  });
  add(u"YearOf", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).Year); });
  add(u"MonthOf", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).Month); });
  add(u"DayOf", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).Day); });
  add(u"HourOf", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).Hour); });
  add(u"MinuteOf", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).Minute); });
  add(u"SecondOf", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).Second); });
  add(u"DayOfWeek", 1, 1, [dateArg](TvpsArgsRef a) { return MakeInt(Decode(dateArg(a, 0)).DayOfWeek); });
  add(u"IncDay", 1, 2, [dateArg](TvpsArgsRef a) {
    return MakeFloat(dateArg(a, 0) + static_cast<double>(a.size() > 1 ? VpsToInt(a[1]) : 1));
  });
  add(u"IncMonth", 1, 2, [dateArg](TvpsArgsRef a) { return MakeFloat(IncMonths(dateArg(a, 0), a.size() > 1 ? VpsToInt(a[1]) : 1)); });
  add(u"IncYear", 1, 2, [dateArg](TvpsArgsRef a) {
    int64_t years = a.size() > 1 ? VpsToInt(a[1]) : 1;
    // This bound keeps the multiplication by 12 from overflowing; real range errors are found by
    // IncMonths, which also turns 29 February into 28 February in a common year.
    if (years > 100000 || years < -100000) throw VpsRuntimeError(u"Ungültiges Argument zum Codieren des Datums");
    return MakeFloat(IncMonths(dateArg(a, 0), years * 12));
  });
  add(u"DaysBetween", 2, 2, [dateArg](TvpsArgsRef a) {
    auto ms = [](double d) { return DayNumber(d) * 86400000 + TimeMs(d); };
    // Works in whole milliseconds, so errors in the fractions do not add up. Incomplete days are
    // dropped: from 1.0 to 2.9 is 1 day, whatever the order.
    int64_t diff = ms(dateArg(a, 0)) - ms(dateArg(a, 1));
    return MakeInt((diff < 0 ? -diff : diff) / 86400000);
  });
  add(u"StartOfTheMonth", 1, 1, [dateArg](TvpsArgsRef a) {
    TvpsDateParts p = Decode(dateArg(a, 0));
    double d = 0;
    TryEncodeDate(p.Year, p.Month, 1, d);
    return MakeFloat(d);
  });
  add(u"EndOfTheMonth", 1, 1, [dateArg](TvpsArgsRef a) {
    TvpsDateParts p = Decode(dateArg(a, 0));
    double d = 0, t = 0;
    TryEncodeDate(p.Year, p.Month, DaysInMonth(p.Year, p.Month), d);
    TryEncodeTime(23, 59, 59, 999, t);
    // The last millisecond of the month. Combine is needed because before 30 December 1899 the
    // time has to be subtracted.
    return MakeFloat(Combine(d, t));
  });
  add(u"FormatDateTime", 2, 2, [fsp, bp, dateArg](TvpsArgsRef a) {
    return MakeStr(VpsFormatDateTime(VpsToText(a[0]), dateArg(a, 1), *fsp, bp));
  });
  add(u"DateToStr", 1, 1, [fsp, bp, dateArg](TvpsArgsRef a) {
    return MakeStr(VpsFormatDateTime(fsp->ShortDateFormat, dateArg(a, 0), *fsp, bp));
  });
  add(u"TimeToStr", 1, 1, [fsp, bp, dateArg](TvpsArgsRef a) {
    return MakeStr(VpsFormatDateTime(fsp->LongTimeFormat, dateArg(a, 0), *fsp, bp));
  });
  add(u"DateTimeToStr", 1, 1, [fsp, bp, dateArg](TvpsArgsRef a) { return MakeStr(VpsFormatDateTime(u"c", dateArg(a, 0), *fsp, bp)); });
  add(u"StrToDate", 1, 1, [fsp](TvpsArgsRef a) {
    TvpsText t = VpsToText(a[0]);
    double d;
    if (!VpsTryStrToDateTime(t, *fsp, false, d)) throw VpsRuntimeError(u"'" + t + u"' ist kein gültiges Datum");
    return MakeFloat(d);
  });
  add(u"StrToDateTime", 1, 1, [fsp](TvpsArgsRef a) {
    TvpsText t = VpsToText(a[0]);
    double d;
    if (!VpsTryStrToDateTime(t, *fsp, true, d))
      throw VpsRuntimeError(u"'" + t + u"' ist keine gültige Datums- und Uhrzeitangabe");
    return MakeFloat(d);
  });

  // ---- Assigned, High, Low ----
  add(u"Assigned", 1, 1, [](TvpsArgsRef a) {
    // False for null and for an object value without an object. Other values count as assigned,
    // including 0 and an empty text.
    return MakeBool(!(a[0].Kind == vskNull || (a[0].Kind == vskObject && !a[0].Obj)));
  });
  add(u"High", 1, 1, [](TvpsArgsRef a) {
    // For an empty array this is one less than Low, so a loop from Low to High does not run. For
    // text the pair is 1 and the length.
    if (IvpsArray* arr = a[0].Kind == vskArray ? a[0].Array() : nullptr) return MakeInt(arr->GetLow() + arr->GetCount() - 1);
    return MakeInt(static_cast<int64_t>(VpsToText(a[0]).size()));
  });
  add(u"Low", 1, 1, [](TvpsArgsRef a) {
    if (IvpsArray* arr = a[0].Kind == vskArray ? a[0].Array() : nullptr) return MakeInt(arr->GetLow());
    return MakeInt(1);
  });
}

}  // namespace velPascalScript
