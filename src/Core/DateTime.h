#pragma once

// A point in time on the UTC timeline with millisecond resolution, and an explicit
// "none". The records of this program hold dates as a day count since 30 December 1899
// where 0 means no date; TDateTime keeps exactly that timeline (as whole milliseconds,
// so values compare and round-trip exactly) and makes the "none" state explicit.

#include <compare>
#include <cstdint>
#include <string>

namespace Velmora::Core {

struct TDateTimeParts {
    int Year = 1899;
    int Month = 12;
    int Day = 30;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

class TDateTime {
public:
    // No date. Equal to the day-count value 0.
    constexpr TDateTime() = default;

    static constexpr TDateTime None() { return {}; }
    static TDateTime Now();

    // Milliseconds since 1970-01-01T00:00:00Z.
    static constexpr TDateTime FromUnixMilliseconds(int64_t milliseconds)
    {
        return FromMillisecondsSinceEpoch(milliseconds + UnixEpochOffsetMs);
    }
    static constexpr TDateTime FromUnixSeconds(int64_t seconds) { return FromUnixMilliseconds(seconds * 1000); }

    // Day count since 1899-12-30 with the time of day as fraction, rounded to the
    // millisecond; 0 is no date.
    static TDateTime FromDays(double days);

    // Builds a date from calendar fields (proleptic Gregorian, UTC). Throws
    // EArgumentOutOfRangeException for fields outside their ranges.
    static TDateTime Encode(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int millisecond = 0);

    constexpr bool IsNone() const { return FMs == 0; }
    explicit constexpr operator bool() const { return FMs != 0; }

    constexpr int64_t UnixMilliseconds() const { return FMs - UnixEpochOffsetMs; }
    constexpr int64_t MillisecondsSinceEpoch() const { return FMs; }
    double Days() const { return static_cast<double>(FMs) / MsPerDay; }

    TDateTimeParts Decode() const;

    constexpr TDateTime AddMilliseconds(int64_t ms) const { return FromMillisecondsSinceEpoch(FMs + ms); }
    constexpr TDateTime AddSeconds(int64_t s) const { return AddMilliseconds(s * 1000); }
    constexpr TDateTime AddMinutes(int64_t m) const { return AddMilliseconds(m * 60'000); }
    constexpr TDateTime AddHours(int64_t h) const { return AddMilliseconds(h * 3'600'000); }
    constexpr TDateTime AddDays(int64_t d) const { return AddMilliseconds(d * MsPerDay); }

    // The date at 00:00 of the same day.
    TDateTime DateOnly() const;

    // Milliseconds from other to this.
    constexpr int64_t MillisecondsSince(TDateTime other) const { return FMs - other.FMs; }

    // ISO 8601 in UTC with milliseconds, "2024-03-09T07:05:00.250Z"; empty for none.
    std::string ToIso8601() const;

    constexpr auto operator<=>(const TDateTime&) const = default;

    static constexpr int64_t MsPerDay = 86'400'000;
    // 1899-12-30 to 1970-01-01 is 25569 days.
    static constexpr int64_t UnixEpochOffsetMs = 25'569 * MsPerDay;

private:
    static constexpr TDateTime FromMillisecondsSinceEpoch(int64_t ms)
    {
        TDateTime result;
        result.FMs = ms;
        return result;
    }

    int64_t FMs = 0;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back (H. Hinnant's algorithms).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);
bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

}
