/*
 * Converts between calendar fields and a millisecond count on the UTC timeline. Encode and Decode
 * go through days since 1970-01-01, which DaysFromCivil and CivilFromDays translate with integer
 * arithmetic alone, while the stored count starts at 1899-12-30. Both starting points are
 * midnights, so days have the same boundaries in either count.
 */
#include "Core/DateTime.h"

#include "Core/Exceptions.h"

#include <chrono>
#include <cmath>
#include <cstdio>

namespace Velmora::Core {

int64_t DaysFromCivil(int year, int month, int day)
{
    // Years start in March here, which puts the leap day last and gives January and February to
    // the year before. For 1970-01-01, y = 1969, era = 4, yoe = 369, doy = 306 and doe = 135080,
    // and 4 * 146097 + 135080 - 719468 = 0.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    // The corrections take out the leap days before the division by 365; the last one keeps day
    // 146096, the end of a 400-year era, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // mp counts months from March = 0, so 10 and 11 are January and February of the next calendar
    // year.
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    if (month < 1 || month > 12)
        return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

TDateTime TDateTime::Now()
{
    using namespace std::chrono;
    auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return FromUnixMilliseconds(ms);
}

TDateTime TDateTime::FromDays(double days)
{
    // llround has no meaningful result for NaN or infinity, so they are refused first. A value of
    // 1.5 becomes 129,600,000 ms, noon on 1899-12-31.
    if (!std::isfinite(days))
        throw EArgumentOutOfRangeException("Invalid date-time value");
    return FromMillisecondsSinceEpoch(static_cast<int64_t>(std::llround(days * static_cast<double>(MsPerDay))));
}

TDateTime TDateTime::Encode(int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)
        || hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59
        || millisecond < 0 || millisecond > 999)
        throw EArgumentOutOfRangeException("Invalid argument to date encode");
    int64_t unixDays = DaysFromCivil(year, month, day);
    int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
    return FromUnixMilliseconds(unixDays * MsPerDay + ms);
}

TDateTimeParts TDateTime::Decode() const
{
    int64_t unixMs = UnixMilliseconds();
    // Rounding down instead of toward zero keeps msOfDay from going negative before 1970: -1 ms
    // gives day -1 and 86,399,999 ms, which is 1969-12-31 23:59:59.999.
    int64_t unixDays = unixMs >= 0 ? unixMs / MsPerDay : -((-unixMs + MsPerDay - 1) / MsPerDay);
    int64_t msOfDay = unixMs - unixDays * MsPerDay;
    TDateTimeParts parts;
    CivilFromDays(unixDays, parts.Year, parts.Month, parts.Day);
    parts.Hour = static_cast<int>(msOfDay / 3'600'000);
    parts.Minute = static_cast<int>(msOfDay / 60'000 % 60);
    parts.Second = static_cast<int>(msOfDay / 1000 % 60);
    parts.Millisecond = static_cast<int>(msOfDay % 1000);
    return parts;
}

TDateTime TDateTime::DateOnly() const
{
    // Rounds down as Decode does, so a time before 1899-12-30 also goes back to the start of its
    // own day.
    int64_t days = FMs >= 0 ? FMs / MsPerDay : -((-FMs + MsPerDay - 1) / MsPerDay);
    return FromMillisecondsSinceEpoch(days * MsPerDay);
}

std::string TDateTime::ToIso8601() const
{
    // Midnight of 1899-12-30 is the same value as none, so it gives an empty text too.
    if (IsNone())
        return {};
    TDateTimeParts p = Decode();
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", p.Year, p.Month, p.Day, p.Hour, p.Minute,
        p.Second, p.Millisecond);
    return buffer;
}

}
