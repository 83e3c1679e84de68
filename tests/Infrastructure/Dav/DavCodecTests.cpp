// The CalDAV and CardDAV codec: zones of TZID values, series with changed occurrences,
// values out of range, contact fields, and write-back that keeps the server's other data.

#include "Infrastructure/Dav/DavCodec.h"

#include "Core/Ids.h"
#include "Core/ScanWork.h"
#include "Core/Utf8.h"
#include "Domain/RecurrenceExpansion.h"
#include "Domain/TextRepair.h"
#include "Infrastructure/Dav/ICalendarText.h"
#include "Infrastructure/Dav/ICalendarWriter.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using Core::TDateTime;
using ::testing::HasSubstr;
using ::testing::Not;

// Each line feed becomes CRLF without a look at the character before it, so text must pass through
// here once. A second pass would turn CRLF into two carriage returns and a line feed.
std::string Crlf(std::string_view AText)
{
    std::string out;
    for (char c : AText) {
        if (c == '\n')
            out += "\r\n";
        else
            out += c;
    }
    return out;
}

// AProperties has to end with a line feed, or END:VEVENT would stick to its last line. APrefix
// goes in front of the event, which is where the time zone blocks belong. The result is already in
// CRLF form, and the UID is e1, which the write-back tests look for.
std::string Event(std::string_view AProperties, std::string_view APrefix = "")
{
    return Crlf("BEGIN:VCALENDAR\nVERSION:2.0\n" + std::string(APrefix) + "BEGIN:VEVENT\nUID:e1\n"
        + std::string(AProperties) + "END:VEVENT\nEND:VCALENDAR\n");
}

// The two parts have neither DTSTART nor RRULE, so no change of offset can be computed from them.
// X-LIC-LOCATION is what leads to the zone, and the TZID is a name of the sender's own.
const char* const BerlinBlock = "BEGIN:VTIMEZONE\nTZID:Mitteleuropa\nX-LIC-LOCATION:Europe/Berlin\n"
                                "BEGIN:STANDARD\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
                                "BEGIN:DAYLIGHT\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
// There is a single part with the same offset before and after, so the zone stays at +05:30 all
// year: 09:00 local is 03:30 UTC.
const char* const IndiaBlock = "BEGIN:VTIMEZONE\nTZID:Custom India\nBEGIN:STANDARD\nDTSTART:19700101T000000\n"
                               "TZOFFSETFROM:+0530\nTZOFFSETTO:+0530\nEND:STANDARD\nEND:VTIMEZONE\n";

// Zones only by their rules, with names no zone database knows: a southern one (one
// rule by weekday ordinal, one by month days and weekday) and one whose autumn rule
// changed, the older rule ending by UNTIL.
const char* const SouthBlock = "BEGIN:VTIMEZONE\nTZID:Suedsee\n"
                               "BEGIN:STANDARD\nDTSTART:20080406T030000\nRRULE:FREQ=YEARLY;BYMONTH=4;BYDAY=1SU\n"
                               "TZOFFSETFROM:+1100\nTZOFFSETTO:+1000\nEND:STANDARD\n"
                               "BEGIN:DAYLIGHT\nDTSTART:20081005T020000\n"
                               "RRULE:FREQ=YEARLY;BYMONTH=10;BYMONTHDAY=1,2,3,4,5,6,7;BYDAY=SU\n"
                               "TZOFFSETFROM:+1000\nTZOFFSETTO:+1100\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
// The newer autumn rule stands before the older one, so the result must not depend on the order of
// the parts. UNTIL is the last old change in UTC: 03:00 at +02:00 on 24 September 1995 is 01:00Z.
const char* const ChangedBlock = "BEGIN:VTIMEZONE\nTZID:Altzeit\n"
                                 "BEGIN:DAYLIGHT\nDTSTART:19810329T020000\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\n"
                                 "TZOFFSETFROM:+0100\nTZOFFSETTO:+0200\nEND:DAYLIGHT\n"
                                 "BEGIN:STANDARD\nDTSTART:19961027T030000\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\n"
                                 "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\n"
                                 "BEGIN:STANDARD\nDTSTART:19810927T030000\n"
                                 "RRULE:FREQ=YEARLY;BYMONTH=9;BYDAY=-1SU;UNTIL=19950924T010000Z\n"
                                 "TZOFFSETFROM:+0200\nTZOFFSETTO:+0100\nEND:STANDARD\nEND:VTIMEZONE\n";

TEST(DavCodecTest, StartTimesHonourTheirZone)
{
    // New York is passed to the parser as the local zone, so that floating times give the same
    // result on every machine.
    const auto newYork = Domain::TTimeZone::Find("America/New_York");
    ASSERT_TRUE(newYork);
    // Zone is null where the case fixes only the instant and leaves the name of the stored zone
    // open.
    struct TCase {
        const char* Line;
        const char* Prefix;
        TDateTime Expected;
        const char* Zone;
    };
    // The Suedsee rows sit around its changes. In January +11:00 puts 09:00 at 22:00 UTC the day
    // before. On 6 October 2024, the first Sunday, 01:00 is still at +10:00 and gives 15:00 UTC on
    // the 5th, while 12:00 is at +11:00 and gives 01:00 UTC. For Altzeit, 20 October 2024 is still
    // at +02:00 and gives 07:00; applying the expired September rule would give 08:00. On 2
    // October 1994 that old rule does hold, so the offset is +01:00.
    const TCase cases[] = {
        {"DTSTART;TZID=Europe/Berlin:20240115T090000", "", TDateTime::Encode(2024, 1, 15, 8, 0), "W. Europe Standard Time"},
        {"DTSTART;TZID=Europe/Berlin:20240715T090000", "", TDateTime::Encode(2024, 7, 15, 7, 0), "W. Europe Standard Time"},
        {"DTSTART;TZID=\"W. Europe Standard Time\":20240115T090000", "", TDateTime::Encode(2024, 1, 15, 8, 0),
            "W. Europe Standard Time"},
        {"DTSTART;TZID=/mozilla.org/20050126_1/Europe/Berlin:20240115T090000", "",
            TDateTime::Encode(2024, 1, 15, 8, 0), "W. Europe Standard Time"},
        {"DTSTART;TZID=Mitteleuropa:20240715T090000", BerlinBlock, TDateTime::Encode(2024, 7, 15, 7, 0),
            "W. Europe Standard Time"},
        {"DTSTART;TZID=Custom India:20240115T090000", IndiaBlock, TDateTime::Encode(2024, 1, 15, 3, 30), nullptr},
        {"DTSTART;TZID=Suedsee:20240115T090000", SouthBlock, TDateTime::Encode(2024, 1, 14, 22, 0), nullptr},
        {"DTSTART;TZID=Suedsee:20240715T090000", SouthBlock, TDateTime::Encode(2024, 7, 14, 23, 0), nullptr},
        {"DTSTART;TZID=Suedsee:20241006T010000", SouthBlock, TDateTime::Encode(2024, 10, 5, 15, 0), nullptr},
        {"DTSTART;TZID=Suedsee:20241006T120000", SouthBlock, TDateTime::Encode(2024, 10, 6, 1, 0), nullptr},
        {"DTSTART;TZID=Suedsee:20240407T120000", SouthBlock, TDateTime::Encode(2024, 4, 7, 2, 0), nullptr},
        {"DTSTART;TZID=Altzeit:20241020T090000", ChangedBlock, TDateTime::Encode(2024, 10, 20, 7, 0), nullptr},
        {"DTSTART;TZID=Altzeit:20241028T090000", ChangedBlock, TDateTime::Encode(2024, 10, 28, 8, 0), nullptr},
        {"DTSTART;TZID=Altzeit:19941002T090000", ChangedBlock, TDateTime::Encode(1994, 10, 2, 8, 0), nullptr},
        {"DTSTART;TZID=Altzeit:20240401T090000", ChangedBlock, TDateTime::Encode(2024, 4, 1, 7, 0), nullptr},
        // An unknown zone and a floating time are the local zone's (here New York).
        {"DTSTART;TZID=Nowhere/Special:20240115T090000", "", TDateTime::Encode(2024, 1, 15, 14, 0),
            "Eastern Standard Time"},
        {"DTSTART:20240115T090000", "", TDateTime::Encode(2024, 1, 15, 14, 0), "Eastern Standard Time"},
        {"DTSTART:20240115T090000Z", "", TDateTime::Encode(2024, 1, 15, 9, 0), "UTC"},
    };
    for (const TCase& c : cases) {
        const TDavCalendarData data = ParseDavCalendarResource("acc", "cal", "https://h/e.ics",
            Event(std::string(c.Line) + "\nSUMMARY:x\n", c.Prefix), &*newYork);
        ASSERT_EQ(data.Appointments.size(), 1u) << c.Line;
        EXPECT_EQ(data.Appointments[0].StartUtc, c.Expected) << c.Line << " gave " << data.Appointments[0].StartUtc.ToIso8601();
        EXPECT_FALSE(data.Appointments[0].IsAllDay);
        if (c.Zone) {
            // The stored name is the Windows name of the zone, whichever spelling the TZID used:
            // the Olson name, a quoted Windows name or a path that ends in the Olson name.
            EXPECT_EQ(data.Appointments[0].StartTimeZone, c.Zone) << c.Line;
        }
    }
}

