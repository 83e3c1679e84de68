/*
 * Checks TDateTime as a count of days from 1899-12-30, with text in ISO 8601 and UTC form. Values
 * are built by Encode, FromDays or FromUnixSeconds and mostly compared through ToIso8601, which
 * shows milliseconds too. Day zero doubles as "no date", so its text is empty.
 */
#include "Core/DateTime.h"

#include "Core/Exceptions.h"

#include <gtest/gtest.h>

using namespace Velmora::Core;

namespace {

TEST(TDateTime, NoneIsTheDayCountZero)
{
    EXPECT_TRUE(TDateTime().IsNone());
    EXPECT_TRUE(TDateTime::FromDays(0).IsNone());
    EXPECT_EQ(TDateTime::None().ToIso8601(), "");
    EXPECT_FALSE(TDateTime::Now().IsNone());
}

TEST(TDateTime, DayCountTimelineMatchesTheUnixEpoch)
{
    // 25569 days after 1899-12-30 is 1970-01-01.
    EXPECT_EQ(TDateTime::FromDays(25569.0).UnixMilliseconds(), 0);
    EXPECT_EQ(TDateTime::FromUnixSeconds(0).Days(), 25569.0);
    // Half a day is noon.
    EXPECT_EQ(TDateTime::FromDays(25569.5).ToIso8601(), "1970-01-01T12:00:00.000Z");
}

TEST(TDateTime, EncodeDecodeRoundTrip)
{
    struct {
        int Y, M, D, h, m, s, ms;
        const char* Iso;
    } cases[] = {
        { 2024, 3, 9, 7, 5, 0, 250, "2024-03-09T07:05:00.250Z" },
        { 2000, 2, 29, 23, 59, 59, 999, "2000-02-29T23:59:59.999Z" },
        { 1899, 12, 29, 0, 0, 0, 0, "1899-12-29T00:00:00.000Z" }, // before the day-count origin
        { 1, 1, 1, 0, 0, 0, 0, "0001-01-01T00:00:00.000Z" },
        { 9999, 12, 31, 23, 59, 59, 999, "9999-12-31T23:59:59.999Z" },
    };
    for (const auto& c : cases) {
        TDateTime d = TDateTime::Encode(c.Y, c.M, c.D, c.h, c.m, c.s, c.ms);
        EXPECT_EQ(d.ToIso8601(), c.Iso);
        TDateTimeParts p = d.Decode();
        // Comparing the values and not just the text shows that Decode loses nothing, down to the
        // millisecond.
        EXPECT_EQ(TDateTime::Encode(p.Year, p.Month, p.Day, p.Hour, p.Minute, p.Second, p.Millisecond), d);
    }
}

TEST(TDateTime, EncodeRejectsImpossibleDates)
{
    // 2023 is no leap year, and hours end at 23: 24 is refused and not carried into the next day.
    EXPECT_THROW(TDateTime::Encode(2023, 2, 29), EArgumentOutOfRangeException);
    EXPECT_THROW(TDateTime::Encode(2024, 13, 1), EArgumentOutOfRangeException);
    EXPECT_THROW(TDateTime::Encode(2024, 1, 1, 24), EArgumentOutOfRangeException);
}

TEST(TDateTime, ArithmeticAndOrder)
{
    TDateTime a = TDateTime::Encode(2024, 12, 31, 23, 0);
    TDateTime b = a.AddMinutes(120);
    EXPECT_EQ(b.ToIso8601(), "2025-01-01T01:00:00.000Z");
    EXPECT_LT(a, b);
    EXPECT_EQ(b.MillisecondsSince(a), 7'200'000);
    EXPECT_EQ(b.DateOnly().ToIso8601(), "2025-01-01T00:00:00.000Z");
    // This moment lies six hours before the origin. Cutting the day count towards zero would give
    // 1899-12-30, so the day has to be rounded down.
    EXPECT_EQ(TDateTime::Encode(1899, 12, 29, 18).DateOnly().ToIso8601(), "1899-12-29T00:00:00.000Z");
}

}
