// The appointment writer: escaping, folding at 75 octets by code point, all-day dates
// in zones on both sides of UTC, recurrence rules and attendee lists.

#include "Infrastructure/Dav/ICalendarWriter.h"

#include "Core/Utf8.h"
#include "Infrastructure/Dav/DavCodec.h"
#include "Infrastructure/Dav/ICalendarText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Velmora::Infrastructure {
namespace {

using Core::TDateTime;
using Domain::TAppointment;
using ::testing::HasSubstr;
using ::testing::Not;

// Several expected strings are derived from this start: BYMONTH=3, BYMONTHDAY=11, the fallback
// BYDAY=MO and DTSTART:20240311T090000Z. Moving the date or hour breaks those tests. No time zone
// is set here, so a test that depends on one must set it itself.
TAppointment Appointment()
{
    TAppointment a;
    a.Id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    a.Subject = "Planung";
    a.StartUtc = TDateTime::Encode(2024, 3, 11, 9, 0);
    a.EndUtc = TDateTime::Encode(2024, 3, 11, 10, 0);
    a.ReminderMinutes = 0;
    return a;
}

// Splits at CR LF only and does not unfold, so a continuation line keeps its leading space and a
// lone LF stays inside its line. Text after the last CR LF is not returned; the check at the end
// reports it instead.
std::vector<std::string> PhysicalLines(const std::string& AText)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // The step expression runs after the body, so it searches from the start position the body has
    // just moved past the break.
    for (size_t at = AText.find("\r\n"); at != std::string::npos; at = AText.find("\r\n", start)) {
        lines.push_back(AText.substr(start, at - start));
        start = at + 2;
    }
    // A non-fatal EXPECT is needed here, because gtest's ASSERT macros cannot be used in a
    // function that returns a value.
    EXPECT_EQ(start, AText.size()) << "text does not end with CR LF";
    return lines;
}

TEST(ICalendarWriterTest, TextValuesAreEscapedAndParametersUseCaretEncoding)
{
    TAppointment a = Appointment();
    // Holds every character that needs a backslash, plus both kinds of line break. LF and CR LF
    // must each come out as one \n escape, so the CR leaves no trace of its own.
    a.Subject = "A,b;c\\d\ne\r\nf";
    a.IsMeeting = true;
    // The name is quoted and has doubled quotes inside, and the address already carries a mailto:
    // prefix. Each inner quote becomes its own ^', so a doubled one gives ^'^', and the prefix
    // must appear once in the output, not twice.
    a.OrganizerAddress = "\"Chef \"\"Boss\"\" Meier\" <mailto:chef@example.org>";
    const std::string text = BuildICalendar(a, 0);
    EXPECT_THAT(text, HasSubstr("\r\nSUMMARY:A\\,b\\;c\\\\d\\ne\\nf\r\n"));
    EXPECT_THAT(text, HasSubstr("ORGANIZER;CN=\"Chef ^'^'Boss^'^' Meier\":mailto:chef@example.org"));
    // The reader gives back the subject with CR LF line breaks.
    const TDavCalendarData read = ParseDavCalendarResource("acc", "cal", "https://h/e.ics", text);
    ASSERT_EQ(read.Appointments.size(), 1u);
    // The round trip is not byte for byte: the lone LF between d and e comes back as CR LF, since
    // the written \n no longer tells which break it was.
    EXPECT_EQ(read.Appointments[0].Subject, "A,b;c\\d\r\ne\r\nf");
}

// A line break in the organiser's address or name begins no property of its own: the
// name is escaped like every parameter, an address that holds one is no address.
TEST(ICalendarWriterTest, ALineBreakInTheOrganizerBeginsNoProperty)
{
    TAppointment a = Appointment();
    a.IsMeeting = true;
    // The whole value is refused as an address, so the test expects no ORGANIZER line at all, not
    // one shortened at the break.
    a.OrganizerAddress = "chef@example.org\r\nATTENDEE;ROLE=REQ-PARTICIPANT:mailto:fremd@example.org";
    std::string text = BuildICalendar(a, 2);
    EXPECT_THAT(text, Not(HasSubstr("fremd@example.org")));
    for (const std::string& line : PhysicalLines(text))
        EXPECT_FALSE(line.starts_with("ATTENDEE") || line.starts_with("ORGANIZER")) << line;

    a.OrganizerAddress = "\"Chef\r\nX-EINGESCHOBEN:1\" <chef@example.org>";
    text = BuildICalendar(a, 2);
    // The CR LF becomes a single ^n and the colon stays as it is inside the quotes. The line is 61
    // octets long, below the fold limit, which is why it can be matched in the raw text.
    EXPECT_THAT(text, HasSubstr("ORGANIZER;CN=\"Chef^nX-EINGESCHOBEN:1\":mailto:chef@example.org\r\n"));
    for (const std::string& line : PhysicalLines(text))
        EXPECT_FALSE(line.starts_with("X-EINGESCHOBEN")) << line;
}

