/*
 * Turns the texts of form controls into numbers, checks their syntax and rewrites them into what a
 * control may hold. Date parsing is layered: digit runs become a checked year, month and day,
 * these become a day number counted from 1970, and TryParseFormValue scales that to a double so
 * that the types can be handled alike. The URL and e-mail checks walk over views of the caller's
 * text. SanitizeFormValue sits on top and picks the parser or normaliser by input type. The
 * TryParse functions return false on bad input and write their output argument only on success.
 */
#include "HtmlViewer/Forms/FormValues.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>

#include "HtmlViewer/Style/CssText.h"

namespace HtmlViewer {

namespace {

constexpr bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

constexpr bool IsLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsOneOf(std::string_view AType, std::initializer_list<std::string_view> AList)
{
    for (std::string_view item : AList)
        if (AType == item)
            return true;
    return false;
}

// All characters ASCII digits (and at least one); the value in AValue.
bool ParseDigits(std::string_view AText, int64_t& AValue)
{
    // Eighteen digits stay below 10^18, which fits in int64_t, so the loop below cannot overflow.
    if (AText.empty() || AText.size() > 18)
        return false;
    int64_t value = 0;
    for (char c : AText) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    AValue = value;
    return true;
}

bool ParseYear(std::string_view AText, int64_t& AYear)
{
    // The length counts leading zeros, so "0999" is long enough while "999" is refused.
    if (AText.size() < 4)
        return false;
    for (char c : AText)
        if (!IsDigit(c))
            return false;
    // Leading zeros still name a small year ("0999" is 999).
    size_t first = AText.find_first_not_of('0');
    // A text of zeros alone is refused, as there is no year 0 here. At most nine significant
    // digits are let through, which keeps the later day and month arithmetic far from the int64_t
    // limits.
    if (first == std::string_view::npos || AText.size() - first > 9)
        return false;
    return ParseDigits(AText.substr(first), AYear) && AYear > 0 && AYear < 1000000000;
}

bool ParseTwoDigits(std::string_view AText, int64_t& AValue)
{
    // The exact length matters: "7" and "007" are refused, only "07" will do. Range checks are
    // left to the caller.
    return AText.size() == 2 && ParseDigits(AText, AValue);
}

bool IsLeapYear(int64_t AYear)
{
    return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0;
}

// AMonth must already be 1 to 12, since it indexes the table unchecked; SplitYearMonth makes sure
// of that for dates.
int DaysInMonth(int64_t AYear, int64_t AMonth)
{
    static constexpr int Days[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return AMonth == 2 && IsLeapYear(AYear) ? 29 : Days[AMonth - 1];
}

// Counts the days from 1 January of year 1 up to the start of AYear: 365 for each full year, plus
// one for every leap year among them. For 1970 that is 719162.
int64_t DaysBeforeYear(int64_t AYear)
{
    int64_t a = AYear - 1;
    return a * 365 + a / 4 - a / 100 + a / 400;
}

// Day 0 is 1970-01-01 and earlier dates are negative. For 1972-03-01 the two years give 730, the
// table adds 59, the day adds 0 and the leap day 1, so the result is 790. Month and day must be
// checked beforehand.
int64_t DayNumber(int64_t AYear, int64_t AMonth, int64_t ADay)
{
    static constexpr int Before[12] = { 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334 };
    int64_t n = DaysBeforeYear(AYear) - DaysBeforeYear(1970) + Before[AMonth - 1] + ADay - 1;
    // The table holds the offsets of a common year, so from March on a leap year needs its 29
    // February added.
    if (AMonth > 2 && IsLeapYear(AYear))
        ++n;
    return n;
}

// Monday 1 ... Sunday 7.
int IsoWeekday(int64_t ADayNumber)
{
    // Day 0 was a Thursday, hence the shift by 3: (0 + 3) % 7 + 1 is 4. In C++ the remainder of a
    // negative number is not positive, so dates before 1970 need the correction below. Day -4
    // gives -1, then 6, and so 7, a Sunday.
    int64_t r = (ADayNumber + 3) % 7;
    if (r < 0)
        r += 7;
    return static_cast<int>(r) + 1;
}

// An ISO year has 53 weeks when it starts on a Thursday, or on a Wednesday in a leap year; either
// way it contains 53 Thursdays.
int WeeksInYear(int64_t AYear)
{
    int first = IsoWeekday(DayNumber(AYear, 1, 1));
    return first == 4 || (first == 3 && IsLeapYear(AYear)) ? 53 : 52;
}

// The year before the first "-" (which must come after at least four characters);
// ADash gets the index of that "-".
bool SplitYear(std::string_view AText, int64_t& AYear, size_t& ADash)
{
    ADash = AText.find('-');
    if (ADash == std::string_view::npos || ADash < 4)
        return false;
    return ParseYear(AText.substr(0, ADash), AYear);
}

// "YYYY-MM" followed by ATail more characters: the year and a month of 1 to 12.
bool SplitYearMonth(std::string_view AText, size_t ATail, int64_t& AYear, int64_t& AMonth, size_t& ADash)
{
    // The exact total length is checked before anything is cut out, so the substr calls here and
    // in the callers stay within the text. What the tail contains is not looked at;
    // TryParseFormDate checks its own "-DD".
    if (!SplitYear(AText, AYear, ADash) || AText.size() != ADash + 3 + ATail)
        return false;
    return ParseTwoDigits(AText.substr(ADash + 1, 2), AMonth) && AMonth >= 1 && AMonth <= 12;
}

// Calls AVisit with every part of AText between commas (empty parts included) until it
// returns false; true when every part was visited.
template <typename TVisit>
bool ForEachCommaPart(std::string_view AText, TVisit AVisit)
{
    size_t start = 0;
    while (true) {
        size_t comma = AText.find(',', start);
        if (!AVisit(AText.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)))
            return false;
        // The last part has no comma after it. Text that ends in a comma therefore still yields
        // one final empty part.
        if (comma == std::string_view::npos)
            return true;
        start = comma + 1;
    }
}

// A small RFC 3986 reader: enough to tell whether a text is a URI and what its scheme
// and host are. Bytes above 0x7F are let through as in internationalised identifiers.
struct TFormUriParts {
    // Both members are views into the text given to ParseFormUri and are valid only as long as
    // that text is.
    std::string_view Scheme;
    std::string_view Host;
};

constexpr bool IsUnreserved(char c)
{
    // The cast is needed because char may be signed, in which case bytes from 0x80 up would
    // compare as negative.
    return IsLetter(c) || IsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'
        || static_cast<unsigned char>(c) >= 0x80;
}

constexpr bool IsSubDelim(char c)
{
    return c == '!' || c == '$' || c == '&' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ','
        || c == ';' || c == '=';
}

// Every character is unreserved, a sub-delimiter, one of AExtra, or a valid %HH escape.
bool IsUriComponent(std::string_view AText, std::string_view AExtra)
{
    for (size_t i = 0; i < AText.size(); ++i) {
        char c = AText[i];
        if (c == '%') {
            // Both hex digits must exist before they are read: "%4" at the end of the text is
            // refused.
            if (i + 2 >= AText.size() || !IsHexDigit(AText[i + 1]) || !IsHexDigit(AText[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!IsUnreserved(c) && !IsSubDelim(c) && AExtra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

bool IsIpLiteral(std::string_view AHost)
{
    if (AHost.size() < 3 || AHost.front() != '[' || AHost.back() != ']')
        return false;
    for (char c : AHost.substr(1, AHost.size() - 2))
        if (!IsHexDigit(c) && c != ':' && c != '.' && c != 'v' && c != 'V')
            return false;
    return true;
}

// scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." ), ending at the first ":".
bool IsUriSchemeBeforeColon(std::string_view AText, size_t& AColon)
{
    AColon = AText.find(':');
    if (AColon == std::string_view::npos || AColon == 0 || !IsLetter(AText[0]))
        return false;
    for (char c : AText.substr(1, AColon - 1))
        if (!IsLetter(c) && !IsDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

bool ParseFormUri(std::string_view AText, TFormUriParts& AParts)
{
    size_t colon = 0;
    if (!IsUriSchemeBeforeColon(AText, colon))
        return false;
    AParts.Scheme = AText.substr(0, colon);
    AParts.Host = {};
    std::string_view rest = AText.substr(colon + 1);
    // The fragment has to go before the query, because a "?" after the "#" belongs to the
    // fragment.
    size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        if (!IsUriComponent(rest.substr(hash + 1), ":@/?"))
            return false;
        rest = rest.substr(0, hash);
    }
    size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        if (!IsUriComponent(rest.substr(question + 1), ":@/?"))
            return false;
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//") {
        rest = rest.substr(2);
        size_t slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // Without a slash the authority takes the whole rest and the path is empty, which the
        // final check accepts.
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        // Splitting at the last "@" leaves any earlier one in the user info, where it is not an
        // allowed character and fails the check.
        size_t at = authority.rfind('@');
        if (at != std::string_view::npos) {
            if (!IsUriComponent(authority.substr(0, at), ":"))
                return false;
            authority = authority.substr(at + 1);
        }
        std::string_view host = authority;
        size_t portColon = authority.rfind(':');
        // A "]" after the last colon means the colon is inside an IP literal and starts no port.
        // "[::1]" is thus all host, while "[::1]:80" splits into "[::1]" and "80". An empty port,
        // as in "b:", passes.
        if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
            host = authority.substr(0, portColon);
            for (char c : authority.substr(portColon + 1))
                if (!IsDigit(c))
                    return false;
        }
        if (!host.empty() && host.front() == '[') {
            if (!IsIpLiteral(host))
                return false;
        } else if (!IsUriComponent(host, "")) {
            return false;
        }
        AParts.Host = host;
    }
    return IsUriComponent(rest, ":@/");
}

std::string FormatFormNumber(double AValue)
{
    if (AValue == 0)
        AValue = 0; // no "-0"
    char buffer[64];
    // to_chars ignores the locale, so the separator is "." and TryParseFormNumber can read the
    // text back. Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 comes out as
    // "0.3". Such texts are far shorter than the buffer.
    auto result = std::to_chars(buffer, buffer + sizeof(buffer), AValue, std::chars_format::general, 15);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string TrimHtmlWhitespace(std::string_view AText)
{
    size_t begin = 0;
    size_t end = AText.size();
    while (begin < end && IsFormWhitespaceChar(AText[begin]))
        ++begin;
    while (end > begin && IsFormWhitespaceChar(AText[end - 1]))
        --end;
    return std::string(AText.substr(begin, end - begin));
}

std::string StripLineBreaks(std::string_view AText)
{
    std::string result;
    result.reserve(AText.size());
    for (char c : AText)
        if (c != '\r' && c != '\n')
            result += c;
    return result;
}

bool IsFormTextType(std::string_view AType)
{
    return IsOneOf(AType, { "text", "search", "tel", "url", "email", "password" });
}

bool IsFormLengthType(std::string_view AType)
{
    return IsFormTextType(AType) || AType == "textarea";
}

bool IsFormNumericType(std::string_view AType)
{
    return IsOneOf(AType, { "number", "range", "date", "month", "week", "time", "datetime-local" });
}

// The list leaves out "range", although that type counts as numeric.
bool IsFormEditableType(std::string_view AType)
{
    return IsFormTextType(AType)
        || IsOneOf(AType, { "date", "month", "week", "time", "datetime-local", "number", "textarea" });
}

bool IsFormRequiredExemptType(std::string_view AType)
{
    return IsOneOf(AType, { "hidden", "range", "color", "submit", "image", "reset", "button" });
}

// The grammar is checked by hand first because strtod accepts more than a form number may be, such
// as leading spaces, a plus sign, hexadecimal digits, "inf" and "nan".
bool TryParseFormNumber(std::string_view AText, double& ANumber)
{
    // -?(digits(.digits*)?|.digits)([eE][+-]?digits)?
    size_t i = 0;
    size_t n = AText.size();
    if (i < n && AText[i] == '-')
        ++i;
    size_t intDigits = 0;
    while (i < n && IsDigit(AText[i]))
        ++i, ++intDigits;
    size_t fracDigits = 0;
    if (i < n && AText[i] == '.') {
        ++i;
        while (i < n && IsDigit(AText[i]))
            ++i, ++fracDigits;
    }
    // A digit on either side of the point is enough, so "5." and ".5" pass while "." and "-" do
    // not.
    if (intDigits == 0 && fracDigits == 0)
        return false;
    if (i < n && (AText[i] == 'e' || AText[i] == 'E')) {
        ++i;
        if (i < n && (AText[i] == '+' || AText[i] == '-'))
            ++i;
        size_t expDigits = 0;
        while (i < n && IsDigit(AText[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    if (i != n)
        return false;
    // strtod in the C locale: the program's locale may use "," as its decimal separator.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // strtod needs a terminating null, which a string_view does not promise.
    std::string text(AText);
    double value = strtod_l(text.c_str(), nullptr, cLocale);
    // A well-formed number can still be too large for a double; "1e400" becomes infinity and is
    // refused.
    if (!std::isfinite(value))
        return false;
    ANumber = value;
    return true;
}

bool TryParseFormDate(std::string_view AText, int64_t& ADayNumber)
{
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    size_t dash = 0;
    // The tail of 3 is "-DD". The length has been checked by the time AText[dash + 3] is read,
    // thanks to the order of the two conditions.
    if (!SplitYearMonth(AText, 3, year, month, dash) || AText[dash + 3] != '-')
        return false;
    if (!ParseTwoDigits(AText.substr(dash + 4, 2), day) || day < 1 || day > DaysInMonth(year, month))
        return false;
    ADayNumber = DayNumber(year, month, day);
    return true;
}

bool TryParseFormMonth(std::string_view AText, int64_t& AMonthNumber)
{
    int64_t year = 0;
    int64_t month = 0;
    size_t dash = 0;
    if (!SplitYearMonth(AText, 0, year, month, dash))
        return false;
    // 23641 is 1970 * 12 + 1, so "1970-01" gives 0, "1971-02" gives 13 and "1969-12" gives -1.
    AMonthNumber = year * 12 + month - 23641;
    return true;
}

bool TryParseFormWeek(std::string_view AText, int64_t& AMondayDayNumber)
{
    int64_t year = 0;
    size_t dash = 0;
    // After the dash exactly "W" and two digits may follow, as in "2021-W01"; a lower-case "w" is
    // refused.
    if (!SplitYear(AText, year, dash) || AText.size() != dash + 4 || AText[dash + 1] != 'W')
        return false;
    int64_t week = 0;
    if (!ParseTwoDigits(AText.substr(dash + 2, 2), week) || week < 1 || week > WeeksInYear(year))
        return false;
    // 4 January always lies in ISO week 1, so stepping back from it to its Monday finds the start
    // of the year's weeks. For "1970-W01" it is day 3, a Sunday, and 3 + 0 - 7 + 1 is -3, which is
    // Monday 1969-12-29.
    int64_t fourth = DayNumber(year, 1, 4);
    AMondayDayNumber = fourth + (week - 1) * 7 - IsoWeekday(fourth) + 1;
    return true;
}

bool TryParseFormTime(std::string_view AText, int64_t& AMilliseconds)
{
    if (AText.size() < 5 || AText[2] != ':')
        return false;
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t millis = 0;
    if (!ParseTwoDigits(AText.substr(0, 2), hours) || hours > 23)
        return false;
    if (!ParseTwoDigits(AText.substr(3, 2), minutes) || minutes > 59)
        return false;
    // Seconds are optional but must be complete: lengths of 6 and 7 are refused here.
    if (AText.size() >= 6) {
        if (AText.size() < 8 || AText[5] != ':')
            return false;
        if (!ParseTwoDigits(AText.substr(6, 2), seconds) || seconds > 59)
            return false;
    }
    if (AText.size() >= 9) {
        std::string_view fraction = AText.substr(9);
        if (AText[8] != '.' || fraction.empty() || fraction.size() > 3 || !ParseDigits(fraction, millis))
            return false;
        // The fraction is scaled by its number of digits, so ".5" means 500 and ".05" means 50
        // milliseconds. "10:20:30.5" gives 37230500 in all.
        for (size_t i = fraction.size(); i < 3; ++i)
            millis *= 10;
    }
    AMilliseconds = ((hours * 60 + minutes) * 60 + seconds) * 1000 + millis;
    return true;
}

bool TryParseFormDateTimeLocal(std::string_view AText, double& AMilliseconds)
{
    size_t separator = AText.find('T');
    if (separator == std::string_view::npos)
        separator = AText.find(' ');
    if (separator == std::string_view::npos)
        return false;
    int64_t day = 0;
    int64_t time = 0;
    if (!TryParseFormDate(AText.substr(0, separator), day) || !TryParseFormTime(AText.substr(separator + 1), time))
        return false;
    // The product is formed in double because the largest accepted years would exceed int64_t when
    // counted in milliseconds.
    AMilliseconds = static_cast<double>(day) * 86400000.0 + static_cast<double>(time);
    return true;
}

bool TryParseFormValue(std::string_view AType, std::string_view AText, double& AValue)
{
    int64_t whole = 0;
    if (AType == "number" || AType == "range")
        return TryParseFormNumber(AText, AValue);
    if (AType == "date" || AType == "week") {
        if (!(AType == "date" ? TryParseFormDate(AText, whole) : TryParseFormWeek(AText, whole)))
            return false;
        AValue = static_cast<double>(whole) * 86400000.0;
        return true;
    }
    if (AType == "month" || AType == "time") {
        if (!(AType == "month" ? TryParseFormMonth(AText, whole) : TryParseFormTime(AText, whole)))
            return false;
        AValue = static_cast<double>(whole);
        return true;
    }
    if (AType == "datetime-local")
        return TryParseFormDateTimeLocal(AText, AValue);
    return false;
}

bool IsValidEmailAddress(std::string_view AText)
{
    size_t at = AText.find('@');
    // There must be exactly one "@", with text on both sides.
    if (at == std::string_view::npos || at == 0 || at + 1 == AText.size()
        || AText.find('@', at + 1) != std::string_view::npos)
        return false;
    static constexpr std::string_view LocalExtra = ".!#$%&'*+/=?^_`{|}~-";
    for (char c : AText.substr(0, at))
        if (!IsLetter(c) && !IsDigit(c) && LocalExtra.find(c) == std::string_view::npos)
            return false;
    // label counts the characters since the last dot and last is the previous character. Together
    // they enforce that each domain label has 1 to 63 characters and neither starts nor ends with
    // "-". One label is enough, so "a@b" is valid.
    size_t label = 0;
    char last = 0;
    for (char c : AText.substr(at + 1)) {
        if (c == '.') {
            if (label == 0 || last == '-')
                return false;
            label = 0;
        } else {
            if (!IsLetter(c) && !IsDigit(c) && c != '-')
                return false;
            if (c == '-' && label == 0)
                return false;
            if (++label > 63)
                return false;
        }
        last = c;
    }
    // The final label has no dot after it to trigger the checks in the loop; this also refuses a
    // domain that ends in a dot.
    return label > 0 && last != '-';
}

bool IsValidEmailValue(std::string_view AText, bool AMultiple)
{
    if (!AMultiple)
        return IsValidEmailAddress(AText);
    // Splitting at "," always gives at least one part; an empty value is one empty part.
    return ForEachCommaPart(AText, [](std::string_view APart) { return IsValidEmailAddress(TrimHtmlWhitespace(APart)); });
}

// Trims each address but keeps empty parts, so that a stray comma stays visible to
// IsValidEmailValue. " a@b , c@d " becomes "a@b,c@d", and "a@b," stays as it is.
std::string NormalizeEmailValue(std::string_view AText, bool AMultiple)
{
    if (!AMultiple)
        return TrimHtmlWhitespace(AText);
    std::string result;
    bool first = true;
    ForEachCommaPart(AText, [&](std::string_view APart) {
        if (!first)
            result += ',';
        first = false;
        result += TrimHtmlWhitespace(APart);
        return true;
    });
    return result;
}

bool IsValidAbsoluteUrl(std::string_view AText)
{
    size_t colon = 0;
    if (!IsUriSchemeBeforeColon(AText, colon))
        return false;
    for (char c : AText.substr(colon + 1))
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    TFormUriParts parts;
    if (!ParseFormUri(AText, parts))
        return false;
    std::string scheme = AsciiLower(AText.substr(0, colon));
    if (AsciiLower(parts.Scheme) != scheme)
        return false;
    // These schemes need a host: "http:foo" is a well-formed URI but is refused here, while
    // "mailto:a@b" passes.
    if (IsOneOf(scheme, { "http", "https", "ftp", "ws", "wss" }) && parts.Host.empty())
        return false;
    return true;
}

bool IsValidColorValue(std::string_view AText)
{
    if (AText.size() != 7 || AText[0] != '#')
        return false;
    for (char c : AText.substr(1))
        if (!IsHexDigit(c))
            return false;
    return true;
}

// Line breaks go first, so that the checks for each type see a single line. AMin and AMax matter
// only for "range", and AMultiple only for "email".
std::string SanitizeFormValue(std::string_view AType, std::string_view AValue, std::string_view AMin,
    std::string_view AMax, bool AMultiple)
{
    std::string value = StripLineBreaks(AValue);
    if (AType == "email")
        return NormalizeEmailValue(value, AMultiple);
    if (AType == "url")
        return TrimHtmlWhitespace(value);
    if (AType == "color") {
        if (!IsValidColorValue(value))
            return "#000000";
        return AsciiLower(value);
    }
    if (AType == "range") {
        double minimum = 0;
        double maximum = 100;
        if (!TryParseFormNumber(AMin, minimum))
            minimum = 0;
        if (!TryParseFormNumber(AMax, maximum))
            maximum = 100;
        // When the bounds are reversed the minimum wins and the range shrinks to that one value.
        if (minimum > maximum)
            maximum = minimum;
        double number = 0;
        // An unreadable value falls back to the middle of the range: with AMin "20" and no usable
        // AMax that is 20 + (100 - 20) / 2, or 60.
        if (!TryParseFormNumber(value, number))
            number = minimum + (maximum - minimum) / 2;
        if (number < minimum)
            number = minimum;
        if (number > maximum)
            number = maximum;
        return FormatFormNumber(number);
    }
    if (IsFormNumericType(AType)) {
        double parsed = 0;
        // Valid text is returned as written rather than reformatted, so "1.50" stays "1.50";
        // invalid text becomes empty.
        return TryParseFormValue(AType, value, parsed) ? value : std::string();
    }
    return value;
}

}
