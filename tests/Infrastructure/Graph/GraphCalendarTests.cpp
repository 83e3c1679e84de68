// Calendars and appointments of the Graph client against the fake Graph: the event and
// calendar mappings, the calendar view request, the event JSON with its recurrence
// fall-backs, saving and deleting, free/busy, working hours and rooms.

#include "GraphTestSupport.h"

#include "Infrastructure/Graph/GraphJson.h"

namespace Velmora::Infrastructure {
namespace {

using nlohmann::json;
using Domain::TAppointment;

// Local ids of account and calendar, distinct from the server's calendar id. Both go into the
// scope from which appointment ids are derived.
const std::string CalendarAccount = "6d1f3a9e-0000-4000-8000-000000000001";
const std::string Calendar = "6d1f3a9e-0000-4000-8000-0000000000c1";

class GraphCalendarTest : public Testing::GraphFakeTest {};

// The smallest event the tests use: one hour on 3 March 2025, 9 to 10 UTC. update() replaces whole
// top-level members, so passing an end without a time zone also removes the default one.
json Event(const std::string& AId, json AExtra = json::object())
{
    json e = {{"id", AId}, {"subject", "Planung"}, {"start", {{"dateTime", "2025-03-03T09:00:00.0000000"}, {"timeZone", "UTC"}}},
        {"end", {{"dateTime", "2025-03-03T10:00:00.0000000"}, {"timeZone", "UTC"}}}};
    e.update(AExtra);
    return e;
}

// Five entries on two pages must become two appointments; the checks then follow the mapping
// member by member.
TEST_F(GraphCalendarTest, ReadsTheCalendarViewWithEveryPage)
{
    // The server's calendar id is cal/1. Its slash has to arrive as %2F, otherwise it would split
    // the path into another segment.
    const std::string view = "/v1.0/me/calendars/cal%2F1/calendarView";
    // Sets the optional members that the checks below look at. The upper-case OOF, HTML and
    // Private show that these values are compared without regard to case. Of the five attendees,
    // the one without an address is dropped, the one without a type counts as required, and a name
    // equal to its address is not repeated.
    json full = Event("e1", {{"location", {{"displayName", "Raum 4"}}}, {"isAllDay", true}, {"showAs", "OOF"}, {"hasAttachments", true},
                                {"type", "exception"}, {"originalStart", "2025-03-03T08:00:00Z"}, {"iCalUId", "uid-1"}, {"isCancelled", true},
                                {"allowNewTimeProposals", false}, {"onlineMeetingProvider", "teamsForBusiness"},
                                {"onlineMeeting", {{"joinUrl", "https://teams.test/j"}}}, {"webLink", "https://outlook.test/w"},
                                {"body", {{"contentType", "HTML"}, {"content", "<p>Agenda</p>"}}}, {"isReminderOn", true},
                                {"reminderMinutesBeforeStart", 30}, {"categories", {"Rot", "Blau"}}, {"sensitivity", "Private"},
                                {"importance", "high"}, {"seriesMasterId", "master-1"},
                                {"organizer", {{"emailAddress", {{"name", "Anna"}, {"address", " anna@contoso.test "}}}}},
                                {"attendees", json::array({{{"type", "required"}, {"emailAddress", {{"name", "Bob"}, {"address", "bob@contoso.test"}}}},
                                                  {{"type", "optional"}, {"emailAddress", {{"address", "carl@contoso.test"}}}},
                                                  {{"type", "resource"}, {"emailAddress", {{"name", "Raum 4"}, {"address", "room4@contoso.test"}}}},
                                                  {{"type", "required"}, {"emailAddress", {{"name", "Nobody"}}}},
                                                  {{"emailAddress", {{"name", "dora@contoso.test"}, {"address", "dora@contoso.test"}}}}})}});
    // The counterpart of the first event: a text body, a reminder that is off but has minutes, a
    // web link without an online meeting, and no attendees.
    json plain = Event("e2", {{"body", {{"contentType", "text"}, {"content", "<b>kept</b>"}}}, {"isReminderOn", false},
                                 {"reminderMinutesBeforeStart", 15}, {"webLink", "https://outlook.test/w2"}, {"seriesMasterId", "master-1"}});
    // The end equals the start, and this entry is left out of the result, as are the one with an
    // empty id and the string that is no object.
    json zeroLength = Event("e3", {{"end", {{"dateTime", "2025-03-03T09:00:00.0000000"}}}});
    json noId = Event("");
    // The entry for the second page stands first but asks for skip=2 in the query, so the first
    // request is answered by the entry after it. That answer's nextLink leads to the second page.
    Script(json::array({{{"path", view}, {"query", "skip=2"}, {"json", {{"value", json::array({plain, "not an object"})}}}},
        {{"path", view}, {"json", {{"value", json::array({full, zeroLength, noId})}, {"@odata.nextLink", "https://graph.test/v1.0/me/calendars/cal%2F1/calendarView?skip=2"}}}}}));
    TMicrosoftGraphClient client("tok", "");
    // Calendar is the local id stored in the appointments, cal/1 the server's id used in the
    // request.
    std::vector<TAppointment> items = client.GetAppointments(CalendarAccount, Calendar, "cal/1", Core::TDateTime::Encode(2025, 3, 1),
        Core::TDateTime::Encode(2025, 4, 1));
    json requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    // Fixed as text, so a change in the order of parameters or in the selected members shows up
    // here. The colons of the range are escaped and the seconds carry three decimals.
    EXPECT_EQ(requests[0]["target"],
        "/v1.0/me/calendars/cal%2F1/calendarView?startDateTime=2025-03-01T00%3A00%3A00.000Z&endDateTime=2025-04-01T00%3A00%3A00.000Z"
        "&$top=250&$orderby=start/dateTime&$select=id,subject,body,start,end,isAllDay,showAs,type,location,attendees,categories,"
        "sensitivity,importance,isReminderOn,reminderMinutesBeforeStart,isOrganizer,organizer,recurrence,seriesMasterId,originalStart,"
        "iCalUId,isCancelled,allowNewTimeProposals,isOnlineMeeting,hasAttachments,onlineMeetingProvider,onlineMeeting,webLink");
    ASSERT_EQ(items.size(), 2u);
    const TAppointment& a = items[0];
    const std::string scope = "microsoft-graph-appointment:" + CalendarAccount + ":" + Calendar;
    // The id comes from account, calendar and server id alone, so reading an event again finds the
    // same appointment.
    EXPECT_EQ(a.Id, Core::StableEntityId(scope, "e1"));
    // The master's id is derived in the same way as an event's own, so an occurrence can name its
    // master even when the master is not in the answer.
    EXPECT_EQ(a.SeriesMasterId, Core::StableEntityId(scope, "master-1"));
    EXPECT_EQ(items[1].SeriesMasterId, a.SeriesMasterId);
    EXPECT_EQ(a.ServerId, "e1");
    EXPECT_EQ(a.CalendarId, Calendar);
    EXPECT_EQ(a.Location, "Raum 4");
    EXPECT_EQ(a.StartUtc, Core::TDateTime::Encode(2025, 3, 3, 9));
    EXPECT_EQ(a.EndUtc, Core::TDateTime::Encode(2025, 3, 3, 10));
    EXPECT_EQ(a.StartTimeZone, "UTC");
    EXPECT_TRUE(a.IsAllDay);
    EXPECT_EQ(a.ShowAs, Domain::csaOutOfOffice);
    EXPECT_TRUE(a.HasAttachments);
    EXPECT_TRUE(a.IsOccurrence);
    // originalStart comes with a Z and without fractions, unlike the dateTime members, and must be
    // read too.
    EXPECT_EQ(a.OriginalStartUtc, Core::TDateTime::Encode(2025, 3, 3, 8));
    EXPECT_EQ(a.ICalUid, "uid-1");
    EXPECT_TRUE(a.IsCancelled);
    EXPECT_FALSE(a.AllowNewTimeProposal);
    EXPECT_EQ(a.OnlineMeetingProvider, "teamsForBusiness");
    EXPECT_EQ(a.OnlineMeetingUrl, "https://teams.test/j");
    // An HTML body is turned into plain text.
    EXPECT_EQ(a.Body, "Agenda");
    EXPECT_EQ(a.ReminderMinutes, 30);
    EXPECT_EQ(a.Categories, "Rot;Blau");
    EXPECT_TRUE(a.IsPrivate);
    EXPECT_EQ(a.Priority, Domain::mpHigh);
    EXPECT_TRUE(a.IsMeeting);
    // The blanks around the address in the answer are gone.
    EXPECT_EQ(a.OrganizerAddress, "anna@contoso.test");
    EXPECT_EQ(a.OrganizerName, "Anna");
    // Attendees are joined with a semicolon and a blank, as name and bracketed address, or the
    // bare address when there is no other name.
    EXPECT_EQ(a.RequiredAttendees, "Bob <bob@contoso.test>; dora@contoso.test");
    EXPECT_EQ(a.OptionalAttendees, "carl@contoso.test");
    EXPECT_EQ(a.ResourceAttendees, "Raum 4 <room4@contoso.test>");
    EXPECT_EQ(a.Recurrence, Domain::rkNone);
    // Without a recurrence the interval is 1, not 0.
    EXPECT_EQ(a.RecurrenceInterval, 1);

    const TAppointment& b = items[1];
    EXPECT_EQ(b.Body, "<b>kept</b>");  // a text body is not converted
    EXPECT_EQ(b.ReminderMinutes, 0);   // reminder off
    // The web link steps in when there is no join URL. The first event has both, and there the
    // join URL wins.
    EXPECT_EQ(b.OnlineMeetingUrl, "https://outlook.test/w2");
    EXPECT_FALSE(b.IsMeeting);
    // showAs and allowNewTimeProposals are missing in this event, which gives busy and allowed.
    EXPECT_EQ(b.ShowAs, Domain::csaBusy);
    EXPECT_TRUE(b.AllowNewTimeProposal);

    // The same event read into another calendar gets another id; again into the same, the same.
    TAppointment again;
    ASSERT_TRUE(TMicrosoftGraphClient::ParseAppointment(Event("e1").dump(), CalendarAccount, Calendar, again));
    EXPECT_EQ(again.Id, a.Id);
    EXPECT_EQ(again.SeriesMasterId, again.Id);  // no series: its own id
    ASSERT_TRUE(TMicrosoftGraphClient::ParseAppointment(Event("e1").dump(), CalendarAccount, "6d1f3a9e-0000-4000-8000-0000000000c2", again));
    EXPECT_NE(again.Id, a.Id);
}

// Reads one pattern per case and compares the fields it fills, including those that must keep
// their default.
TEST_F(GraphCalendarTest, ReadsRecurrencePatterns)
{
    struct TCase {
        json Recurrence;
        Domain::TRecurrenceKind Kind;
        int Interval;
        const char* Days;
        Domain::TRecurrenceWeekIndex Index;
        Domain::TRecurrenceRangeKind Range;
        Core::TDateTime End;
        int Count;
    };
    // The first case has an end date, read as midnight of that day. The second has interval 0,
    // which becomes 1, and a count of 5. The third has a type that is not known: it gives no
    // recurrence, and its numberOfOccurrences of 5 is dropped because a range of type noEnd has no
    // count.
    std::vector<TCase> cases = {
        {{{"pattern", {{"type", "Weekly"}, {"interval", 2}, {"daysOfWeek", {"monday", "friday"}}}}, {"range", {{"type", "endDate"}, {"endDate", "2025-06-30"}}}},
            Domain::rkWeekly, 2, "monday,friday", Domain::rwiFirst, Domain::rrkEndDate, Core::TDateTime::Encode(2025, 6, 30), 0},
        {{{"pattern", {{"type", "relativeYearly"}, {"interval", 0}, {"index", "last"}, {"month", 11}}}, {"range", {{"type", "numbered"}, {"numberOfOccurrences", 5}}}},
            Domain::rkRelativeYearly, 1, "", Domain::rwiLast, Domain::rrkNumbered, {}, 5},
        {{{"pattern", {{"type", "hourly"}}}, {"range", {{"type", "noEnd"}, {"numberOfOccurrences", 5}}}}, Domain::rkNone, 1, "", Domain::rwiFirst,
            Domain::rrkNoEnd, {}, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Recurrence.dump());
        // A new object for each case, so no value from the case before can satisfy a check.
        TAppointment a;
        ASSERT_TRUE(TMicrosoftGraphClient::ParseAppointment(Event("r", {{"recurrence", c.Recurrence}}).dump(), CalendarAccount, Calendar, a));
        EXPECT_EQ(a.Recurrence, c.Kind);
        EXPECT_EQ(a.RecurrenceInterval, c.Interval);
        EXPECT_EQ(a.RecurrenceDaysOfWeek, c.Days);
        EXPECT_EQ(a.RecurrenceWeekIndex, c.Index);
        EXPECT_EQ(a.RecurrenceRange, c.Range);
        EXPECT_EQ(a.RecurrenceEndUtc, c.End);
        EXPECT_EQ(a.RecurrenceCount, c.Count);
    }
}

// The appointment the writing tests start from. Several values are untidy on purpose, so the
// expected JSON shows how they are cleaned up.
TAppointment Sample()
{
    TAppointment a;
    a.Subject = "Planung \xC3\xBC";
    a.Body = "Zeile\n2";
    a.StartUtc = Core::TDateTime::Encode(2025, 3, 5, 9, 30);  // a Wednesday
    a.EndUtc = Core::TDateTime::Encode(2025, 3, 5, 10);
    a.Location = "Raum";
    // A negative reminder is written as isReminderOn false with 0 minutes.
    a.ReminderMinutes = -5;
    // The parts are trimmed and the empty one between the two semicolons is dropped, which leaves
    // Rot and Blau.
    a.Categories = " Rot ;; Blau";
    a.RequiredAttendees = "Bob <bob@contoso.test>";
    a.OptionalAttendees = "carl@contoso.test";
    a.ResourceAttendees = "room@contoso.test";
    // Written without the blanks; having a provider also makes isOnlineMeeting true.
    a.OnlineMeetingProvider = " teamsForBusiness ";
    a.IsPrivate = true;
    a.Priority = Domain::mpLow;
    a.ShowAs = Domain::csaTentative;
    return a;
}

TEST_F(GraphCalendarTest, WritesEventsInTheFixedForm)
{
    TAppointment a = Sample();
    // Compared as text, so the order of members and the escapes are part of what is fixed.
    // Attendees are written with the address alone, Bob's name is left out. There is no recurrence
    // member, because the appointment has neither a pattern nor a server id.
    EXPECT_EQ(TMicrosoftGraphClient::BuildAppointmentJson(a),
        R"({"subject":"Planung \u00FC","body":{"contentType":"text","content":"Zeile\n2"},)"
        R"("start":{"dateTime":"2025-03-05T09:30:00","timeZone":"UTC"},"end":{"dateTime":"2025-03-05T10:00:00","timeZone":"UTC"},)"
        R"("isAllDay":false,"showAs":"tentative","location":{"displayName":"Raum"},"sensitivity":"private","importance":"low",)"
        R"("isReminderOn":false,"reminderMinutesBeforeStart":0,"categories":["Rot","Blau"],)"
        R"("attendees":[{"emailAddress":{"address":"bob@contoso.test"},"type":"required"},)"
        R"({"emailAddress":{"address":"carl@contoso.test"},"type":"optional"},{"emailAddress":{"address":"room@contoso.test"},"type":"resource"}],)"
        R"("allowNewTimeProposals":true,"isOnlineMeeting":true,"onlineMeetingProvider":"teamsForBusiness"})");
    // An update: no online-meeting members, and a removed pattern is sent as null.
    a.ServerId = "e1";
    json update = json::parse(TMicrosoftGraphClient::BuildAppointmentJson(a));
    EXPECT_FALSE(update.contains("isOnlineMeeting"));
    EXPECT_FALSE(update.contains("onlineMeetingProvider"));
    // Must come before the next line: operator[] on a json object that is not const inserts a
    // missing member as null, and the null check would then pass for nothing.
    ASSERT_TRUE(update.contains("recurrence"));
    EXPECT_TRUE(update["recurrence"].is_null());
}

// Each case changes the sample, which starts on Wednesday, 5 March 2025. Missing or impossible
// values are expected to be taken from that start.
TEST_F(GraphCalendarTest, WritesRecurrenceWithItsFallBacks)
{
    struct TCase {
        const char* Name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*Change)(TAppointment&);
        const char* Expected;
    } cases[] = {
        {"weekly without days", [](TAppointment& a) { a.Recurrence = Domain::rkWeekly; },
            R"({"pattern":{"interval":1,"type":"weekly","daysOfWeek":["wednesday"]},"range":{"type":"noEnd","startDate":"2025-03-05"}})"},
        {"weekly with mixed days",
            [](TAppointment& a) {
                // Semicolon and comma both separate days, upper case is lowered, and someday is
                // dropped because it is no weekday. The interval 0 becomes 1.
                a.Recurrence = Domain::rkWeekly;
                a.RecurrenceDaysOfWeek = "Monday; friday,someday";
                a.RecurrenceInterval = 0;
            },
            R"({"pattern":{"interval":1,"type":"weekly","daysOfWeek":["monday","friday"]},"range":{"type":"noEnd","startDate":"2025-03-05"}})"},
        {"monthly on day 0, end date missing",
            [](TAppointment& a) {
                // No day of the month is set, so the start's 5 is used. The missing end date
                // becomes one year after the start, 2026-03-05.
                a.Recurrence = Domain::rkMonthly;
                a.RecurrenceRange = Domain::rrkEndDate;
            },
            R"({"pattern":{"interval":1,"type":"absoluteMonthly","dayOfMonth":5},"range":{"type":"endDate","endDate":"2026-03-05","startDate":"2025-03-05"}})"},
        {"yearly in month 13, numbered 0",
            [](TAppointment& a) {
                // Day 17 is valid and stays. Month 13 is out of range and is replaced by the
                // start's month 3. The count was left at 0 and is written as 1.
                a.Recurrence = Domain::rkYearly;
                a.RecurrenceDayOfMonth = 17;
                a.RecurrenceMonth = 13;
                a.RecurrenceRange = Domain::rrkNumbered;
            },
            R"({"pattern":{"interval":1,"type":"absoluteYearly","dayOfMonth":17,"month":3},"range":{"type":"numbered","numberOfOccurrences":1,"startDate":"2025-03-05"}})"},
        {"relative yearly",
            [](TAppointment& a) {
                a.Recurrence = Domain::rkRelativeYearly;
                a.RecurrenceDaysOfWeek = "SUNDAY";
                a.RecurrenceWeekIndex = Domain::rwiLast;
                a.RecurrenceMonth = 10;
                a.RecurrenceRange = Domain::rrkEndDate;
                // The hour is dropped, since the range is written with dates alone: 2030-01-02.
                a.RecurrenceEndUtc = Core::TDateTime::Encode(2030, 1, 2, 23);
            },
            R"({"pattern":{"interval":1,"type":"relativeYearly","daysOfWeek":["sunday"],"index":"last","month":10},"range":{"type":"endDate","endDate":"2030-01-02","startDate":"2025-03-05"}})"},
        {"relative monthly", [](TAppointment& a) {
             // No days are given, so the start's weekday is used together with the index second.
             a.Recurrence = Domain::rkRelativeMonthly;
             a.RecurrenceWeekIndex = Domain::rwiSecond;
             a.RecurrenceInterval = 3;
         },
            R"({"pattern":{"interval":3,"type":"relativeMonthly","daysOfWeek":["wednesday"],"index":"second"},"range":{"type":"noEnd","startDate":"2025-03-05"}})"},
    };
    for (const TCase& c : cases) {
        TAppointment a = Sample();
        c.Change(a);
        json written = json::parse(TMicrosoftGraphClient::BuildAppointmentJson(a));
        // Both sides are parsed and dumped again. nlohmann's json sorts its members by name, so
        // their order in the expected text does not matter.
        EXPECT_EQ(written["recurrence"].dump(), json::parse(c.Expected).dump()) << c.Name;
    }
    // A new appointment without recurrence has no member at all.
    EXPECT_FALSE(json::parse(TMicrosoftGraphClient::BuildAppointmentJson(Sample())).contains("recurrence"));
}

// Follows one appointment through create, update, reschedule and delete, then checks that bad
// arguments stop before a request is sent.
TEST_F(GraphCalendarTest, SavesReschedulesAndDeletes)
{
    // The PATCH entry serves two requests, the update and the reschedule. The second POST answers
    // without an id. The blank in cal 1 has to arrive as %20.
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/calendars/cal%201/events"}, {"status", 201}, {"json", {{"id", "new-1"}}}},
        {{"method", "PATCH"}, {"path", "/v1.0/me/events/new-1"}, {"times", 2}, {"json", {{"id", "ignored"}}}},
        {{"method", "POST"}, {"path", "/v1.0/me/calendars/cal%201/events"}, {"status", 201}, {"body", "{}"}},
        {{"method", "DELETE"}, {"path", "/v1.0/me/events/new-1"}, {"status", 204}}}));
    TMicrosoftGraphClient client("tok", "");
    TAppointment a = Sample();
    // The answers carry no change key, so the one set here must survive the save.
    a.ChangeKey = "ck";
    // Without a server id the appointment is created with a POST, and the id from the answer is
    // stored in the object passed in.
    client.SaveAppointment(a, "cal 1");
    EXPECT_EQ(a.ServerId, "new-1");
    EXPECT_EQ(a.ChangeKey, "ck");
    client.SaveAppointment(a, "cal 1");  // an update keeps its id
    EXPECT_EQ(a.ServerId, "new-1");
    // Sends start and end and nothing else, as the body of the third request shows.
    client.RescheduleAppointment(a);
    TAppointment noId = Sample();
    // A success status without an id in the answer is an error, and the appointment keeps its
    // empty server id.
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.SaveAppointment(noId, "cal 1"); }), "Microsoft Graph lieferte keine Terminkennung.");
    EXPECT_EQ(noId.ServerId, "");
    client.DeleteAppointment("new-1");
    // A blank id sends nothing and does not throw.
    client.DeleteAppointment("  ");
    json requests = Requests();
    // Create, update, reschedule, the create without an id, and one delete make five.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2]["body"], R"({"start":{"dateTime":"2025-03-05T09:30:00","timeZone":"UTC"},"end":{"dateTime":"2025-03-05T10:00:00","timeZone":"UTC"}})");
    EXPECT_EQ(requests[4]["method"], "DELETE");

    // Checks before any request.
    TAppointment reversed = Sample();
    // An end equal to the start is refused as well, not just an earlier one.
    reversed.EndUtc = reversed.StartUtc;
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.SaveAppointment(a, " "); }), "Die Microsoft-365-Kalenderkennung fehlt.");
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>([&] { client.SaveAppointment(reversed, "cal"); }),
        "Das Terminende muss nach dem Beginn liegen.");
    // This appointment has a wrong end and no server id; the message shows that the id is checked
    // first.
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.RescheduleAppointment(reversed); }), "Die Microsoft-365-Terminkennung fehlt.");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.GetAppointments(CalendarAccount, Calendar, "", {}, {}); }),
        "Die Microsoft-365-Kalenderkennung fehlt.");
    // The end lies a day before the start, and the message is the name of the parameter.
    EXPECT_EQ(ErrorOf<Core::EArgumentOutOfRangeException>(
                  [&] { client.GetAppointments(CalendarAccount, Calendar, "c", Core::TDateTime::Encode(2025, 1, 2), Core::TDateTime::Encode(2025, 1, 1)); }),
        "AToUtc");
    EXPECT_EQ(ErrorOf<Core::EArgumentException>([&] { client.RenameCalendar("c", " "); }), "Der Kalendername fehlt.");
    // Still five, so none of the refused calls reached the server.
    EXPECT_EQ(Requests().size(), 5u);
}