TEST(ICalendarWriterTest, LinesFoldAt75OctetsWithoutSplittingCodePoints)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, four octets
    const std::string umlaut = "\xC3\xA4";        // two octets
    // With the 8 octets of "SUMMARY:" the lines are 108, 93 and 209 octets long, so each must
    // fold. In the second, 13 octets plus 31 umlauts fill exactly 75. In the third, 9 plus 16
    // emoji give 73 and a further one would give 77. As a character has at most four octets, a
    // full first line holds at least 72, hence the bound of 71 below.
    const std::string cases[] = {std::string(100, 'x'), std::string(5, 'y') + [&] {
        std::string s;
        for (int i = 0; i < 40; ++i)
            s += umlaut;
        return s;
    }(), [&] {
        std::string s = "z";
        for (int i = 0; i < 50; ++i)
            s += emoji;
        return s;
    }()};
    for (const std::string& subject : cases) {
        std::string out;
        AppendICalLine(out, "SUMMARY:" + subject);
        const std::vector<std::string> lines = PhysicalLines(out);
        // Fatal, because the checks below index the first line.
        ASSERT_GE(lines.size(), 2u) << subject;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_LE(lines[i].size(), 75u) << subject;
            EXPECT_TRUE(Core::IsValidUtf8(lines[i])) << "line cut inside a character: " << lines[i];
            if (i > 0) {
                EXPECT_EQ(lines[i][0], ' ');
            }
        }
        // A first line is never cut short when the next character would still fit.
        EXPECT_GT(lines[0].size(), 71u);
        // Unfolding must remove the inserted space along with the break; a space left behind would
        // make the text differ from the input.
        const std::vector<std::string> unfolded = UnfoldICalLines(out);
        ASSERT_EQ(unfolded.size(), 1u);
        EXPECT_EQ(unfolded[0], "SUMMARY:" + subject);
    }
    // The limit is inclusive and does not count the closing CR LF: 75 octets stay on one line.
    std::string exact;
    AppendICalLine(exact, std::string(75, 'q'));
    EXPECT_EQ(exact, std::string(75, 'q') + "\r\n");
}

TEST(ICalendarWriterTest, AllDayDatesSurviveReadAndWriteOnBothSidesOfUtc)
{
    // DTEND is exclusive, so this is a one-day event on 10 March. The excluded 17 March is the
    // second of the three weekly occurrences.
    const char* resource = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:allday-1\r\n"
                           "DTSTART;VALUE=DATE:20240310\r\nDTEND;VALUE=DATE:20240311\r\nSUMMARY:Feiertag\r\n"
                           "EXDATE;VALUE=DATE:20240317\r\nRRULE:FREQ=WEEKLY;COUNT=3\r\n"
                           "END:VEVENT\r\nEND:VCALENDAR\r\n";
    for (const char* zoneName : {"Europe/Berlin", "Pacific/Auckland", "Asia/Tokyo", "America/Los_Angeles", "UTC"}) {
        const auto zone = Domain::TTimeZone::Find(zoneName);
        ASSERT_TRUE(zone) << zoneName;
        // The zone is passed to reader and writer alike and must not move the date. If midnight
        // were converted, 10 March in Berlin would become 23:00 UTC on 9 March, and the
        // comparisons below would fail for that zone.
        const TDavCalendarData read = ParseDavCalendarResource("acc", "cal", "https://h/a.ics", resource, &*zone);
        ASSERT_EQ(read.Appointments.size(), 1u);
        const TAppointment& a = read.Appointments[0];
        EXPECT_TRUE(a.IsAllDay);
        // The store keeps all-day dates as the calendar dates themselves.
        EXPECT_EQ(a.StartUtc, TDateTime::Encode(2024, 3, 10)) << zoneName;
        EXPECT_EQ(a.EndUtc, TDateTime::Encode(2024, 3, 11)) << zoneName;
        // Exceptions are kept as ISO 8601 text, so a single one equals the whole string.
        EXPECT_EQ(a.RecurrenceExceptions, TDateTime::Encode(2024, 3, 17).ToIso8601()) << zoneName;
        const std::string written = BuildICalendar(a, 0, &*zone);
        EXPECT_THAT(written, HasSubstr("\r\nDTSTART;VALUE=DATE:20240310\r\n")) << zoneName;
        EXPECT_THAT(written, HasSubstr("\r\nDTEND;VALUE=DATE:20240311\r\n")) << zoneName;
        EXPECT_THAT(written, HasSubstr("\r\nEXDATE;VALUE=DATE:20240317\r\n")) << zoneName;
    }
}

