// UTC time stamps of the report model (ISO 8601, RFC 3339 profile with a few more forms).

#include "velReport/Objects/Types.h"

#include <cstdio>
#include <ctime>

namespace velReport {

namespace {

// Writes the current time as UTC text and reads ISO 8601 dates and times into milliseconds since
// 1970. The parser walks the text with one position that the digit reader advances, checks each
// part's range, and then combines the day number, time of day and zone offset. VrIsUtcTimestamp
// builds on it and adds a stricter rule for the ending.
bool VrTimeReadDigits(std::string_view AText, size_t& APos, size_t ACount, int& AValue)
{
    // The full width must be present before any digit is read. On failure neither APos nor AValue
    // has changed.
    if (APos + ACount > AText.size())
        return false;
    int value = 0;
    for (size_t i = 0; i < ACount; ++i) {
        char c = AText[APos + i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    AValue = value;
    APos += ACount;
    return true;
}

bool VrTimeIsLeapYear(int AYear) { return (AYear % 4 == 0 && AYear % 100 != 0) || AYear % 400 == 0; }

int VrTimeDaysInMonth(int AYear, int AMonth)
{
    // AMonth must be 1 to 12, as it subscripts the table; the parser tests the month before it
    // calls this.
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return AMonth == 2 && VrTimeIsLeapYear(AYear) ? 29 : days[AMonth - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's days_from_civil).
int64_t VrTimeDaysFromCivil(int AYear, int AMonth, int ADay)
{
    // Years are counted from March, which puts the leap day at the end. For 1970-01-01 this gives
    // y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
    int64_t y = AYear - (AMonth <= 2 ? 1 : 0);
    // Division truncates towards zero, so negative years are shifted by 399 to round down: -1
    // belongs to era -1, which keeps yoe between 0 and 399.
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (AMonth + (AMonth > 2 ? -3 : 9)) + 2) / 5 + ADay - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}

std::string VrNowUtcText()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t seconds = now.tv_sec;
    // Local time less the local offset: timegm reads the local broken-down time as if it
    // were UTC, so the difference to the real instant is the zone's offset.
    tm local{};
    localtime_r(&seconds, &local);
    // In a zone two hours ahead the offset is 7200, and subtracting it below leads back to the
    // original seconds.
    time_t offset = timegm(&local) - seconds;
    time_t utcSeconds = timegm(&local) - offset;
    tm utc{};
    gmtime_r(&utcSeconds, &utc);
    char text[96];
    // Months count from 0 and years from 1900 in tm. Nanoseconds are cut, not rounded, so
    // 999999999 gives 999 and the field stays at three digits.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(now.tv_nsec / 1000000));
    return text;
}

// The outputs are meaningful only if the result is true. A text without a zone is calculated as
// UTC, and AHasZone tells the caller that none was given.
bool VrTryParseIso8601(std::string_view AText, int64_t& AUnixMs, bool& AHasTime, bool& AHasZone)
{
    AUnixMs = 0;
    AHasTime = false;
    AHasZone = false;
    size_t pos = 0;
    int year = 0, month = 0, day = 0;
    if (!VrTimeReadDigits(AText, pos, 4, year) || pos >= AText.size() || AText[pos++] != '-' ||
        !VrTimeReadDigits(AText, pos, 2, month) || pos >= AText.size() || AText[pos++] != '-' ||
        !VrTimeReadDigits(AText, pos, 2, day))
        return false;
    // The leap rule decides here: 2000-02-29 is accepted, 1900-02-29 is not. A date alone is
    // complete and stands for midnight.
    if (month < 1 || month > 12 || day < 1 || day > VrTimeDaysInMonth(year, month))
        return false;
    int hour = 0, minute = 0, second = 0, millis = 0;
    int64_t offsetMinutes = 0;
    if (pos < AText.size()) {
        if (AText[pos] != 'T' && AText[pos] != 't' && AText[pos] != ' ')
            return false;
        ++pos;
        AHasTime = true;
        if (!VrTimeReadDigits(AText, pos, 2, hour) || pos >= AText.size() || AText[pos++] != ':' ||
            !VrTimeReadDigits(AText, pos, 2, minute))
            return false;
        if (pos < AText.size() && AText[pos] == ':') {
            ++pos;
            if (!VrTimeReadDigits(AText, pos, 2, second))
                return false;
            if (pos < AText.size() && (AText[pos] == '.' || AText[pos] == ',')) {
                ++pos;
                size_t digits = 0;
                // The first three digits count 100, 10 and 1, so ".5" gives 500 ms and ".1234"
                // gives 123. Further digits are consumed but dropped.
                int scale = 100;
                while (pos < AText.size() && AText[pos] >= '0' && AText[pos] <= '9') {
                    if (digits < 3)
                        millis += (AText[pos] - '0') * scale;
                    scale /= 10;
                    ++digits;
                    ++pos;
                }
                if (digits == 0)
                    return false;
            }
        }
        // Hour 24 and a leap second written as 60 are refused.
        if (hour > 23 || minute > 59 || second > 59)
            return false;
        if (pos < AText.size()) {
            AHasZone = true;
            char sign = AText[pos++];
            if (sign == 'Z' || sign == 'z') {
                if (pos != AText.size())
                    return false;
            } else if (sign == '+' || sign == '-') {
                int zoneHours = 0, zoneMinutes = 0;
                if (!VrTimeReadDigits(AText, pos, 2, zoneHours))
                    return false;
                // Colon and minutes are optional, so "+02:00", "+0200" and "+02" mean the same.
                if (pos < AText.size() && AText[pos] == ':')
                    ++pos;
                if (pos < AText.size() && !VrTimeReadDigits(AText, pos, 2, zoneMinutes))
                    return false;
                if (pos != AText.size() || zoneHours > 23 || zoneMinutes > 59)
                    return false;
                // The sign covers the minutes too: "-03:30" is -210.
                offsetMinutes = (zoneHours * 60 + zoneMinutes) * (sign == '-' ? -1 : 1);
            } else
                return false;
        }
    }
    int64_t seconds = VrTimeDaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    // Local time minus offset is UTC, so 01:00 at +01:00 on 1970-01-01 gives 0.
    AUnixMs = (seconds - offsetMinutes * 60) * 1000 + millis;
    return true;
}

// Requires a capital Z at the end. The parser alone would also take "z" or "+00:00", which name
// the same instant but are refused here.
bool VrIsUtcTimestamp(std::string_view AText)
{
    if (AText.empty() || AText.back() != 'Z')
        return false;
    int64_t ms = 0;
    bool hasTime = false, hasZone = false;
    return VrTryParseIso8601(AText, ms, hasTime, hasZone) && hasTime;
}

}