TEST(DavCodecTest, ASeriesWithAChangedOccurrenceStaysASeries)
{
    // The changed occurrence stands before its master here, yet the master must come out first.
    // The reader therefore has to see the whole resource before it can link the two.
    const std::string text = Crlf("BEGIN:VCALENDAR\nVERSION:2.0\n"
                                  "BEGIN:VEVENT\nUID:s1\nRECURRENCE-ID;TZID=Europe/Berlin:20240318T090000\n"
                                  "DTSTART;TZID=Europe/Berlin:20240318T110000\nDTEND;TZID=Europe/Berlin:20240318T120000\n"
                                  "SUMMARY:Verschoben\nEND:VEVENT\n"
                                  "BEGIN:VEVENT\nUID:s1\nDTSTART;TZID=Europe/Berlin:20240311T090000\n"
                                  "DTEND;TZID=Europe/Berlin:20240311T100000\nSUMMARY:Jour fixe\n"
                                  "RRULE:FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2;UNTIL=20240630T000000Z\n"
                                  "EXDATE;TZID=Europe/Berlin:20240325T090000,20240408T090000\n"
                                  "BEGIN:VALARM\nACTION:DISPLAY\nDESCRIPTION:Alarmtext\nTRIGGER:-PT5M\nEND:VALARM\n"
                                  "DESCRIPTION:Agenda\nEND:VEVENT\nEND:VCALENDAR\n");
    const TDavCalendarData data = ParseDavCalendarResource("acc", "cal", "https://h/s.ics", text);
    ASSERT_EQ(data.Appointments.size(), 2u);
    const Domain::TAppointment& master = data.Appointments[0];
    const Domain::TAppointment& changed = data.Appointments[1];
    // The master's id follows from the account and the resource URL alone, so reading the same
    // resource again gives the same id.
    EXPECT_EQ(master.Id, Core::StableEntityId("caldav-event:acc", "https://h/s.ics"));
    EXPECT_EQ(master.Subject, "Jour fixe");
    // The alarm has a DESCRIPTION too, and it comes before the event's own. Properties of a nested
    // component must not land in the event.
    EXPECT_EQ(master.Body, "Agenda");
    EXPECT_EQ(master.Recurrence, Domain::rkWeekly);
    EXPECT_EQ(master.RecurrenceDaysOfWeek, "monday;wednesday");
    EXPECT_EQ(master.RecurrenceInterval, 2);
    EXPECT_EQ(master.RecurrenceRange, Domain::rrkEndDate);
    // UNTIL is midnight UTC, which is 02:00 on 30 June in Berlin, so the end is stored as that
    // day. Writing it back gives the day's last second: 23:59:59 at +02:00 is 21:59:59Z.
    EXPECT_EQ(master.RecurrenceEndUtc, TDateTime::Encode(2024, 6, 30));
    // The two EXDATEs come first, each in the offset of its own day: 09:00 is 08:00Z on 25 March
    // and 07:00Z on 8 April, after the change to summer time. The start replaced by the changed
    // occurrence is appended, so that the series does not also show the meeting at its old time.
    EXPECT_EQ(master.RecurrenceExceptions,
        "2024-03-25T08:00:00.000Z;2024-04-08T07:00:00.000Z;2024-03-18T08:00:00.000Z");
    EXPECT_TRUE(master.OriginalStartUtc.IsNone());
    EXPECT_NE(changed.Id, master.Id);
    EXPECT_EQ(changed.SeriesMasterId, master.Id);
    EXPECT_EQ(master.ServerId, "https://h/s.ics");
    // Both appointments live in one resource, so the occurrence adds a hash sign and its
    // RECURRENCE-ID as written, in local time, to keep the server ids distinct.
    EXPECT_EQ(changed.ServerId, "https://h/s.ics#20240318T090000");
    EXPECT_EQ(changed.Subject, "Verschoben");
    // OriginalStartUtc is the slot the rule produced, 09:00 in Berlin or 08:00Z, and identifies
    // the occurrence. StartUtc is where it was moved to, 11:00 in Berlin or 10:00Z.
    EXPECT_EQ(changed.OriginalStartUtc, TDateTime::Encode(2024, 3, 18, 8, 0));
    EXPECT_EQ(changed.StartUtc, TDateTime::Encode(2024, 3, 18, 10, 0));
    // The occurrence carries no rule of its own, otherwise it would expand into a second series.
    EXPECT_EQ(changed.Recurrence, Domain::rkNone);
    // Written back, the series keeps its rule.
    EXPECT_THAT(BuildICalendarAppointment(master), HasSubstr("RRULE:FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2;UNTIL=20240630T215959Z"));
}

// A series' end is the day of its zone that holds UNTIL, wherever UNTIL stands in the
// rule: 02:00 UTC on 30 June is the evening of 29 June in New York.
TEST(DavCodecTest, TheSeriesEndIsTheSameWhereverUntilStandsInTheRule)
{
    // The parts are the same in each text and only UNTIL moves, so the results must be equal. The
    // interval is checked as well, because in two of the texts it follows UNTIL and must not get
    // lost there.
    for (const char* rule : {"UNTIL=20240630T020000Z;FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2",
             "FREQ=WEEKLY;UNTIL=20240630T020000Z;BYDAY=MO,WE;INTERVAL=2",
             "FREQ=WEEKLY;BYDAY=MO,WE;INTERVAL=2;UNTIL=20240630T020000Z"}) {
        const std::string text = Event("DTSTART;TZID=America/New_York:20240311T200000\n"
                                       "DTEND;TZID=America/New_York:20240311T210000\nRRULE:"
            + std::string(rule) + "\n");
        const TDavCalendarData data = ParseDavCalendarResource("acc", "cal", "https://h/u.ics", text);
        ASSERT_EQ(data.Appointments.size(), 1u) << rule;
        const Domain::TAppointment& series = data.Appointments[0];
        EXPECT_EQ(series.RecurrenceRange, Domain::rrkEndDate) << rule;
        // The expected value is the bare date: 02:00Z less four hours of summer time is 22:00 on
        // the 29th.
        EXPECT_EQ(series.RecurrenceEndUtc, TDateTime::Encode(2024, 6, 29)) << rule;
        EXPECT_EQ(series.RecurrenceInterval, 2) << rule;
    }
}

TEST(DavCodecTest, ATimeOutOfRangeReadsAsNoDateAndIsReported)
{
    // Hour 25 with minute 61 and month 13 have the right shape but no meaning. Each bad value
    // stands beside good ones, to show that the damage stays within its own field.
    const std::string text = Crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nDTSTART:20240115T256100Z\nSUMMARY:Kaputt\n"
                                  "END:VEVENT\nBEGIN:VEVENT\nUID:b\nDTSTART:20240115T100000Z\nSUMMARY:Heil\nEND:VEVENT\n"
                                  "BEGIN:VTODO\nSUMMARY:Aufgabe\nDUE:20241301T000000Z\nCOMPLETED:20240101T120000Z\n"
                                  "END:VTODO\nEND:VCALENDAR\n");
    TDavCalendarData data;
    // The assignment stays inside the macro so that an exception is reported as a failure of this
    // step and the parsed data is still at hand afterwards.
    ASSERT_NO_THROW(data = ParseDavCalendarResource("acc", "cal", "https://h/x.ics", text));
    ASSERT_EQ(data.Appointments.size(), 2u);
    EXPECT_TRUE(data.Appointments[0].StartUtc.IsNone());
    EXPECT_EQ(data.Appointments[0].Subject, "Kaputt");
    EXPECT_EQ(data.Appointments[1].StartUtc, TDateTime::Encode(2024, 1, 15, 10, 0));
    // Only the unreadable start of the event gives a warning. The unreadable DUE of the task just
    // reads as no date.
    ASSERT_EQ(data.Warnings.size(), 1u);
    EXPECT_THAT(data.Warnings[0], HasSubstr("20240115T256100Z"));
    ASSERT_EQ(data.Tasks.size(), 1u);
    EXPECT_TRUE(data.Tasks[0].DueUtc.IsNone());
    // The task has no STATUS and no percentage. COMPLETED alone makes it completed and sets 100
    // percent.
    EXPECT_EQ(data.Tasks[0].State, Domain::tsCompleted);
    EXPECT_EQ(data.Tasks[0].PercentComplete, 100);
}

