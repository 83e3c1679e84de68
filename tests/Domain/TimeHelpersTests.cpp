/*
 * Checks time zone lookup and conversion, the captions that group messages by date, and the search
 * for remote content in HTML. The zone tests get their zones through the helper Zone, and fixed
 * dates from 2023 and 2024 keep the results independent of the day of the run. Captions are
 * compared in German, for the locale "de_DE".
 */
#include "Domain/TimeHelpers.h"

#include "../Core/TestDates.h"

#include <gtest/gtest.h>

using namespace Velmora;
using namespace Velmora::Domain;
using Core::TDateTime;
using Velmora::Testing::At;

namespace {

// Falls back to UTC so that a missing zone is reported by name and the test goes on, instead of
// reading an empty optional.
TTimeZone Zone(const char* AName)
{
    auto zone = TTimeZone::Find(AName);
    EXPECT_TRUE(zone.has_value()) << AName;
    return zone.value_or(TTimeZone::Utc());
}

}

TEST(TimeHelpers, FindsZonesByIanaAndWindowsNames)
{
    // Windows names resolve to IANA ids; surrounding spaces and letter case do not matter.
    EXPECT_EQ(Zone("W. Europe Standard Time").Id(), "Europe/Berlin");
    EXPECT_EQ(Zone("Eastern Standard Time").Id(), "America/New_York");
    EXPECT_EQ(Zone(" Europe/Berlin ").Id(), "Europe/Berlin");
    EXPECT_TRUE(Zone("UTC").IsUtc());
    EXPECT_TRUE(Zone("etc/utc").IsUtc());
    // Calls Find directly, because Zone would record the expected miss as a failure.
    EXPECT_FALSE(TTimeZone::Find("Nowhere/Atlantis").has_value());
    EXPECT_FALSE(TTimeZone::Find("   ").has_value());

    EXPECT_EQ(WindowsTimeZoneId(Zone("Europe/Berlin")), "W. Europe Standard Time");
    EXPECT_EQ(WindowsTimeZoneId(TTimeZone::Utc()), "UTC");
    // The local zone depends on the machine, so no more than a non-empty id can be expected.
    EXPECT_FALSE(LocalTimeZoneId().empty());
}

TEST(TimeHelpers, ConvertsAcrossDaylightSavingTime)
{
    const TTimeZone berlin = Zone("Europe/Berlin");
    const TTimeZone newYork = Zone("America/New_York");
    EXPECT_EQ(berlin.UtcToLocal(At(2024, 1, 15, 8)), At(2024, 1, 15, 9));
    EXPECT_EQ(berlin.UtcToLocal(At(2024, 7, 15, 8)), At(2024, 7, 15, 10));
    // New York changed its clocks at 07:00 UTC that day, so 12:00 UTC already has the summer
    // offset of -4 hours.
    EXPECT_EQ(newYork.UtcToLocal(At(2024, 3, 10, 12)), At(2024, 3, 10, 8));
    EXPECT_EQ(berlin.LocalToUtc(At(2024, 7, 15, 10)), At(2024, 7, 15, 8));

    // 02:30 on 31 March 2024 does not exist in Berlin.
    EXPECT_THROW(berlin.LocalToUtc(At(2024, 3, 31, 2, 30)), EInvalidLocalTime);
    EXPECT_THROW(newYork.LocalToUtc(At(2024, 3, 10, 2, 30)), EInvalidLocalTime);
    // The RFC 5545 rule reads a skipped time with the offset before the gap: 02:30 at +1 is 01:30
    // UTC, which Berlin clocks show as 03:30.
    EXPECT_EQ(berlin.LocalToUtc(At(2024, 3, 31, 2, 30), ltrRfc5545), At(2024, 3, 31, 1, 30));
    // 02:30 on 27 October 2024 happens twice: standard time (the later instant) by
    // default, the first occurrence for RFC 5545.
    EXPECT_EQ(berlin.LocalToUtc(At(2024, 10, 27, 2, 30)), At(2024, 10, 27, 1, 30));
    // First occurrence at +2 hours, hence 00:30 UTC; the default above takes +1 and gives 01:30.
    EXPECT_EQ(berlin.LocalToUtc(At(2024, 10, 27, 2, 30), ltrRfc5545), At(2024, 10, 27, 0, 30));
    EXPECT_EQ(newYork.LocalToUtc(At(2024, 11, 3, 1, 30)), At(2024, 11, 3, 6, 30));

    // A default TDateTime stands for no date and must pass through without an offset being
    // applied.
    EXPECT_EQ(UtcToLocalTime(TDateTime()), TDateTime());
    EXPECT_EQ(LocalTimeToUtc(TDateTime()), TDateTime());
    EXPECT_EQ(berlin.LocalToUtc(TDateTime()), TDateTime());
}