TEST(ICalendarWriterTest, RecurrenceRules)
{
    // The rows cover the fallbacks as well as the plain rules. Day names are accepted in German or
    // English, in either case and shortened ("so" gives SU); a list with no known day falls back
    // to the start's weekday. A numbered series with count 0 is written as COUNT=1, an end-date
    // range without an end date gets no UNTIL, and an interval of 1 is left out. Without a
    // recurrence kind the rule is empty, whatever count and interval say.
    struct TCase {
        Domain::TRecurrenceKind Kind;
        const char* Days;
        Domain::TRecurrenceWeekIndex Week;
        Domain::TRecurrenceRangeKind Range;
        int32_t Count;
        int32_t Interval;
        const char* Expected;
    };
    // 2024-03-11 is a Monday.
    const TCase cases[] = {
        {Domain::rkWeekly, "Montag; mittwoch", Domain::rwiFirst, Domain::rrkNoEnd, 0, 1, "FREQ=WEEKLY;BYDAY=MO,WE"},
        {Domain::rkWeekly, "Feiertag", Domain::rwiFirst, Domain::rrkNoEnd, 0, 2, "FREQ=WEEKLY;BYDAY=MO;INTERVAL=2"},
        {Domain::rkRelativeMonthly, "friday", Domain::rwiLast, Domain::rrkNumbered, 0, 1,
            "FREQ=MONTHLY;BYDAY=-1FR;COUNT=1"},
        {Domain::rkRelativeYearly, "so", Domain::rwiSecond, Domain::rrkNumbered, 4, 1,
            "FREQ=YEARLY;BYMONTH=3;BYDAY=2SU;COUNT=4"},
        {Domain::rkMonthly, "", Domain::rwiFirst, Domain::rrkEndDate, 0, 1, "FREQ=MONTHLY;BYMONTHDAY=11"},
        {Domain::rkYearly, "", Domain::rwiFirst, Domain::rrkNoEnd, 0, 1, "FREQ=YEARLY;BYMONTH=3;BYMONTHDAY=11"},
        {Domain::rkDaily, "", Domain::rwiFirst, Domain::rrkNoEnd, 0, 1, "FREQ=DAILY"},
        {Domain::rkNone, "", Domain::rwiFirst, Domain::rrkNumbered, 3, 2, ""},
    };
    for (const TCase& c : cases) {
        TAppointment a = Appointment();
        a.Recurrence = c.Kind;
        a.RecurrenceDaysOfWeek = c.Days;
        a.RecurrenceWeekIndex = c.Week;
        a.RecurrenceRange = c.Range;
        a.RecurrenceCount = c.Count;
        a.RecurrenceInterval = c.Interval;
        EXPECT_EQ(BuildICalRecurrenceRule(a), c.Expected);
    }
    TAppointment until = Appointment();
    until.Recurrence = Domain::rkDaily;
    until.RecurrenceRange = Domain::rrkEndDate;
    // The 09:00 is replaced by the end of the day, 23:59:59, and without a zone on the appointment
    // that day is taken in UTC.
    until.RecurrenceEndUtc = TDateTime::Encode(2024, 4, 1, 9, 0);
    EXPECT_EQ(BuildICalRecurrenceRule(until), "FREQ=DAILY;UNTIL=20240401T235959Z");
}

