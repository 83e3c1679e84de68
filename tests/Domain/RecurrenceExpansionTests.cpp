#include "Domain/RecurrenceExpansion.h"

#include "Core/Ids.h"

#include "../Core/TestDates.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Velmora;
using namespace Velmora::Domain;
using Core::TDateTime;
using Velmora::Testing::At;

namespace {

const Core::TEntityId SeriesId = "2c5b8f0e-4a1d-4e8b-9c3a-7d6e5f4a3b21";

TAppointment Series(TRecurrenceKind AKind, TDateTime AStart, int64_t AMinutes = 60, const char* AZone = "UTC")
{
    TAppointment series;
    series.Id = SeriesId;
    series.SeriesMasterId = SeriesId;
    series.Subject = "Serie";
    series.Recurrence = AKind;
    series.StartUtc = AStart;
    series.EndUtc = AStart.AddMinutes(AMinutes);
    series.StartTimeZone = AZone;
    series.EndTimeZone = AZone;
    return series;
}

std::vector<TDateTime> Starts(const TAppointment& ASeries, TDateTime AFrom, TDateTime ATo)
{
    std::vector<TAppointment> occurrences;
    ExpandAppointmentSeries(ASeries, AFrom, ATo, occurrences);
    std::vector<TDateTime> starts;
    for (const TAppointment& occurrence : occurrences)
        starts.push_back(occurrence.StartUtc);
    return starts;
}

std::string ShowOccurrences(const std::vector<TDateTime>& AStarts)
{
    std::string text;
    for (TDateTime start : AStarts)
        text += start.ToIso8601() + " ";
    return text;
}

}

TEST(RecurrenceExpansion, OccurrenceRecordsAndStableIds)
{
    TAppointment series = Series(rkDaily, At(2024, 3, 1, 9));
    series.RecurrenceInterval = 2;
    std::vector<TAppointment> first, second;
    ExpandAppointmentSeries(series, At(2024, 3, 4), At(2024, 3, 8), first);
    ExpandAppointmentSeries(series, At(2024, 3, 4), At(2024, 3, 8), second);

    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].StartUtc, At(2024, 3, 5, 9));
    EXPECT_EQ(first[1].StartUtc, At(2024, 3, 7, 9));
    for (const TAppointment& occurrence : first) {
        EXPECT_TRUE(occurrence.IsOccurrence);
        EXPECT_EQ(occurrence.SeriesMasterId, SeriesId);
        EXPECT_EQ(occurrence.OriginalStartUtc, occurrence.StartUtc);
        EXPECT_EQ(occurrence.EndUtc, occurrence.StartUtc.AddHours(1));
        EXPECT_EQ(occurrence.Recurrence, rkDaily);
        EXPECT_EQ(occurrence.Subject, "Serie");
    }
    EXPECT_EQ(first[0].Id, Core::StableEntityId(SeriesId, "20240305090000"));
    EXPECT_EQ(first[0].Id, second[0].Id);
    EXPECT_NE(first[0].Id, first[1].Id);
}

