// iCalendar files: an appointment written with the calendar writer, read back by
// python3-icalendar, taken by Radicale, and imported again; the first VEVENT of a file
// read into the default calendar.

#include "FilesTestSupport.h"

#include "../Dav/DavPeers.h"
#include "Infrastructure/Files/MessageFiles.h"

namespace Velmora::Infrastructure {
namespace {

using FilesTesting::ReadWithFilePeer;
using FilesTesting::TFilesProfile;

// GoogleTest builds a new fixture object for each test, so each one works on its own Profile: its
// repository, its database query and its Temp folder. The tests write files below Temp, import
// them through Calendars() and compare what comes back.
struct TCalendarFiles : ::testing::Test {
    TFilesProfile Profile;
    Application::ICalendarRepository& Calendars() { return *Profile.Context->FCalendarRepository; }
    // Counts the stored rows by SQL, past the repository, so that a test can compare the number
    // before and after an import without relying on the import's return value.
    int64_t AppointmentCount() { return Profile.InProfile("SELECT count(*) FROM appointments"); }

    // A meeting from 08:30 to 09:45 UTC whose texts hold a semicolon, a comma, quotes and a line
    // break, the characters an iCalendar writer has to escape or handle specially. Id is new on
    // each call, while ICalUid stays fixed.
    Domain::TAppointment Meeting()
    {
        Domain::TAppointment a;
        a.Id = Core::NewEntityId();
        a.CalendarId = Calendars().GetDefaultCalendarId();
        a.ICalUid = "termin-1@example.test";
        a.Subject = "Planung; Q2, \"Budget\"";
        a.Location = "Raum 4";
        a.Body = "Zeile 1\r\nZeile 2";
        a.StartUtc = Core::TDateTime::Encode(2026, 4, 2, 8, 30, 0);
        a.EndUtc = Core::TDateTime::Encode(2026, 4, 2, 9, 45, 0);
        a.IsMeeting = true;
        return a;
    }