// The same list is read once for the own mailbox and once for a shared one, so differences in the
// result come from the mailbox.
TEST_F(GraphCalendarTest, CalendarsOfOwnAndSharedMailboxes)
{
    // The first calendar has a blank name and takes the mailbox's display name. The second is
    // read-only because canEdit is false; where canEdit is missing, the calendar counts as
    // editable. The third has no id and is dropped.
    json calendars = {{"value", json::array({{{"id", "c1"}, {"name", " "}, {"color", "lightGreen"}, {"isDefaultCalendar", true}},
                                    {{"id", "c2"}, {"name", "Team"}, {"canEdit", false}}, {{"name", "no id"}}})}};
    Script(json::array({{{"path", "/v1.0/me/calendars"}, {"json", calendars}},
        {{"path", "/v1.0/users/shared@contoso.test/calendars"}, {"json", calendars}},
        {{"method", "PATCH"}, {"path", "/v1.0/users/shared@contoso.test/calendars/c2"}, {"body", "{}"}}}));
    TMicrosoftGraphClient client("tok", "");
    // Address and name come with blanks and mixed case: the owner is stored trimmed and in lower
    // case, the name just trimmed.
    auto own = client.GetCalendars(CalendarAccount, " Kim@Contoso.test ", " Kim ");
    ASSERT_EQ(own.size(), 2u);
    EXPECT_EQ(Requests()[0]["target"], "/v1.0/me/calendars?$top=250&$select=id,name,color,isDefaultCalendar,canEdit,canShare,canViewPrivateItems");
    EXPECT_EQ(own[0].DisplayName, "Kim");
    EXPECT_EQ(own[0].Color, GraphCalendarColor("lightGreen"));
    EXPECT_TRUE(own[0].IsDefault);
    EXPECT_FALSE(own[0].IsReadOnly);
    EXPECT_FALSE(own[0].IsShared);
    EXPECT_EQ(own[0].OwnerAddress, "kim@contoso.test");
    EXPECT_TRUE(own[1].IsReadOnly);
    // A calendar without a color gets the same one as an empty color name.
    EXPECT_EQ(own[1].Color, GraphCalendarColor(""));
    // The new client sends its requests under /users/ with the address in lower case instead of
    // /me.
    auto sharedClient = client.CreateForMailbox("Shared@contoso.test");
    auto shared = sharedClient->GetCalendars(CalendarAccount, "shared@contoso.test", "Shared");
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_TRUE(shared[1].IsShared);
    // Account and server id c2 are the same in both lists, so the local id has to depend on the
    // mailbox as well.
    EXPECT_NE(shared[1].Id, own[1].Id);
    sharedClient->RenameCalendar("c2", " Neu ");
    EXPECT_EQ(Requests()[2]["body"], R"({"name":"Neu"})");
}