TEST(TimeHelpers, MessageDateGroupCaptions)
{
    // The rows pin which caption wins. Weeks start on Monday: Sunday 10 March is "Gestern" on the
    // 11th although it lies in the previous week. Weeks come before months, so 19 February is "Vor
    // drei Wochen" on 13 March, while 2 March, four weeks back on the 29th, falls to the month
    // captions.
    struct Case {
        TDateTime Message;
        TDateTime Reference;
        const char* Expected;
    };
    // 11 March 2024 is a Monday, 13 March a Wednesday, 29 March a Friday.
    const Case cases[] = {
        { TDateTime(), At(2024, 3, 13), "Ohne Datum" },
        { At(2024, 3, 13, 23, 59), At(2024, 3, 13), "Heute" },
        { At(2024, 3, 10, 12), At(2024, 3, 11), "Gestern" },
        { At(2024, 3, 9, 12), At(2024, 3, 11), "Letzte Woche" },
        { At(2024, 3, 11, 8), At(2024, 3, 13), "Montag" },
        { At(2024, 3, 15, 8), At(2024, 3, 13), "Freitag" },
        { At(2024, 3, 4), At(2024, 3, 13), "Letzte Woche" },
        { At(2024, 3, 3), At(2024, 3, 13), "Vor zwei Wochen" },
        { At(2024, 2, 19), At(2024, 3, 13), "Vor drei Wochen" },
        { At(2024, 3, 4), At(2024, 3, 29), "Vor drei Wochen" },
        { At(2024, 3, 2), At(2024, 3, 29), "Früher in diesem Monat" },
        { At(2024, 2, 29), At(2024, 3, 29), "Letzter Monat" },
        { At(2023, 12, 20), At(2024, 1, 31), "Letzter Monat" },
        { At(2023, 3, 15), At(2024, 3, 29), "Älter" },
        { At(2024, 1, 31), At(2024, 3, 29), "Älter" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MessageDateGroupCaption(c.Message, c.Reference, TTimeZone::Utc(), "de_DE"), c.Expected)
            << c.Message.ToIso8601() << " / " << c.Reference.ToIso8601();

    // The day is the local one: 23:30 UTC on Sunday is Monday in Berlin.
    EXPECT_EQ(MessageDateGroupCaption(At(2024, 3, 10, 23, 30), At(2024, 3, 11), Zone("Europe/Berlin"), "de_DE"), "Heute");
    // The same instant in UTC is still Sunday the 10th, so only the zone makes the difference.
    EXPECT_EQ(MessageDateGroupCaption(At(2024, 3, 10, 23, 30), At(2024, 3, 11), TTimeZone::Utc(), "de_DE"), "Gestern");
}

TEST(TimeHelpers, ContainsRemoteContent)
{
    struct Case {
        std::string Html;
        bool Expected;
    };
    // Only what is fetched on display counts: a link target does not, nor do data: and cid:
    // sources, which need no server. Addresses starting with "//" are remote too, and a srcset is
    // searched past its first entry.
    const Case cases[] = {
        { "", false },
        { "   ", false },
        { "<p>Hallo</p>", false },
        { "<img src=\"https://example.org/a.png\">", true },
        { "<IMG\nalt=x SRC = ' //cdn.example.org/a.png'>", true },
        { "<img src=http://example.org/a.png>", true },
        { "<img src=\"data:image/png;base64,iVBORw0KGgo=\">", false },
        { "<img src=\"cid:part1@example.org\">", false },
        { "<a href=\"https://example.org\">link</a>", false },
        { "<td background=\"http://example.org/bg.gif\">", true },
        { "<img data-src=\"https://example.org/lazy.png\">", true },
        { "<img srcset=\"small.png 1x, https://example.org/big.png 2x\">", true },
        { "<img srcset=\"small.png 1x, big.png 2x\">", false },
        { "<div style=\"background: url( 'http://example.org/x.png')\">", true },
        { "<style>p { background: url(//example.org/x.png) }</style>", true },
        { "<style>p { background: url(cid:x) }</style>", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ContainsRemoteContent(c.Html), c.Expected) << c.Html;
}

TEST(TimeHelpers, RemoteContentTestCopesWithHostileMarkup)
{
    // A megabyte of tag starts without a closing ">", and one real source at the end.
    std::string html;
    // 200000 starts of 5 bytes each. Searching from every start to the end of the text would take
    // about 10^11 steps, so a slow search shows as a test that hardly ends.
    for (int i = 0; i < 200000; ++i)
        html += "<img ";
    EXPECT_FALSE(ContainsRemoteContent(html));
    EXPECT_TRUE(ContainsRemoteContent(html + "<img src=\"https://example.org/a.png\">"));
}