TEST(DavCodecTest, FoldedValuesAndNestedComponents)
{
    // Unfolding removes the line break and exactly one blank or tab. "Eins" and "zwei" therefore
    // join without a gap, while the tab before "drei" goes and the space after it stays, giving
    // "Einszwei drei".
    const std::string text = Crlf("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:Eins\n zwei\n\t drei\n"
                                  "BEGIN:VALARM\nDESCRIPTION:Erinnerung\nEND:VALARM\nCATEGORIES:A\\,B\n"
                                  "CLASS:private\nSTATUS:CANCELLED\nEND:VEVENT\nEND:VCALENDAR\n");
    const TDavCalendarData data = ParseDavCalendarResource("acc", "cal", "https://h/f.ics", text);
    ASSERT_EQ(data.Appointments.size(), 1u);
    const Domain::TAppointment& a = data.Appointments[0];
    EXPECT_EQ(a.Subject, "Einszwei drei");
    // The event has no DESCRIPTION, and the alarm's must not fill the gap.
    EXPECT_EQ(a.Body, "");
    // The escaped comma belongs to the value and is unescaped on reading.
    EXPECT_EQ(a.Categories, "A,B");
    EXPECT_TRUE(a.IsPrivate);
    EXPECT_TRUE(a.IsCancelled);
    // The event has no UID, so the resource URL stands in for it. It has no DTSTART either and is
    // still returned.
    EXPECT_EQ(a.ICalUid, "https://h/f.ics");
}

TEST(DavCodecTest, ContactFields)
{
    const std::string text = Crlf("BEGIN:VCARD\nVERSION:3.0\nN:Muster\\;mann;Erika;Maria;;\n"
                                  "EMAIL:e1@example.org\nEMAIL:e2@example.org\nEMAIL:e3@example.org\nEMAIL:e4@example.org\n"
                                  "TEL;TYPE=WORK:111\nTEL;TYPE=WORK:222\nTEL;TYPE=CELL:333\nORG:Firma\\, GmbH\n"
                                  "END:VCARD\n");
    const Domain::TContact c = ParseDavContact("acc", "https://h/c.vcf", text);
    EXPECT_EQ(c.Id, Core::StableEntityId("carddav-contact:acc", "https://h/c.vcf"));
    EXPECT_EQ(c.Surname, "Muster");
    EXPECT_EQ(c.GivenName, "mann");
    EXPECT_EQ(c.MiddleName, "Erika");
    // The card has no FN, so the display name is joined from the given name and the surname.
    EXPECT_EQ(c.DisplayName, "mann Muster");
    EXPECT_EQ(c.Email3, "e3@example.org");
    // The first WORK number takes the business field. The second finds it occupied and moves to
    // PhoneOther instead of replacing the first.
    EXPECT_EQ(c.PhoneBusiness, "111");
    EXPECT_EQ(c.PhoneOther, "222");
    EXPECT_EQ(c.PhoneMobile, "333");
    EXPECT_EQ(c.Company, "Firma, GmbH");
}

// This card mixes values that the tests edit with ones that must pass through a write-back
// untouched, such as the fax number, the address, the photo and an X- property.
const char* const RichCard = "BEGIN:VCARD\nVERSION:3.0\nUID:server-uid-7\nFN:Erika Mustermann\n"
                             "N:Mustermann;Erika;;Dr.;\nEMAIL;TYPE=INTERNET,HOME:erika@example.org\n"
                             "TEL;TYPE=CELL:+49 170 1\nTEL;TYPE=WORK:+49 30 2\nTEL;TYPE=HOME:+49 30 3\n"
                             "TEL;TYPE=FAX:+49 30 4\nADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Germany\n"
                             "BDAY:1980-05-17\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==\nCATEGORIES:Familie,Freunde\n"
                             "ORG:Alt AG\nX-CUSTOM:keep me\nEND:VCARD\n";

TEST(DavCodecTest, ContactWriteBackChangesOnlyMappedFields)
{
    const std::string original = Crlf(RichCard);
    // The contact comes from the same text it is merged into, so any difference in the result
    // stems from the edits below, not from reading.
    Domain::TContact c = ParseDavContact("acc", "https://h/c.vcf", original);
    // Unchanged, the server's text comes back as it was.
    EXPECT_EQ(MergeDavContact(original, c), original);
    c.Company = "Neu GmbH";
    c.Email2 = "zweit@example.org";
    c.PhoneBusiness = "+49 30 99";
    c.GivenName = "Erika Maria";
    const std::string merged = MergeDavContact(original, c);
    // Each text is searched with a line break on both sides, so a line counts as kept only if it
    // is whole: no parameter added, dropped or reordered, and no new folding.
    for (const char* kept : {"UID:server-uid-7", "TEL;TYPE=HOME:+49 30 3", "TEL;TYPE=FAX:+49 30 4",
             "ADR;TYPE=HOME:;;Hauptstr. 1;Berlin;;10115;Germany", "BDAY:1980-05-17",
             "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRg==", "X-CUSTOM:keep me", "TEL;TYPE=CELL:+49 170 1",
             "EMAIL;TYPE=INTERNET,HOME:erika@example.org", "CATEGORIES:Familie,Freunde"})
        EXPECT_THAT(merged, HasSubstr(std::string("\r\n") + kept + "\r\n")) << kept;
    EXPECT_THAT(merged, HasSubstr("\r\nORG:Neu GmbH\r\n"));
    // The new company replaces the old line; a second ORG line beside the first would fail here.
    EXPECT_THAT(merged, Not(HasSubstr("Alt AG")));
    // The number changes inside the existing line, which keeps its TYPE parameter. The home and
    // fax lines checked above are not touched by it.
    EXPECT_THAT(merged, HasSubstr("\r\nTEL;TYPE=WORK:+49 30 99\r\n"));
    // Only the second component of N differs. The prefix "Dr." in the fourth is carried over from
    // the server's line.
    EXPECT_THAT(merged, HasSubstr("\r\nN:Mustermann;Erika Maria;;Dr.;\r\n"));
    // The card had just one EMAIL line, so the second address gets a new one, placed directly
    // before END:VCARD.
    EXPECT_THAT(merged, HasSubstr("\r\nEMAIL;TYPE=INTERNET:zweit@example.org\r\nEND:VCARD\r\n"));
    // Reading the merged card again shows that the edits survive the round trip and would not look
    // like new changes at the next comparison.
    const Domain::TContact back = ParseDavContact("acc", "https://h/c.vcf", merged);
    EXPECT_EQ(back.Company, "Neu GmbH");
    EXPECT_EQ(back.Email2, "zweit@example.org");
    EXPECT_EQ(back.GivenName, "Erika Maria");
}