TEST(RecurrenceExpansion, PatternsInUtc)
{
    struct Case {
        const char* Name;
        TAppointment Series;
        TDateTime From;
        TDateTime To;
        std::vector<TDateTime> Expected;
    };
    auto weekly = [](const char* ADays, int AInterval, TDateTime AStart) {
        TAppointment s = Series(rkWeekly, AStart);
        s.RecurrenceDaysOfWeek = ADays;
        s.RecurrenceInterval = AInterval;
        return s;
    };
    auto monthlyOn31 = Series(rkMonthly, At(2024, 1, 31, 10));
    auto lastFriday = Series(rkRelativeMonthly, At(2024, 1, 26, 10)); // a Friday
    lastFriday.RecurrenceWeekIndex = rwiLast;
    auto fourthFriday = lastFriday;
    fourthFriday.RecurrenceWeekIndex = rwiFourth;
    auto leapDay = Series(rkYearly, At(2024, 2, 29, 8));
    auto yearlyInMonth = Series(rkYearly, At(2024, 1, 10, 8));
    yearlyInMonth.RecurrenceMonth = 6;
    yearlyInMonth.RecurrenceDayOfMonth = 15;
    auto numbered = Series(rkDaily, At(2024, 3, 1, 9));
    numbered.RecurrenceRange = rrkNumbered;
    numbered.RecurrenceCount = 3;
    numbered.RecurrenceExceptions = "2024-03-02";
    auto endDate = Series(rkDaily, At(2024, 3, 8, 9));
    endDate.RecurrenceRange = rrkEndDate;
    endDate.RecurrenceEndUtc = At(2024, 3, 10);
    auto exceptions = Series(rkDaily, At(2024, 3, 1, 9));
    exceptions.RecurrenceExceptions = " 2024-03-05 ;2024-03-06, 2024-03-07T09:00:00Z";
    auto spanning = Series(rkDaily, At(2024, 3, 1, 22), 4 * 60);
    auto unknownKind = Series(static_cast<TRecurrenceKind>(9), At(2024, 3, 1, 9));

    const std::vector<Case> cases = {
        { "weekly without days repeats on the start's weekday", weekly("", 1, At(2024, 3, 6, 9)), At(2024, 3, 1),
            At(2024, 3, 21), { At(2024, 3, 6, 9), At(2024, 3, 13, 9), At(2024, 3, 20, 9) } },
        { "weekly days of blanks only name no day", weekly("   ", 1, At(2024, 3, 6, 9)), At(2024, 3, 1),
            At(2024, 3, 21), {} },
        { "weekly on Monday and Wednesday, mixed case and separators", weekly("MONDAY;wednesday", 1, At(2024, 3, 4, 9)),
            At(2024, 3, 1), At(2024, 3, 12), { At(2024, 3, 4, 9), At(2024, 3, 6, 9), At(2024, 3, 11, 9) } },
        { "every other week across the turn of the year", weekly("monday", 2, At(2023, 12, 18, 9)), At(2023, 12, 1),
            At(2024, 1, 20), { At(2023, 12, 18, 9), At(2024, 1, 1, 9), At(2024, 1, 15, 9) } },
        { "monthly on day 31 skips short months", monthlyOn31, At(2024, 1, 1), At(2024, 6, 1),
            { At(2024, 1, 31, 10), At(2024, 3, 31, 10), At(2024, 5, 31, 10) } },
        { "last Friday of the month", lastFriday, At(2024, 2, 1), At(2024, 4, 1), { At(2024, 2, 23, 10), At(2024, 3, 29, 10) } },
        { "fourth Friday of the month", fourthFriday, At(2024, 2, 1), At(2024, 4, 1), { At(2024, 2, 23, 10), At(2024, 3, 22, 10) } },
        { "29 February only in leap years", leapDay, At(2024, 1, 1), At(2029, 1, 1), { At(2024, 2, 29, 8), At(2028, 2, 29, 8) } },
        { "yearly on a given month and day", yearlyInMonth, At(2024, 1, 1), At(2026, 1, 1), { At(2024, 6, 15, 8), At(2025, 6, 15, 8) } },
        { "an excluded day uses up a number of the count", numbered, At(2024, 2, 1), At(2024, 4, 1),
            { At(2024, 3, 1, 9), At(2024, 3, 3, 9) } },
        { "the end date itself still has its occurrence", endDate, At(2024, 3, 1), At(2024, 4, 1),
            { At(2024, 3, 8, 9), At(2024, 3, 9, 9), At(2024, 3, 10, 9) } },
        { "excluded dates in both separators and forms", exceptions, At(2024, 3, 4), At(2024, 3, 9),
            { At(2024, 3, 4, 9), At(2024, 3, 8, 9) } },
        { "an occurrence that began before the window", spanning, At(2024, 3, 5), At(2024, 3, 5, 23),
            { At(2024, 3, 4, 22), At(2024, 3, 5, 22) } },
        { "a series that began long before the window", Series(rkDaily, At(2000, 1, 1, 9)), At(2024, 3, 4),
            At(2024, 3, 6), { At(2024, 3, 4, 9), At(2024, 3, 5, 9) } },
        { "an unknown pattern matches nothing", unknownKind, At(2024, 3, 1), At(2024, 4, 1), {} },
        { "a window ending at 0 yields nothing", Series(rkDaily, At(2024, 3, 1, 9)), At(2024, 3, 1), TDateTime(), {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowOccurrences(Starts(c.Series, c.From, c.To)), ShowOccurrences(c.Expected)) << c.Name;
}

TEST(RecurrenceExpansion, KeepsLocalTimeAcrossDaylightSavingChanges)
{
    // A weekly Monday meeting at 09:00 Berlin time: 08:00 UTC in winter, 07:00 UTC once
    // the clocks go forward on 31 March, 08:00 again after 27 October.
    TAppointment berlin = Series(rkWeekly, At(2024, 3, 18, 8), 60, "W. Europe Standard Time");
    berlin.RecurrenceDaysOfWeek = "monday";
    EXPECT_EQ(ShowOccurrences(Starts(berlin, At(2024, 3, 20), At(2024, 4, 9))), ShowOccurrences({ At(2024, 3, 25, 8), At(2024, 4, 1, 7), At(2024, 4, 8, 7) }));
    EXPECT_EQ(ShowOccurrences(Starts(berlin, At(2024, 10, 20), At(2024, 11, 5))), ShowOccurrences({ At(2024, 10, 21, 7), At(2024, 10, 28, 8), At(2024, 11, 4, 8) }));

    // A daily 09:00 series in New York across 10 March and 3 November 2024.
    TAppointment newYork = Series(rkDaily, At(2024, 3, 1, 14), 30, "America/New_York");
    EXPECT_EQ(ShowOccurrences(Starts(newYork, At(2024, 3, 9), At(2024, 3, 12))), ShowOccurrences({ At(2024, 3, 9, 14), At(2024, 3, 10, 13), At(2024, 3, 11, 13) }));
    EXPECT_EQ(ShowOccurrences(Starts(newYork, At(2024, 11, 2), At(2024, 11, 5))), ShowOccurrences({ At(2024, 11, 2, 13), At(2024, 11, 3, 14), At(2024, 11, 4, 14) }));

    // A numbered series keeps its count across the change.
    TAppointment counted = Series(rkDaily, At(2024, 3, 29, 8), 60, "Europe/Berlin");
    counted.RecurrenceRange = rrkNumbered;
    counted.RecurrenceCount = 4;
    EXPECT_EQ(ShowOccurrences(Starts(counted, At(2024, 3, 1), At(2024, 5, 1))),
        ShowOccurrences({ At(2024, 3, 29, 8), At(2024, 3, 30, 8), At(2024, 3, 31, 7), At(2024, 4, 1, 7) }));

    // A daily 02:30 series meets the hour Berlin skips: that day's occurrence is read with
    // the offset before the gap (03:30 summer time), the next day is 02:30 again.
    TAppointment inGap = Series(rkDaily, At(2024, 3, 29, 1, 30), 30, "Europe/Berlin");
    EXPECT_EQ(ShowOccurrences(Starts(inGap, At(2024, 3, 30), At(2024, 4, 2))),
        ShowOccurrences({ At(2024, 3, 30, 1, 30), At(2024, 3, 31, 1, 30), At(2024, 4, 1, 0, 30) }));
    // 02:30 on 27 October happens twice: the first one counts.
    TAppointment repeated = Series(rkDaily, At(2024, 10, 25, 0, 30), 30, "Europe/Berlin");
    EXPECT_EQ(ShowOccurrences(Starts(repeated, At(2024, 10, 26), At(2024, 10, 29))),
        ShowOccurrences({ At(2024, 10, 26, 0, 30), At(2024, 10, 27, 0, 30), At(2024, 10, 28, 1, 30) }));
}

TEST(RecurrenceExpansion, MatchesDaysOfTheAppointmentsZoneAcrossMidnightUtc)
{
    // Mondays 00:30 in Berlin are Sundays 23:30 UTC.
    TAppointment mondays = Series(rkWeekly, At(2024, 3, 3, 23, 30), 60, "Europe/Berlin");
    mondays.RecurrenceDaysOfWeek = "Monday";
    EXPECT_EQ(ShowOccurrences(Starts(mondays, At(2024, 3, 1), At(2024, 3, 19))),
        ShowOccurrences({ At(2024, 3, 3, 23, 30), At(2024, 3, 10, 23, 30), At(2024, 3, 17, 23, 30) }));

    // Excluded dates name the local day, or a moment that falls on it there.
    mondays.RecurrenceExceptions = "2024-03-11; 2024-03-17T23:30:00Z";
    EXPECT_EQ(ShowOccurrences(Starts(mondays, At(2024, 3, 1), At(2024, 3, 26))), ShowOccurrences({ At(2024, 3, 3, 23, 30), At(2024, 3, 24, 23, 30) }));

    // Monthly on the 31st at 00:30 Berlin time: the 30th in UTC.
    TAppointment monthly = Series(rkMonthly, At(2024, 1, 30, 23, 30), 60, "Europe/Berlin");
    EXPECT_EQ(ShowOccurrences(Starts(monthly, At(2024, 1, 1), At(2024, 6, 1))),
        ShowOccurrences({ At(2024, 1, 30, 23, 30), At(2024, 3, 30, 23, 30), At(2024, 5, 30, 22, 30) }));

    // The last Sunday of the month at 00:30 in Berlin (a Saturday evening in UTC).
    TAppointment lastSunday = Series(rkRelativeMonthly, At(2024, 1, 27, 23, 30), 60, "Europe/Berlin");
    lastSunday.RecurrenceWeekIndex = rwiLast;
    EXPECT_EQ(ShowOccurrences(Starts(lastSunday, At(2024, 2, 1), At(2024, 4, 1))), ShowOccurrences({ At(2024, 2, 24, 23, 30), At(2024, 3, 30, 23, 30) }));

    // Without a known zone the series is expanded in UTC, where its start is a Sunday
    // and "Monday" the following day.
    TAppointment unknown = mondays;
    unknown.RecurrenceExceptions.clear();
    unknown.StartTimeZone = "Mars Standard Time";
    EXPECT_EQ(ShowOccurrences(Starts(unknown, At(2024, 3, 1), At(2024, 3, 12))), ShowOccurrences({ At(2024, 3, 4, 23, 30), At(2024, 3, 11, 23, 30) }));
}

// Offsets found for one series serve the next ones of the same zone: whatever an earlier
// expansion on the thread left behind (another era, another side of a change of the
// clocks, more zones than are remembered), every series expands as it does on a thread
// that expanded nothing before.
TEST(RecurrenceExpansion, EarlierExpansionsOnTheThreadDoNotChangeTheResult)
{
    const char* zones[] = { "Europe/Berlin", "America/New_York", "Australia/Sydney", "Asia/Tehran",
        "America/Santiago", "Europe/London", "Pacific/Auckland", "America/Sao_Paulo", "Africa/Cairo",
        "W. Europe Standard Time" };
    struct Request {
        TAppointment Series;
        TDateTime From;
        TDateTime To;
    };
    std::vector<Request> requests;
    for (const char* zone : zones) {
        // Summer and winter months, windows across both 2024 changes of the clocks of
        // either hemisphere, and a window decades later than the series' start.
        TAppointment daily = Series(rkDaily, At(2024, 1, 2, 7, 30), 45, zone);
        TAppointment weekly = Series(rkWeekly, At(2023, 11, 6, 23, 30), 60, zone);
        weekly.RecurrenceDaysOfWeek = "monday,thursday";
        for (int month = 1; month <= 12; ++month)
            requests.push_back({ daily, At(2024, month, 25), At(month < 12 ? 2024 : 2025, month % 12 + 1, 8) });
        requests.push_back({ weekly, At(2024, 3, 1), At(2024, 4, 15) });
        requests.push_back({ weekly, At(2024, 9, 20), At(2024, 11, 10) });
        requests.push_back({ daily, At(2051, 3, 20), At(2051, 4, 10) });
    }
    const auto expand = [](const Request& ARequest) {
        std::vector<TAppointment> occurrences;
        ExpandAppointmentSeries(ARequest.Series, ARequest.From, ARequest.To, occurrences);
        return occurrences;
    };

    // Each request alone on a fresh thread.
    std::vector<std::vector<TAppointment>> alone(requests.size());
    for (size_t i = 0; i < requests.size(); ++i)
        std::thread([&, i] { alone[i] = expand(requests[i]); }).join();

    // All of them on one thread, in an order that jumps between zones and seasons.
    std::vector<std::vector<TAppointment>> inTurn(requests.size());
    std::thread([&] {
        for (size_t step = 0; step < requests.size(); ++step) {
            const size_t i = (step * 7) % requests.size();
            inTurn[i] = expand(requests[i]);
        }
    }).join();

    ASSERT_NE(requests.size() % 7, 0u); // the steps above visit every request once
    for (size_t i = 0; i < requests.size(); ++i) {
        EXPECT_FALSE(alone[i].empty()) << i;
        EXPECT_TRUE(inTurn[i] == alone[i]) << i << " " << requests[i].Series.StartTimeZone;
    }
}
