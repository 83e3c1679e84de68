// Meeting-time suggestions. Times are written in the machine's local time and converted,
// so the working-hours rules hold in whatever zone the tests run.

#include "Application/Outlook/OutlookFeatureService.h"

#include "Domain/TimeHelpers.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using Core::TDateTime;
using Velmora::Application::TOutlookFeatureService;

namespace {

// Checks how BuildMeetingSuggestions turns free/busy slots into ranked meeting times. The helpers
// build local-time instants and slots and fill in the usual arguments, and each test pins one
// group of rules: scoring, window and length limits, working hours, which slots count, and ties.
// Read together, the expected scores start at 100 and lose 40 for a required conflict, 10 for an
// optional one and 20 outside working hours, with 0 as the floor. Results come back best first, so
// an index into them is a rank, not a position in time.
const std::string AllWeekdays = "monday,tuesday,wednesday,thursday,friday";

// 2026-03-02 is a Monday, far from any change of summer time.
TDateTime Local(int AHour, int AMinute = 0, int ADay = 2)
{
    // The day comes last, so midnight on another day has to spell out the minute too: Local(0, 0,
    // 3) is the start of Tuesday 3 March.
    return LocalTimeToUtc(TDateTime::Encode(2026, 3, ADay, AHour, AMinute));
}

TAvailabilitySlot Slot(const std::string& AAddress, TDateTime AStart, TDateTime AEnd, TAvailabilityState AState)
{
    TAvailabilitySlot slot;
    slot.Address = AAddress;
    slot.StartUtc = AStart;
    slot.EndUtc = AEnd;
    slot.State = AState;
    return slot;
}

std::vector<TMeetingSuggestion> Suggest(const std::vector<TAvailabilitySlot>& ASlots, TDateTime AFrom, TDateTime ATo,
    int32_t ADuration, const std::string& ARequired = "boss@example.org", const std::string& AOptional = "",
    const std::string& ADays = AllWeekdays)
{
    // 480 and 1080 are minutes after local midnight, so the working day runs from 08:00 to 18:00.
    return TOutlookFeatureService::BuildMeetingSuggestions(ASlots, ARequired, AOptional, AFrom, ATo, ADuration, 480, 1080, ADays);
}

}

TEST(MeetingSuggestions, WorkedExample)
{
    // The capitals and trailing blank here, and the trailing separator in the required list below,
    // must not keep an address from matching.
    const std::vector<TAvailabilitySlot> slots = {
        Slot("Boss@Example.org ", Local(9, 30), Local(10), avsBusy),
        Slot("opt@example.org", Local(10), Local(10, 30), avsTentative),
    };
    const auto result = TOutlookFeatureService::BuildMeetingSuggestions(slots, "Boss@example.org; ", "opt@example.org",
        Local(9), Local(11), 60, 480, 1080, AllWeekdays);
    ASSERT_EQ(result.size(), 3u);
    struct Expected {
        TDateTime Start;
        int32_t Quality;
        int32_t Required;
        int32_t Optional;
    };
    // 10:00 to 11:00 meets only the tentative optional slot: 100 - 10 = 90. 09:00 to 10:00 meets
    // the busy required one: 100 - 40 = 60. 09:30 to 10:30 overlaps both: 100 - 40 - 10 = 50.
    const Expected expected[] = { { Local(10), 90, 0, 1 }, { Local(9), 60, 1, 0 }, { Local(9, 30), 50, 1, 1 } };
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(result[i].StartUtc, expected[i].Start);
        EXPECT_EQ(result[i].EndUtc, expected[i].Start.AddMinutes(60));
        EXPECT_EQ(result[i].Quality, expected[i].Quality);
        EXPECT_EQ(result[i].RequiredConflicts, expected[i].Required);
        EXPECT_EQ(result[i].OptionalConflicts, expected[i].Optional);
        EXPECT_TRUE(result[i].IsWorkingHours);
    }
}

TEST(MeetingSuggestions, WindowAndDurationBounds)
{
    struct Case {
        int32_t Duration;
        TDateTime From;
        TDateTime To;
        size_t Count;
    };
    // The first two fail on length alone, as their windows are long enough; 5 and 1440 minutes are
    // the shortest and longest accepted. A meeting may end exactly when the window does, so 09:00
    // to 10:00 holds one hour and 09:00 to 09:59 holds none. A window that ends before it starts
    // gives an empty list.
    const Case cases[] = {
        { 4, Local(9), Local(12), 0 },
        { 1441, Local(0), Local(0, 0, 4), 0 },
        { 5, Local(9), Local(9, 5), 1 },
        { 1440, Local(0), Local(0, 0, 3), 1 },
        { 60, Local(9), Local(10), 1 },
        { 60, Local(9), Local(9, 59), 0 },
        { 60, Local(9), Local(11), 3 },
        { 30, Local(10), Local(9), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Duration);
        EXPECT_EQ(Suggest({}, c.From, c.To, c.Duration).size(), c.Count);
    }
    // Candidates every 30 minutes, whatever the meeting's length.
    const auto three = Suggest({}, Local(9), Local(11), 60);
    EXPECT_EQ(three[0].StartUtc, Local(9));
    EXPECT_EQ(three[1].StartUtc, Local(9, 30));
    EXPECT_EQ(three[2].StartUtc, Local(10));
}