// The PHOTO forms of a card: vCard 3 inline base64, the vCard 4 data: URI (also as a
// server that escapes it as text stores it), and a reference.
TEST(DavCodecTest, ContactPhotoForms)
{
    // Uri is filled for a reference to a picture elsewhere and empty for inline data. The JPEG
    // bytes are built with an explicit length of 6 because they contain a zero byte, at which a
    // plain literal would end.
    const struct {
        const char* Line;
        std::string Bytes;
        const char* MediaType;
        const char* Uri;
    } cases[] = {
        { "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ", std::string("\xFF\xD8\xFF\xE0\x00\x10", 6), "image/jpeg", "" },
        { "PHOTO;ENCODING=BASE64;TYPE=image/png:iVBORw==", "\x89PNG", "image/png", "" },
        { "PHOTO:data:image/png;base64,iVBORw==", "\x89PNG", "image/png", "" },
        { "PHOTO:data:image/png\\;base64\\,iVBORw==", "\x89PNG", "image/png", "" },
        { "PHOTO;VALUE=uri:https://h/p.jpg", "", "", "https://h/p.jpg" },
        { "PHOTO:data:text/plain,abc", "", "text/plain", "" },
    };
    // The cases differ in the PHOTO line alone; even a VERSION 4.0 card must be readable with the
    // vCard 3 forms in it.
    for (const auto& c : cases) {
        const std::string card = Crlf(std::string("BEGIN:VCARD\nVERSION:4.0\nFN:A\n") + c.Line + "\nEND:VCARD\n");
        const TDavContactPhoto photo = ReadDavContactPhoto(card);
        EXPECT_EQ(photo.Bytes, c.Bytes) << c.Line;
        EXPECT_EQ(photo.MediaType, c.MediaType) << c.Line;
        EXPECT_EQ(photo.Uri, c.Uri) << c.Line;
        // A PHOTO line gets a version even when it yields no picture bytes, as with the reference
        // and the text/plain data. An empty version therefore means that the card has no PHOTO at
        // all, which the last check of this test confirms.
        EXPECT_FALSE(photo.Version.empty()) << c.Line;
        const Domain::TContact contact = ParseDavContact("acc", "https://h/c.vcf", card);
        EXPECT_EQ(contact.PhotoETag, photo.Version) << c.Line;
        // The server id tells where the picture comes from: the URL of a reference, or the fixed
        // InlinePhotoId when there is no URL.
        EXPECT_EQ(contact.PhotoServerId, *c.Uri ? std::string(c.Uri) : std::string(InlinePhotoId)) << c.Line;
    }
    EXPECT_TRUE(ReadDavContactPhoto(Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:A\nEND:VCARD\n")).Version.empty());
}

// A picture chosen in the program goes into the card in its version's form; untouched, the
// server's photo line stays; removed, it goes.
TEST(DavCodecTest, ContactPhotoWriteBack)
{
    const std::string dir = ::testing::TempDir();
    // The generated id in the name keeps test runs that share the temporary directory from using
    // the same file.
    const std::string file = dir + "/velmora-dav-photo-" + Core::NewEntityId() + ".png";
    // The length is given because the data ends in two zero bytes, which a conversion from a plain
    // literal would cut off.
    const std::string png("\x89PNG\r\n\x1A\n\x00\x00", 10);
    { FILE* out = std::fopen(file.c_str(), "wb"); ASSERT_NE(out, nullptr); std::fwrite(png.data(), 1, png.size(), out); std::fclose(out); }
    for (const char* version : { "3.0", "4.0" }) {
        const std::string original = Crlf(std::string("BEGIN:VCARD\nVERSION:") + version
            + "\nFN:A\nPHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQ\nNOTE:n\nEND:VCARD\n");
        Domain::TContact c = ParseDavContact("acc", "https://h/c.vcf", original);
        c.PhotoPath = file;
        // A path alone changes nothing. Without PendingPhotoTag the file counts as a copy of the
        // server's picture, and the card comes back byte for byte.
        EXPECT_EQ(MergeDavContact(original, c), original) << version;
        // The tag marks the picture as chosen locally and not yet written. It is what makes
        // MergeDavContact look at PhotoPath.
        c.PhotoETag = std::string(PendingPhotoTag);
        const std::string merged = MergeDavContact(original, c);
        // The form follows the VERSION of the card and not the photo line found in it: the 4.0
        // card gets a data URI although its old photo had the vCard 3 form.
        const std::string expected = std::string(version) == "4.0" ? "PHOTO:data:image/png;base64,iVBORw0KGgoAAA==" : "PHOTO;ENCODING=b;TYPE=PNG:iVBORw0KGgoAAA==";
        // Unfolding first makes the comparison independent of where a long line is broken.
        EXPECT_THAT(UnfoldICalLines(merged), ::testing::Contains(expected)) << merged;
        EXPECT_THAT(merged, Not(HasSubstr("/9j/4AAQ")));
        EXPECT_THAT(merged, HasSubstr("\r\nNOTE:n\r\n"));
        EXPECT_EQ(ReadDavContactPhoto(merged).Bytes, png);
        // With the tag still set, an empty path means that the user removed the picture, so the
        // PHOTO line goes. The next case differs in one point: the path is set but the file does
        // not exist, and that must not count as a removal.
        c.PhotoPath.clear();
        EXPECT_THAT(MergeDavContact(original, c), Not(HasSubstr("PHOTO"))) << version;
        // A picture file that is gone leaves the server's photo as it is.
        c.PhotoPath = dir + "/velmora-no-such-photo.png";
        EXPECT_EQ(MergeDavContact(original, c), original) << version;
    }
    // A contact without a server text goes through BuildDavContact, which has to embed the pending
    // picture as well.
    Domain::TContact fresh;
    fresh.Id = "new-1";
    fresh.DisplayName = "Neu";
    fresh.PhotoPath = file;
    fresh.PhotoETag = std::string(PendingPhotoTag);
    EXPECT_EQ(ReadDavContactPhoto(BuildDavContact(fresh)).Bytes, png);
    // This comes last because the new contact above still reads the file.
    std::remove(file.c_str());
}

TEST(DavCodecTest, TaskAndEventWriteBackKeepServerData)
{
    // The UID is the server's own and differs from the task's local id, so the checks below can
    // tell which of the two was written.
    const std::string todo = Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Other//EN\nBEGIN:VTODO\n"
                                  "UID:their-uid-42\nDTSTAMP:20240101T000000Z\nSUMMARY:Alt\nPRIORITY:1\n"
                                  "RELATED-TO:parent-1\nEND:VTODO\nEND:VCALENDAR\n");
    Domain::TMailTask task = ParseDavCalendarResource("acc", "cal", "https://h/t.ics", todo).Tasks.at(0);
    task.Subject = "Neu";
    const std::string mergedTask = MergeDavTask(todo, task);
    EXPECT_THAT(mergedTask, HasSubstr("\r\nUID:their-uid-42\r\n"));
    EXPECT_THAT(mergedTask, HasSubstr("\r\nSUMMARY:Neu\r\n"));
    // Priority and relation keep their order and stand next to each other, so the merge put
    // nothing between them.
    EXPECT_THAT(mergedTask, HasSubstr("\r\nPRIORITY:1\r\nRELATED-TO:parent-1\r\n"));
    // Writing the local id anywhere would give the object a second identity on the server.
    EXPECT_THAT(mergedTask, Not(HasSubstr(task.Id)));

    const std::string series = Event("DTSTART;TZID=Europe/Berlin:20240311T090000\nDTEND;TZID=Europe/Berlin:20240311T100000\n"
                                     "SUMMARY:Alt\nTRANSP:TRANSPARENT\nRRULE:FREQ=WEEKLY\nATTENDEE:mailto:x@example.org\n"
                                     "BEGIN:VALARM\nACTION:AUDIO\nTRIGGER:-PT1H\nEND:VALARM\n",
                                     "BEGIN:VTIMEZONE\nTZID:Europe/Berlin\nEND:VTIMEZONE\n")
        + "";
    // The closing line is cut off, the changed occurrence added and the calendar closed again. The
    // first part is already in CRLF form, so only the addition passes through Crlf.
    const std::string withOverride = series.substr(0, series.find("END:VCALENDAR"))
        + Crlf("BEGIN:VEVENT\nUID:e1\nRECURRENCE-ID;TZID=Europe/Berlin:20240318T090000\n"
               "DTSTART;TZID=Europe/Berlin:20240318T110000\nSUMMARY:Einmal anders\nEND:VEVENT\nEND:VCALENDAR\n");
    // The first entry is the master. The merge must find its event in the text and leave the one
    // with RECURRENCE-ID alone, although both share a UID.
    Domain::TAppointment a = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", withOverride).Appointments.at(0);
    a.Subject = "Neu";
    const std::string merged = MergeDavAppointment(withOverride, a);
    // "Einmal anders" is the subject of the changed occurrence. It has to survive while the
    // master's subject becomes "Neu".
    for (const char* kept : {"DTSTART;TZID=Europe/Berlin:20240311T090000", "TRANSP:TRANSPARENT", "RRULE:FREQ=WEEKLY",
             "ATTENDEE:mailto:x@example.org", "ACTION:AUDIO", "UID:e1", "SUMMARY:Einmal anders",
             "RECURRENCE-ID;TZID=Europe/Berlin:20240318T090000", "TZID:Europe/Berlin"})
        EXPECT_THAT(merged, HasSubstr(std::string("\r\n") + kept + "\r\n")) << kept;
    EXPECT_THAT(merged, HasSubstr("\r\nSUMMARY:Neu\r\n"));
    // Reading adds the start of a changed occurrence to the master's exceptions. Written out as an
    // EXDATE, that entry would cancel the very occurrence it stands for, so the merge has to
    // recognise and omit it.
    EXPECT_THAT(merged, Not(HasSubstr("EXDATE")));
    // A moved start is written, the rule stays.
    a.StartUtc = a.StartUtc.AddHours(1);
    // The end moves with the start so that the meeting keeps its length of one hour.
    a.EndUtc = a.EndUtc.AddHours(1);
    const std::string moved = MergeDavAppointment(withOverride, a);
    // The hour is added to the instant, and the result is written as wall-clock time of the zone:
    // 09:00 becomes 10:00 in Berlin, with the TZID kept.
    EXPECT_THAT(moved, HasSubstr("\r\nDTSTART;TZID=Europe/Berlin:20240311T100000\r\n"));
    EXPECT_THAT(moved, HasSubstr("\r\nRRULE:FREQ=WEEKLY\r\n"));
}

// A changed start or end keeps the form the server wrote: a zone's wall-clock time
// (in UTC the weekly rule would move the summer occurrences by an hour), a floating
// time, a zone known only by its rules; exceptions and UNTIL follow the start.
TEST(DavCodecTest, WrittenBackTimesKeepTheirZoneOrStayFloating)
{
    // The parser gets no local zone in this test, so floating times count in the machine's zone.
    // The expected instants further down are computed with the same zone and hold wherever the
    // test runs.
    const Domain::TTimeZone host = Domain::TTimeZone::Host();
    // Prefix holds the zone block if the TZID needs one. ExpectedRule is null for the cases
    // without a rule.
    struct TCase {
        const char* Prefix;
        const char* Start;
        const char* End;
        const char* Rule;
        const char* ExpectedStart;
        const char* ExpectedEnd;
        const char* ExpectedRule;
    };
    // Every case moves by 30 minutes. In the first, 09:00 in Berlin is 07:00Z in July, moves to
    // 07:30Z and is written as 09:30 with the TZID. The third has a DURATION instead of an end:
    // once the end changes, it is written as DTEND in the zone of the start, 10:30.
    const TCase cases[] = {
        {"", "DTSTART;TZID=Europe/Berlin:20240701T090000", "DTEND;TZID=Europe/Berlin:20240701T100000", "",
            "DTSTART;TZID=Europe/Berlin:20240701T093000", "DTEND;TZID=Europe/Berlin:20240701T103000", nullptr},
        {"", "DTSTART:20240701T090000", "DTEND:20240701T100000", "RRULE:FREQ=DAILY;UNTIL=20240710T090000\n",
            "DTSTART:20240701T093000", "DTEND:20240701T103000", "RRULE:FREQ=DAILY;UNTIL=20240710T090000"},
        {BerlinBlock, "DTSTART;TZID=Mitteleuropa:20240701T090000", "DURATION:PT1H", "",
            "DTSTART;TZID=Mitteleuropa:20240701T093000", "DTEND;TZID=Mitteleuropa:20240701T103000", nullptr},
        {SouthBlock, "DTSTART;TZID=Suedsee:20240701T090000", "DTEND;TZID=Suedsee:20240701T100000", "",
            "DTSTART;TZID=Suedsee:20240701T093000", "DTEND;TZID=Suedsee:20240701T103000", nullptr},
        {"", "DTSTART:20240701T090000Z", "DTEND:20240701T100000Z", "",
            "DTSTART:20240701T093000Z", "DTEND:20240701T103000Z", nullptr},
    };
    for (const TCase& c : cases) {
        const std::string original = Event(std::string(c.Start) + "\n" + c.End + "\n" + c.Rule + "SUMMARY:x\n", c.Prefix);
        Domain::TAppointment a = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", original).Appointments.at(0);
        // Start and end are shifted as UTC instants, the form in which the appointment holds them,
        // so the merge itself has to convert back to the form of the original.
        a.StartUtc = a.StartUtc.AddMinutes(30);
        a.EndUtc = a.EndUtc.AddMinutes(30);
        const std::string merged = MergeDavAppointment(original, a);
        EXPECT_THAT(merged, HasSubstr("\r\n" + std::string(c.ExpectedStart) + "\r\n")) << c.Start << "\n" << merged;
        EXPECT_THAT(merged, HasSubstr("\r\n" + std::string(c.ExpectedEnd) + "\r\n")) << c.Start << "\n" << merged;
        // Although the start of the floating series moved to 09:30, its rule is expected
        // unchanged, with UNTIL still at 09:00 and without a Z.
        if (c.ExpectedRule) {
            EXPECT_THAT(merged, HasSubstr("\r\n" + std::string(c.ExpectedRule) + "\r\n")) << merged;
        }
        // Read back, the instants are the ones written.
        const Domain::TAppointment back = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", merged).Appointments.at(0);
        EXPECT_EQ(back.StartUtc, a.StartUtc) << c.Start;
        EXPECT_EQ(back.EndUtc, a.EndUtc) << c.Start;
    }
    // A new exception of a floating series is floating, and a changed rule keeps UNTIL floating.
    const std::string floating = Event("DTSTART:20240701T090000\nDTEND:20240701T100000\nRRULE:FREQ=DAILY;COUNT=5\n");
    Domain::TAppointment series = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", floating).Appointments.at(0);
    // Exceptions are stored as UTC instants, so 09:00 on 3 July is converted with the host's zone.
    // The merge must undo exactly that to arrive at EXDATE:20240703T090000.
    series.RecurrenceExceptions = host.LocalToUtc(TDateTime::Encode(2024, 7, 3, 9)).ToIso8601();
    // The series changes from a count to an end date, which forces the rule to be written anew
    // instead of copied from the server's text.
    series.RecurrenceRange = Domain::rrkEndDate;
    series.RecurrenceEndUtc = host.LocalToUtc(TDateTime::Encode(2024, 7, 20, 9));
    const std::string merged = MergeDavAppointment(floating, series);
    EXPECT_THAT(merged, HasSubstr("\r\nEXDATE:20240703T090000\r\n")) << merged;
    // The end counts as a whole day, so UNTIL is the last second of 20 July and not 09:00. It has
    // no Z because the start has none.
    EXPECT_THAT(merged, HasSubstr("UNTIL=20240720T235959\r\n")) << merged;
    EXPECT_THAT(merged, HasSubstr("\r\nDTSTART:20240701T090000\r\n")) << merged;
}

// Outlook writes a zone by its rules under the name "Customized Time Zone": the series
// is stored in a zone with the same rules, so it expands to the instants the text gives,
// also in daylight saving time, whatever the machine's zone.
TEST(DavCodecTest, ARulesOnlyZoneWithAnUnknownNameExpandsWithItsRules)
{
    // The changes on the second Sunday in March and the first in November, between -05:00 and
    // -04:00, have to identify the zone, as the TZID says nothing. DTSTART lies in 1601, so the
    // rules must also be applied centuries after their start.
    const std::string block = "BEGIN:VTIMEZONE\nTZID:Customized Time Zone\n"
                              "BEGIN:STANDARD\nDTSTART:16010101T020000\nTZOFFSETFROM:-0400\nTZOFFSETTO:-0500\n"
                              "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=1SU;BYMONTH=11\nEND:STANDARD\n"
                              "BEGIN:DAYLIGHT\nDTSTART:16010101T020000\nTZOFFSETFROM:-0500\nTZOFFSETTO:-0400\n"
                              "RRULE:FREQ=YEARLY;INTERVAL=1;BYDAY=2SU;BYMONTH=3\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
    const std::string text = Event("DTSTART;TZID=Customized Time Zone:20240105T090000\n"
                                   "DTEND;TZID=Customized Time Zone:20240105T100000\nRRULE:FREQ=WEEKLY;COUNT=52\n",
        block);
    // UTC is passed as the local zone. If the block were ignored, 09:00 would stay 09:00 UTC and
    // the check for 14:00 would fail.
    const Domain::TTimeZone utc = Domain::TTimeZone::Utc();
    const Domain::TAppointment a = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", text, &utc).Appointments.at(0);
    EXPECT_EQ(a.StartUtc, TDateTime::Encode(2024, 1, 5, 14));
    EXPECT_EQ(a.StartTimeZone, "Eastern Standard Time");
    EXPECT_EQ(a.EndTimeZone, "Eastern Standard Time");
    std::vector<Domain::TAppointment> occurrences;
    // 5 January 2024 is a Friday, so the week from 1 to 8 July holds one occurrence, on the 5th.
    // At 09:00 in summer time it falls on 13:00Z; with a fixed winter offset it would be 14:00Z.
    Domain::ExpandAppointmentSeries(a, TDateTime::Encode(2024, 7, 1), TDateTime::Encode(2024, 7, 8), occurrences);
    ASSERT_EQ(occurrences.size(), 1u);
    EXPECT_EQ(occurrences[0].StartUtc, TDateTime::Encode(2024, 7, 5, 13));

    // A southern zone's rules (daylight saving time over the new year) find their zone too.
    const Domain::TAppointment south = ParseDavCalendarResource("acc", "cal", "https://h/e.ics",
        Event("DTSTART;TZID=Suedsee:20240115T090000\nDTEND;TZID=Suedsee:20240115T100000\n", SouthBlock), &utc)
                                           .Appointments.at(0);
    const auto southZone = Domain::TTimeZone::Find(south.StartTimeZone);
    ASSERT_TRUE(southZone) << south.StartTimeZone;
    // The offset is checked and not the name, since more than one zone can share these rules. In
    // January the southern zone is in summer time, at +11:00.
    EXPECT_EQ(southZone->UtcOffsetMilliseconds(south.StartUtc), 11 * 3600000LL) << south.StartTimeZone;

    // Rules no known zone has keep their standard offset for the whole series.
    const std::string odd = "BEGIN:VTIMEZONE\nTZID:Eigenzeit\n"
                            "BEGIN:STANDARD\nDTSTART:20000101T020000\nTZOFFSETFROM:-0200\nTZOFFSETTO:-0300\n"
                            "RRULE:FREQ=YEARLY;BYDAY=3SU;BYMONTH=2\nEND:STANDARD\n"
                            "BEGIN:DAYLIGHT\nDTSTART:20000101T020000\nTZOFFSETFROM:-0300\nTZOFFSETTO:-0200\n"
                            "RRULE:FREQ=YEARLY;BYDAY=1SU;BYMONTH=8\nEND:DAYLIGHT\nEND:VTIMEZONE\n";
    const Domain::TAppointment own = ParseDavCalendarResource("acc", "cal", "https://h/e.ics",
        Event("DTSTART;TZID=Eigenzeit:20240615T090000\nRRULE:FREQ=WEEKLY;COUNT=4\n", odd), &utc)
                                         .Appointments.at(0);
    EXPECT_EQ(own.StartUtc, TDateTime::Encode(2024, 6, 15, 12));
    // The sign in the Etc names is reversed: Etc/GMT+3 is three hours behind UTC, which is the
    // standard offset of -03:00.
    EXPECT_EQ(own.StartTimeZone, "Etc/GMT+3");
}

// UTF-8 text as a program shows it that reads its bytes as Latin-1 ("ü" as "Ã¼").
std::string MisreadAsLatin1(std::string_view AUtf8)
{
    std::string out;
    for (unsigned char c : AUtf8) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The store repairs mis-decoded text when it reads a record: a write-back that changes
// another field leaves the server's bytes of that value alone.
TEST(DavCodecTest, MisDecodedValuesStayAsTheServerHoldsThemOnAnUnrelatedChange)
{
    const std::string summary = MisreadAsLatin1("Gespräch für Sie");
    const std::string location = MisreadAsLatin1("Köln");
    const std::string event
        = Event("DTSTART:20240701T090000Z\nSUMMARY:" + summary + "\nLOCATION:" + location + "\nDESCRIPTION:Alt\n");
    Domain::TAppointment a = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", event).Appointments.at(0);
    // This stands for the store's repair on reading, after which the record and the server's text
    // differ although the user changed nothing.
    Domain::RepairAppointmentText(a);
    // If the repair did not take effect, the checks below would pass without proving anything, so
    // the test stops here.
    ASSERT_EQ(a.Subject, "Gespräch für Sie");
    a.Body = "Neu";
    const std::string merged = MergeDavAppointment(event, a);
    // Subject and location now differ from the server's text only by the repair. The merge must
    // treat them as unchanged and keep the misread bytes.
    EXPECT_THAT(merged, HasSubstr("\r\nSUMMARY:" + summary + "\r\n"));
    EXPECT_THAT(merged, HasSubstr("\r\nLOCATION:" + location + "\r\n"));
    EXPECT_THAT(merged, HasSubstr("\r\nDESCRIPTION:Neu\r\n"));
    // A value the user changes is written as the user has it.
    a.Subject = "Gespräch";
    EXPECT_THAT(MergeDavAppointment(event, a), HasSubstr("\r\nSUMMARY:Gespräch\r\n"));

    // The semicolon between the two names is plain ASCII, passes MisreadAsLatin1 unchanged and so
    // still separates the components of N.
    const std::string card = Crlf("BEGIN:VCARD\nVERSION:3.0\nFN:" + MisreadAsLatin1("Jürgen Müller") + "\nN:"
        + MisreadAsLatin1("Müller;Jürgen") + ";;;\nORG:" + MisreadAsLatin1("Bäckerei") + "\nEND:VCARD\n");
    Domain::TContact c = ParseDavContact("acc", "https://h/c.vcf", card);
    Domain::RepairContactText(c);
    ASSERT_EQ(c.Company, "Bäckerei");
    c.Notes = "Kunde seit 2020";
    // The whole card is compared here: apart from the NOTE line before END:VCARD, not one byte may
    // differ.
    EXPECT_EQ(MergeDavContact(card, c), card.substr(0, card.find("END:VCARD")) + "NOTE:Kunde seit 2020\r\nEND:VCARD\r\n");

    const std::string todo
        = Crlf("BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t\nSUMMARY:" + MisreadAsLatin1("Prüfen") + "\nEND:VTODO\nEND:VCALENDAR\n");
    Domain::TMailTask t = ParseDavCalendarResource("acc", "cal", "https://h/t.ics", todo).Tasks.at(0);
    Domain::RepairTaskText(t);
    // Some other field has to change, so that the merge has something to write while the subject
    // stays as it is.
    t.PercentComplete = 50;
    EXPECT_THAT(MergeDavTask(todo, t), HasSubstr("\r\nSUMMARY:" + MisreadAsLatin1("Prüfen") + "\r\n"));
}

TEST(DavCodecTest, NewObjectsHaveNoRawLineBreakInsideAValue)
{
    Domain::TMailTask task;
    task.Id = "7d3c1c6e-0000-4000-8000-000000000001";
    // The subject holds each character that needs escaping. The expected line shows the line break
    // as a backslash and n, the semicolon and the comma with a backslash in front, and the single
    // backslash at the end doubled.
    task.Subject = "Zeile 1\nZeile 2; mit, Zeichen\\";
    const std::string text = BuildDavTask(task);
    EXPECT_THAT(text, HasSubstr("\r\nSUMMARY:Zeile 1\\nZeile 2\\; mit\\, Zeichen\\\\\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nUID:7d3c1c6e-0000-4000-8000-000000000001\r\n"));
    EXPECT_THAT(text, HasSubstr("\r\nDTSTAMP:"));
    Domain::TContact c;
    c.Id = "7d3c1c6e-0000-4000-8000-000000000002";
    // CRLF inside a value counts as one line break and gives one escaped n, not two and not a
    // stray carriage return.
    c.DisplayName = "A\r\nB";
    c.Surname = "S;x";
    c.Email1 = "a@example.org";
    const std::string card = BuildDavContact(c);
    // The escaped semicolon keeps "S;x" inside the surname. Four bare semicolons follow for the
    // empty components, so the structure of N stays complete.
    EXPECT_THAT(card, HasSubstr("\r\nFN:A\\nB\r\nN:S\\;x;;;;\r\nEMAIL;TYPE=INTERNET:a@example.org\r\n"));

    // Long values are folded at 75 octets, never inside a character, and read back whole.
    c.Notes = "Grüße aus Köln – " + std::string(40, 'x') + " 😀😀😀 " + std::string(60, 'y') + " Ende";
    task.Body = c.Notes;
    for (const std::string& written : {BuildDavContact(c), BuildDavTask(task)}) {
        // The loop walks over the physical lines, end + 2 stepping over each CRLF. A folded line
        // begins with a blank, which counts towards its 75 octets.
        for (size_t start = 0, end = 0; start < written.size(); start = end + 2) {
            end = written.find("\r\n", start);
            // The text has to end with CRLF; a last line without one stops the test here.
            ASSERT_NE(end, std::string::npos);
            EXPECT_LE(end - start, 75u) << written.substr(start, end - start);
            // An emoji takes four octets in UTF-8. A fold inside one would leave both lines
            // invalid on their own, even though their sum is correct.
            EXPECT_TRUE(Core::IsValidUtf8(written.substr(start, end - start))) << written.substr(start, end - start);
        }
    }
    // Reading both objects back checks that unfolding and unescaping exactly reverse what the
    // writer did.
    EXPECT_EQ(ParseDavContact("acc", "https://h/c.vcf", BuildDavContact(c)).Notes, c.Notes);
    EXPECT_EQ(ParseDavCalendarResource("acc", "cal", "https://h/t.ics", BuildDavTask(task)).Tasks.at(0).Body, task.Body);
}

// A resource in a zone known only by its rules: the zone's blocks, then a daily series
// from 2000-01-01 12:00 with ACount EXDATEs, one a day.
std::string ZoneSeriesResource(const std::string& AZoneBlocks, int ACount)
{
    std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTIMEZONE\nTZID:Wechselzone\n" + AZoneBlocks
        + "END:VTIMEZONE\nBEGIN:VEVENT\nUID:wechsel\nDTSTART;TZID=Wechselzone:20000101T120000\n"
          "DTEND;TZID=Wechselzone:20000101T130000\nRRULE:FREQ=DAILY\nSUMMARY:Täglich\n";
    // The date arithmetic is done on a value that merely looks like UTC. Taking the first 15
    // characters drops the Z, so 20000101T120000Z becomes the local time 20000101T120000 of the
    // zone.
    for (int day = 0; day < ACount; ++day)
        text += "EXDATE;TZID=Wechselzone:" + FormatICalUtc(TDateTime::Encode(2000, 1, 1, 12).AddDays(day)).substr(0, 15) + "\n";
    return Crlf(text + "END:VEVENT\nEND:VCALENDAR\n");
}

// The offset changes by RDATE every day: +01:00 from 03:00 on even days, +02:00 from 02:00
// on odd ones.
std::string DailyOnsetBlocks(int ACount)
{
    std::string text;
    // The standard part takes the days with even index, starting on 1 January, and the daylight
    // part the odd ones, starting on 2 January. In date order the onsets alternate between the two
    // parts, so the reader has to merge and sort them.
    for (const bool daylight : {false, true}) {
        text += daylight ? "BEGIN:DAYLIGHT\nDTSTART:20000102T020000\nTZOFFSETFROM:+0100\nTZOFFSETTO:+0200\n"
                         : "BEGIN:STANDARD\nDTSTART:20000101T030000\nTZOFFSETFROM:+0200\nTZOFFSETTO:+0100\n";
        for (int day = daylight ? 1 : 0; day < ACount; day += 2)
            text += "RDATE:" + FormatICalUtc(TDateTime::Encode(2000, 1, 1, daylight ? 2 : 3).AddDays(day)).substr(0, 15) + "\n";
        text += daylight ? "END:DAYLIGHT\n" : "END:STANDARD\n";
    }
    return text;
}

// As many yearly rules, each of its own month and Sunday.
std::string YearlyRuleBlocks(int ACount)
{
    std::string text;
    // Even rules are standard and odd ones daylight. The ordinal repeats after 4 rules and the
    // month after 12, so the pairs recur from the thirteenth rule on: 0 and 12 both give the first
    // Sunday in January.
    for (int i = 0; i < ACount; ++i) {
        const char* kind = i % 2 ? "DAYLIGHT" : "STANDARD";
        text += std::string("BEGIN:") + kind + "\nDTSTART:16010101T020000\nTZOFFSETFROM:" + (i % 2 ? "+0100" : "+0200")
            + "\nTZOFFSETTO:" + (i % 2 ? "+0200" : "+0100") + "\nRRULE:FREQ=YEARLY;BYDAY=" + std::to_string(1 + i % 4)
            + "SU;BYMONTH=" + std::to_string(1 + i % 12) + "\nEND:" + kind + "\n";
    }
    return text;
}

// A zone with many onsets (RDATEs, or yearly rules) under a series with as many EXDATEs:
// each time's offset is looked up in the zone's sorted onsets and a bounded number of
// rules, so the work of reading and of the write-back grows with the input, not with its
// square (64k of each took 16 s).
TEST(DavCodecTest, ManyZoneOnsetsAndExdatesTakeWorkInProportion)
{
    // ExdateHour is empty for the yearly rules, where the test checks the amount of work and not
    // the instants.
    struct TCase {
        const char* Name;
        std::function<std::string(int)> Blocks;
        // The UTC hour of the EXDATE of a day, where the zone's offsets are known.
        std::function<int(int)> ExdateHour;
    };
    // An EXDATE lies at noon, after that day's change at 02:00 or 03:00. Days with even index are
    // at +01:00, so noon is 11:00 UTC, and odd ones at +02:00, so it is 10:00 UTC.
    const TCase cases[] = {
        {"RDATE", DailyOnsetBlocks, [](int ADay) { return ADay % 2 ? 10 : 11; }},
        {"RRULE", YearlyRuleBlocks, nullptr},
    };
    const Domain::TTimeZone utc = Domain::TTimeZone::Utc();
    for (const TCase& c : cases) {
        std::vector<uint64_t> reading;
        std::vector<uint64_t> writing;
        // The second size is double the first; the ratio of the two measurements is what gets
        // judged, not their absolute values.
        for (const int count : {2000, 4000}) {
            SCOPED_TRACE(std::string(c.Name) + " " + std::to_string(count));
            const std::string text = ZoneSeriesResource(c.Blocks(count), count);
            TDavCalendarData data;
            reading.push_back(Core::MeasureScanWork([&] { data = ParseDavCalendarResource("acc", "cal", "https://h/w.ics", text, &utc); }));
            ASSERT_EQ(data.Appointments.size(), 1u);
            Domain::TAppointment master = data.Appointments[0];
            const std::string& exceptions = master.RecurrenceExceptions;
            // Exceptions are separated by semicolons, so their number is one more than that of the
            // separators.
            EXPECT_EQ(std::count(exceptions.begin(), exceptions.end(), ';') + 1, count);
            if (c.ExdateHour) {
                // Each EXDATE in the offset of its day, the last ones too.
                EXPECT_EQ(master.StartUtc, TDateTime::Encode(2000, 1, 1, 11));
                // The first two days cover both offsets. The last two show that a lookup far down
                // the list of onsets still finds the right one.
                for (const int day : {0, 1, count - 2, count - 1})
                    EXPECT_NE(exceptions.find(TDateTime::Encode(2000, 1, 1, c.ExdateHour(day)).AddDays(day).ToIso8601()), std::string::npos)
                        << day;
            }
            // A change of subject makes the merge run in full while the exceptions stay as they
            // were read.
            master.Subject = "neu";
            std::string merged;
            writing.push_back(Core::MeasureScanWork([&] { merged = MergeDavAppointment(text, master); }));
            // The last EXDATE has to be in the written text, so that a short running time cannot
            // come from dropped entries.
            EXPECT_THAT(merged, HasSubstr(FormatICalUtc(TDateTime::Encode(2000, 1, 1, 12).AddDays(count - 1)).substr(0, 15)));
        }
        SCOPED_TRACE(c.Name);
        // With a measurement of zero the limit below would be zero too, and the comparison could
        // pass without meaning.
        EXPECT_GT(reading[0], 0u);
        // Doubled input may take up to two and a half times the work. For 1000 steps at the
        // smaller size the limit is 2500; quadratic growth would reach about 4000 and fail.
        EXPECT_LE(reading[1], 5 * reading[0] / 2);
        EXPECT_LE(writing[1], 5 * writing[0] / 2);
    }
}

// Many masters of one UID and as many changed occurrences (anyone who can put an event
// into a synced calendar can send this): each occurrence is attached once, to the
// master the store keeps, and each start is one exception, so text and work stay
// linear in the input.
TEST(DavCodecTest, ManyMastersOfOneUidTakeEachChangedOccurrenceOnce)
{
    // The text holds ACount identical masters and twice as many changed occurrences. Integer
    // division of the index by two gives neighbours the same RECURRENCE-ID, so there are ACount
    // distinct starts.
    auto resource = [](int ACount) {
        std::string text = "BEGIN:VCALENDAR\nVERSION:2.0\n";
        for (int i = 0; i < ACount; ++i)
            text += "BEGIN:VEVENT\nUID:same\nDTSTART:20240101T090000Z\nRRULE:FREQ=DAILY\nSUMMARY:m\nEND:VEVENT\n";
        // Every changed occurrence twice: the second names the same start.
        for (int i = 0; i < 2 * ACount; ++i)
            text += "BEGIN:VEVENT\nUID:same\nRECURRENCE-ID:"
                + FormatICalUtc(TDateTime::Encode(2024, 1, 1, 9).AddDays(i / 2)) + "\nDTSTART:"
                + FormatICalUtc(TDateTime::Encode(2024, 1, 1, 11).AddDays(i / 2)) + "\nSUMMARY:o\nEND:VEVENT\n";
        return Crlf(text + "END:VCALENDAR\n");
    };
    // An empty list has to be handled separately, since counting separators and adding one would
    // report one exception for it.
    auto exceptionCount = [](const Domain::TAppointment& A) {
        return A.RecurrenceExceptions.empty() ? 0 : std::count(A.RecurrenceExceptions.begin(), A.RecurrenceExceptions.end(), ';') + 1;
    };
    const int count = 300;
    const std::string text = resource(count);
    TDavCalendarData data;
    const uint64_t work = Core::MeasureScanWork([&] { data = ParseDavCalendarResource("acc", "cal", "https://h/s.ics", text); });
    // 300 masters and 600 changed occurrences make 900 appointments. The occurrences that repeat a
    // start are still returned; only the exceptions are free of duplicates.
    ASSERT_EQ(data.Appointments.size(), 3u * count);
    size_t exceptions = 0;
    for (int i = 0; i < count; ++i)
        exceptions += exceptionCount(data.Appointments[i]);
    // The sum over the masters is 300 and the last master alone has 300, so the other 299 have
    // none. Attaching the occurrences to every master would give 90000.
    EXPECT_EQ(exceptions, static_cast<size_t>(count));
    EXPECT_EQ(exceptionCount(data.Appointments[count - 1]), count);
    for (size_t i = count; i < data.Appointments.size(); ++i)
        EXPECT_EQ(data.Appointments[i].SeriesMasterId, data.Appointments[0].Id);

    // Twice the input, about twice the work, in reading and in the write-back.
    const std::string twice = resource(2 * count);
    // The parsed result is dropped, since this call serves only to measure. The constant 16 in the
    // limit leaves room for a small fixed cost besides the proportional part.
    const uint64_t workTwice = Core::MeasureScanWork([&] { (void)ParseDavCalendarResource("acc", "cal", "https://h/s.ics", twice); });
    EXPECT_GT(work, 0u);
    EXPECT_LE(workTwice, 2 * work + 16);
    // The last master is used because it carries the exceptions and so gives the merge the most to
    // do. For the doubled text that is the one at index 2 * count - 1.
    Domain::TAppointment master = data.Appointments[count - 1];
    master.Subject = "neu";
    const uint64_t mergeWork = Core::MeasureScanWork([&] { (void)MergeDavAppointment(text, master); });
    Domain::TAppointment masterTwice = ParseDavCalendarResource("acc", "cal", "https://h/s.ics", twice).Appointments[2 * count - 1];
    masterTwice.Subject = "neu";
    const uint64_t mergeWorkTwice = Core::MeasureScanWork([&] { (void)MergeDavAppointment(twice, masterTwice); });
    EXPECT_LE(mergeWorkTwice, 2 * mergeWork + 16);
}

}
}

