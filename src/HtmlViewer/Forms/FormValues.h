#pragma once

// How form controls read and normalise the texts they hold: whitespace, numbers, dates,
// months, weeks, times, local date-times, e-mail addresses, absolute URLs, colours, and
// the sanitising of a value for its input type. Free functions without state; texts are
// UTF-8 and every rule below looks at ASCII characters only.

#include <cstdint>
#include <string>
#include <string_view>

namespace HtmlViewer {

// Tab, line feed, form feed, carriage return and space.
constexpr bool IsFormWhitespaceChar(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

std::string TrimHtmlWhitespace(std::string_view AText);
// Removes every CR and LF.
std::string StripLineBreaks(std::string_view AText);

// Groups of normalised input types (compared exactly).
bool IsFormTextType(std::string_view AType);          // text, search, tel, url, email, password
bool IsFormLengthType(std::string_view AType);        // the text types and textarea
bool IsFormNumericType(std::string_view AType);       // number, range and the date/time types
bool IsFormEditableType(std::string_view AType);      // typed into by the user
bool IsFormRequiredExemptType(std::string_view AType); // never "required"

// A floating-point number as HTML writes it: no plus sign, no spaces, "." as separator.
bool TryParseFormNumber(std::string_view AText, double& ANumber);
// Days since 1970-01-01 (negative before), proleptic Gregorian, no time zone.
bool TryParseFormDate(std::string_view AText, int64_t& ADayNumber);
// Months since January 1970.
bool TryParseFormMonth(std::string_view AText, int64_t& AMonthNumber);
// The day number of the Monday that starts the ISO week.
bool TryParseFormWeek(std::string_view AText, int64_t& AMondayDayNumber);
// Milliseconds since midnight.
bool TryParseFormTime(std::string_view AText, int64_t& AMilliseconds);
// Milliseconds since 1970-01-01 00:00; date and time split at "T" or else a space.
bool TryParseFormDateTimeLocal(std::string_view AText, double& AMilliseconds);
// Dispatches on a numeric type: number/range the number, date/week/datetime-local
// milliseconds since 1970, month the month number, time milliseconds since midnight.
// False for any other type.
bool TryParseFormValue(std::string_view AType, std::string_view AText, double& AValue);

bool IsValidEmailAddress(std::string_view AText);
bool IsValidEmailValue(std::string_view AText, bool AMultiple);
std::string NormalizeEmailValue(std::string_view AText, bool AMultiple);
bool IsValidAbsoluteUrl(std::string_view AText);
// "#" and six hexadecimal digits.
bool IsValidColorValue(std::string_view AText);

// The value a control of the given type holds once loaded or edited.
std::string SanitizeFormValue(std::string_view AType, std::string_view AValue, std::string_view AMin,
    std::string_view AMax, bool AMultiple);

}