// RFC 5545 compares UNTIL with each occurrence's start: a series that ends on a day keeps
// that day's occurrence for every reader. UNTIL is the end day's last moment in the
// series' zone (a date for an all-day series), and the reader gives the same day back.
TEST(ICalendarWriterTest, ASeriesEndsAfterTheOccurrenceOfItsEndDay)
{
    const struct {
        const char* Zone;
        bool AllDay;
        TDateTime StartUtc;
        TDateTime EndDay;
        // Matched together with the CR LF that follows, so the date-only value of the all-day row
        // cannot be satisfied by a date with a time after it.
        const char* Until;
    } cases[] = {
        // Thursdays 10:00 in Berlin until 25 February: 23:59:59 there is 22:59:59 UTC.
        { "Europe/Berlin", false, TDateTime::Encode(2027, 1, 7, 9, 0), TDateTime::Encode(2027, 2, 25), "UNTIL=20270225T225959Z" },
        // In summer time the same moment is two hours before UTC's.
        { "Europe/Berlin", false, TDateTime::Encode(2027, 7, 1, 8, 0), TDateTime::Encode(2027, 7, 29), "UNTIL=20270729T215959Z" },
        // West of UTC the end day's last moment lies on the next day in UTC.
        { "America/New_York", false, TDateTime::Encode(2027, 1, 7, 15, 0), TDateTime::Encode(2027, 2, 25), "UNTIL=20270226T045959Z" },
        // Late in the evening east of UTC: the occurrence of 25 February starts 12:30 UTC.
        { "Australia/Sydney", false, TDateTime::Encode(2027, 1, 7, 12, 30), TDateTime::Encode(2027, 2, 25), "UNTIL=20270225T125959Z" },
        { "UTC", false, TDateTime::Encode(2027, 1, 7, 10, 0), TDateTime::Encode(2027, 2, 25), "UNTIL=20270225T235959Z" },
        // An all-day series ends with a date, as its DTSTART is one (RFC 5545 §3.3.10).
        { "Europe/Berlin", true, TDateTime::Encode(2027, 1, 7), TDateTime::Encode(2027, 2, 25), "UNTIL=20270225" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + (c.AllDay ? " all day" : ""));
        TAppointment a = Appointment();
        a.StartTimeZone = c.Zone;
        a.EndTimeZone = c.Zone;
        a.IsAllDay = c.AllDay;
        a.StartUtc = c.StartUtc;
        // The end of an all-day appointment is exclusive, so one day is the start date plus one.
        a.EndUtc = c.AllDay ? c.StartUtc.AddDays(1) : c.StartUtc.AddHours(1);
        a.Recurrence = Domain::rkWeekly;
        a.RecurrenceRange = Domain::rrkEndDate;
        a.RecurrenceEndUtc = c.EndDay;
        // The write-back's UTC form (which takes the original's zones afterwards) ends
        // at the same moment.
        EXPECT_THAT(BuildICalendarAppointment(a, itfUtc), HasSubstr(std::string(c.Until) + "\r\n"));
        const std::string text = BuildICalendarAppointment(a);
        EXPECT_THAT(text, HasSubstr(std::string(c.Until) + "\r\n")) << text;
        const TDavCalendarData back = ParseDavCalendarResource("acc", "cal", "https://h/s.ics", text);
        ASSERT_EQ(back.Appointments.size(), 1u);
        // The reader has to turn UNTIL back into a day in the series' zone: 20270226T045959Z is
        // 23:59:59 on 25 February in New York. Taking the UTC date would give the 26th.
        EXPECT_EQ(back.Appointments[0].RecurrenceEndUtc, c.EndDay);
    }
}

TEST(ICalendarWriterTest, AttendeeListsSplitOnlyWhereTheyShould)
{
    TAppointment a = Appointment();
    a.IsMeeting = true;
    a.OrganizerAddress = "chef@example.org";
    // The comma belongs to the name here, because what stands before it is no address. In the
    // optional list below it separates addresses, and the entry that is no address is dropped
    // without a line.
    a.RequiredAttendees = "Doe, John <john@example.org>";
    a.OptionalAttendees = "a@example.org,b@example.org, not-an-address";
    a.ResourceAttendees = "Raum 1 <raum1@example.org>";
    const std::string text = BuildICalendar(a, 2);
    EXPECT_THAT(text, HasSubstr("METHOD:REQUEST"));
    EXPECT_THAT(text, HasSubstr("ORGANIZER:mailto:chef@example.org"));
    // Attendee lines run past 75 octets and are folded, so they are joined before matching. The LF
    // added to each lets an expectation also pin the end of a line.
    const std::string unfolded = [&] {
        std::string all;
        for (const std::string& line : UnfoldICalLines(text))
            all += line + "\n";
        return all;
    }();
    EXPECT_THAT(unfolded, HasSubstr("ATTENDEE;CN=\"Doe, John\";CUTYPE=INDIVIDUAL;ROLE=REQ-PARTICIPANT;"
                                    "PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:john@example.org\n"));
    EXPECT_THAT(unfolded, HasSubstr("ATTENDEE;CUTYPE=INDIVIDUAL;ROLE=OPT-PARTICIPANT;PARTSTAT=NEEDS-ACTION;"
                                    "RSVP=TRUE:mailto:a@example.org\n"));
    EXPECT_THAT(unfolded, HasSubstr("RSVP=TRUE:mailto:b@example.org\n"));
    EXPECT_THAT(unfolded, HasSubstr("CUTYPE=RESOURCE;ROLE=REQ-PARTICIPANT"));
    EXPECT_THAT(unfolded, Not(HasSubstr("not-an-address")));
}