TEST(MeetingSuggestions, WorkingHours)
{
    struct Case {
        TDateTime Start;
        std::string Days;
        bool Working;
    };
    // The whole meeting must fit: 17:00 to 18:00 ends right at the limit and passes, while 17:30
    // runs to 18:30 and 07:30 starts too early. Day names match in any case, and blanks around the
    // whole list are ignored, but one after a comma is not.
    const Case cases[] = {
        { Local(17), AllWeekdays, true },
        { Local(17, 30), AllWeekdays, false },
        { Local(7, 30), AllWeekdays, false },
        { Local(23), AllWeekdays + ",saturday,sunday", false }, // ends on the next day
        { Local(10), "monday, tuesday", true },
        { Local(10, 0, 3), "monday, tuesday", false }, // " tuesday" is no day name
        { Local(10, 0, 7), AllWeekdays, false }, // Saturday
        { Local(10), " MONDAY ", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Days);
        // The window is as long as the meeting, so one candidate fits and result[0] is the case's
        // own start.
        const auto result = Suggest({}, c.Start, c.Start.AddMinutes(60), 60, "", "", c.Days);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].IsWorkingHours, c.Working);
        // A time outside working hours is still offered, at 100 - 20 = 80, rather than left out.
        EXPECT_EQ(result[0].Quality, c.Working ? 100 : 80);
    }
}

TEST(MeetingSuggestions, WhichSlotsCount)
{
    const TDateTime start = Local(9);
    const TDateTime end = Local(10);
    struct Case {
        std::vector<TAvailabilitySlot> Slots;
        int32_t Required;
        int32_t Optional;
        int32_t Quality;
    };
    // Overlapping slots count one by one, even for the same person: two busy and one tentative
    // make 3 conflicts, and 100 - 120 is held at 0. Out of office and working elsewhere count like
    // busy; free and unknown do not. An address in both lists counts as required only, hence 60
    // and not 50.
    const Case cases[] = {
        { { Slot("boss@example.org", Local(8), start, avsBusy) }, 0, 0, 100 }, // touches only
        { { Slot("boss@example.org", start, end, avsFree), Slot("boss@example.org", start, end, avsUnknown) }, 0, 0, 100 },
        { { Slot("boss@example.org", start, end, avsOutOfOffice), Slot("boss@example.org", start, end, avsWorkingElsewhere) },
            2, 0, 20 },
        { { Slot("both@example.org", start, end, avsBusy) }, 1, 0, 60 },
        { { Slot("stranger@example.org", start, end, avsBusy) }, 0, 0, 100 },
        { { Slot("boss@example.org", start, end, avsBusy), Slot("boss@example.org", start, end, avsBusy),
              Slot("boss@example.org", start, end, avsTentative) },
            3, 0, 0 },
    };
    for (const Case& c : cases) {
        const auto result = TOutlookFeatureService::BuildMeetingSuggestions(c.Slots, "boss@example.org,both@example.org",
            "both@example.org", start, end, 60, 480, 1080, AllWeekdays);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].RequiredConflicts, c.Required);
        EXPECT_EQ(result[0].OptionalConflicts, c.Optional);
        EXPECT_EQ(result[0].Quality, c.Quality);
    }
}

TEST(MeetingSuggestions, EqualQualityInOrderOfStart)
{
    // Starts run from 08:30 to 10:30 in half hours. Four score 100 and stay in order of time,
    // while 09:30 meets the busy slot and drops to 60, behind the later 10:00 and 10:30.
    const auto result = Suggest({ Slot("boss@example.org", Local(9, 30), Local(10), avsBusy) }, Local(8, 30), Local(11), 30);
    ASSERT_EQ(result.size(), 5u);
    EXPECT_EQ(result[0].StartUtc, Local(8, 30));
    EXPECT_EQ(result[1].StartUtc, Local(9));
    EXPECT_EQ(result[2].StartUtc, Local(10));
    EXPECT_EQ(result[3].StartUtc, Local(10, 30));
    EXPECT_EQ(result[4].StartUtc, Local(9, 30));
    EXPECT_EQ(result[4].Quality, 60);
}