TEST_F(GraphCalendarTest, AvailabilityAsksForTheBareAddresses)
{
    TMicrosoftGraphClient client("tok", "");
    // The text holds separators and blanks but no address, so the result is empty and no request
    // is sent.
    EXPECT_TRUE(client.GetAvailability("  ;, ", Core::TDateTime::Encode(2025, 3, 3), Core::TDateTime::Encode(2025, 3, 4)).empty());
    EXPECT_TRUE(Requests().empty());
    // The first schedule has two items, the second of them with a status that is not known and
    // without times. The second schedule has no items and adds no slot.
    json answer = {{"value", json::array({{{"scheduleId", "bob@contoso.test"},
                                             {"scheduleItems", json::array({{{"status", "oof"}, {"subject", "Urlaub"},
                                                                                {"start", {{"dateTime", "2025-03-03T08:00:00"}}},
                                                                                {"end", {{"dateTime", "2025-03-03T12:00:00"}}},
                                                                                {"location", {{"displayName", "Fern"}}}},
                                                               {{"status", "strange"}}})}},
                              {{"scheduleId", "carl@contoso.test"}}})}};
    Script(json::array({{{"method", "POST"}, {"path", "/v1.0/me/calendar/getSchedule"}, {"json", answer}},
        {{"method", "POST"}, {"path", "/v1.0/me/calendar/getSchedule"}, {"body", "[]"}}}));
    // The display name and the MAILTO: prefix are removed, so the request carries the two bare
    // addresses.
    auto slots = client.GetAvailability("Bob Berg <bob@contoso.test>, MAILTO:carl@contoso.test", Core::TDateTime::Encode(2025, 3, 3),
        Core::TDateTime::Encode(2025, 3, 4));
    EXPECT_EQ(Requests()[0]["body"],
        R"({"schedules":["bob@contoso.test","carl@contoso.test"],"startTime":{"dateTime":"2025-03-03T00:00:00","timeZone":"UTC"},)"
        R"("endTime":{"dateTime":"2025-03-04T00:00:00","timeZone":"UTC"},"availabilityViewInterval":30})");
    // Both slots belong to the first address.
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].Address, "bob@contoso.test");
    EXPECT_EQ(slots[0].State, Domain::avsOutOfOffice);
    EXPECT_EQ(slots[0].StartUtc, Core::TDateTime::Encode(2025, 3, 3, 8));
    EXPECT_EQ(slots[0].Location, "Fern");
    EXPECT_EQ(slots[1].State, Domain::avsUnknown);
    // An item without times still gives a slot, with its start left unset.
    EXPECT_TRUE(slots[1].StartUtc.IsNone());
    // The second scripted answer is an array instead of an object, which is reported as missing
    // availability data rather than as an empty result.
    EXPECT_EQ(ErrorOf<Core::EConvertError>([&] { client.GetAvailability("x@y.test", {}, {}); }), "Microsoft Graph lieferte keine Verfügbarkeitsdaten.");
}