namespace Velmora::Infrastructure {
namespace {

// RFC 5545 §3.8.1.9: a task's PRIORITY 1 to 4 is high, 5 and the undefined 0 normal, 6 to
// 9 low. The server's own value stays through an edit that leaves the priority, and an
// edit of the priority writes the program's value.
TEST(DavCodecTest, ATasksPriorityIsReadAndItsServerValueKept)
{
    // The values include both ends of each range as well as the undefined 0, an absent line and a
    // word in place of a number; the last three read as normal.
    const struct {
        const char* Line;
        Domain::TMailPriority Priority;
    } cases[] = {
        { "PRIORITY:1\n", Domain::mpHigh },
        { "PRIORITY:4\n", Domain::mpHigh },
        { "PRIORITY:5\n", Domain::mpNormal },
        { "PRIORITY:0\n", Domain::mpNormal },
        { "", Domain::mpNormal },
        { "PRIORITY:6\n", Domain::mpLow },
        { "PRIORITY:9\n", Domain::mpLow },
        { "PRIORITY:hoch\n", Domain::mpNormal },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        const std::string todo = Crlf("BEGIN:VCALENDAR\nVERSION:2.0\nBEGIN:VTODO\nUID:t1\nSUMMARY:Steuer\n" + std::string(c.Line)
            + "END:VTODO\nEND:VCALENDAR\n");
        const TDavCalendarData data = ParseDavCalendarResource("acc", "list", "https://h/t.ics", todo);
        ASSERT_EQ(data.Tasks.size(), 1u);
        Domain::TMailTask task = data.Tasks[0];
        EXPECT_EQ(task.Priority, c.Priority);
        // Only the subject changes, so the server's number must survive even where several numbers
        // share one level: PRIORITY:4 stays 4 and does not become 1.
        task.Subject = "Steuer machen";
        const std::string edited = MergeDavTask(todo, task);
        // The word "hoch" is kept as it stands, too. Where the server sent no line, none may
        // appear, not even one for the normal priority.
        if (*c.Line != '\0')
            EXPECT_THAT(edited, HasSubstr("\r\n" + Crlf(c.Line)));
        else
            EXPECT_THAT(edited, Not(HasSubstr("PRIORITY")));
        // The new value differs from the one read in each case: low becomes high, while high and
        // normal become low.
        task.Priority = c.Priority == Domain::mpLow ? Domain::mpHigh : Domain::mpLow;
        const std::string changed = MergeDavTask(todo, task);
        // The program writes 1 for high and 9 for low. Reading these back gives the same level, so
        // the edit is stable.
        EXPECT_THAT(changed, HasSubstr(c.Priority == Domain::mpLow ? "\r\nPRIORITY:1\r\n" : "\r\nPRIORITY:9\r\n"));
        EXPECT_EQ(ParseDavCalendarResource("acc", "list", "https://h/t.ics", changed).Tasks.at(0).Priority, task.Priority);
    }
}

}
}