    Domain::TAppointment ImportText(const std::string& AText)
    {
        // A new name for each call, so that several imports in one test don't overwrite each
        // other's file.
        const std::string file = Profile.Temp / (Core::NewEntityId() + ".ics");
        Testing::WriteFile(file, AText);
        return ImportICalendarFile(Calendars(), file);
    }
};

// AInner has to end with CRLF, because END:VCALENDAR is appended directly to it.
std::string IcsCalendar(const std::string& AInner)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Test//EN\r\n" + AInner + "END:VCALENDAR\r\n";
}

TEST_F(TCalendarFiles, ExportIsReadByICalendarAndTakenByRadicale)
{
    const Domain::TAppointment meeting = Meeting();
    const std::string file = Profile.Temp / "kalender/termin.ics";
    ExportAppointmentICalendar(meeting, file);
    const std::string text = Testing::ReadFile(file);
    // No UTF-8 byte order mark may stand before BEGIN:VCALENDAR.
    EXPECT_FALSE(text.starts_with("\xEF\xBB\xBF"));

    ASSERT_TRUE(FilesTesting::FilePeerHas("icalendar"));
    nlohmann::json seen = ReadWithFilePeer("ics", file);
    EXPECT_EQ(seen["method"], "REQUEST");
    // ASSERT rather than EXPECT, as the lines below index the first event.
    ASSERT_EQ(seen["events"].size(), 1u) << seen.dump();
    EXPECT_EQ(seen["events"][0]["uid"], "termin-1@example.test");
    EXPECT_EQ(seen["events"][0]["summary"], meeting.Subject);
    EXPECT_EQ(seen["events"][0]["start"], "2026-04-02T08:30:00+00:00");
    EXPECT_EQ(seen["events"][0]["end"], "2026-04-02T09:45:00+00:00");

    // Only IsMeeting differs, so the change from REQUEST to PUBLISH comes from that field alone.
    // The export replaces the earlier file, and the CalDAV part below works on this second
    // version.
    Domain::TAppointment plain = meeting;
    plain.IsMeeting = false;
    ExportAppointmentICalendar(plain, file);
    EXPECT_EQ(ReadWithFilePeer("ics", file)["method"], "PUBLISH");

    // A CalDAV server stores the object (without METHOD, as RFC 4791 §4.1 wants it).
    const DavTesting::TDavPeer& radicale = DavTesting::SharedDavPeer(DavTesting::dsRadicale);
    ASSERT_TRUE(radicale.Started) << radicale.Log();
    std::string object = Testing::ReadFile(file);
    // The 16 characters are the 14 of METHOD:PUBLISH and its CRLF. If the line were missing, find
    // would return npos and erase would throw, ending the test here.
    object.erase(object.find("METHOD:PUBLISH\r\n"), 16);
    // The new id makes the PUT create a resource, which is what status 201 reports.
    const std::string path = radicale.CollectionPath(DavTesting::DavUserName, "plain") + "export-" + Core::NewEntityId() + ".ics";
    const THttpResponse put = radicale.Send(DavTesting::DavUserName, DavTesting::DavPassword, "PUT", path, object,
        "text/calendar; charset=utf-8");
    EXPECT_EQ(put.StatusCode, 201) << put.Body << radicale.Log();
    const THttpResponse get = radicale.Send(DavTesting::DavUserName, DavTesting::DavPassword, "GET", path);
    EXPECT_NE(get.Body.find("UID:termin-1@example.test"), std::string::npos) << get.Body;
    // The server is shared and the UID is a fixed one. CalDAV allows a UID only once in a
    // collection, so the object must not stay behind.
    radicale.Send(DavTesting::DavUserName, DavTesting::DavPassword, "DELETE", path);
}

// The cancellation of a meeting: CANCEL of its UID with the cancelled status and its
// attendees; of one occurrence of a series by that occurrence's RECURRENCE-ID, without the
// series' rule; no alarm in either.
TEST_F(TCalendarFiles, AMeetingCancellationNamesTheMeetingOrItsOneOccurrence)
{
    Domain::TAppointment meeting = Meeting();
    meeting.OrganizerAddress = "ines@example.test";
    meeting.RequiredAttendees = "anna@example.org";
    meeting.ReminderMinutes = 15;
    meeting.Recurrence = Domain::rkWeekly;
    meeting.RecurrenceInterval = 1;
    // 2 April 2026 is a Thursday, so the rule fits the start of the series.
    meeting.RecurrenceDaysOfWeek = "Thursday";
    // Invited twice before: the cancellation is the revision after the second.
    meeting.Sequence = 1;
    const std::string file = Profile.Temp / "absage.ics";
    ExportMeetingCancellation(meeting, file);
    ASSERT_TRUE(FilesTesting::FilePeerHas("icalendar"));
    nlohmann::json seen = ReadWithFilePeer("ics", file);
    EXPECT_EQ(seen["method"], "CANCEL");
    ASSERT_EQ(seen["events"].size(), 1u) << seen.dump();
    EXPECT_EQ(seen["events"][0]["uid"], "termin-1@example.test");
    std::string text = Testing::ReadFile(file);
    // A leading CRLF ties a pattern to the start of a line. The attendee is matched only by the
    // end of its line, which leaves room for parameters before the address, and RRULE only by its
    // name. Sequence 1 has to come out as 2.
    for (const char* line : { "\r\nSTATUS:CANCELLED\r\n", "\r\nSEQUENCE:2\r\n", "\r\nRRULE:", "mailto:anna@example.org\r\n", "\r\nORGANIZER:mailto:ines@example.test\r\n" })
        EXPECT_NE(text.find(line), std::string::npos) << line << text;
    // The meeting has a reminder of 15 minutes, so a missing alarm shows that the cancellation
    // drops it.
    EXPECT_EQ(text.find("VALARM"), std::string::npos) << text;
    EXPECT_EQ(text.find("RECURRENCE-ID"), std::string::npos) << text;

    // OriginalStartUtc is what turns the export into the cancellation of one occurrence, here the
    // Thursday a week after the first. Recurrence stays weekly, so the missing RRULE below is the
    // writer's doing and not that of a cleared field.
    meeting.OriginalStartUtc = Core::TDateTime::Encode(2026, 4, 9, 8, 30, 0);
    meeting.StartUtc = meeting.OriginalStartUtc;
    meeting.EndUtc = Core::TDateTime::Encode(2026, 4, 9, 9, 45, 0);
    ExportMeetingCancellation(meeting, file);
    EXPECT_EQ(ReadWithFilePeer("ics", file)["method"], "CANCEL");
    text = Testing::ReadFile(file);
    EXPECT_NE(text.find("\r\nRECURRENCE-ID:20260409T083000Z\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nUID:termin-1@example.test\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("RRULE"), std::string::npos) << text;
}

TEST_F(TCalendarFiles, ExportedFileImportsBackAndASecondImportReplacesIt)
{
    const Domain::TAppointment meeting = Meeting();
    const std::string file = Profile.Temp / "termin.ics";
    ExportAppointmentICalendar(meeting, file);
    const int64_t before = AppointmentCount();

    const Domain::TAppointment first = ImportICalendarFile(Calendars(), file);
    // The id is derived from the UID and not taken from the exported meeting's Id. This is why
    // importing the same file again meets the same appointment.
    EXPECT_EQ(first.Id, Core::StableEntityId("ics-event", "termin-1@example.test"));
    EXPECT_EQ(first.StartUtc, meeting.StartUtc);
    EXPECT_EQ(first.EndUtc, meeting.EndUtc);
    EXPECT_EQ(first.Subject, meeting.Subject);
    EXPECT_EQ(first.Location, "Raum 4");
    EXPECT_EQ(first.Body, "Zeile 1\r\nZeile 2");
    EXPECT_FALSE(first.IsAllDay);
    EXPECT_EQ(first.CalendarId, Calendars().GetDefaultCalendarId());
    ImportICalendarFile(Calendars(), file);
    // Two imports add one row: the first inserts it, the second replaces it.
    EXPECT_EQ(AppointmentCount(), before + 1);
    Domain::TAppointment stored;
    ASSERT_TRUE(Calendars().TryGetAppointment(first.Id, stored));
    EXPECT_EQ(stored.StartUtc, meeting.StartUtc);
}

// The properties come from the first VEVENT: a VTIMEZONE before it has DTSTART lines of
// its own, a VALARM inside it a DESCRIPTION, and a second VEVENT its own SUMMARY.
TEST_F(TCalendarFiles, ReadsTheFirstEventOutsideTimeZonesAndAlarms)
{
    const Domain::TAppointment a = ImportText(IcsCalendar(
        "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
        "BEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
        "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:erste\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Erinnerung\r\nTRIGGER:-PT10M\r\nEND:VALARM\r\n"
        "SUMMARY:Erster\r\n Termin\r\nDTSTART;TZID=Europe/Berlin:20260702T100000\r\nDTEND;TZID=Europe/Berlin:20260702T113000\r\n"
        "DESCRIPTION:Text\\, mit Komma\r\nEND:VEVENT\r\n"
        "BEGIN:VEVENT\r\nUID:zweite\r\nSUMMARY:Zweiter\r\nDTSTART:20260801T100000Z\r\nEND:VEVENT\r\n"));
    EXPECT_EQ(a.Id, Core::StableEntityId("ics-event", "erste"));
    // Unfolding removes the CRLF and the one space after it, so the two halves join without a gap.
    EXPECT_EQ(a.Subject, "ErsterTermin");
    EXPECT_EQ(a.Body, "Text, mit Komma");
    // 10:00 in Berlin in summer is 08:00 UTC.
    EXPECT_EQ(a.StartUtc, Core::TDateTime::Encode(2026, 7, 2, 8, 0, 0));
    // 11:30 with the summer offset of two hours is 09:30 UTC.
    EXPECT_EQ(a.EndUtc, Core::TDateTime::Encode(2026, 7, 2, 9, 30, 0));
    // The alarm's trigger of 10 minutes is not taken over; the value is the same 15 that an event
    // without an alarm gets.
    EXPECT_EQ(a.ReminderMinutes, 15);
}

TEST_F(TCalendarFiles, DateWithoutEndIsAnAllDayHour)
{
    const Domain::TAppointment a = ImportText(IcsCalendar("BEGIN:VEVENT\r\nSUMMARY:Feiertag\r\nDTSTART;VALUE=DATE:20261003\r\nEND:VEVENT\r\n"));
    EXPECT_TRUE(a.IsAllDay);
    // Without DTEND the end is set 60 minutes after the start, even though the event counts as
    // all-day.
    EXPECT_EQ(a.EndUtc, a.StartUtc.AddMinutes(60));
    EXPECT_EQ(a.ReminderMinutes, 15);
    EXPECT_EQ(a.ShowAs, Domain::csaBusy);
    EXPECT_EQ(a.Recurrence, Domain::rkNone);
    // Without UID every import is a new appointment.
    const Domain::TAppointment b = ImportText(IcsCalendar("BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:20261003\r\nEND:VEVENT\r\n"));
    EXPECT_NE(a.Id, b.Id);
}

TEST_F(TCalendarFiles, BadStartsFailAndStoreNothing)
{
    const int64_t before = AppointmentCount();
    // In order: no start, a start that is too short, letters in place of the month, and 31
    // February, a well-formed date that doesn't exist.
    const char* const inners[] = {
        "BEGIN:VEVENT\r\nUID:x\r\nSUMMARY:Ohne Beginn\r\nEND:VEVENT\r\n",
        "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:2026\r\nEND:VEVENT\r\n",
        "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:2026AB01\r\nEND:VEVENT\r\n",
        "BEGIN:VEVENT\r\nUID:x\r\nDTSTART:20260231T100000Z\r\nEND:VEVENT\r\n",
        // A start only in a time zone block is no start of the event.
        "BEGIN:VTIMEZONE\r\nTZID:X\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n",
    };
    for (const char* inner : inners) {
        try {
            ImportText(IcsCalendar(inner));
            // Reached only when the import returns without throwing. An exception of another type
            // isn't caught here and fails the test through GoogleTest.
            ADD_FAILURE() << inner;
        } catch (const Core::EConvertError& error) {
            EXPECT_STREQ(error.what(), "Das Kalenderdatum ist ungültig.") << inner;
        }
    }
    // Checked once after all the inputs: a single appointment stored by any of them would raise
    // the count.
    EXPECT_EQ(AppointmentCount(), before);
}

}
}