// Reads working hours once from a usable answer and once from an answer without them, then the
// list of rooms.
TEST_F(GraphCalendarTest, WorkingHoursAndRooms)
{
    // Both entries for mailboxSettings have the same path and are used one after the other.
    Script(json::array({{{"path", "/v1.0/me/mailboxSettings"},
                            {"json", {{"workingHours", {{"daysOfWeek", {"Monday", "tuesday"}}, {"startTime", "08:30:00.0000000"},
                                                           {"endTime", "08:00:00.0000000"}, {"timeZone", {{"name", "W. Europe Standard Time"}}}}}}}},
        {{"path", "/v1.0/me/mailboxSettings"}, {"json", {{"other", 1}}}},
        {{"path", "/v1.0/places/microsoft.graph.room"},
            {"json", {{"value", json::array({{{"id", "r1"}, {"displayName", "Raum 1"}, {"emailAddress", "r1@contoso.test"}, {"capacity", 8},
                                                 {"isWheelChairAccessible", true}, {"tags", {"Beamer", "Whiteboard"}}},
                                    {{"id", "r2"}, {"displayName", "ohne"}, {"emailAddress", " "}}})}}}}}));
    TMicrosoftGraphClient client("tok", "");
    Domain::TWorkingHoursProfile hours = client.GetWorkingHours(CalendarAccount);
    EXPECT_EQ(Requests()[0]["target"], "/v1.0/me/mailboxSettings?$select=workingHours");
    // 08:30 is 8 * 60 + 30 = 510 minutes after midnight.
    EXPECT_EQ(hours.StartMinutes, 510);
    // The answer's end, 08:00 or 480, lies before the start. It is replaced by one hour after the
    // start: 510 + 60 = 570.
    EXPECT_EQ(hours.EndMinutes, 570);
    EXPECT_EQ(hours.DaysOfWeek, "monday,tuesday");
    EXPECT_EQ(hours.TimeZone, "W. Europe Standard Time");
    EXPECT_EQ(hours.Source, "graph");
    EXPECT_FALSE(hours.LastSynchronizedUtc.IsNone());
    // Without workingHours in the answer the default of 08:00 to 17:00 applies, 480 to 1020
    // minutes. The unset synchronization time tells such a profile from one that was read.
    Domain::TWorkingHoursProfile defaults = client.GetWorkingHours(CalendarAccount);
    EXPECT_EQ(defaults.StartMinutes, 480);
    EXPECT_EQ(defaults.EndMinutes, 1020);
    EXPECT_EQ(defaults.Source, "graph");
    EXPECT_EQ(defaults.AccountId, CalendarAccount);
    EXPECT_TRUE(defaults.LastSynchronizedUtc.IsNone());
    auto rooms = client.GetRooms();
    // The second room has a blank address and is left out.
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].Capacity, 8);
    // The boolean from the answer is stored as this word.
    EXPECT_EQ(rooms[0].Accessibility, "wheelchairAccessible");
    EXPECT_EQ(rooms[0].Tags, "Beamer;Whiteboard");
}

}
}