namespace Velmora::Infrastructure {
namespace {

// RFC 5546 §2.1.4: the server's SEQUENCE is read and written, a change of time or place
// written back raises it above the server's, any other change keeps it, and it never
// goes below the server's value.
TEST(DavCodecTest, AnAppointmentsSequenceIsKeptAndRaisedForANewTimeOrPlace)
{
    const std::string original = Event("DTSTAMP:20270101T000000Z\nDTSTART:20270107T090000Z\nDTEND:20270107T100000Z\n"
                                       "SUMMARY:Planung\nLOCATION:Raum 1\nSEQUENCE:4\n");
    // Every case starts from a copy of this record, so the changes do not add up from one case to
    // the next.
    const Domain::TAppointment read = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", original).Appointments.at(0);
    ASSERT_EQ(read.Sequence, 4);
    EXPECT_THAT(BuildICalendarAppointment(read), HasSubstr("\r\nSEQUENCE:4\r\n"));
    // Expected follows from the server's 4 and the record's own number. A new time at record 0
    // gives 5, one above the server. A new subject at record 0 gives 4, never less than the server
    // has. A new time at record 5 stays at 5, because it already lies above the server's 4.
    const struct {
        const char* Name;
        std::function<void(Domain::TAppointment&)> Change;
        int32_t Expected;
    } cases[] = {
        { "a new start", [](Domain::TAppointment& A) { A.StartUtc = A.StartUtc.AddHours(1); A.EndUtc = A.EndUtc.AddHours(1); }, 5 },
        { "a new end", [](Domain::TAppointment& A) { A.EndUtc = A.EndUtc.AddHours(1); }, 5 },
        { "a new place", [](Domain::TAppointment& A) { A.Location = "Raum 2"; }, 5 },
        { "a weekly rule", [](Domain::TAppointment& A) { A.Recurrence = Domain::rkWeekly; }, 5 },
        { "a new subject", [](Domain::TAppointment& A) { A.Subject = "Planung II"; }, 4 },
        { "a new text", [](Domain::TAppointment& A) { A.Body = "Agenda"; }, 4 },
        // A record that lags behind (stored before the program kept the revision).
        { "a new start of a record at revision 0", [](Domain::TAppointment& A) { A.Sequence = 0; A.StartUtc = A.StartUtc.AddHours(1); A.EndUtc = A.EndUtc.AddHours(1); }, 5 },
        { "a new subject of a record at revision 0", [](Domain::TAppointment& A) { A.Sequence = 0; A.Subject = "Planung II"; }, 4 },
        // The service raised it already for this change: no second raise.
        { "a new start raised by the service", [](Domain::TAppointment& A) { A.Sequence = 5; A.StartUtc = A.StartUtc.AddHours(1); A.EndUtc = A.EndUtc.AddHours(1); }, 5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Domain::TAppointment changed = read;
        c.Change(changed);
        const std::string merged = MergeDavAppointment(original, changed);
        // The search covers the whole line, so a result such as 50 could not pass for 5. It also
        // shows that the number is written as a property of its own.
        EXPECT_THAT(merged, HasSubstr("\r\nSEQUENCE:" + std::to_string(c.Expected) + "\r\n")) << merged;
        // The merged text is parsed again, so the next edit starts from the number just written.
        EXPECT_EQ(ParseDavCalendarResource("acc", "cal", "https://h/e.ics", merged).Appointments.at(0).Sequence, c.Expected);
    }
}

}
}