TEST(ICalendarWriterTest, SeparatorsInsideAQuotedNameBelongToTheName)
{
    struct TCase {
        const char* Resources;
        // Compared as prefixes, so a row states only as much of the line as it needs.
        std::vector<std::string> Lines; // the attendee lines from "CN=" or "CUTYPE=" on
    };
    const TCase cases[] = {
        { "\"Raum 3; Haus A\" <r3@example.org>", { "CN=\"Raum 3; Haus A\";CUTYPE=RESOURCE" } },
        { "\"Raum 3; Haus A\" <r3@example.org>; raum4@example.org",
            { "CN=\"Raum 3; Haus A\";CUTYPE=RESOURCE", "CUTYPE=RESOURCE;ROLE=REQ-PARTICIPANT;PARTSTAT=NEEDS-ACTION;RSVP=TRUE:mailto:raum4" } },
        { "\"Raum 3, Haus A\" <r3@example.org>", { "CN=\"Raum 3, Haus A\";CUTYPE=RESOURCE" } },
    };
    for (const TCase& each : cases) {
        TAppointment a = Appointment();
        a.IsMeeting = true;
        a.ResourceAttendees = each.Resources;
        std::vector<std::string> lines;
        // Unfolding comes first, so that a long attendee counts as one line. The 9 characters cut
        // off are "ATTENDEE;".
        for (const std::string& line : UnfoldICalLines(BuildICalendar(a, 2)))
            if (line.starts_with("ATTENDEE;"))
                lines.push_back(line.substr(9));
        // A name split at its own separator would change the number of lines. The check is fatal
        // because the loop below uses the same index for both lists.
        ASSERT_EQ(lines.size(), each.Lines.size()) << each.Resources;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(each.Lines[i])) << each.Resources << "\n" << lines[i];
    }
}

TEST(ICalendarWriterTest, MethodStatusUidAndUrl)
{
    TAppointment a = Appointment();
    // An http address is not written as URL. The https one further down is, with the blanks around
    // it trimmed and its upper-case scheme accepted and kept as typed.
    a.OnlineMeetingUrl = "http://meet.example.org/x";
    a.ReminderMinutes = 10;
    const std::string cancel = BuildICalendar(a, 4);
    EXPECT_THAT(cancel, HasSubstr("METHOD:CANCEL\r\n"));
    EXPECT_THAT(cancel, HasSubstr("STATUS:CANCELLED\r\n"));
    EXPECT_THAT(cancel, Not(HasSubstr("URL:")));
    EXPECT_THAT(cancel, HasSubstr("UID:" + a.Id + "@" + std::string(ICalUidDomain) + "\r\n"));
    // The alarm takes its description from the subject, and the minutes become a negative
    // duration, that is, before the start.
    EXPECT_THAT(cancel, HasSubstr("BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Planung\r\nTRIGGER:-PT10M\r\n"));
    a.OnlineMeetingUrl = " HTTPS://meet.example.org/x ";
    const std::string plain = BuildICalendar(a, 0);
    // With 0 the text carries no METHOD and the status is CONFIRMED, whereas 4 above gives CANCEL
    // and CANCELLED.
    EXPECT_THAT(plain, Not(HasSubstr("METHOD:")));
    EXPECT_THAT(plain, HasSubstr("STATUS:CONFIRMED\r\n"));
    EXPECT_THAT(plain, HasSubstr("\r\nURL:HTTPS://meet.example.org/x\r\n"));
    EXPECT_THAT(plain, HasSubstr("\r\nDTSTART:20240311T090000Z\r\nDTEND:20240311T100000Z\r\n"));
}

}
}
